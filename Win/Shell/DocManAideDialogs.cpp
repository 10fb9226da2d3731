/*
 * Gives the document aide its dialogs as free functions, which InstallDocManAideDialogs collects
 * in one table and passes to SetDocManAideDialogs. Functions that need the document receive the
 * aide and reach the DocMan through its manager. The one-time skip of the Save As warning and the
 * export page range are not held here: they are read and changed through functions such as
 * TakeSkipSaveAsWarning and SetExportPageRange. Save As writes its result into the binding, while
 * Export leaves the binding alone and fills the caller's outputs. After an export, the fonts that
 * were left out are listed.
 */
#include "Win/Shell/DocManAideDialogs.h"

#include <algorithm>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/ErrorTexts.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "Core/Db/DocManAide.h"
#include "Win/Shell/FileDialogs.h"
#include "Win/Shell/MissingFontsDialog.h"
#include "fonts/KVXFont.h"
#include "import/FileRecognition.h"
#include "print/EPSWriters.h"
#include "platform/window.h"

namespace iw {

namespace docmanaidedialogs_detail {

// The style names of the missing-fonts report (plain, bold, italic, bold
// italic).
constexpr int32_t kFontStyleNameList = 20198;

// The questions' button sets: Yes and No for the revert and overwrite
// questions, OK and Cancel for the one-page warning.
constexpr uint32_t kAideYesNoStyle = kYesNoStyle, kAideOkCancelStyle = kOkCancelStyle;
constexpr int32_t kAideIdOk = 1, kAideIdYes = 6;
constexpr size_t kAideFilterBufferBytes = 4096;

MFile* BindingFile(IWDoc* binding) {
    return binding ? ObjectCast<MFile>(binding->GetFile()) : nullptr;
}

DocMan* DocOf(DocManAide* aide) {
    return dynamic_cast<DocMan*>(aide->GetManager());
}

// A missing document or page list counts as 0 pages, which the tests below handle like a single
// page.
int32_t PageCountOf(DocManAide* aide) {
    DocMan* doc = DocOf(aide);
    MList* pages = doc ? doc->GetPageList() : nullptr;
    return pages ? pages->Count() : 0;
}

plat::WindowId AppWindow() {
    MApp* app = GetFrameAide();
    return app ? app->GetFrameWindow() : 0;
}

// The aide goes unused because the binding alone supplies the name. Without a file the name is
// empty and the question is still asked.
bool ConfirmRevert(DocManAide*, IWDoc* binding) {
    std::string name;
    if (MFile* file = BindingFile(binding))
        file->GetName(name);
    // Cuts at the last dot unless it comes first: "Menu.old.doc" is shown as "Menu.old".
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    std::string text = LoadListString(kDocQuestionList, kRevertQuestionItem);
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, PathDisplayText(name));
    return ShowAlertDialog(text, kAideYesNoStyle, AppWindow()) == kAideIdYes;
}

bool AskSaveAs(DocManAide* aide, IWDoc* binding, int32_t) {
    // Taken before any test or return, so each call takes the flag exactly once, however it ends.
    const bool skipWarning = TakeSkipSaveAsWarning();
    const int32_t pages = PageCountOf(aide);
    DocMan* doc = DocOf(aide);
    // GetFormat and GetHeader are reached only after the null tests to their left. Reordering the
    // conditions would break a Save As without a binding or a document.
    if (!skipWarning && doc && pages > 1 && binding &&
        binding->GetFormat() == DataTypeItem(kDataTypeEPSDocument) && doc->GetHeader() &&
        GetTagBool(doc->GetHeader(), 24523)) {
        std::string text = LoadListString(kSinglePageWarningList, kSinglePageWarningText);
        const std::string title = LoadListString(kSinglePageWarningList, kSinglePageWarningTitle);
        if (!title.empty())
            text = title + "\n\n" + text;
        // Anything but OK ends the Save As before the file dialog is shown.
        if (ShowAlertDialog(text, kAideOkCancelStyle, AppWindow()) != kAideIdOk)
            return false;
        binding->SetFormat(MNameIntern("DataTypeIPTC"));
    }
    SetPrefByName("EmbedDocInEps", "Yes");
    // Save As offers the document's own formats with the native document
    // preselected; the EPS that carries the document keeps one page only.
    std::string filter, extensions;
    BuildFileTypeFilter(2, &filter, &extensions, pages < 2);
    // Stops an overlong filter with kMemory before it reaches the dialog; the limit itself is
    // already too long.
    if (filter.size() >= kAideFilterBufferBytes)
        Raise(err::kMemory);
    std::string name;
    // Offers the present file name as the starting name; an unsaved document starts with an empty
    // one.
    if (MFile* file = BindingFile(binding))
        file->GetName(name);
    OPtr<IWFile> chosen = RunSaveFileDialog(BindingFile(binding), &name, kDialogSaveAs, filter);
    if (!chosen)
        return false;
    MName* type = nullptr;
    chosen->AccessDataType(&type, true);
    // Turns a choice of plain EPS into the EPS document type before the binding sees it.
    if (type == MNameIntern("DataTypeEPS"))
        type = DataTypeItem(kDataTypeEPSDocument);
    binding->SetFile(chosen.get());
    // Without a recognised type the binding keeps the format it had and only its file changes.
    if (type)
        binding->SetFormat(type);
    return true;
}

bool AskExport(DocManAide* aide, IWDoc* binding, int32_t* index, OPtr<MList>* files, MName** dataType,
               int32_t* option, int32_t) {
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
    const int32_t pageCount = PageCountOf(aide);
    options.lowestPage = 1;
    // Clamped first, then narrowed: an empty document still offers page 1, and a count above 32767
    // stops there.
    options.highestPage = int16_t(std::clamp<int32_t>(pageCount, 1, 32767));
    options.lastPage = options.highestPage;
    options.multiPageWanted = pageCount > 1;
    OPtr<IWFile> chosen = RunSaveFileDialog(BindingFile(binding), &name, kDialogExport, filter, &options);
    // A cancelled dialog stores nothing. With all pages chosen, a range that was already stored
    // stays in force for the read that follows.
    if (chosen && !options.allPages)
        SetExportPageRange(options.firstPage, options.lastPage);
    int32_t first = 1, last = 1;
    const bool range = GetExportPageRange(&first, &last);
    // Must come after the read and before the return for a cancelled dialog; otherwise the range
    // would carry over into a later export.
    ClearExportPageRange();
    if (!chosen)
        return false;
    MName* type = nullptr;
    chosen->AccessDataType(&type, true);
    *dataType = type;
    *option = 0;
    const int32_t pages = PageCountOf(aide);
    // With pages 4 to 6 of 10, *files gets one file for each page and *index becomes 3, counted
    // from zero. A stored range has no effect on a document of one page.
    if (range && pages > 1) {
        *files = MakePageExportFiles(chosen.get(), first, last, pages, [aide] {
            // Asks through the aide's own AskYesNo method, not through the free function of that
            // name below. MakePageExportFiles calls this at most once.
            return aide->AskYesNo(LoadListString(kExportQuestionList, kOverwritePagesItem));
        });
        *index = first - 1;
    } else {
        // One file stands for the whole export here, with the index at 0.
        OPtr<MList> list(NewMList());
        list->Append(chosen.get());
        *files = list;
        *index = 0;
    }
    return true;
}

bool AskYesNo(std::string_view message) {
    return ShowAlertDialog(message, kAideYesNoStyle, 0) == kAideIdYes;
}

// The fonts the EPS writers could not include, one line each: the family
// and the style's name (list 20198, item style + 1).
void AfterExport(bool completed) {
    // Taken before the test of completed, so an export that failed also hands over its list and
    // returns without a report.
    OPtr<MList> missing = TakeMissingEpsFonts();
    if (!completed || !missing || missing->Count() == 0)
        return;
    OPtr<MList> lines(NewMList());
    // Entries that are no KVXFont are passed over.
    for (int32_t i = 0; i < missing->Count(); ++i)
        if (auto* font = ObjectCast<KVXFont>(missing->At(i))) {
            // Style 0 reads item 1 of the list and style 1 reads item 2. A style without a name
            // leaves the family alone on the line, with no trailing space.
            std::string line = font->GetFamilyText();
            const std::string style = LoadListString(kFontStyleNameList, font->GetStyle() + 1);
            if (!style.empty())
                line += " " + style;
            OPtr<MString> text(NewMString(line));
            lines->Append(text.get());
        }
    ShowFontListDialog(lines.get(), false);
}

}  // namespace docmanaidedialogs_detail

// The table is filled completely before it is handed over. A function whose signature changes has
// to change together with its member in DocManAideDialogs.
void InstallDocManAideDialogs() {
    DocManAideDialogs dialogs;
    dialogs.confirmRevert = &docmanaidedialogs_detail::ConfirmRevert;
    dialogs.askSaveAs = &docmanaidedialogs_detail::AskSaveAs;
    dialogs.askExport = &docmanaidedialogs_detail::AskExport;
    dialogs.askYesNo = &docmanaidedialogs_detail::AskYesNo;
    dialogs.afterExport = &docmanaidedialogs_detail::AfterExport;
    SetDocManAideDialogs(dialogs);
}

}  // namespace iw
