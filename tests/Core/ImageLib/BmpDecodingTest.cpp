// Whole BMP images decoded by the reader against ImageMagick's decoding of
// the same bytes: files written here from the layout (short palettes, both
// row orders, core, information and version 4 and 5 headers, odd widths with
// their row padding), files ImageMagick writes itself, and files with lying
// or cut headers, which must be refused.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Core/ImageLib/BmpReader.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/Object/ByteOrder.h"
#include "support/ExternalTool.h"
#include "support/ImageFiles.h"

namespace iw {
namespace {

using test::BmpSpec;
using test::MakeBmp;

constexpr uint64_t kMaxPixels = 1u << 20;

// Our decoding: the status, and the pixels as red, green, blue, top row first.
uint16_t DecodeOurs(const std::vector<uint8_t>& file, std::vector<uint8_t>* rgb) {
    MemoryIOSource source{file.data(), file.size()};
    RasterRgbImage image;
    const uint16_t status = ReadRasterImageRgb(MemoryIO(&source), 0, kMaxPixels, &image);
    *rgb = std::move(image.rgb);
    return status;
}

// A folder of its own for the files ImageMagick reads and writes.
struct ScratchFolder {
    ScratchFolder() {
        path = std::filesystem::temp_directory_path() / ("iw-bmp-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::string File(size_t i) const { return (path / ("f" + std::to_string(i) + ".bmp")).string(); }
    std::filesystem::path path;
};

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ImageMagick's decodings of the files (one run of it for all), cut into
// images of the given sizes in bytes; nullopt when it fails or gives
// another number of bytes in all.
std::optional<std::vector<std::vector<uint8_t>>> DecodeMagick(const ScratchFolder& folder,
                                                              const std::vector<std::vector<uint8_t>>& files,
                                                              const std::vector<size_t>& sizes) {
    std::string command = "convert";
    for (size_t i = 0; i < files.size(); ++i) {
        std::ofstream(folder.File(i), std::ios::binary)
            .write(reinterpret_cast<const char*>(files[i].data()), static_cast<std::streamsize>(files[i].size()));
        command += " 'bmp:" + folder.File(i) + "'";
    }
    const auto out = test::RunTool(command + " -depth 8 rgb:-");
    size_t total = 0;
    for (size_t size : sizes)
        total += size;
    if (!out || out->size() != total)
        return std::nullopt;
    std::vector<std::vector<uint8_t>> images;
    size_t at = 0;
    for (size_t size : sizes) {
        images.emplace_back(out->begin() + static_cast<std::ptrdiff_t>(at),
                            out->begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return images;
}

bool MagickAvailable() { return test::ToolAvailable("convert"); }

// A seeded BMP of the given depth and header: random pixels (palette
// indices below the palette's size), random bits in the row padding.
struct Generated {
    std::string label;
    BmpSpec spec;
};

// header: 12 (core), 40, 108 or 124 bytes.
Generated Generate(std::mt19937& random, uint16_t bits, uint32_t header) {
    const bool core = header == 12;
    auto pick = [&](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    Generated g;
    BmpSpec& spec = g.spec;
    spec.bits = bits;
    spec.coreHeader = core;
    if (!core)
        spec.infoHeaderSize = header;
    spec.width = static_cast<int32_t>(pick(1, 37));
    const auto rows = static_cast<int32_t>(pick(1, 9));
    const bool topDown = !core && pick(0, 1) == 1;
    spec.height = topDown ? -rows : rows;
    const uint32_t entrySize = core ? 3 : 4;
    const uint32_t full = bits <= 8 ? 1u << bits : 0;
    uint32_t entries = full;
    if (bits == 4 || bits == 8) {
        // A Windows header may give a shorter palette; 0 in the count means
        // the full one, which some writers also count out.
        if (!core && pick(0, 3) != 0) {
            entries = pick(1, full);
            spec.colorsUsed = entries;
        } else if (!core && pick(0, 1) == 1) {
            spec.colorsUsed = full;
        }
    }
    const bool whiteFirst = pick(0, 1) == 1;
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t color[4] = {static_cast<uint8_t>(pick(0, 255)), static_cast<uint8_t>(pick(0, 255)),
                            static_cast<uint8_t>(pick(0, 255)), 0};
        if (bits == 1)  // two-level images are read as black and white
            std::fill_n(color, 3, static_cast<uint8_t>((i == 0) == whiteFirst ? 255 : 0));
        spec.palette.insert(spec.palette.end(), color, color + entrySize);
    }
    const uint32_t rowLength = (static_cast<uint32_t>(spec.width) * bits + 31) / 32 * 4;
    for (int32_t r = 0; r < rows; ++r) {
        std::vector<uint8_t> row(rowLength);
        for (uint8_t& b : row)
            b = static_cast<uint8_t>(pick(0, 255));
        if (bits == 4 || bits == 8)
            for (uint32_t x = 0; x < static_cast<uint32_t>(spec.width); ++x) {
                const uint32_t bit = x * bits;
                const uint32_t shift = 8 - bits - bit % 8;
                uint8_t& b = row[bit / 8];
                b = static_cast<uint8_t>((b & ~(((1u << bits) - 1) << shift)) | (pick(0, entries - 1) << shift));
            }
        spec.rows.push_back(std::move(row));
    }
    g.label = std::to_string(bits) + " bits, " + std::to_string(spec.width) + " x " + std::to_string(spec.height) +
              ", " + std::to_string(header) + "-byte header" +
              (spec.colorsUsed ? ", " + std::to_string(spec.colorsUsed) + " colours used" : "");
    return g;
}

TEST(BmpDecoding, GeneratedFilesMatchImageMagick) {
    if (!MagickAvailable())
        GTEST_SKIP() << "ImageMagick is not installed";
    std::mt19937 random(20261217);
    int shortPalettes = 0;
    int topDown = 0;
    int extended = 0;
    int gaps = 0;
    std::vector<std::string> labels;
    std::vector<std::vector<uint8_t>> files, ours;
    std::vector<size_t> sizes;
    for (int i = 0; i < 48; ++i) {
        const uint16_t depths[] = {1, 4, 8, 24};
        const uint16_t bits = depths[i % 4];
        const uint32_t headers[] = {40, 108, 124};
        const Generated g = Generate(random, bits, i % 3 == 2 ? 12 : headers[random() % 3]);
        extended += g.spec.infoHeaderSize > 40 && !g.spec.coreHeader;
        shortPalettes += g.spec.colorsUsed != 0 && g.spec.colorsUsed < (1u << bits);
        topDown += g.spec.height < 0;
        files.push_back(MakeBmp(g.spec));
        labels.push_back(g.label);
        // Some files leave a gap between the palette and the pixels, which
        // the header's size field, not the pixel offset, tells apart.
        if (i % 5 == 1 && !g.spec.coreHeader) {
            std::vector<uint8_t>& file = files.back();
            const uint32_t offset = LoadLE32(&file[10]);
            file.insert(file.begin() + offset, 6 + i % 7, 0xA5);
            StoreLE32(&file[10], offset + 6 + i % 7);
            StoreLE32(&file[2], static_cast<uint32_t>(file.size()));
            labels.back() += " with a gap before the pixels";
            ++gaps;
        }
        ours.emplace_back();
        EXPECT_EQ(DecodeOurs(files.back(), &ours.back()), 0) << g.label;
        sizes.push_back(size_t{3} * static_cast<uint32_t>(g.spec.width) *
                        static_cast<uint32_t>(std::abs(g.spec.height)));
    }
    // The table covers what the reader must handle.
    EXPECT_GE(shortPalettes, 8);
    EXPECT_GE(topDown, 8);
    EXPECT_GE(extended, 12);
    EXPECT_GE(gaps, 5);
    const ScratchFolder folder;
    const auto reference = DecodeMagick(folder, files, sizes);
    ASSERT_TRUE(reference.has_value()) << "ImageMagick reads every file";
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(ours[i], (*reference)[i]) << labels[i];
}

TEST(BmpDecoding, ImageMagickFilesMatchItsDecoding) {
    if (!MagickAvailable())
        GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        const char* size;
        const char* options;  // what makes the depth
        const char* format;   // BMP: version 4 or 5 header, BMP3: information header, BMP2: core header
        uint16_t bits;        // the depth it writes
    };
    const Case cases[] = {
        {"11x4", "-monochrome", "BMP", 1},       {"9x5", "-colors 6", "BMP", 4},
        {"17x3", "-colors 40", "BMP", 8},        {"7x6", "-type truecolor", "BMP", 24},
        {"13x5", "-monochrome", "BMP3", 1},      {"33x4", "-monochrome", "BMP2", 1},
        {"7x3", "-colors 5", "BMP3", 4},         {"15x6", "-colors 11", "BMP2", 4},
        {"13x5", "-colors 20", "BMP3", 8},       {"31x7", "-colors 200", "BMP2", 8},
        {"6x9", "-type truecolor", "BMP3", 24},  {"5x2", "-type truecolor", "BMP2", 24},
    };
    // One run of ImageMagick writes them all, uncompressed.
    const ScratchFolder folder;
    std::string command = "convert -seed 1 -compress none +dither";
    for (size_t i = 0; i < std::size(cases); ++i)
        command += std::string(" \\( -size ") + cases[i].size + " xc: +noise Random " + cases[i].options + " -write " +
                   cases[i].format + ":" + folder.File(i) + " \\)";
    ASSERT_TRUE(test::RunTool(command + " null:").has_value()) << command;
    std::vector<std::vector<uint8_t>> files, ours;
    std::vector<size_t> sizes;
    for (size_t i = 0; i < std::size(cases); ++i) {
        files.push_back(ReadAll(folder.File(i)));
        const bool core = cases[i].format == std::string_view("BMP2");
        ASSERT_GT(files.back().size(), 30u);
        if (cases[i].format == std::string_view("BMP")) {
            EXPECT_GE(LoadLE32(&files.back()[14]), 108u) << cases[i].size << " " << cases[i].options;
        }
        EXPECT_EQ(LoadLE16(&files.back()[core ? 24 : 28]), cases[i].bits) << cases[i].size << " " << cases[i].options;
        ours.emplace_back();
        EXPECT_EQ(DecodeOurs(files.back(), &ours.back()), 0) << cases[i].size << " " << cases[i].options;
        sizes.push_back(ours.back().size());
    }
    const auto reference = DecodeMagick(folder, files, sizes);
    ASSERT_TRUE(reference.has_value()) << "ImageMagick reads every file, as large as ours";
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(ours[i], (*reference)[i]) << cases[i].size << " " << cases[i].options << " " << cases[i].format;
}

// Our pixels as red, green, blue, alpha (255 without an alpha sample), top
// row first, read row by row from the opened file.
uint16_t DecodeOursRgba(const std::vector<uint8_t>& file, std::vector<uint8_t>* rgba) {
    RasterFileContext context;
    RasterFileContextInit(&context);
    MemoryIOSource source{file.data(), file.size()};
    const TiffIOContext io = MemoryIO(&source);
    uint16_t status = BmpOpen(io, &context);
    if (status == 0) {
        const uint32_t width = TiffFirstValue(context.entries[slot::kImageWidth]);
        const uint32_t height = TiffFirstValue(context.entries[slot::kImageLength]);
        const uint32_t samples = context.samplesPerPixel;
        std::vector<uint8_t> row(size_t{width} * samples);
        for (uint32_t r = 0; r < height && status == 0; ++r) {
            status = BmpReadRow(io, &context, r, 0, static_cast<uint32_t>(row.size()), row.data());
            for (uint32_t x = 0; x < width; ++x)
                for (uint32_t c = 0; c < 4; ++c)
                    rgba->push_back(c < samples ? row[size_t{x} * samples + c] : 255);
        }
    }
    RasterFileClose(&context);
    return status;
}

// 16- and 32-bit pixels after every header size, plain and through colour
// masks with and without alpha, against ImageMagick's decoding to red,
// green, blue and alpha.
TEST(BmpDecoding, MaskedPixelsAfterEveryHeaderMatchImageMagick) {
    if (!MagickAvailable())
        GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        const char* label;
        uint32_t header;
        uint16_t bits;
        uint32_t compression;
        std::vector<uint32_t> masks;
    };
    const Case cases[] = {
        {"40, 16 bits plain (5-5-5)", 40, 16, 0, {}},
        {"40, 32 bits plain (8-8-8)", 40, 32, 0, {}},
        {"40, 16 bits 5-6-5 masks", 40, 16, 3, {0xF800, 0x07E0, 0x001F}},
        {"40, 32 bits masks", 40, 32, 3, {0xFF0000, 0xFF00, 0xFF}},
        {"52, 16 bits 5-5-5 masks", 52, 16, 3, {0x7C00, 0x03E0, 0x001F}},
        {"56, 16 bits 1-5-5-5 masks with alpha", 56, 16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}},
        {"56, 32 bits masks with alpha", 56, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {"64, 24 bits plain", 64, 24, 0, {}},
        {"64, 16 bits plain", 64, 16, 0, {}},
        {"108, 32 bits 8-8-8-8 masks", 108, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {"108, 16 bits 4-4-4-4 masks", 108, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}},
        {"124, 32 bits 8-8-8-8 masks", 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        {"124, 32 bits 10-10-10-2 masks", 124, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
        {"124, 16 bits 5-6-5 masks", 124, 16, 3, {0xF800, 0x07E0, 0x001F, 0}},
        {"124, 32 bits plain", 124, 32, 0, {}},
        {"12, 24 bits", 12, 24, 0, {}},
    };
    std::mt19937 random(20270101);
    std::vector<std::vector<uint8_t>> files, ours;
    std::vector<size_t> sizes;
    std::vector<std::string> labels;
    std::vector<std::array<uint32_t, 4>> maskOf;
    for (const Case& c : cases) {
        labels.push_back(c.label);
        std::array<uint32_t, 4> m{};
        if (c.masks.empty() && c.bits == 16)
            m = {0x7C00, 0x03E0, 0x001F, 0};
        else if (c.masks.empty())
            m = {0xFF0000, 0xFF00, 0xFF, 0};
        else
            std::copy(c.masks.begin(), c.masks.end(), m.begin());
        maskOf.push_back(m);
        BmpSpec spec;
        spec.coreHeader = c.header == 12;
        spec.infoHeaderSize = spec.coreHeader ? 40 : c.header;
        spec.bits = c.bits;
        spec.compression = c.compression;
        spec.masks = c.masks;
        spec.width = static_cast<int32_t>(random() % 23 + 1);
        const auto rows = static_cast<int32_t>(random() % 7 + 1);
        spec.height = !spec.coreHeader && random() % 2 ? -rows : rows;
        const uint32_t rowLength = (static_cast<uint32_t>(spec.width) * c.bits + 31) / 32 * 4;
        for (int32_t r = 0; r < rows; ++r) {
            std::vector<uint8_t> row(rowLength);
            for (uint8_t& b : row)
                b = static_cast<uint8_t>(random());
            spec.rows.push_back(std::move(row));
        }
        files.push_back(MakeBmp(spec));
        ours.emplace_back();
        EXPECT_EQ(DecodeOursRgba(files.back(), &ours.back()), 0) << c.label;
        sizes.push_back(size_t{4} * static_cast<uint32_t>(spec.width) * static_cast<uint32_t>(rows));
    }
    const ScratchFolder folder;
    // Files ImageMagick writes itself with 16 and 32 bits, each by its own
    // run (its settings would carry over to the next file).
    const char* written[] = {
        "-define bmp:subtype=RGB565 BMP",
        "-define bmp:subtype=ARGB4444 BMP",
        "-alpha on -channel A -evaluate set 50% +channel -type TrueColorAlpha BMP",
        "-alpha on -channel A -evaluate set 20% +channel -type TrueColorAlpha -define bmp:format=bmp4 BMP",
        "-alpha on -channel A -evaluate set 70% +channel -type TrueColorAlpha BMP3",
    };
    for (const char* options : written) {
        std::string text = options;
        const std::string format = text.substr(text.rfind(' ') + 1);
        text = text.substr(0, text.rfind(' '));
        const std::string path = folder.File(100 + files.size());
        const std::string make = "convert -seed 3 -size 13x5 xc: +noise Random +dither " + text + " " + format + ":" + path;
        ASSERT_TRUE(test::RunTool(make).has_value()) << make;
        files.push_back(ReadAll(path));
        ASSERT_GT(files.back().size(), 70u) << make;
        const uint32_t header = LoadLE32(&files.back()[14]);
        const uint16_t bits = LoadLE16(&files.back()[28]);
        std::array<uint32_t, 4> m = bits == 16 ? std::array<uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                                               : std::array<uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
        if (LoadLE32(&files.back()[30]) == 3)
            for (uint32_t k = 0; k < (header >= 56 ? 4u : 3u); ++k)
                m[k] = LoadLE32(&files.back()[54 + 4 * k]);
        maskOf.push_back(m);
        labels.push_back(make + " (" + std::to_string(bits) + " bits, " + std::to_string(header) + "-byte header)");
        ours.emplace_back();
        EXPECT_EQ(DecodeOursRgba(files.back(), &ours.back()), 0) << labels.back();
        sizes.push_back(ours.back().size());
    }
    std::string command = "convert";
    for (size_t i = 0; i < files.size(); ++i) {
        std::ofstream(folder.File(i), std::ios::binary)
            .write(reinterpret_cast<const char*>(files[i].data()), static_cast<std::streamsize>(files[i].size()));
        command += " 'bmp:" + folder.File(i) + "'";
    }
    const auto out = test::RunTool(command + " -depth 8 rgba:-");
    ASSERT_TRUE(out.has_value());
    // ImageMagick widens a narrow sample by shifting it up (and sometimes
    // repeating its bits); ours is the exact scaling, rounded. Both keep
    // the stored value in their top bits, which are compared; samples of
    // 8 bits or more match within one. Alpha is compared where the file
    // has an alpha mask: without one, ImageMagick reads the unused byte of
    // a plain 32-bit pixel (or bytes past a 52-byte header) as alpha.
    size_t at = 0;
    int alphaCompared = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        ASSERT_LE(at + sizes[i], out->size()) << labels[i];
        const auto* reference = reinterpret_cast<const uint8_t*>(out->data()) + at;
        at += sizes[i];
        ASSERT_EQ(ours[i].size(), sizes[i]) << labels[i];
        int wrong = 0;
        for (size_t p = 0; p < sizes[i]; ++p) {
            const uint32_t mask = maskOf[i][p % 4];
            if (mask == 0)
                continue;
            alphaCompared += p % 4 == 3;
            const int width = std::popcount(mask);
            const int a = ours[i][p], b = reference[p];
            const bool same = width >= 8 ? std::abs(a - b) <= 1 : (a >> (8 - width)) == (b >> (8 - width));
            wrong += !same;
        }
        EXPECT_EQ(wrong, 0) << labels[i];
    }
    EXPECT_GT(alphaCompared, 0);
    EXPECT_EQ(at, out->size());
}

// Masks that no pixel can be read through are refused, as is a depth
// of 16 or 32 after a core header.
TEST(BmpDecoding, UnusableMasksAreRefused) {
    struct Case {
        const char* label;
        uint32_t header;
        uint16_t bits;
        uint32_t compression;
        std::vector<uint32_t> masks;
        uint16_t status;
    };
    const Case cases[] = {
        {"holes in a mask", 40, 16, 3, {0xF400, 0x07E0, 0x001F}, kRasterBadValue},
        {"overlapping masks", 52, 32, 3, {0xFF0000, 0xFFFF00, 0xFF}, kRasterBadValue},
        {"an empty colour mask", 56, 32, 3, {0xFF0000, 0, 0xFF, 0xFF000000}, kRasterBadValue},
        {"a mask beyond 16 bits", 124, 16, 3, {0x7C00, 0x03E0, 0x1001F, 0}, kRasterBadValue},
        {"masks with 24 bits", 40, 24, 3, {0xFF0000, 0xFF00, 0xFF}, kRasterCompression},
        {"an OS/2 header's coding 3", 64, 16, 3, {}, kRasterCompression},
        {"16 bits after a core header", 12, 16, 0, {}, 0x510C},
        {"32 bits after a core header", 12, 32, 0, {}, 0x510C},
    };
    for (const Case& c : cases) {
        BmpSpec spec;
        spec.coreHeader = c.header == 12;
        spec.infoHeaderSize = spec.coreHeader ? 40 : c.header;
        spec.bits = c.bits;
        spec.compression = c.compression;
        spec.masks = c.masks;
        std::vector<uint8_t> rgba;
        EXPECT_EQ(DecodeOursRgba(MakeBmp(spec), &rgba), c.status) << c.label;
    }
    // Masks after a 40-byte header that the file cuts off.
    BmpSpec cut;
    cut.bits = 32;
    cut.compression = 3;
    cut.masks = {0xFF0000, 0xFF00, 0xFF};
    std::vector<uint8_t> bytes = MakeBmp(cut);
    bytes.resize(60);
    StoreLE32(&bytes[10], 54);
    std::vector<uint8_t> rgba;
    EXPECT_NE(DecodeOursRgba(bytes, &rgba), 0);
}

// A palette of n entries of 4 bytes.
std::vector<uint8_t> Palette(uint32_t n) {
    std::vector<uint8_t> palette;
    for (uint32_t i = 0; i < n; ++i) {
        palette.push_back(static_cast<uint8_t>(i));
        palette.push_back(static_cast<uint8_t>(i * 3));
        palette.push_back(200);
        palette.push_back(0);
    }
    return palette;
}

TEST(BmpDecoding, ShortPaletteFillsTheColorMap) {
    // The smallest file that shows it: a 2 x 2 8-bit image of five colours,
    // 82 bytes in all, so a palette of 256 entries would run past its end.
    BmpSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.bits = 8;
    spec.palette = Palette(5);
    spec.colorsUsed = 5;
    spec.rows = {{0, 4}, {3, 1}};
    const auto file = MakeBmp(spec);
    ASSERT_EQ(file.size(), 54u + 20u + 8u);
    RasterFileContext context;
    RasterFileContextInit(&context);
    MemoryIOSource source{file.data(), file.size()};
    ASSERT_EQ(BmpOpen(MemoryIO(&source), &context), 0);
    const TagEntry& map = context.entries[slot::kColorMap];
    ASSERT_EQ(map.count, 768u);
    const auto* values = static_cast<const uint16_t*>(TiffEntryValues(map));
    EXPECT_EQ(values[4], 200 * 256);      // red of the last stored entry
    EXPECT_EQ(values[256 + 4], 12 * 256); // green
    EXPECT_EQ(values[512 + 4], 4 * 256);  // blue
    EXPECT_EQ(values[5], 0);              // entries past the palette are black
    EXPECT_EQ(values[512 + 255], 0);
    RasterFileClose(&context);
    std::vector<uint8_t> rgb;
    ASSERT_EQ(DecodeOurs(file, &rgb), 0);
    // Bottom-up: the second stored row is the top one.
    EXPECT_EQ(rgb, (std::vector<uint8_t>{200, 9, 3, 200, 3, 1, 200, 0, 0, 200, 12, 4}));
}

TEST(BmpDecoding, LyingHeadersAreRefused) {
    struct Case {
        const char* label;
        BmpSpec spec;
        uint16_t status;
    };
    auto palette8 = [](uint32_t stored, uint32_t used, uint32_t important) {
        BmpSpec spec;
        spec.bits = 8;
        spec.palette = Palette(stored);
        spec.colorsUsed = used;
        spec.colorsImportant = important;
        return spec;
    };
    BmpSpec moreThanFour = palette8(17, 17, 0);
    moreThanFour.bits = 4;
    BmpSpec coreShort;
    coreShort.coreHeader = true;
    coreShort.bits = 8;
    coreShort.palette.assign(3 * 5, 9);
    BmpSpec coreOneBit;
    coreOneBit.coreHeader = true;
    coreOneBit.bits = 1;
    coreOneBit.palette.assign(3, 255);
    const Case cases[] = {
        {"17 colours used at 4 bits", moreThanFour, kRasterBadValue},
        {"300 colours used at 8 bits", palette8(300, 300, 0), kRasterBadValue},
        {"all colours used, offset after 5 important ones", palette8(5, 0, 5), kRasterBadValue},
        {"7 colours used, offset after 5 important ones", palette8(5, 7, 5), kRasterBadValue},
        {"core header with 5 of 256 entries", coreShort, kRasterBadValue},
        {"core header with 1 of 2 entries", coreOneBit, kRasterBadValue},
        {"5 colours used and stored", palette8(5, 5, 0), 0},
        {"5 important of 5 stored, 5 used", palette8(5, 5, 5), 0},
    };
    for (const Case& c : cases) {
        const auto file = MakeBmp(c.spec);
        RasterFileContext context;
        RasterFileContextInit(&context);
        MemoryIOSource source{file.data(), file.size()};
        EXPECT_EQ(BmpOpen(MemoryIO(&source), &context), c.status) << c.label;
        RasterFileClose(&context);
    }

    // Pixel data said to start inside the core header.
    BmpSpec core24;
    core24.coreHeader = true;
    auto inside = MakeBmp(core24);
    StoreLE32(&inside[10], 20);
    std::vector<uint8_t> rgb;
    EXPECT_EQ(DecodeOurs(inside, &rgb), kRasterBadValue);
}

TEST(BmpDecoding, VersionFourAndFiveHeaders) {
    // A 3 x 2 image of 24 bits, bottom row first: red, green, blue; then
    // white, black, grey.
    auto image = [](uint32_t header) {
        BmpSpec spec;
        spec.width = 3;
        spec.infoHeaderSize = header;
        spec.rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 0, 0, 0, 128, 128, 128}};
        return spec;
    };
    const std::vector<uint8_t> expected = {255, 255, 255, 0, 0, 0, 128, 128, 128, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    // The palette of an 8-bit image follows the longer header.
    BmpSpec palette = image(108);
    palette.bits = 8;
    palette.palette = Palette(3);
    palette.colorsUsed = 3;
    palette.rows = {{0, 1, 2}, {2, 1, 0}};
    const std::vector<uint8_t> fromPalette = {200, 6, 2, 200, 3, 1, 200, 0, 0, 200, 0, 0, 200, 3, 1, 200, 6, 2};
    std::vector<uint8_t> profileBytes(132);
    for (size_t i = 0; i < profileBytes.size(); ++i)
        profileBytes[i] = static_cast<uint8_t>(i * 7);
    BmpSpec embedded = image(124);
    embedded.colorSpace = 0x4D424544;  // "MBED"
    embedded.profile = profileBytes;
    BmpSpec profileOutside = embedded;
    profileOutside.profileOffset = 400;
    BmpSpec linkedProfile = image(124);  // "LINK": a file name, not read
    linkedProfile.colorSpace = 0x4C494E4B;
    linkedProfile.profileOffset = 5000;
    // 32 bits through the header's 8-bit masks (blue, green, red, alpha
    // stored), the alpha bytes varied.
    BmpSpec masks32 = image(124);
    masks32.bits = 32;
    masks32.compression = 3;
    masks32.rows = {{0, 0, 255, 9, 0, 255, 0, 0, 255, 0, 0, 255},
                    {255, 255, 255, 128, 0, 0, 0, 1, 128, 128, 128, 77}};
    BmpSpec masks16 = image(108);
    masks16.bits = 16;
    masks16.compression = 3;
    BmpSpec masks24 = image(108);
    masks24.compression = 3;
    BmpSpec jpeg = image(124);
    jpeg.compression = 4;
    BmpSpec rle4 = image(108);
    rle4.bits = 4;
    rle4.compression = 2;
    rle4.palette = Palette(16);

    struct Case {
        const char* label;
        BmpSpec spec;
        uint16_t status;
        std::vector<uint8_t> rgb;
        std::vector<uint8_t> profile;
    };
    const Case cases[] = {
        {"version 4, 24 bits", image(108), 0, expected, {}},
        {"version 5, 24 bits", image(124), 0, expected, {}},
        {"version 4, 8 bits, 3 colours", palette, 0, fromPalette, {}},
        {"version 5 with an embedded profile", embedded, 0, expected, profileBytes},
        {"version 5 with a linked profile", linkedProfile, 0, expected, {}},
        {"embedded profile outside the file", profileOutside, kRasterBadValue, {}, {}},
        {"colour masks at 32 bits", masks32, 0, expected, {}},
        {"8-bit masks at 16 bits reach beyond the pixel", masks16, kRasterBadValue, {}, {}},
        {"colour masks at 24 bits", masks24, kRasterCompression, {}, {}},
        {"embedded JPEG", jpeg, kRasterCompression, {}, {}},
        {"run-length 4 bits", rle4, kRasterCompression, {}, {}},
    };
    for (const Case& c : cases) {
        const auto file = MakeBmp(c.spec);
        std::vector<uint8_t> rgb;
        EXPECT_EQ(DecodeOurs(file, &rgb), c.status) << c.label;
        if (c.status != 0)
            continue;
        EXPECT_EQ(rgb, c.rgb) << c.label;
        RasterFileContext context;
        RasterFileContextInit(&context);
        MemoryIOSource source{file.data(), file.size()};
        ASSERT_EQ(BmpOpen(MemoryIO(&source), &context), 0) << c.label;
        const TagEntry& icc = context.entries[slot::kIccProfile];
        if (c.profile.empty()) {
            EXPECT_FALSE(icc.present) << c.label;
        } else {
            ASSERT_TRUE(icc.present) << c.label;
            const auto* bytes = static_cast<const uint8_t*>(TiffEntryValues(icc));
            EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + icc.count), c.profile) << c.label;
        }
        RasterFileClose(&context);
    }
}

TEST(BmpDecoding, CutAndCorruptedFilesNeverReadOutside) {
    // Every prefix of files of each depth is refused; bytes of the headers
    // changed at random decode or are refused, within the file (the
    // sanitizers see any read outside it).
    std::mt19937 random(77);
    for (const uint16_t bits : {1, 4, 8, 24}) {
        for (const uint32_t header : {12u, 40u, 108u, 124u}) {
            const bool core = header == 12;
            Generated g = Generate(random, bits, header);
            if (header == 124) {  // with its profile after the pixels
                g.spec.colorSpace = 0x4D424544;
                g.spec.profile.assign(40, 0x5A);
            }
            const auto file = MakeBmp(g.spec);
            std::vector<uint8_t> rgb;
            ASSERT_EQ(DecodeOurs(file, &rgb), 0) << g.label;
            for (size_t size = 0; size < file.size(); ++size) {
                std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
                EXPECT_NE(DecodeOurs(cut, &rgb), 0) << g.label << " cut to " << size << " bytes";
            }
            for (int round = 0; round < (core ? 300 : 600); ++round) {
                std::vector<uint8_t> bad = file;
                const size_t headerEnd = std::min<size_t>(bad.size(), 14 + header);
                for (int k = 0; k < 3; ++k)
                    bad[std::uniform_int_distribution<size_t>(2, headerEnd - 1)(random)] =
                        static_cast<uint8_t>(random());
                if (DecodeOurs(bad, &rgb) == 0) {
                    EXPECT_FALSE(rgb.empty()) << g.label;
                }
            }
        }
    }
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// What ImageMagick writes and the reader refuses: run-length rows, 16-bit
// and 32-bit pixels (with their colour masks).
TEST(BmpDecoding, ImageMagickFilesOfOtherFormsAreRefused) {
    if (!MagickAvailable())
        GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        const char* options;
        uint16_t status;
    };
    const Case cases[] = {
        {"-colors 20 -compress RLE BMP3", kRasterCompression},
        {"-colors 5 -depth 4 -compress RLE BMP3", kRasterCompression},
    };
    const ScratchFolder folder;
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string options = cases[i].options;
        const std::string format = options.substr(options.rfind(' ') + 1);
        options = options.substr(0, options.rfind(' '));
        const std::string command = "convert -seed 2 -size 23x9 xc: +noise Random +dither " + options + " " + format +
                                    ":" + folder.File(i);
        ASSERT_TRUE(test::RunTool(command).has_value()) << command;
        const std::vector<uint8_t> file = ReadAll(folder.File(i));
        ASSERT_GT(file.size(), 54u);
        std::vector<uint8_t> out;
        const uint16_t status = DecodeOurs(file, &out);
        EXPECT_EQ(status, cases[i].status) << command;
    }
}

}  // namespace
}  // namespace iw
