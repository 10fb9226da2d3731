#pragma once
// The end of the desktop session itself (SIGTERM, SIGHUP): no question is
// asked and no document is closed. Every changed document is written as a
// recovery copy, the copies' paths are printed on standard error, and the
// process ends at once from whatever loop runs (an open dialog, menu or
// tracking loop is left without carrying anything out). The user's own
// files are never written.
//
// A recovery copy is the document in the program's own format, named after
// the document with " (recovered)" before the extension ".iw10"
// ("plan.iw10" gives "plan (recovered).iw10", "Untitled-1" gives
// "Untitled-1 (recovered).iw10"); a name already taken gets a number
// ("plan (recovered 2).iw10"), so that the copies of an earlier session
// stay. The copies go into $XDG_STATE_HOME/inkwright/recovered (mode 0700),
// each written as every save is: a temporary file beside it, then renamed.
//
// The session manager's request to save (the end-of-session query) is not
// this: it runs the program's ordinary query-end-session path, which may ask.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace iw {

class DocMan;

// The parts of a recovery copy's name: the extension, and the mark before
// it (closed by ")" or by " <n>)"). The copies are written and found by them.
inline constexpr char kRecoveryCopyExtension[] = ".iw10";
inline constexpr char kRecoveryCopyMark[] = " (recovered";

// The folder of the recovery copies: $XDG_STATE_HOME/inkwright/recovered.
std::filesystem::path RecoveryFolder();

// The file name of the recovery copy of a document file named name ("" for
// a document without a name), before any number is added.
std::string RecoveryCopyName(const std::string& name);

// One recovery copy written, or the reason it could not be.
struct RecoveryResult {
    DocMan* doc = nullptr;
    std::string path;   // the copy written (empty when it failed)
    std::string error;  // why it failed (empty when written)
};

// Writes a recovery copy of every open document that has changes; the
// others are left alone. A document that cannot be written does not stop
// the others. The documents' state (file, changes, undo) is untouched.
std::vector<RecoveryResult> WriteRecoveryCopies();

// What EndSessionNow prints: one line naming the signal and, for each
// result, where the copy went or why it is missing.
std::string RecoveryReport(int signal, const std::vector<RecoveryResult>& results);

// Writes the recovery copies, prints the report on standard error and ends
// the process with exit code 0. Installed by the program's start for
// SIGTERM and SIGHUP (plat::onSessionEndSignals).
[[noreturn]] void EndSessionNow(int signal);

}  // namespace iw
