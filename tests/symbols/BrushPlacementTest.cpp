// Brush artwork along paths: the generator against the published
// minimal-standard sequence (std::minstd_rand is the same generator), the
// corners of stretched artwork, the copies of stretch and repeat mode at
// the positions worked out here in double precision from the path's own
// geometry, seeds kept by the element, and the cache of brush strokes.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <algorithm>
#include "Core/Db/BrushStroke.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathBuilder.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "support/DocumentBuilders.h"
#include "symbols/Brush.h"
#include "symbols/BrushPlacement.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::brush_placement_test {
namespace {

Fixed F(double v) {
    return DoubleToFixed(v);
}
// Results come back to double here, so that they can be compared with the expected geometry under
// a tolerance. One fixed-point step is 1/65536.
double D(Fixed v) {
    return FixedToDouble(v);
}

// Needs preferences and brush hooks but no file formats, as the artwork is made and examined in
// memory. The hooks are set after the reset and cleared before the next one.
class BrushPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        InstallBrushHooks();
    }
    void TearDown() override {
        SetBrushHooks(BrushHooks{});
        Runtime::Get().Reset();
    }
};

// Each point becomes a corner without handles, so the flattened outline has the given points and
// the expected positions can be worked out from them directly. A closed outline is given without
// repeating its first point.
OPtr<Path> Polyline(const std::vector<std::pair<double, double>>& points, bool closed = false) {
    OPtr<Path> p(NewPath());
    p->SetupTrack(nullptr, nullptr, nullptr, closed, 0, nullptr);
    p->SetEvenOdd(false);
    for (const auto& [x, y] : points)
        p->AppendPoint(MakeCornerPoint(F(x), F(y)));
    return p;
}

// A symbol whose artwork is a w x h rectangle with its left edge on x = 0
// and centred on y = 0: in repeat mode each copy's origin is the point set
// on the path.
OPtr<SymbolClass> BarSymbol(double w, double h) {
    // For w = 40 and h = 20 the corners are (0, -10), (40, -10), (40, 10) and (0, 10). Half the
    // height on either side of the path is the distance several tests look for.
    OPtr<Path> bar = Polyline({{0, -h / 2}, {w, -h / 2}, {w, h / 2}, {0, h / 2}}, true);
    OPtr<Object> name(NewUString("Bar"));
    return OPtr<SymbolClass>(NewSymbolClass(name.get(), bar.get()));
}

OPtr<Brush> OneTipBrush(SymbolClass* symbol, int32_t mode, int32_t count, bool followPath) {
    OPtr<Object> name(NewUString("Brush"));
    OPtr<Brush> brush(NewBrush(name.get()));
    OPtr<BrushTip> tip(NewBrushTip(symbol));
    // The mode is set before the other fields because switching it may rewrite some of them, as
    // the test of the mode switch shows for the scale and offset variations. A null symbol is
    // allowed and gives a tip without artwork.
    tip->SetMode(mode);
    tip->count = count;
    tip->followPath = followPath;
    brush->AddTip(tip.get());
    return brush;
}

// Runs the outline through the path builder, which keeps the buffer under construction between the
// calls: New starts it, the sink fills it, Detach hands it over. The caller owns the result and
// has to free it, for which the tests use BufferHolder.
PathBuilderBuffer* Flatten(Element* e) {
    PathBuilderNew();
    PathBuilderSink sink;
    e->PathForAll(nullptr, sink);
    return PathBuilderDetach();
}

// Frees the buffer when the scope ends, also when a fatal assertion returns early. It must have a
// single holder, since a copy would free the same buffer again.
struct BufferHolder {
    PathBuilderBuffer* b;
    ~BufferHolder() { PathBuilderFree(b); }
};

FixedRect Box(Element* e) {
    FixedRect r{};
    e->GetBBox(0, &r);
    return r;
}

// Every coordinate of an artwork tree's outlines, in page units.
void Collect(Element* e, std::vector<Fixed>& out) {
    // Appends to the list and does not clear it, so a caller that reuses a list has to empty it
    // first. A null element adds nothing.
    if (!e)
        return;
    // Groups and composite paths are walked child by child; anything else, a symbol instance
    // included, reports its own outline through PathForAll.
    if (e->GetCount() > 0 && (e->IsKindOf(classid::kGroup) || e->IsKindOf(classid::kCompositePath))) {
        for (int16_t i = 0; i < e->GetCount(); ++i)
            Collect(e->GetElem(i), out);
        return;
    }
    struct Sink : OutlineSink {
        std::vector<Fixed>& o;
        explicit Sink(std::vector<Fixed>& v) : o(v) {}
        void MoveTo(Fixed x, Fixed y) override { o.insert(o.end(), {x, y}); }
        void LineTo(Fixed x, Fixed y) override { o.insert(o.end(), {x, y}); }
        // Control points are recorded as well as end points, so comparing two lists compares the
        // shape of the curves too, and a check of distance covers the handles.
        void CurveTo(Fixed a, Fixed b, Fixed c, Fixed d, Fixed x, Fixed y) override {
            o.insert(o.end(), {a, b, c, d, x, y});
        }
        // A closed subpath adds one value, not a pair. Readers that step by two have to move on by
        // one after this marker, or x and y would change places from there on.
        void ClosePath() override { o.push_back(0x7FFFFFFF); }
    } sink(out);
    e->PathForAll(nullptr, sink);
}

// The copy's origin, through the instance matrix.
FixedPoint OriginOf(Element* copy) {
    // Bent copies are paths rather than instances and have no matrix to ask; for these the zero
    // point is returned.
    auto* instance = ObjectCast<SymbolInstance>(copy);
    if (!instance)
        return {};
    return MtxTransformPoint(instance->GetInstanceMatrix(), 0, 0);
}

TEST_F(BrushPlacement, GeneratorFollowsThePublishedMinimalStandardSequence) {
    // One step multiplies the state by 48271 modulo 2^31 - 1. From 48271 the product is
    // 2330089441, and taking off 2147483647 leaves 182605794. The product outgrows 32 bits within
    // a few steps, so the arithmetic has to be wider than the state.
    EXPECT_EQ(AdvanceRandom(1), 48271);
    EXPECT_EQ(AdvanceRandom(48271), 182605794);
    EXPECT_EQ(AdvanceRandom(182605794), 1291394886);
    // Seeded states over the whole range, including the largest.
    std::mt19937 seeds(163);
    for (int k = 0; k < 2000; ++k) {
        // Gives states from 1 to 2147483646, the whole valid range. Zero is left out because the
        // multiplication would keep it at zero for ever.
        const auto state = static_cast<int32_t>(1 + seeds() % 2147483646u);
        std::minstd_rand oracle(static_cast<uint32_t>(state));
        EXPECT_EQ(static_cast<uint32_t>(AdvanceRandom(state)), oracle()) << state;
    }
    // The largest state is congruent to -1, so its successor is 2147483647 - 48271 = 2147435376.
    // The random states above are unlikely to hit this end of the range.
    EXPECT_EQ(static_cast<uint32_t>(AdvanceRandom(2147483646)), std::minstd_rand(2147483646u)());
}

TEST_F(BrushPlacement, CornersOfTheLayout) {
    struct Case {
        const char* label;
        std::vector<std::pair<double, double>> points;
        // Distances along the path, with both ends included. A sharp corner adds two, one unit
        // before it and one after: the right angle at 100 gives 99 and 101. The repeated point
        // makes a piece of no length in a straight line and adds none.
        std::vector<double> cuts;
    };
    const std::vector<Case> cases = {
        {"straight", {{0, 0}, {300, 0}}, {0, 300}},
        {"right angle", {{0, 0}, {100, 0}, {100, 100}}, {0, 99, 101, 200}},
        {"two right angles", {{0, 0}, {100, 0}, {100, 50}, {200, 50}}, {0, 99, 101, 149, 151, 250}},
        {"repeated point", {{0, 0}, {50, 0}, {50, 0}, {100, 0}}, {0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<Path> path = Polyline(c.points);
        // The run only borrows the buffer through its pointer, so the holder is declared first and
        // outlives it.
        BufferHolder b{Flatten(path.get())};
        BrushTipRun run;
        run.polyline = b.b;
        // Measuring comes first: it sets the layout length, in which the cuts are given and with
        // which the last cut has to agree.
        MeasureBrushPath(run);
        FindBrushCorners(run);
        ASSERT_EQ(run.cuts.size(), c.cuts.size());
        // The tolerance is a single step of the fixed-point format.
        for (size_t i = 0; i < c.cuts.size(); ++i)
            EXPECT_NEAR(D(run.cuts[i]), c.cuts[i], 1.0 / 65536) << i;
    }
    // A gentle curve: the flattened pieces never bend by more than the
    // ratio over the whole path.
    OPtr<Path> curve(NewPath());
    curve->SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
    PathPoint a = MakeCornerPoint(0, 0), e = MakeCornerPoint(F(300), 0);
    // The handles lift the curve so little that it leaves at about 4.6 degrees and arrives at the
    // mirrored slope. This turn of some 9 degrees is spread over the flattened pieces, none of
    // which makes a corner of its own.
    a.out = {F(100), F(8)};
    e.in = {F(200), F(8)};
    curve->AppendPoint(a);
    curve->AppendPoint(e);
    BufferHolder b{Flatten(curve.get())};
    BrushTipRun run;
    run.polyline = b.b;
    MeasureBrushPath(run);
    FindBrushCorners(run);
    ASSERT_EQ(run.cuts.size(), 2u);
    EXPECT_EQ(run.cuts[0], 0);
    EXPECT_EQ(run.cuts[1], run.layoutLength);
}

TEST_F(BrushPlacement, FramesAlongThePathMatchTheArcLength) {
    // A seeded self-crossing polyline: the frame at every distance is the
    // point at that arc length, turned to its piece, worked out here.
    std::mt19937 rng(1631);
    std::uniform_real_distribution<double> coord(-200, 200);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<std::pair<double, double>> pts;
        // Between 2 and 9 points, so the shortest case is a single piece.
        const int n = 2 + static_cast<int>(rng() % 8);
        for (int i = 0; i < n; ++i)
            pts.emplace_back(std::round(coord(rng)), std::round(coord(rng)));
        OPtr<Path> path = Polyline(pts);
        BufferHolder b{Flatten(path.get())};
        // The expected positions index the given points, so flattening must not have merged or
        // added a point.
        ASSERT_EQ(b.b->count, n);
        double total = 0;
        for (int i = 0; i + 1 < n; ++i)
            total += std::hypot(pts[i + 1].first - pts[i].first, pts[i + 1].second - pts[i].second);
        // Takes 41 distances, with the start and the very end of the path among them.
        for (int k = 0; k <= 40; ++k) {
            const double p = total * k / 40.0;
            // The oracle: walk the pieces in double precision.
            double left = p;
            int seg = 0;
            // The walk stops at the last piece, n - 2, so a distance equal to the full length, or
            // past it by rounding, is measured along that piece instead of running off the list.
            while (seg < n - 2) {
                const double len = std::hypot(pts[seg + 1].first - pts[seg].first, pts[seg + 1].second - pts[seg].second);
                // A distance less than 0.03 short of a piece's end counts as the start of the next
                // one, with left then slightly negative. The position hardly changes, but at a
                // corner this decides which direction the frame is expected to have.
                if (left < len - 0.03)
                    break;
                left -= len;
                ++seg;
            }
            const double dx = pts[seg + 1].first - pts[seg].first, dy = pts[seg + 1].second - pts[seg].second;
            const double len = std::hypot(dx, dy);
            // Two neighbouring random points may coincide, and a piece of no length has no
            // direction to compare. The walk steps over such pieces, except when it is the last
            // one.
            if (len == 0)
                continue;
            const double ex = pts[seg].first + dx / len * left, ey = pts[seg].second + dy / len * left;
            const FixedMatrix m = BrushFrameAt(*b.b, p, true);
            const FixedPoint at = MtxTransformPoint(m, 0, 0);
            // The second point tests the turn and not just the place: on a piece running along +x
            // the offset from the origin has to be (0, 10).
            const FixedPoint up = MtxTransformPoint(m, 0, F(10));
            // The tolerance grows with the path, as rounding in fixed-point lengths adds up along
            // it: a path of 1000 allows 0.002 + 0.0153, about 0.017.
            const double tol = 0.002 + total / 65536.0;
            EXPECT_NEAR(D(at.x), ex, tol) << trial << " at " << p;
            EXPECT_NEAR(D(at.y), ey, tol) << trial << " at " << p;
            // Ten units up in the frame is ten units to the left of travel.
            EXPECT_NEAR(D(up.x) - D(at.x), -dy / len * 10, 0.01) << trial << " at " << p;
            EXPECT_NEAR(D(up.y) - D(at.y), dx / len * 10, 0.01) << trial << " at " << p;
        }
    }
}

TEST_F(BrushPlacement, StretchLaysTheRowOverThePath) {
    OPtr<SymbolClass> bar = BarSymbol(40, 20);
    // On a straight path bent and rigid artwork must come out the same, so one set of expected
    // boxes serves both.
    for (bool follow : {false, true}) {
        SCOPED_TRACE(follow ? "bent" : "rigid");
        OPtr<Brush> brush = OneTipBrush(bar.get(), kBrushTipStretch, 3, follow);
        OPtr<Path> path = Polyline({{0, 0}, {300, 0}});
        OPtr<Group> art = brush->GenerateArtwork(path.get(), kFixedOne);
        ASSERT_TRUE(art);
        ASSERT_EQ(art->GetCount(), 1);
        Element* row = art->GetElem(0);
        ASSERT_EQ(row->GetCount(), 3);
        for (int16_t i = 0; i < 3; ++i) {
            const FixedRect b = Box(row->GetElem(i));
            // Three copies share 300 units, so a bar 40 wide is stretched to 100. The stretch acts
            // along the path only: the height stays 20, from -10 to 10.
            EXPECT_NEAR(D(b.x0), 100.0 * i, 0.01) << i;
            EXPECT_NEAR(D(b.x1), 100.0 * (i + 1), 0.01) << i;
            EXPECT_NEAR(D(b.y0), -10, 0.01) << i;
            EXPECT_NEAR(D(b.y1), 10, 0.01) << i;
        }
    }
}

TEST_F(BrushPlacement, BentArtworkFollowsACorner) {
    // One bar over a right angle: the bent outline gets points on both
    // sides of the corner, and each point stands at its distance from the
    // path (the artwork's y, here 10 either side) along the piece under
    // it: on the first piece (p, y), on the second (100 - y, p - 100).
    OPtr<SymbolClass> bar = BarSymbol(200, 20);
    // The bar is as long as the path, 200 units, so nothing is scaled and a distance along the bar
    // is the same distance along the path.
    OPtr<Brush> brush = OneTipBrush(bar.get(), kBrushTipStretch, 1, true);
    OPtr<Path> path = Polyline({{0, 0}, {100, 0}, {100, 100}});
    OPtr<Group> art = brush->GenerateArtwork(path.get(), kFixedOne);
    ASSERT_TRUE(art);
    // Down from the row to its one copy. Bending makes a new path of the artwork, where a rigid
    // copy would be a symbol instance and the cast would give null.
    auto* bent = ObjectCast<Path>(art->GetElem(0)->GetElem(0));
    ASSERT_NE(bent, nullptr);
    // Four corners of the bar and two cuts on each of its two long sides make 8.
    EXPECT_GE(bent->GetPointCount(), 8) << "cuts at 99 and 101 on both long sides";
    int first = 0, second = 0;
    for (int16_t i = 0; i < bent->GetPointCount(); ++i) {
        PathPoint p;
        bent->AccessPoint(i, &p, true);
        const double x = D(p.anchor.x), y = D(p.anchor.y);
        // The point 99 along the bar on its upper side lands at (99, 10) and counts for the first
        // piece; the one 101 along on the lower side lands at (110, 1) and counts for the second.
        const bool onFirst = x >= -0.01 && x <= 100.01 && std::abs(std::abs(y) - 10) < 0.01;
        const bool onSecond = y >= -0.01 && y <= 100.01 && std::abs(std::abs(x - 100) - 10) < 0.01;
        EXPECT_TRUE(onFirst || onSecond) << i << " (" << x << ", " << y << ")";
        first += onFirst;
        second += onSecond;
    }
    // Each piece gets the two corners at its end of the bar and the two cuts on its side of the
    // corner.
    EXPECT_GE(first, 4);
    EXPECT_GE(second, 4);
}

TEST_F(BrushPlacement, RepeatPlacesCopiesAtTheirWidths) {
    struct Case {
        const char* label;
        std::vector<std::pair<double, double>> points;
        bool closed;
        double width;
        // Where the copies start, one width apart. On the closed rectangle a bar 50 wide fits 400
        // / 50 = 8 times, and no ninth copy is set at 400, which is the start again. The line of
        // 300 likewise gets none at its end. A path shorter than one bar still gets a single copy.
        std::vector<std::pair<double, double>> origins;
    };
    const std::vector<Case> cases = {
        {"rectangle of 400", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, 50,
         {{0, 0}, {50, 0}, {100, 0}, {100, 50}, {100, 100}, {50, 100}, {0, 100}, {0, 50}}},
        {"line of 300", {{0, 0}, {300, 0}}, false, 100, {{0, 0}, {100, 0}, {200, 0}}},
        {"short line", {{0, 0}, {0.5, 0}}, false, 100, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<SymbolClass> bar = BarSymbol(c.width, 10);
        // The count of 1 has no say in repeat mode, as the rows of eight and three copies show.
        OPtr<Brush> brush = OneTipBrush(bar.get(), kBrushTipRepeat, 1, true);
        OPtr<Path> path = Polyline(c.points, c.closed);
        OPtr<Group> art = brush->GenerateArtwork(path.get(), kFixedOne);
        ASSERT_TRUE(art);
        Element* row = art->GetElem(0);
        ASSERT_EQ(row->GetCount(), static_cast<int16_t>(c.origins.size()));
        for (int16_t i = 0; i < row->GetCount(); ++i) {
            const FixedPoint o = OriginOf(row->GetElem(i));
            EXPECT_NEAR(D(o.x), c.origins[i].first, 0.01) << i;
            EXPECT_NEAR(D(o.y), c.origins[i].second, 0.01) << i;
        }
    }
}

TEST_F(BrushPlacement, RandomSizesComeFromTheSizeStream) {
    // Sizes random between the two values: each copy's width is the
    // symbol's width times first + f |second - first|, f drawn from the
    // tip's fifth stream (seed + 4), and each copy starts where the last
    // one ended.
    struct Case {
        Fixed first, second;
        double lo, hi;
    };
    // The second case fixes the meaning of the formula when the first value is the larger. The
    // difference is added to the first value, so sizes run from 150 to 250 percent and not between
    // 50 and 150: with f = 0.25 the two cases give 75 and 175 percent.
    for (const Case& c : {Case{F(50), F(150), 0.5, 1.5}, Case{F(150), F(50), 1.5, 2.5}}) {
        OPtr<SymbolClass> bar = BarSymbol(10, 10);
        OPtr<Brush> brush = OneTipBrush(bar.get(), kBrushTipRepeat, 1, true);
        BrushTip* tip = brush->TipAt(0);
        tip->scaleMode = kBrushVaryRandom;
        tip->scaleFirst = c.first;
        tip->scaleSecond = c.second;
        OPtr<Path> path = Polyline({{0, 0}, {2000, 0}});
        // The seed is put on the path before generating, so that the expected stream can be
        // started from a known number.
        const TagValue seed = TagValue::Int(777);
        path->PutTag(tag::kRandomSeed, &seed);
        OPtr<Group> art = brush->GenerateArtwork(path.get(), kFixedOne);
        ASSERT_TRUE(art);
        Element* row = art->GetElem(0);
        std::minstd_rand stream(777 + 4);
        double x = 0;
        // Copies are at most 25 wide, so a line of 2000 holds 80 or more. The bound makes sure
        // that the loop checks a real sample.
        ASSERT_GT(row->GetCount(), 20);
        for (int16_t i = 0; i < row->GetCount(); ++i) {
            // Goes through fixed point and back, so that the fraction is rounded as a Fixed value
            // would be before it is used.
            const double f = D(F(static_cast<double>(stream()) / 2147483648.0));
            const double s = (D(c.first) + f * std::abs(D(c.second) - D(c.first))) / 100;
            ASSERT_GE(s, c.lo);
            ASSERT_LE(s, c.hi);
            const FixedRect b = Box(row->GetElem(i));
            EXPECT_NEAR(D(b.x1 - b.x0), 10 * s, 0.01) << i;
            // Looser than the check of the width, because the start of each copy carries the
            // rounding of all the copies before it.
            EXPECT_NEAR(D(OriginOf(row->GetElem(i)).x), x, 0.05) << i;
            x += 10 * s;
        }
    }
}

TEST_F(BrushPlacement, SeedIsKeptAndTheArtworkRepeats) {
    OPtr<SymbolClass> bar = BarSymbol(10, 10);
    OPtr<Brush> brush = OneTipBrush(bar.get(), kBrushTipRepeat, 1, true);
    BrushTip* tip = brush->TipAt(0);
    tip->scaleMode = kBrushVaryRandom;
    tip->scaleFirst = F(40);
    tip->angleMode = kBrushVaryRandom;
    tip->angleSecond = F(90);
    OPtr<Path> path = Polyline({{0, 0}, {150, 40}, {20, 120}});
    TagValue v;
    path->GetTag(tag::kRandomSeed, &v);
    // An element without a seed reads as 0, so 0 serves as the mark for none.
    EXPECT_EQ(v.AsInt(), 0);
    OPtr<Group> first = brush->GenerateArtwork(path.get(), kFixedOne);
    path->GetTag(tag::kRandomSeed, &v);
    const int32_t seed = v.AsInt();
    EXPECT_NE(seed, 0) << "the first generation stores its seed";
    // Finds the seed stored by the first call and uses it again instead of drawing a new one,
    // hence the equal coordinates.
    OPtr<Group> second = brush->GenerateArtwork(path.get(), kFixedOne);
    std::vector<Fixed> a, b;
    Collect(first.get(), a);
    Collect(second.get(), b);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    // Another element with the same seed gets the same artwork; another
    // seed changes it.
    OPtr<Path> twin = Polyline({{0, 0}, {150, 40}, {20, 120}});
    const TagValue same = TagValue::Int(seed);
    twin->PutTag(tag::kRandomSeed, &same);
    std::vector<Fixed> c;
    // The temporary that owns the artwork lives until the end of the full expression, so the raw
    // pointer stays valid while Collect reads it.
    Collect(brush->GenerateArtwork(twin.get(), kFixedOne).get(), c);
    EXPECT_EQ(a, c);
    const TagValue other = TagValue::Int(seed + 1);
    twin->PutTag(tag::kRandomSeed, &other);
    // Collect appends, so the old coordinates have to go first; otherwise the lists would differ
    // by their length alone.
    c.clear();
    Collect(brush->GenerateArtwork(twin.get(), kFixedOne).get(), c);
    EXPECT_NE(a, c);
}

TEST_F(BrushPlacement, LongPathsAreCompressedAndStillEndAtTheEnd) {
    OPtr<SymbolClass> bar = BarSymbol(40, 20);
    OPtr<Brush> brush = OneTipBrush(bar.get(), kBrushTipStretch, 2, true);
    BrushTip* tip = brush->TipAt(0);
    // In stretch mode the special variation is a taper: the size runs from 100 percent at the
    // start to 200 percent at the end.
    tip->scaleMode = kBrushVarySpecial;
    tip->scaleFirst = F(100);
    tip->scaleSecond = F(200);
    OPtr<Path> path = Polyline({{0, 0}, {15000, 0}, {30000, 0}});
    BufferHolder b{Flatten(path.get())};
    BrushTipRun run;
    run.polyline = b.b;
    MeasureBrushPath(run);
    // The value is 10000 in fixed point. A path of 30000 is laid out at a third of its length, and
    // the factor carries layout distances back to the page, where the artwork must still reach
    // 30000.
    EXPECT_EQ(run.layoutLength, 0x27100000);
    EXPECT_NEAR(run.layoutFactor, 10000.0 / 30000.0, 1e-12);
    OPtr<Group> art = brush->GenerateArtwork(path.get(), kFixedOne);
    ASSERT_TRUE(art);
    const FixedRect box = Box(art.get());
    EXPECT_NEAR(D(box.x0), 0, 0.5);
    EXPECT_NEAR(D(box.x1), 30000, 0.5);
    // The taper: height 20 at the start, 40 at the end.
    std::vector<Fixed> pts;
    Collect(art.get(), pts);
    double startHeight = 0, endHeight = 0;
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
        if (pts[i] == 0x7FFFFFFF) {
            // Stepping back by one turns the loop's stride of two into one, which passes over the
            // single marker. At i = 0 the unsigned index wraps round and the addition brings it to
            // 1.
            --i;
            continue;
        }
        // The bar lies evenly about the path, so twice the largest |y| near an end is its height
        // there: 10 gives 20 at the start, 20 gives 40 at the far end.
        if (std::abs(D(pts[i])) < 0.5)
            startHeight = std::max(startHeight, std::abs(D(pts[i + 1])) * 2);
        if (std::abs(D(pts[i]) - 30000) < 0.5)
            endHeight = std::max(endHeight, std::abs(D(pts[i + 1])) * 2);
    }
    EXPECT_NEAR(startHeight, 20, 0.1);
    EXPECT_NEAR(endHeight, 40, 0.1);
}

TEST_F(BrushPlacement, GenerationRules) {
    OPtr<SymbolClass> bar = BarSymbol(40, 20);
    OPtr<Brush> brush = OneTipBrush(bar.get(), kBrushTipRepeat, 1, true);
    // An outline that flattens to one point gives nothing.
    OPtr<Path> dot = Polyline({{5, 5}, {5, 5}});
    // Both points are (5, 5), so the path has neither length nor direction. The result is null
    // rather than an empty group, and callers have to test for it.
    EXPECT_FALSE(brush->GenerateArtwork(dot.get(), kFixedOne));
    // A group of two paths: one group, the first path's tips first.
    OPtr<Group> group(NewGroup());
    OPtr<Path> a = Polyline({{0, 0}, {80, 0}});
    OPtr<Path> b = Polyline({{0, 50}, {120, 50}});
    group->AddElem(a.get(), true);
    group->AddElem(b.get(), true);
    OPtr<Group> art = brush->GenerateArtwork(group.get(), kFixedOne);
    ASSERT_TRUE(art);
    ASSERT_EQ(art->GetCount(), 2);
    // Copies are 40 wide: 80 / 40 = 2 on the first path and 120 / 40 = 3 on the second. Each path
    // has its own row, in the order of the group.
    EXPECT_EQ(art->GetElem(0)->GetCount(), 2);
    EXPECT_EQ(art->GetElem(1)->GetCount(), 3);
    // A group of nothing that has an outline gives nothing.
    OPtr<Group> empty(NewGroup());
    EXPECT_FALSE(brush->GenerateArtwork(empty.get(), kFixedOne));

    // Tips without artwork and brushes without tips.
    OPtr<Object> name(NewUString("None"));
    OPtr<Brush> bare(NewBrush(name.get()));
    // With no tips to measure, the extent is one unit rather than zero.
    EXPECT_EQ(bare->GetMaxTipExtent(), kFixedOne);
    EXPECT_FALSE(MakeBrushPreview(bare.get()));
    OPtr<Brush> tipless = OneTipBrush(nullptr, kBrushTipStretch, 1, true);
    // A tip without a symbol gives no row, and with no rows there is no artwork at all, even on a
    // path of proper length.
    EXPECT_FALSE(tipless->GenerateArtwork(a.get(), kFixedOne));
    // The preview runs five extents (5 x 20): three bars of 40 start on it.
    OPtr<Element> preview = MakeBrushPreview(brush.get());
    ASSERT_TRUE(preview);
    EXPECT_EQ(brush->GetMaxTipExtent(), 20 * kFixedOne);
    // The extent of 20 is the bar's height, so the preview line is 100 long and the copies start
    // at 0, 40 and 80.
    EXPECT_EQ(preview->GetElem(0)->GetCount(), 3);
}

TEST_F(BrushPlacement, PlacedImagesAreNeverBent) {
    // A symbol holding a placed image: a stretch tip made for it lays its
    // copies rigidly; so does one whose symbol takes an image later.
    OPtr<Group> art(NewGroup());
    OPtr<Path> bar = Polyline({{0, 0}, {10, 0}, {10, 5}}, true);
    OPtr<ImageImport> image(NewImageImport());
    // The bar alongside shows that one image among ordinary artwork is enough to keep the whole
    // symbol from bending.
    art->AddElem(bar.get(), true);
    art->AddElem(image.get(), true);
    OPtr<Object> name(NewUString("Picture"));
    OPtr<SymbolClass> picture(NewSymbolClass(name.get(), art.get()));
    OPtr<BrushTip> tip(NewBrushTip(picture.get()));
    EXPECT_FALSE(tip->followPath);
    OPtr<SymbolClass> plain = BarSymbol(10, 5);
    OPtr<BrushTip> later(NewBrushTip(plain.get()));
    EXPECT_TRUE(later->followPath);
    OPtr<Group> withImage(NewGroup());
    OPtr<ImageImport> image2(NewImageImport());
    withImage->AddElem(image2.get(), true);
    plain->SetContents(withImage.get());
    // The tip was made while its symbol could still bend. This call examines the symbol's present
    // contents and clears the flag.
    later->CheckBendable();
    EXPECT_FALSE(later->followPath);
    // A repeat tip is not examined.
    OPtr<BrushTip> repeat(NewBrushTip(nullptr));
    // The mode is switched before the picture is set, so the tip holds the image only as a repeat
    // tip. Its copies are placed whole, and following the path does not bend them.
    repeat->SetMode(kBrushTipRepeat);
    repeat->SetSymbol(picture.get());
    repeat->CheckBendable();
    EXPECT_TRUE(repeat->followPath);
}

TEST_F(BrushPlacement, ModeSwitchMovesTheSpecialVariation) {
    OPtr<BrushTip> tip(NewBrushTip(nullptr));
    // The special variation belongs to the scale in stretch mode, as a taper, and to the offset in
    // repeat mode, as a widening band. A switch moves it to the other field and leaves the first
    // one fixed; switching back restores the start.
    tip->scaleMode = kBrushVarySpecial;
    tip->SetMode(kBrushTipRepeat);
    EXPECT_EQ(tip->scaleMode, kBrushVaryFixed);
    EXPECT_EQ(tip->offsetMode, kBrushVarySpecial);
    tip->SetMode(kBrushTipStretch);
    EXPECT_EQ(tip->scaleMode, kBrushVarySpecial);
    EXPECT_EQ(tip->offsetMode, kBrushVaryFixed);
}

TEST_F(BrushPlacement, OffsetBandWidensAlongThePath) {
    OPtr<SymbolClass> bar = BarSymbol(5, 10);
    OPtr<Brush> brush = OneTipBrush(bar.get(), kBrushTipRepeat, 1, true);
    BrushTip* tip = brush->TipAt(0);
    tip->offsetMode = kBrushVarySpecial;
    tip->offsetFirst = 0;
    // The offsets are percentages of the bar's height, so the band grows from 0 at the start to 10
    // at the end of the path; at x = 500 a copy may stand up to 5 to either side.
    tip->offsetSecond = F(100);
    OPtr<Path> path = Polyline({{0, 0}, {1000, 0}});
    OPtr<Group> art = brush->GenerateArtwork(path.get(), kFixedOne);
    ASSERT_TRUE(art);
    Element* row = art->GetElem(0);
    double widest = 0;
    for (int16_t i = 0; i < row->GetCount(); ++i) {
        const FixedPoint o = OriginOf(row->GetElem(i));
        const double band = 10.0 * D(o.x) / 1000.0;
        EXPECT_LE(std::abs(D(o.y)), band + 0.01) << i;
        // The first copy starts at x = 0, where the band has no width; the small lower limit
        // avoids a division by zero there.
        widest = std::max(widest, std::abs(D(o.y)) / std::max(band, 1e-9));
    }
    // Without this, copies standing exactly on the path would pass the check of the band.
    EXPECT_GT(widest, 0.8) << "the copies use the band";
}

TEST_F(BrushPlacement, StrokeCachesItsArtworkOnTheElement) {
    OPtr<SymbolClass> bar = BarSymbol(10, 10);
    OPtr<Brush> brush = OneTipBrush(bar.get(), kBrushTipRepeat, 1, true);
    OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
    OPtr<Path> path = Polyline({{0, 0}, {100, 0}});
    path->SetAttr(PropKey(Key::kStroke), stroke.get());
    const BrushHooks& hooks = GetBrushHooks();
    ASSERT_TRUE(hooks.getBrushArtwork);
    // The hook hands out a reference that the caller must release, which is why these are raw
    // pointers with a ReleaseObj for each call.
    Element* first = hooks.getBrushArtwork(stroke.get(), path.get());
    Element* second = hooks.getBrushArtwork(stroke.get(), path.get());
    EXPECT_EQ(first, second) << "generated once";
    ReleaseObj(first);
    ReleaseObj(second);
    TagValue cached;
    // After both releases the element still holds the artwork under this tag, so the address can
    // be compared.
    path->GetTag(tag::kCachedObject, &cached);
    EXPECT_EQ(cached.AsObject(), first);
    // A group's members lose their caches, the group keeps its own.
    OPtr<Group> group(NewGroup());
    group->AddElem(path.get(), true);
    OPtr<Path> marker = Polyline({{0, 0}, {1, 0}});
    // Any object will do as the group's own entry, since the test only asks whether it is still
    // there afterwards.
    const TagValue own = TagValue::Obj(marker.get());
    group->PutTag(tag::kCachedObject, &own);
    ClearBrushCache(group.get());
    path->GetTag(tag::kCachedObject, &cached);
    EXPECT_EQ(cached.AsObject(), nullptr);
    group->GetTag(tag::kCachedObject, &cached);
    EXPECT_EQ(cached.AsObject(), marker.get());
    // A new stroke attribute drops the cache (the element's change report).
    Element* art = hooks.getBrushArtwork(stroke.get(), path.get());
    ReleaseObj(art);
    OPtr<BrushStroke> bigger(NewBrushStroke(brush.get(), 2 * kFixedOne));
    EXPECT_NE(bigger.get(), stroke.get());
    path->SetAttr(PropKey(Key::kStroke), bigger.get());
    // The test sends the change report itself, after the new stroke is set, and the cached artwork
    // has to be gone before the next request.
    path->AttrChanged(PropKey(Key::kStroke), nullptr);
    path->GetTag(tag::kCachedObject, &cached);
    EXPECT_EQ(cached.AsObject(), nullptr);
    Element* big = hooks.getBrushArtwork(bigger.get(), path.get());
    // The stroke's scale of 2 makes a bar 10 high come out 20 high, so the artwork was generated
    // anew and not taken from the old stroke's cache.
    EXPECT_NEAR(D(Box(big).y1 - Box(big).y0), 20, 0.01);
    ReleaseObj(big);
    // Artwork at another size leaves the cache as it was.
    OPtr<Element> twice = bigger->GetArtworkScaled(path.get(), 2 * kFixedOne);
    ASSERT_TRUE(twice);
    EXPECT_NEAR(D(Box(twice.get()).y1 - Box(twice.get()).y0), 40, 0.01);
    path->GetTag(tag::kCachedObject, &cached);
    EXPECT_EQ(cached.AsObject(), big);
    EXPECT_NE(twice.get(), big);
}

TEST_F(BrushPlacement, ColourUnderAPointOfTheArtwork) {
    // Bars 20 wide and 10 high, filled and stroked, repeated along a line:
    // the fill inside a copy, the stroke within the pick distance (3) of a
    // copy's outline, nothing away from the artwork.
    OPtr<Path> bar = Polyline({{0, -5}, {20, -5}, {20, 5}, {0, 5}}, true);
    OPtr<Color6> ink(testdoc::SharedCmyk(0, 65535, 0, 0));
    OPtr<BasicFill> fillMarker(MakeBasicFill(ink.get()));
    OPtr<BasicLine> strokeMarker(MakeBasicLine(ink.get(), kFixedOne));
    bar->SetAttr(PropKey(Key::kFill), fillMarker.get());
    bar->SetAttr(PropKey(Key::kStroke), strokeMarker.get());
    OPtr<Object> name(NewUString("Bar"));
    OPtr<SymbolClass> symbol(NewSymbolClass(name.get(), bar.get()));
    OPtr<Brush> brush = OneTipBrush(symbol.get(), kBrushTipRepeat, 1, true);
    // At 200 percent of a width of 20 the copies start at 0, 40 and 80. So x = 90 falls inside the
    // third copy, while x = 30 is 10 from either neighbour, beyond the pick distance. The top edge
    // lies at y = 105, 1.5 below the point at 106.5.
    brush->TipAt(0)->spacingFirst = F(200);
    OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
    OPtr<Path> path = Polyline({{0, 100}, {200, 100}});
    struct Case {
        const char* label;
        double x, y;
        Object* expected;
    };
    const Case cases[] = {
        {"inside the first copy", 10, 100, fillMarker.get()},
        {"inside the third copy", 90, 101, fillMarker.get()},
        {"on the first copy's top edge", 10, 106.5, strokeMarker.get()},
        {"beside a copy's end", 22, 100, strokeMarker.get()},
        {"in the gap between copies", 30, 100, nullptr},
        {"far above", 10, 130, nullptr},
    };
    // The answer is the attribute object itself, compared by address. Fill and stroke share one
    // ink, so comparing colours could not tell them apart.
    for (const Case& c : cases)
        EXPECT_EQ(stroke->GetColorAt(F(c.x), F(c.y), 0, 0, path.get()), c.expected) << c.label;
}

// Text in a tip's symbol: bent along the path as its outlines (no text
// left in the artwork), each outline point standing within the artwork's
// band around the path (distance to the polyline at most half the bar's
// height, checked in double precision); kept as text when not bent.
TEST_F(BrushPlacement, TextInABentSymbolBendsAsItsOutlines) {
    plat::testing::useFontConfig("");
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, 12 * kFixedOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    OPtr<TString> words(NewTStringFromWide(tags.get(), u"HI", 2));
    // The column stays within 8 units of the symbol's axis, inside the bar's 10, and the last part
    // of the test relies on that difference.
    OPtr<TextFormatter> text(NewTextColumn(nullptr, words.get(), FixedRect{F(10), F(-8), F(190), F(8)}));
    OPtr<Group> art(NewGroup());
    OPtr<Path> bar = Polyline({{0, -10}, {200, -10}, {200, 10}, {0, 10}}, true);
    // The bar goes in before the text, so the text's outlines are looked up below as the second
    // child of the bent copy.
    art->AddElem(bar.get(), true);
    art->AddElem(text.get(), true);
    OPtr<Object> name(NewUString("Label"));
    OPtr<SymbolClass> label(NewSymbolClass(name.get(), art.get()));
    const std::vector<std::pair<double, double>> corner = {{0, 0}, {100, 0}, {100, 100}};
    OPtr<Path> path = Polyline(corner);
    // An instance of the symbol draws its text as text.
    const int textsInSymbol = 1;
    // Walks the tree with its own stack. Text drawn through an instance is not among the children
    // this walk can see, so each instance of the label symbol adds the one text its artwork holds.
    auto texts = [&](Element* root) {
        int n = 0;
        std::vector<Element*> pending{root};
        while (!pending.empty()) {
            Element* e = pending.back();
            pending.pop_back();
            n += e->IsKindOf(classid::kTextBlock) ? 1 : 0;
            if (auto* instance = ObjectCast<SymbolInstance>(e); instance && instance->GetSymbol() == label.get())
                n += textsInSymbol;
            for (int16_t i = 0; i < e->GetCount(); ++i)
                pending.push_back(e->GetElem(i));
        }
        return n;
    };
    auto distance = [&](double x, double y) {
        double best = 1e9;
        for (size_t i = 0; i + 1 < corner.size(); ++i) {
            const auto [ax, ay] = corner[i];
            const auto [bx, by] = corner[i + 1];
            const double dx = bx - ax, dy = by - ay;
            // Projects the point on the piece and clamps to its ends, so the distance is to the
            // piece and not to the endless line through it. For (110, 50) the first piece gives
            // about 51 and the second gives 10, which is the answer. The division needs pieces of
            // non-zero length, as both are here.
            const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
        }
        return best;
    };
    OPtr<Brush> bent = OneTipBrush(label.get(), kBrushTipStretch, 1, true);
    OPtr<Group> out = bent->GenerateArtwork(path.get(), kFixedOne);
    ASSERT_TRUE(out);
    EXPECT_EQ(texts(out.get()), 0) << "the text became outlines";
    ASSERT_EQ(out->GetCount(), 1);
    // A row of one copy may hold that copy as its child or be the copy itself; either way the
    // result is the element whose children are the bar and the outlines.
    Element* row = out->GetElem(0)->GetCount() == 1 ? out->GetElem(0)->GetElem(0) : out->GetElem(0);
    ASSERT_EQ(row->GetCount(), 2) << "the bar and the text's outlines";
    std::vector<Fixed> coords;
    Collect(row->GetElem(1), coords);
    int points = 0;
    for (size_t i = 0; i + 1 < coords.size(); i += 2) {
        if (coords[i] == 0x7FFFFFFF) {
            --i;
            continue;
        }
        // Handles of curves are checked along with the points on them. The small addition covers
        // fixed-point rounding.
        EXPECT_LE(distance(D(coords[i]), D(coords[i + 1])), 10.0 + 1e-3) << i;
        ++points;
    }
    EXPECT_GT(points, 8) << "the glyphs' outlines are there";

    // Text clipping a bar (20 high) bends as the text's outlines alone:
    // nothing of the bar, so every point stays within the text's band.
    OPtr<ClipGroup> clip(NewClipGroup());
    // The text already stands in the first symbol's group, so the clip group gets a clone instead
    // of a second claim on the same element.
    OPtr<TextFormatter> clipText(static_cast<TextFormatter*>(text->Clone()));
    OPtr<Path> clipped = Polyline({{0, -10}, {200, -10}, {200, 10}, {0, 10}}, true);
    clip->AddElem(clipText.get(), true);
    clip->AddElem(clipped.get(), true);
    OPtr<Object> clipName(NewUString("Clipped"));
    OPtr<SymbolClass> clippedSymbol(NewSymbolClass(clipName.get(), clip.get()));
    OPtr<Brush> clipBrush = OneTipBrush(clippedSymbol.get(), kBrushTipStretch, 1, true);
    OPtr<Group> clipOut = clipBrush->GenerateArtwork(path.get(), kFixedOne);
    ASSERT_TRUE(clipOut);
    std::vector<Fixed> clipCoords;
    Collect(clipOut.get(), clipCoords);
    double farthest = 0;
    int clipPoints = 0;
    for (size_t i = 0; i + 1 < clipCoords.size(); i += 2) {
        if (clipCoords[i] == 0x7FFFFFFF) {
            --i;
            continue;
        }
        farthest = std::max(farthest, distance(D(clipCoords[i]), D(clipCoords[i + 1])));
        ++clipPoints;
    }
    EXPECT_GT(clipPoints, 8);
    // The limit of 9 lies between the text's band of 8 and the bar's edge at 10, so a single point
    // of the bar would exceed it.
    EXPECT_LT(farthest, 9.0) << "the bar (10 from the path) is not in the artwork";

    // Same symbol, path and count, with followPath off: the copy is an instance of the symbol, so
    // its text is counted through the instance.
    OPtr<Brush> rigid = OneTipBrush(label.get(), kBrushTipStretch, 1, false);
    OPtr<Group> kept = rigid->GenerateArtwork(path.get(), kFixedOne);
    ASSERT_TRUE(kept);
    EXPECT_EQ(texts(kept.get()), 1) << "not bent: the text stays text";
}

}  // namespace
}  // namespace iw::brush_placement_test
