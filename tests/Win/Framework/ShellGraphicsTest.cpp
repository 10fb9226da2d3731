// The shell's graphics utilities: packed DIBs of bitmaps (header fields
// byte for byte from the layout, pixels read back by ImageMagick from a BMP
// file), DIBs made back into display bitmaps, the hatched fill and the
// owner-drawn 3D buttons on pixels, and the printer escapes this platform
// does not have.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ExternalTool.h"
#include "Core/Render/DIBConvert.h"
#include "Win/Framework/OwnerDrawnButtons.h"
#include "Win/Framework/PlatformChecks.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/gfx.h"

namespace iw::shellgraphics_test {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

// A 5 x 3 picture: every pixel a colour of its own.
plat::Bitmap Picture() {
    plat::Bitmap b = plat::Bitmap::create(5, 3, 32);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            b.setPixelValue(x, y, uint32_t(40 * x) << 16 | uint32_t(100 * y) << 8 | uint32_t(7 + x + 10 * y));
    return b;
}

class ShellGraphics : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
};

TEST_F(ShellGraphics, A24BitDibHasTheLayoutsHeaderAndBottomUpRows) {
    std::vector<uint8_t> dib;
    ASSERT_TRUE(BitmapToDIB(Picture(), kDibRgb, 24, nullptr, dib));
    // Header: size 40, width 5, height +3 (bottom-up), one plane, 24 bits,
    // no compression, and no colour table.
    ASSERT_GE(dib.size(), 40u);
    EXPECT_EQ(U32(dib, 0), 40u);
    EXPECT_EQ(U32(dib, 4), 5u);
    EXPECT_EQ(U32(dib, 8), 3u);
    EXPECT_EQ(U16(dib, 12), 1);
    EXPECT_EQ(U16(dib, 14), 24);
    EXPECT_EQ(U32(dib, 16), 0u);
    const size_t stride = ((5 * 24 + 31) / 32) * 4;
    ASSERT_EQ(dib.size(), 40 + 3 * stride);
    // The first stored row is the bottom one; pixels are B, G, R.
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t x = 0; x < 5; ++x) {
            const int32_t y = 2 - row;
            const size_t at = 40 + size_t(row) * stride + size_t(x) * 3;
            EXPECT_EQ(dib[at], 7 + x + 10 * y);
            EXPECT_EQ(dib[at + 1], 100 * y);
            EXPECT_EQ(dib[at + 2], 40 * x);
        }
}

TEST_F(ShellGraphics, ImageMagickReadsTheDibAsABmpFile) {
    if (!test::ToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    for (int32_t bpp : {24, 32, 8}) {
        std::vector<uint8_t> dib;
        plat::Palette palette;
        if (bpp == 8) {
            // The picture's own colours as the palette, so that no colour
            // is approximated.
            std::vector<plat::PaletteEntry> entries;
            const plat::Bitmap p = Picture();
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 5; ++x) {
                    const plat::Color c = p.pixel(x, y);
                    entries.push_back(plat::PaletteEntry{plat::redOf(c), plat::greenOf(c), plat::blueOf(c), 0});
                }
            palette = plat::Palette(entries);
        }
        ASSERT_TRUE(BitmapToDIB(Picture(), kDibRgb, bpp, bpp == 8 ? &palette : nullptr, dib)) << bpp;
        // A BMP file is the 14-byte file header and the packed DIB.
        std::vector<uint8_t> file = {'B', 'M'};
        const uint32_t total = uint32_t(14 + dib.size());
        const uint32_t offset = 14 + 40 + (bpp == 8 ? 4 * U32(dib, 32) : 0);
        for (uint32_t v : {total, 0u, offset})
            for (int i = 0; i < 4; ++i)
                file.push_back(uint8_t(v >> (8 * i)));
        file.insert(file.end(), dib.begin(), dib.end());
        const std::string path =
            (std::filesystem::temp_directory_path() / ("iw_dib_test_" + std::to_string(bpp) + ".bmp")).string();
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
        const auto raw = test::RunTool("convert " + path + " -depth 8 rgb:-");
        std::filesystem::remove(path);
        ASSERT_TRUE(raw.has_value()) << bpp;
        ASSERT_EQ(raw->size(), 5u * 3u * 3u) << bpp;
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const size_t at = size_t(y * 5 + x) * 3;
                EXPECT_EQ(uint8_t((*raw)[at]), 40 * x) << bpp << " " << x << "," << y;
                EXPECT_EQ(uint8_t((*raw)[at + 1]), 100 * y) << bpp;
                EXPECT_EQ(uint8_t((*raw)[at + 2]), 7 + x + 10 * y) << bpp;
            }
    }
}

TEST_F(ShellGraphics, DibsComeBackAsTheSameDisplayPixels) {
    const plat::Bitmap picture = Picture();
    for (int32_t bpp : {24, 32}) {
        std::vector<uint8_t> dib;
        ASSERT_TRUE(BitmapToDIB(picture, kDibRgb, bpp, nullptr, dib));
        const plat::Bitmap back = DIBToBitmap(dib.data(), dib.size(), nullptr);
        ASSERT_FALSE(back.empty());
        EXPECT_EQ(back.bpp(), 32);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                EXPECT_EQ(back.pixel(x, y), picture.pixel(x, y)) << bpp << " " << x << "," << y;
    }
    // One bit: black and white entries, the pixels by brightness.
    plat::Bitmap bw = plat::Bitmap::create(2, 1, 32);
    bw.setPixelValue(0, 0, 0);
    bw.setPixelValue(1, 0, 0xFFFFFF);
    std::vector<uint8_t> dib;
    ASSERT_TRUE(BitmapToDIB(bw, kDibRgb, 1, nullptr, dib));
    EXPECT_EQ(U16(dib, 14), 1);
    const plat::Bitmap back = DIBToBitmap(dib.data(), dib.size(), nullptr);
    EXPECT_EQ(back.pixel(0, 0), plat::rgb(0, 0, 0));
    EXPECT_EQ(back.pixel(1, 0), plat::rgb(255, 255, 255));
}

TEST_F(ShellGraphics, APartOfTheBitmapIsItsBottomLeftCorner) {
    std::vector<uint8_t> dib;
    ASSERT_TRUE(BitmapToDIB(Picture(), kDibRgb, 32, nullptr, dib, 2, 2));
    const plat::Bitmap back = DIBToBitmap(dib.data(), dib.size(), nullptr);
    ASSERT_EQ(back.width(), 2);
    ASSERT_EQ(back.height(), 2);
    const plat::Bitmap picture = Picture();
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            EXPECT_EQ(back.pixel(x, y), picture.pixel(x, y + 1));
}

TEST_F(ShellGraphics, ConversionsThatCannotBeMadeLeaveNothing) {
    std::vector<uint8_t> dib(100, 1);
    struct Case {
        uint32_t compression;
        int32_t bpp, width, height;
    } cases[] = {{1, 8, 0, 0}, {2, 4, 0, 0}, {kDibRgb, 16, 0, 0}, {kDibRgb, 3, 0, 0}, {kDibRgb, 24, 6, 3},
                 {kDibRgb, 24, 5, 4}};
    for (const Case& c : cases) {
        dib.assign(100, 1);
        EXPECT_FALSE(BitmapToDIB(Picture(), c.compression, c.bpp, nullptr, dib, c.width, c.height)) << c.bpp;
        EXPECT_TRUE(dib.empty()) << "the given block is freed";
    }
    EXPECT_FALSE(BitmapToDIB(plat::Bitmap(), kDibRgb, 24, nullptr, dib));
    // Malformed and truncated DIBs give no bitmap.
    std::vector<uint8_t> good;
    ASSERT_TRUE(BitmapToDIB(Picture(), kDibRgb, 24, nullptr, good));
    for (size_t cut : {size_t{0}, size_t{12}, size_t{39}, size_t{40}, good.size() - 1})
        EXPECT_TRUE(DIBToBitmap(good.data(), cut, nullptr).empty()) << cut;
    EXPECT_TRUE(DIBToBitmap(nullptr, 100, nullptr).empty());
}

TEST_F(ShellGraphics, AllocatedLikeDibsHaveTheLayoutAndWhitePixels) {
    std::vector<uint8_t> made, like;
    ASSERT_TRUE(BitmapToDIB(Picture(), kDibRgb, 8, nullptr, made));
    ASSERT_TRUE(AllocateDIBLike(Picture(), kDibRgb, 8, nullptr, like));
    ASSERT_EQ(like.size(), made.size());
    const size_t pixels = 40 + 4 * U32(made, 32);
    EXPECT_TRUE(std::equal(made.begin(), made.begin() + std::ptrdiff_t(pixels), like.begin()));
    for (size_t i = pixels; i < like.size(); ++i)
        EXPECT_EQ(like[i], 255) << i;
}

// Draws into a 40 x 30 white bitmap through a DC.
struct Canvas {
    plat::Bitmap bitmap = plat::Bitmap::create(40, 30, 32);
    std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(bitmap);
    Canvas() { dc->fillRect(plat::Rect{0, 0, 40, 30}, plat::Brush::solid(plat::rgb(255, 255, 255))); }
};

TEST_F(ShellGraphics, TheHatchedFillKeepsEveryOtherPixel) {
    Canvas c;
    c.dc->fillRect(plat::Rect{0, 0, 40, 30}, plat::Brush::solid(plat::rgb(200, 100, 50)));
    c.dc->setTextColor(plat::rgb(0, 0, 0));
    c.dc->setBkColor(plat::rgb(255, 255, 255));
    FillHatchedRect(*c.dc, plat::Rect{8, 8, 24, 24});
    for (int32_t y = 8; y < 24; ++y)
        for (int32_t x = 8; x < 24; ++x) {
            // Bit 7 leftmost of 0xAA / 0x55: a set bit (background white)
            // keeps the pixel, a clear bit (text black) blacks it out.
            const bool set = (kHatchRows[y % 8] >> (7 - x % 8)) & 1;
            EXPECT_EQ(c.bitmap.pixel(x, y), set ? plat::rgb(200, 100, 50) : plat::rgb(0, 0, 0)) << x << "," << y;
        }
    EXPECT_EQ(c.bitmap.pixel(4, 4), plat::rgb(200, 100, 50)) << "outside untouched";
}

TEST_F(ShellGraphics, ButtonsShowRaisedPressedAndFlatEdges) {
    const plat::Color face = plat::sysColor(plat::COLOR_BTNFACE);
    const plat::Color light = plat::sysColor(plat::COLOR_BTNHIGHLIGHT);
    const plat::Color dark = plat::sysColor(plat::COLOR_3DDKSHADOW);
    const plat::Color shadow = plat::sysColor(plat::COLOR_BTNSHADOW);
    const plat::Color black = plat::rgb(0, 0, 0);
    struct Case {
        uint32_t state, id, downId;
        bool flat;
        plat::Color topLeft, bottomRight, innerBottomRight, innerTopLeft;
    } cases[] = {
        {0, 7, 0, false, light, dark, shadow, face},
        {plat::ODS_SELECTED, 7, 0, false, black, light, face, shadow},
        {0, 7, 7, false, black, light, face, shadow},
        {plat::ODS_SELECTED, 7, 0, true, black, black, face, face},
    };
    for (const Case& k : cases) {
        Canvas c;
        plat::DrawItemStruct item;
        item.ctlId = k.id;
        item.itemState = k.state;
        item.dc = c.dc.get();
        item.rect = plat::Rect{2, 2, 34, 26};
        DrawBitmapButton(item, 0, 0, k.downId, k.flat);
        EXPECT_EQ(c.bitmap.pixel(2, 2), k.topLeft) << k.state << k.flat;
        EXPECT_EQ(c.bitmap.pixel(33, 25), k.bottomRight) << k.state << k.flat;
        EXPECT_EQ(c.bitmap.pixel(32, 24), k.innerBottomRight) << k.state << k.flat;
        EXPECT_EQ(c.bitmap.pixel(3, 10), k.innerTopLeft) << k.state << k.flat;
        EXPECT_EQ(c.bitmap.pixel(17, 14), face) << "the face (no bitmap of that id)";
        EXPECT_EQ(c.bitmap.pixel(1, 1), plat::rgb(255, 255, 255)) << "nothing outside";
    }
    // Disabled: the face is hatched in the grey-text colour.
    Canvas c;
    plat::DrawItemStruct item;
    item.ctlId = 7;
    item.itemState = plat::ODS_DISABLED;
    item.dc = c.dc.get();
    item.rect = plat::Rect{2, 2, 34, 26};
    DrawIconButton(item, 16, 16, 0, false);
    int grey = 0;
    for (int32_t x = 8; x < 24; ++x)
        grey += c.bitmap.pixel(x, 14) == plat::sysColor(plat::COLOR_GRAYTEXT) ? 1 : 0;
    EXPECT_EQ(grey, 8) << "every other pixel of a row";
}

TEST_F(ShellGraphics, ThisPlatformHasNoPrinterEscapes) {
    auto dc = plat::DC::memory();
    uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int32_t query = 8;  // QUERYESCSUPPORT
    const int32_t asked = 0x1013;
    EXPECT_EQ(SafeExtEscape(dc.get(), query, 4, &asked, 8, out), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[7], 8);
    EXPECT_EQ(SafeExtEscape(dc.get(), 4100, 0, nullptr, 0, nullptr), 0) << "no output buffer";
    EXPECT_EQ(SafeExtEscape(nullptr, 4100, 0, nullptr, 0, nullptr), 0);
}

}  // namespace iw::shellgraphics_test
