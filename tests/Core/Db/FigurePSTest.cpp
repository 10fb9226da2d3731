#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/Figure.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/MList.h"
#include "ElemTestUtil.h"
#include "Core/Paint/PSEmitter.h"
#include "support/Ghostscript.h"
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
    // Writes elements as a job does: the pre-pass, the prolog resources the
    // elements asked for (the program's own prolog), the elements, and the
    // end of the levels that kept the prolog's definitions.
    void Write(std::initializer_list<Element*> elements) {
        for (Element* e : elements)
            e->CollectPSUsage(emitter.get(), nullptr, 0);
        emitter->WriteResources();
        for (Element* e : elements)
            e->WritePS(emitter.get());
        emitter->CloseKeptDefinitions();
    }
    // The page around the output. Strokes are measured as their outlines
    // (strokepath): Ghostscript's box of a plain stroke allows the diagonal
    // of the pen at every cap.
    // The output after the prolog.
    std::string Body() {
        std::string prolog;
        RunPostResource(prolog, kPSOutlineProcSet);
        const std::string& out = emitter->GetOutput();
        const size_t at = out.find(prolog);
        return at == std::string::npos ? out : out.substr(at + prolog.size());
    }
    std::string Page() {
        return "%!PS\n/stroke { strokepath fill } bind def\n" + emitter->GetOutput() + "showpage\n";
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
    Write({p.get()});
    EXPECT_NE(emitter->GetOutput().find("100 100 m\r\n"), std::string::npos);
    ExpectBoxesMatch(p.get(), 0.05);
}

TEST_F(FigurePSTest, OpenLineWithSquareCaps) {
    OPtr<Path> p(test::Polyline({{100, 300}, {300, 300}}));
    OPtr<BasicLine> shared(test::StrokeWith(10, 2));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    test::SetStroke(p.get(), shared.get());
    test::SetFill(p.get(), fill.get());  // an open path's fill is not written
    Write({p.get()});
    EXPECT_EQ(Body().find("IwFill"), std::string::npos);
    ExpectBoxesMatch(p.get(), 0.05);
}

TEST_F(FigurePSTest, SharpCornerReachesItsMiter) {
    OPtr<Path> p(test::Polyline({{100, 400}, {200, 400}, {150, 486.6025}}));
    OPtr<BasicLine> stroke(test::Stroke(10));
    test::SetStroke(p.get(), stroke.get());
    Write({p.get()});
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
    Write({p.get()});
    ExpectBoxesMatch(p.get(), 0.3);
}

TEST_F(FigurePSTest, ContentsAreClippedToTheFigure) {
    OPtr<Path> p(test::RectPath(100, 100, 200, 200));
    OPtr<Path> contents(test::RectPath(150, 150, 400, 400));
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    test::SetFill(contents.get(), fill.get());
    p->SetAttr(PropKey(Key::kContents), contents.get());
    Write({p.get()});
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
    Write({group.get()});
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
    Write({clip.get()});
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
    Write({c.get()});
    EXPECT_NE(emitter->GetOutput().find("IwFill"), std::string::npos);
    ExpectBoxesMatch(c.get(), 0.05);
}

TEST_F(FigurePSTest, ArrowheadsOfAnOpenPath) {
    OPtr<ArrowPath> shared(test::Arrowhead({{-4, -3}, {2, 0}, {-4, 3}}));
    OPtr<BasicLine> sharedStroke(test::StrokeWith(4, 0, shared.get()));
    OPtr<Path> p(test::Polyline({{100, 700}, {300, 700}}));
    test::SetStroke(p.get(), sharedStroke.get());
    Write({p.get()});
    // The start is a butt end, whose pen box the bounds keep (half a width
    // beyond the end).
    ExpectBoxesMatch(p.get(), 0.05, "ltrb", 2);
}

// Open lines with filled arrowheads at the start, the end, both ends (one
// shared arrowhead, as interning makes of two equal ones) or two different
// ones, at generated angles and widths: the stroked bounds are
// Ghostscript's box of the PostScript. The caps are round, whose extent the
// pen box gives exactly at a bare end.
TEST_F(FigurePSTest, ArrowheadBoundsMatchGhostscript) {
    OPtr<ArrowPath> head(test::Arrowhead({{-16, -12}, {8, 0}, {-16, 12}}));
    OPtr<ArrowPath> tail(test::Arrowhead({{-14, -14}, {6, -4}, {10, 0}, {6, 4}, {-14, 14}}));
    enum Ends { kStart, kEnd, kBothShared, kBothDifferent };
    std::mt19937 random(20261214);
    const double widths[] = {1, 4, 10, 20};
    for (int i = 0; i < 32; ++i) {
        const auto ends = static_cast<Ends>(i % 4);
        const double width = widths[(i / 4) % 4];
        const double degrees = static_cast<double>(random() % 36000) / 100.0;
        const double length = 60 + static_cast<double>(random() % 200);
        const double angle = degrees * 3.14159265358979 / 180;
        const double dx = std::cos(angle) * length / 2, dy = std::sin(angle) * length / 2;
        OPtr<Path> line(test::Polyline({{300 - dx, 400 - dy}, {300 + dx, 400 + dy}}));
        BasicLine* stroke = NewBasicLine();
        stroke->Set(nullptr, nullptr, F(width), 0, 1, kDefaultMiterLimit, 0);
        if (ends != kEnd)
            stroke->SetObjectProp(PropName(Prop::kArrow1), 0, head.get());
        if (ends != kStart)
            stroke->SetObjectProp(PropName(Prop::kArrow2), 0, ends == kBothDifferent ? tail.get() : head.get());
        OPtr<BasicLine> shared(static_cast<BasicLine*>(InternOrDrop(stroke)));
        test::SetStroke(line.get(), shared.get());
        emitter->ClearOutput();
        Write({line.get()});
        SCOPED_TRACE("case " + std::to_string(i) + ": ends " + std::to_string(ends) + ", width " +
                     std::to_string(width) + ", angle " + std::to_string(degrees));
        ExpectBoxesMatch(line.get(), 0.06);
    }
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
    small->CollectPSUsage(emitter.get(), nullptr, 0);
    large->CollectPSUsage(emitter.get(), nullptr, 0);
    emitter->WriteResources();
    WriteFigureProcs(emitter.get());
    const std::string& out = emitter->GetOutput();
    EXPECT_NE(out.find("/fid_0("), std::string::npos);
    EXPECT_EQ(out.find("/fid_1("), std::string::npos);
    EXPECT_EQ(candidates->Count(), 1);
    small->WritePS(emitter.get());
    large->WritePS(emitter.get());
    emitter->CloseKeptDefinitions();
    EXPECT_NE(emitter->GetOutput().find(" fid_0\r\n"), std::string::npos);
    EXPECT_EQ(emitter->GetOutput().find(" fid_1"), std::string::npos);
    test::GhostscriptBox gs = test::RunGhostscriptBBox(Page());
    ASSERT_TRUE(gs.ok) << gs.messages << Page();
    EXPECT_NEAR(gs.x0, 100, 0.5);
    EXPECT_NEAR(gs.y0, 100, 0.5);
}

// Thirty figure procedures and a group of the thirty figures: the group
// reclaims memory after every 20 members, and the procedures defined before
// stay defined; every square is painted. Written twice, once inside a save
// level of the job's own (whose reclaims the emitter did not open), once
// inside one the emitter opened.
TEST_F(FigurePSTest, FigureProceduresSurviveReclaims) {
    for (bool jobLevel : {true, false}) {
        emitter = PSEmitter::Create(nullptr, 300, 0, 0);
        OPtr<Group> group(NewGroup());
        OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
        OPtr<BasicLine> stroke(test::Stroke(2));
        MList* candidates = emitter->GetFigureCandidates();
        for (int i = 0; i < 30; ++i) {
            const double x = 8 + (i % 6) * 15, y = 8 + (i / 6) * 18;
            OPtr<Path> square(test::RectPath(x, y, x + 8, y + 8));
            test::SetFill(square.get(), fill.get());
            if (i % 2)
                test::SetStroke(square.get(), stroke.get());
            group->InsertElem(square.get(), kAppendIndex);
            candidates->Append(square.get());
        }
        std::string page = "%!PS\n";
        OPtr<PSEmitter> job(PSEmitter::Create(nullptr, 300, 0, 0));
        if (jobLevel)
            job->SetState(kPSSave);  // "/IwSaveLevel save def" of the job's page
        else
            emitter->SetState(kPSSave);
        group->CollectPSUsage(emitter.get(), nullptr, 0);
        emitter->WriteResources();
        WriteFigureProcs(emitter.get());
        group->WritePS(emitter.get());
        emitter->CloseKeptDefinitions();
        if (jobLevel)
            job->SetState(kPSRestore);
        else
            emitter->SetState(kPSRestore);
        const std::string& out = emitter->GetOutput();
        EXPECT_NE(out.find("/fid_29("), std::string::npos);
        EXPECT_NE(out.find(" fid_20\r\n"), std::string::npos);
        EXPECT_NE(out.find("IwSaveLevel restore /IwSaveLevel save def"), std::string::npos);  // a reclaim
        const std::string& outer = job->GetOutput();
        page += outer.substr(0, outer.find("IwSaveLevel restore")) + out +
                outer.substr(std::min(outer.size(), outer.find("IwSaveLevel restore"))) + "showpage\n";
        SCOPED_TRACE(jobLevel ? "job's save level" : "emitter's save level");
        test::GhostscriptBox gs = test::RunGhostscriptBBox(page);
        ASSERT_TRUE(gs.ok) << gs.messages << page;
        test::GreyImage image = test::RenderPostScript(page, 100, 100);
        ASSERT_EQ(image.pixels.size(), 100u * 100u);
        for (int i = 0; i < 30; ++i)
            EXPECT_LT(image.At(12 + (i % 6) * 15, 12 + (i / 6) * 18), 64) << "square " << i;
    }
}

TEST_F(FigurePSTest, MissingTemplatesRaiseMinus108) {
    SetPostTemplateSource([](int32_t, std::string*) { return false; });
    OPtr<Path> p(test::RectPath(0, 0, 10, 10));
    OPtr<BasicLine> stroke(test::Stroke(1));
    test::SetStroke(p.get(), stroke.get());
    try {
        Write({p.get()});
        FAIL() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kMemory);
    }
}

}  // namespace
}  // namespace iw
