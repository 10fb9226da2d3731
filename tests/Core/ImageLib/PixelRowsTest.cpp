// Pixel-row routines: sub-sampling, box sums and averages (with sums that
// do not wrap for large factors), the transfer table's bounds, and the
// internal-check error.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "Core/Object/Assert.h"
#include "Core/Object/Object.h"
#include "Core/ImageLib/PixelRows.h"
#include "Core/Resources/LanguageLibraries.h"

namespace {

TEST(PixelRows, SamplingTakesEveryStepthPixel) {
    std::vector<uint8_t> src(64);
    std::iota(src.begin(), src.end(), uint8_t(0));
    std::vector<uint8_t> out(16, 0xEE);
    // Four samples at step 3 come from bytes 0, 3, 6 and 9; the fifth output byte keeps its 0xEE,
    // so nothing is written past the count.
    iw::SampleBytes(src.data(), 4, out.data(), 3);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5), (std::vector<uint8_t>{0, 3, 6, 9, 0xEE}));
    iw::SampleRGB(src.data(), 2, out.data(), 2);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), (std::vector<uint8_t>{0, 1, 2, 6, 7, 8}));
    // The step counts whole pixels, not bytes: with step 3 the second RGBA pixel starts at byte 3
    // * 4 = 12.
    iw::SampleRGBA(src.data(), 2, out.data(), 3);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), (std::vector<uint8_t>{0, 1, 2, 3, 12, 13, 14, 15}));
    iw::SamplePixels(src.data(), 3, out.data(), 2, 2);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), (std::vector<uint8_t>{0, 1, 4, 5, 8, 9}));
}

TEST(PixelRows, BoxSumsAverageOverKRowsOfKPixels) {
    struct Case {
        const char* label;
        int16_t k;
        uint8_t value;
    } cases[] = {{"k 2 of white", 2, 255}, {"k 3", 3, 100}, {"k 17 would wrap 16-bit sums", 17, 255},
                 {"k 40", 40, 201}};
    // Each row holds two boxes of k pixels. SumSamples1 adds to what the sums already hold, so
    // they start at zero and take k rows before AverageSamples divides by k * k. For k 17 and
    // white a sum reaches 289 * 255 = 73695, more than 16 bits can hold.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> row(size_t(c.k) * 2, c.value);
        std::vector<uint32_t> sums(2, 0);
        for (int r = 0; r < c.k; ++r)
            iw::SumSamples1(row.data(), 2, sums.data(), c.k);
        uint8_t out[2] = {0, 0};
        iw::AverageSamples(out, 2, sums.data(), c.k);
        EXPECT_EQ(out[0], c.value);
        EXPECT_EQ(out[1], c.value);
    }
    // With k 2 the divisor is 4, and 1020 / 4 = 255.
    uint32_t sum = 1020;
    uint8_t avg = 0;
    iw::AverageSamples(&avg, 1, &sum, 2);
    EXPECT_EQ(avg, 255);
    uint8_t untouched = 7;
    iw::AverageSamples(&untouched, 1, &sum, 0);
    EXPECT_EQ(untouched, 7) << "k = 0 writes nothing";
    // Three and four channels keep their own sums.
    const uint8_t rgb[] = {10, 20, 30, 12, 22, 32};
    uint32_t sums3[3] = {};
    // One box of two pixels: the first channel sums to 10 + 12 = 22, the third to 30 + 32 = 62.
    iw::SumSamples3(rgb, 1, sums3, 2);
    EXPECT_EQ(sums3[0], 22u);
    EXPECT_EQ(sums3[2], 62u);
    const uint8_t rgba[] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t sums4[4] = {};
    iw::SumSamples4(rgba, 1, sums4, 2);
    EXPECT_EQ(sums4[3], 12u);
}

TEST(PixelRows, TheTransferTableIsReadAtZeroToItsLength) {
    // The length passed below is the highest index, not the number of entries, so a length of 200
    // needs 201 entries.
    std::vector<uint8_t> table(201);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = uint8_t(i + 10);
    int16_t values[] = {250, -5, 0, 200, 199, 32767, -32768};
    // Values are clamped to 0..200 and replaced in place by their table entry: 250 reads entry 200
    // and becomes 210, -5 reads entry 0 and becomes 10.
    iw::ApplyByteTable(7, values, table.data(), 200);
    EXPECT_EQ(std::vector<int16_t>(values, values + 7), (std::vector<int16_t>{210, 10, 10, 210, 209, 210, 10}));
    // The program's tone table is the identity over the grey-map scale:
    // a level keeps its value, one beyond the scale is held at its end.
    ASSERT_TRUE(iw::LoadProgramModule());
    int16_t kept[] = {5, 300};
    iw::ApplyTransferResource(2, kept);
    EXPECT_EQ(kept[0], 5);
    EXPECT_EQ(kept[1], 200);
}

TEST(PixelRows, TheInternalCheckRaisesMinusOneWithContextZero) {
    try {
        iw::RaiseAssertion(__FILE__, __LINE__, "check");
        // Reached only if RaiseAssertion returns instead of throwing.
        FAIL();
    } catch (const iw::ExceptionRec& e) {
        EXPECT_EQ(e.code(), -1);
        EXPECT_EQ(e.context(), 0);
    }
}

}  // namespace
