// Row utilities and colour reduction: differencing against a plain
// reference, thresholding phases, bit gathering, greys and the diffused
// reduction.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Core/ImageLib/PixelRows.h"

namespace iw {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(RowUtilities, DifferencingRoundTripsAndMatchesThePlainForm) {
    std::mt19937 random(145);
    for (uint16_t s : {1, 2, 3, 4, 5}) {
        for (uint16_t n : {1, 2, 3, 7, 8, 9, 16, 17, 100}) {
            Bytes row(size_t{n} * s);
            for (uint8_t& b : row)
                b = static_cast<uint8_t>(random());
            // The plain form: each sample minus the one s before, from the end.
            Bytes plain = row;
            for (size_t i = plain.size(); i-- > s;)
                plain[i] = static_cast<uint8_t>(row[i] - row[i - s]);
            Bytes general = row;
            PredictRow(n, s, general.data());
            EXPECT_EQ(general, plain) << s << " " << n;
            EXPECT_EQ(Bytes(general.begin(), general.begin() + s), Bytes(row.begin(), row.begin() + s));
            if (s == 1 || s == 3 || s == 4) {
                Bytes grouped = row;
                (s == 1 ? PredictRow1 : s == 3 ? PredictRow3 : PredictRow4)(n, grouped.data());
                EXPECT_EQ(grouped, plain) << s << " " << n;
                Bytes back = plain;
                (s == 1 ? UnpredictRow1 : s == 3 ? UnpredictRow3 : UnpredictRow4)(n, back.data());
                EXPECT_EQ(back, row) << s << " " << n;
            }
            UnpredictRow(n, s, general.data());
            EXPECT_EQ(general, row) << s << " " << n;
        }
    }
    Bytes nothing = {5, 6};
    PredictRow(0, 1, nothing.data());
    EXPECT_EQ(nothing, (Bytes{5, 6}));
}

TEST(RowUtilities, ThresholdingGathersAndGreys) {
    // A tile of width 20: row r holds thresholds 100 x r + entry, the last
    // 16 entries repeating the first.
    const uint16_t width = 20;
    std::vector<uint16_t> tile(2 * (width + 16));
    for (int r = 0; r < 2; ++r)
        for (int e = 0; e < width + 16; ++e)
            tile[r * (width + 16) + e] = static_cast<uint16_t>(100 * r + e % width);
    // Samples equal to their index: above the threshold where the phase
    // puts a smaller one.
    std::vector<uint16_t> samples(32);
    for (int i = 0; i < 32; ++i)
        samples[i] = static_cast<uint16_t>(i % 16 + 5);
    uint8_t out[5] = {0, 0, 0, 0, 0xEE};
    ThresholdRow16(samples.data(), out, 32, width, 0, width - 1, tile.data());
    // Group 1 from phase 19: thresholds 19, 0, 1, ... (sample 5 > 19 no; 6 > 0 yes ...).
    EXPECT_EQ(out[0] >> 7, 0);
    EXPECT_EQ((out[0] >> 6) & 1, 1);
    // Group 2 continues at phase 15: thresholds 15..19, 0.. against 5..20.
    uint32_t expected = 0;
    for (int k = 0; k < 16; ++k)
        if (samples[16 + k] > (15 + k) % width)
            expected |= 0x8000u >> k;
    EXPECT_EQ(out[2], expected >> 8);
    EXPECT_EQ(out[3], expected & 0xFF);
    EXPECT_EQ(out[4], 0xEE);
    // Nine pixels write two bytes only.
    uint8_t small[3] = {0, 0, 0xEE};
    ThresholdRow16(samples.data(), small, 9, width, 1, 0, tile.data());
    EXPECT_EQ(small[2], 0xEE);
    EXPECT_EQ(small[0], 0);  // every sample below 100

    const uint8_t source[] = {0xFF, 0x00, 0x80, 0x01};
    const uint8_t advances[] = {0, 2, 1};
    const uint8_t masks[] = {0x01, 0x80, 0x01};
    uint8_t bits = 0xFF;
    GatherBits(source, &bits, 3, advances, masks);
    EXPECT_EQ(bits, 0b11100000);

    const uint8_t white[] = {255, 255, 255};
    EXPECT_EQ(Luma3(white), 255);
    Bytes rgb = {255, 255, 255, 0, 255, 0};
    GreyRowRGB8(2, rgb.data());
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 179);
    std::vector<uint16_t> wide = {0, 255, 255, 255};
    GreyRowRGB16(1, wide.data());
    EXPECT_EQ(wide[0], 255);
    Bytes nibbles(4);
    const uint8_t packed[] = {0xA5, 0x3C};
    ExpandNibbles(2, packed, nibbles.data());
    EXPECT_EQ(nibbles, (Bytes{0xA0, 0x50, 0x30, 0xC0}));
}

TEST(ColourReduction, DiffusionGreysAndLayouts) {
    // A black-and-white palette and a 4-bit inverse table choosing by the
    // red channel's half.
    const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    Bytes inverse(4096);
    for (uint32_t i = 0; i < 4096; ++i)
        inverse[i] = (i >> 8) >= 8 ? 1 : 0;
    Bytes grey(4 * 8);
    for (int i = 0; i < 8; ++i)
        grey[4 * i + 1] = grey[4 * i + 2] = grey[4 * i + 3] = 128;
    Bytes out(8);
    ASSERT_EQ(ReduceRowDiffused(4, 8, grey.data(), inverse.data(), palette, out.data()), 0);
    EXPECT_EQ(out, (Bytes{1, 0, 1, 0, 1, 0, 1, 0}));
    ASSERT_EQ(ReduceRow(4, 8, grey.data(), inverse.data(), out.data()), 0);
    EXPECT_EQ(out, Bytes(8, 1));
    EXPECT_EQ(ReduceRowDiffused(6, 8, grey.data(), inverse.data(), palette, out.data()), 0x5101);
    // Counts are 16-bit: 65536 is 0 and writes nothing.
    out.assign(8, 9);
    ReduceRow(4, static_cast<uint16_t>(65536), grey.data(), inverse.data(), out.data());
    EXPECT_EQ(out, Bytes(8, 9));

    Bytes green = {0, 0, 255, 0};
    GreyRow(1, green.data());
    EXPECT_EQ(green, (Bytes{0, 179, 179, 179}));

    EXPECT_EQ(CheckCompression(0), 0);
    EXPECT_EQ(CheckCompression(4), 0);
    EXPECT_EQ(CheckCompression(3), 0x4001);
    EXPECT_EQ(CheckCompression(5), 0x5101);
    Bytes interleaved = {1, 2, 3, 9, 4, 5, 6, 9};
    Bytes picked(6);
    ASSERT_EQ(PickSamples(3, 1, 2, interleaved.data(), picked.data()), 0);
    EXPECT_EQ(picked, (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(PickSamples(2, 0, 2, interleaved.data(), picked.data()), 0x5101);
    Bytes alpha = {200, 50, 128};  // grey 200 and 50 at alpha 128: onto white
    ASSERT_EQ(ApplyAlphaSample(8, 1, 1, alpha.data()), 0);
    EXPECT_EQ(alpha[0], 128 + 127);
    Bytes xrgb(8);
    const Bytes rgb = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(RGBToXRGB(3, 2, rgb.data(), xrgb.data()), 0);
    EXPECT_EQ(xrgb, (Bytes{0, 1, 2, 3, 0, 4, 5, 6}));
    const uint16_t map[6] = {0x1000, 0xFF00, 0x2000, 0x0000, 0x3000, 0x8000};
    const uint8_t indices[] = {1, 0};
    IndexedToRGB(1, 2, indices, map, xrgb.data());
    EXPECT_EQ(xrgb, (Bytes{0, 0xFF, 0x00, 0x80, 0, 0x10, 0x20, 0x30}));
    // Grey with alpha, a gap byte after each pixel; a CMYK image is refused.
    const Bytes greyAlpha = {200, 128, 9, 10, 255, 9};
    Bytes prepared(4);
    ASSERT_EQ(PrepareAlphaSamples(0, 8, 1, true, 1, 2, greyAlpha.data(), prepared.data()), 0);
    EXPECT_EQ(prepared[0], 255);
    EXPECT_EQ(prepared[2], 10);
    EXPECT_EQ(PrepareAlphaSamples(5, 8, 4, false, 0, 2, greyAlpha.data(), prepared.data()), 0x5101);
    const uint16_t points[2] = {0, 65535};
    const std::vector<uint16_t> table = BuildRampTable(2, 2, points);
    ASSERT_EQ(table.size(), 12u);
    EXPECT_EQ(table[3], 65535);
    EXPECT_EQ(table[4], 0);
    EXPECT_EQ(table[11], 65535);
    EXPECT_TRUE(BuildRampTable(9, 2, points).empty());
    const uint16_t first[3] = {65535, 0, 0}, second[3] = {0, 0, 65535};
    const uint16_t weights[2] = {65534, 0};
    uint16_t ramp[6];
    DuotoneRamp(2, first, second, weights, ramp);
    EXPECT_EQ(ramp[0], 65535);
    EXPECT_EQ(ramp[1], 0);
    EXPECT_EQ(ramp[5], 65535);
}

}  // namespace
}  // namespace iw
