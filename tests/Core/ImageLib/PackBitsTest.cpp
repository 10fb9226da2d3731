/*
 * Checks the PackBits row encoder from three sides: exact packets for hand-picked rows, seeded
 * random rows unpacked by a decoder kept apart from the encoder, and a TIFF read back by
 * ImageMagick. Pack is the common path into the encoder; it sizes the buffer from PackBitsBound
 * and cuts the result at the cursor the encoder moved. GeneratedRows supplies the random rows for
 * both the round trip and the TIFF test. The TIFF test is skipped where the convert tool is not
 * installed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Core/ImageLib/PackBits.h"
#include "support/ExternalTool.h"

namespace iw {
namespace {

using Bytes = std::vector<uint8_t>;

// An independent PackBits decoder written from the published format: a
// signed header h, 0..127 literal h + 1 bytes, -1..-127 one byte 1 - h
// times, -128 a no-op. Answers false on a truncated packet.
bool UnpackBits(const Bytes& in, Bytes& out) {
    size_t i = 0;
    while (i < in.size()) {
        // The cast to int8_t gives the header its sign: 0x82 becomes -126 and so stands for 1 +
        // 126 = 127 copies.
        const int h = static_cast<int8_t>(in[i++]);
        if (h >= 0) {
            // The length is tested before the iterators are formed, because an iterator past the
            // end of the vector is already undefined behaviour.
            if (i + static_cast<size_t>(h) + 1 > in.size())
                return false;
            out.insert(out.end(), in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(i) + h + 1);
            i += static_cast<size_t>(h) + 1;
        } else if (h != -128) {
            if (i >= in.size())
                return false;
            out.insert(out.end(), static_cast<size_t>(1 - h), in[i++]);
        }
    }
    return true;
}

// Only PackBitsBound bytes are offered as room, though the buffer is 8 longer. PackBitsRows moves
// both pointers: the input must end exactly behind the row, and the cursor's distance from the
// start is the packed length. The count is passed as 16 bits, so a row may hold at most 65535
// bytes.
Bytes Pack(const Bytes& row) {
    Bytes out(PackBitsBound(row.size()) + 8, 0xEE);
    const uint8_t* in = row.data();
    uint8_t* cursor = out.data();
    EXPECT_TRUE(PackBitsRows(in, cursor, PackBitsBound(row.size()), static_cast<uint16_t>(row.size())));
    EXPECT_EQ(in, row.data() + row.size());
    out.resize(static_cast<size_t>(cursor - out.data()));
    return out;
}

TEST(PackBits, PacketsFollowTheRunPolicy) {
    struct Case {
        const char* label;
        Bytes row;
        Bytes packed;
    };
    const Bytes equal127(127, 'A');
    const Bytes equal128(128, 'A');
    // Repeat headers read as signed bytes: 0xFF is -1, two copies, and 0xFE is -2, three copies. A
    // pair inside a literal stays there because splitting costs more: A B B C takes 5 bytes as one
    // literal but 6 as literal, repeat, literal.
    const Case cases[] = {
        {"127 equal bytes: one repeat", equal127, {0x82, 'A'}},
        {"128 equal bytes: 127 then a literal of 1", equal128, {0x82, 'A', 0x00, 'A'}},
        {"A A B B C C: three repeats of 2", {'A', 'A', 'B', 'B', 'C', 'C'}, {0xFF, 'A', 0xFF, 'B', 0xFF, 'C'}},
        {"A A B: one literal of 3", {'A', 'A', 'B'}, {2, 'A', 'A', 'B'}},
        {"A B C C C D", {'A', 'B', 'C', 'C', 'C', 'D'}, {1, 'A', 'B', 0xFE, 'C', 0, 'D'}},
        {"single byte", {'Z'}, {0, 'Z'}},
        {"pairs then a run", {'A', 'A', 'B', 'B', 'C', 'C', 'C'}, {0xFF, 'A', 0xFF, 'B', 0xFE, 'C'}},
        {"literal absorbs pairs", {'A', 'B', 'B', 'C'}, {3, 'A', 'B', 'B', 'C'}},
        {"empty row", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pack(c.row), c.packed) << c.label;
}

TEST(PackBits, CountsRunsAndIgnoresBadPieceCounts) {
    const uint8_t row[] = {1, 1, 2, 3, 3, 3};
    uint8_t runs[6] = {};
    ASSERT_EQ(CountByteRuns(6, row, runs), 3);
    EXPECT_EQ(runs[0], 2);
    EXPECT_EQ(runs[1], 1);
    EXPECT_EQ(runs[2], 3);
    const uint8_t* in = row;
    uint8_t out[4] = {};
    uint8_t* cursor = out;
    // Piece counts of 0 and 128 answer true yet move neither pointer. For 128 this holds although
    // the output has just 4 bytes, so a bad count is not reported as lack of room.
    EXPECT_TRUE(PackBitsPiece(in, cursor, sizeof out, 0));
    EXPECT_TRUE(PackBitsPiece(in, cursor, sizeof out, 128));
    EXPECT_EQ(in, row);
    EXPECT_EQ(cursor, out);
}

TEST(PackBits, ABufferBelowTheBoundWritesNothing) {
    const Bytes row = {'A', 'B', 'C', 'D'};
    Bytes out(8, 0xEE);
    const uint8_t* in = row.data();
    uint8_t* cursor = out.data();
    // Four distinct bytes need a header and 4 literals. The refused calls must leave both pointers
    // where they were, since the last call with room for 5 starts from the same pair.
    EXPECT_FALSE(PackBitsRows(in, cursor, 4, 4));  // needs 5
    EXPECT_EQ(in, row.data());
    EXPECT_EQ(cursor, out.data());
    EXPECT_EQ(out, Bytes(8, 0xEE));
    EXPECT_FALSE(PackBitsPiece(in, cursor, 4, 4));
    EXPECT_EQ(cursor, out.data());
    EXPECT_TRUE(PackBitsRows(in, cursor, 5, 4));
    EXPECT_EQ(cursor - out.data(), 5);
}

// Generated rows: runs of random lengths over a small alphabet, so that
// literals, pairs and long repeats all meet piece boundaries.
std::vector<Bytes> GeneratedRows(uint32_t seed, int count) {
    // The raw output of mt19937 is fixed by the C++ standard, so a seed gives the same rows on
    // every platform; the standard distributions would not promise that.
    std::mt19937 random(seed);
    std::vector<Bytes> rows;
    for (int r = 0; r < count; ++r) {
        Bytes row;
        const size_t length = random() % 1200;
        while (row.size() < length) {
            const uint8_t value = static_cast<uint8_t>(random() % 4);
            // About one run in five is 1 to 300 bytes long, which can exceed the 127 bytes of a
            // piece; the others are 1 to 3 long.
            const size_t run = (random() % 5 == 0) ? random() % 300 + 1 : random() % 3 + 1;
            row.insert(row.end(), run, value);
        }
        // The last run may overshoot, so the row is cut to its drawn length, which can also be 0.
        row.resize(length);
        rows.push_back(row);
    }
    return rows;
}

TEST(PackBits, GeneratedRowsDecodeBackAndStayWithinTheBound) {
    for (const Bytes& row : GeneratedRows(20261214, 300)) {
        const Bytes packed = Pack(row);
        EXPECT_LE(packed.size(), PackBitsBound(row.size()));
        Bytes back;
        ASSERT_TRUE(UnpackBits(packed, back));
        EXPECT_EQ(back, row);
    }
}

// A grey TIFF whose strips (one row each) we PackBits-encode, read back by
// libtiff through ImageMagick.
void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Layout: 8-byte header, directory, strip offsets, strip byte counts, then the data. With 10
// entries the offsets start at 8 + 2 + 120 + 4 = 134; for 40 rows the counts start at 294 and the
// data at 454. There must be at least two rows, because TIFF keeps a single 32-bit value in the
// entry itself instead of an offset to it.
Bytes PackBitsTiff(const std::vector<Bytes>& rows, uint32_t width) {
    std::vector<Bytes> strips;
    for (const Bytes& row : rows)
        strips.push_back(Pack(row));
    const uint32_t height = static_cast<uint32_t>(rows.size());
    const uint16_t entries = 10;
    const uint32_t ifd = 8;
    const uint32_t offsetsAt = ifd + 2 + entries * 12 + 4;
    const uint32_t countsAt = offsetsAt + 4 * height;
    uint32_t dataAt = countsAt + 4 * height;
    Bytes b = {'I', 'I'};
    Put16(b, 42);
    Put32(b, ifd);
    Put16(b, entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        Put16(b, tag);
        Put16(b, type);
        Put32(b, count);
        // A lone 16-bit value sits in the first two bytes of the 4-byte value field, so it is
        // followed by two bytes of padding.
        if (type == 3 && count == 1) {
            Put16(b, static_cast<uint16_t>(value));
            Put16(b, 0);
        } else {
            Put32(b, value);
        }
    };
    // TIFF wants the entries in ascending tag order, and their number must equal the count written
    // above, or the computed offsets no longer fit.
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 1, 8);
    entry(259, 3, 1, 32773);
    entry(262, 3, 1, 1);
    entry(273, 4, height, offsetsAt);
    entry(277, 3, 1, 1);
    entry(278, 4, 1, 1);
    entry(279, 4, height, countsAt);
    entry(284, 3, 1, 1);
    Put32(b, 0);
    // These three loops must keep the order assumed by offsetsAt, countsAt and dataAt.
    for (const Bytes& s : strips) {
        Put32(b, dataAt);
        dataAt += static_cast<uint32_t>(s.size());
    }
    for (const Bytes& s : strips)
        Put32(b, static_cast<uint32_t>(s.size()));
    for (const Bytes& s : strips)
        b.insert(b.end(), s.begin(), s.end());
    return b;
}

TEST(PackBits, LibtiffReadsOurStrips) {
    if (!test::ToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const uint32_t width = 700;
    std::vector<Bytes> rows;
    for (Bytes row : GeneratedRows(77, 40)) {
        // Longer rows are cut to 700 pixels and shorter ones filled with 9. Scaling then spreads
        // the values 0 to 3 to 0, 60, 120 and 180, while the filler wraps to 540 - 512 = 28.
        row.resize(width, 9);
        for (uint8_t& v : row)
            v = static_cast<uint8_t>(v * 60);
        rows.push_back(row);
    }
    const Bytes tiff = PackBitsTiff(rows, width);
    const std::string path = (std::filesystem::temp_directory_path() / "iw_packbits_test.tif").string();
    {
        // The inner scope closes the stream, so the file is complete on disk before convert opens
        // it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(tiff.data()), static_cast<std::streamsize>(tiff.size()));
    }
    const auto raw = test::RunTool("convert " + path + " -depth 8 gray:-");
    // Removed ahead of the assertions, which would leave the test early and the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(raw.has_value());
    ASSERT_EQ(raw->size(), width * rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t x = 0; x < width; ++x)
            ASSERT_EQ(static_cast<uint8_t>((*raw)[r * width + x]), rows[r][x]) << "row " << r << " x " << x;
}

}  // namespace
}  // namespace iw
