// Text on a path composed glyph by glyph: glyph origins against the arc
// length computed independently in double precision, overflow on a short
// open path, wrapping on a closed path, corners, alignment, the bottom text,
// the limits of the glyph matrix, and the handles and markers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Db/Xform.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "text/PathTextCompose.h"
#include "text/PathTextLayout.h"
#include "text/PathTextLineInfo.h"
#include "text/TFOnPath.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"

namespace iw {
namespace pathtextcompose_test {

constexpr double kPi = 3.14159265358979323846;

constexpr Fixed Pt(double v) { return static_cast<Fixed>(v * 65536); }
double ToPt(Fixed v) { return v / 65536.0; }

OPtr<Path> Polygon(const std::vector<std::pair<double, double>>& points, bool closed) {
    OPtr<Path> path(NewPath());
    for (const auto& [x, y] : points)
        path->AppendPoint(MakeCornerPoint(Pt(x), Pt(y)));
    path->SetClosed(closed, true);
    return path;
}

// A regular polygon of n vertices on a circle, starting at angle 180
// degrees (the leftmost point) and running clockwise over the top.
std::vector<std::pair<double, double>> Circle(double cx, double cy, double r, int n) {
    std::vector<std::pair<double, double>> v;
    for (int i = 0; i < n; ++i) {
        const double a = kPi - 2 * kPi * i / n;
        v.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return v;
}

struct Glyph {
    double x, y, width;
    int32_t first, count;
    uint16_t flags;
    FixedMatrix m;
};

std::vector<Glyph> Glyphs(TFOnPath* t) {
    std::vector<Glyph> out;
    LineTable* lines = t->Lines();
    if (!lines)
        return out;
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        FixedMatrix m = kIdentityMatrix;
        if (auto* x = ObjectCast<Xform>(d.transform))
            m = x->GetMatrix();
        out.push_back({ToPt(d.x), ToPt(d.y), ToPt(d.width), d.first, d.count, d.flags, m});
    }
    return out;
}

// A text in DejaVu Sans 12 pt.
OPtr<TString> Text(const char* chars, int32_t length = -1) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 12 * kFixedOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    return OPtr<TString>(
        NewTStringFromText(tags.get(), chars, length < 0 ? static_cast<int32_t>(std::strlen(chars)) : length));
}

OPtr<TFOnPath> OnPath(const char* chars, Path* path, int32_t topAlign = 1, int32_t orientation = 0) {
    OPtr<TString> text = Text(chars);
    OPtr<TFOnPath> t(NewTFOnPath(nullptr, path, text.get(), nullptr, topAlign, orientation));
    return t;
}

void SetAlignment(TFOnPath* t, int32_t alignment) {
    t->GetText()->SetParagraphAlignment(alignment);
    t->Recompose(-1, 0);
}

class PathTextComposeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

// Independent oracle: on a polygon inscribed in a circle, the glyph origin of
// a left-aligned text lies on the segment that holds the glyph's middle, at
// the arc position that the sum of the advances gives, measured from the
// start offset.
TEST_F(PathTextComposeTest, GlyphOriginsOnACircleFollowTheArcLength) {
    const auto vertices = Circle(200, 200, 100, 72);
    OPtr<Path> path = Polygon(vertices, true);
    OPtr<TFOnPath> t = OnPath("Round and round the text goes", path.get());
    EXPECT_TRUE(GetTagBool(t.get(), pathlayout::kCurveSpacingTag)) << "on for a new text on a path";
    // Without the correction the advances alone place the glyphs.
    PutTagBool(t.get(), pathlayout::kCurveSpacingTag, false);
    t->Recompose(-1, 0);
    const std::vector<Glyph> glyphs = Glyphs(t.get());
    ASSERT_GT(glyphs.size(), 20u);
    // The polygon in double precision: cumulative arc length per vertex.
    std::vector<double> cumulative{0};
    const size_t n = vertices.size();
    for (size_t i = 0; i < n; ++i) {
        const auto& a = vertices[i];
        const auto& b = vertices[(i + 1) % n];
        cumulative.push_back(cumulative.back() + std::hypot(b.first - a.first, b.second - a.second));
    }
    const double total = cumulative.back();
    double position = ToPt(GetTagFixed(t.get(), pathlayout::kStartOffsetTag));
    for (const Glyph& g : glyphs) {
        // The segment holding the glyph's middle.
        double middle = std::fmod(position + g.width / 2, total);
        size_t s = 0;
        while (s + 1 < n && cumulative[s + 1] <= middle)
            ++s;
        const auto& a = vertices[s];
        const auto& b = vertices[(s + 1) % n];
        const double len = cumulative[s + 1] - cumulative[s];
        const double ux = (b.first - a.first) / len, uy = (b.second - a.second) / len;
        // The origin on that segment's line, set back from the middle.
        double along = std::fmod(position, total) - cumulative[s];
        if (along > total / 2)
            along -= total;
        EXPECT_NEAR(g.x, a.first + along * ux, 0.01) << "glyph at " << g.first;
        EXPECT_NEAR(g.y, a.second + along * uy, 0.01) << "glyph at " << g.first;
        // Rotated to the segment.
        EXPECT_NEAR(g.m.a / 65536.0, ux, 1e-3);
        EXPECT_NEAR(g.m.b / 65536.0, uy, 1e-3);
        position += g.width;
    }
}

TEST_F(PathTextComposeTest, ShortOpenPathStopsAtTheFirstGlyphThatDoesNotFitAndShowsOverflow) {
    OPtr<Path> path = Polygon({{0, 0}, {40, 0}}, false);
    OPtr<TFOnPath> t = OnPath("MMMMMMMMMMMM", path.get());
    t->Recompose(-1, 0);
    const std::vector<Glyph> glyphs = Glyphs(t.get());
    ASSERT_FALSE(glyphs.empty());
    double used = 0;
    for (const Glyph& g : glyphs)
        used += g.width;
    EXPECT_LE(used, 40.0 + 0.01);
    EXPECT_GT(used + glyphs.front().width, 40.0) << "the next glyph would not have fitted";
    EXPECT_EQ(GetTagInt(t.get(), tag::kEndChar), static_cast<int32_t>(glyphs.size()));
    EXPECT_EQ(t->MarkerKind(), 16);
}

TEST_F(PathTextComposeTest, ClosedPathWrapsPastItsFirstPointAndTakesOffsetsModuloItsLength) {
    OPtr<Path> path = Polygon({{0, 0}, {0, 100}, {100, 100}, {100, 0}}, true);
    OPtr<TFOnPath> t = OnPath("wrapping", path.get());
    // Starting 10 pt before the first point, given as length + 390.
    PutTagFixed(t.get(), pathlayout::kStartOffsetTag, Pt(790));
    PutTagFixed(t.get(), pathlayout::kEndOffsetTag, Pt(399));
    t->Recompose(-1, 0);
    const std::vector<Glyph> glyphs = Glyphs(t.get());
    ASSERT_GE(glyphs.size(), 3u);
    // The first glyph on the last side (x = 100 -> 0 along y = 0).
    EXPECT_NEAR(glyphs[0].y, 0.0, 0.01);
    EXPECT_NEAR(glyphs[0].x, 10.0, 0.01);
    // A later one past the first point, going up the left side.
    const Glyph& later = glyphs.back();
    EXPECT_NEAR(later.x, 0.0, 0.01);
    EXPECT_GT(later.y, 0.0);
}

TEST_F(PathTextComposeTest, AtACornerTheGlyphTakesTheNextSegmentsDirectionSetBackAlongIt) {
    // Right 20 pt, then straight up.
    OPtr<Path> path = Polygon({{0, 0}, {20, 0}, {20, 200}}, false);
    OPtr<TFOnPath> t = OnPath("MMMMMM", path.get());
    PutTagBool(t.get(), pathlayout::kCurveSpacingTag, false);
    t->Recompose(-1, 0);
    const std::vector<Glyph> glyphs = Glyphs(t.get());
    ASSERT_GE(glyphs.size(), 3u);
    double position = 0;
    for (const Glyph& g : glyphs) {
        if (position + g.width / 2 > 20) {
            // On the vertical segment's line, below the corner by 20 - position.
            EXPECT_NEAR(g.x, 20.0, 0.01);
            EXPECT_NEAR(g.y, position - 20.0, 0.01);
            EXPECT_NEAR(g.m.b / 65536.0, 1.0, 1e-3) << "rotated a quarter turn";
        } else {
            EXPECT_NEAR(g.y, 0.0, 0.01);
            EXPECT_NEAR(g.x, position, 0.01);
        }
        position += g.width;
    }
    // With the correction on curves, the glyph after the corner moves by
    // 8/10 of the overlap its predecessor leaves.
    OPtr<TFOnPath> corrected = OnPath("MMMMMM", Polygon({{0, 0}, {20, 0}, {20, 200}}, false).get());
    PutTagBool(corrected.get(), pathlayout::kCurveSpacingTag, true);
    corrected->Recompose(-1, 0);
    const std::vector<Glyph> moved = Glyphs(corrected.get());
    ASSERT_FALSE(moved.empty());
    bool differs = false;
    for (size_t i = 0; i < std::min(moved.size(), glyphs.size()); ++i)
        differs = differs || std::fabs(moved[i].y - glyphs[i].y) > 0.01 || std::fabs(moved[i].x - glyphs[i].x) > 0.01;
    EXPECT_TRUE(differs);
    EXPECT_NEAR(moved[0].x, glyphs[0].x, 0.01) << "the first glyph is never corrected";
}

TEST_F(PathTextComposeTest, AlignmentPlacesTheTextBetweenStartAndEnd) {
    OPtr<Path> path = Polygon({{0, 0}, {300, 0}}, false);
    OPtr<TFOnPath> t = OnPath("abc", path.get());
    PutTagFixed(t.get(), pathlayout::kStartOffsetTag, Pt(50));
    PutTagFixed(t.get(), pathlayout::kEndOffsetTag, Pt(250));
    t->Recompose(-1, 0);
    double w = 0;
    for (const Glyph& g : Glyphs(t.get()))
        w += g.width;
    ASSERT_GT(w, 0);
    const struct {
        int32_t alignment;
        double start;
    } cases[] = {{0, 50}, {1, 250 - w}, {2, (50 + 250 - w) / 2}};
    for (const auto& c : cases) {
        SetAlignment(t.get(), c.alignment);
        const std::vector<Glyph> glyphs = Glyphs(t.get());
        ASSERT_EQ(glyphs.size(), 3u);
        EXPECT_NEAR(glyphs[0].x, c.start, 0.01) << "alignment " << c.alignment;
    }
    // Justify spreads the glyphs to fill the span; one character: no spacing.
    SetAlignment(t.get(), 3);
    const std::vector<Glyph> spread = Glyphs(t.get());
    ASSERT_EQ(spread.size(), 3u);
    EXPECT_NEAR(spread[0].x, 50, 0.01);
    EXPECT_NEAR(spread[2].x + spread[2].width, 250, 0.05);
    const auto one = pathlayout::StartPosition(Pt(300), false, false, Pt(10), Pt(50), Pt(250), 3, 1);
    EXPECT_EQ(one.spacing, 0);
}

TEST_F(PathTextComposeTest, BottomTextOnlyWhenAskedAndHangingFromTheReversedCopy) {
    OPtr<Path> path = Polygon(Circle(0, 0, 100, 36), true);
    OPtr<TString> text = Text("Top\rBottom");
    OPtr<TFOnPath> t(NewTFOnPath(nullptr, path.get(), text.get(), nullptr, 1, 0));
    t->Recompose(-1, 0);
    std::vector<Glyph> glyphs = Glyphs(t.get());
    ASSERT_EQ(glyphs.size(), 3u) << "5155 -1: the second paragraph is never placed";
    PutTagInt(t.get(), onpathtag::kBottomTextAlign, 0);
    t->Recompose(-1, 0);
    glyphs = Glyphs(t.get());
    ASSERT_EQ(glyphs.size(), 9u);
    // The bottom text runs left to right along the lower arc: its glyphs'
    // x grows, they lie below the centre, and with its ascent line on the
    // path (alignment 0) it hangs on the outer side.
    for (size_t i = 3; i < glyphs.size(); ++i) {
        EXPECT_LT(glyphs[i].y, 0.0);
        EXPECT_GT(std::hypot(glyphs[i].x, glyphs[i].y), 105.0);
        if (i > 3) {
            EXPECT_GT(glyphs[i].x, glyphs[i - 1].x);
        }
    }
}

TEST_F(PathTextComposeTest, SoftHyphenIsNeverPlaced) {
    OPtr<Path> path = Polygon({{0, 0}, {300, 0}}, false);
    const char chars[] = {'a', 'b', static_cast<char>(0xAD), 'c', 0};
    OPtr<TString> text = Text(chars, 4);
    OPtr<TFOnPath> t(NewTFOnPath(nullptr, path.get(), text.get(), nullptr, 1, 0));
    t->Recompose(-1, 0);
    const std::vector<Glyph> glyphs = Glyphs(t.get());
    std::vector<int32_t> firsts;
    for (const Glyph& g : glyphs)
        firsts.push_back(g.first);
    EXPECT_EQ(firsts, (std::vector<int32_t>{0, 1, 3}));
}

TEST_F(PathTextComposeTest, GlyphMatrixLimits) {
    using namespace pathlayout;
    // A vertical segment: tan limited to 100, k = 1/100 (above |k| < 1 the
    // scale applies).
    Placement up;
    up.dirX = 0;
    up.dirY = 1;
    up.angle = 90;
    const GlyphMatrix skewed = MakeGlyphMatrix(up, 0, 10, 0, 2);
    EXPECT_NEAR(skewed.a, 0.01, 1e-9) << "the horizontal scale k = 1/100";
    EXPECT_NEAR(skewed.b, 1.0, 1e-9) << "the vertical skew t = 100 by k";
    EXPECT_EQ(skewed.c, 0.0) << "verticals stay vertical";
    // A flat segment: tan kept away from 0, no scale (|1/t| above 1).
    Placement flat;
    const GlyphMatrix level = MakeGlyphMatrix(flat, 0, 10, 0, 1);
    EXPECT_NEAR(level.a, 1.0, 1e-9);
    EXPECT_NEAR(level.c, -327.0 / 65536, 1e-9);
    EXPECT_NEAR(level.d, 1.0, 1e-9);
    // Orientation 0 at 45 degrees is a pure rotation; the origin follows the
    // baseline offset through it.
    Placement diagonal;
    diagonal.dirX = diagonal.dirY = std::sqrt(0.5);
    diagonal.angle = 45;
    const GlyphMatrix r = MakeGlyphMatrix(diagonal, 0, 10, -5, 0);
    EXPECT_NEAR(r.a, std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(r.originX, 5 * std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(r.originY, -5 * std::sqrt(0.5), 1e-9);
    // Orientation 3: upright, centred on its path point.
    const GlyphMatrix upright = MakeGlyphMatrix(diagonal, 0, 10, 0, 3);
    EXPECT_EQ(upright.a, 1.0);
    EXPECT_EQ(upright.b, 0.0);
    EXPECT_NEAR(upright.originX, 5 * std::sqrt(0.5) - 5, 1e-9);
}

TEST_F(PathTextComposeTest, HandlesMarkersAndHits) {
    OPtr<Path> path = Polygon({{0, 0}, {200, 0}}, false);
    OPtr<TFOnPath> t = OnPath("abc", path.get());
    PutTagFixed(t.get(), pathlayout::kStartOffsetTag, Pt(20));
    PutTagFixed(t.get(), pathlayout::kEndOffsetTag, Pt(180));
    t->Recompose(-1, 0);
    const TFOnPath::MarkerSet s = t->MarkerPoints();
    EXPECT_NEAR(ToPt(s.start.x), 20, 0.01);
    EXPECT_GT(s.start.y, 0) << "raised along the left normal by half the glyph height";
    EXPECT_NEAR(ToPt(s.end.x), 180, 0.01);
    EXPECT_NEAR(ToPt(s.centre.x), 100, 0.01);
    EXPECT_EQ(s.centre.y, 0);
    EXPECT_NEAR(ToPt(s.overflow.x), 200, 0.01) << "an open path's marker at its last point";
    EXPECT_EQ(t->MarkerKind(), 17);
    const TFOnPath::MarkerSet page = t->PageMarkerPoints();
    const struct {
        FixedPoint at;
        int32_t part;
    } cases[] = {{page.start, -4}, {page.end, -5}, {page.centre, -6}, {page.overflow, -3}};
    for (const auto& c : cases)
        EXPECT_EQ(t->HitTest(c.at.x, c.at.y, Pt(1), nullptr, nullptr), c.part);
    int16_t kinds[2];
    int32_t parts[2];
    const struct {
        int32_t alignment, count;
        int16_t kind0;
    } align[] = {{0, 1, 7}, {1, 1, 8}, {2, 1, 6}, {3, 2, 7}};
    for (const auto& a : align) {
        t->GetText()->SetParagraphAlignment(a.alignment);
        EXPECT_EQ(t->AlignMarkers(kinds, parts), a.count);
        EXPECT_EQ(kinds[0], a.kind0);
    }
    // The glyph boxes are the interior; with DisplayBorder off the path is
    // not hit outside them.
    SetAlignment(t.get(), 0);
    PutTagBool(t.get(), tag::kDisplayBorder, false);
    LineDesc d;
    t->Lines()->GetLine(0, &d);
    HitRequest inside = MakeHitRequest(d.x + d.width / 2, d.y + Pt(2), Pt(0.5));
    EXPECT_EQ(t->HitInterior(inside), 2);
    HitRequest onPath = MakeHitRequest(Pt(190), 0, Pt(0.5));
    EXPECT_EQ(t->HitInterior(onPath), 0);
}

TEST_F(PathTextComposeTest, PostScriptOfTextOnAnArcReadsBackInOrder) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    // A gentle arc over a 300 x 200 point page.
    std::vector<std::pair<double, double>> arc;
    for (int i = 0; i <= 40; ++i) {
        const double a = kPi * (0.6 - 0.2 * i / 40.0);
        arc.emplace_back(150 + 300 * std::cos(a), -150 + 300 * std::sin(a));
    }
    OPtr<Path> path = Polygon(arc, false);
    OPtr<TFOnPath> t = OnPath("Words along the arc", path.get());
    t->Recompose(-1, 0);
    ASSERT_GT(t->Lines()->GetCount(), 10);
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    t->CollectPSUsage(emitter.get(), nullptr, 0);
    emitter->WriteResources();
    t->WritePS(emitter.get());
    const std::string program = "%!PS\n" + emitter->GetOutput() + "showpage\n";
    if (const char* dump = std::getenv("IW_DUMP_PS"))
        if (FILE* f = std::fopen(dump, "w")) {
            std::fputs(program.c_str(), f);
            std::fclose(f);
        }
    // Text format 0 lists the characters in the order they were drawn.
    const auto words = test::RunTool(
        "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -dTextFormat=0 -sOutputFile=- -", program);
    ASSERT_TRUE(words) << program;
    std::string letters;
    for (size_t at = words->find("c=\""); at != std::string::npos; at = words->find("c=\"", at + 1))
        if (at + 3 < words->size() && (*words)[at + 3] != ' ')
            letters += (*words)[at + 3];
    EXPECT_EQ(letters, "Wordsalongthearc") << *words;
}

// Drawn on a canvas, the glyphs show along the arc: ink near the path over
// its whole run and none far from it.
TEST_F(PathTextComposeTest, GlyphsDrawAlongTheArc) {
    constexpr int kW = 300, kH = 160;
    PortInit();
    plat::Bitmap bitmap = plat::Bitmap::create(kW, kH, 32);
    std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(bitmap);
    dc->fillRect(plat::Rect{0, 0, kW, kH}, plat::Brush::solid(plat::rgb(255, 255, 255)));
    CanvasContext context;
    context.dc = dc.get();
    OPtr<MCanvas> canvas(NewMCanvasForContext(&context));
    PortPush();
    PortSetCanvas(canvas.get());
    FixedMatrix flip{};
    MtxSetValues(flip, kFixedOne, 0, 0, -kFixedOne, 0, Pt(kH));
    PortSetMatrix(flip);
    // The upper half of a circle of radius 100 round (150, 20).
    std::vector<std::pair<double, double>> arc;
    for (int i = 0; i <= 36; ++i) {
        const double a = kPi * (1 - i / 36.0);
        arc.emplace_back(150 + 100 * std::cos(a), 20 + 100 * std::sin(a));
    }
    OPtr<Path> path = Polygon(arc, false);
    OPtr<TFOnPath> t = OnPath("Words along the upper arc of a circle", path.get());
    t->Recompose(-1, 0);
    DrawInfo info;
    t->DrawText(0, 10000000, 0, -1, nullptr, info, false, nullptr);
    int near = 0, far = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if ((bitmap.pixel(x, y) & 0xFF) > 128)
                continue;
            const double r = std::hypot(x + 0.5 - 150, (kH - y - 0.5) - 20);
            (r > 97 && r < 116 ? near : far) += 1;
        }
    if (const char* dump = std::getenv("IW_DUMP_PGM"))
        if (FILE* f = std::fopen(dump, "wb")) {
            std::fprintf(f, "P5 %d %d 255\n", kW, kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    std::fputc(static_cast<int>(bitmap.pixel(x, y) & 0xFF), f);
            std::fclose(f);
        }
    EXPECT_GT(near, 400);
    EXPECT_LT(far, near / 50) << "ink stays on the arc";
    PortPopAll();
    canvas.reset();
    dc.reset();
    PortShutdown();
}

}  // namespace pathtextcompose_test
}  // namespace iw
