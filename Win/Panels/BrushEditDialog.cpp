/*
 * Runs the modal dialog that builds a brush out of symbol tips, and the operations that open it or
 * delete a brush. BrushEditDlgCore changes the brush's data; BrushEditDlg adds the controls and
 * keeps list box, fields and previews in step with tip_, the tip being edited. The dialog writes
 * straight into the brush it was given, so the callers hand it a new brush or a clone and issue
 * the document command only after Run has answered true. Questions to the user can be answered by
 * hooks kept in the shared DialogState.
 */
#include "Win/Panels/BrushEditDialog.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>

#include "Core/Command/BrushCmd.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/PopupSlider.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/BrushStrokePage.h"
#include "Win/Panels/SymbolLibraryPanel.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "symbols/Brush.h"

namespace iw {

namespace brush_edit_detail {

constexpr int32_t kHelpTopic = 149;
constexpr uint32_t kHelpMessage = 32769;
constexpr uint32_t kInUseAlert = 0x800012, kOfferAlert = 0x1000012, kFromSelectionAlert = 0x400012,
                   kDeleteAlert = 0x200012;
// A style strokes with the brush: it is not deleted.
constexpr int32_t kStyleBrushWarning = 29;
// The error of a selection that cannot become a brush, named "New Brush"
// (string list 20100).
constexpr int32_t kNoBrushError = 73, kNewBrushCommandName = 112;
constexpr int32_t kMaxCount = 500;
// The script resources' pictures of the add, remove, up and down buttons.
constexpr uint32_t kAddBitmap = 3201, kDownIcon = 30510, kUpIcon = 30511, kRemoveIcon = 30512;

// The dialog running now (the dialog does not nest).
struct DialogState : RuntimeState {
    // Set by Run while the dialog is open. The dialog procedure is a lambda without captures and
    // finds its object through this pointer.
    BrushEditDlg* current = nullptr;
    // A hook's result takes the place of the alert's answer; while it is null the alert is shown.
    // This one serves RunEditBrushDialog, the next three OfferNewBrush, AddTipFromSelection and
    // DeleteBrush.
    BrushInUseQuestion question = nullptr;
    BrushInUseQuestion offer = nullptr;
    BrushInUseQuestion fromSelection = nullptr;
    BrushInUseQuestion deletion = nullptr;
};
DialogState& State() { return Runtime::Get().State<DialogState>(); }

// A missing dialog or control answers -1, the same value a list box or combo gives for "no
// selection", so callers need only one test.
intptr_t Send(plat::WindowId dialog, uint32_t id, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
    plat::WindowId item = dialog ? plat::dlgItem(dialog, id) : 0;
    return item ? plat::send(item, plat::Ev::Control, code, wparam, lparam) : -1;
}

void Enable(plat::WindowId dialog, uint32_t id, bool on) {
    if (plat::WindowId item = dialog ? plat::dlgItem(dialog, id) : 0)
        plat::enable(item, on);
}

// A name object that is not a UString reads as empty text, which ValidateName turns down like a
// missing name.
std::string NameText(const Object* name) {
    auto* text = ObjectCast<UString>(const_cast<Object*>(name));
    return text ? text->GetString() : std::string();
}

MList* CurrentBrushes() {
    DocMan* document = GetCurrentDocMan();
    Block* block = document ? document->AccessBlock() : nullptr;
    return block ? ObjectCast<MList>(block->GetBrushList()) : nullptr;
}

MList* CurrentLibrary() {
    DocMan* document = GetCurrentDocMan();
    Block* block = document ? document->AccessBlock() : nullptr;
    return block ? ObjectCast<MList>(block->GetSymbolLibrary()) : nullptr;
}

plat::WindowId FrameWindow() {
    MApp* app = GetFrameAide();
    return app ? app->GetFrameWindow() : 0;
}

// The variation fields: the tip's mode and two values per combo.
struct Variation {
    // The base of a group of control ids: the first value's field is combo + 2, the second's combo
    // + 5, and combo + 4 to combo + 6 are enabled only when the mode uses a second value.
    uint32_t combo;
    int32_t BrushTip::*mode;
    Fixed BrushTip::*first;
    Fixed BrushTip::*second;
    // The slider's travel and starting value, then the outer limits handed to Attach. The limits
    // can be wider than the travel: spacing slides from 1 to 200 but has limits of 1 and 1000.
    int32_t sliderMin, sliderMax, initial, lower, upper;
    bool wrap;
};
// The row number ties a variation to its sliders: row v owns sliders_[v * 2] for the first value
// and sliders_[v * 2 + 1] for the second, so offset in row 2 has sliders 4 and 5. Loops that run
// to 4 rely on there being four rows.
constexpr Variation kVariations[] = {
    {kBrushEditAngleMode, &BrushTip::angleMode, &BrushTip::angleFirst, &BrushTip::angleSecond, 0, 359, 0, -360, 360,
     true},
    {kBrushEditSpacingMode, &BrushTip::spacingMode, &BrushTip::spacingFirst, &BrushTip::spacingSecond, 1, 200, 100, 1,
     1000, false},
    {kBrushEditOffsetMode, &BrushTip::offsetMode, &BrushTip::offsetFirst, &BrushTip::offsetSecond, -200, 200, 0, -1000,
     1000, false},
    {kBrushEditSizeMode, &BrushTip::scaleMode, &BrushTip::scaleFirst, &BrushTip::scaleSecond, 1, 200, 100, 1, 1000,
     false},
};

// Walks nested libraries depth first, so out becomes one flat list in library order. It only
// appends; the caller clears the list. A null list adds nothing.
void CollectInto(MList* list, const Object* brushName, std::vector<SymbolClass*>& out) {
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        Object* item = list->At(i);
        if (!item)
            continue;
        if (auto* inner = ObjectCast<SymbolLibrary>(item)) {
            CollectInto(inner, brushName, out);
            continue;
        }
        // Master pages derive from symbols and are not offered.
        if (item->GetClassId() != classid::kSymbolClass)
            continue;
        auto* symbol = static_cast<SymbolClass*>(item);
        // A symbol drawn with this brush would make the brush contain itself.
        if (TreeUsesBrushNamed(symbol->GetContents(), brushName))
            continue;
        out.push_back(symbol);
    }
}

}  // namespace brush_edit_detail

namespace bed = brush_edit_detail;

void SetBrushInUseQuestionForTesting(BrushInUseQuestion question) { bed::State().question = question; }

// ---- BrushEditDlgCore

BrushEditDlgCore::BrushEditDlgCore() = default;
BrushEditDlgCore::~BrushEditDlgCore() = default;

// startName_ keeps the name object the brush came with. SetName gives the brush a new name object
// instead of changing the old one, so ValidateName can still compare with the original text. The
// tip is dropped because it belonged to the previous brush.
void BrushEditDlgCore::SetBrush(Brush* brush) {
    brush_ = brush;
    startName_ = brush ? brush->GetName() : nullptr;
    tip_ = nullptr;
}

void BrushEditDlgCore::SetName(const std::string& text) {
    if (!brush_)
        return;
    OPtr<Object> name(NewUString(text.c_str()));
    brush_->SetName(name.get());
}

bool BrushEditDlgCore::ValidateName() {
    Object* name = brush_ ? brush_->GetName() : nullptr;
    // An unchanged name must pass before the lookup: when a clone is edited, the original brush is
    // still in the list under that name and would be reported as a duplicate.
    if (name && startName_ && name->Compare(startName_.get()) == 0)
        return true;
    bool duplicate = false;
    auto* list = ObjectCast<BrushList>(bed::CurrentBrushes());
    if (name && list && list->FindByName(name)) {
        ShowWarningWithText(0, bed::NameText(name));
        duplicate = true;
    }
    // Reached for a duplicate as well, since the lookup only notes its result. Either failure
    // answers false and the dialog stays open.
    if (bed::NameText(name).empty()) {
        ShowWarning(30, 0);
        return false;
    }
    return !duplicate;
}

int32_t BrushEditDlgCore::TipCount() const { return brush_ ? brush_->TipCount() : 0; }

int32_t BrushEditDlgCore::IndexOfTip(BrushTip* tip) const {
    MList* tips = brush_ ? brush_->GetTips() : nullptr;
    return tips && tip ? tips->IndexOf(tip) : -1;
}

void BrushEditDlgCore::SetMode(int32_t mode) {
    if (!tip_)
        return;
    // The tip is shown again because the choices in the dialog's offset and size combos depend on
    // the mode.
    tip_->SetMode(mode);
    ShowTip(tip_);
}

void BrushEditDlgCore::SetFollowPath(bool on) {
    if (!tip_)
        return;
    tip_->followPath = on;
    tip_->CheckBendable();
}

BrushTip* BrushEditDlgCore::AddTip(int32_t index) {
    // The index counts within candidates_ as CollectSymbols last filled it, which is also the
    // order of the popup menu. An index outside it adds nothing and answers null.
    if (!brush_ || index < 0 || index >= int32_t(candidates_.size()))
        return nullptr;
    OPtr<BrushTip> tip(NewBrushTip(candidates_[size_t(index)]));
    brush_->AddTip(tip.get());
    return tip.get();
}

// A single selected symbol instance lends its symbol directly and leaves symbolCommand null.
// Anything else is converted into a new symbol, and the command that did so is handed out for the
// caller to pass on with the brush. When the answer is false, symbolCommand is null too.
bool BrushEditDlgCore::AddTipFromSelection(DocMan* document, OPtr<Command>* symbolCommand) {
    if (symbolCommand)
        symbolCommand->reset();
    List* selection = document ? document->GetSelection() : nullptr;
    if (!brush_ || !selection || selection->Count() == 0) {
        PostError(bed::kNoBrushError, 0, GetCommandName(bed::kNewBrushCommandName));
        return false;
    }
    // An instance that has no symbol falls through to the question below and is treated like other
    // artwork.
    if (selection->Count() == 1)
        if (auto* instance = ObjectCast<SymbolInstance>(selection->At(0)))
            if (SymbolClass* symbol = instance->GetSymbol()) {
                OPtr<BrushTip> tip(NewBrushTip(symbol));
                brush_->AddTip(tip.get());
                return true;
            }
    BrushInUseQuestion question = bed::State().fromSelection;
    const int32_t answer = question ? question()
                                    : ShowAlertDialog(LoadListString(kBrushQuestionList, 1), bed::kFromSelectionAlert,
                                                      bed::FrameWindow());
    if (answer == plat::IDCANCEL)
        return false;
    try {
        // The conversion gets a list of its own, so it does not depend on the live selection
        // staying the same while it works.
        OPtr<MList> elements(NewMList(classid::kElement));
        for (int32_t i = 0; i < selection->Count(); ++i)
            elements->Append(selection->At(i));
        OPtr<SymbolCmd> command(NewSymbolCmd(document, GetCommandName(bed::kNewBrushCommandName)));
        // No passes true as the second argument; any other answer that gets here passes false,
        // Cancel having left above.
        if (SymbolClass* symbol = command->ConvertToSymbol(elements.get(), answer == plat::IDNO, nullptr)) {
            OPtr<BrushTip> tip(NewBrushTip(symbol));
            brush_->AddTip(tip.get());
            if (symbolCommand)
                *symbolCommand = OPtr<Command>(command.get());
            return true;
        }
        PostError(bed::kNoBrushError, 0, GetCommandName(bed::kNewBrushCommandName));
    } catch (const ExceptionRec& error) {
        // An ExceptionRec ends here as a posted error under the "New Brush" name and the answer is
        // false; other exceptions go on to the caller.
        PostError(error.code(), 0, GetCommandName(bed::kNewBrushCommandName));
    }
    return false;
}

void BrushEditDlgCore::RemoveTip() {
    MList* tips = brush_ ? brush_->GetTips() : nullptr;
    if (!tips || !tip_)
        return;
    tips->Remove(tip_);
    // The tip has left the brush, so tip_ is cleared before the display and the preview are
    // brought up to date.
    tip_ = nullptr;
    ShowTip(nullptr);
    UpdateBrushPreview();
}

void BrushEditDlgCore::MoveTip(bool up) {
    MList* tips = brush_ ? brush_->GetTips() : nullptr;
    const int32_t at = IndexOfTip(tip_);
    if (!tips || at < 0)
        return;
    // The list box shows the brush's last tip at the top, so moving up means a higher index. Of
    // three tips, the one at index 1 goes to index 2, which is the top item. A move past either
    // end does nothing.
    const int32_t to = up ? at + 1 : at - 1;
    if (to < 0 || to >= tips->Count())
        return;
    // Between RemoveAt and InsertAt the list no longer holds the tip; this reference keeps it
    // alive. Since the gap has closed by then, inserting at "to" gives the tip exactly that index
    // in both directions.
    OPtr<BrushTip> held(tip_);
    tips->RemoveAt(at);
    tips->InsertAt(to, held.get());
}

void BrushEditDlgCore::SetCount(int32_t count) {
    if (!tip_)
        return;
    // Limits the count to 1 to 500 for every caller, even though the dialog's count field clamps
    // its text before calling.
    tip_->count = std::clamp<int32_t>(count, 1, bed::kMaxCount);
    UpdateBrushPreview();
}

// Replaces the candidates, so indices taken from an earlier collection are no longer valid. The
// brush's present name is passed on to leave out symbols that are drawn with it.
void BrushEditDlgCore::CollectSymbols(MList* library) {
    candidates_.clear();
    bed::CollectInto(library, brush_ ? brush_->GetName() : nullptr, candidates_);
}

// ---- BrushEditDlg

BrushEditDlg::BrushEditDlg() = default;
// Destroy frees the menu and sets the handle to 0, so this only acts when a menu is left over
// without that message having come.
BrushEditDlg::~BrushEditDlg() {
    if (symbolMenu_)
        plat::destroyMenu(symbolMenu_);
}

bool BrushEditDlg::Run() {
    BrushEditDlg*& current = bed::State().current;
    // The former pointer is put back on both ways out, including an exception; otherwise the state
    // would go on pointing to a dialog object that may be gone.
    BrushEditDlg* previous = std::exchange(current, this);
    intptr_t result = 0;
    try {
        result = RunResourceDialog(kBrushEditTemplate, bed::FrameWindow(), 0, [](plat::Event& e) -> intptr_t {
            BrushEditDlg* dialog = bed::State().current;
            return dialog ? dialog->DialogProc(e) : 0;
        });
    } catch (...) {
        current = previous;
        throw;
    }
    current = previous;
    // With the window forgotten, later calls on this object change only the data and leave out the
    // controls.
    window_ = 0;
    // Only OK ends the dialog with 1; Cancel and closing the window end it with 2.
    return result == 1;
}

// The mapping is its own inverse and serves both ways: with three tips, tip 2 is item 0 and tip 0
// is item 2. It depends on the present count, so it holds only while list box and brush have
// equally many entries.
int32_t BrushEditDlg::ItemOfIndex(int32_t index) const { return TipCount() - index - 1; }

// Finds the slider by its field's id, combo + 2 or combo + 5 of a row. The answer is null for
// other ids and for a slider that could not be attached.
PopupSlider* BrushEditDlg::SliderFor(uint32_t id) {
    for (size_t v = 0; v < 4; ++v) {
        if (id == bed::kVariations[v].combo + 2)
            return sliders_[v * 2].get();
        if (id == bed::kVariations[v].combo + 5)
            return sliders_[v * 2 + 1].get();
    }
    return nullptr;
}

void BrushEditDlg::FillModeCombos() {
    for (const bed::Variation& v : bed::kVariations) {
        int32_t list = kBrushModeList;
        // Two combos change their choices with the tip's mode: offset for a repeat tip and size
        // for a stretch tip. Without a tip both get the ordinary list.
        if (tip_ && v.combo == kBrushEditOffsetMode && tip_->mode == kBrushTipRepeat)
            list = kBrushSpecialModeList;
        if (tip_ && v.combo == kBrushEditSizeMode && tip_->mode == kBrushTipStretch)
            list = kBrushSpecialModeList;
        // Emptying a combo loses its selection, so ShowTip fills the combos first and selects the
        // tip's modes afterwards.
        bed::Send(window_, v.combo, plat::CB_RESETCONTENT);
        FillComboFromStrings(window_, v.combo, list, -1);
    }
}

void BrushEditDlg::BuildSymbolMenu() {
    CollectSymbols(bed::CurrentLibrary());
    if (symbolMenu_)
        plat::destroyMenu(symbolMenu_);
    symbolMenu_ = plat::createPopupMenu();
    // Item i carries the command kBrushEditSymbolCommand + i, from which OnCommand gets the
    // candidate's index back. Menu and candidates are therefore rebuilt together.
    for (size_t i = 0; i < candidates_.size(); ++i)
        plat::appendMenu(symbolMenu_, plat::MF_STRING, kBrushEditSymbolCommand + i,
                         bed::NameText(candidates_[i]->GetName()));
}

void BrushEditDlg::FillTipList() {
    bed::Send(window_, kBrushEditTips, plat::LB_RESETCONTENT);
    for (int32_t i = 0; i < TipCount(); ++i) {
        BrushTip* tip = brush_->TipAt(i);
        const std::string name = tip && tip->GetSymbol() ? bed::NameText(tip->GetSymbol()->GetName()) : std::string();
        // Inserting each tip at item 0 pushes the earlier ones down, which puts the brush's last
        // tip at the top, in the order ItemOfIndex expects.
        bed::Send(window_, kBrushEditTips, plat::LB_INSERTSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
        bed::Send(window_, kBrushEditTips, plat::LB_SETITEMDATA, 0, reinterpret_cast<intptr_t>(tip));
    }
    if (TipCount() == 0) {
        // A brush without tips cannot be accepted; AddFromMenu enables OK again once there is one.
        bed::Enable(window_, plat::IDOK, false);
        ShowTip(nullptr);
    } else {
        bed::Send(window_, kBrushEditTips, plat::LB_SETCURSEL, 0);
        ShowTip(brush_->TipAt(TipCount() - 1));
    }
}

void BrushEditDlg::OnInit() {
    RestoreWindowPos(window_, "EditBrushes");
    ModalDisableWindows(window_, true);
    FillModeCombos();
    for (size_t v = 0; v < 4; ++v) {
        const bed::Variation& var = bed::kVariations[v];
        for (size_t k = 0; k < 2; ++k) {
            auto slider = std::make_unique<PopupSlider>();
            // A slider that fails to attach is dropped and its slot stays null, so users of
            // sliders_ test the slot first. The first value's field is combo + 2 and the second's
            // combo + 5.
            if (slider->Attach(plat::dlgItem(window_, var.combo + (k ? 5 : 2)), var.sliderMin, var.sliderMax,
                               var.initial, var.lower, var.upper, var.wrap))
                sliders_[v * 2 + k] = std::move(slider);
        }
    }
    BuildSymbolMenu();
    SetButtonPictures();
    // Setting the text may send a change notification; with showing_ set, OnCommand ignores it and
    // the brush keeps its name object.
    showing_ = true;
    plat::setDlgItemText(window_, kBrushEditName, brush_ ? bed::NameText(brush_->GetName()) : std::string());
    showing_ = false;
    FillTipList();
    UpdateBrushPreview();
    if (plat::WindowId name = plat::dlgItem(window_, kBrushEditName)) {
        // With the whole name selected, typing replaces it at once. DialogProc then answers 0 for
        // the opening message, which leaves the focus here.
        plat::setFocus(name);
        plat::send(name, plat::Ev::Control, plat::EM_SETSEL, 0, -1);
    }
}

void BrushEditDlg::SetButtonPictures() {
    const plat::Module* script = GetScriptModule();
    if (!script)
        return;
    const plat::Bitmap add = script->bitmap(plat::ResId(bed::kAddBitmap));
    if (!add.empty())
        bed::Send(window_, kBrushEditAdd, plat::BM_SETIMAGE, plat::IMAGE_BITMAP, reinterpret_cast<intptr_t>(&add));
    const uint32_t buttons[3] = {kBrushEditRemove, kBrushEditUp, kBrushEditDown};
    const uint32_t ids[3] = {bed::kRemoveIcon, bed::kUpIcon, bed::kDownIcon};
    for (size_t i = 0; i < 3; ++i) {
        const plat::Bitmap image = script->icon(plat::ResId(ids[i]), 16);
        // A missing picture is passed over and the button keeps its look. The icons made here stay
        // in icons_ until the window is destroyed, as the buttons go on using them.
        if (image.empty())
            continue;
        icons_[i] = plat::createIcon(image);
        if (icons_[i])
            bed::Send(window_, buttons[i], plat::BM_SETIMAGE, plat::IMAGE_ICON, static_cast<intptr_t>(icons_[i]));
    }
}

void BrushEditDlg::ShowTip(BrushTip* tip) {
    // Set before the window test, so that the core's operations have a current tip even when no
    // dialog is open.
    tip_ = tip;
    if (!window_)
        return;
    // While this is set, OnCommand ignores the notifications of fields being filled here, which
    // would otherwise be taken for the user's edits and written back into the tip.
    showing_ = true;
    const bool on = tip != nullptr;
    // Relies on the controls from the remove button to the one after the count having consecutive
    // ids. The whole block is switched first; UpdateModeControls then turns off what the tip's
    // modes do not use, so it has to come later.
    for (uint32_t id = kBrushEditRemove; id <= kBrushEditCount + 1; ++id)
        bed::Enable(window_, id, on);
    FillModeCombos();
    if (tip) {
        plat::checkRadioButton(window_, kBrushEditStretch, kBrushEditRepeat,
                               tip->mode == kBrushTipRepeat ? kBrushEditRepeat : kBrushEditStretch);
        plat::checkDlgButton(window_, kBrushEditFollowPath, tip->followPath ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        plat::setDlgItemText(window_, kBrushEditCount, std::to_string(tip->count));
        for (size_t v = 0; v < 4; ++v) {
            const bed::Variation& var = bed::kVariations[v];
            // A negative mode selects the first entry.
            bed::Send(window_, var.combo, plat::CB_SETCURSEL, uintptr_t(std::max(0, tip->*var.mode)));
            if (sliders_[v * 2])
                sliders_[v * 2]->SetValue(int32_t(FixedToDouble(tip->*var.first)));
            if (sliders_[v * 2 + 1])
                sliders_[v * 2 + 1]->SetValue(int32_t(FixedToDouble(tip->*var.second)));
        }
        // Comes after the combos have been set, because it reads their selection and not the tip's
        // mode fields.
        UpdateModeControls();
    }
    showing_ = false;
    UpdateSymbolPreview();
}

void BrushEditDlg::UpdateModeControls() {
    if (!window_ || !tip_)
        return;
    for (const bed::Variation& v : bed::kVariations) {
        // Entry 0 has no second value. A combo without a selection answers -1 and is treated the
        // same way.
        const bool second = bed::Send(window_, v.combo, plat::CB_GETCURSEL) > 0;
        for (uint32_t id = v.combo + 4; id <= v.combo + 6; ++id)
            bed::Enable(window_, id, second);
    }
    // The count is a stretch tip's.
    bed::Enable(window_, kBrushEditCount, tip_->mode == kBrushTipStretch);
    bed::Enable(window_, kBrushEditCount + 1, tip_->mode == kBrushTipStretch);
}

void BrushEditDlg::UpdateBrushPreview() {
    // The preview is made anew from the brush as it stands, so a change to a tip shows only after
    // this call. A brush without tips clears it.
    brushPreview_ = brush_ && TipCount() > 0 ? MakeBrushPreview(brush_.get()) : OPtr<Element>();
    if (window_)
        plat::invalidate(plat::dlgItem(window_, kBrushEditBrushPreview), static_cast<const plat::Rect*>(nullptr), true);
}

void BrushEditDlg::UpdateSymbolPreview() {
    symbolPreview_ = tip_ && tip_->GetSymbol() ? tip_->GetSymbol()->GetContents() : nullptr;
    if (window_)
        plat::invalidate(plat::dlgItem(window_, kBrushEditSymbolPreview), static_cast<const plat::Rect*>(nullptr),
                         true);
}

void BrushEditDlg::RemoveTip() {
    // Read before the core removes the tip, since the item to delete must be the one that was
    // selected then.
    const intptr_t item = bed::Send(window_, kBrushEditTips, plat::LB_GETCURSEL);
    BrushEditDlgCore::RemoveTip();
    if (!window_ || item < 0)
        return;
    bed::Send(window_, kBrushEditTips, plat::LB_DELETESTRING, uintptr_t(item));
    if (TipCount() == 0) {
        bed::Enable(window_, plat::IDOK, false);
        return;
    }
    // The item above the removed one is selected next, or the new top item when the top was
    // removed. With four tips, removing item 2 selects item 1, which among the remaining three is
    // tip 3 - 1 - 1 = 1.
    const int32_t next = std::max<int32_t>(int32_t(item) - 1, 0);
    bed::Send(window_, kBrushEditTips, plat::LB_SETCURSEL, uintptr_t(next));
    ShowTip(brush_->TipAt(TipCount() - next - 1));
}

void BrushEditDlg::MoveTip(bool up) {
    const int32_t before = IndexOfTip(tip_);
    BrushEditDlgCore::MoveTip(up);
    const int32_t after = IndexOfTip(tip_);
    // Equal indices mean that nothing moved: the tip was at the end already, or there is no tip
    // and both are -1.
    if (!window_ || before == after || after < 0)
        return;
    // The move leaves the count as it was, so both indices can be converted now. Of three tips,
    // one going from index 1 to 2 goes from item 1 to item 0.
    const intptr_t from = ItemOfIndex(before);
    const std::string name = tip_->GetSymbol() ? bed::NameText(tip_->GetSymbol()->GetName()) : std::string();
    bed::Send(window_, kBrushEditTips, plat::LB_DELETESTRING, uintptr_t(from));
    const intptr_t to = ItemOfIndex(after);
    bed::Send(window_, kBrushEditTips, plat::LB_INSERTSTRING, uintptr_t(to), reinterpret_cast<intptr_t>(name.c_str()));
    // The item was deleted and inserted anew, so its data and its selection have to be set again.
    bed::Send(window_, kBrushEditTips, plat::LB_SETITEMDATA, uintptr_t(to), reinterpret_cast<intptr_t>(tip_));
    bed::Send(window_, kBrushEditTips, plat::LB_SETCURSEL, uintptr_t(to));
    UpdateBrushPreview();
}

void BrushEditDlg::AddFromMenu(int32_t index) {
    BrushTip* tip = AddTip(index);
    if (!tip)
        return;
    const std::string name = tip->GetSymbol() ? bed::NameText(tip->GetSymbol()->GetName()) : std::string();
    // The new tip goes to item 0, the place of the brush's last tip, and so the other items keep
    // matching their tips.
    bed::Send(window_, kBrushEditTips, plat::LB_INSERTSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
    bed::Send(window_, kBrushEditTips, plat::LB_SETITEMDATA, 0, reinterpret_cast<intptr_t>(tip));
    bed::Send(window_, kBrushEditTips, plat::LB_SETCURSEL, 0);
    ShowTip(tip);
    bed::Enable(window_, plat::IDOK, true);
    UpdateBrushPreview();
}

void BrushEditDlg::StoreSliderValue(uint32_t id) {
    PopupSlider* slider = SliderFor(id);
    if (!slider || !tip_)
        return;
    for (const bed::Variation& v : bed::kVariations) {
        if (id != v.combo + 2 && id != v.combo + 5)
            continue;
        int32_t value = slider->GetValue();
        // Spacing and size must be at least 1; angle and offset may be zero or negative. A
        // corrected value is written back so that the field shows what is stored.
        const bool atLeastOne = v.combo == kBrushEditSpacingMode || v.combo == kBrushEditSizeMode;
        if (atLeastOne && value < 1) {
            value = 1;
            slider->SetValue(1);
        }
        (tip_->*(id == v.combo + 2 ? v.first : v.second)) = value * kFixedOne;
    }
    UpdateBrushPreview();
}

void BrushEditDlg::OnCommand(uint32_t id, uint32_t note) {
    switch (id) {
    case plat::IDOK:
        // A rejected name keeps the dialog open and puts the focus back on the name field for
        // correction.
        if (ValidateName())
            EndModalDialog(window_, 1);
        else if (plat::WindowId name = plat::dlgItem(window_, kBrushEditName))
            plat::setFocus(name);
        return;
    case plat::IDCANCEL:
        EndModalDialog(window_, 2);
        return;
    case kBrushEditName:
        // Each keystroke goes into the brush at once; the name is checked only on OK.
        if (note == plat::EN_CHANGE && !showing_)
            SetName(plat::dlgItemText(window_, kBrushEditName));
        return;
    case kBrushEditAdd: {
        plat::WindowId button = plat::dlgItem(window_, kBrushEditAdd);
        if (!button || !symbolMenu_)
            return;
        const plat::Rect r = plat::windowRect(button);
        // With TPM_RETURNCMD the choice comes back as the result and not as a command message. A
        // dismissed menu gives 0, which the test below turns away.
        const uint32_t chosen =
            plat::trackPopup(symbolMenu_, plat::TPM_RETURNCMD | plat::TPM_LEFTALIGN, {r.left, r.bottom - 1}, window_);
        if (chosen >= kBrushEditSymbolCommand)
            AddFromMenu(int32_t(chosen - kBrushEditSymbolCommand));
        return;
    }
    case kBrushEditTips:
        if (note == plat::LBN_SELCHANGE) {
            const intptr_t item = bed::Send(window_, kBrushEditTips, plat::LB_GETCURSEL);
            // Item 0 stands for the last tip, so the item is counted back from the end: with three
            // tips, item 1 is tip 3 - 1 - 1 = 1.
            if (item >= 0 && item < TipCount())
                ShowTip(brush_->TipAt(TipCount() - int32_t(item) - 1));
        }
        return;
    case kBrushEditRemove:
        RemoveTip();
        return;
    case kBrushEditUp:
    case kBrushEditDown:
        MoveTip(id == kBrushEditUp);
        return;
    case kBrushEditStretch:
    case kBrushEditRepeat:
        if (!showing_ && tip_) {
            SetMode(id == kBrushEditRepeat ? kBrushTipRepeat : kBrushTipStretch);
            UpdateBrushPreview();
        }
        return;
    case kBrushEditFollowPath:
        if (tip_) {
            SetFollowPath(plat::isDlgButtonChecked(window_, kBrushEditFollowPath) == plat::BST_CHECKED);
            // SetFollowPath finishes with the tip's CheckBendable, so the box is set from the
            // tip's flag afterwards and does not simply keep the clicked state.
            plat::checkDlgButton(window_, kBrushEditFollowPath,
                                 tip_->followPath ? plat::BST_CHECKED : plat::BST_UNCHECKED);
            UpdateBrushPreview();
        }
        return;
    case kBrushEditCount:
        if (note == plat::EN_KILLFOCUS && tip_ && !showing_) {
            // Text without a leading number reads as 0 and becomes 1; 700 becomes 500. The field
            // is rewritten only when clamping changed the number.
            const long typed = std::strtol(plat::dlgItemText(window_, kBrushEditCount).c_str(), nullptr, 10);
            const int32_t count = int32_t(std::clamp<long>(typed, 1, bed::kMaxCount));
            if (count != typed)
                plat::setDlgItemText(window_, kBrushEditCount, std::to_string(count));
            SetCount(count);
        }
        return;
    default:
        break;
    }
    // What is left are the variation controls, which do nothing while a tip is being displayed or
    // when none is selected.
    if (showing_ || !tip_)
        return;
    for (const bed::Variation& v : bed::kVariations) {
        if (id == v.combo && note == plat::CBN_SELCHANGE) {
            // The combo's entry number is the mode itself; -1 for no selection is stored as 0. The
            // second value's field is then enabled or disabled to match.
            tip_->*v.mode = int32_t(std::max<intptr_t>(0, bed::Send(window_, v.combo, plat::CB_GETCURSEL)));
            UpdateModeControls();
            UpdateBrushPreview();
            return;
        }
        if ((id == v.combo + 2 || id == v.combo + 5) && note == plat::CBN_KILLFOCUS) {
            StoreSliderValue(id);
            return;
        }
    }
}

intptr_t BrushEditDlg::DialogProc(plat::Event& e) {
    // Standard exceptions thrown by a handler stop here and the message counts as unhandled, so
    // they do not pass through the modal message loop.
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            window_ = e.window;
            OnInit();
            return 0;
        case plat::Ev::Command:
            // The notification code is the high word of wparam; the control's id arrives in the
            // event's code.
            OnCommand(e.code, uint32_t(plat::hiWord(uintptr_t(e.wparam))));
            return 1;
        case plat::Ev::DrawItem: {
            const auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam);
            if (!item || !item->dc ||
                (item->ctlId != kBrushEditSymbolPreview && item->ctlId != kBrushEditBrushPreview))
                return 0;
            plat::Rect r = item->rect;
            item->dc->fillRect(r, plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
            plat::drawEdge(*item->dc, r, plat::EDGE_SUNKEN, plat::BF_RECT);
            Element* art = item->ctlId == kBrushEditSymbolPreview ? symbolPreview_.get() : brushPreview_.get();
            if (art) {
                // Inside the two-pixel edge and three pixels more.
                const plat::Rect in{r.left + 5, r.top + 5, r.right - 5, r.bottom - 5};
                DrawSymbolPreview(*item->dc, in, art);
            }
            return 1;
        }
        case plat::Ev::Help:
            ShowHelpTopic(bed::kHelpTopic);
            return 1;
        case plat::Ev::Close:
            EndModalDialog(e.window, 2);
            return 1;
        case plat::Ev::Destroy:
            // The position can be read only while the window still exists. The next call undoes
            // the ModalDisableWindows of OnInit.
            SaveWindowPos(e.window, "EditBrushes");
            ModalDisableWindows(e.window, false);
            for (auto& slider : sliders_)
                slider.reset();
            if (symbolMenu_) {
                plat::destroyMenu(symbolMenu_);
                // Cleared so that the destructor does not destroy the menu a second time.
                symbolMenu_ = 0;
            }
            for (plat::IconId& icon : icons_)
                if (icon) {
                    plat::destroyIcon(icon);
                    icon = 0;
                }
            return 0;
        default:
            if (e.kind == plat::Ev::User && e.code == bed::kHelpMessage) {
                ShowHelpTopic(bed::kHelpTopic);
                return 1;
            }
            return 0;
        }
    } catch (const std::exception&) {
        return 0;
    }
}

// ---- The operations of the brush stroke page

namespace brush_edit_detail {

// While a brush is made or edited, new objects belong to the main
// document (a symbol's editing window may be current) and copies of brush
// strokes are made for it; the current document context is restored after.
class MainDocumentScope {
public:
    explicit MainDocumentScope(DocMan* document) {
        DocMan* main = document ? document->GetMainDocMan() : nullptr;
        // A document that answers no main document stands for itself.
        if (!main)
            main = document;
        scope_.Enter(main);
        SetBrushGenerationDocument(main);
    }

private:
    CurrentDocContextScope scope_;
};

bool RunNewBrush(MList* list, bool apply, Fixed scale, bool fromSelection) {
    auto* brushes = ObjectCast<BrushList>(list);
    DocMan* document = GetCurrentDocMan();
    if (!brushes || !document)
        return false;
    // Declared before the name, brush and dialog, so it outlasts them and they are both made and
    // destroyed within the main document's context.
    MainDocumentScope scope(document);
    // The suggested name is already unique, so accepting it unchanged passes ValidateName without
    // a lookup.
    OPtr<Object> name = brushes->MakeUniqueName();
    OPtr<Brush> brush(NewBrush(name.get()));
    BrushEditDlg dialog;
    dialog.SetBrush(brush.get());
    OPtr<Command> symbolCommand;
    // The selection becomes a tip before the dialog opens, so OK is available from the start. If
    // that fails or is cancelled, the dialog does not appear.
    if (fromSelection && !dialog.AddTipFromSelection(document, &symbolCommand))
        return false;
    if (!dialog.Run())
        return false;
    // Success is judged by the list having grown, so the list has to be the one that the command
    // adds the brush to.
    const int32_t before = brushes->Count();
    // This branch does not use apply or scale; the one caller that works from the selection passes
    // false and 0 for them.
    if (fromSelection)
        AddNewBrushWith(document, brush.get(), symbolCommand.get());
    else
        AddNewBrush(document, brush.get(), apply, scale);
    return brushes->Count() > before;
}

}  // namespace brush_edit_detail

bool RunNewBrushDialog(MList* list, bool fromSelection) { return bed::RunNewBrush(list, false, 0, fromSelection); }

bool RunNewBrushAndApplyDialog(MList* list, Fixed scale) { return bed::RunNewBrush(list, true, scale, false); }

void CreateBrushFromSelection() {
    // Without a current document there is no brush list and nothing happens.
    if (MList* list = bed::CurrentBrushes())
        RunNewBrushDialog(list, true);
}

void SetFromSelectionAnswerForTesting(BrushInUseQuestion question) { bed::State().fromSelection = question; }

void DeleteBrush(DocMan* document, Brush* brush) {
    if (!document || !brush)
        return;
    // Use by a style rules deletion out altogether, so it is tested before the user is asked
    // anything.
    if (IsBrushUsedByStyle(brush)) {
        ShowWarning(bed::kStyleBrushWarning, 0);
        return;
    }
    // A brush that is not in use is deleted without a question, as if the answer had been Yes. For
    // a brush in use, Yes passes true to the command and No passes false.
    int32_t answer = plat::IDYES;
    if (IsBrushInUse(brush, true)) {
        BrushInUseQuestion question = bed::State().deletion;
        answer = question ? question()
                          : ShowAlertDialog(LoadListString(kBrushQuestionList, 3), bed::kDeleteAlert, bed::FrameWindow());
        if (answer == plat::IDCANCEL)
            return;
    }
    DeleteBrushCommand(document, brush, answer == plat::IDYES);
}

void SetDeleteBrushAnswerForTesting(BrushInUseQuestion question) { bed::State().deletion = question; }

void OfferNewBrush(DocMan* document, MList* list) {
    Block* block = document ? document->AccessBlock() : nullptr;
    if (!block || !list)
        return;
    // Without symbols there is nothing to make a tip from, so the question is left out and No
    // leads straight to importing. Yes opens the new brush dialog and Cancel does neither.
    int32_t answer = plat::IDNO;
    if (LibraryHasSymbols(ObjectCast<MList>(block->GetSymbolLibrary()))) {
        BrushInUseQuestion question = bed::State().offer;
        answer = question ? question()
                          : ShowAlertDialog(LoadListString(kBrushQuestionList, 4), bed::kOfferAlert, bed::FrameWindow());
    }
    if (answer == plat::IDCANCEL)
        return;
    if (answer == plat::IDYES) {
        RunNewBrushDialog(list);
        return;
    }
    // The import hook is optional; when it is not set, No does nothing.
    if (GetBrushFileHooks().importBrushes)
        GetBrushFileHooks().importBrushes(list, std::string());
}

void SetOfferNewBrushAnswerForTesting(BrushInUseQuestion question) { bed::State().offer = question; }

bool RunEditBrushDialog(Brush* brush) {
    DocMan* document = GetCurrentDocMan();
    if (!brush || !document)
        return false;
    bed::MainDocumentScope scope(document);
    // The dialog edits a copy, so cancelling leaves the document's brush as it was.
    OPtr<Brush> clone(static_cast<Brush*>(brush->Clone()));
    BrushEditDlg dialog;
    dialog.SetBrush(clone.get());
    // Accepting without a difference issues no command, so no empty step is made.
    if (!dialog.Run() || brush->Compare(clone.get()) == 0)
        return false;
    // Stays true for a brush that is not in use, which is not asked about. For one in use only Yes
    // keeps it true; every other answer still runs the command, with false.
    bool exchange = true;
    if (IsBrushInUse(brush, false)) {
        BrushInUseQuestion question = bed::State().question;
        const int32_t answer = question ? question()
                                        : ShowAlertDialog(LoadListString(kBrushQuestionList, 2), bed::kInUseAlert,
                                                          bed::FrameWindow());
        exchange = answer == plat::IDYES;
    }
    EditBrushCommand(document, brush, clone.get(), exchange);
    return true;
}

}  // namespace iw
