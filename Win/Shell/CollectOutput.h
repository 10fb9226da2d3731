#pragma once
// Collect for Output: gathers every file a document needs for printing
// elsewhere (the document itself, the files of its placed graphics and the
// files a placed EPS includes, the output settings file, the printer
// description) into one list of distinct paths, and copies them into the
// folder where the user saves the document's report.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

namespace iw {

class DocMan;
class MList;
class MFile;
class Object;

// The outcomes of a copy.
inline constexpr int32_t kCollectOk = 0;
inline constexpr int32_t kCollectDiskFull = 2;
inline constexpr int32_t kCollectFailed = 3;

// The texts of the command (list 25111: 2 the question before saving, 3 files
// not collected, 4 a disk too full) and the names it compares with (list
// 20776: 2 the name of no printer description, 16 the default output
// settings file).
inline constexpr int32_t kCollectTextsList = 25111;
inline constexpr int32_t kCollectNamesList = 20776;
// The font collection warning: dialog 23459 with its icon, text, check box
// 100 ("do not show again"), OK and Cancel.
inline constexpr int32_t kFontWarningTemplate = 23459;
inline constexpr uint32_t kFontWarningCheckItem = 100, kFontWarningIconItem = 101, kFontWarningTextItem = 102;
// The free space the destination must keep beyond the collected bytes.
inline constexpr uint64_t kCollectSpareBytes = 4096;

// Set when a path could not be turned into a file object; cleared at the
// start of each run.
bool CollectMissingFile();
void ClearCollectMissingFile();

// False for a missing list or an empty path. The path is cut at its first
// newline and leading blanks are skipped; a path no file object can be made
// for sets the missing-file flag. Otherwise AddUniqueFile.
bool AddCollectFile(MList* list, std::string_view path, bool mustExist);
// False when the file does not exist and must; true without change when a
// file of the same full path (compared exactly) is listed; else appended.
bool AddUniqueFile(MList* list, MFile* file, bool mustExist);

// The output settings file: the header's "SettingFileName", else item 16 of
// list 20776, in the output settings folder; tried as given, then with
// ".set" taken off (when it ends so) or put on.
void CollectSettingsFile(MList* list, Object* propDict);
// The printer description named by the header's "printer", unless empty or
// the name of no description; a bare name is looked for in the PostScript
// folder.
void CollectPrinterFile(MList* list, Object* propDict);
// The files a placed EPS includes: the entries of its structuring comments
// that name a file resource ("%%DocumentNeededResources:",
// "%%IncludeResource:" and their "%%+" continuations whose second token is
// "file"); the third token is joined to the EPS file's folder. Entries of
// fewer than three tokens are skipped; an unreadable file adds nothing.
// Only the first kEpsCommentLineBytes of a line are looked at (a
// structuring comment's limit); files named past the list's limit are not
// collected.
inline constexpr size_t kEpsCommentLineBytes = 255;
void CollectEpsLinks(MList* list, const std::filesystem::path& epsPath);
namespace collect_detail {
// The next line of in without its line feed, of which at most keep bytes
// are kept (the rest is read past); false at the end.
bool ReadLineStart(std::istream& in, std::string& line, size_t keep);
}  // namespace collect_detail
// Every placed graphic's linked file on the document's layers other than the
// pages and guides layers, and the files each placed EPS includes.
void CollectLinkedFiles(MList* list, DocMan* document);

// The file of a font as the font manager knows it (a TrueType, OpenType or
// Type 1 file found through the installed fonts), when it exists. There is
// no type manager to ask for further files.
class KVXFont;
void CollectFontFiles(MList* list, KVXFont* font);
// The files of every font the text of the document's layers uses, but
// double-byte fonts, each file once.
void CollectDocumentFonts(MList* list, DocMan* document);

// Copies every listed file into the destination folder under its own name.
// A file that cannot be read, or whose size cannot be read, gives 3; free
// space that cannot be read, or no more than the total plus 4096 bytes,
// copies nothing (3 and 2). A file already copied in this run under the same
// name is not replaced (3); a file that is its own destination is no error.
int32_t CopyCollectedFiles(MList* list, const std::filesystem::path& destination);

// The alerts of the command's errors (ShowCollectError) and the saving of
// its report (SaveCollectReport) are in LibraryFiles.h.
// Item 2 of list 25111 with style 546; true on OK.
bool AskSaveBeforeCollect();
// The font collection warning (dialog 23459, centred on the frame, the
// other windows disabled while it shows); true on OK. Clicking its box
// stores "Yes" under "ShowFontCollectionWarning" when it is unchecked, "No"
// when it is checked.
bool ShowFontCollectionWarning();
// Stores the state of the warning's check box.
void StoreFontWarningChoice(bool checked);
// Saves the report (the document report of the current document) through
// SaveCollectReport; the chosen file's folder becomes *folder. False when
// cancelled or not written.
bool ChooseCollectFolder(const std::string& report, std::filesystem::path* folder);

// Commands > Collect for Output... for the current document.
void CollectForOutput();

}  // namespace iw
