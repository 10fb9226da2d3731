// The text effect editors of the character page: the inline effect
// (20232), the zoom effect (20233) and the line effects highlight,
// strikethrough and underline (20267). Each edits a clone of the effect and
// answers 1 (OK) with the edited clone, 2 (Cancel) with the effect as it
// was.

#include <algorithm>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/AppShell.h"
#include "Core/Object/MList.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Panels/BasicFillPage.h"
#include "Win/Panels/TextAttrPanel.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "text/content/TEffect.h"
#include "text/content/TextTags.h"

namespace iw {

namespace effecteditors_detail {

namespace pf = pagefields;
constexpr Fixed Pct(int32_t v) { return Fixed(v) * kFixedOne; }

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

// The document's dash patterns after a leading empty item (a solid line).
void FillDashCombo(plat::WindowId d, uint32_t id, Object* current) {
    plat::sendDlgItem(d, id, plat::Ev::Control, plat::CB_RESETCONTENT, 0, 0);
    const std::string solid = LoadLanguageListString(20223, 3);  // the solid line's text
    auto add = [&](const std::string& text, Object* pattern) {
        const intptr_t at = plat::sendDlgItem(d, id, plat::Ev::Control, plat::CB_ADDSTRING, 0,
                                              reinterpret_cast<intptr_t>(text.c_str()));
        plat::sendDlgItem(d, id, plat::Ev::Control, plat::CB_SETITEMDATA, uintptr_t(at),
                          reinterpret_cast<intptr_t>(pattern));
    };
    add(solid, nullptr);
    DocMan* doc = GetCurrentDocMan();
    auto* list = doc ? ObjectCast<MList>(doc->GetValue("DashPatterns")) : nullptr;
    int32_t selected = 0;
    for (int32_t i = 0; list && i < list->Count(); ++i) {
        add(std::to_string(i + 1), list->At(i));
        if (list->At(i) == current)
            selected = i + 1;
    }
    SetDlgComboSel(d, id, selected);
}

}  // namespace effecteditors_detail

namespace eed = effecteditors_detail;

plat::WindowId FrameOfProgram() {
    MApp* aide = GetCurrentAide();
    const plat::WindowId frame = aide ? aide->GetFrameWindow() : 0;
    return frame && plat::isWindow(frame) ? frame : 0;
}

int32_t EditTextEffect(int32_t code, Object* effect, UnitHandler* units, OPtr<Object>* edited) {
    using namespace eed;
    if (!effect || !edited)
        return 2;
    *edited = OPtr<Object>(effect->Clone());
    Object* e = edited->get();
    int32_t result = 2;
    int32_t templateId = 0;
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
            case plat::Ev::InitDialog:
                if (templateId == 20232) {
                    SetDlgItemLong(d, 101, std::max(GetTagInt(e, tag::kEffectCount), 1));
                    pf::ShowMeasure(d, 102, GetTagFixed(e, tag::kEffectValueB), units);
                    pf::ShowMeasure(d, 105, GetTagFixed(e, tag::kEffectValueA), units);
                    ShowWell(d, 103, GetTagObject(e, tag::kEffectColor2));
                    ShowWell(d, 106, GetTagObject(e, tag::kEffectColor));
                } else if (templateId == 20233) {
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
                    plat::enable(plat::dlgItem(d, 203), !color || ColorCanOverprint(color));
                    SetDlgItemLong(d, 102, FixedRoundWhole(GetTagFixed(e, tag::kEffectValueB)) >> 16);
                    SetDlgItemLong(d, 603, FixedRoundWhole(GetTagFixed(e, tag::kEffectValueA)) >> 16);
                    ShowWell(d, 600, color);
                    FillDashCombo(d, 604, GetTagObject(e, tag::kEffectColor2));
                }
                return 1;
            case plat::Ev::Command: {
                const uint32_t id = ev.code, note = plat::hiWord(ev.wparam);
                if (id == 604 && note == plat::CBN_SELCHANGE) {
                    // The pattern goes into the effect at once.
                    auto* pattern = reinterpret_cast<Object*>(GetDlgComboItemData(d, 604));
                    PutTagObject(e, tag::kEffectColor2, pattern && IsValidObject(pattern) ? pattern : nullptr);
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
                        PutTagObject(e, tag::kEffectColor, WellColor(d, 600));
                    }
                    result = 1;
                    plat::endDialog(d, 1);
                    return 1;
                }
                if (id == 2) {
                    plat::endDialog(d, 2);
                    return 1;
                }
                return 0;
            }
            default:
                return 0;
        }
    };
    RunResourceDialog(templateId, FrameOfProgram(), 0, proc);
    if (result != 1)
        *edited = OPtr<Object>(effect);
    return result;
}

}  // namespace iw
