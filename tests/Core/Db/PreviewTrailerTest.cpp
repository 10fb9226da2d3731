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

namespace iw::preview_test {

using testing::MemoryTestStream;

constexpr Fixed Px(double v) {
    return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

uint32_t Be16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 8 | b[at + 1];
}
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return Be16(b, at) << 16 | Be16(b, at + 2);
}
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class PreviewTrailerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
    }
    void TearDown() override {
        PortShutdown();
        Runtime::Get().Reset();
    }
    // The colour of a picture pixel through its table.
    static plat::Color At(const plat::Bitmap& picture, int x, int y) { return picture.pixel(x, y) & 0xFFFFFF; }
    static plat::Bitmap WideBlackPicture() {
        const FixedRect bounds{Px(100), Px(300), Px(300), Px(400)};  // twice as wide as high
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
    int top = -1, bottom = -1;
    for (int y = 0; y < 112; ++y) {
        const bool black = At(picture, 56, y) == 0;
        if (black && top < 0)
            top = y;
        if (black)
            bottom = y;
    }
    EXPECT_NEAR(top, 28, 1);
    EXPECT_NEAR(bottom, 83, 1);
    for (int y = 30; y < 82; ++y)
        for (int x = 1; x < 111; x += 5)
            EXPECT_EQ(At(picture, x, y), 0u) << x << "," << y;
    for (int x = 0; x < 112; x += 7) {
        EXPECT_EQ(At(picture, x, 10), plat::rgb(255, 255, 255));
        EXPECT_EQ(At(picture, x, 100), plat::rgb(255, 255, 255));
    }
}

TEST_F(PreviewTrailerTest, EmptyOrFlatDrawingsDrawOnlyTheBackground) {
    const FixedRect cases[] = {
        {Px(32767), Px(32767), Px(-32767), Px(-32767)},  // the empty rectangle
        {Px(10), Px(10), Px(10), Px(90)},                 // no width
        {Px(10), Px(10), Px(90), Px(10)},                 // no height
    };
    for (const FixedRect& bounds : cases) {
        bool drew = false;
        const plat::Bitmap picture = RenderPreview(bounds, [&] { drew = true; });
        EXPECT_FALSE(drew);
        for (int y = 0; y < 112; y += 11)
            for (int x = 0; x < 112; x += 11)
                EXPECT_EQ(At(picture, x, y), plat::rgb(255, 255, 255));
    }
}

TEST_F(PreviewTrailerTest, TrailerBytesFollowTheLayout) {
    const std::vector<uint8_t> container = {'K', 'V', 'X', '5', 1, 2, 3, 4, 5, 6, 7};
    OPtr<MemoryTestStream> stream = new MemoryTestStream(container);
    const plat::Bitmap picture = WideBlackPicture();
    WritePreviewTrailerBytes(picture, stream.get());
    const std::vector<uint8_t>& b = stream->bytes;
    const size_t p = container.size();
    ASSERT_EQ(b.size(), p + 13344);
    EXPECT_TRUE(std::equal(container.begin(), container.end(), b.begin()));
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
            const uint8_t index = b[p + 788 + static_cast<size_t>(y) * 112 + x];
            const size_t entry = p + 20 + index * 3u;
            const plat::Color expected = At(picture, x, y);
            EXPECT_EQ(plat::rgb(b[entry], b[entry + 1], b[entry + 2]), expected) << x << "," << y;
        }
    EXPECT_EQ(std::string(b.end() - 12, b.end() - 8), "PRVW");
    EXPECT_EQ(std::string(b.end() - 8, b.end() - 4), "KVX2");
    EXPECT_EQ(Be32(b, b.size() - 4), p);
    EXPECT_TRUE(HasPreviewTrailer(stream.get()));
}

TEST_F(PreviewTrailerTest, TheNativeWritersServiceWritesAWholeTrailerForAnEmptyDocument) {
    ASSERT_EQ(GetContainerServices().writePreviewTrailer, &WritePreviewTrailer);
    for (const char* magic : {"KVX4", "KVX5"}) {
        OPtr<IWDocHeader> header = NewIWDocHeaderWithDefaults();
        OPtr<MemoryTestStream> stream = new MemoryTestStream(std::vector<uint8_t>(magic, magic + 4));
        stream->position = 2;  // the trailer goes after the end, wherever the stream stands
        GetContainerServices().writePreviewTrailer(header.get(), stream.get());
        const std::vector<uint8_t>& b = stream->bytes;
        ASSERT_EQ(b.size(), 4u + 13344u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), magic);
        EXPECT_EQ(std::string(b.end() - 8, b.end() - 4), "KVX2");
        EXPECT_EQ(Be32(b, b.size() - 4), 4u);
        // Only the background: every pixel is the white entry.
        const uint8_t white = b[4 + 788];
        EXPECT_EQ(b[4 + 20 + white * 3u], 255);
        for (size_t i = 4 + 788; i < b.size() - 12; ++i)
            ASSERT_EQ(b[i], white) << i;
    }
}

TEST_F(PreviewTrailerTest, BmpVariantFollowsTheBitmapFileLayout) {
    OPtr<IWDocHeader> header = NewIWDocHeaderWithDefaults();
    OPtr<MemoryTestStream> stream = new MemoryTestStream(std::vector<uint8_t>{'x', 'y'});
    WritePreviewBmp(header.get(), stream.get());
    const std::vector<uint8_t>& b = stream->bytes;
    ASSERT_EQ(b.size(), 2u + 13622u);
    EXPECT_EQ(b[2], 'B');
    EXPECT_EQ(b[3], 'M');
    EXPECT_EQ(Le32(b, 4), 13622u);
    EXPECT_EQ(Le32(b, 8), 0u);
    EXPECT_EQ(Le32(b, 12), 1078u);
    EXPECT_EQ(Le32(b, 16), 40u);
    EXPECT_EQ(Le32(b, 20), 112u);
    EXPECT_EQ(Le32(b, 24), 112u);
    EXPECT_EQ(b[28] | b[29] << 8, 1);
    EXPECT_EQ(b[30] | b[31] << 8, 8);
    for (size_t at = 32; at < 56; at += 4)
        EXPECT_EQ(Le32(b, at), 0u);
    // The bytes that follow read back as a bitmap of the same picture.
    const plat::Bitmap back = plat::Bitmap::fromPackedDib(b.data() + 16, b.size() - 16);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.pixel(50, 50) & 0xFFFFFF, plat::rgb(255, 255, 255));
}

TEST_F(PreviewTrailerTest, OnlyAnOffsetInsideTheFileMakesATrailer) {
    const auto tail = [](uint32_t offset, size_t before) {
        std::vector<uint8_t> b(before, 0);
        for (char c : std::string_view("PRVWKVX2"))
            b.push_back(static_cast<uint8_t>(c));
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<uint8_t>(offset >> shift));
        return b;
    };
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
        EXPECT_EQ(HasPreviewTrailer(stream.get()), c.has) << c.bytes.size();
        EXPECT_EQ(stream->position, 1);
    }
}

TEST_F(PreviewTrailerTest, DrawingTheTrailerKeepsItsAspectAndRefusesBadSizes) {
    OPtr<MemoryTestStream> stream = new MemoryTestStream(std::vector<uint8_t>(40, 0));
    WritePreviewTrailerBytes(WideBlackPicture(), stream.get());
    const std::vector<uint8_t> good = stream->bytes;
    auto dc = plat::DC::onBitmap(plat::Bitmap::create(224, 224, 32));
    dc->fillRect(plat::Rect{0, 0, 224, 224}, plat::Brush::solid(plat::rgb(0, 255, 0)));
    stream->position = 7;
    DrawPreviewTrailer(stream.get(), plat::Rect{0, 0, 224, 224}, dc.get());
    EXPECT_EQ(stream->position, 7);
    EXPECT_EQ(dc->getPixel(plat::Point{112, 112}) & 0xFFFFFF, 0u);                 // the drawing
    EXPECT_EQ(dc->getPixel(plat::Point{112, 20}) & 0xFFFFFF, plat::rgb(255, 255, 255));  // the background
    EXPECT_EQ(dc->getPixel(plat::Point{0, 0}) & 0xFFFFFF, plat::rgb(255, 255, 255));

    // Inconsistent sizes are refused before anything is read or allocated.
    const size_t p = 40;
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
            ADD_FAILURE() << "accepted a change at " << c.at;
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), c.code) << c.at;
        }
        EXPECT_EQ(broken->position, 3);
    }
    // An offset whose header reaches into the trailer's last 12 bytes, with
    // sizes that claim 784 MB of pixels: refused before anything is
    // allocated, not taken as room counted below zero.
    const std::vector<uint8_t> overlapping{
        'K', 'V', 'X', '2', 0, 0, 0, 0x70, 0x40, 0x10, 0, 0, 0, 0x01, 0, 0x70, 0, 0x08,
        0, 0x70, 0, 0, 0, 0, 0, 0, 0, 0, 0x31, 0, 0, 0, 0, 0x0C};
    OPtr<MemoryTestStream> reaching = new MemoryTestStream(overlapping);
    try {
        DrawPreviewTrailer(reaching.get(), plat::Rect{0, 0, 224, 224}, dc.get());
        ADD_FAILURE() << "accepted a header inside the trailer";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kCancel);
    }
    // A truncated trailer.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(p + 500));
    cut.insert(cut.end(), good.end() - 12, good.end());
    OPtr<MemoryTestStream> truncated = new MemoryTestStream(cut);
    EXPECT_THROW(DrawPreviewTrailer(truncated.get(), plat::Rect{0, 0, 224, 224}, dc.get()), ExceptionRec);
    EXPECT_FALSE(HasIptcPreview(truncated.get()));
}

}  // namespace iw::preview_test
