// The affine resampler: destination rectangles, repeats, refusals, and
// point-sampled rows against ImageMagick's affine distortion of the same
// image; averaged rows against block means.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "Core/ImageLib/AffineResampler.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/SplitMix.h"

namespace iw {
namespace {

// Checks the affine resampler against independent answers: ImageMagick's output, hand-worked
// tables and block means computed in the test. An image hands the resampler a table of row
// pointers, and a drawing helper runs setup, asks for the destination rows from top to bottom, and
// disposes of the state. It assembles the rows into a full picture with a map of the pixels
// written, and most comparisons work on that pair. Matrices are in 16.16 fixed point, where 65536
// stands for 1. Random images and matrices come from fixed seeds, so a failure repeats on the next
// run.
constexpr int32_t kOne = 65536;

// Rounds to the nearest 16.16 value instead of truncating: 0.4 x 65536 = 26214.4 becomes 26214,
// and 2.5 becomes 163840 exactly.
Fixed F(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }

// An image of width x height pixels of 1 or 4 bytes, with its row table.
struct Image {
    int32_t width = 0, height = 0, bytes = 1;
    std::vector<uint8_t> pixels;
    std::vector<const uint8_t*> rows;

    Image(int32_t w, int32_t h, int32_t b) : width(w), height(h), bytes(b), pixels(size_t(w * h * b)) {}
    // Refills the table from the current pixels on every call, so a copied Image or a replaced
    // pixel vector gets pointers into its own storage. The returned pointer borrows from this
    // object and must not outlive it.
    const uint8_t* const* Rows() {
        rows.clear();
        for (int32_t y = 0; y < height; ++y)
            rows.push_back(pixels.data() + size_t(y) * size_t(width * bytes));
        return rows.data();
    }
    // The depth follows from the bytes per pixel, 8 or 32 bits, while the kind is left to the
    // caller so that tests can pair them wrongly. The result borrows the row table, so the Image
    // must stay alive while a resampler uses it.
    ResampleSource Source(int16_t kind) {
        return ResampleSource{width, height, static_cast<int16_t>(bytes * 8), kind, Rows()};
    }
};

Image Noise(int32_t w, int32_t h, int32_t bytes, uint64_t seed) {
    Image image(w, h, bytes);
    test::SplitMix random(seed);
    for (uint8_t& p : image.pixels)
        p = static_cast<uint8_t>(random.Int(0, 255));
    return image;
}

// The destination of a whole setup, drawn row by row into a full image;
// written[i] tells which pixels a row call wrote.
struct Drawn {
    // When this is not 0 the drawing stopped at setup, and the three vectors are empty.
    uint16_t error = 0;
    int32_t width = 0, height = 0, originX = 0, originY = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> written;
    std::vector<bool> repeats;
};

// Quality 0 goes through the point-sampling row call, which can report a repeat. Other qualities
// go through the smoothing call, which has no such result, so their repeats are all false.
Drawn Draw(Image& image, int16_t kind, const AffineMatrix& m, int quality, int32_t sourceX = 0, int32_t sourceY = 0) {
    Drawn d;
    Resampler* state = nullptr;
    d.error = SetupResampler(&state, image.Source(kind), sourceX, sourceY, m, false, quality, &d.width, &d.height,
                             &d.originX, &d.originY);
    // The refusal test checks that a failed setup leaves the state null, so there is nothing to
    // dispose of on this path.
    if (d.error)
        return d;
    const size_t rowBytes = size_t(d.width) * size_t(image.bytes);
    d.pixels.assign(rowBytes * size_t(d.height), 0);
    d.written.assign(size_t(d.width) * size_t(d.height), 0);
    // One buffer serves all rows and is not cleared between them. Bytes from an earlier row may
    // remain outside the reported range, which is why only first to last is copied out below.
    std::vector<uint8_t> row(rowBytes, 0);
    for (int32_t y = 0; y < d.height; ++y) {
        // The range is inclusive, so 0 to -1 is empty: a row call that leaves both alone marks no
        // pixel as written.
        int32_t first = 0, last = -1;
        bool repeat = false;
        if (quality == 0)
            ResampleRow(state, y, row.data(), &first, &last, &repeat);
        else
            ResampleRowSmooth(state, y, row.data(), &first, &last);
        d.repeats.push_back(repeat);
        // Row 0 has no row above it to copy, so a repeat reported there would fall through to the
        // ordinary copy.
        if (repeat && y > 0) {
            // The caller copies the previous row.
            std::copy_n(d.pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * size_t(y - 1)), rowBytes,
                        d.pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * size_t(y)));
            // The written map is copied along with the pixels. Otherwise repeated rows would look
            // untouched and drop out of every later comparison.
            std::copy_n(d.written.begin() + (y - 1) * d.width, d.width, d.written.begin() + y * d.width);
            continue;
        }
        for (int32_t x = first; x <= last; ++x) {
            d.written[size_t(y * d.width + x)] = 1;
            std::copy_n(row.begin() + x * image.bytes, image.bytes,
                        d.pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * size_t(y) + size_t(x * image.bytes)));
        }
    }
    DisposeResampler(state);
    return d;
}

// ImageMagick's point-sampled affine distortion of the image over the
// destination rectangle: grey (1 byte) or the last three bytes as RGB.
std::vector<uint8_t> MagickDistort(const Image& image, const AffineMatrix& m, const Drawn& d) {
    // The process id keeps test processes running at the same time out of each other's files.
    // Within one process the cases run in turn and reuse the name.
    const auto dir = std::filesystem::temp_directory_path() / ("iw_resample_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string in = (dir / "in.pnm").string(), out = (dir / "out.pnm").string();
    {
        // The inner scope closes the stream, and so flushes it, before the external tool opens the
        // file.
        std::ofstream file(in, std::ios::binary);
        file << (image.bytes == 1 ? "P5\n" : "P6\n") << image.width << " " << image.height << "\n255\n";
        // A 4-byte pixel keeps its colours in bytes 1 to 3, so the write starts one byte in and
        // takes three. A grey pixel is its single byte.
        for (int32_t i = 0; i < image.width * image.height; ++i)
            file.write(reinterpret_cast<const char*>(image.pixels.data()) + i * image.bytes + (image.bytes == 4 ? 1 : 0),
                       image.bytes == 1 ? 1 : 3);
    }
    char args[256];
    // The numbers are taken back from the fixed-point matrix, not from the case's doubles, so both
    // sides use the same rounded values. The skew 0.3137 is stored as 20559 and passed on as
    // 0.3137054443.
    std::snprintf(args, sizeof args, "%.10f,%.10f,%.10f,%.10f,%.10f,%.10f", m.a / 65536.0, m.b / 65536.0, m.c / 65536.0,
                  m.d / 65536.0, m.tx / 65536.0, m.ty / 65536.0);
    // The viewport is the resampler's own rectangle, so output pixel (0, 0) is the destination's
    // top left on both sides. A negative origin prints its own minus sign and the others need an
    // explicit plus, as in 20x10+7-3.
    const std::string command = "convert '" + in + "' -virtual-pixel black -interpolate nearest-neighbor -filter point " +
                                "-define distort:viewport=" + std::to_string(d.width) + "x" + std::to_string(d.height) +
                                (d.originX < 0 ? "" : "+") + std::to_string(d.originX) + (d.originY < 0 ? "" : "+") +
                                std::to_string(d.originY) + " -distort AffineProjection '" + args + "' -depth 8 '" +
                                (image.bytes == 1 ? "gray:" : "rgb:") + out + "'";
    std::vector<uint8_t> result;
    // A failed run returns an empty vector, which the caller's size check turns into a test
    // failure.
    if (!test::RunTool(command))
        return result;
    std::ifstream file(out, std::ios::binary);
    // The gray: and rgb: formats are raw samples without a header, so the file holds exactly width
    // x height x channels bytes.
    result.assign(std::istreambuf_iterator<char>(file), {});
    std::filesystem::remove_all(dir);
    return result;
}

TEST(AffineResampler, PointSampledRowsMatchImageMagick) {
    if (!test::ToolAvailable("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    struct Case {
        const char* name;
        double a, b, c, d, tx, ty;
        int bytes;
    };
    const double r30 = 30 * M_PI / 180;
    const Case cases[] = {
        {"translate", 1, 0, 0, 1, 7, -3, 1},
        {"scale up", 2.5, 0, 0, 1.75, 0.25, 10.3, 1},
        {"scale down", 0.4, 0, 0, 0.6, 3, 3, 1},
        {"rotate 30", std::cos(r30), std::sin(r30), -std::sin(r30), std::cos(r30), 40, 5, 1},
        {"rotate 90", 0, 1, -1, 0, 0, 0, 1},
        {"skew", 1, 0.3137, 0.7071, 1, -4.137, 2.219, 1},
        {"reflect", -1.3, 0, 0, 1.1, 100, 0, 1},
        {"rotate 30 colour", 1.5 * std::cos(r30), 1.5 * std::sin(r30), -1.5 * std::sin(r30), 1.5 * std::cos(r30), 12, 1,
         4},
    };
    test::SplitMix random(17125);
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Seeded matrices: rotations, skews and reflections at scales 0.3 to 3.
    for (int i = 0; i < 12; ++i) {
        // Every third matrix, i = 0, 3, 6 and 9, gets a negative x scale and so a reflection.
        const double angle = random.Real(-180, 180) * M_PI / 180, sx = random.Real(0.3, 3) * (i % 3 ? 1 : -1),
                     sy = random.Real(0.3, 3), skew = random.Real(-0.5, 0.5);
        // The second matrix row is the rotated y axis plus skew times the rotated x axis, scaled
        // by sy. The skew cancels out of the determinant, leaving sx x sy, whose size is at least
        // 0.3 x 0.3 = 0.09, so no seeded matrix collapses the image. Every fourth case, i = 3, 7
        // and 11, uses 4-byte pixels.
        all.push_back(Case{"seeded", sx * std::cos(angle), sx * std::sin(angle), sy * (skew * std::cos(angle) - std::sin(angle)),
                           sy * (skew * std::sin(angle) + std::cos(angle)), random.Real(-50, 50), random.Real(-50, 50),
                           i % 4 == 3 ? 4 : 1});
    }
    int index = 0;
    for (const Case& c : all) {
        // The index is raised here, before the seed below uses it: the case traced as #0 draws its
        // noise from seed 101.
        SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(index++));
        Image image = Noise(37, 23, c.bytes, 100 + index);
        const AffineMatrix m{F(c.a), F(c.b), F(c.c), F(c.d), F(c.tx), F(c.ty)};
        const Drawn d = Draw(image, c.bytes == 1 ? 1 : 3, m, 0);
        ASSERT_EQ(d.error, 0);
        const std::vector<uint8_t> oracle = MagickDistort(image, m, d);
        const int channels = c.bytes == 1 ? 1 : 3;
        ASSERT_EQ(oracle.size(), size_t(d.width) * size_t(d.height) * size_t(channels));
        // Away from the image's edge (a pixel whose neighbours were all
        // written) the two agree but where a centre falls within rounding of
        // a sample boundary (the matrices above keep centres off exact
        // boundaries, where either answer is right).
        int compared = 0, differing = 0;
        // Starting at 1 and stopping one short keeps the 3 x 3 neighbourhood below inside the
        // written map.
        for (int32_t y = 1; y + 1 < d.height; ++y) {
            for (int32_t x = 1; x + 1 < d.width; ++x) {
                bool inside = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        inside = inside && d.written[size_t((y + dy) * d.width + x + dx)];
                if (!inside)
                    continue;
                ++compared;
                // A pixel counts once however many of its channels differ, hence the break after
                // the first.
                for (int k = 0; k < channels; ++k) {
                    const uint8_t ours = d.pixels[size_t(y * d.width + x) * size_t(c.bytes) + size_t(c.bytes == 4 ? 1 + k : 0)];
                    if (ours != oracle[size_t(y * d.width + x) * size_t(channels) + size_t(k)]) {
                        ++differing;
                        break;
                    }
                }
            }
        }
        // Guards against an empty comparison, where no differing pixels would prove nothing. It
        // also means the limit below is at least 1 pixel.
        EXPECT_GT(compared, 100);
        // One pixel in a hundred may differ, rounded down: 8 of 851 pass and 9 do not.
        EXPECT_LE(differing, compared / 100) << differing << " of " << compared;
    }
}

TEST(AffineResampler, DestinationRectanglesAndRepeats) {
    Image image = Noise(20, 10, 1, 5);
    // A whole-pixel translation: the image's own size at the translated
    // origin, no row a repeat, the pixels the image's.
    Drawn d = Draw(image, 1, AffineMatrix{kOne, 0, 0, kOne, 7 * kOne, -3 * kOne}, 0);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.width, 20);
    EXPECT_EQ(d.height, 10);
    EXPECT_EQ(d.originX, 7);
    EXPECT_EQ(d.originY, -3);
    for (bool repeat : d.repeats)
        EXPECT_FALSE(repeat);
    EXPECT_EQ(d.pixels, image.pixels);
    // Doubled vertically: every second row falls on the source row before.
    d = Draw(image, 1, AffineMatrix{kOne, 0, 0, 2 * kOne, 0, 0}, 0);
    ASSERT_EQ(d.height, 20);
    for (int32_t y = 0; y < d.height; ++y)
        EXPECT_EQ(d.repeats[size_t(y)], y % 2 == 1) << y;
    for (int32_t y = 0; y < d.height; ++y)
        for (int32_t x = 0; x < d.width; ++x)
            ASSERT_EQ(d.pixels[size_t(y * d.width + x)], image.pixels[size_t((y / 2) * 20 + x)]);
    // A quarter turn: as wide as the image is high, every row full.
    d = Draw(image, 1, AffineMatrix{0, kOne, -kOne, 0, 0, 0}, 0);
    ASSERT_EQ(d.error, 0);
    EXPECT_EQ(d.width, 10);
    EXPECT_EQ(d.height, 20);
    // With a quarter turn the destination rectangle is exactly the turned image, so no corner is
    // left unwritten as it would be at other angles.
    for (uint8_t w : d.written)
        EXPECT_EQ(w, 1);
    // A source origin moves the destination with it.
    d = Draw(image, 1, AffineMatrix{kOne, 0, 0, kOne, 0, 0}, 0, 5, 6);
    EXPECT_EQ(d.originX, 5);
    EXPECT_EQ(d.originY, 6);
    EXPECT_EQ(d.pixels, image.pixels);
}

TEST(AffineResampler, RefusedImagesMatricesAndQualities) {
    Image grey = Noise(8, 8, 1, 1), colour = Noise(8, 8, 4, 2);
    // Relies on the default member values forming a usable matrix: the last case below must be
    // accepted with it, while a matrix with no x scale is degenerate.
    const AffineMatrix identity{};
    struct Case {
        const char* name;
        ResampleSource source;
        AffineMatrix matrix;
        int quality;
        uint16_t error;
    };
    // The sources and their copies borrow the row tables of the two images. The later call to
    // colour.Source(4) refills the same table with as many rows, and clear keeps the vector's
    // capacity, so the pointers already held in c stay valid.
    const ResampleSource g = grey.Source(1), c = colour.Source(3);
    ResampleSource bits16 = g, bits24 = c, greyAsRgb = g, badKind = c, empty = g, noRows = g;
    bits16.bitsPerPixel = 16;
    bits24.bitsPerPixel = 24;
    greyAsRgb.kind = 3;
    badKind.kind = 2;
    empty.width = 0;
    noRows.rows = nullptr;
    // Each refused source differs from an accepted one in a single field, so the error can only
    // come from that field. The matrix onto a line has determinant 1 x 2 - 1 x 2 = 0. The one that
    // is too small shrinks 8 pixels to 8 x 655 / 65536, about 0.08 of a pixel.
    const Case cases[] = {
        {"16-bit", bits16, identity, 0, kResampleBadImage},
        {"24-bit", bits24, identity, 0, kResampleBadImage},
        {"8-bit kind 3", greyAsRgb, identity, 0, kResampleBadImage},
        {"kind 2", badKind, identity, 0, kResampleBadImage},
        {"no pixels", empty, identity, 0, kResampleBadImage},
        {"no rows", noRows, identity, 0, kResampleBadImage},
        {"quality 3", g, identity, 3, kResampleBadQuality},
        {"x scaled to 0", g, AffineMatrix{0, 0, 0, kOne, 0, 0}, 0, kResampleDegenerate},
        {"onto a line", c, AffineMatrix{kOne, kOne, 2 * kOne, 2 * kOne, 0, 0}, 1, kResampleDegenerate},
        {"too small", g, AffineMatrix{kOne / 100, 0, 0, kOne / 100, 0, 0}, 0, kResampleDegenerate},
        {"CMYK", colour.Source(4), identity, 2, 0},
    };
    for (const Case& k : cases) {
        // Starts as a non-null address that is no Resampler, so finding null after a refusal shows
        // that setup wrote it, not that it was null all along.
        Resampler* state = reinterpret_cast<Resampler*>(&grey);
        int32_t w = -1, h = -1, x = -1, y = -1;
        EXPECT_EQ(SetupResampler(&state, k.source, 0, 0, k.matrix, false, k.quality, &w, &h, &x, &y), k.error) << k.name;
        if (k.error) {
            EXPECT_EQ(state, nullptr) << k.name;
        }
        // Runs after refusals too, so the test also needs disposal to accept a null state.
        DisposeResampler(state);
    }
}

TEST(AffineResampler, AveragedRowsAreBlockMeans) {
    // Halving a checker of 2 x 2 blocks: each destination pixel averages the
    // 16 samples over one block of four source pixels.
    Image image = Noise(40, 30, 1, 9);
    Drawn d = Draw(image, 1, AffineMatrix{kOne / 2, 0, 0, kOne / 2, 0, 0}, 2);
    ASSERT_EQ(d.error, 0);
    ASSERT_EQ(d.width, 20);
    ASSERT_EQ(d.height, 15);
    for (int32_t y = 0; y < d.height; ++y) {
        for (int32_t x = 0; x < d.width; ++x) {
            const bool border = y == 0 || y == d.height - 1 || x == 0 || x == d.width - 1;
            // The smoothing call leaves the outermost ring of the destination unwritten, so only
            // the inner 18 x 13 pixels hold averages.
            ASSERT_EQ(d.written[size_t(y * d.width + x)], border ? 0 : 1) << x << "," << y;
            if (border)
                continue;
            int sum = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    sum += image.pixels[size_t((2 * y + dy) * 40 + 2 * x + dx)];
            // Each source pixel is hit by 4 of the 16 samples, so the total is 4 x sum, and the
            // shift divides by 16 and drops the fraction. Pixels 10, 11, 12 and 14 sum to 47, and
            // 188 >> 4 gives 11, not 12.
            EXPECT_EQ(d.pixels[size_t(y * d.width + x)], (4 * sum) >> 4) << x << "," << y;
        }
    }
    // A uniform image stays uniform through any matrix at quality 1 and 2.
    Image flat(30, 20, 4);
    // The four channels hold 40, 90, 140 and 190. As they differ, an average that mixed or shifted
    // channels would show up as well.
    for (size_t i = 0; i < flat.pixels.size(); ++i)
        flat.pixels[i] = static_cast<uint8_t>(40 + 50 * (i % 4));
    test::SplitMix random(4);
    for (int i = 0; i < 10; ++i) {
        // A rotation with one scale has determinant s x s, at least 0.25 here, so setup must
        // accept every one of these matrices.
        const double angle = random.Real(0, 6.28), s = random.Real(0.5, 2);
        const AffineMatrix m{F(s * std::cos(angle)), F(s * std::sin(angle)), F(-s * std::sin(angle)), F(s * std::cos(angle)),
                             F(random.Real(-9, 9)), F(random.Real(-9, 9))};
        const Drawn f = Draw(flat, 3, m, 1 + i % 2);
        ASSERT_EQ(f.error, 0);
        int written = 0;
        for (int32_t p = 0; p < f.width * f.height; ++p) {
            if (!f.written[size_t(p)])
                continue;
            ++written;
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(f.pixels[size_t(p) * 4 + size_t(k)], 40 + 50 * k);
        }
        EXPECT_GT(written, 50);
    }
}

TEST(AffineResampler, StepTablesAndGatherersStayInsideTheImage) {
    // 2.25 a step from a quarter: 2, 2, 3, 2 (the error wraps at the fourth).
    int32_t table[8];
    // The error starts at 16384 and gains 16384 an entry, so it reaches 65536 at the third, which
    // carries into the step and makes it 3.
    BuildStepTable(4, 1, 2, 16384, 16384, 65536, table);
    EXPECT_EQ(std::vector<int32_t>(table, table + 4), (std::vector<int32_t>{2, 2, 3, 2}));
    // The second argument multiplies each step, turning pixel steps into byte steps for 4-byte
    // pixels: 2 becomes 8 and 3 becomes 12.
    BuildStepTable(4, 4, 2, 16384, 16384, 65536, table);
    EXPECT_EQ(std::vector<int32_t>(table, table + 4), (std::vector<int32_t>{8, 8, 12, 8}));
    // Entries are x, y pairs with an error each. In x, 1.5 a step from error 0 gives 1, 2, 1, 2.
    // In y, -1 plus a half from error 32768 carries at once and gives 0, -1, 0, -1.
    BuildStepTable2D(4, 1, 1, 32768, 0, -1, 32768, 32768, 65536, table);
    EXPECT_EQ(std::vector<int32_t>(table, table + 8), (std::vector<int32_t>{1, 0, 2, -1, 1, 0, 2, -1}));
    // Positions past the edge read the edge pixel.
    Image image(3, 2, 1);
    image.pixels = {1, 2, 3, 4, 5, 6};
    const int32_t steps[] = {5, 0, -9, 7, 1, -20, 0, 0};
    uint8_t out[4] = {};
    // From (1, 0) the steps lead to (6, 0), (-3, 7) and (-2, -13), which are read as (2, 0), (0,
    // 1) and (0, 0): pixels 2, 3, 4, 1. The running position itself is not clamped; if it were,
    // the last read would be at (1, 0) and give 2. Four pixels need only three steps, so the last
    // pair has no effect on the result.
    GatherRow8(image.Rows(), 3, 2, 1, 0, steps, out, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{2, 3, 4, 1}));
    // Seeded extreme matrices: every destination row is served without
    // reading outside the image (the address sanitizer watches the reads).
    test::SplitMix random(71);
    Image small = Noise(5, 3, 4, 8);
    for (int i = 0; i < 200; ++i) {
        const AffineMatrix m{F(random.Real(-40, 40)), F(random.Real(-40, 40)), F(random.Real(-40, 40)),
                             F(random.Real(-40, 40)), F(random.Real(-1000, 1000)), F(random.Real(-1000, 1000))};
        // The picture is not compared with anything. Drawing it makes the resampler read the
        // source for every row at the chosen quality, and only the setup's error code is checked.
        Drawn d = Draw(small, 4, m, static_cast<int>(random.Int(0, 2)));
        EXPECT_TRUE(d.error == 0 || d.error == kResampleDegenerate) << i;
    }
}

}  // namespace
}  // namespace iw
