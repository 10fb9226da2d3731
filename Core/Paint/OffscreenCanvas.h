#pragma once
// OffscreenCanvas: a canvas that draws into a bitmap held by its own memory
// device context. The document views keep two as redraw buffers; previews,
// the clipboard and temporary images draw elements into them. Besides what
// every canvas does it makes its bitmap, warps the bitmap through a matrix,
// filters its pixels through the lens colour effects and selects the
// application palette. Colour bitmaps are the offscreen bitmaps of
// DIBBuffer.h (the display's layout); the warp copies through its
// parallelogram copy.

#include <cstdint>
#include <memory>

#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DIBBuffer.h"
#include "platform/gfx.h"

namespace iw {

// Bounds of the warp: the result stays within this many pixels, at a
// power-of-two factor between 1/32 and 4.0.
inline constexpr int32_t kWarpMaxPixels = 512;
inline constexpr Fixed kWarpMinFactor = kFixedOne / 32;
inline constexpr Fixed kWarpMaxFactor = 4 * kFixedOne;

// The bitmap of a canvas cannot be made.
inline constexpr int32_t kErrNoBitmap = err::kFirstAllocFailure;

class OffscreenCanvas : public MCanvas {
    IW_OBJECT_CLASS(OffscreenCanvas, classid::kOffscreenCanvas)
public:
    OffscreenCanvas();
    ~OffscreenCanvas() override;

    // Each creation operation answers the canvas that holds the result: this
    // one, or (CreateOnDC) another object.
    virtual MCanvas* CreateForSize(int32_t classId, int32_t width, int32_t height, bool reference);
    virtual MCanvas* CreateLike(int32_t classId, MCanvas* reference);
    // A plain MCanvas on a memory device context that already holds a
    // bitmap (not owned); -108 without one.
    virtual MCanvas* CreateOnDC(int32_t classId, plat::DC* dc);
    // A bitmap of the rectangle's size in whole pixels, monochrome when
    // depth < 2, else like the display; filled white.
    virtual MCanvas* CreateForRect(int32_t classId, Fixed originX, Fixed originY, Fixed scaleX, Fixed scaleY,
                                   const FixedRect& rect, int16_t depth);
    // A new canvas with this canvas's bitmap transformed by the matrix.
    virtual OffscreenCanvas* Warp(const FixedMatrix& matrix);
    // Every pixel through the lens colour effects.
    virtual void ApplyLens();
    virtual void RestorePalette();
    virtual void SelectAppPalette();

    // The canvas's own bitmap (selected into its device context).
    const plat::Bitmap& GetBitmap() const;
    // The offscreen bitmap record a colour bitmap is made with (the
    // display's layout and its information block); empty for a monochrome
    // canvas.
    const DIBBuffer& GetDIBBuffer() const { return dib_; }
    // The factor the last Warp of this canvas chose.
    Fixed GetLastWarpFactor() const { return lastWarpFactor_; }

private:
    void MakeBitmap(int32_t width, int32_t height, bool reference, MCanvas* referenceCanvas, bool monochrome);
    void ReleaseBitmap();

    DIBBuffer dib_;
    plat::Bitmap priorBitmap_;
    plat::Palette savedPalette_;
    bool paletteSaved_ = false;
    std::unique_ptr<plat::DC> memoryDc_;
    Fixed lastWarpFactor_ = 0;
};

// Factories: -108 when the canvas cannot be made; -1100 from the bitmap.
OffscreenCanvas* NewOffscreenForSize(int32_t width, int32_t height, bool reference);
OffscreenCanvas* NewOffscreenLike(MCanvas* canvas);
MCanvas* NewCanvasOnDC(plat::DC* dc);
OffscreenCanvas* NewOffscreenCanvas(FixedPoint origin, FixedPoint scale, const FixedRect& rect, int16_t depth);

}  // namespace iw
