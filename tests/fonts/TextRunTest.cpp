// The drawing port's pixel-positioned text runs (composition's fast screen
// path): where the run lands, its colour, its clip, adjustments, the opaque
// fill, turned ports and the current point after the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "Core/Object/MName.h"
#include "Core/Object/Object.h"
#include "Core/Resources/AppResources.h"
#include "Core/Render/CIwFont.h"
#include "platform/constants.h"
#include "platform/font.h"
#include "platform/qt/testing.h"
#include "Core/Object/UserAbort.h"
#include "tests/support/PortTestUtil.h"

namespace iw::test {
namespace {

class TextRunTest : public PortCanvasTest {
protected:
    static constexpr int kSize = 20;

    void SetUp() override {
        PortCanvasTest::SetUp();
        // User space y up, 1 unit = 1 pixel: user (x, y) is device (x, 200 - y).
        FixedMatrix up;
        MtxSetValues(up, kFixedOne, 0, 0, -kFixedOne, 0, kHeight * kFixedOne);
        PortSetMatrix(up);
        font = NewObject<CIwFont>();
        FixedMatrix scale;
        MtxSetScale(scale, kSize * kFixedOne, kSize * kFixedOne);
        font->SetMatrix(scale);
        PortSetFont(font.get());
    }

    // The advance of the text at kSize pixels in the typeface the face
    // draws with (an empty face draws with the default font): the sum of
    // the file's advances, which the device context measures at a large
    // size without hinting.
    double DeviceExtent(std::string_view text) {
        plat::LogFont lf;
        lf.height = -1000;
        if (MName* name = GetDefaultFont())
            lf.faceName = name->GetString();
        const plat::Font large = plat::createFont(lf);
        const std::array<int32_t, 256> advances = large.codeAdvances();
        double width = 0;
        for (unsigned char c : text)
            width += std::max(advances[c], 0) * kSize / 1000.0;
        return width;
    }

    static FixedPoint Current() {
        FixedPoint p{};
        PortGetCurrentPoint(p);
        return p;
    }

    void Run(const FixedRect& rect, std::string_view text, int32_t charX = 0, int32_t spaceX = 0, int32_t opaque = 0,
             const int32_t* added = nullptr) {
        DrawPortTextRun(rect, static_cast<int16_t>(text.size()), text.data(), charX, 0, ' ', spaceX, 0, opaque,
                        added);
    }

    static constexpr FixedRect kWide{F(10), F(60), F(190), F(140)};
    OPtr<CIwFont> font;
};

TEST_F(TextRunTest, StraightRunLandsOnItsBaselineInThePortColour) {
    PortSetColor(0xFFFF, 0, 0);
    PortMoveTo(F(20), F(100));  // device (20, 100)
    Run(kWide, "Hello");
    ASSERT_GT(CountPainted(), 20);
    const plat::Rect box = PaintedBox();
    EXPECT_GE(box.left, 19);
    EXPECT_LE(box.right, 20 + DeviceExtent("Hello") + 2);
    EXPECT_GE(box.top, 100 - kSize);
    EXPECT_LE(box.bottom, 100 + 6);  // "Hello" has no descender
    EXPECT_GE(box.bottom, 97);
    // Every painted pixel is the port's red or a blend of it with the white
    // ground; some are pure red.
    int pure = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            const plat::Color c = Pixel(x, y);
            if (!Painted(x, y))
                continue;
            EXPECT_EQ(plat::redOf(c), 255) << x << "," << y;
            EXPECT_EQ(plat::greenOf(c), plat::blueOf(c)) << x << "," << y;
            pure += c == plat::rgb(255, 0, 0);
        }
    EXPECT_GT(pure, 0);
    // The current point moved along the baseline by the run's width.
    const FixedPoint after = Current();
    EXPECT_NEAR(FixedToDouble(after.x), 20.0 + DeviceExtent("Hello"), 1.5);
    EXPECT_EQ(after.y, F(100));
}

TEST_F(TextRunTest, AdjustmentsSpreadTheCharactersAndTheRectClips) {
    PortMoveTo(F(20), F(100));
    Run(kWide, "IIII");
    const plat::Rect plain = PaintedBox();
    const double plainEnd = FixedToDouble(Current().x);
    // 10 units more per character, 5 more for each space, 3 more from the
    // added advances: the last I starts 3 * 10 + 5 + 3 = 38 pixels further.
    Clear();
    PortMoveTo(F(20), F(100));
    const int32_t added[5] = {0, F(3), 0, 0, 0};
    Run(kWide, "II I", F(10), F(5), 0, added);
    const plat::Rect spread = PaintedBox();
    EXPECT_EQ(spread.left, plain.left);
    EXPECT_NEAR(spread.right - plain.right, 38, 1);
    EXPECT_NEAR(FixedToDouble(Current().x) - plainEnd,
                4 * 10 + 5 + 3 + DeviceExtent(" ") - DeviceExtent("I"), 1.5);
    // A rectangle ending at x = 30 cuts the run there.
    Clear();
    PortMoveTo(F(20), F(100));
    Run(FixedRect{F(10), F(60), F(30), F(140)}, "IIII", F(10));
    EXPECT_GT(CountPainted(), 0);
    EXPECT_LE(PaintedBox().right, 30);
}

TEST_F(TextRunTest, OpaqueRunFillsItsRectWhite) {
    dc->fillRect(plat::Rect{0, 0, kWidth, kHeight}, plat::Brush::solid(plat::rgb(128, 128, 128)));
    PortMoveTo(F(20), F(100));
    Run(FixedRect{F(10), F(80), F(100), F(120)}, "Hi", 0, 0, 1);
    EXPECT_EQ(Pixel(95, 85), plat::rgb(255, 255, 255));   // inside, away from the text
    EXPECT_EQ(Pixel(105, 85), plat::rgb(128, 128, 128));  // outside
    EXPECT_EQ(Pixel(50, 130), plat::rgb(128, 128, 128));
}

TEST_F(TextRunTest, NothingBelowOneCharacterOrWithAnEmptyDeviceClip) {
    PortMoveTo(F(20), F(100));
    Run(kWide, "");
    EXPECT_EQ(CountPainted(), 0);
    EXPECT_EQ(Current().x, F(20));
    // An empty device clip skips the run (the current point stays) ...
    PortClipRect(FixedRect{F(5), F(5), F(5), F(5)});
    Run(kWide, "Hello");
    EXPECT_EQ(CountPainted(), 0);
    EXPECT_EQ(Current().x, F(20));
    // ... unless the canvas does no device handling: then the font is asked
    // and the current point moves, though the device shows nothing.
    canvas->SetDeviceFlags(canvas->GetDeviceFlags() | kCanvasNoDeviceHandling);
    Run(kWide, "Hello");
    EXPECT_EQ(CountPainted(), 0);
    EXPECT_NEAR(FixedToDouble(Current().x), 20.0 + DeviceExtent("Hello"), 1.5);
}

TEST_F(TextRunTest, EscapeHeldDownStopsTheRun) {
    ResetUserAbort();
    PortMoveTo(F(20), F(100));
    plat::testing::setAsyncKey(plat::VK_ESCAPE, true);
    Run(kWide, "Hello");
    plat::testing::setAsyncKey(plat::VK_ESCAPE, false);
    EXPECT_EQ(CountPainted(), 0);
    EXPECT_EQ(Current().x, F(20));
    EXPECT_TRUE(UserAbortRequested()) << "the drawing pass under way hears of it";
    ResetUserAbort();
    Run(kWide, "Hello");
    EXPECT_GT(CountPainted(), 0);
    EXPECT_FALSE(UserAbortRequested());
}

TEST_F(TextRunTest, TurnedPortShowsEachCharacterAlongTheTurnedBaseline) {
    // A quarter turn about (100, 100): the baseline runs up the device.
    PortTranslate(F(100), F(100));
    PortRotate(F(90));
    PortMoveTo(0, 0);
    Run(FixedRect{F(-100), F(-100), F(100), F(100)}, "WWW");
    EXPECT_GT(CountPainted(), 0);
    const FixedPoint after = Current();
    EXPECT_NEAR(FixedToDouble(after.x), DeviceExtent("WWW"), 1.5);
    EXPECT_NEAR(FixedToDouble(after.y), 0.0, 0.01);
    FixedPoint device{};
    PortGetDeviceCurrentPoint(device);
    EXPECT_NEAR(FixedToDouble(device.x), 100.0, 0.01);
    EXPECT_NEAR(FixedToDouble(device.y), 100.0 - DeviceExtent("WWW"), 1.5);
}

TEST_F(TextRunTest, FaceAnswersItsResultCodes) {
    EXPECT_EQ(font->DrawPositionedText(kWide, 3, nullptr, 0, 0, ' ', 0, 0, 0, nullptr, dc.get()), kFontResultPointer);
    EXPECT_EQ(font->DrawPositionedText(kWide, 0, "abc", 0, 0, ' ', 0, 0, 0, nullptr, dc.get()), kFontResultOk);
    EXPECT_EQ(font->DrawPositionedText(kWide, 3, "abc", 0, 0, ' ', 0, 0, 0, nullptr, nullptr), kFontResultFail);
}

}  // namespace
}  // namespace iw::test
