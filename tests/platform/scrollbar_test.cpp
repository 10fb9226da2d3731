// A window's own scroll bars: the client area beside them, ranges and
// positions, held arrows, thumb drags and the wheel.
#include "window_support.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

namespace {

using namespace wintest;
using plat::Rect;
using plat::ScrollInfo;

// Fixture of the scroll bar tests. Mouse input goes to the real Qt bars, what the window receives
// is read from the log, and a test's handler plays the program that answers by moving the bar.
class ScrollBars : public Windows {
 protected:
  void SetUp() override { registerLogged("Logged"); }

  WindowId scrolled(uint32_t bars = plat::WS_VSCROLL | plat::WS_HSCROLL) {
    WindowId w = popup({0, 0, 200, 150}, "Logged", bars);
    // The fields are mask, minimum, maximum, page, position and track position. The position
    // starts in the middle of the range, so a test can scroll either way before it meets a limit.
    ScrollInfo range{plat::SIF_RANGE | plat::SIF_POS, 0, 8192, 0, 4096, 0};
    plat::setScroll(w, plat::SB_VERT, range, false);
    plat::setScroll(w, plat::SB_HORZ, range, false);
    // Creating the window and setting the ranges cause events of their own. They are delivered
    // first and then dropped from the log, so a test counts only what it causes itself.
    drain();
    log.clear();
    return w;
  }

  // The centre of a part of a Qt scroll bar.
  static QPoint partCentre(QScrollBar* bar, QStyle::SubControl part) {
    // QScrollBar's own initStyleOption is protected, so the option is filled by hand from the
    // public getters. The slider's place depends on range, page and position: a point computed
    // here is out of date once the bar moves.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    // initFrom sets no orientation state, and styles look at this flag besides the orientation
    // field.
    if (bar->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar).center();
  }

  std::vector<uint32_t> codes(Ev kind) {
    std::vector<uint32_t> out;
    for (const Event& e : log.of(kind)) out.push_back(e.code);
    return out;
  }
};

TEST_F(ScrollBars, TheClientAreaExcludesTheBars) {
  WindowId w = scrolled();
  // One metric serves both directions: the test expects the horizontal bar to be as high as the
  // vertical one is wide.
  int bar = plat::sysMetric(plat::SM_CXVSCROLL);
  EXPECT_EQ(plat::clientRect(w), (Rect{0, 0, 200 - bar, 150 - bar}));
  EXPECT_EQ(plat::testing::backingImage(w)->width(), 200 - bar);
  QScrollBar* v = plat::testing::scrollBar(w, plat::SB_VERT);
  ASSERT_NE(v, nullptr);
  // The vertical bar ends where the horizontal one begins, which leaves the corner to neither.
  EXPECT_EQ(v->geometry(), QRect(200 - bar, 0, bar, 150 - bar));

  // A range with nothing to scroll hides the bar and gives its room back.
  ScrollInfo none{plat::SIF_RANGE, 0, 0, 0, 0, 0};
  plat::setScroll(w, plat::SB_VERT, none);
  EXPECT_FALSE(plat::style(w) & plat::WS_VSCROLL);
  EXPECT_EQ(plat::clientRect(w).right, 200);
  auto sizes = log.of(Ev::Size);
  // scrolled() emptied the log, so hiding the bar must cause exactly one Size event, whose lparam
  // already carries the new width.
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(plat::xOf(sizes[0].lparam), 200);
  // With SIF_DISABLENOSCROLL it stays, disabled.
  plat::setScroll(w, plat::SB_VERT, ScrollInfo{plat::SIF_RANGE | plat::SIF_DISABLENOSCROLL, 0, 0, 0, 0, 0});
  // The range is as empty as before, but the flag brings back the bar that was just hidden instead
  // of leaving it away.
  EXPECT_TRUE(plat::style(w) & plat::WS_VSCROLL);
  EXPECT_FALSE(plat::testing::scrollBar(w, plat::SB_VERT)->isEnabled());
  plat::showScrollBar(w, plat::SB_BOTH, false);
  EXPECT_EQ(plat::clientRect(w), (Rect{0, 0, 200, 150}));
}

TEST_F(ScrollBars, RangeAndPositionRoundTrip) {
  WindowId w = scrolled();
  ScrollInfo got{plat::SIF_ALL};
  ASSERT_TRUE(plat::scrollInfo(w, plat::SB_VERT, got));
  EXPECT_EQ(got.min, 0);
  EXPECT_EQ(got.max, 8192);
  EXPECT_EQ(got.pos, 4096);
  EXPECT_EQ(plat::testing::scrollBar(w, plat::SB_VERT)->value(), 4096);
  // The cases run in order on one bar, and a page stays set once given. The page case therefore
  // comes last; placed earlier, it would lower the limit for "above the range" too. With a page of
  // 100 the highest position is 8192 - 100 + 1 = 8093.
  struct Case {
    const char* label;
    ScrollInfo set;
    int32_t pos;
  } cases[] = {
      {"position", {plat::SIF_POS, 0, 0, 0, 8192, 0}, 8192},
      {"below the range", {plat::SIF_POS, 0, 0, 0, -5, 0}, 0},
      {"above the range", {plat::SIF_POS, 0, 0, 0, 9000, 0}, 8192},
      {"a page limits it", {plat::SIF_PAGE | plat::SIF_POS, 0, 0, 100, 8192, 0}, 8093},
  };
  for (const Case& c : cases) {
    // setScroll returns the position after limiting, and scrollInfo must report the same one
    // afterwards.
    EXPECT_EQ(plat::setScroll(w, plat::SB_HORZ, c.set), c.pos) << c.label;
    ScrollInfo back{plat::SIF_POS};
    plat::scrollInfo(w, plat::SB_HORZ, back);
    EXPECT_EQ(back.pos, c.pos) << c.label;
  }
}

TEST_F(ScrollBars, HeldArrowsRepeatLineSteps) {
  WindowId w = scrolled();
  QScrollBar* v = plat::testing::scrollBar(w, plat::SB_VERT);
  // The program moves the bar itself, as a scroll view does.
  handlers[Ev::VScroll] = [](Event& e) -> intptr_t {
    if (e.code == plat::SB_LINEDOWN) {
      ScrollInfo si{plat::SIF_POS};
      plat::scrollInfo(e.window, plat::SB_VERT, si);
      // 10 per event makes the final position a count of the events handled.
      si.pos += 10;
      plat::setScroll(e.window, plat::SB_VERT, si);
    }
    return 0;
  };
  // The button stays down while the loop runs, so Qt's repeat timer produces the further steps
  // after the first one.
  QTest::mousePress(v, Qt::LeftButton, {}, partCentre(v, QStyle::SC_ScrollBarAddLine));
  runUntil([&] { return log.of(Ev::VScroll).size() >= 4; }, 3000);
  QTest::mouseRelease(v, Qt::LeftButton, {}, partCentre(v, QStyle::SC_ScrollBarAddLine));
  drain();
  auto c = codes(Ev::VScroll);
  // At least four line steps from the wait, and the SB_ENDSCROLL that the release adds.
  ASSERT_GE(c.size(), 5u);
  EXPECT_EQ(c.back(), plat::SB_ENDSCROLL);
  // Without the closing code the list holds line steps alone, so its size can be used for the
  // position: four steps give 4096 + 40 = 4136. A bar that also moved by its own step would end
  // elsewhere.
  c.pop_back();
  for (uint32_t code : c) EXPECT_EQ(code, plat::SB_LINEDOWN);
  ScrollInfo si{plat::SIF_POS};
  plat::scrollInfo(w, plat::SB_VERT, si);
  EXPECT_EQ(si.pos, 4096 + 10 * int(c.size()));
  EXPECT_EQ(v->value(), si.pos) << "the bar shows the program's position";
}

TEST_F(ScrollBars, AThumbDragTracksThenSettles) {
  WindowId w = scrolled();
  QScrollBar* v = plat::testing::scrollBar(w, plat::SB_VERT);
  std::vector<int32_t> trackPositions;
  handlers[Ev::VScroll] = [&](Event& e) -> intptr_t {
    if (e.code == plat::SB_THUMBTRACK) {
      ScrollInfo si{plat::SIF_TRACKPOS | plat::SIF_POS};
      plat::scrollInfo(e.window, plat::SB_VERT, si);
      // The position travels in the high 16 bits of wparam, which is enough for this range of
      // 8192.
      EXPECT_EQ(si.trackPos, int32_t(plat::hiWord(e.wparam)));
      // The handler stores nothing while tracking, so the position stays at its start although the
      // thumb is already elsewhere.
      EXPECT_EQ(si.pos, 4096) << "the position waits for the program";
      trackPositions.push_back(si.trackPos);
    }
    if (e.code == plat::SB_THUMBPOSITION) {
      ScrollInfo si{plat::SIF_POS, 0, 0, 0, int32_t(plat::hiWord(e.wparam)), 0};
      // This call is what makes the drag last: the thumb's final position becomes the bar's
      // position only here.
      plat::setScroll(e.window, plat::SB_VERT, si);
    }
    return 0;
  };
  // Computed once, before the drag; both moves are offsets from this point, so the second ends 25
  // pixels down in all, not 35.
  QPoint thumb = partCentre(v, QStyle::SC_ScrollBarSlider);
  QTest::mousePress(v, Qt::LeftButton, {}, thumb);
  QTest::mouseMove(v, thumb + QPoint(0, 10));
  QTest::mouseMove(v, thumb + QPoint(0, 25));
  QTest::mouseRelease(v, Qt::LeftButton, {}, thumb + QPoint(0, 25));
  drain();
  auto c = codes(Ev::VScroll);
  // One track event per move. The release happens where the second move ended, so it adds no third
  // one.
  EXPECT_EQ(c, (std::vector<uint32_t>{plat::SB_THUMBTRACK, plat::SB_THUMBTRACK, plat::SB_THUMBPOSITION,
                                      plat::SB_ENDSCROLL}));
  ASSERT_EQ(trackPositions.size(), 2u);
  EXPECT_GT(trackPositions[0], 4096);
  EXPECT_GT(trackPositions[1], trackPositions[0]);
  ScrollInfo si{plat::SIF_POS};
  plat::scrollInfo(w, plat::SB_VERT, si);
  EXPECT_EQ(si.pos, trackPositions[1]) << "THUMBPOSITION carried the last track position";
  EXPECT_EQ(v->value(), si.pos);
}

TEST_F(ScrollBars, TheWheelBecomesLineSteps) {
  WindowId w = scrolled(plat::WS_VSCROLL);
  // The child is made after scrolled() has emptied the log, so the log is drained and emptied once
  // more.
  WindowId kid = childOf(w, {0, 0, 50, 50});
  drain();
  log.clear();
  auto wheel = [&](WindowId target, int delta) {
    QWidget* c = client(target);
    QPointF at(5, 5);
    // Qt gives wheel turns in eighths of a degree and 120 is one notch; a negative value turns
    // towards the user.
    QWheelEvent e(at, c->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(c, &e);
  };
  wheel(w, -120);
  drain();
  // One notch is three line steps, closed by a single SB_ENDSCROLL.
  EXPECT_EQ(codes(Ev::VScroll), (std::vector<uint32_t>{plat::SB_LINEDOWN, plat::SB_LINEDOWN, plat::SB_LINEDOWN,
                                                       plat::SB_ENDSCROLL}));
  log.clear();
  wheel(kid, 60);  // half a notch: nothing yet
  wheel(kid, 60);  // the child has no bar: its parent scrolls
  drain();
  auto v = log.of(Ev::VScroll);
  // 60 + 60 adds up to one notch, so there are three line steps and the end. Had each half counted
  // as a notch, there would be eight events.
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].window, w);
  EXPECT_EQ(v[0].code, plat::SB_LINEUP);
  // The child gets the wheel event first although the scrolling lands on its parent.
  EXPECT_EQ(log.of(Ev::MouseWheel).front().window, kid);
}

}  // namespace
