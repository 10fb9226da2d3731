/*
 * Runs the dialog layer's own controls as window procedures, wraps the list and combo boxes, and
 * registers the built-in gadgets. The icon button, scroll group, dial and command menu read their
 * props into a local copy at each event, so a change lasts only once the copy is written back. The
 * radio group keeps its member list and current index in window properties instead. User events
 * carry the layer's get and set messages, and what the user does is reported to the parent through
 * NotifyParent. Events that a procedure does not finish go on to a default or replaced procedure.
 */
#include "Win/Framework/PexDialogControls.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Mutant/EuiItems.h"
#include "Core/Mutant/sdk/PexUiProc.h"
#include "Win/Framework/PexDialogLayer.h"
#include "Win/Framework/PexEuiSlots.h"
#include "Win/Framework/PexDialogs.h"
#include "Win/Framework/PlatformChecks.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace iw {

namespace {

// The degree factors the dial computes with (the first slightly below
// pi / 180, which the knob's placement depends on).
constexpr double kDegToRad = 0.017453216666666667;
// The reciprocal of kDegToRad and so slightly above 180 / pi: an exact diagonal comes to about
// 45.0002 degrees and truncates to 45.
constexpr double kRadToDeg = 57.29602852578273;
// One degree's share of a full turn, 1 / 360.
constexpr double kPerDegree = 0.002777777777777778;

// Message arguments carry addresses as integers. The callers here test the argument for zero
// first, and a rectangle message needs room for four int32_t at the address.
int32_t* Out(intptr_t address) { return reinterpret_cast<int32_t*>(address); }

intptr_t ItemId(plat::WindowId w) { return plat::windowLong(w, plat::GWL_ID); }

// The code says what happened, and the window and its item id go along so that the parent can tell
// its children apart.
void NotifyParent(plat::WindowId w, int32_t code) {
    EUISendMessageImpl(plat::parent(w), code, intptr_t(w), ItemId(w));
}

// Invalidates the whole client area and paints it at once, instead of leaving the paint to a later
// turn of the message loop.
void RepaintNow(plat::WindowId w) {
    plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
    plat::update(w);
}

// A GDI-style arc on the ellipse of a box, counter-clockwise from the
// direction of `from` to the direction of `to`, as a polyline.
void Arc(plat::DC& dc, const plat::Rect& box, plat::Point from, plat::Point to) {
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
    // Screen y grows downwards, so it is subtracted from the centre to get angles that grow
    // counter-clockwise.
    double a0 = std::atan2(cy - from.y, from.x - cx), a1 = std::atan2(cy - to.y, to.x - cx);
    // The end angle must lie after the start. Equal directions therefore give a full turn, not an
    // empty arc.
    while (a1 <= a0)
        a1 += 2 * M_PI;
    // Arc length in pixels, so about one segment per pixel, with at least 8 for tiny boxes. A half
    // turn on a 6 by 6 box has radius 3 and gets 9 steps.
    const int steps = std::max(8, int((a1 - a0) * std::max(rx, ry)));
    std::vector<plat::Point> pts;
    for (int i = 0; i <= steps; ++i) {
        const double a = a0 + (a1 - a0) * i / steps;
        pts.push_back({int32_t(std::lround(cx + rx * std::cos(a))), int32_t(std::lround(cy - ry * std::sin(a)))});
    }
    dc.polyline(pts.data(), pts.size());
}

// Both halves of a box's ellipse: `first` from the lower-left to the
// upper-right corner, `second` back.
void TwoArcs(plat::DC& dc, const plat::Rect& box, int32_t width, plat::Color first, plat::Color second) {
    // Counter-clockwise from the lower left runs through the bottom and the right, so `first`
    // colours the lower-right half and `second` the upper-left half. Shadow as `first` looks
    // raised, and highlight as `first` looks sunken.
    const plat::Point ll{box.left, box.bottom}, ur{box.right, box.top};
    const plat::Pen old = dc.setPen(plat::Pen{plat::PS_SOLID, width, first});
    Arc(dc, box, ll, ur);
    dc.setPen(plat::Pen{plat::PS_SOLID, width, second});
    Arc(dc, box, ur, ll);
    dc.setPen(old);
}

// The shared divider font.
plat::Font& DividerFont() {
    // One font for all divider controls: a SetFont event sent to one of them changes what the
    // others use at their next paint.
    static plat::Font font;
    return font;
}

// The property holds a plain pointer to the list and may be missing, so callers check for null
// before they use it.
std::vector<plat::WindowId>* RadioMembers(plat::WindowId group) {
    return reinterpret_cast<std::vector<plat::WindowId>*>(plat::prop(group, kPropRadioList));
}

// Marks the press the translator posts to a radio group from one of its
// members: its point is on the screen.
constexpr uintptr_t kPostedToGroup = uintptr_t(1) << 31;

// Makes member k the only checked one, stores k as the current index and reports a hit, also when
// k was already current or was set by a message. An index outside the list unchecks all members
// and is still stored.
void CheckRadioMember(plat::WindowId group, int32_t k) {
    std::vector<plat::WindowId>* list = RadioMembers(group);
    if (!list)
        return;
    for (size_t i = 0; i < list->size(); ++i)
        EuiSetItemValue((*list)[i], kSelPlain, int32_t(i) == k ? 1 : 0);
    plat::setProp(group, kPropRadioCurrent, k);
    NotifyParent(group, kEuiHit);
}

// Creates a built-in gadget from its class id. It must be set before RegisterBuiltInGadgets runs,
// which otherwise registers nothing.
BuiltInGadgetMaker gGadgetMaker = nullptr;

// Pairs the name a gadget is registered under with the class id handed to the maker.
struct BuiltInGadget {
    const char* name;
    PexGuid classId;
};
// UnregisterBuiltInGadgets repeats these names by hand, so a change to this table has to be made
// there too.
const BuiltInGadget kBuiltInGadgets[] = {
    {"IWColorWell", {0xABB2CB43, 0x0008, 0x40B5, {0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}}},
    {"FrameGadget", {0x4E9543C8, 0xD73E, 0x11D0, {0xA5, 0xDA, 0x00, 0x05, 0x02, 0xE8, 0xB8, 0x6F}}},
    {"TabGroup", {0xF232A1AC, 0xD73D, 0x11D0, {0x85, 0x92, 0x00, 0x05, 0x02, 0xE8, 0xB8, 0x6F}}},
    {"TabGadget", {0xD59604E4, 0xD73D, 0x11D0, {0x8E, 0x12, 0x00, 0x05, 0x02, 0xE8, 0xB8, 0x6F}}},
};

}  // namespace

// ---- icon button ----

void DestroyIconButtonIcon(plat::WindowId button) {
    // The button owns its icon. The handle is also cleared in the stored props, so that a later
    // paint or a second call does not reach a destroyed icon. Without props or an icon nothing
    // happens.
    IconButtonProps p;
    if (!GetIconButtonProps(button, p) || !p.icon)
        return;
    plat::destroyIcon(plat::IconId(p.icon));
    p.icon = 0;
    SetIconButtonProps(button, p);
}

// A latching button: a left press takes value from 0 to 1 and reports one hit. Further presses
// change nothing until kEuiSetState puts 0 back.
intptr_t IconButtonProc(plat::Event& e) {
    const plat::WindowId w = e.window;
    IconButtonProps p;
    GetIconButtonProps(w, p);
    switch (e.kind) {
    case plat::Ev::Paint: {
        plat::Rect area;
        bool erase = false;
        auto dc = plat::DC::paint(w, area, erase);
        if (!dc)
            return 0;
        const plat::Rect client = plat::clientRect(w);
        if (p.value == 0)
            plat::drawEdge(*dc, client, plat::EDGE_RAISED, plat::BF_RECT | plat::BF_MIDDLE);
        else
            plat::drawEdge(*dc, client, plat::EDGE_SUNKEN, plat::BF_RECT);
        plat::drawIcon(*dc, {0, 0}, p.icon ? plat::IconId(p.icon) : plat::loadIcon(plat::IDI_QUESTION));
        return 0;
    }
    case plat::Ev::ButtonDown:
        if (e.code == plat::VK_LBUTTON && p.value == 0) {
            p.value = 1;
            SetIconButtonProps(w, p);
            // The pressed look is painted before the parent hears of the hit, so it already shows
            // while the parent's handler runs.
            RepaintNow(w);
            NotifyParent(w, kEuiHit);
        }
        break;
    case plat::Ev::Activate:
    case plat::Ev::MouseActivate:
        plat::setFocus(w);
        break;
    case plat::Ev::SetFocus:
        return 0;
    case plat::Ev::Destroy:
        // Runs before the item's user data is freed, since the icon handle has to be read from the
        // button's props.
        DestroyIconButtonIcon(w);
        FreeItemUserData(w);
        break;
    case plat::Ev::User:
        switch (int32_t(e.code)) {
        case kEuiGetState:
            if (e.lparam)
                *Out(e.lparam) = p.value ? 1 : 0;
            break;
        case kEuiGetValue:
            if (e.lparam)
                *Out(e.lparam) = int32_t(p.icon);
            break;
        case kEuiSetState:
            // The state arrives by address, while kEuiSetValue below passes the icon handle itself
            // in lparam. A zero lparam leaves the button as it is in both cases.
            if (e.lparam) {
                p.value = *Out(e.lparam);
                SetIconButtonProps(w, p);
                RepaintNow(w);
            }
            break;
        case kEuiSetValue:
            if (e.lparam) {
                DestroyIconButtonIcon(w);
                // The local copy still holds the old handle, which was destroyed just above, so it
                // has to be replaced before the copy is stored.
                p.icon = e.lparam;
                SetIconButtonProps(w, p);
            }
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return plat::defWindowProc(e);
}

// ---- scroll group ----

namespace {

bool BarShown(const ScrollGroupProps& p, int32_t bar) {
    return (p.flags & (bar == plat::SB_HORZ ? kScrollHorzShown : kScrollVertShown)) != 0;
}

// The view's extent along a bar: the client size plus the other bar's
// thickness when that one is shown.
int32_t ViewExtent(plat::WindowId g, const ScrollGroupProps& p, int32_t bar) {
    const plat::Rect c = plat::clientRect(g);
    if (bar == plat::SB_HORZ)
        return c.right + (BarShown(p, plat::SB_VERT) ? plat::sysMetric(plat::SM_CXVSCROLL) : 0);
    return c.bottom + (BarShown(p, plat::SB_HORZ) ? plat::sysMetric(plat::SM_CYHSCROLL) : 0);
}

// Asks for the position only; the mask decides which fields of the structure are filled in.
int32_t BarPos(plat::WindowId g, int32_t bar) {
    plat::ScrollInfo info;
    info.mask = plat::SIF_POS;
    plat::scrollInfo(g, bar, info);
    return info.pos;
}

void SetBarPos(plat::WindowId g, int32_t bar, int32_t pos, bool redraw) {
    plat::ScrollInfo info;
    // SIF_DISABLENOSCROLL greys out a bar that has nothing to scroll instead of removing it, so
    // the client area keeps its size.
    info.mask = plat::SIF_POS | plat::SIF_DISABLENOSCROLL;
    info.pos = pos;
    plat::setScroll(g, bar, info, redraw);
}

void SetBarRange(plat::WindowId g, int32_t bar, const ScrollGroupProps& p) {
    const bool horz = bar == plat::SB_HORZ;
    const int32_t lo = horz ? p.left : p.top;
    int32_t hi = horz ? p.right : p.bottom;
    const int32_t extent = ViewExtent(g, p, bar);
    // An empty or reversed range is widened to two units. The comparison is unsigned, so it
    // expects bounds that are not negative.
    if (uint32_t(lo) >= uint32_t(hi))
        hi = lo + 2;
    plat::ScrollInfo info;
    info.mask = plat::SIF_RANGE | plat::SIF_DISABLENOSCROLL;
    info.min = lo;
    // The last position is the one where the end of the contents meets the end of the view:
    // contents from 0 to 500 in a view of 200 give a range of 0 to 300.
    info.max = extent < hi ? hi - extent : hi;
    // The position is read before the range changes, because a new range can clamp it. It is set
    // again afterwards, and only that second step redraws the bar.
    const int32_t old = BarPos(g, bar);
    plat::setScroll(g, bar, info, false);
    SetBarPos(g, bar, old, true);
}

}  // namespace

// Handles a scroll event of the group's own bar. The low word of packed is the scroll code and the
// high word the thumb position. The bar, the stored position and the window contents must move by
// the same amount, or later steps start from the wrong place.
void ScrollGroupScroll(plat::WindowId g, uintptr_t packed, int32_t bar) {
    ScrollGroupProps p;
    if (!GetScrollGroupProps(g, p) || !BarShown(p, bar))
        return;
    const bool horz = bar == plat::SB_HORZ;
    const int32_t extent = ViewExtent(g, p, bar);
    // Finishes pending painting first, so that scrolling does not shift areas that are still out
    // of date.
    plat::update(g);
    const int32_t c = BarPos(g, bar);
    const uint32_t code = plat::loWord(packed);
    const int32_t lo = horz ? p.left : p.top;
    const int32_t hi = (horz ? p.right : p.bottom) - extent;
    int32_t& stored = horz ? p.horzPos : p.vertPos;
    // Moving the view forward by d moves the pixels back by d, hence the minus sign.
    auto scrollBy = [&](int32_t d) {
        if (horz)
            plat::scroll(g, -d, 0);
        else
            plat::scroll(g, 0, -d);
    };
    // The line and page codes are 0 to 3, so this one test covers all four of them.
    if (code <= plat::SB_PAGEDOWN) {
        // A step of 0 counts as not set and borrows the other one, so a group with a single step
        // still answers both the arrows and the bar's shaft.
        const int32_t line = p.lineStep ? p.lineStep : p.pageStep;
        const int32_t page = p.pageStep ? p.pageStep : p.lineStep;
        int32_t d = code == plat::SB_LINEUP ? -line : code == plat::SB_LINEDOWN ? line
                    : code == plat::SB_PAGEUP ? -page : page;
        const int32_t e = c + d;
        // The step is cut so that it ends on the limit. With limits 0 and 300, position 290 and a
        // line of 20, the target 310 is too far, so d becomes 10.
        if (e <= lo)
            d = lo - c;
        else if (e >= hi)
            d = hi - c;
        stored += d;
        scrollBy(d);
        SetBarPos(g, bar, c + d, true);
        SetScrollGroupProps(g, p);
        plat::update(g);
    } else if (code == plat::SB_THUMBTRACK) {
        // The message has only 16 bits for the thumb position; the cast restores its sign.
        const int32_t pos = int16_t(plat::hiWord(packed));
        // Measured from the stored position, which tells how far the contents have moved so far,
        // with the thumb held between lo and hi.
        const int32_t delta = pos < lo ? lo - stored : pos > hi ? hi - stored : pos - stored;
        stored += delta;
        SetBarPos(g, bar, stored, true);
        scrollBy(delta);
        SetScrollGroupProps(g, p);
    }
}

// Works as a dialog of its own inside the dialog: it marks itself as current on activation or a
// click, scrolls its contents, and answers the layer's messages for steps, position and bounds.
// Unfinished events end in the dialog default procedure, not the plain window one.
intptr_t ScrollGroupProc(plat::Event& e) {
    const plat::WindowId w = e.window;
    EuiLayerState& L = EuiLayer();
    switch (e.kind) {
    case plat::Ev::Destroy:
        plat::show(w, plat::SW_HIDE);
        L.currentDialog = 0;
        FreeItemUserData(w);
        break;
    case plat::Ev::Activate:
        if (plat::loWord(e.wparam) != plat::WA_INACTIVE)
            L.currentDialog = w;
        break;
    case plat::Ev::SetFocus:
        OnGroupFocus(w);
        break;
    case plat::Ev::MouseActivate:
        L.currentDialog = w;
        return plat::MA_ACTIVATE;
    case plat::Ev::HScroll:
    case plat::Ev::VScroll:
        // A zero lparam means one of the group's own bars; otherwise it is the window of a scroll
        // bar control, which is handled elsewhere.
        if (e.lparam == 0) {
            ScrollGroupScroll(w, e.wparam, e.kind == plat::Ev::HScroll ? plat::SB_HORZ : plat::SB_VERT);
            return 0;
        }
        HandleScrollBarControl(plat::WindowId(e.lparam), int32_t(e.code), plat::hiWord(e.wparam));
        return 0;
    case plat::Ev::User: {
        ScrollGroupProps p;
        GetScrollGroupProps(w, p);
        const auto selector = int32_t(e.wparam);
        switch (int32_t(e.code)) {
        case kEuiTabOut:
            return HandleTabOut(w, selector) ? 1 : 0;
        case kEuiFocusGroup:
            FocusFirstItem(w);
            break;
        case kEuiGetValue:
            if (e.lparam && selector == kSelPageStep)
                *Out(e.lparam) = p.pageStep;
            else if (e.lparam && selector == kSelLineStep)
                *Out(e.lparam) = p.lineStep;
            break;
        case kEuiGetPosition:
            if (e.lparam && selector == kSelScrollPos) {
                // Position pairs hold the vertical value first, both here and in kEuiSetPosition.
                Out(e.lparam)[0] = p.vertPos;
                Out(e.lparam)[1] = p.horzPos;
            }
            break;
        case kEuiGetRect:
            if (e.lparam && selector == kSelScrollBounds) {
                int32_t* r = Out(e.lparam);
                r[0] = p.left, r[1] = p.top, r[2] = p.right, r[3] = p.bottom;
            } else if (e.lparam && selector == kSelClientRect) {
                const plat::Rect c = plat::clientRect(w);
                int32_t* r = Out(e.lparam);
                r[0] = c.left, r[1] = c.top, r[2] = c.right, r[3] = c.bottom;
            }
            break;
        case kEuiSetValue:
            if (selector == kSelPageStep)
                p.pageStep = int32_t(e.lparam);
            else if (selector == kSelLineStep)
                p.lineStep = int32_t(e.lparam);
            SetScrollGroupProps(w, p);
            break;
        case kEuiSetPosition:
            if (e.lparam && selector == kSelScrollPos) {
                const int32_t newV = Out(e.lparam)[0], newH = Out(e.lparam)[1];
                int32_t dx = 0, dy = 0;
                // Each axis is taken by itself: a hidden bar or a value outside the bounds leaves
                // that axis unchanged while the other can still move.
                if (BarShown(p, plat::SB_HORZ) && p.left <= newH && newH <= p.right) {
                    SetBarPos(w, plat::SB_HORZ, newH, true);
                    dx = newH - p.horzPos;
                    p.horzPos = newH;
                }
                if (BarShown(p, plat::SB_VERT) && p.top <= newV && newV <= p.bottom) {
                    SetBarPos(w, plat::SB_VERT, newV, true);
                    dy = newV - p.vertPos;
                    p.vertPos = newV;
                }
                // Both axes go into a single scroll, so a diagonal move shifts the contents once.
                if (dx || dy)
                    plat::scroll(w, -dx, -dy);
                SetScrollGroupProps(w, p);
            }
            break;
        case kEuiSetRect:
            if (e.lparam && selector == kSelScrollBounds) {
                const int32_t* r = Out(e.lparam);
                p.left = r[0], p.top = r[1], p.right = r[2], p.bottom = r[3];
                SetScrollGroupProps(w, p);
                if (BarShown(p, plat::SB_HORZ))
                    SetBarRange(w, plat::SB_HORZ, p);
                if (BarShown(p, plat::SB_VERT))
                    SetBarRange(w, plat::SB_VERT, p);
            } else if (e.lparam && selector == kSelClientRect) {
                // The group's client area takes the given size; the frame
                // and the shown bars are added around it by the layer's
                // item-rectangle setter.
                const int32_t* r = Out(e.lparam);
                EuiSetItemRectBySelector(w, kSelRect, PexRect32{r[0], r[1], r[2], r[3]});
            }
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return plat::defDlgProc(e);
}

// ---- dial ----

plat::Rect DialSquare(plat::WindowId dial) {
    const plat::Rect c = plat::clientRect(dial);
    // The shorter side wins and the square sits at the top left: a client area of 120 by 80 gives
    // an 80 by 80 dial.
    const int32_t side = std::min(c.right - c.left, c.bottom - c.top);
    return {c.left, c.top, c.left + side, c.top + side};
}

// Places the knob 10 pixels inside the rim. The centre is taken as half of right and bottom, so
// the square must start at 0, 0. For a side of 100, angle 0 gives (88, 50), and angle 90 gives
// (48, 11), because the sine falls just short of 1 and 39.99 is truncated to 39.
plat::Point DialKnobPoint(const plat::Rect& square, int32_t angle) {
    const double r = angle * kDegToRad;
    const int32_t hw = square.right / 2, hh = square.bottom / 2;
    return {hw + int32_t(std::trunc(std::cos(r) * (hw - 10))) - 2, hh - int32_t(std::trunc(std::sin(r) * (hh - 10)))};
}

// Whole degrees, counter-clockwise from the right. For a side of 100 the centre is (50, 50): the
// point (80, 20) gives 45 and (80, 80) gives 315. The centre itself gives 0.
int32_t DialAngleAt(const plat::Rect& square, plat::Point p) {
    const int16_t dy = int16_t(square.bottom / 2 - p.y);
    const int16_t dx = int16_t(p.x - square.right / 2);
    // The axes are answered directly, so the quarter turns come out as exact numbers without
    // rounding.
    if (dy == 0)
        return dx < 0 ? 180 : 0;
    if (dx == 0)
        return dy < 0 ? 270 : 90;
    if (dy > 0)
        return int32_t(std::trunc(std::atan2(double(dy), double(dx)) * kRadToDeg));
    // The lower half is measured as its mirror image and taken from 360. Just below the right-hand
    // axis the mirrored angle truncates to 0, so the result can be 360 as well as 0.
    return 360 - int32_t(std::trunc(std::atan2(double(-dy), double(dx)) * kRadToDeg));
}

void DrawDialKnob(plat::DC& dc, const plat::Rect& square, int32_t angle, bool draw) {
    const plat::Point k = DialKnobPoint(square, angle);
    if (draw) {
        TwoArcs(dc, {k.x, k.y - 2, k.x + 6, k.y + 4}, 1, plat::sysColor(plat::COLOR_BTNHIGHLIGHT),
                plat::sysColor(plat::COLOR_BTNSHADOW));
    } else {
        const plat::Pen oldPen = dc.setPen(plat::Pen{plat::PS_NULL, 1, 0});
        const plat::Brush oldBrush = dc.setBrush(plat::sysColorBrush(plat::COLOR_BTNFACE));
        // The erasing ellipse is larger than the knob on all sides, so no trace of its outline
        // stays. It only works with the same square and angle that the knob was drawn with.
        dc.ellipse({k.x - 2, k.y - 4, k.x + 10, k.y + 8});
        dc.setPen(oldPen);
        dc.setBrush(oldBrush);
    }
}

int32_t DialAngleToValue(const DialProps& dial) {
    // An empty range would otherwise be of no use here and a division by zero in DialValueToAngle;
    // both functions leave early.
    if (dial.maximum == dial.minimum)
        return dial.minimum;
    uint32_t angle = uint32_t(dial.angle);
    // Exactly 360 is kept and gives the maximum, while 0 gives the minimum.
    if (angle > 360)
        angle -= 360;
    // Truncated, so the trip there and back is not exact: on a range of 0 to 100, angle 100 gives
    // 27, and 27 turns back into angle 97.
    return dial.minimum + int32_t(std::trunc(double(int32_t(angle)) * kPerDegree * (dial.maximum - dial.minimum)));
}

int32_t DialValueToAngle(const DialProps& dial) {
    if (dial.maximum == dial.minimum)
        return 0;
    int32_t value = dial.value;
    // A value past the maximum is reduced by it: on a range of 0 to 100, 125 becomes 25 and gives
    // 90 degrees.
    if (uint32_t(value) > uint32_t(dial.maximum))
        value -= dial.maximum;
    else if (uint32_t(value) < uint32_t(dial.minimum))
        value = 360 - value;
    return int32_t(std::trunc(double(value - dial.minimum) / double(dial.maximum - dial.minimum) * 360.0));
}

// The angle drives the drawing and the value drives the messages, so whichever of them changes,
// the other is recomputed before the props are stored. Dragging reports kEuiChanging at each move,
// and releasing the button reports kEuiHit.
intptr_t DialProc(plat::Event& e) {
    const plat::WindowId w = e.window;
    DialProps d;
    GetDialProps(w, d);
    const plat::Rect square = DialSquare(w);
    switch (e.kind) {
    case plat::Ev::Paint: {
        plat::Rect area;
        bool erase = false;
        auto dc = plat::DC::paint(w, area, erase);
        if (!dc)
            return 0;
        dc->fillRect(plat::clientRect(w), plat::sysColorBrush(plat::COLOR_BTNFACE));
        const plat::Rect face{square.left + 2, square.top + 2, square.right - 1, square.bottom - 1};
        const plat::Pen oldPen = dc->setPen(plat::Pen{plat::PS_NULL, 1, 0});
        const plat::Brush oldBrush = dc->setBrush(plat::sysColorBrush(plat::COLOR_BTNFACE));
        dc->ellipse(face);
        dc->setPen(oldPen);
        TwoArcs(*dc, face, 2, plat::sysColor(plat::COLOR_BTNSHADOW), plat::sysColor(plat::COLOR_BTNHIGHLIGHT));
        // The outer ring is drawn without a fill, which would otherwise cover the shaded face and
        // arcs.
        dc->setBrush(plat::Brush::null());
        dc->ellipse(square);
        dc->setBrush(oldBrush);
        DrawDialKnob(*dc, square, d.angle, true);
        return 0;
    }
    case plat::Ev::ButtonDown:
        if (e.code != plat::VK_LBUTTON)
            break;
        // Capture keeps the moves coming when the pointer leaves the dial, and it also marks the
        // drag: moves without it are ignored. Falling through makes the knob jump to the pressed
        // point at once.
        plat::setCapture(w);
        [[fallthrough]];
    case plat::Ev::MouseMove: {
        if (plat::capture() != w)
            break;
        auto dc = plat::DC::window(w);
        // The old knob has to be erased while d.angle still says where it was drawn.
        if (dc)
            DrawDialKnob(*dc, square, d.angle, false);
        d.angle = DialAngleAt(square, plat::pointOf(e.lparam));
        if (dc)
            DrawDialKnob(*dc, square, d.angle, true);
        d.value = DialAngleToValue(d);
        SetDialProps(w, d);
        // The knob is already drawn straight to the window, so the area is marked valid and no
        // full repaint follows.
        plat::validate(w, static_cast<const plat::Region*>(nullptr));
        NotifyParent(w, kEuiChanging);
        return 0;
    }
    case plat::Ev::ButtonUp:
        if (e.code != plat::VK_LBUTTON)
            break;
        plat::releaseCapture();
        NotifyParent(w, kEuiHit);
        return 0;
    case plat::Ev::User:
        switch (int32_t(e.code)) {
        case kEuiGetValue:
        case kEuiGetFixed:
            // kEuiGetFixed returns the value as 16.16 fixed point, so 3 becomes 196608. The shift
            // is done unsigned to keep negative values well defined.
            if (e.wparam == uintptr_t(kSelPlain) && e.lparam)
                *Out(e.lparam) = int32_t(uint32_t(d.value) << (e.code == uint32_t(kEuiGetFixed) ? 16 : 0));
            break;
        case kEuiSetValue:
            if (e.wparam == uintptr_t(kSelPlain)) {
                // Setting the value from the program moves the knob but sends the parent no
                // notification.
                d.value = int32_t(e.lparam);
                auto dc = plat::DC::window(w);
                if (dc)
                    DrawDialKnob(*dc, square, d.angle, false);
                d.angle = DialValueToAngle(d);
                SetDialProps(w, d);
                if (dc)
                    DrawDialKnob(*dc, square, d.angle, true);
                plat::update(w);
            }
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return plat::defWindowProc(e);
}

// ---- list and combo boxes ----

intptr_t PlixListBoxProc(plat::Event& e, const plat::WndProc& systemProc) {
    if (e.kind == plat::Ev::User) {
        if (e.code == uint32_t(kEuiListClear)) {
            // The message is translated in a copy, so the caller's event keeps its own kind and
            // arguments.
            plat::Event reset = e;
            reset.kind = plat::Ev::Control;
            reset.code = plat::LB_RESETCONTENT;
            reset.wparam = 0;
            reset.lparam = 0;
            systemProc ? systemProc(reset) : plat::defWindowProc(reset);
            return 0;
        }
        if (e.code == uint32_t(kEuiListIgnored))
            return 0;
    }
    return systemProc ? systemProc(e) : plat::defWindowProc(e);
}

// Translates the layer's combo messages into the system's own and sends them straight to the
// system procedure. An empty systemProc means the default window procedure.
intptr_t PlixComboBoxProc(plat::Event& e, const plat::WndProc& systemProc) {
    auto call = [&](uint32_t message, uintptr_t wparam, intptr_t lparam) {
        plat::Event c = e;
        c.kind = plat::Ev::Control;
        c.code = message;
        c.wparam = wparam;
        c.lparam = lparam;
        return systemProc ? systemProc(c) : plat::defWindowProc(c);
    };
    if (e.kind == plat::Ev::User) {
        switch (int32_t(e.code)) {
        case kEuiListClear:
            return call(plat::CB_RESETCONTENT, 0, 0);
        case kEuiListIgnored:
            return 0;
        case kEuiComboInsert:
            return call(plat::CB_INSERTSTRING, e.wparam, e.lparam);
        case kEuiComboRead:
            return call(plat::CB_GETLBTEXT, e.wparam, e.lparam);
        case kEuiComboFind: {
            // Starting at -1 searches the list from its top for the whole string. With no match
            // the index is -1, which is both returned and written out.
            const intptr_t index = call(plat::CB_FINDSTRINGEXACT, uintptr_t(intptr_t(-1)), e.lparam);
            if (e.wparam)
                *Out(intptr_t(e.wparam)) = int32_t(index);
            return index;
        }
        default:
            break;
        }
    }
    return systemProc ? systemProc(e) : plat::defWindowProc(e);
}

// ---- command menu ----

namespace {

plat::WndProc* OrigProcOf(const CmdMenuProps& p) { return reinterpret_cast<plat::WndProc*>(p.origProc); }

// The replaced procedure gets the event if there is one; a control that was not subclassed goes to
// the default.
intptr_t PassOn(plat::Event& e, const CmdMenuProps& p) {
    if (plat::WndProc* orig = OrigProcOf(p); orig && *orig)
        return (*orig)(e);
    return plat::defWindowProc(e);
}

// The menu is opened with w as its owner, so the chosen item comes back to CmdMenuProc as a
// Command event.
void OpenCmdMenu(plat::WindowId w, const CmdMenuProps& p, plat::Point screen) {
    if (p.menu && plat::isMenu(plat::MenuId(p.menu)))
        plat::trackPopup(plat::MenuId(p.menu), plat::TPM_LEFTBUTTON, screen, w);
}

}  // namespace

// Gives the window an empty popup menu and its title. A MenuButton also gets its procedure
// replaced, with the former one kept on the heap until NcDestroy; other classes only receive the
// props.
void SubclassCommandMenu(plat::WindowId w, std::string_view title) {
    if (!plat::isWindow(w))
        return;
    CmdMenuProps p;
    p.menu = intptr_t(plat::createPopupMenu());
    p.title = EuiGlobalAlloc(title.size() + 1);
    std::memcpy(EuiGlobalLock(p.title), title.data(), title.size());
    plat::setWindowLong(w, plat::GWL_STYLE, intptr_t(plat::style(w) | plat::WS_TABSTOP));
    if (IsClass(w, "MenuButton")) {
        auto* orig = new plat::WndProc(plat::proc(w));
        p.origProc = reinterpret_cast<intptr_t>(orig);
        // The props must be stored before the procedure is switched, because CmdMenuProc finds the
        // former procedure through them.
        SetCmdMenuProps(w, p);
        plat::setProc(w, [](plat::Event& e) { return RunEuiSkeleton(e, CmdMenuProc); });
    } else {
        SetCmdMenuProps(w, p);
    }
}

// Item ids follow the item count and start at 1, so 0 is free to mean failure: the third item gets
// id 3 and is reported as selection 2.
int32_t CmdMenuAppend(plat::WindowId w, std::string_view text) {
    CmdMenuProps p;
    if (!GetCmdMenuProps(w, p) || !p.menu)
        return 0;
    const auto menu = plat::MenuId(p.menu);
    const int32_t n = plat::menuItemCount(menu);
    plat::appendMenu(menu, plat::MF_STRING, uintptr_t(n + 1), text);
    return n + 1;
}

intptr_t CmdMenuProc(plat::Event& e) {
    const plat::WindowId w = e.window;
    CmdMenuProps p;
    GetCmdMenuProps(w, p);
    switch (e.kind) {
    case plat::Ev::Paint: {
        const char* title = p.title ? static_cast<const char*>(EuiGlobalLock(p.title)) : nullptr;
        // Drawn through the window DC, and the event still goes on to PassOn after the switch.
        if (auto dc = plat::DC::window(w)) {
            const plat::Rect c = plat::clientRect(w);
            if (title && *title) {
                const plat::Font font = GetDialogFont(1);
                if (!font.empty())
                    dc->setFont(font);
                dc->setTextColor(plat::sysColor(plat::COLOR_WINDOWTEXT));
                dc->setBkMode(plat::TRANSPARENT);
                const plat::Size size = dc->textExtent(title);
                dc->textOut({(c.right - size.cx) / 2, 1}, title);
            }
            if (GetOSShellCode() == 4)
                plat::drawEdge(*dc, c, plat::EDGE_SUNKEN, plat::BF_RECT);
        }
        break;
    }
    case plat::Ev::ButtonDown:
        if (e.code == plat::VK_LBUTTON)
            OpenCmdMenu(w, p, plat::toScreen(w, plat::pointOf(e.lparam)));
        break;
    case plat::Ev::Command:
        // On a MenuButton this command opens the menu below the button's lower-left corner; other
        // codes are taken as the id of the chosen item.
        if (IsClass(w, "MenuButton") && e.code == 124) {
            const plat::Rect c = plat::clientRect(w);
            OpenCmdMenu(w, p, plat::toScreen(w, {c.left, c.bottom}));
            return 0;
        }
        p.selection = intptr_t(e.code);
        SetCmdMenuProps(w, p);
        NotifyParent(w, kEuiHit);
        return 0;
    case plat::Ev::User:
        if (e.code == uint32_t(kEuiGetValue) && e.lparam) {
            // The stored selection is the item id, counted from 1, while callers count from 0.
            // With nothing chosen yet the answer is -1.
            if (e.wparam == uintptr_t(kSelPlain) || e.wparam == uintptr_t(kSelSelection))
                *Out(e.lparam) = int32_t(p.selection - 1);
            else if (e.wparam == uintptr_t(kSelCount))
                *Out(e.lparam) = plat::menuItemCount(plat::MenuId(p.menu));
        } else if (e.code == uint32_t(kEuiSetValue) && e.wparam == uintptr_t(kSelSelection)) {
            p.selection = e.lparam + 1;
            SetCmdMenuProps(w, p);
        }
        break;
    case plat::Ev::Destroy: {
        if (EuiGlobalValid(p.title))
            EuiGlobalFree(p.title);
        if (p.menu)
            plat::destroyMenu(plat::MenuId(p.menu));
        if (p.icon)
            plat::destroyIcon(plat::IconId(p.icon));
        // The replaced procedure stays until the window's last event.
        SetCmdMenuProps(w, CmdMenuProps{0, 0, 0, 0, p.origProc});
        FreeItemUserData(w);
        break;
    }
    case plat::Ev::NcDestroy: {
        plat::WndProc* orig = OrigProcOf(p);
        plat::removeProp(w, "NAME_POPORIGPROC");
        if (orig) {
            // Copied before the delete, because the call must not run from a function object that
            // has just been freed.
            const plat::WndProc keep = *orig;
            delete orig;
            return keep ? keep(e) : plat::defWindowProc(e);
        }
        return plat::defWindowProc(e);
    }
    default:
        break;
    }
    return PassOn(e, p);
}

// ---- radio group ----

intptr_t RadioGroupProc(plat::Event& e) {
    const plat::WindowId w = e.window;
    std::vector<plat::WindowId>* list = RadioMembers(w);
    const int32_t current = int32_t(plat::prop(w, kPropRadioCurrent));
    switch (e.kind) {
    case plat::Ev::Command:
        // Notification code 0 is a button click, and e.code is then the item id of the member,
        // compared on its low 16 bits.
        if (plat::hiWord(e.wparam) == 0 && list) {
            for (size_t i = 0; i < list->size(); ++i) {
                const plat::WindowId m = (*list)[i];
                const bool match = uint32_t(ItemId(m) & 0xFFFF) == e.code;
                EuiSetItemValue(m, kSelPlain, match ? 1 : 0);
                if (match)
                    plat::setProp(w, kPropRadioCurrent, intptr_t(i));
            }
            NotifyParent(w, kEuiHit);
        }
        return 0;
    case plat::Ev::ButtonDown: {
        if (e.code != plat::VK_LBUTTON)
            break;
        // A posted press already has screen coordinates; converting them again would move the
        // point.
        const plat::Point screen = (e.wparam & kPostedToGroup) ? plat::pointOf(e.lparam)
                                                                : plat::toScreen(w, plat::pointOf(e.lparam));
        const plat::WindowId under = plat::fromPoint(screen);
        if (under == w || !list) {
            if (list) {
                for (plat::WindowId m : *list)
                    EuiSetItemValue(m, kSelPlain, 0);
                CheckRadioMember(w, current);
            }
            return 0;
        }
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i] == under) {
                CheckRadioMember(w, int32_t(i));
                return 0;
            }
        // The press hit neither the group nor a member, so the current choice is set again and the
        // parent still gets a hit.
        for (plat::WindowId m : *list)
            EuiSetItemValue(m, kSelPlain, 0);
        CheckRadioMember(w, current);
        return 0;
    }
    case plat::Ev::Activate:
        // While active, the group holds the mouse capture, so presses over its members arrive here
        // first and are matched by window.
        if (plat::loWord(e.wparam) != plat::WA_INACTIVE)
            plat::setCapture(w);
        else if (plat::capture() == w)
            plat::releaseCapture();
        return 0;
    case plat::Ev::User:
        switch (int32_t(e.code)) {
        // Messages from nested items go up with their original arguments, so the outer parent sees
        // the item that sent them and not this group.
        case kEuiHit:
        case kEuiChanging:
            EUISendMessageImpl(plat::parent(w), int32_t(e.code), intptr_t(e.wparam), e.lparam);
            break;
        case kEuiGetState:
            if (e.lparam)
                *Out(e.lparam) = current != 0 ? 1 : 0;
            return 0;
        case kEuiGetValue:
            if (e.lparam)
                *Out(e.lparam) = current;
            return 0;
        case kEuiSetState:
            if (e.lparam && e.wparam == uintptr_t(kSelPlain) && list)
                CheckRadioMember(w, *Out(e.lparam));
            return 0;
        case kEuiSetValue:
            if (e.wparam == uintptr_t(kSelPlain) && list)
                CheckRadioMember(w, int32_t(e.lparam));
            return 0;
        default:
            break;
        }
        break;
    case plat::Ev::Destroy:
        EuiDropChildList(w);
        plat::removeProp(w, kPropRadioCurrent);
        FreeItemUserData(w);
        break;
    default:
        break;
    }
    return plat::defWindowProc(e);
}

// ---- divider text ----

intptr_t DividerTextProc(plat::Event& e) {
    const plat::WindowId w = e.window;
    switch (e.kind) {
    case plat::Ev::SetFont:
        // The font is copied into the shared one, so the sender's object need not outlive the
        // event.
        if (const auto* f = reinterpret_cast<const plat::Font*>(e.wparam))
            DividerFont() = *f;
        return 0;
    case plat::Ev::Paint: {
        plat::Rect area;
        bool erase = false;
        auto dc = plat::DC::paint(w, area, erase);
        if (!dc)
            return 0;
        const plat::Rect c = plat::clientRect(w);
        dc->fillRect(c, plat::sysColorBrush(plat::COLOR_BTNFACE));
        // Leaves 4 percent free at each end: a width of 200 gives a line from 8 to 192.
        const int32_t inset = c.right * 4 / 100;
        const int32_t middle = c.bottom / 2;
        plat::drawEdge(*dc, {inset, middle - 1, c.right - inset, middle + 2}, plat::EDGE_ETCHED, plat::BF_TOP);
        std::string text = plat::text(w);
        if (text.size() > 200)
            text.resize(200);
        if (!text.empty()) {
            // The spaces and the opaque background cut a gap into the line drawn before, so the
            // text must come after it.
            text = "  " + text + "  ";
            if (!DividerFont().empty())
                dc->setFont(DividerFont());
            dc->setBkMode(plat::OPAQUE);
            dc->setBkColor(plat::sysColor(plat::COLOR_BTNFACE));
            dc->setTextColor(plat::sysColor(plat::COLOR_WINDOWTEXT));
            plat::Rect r = c;
            plat::drawText(*dc, text, r, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE);
        }
        return 0;
    }
    case plat::Ev::Destroy:
        FreeItemUserData(w);
        break;
    default:
        break;
    }
    return plat::defWindowProc(e);
}

// ---- custom gadget ----

intptr_t CustomGadgetProc(plat::Event& e) {
    const plat::WindowId w = e.window;
    EuiLayerState& L = EuiLayer();
    switch (e.kind) {
    case plat::Ev::Destroy:
        plat::show(w, plat::SW_HIDE);
        L.currentDialog = 0;
        FreeItemUserData(w);
        break;
    case plat::Ev::Activate:
        if (plat::loWord(e.wparam) != plat::WA_INACTIVE) {
            plat::setFocus(w);
            plat::setCapture(w);
        } else {
            // On deactivation lparam is the window being activated, so the focus is handed to it
            // before the capture is released.
            plat::setFocus(plat::WindowId(e.lparam));
            if (plat::capture() == w)
                plat::releaseCapture();
        }
        break;
    case plat::Ev::ButtonUp:
        if (plat::capture() == w)
            plat::releaseCapture();
        break;
    case plat::Ev::ButtonDown:
        if (plat::capture() != w) {
            plat::setFocus(w);
            plat::setCapture(w);
        }
        break;
    case plat::Ev::SetFocus:
        L.currentDialog = w;
        return 0;
    default:
        break;
    }
    return plat::defWindowProc(e);
}

// ---- built-in gadgets ----

void SetBuiltInGadgetMaker(BuiltInGadgetMaker maker) { gGadgetMaker = maker; }

// Returns how many gadgets were registered. A class the maker cannot create is skipped, and the
// others still go ahead.
int32_t RegisterBuiltInGadgets() {
    int32_t registered = 0;
    for (const BuiltInGadget& g : kBuiltInGadgets) {
        IPexUnknown* obj = gGadgetMaker ? gGadgetMaker(g.classId) : nullptr;
        if (!obj)
            continue;
        if (RegisterGadget(g.name, obj) == kEuiOk)
            ++registered;
        // Gives up the reference obtained from the maker, whether or not the registration
        // succeeded.
        obj->vtbl->Release(obj);
    }
    return registered;
}

void UnregisterBuiltInGadgets() {
    // Goes through the names in the reverse order of registration and includes those that may not
    // have been registered.
    for (const char* name : {"TabGadget", "TabGroup", "FrameGadget", "IWColorWell"})
        UnregisterGadget(name);
}

}  // namespace iw
