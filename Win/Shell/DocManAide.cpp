// The document files' aide: dialogs and questions of Save As, Export and
// Revert, and the temporary file of a save.
#include "Win/Shell/DocManAide.h"

#include <algorithm>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/Alerts.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Core/Resources/ErrorTexts.h"
#include "import/FileRecognition.h"
#include "Core/Object/IWFile.h"
#include "Win/Shell/FileDialogs.h"
#include "Win/Shell/IwApp.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "platform/base.h"
#include "platform/app.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(DocManAide);

namespace docmanaide_detail {

// The questions' button sets: Yes and No for the revert and overwrite
// questions, OK and Cancel for the one-page warning.
constexpr uint32_t kAideYesNoStyle = kYesNoStyle, kAideOkCancelStyle = kOkCancelStyle;
// ShowAlertDialog's results are compared with these two, so any result other than Yes or OK counts
// as a refusal.
constexpr int32_t kAideIdOk = 1, kAideIdYes = 6;
constexpr size_t kAideFilterBufferBytes = 4096;

// Kept once per runtime and reached through TheAideFilesState. skipWarning serves one Save As and
// is then cleared. first and last mean something only while rangeSet is true, and
// SetExportPageRange keeps first no greater than last.
struct AideState : RuntimeState {
    bool skipWarning = false;
    bool rangeSet = false;
    int32_t first = 1;
    int32_t last = 1;
};

AideState& TheAideFilesState() {
    return Runtime::Get().State<AideState>();
}

MFile* BindingFile(IWDoc* binding) {
    return binding ? ObjectCast<MFile>(binding->GetFile()) : nullptr;
}

DocMan* DocOf(DocManAide* aide) {
    return dynamic_cast<DocMan*>(aide->GetManager());
}

// Gives 0 when the aide's manager is no DocMan or has no page list, so callers treat that case
// like a document without several pages.
int32_t PageCountOf(DocManAide* aide) {
    DocMan* doc = DocOf(aide);
    MList* pages = doc ? doc->GetPageList() : nullptr;
    return pages ? pages->Count() : 0;
}

plat::WindowId AppWindow() {
    MApp* app = GetFrameAide();
    return app ? app->GetFrameWindow() : 0;
}

}  // namespace docmanaide_detail

DocManAide* NewDocManAide() {
    return NewObjectInitWith<DocManAide>([](DocManAide& aide) { aide.InitAide(classid::kDocManAide); });
}

// Puts the file's name without its extension into the question. Only Yes gives true, so any other
// way out of the alert keeps the document as it is.
bool DocManAide::ConfirmRevert(IWDoc* binding) {
    std::string name;
    if (MFile* file = docmanaide_detail::BindingFile(binding))
        file->GetName(name);
    // The last dot is the one that counts: "Flyer.v2.doc" shows as "Flyer.v2". A dot in first
    // place is no extension, so ".doc" stays whole.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    std::string text = LoadListString(kDocQuestionList, kRevertQuestionItem);
    // Only the first "%s" is replaced; a question text without one is shown as it was loaded.
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, PathDisplayText(name));
    return ShowAlertDialog(text, docmanaide_detail::kAideYesNoStyle, docmanaide_detail::AppWindow()) ==
           docmanaide_detail::kAideIdYes;
}

void DocManAide::ReplaceWithTemp(IWDoc* binding, MFile* temporary) {
    // A temporary file that was never written leaves the document's own file alone.
    if (temporary && temporary->Exists())
        ReplaceFileWithTemp(docmanaide_detail::BindingFile(binding), temporary);
}

// Names are compared by pointer, which is why the texts go through MNameIntern first.
// "DataTypeEPS" counts only while the "EmbedDocInEps" preference is on, and AskSaveAs turns that
// on.
bool DocManAide::IsDocumentFormat(MName* dataType) {
    if (!dataType)
        return false;
    if (dataType == DataTypeItem(kDataTypeEPSDocument))
        return true;
    if (dataType == MNameIntern("DataTypeEPS") && GetPrefBool("EmbedDocInEps"))
        return true;
    return dataType == MNameIntern("DataTypeQuarkEPS");
}

OPtr<MFile> DocManAide::TempFile(IWDoc* binding) {
    return NewTempFileBeside(docmanaide_detail::BindingFile(binding));
}

bool DocManAide::AskSaveAs(IWDoc* binding, int32_t) {
    using namespace docmanaide_detail;
    AideState& st = TheAideFilesState();
    const int32_t pages = PageCountOf(this);
    DocMan* doc = DocOf(this);
    // The tests run left to right, so doc and binding are known to be non-null before they are
    // used. The warning needs more than one page, a binding in the EPS document format and the
    // header's tag 24523 set.
    if (!st.skipWarning && doc && pages > 1 && binding &&
        binding->GetFormat() == DataTypeItem(kDataTypeEPSDocument) && doc->GetHeader() &&
        GetTagBool(doc->GetHeader(), 24523)) {
        std::string text = LoadListString(kSinglePageWarningList, kSinglePageWarningText);
        const std::string title = LoadListString(kSinglePageWarningList, kSinglePageWarningTitle);
        if (!title.empty())
            text = title + "\n\n" + text;
        if (ShowAlertDialog(text, kAideOkCancelStyle, AppWindow()) != kAideIdOk)
            return false;
        binding->SetFormat(MNameIntern("DataTypeIPTC"));
    }
    // The skip holds for one Save As only. The return above cannot leave it set, because that
    // branch is entered only while it is false.
    st.skipWarning = false;
    // From here on IsDocumentFormat accepts "DataTypeEPS" as a document format too.
    SetPrefByName("EmbedDocInEps", "Yes");
    // Save As offers the document's own formats with the native document
    // preselected; the EPS that carries the document keeps one page only.
    std::string filter, extensions;
    BuildFileTypeFilter(2, &filter, &extensions, pages < 2);
    // A filter of 4096 bytes or more raises before the dialog opens; 4095 still passes.
    if (filter.size() >= kAideFilterBufferBytes)
        Raise(err::kMemory);
    std::string name;
    if (MFile* file = BindingFile(binding))
        file->GetName(name);
    OPtr<IWFile> chosen = RunSaveFileDialog(BindingFile(binding), &name, kDialogSaveAs, filter);
    if (!chosen)
        return false;
    MName* type = nullptr;
    chosen->AccessDataType(&type, true);
    // A plain EPS picked in Save As becomes the EPS document type, so the binding never gets
    // "DataTypeEPS" from this dialog.
    if (type == MNameIntern("DataTypeEPS"))
        type = DataTypeItem(kDataTypeEPSDocument);
    // The binding takes the new file only after the dialog was accepted. A null type leaves its
    // format as it was.
    binding->SetFile(chosen.get());
    if (type)
        binding->SetFormat(type);
    return true;
}

bool DocManAide::AskExport(IWDoc* binding, int32_t* index, OPtr<MList>* files, MName** dataType, int32_t* option,
                           int32_t) {
    using namespace docmanaide_detail;
    // Export offers the other formats, older versions of the document's
    // own among them; they write copies.
    std::string filter, extensions;
    BuildFileTypeFilter(3, &filter, &extensions);
    if (filter.size() >= kAideFilterBufferBytes)
        Raise(err::kMemory);
    std::string name;
    if (MFile* file = BindingFile(binding))
        file->GetName(name);
    // The dialog's page range runs from 1 to the page count.
    ExportOptions options;
    // The clamp comes before the narrowing to 16 bits: 0 pages give a highest page of 1, and 40000
    // give 32767 instead of a wrapped negative number.
    const int32_t pageCount = PageCountOf(this);
    options.lowestPage = 1;
    options.highestPage = int16_t(std::clamp<int32_t>(pageCount, 1, 32767));
    options.lastPage = options.highestPage;
    options.multiPageWanted = pageCount > 1;
    OPtr<IWFile> chosen = RunSaveFileDialog(BindingFile(binding), &name, kDialogExport, filter, &options);
    // The range travels through the shared state. When all pages are wanted nothing is stored
    // here, so a range set earlier with SetExportPageRange is the one read below.
    if (chosen && !options.allPages)
        SetExportPageRange(options.firstPage, options.lastPage);
    int32_t first = 1, last = 1;
    const bool range = GetExportPageRange(&first, &last);
    // Cleared before the test for a cancelled dialog, so that a leftover range cannot reach the
    // next export. On cancel the caller's four outputs stay unwritten.
    ClearExportPageRange();
    if (!chosen)
        return false;
    MName* type = nullptr;
    chosen->AccessDataType(&type, true);
    *dataType = type;
    *option = 0;
    const int32_t pages = PageCountOf(this);
    // A range in a document of one page is ignored and the chosen file is used alone. Otherwise
    // each page gets its own file and *index is the zero-based first page: pages 3 to 5 give 2.
    if (range && pages > 1) {
        *files = MakePageExportFiles(chosen.get(), first, last, pages, [this] {
            return AskYesNo(LoadListString(kExportQuestionList, kOverwritePagesItem));
        });
        *index = first - 1;
    } else {
        OPtr<MList> list(NewMList());
        list->Append(chosen.get());
        *files = list;
        *index = 0;
    }
    return true;
}

bool DocManAide::AskYesNo(std::string_view message) {
    return ShowAlertDialog(message, docmanaide_detail::kAideYesNoStyle, 0) == docmanaide_detail::kAideIdYes;
}

// Works in two passes: first the names of all pages, then their files in the chosen file's folder.
// "Ad.eps" with pages 2 to 3 gives "Ad2.eps" and "Ad3.eps". A null file gives an empty list.
OPtr<MList> MakePageExportFiles(MFile* chosen, int32_t first, int32_t last, int32_t pageCount,
                                const std::function<bool()>& askOverwrite) {
    OPtr<MList> list(NewMList());
    if (!chosen)
        return list;
    // Only the leaf name is split: a folder with a "." in its name keeps
    // its path whole.
    std::string leaf;
    chosen->GetName(leaf);
    std::string base = leaf, extension = ".EPS";
    // The split is at the first dot, so page 2 of "Ad.v2.eps" becomes "Ad2.v2.eps". A name without
    // a dot gets ".EPS".
    if (const size_t dot = leaf.find('.'); dot != std::string::npos) {
        base = leaf.substr(0, dot);
        extension = leaf.substr(dot);
    }
    // Keeps the unsigned subtraction for room below from wrapping around.
    if (extension.size() > kMaxExportNameLength)
        extension.resize(kMaxExportNameLength);
    // Pages outside 1 to pageCount are dropped: 3 to 9 of a document of 5 pages makes 3, 4 and 5.
    const int32_t end = std::min(last, pageCount);
    std::vector<std::string> names;
    for (int32_t page = std::max(first, 1); page <= end; ++page) {
        const std::string number = std::to_string(page);
        std::string cut = base;
        const size_t room = kMaxExportNameLength - extension.size();
        // Only the base is shortened, never the number, so names cut to the same base still
        // differ. With room for 10 characters, page 12 leaves 8 for the base.
        if (cut.size() + number.size() > room)
            cut.resize(room > number.size() ? room - number.size() : 0);
        names.push_back(cut + number + extension);
    }
    MDirectory* folder = chosen->GetDirectory();
    bool asked = false;
    for (const std::string& name : names) {
        OPtr<IWFile> file = NewIWFile(name, folder);
        // The first existing file brings the question, and one Yes covers the rest. A refusal, or
        // an empty askOverwrite, empties the list, including files already added.
        if (!asked && file->Exists()) {
            asked = true;
            if (!askOverwrite || !askOverwrite()) {
                list->RemoveAll();
                return list;
            }
        }
        list->Append(file.get());
    }
    return list;
}

// On false the outputs are untouched, so the caller's starting values hold.
bool GetExportPageRange(int32_t* first, int32_t* last) {
    const docmanaide_detail::AideState& st = docmanaide_detail::TheAideFilesState();
    if (!st.rangeSet)
        return false;
    *first = st.first;
    *last = st.last;
    return true;
}

// Takes the ends in either order: 5 and 2 are stored as 2 to 5.
void SetExportPageRange(int32_t first, int32_t last) {
    docmanaide_detail::AideState& st = docmanaide_detail::TheAideFilesState();
    st.rangeSet = true;
    st.first = std::min(first, last);
    st.last = std::max(first, last);
}

// Only the flag is dropped; the old numbers remain but GetExportPageRange no longer hands them
// out.
void ClearExportPageRange() {
    docmanaide_detail::TheAideFilesState().rangeSet = false;
}

void SetSkipSaveAsWarning(bool on) {
    docmanaide_detail::TheAideFilesState().skipWarning = on;
}

}  // namespace iw
