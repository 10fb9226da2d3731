// The event queue: sent and posted events, the order of retrieval, quit,
// paint and timers, coalesced moves, peeking, the queue status, and
// exceptions thrown by procedures that Qt called.
#include "window_support.h"

#include <QMouseEvent>
#include <QTimer>

#include <stdexcept>
#include <thread>

namespace {

using namespace wintest;
using plat::Rect;
using Strings = std::vector<std::string>;

// Fixture for the tests below. SetUp registers the name Logged before each test body, and takeAll
// turns what the queue yields into a list of strings, so that one comparison checks both content
// and order. A test that compares a whole list calls drain() first when events from making its
// windows would get in the way.
class Queue : public Windows {
 protected:
  void SetUp() override { registerLogged("Logged"); }

  // The kinds and codes of every event retrieved until none waits.
  Strings takeAll() {
    Strings out;
    Event e;
    // An event is dispatched before the next is looked for, so whatever its procedure queues or
    // invalidates shows up later in the same list.
    while (plat::peekEvent(e)) {
      // Only User events carry their code: code 1 gives "User1", while a timer with id 5 gives
      // plain "Timer".
      out.push_back(std::string(eventName(e.kind)) + (e.kind == Ev::User ? std::to_string(e.code) : ""));
      plat::dispatch(e);
    }
    return out;
  }
};

TEST_F(Queue, SendRunsTheProcedureAtOnceAndNested) {
  WindowId a = popup({0, 0, 10, 10}), b = popup({0, 0, 10, 10});
  log.label(a, "a");
  log.label(b, "b");
  // The three sends nest: code 1 to a sends code 2 to b, which sends code 3 to a. The innermost
  // call returns 4, b makes it 4 * 10 = 40, and a adds 1, so the outer send returns 41.
  handlers[Ev::User] = [&](Event& e) -> intptr_t {
    if (e.window == a && e.code == 1) return plat::send(b, Ev::User, 2, 0, 0) + 1;
    if (e.window == b && e.code == 2) return plat::send(a, Ev::User, 3, 0, 0) * 10;
    return 4;
  };
  // Drops what was logged while the windows were set up, so that the comparison sees the three
  // sends alone.
  log.clear();
  EXPECT_EQ(plat::send(a, Ev::User, 1, 0, 0), 41);
  EXPECT_EQ(log.names(), (Strings{"User:a", "User:b", "User:a"}));
  Event e;
  EXPECT_FALSE(plat::peekEvent(e, 0, Ev::User, Ev::User)) << "nothing was queued";
  // An id that belongs to no window: send runs no procedure and returns 0.
  EXPECT_EQ(plat::send(0x7FFFFFF0u, Ev::User, 1, 0, 0), 0);
}

TEST_F(Queue, PostedEventsComeBeforeWaitingInput) {
  WindowId w = popup({0, 0, 50, 50});
  drain();
  // A release waits as input; a press posted afterwards still comes first.
  QTest::mouseRelease(client(w), Qt::LeftButton, {}, QPoint(5, 5));
  plat::post(w, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(5, 5));
  // The order of retrieval is the reverse of the order in which the two were made.
  EXPECT_EQ(takeAll(), (Strings{"ButtonDown", "ButtonUp"}));
}

TEST_F(Queue, QuitComesAfterWhatWasPosted) {
  WindowId w = popup({0, 0, 10, 10});
  drain();
  plat::post(w, Ev::User, 1, 0, 0);
  // Quit is requested between the two posts, yet User2 must still be retrieved before it.
  plat::postQuit(3);
  plat::post(w, Ev::User, 2, 0, 0);
  Strings seen;
  Event e;
  while (plat::getEvent(e)) seen.push_back("User" + std::to_string(e.code));
  EXPECT_EQ(seen, (Strings{"User1", "User2"}));
  // getEvent returns false for Quit but still fills in e, so the exit code given to postQuit can
  // be read after the loop.
  EXPECT_EQ(e.kind, Ev::Quit);
  EXPECT_EQ(e.code, 3u);
}

TEST_F(Queue, PaintThenTimerOnlyWhenNothingElseWaits) {
  WindowId w = popup({0, 0, 40, 40});
  drain();
  plat::setTimer(w, 5, 10);
  // The timer is due well before anything else is queued, so it comes last because of its rank and
  // not because it is late.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  plat::invalidate(w, static_cast<const Rect*>(nullptr), false);
  plat::post(w, Ev::User, 1, 0, 0);
  QTest::mouseMove(client(w), QPoint(3, 3));
  // Timer, paint, post and move were made in this order and come out exactly reversed.
  EXPECT_EQ(takeAll(), (Strings{"User1", "MouseMove", "Paint", "Timer"}));
}

TEST_F(Queue, PostsToDeadWindowsAreDropped) {
  WindowId w = popup({0, 0, 10, 10});
  WindowId other = popup({0, 0, 10, 10});
  drain();
  plat::post(w, Ev::User, 1, 0, 0);
  plat::post(other, Ev::User, 2, 0, 0);
  // Leaves mouse input waiting for w besides the posted User1; destroying w must discard both.
  QTest::mouseClick(client(w), Qt::LeftButton);
  plat::destroy(w);
  EXPECT_FALSE(plat::post(w, Ev::User, 3, 0, 0));
  EXPECT_TRUE(plat::post(0, Ev::User, 4, 0, 0)) << "an event for the loop itself";
  // User4, posted to window 0, is retrieved like the rest, and its refused neighbour User3 leaves
  // no trace.
  EXPECT_EQ(takeAll(), (Strings{"User2", "User4"}));
}

TEST_F(Queue, ConsecutiveMovesCoalesce) {
  WindowId w = popup({0, 0, 100, 100});
  drain();
  log.clear();
  QTest::mouseMove(client(w), QPoint(1, 1));
  QTest::mouseMove(client(w), QPoint(2, 2));
  // The press separates two runs of moves. Merging across it would lose the position held at the
  // press, so (1,1) and (2,2) become one move, and (3,3) and (4,7) another.
  QTest::mousePress(client(w), Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseMove(client(w), QPoint(3, 3));
  QTest::mouseMove(client(w), QPoint(4, 7));
  QTest::mouseRelease(client(w), Qt::LeftButton, {}, QPoint(4, 7));
  drain();
  // The kinds listed here are left out of the names; they accompany a click and would clutter the
  // order under test.
  Strings kinds = log.names({Ev::SetCursor, Ev::MouseActivate, Ev::ActivateApp, Ev::Activate, Ev::SetFocus,
                             Ev::KillFocus});
  EXPECT_EQ(kinds, (Strings{"MouseMove", "ButtonDown", "MouseMove", "ButtonUp"}));
  auto moves = log.of(Ev::MouseMove);
  // An ASSERT, because the lines below index both moves.
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(plat::pointOf(moves[0].lparam), (plat::Point{2, 2}));
  EXPECT_EQ(plat::pointOf(moves[1].lparam), (plat::Point{4, 7})) << "the last position wins";
  // The second move lies between press and release, so it reports the left button as held.
  EXPECT_EQ(moves[1].wparam, plat::MK_LBUTTON);
}

TEST_F(Queue, PeekByWindowAndRangeKeepsTheOrder) {
  WindowId a = popup({0, 0, 10, 10}), b = popup({0, 0, 10, 10});
  drain();
  plat::post(a, Ev::User, 1, 0, 0);
  plat::post(b, Ev::KeyDown, 'A', 'A', 1);
  plat::post(a, Ev::MouseMove, 0, 0, 0);
  plat::post(b, Ev::User, 2, 0, 0);
  plat::post(a, Ev::Char, 'a', 'a', 1);
  Event e;
  // The last argument false leaves the event in the queue, so the same peek succeeds again below;
  // true takes it out.
  ASSERT_TRUE(plat::peekEvent(e, 0, plat::MouseFirst, plat::MouseLast, false));
  EXPECT_EQ(e.kind, Ev::MouseMove);
  ASSERT_TRUE(plat::peekEvent(e, 0, plat::MouseFirst, plat::MouseLast, false)) << "kept";
  // KeyDown was posted earlier and is in the key range, but it belongs to b, so the filter passes
  // over it to the Char of a.
  ASSERT_TRUE(plat::peekEvent(e, a, plat::KeyFirst, plat::KeyLast, true));
  EXPECT_EQ(e.kind, Ev::Char) << "the key range of window a";
  // User1 is older but belongs to a, so b's own User event with code 2 is found.
  ASSERT_TRUE(plat::peekEvent(e, b, Ev::User, Ev::User, true));
  EXPECT_EQ(e.code, 2u);
  // The MouseMove still waiting belongs to a, so nothing matches for b.
  EXPECT_FALSE(plat::peekEvent(e, b, plat::MouseFirst, plat::MouseLast, true));
  // Two of the five events were taken from the middle; the other three keep the order in which
  // they were posted.
  EXPECT_EQ(takeAll(), (Strings{"User1", "KeyDown", "MouseMove"})) << "the rest in their order";
}

TEST_F(Queue, QueueStatusCountsInputThatQtStillHolds) {
  WindowId w = popup({0, 0, 50, 50});
  drain();
  // The high 16 bits tell what waits now, the low 16 bits what has arrived since the previous
  // call.
  EXPECT_EQ(plat::queueStatus(plat::QS_INPUT) >> 16, 0u);
  // Input that Qt has received but not delivered yet.
  QPointF at(5, 5);
  // Posted and not sent, so the event stays in Qt's own queue while the status is read. Qt takes
  // ownership of the event object.
  QCoreApplication::postEvent(client(w), new QMouseEvent(QEvent::MouseButtonPress, at, client(w)->mapToGlobal(at),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  // Kept in a variable because the call itself resets the "new" half: a second call for the second
  // check would already find it 0.
  uint32_t status = plat::queueStatus(plat::QS_INPUT);
  EXPECT_EQ(status >> 16, plat::QS_MOUSEBUTTON) << "waiting now";
  EXPECT_EQ(status & 0xFFFF, plat::QS_MOUSEBUTTON) << "and new since the last look";
  EXPECT_EQ(plat::queueStatus(plat::QS_INPUT) & 0xFFFF, 0u) << "no longer new";
  plat::post(w, Ev::User, 1, 0, 0);
  EXPECT_EQ(plat::queueStatus(plat::QS_POSTMESSAGE) >> 16, plat::QS_POSTMESSAGE);
  drain();
  EXPECT_EQ(plat::queueStatus(plat::QS_ALLINPUT) >> 16, 0u);
}

TEST_F(Queue, OneTimerEventPerWindowAndId) {
  WindowId w = popup({0, 0, 10, 10});
  drain();
  EXPECT_EQ(plat::setTimer(w, 100, 10), 100u);
  // About six periods of 10 ms go by without any retrieval.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(takeAll(), (Strings{"Timer"})) << "several periods passed, one event waits";

  // Setting the id again restarts it with the new period.
  plat::setTimer(w, 100, 10000);
  // Long enough for the old 10 ms period to fire, so an empty result shows that the new period
  // replaced it.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(takeAll(), Strings{});

  plat::setTimer(w, 100, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The timer is already due but has not been retrieved. The first kill succeeds and discards that
  // event; the second, below, finds no timer and returns false.
  EXPECT_TRUE(plat::killTimer(w, 100));
  EXPECT_EQ(takeAll(), Strings{}) << "killing drops the pending event";
  EXPECT_FALSE(plat::killTimer(w, 100));

  plat::setTimer(w, 1, 10);
  plat::setTimer(w, 2, 10);
  // With window 0 the id passed in is not used: plat picks a nonzero one and returns it. Later
  // calls must use that id, together with window 0.
  uint32_t loose = plat::setTimer(0, 0, 10);
  EXPECT_NE(loose, 0u);
  plat::destroy(w);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Event e;
  // All three timers have had time to fall due, so the one that is found shows which of them
  // survived the destroy.
  ASSERT_TRUE(plat::peekEvent(e, 0, Ev::Timer, Ev::Timer));
  EXPECT_EQ(e.window, 0u) << "destroying the window killed its timers";
  EXPECT_EQ(e.code, loose);
  EXPECT_TRUE(plat::killTimer(0, loose));
  EXPECT_EQ(plat::setTimer(w, 1, 10), 0u) << "no timers for dead windows";
}

TEST_F(Queue, GetEventWaitsForTheNextTimer) {
  WindowId w = popup({0, 0, 10, 10});
  drain();
  plat::setTimer(w, 7, 40);
  auto start = std::chrono::steady_clock::now();
  Event e;
  // Other events may arrive first and are skipped. A Quit would make getEvent return false and
  // fail the test instead of looping on.
  do {
    ASSERT_TRUE(plat::getEvent(e));
  } while (e.kind != Ev::Timer);
  EXPECT_EQ(e.code, 7u);
  // The clock starts after setTimer, so the measured wait can fall slightly short of 40 ms; 35
  // leaves room for that.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(35));
}

TEST_F(Queue, UnvalidatedPaintIsNotMadeAgainUntilInvalidated) {
  WindowId w = popup({0, 0, 30, 30});
  // Installed without draining first, so the new window's own first Paint is the one left
  // unvalidated.
  handlers[Ev::Paint] = [](Event&) { return intptr_t(0); };  // never validates
  EXPECT_EQ(takeAll(), (Strings{"Paint"}));
  EXPECT_EQ(takeAll(), Strings{}) << "no busy loop";
  EXPECT_FALSE(plat::updateRegion(w).empty()) << "the region stays";
  // Invalidating again brings a new Paint although the old region was still there.
  plat::invalidate(w, static_cast<const Rect*>(nullptr), false);
  EXPECT_EQ(takeAll(), (Strings{"Paint"}));
}

// Adds nothing to the fixture; it only groups the tests about exceptions under their own suite
// name.
class Exceptions : public Queue {};

// A procedure that Qt calls throws: the exception waits in plat and comes
// out of the plat call the program is in, and plat keeps working.
TEST_F(Exceptions, FromASizeThatQtDrives) {
  WindowId w = overlapped({10, 10, 310, 210});
  ASSERT_NE(w, 0u);
  drain();
  // Set after the window exists and the queue is drained, so that the Size events of its creation
  // do not throw.
  handlers[Ev::Size] = [](Event&) -> intptr_t { throw std::runtime_error("size"); };
  QWidget* outer = plat::testing::outerWidget(w);
  // The zero timer fires while the loop below lets Qt process events, so the Size procedure runs
  // with Qt's code on the call stack. Passing outer as context cancels the call if that widget is
  // gone.
  QTimer::singleShot(0, outer, [outer] { outer->resize(400, 250); });  // as the window manager would
  Event e;
  EXPECT_THROW(
      {
        while (plat::getEvent(e)) plat::dispatch(e);
      },
      std::runtime_error);
  // Without this the Size procedure would go on throwing in whatever follows.
  handlers.clear();
  EXPECT_EQ(plat::clientRect(w), (Rect{0, 0, 400, 250})) << "plat took the new size in";
  plat::post(w, Ev::User, 9, 0, 0);
  ASSERT_TRUE(plat::getEvent(e));
  EXPECT_EQ(e.code, 9u) << "the queue goes on";
}

TEST_F(Exceptions, FromAPaintInsideQt) {
  WindowId w = overlapped({10, 10, 310, 210});
  drain();
  // Size (driven by Qt) repaints at once; the paint throws.
  handlers[Ev::Size] = [](Event& e) -> intptr_t {
    plat::invalidate(e.window, static_cast<const Rect*>(nullptr), true);
    // Makes the paint run inside the Size procedure, so the exception starts two procedures deep
    // below Qt.
    plat::update(e.window);
    return 0;
  };
  handlers[Ev::Paint] = [](Event& e) -> intptr_t {
    Rect area;
    bool erase;
    auto dc = plat::DC::paint(e.window, area, erase);
    // Drawn before the throw, so that the pixel check below can tell whether finished drawing
    // survives the exception.
    dc->fillRect(area, plat::Brush::solid(plat::rgb(0, 0, 255)));
    throw std::runtime_error("paint");
  };
  QWidget* outer = plat::testing::outerWidget(w);
  QTimer::singleShot(0, outer, [outer] { outer->resize(320, 220); });
  Event e;
  EXPECT_THROW(
      {
        while (plat::getEvent(e)) plat::dispatch(e);
      },
      std::runtime_error);
  handlers.clear();
  EXPECT_TRUE(plat::updateRegion(w).empty()) << "the paint that began has validated";
  auto dc = plat::DC::window(w);
  // (319, 219) is the last pixel of the new 320 by 220 size, so the fill reached the area that the
  // resize added.
  EXPECT_EQ(dc->getPixel({319, 219}), plat::rgb(0, 0, 255)) << "its drawing stands";
  // A paint that throws straight out of dispatch leaves the window usable.
  handlers[Ev::Paint] = [](Event&) -> intptr_t { throw std::logic_error("again"); };
  plat::invalidate(w, static_cast<const Rect*>(nullptr), false);
  // Takes just the Paint of w, so that the dispatch below calls the throwing procedure directly,
  // without Qt in between.
  ASSERT_TRUE(plat::peekEvent(e, w, Ev::Paint, Ev::Paint));
  EXPECT_THROW(plat::dispatch(e), std::logic_error);
  handlers.clear();
  EXPECT_TRUE(plat::destroy(w));
  EXPECT_FALSE(plat::isWindow(w));
}

}  // namespace
