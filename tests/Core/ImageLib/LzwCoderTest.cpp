// The LZW encoder: its codes read back with the width rule of TIFF 6.0
// (an independent code reader here), decoded by our decoder, and strips
// wrapped in a TIFF decoded by libtiff's tiffcp. The fax and ThunderScan
// row decoders' edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Core/ImageLib/TiffCoders.h"
#include "Core/ImageLib/TiffStrips.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/resources.h"
#include "support/ExternalTool.h"

namespace iw {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(const Bytes& in, uint16_t* status = nullptr) {
    LzwEncoder encoder;
    uint16_t s = LzwEncoderCreate(static_cast<uint32_t>(in.size()), &encoder);
    uint32_t length = 0;
    if (s == 0)
        s = LzwEncodeStrip(&encoder, in.data(), static_cast<uint32_t>(in.size()), &length);
    Bytes out;
    if (s == 0)
        out.assign(encoder.output, encoder.output + length);
    LzwEncoderFree(&encoder);
    if (status)
        *status = s;
    return out;
}

// The codes of a strip with their widths, read most significant bit first:
// 9 bits after Clear, one more once 511, 1023 and 2047 table entries stand
// (the early change), counted from the codes read since the Clear.
struct Code {
    uint16_t value;
    int width;
};
std::vector<Code> ReadCodes(const Bytes& data) {
    std::vector<Code> codes;
    size_t bit = 0;
    int width = 9;
    uint32_t entries = 258;
    bool first = true;
    while (bit + width <= data.size() * 8) {
        uint32_t v = 0;
        for (int k = 0; k < width; ++k, ++bit)
            v = v << 1 | ((data[bit / 8] >> (7 - bit % 8)) & 1u);
        codes.push_back({static_cast<uint16_t>(v), width});
        if (v == 257)
            break;
        if (v == 256) {
            width = 9;
            entries = 258;
            first = true;
            continue;
        }
        if (!first)
            ++entries;
        first = false;
        width = entries + 1 >= 2048 ? 12 : entries + 1 >= 1024 ? 11 : entries + 1 >= 512 ? 10 : 9;
    }
    return codes;
}

Bytes Decode(const Bytes& data, size_t n) {
    std::vector<LzwEntry> table(kLzwTableEntries);
    Bytes out(n);
    size_t produced = 0;
    EXPECT_EQ(LzwDecodeStrip(data.data(), data.size(), table.data(), out.data(), n, &produced), 0);
    out.resize(produced);
    return out;
}

TEST(LzwCoder, CodesOfTheEncoder) {
    EXPECT_EQ(Encode({}), (Bytes{0x80, 0x40, 0x40}));  // Clear, End of Information in 9 bits

    const Bytes same(300, 0x41);
    const std::vector<Code> sameCodes = ReadCodes(Encode(same));
    ASSERT_GE(sameCodes.size(), 3u);
    EXPECT_EQ(sameCodes.front().value, 256);
    EXPECT_EQ(sameCodes.back().value, 257);
    for (const Code& c : sameCodes)
        EXPECT_EQ(c.width, 9);

    // 5000 distinct pairs fill the table: a Clear follows code 4093.
    Bytes pairs;
    for (int i = 0; i < 5000; ++i) {
        pairs.push_back(static_cast<uint8_t>(i % 71));
        pairs.push_back(static_cast<uint8_t>(i / 71 + 3 * (i % 7)));
    }
    uint16_t status = 1;
    const Bytes coded = Encode(Bytes(pairs.begin(), pairs.begin() + 9000), &status);
    ASSERT_EQ(status, 0);
    const std::vector<Code> codes = ReadCodes(coded);
    int clears = 0;
    for (size_t i = 1; i + 1 < codes.size(); ++i)
        if (codes[i].value == 256) {
            ++clears;
            EXPECT_EQ(codes[i].width, 12);
            EXPECT_EQ(codes[i + 1].width, 9);
        }
    EXPECT_GE(clears, 1);
    EXPECT_EQ(Decode(coded, 9000), Bytes(pairs.begin(), pairs.begin() + 9000));
}

TEST(LzwCoder, LimitsOfTheEncoder) {
    uint16_t status = 0;
    EXPECT_EQ(LzwWorstCaseSize(0, &status), 3u);
    EXPECT_EQ(status, 0);
    LzwWorstCaseSize(70000, &status);
    EXPECT_EQ(status, kLzwLimit);
    LzwEncoder encoder;
    EXPECT_EQ(LzwEncoderCreate(40000, &encoder), kLzwLimit);  // the code buffer would pass 65535 bytes
    LzwEncoderFree(&encoder);
}

TEST(LzwCoder, SeededStripsRoundTripAndLibtiffDecodesThem) {
    std::mt19937 random(137);
    std::vector<Bytes> strips;
    const uint32_t width = 200;
    for (int s = 0; s < 12; ++s) {
        Bytes strip(width * (1 + random() % 100));
        const int mode = s % 3;
        for (size_t i = 0; i < strip.size(); ++i)
            strip[i] = static_cast<uint8_t>(mode == 0 ? random() : mode == 1 ? (i / 37) * 5 : (random() % 4) * 60);
        const Bytes coded = Encode(strip);
        ASSERT_FALSE(coded.empty());
        EXPECT_EQ(Decode(coded, strip.size()), strip) << "strip " << s;
        strips.push_back(strip);
    }
    if (!test::ToolAvailable("tiffcp"))
        GTEST_SKIP() << "tiffcp (libtiff-tools) is not installed";
    // One strip per TIFF: 8-bit grey, width 200, LZW.
    const std::string dir = ::testing::TempDir();
    for (size_t s = 0; s < strips.size(); ++s) {
        const Bytes coded = Encode(strips[s]);
        const uint32_t height = static_cast<uint32_t>(strips[s].size() / width);
        Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
        const auto put16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
        const auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
        const uint32_t entries = 8;
        const uint32_t dataAt = 8 + 2 + 12 * entries + 4;
        put16(entries);
        const uint32_t fields[entries][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, 5},
                                              {262, 3, 1},     {273, 4, dataAt}, {278, 4, height},
                                              {279, 4, static_cast<uint32_t>(coded.size())}};
        for (const auto& f : fields) {
            put16(f[0]), put16(f[1]), put32(1), put32(f[2]);
        }
        put32(0);
        b.insert(b.end(), coded.begin(), coded.end());
        const std::string in = dir + "iw_lzw_" + std::to_string(s) + ".tif";
        const std::string out = dir + "iw_lzw_" + std::to_string(s) + "_none.tif";
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        ASSERT_TRUE(test::RunTool("tiffcp -c none -r " + std::to_string(height) + " '" + in + "' '" + out + "'"))
            << s;
        std::ifstream back(out, std::ios::binary);
        Bytes copy((std::istreambuf_iterator<char>(back)), std::istreambuf_iterator<char>());
        // tiffcp writes the strip right after the 8-byte header.
        ASSERT_GE(copy.size(), 8 + strips[s].size());
        EXPECT_EQ(Bytes(copy.begin() + 8, copy.begin() + 8 + static_cast<long>(strips[s].size())), strips[s])
            << "strip " << s;
        std::filesystem::remove(in);
        std::filesystem::remove(out);
    }
}

// The fax tables of the program's resources.
CcittTables ProgramFaxTables() {
    LoadProgramModule();
    CcittTables tables{};
    const plat::Module* program = GetProgramModule();
    EXPECT_NE(program, nullptr);
    const std::string* parts[4] = {};
    for (uint32_t id = 1; id <= 4; ++id) {
        parts[id - 1] = program ? program->raw(plat::ResId(301), plat::ResId(id)) : nullptr;
        EXPECT_TRUE(parts[id - 1] && parts[id - 1]->size() == kCcittCodes) << id;
        if (!parts[id - 1])
            return tables;
    }
    const auto at = [&](int i) { return reinterpret_cast<const uint8_t*>(parts[i]->data()); };
    EXPECT_TRUE(CcittBuildTables(at(0), at(2), at(1), at(3), &tables));
    return tables;
}

TEST(LzwCoder, FaxAndThunderScanRowEdges) {
    const CcittTables tables = ProgramFaxTables();
    // White 1728 (make-up 010011011), white 0 (00110101): 17 bits, 3 bytes.
    const uint8_t allWhite[] = {0b01001101, 0b10011010, 0b10000000};
    uint8_t row[216];
    std::memset(row, 0, sizeof row);
    size_t consumed = 0;
    ASSERT_EQ(CcittDecodeRow(tables, allWhite, sizeof allWhite, 1728, row, &consumed), 0);
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(std::count(row, row + sizeof row, 0), 216);
    // The same codes for a row of 1700 pixels: runs past the row.
    EXPECT_EQ(CcittDecodeRow(tables, allWhite, sizeof allWhite, 1700, row, &consumed), kCcittLongRuns);
    // White 2 (0111), black 3 (10), white 3 (1000): 9 bits; then garbage.
    const uint8_t mixed[] = {0b01111010, 0b00000000};
    std::memset(row, 0, sizeof row);
    ASSERT_EQ(CcittDecodeRow(tables, mixed, 2, 8, row, &consumed), 0);
    EXPECT_EQ(row[0], 0b00111000);
    EXPECT_EQ(consumed, 2u);
    const uint8_t zero[] = {0, 0};
    EXPECT_EQ(CcittDecodeRow(tables, zero, 2, 8, row, &consumed), kCcittBadCode);
    EXPECT_EQ(CcittDecodeRow(tables, mixed, 1, 8, row, &consumed), kCcittBadCode);  // cut inside a code

    // ThunderScan: new value 5, a run of 60 (past the row of 10) ends it.
    const uint8_t thunder[] = {0xC5, 60, 0xC9};
    uint8_t packed[5];
    ASSERT_EQ(ThunderScanDecodeRow(thunder, sizeof thunder, 10, packed, &consumed), 0);
    EXPECT_EQ(consumed, 2u);
    EXPECT_EQ(packed[0], 0x50);
    // Two-bit deltas +1, skip, -1; three-bit deltas +3, -2.
    const uint8_t deltas[] = {0xC5, 0b01011011, 0b10011110};
    ASSERT_EQ(ThunderScanDecodeRow(deltas, sizeof deltas, 5, packed, &consumed), 0);
    EXPECT_EQ(packed[0], 0x56);
    EXPECT_EQ(packed[1], 0x58);
    EXPECT_EQ(packed[2], 0x60);
    EXPECT_EQ(ThunderScanDecodeRow(deltas, 2, 5, packed, &consumed), 0x5101);  // the codes end first
}

}  // namespace
}  // namespace iw
