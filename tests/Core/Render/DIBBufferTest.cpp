// Offscreen bitmaps and palettes: the layout chosen for each display depth
// (the 16-bit timing rule with timings handed in), shared palette records
// and their inverse tables, bitmaps made for a rectangle, a missing palette,
// and the raw packed-DIB operations checked against the bytes written from
// the layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Core/Render/DIBBuffer.h"
#include "platform/app.h"

namespace iw {
namespace {

class DIBBufferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void TearDown() override {
        SetDIBDisplayDepth(32);
        SetSystemPaletteMissing(false);
    }
};

TEST_F(DIBBufferTest, TheLayoutFollowsTheTimings) {
    // No timing: plat's 32-bit top-down layout.
    DIBFormatChoice c = ChooseDIBFormat(32, nullptr);
    EXPECT_EQ(c.format, kDibFormat32);
    EXPECT_FALSE(c.bottomUp);
    std::vector<std::pair<int16_t, bool>> tried;
    auto slow16 = [&](int16_t f, bool b) {
        tried.emplace_back(f, b);
        return f == kDibFormat24 ? 0x100 : 0x7100;
    };
    c = ChooseDIBFormat(16, slow16);
    EXPECT_EQ(c.format, kDibFormat24);
    ASSERT_EQ(tried.size(), 6u);
    EXPECT_EQ(tried[0], tried[1]);  // the warm-up run
    tried.clear();
    auto fast565 = [&](int16_t f, bool b) {
        tried.emplace_back(f, b);
        return f == kDibFormat565 && !b ? 0x10 : 0x200;
    };
    c = ChooseDIBFormat(16, fast565);
    EXPECT_EQ(c.format, kDibFormat565);
    EXPECT_FALSE(c.bottomUp);
    EXPECT_EQ(tried.size(), 5u);  // no 24-bit test
    const int bits[8] = {1, 2, 4, 8, 16, 16, 24, 32};
    for (int16_t f = 0; f < 8; ++f)
        EXPECT_EQ(DIBFormatBits(f), bits[f]);
}

TEST_F(DIBBufferTest, EqualColourListsShareOnePaletteRecord) {
    std::vector<plat::RgbQuad> colors(256);
    for (int i = 0; i < 256; ++i)
        colors[static_cast<size_t>(i)] = plat::RgbQuad{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                                       static_cast<uint8_t>(i / 2), 0};
    const int32_t before = PaletteRecordCount();
    PaletteRecord* a = FindOrAddPalette(colors);
    PaletteRecord* b = FindOrAddPalette(colors);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(PaletteRecordCount(), before + 1);
    // Each palette colour's own cell maps to a colour at distance 0 when
    // its levels sit on the grid.
    std::vector<plat::RgbQuad> grid = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}, {32, 64, 128, 0}};
    PaletteRecord* g = FindOrAddPalette(grid);
    EXPECT_EQ(g->inverse[0], 0);                         // black
    EXPECT_EQ(g->inverse[(15 << 8) | (15 << 4) | 15], 1);  // white
    EXPECT_EQ(g->inverse[(15 << 8)], 2);                 // pure red cell: the red entry
    EXPECT_EQ(g->inverse[(8 << 8) | (4 << 4) | 2], 3);
    ReleasePalette(g);
    ReleasePalette(b);
    EXPECT_EQ(PaletteRecordCount(), before + 1);
    ReleasePalette(a);
    EXPECT_EQ(PaletteRecordCount(), before);
}

TEST_F(DIBBufferTest, BitmapsForARectangleAndAMissingPalette) {
    DIBBuffer buffer;
    DIBBuffer::Init(&buffer);
    ASSERT_TRUE(DIBBuffer::Create(&buffer, plat::Rect{10, 20, 47, 41}));
    EXPECT_EQ(buffer.bits, 32);
    EXPECT_FALSE(buffer.bottomUp);
    EXPECT_EQ(buffer.width, 37);
    EXPECT_EQ(buffer.height, 21);
    EXPECT_EQ(buffer.rowBytes, 37 * 4);
    EXPECT_EQ(buffer.palette, nullptr);
    EXPECT_EQ(buffer.info.size(), 52u);
    DIBBuffer::SetUserWord(&buffer, 7);
    EXPECT_EQ(buffer.userWord, 7);
    DIBBuffer::Release(&buffer);
    // A palette display: 8 bits with the system palette, false without one.
    SetDIBDisplayDepth(8);
    ASSERT_TRUE(DIBBuffer::Create(&buffer, plat::Rect{0, 0, 5, 5}));
    EXPECT_EQ(buffer.bits, 8);
    EXPECT_NE(buffer.palette, nullptr);
    EXPECT_EQ(buffer.info.size(), 40u + 4 * 256);
    DIBBuffer::Release(&buffer);
    SetSystemPaletteMissing(true);
    EXPECT_FALSE(DIBBuffer::Create(&buffer, plat::Rect{0, 0, 5, 5}));
    DIBBuffer::Release(&buffer);
    SetDIBDisplayDepth(32);
    EXPECT_EQ(GetSystemPaletteRecord(), nullptr);
}

// A packed 8-bit DIB of w x h with a grey ramp palette.
std::vector<uint8_t> Dib8(int32_t w, int32_t h, uint8_t fill) {
    const int32_t row = ((w * 8 + 31) / 8) & ~3;
    std::vector<uint8_t> d(40 + 1024 + static_cast<size_t>(row * h), fill);
    std::fill(d.begin(), d.begin() + 40 + 1024, uint8_t{0});
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 40);
    put(4, static_cast<uint32_t>(w));
    put(8, static_cast<uint32_t>(h));
    d[12] = 1;
    d[14] = 8;
    put(20, static_cast<uint32_t>(row * h));
    return d;
}

TEST_F(DIBBufferTest, RawOperationsOnPackedDibs) {
    std::vector<uint8_t> d = Dib8(6, 3, 0);
    FillDIBBits(d, 0x5A);
    for (size_t i = 40 + 1024; i < d.size(); ++i)
        EXPECT_EQ(d[i], 0x5A);
    InvertDIBBits(d);
    for (size_t i = 40 + 1024; i < d.size(); ++i)
        EXPECT_EQ(d[i], 0xA5);
    for (size_t i = 0; i < 40 + 1024; ++i)
        if (i != 0 && i != 4 && i != 8 && i != 12 && i != 14 && i != 20 && i != 21) {
            EXPECT_EQ(d[i], 0) << i;
        }
    // A source whose pixel (x, y) holds 10 y + x, copied onto the
    // destination moved by (2, 1): a translation parallelogram.
    std::vector<uint8_t> src = Dib8(4, 3, 0);
    const size_t so = 40 + 1024;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            src[so + static_cast<size_t>((2 - y) * 4 + x)] = static_cast<uint8_t>(10 * y + x);
    std::vector<uint8_t> dst = Dib8(8, 6, 0xFF);
    const FixedPoint corners[4] = {{2 * kFixedOne, 1 * kFixedOne},
                                   {6 * kFixedOne, 1 * kFixedOne},
                                   {6 * kFixedOne, 4 * kFixedOne},
                                   {2 * kFixedOne, 4 * kFixedOne}};
    BlitDIBToParallelogram(src, dst, plat::Rect{0, 0, 4, 3}, corners, true);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst[so + static_cast<size_t>((1 + y) * 8 + 2 + x)], 10 * y + x) << x << "," << y;
    EXPECT_EQ(dst[so], 0xFF);
    // An empty edge copies nothing; so does a depth mismatch.
    std::vector<uint8_t> untouched = Dib8(8, 6, 0xFF);
    const FixedPoint flat[4] = {{2 * kFixedOne, kFixedOne}, {2 * kFixedOne, kFixedOne}, {0, 0}, {2 * kFixedOne, 4 * kFixedOne}};
    BlitDIBToParallelogram(src, untouched, plat::Rect{0, 0, 4, 3}, flat, true);
    EXPECT_EQ(untouched, Dib8(8, 6, 0xFF));
    // A truncated block is left alone.
    std::vector<uint8_t> shortDib(20, 1);
    FillDIBBits(shortDib, 0);
    EXPECT_EQ(shortDib, std::vector<uint8_t>(20, 1));
    FixedRect box{};
    QuadBounds(corners, &box);
    EXPECT_EQ(box.x0, 2 * kFixedOne);
    EXPECT_EQ(box.y1, 4 * kFixedOne);
}

// A packed 8-bit DIB header put over a block: width, height and the
// image-size and colour-count fields as given.
void PutDibField(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A 16-bit packed DIB with the 5-6-5 channel masks (bit-field compression)
// after its 40-byte header, as Create describes its 5-6-5 bitmaps: the
// pixels start after the masks, which filling and inverting leave alone,
// and a block too short for the masks and the rows is left alone.
TEST_F(DIBBufferTest, BitFieldMasksComeBeforeThePixels) {
    std::vector<uint8_t> d(40 + 12 + 2 * 4, 0);
    PutDibField(d, 0, 40);
    PutDibField(d, 4, 2);
    PutDibField(d, 8, 2);
    d[12] = 1;
    d[14] = 16;
    PutDibField(d, 16, 3);
    PutDibField(d, 20, 8);
    PutDibField(d, 40, 0xF800);
    PutDibField(d, 44, 0x07E0);
    PutDibField(d, 48, 0x001F);
    const std::vector<uint8_t> header(d.begin(), d.begin() + 52);
    FillDIBBits(d, 0x5A);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), d.begin()));
    for (size_t i = 52; i < d.size(); ++i)
        EXPECT_EQ(d[i], 0x5A) << i;
    InvertDIBBits(d);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), d.begin()));
    for (size_t i = 52; i < d.size(); ++i)
        EXPECT_EQ(d[i], 0xA5) << i;
    std::vector<uint8_t> cut(d.begin(), d.end() - 4);
    const std::vector<uint8_t> before = cut;
    FillDIBBits(cut, 0);
    EXPECT_TRUE(cut == before);
}

// Sources the copy must leave alone, whatever the header claims: each is
// a 4 x 3 8-bit DIB spoilt in one way; the destination stays as it was.
TEST_F(DIBBufferTest, TheParallelogramCopyReadsOnlyInsideItsSource) {
    const size_t table = 40 + 1024;
    auto truncated = [&](size_t keep) {
        // A copy of the first bytes alone, so that nothing lies beyond them.
        const std::vector<uint8_t> d = Dib8(4, 3, 7);
        return std::vector<uint8_t>(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(keep));
    };
    std::vector<uint8_t> tallHeader = Dib8(4, 3, 7);
    PutDibField(tallHeader, 8, 3000);  // rows far past the block
    PutDibField(tallHeader, 20, 0);    // no image size: rows x row bytes
    std::vector<uint8_t> lyingSize = Dib8(4, 3, 7);
    PutDibField(lyingSize, 8, 3000);   // the image size still says three rows
    std::vector<uint8_t> smallSize = Dib8(4, 3, 7);
    PutDibField(smallSize, 20, 4);     // one row's bytes for three rows
    std::vector<uint8_t> mostNegative = Dib8(4, 3, 7);
    PutDibField(mostNegative, 8, 0x80000000u);
    std::vector<uint8_t> wide = Dib8(4, 3, 7);
    PutDibField(wide, 4, 0x7FFFFFFFu);  // rows wider than 32 bits can count
    std::vector<uint8_t> manyColours = Dib8(4, 3, 7);
    PutDibField(manyColours, 32, 300);  // a table past 256 entries
    const struct {
        const char* label;
        std::vector<uint8_t> source;
    } cases[] = {
        {"one row of three", truncated(table + 4)},
        {"the header alone", truncated(table)},
        {"half the colour table", truncated(40 + 512)},
        {"3000 rows, no image size", tallHeader},
        {"3000 rows, image size of three", lyingSize},
        {"image size of one row", smallSize},
        {"height -2^31", mostNegative},
        {"width 2^31 - 1", wide},
        {"300 colours at 8 bits", manyColours},
    };
    const FixedPoint corners[4] = {{0, 0}, {4 * kFixedOne, 0}, {4 * kFixedOne, 3 * kFixedOne}, {0, 3 * kFixedOne}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> dst = Dib8(8, 6, 0xFF);
        BlitDIBToParallelogram(c.source, dst, plat::Rect{0, 0, 4, 3}, corners, true);
        EXPECT_TRUE(dst == Dib8(8, 6, 0xFF));
        // A source rectangle reaching the claimed rows reads no further.
        BlitDIBToParallelogram(c.source, dst, plat::Rect{0, 0, 4, 3000}, corners, false);
        EXPECT_TRUE(dst == Dib8(8, 6, 0xFF));
        // Spoilt as a destination, the block is not written either.
        std::vector<uint8_t> spoilt = c.source;
        BlitDIBToParallelogram(Dib8(4, 3, 9), spoilt, plat::Rect{0, 0, 4, 3}, corners, true);
        EXPECT_TRUE(spoilt == c.source);
        std::vector<uint8_t> filled = c.source;
        FillDIBBits(filled, 0);
        InvertDIBBits(filled);
        EXPECT_TRUE(filled == c.source);
    }
}

// The copy fills every destination pixel whose centre lies inside the
// parallelogram with the source pixel mapped there: a top-down source
// copies as its bottom-up twin, and an enlarged or turned copy has no gaps.
TEST_F(DIBBufferTest, TheParallelogramCopyCoversItsWholeArea) {
    std::vector<uint8_t> bottomUp = Dib8(4, 3, 0), topDown = Dib8(4, 3, 0);
    PutDibField(topDown, 8, static_cast<uint32_t>(-3));
    const size_t so = 40 + 1024;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            bottomUp[so + static_cast<size_t>((2 - y) * 4 + x)] = static_cast<uint8_t>(10 * y + x);
            topDown[so + static_cast<size_t>(y * 4 + x)] = static_cast<uint8_t>(10 * y + x);
        }
    // Three times as large, turned a quarter: source (x, y) from the top
    // goes to columns 3y.. and rows 3x.. from the bottom.
    const FixedPoint turned[4] = {
        {0, 0}, {0, 12 * kFixedOne}, {9 * kFixedOne, 12 * kFixedOne}, {9 * kFixedOne, 0}};
    for (const auto* source : {&bottomUp, &topDown}) {
        std::vector<uint8_t> dst = Dib8(12, 12, 0xFF);
        BlitDIBToParallelogram(*source, dst, plat::Rect{0, 0, 4, 3}, turned, true);
        const int32_t row = 12;
        for (int dy = 0; dy < 12; ++dy)
            for (int dx = 0; dx < 12; ++dx) {
                const uint8_t got = dst[so + static_cast<size_t>(dy * row + dx)];
                if (dx < 9) {
                    EXPECT_EQ(got, 10 * (dx / 3) + dy / 3) << dx << "," << dy;
                } else {
                    EXPECT_EQ(got, 0xFF) << dx << "," << dy;
                }
            }
    }
    // A parallelogram partly outside the destination writes only inside it.
    std::vector<uint8_t> small = Dib8(3, 2, 0xFF);
    const FixedPoint shifted[4] = {{-2 * kFixedOne, -kFixedOne}, {2 * kFixedOne, -kFixedOne},
                                   {2 * kFixedOne, 2 * kFixedOne}, {-2 * kFixedOne, 2 * kFixedOne}};
    BlitDIBToParallelogram(bottomUp, small, plat::Rect{0, 0, 4, 3}, shifted, false);
    EXPECT_EQ(small.size(), Dib8(3, 2, 0xFF).size());
    // Destination (0, 0) from the bottom is source (2, 1) from the top.
    EXPECT_EQ(small[so], 12);
    EXPECT_EQ(small[so + 1], 13);
    EXPECT_EQ(small[so + 2], 0xFF);
    EXPECT_EQ(small[so + 4], 22);
}

// The information block of a bitmap made for a rectangle describes that
// bitmap: the bitmap-information header read field by field, and the rows
// it gives found at the record's pixels.
TEST_F(DIBBufferTest, TheInformationBlockDescribesTheBitmap) {
    auto le32 = [](const std::vector<uint8_t>& d, size_t at) {
        return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
               static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
    };
    for (const int16_t depth : {int16_t{32}, int16_t{8}}) {
        SCOPED_TRACE(depth);
        SetDIBDisplayDepth(depth);
        DIBBuffer buffer;
        DIBBuffer::Init(&buffer);
        ASSERT_TRUE(DIBBuffer::Create(&buffer, plat::Rect{3, 4, 40, 14}));
        const std::vector<uint8_t>& info = buffer.info;
        ASSERT_GE(info.size(), 40u);
        EXPECT_EQ(le32(info, 0), 40u);
        EXPECT_EQ(static_cast<int32_t>(le32(info, 4)), 37);
        EXPECT_EQ(static_cast<int32_t>(le32(info, 8)), buffer.bottomUp ? 10 : -10);
        EXPECT_EQ(info[12] | info[13] << 8, 1);
        EXPECT_EQ(info[14] | info[15] << 8, depth);
        EXPECT_EQ(le32(info, 16), 0u);  // uncompressed
        EXPECT_EQ(le32(info, 20), static_cast<uint32_t>(buffer.rowBytes * 10));
        EXPECT_EQ(le32(info, 24), 0u);
        EXPECT_EQ(le32(info, 28), 0u);
        EXPECT_EQ(buffer.rowBytes, ((37 * depth + 31) / 8) & ~3);
        if (depth == 8) {
            ASSERT_NE(buffer.palette, nullptr);
            const size_t n = buffer.palette->colors.size();
            EXPECT_EQ(le32(info, 32), n);
            EXPECT_EQ(le32(info, 36), n);
            ASSERT_EQ(info.size(), 40 + 4 * n);
            for (size_t i = 0; i < n; ++i) {
                EXPECT_EQ(info[40 + 4 * i], buffer.palette->colors[i].blue) << i;
                EXPECT_EQ(info[41 + 4 * i], buffer.palette->colors[i].green) << i;
                EXPECT_EQ(info[42 + 4 * i], buffer.palette->colors[i].red) << i;
                EXPECT_EQ(info[43 + 4 * i], 0) << i;
            }
        } else {
            EXPECT_EQ(le32(info, 32), 0u);
            EXPECT_EQ(le32(info, 36), 0u);
            ASSERT_EQ(info.size(), 52u);
            for (size_t i = 40; i < 52; ++i)
                EXPECT_EQ(info[i], 0) << i;
        }
        // The header with its colour table (uncompressed: the three mask
        // words of the 52-byte block are unused) and the rows at the
        // record's pixels make a packed DIB that reads back as the bitmap.
        buffer.bitmap.setPixelValue(5, 0, 1);
        buffer.bitmap.setPixelValue(36, 9, 2);
        std::vector<uint8_t> packed(info.begin(), info.begin() + 40 + 4 * static_cast<std::ptrdiff_t>(le32(info, 32)));
        packed.insert(packed.end(), buffer.pixels, buffer.pixels + buffer.rowBytes * 10);
        const plat::Bitmap read = plat::Bitmap::fromPackedDib(packed.data(), packed.size());
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.width(), 37);
        EXPECT_EQ(read.height(), 10);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 37; ++x)
                EXPECT_EQ(read.pixel(x, y), buffer.bitmap.pixel(x, y)) << x << "," << y;
        DIBBuffer::Release(&buffer);
        EXPECT_TRUE(buffer.info.empty());
    }
}

}  // namespace
}  // namespace iw
