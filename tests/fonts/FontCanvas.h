#pragma once
// The drawing surface of the font drawing tests: a white 32-bit bitmap under
// the drawing port, user space y up with one unit a pixel (user (x, y) is
// device (x, height - y)), the pinned font configuration, and the bitmap
// written out as a PPM image to be looked at when IW_FONT_RENDER_OUT is set.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"

namespace iw::test {

class FontCanvas {
public:
    void Open(int width, int height) {
        width_ = width;
        height_ = height;
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        PortInit();
        bitmap = plat::Bitmap::create(width, height, 32);
        dc = plat::DC::onBitmap(bitmap);
        Clear();
        CanvasContext context;
        context.dc = dc.get();
        canvas = NewMCanvasForContext(&context);
        PortPush();
        PortSetCanvas(canvas.get());
        FixedMatrix up;
        MtxSetValues(up, kFixedOne, 0, 0, -kFixedOne, 0, height * kFixedOne);
        PortSetMatrix(up);
    }
    // The caller releases its faces and families first.
    void Close() {
        PortShutdown();
        canvas.reset();
        dc.reset();
    }
    void Clear() { dc->fillRect(plat::Rect{0, 0, width_, height_}, plat::Brush::solid(plat::rgb(255, 255, 255))); }
    void SavePpm(const std::string& name) const {
        const char* dir = std::getenv("IW_FONT_RENDER_OUT");
        if (!dir)
            return;
        FILE* f = std::fopen((std::string(dir) + "/" + name + ".ppm").c_str(), "wb");
        if (!f)
            return;
        std::fprintf(f, "P6\n%d %d\n255\n", width_, height_);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const uint32_t p = bitmap.pixel(x, y);
                const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
                std::fwrite(rgb, 1, 3, f);
            }
        std::fclose(f);
    }

    plat::Bitmap bitmap;
    std::unique_ptr<plat::DC> dc;
    OPtr<MCanvas> canvas;

private:
    int width_ = 0, height_ = 0;
};

}  // namespace iw::test
