// The kept screen drawing of placed PNG images: on a 32-bit screen the
// engine draws an image once at a size and later paints copy it. Every
// paint must show what the engine itself draws (the same image drawn with
// the copies turned off): at other scales, at fractional
// device positions, cut by the canvas edge, and after the image's data is
// replaced.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Core/Db/ImageCaches.h"
#include "Core/Db/ImageImport.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "platform/gfx.h"
#include "support/ImageFiles.h"

namespace iw::placed_screen_copy_test {
namespace {

using Bytes = std::vector<uint8_t>;

// A seeded 8-bit RGB PNG of w x h pixels, one pixel a point.
Bytes RandomPng(uint32_t w, uint32_t h, uint32_t seed) {
    test::PngSpec spec;
    spec.width = w;
    spec.height = h;
    spec.colorType = 2;
    spec.pixelsPerMetre = 2835;
    std::mt19937 random(seed);
    for (uint32_t y = 0; y < h; ++y) {
        std::vector<uint8_t> row;
        for (uint32_t i = 0; i < w * 3; ++i)
            row.push_back(static_cast<uint8_t>(random()));
        spec.rows.push_back(row);
    }
    return test::MakePng(spec);
}

// The element drawn on white into a 32-bit canvas, through the kept copies
// or by the engine alone: the box's bottom left at the canvas's bottom
// left, scale pixels a point.
std::vector<plat::Color> Draw(Element* element, const FixedRect& box, double scale, int32_t w, int32_t h,
                              bool copies) {
    UsePlacedScreenCopiesForTesting(copies);
    constexpr int bpp = 32;
    OPtr<OffscreenCanvas> canvas(NewOffscreenCanvas(FixedPoint{box.x0, box.y0},
                                                    FixedPoint{DoubleToFixed(scale), DoubleToFixed(scale)},
                                                    FixedRect{0, 0, w * kFixedOne, h * kFixedOne}, bpp));
    PortPush();
    PortSetCanvas(canvas.get());
    PortForceFocus();
    PortSetGray(65536);
    canvas->GetHDC()->fillRect(plat::Rect{0, 0, w, h}, plat::Brush::solid(plat::rgb(255, 255, 255)));
    DrawInfo info;
    info.boundsFilter = box;
    info.drawMode = 2;
    element->Draw(info);
    PortPop();
    UsePlacedScreenCopiesForTesting(true);
    const plat::Bitmap picture = canvas->GetHDC()->toDib(24);
    std::vector<plat::Color> out;
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x)
            out.push_back(picture.pixel(x, y));
    return out;
}

class PlacedScreenCopy : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        black = NewColor6();
        black->SetCMYK(0, 0, 0, 65535);
    }
    void TearDown() override {
        black = nullptr;
        PortShutdown();
        Runtime::Get().Reset();
    }
    void SetBytes(ImageImport* image, const Bytes& bytes) {
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
        image->SetData(data.get());
        image->PurgeData(true);
    }
    OPtr<ImageImport> Embedded(const Bytes& bytes) {
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(black.get(), nullptr, false);
        SetBytes(image.get(), bytes);
        FixedMatrix placement = kIdentityMatrix;
        MtxSetScale(placement, DoubleToFixed(2835.0 / 2834), DoubleToFixed(2835.0 / 2834));
        image->SetMatrix(placement);
        return image;
    }
    OPtr<Color6> black;
};

TEST_F(PlacedScreenCopy, EveryPaintShowsWhatTheEngineDraws) {
    OPtr<ImageImport> image = Embedded(RandomPng(37, 23, 144));
    struct Case {
        const char* label;
        double x0, y0;  // the box's corner in points
        double scale;
        int32_t w, h;
    };
    const Case cases[] = {
        {"whole, one pixel a point", 0, 0, 1.0, 37, 23},
        {"enlarged", 0, 0, 3.0, 111, 69},
        {"reduced, fractional position", -0.37, -0.61, 0.71, 30, 20},
        {"cut by the canvas edges", 9.5, 4.25, 2.0, 40, 24},
        {"enlarged again, shifted", -3.3, -1.7, 3.0, 130, 80},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const FixedRect box{DoubleToFixed(k.x0), DoubleToFixed(k.y0), DoubleToFixed(k.x0 + k.w / k.scale),
                            DoubleToFixed(k.y0 + k.h / k.scale)};
        const std::vector<plat::Color> engine = Draw(image.get(), box, k.scale, k.w, k.h, false);
        const std::vector<plat::Color> first = Draw(image.get(), box, k.scale, k.w, k.h, true);
        const std::vector<plat::Color> copied = Draw(image.get(), box, k.scale, k.w, k.h, true);
        EXPECT_EQ(first, engine);
        EXPECT_EQ(copied, engine);
        int white = 0;
        for (plat::Color c : engine)
            white += c == plat::rgb(255, 255, 255);
        EXPECT_LT(white, static_cast<int>(engine.size())) << "the image drew";
    }

    // New data of the same size: the next paint shows it, not the kept
    // drawing of the old.
    const FixedRect box{0, 0, DoubleToFixed(37), DoubleToFixed(23)};
    const std::vector<plat::Color> before = Draw(image.get(), box, 1.0, 37, 23, true);
    SetBytes(image.get(), RandomPng(37, 23, 145));
    const std::vector<plat::Color> engine = Draw(image.get(), box, 1.0, 37, 23, false);
    EXPECT_NE(engine, before);
    EXPECT_EQ(Draw(image.get(), box, 1.0, 37, 23, true), engine);
}

}  // namespace
}  // namespace iw::placed_screen_copy_test
