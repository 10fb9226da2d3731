// The placed images' pixel filters: untouched and answered 1 without a
// lens or colour management; an invert lens inverts RGB and CMYK runs; in
// display mode (4) the answer is 0, the fourth byte 0 and CMYK becomes RGB.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace iw
