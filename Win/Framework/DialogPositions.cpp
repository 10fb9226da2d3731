/*
 * Positions windows by their screen rectangles and keeps top-left corners under names in the
 * settings store. A restore takes the stored corner, tests it with the window's present size and
 * falls back to centring over the frame. Panel placement instead searches the document area column
 * by column for a free spot; it records the panels it placed in runtime state, so later calls work
 * around earlier ones. The moves pass flags that hold size, z-order and activation, so of a
 * computed rectangle the corner alone takes effect.
 */
#include "Win/Framework/DialogPositions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Win/Framework/MApp.h"
#include "Win/Framework/MonitorPlacement.h"
#include "Win/Framework/UISettings.h"
#include "Core/Object/Runtime.h"
#include "panel-library/kui32.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace iw {

void RestoreWindowPos(plat::WindowId window, std::string_view name) {
    int32_t x = 0, y = 0;
    bool stored = false;
    {
        // Both start at INT32_MIN, so a coordinate the load leaves untouched counts as not stored
        // even when the load answers true.
        int32_t sx = INT32_MIN, sy = INT32_MIN;
        stored = LoadSettingPosition(name, sx, sy) && sx != INT32_MIN && sy != INT32_MIN;
        x = sx;
        y = sy;
    }
    if (stored) {
        const plat::Rect r = plat::windowRect(window);
        // The store holds a corner and no size: a corner of (100, 50) and a window now 300 by 200
        // test the rectangle 100, 50, 400, 250.
        const plat::Rect moved{x, y, x + r.width(), y + r.height()};
        if (IsRectOnScreen(moved)) {
            plat::setPos(window, 0, moved, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
            return;
        }
    }
    CenterWindowOnFrame(window);
}

void SaveWindowPos(plat::WindowId window, std::string_view name) {
    if (!plat::isWindow(window))
        return;
    const plat::Rect r = plat::windowRect(window);
    SaveSettingPosition(name, r.left, r.top);
}

namespace dialogpositions_detail {

// The panels PlacePanelInFrame placed during this run.
struct PlacedPanels : RuntimeState {
    // May hold ids of destroyed windows between calls; the next placement that finds a client
    // window drops them.
    std::vector<plat::WindowId> panels;
};

// Edges that merely touch do not overlap: a rectangle ending at 100 and one starting at 100 may
// stand side by side.
bool Overlaps(const plat::Rect& a, const plat::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace dialogpositions_detail

void PlacePanelInFrame(plat::WindowId panel, const std::vector<plat::Rect>& avoid) {
    namespace dp = dialogpositions_detail;
    if (!plat::isWindow(panel))
        return;
    MApp* aide = GetCurrentAide();
    const plat::WindowId client = aide ? aide->GetMDIClient() : 0;
    plat::Rect r = plat::windowRect(panel);
    const int32_t w = r.width(), h = r.height();
    if (!client || !plat::isWindow(client)) {
        ClampRectToMonitor(0, r, true);
        plat::setPos(panel, 0, r, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        return;
    }
    // The document area on the screen: the client lies below the menu bar
    // and inside the toolbars docked along the frame.
    const plat::Point origin = plat::toScreen(client, {0, 0});
    // The client rectangle gives the size; the origin turns it into screen coordinates, which the
    // panels' rectangles and avoid use too.
    const plat::Rect c = plat::clientRect(client);
    plat::Rect area{origin.x, origin.y, origin.x + c.width(), origin.y + c.height()};
    const plat::Rect screen = ScreenRect();
    area.left = std::max(area.left, screen.left);
    area.top = std::max(area.top, screen.top);
    area.right = std::min(area.right, screen.right);
    area.bottom = std::min(area.bottom, screen.bottom);
    constexpr int32_t kMargin = 8;
    std::vector<plat::WindowId>& placed = Runtime::Get().State<dp::PlacedPanels>().panels;
    // Dropping the panel itself keeps it from dodging its own old rectangle and from being listed
    // twice when it is placed again.
    std::erase_if(placed, [panel](plat::WindowId p) { return p == panel || !plat::isWindow(p); });
    // The shown panels are avoided: those placed so, and every other
    // floating panel (a group at its remembered place among them).
    std::vector<plat::Rect> taken = avoid;
    for (plat::WindowId p : placed)
        if (plat::isVisible(p))
            taken.push_back(plat::windowRect(p));
    // A panel already taken from the placed list may be added again here; a duplicate rectangle
    // does not change the search.
    for (int32_t i = 0; i < KUIPanel::m_PanelList.count(); ++i)
        if (auto* other = static_cast<KUIPanel*>(KUIPanel::m_PanelList.get(i)))
            if (const plat::WindowId w = other->GetHandle(); w && w != panel && plat::isWindow(w) && plat::isVisible(w))
                taken.push_back(plat::windowRect(w));
    // Columns from the right edge leftwards, each filled from the top.
    plat::Point at{area.right - kMargin - w, area.top + kMargin};
    // When no column has room, the panel stays at the top of the rightmost column, even if it
    // covers another there.
    bool found = false;
    // For an area from 0 to 1000 and a panel 200 wide, the columns start at 792, 584, 376 and 168;
    // the next, -40, ends the search.
    for (int32_t left = area.right - kMargin - w; !found && left >= area.left + kMargin; left -= w + kMargin) {
        for (int32_t top = area.top + kMargin; top + h <= area.bottom - kMargin;) {
            const plat::Rect spot{left, top, left + w, top + h};
            auto hit = std::find_if(taken.begin(), taken.end(), [&](const plat::Rect& t) { return dp::Overlaps(t, spot); });
            if (hit == taken.end()) {
                at = {left, top};
                found = true;
                break;
            }
            // An overlapping rectangle ends below the spot's top, so top grows with each hit and
            // the loop must end. The first hit in the list need not be the lowest one; the next
            // round tests the new spot against the whole list again.
            top = hit->bottom + kMargin;
        }
    }
    // A panel larger than the area keeps its top-left corner inside it.
    at.x = std::max(area.left, std::min(at.x, area.right - w));
    // With an area from 0 to 300 and a height of 400, the inner min gives at most -100 and the
    // outer max brings it back to 0.
    at.y = std::max(area.top, std::min(at.y, area.bottom - h));
    plat::setPos(panel, 0, {at.x, at.y, at.x + w, at.y + h}, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    placed.push_back(panel);
}

void CenterWindowOnFrame(plat::WindowId window) {
    if (!plat::isWindow(window))
        return;
    MApp* aide = GetCurrentAide();
    const plat::WindowId frame = aide ? aide->GetFrameWindow() : 0;
    plat::Rect r = plat::windowRect(window);
    const plat::Rect around = frame && plat::isWindow(frame) ? plat::windowRect(frame) : ScreenRect();
    const int32_t w = r.width(), h = r.height();
    // A frame from 100 to 900 and a window 300 wide give 100 + 250 = 350. A window wider than the
    // frame starts left of it, which the clamp below then corrects against the monitor.
    r.left = around.left + (around.width() - w) / 2;
    r.top = around.top + (around.height() - h) / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
    ClampRectToMonitor(0, r, true);
    plat::setPos(window, 0, r, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

}  // namespace iw
