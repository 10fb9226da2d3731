// Tablet input: without a tablet device nothing opens or queues; with one,
// each tablet event on a plat window becomes a packet with the pen end
// (eraser = cursor 2), the pressure on the 0 to 1023 axis, the buttons and
// the window, in order; the queue keeps at most its limit, dropping the
// oldest, and closing drops it.
#include "window_support.h"

#include <QPointingDevice>
#include <QTabletEvent>

#include "platform/sys.h"

namespace {

using namespace plat;
namespace tab = plat::tablet;

class Tablet : public Windows {
 protected:
  void SetUp() override { registerLogged("Logged"); }
  void TearDown() override {
    tab::close();
    tab::testing::setDevicePresent(-1);
    tab::testing::setPressureAxis({});
    Windows::TearDown();
  }
  WindowId popup() {
    WindowId w = make("Logged", plat::WS_POPUP, {0, 0, 100, 100});
    plat::show(w, plat::SW_SHOWNA);
    return w;
  }
  void send(WindowId w, const QPointingDevice* device, QEvent::Type type, double pressure, QPointF at = {10, 10}) {
    QTabletEvent e(type, device, at, at, pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                   type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                   type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
    QApplication::sendEvent(client(w), &e);
  }
};

TEST_F(Tablet, WithoutADeviceNothingOpensAndNothingIsQueued) {
  WindowId w = popup();
  drain();
  // The offscreen platform reports no tablet device.
  EXPECT_FALSE(tab::available());
  tab::Axis axis{5, 6};
  EXPECT_FALSE(tab::pressureAxis(axis));
  EXPECT_EQ(axis.minimum, 5);
  EXPECT_FALSE(tab::open(w));
  EXPECT_FALSE(tab::isOpen());
  send(w, QPointingDevice::primaryPointingDevice(), QEvent::TabletPress, 0.5);
  tab::Packet p;
  EXPECT_FALSE(tab::nextPacket(p));
  drain();
}

TEST_F(Tablet, EventsOfPlatWindowsBecomePacketsInOrder) {
  tab::testing::setDevicePresent(1);
  WindowId w = popup();
  drain();
  ASSERT_TRUE(tab::available());
  tab::Axis axis;
  ASSERT_TRUE(tab::pressureAxis(axis));
  EXPECT_EQ(axis.minimum, 0);
  EXPECT_EQ(axis.maximum, 1023);
  // Events before the tablet is open are not kept.
  send(w, QPointingDevice::primaryPointingDevice(), QEvent::TabletPress, 0.3);
  ASSERT_TRUE(tab::open(w));
  tab::Packet p;
  EXPECT_FALSE(tab::nextPacket(p));
  QPointingDevice eraser("test eraser", 77, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Eraser,
                         QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
  const struct {
    const QPointingDevice* device;
    QEvent::Type type;
    double pressure;
    uint32_t cursor;
    int32_t reading;
    uint32_t buttons;
  } steps[] = {
      {QPointingDevice::primaryPointingDevice(), QEvent::TabletPress, 0.25, tab::kCursorPen, 256, 1},
      {QPointingDevice::primaryPointingDevice(), QEvent::TabletMove, 0.5, tab::kCursorPen, 512, 1},
      {QPointingDevice::primaryPointingDevice(), QEvent::TabletMove, 1.5, tab::kCursorPen, 1023, 1},
      {QPointingDevice::primaryPointingDevice(), QEvent::TabletMove, -0.5, tab::kCursorPen, 0, 1},
      {QPointingDevice::primaryPointingDevice(), QEvent::TabletRelease, 0.7, tab::kCursorPen, 0, 0},
      {&eraser, QEvent::TabletPress, 1.0, tab::kCursorEraser, 1023, 1},
      {&eraser, QEvent::TabletRelease, 0.0, tab::kCursorEraser, 0, 0},
  };
  for (const auto& s : steps) send(w, s.device, s.type, s.pressure);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.pressure);
    ASSERT_TRUE(tab::nextPacket(p));
    EXPECT_EQ(p.cursor, s.cursor);
    EXPECT_EQ(p.pressure, s.reading);
    EXPECT_EQ(p.buttons & 1, s.buttons);
    EXPECT_EQ(p.window, w);
  }
  EXPECT_FALSE(tab::nextPacket(p));
  drain();
}

TEST_F(Tablet, TheQueueKeepsItsNewestPacketsAndClosingDropsThem) {
  tab::testing::setDevicePresent(1);
  WindowId w = popup();
  drain();
  ASSERT_TRUE(tab::open(w));
  const size_t extra = 10;
  for (size_t i = 0; i < tab::kMaxQueuedPackets + extra; ++i)
    send(w, QPointingDevice::primaryPointingDevice(), QEvent::TabletMove, 0.5, QPointF(double(i % 90), 5));
  tab::Packet p;
  size_t n = 0;
  int32_t firstX = -1;
  while (tab::nextPacket(p)) {
    if (n == 0) firstX = p.x;
    ++n;
  }
  EXPECT_EQ(n, tab::kMaxQueuedPackets);
  // The first ten were dropped: the oldest kept is event 10, at x 10 of the
  // client area (the popup's screen origin is 0, 0).
  EXPECT_EQ(firstX, int32_t(extra));
  send(w, QPointingDevice::primaryPointingDevice(), QEvent::TabletMove, 0.5);
  tab::close();
  EXPECT_FALSE(tab::isOpen());
  ASSERT_TRUE(tab::open(w));
  EXPECT_FALSE(tab::nextPacket(p));
  drain();
}

}  // namespace
