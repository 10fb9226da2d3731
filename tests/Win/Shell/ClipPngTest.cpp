// The PNG of copied contents: its chunks read back by zlib (CRCs, the
// inflated rows against the drawn pixels, the resolution in pHYs) and, when
// installed, checked by pngcheck; a clipboard document drawn as
// RenderBitmap draws it, while no built writer of PNG exists.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Db/Block.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MStream.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Memory.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "Win/Shell/ClipPng.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Db/Writer.h"
#include "Core/Object/MName.h"
#include "Win/Shell/ClipRenderings.h"
#include "platform/gfx.h"

namespace iw::clippng_test {
namespace {

// Takes the PNG bytes made by BitmapToPNG and RenderPNG apart again and compares them with what
// was drawn. Decode walks the chunks, reading big-endian numbers through Be32, and gathers size,
// resolution, CRC result and inflated rows into one Decoded. The first test starts from a bitmap
// filled by hand, the second from a clipboard document holding one filled path. The second resets
// the runtime and calls PortInit before it makes an object, and shuts down in the reverse order.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b.at(at)) << 24 | uint32_t(b.at(at + 1)) << 16 | uint32_t(b.at(at + 2)) << 8 | b.at(at + 3);
}

struct Decoded {
    uint32_t width = 0, height = 0, perMetre = 0;
    std::vector<uint8_t> rows;  // filter byte and RGB per row
    bool crcsGood = true;
};

Decoded Decode(const std::vector<uint8_t>& png) {
    Decoded d;
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    std::vector<uint8_t> idat;
    // The walk starts behind the eight-byte signature. A chunk is a length, a type, n data bytes
    // and a CRC, 12 + n bytes in all, so the condition stops at a tail too short for even an empty
    // chunk.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t n = Be32(png, at);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        // A chunk's CRC covers its type and data but not its length, hence n + 4 bytes from at +
        // 4.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), png.data() + at + 4, n + 4);
        d.crcsGood = d.crcsGood && crc == Be32(png, at + 8 + n);
        if (type == "IHDR") {
            d.width = Be32(png, at + 8);
            d.height = Be32(png, at + 12);
            // Eight bits per sample and colour type 2 mean plain RGB without alpha; the three
            // bytes per pixel used below depend on it.
            EXPECT_EQ(png[at + 16], 8);
            EXPECT_EQ(png[at + 17], 2);
        } else if (type == "pHYs") {
            d.perMetre = Be32(png, at + 8);
            EXPECT_EQ(Be32(png, at + 12), d.perMetre);
        } else if (type == "IDAT") {
            // The IDAT chunks together form one zlib stream, so they are joined before inflating.
            idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + n);
        }
        at += 12 + n;
    }
    // A row is one filter byte and three bytes per pixel: 5 by 3 pixels give 3 * (1 + 15) = 48.
    // uncompress takes this as the capacity and stores the real length in it, so the later size
    // check catches a stream that is too short.
    uLongf size = d.height * (1 + d.width * 3);
    d.rows.resize(size);
    EXPECT_EQ(uncompress(d.rows.data(), &size, idat.data(), idat.size()), Z_OK);
    EXPECT_EQ(size, d.rows.size());
    return d;
}

TEST(ClipPng, TheBitmapReadsBackPixelForPixel) {
    plat::Bitmap b = plat::Bitmap::create(5, 3, 24);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            b.setPixelValue(x, y, static_cast<uint32_t>(x * 50 | (y * 90) << 8 | 0x20 << 16));
    for (const Fixed dpi : {Fixed{0}, Fixed{300 << 16}}) {
        const std::vector<uint8_t> png = BitmapToPNG(b, dpi);
        const Decoded d = Decode(png);
        EXPECT_TRUE(d.crcsGood);
        EXPECT_EQ(d.width, 5u);
        EXPECT_EQ(d.height, 3u);
        // pHYs counts pixels per metre: 300 / 0.0254 rounds to 11811. A dpi of zero gives 2835,
        // which is 72 dpi.
        EXPECT_EQ(d.perMetre, dpi ? 11811u : 2835u);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const plat::Color c = b.pixel(x, y);
                const uint8_t* p = &d.rows[static_cast<size_t>(y * 16 + 1 + x * 3)];
                // The low byte of a colour is red, which comes first in the row. Decode does not
                // undo row filters, so this comparison relies on rows stored with filter type 0.
                EXPECT_EQ(p[0], c & 0xFF);
                EXPECT_EQ(p[1], (c >> 8) & 0xFF);
                EXPECT_EQ(p[2], (c >> 16) & 0xFF);
            }
        if (std::system("command -v pngcheck > /dev/null 2>&1") == 0) {
            const auto path = std::filesystem::temp_directory_path() / ("iw-png-" + std::to_string(::getpid()) + ".png");
            // The stream is a temporary, closed at the end of this statement, so the file is
            // complete when pngcheck opens it.
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                        static_cast<std::streamsize>(png.size()));
            EXPECT_EQ(std::system(("pngcheck -q " + path.string()).c_str()), 0);
            std::filesystem::remove(path);
        }
    }
    EXPECT_TRUE(BitmapToPNG(plat::Bitmap(), 0).empty());
}

TEST(ClipPng, ARedRectangleOfCopiedContents) {
    Runtime::Get().Reset();
    PortInit();
    {
        // The inner block ends before PortShutdown, so the pointers declared in it are released
        // while the runtime is still up.
        OPtr<Object> header(NewClipboardDocument());
        Block* block = ClipboardBlock(header.get());
        OPtr<Color6> red(NewColor6());
        red->SetRGB(0xFFFF, 0, 0);
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(nullptr);
            p = NewRectPath(FixedRect{0, 0, 100 << 16, 50 << 16});
        }
        OPtr<BasicFill> fill(MakeBasicFill(red.get()));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        p->AddTo(block->GetDefaultLayer(), kAppendIndex);
        const std::vector<uint8_t> png = RenderPNG(header.get(), nullptr);
        ASSERT_FALSE(png.empty());
        EXPECT_TRUE(RenderPNG(nullptr, nullptr).empty());
        // The clipboard draws PNG itself until a built writer writes it.
        EXPECT_TRUE(ClipboardDrawsPNG(MNameIntern("DataTypePNG")));
        EXPECT_FALSE(ClipboardDrawsPNG(MNameIntern("DataTypeTIFF")));
        struct BuiltPng : Writer {};
        // Registering is enough to change the answer; the writer has no code of its own. The PNG
        // decoded below was rendered before this.
        RegisterWriter(classid::kWriter, MNameIntern("DataTypePNG"), NewObject<BuiltPng>());
        EXPECT_FALSE(ClipboardDrawsPNG(MNameIntern("DataTypePNG")));
        const Decoded d = Decode(png);
        EXPECT_EQ(d.width, 100u);
        EXPECT_EQ(d.height, 50u);
        // Row 25, pixel 50: 25 * 301 + 1 + 150 = 7676, well inside the rectangle and away from its
        // edges.
        const uint8_t* middle = &d.rows[static_cast<size_t>(25 * (1 + 300) + 1 + 50 * 3)];
        EXPECT_EQ(middle[0], 0xFF);
        EXPECT_EQ(middle[1], 0);
        EXPECT_EQ(middle[2], 0);
    }
    PortShutdown();
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw::clippng_test
