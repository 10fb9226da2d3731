/*
 * Lets the user pick one of the document's brushes and a scale, and turns the pair into a brush
 * stroke. The combo's item data are bare Brush pointers, so the document's brush list stays the
 * authority: a selection counts only while that list still holds the brush. FillBrushCombo
 * rebuilds the combo, refreshes the preview and starts observing the list; the observer methods
 * then patch single items until the page is hidden. SetAttribute hands a stroke to the aide, and
 * BuildAttribute reads brush and scale back from it.
 */
#include "Win/Panels/BrushStrokePage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Core/Command/BrushCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Win/Panels/BrushEditDialog.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/PageAides.h"
#include "Win/Panels/PanelMenus.h"
#include "Win/Panels/SymbolLibraryPanel.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "symbols/Brush.h"

namespace iw {

IW_REGISTER_CLASS(BrushLineEdit);
IW_REGISTER_CLASS(BrushLineEditAide);

namespace brush_stroke_page_detail {

// Built on the first call, so hooks can be installed from any start-up code whatever the order of
// static construction.
BrushFileHooks& Hooks() {
    static BrushFileHooks hooks;
    return hooks;
}

// Answers -1 without a window or combo, the same value a combo gives for an error or for no
// selection, so callers need only one test for a negative result.
intptr_t Combo(plat::WindowId w, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
    plat::WindowId combo = w ? plat::dlgItem(w, kBrushPageCombo) : 0;
    return combo ? plat::send(combo, plat::Ev::Control, code, wparam, lparam) : -1;
}

std::string NameOf(Brush* brush) {
    auto* name = brush ? ObjectCast<UString>(brush->GetName()) : nullptr;
    return name ? name->GetString() : std::string();
}

}  // namespace brush_stroke_page_detail

namespace bsp = brush_stroke_page_detail;

void SetBrushFileHooks(const BrushFileHooks& hooks) { bsp::Hooks() = hooks; }
const BrushFileHooks& GetBrushFileHooks() { return bsp::Hooks(); }

// 1/131072 is half of one 16.16 unit. For 33 the factor is 0.33 * 65536 = 21626.88 units; the half
// unit lifts it to 21627.38, so a conversion that drops the fraction still gets 21627, the nearest
// value.
Fixed BrushScaleFromPercent(uint32_t percent) {
    const uint32_t n = percent == 0 ? 1 : std::min<uint32_t>(percent, 400);
    return DoubleToFixed(n * 0.01 + 1.0 / 131072.0);
}

// ---- BrushLineEdit

void BrushLineEdit::SetAttribute(Object* stroke) {
    if (!ObjectCast<BrushStroke>(stroke))
        return;
    if (auto* aide = ObjectCast<BrushLineEditAide>(GetAide()))
        aide->ShowStroke(stroke);
}

// The brush can be non-null only when the aide is, so the scale is read below without a second
// test of the aide.
OPtr<Object> BrushLineEdit::BuildAttribute() {
    auto* aide = ObjectCast<BrushLineEditAide>(GetAide());
    Brush* brush = aide ? aide->GetSelectedBrush() : nullptr;
    if (!brush)
        return {};
    return OPtr<Object>(NewBrushStroke(brush, aide->GetScale()));
}

Object* BrushLineEdit::CreateAide() { return MakePageAide<BrushLineEditAide>(this, classid::kBrushLineEditAide); }

// ---- BrushLineEditAide

BrushLineEditAide::~BrushLineEditAide() {
    // The list was given a plain pointer to this aide, so it has to forget it before the aide is
    // gone.
    Observe(nullptr);
    if (menu_)
        FreePanelMenu(menu_);
    menu_ = 0;
}

VeltoAide* BrushLineEditAide::InitAide(int32_t classId) {
    LineEdAide::InitAide(classId);
    LoadNestedSheet(PageFamily::kStroke, GetStyleHostWindow() ? kBrushStrokeStyleTemplate : kBrushStrokeTemplate);
    return this;
}

void BrushLineEditAide::OnSheetInit() {
    plat::WindowId w = Window();
    if (!w)
        return;
    // Loaded once and kept if the sheet is initialised again; the destructor frees it.
    if (!menu_)
        menu_ = LoadPanelMenu(w, kBrushPageOptions, kBrushStrokeMenu);
    plat::setDlgItemText(w, kBrushPageScale, "100");
    FillBrushCombo();
}

void BrushLineEditAide::Shown() {
    LineEdAide::Shown();
    // A document without brushes is offered a first one (from its symbols
    // or a brush file) before the list is shown.
    DocMan* document = GetCurrentDocMan();
    MList* list = BrushListOf();
    if (document && !document->IsSubDocument() && list && list->Count() == 0 && Window())
        OfferNewBrush(document, list);
    // Needed even when nothing was offered: the list is not observed while the page is hidden, so
    // changes made meanwhile are caught up here, and observing starts again.
    FillBrushCombo();
}

void BrushLineEditAide::Hidden() {
    Observe(nullptr);
    LineEdAide::Hidden();
}

// Keeps at most one registration: the same list again is a no-op, and the old list is told while
// observed_ still holds it, because the assignment may drop the last reference. Null just ends the
// observing.
void BrushLineEditAide::Observe(BrushList* list) {
    if (observed_.get() == list)
        return;
    if (observed_)
        observed_->RemoveListObserver(this);
    observed_ = OPtr<BrushList>(list);
    if (observed_)
        observed_->AddListObserver(this);
}

// Searches by pointer rather than by name, since two brushes may share a name. A null brush gives
// a count of 0 and so -1.
intptr_t BrushLineEditAide::ItemOf(Object* brush) const {
    plat::WindowId w = Window();
    const intptr_t count = brush ? bsp::Combo(w, plat::CB_GETCOUNT) : 0;
    for (intptr_t i = 0; i < count; ++i)
        if (reinterpret_cast<Object*>(bsp::Combo(w, plat::CB_GETITEMDATA, uintptr_t(i))) == brush)
            return i;
    return -1;
}

// A brush that already has an item is left alone, so a notice that arrives after a refill makes no
// second entry.
void BrushLineEditAide::BrushAdded(Object* object) {
    auto* brush = ObjectCast<Brush>(object);
    plat::WindowId w = Window();
    if (!brush || !w || ItemOf(brush) >= 0)
        return;
    const std::string name = bsp::NameOf(brush);
    const intptr_t at = bsp::Combo(w, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
    if (at >= 0)
        bsp::Combo(w, plat::CB_SETITEMDATA, uintptr_t(at), reinterpret_cast<intptr_t>(brush));
}

void BrushLineEditAide::BrushRemoved(Object* brush) {
    plat::WindowId w = Window();
    const intptr_t at = w ? ItemOf(brush) : -1;
    if (at < 0)
        return;
    // Read before the item goes, because deleting it changes what the combo reports as selected.
    const bool wasSelected = bsp::Combo(w, plat::CB_GETCURSEL) == at;
    bsp::Combo(w, plat::CB_DELETESTRING, uintptr_t(at));
    // The brush is still listed while it is told: the preview must not show
    // it again.
    if (wasSelected) {
        bsp::Combo(w, plat::CB_SETCURSEL, uintptr_t(-1));
        preview_ = OPtr<Element>();
        plat::invalidate(plat::dlgItem(w, kBrushPagePreview), static_cast<const plat::Rect*>(nullptr), true);
    }
}

// A combo has no message to rename an item, so the item is deleted and put back at the same index
// with its pointer set anew. The other items end up where they were, so the selected index saved
// before the deletion is still right afterwards.
void BrushLineEditAide::BrushChanged(Object* object) {
    auto* brush = ObjectCast<Brush>(object);
    plat::WindowId w = Window();
    const intptr_t at = w && brush ? ItemOf(brush) : -1;
    if (at < 0)
        return;
    const intptr_t selected = bsp::Combo(w, plat::CB_GETCURSEL);
    bsp::Combo(w, plat::CB_DELETESTRING, uintptr_t(at));
    const std::string name = bsp::NameOf(brush);
    const intptr_t put = bsp::Combo(w, plat::CB_INSERTSTRING, uintptr_t(at), reinterpret_cast<intptr_t>(name.c_str()));
    if (put >= 0)
        bsp::Combo(w, plat::CB_SETITEMDATA, uintptr_t(put), reinterpret_cast<intptr_t>(brush));
    if (selected >= 0)
        bsp::Combo(w, plat::CB_SETCURSEL, uintptr_t(selected));
    // Only a change to the chosen brush can alter the preview.
    if (selected == at)
        UpdatePreview();
}

// A sub-document uses the brush list of its main document. Null when there is no document, block
// or list, which callers must expect.
MList* BrushLineEditAide::BrushListOf() const {
    DocMan* document = GetCurrentDocMan();
    if (document && document->IsSubDocument())
        document = document->GetMainDocMan();
    Block* block = document ? document->AccessBlock() : nullptr;
    return block ? ObjectCast<MList>(block->GetBrushList()) : nullptr;
}

Brush* BrushLineEditAide::GetSelectedBrush() const {
    plat::WindowId w = Window();
    const intptr_t index = bsp::Combo(w, plat::CB_GETCURSEL);
    if (index < 0)
        return nullptr;
    auto* brush = reinterpret_cast<Object*>(bsp::Combo(w, plat::CB_GETITEMDATA, uintptr_t(index)));
    // Only a brush still listed counts (the list may have changed under the
    // combo).
    MList* list = BrushListOf();
    // Membership is tested before the cast looks at the object: the combo does not retain its
    // brushes, so the pointer may outlive the brush it named.
    return list && list->IndexOf(brush) >= 0 ? ObjectCast<Brush>(brush) : nullptr;
}

// Text that does not start with a number reads as 0 and so becomes 1 %; "250 %" reads as 250. The
// cap of 100000 comes before the narrowing to 32 bits, where 4294967297 would otherwise wrap to 1
// instead of ending at 400 %.
Fixed BrushLineEditAide::GetScale() const {
    plat::WindowId w = Window();
    const std::string text = w ? plat::dlgItemText(w, kBrushPageScale) : std::string();
    const unsigned long n = std::strtoul(text.c_str(), nullptr, 10);
    return BrushScaleFromPercent(uint32_t(std::min<unsigned long>(n, 100000)));
}

void BrushLineEditAide::FillBrushCombo() {
    plat::WindowId w = Window();
    if (!w)
        return;
    // Has to be read before the reset, which empties the combo and its selection.
    Brush* kept = GetSelectedBrush();
    bsp::Combo(w, plat::CB_RESETCONTENT);
    MList* list = BrushListOf();
    // Item 0 is the fallback when the earlier brush has left the list or nothing was chosen.
    int32_t select = 0;
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        auto* brush = ObjectCast<Brush>(list->At(i));
        if (!brush)
            continue;
        const std::string name = bsp::NameOf(brush);
        const intptr_t at = bsp::Combo(w, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
        if (at >= 0) {
            bsp::Combo(w, plat::CB_SETITEMDATA, uintptr_t(at), reinterpret_cast<intptr_t>(brush));
            if (brush == kept)
                select = int32_t(at);
        }
    }
    if (bsp::Combo(w, plat::CB_GETCOUNT) > 0)
        bsp::Combo(w, plat::CB_SETCURSEL, uintptr_t(select));
    // Follows the selection, since the preview is made from the brush the combo now reports.
    UpdatePreview();
    Observe(ObjectCast<BrushList>(list));
}

void BrushLineEditAide::ShowStroke(Object* object) {
    auto* stroke = ObjectCast<BrushStroke>(object);
    plat::WindowId w = Window();
    if (!stroke || !w)
        return;
    // A stroke can be shown before the page was filled; without items there would be nothing to
    // match its brush against.
    if (bsp::Combo(w, plat::CB_GETCOUNT) <= 0)
        FillBrushCombo();
    const intptr_t count = bsp::Combo(w, plat::CB_GETCOUNT);
    for (intptr_t i = 0; i < count; ++i)
        if (reinterpret_cast<Object*>(bsp::Combo(w, plat::CB_GETITEMDATA, uintptr_t(i))) == stroke->GetBrush()) {
            bsp::Combo(w, plat::CB_SETCURSEL, uintptr_t(i));
            break;
        }
    UpdatePreview();
    plat::setDlgItemText(w, kBrushPageScale, std::to_string(int64_t(FixedToDouble(stroke->GetScale()) * 100.0)));
}

// Makes the artwork anew and keeps it in preview_; the drawing itself happens later, when the
// invalidated control asks for it in OnSheetOther.
void BrushLineEditAide::UpdatePreview() {
    Brush* brush = GetSelectedBrush();
    preview_ = brush ? MakeBrushPreview(brush) : OPtr<Element>();
    if (plat::WindowId w = Window())
        plat::invalidate(plat::dlgItem(w, kBrushPagePreview), static_cast<const plat::Rect*>(nullptr), true);
}

// The commands sit in the first submenu, so that is where they are greyed. RunMenuCommand tests
// for its brush, list and hook again and does not depend on this having run.
void BrushLineEditAide::PrepareMenu(plat::MenuId menu) {
    plat::MenuId sub = menu ? plat::subMenu(menu, 0) : 0;
    if (!sub)
        return;
    const bool brush = GetSelectedBrush() != nullptr;
    const bool list = BrushListOf() != nullptr;
    auto grey = [&](uint32_t id, bool off) { plat::enableMenuItem(sub, id, off ? plat::MF_GRAYED : plat::MF_ENABLED); };
    grey(kBrushMenuNew, !list);
    grey(kBrushMenuEdit, !brush);
    grey(kBrushMenuDelete, !brush);
    grey(kBrushMenuDuplicate, !brush);
    grey(kBrushMenuImport, !list || !bsp::Hooks().importBrushes);
    grey(kBrushMenuExport, !list || !bsp::Hooks().exportBrushes);
}

// True means the id belongs to the menu, not that something was done: delete without a brush also
// answers true.
bool BrushLineEditAide::RunMenuCommand(uint32_t id) {
    DocMan* document = GetCurrentDocMan();
    Brush* brush = GetSelectedBrush();
    MList* list = BrushListOf();
    switch (id) {
    case kBrushMenuDelete:
        if (document && brush) {
            DeleteBrush(document, brush);
            // If the removal notice has left the combo with no selection, this refill chooses the
            // first remaining brush.
            FillBrushCombo();
        }
        return true;
    case kBrushMenuDuplicate:
        if (document && brush) {
            DuplicateBrushAndApply(document, brush, GetScale());
            FillBrushCombo();
        }
        return true;
    case kBrushMenuImport:
        if (list && bsp::Hooks().importBrushes) {
            bsp::Hooks().importBrushes(list, std::string());
            // The imported brushes show at once.
            FillBrushCombo();
        }
        return true;
    case kBrushMenuExport:
        if (list && bsp::Hooks().exportBrushes)
            bsp::Hooks().exportBrushes(list);
        return true;
    case kBrushMenuNew:
        if (list && RunNewBrushAndApplyDialog(list, GetScale())) {
            FillBrushCombo();
            // The new brush, last in the list, is the one chosen.
            if (plat::WindowId w = Window(); w && list->Count() > 0) {
                // Uses a list position as a combo position, which holds as long as the list
                // contains only brushes and the combo keeps their order.
                bsp::Combo(w, plat::CB_SETCURSEL, uintptr_t(list->Count() - 1));
                UpdatePreview();
            }
        }
        return true;
    case kBrushMenuEdit:
        if (brush) {
            RunEditBrushDialog(brush);
            FillBrushCombo();
        }
        return true;
    default:
        return false;
    }
}

intptr_t BrushLineEditAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    plat::WindowId w = Window();
    // Holds a reference for the whole command, so the page stays alive through whatever Apply sets
    // off.
    OPtr<LineEd> page(ObjectCast<LineEd>(GetPage()));
    if (!w || !page)
        return 0;
    switch (id) {
    case plat::IDOK:
        ApplyAndActivate();
        return 1;
    case kBrushPageOptions:
        if (menu_) {
            PrepareMenu(menu_);
            TrackPanelMenu(w, kBrushPageOptions, menu_, 0);
        }
        return 1;
    case kBrushPageCombo:
        if (note != plat::CBN_SELCHANGE)
            return 0;
        page->Apply();
        UpdatePreview();
        return 1;
    case kBrushPageScale:
        // Waits until the field is left. Applying at each keystroke would turn a typed 150 into
        // strokes of 1 %, 15 % and 150 %.
        if (note != plat::EN_KILLFOCUS)
            return 0;
        page->Apply();
        return 1;
    default:
        // Menu ids 200 to 205 do not overlap the control ids 100 to 103, so both can arrive
        // through this one switch.
        return RunMenuCommand(id) ? 1 : 0;
    }
}

intptr_t BrushLineEditAide::OnSheetOther(plat::Event& e) {
    if (e.kind != plat::Ev::DrawItem)
        return 0;
    const auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam);
    if (!item || item->ctlId != kBrushPagePreview || !item->dc)
        return 0;
    plat::Rect r = item->rect;
    item->dc->fillRect(r, plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
    plat::drawEdge(*item->dc, r, plat::EDGE_SUNKEN, plat::BF_RECT);
    if (preview_) {
        // The inset keeps the artwork clear of the sunken edge: a 100 x 60 control leaves 90 x 50.
        // Without a preview only the empty frame is drawn, and the event still counts as handled.
        const plat::Rect in{r.left + 5, r.top + 5, r.right - 5, r.bottom - 5};
        DrawSymbolPreview(*item->dc, in, preview_.get());
    }
    return 1;
}

}  // namespace iw
