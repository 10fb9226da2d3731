// Bitmap and metafile renderings of copied contents: the least sizes, the
// DIB's file header and resolution fields, and the metafile of nothing.
// Bitmaps are decoded by the platform's packed-DIB reader.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Win/Shell/ClipRenderings.h"
#include "Core/Render/DrawPort.h"
#include "Core/Command/PasteBd.h"
#include "platform/gfx.h"

namespace iw::cliprenderings_test {
namespace {

// Converts points to 16.16 fixed point: Pt(72) is 72 * 65536 = 4718592. The cast drops any
// remainder below 1/65536 of a point.
constexpr Fixed Pt(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// Builds the value byte by byte, so host byte order and alignment play no part: 28 00 00 00 reads
// as 40. Each byte is widened before the shift, since a top byte of 0x80 or more would reach the
// sign bit of an int. Reading past the end throws through at().
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

class ClipRenderings : public ::testing::Test {
protected:
    // The port and the runtime come up before any object is made. A failed assertion here keeps
    // the test body from running, so the tests use block without a check of their own.
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        header = OPtr<Object>(NewClipboardDocument());
        block = ClipboardBlock(header.get());
        ASSERT_NE(block, nullptr);
        black = NewColor6();
        black->SetCMYK(0, 0, 0, 65535);
    }
    // Undoes SetUp in reverse: the references go while the port and the runtime they were made
    // under still stand.
    void TearDown() override {
        black = nullptr;
        header = nullptr;
        PortShutdown();
        Runtime::Get().Reset();
    }
    void Box(double x0, double y0, double x1, double y1) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(nullptr);
            p = NewRectPath(FixedRect{Pt(x0), Pt(y0), Pt(x1), Pt(y1)});
        }
        OPtr<BasicFill> fill(MakeBasicFill(black.get()));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        // Without a stroke the drawing's extent is the rectangle alone, which the expected pixel
        // sizes count on.
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        p->AddTo(block->GetDefaultLayer(), kAppendIndex);
    }

    OPtr<Object> header;
    Block* block = nullptr;
    OPtr<Color6> black;
};

TEST_F(ClipRenderings, BitmapsAreAtLeastTwoPixelsAndCoverTheDrawing) {
    // Sizes follow points * dpi / 72: 40 points at 144 dpi give 80 pixels. A dpi of 0 stands for
    // 72, so the first object covers one pixel and both sides are raised to 2.
    struct Case {
        const char* what;
        double x0, y0, x1, y1;
        Fixed dpi;
        int32_t width, height;
    } cases[] = {
        {"a 1 x 1 point object at 72 dpi", 10, 10, 11, 11, 0, 2, 2},
        {"40 x 20 points at 72 dpi", 0, 0, 40, 20, Pt(72), 40, 20},
        {"40 x 20 points at 144 dpi", 0, 0, 40, 20, Pt(144), 80, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a document of its own, or the earlier boxes would enlarge the drawing.
        // The block belongs to the document just replaced, so it is fetched again before Box uses
        // it.
        header = OPtr<Object>(NewClipboardDocument());
        block = ClipboardBlock(header.get());
        Box(c.x0, c.y0, c.x1, c.y1);
        plat::Bitmap b = RenderBitmap(header.get(), nullptr, c.dpi, nullptr);
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(b.width(), c.width);
        EXPECT_EQ(b.height(), c.height);
        if (c.width > 2) {
            EXPECT_EQ(b.pixel(c.width / 2, c.height / 2) & 0xFFFFFF, 0u) << "black inside";
        }
    }
}

TEST_F(ClipRenderings, TheDibsFileHeaderAndResolution) {
    Box(0, 0, 30, 10);
    // The pixels start after 14 + 40 header bytes; a depth of 8 adds 256 palette entries of 4
    // bytes, 1078 in all. Resolutions are dpi / 0.0254 rounded: 72 gives 2834.6, so 2835, and 300
    // gives 11811.
    struct Case {
        int16_t depth;
        Fixed dpi;
        uint32_t offset;  // of the pixels, in the file header
        uint32_t perMetre;
    } cases[] = {{24, 0, 54, 2835}, {8, 0, 54 + 1024, 2835}, {24, Pt(300), 54, 11811}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const std::vector<uint8_t> file = RenderToDIB(header.get(), nullptr, c.depth, c.dpi, nullptr, true);
        ASSERT_GT(file.size(), 54u);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(Le32(file, 2), file.size());
        EXPECT_EQ(Le32(file, 10), c.offset);
        EXPECT_EQ(Le16(file, 14 + 14), c.depth);
        EXPECT_EQ(Le32(file, 14 + 24), c.perMetre);
        EXPECT_EQ(Le32(file, 14 + 28), c.perMetre);
        // The reader takes a packed DIB, which begins behind the 14 bytes of file header.
        plat::Bitmap back = plat::Bitmap::fromPackedDib(file.data() + 14, file.size() - 14);
        ASSERT_FALSE(back.empty());
        EXPECT_EQ(back.pixel(back.width() / 2, back.height() / 2) & 0xFFFFFF, 0u);
        // Without the file header: the packed DIB alone.
        const std::vector<uint8_t> packed = RenderToDIB(header.get(), nullptr, c.depth, c.dpi, nullptr, false);
        EXPECT_EQ(packed.size() + 14, file.size());
        EXPECT_EQ(Le32(packed, 0), 40u);
    }
    EXPECT_TRUE(RenderToDIB(nullptr, nullptr, 24, 0, nullptr, false).empty()) << "no contents, no bitmap";
}

TEST_F(ClipRenderings, NothingToDrawGivesAMetafileOf640By480Points) {
    const std::vector<uint8_t> plain = RenderMetafile(header.get(), nullptr, false);
    ASSERT_GT(plain.size(), 12u + 18u);
    EXPECT_EQ(Le32(plain, 0), 8u);
    EXPECT_EQ(Le32(plain, 4), 22593u);
    EXPECT_EQ(Le32(plain, 8), 16945u);
    // Header, then the window origin and extent (eighths of a point, y
    // first).
    EXPECT_EQ(Le16(plain, 12 + 18 + 4), 0x020Bu);
    // A record holds a 4-byte size, a 2-byte function and its parameters. The first record takes
    // 10 bytes from 18, so the second starts at 28 with its function at + 4.
    EXPECT_EQ(Le16(plain, 12 + 28 + 4), 0x020Cu);
    EXPECT_EQ(Le16(plain, 12 + 28 + 6), 480u * 8);
    EXPECT_EQ(Le16(plain, 12 + 28 + 8), 640u * 8);
    EXPECT_EQ(Le32(plain, 12 + 6) * 2, plain.size() - 12) << "the header counts the words";
    const std::vector<uint8_t> enhanced = RenderMetafile(header.get(), nullptr, true);
    ASSERT_GT(enhanced.size(), 108u);
    // The bounds are inclusive, so 640 by 480 ends at 639 and 479.
    EXPECT_EQ(Le32(enhanced, 16), 639u);
    EXPECT_EQ(Le32(enhanced, 20), 479u);
    EXPECT_EQ(Le32(enhanced, 48), enhanced.size());
}

}  // namespace
}  // namespace iw::cliprenderings_test
