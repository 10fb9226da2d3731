// The bitmap renderings of clipboard contents at the edges of their size:
// too large a bitmap is refused with -108 (never a wrapped size), and the
// BMP file the DIB makes is read back by an independent reader (ImageMagick
// identify) with the size and depth it was made with.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "Win/Shell/ClipRenderings.h"
#include "platform/gfx.h"

namespace iw::cliprendering_sizes_test {
namespace {

constexpr Fixed Pt(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

class ClipRenderingSizes : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        header = OPtr<Object>(NewClipboardDocument());
        block = ClipboardBlock(header.get());
        ASSERT_NE(block, nullptr);
        black = NewColor6();
        black->SetCMYK(0, 0, 0, 65535);
    }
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
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        p->AddTo(block->GetDefaultLayer(), kAppendIndex);
    }

    OPtr<Object> header;
    Block* block = nullptr;
    OPtr<Color6> black;
};

// Sizes whose pixel count or bytes would pass 32 bits are refused with
// -108; the largest side still allowed is made.
TEST_F(ClipRenderingSizes, TooLargeIsOutOfMemoryNeverWrapped) {
    Box(0, 0, 10, 10);
    struct Case {
        const char* what;
        FixedRect bounds;
        Fixed dpi;
        bool refused;
    } cases[] = {
        {"30000 points at 2400 dpi", {0, 0, Pt(30000), Pt(30000)}, Pt(2400), true},
        {"one long side", {0, 0, Pt(30000), Pt(1)}, Pt(72), true},
        {"65536 x 65536 pixels (2^32 pixels)", {0, 0, Pt(16384), Pt(16384)}, Pt(288), true},
        {"300 points at the largest resolution", {0, 0, Pt(300), Pt(300)}, 0x7FFFFFFF, true},
        {"8000 x 2 pixels", {0, 0, Pt(8000), Pt(2)}, Pt(72), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t code = 0;
        plat::Bitmap b;
        try {
            b = RenderBitmap(header.get(), nullptr, c.dpi, &c.bounds);
        } catch (const ExceptionRec& e) {
            code = e.code();
        }
        if (c.refused) {
            EXPECT_EQ(code, -108);
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(b.width(), 8000);
            EXPECT_EQ(b.height(), 2);
        }
    }
}

// The BMP file of a 30 x 10 point drawing, read by identify: its size at
// each resolution and depth, as a BMP of the 40-byte information header (BMP3).
TEST_F(ClipRenderingSizes, BmpFilesReadBackWithAnIndependentReader) {
    if (RunCommand("command -v identify").empty())
        GTEST_SKIP() << "ImageMagick identify is not installed";
    Box(0, 0, 30, 10);
    struct Case {
        int16_t depth;
        Fixed dpi;
        const char* expected;  // "%w %h" of identify
    } cases[] = {{24, 0, "30 10"}, {8, 0, "30 10"}, {24, Pt(144), "60 20"}, {1, Pt(72), "30 10"}};
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("iw-clip-" + std::to_string(::getpid()) + ".bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const std::vector<uint8_t> bytes = RenderToDIB(header.get(), nullptr, c.depth, c.dpi, nullptr, true);
        ASSERT_GT(bytes.size(), 54u);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        const std::string out = RunCommand("identify -format '%m %w %h' '" + file.string() + "' 2>&1");
        EXPECT_EQ(out, std::string("BMP3 ") + c.expected);
    }
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace iw::cliprendering_sizes_test
