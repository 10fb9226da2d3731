// The document files' aide: the temporary file of a save and its
// replacement of the document's file, the formats that carry the document,
// the files of a page-range export; its dialogs and questions are the
// shell's (DocManAideDialogs.cpp).
#include "Core/Db/DocManAide.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/IWDoc.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/DataTypeKeys.h"

namespace iw {

// Carries a document manager's file chores: it passes the user's questions to the shell's dialog
// table, supplies the temporary file a save writes to and puts it in place, and builds the list of
// files for a page-range export. The dialog table is one static object that SetDocManAideDialogs
// fills, while the page range and the skip-warning switch sit in the runtime state between the
// call that sets them and the one that reads them.
IW_REGISTER_CLASS(DocManAide);

namespace docmanaide_detail {

// The two page numbers mean something only while rangeSet is true.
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

// The dialogs live outside the runtime state: they are the application's,
// installed once, and survive a reset of the runtime.
DocManAideDialogs& TheDialogs() {
    static DocManAideDialogs dialogs;
    return dialogs;
}

}  // namespace docmanaide_detail

DocManAide* NewDocManAide() {
    return NewObjectInitWith<DocManAide>([](DocManAide& aide) { aide.InitAide(classid::kDocManAide); });
}

bool DocManAide::ConfirmRevert(IWDoc* binding) {
    const auto ask = docmanaide_detail::TheDialogs().confirmRevert;
    return ask && ask(this, binding);
}

bool DocManAide::AskSaveAs(IWDoc* binding, int32_t option) {
    const auto ask = docmanaide_detail::TheDialogs().askSaveAs;
    return ask && ask(this, binding, option);
}

bool DocManAide::AskExport(IWDoc* binding, int32_t* index, OPtr<MList>* files, MName** dataType, int32_t* option,
                           int32_t mode) {
    const auto ask = docmanaide_detail::TheDialogs().askExport;
    return ask && ask(this, binding, index, files, dataType, option, mode);
}

bool DocManAide::AskYesNo(std::string_view message) {
    const auto ask = docmanaide_detail::TheDialogs().askYesNo;
    return ask && ask(message);
}

// The whole table is replaced, so a slot left null here also drops the dialog installed for it
// before.
void SetDocManAideDialogs(const DocManAideDialogs& dialogs) {
    docmanaide_detail::TheDialogs() = dialogs;
}

void ReportAfterExport(bool completed) {
    if (const auto report = docmanaide_detail::TheDialogs().afterExport)
        report(completed);
}

// When the temporary file is null or was never created, the document's file stays untouched and
// the caller gets no failure.
void DocManAide::ReplaceWithTemp(IWDoc* binding, MFile* temporary) {
    if (temporary && temporary->Exists())
        ReplaceFileWithTemp(docmanaide_detail::BindingFile(binding), temporary);
}

// Type names are interned, so comparing pointers is enough. The preference is read at each call,
// so a change of it counts from the next save on.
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

// A null chosen file gives an empty list, as a No does; callers cannot tell the two apart.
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
    // For "report.v2.eps" the base is "report" and the extension ".v2.eps", so page 3 becomes
    // "report3.v2.eps".
    if (const size_t dot = leaf.find('.'); dot != std::string::npos) {
        base = leaf.substr(0, dot);
        extension = leaf.substr(dot);
    }
    // The sizes are unsigned: without this cut the subtraction that computes the room below would
    // wrap for an overlong extension.
    if (extension.size() > kMaxExportNameLength)
        extension.resize(kMaxExportNameLength);
    // Pages 0 to 9 of a four-page document become 1 to 4; a last page before the first gives no
    // names.
    const int32_t end = std::min(last, pageCount);
    std::vector<std::string> names;
    for (int32_t page = std::max(first, 1); page <= end; ++page) {
        const std::string number = std::to_string(page);
        std::string cut = base;
        const size_t room = kMaxExportNameLength - extension.size();
        // The number and the extension are kept whole and the base gives way: ".EPS" leaves room
        // for 255 characters, so for page 12 a base of 300 is cut to 253.
        if (cut.size() + number.size() > room)
            cut.resize(room > number.size() ? room - number.size() : 0);
        names.push_back(cut + number + extension);
    }
    MDirectory* folder = chosen->GetDirectory();
    // The first existing file brings the question, and a Yes covers the rest. A missing callback
    // counts as No, and files already listed are dropped again.
    bool asked = false;
    for (const std::string& name : names) {
        OPtr<IWFile> file = NewIWFile(name, folder);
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

// Both outputs are left as they were when no range is set.
bool GetExportPageRange(int32_t* first, int32_t* last) {
    const docmanaide_detail::AideState& st = docmanaide_detail::TheAideFilesState();
    if (!st.rangeSet)
        return false;
    *first = st.first;
    *last = st.last;
    return true;
}

// The ends may come in either order: 7 and 3 are stored as 3 to 7.
void SetExportPageRange(int32_t first, int32_t last) {
    docmanaide_detail::AideState& st = docmanaide_detail::TheAideFilesState();
    st.rangeSet = true;
    st.first = std::min(first, last);
    st.last = std::max(first, last);
}

void ClearExportPageRange() {
    docmanaide_detail::TheAideFilesState().rangeSet = false;
}

void SetSkipSaveAsWarning(bool on) {
    docmanaide_detail::TheAideFilesState().skipWarning = on;
}

// Reading and clearing are one step, so a second call answers false until the switch is set again.
bool TakeSkipSaveAsWarning() {
    return std::exchange(docmanaide_detail::TheAideFilesState().skipWarning, false);
}

}  // namespace iw
