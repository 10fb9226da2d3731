#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Db/BrushStroke.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/ContourFill.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/Group.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/CustomProc.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Props/Data.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/RasterSurface.h"
#include "Win/View/DocView.h"
#include "Win/View/GrafView.h"
#include "Win/View/RasterElementWalker.h"
#include "platform/gfx.h"
#include "support/DocumentBuilders.h"
#include "support/ImageFiles.h"
#include "text/composition/TextFormatter.h"

namespace iw {
namespace rasterwalker_test {
namespace {

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

using testdoc::SharedCmyk;

// A document drawn through a view into a 200 x 150 memory bitmap at zoom
// 1.0, document (x, y) at pixel (x, 149 - y); the same document drawn in
// preview (2) and in web mode (8), whose figures go through the walker.
class RasterElementWalkerTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;

    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        PortInit();
        doc = std::make_unique<DocMan>();
        aide = std::make_unique<MemoryViewAide>(kWidth, kHeight);
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
        red = OPtr<Color6>(SharedCmyk(0, 65535, 65535, 0));
        blue = OPtr<Color6>(SharedCmyk(65535, 65535, 0, 0));
        green = OPtr<Color6>(SharedCmyk(65535, 0, 65535, 0));
        white = OPtr<Color6>(SharedCmyk(0, 0, 0, 0));
        black = OPtr<Color6>(SharedCmyk(0, 0, 0, 65535));
    }
    void TearDown() override {
        view.reset();
        aide.reset();
        red.reset();
        blue.reset();
        green.reset();
        white.reset();
        black.reset();
        doc.reset();
        PortShutdown();
        Runtime::Get().Reset();
    }

    Layer* layer() { return doc->GetDefaultLayer(); }
    Path* Rect(Element* parent, double x0, double y0, double x1, double y1, Object* fill = nullptr,
               Object* stroke = nullptr) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = OPtr<Path>(NewRectPath(FixedRect{F(x0), F(y0), F(x1), F(y1)}));
        }
        if (fill)
            p->SetAttr(PropKey(Key::kFill), fill);
        if (stroke)
            p->SetAttr(PropKey(Key::kStroke), stroke);
        doc->InsertElement(p.get(), parent, kAppendIndex);
        return p.get();
    }
    OPtr<BasicFill> Fill(Color6* c) { return OPtr<BasicFill>(MakeBasicFill(c)); }
    OPtr<BasicLine> Line(Color6* c, double width) { return OPtr<BasicLine>(MakeBasicLine(c, F(width))); }

    // The view's pixels after a pass in the mode over a white bitmap.
    std::vector<plat::Color> Draw(int16_t mode) {
        aide->Clear();
        view->SetDrawMode(mode, false);
        FixedRect visible;
        EXPECT_TRUE(view->GetVisibleDocRect(visible));
        view->DrawRects(&visible, 1);
        std::vector<plat::Color> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                pixels.push_back(aide->GetBitmap().pixel(x, y) & 0xFFFFFF);
        return pixels;
    }
    static plat::Color At(const std::vector<plat::Color>& pixels, double x, double y) {
        return pixels[static_cast<size_t>(kHeight - 1 - static_cast<int>(y)) * kWidth + static_cast<size_t>(x)];
    }
    static int Distance(plat::Color a, plat::Color b) {
        return std::abs(int(plat::redOf(a)) - int(plat::redOf(b))) +
               std::abs(int(plat::greenOf(a)) - int(plat::greenOf(b))) +
               std::abs(int(plat::blueOf(a)) - int(plat::blueOf(b)));
    }
    // Pixels whose colours differ by more than the tolerance.
    static int Differing(const std::vector<plat::Color>& a, const std::vector<plat::Color>& b, int tolerance) {
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i)
            n += Distance(a[i], b[i]) > tolerance;
        return n;
    }
    // Pixels that differ where the second picture is uniform around them
    // (its eight neighbours equal to it).
    static int DifferingAwayFromEdges(const std::vector<plat::Color>& a, const std::vector<plat::Color>& b) {
        int n = 0;
        for (int y = 1; y + 1 < kHeight; ++y)
            for (int x = 1; x + 1 < kWidth; ++x) {
                const plat::Color c = b[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
                bool uniform = true;
                for (int dy = -1; dy <= 1 && uniform; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        uniform = uniform && b[static_cast<size_t>(y + dy) * kWidth + static_cast<size_t>(x + dx)] == c;
                n += uniform && a[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] != c;
            }
        return n;
    }
    static int NonWhite(const std::vector<plat::Color>& a) {
        int n = 0;
        for (plat::Color c : a)
            n += c != plat::rgb(255, 255, 255);
        return n;
    }

    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> aide;
    OPtr<GrafView> view;
    OPtr<Color6> red, blue, green, white, black;
};

// Seeded documents of filled and stroked rectangles, rectangle figures and
// ovals: web mode paints the same pixels as the preview except along
// edges, and every figure went through the walker.
TEST_F(RasterElementWalkerTest, SeededDocumentsAgreeWithThePreview) {
    for (unsigned seed : {1u, 17u, 2026u}) {
        SCOPED_TRACE(seed);
        TearDown();
        SetUp();
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> at(-10, 190), size(4, 60), kind(0, 2), width(0, 6);
        Color6* inks[] = {red.get(), blue.get(), green.get(), black.get()};
        std::uniform_int_distribution<int> ink(0, 3);
        int edgeLength = 0;
        for (int i = 0; i < 25; ++i) {
            const double x = at(random), y = at(random) * 0.7;
            const double w = size(random), h = size(random);
            OPtr<BasicFill> fill = Fill(inks[ink(random)]);
            const int stroke = width(random);
            OPtr<BasicLine> line = Line(inks[ink(random)], stroke);
            edgeLength += static_cast<int>(2 * (w + h) * (stroke + 3));
            switch (kind(random)) {
            case 0:
                Rect(layer(), x, y, x + w, y + h, fill.get(), stroke ? line.get() : nullptr);
                break;
            case 1: {
                OPtr<RectFigure> r(NewRectFigure(fill.get(), stroke ? line.get() : nullptr, 0, 0,
                                                 FixedRect{F(x), F(y), F(x + w), F(y + h)}, nullptr));
                doc->InsertElement(r.get(), layer(), kAppendIndex);
                break;
            }
            default: {
                OPtr<Oval> o(NewOval(fill.get(), stroke ? line.get() : nullptr,
                                     FixedRect{F(x), F(y), F(x + w), F(y + h)}, nullptr));
                doc->InsertElement(o.get(), layer(), kAppendIndex);
                break;
            }
            }
        }
        const auto preview = Draw(kDrawPreview);
        const auto web = Draw(kDrawWeb);
        const RasterPassStats stats = LastRasterPassStats();
        EXPECT_EQ(stats.walks, 25);
        EXPECT_GE(stats.shapesPainted, 25);
        EXPECT_GT(NonWhite(web), kWidth * kHeight / 4);
        // Differences only along the outlines, never whole areas.
        EXPECT_LT(Differing(preview, web, 60), std::min(edgeLength, kWidth * kHeight / 10));
    }
}

TEST_F(RasterElementWalkerTest, ACompositePathIsPaintedOnceWithItsFill) {
    OPtr<CompositePath> composite(NewCompositePath());
    {
        CurrentDocContextScope scope(doc.get());
        for (double x : {10.0, 70.0, 130.0}) {
            OPtr<Path> part(NewRectPath(FixedRect{F(x), F(20), F(x + 40), F(60)}));
            OPtr<BasicFill> other = Fill(blue.get());
            part->SetAttr(PropKey(Key::kFill), other.get());  // not used: the composite's fill paints
            composite->InsertElem(part.get(), kAppendIndex);
        }
    }
    OPtr<BasicFill> fill = Fill(red.get());
    composite->SetAttr(PropKey(Key::kFill), fill.get());
    doc->InsertElement(composite.get(), layer(), kAppendIndex);
    const auto web = Draw(kDrawWeb);
    const RasterPassStats stats = LastRasterPassStats();
    EXPECT_EQ(stats.walks, 1);
    EXPECT_EQ(stats.shapesPainted, 2);  // the composite, and the page's frame
    for (double x : {30.0, 90.0, 150.0})
        EXPECT_EQ(At(web, x, 40), plat::rgb(255, 0, 0)) << x;
    EXPECT_EQ(At(web, 60, 40), plat::rgb(255, 255, 255));
    const auto preview = Draw(kDrawPreview);
    EXPECT_LT(Differing(preview, web, 60), 2 * 3 * 160);
}

// A clip group whose clip path has no fill: the path still shapes the clip
// (mask paint), the contents show inside it only, and its stroke lies on
// top of them.
TEST_F(RasterElementWalkerTest, AnUnfilledClipPathStillShapesTheClip) {
    OPtr<ClipGroup> group(NewClipGroup());
    doc->InsertElement(group.get(), layer(), kAppendIndex);
    OPtr<BasicLine> border = Line(blue.get(), 4);
    Rect(group.get(), 50, 30, 120, 100, nullptr, border.get());
    OPtr<BasicFill> fill = Fill(red.get());
    Rect(group.get(), 0, 0, 200, 150, fill.get());
    const auto web = Draw(kDrawWeb);
    const RasterPassStats stats = LastRasterPassStats();
    EXPECT_EQ(stats.clipLevelsOpened, 1);
    EXPECT_EQ(At(web, 85, 65), plat::rgb(255, 0, 0));
    EXPECT_EQ(At(web, 20, 65), plat::rgb(255, 255, 255));
    EXPECT_EQ(At(web, 150, 120), plat::rgb(255, 255, 255));
    EXPECT_EQ(At(web, 50, 65), plat::rgb(0, 0, 255));  // the clip path's stroke
    const auto preview = Draw(kDrawPreview);
    EXPECT_LT(Differing(preview, web, 60), 2 * 4 * 140);
}

// Gradients: a two-colour linear one runs from its first colour to its
// second across the figure; a radial one with a colour list has the list's
// last stop at its centre and its first at the edge. The preview agrees.
TEST_F(RasterElementWalkerTest, GradientsRunLikeThePreviewOnes) {
    OPtr<TaperedFill> linear(NewTaperedFill());
    linear->Init(red.get(), blue.get(), 0, 0);
    Rect(layer(), 10, 20, 90, 120, linear.get());
    OPtr<RadialFillX> radial(NewRadialFillX());
    radial->Init(green.get(), black.get(), 0, kFixedHalf, kFixedHalf, 0);
    OPtr<MultiColorList> list(NewMultiColorList());
    list->InsertStop(green.get(), 0, 1);
    list->InsertStop(white.get(), F(0.5), 2);
    list->InsertStop(black.get(), kFixedOne, 3);
    radial->SetObjectProp(PropName(Prop::kColorList), 0, list.get());
    Rect(layer(), 110, 20, 190, 100, radial.get());
    // Two colours without a list: the second colour at the centre, the first
    // at the edge, as the preview draws them.
    OPtr<RadialFill> plain(NewRadialFill());
    plain->Init(blue.get(), white.get(), 0, kFixedHalf, kFixedHalf, 0);
    Rect(layer(), 5, 125, 45, 145, plain.get());
    OPtr<TaperedFill> upwards(NewTaperedFill());
    upwards->Init(green.get(), red.get(), F(90), 0);
    Rect(layer(), 110, 110, 190, 145, upwards.get());
    const auto web = Draw(kDrawWeb);
    EXPECT_LT(Distance(At(web, 11, 70), plat::rgb(255, 0, 0)), 30);
    EXPECT_LT(Distance(At(web, 89, 70), plat::rgb(0, 0, 255)), 30);
    const plat::Color middle = At(web, 50, 70);
    EXPECT_GT(plat::redOf(middle), 90);
    EXPECT_GT(plat::blueOf(middle), 90);
    EXPECT_LT(Distance(At(web, 150, 60), plat::rgb(0, 0, 0)), 30);  // the centre: the last stop
    const auto preview = Draw(kDrawPreview);
    for (double x : {12.0, 30.0, 50.0, 70.0, 88.0})
        EXPECT_LT(Distance(At(web, x, 70), At(preview, x, 70)), 40) << x;
    for (double x : {150.0, 160.0, 170.0, 180.0})
        EXPECT_LT(Distance(At(web, x, 60), At(preview, x, 60)), 60) << x;
    for (double y : {111.0, 120.0, 128.0, 136.0, 144.0})
        EXPECT_LT(Distance(At(web, 150, y), At(preview, 150, y)), 40) << y;
    EXPECT_LT(Distance(At(web, 150, 111), plat::rgb(0, 255, 0)), 40);
    EXPECT_LT(Distance(At(web, 25, 135), plat::rgb(255, 255, 255)), 40);
    for (double x : {8.0, 15.0, 25.0, 35.0, 42.0})
        EXPECT_LT(Distance(At(web, x, 135), At(preview, x, 135)), 90) << x;  // the preview steps its rings
}

// An image inside a clip group gets a clip level of its own when its flags
// say it is transparent; an opaque one draws inside the group's level.
TEST_F(RasterElementWalkerTest, ATransparentImageInAClipGroupGetsItsOwnClipLevel) {
    const struct {
        uint16_t flags;
        int32_t levels;
    } cases[] = {{0, 1}, {0x20, 2}, {0x40, 2}, {0x60, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        TearDown();
        SetUp();
        OPtr<ClipGroup> group(NewClipGroup());
        doc->InsertElement(group.get(), layer(), kAppendIndex);
        OPtr<BasicFill> fill = Fill(red.get());
        Rect(group.get(), 20, 20, 120, 120, fill.get());
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(black.get(), nullptr, false);
        image->SetFlags(static_cast<uint16_t>(image->GetFlags() | c.flags));
        doc->InsertElement(image.get(), group.get(), kAppendIndex);
        Draw(kDrawWeb);
        EXPECT_EQ(LastRasterPassStats().clipLevelsOpened, c.levels);
    }
}

// Guides are drawn as plain lines in the port's colour: no fill shows.
TEST_F(RasterElementWalkerTest, GuidesDrawOutlinesOnly) {
    OPtr<BasicFill> fill = Fill(red.get());
    Path* guide = Rect(layer(), 40, 40, 140, 110, fill.get());
    guide->SetFlags(static_cast<uint16_t>(guide->GetFlags() | kElemGuide));
    const auto web = Draw(kDrawWeb);
    EXPECT_EQ(LastRasterPassStats().walks, 1);
    EXPECT_EQ(At(web, 90, 75), plat::rgb(255, 255, 255));
    // The guide colour's hairline on one of the two pixels beside x = 40.
    const plat::Color edge = At(web, 39, 75) != plat::rgb(255, 255, 255) ? At(web, 39, 75) : At(web, 40, 75);
    EXPECT_NE(edge, plat::rgb(255, 255, 255));
    EXPECT_NE(edge, plat::rgb(255, 0, 0));
    const auto preview = Draw(kDrawPreview);
    EXPECT_EQ(At(preview, 90, 75), plat::rgb(255, 255, 255));
    EXPECT_TRUE(At(preview, 39, 75) == edge || At(preview, 40, 75) == edge);
}

// An open path is stroked at once, above the figures before it.
TEST_F(RasterElementWalkerTest, OpenPathsAreStrokedAtOnceAndKeepTheirOrder) {
    OPtr<Path> line;
    {
        CurrentDocContextScope scope(doc.get());
        line = OPtr<Path>(NewPath());
        PathPoint a{};
        a.anchor = a.in = a.out = FixedPoint{F(20), F(75)};
        PathPoint b{};
        b.anchor = b.in = b.out = FixedPoint{F(180), F(75)};
        line->SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
        line->AppendPointXformed(nullptr, a);
        line->AppendPointXformed(nullptr, b);
    }
    OPtr<BasicLine> stroke = Line(green.get(), 6);
    line->SetAttr(PropKey(Key::kStroke), stroke.get());
    OPtr<BasicFill> fill = Fill(red.get());
    Rect(layer(), 60, 40, 100, 110, fill.get());
    doc->InsertElement(line.get(), layer(), kAppendIndex);  // above the square
    const auto web = Draw(kDrawWeb);
    EXPECT_EQ(At(web, 80, 75), plat::rgb(0, 255, 0));
    EXPECT_EQ(At(web, 80, 100), plat::rgb(255, 0, 0));
    EXPECT_EQ(At(web, 30, 75), plat::rgb(0, 255, 0));
    const auto preview = Draw(kDrawPreview);
    EXPECT_LT(Differing(preview, web, 60), 2 * 3 * 300);
}

// A transparency lens paints its colour at the opacity of its amount (a
// percentage): at 100 % the lens colour alone, at 50 % half over what lies
// under it, as the preview shows it.
TEST_F(RasterElementWalkerTest, ATransparencyLensPaintsAtTheOpacityOfItsAmount) {
    const struct {
        double percent;
        plat::Color centre;
    } cases[] = {{100, plat::rgb(255, 0, 0)}, {50, plat::rgb(127, 0, 128)}, {0, plat::rgb(0, 0, 255)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        TearDown();
        SetUp();
        OPtr<BasicFill> under = Fill(blue.get());
        Rect(layer(), 20, 20, 180, 130, under.get());
        OPtr<LensFill> lens(NewLensFill());
        lens->InitNew(kLensTransparency, red.get(), F(c.percent), 0, 0, 0, false);
        Rect(layer(), 60, 40, 140, 110, lens.get());
        const auto web = Draw(kDrawWeb);
        EXPECT_LT(Distance(At(web, 100, 75), c.centre), 6);
        EXPECT_EQ(At(web, 30, 75), plat::rgb(0, 0, 255));
        const auto preview = Draw(kDrawPreview);
        EXPECT_LT(Distance(At(web, 100, 75), At(preview, 100, 75)), 12);
    }
}

// A lens that is not one colour (invert) shows the overlay the lens builds
// over the element: what lies under it with the effect applied, clipped to
// the lens's outline, like the preview.
TEST_F(RasterElementWalkerTest, AnInvertLensWalksTheOverlayItBuilds) {
    OPtr<BasicFill> under = Fill(red.get());
    Rect(layer(), 20, 20, 120, 130, under.get());
    OPtr<LensFill> lens(NewLensFill());
    lens->InitNew(kLensInvert, nullptr, 0, 0, 0, 0, false);
    OPtr<BasicLine> border = Line(black.get(), 2);
    Rect(layer(), 70, 40, 170, 110, lens.get(), border.get());
    SetCurrentDocMan(doc.get());  // the lens gathers what lies under it from the current document
    const auto web = Draw(kDrawWeb);
    const auto preview = Draw(kDrawPreview);
    for (double x : {90.0, 110.0, 150.0, 30.0})
        EXPECT_LT(Distance(At(web, x, 75), At(preview, x, 75)), 12)
            << x << " " << std::hex << At(web, x, 75) << " " << At(preview, x, 75);
    EXPECT_LT(Distance(At(web, 90, 75), plat::rgb(0, 255, 255)), 12);  // red inverted
    EXPECT_LT(Differing(preview, web, 60), 2 * 2 * 360);
    SetCurrentDocMan(nullptr);
}

// A contour gradient outside a clip is its pieces walked as a clip group:
// a clip level opens, and the bands agree with the preview.
TEST_F(RasterElementWalkerTest, AContourGradientIsWalkedAsItsPieces) {
    OPtr<ContourFill> contour(NewContourFill());
    contour->Init(white.get(), black.get(), 0, 0, 0, 0);
    Rect(layer(), 20, 20, 180, 130, contour.get());
    const auto web = Draw(kDrawWeb);
    EXPECT_GE(LastRasterPassStats().clipLevelsOpened, 1);
    EXPECT_GT(LastRasterPassStats().shapesPainted, 2);
    const auto preview = Draw(kDrawPreview);
    for (double x : {22.0, 40.0, 60.0, 100.0})
        EXPECT_LT(Distance(At(web, x, 75), At(preview, x, 75)), 40) << x;
    EXPECT_EQ(At(web, 10, 75), plat::rgb(255, 255, 255));
}

// Artwork pasted inside a shape shows over its fill, only within the shape,
// and under its stroke, as in the preview.
TEST_F(RasterElementWalkerTest, ContentsShowInsideTheShapeBetweenFillAndStroke) {
    OPtr<BasicFill> fill = Fill(red.get());
    OPtr<BasicLine> border = Line(green.get(), 6);
    Path* frame = Rect(layer(), 50, 30, 150, 120, fill.get(), border.get());
    OPtr<Path> inside;
    {
        CurrentDocContextScope scope(doc.get());
        inside = OPtr<Path>(NewRectPath(FixedRect{F(0), F(0), F(100), F(150)}));
    }
    OPtr<BasicFill> blueFill = Fill(blue.get());
    inside->SetAttr(PropKey(Key::kFill), blueFill.get());
    frame->SetAttr(PropKey(Key::kContents), inside.get());
    const auto web = Draw(kDrawWeb);
    EXPECT_EQ(At(web, 75, 75), plat::rgb(0, 0, 255));   // contents over the fill
    EXPECT_EQ(At(web, 125, 75), plat::rgb(255, 0, 0));  // the fill beside them
    EXPECT_EQ(At(web, 25, 75), plat::rgb(255, 255, 255));  // clipped to the shape
    EXPECT_EQ(At(web, 75, 120), plat::rgb(0, 255, 0));  // the stroke on top
    EXPECT_EQ(LastRasterPassStats().clipLevelsOpened, 1);
    const auto preview = Draw(kDrawPreview);
    EXPECT_LT(Differing(preview, web, 60), 2 * 6 * 400);
}

// A brush stroke's artwork comes back through the walker in its order.
TEST_F(RasterElementWalkerTest, BrushArtworkIsWalkedLikeAnyElement) {
    static Color6* artColor = nullptr;
    artColor = green.get();
    const BrushHooks saved = GetBrushHooks();
    BrushHooks hooks = saved;
    hooks.getBrushArtwork = [](Object*, Element* element) -> Element* {
        FixedRect box;
        element->GetBBoxXformed(false, nullptr, &box);
        auto* art = NewRectPath(FixedRect{box.x0, box.y0, box.x0 + F(20), box.y1});
        OPtr<BasicFill> fill(MakeBasicFill(artColor));
        art->SetAttr(PropKey(Key::kFill), fill.get());
        art->Retain();  // the caller releases it
        return art;
    };
    SetBrushHooks(hooks);
    OPtr<BasicFill> fill = Fill(red.get());
    OPtr<BrushStroke> brush(NewBrushStroke(nullptr, kFixedOne));
    Rect(layer(), 60, 40, 140, 110, fill.get(), brush.get());
    const auto web = Draw(kDrawWeb);
    SetBrushHooks(saved);
    EXPECT_EQ(At(web, 70, 75), plat::rgb(0, 255, 0));
    EXPECT_EQ(At(web, 100, 75), plat::rgb(255, 0, 0));
    EXPECT_EQ(LastRasterPassStats().shapesPainted, 3);  // fill, brush art and the page's frame
}

// A text column as a clip: its box shapes the level, the contents show
// inside it only.
TEST_F(RasterElementWalkerTest, ATextColumnClipsByItsBox) {
    OPtr<ClipGroup> group(NewClipGroup());
    doc->InsertElement(group.get(), layer(), kAppendIndex);
    OPtr<Element> column;
    {
        CurrentDocContextScope scope(doc.get());
        column = OPtr<Element>(NewTextColumn(nullptr, nullptr, FixedRect{F(40), F(30), F(120), F(110)}));
    }
    ASSERT_TRUE(column);
    doc->InsertElement(column.get(), group.get(), kAppendIndex);
    OPtr<BasicFill> fill = Fill(blue.get());
    Rect(group.get(), 0, 0, 200, 150, fill.get());
    const auto web = Draw(kDrawWeb);
    EXPECT_EQ(LastRasterPassStats().clipLevelsOpened, 1);
    EXPECT_EQ(At(web, 80, 70), plat::rgb(0, 0, 255));
    EXPECT_EQ(At(web, 20, 70), plat::rgb(255, 255, 255));
    EXPECT_EQ(At(web, 160, 70), plat::rgb(255, 255, 255));
}

// An element whose drawing fails: the error reaches the caller with the
// walker reset (stacks empty, flush after paint on, element and text flags
// clear), and the next walk starts afresh.
class FailingPath : public Path {
public:
    void AddOutlineToPort() override { throw std::runtime_error("outline"); }
};

TEST_F(RasterElementWalkerTest, AFailedWalkResetsTheWalker) {
    RasterSurface surface(nullptr, 100, 100);
    RasterElementWalker walker(surface);
    DrawInfo info;
    info.drawMode = kDrawWeb;
    OPtr<FailingPath> bad(NewObject<FailingPath>());
    OPtr<BasicFill> fill = Fill(red.get());
    bad->SetAttr(PropKey(Key::kFill), fill.get());
    bad->SetFlags(static_cast<uint16_t>(bad->GetFlags() | kElemGuide));
    OPtr<ClipGroup> group(NewClipGroup());
    OPtr<Path> clip;
    {
        CurrentDocContextScope scope(doc.get());
        clip = OPtr<Path>(NewRectPath(FixedRect{0, 0, F(50), F(50)}));
    }
    group->InsertElem(bad.get(), kAppendIndex);  // the failing clip path
    group->InsertElem(clip.get(), kAppendIndex);
    for (Element* e : {static_cast<Element*>(bad.get()), static_cast<Element*>(group.get())}) {
        SCOPED_TRACE(e->GetClassId());
        EXPECT_THROW(walker.Walk(info, e, true), std::runtime_error);
        EXPECT_EQ(walker.ElementDepth(), 0u);
        EXPECT_EQ(walker.ShapeDepth(), 0u);
        EXPECT_TRUE(walker.FlushAfterPaint());
        EXPECT_EQ(walker.ElementFlags(), 0);
        EXPECT_EQ(surface.ClipDepth(), 0);
    }
    OPtr<Path> good;
    {
        CurrentDocContextScope scope(doc.get());
        good = OPtr<Path>(NewRectPath(FixedRect{F(10), F(10), F(40), F(40)}));
    }
    good->SetAttr(PropKey(Key::kFill), fill.get());
    EXPECT_TRUE(walker.Walk(info, good.get(), true));
    EXPECT_EQ(surface.ShapesPainted(), 1);
}

// Seeded documents mixing rectangles, self-crossing and open paths, ovals,
// gradients, translucent lenses, fills that draw themselves through the
// port and clip groups, drawn in web mode by surfaces with their fast paths
// and by surfaces in the general form: the canvas holds the same bytes.
TEST_F(RasterElementWalkerTest, SurfaceFastPathsDrawTheGeneralFormsBytes) {
    for (unsigned seed : {3u, 41u, 977u, 31337u}) {
        SCOPED_TRACE(seed);
        TearDown();
        SetUp();
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> at(-15.0, 205.0), unit(0.0, 1.0);
        Color6* inks[] = {red.get(), blue.get(), green.get(), black.get(), white.get()};
        auto ink = [&] { return inks[static_cast<int>(unit(random) * 5) % 5]; };
        std::vector<OPtr<Object>> keep;
        auto fill = [&]() -> Object* {
            const double pick = unit(random);
            OPtr<Object> made;
            if (pick < 0.45) {
                made = OPtr<Object>(MakeBasicFill(ink()));
            } else if (pick < 0.6) {
                OPtr<TaperedFill> t(NewTaperedFill());
                t->Init(ink(), ink(), F(unit(random) * 360), 0);
                made = OPtr<Object>(t.get());
            } else if (pick < 0.72) {
                OPtr<RadialFill> r(NewRadialFill());
                r->Init(ink(), ink(), 0, F(unit(random)), F(unit(random)), 0);
                made = OPtr<Object>(r.get());
            } else if (pick < 0.84) {
                OPtr<LensFill> lens(NewLensFill());
                lens->InitNew(kLensTransparency, ink(), F(unit(random) * 100), 0, 0, 0, false);
                made = OPtr<Object>(lens.get());
            } else if (pick < 0.92) {
                made = OPtr<Object>(NewCustomFill(static_cast<int16_t>(1 + unit(random) * 4)));
            } else {
                return nullptr;
            }
            keep.push_back(made);
            return made.get();
        };
        auto line = [&]() -> Object* {
            if (unit(random) < 0.3)
                return nullptr;
            OPtr<Object> made(MakeBasicLine(ink(), F(unit(random) * 9)));
            keep.push_back(made);
            return made.get();
        };
        auto figure = [&](Element* parent) {
            const double pick = unit(random);
            const double x = at(random), y = at(random) * 0.75;
            const double w = 3 + unit(random) * 70, h = 3 + unit(random) * 60;
            if (pick < 0.35) {
                Rect(parent, x, y, x + w, y + h, fill(), line());
            } else if (pick < 0.65) {
                // A polygon crossing itself, closed or open, either rule.
                OPtr<Path> path(NewPath());
                const int n = 3 + static_cast<int>(unit(random) * 8);
                for (int i = 0; i < n; ++i)
                    path->AppendPoint(MakeCornerPoint(F(x + unit(random) * w), F(y + unit(random) * h)));
                const bool closed = unit(random) < 0.7;
                path->SetClosed(closed, true);
                path->SetEvenOdd(unit(random) < 0.4);
                if (Object* f = fill(); f && closed)
                    path->SetAttr(PropKey(Key::kFill), f);
                if (Object* l = line())
                    path->SetAttr(PropKey(Key::kStroke), l);
                doc->InsertElement(path.get(), parent, kAppendIndex);
            } else if (pick < 0.85) {
                OPtr<Oval> o(NewOval(fill(), line(), FixedRect{F(x), F(y), F(x + w), F(y + h)}, nullptr));
                doc->InsertElement(o.get(), parent, kAppendIndex);
            } else {
                OPtr<RectFigure> r(NewRectFigure(fill(), line(), 0, 0, FixedRect{F(x), F(y), F(x + w), F(y + h)}, nullptr));
                doc->InsertElement(r.get(), parent, kAppendIndex);
            }
        };
        for (int i = 0; i < 40; ++i) {
            if (unit(random) < 0.15) {
                OPtr<ClipGroup> group(NewClipGroup());
                doc->InsertElement(group.get(), layer(), kAppendIndex);
                const double x = at(random), y = at(random) * 0.75;
                Rect(group.get(), x, y, x + 20 + unit(random) * 100, y + 20 + unit(random) * 80, fill(), line());
                for (int k = 0; k < 3; ++k)
                    figure(group.get());
            } else {
                figure(layer());
            }
        }
        auto bytes = [&](bool fast) {
            const bool old = UseRasterSurfaceFastPaths(fast);
            Draw(kDrawWeb);
            UseRasterSurfaceFastPaths(old);
            const plat::Bitmap& b = aide->GetBitmap();
            std::vector<uint32_t> out;
            for (int y = 0; y < b.height(); ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(b.row(y));
                out.insert(out.end(), row, row + b.width());
            }
            return out;
        };
        // The first pass over a fresh document paints what every later one
        // does (a fill drawn through the port once left its clip on the
        // canvas for the passes after it).
        const auto first = bytes(true);
        const auto general = bytes(false);
        const RasterPassStats generalStats = LastRasterPassStats();
        const auto fast = bytes(true);
        const RasterPassStats fastStats = LastRasterPassStats();
        EXPECT_EQ(fastStats.walks, generalStats.walks);
        EXPECT_EQ(fastStats.shapesPainted, generalStats.shapesPainted);
        EXPECT_EQ(fastStats.clipLevelsOpened, generalStats.clipLevelsOpened);
        EXPECT_GT(generalStats.shapesPainted, 40);
        ASSERT_EQ(fast.size(), general.size());
        ASSERT_EQ(first.size(), fast.size());
        int differingFromFirst = 0;
        for (size_t i = 0; i < fast.size(); ++i)
            differingFromFirst += (fast[i] & 0xFFFFFFu) != (first[i] & 0xFFFFFFu);
        EXPECT_EQ(differingFromFirst, 0);
        int differing = 0;
        for (size_t i = 0; i < fast.size(); ++i)
            differing += fast[i] != general[i];
        EXPECT_EQ(differing, 0);
        int painted = 0;
        for (uint32_t v : fast)
            painted += (v & 0xFFFFFFu) != 0xFFFFFFu;
        EXPECT_GT(painted, kWidth * kHeight / 5);
    }
}


// A fill drawn through the port inside a clip group clips the port to the
// group's outline for its own drawing only: the clip path's stroke, painted
// when the group's level closes, is whole in the first web pass and in
// every one after it, as in the preview.
TEST_F(RasterElementWalkerTest, DrawingThroughThePortLeavesNoClipOnTheCanvas) {
    OPtr<Object> custom(NewCustomFill(2));
    OPtr<BasicFill> plain = Fill(green.get());
    OPtr<BasicLine> stroke = Line(black.get(), 2);
    OPtr<ClipGroup> group(NewClipGroup());
    doc->InsertElement(group.get(), layer(), kAppendIndex);
    Rect(group.get(), 20, 20, 160, 120, plain.get(), stroke.get());
    OPtr<Oval> o(NewOval(custom.get(), stroke.get(), FixedRect{F(40), F(30), F(150), F(110)}, nullptr));
    doc->InsertElement(o.get(), group.get(), kAppendIndex);
    const auto preview = Draw(kDrawPreview);
    const auto first = Draw(kDrawWeb);
    const auto second = Draw(kDrawWeb);
    const auto third = Draw(kDrawWeb);
    EXPECT_EQ(Differing(first, second, 0), 0);
    EXPECT_EQ(Differing(second, third, 0), 0);
    // The stroke's outer half along the clip path's right edge.
    for (double y : {40.0, 70.0, 100.0}) {
        EXPECT_EQ(At(preview, 160.5, y), plat::rgb(0, 0, 0)) << y;
        EXPECT_EQ(At(second, 160.5, y), plat::rgb(0, 0, 0)) << y;
    }
    // Away from the outlines (where the web mode's edges are anti-aliased)
    // the two agree.
    EXPECT_LE(DifferingAwayFromEdges(second, preview), 40);
}

// The web mode is anti-aliased: an oval's outline has intermediate shades,
// which the preview's aliased one has not; and a second pass gives the
// same pixels.
TEST_F(RasterElementWalkerTest, TheWebModeAntiAliasesEdges) {
    OPtr<BasicFill> ink = Fill(black.get());
    OPtr<Oval> o(NewOval(ink.get(), nullptr, FixedRect{F(20), F(20), F(180), F(100)}, nullptr));
    doc->InsertElement(o.get(), layer(), kAppendIndex);
    auto shades = [](const std::vector<plat::Color>& pixels) {
        int n = 0;
        for (plat::Color c : pixels) {
            const int v = plat::redOf(c);
            n += v > 20 && v < 235;
        }
        return n;
    };
    const auto preview = Draw(kDrawPreview);
    const auto web = Draw(kDrawWeb);
    const auto again = Draw(kDrawWeb);
    EXPECT_GT(NonWhite(preview), 100);
    EXPECT_GT(NonWhite(web), 100);
    EXPECT_EQ(shades(preview), 0);
    EXPECT_GT(shades(web), 150);
    EXPECT_EQ(Differing(web, again, 0), 0);
    EXPECT_EQ(LastRasterPassStats().walks, 1);
}

// A placed image turned by 30 degrees inside a clip group: in the web mode
// its edges are smoothed (the preview's are hard), it covers the same area
// and its inside keeps the image's colour; nothing shows beyond the clip.
TEST_F(RasterElementWalkerTest, PlacedImagesDrawWithSmoothEdges) {
    test::PngSpec spec;
    spec.width = 60;
    spec.height = 40;
    spec.pixelsPerMetre = 2835;  // one pixel a point
    for (uint32_t y = 0; y < spec.height; ++y) {
        std::vector<uint8_t> row;
        for (uint32_t x = 0; x < spec.width; ++x)
            row.insert(row.end(), {0, 0, 200});
        spec.rows.push_back(row);
    }
    const std::vector<uint8_t> png = test::MakePng(spec);
    double placeX = 80;
    auto place = [&](Element* parent) {
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(black.get(), nullptr, false);
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(png.size()), png.data());
        image->SetData(data.get());
        image->PurgeData(true);
        FixedMatrix placement;
        const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
        MtxSetFloatValues(placement, c, s, -s, c, placeX, 35);
        image->SetMatrix(placement);
        doc->InsertElement(image.get(), parent, kAppendIndex);
    };
    auto ink = [](const std::vector<plat::Color>& pixels, int* shades) {
        double area = 0;
        *shades = 0;
        for (plat::Color c : pixels) {
            const int r = plat::redOf(c);
            area += (255 - r) / 255.0;
            *shades += r > 20 && r < 235;
        }
        return area;
    };
    auto clipGroup = [&](double right) {
        OPtr<ClipGroup> group(NewClipGroup());
        doc->InsertElement(group.get(), layer(), kAppendIndex);
        Rect(group.get(), -10, -10, right, 160);
        place(group.get());
    };
    clipGroup(210);
    const auto preview = Draw(kDrawPreview);
    const auto web = Draw(kDrawWeb);
    int previewShades = 0, webShades = 0;
    const double previewArea = ink(preview, &previewShades), webArea = ink(web, &webShades);
    EXPECT_GT(previewArea, 2000);
    EXPECT_EQ(previewShades, 0);
    EXPECT_GT(webShades, 80);  // along the 200-point outline
    EXPECT_NEAR(webArea, previewArea, previewArea * 0.03);
    EXPECT_LE(DifferingAwayFromEdges(web, preview), 0);
    EXPECT_EQ(Differing(web, Draw(kDrawWeb), 0), 0);

    // In a clip group whose clip is the left half: nothing right of it.
    TearDown();
    SetUp();
    clipGroup(90);
    const auto clipped = Draw(kDrawWeb);
    int outside = 0, inside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inked = plat::redOf(clipped[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]) < 200;
            (x >= 91 ? outside : inside) += inked;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 500);

    // Reaching past the canvas: the part on it is drawn as the preview's.
    TearDown();
    SetUp();
    placeX = 175;
    clipGroup(400);
    int cutShades = 0;
    const double cutPreview = ink(Draw(kDrawPreview), &cutShades), cutWeb = ink(Draw(kDrawWeb), &cutShades);
    EXPECT_GT(cutPreview, 300);
    EXPECT_NEAR(cutWeb, cutPreview, cutPreview * 0.05);
}

// A group holding a guides page is clipped to its page in every mode: in
// the web mode the page becomes a clip level of the surface (the port's
// clip alone does not reach the surface), and it is popped with the group,
// so what follows is unclipped again. Its edges are smoothed.
TEST_F(RasterElementWalkerTest, AGuidesPageGroupClipsItsContentsToThePage) {
    GuidesPageHooks hooks;
    hooks.hasGuidesPage = [](Element*) { return true; };
    hooks.pageRect = [](Element*, FixedRect* out) {
        *out = FixedRect{F(50.5), F(30), F(150), F(120)};
        return true;
    };
    OPtr<Group> group(NewGroup());
    doc->InsertElement(group.get(), layer(), kAppendIndex);
    OPtr<BasicFill> fill = Fill(red.get());
    OPtr<BasicFill> after = Fill(blue.get());
    Rect(group.get(), 20, 10, 180, 140, fill.get());
    Rect(layer(), 10, 60, 30, 80, after.get());
    SetGuidesPageHooksForTesting(hooks);
    const auto web = Draw(kDrawWeb);
    const auto preview = Draw(kDrawPreview);
    SetGuidesPageHooksForTesting(GuidesPageHooks{});
    for (const auto* pixels : {&web, &preview}) {
        const char* name = pixels == &web ? "web" : "preview";
        EXPECT_EQ(At(*pixels, 100, 75), plat::rgb(255, 0, 0)) << name;
        EXPECT_EQ(At(*pixels, 40, 75), plat::rgb(255, 255, 255)) << name;
        EXPECT_EQ(At(*pixels, 170, 75), plat::rgb(255, 255, 255)) << name;
        EXPECT_EQ(At(*pixels, 100, 20), plat::rgb(255, 255, 255)) << name;
        EXPECT_EQ(At(*pixels, 100, 130), plat::rgb(255, 255, 255)) << name;
        EXPECT_EQ(At(*pixels, 20, 70), plat::rgb(0, 0, 255)) << name;  // after the group: unclipped
    }
    // The page's left edge runs half-way through a column: half red there.
    const plat::Color edge = At(web, 50, 75);
    EXPECT_EQ(plat::redOf(edge), 255);
    EXPECT_NEAR(plat::greenOf(edge), 128, 8);
}

// A part redrawn in the web mode gives the pixels a full redraw gives
// there: thin diagonal strokes, curves and fills alike.
TEST_F(RasterElementWalkerTest, RedrawingAPartGivesTheFullRedrawsPixels) {
    OPtr<BasicLine> thin = Line(black.get(), 1);
    OPtr<BasicFill> fill = Fill(red.get());
    OPtr<Path> diagonal;
    {
        CurrentDocContextScope scope(doc.get());
        diagonal = OPtr<Path>(NewRectPath(FixedRect{F(12.3), F(8.7), F(187.1), F(141.9)}));
    }
    diagonal->SetAttr(PropKey(Key::kStroke), thin.get());
    doc->InsertElement(diagonal.get(), layer(), kAppendIndex);
    OPtr<Oval> o(NewOval(fill.get(), thin.get(), FixedRect{F(40.2), F(30.6), F(120.9), F(100.3)}, nullptr));
    doc->InsertElement(o.get(), layer(), kAppendIndex);
    const auto full = Draw(kDrawWeb);
    // Only the middle part, over the full picture: everything equal. Then
    // the part alone over white: its pixels are the full redraw's, and
    // nothing outside it is touched.
    const FixedRect part{F(60), F(50), F(130), F(110)};
    for (bool over : {true, false}) {
        if (!over)
            aide->Clear();
        view->DrawRects(&part, 1);
        int differing = 0;
        int inside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const plat::Color now = aide->GetBitmap().pixel(x, y) & 0xFFFFFF;
                const plat::Color was = full[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
                const bool in = x >= 60 && x < 130 && y >= kHeight - 110 && y < kHeight - 50;
                if (in)
                    inside += now != plat::rgb(255, 255, 255);
                differing += (over || in) ? now != was : now != plat::rgb(255, 255, 255);
            }
        EXPECT_EQ(differing, 0) << over;
        EXPECT_GT(inside, 500) << over;
    }
    // A part whose sides fall inside pixels, over the full picture: its
    // border pixels are cleared and drawn whole, so nothing changes.
    const auto before = Draw(kDrawWeb);
    const FixedRect fractional{F(60.4), F(50.3), F(130.7), F(110.6)};
    view->DrawRects(&fractional, 1);
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            differing += (aide->GetBitmap().pixel(x, y) & 0xFFFFFF) != before[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
    EXPECT_EQ(differing, 0);
}

// The idle pass redraws the document's invalid area the same way: a part
// invalidated after a full web-mode redraw (as a drag leaves behind) is
// drawn again over the picture, and the anti-aliased edges of figures that
// reach past it are not composed a second time over the pixels around it.
TEST_F(RasterElementWalkerTest, TheIdlePassRedrawsItsInvalidAreaLikeAFullRedraw) {
    OPtr<BasicLine> thin = Line(black.get(), 1);
    OPtr<BasicFill> fill = Fill(red.get());
    OPtr<Path> diagonal;
    {
        CurrentDocContextScope scope(doc.get());
        diagonal = OPtr<Path>(NewRectPath(FixedRect{F(12.3), F(8.7), F(187.1), F(141.9)}));
    }
    diagonal->SetAttr(PropKey(Key::kStroke), thin.get());
    doc->InsertElement(diagonal.get(), layer(), kAppendIndex);
    OPtr<Oval> o(NewOval(fill.get(), thin.get(), FixedRect{F(40.2), F(30.6), F(120.9), F(100.3)}, nullptr));
    doc->InsertElement(o.get(), layer(), kAppendIndex);
    const auto full = Draw(kDrawWeb);
    ASSERT_GT(NonWhite(full), 1000);
    view->PrepareOffscreen();  // whatever the full redraw left pending
    for (const FixedRect& part : {FixedRect{F(60), F(50), F(130), F(110)}, FixedRect{F(10.5), F(5.25), F(45.75), F(60.5)}}) {
        view->InvalidateDocRects(&part, 1, false);
        ASSERT_TRUE(doc->ViewNeedsRedraw(view.get()));
        view->PrepareOffscreen();
        int differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                differing += (aide->GetBitmap().pixel(x, y) & 0xFFFFFF) != full[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
        EXPECT_EQ(differing, 0) << FixedToDouble(part.x0);
    }
}

}  // namespace
}  // namespace rasterwalker_test
}  // namespace iw
