// The frames plat draws (WindowClass::drawnFrame): adjustRect's metrics,
// hit codes, caption pixels, presses on the caption and its boxes, the
// default move loop; deferred positioning, cursor warping and the screen
// overlay.
#include "window_support.h"

#include "platform/constants.h"

#include <QMouseEvent>

namespace wintest {
namespace {

using plat::Rect;

// Each fixture test runs against a window class whose procedure logs an event and then passes it
// to plat's default handling, so a test can check both what arrived and what the default made of
// it. Positions and pixels are worked out by hand from the fixed metrics, mostly for a window at
// {100, 100, 300, 250}. Tests of a press post the moves and the release first and send the press
// last, because the default handling reads that queue before the send returns. The metrics,
// deferred batches and overlay are checked through direct calls, without input.
class DrawnFrames : public Windows {
 protected:
  void SetUp() override {
    plat::WindowClass c;
    c.name = "DrawnFrame";
    c.drawnFrame = true;
    c.background = plat::COLOR_WINDOW + 1;
    // The event is logged before the default handling runs, so whatever that handling sends in
    // turn is logged after its cause. The lambda holds this fixture's pointer, which ties the
    // registration to the fixture's lifetime.
    c.proc = [this](Event& e) -> intptr_t {
      log.add(e);
      return plat::defaultProc(e);
    };
    plat::registerClass(c);
  }
  // The base tear-down goes first, while the class is still registered. The class must then go
  // too: its procedure points into this fixture, and the next test registers the same name again.
  void TearDown() override {
    Windows::TearDown();
    plat::unregisterClass("DrawnFrame");
  }
  Log log;
  // The thick frame gives the sizing edges of 4 that the sums below rely on. There is no maximise
  // box, so a test that needs one adds the style itself.
  static constexpr uint32_t kPanel =
      plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::WS_MINIMIZEBOX | plat::WS_THICKFRAME;
};

TEST(AdjustRect, AddsTheFixedFrameMetrics) {
  const int32_t f = 4, d = 3, b = 1, c = 19, sc = 15, e = 2, m = 19;
  struct Case {
    const char* what;
    uint32_t style, ex;
    bool menu;
    Rect margins;  // left, top, right, bottom
  };
  // Margins add up from the outside in. The menu case has a top of 4 + 19 + 19 = 42, so {100, 100,
  // 200, 150} grows to {96, 58, 204, 154}; the client edge case has 1 + 2 = 3 on each side.
  const Case cases[] = {
      {"caption and sizing border", plat::WS_POPUP | plat::WS_CAPTION | plat::WS_THICKFRAME, 0, false, {f, f + c, f, f}},
      {"caption, dialog frame", plat::WS_POPUP | plat::WS_CAPTION, 0, false, {d, d + c, d, d}},
      {"modal frame without caption", plat::WS_POPUP | plat::DS_MODALFRAME, 0, false, {d, d, d, d}},
      {"thin border", plat::WS_POPUP | plat::WS_BORDER, 0, false, {b, b, b, b}},
      {"nothing", plat::WS_POPUP, 0, false, {0, 0, 0, 0}},
      {"tool window caption", plat::WS_POPUP | plat::WS_CAPTION, plat::WS_EX_TOOLWINDOW, false, {d, d + sc, d, d}},
      {"client edge", plat::WS_POPUP | plat::WS_BORDER, plat::WS_EX_CLIENTEDGE, false, {b + e, b + e, b + e, b + e}},
      {"menu bar", plat::WS_OVERLAPPEDWINDOW, 0, true, {f, f + c + m, f, f}},
  };
  for (const Case& k : cases) {
    Rect r{100, 100, 200, 150};
    plat::adjustRect(r, k.style, k.menu, k.ex);
    // A margin grows the rectangle outwards: left and top are subtracted, right and bottom added.
    EXPECT_EQ(r, (Rect{100 - k.margins.left, 100 - k.margins.top, 200 + k.margins.right, 150 + k.margins.bottom}))
        << k.what;
  }
}

TEST_F(DrawnFrames, ClientAreaAndHitCodesFollowTheMetrics) {
  WindowId w = make("DrawnFrame", kPanel | plat::WS_VISIBLE, {100, 100, 300, 250});
  ASSERT_NE(w, 0u);
  EXPECT_EQ(plat::windowRect(w), (Rect{100, 100, 300, 250}));
  Rect client{0, 0, plat::clientRect(w).width(), plat::clientRect(w).height()};
  EXPECT_EQ(client.width(), 200 - 8);
  EXPECT_EQ(client.height(), 150 - 8 - 19);
  // The client origin is the window's corner plus the border, and for y the caption as well: 100 +
  // 4 and 100 + 4 + 19.
  EXPECT_EQ(plat::toScreen(w, {0, 0}), (plat::Point{104, 123}));
  // Boxes: 14 high, 16 wide, 2 from the caption's right end; the minimise
  // box 2 left of the close box.
  const int32_t closeLeft = 300 - 4 - 2 - 16, minLeft = closeLeft - 2 - 16, boxTop = 100 + 4 + 2;
  struct Case {
    plat::Point at;
    intptr_t hit;
  };
  // With the sums above, the close box starts at x 278, the minimise box at 260 and both at y 106,
  // so the probes at +8 and +7 hit their middles. Right and bottom are exclusive: 299 and 249 are
  // the last pixels inside the window, and the right edge covers 296 to 299.
  const Case cases[] = {
      {{150, 110}, plat::HTCAPTION},         {{200, 200}, plat::HTCLIENT},
      {{closeLeft + 8, boxTop + 7}, plat::HTCLOSE}, {{minLeft + 8, boxTop + 7}, plat::HTMINBUTTON},
      {{101, 180}, plat::HTLEFT},            {{298, 180}, plat::HTRIGHT},
      {{200, 101}, plat::HTTOP},             {{200, 248}, plat::HTBOTTOM},
      {{101, 101}, plat::HTTOPLEFT},         {{299, 249}, plat::HTBOTTOMRIGHT},
      {{101, 249}, plat::HTBOTTOMLEFT},      {{299, 101}, plat::HTTOPRIGHT},
      {{50, 50}, plat::HTNOWHERE},
  };
  for (const Case& k : cases)
    EXPECT_EQ(plat::send(w, Ev::NcHitTest, 0, 0, plat::makeLparam(k.at.x, k.at.y)), k.hit)
        << k.at.x << "," << k.at.y;
  // A dialog frame has no sizing edges.
  WindowId fixed = make("DrawnFrame", plat::WS_POPUP | plat::WS_CAPTION | plat::WS_VISIBLE, {400, 100, 500, 200});
  // The dialog frame is 3 wide, so x 401 lies on it, and the answer is the plain border code
  // rather than a sizing one.
  EXPECT_EQ(plat::send(fixed, Ev::NcHitTest, 0, 0, plat::makeLparam(401, 150)), plat::HTBORDER);
}

TEST_F(DrawnFrames, TheCaptionShowsActivation) {
  WindowId a = make("DrawnFrame", kPanel | plat::WS_VISIBLE, {100, 100, 300, 250});
  WindowId b = make("DrawnFrame", kPanel | plat::WS_VISIBLE, {400, 100, 600, 250});
  plat::activate(a);
  drain();
  // The pixel at (20, 12) is in the window's own coordinates: past the left border of 4 and inside
  // the caption, which covers y 4 to 22. It has to stay clear of the title text and the boxes, or
  // the comparison with the plain caption colour fails.
  auto captionPixel = [](WindowId w) {
    QWidget* outer = plat::testing::outerWidget(w);
    QImage shot = outer->grab().toImage();
    return shot.pixelColor(20, 12);
  };
  auto colour = [](int index) {
    plat::Color c = plat::sysColor(index);
    return QColor(plat::redOf(c), plat::greenOf(c), plat::blueOf(c));
  };
  EXPECT_EQ(captionPixel(a), colour(plat::COLOR_ACTIVECAPTION));
  EXPECT_EQ(captionPixel(b), colour(plat::COLOR_INACTIVECAPTION));
  // Activating the other window must repaint both captions, so the two are checked again with
  // their colours exchanged.
  plat::activate(b);
  drain();
  EXPECT_EQ(captionPixel(a), colour(plat::COLOR_INACTIVECAPTION));
  EXPECT_EQ(captionPixel(b), colour(plat::COLOR_ACTIVECAPTION));
}

TEST_F(DrawnFrames, ABoxCommandsWhenReleasedOverIt) {
  WindowId w = make("DrawnFrame", kPanel | plat::WS_VISIBLE, {100, 100, 300, 250});
  // The middle of the minimise box on the screen, (268, 113).
  const int32_t minX = 300 - 4 - 2 - 16 - 2 - 16 + 8, boxY = 100 + 4 + 2 + 7;
  auto press = [&](plat::Point release) {
    log.clear();
    plat::Point c = plat::fromScreen(w, release);
    // The release is queued before the press is sent, since the press is followed until a release
    // turns up and nothing could post one meanwhile. Button events carry client coordinates: (268,
    // 113) becomes (164, -10), above the client area, so the packed point has to keep its sign.
    plat::post(w, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(c.x, c.y));
    plat::send(w, Ev::NcButtonDown, plat::VK_LBUTTON, plat::HTMINBUTTON, plat::makeLparam(minX, boxY));
    std::vector<Event> commands = log.of(Ev::SysCommand);
    return commands.empty() ? 0u : commands.front().code;
  };
  EXPECT_EQ(press({minX, boxY}), uint32_t(plat::SC_MINIMIZE));
  // The release at (208, 173) lies in the client area, so the press is dropped without a command.
  EXPECT_EQ(press({minX - 60, boxY + 60}), 0u) << "released elsewhere";
  // The mouse must be let go after a cancelled press too, or later input would keep going to this
  // window.
  EXPECT_EQ(plat::capture(), 0u);
}

// Qt's double click on the drawn frame (its second press) becomes
// NcButtonDblClk with the hit code; the default answers a caption's double
// click with SC_MAXIMIZE when the window has a maximise box (SC_RESTORE
// when maximised), and a border's with nothing.
TEST_F(DrawnFrames, ADoubleClickOnTheFrameIsItsOwnEvent) {
  struct Case {
    const char* label;
    uint32_t style;
    plat::Point at;  // in the window
    uint32_t hit;
    uint32_t command;  // 0: none
  } cases[] = {
      {"caption with a maximise box", kPanel | plat::WS_MAXIMIZEBOX, {60, 12}, plat::HTCAPTION, plat::SC_MAXIMIZE},
      {"caption without one", kPanel, {60, 12}, plat::HTCAPTION, 0},
      {"sizing border", kPanel | plat::WS_MAXIMIZEBOX, {1, 60}, plat::HTLEFT, 0},
  };
  for (const Case& k : cases) {
    WindowId w = make("DrawnFrame", k.style | plat::WS_VISIBLE, {100, 100, 300, 250});
    // Checks that the point really lies on the intended part; otherwise a case that expects no
    // command could pass for the wrong reason. The hit test takes screen coordinates, hence the
    // 100 added.
    ASSERT_EQ(plat::send(w, Ev::NcHitTest, 0, 0, plat::makeLparam(100 + k.at.x, 100 + k.at.y)), intptr_t(k.hit))
        << k.label;
    drain();
    log.clear();
    QWidget* outer = plat::testing::outerWidget(w);
    const QPoint local(k.at.x, k.at.y);
    // The event is built by hand and sent alone, without the first press that a real double click
    // has. A button-down in the log could therefore come only from the double click itself.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, local, outer->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(outer, &dbl);
    drain();
    std::vector<Event> clicks = log.of(Ev::NcButtonDblClk);
    ASSERT_EQ(clicks.size(), 1u) << k.label;
    EXPECT_EQ(clicks[0].wparam, k.hit) << k.label;
    EXPECT_TRUE(log.of(Ev::NcButtonDown).empty()) << k.label << ": no second press besides";
    std::vector<Event> commands = log.of(Ev::SysCommand);
    EXPECT_EQ(commands.empty() ? 0u : commands.front().code, k.command) << k.label;
    // The cases reuse the same rectangle, so the window goes before the next one is made.
    if (plat::isWindow(w)) plat::destroy(w);
  }
}

TEST_F(DrawnFrames, TheCaptionMovesTheWindowAndEscPutsItBack) {
  WindowId w = make("DrawnFrame", kPanel | plat::WS_VISIBLE, {100, 100, 300, 250});
  // Converted while the window is still at its old place: (180, 130) becomes client (76, 7).
  plat::Point c = plat::fromScreen(w, {180, 130});
  plat::post(w, Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(c.x, c.y));
  plat::post(w, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(c.x, c.y));
  plat::send(w, Ev::NcButtonDown, plat::VK_LBUTTON, plat::HTCAPTION, plat::makeLparam(150, 110));
  // The press at (150, 110) and the move to (180, 130) differ by (30, 20), which shifts all four
  // sides. The release carries the same client point as the move and must not shift the window a
  // second time.
  EXPECT_EQ(plat::windowRect(w), (Rect{130, 120, 330, 270}));
  c = plat::fromScreen(w, {200, 200});
  plat::post(w, Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(c.x, c.y));
  plat::post(w, Ev::KeyDown, plat::VK_ESCAPE, plat::VK_ESCAPE, 0);
  // The window now starts at y 120, so this press point lies above it. The hit code passed along
  // selects the move, and the point serves only as its starting reference. Without Esc the window
  // would end up shifted by (50, 90).
  plat::send(w, Ev::NcButtonDown, plat::VK_LBUTTON, plat::HTCAPTION, plat::makeLparam(150, 110));
  EXPECT_EQ(plat::windowRect(w), (Rect{130, 120, 330, 270}));
  // The right border sizes.
  c = plat::fromScreen(w, {350, 200});
  plat::post(w, Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(c.x, c.y));
  plat::post(w, Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(c.x, c.y));
  plat::send(w, Ev::NcButtonDown, plat::VK_LBUTTON, plat::HTRIGHT, plat::makeLparam(329, 200));
  // From x 329 to 350 is 21, so the right side goes from 330 to 351 and the other sides stay.
  EXPECT_EQ(plat::windowRect(w), (Rect{130, 120, 351, 270}));
}

TEST_F(DrawnFrames, DeferredPositionsApplyTogether) {
  WindowId a = make("DrawnFrame", plat::WS_POPUP | plat::WS_VISIBLE, {10, 10, 60, 60});
  WindowId b = make("DrawnFrame", plat::WS_POPUP | plat::WS_VISIBLE, {100, 10, 160, 60});
  plat::DeferId batch = plat::beginDeferPos(2);
  ASSERT_NE(batch, 0u);
  EXPECT_TRUE(plat::deferPos(batch, a, 0, {20, 30, 90, 90}, plat::SWP_NOZORDER));
  // With SWP_NOSIZE only the corner of the rectangle counts. The window keeps its 60 by 50, which
  // puts its far corner at (260, 90).
  EXPECT_TRUE(plat::deferPos(batch, b, 0, {200, 40, 0, 0}, plat::SWP_NOZORDER | plat::SWP_NOSIZE));
  EXPECT_EQ(plat::windowRect(a), (Rect{10, 10, 60, 60})) << "nothing before the end";
  EXPECT_TRUE(plat::endDeferPos(batch));
  EXPECT_EQ(plat::windowRect(a), (Rect{20, 30, 90, 90}));
  EXPECT_EQ(plat::windowRect(b), (Rect{200, 40, 260, 90}));
  EXPECT_FALSE(plat::endDeferPos(batch)) << "a batch ends once";
  // A dead window fails the batch, which is gone then.
  plat::DeferId second = plat::beginDeferPos(1);
  EXPECT_FALSE(plat::deferPos(second, 0x7FFF0003u, 0, {0, 0, 5, 5}, 0));
  // The window is valid here, but the failed call before has already ended the batch, so this one
  // is refused as well and the window stays where it was.
  EXPECT_FALSE(plat::deferPos(second, a, 0, {0, 0, 5, 5}, 0));
  EXPECT_FALSE(plat::endDeferPos(second));
  EXPECT_EQ(plat::windowRect(a), (Rect{20, 30, 90, 90}));
  // A negative count yields 0, the value that stands for no batch.
  EXPECT_EQ(plat::beginDeferPos(-1), 0u);
}

TEST_F(DrawnFrames, OutlinesToggleAndTheCursorWarps) {
  plat::ScreenOverlay overlay;
  overlay.toggle({10, 10, 110, 60}, 3);
  overlay.toggle({20, 20, 120, 70}, 3);
  EXPECT_EQ(overlay.shown(), (std::vector<Rect>{{10, 10, 110, 60}, {20, 20, 120, 70}}));
  // Toggling the same rectangle a second time takes that outline away and leaves the others in
  // their order.
  overlay.toggle({10, 10, 110, 60}, 3);
  EXPECT_EQ(overlay.shown(), (std::vector<Rect>{{20, 20, 120, 70}}));
  overlay.clear();
  EXPECT_TRUE(overlay.shown().empty());
  EXPECT_TRUE(plat::setCursorPos({321, 123}));
  EXPECT_EQ(plat::cursorPos(), (plat::Point{321, 123}));
}

}  // namespace
}  // namespace wintest
