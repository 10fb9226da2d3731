// Decoding of TIFF strips and tiles against pixels whose truth is known:
// tiff_fixtures.py makes seeded pictures, writes them uncompressed, has
// libtiff's tiffcp recode them (LZW, LZW with predictor, PackBits, separate
// planes, tiles, big-endian), codes itself what tiffcp cannot write (fax
// modified Huffman, ThunderScan, padded rows, 4-bit predictor) and has
// libtiff decode those too. Every file must decode to the script's rows.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffStrips.h"
#include "support/ExternalTool.h"

namespace iw {
namespace {

std::vector<uint8_t> OracleFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rows of a file as the front end's row reader gives them, in order
// and then once more backwards (which restarts streamed strips); empty with
// the failing status in *status.
std::vector<uint8_t> DecodeOracleRows(const std::vector<uint8_t>& file, uint16_t* status, bool backwards) {
    std::vector<uint8_t> exact(file);
    MemoryIOSource source{exact.data(), exact.size()};
    const TiffIOContext io = MemoryIO(&source);
    RasterFileContext context;
    RasterFileContextInit(&context);
    uint32_t type = 0;
    *status = RasterFileOpen(io, &type, &context);
    std::vector<uint8_t> rows;
    if (*status == 0) {
        const uint32_t width = TiffFirstValue(context.entries[slot::kImageWidth]);
        const uint32_t height = TiffFirstValue(context.entries[slot::kImageLength]);
        const uint32_t bits = TiffFirstValue(context.entries[slot::kBitsPerSample]);
        const uint32_t rowBytes = (width * context.samplesPerPixel * bits + 7) / 8;
        rows.resize(size_t{rowBytes} * height);
        for (uint32_t k = 0; k < height && *status == 0; ++k) {
            const uint32_t r = backwards ? height - 1 - k : k;
            *status = RasterFileReadRowChecked(io, &context, r, 0, rowBytes, rows.data() + size_t{r} * rowBytes);
        }
    }
    RasterFileClose(&context);
    return rows;
}

TEST(TiffDecodingOracle, SeededFilesOfLibtiffAndOfOurCodersDecodeToTheirPixels) {
    if (!test::ToolAvailable("tiffcp") || !test::ToolAvailable("python3"))
        GTEST_SKIP() << "tiffcp (libtiff-tools) or python3 is not installed";
    const std::string source = IW_SOURCE_DIR;
    for (int seed : {1, 2, 3}) {
        const std::string dir = ::testing::TempDir() + "tiff-oracle-" + std::to_string(seed);
        ASSERT_TRUE(test::RunTool("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && python3 '" + source +
                                  "/tests/Core/ImageLib/tiff_fixtures.py' '" + dir + "' " + std::to_string(seed) +
                                  " '" + source + "/resources/program/ccitt'"));
        std::ifstream manifest(dir + "/manifest.txt");
        std::string tif, raw;
        int files = 0;
        while (manifest >> tif >> raw) {
            const std::vector<uint8_t> expected = OracleFileBytes(dir + "/" + raw);
            const std::vector<uint8_t> file = OracleFileBytes(dir + "/" + tif);
            for (bool backwards : {false, true}) {
                uint16_t status = 0;
                const std::vector<uint8_t> rows = DecodeOracleRows(file, &status, backwards);
                EXPECT_EQ(status, 0) << tif << " seed " << seed;
                EXPECT_TRUE(rows == expected) << tif << " seed " << seed << (backwards ? " backwards" : "");
            }
            ++files;
        }
        EXPECT_GT(files, 100);
    }
}

}  // namespace
}  // namespace iw
