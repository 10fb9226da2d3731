// The track bar control: its range and position through messages, the
// parent told of the user's moves (steps, jumps, thumb drags) with the
// TB_ codes and the control in lparam, and the vertical style.
#include "window_support.h"

#include <QSlider>

namespace {

using namespace wintest;

// Fixture for a track bar inside a logging parent window. The tests drive the bar by messages, by
// its inner QSlider or by keys, then read the position back from the bar and the scroll events
// from the parent's log.
class TrackBars : public Windows {
 protected:
  void SetUp() override { registerLogged("Logged"); }

  WindowId trackBar(WindowId parent, uint32_t style = 0) {
    return make("msctls_trackbar32", plat::WS_CHILD | plat::WS_VISIBLE | style, {10, 10, 160, 40}, parent, 146);
  }
  // Finds the Qt slider inside the control's client widget; the result is null when there is none.
  static QSlider* sliderOf(WindowId bar) { return plat::testing::clientWidget(bar)->findChild<QSlider*>(); }
  static intptr_t pos(WindowId bar) { return plat::send(bar, Ev::Control, plat::TBM_GETPOS, 0, 0); }
  // The codes and positions of the scroll events the parent got, as "code:pos".
  std::vector<std::string> reports(Ev kind, WindowId bar) {
    std::vector<std::string> out;
    for (const Event& e : log.of(kind)) {
      // Every logged event of this kind must name the bar in lparam, so a stray scroll event from
      // elsewhere fails the test.
      EXPECT_EQ(WindowId(e.lparam), bar);
      // The code is in the low word of wparam and the position in the high word: "5:4" is code 5
      // at position 4.
      out.push_back(std::to_string(plat::loWord(e.wparam)) + ":" + std::to_string(plat::hiWord(e.wparam)));
    }
    return out;
  }
};

TEST_F(TrackBars, RangeAndPositionAreClampedAndShownBySlider) {
  WindowId parent = popup({0, 0, 200, 100});
  WindowId bar = trackBar(parent);
  ASSERT_NE(bar, 0u);
  QSlider* slider = sliderOf(bar);
  ASSERT_NE(slider, nullptr);
  // The low word of lparam is the lowest position and the high word the highest, here 1 to 4.
  plat::send(bar, Ev::Control, plat::TBM_SETRANGE, 1, plat::makeLparam(1, 4));
  const struct {
    const char* label;
    intptr_t set;
    intptr_t expected;
  } cases[] = {{"inside", 3, 3}, {"below the range", -7, 1}, {"above the range", 9, 4}, {"the lowest", 1, 1}};
  for (const auto& c : cases) {
    plat::send(bar, Ev::Control, plat::TBM_SETPOS, 1, c.set);
    EXPECT_EQ(pos(bar), c.expected) << c.label;
    EXPECT_EQ(slider->value(), c.expected) << c.label;
  }
  EXPECT_EQ(plat::send(bar, Ev::Control, plat::TBM_GETRANGEMIN, 0, 0), 1);
  EXPECT_EQ(plat::send(bar, Ev::Control, plat::TBM_GETRANGEMAX, 0, 0), 4);
  EXPECT_EQ(slider->minimum(), 1);
  EXPECT_EQ(slider->maximum(), 4);
  EXPECT_EQ(slider->orientation(), Qt::Horizontal);
  // Position 2 is valid in 1 to 4 but lies below the new range of 3 to 5, so it is moved up to 3.
  plat::send(bar, Ev::Control, plat::TBM_SETPOS, 1, 2);
  plat::send(bar, Ev::Control, plat::TBM_SETRANGE, 1, plat::makeLparam(3, 5));
  EXPECT_EQ(pos(bar), 3) << "a new range takes the position in";
  log.clear();
  // This really moves the thumb from 3 to 4, so an empty log means a silent move and not a move
  // that did nothing.
  plat::send(bar, Ev::Control, plat::TBM_SETPOS, 1, 4);
  EXPECT_TRUE(log.of(Ev::HScroll).empty()) << "the program's own moves are not reported";
}

TEST_F(TrackBars, TheUsersMovesReachTheParentWithTheirCodes) {
  WindowId parent = popup({0, 0, 200, 100});
  WindowId bar = trackBar(parent);
  plat::send(bar, Ev::Control, plat::TBM_SETRANGE, 1, plat::makeLparam(1, 4));
  plat::send(bar, Ev::Control, plat::TBM_SETPOS, 1, 2);
  QSlider* slider = sliderOf(bar);
  log.clear();
  // A single step goes from 2 to 3 and is reported as "1:0", followed by "8:0" for the end of the
  // move. The jump to the minimum gives "6:0" and again "8:0".
  slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(pos(bar), 3);
  slider->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(pos(bar), 1);
  // A drag: the thumb follows the mouse, then is let go.
  slider->setSliderDown(true);
  // Moving the held thumb gives "5:4", and letting go gives "4:4" and then "8:0". Only these two
  // drag codes carry the position; with the others the high word is 0 and the parent has to ask
  // with TBM_GETPOS.
  slider->setSliderPosition(4);
  slider->setSliderDown(false);
  EXPECT_EQ(pos(bar), 4);
  EXPECT_EQ(reports(Ev::HScroll, bar),
            (std::vector<std::string>{"1:0", "8:0", "6:0", "8:0", "5:4", "4:4", "8:0"}));
  log.clear();
  // Left steps back from 4 to 3 with code 0, and Home jumps to 1 with code 6, each closed by code
  // 8.
  plat::send(bar, Ev::KeyDown, 0, plat::VK_LEFT, 0);
  EXPECT_EQ(pos(bar), 3);
  plat::send(bar, Ev::KeyDown, 0, plat::VK_HOME, 0);
  EXPECT_EQ(pos(bar), 1);
  EXPECT_EQ(reports(Ev::HScroll, bar), (std::vector<std::string>{"0:0", "8:0", "6:0", "8:0"}));
}

TEST_F(TrackBars, AVerticalBarReportsVerticalScrolls) {
  WindowId parent = popup({0, 0, 200, 100});
  WindowId bar = trackBar(parent, plat::TBS_VERT);
  EXPECT_EQ(sliderOf(bar)->orientation(), Qt::Vertical);
  plat::send(bar, Ev::Control, plat::TBM_SETRANGE, 1, plat::makeLparam(0, 10));
  log.clear();
  sliderOf(bar)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The codes are the same as for a horizontal bar; only the kind of event differs.
  EXPECT_EQ(reports(Ev::VScroll, bar), (std::vector<std::string>{"1:0", "8:0"}));
  EXPECT_TRUE(log.of(Ev::HScroll).empty());
}

}  // namespace
