// LRG files built by a small writer that follows the file layout (the format
// has no free corpus): header fields, level geometry, tile tables, the three
// channel encodings, and files that lie about their sizes.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "Core/ImageLib/LrgFormat.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"
#include "Core/Object/Memory.h"
#include "Core/Object/MStream.h"
#include "Core/Object/PCStream.h"
#include "support/ExternalTool.h"
#include "support/LrgFiles.h"

namespace iw {
namespace {

using test::LrgFile;
using test::MakeLrg;
using test::Put32;

std::vector<uint8_t> Header(int32_t width, int32_t height, int32_t mode, int32_t unit = 0, int32_t resolution = 72000,
                            int32_t version = 100) {
    return test::LrgHeaderBytes(width, height, mode, unit, resolution, version);
}

TEST(LrgFormat, LevelGeometryOfTheFile) {
    // 1000 x 600: four levels, the halving stops when a side falls below 128.
    EXPECT_EQ(LrgLevelCount(1000, 600), 4);
    const int32_t sizes[][2] = {{1000, 600}, {500, 300}, {250, 150}, {125, 75}};
    for (int32_t level = 0; level < 4; ++level) {
        int32_t w = 0, h = 0;
        LrgLevelSize(1000, 600, level, &w, &h);
        EXPECT_EQ(w, sizes[level][0]);
        EXPECT_EQ(h, sizes[level][1]);
    }
    int32_t columns = 0, rows = 0;
    LrgLevelTiles(1000, 600, &columns, &rows);
    EXPECT_EQ(columns, 8);
    EXPECT_EQ(rows, 5);
    LrgLevelTiles(500, 300, &columns, &rows);
    EXPECT_EQ(columns * rows, 12);
    LrgHeader header;
    header.width = 1000;
    header.height = 600;
    EXPECT_EQ(LrgTileOffset(header, 0, 0, 0), 512);
    EXPECT_EQ(LrgTileOffset(header, 0, 7, 4), 512 + 4 * 39);
    EXPECT_EQ(LrgTileOffset(header, 1, 0, 0), 512 + 160);
    EXPECT_EQ(LrgTileOffset(header, 1, 1, 1), 512 + 160 + 4 * 5);
    // Small, thin and huge images.
    const int32_t counts[][3] = {{1, 1, 1}, {127, 5000, 1}, {128, 128, 2}, {256, 255, 2}, {256, 256, 3},
                                 {1 << 30, 1 << 30, 8}, {0, 10, 0}, {-5, 10, 0}};
    for (const auto& c : counts)
        EXPECT_EQ(LrgLevelCount(c[0], c[1]), c[2]) << c[0] << " x " << c[1];
}

TEST(LrgFormat, HeaderFieldsAndRefusals) {
    LrgHeader header;
    ASSERT_EQ(LrgParseHeader(Header(3000, 20, 1, 0, 300000).data(), 512, &header), 0);
    EXPECT_EQ(header.width, 3000);
    EXPECT_EQ(header.height, 20);
    EXPECT_EQ(header.mode, 1);
    EXPECT_EQ(LrgChannels(header.mode), 4);
    // 300 ppi: 3000 pixels are 720 points.
    EXPECT_EQ(LrgLevelPixelsPerInch(header, 0), 300 << 16);
    // 118110 per centimetre: the fraction goes first, 118 x 2.54 = 299.72 ppi
    // (about 720.7 points for 3000 pixels); level 1 has half of it.
    ASSERT_EQ(LrgParseHeader(Header(3000, 200, 2, 1, 118110).data(), 512, &header), 0);
    EXPECT_NEAR(LrgLevelPixelsPerInch(header, 0) / 65536.0, 299.72, 0.001);
    EXPECT_NEAR(3000 * 72.0 / (LrgLevelPixelsPerInch(header, 0) / 65536.0), 720.7, 0.05);
    EXPECT_NEAR(LrgLevelPixelsPerInch(header, 1) / 65536.0, 149.86, 0.001);
    header.unit = 2;
    EXPECT_EQ(LrgLevelPixelsPerInch(header, 0), 0);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint16_t expected;
    };
    std::vector<uint8_t> badMagic = Header(10, 10, 0);
    badMagic[17] = 0;
    std::vector<uint8_t> cut = Header(10, 10, 0);
    cut.pop_back();
    std::vector<Case> cases = {
        {"wrong magic", badMagic, kLrgNotThisFormat},
        {"version 101", Header(10, 10, 0, 0, 72000, 101), kLrgNotThisFormat},
        {"mode 3", Header(10, 10, 3), kLrgNotThisFormat},
        {"mode -1", Header(10, 10, -1), kLrgNotThisFormat},
        {"cut header", cut, kLrgNotThisFormat},
        {"no width", Header(0, 10, 0), kLrgUnusable},
        {"negative height", Header(10, -10, 0), kLrgUnusable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LrgParseHeader(c.bytes.data(), c.bytes.size(), &header), c.expected) << c.what;
}

TEST(LrgFormat, ChannelEncodings) {
    std::vector<uint8_t> out(16384, 0xEE);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int64_t used;
        std::vector<uint8_t> first;  // the channel's first bytes
    };
    std::vector<uint8_t> raw(1 + 16384);
    raw[0] = 0;
    for (size_t i = 1; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>(i * 7);
    const std::vector<Case> cases = {
        {"run of three", {1, 2, 0, 0, 0, 0x83, 0x41}, 7, {0x41, 0x41, 0x41, 0}},
        {"two literals", {1, 3, 0, 0, 0, 0x02, 0x41, 0x42}, 8, {0x41, 0x42, 0}},
        {"solid", {2, 0x5A}, 2, {0x5A, 0x5A, 0x5A}},
        {"raw", raw, 16385, {7, 14, 21}},
        // The codes promise more literals than they hold: what is there is taken.
        {"short literals", {1, 3, 0, 0, 0, 0x05, 0x41, 0x42}, 8, {0x41, 0x42, 0}},
        {"repeat without byte", {1, 1, 0, 0, 0, 0x85}, 6, {0, 0}},
    };
    for (const Case& c : cases) {
        std::fill(out.begin(), out.end(), 0xEE);
        EXPECT_EQ(LrgDecodeTileChannel(c.bytes.data(), c.bytes.size(), 0, out.data()), c.used) << c.what;
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(out[i], c.first[i]) << c.what << " byte " << i;
    }
    // Runs past the channel's 16384 bytes stop at its end.
    std::vector<uint8_t> overlong = {1, 0, 0, 0, 0};
    for (int i = 0; i < 200; ++i)
        overlong.insert(overlong.end(), {0xFF, 0x33});
    Put32(overlong, 1, 400);
    std::fill(out.begin(), out.end(), 0xEE);
    EXPECT_EQ(LrgDecodeTileChannel(overlong.data(), overlong.size(), 0, out.data()), 405);
    EXPECT_EQ(out[16383], 0x33);
    // Unknown kinds and channels past the end of the file.
    const std::vector<std::vector<uint8_t>> refused = {{3}, {0xFF, 1}, {}, {0, 1, 2}, {1, 9, 0, 0, 0, 0x83},
                                                      {1, 0xFF, 0xFF, 0xFF, 0xFF, 0x83, 1}, {2}, {1, 1, 0}};
    for (size_t i = 0; i < refused.size(); ++i) {
        const int64_t used = LrgDecodeTileChannel(refused[i].data(), refused[i].size(), 0, out.data());
        EXPECT_EQ(used, i < 2 ? -1 : -2) << "case " << i;
    }
    EXPECT_EQ(LrgDecodeTileChannel(raw.data(), raw.size(), -1, out.data()), -2);
    EXPECT_EQ(LrgDecodeTileChannel(raw.data(), raw.size(), 1 << 30, out.data()), -2);
}

TEST(LrgFormat, EveryLevelDecodesToWhatWasWritten) {
    struct Case {
        int32_t width, height, mode;
    };
    const Case cases[] = {{300, 200, 0}, {129, 385, 1}, {1, 1, 2}, {640, 130, 2}, {128, 128, 0}};
    uint32_t seed = 11;
    for (const Case& c : cases) {
        const LrgFile file = MakeLrg(c.width, c.height, c.mode, seed++);
        LrgHeader header;
        ASSERT_EQ(LrgParseHeader(file.bytes.data(), file.bytes.size(), &header), 0);
        ASSERT_EQ(static_cast<size_t>(LrgLevelCount(c.width, c.height)), file.levels.size());
        const int32_t channels = LrgChannels(c.mode);
        for (int32_t level = 0; level < static_cast<int32_t>(file.levels.size()); ++level) {
            int32_t w = 0, h = 0;
            LrgLevelSize(c.width, c.height, level, &w, &h);
            const size_t rowBytes = static_cast<size_t>(w * channels);
            std::vector<uint8_t> all(rowBytes * static_cast<size_t>(h));
            ASSERT_EQ(LrgDecodeRows(file.bytes.data(), file.bytes.size(), header, level, 0, h, all.data(), rowBytes),
                      0);
            EXPECT_EQ(all, file.levels[static_cast<size_t>(level)]) << c.width << " x " << c.height << " level " << level;
            // A stretch of rows across a band boundary, into a wider row.
            if (h > 130) {
                const int32_t first = 120, count = 11;
                std::vector<uint8_t> some((rowBytes + 5) * count, 0xEE);
                ASSERT_EQ(LrgDecodeRows(file.bytes.data(), file.bytes.size(), header, level, first, count, some.data(),
                                        rowBytes + 5),
                          0);
                for (int32_t y = 0; y < count; ++y) {
                    EXPECT_EQ(0, std::memcmp(some.data() + static_cast<size_t>(y) * (rowBytes + 5),
                                             all.data() + static_cast<size_t>(first + y) * rowBytes, rowBytes));
                    EXPECT_EQ(some[static_cast<size_t>(y) * (rowBytes + 5) + rowBytes], 0xEE);
                }
            }
        }
    }
}

TEST(LrgFormat, LyingAndCutFilesAreRefused) {
    const LrgFile file = MakeLrg(300, 200, 0, 5);
    LrgHeader header;
    ASSERT_EQ(LrgParseHeader(file.bytes.data(), file.bytes.size(), &header), 0);
    std::vector<uint8_t> out(900 * 200);
    // Rows, levels and buffers outside the image.
    const struct {
        int32_t level, first, count;
        size_t rowBytes;
    } outside[] = {{0, 0, 201, 900}, {0, -1, 2, 900}, {0, 199, 2, 900}, {0, 0, 1, 899}, {3, 0, 1, 900}, {-1, 0, 1, 900}};
    for (const auto& o : outside)
        EXPECT_EQ(LrgDecodeRows(file.bytes.data(), file.bytes.size(), header, o.level, o.first, o.count, out.data(),
                                o.rowBytes),
                  kLrgUnusable)
            << o.level << " " << o.first << " " << o.count;
    // A tile offset past the end of the file, or negative.
    for (int32_t offset : {static_cast<int32_t>(file.bytes.size()), -4, INT32_MAX}) {
        std::vector<uint8_t> lying = file.bytes;
        Put32(lying, 512 + 4, offset);
        EXPECT_EQ(LrgDecodeRows(lying.data(), lying.size(), header, 0, 0, 200, out.data(), 900), kLrgUnusable);
    }
    // A channel of unknown kind.
    std::vector<uint8_t> unknown = file.bytes;
    unknown[static_cast<size_t>(unknown[512] | unknown[513] << 8 | unknown[514] << 16)] = 7;
    EXPECT_EQ(LrgDecodeRows(unknown.data(), unknown.size(), header, 0, 0, 1, out.data(), 900), kLrgNotThisFormat);
    // A header whose size promises more tiles than the file has tables for.
    std::vector<uint8_t> huge = file.bytes;
    Put32(huge, 22, 1 << 30);
    Put32(huge, 26, 1 << 30);
    ASSERT_EQ(LrgParseHeader(huge.data(), huge.size(), &header), 0);
    EXPECT_EQ(LrgDecodeRows(huge.data(), huge.size(), header, 0, 0, 1, out.data(), size_t{3} << 30), kLrgUnusable);
    // Every cut of the file is either decoded or refused, never read past.
    ASSERT_EQ(LrgParseHeader(file.bytes.data(), file.bytes.size(), &header), 0);
    // (Level 0's tiles end where level 1's first tile begins.)
    const size_t entry = static_cast<size_t>(LrgTileOffset(header, 1, 0, 0));
    const size_t levelOneAt =
        static_cast<size_t>(file.bytes[entry] | file.bytes[entry + 1] << 8 | file.bytes[entry + 2] << 16);
    for (size_t cut = 512; cut < levelOneAt; cut += 997) {
        const std::vector<uint8_t> part(file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_NE(LrgDecodeRows(part.data(), part.size(), header, 0, 0, 200, out.data(), 900), 0) << cut;
    }
}

// The raster front end reads level 0 through the row cache, as an
// uncompressed 8-bit TIFF image.
TEST(LrgFormat, TheFrontEndReadsLevelZeroRows) {
    struct Case {
        int32_t width, height, mode;
        uint16_t photometric;
        uint32_t cachedRows;
    };
    // 61440 bytes hold 68 rows of 300 RGB pixels, one of 70000 grey bytes.
    const Case cases[] = {{300, 200, 0, 2, 68}, {129, 40, 1, 5, 40}, {70000, 3, 2, 1, 1}};
    for (const Case& c : cases) {
        LrgFile file = MakeLrg(c.width, c.height, c.mode, 7);
        Put32(file.bytes, 30, 1);
        Put32(file.bytes, 34, 118110);
        MemoryIOSource source{file.bytes.data(), file.bytes.size()};
        const TiffIOContext io = MemoryIO(&source);
        RasterFileContext context;
        RasterFileContextInit(&context);
        uint32_t type = 0;
        ASSERT_EQ(RasterFileOpen(io, &type, &context), 0) << c.width;
        EXPECT_EQ(type, kFileTypeINS);
        EXPECT_EQ(context.formatCode, kLrgFormat);
        EXPECT_EQ(TiffFirstValue(context.entries[slot::kImageWidth]), static_cast<uint32_t>(c.width));
        EXPECT_EQ(TiffFirstValue(context.entries[slot::kImageLength]), static_cast<uint32_t>(c.height));
        EXPECT_EQ(TiffFirstValue(context.entries[slot::kPhotometric]), c.photometric);
        EXPECT_EQ(TiffFirstValue(context.entries[slot::kCompression]), 1u);
        EXPECT_EQ(TiffFirstValue(context.entries[slot::kResolutionUnit]), 2u);
        EXPECT_NEAR(TiffFirstFloat(context.entries[slot::kXResolution], 0), 299.9994, 0.001);
        EXPECT_EQ(LrgCachedRowCapacity(context), c.cachedRows);
        const int32_t channels = LrgChannels(c.mode);
        const size_t rowBytes = static_cast<size_t>(c.width * channels);
        std::vector<uint8_t> row(rowBytes);
        // Backwards, so that every row outside the cache refills it.
        for (int32_t y = c.height - 1; y >= 0; --y) {
            ASSERT_EQ(RasterFileReadRowChecked(io, &context, static_cast<uint32_t>(y), 0,
                                               static_cast<uint32_t>(rowBytes), row.data()),
                      0);
            ASSERT_EQ(0, std::memcmp(row.data(), file.levels[0].data() + static_cast<size_t>(y) * rowBytes, rowBytes))
                << c.width << " row " << y;
        }
        EXPECT_EQ(LrgReadRow(io, &context, 0, static_cast<uint32_t>(rowBytes), 1, row.data()), 0x5101);
        RasterFileContextRelease(&context);
    }
    // A file cut inside its level 0 table is refused at opening, one cut
    // inside a tile when the row is read.
    const LrgFile file = MakeLrg(300, 200, 0, 3);
    for (size_t cut : {size_t{520}, file.bytes.size() / 3}) {
        MemoryIOSource source{file.bytes.data(), cut};
        const TiffIOContext io = MemoryIO(&source);
        RasterFileContext context;
        RasterFileContextInit(&context);
        uint32_t type = 0;
        const uint16_t opened = RasterFileOpen(io, &type, &context);
        if (cut == 520) {
            EXPECT_EQ(opened, kLrgUnusable);
        } else {
            ASSERT_EQ(opened, 0);
            std::vector<uint8_t> row(900);
            EXPECT_EQ(RasterFileReadRowChecked(io, &context, 199, 0, 900, row.data()), kLrgUnusable);
        }
        RasterFileContextRelease(&context);
    }
}

// A level written as a TIFF by LrgDecodeLevel, into memory.
std::vector<uint8_t> LevelTiff(const std::vector<uint8_t>& file, int32_t level, uint16_t* status) {
    MemoryIOSource source{file.data(), file.size()};
    Handle block = HandleNew(0, false);
    std::vector<uint8_t> bytes;
    {
        OPtr<PCStream> out(NewPCStream(block));
        out->Open(kStreamReadWrite);
        *status = LrgDecodeLevel(MemoryIO(&source), level, out.get());
        out->Close();
    }
    const auto* data = static_cast<const uint8_t*>(HandleDeref(block));
    bytes.assign(data, data + HandleSize(block));
    HandleDispose(block);
    return bytes;
}

std::string LevelToolOn(const std::vector<uint8_t>& file, const std::string& command) {
    const auto path = std::filesystem::temp_directory_path() / ("iw_lrglevel_" + std::to_string(::getpid()) + ".tif");
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    std::string line = command;
    line.replace(line.find("%"), 1, path.string());
    const std::string out = test::ToolOutput(line);
    std::filesystem::remove(path);
    return out;
}

// Every level of seeded files in the three modes, decoded into a TIFF that
// libtiff's tools accept and ImageMagick decodes to the pixels the writer
// put in the level, at a resolution that keeps the level covering level
// 0's area.
TEST(LrgFormat, EveryLevelDecodesIntoATiff) {
    const bool tools = test::ToolAvailable("tiffinfo") && test::ToolAvailable("convert");
    struct Case {
        int32_t width, height, mode;
        const char* magick;  // ImageMagick's raw output
    };
    const Case cases[] = {{700, 300, 0, "rgb"}, {260, 140, 1, "cmyk"}, {513, 257, 2, "gray"}};
    uint32_t seed = 40;
    for (const Case& c : cases) {
        LrgFile file = MakeLrg(c.width, c.height, c.mode, seed++);
        Put32(file.bytes, 34, 300000);  // 300 ppi
        for (size_t level = 0; level < file.levels.size(); ++level) {
            uint16_t status = 1;
            const std::vector<uint8_t> tiff = LevelTiff(file.bytes, static_cast<int32_t>(level), &status);
            ASSERT_EQ(status, 0) << c.mode << " level " << level;
            const int32_t w = c.width >> level, h = c.height >> level;
            // Our own reader: the level's size and pixels.
            MemoryIOSource source{tiff.data(), tiff.size()};
            RasterImageInfo info{};
            ASSERT_EQ(ReadRasterImageInfo(MemoryIO(&source), kFileTypeTIF, &info), 0);
            EXPECT_EQ(info.width, static_cast<uint32_t>(w));
            EXPECT_EQ(info.height, static_cast<uint32_t>(h));
            EXPECT_NEAR(FixedToDouble(info.widthPt), c.width * 72.0 / 300, 0.5) << "the same area at every level";
            if (!tools)
                continue;
            const std::string dump = LevelToolOn(tiff, "tiffinfo -D % 2>&1");
            EXPECT_EQ(dump.find("rror"), std::string::npos) << dump;
            EXPECT_EQ(dump.find("Warning"), std::string::npos) << dump;
            EXPECT_NE(dump.find("Image Width: " + std::to_string(w) + " Image Length: " + std::to_string(h)),
                      std::string::npos)
                << dump;
            const std::string raw = LevelToolOn(tiff, std::string("convert % -depth 8 ") + c.magick + ":-");
            ASSERT_EQ(raw.size(), file.levels[level].size()) << c.mode << " level " << level;
            EXPECT_EQ(0, std::memcmp(raw.data(), file.levels[level].data(), raw.size()))
                << c.mode << " level " << level;
        }
    }
}

// Refusals come before anything is allocated or written: another format, a
// level outside the pyramid, a level over the memory limit (a header of
// 2^15 x 2^15 pixels: 3 GB at level 0), a table outside the file, a tile
// of unknown kind.
TEST(LrgFormat, LevelDecodingRefusals) {
    const LrgFile file = MakeLrg(300, 200, 0, 8);
    std::vector<uint8_t> huge = file.bytes;
    Put32(huge, 22, 1 << 15);
    Put32(huge, 26, 1 << 15);
    std::vector<uint8_t> unknown = file.bytes;
    const int32_t tile = static_cast<int32_t>(unknown[512]) | unknown[513] << 8 | unknown[514] << 16 | unknown[515] << 24;
    unknown[static_cast<size_t>(tile)] = 7;
    std::vector<uint8_t> notLrg = file.bytes;
    notLrg[0] = 'X';
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        int32_t level;
        uint16_t expected;
    };
    const Case cases[] = {
        {"another format", notLrg, 0, kLrgNotThisFormat},
        {"header cut", std::vector<uint8_t>(file.bytes.begin(), file.bytes.begin() + 300), 0, kLrgNotThisFormat},
        {"level -1", file.bytes, -1, kLrgUnusable},
        {"level past the pyramid", file.bytes, 2, kLrgUnusable},
        {"level 0 over the memory limit", huge, 0, kRasterNoMemory},
        {"a table outside the file", std::vector<uint8_t>(file.bytes.begin(), file.bytes.begin() + 530), 0,
         kLrgUnusable},
        {"a tile of unknown kind", unknown, 0, kLrgNotThisFormat},
        {"a tile cut", std::vector<uint8_t>(file.bytes.begin(), file.bytes.end() - 100), 1, kLrgUnusable},
    };
    for (const Case& c : cases) {
        uint16_t status = 0;
        LevelTiff(c.bytes, c.level, &status);
        EXPECT_EQ(status, c.expected) << c.label;
    }
    EXPECT_EQ(LrgDecodeLevel(TiffIOContext{}, 0, nullptr), kRasterBadValue);
    // The largest and the most negative resolutions a header can give still
    // make a TIFF (the negative one at 72 ppi).
    for (int32_t resolution : {INT32_MAX, INT32_MIN + 1}) {
        std::vector<uint8_t> sharp = file.bytes;
        Put32(sharp, 34, resolution);
        for (int32_t unit : {0, 1}) {
            Put32(sharp, 30, unit);
            uint16_t status = 1;
            EXPECT_FALSE(LevelTiff(sharp, 1, &status).empty()) << resolution;
            EXPECT_EQ(status, 0) << resolution;
        }
    }
}

}  // namespace
}  // namespace iw
