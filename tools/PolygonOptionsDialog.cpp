/*
 * Runs the polygon options dialog over one shared set of working values. PolygonDlg has Open load
 * them from the preferences, lets the field, the radio buttons and the two bars change them, and
 * has Store write them back on OK. After a change Refresh derives the effective sharpness from the
 * side count and the stored sharpness, updates the star controls and invalidates the preview,
 * whose paint handler reads the same values. A negative stored sharpness means automatic
 * throughout, so code that sets it decides the radio button as well.
 */
#include "tools/PolygonOptionsDialog.h"

#include <algorithm>
#include <charconv>

#include "Core/Db/Path.h"
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/DialogStandIns.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/OptionDialogFrame.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "tools/NGonTool.h"

namespace iw {

namespace polygondlg_detail {

// Shared by the dialog procedure and the preview's procedure, which is handed no pointer to it;
// one set serves one open dialog at a time.
PolygonDialogValues gValues;

// Clamps before it narrows: 70000 cast to 16 bits first would become 4464 instead of the maximum.
int16_t ClampSides(int32_t n) {
    return static_cast<int16_t>(std::clamp<int32_t>(n, kMinPolygonSides, kMaxPolygonSides));
}

// The position is held to the bar's range, but the working value behind it is not touched: a
// sharpness of 1.5 asks for 1500 and shows at 1000.
void SetBar(plat::WindowId dialog, uint32_t bar, int32_t max, int32_t pos) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE | plat::SIF_POS;
    info.min = bar == kPolygonSidesBar ? kMinPolygonSides : 0;
    info.max = max;
    info.pos = std::clamp(pos, info.min, max);
    plat::setScroll(plat::dlgItem(dialog, bar), plat::SB_CTL, info);
}

int32_t BarPos(plat::WindowId dialog, uint32_t bar) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    plat::scrollInfo(plat::dlgItem(dialog, bar), plat::SB_CTL, info);
    return info.pos;
}

// Four fixed decimals, so bar position 333, held as 21823/65536, is written as 0.3330. A failed
// conversion falls back to the text for automatic.
std::string FixedText(Fixed value) {
    // One decimal more than the bar resolves; written without the locale.
    const double v = std::round(FixedToDouble(value) * 10000.0) / 10000.0;
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 4);
    return ec == std::errc() ? std::string(text, end) : std::string("-1.0");
}

void Refresh(plat::WindowId dialog) {
    PolygonDialogValues& v = gValues;
    // Derived first, since the bar and the preview both use it; the side count takes part, so a
    // change of sides has to come through here too.
    v.effective = StarSharpness(v.sides, v.stored);
    plat::checkRadioButton(dialog, kPolygonAutomaticItem, kPolygonManualItem,
                           v.stored < 0 ? kPolygonAutomaticItem : kPolygonManualItem);
    SetBar(dialog, kPolygonSharpnessBar, kPolygonSharpnessBarMax,
           static_cast<int32_t>(std::lround(FixedToDouble(v.effective) * 1000.0)));
    const int show = v.star ? plat::SW_SHOW : plat::SW_HIDE;
    for (uint32_t id = kPolygonStarFirst; id <= kPolygonStarLast; ++id)
        plat::show(plat::dlgItem(dialog, id), show);
    plat::show(plat::dlgItem(dialog, kPolygonStarFrame), show);
    plat::invalidate(plat::dlgItem(dialog, kPolygonPreviewItem), static_cast<const plat::Rect*>(nullptr), true);
}

// The preview: the polygon or star of the working values in a framed box,
// its outer radius 3/8 of the box's width, its first vertex straight up for
// a star or an odd count, else half a step round.
intptr_t PreviewProc(plat::WndProc previous, plat::Event& e) {
    if (e.kind != plat::Ev::Paint)
        return previous ? previous(e) : plat::defaultProc(e);
    plat::Rect paintRect;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, paintRect, erase);
    if (!dc)
        return 0;
    plat::Rect box = plat::clientRect(e.window);
    box = plat::Rect{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    dc->setPen(plat::Pen{plat::PS_NULL, 0, 0});
    dc->setBrush(plat::Brush::solid(plat::sysColor(plat::COLOR_WINDOW)));
    dc->rectangle(box);
    box = plat::Rect{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    dc->setPen(plat::Pen{plat::PS_SOLID, 1, plat::sysColor(plat::COLOR_WINDOWTEXT)});
    dc->setBrush(plat::Brush::null());
    dc->rectangle(box);
    const PolygonDialogValues& v = gValues;
    const int32_t n = ClampSides(v.sides);
    const int32_t count = v.star ? 2 * n : n;
    const double step = 2.0 * M_PI / count;
    // A star's vertex count is even, so it is tested by itself. A square has a step of 90 degrees
    // and starts at 45, which lays its top side flat.
    const double first = (v.star || (count & 1)) ? 0.0 : step / 2;
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    const double outer = (box.right - box.left) * 3.0 / 8.0;
    const double inner = FixedToDouble(v.effective);
    std::vector<plat::Point> points;
    points.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const double r = outer * ((v.star && (i & 1)) ? inner : 1.0);
        // Angles run clockwise from straight up, with y growing downward. Around (50, 50) with
        // radius 30, angle 0 gives (50, 20) and 45 degrees gives (71, 29).
        const double a = first + i * step;
        points.push_back(plat::Point{static_cast<int32_t>(std::lround(cx + r * std::sin(a))),
                                     static_cast<int32_t>(std::lround(cy - r * std::cos(a)))});
    }
    dc->polygon(points.data(), points.size());
    return 0;
}

// A scroll request of a bar: a line one step, a page ten, the thumb where
// it is dragged; a line or page move beyond the range is ignored.
void Scroll(plat::WindowId dialog, uint32_t bar, uint32_t request, int32_t thumb) {
    const bool sides = bar == kPolygonSidesBar;
    const int32_t stepSize = sides ? 1 : 10;
    const int32_t low = sides ? kMinPolygonSides : 0;
    const int32_t high = sides ? kPolygonSidesBarMax : kPolygonSharpnessBarMax;
    // A line down from sharpness position 995 asks for 1005 and is dropped by the range test
    // below, leaving 995.
    int32_t pos = BarPos(dialog, bar);
    switch (request) {
        case plat::SB_LINEUP: pos -= stepSize; break;
        case plat::SB_LINEDOWN: pos += stepSize; break;
        case plat::SB_PAGEUP: pos -= 10 * stepSize; break;
        case plat::SB_PAGEDOWN: pos += 10 * stepSize; break;
        case plat::SB_THUMBTRACK:
        case plat::SB_THUMBPOSITION: pos = std::clamp(thumb, low, high); break;
        default: return;
    }
    if (pos < low || pos > high)
        return;
    SetBar(dialog, bar, high, pos);
    if (sides) {
        gValues.sides = ClampSides(pos);
        plat::setDlgItemText(dialog, kPolygonSidesItem, std::to_string(gValues.sides));
    } else {
        // Thousandths to 16.16: position 500 becomes 32768. The result is never negative, so
        // moving this bar also turns automatic off.
        gValues.stored = static_cast<Fixed>(std::lround(pos * 65536.0 / 1000.0));
    }
    Refresh(dialog);
}

void Open(plat::WindowId dialog) {
    const PolygonOptions options = ReadPolygonOptions();
    // Starts from the defaults, so nothing is left of the last run and a missing sharpness
    // preference means automatic.
    gValues = PolygonDialogValues{};
    gValues.sides = ClampSides(options.sides);
    gValues.star = options.star;
    // The stored text as it is (a value above 1.0 is written back
    // unchanged unless the user changes it).
    if (MString* text = GetPrefValue("NGonToolStarPointSharpness")) {
        const double value = MStringToDouble(text);
        gValues.stored = std::isfinite(value) ? DoubleToFixed(std::clamp(value, -1.0, 32767.0)) : -kFixedOne;
    }
    plat::setDlgItemText(dialog, kPolygonSidesItem, std::to_string(gValues.sides));
    SetBar(dialog, kPolygonSidesBar, kPolygonSidesBarMax, gValues.sides);
    if (plat::WindowId preview = plat::dlgItem(dialog, kPolygonPreviewItem)) {
        // The replacement needs the old procedure, which is known only once setProc has returned;
        // the shared slot lets the closure be made first and filled after. Until then PreviewProc
        // finds it empty and uses the default procedure.
        auto previous = std::make_shared<plat::WndProc>();
        *previous = plat::setProc(preview, [previous](plat::Event& e) { return PreviewProc(*previous, e); });
    }
    plat::checkRadioButton(dialog, kPolygonShapeItem, kPolygonStarItem,
                           gValues.star ? kPolygonStarItem : kPolygonShapeItem);
    SetBar(dialog, kPolygonSharpnessBar, kPolygonSharpnessBarMax, 0);
    Refresh(dialog);
}

void Store() {
    SetPrefByName("NGonToolNumberOfSides", std::to_string(ClampSides(gValues.sides)));
    SetPrefByName("NGonToolMakeStars", gValues.star ? "Yes" : "No");
    // The stored value is written, not the effective one, so an automatic star stays automatic and
    // follows later changes of the side count.
    SetPrefByName("NGonToolStarPointSharpness", gValues.stored < 0 ? std::string("-1.0") : FixedText(gValues.stored));
}

intptr_t PolygonDlg(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog:
            OpenOptionDialog(e.window, kPolygonOptionsPosition);
            Open(e.window);
            return 1;
        case plat::Ev::Command: {
            const uint32_t note = plat::hiWord(e.wparam);
            switch (e.code) {
                case plat::IDOK:
                    Store();
                    CommitOptionDialog(e.window);
                    return 1;
                case kPolygonSidesItem:
                    if (note == plat::EN_CHANGE) {
                        const std::string text = plat::dlgItemText(e.window, kPolygonSidesItem);
                        int32_t n = 0;
                        const char* begin = text.data();
                        // from_chars does not skip blanks itself. It stops at the first character
                        // that is no digit, so "12 x" reads as 12.
                        while (begin < text.data() + text.size() && *begin == ' ')
                            ++begin;
                        auto [end, ec] = std::from_chars(begin, text.data() + text.size(), n);
                        (void)end;
                        // On overflow from_chars leaves n at 0, so the sign in the text picks the
                        // end of the range.
                        if (ec == std::errc::result_out_of_range)
                            n = text.find('-') != std::string::npos ? kMinPolygonSides : kMaxPolygonSides;
                        else if (ec != std::errc())
                            return 1;  // not a number yet: nothing changes
                        // Only the working value is clamped; the field keeps what was typed, so
                        // that a first digit below the minimum can be followed by a second.
                        gValues.sides = ClampSides(n);
                        SetBar(e.window, kPolygonSidesBar, kPolygonSidesBarMax, gValues.sides);
                        Refresh(e.window);
                    }
                    return 1;
                case kPolygonShapeItem:
                case kPolygonStarItem:
                    gValues.star = e.code == kPolygonStarItem;
                    plat::checkRadioButton(e.window, kPolygonShapeItem, kPolygonStarItem, e.code);
                    Refresh(e.window);
                    return 1;
                case kPolygonAutomaticItem:
                    gValues.stored = -kFixedOne;
                    Refresh(e.window);
                    return 1;
                case kPolygonManualItem:
                    // Manual starts from the sharpness on show, so the shape does not jump at the
                    // switch.
                    gValues.stored = StarSharpness(gValues.sides, gValues.stored);
                    Refresh(e.window);
                    return 1;
                default:
                    return OptionDialogRest(e, kPolygonOptionsPosition);
            }
        }
        case plat::Ev::HScroll:
        case plat::Ev::VScroll:
            for (uint32_t bar : {kPolygonSidesBar, kPolygonSharpnessBar})
                if (plat::WindowId(e.lparam) == plat::dlgItem(e.window, bar)) {
                    Scroll(e.window, bar, e.code, int16_t(plat::hiWord(e.wparam)));
                    return 1;
                }
            return 0;
        default:
            return OptionDialogRest(e, kPolygonOptionsPosition);
    }
}

}  // namespace polygondlg_detail

// After a Cancel this still answers the edited values, which may then differ from the preferences.
const PolygonDialogValues& GetPolygonDialogValues() {
    return polygondlg_detail::gValues;
}

intptr_t RunPolygonOptions() {
    return RunOptionDialog(kPolygonOptionsDialog, 0, polygondlg_detail::PolygonDlg);
}

}  // namespace iw
