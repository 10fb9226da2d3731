/*
 * Exercises the stack of lens effects and the colour functions that run through it. A test pushes
 * effects with an amount, a mode, an owner and a key, then sends RGB or CMYK values through the
 * stack and compares the result with numbers worked out by hand or in double precision. The stack,
 * the mask-drawing switch and the preview flag are shared state, so tests empty or restore them
 * before others run. The last test takes the same path with whole bitmaps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Props/Prefs.h"
#include "platform/gfx.h"

namespace iw {
namespace {

class LensStackTest : public ::testing::Test {
protected:
    // Preferences set by one test must not reach the next, so the runtime is reset on both sides
    // of each test.
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override {
        ClearLensEffects();
        Runtime::Get().Reset();
    }
    // Amounts are percentages in 16.16 fixed point, not fractions: 50 becomes 50 * 65536 =
    // 3276800. The cast drops anything below 1/65536.
    static Fixed Percent(double p) { return static_cast<Fixed>(p * 65536.0); }
    OPtr<Color6> Rgb(uint16_t r, uint16_t g, uint16_t b) {
        OPtr<Color6> c(NewColor6());
        c->SetRGB(r, g, b);
        return c;
    }
    // Distinct owners for the pushes.
    const Object* Owner(int i) { return reinterpret_cast<const Object*>(&owners_[i]); }
    // Only the addresses matter; no Object lives here, so an owner must never be dereferenced.
    // Valid indexes are 0 to 31, and the depth loop goes up to 19.
    char owners_[32] = {};
};

// A difference of one step in 65535 is accepted, which leaves room for rounding either way.
void ExpectNear3(const uint16_t got[3], double r, double g, double b, const char* label) {
    EXPECT_NEAR(got[0], r, 1.0) << label;
    EXPECT_NEAR(got[1], g, 1.0) << label;
    EXPECT_NEAR(got[2], b, 1.0) << label;
}

TEST_F(LensStackTest, TransparencyMixesTowardsTheLensColour) {
    OPtr<Color6> red = Rgb(65535, 0, 0);
    ASSERT_TRUE(PushLensEffect(kLensTransparency, red.get(), Percent(50), 2, Owner(0), 1));
    const uint16_t blue[3] = {0, 0, 65535};
    uint16_t out[3];
    ApplyLensEffectsRGB(out, blue, 2);
    // Half of 65535 is 32767.5 in both red and blue, so 32767 and 32768 both pass.
    ExpectNear3(out, 32767, 0, 32768, "red over blue");
    EXPECT_TRUE(HasColorLensEffect());
    EXPECT_TRUE(AnyLensActive());
    // Starts at a value that is no effect type, so a call that answers true without writing the
    // type fails below.
    int32_t type = -1;
    EXPECT_TRUE(GetTopLensEffect(&type));
    EXPECT_EQ(type, kLensTransparency);
}

TEST_F(LensStackTest, InnermostLensAppliesFirst) {
    ASSERT_TRUE(PushLensEffect(kLensInvert, nullptr, 0, 2, Owner(0), 1));       // outer
    ASSERT_TRUE(PushLensEffect(kLensDarken, nullptr, Percent(50), 2, Owner(1), 1));  // inner
    const uint16_t white[3] = {65535, 65535, 65535};
    uint16_t out[3];
    ApplyLensEffectsRGB(out, white, 2);
    // The order shows in the result: darkening white by half gives 32767.5 and inverting that
    // gives about 32768, while inverting first would give 0, which darkening leaves at 0.
    ExpectNear3(out, 32768, 32768, 32768, "darken then invert");
    PopLensEffect();
    PopLensEffect();
    PopLensEffect();  // an empty stack stays empty
    EXPECT_FALSE(AnyLensActive());
    EXPECT_FALSE(GetTopLensEffect(nullptr));
}

TEST_F(LensStackTest, DepthLimitsComeFromThePreferences) {
    struct Case {
        const char* text;
        int32_t limit;
    };
    // The preference is held between 1 and 16: "40" drops to 16, "-3" rises to 1, and text that is
    // no number counts like "0".
    const Case cases[] = {{"0", 1}, {"abc", 1}, {"40", 16}, {"8", 8}, {"-3", 1}, {"16", 16}};
    for (const Case& c : cases) {
        Runtime::Get().Reset();
        SetPrefByName("MaxLensDepth", c.text);
        EXPECT_EQ(MaxLensDepth(), c.limit) << c.text;
        int32_t pushed = 0;
        // Twenty attempts exceed the highest limit of 16, so each case meets a refusal. Every push
        // has its own owner, which keeps the rule against repeated owners out of the count.
        for (int i = 0; i < 20; ++i)
            pushed += PushLensEffect(kLensLighten, nullptr, Percent(10), 2, Owner(i), 7);
        EXPECT_EQ(pushed, c.limit) << c.text;
        ClearLensEffects();
    }
}

TEST_F(LensStackTest, DefaultDepthsRefuseTheNinthAndInWebModeTheThird) {
    int32_t pushed = 0;
    for (int i = 0; i < 9; ++i)
        pushed += PushLensEffect(kLensDarken, nullptr, Percent(10), 2, Owner(i), 0);
    EXPECT_EQ(pushed, 8);
    ClearLensEffects();
    // With mode 8 two lenses fit and the third is refused, although the ordinary limit of 8 still
    // has room.
    EXPECT_TRUE(PushLensEffect(kLensDarken, nullptr, Percent(10), 8, Owner(0), 0));
    EXPECT_TRUE(PushLensEffect(kLensDarken, nullptr, Percent(10), 8, Owner(1), 0));
    EXPECT_FALSE(PushLensEffect(kLensDarken, nullptr, Percent(10), 8, Owner(2), 0));
    ClearLensEffects();
    // The same owner and key twice: a lens reached through its own contents.
    EXPECT_TRUE(PushLensEffect(kLensDarken, nullptr, Percent(10), 2, Owner(0), 5));
    EXPECT_FALSE(PushLensEffect(kLensDarken, nullptr, Percent(10), 2, Owner(0), 5));
    // Another key makes the same owner a different lens, so this is no repeat.
    EXPECT_TRUE(PushLensEffect(kLensDarken, nullptr, Percent(10), 2, Owner(0), 6));
    EXPECT_TRUE(IsLensActive(Owner(0), 6));
    // Owner and key must both match; key 6 is active, but under another owner.
    EXPECT_FALSE(IsLensActive(Owner(1), 6));
    // While the preview image renders the depth is at most 2.
    ClearLensEffects();
    PreviewRendering() = true;
    EXPECT_EQ(MaxLensDepth(), 2);
    PreviewRendering() = false;
    EXPECT_EQ(MaxLensDepth(), 8);
}

TEST_F(LensStackTest, MagnifyChangesNoColourAndMasksTurnEffectsOff) {
    ASSERT_TRUE(PushLensEffect(kLensMagnify, nullptr, Percent(200), 2, Owner(0), 0));
    EXPECT_FALSE(HasColorLensEffect());
    EXPECT_TRUE(HasMagnifyLens());
    const uint16_t c[3] = {1000, 20000, 65535};
    uint16_t out[3];
    ApplyLensEffectsRGB(out, c, 2);
    ExpectNear3(out, 1000, 20000, 65535, "magnify");
    OPtr<Color6> colour = Rgb(1000, 20000, 65535);
    // Null means that the colour stays as it is, so a caller goes on using its own.
    EXPECT_EQ(ApplyLensEffectsToColor(colour.get(), nullptr, 0), nullptr);

    ASSERT_TRUE(PushLensEffect(kLensInvert, nullptr, 0, 2, Owner(1), 0));
    // The invert stays on the stack while masks are drawn; it is only suspended, and works again
    // once the switch is off.
    SetLensMaskDrawing(true);
    ApplyLensEffectsRGB(out, c, 2);
    ExpectNear3(out, 1000, 20000, 65535, "mask drawing");
    SetLensMaskDrawing(false);
    ApplyLensEffectsRGB(out, c, 4);
    // An ordinary invert would give 64535, 45535, 0 here.
    ExpectNear3(out, 0, 0, 0, "mode 4 draws the default colour");
    // Skipping the invert leaves nothing that changes the colour.
    const int32_t skip[] = {kLensInvert};
    EXPECT_EQ(ApplyLensEffectsToColor(colour.get(), skip, 1), nullptr);
}

TEST_F(LensStackTest, CMYKInvertRules) {
    ASSERT_TRUE(PushLensEffect(kLensInvert, nullptr, 0, 2, Owner(0), 0));
    uint16_t out[4];
    // No ink at all turns into black ink alone, not into full cyan, magenta and yellow.
    ApplyLensEffectsCMYK(out, 0, 0, 0, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 65535);
    // With some colour present each of the three inks is inverted by itself, 0xFFFF - 0x1234 =
    // 0xEDCB, and black stays 0.
    ApplyLensEffectsCMYK(out, 0x1234, 0, 0xFFFF, 0);
    EXPECT_EQ(out[0], 0xEDCB);
    EXPECT_EQ(out[1], 0xFFFF);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
    // Full black inverts to white (every ink amount clipped at 0).
    ApplyLensEffectsCMYK(out, 0, 0, 0, 65535);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
    const uint16_t in[4] = {0, 0, 0, 0};
    // With a single lens pushed, the top effect alone must agree with the whole stack.
    ApplyTopLensEffectCMYK(out, in);
    EXPECT_EQ(out[3], 65535);
    OPtr<Color6> white(NewColor6());
    white->SetCMYK(0, 0, 0, 0);
    OPtr<Color6> inverted(ApplyLensEffectsToColor(white.get(), nullptr, 0));
    ASSERT_TRUE(inverted);
    uint16_t cmyk[4];
    inverted->GetCMYK(cmyk);
    EXPECT_EQ(cmyk[3], 65535);
}

// Each effect against its rule computed in double precision, over generated
// colours and amounts.
TEST_F(LensStackTest, RGBEffectsMatchDoublePrecision) {
    // The fixed seed gives the same 400 cases on every run, so a failure can be repeated.
    std::mt19937 random(4242);
    for (int n = 0; n < 400; ++n) {
        const int32_t type = static_cast<int32_t>(random() % 6);
        const double percent = static_cast<double>(random() % 101);
        const uint16_t lens[3] = {static_cast<uint16_t>(random()), static_cast<uint16_t>(random()),
                                  static_cast<uint16_t>(random())};
        const uint16_t c[3] = {static_cast<uint16_t>(random()), static_cast<uint16_t>(random()),
                               static_cast<uint16_t>(random())};
        OPtr<Color6> colour = Rgb(lens[0], lens[1], lens[2]);
        // Every round pushes the same owner and key, which would be refused as a repeat if the
        // last lens were still there.
        ClearLensEffects();
        ASSERT_TRUE(PushLensEffect(type, colour.get(), Percent(percent), 2, Owner(0), 0));
        uint16_t drawn[3];
        colour->GetDrawRGB(drawn, 2);
        uint16_t out[3];
        ApplyLensEffectsRGB(out, c, 2);
        // The amount is cut to 1/65536 as in fixed point: 33 percent is 21626.88 / 65536 and
        // becomes 21626 / 65536.
        const double a = std::floor(percent * 65536.0 / 100.0) / 65536.0;
        // The weights add up to 64. Pure red gives 14 * 65535 / 64 = 14335 after rounding down, a
        // brightness of about 0.219.
        const double lum = std::floor((14.0 * c[0] + 45.0 * c[1] + 5.0 * c[2]) / 64.0) / 65536.0;
        for (int i = 0; i < 3; ++i) {
            double e = c[i];
            switch (type) {
            case kLensTransparency: e = c[i] + a * (drawn[i] - static_cast<double>(c[i])); break;
            case kLensLighten: e = c[i] * (1 - a) + a * 65536.0; break;
            case kLensDarken: e = c[i] * (1 - a); break;
            case kLensInvert: e = 65535 - c[i]; break;
            // Black has brightness 0 and becomes the lens colour; white comes out at almost 65535.
            case kLensMonochrome: e = 65535 + (1 - lum) * (drawn[i] - 65535.0); break;
            default: break;
            }
            // Lightening by 100 percent gives 65536, one more than a component can hold.
            e = std::clamp(e, 0.0, 65535.0);
            EXPECT_NEAR(out[i], e, 1.5) << "type " << type << " amount " << percent << " component " << i;
        }
    }
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// The raster fast path inverts the pixels inside the mask only and refuses
// areas above 250,000 pixels.
TEST(RasterLensEffectTest, PixelsInsideTheMaskPassThroughTheEffects) {
    // There is no fixture here, so the test resets the runtime and clears the stack itself.
    Runtime::Get().Reset();
    RegisterPrefs();
    ASSERT_TRUE(PushLensEffect(kLensInvert, nullptr, 0, 2, nullptr, 7));
    plat::Bitmap pixels = plat::Bitmap::create(4, 2, 32);
    plat::Bitmap mask = plat::Bitmap::create(4, 2, 8);
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 2; ++y) {
            pixels.setPixelValue(x, y, 0x00FF8000);  // R 255, G 128, B 0
            mask.setPixelValue(x, y, x < 2 ? 1 : 0);
        }
    ASSERT_TRUE(RasterLensEffect(pixels, &mask, 2));
    // Each byte is taken from 255: 255 becomes 0, 128 becomes 127 (0x7F) and 0 becomes 255. The
    // top byte is left out of the comparison.
    EXPECT_EQ(pixels.pixelValue(0, 0) & 0xFFFFFF, 0x00007FFFu) << "inverted inside";
    EXPECT_EQ(pixels.pixelValue(3, 1) & 0xFFFFFF, 0x00FF8000u) << "untouched outside";
    // 501 * 500 = 250,500 pixels, just over the limit.
    plat::Bitmap big = plat::Bitmap::create(501, 500, 32);
    EXPECT_FALSE(RasterLensEffect(big, nullptr, 2));
    // A mask must have the size of the pixels; this one is a column short.
    plat::Bitmap otherMask = plat::Bitmap::create(3, 2, 8);
    EXPECT_FALSE(RasterLensEffect(pixels, &otherMask, 2));
    ClearLensEffects();
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw
