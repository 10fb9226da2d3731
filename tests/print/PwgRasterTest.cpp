/*
 * Checks the raster printer stream from both ends: single header fields are read at fixed byte
 * offsets, and whole pages are encoded, decoded by a separate Python script and compared byte for
 * byte. The page test appends all its cases to one stream that begins with the sync word, then
 * ReadBack returns the headers and pixels in page order. Smaller tests cover pixel buffers that
 * are too short and the names given to paper sizes.
 */
#include "print/PwgRaster.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/ExternalTool.h"
#include "support/SplitMix.h"

namespace iw {
namespace {

// headers and pages grow together, so the same index means the same page in both. output keeps the
// script's raw text for failure messages.
struct Decoded {
    std::vector<std::string> headers;
    std::vector<std::vector<uint8_t>> pages;
    std::string output;
};

// The stream read back by the independent reader.
Decoded ReadBack(const std::vector<uint8_t>& stream, const std::string& name) {
    Decoded d;
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("pwg_" + name);
    // Leftovers of an earlier run are removed first, since an old page file could otherwise be
    // taken for a new one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "job.pwg").string();
    {
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }
    const std::string script = std::string(IW_TEST_DATA_DIR) + "/printers/pwg_decode.py";
    d.output = test::ToolOutput("python3 '" + script + "' '" + file + "' '" + dir.string() + "'");
    std::istringstream lines(d.output);
    // Each line the script prints stands for one page, and the page's pixels are in a file
    // numbered from 1. The header is stored first, so the size of headers is already that number.
    for (std::string line; std::getline(lines, line);) {
        d.headers.push_back(line);
        std::ifstream in(dir / ("page-" + std::to_string(d.headers.size()) + ".rgb"), std::ios::binary);
        d.pages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(dir);
    return d;
}

std::vector<uint8_t> Stream() {
    return std::vector<uint8_t>(kPwgSyncWord, kPwgSyncWord + 4);
}

TEST(PwgRasterTest, HeaderFieldsStandAtTheirOffsets) {
    PwgPageInfo info;
    // Four different bytes, so a swapped byte order can't go unnoticed.
    info.width = 0x01020304;
    info.height = 7;
    info.dpiX = 300;
    info.dpiY = 600;
    info.pageSizeName = "iso_a4_210x297mm";
    const std::vector<uint8_t> h = PwgPageHeader(info);
    ASSERT_EQ(h.size(), 1796u);
    auto be = [&](size_t at) { return uint32_t{h[at]} << 24 | uint32_t{h[at + 1]} << 16 | h[at + 2] << 8 | h[at + 3]; };
    EXPECT_EQ(be(372), 0x01020304u);
    EXPECT_EQ(h[372], 0x01);  // big-endian
    EXPECT_EQ(be(276), 300u);
    EXPECT_EQ(be(280), 600u);
    EXPECT_EQ(be(400), 19u);
    // Bytes per line: three for each pixel, here 0x0306090C.
    EXPECT_EQ(be(392), 0x01020304u * 3);
    // Read as a C string, so the name must be followed by a zero byte within the 64 bytes left up
    // to 1796.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 1732)), "iso_a4_210x297mm");
}

// Cases the line coder must get right: runs at 128 and past, literals at
// 128 and past, lone pixels at either end, repeated lines past 256.
TEST(PwgRasterTest, PagesReadBackEqualThroughAnIndependentReader) {
    if (!test::ToolAvailable("python3"))
        GTEST_SKIP() << "python3 is missing";
    struct Case {
        const char* name;
        uint32_t width, height;
        int kind;  // 0 one colour, 1 random, 2 bands of runs, 3 random few colours
    };
    const Case cases[] = {
        {"single", 1, 1, 1},     {"white", 130, 300, 0},  {"noise", 300, 5, 1},
        {"runs", 257, 20, 2},    {"fewcolours", 97, 61, 3}, {"tall", 2, 600, 0},
    };
    std::vector<uint8_t> stream = Stream();
    std::vector<std::vector<uint8_t>> expected;
    test::SplitMix rng(134);
    for (const Case& c : cases) {
        // Filled with white, which kind 0 leaves untouched.
        std::vector<uint8_t> rgb(size_t{c.width} * c.height * 3, 255);
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) {
                uint8_t* p = &rgb[(size_t{y} * c.width + x) * 3];
                for (int k = 0; k < 3; ++k) {
                    if (c.kind == 1)
                        p[k] = static_cast<uint8_t>(rng.Next());
                    else if (c.kind == 2)
                        p[k] = static_cast<uint8_t>((x / (y + 1)) * 40 + k);
                    else if (c.kind == 3)
                        p[k] = static_cast<uint8_t>((rng.Next() % 2) * 200);
                }
            }
        PwgPageInfo info;
        info.width = c.width;
        info.height = c.height;
        info.dpiX = info.dpiY = 150;
        info.copies = 1;
        AppendPwgPage(stream, info, rgb.data(), rgb.size());
        expected.push_back(rgb);
    }
    const Decoded d = ReadBack(stream, "cases");
    ASSERT_EQ(d.pages.size(), std::size(cases)) << d.output;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::ostringstream head;
        // 612 792 and the closing dash come from fields that this loop leaves at their defaults.
        head << cases[i].width << " " << cases[i].height << " 8 24 " << cases[i].width * 3 << " 19 3 150 150 612 792 1 0 -";
        EXPECT_EQ(d.headers[i], head.str());
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print whole pages of bytes.
        EXPECT_TRUE(d.pages[i] == expected[i]);
    }
}

TEST(PwgRasterTest, ShortPixelsGiveNoLines) {
    PwgPageInfo info;
    info.width = 4;
    info.height = 4;
    // 47 bytes, one less than the 48 that 4 x 4 pixels need. The encoder must return nothing
    // rather than a partial page.
    std::vector<uint8_t> rgb(4 * 4 * 3 - 1);
    EXPECT_TRUE(PwgEncodeLines(info, rgb.data(), rgb.size()).empty());
    EXPECT_TRUE(PwgEncodeLines(info, nullptr, 0).empty());
}

TEST(PwgRasterTest, PaperNames) {
    EXPECT_EQ(PwgPaperName(612, 792), "na_letter_8.5x11in");
    // The sides are given in landscape order, yet the name is the portrait one, so orientation
    // doesn't matter for a known size.
    EXPECT_EQ(PwgPaperName(842, 595), "iso_a4_210x297mm");
    // A size without a standard name is given in whole millimetres: 288 points are 4 inches or
    // 101.6 mm, and 432 points are 6 inches or 152.4 mm.
    EXPECT_EQ(PwgPaperName(288, 432), "custom_102x152mm");
}

}  // namespace
}  // namespace iw
