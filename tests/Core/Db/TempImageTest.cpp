#include <gtest/gtest.h>

#include "tests/support/PortTestUtil.h"
#include "Core/Db/DocumentView.h"
#include "Core/Db/TempImage.h"
#include "Core/Paint/OffscreenCanvas.h"

namespace iw {
namespace {

using test::F;

// A view that reports only its visible area.
class AreaView final : public DocumentView {
public:
    explicit AreaView(FixedRect visible) : visible_(visible) {}
    DocMan* GetDocMan() const override { return nullptr; }
    bool GetBoardFlag(std::string_view) const override { return false; }
    void SetBoardKey(std::string_view) override {}
    void ClearBoardKey(std::string_view) override {}
    bool GetVisibleDocRect(FixedRect* out) const override {
        *out = visible_;
        return true;
    }
    void GetVisibleCenter(FixedPoint& out) override { out = FixedPoint{}; }
    Fixed GetPixelSize() const override { return kFixedOne; }
    Fixed GetZoom() override { return kFixedOne; }
    int32_t GetDrawEnvClassId() const override { return 0; }
    void RedrawArea(const FixedRect&) override {}
    void PrepareOffscreen() override {}
    void ZoomTo(bool, const FixedRect&, FixedPoint, int32_t) override {}
    void ShowNamedCursor(const char*) override {}
    void ShowDrawProgress(DrawInfo&) override {}
    DrawEnvZero* GetDrawEnv() const override { return nullptr; }

private:
    FixedRect visible_;
};

class TempImageTest : public test::PortCanvasTest {};

// An area as wide or as tall as the visible area is refused; a smaller one
// gets a canvas of its device size, rounded outwards.
TEST_F(TempImageTest, AreasAsLargeAsTheVisibleAreaAreRefused) {
    UseDeviceSpace();
    AreaView view(FixedRect{0, 0, F(kWidth), F(kHeight)});
    struct Case {
        const char* label;
        FixedRect area;
        bool made;
    } cases[] = {
        {"as wide", {0, F(10), F(kWidth), F(20)}, false},
        {"as tall", {F(10), 0, F(20), F(kHeight)}, false},
        {"wider", {F(-10), F(10), F(kWidth + 5), F(20)}, false},
        {"smaller", {F(10.5), F(20.25), F(30.5), F(40)}, true},
    };
    for (const Case& c : cases) {
        OPtr<TempImage> image(NewTempImage(&view, c.area, false, 0));
        EXPECT_EQ(image.get() != nullptr, c.made) << c.label;
    }
    OPtr<TempImage> image(NewTempImage(&view, cases[3].area, false, 0));
    ASSERT_TRUE(image);
    const plat::Rect r = image->GetDeviceRect();
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 31);
    EXPECT_EQ(r.bottom, 40);
    EXPECT_EQ(image->GetDepth(), 32);
    EXPECT_EQ(image->GetClassId(), classid::kTempImage);
    // Without a view nothing limits the area; monochrome snapshots are one bit.
    OPtr<TempImage> mono(NewTempImage(nullptr, FixedRect{0, 0, F(kWidth), F(kHeight)}, true, 0));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->GetDepth(), 1);
}

// What is drawn into the snapshot in document units lands on its canvas at
// the area's place, and copying it back (moved by an offset) puts those
// pixels on the current canvas there, and only there.
TEST_F(TempImageTest, DrawingAndCopyingBackKeepThePlaceOfTheArea) {
    UseDeviceSpace();
    OPtr<TempImage> image(NewTempImage(nullptr, FixedRect{F(40), F(50), F(80), F(70)}, false, 0));
    ASSERT_TRUE(image);
    image->BeginDrawing();
    EXPECT_EQ(PortGetCanvas(), static_cast<MCanvas*>(image->GetCanvas()));
    PortSetColor(0, 0, 65535);
    PortRectPath(FixedRect{F(50), F(55), F(60), F(65)});
    PortFill();
    image->EndDrawing();
    EXPECT_EQ(PortGetCanvas(), canvas.get());
    EXPECT_EQ(CountPainted(), 0);  // the view's canvas is untouched

    image->CopyToDefault(0, plat::Point{0, 0});
    EXPECT_EQ(Pixel(55, 60), plat::rgb(0, 0, 255));
    EXPECT_EQ(Pixel(45, 60), plat::rgb(255, 255, 255));  // inside the area, not drawn
    EXPECT_EQ(PaintedBox(), (plat::Rect{50, 55, 60, 65}));

    Clear();
    image->CopyTo(0, plat::Point{100, 5}, false);
    EXPECT_EQ(PaintedBox(), (plat::Rect{150, 60, 160, 70}));
}

TEST_F(TempImageTest, RebindWarpsTheCanvasAndMovesTheOrigin) {
    UseDeviceSpace();
    OPtr<TempImage> image(NewTempImage(nullptr, FixedRect{F(10), F(10), F(50), F(30)}, false, 0));
    ASSERT_TRUE(image);
    OffscreenCanvas* before = image->GetCanvas();
    FixedMatrix quarter = kIdentityMatrix;
    MtxRotateQuarter(quarter, 1);
    ASSERT_TRUE(image->Rebind(&quarter));
    EXPECT_NE(image->GetCanvas(), before);
    const plat::Rect r = image->GetDeviceRect();
    // A quarter turn exchanges the sides (the warp may add a pixel).
    EXPECT_NEAR(r.right - r.left, 20, 1);
    EXPECT_NEAR(r.bottom - r.top, 40, 1);
    EXPECT_EQ(image->GetOrigin().x, MtxTransformPoint(quarter, F(10), F(10)).x);
    EXPECT_TRUE(image->Rebind(nullptr));
}

}  // namespace
}  // namespace iw
