// The outline tracers on small drawn bitmaps (a single pixel, a one-pixel
// line, a ring, squares touching at a corner, holes touching at a corner)
// and on seeded random blobs, whose region counts are checked against a
// brute-force labelling and whose traced areas GEOS measures against the
// pixel count; the wand's fill on white paper; the fixed buffer limits;
// and the 1-bit tracer against potrace.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UserAbort.h"
#include "Core/Paint/BasicProcs.h"
#include "support/ExternalTool.h"
#include "tests/tools/TraceTestSupport.h"
#include "tools/TraceOutline.h"

namespace iw::tracetest {
namespace {

class TraceOutlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        fill = NewBlackFill(false);
        white = NewWhiteFill(false);
    }
    void TearDown() override {
        fill = nullptr;
        white = nullptr;
        Runtime::Get().Reset();
    }
    OPtr<List> Trace(const OwnedTraceBitmap& bm, int16_t kind = 0, int16_t noise = 5) {
        options.pathKind = kind;
        options.noise = noise;
        fit = MakeTraceFitRecord(options);
        TraceTarget target;
        target.fit = &fit;
        target.defaultFill = fill.get();
        target.whiteFill = white.get();
        return Trace1BitOutlines(bm.bitmap, target);
    }
    TraceOptions options;
    TraceFitRecord fit;
    OPtr<Object> fill, white;
};

struct ArtCase {
    const char* name;
    std::vector<std::string> art;
    int16_t kind;
    int filled;  // paths with the default fill
    int holes;   // paths with the white fill
};

TEST_F(TraceOutlineTest, DrawnBitmapsGiveTheirRegionsAndHoles) {
    const std::vector<ArtCase> cases = {
        {"single pixel", {".....", "..#..", "....."}, 0, 0, 0},
        {"one-pixel line", {"......................", ".####################.", "......................"}, 0, 1, 0},
        {"ring kind 0",
         {"############", "############", "##........##", "##........##", "##........##", "##........##",
          "##........##", "############", "############"},
         0, 1, 1},
        {"ring kind 3",
         {"############", "############", "##........##", "##........##", "##........##", "##........##",
          "##........##", "############", "############"},
         3, 1, 0},
        {"squares touching at a corner",
         {"#####.....", "#####.....", "#####.....", "#####.....", "#####.....", ".....#####", ".....#####",
          ".....#####", ".....#####", ".....#####"},
         0, 1, 0},
        {"holes touching at a corner",
         {"################", "#.......########", "#.......########", "#.......########", "#.......########",
          "#.......########", "#.......########", "#.......########", "########.......#", "########.......#",
          "########.......#", "########.......#", "########.......#", "########.......#", "########.......#",
          "################"},
         0, 1, 2},
        {"tiny square under the noise", {"......", ".##...", ".##...", "......"}, 0, 0, 0},
    };
    for (const ArtCase& c : cases) {
        OPtr<List> paths = Trace(FromArt(c.art), c.kind);
        int filled = 0, holes = 0;
        for (int32_t i = 0; i < paths->Count(); ++i) {
            const bool isWhite = IsWhite(FillOf(PathAt(paths.get(), i)));
            filled += !isWhite;
            holes += isWhite;
        }
        EXPECT_EQ(filled, c.filled) << c.name;
        EXPECT_EQ(holes, c.holes) << c.name;
        EXPECT_EQ(paths->Count(), c.filled + c.holes) << c.name;
    }
}

TEST_F(TraceOutlineTest, AOnePixelLineIsMarkedThreeAlongItsLength) {
    OwnedTraceBitmap bm = FromArt({"..........", ".########.", ".........."});
    ContourMarks marks = Trace1BitMarks(bm.bitmap, options);
    // Walked out and back: every pixel but the far tip (left once, marked
    // 2, which the scan steps over) carries both marks.
    for (int32_t x = 2; x <= 8; ++x)
        EXPECT_EQ(marks.Get(x, 2), 3) << x;
    EXPECT_EQ(marks.Get(9, 2), 2);
    EXPECT_EQ(marks.Get(1, 2), 0);
    EXPECT_EQ(marks.Get(5, 1), 0);
}

TEST_F(TraceOutlineTest, MarkCodesCombineAsTheTablesSay) {
    // Arriving east or south and leaving downward or west subtracts.
    EXPECT_EQ(ContourMarkCode(0, 2), 2);
    EXPECT_EQ(ContourMarkCode(2, 4), 2);
    EXPECT_EQ(ContourMarkCode(6, 6), 1);
    EXPECT_EQ(ContourMarkCode(4, 0), 1);
    EXPECT_EQ(ContourMarkCode(0, 0), 3);
    EXPECT_EQ(ContourMarkCode(6, 2), 3);
    const uint8_t expected[4][4] = {{0, 0, 0, 0}, {0, 1, 3, 1}, {0, 3, 2, 2}, {0, 1, 2, 3}};
    for (uint8_t m = 1; m < 4; ++m)
        for (uint8_t c = 1; c < 4; ++c)
            EXPECT_EQ(CombineContourMark(m, c), expected[m][c]) << int(m) << " " << int(c);
}

TEST_F(TraceOutlineTest, RandomBlobsMatchTheLabellingAndThePixelArea) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        OwnedTraceBitmap bm = RandomBlobs(seed, 160, 120, 9);
        const Labels labels = Label(GridOf(bm));
        OPtr<List> paths = Trace(bm, 0, 0);
        int outer = 0, holes = 0;
        double area = 0;
        for (int32_t i = 0; i < paths->Count(); ++i) {
            Path* p = PathAt(paths.get(), i);
            const double a = GeosArea(Flatten(p));
            if (IsWhite(FillOf(p))) {
                ++holes;
                area -= a;
            } else {
                ++outer;
                area += a;
            }
        }
        EXPECT_EQ(outer, labels.regions) << "seed " << seed;
        // Holes of a few pixels are below the fitter's smallest result;
        // every larger one is traced.
        int bigHoles = 0;
        for (int size : labels.holeSizes)
            bigHoles += size >= 12;
        EXPECT_GE(holes, bigHoles) << "seed " << seed;
        EXPECT_LE(holes, labels.holes) << "seed " << seed;
        EXPECT_NEAR(area, static_cast<double>(labels.ink), 0.03 * static_cast<double>(labels.ink)) << "seed " << seed;
    }
}

TEST_F(TraceOutlineTest, AWandClickOnWhitePaperCannotLeaveThroughTheBorder) {
    OwnedTraceBitmap bm = MakeTraceBitmap(40, 30, 8);
    TraceColorTable colors;
    for (int i = 0; i < 256; ++i)
        colors.rgb[i][0] = colors.rgb[i][1] = colors.rgb[i][2] = static_cast<uint16_t>(65535 - i * 257);
    const FixedRect area{0, 0, 40 * kFixedOne, 30 * kFixedOne};
    WandFloodFill(bm.bitmap, area, FixedPoint{20 * kFixedOne, 15 * kFixedOne}, 255, colors);
    // The border stays unfilled (index 0 after the rewrite), the inside is
    // the filled region (index 1).
    for (int32_t x = 0; x < 40; ++x) {
        EXPECT_EQ(TraceIndex(bm.bitmap, x, 0), 0);
        EXPECT_EQ(TraceIndex(bm.bitmap, x, 29), 0);
    }
    for (int32_t y = 0; y < 30; ++y) {
        EXPECT_EQ(TraceIndex(bm.bitmap, 0, y), 0);
        EXPECT_EQ(TraceIndex(bm.bitmap, 39, y), 0);
    }
    EXPECT_EQ(TraceIndex(bm.bitmap, 20, 15), 1);
    EXPECT_EQ(TraceIndex(bm.bitmap, 1, 1), 1);
}

TEST_F(TraceOutlineTest, BuffersStopAtTheirFixedCapacities) {
    TracePointBuffer points;
    EXPECT_EQ(points.Capacity(), 500);
    int32_t added = 0;
    try {
        for (;; ++added)
            points.Add(TracePoint{});
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), kErrTraceLimit);
    }
    EXPECT_EQ(points.Capacity(), kTracePointLimit);
    EXPECT_EQ(added, kTracePointLimit - 1);
    // A square spiral-free long boundary: a 1-pixel comb whose contour
    // needs more than 30000 points raises 58 from the tracer.
    OwnedTraceBitmap comb = MakeTraceBitmap(4003, 12, 1);
    for (int32_t x = 1; x < 4002; ++x)
        SetTraceInk(comb.bitmap, x, 1, true);
    for (int32_t x = 1; x < 4002; x += 2)
        for (int32_t y = 2; y < 11; ++y)
            SetTraceInk(comb.bitmap, x, y, true);
    try {
        Trace(comb);
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), kErrTraceLimit);
    }
}

TEST_F(TraceOutlineTest, AUserAbortReturnsThePathsFoundSoFar) {
    OwnedTraceBitmap bm = FromArt({"##########.........##########", "##########.........##########",
                                   "##########.........##########", "##########.........##########",
                                   "##########.........##########", "##########.........##########"});
    EXPECT_EQ(Trace(bm)->Count(), 2);
    LatchUserAbort();
    OPtr<List> partial;
    EXPECT_NO_THROW(partial = Trace(bm));
    ResetUserAbort();
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->Count(), 1);
}

}  // namespace
}  // namespace iw::tracetest

namespace iw::tracetest {
namespace {

// The 1-bit outline tracer against potrace on the same seeded bitmaps of
// random blobs and rings, written as PBM files: the same number of regions
// (potrace gives one polygon with its holes per region) and areas that
// differ by under 2 %, both measured by GEOS (potrace's polygons with
// sharp corners and without curve joining, as its GeoJSON back end writes
// them; ours flattened 16 steps a curve).

using Ring = std::vector<std::pair<double, double>>;

// The bitmap as a plain PBM (1 is black).
std::string Pbm(const OwnedTraceBitmap& bm) {
    std::ostringstream out;
    out << "P1\n" << bm.width << " " << bm.height << "\n";
    for (int32_t y = 0; y < bm.height; ++y) {
        for (int32_t x = 0; x < bm.width; ++x)
            out << (TraceInk(bm.bitmap, x, y) ? "1 " : "0 ");
        out << "\n";
    }
    return out.str();
}

// The polygons of potrace's GeoJSON: each feature's rings, outer first.
std::vector<std::vector<Ring>> ReadPolygons(const std::string& json) {
    std::vector<std::vector<Ring>> polygons;
    size_t at = 0;
    while ((at = json.find("\"coordinates\"", at)) != std::string::npos) {
        at = json.find('[', at);
        std::vector<Ring> rings;
        int depth = 0;
        Ring ring;
        for (; at < json.size(); ++at) {
            const char c = json[at];
            if (c == '[') {
                ++depth;
                if (depth == 3) {
                    double x = 0, y = 0;
                    char comma = 0;
                    std::istringstream pair(json.substr(at + 1, 64));
                    pair >> x >> comma >> y;
                    ring.emplace_back(x, y);
                }
            } else if (c == ']') {
                if (depth == 2) {
                    rings.push_back(ring);
                    ring.clear();
                }
                if (--depth == 0)
                    break;
            }
        }
        polygons.push_back(rings);
    }
    return polygons;
}

double PolygonArea(const std::vector<Ring>& rings) {
    std::vector<Ring> all(rings.begin(), rings.end());
    return EvenOddArea(all);
}

// Discs and rings of radius 6 to 16, seeded, on a white frame.
OwnedTraceBitmap BlobsAndRings(uint32_t seed, int32_t w, int32_t h, int shapes) {
    std::mt19937 rng(seed);
    OwnedTraceBitmap bm = MakeTraceBitmap(w, h, 1);
    std::uniform_real_distribution<double> px(20, w - 20), py(20, h - 20), pr(6, 16);
    for (int i = 0; i < shapes; ++i) {
        const double cx = px(rng), cy = py(rng), r = pr(rng);
        const bool ring = i % 3 == 0;
        for (int32_t y = 1; y + 1 < h; ++y)
            for (int32_t x = 1; x + 1 < w; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                if (d <= r && (!ring || d >= r * 0.55))
                    SetTraceInk(bm.bitmap, x, y, true);
            }
    }
    return bm;
}

class TraceOracleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        fill = NewBlackFill(false);
        white = NewWhiteFill(false);
    }
    void TearDown() override {
        fill = nullptr;
        white = nullptr;
        Runtime::Get().Reset();
    }
    OPtr<Object> fill, white;
};

TEST_F(TraceOracleTest, RegionsAndAreasMatchPotrace) {
    if (!test::ToolAvailable("potrace"))
        GTEST_SKIP() << "potrace is not installed";
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        const OwnedTraceBitmap bm = BlobsAndRings(seed, 220, 180, 10);
        // Theirs: no speckle removal, so that every region counts; sharp
        // corners, whose polygons follow the pixel edges as ours do.
        const std::optional<std::string> json = test::RunTool("potrace -b geojson -t 0 -a 0 -n -o - -", Pbm(bm));
        ASSERT_TRUE(json.has_value());
        const std::vector<std::vector<Ring>> polygons = ReadPolygons(*json);
        double theirs = 0;
        for (const auto& p : polygons)
            theirs += PolygonArea(p);
        // Ours, every contour kept.
        TraceOptions options;
        options.noise = 0;
        TraceFitRecord fit = MakeTraceFitRecord(options);
        TraceTarget target;
        target.fit = &fit;
        target.defaultFill = fill.get();
        target.whiteFill = white.get();
        OPtr<List> paths = Trace1BitOutlines(bm.bitmap, target);
        ASSERT_TRUE(paths);
        int regions = 0;
        std::vector<Ring> contours;
        for (int32_t i = 0; i < paths->Count(); ++i) {
            Path* p = PathAt(paths.get(), i);
            regions += IsWhite(FillOf(p)) ? 0 : 1;
            contours.push_back(Flatten(p));
        }
        const double ours = EvenOddArea(contours);
        EXPECT_EQ(regions, static_cast<int>(polygons.size()));
        EXPECT_NEAR(ours, theirs, 0.02 * theirs);
        // Both against the pixels.
        EXPECT_NEAR(theirs, static_cast<double>(Label(GridOf(bm)).ink), 0.02 * theirs);
    }
}

}  // namespace
}  // namespace iw::tracetest
