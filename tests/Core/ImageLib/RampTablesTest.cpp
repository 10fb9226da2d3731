/*
 * Checks the table helpers for ramps, table resizing, byte inversion, palettes and pixel packing
 * against small tables worked out by hand. The tests work on local buffers and share no state, so
 * their order does not matter. Where a call must write nothing, the buffer starts with known
 * values that have to survive. One longer curve is held against interpolation in double precision
 * instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Core/ImageLib/RampTables.h"

namespace iw {
namespace {

TEST(Ramp16, RisingAndFalling) {
    struct Case {
        const char* label;
        uint16_t n, a, b;
        std::vector<uint16_t> expected;
    };
    // The exact step is 16383.75, so the middle offset is 32767.5. It counts as 32768 in both
    // directions: rising gives 32768, falling gives 65535 - 32768 = 32767, so a falling ramp is
    // not the rising one reversed. A single entry takes the start value and ignores the end.
    const Case cases[] = {
        {"five rising", 5, 0, 65535, {0, 16384, 32768, 49151, 65535}},
        {"five falling", 5, 65535, 0, {65535, 49151, 32767, 16384, 0}},
        {"one entry", 1, 7, 9, {7}},
        {"flat", 3, 100, 100, {100, 100, 100}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> out(c.n);
        Ramp16(out.data(), c.n, c.a, c.b);
        EXPECT_EQ(out, c.expected) << c.label;
    }
    uint16_t untouched = 42;
    Ramp16(&untouched, 0, 1, 2);
    EXPECT_EQ(untouched, 42);
}

TEST(Ramp8, RisingAndFalling) {
    std::vector<uint8_t> three(3), four(4);
    Ramp8(three.data(), 3, 255, 0);
    Ramp8(four.data(), 4, 0, 255);
    EXPECT_EQ(three, (std::vector<uint8_t>{255, 127, 0}));
    EXPECT_EQ(four, (std::vector<uint8_t>{0, 85, 170, 255}));
}

TEST(Ramp8, LongRampsReachTheirEnds) {
    std::vector<uint8_t> out(40000);
    // Step number times difference reaches 39999 * 190 = 7599810 here, far beyond 16 bits, and the
    // count itself is above 32767, so narrow arithmetic would break the order or miss the end
    // value.
    Ramp8(out.data(), 40000, 10, 200);
    EXPECT_EQ(out.front(), 10);
    EXPECT_EQ(out.back(), 200);
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_GE(out[i], out[i - 1]) << i;
}

TEST(SignedRamp16, RoundsHalvesAwayFromZero) {
    std::vector<int16_t> four(4), three(3);
    SignedRamp16(four.data(), 4, 0, -10);
    // Halfway from -100 to 101 is 0.5, which must give 1; truncation or rounding to even would
    // give 0.
    SignedRamp16(three.data(), 3, -100, 101);
    EXPECT_EQ(four, (std::vector<int16_t>{0, -3, -7, -10}));
    EXPECT_EQ(three, (std::vector<int16_t>{-100, 1, 101}));
}

TEST(SignedRamp16, ClampsAndIgnoresEmptyCounts) {
    std::vector<int16_t> out(2);
    // The lowest result is -32767, not -32768, so that an entry can be negated within int16_t.
    SignedRamp16(out.data(), 2, -32768, 32767);
    EXPECT_EQ(out, (std::vector<int16_t>{-32767, 32767}));
    int16_t untouched = 5;
    SignedRamp16(&untouched, 0, 1, 2);
    SignedRamp16(&untouched, -3, 1, 2);
    EXPECT_EQ(untouched, 5);
}

TEST(InterpolateRamp16, ExpandsLinearly) {
    const uint16_t two[] = {0, 1000};
    std::vector<uint16_t> five(5);
    InterpolateRamp16(2, two, 5, five.data());
    EXPECT_EQ(five, (std::vector<uint16_t>{0, 250, 500, 750, 1000}));

    // Against the exact linear interpolation, rounded to nearest.
    const uint16_t curve[] = {0, 65535, 100, 40000, 65535};
    std::vector<uint16_t> out(256);
    InterpolateRamp16(5, curve, 256, out.data());
    for (int i = 0; i < 256; ++i) {
        const double pos = i * 4.0 / 255.0;
        // At i = 255 the position is exactly 4.0. The limit of 3 keeps curve[k + 1] on the last
        // entry, and the fraction of 1.0 then yields that entry.
        const int k = std::min(3, static_cast<int>(pos));
        const double expected = curve[k] + (curve[k + 1] - curve[k]) * (pos - k);
        EXPECT_NEAR(out[i], expected, 1.0) << i;
    }
}

TEST(InterpolateRamp16, ShrinkingStaysBetweenTheEntries) {
    // Seven entries onto three: the middle entry lies on source entry 3.
    const uint16_t curve[] = {0, 10, 20, 30, 40, 50, 60};
    std::vector<uint16_t> out(3);
    InterpolateRamp16(7, curve, 3, out.data());
    EXPECT_EQ(out, (std::vector<uint16_t>{0, 30, 60}));
    std::vector<uint16_t> four(4);
    InterpolateRamp16(7, curve, 4, four.data());
    EXPECT_EQ(four, (std::vector<uint16_t>{0, 20, 40, 60}));
}

TEST(InterpolateRamp16, CountsOfZeroOrOneDoNothing) {
    const uint16_t one[] = {9};
    uint16_t out[3] = {1, 2, 3};
    InterpolateRamp16(1, one, 3, out);
    InterpolateRamp16(3, out, 1, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
}

TEST(ResampleTable16, TakesTheNearestEntry) {
    const uint16_t source[] = {10, 20, 30, 40};
    std::vector<uint16_t> out(7);
    // Position i * 3 / 6 lies halfway between entries for odd i, and halves go to the later entry:
    // i = 1 is at 0.5 and takes 20.
    ResampleTable16(4, source, 7, out.data());
    EXPECT_EQ(out, (std::vector<uint16_t>{10, 20, 20, 30, 30, 40, 40}));
    std::vector<uint16_t> same(4);
    ResampleTable16(4, source, 4, same.data());
    EXPECT_EQ(same, (std::vector<uint16_t>{10, 20, 30, 40}));
    uint16_t single = 0;
    ResampleTable16(4, source, 1, &single);
    EXPECT_EQ(single, 10);
}

TEST(InvertBytes, Complements) {
    uint8_t bytes[] = {0, 1, 128, 255};
    InvertBytes(bytes, 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{255, 254, 127, 0}));
}

TEST(PaletteToColorMap, WritesPlanesOfRedsGreensBlues) {
    std::vector<uint8_t> triples(768);
    for (int i = 0; i < 256; ++i) {
        triples[3 * i] = static_cast<uint8_t>(i);
        triples[3 * i + 1] = static_cast<uint8_t>(255 - i);
        triples[3 * i + 2] = 7;
    }
    std::vector<uint16_t> map(768);
    // Bytes are scaled by 256, so 1 becomes 0x100. With 4 as the third argument a plane still has
    // 256 entries, hence green of entry 1 at 256 + 1.
    EXPECT_EQ(PaletteToColorMap(triples.data(), map.data(), 4, 256), 0);
    EXPECT_EQ(map[1], 0x100);
    EXPECT_EQ(map[256 + 1], 254 * 256);
    EXPECT_EQ(map[512 + 200], 7 * 256);

    std::vector<uint16_t> bilevel(6, 0xFFFF);
    // With 1 as the third argument a plane has two entries, six values in total. The 0xFFFF fill
    // would show a value that was not written.
    PaletteToColorMap(triples.data(), bilevel.data(), 1, 256);
    EXPECT_EQ(bilevel, (std::vector<uint16_t>{0, 256, 255 * 256, 254 * 256, 7 * 256, 7 * 256}));
}

TEST(XrgbToRgb, DropsTheFirstByte) {
    const uint8_t source[] = {9, 1, 2, 3, 9, 4, 5, 6};
    uint8_t out[6] = {};
    XrgbToRgb(source, out, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace iw
