// PNG decoding against netpbm's pngtopnm: seeded pictures are written by
// ImageMagick as PNGs of every colour type and depth it makes (grey 1, 2, 4,
// 8 and 16 bits, palettes, RGB, grey and RGB with alpha, 8 and 16 bits,
// interlaced or not, with gAMA), and each must decode through the front end
// to the pixels pngtopnm gives when it mixes the alpha onto white.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/TiffIO.h"
#include "support/ExternalTool.h"

namespace iw {
namespace {

std::vector<uint8_t> PngOracleBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The RGB bytes of a binary PPM or PGM (samples scaled from the maxval to
// 0..255, grey spread to the three channels), or empty.
std::vector<uint8_t> PpmPixels(const std::vector<uint8_t>& ppm, uint32_t* width, uint32_t* height) {
    std::string header(ppm.begin(), ppm.begin() + static_cast<long>(std::min<size_t>(ppm.size(), 64)));
    unsigned kind = 0, w = 0, h = 0, max = 0;
    int used = 0;
    if (std::sscanf(header.c_str(), "P%u %u %u %u%n", &kind, &w, &h, &max, &used) != 4 || max == 0 ||
        max > 65535 || (kind != 5 && kind != 6))
        return {};
    const size_t at = static_cast<size_t>(used) + 1, channels = kind == 6 ? 3 : 1, bytes = max > 255 ? 2 : 1;
    if (ppm.size() < at + channels * bytes * w * h)
        return {};
    *width = w;
    *height = h;
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < size_t{w} * h; ++i)
        for (size_t k = 0; k < 3; ++k) {
            const size_t p = at + (i * channels + (channels == 3 ? k : 0)) * bytes;
            const unsigned v = bytes == 2 ? unsigned(ppm[p]) << 8 | ppm[p + 1] : ppm[p];
            rgb.push_back(static_cast<uint8_t>((v * 255 + max / 2) / max));
        }
    return rgb;
}

TEST(PngDecodingOracle, ImageMagickFilesDecodeLikePngtopnm) {
    if (!test::ToolAvailable("convert") || !test::ToolAvailable("pngtopnm"))
        GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    const std::string dir = ::testing::TempDir() + "png-oracle";
    ASSERT_TRUE(test::RunTool("rm -rf '" + dir + "' && mkdir -p '" + dir + "'"));
    struct Case {
        const char* name;
        const char* options;  // ImageMagick's, before the output
    };
    const Case cases[] = {
        {"grey1", "-colorspace gray -threshold 50% -depth 1 PNG8"},
        {"grey2", "-colorspace gray -depth 2 -define png:bit-depth=2 -define png:color-type=0"},
        {"grey4", "-colorspace gray -depth 4 -define png:bit-depth=4 -define png:color-type=0"},
        {"grey8", "-colorspace gray -depth 8 -define png:color-type=0"},
        {"grey16", "-colorspace gray -depth 16 -define png:color-type=0"},
        {"palette", "-colors 13 PNG8"},
        {"palette-interlaced", "-colors 40 -interlace PNG PNG8"},
        {"rgb8", "-depth 8 PNG24"},
        {"rgb16-interlaced", "-depth 16 -interlace PNG PNG48"},
        {"rgba8", "-alpha set -channel A -fx 'i/w' +channel -depth 8 PNG32"},
        {"rgba16", "-alpha set -channel A -fx 'j/h' +channel -depth 16 PNG64"},
        {"grey-alpha", "-colorspace gray -alpha set -channel A -fx '(i+j)/(w+h)' +channel -define png:color-type=4"},
    };
    for (int seed : {1, 2}) {
        // A seeded picture: noise over a gradient, of an odd size.
        const std::string base = dir + "/base" + std::to_string(seed) + ".ppm";
        const int w = 37 + seed * 6, h = 23 + seed * 5;
        ASSERT_TRUE(test::RunTool("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                  " -seed " + std::to_string(seed) + " plasma:red-blue -attenuate 0.5 +noise Uniform '" +
                                  base + "'"));
        for (const Case& c : cases) {
            const std::string png = dir + "/" + c.name + std::to_string(seed) + ".png";
            const std::string ppm = png + ".ppm";
            std::string options = c.options, prefix;
            for (const char* format : {"PNG8", "PNG24", "PNG32", "PNG48", "PNG64"}) {
                const std::string f = format;
                if (const size_t at = options.rfind(f); at != std::string::npos && at + f.size() == options.size()) {
                    prefix = f + ":";
                    options.erase(at);
                }
            }
            ASSERT_TRUE(test::RunTool("convert '" + base + "' " + options + " '" + prefix + png + "'")) << c.name;
            ASSERT_TRUE(test::RunTool("pngtopnm -mix -background white '" + png + "' > '" + ppm + "' 2>/dev/null"))
                << c.name;
            uint32_t ew = 0, eh = 0;
            const std::vector<uint8_t> expected = PpmPixels(PngOracleBytes(ppm), &ew, &eh);
            ASSERT_FALSE(expected.empty()) << c.name;
            std::vector<uint8_t> file = PngOracleBytes(png);
            MemoryIOSource source{file.data(), file.size()};
            RasterRgbImage image;
            ASSERT_EQ(ReadRasterImageRgb(MemoryIO(&source), kFileTypePNG, uint64_t{1} << 24, &image), 0) << c.name;
            ASSERT_EQ(image.width, ew) << c.name;
            ASSERT_EQ(image.height, eh) << c.name;
            // Sixteen-bit samples are cut to their high bytes; pngtopnm
            // rounds: one level apart at most.
            int off = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                off += std::abs(int(image.rgb[i]) - int(expected[i])) > 1;
            EXPECT_EQ(off, 0) << c.name << " seed " << seed;
        }
    }
}

}  // namespace
}  // namespace iw
