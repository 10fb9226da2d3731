// Banded image drawing: the method chosen per source, transparent and
// opaque bands of each method against QPainter's composition of the same
// pixels and mask, the one-colour mode, margins, colour-table transparency,
// the plane and depth packings, clipping to the outline and the limits.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstring>
#include <random>
#include <vector>

#include "Core/Render/ImageBands.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/gfx.h"

namespace iw {
namespace imagebands_test {
namespace {

class ImageBandsTest : public ::testing::Test {
protected:
    // The platform layer is started once for the whole suite, before the first bitmap is made.
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    // Fills the destination with noise from a fixed seed. A pixel painted by mistake, or left out,
    // then almost surely differs from its expected colour, and a failure repeats on every run.
    void SetUp() override {
        dst = plat::Bitmap::create(kW, kH, 32);
        std::mt19937 rng(7);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                dst.setPixelValue(x, y, rng() & 0xFFFFFF);
        dc = plat::DC::onBitmap(dst);
    }
    // The destination as a QImage (0xRRGGBB pixels).
    QImage Snapshot() const {
        QImage img(kW, kH, QImage::Format_RGB32);
        // The copy is independent of dst, so a snapshot taken before a draw still shows the old
        // pixels afterwards.
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                img.setPixel(x, y, 0xFF000000u | dst.pixelValue(x, y));
        return img;
    }
    void ExpectSame(const QImage& expected, const char* label) {
        int wrong = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if ((expected.pixel(x, y) & 0xFFFFFF) != dst.pixelValue(x, y) && wrong++ < 5)
                    ADD_FAILURE() << label << " at " << x << "," << y << ": expected " << std::hex
                                  << (expected.pixel(x, y) & 0xFFFFFF) << " got " << dst.pixelValue(x, y);
        EXPECT_EQ(wrong, 0) << label;
    }

    static constexpr int32_t kW = 64, kH = 48;
    plat::Bitmap dst;
    std::unique_ptr<plat::DC> dc;
};

// What QPainter makes of the band's colours and mask over the destination:
// masked pixels transparent, nearest sampling.
QImage Composed(QImage base, const std::vector<uint32_t>& rgb, const std::vector<uint8_t>& mask, int32_t w,
                int32_t h, const QRect& srcRect, const QRect& dest) {
    QImage src(w, h, QImage::Format_ARGB32);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            // A masked pixel gets alpha 0, so QPainter leaves the destination there. An empty mask
            // means that every pixel is opaque.
            src.setPixel(x, y, (mask.empty() || !mask[i] ? 0xFF000000u : 0u) | rgb[i]);
        }
    QPainter p(&base);
    // With smoothing on, doubled bands would get mixed colours along pixel edges and could not
    // match exactly.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(dest, src, srcRect);
    // The painter has to let go of the image before it is returned.
    p.end();
    return base;
}

// The first two vectors have one entry per pixel without padding; bytes follows the row length of
// the band and may have unused bytes at the end of each row.
struct Band {
    std::vector<uint32_t> rgb;   // 0xRRGGBB per pixel
    std::vector<uint8_t> mask;   // non-zero: transparent
    std::vector<uint8_t> bytes;  // the band buffer
};

// A seeded band of 32-bit pixels, written in the method's layout: the
// device's blue, green, red, pad (method 2) or pad, red, green, blue.
Band MakeBand(int32_t w, int32_t h, int32_t rowBytes, bool deviceOrder, bool masked, uint32_t seed) {
    std::mt19937 rng(seed);
    Band b;
    b.bytes.assign(size_t(rowBytes) * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = rng() & 0xFFFFFF;
            b.rgb.push_back(c);
            // About one pixel in three is masked. The generator is asked for this value just when
            // masked is set, so the same seed gives other colours with a mask than without.
            b.mask.push_back(masked ? uint8_t(rng() % 3 == 0 ? 0xFF : 0) : 0);
            // Rows are addressed by rowBytes and not by 4 * w, as the band may be wider than its
            // pixels.
            uint8_t* px = b.bytes.data() + size_t(y) * size_t(rowBytes) + 4 * size_t(x);
            const uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), bl = uint8_t(c);
            if (deviceOrder)
                px[0] = bl, px[1] = g, px[2] = r, px[3] = 0;
            else
                px[0] = 0, px[1] = r, px[2] = g, px[3] = bl;
        }
    // An empty mask tells the caller to pass no mask at all, which is a different case from a mask
    // full of zeros.
    if (!masked)
        b.mask.clear();
    return b;
}

TEST_F(ImageBandsTest, MethodBySource) {
    struct Case {
        const char* label;
        int32_t depth, kind;
        bool reference;
        int32_t method;
    } cases[] = {
        {"1-bit", 1, 7, true, 1},    {"8-bit plain", 8, 0, false, 2}, {"32-bit plain", 32, 1, false, 2},
        {"kind 7", 32, 7, false, 3}, {"kind 10", 8, 10, false, 3},   {"kind 11", 32, 11, false, 2},
        {"kind 12", 32, 12, false, 3}, {"reference", 32, 0, true, 3},
    };
    for (const Case& c : cases) {
        ImageBandContext ctx;
        ctx.depth = c.depth;
        ctx.sourceKind = c.kind;
        // Here the device context serves as a reference that is present; nothing is drawn on it.
        ctx.reference = c.reference ? dc.get() : nullptr;
        EXPECT_EQ(ChooseImageBandMethod(ctx), c.method) << c.label;
    }
}

TEST_F(ImageBandsTest, ColourBandsMatchQPainterComposition) {
    struct Case {
        const char* label;
        int32_t kind;  // 0: method 2, 7: method 3
        bool transparent;
        bool margin;
        QRect dest;
    } cases[] = {
        {"device band, opaque", 0, false, false, {4, 3, 20, 12}},
        {"device band, transparent", 0, true, false, {4, 3, 20, 12}},
        {"device band, transparent, doubled", 0, true, false, {10, 6, 40, 24}},
        {"independent band, opaque", 7, false, false, {4, 3, 20, 12}},
        {"independent band, transparent", 7, true, false, {0, 0, 20, 12}},
        {"independent band, transparent, doubled", 7, true, false, {20, 20, 40, 24}},
        {"device band with margin", 0, false, true, {30, 30, 18, 12}},
        {"independent band with margin", 7, true, true, {30, 30, 18, 12}},
    };
    uint32_t seed = 100;
    for (const Case& c : cases) {
        // Renews the destination, so each case starts from the same noise and not from the band
        // drawn before it.
        SetUp();
        ImageBandContext ctx;
        ctx.target = dc.get();
        ctx.sourceKind = c.kind;
        ctx.depth = 32;
        ctx.transparent = c.transparent;
        ctx.margin = c.margin;
        ctx.bandWidth = 20;
        ctx.maxRows = 16;
        ASSERT_EQ(BeginImageBands(ctx), 0) << c.label;
        EXPECT_EQ(ctx.rop, plat::SRCCOPY);
        // Begin has to run before the band is made, because it sets the row length. Twenty pixels
        // of 4 bytes need 80, and more is allowed for padding.
        ASSERT_GE(ctx.rowBytes, 80);
        const Band b = MakeBand(20, 12, ctx.rowBytes, c.kind == 0, c.transparent, ++seed);
        // The drawing gets copies, since it may change the band in place, as the colour table test
        // below shows. The expected picture needs the untouched colours.
        std::vector<uint8_t> bytes = b.bytes;
        std::vector<uint8_t> mask = b.mask;
        ctx.band = bytes.data();
        ctx.mask = mask.empty() ? nullptr : mask.data();
        ctx.maskRowBytes = 20;
        ctx.rows = 12;
        // A margin is one column at each side that is in the band but is not drawn: of 20 columns,
        // 1 to 18 remain, which is why the destination is 18 wide.
        const QRect src = c.margin ? QRect(1, 0, 18, 12) : QRect(0, 0, 20, 12);
        // The snapshot must be taken before the draw, as the band is composed over the old pixels.
        const QImage expected = Composed(Snapshot(), b.rgb, b.mask, 20, 12, src, c.dest);
        // Right and bottom are exclusive here, so they are left plus width and top plus height: x
        // 4 with width 20 gives 24, where QRect::right() would give 23.
        const plat::Rect dest{c.dest.left(), c.dest.top(), c.dest.left() + c.dest.width(),
                              c.dest.top() + c.dest.height()};
        EXPECT_EQ(DrawImageBand(ctx, dest), 0) << c.label;
        EndImageBands(ctx);
        // Ending the bands also clears the state pointer, so the context does not keep hold of
        // anything released.
        EXPECT_EQ(ctx.state, nullptr);
        ExpectSame(expected, c.label);
    }
}

TEST_F(ImageBandsTest, OneColourModePaintsOnlyZeroBits) {
    ImageBandContext ctx;
    ctx.target = dc.get();
    ctx.depth = 1;
    ctx.mode = 1;
    ctx.transparent = true;
    ctx.foreground = {0x12, 0x34, 0x56};
    ctx.bandWidth = 16;
    ctx.maxRows = 4;
    ASSERT_EQ(BeginImageBands(ctx), 0);
    EXPECT_EQ(ctx.rop, kRopPaintZeros);
    EXPECT_EQ(ctx.rowBytes, 2);
    // Two bytes per row, where a zero bit is painted. The first row, 0xF0 0x0F, paints pixels 4 to
    // 11 and leaves four at each end.
    std::vector<uint8_t> bits = {0xF0, 0x0F, 0xAA, 0x55, 0x00, 0xFF, 0x81, 0x7E};
    ctx.band = bits.data();
    ctx.rows = 4;
    const QImage before = Snapshot();
    ASSERT_EQ(DrawImageBand(ctx, {8, 8, 24, 12}), 0);
    EndImageBands(ctx);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // The leftmost pixel is the highest bit: x = 0 tests 0x80 and x = 9 tests 0x40 of the
            // second byte.
            const bool one = bits[size_t(y) * 2 + size_t(x / 8)] & (0x80 >> (x % 8));
            const uint32_t got = dst.pixelValue(8 + x, 8 + y);
            // Set bits must keep the noise that was there, and zero bits get the foreground 0x12,
            // 0x34, 0x56.
            EXPECT_EQ(got, one ? (before.pixel(8 + x, 8 + y) & 0xFFFFFF) : 0x123456u) << x << "," << y;
        }
}

TEST_F(ImageBandsTest, FirstBlackTableEntryTakesMaskedPalettePixels) {
    ImageBandContext ctx;
    ctx.target = dc.get();
    ctx.sourceKind = 8;
    ctx.depth = 8;
    ctx.hasColorTable = true;
    ctx.colorTableBits = 8;
    // 256 entries; entry 5 is the first pure black one.
    ctx.colorTable.assign(768, 0);
    for (size_t i = 0; i < 256; ++i) {
        // Every entry but 5 has a red of at least 0xFF and a blue of 0x8000, so no other entry is
        // pure black, not even entry 0.
        ctx.colorTable[i] = uint16_t(i == 5 ? 0 : ((i * 37) & 0xFF) << 8 | 0xFF);
        ctx.colorTable[256 + i] = uint16_t(i == 5 ? 0 : ((i * 11) & 0xFF) << 8);
        ctx.colorTable[512 + i] = uint16_t(i == 5 ? 0 : 0x8000);
    }
    ctx.transparent = true;
    ctx.bandWidth = 8;
    ctx.maxRows = 2;
    ASSERT_EQ(BeginImageBands(ctx), 0);
    // Index 5 is not used by any pixel, so a 5 found after the draw was put there for the mask.
    std::vector<uint8_t> px = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    std::vector<uint8_t> mask = {0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1};
    ctx.band = px.data();
    ctx.mask = mask.data();
    ctx.maskRowBytes = 8;
    ctx.rows = 2;
    const QImage before = Snapshot();
    ASSERT_EQ(DrawImageBand(ctx, {0, 0, 8, 2}), 0);
    EndImageBands(ctx);
    for (size_t i = 0; i < px.size(); ++i) {
        const int32_t x = int32_t(i % 8), y = int32_t(i / 8);
        if (mask[i]) {
            // The band is changed in place: masked pixels now hold the black entry. A caller that
            // needs the original indices has to keep a copy.
            EXPECT_EQ(px[i], 5) << i;
            EXPECT_EQ(dst.pixelValue(x, y), before.pixel(x, y) & 0xFFFFFF) << i;
        } else {
            const size_t k = px[i];
            // The upper byte of each component reaches the screen: entry 1 has red 37, green 11
            // and blue 0x80, which gives 0x250B80.
            const uint32_t rgb = uint32_t(ctx.colorTable[k] >> 8) << 16 | uint32_t(ctx.colorTable[256 + k] >> 8) << 8 |
                                 uint32_t(ctx.colorTable[512 + k] >> 8);
            EXPECT_EQ(dst.pixelValue(x, y), rgb) << i;
        }
    }
}

TEST_F(ImageBandsTest, PlanePackingTakesBitPOfEightPixelsPerByte) {
    // Ten pixels: the second byte of each plane holds the last two, left aligned.
    const std::vector<uint8_t> px = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0xF};
    // The filler 0xCC shows bytes that were not written, and also unused bits that were not
    // cleared in the second byte of each plane.
    std::vector<uint8_t> out(4 * 2, 0xCC);
    PackBandPlanes(px.data(), 10, 10, 1, 4, out.data(), 2);
    const std::vector<uint8_t> expected = {
        0x55, 0x40,  // bit 0: 1, 3, 5, 7 and F
        0x33, 0x40,  // bit 1: 2, 3, 6, 7 and F
        0x0F, 0x40,  // bit 2: 4 to 7 and F
        0x00, 0xC0,  // bit 3: 8 and F
    };
    EXPECT_EQ(out, expected);
    std::vector<uint8_t> packed(2, 0);
    // Four pixels of 4 bits fill two bytes, the first pixel in the upper half: 0, 1, 2, 3 become
    // 0x01 0x23. The same call for a depth of 1 is refused by its return value.
    ASSERT_TRUE(PackBandDepth(px.data(), 10, 4, 1, 4, packed.data(), 2));
    EXPECT_EQ(packed, (std::vector<uint8_t>{0x01, 0x23}));
    EXPECT_FALSE(PackBandDepth(px.data(), 10, 4, 1, 1, packed.data(), 2));
    EXPECT_EQ(DeviceRowBytes(10, 4), 6);  // (40 + 15) / 8 = 6
    // Rows are whole 16-bit words: 9 bits need one word, so 2 bytes.
    EXPECT_EQ(DeviceRowBytes(9, 1), 2);
}

TEST_F(ImageBandsTest, OneBitDeviceCannotTakeAColourBand) {
    auto mono = plat::DC::memory(dc.get());
    mono->select(plat::Bitmap::createMono(32, 32));
    ImageBandContext ctx;
    ctx.target = mono.get();
    ctx.depth = 32;
    ctx.bandWidth = 8;
    ctx.maxRows = 2;
    // Begin accepts the one-bit target; the mismatch is reported later, by the draw.
    ASSERT_EQ(BeginImageBands(ctx), 0);
    EXPECT_EQ(ctx.rowBytes, 8);  // one byte per pixel, to be converted
    std::vector<uint8_t> px(16, 1);
    ctx.band = px.data();
    ctx.rows = 2;
    EXPECT_EQ(DrawImageBand(ctx, {0, 0, 8, 2}), kImageBandFormat);
    // A failed draw does not end the bands, so the matching end call is still due.
    EndImageBands(ctx);
}

TEST_F(ImageBandsTest, OutlineOutsideTheClipDrawsNothing) {
    ImageBandContext ctx;
    ctx.target = dc.get();
    ctx.depth = 32;
    ctx.bandWidth = 8;
    ctx.maxRows = 8;
    const plat::Region clip(plat::Rect{0, 0, 10, 10});
    ctx.clip = &clip;
    // The destination used below lies inside the clip, so it is the outline, which shares no pixel
    // with the clip, that keeps the band from being drawn.
    ctx.outline = {{30, 30}, {40, 30}, {40, 40}, {30, 40}};
    ASSERT_EQ(BeginImageBands(ctx), 0);
    std::vector<uint8_t> px(size_t(ctx.rowBytes) * 8, 0x80);
    ctx.band = px.data();
    ctx.rows = 8;
    const QImage before = Snapshot();
    // An empty overlap is reported with a code other than 0, so a caller must be ready for it when
    // a picture is merely out of view.
    EXPECT_EQ(DrawImageBand(ctx, {0, 0, 8, 8}), kImageBandResource);
    EndImageBands(ctx);
    ExpectSame(before, "outside the clip");

    // Inside: clipped to the outline.
    ImageBandContext in = ctx;
    in.state = nullptr;
    in.clip = nullptr;
    in.outline = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
    ASSERT_EQ(BeginImageBands(in), 0);
    in.band = px.data();
    EXPECT_EQ(DrawImageBand(in, {0, 0, 8, 8}), 0);
    EndImageBands(in);
    // Every band byte is 0x80, so the colour is this grey in any byte order. Pixel (3, 3) lies
    // inside the outline from 2 to 6, while (0, 0) and (7, 7) are in the destination but outside
    // the outline.
    EXPECT_EQ(dst.pixelValue(3, 3), 0x808080u);
    EXPECT_EQ(dst.pixelValue(0, 0), before.pixel(0, 0) & 0xFFFFFF);
    EXPECT_EQ(dst.pixelValue(7, 7), before.pixel(7, 7) & 0xFFFFFF);
}

TEST_F(ImageBandsTest, SizesAndRowCountsAreChecked) {
    ImageBandContext big;
    big.target = dc.get();
    big.depth = 32;
    big.sourceKind = 7;
    // 30000 * 30000 pixels of 4 bytes are 3,600,000,000, more than a signed 32-bit size can hold.
    // Begin has to refuse this, and as it leaves no state there is nothing to end.
    big.bandWidth = 30000;
    big.maxRows = 30000;
    EXPECT_EQ(BeginImageBands(big), kImageBandResource);
    EXPECT_EQ(big.state, nullptr);

    ImageBandContext ctx;
    ctx.target = dc.get();
    ctx.depth = 32;
    ctx.sourceKind = 7;
    ctx.bandWidth = 4;
    ctx.maxRows = 2;
    ASSERT_EQ(BeginImageBands(ctx), 0);
    // The buffer really has three rows, so the refusal comes from the row count being above
    // maxRows and not from missing memory.
    std::vector<uint8_t> px(size_t(ctx.rowBytes) * 3, 0);
    ctx.band = px.data();
    ctx.rows = 3;  // more than the band holds
    EXPECT_EQ(DrawImageBand(ctx, {0, 0, 4, 3}), kImageBandFormat);
    EndImageBands(ctx);
    EXPECT_EQ(DrawImageBand(ctx, {0, 0, 4, 2}), kImageBandFormat);  // ended
}

TEST_F(ImageBandsTest, ColourBitmapContexts) {
    auto colour = plat::DC::memory(dc.get());
    colour->select(plat::Bitmap::create(8, 8, 32));
    auto fresh = plat::DC::memory(dc.get());
    EXPECT_TRUE(IsColourBitmapDC(colour.get(), 0, 0, 0, nullptr));
    EXPECT_FALSE(IsColourBitmapDC(fresh.get(), 0, 0, 0, nullptr));
    // With the flag at 1 the context passed last decides: the first has a colour bitmap, but the
    // answer is that of the fresh one.
    EXPECT_FALSE(IsColourBitmapDC(colour.get(), 0, 0, 1, fresh.get()));  // the given one
    EXPECT_TRUE(IsColourBitmapDC(fresh.get(), 8, 1, 0, nullptr));         // kinds 7-10 with the flag
    // The check must not disturb the context it looks at, so the 8 pixel wide bitmap has to be
    // selected in it afterwards.
    EXPECT_EQ(colour->bitmap().width(), 8);                                // its bitmap is back
}

}  // namespace
}  // namespace imagebands_test
}  // namespace iw
