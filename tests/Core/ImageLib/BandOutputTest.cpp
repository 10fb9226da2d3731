// The band output stage: the derivations of output depth, invert flag and
// band geometry over modes, colour kinds and depths; 1-bit rows at odd
// offsets with their padding; the white mask; the halftone tile's column
// shift; bands split at their capacity and at gaps; a device failing in
// the middle of an image; and a grey image halftoned against a real screen
// compared with the threshold rule pixel by pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "Core/ImageLib/BandOutput.h"
#include "Core/ImageLib/PixelRows.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/ThresholdArray.h"

namespace iw::band_output_test {
namespace {

// Keeps a copy of every band, and fails the band numbered failAt.
class RecordingDevice : public BandDevice {
public:
    // The pixels and mask are copied out because the record only points at memory owned by the
    // sender. After the call, tests read the record's numbers and outline but use these vectors
    // for the bytes.
    struct Band {
        BandRecord record;
        std::vector<uint8_t> pixels, mask;
    };
    std::vector<Band> bands;
    // Bands count from 0, so -1 matches none and the device never fails.
    int failAt = -1;
    uint16_t failCode = 0x4711;
    // Counts the calls to End, so that tests can check the device is closed exactly once.
    int ended = 0;
    uint16_t DrawBand(const BandRecord& b) override {
        Band kept{b, {b.pixels, b.pixels + size_t(b.rows) * size_t(b.rowBytes)}, {}};
        // A band without a mask leaves the copy empty, so tests must know that a mask was asked
        // for before they index it.
        if (b.mask)
            kept.mask.assign(b.mask, b.mask + size_t(b.rows) * size_t(b.maskRowBytes));
        bands.push_back(std::move(kept));
        // The band is stored before the failure is decided, so the failing band is itself in the
        // list: with failAt 1 the list ends at two bands.
        return int(bands.size()) - 1 == failAt ? failCode : 0;
    }
    uint16_t End() override {
        ++ended;
        return 0;
    }
};

TEST(BandOutput, DerivationsOverModesKindsAndDepths) {
    struct Case {
        int16_t mode;
        bool tiled, direct, palette, mask;
        int16_t kind, bits;
        // expected
        int16_t mode2, outBits;
        bool invert;
        uint16_t unit;
        bool maskBand;
        // Cases that leave this out pass no palette entries. In the two that fill it, entries
        // falling from white to black set the invert flag and rising ones do not.
        std::vector<uint16_t> entries = {};
    };
    const Case cases[] = {
        // black and white
        {1, false, false, false, false, kBandGrey, 8, 1, 1, false, 1, false},
        {1, false, false, false, true, kBandGrey, 8, 1, 1, true, 1, false},      // mask with > 1 bit inverts
        {1, false, false, false, true, kBandGrey, 1, 1, 1, false, 1, false},
        {1, false, false, false, false, kBandGrey, 1, 1, 1, true, 1, false, {0xFFFF, 0}},  // 1-bit, palette falls
        {1, false, false, false, false, kBandGrey, 1, 1, 1, false, 1, false, {0, 0xFFFF}},
        {1, false, false, true, false, kBandGrey, 1, 2, 1, true, 1, true},        // 1-bit palette: halftoned
        {1, false, true, true, false, kBandGrey, 1, 3, 8, false, 1, true},        // ... or direct when asked
        {1, false, false, false, false, kBandRGB, 8, 1, 1, false, 4, false},
        {1, false, false, false, false, kBandCMYK, 8, 1, 1, false, 4, false},
        // halftoned
        {2, false, false, false, false, kBandGrey, 4, 2, 1, true, 1, false},
        {2, false, false, false, true, kBandPalette, 8, 2, 1, true, 4, true},
        {2, true, false, false, false, kBandGrey, 8, 3, 8, false, 1, false},     // tiled: direct
        // direct
        {3, false, false, false, false, kBandGrey, 1, 3, 1, false, 1, false},
        {3, false, false, true, false, kBandGrey, 1, 3, 8, false, 1, false},
        {3, false, false, false, true, kBandRGB, 8, 3, 8, false, 4, true},
        {3, false, false, false, false, kBandPalette, 2, 3, 8, false, 4, false},
        {3, false, false, false, false, kBandCMYK, 7, 3, 8, false, 4, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " kind " << k.kind << " bits " << k.bits
                                        << " palette " << k.palette << " mask " << k.mask);
        BandOutputSettings s;
        s.mode = k.mode;
        s.tiled = k.tiled;
        s.directWanted = k.direct;
        s.palette = k.palette;
        s.maskWanted = k.mask;
        s.colourKind = k.kind;
        s.bits = k.bits;
        s.paletteEntries = k.entries;
        s.width = 99;
        s.height = 40;
        // The derivation is tested on a bare context: BandOutputInit needs no device, and no band
        // is sent.
        BandOutputContext c;
        BandOutputInit(s, &c);
        EXPECT_EQ(c.s.mode, k.mode2);
        EXPECT_EQ(c.outputBits, k.outBits);
        EXPECT_EQ(c.invert, k.invert);
        EXPECT_EQ(c.unit, k.unit);
        EXPECT_EQ(c.mask, k.maskBand);
        // The stage works on one column and one row more than asked for on each side, so 99 x 40
        // becomes 101 x 42.
        EXPECT_EQ(c.w, 101);
        EXPECT_EQ(c.h, 42);
        // A row takes the width times the unit, rounded up to a multiple of 4: 101 x 4 = 404
        // already is one, and 101 x 1 becomes 104. The size follows the unit, not the output
        // depth, so rows that end up as 1 bit a pixel get the same 104 bytes.
        EXPECT_EQ(c.rowBytes, k.unit == 4 ? 404 : 104);
    }
}

TEST(BandOutput, UnsupportedDepthsAreRefused) {
    // 0 and 9 lie just outside 1 and 8, the smallest and largest depths the derivation cases use.
    for (int16_t bits : {0, 9, 16, -1}) {
        BandOutputSettings s;
        s.bits = bits;
        s.width = 10;
        std::unique_ptr<BandOutputContext> c;
        EXPECT_EQ(BandOutputBegin(s, &c), kBandUnsupportedDepth) << bits;
        // A refused start must hand out no context, so the caller has nothing to end.
        EXPECT_FALSE(c);
    }
}

// The bit of pixel i of a packed row (first pixel in the high bit).
bool Bit(const uint8_t* row, int32_t i) { return (row[i >> 3] >> (7 - (i & 7))) & 1; }

TEST(BandOutput, OneBitRowsAtOddOffsetsArePaddedWithOnes) {
    // 1-bit source in direct mode: the bits are repacked as they are.
    std::mt19937 random(1161);
    // Offsets 0 and 8 start on a byte boundary, while 3, 7 and 13 start inside a byte and need
    // lead bits.
    for (int32_t x : {3, 0, 7, 8, 13}) {
        for (int32_t n : {10, 1, 8, 17}) {
            SCOPED_TRACE(testing::Message() << "x " << x << " n " << n);
            BandOutputSettings s;
            s.mode = kBandDirect;
            s.bits = 1;
            s.width = 40;
            s.rowsPerBand = 1;
            BandOutputContext c;
            BandOutputInit(s, &c);
            std::vector<uint8_t> pixels(static_cast<size_t>(n));
            for (auto& p : pixels)
                p = random() & 1;
            // The alternating fill makes skipped bits visible: a lead or padding bit that was
            // never set would often still read 0.
            std::vector<uint8_t> out(16, 0xAA);
            // Starts at a failure value, so the check for 0 passes only if the call wrote the
            // status itself.
            uint16_t status = 1;
            const int32_t length = BandOutputBits(&c, pixels.data(), n, x, out.data(), &status);
            ASSERT_EQ(status, 0);
            // The length is the bytes for n pixels plus one whenever the start is not on a byte
            // boundary, even if the bits would fit without it. 10 pixels at offset 3 need 13 bits,
            // yet take 2 + 1 = 3 bytes.
            ASSERT_EQ(length, (n + 7) / 8 + (x % 8 ? 1 : 0));
            // Only the offset within the byte matters. The output is d ones, then the n pixel
            // bits, then ones up to the end of the last byte, and the three loops check those
            // parts in that order.
            const int32_t d = x % 8;
            for (int32_t i = 0; i < d; ++i)
                EXPECT_TRUE(Bit(out.data(), i)) << "lead " << i;
            for (int32_t i = 0; i < n; ++i)
                EXPECT_EQ(Bit(out.data(), d + i), pixels[size_t(i)] != 0) << "pixel " << i;
            for (int32_t i = d + n; i < 8 * length; ++i)
                EXPECT_TRUE(Bit(out.data(), i)) << "pad " << i;
        }
    }
    // The Part's own example: 10 pixels at 3 take 3 bytes.
    BandOutputSettings s;
    s.mode = kBandDirect;
    s.bits = 1;
    s.width = 20;
    BandOutputContext c;
    BandOutputInit(s, &c);
    const uint8_t zeros[10] = {};
    uint8_t out[4] = {};
    uint16_t status = 0;
    ASSERT_EQ(BandOutputBits(&c, zeros, 10, 3, out, &status), 3);
    // Three lead ones followed by pixels 0 to 4, all clear: 1110 0000.
    EXPECT_EQ(out[0], 0xE0);
    EXPECT_EQ(out[1], 0x07);  // pixels 5 to 9 clear, then the padding
    EXPECT_EQ(out[2], 0xFF);
}

TEST(BandOutput, WhitePixelsAreMaskedAndNearWhiteDrawn) {
    RecordingDevice device;
    BandOutputSettings s;
    s.device = &device;
    s.mode = kBandDirect;
    s.colourKind = kBandRGB;
    s.maskWanted = true;
    s.width = 4;
    s.rowsPerBand = 2;
    std::unique_ptr<BandOutputContext> c;
    ASSERT_EQ(BandOutputBegin(s, &c), 0);
    // The row has the stage's own width, 4 + 2 = 6 pixels, at 4 bytes each. The three test pixels
    // go to columns 1 to 3, leaving undrawn columns on both sides.
    std::vector<uint8_t> row(size_t(c->w) * 4, 0);
    // Byte 0 of a pixel is unused and R, G, B follow. The second pixel is one level short of white
    // in one channel, the closest a colour can come without being masked.
    const uint8_t px[3][4] = {{0, 255, 255, 255}, {0, 255, 255, 254}, {0, 0, 0, 0}};
    for (int i = 0; i < 3; ++i)
        std::memcpy(&row[4 * size_t(i + 1)], px[i], 4);
    ASSERT_EQ(BandOutputRow(c.get(), row.data(), 1, 3, false, 0), 0);
    // The row call consumes its input: the caller's buffer is all zero afterwards. Tests that need
    // the pixels later keep a copy of their own.
    EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0; })) << "source row cleared";
    ASSERT_EQ(BandOutputFlush(c.get()), 0);
    ASSERT_EQ(device.bands.size(), 1u);
    const auto& mask = device.bands[0].mask;
    EXPECT_EQ(mask[0], 1);  // not drawn at all
    EXPECT_EQ(mask[1], 1);  // white
    EXPECT_EQ(mask[2], 0);  // 255, 255, 254
    EXPECT_EQ(mask[3], 0);
    EXPECT_EQ(mask[4], 1);
    // A white pixel is only marked in the mask. Its colour bytes are still stored in the band like
    // those of its neighbours.
    EXPECT_EQ(std::memcmp(&device.bands[0].pixels[4], px, 12), 0);
    // Ending closes the device once and empties the caller's pointer, which the next two checks
    // confirm.
    EXPECT_EQ(BandOutputEnd(&c), 0);
    EXPECT_EQ(device.ended, 1);
    EXPECT_FALSE(c);
}

TEST(BandOutput, TileColumnsShiftByTheStepEveryTileHeight) {
    BandOutputSettings s;
    s.mode = kBandHalftone;
    s.width = 16;
    BandOutputContext c;
    BandOutputInit(s, &c);
    // No screen is given, so the tile's size and step are set by hand, and that must follow
    // BandOutputInit.
    c.tileWidth = 4;
    c.tileHeight = 4;
    c.columnStep = 2;
    const int32_t x = 1;
    for (int row = 0; row < 12; ++row) {
        const uint16_t column = BandOutputTilePhase(&c, x);
        // From column 1 the phase is 1 for rows 0 to 3, 3 for rows 4 to 7, and (1 + 4) % 4 = 1
        // again for rows 8 to 11.
        EXPECT_EQ(column, (x + 2 * (row / 4)) % 4) << row;
        // Asking for the phase does not move the tile on. The row counter has to be advanced by
        // whoever produces the rows.
        ++c.tileRow;
    }
}

// The tile's phase from a device position: counting rows on from any
// device row (negative ones too) gives the columns that setting the phase
// at each later row gives, so an image starting anywhere continues the
// pattern of its neighbours; a new origin is taken after the stored rows
// are sent.
TEST(BandOutput, TheTilePhaseFollowsDeviceRowsAndColumns) {
    struct Case {
        uint16_t width, height, step;
        int32_t originX, originY, y;
    };
    const Case cases[] = {{4, 4, 2, 0, 0, 0}, {7, 3, 5, 13, -8, 2}, {5, 6, 1, -21, 40, -3}, {30, 30, 11, 1000, 77, 9}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.originY);
        BandOutputSettings s;
        s.mode = kBandHalftone;
        s.width = 16;
        s.originX = k.originX;
        s.originY = k.originY;
        // Two contexts with the same tile: one has its origin set once and then counts rows, the
        // other has it set anew for each row. Both must give the column worked out directly in the
        // loop.
        BandOutputContext counted, set;
        BandOutputInit(s, &counted);
        BandOutputInit(s, &set);
        for (BandOutputContext* c : {&counted, &set}) {
            c->tileWidth = k.width;
            c->tileHeight = k.height;
            c->columnStep = k.step;
        }
        BandOutputTileOrigin(&counted, k.y);
        // Three tile heights and two rows more, so the count crosses several tile boundaries from
        // any starting phase.
        for (int32_t r = 0; r < 3 * k.height + 2; ++r) {
            const int32_t x = r % 5;
            const int64_t deviceY = int64_t{k.originY} + k.y + r;
            // Division rounded down, which C++ does not do for negative numbers. At device row -5
            // with height 3 this gives -((5 + 2) / 3) = -2, where plain division would give -1 and
            // shift the pattern above row 0.
            const int64_t repeats = deviceY >= 0 ? deviceY / k.height : -((-deviceY + k.height - 1) / k.height);
            int64_t column = (int64_t{k.originX} + x + repeats * k.step) % k.width;
            // The remainder of a negative number is negative or 0, so it is brought back into the
            // tile: with origin -21, x 1, 6 repeats of step 1 and width 5, -14 % 5 is -4 and
            // becomes column 1.
            column = column < 0 ? column + k.width : column;
            ASSERT_EQ(BandOutputTilePhase(&counted, x), column) << r;
            ++counted.tileRow;
            BandOutputTileOrigin(&set, k.y + r);
            ASSERT_EQ(BandOutputTilePhase(&set, x), column) << r;
        }
    }
    RecordingDevice device;
    BandOutputSettings s;
    s.device = &device;
    s.mode = kBandDirect;
    s.width = 6;
    std::unique_ptr<BandOutputContext> c;
    ASSERT_EQ(BandOutputBegin(s, &c), 0);
    std::vector<uint8_t> row(size_t(c->w), 9);
    ASSERT_EQ(BandOutputRow(c.get(), row.data(), 0, 3, false, 0), 0);
    // The stored row belongs to the old origin, so the change itself must send it: one band has
    // arrived before any flush, with its left edge still at 0.
    ASSERT_EQ(BandOutputSetOrigin(c.get(), 40, 5), 0);
    ASSERT_EQ(device.bands.size(), 1u);
    EXPECT_EQ(device.bands[0].record.left, 0);
    // The buffer was consumed by the first row call. That does no harm here, as only the band's
    // position is checked.
    ASSERT_EQ(BandOutputRow(c.get(), row.data(), 0, 3, false, 1), 0);
    ASSERT_EQ(BandOutputFlush(c.get()), 0);
    ASSERT_EQ(device.bands.size(), 2u);
    EXPECT_EQ(device.bands[1].record.left, 40);
    // The new origin's row 5 plus the row number 1.
    EXPECT_EQ(device.bands[1].record.top, 6);
    BandOutputEnd(&c);
}

// Bands split at their capacity and at a gap, odd widths, and the device's
// failure returned from the band it happened in.
TEST(BandOutput, BandsSplitAtCapacityAndGapsAndCarryDeviceErrors) {
  for (int failAt : {-1, 1}) {
    SCOPED_TRACE(failAt);
    RecordingDevice device;
    device.failAt = failAt;
    BandOutputSettings s;
    s.device = &device;
    s.mode = kBandDirect;
    s.colourKind = kBandGrey;
    s.width = 13;
    s.rowsPerBand = 4;
    s.originX = 100;
    s.originY = 50;
    std::unique_ptr<BandOutputContext> c;
    ASSERT_EQ(BandOutputBegin(s, &c), 0);
    EXPECT_EQ(c->rowBytes, 16);
    // The width of 13 becomes 15 columns in the stage, and each row is padded to the 16 bytes
    // checked above.
    std::vector<uint8_t> row(size_t(c->w));
    uint16_t result = 0;
    int32_t stoppedAt = -1;
    // The rasteriser stops at the first failure.
    for (int32_t y : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12}) {
        // Each byte encodes its row and column, so a misplaced pixel is noticed. The largest value
        // is 12 x 16 + 14 = 206, so nothing wraps.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>(y * 16 + int(i));
        // Columns run from 2 to 14 inclusive, and 14 is the last of the stage's 15.
        result = BandOutputRow(c.get(), row.data(), 2, 12 + 2, false, y);
        if (result) {
            stoppedAt = y;
            break;
        }
    }
    // The last band is still waiting when the rows run out and only a flush sends it. After a
    // failure no flush follows, so no further band reaches the device.
    if (!result)
        result = BandOutputFlush(c.get());
    // Bands: 0-3, 4-5 (the gap at 6), 7-10, 11-12; the second fails, which
    // comes back from the row whose arrival sent it.
    const int32_t tops[] = {0, 4, 7, 11}, counts[] = {4, 2, 4, 2};
    if (failAt == 1) {
        EXPECT_EQ(result, device.failCode);
        // Rows 4 and 5 were accepted without error. Their band goes out only when row 7 arrives
        // and shows the gap, so the failure surfaces there.
        EXPECT_EQ(stoppedAt, 7);
        ASSERT_EQ(device.bands.size(), 2u);
    } else {
        EXPECT_EQ(result, 0);
        ASSERT_EQ(device.bands.size(), 4u);
    }
    for (size_t b = 0; b < device.bands.size(); ++b) {
        const auto& band = device.bands[b];
        EXPECT_EQ(band.record.top, 50 + tops[b]);
        // The bottom edge is exclusive: the first band covers rows 50 to 53 and ends at 54.
        EXPECT_EQ(band.record.bottom, 50 + tops[b] + counts[b]);
        EXPECT_EQ(band.record.left, 100);
        // The band spans all 15 columns from 100 whatever part of a row was drawn. The drawn part
        // is told by the outline.
        EXPECT_EQ(band.record.right, 115);
        ASSERT_EQ(band.record.rows, counts[b]);
        // Each row adds four numbers to the outline, of which the first three are checked here:
        // the left edge, the row, and the exclusive right edge.
        ASSERT_EQ(band.record.outline.size(), size_t(4 * counts[b]));
        for (int32_t r = 0; r < counts[b]; ++r) {
            const int32_t y = tops[b] + r;
            EXPECT_EQ(band.record.outline[4 * size_t(r)], 102);
            EXPECT_EQ(band.record.outline[4 * size_t(r) + 2], 115);  // clipped to the band's 15 columns
            EXPECT_EQ(band.record.outline[4 * size_t(r) + 1], 50 + y);
            // The source byte at column 0 is not zero for any row after row 0, so a zero here
            // shows that pixels left of the run are not copied.
            EXPECT_EQ(band.pixels[size_t(r) * 16 + 0], 0);
            EXPECT_EQ(band.pixels[size_t(r) * 16 + 2], static_cast<uint8_t>(y * 16 + 2));
            EXPECT_EQ(band.pixels[size_t(r) * 16 + 14], static_cast<uint8_t>(y * 16 + 14));
            EXPECT_EQ(band.pixels[size_t(r) * 16 + 15], 0) << "the padding stays clear";
        }
    }
    // The earlier device error is not reported again at the end, and the device is still closed
    // once.
    EXPECT_EQ(BandOutputEnd(&c), 0);
    EXPECT_EQ(device.ended, 1);
  }
}

TEST(BandOutput, RepeatedRowsCopyTheRowAbove) {
    RecordingDevice device;
    BandOutputSettings s;
    s.device = &device;
    s.mode = kBandDirect;
    s.width = 6;
    s.rowsPerBand = 3;
    std::unique_ptr<BandOutputContext> c;
    ASSERT_EQ(BandOutputBegin(s, &c), 0);
    std::vector<uint8_t> row(size_t(c->w), 9);
    ASSERT_EQ(BandOutputRow(c.get(), row.data(), 1, 4, false, 0), 0);
    std::vector<uint8_t> other(size_t(c->w), 200);
    // Row 1 is flagged as a repeat and given different pixels on purpose. The 9s found below show
    // that the stage copies its stored row and ignores the buffer.
    ASSERT_EQ(BandOutputRow(c.get(), other.data(), 1, 4, true, 1), 0);
    ASSERT_EQ(BandOutputFlush(c.get()), 0);
    ASSERT_EQ(device.bands.size(), 1u);
    const auto& p = device.bands[0].pixels;
    EXPECT_EQ(p[size_t(c->rowBytes) + 1], 9);
    EXPECT_EQ(p[size_t(c->rowBytes) + 4], 9);
    // The repeated row gets its own outline entry. Entry 4 + 2 is the right edge of the second
    // row, one past its last column 4.
    EXPECT_EQ(device.bands[0].record.outline[4 + 2], 5);
    BandOutputEnd(&c);
}

// A grey ramp with noise, halftoned against a 300 dpi screen: every output
// bit is the threshold rule on the pixel's level at its tile position,
// inverted (1 = ink), with the tile moving on by its row shift every tile
// height.
TEST(BandOutput, HalftonedGreyFollowsTheThresholdTile) {
    ThresholdRequest request;
    request.resolution = 300;
    request.frequency = 60;
    request.angle = 45;
    // The settings keep only a pointer to the screen, so it must stay alive until the output is
    // ended.
    ThresholdCache screen;
    ASSERT_EQ(ComputeThresholdArray(request, &screen), 0);
    ASSERT_GT(screen.width, 0);
    RecordingDevice device;
    BandOutputSettings s;
    s.device = &device;
    s.mode = kBandHalftone;
    s.colourKind = kBandGrey;
    s.bits = 8;
    s.width = 61;
    // 40 rows at 7 a band give five full bands and one of 5 rows, so tile rows must carry on
    // across band boundaries.
    s.rowsPerBand = 7;
    s.screen = &screen;
    std::unique_ptr<BandOutputContext> c;
    ASSERT_EQ(BandOutputBegin(s, &c), 0);
    std::mt19937 random(22117);
    const int32_t height = 40, x0 = 3, x1 = 60;
    std::vector<std::vector<uint8_t>> image(size_t(height), std::vector<uint8_t>(size_t(c->w)));
    for (int32_t y = 0; y < height; ++y) {
        // The grey rises by 4 a column with noise from -20 to 19, clamped to a byte, so each row
        // runs from black to nearly white and meets most thresholds.
        for (int32_t x = 0; x < c->w; ++x)
            image[size_t(y)][size_t(x)] = static_cast<uint8_t>(std::clamp<int>(x * 4 + int(random() % 40) - 20, 0, 255));
        // A copy is passed in because the call clears its buffer, and the original is needed for
        // the comparison below.
        std::vector<uint8_t> row = image[size_t(y)];
        ASSERT_EQ(BandOutputRow(c.get(), row.data(), x0, x1, false, y), 0);
    }
    ASSERT_EQ(BandOutputFlush(c.get()), 0);
    const uint32_t top = screen.levels - 1;
    // Counts image rows through all the bands without a reset, as the tile position depends on the
    // image row and not on the row within a band.
    int32_t y = 0;
    for (const auto& band : device.bands) {
        for (int32_t r = 0; r < band.record.rows; ++r, ++y) {
            const uint8_t* bits = band.pixels.data() + size_t(r) * size_t(band.record.rowBytes);
            // Each full tile height passed moves the pattern sideways by one row shift.
            const int32_t shift = (y / screen.height) * screen.rowShift;
            for (int32_t x = x0; x <= x1; ++x) {
                // Scales the grey from 0 to 255 onto the screen's levels with rounding: 0 gives
                // 127 / 255 = 0, and 255 gives exactly the top level.
                const uint32_t level = (top * image[size_t(y)][size_t(x)] + 127) / 255;
                // Thresholds are read 16 at a time from the run's phase.
                const int32_t i = x - x0;
                const int32_t phase = (shift + x0) % screen.width;
                // The start of each group of 16 is wrapped into the tile, but the 16 reads that
                // follow run straight on. With a width of 20 and phase 18, pixel 5 reads entry 23,
                // and pixel 16 starts again at 34 % 20 = 14. This is why a tile row is stored with
                // 16 entries beyond its width.
                const int32_t at = ((phase + (i / 16) * 16) % screen.width) + i % 16;
                const uint16_t threshold = screen.tile[size_t(y % screen.height) * (screen.width + 16u) + size_t(at)];
                // A level equal to the threshold counts as ink. Only a strictly greater one leaves
                // the bit clear.
                const bool ink = !(level > threshold);
                ASSERT_EQ(Bit(bits, x), ink) << "x " << x << " y " << y;
            }
        }
    }
    // Shows that every row reached the device. Without it, a lost band would simply shorten the
    // comparison.
    EXPECT_EQ(y, height);
    EXPECT_EQ(device.bands.size(), size_t((height + 6) / 7));
    BandOutputEnd(&c);
}


// A device palette and its inverse table of 5 bits a channel, each cell
// holding the entry nearest to its centre, found by trying every entry.
struct DevicePalette {
    // The palette takes 4 bytes an entry: R, G, B and a fourth left at 0. The inverse table holds
    // one entry number for each of the 32 x 32 x 32 cells.
    std::vector<uint8_t> palette, inverse;
    explicit DevicePalette(const std::vector<std::array<uint8_t, 3>>& colours) : palette(4 * colours.size(), 0) {
        for (size_t i = 0; i < colours.size(); ++i)
            std::copy(colours[i].begin(), colours[i].end(), palette.begin() + 4 * long(i));
        inverse.assign(size_t{1} << 15, 0);
        // Red fills the top 5 bits of the index, then green, then blue. A cell covers 8 values a
        // channel and is judged at its middle, so cell 31 stands for 8 x 31 + 4 = 252.
        for (int r = 0; r < 32; ++r)
            for (int g = 0; g < 32; ++g)
                for (int b = 0; b < 32; ++b)
                    inverse[size_t(r << 10 | g << 5 | b)] = Nearest(8 * r + 4, 8 * g + 4, 8 * b + 4);
    }
    // Compares squared distances over the three channels. A tie keeps the lower entry, because
    // only a strictly smaller distance replaces the best, and the starting -1 marks that nothing
    // has been compared yet.
    uint8_t Nearest(int r, int g, int b) const {
        int best = 0;
        long bestDistance = -1;
        for (size_t i = 0; i < palette.size() / 4; ++i) {
            const long dr = r - palette[4 * i], dg = g - palette[4 * i + 1], db = b - palette[4 * i + 2];
            const long distance = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = int(i);
            }
        }
        return static_cast<uint8_t>(best);
    }
};

// Rows through the rasteriser's colour lookup: the band holds one entry
// a pixel from the row's first x. 32-bit colours at cell centres take the
// nearest entry; 8-bit greys the entry nearest their grey; diffused rows
// keep the mean of their colours within a few levels (the error carried
// along the row, bounded where a channel saturates); a
// lookup of another type is refused with the mappings' 0x5101.
TEST(BandOutput, RowsThroughTheColourLookupTakeThePalettesEntries) {
    const DevicePalette device({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 160, 0}, {128, 128, 128}});
    struct Case {
        int16_t kind;
        bool diffused;
    };
    for (const Case& k : {Case{kBandRGB, false}, Case{kBandRGB, true}, Case{kBandGrey, false}, Case{kBandGrey, true}}) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " diffused " << k.diffused);
        // The lookup borrows the tables and the settings borrow the lookup, so both must outlive
        // the output context.
        BandColourLookup lookup;
        lookup.type = kReduceType5;
        lookup.inverse = device.inverse.data();
        lookup.palette = device.palette.data();
        lookup.diffused = k.diffused;
        RecordingDevice recorder;
        BandOutputSettings s;
        s.device = &recorder;
        s.mode = kBandDirect;
        s.colourKind = k.kind;
        s.width = 300;
        s.rowsPerBand = 4;
        s.lookup = &lookup;
        std::unique_ptr<BandOutputContext> c;
        ASSERT_EQ(BandOutputBegin(s, &c), 0);
        std::mt19937 random(uint32_t(k.kind * 2 + k.diffused));
        const int32_t x0 = 5, x1 = 290, rows = 6;
        std::vector<std::vector<uint8_t>> given;
        for (int32_t y = 0; y < rows; ++y) {
            std::vector<uint8_t> row(size_t(c->w) * c->unit, 0);
            for (int32_t x = x0; x <= x1; ++x) {
                if (c->unit == 4) {
                    // Undiffused colours sit exactly at cell centres, where the table's entry is
                    // the true nearest one. Elsewhere in a cell the two can differ. Diffused
                    // colours stay between 60 and 179, away from the ends where carried error
                    // would be cut off.
                    for (int ch = 1; ch < 4; ++ch)
                        row[4 * size_t(x) + size_t(ch)] = static_cast<uint8_t>(k.diffused ? 60 + random() % 120
                                                                                           : 8 * (random() % 32) + 4);
                } else {
                    row[size_t(x)] = static_cast<uint8_t>(k.diffused ? 60 + random() % 120 : random() % 256);
                }
            }
            // The copy is taken before the row call, which clears the buffer.
            given.push_back(row);
            ASSERT_EQ(BandOutputRow(c.get(), row.data(), x0, x1, false, y), 0);
        }
        ASSERT_EQ(BandOutputFlush(c.get()), 0);
        // Six rows at four a band: one band of 4 rows and one of 2.
        ASSERT_EQ(recorder.bands.size(), 2u);
        int32_t y = 0;
        for (const auto& band : recorder.bands) {
            EXPECT_TRUE(band.record.mapped);
            for (int32_t r = 0; r < band.record.rows; ++r, ++y) {
                const uint8_t* out = band.pixels.data() + size_t(r) * size_t(band.record.rowBytes);
                // The first line sums the given colours and the second the colours of the palette
                // entries chosen, each by channel.
                double sums[2][3] = {};
                for (int32_t x = x0; x <= x1; ++x) {
                    // For 4-byte pixels this skips the unused first byte. For grey the same byte
                    // is used for all three channels in the next line.
                    const uint8_t* p = c->unit == 4 ? &given[size_t(y)][4 * size_t(x) + 1] : &given[size_t(y)][size_t(x)];
                    const int colour[3] = {p[0], p[c->unit == 4 ? 1 : 0], p[c->unit == 4 ? 2 : 0]};
                    ASSERT_LT(out[x], 6);
                    if (!k.diffused) {
                        // Greys take any value, not just cell centres, so their expected entry is
                        // read from the inverse table. Colours at the centres can be checked
                        // against the exact search.
                        const uint8_t nearest =
                            c->unit == 4 ? device.Nearest(colour[0], colour[1], colour[2])
                                         : device.inverse[size_t((colour[0] >> 3) << 10 | (colour[1] >> 3) << 5 |
                                                                 (colour[2] >> 3))];
                        ASSERT_EQ(out[x], nearest) << "x " << x << " y " << y;
                    }
                    for (int ch = 0; ch < 3; ++ch) {
                        sums[0][ch] += colour[ch];
                        sums[1][ch] += device.palette[4 * size_t(out[x]) + size_t(ch)];
                    }
                }
                if (k.diffused) {
                    // Diffusion is judged by the row's mean, since single pixels may be far from
                    // their colour. Over the 286 pixels a difference of 4 levels allows a total
                    // drift of 1144 in a channel.
                    for (int ch = 0; ch < 3; ++ch)
                        EXPECT_NEAR(sums[1][ch] / (x1 - x0 + 1), sums[0][ch] / (x1 - x0 + 1), 4.0) << "y " << y;
                }
            }
        }
        BandOutputEnd(&c);
    }
    BandColourLookup wrong;
    // The unknown type is not noticed when the output begins. It is refused by the first row that
    // needs the lookup.
    wrong.type = 6;
    wrong.inverse = device.inverse.data();
    wrong.palette = device.palette.data();
    BandOutputSettings s;
    s.colourKind = kBandRGB;
    s.width = 8;
    s.lookup = &wrong;
    std::unique_ptr<BandOutputContext> c;
    ASSERT_EQ(BandOutputBegin(s, &c), 0);
    std::vector<uint8_t> row(size_t(c->w) * 4, 7);
    EXPECT_EQ(BandOutputRow(c.get(), row.data(), 0, 7, false, 0), 0x5101);
    BandOutputEnd(&c);
}

// The program's colour hooks: an RGB filter (taking R, G, B, unused)
// reaches RGB rows; a CMYK filter that converts gives RGB pixels, one that
// leaves them CMYK the plain conversion; rows the rasteriser has corrected
// already, and all rows without filters, pass unchanged.
int SwapRedBlue(uint8_t* pixels, uint32_t count, void*) {
    for (uint32_t i = 0; i < count; ++i)
        std::swap(pixels[4 * i], pixels[4 * i + 2]);
    return 0;
}
// Writes its result in the filters' layout, R, G, B from byte 0, and returns 0 to say that the
// pixels are now RGB. The stage must move them up one byte, as the case's expected 0, 10, 20, 30
// shows.
int CmykToFixedRgb(uint8_t* pixels, uint32_t count, void*) {
    for (uint32_t i = 0; i < count; ++i) {
        pixels[4 * i] = 10;
        pixels[4 * i + 1] = 20;
        pixels[4 * i + 2] = 30;
        pixels[4 * i + 3] = 0;
    }
    return 0;
}
// A result other than 0 says the pixels are still CMYK, so the stage must convert them itself.
int LeaveCmyk(uint8_t*, uint32_t, void*) { return 1; }

TEST(BandOutput, RowsPassTheProgramsColourHooks) {
    struct Case {
        RasterPixelFilter cmyk, rgb;
        int16_t kind;
        bool correct;
        // In the stage's layout an RGB pixel is an unused byte, then R, G, B, while a CMYK pixel
        // fills all four bytes. The filter that swaps bytes 0 and 2 therefore changes 200 and 50
        // here, and not the unused byte.
        std::array<uint8_t, 4> in, out;  // one pixel in the stage's layout
        int16_t kindAfter;
    };
    const Case cases[] = {
        {nullptr, &SwapRedBlue, kBandRGB, true, {0, 200, 100, 50}, {0, 50, 100, 200}, kBandRGB},
        {nullptr, &SwapRedBlue, kBandRGB, false, {0, 200, 100, 50}, {0, 200, 100, 50}, kBandRGB},
        {nullptr, nullptr, kBandRGB, true, {0, 200, 100, 50}, {0, 200, 100, 50}, kBandRGB},
        {&CmykToFixedRgb, nullptr, kBandCMYK, true, {1, 2, 3, 4}, {0, 10, 20, 30}, kBandRGB},
        // (255 - C) x (255 - K) / 255: 255 - 100 = 155, x 155 / 255 = 94.2
        {&LeaveCmyk, nullptr, kBandCMYK, true, {0, 100, 255, 100}, {0, 155, 94, 0}, kBandRGB},
        {nullptr, nullptr, kBandCMYK, true, {0, 100, 255, 100}, {0, 100, 255, 100}, kBandCMYK},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << k.kind << " correct " << k.correct);
        Handle library = nullptr;
        // The library handle is not passed to the stage, so nothing in the settings carries the
        // filters. The library is therefore set up before the output begins and freed only after
        // it has ended.
        ASSERT_EQ(RasterLibInit(&library, k.cmyk, k.rgb), 0);
        RecordingDevice recorder;
        BandOutputSettings s;
        s.device = &recorder;
        s.colourKind = k.kind;
        s.width = 5;
        s.correctColours = k.correct;
        std::unique_ptr<BandOutputContext> c;
        ASSERT_EQ(BandOutputBegin(s, &c), 0);
        std::vector<uint8_t> row(size_t(c->w) * 4, 0);
        // The same pixel is placed at columns 2 and 3, bytes 8 and 12 of the row, so a filter that
        // handled only the first pixel of a run would be caught.
        std::copy(k.in.begin(), k.in.end(), row.begin() + 8);
        std::copy(k.in.begin(), k.in.end(), row.begin() + 12);
        ASSERT_EQ(BandOutputRow(c.get(), row.data(), 2, 3, false, 0), 0);
        ASSERT_EQ(BandOutputFlush(c.get()), 0);
        ASSERT_EQ(recorder.bands.size(), 1u);
        // The band tells the device what its pixels are now. CMYK rows become RGB when a CMYK
        // filter is installed, whichever answer it gives, and stay CMYK without one.
        EXPECT_EQ(recorder.bands[0].record.colourKind, k.kindAfter);
        for (int x : {2, 3})
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(recorder.bands[0].pixels[4 * size_t(x) + size_t(b)], k.out[size_t(b)]) << x << " " << b;
        BandOutputEnd(&c);
        RasterLibFree(library);
    }
    Handle library = nullptr;
    ASSERT_EQ(RasterLibInit(&library, nullptr, nullptr), 0);
    RasterLibFree(library);
}

}  // namespace
}  // namespace iw::band_output_test
