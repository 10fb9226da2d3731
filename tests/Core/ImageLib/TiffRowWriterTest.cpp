// The row writer: files checked by libtiff's tools (tiffinfo -D, tiffdump)
// and read again by our reader, for every colour kind.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Core/ImageLib/ImageDecoder.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/TiffRowWriter.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "Core/Object/PCStream.h"
#include "support/ExternalTool.h"

namespace iw {
namespace {

using Bytes = std::vector<uint8_t>;

// What the row callback needs; it travels through the writer as the untyped user pointer.
struct Rows {
    const Bytes* pixels;
    uint32_t rowBytes;
    // The row at which the callback throws; -1 matches none.
    int32_t failAt = -1;
};

void WriteRow(MStream* stream, uint32_t row, void* user) {
    auto* rows = static_cast<Rows*>(user);
    // Stands in for a source that fails midway. The writer has to catch the exception and return
    // its code as the status.
    if (static_cast<int32_t>(row) == rows->failAt)
        throw ExceptionRec(-39);
    // The row number is widened before the multiplication, so the position in the pixels is not
    // computed in 32 bits.
    stream->WriteBytes(static_cast<int32_t>(rows->rowBytes), rows->pixels->data() + size_t{row} * rows->rowBytes);
}

// Writes the image into a memory block and returns its bytes. The tables, if given, are three runs
// of 256 bytes, one for each colour, in a single array.
Bytes Written(const TiffRowImage& image, const Bytes& pixels, int32_t* status, std::vector<uint32_t>* offsets,
              int32_t failAt = -1, const uint8_t* tables = nullptr) {
    Handle block = HandleNew(0, false);
    OPtr<PCStream> stream(NewPCStream(block));
    stream->Open(kStreamReadWrite);
    const Bytes record = TiffRowImageRecord(image);
    // Rows are rounded up to whole bytes: 37 pixels of 1 bit take 5. The product is taken in 64
    // bits, since the refusal test asks for a width at which it passes 32.
    Rows rows{&pixels, static_cast<uint32_t>((uint64_t{image.width} * image.samples * image.bits + 7) / 8), failAt};
    *status = TiffWriteFromRows(stream.get(), record.data(), tables, tables ? tables + 256 : nullptr,
                                tables ? tables + 512 : nullptr, &WriteRow, &rows, offsets);
    stream->Close();
    const uint8_t* data = static_cast<const uint8_t*>(HandleDeref(block));
    // The bytes are copied out after the stream is closed and before the block is disposed of.
    Bytes bytes(data, data + HandleSize(block));
    HandleDispose(block);
    return bytes;
}

std::string ToolOn(const Bytes& file, const std::string& tool) {
    // The process number keeps test processes that run at the same time off each other's file.
    const auto path = std::filesystem::temp_directory_path() / ("iw_rowwriter_" + std::to_string(::getpid()) + ".tif");
    {
        // The inner scope closes the file, so that all of it is on disk before the tool opens it.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    // Error output is joined to the text, because the caller searches it for warnings.
    const std::string out = test::ToolOutput(tool + " " + path.string() + " 2>&1");
    std::filesystem::remove(path);
    return out;
}

TEST(TiffRowWriter, EveryKindIsAValidTiffThatReadsBack) {
    // A fixed seed gives the same pixels on every run.
    std::mt19937 random(19104);
    struct Case {
        uint16_t kind, bits, samples;
        uint32_t width, height, version;
    };
    // Only the last case has version 1, whose files carry no resolution.
    const Case cases[] = {{0, 1, 1, 37, 9, 2},    {1, 1, 1, 16, 3, 2},  {0, 8, 1, 300, 40, 2},
                          {1, 8, 2, 20, 5, 2},    {2, 8, 1, 12, 7, 2},  {3, 8, 3, 1000, 30, 2},
                          {3, 8, 4, 9, 9, 2},     {4, 8, 4, 5, 6, 2},   {3, 8, 3, 4, 4, 1}};
    Bytes tables(768);
    for (uint8_t& t : tables)
        t = static_cast<uint8_t>(random());
    for (const Case& c : cases) {
        TiffRowImage image;
        image.version = c.version;
        image.width = c.width;
        image.height = c.height;
        image.kind = c.kind;
        image.bits = c.bits;
        image.samples = c.samples;
        image.resolutionX = 150;
        image.fixedResolutionY = 300 * 65536 + 32768;  // 300.5
        const uint32_t rowBytes = (c.width * c.samples * c.bits + 7) / 8;
        Bytes pixels(size_t{rowBytes} * c.height);
        for (uint8_t& p : pixels)
            p = static_cast<uint8_t>(random());
        int32_t status = 1;
        std::vector<uint32_t> offsets;
        const Bytes file = Written(image, pixels, &status, &offsets, -1, c.kind == 2 ? tables.data() : nullptr);
        ASSERT_EQ(status, 0) << c.kind << " " << c.bits;
        ASSERT_EQ(offsets.size(), c.height);
        // The rows follow the 8-byte header without gaps: nine rows of 5 bytes put the last at 8 +
        // 8 * 5 = 48.
        EXPECT_EQ(offsets.back(), 8 + (c.height - 1) * rowBytes);
        if (test::ToolAvailable("tiffinfo")) {
            const std::string info = ToolOn(file, "tiffinfo -D");
            EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
            // Finds both "Error" and "error".
            EXPECT_EQ(info.find("rror"), std::string::npos) << info;
            const std::string dump = ToolOn(file, "tiffdump");
            EXPECT_NE(dump.find("ImageWidth (256) LONG (4) 1<" + std::to_string(c.width) + ">"), std::string::npos)
                << dump;
            if (c.version >= 2) {
                EXPECT_NE(dump.find("XResolution (282) RATIONAL (5) 1<150>"), std::string::npos) << dump;
                EXPECT_NE(dump.find("YResolution (283) RATIONAL (5) 1<300.5>"), std::string::npos) << dump;
            } else {
                // The start of the number matches tags 282 and 283 alike.
                EXPECT_EQ(dump.find("Resolution (28"), std::string::npos) << dump;
            }
            // Kind 3 has three colour samples, kind 4 has four and the others one; a sample beyond
            // these must be declared as extra.
            if (c.samples > (c.kind == 3 ? 3 : c.kind == 4 ? 4 : 1)) {
                EXPECT_NE(dump.find("ExtraSamples (338) LONG (4) 1<1>"), std::string::npos) << dump;
            }
        }
        // Our reader gives back the written samples.
        MemoryIOSource source{file.data(), file.size()};
        Handle opened = nullptr;
        uint32_t type = 0;
        ASSERT_EQ(RasterOpenImage(nullptr, &opened, MemoryIO(&source), &type), 0) << c.kind;
        Bytes row(rowBytes + 1);
        for (uint32_t y = 0; y < c.height; ++y) {
            ASSERT_EQ(RasterReadPixels(opened, MemoryIO(&source), y, 0, c.width, row.data(), row.size()), 0);
            // Whole bytes are compared, so at 37 pixels of 1 bit the 3 unused bits of the last
            // byte must come back too.
            ASSERT_EQ(0, std::memcmp(row.data(), pixels.data() + size_t{y} * rowBytes, rowBytes)) << c.kind << " row " << y;
        }
        if (c.kind == 2) {
            std::vector<uint16_t> map(768);
            ASSERT_EQ(RasterGetAttribute(opened, attr::kColorMap, map.data(), map.size() * 2), 0);
            // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535.
            for (int i = 0; i < 768; ++i)
                ASSERT_EQ(map[i], tables[i] * 257);
        }
        RasterCloseImage(opened);
    }
}

TEST(TiffRowWriter, RefusalsAndThrownCodes) {
    TiffRowImage image;
    image.width = 4;
    image.height = 4;
    const Bytes pixels(16, 7);
    int32_t status = 0;
    image.kind = 5;
    Written(image, pixels, &status, nullptr);
    EXPECT_EQ(status, -1);
    image.kind = 3;
    image.bits = 1;
    Written(image, pixels, &status, nullptr);
    EXPECT_EQ(status, -1);
    // Kind and depth are valid again, so the next refusals come from the size alone.
    image.kind = 0;
    image.bits = 8;
    image.width = 0;
    Written(image, pixels, &status, nullptr);
    EXPECT_EQ(status, 0x5101);
    image.width = 0x40000000;
    image.height = 0x40000000;
    image.samples = 4;
    // A size too large gets the same code as an empty one. It must be refused before a row is
    // asked for, as there are only 16 bytes of pixels.
    Written(image, pixels, &status, nullptr);
    EXPECT_EQ(status, 0x5101);
    image.width = image.height = 4;
    image.samples = 1;
    // The image is valid now, and rows 0 and 1 are written before row 2 throws.
    Written(image, pixels, &status, nullptr, 2);
    EXPECT_EQ(status, -39);
}

}  // namespace
}  // namespace iw
