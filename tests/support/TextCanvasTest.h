#pragma once
// Text drawn on the bundled faces: a fresh runtime with the test font
// configuration and the drawing port, and a white 32-bit bitmap whose port
// maps page points (y up, origin at the bitmap's bottom left) one to one onto
// pixels.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "support/FixedLiterals.h"
#include "text/content/TextTags.h"
#include "text/content/TextTagIds.h"

namespace iw::test {

class TextCanvasTest : public ::testing::Test {
protected:
    TextCanvasTest(int width, int height) : canvasWidth_(width), canvasHeight_(height) {}

    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        PortInit();
    }
    void TearDown() override {
        PortPopAll();
        PortShutdown();
        canvas.reset();
        dc.reset();
        Runtime::Get().Reset();
    }

    // Text attributes of DejaVu Sans at the size, aligned left.
    static OPtr<VDict> DejaVuTags(Fixed size) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, size));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        return tags;
    }

    // A fresh white bitmap with the port pushed onto its canvas.
    void Canvas() {
        canvas.reset();
        dc.reset();
        bitmap = plat::Bitmap::create(canvasWidth_, canvasHeight_, 32);
        dc = plat::DC::onBitmap(bitmap);
        dc->fillRect(plat::Rect{0, 0, canvasWidth_, canvasHeight_}, plat::Brush::solid(plat::rgb(255, 255, 255)));
        CanvasContext context;
        context.dc = dc.get();
        canvas = NewMCanvasForContext(&context);
        PortPush();
        PortSetCanvas(canvas.get());
        FixedMatrix m{};
        MtxSetValues(m, kFixedOne, 0, 0, -kFixedOne, 0, testlit::F(canvasHeight_));
        PortSetMatrix(m);
    }
    // The bitmap's pixels row by row, without their alpha.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> out;
        out.reserve(size_t(canvasWidth_) * size_t(canvasHeight_));
        for (int y = 0; y < canvasHeight_; ++y)
            for (int x = 0; x < canvasWidth_; ++x)
                out.push_back(bitmap.pixel(x, y) & 0xFFFFFF);
        return out;
    }

    plat::Bitmap bitmap;
    std::unique_ptr<plat::DC> dc;
    OPtr<MCanvas> canvas;

private:
    int canvasWidth_;
    int canvasHeight_;
};

}  // namespace iw::test
