/*
 * Edits a lens fill on an inspector page: LensFlEd holds a working LensFill, and LensFlEdAide
 * shows it in the sheet's controls and reads it back. SetAttribute copies an incoming lens or
 * makes a default one, then has the aide show it. User changes arrive in OnSheetCommand and
 * OnSheetOther, which call Apply; BuildAttribute reads the controls into the working fill and
 * returns a clone. The lens mode, 0 to 5, picks one row of a control table that decides what is
 * visible and read. Both classes retain the fill they point to.
 */
#include "Win/Panels/LensFillPage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/SelectManager.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DocPanel.h"
#include "Win/Panels/GradientFillPage.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Panels/PageAides.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(LensFlEd);
IW_REGISTER_CLASS(LensFlEdAide);

namespace lens_page_detail {

// The list's entries give these modes, and the modes these entries.
constexpr int16_t kEntryMode[6] = {0, 1, 4, 2, 3, 5};
// The two tables are inverse permutations and have to be changed together: entry 2 gives mode 4,
// and kModeEntry[4] gives entry 2 back.
constexpr int16_t kModeEntry[6] = {0, 1, 3, 4, 2, 5};

// One mode's control ids and ranges. An id of 0 means the mode has no such control. fieldLow
// bounds the typed amount, scrollLow and scrollHigh bound the bar, and page is the bar's page
// step.
struct ModeControls {
    uint32_t well, wellLabel, field, label, bar;
    int32_t fieldLow, scrollLow, scrollHigh, page;
};
// Indexed by mode, not by list entry. The bar can be narrower than the field: in mode 1 it runs
// from 1 to 20, while ReadLensFill accepts typed amounts up to 100. Mode 4 has no controls, and a
// mode outside 0 to 5 gets an empty row.
const ModeControls& Controls(int16_t mode) {
    static const ModeControls table[6] = {
        {202, 203, 204, 205, 206, 0, 0, 100, 10}, {0, 0, 207, 208, 209, 1, 1, 20, 4},
        {0, 0, 210, 211, 212, 0, 0, 100, 10},     {0, 0, 213, 214, 215, 0, 0, 100, 10},
        {0, 0, 0, 0, 0, 0, 0, 0, 0},              {216, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    static const ModeControls none{};
    return mode >= 0 && mode < 6 ? table[mode] : none;
}

// These have to be the modes whose table row has a colour well, since ReadLensFill drops the
// colour of a mode without one.
bool HasColor(int16_t mode) { return mode == 0 || mode == 5; }
Fixed DefaultAmount(int16_t mode) { return mode == 1 ? 2 * kFixedOne : 50 * kFixedOne; }

MpObject* AsProcedure(Object* value) {
    return value && value->IsKindOf(classid::kMpObject) ? static_cast<MpObject*>(value) : nullptr;
}

// The page's own "Selection" value comes first; the document's selection is used only when that is
// not a list. With neither, the count is 0.
int32_t SelectedCount(VeltoManager* page) {
    auto* selection = ObjectCast<List>(PageValue(page, "Selection"));
    if (!selection) {
        DocMan* doc = DocManFromManager(page);
        selection = doc ? doc->GetSelection() : nullptr;
    }
    return selection ? selection->Count() : 0;
}

bool InStyleDialog() { return GetStyleHostWindow() != 0 || IsStyleEditDialogOpen(); }

}  // namespace lens_page_detail

namespace lpd2 = lens_page_detail;

// ---- LensFlEd

LensFlEd::~LensFlEd() { ReleaseObj(std::exchange(working_, nullptr)); }

// Retains before releasing, so that passing the fill already held cannot destroy it in between.
void LensFlEd::SetWorking(LensFill* fill) {
    RetainObj(fill);
    ReleaseObj(std::exchange(working_, fill));
}

// Starts from the mode's default amount and takes over what the given fill offers: all parameters
// of a lens, or just the "color" property of another procedure. Null and the multiple-values
// marker offer nothing.
OPtr<LensFill> LensFlEd::MakeDefaultLensFill(Object* fill, int16_t mode) {
    Fixed amount = lpd2::DefaultAmount(mode);
    FixedPoint centre{0, 0};
    uint16_t flags = 0;
    Object* color = nullptr;
    if (fill && fill != MultiValuedMarker()) {
        if (auto* lens = ObjectCast<LensFill>(fill)) {
            int16_t type = 0;
            lens->GetParams(&type, &color, &amount, &centre, &flags);
            // Mode 1 amounts are on another scale, so crossing into or out of mode 1 resets the
            // amount. Type 0 at 70 stays 70 in mode 2 but becomes 2 in mode 1; type 1 at 3 becomes
            // 50 in mode 0.
            if (type == 1 && mode != 1)
                amount = 50 * kFixedOne;
            else if (mode == 1 && type != 1)
                amount = 2 * kFixedOne;
        } else if (MpObject* proc = lpd2::AsProcedure(fill)) {
            color = proc->GetObjectProp(MNameIntern("color"), 0);
        }
    }
    if (!color)
        color = SelectionFillColorOrDefault(this);
    if (!lpd2::HasColor(mode))
        color = nullptr;
    OPtr<LensFill> made(NewLensFill());
    made->InitNew(mode, color, amount, centre.x, centre.y, flags, false);
    return made;
}

void LensFlEd::SetAttribute(Object* fill) {
    auto* aide = ObjectCast<LensFlEdAide>(GetAide());
    auto* lens = fill ? ObjectCast<LensFill>(fill) : nullptr;
    if (lens && lens->GetEditorId() == classid::kLensFlEd) {
        // The page works on a clone because ReadLensFill writes into working_, which would
        // otherwise change the caller's fill.
        OPtr<LensFill> copy(static_cast<LensFill*>(lens->Clone()));
        SetWorking(copy.get());
    } else {
        OPtr<LensFill> made = MakeDefaultLensFill(fill, aide ? aide->GetMode() : 0);
        SetWorking(made.get());
    }
    if (aide)
        aide->ShowLensFill(working_);
}

// Choosing the current mode again keeps the working fill and its settings. A real change keeps
// only the colour, if the new mode has one: amount, centre and flags start afresh, so 70 in mode 0
// becomes 50 in mode 2.
void LensFlEd::ChangeLensMode(int16_t mode) {
    if (working_ && working_->GetType() == mode)
        return;
    Object* color = nullptr;
    if (lpd2::HasColor(mode)) {
        color = working_ ? working_->GetColor() : nullptr;
        if (!color)
            color = SelectionFillColorOrDefault(this);
    }
    OPtr<LensFill> made(NewLensFill());
    made->InitNew(mode, color, lpd2::DefaultAmount(mode), 0, 0, 0, false);
    SetWorking(made.get());
    if (auto* aide = ObjectCast<LensFlEdAide>(GetAide()))
        aide->ShowLensFill(working_);
}

// Brings working_ up to date from the controls first, then hands out a clone, so later edits on
// the page do not reach the fill already returned. Without a working fill the result is empty.
OPtr<Object> LensFlEd::BuildAttribute() {
    if (!working_)
        return {};
    if (auto* aide = ObjectCast<LensFlEdAide>(GetAide()))
        aide->ReadLensFill(working_);
    OPtr<Object> copy(working_->Clone());
    return copy;
}

void LensFlEd::Notify(Object* key, Object* value) {
    FillEd::Notify(key, value);
    if (IsKey(key, "Units"))
        if (auto* aide = ObjectCast<LensFlEdAide>(PeekAide()))
            aide->ShowLensFill(working_);
}

Object* LensFlEd::CreateAide() { return MakePageAide<LensFlEdAide>(this, classid::kLensFlEdAide); }

LensFlEd* NewLensFlEd() { return NewObject<LensFlEd>(); }

// ---- LensFlEdAide

LensFlEdAide::~LensFlEdAide() { ReleaseObj(std::exchange(shown_, nullptr)); }

uint32_t LensFlEdAide::AmountField(int16_t mode) { return lpd2::Controls(mode).field; }
uint32_t LensFlEdAide::AmountBar(int16_t mode) { return lpd2::Controls(mode).bar; }

VeltoAide* LensFlEdAide::InitAide(int32_t classId) {
    FillEdAide::InitAide(classId);
    // Set before the sheet is loaded, because OnSheetInit uses mode_ to choose the list entry and
    // the visible controls.
    mode_ = 0;
    LoadNestedSheet(PageFamily::kFill, GetStyleHostWindow() ? kStyleTemplate : kTemplate);
    return this;
}

void LensFlEdAide::SetShown(LensFill* lens) {
    RetainObj(lens);
    ReleaseObj(std::exchange(shown_, lens));
}

// Reads the list, not mode_: after the user picks an entry the two differ until ShowLensFill runs.
// No window or no selected entry gives mode 0.
int16_t LensFlEdAide::GetMode() {
    plat::WindowId w = Window();
    if (!w)
        return 0;
    const int32_t entry = GetDlgComboSel(w, kMode);
    return entry >= 0 && entry < 6 ? lpd2::kEntryMode[entry] : 0;
}

void LensFlEdAide::OnSheetInit() {
    plat::WindowId w = Window();
    if (!w)
        return;
    filling_ = true;
    // The strings are added only to an empty list, so a repeated initialisation does not double
    // them. Their order has to match kEntryMode.
    if (plat::sendDlgItem(w, kMode, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0) <= 0)
        for (int32_t item = 1; item <= 6; ++item) {
            const std::string text = LoadLanguageListString(kModeList, item);
            plat::sendDlgItem(w, kMode, plat::Ev::Control, plat::CB_ADDSTRING, 0,
                              reinterpret_cast<intptr_t>(text.c_str()));
        }
    SetDlgComboSel(w, kMode, lpd2::kModeEntry[mode_]);
    ShowModeControls(mode_);
    filling_ = false;
}

void LensFlEdAide::ShowModeControls(int16_t mode) {
    plat::WindowId w = Window();
    if (!w)
        return;
    // Hides the controls of all modes before showing the current row's, so nothing of the previous
    // mode remains. Mode 1 then shows 207, 208 and 209; mode 4 shows none.
    for (uint32_t id = 202; id <= 216; ++id)
        if (plat::WindowId item = plat::dlgItem(w, id))
            plat::show(item, plat::SW_HIDE);
    const lpd2::ModeControls& c = lpd2::Controls(mode);
    for (uint32_t id : {c.well, c.wellLabel, c.field, c.label, c.bar})
        if (id)
            if (plat::WindowId item = plat::dlgItem(w, id))
                plat::show(item, plat::SW_SHOW);
}

void LensFlEdAide::ShowLensFill(LensFill* lens) {
    plat::WindowId w = Window();
    if (!w || !lens || lens == shown_)
        return;
    int16_t mode = 0;
    Object* color = nullptr;
    Fixed amount = 0;
    FixedPoint centre{0, 0};
    uint16_t flags = 0;
    lens->GetParams(&mode, &color, &amount, &centre, &flags);
    // The mode indexes kModeEntry below, so a value out of range is brought to the nearest valid
    // one.
    mode = std::clamp<int16_t>(mode, 0, 5);
    // Filling the controls can send notifications; OnSheetCommand ignores them while this is set,
    // so showing a fill does not apply it.
    filling_ = true;
    SetDlgComboSel(w, kMode, lpd2::kModeEntry[mode]);
    ShowModeControls(mode);
    const lpd2::ModeControls& c = lpd2::Controls(mode);
    if (c.field) {
        plat::setDlgItemText(w, c.field, FormatFixedDecimals(amount, 2));
        plat::ScrollInfo info;
        info.mask = plat::SIF_RANGE | plat::SIF_POS;
        info.min = c.scrollLow;
        info.max = c.scrollHigh;
        // The bar holds whole numbers, the field is formatted from the unrounded amount: 2.5 puts
        // the bar at 3.
        info.pos = int32_t(std::lround(amount / 65536.0));
        plat::setScroll(plat::dlgItem(w, c.bar), plat::SB_CTL, info);
    }
    if (c.well)
        plat::sendDlgItem(w, c.well, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(color));
    mode_ = mode;
    auto* page = GetPage();
    const int32_t n = lpd2::SelectedCount(page);
    const bool style = lpd2::InStyleDialog();
    CheckDlgItem(w, kOption2, (flags & 4) != 0);
    // With several objects selected the option can only be turned off: two objects with flag 4
    // leave it enabled, two without it disable it. One object allows both, none disables it.
    plat::enable(plat::dlgItem(w, kOption2), !style && (n == 1 || (n >= 2 && (flags & 4))));
    CheckDlgItem(w, kOption1, (flags & 2) != 0);
    // A centre needs a selected object and is not offered in the style dialogs; the coordinate
    // controls also need flag 1.
    const bool centreAllowed = !style && n >= 1;
    CheckDlgItem(w, kCenterBox, centreAllowed && (flags & 1));
    plat::enable(plat::dlgItem(w, kCenterBox), centreAllowed);
    const bool centreShown = centreAllowed && (flags & 1);
    for (uint32_t id : {218u, 219u, 220u, 221u})
        plat::enable(plat::dlgItem(w, id), centreShown);
    UnitHandler* units = Units();
    SetDlgItemMeasure(w, kCenterX, centreShown ? centre.x : 0, centreShown ? units : nullptr, centreShown ? 0 : 2);
    SetDlgItemMeasure(w, kCenterY, centreShown ? centre.y : 0, centreShown ? units : nullptr, centreShown ? 1 : 2);
    if (!centreShown) {
        plat::setDlgItemText(w, kCenterX, "0");
        plat::setDlgItemText(w, kCenterY, "0");
    }
    filling_ = false;
    SetShown(lens);
}

void LensFlEdAide::ReadLensFill(LensFill* lens) {
    plat::WindowId w = Window();
    if (!w || !lens)
        return;
    int16_t ignored = 0;
    Object* color = nullptr;
    Fixed amount = 0;
    FixedPoint centre{0, 0};
    uint16_t flags = 0;
    lens->GetParams(&ignored, &color, &amount, &centre, &flags);
    // The controls on view belong to mode_, so that mode is written, whatever type the lens had.
    const int16_t mode = mode_;
    const int32_t n = lpd2::SelectedCount(GetPage());
    // The flags are rebuilt from the check boxes. Bits 1 and 4 count only with a selection, bit 2
    // without one too.
    flags = 0;
    if (n >= 1 && IsDlgItemChecked(w, kCenterBox))
        flags |= 1;
    if (IsDlgItemChecked(w, kOption1))
        flags |= 2;
    if (n >= 1 && IsDlgItemChecked(w, kOption2))
        flags |= 4;
    UnitHandler* units = Units();
    centre.x = GetDlgItemMeasure(w, kCenterX, units, 0);
    centre.y = GetDlgItemMeasure(w, kCenterY, units, 1);
    const lpd2::ModeControls& c = lpd2::Controls(mode);
    if (c.well) {
        auto* shown = reinterpret_cast<Object*>(plat::sendDlgItem(w, c.well, plat::Ev::User, kMsgGetColor, 0, 0));
        // If the well gives no valid object, the lens keeps the colour it had.
        if (shown && IsValidObject(shown))
            color = shown;
    } else {
        color = nullptr;
    }
    if (c.field) {
        Fixed typed = 0;
        // Text that does not parse leaves the lens's amount as it was. In mode 1 a typed 0.5
        // becomes 1, and 150 becomes 100.
        if (ParseDlgItemFixed(w, c.field, &typed))
            amount = std::clamp(typed, Fixed(c.fieldLow * kFixedOne), Fixed(100 * kFixedOne));
    }
    lens->Init(mode, color, amount, centre.x, centre.y, flags, true);
    // The controls now match this lens, so ShowLensFill need not fill them from it again.
    SetShown(lens);
}

void LensFlEdAide::OnColorChanged(Object* color) {
    plat::WindowId w = Window();
    // Compares identity, not colour values: only the very object used by the shown lens refreshes
    // the well.
    if (!w || !shown_ || !color || color != shown_->GetColor())
        return;
    const uint32_t well = lpd2::Controls(mode_).well;
    if (well)
        plat::sendDlgItem(w, well, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(color));
}

// Corrects the text while it is typed but applies nothing. Unparsable text counts as 0, so field
// 207 is rewritten to 1 and the other fields are left as typed. The text written here is in range,
// so a change notification it causes ends without another rewrite.
void LensFlEdAide::AmountTyped(uint32_t field) {
    plat::WindowId w = Window();
    Fixed value = 0;
    if (!ParseDlgItemFixed(w, field, &value))
        value = 0;
    const Fixed low = field == 207 ? kFixedOne : 0;
    if (value < low)
        plat::setDlgItemText(w, field, FormatFixedDecimals(low, 2));
    else if (value > 100 * kFixedOne)
        plat::setDlgItemText(w, field, FormatFixedDecimals(100 * kFixedOne, 2));
}

intptr_t LensFlEdAide::OnSheetOther(plat::Event& e) {
    if (e.kind != plat::Ev::HScroll && e.kind != plat::Ev::VScroll)
        return 0;
    plat::WindowId w = Window();
    const lpd2::ModeControls& c = lpd2::Controls(mode_);
    // A scroll message carries its bar's window in lparam; those from other bars are left to the
    // caller.
    if (!w || !c.bar || plat::WindowId(e.lparam) != plat::dlgItem(w, c.bar))
        return 0;
    plat::WindowId bar = plat::dlgItem(w, c.bar);
    plat::ScrollInfo info;
    info.mask = plat::SIF_ALL;
    plat::scrollInfo(bar, plat::SB_CTL, info);
    int32_t pos = info.pos;
    switch (e.code) {
    case plat::SB_LINEUP: if (pos > c.scrollLow) --pos; break;
    case plat::SB_LINEDOWN: if (pos < c.scrollHigh) ++pos; break;
    case plat::SB_PAGEUP: pos -= c.page; break;
    case plat::SB_PAGEDOWN: pos += c.page; break;
    case plat::SB_THUMBPOSITION:
    case plat::SB_THUMBTRACK: pos = int32_t(plat::hiWord(e.wparam)); break;
    // The fill is applied once, when scrolling ends; until then only the bar and the field follow.
    // The hold keeps the page alive through Apply.
    case plat::SB_ENDSCROLL:
        if (auto* page = ObjectCast<FillEd>(GetPage())) {
            OPtr<FillEd> hold(page);
            page->Apply();
        }
        return 1;
    default: return 1;
    }
    // Page steps and thumb positions can overshoot: in mode 1, a page down from 18 gives 22,
    // brought back to 20.
    pos = std::clamp(pos, c.scrollLow, c.scrollHigh);
    info.mask = plat::SIF_POS;
    info.pos = pos;
    plat::setScroll(bar, plat::SB_CTL, info);
    plat::setDlgItemText(w, c.field, std::to_string(pos));
    return 1;
}

intptr_t LensFlEdAide::OnSheetCommand(uint32_t id, uint32_t note, intptr_t lparam) {
    (void)lparam;
    plat::WindowId w = Window();
    auto* page = ObjectCast<LensFlEd>(GetPage());
    if (!w || !page || filling_)
        return 0;
    OPtr<LensFlEd> hold(page);
    switch (id) {
    case kMode:
        if (note == plat::CBN_SELCHANGE) {
            // The new fill is made and shown before Apply, so that mode_ and the controls already
            // belong to the new mode when they are read.
            page->ChangeLensMode(GetMode());
            page->Apply();
        }
        return 1;
    case kColorWell:
    case kMonoWell:
        if (note == kNotifyColorChanged)
            page->Apply();
        return 1;
    case 204:
    case 207:
    case 210:
    case 213:
        if (note == plat::EN_CHANGE)
            AmountTyped(id);
        return 1;
    case kCenterBox:
        // Each click on the box, on or off, restarts the centre at 0, 0 before applying.
        plat::setDlgItemText(w, kCenterX, "0");
        plat::setDlgItemText(w, kCenterY, "0");
        page->Apply();
        return 1;
    case kOption1:
    case kOption2:
        page->Apply();
        return 1;
    case plat::IDOK:
        ApplyAndActivate();
        return 1;
    default:
        return 0;
    }
}

}  // namespace iw
