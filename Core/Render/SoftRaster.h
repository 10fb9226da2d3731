#pragma once
// Software-raster drawing: the raster pass of the document view's web mode
// (draw mode 8). BeginRasterDraw opens a pass on the port's current canvas
// with a software rasteriser that becomes the module's active rasteriser;
// while it is open, the element drawing sends its geometry also through
// RasterMoveTo ... RasterFrameRect, which feed the rasteriser in raster
// units (1/32 device pixel) besides building the ordinary port path;
// EndRasterDraw renders, copies the rasterised pixels to the canvas and
// closes the pass. One pass at a time; main thread only.
//
// SoftRasterizer here is the plain scanline filler that stands in for the
// raster-image subsystem's renderer (anti-aliasing, images and gradients
// come with it); RasterPassTarget holds the pass's rasteriser.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Render/RasterScan.h"

namespace iw {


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

class SoftRasterizer {
public:
    SoftRasterizer(int32_t width, int32_t height);

    void Clear(uint32_t color);
    void SetTransform(const FixedMatrix& matrix, Fixed scaleX, Fixed scaleY);
    // A fill figure: contours of one fill record make one shape, filled by
    // the non-zero rule when the next shape begins or at Render.
    void BeginFill(RasterPoint start, const RasterFillRecord& fill, int32_t useCount);
    void FillLineTo(RasterPoint to);
    // A stroke: each segment painted as a band of the record's width (at
    // least one pixel).
    void BeginStroke(RasterPoint start, const RasterStrokeRecord& stroke);
    void StrokeLineTo(RasterPoint to);
    void EndStroke();
    // Paints everything pending.
    void Render();

    bool DrewSomething() const { return drew_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // The colour word of a pixel (after Render).
    uint32_t PixelAt(int32_t x, int32_t y) const;

    // The state the raster operations read and write.
    int32_t mode = kRasterFillMode;
    FixedPoint figureOrigin{0, 0};
    RasterPoint figureStart;
    FixedPoint lastPoint{0, 0};
    RasterFillRecord fill;
    RasterStrokeRecord stroke;
    int32_t useCount = 0;

private:
    void FlushShape();
    void FillPolygons(const std::vector<std::vector<RasterPoint>>& contours, uint32_t color);

    int32_t width_;
    int32_t height_;
    std::vector<uint32_t> pixels_;
    FixedMatrix matrix_ = kIdentityMatrix;
    std::vector<std::vector<RasterPoint>> shape_;
    uint32_t shapeColor_ = 0;
    int32_t shapeUse_ = -1;
    RasterPoint strokeLast_;
    bool stroking_ = false;
    bool drew_ = false;
};

// What a raster pass draws into: its pixels are made at the first pass.
struct RasterPassTarget {
    int32_t width = 0;
    int32_t height = 0;
    bool ownsBitmap = false;
    bool hasPixels = false;
    std::unique_ptr<SoftRasterizer> rasterizer;
};

// The rasteriser of the open pass, or null.
SoftRasterizer* ActiveRasterizer();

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

void BeginRasterDraw(RasterPassTarget* target);
// Renders, copies the rectangle (user units) of the rasterised pixels to the
// canvas when anything was drawn, and closes the pass.
void EndRasterDraw(RasterPassTarget* target, const FixedRect& rect);

}  // namespace iw
