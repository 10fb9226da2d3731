// Converting a wand selection of several regions into one outline, the way
// a user does it: a placed black-and-white PNG, a click on one region and
// Shift-clicks on two more, then a click on the ready selection with the
// convert action. The united outline must be in the document, undoable in
// one step, cover the regions' pixels (measured by GEOS on its contours and
// by drawing it into a bitmap) and join regions a pixel apart while a
// region three pixels away and a ring's hole stay apart.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Core/Command/CommandBuilders.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Path.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "platform/gfx.h"
#include "support/ImageFiles.h"
#include "tests/tools/ToolTestSupport.h"
#include "tests/tools/TraceTestSupport.h"
#include "tools/TraceJob.h"
#include "tools/TraceTool.h"
#include "tools/TraceEnv.h"

namespace iw::tooltest {
namespace {

// The art, one character a pixel ('#' black): A and B one pixel apart, C (a
// ring) three pixels right of B.
constexpr int kArtW = 80, kArtH = 40;
bool ArtInk(int x, int y) {
    if (y < 4 || y >= 36)
        return false;
    if (x >= 4 && x < 24)
        return true;  // A
    if (x >= 25 && x < 45)
        return true;  // B, a one-pixel gap after A
    if (x >= 48 && x < 76)
        return !(x >= 56 && x < 68 && y >= 12 && y < 28);  // C with its hole
    return false;
}
constexpr int64_t kInkA = 20 * 32, kInkB = 20 * 32, kInkC = 28 * 32 - 12 * 16;
constexpr int64_t kGapAB = 32;  // the pixels between A and B, which the union bridges

// The art at n image pixels an art pixel, n / 72 inch each (one point):
// 2835 pixels a metre for 72 dpi, 5669 for 144.
std::vector<uint8_t> ArtPng(int n) {
    test::PngSpec spec;
    spec.width = static_cast<uint32_t>(kArtW * n);
    spec.height = static_cast<uint32_t>(kArtH * n);
    spec.bitDepth = 8;
    spec.colorType = 0;
    spec.pixelsPerMetre = n == 1 ? 2835 : 5669;
    for (int y = 0; y < kArtH * n; ++y) {
        std::vector<uint8_t> row(static_cast<size_t>(kArtW * n));
        for (int x = 0; x < kArtW * n; ++x)
            row[static_cast<size_t>(x)] = ArtInk(x / n, y / n) ? 0 : 255;
        spec.rows.push_back(row);
    }
    return test::MakePng(spec);
}

// Every contour of a path or of a composite path's sub-paths.
void Contours(Element* e, std::vector<std::vector<std::pair<double, double>>>* out) {
    if (auto* path = ObjectCast<Path>(e)) {
        out->push_back(tracetest::Flatten(path));
        return;
    }
    if (auto* composite = ObjectCast<CompositePath>(e))
        for (int16_t i = 0; i < composite->GetCount(); ++i)
            Contours(composite->GetElem(i), out);
}

// The dark pixels of the elements drawn at one pixel a point over the box.
int64_t DarkPixels(Object* elements, const FixedRect& box) {
    const auto w = static_cast<int32_t>(FixedToDouble(box.x1 - box.x0));
    const auto h = static_cast<int32_t>(FixedToDouble(box.y1 - box.y0));
    const plat::Bitmap bm = DrawElementsToBitmap(elements, box, kFixedOne, w, h);
    int64_t dark = 0;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            if ((bm.pixelValue(x, y) & 0xFF) < 128)
                ++dark;
    return dark;
}

class TraceUniteTest : public FilledShapesTest, public ::testing::WithParamInterface<int> {
protected:
    TraceUniteTest() : FilledShapesTest(0, 0, 0, 65535) {}
    void SetUp() override {
        FilledShapesTest::SetUp();
        SetTraceRetryQuestion(nullptr);
        SetTraceEnvRunner(nullptr);
        SetTraceDialogHooksForTesting(TraceDialogHooks{});
        SetTraceScreenDepth(32);
        tool = GetTraceTool();
    }
    void TearDown() override {
        SetTraceDialogHooksForTesting(TraceDialogHooks{});
        tool = nullptr;
        FilledShapesTest::TearDown();
    }
    // The art placed with its bottom-left corner at (100, 100).
    Element* PlaceArt(int pixelsAPoint) {
        const std::vector<uint8_t> png = ArtPng(pixelsAPoint);
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(nullptr, nullptr, false);
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(png.size()), png.data());
        image->SetData(data.get());
        image->PurgeData(true);
        FixedMatrix m = kIdentityMatrix;
        MtxSetTranslate(m, F(100), F(100));
        image->SetMatrix(m);
        image->InvalidateBBox();
        return Add(image.get());
    }
    // The document point at the centre of pixel (x, y) of the art (row 0
    // at the top).
    static FixedPoint AtPixel(int x, int y) { return {F(100 + x + 0.5), F(100 + kArtH - y - 0.5)}; }
    TraceTool* tool = nullptr;
};

// The image at 72 dpi is traced at 72 dpi, at 144 dpi at 144 (two pixels
// a point): the outline is the same in points.
TEST_P(TraceUniteTest, ThreeWandRegionsConvertIntoOneFilledOutline) {
    Element* image = PlaceArt(GetParam());
    FixedRect box{};
    image->GetBBox(0, &box);
    ASSERT_NEAR(D(box.x1 - box.x0), kArtW, 0.05);
    ASSERT_NEAR(D(box.y1 - box.y0), kArtH, 0.05);
    const FixedRect page{F(90), F(90), F(190), F(150)};
    {
        // The placed art draws its pixels (the reference the outline is
        // measured against).
        OPtr<List> only(NewList());
        only->Append(image);
        ASSERT_EQ(DarkPixels(only.get(), page), kInkA + kInkB + kInkC);
    }
    // The ring first: its region with its hole leads the selection.
    Click(tool, AtPixel(50, 10));
    ASSERT_TRUE(tool->HasSelection());
    EXPECT_EQ(LastTraceDpi(), 72 * GetParam());
    Click(tool, AtPixel(10, 10), kModShift);
    Click(tool, AtPixel(30, 10), kModShift);
    ASSERT_TRUE(tool->HasSelection());
    int32_t index = 0, holes = 0;
    for (int x : {10, 30, 50})
        EXPECT_TRUE(FindTracedRegionAt(tool->GetSelectionPaths(), AtPixel(x, 20).x, AtPixel(x, 20).y, &index,
                                       &holes))
            << x;
    EXPECT_FALSE(FindTracedRegionAt(tool->GetSelectionPaths(), AtPixel(60, 20).x, AtPixel(60, 20).y, &index,
                                    &holes))
        << "C's hole";

    // The click on the ready selection, answered with the convert action.
    SetTraceDialogHooksForTesting(TraceDialogHooks{nullptr, [](int16_t* action) {
                                             *action = 1;
                                             return true;
                                         }});
    const size_t before = LayerElements().size();
    tool->SetState(kTraceSelectionReady);
    Click(tool, AtPixel(10, 10));
    EXPECT_FALSE(tool->HasSelection());
    const std::vector<Element*> all = LayerElements();
    ASSERT_EQ(all.size(), before + 1) << "one united outline in the document";
    Element* united = all.back();
    EXPECT_EQ(united->GetParentElement(), doc->GetDefaultLayer());
    ASSERT_NE(united->GetAttr(PropKey(Key::kFill)), nullptr);
    EXPECT_FALSE(tracetest::IsWhite(united->GetAttr(PropKey(Key::kFill)))) << "the first region's black";
    EXPECT_NE(united->GetAttr(PropKey(Key::kStroke)), nullptr);
    FixedRect ubox{};
    united->GetBBox(0, &ubox);
    EXPECT_NEAR(D(ubox.x0), 104, 1.0);
    EXPECT_NEAR(D(ubox.x1), 176, 1.0);
    EXPECT_NEAR(D(ubox.y0), 104, 1.0);
    EXPECT_NEAR(D(ubox.y1), 136, 1.0);

    // Its contours cover the three regions and the bridged gap.
    std::vector<std::vector<std::pair<double, double>>> contours;
    Contours(united, &contours);
    const double expected = static_cast<double>(kInkA + kInkB + kInkC + kGapAB);
    EXPECT_NEAR(tracetest::EvenOddArea(contours), expected, 0.03 * expected);

    // Drawn without its stroke, it shows the same pixels; the hole and the
    // three-pixel gap stay white, the one-pixel gap is filled.
    OPtr<Element> fillOnly(static_cast<Element*>(united->DeepClone()));
    fillOnly->SetAttr(PropKey(Key::kStroke), nullptr);
    OPtr<List> drawn(NewList());
    drawn->Append(fillOnly.get());
    EXPECT_NEAR(static_cast<double>(DarkPixels(drawn.get(), page)), expected, 0.03 * expected);
    const plat::Bitmap bm = DrawElementsToBitmap(drawn.get(), page, kFixedOne, 100, 60);
    // Pixel (x, y) of the art is pixel (x + 10, y + 10) of this bitmap.
    const auto dark = [&](int x, int y) { return (bm.pixelValue(x + 10, y + 10) & 0xFF) < 128; };
    EXPECT_TRUE(dark(10, 20));
    EXPECT_TRUE(dark(24, 20)) << "the one-pixel gap";
    EXPECT_TRUE(dark(30, 20));
    EXPECT_FALSE(dark(46, 20)) << "the three-pixel gap";
    EXPECT_TRUE(dark(50, 20));
    EXPECT_FALSE(dark(61, 20)) << "C's hole";

    // One undo takes it out.
    UndoLastCommand(doc.get());
    EXPECT_EQ(LayerElements().size(), before);
}

INSTANTIATE_TEST_SUITE_P(PixelsAPoint, TraceUniteTest, ::testing::Values(1, 2));

// A filled path with its holes becomes a path with holes on the filled
// path's layer, so that the insertion command puts it there, with the
// filled path's paint, which a later paint change leaves as it is.
TEST_F(TraceUniteTest, ARegionWithItsHolesStaysOnItsLayer) {
    OPtr<List> list(NewList());
    Path* outer = NewRectPath(FixedRect{F(0), F(0), F(100), F(100)});
    Path* hole = NewRectPath(FixedRect{F(20), F(20), F(80), F(80)});
    SetTracedFill(outer, true, true);
    for (Path* p : {outer, hole}) {
        OPtr<Path> hold(p);
        p->SetParent(doc->GetDefaultLayer());
        list->Append(p);
    }
    CombineRegionHoles(list.get());
    ASSERT_EQ(list->Count(), 1);
    auto* composite = ObjectCast<CompositePath>(list->At(0));
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->GetParent(), doc->GetDefaultLayer());
    EXPECT_EQ(composite->GetCount(), 2);
    EXPECT_NE(composite->GetAttr(PropKey(Key::kFill)), nullptr) << "the filled path's fill";
    // A later paint change (the converted stroke) keeps the fill.
    SetTracedStroke(composite, true);
    EXPECT_NE(composite->GetAttr(PropKey(Key::kFill)), nullptr) << "the fill after the stroke";
    EXPECT_NE(composite->GetAttr(PropKey(Key::kStroke)), nullptr);
}

}  // namespace
}  // namespace iw::tooltest
