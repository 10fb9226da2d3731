// Tablet input over Qt's tablet events. The event filter of the window
// layer hands every tablet event on a plat window to tabletEventSeen; while
// the tablet is open each becomes one packet of the queue.
#include "platform/sys.h"

#include <QInputDevice>
#include <QPointingDevice>
#include <QTabletEvent>
#include <algorithm>
#include <cmath>
#include <deque>

#include "winsys.h"

namespace plat {
namespace {

struct TabletState {
  bool open = false;
  WindowId frame = 0;
  std::deque<tablet::Packet> queue;
  int devicePresent = -1;
  tablet::Axis testAxis;
};

TabletState& state() {
  static TabletState s;
  return s;
}

bool qtReportsTablet() {
  for (const QInputDevice* d : QInputDevice::devices()) {
    const QInputDevice::DeviceType t = d->type();
    if (t == QInputDevice::DeviceType::Stylus || t == QInputDevice::DeviceType::Airbrush ||
        t == QInputDevice::DeviceType::Puck)
      return true;
  }
  return false;
}

}  // namespace

namespace win {

void tabletEventSeen(WindowId window, const QTabletEvent& e) {
  TabletState& s = state();
  if (!s.open) return;
  tablet::Packet p;
  p.cursor = e.pointerType() == QPointingDevice::PointerType::Eraser ? tablet::kCursorEraser : tablet::kCursorPen;
  const bool lifted = e.type() == QEvent::TabletRelease;
  uint32_t buttons = lifted ? 0u : 1u;
  if (e.buttons() & Qt::MiddleButton) buttons |= 2;
  if (e.buttons() & Qt::RightButton) buttons |= 4;
  p.buttons = buttons;
  const QPointF g = e.globalPosition();
  p.x = int32_t(std::lround(g.x()));
  p.y = int32_t(std::lround(g.y()));
  const double pressure = std::isfinite(e.pressure()) ? std::clamp(e.pressure(), 0.0, 1.0) : 0.0;
  p.pressure = lifted ? 0 : int32_t(std::lround(pressure * tablet::kPressureAxisMax));
  p.window = window;
  if (s.queue.size() >= tablet::kMaxQueuedPackets) s.queue.pop_front();
  s.queue.push_back(p);
}

}  // namespace win

namespace tablet {

bool available() {
  const int forced = state().devicePresent;
  if (forced >= 0) return forced != 0;
  return qtReportsTablet();
}

bool pressureAxis(Axis& axis) {
  if (!available()) return false;
  const Axis& forced = state().testAxis;
  if (forced.maximum > 0) {
    axis = forced;
    return true;
  }
  axis.minimum = 0;
  axis.maximum = kPressureAxisMax;
  return true;
}

bool open(WindowId frame) {
  if (!available()) return false;
  TabletState& s = state();
  s.open = true;
  s.frame = frame;
  return true;
}

void close() {
  TabletState& s = state();
  s.open = false;
  s.frame = 0;
  s.queue.clear();
}

bool isOpen() { return state().open; }

bool nextPacket(Packet& packet) {
  TabletState& s = state();
  if (!s.open) return false;
  // Inside a drag's own loop (a source's feedback reading the pen) the
  // queue is read as it stands: pumping there would take in the release
  // that ends the drag while it still runs.
  if (s.queue.empty() && sys().app && !sys().inDragLoop) {
    win::rethrowOutside();
    win::pump();
  }
  if (s.queue.empty()) return false;
  packet = s.queue.front();
  s.queue.pop_front();
  return true;
}

namespace testing {
void setDevicePresent(int present) { state().devicePresent = present < 0 ? -1 : (present ? 1 : 0); }
void setPressureAxis(Axis axis) { state().testAxis = axis; }
void queuePacket(const Packet& packet) {
  TabletState& s = state();
  if (!s.open) return;
  if (s.queue.size() >= kMaxQueuedPackets) s.queue.pop_front();
  s.queue.push_back(packet);
}
}  // namespace testing

}  // namespace tablet
}  // namespace plat
