// The raster front end's MacPaint reader (against netpbm's pbmtomacp and
// macptopbm), pixel reads and row conversions, and the image library's
// attributes, including the private values written back into a TIFF file
// (read back by libtiff's tiffdump and by our reader).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Core/ImageLib/BmpReader.h"
#include "Core/ImageLib/PackBits.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/TiffReader.h"
#include "support/ExternalTool.h"
#include "support/ImageFiles.h"

namespace iw {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Field;
using test::MakeTiff;

// A MacPaint file written from the layout: 512 header bytes, then the 720
// rows of 72 bytes, each packed by our PackBits encoder.
Bytes MacPaintBytes(const std::vector<Bytes>& rows) {
    // The header stays all zero, which the reader accepts; the picture starts at byte 512.
    Bytes file(512, 0);
    for (const Bytes& row : rows) {
        Bytes packed(PackBitsBound(row.size()));
        const uint8_t* in = row.data();
        uint8_t* out = packed.data();
        // The call advances both pointers, so out ends up just past the packed bytes, and only
        // that part of the worst-case buffer is appended.
        EXPECT_TRUE(PackBitsRows(in, out, packed.size(), static_cast<uint16_t>(row.size())));
        file.insert(file.end(), packed.data(), out);
    }
    return file;
}

std::vector<Bytes> MacPaintPicture(uint32_t seed) {
    std::mt19937 random(seed);
    // Blocks of 9 bytes by 40 rows: one in three is noise, the others are solid black or white, so
    // the packed rows mix literal bytes with runs. Byte 0 of row 0 is noise, byte 9 is 0xFF
    // because 0 % 7 is below 3. The same seed gives the same picture again.
    std::vector<Bytes> rows(720, Bytes(72));
    for (uint32_t y = 0; y < 720; ++y)
        for (uint32_t x = 0; x < 72; ++x)
            rows[y][x] = (x / 9 + y / 40) % 3 == 0 ? static_cast<uint8_t>(random()) : (y % 7 < 3 ? 0xFF : 0x00);
    return rows;
}

// Opens bytes with a file type; the rows of the whole image.
struct OpenedRaster {
    OpenedRaster(Bytes bytes, uint32_t type) : data(std::move(bytes)), fileType(type) {
        // The source points into the data member, which must therefore not be resized or moved
        // while the image is open.
        source = {data.data(), data.size()};
        RasterFileContextInit(&context);
        // The type is passed by address because opening may replace it with the type recognised
        // from the bytes.
        status = RasterFileOpen(MemoryIO(&source), &fileType, &context);
    }
    ~OpenedRaster() { RasterFileClose(&context); }
    Bytes Row(uint32_t r, uint32_t bytes) {
        Bytes row(bytes);
        // The status is dropped on purpose: a row that cannot be decoded comes back filled with a
        // pattern, and the tests compare that pattern.
        RasterFileReadRowBytes(MemoryIO(&source), &context, r, 0, bytes, row.data());
        return row;
    }
    Bytes data;
    uint32_t fileType;
    MemoryIOSource source;
    RasterFileContext context;
    uint16_t status;
};

TEST(MacPaint, RowsOfAFileOfTheLayout) {
    const std::vector<Bytes> rows = MacPaintPicture(5);
    OpenedRaster image(MacPaintBytes(rows), kFileTypePNT);
    ASSERT_EQ(image.status, 0);
    EXPECT_EQ(image.context.formatCode, kMacPaintFormat);
    EXPECT_EQ(TiffFirstValue(image.context.entries[slot::kImageWidth]), 576u);
    EXPECT_EQ(TiffFirstValue(image.context.entries[slot::kImageLength]), 720u);
    EXPECT_EQ(TiffFirstValue(image.context.entries[slot::kScreenMode]), 1u);  // one-bit, tag absent
    // Packed rows differ in length, so the place of a row is known only after unpacking those
    // before it. Going from 719 back to 3, asking for 3 twice and then skipping to 100 covers a
    // restart, a repeat and a jump forward.
    for (uint32_t r : {0u, 1u, 2u, 400u, 719u, 3u, 3u, 100u})
        EXPECT_EQ(image.Row(r, 72), rows[r]) << r;
    // Past the last row: the grey pattern of an even row.
    EXPECT_EQ(image.Row(720, 72), Bytes(72, 0x55));
    // A file of 64 KB or more is refused.
    Bytes large = MacPaintBytes(rows);
    // Pads a valid file with zeros up to the first refused size, so nothing but the length can be
    // the cause.
    large.resize(65536);
    EXPECT_EQ(OpenedRaster(large, kFileTypePNT).status, kMacPaintTooLarge);
    // A damaged row shows as the pattern (odd row), later rows too.
    Bytes damaged = MacPaintBytes(rows);
    // Leaves the header and 88 bytes of packed rows. Opening still succeeds, as the damage only
    // shows when a row is read.
    damaged.resize(600);
    OpenedRaster cut(damaged, kFileTypePNT);
    ASSERT_EQ(cut.status, 0);
    EXPECT_EQ(cut.Row(701, 72), Bytes(72, 0xAA));
}

TEST(MacPaint, NetpbmFilesDecodeAsNetpbmReadsThem) {
    if (!test::ToolAvailable("pbmtomacp") || !test::ToolAvailable("macptopbm"))
        GTEST_SKIP() << "netpbm is not installed";
    const std::vector<Bytes> rows = MacPaintPicture(9);
    // A plain-raw PBM of 576 x 720: 1 black, rows of 72 bytes.
    std::string pbm = "P4\n576 720\n";
    // 576 pixels at one bit are exactly 72 bytes, so the rows need no padding and can be copied as
    // they are.
    for (const Bytes& row : rows)
        pbm.append(row.begin(), row.end());
    const std::string dir = ::testing::TempDir();
    std::ofstream(dir + "iw_macpaint.pbm", std::ios::binary) << pbm;
    ASSERT_TRUE(test::RunTool("pbmtomacp '" + dir + "iw_macpaint.pbm' > '" + dir + "iw_macpaint.mac'"));
    std::ifstream in(dir + "iw_macpaint.mac", std::ios::binary);
    // The extra parentheses around the first iterator matter: without them this line would declare
    // a function instead of reading the file.
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto back = test::RunTool("macptopbm '" + dir + "iw_macpaint.mac'");
    ASSERT_TRUE(back.has_value());
    const std::string header = "P4\n576 720\n";
    ASSERT_EQ(back->substr(0, header.size()), header);
    // No magic: the layout tells the file apart, and type 0 then sniffs it
    // as the callback source, not as MacPaint.
    EXPECT_TRUE(IsMacPaintData(file.data(), file.size()));
    // 1000 bytes hold the header but end long before row 720, so the check has to look at the
    // packed rows and not only at the header.
    EXPECT_FALSE(IsMacPaintData(file.data(), 1000));
    Bytes version = file;
    // One changed header byte is enough for a refusal, although the packed rows are intact.
    version[3] = 7;
    EXPECT_FALSE(IsMacPaintData(version.data(), version.size()));
    OpenedRaster image(file, kFileTypePNT);
    ASSERT_EQ(image.status, 0);
    for (uint32_t r = 0; r < 720; ++r) {
        // The PBM header takes 11 bytes, so row r starts at 11 + 72 * r; row 1 is at byte 83.
        const Bytes netpbm(back->begin() + static_cast<long>(header.size() + 72 * r),
                           back->begin() + static_cast<long>(header.size() + 72 * (r + 1)));
        ASSERT_EQ(image.Row(r, 72), netpbm) << r;
        // Comparing netpbm's output with the original rows as well rules out that both decoders
        // agree on a wrong picture.
        ASSERT_EQ(netpbm, rows[r]) << r;
    }
}

TEST(RasterFrontEnd, FormatsByTypeAndBytes) {
    // "ZORV" with type 0 is an LRG file ("INS"); one cut inside its header is
    // not read as one.
    Bytes lrg(64, 0);
    std::memcpy(lrg.data(), "ZORV", 4);
    OpenedRaster large(lrg, 0);
    EXPECT_EQ(large.fileType, kFileTypeINS);
    EXPECT_EQ(large.status, kRasterUnrecognised);
    // Type "TIF" with a BMP's bytes: the first word is the format.
    test::BmpSpec spec;
    spec.rows = {Bytes(12, 7), Bytes(12, 9)};
    OpenedRaster bmp(test::MakeBmp(spec), kFileTypeTIF);
    EXPECT_EQ(bmp.status, 0);
    EXPECT_EQ(bmp.context.formatCode, kBmpFormat);
    // Screen mode without tag 32775: 3 for 8 bits.
    EXPECT_EQ(TiffFirstValue(bmp.context.entries[slot::kScreenMode]), 3u);
}

// A TIFF whose strip (the given bytes) follows its directory.
Bytes TiffAndItsStrip(std::vector<Field> fields, const Bytes& strip) {
    // The offset is not known yet, so a zero holds its place. The fields passed in must not
    // contain tags 273 or 279 themselves, or the directory would hold them twice.
    fields.push_back({273, 4, {0}});
    fields.push_back({279, 4, {static_cast<uint32_t>(strip.size())}});
    // TIFF wants the entries of a directory in ascending tag order, and the two added ones are at
    // the end.
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    // Built once just to learn its length. Putting the real offset in place of the zero does not
    // change the size, so the second build is as long and the strip lands right behind it.
    const size_t size = MakeTiff(fields, false).size();
    for (Field& f : fields)
        if (f.tag == 273)
            f.values = {static_cast<uint32_t>(size)};
    Bytes file = MakeTiff(fields, false);
    file.insert(file.end(), strip.begin(), strip.end());
    return file;
}

TEST(RasterFrontEnd, PixelsOfARowStartAtTheFirstByte) {
    OpenedRaster image(TiffAndItsStrip({{256, 3, {16}}, {257, 3, {1}}, {258, 3, {1}}, {262, 3, {1}}},
                               {0b10110011, 0b10001111}),
                 0);
    ASSERT_EQ(image.status, 0);
    uint8_t pixels[3] = {0xEE, 0xEE, 0xEE};
    // The range runs from pixel 3 up to but not including pixel 10. These seven pixels straddle
    // both source bytes and have to be shifted left by three, so that pixel 3 becomes the top bit.
    ASSERT_EQ(RasterFileReadPixels(MemoryIO(&image.source), &image.context, 0, pixels, 3, 10), 0);
    // Pixels 3 to 9 (1 0 0 1 1 1 0) in the top seven bits; two bytes read.
    EXPECT_EQ(pixels[0] & 0xFE, 0b10011100);
    // Seven pixels fit in one byte, but the source bits come from two, so the buffer needs room
    // for two. The third byte must keep its filler.
    EXPECT_EQ(pixels[2], 0xEE);
}

TEST(RowConversions, SamplesBytesAndWords) {
    const uint8_t e4 = 0xE4;
    uint8_t out[16] = {};
    // 0xE4 is 11 10 01 00 in binary: samples are taken from the high bits down, which gives 3, 2,
    // 1, 0.
    ASSERT_EQ(UnpackSamplesToBytes(2, 4, &e4, out), 0);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{3, 2, 1, 0}));
    EXPECT_EQ(UnpackSamplesToBytes(9, 4, &e4, out), kRasterBadValue);
    // Every depth packs back to what it unpacked.
    std::mt19937 random(4);
    for (uint16_t bits = 1; bits <= 8; ++bits) {
        Bytes row(13);
        for (uint8_t& b : row)
            b = static_cast<uint8_t>(random());
        // The 104 bits need not divide evenly. At 3 bits there are 34 samples, or 102 bits, so
        // only the first 12 bytes are fully covered and compared; the last one is left out.
        const uint32_t count = 13 * 8 / bits;
        Bytes bytes(count), packed(13, 0);
        ASSERT_EQ(UnpackSamplesToBytes(bits, count, row.data(), bytes.data()), 0) << bits;
        ASSERT_EQ(PackBytesToSamples(bits, count, bytes.data(), packed.data()), 0) << bits;
        const size_t whole = count * bits / 8;
        EXPECT_EQ(Bytes(packed.begin(), packed.begin() + static_cast<long>(whole)),
                  Bytes(row.begin(), row.begin() + static_cast<long>(whole)))
            << bits;
    }
    const uint8_t nibbles[] = {0x12, 0x34, 0x56};
    uint16_t words[8] = {};
    // The third argument is a number of bits to skip: 4 passes over the nibble 1, so the words are
    // 2, 3 and 4. The call below skips 2 bits, which is not a whole 4-bit sample, and is refused.
    ASSERT_EQ(UnpackSamplesToWords(4, 3, 4, nibbles, words), 0);
    EXPECT_EQ(words[0], 2);
    EXPECT_EQ(words[2], 4);
    EXPECT_EQ(UnpackSamplesToWords(4, 3, 2, nibbles, words), kRasterBadValue);
    const uint8_t six[] = {0b00000100, 0b00100000, 0b11000011};  // 1, 2, 3, 3 in 6 bits
    ASSERT_EQ(UnpackSamplesToWords(6, 4, 0, six, words), 0);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 2);
    EXPECT_EQ(words[2], 3);
    EXPECT_EQ(words[3], 3);
    ExpandNibblesHigh(3, 4, nibbles, out);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x20, 0x30, 0x40}));
    const uint8_t highs[] = {0xA1, 0xB2, 0xC3};
    // Keeps the upper half of each byte, two to an output byte. With an odd count the last low
    // half is zero: 0xC3 alone becomes 0xC0.
    PackHighNibbles(3, highs, out);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0xAB, 0xC0}));
    uint8_t bitsRow[] = {0b10110011, 0b10001111};
    // Bits move across the byte border: the 011 leaving the first byte enters the top of the
    // second, and the 111 at the end of the row is lost. Shifting back therefore restores the row
    // except for its last three bits, which come back as zeros.
    ShiftBitsRight(3, 2, bitsRow);
    EXPECT_EQ(Bytes(bitsRow, bitsRow + 2), (Bytes{0b00010110, 0b01110001}));
    ShiftBitsLeft(3, 2, bitsRow);
    EXPECT_EQ(Bytes(bitsRow, bitsRow + 2), (Bytes{0b10110011, 0b10001000}));
}

// A 4-bit palette TIFF with a private colour map and a grey map, and a grey
// TIFF with screen values.
Bytes PrivatePaletteTiff() {
    // The private map starts with a single value that the colour map never takes, so a rewritten
    // map is easy to tell from the old one.
    std::vector<uint32_t> map(48), privateMap(48, 0x1234), grey(16);
    for (uint32_t i = 0; i < 48; ++i)
        map[i] = (i % 16) * 4369;
    for (uint32_t i = 0; i < 16; ++i)
        grey[i] = i * 200 / 15;
    // The strip offset 8 points right behind the TIFF header, so the pixels are whatever bytes the
    // file has there. That will do, because the pixel test compares with the same bytes.
    return MakeTiff({{256, 3, {4}}, {257, 3, {2}}, {258, 3, {4}}, {262, 3, {3}}, {273, 4, {8}}, {279, 4, {4}},
                     {320, 3, map}, {32770, 3, privateMap}, {32771, 3, grey}},
                    false);
}

struct LibraryRaster {
    explicit LibraryRaster(Bytes bytes, uint32_t type = 0) : data(std::move(bytes)) {
        // Reads and writes go to the data member itself, so a test can inspect there what the
        // library has written.
        file = {data.data(), data.size()};
        uint32_t t = type;
        status = RasterOpenImage(nullptr, &image, MemoryFileIO(&file), &t);
    }
    ~LibraryRaster() {
        // The handle stays null unless opening sets it, and then there is nothing to close.
        if (image)
            RasterCloseImage(image);
    }
    Bytes data;
    MemoryIOFile file;
    Handle image = nullptr;
    uint16_t status = 0;
};

TEST(RasterLibrary, Attributes) {
    LibraryRaster palette(PrivatePaletteTiff());
    ASSERT_EQ(palette.status, 0);
    uint32_t width = 0;
    uint16_t shortValue = 0;
    double resolution = 0;
    // A width takes four bytes; a buffer of the wrong size is refused instead of receiving half
    // the value.
    EXPECT_EQ(RasterGetAttribute(palette.image, attr::kWidth, &width, 2), kRasterBadValue);
    EXPECT_EQ(RasterGetAttribute(palette.image, attr::kWidth, &width, 4), 0);
    EXPECT_EQ(width, 4u);
    // The file has no resolution tag, so the default of 72 is reported. The tile width below has
    // no such default: the call succeeds and leaves the variable alone.
    EXPECT_EQ(RasterGetAttribute(palette.image, attr::kXResolution, &resolution, 8), 0);
    EXPECT_EQ(resolution, 72.0);
    EXPECT_EQ(RasterGetAttribute(palette.image, attr::kScreenMode, &shortValue, 2), 0);
    EXPECT_EQ(shortValue, 3);
    EXPECT_EQ(RasterGetAttribute(palette.image, attr::kPlanarConfig, &shortValue, 2), 0);
    EXPECT_EQ(shortValue, 1);
    EXPECT_EQ(RasterGetAttribute(palette.image, 115, &width, 4), 0);
    EXPECT_EQ(RasterGetAttribute(palette.image, 130, &width, 4), 0);
    EXPECT_EQ(RasterGetAttribute(palette.image, attr::kWidth, nullptr, 4), kRasterNotApplicable);
    float frequency = 0;
    EXPECT_EQ(RasterGetAttribute(palette.image, attr::kScreenFrequency, &frequency, 4), kRasterNotApplicable);
    uint32_t rows = 77;
    EXPECT_EQ(RasterGetAttribute(palette.image, attr::kTileWidth, &rows, 4), 0);
    EXPECT_EQ(rows, 77u);  // absent: unchanged
    uint16_t map[48] = {};
    EXPECT_EQ(RasterGetAttribute(palette.image, attr::kColorMap, map, 40), kRasterBadValue);
    ASSERT_EQ(RasterGetAttribute(palette.image, attr::kColorMap, map, sizeof map), 0);
    // Entry 17 is entry 1 of the green plane, 1 * 4369. It comes from the public map and not from
    // the private one.
    EXPECT_EQ(map[17], 4369);

    // A grey image: a falling ramp for white-is-zero; screen values apply.
    LibraryRaster grey(MakeTiff({{256, 3, {4}}, {257, 3, {2}}, {258, 3, {1}}, {262, 3, {0}}, {273, 4, {8}},
                                {279, 4, {1}}, {32773, 5, {60, 1}}},
                               false));
    ASSERT_EQ(grey.status, 0);
    // The file has no colour map, so one is made: three planes of two entries for one-bit data,
    // each with white first. Indices 1 and 5 are the black ends of the red and blue planes.
    uint16_t ramp[6] = {};
    ASSERT_EQ(RasterGetAttribute(grey.image, attr::kColorMap, ramp, sizeof ramp), 0);
    EXPECT_EQ(ramp[0], 0xFFFF);
    EXPECT_EQ(ramp[1], 0);
    EXPECT_EQ(ramp[5], 0);
    EXPECT_EQ(RasterGetAttribute(grey.image, attr::kScreenFrequency, &frequency, 4), 0);
    EXPECT_FLOAT_EQ(frequency, 60.0f);
    EXPECT_EQ(RasterGetAttribute(grey.image, attr::kScreenMode, &shortValue, 2), 0);
    EXPECT_EQ(shortValue, 1);
    // Starts as a non-null value so that the check proves the call stores a null handle when the
    // file has no profile.
    Handle profile = reinterpret_cast<Handle>(1);
    EXPECT_EQ(RasterGetAttribute(grey.image, attr::kColourProfile, &profile, sizeof profile), 0);
    EXPECT_EQ(profile, nullptr);

    // RGB: no screen values.
    LibraryRaster rgb(MakeTiff({{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8, 8, 8}}, {262, 3, {2}}, {273, 4, {8}},
                               {277, 3, {3}}, {279, 4, {3}}},
                              false));
    ASSERT_EQ(rgb.status, 0);
    EXPECT_EQ(RasterGetAttribute(rgb.image, attr::kScreenFrequency, &frequency, 4), kRasterNotApplicable);
    // Setting is refused by the kind of image just as getting is, here with no file access
    // supplied at all.
    EXPECT_EQ(RasterSetAttribute(rgb.image, attr::kScreenFrequency, &frequency, 4, nullptr), kRasterNotApplicable);
    uint16_t extra = 9;
    EXPECT_EQ(RasterGetAttribute(rgb.image, attr::kAdditionalCount, &extra, 2), 0);
    EXPECT_EQ(extra, 0);
}

TEST(RasterLibrary, PrivateValuesAreWrittenIntoTheFile) {
    LibraryRaster palette(PrivatePaletteTiff());
    ASSERT_EQ(palette.status, 0);
    const TiffIOContext io = MemoryFileIO(&palette.file);
    std::vector<uint16_t> greyMap(16);
    // Falls from 200 to 0 in integer steps: 200, then 200 - 13 = 187, then 200 - 26 = 174, the
    // numbers looked for in the dump below.
    for (uint32_t i = 0; i < 16; ++i)
        greyMap[i] = static_cast<uint16_t>(200 - i * 200 / 15);  // inverted
    // The image has 16 colours, so the map must be exactly 32 bytes; 30 bytes would leave the last
    // entry without a value.
    EXPECT_EQ(RasterSetAttribute(palette.image, attr::kGreyMap, greyMap.data(), 30, &io), kRasterBadValue);
    ASSERT_EQ(RasterSetAttribute(palette.image, attr::kGreyMap, greyMap.data(), 32, &io), 0);
    EXPECT_EQ(RasterSetAttribute(palette.image, 200, greyMap.data(), 32, &io), kRasterNotApplicable);

    // The file itself now holds the new grey map and a private colour map
    // made from the colour map through it.
    RasterFileContext again;
    // The check uses a new context and parses the bytes again, since the open image could answer
    // from memory without the file having changed.
    RasterFileContextInit(&again);
    MemoryIOSource source{palette.data.data(), palette.data.size()};
    ASSERT_EQ(TiffReadHeader(MemoryIO(&source), &again), 0);
    uint16_t v = 0;
    ASSERT_EQ(TiffGetShortItem(again, slot::kGreyMap, 0, &v), 0);
    EXPECT_EQ(v, 200);
    ASSERT_EQ(TiffGetShortItem(again, slot::kGreyMap, 15, &v), 0);
    EXPECT_EQ(v, 0);
    ASSERT_EQ(TiffGetShortItem(again, slot::kPrivateColorMap, 0, &v), 0);
    EXPECT_EQ(v, 0xFFFF);  // colour 0 through the inverted map
    ASSERT_EQ(TiffGetShortItem(again, slot::kPrivateColorMap, 15, &v), 0);
    EXPECT_EQ(v, 0);
    // The context is used again further down; releasing it here frees the blocks of this read
    // before it is initialised anew.
    RasterFileContextRelease(&again);

    // Only this block depends on the tool, so a missing tiffdump leaves out the outside check but
    // not the rest of the test.
    if (test::ToolAvailable("tiffdump")) {
        const std::string path = ::testing::TempDir() + "iw_library_private.tif";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(palette.data.data()), std::streamsize(palette.data.size()));
        const auto dump = test::RunTool("tiffdump '" + path + "'");
        ASSERT_TRUE(dump.has_value());
        EXPECT_NE(dump->find("32771 (0x8003) SHORT (3) 16<200 187 174"), std::string::npos) << *dump;
        EXPECT_NE(dump->find("32770 (0x8002) SHORT (3) 48<65535"), std::string::npos) << *dump;
    }

    // Screen values of a grey image whose file holds them: rewritten as
    // RATIONAL in place.
    LibraryRaster grey(MakeTiff({{256, 3, {4}}, {257, 3, {2}}, {258, 3, {8}}, {262, 3, {1}}, {273, 4, {8}},
                                {279, 4, {8}}, {32772, 5, {45, 1}}, {32773, 5, {60, 1}}, {32775, 3, {3}}},
                               true));
    ASSERT_EQ(grey.status, 0);
    const TiffIOContext greyIo = MemoryFileIO(&grey.file);
    const float frequency = 133.5f;
    ASSERT_EQ(RasterSetAttribute(grey.image, attr::kScreenFrequency, &frequency, 4, &greyIo), 0);
    const uint16_t mode = 2;
    // Both values are set before the file is read again, so the check also shows that the second
    // write left the first one intact.
    ASSERT_EQ(RasterSetAttribute(grey.image, attr::kScreenMode, &mode, 2, &greyIo), 0);
    RasterFileContextInit(&again);
    // The source now has to point at the grey file; until here it still refers to the palette
    // file.
    source = {grey.data.data(), grey.data.size()};
    ASSERT_EQ(TiffReadHeader(MemoryIO(&source), &again), 0);
    EXPECT_FLOAT_EQ(TiffFirstFloat(again.entries[slot::kScreenFrequency], 0), 133.5f);
    EXPECT_EQ(TiffFirstValue(again.entries[slot::kScreenMode]), 2u);
    RasterFileContextRelease(&again);
}

TEST(RasterLibrary, PixelsThroughTheLibrary) {
    LibraryRaster palette(PrivatePaletteTiff());
    ASSERT_EQ(palette.status, 0);
    uint8_t pixels[2] = {};
    // Three pixels of 4 bits need 12 bits, so a buffer of one byte is refused and two bytes are
    // the least that will do.
    EXPECT_EQ(RasterReadPixels(palette.image, MemoryFileIO(&palette.file), 0, 1, 3, pixels, 1), kRasterBadValue);
    EXPECT_EQ(RasterReadPixels(palette.image, MemoryFileIO(&palette.file), 0, 1, 3, pixels, 2), 0);
    // Pixels 1 to 3 of row 0, read from the file's first strip bytes.
    const uint8_t* strip = palette.data.data() + 8;
    // Pixel 1 is the low half of the first strip byte and moves to the top. Strip bytes 0xAB and
    // 0xCD would give 0xBC, followed by a byte whose upper half is 0xD; its lower half belongs to
    // no requested pixel and is masked out.
    EXPECT_EQ(pixels[0], static_cast<uint8_t>(strip[0] << 4 | strip[1] >> 4));
    EXPECT_EQ(pixels[1] & 0xF0, strip[1] << 4 & 0xF0);
}

}  // namespace
}  // namespace iw
