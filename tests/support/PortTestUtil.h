#pragma once
// A drawing port bound to a canvas on a white 32-bit bitmap, and pixel
// helpers for the port tests.

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "support/FixedLiterals.h"

#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "platform/gfx.h"

namespace iw::test {

using testlit::F;

// A fresh runtime with the drawing port started; the port is shut down and
// the runtime reset after the test.
class PortRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
    }
    void TearDown() override {
        PortShutdown();
        Runtime::Get().Reset();
    }
};

class PortCanvasTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 200;

    void SetUp() override {
        Runtime::Get().Reset();
        PortInit();
        bitmap = plat::Bitmap::create(kWidth, kHeight, 32);
        dc = plat::DC::onBitmap(bitmap);
        Clear();
        CanvasContext context;
        context.dc = dc.get();
        canvas = NewMCanvasForContext(&context);
        PortPush();
        PortSetCanvas(canvas.get());
    }
    void TearDown() override {
        PortShutdown();
        canvas.reset();
        dc.reset();
        Runtime::Get().Reset();
    }

    void Clear() { dc->fillRect(plat::Rect{0, 0, kWidth, kHeight}, plat::Brush::solid(plat::rgb(255, 255, 255))); }
    // Device pixels as user coordinates (y down).
    void UseDeviceSpace() { PortSetMatrix(kIdentityMatrix); }
    plat::Color Pixel(int x, int y) const { return bitmap.pixel(x, y) & 0xFFFFFF; }
    bool Painted(int x, int y) const { return Pixel(x, y) != plat::rgb(255, 255, 255); }
    int CountPainted() const {
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                n += Painted(x, y);
        return n;
    }
    std::set<int> PaintedRows() const {
        std::set<int> rows;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (Painted(x, y))
                    rows.insert(y);
        return rows;
    }
    // The bounds of the painted pixels (left, top, right, bottom exclusive).
    plat::Rect PaintedBox() const {
        plat::Rect r{kWidth, kHeight, -1, -1};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (Painted(x, y)) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return r;
    }

    plat::Bitmap bitmap;
    std::unique_ptr<plat::DC> dc;
    OPtr<MCanvas> canvas;
};

}  // namespace iw::test
