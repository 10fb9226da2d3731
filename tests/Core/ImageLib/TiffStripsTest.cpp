// The decoding of TIFF strips: files made by libtiff's tiffcp and by
// ImageMagick, compared pixel by pixel with ImageMagick's own decoding of
// them (tests/data/tiff-strips/make.sh); small files written from the layout
// for what those tools do not write; and cut-short and damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffCoders.h"
#include "Core/ImageLib/TiffReader.h"
#include "Core/ImageLib/TiffStrips.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/Memory.h"
#include "support/ImageFiles.h"

namespace iw {
namespace {

using test::Field;
using test::MakeTiff;

std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(IW_TEST_DATA_DIR) + "/tiff-strips/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes bytes held in a buffer of exactly their size, so that any read
// past the end shows under the address sanitizer.
uint16_t Decode(const std::vector<uint8_t>& bytes, RasterRgbImage* image) {
    std::vector<uint8_t> exact(bytes);
    MemoryIOSource source{exact.data(), exact.size()};
    return ReadRasterImageRgb(MemoryIO(&source), 0, 1u << 20, image);
}

const char* const kDecoded[] = {
    "rgb-none",          "rgb-lzw",          "rgb-lzw-predictor",          "rgb-packbits",
    "rgb-separate",      "rgb-separate-packbits", "rgb-separate-lzw-predictor", "rgb-big-endian-lzw",
    "grey8-lzw",         "grey4-packbits",   "bilevel-packbits",           "bilevel-white-is-zero",
    "palette8-lzw",      "palette4-packbits", "rgb-tiles-lzw-predictor", "rgb-tiles-packbits",
    "grey4-tiles",       "rgb-tiles-separate",
};

TEST(TiffStrips, FilesOfTheToolsDecodeAsImageMagickDecodesThem) {
    for (const char* name : kDecoded) {
        const std::vector<uint8_t> expected = Fixture(std::string(name) + ".rgb");
        RasterRgbImage image;
        ASSERT_EQ(Decode(Fixture(std::string(name) + ".tif"), &image), 0) << name;
        EXPECT_EQ(image.width, 37u) << name;
        EXPECT_EQ(image.height, 23u) << name;
        EXPECT_TRUE(image.rgb == expected) << name;
    }
    // Deflate is not among the compressions read: refused, nothing drawn.
    for (const char* name : {"rgb-zip.tif"}) {
        RasterRgbImage image;
        EXPECT_EQ(Decode(Fixture(name), &image), kRasterCompression) << name;
        EXPECT_TRUE(image.rgb.empty()) << name;
    }
}

// Every cut of a file, and seeded damage to its bytes, is refused or gives
// an image of the full size; nothing is read outside the data. The tools
// write the directory after the strips, so a cut before the directory's
// end is refused; a cut inside it drops the entries it reaches (as the
// directory reader drops any unreadable entry) and may still open.
TEST(TiffStrips, CutAndDamagedFilesAreRefusedOrWhole) {
    std::mt19937 random(33);
    for (const char* name : kDecoded) {
        const std::vector<uint8_t> file = Fixture(std::string(name) + ".tif");
        RasterRgbImage whole;
        ASSERT_EQ(Decode(file, &whole), 0) << name;
        const uint32_t directory = file[0] == 'M' ? LoadBE32(&file[4]) : LoadLE32(&file[4]);
        for (size_t size = 0; size < file.size(); ++size) {
            RasterRgbImage image;
            const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(size));
            const uint16_t status = Decode(cut, &image);
            if (size < directory + 2) {
                EXPECT_NE(status, 0) << name << " cut at " << size;
                EXPECT_TRUE(image.rgb.empty()) << name << " cut at " << size;
            } else {
                EXPECT_EQ(image.rgb.size(), status == 0 ? whole.rgb.size() : 0) << name << " cut at " << size;
            }
        }
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> damaged = file;
            for (int k = 0; k < 4; ++k)
                damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
            RasterRgbImage image;
            if (Decode(damaged, &image) != 0) {
                EXPECT_TRUE(image.rgb.empty()) << name;
            }
        }
    }
}

// A one-strip image of the layout fields and the strip's bytes after them.
std::vector<uint8_t> StripFile(std::vector<Field> fields, const std::vector<uint8_t>& strip) {
    fields.push_back({273, 4, {0}});
    fields.push_back({279, 4, {static_cast<uint32_t>(strip.size())}});
    const auto offset = static_cast<uint32_t>(MakeTiff(fields, false).size());
    fields[fields.size() - 2].values = {offset};
    std::vector<uint8_t> file = MakeTiff(fields, false);
    file.insert(file.end(), strip.begin(), strip.end());
    return file;
}

// LZW strips whose data ends early read as zeros past their end, never as
// the rows of the strip decoded before them: 2 x 2 grey, one row a strip,
// the first strip (200, 200), the second a Clear code and the end only.
TEST(TiffStrips, RowsAnLzwStripDoesNotReachReadAsZeros) {
    const std::vector<uint8_t> first = {0x80, 0x32, 0x19, 0x10, 0x10};  // 256, 200, 200, 257
    const std::vector<uint8_t> second = {0x80, 0x40, 0x40};             // 256, 257
    std::vector<Field> fields = {{256, 3, {2}}, {257, 3, {2}}, {258, 3, {8}}, {259, 3, {5}}, {262, 3, {1}},
                                 {273, 4, {0, 0}}, {278, 3, {1}}, {279, 4, {5, 3}}};
    const auto offset = static_cast<uint32_t>(MakeTiff(fields, false).size());
    fields[5].values = {offset, offset + 5};
    std::vector<uint8_t> file = MakeTiff(fields, false);
    file.insert(file.end(), first.begin(), first.end());
    file.insert(file.end(), second.begin(), second.end());
    RasterRgbImage image;
    ASSERT_EQ(Decode(file, &image), 0);
    std::vector<uint8_t> expected(6, 200);
    expected.resize(12, 0);
    EXPECT_EQ(image.rgb, expected);
}

// A small file claiming huge LZW strips in five planes gets buffers no
// larger than its bytes can decode to, and its rows beyond the data read as
// zeros: 16000 x 16000 grey with extra samples, one strip a plane.
TEST(TiffStrips, ClaimedLzwStripsAreBoundedByTheFileBytes) {
    const std::vector<uint8_t> strip = {0x80, 0x32, 0x19, 0x10, 0x10};  // 256, 200, 200, 257
    std::vector<Field> fields = {{256, 3, {16000}},       {257, 3, {16000}},  {258, 3, {8, 8, 8, 8, 8}},
                                 {259, 3, {5}},           {262, 3, {1}},      {273, 4, {0, 0, 0, 0, 0}},
                                 {277, 3, {5}},           {278, 4, {16000}},  {279, 4, {5, 5, 5, 5, 5}},
                                 {284, 3, {2}},           {338, 3, {0, 0, 0, 0}}};
    const auto offset = static_cast<uint32_t>(MakeTiff(fields, false).size());
    fields[5].values = {offset, offset, offset, offset, offset};
    std::vector<uint8_t> file = MakeTiff(fields, false);
    file.insert(file.end(), strip.begin(), strip.end());
    MemoryIOSource source{file.data(), file.size()};
    const TiffIOContext io = MemoryIO(&source);
    RasterFileContext context;
    RasterFileContextInit(&context);
    uint32_t type = 0;
    ASSERT_EQ(RasterFileOpen(io, &type, &context), 0);
    std::vector<uint8_t> row(16000 * 5);
    for (uint32_t r : {0u, 1u, 15999u}) {
        ASSERT_EQ(RasterFileReadRowBytes(io, &context, r, 0, static_cast<uint32_t>(row.size()), row.data()), 0) << r;
        std::vector<uint8_t> expected(row.size(), 0);
        if (r == 0)
            std::fill(expected.begin(), expected.begin() + 10, 200);  // two pixels of every plane
        EXPECT_EQ(row, expected) << r;
    }
    for (const Handle& plane : context.planeStrip)
        EXPECT_LE(HandleSize(plane), (file.size() + 4) * kLzwTableEntries);
    RasterFileClose(&context);
}

// Layouts the tools do not write, written here from the TIFF layout.
TEST(TiffStrips, LayoutsWrittenByHand) {
    struct Case {
        const char* what;
        std::vector<Field> fields;
        std::vector<uint8_t> strip;
        uint16_t status;
        std::vector<uint8_t> rgb;
    };
    const Case cases[] = {
        // 2 x 1 CMYK: black taken off each channel in full, clamped at 0.
        {"CMYK",
         {{256, 3, {2}}, {257, 3, {1}}, {258, 3, {8, 8, 8, 8}}, {262, 3, {5}}, {277, 3, {4}}},
         {0, 0, 0, 0, 200, 30, 100, 60},
         0,
         {255, 255, 255, 0, 165, 95}},
        // 4 x 1 grey of 4 bits with predictor 2: 1, +2, +15 (-1), +3.
        {"4-bit predictor",
         {{256, 3, {4}}, {257, 3, {1}}, {258, 3, {4}}, {262, 3, {1}}, {317, 3, {2}}},
         {0x12, 0xF3},
         0,
         {17, 17, 17, 51, 51, 51, 34, 34, 34, 85, 85, 85}},
        // 3 x 1 grey of 6 bits: 0, 63, 21 packed across byte boundaries.
        {"6-bit grey", {{256, 3, {3}}, {257, 3, {1}}, {258, 3, {6}}, {262, 3, {1}}}, {0x03, 0xF5, 0x40}, 0,
         {0, 0, 0, 255, 255, 255, 85, 85, 85}},
        // 2 x 2 grey with rows padded to even bytes (compression 32771).
        {"padded rows", {{256, 3, {3}}, {257, 3, {2}}, {258, 3, {8}}, {259, 3, {32771}}, {262, 3, {1}}},
         {10, 20, 30, 0, 40, 50, 60, 0}, 0,
         {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40, 50, 50, 50, 60, 60, 60}},
        // PackBits: a row one byte short, the control byte -128, a run past the row.
        {"PackBits short row", {{256, 3, {4}}, {257, 3, {1}}, {258, 3, {8}}, {259, 3, {32773}}, {262, 3, {1}}},
         {2, 1, 2, 3}, kPackBitsShortRow, {}},
        {"PackBits -128", {{256, 3, {4}}, {257, 3, {1}}, {258, 3, {8}}, {259, 3, {32773}}, {262, 3, {1}}},
         {0x80, 0, 0xFD, 9}, kPackBitsBadControl, {}},
        {"PackBits overrun", {{256, 3, {4}}, {257, 3, {1}}, {258, 3, {8}}, {259, 3, {32773}}, {262, 3, {1}}},
         {0xFC, 9}, kPackBitsOverrun, {}},
        // LZW without the opening Clear code (9-bit code 65, then 257).
        {"LZW without Clear", {{256, 3, {2}}, {257, 3, {1}}, {258, 3, {8}}, {259, 3, {5}}, {262, 3, {1}}},
         {0x20, 0xC0, 0x40}, kLzwNoClear, {}},
        // Strips outside the data.
        {"uncompressed strip cut short", {{256, 3, {4}}, {257, 3, {2}}, {258, 3, {8}}, {262, 3, {1}}}, {1, 2, 3, 4, 5},
         0xFFFF, {}},
        // A compression that is not decoded.
        {"group 3 fax", {{256, 3, {8}}, {257, 3, {1}}, {258, 3, {1}}, {259, 3, {3}}, {262, 3, {0}}}, {0}, kRasterCompression,
         {}},
        // Fax codes: the byte 0 starts no code of either colour.
        {"fax code of neither table", {{256, 3, {8}}, {257, 3, {1}}, {258, 3, {1}}, {259, 3, {2}}, {262, 3, {0}}}, {0},
         kCcittBadCode, {}},
        // Tiles whose rows end inside a byte (12 pixels of 1 bit) cannot be
        // joined into image rows.
        {"tile rows off bytes",
         {{256, 3, {24}}, {257, 3, {16}}, {258, 3, {1}}, {262, 3, {1}}, {322, 3, {12}}, {323, 3, {16}},
          {324, 4, {8, 8}}, {325, 3, {24, 24}}},
         {}, kRasterBadValue, {}},
    };
    for (const Case& c : cases) {
        RasterRgbImage image;
        const std::vector<uint8_t> file =
            c.fields.back().tag == 325 ? MakeTiff(c.fields, false) : StripFile(c.fields, c.strip);
        EXPECT_EQ(Decode(file, &image), c.status) << c.what;
        EXPECT_EQ(image.rgb, c.rgb) << c.what;
    }
}

// Strips that the file cuts short: every cut inside uncompressed or PackBits
// strips is refused. LZW data that stops early ends its strip, whose
// missing rows read as zeros.
TEST(TiffStrips, StripsCutShortAreRefused) {
    const std::vector<Field> grey = {{256, 3, {6}}, {257, 3, {2}}, {258, 3, {8}}, {262, 3, {1}}, {278, 3, {1}}};
    const auto with = [&](uint32_t compression) {
        std::vector<Field> fields = grey;
        fields.push_back({259, 3, {compression}});
        return fields;
    };
    // Two strips of one row each: the second begins after the first.
    const auto twoStrips = [&](std::vector<Field> fields, const std::vector<uint8_t>& first,
                               const std::vector<uint8_t>& second) {
        std::vector<uint8_t> both = first;
        both.insert(both.end(), second.begin(), second.end());
        fields.push_back({273, 4, {0, 0}});
        fields.push_back({279, 4, {static_cast<uint32_t>(first.size()), static_cast<uint32_t>(second.size())}});
        const auto offset = static_cast<uint32_t>(MakeTiff(fields, false).size());
        fields[fields.size() - 2].values = {offset, offset + static_cast<uint32_t>(first.size())};
        std::vector<uint8_t> file = MakeTiff(fields, false);
        file.insert(file.end(), both.begin(), both.end());
        return std::pair{file, offset};
    };
    struct Case {
        const char* what;
        std::pair<std::vector<uint8_t>, uint32_t> file;
    };
    const Case cases[] = {
        {"uncompressed", twoStrips(with(1), {1, 2, 3, 3, 3, 3}, {7, 8, 9, 9, 9, 9})},
        // A literal and a run, then one literal that ends the row.
        {"PackBits", twoStrips(with(32773), {1, 1, 2, 0xFD, 3}, {5, 7, 8, 9, 9, 9, 9})},
    };
    for (const Case& c : cases) {
        const auto& [file, stripsAt] = c.file;
        RasterRgbImage image;
        ASSERT_EQ(Decode(file, &image), 0) << c.what;
        EXPECT_EQ(image.rgb[3 * 11], 9) << c.what;
        for (size_t size = stripsAt; size < file.size(); ++size) {
            const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(size));
            EXPECT_NE(Decode(cut, &image), 0) << c.what << " cut at " << size;
        }
    }
}

// Rows read out of order: a PackBits strip restarts from its first row, an
// LZW strip is decoded again; parts of a row come from its middle.
TEST(TiffStrips, RowsInAnyOrderAndPartsOfRows) {
    for (const char* name : {"rgb-packbits", "rgb-lzw-predictor", "rgb-separate-packbits"}) {
        const std::vector<uint8_t> file = Fixture(std::string(name) + ".tif");
        const std::vector<uint8_t> expected = Fixture(std::string(name) + ".rgb");
        RasterFileContext context;
        RasterFileContextInit(&context);
        MemoryIOSource source{file.data(), file.size()};
        uint32_t type = 0;
        ASSERT_EQ(RasterFileOpen(MemoryIO(&source), &type, &context), 0) << name;
        for (uint32_t row : {22u, 5u, 6u, 0u, 13u, 12u}) {
            uint8_t part[9] = {};
            ASSERT_EQ(RasterFileReadRowChecked(MemoryIO(&source), &context, row, 30, 9, part), 0) << name << row;
            EXPECT_TRUE(std::equal(part, part + 9, expected.begin() + (row * 37 * 3 + 30)))
                << name << " row " << row;
        }
        uint8_t beyond[2] = {};
        EXPECT_EQ(RasterFileReadRowChecked(MemoryIO(&source), &context, 0, 110, 2, beyond), kRasterBadValue) << name;
        RasterFileClose(&context);
    }
}

// The coders' edges: the longest literal and run packets, and LZW data
// that stops without End of Information or is cut at the size asked for.
TEST(TiffStrips, CoderEdges) {
    std::vector<uint8_t> literal(129);
    literal[0] = 127;
    for (int i = 1; i < 129; ++i)
        literal[i] = static_cast<uint8_t>(i);
    uint8_t out[128];
    size_t consumed = 0;
    ASSERT_EQ(PackBitsDecodeRow(literal.data(), literal.size(), out, 128, &consumed), 0);
    EXPECT_EQ(consumed, 129u);
    EXPECT_EQ(out[127], 128);
    const uint8_t run[] = {0x81, 7};
    ASSERT_EQ(PackBitsDecodeRow(run, 2, out, 128, &consumed), 0);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[127], 7);

    // Clear, 'A', 'B', 258 ("AB"), 260 ("ABA", the code being made); no End.
    std::vector<uint16_t> codes = {256, 'A', 'B', 258, 260};
    std::vector<uint8_t> packed((codes.size() * 9 + 7) / 8);
    for (size_t i = 0; i < codes.size(); ++i)
        for (int b = 0; b < 9; ++b)
            if ((codes[i] >> (8 - b)) & 1)
                packed[(i * 9 + b) / 8] |= static_cast<uint8_t>(0x80 >> ((i * 9 + b) % 8));
    std::vector<LzwEntry> table(kLzwTableEntries);
    uint8_t text[16] = {};
    size_t produced = 0;
    ASSERT_EQ(LzwDecodeStrip(packed.data(), packed.size(), table.data(), text, sizeof text, &produced), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text), produced), "ABABABA");
    // Room for 5 bytes: the last string ("ABA") would pass it and is left out.
    ASSERT_EQ(LzwDecodeStrip(packed.data(), packed.size(), table.data(), text, 5, &produced), 0);
    EXPECT_EQ(produced, 4u);
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// A 1000 x 1000 grey image in 64 x 64 tiles keeps one decoded tile per
// tile column: 16 buffers, replaced one by one by the next row of tiles.
TEST(TiffStrips, TheTileCacheHoldsOneTilePerColumn) {
    const std::vector<uint32_t> offsets(256, 0);
    const std::vector<uint32_t> counts(256, 4096);
    const std::vector<uint32_t> padding(5000, 'x');  // the tiles read the file's first 4096 bytes
    std::vector<uint8_t> file = MakeTiff({{256, 3, {1000}},
                                          {257, 3, {1000}},
                                          {258, 3, {8}},
                                          {262, 3, {1}},
                                          {322, 3, {64}},
                                          {323, 3, {64}},
                                          {324, 4, offsets},
                                          {325, 4, counts},
                                          {40000, 2, padding}},
                                         false);
    MemoryIOSource source{file.data(), file.size()};
    const TiffIOContext io = MemoryIO(&source);
    RasterFileContext context;
    RasterFileContextInit(&context);
    uint32_t type = 0;
    ASSERT_EQ(RasterFileOpen(io, &type, &context), 0);
    std::vector<uint8_t> row(1000);
    const auto held = [&] {
        const auto* slots = static_cast<const TileCacheEntry*>(HandleDeref(context.tileCache));
        int n = 0;
        for (int i = 0; i < context.tileCount; ++i)
            n += slots[i].pixels != nullptr;
        return n;
    };
    for (uint32_t r : {0u, 5u, 63u, 64u, 200u, 999u, 3u}) {
        ASSERT_EQ(RasterFileReadRowChecked(io, &context, r, 0, 1000, row.data()), 0) << r;
        EXPECT_EQ(context.tileCount, 16);
        EXPECT_EQ(held(), 16) << r;
        EXPECT_EQ(row[0], file[(r % 64) * 64]) << r;
    }
    RasterFileClose(&context);
}

}  // namespace
}  // namespace iw
