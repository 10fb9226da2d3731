// The crop tool on a placed 37 x 23 TIFF: dragging a corner hides the
// pixels beyond it through the crop attributes and shifts the placement so
// that the pixels that stay keep their place on the page (checked against
// the old placement in double precision); the crop stays inside the raster;
// a click, a body drag or any selection but one image changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <fstream>
#include <thread>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Shapes.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MName.h"
#include "Core/Props/Data.h"
#include "Core/Props/PropertyNames.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/CropTool.h"
#include "tools/ToolInstances.h"
#include "platform/app.h"

namespace iw::tooltest {
namespace {

TEST(CropValuesTest, CornerDragsStayInsideTheRaster) {
    // A 37 x 23 raster cropped to columns 5..29 and rows 3..19.
    const CropValues start{5, 3, 25, 17};
    struct Case {
        const char* what;
        int32_t k, dx, dy;
        CropValues want;
        int32_t sx, sy;
    } cases[] = {
        {"corner 2 right past the raster's edge stops at W - ox", 2, 40, 0, {5, 3, 32, 17}, 0, 0},
        {"corner 1 left past column 0 widens by the old offset", 1, -9, 0, {0, 3, 30, 17}, -5, 0},
        {"corner 1 up past row 0 grows by the old row offset", 1, 0, 9, {5, 0, 25, 20}, 0, 0},
        {"corner 3 down past the bottom stops at the last row", 3, 0, -9, {5, 3, 25, 20}, 0, -3},
        {"corner 4 inwards both ways", 4, 4, 2, {9, 3, 21, 15}, 4, 2},
        {"corner 2 past the opposite edge: width 0", 2, -40, 0, {5, 3, 0, 17}, 0, 0},
        {"corner 1 far past the opposite edge: width 0 at the old right edge", 1, 60, 0, {30, 3, 0, 17}, 25, 0},
        {"corner 3 far past the top: height 0", 3, 0, 50, {5, 3, 25, 0}, 0, 17},
        {"corner 1 far down past the bottom: height 0", 1, 0, -50, {5, 20, 25, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t sx = 99, sy = 99;
        const CropValues got = CropByCorner(c.k, c.dx, c.dy, 37, 23, start, &sx, &sy);
        EXPECT_EQ(got.ox, c.want.ox) << c.what;
        EXPECT_EQ(got.oy, c.want.oy) << c.what;
        EXPECT_EQ(got.cw, c.want.cw) << c.what;
        EXPECT_EQ(got.ch, c.want.ch) << c.what;
        EXPECT_EQ(sx, c.sx) << c.what;
        EXPECT_EQ(sy, c.sy) << c.what;
        EXPECT_GE(got.cw, 0);
        EXPECT_GE(got.ch, 0);
        EXPECT_LE(got.ox + got.cw, 37);
        EXPECT_LE(got.oy + got.ch, 23);
    }
}

class CropToolTest : public FilledShapesTest {
protected:
    CropToolTest() : FilledShapesTest(0, 0, 0, 65535) {}

    // The TIFF placed with its bottom-left corner at (40, 30).
    ImageImport* PlaceImage() {
        std::ifstream in(std::string(IW_TEST_DATA_DIR) + "/tiff-strips/rgb-lzw-predictor.tif", std::ios::binary);
        const std::vector<uint8_t> tiff{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_FALSE(tiff.empty());
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(nullptr, nullptr, false);
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(tiff.size()), tiff.data());
        image->SetData(data.get());
        image->PurgeData(true);
        FixedMatrix m = kIdentityMatrix;
        MtxSetTranslate(m, F(40), F(30));
        image->SetMatrix(m);
        image->InvalidateBBox();
        return static_cast<ImageImport*>(Add(image.get()));
    }
    ImageImport* OnlyImage() {
        const std::vector<Element*> all = LayerElements();
        return all.size() == 1 ? ObjectCast<ImageImport>(all[0]) : nullptr;
    }
    static CropValues CropOf(ImageImport* image) {
        return CropValues{image->GetShortProp(PropName(Prop::kCropOffsetX), 0),
                          image->GetShortProp(PropName(Prop::kCropOffsetY), 0),
                          image->GetShortProp(PropName(Prop::kCropWidth), 0),
                          image->GetShortProp(PropName(Prop::kCropHeight), 0)};
    }
    // Where the centre of raster pixel (column, row from the top) lies on
    // the page, for an image with the crop and placement it has now.
    static std::pair<double, double> PixelOnPage(ImageImport* image, int32_t column, int32_t row) {
        FixedMatrix m = kIdentityMatrix;
        FixedRect r{};
        image->GetRect(&m, &r);
        const CropValues c = CropOf(image);
        // Image units are points at 72 dpi; the image's y axis points up
        // from its bottom edge, the last visible row.
        const double lx = column - c.ox + 0.5;
        const double ly = (c.oy + c.ch) - row - 0.5;
        // The matrix's six values in double (floats when it holds floats;
        // the translation is in points either way).
        const bool fl = (m.flags & kMtxFloat) != 0;
        auto value = [&](int32_t v) { return fl ? double(MtxBitsFloat(v)) : FixedToDouble(v); };
        const double a = value(m.a), b = value(m.b), cc = value(m.c), d = value(m.d);
        const double tx = FixedToDouble(m.tx), ty = FixedToDouble(m.ty);
        return {a * lx + cc * ly + tx, b * lx + d * ly + ty};
    }
    std::string TopCommandName() {
        Command* top = doc->GetCommandStack()->Top();
        return top && top->GetName() ? std::string(top->GetName()->GetText()) : std::string();
    }
    int32_t Depth() { return doc->GetCommandStack()->GetPosition(); }
};

TEST_F(CropToolTest, TheCropToolIsASingletonWithItsCommand) {
    CropTool* tool = GetCropTool();
    EXPECT_EQ(GetToolOfClass(classid::kCropTool), tool);
    EXPECT_EQ(GetToolForCommand(632), tool);
    EXPECT_EQ(tool->GetToolCmdId(), 632);
    EXPECT_EQ(tool->FeedbackFlags(nullptr), 6);
}

TEST_F(CropToolTest, DraggingACornerCropsAndKeepsTheRemainingPixelsInPlace) {
    struct Case {
        const char* what;
        FixedPoint corner;   // the handle pressed
        double dx, dy;       // the drag in points (one pixel a point)
        CropValues want;
    } cases[] = {
        {"top left inwards", {F(40), F(53)}, 6, -4, {6, 4, 31, 19}},
        {"top right past the right edge", {F(77), F(53)}, 20, 0, {0, 0, 37, 23}},
        {"bottom right inwards", {F(77), F(30)}, -10, 5, {0, 0, 27, 18}},
        {"bottom left inwards", {F(40), F(30)}, 3, 2, {3, 0, 34, 21}},
    };
    std::ifstream in(std::string(IW_TEST_DATA_DIR) + "/tiff-strips/rgb-lzw-predictor.rgb", std::ios::binary);
    const std::vector<uint8_t> rgb{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(rgb.size(), size_t{37} * 23 * 3);
    for (const Case& c : cases) {
        for (Element* e : LayerElements())
            doc->RemoveElement(e, true, true);
        ImageImport* image = PlaceImage();
        ASSERT_EQ(CropOf(image).cw, 37);
        ASSERT_EQ(CropOf(image).ch, 23);
        Select({image});
        // The pixels that stay, where they are before the crop.
        std::vector<std::pair<int32_t, int32_t>> kept;
        for (int32_t row = c.want.oy; row < c.want.oy + c.want.ch; row += 3)
            for (int32_t col = c.want.ox; col < c.want.ox + c.want.cw; col += 4)
                kept.push_back({col, row});
        std::vector<std::pair<double, double>> before;
        for (const auto& [col, row] : kept)
            before.push_back(PixelOnPage(image, col, row));
        const int32_t depth = Depth();
        Drag(GetCropTool(), {c.corner, {c.corner.x + F(c.dx / 2), c.corner.y + F(c.dy / 2)},
                             {c.corner.x + F(c.dx), c.corner.y + F(c.dy)}});
        ImageImport* cropped = OnlyImage();
        ASSERT_NE(cropped, nullptr) << c.what;
        const CropValues got = CropOf(cropped);
        EXPECT_EQ(got.ox, c.want.ox) << c.what;
        EXPECT_EQ(got.oy, c.want.oy) << c.what;
        EXPECT_EQ(got.cw, c.want.cw) << c.what;
        EXPECT_EQ(got.ch, c.want.ch) << c.what;
        EXPECT_EQ(cropped->GetShortProp(PropName(Prop::kKeepCrop), 0), 1) << c.what;
        EXPECT_EQ(Depth(), depth + 1) << "one command";
        EXPECT_EQ(TopCommandName(), "Edit Image") << "item 96 of the command names";
        for (size_t i = 0; i < kept.size(); ++i) {
            const auto after = PixelOnPage(cropped, kept[i].first, kept[i].second);
            EXPECT_NEAR(after.first, before[i].first, 1.0 / 256) << c.what << " column " << kept[i].first;
            EXPECT_NEAR(after.second, before[i].second, 1.0 / 256) << c.what << " row " << kept[i].second;
        }
        // Drawn, the visible pixels are the raster's own (ImageMagick's
        // decoding of the file, the sub-rectangle copied by hand) at their
        // old places, and the cropped-away ones are gone.
        const plat::Bitmap screen = DrawElementsToBitmap(cropped, FixedRect{0, 0, F(100), F(80)}, kFixedOne, 100, 80);
        int differing = 0;
        for (int32_t row = c.want.oy; row < c.want.oy + c.want.ch; ++row)
            for (int32_t col = c.want.ox; col < c.want.ox + c.want.cw; ++col) {
                const auto at = PixelOnPage(cropped, col, row);
                const auto x = static_cast<int32_t>(std::floor(at.first));
                const auto y = 80 - 1 - static_cast<int32_t>(std::floor(at.second));
                const uint8_t* p = &rgb[(size_t(row) * 37 + size_t(col)) * 3];
                differing += screen.pixel(x, y) != plat::rgb(p[0], p[1], p[2]);
            }
        EXPECT_EQ(differing, 0) << c.what;
        if (c.want.ox > 0) {
            // Column 0 lay at x 40 (its centre 40.5): now paper.
            EXPECT_EQ(screen.pixel(40, 80 - 1 - 40), plat::rgb(255, 255, 255)) << c.what;
        }
        // The visible part's box.
        FixedRect box{};
        cropped->GetBBox(0, &box);
        EXPECT_NEAR(D(box.x1 - box.x0), c.want.cw, 1.0 / 256) << c.what;
        EXPECT_NEAR(D(box.y1 - box.y0), c.want.ch, 1.0 / 256) << c.what;
        doc->UndoCommand();
        ASSERT_NE(OnlyImage(), nullptr);
        EXPECT_EQ(CropOf(OnlyImage()).cw, 37) << "one undo takes the crop back";
    }
}

TEST_F(CropToolTest, AClickABodyDragOrAnotherSelectionChangesNothing) {
    ImageImport* image = PlaceImage();
    Select({image});
    const int32_t depth = Depth();
    // A click on a corner without motion.
    Click(GetCropTool(), {F(40), F(53)});
    EXPECT_EQ(Depth(), depth);
    // A drag of the body: the tool keeps the drag, moves nothing.
    Tool* tracker = nullptr;
    {
        app->keyWord = 0;
        tracker = GetCropTool()->TrackBegin(F(58), F(41), doc.get(), 1, view.get());
        EXPECT_EQ(tracker, GetCropTool());
        EXPECT_TRUE(GetCropTool()->IsMovingBody());
        tracker->TrackMove(F(80), F(60), doc.get());
        EXPECT_TRUE(GetCropTool()->HasStarted());
        tracker->TrackEnd(doc.get(), view.get());
        tracker->TrackCleanup();
    }
    EXPECT_EQ(Depth(), depth) << "a body drag commits nothing";
    FixedRect box{};
    OnlyImage()->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(40));
    // Two selected elements: the select tool takes over.
    Element* other = Add(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(100), F(100), F(120), F(120)}, nullptr));
    Select({image, other});
    SetSelectedTool(nullptr);
    Drag(GetCropTool(), {{F(58), F(41)}, {F(70), F(50)}});
    EXPECT_EQ(GetSelectedTool(), GetPointerTool());
    EXPECT_EQ(Depth(), depth);
}

TEST_F(CropToolTest, HoldingStillBeforeABodyDragShowsTheImageMoving) {
    link->SetOrigin(FixedPoint{0, 0}, kFixedOne);
    ImageImport* image = PlaceImage();
    Select({image});
    FixedRect visible;
    ASSERT_TRUE(view->GetVisibleDocRect(visible));
    view->DrawRects(&visible, 1);
    // The view's pixel at a document point (zoom 1, origin bottom-left).
    auto pixel = [&](double x, double y) {
        return link->GetBitmap().pixel(static_cast<int>(x), 149 - static_cast<int>(y)) & 0xFFFFFF;
    };
    const plat::Color paper = pixel(150, 120);
    OPtr<DrawEnvZero> env(NewDrawEnvZero());
    env->SetView(view.get());
    for (bool hold : {true, false}) {
        app->keyWord = 0;
        Tool* tracker = GetCropTool()->TrackBegin(F(58), F(41), doc.get(), 1, view.get());
        ASSERT_EQ(tracker, GetCropTool());
        if (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(plat::doubleClickTime() + 60));
        tracker->TrackMove(F(100), F(90), doc.get());
        tracker->TrackMove(F(140), F(100), doc.get());
        env->BeginDraw(false);
        tracker->DrawFeedback(view.get(), env.get());
        env->EndDraw();
        EXPECT_EQ(GetCropTool()->IsPreviewOn(), hold);
        EXPECT_EQ(GetCropTool()->GetPreviewImage() != nullptr, hold);
        // The middle of the moved image: its pixels with the preview, the
        // paper inside the moved outline without.
        const plat::Color middle = pixel(58 + 82, 41 + 59);
        if (hold)
            EXPECT_NE(middle, paper);
        else
            EXPECT_EQ(middle, paper);
        env->BeginDraw(true);
        tracker->DrawFeedback(view.get(), env.get());
        env->EndDraw();
        EXPECT_EQ(pixel(58 + 82, 41 + 59), paper) << "taken off again";
        tracker->TrackEnd(doc.get(), view.get());
        tracker->TrackCleanup();
        EXPECT_EQ(GetCropTool()->GetPreviewImage(), nullptr);
    }
    FixedRect box{};
    OnlyImage()->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(40)) << "a body drag moves nothing";
}

TEST_F(CropToolTest, TheHandleCursorShowsOverACornerOfTheSelectedImage) {
    ImageImport* image = PlaceImage();
    Select({image});
    CropTool* tool = GetCropTool();
    EXPECT_EQ(tool->HitCropCorner(doc.get(), F(40), F(30)), 1);
    EXPECT_EQ(tool->HitCropCorner(doc.get(), F(77), F(30)), 2);
    EXPECT_EQ(tool->HitCropCorner(doc.get(), F(40), F(53)), 3);
    EXPECT_EQ(tool->HitCropCorner(doc.get(), F(77), F(53)), 4);
    EXPECT_EQ(tool->HitCropCorner(doc.get(), F(58), F(41)), 0);
    doc->SetSelection(nullptr, true);
    EXPECT_EQ(tool->HitCropCorner(doc.get(), F(40), F(30)), 0) << "only the one selected image";
}

}  // namespace
}  // namespace iw::tooltest
