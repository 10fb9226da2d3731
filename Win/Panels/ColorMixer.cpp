/*
 * Edits one process-wide mixer colour through CMYK, RGB or HLS sliders, number fields and a colour
 * wheel. State in S() is shared by the free functions, the window procedures and the
 * ColorMixerSwitcher aide. User input runs from slider to field to MixerColorFromControls, which
 * sets a new mixer colour, after which UpdateColorWells repaints the wells. In the other direction
 * ShowColor or a mode change calls ControlsFromMixerColor, which writes the fields with `suppress`
 * set so that rounded values do not come back as a new colour. InitAide must run before the
 * controls can change the colour.
 */
#include "Win/Panels/ColorMixer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Command/ColorCmd.h"
#include "Core/Command/ColorNaming.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/DragFeedback.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/DialogUtilities.h"
#include "Core/Db/Command.h"
#include "Core/Db/EditHelpers.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Framework/PopupColorWellControls.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/Panels/ColorPanelUtilities.h"
#include "Win/Panels/ColorPanels.h"
#include "Win/Panels/PanelGroups.h"
#include "panel-library/kui32.h"
#include "platform/commondlg.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(ColorMixerSwitcher);

// ---- conversions

uint16_t MixerPercentTo16(double percent) {
    // The cast drops the fraction: 50 percent gives 32767.5 and is stored as 32767. MixerPercentOf
    // rounds on the way back (49.999 to 50), so whole percents survive the trip from slider to
    // colour to field.
    return uint16_t(std::clamp(percent * 655.35, 0.0, 65535.0));
}

namespace mixer_detail {
int32_t RoundHalfUp(double v) {
    // An exact half goes down, because the test is strict: 2.5 gives 2 and 2.51 gives 3.
    const double f = std::floor(v);
    return int32_t(v - f > 0.5 ? f + 1 : f);
}
}  // namespace mixer_detail

int32_t MixerPercentOf(uint16_t v) { return mixer_detail::RoundHalfUp(v * 100.0 / 65535.0); }
uint16_t MixerHueTo16(double degrees) {
    // The factor is 65535 / 360, so 120 degrees become 21845 and 360 become 65535. Both 0 and
    // 65535 therefore stand for red, which MixerHlsToRgb accounts for by taking the angle modulo
    // 360.
    return uint16_t(std::clamp(degrees * 182.04166666666669, 0.0, 65535.0));
}
int32_t MixerDegreesOf(uint16_t v) { return mixer_detail::RoundHalfUp(v * 360.0 / 65535.0); }
int32_t MixerByteOf(uint16_t v) { return mixer_detail::RoundHalfUp(v * 255.0 / 65535.0); }

// Hue comes from the strongest channel and the signed difference of the other two. The outputs are
// ordered hue, lightness, saturation, whereas State::hls holds hue, saturation, lightness, so
// callers that pass its slots must swap the last two. Full green gives 2 * 60 = 120 degrees,
// stored as 21845, with lightness 32768 and saturation 65535.
void MixerRgbToHls(const uint16_t rgb[3], uint16_t* hue, uint16_t* lightness, uint16_t* saturation) {
    const double r = rgb[0] / 65535.0, g = rgb[1] / 65535.0, b = rgb[2] / 65535.0;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    const double l = (hi + lo) / 2;
    double h = 0, s = 0;
    // A grey has equal channels, and the divisions by d below would divide by zero. It leaves hue
    // and saturation at 0 instead.
    if (hi > lo) {
        const double d = hi - lo;
        s = l <= 0.5 ? d / (hi + lo) : d / (2 - hi - lo);
        if (hi == r)
            h = (g - b) / d;
        else if (hi == g)
            h = 2 + (b - r) / d;
        else
            h = 4 + (r - g) / d;
        h *= 60;
        // With red strongest and blue above green the sextant is negative: magenta gives -1, so
        // -60 degrees, which wraps to 300.
        if (h < 0)
            h += 360;
    }
    *hue = uint16_t(std::lround(h / 360.0 * 65535.0));
    *lightness = uint16_t(std::lround(l * 65535.0));
    *saturation = uint16_t(std::lround(s * 65535.0));
}

// Inverse of MixerRgbToHls, with lightness before saturation in the parameters. One ramp function
// is read at three angles 120 degrees apart, between a low level m1 and a high level m2. For hue
// 0, lightness one half and full saturation m2 is 1 and m1 is 0: red reads the ramp at 120 and
// gets 1, green at 0 and blue at 240 get 0.
void MixerHlsToRgb(uint16_t hue, uint16_t lightness, uint16_t saturation, uint16_t rgb[3]) {
    const double h = hue / 65535.0 * 360.0, l = lightness / 65535.0, s = saturation / 65535.0;
    if (s <= 0) {
        rgb[0] = rgb[1] = rgb[2] = uint16_t(std::lround(l * 65535.0));
        return;
    }
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double m1 = 2 * l - m2;
    auto value = [&](double x) {
        // The callers add or subtract 120, so the angle can lie between -120 and 480. It is
        // brought into 0 to 360 before the ramp is chosen.
        x = std::fmod(x, 360.0);
        if (x < 0)
            x += 360;
        if (x < 60)
            return m1 + (m2 - m1) * x / 60;
        if (x < 180)
            return m2;
        if (x < 240)
            return m1 + (m2 - m1) * (240 - x) / 60;
        return m1;
    };
    const double c[3] = {value(h + 120), value(h), value(h - 120)};
    for (int i = 0; i < 3; ++i)
        rgb[i] = uint16_t(std::lround(std::clamp(c[i], 0.0, 1.0) * 65535.0));
}

// ---- process-wide state

namespace mixer_detail {

// State outlives the aide: the mode, the second colour and the remembered colour stay when the
// panel closes and are used when it opens again. Window handles may be stale, so most users test
// them with isWindow first.
struct State {
    plat::WindowId mixerWindow = 0;
    plat::WindowId subSheet = 0;
    // 0 is CMYK, 1 RGB and 2 HLS. The number also indexes kModeButtons, kModelTemplates and the
    // model sheets, so their orders must agree.
    int32_t mode = 0;
    // `open` lets SelectMixerMode touch the sheets. `dirty` means cmyk and rgb below no longer
    // match the mixer colour and must be read again by ControlsFromMixerColor. `suppress` marks
    // field writes made by the code, for which MixerFieldChanged moves the slider but makes no
    // colour.
    bool open = false, dirty = false, suppress = false;
    Object* remembered = nullptr;  // retained
    uint16_t cmyk[4] = {};
    uint16_t rgb[3] = {};
    uint16_t hls[3] = {};  // hue, saturation, lightness
    // The lightness the wheel's colours stand for. While it equals the lightness of the sliders,
    // moving the marker is enough; otherwise the wheel has to be painted again.
    uint16_t wheelLightness = 0;
    Object* second = nullptr;  // retained
    ColorMixerSwitcher* aide = nullptr;
    KUISheet* models[3] = {};
    int32_t wheelPaints = 0;
    SystemColorRunner runner = nullptr;
    plat::WindowId addDialog = 0;
};
State& S() {
    static State state;
    return state;
}

constexpr uint32_t kModeButtons[3] = {kMixerCmykButton, kMixerRgbButton, kMixerHlsButton};
constexpr int32_t kModelTemplates[3] = {kMixerCmykTemplate, kMixerRgbTemplate, kMixerHlsTemplate};

// Null when there is no mixer colour, and callers test for that.
Color6* MixerColor6() {
    Object* c = GetMixerColor();
    return c ? ObjectCast<Color6>(c) : nullptr;
}

// The slider of a number field and its range.
struct SliderRange {
    int32_t low, high;
};
// Ranges are in the units the fields show: bytes for RGB, degrees for hue, percent for the rest.
// The same numbers set up the trackbars in ModelSheetEvent and limit typed values in
// MixerFieldChanged.
SliderRange RangeOf(uint32_t slider) {
    switch (slider) {
    case kRedSlider:
    case kGreenSlider:
    case kBlueSlider: return {0, 255};
    case kHueSlider: return {0, 360};
    default: return {0, 100};
    }
}
bool IsSlider(uint32_t id) {
    switch (id) {
    case kCyanSlider: case kMagentaSlider: case kYellowSlider: case kBlackSlider:
    case kRedSlider: case kGreenSlider: case kBlueSlider:
    case kHueSlider: case kLightnessSlider: case kSaturationSlider: return true;
    default: return false;
    }
}
int32_t SliderPos(plat::WindowId sheet, uint32_t slider) {
    return int32_t(plat::sendDlgItem(sheet, slider, plat::Ev::Control, plat::TBM_GETPOS, 0, 0));
}
void SetSliderPos(plat::WindowId sheet, uint32_t slider, int32_t pos) {
    plat::sendDlgItem(sheet, slider, plat::Ev::Control, plat::TBM_SETPOS, 1, pos);
}
// Changing the text of an edit control raises EN_CHANGE, so a write here reaches
// MixerFieldChanged, which moves the matching slider. Code that does not want a new colour out of
// it sets `suppress` first.
void WriteField(plat::WindowId sheet, uint32_t field, int32_t value) {
    plat::setDlgItemText(sheet, field, std::to_string(value));
}

// ---- the wheel

struct Wheel {
    plat::Point centre;
    int32_t radius = 0;
};
// Must give the same centre and radius as PaintWheelRect, or the marker would not be erased and
// clicks would pick the wrong colour. A client area of 100 by 80 gives centre (50, 40) and radius
// 38.
Wheel WheelOf(plat::WindowId wheel) {
    const plat::Rect c = plat::clientRect(wheel);
    const int32_t side = std::min(c.width(), c.height());
    return {{c.width() / 2, c.height() / 2}, std::max(8, side / 2 - 2)};
}

// The white XOR pen inverts what lies below, so drawing the marker twice at one place restores the
// picture. Hue turns counterclockwise from the right, hence the minus for y: a quarter turn at
// full saturation lies straight above the centre. The distance stops 4 pixels inside the rim,
// which matches the limit in PickFromWheel.
void DrawWheelMarker(plat::DC& dc, const Wheel& wheel, uint16_t hue, uint16_t saturation) {
    const double angle = hue / 65535.0 * 2 * M_PI;
    const double distance = saturation / 65535.0 * (wheel.radius - 4);
    const int32_t x = wheel.centre.x + int32_t(std::lround(distance * std::cos(angle)));
    const int32_t y = wheel.centre.y - int32_t(std::lround(distance * std::sin(angle)));
    const int old = dc.setRop2(plat::R2_XORPEN);
    dc.setPen({plat::PS_SOLID, 2, plat::rgb(255, 255, 255)});
    dc.setBrush(plat::Brush::null());
    dc.ellipse({x - 4, y - 4, x + 4, y + 4});
    dc.setRop2(old);
}

void PaintWheelRect(plat::DC& dc, const plat::Rect& client, uint16_t lightness, uint16_t markerHue,
                    uint16_t markerSaturation) {
    const int32_t side = std::min(client.width(), client.height());
    const Wheel wheel{{client.left + client.width() / 2, client.top + client.height() / 2}, std::max(8, side / 2 - 2)};
    dc.fillRect(client, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    const uint16_t saturations[4] = {65535, 49152, 32769, 16386};
    dc.setPen({plat::PS_NULL, 0, 0});
    // The rings are full discs painted from the largest to the smallest, each smaller one covering
    // the middle of the last. With radius 40 they have radii 40, 30, 20 and 10, the inner ones
    // less saturated.
    for (int ring = 0; ring < 4; ++ring) {
        const double r = wheel.radius * (4 - ring) / 4.0;
        for (int k = 0; k < 24; ++k) {
            // Slices go clockwise on the screen while hue goes counterclockwise, so the hue falls
            // as k rises: k = 1 gives 65536 - 2730 = 62806, about 345 degrees. For k = 0 the
            // formula would give 65536, which does not fit 16 bits.
            const uint16_t hue = k == 0 ? 65535 : uint16_t(65536 - k * 15 * 65536 / 360);
            uint16_t rgb[3];
            MixerHlsToRgb(hue, lightness, saturations[ring], rgb);
            dc.setBrush(plat::Brush::solid(plat::rgb(uint8_t(rgb[0] >> 8), uint8_t(rgb[1] >> 8), uint8_t(rgb[2] >> 8))));
            // Clockwise from the right on the screen: y grows downwards.
            std::vector<plat::Point> points{wheel.centre};
            // Each slice starts 2 degrees early and so overlaps its neighbour, which keeps rounded
            // corner points from leaving gaps between them.
            for (int a = 15 * k - 2; a <= 15 * k + 15; a += 1) {
                const double t = a * M_PI / 180.0;
                points.push_back({wheel.centre.x + int32_t(std::lround(r * std::cos(t))),
                                  wheel.centre.y + int32_t(std::lround(r * std::sin(t)))});
            }
            dc.polygon(points.data(), points.size());
        }
    }
    dc.setPen({plat::PS_SOLID, 2, plat::rgb(128, 128, 128)});
    dc.setBrush(plat::Brush::null());
    dc.ellipse({wheel.centre.x - wheel.radius, wheel.centre.y - wheel.radius, wheel.centre.x + wheel.radius + 1,
                wheel.centre.y + wheel.radius + 1});
    // The marker goes on last, over the finished colours. Drawn earlier it would be covered, and
    // the next MoveWheelMarker would then add a stray marker instead of erasing one.
    DrawWheelMarker(dc, wheel, markerHue, markerSaturation);
}

void PaintWheelInto(plat::DC& dc, plat::WindowId wheelWindow, uint16_t lightness) {
    PaintWheelRect(dc, plat::clientRect(wheelWindow), lightness, S().hls[0], S().hls[1]);
}

// Paints straight into the window, without waiting for a paint message. The marker is taken from
// S().hls, so callers store the hue and saturation they want shown before calling.
void DrawColorWheel(plat::WindowId sheet, uint16_t lightness) {
    plat::WindowId wheel = plat::dlgItem(sheet, kMixerWheel);
    if (!wheel)
        return;
    std::unique_ptr<plat::DC> dc = plat::DC::window(wheel);
    if (!dc)
        return;
    ++S().wheelPaints;
    PaintWheelInto(*dc, wheel, lightness);
}

// The first drawing erases the marker at the stored hue and saturation, the second shows it at the
// new ones. S().hls must still hold the old values here, and the caller stores the new ones
// afterwards; storing them first would leave the old marker on the wheel.
void MoveWheelMarker(plat::WindowId sheet, uint16_t hue, uint16_t saturation) {
    plat::WindowId wheel = plat::dlgItem(sheet, kMixerWheel);
    if (!wheel)
        return;
    std::unique_ptr<plat::DC> dc = plat::DC::window(wheel);
    if (!dc)
        return;
    const Wheel w = WheelOf(wheel);
    DrawWheelMarker(*dc, w, S().hls[0], S().hls[1]);
    DrawWheelMarker(*dc, w, hue, saturation);
}

void PickFromWheel(plat::WindowId sheet, plat::Point at) {
    plat::WindowId wheelWindow = plat::dlgItem(sheet, kMixerWheel);
    const Wheel wheel = WheelOf(wheelWindow);
    const double dx = at.x - wheel.centre.x, dy = at.y - wheel.centre.y;
    const double limit = wheel.radius - 4;
    // The mouse is captured during a drag, so points outside the wheel arrive too. They keep their
    // direction and count as full saturation.
    const double distance = std::min(std::hypot(dx, dy), limit);
    double a = std::atan2(dy, dx) * 180.0 / M_PI;
    if (a < 0)
        a += 360;
    // With y growing downwards atan2 measures clockwise, and hue runs the other way. A point
    // straight above the centre gives -90, then 270, then hue 90. A point exactly to the right
    // gives 360, which becomes 0.
    double hueDegrees = 360 - a;
    if (hueDegrees >= 360)
        hueDegrees -= 360;
    const uint16_t hue = MixerHueTo16(hueDegrees);
    const uint16_t saturation = uint16_t(limit > 0 ? 65535.0 * distance / limit : 0);
    // The fields take whole degrees and percents, while the colour below is built from the exact
    // hue and saturation. Without the flag each write would set a mixer colour made from the
    // rounded sliders.
    S().suppress = true;
    WriteField(sheet, kHueSlider - 1, mixer_detail::RoundHalfUp(hueDegrees));
    SetSliderPos(sheet, kHueSlider, mixer_detail::RoundHalfUp(hueDegrees));
    WriteField(sheet, kSaturationSlider - 1, MixerPercentOf(saturation));
    SetSliderPos(sheet, kSaturationSlider, MixerPercentOf(saturation));
    S().suppress = false;
    // Moves the marker before hls is overwritten, since the old position is needed to erase it.
    MoveWheelMarker(sheet, hue, saturation);
    S().hls[0] = hue;
    S().hls[1] = saturation;
    uint16_t rgb[3];
    MixerHlsToRgb(hue, S().hls[2], saturation, rgb);
    OPtr<Color6> color(NewColor6());
    color->SetRGB(rgb[0], rgb[1], rgb[2]);
    SetMixerColor(color.get());
    UpdateColorWells();
    // The cached cmyk and rgb still belong to the previous colour. The flag makes the next
    // ControlsFromMixerColor read them again, for instance after a change of mode.
    S().dirty = true;
}

// ---- wells

void PaintWell(plat::WindowId well, Object* color) {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(well, area, erase);
    if (!dc)
        return;
    const plat::Rect c = plat::clientRect(well);
    dc->fillRect(c, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNSHADOW)));
    dc->fillRect({1, 1, c.right - 1, c.bottom - 1}, plat::Brush::solid(SwatchColor(color)));
}

// With the SplitColorWell preference the second well has its own colour and falls back to the
// mixer colour while it is empty. Without the preference both wells show the mixer colour.
Object* ShownSecondColor() {
    State& s = S();
    if (GetPrefBool("SplitColorWell"))
        return s.second ? s.second : GetMixerColor();
    return GetMixerColor();
}

void DragWell(plat::WindowId well, bool second) {
    Object* color = GetMixerColor();
    if (second) {
        // Brings the second well up to date when it has no colour of its own, since the drag below
        // carries the stored object and not merely what the well shows.
        if (!GetPrefBool("SplitColorWell") || !S().second)
            SetSecondWellColor(GetMixerColor());
        color = S().second;
    }
    if (!color)
        return;
    // The high bits tell the two wells apart: bit 30 marks the second well, bit 28 the mixer well.
    const uint32_t value = SwatchColor(color) | (second ? (1u << 30) : (1u << 28));
    DragPanelItem(well, value, color);
}

void RunWellMenu(plat::WindowId well, plat::Point screen) {
    plat::MenuId menu = plat::createPopupMenu();
    if (!menu)
        return;
    plat::appendMenu(menu, plat::MF_STRING, 1, LoadLanguageListString(27003, 1));
    // With TPM_RETURNCMD the chosen item is the return value, and a dismissed menu gives 0, so
    // nothing is sent then.
    const uint32_t chosen = plat::trackPopup(menu, plat::TPM_RETURNCMD | plat::TPM_RIGHTBUTTON, screen, well);
    plat::destroyMenu(menu);
    if (chosen == 1)
        SendColorListCommand();
}

// Shared window procedure of both wells. Messages it does not handle go on to the procedure the
// well had before, or to the default one.
intptr_t WellEvent(plat::Event& e, bool second, const plat::WndProc& old) {
    switch (e.kind) {
    case plat::Ev::Paint:
        PaintWell(e.window, second ? ShownSecondColor() : GetMixerColor());
        return 0;
    case plat::Ev::EraseBkgnd:
        // PaintWell fills the whole client area, so erasing first would only add flicker.
        return 1;
    case plat::Ev::ButtonDown:
        if (e.code == plat::VK_RBUTTON) {
            // When the wells are split the menu belongs to the mixer well alone, as the command it
            // sends is about the mixer colour.
            if (!(second && GetPrefBool("SplitColorWell")))
                RunWellMenu(e.window, plat::toScreen(e.window, plat::pointOf(e.lparam)));
        } else if (e.code == plat::VK_LBUTTON && plat::isEnabled(e.window)) {
            DragWell(e.window, second);
        }
        return 0;
    case plat::Ev::ButtonDblClk:
        ShowColorPanels(GetMixerColor(), 2);
        return 0;
    case plat::Ev::User:
        if (e.code == kMsgColorDrop && e.lparam) {
            const auto* drop = reinterpret_cast<const DropRecord*>(e.lparam);
            DropOnMixer(e.window, drop->x, drop->y, drop->object);
            return 1;
        }
        break;
    default:
        break;
    }
    return old ? old(e) : plat::defaultProc(e);
}

// The previous procedure is captured with the handler, so the item keeps its own behaviour for
// what the handler passes on. An ExceptionRec is stopped here and answered with 0, because it must
// not unwind through the window system's message dispatch. A missing item is skipped.
void Subclass(plat::WindowId item, std::function<intptr_t(plat::Event&, const plat::WndProc&)> handler) {
    if (!item)
        return;
    plat::WndProc old = plat::proc(item);
    plat::setProc(item, [handler, old](plat::Event& e) -> intptr_t {
        try {
            return handler(e, old);
        } catch (const ExceptionRec&) {
            return 0;
        }
    });
}

bool HasDocumentWindow() { return GetCurrentDocMan() != nullptr; }

plat::WindowId FrameWindowHandle() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

// ---- the model sheets' fields

void MixerFieldChanged(plat::WindowId sheet, uint32_t field, uint32_t note) {
    // A number field's identifier is one below that of its slider. Commands from buttons and other
    // controls fail the IsSlider test and are ignored.
    const uint32_t slider = field + 1;
    if (!IsSlider(slider))
        return;
    if (note == plat::EN_SETFOCUS) {
        SelectDlgItemText(sheet, field, 0, 3);
        return;
    }
    if (note == plat::EN_KILLFOCUS) {
        // On leaving the field its text is evaluated and, if it differs, replaced by the resulting
        // whole number.
        const std::string text = plat::dlgItemText(sheet, field);
        const int32_t value = int32_t(std::lround(EvalSumExpression(text)));
        if (std::to_string(value) != text)
            WriteField(sheet, field, value);
        return;
    }
    if (note != plat::EN_CHANGE)
        return;
    const SliderRange range = RangeOf(slider);
    const std::string text = plat::dlgItemText(sheet, field);
    double typed = EvalSumExpression(text);
    // The clamp to a million either way keeps the rounded value inside int32_t however large the
    // typed number is.
    int32_t value = int32_t(std::lround(std::clamp(typed, -1e6, 1e6)));
    if (value > range.high) {
        // Writing the limit raises EN_CHANGE again, and that nested call moves the slider and sets
        // the colour, so this one returns. Typing 300 for red writes 255.
        WriteField(sheet, field, range.high);
        return;
    }
    if (value < range.low) {
        WriteField(sheet, field, range.low);
        SelectDlgItemText(sheet, field, 0, -1);
        return;
    }
    // The lightness slider runs opposite to its field: 75 percent is position 25. The slider is
    // moved before the `suppress` test because ControlsFromMixerColor writes fields alone and
    // relies on this line for the sliders.
    SetSliderPos(sheet, slider, slider == kLightnessSlider ? 100 - value : value);
    if (S().suppress)
        return;
    // In HLS mode, while a control of this sheet holds the mouse capture, the field and slider
    // move but the colour is not rebuilt, unless the lightness slider stands at 0, which is 100
    // percent lightness.
    if (S().mode == 2 && plat::capture() && plat::parent(plat::capture()) == sheet &&
        SliderPos(sheet, kLightnessSlider) > 0)
        return;
    MixerColorFromControls(sheet);
    UpdateColorWells();
}

// Sets no colour itself: it writes the field, and the EN_CHANGE that follows leads through
// MixerFieldChanged to the new colour. Typing and sliding thus share one path. TB_ENDTRACK carries
// no new position and is dropped.
void SliderScrolled(plat::WindowId sheet, plat::WindowId bar, uint32_t request, int32_t position) {
    const uint32_t slider = uint32_t(plat::windowLong(bar, plat::GWL_ID));
    if (!IsSlider(slider) || request == plat::TB_ENDTRACK)
        return;
    const SliderRange range = RangeOf(slider);
    int32_t pos = SliderPos(sheet, slider);
    // Thumb messages bring the position with them; for arrow keys and page steps it is asked of
    // the trackbar.
    if (request == plat::TB_THUMBPOSITION || request == plat::TB_THUMBTRACK)
        pos = position;
    pos = std::clamp(pos, range.low, range.high);
    SetSliderPos(sheet, slider, pos);
    WriteField(sheet, slider - 1, slider == kLightnessSlider ? 100 - pos : pos);
}

}  // namespace mixer_detail

namespace md = mixer_detail;

// ---- the mixer operations

void DrawMixerWheel(plat::DC& dc, const plat::Rect& client, uint16_t lightness, uint16_t hue, uint16_t saturation) {
    md::PaintWheelRect(dc, client, lightness, hue, saturation);
}

int32_t GetMixerMode() { return md::S().mode; }
int32_t MixerWheelPaintCount() { return md::S().wheelPaints; }
Object* GetSecondWellColor() { return md::S().second; }
void SetSystemColorRunnerForTesting(SystemColorRunner runner) { md::S().runner = runner; }

plat::WindowId MixerModelSheetWindow() {
    plat::WindowId w = md::S().subSheet;
    return w && plat::isWindow(w) ? w : 0;
}

// Any button other than RGB and HLS means CMYK. With the panel open the sheet, its controls, the
// check marks and the focus follow; otherwise the mode is just stored, and InitAide applies it
// later.
void SelectMixerMode(uint32_t button) {
    md::State& s = md::S();
    const int32_t mode = button == kMixerRgbButton ? 1 : button == kMixerHlsButton ? 2 : 0;
    plat::WindowId main = s.mixerWindow && plat::isWindow(s.mixerWindow) ? s.mixerWindow : 0;
    if (main && s.open && s.aide) {
        // Stored before the sheet changes, because ControlsFromMixerColor chooses its fields by
        // the mode and also runs when a model sheet is shown. Afterwards the index the panel
        // really selected replaces it.
        s.mode = mode;
        if (KUISheet* sheet = s.aide->GetSheet(); sheet && KUISheetIsLive(sheet)) {
            sheet->SelectSheet(int32_t(mode));
            if (sheet->GetCurrentSheetIndex() >= 0)
                s.mode = sheet->GetCurrentSheetIndex();
            if (KUISheet* model = sheet->GetCurrentSheet(); model && plat::isWindow(model->GetHandle())) {
                s.subSheet = model->GetHandle();
                ControlsFromMixerColor(s.subSheet);
            }
        }
        for (int32_t i = 0; i < 3; ++i)
            CheckDlgItem(main, md::kModeButtons[i], i == s.mode);
        plat::setFocus(plat::dlgItem(main, md::kModeButtons[s.mode]));
    } else {
        s.mode = mode;
    }
    if (main && !md::HasDocumentWindow()) {
        // Without a document the controls are disabled, but the sheet window itself is enabled
        // again.
        EnableWindowTree(main, false);
        plat::enable(main, true);
    } else if (main) {
        EnableWindowTree(main, true);
    }
}

// Brings the second well in line with the mixer colour, then paints both wells at once. With split
// wells it merely fills an empty second well. Otherwise the second well follows the mixer colour,
// a tint being replaced by a plain CMYK copy of its values.
void UpdateColorWells() {
    md::State& s = md::S();
    plat::WindowId main = s.mixerWindow && plat::isWindow(s.mixerWindow) ? s.mixerWindow : 0;
    if (!main)
        return;
    if (GetPrefBool("SplitColorWell")) {
        if (!s.second)
            SetSecondWellColor(GetMixerColor());
    } else if (Color6* mixer = md::MixerColor6()) {
        if (mixer->IsTint()) {
            uint16_t cmyk[4];
            mixer->GetCMYK(cmyk);
            OPtr<Color6> copy(NewColor6());
            copy->SetCMYK(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
            RetainObj(copy.get());
            ReleaseObj(std::exchange(s.second, copy.get()));
        } else {
            // Retain comes before release because the stored object may be this very one; released
            // first, it could be freed while still needed.
            RetainObj(mixer);
            ReleaseObj(std::exchange(s.second, mixer));
        }
    }
    for (uint32_t id : {kSecondWell, kMixerWell}) {
        plat::WindowId well = plat::dlgItem(main, id);
        plat::invalidate(well, static_cast<const plat::Rect*>(nullptr), false);
        plat::update(well);
    }
}

void SetSecondWellColor(Object* color) {
    md::State& s = md::S();
    OPtr<Object> keep;
    if (auto* c = color ? ObjectCast<Color6>(color) : nullptr; c && c->IsTint()) {
        // A tint is stored as a process copy. `keep` holds that copy until the state has retained
        // it.
        keep = c->ToProcessCopy();
        color = keep.get();
    }
    RetainObj(color);
    ReleaseObj(std::exchange(s.second, color));
    if (!s.suppress && s.mixerWindow && plat::isWindow(s.mixerWindow))
        for (uint32_t id : {kSecondWell, kMixerWell})
            plat::invalidate(plat::dlgItem(s.mixerWindow, id), static_cast<const plat::Rect*>(nullptr), false);
}

void EnableColorMixer(bool flag) { EnableColorMixerPanel(flag); }

// Builds a new colour from the slider positions of the current mode and makes it the mixer colour.
// It does nothing until an aide exists. The sheet must be that of the current mode, as the sliders
// read are chosen by the mode.
void MixerColorFromControls(plat::WindowId sheet) {
    md::State& s = md::S();
    if (!sheet || !s.aide)
        return;
    s.dirty = true;
    OPtr<Color6> color(NewColor6());
    if (s.mode == 1) {
        // The factor 257 spreads a byte over 16 bits: 255 becomes 65535 and 128 becomes 32896.
        // MixerByteOf turns these back into the same bytes.
        color->SetRGB(uint16_t(md::SliderPos(sheet, kRedSlider) * 257), uint16_t(md::SliderPos(sheet, kGreenSlider) * 257),
                      uint16_t(md::SliderPos(sheet, kBlueSlider) * 257));
    } else if (s.mode == 2) {
        const uint16_t hue = MixerHueTo16(md::SliderPos(sheet, kHueSlider));
        // Undoes the reversed slider: position 25 is 75 percent, stored as 49151.
        const uint16_t lightness = MixerPercentTo16(100 - md::SliderPos(sheet, kLightnessSlider));
        const uint16_t saturation = MixerPercentTo16(md::SliderPos(sheet, kSaturationSlider));
        if (lightness == s.wheelLightness) {
            // The wheel's colours depend on lightness alone, so here moving the marker will do. It
            // needs the old hls, which is why the new values are stored after this branch.
            md::MoveWheelMarker(sheet, hue, saturation);
        } else {
            // A full repaint takes the marker from hls, so here the new values must be stored
            // before drawing.
            s.hls[0] = hue;
            s.hls[1] = saturation;
            md::DrawColorWheel(sheet, lightness);
            s.wheelLightness = lightness;
        }
        s.hls[0] = hue;
        s.hls[1] = saturation;
        s.hls[2] = lightness;
        uint16_t rgb[3];
        MixerHlsToRgb(hue, lightness, saturation, rgb);
        color->SetRGB(rgb[0], rgb[1], rgb[2]);
    } else {
        const uint32_t sliders[4] = {kCyanSlider, kMagentaSlider, kYellowSlider, kBlackSlider};
        for (int i = 0; i < 4; ++i)
            s.cmyk[i] = MixerPercentTo16(md::SliderPos(sheet, sliders[i]));
        color->SetCMYK(s.cmyk[0], s.cmyk[1], s.cmyk[2], s.cmyk[3]);
    }
    SetMixerColor(color.get());
}

// Writes the mixer colour into the fields of the current mode; the sliders follow through
// MixerFieldChanged. Values come from the cached cmyk or rgb, which are read from the colour again
// when `dirty` is set. Code that replaces the mixer colour and wants it shown must therefore set
// `dirty`.
void ControlsFromMixerColor(plat::WindowId sheet) {
    md::State& s = md::S();
    if (!sheet)
        return;
    if (s.dirty) {
        if (Color6* c = md::MixerColor6()) {
            c->GetCMYK(s.cmyk);
            c->GetRGB(s.rgb);
        }
        s.dirty = false;
    }
    // The flag is restored rather than cleared, since ShowColor and DropOnMixer call this with it
    // already set.
    const bool wasSuppressed = s.suppress;
    s.suppress = true;
    if (s.mode == 0) {
        const uint32_t sliders[4] = {kCyanSlider, kMagentaSlider, kYellowSlider, kBlackSlider};
        for (int i = 0; i < 4; ++i)
            md::WriteField(sheet, sliders[i] - 1, MixerPercentOf(s.cmyk[i]));
    } else if (s.mode == 1) {
        const uint32_t sliders[3] = {kRedSlider, kGreenSlider, kBlueSlider};
        for (int i = 0; i < 3; ++i)
            md::WriteField(sheet, sliders[i] - 1, MixerByteOf(s.rgb[i]));
    } else {
        uint16_t hue = 0, lightness = 0, saturation = 0;
        MixerRgbToHls(s.rgb, &hue, &lightness, &saturation);
        md::WriteField(sheet, kHueSlider - 1, MixerDegreesOf(hue));
        md::WriteField(sheet, kLightnessSlider - 1, MixerPercentOf(lightness));
        md::WriteField(sheet, kSaturationSlider - 1, MixerPercentOf(saturation));
        s.hls[0] = hue;
        s.hls[1] = saturation;
        s.hls[2] = lightness;
        // The wheel shows the lightness of the colour shown.
        if (s.wheelLightness != lightness) {
            // Stored before the repaint is requested, because the wheel's paint handler reads its
            // lightness from here.
            s.wheelLightness = lightness;
            plat::invalidate(plat::dlgItem(sheet, kMixerWheel), static_cast<const plat::Rect*>(nullptr), false);
        }
    }
    s.suppress = wasSuppressed;
}

// The target decides: the second well takes the colour itself, another control makes it the mixer
// colour. The sheet itself as target, an invalid object or one that is no Color6 is ignored, as is
// a well's own colour dropped back on it.
void DropOnMixer(plat::WindowId target, int32_t x, int32_t y, Object* color) {
    md::State& s = md::S();
    (void)x, (void)y;
    plat::WindowId main = s.mixerWindow;
    if (!main || !plat::isWindow(main) || target == main || !color || !IsValidObject(color))
        return;
    auto* c = ObjectCast<Color6>(color);
    if (!c)
        return;
    const plat::WindowId well602 = plat::dlgItem(main, kMixerWell), well613 = plat::dlgItem(main, kSecondWell);
    if ((target == well602 && color == GetMixerColor()) || (target == well613 && color == s.second))
        return;
    if (target == well613) {
        SetSecondWellColor(color);
        UpdateColorWells();
        return;
    }
    const uint16_t model = c->GetModel();
    // A colour whose model has bit 2 set is shown in CMYK mode. Others keep HLS mode if it is
    // current and go to RGB if not, so an RGB colour dropped in CMYK mode switches to RGB.
    int32_t mode = (model & 2) ? 0 : s.mode == 2 ? 2 : 1;
    if (mode != s.mode)
        SelectMixerMode(md::kModeButtons[mode]);
    OPtr<Object> shown(color);
    if (c->IsSpot(nullptr) && (model & 2))
        shown = c->CopyAsCMYK();
    else if (s.mode != mode && (model & 2) && s.mode != 0)
        shown = c->CopyAsRGB();
    else if (s.mode != mode && !(model & 2) && s.mode == 0)
        shown = c->CopyAsCMYK();
    s.suppress = true;
    if (s.aide)
        s.aide->ShowColor(shown.get(), true);
    s.suppress = false;
    UpdateColorWells();
}

// Starts from the swatch of the mixer colour's CMYK values, or white when there is none. Returns
// false on cancel, and with the system dialog `chosen` is then left as it was. An installed runner
// takes the dialog's place and finds the starting colour in `chosen`.
bool RunSystemColorDialog(plat::WindowId owner, uint32_t* chosen) {
    md::State& s = md::S();
    plat::Color start = plat::rgb(255, 255, 255);
    if (Color6* c = md::MixerColor6()) {
        uint16_t cmyk[4];
        c->GetCMYK(cmyk);
        OPtr<Color6> copy(NewColor6());
        copy->SetCMYK(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
        start = SwatchColor(copy.get());
    }
    if (s.runner) {
        *chosen = start;
        return s.runner(owner, chosen);
    }
    plat::ColorDialogSpec spec;
    spec.owner = md::FrameWindowHandle();
    spec.color = start;
    for (plat::Color& custom : spec.custom)
        custom = plat::rgb(255, 255, 255);
    spec.flags = plat::CC_RGBINIT | plat::CC_FULLOPEN;
    const bool ok = plat::chooseColor(spec);
    if (ok)
        *chosen = spec.color;
    return ok;
}

// ---- the add-colour dialog

Color6* AddMixerColorToList(plat::WindowId dialog) {
    // The colour is asked of the dialog's own well, so a colour changed there is added rather than
    // the current mixer colour.
    auto* color = reinterpret_cast<Object*>(plat::sendDlgItem(dialog, kAddColorWell, plat::Ev::User, kMsgGetColor, 0, 0));
    DocMan* doc = GetCurrentDocMan();
    auto* list = doc ? ObjectCast<MList>(doc->GetValue("ColorList")) : nullptr;
    auto* c = color && IsValidObject(color) ? ObjectCast<Color6>(color) : nullptr;
    if (!c || !list)
        return nullptr;
    try {
        std::string name = plat::dlgItemText(dialog, kAddColorName).substr(0, 127);
        OPtr<UString> text(NewUString(name.c_str()));
        OPtr<UString> unique;
        // A name already in the list is made unique; a free one is kept as typed, up to 127 bytes.
        if (FindColorByName(list, text.get()))
            unique = MakeUniqueColorName(list, name);
        else
            unique = text;
        OPtr<Color6> added(IsDlgItemChecked(dialog, kAddColorSpot) ? c->ToSpotCopy() : c->ToProcessCopy());
        added->SetName(unique.get());
        OPtr<MList> entries = NewMList(classid::kColor6);
        entries->Append(added.get());
        // The position is the list's count, so the colour goes to the end, through a command on
        // the document. If this raises an ExceptionRec, the error is posted under the same command
        // name and the caller gets null.
        OPtr<AddColorsCmd> command =
            AddColorsCmd::Create(doc, GetCommandName(63), list, entries.get(), list->Count());
        command->SetResultColor(added.get());
        doc->DoCommand(command.get());
        return added.get();
    } catch (const ExceptionRec& x) {
        PostError(x.code(), 0, GetCommandName(63));
        return nullptr;
    }
}

// Shows the dialog and returns its window without waiting for an answer. At most one is kept: an
// earlier one is destroyed first, and its Destroy event clears the stored handle.
plat::WindowId OpenAddColorDialog() {
    md::State& s = md::S();
    if (s.addDialog && plat::isWindow(s.addDialog))
        plat::destroy(s.addDialog);
    s.addDialog = CreateResourceDialog(kAddColorTemplate, md::FrameWindowHandle(), 0, [](plat::Event& e) -> intptr_t {
        try {
            switch (e.kind) {
            case plat::Ev::InitDialog: {
                DocMan* doc = GetCurrentDocMan();
                auto* list = doc ? ObjectCast<MList>(doc->GetValue("ColorList")) : nullptr;
                Color6* mixer = md::MixerColor6();
                if (!mixer || !list)
                    return 1;
                CentreChildHorizontally(md::FrameWindowHandle(), e.window);
                plat::sendDlgItem(e.window, kAddColorWell, plat::Ev::User, kMsgSetColorSilently, 0,
                                  reinterpret_cast<intptr_t>(static_cast<Object*>(mixer)));
                const bool spot = GetPrefBool("SpotColor");
                CheckDlgItem(e.window, kAddColorSpot, spot);
                CheckDlgItem(e.window, kAddColorProcess, !spot);
                OPtr<UString> name(MakeColorName(list, mixer, std::string(), nullptr));
                plat::setDlgItemText(e.window, kAddColorName, name ? name->GetString() : std::string());
                plat::setFocus(plat::dlgItem(e.window, kAddColorName));
                // 0 tells the dialog code that the focus has already been set, so it leaves it on
                // the name field.
                return 0;
            }
            case plat::Ev::Command:
                if (e.code == plat::IDOK) {
                    // The spot or process choice is remembered as a preference only after a colour
                    // was really added. The dialog closes either way.
                    if (Color6* added = AddMixerColorToList(e.window)) {
                        SetPrefByName("SpotColor", IsDlgItemChecked(e.window, kAddColorSpot) ? "Yes" : "No");
                        if (md::S().aide)
                            md::S().aide->ShowColor(added, false);
                    }
                    plat::destroy(e.window);
                    return 1;
                }
                if (e.code == plat::IDCANCEL) {
                    plat::destroy(e.window);
                    return 1;
                }
                return 0;
            case plat::Ev::Destroy:
                if (md::S().addDialog == e.window)
                    md::S().addDialog = 0;
                return 0;
            default:
                return 0;
            }
        } catch (const ExceptionRec&) {
            return 0;
        }
    });
    if (s.addDialog)
        plat::show(s.addDialog, plat::SW_SHOW);
    return s.addDialog;
}

// ---- ColorMixerSwitcher

ColorMixerSwitcher::~ColorMixerSwitcher() {
    // Shared state is reset only if this aide still owns it, so a later aide's windows are left
    // alone. The mixer colour is retained as `remembered`, and the next InitAide starts with it.
    md::State& s = md::S();
    if (s.aide == this) {
        s.aide = nullptr;
        s.mixerWindow = 0;
        s.subSheet = 0;
        s.open = false;
        if (Object* current = GetMixerColor()) {
            RetainObj(current);
            ReleaseObj(std::exchange(s.remembered, current));
        }
    }
    KUISheet* sheet = GetSheet();
    // The aide lets go of the sheet before taking it down. The sheet then leaves its tab panel,
    // and its window is destroyed; a sheet without a window is deleted directly.
    SetSheet(nullptr);
    if (sheet && KUISheetIsLive(sheet)) {
        if (KUITabPanel* panel = sheet->GetKUITabPanel())
            panel->RemovePanelSheet(sheet);
        if (plat::WindowId w = sheet->GetHandle(); w && plat::isWindow(w))
            plat::destroy(w);
        else
            delete sheet;
    }
    SetDialogWindow(0);
}

VeltoAide* ColorMixerSwitcher::InitAide(int32_t classId) {
    DialogAide::InitAide(classId);
    md::State& s = md::S();
    s.aide = this;
    KUITabPanel* panel = LoadPanelSheet(kMixerTemplate, this, nullptr, nullptr, true);
    KUISheet* sheet = GetSheet();
    if (!panel || !sheet) {
        // The aide registered itself before loading, so a failed load has to take that back before
        // raising.
        s.aide = nullptr;
        Raise(-108);
    }
    panel->SetSheetUID(panel->GetSheetIndex(sheet), classid::kColorMixerSwitcher);
    plat::WndProc groups = sheet->GetSheetWndProc();
    ColorMixerSwitcher* self = this;
    // The aide sees each message first, and a nonzero answer ends it there; the rest goes to the
    // sheet's earlier procedure. The window may outlive the aide, hence the check that `self` is
    // valid and still the current aide before it is used.
    sheet->SetSheetWndProc([self, groups](plat::Event& e) -> intptr_t {
        if (IsValidObject(self) && md::S().aide == self)
            if (intptr_t own = self->MainSheetEvent(e))
                return own;
        return groups ? groups(e) : 0;
    });
    for (int32_t i = 0; i < 3; ++i)
        s.models[i] = sheet->LoadKUISheet(plat::ResId(uint32_t(md::kModelTemplates[i])), static_cast<Object*>(this),
                                         [self](plat::Event& e) -> intptr_t {
                                             if (!IsValidObject(self) || md::S().aide != self)
                                                 return 0;
                                             return self->ModelSheetEvent(e);
                                         });
    if (plat::WindowId w = sheet->GetHandle()) {
        // The handler was installed after the sheet had been loaded, so it gets its initialisation
        // by hand. This stores the window handles and subclasses the wells, which the steps below
        // need.
        plat::Event init{};
        init.window = w;
        init.kind = plat::Ev::InitDialog;
        MainSheetEvent(init);
    }
    // The colour remembered from a closed panel comes first, then the current mixer colour. With
    // neither, the mixer starts with no ink in any of the four channels.
    if (Object* start = s.remembered ? s.remembered : GetMixerColor()) {
        SetMixerColor(start);
    } else {
        OPtr<Color6> first(NewColor6());
        first->SetCMYK(0, 0, 0, 0);
        SetMixerColor(first.get());
        s.dirty = true;
    }
    // Must precede SelectMixerMode, which would otherwise store the mode without selecting a sheet
    // or filling its controls.
    s.open = true;
    SelectMixerMode(md::kModeButtons[std::clamp(s.mode, 0, 2)]);
    UpdateColorWells();
    return this;
}

Object* ColorMixerSwitcher::GetEditedAttribute() { return GetMixerColor(); }

// The mixer takes an unnamed process copy, so mixing does not alter the object passed in. Null,
// invalid or non-Color6 objects are ignored, as is the mixer colour itself.
void ColorMixerSwitcher::ShowColor(Object* color, bool redraw) {
    md::State& s = md::S();
    auto* c = color && IsValidObject(color) ? ObjectCast<Color6>(color) : nullptr;
    if (!c || color == GetMixerColor())
        return;
    OPtr<Color6> copy(c->ToProcessCopy());
    copy->SetName(nullptr);
    SetMixerColor(copy.get());
    s.wheelLightness = s.hls[2];
    s.dirty = true;
    if (plat::WindowId sheet = MixerModelSheetWindow()) {
        const bool was = s.suppress;
        s.suppress = true;
        ControlsFromMixerColor(sheet);
        s.suppress = was;
        // In HLS mode the colour is then built again from the sliders, in whole degrees and
        // percents, which also stores hls. The wheel is drawn from those values.
        if (redraw && s.mode == 2) {
            MixerColorFromControls(sheet);
            md::DrawColorWheel(sheet, s.hls[2]);
            s.wheelLightness = s.hls[2];
        }
    }
    if (!GetPrefBool("SplitColorWell"))
        SetSecondWellColor(GetMixerColor());
    UpdateColorWells();
}

// A result of 1 means handled and keeps the message from the sheet's earlier procedure; 0 passes
// it on. Initialisation and destruction return 0 so that the earlier procedure sees them too.
intptr_t ColorMixerSwitcher::MainSheetEvent(plat::Event& e) {
    md::State& s = md::S();
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            SetWindowObject(e.window, this);
            s.mixerWindow = e.window;
            SetDialogWindow(e.window);
            s.dirty = false;
            md::Subclass(plat::dlgItem(e.window, kMixerWell),
                         [](plat::Event& ev, const plat::WndProc& old) { return md::WellEvent(ev, false, old); });
            md::Subclass(plat::dlgItem(e.window, kSecondWell),
                         [](plat::Event& ev, const plat::WndProc& old) { return md::WellEvent(ev, true, old); });
            return 0;
        }
        case plat::Ev::Command: {
            const uint32_t id = e.code;
            if (id == plat::IDOK) {
                ActivateFrameWindow();
                return 1;
            }
            if (id == kMixerRgbButton || id == kMixerHlsButton || id == kMixerCmykButton) {
                SelectMixerMode(id);
                return 1;
            }
            if (id == kMixerAddButton) {
                // With Ctrl held the colour list command is sent at once, without the naming
                // dialog.
                if (plat::keyState(plat::VK_CONTROL) < 0)
                    SendColorListCommand();
                else
                    OpenAddColorDialog();
                return 1;
            }
            if (id == kMixerSystemButton) {
                uint32_t chosen = 0;
                if (RunSystemColorDialog(e.window, &chosen)) {
                    OPtr<Color6> color(NewColor6());
                    color->SetRGB(uint16_t(plat::redOf(chosen) * 257), uint16_t(plat::greenOf(chosen) * 257),
                                  uint16_t(plat::blueOf(chosen) * 257));
                    uint16_t rgb[3];
                    color->GetRGB(rgb);
                    // The outputs are hue, lightness, saturation, so slots 2 and 1 are swapped to
                    // fit the order of hls.
                    MixerRgbToHls(rgb, &s.hls[0], &s.hls[2], &s.hls[1]);
                    color->GetCMYK(s.cmyk);
                    ShowColor(color.get(), true);
                    s.suppress = false;
                    UpdateColorWells();
                    SelectMixerMode(md::kModeButtons[s.mode]);
                }
                plat::setFocus(plat::dlgItem(e.window, kMixerSystemButton));
                return 1;
            }
            return 0;
        }
        case plat::Ev::User:
            if (e.code == kMsgColorDrop && e.lparam) {
                // The well under the point (plain static items pass hit
                // tests on to the sheet), else the sheet itself.
                const auto* drop = reinterpret_cast<const DropRecord*>(e.lparam);
                // The sheet is the default target, and DropOnMixer ignores it, so a drop beside
                // the wells does nothing. The drop point is in screen coordinates like the window
                // rectangles. The mixer well is tested first and wins if the two overlap.
                plat::WindowId target = e.window;
                for (uint32_t id : {kMixerWell, kSecondWell}) {
                    const plat::Rect r = plat::windowRect(plat::dlgItem(e.window, id));
                    if (drop->x >= r.left && drop->x < r.right && drop->y >= r.top && drop->y < r.bottom) {
                        target = plat::dlgItem(e.window, id);
                        if (id == kMixerWell)
                            break;
                    }
                }
                DropOnMixer(target, drop->x, drop->y, drop->object);
                return 1;
            }
            return 0;
        case plat::Ev::Destroy:
            // Clears the handles only if they belong to the window being destroyed, so a newer
            // panel's handles stay.
            if (s.mixerWindow == e.window) {
                s.mixerWindow = 0;
                s.subSheet = 0;
            }
            if (GetDialogWindow() == e.window)
                SetDialogWindow(0);
            return 0;
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

// One handler serves the three model sheets; what it does depends on which controls the window
// has.
intptr_t ColorMixerSwitcher::ModelSheetEvent(plat::Event& e) {
    md::State& s = md::S();
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            for (uint32_t slider : {kCyanSlider, kMagentaSlider, kYellowSlider, kBlackSlider, kRedSlider, kGreenSlider,
                                    kBlueSlider, kHueSlider, kLightnessSlider, kSaturationSlider}) {
                if (!plat::dlgItem(e.window, slider))
                    continue;
                const md::SliderRange range = md::RangeOf(slider);
                // Ranges are set before the values below are written, because a trackbar keeps its
                // position within its range: hue 300 would not fit the usual 0 to 100.
                plat::sendDlgItem(e.window, slider, plat::Ev::Control, plat::TBM_SETRANGE, 1,
                                  plat::makeLparam(range.low, range.high));
            }
            if (plat::WindowId wheel = plat::dlgItem(e.window, kMixerWheel)) {
                plat::WindowId sheet = e.window;
                md::Subclass(wheel, [sheet](plat::Event& ev, const plat::WndProc& old) -> intptr_t {
                    switch (ev.kind) {
                    case plat::Ev::Paint: {
                        plat::Rect area;
                        bool erase = false;
                        std::unique_ptr<plat::DC> dc = plat::DC::paint(ev.window, area, erase);
                        if (dc) {
                            ++md::S().wheelPaints;
                            md::PaintWheelInto(*dc, ev.window, md::S().wheelLightness);
                        }
                        return 0;
                    }
                    case plat::Ev::EraseBkgnd:
                        return 1;
                    case plat::Ev::ButtonDown:
                        // Capture keeps mouse moves coming while the pointer is outside the wheel,
                        // so a drag can follow the rim. The button's release picks a last colour
                        // and then gives the capture back.
                        plat::setCapture(ev.window);
                        md::PickFromWheel(sheet, plat::pointOf(ev.lparam));
                        return 0;
                    case plat::Ev::MouseMove:
                        if (plat::capture() == ev.window)
                            md::PickFromWheel(sheet, plat::pointOf(ev.lparam));
                        return 0;
                    case plat::Ev::ButtonUp:
                        if (plat::capture() == ev.window) {
                            md::PickFromWheel(sheet, plat::pointOf(ev.lparam));
                            plat::releaseCapture();
                        }
                        return 0;
                    default:
                        return old ? old(ev) : plat::defaultProc(ev);
                    }
                });
            }
            s.subSheet = e.window;
            ControlsFromMixerColor(e.window);
            return 0;
        }
        case plat::Ev::ShowWindow:
            // The sheet coming into view becomes the current one and is filled with the mixer
            // colour, which may have changed while it was hidden. Hiding needs nothing.
            if (e.wparam) {
                s.subSheet = e.window;
                ControlsFromMixerColor(e.window);
            }
            return 0;
        case plat::Ev::Command:
            md::MixerFieldChanged(e.window, e.code, plat::hiWord(e.wparam));
            return 0;
        case plat::Ev::HScroll:
        case plat::Ev::VScroll:
            // A trackbar sends its window in lparam; scroll messages without one do not come from
            // a control and are skipped.
            if (e.lparam)
                md::SliderScrolled(e.window, plat::WindowId(e.lparam), e.code, int32_t(plat::hiWord(e.wparam)));
            return 1;
        default:
            return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace iw
