#pragma once
// Sending documents by mail: the current document (command 521) or every
// open document (522, from the last of "DocList" to the first) goes as an
// attachment of one new message of the desktop's mail program.
//
// A document whose file does not hold its present state (modified, or read
// from another file) travels as a copy saved in the native format under the
// document's own file name (".iw10" appended to a name without extension).
// Each copy is saved into a folder of its own (mkdtemp) inside the private
// mail folder $XDG_CACHE_HOME/inkwright/mail (mode 0700, like every folder on
// the way that the program makes), so that no other user can plant or read
// the file. The copies stay after the message is handed over: xdg-email
// returns as soon as the mail program has started, and most mail programs
// read their attachments only when the message is sent. The next start of
// the program removes copies older than a day (RemoveOldMailCopies); a
// message that fails removes its copies at once. The attachments go to the
// mail call as a list, so that a path holding ";" is still one file. The
// current document keeps its "DocAlterStatus" and modified copies stay
// modified.
//
// Documents that were never saved (no file) are left out of the message.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Win/Framework/MailAvailability.h"

namespace iw {

class DocMan;

// Errors of the run: the copy could not be saved (2025), the mail program
// could not be started (2020); -108 when no private folder can be made (the
// cache folder cannot be created, or the mail folder is a link, not a folder
// or not the user's own).
inline constexpr int32_t kErrMailSave = 2025;
inline constexpr int32_t kErrMailStart = 2020;

// Sends the documents; failures are raised as ExceptionRec after every copy
// is removed.
void MailDocuments(bool allDocuments);

// The private folder that holds the copies: $XDG_CACHE_HOME/inkwright/mail.
std::filesystem::path MailCopiesFolder();

// Removes the copies (the folders inside the mail folder) last changed more
// than maxAge ago; anything else there, links included, is left alone, and
// a copy that cannot be removed stays for the next start. The program's
// start-up calls it with a day. The number of copies removed.
int32_t RemoveOldMailCopies(std::chrono::seconds maxAge = std::chrono::hours(24));

// The attachment name of a document file name: ".iw10" appended when it
// has no "." (and is not empty).
std::string MailAttachmentName(const std::string& fileName);

// The mail call, replaceable for tests: it gets the attachment paths in
// message order and answers 0 when the message was handed over, 1 when
// nothing was sent (no mail program), else a failure.
using MailSender = int (*)(const std::vector<std::string>& paths);
void SetMailSender(MailSender sender);

}  // namespace iw
