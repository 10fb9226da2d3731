#pragma once
// The raster pass of the document view's anti-aliased display mode (draw
// mode 8). BeginRasterDraw opens a pass on the port's current canvas: a
// 32-bit target of the canvas's clip-box size and a RasterSurface bound to
// it with anti-aliasing, which become the module's active pass. While it is
// open, element drawing may send its geometry also through RasterMoveTo ...
// RasterFrameRect, which feed the surface in raster units (1/32 device
// pixel) besides building the ordinary port path; EndRasterDraw renders,
// copies the rendered pixels to the canvas and closes the pass. One pass at
// a time; main thread only.
//
// A render that fails (a pool ran out, clips nested too deeply) copies
// nothing: the figures were also drawn through the port, so the canvas keeps
// their plain form rather than an incomplete picture.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Render/RasterScan.h"

namespace iw {

class RasterSurface;

// A colour word is 0xFF in the top byte, then the high bytes of blue, green
// and red (0xFFBBGGRR).
struct RasterFillRecord {
    uint32_t color = 0;
    uint32_t flags = 0;
};
struct RasterStrokeRecord {
    uint32_t flags = 0;
    uint32_t color = 0;
    int32_t width = 0;  // whole units
};

inline constexpr int32_t kRasterFillMode = 1;

// The state the raster operations read and write, and the surface they feed.
class RasterPass {
public:
    RasterPass(uint32_t* pixels, int32_t width, int32_t height);
    ~RasterPass();
    RasterPass(const RasterPass&) = delete;
    RasterPass& operator=(const RasterPass&) = delete;

    // A fill figure: figures of one use count form one element, filled
    // together by the non-zero rule.
    void BeginFill(RasterPoint start, const RasterFillRecord& fill, int32_t useCount);
    void FillLineTo(RasterPoint to);
    // A stroke of the record's width (at least one pixel), round joins and
    // caps.
    void BeginStroke(RasterPoint start, const RasterStrokeRecord& stroke);
    void StrokeLineTo(RasterPoint to);
    void EndStroke();
    // Renders what was fed into the pixels: 0, or kRasterRenderFailed (the
    // pixels are then incomplete and are not copied). Once per pass.
    int32_t Render();

    bool DrewSomething() const { return drew_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // The colour word of a pixel after Render (0 outside).
    uint32_t PixelAt(int32_t x, int32_t y) const;
    RasterSurface* Surface() const { return surface_.get(); }

    int32_t mode = kRasterFillMode;
    FixedPoint figureOrigin{0, 0};
    RasterPoint figureStart;
    FixedPoint lastPoint{0, 0};
    RasterFillRecord fill;
    RasterStrokeRecord stroke;
    int32_t useCount = 0;

private:
    uint32_t* pixels_;
    int32_t width_;
    int32_t height_;
    std::unique_ptr<RasterSurface> surface_;
    int32_t element_ = -1;
    bool stroking_ = false;
    bool drew_ = false;
    bool rendered_ = false;
    int32_t result_ = 0;
};

// What a raster pass draws into: its pixels (32 bits, top-down, blue,
// green, red and alpha bytes) are made at the first pass and kept for later
// ones.
struct RasterPassTarget {
    int32_t width = 0;
    int32_t height = 0;
    bool ownsBitmap = false;
    bool hasPixels = false;
    std::vector<uint32_t> pixels;
    std::unique_ptr<RasterPass> pass;
};

// The open pass, or null.
RasterPass* ActiveRasterPass();

// 16.16 device point to raster units, relative to the figure's first point
// so that rounding does not drift within a figure.
void RasterMapPoint(FixedPoint device, RasterPoint* out, bool firstOfFigure);
void RasterMoveTo(Fixed x, Fixed y);
// -1202 in the port's last-error word without a current point.
void RasterLineTo(Fixed x, Fixed y);
void RasterCurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3);
void RasterClosePath();
// Nothing when the user matrix turns the rectangle off the axes.
void RasterFillRect(const FixedRect& rect);
void RasterFrameRect(const FixedRect& rect);

// Whether a raster pass is open or the web mode's surface is current: the
// raster variants then feed a surface. With the web surface current they
// feed it (device pixels, in drawing order, under its open clip levels)
// rather than the pass's own target: the outlines take the paint or
// stroke record its walker set, the rectangles the port's colour and are
// composed at once.
bool RasterDrawing();
// The web surface's clip levels: push a level and collect its figures, end
// the collection, pop the level, and return to the plain or clipped mode.
void RasterPushClip();
void RasterEndClip();
void RasterPopClip();
void RasterResetMode();

// A pass whose pixels cannot be made is open but inert (its figures show
// only through the port); a copy that cannot get its bitmap copies nothing.
void BeginRasterDraw(RasterPassTarget* target);
// Tests: the nth pixel buffer passes make from now on (1 a pass's target,
// then the bitmap EndRasterDraw copies through) is refused; 0 none.
void SetRasterPassBufferFailureForTesting(int32_t nth);
// Renders, copies the rectangle (user units) of the rendered pixels to the
// canvas when anything was drawn and the render succeeded, and closes the
// pass.
void EndRasterDraw(RasterPassTarget* target, const FixedRect& rect);

}  // namespace iw
