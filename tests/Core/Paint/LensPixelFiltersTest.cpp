// The placed images' pixel filters: untouched and answered 1 without a
// lens or colour management; an invert lens inverts RGB and CMYK runs; in
// display mode (4) the answer is 0, the fourth byte 0 and CMYK becomes RGB.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "Core/Paint/ColorManagement.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/LensPixelFilters.h"

namespace iw {
namespace {

TEST(LensPixelFilters, LensesAndColourManagementReachTheRuns) {
    const int mode = CmGetMode();
    CmSetMode(kCmOff);
    ClearLensEffects();
    std::vector<uint8_t> rgb = {10, 20, 30, 99, 200, 100, 0, 7};
    EXPECT_EQ(LensRgbPixelFilter(rgb.data(), 2, nullptr), 1);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{10, 20, 30, 99, 200, 100, 0, 7}));

    ASSERT_TRUE(PushLensEffect(kLensInvert, nullptr, 0, 2, nullptr, 1));
    EXPECT_EQ(LensRgbPixelFilter(rgb.data(), 2, nullptr), 1);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{245, 235, 225, 99, 55, 155, 255, 7}));
    std::vector<uint8_t> cmyk = {0, 255, 0, 0};
    EXPECT_EQ(LensCmykPixelFilter(cmyk.data(), 1, nullptr), 1);
    uint16_t expected[4];
    ApplyLensEffectsCMYK(expected, 0, 65535, 0, 0);
    EXPECT_EQ(cmyk, (std::vector<uint8_t>{uint8_t(expected[0] >> 8), uint8_t(expected[1] >> 8),
                                          uint8_t(expected[2] >> 8), uint8_t(expected[3] >> 8)}));
    PopLensEffect();

    // Display mode: nothing converted, but the answer is 0 and CMYK comes
    // back as RGB.
    CmSetMode(kCmDisplay);
    rgb = {10, 20, 30, 99};
    EXPECT_EQ(LensRgbPixelFilter(rgb.data(), 1, nullptr), 0);
    EXPECT_EQ(rgb, (std::vector<uint8_t>{10, 20, 30, 0}));
    cmyk = {0, 255, 0, 0};
    EXPECT_EQ(LensCmykPixelFilter(cmyk.data(), 1, nullptr), 0);
    EXPECT_EQ(cmyk, (std::vector<uint8_t>{255, 0, 255, 0}));
    CmSetMode(mode);
}

// An image's profile converts its RGB runs only while its scope lasts, and
// a scope inside another gives the outer image's conversion back at its
// end. A wide-gamut orange (200, 100, 50) is redder on an sRGB monitor
// (transicc: 227, 100, 42).
TEST(LensPixelFilters, AnImageProfileConvertsWhileItsScopeLasts) {
    const std::filesystem::path wide = "/usr/share/color/icc/ghostscript/a98.icc";
    const std::filesystem::path srgb = "/usr/share/color/icc/ghostscript/srgb.icc";
    if (!std::filesystem::exists(wide) || !std::filesystem::exists(srgb))
        GTEST_SKIP() << "ghostscript's profiles are missing";
    const int mode = CmGetMode();
    CmSetMode(kCmProfiles);
    ClearLensEffects();
    const std::vector<uint8_t> orange = {200, 100, 50, 9};
    auto filtered = [&orange] {
        std::vector<uint8_t> run = orange;
        EXPECT_EQ(LensRgbPixelFilter(run.data(), 1, nullptr), 0);
        return run;
    };
    EXPECT_EQ(filtered(), (std::vector<uint8_t>{200, 100, 50, 0})) << "no image profile: the values stand";
    CmProfile wideProfile = CmOpenProfile(wide);
    CmProfile srgbProfile = CmOpenProfile(srgb);
    ASSERT_NE(wideProfile, nullptr);
    ASSERT_NE(srgbProfile, nullptr);
    {
        ImageProfileScope outer(wideProfile);
        ASSERT_TRUE(outer.Converts());
        const std::vector<uint8_t> converted = filtered();
        EXPECT_NEAR(converted[0], 227, 2);
        EXPECT_NEAR(converted[1], 100, 2);
        EXPECT_NEAR(converted[2], 42, 2);
        {
            ImageProfileScope inner(srgbProfile);
            const std::vector<uint8_t> same = filtered();
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(same[k], orange[k], 1) << k;
        }
        EXPECT_EQ(filtered(), converted) << "the outer image's conversion is back";
    }
    EXPECT_EQ(filtered(), (std::vector<uint8_t>{200, 100, 50, 0}));
    CmCloseProfile(wideProfile);
    CmCloseProfile(srgbProfile);
    CmSetMode(mode);
}

}  // namespace
}  // namespace iw
