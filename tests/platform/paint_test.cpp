// Painting: update regions, Paint and EraseBkgnd, repaints on resizing and
// showing, window and own DCs on the backing image, what the screen shows,
// and scrolling a window's pixels.
#include "drawing_support.h"
#include "window_support.h"

#include <QBackingStore>
#include <QPaintDevice>

namespace {

using namespace wintest;
using drawtest::PixelSet;
using drawtest::rectPixels;
using drawtest::regionPixels;
using plat::Rect;
using plat::Region;
using Strings = std::vector<std::string>;

constexpr plat::Color kWhite = plat::rgb(255, 255, 255);
constexpr plat::Color kRed = plat::rgb(255, 0, 0);
constexpr plat::Color kBlue = plat::rgb(0, 0, 255);

// Windows of the class registered in SetUp log their events and let a test answer them through
// handlers. The tests usually drain first, so that the Paint of the first show is over, then clear
// the log and check what one action adds.
class Painting : public Windows {
 protected:
  void SetUp() override { registerLogged("Logged"); }

  // Registers a class with a blue background brush.
  void registerBlue(const std::string& name, uint32_t style = 0) {
    plat::WindowClass c;
    c.name = name;
    c.style = style;
    c.backgroundBrush = plat::Brush::solid(kBlue);
    // Handlers are looked up anew for each event, so a test can set or erase one between two
    // rounds. Without one the default handling runs, and that is what fills with the class brush.
    c.proc = [this](Event& e) -> intptr_t {
      log.add(e);
      auto it = handlers.find(e.kind);
      return it != handlers.end() ? it->second(e) : plat::defaultProc(e);
    };
    ASSERT_TRUE(plat::registerClass(c));
  }

  // Draws outside of Paint and leaves the update region as it was. The DC is given back on return,
  // so the next step finds the drawing finished.
  void fill(WindowId w, plat::Color c) {
    auto dc = plat::DC::window(w);
    dc->fillRect(plat::clientRect(w), plat::Brush::solid(c));
  }

  // The pixels of the backing image that have a colour.
  PixelSet where(WindowId w, plat::Color c) {
    // Reads the window's own image and not the screen, and matches colours exactly; the result can
    // be compared directly with regionPixels or rectPixels.
    const QImage& img = *plat::testing::backingImage(w);
    PixelSet s;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (colorAt(img, x, y) == c) s.insert({x, y});
    return s;
  }

  // What the screen shows of the client area: the top-level window's
  // backing store once Qt has repainted what was marked.
  QImage screen(WindowId w) {
    // Qt repaints marked widgets while it processes events; without this the backing store would
    // still show the state before the last drawing.
    QCoreApplication::processEvents();
    QWidget* c = client(w);
    QPaintDevice* device = c->window()->backingStore()->paintDevice();
    // A paint device that is no QImage cannot be read this way. The null image returned then makes
    // a comparison of sizes fail.
    if (!device || device->devType() != QInternal::Image) return {};
    // The client area may start at an offset inside its top-level window, so its origin is mapped
    // first. copy() detaches the result, and a picture taken earlier does not change with later
    // drawing.
    QPoint at = c->mapTo(c->window(), QPoint(0, 0));
    return static_cast<QImage*>(device)->copy(QRect(at, c->size())).convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(Painting, PaintIsClippedToTheAccumulatedUpdateRegion) {
  WindowId w = popup({0, 0, 60, 40});
  drain();
  fill(w, kWhite);
  // The two rectangles do not touch. Their region has 50 + 150 = 200 pixels, while the bounding
  // box {5, 5, 40, 35} has 1050, so painting the box instead of the region would be noticed.
  Rect a{5, 5, 15, 10}, b{30, 20, 40, 35};
  plat::invalidate(w, &a, false);
  plat::invalidate(w, &b, false);
  Region expected(a);
  expected.combine(expected, Region(b), plat::RGN_OR);
  EXPECT_EQ(plat::updateRegion(w), expected);
  Rect painted;
  handlers[Ev::Paint] = [&](Event& e) -> intptr_t {
    // Starts as true so that the false checked below must have been written by DC::paint.
    bool erase = true;
    auto dc = plat::DC::paint(e.window, painted, erase);
    EXPECT_FALSE(erase);
    // Asks for all 2400 pixels of the window; the clipping of the paint DC leaves the 200 of the
    // region. The region is already emptied at this point, so the DC must keep its own clip.
    dc->fillRect({0, 0, 60, 40}, plat::Brush::solid(kRed));
    EXPECT_TRUE(plat::updateRegion(e.window).empty()) << "BeginPaint empties the region";
    return 0;
  };
  log.clear();
  drain();
  EXPECT_EQ(log.names(), (Strings{"Paint"}));
  EXPECT_EQ(painted, (Rect{5, 5, 40, 35}));
  EXPECT_EQ(where(w, kRed), regionPixels(expected));
}

TEST_F(Painting, EraseBkgndFillsExactlyTheRegionWithTheClassBrush) {
  plat::testing::resetWindows();
  registerBlue("Blue");
  WindowId w = popup({0, 0, 50, 50}, "Blue");
  drain();
  fill(w, kWhite);
  struct Case {
    const char* label;
    bool invalidateWithErase;
    intptr_t eraseAnswer;  // -1: the default handling
    Strings events;
    bool eraseStillNeeded;
    bool blue;
  } cases[] = {
      {"erase asked, default handling", true, -1, {"Paint", "EraseBkgnd"}, false, true},
      {"erase asked, answered 0", true, 0, {"Paint", "EraseBkgnd"}, true, false},
      {"no erase", false, -1, {"Paint"}, false, false},
  };
  for (const Case& c : cases) {
    // White again for each case, so that blue left by the case before is not counted.
    fill(w, kWhite);
    Rect area{10, 20, 30, 25};
    plat::invalidate(w, &area, c.invalidateWithErase);
    bool eraseOut = false;
    handlers[Ev::Paint] = [&](Event& e) -> intptr_t {
      Rect r;
      // Opening the paint DC is what sends EraseBkgnd, hence the expected order of Paint before
      // EraseBkgnd. Its last argument comes back true when erasing was asked for and nobody did
      // it, as with the answer 0.
      auto dc = plat::DC::paint(e.window, r, eraseOut);
      return 0;
    };
    // The second case leaves a handler that answers 0; the branch below removes it, so that an
    // answer of -1 does mean the default handling.
    if (c.eraseAnswer >= 0) handlers[Ev::EraseBkgnd] = [&](Event&) { return c.eraseAnswer; };
    else handlers.erase(Ev::EraseBkgnd);
    log.clear();
    drain();
    EXPECT_EQ(log.names(), c.events) << c.label;
    EXPECT_EQ(eraseOut, c.eraseStillNeeded) << c.label;
    EXPECT_EQ(where(w, kBlue), c.blue ? rectPixels(10, 20, 30, 25) : PixelSet{}) << c.label;
  }
}

TEST_F(Painting, UpdatePaintsAtOnceOnlyWhenNeeded) {
  WindowId w = popup({0, 0, 30, 30});
  drain();
  log.clear();
  EXPECT_TRUE(plat::update(w));
  EXPECT_TRUE(log.events.empty()) << "nothing to paint";
  Rect r{1, 1, 5, 5};
  plat::invalidate(w, &r, false);
  plat::update(w);
  // The queue has not run since update was called, so this Paint came straight from it.
  EXPECT_EQ(log.names(), (Strings{"Paint"}));
  EXPECT_TRUE(plat::updateRegion(w).empty());
  log.clear();
  drain();
  EXPECT_TRUE(log.of(Ev::Paint).empty()) << "nothing left for the queue";
}

TEST_F(Painting, ResizingRepaintsAllOrOnlyTheNewStrips) {
  // The extra classes differ from "Logged" in the redraw style alone, so a difference in the
  // marked region comes from that style.
  registerLogged("HRedraw", plat::CS_HREDRAW);
  registerLogged("VRedraw", plat::CS_VREDRAW);
  struct Case {
    const char* label;
    const char* cls;
    Rect to;
    bool all;
  } cases[] = {
      {"plain, grown", "Logged", {0, 0, 120, 90}, false},
      {"plain, shrunk", "Logged", {0, 0, 80, 60}, false},
      {"CS_HREDRAW, wider", "HRedraw", {0, 0, 120, 80}, true},
      {"CS_HREDRAW, only taller", "HRedraw", {0, 0, 100, 90}, false},
      {"CS_VREDRAW, taller", "VRedraw", {0, 0, 100, 90}, true},
  };
  for (const Case& c : cases) {
    WindowId w = popup({0, 0, 100, 80}, c.cls);
    drain();
    ASSERT_TRUE(plat::updateRegion(w).empty());
    plat::move(w, c.to);
    // Starts empty and stays so for the shrunk window, which uncovers nothing. Grown to 120 by 90,
    // the right strip (1800 pixels) and the bottom strip (1200) share a corner of 200, and the
    // union has 2800, which is 10800 less the old 8000.
    Region expected;
    if (c.all) {
      expected = Region(Rect{0, 0, c.to.right, c.to.bottom});
    } else {
      if (c.to.right > 100) expected.combine(expected, Region(Rect{100, 0, c.to.right, c.to.bottom}), plat::RGN_OR);
      if (c.to.bottom > 80) expected.combine(expected, Region(Rect{0, 80, c.to.right, c.to.bottom}), plat::RGN_OR);
    }
    // Compares pixels, so it does not matter into which rectangles a region is split.
    EXPECT_EQ(regionPixels(plat::updateRegion(w)), regionPixels(expected)) << c.label;
    plat::destroy(w);
  }
}

TEST_F(Painting, TheFirstShowPaintsAllAndHidingNeedsNoRepaint) {
  WindowId w = hidden({0, 0, 40, 30});
  drain();
  EXPECT_TRUE(plat::updateRegion(w).empty()) << "hidden windows wait";
  plat::show(w, plat::SW_SHOWNA);
  EXPECT_EQ(plat::updateRegion(w), Region(Rect{0, 0, 40, 30}));
  log.clear();
  drain();
  EXPECT_EQ(log.of(Ev::Paint).size(), 1u);
  // Hiding and showing again, and removing a window that lay on top, are two ways to bring the
  // pixels back into view. Neither may mark anything, unlike the first show, when nothing had been
  // painted yet.
  plat::show(w, plat::SW_HIDE);
  plat::show(w, plat::SW_SHOWNA);
  WindowId cover = popup({10, 10, 30, 30});
  plat::destroy(cover);
  EXPECT_TRUE(plat::updateRegion(w).empty()) << "the backing image keeps the pixels";
  log.clear();
  drain();
  EXPECT_TRUE(log.of(Ev::Paint).empty());
}

TEST_F(Painting, TheScreenShowsTheBackingImage) {
  WindowId w = popup({0, 0, 64, 48});
  drain();
  {
    // The inner block ends the DC before the screen is read, so that its drawing has been handed
    // on by then.
    auto dc = plat::DC::window(w);
    dc->fillRect({0, 0, 64, 48}, plat::Brush::solid(kWhite));
    // A thick outline and a hatched filling change from pixel to pixel, so a picture shifted by
    // one pixel would count as different.
    dc->setPen({plat::PS_SOLID, 3, plat::rgb(0, 128, 0)});
    dc->setBrush(plat::Brush::hatched(plat::HS_DIAGCROSS, kRed));
    dc->ellipse({4, 4, 60, 44});
  }
  QImage shown = screen(w);
  const QImage& backing = *plat::testing::backingImage(w);
  // The loop reads the backing image at the coordinates of the screen picture, so the sizes have
  // to agree before it starts.
  ASSERT_EQ(shown.size(), backing.size());
  int differences = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (colorAt(shown, x, y) != colorAt(backing, x, y)) ++differences;
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(colorAt(shown, 32, 24), colorAt(backing, 32, 24));
}

TEST_F(Painting, AnOwnDCKeepsItsStateBetweenCalls) {
  registerLogged("Own", plat::CS_OWNDC);
  WindowId own = popup({0, 0, 30, 30}, "Own"), plain = popup({0, 0, 30, 30});
  drain();
  // The same steps run on both windows. The first DC is given back at the end of the inner block,
  // so whatever the second one still knows was kept by the window.
  for (WindowId w : {own, plain}) {
    {
      auto dc = plat::DC::window(w);
      dc->setPen({plat::PS_DOT, 1, kRed});
      dc->setRop2(plat::R2_XORPEN);
      dc->setViewportOrigin({3, 4});
    }
    auto dc = plat::DC::window(w);
    bool kept = w == own;
    EXPECT_EQ(dc->pen().color == kRed, kept);
    EXPECT_EQ(dc->rop2() == plat::R2_XORPEN, kept);
    EXPECT_EQ(dc->viewportOrigin() == (plat::Point{3, 4}), kept);
  }
  // The paint DC of an own-DC window is that DC.
  plat::Point origin{-1, -1};
  handlers[Ev::Paint] = [&](Event& e) -> intptr_t {
    Rect r;
    bool erase;
    origin = plat::DC::paint(e.window, r, erase)->viewportOrigin();
    return 0;
  };
  // A null rectangle marks the whole client area; the cast gives the null pointer its type.
  plat::invalidate(own, static_cast<const Rect*>(nullptr), false);
  drain();
  EXPECT_EQ(origin, (plat::Point{3, 4}));
  // It stays usable across a resize, drawing into the new image.
  auto dc = plat::DC::window(own);
  plat::move(own, {0, 0, 50, 50});
  // The DC still has the origin {3, 4} and the XOR mode from above. With that origin the rectangle
  // would land at {43, 44, 53, 54}, partly outside the new 50 by 50 image.
  dc->setViewportOrigin({0, 0});
  dc->setRop2(plat::R2_COPYPEN);
  EXPECT_TRUE(dc->fillRect({40, 40, 50, 50}, plat::Brush::solid(kBlue)));
  EXPECT_EQ(colorAt(*plat::testing::backingImage(own), 45, 45), kBlue);
}

TEST_F(Painting, ABitmapHandleFromAWindowDCOutlivesAResize) {
  WindowId w = popup({0, 0, 40, 30});
  drain();
  auto dc = plat::DC::window(w);
  dc->fillRect({0, 0, 40, 30}, plat::Brush::solid(kRed));
  plat::Bitmap handle = dc->bitmap();
  ASSERT_FALSE(handle.empty());
  ASSERT_EQ(handle.width(), 40);
  // Shrinking and growing replace the backing image twice; the handle still
  // holds the pixels it was given (reading and writing them is safe).
  plat::move(w, {0, 0, 10, 10});
  plat::move(w, {0, 0, 300, 200});
  drain();
  EXPECT_EQ(handle.width(), 40);
  // The corner (39, 29) lies outside the 10 by 10 window of the step between, so it can only be
  // red if the handle kept the old image.
  EXPECT_EQ(handle.pixel(39, 29), kRed);
  // The raw value has blue in its low byte, so 0x0000FF reads back as kBlue.
  handle.setPixelValue(39, 29, 0x0000FF);
  EXPECT_EQ(handle.pixel(39, 29), kBlue);
  // Paints the old image white. Were it still tied to the window, the check of (5, 5) at the end
  // would find white instead of red.
  auto other = plat::DC::onBitmap(handle);
  EXPECT_TRUE(other->fillRect({0, 0, 40, 30}, plat::Brush::solid(kWhite)));
  // The window's DC draws into the new image, which the old handle does not
  // reach.
  EXPECT_FALSE(dc->bitmap().sameAs(handle));
  EXPECT_EQ(dc->bitmap().width(), 300);
  EXPECT_TRUE(dc->fillRect({250, 150, 300, 200}, plat::Brush::solid(kBlue)));
  EXPECT_EQ(colorAt(*plat::testing::backingImage(w), 260, 160), kBlue);
  EXPECT_EQ(colorAt(*plat::testing::backingImage(w), 5, 5), kRed) << "kept across the resizes";
}

TEST_F(Painting, XorFeedbackShowsWithoutAPaintAndTwiceRestores) {
  WindowId w = popup({0, 0, 50, 40});
  drain();
  fill(w, plat::rgb(200, 100, 50));
  QImage before = screen(w);
  auto feedback = [&] {
    auto dc = plat::DC::window(w);
    // R2_NOT inverts what is there and ignores the pen's colour: (200, 100, 50) becomes (55, 155,
    // 205), and a second pass gives (200, 100, 50) again. Where the line crosses the outline, one
    // pass inverts twice, but two equal passes still restore it.
    dc->setRop2(plat::R2_NOT);
    dc->setPen({plat::PS_SOLID, 1, 0});
    // Without a filling only the outline is inverted, which is why the check looks at (5, 20) on
    // the left edge.
    dc->setBrush(plat::Brush::null());
    dc->rectangle({5, 5, 45, 35});
    plat::Point line[] = {{0, 0}, {49, 39}};
    dc->polyline(line, 2);
  };
  feedback();
  // Cleared before the screen is read, so a Paint caused by Qt's own repaint would be counted too.
  log.clear();
  QImage drawn = screen(w);
  EXPECT_NE(drawn, before) << "the feedback is on the screen";
  EXPECT_NE(colorAt(drawn, 5, 20), colorAt(before, 5, 20));
  drain();
  EXPECT_TRUE(log.of(Ev::Paint).empty()) << "no Paint was needed";
  feedback();
  EXPECT_EQ(screen(w), before) << "drawn twice, it is gone";

  // A DC kept open shows its drawing when the loop next looks at the queue.
  auto kept = plat::DC::window(w);
  kept->invertRect({0, 0, 10, 10});
  Event e;
  // Only looks, as the last argument leaves events in the queue. The look itself is what brings
  // the open DC's drawing to the screen.
  plat::peekEvent(e, 0, Ev::Null, Ev::Null, false);
  EXPECT_NE(colorAt(screen(w), 5, 5), colorAt(before, 5, 5));
}

TEST_F(Painting, ScrollMovesPixelsAndThePendingRegion) {
  WindowId w = popup({0, 0, 40, 60});
  WindowId kid = childOf(w, {10, 30, 20, 40});
  // Opens the paint DC to empty the update region and draws nothing, so that the rows painted
  // below keep their colours.
  handlers[Ev::Paint] = [](Event& e) -> intptr_t {
    Rect r;
    bool erase;
    plat::DC::paint(e.window, r, erase);
    return 0;
  };
  drain();
  {
    auto dc = plat::DC::window(w);
    // Row y gets the red value y, so a pixel's colour tells from which row it came.
    for (int y = 0; y < 60; ++y) dc->fillRect({0, y, 40, y + 1}, plat::Brush::solid(plat::rgb(uint8_t(y), 0, 0)));
  }
  Rect pending{0, 20, 10, 25};
  plat::invalidate(w, &pending, false);
  Region exposed;
  // Ten up: row y now shows what row y + 10 held, and the last ten rows have nothing to take.
  ASSERT_TRUE(plat::scroll(w, 0, -10, nullptr, nullptr, &exposed));
  EXPECT_EQ(exposed, Region(Rect{0, 50, 40, 60})) << "the uncovered strip";
  const QImage& img = *plat::testing::backingImage(w);
  // Stops at 50, where the uncovered strip begins, and reads column 25, which the child window at
  // 10 to 20 does not touch.
  for (int y = 0; y < 50; ++y) ASSERT_EQ(colorAt(img, 25, y), plat::rgb(uint8_t(y + 10), 0, 0)) << y;
  Region expected(Rect{0, 10, 10, 15});
  expected.combine(expected, Region(Rect{0, 50, 40, 60}), plat::RGN_OR);
  EXPECT_EQ(plat::updateRegion(w), expected) << "the pending rectangle moved along; only the strip was added";
  EXPECT_EQ(plat::windowRect(kid), (Rect{10, 20, 20, 30})) << "without a rectangle the children move";

  Rect part{0, 0, 20, 60};
  // Empties the update region left by the first scroll before the second one starts.
  plat::validate(w, nullptr);
  plat::scroll(w, 0, 5, &part, nullptr, &exposed);
  EXPECT_EQ(exposed, Region(Rect{0, 0, 20, 5}));
  EXPECT_EQ(plat::windowRect(kid), (Rect{10, 20, 20, 30})) << "with one they stay";
  // After the first scroll row 30 held 40 and row 25 held 35. Five down within the rectangle
  // brings the 35 to row 30 at x = 5, while x = 30 lies outside and keeps its 40.
  EXPECT_EQ(colorAt(img, 5, 30), plat::rgb(35, 0, 0));
  EXPECT_EQ(colorAt(img, 30, 30), plat::rgb(40, 0, 0)) << "outside the rectangle nothing moved";
}

TEST_F(Painting, ScrollDCOnAMemoryBitmap) {
  struct Case {
    const char* label;
    int bpp;
  } cases[] = {{"32 bits", 32}, {"8 bits", 8}, {"1 bit", 1}};
  for (const Case& c : cases) {
    plat::Bitmap b = plat::Bitmap::create(16, 12, c.bpp);
    // A chequered pattern of 0 and 1 fits all three depths. The shift by 3 and 2 adds up to an odd
    // number, so every moved pixel changes: (3, 2) held 1 and takes the 0 of (0, 0).
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) b.setPixelValue(x, y, uint32_t((x + y) % 2));
    // The scroll works in place, so the expected values need a copy of their own.
    plat::Bitmap original = b.clone();
    auto dc = plat::DC::onBitmap(b);
    Rect box;
    Region exposed;
    // Leaves the last two of the 12 rows outside, where nothing may move.
    Rect clip{0, 0, 16, 10};
    ASSERT_TRUE(dc->scroll(3, 2, nullptr, &clip, &exposed, &box)) << c.label;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        // A pixel changes if it lies inside the clip and its source, 3 to the left and 2 up, does
        // too. The uncovered pixels keep their old values: scrolling reports them but does not
        // clear them.
        bool moved = y >= 2 && y < 10 && x >= 3;
        uint32_t want = moved ? original.pixelValue(x - 3, y - 2) : original.pixelValue(x, y);
        ASSERT_EQ(b.pixelValue(x, y), want) << c.label << " at " << x << "," << y;
      }
    // The uncovered part is an L: the top two rows in full and three columns at the left beneath
    // them. With the moved pixels it fills the clip, which is the box checked below.
    Region expected(Rect{0, 0, 16, 2});
    expected.combine(expected, Region(Rect{0, 2, 3, 10}), plat::RGN_OR);
    EXPECT_EQ(exposed, expected) << c.label;
    EXPECT_EQ(box, (Rect{0, 0, 16, 10})) << c.label;
  }
}

}  // namespace
