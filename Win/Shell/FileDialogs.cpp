/*
 * Runs the open, save, import, export and locate choosers and turns the answers into IWFile
 * objects, with the panels shown below the chooser. A Run function fills a CommonFileDialog, hangs
 * a FileDialogHookContext on it and runs it; meanwhile OpenDialogHook or ExportDialogHook finds
 * that context again through a window property and updates controls, preferences and export
 * options. The chosen filter entry links the parts: it selects the data type, the reader or writer
 * and so the controls that apply. Dialog filter entries count from 1, while DataTypeForFilterIndex
 * and the remembered index count from 0.
 */
#include "Win/Shell/FileDialogs.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <cctype>
#include <initializer_list>
#include <memory>
#include <new>

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/Channel.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/FileSystem.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Win/Framework/CommonDialogs.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Core/Resources/ErrorTexts.h"
#include "Win/Shell/ExternalViewer.h"
#include "Win/Shell/FileDialogHooks.h"
#include "import/FileRecognition.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/PlatformChecks.h"
#include "Core/Db/PreviewTrailer.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/app.h"
#include "platform/base.h"
#include "platform/commondlg.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/sys.h"
#include "platform/window.h"

namespace iw {

namespace filedialogs_detail {

constexpr uint16_t kOpenRemember = kRememberPosition | kRememberFolder | kRememberFilterIndex;  // 11
constexpr uint16_t kSaveRemember = kRememberPosition | kRememberFolder;                         // 3
constexpr uint16_t kExportRemember = 15;
constexpr size_t kMaxTitle = 259;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The pairs of a filter text ("text|pattern|...").
std::vector<std::pair<std::string, std::string>> FilterPairs(std::string_view filter) {
    std::vector<std::string> parts;
    // A closing bar adds no empty part, as the loop ends once nothing is left: "A|*.a|" gives the
    // parts "A" and "*.a". A text without its pattern at the end is dropped by the pairing below.
    while (!filter.empty()) {
        const size_t bar = filter.find('|');
        parts.emplace_back(filter.substr(0, bar));
        filter = bar == std::string_view::npos ? std::string_view() : filter.substr(bar + 1);
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

// The same text with every "|" a NUL, ended by an empty string.
// The extension of the first pattern of a system filter ("Name\0*.iw10\0..."
// gives "iw10"); nothing when that pattern is not one plain extension.
std::string FirstPatternExtension(const std::string& systemFilter) {
    const size_t name = systemFilter.find('\0');
    if (name == std::string::npos)
        return {};
    const size_t end = systemFilter.find('\0', name + 1);
    const std::string pattern = systemFilter.substr(name + 1, end == std::string::npos ? std::string::npos : end - name - 1);
    // "*.txt" goes on to give "txt". "*.*" gets past this test and is refused by the next one for
    // its star, as is a list such as "*.a;*.b" for its semicolon.
    if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0)
        return {};
    const std::string extension = pattern.substr(2);
    if (extension.find_first_of("*?;. ") != std::string::npos)
        return {};
    return extension;
}

// "A|*.a|" becomes "A", NUL, "*.a", NUL and one more NUL, the empty string that ends the list. An
// empty filter stays empty.
std::string SystemFilter(std::string_view filter) {
    std::string out(filter);
    std::replace(out.begin(), out.end(), '|', '\0');
    if (!out.empty())
        out.push_back('\0');
    return out;
}

// One chosen file: readable ones become IWFiles of the chosen filter's data
// type in the list; others are reported and skipped.
void CollectChosenFile(const std::string& folder, const std::string& name, bool wrap, MList* list) {
    const std::string path = JoinPath(folder, name);
    if (!FileIsReadable(path)) {
        ShowErrorAlert(kErrUnreadableFile, 0, PathDisplayText(path).c_str());
        return;
    }
    // From here on the folder counts as the last one used; an unreadable file has returned above
    // and does not move it.
    filesys::ChangeDirectory(folder);
    NoteLastFileFolder(folder);
    OPtr<MDirectory> directory(NewMDirectory(nullptr, folder));
    OPtr<IWFile> file = NewIWFile(name, directory.get());
    // Reads the remembered filter index, so the caller must have stored this dialog's choice with
    // SetLastFilterIndex first.
    MName* key = DataTypeForFilterIndex(GetLastFilterIndex(), nullptr);
    file->AccessDataType(&key, false);
    if (wrap) {
        OPtr<FileChannel> channel(NewFileChannel(file.get()));
        list->Append(channel.get());
    } else {
        list->Append(file.get());
    }
}

// The folder of the current document's file; empty for a document never
// saved.
std::string CurrentDocumentFolder() {
    DocMan* doc = GetCurrentDocMan();
    IWDoc* binding = doc ? doc->GetBinding() : nullptr;
    MFile* file = binding ? ObjectCast<MFile>(binding->GetFile()) : nullptr;
    std::string path, folder, name;
    if (file)
        file->GetPath(path);
    // A document never saved names a file that is not there (its title in
    // the current folder): it has no folder of its own.
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec))
        return {};
    SplitPathParts(path, &folder, &name);
    return folder;
}

// Whether the current document has a selection an export may take alone:
// one whose first element is not a page.
bool HasExportableSelection() {
    DocMan* doc = GetCurrentDocMan();
    List* selection = doc ? doc->GetSelection() : nullptr;
    Object* first = selection && selection->Count() > 0 ? selection->At(0) : nullptr;
    return first && first->GetClassId() != classid::kPageElem;
}

// The current document's view flags remember the selection-only choice of
// the last export (bit 0x4000).
void NoteSelectionOnly(bool selectionOnly) {
    DocMan* doc = GetCurrentDocMan();
    IWDocHeader* header = doc ? doc->GetHeader() : nullptr;
    if (!header)
        return;
    // A reference into the header's shorts, so the assignment below changes the document's flags
    // in place. Bit 0x4000 is cleared and then set as asked, the other bits stay: 0x0003 becomes
    // 0x4003 with true and 0x0003 again with false.
    int16_t& flags = header->shorts[IWDocHeader::kViewFlags];
    flags = int16_t((flags & ~0x4000) | (selectionOnly ? 0x4000 : 0));
}

}  // namespace filedialogs_detail

// Works out title, dialog name and filter entries without showing anything. An entry that finds no
// match is not assigned; RunOpenFileDialog uses the values above 0, which are 1-based as the
// dialog counts.
OpenDialogSetup PrepareOpenDialog(int32_t type, std::string_view filter, std::string_view locateName) {
    OpenDialogSetup setup;
    std::string preferred;
    if (type == kDialogLocate && !locateName.empty()) {
        const size_t dot = locateName.rfind('.');
        // Locating "Map.EPS" prefers the pattern "*.eps"; a name without a dot expresses no
        // preference.
        if (dot != std::string_view::npos) {
            std::string pattern = "*";
            pattern.append(locateName.substr(dot));
            preferred = filedialogs_detail::Lower(pattern);
        }
    }
    if (!preferred.empty()) {
        const auto pairs = filedialogs_detail::FilterPairs(filter);
        // The pattern must begin with the preferred one: "*.eps;*.ps" matches "*.eps" but
        // "*.ps;*.eps" does not. The first matching entry wins.
        for (size_t i = 0; i < pairs.size(); ++i)
            if (filedialogs_detail::Lower(pairs[i].second).rfind(preferred, 0) == 0) {
                setup.filterIndex = int32_t(i) + 1;
                break;
            }
    }
    // The filter lists its types by description: Open first shows the
    // native documents, Import every file (its last entry).
    if (type == kDialogOpen || type == kDialogImport) {
        const auto pairs = filedialogs_detail::FilterPairs(filter);
        MName* native = MNameIntern("DataTypeIPTC");
        // There is no break, so the last match wins. DataTypeForFilterIndex takes the 0-based i,
        // while the dialog gets i + 1.
        for (size_t i = 0; i < pairs.size(); ++i)
            if (type == kDialogOpen ? DataTypeForFilterIndex(int32_t(i), nullptr) == native
                                    : pairs[i].second == "*.*")
                setup.defaultFilterIndex = int32_t(i) + 1;
    }
    setup.title = LoadListString(kDialogTitleList, type);
    if (type == kDialogLocate) {
        setup.title += " : ";
        setup.title += locateName;
    }
    // The name to locate can be of any length, so the finished title is cut to 259 bytes.
    if (setup.title.size() > filedialogs_detail::kMaxTitle)
        setup.title.resize(filedialogs_detail::kMaxTitle);
    setup.name = type == kDialogImport ? "Import" : type == kDialogLocate ? "Locate" : "Open";
    return setup;
}

// Returns null when the user cancels and also when none of the chosen files could be read, so a
// list that comes back holds at least one entry. With wrap set the entries are FileChannel objects
// and classId is not used.
OPtr<MList> RunOpenFileDialog(int32_t classId, bool multiSelect, bool wrap, int32_t type, std::string_view filter,
                              std::string_view defaultName, std::string_view locateName, bool* outFlag) {
    const OpenDialogSetup setup = PrepareOpenDialog(type, filter, locateName);
    MApp* app = GetFrameAide();
    CommonFileDialog dialog;
    dialog.InitOpen(setup.name, app ? app->GetFrameWindow() : 0, setup.title);
    dialog.rememberFlags = filedialogs_detail::kOpenRemember;
    // The preview pane and the options button below the chooser.
    FileDialogHookContext context;
    context.outFlag = outFlag;
    // The hook reaches the context through this pointer while the dialog is up, so the context has
    // to live until DoOpen returns.
    dialog.custData.callerData = &context;
    dialog.chainedProc = OpenDialogHook;
    if (multiSelect)
        dialog.flags() |= plat::OFN_ALLOWMULTISELECT;
    const std::string systemFilter = filedialogs_detail::SystemFilter(filter);
    dialog.SetFilter(systemFilter);
    dialog.SetFileName(defaultName);
    dialog.SetInitialFolder(filedialogs_detail::CurrentDocumentFolder());
    if (setup.defaultFilterIndex > 0)
        dialog.defaultFilterIndex = setup.defaultFilterIndex;
    if (setup.filterIndex > 0)
        dialog.filterIndex = setup.filterIndex;
    const bool ok = dialog.DoOpen() != 0;
    dialog.FreeFilter();
    // The keyboard goes back to the program's frame with the dialog gone.
    if (app && plat::isWindow(app->GetFrameWindow()))
        plat::activate(app->GetFrameWindow());
    if (!ok)
        return nullptr;
    // The dialog's 1-based entry is stored 0-based: 3 becomes 2, and max keeps 0 from becoming -1.
    // This must come before the files are collected, as CollectChosenFile takes the data type from
    // it.
    SetLastFilterIndex(std::max(0, dialog.filterIndex - 1));
    std::string result;
    if (!dialog.GetResult(result))
        return nullptr;
    // The strings of the result: one path, or the folder and the names.
    std::vector<std::string> strings;
    // The result is a run of NUL-ended strings closed by an empty one: "/art", "a.eps", "b.eps"
    // gives three strings. A result without a closing NUL is taken up to its end.
    for (size_t at = 0; at < result.size() && result[at] != '\0';) {
        const size_t nul = result.find('\0', at);
        strings.push_back(result.substr(at, nul == std::string::npos ? std::string::npos : nul - at));
        if (nul == std::string::npos)
            break;
        at = nul + 1;
    }
    OPtr<MList> list(NewMList(wrap ? classid::kFileChannel : classId));
    // One string is a full path. With several, the first is the folder and the names start at
    // index 1. No strings at all leaves the list empty, which ends in the null return below.
    if (strings.size() == 1) {
        std::string folder, name;
        SplitPathParts(strings[0], &folder, &name);
        filedialogs_detail::CollectChosenFile(folder, name, wrap, list.get());
    } else {
        for (size_t i = 1; i < strings.size(); ++i)
            filedialogs_detail::CollectChosenFile(strings[0], strings[i], wrap, list.get());
    }
    if (list->Count() == 0)
        return nullptr;
    return list;
}

// Swaps first, so that a range typed backwards keeps its meaning. With pages 1 to 10, an entry of
// 12 to 3 becomes 3 to 12 and then 3 to 10. The lower end is raised to lowestPage and the upper
// end brought down to highestPage.
void NormalizeExportRange(ExportOptions& options) {
    if (options.firstPage > options.lastPage)
        std::swap(options.firstPage, options.lastPage);
    options.firstPage = std::max<int16_t>(options.firstPage, 1);
    options.lastPage = std::max<int16_t>(options.lastPage, 1);
    options.lastPage = std::min(options.lastPage, options.highestPage);
    options.firstPage = std::max(options.firstPage, options.lowestPage);
}

// Asks for a name and returns an IWFile for it without writing anything. The name offered has lost
// its last extension, "Map.v2.iw10" appearing as "Map.v2". *name is read for a new document in
// Save As and overwritten once a file has been chosen; a cancelled dialog leaves it alone.
OPtr<IWFile> RunSaveFileDialog(MFile* existing, std::string* name, int32_t type, std::string_view filter,
                               ExportOptions* options) {
    std::string start;
    if (existing)
        existing->GetPath(start);
    // A document never saved names a file in the current folder that is
    // not there: its folder is none of the user's choosing.
    std::error_code missing;
    // The error_code overload keeps an unreachable path from throwing; it then counts as a file
    // that is not there.
    if (!start.empty() && !std::filesystem::is_regular_file(start, missing))
        start.clear();
    std::string folder, defaultName;
    if (!start.empty())
        SplitPathParts(start, &folder, &defaultName);
    else if (type == kDialogSaveAs && name)
        defaultName = *name;  // a new document: the dialog chooses the folder
    // The default name loses its extension: the chosen filter gives one.
    if (const size_t dot = defaultName.rfind('.'); dot != std::string::npos && dot > 0)
        defaultName.resize(dot);
    // The native entry (the last whose pattern holds ".IW") is shown first
    // in Save As.
    const auto pairs = filedialogs_detail::FilterPairs(filter);
    int32_t native = 0;
    for (size_t i = 0; i < pairs.size(); ++i)
        if (filedialogs_detail::Lower(pairs[i].second).find(".iw") != std::string::npos)
            native = int32_t(i) + 1;
    MApp* app = GetFrameAide();
    CommonFileDialog dialog;
    dialog.InitSave(type == kDialogExport ? "Export" : "Save", app ? app->GetFrameWindow() : 0,
                    LoadListString(kDialogTitleList, type));
    const std::string systemFilter = filedialogs_detail::SystemFilter(filter);
    dialog.SetFilter(systemFilter);
    dialog.SetFileName(defaultName);
    dialog.SetInitialFolder(folder);
    FileDialogHookContext context;
    // Stands in when an export caller passes no options, so that the hook and the selection note
    // after the dialog have an object to work on.
    ExportOptions ownOptions;
    if (type == kDialogExport) {
        dialog.rememberFlags = filedialogs_detail::kExportRemember;
        // The page range, selection, format options and viewer below the
        // chooser.
        context.exportOptions = options ? options : &ownOptions;
        context.selectionAllowed = filedialogs_detail::HasExportableSelection();
        dialog.custData.callerData = &context;
        dialog.chainedProc = ExportDialogHook;
        dialog.SetTemplate(kFileDialogTemplate);
        // A name typed without extension takes the chosen type's; the
        // default only stands in for a type that names none.
        dialog.SetDefaultExtension("swf");
    } else {
        dialog.rememberFlags = filedialogs_detail::kSaveRemember;
        // Without a native entry the first one is shown.
        dialog.defaultFilterIndex = native > 0 ? native : 1;
        dialog.SetDefaultExtension("iw10");
    }
    const bool ok = dialog.DoSave() != 0;
    dialog.FreeFilter();
    // The keyboard goes back to the program's frame with the dialog gone
    // (else the shortcuts stay dead until the user clicks a window).
    if (app && plat::isWindow(app->GetFrameWindow()))
        plat::activate(app->GetFrameWindow());
    if (!ok)
        return nullptr;
    // Stored before the data type is looked up further down, which reads the remembered index.
    SetLastFilterIndex(std::max(0, dialog.filterIndex - 1));
    // ReadExportPanel has filled selectionOnly when the name was accepted. After a cancel this
    // point is not reached, and the document's flag stays as it was.
    if (type == kDialogExport)
        filedialogs_detail::NoteSelectionOnly(context.exportOptions->selectionOnly);
    std::string chosen;
    if (!dialog.GetResult(chosen) || chosen.empty())
        return nullptr;
    std::string chosenFolder, chosenName;
    SplitPathParts(chosen, &chosenFolder, &chosenName);
    if (name)
        *name = chosenName;
    OPtr<MDirectory> directory(NewMDirectory(nullptr, chosenFolder));
    OPtr<IWFile> file = NewIWFile(chosenName, directory.get());
    MName* key = DataTypeForFilterIndex(GetLastFilterIndex(), nullptr);
    file->AccessDataType(&key, false);
    filesys::ChangeDirectory(chosenFolder);
    NoteLastFileFolder(chosenFolder);
    return file;
}

// ---- list files, named saves and the printing wrappers

namespace filedialogs_detail {

constexpr uint16_t kListOpenRemember = kRememberPosition | kRememberFilterIndex;  // 9
constexpr uint16_t kNamedSaveRemember = kRememberPosition | kRememberFolder;      // 3

// The filter of a string list: its item 2, "text|pattern|" pairs.
std::string ListFilter(int32_t stringListId) {
    // An id of 0 or below means no list and gives an empty filter, which SystemFilter leaves
    // empty.
    return stringListId > 0 ? LoadListString(stringListId, 2) : std::string();
}

// The chosen path as an IWFile in its folder; null (error 1002 shown) when
// it cannot be read.
OPtr<IWFile> ReadableChosenFile(const std::string& path) {
    if (path.empty())
        return nullptr;
    if (!FileIsReadable(path)) {
        ShowErrorAlert(kErrUnreadableFile, 0, PathDisplayText(path).c_str());
        return nullptr;
    }
    std::string folder, name;
    SplitPathParts(path, &folder, &name);
    OPtr<MDirectory> directory(NewMDirectory(nullptr, folder));
    return NewIWFile(name, directory.get());
}

void ActivateFrame() {
    MApp* app = GetFrameAide();
    if (app && plat::isWindow(app->GetFrameWindow()))
        plat::activate(app->GetFrameWindow());
}

}  // namespace filedialogs_detail

// Returns the readable file the user chose, or null. An ExceptionRec or a failed allocation ends
// in null as well, so the caller sees it as a cancel.
OPtr<IWFile> RunListOpenDialog(int32_t stringListId, int32_t type, std::string_view folder, void* customData,
                               bool options) {
    using namespace filedialogs_detail;
    try {
        MApp* app = GetFrameAide();
        const std::string name = type == kDialogImportColors   ? "ImportColors"
                                 : type == kDialogImportStyles ? "ImportStyles"
                                                               : "Open";
        CommonFileDialog dialog;
        dialog.InitOpen(name, app ? app->GetFrameWindow() : 0, LoadListString(kDialogTitleList, type));
        dialog.rememberFlags = kListOpenRemember;
        dialog.flags() = kListOpenFlags;
        FileDialogHookContext context;
        dialog.custData.callerData = customData;
        if (options) {
            // The preview pane and the format-options button below the
            // chooser; the hook works on its own context.
            dialog.flags() |= plat::OFN_EXPLORER | plat::OFN_ENABLEHOOK;
            dialog.SetTemplate(kListOpenTemplate);
            // Replaces the caller's customData: OpenDialogHook casts this pointer to a
            // FileDialogHookContext, so another type must not stay here. As outFlag is null in
            // this context, the panel shows the format-options button and hides the additional
            // one.
            dialog.custData.callerData = &context;
            dialog.chainedProc = OpenDialogHook;
        }
        const std::string systemFilter = SystemFilter(ListFilter(stringListId));
        dialog.SetFilter(systemFilter);
        dialog.SetInitialFolder(folder);
        const bool ok = dialog.DoOpen() != 0;
        dialog.FreeFilter();
        ActivateFrame();
        std::string chosen;
        if (!ok || !dialog.GetResult(chosen))
            return nullptr;
        return ReadableChosenFile(chosen);
    } catch (const ExceptionRec&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Like the save dialog above but without data type, current folder or remembered filter: the
// caller gets a plain IWFile. Errors come back as null, just as a cancel does, and *name changes
// after a choice alone.
OPtr<IWFile> RunNamedSaveDialog(std::string_view dialogName, int32_t stringListId, int32_t type,
                                std::string_view folder, std::string* name, std::string_view filter) {
    using namespace filedialogs_detail;
    try {
        MApp* app = GetFrameAide();
        CommonFileDialog dialog;
        dialog.InitSave(dialogName, app ? app->GetFrameWindow() : 0, LoadListString(kDialogTitleList, type));
        dialog.rememberFlags = kNamedSaveRemember;
        dialog.filterIndex = 1;
        // A filter text from the caller takes precedence over the one in the string list.
        const std::string systemFilter = SystemFilter(filter.empty() ? ListFilter(stringListId) : std::string(filter));
        dialog.SetFilter(systemFilter);
        dialog.SetInitialFolder(folder);
        if (name)
            dialog.SetFileName(*name);
        // Other types take the extension from the first filter entry: "*.txt" gives "txt", while
        // "*.*" gives an empty one.
        if (type == kDialogNamedSave)
            dialog.SetDefaultExtension("TXT");
        else
            dialog.SetDefaultExtension(filedialogs_detail::FirstPatternExtension(systemFilter));
        const bool ok = dialog.DoSave() != 0;
        dialog.FreeFilter();
        ActivateFrame();
        std::string chosen;
        if (!ok || !dialog.GetResult(chosen) || chosen.empty())
            return nullptr;
        std::string chosenFolder, chosenName;
        SplitPathParts(chosen, &chosenFolder, &chosenName);
        if (name)
            *name = chosenName;
        OPtr<MDirectory> directory(NewMDirectory(nullptr, chosenFolder));
        return NewIWFile(chosenName, directory.get());
    } catch (const ExceptionRec&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool ChooseFileToOpen(plat::FileDialogSpec& spec) {
    // The file left from an earlier use of the spec is not offered again; it is gone even if the
    // user cancels.
    spec.file.clear();
    return plat::openFileDialog(spec);
}

bool ChooseFileToSave(plat::FileDialogSpec& spec) {
    spec.flags |= plat::OFN_LONGNAMES | plat::OFN_EXPLORER | plat::OFN_ENABLEHOOK | plat::OFN_OVERWRITEPROMPT;
    // The dialog joins the application's window list, and the other
    // windows wait, while it is up; the caller's hook follows.
    plat::WndProc callers = spec.hook;
    spec.hook = [callers](plat::Event& e) -> intptr_t {
        // An error in the window bookkeeping stays inside, and the caller's hook still gets the
        // event.
        try {
            const plat::WindowId frame = plat::parent(e.window);
            if (e.kind == plat::Ev::InitDialog) {
                // The dialog is registered before the other windows are disabled, and on Destroy
                // the two steps are undone in reverse order. The frame here is the chooser, the
                // parent of the window that gets the event.
                RegisterAppDialog(frame);
                ModalDisableWindows(frame, true);
            } else if (e.kind == plat::Ev::Destroy) {
                ModalDisableWindows(frame, false);
                UnregisterAppDialog(frame);
            }
        } catch (...) {
        }
        return callers ? callers(e) : 0;
    };
    const bool ok = plat::saveFileDialog(spec);
    // The caller's own hook is put back; otherwise a second call with the same spec would wrap the
    // wrapper and register the dialog twice.
    spec.hook = callers;
    return ok;
}

void CenterOnFrameMonitor(plat::WindowId window) {
    CenterWindowOnFrame(window);
}

// ---- the file dialogs' child panels

namespace filedlghooks_detail {

constexpr size_t kMaxWriterPrefix = 50;
constexpr int32_t kSkipTextList = 20356;

// The dialog's record hangs on the child window as a property, which is how hook code that gets
// just a window finds its data. It is null where the property is not set, and callers test for
// that.
CommonFileDialog* DialogRecordOf(plat::WindowId child) {
    return reinterpret_cast<CommonFileDialog*>(plat::prop(child, kCommonDialogProp));
}

FileDialogHookContext* HookContextOf(plat::WindowId child) {
    CommonFileDialog* record = DialogRecordOf(child);
    // The cast is not checked: a dialog that uses these hooks must have a FileDialogHookContext,
    // or null, as its callerData.
    return record ? static_cast<FileDialogHookContext*>(record->custData.callerData) : nullptr;
}

int32_t CurrentFilterIndex(plat::WindowId child) {
    // Gives 0 without a record, which FilterEntry treats like the first entry.
    CommonFileDialog* record = DialogRecordOf(child);
    return record ? int32_t(record->GetSpec().filterIndex) : 0;
}

void ShowItems(plat::WindowId dialog, std::initializer_list<uint32_t> ids, bool shown) {
    // Items that the template lacks are passed over, so one list of ids can serve different
    // templates.
    for (uint32_t id : ids)
        if (plat::WindowId item = plat::dlgItem(dialog, id))
            plat::show(item, shown ? plat::SW_SHOW : plat::SW_HIDE);
}

void EnableItems(plat::WindowId dialog, std::initializer_list<uint32_t> ids, bool on) {
    for (uint32_t id : ids)
        if (plat::WindowId item = plat::dlgItem(dialog, id))
            plat::enable(item, on);
}

bool Checked(plat::WindowId dialog, uint32_t id) {
    return plat::isDlgButtonChecked(dialog, id) == plat::BST_CHECKED;
}

// The data type and handler (reader or writer) of a 1-based filter entry.
MName* FilterEntry(int32_t filterIndex, VeltoManager** handler) {
    Object* found = nullptr;
    // Turns the 1-based entry into a 0-based one: 3 becomes 2, and both 1 and 0 become 0.
    MName* type = DataTypeForFilterIndex(std::max(filterIndex, 1) - 1, &found);
    // A handler that is not a VeltoManager comes back as null even when the type was found, so
    // callers test the two separately.
    if (handler)
        *handler = dynamic_cast<VeltoManager*>(found);
    return type;
}

constexpr int32_t kEpsOptionsDialog = 20107, kIllustratorOptionsDialog = 20108, kConversionList = 20107;
constexpr uint32_t kEmbedDocumentItem = 103, kIncludeFontsItem = 104, kConversionItem = 105;
constexpr int32_t kConversionChoices = 3;

intptr_t SendToItem(plat::WindowId dialog, uint32_t item, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return plat::send(plat::dlgItem(dialog, item), plat::Ev::Control, message, wparam, lparam);
}

// Fills the colour-conversion combo box and selects the whole number the
// preference holds.
void FillConversionChoices(plat::WindowId dialog, const char* pref) {
    // String items 1 to 3 become the combo box entries 0 to 2, and the preference holds the latter
    // numbers.
    for (int32_t i = 1; i <= kConversionChoices; ++i) {
        const std::string item = LoadListString(kConversionList, i);
        SendToItem(dialog, kConversionItem, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(item.c_str()));
    }
    int32_t chosen = 0;
    // "2.0" gives 2, since the text is read as a double and its fraction dropped. Text that is no
    // number throws in stod and gives 0, as does a missing preference. A 7 is limited to 2, the
    // last entry.
    if (MString* value = GetPrefValue(pref)) {
        try {
            chosen = int32_t(std::stod(std::string(value->GetText())));
        } catch (...) {
            chosen = 0;
        }
    }
    SendToItem(dialog, kConversionItem, plat::CB_SETCURSEL, uintptr_t(std::clamp(chosen, 0, kConversionChoices - 1)), 0);
}

void StoreConversionChoice(plat::WindowId dialog, const char* pref) {
    // The combo box answers -1 when nothing is selected, which is stored as 0.
    const intptr_t chosen = SendToItem(dialog, kConversionItem, plat::CB_GETCURSEL, 0, 0);
    SetPrefByName(pref, std::to_string(std::max<intptr_t>(chosen, 0)));
}

// An options dialog: its controls set from the preferences when it opens,
// the preferences set from them by OK; Cancel changes nothing.
intptr_t RunOptionsDialog(int32_t id, plat::WindowId owner, const std::function<void(plat::WindowId)>& fill,
                          const std::function<void(plat::WindowId)>& store) {
    // fill and store are captured by reference; that holds because the dialog has ended by the
    // time this call returns its result.
    return RunResourceDialog(id, owner, 0, [&](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::InitDialog) {
            fill(e.window);
            return 1;
        }
        if (e.kind != plat::Ev::Command || (e.code != plat::IDOK && e.code != plat::IDCANCEL))
            return 0;
        // The controls have to be read before endDialog takes the window down.
        if (e.code == plat::IDOK)
            store(e.window);
        plat::endDialog(e.window, e.code);
        return 1;
    });
}

}  // namespace filedlghooks_detail

intptr_t RunEPSOptionsDialog(plat::WindowId owner, MName* dataType) {
    using namespace filedlghooks_detail;
    // Interned names are compared by pointer. The result is copied into the fill function, which
    // runs after the dialog has opened.
    const bool quark = dataType == MNameIntern("DataTypeQuarkEPS");
    return RunOptionsDialog(
        kEpsOptionsDialog, owner,
        [quark](plat::WindowId dialog) {
            plat::checkDlgButton(dialog, kEmbedDocumentItem,
                                 quark || GetPrefBool("EmbedDocInEps") ? plat::BST_CHECKED : plat::BST_UNCHECKED);
            if (quark)
                plat::enable(plat::dlgItem(dialog, kEmbedDocumentItem), false);
            plat::checkDlgButton(dialog, kIncludeFontsItem,
                                 GetPrefBool("IncludeEPSFonts") ? plat::BST_CHECKED : plat::BST_UNCHECKED);
            FillConversionChoices(dialog, "EPSColorConversionType");
        },
        [](plat::WindowId dialog) {
            SetPrefByName("EmbedDocInEps", Checked(dialog, kEmbedDocumentItem) ? "Yes" : "No");
            SetPrefByName("IncludeEPSFonts", Checked(dialog, kIncludeFontsItem) ? "Yes" : "No");
            StoreConversionChoice(dialog, "EPSColorConversionType");
        });
}

intptr_t RunIllustratorOptionsDialog(plat::WindowId owner) {
    using namespace filedlghooks_detail;
    return RunOptionsDialog(
        kIllustratorOptionsDialog, owner,
        [](plat::WindowId dialog) { FillConversionChoices(dialog, "Ill7ColorConversionType"); },
        [](plat::WindowId dialog) { StoreConversionChoice(dialog, "Ill7ColorConversionType"); });
}

namespace filedlghooks_detail {

// Button 4096: the format options of the entry's data type: the EPS and
// Illustrator 7 options dialogs, else the handler's data hook with the
// file name the dialog holds (none while it holds a pattern).
void ShowFormatOptions(plat::WindowId child, int32_t filterIndex) {
    // Two windows matter here: child is the panel, and its parent, the chooser, owns the options
    // dialogs and holds the typed file name.
    VeltoManager* handler = nullptr;
    MName* type = FilterEntry(filterIndex, &handler);
    if (!type)
        return;
    const plat::WindowId frame = plat::parent(child);
    if (type == MNameIntern("DataTypeEPS") || type == DataTypeItem(kDataTypeEPSDocument) ||
        type == MNameIntern("DataTypeQuarkEPS")) {
        RunEPSOptionsDialog(frame, type);
        return;
    }
    if (type == MNameIntern("DataTypeIllustrator7")) {
        RunIllustratorOptionsDialog(frame);
        return;
    }
    // A type can have an entry without a handler; there is then nothing to show.
    if (!handler)
        return;
    std::string name = plat::fileDialogSpecText(plat::parent(child));
    // A field that still holds a pattern such as "*.emf" names no file, so the handler gets an
    // empty text instead.
    if (name.find_first_of("*?") != std::string::npos)
        name.clear();
    OPtr<MString> text(NewMString(name));
    handler->DataHook(text.get());
}

// --- Open

void UpdateOpenOptions(plat::WindowId child) {
    // Bit 1 of the flags says that the entry has format options; without it the button is greyed.
    EnableItems(child, {kFormatOptionsItem}, (FilterEntryFlags(CurrentFilterIndex(child)) & 1) != 0);
}

void RepaintPreview(plat::WindowId child) {
    if (plat::WindowId pane = plat::dlgItem(child, kPreviewPaneItem))
        plat::invalidate(pane, static_cast<const plat::Rect*>(nullptr), true);
}

// Draws the chosen file's picture into the pane: the native container's
// preview when it holds one; an enhanced metafile, a folder and anything
// without a picture leave the background.
bool DrawFilePreview(const std::string& path, const plat::Rect& area, plat::DC* dc) {
    // Ruled out before a stream is opened. The result tells whether a picture was drawn, not
    // whether the file is valid.
    if (path.empty() || !filesys::FileExists(path) || filesys::DirectoryExists(path) || !FileIsReadable(path))
        return false;
    std::string lower = filedialogs_detail::Lower(path);
    // The length test keeps size() - 4 from wrapping around for short paths. The comparison works
    // on the lowered copy, so ".EMF" is caught too.
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".emf") == 0)
        return false;  // no metafile player here
    try {
        std::string folder, name;
        SplitPathParts(path, &folder, &name);
        OPtr<MDirectory> directory(NewMDirectory(nullptr, folder));
        OPtr<IWFile> file = NewIWFile(name, directory.get());
        OPtr<MFileStream> stream(NewFileStream(file.get()));
        stream->Open(kStreamRead);
        bool drawn = false;
        // The IPTC preview is tried first and the trailer serves when there is none, so at most
        // one of them is drawn.
        if (HasIptcPreview(stream.get())) {
            DrawIptcPreview(stream.get(), area, dc);
            drawn = true;
        } else if (HasPreviewTrailer(stream.get())) {
            DrawPreviewTrailer(stream.get(), area, dc);
            drawn = true;
        }
        stream->Close();
        return drawn;
    } catch (...) {
        return false;
    }
}

intptr_t PreviewPaneProc(plat::WindowId child, const plat::WndProc& previous, plat::Event& e) {
    // Painting alone is taken over; other events go on to the pane's former procedure, or to the
    // default one if there was none.
    if (e.kind != plat::Ev::Paint)
        return previous ? previous(e) : plat::defWindowProc(e);
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, area, erase);
    if (!dc)
        return 0;
    const plat::Rect client = plat::clientRect(e.window);
    // The background goes down before the drawing so that the former file's picture is gone even
    // when the new file has none.
    dc->fillRect(client, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    FileDialogHookContext* context = HookContextOf(child);
    // The path is asked from the chooser on each paint, which is why RepaintPreview needs to do no
    // more than invalidate the pane.
    const std::string path = plat::fileDialogPath(plat::parent(child));
    const bool drawn = DrawFilePreview(path, client, dc.get());
    if (context) {
        ++context->paints;
        context->previewPath = path;
        context->previewDrawn = drawn;
    }
    return 0;
}

void InitOpenPanel(plat::WindowId child) {
    FileDialogHookContext* context = HookContextOf(child);
    ShowItems(child,
              {kExportAllPagesItem, kExportRangeItem, kExportRangeLabelItem, kExportFirstPageItem,
               kExportLastPageItem, kExportPageLabelItem, kExportSelectionItem, kExportViewerItem,
               kExportViewerNameItem, kExportViewerBrowseItem},
              false);
    ShowItems(child, {kPreviewPaneItem}, true);
    UpdateOpenOptions(child);
    // The additional button is offered when the caller passed an outFlag to receive the answer,
    // and it then replaces the format-options button.
    const bool additional = context && context->outFlag;
    ShowItems(child, {kFormatOptionsItem}, !additional);
    ShowItems(child, {kAdditionalButtonItem, kSearchLinksItem}, additional);
    if (additional) {
        // The additional button takes the options button's place; the
        // check box shows whether missing links are searched for.
        plat::WindowId options = plat::dlgItem(child, kFormatOptionsItem);
        plat::WindowId button = plat::dlgItem(child, kAdditionalButtonItem);
        if (options && button) {
            // windowRect is in screen coordinates while move expects the panel's own, so the
            // corner is converted and the size kept.
            const plat::Rect r = plat::windowRect(options);
            const plat::Point at = plat::fromScreen(child, {r.left, r.top});
            plat::move(button, {at.x, at.y, at.x + r.width(), at.y + r.height()});
        }
        plat::checkDlgButton(child, kSearchLinksItem,
                             GetPrefBool("SearchForMissingLinks") ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    }
    if (plat::WindowId pane = plat::dlgItem(child, kPreviewPaneItem)) {
        // setProc returns the former procedure after the new one has been built, so the new one
        // cannot capture it directly. The shared holder is captured while empty and filled by the
        // assignment, and the lambda keeps it alive for as long as it exists.
        auto previous = std::make_shared<plat::WndProc>();
        *previous = plat::setProc(pane, [child, previous](plat::Event& e) {
            return PreviewPaneProc(child, *previous, e);
        });
    }
}

// --- Export

void UpdateExportViewer(plat::WindowId child) {
    // Loads the format's viewer from the preferences into the shared state and from there into the
    // controls. The state's writer prefix must already be that of the current format, as it forms
    // the preference names.
    ExportViewerState& st = GetExportViewerState();
    const std::string& p = st.writerPrefix;
    // Creates missing preferences before the reads below, so a format used for the first time
    // shows as switched off with the no-viewer text.
    EnsureViewerPrefs(p);
    const bool on = GetPrefBool(p + "Viewer");
    MString* name = GetPrefValue(p + "ViewerName");
    MString* path = GetPrefValue(p + "ViewerNamePath");
    st.openInViewer = on;
    st.viewerName = name ? name->GetText() : std::string();
    st.viewerPath = path ? path->GetText() : std::string();
    plat::checkDlgButton(child, kExportViewerItem, on ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    plat::setDlgItemText(child, kExportViewerNameItem, st.viewerName);
    EnableItems(child, {kExportViewerNameItem, kExportViewerBrowseItem}, on);
}

void UpdateExportRange(plat::WindowId child) {
    FileDialogHookContext* context = HookContextOf(child);
    const int32_t flags = FilterEntryFlags(CurrentFilterIndex(child));
    // A range makes sense when the writer has flag 2 (several pages) and the document goes beyond
    // page 1.
    const bool pages = (flags & 2) != 0 && context && context->exportOptions &&
                       context->exportOptions->highestPage > 1;
    EnableItems(child, {kExportPageLabelItem, kExportAllPagesItem, kExportRangeItem}, pages);
    // The page fields need the range button ticked as well, so they are greyed while all pages are
    // chosen.
    EnableItems(child, {kExportRangeLabelItem, kExportFirstPageItem, kExportLastPageItem},
                pages && Checked(child, kExportRangeItem));
}

// Brings the whole panel in line with the chosen export type; it runs when the panel opens and on
// each type change. The prefix is set near the end because UpdateExportViewer reads it.
void UpdateForWriter(plat::WindowId child) {
    FileDialogHookContext* context = HookContextOf(child);
    VeltoManager* writer = nullptr;
    MName* type = FilterEntry(CurrentFilterIndex(child), &writer);
    const int32_t flags = writer && type ? writer->GetFlags(type) : 0;
    EnableItems(child, {kFormatOptionsItem}, (flags & 1) != 0);
    UpdateExportRange(child);
    // The selection: when the document has one and the writer takes it.
    DocMan* doc = GetCurrentDocMan();
    const bool selection = context && context->selectionAllowed && writer && type && doc &&
                           writer->CanHandleDataType(nullptr, doc->GetSelection()) != 0;
    EnableItems(child, {kExportSelectionItem}, selection);
    // A greyed box must not keep a tick from the former type, which would come back to life with
    // the next writer that takes selections.
    if (!selection)
        plat::checkDlgButton(child, kExportSelectionItem, plat::BST_UNCHECKED);
    std::string prefix = type ? std::string(type->GetText()) : std::string();
    if (prefix.size() > kMaxWriterPrefix)
        prefix.resize(kMaxWriterPrefix);
    SetViewerWriterPrefix(prefix);
    UpdateExportViewer(child);
}

// The page range items read, put in order and limited, and written back.
void NormalizeRangeItems(plat::WindowId child) {
    FileDialogHookContext* context = HookContextOf(child);
    // rangeGuard is set while this method or InitExportPanel writes the fields. Those writes raise
    // change events that lead back here, and the test ends them at once.
    if (!context || !context->exportOptions || context->rangeGuard)
        return;
    // A copy: typing corrects the fields but leaves the caller's options alone until
    // ReadExportPanel runs.
    ExportOptions range = *context->exportOptions;
    bool ok1 = false, ok2 = false;
    const int32_t first = plat::dlgItemInt(child, kExportFirstPageItem, &ok1, true);
    const int32_t last = plat::dlgItemInt(child, kExportLastPageItem, &ok2, true);
    if (!ok1 || !ok2)
        return;  // an empty or partly typed number waits for the next key
    // Clamped before narrowing, or 70000 would wrap to 4464 instead of becoming 32767 and then the
    // highest page.
    range.firstPage = int16_t(std::clamp<int32_t>(first, -32768, 32767));
    range.lastPage = int16_t(std::clamp<int32_t>(last, -32768, 32767));
    NormalizeExportRange(range);
    context->rangeGuard = true;
    // Compared with the typed number, so a value that is already in range is not rewritten while
    // the user types.
    if (range.firstPage != first)
        plat::setDlgItemInt(child, kExportFirstPageItem, range.firstPage, true);
    if (range.lastPage != last)
        plat::setDlgItemInt(child, kExportLastPageItem, range.lastPage, true);
    context->rangeGuard = false;
}

// Takes the controls over into the caller's options when the name is accepted, while the panel's
// window still exists.
void ReadExportPanel(plat::WindowId child) {
    FileDialogHookContext* context = HookContextOf(child);
    if (!context || !context->exportOptions)
        return;
    ExportOptions& options = *context->exportOptions;
    // A greyed range button means that the type or the document has no pages to choose from, and
    // all pages are then exported whatever the radio buttons show.
    const bool rangeOn = plat::isEnabled(plat::dlgItem(child, kExportRangeItem));
    options.allPages = !rangeOn || Checked(child, kExportAllPagesItem);
    bool ok = false;
    int32_t value = plat::dlgItemInt(child, kExportFirstPageItem, &ok, true);
    // A field without a readable number falls back to its end of the document, so an empty pair
    // means the full range.
    options.firstPage = ok ? int16_t(std::clamp<int32_t>(value, -32768, 32767)) : options.lowestPage;
    value = plat::dlgItemInt(child, kExportLastPageItem, &ok, true);
    options.lastPage = ok ? int16_t(std::clamp<int32_t>(value, -32768, 32767)) : options.highestPage;
    NormalizeExportRange(options);
    // The caller's wish counts only with a writer that has the several-pages flag.
    options.multiPageExport = options.multiPageWanted && (FilterEntryFlags(CurrentFilterIndex(child)) & 2) != 0;
    options.selectionOnly = Checked(child, kExportSelectionItem) &&
                            plat::isEnabled(plat::dlgItem(child, kExportSelectionItem));
    options.openInViewer = Checked(child, kExportViewerItem);
    SetOpenInViewer(options.openInViewer);
    // Set whether or not the viewer is wanted: LaunchViewer looks at openInViewer first and, when
    // it is off, just clears this flag.
    SetViewerLaunchPending(true);
}

// The viewer check box toggled, or the browse button: the program chooser
// runs when asked or while no viewer is named; its answer is stored.
void ChooseExportViewer(plat::WindowId child, bool browse) {
    ExportViewerState& st = GetExportViewerState();
    const std::string& p = st.writerPrefix;
    // Browsing counts as switching the viewer on, even if the box was clear.
    const bool on = browse || Checked(child, kExportViewerItem);
    SetPrefByName(p + "Viewer", on ? "Yes" : "No");
    st.openInViewer = on;
    MString* name = GetPrefValue(p + "ViewerName");
    const bool unnamed = !name || name->GetText() == LoadListString(kViewerTextList, 2);
    // Ticking the box for a format that already has a named viewer asks nothing and keeps that
    // viewer.
    if (on && (browse || unnamed)) {
        if (AskForViewer()) {
            SetPrefByName(p + "ViewerName", st.viewerName);
            SetPrefByName(p + "ViewerNamePath", st.viewerPath);
        }
        // A cancelled chooser has switched the format's viewer off.
    }
    // The controls are reloaded from the preferences. After a cancelled chooser these say "No", so
    // the tick the user has just set disappears again.
    UpdateExportViewer(child);
}

void InitExportPanel(plat::WindowId child) {
    FileDialogHookContext* context = HookContextOf(child);
    ShowItems(child, {kPreviewPaneItem, kAdditionalButtonItem, kSearchLinksItem}, false);
    ShowItems(child,
              {kExportAllPagesItem, kExportRangeItem, kExportRangeLabelItem, kExportFirstPageItem,
               kExportLastPageItem, kExportPageLabelItem, kExportSelectionItem, kExportViewerItem,
               kExportViewerNameItem, kExportViewerBrowseItem, kFormatOptionsItem},
              true);
    plat::checkRadioButton(child, kExportAllPagesItem, kExportRangeItem, kExportAllPagesItem);
    plat::checkDlgButton(child, kExportSelectionItem, plat::BST_UNCHECKED);
    if (context && context->exportOptions) {
        // Writing the first field raises a change event while the second has no number of its own
        // yet; the guard keeps NormalizeRangeItems out until both are set.
        context->rangeGuard = true;
        plat::setDlgItemInt(child, kExportFirstPageItem, context->exportOptions->lowestPage, true);
        plat::setDlgItemInt(child, kExportLastPageItem, context->exportOptions->highestPage, true);
        context->rangeGuard = false;
    }
    // Comes last because it enables the page fields according to the radio button set above and
    // may clear the selection box.
    UpdateForWriter(child);
}

}  // namespace filedlghooks_detail

int32_t FilterEntryFlags(int32_t filterIndex) {
    VeltoManager* handler = nullptr;
    MName* type = filedlghooks_detail::FilterEntry(filterIndex, &handler);
    // Gives 0, so no options and no several pages, for an entry without a type or handler.
    return handler && type ? handler->GetFlags(type) : 0;
}

// Returns 1 for a button it has dealt with and 0 for the rest, which leaves the event to the
// dialog's further handling. Exceptions end here and do not pass into the dialog's event loop.
intptr_t OpenDialogHook(plat::Event& e) {
    using namespace filedlghooks_detail;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            InitOpenPanel(e.window);
            return 0;
        case plat::Ev::Notify: {
            auto* note = reinterpret_cast<plat::OfNotify*>(e.lparam);
            if (!note)
                return 0;
            // A type change does two things: it updates the options button here and repaints the
            // preview in the next step, together with folder and selection changes.
            if (note->hdr.code == plat::CDN_TYPECHANGE)
                UpdateOpenOptions(e.window);
            if (note->hdr.code == plat::CDN_TYPECHANGE || note->hdr.code == plat::CDN_FOLDERCHANGE ||
                note->hdr.code == plat::CDN_SELCHANGE)
                RepaintPreview(e.window);
            // The search choice is stored when the dialog is accepted, and just for callers with
            // an outFlag, as the check box is hidden from the others.
            if (note->hdr.code == plat::CDN_FILEOK) {
                FileDialogHookContext* context = HookContextOf(e.window);
                if (context && context->outFlag)
                    SetPrefByName("SearchForMissingLinks", Checked(e.window, kSearchLinksItem) ? "Yes" : "No");
            }
            return 0;
        }
        case plat::Ev::Command:
            if (plat::hiWord(e.wparam) != plat::BN_CLICKED)
                return 0;
            if (e.code == kFormatOptionsItem) {
                ShowFormatOptions(e.window, CurrentFilterIndex(e.window));
                return 1;
            }
            // Ends the chooser with result 0, the same as a cancel; the flag set beforehand lets
            // the caller tell the two apart.
            if (e.code == kAdditionalButtonItem) {
                if (FileDialogHookContext* context = HookContextOf(e.window); context && context->outFlag)
                    *context->outFlag = true;
                plat::endDialog(plat::parent(e.window), 0);
                return 1;
            }
            return 0;
        default:
            return 0;
        }
    } catch (...) {
        return 0;
    }
}

// Follows the export dialog from opening to acceptance: the panel is set up, brought in line on
// each type change and read on CDN_FILEOK, before DoSave returns to RunSaveFileDialog. Exceptions
// end here as in the open hook.
intptr_t ExportDialogHook(plat::Event& e) {
    using namespace filedlghooks_detail;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            InitExportPanel(e.window);
            return 0;
        case plat::Ev::Notify: {
            auto* note = reinterpret_cast<plat::OfNotify*>(e.lparam);
            if (note && note->hdr.code == plat::CDN_TYPECHANGE)
                UpdateForWriter(e.window);
            if (note && note->hdr.code == plat::CDN_FILEOK)
                ReadExportPanel(e.window);
            return 0;
        }
        case plat::Ev::Command: {
            const uint16_t what = plat::hiWord(e.wparam);
            // Field changes are handled before the click test below, which would drop them since
            // their notification code is not BN_CLICKED.
            if ((e.code == kExportFirstPageItem || e.code == kExportLastPageItem) && what == plat::EN_CHANGE) {
                NormalizeRangeItems(e.window);
                return 1;
            }
            if (what != plat::BN_CLICKED)
                return 0;
            switch (e.code) {
            // Either radio button leads to the same update, which reads the current tick and
            // enables or greys the page fields.
            case kExportAllPagesItem:
            case kExportRangeItem:
                UpdateExportRange(e.window);
                return 1;
            case kExportViewerItem:
                ChooseExportViewer(e.window, false);
                return 1;
            case kExportViewerBrowseItem:
                ChooseExportViewer(e.window, true);
                return 1;
            case kFormatOptionsItem:
                ShowFormatOptions(e.window, CurrentFilterIndex(e.window));
                return 1;
            default:
                return 0;
            }
        }
        default:
            return 0;
        }
    } catch (...) {
        return 0;
    }
}

}  // namespace iw
