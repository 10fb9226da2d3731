/*
 * Leads from a file dialog, or from a given path, to IWFile objects that carry a data type key.
 * Opening prepares title and filter, runs the dialog, cuts its result into strings and turns the
 * readable files into list entries; saving yields one file. The last folder and filter index live
 * in runtime state. The dialogs' files get their data type from that index, so it has to be stored
 * before they are made.
 */
#include "Win/Code/IWFile.h"

#include <algorithm>
#include <cctype>

#include "Core/Object/Channel.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/FileSystem.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/Runtime.h"
#include "Win/Code/AppResources.h"
#include "Win/Code/CommonDialogs.h"
#include "Win/Code/ErrorTexts.h"
#include "Win/Code/FileRecognition.h"
#include "Win/Code/MApp.h"
#include "Win/Code/PlatformChecks.h"
#include "Win/Code/WindowBinding.h"
#include "platform/constants.h"
#include "platform/sys.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(IWFile);

namespace iwfile_detail {

constexpr int32_t kUnreadableFile = 1002;
constexpr uint16_t kOpenRemember = kRememberPosition | kRememberFolder | kRememberFilterIndex;  // 11
constexpr uint16_t kSaveRemember = kRememberPosition | kRememberFolder;                         // 3
constexpr uint16_t kExportRemember = 15;
constexpr size_t kMaxTitle = 259;

struct FileState : RuntimeState {
    std::string lastFolder;
    // Zero-based, while the dialogs count their filters from 1.
    int32_t lastFilterIndex = 0;
};

FileState& TheFileState() {
    return Runtime::Get().State<FileState>();
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The pairs of a filter text ("text|pattern|...").
std::vector<std::pair<std::string, std::string>> FilterPairs(std::string_view filter) {
    // A closing bar adds no empty part, and a last text without a pattern is dropped: "A|*.a|B"
    // gives the single pair "A", "*.a".
    std::vector<std::string> parts;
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
std::string SystemFilter(std::string_view filter) {
    std::string out(filter);
    std::replace(out.begin(), out.end(), '|', '\0');
    // The NUL added here closes the last pattern, and the string's own terminator after it is the
    // empty string that ends the list: "A|*.a" becomes A, NUL, *.a, NUL and then the terminator.
    if (!out.empty())
        out.push_back('\0');
    return out;
}

void NoteFolder(const std::string& folder) {
    std::string& last = TheFileState().lastFolder;
    last = folder;
    // The folder is kept with a closing slash: "/docs" is stored as "/docs/", and "/docs/" as it
    // is.
    if (last.empty() || last.back() != '/')
        last.push_back('/');
}

// One chosen file: readable ones become IWFiles of the chosen filter's data
// type in the list; others are reported and skipped.
void CollectChosenFile(const std::string& folder, const std::string& name, bool wrap, MList* list) {
    const std::string path = JoinPath(folder, name);
    if (!FileIsReadable(path)) {
        ShowErrorAlert(kUnreadableFile, 0, path.c_str());
        return;
    }
    // An unreadable file has already returned, so it changes neither the current directory nor the
    // remembered folder.
    filesys::ChangeDirectory(folder);
    NoteFolder(folder);
    OPtr<MDirectory> directory(NewMDirectory(nullptr, folder));
    OPtr<IWFile> file = NewIWFile(name, directory.get());
    // The key comes from the filter the user picked and not from the file's content, so
    // lastFilterIndex must be up to date by now.
    MName* key = DataTypeForFilterIndex(TheFileState().lastFilterIndex, nullptr);
    file->AccessDataType(&key, false);
    if (wrap) {
        OPtr<FileChannel> channel(NewFileChannel(file.get()));
        list->Append(channel.get());
    } else {
        list->Append(file.get());
    }
}

}  // namespace iwfile_detail

void IWFile::AccessShortValue(int16_t* value, bool read) {
    if (read)
        *value = shortValue_;
    else
        shortValue_ = *value;
}

void IWFile::AccessDataType(MName** key, bool read) {
    if (read)
        *key = dataType_;
    else
        dataType_ = *key;
}

OPtr<IWFile> NewIWFile(std::string_view name, MDirectory* directory) {
    return NewObjectWith<IWFile>([&](IWFile& file) { file.Init(IWFile::kClassId, name, directory); });
}

MName* AppOpenFile(MFile* file) {
    auto* known = dynamic_cast<IWFile*>(file);
    return known ? RecogniseFileDataType(known) : nullptr;
}

// Cuts at the last slash, which stays with the folder: "a/b/c.iw" gives "a/b/" and "c.iw", and
// "c.iw" alone gives an empty folder. Either output may be null. Neither may be the string that
// path views, since folder is written before name is cut.
void SplitPathParts(std::string_view path, std::string* folder, std::string* name) {
    const size_t slash = path.rfind('/');
    if (folder)
        *folder = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
    if (name)
        *name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Answers true when there was no current directory and the program's folder was made the current
// one.
bool GetCurrentFolderOrProgramFolder(std::string* out) {
    std::string current = filesys::CurrentDirectory();
    if (!current.empty()) {
        *out = current;
        return false;
    }
    *out = plat::folder(plat::Folder::Program).string();
    filesys::ChangeDirectory(*out);
    return true;
}

const std::string& GetLastFileFolder() { return iwfile_detail::TheFileState().lastFolder; }
int32_t GetLastFilterIndex() { return iwfile_detail::TheFileState().lastFilterIndex; }

OPtr<IWFile> OpenIWFileAtPath(std::string_view path) {
    const std::string text(path);
    if (!FileIsReadable(text)) {
        ShowErrorAlert(iwfile_detail::kUnreadableFile, 0, text.c_str());
        return nullptr;
    }
    std::string folder, name;
    SplitPathParts(text, &folder, &name);
    // The move comes before the current directory is read back, so that the folder noted below is
    // the one moved to. A bare name causes no move and is taken as lying in the current directory.
    if (!folder.empty())
        filesys::ChangeDirectory(folder);
    std::string current;
    GetCurrentFolderOrProgramFolder(&current);
    iwfile_detail::NoteFolder(current);
    OPtr<MDirectory> directory(NewMDirectory(nullptr, folder.empty() ? current : folder));
    OPtr<IWFile> file = NewIWFile(name, directory.get());
    MName* key = DataTypeItem(kDataTypeProvisional);
    file->AccessDataType(&key, false);
    return file;
}

// For a locate dialog the wanted file's extension picks the filter: "Photo.TIF" gives "*.tif", and
// the first entry whose pattern starts with that, such as "*.tif;*.tiff", is chosen. An extension
// further along in an entry does not match. The filter index is set, counting from 1, only when an
// entry matches.
OpenDialogSetup PrepareOpenDialog(int32_t type, std::string_view filter, std::string_view locateName) {
    OpenDialogSetup setup;
    std::string preferred;
    if (type == kDialogLocate && !locateName.empty()) {
        const size_t dot = locateName.rfind('.');
        if (dot != std::string_view::npos) {
            std::string pattern = "*";
            pattern.append(locateName.substr(dot));
            preferred = iwfile_detail::Lower(pattern);
        }
    }
    if (!preferred.empty()) {
        const auto pairs = iwfile_detail::FilterPairs(filter);
        for (size_t i = 0; i < pairs.size(); ++i)
            if (iwfile_detail::Lower(pairs[i].second).rfind(preferred, 0) == 0) {
                setup.filterIndex = int32_t(i) + 1;
                break;
            }
    }
    setup.title = LoadListString(kDialogTitleList, type);
    if (type == kDialogLocate) {
        setup.title += " : ";
        setup.title += locateName;
    }
    // The name to locate can be long, so the finished title is cut to 259 bytes.
    if (setup.title.size() > iwfile_detail::kMaxTitle)
        setup.title.resize(iwfile_detail::kMaxTitle);
    setup.name = type == kDialogImport ? "Import" : type == kDialogLocate ? "Locate" : "Open";
    return setup;
}

OPtr<MList> RunOpenFileDialog(int32_t classId, bool multiSelect, bool wrap, int32_t type, std::string_view filter,
                              std::string_view defaultName, std::string_view locateName) {
    const OpenDialogSetup setup = PrepareOpenDialog(type, filter, locateName);
    MApp* app = GetFrameAide();
    CommonFileDialog dialog;
    dialog.InitOpen(setup.name, app ? app->GetFrameWindow() : 0, setup.title);
    dialog.rememberFlags = iwfile_detail::kOpenRemember;
    if (multiSelect)
        dialog.flags() |= plat::OFN_ALLOWMULTISELECT;
    const std::string systemFilter = iwfile_detail::SystemFilter(filter);
    dialog.SetFilter(systemFilter);
    dialog.SetFileName(defaultName);
    if (setup.filterIndex > 0)
        dialog.filterIndex = setup.filterIndex;
    const bool ok = dialog.DoOpen() != 0;
    dialog.FreeFilter();
    // The keyboard goes back to the program's frame with the dialog gone.
    if (app && plat::isWindow(app->GetFrameWindow()))
        plat::activate(app->GetFrameWindow());
    if (!ok)
        return nullptr;
    // The dialog's third filter is stored as 2, and an index of 0 stays 0 instead of becoming -1.
    // CollectChosenFile reads this value, so it is set before any file is collected.
    iwfile_detail::TheFileState().lastFilterIndex = std::max(0, dialog.filterIndex - 1);
    std::string result;
    if (!dialog.GetResult(result))
        return nullptr;
    // The strings of the result: one path, or the folder and the names.
    std::vector<std::string> strings;
    // Stops at an empty string or at the end: "/d", NUL, "a", NUL, "b", NUL, NUL gives "/d", "a"
    // and "b". A result without a NUL is taken whole.
    for (size_t at = 0; at < result.size() && result[at] != '\0';) {
        const size_t nul = result.find('\0', at);
        strings.push_back(result.substr(at, nul == std::string::npos ? std::string::npos : nul - at));
        if (nul == std::string::npos)
            break;
        at = nul + 1;
    }
    OPtr<MList> list(NewMList(wrap ? classid::kFileChannel : classId));
    // A single string is a full path and has to be split; with several, the first is the folder
    // and the names start at index 1. No strings at all leave the list empty.
    if (strings.size() == 1) {
        std::string folder, name;
        SplitPathParts(strings[0], &folder, &name);
        iwfile_detail::CollectChosenFile(folder, name, wrap, list.get());
    } else {
        for (size_t i = 1; i < strings.size(); ++i)
            iwfile_detail::CollectChosenFile(strings[0], strings[i], wrap, list.get());
    }
    // When no chosen file was readable the caller gets null, as on a cancel, and not an empty
    // list.
    if (list->Count() == 0)
        return nullptr;
    return list;
}

// The swap comes first, so that the limits apply to an ordered range: 7 to 3 in a document of
// pages 1 to 5 becomes 3 to 7 and then 3 to 5.
void NormalizeExportRange(ExportOptions& options) {
    if (options.firstPage > options.lastPage)
        std::swap(options.firstPage, options.lastPage);
    options.firstPage = std::max<int16_t>(options.firstPage, 1);
    options.lastPage = std::max<int16_t>(options.lastPage, 1);
    options.lastPage = std::min(options.lastPage, options.highestPage);
    options.firstPage = std::max(options.firstPage, options.lowestPage);
}

// The name serves both ways: for Save As without an existing file it suggests the file name, and
// on success it receives the chosen one. A cancel returns null and leaves it as it was.
OPtr<IWFile> RunSaveFileDialog(MFile* existing, std::string* name, int32_t type, std::string_view filter) {
    std::string start;
    if (existing)
        existing->GetPath(start);
    else if (type == kDialogSaveAs && name && !name->empty())
        start = JoinPath(filesys::CurrentDirectory(), *name);
    std::string folder, defaultName;
    SplitPathParts(start, &folder, &defaultName);
    // The default name loses its extension: the chosen filter gives one.
    if (const size_t dot = defaultName.rfind('.'); dot != std::string::npos && dot > 0)
        defaultName.resize(dot);
    // The native entry (the last whose pattern holds ".IW") is shown first
    // in Save As.
    const auto pairs = iwfile_detail::FilterPairs(filter);
    // Stays 0 when no pattern matches, and Save As then starts on entry 1.
    int32_t native = 0;
    for (size_t i = 0; i < pairs.size(); ++i)
        if (iwfile_detail::Lower(pairs[i].second).find(".iw") != std::string::npos)
            native = int32_t(i) + 1;
    MApp* app = GetFrameAide();
    CommonFileDialog dialog;
    dialog.InitSave(type == kDialogExport ? "Export" : "Save", app ? app->GetFrameWindow() : 0,
                    LoadListString(kDialogTitleList, type));
    const std::string systemFilter = iwfile_detail::SystemFilter(filter);
    dialog.SetFilter(systemFilter);
    dialog.SetFileName(defaultName);
    dialog.SetInitialFolder(folder);
    if (type == kDialogExport) {
        dialog.rememberFlags = iwfile_detail::kExportRemember;
    } else {
        dialog.rememberFlags = iwfile_detail::kSaveRemember;
        dialog.defaultFilterIndex = native > 0 ? native : 1;
        dialog.SetDefaultExtension("iw10");
    }
    const bool ok = dialog.DoSave() != 0;
    dialog.FreeFilter();
    if (!ok)
        return nullptr;
    iwfile_detail::TheFileState().lastFilterIndex = std::max(0, dialog.filterIndex - 1);
    std::string chosen;
    if (!dialog.GetResult(chosen) || chosen.empty())
        return nullptr;
    std::string chosenFolder, chosenName;
    SplitPathParts(chosen, &chosenFolder, &chosenName);
    if (name)
        *name = chosenName;
    OPtr<MDirectory> directory(NewMDirectory(nullptr, chosenFolder));
    OPtr<IWFile> file = NewIWFile(chosenName, directory.get());
    MName* key = DataTypeForFilterIndex(iwfile_detail::TheFileState().lastFilterIndex, nullptr);
    file->AccessDataType(&key, false);
    filesys::ChangeDirectory(chosenFolder);
    return file;
}

}  // namespace iw
