/*
 * Paints port operations in software into a 32-bit pixel buffer while a raster pass is open, then
 * copies the touched area to the canvas. BeginRasterDraw makes a rasterizer and publishes it as
 * the active one; the move, line, curve and rectangle operations look it up, map user points to
 * device and then raster units, and feed it fills or strokes. Fills are gathered and painted on a
 * flush, whereas strokes are painted segment by segment. EndRasterDraw flushes, copies and closes
 * the pass. With no pass open, the move, line and curve operations still reach the port path.
 */
#include "Core/Render/SoftRaster.h"

#include <algorithm>
#include <cmath>

#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "platform/gfx.h"

namespace iw {

namespace softraster_detail {

struct RasterPassState : RuntimeState {
    // Not owned: the pass target holds the rasterizer. It is null outside a pass, so each raster
    // operation tests it before drawing.
    SoftRasterizer* active = nullptr;
};

RasterPassState& TheRasterPassState() { return Runtime::Get().State<RasterPassState>(); }

// Raster units are 1/32 pixel: 16.16 values divided by 2048, rounded.
int32_t ToRaster(int64_t v) { return static_cast<int32_t>(((v >> 10) + 1) >> 1); }

// Packs the 16-bit colour components as opaque 0xFFBBGGRR by keeping their high bytes; color[0]
// lands in the lowest byte. With no frame the result is opaque black.
uint32_t PortColorWord() {
    const PortFrame* f = PortCurrentFrame();
    if (!f)
        return 0xFF000000u;
    return 0xFF000000u | (uint32_t{static_cast<uint16_t>(f->color[2] >> 8)} << 16) |
           (uint32_t{static_cast<uint16_t>(f->color[1] >> 8)} << 8) | (f->color[0] >> 8);
}

bool FrameHasPath() {
    const PortFrame* f = PortCurrentFrame();
    return f && f->path;
}

FixedPoint ToDevice(Fixed x, Fixed y) {
    const PortFrame* f = PortCurrentFrame();
    return f ? MtxTransformPoint(f->userMatrix, x, y) : FixedPoint{x, y};
}

void LineTo(SoftRasterizer* r, RasterPoint p) {
    if (r->mode == kRasterFillMode)
        r->FillLineTo(p);
    else
        r->StrokeLineTo(p);
}

// Whether the user matrix keeps rectangles axis-aligned.
bool AxisAligned() {
    // The zero tests are exact. Either the off-diagonal pair is zero (scaling, flips) or the
    // diagonal pair is (quarter turns); a slight rotation already fails both.
    const PortFrame* f = PortCurrentFrame();
    if (!f)
        return true;
    const FixedMatrix& m = f->userMatrix;
    double v[6];
    MatrixGetDoubleValues(m, v);
    return (v[1] == 0 && v[2] == 0) || (v[0] == 0 && v[3] == 0);
}

// The four corners of the rectangle in raster units, the first starting a
// figure.
void MapCorners(const FixedRect& rect, RasterPoint out[4]) {
    // This corner has to be mapped first, because it sets the figure origin that the other three
    // are rounded against.
    RasterMapPoint(ToDevice(rect.x0, rect.y0), &out[0], true);
    RasterMapPoint(ToDevice(rect.x0, rect.y1), &out[1], false);
    RasterMapPoint(ToDevice(rect.x1, rect.y1), &out[2], false);
    RasterMapPoint(ToDevice(rect.x1, rect.y0), &out[3], false);
}

}  // namespace softraster_detail

// --- SoftRasterizer

SoftRasterizer::SoftRasterizer(int32_t width, int32_t height)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0xFFFFFFFFu) {}

// Leaves drew_ alone, so a cleared background does not count as something drawn.
void SoftRasterizer::Clear(uint32_t color) { std::fill(pixels_.begin(), pixels_.end(), color); }

void SoftRasterizer::SetTransform(const FixedMatrix& matrix, Fixed, Fixed) { matrix_ = matrix; }

// Figures with the same colour and use number collect into one shape and share one winding count.
// An inner figure running opposite to the outer one therefore sums to 1 - 1 = 0 and stays a hole.
// A change of either value paints the pending shape first.
void SoftRasterizer::BeginFill(RasterPoint start, const RasterFillRecord& record, int32_t use) {
    if (!shape_.empty() && (record.color != shapeColor_ || use != shapeUse_))
        FlushShape();
    shapeColor_ = record.color;
    shapeUse_ = use;
    shape_.push_back({start});
}

void SoftRasterizer::FillLineTo(RasterPoint to) {
    if (shape_.empty())
        shape_.push_back({to});
    else
        shape_.back().push_back(to);
}

void SoftRasterizer::BeginStroke(RasterPoint start, const RasterStrokeRecord& record) {
    // Strokes go straight into the pixels, so pending fills have to be painted now to stay
    // underneath.
    FlushShape();
    stroke = record;
    strokeLast_ = start;
    stroking_ = true;
}

void SoftRasterizer::StrokeLineTo(RasterPoint to) {
    if (!stroking_)
        return;
    // The segment as a band: the width in raster units, at least a pixel.
    const double w = std::max(32.0, stroke.width * 32.0) / 2;
    // n is the half width across the segment and e the half width along it, so the band reaches
    // past both ends and neighbouring segments overlap at their joint. A one pixel stroke from (0,
    // 0) to (320, 0) has w = 16 and spans x -16 to 336 and y -16 to 16. A zero-length segment has
    // no direction, so fixed axes are used and it becomes a square dot.
    const double dx = to.x - strokeLast_.x;
    const double dy = to.y - strokeLast_.y;
    const double length = std::hypot(dx, dy);
    const double nx = length > 0 ? -dy / length * w : 0;
    const double ny = length > 0 ? dx / length * w : w;
    const double ex = length > 0 ? dx / length * w : w;
    const double ey = length > 0 ? dy / length * w : 0;
    auto at = [](double x, double y) { return RasterPoint{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))}; };
    std::vector<std::vector<RasterPoint>> band{{at(strokeLast_.x - ex + nx, strokeLast_.y - ey + ny),
                                                at(to.x + ex + nx, to.y + ey + ny), at(to.x + ex - nx, to.y + ey - ny),
                                                at(strokeLast_.x - ex - nx, strokeLast_.y - ey - ny)}};
    FillPolygons(band, stroke.color);
    strokeLast_ = to;
}

void SoftRasterizer::EndStroke() { stroking_ = false; }

void SoftRasterizer::Render() { FlushShape(); }

// Outside the buffer the answer is 0, which differs from the opaque words that clearing and port
// colours produce.
uint32_t SoftRasterizer::PixelAt(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void SoftRasterizer::FlushShape() {
    if (!shape_.empty())
        FillPolygons(shape_, shapeColor_);
    shape_.clear();
}

// Scanline fill with the non-zero winding rule: each row collects its edge crossings, sorts them
// by x and paints the spans where the running winding is not zero. Contours need no closing point,
// since the last point is joined to the first. Pixels are overwritten, not blended.
void SoftRasterizer::FillPolygons(const std::vector<std::vector<RasterPoint>>& contours, uint32_t color) {
    struct Crossing {
        double x;
        int winding;
    };
    std::vector<Crossing> crossings;
    for (int32_t y = 0; y < height_; ++y) {
        const double sy = y * 32.0 + 16.0;  // the pixel centre
        crossings.clear();
        for (const auto& contour : contours) {
            const size_t n = contour.size();
            for (size_t i = 0; i < n && n > 1; ++i) {
                const RasterPoint a = contour[i];
                const RasterPoint b = contour[(i + 1) % n];
                // An end exactly on the sample line counts as one side only, so a vertex shared by
                // two edges is not crossed twice. Horizontal edges are skipped too, which keeps
                // the division below from dividing by zero.
                if ((a.y <= sy) == (b.y <= sy))
                    continue;
                const double t = (sy - a.y) / static_cast<double>(b.y - a.y);
                crossings.push_back({a.x + t * (b.x - a.x), b.y > a.y ? 1 : -1});
            }
        }
        if (crossings.empty())
            continue;
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].winding;
            if (winding == 0)
                continue;
            // Pixels whose centre lies in the span.
            const int32_t from = std::max(0, static_cast<int32_t>(std::ceil((crossings[i].x - 16.0) / 32.0)));
            // A centre on the left crossing is painted and one on the right crossing is not, so
            // abutting shapes do not both paint it. Crossings at 32 and 96 give from = ceil(0.5) =
            // 1 and to = ceil(2.5) - 1 = 2. The limits to 0 and width_ - 1 keep the writes inside
            // the row.
            const int32_t to = std::min(width_ - 1, static_cast<int32_t>(std::ceil((crossings[i + 1].x - 16.0) / 32.0)) - 1);
            for (int32_t x = from; x <= to; ++x) {
                pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = color;
                drew_ = true;
            }
        }
    }
}

// --- The raster operations

SoftRasterizer* ActiveRasterizer() { return softraster_detail::TheRasterPassState().active; }

// Rounds the first point of a figure on its own and later points relative to it, so a figure keeps
// its size wherever it starts. With an origin at 1000 (raster 0), a point 66000 further on becomes
// 32, while rounding 67000 directly would give 33. A figure's first point must therefore be mapped
// before its others.
void RasterMapPoint(FixedPoint device, RasterPoint* out, bool firstOfFigure) {
    SoftRasterizer* r = ActiveRasterizer();
    RasterPoint p;
    if (firstOfFigure || !r) {
        p = RasterPoint{softraster_detail::ToRaster(device.x), softraster_detail::ToRaster(device.y)};
        if (r) {
            r->figureOrigin = device;
            r->figureStart = p;
        }
    } else {
        p.x = softraster_detail::ToRaster(int64_t{device.x} + int64_t{r->figureStart.x} * 2048 - r->figureOrigin.x);
        p.y = softraster_detail::ToRaster(int64_t{device.y} + int64_t{r->figureStart.y} * 2048 - r->figureOrigin.y);
    }
    if (r)
        r->lastPoint = device;
    if (out)
        *out = p;
}

void RasterMoveTo(Fixed x, Fixed y) {
    SoftRasterizer* r = ActiveRasterizer();
    if (r && softraster_detail::FrameHasPath()) {
        RasterPoint p;
        RasterMapPoint(softraster_detail::ToDevice(x, y), &p, true);
        if (r->mode == kRasterFillMode) {
            r->fill.color = softraster_detail::PortColorWord();
            // The use number is not advanced here, so successive subpaths of one colour join the
            // same shape and can cut holes in each other.
            r->BeginFill(p, r->fill, r->useCount);
        } else {
            r->stroke.color = softraster_detail::PortColorWord();
            r->BeginStroke(p, r->stroke);
        }
    }
    PortMoveTo(x, y);
}

void RasterLineTo(Fixed x, Fixed y) {
    const PortFrame* f = PortCurrentFrame();
    // Without a current point the error is recorded and neither the raster nor the port path gets
    // the line.
    if (!f || (f->flags & kPortNoCurrentPoint)) {
        PortLastError() = -1202;
        return;
    }
    if (SoftRasterizer* r = ActiveRasterizer()) {
        RasterPoint p;
        RasterMapPoint(softraster_detail::ToDevice(x, y), &p, false);
        softraster_detail::LineTo(r, p);
    }
    PortLineTo(x, y);
}

void RasterCurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3) {
    const PortFrame* f = PortCurrentFrame();
    if (!f || (f->flags & kPortNoCurrentPoint)) {
        PortLastError() = -1202;
        return;
    }
    SoftRasterizer* r = ActiveRasterizer();
    if (r && f->path) {
        FixedPoint start;
        PortGetCurrentPoint(start);
        // Line pieces of the curve: at most 32, fewer for short curves (a
        // piece of about 64 units of the user space).
        const double px[4] = {FixedToDouble(start.x), FixedToDouble(x1), FixedToDouble(x2), FixedToDouble(x3)};
        const double py[4] = {FixedToDouble(start.y), FixedToDouble(y1), FixedToDouble(y2), FixedToDouble(y3)};
        const FixedPoint d0 = softraster_detail::ToDevice(start.x, start.y);
        const FixedPoint d3 = softraster_detail::ToDevice(x3, y3);
        const double reach = std::hypot(FixedToDouble(d3.x - d0.x), FixedToDouble(d3.y - d0.y)) +
                             std::hypot(px[1] - px[0], py[1] - py[0]) + std::hypot(px[2] - px[3], py[2] - py[3]);
        // One piece for every two units of reach: a chord of 10 with control arms of 4 and 4 gives
        // 18 / 2 = 9 pieces, and a reach of 64 or more gives the full 32.
        const int pieces = std::clamp(static_cast<int>(reach / 2.0), 1, 32);
        RasterPoint previous;
        // Mapped as a later point, not a first one, so the figure keeps its origin; a first-point
        // mapping would move it to the start of the curve.
        RasterMapPoint(d0, &previous, false);
        for (int i = 1; i <= pieces; ++i) {
            const double t = static_cast<double>(i) / pieces;
            const double u = 1 - t;
            const double bx = u * u * u * px[0] + 3 * u * u * t * px[1] + 3 * u * t * t * px[2] + t * t * t * px[3];
            const double by = u * u * u * py[0] + 3 * u * u * t * py[1] + 3 * u * t * t * py[2] + t * t * t * py[3];
            RasterPoint p;
            RasterMapPoint(softraster_detail::ToDevice(DoubleToFixed(bx), DoubleToFixed(by)), &p, false);
            // Pieces that end on the same raster point as the one before add nothing to a fill,
            // and in a stroke each would paint another square dot.
            if (p.x == previous.x && p.y == previous.y)
                continue;
            softraster_detail::LineTo(r, p);
            previous = p;
        }
        r->lastPoint = d3;
    }
    PortCurveTo(x1, y1, x2, y2, x3, y3);
}

void RasterClosePath() {
    SoftRasterizer* r = ActiveRasterizer();
    const PortFrame* f = PortCurrentFrame();
    if (!r || !f || !f->path || (f->flags & kPortNoCurrentPoint))
        return;
    if (r->mode == kRasterFillMode)
        r->FillLineTo(r->figureStart);
    else
        r->EndStroke();
}

void RasterFillRect(const FixedRect& rect) {
    SoftRasterizer* r = ActiveRasterizer();
    if (!r || !softraster_detail::AxisAligned())
        return;
    RasterPoint c[4];
    softraster_detail::MapCorners(rect, c);
    r->fill = RasterFillRecord{};
    r->fill.color = softraster_detail::PortColorWord();
    // A new use number makes BeginFill flush earlier figures, so the rectangle never shares a
    // winding count with them and cannot cancel against an overlapping one.
    ++r->useCount;
    r->BeginFill(c[0], r->fill, r->useCount);
    r->FillLineTo(c[1]);
    r->FillLineTo(c[2]);
    r->FillLineTo(c[3]);
    r->FillLineTo(c[0]);
    r->FillLineTo(r->figureStart);
}

void RasterFrameRect(const FixedRect& rect) {
    SoftRasterizer* r = ActiveRasterizer();
    if (!r || !softraster_detail::AxisAligned())
        return;
    RasterPoint c[4];
    softraster_detail::MapCorners(rect, c);
    const PortFrame* f = PortCurrentFrame();
    r->stroke.flags = 0;
    // Rounds the 16.16 line width to whole pixels: 1.5 becomes 2, and 0.4 becomes 0, which
    // StrokeLineTo widens to one pixel.
    r->stroke.width = f ? static_cast<int32_t>((int64_t{f->lineWidth} + 0x8000) >> 16) : 1;
    r->stroke.color = softraster_detail::PortColorWord();
    ++r->useCount;
    r->BeginStroke(c[0], r->stroke);
    r->StrokeLineTo(c[1]);
    r->StrokeLineTo(c[2]);
    r->StrokeLineTo(c[3]);
    r->StrokeLineTo(c[0]);
    r->EndStroke();
}

void BeginRasterDraw(RasterPassTarget* target) {
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!target || !dc)
        return;
    plat::Rect clip;
    dc->clipBox(clip);
    // Sized by the right and bottom edges, not the extent of the clip box, so buffer coordinates
    // equal device coordinates from (0, 0).
    const int32_t width = std::max(0, clip.right);
    const int32_t height = std::max(0, clip.bottom);
    // A target that already has pixels keeps its earlier size, even if the clip box has changed
    // since.
    if (!target->hasPixels) {
        target->ownsBitmap = true;
        target->width = width;
        target->height = height;
        target->hasPixels = true;
    }
    target->rasterizer = std::make_unique<SoftRasterizer>(target->width, target->height);
    target->rasterizer->Clear(0xFFFFFFFFu);
    softraster_detail::TheRasterPassState().active = target->rasterizer.get();
    if (const PortFrame* f = PortCurrentFrame())
        target->rasterizer->SetTransform(f->userMatrix, kFixedOne / 8, kFixedOne / 8);
}

void EndRasterDraw(RasterPassTarget* target, const FixedRect& rect) {
    if (!target)
        return;
    SoftRasterizer* r = target->rasterizer.get();
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (r && dc) {
        // The last fill may still be pending, so it has to be painted before asking whether
        // anything was drawn.
        r->Render();
        if (r->DrewSomething()) {
            FixedPoint a;
            FixedPoint b;
            PortTransformPoint(rect.x0, rect.y0, a);
            PortTransformPoint(rect.x1, rect.y1, b);
            auto round = [](Fixed v) { return static_cast<int32_t>((int64_t{v} + 0x8000) >> 16); };
            // The minimum and maximum put the corners in order when the matrix flips an axis, and
            // the limits keep the copy inside the buffer.
            int32_t left = std::max(0, std::min(round(a.x), round(b.x)));
            int32_t top = std::max(0, std::min(round(a.y), round(b.y)));
            int32_t right = std::min(r->Width(), std::max(round(a.x), round(b.x)));
            int32_t bottom = std::min(r->Height(), std::max(round(a.y), round(b.y)));
            if (left < right && top < bottom) {
                plat::Bitmap pixels = plat::Bitmap::create(r->Width(), r->Height(), 32);
                for (int32_t y = top; y < bottom; ++y)
                    for (int32_t x = left; x < right; ++x) {
                        const uint32_t word = r->PixelAt(x, y);
                        // 0xFFBBGGRR to the bitmap's 0x00RRGGBB.
                        pixels.setPixelValue(x, y, ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF));
                    }
                std::unique_ptr<plat::DC> source = plat::DC::onBitmap(pixels);
                // A plain copy: pixels of the rectangle that nothing painted arrive white, the
                // colour the buffer was cleared to.
                dc->bitBlt(plat::Rect{left, top, right, bottom}, source.get(), plat::Point{left, top}, plat::SRCCOPY);
            }
        }
    }
    // Cleared before the rasterizer is destroyed, so the shared pointer does not outlive it. This
    // also happens when there is no canvas to copy to.
    softraster_detail::TheRasterPassState().active = nullptr;
    target->rasterizer.reset();
}

}  // namespace iw
