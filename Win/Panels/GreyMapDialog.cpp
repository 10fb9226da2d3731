/*
 * Runs the modal grey-map dialog: it turns mouse, key and button input into calls on a GreyMapEdit
 * and draws the result. The window procedures receive no context of their own, so they find the
 * edit record through one process-wide run pointer, which a GreyMapDialogScope sets for as long as
 * the dialog lives. Input changes the record first; the answered bar indices then drive the redraw
 * and the state of the Apply button. The image itself changes only on Apply, on OK with changes
 * pending, or on Cancel after an Apply, which puts the opening map back.
 */
#include "Win/Panels/GreyMapDialog.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/Cache.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/Import.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Panels/GreyMap.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace greymap_dialog_detail {

using namespace greymap_ids;

}  // namespace greymap_dialog_detail

// Holds borrowed pointers only. The applied flag tells Cancel whether there is anything on the
// element to take back.
struct GreyMapDialogScope::Run {
    GreyMapEdit* edit = nullptr;
    DocMan* document = nullptr;
    Element* image = nullptr;  // not retained: the dialog is modal over its document
    bool applied = false;      // a map was put on the element while the dialog ran
};

namespace greymap_dialog_detail {

using DialogRun = GreyMapDialogScope::Run;

// Null while no dialog runs, so users of the pointer test it first. It is handed out by reference
// to let the scope swap it.
DialogRun*& TheRun() {
    static DialogRun* run = nullptr;
    return run;
}

// The graph's drag state.
struct GraphDrag {
    bool active = false;
    // -1 means that no bar has been set in this drag yet, so the first point sets a single bar.
    int32_t lastBar = -1;
    // Where the button went down, in the graph's client coordinates; a Shift drag is held to this
    // row or column.
    plat::Point start;
    int constraint = 0;  // 0 none yet, 1 horizontal, 2 vertical
};

GraphDrag& TheDrag() {
    static GraphDrag drag;
    return drag;
}

// The stepper that is pressed.
struct StepPress {
    // 0 when no stepper is pressed.
    plat::WindowId window = 0;
};

StepPress& ThePress() {
    static StepPress press;
    return press;
}

// Control ids are compared as 16-bit values, so the upper half of the window long is masked off.
uint32_t CtrlId(plat::WindowId w) { return static_cast<uint32_t>(plat::windowLong(w, plat::GWL_ID)) & 0xFFFF; }

constexpr plat::Color kBlack = plat::rgb(0, 0, 0), kWhite = plat::rgb(255, 255, 255),
                      kGrey = plat::rgb(128, 128, 128), kLightGrey = plat::rgb(192, 192, 192);

// Inside the one-pixel frame.
plat::Rect GraphRect(plat::WindowId graph) {
    plat::Rect r = plat::clientRect(graph);
    return plat::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
}

// The width of a bar in 16.16 fixed point, so that the fraction survives: 100 pixels over 16 bars
// give 6.25. Without bars the width is 0.
Fixed BarWidth(const plat::Rect& g, int32_t n) {
    return n > 0 ? static_cast<Fixed>((int64_t(g.right - g.left) << 16) / n) : 0;
}

// Both edges are computed from the bar index and not by adding up whole widths, so lost fractions
// do not pile up towards the right. In a graph 160 pixels wide with 16 bars, bar 1 runs from 10 to
// 19 and leaves a gap of one pixel before bar 2 at 20.
plat::Rect BarRect(const plat::Rect& g, int32_t n, int32_t i, int32_t value) {
    const Fixed w = BarWidth(g, n);
    const int32_t left = g.left + FixedToInt(static_cast<Fixed>(int64_t(i) * w));
    const int32_t right = g.left + FixedToInt(static_cast<Fixed>(int64_t(i + 1) * w)) - 1;
    const int32_t height = g.bottom - g.top;
    // Steps can push levels outside 0 to 200; the limit keeps such bars inside the graph.
    const int32_t v = std::clamp(value, kGreyMapBlack, kGreyMapWhite);
    const int32_t top = std::max(g.top, g.bottom - v * height / kGreyMapWhite);
    return plat::Rect{left, top, right, g.bottom};
}

// The whole column of bar i, gap included: what a change of its value redraws.
plat::Rect BarColumn(const plat::Rect& g, int32_t n, int32_t i) {
    plat::Rect r = BarRect(g, n, i, kGreyMapWhite);
    r.top = g.top;
    // Takes back the gap that BarRect leaves at the right.
    r.right += 1;
    return r;
}

// The way back from a position to a bar: 25 pixels into a graph of 160 with 16 bars gives 25 * 16
// / 160 = 2. Positions outside give the first or last bar.
int32_t BarAt(const plat::Rect& g, int32_t n, int32_t x) {
    const int32_t width = g.right - g.left;
    if (width <= 0)
        return 0;
    return std::clamp((x - g.left) * n / width, 0, n - 1);
}

// The bottom edge gives 0 and the top edge 200; 30 pixels above the bottom of a graph 100 high
// gives 60. The result is not limited here, so y must already lie within the graph.
int32_t ValueAt(const plat::Rect& g, int32_t y) {
    const int32_t height = std::max(1, g.bottom - g.top);
    return kGreyMapWhite * (g.bottom - y) / height;
}

// The right edge is exclusive, hence the - 1, while y may reach the bottom itself; otherwise a
// drag could not set a bar to 0.
plat::Point LimitToGraph(const plat::Rect& g, plat::Point p) {
    return {std::clamp(p.x, g.left, g.right - 1), std::clamp(p.y, g.top, g.bottom)};
}

// Searches the top-level windows for the graph, so callers need no handle to it.
void RedrawBars(const std::vector<int32_t>& changed) {
    DialogRun* run = TheRun();
    if (!run || changed.empty())
        return;
    for (plat::WindowId top : plat::topLevels()) {
        const plat::WindowId graph = plat::child(top, kGraph);
        // The id alone is not enough, as a child of some other window may carry the same number.
        if (!graph || plat::className(graph) != kGreyMapGraphClass)
            continue;
        const plat::Rect g = GraphRect(graph);
        for (int32_t i : changed) {
            const plat::Rect r = BarColumn(g, run->edit->Levels(), i);
            plat::invalidate(graph, &r, false);
        }
    }
}

void ShowChanged(plat::WindowId dialog) {
    DialogRun* run = TheRun();
    if (dialog && run)
        plat::enable(plat::dlgItem(dialog, kApply), run->edit->Changed());
}

// Takes any control of the dialog, or the dialog itself, since the top-level window is looked up
// from it.
void AfterChange(plat::WindowId anyControl, const std::vector<int32_t>& changed) {
    RedrawBars(changed);
    ShowChanged(plat::topLevel(anyControl));
}

void PaintGraph(plat::WindowId graph) {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(graph, area, erase);
    DialogRun* run = TheRun();
    if (!dc)
        return;
    const plat::Rect client = plat::clientRect(graph);
    const plat::Rect g = GraphRect(graph);
    // The black ground is also the dark part of each column, so only the white bars are drawn on
    // top. It is painted even without a run.
    dc->fillRect(client, plat::Brush::solid(kBlack));
    dc->frameRect(client, plat::Brush::solid(kBlack));
    if (!run)
        return;
    const std::vector<int32_t>& bars = run->edit->Bars();
    const int32_t n = run->edit->Levels();
    for (int32_t i = 0; i < n; ++i) {
        const plat::Rect r = BarRect(g, n, i, bars[static_cast<size_t>(i)]);
        if (r.bottom > r.top && r.right > r.left)
            dc->fillRect(r, plat::Brush::solid(kWhite));
    }
    // The selected column is outlined over its full height, so a bar at 0 can be seen as selected
    // too.
    if (plat::focus() == graph) {
        plat::Rect r = BarColumn(g, n, run->edit->Selected());
        r.right -= 1;
        plat::drawFocusRect(*dc, r);
    }
}

// Needs a current run; the callers test for it. Sets the bars under the point, moves the selection
// there and redraws.
void DragTo(plat::WindowId graph, plat::Point p, bool shift) {
    DialogRun* run = TheRun();
    GraphDrag& drag = TheDrag();
    const plat::Rect g = GraphRect(graph);
    if (shift) {
        const int32_t dx = std::abs(p.x - drag.start.x), dy = std::abs(p.y - drag.start.y);
        // The direction is decided once, after 6 pixels of movement in total, and then holds until
        // the button goes down again. A move of 4 across and 2 down makes the drag horizontal, and
        // the bars crossed all get the level of the starting point.
        if (drag.constraint == 0 && dx + dy >= 6)
            drag.constraint = dx >= dy ? 1 : 2;
        if (drag.constraint == 1)
            p.y = drag.start.y;
        else if (drag.constraint == 2)
            p.x = drag.start.x;
    }
    // With the mouse captured the point can lie outside the window.
    p = LimitToGraph(g, p);
    const int32_t n = run->edit->Levels();
    const int32_t bar = BarAt(g, n, p.x);
    int32_t value = ValueAt(g, p.y);
    std::vector<int32_t> changed;
    if (run->edit->IsOneBit() && run->edit->IsTwoLevel()) {
        // The bar set takes the level the mouse is nearer; the other the opposite.
        value = p.y - g.top < g.bottom - p.y ? kGreyMapWhite : kGreyMapBlack;
        changed = run->edit->SetBar(bar, value);
    } else {
        // Fills from the last bar to this one, so that a fast move skips none: from bar 3 to bar
        // 7, bars 3 to 7 all take the new value.
        changed = run->edit->SetBars(drag.lastBar < 0 ? bar : drag.lastBar, bar, value);
    }
    run->edit->Select(bar);
    drag.lastBar = bar;
    changed.push_back(bar);
    AfterChange(graph, changed);
    // The focus rectangle moved with the selection, and its old column need not be among the
    // changed bars.
    plat::invalidate(graph, static_cast<const plat::Rect*>(nullptr), false);
}

// From here on lightness and contrast steps start from the bars as they now stand.
void EndGraphEdit(plat::WindowId graph) {
    if (DialogRun* run = TheRun())
        run->edit->EndEdit();
    ShowChanged(plat::topLevel(graph));
}

intptr_t GraphProc(plat::Event& e) {
    DialogRun* run = TheRun();
    GraphDrag& drag = TheDrag();
    switch (e.kind) {
    case plat::Ev::Paint:
        PaintGraph(e.window);
        return 0;
    case plat::Ev::EraseBkgnd:
        // Claims the background as erased; PaintGraph covers the whole client area, and an erase
        // before it would flicker.
        return 1;
    case plat::Ev::GetDlgCode:
        // Without this the dialog would use the arrow keys to move the focus between controls.
        return plat::DLGC_WANTARROWS;
    case plat::Ev::SetFocus:
    case plat::Ev::KillFocus:
        // The focus rectangle is drawn only while the graph has the focus.
        plat::invalidate(e.window, static_cast<const plat::Rect*>(nullptr), false);
        return 0;
    case plat::Ev::ButtonDown:
        if (!run || e.code != plat::VK_LBUTTON)
            return 0;
        plat::setFocus(e.window);
        plat::setCapture(e.window);
        drag = GraphDrag{};
        drag.active = true;
        drag.start = plat::pointOf(e.lparam);
        // A plain click already sets the bar under it.
        DragTo(e.window, drag.start, false);
        return 0;
    case plat::Ev::MouseMove:
        if (run && drag.active)
            DragTo(e.window, plat::pointOf(e.lparam), (e.wparam & plat::MK_SHIFT) != 0);
        return 0;
    case plat::Ev::ButtonUp:
        if (!drag.active)
            return 0;
        // Cleared before the capture is released, because the release brings a CaptureChanged that
        // would otherwise end the edit a second time.
        drag.active = false;
        plat::releaseCapture();
        EndGraphEdit(e.window);
        return 0;
    case plat::Ev::CaptureChanged:
        // The capture was lost during a drag: the bars keep the values reached so far and the edit
        // ends.
        if (drag.active) {
            drag.active = false;
            EndGraphEdit(e.window);
        }
        return 0;
    case plat::Ev::KeyDown: {
        if (!run)
            return 0;
        // The low word of lparam is the repeat count of a held key; at least one step is taken.
        const int32_t count = std::max<int32_t>(1, static_cast<int32_t>(e.lparam & 0xFFFF));
        // Left and right change no value, so the old selection is listed here and the new one
        // after the switch.
        std::vector<int32_t> changed{run->edit->Selected()};
        switch (e.code) {
        case plat::VK_LEFT:
            run->edit->MoveSelection(-count);
            break;
        case plat::VK_RIGHT:
            run->edit->MoveSelection(count);
            break;
        case plat::VK_UP:
            changed = run->edit->StepSelected(count);
            break;
        case plat::VK_DOWN:
            changed = run->edit->StepSelected(-count);
            break;
        default:
            return plat::defaultProc(e);
        }
        changed.push_back(run->edit->Selected());
        AfterChange(e.window, changed);
        plat::invalidate(e.window, static_cast<const plat::Rect*>(nullptr), false);
        return 0;
    }
    // A held key is one edit that ends on release. This holds for left and right too: after them
    // contrast and lightness are neutral again.
    case plat::Ev::KeyUp:
        if (e.code == plat::VK_UP || e.code == plat::VK_DOWN || e.code == plat::VK_LEFT || e.code == plat::VK_RIGHT) {
            EndGraphEdit(e.window);
            return 0;
        }
        return plat::defaultProc(e);
    default:
        return plat::defaultProc(e);
    }
}

// One step of a stepper button.
void Step(plat::WindowId button) {
    DialogRun* run = TheRun();
    if (!run)
        return;
    std::vector<int32_t> changed;
    switch (CtrlId(button)) {
    case kLighter:
        changed = run->edit->StepLightness(+1);
        break;
    case kDarker:
        changed = run->edit->StepLightness(-1);
        break;
    case kMoreContrast:
        changed = run->edit->StepContrast(+1);
        break;
    case kLessContrast:
        changed = run->edit->StepContrast(-1);
        break;
    default:
        return;
    }
    // A step that changes nothing answers no indices, and then no bar is redrawn.
    AfterChange(button, changed);
}

void PaintStep(plat::WindowId button) {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(button, area, erase);
    if (!dc)
        return;
    const plat::Rect r = plat::clientRect(button);
    // A pressed button swaps black and white; the grey one turns lighter.
    const bool pressed = ThePress().window == button;
    const plat::Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    switch (CtrlId(button)) {
    case kLighter:
        dc->fillRect(inner, plat::Brush::solid(pressed ? kBlack : kWhite));
        break;
    case kDarker:
        dc->fillRect(inner, plat::Brush::solid(pressed ? kWhite : kBlack));
        break;
    case kMoreContrast: {
        const int32_t mid = (inner.left + inner.right) / 2;
        dc->fillRect(plat::Rect{inner.left, inner.top, mid, inner.bottom}, plat::Brush::solid(pressed ? kWhite : kBlack));
        dc->fillRect(plat::Rect{mid, inner.top, inner.right, inner.bottom}, plat::Brush::solid(pressed ? kBlack : kWhite));
        break;
    }
    case kLessContrast:
        dc->fillRect(inner, plat::Brush::solid(pressed ? kLightGrey : kGrey));
        break;
    default:
        break;
    }
    dc->frameRect(r, plat::Brush::solid(kBlack));
}

// A press steps at once and then again on each timer tick until the button is released or the
// capture is lost. The pressed window is kept in ThePress, which PaintStep reads as well.
intptr_t StepProc(plat::Event& e) {
    StepPress& press = ThePress();
    // The steps have no effect in the two-level modes, so a press is ignored there and the button
    // does not even show as pressed.
    auto twoLevel = [] { return !TheRun() || TheRun()->edit->IsTwoLevel(); };
    switch (e.kind) {
    case plat::Ev::Paint:
        PaintStep(e.window);
        return 0;
    case plat::Ev::EraseBkgnd:
        return 1;
    case plat::Ev::ButtonDown:
        if (e.code != plat::VK_LBUTTON || twoLevel())
            return 0;
        press.window = e.window;
        plat::setCapture(e.window);
        plat::invalidate(e.window, static_cast<const plat::Rect*>(nullptr), false);
        Step(e.window);
        plat::setTimer(e.window, kRepeatTimer, kRepeatMs);
        return 0;
    case plat::Ev::Timer:
        // With the mouse held but moved off the button, the repeat pauses; it goes on when the
        // mouse returns.
        if (press.window == e.window && plat::clientRect(e.window).contains(plat::fromScreen(e.window, plat::cursorPos())))
            Step(e.window);
        return 0;
    case plat::Ev::ButtonUp:
    case plat::Ev::CaptureChanged:
        if (press.window != e.window)
            return 0;
        // Cleared before the capture is released, so that the CaptureChanged that follows finds no
        // match and returns early.
        press.window = 0;
        plat::killTimer(e.window, kRepeatTimer);
        if (e.kind == plat::Ev::ButtonUp)
            plat::releaseCapture();
        plat::invalidate(e.window, static_cast<const plat::Rect*>(nullptr), false);
        return 0;
    case plat::Ev::Destroy:
        plat::killTimer(e.window, kRepeatTimer);
        if (press.window == e.window)
            press.window = 0;
        return 0;
    default:
        return plat::defaultProc(e);
    }
}

// A preset button: its face with a small picture of the preset's curve
// above its label, sunken while pressed, a focus rectangle inset 3 pixels.
void DrawPreset(const plat::DrawItemStruct& item) {
    if (!item.dc)
        return;
    plat::DC& dc = *item.dc;
    const plat::Rect& r = item.rect;
    dc.fillRect(r, plat::Brush::solid(plat::sysColor(plat::COLOR_BTNFACE)));
    plat::drawEdge(dc, r, (item.itemState & plat::ODS_SELECTED) ? plat::EDGE_SUNKEN : plat::EDGE_RAISED, plat::BF_RECT);
    // A separate record with sixteen levels and no stored map, so drawing the picture leaves the
    // map being edited alone.
    GreyMapEdit sample(4, false, nullptr);
    switch (item.ctlId) {
    case kPosterise:
        sample.ApplyPreset(GreyMapEdit::Preset::kPosterise);
        break;
    case kSolarise:
        sample.ApplyPreset(GreyMapEdit::Preset::kSolarise);
        break;
    case kNegative:
        sample.ApplyPreset(GreyMapEdit::Preset::kNegative);
        break;
    default:
        sample.ApplyPreset(GreyMapEdit::Preset::kNormal);
        break;
    }
    // The square must fit the width less 8 and half the height less 4, but is at least 4 pixels: a
    // button of 60 by 48 gets min(52, 20) = 20.
    const int32_t iconSide = std::max(4, std::min(r.right - r.left - 8, (r.bottom - r.top) / 2 - 4));
    const plat::Rect icon{(r.left + r.right - iconSide) / 2, r.top + 4, (r.left + r.right + iconSide) / 2,
                          r.top + 4 + iconSide};
    dc.fillRect(icon, plat::Brush::solid(kBlack));
    const int32_t n = sample.Levels();
    for (int32_t i = 0; i < n; ++i) {
        const plat::Rect bar = BarRect(icon, n, i, sample.Bars()[static_cast<size_t>(i)]);
        // One pixel wider than the bar, which closes the gaps and makes the curve look solid.
        if (bar.bottom > bar.top)
            dc.fillRect(plat::Rect{bar.left, bar.top, bar.right + 1, bar.bottom}, plat::Brush::solid(kWhite));
    }
    plat::Rect label{r.left + 2, icon.bottom + 1, r.right - 2, r.bottom - 2};
    dc.setBkMode(plat::TRANSPARENT);
    dc.setTextColor(plat::sysColor(plat::COLOR_BTNTEXT));
    plat::drawText(dc, plat::text(item.item), label, plat::DT_CENTER | plat::DT_SINGLELINE | plat::DT_VCENTER);
    if (item.itemState & plat::ODS_FOCUS)
        plat::drawFocusRect(dc, plat::Rect{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
}

void ShowMode(plat::WindowId dialog, const GreyMapEdit& edit) {
    plat::checkRadioButton(dialog, kGreyModeTwoLevelA, kGreyModeGrey, edit.CheckedMode());
}

// Writes the limited levels, while the bars in the record keep their values outside 0 to 200.
void ApplyNow(DialogRun& run) {
    ApplyGreyMap(run.document, run.image, run.edit->ClippedMap());
    run.applied = true;
}

intptr_t OnCommand(plat::Event& e, DialogRun& run) {
    const uint32_t id = e.code;
    GreyMapEdit& edit = *run.edit;
    switch (id) {
    case plat::IDOK:
        // The flag is cleared by Apply, so OK right after an Apply adds no second command.
        if (edit.Changed())
            ApplyNow(run);
        plat::endDialog(e.window, plat::IDOK);
        return 1;
    case plat::IDCANCEL:
        // Puts the opening map back through a further command. Without an Apply the element was
        // not touched and nothing needs doing.
        if (run.applied)
            ApplyGreyMap(run.document, run.image, edit.OpeningMap());
        plat::endDialog(e.window, plat::IDCANCEL);
        return 1;
    case kApply:
        ApplyNow(run);
        // Cleared only after the map was written: if that throws, the changes still count as
        // pending.
        edit.ClearChanged();
        break;
    case kReset:
        edit.Reset();
        ShowMode(e.window, edit);
        break;
    case kNormal:
        edit.ApplyPreset(GreyMapEdit::Preset::kNormal);
        break;
    case kNegative:
        edit.ApplyPreset(GreyMapEdit::Preset::kNegative);
        break;
    case kPosterise:
        edit.ApplyPreset(GreyMapEdit::Preset::kPosterise);
        break;
    case kSolarise:
        edit.ApplyPreset(GreyMapEdit::Preset::kSolarise);
        break;
    case kGreyModeTwoLevelA:
    case kGreyModeTwoLevelB:
    case kGreyModeTransparent:
    case kGreyModeGrey:
        // Changes only the rules that later edits follow. The bars keep their levels, so there is
        // nothing to redraw.
        edit.SetCheckedMode(id);
        ShowMode(e.window, edit);
        return 1;
    default:
        return 0;
    }
    if (plat::WindowId graph = plat::dlgItem(e.window, kGraph))
        plat::invalidate(graph, static_cast<const plat::Rect*>(nullptr), false);
    ShowChanged(e.window);
    return 1;
}

}  // namespace greymap_dialog_detail

namespace gmdd = greymap_dialog_detail;

// Accepts an imported image with a preview that has samples and is not in colour. The class is
// tested before the cast to Import, which relies on it.
bool CanEditGreyMap(Element* image) {
    if (!image || !image->IsKindOf(classid::kImport))
        return false;
    Cache* preview = static_cast<Import*>(image)->GetPreview(false);
    if (!preview)
        return false;
    CacheImageDescriptor d;
    preview->GetImageDescriptor(&d);
    return d.samplesPerPixel > 0 && !preview->IsColour();
}

// Belongs to the running scope, so the pointer must not be kept beyond the dialog.
GreyMapEdit* CurrentGreyMapEdit() {
    gmdd::DialogRun* run = gmdd::TheRun();
    return run ? run->edit : nullptr;
}

// May be called any number of times, as a class that already exists is left alone.
void RegisterGreyMapClasses() {
    plat::WindowClass wc;
    if (!plat::classInfo(kGreyMapGraphClass, wc)) {
        wc.name = kGreyMapGraphClass;
        // Bar widths and heights follow the window size, so any resize must repaint everything.
        wc.style = plat::CS_HREDRAW | plat::CS_VREDRAW;
        wc.cursor = plat::IDC_ARROW;
        wc.proc = gmdd::GraphProc;
        plat::registerClass(wc);
    }
    plat::WindowClass step;
    if (!plat::classInfo(kGreyMapStepClass, step)) {
        step.name = kGreyMapStepClass;
        step.style = plat::CS_HREDRAW | plat::CS_VREDRAW;
        step.cursor = plat::IDC_ARROW;
        step.proc = gmdd::StepProc;
        plat::registerClass(step);
    }
}

intptr_t GreyMapDialogProc(plat::Event& e) {
    using namespace greymap_ids;
    // Done before the run is looked at, so the shared mouse state is cleared even when no run is
    // set.
    if (e.kind == plat::Ev::Destroy) {
        // A graph or stepper that held the mouse lets go with its dialog.
        gmdd::TheDrag() = {};
        gmdd::ThePress() = {};
    }
    gmdd::DialogRun* run = gmdd::TheRun();
    if (!run)
        return 0;
    // Errors thrown while a message is handled are posted and stop here, so they do not pass
    // through the window system's calls.
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog:
            // The spin bars keep their thumb in the middle of a short range,
            // so both arrows stay live; each press only reports its direction.
            for (uint32_t spin : {kLightnessSpin, kContrastSpin}) {
                plat::sendDlgItem(e.window, spin, plat::Ev::Control, plat::SBM_SETRANGE, 0, 2);
                plat::sendDlgItem(e.window, spin, plat::Ev::Control, plat::SBM_SETPOS, 1, 1);
            }
            gmdd::ShowMode(e.window, *run->edit);
            gmdd::ShowChanged(e.window);
            return 1;
        case plat::Ev::Command:
            return gmdd::OnCommand(e, *run);
        case plat::Ev::VScroll: {
            const auto spin = static_cast<plat::WindowId>(e.lparam);
            // Without a control handle the message comes from a window's own scroll bar and is
            // left alone.
            const uint32_t id = spin ? gmdd::CtrlId(spin) : 0;
            if (id != kLightnessSpin && id != kContrastSpin)
                return 0;
            int32_t delta = 0;
            if (e.code == plat::SB_LINEUP)
                delta = 1;
            else if (e.code == plat::SB_LINEDOWN)
                delta = -1;
            // Other scroll codes are taken as handled without a step.
            if (delta == 0)
                return 1;
            const std::vector<int32_t> changed =
                id == kLightnessSpin ? run->edit->StepLightness(delta) : run->edit->StepContrast(delta);
            gmdd::AfterChange(e.window, changed);
            return 1;
        }
        case plat::Ev::DrawItem: {
            const auto* item = reinterpret_cast<const plat::DrawItemStruct*>(e.lparam);
            // Other owner-drawn items are left to the default handling.
            if (!item || (item->ctlId != kPosterise && item->ctlId != kSolarise && item->ctlId != kNormal &&
                          item->ctlId != kNegative))
                return 0;
            gmdd::DrawPreset(*item);
            return 1;
        }
        default:
            return 0;
        }
    } catch (const ExceptionRec& x) {
        PostError(x.code(), 0, nullptr);
        return 0;
    }
}

// Answers 0 without a document or an editable image, otherwise the dialog's result.
intptr_t RunImageGreyMapDialog(DocMan* document, Element* image, plat::WindowId parent) {
    if (!document || !CanEditGreyMap(image))
        return 0;
    CacheImageDescriptor d;
    // The preview is not null here, as CanEditGreyMap has just tested it.
    static_cast<Import*>(image)->GetPreview(false)->GetImageDescriptor(&d);
    const bool transparent = image->GetShortProp(MNameIntern("transparent"), 0) != 0;
    // Any depth other than one bit is passed as 4, so an image of 8 bits per sample is edited with
    // sixteen levels too.
    GreyMapEdit edit(d.bitsPerSample == 1 ? 1 : 4, transparent, image->GetAttr(PropKey(Key::kLightControl)));
    // Declared after the edit and so destroyed before it: the run pointer never refers to a dead
    // record.
    GreyMapDialogScope scope(&edit, document, image);
    return RunResourceDialog(kGreyMapDialog, parent, 0, GreyMapDialogProc);
}

// Keeps the run that was current, so scopes can nest; they must end in reverse order.
GreyMapDialogScope::GreyMapDialogScope(GreyMapEdit* edit, DocMan* document, Element* image)
    : run_(std::make_unique<Run>(Run{edit, document, image, false})), previous_(std::exchange(gmdd::TheRun(), run_.get())) {
    // The classes must exist before the dialog is created, or its graph and stepper controls could
    // not be.
    RegisterGreyMapClasses();
}

GreyMapDialogScope::~GreyMapDialogScope() {
    // The run itself is freed only after this, when the members are destroyed.
    gmdd::TheRun() = previous_;
}

}  // namespace iw
