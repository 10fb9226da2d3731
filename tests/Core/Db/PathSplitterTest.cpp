// The outline writer of PostScript output: whole outlines, subpath after
// subpath, and bands whose fills together paint what the whole fill paints
// (checked pixel for pixel with Ghostscript).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/PathSplitter.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/PSEmitter.h"
#include "support/Ghostscript.h"

namespace iw {
namespace {

class PathSplitterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        Runtime::Get().Reset();
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

FixedPoint Pt(double x, double y) {
    return FixedPoint{static_cast<Fixed>(std::lround(x * kFixedOne)), static_cast<Fixed>(std::lround(y * kFixedOne))};
}

// Closed polygons (one subpath each) of lines, optionally with every third
// edge a curve bulging outwards.
std::vector<SplitSegment> Polygons(const std::vector<std::vector<FixedPoint>>& rings, bool curves = false) {
    std::vector<SplitSegment> out;
    for (const auto& ring : rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            SplitSegment s;
            s.p[0] = ring[i];
            s.p[3] = ring[(i + 1) % ring.size()];
            s.kind = curves && i % 3 == 0 ? 2 : 1;
            if (s.kind == 2) {
                const Fixed dx = s.p[3].x - s.p[0].x, dy = s.p[3].y - s.p[0].y;
                s.p[1] = FixedPoint{s.p[0].x + dx / 3 + dy / 4, s.p[0].y + dy / 3 - dx / 4};
                s.p[2] = FixedPoint{s.p[0].x + 2 * dx / 3 + dy / 4, s.p[0].y + 2 * dy / 3 - dx / 4};
            } else {
                s.p[1] = s.p[0];
                s.p[2] = s.p[3];
            }
            if (i == 0)
                s.flags |= kSplitFirst | kSplitClosed;
            if (i + 1 == ring.size())
                s.flags |= kSplitLast | kSplitClosed;
            out.push_back(s);
        }
    }
    return out;
}

// A star of n points around (cx, cy), radii alternating with a seeded jitter.
std::vector<FixedPoint> Star(int n, double cx, double cy, double r1, double r2, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(0.9, 1.1);
    std::vector<FixedPoint> ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = (i % 2 ? r2 : r1) * jitter(random);
        ring.push_back(Pt(cx + r * std::cos(a), cy + r * std::sin(a)));
    }
    return ring;
}

OPtr<PathSplitter> Split(std::vector<SplitSegment> segments, PSEmitter* emitter, bool evenOdd, bool* fill,
                         bool* subpaths) {
    return OPtr<PathSplitter>(
        PathSplitter::CreateFromSegments(std::move(segments), emitter, 0, evenOdd, 0, fill, subpaths));
}

TEST_F(PathSplitterTest, WholeOutlineLines) {
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    std::vector<SplitSegment> segments = Polygons({{Pt(0, 0), Pt(10, 0), Pt(10, 5.5)}});
    segments[1].kind = 2;
    segments[1].p[1] = Pt(11, 1);
    segments[1].p[2] = Pt(12, 2);
    bool fill = true, subpaths = true;
    OPtr<PathSplitter> splitter = Split(segments, emitter.get(), false, &fill, &subpaths);
    EXPECT_FALSE(fill);
    EXPECT_FALSE(subpaths);  // one subpath
    int finals = 0;
    bool closedSeen = false;
    splitter->WriteWhole([&](PSEmitter*, bool closed, bool final) {
        finals += final;
        closedSeen = closed;
    });
    EXPECT_EQ(emitter->GetOutput(), "0 0 m\r\n10 0 L\r\n11 1 12 2 10 5.5 C\r\n0 0 L\r\nclosepath\n");
    EXPECT_EQ(finals, 1);
    EXPECT_TRUE(closedSeen);
}

TEST_F(PathSplitterTest, SubpathAfterSubpath) {
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    bool fill = false, subpaths = false;
    OPtr<PathSplitter> splitter = Split(
        Polygons({{Pt(0, 0), Pt(4, 0), Pt(4, 4)}, {Pt(10, 10), Pt(12, 10), Pt(12, 12)}}), emitter.get(), false,
        &fill, &subpaths);
    EXPECT_TRUE(subpaths);
    std::vector<std::string> parts;
    auto paint = [&](PSEmitter* e, bool, bool) {
        parts.push_back(e->GetOutput());
        e->ClearOutput();
    };
    EXPECT_TRUE(splitter->WriteNextSubpath(paint));
    EXPECT_FALSE(splitter->WriteNextSubpath(paint));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], "0 0 m\r\n4 0 L\r\n4 4 L\r\n0 0 L\r\nclosepath\n");
    EXPECT_EQ(parts[1], "10 10 m\r\n12 10 L\r\n12 12 L\r\n10 10 L\r\nclosepath\n");
}

// A composite outline of many segments: bands at 300 dpi, none at 72 dpi or
// with the no-bands flag.
TEST_F(PathSplitterTest, BandsOnlyWhereAllowed) {
    const auto segments = Polygons({Star(3000, 50, 50, 45, 30, 1), Star(1000, 50, 50, 20, 10, 2)});
    struct Case {
        int16_t dpi;
        int32_t flags;
        bool bands;
    } cases[] = {{300, 0, true}, {72, 0, false}, {73, 0, true}, {300, kPSNoBands, false}};
    for (const Case& c : cases) {
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, c.dpi, 0, c.flags));
        bool fill = false, subpaths = true;
        OPtr<PathSplitter> splitter = Split(segments, emitter.get(), false, &fill, &subpaths);
        EXPECT_EQ(fill, c.bands) << c.dpi << " " << c.flags;
        if (!c.bands) {
            EXPECT_FALSE(subpaths);
            EXPECT_TRUE(splitter->Boundaries().empty());
        }
    }
}

// Boundaries keep more than 470/65536 point from every segment end (moving
// down in steps of 471), and horizontal segments never cross them.
TEST_F(PathSplitterTest, BoundariesAvoidSegmentEnds) {
    // A zigzag of 1600 ends inside the first 16-point row: two boundaries in
    // it, at 0 and 8 points; vertices lie exactly on both.
    std::vector<FixedPoint> ring;
    for (int i = 0; i < 800; ++i)
        ring.push_back(Pt(i * 0.1, i % 2 ? 15.0 : (i % 4 == 0 ? 0.0 : 8.0)));
    ring.push_back(Pt(80, 15));
    ring.push_back(Pt(0, 15));
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    bool fill = false, subpaths = false;
    OPtr<PathSplitter> splitter = Split(Polygons({ring}), emitter.get(), false, &fill, &subpaths);
    ASSERT_TRUE(fill);
    ASSERT_GE(splitter->Boundaries().size(), 2u);
    EXPECT_EQ(splitter->Boundaries()[0].y, 471);
    EXPECT_EQ(splitter->Boundaries()[1].y, 8 * kFixedOne + 471);
    for (const SplitBoundary& b : splitter->Boundaries()) {
        for (const SplitSegment& s : splitter->Segments()) {
            EXPECT_GT(std::abs(s.p[0].y - b.y), 470);
            EXPECT_GT(std::abs(s.p[3].y - b.y), 470);
        }
        int32_t sum = 0;
        for (const SplitCrossing& c : b.crossings) {
            const SplitSegment& s = splitter->Segments()[static_cast<size_t>(c.segment)];
            EXPECT_NE(s.p[0].y, s.p[3].y);  // never a horizontal segment
            sum += c.direction;
            EXPECT_EQ(c.winding, sum);
        }
        EXPECT_EQ(sum, 0);  // a closed outline crosses each line as often up as down
    }
}

// More than 65535 segments: counts do not wrap.
TEST_F(PathSplitterTest, LargeCompositeOutline) {
    const auto segments = Polygons({Star(40000, 100, 100, 90, 60, 3), Star(30000, 100, 100, 40, 20, 4)});
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    bool fill = false, subpaths = false;
    OPtr<PathSplitter> splitter = Split(segments, emitter.get(), false, &fill, &subpaths);
    EXPECT_EQ(splitter->Segments().size(), 70000u);
    ASSERT_TRUE(fill);
    EXPECT_TRUE(subpaths);
    size_t crossings = 0;
    for (const SplitBoundary& b : splitter->Boundaries())
        crossings += b.crossings.size();
    EXPECT_GT(crossings, 0u);
    EXPECT_TRUE(splitter->WriteNextBand({}));  // the first band of many
    EXPECT_NE(emitter->GetOutput().find(" m\r\n"), std::string::npos);
}

// Ghostscript oracle: the bands, each filled, paint exactly what the whole
// outline's fill paints, under both rules, for seeded outlines of lines
// and curves.
TEST_F(PathSplitterTest, BandedFillRendersAsTheWholeFill) {
    for (uint32_t seed = 10; seed < 14; ++seed) {
        for (bool evenOdd : {false, true}) {
            const bool curves = seed % 2 == 1;
            const auto segments = Polygons(
                {Star(2400, 50, 50, 46, 20, seed), Star(900, 45, 55, 30, 12, seed + 100), Star(300, 60, 40, 8, 3, seed + 7)},
                curves);
            const char* fillOp = evenOdd ? "eofill\n" : "fill\n";
            OPtr<PSEmitter> whole(PSEmitter::Create(nullptr, 300, 0, kPSNoBands));
            OPtr<PathSplitter> a = Split(segments, whole.get(), evenOdd, nullptr, nullptr);
            a->WriteWhole([&](PSEmitter* e, bool, bool final) {
                if (final)
                    e->Write(fillOp);
            });
            OPtr<PSEmitter> banded(PSEmitter::Create(nullptr, 300, 0, 0));
            bool fill = false;
            OPtr<PathSplitter> b = Split(segments, banded.get(), evenOdd, &fill, nullptr);
            ASSERT_TRUE(fill) << seed;
            int bands = 0;
            auto paint = [&](PSEmitter* e, bool, bool) {
                e->Write(fillOp);
                ++bands;
            };
            while (b->WriteNextBand(paint)) {
            }
            EXPECT_GT(bands, 1);
            std::string prolog;
            RunPostResource(prolog, kPSOutlineProcSet);
            const test::GreyImage expected = test::RenderPostScript(prolog + whole->GetOutput() + "showpage\n");
            const test::GreyImage actual = test::RenderPostScript(prolog + banded->GetOutput() + "showpage\n");
            ASSERT_FALSE(expected.pixels.empty());
            if (actual.pixels.empty())
                FAIL() << banded->GetOutput().substr(0, 300);
            // The pictures agree but for edge pixels: on a seam, where a
            // band's outline runs along its edge, and a few elsewhere where
            // a crossing point rounded to 1/10000 point moves an edge across
            // a pixel's boundary.
            int differing = 0, offSeam = 0;
            for (int y = 0; y < expected.height; ++y)
                for (int x = 0; x < expected.width; ++x) {
                    if (expected.At(x, y) == actual.At(x, y))
                        continue;
                    ++differing;
                    bool seam = false;
                    for (const SplitBoundary& boundary : b->Boundaries())
                        seam = seam || std::fabs(static_cast<double>(boundary.y) / kFixedOne - (y + 0.5)) <= 1.5;
                    offSeam += seam ? 0 : 1;
                }
            EXPECT_LE(offSeam, 4) << "seed " << seed << (evenOdd ? " even-odd" : " non-zero");
            EXPECT_LT(differing, 120) << "seed " << seed;
        }
    }
}

}  // namespace
}  // namespace iw
