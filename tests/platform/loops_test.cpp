// The loops and tracking the program runs on plat: a click tracked with the
// capture and a repeat timer, the main loop with its idle step, and a
// captured pop-up that closes when it loses the capture.
#include "window_support.h"

#include <QMouseEvent>

#include <thread>

namespace {

using namespace wintest;
using plat::Point;
using plat::Rect;

class Loops : public Windows {
 protected:
  void SetUp() override { registerLogged("Logged"); }
};

// A document window tracks a drag: the press takes the capture, moves are
// merged and drawn as XOR feedback, timer 100 repeats the last point while
// the mouse rests, and the release ends it all and gives the capture back.
TEST_F(Loops, ClickTrackingWithTheRepeatTimer) {
  plat::testing::resetWindows();
  registerLogged("MDOCUMENT", plat::CS_OWNDC | plat::CS_DBLCLKS);
  registerLogged("Logged");
  WindowId panel = popup({300, 0, 350, 50});
  WindowId doc = popup({0, 0, 200, 200}, "MDOCUMENT");
  drain();
  plat::setCapture(panel);
  plat::setDoubleClickTime(20);

  WindowId previous = 0;
  bool tracking = false, timerRunning = false;
  std::vector<Point> tracked;
  std::vector<std::string> feedback;
  Point last{-1, -1};
  auto track = [&](Point p) {
    tracked.push_back(p);
    auto dc = plat::DC::window(doc);
    dc->setRop2(plat::R2_NOT);
    dc->invertRect({p.x, p.y, p.x + 4, p.y + 4});
  };
  handlers[Ev::ButtonDown] = [&](Event& e) -> intptr_t {
    if (e.window != doc) return 0;
    previous = plat::setCapture(doc);
    tracking = true;
    last = plat::pointOf(e.lparam);
    return 0;
  };
  handlers[Ev::MouseMove] = [&](Event& e) -> intptr_t {
    if (!tracking) return 0;
    Event more;
    while (plat::peekEvent(more, 0, Ev::MouseMove, Ev::MouseMove, true)) e = more;
    Point p = plat::pointOf(e.lparam);
    if (p == last) return 0;
    last = p;
    track(p);
    if (!timerRunning) timerRunning = plat::setTimer(doc, 100, plat::doubleClickTime()) != 0;
    return 0;
  };
  handlers[Ev::Timer] = [&](Event& e) -> intptr_t {
    if (e.code == 100 && tracking) track(last);
    return 0;
  };
  handlers[Ev::ButtonUp] = [&](Event& e) -> intptr_t {
    if (!tracking) return 0;
    tracking = false;
    plat::killTimer(e.window, 100);
    timerRunning = false;
    plat::releaseCapture();
    if (previous && previous != doc) plat::setCapture(previous);
    return 0;
  };

  // The panel holds the capture, so the press is posted as a document
  // window would get it from its own click.
  plat::post(doc, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(10, 10));
  drain();
  ASSERT_EQ(plat::capture(), doc);
  QTest::mouseMove(client(doc), QPoint(20, 20));
  QTest::mouseMove(client(doc), QPoint(30, 25));
  drain();
  ASSERT_EQ(tracked, (std::vector<Point>{{30, 25}})) << "the moves were merged";
  runUntil([&] { return tracked.size() >= 3; }, 2000);
  EXPECT_GE(tracked.size(), 3u) << "the timer repeats the point while the mouse rests";
  for (const Point& p : tracked) EXPECT_EQ(p, (Point{30, 25}));
  QTest::mouseRelease(client(doc), Qt::LeftButton, {}, QPoint(30, 25));
  drain();
  size_t afterRelease = tracked.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  drain();
  EXPECT_EQ(tracked.size(), afterRelease) << "no timer after the release";
  EXPECT_EQ(plat::capture(), panel) << "the capture went back";
}

// The main loop: translate and dispatch each event, then the idle step,
// which returns at once while input waits, also input Qt still holds.
TEST_F(Loops, TheIdleStepWaitsForTheInputToBeHandled) {
  WindowId w = popup({0, 0, 50, 50});
  plat::setFocus(w);
  drain();
  std::vector<std::string> trace;
  handlers[Ev::User] = [&](Event& e) -> intptr_t {
    trace.push_back("user");
    if (e.code == 1) {
      // Input that Qt has but plat has not queued yet.
      QWidget* c = client(e.window);
      QPointF at(4, 4);
      QCoreApplication::postEvent(c, new QMouseEvent(QEvent::MouseButtonPress, at, c->mapToGlobal(at), Qt::LeftButton,
                                                     Qt::LeftButton, Qt::NoModifier));
      QCoreApplication::postEvent(c, new QMouseEvent(QEvent::MouseButtonRelease, at, c->mapToGlobal(at),
                                                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    return 0;
  };
  handlers[Ev::ButtonDown] = [&](Event&) -> intptr_t {
    trace.push_back("down");
    return 0;
  };
  handlers[Ev::ButtonUp] = [&](Event&) -> intptr_t {
    trace.push_back("up");
    plat::postQuit(0);
    return 0;
  };
  auto onIdle = [&] {
    if (plat::queueStatus(plat::QS_INPUT) >> 16) return;
    trace.push_back("idle");
  };
  plat::post(w, Ev::User, 1, 0, 0);
  Event e;
  while (plat::getEvent(e)) {
    plat::translate(e);
    plat::dispatch(e);
    onIdle();
  }
  EXPECT_EQ(trace, (std::vector<std::string>{"user", "down", "up", "idle"}));
}

// A slider pop-up holds the capture while it is open and closes when it
// loses it, or on Return or Escape.
TEST_F(Loops, ACapturedPopupClosesWhenItLosesTheCapture) {
  WindowId combo = popup({0, 0, 100, 20});
  drain();
  auto open = [&] {
    WindowId slider = make("Logged", plat::WS_POPUP, {84, -100, 100, 20}, combo, 0, plat::WS_EX_TOPMOST);
    plat::setPos(slider, 0, {84, -90, 100, 30}, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOREDRAW);
    plat::show(slider, plat::SW_SHOWNA);
    plat::setCapture(slider);
    return slider;
  };
  handlers[Ev::CaptureChanged] = [&](Event& e) -> intptr_t {
    plat::destroy(e.window);
    return 0;
  };
  handlers[Ev::KeyDown] = [&](Event& e) -> intptr_t {
    if (e.code == plat::VK_RETURN || e.code == plat::VK_ESCAPE) plat::destroy(e.window);
    return 0;
  };
  handlers[Ev::ButtonDown] = [&](Event& e) -> intptr_t {
    Point p = plat::pointOf(e.lparam);
    if (!plat::clientRect(e.window).contains(p)) plat::releaseCapture();
    return 0;
  };
  WindowId slider = open();
  EXPECT_EQ(plat::owner(slider), combo);
  EXPECT_EQ(plat::windowRect(slider), (Rect{84, -90, 100, 30}));
  EXPECT_NE(plat::activeWindow(), slider) << "shown without activation";
  // A click on the combo box is outside the slider: its client coordinates
  // are negative, and the slider lets the capture go and closes.
  QTest::mouseClick(client(combo), Qt::LeftButton, {}, QPoint(10, 10));
  drain();
  EXPECT_FALSE(plat::isWindow(slider));
  EXPECT_EQ(plat::capture(), 0u);

  slider = open();
  WindowId other = popup({200, 0, 250, 50});
  plat::setCapture(other);
  EXPECT_FALSE(plat::isWindow(slider)) << "closed on CaptureChanged";
  plat::releaseCapture();

  slider = open();
  plat::setFocus(slider);
  QTest::keyClick(client(slider), Qt::Key_Escape);
  drain();
  EXPECT_FALSE(plat::isWindow(slider));
}

}  // namespace
