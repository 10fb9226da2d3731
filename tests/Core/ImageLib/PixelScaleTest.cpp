/*
 * Checks 16-bit multiply-and-divide helpers with their rounding, clamping and zero-divisor error,
 * then conversions between CMYK and RGB pixels. Most calls depend on their arguments alone. The
 * 32-bit row conversion also depends on a hook set through SetPixelConversionHook, which outlives
 * the call that sets it, so the test that installs hooks clears the hook at its end.
 */
#include <gtest/gtest.h>

#include "Core/Object/ExceptionRec.h"
#include "Core/ImageLib/PixelScale.h"

namespace iw {
namespace {

TEST(MulDivRound16, RoundsAwayFromZeroAndClamps) {
    struct Case {
        const char* label;
        int32_t a;
        int16_t b, c, d;
        int16_t out;
        int32_t answer;
    };
    // The quotient is rounded first, halves away from zero, and d is added afterwards: 201 / 2 =
    // 100.5 becomes 101, and 101 - 100 = 1. The answer is 0 for a result in range, 1 or -1 when it
    // was clamped above or below; the lower limit is -32767, not -32768.
    const Case cases[] = {
        {"-10 x 1 / 3", -10, 1, 3, 0, -3, 0},
        {"-10 x 2 / 3", -10, 2, 3, 0, -7, 0},
        {"201 x 1 / 2 + -100", 201, 1, 2, -100, 1, 0},
        {"negative divisor", 10, 1, -4, 0, -3, 0},
        {"above", 40000, 1, 1, 0, 32767, 1},
        {"below", -40000, 1, 1, 5, -32767, -1},
    };
    for (const Case& c : cases) {
        int16_t out = 0;
        EXPECT_EQ(MulDivRound16(c.a, c.b, c.c, c.d, &out), c.answer) << c.label;
        EXPECT_EQ(out, c.out) << c.label;
    }
    int16_t out = 0;
    EXPECT_THROW(MulDivRound16(1, 1, 0, 0, &out), ExceptionRec);
}

TEST(MulDivSat16, Saturates) {
    EXPECT_EQ(MulDivSat16(10, 10, 3, 0), 33);
    // The last argument is not an addend to the quotient as in MulDivRound16: that would give -33
    // + 2 = -31 here.
    EXPECT_EQ(MulDivSat16(-10, 10, 3, 2), -34);
    EXPECT_EQ(MulDivSat16(32767, 32767, 1, 0), 32767);
    EXPECT_EQ(MulDivSat16(32767, 32767, -1, 0), -32767);
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

TEST(PixelConversions, CMYKToRGBClipsTheInkSumAt255) {
    struct Case {
        const char* label;
        uint8_t cmyk[4];
        uint8_t rgb[3];
    };
    // Each channel is 255 less the sum of its ink and black, with the sum held at 255: C 200 and K
    // 100 make 300, so R is 0, while M 0 and K 100 leave G at 155.
    const Case cases[] = {
        {"C 200 K 100 gives R 0", {200, 0, 0, 100}, {0, 155, 155}},
        {"no ink is white", {0, 0, 0, 0}, {255, 255, 255}},
        {"full black", {0, 0, 0, 255}, {0, 0, 0}},
        {"sum exactly 255", {155, 55, 0, 100}, {0, 100, 155}},
        {"all at the top", {255, 255, 255, 255}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t rgb[3] = {1, 2, 3};
        CMYK8ToRGB8Pixel(c.cmyk, rgb);
        EXPECT_EQ(rgb[0], c.rgb[0]) << c.label;
        EXPECT_EQ(rgb[1], c.rgb[1]) << c.label;
        EXPECT_EQ(rgb[2], c.rgb[2]) << c.label;
    }
}

TEST(PixelConversions, RowsConvertInOrderAndInPlace) {
    uint8_t row[8] = {200, 0, 0, 100, 0, 255, 10, 0};
    // Working in place relies on going forward: pixel 1 is written to bytes 3 to 5, and byte 3 is
    // the black of pixel 0, which must have been read by then.
    CMYK8ToRGB8Row(row, row, 2);
    const uint8_t expected[6] = {0, 155, 155, 255, 0, 245};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(row[i], expected[i]) << i;
    uint8_t untouched[3] = {7, 7, 7};
    CMYK8ToRGB8Row(row, untouched, 0);
    EXPECT_EQ(untouched[0], 7);
}

TEST(PixelConversions, RGB16WhiteIsNoInk) {
    const uint16_t white[3] = {65535, 65535, 65535};
    uint16_t cmyk[4] = {1, 1, 1, 1};
    RGB16ToCMYK16(white, cmyk);
    EXPECT_EQ(cmyk[0], 0);
    EXPECT_EQ(cmyk[1], 0);
    EXPECT_EQ(cmyk[2], 0);
    EXPECT_EQ(cmyk[3], 0);
    // Each ink is 65535 less its colour, so 1000 gives 64535; black stayed 0 for white above.
    const uint16_t mixed[3] = {0, 1000, 65534};
    RGB16ToCMYK16(mixed, cmyk);
    EXPECT_EQ(cmyk[0], 65535);
    EXPECT_EQ(cmyk[1], 64535);
    EXPECT_EQ(cmyk[2], 1);
}

namespace pixelscale_test {
// Fills the output before reporting an error, so the test can tell whether the built-in conversion
// replaced these values.
int32_t FailingHook(const uint8_t*, uint32_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        out[i] = 0xDEADBEEF;
    return 5;
}
int32_t GreyHook(const uint8_t*, uint32_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        out[i] = 0x80808000u;
    return 0;
}
}  // namespace pixelscale_test

// Without a hook the call answers 0 and leaves the output alone. A hook that answers 0 has its
// pixels kept; when it fails, its code is returned but the row is still converted by the built-in
// code.
TEST(PixelConversions, ThirtyTwoBitRowsGoThroughTheHook) {
    const uint8_t cmyk[8] = {200, 0, 0, 100, 0, 0, 0, 0};
    uint32_t out[2] = {1, 1};
    SetPixelConversionHook(nullptr);
    EXPECT_EQ(CMYK8ToRGB32Row(cmyk, out, 2), 0);
    EXPECT_EQ(out[0], 1u);  // nothing converted without a hook

    SetPixelConversionHook(pixelscale_test::GreyHook);
    EXPECT_EQ(CMYK8ToRGB32Row(cmyk, out, 2), 0);
    EXPECT_EQ(out[0], 0x80808000u);

    SetPixelConversionHook(pixelscale_test::FailingHook);
    EXPECT_EQ(CMYK8ToRGB32Row(cmyk, out, 2), 5);
    // Built-in layout: red in bits 8-15, green 16-23, blue 24-31.
    EXPECT_EQ(out[0], (0u << 8) | (155u << 16) | (155u << 24));
    EXPECT_EQ(out[1], 0xFFFFFF00u);
    SetPixelConversionHook(nullptr);
}

TEST(MulDivSat16, DivisionByZeroRaises) {
    EXPECT_THROW(MulDivSat16(1, 1, 0, 0), ExceptionRec);
}

}  // namespace
}  // namespace iw
