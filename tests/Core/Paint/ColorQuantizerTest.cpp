// The colour quantiser: box statistics against brute force over the
// pixels, the palette cap, the white entry, grouping and the pixel remap.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "Core/Paint/ColorQuantizer.h"

namespace iw {
namespace {

// A 15-bit image of 5-bit levels.
struct Image15 {
    int32_t width, height;
    std::vector<uint16_t> pixels;
    Image15(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w * h)) {}
    static uint16_t Pixel(int r, int g, int b) { return static_cast<uint16_t>((r << 10) | (g << 5) | b); }
    void Fill(QuantizeRequest* request) {
        request->image.rowBytes = width * 2;
        request->image.right = width << 16;
        request->image.bottom = height << 16;
        request->image.base = reinterpret_cast<uint8_t*>(pixels.data());
        request->format = kQuantizeFormat15;
    }
};

// The variance of the pixels whose levels fall in the box, summed over the
// three channels of the values 8 x level + 4.
double BruteVariance(const Image15& image, const QuantizeBox& box) {
    double n = 0, sum[3] = {};
    for (uint16_t p : image.pixels) {
        const int level[3] = {((p >> 10) & 31) + 1, ((p >> 5) & 31) + 1, (p & 31) + 1};
        if (level[0] <= box.r0 || level[0] > box.r1 || level[1] <= box.g0 || level[1] > box.g1 ||
            level[2] <= box.b0 || level[2] > box.b1)
            continue;
        n += 1;
        for (int c = 0; c < 3; ++c) {
            const double v = 8 * (level[c] - 1) + 4;
            sum[c] += v;
        }
    }
    if (n == 0)
        return 0;
    double variance = 0;
    for (uint16_t p : image.pixels) {
        const int level[3] = {((p >> 10) & 31) + 1, ((p >> 5) & 31) + 1, (p & 31) + 1};
        if (level[0] <= box.r0 || level[0] > box.r1 || level[1] <= box.g0 || level[1] > box.g1 ||
            level[2] <= box.b0 || level[2] > box.b1)
            continue;
        for (int c = 0; c < 3; ++c) {
            const double d = 8 * (level[c] - 1) + 4 - sum[c] / n;
            variance += d * d;
        }
    }
    return variance;
}

TEST(ColorQuantizerTest, BoxVariancesMatchBruteForce) {
    std::mt19937 random(39);
    for (int trial = 0; trial < 6; ++trial) {
        Image15 image(7 + trial, 5);
        std::uniform_int_distribution<int> level(trial % 2 ? 0 : 10, trial % 2 ? 31 : 14);
        for (auto& p : image.pixels)
            p = Image15::Pixel(level(random), level(random), level(random));
        QuantizeRequest request;
        image.Fill(&request);
        QuantizerState state;
        QuantizerAlloc(&state, false, image.height);
        QuantizerHistogram(&state, request);
        QuantizerMoments(&state);
        std::uniform_int_distribution<int> bound(0, 32);
        for (int b = 0; b < 40; ++b) {
            QuantizeBox box;
            std::tie(box.r0, box.r1) = std::minmax(bound(random), bound(random));
            std::tie(box.g0, box.g1) = std::minmax(bound(random), bound(random));
            std::tie(box.b0, box.b1) = std::minmax(bound(random), bound(random));
            if (b == 0)
                box = QuantizeBox{0, 32, 0, 32, 0, 32, 0};
            EXPECT_NEAR(QuantizerVariance(&state, box), BruteVariance(image, box), 1e-6) << trial << " " << b;
        }
        // The cut boxes share the pixels out: every pixel lies in exactly
        // one of them.
        QuantizeBox boxes[256];
        const int32_t count = QuantizerCut(&state, boxes, 12, nullptr);
        EXPECT_LE(count, 12);
        for (uint16_t p : image.pixels) {
            const int level[3] = {((p >> 10) & 31) + 1, ((p >> 5) & 31) + 1, (p & 31) + 1};
            int holders = 0;
            for (int32_t k = 0; k < count; ++k)
                holders += level[0] > boxes[k].r0 && level[0] <= boxes[k].r1 && level[1] > boxes[k].g0 &&
                           level[1] <= boxes[k].g1 && level[2] > boxes[k].b0 && level[2] <= boxes[k].b1;
            EXPECT_EQ(holders, 1);
        }
        QuantizerFree(&state);
    }
}

TEST(ColorQuantizerTest, PaletteIsCappedAndKeepsAWhiteEntry) {
    // Many colours: 300 asked, at most 254 boxes and the added white entry.
    Image15 image(64, 64);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(0, 30);
    for (auto& p : image.pixels)
        p = Image15::Pixel(level(random), level(random), level(random));
    QuantizeRequest request;
    image.Fill(&request);
    request.colors = 300;
    EXPECT_FALSE(QuantizeColors(&request));
    EXPECT_LE(request.lastIndex, 254);
    EXPECT_GT(request.lastIndex, 200);

    // One flat colour: one box, and a white entry holding its colour.
    Image15 flat(5, 3);
    std::fill(flat.pixels.begin(), flat.pixels.end(), Image15::Pixel(3, 9, 20));
    QuantizeRequest one;
    flat.Fill(&one);
    one.colors = 16;
    one.remap = 1;
    QuantizeColors(&one);
    EXPECT_EQ(one.lastIndex, 1);
    EXPECT_EQ(std::make_tuple(one.paletteRed[1], one.paletteGreen[1], one.paletteBlue[1]),
              std::make_tuple(28, 76, 164));
    EXPECT_EQ(std::make_tuple(one.paletteRed[0], one.paletteGreen[0], one.paletteBlue[0]),
              std::make_tuple(255, 255, 255));
    // The pixels are the white entry's index, inverted; the rows are halved.
    EXPECT_EQ(one.image.rowBytes, 5);
    const auto* bytes = reinterpret_cast<const uint8_t*>(flat.pixels.data());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(bytes[y * 5 + x], 254);
}

TEST(ColorQuantizerTest, LightestEntryBecomesIndexZero) {
    // Dark pixels and light ones (level 31: 252 in every channel).
    Image15 image(4, 4);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = i % 3 == 0 ? Image15::Pixel(31, 31, 31) : Image15::Pixel(2, 4, 6);
    const std::vector<uint16_t> before = image.pixels;
    QuantizeRequest request;
    image.Fill(&request);
    request.colors = 2;
    request.remap = 1;
    QuantizeColors(&request);
    EXPECT_EQ(request.lastIndex, 1);
    EXPECT_EQ(std::make_tuple(request.paletteRed[0], request.paletteGreen[0], request.paletteBlue[0]),
              std::make_tuple(252, 252, 252));
    EXPECT_EQ(std::make_tuple(request.paletteRed[1], request.paletteGreen[1], request.paletteBlue[1]),
              std::make_tuple(20, 36, 52));
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.pixels.data());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(bytes[i], before[i] == Image15::Pixel(31, 31, 31) ? 255 : 254) << i;
}

TEST(ColorQuantizerTest, EightBitPixelsAndGrouping) {
    // 8-bit pixels through level tables: byte b has levels (b / 8, 31 - b / 8,
    // b % 32) at index 255 - b.
    uint8_t red[256], green[256], blue[256];
    for (int b = 0; b < 256; ++b) {
        red[255 - b] = static_cast<uint8_t>(b / 8);
        green[255 - b] = static_cast<uint8_t>(31 - b / 8);
        blue[255 - b] = static_cast<uint8_t>((b * 7) % 32);
    }
    std::vector<uint8_t> pixels(32 * 8);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i);
    QuantizeRequest request;
    request.image.rowBytes = 32;
    request.image.right = 32 << 16;
    request.image.bottom = 8 << 16;
    request.image.base = pixels.data();
    request.levelRed = red;
    request.levelGreen = green;
    request.levelBlue = blue;
    request.colors = 20;
    request.grouping = 1;
    request.remap = 1;
    ASSERT_TRUE(QuantizeColors(&request));
    const int32_t size = request.lastIndex + 1;
    EXPECT_EQ(size, 21);  // 20 boxes, none white: an added white entry
    EXPECT_EQ(request.entryGroups[0], 0);
    EXPECT_EQ(request.groupRepresentatives[0], 0);
    std::set<int> groups;
    for (int32_t k = 1; k < size; ++k) {
        EXPECT_GE(request.entryGroups[k], 1);
        EXPECT_LE(request.entryGroups[k], 5);
        groups.insert(request.entryGroups[k]);
    }
    EXPECT_GE(groups.size(), 2u);
    for (int g = 1; g <= 5; ++g)
        EXPECT_LT(request.groupRepresentatives[g], size);
    // Every pixel became an inverted index of the palette; the row bytes
    // stay.
    EXPECT_EQ(request.image.rowBytes, 32);
    for (uint8_t p : pixels)
        EXPECT_LT(255 - p, size);
    // Without grouping mode, nothing is grouped.
    std::vector<uint8_t> again(32 * 8, 10);
    request.image.base = again.data();
    request.grouping = 0;
    EXPECT_FALSE(QuantizeColors(&request));
}

}  // namespace
}  // namespace iw
