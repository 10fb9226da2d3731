/*
 * Checks the perspective grid and the perspective envelope against numbers worked out separately
 * in doubles. The grid tests create a grid on a page, turn it into a geometry record with
 * GetGeometry and pass that on to the line cache and the drawing; the record is a snapshot and
 * must be fetched again after a change. The line cache is shared, so the tests that use it
 * directly or move the horizon also free it. An envelope needs its corners set and its mesh built
 * before MapPoint is called, and CellOf supplies the cell and fractions that MapPoint takes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "ContainerRoundTrip.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Db/PerspectiveEnvelope.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Object/MList.h"
#include "Core/Paint/Procedure.h"
#include "ElemTestUtil.h"
#include "Core/Resources/AppResources.h"
#include "Core/Render/DrawInfo.h"

namespace iw {
namespace {

using testlit::F;

// Exact, as a double holds every 16.16 value without rounding: 20054016 gives 306.0.
double ToDouble(Fixed v) {
    return v / 65536.0;
}

// The base class supplies the recording port whose log the drawing test counts.
class PerspectiveGridTest : public test::PortTest {};

TEST_F(PerspectiveGridTest, ANewGridOnALetterPage) {
    OPtr<PerspectiveGrid> grid(NewPerspectiveGrid("Grid", FixedRect{0, 0, F(612), F(792)}));
    PageGridRec g;
    grid->GetGeometry(FixedRect{0, 0, F(612), F(792)}, &g);
    // The positions are fractions of the 612 x 792 page: 306 = 612 / 2, 264 = 792 / 3, 581.4 =
    // 0.95 x 612 and 752.4 = 0.95 x 792. The tolerance of 0.05 leaves room for fractions rounded
    // to 16.16.
    EXPECT_NEAR(ToDouble(g.vp1.x), 306.0, 0.05);
    EXPECT_NEAR(ToDouble(g.vp1.y), 264.0, 0.05);
    EXPECT_NEAR(ToDouble(g.vp2.x), 581.4, 0.05);
    EXPECT_NEAR(ToDouble(g.vp3.x), 306.0, 0.05);
    EXPECT_NEAR(ToDouble(g.vp3.y), 752.4, 0.05);
    EXPECT_EQ(g.groundY, 0);
    EXPECT_EQ(g.leftFoot.x, 0);
    EXPECT_EQ(g.rightFoot.x, F(306));
    EXPECT_EQ(grid->GetCell(), F(108));
    EXPECT_EQ(grid->GetCount(), 1);
    // The walls end at VP3's height; one point widening left and right.
    EXPECT_EQ(g.bounds.y1, g.vp3.y);
    EXPECT_EQ(g.bounds.x0, -F(1));
    EXPECT_EQ(g.bounds.x1, F(613));
}

TEST_F(PerspectiveGridTest, FloorLinesFollowTheForeshortenedSeries) {
    // The arguments are the cell size, the ground line and the horizon, with the values of the new
    // grid above. Equal cells on the floor come out ever closer together towards the horizon.
    const std::vector<Fixed> series = PerspectiveSeries(F(108), 0, F(264));
    ASSERT_GE(series.size(), 3u);
    EXPECT_EQ(series[0], 0);
    EXPECT_GE(ToDouble(series[1]), 76.6);
    EXPECT_LT(ToDouble(series[1]), 76.7);
    // Against the closed form in doubles, b + t / (q t + 1) with q the
    // 16.16 reciprocal of c - b.
    const double q = std::round(65536.0 / 264.0) / 65536.0;
    for (size_t k = 1; k < series.size() && ToDouble(series[k]) < 200; ++k) {
        // For k = 1, q = 248 / 65536 and t = 108 give 108 / 1.4087, about 76.67, within the range
        // checked above. With an unrounded 1 / 264 it would be about 76.65.
        const double t = 108.0 * static_cast<double>(k);
        EXPECT_NEAR(ToDouble(series[k]), t / (q * t + 1.0), 0.01) << k;
    }
    for (size_t k = 1; k < series.size(); ++k)
        EXPECT_GT(series[k], series[k - 1]);
    // The rounded q is slightly too small, so the formula tends to 1 / q, about 264.26, beyond the
    // horizon. The series therefore has to be cut off at 264 and cannot rely on its limit.
    EXPECT_LE(series.back(), F(264));
    // Ground and horizon at the same height leave no distance to take the reciprocal of, and the
    // answer is an empty series.
    EXPECT_TRUE(PerspectiveSeries(F(108), F(5), F(5)).empty());
}

TEST_F(PerspectiveGridTest, FarIntersectionsCountAsParallel) {
    FixedPoint out;
    EXPECT_TRUE(IntersectLines({0, 0}, {F(10), F(10)}, {0, F(10)}, {F(10), 0}, &out));
    EXPECT_EQ(out.x, F(5));
    EXPECT_EQ(out.y, F(5));
    EXPECT_FALSE(IntersectLines({0, 0}, {F(10), 0}, {0, F(1)}, {F(10), F(1)}, &out));
    // Two lines almost parallel: meeting at x = 17000 and beyond is refused.
    EXPECT_FALSE(IntersectLines({0, 0}, {F(100), 0}, {0, F(1)}, {F(100), F(1) - F(1) / 170}, &out));
    // The second line falls by 1/160 point over 100 points and meets the first near x = 16000,
    // just inside the range. A fall of 1/170 moves the meeting point to about 17000, where it is
    // refused. Integer division makes both a little larger, 16023 and 17022.
    EXPECT_TRUE(IntersectLines({0, 0}, {F(100), 0}, {0, F(1)}, {F(100), F(1) - F(1) / 160}, &out));
    EXPECT_GT(ToDouble(out.x), 15000.0);
    EXPECT_LT(ToDouble(out.x), 17000.0);
}

TEST_F(PerspectiveGridTest, AHorizonOnTheGroundLineDrawsNoFloor) {
    OPtr<PerspectiveGrid> grid(NewPerspectiveGrid("Grid", FixedRect{0, 0, F(612), F(792)}));
    DrawInfo info;
    info.pixelSize = F(1);
    grid->Draw(info, FixedRect{0, 0, F(612), F(792)});
    const size_t withFloor = port.Log().size();
    port.ClearLog();
    // Written to the field directly. The floor lies between ground and horizon, so it now has no
    // height left.
    grid->horizon = grid->ground;
    // The cached lines belong to the old horizon. Dropping them makes the second drawing build its
    // own.
    FreeGridLineCache();
    grid->Draw(info, FixedRect{0, 0, F(612), F(792)});
    EXPECT_LT(port.Log().size(), withFloor);
    // Only the horizon and the markers and walls: no floor line ends at VP1
    // from the ground line feet.
    EXPECT_EQ(port.Count("moveto 0 0"), 0);
    port.ClearLog();
    // An empty page rectangle draws nothing at all, not even the horizon.
    grid->Draw(info, FixedRect{});
    EXPECT_TRUE(port.Log().empty());
}

TEST_F(PerspectiveGridTest, VisiblePartsAndSameSettings) {
    OPtr<PerspectiveGrid> grid(NewPerspectiveGrid("A", FixedRect{0, 0, F(612), F(792)}));
    PageGridRec g;
    grid->GetGeometry(FixedRect{0, 0, F(612), F(792)}, &g);
    // The result is a set of bits: 5 = 4 + 1 for a grid with a count of 1, and a count of 2 adds
    // the bit 2 to make 7.
    EXPECT_EQ(g.VisibleParts(), 5);
    grid->SetCount(2);
    grid->GetGeometry(FixedRect{0, 0, F(612), F(792)}, &g);
    EXPECT_EQ(g.VisibleParts(), 7);
    grid->SetFlags(kGridFloorHidden | kGridLeftHidden | kGridRightHidden);
    grid->GetGeometry(FixedRect{0, 0, F(612), F(792)}, &g);
    EXPECT_EQ(g.VisibleParts(), 0);
    OPtr<PerspectiveGrid> copy(static_cast<PerspectiveGrid*>(grid->Clone()));
    // SameSettings ignores where this vanishing point lies but takes the cell size into account,
    // so it cannot serve as a full comparison of two grids.
    copy->vp1x += F(3);
    EXPECT_TRUE(grid->SameSettings(copy.get()));
    copy->SetCell(F(50));
    EXPECT_FALSE(grid->SameSettings(copy.get()));
}

TEST_F(PerspectiveGridTest, SnappingInTheFloorLandsOnAnIntersection) {
    OPtr<PerspectiveGrid> grid(NewPerspectiveGrid("Grid", FixedRect{0, 0, F(612), F(792)}));
    PageGridRec g;
    grid->GetGeometry(FixedRect{0, 0, F(612), F(792)}, &g);
    GridLineCache& cache = EnsureGridLineCache(g, F(2));
    // Without these two checks an empty cache would show up below as a wrong snap and hide the
    // real cause.
    ASSERT_FALSE(cache.floorA.empty());
    ASSERT_FALSE(cache.floorB.empty());
    // 78 is about 1.3 points above the first floor line of the series, at 76.67, and so within the
    // tolerance of 2.
    FixedPoint p{F(300), F(78)};
    ASSERT_TRUE(cache.Snap(&p));
    // The point lies on a horizontal floor line and on a line towards VP1.
    bool onHorizontal = false;
    for (const FixedPoint& a : cache.floorA)
        onHorizontal = onHorizontal || a.y == p.y;
    EXPECT_TRUE(onHorizontal);
    bool onConverging = false;
    for (const FixedPoint& b : cache.floorB) {
        // The cross product divided by the length is the distance of the point from the line
        // through b and VP1. The tolerance of 0.01 point covers the rounding of the intersection.
        const double cross = (ToDouble(g.vp1.x) - ToDouble(b.x)) * (ToDouble(p.y) - ToDouble(b.y)) - (ToDouble(g.vp1.y) - ToDouble(b.y)) * (ToDouble(p.x) - ToDouble(b.x));
        const double len = std::hypot(ToDouble(g.vp1.x) - ToDouble(b.x), ToDouble(g.vp1.y) - ToDouble(b.y));
        onConverging = onConverging || std::fabs(cross / len) < 0.01;
    }
    EXPECT_TRUE(onConverging);
    // Equal geometry keeps the cache; only the tolerance changes.
    EXPECT_EQ(&EnsureGridLineCache(g, F(3)), &cache);
    EXPECT_EQ(cache.tolerance, F(3));
    // The reference cache is dead after this call and must not be used again. PeekGridLineCache
    // reports the missing cache with null and does not build a new one.
    FreeGridLineCache();
    EXPECT_EQ(PeekGridLineCache(), nullptr);
}

TEST_F(PerspectiveGridTest, NamesOfNewGridsAndCopies) {
    // The texts are numbered from 1 here, while GetStandardFontName counts from 0: 78 fetches item
    // 79, "Grid ", and 12 fetches item 13, "Copy of ".
    SetListStringLoader([](int32_t list, int32_t item) -> std::string {
        if (list != 20163)
            return std::string();
        return item == 79 ? "Grid " : item == 13 ? "Copy of " : std::string();
    });
    OPtr<MList> grids(NewMList(classid::kPerspectiveGrid));
    const std::string base = GetStandardFontName(78);
    const std::string first = MakeNewGridName(grids.get());
    EXPECT_EQ(first, base + "1");
    OPtr<PerspectiveGrid> a(NewPerspectiveGrid(first, FixedRect{0, 0, F(612), F(792)}));
    grids->Append(a.get());
    // With "Grid 1" in the list the next new name is "Grid 2".
    EXPECT_EQ(MakeNewGridName(grids.get()), base + "2");
    OPtr<PerspectiveGrid> copy(static_cast<PerspectiveGrid*>(a->Clone()));
    MakeGridCopyName(copy.get(), a.get(), grids.get());
    const std::string copyName = GetStandardFontName(12) + first;
    EXPECT_EQ(copy->GetName(), copyName);
    grids->Append(copy.get());
    OPtr<PerspectiveGrid> second(static_cast<PerspectiveGrid*>(a->Clone()));
    // The first copy already holds "Copy of Grid 1" in the list, so the second becomes "Copy of
    // Grid 1(2)". Had the first not been appended, the name would still be free.
    MakeGridCopyName(second.get(), a.get(), grids.get());
    EXPECT_EQ(second->GetName(), copyName + "(2)");
    EXPECT_EQ(first, "Grid 1");
    // The loader is global, so it is taken out again to keep these texts from reaching other
    // tests.
    SetListStringLoader(nullptr);
}

TEST_F(PerspectiveGridTest, StoredFormRoundTripsAndRefusesAnUnterminatedName) {
    // A long run of one letter is easy to find in the stored bytes, and its length tells where the
    // terminating NUL stands.
    OPtr<PerspectiveGrid> grid(NewPerspectiveGrid(std::string(259, 'A'), FixedRect{0, 0, F(612), F(792)}));
    grid->SetCount(3);
    grid->SetFlags(kGridRightHidden);
    const uint16_t red[3] = {65535, 0, 1};
    grid->SetColor(1, red);
    // A container holds ten objects at least: the grid in a list of ten.
    OPtr<MList> list(NewMList(classid::kPerspectiveGrid));
    list->Append(grid.get());
    for (int i = 0; i < 10; ++i) {
        OPtr<PerspectiveGrid> other(NewPerspectiveGrid("Other", FixedRect{0, 0, F(100), F(100)}));
        list->Append(other.get());
    }
    OPtr<Object> back = test::ContainerRoundTrip(list.get(), "KVX5");
    auto* readList = ObjectCast<MList>(back.get());
    ASSERT_NE(readList, nullptr);
    auto* read = ObjectCast<PerspectiveGrid>(readList->At(0));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->SameSettings(grid.get()));
    // SameSettings does not cover the position of every point, as shown above with vp1x, so these
    // fields are compared one by one.
    EXPECT_EQ(read->vp2x, grid->vp2x);
    EXPECT_EQ(read->vp3y, grid->vp3y);
    EXPECT_EQ(read->horizon, grid->horizon);
    EXPECT_EQ(read->rightFootX, grid->rightFootX);
    // The same container with the name's NUL overwritten: refused with 4.
    CPtr<Filer> filer = new KVX5Filer();
    filer->SetMagic("KVX5");
    OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
    filer->Write(list.get(), out.get());
    std::vector<uint8_t> bytes = out->bytes;
    const std::string run(259, 'A');
    auto at = std::search(bytes.begin(), bytes.end(), run.begin(), run.end());
    ASSERT_NE(at, bytes.end());
    // Makes sure that the byte overwritten next really is the terminator. The rest of the
    // container stays intact, so the refusal can come from nothing else.
    ASSERT_EQ(at[259], 0);
    at[259] = 'A';
    OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(bytes);
    try {
        // Both steps stand inside the try block, so the error counts whether it is raised while
        // choosing the filer or while reading.
        CPtr<Filer> reader = ReadWithKVXFiler(in.get());
        reader->Read(in.get());
        ADD_FAILURE() << "an unterminated name was read";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 4);
    }
}

// --- Perspective envelope

class PerspectiveEnvelopeTest : public test::ElementTest {
protected:
    // BuildMesh works from the corners and so has to follow InitFromPoints. The corners go round
    // the outline: q[0] to q[3] stand for (0, 0), (1, 0), (1, 1) and (0, 1) of the unit square.
    OPtr<PerspectiveEnvelope> Make(const FixedPoint (&q)[4]) {
        OPtr<PerspectiveEnvelope> e(NewPerspectiveEnvelope());
        e->InitFromPoints(q, 4);
        e->BuildMesh();
        return e;
    }
};

// The projective map of the unit square onto the quadrilateral, in doubles.
struct Homography {
    // A 3 x 3 matrix stored row by row, with its last element fixed at 1.
    double h[9];
    explicit Homography(const FixedPoint (&q)[4]) {
        const double x0 = ToDouble(q[0].x), y0 = ToDouble(q[0].y), x1 = ToDouble(q[1].x), y1 = ToDouble(q[1].y);
        const double x2 = ToDouble(q[2].x), y2 = ToDouble(q[2].y), x3 = ToDouble(q[3].x), y3 = ToDouble(q[3].y);
        // The dx3 and dy3 terms measure how far the corners are from a parallelogram. If both are
        // 0, g and k become 0 and the map is affine, without perspective.
        const double dx1 = x1 - x2, dx2 = x3 - x2, dx3 = x0 - x1 + x2 - x3;
        const double dy1 = y1 - y2, dy2 = y3 - y2, dy3 = y0 - y1 + y2 - y3;
        // The cross product of the two sides that meet at q[2]. It is 0 when they lie on one line,
        // so the corners must form a real quadrilateral.
        const double den = dx1 * dy2 - dx2 * dy1;
        const double g = (dx3 * dy2 - dx2 * dy3) / den;
        const double k = (dx1 * dy3 - dx3 * dy1) / den;
        const double v[9] = {x1 - x0 + g * x1, x3 - x0 + k * x3, x0, y1 - y0 + g * y1, y3 - y0 + k * y3, y0, g, k, 1};
        std::copy(v, v + 9, h);
    }
    std::pair<double, double> Map(double u, double v) const {
        // The division by w creates the perspective. At (1, 0), for instance, the x sum is x1 + g
        // * x1 and w is 1 + g, which leaves exactly x1.
        const double w = h[6] * u + h[7] * v + h[8];
        return {(h[0] * u + h[1] * v + h[2]) / w, (h[3] * u + h[4] * v + h[5]) / w};
    }
};

TEST_F(PerspectiveEnvelopeTest, ParallelEdgesHalveLikeARectangle) {
    const FixedPoint q[4] = {{0, 0}, {F(320), 0}, {F(320), F(160)}, {0, F(160)}};
    auto e = Make(q);
    EXPECT_FALSE(e->GetVanishing().firstValid);
    EXPECT_FALSE(e->GetVanishing().secondValid);
    for (int c : {0, 7, 16, 31})
        for (int r : {0, 9, 31}) {
            // The mesh has 32 x 32 cells, here 10 x 5 points each. Column 7 and row 9 with the
            // fractions 0.5 and 0.25 give (75, 46.25).
            const FixedPoint p = e->MapPoint(c, r, F(0.5), F(0.25));
            EXPECT_NEAR(ToDouble(p.x), (c + 0.5) * 10.0, 0.01);
            EXPECT_NEAR(ToDouble(p.y), (r + 0.25) * 5.0, 0.01);
        }
}

TEST_F(PerspectiveEnvelopeTest, TheRightEdgeMapsIntoTheLastCell) {
    int32_t column, row;
    Fixed fx, fy;
    // 1 x 32 would be column 32, one past the last, so the right edge is given as column 31 with
    // the fraction 1. 0.5 x 32 falls on a cell border and gives row 16 with the fraction 0.
    PerspectiveEnvelope::CellOf(F(1), F(0.5), &column, &row, &fx, &fy);
    EXPECT_EQ(column, 31);
    EXPECT_EQ(fx, F(1));
    EXPECT_EQ(row, 16);
    EXPECT_EQ(fy, 0);
    // The right edge is vertical at x = 100, so the expected x holds for any row.
    const FixedPoint q[4] = {{0, 0}, {F(100), F(20)}, {F(100), F(80)}, {0, F(100)}};
    auto e = Make(q);
    const FixedPoint p = e->MapPoint(column, row, fx, fy);
    EXPECT_NEAR(ToDouble(p.x), 100.0, 0.02);
}

// Generated quadrilaterals in perspective against the double-precision
// homography of their four corners.
TEST_F(PerspectiveEnvelopeTest, MappingAgreesWithTheHomography) {
    // The fixed seed repeats the same quadrilaterals from run to run. The distribution's algorithm
    // is left to the standard library, though, so another library may produce different ones.
    std::mt19937 random(3244);
    std::uniform_real_distribution<double> jitter(-60.0, 60.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Counts the trials that were really compared. Without the check at the end the test could
    // pass with every trial skipped.
    int projective = 0;
    for (int trial = 0; trial < 25; ++trial) {
        const FixedPoint q[4] = {{F(100 + jitter(random)), F(100 + jitter(random))},
                                 {F(500 + jitter(random)), F(120 + jitter(random))},
                                 {F(480 + jitter(random)), F(400 + jitter(random))},
                                 {F(90 + jitter(random)), F(420 + jitter(random))}};
        auto e = Make(q);
        // A side pair meeting 17000 points away or more counts as parallel,
        // which only approximates the projective map.
        if (!e->GetVanishing().firstValid || !e->GetVanishing().secondValid)
            continue;
        ++projective;
        const Homography h(q);
        for (int k = 0; k < 12; ++k) {
            // Cell corners (exact halving) and points inside cells.
            const bool corner = k < 6;
            double u = unit(random), v = unit(random);
            if (corner) {
                // Moves the position down to a multiple of 1/32, a cell corner. Such values are
                // exact in 16.16, so the fractions from CellOf are 0.
                u = std::floor(u * 32) / 32;
                v = std::floor(v * 32) / 32;
            }
            int32_t column, row;
            Fixed fx, fy;
            PerspectiveEnvelope::CellOf(F(u), F(v), &column, &row, &fx, &fy);
            const FixedPoint p = e->MapPoint(column, row, fx, fy);
            const auto [ex, ey] = h.Map(u, v);
            // Inside a cell the mapping is an approximation and may be off by up to half a point;
            // at the cell corners it has to match closely.
            const double tolerance = corner ? 0.05 : 0.5;
            EXPECT_NEAR(ToDouble(p.x), ex, tolerance) << trial << " " << u << " " << v;
            EXPECT_NEAR(ToDouble(p.y), ey, tolerance) << trial << " " << u << " " << v;
        }
    }
    EXPECT_GE(projective, 20);
}

TEST_F(PerspectiveEnvelopeTest, StrokeScaleHalvesTheStroke) {
    const FixedPoint q[4] = {{0, 0}, {F(100), 0}, {F(80), F(100)}, {F(20), F(100)}};
    auto e = Make(q);
    e->SetStrokeScale(F(0.5));
    OPtr<Path> source(test::RectPath(0, 0, 10, 10));
    OPtr<Object> stroke(test::Stroke(4.0));
    test::SetStroke(source.get(), stroke.get());
    // The rectangle is the source's own bounds, so its corners correspond to the corners of the
    // unit square and have to land on those of the envelope.
    OPtr<Element> out = e->DistortObject(source.get(), FixedRect{0, 0, F(10), F(10)});
    ASSERT_TRUE(out);
    auto* proc = ObjectCast<Procedure>(out->GetAttr(PropKey(Key::kStroke)));
    ASSERT_NE(proc, nullptr);
    LineParams params;
    proc->GetLineParams(&params, true);
    // The stroke of 4 points times the scale 0.5 gives 2.
    EXPECT_EQ(params.width, F(2));
    // The source's corners land on the envelope's corners.
    PathPoint p;
    for (int16_t i = 0; i < out->GetPointCount(); ++i) {
        out->AccessPoint(i, &p, true);
        bool corner = false;
        // Each point has to match some corner, in whatever order; the order of the points in the
        // result is left open.
        for (const FixedPoint& c : q)
            corner = corner || (std::abs(p.anchor.x - c.x) < F(0.02) && std::abs(p.anchor.y - c.y) < F(0.02));
        EXPECT_TRUE(corner) << ToDouble(p.anchor.x) << " " << ToDouble(p.anchor.y);
    }
}

// The envelope is defined by its four corners, so the path operations that would add points or
// split the outline must leave it alone.
TEST_F(PerspectiveEnvelopeTest, AddingSmoothingAndCuttingChangeNothing) {
    const FixedPoint q[4] = {{0, 0}, {F(100), 0}, {F(80), F(100)}, {F(20), F(100)}};
    auto e = Make(q);
    PathPoint extra;
    extra.anchor = extra.in = extra.out = FixedPoint{F(50), F(-5)};
    e->InsertPoint(1, extra, true);
    EXPECT_EQ(e->GetPointCount(), 4);
    e->SmoothPoint(0, 0, F(50), 0);
    EXPECT_EQ(e->GetPointCount(), 4);
    Path::KnifeRecord knife;
    knife.x = F(50);
    knife.tolerance = F(2);
    // The knife is set on the middle of the edge from (0, 0) to (100, 0), where an ordinary path
    // could be cut. The envelope answers false and keeps its points.
    EXPECT_FALSE(e->SplitAt(knife));
    EXPECT_EQ(e->GetPointCount(), 4);
}

}  // namespace
}  // namespace iw
