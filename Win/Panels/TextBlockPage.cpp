/*
 * Edits a text block through one dialog page that swaps between three nested sheets: frame,
 * columns and copyfit. The editor hands the shown element to its aide, which fills the sheet on
 * view, and on apply the aide writes that same sheet into the copy the editor was given. The
 * nested sheets are made on the first load that has units, a window and a block, since the page
 * window must exist before them. The last sheet shown and the two automatic sizing toggles live in
 * one static state shared by all pages, so a new page opens on the sheet used last.
 */
#include "Win/Panels/TextBlockPage.h"

#include <algorithm>
#include <iterator>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/PageAides.h"
#include "Win/Panels/TextAttrPanel.h"
#include "panel-library/kui32.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "text/TextInPath.h"
#include "text/composition/TextColumn.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"

namespace iw {

IW_REGISTER_CLASS(TFBlkEd);
IW_REGISTER_CLASS(TFBlkEdAide);

namespace textblockpage_detail {

namespace pf = pagefields;

// One instance serves the whole process. A lastSheet of -1 means no sheet was shown yet. The
// toggles belong to the frame sheet filled last, as LoadFrame overwrites them from its block.
struct State {
    int16_t lastSheet = -1;
    int32_t toggles = 0;  // bit 1 automatic width, bit 2 automatic height
};
State& TheState() {
    static State state;
    return state;
}

// An id here serves three ways: as the dialog resource to load, as the UID of the nested sheet and
// as the button on the page that selects it. Sheets are loaded in this order.
constexpr int16_t kSheets[] = {kFrameSheet, kBlockColumnsSheet, kBlockCopyfitSheet};

bool IsSheet(int32_t id) { return std::find(std::begin(kSheets), std::end(kSheets), id) != std::end(kSheets); }

// The insets a block edits: its path's with a shape path.
struct InsetTags {
    TagId left, top, right, bottom;
};
// LoadFrame and StoreFrame both pick their tags here, so the insets shown are the ones written
// back.
InsetTags InsetsOf(TextFormatter* block) {
    if (block->GetPath())
        return {tag::kPathInsetLeft, tag::kPathInsetTop, tag::kPathInsetRight, tag::kPathInsetBottom};
    return {tag::kInsetLeft, tag::kInsetTop, tag::kInsetRight, tag::kInsetBottom};
}

// The field shows the scaled value; Store takes the scale off again. Callers pass axis 0 for the
// left position, 1 for the top and 2 for sizes and insets.
void Show(plat::WindowId w, uint32_t id, TextFormatter* b, TagId t, UnitHandler* u, int32_t axis) {
    pf::ShowMeasure(w, id, b->ApplyScaleToTags(t, nullptr), u, axis);
}

// A field that can't be read leaves its tag as it was. The lower limit applies to the value as
// typed, before the scale is removed: with low 0, an entry of -5 is stored as 0.
void Store(plat::WindowId w, uint32_t id, TextFormatter* b, TagId t, UnitHandler* u, int32_t axis, Fixed low) {
    Fixed v = 0;
    if (pf::ReadMeasure(w, id, u, &v, axis))
        b->RemoveScaleFromTags(t, std::max(v, low), nullptr);
}

}  // namespace textblockpage_detail

namespace tbd = textblockpage_detail;

int16_t LastTextBlockSheet() { return tbd::TheState().lastSheet; }
int32_t TextBlockAutoToggles() { return tbd::TheState().toggles; }
void ResetTextBlockPageForTesting() { tbd::TheState() = {}; }

// ---- TFBlkEd

void TFBlkEd::SetElement(Element* element) {
    ElemEd::SetElement(element);
    if (auto* aide = ObjectCast<TFBlkEdAide>(GetAide()))
        aide->LoadFromElement(blockpages::AsContainer(element));
}

// Runs on the copy, not on the element shown. The field values go in first, because the bounding
// box, the wrap shape and the copyfit below all depend on them.
void TFBlkEd::ApplyToCopy(Element* copy) {
    auto* aide = ObjectCast<TFBlkEdAide>(GetAide());
    TextFormatter* block = blockpages::AsContainer(copy);
    if (!aide || !block)
        return;
    aide->StoreToElement(block);
    block->InvalidateBBox();
    if (block->IsKindOf(classid::kTextInPath))
        static_cast<TextColumn*>(block)->UpdateWrapShape();
    // StoreToElement sets this too, but it returns early without units or a sheet window, so it is
    // set here in either case.
    PutTagBool(block, tag::kRecompose, true);
    // A linked chain copyfits as a whole on the command's copies.
    if (GetTagBool(block, tag::kCopyfitPending) && (block->Next() || block->Previous()))
        block->CopyfitChain(block, WritingCommand());
}

Object* TFBlkEd::CreateAide() {
    return MakePageAide<TFBlkEdAide>(this, classid::kTFBlkEdAide);
}

// ---- TFBlkEdAide

TFBlkEdAide::~TFBlkEdAide() {
    KUISheet* page = GetSheet();
    if (!page || !KUISheetIsLive(page))
        return;
    for (int32_t i = 0; i < page->GetPanelSheetCount(); ++i)
        if (KUISheet* sub = page->GetSheet(i); sub && KUISheetIsLive(sub))
            sub->SetSheetWndProc(nullptr);
}

VeltoAide* TFBlkEdAide::InitAide(int32_t classId) {
    ElemEdAide::InitAide(classId);
    // Only remembers which sheet is wanted; nothing is shown until LoadSubSheets runs. It may be
    // -1, which falls back to the frame sheet there.
    sheet_ = tbd::TheState().lastSheet;
    flowOrder_ = int32_t(textpanel::kColumnsFirst);
    LoadNestedSheet(PageFamily::kElement, kTextBlockPageTemplate);
    return this;
}

void TFBlkEdAide::OnSheetInit() {
    // The sheets come with the first element shown: their manager's
    // window is still being made here.
}

// Safe to call on each load: once the page has nested sheets it returns at once. It also waits
// until the page has a window handle.
void TFBlkEdAide::LoadSubSheets() {
    KUISheet* page = GetSheet();
    if (!page || !KUISheetIsLive(page) || !page->GetHandle() || page->GetPanelSheetCount() > 0)
        return;
    TFBlkEdAide* self = this;
    for (int16_t id : tbd::kSheets) {
        // The id is captured by value because the loop variable changes. The validity test makes
        // an event that arrives after the aide is gone return 0 without touching it.
        plat::WndProc proc = [self, id](plat::Event& e) -> intptr_t {
            return IsValidObject(self) ? self->SubSheetEvent(id, e) : 0;
        };
        KUISheet* made = page->LoadKUISheet(plat::ResId(uint32_t(id)), static_cast<Object*>(this), proc);
        if (made)
            page->SetSheetUID(page->GetSheetIndex(made), long(id));
    }
    // The manager selected its first sheet: the one to show comes next.
    const int16_t wanted = sheet_ < 0 ? kFrameSheet : sheet_;
    // Clearing this forces ShowSheet to do its full work. If the wanted sheet were the one the
    // manager already selected, ShowSheet would otherwise return early and leave the buttons
    // unchecked.
    sheet_ = -1;
    ShowSheet(wanted);
}

// Returns true only when the sheet was switched. An unknown id, a sheet already on view or one
// that wasn't loaded changes nothing, so sheet_ and the remembered sheet keep their values.
bool TFBlkEdAide::ShowSheet(int16_t sheetId) {
    KUISheet* page = GetSheet();
    if (!page || !KUISheetIsLive(page) || !tbd::IsSheet(sheetId))
        return false;
    if (sheetId == sheet_ && page->GetCurrentSheetUID() == long(sheetId))
        return false;
    if (!page->FindSheet(long(sheetId)))
        return false;
    tbd::TheState().lastSheet = sheetId;
    sheet_ = sheetId;
    page->SelectSheet(long(sheetId));
    if (plat::WindowId w = Window())
        for (int16_t id : tbd::kSheets)
            plat::checkDlgButton(w, uint32_t(id), id == sheetId ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    return true;
}

// Gives 0 unless the chosen sheet exists and its window is still valid; callers treat 0 as nothing
// to fill or store.
plat::WindowId TFBlkEdAide::SheetWindow() const {
    KUISheet* page = GetSheet();
    if (!page || !KUISheetIsLive(page) || sheet_ < 0)
        return 0;
    KUISheet* shown = page->FindSheet(long(sheet_));
    plat::WindowId w = shown ? shown->GetHandle() : 0;
    return w && plat::isWindow(w) ? w : 0;
}

// Reads and clears in one step, so one edit marks one store.
bool TFBlkEdAide::TakeDirtyFlag() { return std::exchange(pending_, false); }

void TFBlkEdAide::PaintToggles(plat::WindowId w) {
    const int32_t t = tbd::TheState().toggles;
    plat::checkDlgButton(w, textblockpage::kAutoWidth, (t & 1) ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    plat::checkDlgButton(w, textblockpage::kAutoHeight, (t & 2) ? plat::BST_CHECKED : plat::BST_UNCHECKED);
}

void TFBlkEdAide::LoadFrame(plat::WindowId w, TextFormatter* b) {
    UnitHandler* u = Units();
    const bool inPath = b->IsKindOf(classid::kTextInPath);
    // Text in a path can't be moved from here, so its position fields are disabled.
    plat::enable(plat::dlgItem(w, textblockpage::kLeft), !inPath);
    plat::enable(plat::dlgItem(w, textblockpage::kTop), !inPath);
    CheckDlgItem(w, textblockpage::kBorder, GetTagBool(b, tag::kDisplayBorder));
    const tbd::InsetTags insets = tbd::InsetsOf(b);
    tbd::Show(w, textblockpage::kLeft, b, tag::kOriginX, u, 0);
    tbd::Show(w, textblockpage::kTop, b, tag::kOriginY, u, 1);
    tbd::Show(w, textblockpage::kWidth, b, tag::kTotalWidth, u, 2);
    tbd::Show(w, textblockpage::kHeight, b, tag::kTotalHeight, u, 2);
    tbd::Show(w, textblockpage::kInsetLeft, b, insets.left, u, 2);
    tbd::Show(w, textblockpage::kInsetTop, b, insets.top, u, 2);
    tbd::Show(w, textblockpage::kInsetRight, b, insets.right, u, 2);
    tbd::Show(w, textblockpage::kInsetBottom, b, insets.bottom, u, 2);
    // Keeps just the two automatic bits. A stored value of 5 gives 1: the width is automatic and
    // its field disabled, while the height stays editable.
    tbd::TheState().toggles = GetTagInt(b, tag::kAutoExpand) & 3;
    const int32_t t = tbd::TheState().toggles;
    plat::enable(plat::dlgItem(w, textblockpage::kWidth), !(t & 1));
    plat::enable(plat::dlgItem(w, textblockpage::kHeight), !(t & 2));
    const bool shape = b->GetPath() != nullptr;
    for (uint32_t id : {textblockpage::kAutoWidth, textblockpage::kAutoHeight})
        plat::show(plat::dlgItem(w, id), shape ? plat::SW_HIDE : plat::SW_SHOW);
    PaintToggles(w);
}

void TFBlkEdAide::StoreFrame(plat::WindowId w, TextFormatter* b) {
    UnitHandler* u = Units();
    PutTagBool(b, tag::kDisplayBorder, IsDlgItemChecked(w, textblockpage::kBorder));
    const tbd::InsetTags insets = tbd::InsetsOf(b);
    tbd::Store(w, textblockpage::kInsetLeft, b, insets.left, u, 2, 0);
    tbd::Store(w, textblockpage::kInsetRight, b, insets.right, u, 2, 0);
    tbd::Store(w, textblockpage::kInsetTop, b, insets.top, u, 2, 0);
    tbd::Store(w, textblockpage::kInsetBottom, b, insets.bottom, u, 2, 0);
    // Positions may be negative, so their lower limit is the smallest integer. The box sides below
    // can't go under kMinBoxSide.
    tbd::Store(w, textblockpage::kLeft, b, tag::kOriginX, u, 0, INT32_MIN);
    tbd::Store(w, textblockpage::kTop, b, tag::kOriginY, u, 1, INT32_MIN);
    tbd::Store(w, textblockpage::kWidth, b, tag::kTotalWidth, u, 2, kMinBoxSide);
    tbd::Store(w, textblockpage::kHeight, b, tag::kTotalHeight, u, 2, kMinBoxSide);
    // A block with a shape path has its toggles hidden, so its stored automatic sizing is left
    // alone.
    if (b->GetPath())
        return;
    // Automatic sizing: a side switched off keeps its size once (the
    // frame logic clears the once bits).
    const int32_t t = tbd::TheState().toggles;
    const int32_t stored = GetTagInt(b, tag::kAutoExpand);
    int32_t result = t & 3;
    // Automatic width resets the justification in the block's attributes, and a block without such
    // a dictionary is given one first.
    if (t & 1) {
        VDict* defaults = ObjectCast<VDict>(GetTagObject(b, tag::kBlockAttrs));
        OPtr<VDict> made;
        if (!defaults) {
            made = OPtr<VDict>(NewObject<VMpObj>());
            PutTagObject(b, tag::kBlockAttrs, made.get());
            defaults = made.get();
        }
        ResetJustification(defaults, false);
    }
    // Compares the stored bits with the toggles to find a side just switched off. With width
    // stored as on and toggles at 2, the result starts at 2 and gains kExpandWidth and
    // kExpandWidthOnce. A side that was already off gains nothing.
    if ((stored & kExpandWidth) && !(t & 1))
        result += kExpandWidth + kExpandWidthOnce;
    if ((stored & kExpandHeight) && !(t & 2))
        result += kExpandHeight + kExpandHeightOnce;
    PutTagInt(b, tag::kAutoExpand, result);
}

void TFBlkEdAide::LoadFromElement(TextFormatter* block) {
    // Kept before the checks, so that a later sheet switch can reload the block even if nothing
    // could be filled now. A null block clears it.
    block_ = block;
    if (!Units() || !Window() || !block)
        return;
    LoadSubSheets();
    flowOrder_ = blockpages::OrderButtonOf(block);
    if (sheet_ < 0)
        ShowSheet(kFrameSheet);
    plat::WindowId w = SheetWindow();
    if (!w)
        return;
    if (sheet_ == kFrameSheet)
        LoadFrame(w, block);
    else if (sheet_ == kBlockColumnsSheet)
        blockpages::FillColumns(w, block, Units(), flowOrder_);
    else
        blockpages::FillCopyfit(w, block);
}

// Writes only the sheet on view; values belonging to the other two stay as the block has them.
// kRecompose is off during the writes and on after them, so new stores belong between the two
// calls.
void TFBlkEdAide::StoreToElement(TextFormatter* block) {
    plat::WindowId w = SheetWindow();
    if (!Units() || !w || !block)
        return;
    PutTagBool(block, tag::kRecompose, false);
    if (sheet_ == kFrameSheet)
        StoreFrame(w, block);
    else if (sheet_ == kBlockColumnsSheet)
        blockpages::StoreColumns(w, block, Units(), flowOrder_);
    else
        blockpages::StoreCopyfit(w, block, true);
    PutTagBool(block, tag::kRecompose, true);
    // The flag is taken only once a store has gone through; the early return above leaves it
    // waiting for the next one.
    if (TakeDirtyFlag())
        PutTagBool(block, tag::kCopyfitPending, true);
}

void TFBlkEdAide::SetTarget(Object* units) {
    plat::WindowId w = SheetWindow();
    UnitHandler* before = Units();
    auto* after = units ? ObjectCast<UnitHandler>(units) : nullptr;
    // Fields must be converted before the base class switches units, as the text can only be read
    // with the old handler. The value itself stays the same and is just written out again in the
    // new unit.
    if (w && before && after && before != after) {
        // Every measure field of the sheet, read in the old unit.
        struct Field {
            uint32_t id;
            int32_t axis;
        };
        static constexpr Field kFields[] = {{textblockpage::kInsetLeft, 2}, {textblockpage::kInsetRight, 2}, {textblockpage::kInsetTop, 2},
                                            {textblockpage::kInsetBottom, 2}, {textpanel::kColumnHeight, 2},
                                            {textpanel::kColumnGutter, 2}, {textpanel::kRowWidth, 2},
                                            {textpanel::kRowGutter, 2}, {textblockpage::kLeft, 0}, {textblockpage::kTop, 1},
                                            {textblockpage::kWidth, 2}, {textblockpage::kHeight, 2}};
        for (const Field& f : kFields) {
            Fixed v = 0;
            // The list covers two sheets, so fields that the shown sheet lacks are skipped.
            if (plat::dlgItem(w, f.id) && pagefields::ReadMeasure(w, f.id, before, &v, f.axis))
                pagefields::ShowMeasure(w, f.id, v, after, f.axis);
        }
    }
    ElemEdAide::SetTarget(units);
}

void TFBlkEdAide::Apply() {
    OPtr<DocPanel> page(GetPage());
    if (auto* editor = ObjectCast<ElemEd>(page.get()))
        editor->Apply();
}

intptr_t TFBlkEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    if (tbd::IsSheet(int32_t(id)) && note == plat::BN_CLICKED) {
        ShowSheet(int16_t(id));
        // Loading fills only the sheet on view, so the one just brought up needs its values now.
        // This also runs when the button of the current sheet is clicked again.
        LoadFromElement(block_);
        return 1;
    }
    if (id == plat::IDOK) {
        ApplyAndActivate();
        return 1;
    }
    return 0;
}

// Serves all three nested sheets. It returns 1 for an event it has dealt with and 0 for the rest.
intptr_t TFBlkEdAide::SubSheetEvent(int16_t sheetId, plat::Event& e) {
    (void)sheetId;
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog:
                SetWindowObject(e.window, this);
                return 0;
            case plat::Ev::Command: {
                const uint32_t id = e.code, note = plat::hiWord(e.wparam);
                switch (id) {
                    case plat::IDOK:
                        ApplyAndActivate();
                        return 1;
                    case textblockpage::kBorder:
                    case textpanel::kBalance:
                        if (note != plat::BN_CLICKED)
                            return 0;
                        Apply();
                        return 1;
                    case textblockpage::kAutoWidth:
                    case textblockpage::kAutoHeight:
                        if (note != plat::BN_CLICKED)
                            return 0;
                        // Flips one bit: from 1, a click on height gives 3, and a click on width
                        // then gives 2. This must come before Apply, since StoreFrame reads the
                        // shared toggles and not the buttons.
                        tbd::TheState().toggles ^= id == textblockpage::kAutoWidth ? 1 : 2;
                        PaintToggles(e.window);
                        Apply();
                        return 1;
                    case textpanel::kModifyLeading:
                        if (note != plat::BN_CLICKED)
                            return 0;
                        blockpages::EnableLeadingMinimum(e.window, IsDlgItemChecked(e.window, id));
                        Apply();
                        return 1;
                    case textpanel::kColumnsFirst:
                    case textpanel::kRowsFirst:
                        if (note != plat::BN_CLICKED)
                            return 0;
                        // Set before Apply, because StoreColumns takes the order from this member.
                        flowOrder_ = int32_t(id);
                        for (uint32_t b : {textpanel::kColumnsFirst, textpanel::kRowsFirst})
                            plat::checkDlgButton(e.window, b, b == id ? plat::BST_CHECKED : plat::BST_UNCHECKED);
                        Apply();
                        return 1;
                    case textpanel::kSizeMin:
                    case textpanel::kSizeMax:
                        // Filling a field from code also sends a change notice, so only a change
                        // in the field with the focus counts as typing. Nothing is applied yet;
                        // the flag waits for the next store, which then marks the block for
                        // copyfit.
                        if (note == plat::EN_CHANGE && plat::focus() == plat::dlgItem(e.window, id))
                            pending_ = true;
                        return 0;
                    case textpanel::kColumnRule:
                    case textpanel::kRowRule:
                    case textpanel::kFirstLeadingMode:
                        if (note != plat::CBN_SELCHANGE)
                            return 0;
                        Apply();
                        return 1;
                    default:
                        return 0;
                }
            }
            case plat::Ev::User:
                return e.code == kPageHelpMessage ? 1 : 0;
            default:
                return 0;
        }
    } catch (const ExceptionRec&) {
        // Exceptions of this type stop here instead of passing through the window procedure, and
        // the event counts as not handled.
        return 0;
    }
}

}  // namespace iw
