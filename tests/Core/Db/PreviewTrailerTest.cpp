// The preview trailer: its bytes against the layout, the picture's fit, the
// trailer test, drawing it back, and malformed trailers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Props/ContainerServices.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Render/DrawPort.h"
#include "Core/Db/PreviewTrailer.h"
#include "platform/gfx.h"
#include "tests/support/PortTestUtil.h"

namespace iw::preview_test {

using testing::MemoryTestStream;

// The cast truncates toward zero, so half a unit is added away from zero first and negatives round
// like positives. Px(100) gives 6553600, and Px(-32767) gives -2147418112, which still fits 32
// bits.
constexpr Fixed Px(double v) {
    return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

// Reads without a bounds check, so a test must assert the buffer's size before it looks at fields.
// The first byte is widened before the shift.
uint32_t Be16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 8 | b[at + 1];
}
// Two 16-bit halves, high half first: the bytes 00 00 31 00 give 0x3100, which is 12544.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return Be16(b, at) << 16 | Be16(b, at + 2);
}
// The top byte is cast to unsigned before its shift because a byte promotes to int, where a value
// of 0x80 or more moved by 24 would reach the sign bit.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class PreviewTrailerTest : public test::PortRuntimeTest {
protected:
    // The colour of a picture pixel through its table.
    static plat::Color At(const plat::Bitmap& picture, int x, int y) { return picture.pixel(x, y) & 0xFFFFFF; }
    // The drawing is 200 x 100 units, so fitting it into 112 x 112 scales it by 0.56 to 112 x 56.
    // That leaves 28 rows of background above it and 28 below.
    static plat::Bitmap WideBlackPicture() {
        const FixedRect bounds{Px(100), Px(300), Px(300), Px(400)};  // twice as wide as high
        // The callback paints in the drawing's own coordinates, not in picture pixels. Filling the
        // whole bounds turns every pixel of the fitted strip black, so the strip's edges show
        // exactly where the fit put the drawing.
        return RenderPreview(bounds, [&] {
            PortSetGray(0);
            PortFillRect(bounds);
        });
    }
};

TEST_F(PreviewTrailerTest, ADrawingTwiceAsWideAsHighFillsAStripCentredVertically) {
    const plat::Bitmap picture = WideBlackPicture();
    ASSERT_EQ(picture.width(), 112);
    ASSERT_EQ(picture.height(), 112);
    ASSERT_EQ(picture.bpp(), 8);
    // The -1 stays if the column holds no black at all, and then both range checks below fail.
    int top = -1, bottom = -1;
    for (int y = 0; y < 112; ++y) {
        const bool black = At(picture, 56, y) == 0;
        if (black && top < 0)
            top = y;
        if (black)
            bottom = y;
    }
    // The strip's first row is (112 - 56) / 2 = 28 and its last is 28 + 56 - 1 = 83. One row of
    // slack allows for rounding at the edges.
    EXPECT_NEAR(top, 28, 1);
    EXPECT_NEAR(bottom, 83, 1);
    // Rows 30 to 81 stay clear of the edge rows that the tolerance above leaves open, so here each
    // sampled pixel must be exactly black.
    for (int y = 30; y < 82; ++y)
        for (int x = 1; x < 111; x += 5)
            EXPECT_EQ(At(picture, x, y), 0u) << x << "," << y;
    // Rows 10 and 100 lie well outside the strip, one on each side, so both margins are seen to be
    // white across the width.
    for (int x = 0; x < 112; x += 7) {
        EXPECT_EQ(At(picture, x, 10), plat::rgb(255, 255, 255));
        EXPECT_EQ(At(picture, x, 100), plat::rgb(255, 255, 255));
    }
}

TEST_F(PreviewTrailerTest, EmptyOrFlatDrawingsDrawOnlyTheBackground) {
    // Each of these has no positive width or no positive height, so no scale can be derived from
    // it. The first is inverted, with its left and top greater than its right and bottom.
    const FixedRect cases[] = {
        {Px(32767), Px(32767), Px(-32767), Px(-32767)},  // the empty rectangle
        {Px(10), Px(10), Px(10), Px(90)},                 // no width
        {Px(10), Px(10), Px(90), Px(10)},                 // no height
    };
    for (const FixedRect& bounds : cases) {
        // The flag tells "the callback was not called" apart from "it was called and painted
        // nothing", which the pixels alone could not show.
        bool drew = false;
        const plat::Bitmap picture = RenderPreview(bounds, [&] { drew = true; });
        EXPECT_FALSE(drew);
        for (int y = 0; y < 112; y += 11)
            for (int x = 0; x < 112; x += 11)
                EXPECT_EQ(At(picture, x, y), plat::rgb(255, 255, 255));
    }
}

TEST_F(PreviewTrailerTest, TrailerBytesFollowTheLayout) {
    // Eleven bytes in front put the trailer at offset 11, so a field or an offset counted from the
    // wrong place cannot match by accident, as it could with a trailer at 0.
    const std::vector<uint8_t> container = {'K', 'V', 'X', '5', 1, 2, 3, 4, 5, 6, 7};
    OPtr<MemoryTestStream> stream = new MemoryTestStream(container);
    const plat::Bitmap picture = WideBlackPicture();
    WritePreviewTrailerBytes(picture, stream.get());
    // This refers to the stream's own buffer rather than to a copy, so it is taken after the write
    // and nothing is written to the stream while it is in use.
    const std::vector<uint8_t>& b = stream->bytes;
    const size_t p = container.size();
    // 13344 is 20 header bytes, 768 palette bytes, 12544 pixel bytes and 12 closing bytes. The
    // assertion must come first, as the reads below index without checks.
    ASSERT_EQ(b.size(), p + 13344);
    EXPECT_TRUE(std::equal(container.begin(), container.end(), b.begin()));
    // The header is big-endian: width, height, depth, bytes per row, a zero format field, the
    // palette's size (256 entries of 3 bytes) and the size of the pixels (112 x 112).
    EXPECT_EQ(Be16(b, p), 112u);
    EXPECT_EQ(Be16(b, p + 2), 112u);
    EXPECT_EQ(Be16(b, p + 4), 8u);
    EXPECT_EQ(Be32(b, p + 6), 112u);
    EXPECT_EQ(Be16(b, p + 10), 0u);
    EXPECT_EQ(Be32(b, p + 12), 768u);
    EXPECT_EQ(Be32(b, p + 16), 12544u);
    // The palette in red, green, blue; the pixels top row first.
    for (int y = 0; y < 112; y += 9)
        for (int x = 0; x < 112; x += 9) {
            // The pixels start at 20 + 768 = 788 and the rows follow each other without padding,
            // so pixel (9, 18) is at 788 + 18 * 112 + 9 = 2813 from the trailer's start.
            const uint8_t index = b[p + 788 + static_cast<size_t>(y) * 112 + x];
            const size_t entry = p + 20 + index * 3u;
            const plat::Color expected = At(picture, x, y);
            EXPECT_EQ(plat::rgb(b[entry], b[entry + 1], b[entry + 2]), expected) << x << "," << y;
        }
    // The last 12 bytes are two four-letter marks and the trailer's own start offset, which lets a
    // reader that knows only the file's end find the header.
    EXPECT_EQ(std::string(b.end() - 12, b.end() - 8), "PRVW");
    EXPECT_EQ(std::string(b.end() - 8, b.end() - 4), "KVX2");
    EXPECT_EQ(Be32(b, b.size() - 4), p);
    EXPECT_TRUE(HasPreviewTrailer(stream.get()));
}

TEST_F(PreviewTrailerTest, TheNativeWritersServiceWritesAWholeTrailerForAnEmptyDocument) {
    // The address is compared first, so that the calls through the service table below are known
    // to exercise this very function.
    ASSERT_EQ(GetContainerServices().writePreviewTrailer, &WritePreviewTrailer);
    for (const char* magic : {"KVX4", "KVX5"}) {
        OPtr<IWDocHeader> header = NewIWDocHeaderWithDefaults();
        // The range stops after four characters and so leaves out the literal's terminating null.
        OPtr<MemoryTestStream> stream = new MemoryTestStream(std::vector<uint8_t>(magic, magic + 4));
        stream->position = 2;  // the trailer goes after the end, wherever the stream stands
        GetContainerServices().writePreviewTrailer(header.get(), stream.get());
        const std::vector<uint8_t>& b = stream->bytes;
        ASSERT_EQ(b.size(), 4u + 13344u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), magic);
        EXPECT_EQ(std::string(b.end() - 8, b.end() - 4), "KVX2");
        // The stored offset is the stream's length before the write, 4, and not the position of 2
        // it was left at.
        EXPECT_EQ(Be32(b, b.size() - 4), 4u);
        // Only the background: every pixel is the white entry.
        const uint8_t white = b[4 + 788];
        // The test does not assume which palette index white has. It takes the first pixel's index
        // and looks that entry up in the palette.
        EXPECT_EQ(b[4 + 20 + white * 3u], 255);
        // The range covers the pixel bytes alone: it starts after the header and palette and stops
        // before the 12 closing bytes.
        for (size_t i = 4 + 788; i < b.size() - 12; ++i)
            ASSERT_EQ(b[i], white) << i;
    }
}

TEST_F(PreviewTrailerTest, BmpVariantFollowsTheBitmapFileLayout) {
    OPtr<IWDocHeader> header = NewIWDocHeaderWithDefaults();
    OPtr<MemoryTestStream> stream = new MemoryTestStream(std::vector<uint8_t>{'x', 'y'});
    WritePreviewBmp(header.get(), stream.get());
    const std::vector<uint8_t>& b = stream->bytes;
    // The bitmap is 14 + 40 + 1024 + 12544 = 13622 bytes, since a bitmap's palette entries take
    // four bytes each where the trailer's take three. It follows the two bytes already in the
    // stream, so every index below is 2 more than the offset within the bitmap.
    ASSERT_EQ(b.size(), 2u + 13622u);
    EXPECT_EQ(b[2], 'B');
    EXPECT_EQ(b[3], 'M');
    EXPECT_EQ(Le32(b, 4), 13622u);
    EXPECT_EQ(Le32(b, 8), 0u);
    // The distance to the pixels counts from the bitmap's own start and not from the stream's: 14
    // + 40 + 1024 = 1078.
    EXPECT_EQ(Le32(b, 12), 1078u);
    EXPECT_EQ(Le32(b, 16), 40u);
    EXPECT_EQ(Le32(b, 20), 112u);
    EXPECT_EQ(Le32(b, 24), 112u);
    EXPECT_EQ(b[28] | b[29] << 8, 1);
    EXPECT_EQ(b[30] | b[31] << 8, 8);
    // These six fields are compression, image size, the two resolutions and the two colour counts.
    // A colour count of zero means a full 256-entry palette at 8 bits.
    for (size_t at = 32; at < 56; at += 4)
        EXPECT_EQ(Le32(b, at), 0u);
    // The bytes that follow read back as a bitmap of the same picture.
    const plat::Bitmap back = plat::Bitmap::fromPackedDib(b.data() + 16, b.size() - 16);
    // The packed form has no file header, so the read began at the info header, 2 + 14 = 16 bytes
    // into the stream.
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.pixel(50, 50) & 0xFFFFFF, plat::rgb(255, 255, 255));
}

TEST_F(PreviewTrailerTest, OnlyAnOffsetInsideTheFileMakesATrailer) {
    // Builds a file of zeros that ends in the marks and a big-endian offset; its size is always
    // the zeros plus 12.
    const auto tail = [](uint32_t offset, size_t before) {
        std::vector<uint8_t> b(before, 0);
        for (char c : std::string_view("PRVWKVX2"))
            b.push_back(static_cast<uint8_t>(c));
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<uint8_t>(offset >> shift));
        return b;
    };
    // With 20 zeros the file has 32 bytes, so 32 is the first offset outside it. The 12-byte case
    // has both marks and offset 0, but no room for anything before them.
    const struct {
        std::vector<uint8_t> bytes;
        bool has;
    } cases[] = {
        {tail(3, 20), true},
        {tail(32, 20), false},  // the file's size
        {tail(33, 20), false},
        {tail(0, 0), false},    // 12 bytes only
        {std::vector<uint8_t>{'P', 'R', 'V'}, false},
    };
    for (const auto& c : cases) {
        OPtr<MemoryTestStream> stream = new MemoryTestStream(c.bytes);
        stream->position = 1;
        // The accepted case has only zeros where its header would be, so this test looks at the
        // file's end and not at the sizes. Those are examined when the trailer is drawn.
        EXPECT_EQ(HasPreviewTrailer(stream.get()), c.has) << c.bytes.size();
        EXPECT_EQ(stream->position, 1);
    }
}

TEST_F(PreviewTrailerTest, DrawingTheTrailerKeepsItsAspectAndRefusesBadSizes) {
    OPtr<MemoryTestStream> stream = new MemoryTestStream(std::vector<uint8_t>(40, 0));
    WritePreviewTrailerBytes(WideBlackPicture(), stream.get());
    const std::vector<uint8_t> good = stream->bytes;
    auto dc = plat::DC::onBitmap(plat::Bitmap::create(224, 224, 32));
    // Green occurs nowhere in the picture, so any white found below must have been drawn from the
    // trailer.
    dc->fillRect(plat::Rect{0, 0, 224, 224}, plat::Brush::solid(plat::rgb(0, 255, 0)));
    stream->position = 7;
    DrawPreviewTrailer(stream.get(), plat::Rect{0, 0, 224, 224}, dc.get());
    EXPECT_EQ(stream->position, 7);
    // The target is twice the picture's size, so device row 112 shows picture row 56, inside the
    // black strip, and device row 20 shows row 10, above it.
    EXPECT_EQ(dc->getPixel(plat::Point{112, 112}) & 0xFFFFFF, 0u);                 // the drawing
    EXPECT_EQ(dc->getPixel(plat::Point{112, 20}) & 0xFFFFFF, plat::rgb(255, 255, 255));  // the background
    EXPECT_EQ(dc->getPixel(plat::Point{0, 0}) & 0xFFFFFF, plat::rgb(255, 255, 255));

    // Inconsistent sizes are refused before anything is read or allocated.
    const size_t p = 40;
    // Each case overwrites a few bytes at an absolute offset in a good file, leaving the rest
    // valid, so the refusal can be put down to that one field. Offset 41 shifts the header by a
    // byte: the width 00 70 is then read as 70 00, or 28672.
    const struct {
        size_t at;
        std::vector<uint8_t> value;
        int32_t code;
    } bad[] = {
        {p + 16, {0x7F, 0xFF, 0xFF, 0xFF}, 0},  // pixel bytes beyond the file
        {p + 6, {0, 0, 0, 0x10}, 0},            // rows shorter than the width
        {p + 12, {0x7F, 0, 0, 0}, 0},           // a huge palette
        {p + 10, {0, 1}, 0},                    // another format
        {p + 4, {0, 24}, 0},                    // another depth
        {good.size() - 4, {0, 0, 0, 41}, 0},    // an offset into nowhere: the header is garbage
    };
    for (const auto& c : bad) {
        std::vector<uint8_t> bytes = good;
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<long>(c.at));
        OPtr<MemoryTestStream> broken = new MemoryTestStream(bytes);
        broken->position = 3;
        try {
            DrawPreviewTrailer(broken.get(), plat::Rect{0, 0, 224, 224}, dc.get());
            // Reached only if nothing was thrown. It records a failure without ending the test, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted a change at " << c.at;
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), c.code) << c.at;
        }
        // The caller's position must come back on the error path too, not only after a successful
        // draw.
        EXPECT_EQ(broken->position, 3);
    }
    // An offset whose header reaches into the trailer's last 12 bytes, with
    // sizes that claim 784 MB of pixels: refused before anything is
    // allocated, not taken as room counted below zero.
    const std::vector<uint8_t> overlapping{
        'K', 'V', 'X', '2', 0, 0, 0, 0x70, 0x40, 0x10, 0, 0, 0, 0x01, 0, 0x70, 0, 0x08,
        0, 0x70, 0, 0, 0, 0, 0, 0, 0, 0, 0x31, 0, 0, 0, 0, 0x0C};
    // The stored offset is 12, so the 20-byte header covers bytes 12 to 31, while the closing 12
    // bytes start at 22. The room left for data is 22 - 32 = -10, which would pass for a huge
    // number if taken as unsigned. The fields agree with each other: 112 rows of 7340032 bytes are
    // the 822083584 claimed.
    OPtr<MemoryTestStream> reaching = new MemoryTestStream(overlapping);
    try {
        DrawPreviewTrailer(reaching.get(), plat::Rect{0, 0, 224, 224}, dc.get());
        ADD_FAILURE() << "accepted a header inside the trailer";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kCancel);
    }
    // A truncated trailer.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(p + 500));
    // The closing bytes are put back after the cut, so the offset of 40 still leads to an intact
    // header. Only 480 of the 768 palette bytes follow it, and no pixels.
    cut.insert(cut.end(), good.end() - 12, good.end());
    OPtr<MemoryTestStream> truncated = new MemoryTestStream(cut);
    EXPECT_THROW(DrawPreviewTrailer(truncated.get(), plat::Rect{0, 0, 224, 224}, dc.get()), ExceptionRec);
    EXPECT_FALSE(HasIptcPreview(truncated.get()));
}

// --- The preview in a file's IPTC data

// One IPTC dataset: 0x1C, record, dataset, a 16-bit length (or, extended,
// 0x80 0x04 and a 32-bit length), then the data.
void PutDataset(std::vector<uint8_t>& out, int record, int dataset, const std::vector<uint8_t>& data,
                bool extended = false) {
    out.insert(out.end(), {0x1C, static_cast<uint8_t>(record), static_cast<uint8_t>(dataset)});
    const auto n = static_cast<uint32_t>(data.size());
    // The short form is for data under 32768 bytes, because the top bit of its first length byte
    // is what marks the extended form.
    if (extended)
        out.insert(out.end(), {0x80, 0x04, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    else
        out.insert(out.end(), {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    out.insert(out.end(), data.begin(), data.end());
}

// Dataset values are big-endian, unlike the bitmap fields written by PutLe: 13 becomes 00 0D.
std::vector<uint8_t> Short(int v) {
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// Takes one to four bytes, lowest first: 1078 written as four bytes is 36 04 00 00.
void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A Windows bitmap file written from its format's description: 8 x 4
// pixels, 8 bits, rows bottom first. Entry 0 white, 1 black, 2 red; the top
// row is red, below it the left half black and the right half white.
std::vector<uint8_t> SmallBmp(uint16_t bits = 8, uint32_t compression = 0, uint32_t colours = 0) {
    std::vector<uint8_t> b{'B', 'M'};
    PutLe(b, 14 + 40 + 1024 + 32, 4);
    PutLe(b, 0, 4);
    PutLe(b, 14 + 40 + 1024, 4);
    PutLe(b, 40, 4);
    PutLe(b, 8, 4);
    // A positive height means that the rows are stored from the bottom up.
    PutLe(b, 4, 4);
    PutLe(b, 1, 2);
    // The arguments change only the header fields. The palette and the 32 pixel bytes stay those
    // of an 8-bit picture, so a rejected variant differs from the good file in its header alone.
    PutLe(b, bits, 2);
    PutLe(b, compression, 4);
    PutLe(b, 0, 4);
    PutLe(b, 2835, 4);
    PutLe(b, 2835, 4);
    PutLe(b, colours, 4);
    PutLe(b, 0, 4);
    std::vector<uint8_t> palette(1024, 0);
    const uint8_t entries[3][4] = {{255, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 255, 0}};  // blue, green, red
    for (int i = 0; i < 3; ++i)
        std::copy(entries[i], entries[i] + 4, palette.begin() + 4 * i);
    b.insert(b.end(), palette.begin(), palette.end());
    // Row 3 is written last and is therefore the top one, the red one. Eight bytes a row is
    // already a multiple of four, so no padding is needed.
    for (int row = 0; row < 4; ++row)  // the bottom row first
        for (int x = 0; x < 8; ++x)
            b.push_back(row == 3 ? 2 : x < 4 ? 1 : 0);
    return b;
}

// The program's IPTC file: envelope datasets, the thumbnail datasets, then
// the object data (8:10).
std::vector<uint8_t> IptcFile(int kind, int version, const std::vector<uint8_t>& thumbnail) {
    std::vector<uint8_t> f;
    PutDataset(f, 1, 0, Short(4));
    PutDataset(f, 1, 30, {'I', 'n', 'k'});
    PutDataset(f, 2, 0, Short(4));
    PutDataset(f, 2, 200, Short(kind));
    PutDataset(f, 2, 201, Short(version));
    // The thumbnail takes the extended length, which also gives its reader a 32-bit size to work
    // through. The kind and version must stand before it.
    PutDataset(f, 2, 202, thumbnail, true);
    PutDataset(f, 8, 10, {'K', 'V', 'X', '5'}, true);
    return f;
}

TEST_F(PreviewTrailerTest, APreviewInTheIptcDataIsFoundAndDrawnBottomRowLast) {
    OPtr<MemoryTestStream> stream = new MemoryTestStream(IptcFile(13, 0, SmallBmp()));
    stream->position = 5;
    ASSERT_TRUE(HasIptcPreview(stream.get()));
    EXPECT_EQ(stream->position, 5);
    auto dc = plat::DC::onBitmap(plat::Bitmap::create(64, 64, 32));
    dc->fillRect(plat::Rect{0, 0, 64, 64}, plat::Brush::solid(plat::rgb(0, 255, 0)));
    DrawIptcPreview(stream.get(), plat::Rect{0, 0, 64, 64}, dc.get());
    EXPECT_EQ(stream->position, 5);
    // Twice as wide as high: 64 x 32, centred from y 16 to 48, 8 device
    // pixels a picture pixel.
    const auto at = [&](int x, int y) { return dc->getPixel(plat::Point{x, y}) & 0xFFFFFF; };
    EXPECT_EQ(at(32, 4), plat::rgb(0, 255, 0)) << "above the picture";
    // The top picture row covers device rows 16 to 23, so y 20 falls in it. Reading the rows in
    // the wrong order would put black here. At y 40 the row is (40 - 16) / 8 = 3, the bottom one.
    EXPECT_EQ(at(4, 20), plat::rgb(255, 0, 0)) << "the top row";
    EXPECT_EQ(at(60, 20), plat::rgb(255, 0, 0));
    EXPECT_EQ(at(4, 40), 0u) << "the left half below it";
    EXPECT_EQ(at(60, 40), plat::rgb(255, 255, 255)) << "the right half";
    EXPECT_EQ(at(32, 60), plat::rgb(0, 255, 0)) << "below the picture";

    // The bitmap the program renders for a document reads back the same way.
    OPtr<IWDocHeader> header = NewIWDocHeaderWithDefaults();
    OPtr<MemoryTestStream> bmp = new MemoryTestStream();
    WritePreviewBmp(header.get(), bmp.get());
    OPtr<MemoryTestStream> rendered = new MemoryTestStream(IptcFile(13, 0, bmp->bytes));
    ASSERT_TRUE(HasIptcPreview(rendered.get()));
    DrawIptcPreview(rendered.get(), plat::Rect{0, 0, 64, 64}, dc.get());
    EXPECT_EQ(at(32, 32), plat::rgb(255, 255, 255)) << "an empty drawing: the background";
}

TEST_F(PreviewTrailerTest, OnlyAnEightBitBitmapOfKind13Version0IsAnIptcPreview) {
    const std::vector<uint8_t> bmp = SmallBmp();
    std::vector<uint8_t> noSecond;  // 2:202 without 2:201 before it
    PutDataset(noSecond, 2, 200, Short(13));
    PutDataset(noSecond, 2, 202, bmp, true);
    std::vector<uint8_t> pastTheEnd = IptcFile(13, 0, bmp);
    // The object data after the thumbnail takes 13 bytes and 575 are removed, so the cut falls
    // inside the bitmap, and the dataset's stated length runs past the end of the file.
    pastTheEnd.resize(pastTheEnd.size() - 20 - bmp.size() / 2);
    std::vector<uint8_t> record3;  // a later record before the thumbnail
    PutDataset(record3, 3, 10, Short(1));
    const std::vector<uint8_t> rest = IptcFile(13, 0, bmp);
    // A complete, acceptable file follows the record 3 dataset, so that dataset alone must cause
    // the refusal.
    record3.insert(record3.end(), rest.begin(), rest.end());
    std::vector<uint8_t> badLength = IptcFile(13, 0, bmp);
    // Byte 3 is the high length byte of the very first dataset, after the marker, record and
    // dataset numbers.
    badLength[3] = 0x81;  // a length flag other than 0x80
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        bool has;
    } cases[] = {
        {"kind 13, version 0", IptcFile(13, 0, bmp), true},
        {"another kind", IptcFile(11, 0, bmp), false},
        {"another version", IptcFile(13, 1, bmp), false},
        {"an empty thumbnail", IptcFile(13, 0, {}), false},
        {"no second value first", noSecond, false},
        {"a dataset past the end", pastTheEnd, false},
        {"a record of 3 first", record3, false},
        {"a bad length flag", badLength, false},
        {"no IPTC data", std::vector<uint8_t>{'K', 'V', 'X', '5', 0, 0}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        OPtr<MemoryTestStream> stream = new MemoryTestStream(c.bytes);
        EXPECT_EQ(HasIptcPreview(stream.get()), c.has) << c.label;
    }

    // Bitmaps that are not 8-bit, uncompressed, one plane and without an
    // explicit colour count raise 14; short data raises -108.
    auto dc = plat::DC::onBitmap(plat::Bitmap::create(32, 32, 32));
    std::vector<uint8_t> twoPlanes = SmallBmp();
    // The plane count is 12 bytes into the info header, so at 14 + 12 = 26 in the file.
    twoPlanes[26] = 2;
    std::vector<uint8_t> notBm = SmallBmp();
    notBm[0] = 'X';
    std::vector<uint8_t> huge = SmallBmp();
    // The width starts at byte 18, low byte first, so byte 21 is its highest: 8 becomes
    // 0x40000008, or 1073741832.
    huge[18 + 3] = 0x40;  // 1 G pixels wide: more than the dataset holds
    // Both headers are whole, but only 100 of the 1024 palette bytes are left.
    const std::vector<uint8_t> cut(bmp.begin(), bmp.begin() + 14 + 40 + 100);
    const struct {
        const char* label;
        std::vector<uint8_t> thumbnail;
        int32_t code;
    } bad[] = {
        {"24 bits", SmallBmp(24), err::kBadIptcPreview},
        {"run-length compressed", SmallBmp(8, 1), err::kBadIptcPreview},
        {"an explicit colour count", SmallBmp(8, 0, 3), err::kBadIptcPreview},
        {"two planes", twoPlanes, err::kBadIptcPreview},
        {"no BM", notBm, err::kBadIptcPreview},
        {"more pixels than the data", huge, err::kMemory},
        {"cut after the palette began", cut, err::kMemory},
    };
    for (const auto& c : bad) {
        // The dataset is built around the altered bitmap with its true length, so the IPTC
        // structure stays valid and the error must come from the bitmap.
        OPtr<MemoryTestStream> stream = new MemoryTestStream(IptcFile(13, 0, c.thumbnail));
        stream->position = 2;
        try {
            DrawIptcPreview(stream.get(), plat::Rect{0, 0, 32, 32}, dc.get());
            ADD_FAILURE() << c.label << ": drawn";
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), c.code) << c.label;
        }
        EXPECT_EQ(stream->position, 2) << c.label;
    }
}

}  // namespace iw::preview_test
