/*
 * Edits a document's named page sizes in a modal dialog, and holds the name check, the append and
 * the removal that work on the document's list. RunCustomPageSizesDialog points gRun at a Run on
 * its own stack, and through it the dialog procedure reaches the document, the aide and the state
 * of the entry being made. A new entry starts as a list box row plus field contents; Commit reads
 * the fields, checks the name and then appends the record. Rows and records are matched by
 * position, so both lists must keep the same order.
 */
#include "Win/Panels/CustomPageSizesDialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/VDict.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "Win/Panels/DocInfo.h"
#include "Win/Panels/PageSetupDialog.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

namespace custom_sizes_detail {

constexpr int32_t kSheetTexts = 25222, kNewNameText = 1, kEmptyNameText = 2, kNameInUseText = 3;
constexpr size_t kMaxName = 128;
constexpr const char* kPositionName = "EditPagesDlg";

// While editing is true, the row at editingAt has no record in the document yet. It is the last
// row, which is where the record lands once Commit appends it.
struct Run {
    DocMan* document = nullptr;
    DocInfoAide* aide = nullptr;
    bool editing = false;     // the fields hold an entry being made
    int32_t editingAt = -1;   // its list position
    int32_t selected = -1;    // the list selection before a change
};
// Points at a local of RunCustomPageSizesDialog, so it must not outlive that call. While it is
// null the dialog procedure handles no message.
Run* gRun = nullptr;

// Null when there is no document or no block, so the result has to be tested before use.
MList* Sizes(DocMan* document) {
    Block* block = document ? document->AccessBlock() : nullptr;
    return block ? block->GetCustomPageSizes() : nullptr;
}

std::string TextOf(Object* o) {
    auto* s = ObjectCast<MString>(o);
    return s ? s->GetString() : std::string();
}

// A text that does not parse gives an empty name, not an error.
std::string NameOf(Object* size) {
    Fixed w = 0, h = 0;
    std::string name;
    return ParseNamedPageSize(TextOf(size), &w, &h, &name) ? name : std::string();
}

// Compares byte by byte. The casts to unsigned char are needed because tolower is undefined for
// negative char values.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

intptr_t SendList(plat::WindowId dialog, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::send(plat::dlgItem(dialog, kSizeNamesItem), plat::Ev::Control, message, wparam, lparam);
}

int32_t ListSel(plat::WindowId dialog) { return int32_t(SendList(dialog, plat::LB_GETCURSEL)); }
int32_t ListCount(plat::WindowId dialog) { return int32_t(SendList(dialog, plat::LB_GETCOUNT)); }

// Replacing is a delete followed by an insert at the same position. That loses the row's
// selection, so Commit selects it again afterwards.
void SetListEntry(plat::WindowId dialog, int32_t at, const std::string& text, bool replace) {
    if (replace)
        SendList(dialog, plat::LB_DELETESTRING, uintptr_t(at));
    SendList(dialog, plat::LB_INSERTSTRING, uintptr_t(at), reinterpret_cast<intptr_t>(text.c_str()));
}

void EnableFields(plat::WindowId dialog, bool on) {
    for (uint32_t id : {kSizeNameItem, kSizeWidthItem, kSizeHeightItem, kSizeNameLabel, kSizeWidthLabel,
                        kSizeHeightLabel})
        plat::enable(plat::dlgItem(dialog, id), on);
}

void FillList(plat::WindowId dialog, DocMan* document) {
    SendList(dialog, plat::LB_RESETCONTENT);
    if (MList* sizes = Sizes(document))
        for (int32_t i = 0; i < sizes->Count(); ++i) {
            // A record whose name cannot be read still gets its row, an empty one. Skipping it
            // would shift later rows, and DeleteEntry would then remove the wrong record.
            const std::string name = NameOf(sizes->At(i));
            SendList(dialog, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
        }
}

// The problem number from CustomSizeNameProblem is also the item number of its message, so the two
// must change together. The text may hold one %s for the refused name.
void RefuseName(plat::WindowId dialog, int32_t problem, const std::string& name) {
    std::string text = LoadLanguageListString(kSheetTexts, problem);
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, name);
    ShowAlertDialog(text, kAlertWarning, dialog);
    plat::setFocus(plat::dlgItem(dialog, kSizeNameItem));
    SelectDlgItemText(dialog, kSizeNameItem, 0, -1);
}

// The entry being made into the document's list; false (the fields kept
// for correction) when its name is refused.
bool Commit(plat::WindowId dialog, Run& run) {
    // Having no entry in the making counts as success, so Done can close the dialog at once.
    if (!run.editing)
        return true;
    const Fixed width = ReadMeasuredField(dialog, kSizeWidthItem, kMinPageSide, kMaxPageSide);
    const Fixed height = ReadMeasuredField(dialog, kSizeHeightItem, kMinPageSide, kMaxPageSide);
    std::string name = plat::dlgItemText(dialog, kSizeNameItem);
    // The name is cut before the check, so the name that is checked, stored and shown in the row
    // is the same one.
    if (name.size() > kMaxName)
        name.resize(kMaxName);
    if (const int32_t problem = CustomSizeNameProblem(run.document, name)) {
        RefuseName(dialog, problem, name);
        return false;
    }
    AddCustomPageSize(run.document, width, height, name);
    // The row still carries the proposed name from NewEntry; it is replaced by the name as
    // committed.
    SetListEntry(dialog, run.editingAt, name, true);
    SendList(dialog, plat::LB_SETCURSEL, uintptr_t(run.editingAt));
    // Cleared only after the record is in the list. A refused name returns earlier, with the entry
    // still open and its fields enabled.
    run.editing = false;
    run.editingAt = -1;
    EnableFields(dialog, false);
    if (run.aide)
        run.aide->DocumentChanged(run.document);
    return true;
}

void NewEntry(plat::WindowId dialog, Run& run) {
    // At most one entry is in the making. If the open one is refused, no second one is started and
    // the focus stays on the refused name.
    if (run.editing && !Commit(dialog, run))
        return;
    EnableFields(dialog, true);
    plat::enable(plat::dlgItem(dialog, kSizeDeleteItem), true);
    // These sides stand only when there is no aide; otherwise the page it shows gives them.
    Fixed width = 612 * kFixedOne, height = 792 * kFixedOne;
    if (run.aide) {
        width = run.aide->ShownWidth();
        height = run.aide->ShownHeight();
    }
    SetDlgItemLength(dialog, kSizeWidthItem, std::clamp(width, kMinPageSide, kMaxPageSide), 4);
    SetDlgItemLength(dialog, kSizeHeightItem, std::clamp(height, kMinPageSide, kMaxPageSide), 4);
    MList* sizes = Sizes(run.document);
    // The proposed number is one more than the count of records: with three sizes in the list the
    // name ends in 4. Whether the name is free is tested in Commit.
    const std::string name =
        LoadLanguageListString(kSheetTexts, kNewNameText) + std::to_string((sizes ? sizes->Count() : 0) + 1);
    plat::setDlgItemText(dialog, kSizeNameItem, name);
    // The row count before the insert is the position after the last row, the same place where
    // AddCustomPageSize appends the record.
    run.editingAt = ListCount(dialog);
    SetListEntry(dialog, run.editingAt, name, false);
    SendList(dialog, plat::LB_SETCURSEL, uintptr_t(run.editingAt));
    run.selected = run.editingAt;
    run.editing = true;
    plat::setFocus(plat::dlgItem(dialog, kSizeNameItem));
    SelectDlgItemText(dialog, kSizeNameItem, 0, -1);
}

// Removes either the entry in the making, which touches just the row and the fields, or a stored
// size, which changes the document as well. Both ways then choose a neighbouring row.
void DeleteEntry(plat::WindowId dialog, Run& run) {
    int32_t at = ListSel(dialog);
    if (run.editing) {
        SendList(dialog, plat::LB_DELETESTRING, uintptr_t(run.editingAt));
        at = run.editingAt;
        run.editing = false;
        run.editingAt = -1;
        EnableFields(dialog, false);
    } else {
        MList* sizes = Sizes(run.document);
        // With no row selected the position is -1, and nothing is removed.
        if (!sizes || at < 0 || at >= sizes->Count())
            return;
        DeleteCustomPageSize(run.document, sizes->At(at));
        SendList(dialog, plat::LB_DELETESTRING, uintptr_t(at));
        if (run.aide)
            run.aide->DocumentChanged(run.document);
    }
    const int32_t count = ListCount(dialog);
    // The selection stays at the same position, or moves to the new last row. Deleting row 2 of
    // three leaves two rows and selects min(2, 1) = 1; deleting row 0 selects the row that moved
    // up.
    if (count > 0)
        SendList(dialog, plat::LB_SETCURSEL, uintptr_t(std::min(at, count - 1)));
    run.selected = count > 0 ? std::min(at, count - 1) : -1;
    plat::enable(plat::dlgItem(dialog, kSizeDeleteItem), count > 0);
}

void SelectionChanged(plat::WindowId dialog, Run& run) {
    const int32_t chosen = ListSel(dialog);
    if (run.editing) {
        if (chosen == run.editingAt)
            return;
        // Commit puts the selection on the committed entry; the choice is
        // made again after it.
        if (!Commit(dialog, run)) {
            // While an entry is being made, selected equals editingAt, so a refused name brings
            // the selection back to the row whose fields are still open.
            SendList(dialog, plat::LB_SETCURSEL, uintptr_t(run.selected));
            return;
        }
        SendList(dialog, plat::LB_SETCURSEL, uintptr_t(chosen));
    }
    run.selected = chosen;
    plat::enable(plat::dlgItem(dialog, kSizeDeleteItem), chosen >= 0);
}

intptr_t EditPagesDialogProc(plat::Event& e) {
    Run* run = gRun;
    if (!run)
        return 0;
    // An ExceptionRec is stopped here and the message reported as not handled, so it does not
    // unwind through the platform's message dispatch.
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            RestoreWindowPos(e.window, kPositionName);
            ModalDisableWindows(e.window, true);
            plat::send(plat::dlgItem(e.window, kSizeNameItem), plat::Ev::Control, plat::EM_LIMITTEXT, kMaxName, 0);
            FillList(e.window, run->document);
            // The fields are open for a new entry only. Choosing a stored size enables Delete but
            // does not load its values for editing.
            EnableFields(e.window, false);
            plat::enable(plat::dlgItem(e.window, kSizeDeleteItem), false);
            return 1;
        case plat::Ev::Command: {
            const uint32_t note = plat::hiWord(e.wparam);
            switch (e.code) {
            case kSizeNewItem:
                NewEntry(e.window, *run);
                return 1;
            case kSizeDeleteItem:
                DeleteEntry(e.window, *run);
                return 1;
            case kSizeNamesItem:
                if (note == plat::LBN_SELCHANGE)
                    SelectionChanged(e.window, *run);
                return 1;
            // Enter commits the open entry and leaves the dialog up, so several sizes can be made
            // in a row.
            case plat::IDOK:
                if (run->editing)
                    Commit(e.window, *run);
                return 1;
            case kSizeDoneItem:
            // Cancel takes the same path as Done: an open entry is committed, not dropped, and a
            // refused name keeps the dialog open. Delete is the way to discard an open entry.
            case plat::IDCANCEL:
                if (!Commit(e.window, *run))
                    return 1;
                if (run->aide)
                    run->aide->DocumentChanged(run->document);
                EndModalDialog(e.window, plat::IDOK);
                return 1;
            default:
                return 0;
            }
        }
        case plat::Ev::Destroy:
            SaveWindowPos(e.window, kPositionName);
            // Undoes the disabling done in InitDialog; without it the other windows would stay
            // disabled after the dialog is gone.
            ModalDisableWindows(e.window, false, false);
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace custom_sizes_detail

// The result doubles as a message item for RefuseName. Empty names are refused first, so a stored
// record with an unreadable, and therefore empty, name cannot match below.
int32_t CustomSizeNameProblem(DocMan* document, std::string_view name) {
    using namespace custom_sizes_detail;
    if (name.empty())
        return kEmptyNameText;
    for (int32_t item = 1; item <= 10; ++item) {
        const std::string standard = LoadLanguageListString(kPageSizeNames, item);
        if (!standard.empty() && SameIgnoringCase(standard, name))
            return kNameInUseText;
    }
    if (MList* sizes = Sizes(document))
        for (int32_t i = 0; i < sizes->Count(); ++i)
            if (SameIgnoringCase(NameOf(sizes->At(i)), name))
                return kNameInUseText;
    return 0;
}

// Does not check the name; callers ask CustomSizeNameProblem first. Sides of 612 and 792 with the
// name Flyer are stored as "612.000000 792.000000 Flyer".
Object* AddCustomPageSize(DocMan* document, Fixed width, Fixed height, std::string_view name) {
    MList* sizes = custom_sizes_detail::Sizes(document);
    if (!sizes)
        return nullptr;
    const std::string text = FormatCustomPageSize(FixedToDouble(width), FixedToDouble(height),
                                                  name.substr(0, custom_sizes_detail::kMaxName));
    OPtr<MString> record(NewMString(text));
    sizes->Append(record.get());
    // The list is changed directly and not through a command, so the document has to be marked as
    // modified here.
    document->SetModified(true);
    return record.get();
}

void DeleteCustomPageSize(DocMan* document, Object* size) {
    MList* sizes = custom_sizes_detail::Sizes(document);
    const int32_t at = sizes && size ? sizes->IndexOf(size) : -1;
    // A null record, a missing list and a record that is not in the list all end here with the
    // document unchanged.
    if (at < 0)
        return;
    // The pages are compared with this record after it has left the list, so it is kept alive
    // until the loop is done.
    OPtr<Object> hold(size);
    sizes->RemoveAt(at);
    Object* current = document->GetValue("CurrentPage");
    bool currentChanged = false;
    if (MList* pages = document->GetPageList())
        for (int32_t i = 0; i < pages->Count(); ++i) {
            Object* page = pages->At(i);
            // Records are compared by identity. A page that refers to another record with the same
            // text keeps its custom kind.
            if (GetTagInt(page, tag::kPageKind) != kPaperCustom || GetTagObject(page, tag::kPageCustomPaper) != size)
                continue;
            // The page's width and height tags are not touched, which is why it keeps its sides
            // while losing the reference to the record.
            PutTagInt(page, tag::kPageKind, kPaperCallersSize);
            PutTagObject(page, tag::kPageCustomPaper, nullptr);
            currentChanged = currentChanged || page == current;
        }
    document->SetModified(true);
    // The value is the same page as before. Setting it again, after all pages are changed, makes
    // listeners read its new kind.
    if (currentChanged)
        document->SetValue("CurrentPage", current);
}

void RunCustomPageSizesDialog(DocMan* document, DocInfoAide* aide) {
    using namespace custom_sizes_detail;
    if (!document)
        return;
    Run run;
    run.document = document;
    run.aide = aide;
    Run* outer = gRun;
    gRun = &run;
    try {
        RunResourceDialog(kCustomPageSizesDialog, OptionDialogOwner(), 0, EditPagesDialogProc);
    } catch (const ExceptionRec& error) {
        PostError(error.code(), error.context(), nullptr);
    }
    // Reached after a normal end and after a posted ExceptionRec alike. Restoring the former
    // pointer instead of null keeps an enclosing run working.
    gRun = outer;
}

}  // namespace iw
