// The calligraphic pencil commits the outline its flat nib sweeps along the
// stroke. Checked against constructions made here in double precision, not
// with the program's curve code: straight strokes against the swept
// parallelogram's area (length x width x |sin| of the angle between stroke
// and nib), seeded curved strokes against the GEOS union of the nib's
// parallelograms between consecutive pointer positions (area, extent, and
// which points lie inside under the nonzero rule).
#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Object/MList.h"
#include "Core/Props/PropertyNames.h"
#include "tests/tools/PencilGeometry.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/InkwrightTool.h"

namespace iw::tooltest {
namespace {

// The winding number of a closed polyline around p.
int Winding(const std::vector<DPoint>& ring, DPoint p) {
    int w = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const DPoint a = ring[i], b = ring[(i + 1) % ring.size()];
        const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (a.y <= p.y && b.y > p.y && side > 0)
            ++w;
        else if (a.y > p.y && b.y <= p.y && side < 0)
            --w;
    }
    return w;
}

// The area a closed polyline fills under the nonzero rule, by scan lines:
// on each line the crossings are sorted and the runs with a winding other
// than 0 summed.
double NonzeroArea(const std::vector<DPoint>& ring, double step) {
    double y0 = 1e300, y1 = -1e300;
    for (const DPoint& p : ring) {
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    double area = 0;
    std::vector<std::pair<double, int>> xs;
    for (double y = y0 + step / 2; y < y1; y += step) {
        xs.clear();
        for (size_t i = 0; i < ring.size(); ++i) {
            const DPoint a = ring[i], b = ring[(i + 1) % ring.size()];
            if ((a.y <= y) == (b.y <= y))
                continue;
            const double t = (y - a.y) / (b.y - a.y);
            xs.push_back({a.x + t * (b.x - a.x), b.y > a.y ? 1 : -1});
        }
        std::sort(xs.begin(), xs.end());
        int w = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            w += xs[i].second;
            if (w != 0)
                area += (xs[i + 1].first - xs[i].first) * step;
        }
    }
    return area;
}

struct NibBox {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void Add(DPoint p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
};

// The region a flat nib (the vector h from its centre to one end) sweeps
// along a polyline, as GEOS geometry: the union of the parallelograms
// between consecutive points.
class SweptNib {
public:
    SweptNib(const std::vector<DPoint>& line, DPoint h) : ctx_(GEOS_init_r()) {
        std::vector<GEOSGeometry*> parts;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            const DPoint a = line[i], b = line[i + 1];
            const double cross = (b.x - a.x) * h.y - (b.y - a.y) * h.x;
            if (std::abs(cross) < 1e-9)
                continue;  // along the nib: no area
            const DPoint q[5] = {{a.x + h.x, a.y + h.y}, {b.x + h.x, b.y + h.y}, {b.x - h.x, b.y - h.y},
                                 {a.x - h.x, a.y - h.y}, {a.x + h.x, a.y + h.y}};
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx_, 5, 2);
            for (unsigned k = 0; k < 5; ++k)
                GEOSCoordSeq_setXY_r(ctx_, seq, k, q[k].x, q[k].y);
            parts.push_back(GEOSGeom_createPolygon_r(ctx_, GEOSGeom_createLinearRing_r(ctx_, seq), nullptr, 0));
        }
        GEOSGeometry* all = GEOSGeom_createCollection_r(ctx_, GEOS_GEOMETRYCOLLECTION, parts.data(),
                                                        static_cast<unsigned>(parts.size()));
        region_ = GEOSUnaryUnion_r(ctx_, all);
        GEOSGeom_destroy_r(ctx_, all);
        boundary_ = GEOSBoundary_r(ctx_, region_);
    }
    ~SweptNib() {
        GEOSGeom_destroy_r(ctx_, boundary_);
        GEOSGeom_destroy_r(ctx_, region_);
        GEOS_finish_r(ctx_);
    }
    SweptNib(const SweptNib&) = delete;
    SweptNib& operator=(const SweptNib&) = delete;

    double Area() const {
        double a = 0;
        GEOSArea_r(ctx_, region_, &a);
        return a;
    }
    NibBox Extent() const {
        NibBox b;
        GEOSGeom_getXMin_r(ctx_, region_, &b.x0);
        GEOSGeom_getYMin_r(ctx_, region_, &b.y0);
        GEOSGeom_getXMax_r(ctx_, region_, &b.x1);
        GEOSGeom_getYMax_r(ctx_, region_, &b.y1);
        return b;
    }
    // Whether p is inside, and its distance from the region's edge.
    bool Contains(DPoint p, double* edgeDistance) const {
        GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(ctx_, p.x, p.y);
        const bool in = GEOSContains_r(ctx_, region_, pt) == 1;
        GEOSDistance_r(ctx_, boundary_, pt, edgeDistance);
        GEOSGeom_destroy_r(ctx_, pt);
        return in;
    }

private:
    GEOSContextHandle_t ctx_;
    GEOSGeometry* region_ = nullptr;
    GEOSGeometry* boundary_ = nullptr;
};

class PencilNibTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        pencil = GetInkwrightTool();
        OPtr<MList> none(NewMList(classid::kElement));
        doc->SetSelection(none.get(), true);
    }
    // The nib's options, then one stroke; answers the committed element.
    Path* Stroke(const std::vector<FixedPoint>& pts, double angle, double width) {
        SetPrefByName("IWToolCalligraphic", "Yes");
        SetPrefByName("IWToolCalligraphicAngle", std::to_string(angle).c_str());
        SetPrefByName("IWToolCalligraphicWidth", std::to_string(width).c_str());
        pencil->ReadOptions();
        const size_t before = LayerElements().size();
        Drag(pencil, pts);
        if (LayerElements().size() != before + 1)
            return nullptr;
        return ObjectCast<Path>(LayerElements().back());
    }
    InkwrightTool* pencil = nullptr;
};

std::vector<FixedPoint> StraightStroke(DPoint from, double length, double degrees) {
    std::vector<FixedPoint> pts;
    const double r = degrees * M_PI / 180;
    for (double s = 0; s <= length + 1e-9; s += 2)
        pts.push_back({F(from.x + s * std::cos(r)), F(from.y + s * std::sin(r))});
    return pts;
}

TEST_F(PencilNibTest, AStraightStrokeSweepsTheParallelogramOfTheNib) {
    const struct {
        double direction, nib, width;
    } cases[] = {
        {0, 90, 16},   // across the nib: the full width
        {0, 45, 16},   // the default angle
        {90, 45, 10},  // downwards
        {30, 0, 12},
        {135, 45, 16},  // at right angles to the nib
        {200, 80, 6},
    };
    const double length = 240;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stroke " << c.direction << " nib " << c.nib << " width " << c.width);
        Path* out = Stroke(StraightStroke({300, 300}, length, c.direction), c.nib, c.width);
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->IsClosed());
        EXPECT_FALSE(out->IsEvenOdd());
        const double sine = std::abs(std::sin((c.direction - c.nib) * M_PI / 180));
        const double expected = length * c.width * sine;
        const std::vector<DPoint> ring = Flatten(out, 16);
        EXPECT_NEAR(NonzeroArea(ring, 0.05), expected, 0.02 * expected + 0.5 * c.width);
        // The ends are the nib itself: its end points are corners of the
        // outline.
        const double nr = c.nib * M_PI / 180, dr = c.direction * M_PI / 180;
        const DPoint h{c.width / 2 * std::cos(nr), c.width / 2 * std::sin(nr)};
        const DPoint end{300 + length * std::cos(dr), 300 + length * std::sin(dr)};
        for (DPoint corner : {DPoint{300 + h.x, 300 + h.y}, DPoint{300 - h.x, 300 - h.y},
                              DPoint{end.x + h.x, end.y + h.y}, DPoint{end.x - h.x, end.y - h.y}}) {
            double nearest = 1e300;
            for (const DPoint& p : ring)
                nearest = std::min(nearest, std::hypot(p.x - corner.x, p.y - corner.y));
            EXPECT_LE(nearest, 1.5) << corner.x << "," << corner.y;
        }
    }
}

TEST_F(PencilNibTest, ACurvedStrokeCoversWhatTheNibSweepsAlongThePointer) {
    const double pixel = D(view->GetPixelSize());
    // The fitter keeps the curve within its allowance of the pointer (21
    // sample units at the default precision, about 5 pixels, plus the quarter
    // pixel sampling); the nib moves with it.
    const double slack = 6.5 * pixel;
    int checked = 0;
    for (uint64_t seed : {3u, 17u, 41u, 58u, 99u, 123u}) {
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> angle(-90, 180), width(8, 24), turn(-0.12, 0.12), start(-3.2, 3.2);
        const double nib = angle(rng), w = width(rng);
        std::vector<FixedPoint> pts;
        std::vector<DPoint> line;
        double x = 400, y = 400, a = start(rng);
        for (int i = 0; i < 160; ++i) {
            a += turn(rng);
            x += 2.5 * std::cos(a);
            y += 2.5 * std::sin(a);
            pts.push_back({F(x), F(y)});
            line.push_back({D(pts.back().x), D(pts.back().y)});
        }
        SCOPED_TRACE(testing::Message() << "seed " << seed << " nib " << nib << " width " << w);
        Path* out = Stroke(pts, nib, w);
        ASSERT_NE(out, nullptr);
        const double r = nib * M_PI / 180;
        const SweptNib swept(line, {w / 2 * std::cos(r), w / 2 * std::sin(r)});
        const std::vector<DPoint> ring = Flatten(out, 24);

        const double area = NonzeroArea(ring, 0.05), oracle = swept.Area();
        EXPECT_NEAR(area, oracle, 0.06 * oracle);

        NibBox mine;
        for (const DPoint& p : ring)
            mine.Add(p);
        const NibBox theirs = swept.Extent();
        EXPECT_NEAR(mine.x0, theirs.x0, slack);
        EXPECT_NEAR(mine.y0, theirs.y0, slack);
        EXPECT_NEAR(mine.x1, theirs.x1, slack);
        EXPECT_NEAR(mine.y1, theirs.y1, slack);

        // Points clearly inside the swept region are filled, points clearly
        // outside are not.
        std::uniform_real_distribution<double> px(theirs.x0 - 10, theirs.x1 + 10), py(theirs.y0 - 10, theirs.y1 + 10);
        for (int k = 0; k < 400; ++k) {
            const DPoint p{px(rng), py(rng)};
            double edge = 0;
            const bool in = swept.Contains(p, &edge);
            if (edge <= slack)
                continue;
            ++checked;
            EXPECT_EQ(Winding(ring, p) != 0, in) << p.x << "," << p.y;
        }
    }
    EXPECT_GT(checked, 600);
}

TEST_F(PencilNibTest, WithVariableWidthTheNibTakesThePressureWidth) {
    SetPrefByName("IWToolVariableWidth", "Yes");
    SetPrefByName("IWToolMinWidth", "4.0");
    SetPrefByName("IWToolMaxWidth", "20.0");
    for (const auto& [pressure, expectedWidth] : {std::pair{kFixedOne / 4, 8.0}, std::pair{kFixedOne, 20.0}}) {
        SCOPED_TRACE(expectedWidth);
        SetPrefByName("IWToolCalligraphic", "Yes");
        SetPrefByName("IWToolCalligraphicAngle", "90.0");
        pencil->ReadOptions();
        InkwrightLineTool::SetWidthFromPressure(pencil, pressure);
        const size_t before = LayerElements().size();
        Drag(pencil, StraightStroke({200, 200}, 200, 0));
        ASSERT_EQ(LayerElements().size(), before + 1);
        auto* out = ObjectCast<Path>(LayerElements().back());
        ASSERT_NE(out, nullptr);
        // A vertical nib across a horizontal stroke: the band is the width
        // high, flat-ended (no round caps reaching past the ends).
        NibBox b;
        for (const DPoint& p : Flatten(out, 16))
            b.Add(p);
        EXPECT_NEAR(b.y1 - b.y0, expectedWidth, 0.6);
        EXPECT_NEAR(b.x0, 200, 1.0);
        EXPECT_NEAR(b.x1, 400, 1.5);
        EXPECT_NEAR(NonzeroArea(Flatten(out, 16), 0.05), 200 * expectedWidth, 0.03 * 200 * expectedWidth);
    }
}

}  // namespace
}  // namespace iw::tooltest
