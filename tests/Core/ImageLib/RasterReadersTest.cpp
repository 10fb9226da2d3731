#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/ImageLib/BmpReader.h"
#include "Core/ImageLib/PngReader.h"
#include "Core/ImageLib/RasterFile.h"
#include "support/ImageFiles.h"

namespace iw {
namespace {

using test::BmpSpec;
using test::MakeBmp;
using test::MakePng;
using test::PngSpec;

// An image opened through the front end, released at the end.
struct Opened {
    explicit Opened(std::vector<uint8_t> bytes, uint32_t type = 0) : data(std::move(bytes)), fileType(type) {
        RasterFileContextInit(&context);
        source = {data.data(), data.size()};
        io = MemoryIO(&source);
        status = RasterFileOpen(io, &fileType, &context);
    }
    ~Opened() { RasterFileClose(&context); }
    uint32_t Value(int slotIndex) const { return TiffFirstValue(context.entries[slotIndex]); }
    std::vector<uint8_t> Row(uint32_t row, uint32_t bytes) {
        std::vector<uint8_t> out(bytes, 0xEE);
        EXPECT_EQ(RasterFileReadRowBytes(io, &context, row, 0, bytes, out.data()), 0);
        return out;
    }

    std::vector<uint8_t> data;
    uint32_t fileType;
    MemoryIOSource source;
    TiffIOContext io;
    RasterFileContext context;
    uint16_t status = 0;
};

TEST(Recognition, FileTypesOfFirstBytes) {
    struct Case {
        const char* label;
        std::string bytes;
        uint32_t type;
    };
    const Case cases[] = {
        {"little-endian TIFF", std::string("II*\0x", 5), kFileTypeTIF},
        {"big-endian TIFF", std::string("MM\0*x", 5), kFileTypeTIF},
        {"BMP", "BMxx", kFileTypeBMP},
        {"PNG", std::string("\x89PNG\r\n\x1a\n", 8), kFileTypePNG},
        {"LRG", std::string("ZORV LARGE FORMAT\x1a", 18), kFileTypeINS},
        {"LRG without its end byte", "ZORV LARGE FORMAT", 0},
        {"PNG cut short", std::string("\x89PNG\r\n", 6), 0},
        {"text", "%!PS", 0},
        {"nothing", "", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectImageType(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.type) << c.label;
}

TEST(Recognition, FrontEndSniffing) {
    struct Case {
        const char* label;
        const char first[5];
        uint32_t typeIn;
        uint16_t format;
        uint32_t typeOut;
    };
    const Case cases[] = {
        {"II and 42", "II*\0", 0, 0x4949, kFileTypeTIF},
        {"MM and 42", "MM\0*", 0, 0x4D4D, kFileTypeTIF},
        {"MM with another version", "MM\0+", 0, 13, kFileTypeINS},
        {"PCX", "\x0A\x05\x01\x08", 0, 10, kFileTypePCX},
        {"BMP", "BM\0\0", 0, 0x4D42, kFileTypeBMP},
        {"LRG", "ZORV", 0, 0x5852, kFileTypeINS},
        {"PNG", "\x89PNG", 0, 0x5089, kFileTypePNG},
        {"unknown", "abcd", 0, 13, kFileTypeINS},
        {"type TIF takes the first word", "BM\0\0", kFileTypeTIF, 0x4D42, kFileTypeTIF},
        {"type PNT", "abcd", kFileTypePNT, 1, kFileTypePNT},
        {"unknown type sniffs", "BM\0\0", FileTypeCode("XYZ"), 0x4D42, kFileTypeBMP},
    };
    for (const Case& c : cases) {
        uint32_t type = c.typeIn;
        EXPECT_EQ(RasterFileSniff(reinterpret_cast<const uint8_t*>(c.first), &type), c.format) << c.label;
        EXPECT_EQ(type, c.typeOut) << c.label;
    }
}

TEST(BmpReader, TwentyFourBitsComeOutAsRgb) {
    BmpSpec spec;
    spec.width = 2;
    spec.height = 2;
    // Stored bottom-up: the first stored row is the bottom row.
    spec.rows = {{1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}};
    Opened image(MakeBmp(spec));
    ASSERT_EQ(image.status, 0);
    EXPECT_EQ(image.fileType, kFileTypeBMP);
    EXPECT_EQ(image.Value(slot::kImageWidth), 2u);
    EXPECT_EQ(image.Value(slot::kImageLength), 2u);
    EXPECT_EQ(image.Value(slot::kPhotometric), 2u);
    EXPECT_EQ(image.Value(slot::kSamplesPerPixel), 3u);
    EXPECT_EQ(image.Value(slot::kBitsPerSample), 8u);
    EXPECT_EQ(image.Value(slot::kCompression), 1u);
    EXPECT_FLOAT_EQ(TiffFirstFloat(image.context.entries[slot::kXResolution], 0), 72.0f);   // 2835 per metre
    EXPECT_FLOAT_EQ(TiffFirstFloat(image.context.entries[slot::kYResolution], 0), 150.0f);  // 5906 per metre
    EXPECT_EQ(image.Row(0, 6), (std::vector<uint8_t>{30, 20, 10, 60, 50, 40}));
    EXPECT_EQ(image.Row(1, 6), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    // Part of a row, and a row past the end (the grey pattern: 0 for 8 bits).
    std::vector<uint8_t> part(2);
    EXPECT_EQ(RasterFileReadRowBytes(image.io, &image.context, 0, 3, 2, part.data()), 0);
    EXPECT_EQ(part, (std::vector<uint8_t>{60, 50}));
    EXPECT_EQ(image.Row(2, 6), (std::vector<uint8_t>(6, 0)));
}

TEST(BmpReader, TopDownRows) {
    BmpSpec spec;
    spec.width = 1;
    spec.height = -2;
    spec.rows = {{1, 2, 3}, {4, 5, 6}};
    Opened image(MakeBmp(spec));
    ASSERT_EQ(image.status, 0);
    EXPECT_EQ(image.Row(0, 3), (std::vector<uint8_t>{3, 2, 1}));
}

TEST(BmpReader, OneBitPaletteDecidesThePhotometric) {
    struct Case {
        const char* label;
        std::vector<uint8_t> palette;
        uint32_t photometric;
    };
    const Case cases[] = {
        {"white then black", {255, 255, 255, 0, 0, 0, 0, 0}, 0},
        {"black then white", {0, 0, 0, 0, 255, 255, 255, 0}, 1},
        {"not brighter in every channel", {255, 0, 255, 0, 0, 10, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        BmpSpec spec;
        spec.width = 9;
        spec.height = 3;
        spec.bits = 1;
        spec.palette = c.palette;
        spec.rows = {{0x80, 0x80}, {0xFF, 0x80}, {0x00, 0x00}};
        Opened image(MakeBmp(spec));
        ASSERT_EQ(image.status, 0) << c.label;
        EXPECT_EQ(image.Value(slot::kPhotometric), c.photometric) << c.label;
        EXPECT_EQ(image.Value(slot::kBitsPerSample), 1u);
        EXPECT_EQ(image.Row(1, 2), (std::vector<uint8_t>{0xFF, 0x80})) << c.label;
        // One-bit images without tag 32775 get the screen mode 1.
        EXPECT_EQ(image.Value(slot::kScreenMode), 1u);
        EXPECT_FALSE(image.context.entries[slot::kScreenMode].present);
        // Past the end: 0x55 on even rows, 0xAA on odd ones.
        EXPECT_EQ(image.Row(4, 2), (std::vector<uint8_t>{0x55, 0x55}));
        EXPECT_EQ(image.Row(5, 2), (std::vector<uint8_t>{0xAA, 0xAA}));
    }
}

TEST(BmpReader, PaletteImagesGetAColorMap) {
    BmpSpec spec;
    spec.width = 3;
    spec.height = 1;
    spec.bits = 8;
    for (int i = 0; i < 256; ++i)
        spec.palette.insert(spec.palette.end(), {static_cast<uint8_t>(i), 7, static_cast<uint8_t>(255 - i), 0});
    spec.rows = {{0, 1, 255}};
    Opened image(MakeBmp(spec));
    ASSERT_EQ(image.status, 0);
    EXPECT_EQ(image.Value(slot::kPhotometric), 3u);
    EXPECT_EQ(image.Value(slot::kBitsPerSample), 8u);
    EXPECT_EQ(image.Value(slot::kScreenMode), 3u);
    const TagEntry& map = image.context.entries[slot::kColorMap];
    ASSERT_EQ(map.count, 768u);
    const auto* values = static_cast<const uint16_t*>(TiffEntryValues(map));
    EXPECT_EQ(values[1], 254 * 256);        // red of entry 1
    EXPECT_EQ(values[256 + 1], 7 * 256);    // green
    EXPECT_EQ(values[512 + 1], 1 * 256);    // blue
    EXPECT_EQ(image.Row(0, 3), (std::vector<uint8_t>{0, 1, 255}));
}

TEST(BmpReader, RefusedFiles) {
    struct Case {
        const char* label;
        BmpSpec spec;
        uint16_t status;
    };
    BmpSpec rle;
    rle.bits = 8;
    rle.compression = 1;
    rle.palette.assign(1024, 0);
    BmpSpec planes;
    planes.planes = 2;
    BmpSpec sixteen;
    sixteen.bits = 16;
    BmpSpec wide;
    wide.width = 70000;
    wide.height = 1;
    BmpSpec empty;
    empty.width = 0;
    const Case cases[] = {
        {"run-length compression", rle, kRasterCompression},
        {"two planes", planes, kRasterPlanes},
        {"wider than 65535", wide, kRasterBadValue},
        {"no pixels", empty, kRasterBadValue},
    };
    for (const Case& c : cases) {
        RasterFileContext context;
        RasterFileContextInit(&context);
        auto bytes = MakeBmp(c.spec);
        MemoryIOSource source{bytes.data(), bytes.size()};
        EXPECT_EQ(BmpOpen(MemoryIO(&source), &context), c.status) << c.label;
        RasterFileClose(&context);
    }
    // A plain 16-bit file is read as three 8-bit samples; after a core
    // header, which knows no such depth, it is refused.
    Opened sixteenBits(MakeBmp(sixteen));
    EXPECT_EQ(sixteenBits.status, 0);
    EXPECT_EQ(sixteenBits.Value(slot::kSamplesPerPixel), 3u);
    sixteen.coreHeader = true;
    Opened sixteenCore(MakeBmp(sixteen));
    EXPECT_EQ(sixteenCore.status, 0x510C);
    // Not a BMP at all, and a file cut inside its pixels.
    RasterFileContext context;
    RasterFileContextInit(&context);
    std::vector<uint8_t> junk = {'X', 'Y', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    MemoryIOSource source{junk.data(), junk.size()};
    EXPECT_EQ(BmpOpen(MemoryIO(&source), &context), kRasterNotThisFormat);
    BmpSpec spec;
    auto cut = MakeBmp(spec);
    cut.pop_back();
    source = {cut.data(), cut.size()};
    EXPECT_EQ(BmpOpen(MemoryIO(&source), &context), kRasterBadValue);
    RasterFileClose(&context);
}

// The rows libpng's simplified reader gives for the same file, composited
// onto white: the reference for our rows.
std::vector<uint8_t> ReferenceRgb(const std::vector<uint8_t>& file, uint32_t* width, uint32_t* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    png_color white{255, 255, 255};
    EXPECT_TRUE(png_image_finish_read(&image, &white, pixels.data(), 0, nullptr));
    *width = image.width;
    *height = image.height;
    png_image_free(&image);
    return pixels;
}

TEST(PngReader, RgbImageMatchesLibpng) {
    PngSpec spec;
    spec.width = 5;
    spec.height = 3;
    for (uint32_t r = 0; r < spec.height; ++r) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < spec.width * 3; ++x)
            row.push_back(static_cast<uint8_t>(r * 50 + x * 7));
        spec.rows.push_back(row);
    }
    spec.pixelsPerMetre = 2835;
    const auto file = MakePng(spec);
    Opened image(file);
    ASSERT_EQ(image.status, 0);
    EXPECT_EQ(image.fileType, kFileTypePNG);
    EXPECT_EQ(image.Value(slot::kImageWidth), 5u);
    EXPECT_EQ(image.context.entries[slot::kImageWidth].type, kTiffLong);
    EXPECT_EQ(image.Value(slot::kPhotometric), 2u);
    EXPECT_EQ(image.Value(slot::kSamplesPerPixel), 3u);
    EXPECT_EQ(image.Value(slot::kResolutionUnit), 2u);
    EXPECT_NEAR(TiffFirstFloat(image.context.entries[slot::kXResolution], 0), 72.025, 0.001);
    uint32_t w = 0, h = 0;
    const auto reference = ReferenceRgb(file, &w, &h);
    for (uint32_t r = 0; r < h; ++r)
        EXPECT_EQ(image.Row(r, w * 3), std::vector<uint8_t>(reference.begin() + r * w * 3, reference.begin() + (r + 1) * w * 3));
}

TEST(PngReader, AlphaIsCompositedOntoWhite) {
    // 8-bit samples: an opaque pixel, a transparent one; as libpng's own
    // reader composites them.
    PngSpec spec;
    spec.width = 2;
    spec.height = 1;
    spec.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    spec.rows = {{0x12, 0x56, 0x9A, 0xFF, 1, 2, 3, 0}};
    const auto file = MakePng(spec);
    Opened image(file);
    ASSERT_EQ(image.status, 0);
    EXPECT_EQ(image.Value(slot::kSamplesPerPixel), 3u);
    uint32_t w = 0, h = 0;
    const auto reference = ReferenceRgb(file, &w, &h);
    EXPECT_EQ(image.Row(0, 6), std::vector<uint8_t>(reference.begin(), reference.begin() + 6));

    // 16-bit samples are stripped to their high bytes before they arrive.
    spec.bitDepth = 16;
    spec.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}};
    Opened deep(MakePng(spec));
    ASSERT_EQ(deep.status, 0);
    EXPECT_EQ(deep.Value(slot::kBitsPerSample), 8u);
    const auto row = deep.Row(0, 6);
    EXPECT_EQ(row[0], 0x12);
    EXPECT_EQ(row[1], 0x56);
    EXPECT_EQ(row[2], 0x9A);
    for (int c = 3; c < 6; ++c)
        EXPECT_GE(row[c], 254) << c;  // white, as libpng rounds it
}

TEST(PngReader, PaletteIndicesAreUnpacked) {
    PngSpec spec;
    spec.width = 5;
    spec.height = 2;
    spec.bitDepth = 4;
    spec.colorType = PNG_COLOR_TYPE_PALETTE;
    for (int i = 0; i < 16; ++i)
        spec.palette.insert(spec.palette.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i), 200});
    spec.rows = {{0x01, 0x23, 0x40}, {0xFE, 0xDC, 0xB0}};
    const auto file = MakePng(spec);
    Opened image(file);
    ASSERT_EQ(image.status, 0);
    EXPECT_EQ(image.Value(slot::kPhotometric), 3u);
    EXPECT_EQ(image.Value(slot::kSamplesPerPixel), 1u);
    EXPECT_EQ(image.Value(slot::kBitsPerSample), 8u);
    const TagEntry& map = image.context.entries[slot::kColorMap];
    ASSERT_EQ(map.count, 768u);
    const auto* values = static_cast<const uint16_t*>(TiffEntryValues(map));
    EXPECT_EQ(values[3], 48 * 256);
    EXPECT_EQ(values[256 + 3], 3 * 256);
    EXPECT_EQ(values[20], 0);  // past the palette
    const auto row = image.Row(1, 5);
    EXPECT_EQ(row, (std::vector<uint8_t>{15, 14, 13, 12, 11}));
    // The same colours as libpng's own expansion.
    uint32_t w = 0, h = 0;
    const auto reference = ReferenceRgb(file, &w, &h);
    for (uint32_t x = 0; x < w; ++x)
        EXPECT_EQ(reference[(w + x) * 3], values[row[x]] >> 8) << x;
}

TEST(PngReader, TwoBitGreyKeepsItsDepth) {
    PngSpec spec;
    spec.width = 8;
    spec.height = 1;
    spec.bitDepth = 2;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    spec.rows = {{0x1B, 0xE4}};
    Opened image(MakePng(spec));
    ASSERT_EQ(image.status, 0);
    EXPECT_EQ(image.Value(slot::kBitsPerSample), 2u);
    EXPECT_EQ(image.Value(slot::kPhotometric), 1u);
    EXPECT_EQ(image.Value(slot::kSamplesPerPixel), 1u);
    EXPECT_FLOAT_EQ(TiffFirstFloat(image.context.entries[slot::kXResolution], 0), 72.0f);  // no pHYs
    EXPECT_EQ(image.Row(0, 2), (std::vector<uint8_t>{0x1B, 0xE4}));
}

TEST(PngReader, RowsGoForwardOnlyButInterlacedImagesAnyOrder) {
    PngSpec spec;
    spec.width = 40;
    spec.height = 100;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    for (uint32_t r = 0; r < spec.height; ++r)
        spec.rows.push_back(std::vector<uint8_t>(40, static_cast<uint8_t>(r)));
    for (bool interlaced : {false, true}) {
        spec.interlaced = interlaced;
        const auto file = MakePng(spec);
        RasterFileContext context;
        RasterFileContextInit(&context);
        MemoryIOSource source{file.data(), file.size()};
        const TiffIOContext io = MemoryIO(&source);
        ASSERT_EQ(PngOpen(io, &context), 0);
        ASSERT_EQ(PngStartRows(&context, io), 0);
        EXPECT_EQ(PngStartRows(&context, io), kPngNoMemory);  // one reader at a time
        uint8_t bytes[4] = {};
        ASSERT_EQ(PngReadRowBytes(&context, 20, 0, 4, bytes), 0);
        EXPECT_EQ(bytes[0], 20);
        // The band holds all 100 rows (65536 / 40 limited to the height), and
        // an interlaced image is read whole: row 10 is still there.
        ASSERT_EQ(PngReadRowBytes(&context, 10, 0, 4, bytes), 0);
        EXPECT_EQ(bytes[0], 10);
        EXPECT_EQ(PngReadRowBytes(&context, 99, 36, 4, bytes), 0);
        EXPECT_EQ(bytes[3], 99);
        EXPECT_EQ(PngReadRowBytes(&context, 100, 0, 4, bytes), kPngFailed);
        EXPECT_EQ(PngReadRowBytes(&context, 5, 38, 4, bytes), kPngFailed);  // bytes outside the row
        PngEndRows(&context);
        RasterFileContextRelease(&context);
    }
}

TEST(PngReader, BandsSlideForward) {
    // 2000 rows of 100 bytes: a band of 655 rows; reading row 1000 moves the
    // band on, and row 10 is then gone.
    PngSpec spec;
    spec.width = 100;
    spec.height = 2000;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    for (uint32_t r = 0; r < spec.height; ++r)
        spec.rows.push_back(std::vector<uint8_t>(100, static_cast<uint8_t>(r % 251)));
    Opened image(MakePng(spec));
    ASSERT_EQ(image.status, 0);
    EXPECT_EQ(image.Row(10, 1)[0], 10);
    EXPECT_EQ(image.Row(1000, 1)[0], 1000 % 251);
    EXPECT_EQ(image.Row(1999, 1)[0], 1999 % 251);
    uint8_t byte = 0;
    EXPECT_EQ(PngReadRowBytes(&image.context, 10, 0, 1, &byte), kPngFailed);  // before the band
    EXPECT_EQ(image.Row(10, 1)[0], 0);  // the front end fills it with the pattern
}

// Every cut of small valid files, and damaged bytes inside their image
// data, are refused when opened: the front end, the header reader of the
// placed-image cache and the row reader. libpng's own reader (the oracle)
// must fail on each case too.
TEST(PngReader, CutOrDamagedFilesAreRefused) {
    auto libpngReads = [](const std::vector<uint8_t>& bytes) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
            return false;
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
        png_image_free(&image);
        return ok;
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    {
        PngSpec spec;
        spec.rows = {std::vector<uint8_t>(12, 1), std::vector<uint8_t>(12, 2)};
        files.emplace_back("rgb", MakePng(spec));
        spec.interlaced = true;
        files.emplace_back("interlaced rgb", MakePng(spec));
        files.emplace_back("grey 144 ppi", test::GreyPng());
        PngSpec palette;
        palette.colorType = PNG_COLOR_TYPE_PALETTE;
        palette.bitDepth = 4;
        palette.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0};
        palette.rows = {{0x01, 0x20}, {0x12, 0x00}};
        files.emplace_back("palette", MakePng(palette));
    }
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        Opened whole(file);
        ASSERT_EQ(whole.status, 0);
        ASSERT_TRUE(libpngReads(file));
        // Every shorter length, from the empty file to one byte short.
        for (size_t cut = 0; cut < file.size(); ++cut) {
            const std::vector<uint8_t> part(file.begin(), file.begin() + std::ptrdiff_t(cut));
            Opened opened(part, kFileTypePNG);
            EXPECT_NE(opened.status, 0) << "cut at " << cut;
            if (cut >= 8) {
                EXPECT_EQ(opened.status, kPngFailed) << "cut at " << cut;
            }
            MemoryIOSource source{part.data(), part.size()};
            PngHeader header;
            EXPECT_EQ(PngReadHeader(MemoryIO(&source), &header), kPngFailed) << "cut at " << cut;
            EXPECT_EQ(header.width, 0u) << "cut at " << cut;
        }
        // Each byte after the signature flipped in turn: what libpng's own
        // reader refuses, ours refuses too (a flipped byte of an ancillary
        // chunk may be passed over by both).
        for (size_t at = 8; at < file.size(); ++at) {
            std::vector<uint8_t> damaged = file;
            damaged[at] ^= 0x5A;
            if (libpngReads(damaged))
                continue;
            MemoryIOSource source{damaged.data(), damaged.size()};
            PngHeader header;
            EXPECT_NE(PngReadHeader(MemoryIO(&source), &header), 0) << "byte " << at;
            Opened opened(damaged);
            EXPECT_NE(opened.status, 0) << "byte " << at;
        }
    }
}

// Header sizes around the decoded-size limit, against the row bytes worked
// out from the PNG layout (samples after the reader's transformations: 16
// bits become 8, alpha is composited away, palette indices take a byte).
TEST(PngReader, DecodedSizesAreCappedBeforeAnythingIsAllocated) {
    struct Case {
        uint32_t width, height;
        int bitDepth, colorType;
        bool interlaced;
    };
    const Case cases[] = {
        {65535, 65535, 8, PNG_COLOR_TYPE_RGB, true},   // the 41-byte forged header
        {65535, 65535, 8, PNG_COLOR_TYPE_RGB, false},
        {65535, 16384, 8, PNG_COLOR_TYPE_GRAY, true},  // just below the limit
        {65535, 16385, 8, PNG_COLOR_TYPE_GRAY, true},  // just above it
        {65535, 65535, 1, PNG_COLOR_TYPE_GRAY, false},
        {65535, 65535, 2, PNG_COLOR_TYPE_GRAY, true},
        {65535, 5462, 16, PNG_COLOR_TYPE_RGB_ALPHA, false},
        {65535, 5461, 16, PNG_COLOR_TYPE_RGB_ALPHA, true},
        {65535, 16384, 4, PNG_COLOR_TYPE_PALETTE, false},
        {65535, 16385, 4, PNG_COLOR_TYPE_PALETTE, false},
        {30000, 30000, 8, PNG_COLOR_TYPE_GRAY_ALPHA, true},
        {1, 1, 8, PNG_COLOR_TYPE_RGB, true},
    };
    for (const Case& c : cases) {
        PngSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.bitDepth = c.bitDepth;
        spec.colorType = c.colorType;
        spec.interlaced = c.interlaced;
        spec.headerOnly = true;
        if (c.colorType == PNG_COLOR_TYPE_PALETTE)
            spec.palette.assign(48, 7);
        const auto file = MakePng(spec);
        const int samples = c.colorType == PNG_COLOR_TYPE_PALETTE ? 1 : (c.colorType & PNG_COLOR_MASK_COLOR) ? 3 : 1;
        const int bits = c.colorType == PNG_COLOR_TYPE_PALETTE ? 8 : std::min(c.bitDepth, 8);
        const uint64_t rowBytes = (uint64_t{c.width} * samples * bits + 7) / 8;
        const bool tooLarge = rowBytes * c.height > kPngMaxDecodedBytes;
        const std::string label = std::to_string(c.width) + " x " + std::to_string(c.height) + " type " +
                                  std::to_string(c.colorType) + " depth " + std::to_string(c.bitDepth);

        // A header within the limits is followed by no image data: refused
        // as unreadable. One above them is refused for its size.
        Opened image(file);
        EXPECT_EQ(image.status, tooLarge ? kPngTooLarge : kPngFailed) << label;
        // The row reader refuses on its own too, leaving no state behind.
        RasterFileContext context;
        RasterFileContextInit(&context);
        MemoryIOSource source{file.data(), file.size()};
        const TiffIOContext io = MemoryIO(&source);
        EXPECT_EQ(PngStartRows(&context, io), tooLarge ? kPngTooLarge : 0) << label;
        EXPECT_EQ(context.formatPrivate == nullptr, tooLarge) << label;
        if (!tooLarge) {
            // No image data: the first row fails within the band's budget.
            uint8_t byte = 0;
            EXPECT_EQ(PngReadRowBytes(&context, 0, 0, 1, &byte), kPngFailed) << label;
        }
        PngEndRows(&context);
        RasterFileContextRelease(&context);
    }
    // The forged header is 41 bytes, and kept as a seed of the raster reader's
    // fuzz target.
    PngSpec forged;
    forged.width = forged.height = 65535;
    forged.interlaced = true;
    forged.headerOnly = true;
    EXPECT_EQ(MakePng(forged).size(), 41u);
}

// An interlaced image larger than one band: each band is decoded from the
// file's start, so rows come in any order; every row as libpng's own
// reader gives it.
TEST(PngReader, InterlacedImagesLargerThanTheBudgetReadInBands) {
    PngSpec spec;
    spec.width = 65535;
    spec.height = 100;  // bands of 85 rows of 196605 bytes
    spec.colorType = PNG_COLOR_TYPE_RGB;
    spec.interlaced = true;
    const uint32_t rowBytes = spec.width * 3;
    for (uint32_t y = 0; y < spec.height; ++y) {
        std::vector<uint8_t> row(rowBytes);
        for (uint32_t x = 0; x < rowBytes; ++x)
            row[x] = static_cast<uint8_t>(x * 7 + y * 13 + (x >> 8));
        spec.rows.push_back(std::move(row));
    }
    const auto file = MakePng(spec);
    png_image reference{};
    reference.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&reference, file.data(), file.size()));
    reference.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(reference));
    ASSERT_TRUE(png_image_finish_read(&reference, nullptr, pixels.data(), 0, nullptr));
    png_image_free(&reference);
    ASSERT_LT(kPngInterlacedBandBytes / rowBytes, spec.height);

    Opened image(file);
    ASSERT_EQ(image.status, 0);
    ASSERT_EQ(PngStartRows(&image.context, image.io), 0);
    for (uint32_t y : {90u, 3u, 99u, 0u, 84u, 85u, 40u}) {
        std::vector<uint8_t> row(rowBytes, 0xEE);
        ASSERT_EQ(PngReadRowBytes(&image.context, y, 0, rowBytes, row.data()), 0) << y;
        EXPECT_TRUE(std::equal(row.begin(), row.end(), pixels.begin() + std::ptrdiff_t{y} * rowBytes)) << y;
    }
}

TEST(RasterImageInfo, SummaryOfAnOpenedImage) {
    PngSpec spec;
    spec.width = 144;
    spec.height = 72;
    spec.pixelsPerMetre = 5669;  // 144.03 dpi
    spec.rows.assign(72, std::vector<uint8_t>(144 * 3, 9));
    const auto file = MakePng(spec);
    MemoryIOSource source{file.data(), file.size()};
    RasterImageInfo info;
    ASSERT_EQ(ReadRasterImageInfo(MemoryIO(&source), 0, &info), 0);
    EXPECT_EQ(info.width, 144u);
    EXPECT_EQ(info.height, 72u);
    EXPECT_EQ(info.kind, 2);
    EXPECT_EQ(info.samples, 3);
    EXPECT_EQ(info.bits, 8);
    EXPECT_EQ(info.rowBytes, 432u);
    EXPECT_EQ(info.fileType, kFileTypePNG);
    EXPECT_NEAR(FixedToDouble(info.widthPt), 144 * 72 / (5669 * 72 / 2834.0), 0.001);
    EXPECT_NEAR(FixedToDouble(info.pixelsPerPointX), 5669 / 2834.0, 0.0001);
    EXPECT_EQ(info.crop.visibleWidth, 144);
    EXPECT_EQ(info.crop.left, 0);

    std::vector<uint8_t> junk(100, 'x');
    source = {junk.data(), junk.size()};
    EXPECT_EQ(ReadRasterImageInfo(MemoryIO(&source), 0, &info), kRasterUnrecognised);
}

}  // namespace
}  // namespace iw

#include "Core/Object/PCStream.h"

namespace iw {
namespace {

// The raster code reads open streams through StreamIOProc.
TEST(StreamIO, ReadsImagesFromStreams) {
    PngSpec spec;
    spec.width = 300;
    spec.height = 400;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    // Noise, so that the file is larger than one 65535-byte read.
    uint32_t seed = 12345;
    for (uint32_t r = 0; r < spec.height; ++r) {
        std::vector<uint8_t> row(spec.width);
        for (auto& b : row)
            b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        spec.rows.push_back(row);
    }
    const auto file = MakePng(spec);
    ASSERT_GT(file.size(), 65535u);
    Handle block = HandleNew(file.size(), false);
    ASSERT_NE(block, nullptr);
    std::memcpy(*block, file.data(), file.size());
    OPtr<PCStream> stream(NewPCStream(block));
    stream->Open(0);
    EXPECT_EQ(DetectImageType(stream.get()), kFileTypePNG);
    RasterImageInfo info;
    ASSERT_EQ(ReadRasterImageInfo(StreamIO(stream.get()), 0, &info), 0);
    EXPECT_EQ(info.width, 300u);
    EXPECT_EQ(info.height, 400u);

    // Reads past the end fail; a read running over the end is cut.
    const TiffIOContext io = StreamIO(stream.get());
    EXPECT_EQ(TiffIOSizeOf(io), file.size());
    uint8_t bytes[16];
    uint32_t got = 0;
    EXPECT_EQ(TiffIORead(io, static_cast<uint32_t>(file.size()), 4, bytes, &got), kTiffIOFailed);
    EXPECT_EQ(TiffIORead(io, static_cast<uint32_t>(file.size()) - 3, 16, bytes, &got), 0);
    EXPECT_EQ(got, 3u);
    // A read larger than 65535 bytes arrives whole.
    std::vector<uint8_t> all(file.size());
    EXPECT_EQ(TiffIOReadExact(io, 0, static_cast<uint32_t>(file.size()), all.data()), 0);
    EXPECT_EQ(all, file);
    stream->Close();
    HandleDispose(block);
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// A MacPaint file in a stream: recognised by its layout and summarised at
// 576 x 720, 72 dpi.
TEST(StreamIO, MacPaintFilesAreKnownByTheirLayout) {
    std::vector<uint8_t> file(512, 0);
    file[3] = 2;
    for (int r = 0; r < 720; ++r) {
        file.push_back(0xB9);  // 72 copies
        file.push_back(r % 3 ? 0x00 : 0xF0);
    }
    Handle block = HandleNew(file.size(), false);
    ASSERT_NE(block, nullptr);
    std::memcpy(*block, file.data(), file.size());
    OPtr<PCStream> stream(NewPCStream(block));
    stream->Open(0);
    EXPECT_EQ(DetectImageType(stream.get()), kFileTypePNT);
    RasterImageInfo info;
    ASSERT_EQ(ReadRasterImageInfo(StreamIO(stream.get()), kFileTypePNT, &info), 0);
    EXPECT_EQ(info.width, 576u);
    EXPECT_EQ(info.height, 720u);
    EXPECT_EQ(FixedToDouble(info.widthPt), 576.0);
    RasterRgbImage image;
    ASSERT_EQ(ReadRasterImageRgb(StreamIO(stream.get()), kFileTypePNT, 1u << 20, &image), 0);
    EXPECT_EQ(image.rgb[0], 0);      // black
    EXPECT_EQ(image.rgb[3 * 4], 255);  // white
    stream->Close();
    HandleDispose(block);
}

}  // namespace
}  // namespace iw
