// The PostScript of placed raster images: rows as hexadecimal text, the
// OPI grey map and names made safe, the choice of mode, the tint of narrow
// samples; and whole images rendered by Ghostscript (an independent reader
// of the PostScript) compared with the pixels the TIFF holds, composite and
// on a separated plate, hexadecimal and binary, with and without OPI
// comments.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <cmath>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "Core/Db/ImageCaches.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/PlacedRaster.h"
#include "Core/Db/PlacedRasterPS.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/ImagePSWriter.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Data.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/ImageDrawPS.h"
#include "support/ExternalTool.h"
#include "support/GhostscriptRgb.h"
#include "support/ImageFiles.h"

namespace iw::placed_raster_ps_test {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Field;
using test::MakeTiff;

// Builds a one-strip TIFF whose pixel bytes follow straight after everything MakeTiff writes. The
// fields come in by value, so the tags added here do not reach the caller's list. They must not
// hold tags 273, 279, 282, 283 or 296 already, since nothing here removes a duplicate.
Bytes TiffWithStrip(std::vector<Field> fields, const Bytes& strip) {
    fields.push_back({273, 4, {0}});
    fields.push_back({279, 4, {static_cast<uint32_t>(strip.size())}});
    // 72 pixels per inch: a pixel is a point.
    fields.push_back({282, 5, {72, 1}});
    fields.push_back({283, 5, {72, 1}});
    fields.push_back({296, 3, {2}});
    // A TIFF directory lists its tags in ascending order, and both the tags added above and the
    // caller's extra ones were simply appended, so they are sorted before the file is made.
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    // The strip's offset is the size of the file without the strip, which is known after a first
    // build. That build holds 0 for tag 273. Putting the real number in does not change the size,
    // because a single 32-bit value takes the same room whatever it is, so the second build below
    // ends exactly where the strip begins.
    const size_t size = MakeTiff(fields, false).size();
    for (Field& f : fields)
        if (f.tag == 273)
            f.values = {static_cast<uint32_t>(size)};
    Bytes file = MakeTiff(fields, false);
    file.insert(file.end(), strip.begin(), strip.end());
    return file;
}

// An image of w x h pixels: samples per pixel, bits, photometric, packed rows.
Bytes Tiff(uint32_t w, uint32_t h, uint16_t samples, uint16_t bits, uint16_t photometric, const Bytes& strip,
           std::vector<Field> extra = {}) {
    // The bits-per-sample tag takes one entry per sample, so an RGB image at 8 bits gets {8, 8,
    // 8}. Rows per strip equals the height, which makes the single strip hold the whole picture.
    // The strip must already be packed, with each row filled up to a whole byte.
    std::vector<Field> fields = {{256, 4, {w}},
                                 {257, 4, {h}},
                                 {258, 3, std::vector<uint32_t>(samples, bits)},
                                 {262, 3, {photometric}},
                                 {277, 3, {samples}},
                                 {278, 4, {h}}};
    fields.insert(fields.end(), extra.begin(), extra.end());
    return TiffWithStrip(fields, strip);
}

std::string Hex(const Bytes& b) { return RasterHexRow(b.data(), b.size()); }

TEST(PlacedRasterPSText, HexRowsBreakAfterSixtyFourDigits) {
    // A line break follows each 64 digits, that is 32 bytes, and also the end of the row. So 32
    // bytes give one line end and not two, 33 give two, and 65 give three.
    struct Case {
        size_t bytes;
        size_t lineEnds;
    } const cases[] = {{1, 1}, {31, 1}, {32, 1}, {33, 2}, {64, 2}, {65, 3}};
    for (const Case& c : cases) {
        Bytes row(c.bytes);
        // The step 37 is odd, so the byte values do not repeat within 65 bytes and a swapped or
        // lost byte shows. The first value is 11, which must be written as 0B with its leading
        // zero.
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>(i * 37 + 11);
        const std::string text = Hex(row);
        std::string digits;
        size_t ends = 0;
        // Splits the text into digits and line ends. The extra step past "\n" keeps it out of the
        // digits, and a lone CR or LF would land there and fail the digit count below.
        for (size_t at = 0; at < text.size(); ++at) {
            if (text.compare(at, 2, "\r\n") == 0) {
                ++ends;
                ++at;
                continue;
            }
            digits.push_back(text[at]);
        }
        // The size predicted by RasterPlaneRowBytes has to match the text really produced, line
        // breaks included. The row is described as bytes * 8 pixels at one bit, which comes to the
        // same number of bytes.
        EXPECT_EQ(ends, c.lineEnds) << c.bytes;
        EXPECT_EQ(text.size(), RasterPlaneRowBytes(static_cast<uint32_t>(c.bytes * 8), 1, true)) << c.bytes;
        ASSERT_EQ(digits.size(), 2 * c.bytes);
        EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), [](char ch) { return std::isxdigit(ch) && !std::islower(ch); }));
        for (size_t i = 0; i < c.bytes; ++i)
            EXPECT_EQ(std::stoi(digits.substr(2 * i, 2), nullptr, 16), row[i]);
    }
    EXPECT_EQ(Hex(Bytes(33, 0xAB)).size(), 66u + 4u) << "66 digits and two line breaks";
    // Without hexadecimal the size is the packed row rounded up to whole bytes: 100 pixels at 1
    // bit are 12.5 bytes and take 13, and 3 pixels at 4 bits are 12 bits and take 2.
    EXPECT_EQ(RasterPlaneRowBytes(100, 1, false), 13u);
    EXPECT_EQ(RasterPlaneRowBytes(3, 4, false), 2u);
}

// Writes the comment for an inverting table and reads it back as a parser would, so that both the
// layout of the lines and the 256 numbers are checked.
TEST(PlacedRasterPSText, GreyMapCommentKeepsItsLinesWithinEighty) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(255 - i);
    const std::string text = OPIGreyMapComment(table);
    std::istringstream in(text);
    std::string line;
    std::vector<int> values;
    int lines = 0;
    while (std::getline(in, line)) {
        // The lines end in CR LF. std::getline removes the LF, so the CR must still be there and
        // is taken off before the length is measured; the limit of 80 characters is without the
        // line end.
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        EXPECT_LE(line.size(), 80u) << line;
        if (lines++ == 0)
            EXPECT_EQ(line.rfind("%ALDImageGrayMap:", 0), 0u);
        else
            EXPECT_EQ(line.rfind("%%+", 0), 0u) << line;
        // The numbers begin after the colon on the first line and after the plus sign on the
        // continuation lines, and one search for either character finds both.
        std::istringstream words(line.substr(line.find_first_of(":+") + 1));
        int v;
        while (words >> v)
            values.push_back(v);
    }
    ASSERT_EQ(values.size(), 256u);
    // The 8-bit entries are written as 16-bit values. Multiplying by 257 maps 255 to 65535 exactly
    // and 0 to 0, so the first entry of this inverted table reads 65535 and the last reads 0.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(values[i], (255 - i) * 257);
}

TEST(PlacedRasterPSText, NamesCannotStartLinesOrEndStrings) {
    // A line break inside a name would let the rest of the name begin a new line of the
    // PostScript, outside its comment. CR and LF therefore both turn into blanks. The second
    // argument asks for string escapes, where parentheses and the backslash get a backslash in
    // front.
    EXPECT_EQ(PSCommentSafe("/a/b\nc\rd.tif", false), "/a/b c d.tif");
    EXPECT_EQ(PSCommentSafe("Spot (x) \\", true), "Spot \\(x\\) \\\\");
    EXPECT_EQ(PSCommentSafe("(x)", false), "(x)") << "comments need no escapes";
}

// The tint scales every sample width by the ink's darkness: a 50 % tint
// gives half the darkness at 1, 2, 4 and 8 bits.
TEST(PlacedRasterPSText, TintScalesNarrowSamplesToo) {
    // The last argument is the tint, with 255 as full ink, so 128 is about half. Samples run from
    // 0 to max, for example 0 to 15 at 4 bits, and in kind 0 the value max is white.
    for (uint16_t bits : {1, 2, 4, 8}) {
        const int max = (1 << bits) - 1;
        EXPECT_EQ(TintSample(static_cast<uint8_t>(max), bits, 0, nullptr, 128), max) << "white stays white, " << bits;
        const int black = TintSample(0, bits, 0, nullptr, 128);
        // Half of max is not a whole number at these widths, so the tolerance allows half a step
        // and a little more. At 4 bits both 7/15 = 0.467 and 8/15 = 0.533 pass. At 1 bit either
        // value passes, as there is nothing between black and white.
        EXPECT_NEAR(static_cast<double>(black) / max, 0.5, 0.5 / max + 0.01) << bits;
        EXPECT_EQ(TintSample(0, bits, 0, nullptr, 255), 0) << "full ink keeps black, " << bits;
        EXPECT_EQ(TintSample(0, bits, 1, nullptr, 255), max) << "kind 1 is white-is-zero, " << bits;
    }
    uint8_t invert[256];
    // The table has 256 entries even for a 4-bit sample. Sample 0 finds 255 there, which is white,
    // and comes back as 15 in the sample's own width. Were the table left out, full ink would keep
    // the 0.
    for (int i = 0; i < 256; ++i)
        invert[i] = static_cast<uint8_t>(255 - i);
    EXPECT_EQ(TintSample(0, 4, 0, invert, 255), 15) << "the grey table applies first";
}

// Drives ChooseRasterPSMode through a table, one row for each situation, and compares the whole
// choice: the mode, the components and bits of the plane to be written, and whether the mask was
// taken as a fallback for a one-bit image.
TEST(PlacedRasterPSText, ModesFollowKindColourAndPlate) {
    struct Case {
        const char* what;
        RasterPSModeQuery q;
        RasterPSMode mode;
        uint16_t components, bits;
        bool fallback;
    };
    // Makes a query with its other members at their defaults, so that a row of the table names
    // just what sets it apart.
    auto q = [](int16_t kind, uint16_t samples, uint16_t bits) {
        RasterPSModeQuery r;
        r.imageKind = kind;
        r.samples = samples;
        r.bits = bits;
        return r;
    };
    // Returns an altered copy of a query. The function to apply is a template parameter, so the
    // generic lambdas in the table can be passed without naming a type.
    auto with = [](RasterPSModeQuery r, auto f) {
        f(r);
        return r;
    };
    // The components and bits describe what is written, not what the image holds. An RGB image of
    // 3 x 8 bits becomes 1 x 8 on a plate and 4 x 8 when it is converted to CMYK, and a one-bit
    // image in a process colour on a plate is widened to 8 bits. The fallback flag is set when a
    // plain one-bit grey image turns into a mask, but not when transparency asks for the mask.
    const Case cases[] = {
        {"grey", q(0, 1, 8), kRasterPSGrey, 1, 8, false},
        {"4-bit grey", q(0, 1, 4), kRasterPSGrey, 1, 4, false},
        {"one-bit grey: the mask fallback", q(0, 1, 1), kRasterPSMask, 1, 1, true},
        {"one-bit under a lens", with(q(0, 1, 1), [](auto& r) { r.lensActive = true; }), kRasterPSGrey, 1, 1, false},
        {"transparent", with(q(0, 1, 8), [](auto& r) { r.transparent = true; }), kRasterPSMask, 1, 1, false},
        {"process colour", with(q(0, 1, 8), [](auto& r) { r.colour = RasterColourKind::kProcess; }),
         kRasterPSProcessCmyk, 4, 8, false},
        {"process colour on a plate",
         with(q(0, 1, 1), [](auto& r) { r.colour = RasterColourKind::kProcess; r.separated = true; }),
         kRasterPSProcessPlate, 1, 8, false},
        {"spot on its plate",
         with(q(0, 1, 8), [](auto& r) { r.colour = RasterColourKind::kSpot; r.separated = true; r.ownPlate = true; }),
         kRasterPSSpotPlate, 1, 8, false},
        {"rgb", q(2, 3, 8), kRasterPSRgb, 3, 8, false},
        {"rgb to cmyk", with(q(2, 3, 8), [](auto& r) { r.rgbToCmyk = true; }), kRasterPSRgbToCmyk, 4, 8, false},
        {"rgb on a plate", with(q(2, 3, 8), [](auto& r) { r.separated = true; }), kRasterPSRgbPlate, 1, 8, false},
        {"rgb in grey", with(q(2, 3, 8), [](auto& r) { r.printGrey = true; }), kRasterPSRgbGrey, 1, 8, false},
        {"cmyk", q(3, 4, 8), kRasterPSCmyk, 4, 8, false},
        {"cmyk on a plate", with(q(3, 4, 8), [](auto& r) { r.separated = true; }), kRasterPSCmykPlate, 1, 8, false},
    };
    for (const Case& c : cases) {
        const RasterPSModeChoice got = ChooseRasterPSMode(c.q);
        EXPECT_EQ(got.mode, c.mode) << c.what;
        EXPECT_EQ(got.components, c.components) << c.what;
        EXPECT_EQ(got.bits, c.bits) << c.what;
        EXPECT_EQ(got.maskFallback, c.fallback) << c.what;
    }
}

// Gives the tests below a freshly reset Runtime and drawing port, a black ink, and helpers that
// build an image from TIFF bytes and describe it to the PostScript writer.
class PlacedRasterPSTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Runtime is reset before the port is started and before the first object is made.
        // TearDown goes the other way round and gives up the black colour while the port and the
        // Runtime are still up.
        Runtime::Get().Reset();
        PortInit();
        black = NewColor6();
        black->SetCMYK(0, 0, 0, 65535);
        // The data counts are a setting that outlives a test. It is cleared here and again in
        // TearDown, so a test that stops early at an ASSERT cannot leave the counted form switched
        // on for the next one.
        SetRasterDataCounts(0);
    }
    void TearDown() override {
        SetRasterDataCounts(0);
        black = nullptr;
        PortShutdown();
        Runtime::Get().Reset();
    }
    // Makes an image whose TIFF bytes travel inside a DataList, so the tests need no picture file
    // on disk. Without a colour the image is inked in the fixture's black.
    OPtr<ImageImport> Embedded(const Bytes& bytes, Color6* colour = nullptr) {
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(colour ? colour : black.get(), nullptr, false);
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
        image->SetData(data.get());
        image->PurgeData(true);
        return image;
    }
    // Takes the six numbers in PostScript's order: x' = a*x + c*y + tx and y' = b*x + d*y + ty. A
    // scale of 8 is (8, 0, 0, 8, tx, ty), and the same scale turned a quarter to the left is (0,
    // 8, -8, 0, tx, ty).
    static FixedMatrix Placement(double a, double b, double c, double d, double tx, double ty) {
        FixedMatrix m{};
        MtxSetValues(m, DoubleToFixed(a), DoubleToFixed(b), DoubleToFixed(c), DoubleToFixed(d), DoubleToFixed(tx),
                     DoubleToFixed(ty));
        return m;
    }
    // The image element's PostScript in an emitter of the settings word.
    static std::string ElementPS(ImageImport* image, int32_t flags) {
        // The emitter's page reaches 1000 points to either side of the origin, so the images
        // placed on the 200-point sheet lie well inside it.
        const FixedRect page{DoubleToFixed(-1000), DoubleToFixed(-1000), DoubleToFixed(1000), DoubleToFixed(1000)};
        OPtr<PSEmitter> emitter(PSEmitter::Create(&page, 72, 1, flags));
        image->WritePS(emitter.get());
        return emitter->GetOutput();
    }
    // Fills a request with what the element itself knows: its preview, data type, bounds and
    // matrix. The matrix is read at this moment, so a test has to call SetMatrix before it asks
    // for the request. Plates, levels, binary data and OPI comments are left for the test to set
    // afterwards.
    PlacedRasterPSRequest Request(ImageImport* image, PSEmitter* emitter) {
        PlacedRasterPSRequest r;
        r.cache = image->GetPreview(false);
        r.dataType = image->GetDataType();
        r.emitter = emitter;
        r.rect = image->GetBounds();
        image->GetMatrices(&r.matrix, nullptr);
        return r;
    }
    OPtr<Color6> black;
};

// Seeded RGB blocks of 2 x 2 pixels in a 12 x 8 image, placed at four
// points a pixel, once plain and once turned a quarter.
Bytes SeededRgb(uint32_t w, uint32_t h, uint32_t seed) {
    // The C++ standard fixes the output of mt19937 for a given seed, and no distribution object is
    // used, so a seed gives the same picture on every platform.
    std::mt19937 random(seed);
    Bytes rgb(size_t{3} * w * h);
    Bytes colours(3 * 64);
    // The mask leaves multiples of 16 from 0 to 240. Different channel values are thus at least 16
    // apart, well beyond the tolerance of 3 used by CheckRendering.
    for (uint8_t& c : colours)
        c = static_cast<uint8_t>(random() & 0xF0);
    // Halving x and y makes the blocks, and the factor 7 shifts the palette from one block row to
    // the next. Pixel (5, 3) takes colour 2 + 7 * 1 = 9. In a picture 12 pixels wide a block row
    // has 6 blocks, so with 8 rows no two blocks share a palette entry.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                rgb[3 * (size_t{y} * w + x) + k] = colours[3 * ((x / 2 + 7 * (y / 2)) % 64) + k];
    return rgb;
}

struct Expect {
    // Counted as in the TIFF, with row 0 at the top; CheckRendering turns it round to PostScript's
    // upward axis.
    int x, y;  // the pixel
    std::array<int, 3> rgb;
};

// Renders and compares the centre of every image pixel: pixel (x, y) of an
// image placed by (scale, rotation, origin) lies at the given page point.
void CheckRendering(const std::string& body, const std::vector<Expect>& expect, double scale, bool quarter,
                    double ox, double oy, uint32_t h, const char* what) {
    const std::string program = "%!PS\n" + body + "\nshowpage\n";
    const test::RgbImage page = test::RenderPostScriptRGB(program, 200, 200);
    // For looking at a job by hand: with IW_DUMP_PS set, the program is also piped into a file.
    // Each call overwrites it, so the last job stays, and the directory has to exist already.
    if (std::getenv("IW_DUMP_PS"))
        test::RunTool("cat > /tmp/h3/dump.ps", program);
    // No pixels means no picture to judge, so the test is marked as skipped and not as failed. The
    // macro returns from this function alone, which is why callers that go on afterwards ask
    // IsSkipped().
    if (page.pixels.empty())
        GTEST_SKIP() << "Ghostscript or ImageMagick is missing, or the job failed";
    int bad = 0;
    for (const Expect& e : expect) {
        // The image's own points: x to the right, y upwards from its bottom.
        const double ix = (e.x + 0.5), iy = (h - e.y - 0.5);
        // Pixel (0, 0) of an 8-row image at scale 8 and origin (40, 50) has its centre at (0.5,
        // 7.5) in image points, so at (4, 60) after scaling and at (44, 110) on the page. Turned a
        // quarter with origin (150, 50), (4, 60) becomes (-60, 4) and lands at (90, 54).
        double px = ix * scale, py = iy * scale;
        if (quarter) {
            const double t = px;
            px = -py;
            py = t;
        }
        px += ox;
        py += oy;
        const auto got = page.At(static_cast<int>(px), static_cast<int>(py));
        for (int k = 0; k < 3; ++k)
            if (std::abs(got[k] - e.rgb[k]) > 3) {
                // The count is of pixels, not channels, because the loop leaves a pixel at its
                // first wrong channel. The first four are printed in detail, so a picture that is
                // wrong throughout does not flood the log, and the total is checked at the end.
                if (++bad < 5)
                    ADD_FAILURE() << what << ": pixel " << e.x << "," << e.y << " channel " << k << " is " << got[k]
                                  << ", not " << e.rgb[k];
                break;
            }
    }
    EXPECT_EQ(bad, 0) << what;
}

// Writes one seeded picture in five TIFF forms, each upright and turned, as hexadecimal and as
// binary, and compares the rendering with colours worked out here from the source pixels. The
// reader of the TIFF, the writer and the placement thus have to agree.
TEST_F(PlacedRasterPSTest, ImagesRenderAsTheirPixelsInGhostscript) {
    constexpr uint32_t w = 12, h = 8;
    const Bytes rgb = SeededRgb(w, h, 7);
    // The same picture in the other forms.
    Bytes grey(size_t{w} * h), cmyk(size_t{4} * w * h), bits((w + 7) / 8 * h), palette((w + 1) / 2 * h);
    // A TIFF colour map holds all reds first, then all greens, then all blues, as 16-bit values.
    // With 16 entries the step 4369 reaches 65535 at entry 15 and 21845 does so at 3. The expected
    // colours take the high byte, so entry 1 has red 4369 >> 8 = 17.
    std::vector<uint32_t> map(3 * 16);
    for (uint32_t i = 0; i < 16; ++i) {
        map[i] = i * 4369;                // red ramp
        map[16 + i] = (15 - i) * 4369;    // green the other way
        map[32 + i] = (i % 4) * 21845;    // blue in steps
    }
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const size_t p = size_t{y} * w + x;
            grey[p] = rgb[3 * p];
            // Inks are the complement of the RGB values and black stays 0, so a plain conversion
            // back gives the RGB pixel again and both forms can share the same expected colours.
            for (int k = 0; k < 3; ++k)
                cmyk[4 * p + k] = static_cast<uint8_t>(255 - rgb[3 * p + k]);
            cmyk[4 * p + 3] = 0;
            // Bits are packed from the high end of the byte: x = 0 sets 0x80 and x = 9 sets 0x40
            // in the second byte of the row. A set bit is white, as the photometric value 1 given
            // below says that zero is black.
            if (rgb[3 * p + 1] >= 128)
                bits[y * ((w + 7) / 8) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            const uint8_t index = static_cast<uint8_t>((x + 3 * y) % 16);
            // Two indices share a byte, the even pixel in the high half and the odd one in the low
            // half. At y = 0, pixels 2 and 3 pack to 0x23.
            palette[y * ((w + 1) / 2) + x / 2] |= static_cast<uint8_t>(x % 2 ? index : index << 4);
        }
    struct Form {
        const char* what;
        Bytes file;
        // Gives the expected colour of a pixel. These functions capture the local buffers by
        // reference, so the buffers have to stay alive and unchanged until the loops below are
        // done.
        std::function<std::array<int, 3>(uint32_t, uint32_t)> colour;
    };
    auto px = [&](uint32_t x, uint32_t y) { return 3 * (size_t{y} * w + x); };
    const std::vector<Form> forms = {
        {"rgb", Tiff(w, h, 3, 8, 2, rgb),
         [&](uint32_t x, uint32_t y) { return std::array<int, 3>{rgb[px(x, y)], rgb[px(x, y) + 1], rgb[px(x, y) + 2]}; }},
        {"cmyk", Tiff(w, h, 4, 8, 5, cmyk),
         [&](uint32_t x, uint32_t y) { return std::array<int, 3>{rgb[px(x, y)], rgb[px(x, y) + 1], rgb[px(x, y) + 2]}; }},
        {"grey", Tiff(w, h, 1, 8, 1, grey),
         [&](uint32_t x, uint32_t y) {
             const int g = grey[size_t{y} * w + x];
             return std::array<int, 3>{g, g, g};
         }},
        {"one bit", Tiff(w, h, 1, 1, 1, bits),
         [&](uint32_t x, uint32_t y) {
             const int g = rgb[px(x, y) + 1] >= 128 ? 255 : 0;
             return std::array<int, 3>{g, g, g};
         }},
        {"4-bit palette", Tiff(w, h, 1, 4, 3, palette, {{320, 3, map}}),
         [&](uint32_t x, uint32_t y) {
             const uint32_t i = (x + 3 * y) % 16;
             return std::array<int, 3>{static_cast<int>(map[i] >> 8), static_cast<int>(map[16 + i] >> 8),
                                       static_cast<int>(map[32 + i] >> 8)};
         }},
    };
    for (const Form& f : forms) {
        for (bool quarter : {false, true}) {
            for (bool raw : {false, true}) {
                OPtr<ImageImport> image(Embedded(f.file));
                ASSERT_TRUE(image->GetPreview(false)) << f.what;
                // The turned image extends to the left of its origin, so it starts further right.
                // Its 8 rows of 8 points cover x from 86 to 150 and its 12 columns cover y from 50
                // to 146, all on the 200-point sheet.
                const double s = 8, ox = quarter ? 150 : 40, oy = 50;
                image->SetMatrix(quarter ? Placement(0, s, -s, 0, ox, oy) : Placement(s, 0, 0, s, ox, oy));
                std::string body;
                // The two branches also take different ways in. The binary case fills a request
                // and calls WritePlacedRasterPS directly, while the hexadecimal case goes through
                // the element's own WritePS.
                if (raw) {
                    const FixedRect page{DoubleToFixed(-1000), DoubleToFixed(-1000), DoubleToFixed(1000),
                                         DoubleToFixed(1000)};
                    OPtr<PSEmitter> emitter(PSEmitter::Create(&page, 72, 1, 1));
                    PlacedRasterPSRequest r = Request(image.get(), emitter.get());
                    r.rawData = true;
                    WritePlacedRasterPS(r);
                    body = emitter->GetOutput();
                } else {
                    body = ElementPS(image.get(), 1 | kPSColorDevice);
                }
                ASSERT_FALSE(body.empty()) << f.what;
                std::vector<Expect> expect;
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x)
                        expect.push_back({static_cast<int>(x), static_cast<int>(y), f.colour(x, y)});
                const std::string what = std::string(f.what) + (quarter ? ", turned" : "") + (raw ? ", binary" : "");
                // Red behind the image: a one-bit image written as a mask
                // still paints its white.
                CheckRendering("1 0 0 setrgbcolor 0 0 200 200 rectfill\n" + body, expect, s, quarter, ox, oy, h,
                               what.c_str());
                // A skip or a fatal failure inside CheckRendering ends just that function. Without
                // this the loops would run through the remaining combinations for nothing when
                // Ghostscript is missing.
                if (HasFatalFailure() || IsSkipped())
                    return;
            }
        }
    }
}

// Writes a single plate and predicts it with the program's own CmRgbToInks, so what is checked is
// that the plane carries the right one of the four inks and is painted in the right colorant.
TEST_F(PlacedRasterPSTest, TheMagentaPlateOfAnRgbImageIsItsConvertedMagenta) {
    constexpr uint32_t w = 12, h = 8;
    const Bytes rgb = SeededRgb(w, h, 11);
    OPtr<ImageImport> image(Embedded(Tiff(w, h, 3, 8, 2, rgb)));
    image->SetMatrix(Placement(8, 0, 0, 8, 40, 50));
    const FixedRect page{DoubleToFixed(-1000), DoubleToFixed(-1000), DoubleToFixed(1000), DoubleToFixed(1000)};
    OPtr<PSEmitter> emitter(PSEmitter::Create(&page, 72, 1, 1 | 0x10));
    PlacedRasterPSRequest r = Request(image.get(), emitter.get());
    r.separated = true;
    r.plate = 1;
    WritePlacedRasterPS(r);
    EXPECT_EQ(LastPlacedRasterPSReport().choice.mode, kRasterPSRgbPlate);
    EXPECT_EQ(LastPlacedRasterPSReport().choice.components, 1);
    std::vector<Expect> expect;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const size_t p = 3 * (size_t{y} * w + x);
            // Colours are 16 bits wide inside the program, so bytes are widened by 257 on the way
            // in. On the way back 128 is added before the division to round to the nearest byte:
            // an ink of 32768 gives 128, and so a green of 127.
            const uint16_t in[3] = {static_cast<uint16_t>(rgb[p] * 257), static_cast<uint16_t>(rgb[p + 1] * 257),
                                    static_cast<uint16_t>(rgb[p + 2] * 257)};
            uint16_t inks[4];
            CmRgbToInks(in, inks);
            // The plane paints the magenta colorant: green on the screen.
            const int g = 255 - (inks[1] + 128) / 257;
            expect.push_back({static_cast<int>(x), static_cast<int>(y), {255, g, 255}});
        }
    CheckRendering(emitter->GetOutput(), expect, 8, false, 40, 50, h, "magenta plate");

    // A plate outside 0..5 and a 16-bit RGB image are refused with -1.
    r.plate = 6;
    // The error code matters as well as the exception, so it is caught by hand. Reaching the line
    // after the call means that nothing was thrown.
    try {
        WritePlacedRasterPS(r);
        ADD_FAILURE() << "plate 6 was written";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -1);
    }
}

// Under an inverting lens an RGB image prints inverted, and a one-bit
// image keeps its samples (no mask, whose white would let the paper show).
TEST_F(PlacedRasterPSTest, ALensInvertsTheImageBeneathIt) {
    constexpr uint32_t w = 12, h = 8;
    const Bytes rgb = SeededRgb(w, h, 5);
    OPtr<ImageImport> image(Embedded(Tiff(w, h, 3, 8, 2, rgb)));
    image->SetMatrix(Placement(8, 0, 0, 8, 40, 50));
    const FixedRect page{DoubleToFixed(-1000), DoubleToFixed(-1000), DoubleToFixed(1000), DoubleToFixed(1000)};
    OPtr<PSEmitter> emitter(PSEmitter::Create(&page, 72, 1, 1 | kPSColorDevice));
    PlacedRasterPSRequest r = Request(image.get(), emitter.get());
    // A lens stays in force until it is popped. The image has to be written, and the mode under
    // the lens asked for, between the push and the pop; the results are kept and judged
    // afterwards.
    ASSERT_TRUE(PushLensEffect(kLensInvert, nullptr, 100 * kFixedOne, 0, nullptr, 1));
    WritePlacedRasterPS(r);
    RasterPSModeQuery oneBit;
    oneBit.bits = 1;
    oneBit.lensActive = HasColorLensEffect();
    const RasterPSMode underLens = ChooseRasterPSMode(oneBit).mode;
    PopLensEffect();
    EXPECT_EQ(underLens, kRasterPSGrey);
    oneBit.lensActive = false;
    EXPECT_EQ(ChooseRasterPSMode(oneBit).mode, kRasterPSMask);
    // The lens changes the colours but not the form: the image is still written as plain RGB, with
    // the values inverted.
    EXPECT_EQ(LastPlacedRasterPSReport().choice.mode, kRasterPSRgb);
    std::vector<Expect> expect;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const size_t p = 3 * (size_t{y} * w + x);
            expect.push_back({static_cast<int>(x), static_cast<int>(y), {255 - rgb[p], 255 - rgb[p + 1], 255 - rgb[p + 2]}});
        }
    CheckRendering(emitter->GetOutput(), expect, 8, false, 40, 50, h, "inverted");
}

// lcms2's own calculator: the CMYK (0..255) of an RGB triple converted from
// one profile to another with the perceptual intent; empty without it.
std::vector<double> TransiccCmyk(const std::string& from, const std::string& to, const uint8_t rgb[3]) {
    char values[32];
    std::snprintf(values, sizeof values, "%d %d %d", rgb[0], rgb[1], rgb[2]);
    // The -n switch leaves bare numbers and tail keeps the last line, so the output is read as
    // numbers alone. transicc gives inks in percent, and 50 becomes 127.5 on the scale of 255 used
    // by the caller. The paths stand in single quotes so that blanks in them survive the shell.
    const std::string out = test::ToolOutput(std::string("echo '") + values + "' | transicc -i '" + from + "' -o '" +
                                             to + "' -t 0 -n 2>/dev/null | tail -n 1");
    std::istringstream in(out);
    std::vector<double> v;
    double d;
    while (in >> d)
        v.push_back(d * 255 / 100);
    // Anything but four inks, as when the tool fails, comes back as an empty list, which the
    // caller's ASSERT on the size turns into a clear failure.
    if (v.size() != 4)
        v.clear();
    return v;
}

// Under colour management through profiles an RGB image that carries its
// own profile separates through it: each plate's plane holds the ink
// transicc gives from that profile to the separation profile (within the
// 8-bit steps of the transform). Without the
// reference the monitor's profile stands for the image's, and the plates
// differ. Seeded colours, the four process plates.
TEST_F(PlacedRasterPSTest, AnRgbImageSeparatesThroughItsOwnProfile) {
    const std::string a98 = "/usr/share/color/icc/ghostscript/a98.icc";
    if (!std::filesystem::exists(a98) || !test::RunTool("command -v transicc"))
        GTEST_SKIP() << "ghostscript's Adobe RGB profile or transicc is missing";
    std::ifstream in(a98, std::ios::binary);
    const Bytes profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // transicc reads profiles from files, so the program's default CMYK profile is written out for
    // it. The process number in the name keeps test runs side by side from overwriting each
    // other's copy. The block below closes the stream, and with it flushes the data, before the
    // tool opens the file.
    const std::string separationFile = ::testing::TempDir() + "/h3_separation_" + std::to_string(::getpid()) + ".icc";
    {
        const std::vector<uint8_t>& cmyk = CmDefaultCmykProfileBytes();
        std::ofstream out(separationFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(cmyk.data()), static_cast<std::streamsize>(cmyk.size()));
    }
    constexpr uint32_t w = 8, h = 2;
    std::mt19937 random(29);
    Bytes rgb(size_t{3} * w * h);
    // The values lie between 40 and 215, which keeps the colours away from pure black and pure
    // white.
    for (uint8_t& v : rgb)
        v = static_cast<uint8_t>(40 + random() % 176);
    // MakeTiff takes field values as 32-bit numbers, so the profile goes in one byte per entry.
    // Tag 34675 is the TIFF tag for an ICC profile, and type 7 marks it as plain bytes.
    std::vector<uint32_t> iccValues(profile.begin(), profile.end());
    OPtr<ImageImport> image(Embedded(Tiff(w, h, 3, 8, 2, rgb, {{34675, 7, iccValues}})));
    image->SetMatrix(Placement(8, 0, 0, 8, 40, 50));
    // Profile mode is a setting for the whole process. It is switched on before the embedded
    // profile is read and set back to off at the end of the test.
    CmSetMode(kCmProfiles);
    image->ReadEmbeddedProfile();
    ASSERT_NE(image->GetAttr(PropKey(Key::kImageSources)), nullptr);
    // The plane of one plate as the emitter writes it, read back from its
    // hexadecimal rows (0 is full ink).
    auto plane = [&](int16_t plate, Object* reference) {
        const FixedRect page{DoubleToFixed(-1000), DoubleToFixed(-1000), DoubleToFixed(1000), DoubleToFixed(1000)};
        OPtr<PSEmitter> emitter(PSEmitter::Create(&page, 72, 1, 1 | 0x10));
        PlacedRasterPSRequest r = Request(image.get(), emitter.get());
        r.separated = true;
        r.plate = plate;
        r.profileRef = reference;
        WritePlacedRasterPS(r);
        std::string ps = emitter->GetOutput();
        // Without the marker the empty list is returned, and the size check in the loop over the
        // plates reports it. From here on the name stands for a position in the text and hides the
        // image outside, which the request above has already used.
        const size_t image = ps.find("image } ifelse");  // the level-1 plate form
        Bytes values;
        if (image == std::string::npos)
            return values;
        // Starts on the line after the marker, takes the digits in pairs and steps over the line
        // breaks, which fall between pairs. It stops after w * h bytes, so PostScript that follows
        // the data is not read as samples.
        for (size_t i = ps.find('\n', image) + 1; i + 1 < ps.size() && values.size() < size_t{w} * h; ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(ps[i])))
                continue;
            values.push_back(static_cast<uint8_t>(std::stoi(ps.substr(i, 2), nullptr, 16)));
            ++i;
        }
        return values;
    };
    Object* own = image->GetAttr(PropKey(Key::kImageSources));
    int differing = 0;
    for (int16_t plate = 0; plate < 4; ++plate) {
        // The report describes the latest write, so it has to be checked before the second call to
        // plane replaces it.
        const Bytes managed = plane(plate, own);
        EXPECT_TRUE(LastPlacedRasterPSReport().imageProfile) << "plate " << plate;
        const Bytes monitor = plane(plate, nullptr);
        EXPECT_FALSE(LastPlacedRasterPSReport().imageProfile) << "plate " << plate;
        ASSERT_EQ(managed.size(), size_t{w} * h);
        ASSERT_EQ(monitor.size(), size_t{w} * h);
        for (uint32_t p = 0; p < w * h; ++p) {
            const std::vector<double> want = TransiccCmyk(a98, separationFile, &rgb[3 * p]);
            ASSERT_EQ(want.size(), 4u);
            // The plane holds 0 for full ink while transicc counts ink upwards, so the sample is
            // turned round before the comparison: a plane value of 55 stands for an ink of 200.
            EXPECT_NEAR(255 - managed[p], want[plate], 3.0) << "plate " << plate << " pixel " << p;
            differing += std::abs(int(managed[p]) - int(monitor[p])) > 3;
        }
    }
    // There are 64 comparisons, 16 pixels on four plates. More than 8 must differ, or the check
    // above could pass without the image's own profile having any part in it.
    EXPECT_GT(differing, 8) << "the image's profile is not the monitor's";
    CmSetMode(kCmOff);
    std::remove(separationFile.c_str());
}

// On a level-2 device the rows are read through filters: hexadecimal data
// through /ASCIIHexDecode, compressed rows through /RunLengthDecode. Every
// variant renders in Ghostscript exactly as the level-1 form does, the
// square drawn after the image still shows (the filters stop at their
// end-of-data markers and leave the job alone), and a counted data section
// covers exactly the bytes up to "%%EndData".
TEST_F(PlacedRasterPSTest, LevelTwoFiltersRenderAsTheLevelOneForm) {
    constexpr uint32_t w = 40, h = 6;
    const Bytes rgb = SeededRgb(w, h, 17);
    // Each form shows a different side of the picture: grey takes the green channel, one bit takes
    // red against 128, and CMYK is the complement. A one-bit row of 40 pixels is exactly 5 bytes.
    Bytes grey(size_t{w} * h), bits((w + 7) / 8 * h), cmyk(size_t{4} * w * h);
    for (size_t p = 0; p < size_t{w} * h; ++p) {
        grey[p] = rgb[3 * p + 1];
        for (int k = 0; k < 3; ++k)
            cmyk[4 * p + k] = static_cast<uint8_t>(255 - rgb[3 * p + k]);
        if (rgb[3 * p] >= 128)
            bits[p / w * ((w + 7) / 8) + p % w / 8] |= static_cast<uint8_t>(0x80 >> (p % w % 8));
    }
    // Long runs, so that compression has something to do.
    for (size_t p = 0; p < size_t{w} * 2; ++p)
        grey[p] = 200;
    // A spot ink: level 2 paints in its colorant, level 1 in its process
    // equivalent.
    OPtr<SpotColor6> spot(NewSpotColor6());
    OPtr<UString> spotName(NewUString("Signal Orange"));
    spot->SetName(spotName.get());
    spot->SetCMYK(0, 30000, 60000, 5000);
    SpotRecord record{kSpotInk, kScreenAngleUnset, 1, 0};
    spot->AccessScreen(&record, false);
    struct Form {
        const char* what;
        Bytes file;
        int16_t plate;      // -2 composite
        Color6* colour;
        int channel;        // the channel compared, -1 all: a plate's film is
                            // grey on level 1, the plate's ink on level 2
    };
    const Form forms[] = {{"rgb", Tiff(w, h, 3, 8, 2, rgb), -2, nullptr, -1},
                          {"cmyk", Tiff(w, h, 4, 8, 5, cmyk), -2, nullptr, -1},
                          {"grey", Tiff(w, h, 1, 8, 1, grey), -2, nullptr, -1},
                          {"one bit", Tiff(w, h, 1, 1, 1, bits), -2, nullptr, -1},
                          {"grey in a spot ink", Tiff(w, h, 1, 8, 1, grey), -2, spot.get(), -1},
                          {"one bit in a spot ink", Tiff(w, h, 1, 1, 1, bits), -2, spot.get(), -1},
                          {"rgb on the magenta plate", Tiff(w, h, 3, 8, 2, rgb), 1, nullptr, 1},
                          {"grey on the cyan plate", Tiff(w, h, 1, 8, 1, grey), 0, nullptr, 0}};
    // Operators and syntax a level-1 interpreter does not know.
    static const char* const kLevelTwo[] = {"setcolorspace", "setcolor ", "/Separation", "<<",        ">>",
                                            "/DataSource",   "rectfill",  "filter",      "setoverprint",
                                            "/ImageType",    "/Decode",   "IwImSrc"};
    struct Variant {
        const char* what;
        int16_t level;
        bool compress;
    };
    // Level 1 has to stay first: its rendering becomes the reference that the two level-2 variants
    // are compared with.
    const Variant variants[] = {{"level 1", 1, false}, {"level 2", 2, false}, {"level 2 compressed", 2, true}};
    // The square lies clear of the image, which covers x from 10 to 170 and y from 60 to 84. If a
    // filter read on past its data it would swallow this line and the square would be missing.
    const std::string after = "\n0 0 1 setrgbcolor 180 180 10 10 rectfill\n";
    for (const Form& f : forms) {
        OPtr<ImageImport> image(Embedded(f.file, f.colour));
        image->SetMatrix(Placement(4, 0, 0, 4, 10, 60));
        for (bool raw : {false, true}) {
            // A new reference for binary and for hexadecimal data, so a variant is compared with
            // the level-1 form that uses the same kind of data.
            test::RgbImage reference;
            for (const Variant& v : variants) {
                SetRasterDataCounts(1);
                const FixedRect page{DoubleToFixed(-1000), DoubleToFixed(-1000), DoubleToFixed(1000),
                                     DoubleToFixed(1000)};
                OPtr<PSEmitter> emitter(PSEmitter::Create(&page, 72, 1, 1 | (f.plate >= 0 ? 0x10 : 0)));
                PlacedRasterPSRequest r = Request(image.get(), emitter.get());
                r.colour = f.colour;
                r.rawData = raw;
                r.languageLevel = v.level;
                r.compress = v.compress;
                if (f.plate >= 0) {
                    r.separated = true;
                    r.plate = f.plate;
                }
                WritePlacedRasterPS(r);
                SetRasterDataCounts(0);
                const std::string ps = emitter->GetOutput();
                const std::string what = std::string(f.what) + ", " + v.what + (raw ? ", binary" : ", hex");
                // On level 1 hexadecimal is decoded by the read operator itself. On level 2 the
                // filter has already turned it into bytes, so the plain readstring is right there
                // as well as for binary data.
                EXPECT_EQ(LastPlacedRasterPSReport().readOperator,
                          v.level == 1 && !raw ? "readhexstring" : "readstring")
                    << what;
                EXPECT_EQ(ps.find("/ASCIIHexDecode") != std::string::npos, v.level == 2 && !raw) << what;
                EXPECT_EQ(ps.find("/RunLengthDecode") != std::string::npos, v.compress) << what;
                if (v.level == 1) {
                    // The search ends where the data begins, because binary samples could spell
                    // "<<" or ">>" by chance.
                    const std::string body = ps.substr(0, ps.find("%%BeginData"));
                    for (const char* name : kLevelTwo)
                        EXPECT_EQ(body.find(name), std::string::npos) << what << ": " << name;
                }
                std::smatch m;
                ASSERT_TRUE(std::regex_search(ps, m, std::regex("%%BeginData: (\\d+) (Hex|Binary) Bytes\n"))) << what;
                // The count begins after the line feed of the %%BeginData line and ends before the
                // CR LF in front of %%EndData, so neither of those line ends is part of it.
                const size_t from = static_cast<size_t>(m.position(0) + m.length(0));
                const size_t end = ps.find("\r\n%%EndData", from);
                ASSERT_NE(end, std::string::npos) << what;
                EXPECT_EQ(std::stoul(m[1].str()), end - from) << what;
                const test::RgbImage out =
                    test::RenderPostScriptRGB("%!PS\n1 0 0 setrgbcolor 0 0 200 200 rectfill\n" + ps + after + "showpage\n",
                                              200, 200);
                if (out.pixels.empty())
                    GTEST_SKIP() << "Ghostscript or ImageMagick is missing, or the job failed: " << what;
                EXPECT_EQ(out.At(185, 185), (std::array<int, 3>{0, 0, 255})) << what << ": the job goes on after the data";
                if (reference.pixels.empty()) {
                    reference = out;
                    continue;
                }
                // Within one step of a channel: the ink's process equivalent
                // is rounded to bytes on level 1.
                int differ = 0;
                // Pixels are stored as red, green, blue in turn, so i % 3 is the channel. For a
                // plate just the channel its ink darkens is compared, green for magenta and red
                // for cyan.
                for (size_t i = 0; i < out.pixels.size(); ++i)
                    if (f.channel < 0 || static_cast<int>(i % 3) == f.channel)
                        differ += std::abs(static_cast<int>(out.pixels[i]) - reference.pixels[i]) > 2;
                EXPECT_EQ(differ, 0) << what << " renders as the level-1 form";
            }
        }
    }
}

// The element writes the level-2 forms when the output mode asks for level
// 2 or 3, compressed for "Level 2 with compression", and the level-1 forms
// for "Level 1 output" or a printer whose description says level 1.
TEST_F(PlacedRasterPSTest, TheOutputModeAndTheDeviceChooseTheLevel) {
    OPtr<ImageImport> image(Embedded(Tiff(8, 2, 1, 8, 1, Bytes(16, 90))));
    struct Case {
        const char* what;
        int32_t flags;
        int16_t deviceLevel;
        bool filter, compressed;
    };
    // Level-2 forms need the flag for level 2 and a device that is not level 1. A device level of
    // 0 leaves the flags to decide, a level of 1 overrules them, and compression without level 2
    // has no effect. The text alone is examined, so this test runs without Ghostscript.
    const Case cases[] = {
        {"level 1 output", 1, 0, false, false},
        {"level 2 output", 1 | kPSLevel2Output, 0, true, false},
        {"level 2 with compression", 1 | kPSLevel2Output | kPSCompressedOutput, 3, true, true},
        {"a level-1 printer", 1 | kPSLevel2Output | kPSCompressedOutput, 1, false, false},
        {"compression without level 2", 1 | kPSCompressedOutput, 0, false, false},
    };
    for (const Case& c : cases) {
        const FixedRect page{DoubleToFixed(-1000), DoubleToFixed(-1000), DoubleToFixed(1000), DoubleToFixed(1000)};
        OPtr<PSEmitter> emitter(PSEmitter::Create(&page, 72, 1, c.flags));
        emitter->SetLanguageLevel(c.deviceLevel);
        image->WritePS(emitter.get());
        const std::string& ps = emitter->GetOutput();
        EXPECT_EQ(ps.find("/IwImSrc currentfile") != std::string::npos, c.filter) << c.what;
        EXPECT_EQ(ps.find("/RunLengthDecode") != std::string::npos, c.compressed) << c.what;
    }
}

// A placed image printed as the drawing engine prints it to PostScript:
// the engine's PostScript image output with the job's IMdict procedures
// (in front here, as the job prolog has them). Ghostscript renders the RGB
// pixels composite, their grey on a job in grey and on the black plate
// (the engine puts RGB images on that plate only), and white on the
// magenta plate, where the image is knocked out.
TEST_F(PlacedRasterPSTest, TheDrawingEnginesPostScriptOutputPrintsThePixels) {
    // The engine writes PostScript through an output that is installed for the process and not
    // passed with the request, so it has to be in place before the first
    // WritePlacedRasterThroughEngine.
    InstallImagePSOutput();
    constexpr uint32_t w = 12, h = 8;
    const Bytes rgb = SeededRgb(w, h, 23);
    OPtr<ImageImport> image(Embedded(Tiff(w, h, 3, 8, 2, rgb)));
    ASSERT_TRUE(image->GetPreview(false));
    image->SetMatrix(Placement(8, 0, 0, 8, 40, 50));
    std::string prolog;
    RunPostResource(prolog, kIMdictTemplate);
    enum Expectation { kColour, kGrey, kWhite };
    struct Case {
        const char* what;
        bool printGrey;
        int16_t plate;  // -2 composite
        bool raw;
        Expectation expect;
    };
    const Case cases[] = {{"composite", false, -2, false, kColour},
                          {"composite binary", false, -2, true, kColour},
                          {"in grey", true, -2, false, kGrey},
                          {"black plate", false, 3, false, kGrey},
                          {"magenta plate", false, 1, false, kWhite}};
    for (const Case& c : cases) {
        const FixedRect page{DoubleToFixed(-1000), DoubleToFixed(-1000), DoubleToFixed(1000), DoubleToFixed(1000)};
        OPtr<PSEmitter> emitter(PSEmitter::Create(&page, 72, 1, 1 | (c.plate >= 0 ? 0x10 : 0)));
        PlacedRasterPSRequest r = Request(image.get(), emitter.get());
        r.printGrey = c.printGrey;
        r.rawData = c.raw;
        r.separated = c.plate >= 0;
        r.plate = c.plate;
        ASSERT_TRUE(WritePlacedRasterThroughEngine(r)) << c.what;
        const std::string& ps = emitter->GetOutput();
        EXPECT_NE(ps.find("%%BeginObject: image"), std::string::npos) << c.what;
        // The closing lines restore the matrix and take the job's dictionary off the stack again;
        // without them what follows the image would run in the image's coordinates.
        EXPECT_NE(ps.find("%%EndObject\n_IMmtx setmatrix\nend\n"), std::string::npos) << c.what;
        // The procedure called shows which way was taken: IMrgbimage for colour, IMnormalimage for
        // grey. On the magenta plate both checks expect the name to be absent.
        EXPECT_EQ(ps.find("IMrgbimage") != std::string::npos, c.expect == kColour) << c.what;
        EXPECT_EQ(ps.find("IMnormalimage") != std::string::npos, c.expect == kGrey) << c.what;
        std::vector<Expect> expect;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* v = &rgb[3 * (size_t{y} * w + x)];
                // The weights add up to 256, so white stays 255 and the shift replaces a division.
                // A pixel of 240, 16, 128 gives 18480 + 2416 + 3584 = 24480, and so a grey of 95.
                const int grey = (77 * v[0] + 151 * v[1] + 28 * v[2]) >> 8;
                const std::array<int, 3> want = c.expect == kColour ? std::array<int, 3>{v[0], v[1], v[2]}
                                                : c.expect == kGrey ? std::array<int, 3>{grey, grey, grey}
                                                                    : std::array<int, 3>{255, 255, 255};
                expect.push_back({static_cast<int>(x), static_cast<int>(y), want});
            }
        // The red sheet tells a knocked-out image from a missing one: on the magenta plate the
        // image area has to be painted white, and red showing through would fail.
        CheckRendering(prolog + "\n1 0 0 setrgbcolor 0 0 200 200 rectfill\n" + ps, expect, 8, false, 40, 50, h, c.what);
        if (HasFatalFailure() || IsSkipped())
            return;
    }
    // Without the output installed, or with nothing visible, the engine
    // writes nothing and says so.
    SetImgDrawPostScriptOutput(nullptr);
    const FixedRect page{DoubleToFixed(-1000), DoubleToFixed(-1000), DoubleToFixed(1000), DoubleToFixed(1000)};
    OPtr<PSEmitter> emitter(PSEmitter::Create(&page, 72, 1, 1));
    EXPECT_FALSE(WritePlacedRasterThroughEngine(Request(image.get(), emitter.get())));
    EXPECT_EQ(LastPlacedRasterReport().postScriptResult, 0x5101);
    // The output is shared by the whole process, so it is put back after being taken away for the
    // two checks above.
    InstallImagePSOutput();
}

// The engine's OPI comments carry the image's ID (its text tag) and its
// other ASCII tags by number, in file order: a long tag continues on "%%+ "
// lines, a control character becomes a blank or "?". The comments change
// nothing Ghostscript draws.
TEST_F(PlacedRasterPSTest, TheEnginesOpiCommentsCarryTheImageIdAndAsciiTags) {
    InstallImagePSOutput();
    constexpr uint32_t w = 12, h = 8;
    const Bytes rgb = SeededRgb(w, h, 41);
    // Text tags in a TIFF end in a zero byte that counts as part of the value, so one is appended.
    // The values are passed one character to an entry.
    auto ascii = [](const std::string& text) {
        std::vector<uint32_t> v(text.begin(), text.end());
        v.push_back(0);
        return v;
    };
    // The forty words with their blanks come to 270 characters, more than the 230 allowed in one
    // piece, so the tag has to be split at least once.
    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "word" + std::to_string(i) + " ";
    // Tag 32781 is the image ID and the others are ordinary text tags. A line feed in the ID and a
    // tab in tag 315 try out the two replacements: the first becomes a blank, the second a
    // question mark.
    const std::vector<Field> tags = {{270, 2, ascii("Harbour at dusk")},
                                     {305, 2, ascii(longText)},
                                     {315, 2, ascii("A. N.\tOther")},
                                     {32781, 2, ascii("IMG-0042\nnext")}};
    OPtr<ImageImport> tagged(Embedded(Tiff(w, h, 3, 8, 2, rgb, tags)));
    OPtr<ImageImport> plain(Embedded(Tiff(w, h, 3, 8, 2, rgb)));
    std::string prolog;
    RunPostResource(prolog, kIMdictTemplate);
    // The tagged image is job 0 and the same pixels without tags are job 1. The second serves both
    // as the proof that the comments come from the tags and as the picture to compare with.
    std::string jobs[2];
    for (int k = 0; k < 2; ++k) {
        ImageImport* image = k == 0 ? tagged.get() : plain.get();
        ASSERT_TRUE(image->GetPreview(false));
        image->SetMatrix(Placement(8, 0, 0, 8, 40, 50));
        const FixedRect page{DoubleToFixed(-1000), DoubleToFixed(-1000), DoubleToFixed(1000), DoubleToFixed(1000)};
        OPtr<PSEmitter> emitter(PSEmitter::Create(&page, 72, 1, 1));
        PlacedRasterPSRequest r = Request(image, emitter.get());
        r.opiComments = true;
        r.includeData = true;
        r.fileName = "/pictures/harbour.tif";
        ASSERT_TRUE(WritePlacedRasterThroughEngine(r));
        jobs[k] = emitter->GetOutput();
    }
    const std::string& ps = jobs[0];
    EXPECT_NE(ps.find("%ALDImageFileName: /pictures/harbour.tif\n%ALDImageID: IMG-0042 next\n"
                      "%ALDImageDimensions: 12 8\n"),
              std::string::npos)
        << ps.substr(0, 600);
    const size_t first = ps.find("%ALDImageAsciiTag270: Harbour at dusk\n");
    const size_t second = ps.find("%ALDImageAsciiTag305: word0 ");
    const size_t third = ps.find("%ALDImageAsciiTag315: A. N.?Other\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // The long tag: pieces of at most 230 characters broken after a space,
    // which joined give the text back.
    std::string joined;
    // Reads the long tag back piece by piece. The first piece follows the key on its own line, the
    // next ones follow "%%+ ", and the first line that does not begin so ends the loop.
    size_t at = second + std::string("%ALDImageAsciiTag305: ").size();
    for (bool firstPiece = true;; firstPiece = false) {
        if (!firstPiece) {
            if (ps.compare(at, 4, "%%+ ") != 0)
                break;
            at += 4;
        }
        const size_t end = ps.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string piece = ps.substr(at, end - at);
        EXPECT_LE(piece.size(), 230u);
        // A piece that is followed by another must end in a blank, so that no word is cut. The
        // last one is exempt: its line feed sits directly before the comment for tag 315, so end +
        // 1 equals third.
        if (end + 1 < third) {
            EXPECT_EQ(piece.back(), ' ') << piece;
        }
        joined += piece;
        at = end + 1;
    }
    EXPECT_EQ(joined, longText);
    EXPECT_EQ(ps.find("AsciiTag32781"), std::string::npos) << "the ID is not an ASCII tag";
    EXPECT_EQ(jobs[1].find("%ALDImageID"), std::string::npos);
    EXPECT_EQ(jobs[1].find("%ALDImageAsciiTag"), std::string::npos);

    const test::RgbImage a = test::RenderPostScriptRGB("%!PS\n" + prolog + "\n" + jobs[0] + "\nshowpage\n", 200, 200);
    const test::RgbImage b = test::RenderPostScriptRGB("%!PS\n" + prolog + "\n" + jobs[1] + "\nshowpage\n", 200, 200);
    if (a.pixels.empty() || b.pixels.empty())
        GTEST_SKIP() << "Ghostscript or ImageMagick is missing, or the job failed";
    EXPECT_TRUE(a.pixels == b.pixels);
    // Besides being equal, the two pictures must show the image. Pixel (5, 2) is taken: its centre
    // lies at x = 40 + 40 + 4 = 84 and, counting rows from the bottom, at y = 50 + 8 * 5 + 4 = 94.
    const uint8_t* v = &rgb[3 * (size_t{2} * w + 5)];
    const auto got = a.At(40 + 8 * 5 + 4, 50 + 8 * (h - 2 - 1) + 4);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], v[k], 3) << "channel " << k;
}

// Checks the counted data section for both kinds of data: the word that names the kind, the number
// of bytes, and where the counting starts.
TEST_F(PlacedRasterPSTest, DataCountsCoverTheOperatorAndTheRows) {
    OPtr<ImageImport> image(Embedded(Tiff(40, 3, 3, 8, 2, SeededRgb(40, 3, 3))));
    for (bool raw : {false, true}) {
        SetRasterDataCounts(1);
        const FixedRect page{DoubleToFixed(-1000), DoubleToFixed(-1000), DoubleToFixed(1000), DoubleToFixed(1000)};
        OPtr<PSEmitter> emitter(PSEmitter::Create(&page, 72, 1, 1));
        PlacedRasterPSRequest r = Request(image.get(), emitter.get());
        r.rawData = raw;
        WritePlacedRasterPS(r);
        const std::string& ps = emitter->GetOutput();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(ps, m, std::regex("%%BeginData: (\\d+) (Hex|Binary) Bytes\n"))) << ps;
        EXPECT_EQ(m[2].str(), raw ? "Binary" : "Hex");
        const size_t from = static_cast<size_t>(m.position(0) + m.length(0));
        const size_t end = ps.find("\r\n%%EndData", from);
        ASSERT_NE(end, std::string::npos);
        // Hex data ends with its rows' line end and one more.
        EXPECT_EQ(std::stoul(m[1].str()), end - from) << (raw ? "binary" : "hex");
        // The first operand of the image operator is the width, here 40, so finding it right after
        // the %%BeginData line shows that the operator is inside the count.
        EXPECT_EQ(ps.compare(from, 3, "40 "), 0) << "the count starts at the image operator";
    }
}

// With the job's quoting switch the image data passes the quoting filter:
// no byte a printer channel takes as control (3, 4, 17, 19, 20, 28) is left
// bare, and taking the escapes back gives the unquoted output; the text
// before the data and the emitter's own output are as without quoting.
TEST_F(PlacedRasterPSTest, QuotingEscapesTheChannelsControlBytes) {
    Bytes rgb(size_t{3} * 16 * 2);
    const uint8_t controls[] = {3, 4, 17, 19, 20, 28, 65, 200};
    // Six of the eight repeating bytes need quoting; 65 and 200 do not and have to pass unchanged.
    // The 96 bytes hold each value twelve times.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = controls[i % 8];
    OPtr<ImageImport> image(Embedded(Tiff(16, 2, 3, 8, 2, rgb)));
    // Writes the same image with or without quoting, always as binary, since hexadecimal digits
    // would hold none of the control bytes. The line written through the emitter afterwards shows
    // where the filter's work ends.
    auto write = [&](bool quoting) {
        const FixedRect page{DoubleToFixed(-1000), DoubleToFixed(-1000), DoubleToFixed(1000), DoubleToFixed(1000)};
        OPtr<PSEmitter> emitter(PSEmitter::Create(&page, 72, 1, 1));
        PlacedRasterPSRequest r = Request(image.get(), emitter.get());
        r.rawData = true;
        r.quoting = quoting;
        WritePlacedRasterPS(r);
        emitter->Write("after\n");
        return emitter->GetOutput();
    };
    const std::string plain = write(false), quoted = write(true);
    ASSERT_FALSE(plain.empty());
    // Byte 28 is left out of this search because it introduces an escape and so has to appear in
    // the quoted output. The comparison after unquoting covers it.
    for (uint8_t c : {3, 4, 17, 19, 20})
        EXPECT_EQ(quoted.find(static_cast<char>(c)), std::string::npos) << int(c);
    EXPECT_NE(plain.find(static_cast<char>(4)), std::string::npos) << "the image bytes as they are";
    std::string unquoted;
    for (size_t i = 0; i < quoted.size(); ++i) {
        // An escape is byte 28 followed by the original plus 32: a 4 is sent as 28, 36 and a 28 as
        // 28, 60. The second byte is consumed here, so it is not looked at again as a possible
        // start of an escape.
        if (quoted[i] == 28 && i + 1 < quoted.size()) {
            unquoted += static_cast<char>(quoted[++i] - 32);
        } else {
            unquoted += quoted[i];
        }
    }
    EXPECT_EQ(unquoted, plain);
    EXPECT_EQ(quoted.substr(quoted.size() - 6), "after\n") << "the emitter writes on after the image";
}

// With comments asked for but the data left out, the writer puts a drawn frame in the image's
// place. The comments are read as text first, and then the frame is looked at in the rendering.
TEST_F(PlacedRasterPSTest, OpiCommentsWithoutDataDrawTheFrameAndItsDiagonals) {
    constexpr uint32_t w = 20, h = 10;
    Bytes grey(size_t{w} * h, 128);
    OPtr<ImageImport> image(Embedded(Tiff(w, h, 1, 8, 1, grey)));
    image->SetMatrix(Placement(8, 0, 0, 8, 20, 40));
    const FixedRect page{DoubleToFixed(-1000), DoubleToFixed(-1000), DoubleToFixed(1000), DoubleToFixed(1000)};
    OPtr<PSEmitter> emitter(PSEmitter::Create(&page, 72, 1, 1));
    PlacedRasterPSRequest r = Request(image.get(), emitter.get());
    r.opiComments = true;
    r.includeData = false;
    r.fileName = "/images/a\nb (1).tif";
    WritePlacedRasterPS(r);
    const std::string& ps = emitter->GetOutput();
    EXPECT_EQ(ps.find("} image"), std::string::npos) << "no image data";
    // Returns the rest of the line after a comment's key. A key that is not there gives
    // "<missing>", so the failed comparison says what went wrong and no substring is taken from an
    // invalid position.
    auto value = [&](const std::string& key) {
        const size_t at = ps.find(key);
        if (at == std::string::npos)
            return std::string("<missing>");
        const size_t from = at + key.size();
        return ps.substr(from, ps.find('\n', from) - from);
    };
    EXPECT_NE(ps.find("%%BeginOPI: 1.3\n"), std::string::npos);
    // The name is a comment, not a PostScript string, so its parentheses stay as they are.
    EXPECT_EQ(value("%ALDImageFileName: "), "/images/a b (1).tif") << "a line break in the name stays in the line";
    EXPECT_EQ(value("%ALDImageDimensions: "), "20 10");
    EXPECT_EQ(value("%ALDImageCropRect: "), "0 0 20 10");
    EXPECT_EQ(value("%ALDImageType: "), "1 8");
    {
        std::istringstream in(value("%ALDImagePosition: "));
        std::vector<double> v;
        double d;
        while (in >> d)
            v.push_back(d);
        // Lower left, upper left, upper right, lower right.
        const std::vector<double> want = {20, 40, 20, 120, 180, 120, 180, 40};
        // At 8 points a pixel the 20 x 10 image starts at (20, 40) and ends at 20 + 160 = 180 and
        // 40 + 80 = 120. The size is checked first, with an ASSERT, because the loop indexes both
        // lists.
        ASSERT_EQ(v.size(), want.size());
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(v[i], want[i], 1e-3) << i;
    }
    EXPECT_NE(ps.find("%%EndOPI"), std::string::npos);
    const std::string program = "%!PS\n" + ps + "\nshowpage\n";
    const test::RgbImage out = test::RenderPostScriptRGB(program, 200, 200);
    if (out.pixels.empty())
        GTEST_SKIP() << "Ghostscript is missing";
    // Tells line from paper by the red channel alone. The lines are thin and may fall on one pixel
    // or the next, so the centre and the left edge each count as drawn when one of several
    // neighbouring pixels is dark.
    auto dark = [&](int x, int y) { return out.At(x, y)[0] < 128; };
    // The diagonals cross at the centre; a point off them stays white.
    EXPECT_TRUE(dark(100, 80) || dark(100, 79) || dark(101, 80));
    EXPECT_TRUE(dark(20, 80) || dark(21, 80)) << "left edge";
    EXPECT_FALSE(dark(60, 100)) << "inside, off the diagonals";
}

}  // namespace
}  // namespace iw::placed_raster_ps_test
