/*
 * Reads bounded numbers from dialog items and runs an in-place edit, an angle dial and the
 * two-page customisation sheet. The readers parse an item's text, fall back to the lower bound
 * when that fails, and clamp the result. The dial holds no angle of its own: painting and tracking
 * both go through the text of the dialog's angle item. The edit's owner, the customising flag and
 * the toolbar page's procedure are single process-wide values, so one in-place edit has its owner
 * known at a time, and the page procedure has to be set before the sheet opens.
 */
#include "Win/Framework/DialogUtilities.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Db/AppShell.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/MApp.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/resources.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Framework/ShortcutsPage.h"
#include "Win/Framework/DialogStandIns.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"

namespace iw {

namespace dialogutil_detail {

// With crossed bounds the upper one decides: v = 5, low = 10, high = 3 gives 10 and then 3.
// std::clamp requires low not to exceed high, so it cannot stand in here.
template <typename T>
T ClampUpperWins(T v, T low, T high) {
    return std::min(std::max(v, low), high);
}

// Rounds to the nearest raw unit, halves away from zero: a raw 150 gives 2 and -150 gives -2.
Fixed DivideBy100(Fixed v) { return static_cast<Fixed>(std::lround(double(v) / 100.0)); }

// The dial's drawing rectangle: the client area cut to a square (the
// display's pixels are square), inset by 2 at left and top and 1 at right
// and bottom.
plat::Rect DialRect(plat::WindowId w) {
    // Answers the bare square; PaintDial applies the inset itself. A client area of 60 by 40 gives
    // a square from 10 to 50 across and 0 to 40 down.
    plat::Rect c = plat::clientRect(w);
    int32_t side = std::min(c.width(), c.height());
    plat::Rect sq{c.left + (c.width() - side) / 2, c.top + (c.height() - side) / 2, 0, 0};
    sq.right = sq.left + side;
    sq.bottom = sq.top + side;
    return sq;
}

// The knob's path runs 10 pixels inside the edge, and the sine is subtracted because screen y
// grows downwards. In a 60 by 60 client area, 0 degrees gives (48, 30) and 90 degrees gives (28,
// 10).
plat::Point KnobAt(plat::WindowId w, int32_t angle) {
    plat::Rect c = plat::clientRect(w);
    double a = angle * M_PI / 180.0;
    int32_t r = c.width(), b = c.height();
    return {int32_t(r / 2 + std::cos(a) * (r / 2 - 10)) - 2, int32_t(b / 2 - std::sin(a) * (b / 2 - 10))};
}

// Takes the angle from the dialog's text each time, so a typed value counts as much as a dragged
// one. The fraction is cut towards zero: 44.9 gives 44.
int32_t CurrentAngle(plat::WindowId dial) {
    plat::WindowId dialog = plat::parent(dial);
    return int32_t(std::trunc(EvalSumExpression(plat::dlgItemText(dialog, kDialAngleItem))));
}

// The outline of the ellipse in the rectangle from one angle to another
// (degrees, counter-clockwise from the right, y up).
void ArcLine(plat::DC& dc, const plat::Rect& r, int32_t from, int32_t to) {
    // Right and bottom lie one past the last pixel, hence the -1: a rectangle from 0 to 41 has its
    // centre at 20 and a radius of 20.
    double cx = (r.left + r.right - 1) / 2.0, cy = (r.top + r.bottom - 1) / 2.0;
    double rx = (r.width() - 1) / 2.0, ry = (r.height() - 1) / 2.0;
    std::vector<plat::Point> pts;
    // Steps of 5 degrees reach the end angle exactly when the span is a multiple of 5; the half
    // circles drawn here take 37 points.
    for (int32_t a = from; a <= to; a += 5) {
        double t = a * M_PI / 180.0;
        pts.push_back({int32_t(std::lround(cx + rx * std::cos(t))), int32_t(std::lround(cy - ry * std::sin(t)))});
    }
    dc.polyline(pts.data(), pts.size());
}

void PaintDial(plat::WindowId w) {
    plat::Rect area;
    bool erase = false;
    std::unique_ptr<plat::DC> dc = plat::DC::paint(w, area, erase);
    // Without the angle item in the parent there is no angle to show, and nothing is drawn.
    if (!dc || !plat::dlgItem(plat::parent(w), kDialAngleItem))
        return;
    plat::Color face = plat::sysColor(plat::COLOR_BTNFACE);
    dc->fillRect(plat::clientRect(w), plat::Brush::solid(face));
    plat::Rect fit = DialRect(w);
    plat::Rect in{fit.left + 2, fit.top + 2, fit.right - 1, fit.bottom - 1};
    dc->setPen({plat::PS_SOLID, 1, face});
    dc->setBrush(plat::Brush::solid(face));
    dc->ellipse(in);
    // The lower-right half in shadow, the upper-left in highlight.
    dc->setPen({plat::PS_SOLID, 2, plat::sysColor(plat::COLOR_BTNSHADOW)});
    ArcLine(*dc, in, -135, 45);
    dc->setPen({plat::PS_SOLID, 2, plat::sysColor(plat::COLOR_BTNHIGHLIGHT)});
    ArcLine(*dc, in, 45, 225);
    dc->setPen({plat::PS_SOLID, 1, plat::sysColor(plat::COLOR_WINDOWFRAME)});
    // The null brush leaves the inside alone; a solid one would paint over the arcs just drawn.
    dc->setBrush(plat::Brush::null());
    dc->ellipse(fit);
    // The raised knob: its lower half lit, its upper half in shadow.
    plat::Point k = KnobAt(w, CurrentAngle(w));
    // KnobAt has already taken 2 from x, so here 2 comes off y alone, giving a 6 by 6 box around
    // the point on the path.
    plat::Rect knob{k.x, k.y - 2, k.x + 6, k.y + 4};
    dc->setPen({plat::PS_SOLID, 1, plat::sysColor(plat::COLOR_BTNHIGHLIGHT)});
    ArcLine(*dc, knob, 180, 360);
    dc->setPen({plat::PS_SOLID, 1, plat::sysColor(plat::COLOR_BTNSHADOW)});
    ArcLine(*dc, knob, 0, 180);
}

void TrackDial(plat::WindowId w, plat::Point at) {
    plat::Rect c = plat::clientRect(w);
    // A negative key state means that the key is held down.
    bool snap = plat::keyState(plat::VK_SHIFT) < 0;
    // Moves the origin to the centre and turns y upwards: in a 60 by 60 dial the point (30, 10)
    // becomes (0, 20), which is 90 degrees.
    int32_t angle = DialAngle(at.x - c.width() / 2, c.height() / 2 - at.y, snap);
    plat::WindowId dialog = plat::parent(w);
    // An unchanged angle leaves the item's text as typed and saves a repaint for small mouse
    // moves.
    if (angle == CurrentAngle(w))
        return;
    // The text must change before the repaint, since PaintDial reads the angle back from it.
    plat::setDlgItemText(dialog, kDialAngleItem, std::to_string(angle));
    plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
    plat::update(w);
}

// One slot for the program: creating another edit replaces the owner, and destroying an edit
// clears it.
Object*& TheInPlaceEditOwner() {
    static Object* owner = nullptr;
    return owner;
}

// The edit's own procedure before ours, kept under the property.
using SavedProc = plat::WndProc;

intptr_t InPlaceEditProc(plat::Event& e) {
    auto* previous = reinterpret_cast<SavedProc*>(plat::prop(e.window, kInPlaceEditProp));
    if (!previous)
        return plat::defaultProc(e);
    // A copy, because the destroy branch deletes the stored one and the procedure is still called
    // at the end.
    SavedProc proc = *previous;
    if (e.kind == plat::Ev::Destroy) {
        plat::removeProp(e.window, kInPlaceEditProp);
        // The edit gets its own procedure back before the saved one is freed, so later messages no
        // longer come through here.
        plat::setProc(e.window, proc);
        delete previous;
        TheInPlaceEditOwner() = nullptr;
    } else if (e.kind == plat::Ev::KillFocus && !IsDoubleByteMode()) {
        // Losing the focus acts like OK on the parent (command 1). It is posted rather than sent,
        // so the parent handles it after the focus change has run its course. In double-byte mode
        // no such command follows.
        plat::post(plat::parent(e.window), plat::Ev::Command, 1, plat::makeWparam(1, 0), intptr_t(e.window));
    }
    return proc ? proc(e) : plat::defaultProc(e);
}

}  // namespace dialogutil_detail

plat::WindowId CreateInPlaceEdit(Object* ownerAide, plat::WindowId parent, int32_t x, int32_t y, int32_t width,
                                 int32_t height, int32_t maxLength, const char* text) {
    // Set ahead of the creation, so the owner can already be asked for while the window is being
    // made; a failed creation clears it again.
    dialogutil_detail::TheInPlaceEditOwner() = ownerAide;
    plat::CreateSpec spec;
    spec.cls = "EDIT";
    spec.style = plat::WS_CHILD | plat::WS_BORDER | plat::ES_AUTOHSCROLL;
    spec.parent = parent;
    spec.rect = {x, y, x + width, y + height};
    spec.id = kInPlaceEditId;
    plat::WindowId edit = plat::create(spec);
    if (!edit) {
        dialogutil_detail::TheInPlaceEditOwner() = nullptr;
        return 0;
    }
    auto* previous = new dialogutil_detail::SavedProc();
    // The property goes on before the procedure is exchanged, because InPlaceEditProc finds the
    // saved procedure through it. Until the assignment below is done the saved one is empty, and a
    // message arriving then gets the default handling. The destroy branch frees this allocation.
    plat::setProp(edit, kInPlaceEditProp, reinterpret_cast<intptr_t>(previous));
    *previous = plat::setProc(edit, dialogutil_detail::InPlaceEditProc);
    plat::Font font = GetDialogFont(1);
    plat::send(edit, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&font), 0);
    // A negative length is sent as 0, which a Win32 edit takes as its own maximum, not as a ban on
    // typing.
    plat::send(edit, plat::Ev::Control, plat::EM_LIMITTEXT, uintptr_t(std::max(0, maxLength)), 0);
    if (text) {
        plat::setText(edit, text);
        // Selects the whole text, so the first key typed replaces it.
        plat::send(edit, plat::Ev::Control, plat::EM_SETSEL, 0, -1);
    }
    plat::show(edit, plat::SW_SHOW);
    plat::setFocus(edit);
    return edit;
}

Object* GetInPlaceEditOwner() { return dialogutil_detail::TheInPlaceEditOwner(); }

Fixed ReadItemFixed(plat::WindowId dialog, uint32_t item, Fixed low, Fixed high) {
    Fixed v = low;
    // The second assignment matters if a failed parse has already written to v.
    if (!ParseDlgItemFixed(dialog, item, &v))
        v = low;
    return dialogutil_detail::ClampUpperWins(v, low, high);
}

Fixed ReadItemPercent(plat::WindowId dialog, uint32_t item, Fixed low, Fixed high, bool fractionBounds) {
    Fixed v = 0;
    bool parsed = ParseDlgItemFixed(dialog, item, &v);
    // The flag tells the unit of the bounds. As fractions, 150 is divided to 1.5 and then held to
    // a high of 1; as percentages, 150 is held to a high of 100 and then divided to 1. An
    // unreadable item gives low in the bounds' own unit, so the first case does not divide it.
    if (fractionBounds)
        return dialogutil_detail::ClampUpperWins(parsed ? dialogutil_detail::DivideBy100(v) : low, low, high);
    return dialogutil_detail::DivideBy100(dialogutil_detail::ClampUpperWins(parsed ? v : low, low, high));
}

// With a unit handler the text is read in its units, without one as a sum in points. Empty or
// unreadable text ends as low, still limited by high.
Fixed ParseMeasureText(std::string_view text, Fixed low, Fixed high, const UnitHandler* units, int32_t kind) {
    Fixed v = low;
    if (units) {
        double points = 0;
        int32_t overflow = 0;
        // The first parse is a test that also reports overflow; its points are not used, and
        // ParseCoord reads the text again for the value. Kinds other than 0 and 1 are passed as 2.
        if (units->ParseToPoints(text, &points, 0, &overflow))
            v = units->ParseCoord(kind == 0 || kind == 1 ? kind : 2, text, &overflow);
        else if (overflow != 0)
            // Beyond what the handler reads: the nearer bound.
            v = overflow > 0 ? std::max(low, high) : low;
    } else if (!text.empty()) {
        // The limit comes before the conversion, so DoubleToFixed sees nothing beyond
        // kMaxCoordPoints in either direction.
        const double points = std::clamp(EvalSumExpression(text), -kMaxCoordPoints, kMaxCoordPoints);
        v = DoubleToFixed(RoundToStep(points, 0.0001, 0));
    }
    return dialogutil_detail::ClampUpperWins(v, low, high);
}

Fixed ReadItemMeasure(plat::WindowId dialog, uint32_t item, Fixed low, Fixed high, const UnitHandler* units,
                      int32_t kind) {
    // A missing control gives the same value as unreadable text: low, or high when that is
    // smaller.
    if (!plat::isWindow(plat::dlgItem(dialog, item)))
        return dialogutil_detail::ClampUpperWins(low, low, high);
    std::string text = plat::dlgItemText(dialog, item);
    // What lies beyond the first 259 bytes has no part in the parse.
    if (text.size() > 259)
        text.resize(259);
    return ParseMeasureText(text, low, high, units, kind);
}

int16_t ReadItemShort(plat::WindowId dialog, uint32_t item, int16_t low, int16_t high) {
    int16_t v = low;
    if (!GetDlgItemShort(dialog, item, &v))
        v = low;
    return dialogutil_detail::ClampUpperWins(v, low, high);
}

void CentreChildHorizontally(plat::WindowId parent, plat::WindowId child) {
    if (!plat::isWindow(parent) || !plat::isWindow(child))
        return;
    plat::Rect p = plat::windowRect(parent), c = plat::windowRect(child);
    // Only the horizontal place changes: a parent from 100 to 500 and a child 100 wide give 100 +
    // 150 = 250, with the child's top kept.
    int32_t left = p.left + (p.width() - c.width()) / 2;
    plat::Rect to{left, c.top, left + c.width(), c.bottom};
    if (plat::WindowId holder = plat::parent(child)) {
        // A child window is placed in its parent's client coordinates.
        plat::Point o = plat::toScreen(holder, {0, 0});
        to = plat::offset(to, -o.x, -o.y);
    }
    plat::setPos(child, 0, to, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOSIZE);
}

// Takes the offset from the centre with y upwards and answers whole degrees from 0 to 359. The
// centre itself, (0, 0), gives 0.
int32_t DialAngle(int32_t dx, int32_t dy, bool snap) {
    int32_t a;
    if (dy == 0)
        a = dx < 0 ? 180 : 0;
    else if (dx == 0)
        a = dy < 0 ? 270 : 90;
    else {
        // The angle of the point's own quadrant (a bare dy / dx would fold
        // the left half onto the right).
        a = int32_t(std::atan2(double(dy), double(dx)) * 180.0 / M_PI);
        // atan2 is negative below the centre: (1, -1) gives -45, which becomes 315.
        if (a < 0)
            a += 360;
    }
    if (snap) {
        // Goes to the nearer multiple of 45: 67 has a remainder of 22 and falls to 45, 68 has 23
        // and rises to 90. 350 rises to 360, which the remainder below turns into 0.
        int32_t rem = a % 45;
        a = rem < 45 - rem ? a - rem : a + 45 - rem;
        a %= 360;
    }
    return a % 360;
}

intptr_t AngleDialProc(plat::Event& e) {
    switch (e.kind) {
    case plat::Ev::Paint:
        dialogutil_detail::PaintDial(e.window);
        return 0;
    case plat::Ev::ButtonDown:
        // The capture keeps the drag going when the mouse leaves the dial; the press itself
        // already sets the angle.
        plat::setCapture(e.window);
        dialogutil_detail::TrackDial(e.window, plat::pointOf(e.lparam));
        return 0;
    case plat::Ev::MouseMove:
        if (plat::capture() == e.window)
            dialogutil_detail::TrackDial(e.window, plat::pointOf(e.lparam));
        return 0;
    case plat::Ev::ButtonUp:
        // The text follows the mouse during the drag, but the dialog gets its command once, at the
        // release. The capture is given up first, so the handler of that command does not run with
        // the mouse still held by the dial.
        if (plat::capture() == e.window) {
            plat::releaseCapture();
            plat::send(plat::parent(e.window), plat::Ev::Command, kDialChangedCommand,
                       plat::makeWparam(kDialChangedCommand, 0), intptr_t(e.window));
        }
        return 0;
    case plat::Ev::SetCursor:
        plat::setCursor(plat::IDC_ARROW);
        return 1;
    default:
        return plat::defaultProc(e);
    }
}

namespace dialogutil_detail {

bool& TheToolbarCustomizing() {
    static bool on = false;
    return on;
}

}  // namespace dialogutil_detail

namespace dialogutil_detail {
// Empty until SetToolbarPageProc is called; the sheet then gives the page a procedure that does
// nothing.
DialogProc& CustomizePageProc() {
    static DialogProc proc;
    return proc;
}
}  // namespace dialogutil_detail

// Read while the sheet is being set up, so a change made with the sheet open shows at the next
// opening.
void SetToolbarPageProc(DialogProc proc) { dialogutil_detail::CustomizePageProc() = std::move(proc); }

void SetToolbarCustomizing(bool on) { dialogutil_detail::TheToolbarCustomizing() = on; }
bool IsToolbarCustomizing() { return dialogutil_detail::TheToolbarCustomizing(); }

// ---- the customisation sheet ----

namespace dialogutil_detail {

// Template ids by page index: 0 is the shortcuts page, 1 the toolbar page. The tabs, the page
// windows and the sheet's answer use the same index.
constexpr int32_t kCustomizePages[2] = {30800, 30850};

// Shows the page and checks its tab; the pages lie below the tabs.
void ShowCustomizePage(plat::WindowId sheet, const plat::WindowId pages[2], int32_t index) {
    for (int32_t i = 0; i < 2; ++i) {
        if (pages[i])
            plat::show(pages[i], i == index ? plat::SW_SHOW : plat::SW_HIDE);
        // A clicked tab checks itself, being an automatic radio button; this call is needed for
        // the page shown at the opening.
        plat::checkDlgButton(sheet, kCustomizeTabFirst + uint32_t(i), i == index ? plat::BST_CHECKED : plat::BST_UNCHECKED);
    }
    // The shortcuts page applies its changes as the sheet closes: the sheet
    // has one Close button.
    if (index == 0)
        MakeCloseOnlyButtons(sheet);
}

}  // namespace dialogutil_detail

// Answers the index of the page it opened with, or -1 when toolbar customising is on or the dialog
// could not run. Commands other than kCustomizeKeysCommand ask for page 1.
int32_t RunCustomizeSheet(uint32_t command) {
    namespace du = dialogutil_detail;
    if (IsToolbarCustomizing())
        return -1;
    int32_t first = command == kCustomizeKeysCommand ? 0 : 1;
    plat::DlgTemplate t;
    t.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME | plat::WS_VISIBLE;
    t.dlu = {0, 0, 280, 220};
    t.title = LoadListString(25050, 9);
    auto item = [](uint16_t id, const char* cls, uint32_t style, plat::Rect dlu, std::string text) {
        plat::DlgItem i;
        i.id = id;
        i.cls = cls;
        i.style = plat::WS_CHILD | plat::WS_VISIBLE | style;
        i.dlu = dlu;
        i.text = std::move(text);
        return i;
    };
    // The tabs name the pages by their templates' titles.
    for (int32_t i = 0; i < 2; ++i) {
        std::string title;
        if (const plat::Module* m = GetLanguageModule())
            if (const plat::DlgTemplate* page = m->dialog(uint32_t(du::kCustomizePages[i])))
                title = page->title;
        // A page whose template is not in the resources has no tab.
        if (title.empty()) {
            // Asking for page 1 without its template opens page 0 instead.
            if (first == i)
                first = 0;
            continue;
        }
        // The tabs span 4 to 94 and 96 to 186 dialog units; a missing page leaves its place empty
        // and does not shift the other.
        t.items.push_back(item(uint16_t(kCustomizeTabFirst + uint32_t(i)), "BUTTON",
                               plat::BS_AUTORADIOBUTTON | plat::BS_PUSHLIKE | plat::WS_TABSTOP,
                               {4 + 92 * i, 4, 94 + 92 * i, 18}, title));
    }
    t.items.push_back(item(1, "BUTTON", plat::BS_DEFPUSHBUTTON | plat::WS_TABSTOP, {170, 200, 220, 214}, "OK"));
    t.items.push_back(item(2, "BUTTON", plat::BS_PUSHBUTTON | plat::WS_TABSTOP, {226, 200, 276, 214},
                           LoadListString(25050, 11)));
    plat::WindowId pages[2] = {0, 0};
    MApp* app = GetCurrentAide();
    plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    // The dialog is modal, so pages outlives the procedure that refers to it; first is copied
    // after the fallback above has settled it.
    intptr_t ran = plat::dialogBox(t, frame, [&pages, first](plat::Event& e) -> intptr_t {
        // Exceptions stop here and do not unwind through the dialog's message handling; the event
        // then counts as not handled.
        try {
            plat::WindowId sheet = e.window;
            switch (e.kind) {
            case plat::Ev::InitDialog: {
                // The page area in dialog units lies between the tabs, which end at 18, and the
                // buttons, which start at 200.
                plat::Rect area = plat::dialogUnitsToPixels({4, 22, 276, 196});
                for (int32_t i = 0; i < 2; ++i) {
                    DialogProc proc = i == 0 ? DialogProc(&ShortcutsPageProc) : du::CustomizePageProc();
                    if (!proc)
                        proc = [](plat::Event& pe) -> intptr_t { return pe.kind == plat::Ev::InitDialog ? 1 : 0; };
                    pages[i] = CreateResourceDialog(du::kCustomizePages[i], sheet, 0, proc);
                    if (pages[i])
                        plat::setPos(pages[i], 0, area, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
                }
                // Both pages must have been created by now, since this shows one and hides the
                // other.
                du::ShowCustomizePage(sheet, pages, first);
                // Paired with the call that passes false before endDialog; a new way of closing
                // the sheet needs that call too.
                ModalDisableWindows(sheet, true);
                return 1;
            }
            case plat::Ev::Command: {
                // The command's id is in the low word; the tabs, OK (1) and cancel (2) are told
                // apart by it.
                uint32_t id = plat::loWord(e.wparam);
                if (id == kCustomizeTabFirst || id == kCustomizeTabFirst + 1) {
                    du::ShowCustomizePage(sheet, pages, int32_t(id - kCustomizeTabFirst));
                    return 1;
                }
                if (id == 1 || id == 2) {
                    // The pages keep what was edited as the sheet closes.
                    for (plat::WindowId page : pages)
                        if (page && plat::isWindow(page))
                            plat::send(page, plat::Ev::User, kCustomizeSheetClosing, id, 0);
                    // The pages were told by send, not post, so they have finished with the
                    // closing id before the sheet ends and takes its child windows with it.
                    ModalDisableWindows(sheet, false);
                    plat::endDialog(sheet, id);
                    return 1;
                }
                return 0;
            }
            default:
                return 0;
            }
        } catch (...) {
            return 0;
        }
    }, 0);
    // This is the page first shown, not the one in front at the closing, and it does not tell OK
    // from cancel.
    return ran < 0 ? -1 : first;
}

}  // namespace iw
