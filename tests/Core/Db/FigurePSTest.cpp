#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/Figure.h"
#include "Core/Db/PropertyNames.h"
#include "Core/Object/MList.h"
#include "ElemTestUtil.h"
#include "print/PSEmitter.h"
#include "support/GhostscriptBBox.h"

namespace iw {
namespace {

using test::ElementTest;
using test::F;

class FigurePSTest : public ElementTest {
protected:
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        ElementTest::SetUp();
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
    }
    void TearDown() override {
        emitter.reset();
        ElementTest::TearDown();
    }
    // The page around the figures' output: the outline operators, the
    // non-zero rule and a save level, as the job's prolog sets them up.
    // Strokes are measured as their outlines (strokepath): Ghostscript's box
    // of a plain stroke allows the diagonal of the pen at every cap.
    std::string Page() {
        std::string prolog = "%!PS\n/m /moveto load def /L /lineto load def /C /curveto load def\n"
                             "/stroke { strokepath fill } bind def\n";
        RunPostResource(prolog, 17);
        prolog += "/IwSaveLevel save def\n";
        return prolog + emitter->GetOutput() + "IwSaveLevel restore\nshowpage\n";
    }
    // Ghostscript's box of the page against the figure's box with the
    // stroke, on the sides asked for (the left one shifted by x0Shift).
    void ExpectBoxesMatch(Element* e, double tolerance, const char* sides = "ltrb", double x0Shift = 0) {
        test::GhostscriptBox gs = test::RunGhostscriptBBox(Page());
        ASSERT_TRUE(gs.ok) << gs.messages << Page();
        ASSERT_TRUE(gs.marked) << Page();
        FixedRect box;
        e->GetBBox(3, &box);
        const std::string which(sides);
        const struct {
            char side;
            double gs, own;
        } checks[] = {{'l', gs.x0, FixedToDouble(box.x0) + x0Shift},
                      {'t', gs.y0, FixedToDouble(box.y0)},
                      {'r', gs.x1, FixedToDouble(box.x1)},
                      {'b', gs.y1, FixedToDouble(box.y1)}};
        for (const auto& c : checks) {
            if (which.find(c.side) != std::string::npos) {
                EXPECT_NEAR(c.gs, c.own, tolerance) << c.side;
            }
        }
    }
    OPtr<PSEmitter> emitter;
};

TEST_F(FigurePSTest, StrokedRectangle) {
    OPtr<Path> p(test::RectPath(100, 100, 300, 200));
    OPtr<BasicFill> fill(test::Fill(0, 32768, 0, 0));
    OPtr<BasicLine> stroke(test::Stroke(8));
    test::SetFill(p.get(), fill.get());
    test::SetStroke(p.get(), stroke.get());
    p->WritePS(emitter.get());
    EXPECT_NE(emitter->GetOutput().find("100 100 m\r\n"), std::string::npos);
    ExpectBoxesMatch(p.get(), 0.05);
}

TEST_F(FigurePSTest, OpenLineWithSquareCaps) {
    OPtr<Path> p(test::Polyline({{100, 300}, {300, 300}}));
    OPtr<BasicLine> shared(test::StrokeWith(10, 2));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    test::SetStroke(p.get(), shared.get());
    test::SetFill(p.get(), fill.get());  // an open path's fill is not written
    p->WritePS(emitter.get());
    EXPECT_EQ(emitter->GetOutput().find("IwFill"), std::string::npos);
    ExpectBoxesMatch(p.get(), 0.05);
}

TEST_F(FigurePSTest, SharpCornerReachesItsMiter) {
    OPtr<Path> p(test::Polyline({{100, 400}, {200, 400}, {150, 486.6025}}));
    OPtr<BasicLine> stroke(test::Stroke(10));
    test::SetStroke(p.get(), stroke.get());
    p->WritePS(emitter.get());
    // The miter at (200, 400) reaches 10 / sin(30) / 2 = 10 along the
    // bisector, x = 200 + 8.66; the butt ends stay within the pen boxes.
    ExpectBoxesMatch(p.get(), 0.05, "r");
}

TEST_F(FigurePSTest, CircleOfCurves) {
    // Four quarter curves; their control points lie inside the anchors' box.
    OPtr<Path> p(test::Polyline({}));
    const double cx = 200, cy = 600, r = 50, k = 0.5523 * r;
    auto point = [&](double x, double y, double inx, double iny, double outx, double outy) {
        PathPoint pt = MakeCornerPoint(F(x), F(y));
        pt.in = FixedPoint{F(inx), F(iny)};
        pt.out = FixedPoint{F(outx), F(outy)};
        return pt;
    };
    p->AppendPoint(point(cx + r, cy, cx + r, cy - k, cx + r, cy + k));
    p->AppendPoint(point(cx, cy + r, cx + k, cy + r, cx - k, cy + r));
    p->AppendPoint(point(cx - r, cy, cx - r, cy + k, cx - r, cy - k));
    p->AppendPoint(point(cx, cy - r, cx - k, cy - r, cx + k, cy - r));
    p->SetClosed(true, false);
    OPtr<BasicFill> fill(test::Fill(65535, 0, 0, 0));
    test::SetFill(p.get(), fill.get());
    p->WritePS(emitter.get());
    ExpectBoxesMatch(p.get(), 0.3);
}

TEST_F(FigurePSTest, ContentsAreClippedToTheFigure) {
    OPtr<Path> p(test::RectPath(100, 100, 200, 200));
    OPtr<Path> contents(test::RectPath(150, 150, 400, 400));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    test::SetFill(contents.get(), fill.get());
    p->SetAttr(PropKey(Key::kContents), contents.get());
    p->WritePS(emitter.get());
    test::GhostscriptBox gs = test::RunGhostscriptBBox(Page());
    ASSERT_TRUE(gs.ok) << gs.messages << Page();
    EXPECT_NEAR(gs.x0, 150, 0.05);
    EXPECT_NEAR(gs.x1, 200, 0.05);  // the clip keeps the contents inside
    EXPECT_NEAR(gs.y1, 200, 0.05);
}

TEST_F(FigurePSTest, GroupsAndClipGroupsWriteTheirMembers) {
    OPtr<Group> group(NewGroup());
    OPtr<Path> a(test::RectPath(100, 100, 150, 150)), b(test::RectPath(300, 300, 320, 310));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    test::SetFill(a.get(), fill.get());
    test::SetFill(b.get(), fill.get());
    group->InsertElem(a.get(), kAppendIndex);
    group->InsertElem(b.get(), kAppendIndex);
    FixedMatrix move;
    MtxSetTranslate(move, F(10), F(20));
    group->ReplaceTransform(&move);
    group->WritePS(emitter.get());
    EXPECT_EQ(emitter->ElementsWritten(), 2);
    ExpectBoxesMatch(group.get(), 0.05);
    // A clip group: the clipping path's PostScript with the contents inside.
    emitter->ClearOutput();
    OPtr<ClipGroup> clip(NewClipGroup());
    OPtr<Path> outline(test::RectPath(0, 0, 120, 120));
    OPtr<Path> inside(test::RectPath(50, 50, 500, 500));
    test::SetFill(inside.get(), fill.get());
    clip->InsertElem(outline.get(), kAppendIndex);
    clip->InsertElem(inside.get(), kAppendIndex);
    clip->WritePS(emitter.get());
    test::GhostscriptBox gs = test::RunGhostscriptBBox(Page());
    ASSERT_TRUE(gs.ok) << gs.messages;
    EXPECT_NEAR(gs.x0, 50, 0.05);
    EXPECT_NEAR(gs.x1, 120, 0.05);
}

TEST_F(FigurePSTest, CompositePathsAreOneFigure) {
    OPtr<CompositePath> c(NewCompositePath());
    for (double at : {100.0, 150.0}) {
        OPtr<Path> p(test::RectPath(at, at, at + 100, at + 100));
        p->SetEvenOdd(true);
        c->InsertElem(p.get(), kAppendIndex);
    }
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    c->SetAttr(PropKey(Key::kFill), fill.get());
    c->WritePS(emitter.get());
    EXPECT_NE(emitter->GetOutput().find("IwFill"), std::string::npos);
    ExpectBoxesMatch(c.get(), 0.05);
}

TEST_F(FigurePSTest, ArrowheadsOfAnOpenPath) {
    OPtr<ArrowPath> shared(test::Arrowhead({{-4, -3}, {2, 0}, {-4, 3}}));
    OPtr<BasicLine> sharedStroke(test::StrokeWith(4, 0, shared.get()));
    OPtr<Path> p(test::Polyline({{100, 700}, {300, 700}}));
    test::SetStroke(p.get(), sharedStroke.get());
    p->WritePS(emitter.get());
    // The start is a butt end, whose pen box the bounds keep (half a width
    // beyond the end).
    ExpectBoxesMatch(p.get(), 0.05, "ltrb", 2);
}

TEST_F(FigurePSTest, FigureProceduresSkipLargeFigures) {
    OPtr<Path> small(test::RectPath(100, 100, 200, 200));
    OPtr<Path> large(test::Polyline({}));
    for (int i = 0; i < 600; ++i)
        large->AppendPoint(MakeCornerPoint(F(100 + i % 50), F(300 + i / 50)));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    test::SetFill(small.get(), fill.get());
    OPtr<BasicLine> stroke(test::Stroke(1));
    test::SetStroke(large.get(), stroke.get());
    MList* candidates = emitter->GetFigureCandidates();
    candidates->Append(small.get());
    candidates->Append(large.get());
    WriteFigureProcs(emitter.get());
    const std::string& out = emitter->GetOutput();
    EXPECT_NE(out.find("/fid_0("), std::string::npos);
    EXPECT_EQ(out.find("/fid_1("), std::string::npos);
    EXPECT_EQ(candidates->Count(), 1);
    small->WritePS(emitter.get());
    large->WritePS(emitter.get());
    EXPECT_NE(emitter->GetOutput().find(" fid_0\r\n"), std::string::npos);
    EXPECT_EQ(emitter->GetOutput().find(" fid_1"), std::string::npos);
    test::GhostscriptBox gs = test::RunGhostscriptBBox(Page());
    ASSERT_TRUE(gs.ok) << gs.messages << Page();
    EXPECT_NEAR(gs.x0, 100, 0.5);
    EXPECT_NEAR(gs.y0, 100, 0.5);
}

TEST_F(FigurePSTest, MissingTemplatesRaiseMinus108) {
    SetPostTemplateSource([](int32_t, std::string*) { return false; });
    OPtr<Path> p(test::RectPath(0, 0, 10, 10));
    OPtr<BasicLine> stroke(test::Stroke(1));
    test::SetStroke(p.get(), stroke.get());
    try {
        p->WritePS(emitter.get());
        FAIL() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kMemory);
    }
}

}  // namespace
}  // namespace iw
