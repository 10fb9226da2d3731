#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Core/Render/ImageCacheRows.h"

namespace iw {
namespace {

// Rows of a synthetic image: byte i of row r is (r * 7 + i) & 0xFF; counts
// the reads.
class CountingReader : public RasterRowReader {
public:
    explicit CountingReader(int32_t rowBytes) : rowBytes_(rowBytes) {}
    int32_t ReadRow(int32_t row, uint8_t* buffer, int32_t left, int32_t right) override {
        ++reads;
        (void)left;
        (void)right;
        for (int32_t i = 0; i < rowBytes_; ++i)
            buffer[i] = static_cast<uint8_t>(row * 7 + i);
        return 0;
    }
    int32_t Start() override { return ++starts, startError; }
    void Stop() override { ++stops; }
    int32_t reads = 0;
    int32_t starts = 0;
    int32_t stops = 0;
    int32_t startError = 0;

private:
    int32_t rowBytes_;
};

TEST(RowCache, WideRowsUse32BitSizes) {
    // 10000 pixels of 24 bits: 30000 bytes a row, stride 30004, 17 rows.
    RasterRowFormat format{kRowFormatPNG, 8, 3};
    CountingReader reader(30000);
    RowCache* cache = nullptr;
    ASSERT_EQ(OpenRowCache(10000, 100, 64, 40, 0, nullptr, &reader, &format, &cache), 0);
    EXPECT_EQ(RowCacheRowBytes(cache), 30000);
    EXPECT_EQ(RowCacheStride(cache), 30004);
    EXPECT_EQ(RowCacheRowCount(cache), 17);
    EXPECT_EQ(reader.starts, 1);
    EXPECT_EQ(CloseRowCache(cache), 0);
    EXPECT_EQ(reader.stops, 1);

    // A row of 100000 bytes (above 16 bits) is cached and read back whole.
    RasterRowFormat grey{kRowFormatRX, 8, 1};
    CountingReader wide(100000);
    ASSERT_EQ(OpenRowCache(100000, 10, 4, 4, 0, nullptr, &wide, &grey, &cache), 0);
    EXPECT_EQ(RowCacheStride(cache), 100004);
    EXPECT_EQ(RowCacheRowCount(cache), 4);
    std::vector<uint8_t> out(100001, 0);
    ASSERT_EQ(ReadCachedRow(cache, 2, 99990, 0, 200000, 4, out.data()), 0);  // right clamped to the width
    EXPECT_EQ(out[0], static_cast<uint8_t>(2 * 7 + 99990));
    EXPECT_EQ(out[9], static_cast<uint8_t>(2 * 7 + 99999));
    EXPECT_EQ(out[10], 0);
    ASSERT_EQ(ReadCachedRow(cache, 3, -50, 0, 3, 4, out.data()), 0);  // left clamped to 0
    EXPECT_EQ(out[0], static_cast<uint8_t>(3 * 7));
    CloseRowCache(cache);
}

TEST(RowCache, TheStripTableBoundsTheRowsAndBadArgumentsFail) {
    RasterRowFormat format{0, 8, 1};
    CountingReader reader(100);
    const RasterStripEntry strips[] = {{0, 4}, {5, 15}, {16, 19}};
    RowCache* cache = nullptr;
    ASSERT_EQ(OpenRowCache(100, 20, 64, 0, 3, strips, &reader, &format, &cache), 0);
    EXPECT_EQ(RowCacheRowCount(cache), 10);
    CloseRowCache(cache);

    EXPECT_EQ(OpenRowCache(0, 20, 64, 0, 0, nullptr, &reader, &format, &cache), kRowCacheBadArgument);
    EXPECT_EQ(cache, nullptr);
    EXPECT_EQ(OpenRowCache(10, 20, 64, 0, 0, nullptr, nullptr, &format, &cache), kRowCacheBadArgument);
    EXPECT_EQ(OpenRowCache(10, 20, 64, 0, 0, nullptr, &reader, nullptr, &cache), kRowCacheBadArgument);
    uint8_t out[8];
    EXPECT_EQ(ReadCachedRow(nullptr, 0, 0, 0, 1, 1, out), kRowCacheBadArgument);
    EXPECT_EQ(CloseRowCache(nullptr), kRowCacheBadArgument);

    // A failing reader start leaves no record.
    RasterRowFormat png{kRowFormatPNG, 8, 1};
    reader.startError = 77;
    EXPECT_EQ(OpenRowCache(10, 20, 64, 4, 0, nullptr, &reader, &png, &cache), 77);
    EXPECT_EQ(cache, nullptr);
    EXPECT_EQ(reader.stops, 1);  // the failed start stops its reader
}

TEST(RowCache, MovingTheBandOneRowRereadsOneRow) {
    RasterRowFormat format{0, 8, 1};
    CountingReader reader(16);
    RowCache* cache = nullptr;
    ASSERT_EQ(OpenRowCache(16, 100, 8, 8, 0, nullptr, &reader, &format, &cache), 0);
    uint8_t out[17];
    ASSERT_EQ(ReadCachedRow(cache, 0, 0, 0, 16, 8, out), 0);
    EXPECT_EQ(reader.reads, 8);
    for (int32_t row = 1; row < 8; ++row) {
        ASSERT_EQ(ReadCachedRow(cache, row, 0, 0, 16, 8, out), 0);
        EXPECT_EQ(out[5], static_cast<uint8_t>(row * 7 + 5));
    }
    EXPECT_EQ(reader.reads, 8);
    ASSERT_EQ(ReadCachedRow(cache, 8, 0, 1, 16, 9, out), 0);
    EXPECT_EQ(reader.reads, 9);
    EXPECT_EQ(out[0], static_cast<uint8_t>(8 * 7));
    // The moved rows still hold their own pixels.
    for (int32_t row = 1; row < 9; ++row) {
        ASSERT_EQ(ReadCachedRow(cache, row, 0, 1, 16, 9, out), 0);
        EXPECT_EQ(out[3], static_cast<uint8_t>(row * 7 + 3)) << row;
    }
    EXPECT_EQ(reader.reads, 9);
    EXPECT_EQ(RowCacheReadCount(cache), 9);
    // A band reaching above the image reads only the image's rows.
    ASSERT_EQ(ReadCachedRow(cache, 0, 0, -4, 16, 4, out), 0);
    EXPECT_EQ(out[2], 2);
    EXPECT_EQ(reader.reads, 10);  // rows 1 to 3 are kept, row 0 is read
    // A row outside the image is refused.
    EXPECT_EQ(ReadCachedRow(cache, 100, 0, 96, 16, 104, out), kRowCacheBadArgument);
    CloseRowCache(cache);
}

TEST(RowCache, CopyPixelBitsShiftsUnalignedRuns) {
    // Pixels 3 to 10 of a one-bit row: 7 bits shifted left by 3, one byte.
    const uint8_t row[4] = {0b10110101, 0b11001010, 0xFF, 0};
    uint8_t out[4] = {0, 0, 0, 0};
    int32_t length = 0;
    CopyPixelBits(out, row, 1, 3, 10, 1, &length);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(out[0], static_cast<uint8_t>((0b10110101 << 3) | (0b11001010 >> 5)));
    // Aligned bytes copy as they are; the length rounds up to the unit.
    CopyPixelBits(out, row, 8, 1, 3, 4, &length);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(out[0], 0b11001010);
    EXPECT_EQ(out[1], 0xFF);
    // 4-bit pixels 1 to 4: a half-byte shift.
    CopyPixelBits(out, row, 4, 1, 4, 1, &length);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(out[0], 0x5C);
    EXPECT_EQ(out[1], 0xAF);
}

}  // namespace
}  // namespace iw
