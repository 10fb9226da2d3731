// The placed-image drawing engine: options, port records, tiling under the
// memory budget, plates and inks, and pixels drawn into an offscreen bitmap
// compared with ImageMagick's affine distortion of the same image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/ThresholdArray.h"
#include "Core/ImageLib/TiffWriter.h"
#include "Core/Render/ImageDraw.h"
#include "Core/Render/ImageDrawResampler.h"
#include "Core/Render/RasterSurface.h"
#include "support/ExternalTool.h"
#include "support/ImageFiles.h"

namespace iw {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Field;
using test::MakeTiff;

// Adds the two fields that point at the pixels: 273, the strip's offset, and 279, its byte count.
// The offset isn't known until the header has been laid out, so the file is built twice, first
// with offset 0 and then with the measured size. The strip is then appended exactly where the
// header ends. Callers leave 273 and 279 out of their lists and pass all the pixels as one strip.
Bytes TiffWithStrip(std::vector<Field> fields, const Bytes& strip) {
    fields.push_back({273, 4, {0}});
    fields.push_back({279, 4, {static_cast<uint32_t>(strip.size())}});
    // TIFF wants directory entries in ascending tag order, and the two fields just appended may
    // belong before some of the caller's, such as 32775.
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    // The trial build serves only to measure. Offset 0 and the final offset are both one 32-bit
    // value, so filling in the real one leaves the length unchanged and the strip lands at byte
    // size.
    const size_t size = MakeTiff(fields, false).size();
    for (Field& f : fields)
        if (f.tag == 273)
            f.values = {static_cast<uint32_t>(size)};
    Bytes file = MakeTiff(fields, false);
    file.insert(file.end(), strip.begin(), strip.end());
    return file;
}

// An RGB picture of coloured 4 x 4 blocks.
Bytes BlockPicture(uint32_t width, uint32_t height, uint32_t seed) {
    // The standard fixes the sequence of mt19937 for a given seed, so a seed always gives the same
    // 64 colours, and a test can build the picture again or index into it for its expected pixels.
    std::mt19937 random(seed);
    std::vector<uint8_t> colours(3 * 64);
    for (uint8_t& c : colours)
        c = static_cast<uint8_t>(random());
    Bytes rgb(size_t{3} * width * height);
    // The colour index is the block column plus 7 times the block row, modulo 64. Pixel (9, 5)
    // lies in block column 2, row 1, and takes colour 2 + 7 = 9. Blocks side by side are one index
    // apart and blocks above each other seven, so a misplaced row or column usually shows as a
    // different colour.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                rgb[3 * (size_t{y} * width + x) + k] = colours[3 * ((x / 4 + 7 * (y / 4)) % 64) + k];
    return rgb;
}

// Eight bits for each of three samples, photometric 2 (RGB), and rows per strip equal to the
// height, so that the one strip holds the whole picture. The caller supplies 3 * width * height
// bytes; the size isn't checked here.
Bytes RgbTiff(uint32_t width, uint32_t height, const Bytes& rgb) {
    return TiffWithStrip({{256, 4, {width}}, {257, 4, {height}}, {258, 3, {8, 8, 8}}, {262, 3, {2}}, {277, 3, {3}},
                          {278, 4, {height}}},
                         rgb);
}

// A context over a TIFF in memory, opened.
struct Engine {
    // The order of setup matters: the bytes are moved into data before source takes their address,
    // and io is built from the address of source. An Engine therefore has to stay where it was
    // constructed, with data unchanged, and isn't to be copied. The checks are EXPECT because the
    // ASSERT macros return from the function, which a constructor doesn't allow.
    explicit Engine(Bytes bytes) : data(std::move(bytes)) {
        source = {data.data(), data.size()};
        io = MemoryIO(&source);
        EXPECT_EQ(ImgDrawNew(nullptr, &context), 0);
        const uint32_t type = kFileTypeTIF;
        // Preferred and alternative source are the same file here. Both must be set before
        // kOpenSources, which is refused on a context without sources, as the options test below
        // shows.
        EXPECT_EQ(ImgDrawSetOption(context, imgdraw::kPreferredSource, &io), 0);
        EXPECT_EQ(ImgDrawSetOption(context, imgdraw::kAlternativeSource, &io), 0);
        EXPECT_EQ(ImgDrawSetOption(context, imgdraw::kFileType, &type), 0);
        EXPECT_EQ(ImgDrawSetOption(context, imgdraw::kOpenSources, nullptr), 0);
    }
    // The context goes first: members are destroyed after this body, so data, source and io are
    // still alive while the engine disposes of whatever refers to them.
    ~Engine() { ImgDrawDispose(context); }
    // Without a clip the whole destination is the clip. The device context lives only for this
    // call and the port holds a bare pointer to it, so the pixels are read from the target bitmap
    // after the return, never through the port.
    uint16_t Draw(const ImgDrawRect& bounds, const ImgDrawRect& crop, const ImgDrawRect& destination,
                  plat::Bitmap* target, const ImgDrawRect* clip = nullptr) {
        auto dc = plat::DC::onBitmap(*target);
        ImgDrawPort port;
        port.dc = dc.get();
        return ImgDrawToPort(context, bounds, crop, destination, clip ? *clip : destination, port);
    }
    ImgDrawReport Report() {
        ImgDrawReport report;
        ImgDrawGetReport(context, &report);
        return report;
    }
    Bytes data;
    MemoryIOSource source;
    TiffIOContext io;
    Handle context = nullptr;
};

// The mid-grey default doubles as a marker: tests that expect nothing to be drawn at a place look
// for 0x808080 there. Tests whose drawing could itself produce that grey, or that need black
// outside the image, pass another fill.
plat::Bitmap Canvas(int32_t width, int32_t height, uint32_t fill = 0x808080) {
    plat::Bitmap b = plat::Bitmap::create(width, height, 32);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            b.setPixelValue(x, y, fill);
    return b;
}

TEST(ImageDraw, OptionsAreCheckedAndUnusedOnesAccepted) {
    Handle context = nullptr;
    ASSERT_EQ(ImgDrawNew(nullptr, &context), 0);
    // Zero and 16384 are refused while 16383, below, is accepted, which pins the upper limit of a
    // resolution to the exact value.
    for (uint16_t bad : {0, 16384})
        for (int16_t selector : {imgdraw::kHorizontalResolution, imgdraw::kVerticalResolution})
            EXPECT_EQ(ImgDrawSetOption(context, selector, &bad), kImgDrawBadValue) << selector;
    const uint16_t good = 16383;
    EXPECT_EQ(ImgDrawSetOption(context, imgdraw::kVerticalResolution, &good), 0);
    const int32_t value = 7;
    // Selectors the engine has no use for return 0 just like working ones, so a caller can't tell
    // from the result whether an option had any effect.
    for (int16_t unused : {0, 8, 15, 19, 23, 26, 29, 33, 36, 51, 53, 56, 77, 500})
        EXPECT_EQ(ImgDrawSetOption(context, unused, &value), 0) << unused;
    // Stored options of the other outputs.
    for (int16_t stored : {11, 12, 13, 14, 22, 27, 31, 32, 41, 42, 50, 62})
        EXPECT_EQ(ImgDrawSetOption(context, stored, &value), 0) << stored;
    // Two kinds of missing value are covered: for the palette a valid pointer to a null handle,
    // for the clip region a null pointer itself. Opening fails here for another reason: this
    // context was never given a source, whereas Engine passes the same null value and succeeds.
    Handle none = nullptr;
    EXPECT_EQ(ImgDrawSetOption(context, imgdraw::kPalette, &none), kImgDrawBadValue);
    EXPECT_EQ(ImgDrawSetOption(context, imgdraw::kClipRegion, nullptr), kImgDrawBadValue);
    EXPECT_EQ(ImgDrawSetOption(context, imgdraw::kOpenSources, nullptr), kImgDrawBadValue);
    EXPECT_EQ(ImgDrawDispose(context), 0);
}

TEST(ImageDraw, APortRecordOtherThanVportVersionOneDrawsNothing) {
    Engine engine(RgbTiff(8, 8, BlockPicture(8, 8, 1)));
    plat::Bitmap target = Canvas(8, 8);
    auto dc = plat::DC::onBitmap(target);
    // A default-constructed ImgDrawPort is a valid record, which is why Engine::Draw fills in
    // nothing but dc. Each record here spoils one field and keeps a working dc, so the refusal can
    // only come from the name or from the version.
    ImgDrawPort wrongName;
    wrongName.name[0] = 'W';
    wrongName.dc = dc.get();
    ImgDrawPort wrongVersion;
    wrongVersion.version = 2;
    wrongVersion.dc = dc.get();
    const ImgDrawRect r{0, 0, 8, 8};
    EXPECT_EQ(ImgDrawToPort(engine.context, r, r, r, r, wrongName), kImgDrawBadValue);
    EXPECT_EQ(ImgDrawToPort(engine.context, r, r, r, r, wrongVersion), kImgDrawBadValue);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            ASSERT_EQ(target.pixelValue(x, y), 0x808080u);
}

TEST(ImageDraw, AZeroWidthCropDrawsOneColumn) {
    const Bytes rgb = BlockPicture(16, 8, 2);
    Engine engine(RgbTiff(16, 8, rgb));
    plat::Bitmap target = Canvas(10, 8);
    ASSERT_EQ(engine.Draw({0, 0, 16, 8}, {5, 0, 5, 8}, {0, 0, 10, 8}, &target), 0);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            // The height is drawn one to one, so row y of the target shows source row y, and all
            // ten columns repeat source column 5. For y = 2 the bytes start at 3 * (2 * 16 + 5) =
            // 111.
            const uint8_t* p = &rgb[3 * (size_t(y) * 16 + 5)];
            ASSERT_EQ(target.pixelValue(x, y), uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) << x << "," << y;
        }
}

bool MagickAvailable() { return test::ToolAvailable("convert"); }

// The image through ImageMagick's affine distortion (nearest pixel, black
// outside), as 0xRRGGBB values of a width x height canvas.
std::vector<uint32_t> MagickAffine(const Bytes& rgb, uint32_t w, uint32_t h, const double m[6], int32_t width,
                                   int32_t height) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const auto dir = std::filesystem::temp_directory_path() / ("iw_imgdraw_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto in = dir / "in.ppm", out = dir / "out.ppm";
    {
        // The inner block closes the stream before the command runs. Otherwise the last bytes
        // could still sit in the stream's buffer when convert opens the file.
        std::ofstream f(in, std::ios::binary);
        f << "P6\n" << w << " " << h << "\n255\n";
        f.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
    // AffineProjection takes the same order as m: the two x coefficients, the two y coefficients,
    // then the translation. One step of the 16.16 matrix is about 0.0000153, so ten decimals keep
    // the steps well apart.
    char params[256];
    std::snprintf(params, sizeof params, "%.10f,%.10f,%.10f,%.10f,%.10f,%.10f", m[0], m[1], m[2], m[3], m[4], m[5]);
    const std::string command = "convert " + in.string() +
                                " -virtual-pixel Background -background black -filter point -interpolate Nearest"
                                " -define distort:viewport=" +
                                std::to_string(width) + "x" + std::to_string(height) +
                                "+0+0 -distort AffineProjection " + params + " +repage -depth 8 " + out.string();
    // Any failure returns this list empty; the caller notices by comparing its size with width *
    // height.
    std::vector<uint32_t> pixels;
    if (!test::RunTool(command))
        return pixels;
    std::ifstream f(out, std::ios::binary);
    std::string magic;
    int32_t fw = 0, fh = 0, top = 0;
    f >> magic >> fw >> fh >> top;
    // Exactly one whitespace byte separates the maximum value from the pixels in a binary PPM.
    // Formatted extraction stops in front of it, and leaving it there would shift every sample by
    // one byte.
    f.get();
    if (magic != "P6" || fw != width || fh != height)
        return pixels;
    Bytes bytes(size_t(width) * height * 3);
    f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (size_t i = 0; i < size_t(width) * height; ++i)
        pixels.push_back(uint32_t{bytes[3 * i]} << 16 | uint32_t{bytes[3 * i + 1]} << 8 | bytes[3 * i + 2]);
    std::filesystem::remove_all(dir);
    return pixels;
}

TEST(ImageDraw, PixelsFollowTheMatrixLikeImageMagick) {
    if (!MagickAvailable())
        GTEST_SKIP() << "ImageMagick is missing";
    std::mt19937 random(19140);
    const uint32_t w = 48, h = 32;
    const Bytes rgb = BlockPicture(w, h, 3);
    const int32_t size = 160;
    struct Case {
        double angle, sx, sy;
    };
    // The fixed cases take in the identity, a mirroring in each axis, quarter and half turns,
    // unequal scales, and plain enlargement and reduction. The six random ones add arbitrary
    // angles, and a random sign mirrors some of them.
    std::vector<Case> cases = {{0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {90, 1, 1}, {30, 1.5, 1.5},
                               {-45, 0.5, 2}, {180, 1, 1}, {0, 3, 3}, {0, 0.25, 0.25}};
    for (int i = 0; i < 6; ++i)
        cases.push_back({std::uniform_real_distribution<double>(-180, 180)(random),
                         std::uniform_real_distribution<double>(0.3, 2.5)(random) * (random() % 2 ? 1 : -1),
                         std::uniform_real_distribution<double>(0.3, 2.5)(random)});
    for (const Case& c : cases) {
        const double r = c.angle * M_PI / 180;
        // Scale, then rotate, centred on the canvas.
        double m[6] = {c.sx * std::cos(r), c.sx * std::sin(r), -c.sy * std::sin(r), c.sy * std::cos(r), 0, 0};
        // Puts the image's centre on the canvas's centre. For the identity case this gives 80 - 24
        // = 56 and 80 - 16 = 64, so the 48 x 32 picture covers columns 56 to 103 and rows 64 to
        // 95.
        m[4] = size / 2.0 - (m[0] * w / 2 + m[2] * h / 2);
        m[5] = size / 2.0 - (m[1] * w / 2 + m[3] * h / 2);
        // Both take the same 16.16 matrix.
        for (double& v : m)
            v = std::lround(v * 65536) / 65536.0;
        // The values were already rounded to multiples of 1/65536, so this conversion loses
        // nothing and the two programs draw with identical numbers. A scale of 0.25 becomes 16384.
        const FixedAffine matrix{static_cast<int32_t>(std::lround(m[0] * 65536)), static_cast<int32_t>(std::lround(m[1] * 65536)),
                                 static_cast<int32_t>(std::lround(m[2] * 65536)), static_cast<int32_t>(std::lround(m[3] * 65536)),
                                 static_cast<int32_t>(std::lround(m[4] * 65536)), static_cast<int32_t>(std::lround(m[5] * 65536))};
        const std::vector<uint32_t> expected = MagickAffine(rgb, w, h, m, size, size);
        ASSERT_EQ(expected.size(), size_t(size) * size) << c.angle;
        Engine engine(RgbTiff(w, h, rgb));
        ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kMatrix, &matrix), 0);
        plat::Bitmap target = Canvas(size, size, 0);
        ASSERT_EQ(engine.Draw({0, 0, int32_t(w), int32_t(h)}, {0, 0, int32_t(w), int32_t(h)}, {0, 0, size, size}, &target), 0)
            << c.angle;
        // Pixels whose centre lies well inside the image must agree; the
        // edges may round either way.
        const double det = m[0] * m[3] - m[1] * m[2];
        // The comparison goes backwards from the canvas: each pixel centre is taken through the
        // inverse matrix to a source position (u, v). Dividing by the signed determinant makes
        // this hold for mirrored cases too. In the identity case column 56 has its centre at 56.5,
        // so u is 0.5 and the pixel just counts.
        int compared = 0, differ = 0;
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x) {
                const double dx = x + 0.5 - m[4], dy = y + 0.5 - m[5];
                const double u = (m[3] * dx - m[2] * dy) / det, v = (-m[1] * dx + m[0] * dy) / det;
                if (u < 0.5 || v < 0.5 || u > w - 0.5 || v > h - 0.5)
                    continue;
                ++compared;
                if (target.pixelValue(x, y) != expected[size_t(y) * size + x])
                    ++differ;
            }
        // Without a minimum, a wrong matrix that put the image off the canvas would compare no
        // pixels and pass.
        ASSERT_GT(compared, 20);
        // Two per cent plus two pixels may differ, for centres that fall almost on a boundary
        // between source pixels. The identity case compares 48 * 32 = 1536 pixels and allows 32;
        // the reduction to a quarter compares 12 * 8 = 96 and allows 3.
        EXPECT_LE(differ, compared / 50 + 2) << "angle " << c.angle << " scale " << c.sx << "," << c.sy;
        const ImgDrawReport report = engine.Report();
        // Asks whether the matrix turns the image. For 180 degrees the tiny sine left by floating
        // point has been rounded to zero in 16.16, so a half turn isn't counted as turned, while
        // 90 degrees is.
        if (std::abs(m[1]) > 1e-9 || std::abs(m[2]) > 1e-9) {
            EXPECT_FALSE(report.bandMode);
            EXPECT_FALSE(report.deviceStretch);
        }
    }
}

// In band mode the device rows go to the device through the banded image
// drawing, band by band; the pixels equal those of the same drawing put row
// by row, on a true-colour device (colour, a palette, a screen-mode-one
// dither, enlarged, reduced, offset, clipped), on a one-bit device, and on a
// device whose viewport is offset. A turned image goes row by row.
TEST(ImageDraw, BandedOutputGivesTheRowByRowPixels) {
    struct Case {
        const char* label;
        uint32_t w, h;
        ImgDrawRect destination, clip;
        int target;  // 0 true colour, 1 one bit, 2 true colour with its viewport offset
        bool palette, screenModeOne, turned;
    };
    const Case cases[] = {
        {"enlarged", 24, 16, {0, 0, 72, 48}, {0, 0, 72, 48}, 0, false, false, false},
        {"reduced and offset", 64, 48, {7, 5, 39, 29}, {7, 5, 39, 29}, 0, false, false, false},
        {"clipped", 40, 40, {-10, -6, 70, 74}, {3, 4, 50, 41}, 0, false, false, false},
        {"odd sizes over many bands", 37, 53, {1, 2, 112, 161}, {1, 2, 112, 161}, 0, false, false, false},
        {"through a palette", 32, 24, {0, 0, 64, 48}, {0, 0, 64, 48}, 0, true, false, false},
        {"dithered to one bit on a colour device", 20, 20, {0, 0, 60, 60}, {0, 0, 60, 60}, 0, false, true, false},
        {"one-bit device", 30, 20, {2, 0, 93, 41}, {2, 0, 93, 41}, 1, false, false, false},
        {"viewport offset", 24, 24, {0, 0, 48, 48}, {0, 0, 48, 48}, 2, false, false, false},
        {"turned", 16, 16, {0, 0, 40, 40}, {0, 0, 40, 40}, 0, false, false, true},
    };
    // Each case is drawn twice from the same file, row by row and then with bands allowed, onto
    // two equal canvases that are compared pixel by pixel.
    for (const Case& k : cases) {
        Bytes file = RgbTiff(k.w, k.h, BlockPicture(k.w, k.h, k.w * 31 + k.h));
        if (k.screenModeOne)
            file = TiffWithStrip({{256, 4, {k.w}}, {257, 4, {k.h}}, {258, 3, {8, 8, 8}}, {262, 3, {2}}, {277, 3, {3}},
                                  {278, 4, {k.h}}, {32775, 3, {1}}},
                                 BlockPicture(k.w, k.h, 5));
        plat::Bitmap shown[2];
        uint32_t bands[2] = {};
        for (int banded = 0; banded < 2; ++banded) {
            // The switch belongs to the process, not to a context, so it is set before each
            // drawing and turned on again after the pair for the cases and tests that follow.
            UseImageBandsForTesting(banded == 1);
            Engine engine(file);
            if (k.palette) {
                Handle palette = HandleNew(1024, true);
                // The palette is 256 entries of four bytes, of which the loop writes the first
                // three. Since 37 and 91 are odd, i * 37 and i * 91 run through all 256 byte
                // values without repeating, so no two entries have the same colour.
                auto* entries = static_cast<uint8_t*>(HandleDeref(palette));
                for (int i = 0; i < 256; ++i) {
                    entries[4 * i] = static_cast<uint8_t>(i * 37);
                    entries[4 * i + 1] = static_cast<uint8_t>(i * 91);
                    entries[4 * i + 2] = static_cast<uint8_t>(255 - i);
                }
                ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kPalette, &palette), 0);
                // The palette is released before the drawing starts, so the test also relies on
                // the option having taken what it needs by then.
                HandleDispose(palette);
            }
            if (k.turned) {
                // A quarter turn at double size: x' = 40 - 2y and y' = 2x. The corner (0, 0) goes
                // to (40, 0) and (16, 16) to (8, 32), so the picture fills columns 8 to 39 and
                // rows 0 to 31 of the destination.
                const FixedAffine quarter{0, 2 * 65536, -2 * 65536, 0, 40 * 65536, 0};
                ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kMatrix, &quarter), 0);
            }
            const int32_t W = 130, H = 170;
            // The canvas is larger than the largest destination, which ends at column 112 and row
            // 161. The comparison below covers all of it, so a band that writes outside its
            // rectangle is caught as well.
            shown[banded] = k.target == 1 ? plat::Bitmap::create(W, H, 1) : Canvas(W, H, 0x336699);
            auto dc = plat::DC::onBitmap(shown[banded]);
            if (k.target == 2)
                dc->setViewportOrigin({3, 2});
            ImgDrawPort port;
            port.dc = dc.get();
            ASSERT_EQ(ImgDrawToPort(engine.context, {0, 0, int32_t(k.w), int32_t(k.h)}, {0, 0, int32_t(k.w), int32_t(k.h)},
                                    k.destination, k.clip, port),
                      0)
                << k.label;
            bands[banded] = engine.Report().bandsDrawn;
        }
        UseImageBandsForTesting(true);
        // The two counts prove that the switch worked. If both drawings had taken the same path,
        // equal pixels would say nothing about the bands.
        EXPECT_EQ(bands[0], 0u) << k.label;
        if (k.turned)
            EXPECT_EQ(bands[1], 0u) << k.label << ": a turned image goes row by row";
        else
            EXPECT_GT(bands[1], 0u) << k.label << ": drawn in bands";
        int differ = 0;
        for (int32_t y = 0; y < shown[0].height(); ++y)
            for (int32_t x = 0; x < shown[0].width(); ++x)
                differ += shown[0].pixelValue(x, y) != shown[1].pixelValue(x, y);
        EXPECT_EQ(differ, 0) << k.label << ": pixels that differ from the row-by-row drawing";
    }
}

TEST(ImageDraw, ARotatedImageIsNeverStretchedByTheDeviceNorBanded) {
    Engine engine(RgbTiff(16, 16, BlockPicture(16, 16, 4)));
    const int32_t yes = 1;
    // The stretch is forced on purpose: a turned matrix has to win over the option, and the same
    // option must take effect on the unturned context below.
    ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kForceDeviceStretch, &yes), 0);
    const FixedAffine quarter{0, 2 * 65536, -2 * 65536, 0, 40 * 65536, 0};
    ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kMatrix, &quarter), 0);
    plat::Bitmap target = Canvas(40, 40);
    ASSERT_EQ(engine.Draw({0, 0, 16, 16}, {0, 0, 16, 16}, {0, 0, 40, 40}, &target), 0);
    EXPECT_FALSE(engine.Report().deviceStretch);
    EXPECT_FALSE(engine.Report().bandMode);
    // Enlarged without rotation the device may stretch.
    Engine plain(RgbTiff(16, 16, BlockPicture(16, 16, 4)));
    // A second context is used because the first one still carries the quarter turn. The target
    // can be shared, as only the reports are looked at.
    ASSERT_EQ(ImgDrawSetOption(plain.context, imgdraw::kForceDeviceStretch, &yes), 0);
    ASSERT_EQ(plain.Draw({0, 0, 16, 16}, {0, 0, 16, 16}, {0, 0, 40, 40}, &target), 0);
    EXPECT_TRUE(plain.Report().deviceStretch);
    EXPECT_TRUE(plain.Report().bandMode);
}

// Working memory counted by the engine stays inside the budget.
ImageMemorySettings gSettings;
// The hook is a plain function pointer and can't carry state, so the settings live in a variable
// at namespace scope. Each call returns its current value, which lets the test change the budget
// by assigning to gSettings.
ImageMemorySettings Settings() { return gSettings; }

TEST(ImageDraw, TheBudgetFollowsThePreferencesAndBoundsTheWorkingMemory) {
    SetImageMemorySettingsHook(&Settings);
    // The number is in kilobytes: 48 gives 49152 bytes. The result is kept between 32768 bytes and
    // 16 MB, so 1 is raised to 32768 and 1 << 20, a gigabyte, is cut to 16777216. With the first
    // flag off the budget is 32768.
    gSettings = {false, false, 32};
    EXPECT_EQ(ImgDrawMemoryBudget(), 32768u);
    gSettings = {true, false, 48};
    EXPECT_EQ(ImgDrawMemoryBudget(), 48u * 1024);
    gSettings = {true, false, 1};
    EXPECT_EQ(ImgDrawMemoryBudget(), 32768u);
    gSettings = {true, false, 1u << 20};
    EXPECT_EQ(ImgDrawMemoryBudget(), 16777216u);
    gSettings = {true, true, 32};
    const uint32_t smart = ImgDrawMemoryBudget();
    // Subtracting one from a power of two flips its single bit and all those below it, so the two
    // values share no bit: 32768 & 32767 is 0.
    EXPECT_EQ(smart & (smart - 1), 0u);  // a power of two
    EXPECT_LE(uint64_t{smart}, std::max<uint64_t>(ImgDrawAvailableMemory() / 2, 32768));

    // The decoded picture takes 1200 * 800 * 3 = 2880000 bytes, almost 88 times the smaller
    // budget, so at that budget it can't be held whole and has to be worked on in parts.
    const uint32_t w = 1200, h = 800;
    const Bytes rgb = BlockPicture(w, h, 5);
    for (bool plainSurface : {false, true}) {
        gSettings = {false, false, 32};
        plat::Bitmap surfaceTarget = Canvas(4, 4);
        auto surfaceDc = plat::DC::onBitmap(surfaceTarget);
        RasterSurface surface(surfaceDc.get(), 4, 4);
        // A current raster surface lifts the budget to 16 MB although the settings still ask for
        // 32 KB. The pointer refers to the local surface, so it is reset at the end of the pass,
        // before the surface is destroyed.
        SetCurrentRasterSurface(plainSurface ? &surface : nullptr);
        for (int32_t percent : {10, 100, 250}) {
            Engine engine(RgbTiff(w, h, rgb));
            const int32_t dw = int32_t(w) * percent / 100, dh = int32_t(h) * percent / 100;
            // The target is capped at 400 x 300 while the destination may be larger. At 250 per
            // cent the image covers 3000 x 2000 device pixels and the clip lets only the top-left
            // corner through.
            plat::Bitmap target = Canvas(std::min(dw, 400), std::min(dh, 300));
            const ImgDrawRect clip{0, 0, std::min(dw, 400), std::min(dh, 300)};
            ASSERT_EQ(engine.Draw({0, 0, int32_t(w), int32_t(h)}, {0, 0, int32_t(w), int32_t(h)}, {0, 0, dw, dh}, &target,
                                  &clip),
                      0);
            const ImgDrawReport report = engine.Report();
            EXPECT_EQ(report.budget, plainSurface ? 16777216u : 32768u);
            EXPECT_LE(report.peakWorkingBytes, report.budget) << percent;
            EXPECT_GT(report.peakWorkingBytes, 0u);
            // The pixel at the clip's middle is the image's.
            const int32_t x = clip.right / 2, y = clip.bottom / 2;
            // The device pixel's centre is scaled back to the source. At 250 per cent the middle
            // pixel (200, 150) gives 200.5 * 1200 / 3000 = 80.2 and 150.5 * 800 / 2000 = 60.2,
            // hence source pixel (80, 60).
            const uint32_t sx = uint32_t((x + 0.5) * w / dw), sy = uint32_t((y + 0.5) * h / dh);
            const uint8_t* p = &rgb[3 * (size_t(sy) * w + sx)];
            EXPECT_EQ(target.pixelValue(x, y), uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) << percent;
        }
        SetCurrentRasterSurface(nullptr);
    }
    SetImageMemorySettingsHook(nullptr);
}

// With smoothing, one pixel of the 2 x 2 target draws on 1000 x 1000 source pixels, about 3000000
// bytes of RGB. Even a tile of a single device pixel is far beyond 32768 bytes, so the drawing is
// refused before the target is touched.
TEST(ImageDraw, NoTilingFitsAStrongSmoothedReductionUnderTheSmallestBudget) {
    const uint32_t w = 2000, h = 2000;
    Engine engine(RgbTiff(w, h, Bytes(size_t{3} * w * h, 90)));
    const int16_t smooth = 1;
    ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kSmoothing, &smooth), 0);
    plat::Bitmap target = Canvas(2, 2);
    EXPECT_EQ(engine.Draw({0, 0, 2000, 2000}, {0, 0, 2000, 2000}, {0, 0, 2, 2}, &target), kImgDrawNoTiling);
    EXPECT_EQ(target.pixelValue(0, 0), 0x808080u);
}

TEST(ImageDraw, PlatesAndInks) {
    ImgDrawInk ink;
    // A CMYK image on a process plate has the plate's ink at full strength.
    EXPECT_EQ(ImgDrawPlateValue(true, false, "Process Magenta", ink), 65535);
    EXPECT_EQ(ImgDrawPlateValue(true, false, "PANTONE 185", ink), 0);
    char name[64];
    ImgDrawInk cmyk;
    ImgDrawSetUpInk(true, false, "Process Magenta", &cmyk, name, sizeof name);
    // The ink array runs cyan, magenta, yellow, black, so a magenta plate sets element 1 and
    // leaves the others at zero.
    EXPECT_EQ(std::vector<uint16_t>(cmyk.ink, cmyk.ink + 4), (std::vector<uint16_t>{0, 65535, 0, 0}));
    EXPECT_STREQ(cmyk.inkName, "Process Magenta");
    EXPECT_EQ(cmyk.mode, kInkProcessBlack);
    // RGB images only on the black plate.
    EXPECT_EQ(ImgDrawPlateValue(false, true, "Process Black", ink), 65535);
    EXPECT_EQ(ImgDrawPlateValue(false, true, "Process Cyan", ink), 0);
    // Grey images by ink mode.
    ImgDrawInk spot;
    spot.mode = kInkSpot;
    spot.inkName = "Gold";
    spot.tint = 30000;
    // A spot ink prints on the plate that bears its own name, at its tint, and leaves the process
    // plates empty.
    EXPECT_EQ(ImgDrawPlateValue(false, false, "Gold", spot), 30000);
    EXPECT_EQ(ImgDrawPlateValue(false, false, "Process Black", spot), 0);
    ImgDrawInk process;
    process.mode = kInkProcess;
    process.ink[0] = 40000;
    process.tint = 32767;
    // The tint scales the ink as a fraction of 65535, with 0.0005 added before the result is
    // truncated: 40000 * (0.49999 + 0.0005) is 20019.69, which becomes 20019. Without the addition
    // it would be 19999.
    EXPECT_EQ(ImgDrawPlateValue(false, false, "Process Cyan", process),
              static_cast<uint16_t>(40000 * (32767 / 65535.0 + 0.0005)));
    // A CMYK ink other than plain black without a name makes a spot ink.
    ImgDrawInk given;
    given.inkGiven = true;
    given.ink[0] = 100;
    ImgDrawSetUpInk(false, false, "", &given, name, sizeof name);
    EXPECT_EQ(given.mode, kInkSpot);
    EXPECT_STREQ(given.inkName, "");
}

// A 2 x 2 CMYK TIFF drawn while separating.
TEST(ImageDraw, SeparatedDrawingKnocksOutOrSkipsWithoutInk) {
    // Four pixels of full magenta and nothing else. The file has no rows-per-strip field, and
    // TIFF's default for it puts all rows in a single strip.
    const Bytes cmyk = {0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0};
    const Bytes file = TiffWithStrip(
        {{256, 3, {2}}, {257, 3, {2}}, {258, 3, {8, 8, 8, 8}}, {262, 3, {5}}, {277, 3, {4}}}, cmyk);
    const int32_t yes = 1;
    // The spot plate gets no ink from this image, so its plate value is 0. What happens then
    // depends on overprinting: with it the drawing is skipped and the canvas stays grey; without
    // it the area is knocked out to white.
    for (bool overprint : {false, true}) {
        Engine engine(file);
        ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kPrinting, &yes), 0);
        ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kSeparating, &yes), 0);
        // The plate name is passed as the string itself, whereas the flags are passed by address.
        ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kPlateName, "Spot Gold"), 0);
        if (overprint) {
            ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kOverprint, &yes), 0);
        }
        plat::Bitmap target = Canvas(4, 4);
        ASSERT_EQ(engine.Draw({0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0, 4, 4}, &target), 0);
        const ImgDrawReport report = engine.Report();
        EXPECT_EQ(report.plateValue, 0);
        EXPECT_EQ(report.skippedPlate, overprint);
        EXPECT_EQ(report.knockedOut, !overprint);
        EXPECT_EQ(target.pixelValue(1, 1), overprint ? 0x808080u : 0xFFFFFFu);
    }
    Engine magenta(file);
    ASSERT_EQ(ImgDrawSetOption(magenta.context, imgdraw::kPrinting, &yes), 0);
    ASSERT_EQ(ImgDrawSetOption(magenta.context, imgdraw::kSeparating, &yes), 0);
    ASSERT_EQ(ImgDrawSetOption(magenta.context, imgdraw::kPlateName, "Process Magenta"), 0);
    plat::Bitmap target = Canvas(4, 4);
    ASSERT_EQ(magenta.Draw({0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0, 4, 4}, &target), 0);
    const ImgDrawReport report = magenta.Report();
    // On its own plate the ink is at full strength, and the picture appears on the canvas in the
    // ink's colour rather than as a grey separation.
    EXPECT_EQ(report.plateValue, 65535);
    EXPECT_EQ(std::vector<uint16_t>(report.ink, report.ink + 4),
              (std::vector<uint16_t>{0, 65535, 0, 0}));
    EXPECT_EQ(target.pixelValue(1, 1), 0xFF00FFu);  // full magenta
}

// Grey images take the image colour for their dark pixels.
TEST(ImageDraw, GreyImagesAreTintedByTheImageColour) {
    const Bytes grey = {0b10000000};  // 1-bit, white is zero: pixel 0 black, 1 white
    Engine engine(TiffWithStrip({{256, 3, {2}}, {257, 3, {1}}, {258, 3, {1}}, {262, 3, {0}}}, grey));
    const uint8_t red[3] = {200, 0, 0};
    ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kImageColour, red), 0);
    // Two rows high although the image has one, since a destination only one pixel high is
    // refused, as the end of this test shows. At double width, target columns 0 and 1 come from
    // pixel 0 and columns 2 and 3 from pixel 1.
    plat::Bitmap target = Canvas(4, 2);
    ASSERT_EQ(engine.Draw({0, 0, 2, 1}, {0, 0, 2, 1}, {0, 0, 4, 2}, &target), 0);
    // Bit 1 with white-is-zero is black: the image colour; bit 0 white.
    EXPECT_EQ(target.pixelValue(1, 1), 0xC80000u);
    EXPECT_EQ(target.pixelValue(2, 0), 0xFFFFFFu);
    // A destination one pixel thin draws nothing.
    plat::Bitmap thin = Canvas(2, 1);
    EXPECT_EQ(engine.Draw({0, 0, 2, 1}, {0, 0, 2, 1}, {0, 0, 2, 1}, &thin), kImgDrawBadValue);
}

int16_t gAbortAfter = 0;
// Counts down before it compares, so gAbortAfter = 1 stops at the first call and 3 would stop at
// the third. Once it has reached zero, the calls that follow ask for an abort too. A test sets the
// counter before it draws.
int16_t AbortCheck() { return --gAbortAfter <= 0 ? 1 : 0; }
std::vector<ImgDrawRect> gSkipped;
void Skipped(const ImgDrawRect& r) { gSkipped.push_back(r); }

TEST(ImageDraw, AnAbortStopsTheDrawingAndReportsWhatWasLeft) {
    Engine engine(RgbTiff(600, 400, BlockPicture(600, 400, 6)));
    gAbortAfter = 1;
    gSkipped.clear();
    // The options take the address of a variable holding the function pointer, not the function
    // pointer itself, hence the two locals.
    const ImgDrawAbortProc abort = &AbortCheck;
    const ImgDrawSkippedProc skipped = &Skipped;
    ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kAbortProc, &abort), 0);
    ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kSkippedProc, &skipped), 0);
    plat::Bitmap target = Canvas(600, 400);
    // An abort isn't an error: the drawing returns 0, and the report's flag and the skipped
    // rectangles are the only signs that pixels are missing.
    ASSERT_EQ(engine.Draw({0, 0, 600, 400}, {0, 0, 600, 400}, {0, 0, 600, 400}, &target), 0);
    EXPECT_TRUE(engine.Report().aborted);
    EXPECT_FALSE(gSkipped.empty());
    EXPECT_EQ(target.pixelValue(599, 399), 0x808080u);  // the last tile was not drawn
}

TEST(ImageDraw, RowBookkeeping) {
    std::vector<uint8_t> buffer(5 * 12);
    std::vector<uint8_t*> rows(5);
    ImgDrawRowState state;
    SetRowOffsets(&state, buffer.data(), rows.data(), 5, 12);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(rows[r], buffer.data() + 12 * r);
    // Three pixels of four bytes a row fit, four do not; six rows do not.
    EXPECT_TRUE(SetRowSize(&state, {2, 0, 5, 5}, 4));
    // The rectangle is left, top, right, bottom. Columns 2 to 5 need 3 * 4 = 12 bytes, exactly a
    // row, while 2 to 6 need 16 and are refused; the next request fits in width but has six rows
    // for five pointers.
    EXPECT_FALSE(SetRowSize(&state, {2, 0, 6, 5}, 4));
    EXPECT_FALSE(SetRowSize(&state, {0, 0, 3, 6}, 4));
    // The two refused requests left the accepted rectangle in place.
    EXPECT_EQ(state.rowRect, (ImgDrawRect{2, 0, 5, 5}));
    // A strip of three rows is full at every third row.
    StartStrip(&state, 3);
    std::vector<bool> full;
    for (int i = 0; i < 7; ++i)
        full.push_back(NextStripRow(&state));
    // The count starts again by itself after a full strip, so calls three and six report true
    // without another StartStrip.
    EXPECT_EQ(full, (std::vector<bool>{false, false, true, false, false, true, false}));
    // A strip of zero rows counts as full at the first row, so the caller hands each row on
    // instead of waiting forever.
    StartStrip(&state, 0);
    EXPECT_TRUE(NextStripRow(&state));
}

// --- Device formats, depth classes, knock-outs and the pixel filters.

Bytes FlatRgb(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    Bytes rgb(size_t{3} * width * height);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r;
        rgb[i + 1] = g;
        rgb[i + 2] = b;
    }
    return rgb;
}

TEST(ImageDraw, AMonochromeDeviceGetsMidGreyDiffusedToAlternatingPixels) {
    Engine engine(RgbTiff(8, 4, FlatRgb(8, 4, 128, 128, 128)));
    plat::Bitmap target = plat::Bitmap::create(32, 4, 1);
    ASSERT_EQ(engine.Draw({0, 0, 8, 4}, {0, 0, 8, 4}, {0, 0, 32, 4}, &target), 0);
    EXPECT_EQ(engine.Report().deviceFormat, 1);
    EXPECT_EQ(engine.Report().depthClass, 2);  // a colour image on a one-bit device is drawn grey
    for (int32_t y = 0; y < 4; ++y) {
        const uint8_t* row = target.row(y);
        int on = 0, changes = 0;
        for (int32_t x = 0; x < 32; ++x) {
            // The leftmost pixel is the highest bit of its byte: column 10 is in byte 1, shifted
            // down by 7 - 2 = 5.
            const int bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
            on += bit;
            if (x > 0)
                changes += bit != ((row[(x - 1) >> 3] >> (7 - ((x - 1) & 7))) & 1);
        }
        EXPECT_NEAR(on, 16, 1) << y;
        // A row of 32 pixels has 31 neighbouring pairs, so at least 29 changes means almost strict
        // alternation. A fixed threshold would give a solid row with no changes at all, and
        // coarser dots with the same number of lit pixels would fail here too.
        EXPECT_GE(changes, 29) << y;  // black and white in turn
    }
}

TEST(ImageDraw, APaletteDrawsOnlyItsColoursWithTheImagesMeanKept) {
    std::mt19937 random(75);
    Bytes rgb(3 * 32 * 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // Red and blue always add up to 255 and green is zero, so each colour lies between
            // pure red and pure blue. The palette has both, which lets diffusion reproduce the
            // average even though few pixels match an entry exactly.
            rgb[3 * (y * 32 + x)] = static_cast<uint8_t>(x * 8);
            rgb[3 * (y * 32 + x) + 1] = 0;
            rgb[3 * (y * 32 + x) + 2] = static_cast<uint8_t>(255 - x * 8);
        }
    Engine engine(RgbTiff(32, 8, rgb));
    Handle palette = HandleNew(1024, true);
    auto* entries = static_cast<uint8_t*>(HandleDeref(palette));
    const uint8_t colours[4][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
    // The four colours repeat through all 256 entries, so no entry is left with a fifth colour
    // that the check below would reject.
    for (int i = 0; i < 256; ++i)
        std::memcpy(entries + 4 * i, colours[i % 4], 3);
    ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kPalette, &palette), 0);
    HandleDispose(palette);
    plat::Bitmap target = Canvas(32, 8);
    ASSERT_EQ(engine.Draw({0, 0, 32, 8}, {0, 0, 32, 8}, {0, 0, 32, 8}, &target), 0);
    EXPECT_EQ(engine.Report().deviceFormat, 2);
    double red = 0, blue = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            const uint32_t v = target.pixelValue(x, y);
            EXPECT_TRUE(v == 0 || v == 0xFFFFFF || v == 0xFF0000 || v == 0x0000FF) << std::hex << v;
            red += (v >> 16) & 0xFF;
            blue += v & 0xFF;
        }
    // The image's mean red and blue are 124 and 131: diffusion keeps them.
    EXPECT_NEAR(red / 256, 124, 12);
    EXPECT_NEAR(blue / 256, 131, 12);
}

TEST(ImageDraw, AColourImageStoredWithScreenModeOneIsDitheredToBlackAndWhite) {
    const Bytes rgb = FlatRgb(4, 4, 200, 60, 60);
    Engine engine(TiffWithStrip({{256, 4, {4}}, {257, 4, {4}}, {258, 3, {8, 8, 8}}, {262, 3, {2}}, {277, 3, {3}},
                                 {278, 4, {4}}, {32775, 3, {1}}},
                                rgb));
    plat::Bitmap target = Canvas(16, 16);
    ASSERT_EQ(engine.Draw({0, 0, 4, 4}, {0, 0, 4, 4}, {0, 0, 16, 16}, &target), 0);
    EXPECT_EQ(engine.Report().depthClass, 1);
    int white = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            const uint32_t v = target.pixelValue(x, y);
            ASSERT_TRUE(v == 0 || v == 0xFFFFFF) << std::hex << v;
            white += v == 0xFFFFFF;
        }
    // The grey of (200, 60, 60) is 94: about 37 % white.
    EXPECT_NEAR(white, 256 * 94 / 255, 16);
}

// A screened grey TIFF (angle 45, 40 lines per inch, round dot, screen
// mode 2) whose pixel (x, y) has the grey grey(x0 + x, y0 + y).
template <typename Grey>
Bytes ScreenedGreyTiff(uint32_t width, uint32_t height, int32_t x0, int32_t y0, Grey grey) {
    // The grey is asked for at (x0 + x, y0 + y), so a piece cut at any position holds the very
    // pixels that the whole image has there.
    Bytes pixels(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[size_t{y} * width + x] = grey(x0 + int32_t(x), y0 + int32_t(y));
    // Type 5 is a rational, written as numerator and denominator: {45, 1} is 45 and {40, 1} is 40.
    return TiffWithStrip({{256, 4, {width}}, {257, 4, {height}}, {258, 3, {8}}, {262, 3, {1}}, {277, 3, {1}},
                          {278, 4, {height}}, {32772, 5, {45, 1}}, {32773, 5, {40, 1}}, {32774, 3, {1}},
                          {32775, 3, {2}}},
                         pixels);
}

// Screened grey images drawn one pixel a device pixel on a one-bit device
// at 300 dpi: images meeting edge to edge (side by side, one below the
// other at a row that is no multiple of the tile's height, a narrow one
// between) halftone as one pattern, each device pixel lit exactly when its
// level passes the tile's threshold at its device position (column
// x + (y / g) x shift modulo S, row y modulo g), and equal to one image
// covering the whole area.
TEST(ImageDraw, ScreenedImagesMeetingEdgeToEdgeHalftoneAsOnePattern) {
    constexpr int32_t W = 150, H = 97;
    std::mt19937 random(22117);
    std::vector<uint8_t> noise(size_t(W) * H);
    for (uint8_t& n : noise)
        n = static_cast<uint8_t>(random() % 24);
    // A ramp from left to right with up to 23 levels of noise, clamped at both ends: column 0
    // gives 0 to 11 and column 149 gives 243 to 255. The noise is drawn beforehand, so asking for
    // the same pixel twice returns the same grey, which the pieces and the whole both depend on.
    auto grey = [&](int32_t x, int32_t y) {
        return static_cast<uint8_t>(std::clamp<int>(x * 255 / (W - 1) - 12 + noise[size_t(y) * W + size_t(x)], 0, 255));
    };
    // The lambda returns nothing because the ASSERT macros need a void function. A failure ends
    // only this one drawing, and the test itself goes on.
    auto draw = [&](const Bytes& tiff, const ImgDrawRect& at, plat::Bitmap* target) {
        Engine engine(tiff);
        const uint16_t dpi = 300;
        ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kDeviceResolution, &dpi), 0);
        const int32_t w = at.right - at.left, h = at.bottom - at.top;
        ASSERT_EQ(engine.Draw({0, 0, w, h}, {0, 0, w, h}, at, target), 0);
        EXPECT_EQ(engine.Report().deviceFormat, 1);
        EXPECT_EQ(engine.Report().depthClass, 2);
    };
    auto lit = [](const plat::Bitmap& b, int32_t x, int32_t y) { return (b.row(y)[x >> 3] >> (7 - (x & 7))) & 1; };

    plat::Bitmap whole = plat::Bitmap::create(W, H, 1);
    draw(ScreenedGreyTiff(W, H, 0, 0, grey), {0, 0, W, H}, &whole);
    // Four pieces: left top, a narrow middle column, right top, and the
    // bottom rows below a seam at row 41.
    struct Piece {
        ImgDrawRect at;
    };
    // Together the pieces cover the area without gap or overlap. The seam at column 61 falls
    // inside a byte, since columns 56 to 63 share byte 7 of a row, so drawing the narrow piece
    // must leave the bits of its left neighbour alone.
    const Piece pieces[] = {{{0, 0, 61, 41}}, {{61, 0, 64, 41}}, {{64, 0, W, 41}}, {{0, 41, W, H}}};
    plat::Bitmap joined = plat::Bitmap::create(W, H, 1);
    for (const Piece& p : pieces)
        draw(ScreenedGreyTiff(uint32_t(p.at.right - p.at.left), uint32_t(p.at.bottom - p.at.top), p.at.left,
                              p.at.top, grey),
             p.at, &joined);

    ThresholdCache tile;
    ThresholdRequest request;
    // These values repeat what the drawing worked with: 300 dpi from the option, and angle,
    // frequency and dot kind from the fields written by ScreenedGreyTiff. If one of them changes,
    // the other place has to follow.
    request.resolution = 300;
    request.frequency = 40;
    request.angle = 45;
    request.spotKind = 1;
    ASSERT_EQ(ComputeThresholdArray(request, &tile), 0);
    ASSERT_GT(tile.height, 1);
    // A seam on a tile boundary would look right even if each image started its pattern at its own
    // top row, so the test insists on a seam inside a tile.
    ASSERT_NE(41 % tile.height, 0) << "the seam row should fall inside a tile";
    // Greys are scaled to 0 up to levels - 1, and the 127 in the sum below rounds to the nearest
    // level. Grey 0 stays 0 and grey 255 becomes the top level.
    const uint32_t top = tile.levels - 1;
    int64_t wrong = 0, differ = 0, on = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t level = (top * grey(x, y) + 127) / 255;
            // Every tile row down moves the pattern sideways by rowShift. With a tile 20 wide and
            // 4 high and a shift of 6, pixel (15, 9) is two tile rows down and reads column (15 +
            // 12) % 20 = 7. The threshold rows are stored 16 entries wider than the tile, which
            // the index has to allow for.
            const int32_t column = int32_t((int64_t{x} + int64_t{y / tile.height} * tile.rowShift) % tile.width);
            const uint16_t threshold = tile.tile[size_t(y % tile.height) * (tile.width + 16u) + size_t(column)];
            const int expected = level > threshold ? 1 : 0;
            wrong += lit(joined, x, y) != expected;
            differ += lit(joined, x, y) != lit(whole, x, y);
            on += expected;
        }
    EXPECT_EQ(wrong, 0) << "S " << tile.width << " g " << tile.height << " shift " << tile.rowShift;
    EXPECT_EQ(differ, 0);
    // An all-black or all-white result is ruled out: between a quarter and three quarters of the
    // 14550 pixels have to be lit.
    EXPECT_GT(on, W * H / 4);
    EXPECT_LT(on, W * H * 3 / 4);
}

TEST(ImageDraw, ATurnedImageKnocksOutItsOwnAreaOnly) {
    const Bytes cmyk(4 * 16 * 16, 40);
    const Bytes file = TiffWithStrip(
        {{256, 3, {16}}, {257, 3, {16}}, {258, 3, {8, 8, 8, 8}}, {262, 3, {5}}, {277, 3, {4}}}, cmyk);
    Engine engine(file);
    const int32_t yes = 1;
    ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kPrinting, &yes), 0);
    ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kSeparating, &yes), 0);
    ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kPlateName, "Spot Gold"), 0);
    // 45 degrees about the image's top-left corner, moved right by 23.
    const int32_t k = static_cast<int32_t>(std::lround(std::sqrt(0.5) * 65536));
    // x' = 0.707 * (x - y) + 23 and y' = 0.707 * (x + y). The corners land near (23, 0), (34.3,
    // 11.3), (23, 22.6) and (11.7, 11.3). The three grey pixels checked below lie outside this
    // diamond but inside the destination, so filling the whole destination would be noticed.
    const FixedAffine turn{k, k, -k, k, 23 * 65536, 0};
    ASSERT_EQ(ImgDrawSetOption(engine.context, imgdraw::kMatrix, &turn), 0);
    plat::Bitmap target = Canvas(46, 24);
    ASSERT_EQ(engine.Draw({0, 0, 16, 16}, {0, 0, 16, 16}, {0, 0, 46, 24}, &target), 0);
    EXPECT_TRUE(engine.Report().knockedOut);
    // Inside the diamond white; its bounding box's corners keep the canvas.
    EXPECT_EQ(target.pixelValue(23, 11), 0xFFFFFFu);
    EXPECT_EQ(target.pixelValue(1, 1), 0x808080u);
    EXPECT_EQ(target.pixelValue(44, 1), 0x808080u);
    EXPECT_EQ(target.pixelValue(2, 20), 0x808080u);
}

// Writes the same dark grey whatever the input, so 0x0A0A0A on the canvas proves that the pixels
// passed through here. Pixels are four bytes apart, and the fourth byte is left as it was.
int DarkenFilter(uint8_t* pixels, uint32_t count, void*) {
    for (uint32_t i = 0; i < count; ++i)
        pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = 10;
    return 1;
}
// Overwrites all four bytes with a fixed colour, so that 0x010203 on the canvas can't be mistaken
// for the engine's own conversion of the empty CMYK pixels.
int CmykToDisplayFilter(uint8_t* pixels, uint32_t count, void*) {
    for (uint32_t i = 0; i < count; ++i) {
        pixels[4 * i] = 1;
        pixels[4 * i + 1] = 2;
        pixels[4 * i + 2] = 3;
        pixels[4 * i + 3] = 0;
    }
    return 0;
}

TEST(ImageDraw, TheRegisteredPixelFiltersReachRgbCmykAndPalettePixels) {
    Handle library = nullptr;
    // The library handle is never passed to an engine, so the filters reach the drawings through
    // state shared by the whole process. They are therefore taken off again at the end, or later
    // tests would draw darkened pixels.
    ASSERT_EQ(RasterLibInit(&library, &CmykToDisplayFilter, &DarkenFilter), 0);
    {
        Engine engine(RgbTiff(4, 4, FlatRgb(4, 4, 200, 100, 50)));
        plat::Bitmap target = Canvas(4, 4);
        ASSERT_EQ(engine.Draw({0, 0, 4, 4}, {0, 0, 4, 4}, {0, 0, 4, 4}, &target), 0);
        EXPECT_EQ(target.pixelValue(2, 2), 0x0A0A0Au);
    }
    {
        // CMYK pixels the filter brought to display RGB are drawn as such.
        const Bytes cmyk(4 * 4 * 4, 0);
        Engine engine(TiffWithStrip(
            {{256, 3, {4}}, {257, 3, {4}}, {258, 3, {8, 8, 8, 8}}, {262, 3, {5}}, {277, 3, {4}}}, cmyk));
        plat::Bitmap target = Canvas(4, 4);
        ASSERT_EQ(engine.Draw({0, 0, 4, 4}, {0, 0, 4, 4}, {0, 0, 4, 4}, &target), 0);
        EXPECT_EQ(target.pixelValue(1, 1), 0x010203u);
    }
    {
        // A palette image's colours.
        std::vector<uint32_t> map(768, 0);
        // The colour map holds 256 reds, then 256 greens, then 256 blues, each of 16 bits, so
        // filling the first third makes every index pure red. The dark grey expected below then
        // shows that palette colours go through the RGB filter.
        for (int i = 0; i < 256; ++i)
            map[i] = 65535;  // all red
        Engine engine(TiffWithStrip({{256, 3, {2}}, {257, 3, {2}}, {258, 3, {8}}, {262, 3, {3}}, {320, 3, map}},
                                    Bytes{0, 1, 2, 3}));
        plat::Bitmap target = Canvas(2, 2);
        ASSERT_EQ(engine.Draw({0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0, 2, 2}, &target), 0);
        EXPECT_EQ(target.pixelValue(1, 0), 0x0A0A0Au);
    }
    RasterLibFree(library);
    ASSERT_EQ(RasterLibInit(&library, nullptr, nullptr), 0);  // the filters registered off again
    RasterLibFree(library);
}

TEST(ImageDraw, OnScreenAReducedSubImageStandsInUntilItWouldBeEnlarged) {
    // A 64 x 64 picture written with a 21 x 21 thumbnail sub-image.
    const Bytes full = RgbTiff(64, 64, FlatRgb(64, 64, 30, 160, 90));
    MemoryIOSource in{full.data(), full.size()};
    const TiffIOContext inIo = MemoryIO(&in);
    // The writer fills a buffer of fixed size, and the number of bytes it reports cuts the buffer
    // down to the real file. This waits until the writer is disposed of, because out refers to the
    // buffer by address and length.
    Bytes written(200000, 0);
    MemoryIOFile out{written.data(), written.size()};
    const TiffIOContext outIo = MemoryFileIO(&out);
    Handle params = nullptr;
    ASSERT_EQ(TiffWriterCreate(nullptr, &params), 0);
    const uint32_t threshold = 100, thumbBudget = 3000, budget = 1u << 20;
    TiffWriterSet(params, tiffw::kSource, &inIo);
    TiffWriterSet(params, tiffw::kDestination, &outIo);
    TiffWriterSet(params, tiffw::kBudget, &budget);
    TiffWriterSet(params, tiffw::kThumbnailThreshold, &threshold);
    TiffWriterSet(params, tiffw::kThumbnailBudget, &thumbBudget);
    ASSERT_EQ(TiffWriterSet(params, tiffw::kOpenSource, nullptr), 0);
    ASSERT_EQ(TiffWriterWrite(params), 0);
    uint32_t size = 0;
    TiffWriterGet(params, tiffw::kBytesWritten, &size, 4);
    TiffWriterDispose(params);
    written.resize(size);

    Engine small(written);
    plat::Bitmap target = Canvas(24, 24);
    // Drawing 21 pixels across 24 enlarges the sub-image by about 1.14, so it may stand in. At 64
    // the factor would be about 3.05, and the full image is used.
    ASSERT_EQ(small.Draw({0, 0, 64, 64}, {0, 0, 64, 64}, {0, 0, 24, 24}, &target), 0);
    EXPECT_TRUE(small.Report().drewSubImage);
    EXPECT_FALSE(small.Report().drewAlternative);
    EXPECT_EQ(target.pixelValue(12, 12), 0x1EA05Au);
    // Enlarged past twice the sub-image's pixels the full image is drawn.
    Engine large(written);
    plat::Bitmap big = Canvas(64, 64);
    ASSERT_EQ(large.Draw({0, 0, 64, 64}, {0, 0, 64, 64}, {0, 0, 64, 64}, &big), 0);
    EXPECT_FALSE(large.Report().drewSubImage);
    EXPECT_TRUE(large.Report().drewAlternative);
    // Printing draws the full image.
    Engine printed(written);
    const int32_t yes = 1;
    ASSERT_EQ(ImgDrawSetOption(printed.context, imgdraw::kPrinting, &yes), 0);
    // Engine opened the sources before printing was switched on, so they are opened again to let
    // the choice of image take the option into account.
    ASSERT_EQ(ImgDrawSetOption(printed.context, imgdraw::kOpenSources, nullptr), 0);
    ASSERT_EQ(printed.Draw({0, 0, 64, 64}, {0, 0, 64, 64}, {0, 0, 24, 24}, &target), 0);
    EXPECT_FALSE(printed.Report().drewSubImage);
}

// Supplies the source pixels to the resampler: black at x = 0 and 240 at any other x, with the row
// ignored.
void TwoPixels(const void*, int32_t x, int32_t, double rgb[3]) { rgb[0] = rgb[1] = rgb[2] = x == 0 ? 0 : 240; }

TEST(ImageDraw, TheResamplerFetchesNearestOrSmoothedRowsOfItsTileOnly) {
    // Two source pixels (black, light) four times enlarged onto device
    // columns 0 to 7; the tile's core is the whole of them.
    const double inverse[6] = {0.25, 0, 0, 0.25, 0, 0};
    // The second rectangle is the core, the source pixels this tile is responsible for; the last
    // case below changes only that one.
    const ImageResamplerTile tile{{0, 0, 2, 1}, {0, 0, 2, 1}};
    uint8_t row[4 * 10] = {};
    int32_t first = 0, last = 0;
    ImageResampler nearest(inverse, 0, false);
    nearest.SetTile(tile, &TwoPixels, nullptr);
    ASSERT_TRUE(nearest.FetchRow(0, 0, 10, row, &first, &last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 8);  // columns 8 and 9 map outside the core
    // A device column's centre times 0.25 gives the source position: column 3 gives 0.875, still
    // pixel 0, and column 4 gives 1.125, pixel 1. Column 8 gives 2.125, past the image, which is
    // why last is 8 and marks the end just after the final column.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(row[4 * x + 1], x < 4 ? 0 : 240) << x;
    ImageResampler smooth(inverse, 0, true);
    smooth.SetTile(tile, &TwoPixels, nullptr);
    ASSERT_TRUE(smooth.FetchRow(0, 0, 8, row, &first, &last));
    // Flat up to the first pixel's centre, a ramp to the second's, flat again.
    EXPECT_EQ(row[4 * 0 + 1], 0);
    EXPECT_EQ(row[4 * 1 + 1], 0);
    // Smoothing blends between pixel centres at 0.5 and 1.5. Column 2 maps to 2.5 * 0.25 = 0.625,
    // an eighth of the way, so 240 / 8 = 30; column 4 maps to 1.125, five eighths, so 150. Column
    // 7, at 1.875, is beyond the second centre and keeps 240.
    EXPECT_EQ(row[4 * 2 + 1], 30);
    EXPECT_EQ(row[4 * 4 + 1], 150);
    EXPECT_EQ(row[4 * 7 + 1], 240);
    // A row whose pixels map into another tile's core is not this tile's.
    const ImageResamplerTile other{{0, 0, 2, 1}, {1, 0, 2, 1}};
    nearest.SetTile(other, &TwoPixels, nullptr);
    ASSERT_TRUE(nearest.FetchRow(0, 0, 8, row, &first, &last));
    // Columns 0 to 3 map to source pixel 0, which is outside this core, so the run starts at 4.
    // Neighbouring tiles thus split a row between them without drawing a pixel twice.
    EXPECT_EQ(first, 4);
    EXPECT_FALSE(nearest.FetchRow(5, 0, 8, row, &first, &last));  // below the image
}

}  // namespace
}  // namespace iw
