#pragma once
// DocManAide: the aide of a document manager for its files: the Save As
// and Export dialogs, the Revert question, the temporary file of a save and
// its replacement of the document's file, and which export types can carry
// the document itself.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Core/Object/ClassIds.h"
#include "Core/Props/VeltoManager.h"

namespace iw {

class IWDoc;
class MFile;
class MList;
class MName;

// The string lists of the questions: 20800 item 4 asks to revert, 20812
// item 1 to overwrite exported pages, 30050 items 2 and 3 warn before a
// multi-page document is saved in a one-page format (item 1 names that
// format in the Save As chooser, FileRecognition.h).
inline constexpr int32_t kDocQuestionList = 20800, kRevertQuestionItem = 4;
inline constexpr int32_t kExportQuestionList = 20812, kOverwritePagesItem = 1;
inline constexpr int32_t kSinglePageWarningList = 30050, kSinglePageWarningText = 2, kSinglePageWarningTitle = 3;
// The longest name an exported page file may have.
inline constexpr size_t kMaxExportNameLength = 259;

class DocManAide : public VeltoAide {
    IW_OBJECT_CLASS(DocManAide, classid::kDocManAide)
public:
    DocManAide() = default;

    // The yes/no question of item 4 of list 20800 with the file's name
    // without its last extension; true for Yes.
    virtual bool ConfirmRevert(IWDoc* binding);
    // The temporary file, when it exists, replaces the binding's file.
    virtual void ReplaceWithTemp(IWDoc* binding, MFile* temporary);
    // The EPS type that can carry the document (item 4 of list 20120) and
    // "DataTypeEPS" when "EmbedDocInEps" is Yes, and "DataTypeQuarkEPS".
    virtual bool IsDocumentFormat(MName* dataType);
    // A new empty file with a unique name beside the binding's file.
    virtual OPtr<MFile> TempFile(IWDoc* binding);
    // The Save As dialog: a chosen file becomes the binding's file and its
    // type the binding's format; false when cancelled.
    virtual bool AskSaveAs(IWDoc* binding, int32_t option);
    // The Export dialog: the first page index, the files to write, their
    // type and the option; false when cancelled.
    virtual bool AskExport(IWDoc* binding, int32_t* index, OPtr<MList>* files, MName** dataType, int32_t* option,
                           int32_t mode);
    // A yes/no alert without parent window; true for Yes.
    virtual bool AskYesNo(std::string_view message);
};

DocManAide* NewDocManAide();

// The aide's dialogs and questions, which the application shell shows:
// they carry out ConfirmRevert, AskSaveAs, AskExport and AskYesNo with the
// same arguments and answers. Installed at start-up; without them nobody
// is asked and each answers false (as cancelled).
struct DocManAideDialogs {
    bool (*confirmRevert)(DocManAide* aide, IWDoc* binding) = nullptr;
    bool (*askSaveAs)(DocManAide* aide, IWDoc* binding, int32_t option) = nullptr;
    bool (*askExport)(DocManAide* aide, IWDoc* binding, int32_t* index, OPtr<MList>* files, MName** dataType,
                      int32_t* option, int32_t mode) = nullptr;
    bool (*askYesNo)(std::string_view message) = nullptr;
    // After every export command: what the writers gathered for the user
    // (the fonts an EPS could not include) is shown when the export was
    // completed, and let go in any case.
    void (*afterExport)(bool completed) = nullptr;
};
void SetDocManAideDialogs(const DocManAideDialogs& dialogs);
// Runs the application's after-export report (nothing without one).
void ReportAfterExport(bool completed);

// The files of a page-range export of the chosen file: the leaf name split
// at its first "." into base and extension (".EPS" without one), the base
// cut so that a name fits kMaxExportNameLength characters, then one file
// base + page number + extension in the chosen folder for every page from
// first to last (clamped to pageCount). When one of them exists the
// question is asked once; No gives an empty list.
OPtr<MList> MakePageExportFiles(MFile* chosen, int32_t first, int32_t last, int32_t pageCount,
                                const std::function<bool()>& askOverwrite);

// The page range the Export dialog's controls chose (first and last page,
// from 1); false when the export is not of a page range. Set by the
// dialog's controls; cleared after each export question.
bool GetExportPageRange(int32_t* first, int32_t* last);
void SetExportPageRange(int32_t first, int32_t last);
void ClearExportPageRange();
// The Save As command skips the one-page format warning of its dialog once:
// the dialog takes the switch (answered and cleared).
void SetSkipSaveAsWarning(bool on);
bool TakeSkipSaveAsWarning();

}  // namespace iw
