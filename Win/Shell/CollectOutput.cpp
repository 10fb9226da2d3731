/*
 * Builds one list of files and then copies it, all driven by CollectForOutput. The linked
 * graphics, the EPS resources, the printer and settings files and the fonts each have a collector,
 * and these all add through AddCollectFile, which ends in AddUniqueFile, so a file found twice is
 * listed once. Nothing is copied until the list is complete and a folder has been chosen. A
 * process-wide flag, cleared at the start of a run, remembers paths that could not become file
 * objects and is looked at only after a copy without errors.
 */
#include "Win/Shell/CollectOutput.h"

#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Render/FaceFamily.h"
#include "fonts/KVXFont.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Import.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogPositions.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "Win/Shell/DocumentReport.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/LibraryFiles.h"
#include "platform/constants.h"
#include "platform/sys.h"

namespace iw {

namespace fs = std::filesystem;

namespace {

// Returns a reference to one static flag, so that AddCollectFile can set it while the public pair
// below reads and clears the same storage.
bool& MissingFileFlag() {
    static bool missing = false;
    return missing;
}

// The text of a header property (a UString or MString); "" otherwise.
std::string HeaderText(Object* propDict, const char* key) {
    // Callers take "" as not set: CollectSettingsFile then turns to its default name,
    // CollectPrinterFile adds nothing.
    auto* dict = ObjectCast<Fileable>(propDict);
    Object* value = dict ? dict->Lookup(MNameIntern(key)) : nullptr;
    if (const auto* u = ObjectCast<UString>(value))
        return u->GetString();
    if (const auto* m = ObjectCast<MString>(value))
        return m->GetString();
    return {};
}

// The error_code form makes a failing lookup count as no file instead of throwing. A folder of
// that name is not a regular file and gives false too.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// Any run of white space is one separator, so "%%+   file  a.eps" still gives exactly three
// tokens.
std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string token; in >> token;)
        out.push_back(token);
    return out;
}

// The full path; "" when it is too long to be one.
std::string PathOf(MFile* file) {
    std::string path;
    try {
        file->GetPath(path);
    } catch (const ExceptionRec&) {
        path.clear();
    }
    return path;
}

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

namespace collect_detail {

// Reads the stream buffer directly, byte by byte. "any" tells a last line without a line feed from
// the real end: "ab\ncd" gives "ab", then "cd", then false. With keep 3, "abcdef\n" gives "abc"
// and the next call starts after the line feed.
bool ReadLineStart(std::istream& in, std::string& line, size_t keep) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof())
            return any;
        any = true;
        if (c == '\n')
            return true;
        if (line.size() < keep)
            line += static_cast<char>(c);
    }
}

}  // namespace collect_detail

bool CollectMissingFile() {
    return MissingFileFlag();
}

void ClearCollectMissingFile() {
    MissingFileFlag() = false;
}

// True means that the path is on the list afterwards, whether it was added now or earlier.
// Existence is tested first, so with mustExist a vanished file gives false even when its path is
// already listed.
bool AddUniqueFile(MList* list, MFile* file, bool mustExist) {
    if (!list || !file)
        return false;
    if (mustExist && !file->Exists())
        return false;
    const std::string path = PathOf(file);
    // Entries that are no MFile are passed over. Each addition walks the list and asks every file
    // for its path again, so the cost grows with the square of the number of files.
    for (int32_t i = 0; i < list->Count(); ++i)
        if (auto* listed = ObjectCast<MFile>(list->At(i)); listed && PathOf(listed) == path)
            return true;
    list->Append(file);
    return true;
}

bool AddCollectFile(MList* list, std::string_view path, bool mustExist) {
    if (!list || path.empty())
        return false;
    // Without a newline find gives npos and the whole path stays. "  a.eps\nrest" becomes "a.eps"
    // after the loop below.
    path = path.substr(0, path.find('\n'));
    while (!path.empty() && (path.front() == ' ' || path.front() == '\t'))
        path.remove_prefix(1);
    // A path made only of blanks counts as a missing file; one that was empty from the start has
    // already returned without touching the flag.
    if (path.empty()) {
        MissingFileFlag() = true;
        return false;
    }
    OPtr<MFile> file;
    // Both failures leave the pointer null, which is handled once below. AddUniqueFile stays
    // outside this block, so an error while the list grows reaches the caller; CollectEpsLinks
    // depends on that.
    try {
        file = NewMFile(path, nullptr);
    } catch (const ExceptionRec&) {
    } catch (const std::bad_alloc&) {
    }
    if (!file) {
        MissingFileFlag() = true;
        return false;
    }
    return AddUniqueFile(list, file.get(), mustExist);
}

void CollectSettingsFile(MList* list, Object* propDict) {
    std::string name = HeaderText(propDict, "SettingFileName");
    if (name.empty())
        name = LoadListString(kCollectNamesList, 16);
    if (name.empty())
        return;
    std::string path = JoinPath(GetAppFolderPath(kAppFolderOutputSettings).string(), name);
    // A hit on the name as given ends the search, so at most one settings file is added.
    if (FileExists(path)) {
        AddCollectFile(list, path, true);
        return;
    }
    if (const size_t at = path.find(".set"); at != std::string::npos)
        path.erase(at);
    else
        path += ".set";
    if (FileExists(path))
        AddCollectFile(list, path, true);
}

void CollectPrinterFile(MList* list, Object* propDict) {
    const std::string name = HeaderText(propDict, "printer");
    if (name.empty() || name == LoadListString(kCollectNamesList, 2))
        return;
    std::string path = name;
    // "office.ppd" is joined to the PostScript folder, while a name holding a slash is used as it
    // stands.
    if (name.find('/') == std::string::npos)
        path = JoinPath(GetAppFolderPath(kAppFolderPostScript).string(), name);
    if (FileExists(path))
        AddCollectFile(list, path, true);
}

void CollectEpsLinks(MList* list, const fs::path& epsPath) {
    std::ifstream in(epsPath, std::ios::binary);
    if (!in || !list)
        return;
    const std::string folder = epsPath.parent_path().string();
    bool inFileEntry = false;  // a "%%+" line continues the entry before it
    std::string line;
    // Structuring comments sit in lines of at most 255 characters: only a
    // line's first 255 are kept, the rest is passed over unread into
    // memory, so that a long line of binary data costs no memory.
    while (collect_detail::ReadLineStart(in, line, kEpsCommentLineBytes)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const bool continuation = StartsWith(line, "%%+");
        // The state lasts over several lines. After "%%IncludeResource: file a.eps", a line "%%+
        // font X" is skipped for its second token but keeps the entry open, so a following "%%+
        // file b.eps" is still collected. Any line that starts otherwise decides the state anew.
        if (!continuation)
            inFileEntry = StartsWith(line, "%%DocumentNeededResources:") || StartsWith(line, "%%IncludeResource:");
        if (!inFileEntry || !StartsWith(line, "%%"))
            continue;
        // "%%IncludeResource: file name" and "%%+ file name": the third
        // token is the file.
        const std::vector<std::string> tokens = Tokens(line);
        if (tokens.size() < 3 || tokens[1] != "file")
            continue;
        // The files named past the list's limit are not collected.
        try {
            AddCollectFile(list, JoinPath(folder, tokens[2]), false);
        } catch (const ExceptionRec& e) {
            // Any other error goes on to the caller. The return gives up this EPS only;
            // CollectLinkedFiles goes on with the next one.
            if (e.code() != err::kMemory)
                throw;
            return;
        }
    }
}

void CollectLinkedFiles(MList* list, DocMan* document) {
    MList* layers = document ? document->GetLayers() : nullptr;
    for (int32_t l = 0; layers && l < layers->Count(); ++l) {
        auto* layer = ObjectCast<Layer>(layers->At(l));
        if (!layer || layer->IsPagesLayer() || layer->IsGuidesLayer())
            continue;
        std::vector<std::string> eps;
        // The walk is over when its depth is back to 0. The current element is examined only after
        // a step that returned true.
        ElemTraversal walk(kTraverseMembers | kTraverseContents);
        walk.Push(layer);
        while (walk.depth > 0) {
            if (!walk.current->TraverseStep(walk) || !walk.current->IsKindOf(classid::kImport))
                continue;
            auto* placed = static_cast<Import*>(walk.current);
            MFile* linked = placed->GetLinkedFile();
            if (!linked)
                continue;
            const std::string path = PathOf(linked);
            // mustExist is false here and in CollectEpsLinks, so a linked file that is gone is
            // still listed. CopyCollectedFiles then finds it unreadable and the user hears of it,
            // instead of the file being dropped in silence.
            AddCollectFile(list, path, false);
            if (placed->IsKindOf(classid::kEPSImport))
                eps.push_back(path);
        }
        // Read once the walk is over: the tree must not change under it.
        for (const std::string& path : eps)
            CollectEpsLinks(list, path);
    }
}

// Works in two passes: the first measures and probes every file, the second copies. No byte is
// written before the whole total is known to fit. A file that fails lowers the status for good but
// does not keep the others from being copied.
int32_t CopyCollectedFiles(MList* list, const fs::path& destination) {
    int32_t status = kCollectOk;
    uint64_t total = 0;
    struct Entry {
        fs::path source;
        bool readable;
    };
    std::vector<Entry> entries;
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        auto* file = ObjectCast<MFile>(list->At(i));
        if (!file)
            continue;
        const fs::path source = PathOf(file);
        std::error_code ec;
        // On an error file_size returns the largest value of its type, so the size may be used
        // only when ec is clear, which "readable" includes.
        const uint64_t size = fs::file_size(source, ec);
        std::ifstream probe(source, std::ios::binary);
        const bool readable = !ec && probe.good();
        if (!readable)
            status = kCollectFailed;
        else
            total = total > UINT64_MAX - size ? UINT64_MAX : total + size;
        entries.push_back({source, readable});
    }
    const std::optional<uint64_t> free = plat::folderFreeSpace(destination);
    // Unknown free space: nothing can be promised, so nothing is copied and
    // the run is reported as not collected.
    if (!free)
        return kCollectFailed;
    // The sums stop at UINT64_MAX instead of wrapping round to a small number that would pass the
    // test below. With 10000 bytes to copy 14096 are needed: 14096 free is reported as full, 14097
    // is enough.
    const uint64_t needed = total > UINT64_MAX - kCollectSpareBytes ? UINT64_MAX : total + kCollectSpareBytes;
    if (*free <= needed)
        return kCollectDiskFull;
    // Holds the targets of this run, to tell a file just copied, which stays, from one that was in
    // the folder before, which is overwritten.
    std::set<std::string> written;
    for (const Entry& entry : entries) {
        if (!entry.readable)
            continue;
        const fs::path target = destination / entry.source.filename();
        std::error_code ec;
        // exists comes first because equivalent needs both files to be there. Copying a file onto
        // itself would fail and wrongly turn the status into an error.
        if (fs::exists(target, ec) && fs::equivalent(entry.source, target, ec))
            continue;  // the file is already where it is collected to
        // Two files of one name from different folders: the first stays.
        if (!written.insert(target.string()).second) {
            status = kCollectFailed;
            continue;
        }
        ec.clear();
        fs::copy_file(entry.source, target, fs::copy_options::overwrite_existing, ec);
        if (ec)
            status = kCollectFailed;
    }
    return status;
}

bool AskSaveBeforeCollect() {
    return ShowAlertDialog(LoadListString(kCollectTextsList, 2), 546, 0) == plat::IDOK;
}

void StoreFontWarningChoice(bool checked) {
    // The box means "do not show again", so the stored value is the opposite of its state.
    SetPrefByName("ShowFontCollectionWarning", checked ? "No" : "Yes");
}

namespace collect_detail {

intptr_t FontWarningProc(plat::Event& e) {
    // No exception may leave a dialog callback; whatever is thrown ends as a message not handled.
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog:
                plat::send(plat::dlgItem(e.window, kFontWarningIconItem), plat::Ev::Control, plat::STM_SETICON,
                           uintptr_t(plat::loadIcon(plat::IDI_WARNING)), 0);
                plat::setDlgItemText(e.window, kFontWarningTextItem, LoadListString(kCollectTextsList, 5));
                CenterWindowOnFrame(e.window);
                ModalDisableWindows(e.window, true);
                return 1;
            case plat::Ev::Command: {
                const uint32_t id = plat::loWord(e.wparam);
                if (id == kFontWarningCheckItem) {
                    // Stored at the click and not at OK, so the choice stays even when the warning
                    // is then cancelled.
                    StoreFontWarningChoice(plat::isDlgButtonChecked(e.window, kFontWarningCheckItem) ==
                                           plat::BST_CHECKED);
                    return 1;
                }
                if (id == plat::IDOK || id == plat::IDCANCEL) {
                    // Undoes the disabling done at InitDialog. OK and Cancel share this path, so
                    // the other windows are enabled again before the dialog closes either way.
                    ModalDisableWindows(e.window, false);
                    plat::endDialog(e.window, id);
                    return 1;
                }
                return 0;
            }
            default:
                return 0;
        }
    } catch (...) {
        return 0;
    }
}

}  // namespace collect_detail

bool ShowFontCollectionWarning() {
    const plat::Module* module = GetLanguageModule();
    const plat::DlgTemplate* tmpl =
        module ? module->dialog(plat::ResId(uint32_t(kFontWarningTemplate))) : nullptr;
    // Without the template the same text is shown as a plain alert, so the user can still refuse.
    if (!tmpl)
        return ShowAlertDialog(LoadListString(kCollectTextsList, 5), 0x200 | kAlertWarning, 0) == plat::IDOK;
    return plat::dialogBox(*tmpl, plat::activeWindow(), collect_detail::FontWarningProc, 0) == plat::IDOK;
}

bool ChooseCollectFolder(const std::string& report, fs::path* folder) {
    std::string destination;
    if (!SaveCollectReport(report, &destination) || destination.empty())
        return false;
    *folder = destination;
    return true;
}

void CollectFontFiles(MList* list, KVXFont* font) {
    if (!list || !font)
        return;
    char path[kPostScriptNameBytes] = {};
    const int32_t kind = FindFontFile(font, path);
    // The buffer starts zeroed and its last byte is forced to 0, so the path is terminated
    // whatever FindFontFile wrote.
    path[sizeof path - 1] = 0;
    // Here the file must exist: a font file that is not there is left out without an error, unlike
    // a linked graphic.
    if (kind != 0 && path[0])
        AddCollectFile(list, path, true);
}

void CollectDocumentFonts(MList* list, DocMan* document) {
    Block* block = document ? document->AccessBlock() : nullptr;
    if (!list || !block)
        return;
    // Every style of a family has its own file: no family is dropped here,
    // the list keeps each path once.
    OPtr<List> fonts(block->CollectFonts(false));
    for (int32_t i = 0; fonts && i < fonts->Count(); ++i)
        if (auto* font = ObjectCast<KVXFont>(fonts->At(i)); font && !font->IsDbcs())
            CollectFontFiles(list, font);
}

void CollectForOutput() {
    ClearCollectMissingFile();
    DocMan* document = GetCurrentDocMan();
    if (!document)
        return;
    IWDoc* binding = document->GetBinding();
    const bool saved = !document->IsModified() && binding && binding->SameFile();
    // The question is asked only for a document that needs saving, and Save runs only after OK.
    // Refusing or a failed save ends the command, since the file on disk would not match the
    // document.
    if (!saved && !(AskSaveBeforeCollect() && document->Save()))
        return;
    if (GetPrefBool("ShowFontCollectionWarning") && !ShowFontCollectionWarning())
        return;
    // Fetched again because the save above may have changed the binding or its file.
    binding = document->GetBinding();
    auto* own = binding ? ObjectCast<MFile>(binding->GetFile()) : nullptr;
    OPtr<MList> list;
    list = NewMList(classid::kMFile);
    if (own)
        AddCollectFile(list.get(), PathOf(own), false);
    CollectLinkedFiles(list.get(), document);
    if (IWDocHeader* header = document->GetHeader(); header && header->GetPropDict()) {
        CollectPrinterFile(list.get(), header->GetPropDict());
        CollectSettingsFile(list.get(), header->GetPropDict());
    }
    CollectDocumentFonts(list.get(), document);
    // The files go where the user saves the document report, whose options
    // are asked first; both need a document view.
    IwApp* app = PeekIwApp();
    // Leaving here or at the folder choice has copied nothing; the list is simply released.
    if (!app || !app->GetValue(AppKey("ActiveView")) || !RunReportOptions())
        return;
    fs::path folder;
    if (!ChooseCollectFolder(CurrentDocumentReport(), &folder))
        return;
    const int32_t status = CopyCollectedFiles(list.get(), folder);
    // At most one alert appears: the copy's own status goes first, and the missing-file flag
    // counts only when every copy went well.
    if (status != kCollectOk)
        ShowCollectError(status);
    else if (CollectMissingFile())
        ShowCollectError(kCollectFailed);
}

}  // namespace iw
