// Window geometry: positioning with its events, coordinates, the z-order,
// showing, hiding, minimising and maximising.
#include "window_support.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace wintest;
using plat::Point;
using plat::Rect;
using Strings = std::vector<std::string>;

// Windows of a logging class are moved, stacked, shown, hidden and disabled, and the tests compare
// the resulting state and the events sent on the way. Most tests build their windows first, then
// drain the queue and clear the log, so that only the events of the step under test remain.
// Entries put in handlers step in for a kind of event, which lets a test change a request while it
// is being made. Owned windows get tests of their own, for stacking and for being enabled.
class Geometry : public Windows {
 protected:
  void SetUp() override { registerLogged("Logged"); }
};

TEST_F(Geometry, SetPosAsksThenMovesThenSizes) {
  WindowId top = popup({50, 40, 250, 190});
  WindowId kid = childOf(top, {10, 10, 60, 40});
  drain();
  log.clear();
  // A child's rectangle is relative to its parent. With the parent at (50, 40), the corner (20,
  // 30) lands on the screen at (70, 70), and the size is 100 - 20 by 90 - 30.
  ASSERT_TRUE(plat::setPos(kid, 0, {20, 30, 100, 90}, plat::SWP_NOZORDER));
  EXPECT_EQ(log.names(), (Strings{"WindowPosChanging", "Move", "Size"}));
  EXPECT_EQ(plat::pointOf(log.of(Ev::Move).at(0).lparam), (Point{20, 30}));
  EXPECT_EQ(plat::windowRect(kid), (Rect{70, 70, 150, 130})) << "on the screen";
  EXPECT_EQ(plat::toScreen(kid, {1, 2}), (Point{71, 72}));
  EXPECT_EQ(plat::fromScreen(kid, {71, 72}), (Point{1, 2}));

  // The procedure may change the request.
  handlers[Ev::WindowPosChanging] = [](Event& e) -> intptr_t {
    auto* wp = reinterpret_cast<plat::WindowPos*>(e.lparam);
    wp->cx = std::max(wp->cx, 50);
    return 0;
  };
  log.clear();
  plat::setPos(kid, 0, {0, 0, 10, 10}, plat::SWP_NOZORDER | plat::SWP_NOMOVE);
  EXPECT_EQ(plat::clientRect(kid), (Rect{0, 0, 50, 10}));
  EXPECT_EQ(log.names(), (Strings{"WindowPosChanging", "Size"})) << "SWP_NOMOVE: no Move";
  Event size = log.of(Ev::Size).at(0);
  EXPECT_EQ(plat::xOf(size.lparam), 50);

  log.clear();
  // The empty rectangle is harmless because both the move and the size are switched off.
  // SWP_NOSENDCHANGING holds back the asking event too, which would otherwise be logged even when
  // nothing changes.
  plat::setPos(kid, 0, {0, 0, 0, 0}, plat::SWP_NOZORDER | plat::SWP_NOMOVE | plat::SWP_NOSIZE |
                                          plat::SWP_NOSENDCHANGING);
  EXPECT_TRUE(log.events.empty());
}

TEST_F(Geometry, TheZOrderOfSiblingsAndThePointUnderTheCursor) {
  WindowId top = popup({0, 0, 100, 100});
  WindowId a = childOf(top, {0, 0, 60, 60}, 1);
  WindowId b = childOf(top, {30, 30, 90, 90}, 2);
  WindowId deep = childOf(b, {0, 0, 10, 10}, 3);
  EXPECT_EQ(plat::children(top), (std::vector<WindowId>{a, b})) << "the first created is on top";
  // Both siblings cover (40, 40), so the answer depends on the order alone.
  EXPECT_EQ(plat::fromPoint({40, 40}), a);
  plat::setPos(b, plat::kZTop, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
  EXPECT_EQ(plat::children(top), (std::vector<WindowId>{b, a}));
  // After the raise, the grandchild covers 30 to 39 on the screen. (31, 31) therefore finds it,
  // while (45, 45) falls through to its parent.
  EXPECT_EQ(plat::fromPoint({31, 31}), deep);
  EXPECT_EQ(plat::fromPoint({45, 45}), b);
  // Naming a sibling instead of a constant puts the window directly below that sibling.
  plat::setPos(b, a, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
  EXPECT_EQ(plat::children(top), (std::vector<WindowId>{a, b}));
  plat::show(a, plat::SW_HIDE);
  EXPECT_EQ(plat::fromPoint({40, 40}), b) << "hidden windows are not under the cursor";
  EXPECT_FALSE(plat::isVisible(a));
  plat::show(top, plat::SW_HIDE);
  // This window was never hidden itself; visibility takes its parents into account.
  EXPECT_FALSE(plat::isVisible(b)) << "nor are the children of hidden windows";
  EXPECT_EQ(plat::fromPoint({40, 40}), 0u);
}

// Owned windows stay above their owner whatever brings the owner to the
// top: a frame raised or activated never buries the dialog it owns (or the
// windows that dialog owns in turn), and the owned keep their own order.
TEST_F(Geometry, OwnedWindowsStayAboveTheirOwner) {
  WindowId frame = popup({0, 0, 300, 200});
  WindowId other = popup({400, 0, 500, 100});
  WindowId dialog = make("Logged", plat::WS_POPUP | plat::WS_VISIBLE, {50, 50, 150, 150}, frame);
  WindowId inner = make("Logged", plat::WS_POPUP | plat::WS_VISIBLE, {60, 60, 100, 100}, dialog);
  WindowId notShown = make("Logged", plat::WS_POPUP, {70, 70, 90, 90}, frame);
  ASSERT_EQ(plat::owner(inner), dialog);
  // A lower index in the list of top-level windows means nearer to the top.
  auto above = [](WindowId a, WindowId b) {
    const std::vector<WindowId> order = plat::topLevels();
    auto at = [&](WindowId w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    return at(a) < at(b);
  };
  struct Step {
    const char* label;
    std::function<void()> run;
  };
  // The steps run one after the other on the same windows. The second first brings the unrelated
  // window above the whole group, so that the activation alone has to lift the frame and what it
  // owns.
  const Step steps[] = {
      {"the owner put on top", [&] { plat::setPos(frame, plat::kZTop, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE); }},
      {"another window on top, then the owner activated",
       [&] {
         plat::setPos(other, plat::kZTop, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
         plat::activate(other);
         plat::activate(frame);
       }},
  };
  for (const Step& step : steps) {
    step.run();
    EXPECT_TRUE(above(dialog, frame)) << step.label;
    EXPECT_TRUE(above(inner, dialog)) << step.label;
    EXPECT_TRUE(above(frame, other)) << step.label;
    // Raising the owner must not show an owned window that was never shown.
    EXPECT_FALSE(plat::isVisible(notShown)) << step.label;
  }
  // A hidden owned window is left where it was: showing it later decides.
  plat::setPos(notShown, plat::kZBottom, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
  plat::setPos(frame, plat::kZTop, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
  EXPECT_TRUE(above(frame, notShown));
}

TEST_F(Geometry, ShowingAndHidingSendShowWindowOnChanges) {
  WindowId w = hidden({0, 0, 30, 30});
  log.clear();
  // The result is the visibility before the call, not whether the call succeeded: false the first
  // time, true the second.
  EXPECT_FALSE(plat::show(w, plat::SW_SHOW));
  EXPECT_TRUE(plat::show(w, plat::SW_SHOW)) << "it was visible";
  plat::show(w, plat::SW_HIDE);
  plat::show(w, plat::SW_HIDE);
  auto shows = log.of(Ev::ShowWindow);
  // Four calls make only two changes, and the two repeats send nothing. The wparam is 1 for
  // showing and 0 for hiding.
  ASSERT_EQ(shows.size(), 2u);
  EXPECT_EQ(shows[0].wparam, 1u);
  EXPECT_EQ(shows[1].wparam, 0u);
  EXPECT_EQ(plat::activeWindow(), 0u) << "hiding the active window gave the activation up";
}

TEST_F(Geometry, MinimisingAndMaximisingReportTheirSizeKinds) {
  WindowId w = overlapped({10, 10, 310, 210});
  drain();
  log.clear();
  plat::show(w, plat::SW_SHOWMAXIMIZED);
  EXPECT_TRUE(plat::isZoomed(w));
  plat::Size screen = plat::screenSize();
  EXPECT_EQ(plat::windowRect(w), (Rect{0, 0, screen.cx, screen.cy}));
  plat::show(w, plat::SW_MINIMIZE);
  EXPECT_TRUE(plat::isIconic(w));
  // The restore leads straight from minimised to the first rectangle, not back to maximised,
  // although the window was maximised in between.
  plat::show(w, plat::SW_RESTORE);
  EXPECT_FALSE(plat::isIconic(w));
  EXPECT_FALSE(plat::isZoomed(w));
  EXPECT_EQ(plat::windowRect(w), (Rect{10, 10, 310, 210}));
  std::vector<uint32_t> kinds;
  for (const Event& e : log.of(Ev::Size)) kinds.push_back(e.code);
  // One size event is expected for each of the three changes, with its kind in the code field.
  EXPECT_EQ(kinds, (std::vector<uint32_t>{plat::SIZE_MAXIMIZED, plat::SIZE_MINIMIZED, plat::SIZE_RESTORED}));
}

TEST_F(Geometry, SysCommandCloseClosesAndAltF4AsksForIt) {
  WindowId w = popup({0, 0, 30, 30});
  plat::setFocus(w);
  drain();
  log.clear();
  QTest::keyClick(client(w), Qt::Key_F4, Qt::AltModifier);
  drain();
  EXPECT_FALSE(plat::isWindow(w));
  Strings n = log.names();
  // Gives the position of the first event of that name. A name that is missing gets the position
  // past the end, so a missing SysCommand or Close fails its comparison.
  auto at = [&](const std::string& x) { return std::find(n.begin(), n.end(), x) - n.begin(); };
  EXPECT_LT(at("SysCommand"), at("Close"));
  EXPECT_LT(at("Close"), at("Destroy"));
}

// A disabled owner does not take its owned windows with it (Qt would pass a
// widget's disabling on to its child windows, and a real X server then
// drops their input): a modal dialog of a disabled owner takes input, an
// owned window disabled by itself stays disabled, and one made while its
// owner is disabled starts enabled.
TEST_F(Geometry, DisablingAnOwnerLeavesItsOwnedWindowsTheirOwnState) {
  WindowId owner = overlapped({0, 0, 300, 200});
  WindowId dialog = make("Logged", plat::WS_POPUP | plat::WS_VISIBLE, {20, 20, 120, 90}, owner);
  WindowId off = make("Logged", plat::WS_POPUP | plat::WS_VISIBLE, {40, 40, 90, 70}, owner);
  ASSERT_EQ(plat::owner(dialog), owner);
  // This window is disabled before its owner, so its own state has to survive both the disabling
  // and the later enabling of the owner.
  plat::enable(off, false);
  plat::enable(owner, false);
  // The Qt widgets are asked directly, since it is their enabled state that would spread from
  // owner to owned.
  EXPECT_FALSE(plat::testing::outerWidget(owner)->isEnabled());
  EXPECT_TRUE(plat::testing::outerWidget(dialog)->isEnabled());
  EXPECT_FALSE(plat::testing::outerWidget(off)->isEnabled());
  WindowId later = make("Logged", plat::WS_POPUP | plat::WS_VISIBLE, {30, 30, 80, 60}, owner);
  EXPECT_TRUE(plat::testing::outerWidget(later)->isEnabled());
  plat::enable(owner, true);
  EXPECT_TRUE(plat::testing::outerWidget(owner)->isEnabled());
  EXPECT_TRUE(plat::testing::outerWidget(dialog)->isEnabled());
  EXPECT_FALSE(plat::testing::outerWidget(off)->isEnabled()) << "disabled by itself";
}

}  // namespace
