// The text effect editors of the character page: the inline effect
// (20232), the zoom effect (20233) and the line effects highlight,
// strikethrough and underline (20267). Each edits a clone of the effect and
// answers 1 (OK) with the edited clone, 2 (Cancel) with the effect as it
// was.

#include <algorithm>
#include <array>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/AppShell.h"
#include "Core/Object/MList.h"
#include "Core/Paint/LinePat.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/PopupColorWellControls.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/ColorPanels.h"
#include "Win/Panels/BasicFillPage.h"
#include "Win/Panels/StrokePages.h"
#include "Win/Panels/TextAttrPanel.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "text/content/TEffect.h"
#include "text/content/TextTags.h"

namespace iw {

namespace effecteditors_detail {

namespace pf = pagefields;
constexpr int32_t kColorListCommand = 267, kColorListPanel = 77, kColorListAide = 78;
// A whole number as Fixed. It serves for percentages and also for limits in points: Pct(50) is 50
// points where StoreMeasure clamps with it.
constexpr Fixed Pct(int32_t v) { return Fixed(v) * kFixedOne; }

// The well answers the message with its colour as an integer, turned back into a pointer here.
// IsValidObject screens it before use, so callers get either a live object or null for no colour.
Object* WellColor(plat::WindowId d, uint32_t id) {
    auto* color = reinterpret_cast<Object*>(plat::sendDlgItem(d, id, plat::Ev::User, kMsgGetColor, 0, 0));
    return color && IsValidObject(color) ? color : nullptr;
}

void ShowWell(plat::WindowId d, uint32_t id, Object* color) {
    plat::sendDlgItem(d, id, plat::Ev::User, kMsgSetColorSilently, 0, reinterpret_cast<intptr_t>(color));
    plat::invalidate(plat::dlgItem(d, id), static_cast<const plat::Rect*>(nullptr), false);
}

// A field of a measure in the document's unit, clamped in points.
void StoreMeasure(plat::WindowId d, uint32_t id, Object* effect, TagId t, UnitHandler* u, Fixed lo, Fixed hi) {
    Fixed v = 0;
    if (pf::ReadMeasure(d, id, u, &v))
        PutTagFixed(effect, t, std::clamp(v, lo, hi));
}

// The inline and zoom editors open with the colour list beside them
// while the Window menu offers it, so that its colours can be dragged
// into the wells.
void ShowColorListForEditor() {
    IWMenu* bar = GetCurrentMenuBar();
    if (!bar || !bar->IsItemEnabled(MenuItemPath(kColorListCommand), kColorListCommand))
        return;
    // A colour list that is already open is left where it is.
    if (!FindSheetAide(kColorListAide))
        ShowAppPanel(kColorListPanel, true, false, true);
}

}  // namespace effecteditors_detail

void SendColorToMixer(Object* color) {
    // WellColor can return null for a well without a colour; the mixer then keeps the colour it
    // has.
    if (!color)
        return;
    // A mixer not open yet is opened with the colour; an open one (and the
    // tints panel) is given it in place, without coming forward.
    if (!ColorMixerWindow()) {
        BringColorMixerForward(color);
        return;
    }
    if (auto* aide = ObjectCast<DialogAide>(FindSheetAide(classid::kColorMixerSwitcher)))
        aide->SetColor(color, false);
    SetMixerColor(color);
    ShowColorInTintPanel(color);
}

namespace eed = effecteditors_detail;

// Null when no document is open or the value is not a list, so callers test the result before
// looping over it.
MList* GetCurrentDashPatterns() {
    DocMan* doc = GetCurrentDocMan();
    return doc ? ObjectCast<MList>(doc->GetValue("DashPatterns")) : nullptr;
}

// Item 0 is the solid line with null as its data, and the pattern at index i of the document's
// list becomes item i + 1: the pattern at index 2 is item 3. A current pattern that is not in the
// list leaves item 0 selected.
void FillDashCombo(plat::WindowId d, uint32_t id, Object* current) {
    plat::sendDlgItem(d, id, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    // The items draw their samples; the texts are what a keyboard search
    // and a screen reader see.
    const std::string solid = LoadLanguageListString(20223, 3);
    auto add = [&](const std::string& text, Object* pattern) {
        const intptr_t at = plat::sendDlgItem(d, id, plat::Ev::Control, plat::CB_ADDSTRING, 0,
                                              reinterpret_cast<intptr_t>(text.c_str()));
        // The item data is the bare pattern pointer, which DrawDashItem and the selection handler
        // of EditTextEffect read back. It keeps nothing alive, so both paths test the pointer
        // before using it.
        plat::sendDlgItem(d, id, plat::Ev::Control, plat::CB_SETITEMDATA, uintptr_t(at),
                          reinterpret_cast<intptr_t>(pattern));
    };
    add(solid, nullptr);
    MList* list = GetCurrentDashPatterns();
    int32_t selected = 0;
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        Object* pattern = list->At(i);
        auto* dash = pattern ? ObjectCast<LinePat>(pattern) : nullptr;
        // An entry that is not a LinePat is still listed, under its number counted from 1, so that
        // items and list indexes stay in step.
        add(dash ? dash->FormatDashes() : std::to_string(i + 1), pattern);
        if (pattern && pattern == current)
            selected = i + 1;
    }
    SetDlgComboSel(d, id, selected);
}

// The lengths are taken as pixels without scaling, alternating dash and gap from 8 pixels inside
// the left edge to 8 inside the right. With lengths 6 and 3 in a rectangle from 0 to 40, dashes
// run from 8 to 14, 17 to 23 and 26 to 32. A null or stale pattern draws the name of the solid
// line instead.
void DrawDashSample(Object* pattern, const plat::Rect& r, plat::DC& dc, plat::Color colour) {
    auto* dash = pattern && IsValidObject(pattern) ? ObjectCast<LinePat>(pattern) : nullptr;
    if (!dash) {
        dc.setTextColor(colour);
        dc.textOut({r.left + 2, r.top + 2}, LoadLanguageListString(20223, 3));
        return;
    }
    // Whole pixels, kept as bytes: a length that rounds to 0 ends a pass.
    constexpr int16_t kMaxLengths = 256;
    std::array<Fixed, kMaxLengths> fixedLengths{};
    std::array<uint8_t, kMaxLengths> lengths{};
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    size_t count = size_t(std::max<int16_t>(dash->GetDashes(kMaxLengths, fixedLengths.data()), 0));
    for (size_t i = 0; i < count; ++i)
        lengths[i] = uint8_t(FixedRoundWhole(fixedLengths[i]) >> 16);
    // A first length of 0 must not reach the loop below: the inner loop would break at once, x
    // would never move and the outer loop would not end.
    if (count == 0 || lengths[0] == 0) {
        lengths[0] = 10;  // a solid line: one dash repeated, no gap
        count = 1;
    }
    const int32_t y = (r.bottom - r.top - 2) / 2 + r.top;
    const int32_t x0 = r.left + 8, x1 = r.right - 8;
    const plat::Pen before = dc.setPen(plat::Pen{plat::PS_SOLID, 1, colour});
    int32_t x = x0;
    while (x < x1) {
        // With an odd number of lengths the last dash of a pass joins the first of the next one. A
        // single length thus draws an unbroken line, which is what the fallback of 10 relies on.
        bool drawn = true;  // every pass starts with a dash
        for (size_t i = 0; i < count; ++i) {
            const uint8_t length = lengths[i];
            if (length == 0 || x >= x1)
                break;
            // The last piece is cut at the right limit, so a long dash stays inside the sample.
            const int32_t end = std::min(x + int32_t(length), x1);
            if (drawn) {
                dc.moveTo({x, y});
                dc.lineTo({end, y});
            }
            x = end;
            drawn = !drawn;
        }
    }
    dc.setPen(before);
}

void DrawDashItem(const plat::DrawItemStruct& item) {
    // A negative item id means there is no item to draw, as in an empty combo box.
    if (item.itemId < 0 || !item.dc)
        return;
    plat::DC& dc = *item.dc;
    const bool selected = (item.itemState & plat::ODS_SELECTED) != 0;
    const plat::Color back = selected ? plat::sysColor(plat::COLOR_HIGHLIGHT) : dc.bkColor();
    const plat::Color fore = plat::sysColor(selected ? plat::COLOR_HIGHLIGHTTEXT : plat::COLOR_WINDOWTEXT);
    // The caller's context is used for other drawing too, so its text colour, background colour
    // and mode are saved here and put back at the end; DrawDashSample restores the pen itself.
    const plat::Color oldText = dc.textColor(), oldBack = dc.bkColor();
    const int oldMode = dc.setBkMode(plat::TRANSPARENT);
    dc.fillRect(item.rect, plat::Brush::solid(back));
    auto* pattern = reinterpret_cast<Object*>(item.itemData);
    DrawDashSample(pattern, item.rect, dc, fore);
    dc.setTextColor(oldText);
    dc.setBkColor(oldBack);
    dc.setBkMode(oldMode);
}

// Answers 1 once an edited pattern has been put into the effect. An effect without a pattern still
// opens the dialog, with zeros in the fields, but OK then stores nothing and the answer is 2.
int32_t EditDashPattern(DialogAide* owner, Object* effect, plat::WindowId ownerWindow) {
    if (!owner || !effect)
        return 2;
    auto* pattern = ObjectCast<LinePat>(GetTagObject(effect, tag::kEffectColor2));
    auto* units = ObjectCast<UnitHandler>(owner->GetTarget());
    // The dialog edits a copy; the effect keeps its shared pattern until OK
    // gives the shared edited one.
    OPtr<LinePat> copy(pattern ? static_cast<LinePat*>(pattern->Clone()) : nullptr);
    Fixed lengths[8] = {};
    if (copy)
        copy->GetDashes(8, lengths);
    int32_t result = 2;
    // The procedure captures the locals by reference and leaves its outcome in result, which is
    // read after RunResourceDialog returns.
    auto proc = [&](plat::Event& ev) -> intptr_t {
        const plat::WindowId d = ev.window;
        if (ev.kind == plat::Ev::InitDialog) {
            CenterWindowOnFrame(d);
            // Fields 101 to 108 hold the eight lengths in order; the OK branch reads them back
            // with the same numbering.
            for (uint32_t i = 0; i < 8; ++i)
                pagefields::ShowMeasure(d, 101 + i, lengths[i], units);
            return 1;
        }
        if (ev.kind != plat::Ev::Command)
            return 0;
        if (ev.code == plat::IDOK) {
            if (copy) {
                Fixed read[8] = {};
                // A field that does not read counts as 0, and negative entries are raised to 0.
                // LeadingDashCount then settles how many of the eight lengths the pattern takes.
                for (uint32_t i = 0; i < 8; ++i) {
                    Fixed v = 0;
                    if (pagefields::ReadMeasure(d, 101 + i, units, &v))
                        read[i] = std::max(v, Fixed(0));
                }
                copy->SetDashes(LeadingDashCount(read, 8), read);
                // The effect gets the pattern this call returns, not the local copy, so that
                // effects can share one object. The document's list may have grown by it, which is
                // why EditTextEffect refills its combo box after an answer of 1.
                LinePat* shared = AddDashPatternToDocument(GetCurrentDocMan(), copy.get());
                PutTagObject(effect, tag::kEffectColor2, shared);
                result = 1;
            }
            plat::endDialog(d, result);
            return 1;
        }
        if (ev.code == plat::IDCANCEL) {
            plat::endDialog(d, 2);
            return 1;
        }
        return 0;
    };
    RunResourceDialog(kDashDialog, ownerWindow ? ownerWindow : FrameOfProgram(), 0, proc);
    return result;
}

// The point is in screen coordinates, like the window rectangles. The outermost pixels do not
// count: a well from 10 to 30 accepts x from 11 to 28. An id of 0 means no second well, a disabled
// well is passed over, and 0 is returned when neither is hit.
uint32_t WellAtPoint(plat::WindowId dialog, plat::Point screen, uint32_t a, uint32_t b) {
    for (uint32_t id : {a, b}) {
        const plat::WindowId well = id ? plat::dlgItem(dialog, id) : 0;
        if (!well || !plat::isEnabled(well))
            continue;
        const plat::Rect r = plat::windowRect(well);
        if (screen.x > r.left && screen.x < r.right - 1 && screen.y > r.top && screen.y < r.bottom - 1)
            return id;
    }
    return 0;
}

// The frame handle is tested because the window may be gone already; 0 then means that a dialog
// has no owner.
plat::WindowId FrameOfProgram() {
    MApp* aide = GetCurrentAide();
    const plat::WindowId frame = aide ? aide->GetFrameWindow() : 0;
    return frame && plat::isWindow(frame) ? frame : 0;
}

// The controls are loaded from the clone and written back to it, and the effect passed in is not
// changed. That lets the procedure store a dash pattern at once: Cancel drops the clone with
// whatever was put in it. A null effect or edited returns 2 before anything is touched.
int32_t EditTextEffect(int32_t code, Object* effect, UnitHandler* units, OPtr<Object>* edited, DialogAide* owner) {
    using namespace eed;
    if (!effect || !edited)
        return 2;
    *edited = OPtr<Object>(effect->Clone());
    // A shortcut into *edited, good until that is reassigned after the dialog.
    Object* e = edited->get();
    int32_t result = 2;
    int32_t templateId = 0;
    // Codes 3, 6 and 7 share one template and differ in the title set when the dialog opens; they
    // read and write the same fields.
    if (code == 4)
        templateId = 20232;
    else if (code == 8)
        templateId = 20233;
    else if (code == 3 || code == 6 || code == 7)
        templateId = 20267;
    else
        return 2;
    auto proc = [&](plat::Event& ev) -> intptr_t {
        plat::WindowId d = ev.window;
        switch (ev.kind) {
            case plat::Ev::User:
                // A colour dropped on the dialog goes to the enabled well
                // under the cursor.
                if (ev.code == kMsgColorDrop && ev.lparam) {
                    const auto* drop = reinterpret_cast<const DropRecord*>(ev.lparam);
                    // These are the two colour wells of the open template; the line effects have a
                    // single one, so the second id is 0.
                    const uint32_t a = templateId == 20232 ? 103 : templateId == 20233 ? 204 : 600;
                    const uint32_t b = templateId == 20232 ? 106 : templateId == 20233 ? 206 : 0;
                    if (const uint32_t well = WellAtPoint(d, {drop->x, drop->y}, a, b))
                        plat::sendDlgItem(d, well, plat::Ev::User, kMsgSetColor, 0,
                                          reinterpret_cast<intptr_t>(drop->object));
                    // The drop counts as handled even when it hits no enabled well.
                    return 1;
                }
                return 0;
            case plat::Ev::InitDialog:
                // The templates hold no position: the editor opens over the
                // middle of the program's window, as the other dialogs do,
                // not at its top-left corner.
                CenterWindowOnFrame(d);
                // The other windows wait; the colour list and the mixer
                // come back in pick mode (the modal run observer), so
                // colours can still be dragged into the wells.
                if (templateId == 20232 || templateId == 20233) {
                    ShowColorListForEditor();
                    // Showing the colour list can take the activation, so the editor takes it back
                    // afterwards.
                    plat::activate(d);
                }
                ModalDisableWindows(d, true);
                if (templateId == 20232) {
                    // An effect with no count stored shows 1, the lowest value that OK would
                    // accept.
                    SetDlgItemLong(d, 101, std::max(GetTagInt(e, tag::kEffectCount), 1));
                    // The pairing of fields and tags differs between the templates: here the first
                    // measure and the first well are kEffectValueB and kEffectColor2, while in the
                    // zoom editor they are kEffectValueA and kEffectColor. The OK branch must use
                    // the same pairs, or values would change places on a round trip.
                    pf::ShowMeasure(d, 102, GetTagFixed(e, tag::kEffectValueB), units);
                    pf::ShowMeasure(d, 105, GetTagFixed(e, tag::kEffectValueA), units);
                    ShowWell(d, 103, GetTagObject(e, tag::kEffectColor2));
                    ShowWell(d, 106, GetTagObject(e, tag::kEffectColor));
                } else if (templateId == 20233) {
                    // The scale is stored as a fraction and shown as a percentage, so 1.0 appears
                    // as 100.
                    pf::ShowNumber(d, 201, pf::FractionToPercent(GetTagFixed(e, tag::kEffectScale)), 2);
                    pf::ShowMeasure(d, 202, GetTagFixed(e, tag::kEffectValueA), units);
                    pf::ShowMeasure(d, 203, GetTagFixed(e, tag::kEffectValueB), units);
                    ShowWell(d, 204, GetTagObject(e, tag::kEffectColor));
                    ShowWell(d, 206, GetTagObject(e, tag::kEffectColor2));
                } else {
                    // Underline 1, strikethrough 2, highlight 3.
                    const int32_t title = code == 3 ? 3 : code == 6 ? 2 : 1;
                    plat::setText(d, LoadLanguageListString(20268, title));
                    Object* color = GetTagObject(e, tag::kEffectColor);
                    CheckDlgItem(d, 203, GetTagBool(e, tag::kEffectOverprint));
                    // Overprint is open to a line without a colour of its own and to colours that
                    // allow it. The same test runs again when the well reports a new colour.
                    plat::enable(plat::dlgItem(d, 203), !color || ColorCanOverprint(color));
                    // The line effects show plain numbers without a unit, rounded to whole ones: a
                    // stored 2.6 appears as 3.
                    SetDlgItemLong(d, 102, FixedRoundWhole(GetTagFixed(e, tag::kEffectValueB)) >> 16);
                    SetDlgItemLong(d, 603, FixedRoundWhole(GetTagFixed(e, tag::kEffectValueA)) >> 16);
                    ShowWell(d, 600, color);
                    FillDashCombo(d, 604, GetTagObject(e, tag::kEffectColor2));
                }
                return 1;
            case plat::Ev::DrawItem:
                if (templateId == 20267 && ev.code == 604 && ev.lparam) {
                    DrawDashItem(*reinterpret_cast<const plat::DrawItemStruct*>(ev.lparam));
                    return 1;
                }
                return 0;
            case plat::Ev::Command: {
                const uint32_t id = ev.code, note = plat::hiWord(ev.wparam);
                if (id == 604 && note == plat::CBN_SELCHANGE) {
                    // The pattern goes into the effect at once; with Ctrl
                    // down a pattern's lengths are edited as well.
                    auto* pattern = reinterpret_cast<Object*>(GetDlgComboItemData(d, 604));
                    // The item data was stored when the combo box was filled, and the pattern may
                    // have gone since; a stale pointer is treated as the solid line.
                    if (pattern && !IsValidObject(pattern))
                        pattern = nullptr;
                    // This has to come before the Ctrl test, because EditDashPattern takes the
                    // pattern to edit from the effect.
                    PutTagObject(e, tag::kEffectColor2, pattern);
                    // A negative key state means that the key is down. The solid line has no
                    // lengths and never opens the second dialog, and the combo box is refilled
                    // only after OK there.
                    if (pattern && plat::keyState(plat::VK_CONTROL, true) < 0 &&
                        EditDashPattern(owner, e, d) == 1)
                        FillDashCombo(d, 604, GetTagObject(e, tag::kEffectColor2));
                    return 1;
                }
                if (id == 600 && note == kSelectorCtrlClicked) {
                    // Ctrl-click: the well's colour goes to the mixer and
                    // the tints panel instead of opening the popup.
                    SendColorToMixer(WellColor(d, 600));
                    // The result for the well is set separately, since the return value of a
                    // dialog procedure just says that the message was handled.
                    plat::setDlgResult(d, 1);
                    return 1;
                }
                if (id == 600 && note == kNotifyColorChanged) {
                    Object* color = WellColor(d, 600);
                    plat::enable(plat::dlgItem(d, 203), !color || ColorCanOverprint(color));
                    return 1;
                }
                if (id == 1) {
                    if (templateId == 20232) {
                        int32_t n = 0;
                        // A count that does not read keeps the old one; 12 is stored as 10 and 0
                        // as 1.
                        if (pf::ReadInteger(d, 101, &n))
                            PutTagInt(e, tag::kEffectCount, std::clamp(n, 1, 10));
                        StoreMeasure(d, 102, e, tag::kEffectValueB, units, 0, Pct(50));
                        StoreMeasure(d, 105, e, tag::kEffectValueA, units, 0, Pct(50));
                        PutTagObject(e, tag::kEffectColor2, WellColor(d, 103));
                        PutTagObject(e, tag::kEffectColor, WellColor(d, 106));
                    } else if (templateId == 20233) {
                        Fixed v = 0;
                        if (pf::ReadNumber(d, 201, &v))
                            PutTagFixed(e, tag::kEffectScale, pf::PercentToFraction(v, kFixedOne, Pct(200)));
                        // The zoom measures may be negative, unlike those of the inline effect: an
                        // entry of -300 points is stored as -250.
                        StoreMeasure(d, 202, e, tag::kEffectValueA, units, Pct(-250), Pct(250));
                        StoreMeasure(d, 203, e, tag::kEffectValueB, units, Pct(-250), Pct(250));
                        PutTagObject(e, tag::kEffectColor, WellColor(d, 204));
                        PutTagObject(e, tag::kEffectColor2, WellColor(d, 206));
                    } else {
                        PutTagBool(e, tag::kEffectOverprint, IsDlgItemChecked(d, 203));
                        Fixed v = 0;
                        // A field that does not read leaves its tag.
                        if (pf::ReadNumber(d, 102, &v))
                            PutTagFixed(e, tag::kEffectValueB, v);
                        if (pf::ReadNumber(d, 603, &v))
                            PutTagFixed(e, tag::kEffectValueA, v);
                        // The dash pattern is not read here because the combo box has already put
                        // each choice into the clone.
                        PutTagObject(e, tag::kEffectColor, WellColor(d, 600));
                    }
                    // Result starts as 2 and changes nowhere else, so closing the dialog by any
                    // path but OK counts as Cancel.
                    result = 1;
                    EndModalDialog(d, 1);
                    return 1;
                }
                if (id == 2) {
                    EndModalDialog(d, 2);
                    return 1;
                }
                return 0;
            }
            default:
                return 0;
        }
    };
    RunResourceDialog(templateId, FrameOfProgram(), 0, proc);
    // The clone is replaced by the effect as it was, so that a caller can use *edited after either
    // answer. From here on e must not be used.
    if (result != 1)
        *edited = OPtr<Object>(effect);
    return result;
}

}  // namespace iw
