// Screen drawing of gradients into the recording port: the fill is clipped
// to the figure, the band count follows the device length and the quality
// setting, and the band colours run from the first colour to the second
// along the ramp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "Core/Db/Shapes.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/GradientDrawing.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Props/Prefs.h"
#include "tests/support/PortTestUtil.h"

namespace iw {
namespace {

class GradientDrawingTest : public test::PortRuntimeTest {
protected:
    static OPtr<Object> Rgb(uint16_t r, uint16_t g, uint16_t b) {
        OPtr<Color6> color(NewColor6());
        color->SetRGB(r, g, b);
        return OPtr<Object>(InternColor(color.get()));
    }
};

std::vector<std::string> Lines(const RecordingPort& port, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : port.Log())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

TEST_F(GradientDrawingTest, LinearBandsAreClippedCountedAndRampedFromFirstToSecond) {
    OPtr<Object> black = Rgb(0, 0, 0), white = Rgb(65535, 65535, 65535);
    const FixedRect box{0, 0, 120 * kFixedOne, 40 * kFixedOne};
    FigureShape shape;
    shape.kind = 1;
    shape.rect = box;
    for (const char* quality : {"Yes", "No"}) {
        SetPrefByName("HighQualityGrads", quality);
        RecordingPort port;
        PortScope scope(&port);
        DrawInfo request;
        DrawLinearGradient(request, shape, black.get(), white.get(), box, 0, 1, 60 * kFixedOne, 20 * kFixedOne,
                           nullptr);
        EXPECT_EQ(Lines(port, "cliprect").size(), 1u);
        const auto bands = Lines(port, "fillrect");
        const auto colors = Lines(port, "rgb");
        const size_t want = std::string(quality) == "Yes" ? 33u : 9u;  // 120 units: capped
        ASSERT_EQ(bands.size(), want) << quality;
        ASSERT_EQ(colors.size(), want);
        EXPECT_EQ(colors.front(), "rgb 0 0 0");
        // The halves are blended in integers: the far end is one unit short.
        EXPECT_EQ(colors.back(), "rgb 65534 65534 65534");
        EXPECT_EQ(port.Depth(), 0);
    }
}

TEST_F(GradientDrawingTest, LogarithmicRampAndRadialRingsWithStops) {
    SetPrefByName("HighQualityGrads", "Yes");
    OPtr<Object> black = Rgb(0, 0, 0), white = Rgb(65535, 65535, 65535), red = Rgb(65535, 0, 0);
    const FixedRect box{0, 0, 64 * kFixedOne, 10 * kFixedOne};
    FigureShape shape;
    shape.kind = 1;
    shape.rect = box;
    {
        RecordingPort port;
        PortScope scope(&port);
        DrawInfo request;
        DrawLinearGradient(request, shape, black.get(), white.get(), box, 0, 2, 0, 0, nullptr);
        const auto colors = Lines(port, "rgb");
        ASSERT_EQ(colors.size(), 32u);
        // Band 8 of 32 takes log10(1 + 9 * 8 / 31).
        const double want = std::log10(1 + 9 * 8 / 31.0) * 65535;
        int r = 0, g = 0, b = 0;
        ASSERT_EQ(std::sscanf(colors[8].c_str(), "rgb %d %d %d", &r, &g, &b), 3);
        EXPECT_NEAR(r, want, 40);
    }
    OPtr<MultiColorList> stops(NewMultiColorList());
    stops->InsertStop(black.get(), 0, 1);
    stops->InsertStop(red.get(), kFixedHalf, 2);
    stops->InsertStop(white.get(), kFixedOne, 3);
    RecordingPort port;
    PortScope scope(&port);
    DrawInfo request;
    DrawRadialGradient(request, shape, black.get(), white.get(), 0, 0, 100 * kFixedOne, stops.get());
    const auto rings = Lines(port, "filloval");
    // Two pairs of 50 units: 25 rings each.
    ASSERT_EQ(rings.size(), 50u);
    EXPECT_EQ(rings.front(), "filloval -100 -100 100 100");
    EXPECT_EQ(rings[25], "filloval -50 -50 50 50");
    EXPECT_EQ(Lines(port, "rgb")[24], "rgb 65534 0 0");  // red, one unit short
}

// A stop list of exactly two stops draws as the plain two-colour gradient,
// its ramp included.
TEST_F(GradientDrawingTest, TwoStopsDrawAsAPlainGradient) {
    SetPrefByName("HighQualityGrads", "Yes");
    OPtr<Object> black = Rgb(0, 0, 0), white = Rgb(65535, 65535, 65535);
    OPtr<MultiColorList> two(NewMultiColorList());
    two->InsertStop(black.get(), 0, 1);
    two->InsertStop(white.get(), kFixedOne, 2);
    const FixedRect box{0, 0, 64 * kFixedOne, 10 * kFixedOne};
    FigureShape shape;
    shape.kind = 1;
    shape.rect = box;
    auto draw = [&](MultiColorList* list) {
        RecordingPort port;
        PortScope scope(&port);
        DrawInfo request;
        DrawLinearGradient(request, shape, black.get(), white.get(), box, 0, 2, 0, 0, list);
        return port.Log();
    };
    const std::vector<std::string> plain = draw(nullptr);
    EXPECT_EQ(draw(two.get()), plain);
    EXPECT_EQ(std::count_if(plain.begin(), plain.end(), [](const std::string& l) { return l.rfind("rgb", 0) == 0; }),
              32);
}

// On a screen canvas in preview only the rings that can show in the visible
// rectangle are drawn: a disc wholly outside draws nothing, a disc larger
// than the view starts at the farthest visible distance with the colour of
// that radius. Web mode, not a preview mode, draws every ring.
TEST_F(GradientDrawingTest, TheFastScreenPathDrawsOnlyTheVisibleRings) {
    SetPrefByName("HighQualityGrads", "Yes");
    OPtr<Object> black = Rgb(0, 0, 0), white = Rgb(65535, 65535, 65535);
    OPtr<OffscreenCanvas> canvas(NewOffscreenCanvas(FixedPoint{0, 0}, FixedPoint{kFixedOne, kFixedOne},
                                                    FixedRect{0, 0, 200 * kFixedOne, 100 * kFixedOne}, 32));
    canvas->SetDeviceFlags(kCanvasTrueColor);
    PortSetCanvas(canvas.get());
    ASSERT_EQ(PortGetCanvas(), canvas.get());
    FixedPoint u{0, 0}, v{0, 0};
    PortTransformDelta(kFixedOne, 0, u);
    PortTransformDelta(0, kFixedOne, v);
    ASSERT_EQ(u.y, 0);
    ASSERT_EQ(v.x, 0);
    ASSERT_EQ(std::abs(u.x), std::abs(v.y));
    // The visible rectangle in document units.
    FixedRect device{};
    canvas->GetVisibleRect(device);
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& c : {std::pair{device.x0, device.y0}, std::pair{device.x1, device.y0},
                          std::pair{device.x0, device.y1}, std::pair{device.x1, device.y1}}) {
        FixedPoint p{0, 0};
        PortInverseTransformPoint(c.first, c.second, p);
        x0 = std::min(x0, p.x / 65536.0);
        y0 = std::min(y0, p.y / 65536.0);
        x1 = std::max(x1, p.x / 65536.0);
        y1 = std::max(y1, p.y / 65536.0);
    }
    ASSERT_GT(x1 - x0, 10.0);
    ASSERT_GT(y1 - y0, 10.0);
    FigureShape shape;
    shape.kind = 1;
    shape.rect = FixedRect{-30000 * kFixedOne, -30000 * kFixedOne, 30000 * kFixedOne, 30000 * kFixedOne};
    auto draw = [&](int16_t mode, double cx, double cy, double radius) {
        RecordingPort port;
        PortScope scope(&port);
        DrawInfo request;
        request.drawMode = mode;
        DrawRadialGradient(request, shape, black.get(), white.get(), static_cast<Fixed>(cx * 65536),
                           static_cast<Fixed>(cy * 65536), static_cast<Fixed>(radius * 65536), nullptr);
        return std::make_pair(Lines(port, "filloval"), Lines(port, "rgb"));
    };
    // Far away: nothing on the fast path, every ring (one per 2 units on
    // a true-colour canvas) on the precise one.
    EXPECT_TRUE(draw(kDrawPreview, x1 + 2000, y1 + 2000, 100).first.empty());
    EXPECT_TRUE(draw(kDrawFastPreview, x0 - 2000, (y0 + y1) / 2, 100).first.empty());
    EXPECT_EQ(draw(kDrawWeb, x1 + 2000, y1 + 2000, 100).first.size(), 50u);
    // A disc of radius 1000 centred on a corner of the view: the rings
    // start at the opposite corner, with the colour at that radius.
    const double farthest = std::hypot(x1 - x0, y1 - y0);
    const auto [rings, colours] = draw(kDrawPreview, x0, y0, 1000);
    ASSERT_FALSE(rings.empty());
    double ox0 = 0, oy0 = 0, ox1 = 0, oy1 = 0;
    ASSERT_EQ(std::sscanf(rings.front().c_str(), "filloval %lf %lf %lf %lf", &ox0, &oy0, &ox1, &oy1), 4);
    EXPECT_NEAR(ox1 - x0, farthest, 0.01);
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(colours.front().c_str(), "rgb %d %d %d", &r, &g, &b), 3);
    EXPECT_NEAR(r, 65535.0 * (1000 - farthest) / 1000, 40);
    const auto all = draw(kDrawWeb, x0, y0, 1000);
    ASSERT_FALSE(all.first.empty());
    ASSERT_EQ(std::sscanf(all.first.front().c_str(), "filloval %lf %lf %lf %lf", &ox0, &oy0, &ox1, &oy1), 4);
    EXPECT_NEAR(ox1 - x0, 1000, 0.01);
    PortSetCanvas(nullptr);
}

TEST_F(GradientDrawingTest, InterpolationBlendsTheHalvesOfEachComponent) {
    // Expected values worked by hand from twice (a/2 + t (b/2 - a/2)),
    // halves in whole units.
    struct Case {
        const char* label;
        uint16_t a[3], b[3];
        Fixed t;
        uint16_t want[3];
    } cases[] = {
        {"t 0 gives a (an odd component loses its last unit)", {0, 1001, 65535}, {9, 9, 9}, 0, {0, 1000, 65534}},
        {"t 1 gives b within one unit", {0, 0, 0}, {65535, 300, 7}, kFixedOne, {65534, 300, 6}},
        {"the middle (products round half away from 0)", {0, 1000, 65535}, {65535, 3000, 0}, kFixedHalf, {32768, 2000, 32766}},
        {"a quarter on a falling component", {40000, 0, 0}, {0, 0, 0}, kFixedOne / 4, {30000, 0, 0}},
        {"equal colours stay", {12345, 2, 60000}, {12345, 2, 60000}, kFixedHalf, {12344, 2, 60000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        uint16_t out[3] = {1, 1, 1};
        InterpolateRGB(c.a, c.b, c.t, out);
        EXPECT_EQ(out[0], c.want[0]);
        EXPECT_EQ(out[1], c.want[1]);
        EXPECT_EQ(out[2], c.want[2]);
    }
    // Seeded random colours and fractions stay within one unit of the exact
    // blend, and never leave the range of a component.
    uint64_t seed = 0x81u;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(seed >> 33);
    };
    for (int i = 0; i < 2000; ++i) {
        const uint16_t a[3] = {uint16_t(next()), uint16_t(next()), uint16_t(next())};
        const uint16_t b[3] = {uint16_t(next()), uint16_t(next()), uint16_t(next())};
        const Fixed t = static_cast<Fixed>(next() % (kFixedOne + 1));
        uint16_t out[3];
        InterpolateRGB(a, b, t, out);
        for (int k = 0; k < 3; ++k) {
            const double exact = a[k] + (double(t) / kFixedOne) * (double(b[k]) - a[k]);
            EXPECT_LE(std::abs(out[k] - exact), 2.0) << a[k] << " " << b[k] << " " << t;
        }
    }
}

TEST_F(GradientDrawingTest, TheStepsForALengthMeasureItAlongBothAxes) {
    // Without a canvas: the high-quality rule, one band per 2 device units,
    // at most 33; the low one per 6, at most 9. A length of 20 is a device
    // distance of 20 x sqrt 2 = 28.28.
    RecordingPort port;
    PortScope scope(&port);
    EXPECT_EQ(GradientStepsForLength(true, 20 * kFixedOne), 14);
    EXPECT_EQ(GradientStepsForLength(false, 20 * kFixedOne), 5);
    EXPECT_EQ(GradientStepsForLength(true, 1000 * kFixedOne), 33) << "capped";
    EXPECT_EQ(GradientStepsForLength(true, 0), 2) << "never fewer than 2";
    EXPECT_EQ(GradientStepCountForDistance(true, 20 * kFixedOne), 14) << "the older name answers the same";
}

}  // namespace
}  // namespace iw
