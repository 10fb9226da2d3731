/*
 * Edits a document's perspective grids on a deep copy and, on OK, submits the outcome as a single
 * command; Cancel just drops the copy. DefineGridState owns the copy and the selected index, while
 * the dialog procedure turns control notifications into calls on it and then refreshes the
 * controls from it. The procedure receives nothing but the event, so it finds the state through a
 * static pointer, which DefineGridRunScope sets for the length of the run.
 */
#include "Win/Panels/PerspectiveGridDialog.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Command/GridCmd.h"
#include "Core/Db/Pages.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Win/Framework/DialogPositions.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogUtilities.h"
#include "platform/app.h"
#include "platform/commondlg.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

namespace gridialog_detail {

constexpr uint32_t kList = 101;
constexpr uint32_t kCount = 102;
constexpr uint32_t kDuplicate = 103;
constexpr uint32_t kDelete = 104;
constexpr uint32_t kNew = 105;
constexpr uint32_t kCell = 106;
// The swatch ids run without a gap from here to kFloorSwatch, and an id less kLeftSwatch is the
// grid's colour index: 107 gives 0, 109 gives 2.
constexpr uint32_t kLeftSwatch = 107;
constexpr uint32_t kFloorSwatch = 109;
constexpr uint32_t kName = 110;
// An item number for CommandName, not a control; the control with id 108 is the middle swatch.
constexpr int32_t kCommandNameItem = 108;
// Serves both as Rename's answer and as the number passed to ShowWarning, so it must stay distinct
// from Rename's 0 and 1.
constexpr int32_t kDuplicateNameWarning = 26;
constexpr const char* kPositionKey = "DefinePerspectiveGridDlg";

// A null list, a null object or one not in the list gives 0, so the result can serve as a starting
// selection. With an empty list 0 is no valid index, which GetSelectedGrid allows for.
int32_t IndexOf(MList* list, Object* o) {
    const int32_t at = list && o ? list->IndexOf(o) : -1;
    return at < 0 ? 0 : at;
}

// Whether the lists hold grids equal in every field they file, in the same
// order.
bool SameGridList(MList* a, MList* b) {
    if (a->Count() != b->Count())
        return false;
    for (int32_t i = 0; i < a->Count(); ++i) {
        const auto* x = ObjectCast<PerspectiveGrid>(a->At(i));
        const auto* y = ObjectCast<PerspectiveGrid>(b->At(i));
        // An entry that is not a PerspectiveGrid counts as a difference, even if both lists have
        // it.
        if (!x || !y || !x->SameFields(y))
            return false;
    }
    return true;
}

}  // namespace gridialog_detail

// --- State

DefineGridState::DefineGridState(DocMan* document) : document_(document) {
    Block* block = document->AccessBlock();
    // The document's own list is retained because Apply compares the working copy with it and
    // passes both to the command.
    grids_ = static_cast<MList*>(RetainObj(block->GetPerspectiveGrids(document)));
    working_ = static_cast<MList*>(RetainObj(grids_->DeepClone()));
    // Kept as positions rather than pointers, since the clone holds different objects; at the
    // start the same index means the same grid in both lists.
    openingFirst_ = gridialog_detail::IndexOf(grids_, block->GetFirstPerspectiveGrid(document));
    openingActive_ = gridialog_detail::IndexOf(grids_, block->GetActivePerspectiveGrid(document));
    selected_ = openingFirst_;
}

DefineGridState::~DefineGridState() {
    ReleaseObj(working_);
    ReleaseObj(grids_);
}

PerspectiveGrid* DefineGridState::GetSelectedGrid() const {
    // Null for an empty list, so callers test the result before using it.
    return working_->Count() > 0 ? ObjectCast<PerspectiveGrid>(working_->At(selected_)) : nullptr;
}

void DefineGridState::Select(int32_t index) {
    // An index out of range leaves the selection as it was, including the -1 a list box reports
    // when no row is selected.
    if (index >= 0 && index < working_->Count())
        selected_ = index;
}

bool DefineGridState::CanDelete() const {
    // Deleting stops at one grid, so it cannot empty the list.
    return working_->Count() > 1;
}

void DefineGridState::NewGrid() {
    // This rectangle is used only when the document has no current page.
    FixedRect page{0, 0, 612 * kFixedOne, 792 * kFixedOne};
    if (Object* current = document_ ? document_->GetValue("CurrentPage") : nullptr)
        page = PageGetRect(current);
    // The name is made from the working list, which includes grids added since the dialog opened,
    // and before the new grid joins it.
    OPtr<PerspectiveGrid> grid(NewPerspectiveGrid(MakeNewGridName(working_), page));
    working_->Append(grid.get());
    selected_ = working_->Count() - 1;
}

void DefineGridState::DuplicateGrid() {
    PerspectiveGrid* source = GetSelectedGrid();
    if (!source)
        return;
    OPtr<PerspectiveGrid> copy(static_cast<PerspectiveGrid*>(source->Clone()));
    // The copy is named before it is appended, while the list does not yet contain it.
    MakeGridCopyName(copy.get(), source, working_);
    working_->Append(copy.get());
    selected_ = working_->Count() - 1;
}

void DefineGridState::DeleteGrid() {
    if (!CanDelete())
        return;
    working_->RemoveAt(selected_);
    // The index now points at the grid that followed the deleted one. If the last was deleted it
    // steps back: with three grids and index 2, two remain and the index becomes 1.
    if (selected_ >= working_->Count())
        selected_ = working_->Count() - 1;
}

void DefineGridState::SetVanishingPoints(int32_t count) {
    PerspectiveGrid* grid = GetSelectedGrid();
    if (!grid || count < 1 || count > 3)
        return;
    // Going from one vanishing point to more fills in leftFootX and vp1x from their counterparts;
    // a vp2x of 1900 gives a vp1x of 100. The test needs the old count, so it has to come before
    // SetCount. Other changes, such as 2 to 3 or 3 to 1, leave these fields alone here.
    if (grid->GetCount() == 1 && count > 1) {
        grid->leftFootX = grid->rightFootX;
        grid->vp1x = grid->vp2x / 19;
    }
    grid->SetCount(static_cast<int16_t>(count));
}

void DefineGridState::SetCell(Fixed cell) {
    if (PerspectiveGrid* grid = GetSelectedGrid())
        grid->SetCell(std::clamp(cell, kGridCellMin, kGridCellMax));
}

void DefineGridState::SetColor(int32_t which, uint8_t r, uint8_t g, uint8_t b) {
    // Multiplying by 257 repeats the byte in both halves of the 16-bit channel: 0x80 becomes
    // 0x8080 and 255 becomes 65535. Taking the high byte, as the swatch code does, gives the
    // original value back exactly.
    const uint16_t rgb[3] = {static_cast<uint16_t>(r * 257), static_cast<uint16_t>(g * 257),
                             static_cast<uint16_t>(b * 257)};
    if (PerspectiveGrid* grid = GetSelectedGrid())
        grid->SetColor(which, rgb);
}

// Answers 0 when the name was set, 1 when it was refused without a warning (bad index, empty name,
// leading '-', a backslash), and kDuplicateNameWarning when another grid has it.
int32_t DefineGridState::Rename(int32_t index, const std::string& name) {
    auto* grid = index >= 0 && index < working_->Count() ? ObjectCast<PerspectiveGrid>(working_->At(index)) : nullptr;
    if (!grid || name.empty() || name[0] == '-' || name.find('\\') != std::string::npos)
        return 1;
    const std::string cut = name.substr(0, kGridNameDialogMax);
    // Both the full and the shortened name are compared, as a long name may match another grid
    // only after the cut. The grid itself is skipped, so leaving its name unchanged is no
    // duplicate.
    for (int32_t i = 0; i < working_->Count(); ++i) {
        auto* other = ObjectCast<PerspectiveGrid>(working_->At(i));
        if (other && other != grid && (name == other->GetName() || cut == other->GetName()))
            return gridialog_detail::kDuplicateNameWarning;
    }
    grid->SetName(cut);
    return 0;
}

int32_t DefineGridState::Apply() {
    Block* block = document_->AccessBlock();
    PerspectiveGrid* newFirst = GetSelectedGrid();
    PerspectiveGrid* newActive = nullptr;
    auto at = [&](int32_t i) {
        return i >= 0 && i < working_->Count() ? ObjectCast<PerspectiveGrid>(working_->At(i)) : nullptr;
    };
    // The selected grid becomes the first one, and the active one is picked to differ from it
    // where possible. Say the dialog opened with first 0 and active 1 and the list is unchanged:
    // selecting 1 makes grid 0 active, while staying on 0 keeps grid 1 active. If the index has no
    // grid, the selected grid takes both roles.
    newActive = at(openingFirst_);
    if (newActive == newFirst)
        newActive = at(openingActive_);
    if (!newActive)
        newActive = newFirst;
    // The same grids with the same current and active grid: no command, so
    // that the document is neither marked nor given an empty undo step.
    if (gridialog_detail::SameGridList(grids_, working_) &&
        grids_->IndexOf(block->GetFirstPerspectiveGrid(document_)) == working_->IndexOf(newFirst) &&
        grids_->IndexOf(block->GetActivePerspectiveGrid(document_)) == working_->IndexOf(newActive))
        return 0;
    OPtr<GridCmd> command(GridCmd::Create(document_, CommandName(gridialog_detail::kCommandNameItem), grids_, working_,
                                          block->GetFirstPerspectiveGrid(document_),
                                          block->GetActivePerspectiveGrid(document_), newFirst, newActive));
    return document_->DoCommand(command.get());
}

// --- Dialog

namespace gridialog_detail {

// Returns a reference to the pointer itself, so that the run scope can replace and restore it.
DefineGridState*& TheDialogState() {
    static DefineGridState* state = nullptr;
    return state;
}

intptr_t SendItem(plat::WindowId dialog, uint32_t item, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    return plat::send(plat::dlgItem(dialog, item), plat::Ev::Control, message, wparam, lparam);
}

// Resetting the list box also loses its selected row, so callers follow this with ShowSelected.
// Rows line up with working-list indices as long as each entry is a PerspectiveGrid.
void FillList(plat::WindowId dialog, DefineGridState& state) {
    SendItem(dialog, kList, plat::LB_RESETCONTENT, 0, 0);
    MList* list = state.GetWorkingList();
    for (int32_t i = 0; i < list->Count(); ++i)
        if (auto* grid = ObjectCast<PerspectiveGrid>(list->At(i)))
            SendItem(dialog, kList, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(grid->GetName()));
}

void ShowSelected(plat::WindowId dialog, DefineGridState& state) {
    PerspectiveGrid* grid = state.GetSelectedGrid();
    SendItem(dialog, kList, plat::LB_SETCURSEL, static_cast<uintptr_t>(state.GetSelected()), 0);
    plat::enable(plat::dlgItem(dialog, kDelete), state.CanDelete());
    if (!grid)
        return;
    // Row 0 of the combo stands for one vanishing point, hence the minus 1 here and the plus 1
    // when it is read.
    SendItem(dialog, kCount, plat::CB_SETCURSEL, static_cast<uintptr_t>(grid->GetCount() - 1), 0);
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", FixedToDouble(grid->GetCell()));
    plat::setDlgItemText(dialog, kCell, text);
    plat::setDlgItemText(dialog, kName, grid->GetName());
    // The swatches are owner-drawn, so invalidating them brings DrawItem events that fetch the
    // newly selected grid's colours.
    for (uint32_t id = kLeftSwatch; id <= kFloorSwatch; ++id)
        plat::invalidate(plat::dlgItem(dialog, id), static_cast<const plat::Rect*>(nullptr), true);
}

void ChooseSwatch(plat::WindowId dialog, DefineGridState& state, int32_t which) {
    PerspectiveGrid* grid = state.GetSelectedGrid();
    if (!grid)
        return;
    const uint16_t* c = grid->GetColor(which);
    plat::ColorDialogSpec spec;
    spec.owner = dialog;
    // The dialog's colour has red in the low byte, then green, then blue. Channels 0x8080, 0 and
    // 0xFFFF pack to 0xFF0080.
    spec.color = plat::Color(c[0] >> 8) | (plat::Color(c[1] >> 8) << 8) | (plat::Color(c[2] >> 8) << 16);
    spec.flags = plat::CC_RGBINIT;
    spec.title = LoadListString(20103, 15);
    if (!plat::chooseColor(spec))
        return;
    state.SetColor(which, static_cast<uint8_t>(spec.color & 0xFF), static_cast<uint8_t>((spec.color >> 8) & 0xFF),
                   static_cast<uint8_t>((spec.color >> 16) & 0xFF));
    plat::invalidate(plat::dlgItem(dialog, kLeftSwatch + static_cast<uint32_t>(which)), static_cast<const plat::Rect*>(nullptr), true);
}

// A colour swatch button: its face filled, inset by 4 pixels, with the
// grid's colour inside a sunken inner edge; a sunken edge while pressed, a
// raised one otherwise; with the focus a focus rectangle inset by 3 pixels
// and a black frame.
//
// Swatches are not push buttons, so the dialog manager leaves OK's look
// alone when one takes the focus: while a swatch has the focus OK shows no
// default-button look, and when the focus leaves it OK gets it back (a push
// button taking the focus then takes the look itself).
void ShowOkAsDefault(plat::WindowId dialog, bool on) {
    const plat::WindowId ok = plat::dlgItem(dialog, plat::IDOK);
    if (!ok)
        return;
    // The low four bits of a button's style hold its type. Testing it first means OK is changed
    // only when its look differs from the wanted one.
    const uint32_t kind = plat::style(ok) & 0x0F;
    if (on && kind == plat::BS_PUSHBUTTON)
        plat::setDefId(dialog, plat::IDOK);
    else if (!on && kind == plat::BS_DEFPUSHBUTTON)
        plat::send(ok, plat::Ev::Control, plat::BM_SETSTYLE, plat::BS_PUSHBUTTON, 1);
}

void DrawSwatch(const plat::DrawItemStruct& item, const uint16_t* rgb) {
    // Done before the test for a drawing context, so OK follows the focus even when there is
    // nothing to draw on.
    if ((item.itemAction & (plat::ODA_FOCUS | plat::ODA_DRAWENTIRE)) && item.item)
        ShowOkAsDefault(plat::parent(item.item), (item.itemState & plat::ODS_FOCUS) == 0);
    if (!item.dc)
        return;
    plat::DC& dc = *item.dc;
    const plat::Rect& r = item.rect;
    const bool focus = (item.itemState & plat::ODS_FOCUS) != 0;
    if (item.itemAction & plat::ODA_DRAWENTIRE) {
        dc.fillRect(r, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
        const plat::Rect inner{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
        if (rgb)
            dc.fillRect(inner, plat::Brush::solid(plat::rgb(static_cast<uint8_t>(rgb[0] >> 8),
                                                            static_cast<uint8_t>(rgb[1] >> 8),
                                                            static_cast<uint8_t>(rgb[2] >> 8))));
        plat::drawEdge(dc, inner, plat::BDR_SUNKENINNER, plat::BF_RECT);
    }
    if (item.itemAction & (plat::ODA_DRAWENTIRE | plat::ODA_SELECT))
        plat::drawEdge(dc, r, (item.itemState & plat::ODS_SELECTED) ? plat::EDGE_SUNKEN : plat::EDGE_RAISED,
                       plat::BF_RECT);
    // A focus action draws the rectangle on both gain and loss, since drawing it a second time
    // removes it. A full redraw has just cleared the face, so there it is drawn only with the
    // focus. The frame follows the edge because both lie on the border of r; without the focus it
    // is painted in the face colour.
    if ((item.itemAction & plat::ODA_FOCUS) || ((item.itemAction & plat::ODA_DRAWENTIRE) && focus)) {
        plat::drawFocusRect(dc, plat::Rect{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
        dc.frameRect(r, plat::Brush::solid(focus ? plat::rgb(0, 0, 0) : plat::sysColor(plat::COLOR_BTNFACE)));
    }
}

// Cases that break can change the names or rows and so reach the refill at the end. Those that
// return 1 leave the rows alone and refresh at most the fields. Returning 0 leaves the
// notification unhandled.
intptr_t OnCommand(plat::Event& e, DefineGridState& state) {
    const uint32_t id = e.code;
    const uint32_t note = static_cast<uint32_t>(plat::hiWord(static_cast<uint32_t>(e.wparam)));
    switch (id) {
    case plat::IDOK:
        // Apply runs before the dialog is ended: if it throws an ExceptionRec, endDialog is not
        // reached and the edits are still there.
        state.Apply();
        plat::endDialog(e.window, plat::IDOK);
        return 1;
    case plat::IDCANCEL:
        plat::endDialog(e.window, plat::IDCANCEL);
        return 1;
    case kNew:
        state.NewGrid();
        break;
    case kDuplicate:
        state.DuplicateGrid();
        break;
    case kDelete:
        state.DeleteGrid();
        break;
    case kCount:
        if (note != plat::CBN_SELCHANGE)
            return 0;
        // With no row selected the combo reports -1, which becomes a count of 0 that
        // SetVanishingPoints ignores.
        state.SetVanishingPoints(static_cast<int32_t>(SendItem(e.window, kCount, plat::CB_GETCURSEL, 0, 0)) + 1);
        ShowSelected(e.window, state);
        return 1;
    case kCell:
        // Read only when the field loses the focus, so half-typed numbers are not taken and the
        // text ShowSelected writes does not come back as input.
        if (note != plat::EN_KILLFOCUS)
            return 0;
        state.SetCell(ReadItemFixed(e.window, kCell, kGridCellMin, kGridCellMax));
        ShowSelected(e.window, state);
        return 1;
    case kList:
        if (note == plat::LBN_SELCHANGE) {
            state.Select(static_cast<int32_t>(SendItem(e.window, kList, plat::LB_GETCURSEL, 0, 0)));
            ShowSelected(e.window, state);
        } else if (note == plat::LBN_DBLCLK) {
            plat::gotoDlgCtl(e.window, plat::dlgItem(e.window, kName));
        }
        return 1;
    case kName: {
        if (note != plat::EN_KILLFOCUS)
            return 0;
        const int32_t answer = state.Rename(state.GetSelected(), plat::dlgItemText(e.window, kName));
        // Other refusals are silent: the refresh below puts the old name back in the field, for
        // instance after it was emptied.
        if (answer == kDuplicateNameWarning)
            ShowWarning(kDuplicateNameWarning, 0);
        break;
    }
    default:
        if (id >= kLeftSwatch && id <= kFloorSwatch) {
            ChooseSwatch(e.window, state, static_cast<int32_t>(id - kLeftSwatch));
            return 1;
        }
        return 0;
    }
    FillList(e.window, state);
    ShowSelected(e.window, state);
    return 1;
}

}  // namespace gridialog_detail

intptr_t DefineGridDialogProc(plat::Event& e) {
    using namespace gridialog_detail;
    DefineGridState* current = TheDialogState();
    // Events that arrive with no run in progress are left unhandled.
    if (!current)
        return 0;
    DefineGridState& state = *current;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            // The entries must go in ascending order, because the row number is converted directly
            // to a count.
            for (int32_t i = 1; i <= 3; ++i) {
                const std::string item = LoadListString(kGridCountStrings, i);
                SendItem(e.window, kCount, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(item.c_str()));
            }
            FillList(e.window, state);
            ShowSelected(e.window, state);
            RestoreWindowPos(e.window, kPositionKey);
            return 1;
        }
        case plat::Ev::Command:
            return OnCommand(e, state);
        case plat::Ev::DrawItem: {
            const auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam);
            // The id is checked before it is turned into a colour index, so GetColor gets only 0
            // to 2.
            if (!item || item->ctlId < kLeftSwatch || item->ctlId > kFloorSwatch)
                return 0;
            PerspectiveGrid* grid = state.GetSelectedGrid();
            DrawSwatch(*item, grid ? grid->GetColor(static_cast<int32_t>(item->ctlId - kLeftSwatch)) : nullptr);
            return 1;
        }
        // Reached after OK and Cancel alike, so the position is saved under the key used at
        // start-up in both cases.
        case plat::Ev::Destroy:
            SaveWindowPos(e.window, kPositionKey);
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        // The dialog stays open; the message is dropped.
        return 0;
    }
}

// The previous pointer is kept and put back at the end, so a run nested in another leaves the
// outer one's state in place.
DefineGridRunScope::DefineGridRunScope(DefineGridState* state)
    : previous_(std::exchange(gridialog_detail::TheDialogState(), state)) {}

DefineGridRunScope::~DefineGridRunScope() {
    gridialog_detail::TheDialogState() = previous_;
}

intptr_t RunDefineGridDialog(DocMan* document, plat::WindowId parent) {
    // DefineGridState uses the document and its block without testing them, so both are checked
    // here.
    if (!document || !document->AccessBlock())
        return 0;
    DefineGridState state(document);
    // Declared after the state and therefore destroyed before it, so the static pointer never
    // refers to a destroyed state.
    DefineGridRunScope scope(&state);
    return RunResourceDialog(kDefineGridDialog, parent, 0, DefineGridDialogProc);
}

}  // namespace iw
