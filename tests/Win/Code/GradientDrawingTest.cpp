// Screen drawing of gradients into the recording port: the fill is clipped
// to the figure, the band count follows the device length and the quality
// setting, and the band colours run from the first colour to the second
// along the ramp.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Db/Shapes.h"
#include "Core/Object/Runtime.h"
#include "Core/Other/Color6.h"
#include "Core/Other/MultiColorList.h"
#include "Core/Other/Procedure.h"
#include "Win/Code/DrawInfo.h"
#include "Win/Code/DrawPort.h"
#include "Win/Code/GradientDrawing.h"
#include "Win/Code/Prefs.h"

namespace iw {
namespace {

// Draws gradients into a port that records its calls as text lines, then counts and compares those
// lines. Each test sets the quality preference before drawing, makes the port current through a
// PortScope, and filters the log by prefix with Lines. The fixture resets the runtime before the
// port layer starts and shuts that layer down before the final reset, so no preference or port
// state carries over.
class GradientDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
    }
    void TearDown() override {
        PortShutdown();
        Runtime::Get().Reset();
    }
    static OPtr<Object> Rgb(uint16_t r, uint16_t g, uint16_t b) {
        OPtr<Color6> color(NewColor6());
        color->SetRGB(r, g, b);
        return OPtr<Object>(InternColor(color.get()));
    }
};

std::vector<std::string> Lines(const RecordingPort& port, const std::string& prefix) {
    std::vector<std::string> out;
    // A match at position 0 is a starts-with test, and the log's order is kept, so index i is the
    // i-th call of that kind.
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
        // The 64-unit box of the next test gives 32 bands, two units each. At that rate 120 units
        // would give 60, so 33 is the high-quality limit at work.
        const size_t want = std::string(quality) == "Yes" ? 33u : 9u;  // 120 units: capped
        ASSERT_EQ(bands.size(), want) << quality;
        ASSERT_EQ(colors.size(), want);
        // Both ends are exact because the ramp divides by the band count less one: the first band
        // sits at 0 and the last at 1.
        EXPECT_EQ(colors.front(), "rgb 0 0 0");
        EXPECT_EQ(colors.back(), "rgb 65535 65535 65535");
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
    // The middle stop at one half splits the radius of 100 into two pairs of 50 units.
    stops->InsertStop(red.get(), kFixedHalf, 2);
    stops->InsertStop(white.get(), kFixedOne, 3);
    RecordingPort port;
    PortScope scope(&port);
    DrawInfo request;
    DrawRadialGradient(request, shape, black.get(), white.get(), 0, 0, 100 * kFixedOne, stops.get());
    const auto rings = Lines(port, "filloval");
    // Two pairs of 50 units: 25 rings each.
    ASSERT_EQ(rings.size(), 50u);
    // The largest ring comes first, so the smaller ones that follow paint over its middle.
    EXPECT_EQ(rings.front(), "filloval -100 -100 100 100");
    EXPECT_EQ(rings[25], "filloval -50 -50 50 50");
    // Ring 24 is the last of the first pair and reaches the middle stop's red exactly; ring 25
    // starts the second pair at radius 50.
    EXPECT_EQ(Lines(port, "rgb")[24], "rgb 65535 0 0");
}

}  // namespace
}  // namespace iw
