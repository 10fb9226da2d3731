// Offscreen bitmaps and palettes: the layout chosen for each display depth
// (the 16-bit timing rule with timings handed in), shared palette records
// and their inverse tables, bitmaps made for a rectangle, a missing palette,
// and the raw packed-DIB operations checked against the bytes written from
// the layout.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace iw
