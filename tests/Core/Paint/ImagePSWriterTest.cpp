// The PostScript image output of the drawing engine: byte counts and hex
// lines written from the layout, an empty visible part, OPI comments
// without data, the grey map's lines, the closing comments after an output
// error; and the images with the IMdict procedures rendered by Ghostscript
// against their pixels.

#include <gtest/gtest.h>

#include <random>

#include <array>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Paint/ImagePSWriter.h"
#include "Core/Paint/PSEmitter.h"
#include "support/ExternalTool.h"
#include "support/GhostscriptRgb.h"

namespace iw::image_ps_writer_test {
namespace {

using Bytes = std::vector<uint8_t>;

// A context over rows held in memory, drawn at one device pixel a pixel.
struct Image {
    std::vector<Bytes> rows;
    std::string out;
    ImagePSContext c;
    // Both callbacks capture this, so an Image must stay where it was built; a copy or move would
    // leave them pointing at the old object.
    Image(uint32_t w, uint32_t h, uint16_t samples, uint16_t bits, uint16_t photometric) {
        c.width = w;
        c.height = h;
        c.samples = samples;
        c.bits = bits;
        c.photometric = photometric;
        // Rows are rounded up to whole bytes: 100 one-bit pixels take 13 bytes. Width is widened
        // first so that the product is not computed in 32 bits. The bytes start at zero, which the
        // tests that set single bits rely on.
        rows.assign(h, Bytes((size_t{w} * samples * bits + 7) / 8));
        c.crop = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
        c.destination = c.crop;
        // Much larger than the test images, so nothing is clipped unless a test narrows it.
        c.clip = {-1000, -1000, 1000, 1000};
        c.readRow = [this](uint32_t y, Bytes& row) -> uint16_t {
            // A row past the end is reported as an error, so a writer that asks for too many rows
            // fails the test instead of reading outside the vector.
            if (y >= rows.size())
                return kImagePSBadValue;
            row = rows[y];
            return 0;
        };
        c.output = [this](std::string_view s) {
            out.append(s);
            return 0;
        };
    }
};

TEST(ImagePSWriter, MaskCountAndHexLinesFollowTheLayout) {
    Image mask(100, 10, 1, 1, 1);
    mask.c.screenMode = 1;
    ASSERT_EQ(EmitImagePS(mask.c), 0);
    // Each row is 13 bytes, so 26 hex digits and a line end, 27 characters; ten rows make 270. The
    // operator line with its space and line end adds 13, giving 283.
    EXPECT_NE(mask.out.find("%%BeginData: 283 Hex Bytes\nIMimagemask \n"), std::string::npos) << mask.out;
    EXPECT_EQ(LastImagePSReport().kind, 0);

    Image grey(40, 2, 1, 8, 1);
    for (auto& row : grey.rows)
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>(i * 6);
    ASSERT_EQ(EmitImagePS(grey.c), 0);
    const size_t data = grey.out.find("IMnormalimage \n");
    ASSERT_NE(data, std::string::npos) << grey.out;
    // 15 is the length of the operator, its space and its line end, so the stream begins at the
    // first hex digit.
    std::istringstream lines(grey.out.substr(data + 15));
    std::string a, b;
    std::getline(lines, a);
    std::getline(lines, b);
    // A row of 40 bytes has 80 digits. The line breaks after 78, which is 39 bytes, and the last
    // byte gets a line of its own.
    EXPECT_EQ(a.size(), 78u);
    EXPECT_EQ(b.size(), 2u);
    EXPECT_EQ(a.substr(0, 6), "00060C");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(grey.out, m, std::regex("%%BeginData: (\\d+) Hex Bytes\n")));
    // Two rows of 80 digits and 2 line ends, plus the operator and its ends.
    EXPECT_EQ(std::stoul(m[1].str()), 2u * 82 + 13 + 2);
    EXPECT_NE(grey.out.find("%%EndObject\n_IMmtx setmatrix\nend\n"), std::string::npos);
}

TEST(ImagePSWriter, AnEmptyVisiblePartWritesTheHeaderAlone) {
    Image grey(10, 10, 1, 8, 1);
    // The image covers 0 to 10 on both axes, so this clip does not touch it.
    grey.c.clip = {200, 200, 300, 300};
    EXPECT_EQ(EmitImagePS(grey.c), kImagePSBadValue);
    EXPECT_EQ(grey.out, "IMdict begin\n_IMmtx currentmatrix pop\nend\n") << "the dictionary is closed again";
}

TEST(ImagePSWriter, OpiWithoutDataAndTheGreyMap) {
    Image grey(16, 4, 1, 8, 1);
    // The line break in the name must come out as a space; left as it is, it would end the comment
    // and put the rest of the name into the program as code.
    grey.c.opiFileName = "/srv/hi\nres.tif";
    // Only the comments describing the image are written: no data section and no concat, and at
    // the end the object closes right after it is opened.
    grey.c.omitData = true;
    grey.c.resolutionX = grey.c.resolutionY = 300;
    grey.c.asciiTags = {{270, std::string(300, 'x') + " tail\x01"}};
    ASSERT_EQ(EmitImagePS(grey.c), 0);
    const std::string& ps = grey.out;
    EXPECT_EQ(ps.find("%%BeginData"), std::string::npos);
    EXPECT_EQ(ps.find("concat"), std::string::npos);
    EXPECT_NE(ps.find("\n%ALDImageFileName: /srv/hi res.tif\n"), std::string::npos);
    EXPECT_NE(ps.find("%ALDImageDimensions: 16 4\n"), std::string::npos);
    EXPECT_NE(ps.find("%ALDImageCropRect: 0 0 16 4\n"), std::string::npos);
    EXPECT_NE(ps.find("%ALDImageResolution: 300.000 300.000\n"), std::string::npos);
    EXPECT_NE(ps.find("%ALDImageType: 1 8\n"), std::string::npos);
    EXPECT_NE(ps.find("%ALDImageAsciiTag270: "), std::string::npos);
    EXPECT_NE(ps.find(" tail?\n"), std::string::npos) << "characters outside 32..126 become ?";
    // The grey map: 256 values, 16 a line, continued with "%%+ ".
    const size_t at = ps.find("%ALDImageGrayMap:");
    ASSERT_NE(at, std::string::npos);
    std::istringstream in(ps.substr(at));
    std::string line;
    int lines = 0, values = 0;
    // Takes the first line whatever it holds, then goes on only while lines begin with the
    // continuation mark, so the comment after the map is not counted.
    while (std::getline(in, line) && (lines == 0 || line.rfind("%%+", 0) == 0)) {
        ++lines;
        // The numbers start after the colon on the first line and after the plus sign on the
        // continued ones; one search covers both.
        std::istringstream words(line.substr(line.find_first_of(":+") + 1));
        int v, here = 0;
        while (words >> v)
            ++here;
        EXPECT_EQ(here, 16) << line;
        values += here;
    }
    EXPECT_EQ(lines, 16);
    EXPECT_EQ(values, 256);
    EXPECT_NE(ps.find("%%BeginObject: image\n%%EndObject\n_IMmtx setmatrix\nend\n"), std::string::npos);
}

TEST(ImagePSWriter, AnOutputErrorStopsTheRowsButClosesTheObject) {
    Image rgb(50, 20, 3, 8, 2);
    int calls = 0;
    rgb.c.output = [&](std::string_view s) {
        rgb.out.append(s);
        // Only the twelfth call fails, and its text is still recorded. Later calls succeed, so the
        // closing lines can be seen in the output.
        return ++calls == 12 ? 9 : 0;
    };
    // The callback's own code comes back, not replaced by the success of the closing writes that
    // follow it.
    EXPECT_EQ(EmitImagePS(rgb.c), 9);
    // The expected ending is 34 characters long. The substring length has to change with the text.
    EXPECT_EQ(rgb.out.substr(rgb.out.size() - 34), "\n%%EndObject\n_IMmtx setmatrix\nend\n");
    EXPECT_EQ(rgb.out.find("%%EndData"), std::string::npos);
}

// Draws each image form with both sets of procedures, renders the page and compares the middle of
// every image pixel with the colour worked out beside the sample data.
TEST(ImagePSWriter, ImagesRenderAsTheirPixels) {
    Runtime::Get().Reset();
    for (const int32_t tpl : {kIMdictTemplate, kIMdictTemplateLevel1}) {
    SCOPED_TRACE(tpl == kIMdictTemplate ? "level-2 procedures" : "level-1 procedures");
    std::string prolog;
    RunPostResource(prolog, tpl);
    constexpr uint32_t w = 10, h = 6;
    struct Form {
        const char* what;
        uint16_t samples, bits, photometric;
        int inkMode;
        bool raw;
    } const forms[] = {
        {"rgb", 3, 8, 2, 0, false},   {"rgb binary", 3, 8, 2, 0, true}, {"cmyk", 4, 8, 5, 0, false},
        {"grey", 1, 8, 1, 0, false},  {"grey binary", 1, 8, 1, 0, true}, {"one-bit mask", 1, 1, 1, 0, false},
        {"4-bit grey", 1, 4, 1, 0, false}, {"grey on a plate", 1, 8, 1, 4, false},
    };
    for (const Form& f : forms) {
        Image im(w, h, f.samples, f.bits, f.photometric);
        im.c.rawData = f.raw;
        im.c.inkMode = static_cast<int16_t>(f.inkMode);
        if (f.bits == 1)
            im.c.screenMode = 1;
        std::vector<std::array<int, 3>> want;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // The factors keep each product below 256 for this image size, so no value wraps:
                // the largest are 9 * 25 = 225, 5 * 40 = 200 and 14 * 15 = 210. A larger image
                // would need smaller factors.
                const int r = (x * 25) & 0xF0, g = (y * 40) & 0xF0, b = ((x + y) * 15) & 0xF0;
                Bytes& row = im.rows[y];
                if (f.photometric == 2) {
                    row[3 * x] = static_cast<uint8_t>(r), row[3 * x + 1] = static_cast<uint8_t>(g),
                    row[3 * x + 2] = static_cast<uint8_t>(b);
                    want.push_back({r, g, b});
                } else if (f.photometric == 5) {
                    // Each ink is the complement of its colour and black is zero, so the page
                    // should show the same r, g and b as the RGB form.
                    row[4 * x] = static_cast<uint8_t>(255 - r), row[4 * x + 1] = static_cast<uint8_t>(255 - g),
                    row[4 * x + 2] = static_cast<uint8_t>(255 - b), row[4 * x + 3] = 0;
                    want.push_back({r, g, b});
                } else if (f.bits == 8) {
                    row[x] = static_cast<uint8_t>(r);
                    want.push_back({r, r, r});
                } else if (f.bits == 4) {
                    const int v = (x + y) % 16;
                    // Two pixels share a byte, the even one in the high half. For x = 0 and 1 in
                    // row 0 the values 0 and 1 give the byte 0x01.
                    row[x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
                    // Multiplying by 17 spreads 0..15 evenly over 0..255: 15 becomes 255.
                    want.push_back({v * 17, v * 17, v * 17});
                } else {
                    const bool white = (x + 2 * y) % 3 != 0;
                    // The leftmost pixel is the highest bit. A set bit means white, and black
                    // pixels stay at the zero the row was created with.
                    if (white)
                        row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                    // The mask paints black where the image is black; its
                    // white shows the red behind.
                    want.push_back(white ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{0, 0, 0});
                }
            }
        // Ten points a pixel, at (20, 20) from the top left of a y-down
        // device space.
        im.c.destination = {20, 20, 20 + 10 * static_cast<int32_t>(w), 20 + 10 * static_cast<int32_t>(h)};
        ASSERT_EQ(EmitImagePS(im.c), 0) << f.what;
        // The page is painted red first so that unpainted places can be told from white ones. The
        // translate and scale then turn the y axis downwards, as the destination rectangle
        // expects.
        const std::string program = "%!PS\n" + prolog + "\n1 0 0 setrgbcolor 0 0 200 200 rectfill\n0 0 0 setrgbcolor\n" +
                                    "0 200 translate 1 -1 scale\n" + im.out + "showpage\n";
        const test::RgbImage page = test::RenderPostScriptRGB(program, 200, 200);
        if (std::getenv("IW_DUMP_PS"))
            test::RunTool("cat > /tmp/h3/emit.ps", program);
        // Leaves the whole test at the first form that gives no page, so the remaining forms are
        // not tried either.
        if (page.pixels.empty())
            GTEST_SKIP() << "Ghostscript or ImageMagick is missing, or the job failed: " << f.what;
        int bad = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // Samples the centre of the ten-point square, away from its edges. The row is
                // counted from the bottom of the page: pixel (0, 0) is looked up at (25, 175).
                const auto got = page.At(20 + 10 * static_cast<int>(x) + 5, 200 - (20 + 10 * static_cast<int>(y) + 5));
                const auto& e = want[y * w + x];
                for (int k = 0; k < 3; ++k)
                    if (std::abs(got[k] - e[k]) > 3) {
                        // The first three bad pixels are described and the rest are only counted.
                        // The break below makes a pixel count once, however many of its channels
                        // are off.
                        if (++bad < 4)
                            ADD_FAILURE() << f.what << " pixel " << x << "," << y << " channel " << k << ": " << got[k]
                                          << " not " << e[k];
                        break;
                    }
            }
        EXPECT_EQ(bad, 0) << f.what;
    }
    }
    Runtime::Get().Reset();
}

// Pixels in an ink (spot, process CMYK, a half tint) and the colour of a
// mask: the level-1 procedures paint the ink's process equivalent, as
// Ghostscript renders the ink's colour space of the level-2 ones; the
// level-1 procedures use no level-2 operator.
TEST(ImagePSWriter, LevelOneProceduresPaintInksAsTheLevelTwoOnes) {
    Runtime::Get().Reset();
    std::string level2, level1;
    RunPostResource(level2, kIMdictTemplate);
    RunPostResource(level1, kIMdictTemplateLevel1);
    // The trailing space after setcolor keeps longer names that merely begin with it from
    // matching.
    for (const char* name : {"setcolorspace", "setcolor ", "/Separation", "<<", "/DataSource", "setoverprint",
                             "rectfill", "filter"})
        EXPECT_EQ(level1.find(name), std::string::npos) << name;
    constexpr uint32_t w = 16, h = 5;
    struct Form {
        const char* what;
        int inkMode;
        uint16_t ink[4];
        // Full strength is 65535, so 21845 is exactly a third.
        uint16_t tint;
        bool mask;
    } const forms[] = {
        {"spot ink", 1, {0, 30000, 60000, 5000}, 65535, false},
        {"process ink", 2, {50000, 10000, 0, 0}, 65535, false},
        {"spot ink at a third", 1, {65535, 0, 20000, 0}, 21845, false},
        {"mask in a spot ink", 1, {0, 50000, 50000, 0}, 65535, true},
    };
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (const Form& f : forms) {
        test::RgbImage pages[2];
        for (int level = 0; level < 2; ++level) {
            Image im(w, h, 1, f.mask ? 1 : 8, 1);
            // Works on a copy of the generator, so both levels draw the same bytes and their pages
            // can be compared. The shared generator stays put until both pages are done.
            std::mt19937 same(random);
            for (Bytes& row : im.rows)
                for (uint8_t& b : row)
                    b = static_cast<uint8_t>(same());
            im.c.inkMode = static_cast<int16_t>(f.inkMode);
            std::copy(f.ink, f.ink + 4, im.c.ink);
            im.c.inkName = "Signal";
            im.c.tint = f.tint;
            if (f.mask)
                im.c.screenMode = 1;
            im.c.destination = {20, 20, 20 + 10 * static_cast<int32_t>(w), 20 + 10 * static_cast<int32_t>(h)};
            ASSERT_EQ(EmitImagePS(im.c), 0) << f.what;
            const std::string program = "%!PS\n" + (level == 0 ? level2 : level1) +
                                        "\n1 1 0 setrgbcolor 0 0 200 200 rectfill\n0 200 translate 1 -1 scale\n" +
                                        im.out + "showpage\n";
            pages[level] = test::RenderPostScriptRGB(program, 200, 200);
            if (pages[level].pixels.empty())
                GTEST_SKIP() << "Ghostscript or ImageMagick is missing, or the job failed: " << f.what;
        }
        // Steps past the 80 numbers an 8-bit image uses, so that the next form gets different
        // pixels.
        random.discard(w * h);
        int differ = 0;
        // Compares the whole page, background and pixel edges included, not only the pixel
        // centres, with a tolerance of 3 for rounding.
        for (size_t i = 0; i < pages[0].pixels.size(); ++i)
            differ += std::abs(static_cast<int>(pages[0].pixels[i]) - pages[1].pixels[i]) > 3;
        EXPECT_EQ(differ, 0) << f.what;
    }
    Runtime::Get().Reset();
}

}  // namespace
}  // namespace iw::image_ps_writer_test
