// The one-bit raster reader of type "OBM": the header, the description it
// fills, the rows it reads through the front end, and what it refuses. Rows
// are checked against ImageMagick reading a PBM of the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Core/ImageLib/InputReader.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/ObmReader.h"
#include "tests/support/ExternalTool.h"

namespace iw {
namespace {

// An OBM file of the given size whose pixel (x, y) is bit(x, y).
template <class Bit>
std::vector<uint8_t> MakeObm(uint32_t width, uint16_t height, Bit bit) {
    // The row size comes from the width's low 16 bits, while the header below stores all 32. A
    // caller can so make a file whose upper width bits have to be ignored.
    const uint32_t rowBytes = ObmRowBytes(width & 0xFFFF);
    std::vector<uint8_t> file(kObmHeaderBytes + size_t(rowBytes) * height, 0);
    file[0] = 'O';
    StoreLE32(file.data() + 4, width);
    StoreLE16(file.data() + 8, height);
    // The leftmost pixel is the high bit of its byte: x = 10 sets 0x20 in the row's second byte.
    // The padding bits at the end of a row stay zero.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < (width & 0xFFFF); ++x)
            if (bit(x, y))
                file[kObmHeaderBytes + size_t(y) * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    return file;
}

// Starts from a reset runtime with the reader installed and an empty context. The byte source is a
// member because the reading functions are handed its address and use it after Open has returned.
class ObmReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        InstallObmReader();
        RasterFileContextInit(&context);
    }
    // The context is closed before the runtime is reset. The hook is cleared here as well, because
    // a failed assertion can leave a test while allocations are still set to fail.
    void TearDown() override {
        RasterFileClose(&context);
        Runtime::Get().allocFailureHook = nullptr;
        Runtime::Get().Reset();
    }
    uint16_t Open(const std::vector<uint8_t>& file) {
        // The source points into the caller's vector, which therefore has to stay alive and
        // unchanged in size while rows are read.
        source = {file.data(), file.size()};
        uint32_t type = kFileTypeOBM;
        return RasterFileOpen(MemoryIO(&source), &type, &context);
    }
    RasterFileContext context;
    MemoryIOSource source;
};

TEST_F(ObmReaderTest, RowSizesAreWholeWords) {
    // Sixteen pixels fill one two-byte word and a started word counts in full: 17 pixels need two
    // words, so 4 bytes, and 33 need three, so 6.
    struct Case {
        uint32_t width, rowBytes;
    } const cases[] = {{1, 2}, {15, 2}, {16, 2}, {17, 4}, {32, 4}, {33, 6}, {65535, 8192}};
    for (const Case& c : cases)
        EXPECT_EQ(ObmRowBytes(c.width), c.rowBytes) << c.width;
}

TEST_F(ObmReaderTest, TheHeaderFillsTheDescription) {
    // Only the width's low 16 bits count: 0x10011 is 17 pixels.
    const std::vector<uint8_t> file = MakeObm(0x10011, 3, [](uint32_t x, uint32_t) { return x == 0; });
    ASSERT_EQ(Open(file), 0);
    EXPECT_EQ(context.formatCode, kObmFormat);
    EXPECT_TRUE(context.entries[slot::kImageWidth].present);
    EXPECT_EQ(TiffFirstValue(context.entries[slot::kImageWidth]), 17u);
    EXPECT_EQ(TiffFirstValue(context.entries[slot::kImageLength]), 3u);
    EXPECT_TRUE(context.entries[slot::kPhotometric].present);
    EXPECT_EQ(TiffFirstValue(context.entries[slot::kPhotometric]), 1u);
    EXPECT_TRUE(context.entries[slot::kStripOffsets].present);
    EXPECT_EQ(context.entries[slot::kStripOffsets].count, 0u) << "present without a value";
    EXPECT_EQ(context.samplesPerPixel, 1);
    ASSERT_NE(context.readers[0], nullptr);
    EXPECT_EQ(context.readers[0]->blockRows, 16u);
    // A row of 17 pixels has 4 bytes in the file, but the reader's record counts in steps of 256.
    EXPECT_EQ(context.readers[0]->rowBytes, 256u) << "rounded up to 256";

    // Row 0, byte 0 is the byte at offset 24.
    uint8_t got[4] = {};
    ASSERT_EQ(RasterFileReadRowChecked(MemoryIO(&source), &context, 0, 0, 1, got), 0);
    EXPECT_EQ(got[0], file[24]);
    // The arguments are row 2, first byte 1 and three bytes. The last of them is byte 3 of the
    // row, at offset 24 + 2 * 4 + 3 = 35.
    ASSERT_EQ(RasterFileReadRowChecked(MemoryIO(&source), &context, 2, 1, 3, got), 0);
    EXPECT_EQ(got[2], file[24 + 2 * 4 + 3]);
}

TEST_F(ObmReaderTest, FailuresLeaveTheDescriptionAndAnswerTheirCode) {
    // A header cut short: the stream's error, nothing filled.
    std::vector<uint8_t> shortFile(20, 0);
    source = {shortFile.data(), shortFile.size()};
    // The format's own function is called, not the front end, so the code compared is the one the
    // reader itself answers.
    EXPECT_EQ(OpenRasterFormat9(MemoryIO(&source), &context), kTiffIOFailed);
    EXPECT_FALSE(context.entries[slot::kImageWidth].present);
    EXPECT_EQ(context.formatCode, 0);

    struct Case {
        const char* label;
        uint32_t width;
        uint16_t height;
    } const zero[] = {{"zero width", 0, 5}, {"width 0x10000 is 0", 0x10000, 5}, {"zero height", 8, 0}};
    for (const Case& c : zero) {
        std::vector<uint8_t> file = MakeObm(c.width, c.height, [](uint32_t, uint32_t) { return true; });
        // With 64 bytes the header is complete, so the refusal comes from the zero size and not
        // from a short read.
        file.resize(64);
        source = {file.data(), file.size()};
        EXPECT_EQ(OpenRasterFormat9(MemoryIO(&source), &context), kRasterBadValue) << c.label;
        EXPECT_FALSE(context.entries[slot::kImageWidth].present) << c.label;
    }

    // Allocation failures: the reader's record, then its block.
    const std::vector<uint8_t> file = MakeObm(16, 2, [](uint32_t, uint32_t) { return false; });
    source = {file.data(), file.size()};
    // A hook that answers true makes the allocation fail, here from the first one on.
    Runtime::Get().allocFailureHook = [](size_t) { return true; };
    EXPECT_EQ(OpenRasterFormat9(MemoryIO(&source), &context), kRasterNoMemory);
    // Sixteen rows of 256 bytes make a block of 4096, so this hook lets the smaller record through
    // and fails the block. The reader then has to give the record back.
    Runtime::Get().allocFailureHook = [](size_t size) { return size >= 4096; };
    EXPECT_EQ(OpenRasterFormat9(MemoryIO(&source), &context), kRasterNoMemory) << "the block";
    EXPECT_EQ(context.readerHandles[0], nullptr) << "the record released again";
    EXPECT_FALSE(context.entries[slot::kImageWidth].present);
    Runtime::Get().allocFailureHook = nullptr;
}

// Reads outside the image, the row or the file answer an error (the front
// end then shows its grey row), never bytes from elsewhere.
TEST_F(ObmReaderTest, ReadsOutsideTheRowOrTheFileFail) {
    std::vector<uint8_t> file = MakeObm(20, 40, [](uint32_t x, uint32_t y) { return (x + y) % 3 == 0; });
    // Width 20 takes 4 bytes a row, so the whole file has 24 + 160 = 184 bytes and 163 remain. Row
    // 34 begins at 160 and has lost its fourth byte, and rows 35 to 39 are gone entirely.
    file.resize(file.size() - 4 * 5 - 1);  // the last five rows and a byte are missing
    ASSERT_EQ(Open(file), 0);
    const TiffIOContext io = MemoryIO(&source);
    uint8_t out[8];
    // The filler shows whether a failed read wrote to the destination.
    std::memset(out, 0xEE, sizeof out);
    struct Case {
        const char* label;
        uint32_t row, first, count;
        uint16_t status;
    } const cases[] = {
        {"a row past the height", 40, 0, 1, kRasterRowOutOfRange},
        {"a far row", 0x7FFFFFFF, 0, 1, kRasterRowOutOfRange},
        {"a range past the row", 0, 2, 3, kRasterBadValue},
        {"a start past the row", 0, 4, 1, kRasterBadValue},
        {"a row the file lacks", 39, 0, 4, kTiffIOFailed},
        {"the row cut short", 34, 0, 4, kTiffIOFailed},
    };
    // The range cases use the 4-byte row: 2 + 3 and 4 + 1 both end at 5, one past it. Row 39 is
    // within the height but beyond the file, so it fails with the stream's code and not the row's.
    for (const Case& c : cases) {
        EXPECT_EQ(ReadRasterFormat9Row(io, &context, c.row, c.first, c.count, out), c.status) << c.label;
        EXPECT_EQ(out[0], 0xEE) << c.label << ": the destination untouched";
    }
    EXPECT_EQ(ReadRasterFormat9Row(io, &context, 34, 0, 3, out), 0) << "what the cut row still holds";
    // Starting at byte 4 is allowed as long as no byte is asked for, since the range then still
    // ends at the row's end.
    EXPECT_EQ(ReadRasterFormat9Row(io, &context, 0, 4, 0, out), 0) << "nothing asked at the row's end";
    // This context is initialised but no file was opened with it, so it has no description to read
    // by.
    RasterFileContext other;
    RasterFileContextInit(&other);
    EXPECT_EQ(ReadRasterFormat9Row(io, &other, 0, 0, 1, out), kRasterBadValue) << "not opened here";
    // Through the front end, a failed row is the grey pattern.
    ASSERT_EQ(RasterFileReadRowBytes(io, &context, 39, 0, 4, out), 0);
    // The front end answered 0 for row 39 although the reader refuses it, so its callers cannot
    // tell such a row by the status alone.
    EXPECT_EQ(out[0], 0xAA);
}

// Seeded images of awkward widths, read row by row through the front end,
// against ImageMagick's reading of a PBM with the same pixels (PBM: 1 is
// black; OBM with photometric 1: 0 is black).
TEST_F(ObmReaderTest, PixelsMatchAPortableBitmapOfTheSameBits) {
    if (!test::ToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    // The fixed seed gives the same heights and pixels on each run, so a failure can be repeated.
    std::mt19937 random(8221);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("obm-oracle-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    // The widths lie on and beside byte and word boundaries, where the two formats pad
    // differently: 17 pixels take 4 bytes a row in the OBM file and 3 in the PBM.
    for (uint32_t width : {1u, 7u, 16u, 17u, 33u, 300u}) {
        const uint16_t height = static_cast<uint16_t>(1 + random() % 40);
        std::vector<std::vector<bool>> pixels(height, std::vector<bool>(width));
        for (auto& row : pixels)
            for (size_t x = 0; x < width; ++x)
                row[x] = random() % 2;
        const std::vector<uint8_t> file =
            MakeObm(width, height, [&](uint32_t x, uint32_t y) { return bool(pixels[y][x]); });

        // The PBM: "P4", then rows padded to bytes, 1 for black (OBM 0).
        const std::filesystem::path pbm = dir / ("w" + std::to_string(width) + ".pbm");
        {
            std::ofstream out(pbm, std::ios::binary);
            out << "P4\n" << width << " " << height << "\n";
            for (const auto& row : pixels) {
                std::vector<uint8_t> bytes((width + 7) / 8, 0);
                // The bits are inverted on the way, because a set bit is black in the PBM and
                // white in the OBM.
                for (size_t x = 0; x < width; ++x)
                    if (!row[x])
                        bytes[x / 8] |= uint8_t(0x80 >> (x % 8));
                out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            }
        }
        const std::optional<std::string> gray = test::RunTool("convert " + pbm.string() + " -depth 8 gray:-");
        ASSERT_TRUE(gray.has_value()) << "convert failed on " << pbm;
        // The tool writes raw grey, one byte a pixel without a header, so the length must be
        // exactly width times height before the bytes can be compared by index.
        ASSERT_EQ(gray->size(), size_t(width) * height);

        RasterFileClose(&context);
        RasterFileContextInit(&context);
        source = {file.data(), file.size()};
        RasterRgbImage rgb;
        ASSERT_EQ(ReadRasterImageRgb(MemoryIO(&source), kFileTypeOBM, uint64_t{1} << 24, &rgb), 0) << width;
        ASSERT_EQ(rgb.width, width);
        ASSERT_EQ(rgb.height, height);
        // Comparing the first of the three colour bytes is enough for a grey image. Counting the
        // differences gives one failure for each bad image instead of one for each pixel.
        size_t differ = 0;
        for (size_t i = 0; i < size_t(width) * height; ++i)
            differ += rgb.rgb[3 * i] != uint8_t((*gray)[i]);
        EXPECT_EQ(differ, 0u) << "width " << width << ", height " << height;
    }
    std::filesystem::remove_all(dir);
}

// Seeded mutations of good files (header words, lengths cut anywhere):
// every row read either comes wholly from inside the file or fails, and
// what a read returns is the file's bytes at the row's offset.
TEST_F(ObmReaderTest, GeneratedFilesAreReadFromInsideOrRefused) {
    std::mt19937 random(9221);
    for (int round = 0; round < 1500; ++round) {
        // Two rounds in three use a small width, which often gives a readable file. The rest take
        // any 32-bit value, so that large widths and set upper bits occur too. The height is
        // chosen in the same way.
        const uint32_t width = random() % 3 ? 1 + random() % 90 : random();
        const uint16_t height = static_cast<uint16_t>(random() % 3 ? 1 + random() % 30 : random());
        // The pixel data is kept to at most 4095 by 40, and the real width and height are written
        // into the header afterwards. The header can so promise far more rows than the file holds.
        std::vector<uint8_t> file = MakeObm(width & 0xFFF, std::min<uint16_t>(height, 40),
                                            [&](uint32_t, uint32_t) { return random() % 2 == 0; });
        StoreLE32(file.data() + 4, width);
        StoreLE16(file.data() + 8, height);
        // Half of the files are cut at a random length, from nothing at all up to the full size.
        if (random() % 2)
            file.resize(random() % (file.size() + 1));
        RasterFileClose(&context);
        RasterFileContextInit(&context);
        source = {file.data(), file.size()};
        uint32_t type = kFileTypeOBM;
        // A refused file has no description to check against. The context is closed and set up
        // afresh at the top of the next round.
        if (RasterFileOpen(MemoryIO(&source), &type, &context) != 0)
            continue;
        const uint32_t w = TiffFirstValue(context.entries[slot::kImageWidth]);
        const uint32_t h = TiffFirstValue(context.entries[slot::kImageLength]);
        ASSERT_EQ(w, width & 0xFFFF) << round;
        ASSERT_EQ(h, height) << round;
        const uint32_t rowBytes = ObmRowBytes(w);
        std::vector<uint8_t> row(rowBytes);
        for (uint32_t r = 0; r < h && r < 64; ++r) {
            // The range stays within the row: with 4 bytes and first = 1 the count is 0 to 3. With
            // the row below the height as well, the file's end is the one reason left for a
            // refusal. The remainder is defined because a zero width was refused at opening.
            const uint32_t first = random() % rowBytes;
            const uint32_t count = random() % (rowBytes - first + 1);
            const uint16_t status =
                ReadRasterFormat9Row(MemoryIO(&source), &context, r, first, count, row.data());
            // This is the offset just past the last byte asked for: row 3 of a 17-pixel image,
            // first 1, count 2 gives 24 + 12 + 1 + 2 = 39. The read must succeed exactly when this
            // is no more than the file's size.
            const uint64_t end = uint64_t{kObmHeaderBytes} + uint64_t{r} * rowBytes + first + count;
            // This case comes first because an empty read succeeds even where its offset lies past
            // the end of the file.
            if (count == 0) {
                ASSERT_EQ(status, 0) << "nothing asked, nothing read";
            } else if (status == 0) {
                ASSERT_LE(end, file.size()) << "round " << round << " row " << r;
                ASSERT_EQ(std::memcmp(row.data(), file.data() + (end - count), count), 0) << round;
            } else {
                ASSERT_GT(end, file.size()) << "round " << round << " row " << r << " refused inside the file";
            }
        }
    }
}

// Row sizes are rounded up to a multiple of 256, and the rounded size sets the number of rows.
// 3840 is already a multiple and gets 16 rows, 61440 bytes in all. 4000 becomes 4096, of which 16
// would take 65536 bytes, so it gets 2. 32512 still fits twice below 65536, but 32513 would round
// to 32768 and is refused, as is zero.
TEST(InputReader, BlocksOfSixteenOrTwoRows) {
    Runtime::Get().Reset();
    struct Case {
        uint32_t rowBytes, rows, rounded;
        uint16_t status;
    } const cases[] = {
        {1, 16, 256, 0},    {256, 16, 256, 0},   {3840, 16, 3840, 0},          {4000, 2, 4096, 0},
        {32512, 2, 32512, 0}, {32513, 0, 0, kRasterBadValue}, {0, 0, 0, kRasterBadValue},
    };
    for (const Case& c : cases) {
        InputReaderRecord record;
        EXPECT_EQ(InputReaderStart(&record, 16, c.rowBytes), c.status) << c.rowBytes;
        EXPECT_EQ(record.blockRows, c.rows) << c.rowBytes;
        EXPECT_EQ(record.rowBytes, c.rounded) << c.rowBytes;
        // The record is ended after a refused start too, so InputReaderEnd has to cope with one
        // that has no rows.
        InputReaderEnd(&record);
    }
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw
