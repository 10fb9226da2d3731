/*
 * Runs the envelope preset drop-down and the pop-up beside its open list that draws the selected
 * preset's outline. The controls share one pop-up and one record of which combo box it shows.
 * Opening a list places and shows the pop-up, RedrawPreview stores the combo box as source and
 * invalidates the preview area, and the paint handler then reads the selection back from that
 * source. Live controls are kept in a set, so that unregistering the class can end those still
 * left. The list position is used directly as the preset index, so the list must stay in the
 * presets' order.
 */
#include "Win/Shell/EnvelopeCombo.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/MApp.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace envelopecombo_detail {

constexpr int32_t kDroppedHeight = 180;
// Each Bezier segment of the preview is drawn as this many lines.
constexpr int32_t kSegmentSteps = 16;

// One instance serves the controls together. The pop-up outlives a single control, while source
// follows the combo box that last asked for a redraw and is zeroed when that control ends.
struct PreviewState {
    plat::WindowId popup = 0;
    plat::WindowId source = 0;  // the combo box whose preset the pop-up shows
};
PreviewState& Preview() {
    static PreviewState state;
    return state;
}

// The controls alive: those whose windows went without their destruction
// (dropped with a window tree) end with the class.
std::set<CEnvelopeCombo*>& Live() {
    static std::set<CEnvelopeCombo*> live;
    return live;
}

// The preview area: the window colour, the highlighted preset's outline.
void PaintArea(plat::WindowId area) {
    // The window gets its DC here even when there is nothing to draw, and the fill comes before
    // the early return, so an empty selection or a preset without points shows a blank area, not
    // the previous outline.
    plat::Rect paintRect;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(area, paintRect, erase);
    if (!dc)
        return;
    const plat::Rect client = plat::clientRect(area);
    dc->fillRect(client, plat::sysColorBrush(plat::COLOR_WINDOW));
    const plat::WindowId combo = Preview().source;
    // CB_GETCURSEL answers -1 when nothing is selected. A missing source gives the same value, so
    // both cases end in the null preset below.
    const intptr_t index = combo ? plat::send(combo, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0) : -1;
    const EnvelopePreset* preset = index >= 0 ? GetEnvelopePreset(int32_t(index)) : nullptr;
    if (!preset || preset->points.empty())
        return;
    const std::vector<plat::Point> run = EnvelopePreviewPoints(*preset, client.width(), client.height());
    // The run's segments flattened: anchor, two handles, next anchor.
    std::vector<plat::Point> line;
    line.push_back(run[0]);
    // The run holds 3n + 1 points and neighbouring segments share an anchor, hence the step of 3.
    // Two preset points give 7 run points, segments starting at 0 and 3, and a polyline of 1 + 2 x
    // 16 = 33 points.
    for (size_t i = 0; i + 3 < run.size(); i += 3) {
        const plat::Point p0 = run[i], p1 = run[i + 1], p2 = run[i + 2], p3 = run[i + 3];
        // Starts at 1 because the point for t = 0 is already in the line, as the first anchor or
        // as the previous segment's end.
        for (int32_t s = 1; s <= kSegmentSteps; ++s) {
            const double t = double(s) / kSegmentSteps, u = 1 - t;
            const double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
            const double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
            line.push_back({int32_t(std::lround(x)), int32_t(std::lround(y))});
        }
    }
    plat::Pen pen;
    pen.color = plat::sysColor(plat::COLOR_WINDOWTEXT);
    dc->setPen(pen);
    dc->polyline(line.data(), line.size());
}

// The preview area is a child control of the dialog, so its painting is taken over by replacing
// its window procedure once the dialog is initialised. Messages other than paint and erase go on
// to the procedure it had before.
intptr_t PopupProc(plat::Event& e) {
    switch (e.kind) {
        case plat::Ev::InitDialog:
            if (const plat::WindowId area = plat::dlgItem(e.window, kEnvelopePreviewArea)) {
                plat::WndProc previous = plat::proc(area);
                plat::setProc(area, [previous](plat::Event& ev) -> intptr_t {
                    if (ev.kind == plat::Ev::Paint) {
                        PaintArea(ev.window);
                        return 0;
                    }
                    // Answers that the background is erased. PaintArea fills the whole client area
                    // itself, and a separate erase before it would flicker.
                    if (ev.kind == plat::Ev::EraseBkgnd)
                        return 1;
                    return previous ? previous(ev) : plat::defaultProc(ev);
                });
            }
            return 0;
        case plat::Ev::Destroy:
            // Forgets the pop-up as it goes, so that the next PopupWindow call creates a new one.
            if (Preview().popup == e.window)
                Preview().popup = 0;
            return 0;
        default:
            return 0;
    }
}

// Creates the pop-up on demand, owned by the frame window when there is an application object. The
// isWindow test covers a stored id whose window is already gone. The result is 0 when creation
// fails, and a later call tries again.
plat::WindowId PopupWindow() {
    PreviewState& p = Preview();
    if (p.popup && plat::isWindow(p.popup))
        return p.popup;
    MApp* app = GetCurrentAide();
    p.popup = CreateResourceDialog(kEnvelopePreviewDialog, app ? app->GetFrameWindow() : 0, 0, PopupProc);
    return p.popup;
}

}  // namespace envelopecombo_detail

namespace ec = envelopecombo_detail;

std::vector<plat::Point> EnvelopePreviewPoints(const EnvelopePreset& preset, int32_t w, int32_t h) {
    std::vector<plat::Point> out;
    const size_t n = preset.points.size();
    if (n == 0)
        return out;
    // The preset's edges may come in either order; sorting them keeps width and height from being
    // negative.
    const double left = FixedToDouble(std::min(preset.left, preset.right));
    const double right = FixedToDouble(std::max(preset.left, preset.right));
    const double bottom = FixedToDouble(std::min(preset.top, preset.bottom));
    const double top = FixedToDouble(std::max(preset.top, preset.bottom));
    const double bw = right - left, bh = top - bottom;
    // 5/6 of the area over the bounds (54613 / 65536), the smaller.
    const double five6 = 54613.0 / 65536.0;
    double scale = 1;
    // A flat outline has no extent in one direction, so only the other one sets the scale, which
    // avoids a division by zero; a single spot keeps scale 1. With a 120 x 60 area and bounds of
    // 100 x 100, the width allows about 1 and the height about 0.5, so 0.5 is used and the outline
    // fits both ways.
    if (bw > 0 && bh > 0)
        scale = std::min(w * five6 / bw, h * five6 / bh);
    else if (bw > 0)
        scale = w * five6 / bw;
    else if (bh > 0)
        scale = h * five6 / bh;
    const double cx = (left + right) / 2, cy = (bottom + top) / 2;
    auto map = [&](FixedPoint p) {
        const double x = (FixedToDouble(p.x) - cx) * scale + w / 2.0;
        const double y = (FixedToDouble(p.y) - cy) * scale + h / 2.0;
        // Device y runs down from the area's top; the preset's y runs up.
        return plat::Point{int32_t(std::trunc(x)), h - int32_t(std::trunc(y))};
    };
    for (size_t i = 0; i < n; ++i) {
        out.push_back(map(preset.points[i].anchor));
        out.push_back(map(preset.points[i].out));
        // The modulo closes the outline: the last point takes the incoming handle of point 0. A
        // preset of one point uses its own incoming handle and still yields a full segment of 4
        // points.
        out.push_back(map(preset.points[(i + 1) % n].in));
    }
    out.push_back(map(preset.points[0].anchor));
    return out;
}

CEnvelopeCombo::CEnvelopeCombo(plat::WindowId window, int32_t width) : ToolbarCombo(window, kEnvelopeComboProcProp) {
    MakeComboBox(plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_VSCROLL | plat::WS_TABSTOP | plat::CBS_HASSTRINGS |
                     plat::CBS_DROPDOWNLIST,
                 width, ec::kDroppedHeight, kEnvelopeComboBoxId);
    const plat::Font font = GetDialogFont(1);
    plat::send(combo_, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&font), 0);
    MakeTooltip(kEnvelopeComboTipString);
    // Creates the shared pop-up ahead of the first drop-down. A failure is not fatal, since
    // ShowPreview asks for it again.
    ec::PopupWindow();
    ec::Live().insert(this);
}

CEnvelopeCombo::~CEnvelopeCombo() {
    ec::Live().erase(this);
    // Without this, a later paint of the shared pop-up would send its query to a combo box that no
    // longer exists. Another control's source is left alone.
    if (ec::Preview().source == combo_)
        ec::Preview().source = 0;
}

// Unlike PopupWindow this never creates the pop-up, so redrawing or hiding cannot bring one into
// being.
plat::WindowId CEnvelopeCombo::PreviewWindow() {
    const plat::WindowId popup = ec::Preview().popup;
    return popup && plat::isWindow(popup) ? popup : 0;
}

void CEnvelopeCombo::RedrawPreview() {
    const plat::WindowId popup = PreviewWindow();
    if (!popup)
        return;
    // Must be set before the paint happens, because PaintArea learns only from here which combo
    // box to ask.
    ec::Preview().source = combo_;
    if (const plat::WindowId area = plat::dlgItem(popup, kEnvelopePreviewArea))
        plat::invalidate(area, static_cast<const plat::Rect*>(nullptr), true);
}

void CEnvelopeCombo::ShowPreview() {
    const plat::WindowId popup = ec::PopupWindow();
    if (!popup)
        return;
    // Beside the combo's right edge, or left of it when that leaves the
    // screen.
    const plat::Rect combo = plat::windowRect(combo_);
    const plat::Rect own = plat::windowRect(popup);
    const plat::Rect screen = plat::workArea();
    int32_t x = combo.right;
    if (x + own.width() > screen.right)
        x = combo.left - own.width();
    // Only the position changes. Neither this call nor the show below activates the pop-up, as
    // taking the focus from the combo box would close its open list.
    plat::setPos(popup, 0, {x, combo.top, x + own.width(), combo.top + own.height()},
                 plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOSIZE);
    plat::show(popup, plat::SW_SHOWNOACTIVATE);
    RedrawPreview();
}

// The base class sees the message first and ends the handling if it takes it. Commands from the
// inner combo box are answered with 0; mouse events are relayed and still reported as unhandled,
// so their normal processing goes on.
bool CEnvelopeCombo::Handle(plat::Event& e, intptr_t* result) {
    if (HandleComboMessage(e, result))
        return true;
    switch (e.kind) {
        case plat::Ev::Command:
            if (plat::loWord(e.wparam) != kEnvelopeComboBoxId)
                return false;
            switch (plat::hiWord(e.wparam)) {
                case plat::CBN_SELCHANGE:
                    // A selection changed while the pop-up is hidden needs no redraw, since
                    // ShowPreview redraws when the list next opens.
                    if (const plat::WindowId popup = PreviewWindow(); popup && plat::isVisible(popup))
                        RedrawPreview();
                    break;
                case plat::CBN_DROPDOWN: ShowPreview(); break;
                case plat::CBN_CLOSEUP:
                    if (const plat::WindowId popup = PreviewWindow())
                        plat::show(popup, plat::SW_HIDE);
                    break;
                // An accepted choice is passed on to the owner with this control's own window; the
                // other notifications handled here affect only the preview.
                case plat::CBN_SELENDOK: Notify(plat::CBN_SELENDOK, intptr_t(GetHWND())); break;
                default: break;
            }
            *result = 0;
            return true;
        default:
            if (IsMouseEvent(e.kind))
                Relay(e);
            return false;
    }
}

bool RegisterEnvelopeComboClass() {
    return RegisterProgramControlClass(kEnvelopeComboClass, plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW,
                                       plat::COLOR_WINDOW + 1, [](plat::WindowId w, const plat::CreateSpec& s) {
                                           new CEnvelopeCombo(w, s.rect.width());
                                       });
}

// Ends the remaining controls only once the class's use count has dropped to zero. A control with
// a living window goes by way of destroying that window, one whose window has vanished is deleted
// directly.
void UnregisterEnvelopeComboClass() {
    UnregisterProgramControlClass(kEnvelopeComboClass);
    if (ControlClassUseCount(kEnvelopeComboClass) > 0)
        return;
    // Works on a copy because a control's destructor erases it from Live(), which would invalidate
    // the iterator of a loop over the set itself.
    const std::set<CEnvelopeCombo*> left = ec::Live();
    for (CEnvelopeCombo* control : left) {
        if (plat::isWindow(control->GetHWND()))
            plat::destroy(control->GetHWND());
        else
            control->Delete();
    }
}

void InstallEnvelopeComboClass() {
    SetEnvelopeComboClassHooks({&RegisterEnvelopeComboClass, &UnregisterEnvelopeComboClass});
}

}  // namespace iw
