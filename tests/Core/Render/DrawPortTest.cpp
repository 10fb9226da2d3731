/*
 * Exercises the port drawing calls in two ways: through the state of the frame stack, and through
 * the pixels they leave on a bitmap canvas. Both groups work on one global port, whose current
 * frame holds path, matrices, colour, pen and clip, and whose error code is read and written
 * through PortLastError. Tests therefore write 0 to that code before provoking an error, and wrap
 * changes to a frame in a push and a pop when later steps need the old state. Painting tests
 * mostly switch to device space first, so that units are pixels with y running down, and then
 * count pixels or compare whole pictures.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Core/Object/ExceptionRec.h"
#include "Core/Render/ClipDash.h"
#include "Core/Render/ScreenPath.h"
#include "tests/support/PortTestUtil.h"

namespace iw::test {
namespace {

// These cases look at frame fields, path records and error codes and never at pixels.
class PortStackTest : public test::PortRuntimeTest {
};

TEST_F(PortStackTest, ThirtyTwoFramesAndMisuseCodes) {
    // Depth counts the pushes above the base frame, so 31 pushes fill all 32 frames.
    for (int i = 0; i < 31; ++i)
        PortPush();
    EXPECT_EQ(PortFrameDepth(), 31);
    EXPECT_EQ(PortLastError(), 0);
    PortFrame* top = PortCurrentFrame();
    PortPush();
    // The push on a full stack is refused with an error code, and the current frame stays the same
    // object, so drawing goes on in the top frame.
    EXPECT_EQ(PortLastError(), -1203);
    EXPECT_EQ(PortCurrentFrame(), top);
    // The refused push's pop pops nothing; the next pop pops a frame.
    PortPop();
    // A caller that pairs each push with a pop stays in step even when it went past the limit: 31
    // frames are still there after the first pop, 30 after the second.
    EXPECT_EQ(PortFrameDepth(), 31);
    PortPop();
    EXPECT_EQ(PortFrameDepth(), 30);
    PortPopAll();
    EXPECT_EQ(PortFrameDepth(), 0);
    // The refused push has set the code to -1203. Clearing it shows that the -1204 below comes
    // from this pop.
    PortLastError() = 0;
    PortPop();
    EXPECT_EQ(PortLastError(), -1204);
    EXPECT_EQ(PortFrameDepth(), 0);
    try {
        // The same misuse is reported in two ways: PortPop stores the code and returns,
        // PortPopFrame throws it.
        PortPopFrame();
        FAIL() << "no exception";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -1204);
    }
}

TEST_F(PortStackTest, MisuseLeavesStateAndIdentities) {
    PortFrame* f = PortCurrentFrame();
    // A frame's own matrices carry the bits 0x3000 on top of the 0x490 that the shared identity
    // has, so the two kinds can be told apart by their flags.
    EXPECT_EQ(f->userMatrix.flags, 0x3490);
    EXPECT_EQ(f->deviceMatrix.flags, 0x3490);
    EXPECT_EQ(f->inverseMatrix.flags, 0x3490);
    EXPECT_EQ(f->pathMatrix.flags, 0x3490);
    EXPECT_EQ(PortSharedIdentity().flags, 0x490);
    EXPECT_EQ(PortSharedIdentity().a, kFixedOne);

    PortNewPath();
    // A line needs a current point, and a new path has none. The call stores -1202 and must not
    // leave half a record in the path.
    PortLineTo(F(5), F(5));
    EXPECT_EQ(PortLastError(), -1202);
    EXPECT_EQ(f->path->GetUsed(), 0);
    PortLastError() = 0;
    PortCurveTo(1, 1, 2, 2, 3, 3);
    EXPECT_EQ(PortLastError(), -1202);
    PortLastError() = 0;
    // Closing an empty path, unlike adding a line to it, is allowed: no error and no record.
    PortClosePath();
    EXPECT_EQ(PortLastError(), 0);
    EXPECT_EQ(f->path->GetUsed(), 0);

    // A valid 1 goes in first, so a refused value can be told from a reset to 0. The join is left
    // at its initial 0, which has to survive as well.
    PortSetLineCap(1);
    for (int16_t bad : {int16_t{3}, int16_t{-1}}) {
        PortLastError() = 0;
        PortSetLineCap(bad);
        EXPECT_EQ(PortLastError(), -1201);
        EXPECT_EQ(f->lineCap, 1);
        PortLastError() = 0;
        PortSetLineJoin(bad);
        EXPECT_EQ(PortLastError(), -1201);
        EXPECT_EQ(f->lineJoin, 0);
    }
    struct {
        int32_t level;
        // Levels are limited before they are narrowed to 16 bits: 65536 cut down directly would
        // become 0, black instead of white. Values within the range pass unchanged, and all three
        // components get the same one.
        uint16_t want;
    } const grays[] = {{70000, 65535}, {65536, 65535}, {-5, 0}, {1234, 1234}};
    for (const auto& g : grays) {
        PortSetGray(g.level);
        EXPECT_EQ(f->color[0], g.want);
        EXPECT_EQ(f->color[1], g.want);
        EXPECT_EQ(f->color[2], g.want);
    }
    FixedPoint p;
    PortLastError() = 0;
    // The path still has no current point, because the refused line and curve above did not set
    // one. PortRMoveTo stores the error, while PortRelativePoint throws.
    PortRMoveTo(F(1), F(1));
    EXPECT_EQ(PortLastError(), -1202);
    EXPECT_THROW(PortRelativePoint(F(1), F(1), p), ExceptionRec);
}

TEST_F(PortStackTest, PushedFrameGetsItsOwnPath) {
    PortMoveTo(F(1), F(2));
    PortLineTo(F(10), F(2));
    MPath* parent = PortCurrentFrame()->path;
    const int32_t used = parent->GetUsed();
    PortPush();
    // The new frame accepts a line without a moveto of its own, so the current point carries over
    // from the parent although the path does not.
    PortLineTo(F(20), F(30));
    MPath* child = PortCurrentFrame()->path;
    EXPECT_NE(child, parent);
    int16_t type;
    FixedPoint pts[3];
    int32_t size;
    // The first record of the child is the new line itself: the parent's moveto and line were not
    // copied into it.
    ASSERT_TRUE(child->ReadRecord(0, type, pts, size));
    EXPECT_EQ(type, kPathLineTo);
    // One line record takes 12, so nothing else was written.
    EXPECT_EQ(child->GetUsed(), 12);
    PortPop();
    EXPECT_EQ(PortCurrentFrame()->path, parent);
    // The line drawn in the child must not turn up in the parent's path once the frame is popped.
    EXPECT_EQ(parent->GetUsed(), used);
}

TEST_F(PortStackTest, RoundRectAppendsAndLimitsTheRadius) {
    PortRectPath(FixedRect{0, 0, F(40), F(20)});
    const int32_t rectUsed = PortCurrentFrame()->path->GetUsed();
    // Radius 0 is the rectangle path.
    PortRoundRectPath(FixedRect{0, 0, F(40), F(20)}, 0);
    // The size is that of one rectangle and not of two, so with radius 0 the call replaces the
    // path like PortRectPath does.
    EXPECT_EQ(PortCurrentFrame()->path->GetUsed(), rectUsed);
    // Appends: a rectangle, then a stadium.
    PortRectPath(FixedRect{0, 0, F(40), F(20)});
    // With a radius the call appends, so its records begin at rectUsed, right behind those of the
    // rectangle.
    PortRoundRectPath(FixedRect{0, 0, F(40), F(20)}, F(15));
    MPath* path = PortCurrentFrame()->path;
    EXPECT_GT(path->GetUsed(), rectUsed);
    FixedRect b;
    // The bounds cover both shapes. The appended one stays inside the 40 x 20 box, as its curves
    // do not bulge past the edges.
    path->GetBounds(nullptr, b);
    EXPECT_EQ(b.x0, 0);
    EXPECT_EQ(b.x1, F(40));
    EXPECT_EQ(b.y1, F(20));
    // Radius 15 is limited to 10 vertically: the ends are single curves
    // meeting at mid-height (no vertical lines), the long sides lines.
    int32_t offset = rectUsed, size;
    int16_t type;
    FixedPoint pts[3];
    int lines = 0, curves = 0;
    while (path->ReadRecord(offset, type, pts, size)) {
        // Records differ in length, so each read returns the size that leads to the next one.
        // ReadRecord returns false at the end of the path, which ends the loop.
        offset += size;
        lines += type == kPathLineTo;
        curves += type == kPathCurveTo;
    }
    EXPECT_EQ(curves, 4);
    EXPECT_EQ(lines, 2);
    // PortRectPath and PortOvalPath replace the path.
    PortOvalPath(FixedRect{0, 0, F(10), F(10)});
    // The sum is 126: 12 for the starting point, four curves at 28 and 2 for the close. Nothing of
    // the earlier shapes is left in it.
    EXPECT_EQ(PortCurrentFrame()->path->GetUsed(), 12 + 4 * 28 + 2);
}

TEST_F(PortStackTest, SingularMatrixInvertsToIdentity) {
    FixedMatrix singular;
    // The determinant is 2 * 2 - 4 * 1 = 0, so no inverse exists.
    MtxSetValues(singular, F(2), F(4), F(1), F(2), F(5), F(5));
    PortSetMatrix(singular);
    // The fallback is a full identity: the translation of 5 is not carried into it either.
    const FixedMatrix& inv = PortGetInverseMatrix();
    EXPECT_EQ(inv.a, kFixedOne);
    EXPECT_EQ(inv.d, kFixedOne);
    EXPECT_EQ(inv.b, 0);
    EXPECT_EQ(inv.tx, 0);
}

TEST_F(PortStackTest, OperationsBeforeInitDoNothing) {
    // Shutdown takes the frames away, so each call below has to cope with having no current frame.
    PortShutdown();
    EXPECT_FALSE(PortIsInitialized());
    PortPush();
    PortMoveTo(1, 1);
    PortLineTo(2, 2);
    PortFill();
    // Without a port the hit test answers false instead of failing.
    EXPECT_FALSE(PortInFill(1, 1));
    EXPECT_EQ(PortCurrentFrame(), nullptr);
}

class PortPaintTest : public PortCanvasTest {};

TEST_F(PortPaintTest, FillWithoutCurrentPointPaintsNothingAndEmptiesThePath) {
    UseDeviceSpace();
    PortMoveTo(F(10), F(10));
    PortLineTo(F(50), F(10));
    PortLineTo(F(50), F(50));
    // The triangle above is complete, but starting a new path drops its points and the current
    // point, which leaves the fill nothing to do.
    PortNewPath();
    PortFill();
    EXPECT_EQ(CountPainted(), 0);
    // One moveto fills nothing either, and the path is emptied after.
    PortMoveTo(F(10), F(10));
    PortFill();
    EXPECT_EQ(CountPainted(), 0);
    // A fill uses up its path even when it paints nothing, so the next shape starts from an empty
    // path without a current point.
    EXPECT_EQ(PortCurrentFrame()->path->GetUsed(), 0);
    EXPECT_TRUE(PortCurrentFrame()->flags & kPortNoCurrentPoint);
}

TEST_F(PortPaintTest, FillsARectangleThroughTheBaseMatrix) {
    // Document y up: the base matrix puts y = 0 at the bottom row edge.
    PortRectPath(FixedRect{F(10), F(20), F(30), F(60)});
    PortFill();
    EXPECT_EQ(PortLastError(), 0);
    // The right and bottom edges of the box are exclusive. The document's upper edge, 60, becomes
    // the smaller row number because y is flipped.
    const plat::Rect box = PaintedBox();
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.right, 30);
    EXPECT_EQ(box.top, kHeight - 60);
    EXPECT_EQ(box.bottom, kHeight - 20);
    // The width is 30 - 10 = 20 and the height 60 - 20 = 40, with no extra row or column at the
    // edges.
    EXPECT_EQ(CountPainted(), 20 * 40);
}

TEST_F(PortPaintTest, ScaleAboveThreeEntersTransformedPathMode) {
    struct {
        double scale;
        bool transformed;
    } const cases[] = {{3.0, false}, {3.01, true}, {-3.01, true}, {1.0, false}};
    for (const auto& c : cases) {
        const FixedRect bounds{0, 0, kWidth * kFixedOne, kHeight * kFixedOne};
        canvas->SetMapping(0, 0, F(c.scale), F(std::abs(c.scale)), bounds, bounds);
        PortSetCanvas(canvas.get());
        EXPECT_EQ((PortCurrentFrame()->flags & kPortTransformedPaths) != 0, c.transformed) << c.scale;
        if (c.transformed) {
            // In this mode the point read back still has to be in the caller's units. It passes
            // through a matrix and its inverse, hence the small tolerance.
            PortMoveTo(F(7.5), F(-3.25));
            FixedPoint p;
            PortGetCurrentPoint(p);
            EXPECT_NEAR(FixedToDouble(p.x), 7.5, 1e-3);
            EXPECT_NEAR(FixedToDouble(p.y), -3.25, 1e-3);
            // The path must not carry over into the next mapping.
            PortNewPath();
        }
    }
}

TEST_F(PortPaintTest, FarReachingFillGivesTheSamePixelsInsideTheView) {
    const FixedRect bounds{0, 0, kWidth * kFixedOne, kHeight * kFixedOne};
    // Origin 10 and scale 20 put x = 12 at pixel 40 and x = 1400 at pixel (1400 - 10) * 20 =
    // 27800, far outside the bitmap.
    canvas->SetMapping(F(10), F(10), F(20), F(20), bounds, bounds);
    PortSetCanvas(canvas.get());
    ASSERT_TRUE(PortCurrentFrame()->flags & kPortTransformedPaths);
    // A triangle reaching far beyond the clamp rectangles, filled clipped to
    // the view, and the same triangle filled directly in device pixels.
    auto triangle = [] {
        PortMoveTo(F(12), F(12));
        PortLineTo(F(1400), F(13));
        PortLineTo(F(12), F(-1400));
        PortClosePath();
    };
    triangle();
    PortFill();
    // A real copy is needed, because Clear wipes the bitmap that the second fill draws on.
    const plat::Bitmap far = bitmap.clone();
    // Two empty pictures would also be equal, so the first one must show a large part of the
    // triangle.
    EXPECT_GT(CountPainted(), 1000);
    Clear();
    FixedMatrix base;
    PortGetCanvasMatrix(base);
    // With the base matrix set as the matrix, the port leaves the transformed mode, which the
    // assertion below confirms. Otherwise both fills would take the same route and the comparison
    // would prove nothing.
    PortSetMatrix(base);
    ASSERT_FALSE(PortCurrentFrame()->flags & kPortTransformedPaths);
    triangle();
    PortFill();
    int differences = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            differences += (far.pixel(x, y) & 0xFFFFFF) != Pixel(x, y);
    EXPECT_EQ(differences, 0);
}

TEST_F(PortPaintTest, DeviceColourAgainSendsNoPenOrBrush) {
    UseDeviceSpace();
    PortSetColor(0, 0, 65535);
    PortFillRect(FixedRect{F(1), F(1), F(5), F(5)});
    // The count is taken after the first fill, when the blue pen and brush have been made.
    const int32_t made = canvas->GetMadeObjectCount();
    // Setting red only marks the attributes as changed. Going back to blue does not lift the mark,
    // so it is the fill that has to notice that the device already has this colour.
    PortSetColor(65535, 0, 0);
    EXPECT_TRUE(PortGetDeviceCache().applyFlags & kPortAttributesChanged);
    PortSetColor(0, 0, 65535);
    EXPECT_TRUE(PortGetDeviceCache().applyFlags & kPortAttributesChanged);
    PortFillRect(FixedRect{F(10), F(10), F(15), F(15)});
    EXPECT_EQ(canvas->GetMadeObjectCount(), made);
    EXPECT_EQ(Pixel(12, 12), plat::rgb(0, 0, 255));
    // The same colour as the device's does not even mark the state.
    PortSetColor(0, 0, 65535);
    // The fill above cleared the mark, and a colour equal to the device's does not set it again.
    EXPECT_FALSE(PortGetDeviceCache().applyFlags & kPortAttributesChanged);
}

TEST_F(PortPaintTest, SolidPenPatternLeavesThePatternUnloaded) {
    UseDeviceSpace();
    const uint8_t solid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    PortSetPenPattern(solid);
    PortFillRect(FixedRect{F(1), F(1), F(9), F(9)});
    // A pattern of all ones is the plain colour, so no pattern bitmap is loaded and all 8 x 8 = 64
    // pixels are painted.
    EXPECT_EQ(GetPatternBitmap(), nullptr);
    EXPECT_EQ(CountPainted(), 64);
    Clear();
    const uint8_t checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    PortSetPenPattern(checker);
    PortFillRect(FixedRect{F(0), F(0), F(8), F(8)});
    EXPECT_NE(GetPatternBitmap(), nullptr);
    // 0xAA and 0x55 each set four of eight bits, so half of the 64 pixels get the colour.
    EXPECT_EQ(CountPainted(), 32);
    EXPECT_TRUE(Painted(0, 0));  // bit 7 of the first row is 1: colour
    EXPECT_FALSE(Painted(1, 0));
}

TEST_F(PortPaintTest, FrameRectDeclinesPensGdiCannotDraw) {
    UseDeviceSpace();
    const FixedRect r{F(20), F(20), F(60), F(60)};
    const Fixed dash[2] = {F(4), F(4)};
    const uint8_t pattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    struct {
        const char* name;
        Fixed width;
        bool dashed, patterned, draws;
    } const cases[] = {{"1 px", F(1), false, false, true},
                       {"5 px", F(5), false, false, true},
                       {"6 px", F(6), false, false, false},
                       {"dash", F(1), true, false, false},
                       {"pattern", F(1), false, true, false}};
    for (const auto& c : cases) {
        PortPush();
        PortCurrentFrame()->lineWidth = c.width;
        if (c.dashed)
            PortSetDash(2, dash, 0);
        if (c.patterned)
            PortSetPenPattern(pattern);
        PortFocus(true);
        FixedRect device{F(20), F(20), F(60), F(60)};
        // Asks the canvas directly, and its result tells whether it drew the frame itself.
        EXPECT_EQ(canvas->FrameRect(device), c.draws) << c.name;
        // Removes what the direct call painted, so the count below belongs to PortFrameRect alone.
        // That call has to draw the frame in the declined cases too.
        Clear();
        PortFrameRect(r);
        // A 40 x 40 outline has about 160 pixels, and dashes or the pattern leave about half of
        // them. The limit of 60 fits all five cases.
        EXPECT_GT(CountPainted(), 60) << c.name;
        // Width, dash and pattern go away with the frame, so the next case starts from a plain
        // pen.
        PortPop();
        Clear();
    }
}

// A thin stroke with a pen pattern paints each of its pixels from the
// pattern on the device grid (1 bits in the colour, 0 bits white), so a
// pattern moved by one row moves the painted pixels, and exclusive-or
// strokes of one pattern twice leave the picture as it was.
TEST_F(PortPaintTest, PatternedHairlinesPaintThePatternAlongTheLine) {
    UseDeviceSpace();
    // Each row is the one above turned left by one bit, a diagonal stripe with four set bits in
    // every row. A pattern off by one row or column therefore paints different pixels.
    const uint8_t stripe[8] = {0x0F, 0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87};
    auto stroke = [](const uint8_t* pattern, int16_t mode) {
        PortPush();
        PortSetPenPattern(pattern);
        PortSetPenMode(mode);
        PortSetLineWidth(0);
        PortNewPath();
        PortMoveTo(F(10), F(20));
        PortLineTo(F(90), F(20));
        PortLineTo(F(90), F(70));
        PortStroke();
        PortPop();
    };
    // The line's pixels: row 20 from x 10 to 89, column 90 from 20 to 69.
    auto onLine = [](int x, int y) { return (y == 20 && x >= 10 && x < 90) || (x == 90 && y >= 20 && y < 70); };
    for (int turn = 0; turn < 8; ++turn) {
        uint8_t pattern[8];
        // Moves the stripe down by turn rows: at turn 1, row 0 takes stripe[7]. Adding 8 keeps the
        // index from going negative before the mask.
        for (int r = 0; r < 8; ++r)
            pattern[r] = stripe[(r + 8 - turn) & 7];
        Clear();
        stroke(pattern, 0);
        int wrong = 0, painted = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The pattern is tied to device pixels and not to the start of the line, with bit
                // 7 leftmost. At (10, 20) and turn 0 this is row 4, 0xF0, shifted right by 7 - 2 =
                // 5, which gives 1: painted.
                const bool bit = (pattern[y & 7] >> (7 - (x & 7))) & 1;
                const bool want = onLine(x, y) && bit;
                wrong += Painted(x, y) != want;
                painted += Painted(x, y);
            }
        EXPECT_EQ(wrong, 0) << "turn " << turn;
        // Half of the line's 130 pixels is about 65, so 50 shows that the pattern really painted.
        EXPECT_GT(painted, 50) << "turn " << turn;
    }
    // Exclusive-or over a grey picture, twice: the picture again.
    dc->fillRect(plat::Rect{0, 0, kWidth, kHeight}, plat::Brush::solid(plat::rgb(128, 128, 128)));
    stroke(stripe, 1);
    int changed = 0;
    for (int x = 10; x < 90; ++x)
        changed += Pixel(x, 20) != plat::rgb(128, 128, 128);
    // The 80 pixels of the row hold ten full repeats of the pattern with four set bits each, and
    // the zero bits must leave the grey alone.
    EXPECT_EQ(changed, 40);
    stroke(stripe, 1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(Pixel(x, y), plat::rgb(128, 128, 128)) << x << "," << y;
}

TEST_F(PortPaintTest, ResolutionShiftKeepsZeroToFour) {
    for (int16_t v : {int16_t{0}, int16_t{4}, int16_t{5}, int16_t{-1}}) {
        // The value -7 is neither set nor expected, so the read has to overwrite it. An invalid
        // value resets the shift to 0 and does not keep the 4 stored the turn before.
        int16_t set = v, got = -7;
        canvas->ResolutionShift(&set, false);
        canvas->ResolutionShift(&got, true);
        EXPECT_EQ(got, (v >= 0 && v <= 4) ? v : 0);
    }
}

TEST_F(PortPaintTest, LargeTranslationGivesAFloatBaseMatrixOfTheSameMeaning) {
    const FixedRect bounds{0, 0, kWidth * kFixedOne, kHeight * kFixedOne};
    canvas->SetMapping(F(-30000), F(100), F(1.0), F(1.0), bounds, bounds);
    EXPECT_TRUE(canvas->GetState() & kCanvasFloatMatrix);
    FixedMatrix m;
    canvas->GetMatrix(m);
    EXPECT_TRUE(m.flags & kMtxFloat);
    // Document point (-29990, 150) lands at x = 10, y = 200 - (150 - 100) = 150.
    const FixedPoint p = MtxTransformPoint(m, F(-29990), F(150));
    // The float matrix is compared with a tolerance, while the fixed one at the end of this test
    // has to be exact.
    EXPECT_NEAR(FixedToDouble(p.x), 10.0, 1e-2);
    EXPECT_NEAR(FixedToDouble(p.y), 150.0, 1e-2);
    // An origin at the very end of the range (-32768, whose translation has
    // no 32-bit form) and a bound there take the float matrix too.
    canvas->SetMapping(INT32_MIN, F(100), F(1.0), F(1.0), bounds, bounds);
    EXPECT_TRUE(canvas->GetState() & kCanvasFloatMatrix);
    canvas->GetMatrix(m);
    // The distance from the origin is -32758 + 32768 = 10, so the point lands at x = 10 as before.
    const FixedPoint e = MtxTransformPoint(m, F(-32758), F(150));
    EXPECT_NEAR(FixedToDouble(e.x), 10.0, 1e-2);
    EXPECT_NEAR(FixedToDouble(e.y), 150.0, 1e-2);
    // Here the origin is an ordinary 0 and it is the bounds alone that reach the end of the range.
    const FixedRect farBounds{INT32_MIN, 0, INT32_MIN + kWidth * kFixedOne, kHeight * kFixedOne};
    canvas->SetMapping(0, F(100), F(1.0), F(1.0), farBounds, bounds);
    EXPECT_TRUE(canvas->GetState() & kCanvasFloatMatrix);
    // An ordinary mapping has to clear the float state again, or the canvas would stay in it after
    // one far view.
    canvas->SetMapping(F(10), F(100), F(1.0), F(1.0), bounds, bounds);
    EXPECT_FALSE(canvas->GetState() & kCanvasFloatMatrix);
    canvas->GetMatrix(m);
    const FixedPoint q = MtxTransformPoint(m, F(20), F(150));
    EXPECT_EQ(q.x, F(10));
    EXPECT_EQ(q.y, F(150));
}

TEST_F(PortPaintTest, ClipsAreNeverErrors) {
    UseDeviceSpace();
    // A path of fewer than three points: an empty clip; nothing draws.
    PortPush();
    PortMoveTo(F(10), F(10));
    PortLineTo(F(50), F(50));
    PortClip();
    EXPECT_EQ(PortLastError(), 0);
    EXPECT_TRUE(PortCurrentFrame()->clip->GetRegion().empty());
    PortNewPath();
    // An empty clip region must mean that nothing is visible. Taken for no clip at all, it would
    // let this fill paint.
    PortFillRect(FixedRect{0, 0, F(100), F(100)});
    EXPECT_EQ(CountPainted(), 0);
    PortPop();
    // A rectangle outside the clip: empty, not an error.
    PortPush();
    // The rectangle lies wholly outside the canvas, so cutting it with the canvas clip leaves
    // nothing.
    PortClipRect(FixedRect{F(500), F(500), F(600), F(600)});
    EXPECT_EQ(PortLastError(), 0);
    EXPECT_TRUE(PortCurrentFrame()->clip->GetRegion().empty());
    PortPop();
    // After the pop the canvas clip is back.
    PortFillRect(FixedRect{0, 0, F(10), F(10)});
    EXPECT_EQ(CountPainted(), 100);
}

TEST_F(PortPaintTest, NoDeviceHandlingLeavesTheDeviceClipAlone) {
    UseDeviceSpace();
    canvas->SetDeviceFlags(kCanvasNoDeviceHandling);
    PortPush();
    PortClipRect(FixedRect{F(0), F(0), F(5), F(5)});
    PortFillRect(FixedRect{0, 0, F(20), F(20)});
    EXPECT_FALSE(dc->hasClip());
    // With this flag the port does not hand its clip to the device, so the fill covers 20 x 20 =
    // 400 pixels and not the 25 inside the clip.
    EXPECT_EQ(CountPainted(), 400);
    PortPop();
}

TEST_F(PortPaintTest, ClipRectLimitsPainting) {
    UseDeviceSpace();
    PortPush();
    PortClipRect(FixedRect{F(10), F(10), F(20), F(20)});
    PortFillRect(FixedRect{0, 0, F(100), F(100)});
    PortPop();
    // The fill asks for 100 x 100 but just the 10 x 10 clip is painted. The box ends at 20 because
    // its bottom edge is exclusive.
    EXPECT_EQ(CountPainted(), 100);
    const plat::Rect box = PaintedBox();
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.bottom, 20);
}

TEST_F(PortPaintTest, TrueColourCanvasAndGreyPatterns) {
    EXPECT_TRUE(canvas->GetDeviceFlags() & kCanvasTrueColor);
    EXPECT_EQ(canvas->GetColorMode(), 3);
    PortFillRect(FixedRect{0, 0, F(2), F(2)});
    // The mode reads 3 before anything is drawn and 2 after the first fill, which also leaves the
    // canvas active.
    EXPECT_EQ(canvas->GetColorMode(), 2);
    EXPECT_TRUE(canvas->GetState() & kCanvasActive);
    uint8_t pattern[8];
    const uint16_t black[3] = {0, 0, 0}, white[3] = {65535, 65535, 65535}, grey[3] = {32768, 32768, 32768};
    canvas->GetGreyPattern(black, pattern);
    EXPECT_EQ(std::count(pattern, pattern + 8, 0), 8);
    canvas->GetGreyPattern(white, pattern);
    const uint8_t last[8] = {0x00, 0x00, 0x18, 0x18, 0x00, 0x00, 0x81, 0x81};
    EXPECT_TRUE(std::equal(pattern, pattern + 8, last));
    canvas->GetGreyPattern(grey, pattern);
    // L = 5000: index 32.
    const uint8_t middle[8] = {0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x81};
    EXPECT_TRUE(std::equal(pattern, pattern + 8, middle));
}

TEST_F(PortPaintTest, TextGoesThroughTheDefaultFont) {
    UseDeviceSpace();
    PortMoveTo(F(20), F(100));
    const int32_t words[5] = {0, 0, 32, 0, 0};
    PortDrawText(words, "Hello");
    EXPECT_EQ(PortLastError(), 0);
    const auto inPlace = [this](const char* label) {
        // An empty picture is accepted here: the position is checked just when the text has left
        // pixels.
        if (CountPainted() == 0)
            return;
        const plat::Rect box = PaintedBox();
        // Text starts at x = 20 and y = 100. One pixel to the left and four below that line are
        // allowed for the glyph shapes.
        EXPECT_GE(box.left, 19) << label;
        EXPECT_LE(box.bottom, 104) << label;
    };
    inPlace("shown");
    // The length form strokes the glyph outlines of the face instead.
    Clear();
    PortMoveTo(F(20), F(100));
    PortDrawTextLen(words, 3, "Hello");
    EXPECT_EQ(PortLastError(), 0);
    inPlace("stroked outlines");
}

TEST_F(PortPaintTest, InvertModeDrawnTwiceRestoresTheImage) {
    UseDeviceSpace();
    PortFillRect(FixedRect{F(10), F(10), F(50), F(50)});
    // The filled square is part of the picture to be restored, since the triangle crosses its edge
    // and inverts both painted and empty pixels.
    const plat::Bitmap before = bitmap.clone();
    PortSetPenMode(1);
    for (int i = 0; i < 2; ++i) {
        PortMoveTo(F(30), F(30));
        PortLineTo(F(150), F(60));
        PortLineTo(F(40), F(120));
        PortClosePath();
        PortFill();
        if (i == 0) {
            // The square alone has 40 * 40 = 1600 pixels. After the first pass the count has to be
            // clearly different, or a fill without effect would pass the final comparison.
            EXPECT_GT(std::abs(CountPainted() - 1600), 100);
        }
    }
    int differ = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            differ += before.pixel(x, y) != bitmap.pixel(x, y);
    EXPECT_EQ(differ, 0);
}

TEST_F(PortPaintTest, RecordingPortTakesPrecedence) {
    RecordingPort recorder;
    {
        // The scope ends before the counts, so the canvas is looked at after the recorder has
        // stepped aside.
        PortScope scope(&recorder);
        PortMoveTo(F(1), F(2));
        PortFill();
        PortSetGray(70000);
    }
    EXPECT_EQ(recorder.Count("fill"), 1);
    // The level is limited before it reaches the recorder: 70000 arrives as 65535.
    EXPECT_EQ(recorder.Count("gray 65535"), 1);
    EXPECT_EQ(CountPainted(), 0);
}

}  // namespace
}  // namespace iw::test
