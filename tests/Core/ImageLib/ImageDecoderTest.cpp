// Row conversion through the image decoder: small TIFFs written from the
// layout, rows compared with values worked out from the written samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Core/ImageLib/ImageDecoder.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "support/ImageFiles.h"

namespace iw {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Field;
using test::MakeTiff;

// The file is built twice. The first pass only measures it, with 0 as the strip offset. A single
// LONG takes the same room whatever its value, so the second pass has the same size and the strip
// appended behind it starts exactly at the offset in tag 273.
Bytes TiffWithStrip(std::vector<Field> fields, const Bytes& strip) {
    fields.push_back({273, 4, {0}});
    fields.push_back({279, 4, {static_cast<uint32_t>(strip.size())}});
    // TIFF wants directory entries in ascending tag order, and callers pass tags on both sides of
    // the two added here, such as 262 and 320.
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    const size_t size = MakeTiff(fields, false).size();
    for (Field& f : fields)
        if (f.tag == 273)
            f.values = {static_cast<uint32_t>(size)};
    Bytes file = MakeTiff(fields, false);
    file.insert(file.end(), strip.begin(), strip.end());
    return file;
}

// Keeps the file's bytes alive for as long as the image and decoder read them. The file member
// points into data, and the readers get the address of file, so an object has to stay where it was
// constructed. The status is that of the first call to fail, and the decoder is usable only when
// it is 0.
struct Decoded {
    explicit Decoded(Bytes bytes) : data(std::move(bytes)) {
        file = {data.data(), data.size()};
        uint32_t type = 0;
        status = RasterOpenImage(nullptr, &image, MemoryFileIO(&file), &type);
        if (!status)
            status = ImageDecoderOpen(image, MemoryFileIO(&file), &decoder);
    }
    ~Decoded() {
        if (image)
            RasterCloseImage(image);
    }
    // Rows first..first+rows-1, pixels x..x+count-1, depth bytes a pixel.
    uint16_t Convert(uint32_t row, uint32_t rows, uint32_t x, uint16_t count, uint16_t depth, std::vector<Bytes>* out) {
        // Depth counts bits here: 9 pixels at depth 8 get 9 bytes and a tenth that must keep its
        // 0xEE, which shows a write past the end.
        out->assign(rows, Bytes(size_t{count} * depth / 8 + 1, 0xEE));
        std::vector<uint8_t*> pointers;
        for (Bytes& r : *out)
            pointers.push_back(r.data());
        return ConvertRows(&decoder, row, rows, x, count, depth, pointers.data());
    }
    Bytes data;
    MemoryIOFile file;
    Handle image = nullptr;
    ImageDecoder decoder;
    uint16_t status = 0;
};

TEST(ConvertRows, SmallSamplesArePassedOnOrMappedThroughTheColourTable) {
    // A fixed seed gives the same samples and colour maps on every run.
    std::mt19937 random(22);
    for (uint16_t bits : {1, 4, 8}) {
        const uint32_t width = 13, height = 5;
        // Rows are padded to whole bytes: 13 pixels take 2 bytes at 1 bit, 7 at 4 bits and 13 at 8
        // bits.
        const uint32_t rowBytes = (width * bits + 7) / 8;
        Bytes strip(rowBytes * height);
        for (uint8_t& b : strip)
            b = static_cast<uint8_t>(random());
        // Reads a sample straight from the strip, highest bits first. At 4 bits, x = 3 is bit 12:
        // byte 1, shifted by 8 - 4 - 4 = 0, so the low half of that byte.
        auto sample = [&](uint32_t x, uint32_t y) {
            const uint32_t bit = x * bits;
            return (strip[y * rowBytes + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        };
        // Grey: depth 8 gives the samples, depth 32 the samples stretched.
        Decoded grey(TiffWithStrip({{256, 3, {width}}, {257, 3, {height}}, {258, 3, {bits}}, {262, 3, {1}}}, strip));
        ASSERT_EQ(grey.status, 0) << bits;
        std::vector<Bytes> rows;
        // Starts at row 1 and pixel 2, so at 1 and 4 bits the source position is not simply the
        // pixel number in bytes.
        ASSERT_EQ(grey.Convert(1, 3, 2, 9, 8, &rows), 0);
        for (uint32_t r = 0; r < 3; ++r) {
            for (uint32_t i = 0; i < 9; ++i)
                ASSERT_EQ(rows[r][i], sample(2 + i, 1 + r)) << bits;
            EXPECT_EQ(rows[r][9], 0xEE);  // nothing past the pixels
        }
        ASSERT_EQ(grey.Convert(4, 1, 0, 13, 32, &rows), 0);
        for (uint32_t i = 0; i < 13; ++i) {
            // The largest sample becomes 255: at 4 bits, 5 gives 5 * 255 / 15 = 85, and 8-bit
            // samples stay as they are.
            const uint8_t v = static_cast<uint8_t>(sample(i, 4) * 255 / ((1u << bits) - 1));
            EXPECT_EQ(Bytes(rows[0].begin() + 4 * i, rows[0].begin() + 4 * i + 4), (Bytes{0, v, v, v})) << bits;
        }
        // Palette: the colour map's high bytes.
        std::vector<uint32_t> map(3u << bits);
        for (uint32_t& m : map)
            m = static_cast<uint32_t>(random() & 0xFFFF);
        Decoded palette(TiffWithStrip(
            {{256, 3, {width}}, {257, 3, {height}}, {258, 3, {bits}}, {262, 3, {3}}, {320, 3, map}}, strip));
        ASSERT_EQ(palette.status, 0) << bits;
        ASSERT_EQ(palette.Convert(0, 5, 0, 13, 32, &rows), 0);
        // The map holds all reds, then all greens, then all blues. At 4 bits the blue of sample 5
        // is entry 2 * 16 + 5 = 37.
        const uint32_t entries = 1u << bits;
        for (uint32_t r = 0; r < 5; ++r)
            for (uint32_t i = 0; i < 13; ++i)
                for (uint32_t k = 0; k < 3; ++k)
                    ASSERT_EQ(rows[r][4 * i + 1 + k], map[k * entries + sample(i, r)] >> 8) << bits;
    }
}

TEST(ConvertRows, AlphaIsAppliedOntoWhiteAndOtherSamplesDropped) {
    // Two pixels of RGB with associated alpha (338 = 1), then with an
    // unspecified sample (338 = 0).
    const Bytes strip = {200, 100, 0, 128, 10, 20, 30, 255};
    Decoded alpha(TiffWithStrip({{256, 3, {2}}, {257, 3, {1}}, {258, 3, {8, 8, 8, 8}}, {262, 3, {2}},
                                 {277, 3, {4}}, {338, 3, {1}}},
                                strip));
    ASSERT_EQ(alpha.status, 0);
    std::vector<Bytes> rows;
    // In the first pixel a is 128: 200 is held to 128 and gives 255, 100 gives 227 and 0 gives
    // 127. The second has a = 255 and comes out unchanged.
    ASSERT_EQ(alpha.Convert(0, 1, 0, 2, 32, &rows), 0);
    // min(channel, a) + 255 - a.
    EXPECT_EQ(Bytes(rows[0].begin(), rows[0].begin() + 8), (Bytes{0, 255, 227, 127, 0, 10, 20, 30}));
    // Same strip and fields except for the value of 338, so the different pixels can come only
    // from that tag.
    Decoded other(TiffWithStrip({{256, 3, {2}}, {257, 3, {1}}, {258, 3, {8, 8, 8, 8}}, {262, 3, {2}},
                                 {277, 3, {4}}, {338, 3, {0}}},
                                strip));
    ASSERT_EQ(other.status, 0);
    ASSERT_EQ(other.Convert(0, 1, 0, 2, 32, &rows), 0);
    EXPECT_EQ(Bytes(rows[0].begin(), rows[0].begin() + 8), (Bytes{0, 200, 100, 0, 0, 10, 20, 30}));
    // Depths the layout does not give, and other depths.
    EXPECT_EQ(other.Convert(0, 1, 0, 2, 8, &rows), 0x5101);
    EXPECT_EQ(other.Convert(0, 1, 0, 2, 16, &rows), 0x5101);
    // A count of zero succeeds without touching the row, whose single byte is still the filler.
    EXPECT_EQ(other.Convert(0, 1, 0, 0, 32, &rows), 0);
    EXPECT_EQ(rows[0][0], 0xEE);
    // Rows and pixels outside the image.
    EXPECT_EQ(other.Convert(1, 1, 0, 2, 32, &rows), 0x5101);
    // Pixel 1 exists, but two pixels from there end at 3 in an image 2 wide.
    EXPECT_EQ(other.Convert(0, 1, 1, 2, 32, &rows), 0x5101);
}

}  // namespace
}  // namespace iw
