// Mouse input: client coordinates, key flags and times, the cursor, double
// clicks, activation by a click, disabled windows and the mouse capture.
#include "window_support.h"

#include <QPointingDevice>
#include <QTabletEvent>

#include <thread>

namespace {

using namespace wintest;
using plat::Rect;
using Strings = std::vector<std::string>;

// Feeds synthetic Qt mouse and tablet events to plat windows and checks the events their window
// procedures log, along with the resulting capture, focus, activation and cursor. Most tests
// follow one cycle: create windows, drain the queue, clear the log, inject input, drain again,
// then compare the log. Clearing after the first drain matters, because creating and showing
// windows leaves events of its own. The log and the handlers, which are keyed by event kind, are
// shared by all windows of a test, so a handler meant for one window has to check which one it was
// called for.
class Mouse : public Windows {
 protected:
  // Also called by hand between the rounds of TheAnswerToMouseActivateDecides, after resetWindows,
  // so it has to work more than once within a test.
  void SetUp() override {
    registerLogged("Logged");
    registerLogged("Clicks", plat::CS_DBLCLKS);
  }
  // A window shown without being activated.
  WindowId quietPopup(const Rect& r, const std::string& cls = "Logged") {
    WindowId w = make(cls, plat::WS_POPUP, r);
    plat::show(w, plat::SW_SHOWNA);
    return w;
  }
  // Lists presses and double clicks in log order and leaves out releases, so three clicks give
  // three entries. It doesn't tell windows apart, so callers clear the log before clicking on the
  // window they ask about.
  std::vector<Ev> buttonKinds() {
    std::vector<Ev> out;
    for (const Event& e : log.events)
      if (e.kind == Ev::ButtonDown || e.kind == Ev::ButtonDblClk) out.push_back(e.kind);
    return out;
  }
};

TEST_F(Mouse, ClientCoordinatesFlagsAndTime) {
  WindowId a = popup({0, 0, 100, 100}), b = popup({200, 150, 300, 250});
  drain();
  log.clear();
  // Read before the press and again after the drain, so that the two readings enclose the time
  // stamped on the event.
  uint32_t before = plat::tickCount();
  QTest::mousePress(client(b), Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(7, 9));
  drain();
  auto downs = log.of(Ev::ButtonDown);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].window, b);
  EXPECT_EQ(downs[0].code, plat::VK_LBUTTON);
  EXPECT_EQ(plat::pointOf(downs[0].lparam), (plat::Point{7, 9}));
  EXPECT_EQ(downs[0].wparam, plat::MK_LBUTTON | plat::MK_SHIFT | plat::MK_CONTROL);
  uint32_t after = plat::tickCount();
  // The time lies between the two readings (compared as a signed distance,
  // so that a time before the press shows as negative).
  EXPECT_GE(int32_t(downs[0].time - before), 0);
  // The unsigned subtraction comes first and stays right when the 32-bit tick count wraps: from
  // 0xFFFFFFFE to 3 gives 5.
  EXPECT_GE(int32_t(after - downs[0].time), 0);
  EXPECT_EQ(downs[0].pos, plat::toScreen(b, {7, 9}));
  EXPECT_EQ(plat::eventTime(), downs[0].time);

  // Under capture the holder gets moves over other windows, left of and
  // above it: negative 16-bit coordinates.
  plat::setCapture(b);
  log.clear();
  QTest::mouseMove(client(a), QPoint(10, 20));
  drain();
  auto moves = log.of(Ev::MouseMove);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].window, b);
  // Window a lies at the screen origin and b at (200, 150), so the point (10, 20) in a is (-190,
  // -130) for b. The halves of lparam have to be read as signed 16-bit numbers; unsigned, -190
  // would come out as 65346.
  EXPECT_EQ(plat::xOf(moves[0].lparam), 10 - 200);
  EXPECT_EQ(plat::yOf(moves[0].lparam), 20 - 150);
  // The left button is still down from the press above, while Shift and Control belonged to that
  // press only.
  EXPECT_EQ(moves[0].wparam, plat::MK_LBUTTON);
  QTest::mouseRelease(client(a), Qt::LeftButton, {}, QPoint(10, 20));
  plat::releaseCapture();
}

TEST_F(Mouse, SetCursorComesFirstUnlessCaptured) {
  plat::testing::resetWindows();
  plat::WindowClass c;
  c.name = "Crossed";
  c.cursor = plat::loadCursor(plat::IDC_CROSS);
  // Passing the event on to defaultProc is what sets the class cursor; a procedure that only
  // logged would leave the arrow in place.
  c.proc = [this](Event& e) {
    log.add(e);
    return plat::defaultProc(e);
  };
  ASSERT_TRUE(plat::registerClass(c));
  WindowId w = popup({0, 0, 50, 50}, "Crossed");
  drain();
  // Starts from a different cursor, so that the cross found below can only come from the move.
  plat::setCursor(plat::IDC_ARROW);
  log.clear();
  QTest::mouseMove(client(w), QPoint(5, 5));
  drain();
  EXPECT_EQ(log.names({}), (Strings{"SetCursor", "MouseMove"}));
  // SetCursor carries the window in wparam and, in lparam, the hit-test code in the low word and
  // the kind of the mouse event that caused it in the high word.
  Event sc = log.events.at(0);
  EXPECT_EQ(sc.wparam, w);
  EXPECT_EQ(plat::loWord(uintptr_t(sc.lparam)), plat::HTCLIENT);
  EXPECT_EQ(plat::hiWord(uintptr_t(sc.lparam)), uint16_t(Ev::MouseMove));
  EXPECT_EQ(plat::cursor(), plat::IDC_CROSS) << "the default handling sets the class cursor";
  plat::setCapture(w);
  log.clear();
  QTest::mouseMove(client(w), QPoint(6, 6));
  drain();
  EXPECT_EQ(log.names({}), (Strings{"MouseMove"}));
}

TEST_F(Mouse, DoubleClicksOnlyForClassesThatAskForThem) {
  WindowId dbl = popup({0, 0, 50, 50}, "Clicks");
  WindowId plain = popup({100, 0, 150, 50});
  drain();
  for (WindowId w : {dbl, plain}) {
    log.clear();
    // Three clicks at one spot with no pause. Where the class asks for double clicks, the second
    // press arrives as ButtonDblClk in place of ButtonDown and completes the pair, so the third
    // counts as a first press.
    for (int i = 0; i < 3; ++i) QTest::mouseClick(client(w), Qt::LeftButton, {}, QPoint(10, 10));
    drain();
    if (w == dbl)
      EXPECT_EQ(buttonKinds(), (std::vector<Ev>{Ev::ButtonDown, Ev::ButtonDblClk, Ev::ButtonDown}))
          << "the third quick press starts again";
    else
      EXPECT_EQ(buttonKinds(), (std::vector<Ev>{Ev::ButtonDown, Ev::ButtonDown, Ev::ButtonDown}));
  }
  // The second click is measured from the first at (10, 10): (12, 8) is off by two on both axes
  // and still pairs, (13, 10) is off by three on one axis and doesn't.
  struct Case {
    const char* label;
    QPoint second;
    int waitMs;
    Ev expected;
  } cases[] = {{"two pixels away", {12, 8}, 0, Ev::ButtonDblClk},
               {"three pixels away", {13, 10}, 0, Ev::ButtonDown},
               {"too late", {10, 10}, 60, Ev::ButtonDown}};
  // A short limit keeps the late case quick: its 60 ms pause is past 40. The other cases have to
  // get both clicks in within the limit.
  plat::setDoubleClickTime(40);
  for (const Case& c : cases) {
    log.clear();
    QTest::mouseClick(client(dbl), Qt::LeftButton, {}, QPoint(10, 10));
    if (c.waitMs) std::this_thread::sleep_for(std::chrono::milliseconds(c.waitMs));
    QTest::mouseClick(client(dbl), Qt::LeftButton, {}, c.second);
    drain();
    ASSERT_EQ(buttonKinds().size(), 2u) << c.label;
    EXPECT_EQ(buttonKinds()[1], c.expected) << c.label;
    QTest::mouseClick(client(plain), Qt::LeftButton, {}, QPoint(1, 1));  // ends any pending pair
    drain();
  }
  EXPECT_EQ(plat::doubleClickTime(), 40u);
}

TEST_F(Mouse, APressActivatesTheApplicationAndTheWindow) {
  // Neither window is active after this, so the first press has to activate the application as
  // well as the window.
  WindowId a = quietPopup({0, 0, 50, 50}), b = quietPopup({100, 0, 150, 50});
  log.label(a, "a");
  log.label(b, "b");
  drain();
  log.clear();
  QTest::mousePress(client(a), Qt::LeftButton, {}, QPoint(3, 3));
  drain();
  // ActivateApp goes to both windows, not just the pressed one, and the press itself arrives only
  // after activation and focus are settled.
  EXPECT_EQ(log.names(), (Strings{"MouseActivate:a", "ActivateApp:a", "ActivateApp:b", "Activate:a", "SetFocus:a",
                                  "ButtonDown:a"}));
  QTest::mouseRelease(client(a), Qt::LeftButton, {}, QPoint(3, 3));
  drain();
  log.clear();
  QTest::mousePress(client(b), Qt::LeftButton, {}, QPoint(3, 3));
  drain();
  // The application is already active, so no ActivateApp comes this time. The window that loses
  // activation or focus hears of it before the one that gains it.
  EXPECT_EQ(log.names(),
            (Strings{"MouseActivate:b", "Activate:a", "Activate:b", "KillFocus:a", "SetFocus:b", "ButtonDown:b"}));
  // Entry 0 is the deactivation of a, entry 1 the activation of b.
  EXPECT_EQ(log.of(Ev::Activate).at(1).code, plat::WA_CLICKACTIVE);
  EXPECT_EQ(plat::activeWindow(), b);
  EXPECT_EQ(plat::focus(), b);
  QTest::mouseRelease(client(b), Qt::LeftButton, {}, QPoint(3, 3));
}

TEST_F(Mouse, TheAnswerToMouseActivateDecides) {
  struct Case {
    const char* label;
    intptr_t answer;
    bool activates;
    bool pressArrives;
  } cases[] = {{"activate", plat::MA_ACTIVATE, true, true},
               {"activate and eat", plat::MA_ACTIVATEANDEAT, true, false},
               {"no activate", plat::MA_NOACTIVATE, false, true},
               {"no activate and eat", plat::MA_NOACTIVATEANDEAT, false, false}};
  for (const Case& c : cases) {
    WindowId a = quietPopup({0, 0, 50, 50});
    // Another window is active beforehand, so a refused activation shows as b not being the active
    // window.
    plat::activate(a);
    WindowId b = quietPopup({100, 0, 150, 50});
    handlers[Ev::MouseActivate] = [&](Event&) { return c.answer; };
    drain();
    log.clear();
    QTest::mouseClick(client(b), Qt::LeftButton, {}, QPoint(3, 3));
    drain();
    EXPECT_EQ(plat::activeWindow() == b, c.activates) << c.label;
    EXPECT_EQ(log.of(Ev::ButtonDown).size(), c.pressArrives ? 1u : 0u) << c.label;
    EXPECT_EQ(log.of(Ev::ButtonUp).size(), 1u) << c.label << ": the release still comes";
    // Each round starts afresh: the handler that gives this case's answer goes, then the windows,
    // and SetUp registers the classes again.
    handlers.clear();
    plat::testing::resetWindows();
    SetUp();
  }
}

TEST_F(Mouse, DisabledWindowsGetNoInput) {
  WindowId top = popup({0, 0, 100, 100});
  WindowId kid = childOf(top, {10, 10, 60, 60});
  plat::setFocus(kid);
  drain();
  log.clear();
  // The result tells whether the window was disabled before: false here, true for top further
  // down.
  EXPECT_FALSE(plat::enable(kid, false));
  EXPECT_EQ(plat::focus(), 0u) << "disabling the focus takes it away";
  EXPECT_EQ(log.names(), (Strings{"KillFocus", "Enable"}));
  log.clear();
  QTest::mouseClick(client(kid), Qt::LeftButton, {}, QPoint(5, 5));
  drain();
  auto downs = log.of(Ev::ButtonDown);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].window, top) << "the enabled window that holds it takes the click";
  // The kid sits at (10, 10) in top, so its point (5, 5) becomes (15, 15) in the coordinates of
  // the window that takes the click.
  EXPECT_EQ(plat::pointOf(downs[0].lparam), (plat::Point{15, 15}));
  EXPECT_EQ(plat::setFocus(kid), 0u) << "no focus for a disabled window";

  // The kid is still disabled from above, so now neither click finds an enabled window to go to.
  plat::enable(top, false);
  log.clear();
  QTest::mouseClick(client(top), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(client(kid), Qt::LeftButton, {}, QPoint(5, 5));
  drain();
  EXPECT_TRUE(log.of(Ev::ButtonDown).empty());
  EXPECT_TRUE(plat::enable(top, true)) << "it was disabled";
  EXPECT_TRUE(plat::isEnabled(top));
}

TEST_F(Mouse, CaptureGoesBackToItsPreviousHolder) {
  WindowId panel = popup({0, 0, 50, 50}), doc = popup({100, 0, 200, 100}), other = popup({300, 0, 350, 50});
  log.label(panel, "panel");
  log.label(doc, "doc");
  drain();
  EXPECT_EQ(plat::setCapture(panel), 0u);
  // The document window takes the capture for a drag and gives it back.
  handlers[Ev::ButtonDown] = [&](Event& e) -> intptr_t {
    if (e.window == doc) {
      // setCapture answers the holder it replaces, or 0. The handler keeps that as a property of
      // the window, because the release that needs it arrives as a separate event.
      WindowId previous = plat::setCapture(doc);
      plat::setProp(doc, "previous", intptr_t(previous));
    }
    return 0;
  };
  handlers[Ev::ButtonUp] = [&](Event& e) -> intptr_t {
    if (e.window == doc) {
      plat::releaseCapture();
      auto previous = WindowId(plat::prop(doc, "previous"));
      // There is nothing to hand back when nobody held the capture before, or when doc itself
      // already did.
      if (previous && previous != doc) plat::setCapture(previous);
    }
    return 0;
  };
  // The press lands on the panel, which holds the capture: post it to the
  // document as its press handler would see it.
  plat::post(doc, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
  drain();
  EXPECT_EQ(plat::capture(), doc);
  auto lost = log.of(Ev::CaptureChanged);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].window, panel) << "the loser hears of it";
  // The event's lparam names the new holder.
  EXPECT_EQ(WindowId(lost[0].lparam), doc);
  log.clear();
  QTest::mouseMove(client(other), QPoint(1, 1));
  QTest::mouseRelease(client(other), Qt::LeftButton, {}, QPoint(1, 1));
  drain();
  // Both events were aimed at other. CaptureChanged follows ButtonUp because the handler lets go
  // while it is handling the release.
  EXPECT_EQ(log.names({Ev::SetCursor}), (Strings{"MouseMove:doc", "ButtonUp:doc", "CaptureChanged:doc"}))
      << "the holder gets every mouse event";
  EXPECT_EQ(plat::capture(), panel) << "and the previous holder has it back";
  EXPECT_EQ(plat::setCapture(other), panel);
  // A release leaves no holder at all; the capture went back to the panel above only because the
  // ButtonUp handler set it again.
  plat::releaseCapture();
  EXPECT_EQ(plat::capture(), 0u);
}

// A pen on a window: its pressure is read as a 16.16 fraction while it
// touches, -1 before the first tablet event and after the pen is lifted.
TEST_F(Mouse, PenPressureFollowsTheTabletEventsOfAWindow) {
  WindowId w = quietPopup({0, 0, 100, 100});
  drain();
  EXPECT_EQ(plat::penPressure(), -1);
  // sendEvent delivers at once, so the pressure can be read right after each step without
  // draining. A move names no changed button, and a release reports none still held.
  const auto send = [&](QEvent::Type type, double pressure) {
    QTabletEvent e(type, QPointingDevice::primaryPointingDevice(), QPointF(10, 10), QPointF(10, 10), pressure, 0, 0,
                   0, 0, 0, Qt::NoModifier, type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                   type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
    QApplication::sendEvent(client(w), &e);
  };
  // The steps form one pen contact and depend on their order. A reading is the pressure times
  // 65536, so 0.25 gives 16384 and 0.75 gives 49152. Pressures outside 0 to 1 are clamped (1.5
  // reads 65536, -0.2 reads 0), which keeps -1 free to mean that no pen touches.
  const struct {
    QEvent::Type type;
    double pressure;
    int32_t reading;
  } steps[] = {
      {QEvent::TabletPress, 0.25, 16384},   {QEvent::TabletMove, 0.5, 32768},  {QEvent::TabletMove, 1.0, 65536},
      {QEvent::TabletMove, 1.5, 65536},     {QEvent::TabletMove, -0.2, 0},     {QEvent::TabletMove, 0.75, 49152},
      {QEvent::TabletRelease, 0.0, -1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.pressure);
    send(step.type, step.pressure);
    EXPECT_EQ(plat::penPressure(), step.reading);
  }
  drain();
}

}  // namespace

namespace {

// A window that asked to hear of the pointer leaving gets one MouseLeave
// when the pointer moves over another window, and one when it leaves the
// client area while the window holds the capture; a cancelled request
// gives none.
TEST_F(Mouse, TrackedWindowsHearOnceThatThePointerLeft) {
  WindowId a = quietPopup({0, 0, 100, 100}), b = quietPopup({200, 150, 300, 250});
  drain();
  log.clear();
  ASSERT_TRUE(plat::trackMouseLeave(a));
  QTest::mouseMove(client(a), QPoint(10, 10));
  drain();
  EXPECT_TRUE(log.of(Ev::MouseLeave).empty()) << "still inside";
  QTest::mouseMove(client(b), QPoint(10, 10));
  drain();
  auto leaves = log.of(Ev::MouseLeave);
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0].window, a);
  log.clear();
  QTest::mouseMove(client(a), QPoint(20, 20));
  QTest::mouseMove(client(b), QPoint(20, 20));
  drain();
  EXPECT_TRUE(log.of(Ev::MouseLeave).empty()) << "the request was used up";

  // Under capture: outside the client area counts as leaving.
  plat::setCapture(a);
  // The first request was spent on the earlier leave, so another has to be made.
  ASSERT_TRUE(plat::trackMouseLeave(a));
  QTest::mouseMove(client(a), QPoint(30, 30));
  drain();
  EXPECT_TRUE(log.of(Ev::MouseLeave).empty());
  // The move is aimed at b but goes to a, which holds the capture; the leave is due because the
  // point lies outside a's client area.
  QTest::mouseMove(client(b), QPoint(30, 30));
  drain();
  EXPECT_EQ(log.of(Ev::MouseLeave).size(), 1u);
  plat::releaseCapture();
  log.clear();

  ASSERT_TRUE(plat::trackMouseLeave(a));
  // With true as second argument the call withdraws the pending request, and it still answers
  // true.
  ASSERT_TRUE(plat::trackMouseLeave(a, true));
  QTest::mouseMove(client(b), QPoint(40, 40));
  drain();
  EXPECT_TRUE(log.of(Ev::MouseLeave).empty()) << "cancelled";
  EXPECT_FALSE(plat::trackMouseLeave(0));
}

}  // namespace
