// Pattern brushes, monochrome and colour conversion, ternary raster
// operations, stretching and bitmap layouts.
#include "drawing_support.h"

#include "platform/gfx.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace drawtest;

// The origin shifts where the 8 x 8 tile starts, and negative differences must tile as well.
TEST(PlatBrush, PatternTilesWithItsOrigin) {
  const uint8_t rows[8] = {0x81, 0x42, 0x24, 0x18, 0xF0, 0x0F, 0xAA, 0x55};
  for (plat::Point origin : {plat::Point{0, 0}, plat::Point{3, 5}, plat::Point{-2, 9}}) {
    Canvas c(24, 20);
    c.dc->setTextColor(kRed);
    c.dc->setBkColor(kBlue);
    c.dc->setBrushOrigin(origin);
    ASSERT_TRUE(c.dc->fillRect({1, 2, 23, 19}, plat::Brush::pattern8x8(rows)));
    for (int y = 2; y < 19; ++y)
      for (int x = 1; x < 23; ++x) {
        // The & 7 wraps negative differences into 0..7. With origin (3,5), pixel (1,2) uses row -3
        // & 7 = 5, which is 0x0F, and column -2 & 7 = 6, so the shift is 1 and the bit is 1: blue,
        // the background colour.
        int bit = (rows[(y - origin.y) & 7] >> (7 - ((x - origin.x) & 7))) & 1;
        ASSERT_EQ(c.bitmap.pixel(x, y), bit ? kBlue : kRed) << x << "," << y << " origin " << origin.x;
      }
    // (0,0) lies outside the filled rectangle and keeps the canvas's white.
    EXPECT_EQ(c.bitmap.pixel(0, 0), kWhite);
  }
}

TEST(PlatBrush, HatchedBrushLeavesItsBackgroundInTransparentMode) {
  Canvas c(16, 16);
  c.dc->setBkMode(plat::TRANSPARENT);
  c.dc->fillRect({0, 0, 16, 16}, plat::Brush::hatched(plat::HS_CROSS, kBlack));
  EXPECT_EQ(c.bitmap.pixel(0, 0), kBlack);
  EXPECT_EQ(c.bitmap.pixel(1, 1), kWhite);
  // The hatch repeats every 8 pixels, so column 8 is again the vertical line of column 0. (1,1)
  // lies on neither line.
  EXPECT_EQ(c.bitmap.pixel(8, 3), kBlack);
}

TEST(PlatBlit, MonochromeToColourUsesTextAndBackgroundColours) {
  plat::Bitmap mono = plat::Bitmap::createMono(8, 2);
  // The highest bit is the leftmost pixel, so 0xF0 sets columns 0 to 3.
  mono.row(0)[0] = 0xF0;  // 1111 0000
  mono.row(1)[0] = 0x0F;
  auto src = plat::DC::memory();
  src->select(mono);
  Canvas c(8, 2);
  c.dc->setTextColor(kRed);
  c.dc->setBkColor(kBlue);
  ASSERT_TRUE(c.dc->bitBlt({0, 0, 8, 2}, src.get(), {0, 0}, plat::SRCCOPY));
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(c.bitmap.pixel(x, 0), x < 4 ? kBlue : kRed) << "1 bits take the background colour";
    EXPECT_EQ(c.bitmap.pixel(x, 1), x < 4 ? kRed : kBlue) << "0 bits take the text colour";
  }
}

TEST(PlatBlit, ColourToMonochromeMakesTheBackgroundColourWhite) {
  Canvas colour(4, 1);
  // Pixel values are written as 0xRRGGBB, whereas colours given to a DC are built with plat::rgb.
  colour.bitmap.setPixelValue(0, 0, 0x0000FF);  // blue
  colour.bitmap.setPixelValue(1, 0, 0xFF0000);  // red
  colour.bitmap.setPixelValue(2, 0, 0xFFFFFF);
  colour.bitmap.setPixelValue(3, 0, 0x000000);
  plat::Bitmap mono = plat::Bitmap::createMono(4, 1);
  auto dst = plat::DC::memory();
  dst->select(mono);
  // In this direction the destination's background colour picks the pixels that become 1. Whatever
  // differs from it becomes 0, white included.
  dst->setBkColor(kRed);
  ASSERT_TRUE(dst->bitBlt({0, 0, 4, 1}, colour.dc.get(), {0, 0}, plat::SRCCOPY));
  EXPECT_EQ(mono.pixelValue(0, 0), 0u);
  EXPECT_EQ(mono.pixelValue(1, 0), 1u) << "red is the background colour";
  EXPECT_EQ(mono.pixelValue(2, 0), 0u) << "white is not";
  EXPECT_EQ(mono.pixelValue(3, 0), 0u);
}

// Reference: the ternary operation applied bit by bit.
uint32_t referenceRop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  // Only the 24 colour bits are worked out; the top byte of the result stays 0.
  for (int bit = 0; bit < 24; ++bit) {
    // P, S and D form a number from 0 to 7 that picks one bit of the table held in bits 16 to 23.
    // For SRCCOPY, 0xCC, the inputs P = 0, S = 1, D = 0 give index 2, and bit 2 of 0xCC is 1, the
    // same as S.
    int index = int((p >> bit) & 1) << 2 | int((s >> bit) & 1) << 1 | int((d >> bit) & 1);
    r |= ((rop >> (16 + index)) & 1u) << bit;
  }
  return r;
}

// Checks each operation twice: once with black and white over the eight input combinations, then
// with mixed colours against referenceRop3.
TEST(PlatBlit, TernaryOperationsMatchTheirTruthTables) {
  const uint32_t rops[] = {plat::SRCCOPY, plat::ROP_DSNXOR, plat::SRCAND, plat::SRCPAINT, plat::MERGEPAINT,
                           plat::NOTSRCCOPY, plat::ROP_PSDPXAX, plat::PATCOPY, plat::PATINVERT, plat::DSTINVERT,
                           plat::ROP_DPA, plat::SRCINVERT, plat::BLACKNESS, plat::WHITENESS};
  // Column i holds P, S and D from the bits of i: black for 0, white for 1.
  const uint8_t patternRows[8] = {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};  // P = 1 in columns 4..7
  // Source and target are filled from bits 1 and 0 of the column number, and the pattern supplies
  // bit 2, so column i tests entry i of the truth table.
  Canvas source(8, 1);
  for (int i = 0; i < 8; ++i) source.bitmap.setPixelValue(i, 0, (i & 2) ? 0xFFFFFF : 0);
  for (uint32_t rop : rops) {
    Canvas c(8, 1);
    for (int i = 0; i < 8; ++i) c.bitmap.setPixelValue(i, 0, (i & 1) ? 0xFFFFFF : 0);
    c.dc->setTextColor(kBlack);  // pattern bits 0 take the text colour, 1 the background
    c.dc->setBkColor(kWhite);
    c.dc->setBrush(plat::Brush::pattern8x8(patternRows));
    ASSERT_TRUE(c.dc->bitBlt({0, 0, 8, 1}, source.dc.get(), {0, 0}, rop));
    for (int i = 0; i < 8; ++i) {
      // For PATINVERT, 0x5A in bits 16 to 23, the set bits 1, 3, 4 and 6 make those columns white.
      // They are the ones where P and D differ.
      uint32_t expected = ((rop >> (16 + i)) & 1) ? 0xFFFFFF : 0;
      EXPECT_EQ(c.bitmap.pixelValue(i, 0), expected) << std::hex << "rop " << rop << " P S D = " << (i >> 2) << ((i >> 1) & 1) << (i & 1);
    }
  }
  // Bit by bit on arbitrary colours.
  std::mt19937 random(7);
  for (uint32_t rop : rops) {
    // Masked to 24 bits to match what referenceRop3 computes. The generator's fixed seed makes a
    // failure repeatable.
    uint32_t p = random() & 0xFFFFFF, s = random() & 0xFFFFFF, d = random() & 0xFFFFFF;
    Canvas src(1, 1), c(1, 1);
    src.bitmap.setPixelValue(0, 0, s);
    c.bitmap.setPixelValue(0, 0, d);
    // p is taken apart as red, green and blue, so the brush paints the same 0xRRGGBB value that
    // the reference receives.
    c.dc->setBrush(plat::Brush::solid(plat::rgb(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p))));
    c.dc->bitBlt({0, 0, 1, 1}, src.dc.get(), {0, 0}, rop);
    EXPECT_EQ(c.bitmap.pixelValue(0, 0), referenceRop3(rop, p, s, d)) << std::hex << rop;
  }
}

// The target starts two pixels to the right of the source. A plain copy from left to right would
// read pixels it had already replaced: pixel 4 would get 0 from the new pixel 2 instead of the old
// value 2.
TEST(PlatBlit, OverlappingCopyWithinOneBitmapReadsOldPixels) {
  Canvas c(10, 1);
  for (int x = 0; x < 10; ++x) c.bitmap.setPixelValue(x, 0, uint32_t(x));
  ASSERT_TRUE(c.dc->bitBlt({2, 0, 10, 1}, c.dc.get(), {0, 0}, plat::SRCCOPY));
  for (int x = 2; x < 10; ++x) EXPECT_EQ(c.bitmap.pixelValue(x, 0), uint32_t(x - 2));
}

TEST(PlatBlit, StretchDoublesAndMirrors) {
  Canvas src(2, 1);
  src.bitmap.setPixelValue(0, 0, 0xFF0000);
  src.bitmap.setPixelValue(1, 0, 0x0000FF);
  Canvas c(4, 1);
  // This mode repeats whole pixels and does not blend them, so exact colours can be expected.
  c.dc->setStretchMode(plat::COLORONCOLOR);
  ASSERT_TRUE(c.dc->stretchBlt({0, 0, 4, 1}, src.dc.get(), {0, 0, 2, 1}, plat::SRCCOPY));
  EXPECT_EQ(c.bitmap.pixel(0, 0), kRed);
  EXPECT_EQ(c.bitmap.pixel(1, 0), kRed);
  EXPECT_EQ(c.bitmap.pixel(2, 0), kBlue);
  EXPECT_EQ(c.bitmap.pixel(3, 0), kBlue);
  // Rectangles are given by their edges, so left 4 and right 0 mean a width of -4.
  ASSERT_TRUE(c.dc->stretchBlt({4, 0, 0, 1}, src.dc.get(), {0, 0, 2, 1}, plat::SRCCOPY));
  EXPECT_EQ(c.bitmap.pixel(0, 0), kBlue) << "a negative width mirrors";
  EXPECT_EQ(c.bitmap.pixel(3, 0), kRed);
}

// A DIB through an affine map: quarter turns copy every pixel exactly, the
// clip and the viewport origin hold, and a singular map draws nothing.
TEST(PlatBlit, TransformDibTurnsExactlyWithinTheClip) {
  plat::Bitmap dib = plat::Bitmap::create(5, 3, 24);
  std::mt19937 random(7);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) dib.setPixelValue(x, y, random() & 0xFFFFFF);
  struct Case {
    const char* what;
    // The six numbers send DIB point (u, v) to x = a*u + c*v + e and y = b*u + d*v + f. In the
    // quarter turn x = 7 - v; row v covers v to v + 1 and so fills the column from 6 - v to 7 - v,
    // which is column 6 - v.
    plat::DC::AffineMap map;
    int (*u)(int x, int y);  // the DIB pixel expected at target (x, y), or -1
    int (*v)(int x, int y);
  };
  // The u and v functions run the map backwards, from target pixel to DIB pixel. Doubling uses >>
  // 1 because it rounds down: for x = 0 it gives -1, outside the DIB, where a division by 2 would
  // give 0 and wrongly expect a pixel.
  const Case cases[] = {
      // Row v of the DIB becomes column 6 - v, from row 2 down.
      {"quarter turn", {0, 1, -1, 0, 7, 2}, [](int, int y) { return y - 2; }, [](int x, int) { return 6 - x; }},
      {"half turn", {-1, 0, 0, -1, 9, 6}, [](int x, int) { return 8 - x; }, [](int, int y) { return 5 - y; }},
      {"doubled", {2, 0, 0, 2, 1, 1}, [](int x, int) { return (x - 1) >> 1; }, [](int, int y) { return (y - 1) >> 1; }},
  };
  for (const Case& c : cases) {
    Canvas canvas(12, 10);
    ASSERT_TRUE(canvas.dc->transformDib(c.map, dib)) << c.what;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const int u = c.u(x, y), v = c.v(x, y);
        // Target pixels whose source falls outside the 5 x 3 DIB must still be white.
        const bool inside = u >= 0 && u < 5 && v >= 0 && v < 3;
        EXPECT_EQ(canvas.bitmap.pixelValue(x, y) & 0xFFFFFF, inside ? dib.pixelValue(u, v) : 0xFFFFFFu)
            << c.what << " at " << x << "," << y;
      }
  }
  // Clipped to columns 0..3 and moved by the viewport origin.
  Canvas clipped(12, 10);
  clipped.dc->setViewportOrigin({1, 0});
  // The clip is in logical coordinates, so with the viewport origin at x = 1 it allows device
  // columns 1 to 3.
  clipped.dc->intersectClipRect({0, 0, 3, 10});
  ASSERT_TRUE(clipped.dc->transformDib({0, 1, -1, 0, 4, 2}, dib));  // rows 0, 1, 2 at device columns 4, 3, 2
  for (int y = 2; y < 7; ++y) {
    // Device column 3 shows DIB row 1, as 4 - 1 = 3. Row 0 would land in column 4, just outside
    // the clip, which the next check covers.
    EXPECT_EQ(clipped.bitmap.pixelValue(3, y) & 0xFFFFFF, dib.pixelValue(y - 2, 1)) << y;
    EXPECT_EQ(clipped.bitmap.pixelValue(4, y) & 0xFFFFFF, 0xFFFFFFu) << "outside the clip " << y;
  }
  Canvas flat(12, 10);
  // The determinant is 1*4 - 2*2 = 0: the map flattens the DIB to a line and cannot be run
  // backwards.
  EXPECT_FALSE(flat.dc->transformDib({1, 2, 2, 4, 0, 0}, dib)) << "singular";
  // 120 is the whole 12 x 10 canvas, so the failed call changed no pixel.
  EXPECT_EQ(flat.where(kWhite).size(), 120u);
}

// Goes through each supported depth in both row orders and checks drawing, memory order and the
// packed round trip. The width 13 is no multiple of 8, so 1-bit and 4-bit rows end inside a byte.
TEST(PlatBitmap, LayoutsHoldTheirPixelsInDibOrder) {
  struct Case {
    int bpp;
    bool topDown;
  } cases[] = {{1, true}, {1, false}, {4, true}, {4, false}, {8, true}, {8, false}, {24, true}, {24, false},
               {32, true}, {32, false}};
  for (const auto& k : cases) {
    plat::Bitmap b = plat::Bitmap::create(13, 5, k.bpp, k.topDown);
    ASSERT_FALSE(b.empty());
    // Rows are padded to 4 bytes; 13 pixels at 24 bits take 39 bytes and are stored in 40.
    EXPECT_EQ(b.rowBytes() % 4, 0);
    auto dc = plat::DC::onBitmap(b);
    dc->fillRect({0, 0, 13, 5}, plat::Brush::solid(kWhite));
    // Without a pen the rectangle loses its last column and row, so {0, 0, 5, 3} fills 4 x 2
    // pixels.
    dc->setPen({plat::PS_NULL, 1, 0});
    dc->setBrush(plat::Brush::solid(kBlack));
    dc->rectangle({0, 0, 5, 3});  // pixels 0..3 x 0..1
    EXPECT_EQ(b.pixel(0, 0), kBlack) << k.bpp;
    EXPECT_EQ(b.pixel(3, 1), kBlack) << k.bpp;
    EXPECT_EQ(b.pixel(4, 1), kWhite) << k.bpp;
    EXPECT_EQ(b.pixel(0, 4), kWhite) << k.bpp;
    // The top row is first in memory for top-down, last for bottom-up.
    const uint8_t* firstRow = b.bits();
    EXPECT_EQ(firstRow == b.row(0), k.topDown) << k.bpp;
    // A packed DIB reads back the same pixels.
    auto packed = b.toPackedDib();
    plat::Bitmap back = plat::Bitmap::fromPackedDib(packed.data(), packed.size());
    ASSERT_FALSE(back.empty()) << k.bpp;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) EXPECT_EQ(back.pixel(x, y), b.pixel(x, y)) << k.bpp << " " << x << "," << y;
  }
}

TEST(PlatBitmap, PackedDibHeaderAndTruncation) {
  plat::Bitmap b = plat::Bitmap::create(3, 2, 8, false);
  auto packed = b.toPackedDib();
  // A 40-byte header, 256 colour entries of 4 bytes, and two rows of 3 pixels, each padded to 4
  // bytes.
  ASSERT_EQ(packed.size(), 40u + 256 * 4 + 2 * 4);
  // Header fields are little-endian, so for values this small the first byte of each field is
  // enough.
  EXPECT_EQ(packed[0], 40);
  EXPECT_EQ(packed[4], 3);
  EXPECT_EQ(packed[8], 2) << "positive height: bottom-up";
  EXPECT_EQ(packed[14], 8);
  // The cuts give no data, part of a header, a header without its colour table, and an image one
  // byte short. Each must be refused with an empty bitmap.
  for (size_t cut : {size_t(0), size_t(11), size_t(40), packed.size() - 1})
    EXPECT_TRUE(plat::Bitmap::fromPackedDib(packed.data(), cut).empty()) << cut;
  packed[14] = 7;  // no such depth
  EXPECT_TRUE(plat::Bitmap::fromPackedDib(packed.data(), packed.size()).empty());
  // An empty bitmap is also the answer to a zero width and to 16 bits per pixel, a depth that
  // create does not support.
  EXPECT_TRUE(plat::Bitmap::create(0, 5, 32).empty());
  EXPECT_TRUE(plat::Bitmap::create(5, 5, 16).empty());
}

TEST(PlatBitmap, IndexedTargetsDrawNearestEntriesAndRopsWorkOnIndexes) {
  plat::Bitmap b = plat::Bitmap::create(4, 1, 8);
  auto dc = plat::DC::onBitmap(b);
  dc->fillRect({0, 0, 4, 1}, plat::Brush::solid(plat::rgb(250, 2, 3)));
  EXPECT_EQ(b.pixel(0, 0), kRed) << "nearest colour-table entry";
  EXPECT_EQ(dc->nearestColor(plat::rgb(250, 2, 3)), kRed);
  uint32_t before = b.pixelValue(1, 0);
  dc->invertRect({1, 0, 2, 1});
  // On an 8-bit bitmap the operation works on the stored index and not on its colour; the mask
  // keeps the 8 bits that a pixel has.
  EXPECT_EQ(b.pixelValue(1, 0), ~before & 0xFF) << "inverting flips the index bits";
}

TEST(PlatPalette, NearestAndAnimation) {
  plat::Palette p({{0, 0, 0, 0}, {255, 0, 0, plat::PC_RESERVED}, {0, 0, 255, 0}});
  EXPECT_EQ(p.nearest(plat::rgb(200, 10, 10)), 1);
  EXPECT_EQ(p.nearest(plat::rgb(0, 0, 200)), 2);
  // Two entries are offered from index 1 on. Entry 1 carries PC_RESERVED and changes; entry 2 does
  // not and keeps its blue.
  p.animate(1, {{0, 255, 0, plat::PC_RESERVED}, {9, 9, 9, 0}});
  EXPECT_EQ(p.entry(1), (plat::PaletteEntry{0, 255, 0, plat::PC_RESERVED}));
  EXPECT_EQ(p.entry(2), (plat::PaletteEntry{0, 0, 255, 0})) << "only reserved entries animate";
  Canvas c(1, 1);
  c.dc->selectPalette(p);
  // The index is resolved through the palette selected into the DC, so the fill has the green that
  // animate put into entry 1.
  c.dc->fillRect({0, 0, 1, 1}, plat::Brush::solid(plat::paletteIndex(1)));
  EXPECT_EQ(c.bitmap.pixel(0, 0), plat::rgb(0, 255, 0)) << "palette-index colours go through the palette";
}

TEST(PlatCaps, TrueColourDisplay) {
  auto dc = plat::DC::screenInfo();
  EXPECT_EQ(dc->caps(plat::BITSPIXEL), 32);
  EXPECT_EQ(dc->caps(plat::PLANES), 1);
  // With 32 bits per pixel the screen has no palette, so this flag must be clear.
  EXPECT_EQ(dc->caps(plat::RASTERCAPS) & int(plat::RC_PALETTE), 0);
  EXPECT_NE(dc->caps(plat::RASTERCAPS) & int(plat::RC_STRETCHBLT), 0);
  EXPECT_EQ(dc->caps(plat::LOGPIXELSX), 96);
  EXPECT_EQ(dc->caps(plat::TECHNOLOGY), int(plat::DT_RASDISPLAY));
  auto mem = plat::DC::memory(dc.get());
  EXPECT_EQ(mem->bitmap().width(), 1) << "a new memory DC holds a 1 x 1 monochrome bitmap";
  EXPECT_TRUE(mem->bitmap().isMonoDevice());
}

TEST(PlatDC, SaveRestoreAndViewportOrigin) {
  Canvas c(10, 10);
  // restore takes the level that save returned and brings back text colour and viewport origin
  // together. Pixels already drawn are not undone.
  int level = c.dc->save();
  c.dc->setTextColor(kRed);
  c.dc->setViewportOrigin({5, 5});
  c.dc->setPixel({0, 0}, kBlack);
  EXPECT_EQ(c.bitmap.pixel(5, 5), kBlack) << "logical (0,0) is device (5,5)";
  EXPECT_TRUE(c.dc->restore(level));
  EXPECT_EQ(c.dc->textColor(), kBlack);
  EXPECT_EQ(c.dc->viewportOrigin(), (plat::Point{0, 0}));
  EXPECT_FALSE(c.dc->restore(1)) << "nothing left to restore";
}

}  // namespace

namespace {

TEST(PlatBitmap, DrawsIntoWrappedMemoryLikeAWindowImage) {
  // A window's backing image: 32 bits per pixel, top-down, 0xFFRRGGBB words,
  // rows padded beyond the width.
  const int w = 10, h = 4, stride = 64;
  std::vector<uint32_t> pixels(size_t(stride / 4 * h), 0xFF000000u);
  // The bitmap draws straight into the vector, so results are read from the vector itself.
  plat::Bitmap image = plat::Bitmap::wrap(w, h, 32, stride, reinterpret_cast<uint8_t*>(pixels.data()));
  ASSERT_FALSE(image.empty());
  auto dc = plat::DC::onBitmap(image);
  dc->fillRect({2, 1, 5, 3}, plat::Brush::solid(plat::rgb(0x12, 0x34, 0x56)));
  // Pixel (x, y) is word y * 16 + x. (2,1) and (4,2) are the first and last pixels of the fill;
  // (5,1) is on the excluded right edge.
  EXPECT_EQ(pixels[size_t(1 * stride / 4 + 2)], 0xFF123456u);
  EXPECT_EQ(pixels[size_t(2 * stride / 4 + 4)], 0xFF123456u);
  EXPECT_EQ(pixels[size_t(1 * stride / 4 + 5)], 0xFF000000u);
  EXPECT_EQ(pixels[size_t(1 * stride / 4 + 12)], 0xFF000000u) << "padding is not touched";
  dc->setRop2(plat::R2_NOT);
  dc->setPen({plat::PS_NULL, 1, 0});
  // One pixel larger each way than the image, because without a pen the last column and row are
  // left out; this covers exactly 10 x 4.
  dc->rectangle({0, 0, 11, 5});
  // Flipping the whole word 0xFF000000 would give 0x00FFFFFF, so this value shows that the colour
  // bits alone were inverted.
  EXPECT_EQ(pixels[0], 0xFFFFFFFFu) << "inverting keeps the alpha byte";
  // Ten pixels of 32 bits need 40 bytes a row; 38 is too short and also no multiple of 4.
  EXPECT_TRUE(plat::Bitmap::wrap(w, h, 32, 38, reinterpret_cast<uint8_t*>(pixels.data())).empty())
      << "rows must be whole words wide enough for the width";
}

}  // namespace
