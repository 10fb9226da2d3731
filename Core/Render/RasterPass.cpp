/*
 * Sends drawing geometry to an anti-aliased surface while the ordinary port path is built
 * alongside it. BeginRasterDraw makes a pixel buffer and an active RasterPass, the Raster
 * operations map user coordinates through the port's matrix and feed that pass, and EndRasterDraw
 * renders, copies a rectangle to the canvas and clears the active pointer. When an unbound
 * RasterSurface is current, the operations feed it in device pixels instead, and it takes
 * precedence over the pass. The operations share the figure origin, mode, use count and records of
 * the active pass, so a figure has to begin with a move before lines or curves follow.
 */
#include "Core/Render/RasterPass.h"

#include <algorithm>
#include <new>
#include <cmath>

#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/RasterSurface.h"
#include "platform/gfx.h"

namespace iw {

namespace rasterpass_detail {

// Holds a plain pointer to the open pass. The RasterPassTarget owns the object, so the pointer
// must be cleared before the target drops its pass.
struct RasterPassState : RuntimeState {
    RasterPass* active = nullptr;
};

RasterPassState& TheRasterPassState() { return Runtime::Get().State<RasterPassState>(); }

// Raster units are 1/32 pixel: 16.16 values divided by 2048, rounded.
int32_t ToRaster(int64_t v) { return static_cast<int32_t>(((v >> 10) + 1) >> 1); }

// Keeps the high byte of each 16-bit component, with component 2 landing in bits 16 to 23 and
// component 0 in the low byte: {0x1234, 0x5678, 0x9ABC} gives 0xFF9A5612. Without a frame the
// colour is opaque black.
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

// Without a port frame there is no user matrix, and the point passes through unchanged.
FixedPoint ToDevice(Fixed x, Fixed y) {
    const PortFrame* f = PortCurrentFrame();
    return f ? MtxTransformPoint(f->userMatrix, x, y) : FixedPoint{x, y};
}

// The mode decides which kind of figure is continued; it must be the same mode that RasterMoveTo
// saw when it began the figure.
void LineTo(RasterPass* r, RasterPoint p) {
    if (r->mode == kRasterFillMode)
        r->FillLineTo(p);
    else
        r->StrokeLineTo(p);
}

// Whether the user matrix keeps rectangles axis-aligned.
bool AxisAligned() {
    const PortFrame* f = PortCurrentFrame();
    if (!f)
        return true;
    const FixedMatrix& m = f->userMatrix;
    double v[6];
    MatrixGetDoubleValues(m, v);
    // The first case is scaling or mirroring without rotation, the second a quarter turn, where x
    // and y trade places. Either way the edges stay horizontal and vertical.
    return (v[1] == 0 && v[2] == 0) || (v[0] == 0 && v[3] == 0);
}

// The four corners of the rectangle in raster units, the first starting a
// figure.
void MapCorners(const FixedRect& rect, RasterPoint out[4]) {
    // This corner has to be mapped first: with a pass open it stores the figure's origin, and the
    // other three are rounded relative to it.
    RasterMapPoint(ToDevice(rect.x0, rect.y0), &out[0], true);
    RasterMapPoint(ToDevice(rect.x0, rect.y1), &out[1], false);
    RasterMapPoint(ToDevice(rect.x1, rect.y1), &out[2], false);
    RasterMapPoint(ToDevice(rect.x1, rect.y0), &out[3], false);
}

// The web mode's surface, when one is current: the walker's figures and
// the raster variants' outlines meet in it, in drawing order.
RasterSurface* WebSurface() {
    // A bound surface is passed over here, so callers then fall back to the active pass.
    RasterSurface* s = CurrentRasterSurface();
    return s && !s->IsBound() ? s : nullptr;
}

RasterSurface::Point DevicePoint(FixedPoint d) { return {FixedToDouble(d.x), FixedToDouble(d.y)}; }

// The last point fed to the web surface (the start of the next curve).
RasterSurface::Point& WebLast() {
    // One value shared by all callers. The web branches of the move, line and curve operations
    // each update it, because WebCurve needs a start point in device pixels.
    static RasterSurface::Point last{0, 0};
    return last;
}

// The curve as line pieces of about two pixels (at most 256), the first
// point already fed.
void WebCurve(RasterSurface& s, RasterSurface::Point p0, RasterSurface::Point p1, RasterSurface::Point p2,
              RasterSurface::Point p3) {
    // The length of the control polygon is never shorter than the curve, so it serves as a cheap
    // upper estimate of the curve's length.
    const double reach =
        std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) + std::hypot(p3.x - p2.x, p3.y - p2.y);
    // A reach of 100 pixels gives 50 pieces, and a degenerate curve still gets one. The finite
    // test comes first because converting an infinity or NaN to int is undefined.
    const int pieces = std::isfinite(reach) ? std::clamp(static_cast<int>(reach / 2.0), 1, 256) : 1;
    for (int i = 1; i <= pieces; ++i) {
        const double t = static_cast<double>(i) / pieces;
        const double u = 1 - t;
        // Bernstein weights of the cubic. In the last round t is exactly 1, so a, b and c vanish
        // and the final piece ends on p3 itself.
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        s.LineTo(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y);
    }
}

// A rectangle as one closed figure of the web surface, filled or framed in
// the port's colour and composed at once (or, while a clip is collected,
// added to it). The walker's records are left as they were.
void WebRect(RasterSurface& s, const FixedRect& rect, bool frame) {
    const RasterPaintRecord paint = s.paint;
    const RasterStrokeRecordWide stroke = s.stroke;
    const bool feedsStroke = s.FeedsStroke();
    const bool evenOdd = s.evenOdd;
    // Ends the walker's pending shape while its own records are still in place; the colour and
    // stroke set below must apply to the rectangle alone.
    s.EndShape();
    const uint32_t color = PortColorWord();
    if (frame) {
        const PortFrame* f = PortCurrentFrame();
        // The 16.16 line width is rounded to whole pixels and kept at 1 or more: 1.5 becomes 2,
        // while 0.25 rounds to 0 and is raised to 1. The 64-bit sum keeps a large width from
        // overflowing.
        s.stroke = RasterStrokeRecordWide{f ? std::max(1, static_cast<int32_t>((int64_t{f->lineWidth} + 0x8000) >> 16)) : 1,
                                          color};
        s.FeedStroke();
    } else {
        s.paint = RasterPaintRecord{};
        s.paint.color = color;
        s.FeedPaint();
    }
    // The corners run around the outline in order, so joining neighbours never crosses the
    // rectangle.
    const RasterSurface::Point c[4] = {DevicePoint(ToDevice(rect.x0, rect.y0)), DevicePoint(ToDevice(rect.x0, rect.y1)),
                                       DevicePoint(ToDevice(rect.x1, rect.y1)), DevicePoint(ToDevice(rect.x1, rect.y0))};
    s.MoveTo(c[0].x, c[0].y);
    for (int i = 1; i < 4; ++i)
        s.LineTo(c[i].x, c[i].y);
    s.ClosePath();
    s.evenOdd = false;
    ++s.pathCounter;
    s.EndShape();
    // While a clip is being collected the rectangle belongs to the clip, so nothing is composed
    // yet.
    if (s.mode != kRasterModeCollecting)
        s.Flush();
    s.paint = paint;
    s.stroke = stroke;
    s.evenOdd = evenOdd;
    // Restoring the records alone is not enough: the one the walker had selected, stroke or paint,
    // is fed again so that its next figure uses it.
    if (feedsStroke)
        s.FeedStroke();
    else
        s.FeedPaint();
}

}  // namespace rasterpass_detail

// --- RasterPass

RasterPass::RasterPass(uint32_t* pixels, int32_t width, int32_t height)
    : pixels_(pixels), width_(std::max(0, width)), height_(std::max(0, height)) {
    // With null pixels or an empty size surface_ stays null. Every feeding method then does
    // nothing and Render reports failure.
    if (pixels_ && width_ > 0 && height_ > 0) {
        RasterTarget target;
        target.format = kRasterFormat32;
        target.bits = reinterpret_cast<uint8_t*>(pixels_);
        target.rowBytes = width_ * 4;
        target.width = width_;
        target.height = height_;
        // A canvas larger than the renderer's smoothed range gets no
        // surface: the figures then show only through the port.
        surface_ = RasterSurface::Create(target, nullptr, nullptr, true, false);
        if (surface_) {
            // The port hands figures over in 1/32 pixel, colours as they are.
            const double port[6] = {1 / 32.0, 0, 0, 1 / 32.0, 0, 0};
            // With this matrix 64 raster units come out as 2 pixels.
            surface_->SetMatrices(port, nullptr, nullptr, ColorTransform{});
            surface_->SetLineCap(kRasterCapRound);
            surface_->SetLineJoin(0);
        }
    }
}

// Defined here, where RasterSurface is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
RasterPass::~RasterPass() = default;

void RasterPass::BeginFill(RasterPoint start, const RasterFillRecord& record, int32_t use) {
    if (!surface_)
        return;
    stroking_ = false;
    // Figures with the same use count stay in one element, which lets an inner outline cut a hole
    // in an outer one if it runs the other way. A new count starts a new element.
    if (use != element_) {
        surface_->NextElement();
        element_ = use;
    }
    PaintSpec paint;
    paint.colour = record.color | 0xFF000000u;
    // drew_ is set only when the surface accepts the figure, and it stays set for the rest of the
    // pass.
    if (surface_->BeginFill(&paint, nullptr, start, kRasterNonZero))
        drew_ = true;
}

void RasterPass::FillLineTo(RasterPoint to) {
    // Lines meant for a fill are dropped while a stroke is open, so they cannot extend it.
    if (surface_ && !stroking_)
        surface_->FillLineTo(to);
}

void RasterPass::BeginStroke(RasterPoint start, const RasterStrokeRecord& record) {
    if (!surface_)
        return;
    stroke = record;
    surface_->NextElement();
    // No use count of a fill is expected to be -1, so the next fill starts its own element even if
    // it repeats the count used before this stroke.
    element_ = -1;
    StrokeSpec spec;
    spec.colour = record.color | 0xFF000000u;
    // The record's width is in whole pixels and the surface wants raster units: 3 becomes 96, and
    // 0 or less becomes 32, one pixel.
    spec.width = std::max(1, record.width) * 32;
    stroking_ = surface_->BeginStroke(&spec, start);
    drew_ = drew_ || stroking_;
}

void RasterPass::StrokeLineTo(RasterPoint to) {
    if (surface_ && stroking_)
        surface_->StrokeLineTo(to);
}

void RasterPass::EndStroke() {
    if (surface_ && stroking_)
        surface_->EndStroke();
    stroking_ = false;
}

// The first call ends a stroke left open and stores the result; later calls return that result
// without rendering again. A pass without a surface yields kRasterRenderFailed, which keeps
// EndRasterDraw from copying.
int32_t RasterPass::Render() {
    if (rendered_)
        return result_;
    rendered_ = true;
    EndStroke();
    result_ = surface_ ? surface_->Render() : kRasterRenderFailed;
    return result_;
}

uint32_t RasterPass::PixelAt(int32_t x, int32_t y) const {
    if (!pixels_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    // Stored as blue, green, red and alpha bytes (0xAARRGGBB words).
    const uint32_t v = pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
    // Red and blue trade places between the stored word and the returned one: stored 0xFF112233
    // comes back as 0xFF332211.
    return RasterRgba(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
                      static_cast<uint8_t>(v >> 24));
}

// --- The raster operations

RasterPass* ActiveRasterPass() { return rasterpass_detail::TheRasterPassState().active; }

void RasterMapPoint(FixedPoint device, RasterPoint* out, bool firstOfFigure) {
    RasterPass* r = ActiveRasterPass();
    RasterPoint p;
    if (firstOfFigure || !r) {
        // The first point is rounded on its own and becomes the reference for the figure. Without
        // an active pass there is no reference, so every point is rounded this way.
        p = RasterPoint{rasterpass_detail::ToRaster(device.x), rasterpass_detail::ToRaster(device.y)};
        if (r) {
            r->figureOrigin = device;
            r->figureStart = p;
        }
    } else {
        // Rounds the offset from the figure's origin rather than the position. With the origin at
        // 3000 (raster 1), a point at 4000 gives 3048 and stays at 1, whereas rounding 4000
        // directly would give 2. The sum is 64-bit because the scaled start can pass the 32-bit
        // range.
        p.x = rasterpass_detail::ToRaster(int64_t{device.x} + int64_t{r->figureStart.x} * 2048 - r->figureOrigin.x);
        p.y = rasterpass_detail::ToRaster(int64_t{device.y} + int64_t{r->figureStart.y} * 2048 - r->figureOrigin.y);
    }
    if (r)
        r->lastPoint = device;
    if (out)
        *out = p;
}

void RasterMoveTo(Fixed x, Fixed y) {
    RasterPass* r = ActiveRasterPass();
    // Without an open path in the frame neither surface is fed, and only the port's current point
    // moves.
    if (RasterSurface* web = rasterpass_detail::WebSurface(); web && rasterpass_detail::FrameHasPath()) {
        // The web surface takes device pixels; its records are the walker's.
        const RasterSurface::Point p = rasterpass_detail::DevicePoint(rasterpass_detail::ToDevice(x, y));
        web->MoveTo(p.x, p.y);
        rasterpass_detail::WebLast() = p;
    } else if (r && rasterpass_detail::FrameHasPath()) {
        RasterPoint p;
        RasterMapPoint(rasterpass_detail::ToDevice(x, y), &p, true);
        if (r->mode == kRasterFillMode) {
            r->fill.color = rasterpass_detail::PortColorWord();
            // The use count is passed on unchanged, so successive figures gather in one element
            // until something advances it.
            r->BeginFill(p, r->fill, r->useCount);
        } else {
            r->stroke.color = rasterpass_detail::PortColorWord();
            r->BeginStroke(p, r->stroke);
        }
    }
    PortMoveTo(x, y);
}

void RasterLineTo(Fixed x, Fixed y) {
    const PortFrame* f = PortCurrentFrame();
    // A line needs a start point. On this error neither the surface nor the port receives
    // anything, so the two stay in step.
    if (!f || (f->flags & kPortNoCurrentPoint)) {
        PortLastError() = -1202;
        return;
    }
    if (RasterSurface* web = rasterpass_detail::WebSurface(); web && f->path) {
        const RasterSurface::Point p = rasterpass_detail::DevicePoint(rasterpass_detail::ToDevice(x, y));
        web->LineTo(p.x, p.y);
        rasterpass_detail::WebLast() = p;
    } else if (RasterPass* r = ActiveRasterPass()) {
        RasterPoint p;
        RasterMapPoint(rasterpass_detail::ToDevice(x, y), &p, false);
        rasterpass_detail::LineTo(r, p);
    }
    PortLineTo(x, y);
}

void RasterCurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3) {
    const PortFrame* f = PortCurrentFrame();
    if (!f || (f->flags & kPortNoCurrentPoint)) {
        PortLastError() = -1202;
        return;
    }
    RasterPass* r = ActiveRasterPass();
    if (RasterSurface* web = rasterpass_detail::WebSurface(); web && f->path) {
        using rasterpass_detail::DevicePoint;
        using rasterpass_detail::ToDevice;
        const RasterSurface::Point p3 = DevicePoint(ToDevice(x3, y3));
        rasterpass_detail::WebCurve(*web, rasterpass_detail::WebLast(), DevicePoint(ToDevice(x1, y1)),
                                    DevicePoint(ToDevice(x2, y2)), p3);
        rasterpass_detail::WebLast() = p3;
    } else if (r && f->path) {
        FixedPoint start;
        // The start must be read before PortCurveTo at the end adds the curve to the port. It is
        // in user space, like the control points.
        PortGetCurrentPoint(start);
        // Line pieces of the curve: at most 32, fewer for short curves (a
        // piece of about 64 units of the user space).
        const double px[4] = {FixedToDouble(start.x), FixedToDouble(x1), FixedToDouble(x2), FixedToDouble(x3)};
        const double py[4] = {FixedToDouble(start.y), FixedToDouble(y1), FixedToDouble(y2), FixedToDouble(y3)};
        const FixedPoint d0 = rasterpass_detail::ToDevice(start.x, start.y);
        const FixedPoint d3 = rasterpass_detail::ToDevice(x3, y3);
        // Adds the device-space chord to the user-space lengths of the two outer control legs. The
        // sum only picks the number of pieces and does not affect where the points lie.
        const double reach = std::hypot(FixedToDouble(d3.x - d0.x), FixedToDouble(d3.y - d0.y)) +
                             std::hypot(px[1] - px[0], py[1] - py[0]) + std::hypot(px[2] - px[3], py[2] - py[3]);
        // One piece for every 2 units of reach: 40 gives 20 pieces, 100 would give 50 and is held
        // to 32, and 0 still gives one.
        const int pieces = std::clamp(static_cast<int>(reach / 2.0), 1, 32);
        RasterPoint previous;
        // Maps the start as a continuing point, since passing true would replace the figure's
        // origin and shift the rounding of what follows.
        RasterMapPoint(d0, &previous, false);
        for (int i = 1; i <= pieces; ++i) {
            const double t = static_cast<double>(i) / pieces;
            const double u = 1 - t;
            const double bx = u * u * u * px[0] + 3 * u * u * t * px[1] + 3 * u * t * t * px[2] + t * t * t * px[3];
            const double by = u * u * u * py[0] + 3 * u * u * t * py[1] + 3 * u * t * t * py[2] + t * t * t * py[3];
            RasterPoint p;
            RasterMapPoint(rasterpass_detail::ToDevice(DoubleToFixed(bx), DoubleToFixed(by)), &p, false);
            // Pieces that round to the same raster point are skipped, so a small curve adds no
            // zero-length lines.
            if (p.x == previous.x && p.y == previous.y)
                continue;
            rasterpass_detail::LineTo(r, p);
            previous = p;
        }
        // RasterMapPoint left the evaluated end here, which went through double and back; the
        // directly mapped end point replaces it.
        r->lastPoint = d3;
    }
    PortCurveTo(x1, y1, x2, y2, x3, y3);
}

void RasterClosePath() {
    RasterPass* r = ActiveRasterPass();
    const PortFrame* f = PortCurrentFrame();
    if (!f || !f->path || (f->flags & kPortNoCurrentPoint))
        return;
    if (RasterSurface* web = rasterpass_detail::WebSurface()) {
        web->ClosePath();
        return;
    }
    if (!r)
        return;
    // A fill gets an explicit edge back to the stored start, already in raster units. A stroke is
    // simply ended.
    if (r->mode == kRasterFillMode)
        r->FillLineTo(r->figureStart);
    else
        r->EndStroke();
}

void RasterFillRect(const FixedRect& rect) {
    RasterPass* r = ActiveRasterPass();
    if (!rasterpass_detail::AxisAligned())
        return;
    if (RasterSurface* web = rasterpass_detail::WebSurface())
        return rasterpass_detail::WebRect(*web, rect, false);
    if (!r)
        return;
    RasterPoint c[4];
    rasterpass_detail::MapCorners(rect, c);
    r->fill = RasterFillRecord{};
    r->fill.color = rasterpass_detail::PortColorWord();
    // A fresh count makes the rectangle an element of its own, so its winding does not combine
    // with figures fed earlier.
    ++r->useCount;
    r->BeginFill(c[0], r->fill, r->useCount);
    r->FillLineTo(c[1]);
    r->FillLineTo(c[2]);
    r->FillLineTo(c[3]);
    // Returns to the first corner, which MapCorners also stored as figureStart.
    r->FillLineTo(c[0]);
    r->FillLineTo(r->figureStart);
}

void RasterFrameRect(const FixedRect& rect) {
    RasterPass* r = ActiveRasterPass();
    if (!rasterpass_detail::AxisAligned())
        return;
    if (RasterSurface* web = rasterpass_detail::WebSurface())
        return rasterpass_detail::WebRect(*web, rect, true);
    if (!r)
        return;
    RasterPoint c[4];
    rasterpass_detail::MapCorners(rect, c);
    const PortFrame* f = PortCurrentFrame();
    r->stroke.flags = 0;
    // May round to 0 for a thin line; BeginStroke raises it to one pixel.
    r->stroke.width = f ? static_cast<int32_t>((int64_t{f->lineWidth} + 0x8000) >> 16) : 1;
    r->stroke.color = rasterpass_detail::PortColorWord();
    ++r->useCount;
    // Starts the stroke directly, whatever the pass's mode, so a frame is outlined even in fill
    // mode.
    r->BeginStroke(c[0], r->stroke);
    r->StrokeLineTo(c[1]);
    r->StrokeLineTo(c[2]);
    r->StrokeLineTo(c[3]);
    r->StrokeLineTo(c[0]);
    r->EndStroke();
}

bool RasterDrawing() { return rasterpass_detail::WebSurface() || ActiveRasterPass(); }

// The clip levels of the web surface: what is filled between the push and
// the end of the clip shapes the level, and later figures show only inside
// it until it is popped. Shapes keep the levels open when they were filed.
void RasterPushClip() {
    // Clip levels exist only on the web surface. With just a pass open, this and the three calls
    // below do nothing.
    if (RasterSurface* web = rasterpass_detail::WebSurface())
        web->BeginClip();
}

void RasterEndClip() {
    if (RasterSurface* web = rasterpass_detail::WebSurface())
        web->EndClipPath();
}

void RasterPopClip() {
    if (RasterSurface* web = rasterpass_detail::WebSurface())
        web->CloseClip();
}

void RasterResetMode() {
    if (RasterSurface* web = rasterpass_detail::WebSurface())
        web->ResetMode();
}

namespace rasterpass_detail {

int32_t& BufferFailure() {
    static int32_t nth = 0;
    return nth;
}

// Whether the next pixel buffer of a pass may be made (the tests' failure
// counts down to the buffer that fails).
bool BufferAllowed() {
    int32_t& nth = BufferFailure();
    if (nth <= 0)
        return true;
    // With 2 set, the first call leaves 1 and allows the buffer, the second reaches 0 and refuses
    // it, and later calls allow again because the count is spent.
    return --nth != 0;
}

}  // namespace rasterpass_detail

void SetRasterPassBufferFailureForTesting(int32_t nth) { rasterpass_detail::BufferFailure() = std::max(0, nth); }

void BeginRasterDraw(RasterPassTarget* target) {
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!target || !dc)
        return;
    plat::Rect clip;
    dc->clipBox(clip);
    // The buffer runs from the device origin to the clip's right and bottom edges, not from its
    // left and top, so buffer indices equal device coordinates and need no offset.
    const int32_t width = std::max(0, clip.right);
    const int32_t height = std::max(0, clip.bottom);
    // The size is taken once. Later passes on the same target keep it, even if the clip box has
    // changed since.
    if (!target->hasPixels) {
        target->ownsBitmap = true;
        target->width = width;
        target->height = height;
        target->hasPixels = true;
    }
    // Cleared to opaque white; the surface composes over it. Without the
    // memory the pass has no surface: the figures show as the port draws
    // them.
    try {
        if (!rasterpass_detail::BufferAllowed())
            throw std::bad_alloc();
        // Runs at every pass, so nothing from the previous one shows through. The multiplication
        // is done in size_t to avoid 32-bit overflow.
        target->pixels.assign(static_cast<size_t>(target->width) * static_cast<size_t>(target->height), 0xFFFFFFFFu);
    } catch (const std::bad_alloc&) {
        target->pixels = std::vector<uint32_t>();
        // Lets the next pass measure the canvas and try the allocation again.
        target->hasPixels = false;
        // The inert pass still becomes active, so the Raster operations keep building the port
        // path and EndRasterDraw closes it like any other.
        target->pass = std::make_unique<RasterPass>(nullptr, 0, 0);
        rasterpass_detail::TheRasterPassState().active = target->pass.get();
        return;
    }
    // The points reach the surface already through the user matrix, in
    // 1/32 pixel; the surface's own matrix scales them to subpixels.
    target->pass = std::make_unique<RasterPass>(target->pixels.data(), target->width, target->height);
    rasterpass_detail::TheRasterPassState().active = target->pass.get();
}

void EndRasterDraw(RasterPassTarget* target, const FixedRect& rect) {
    if (!target)
        return;
    RasterPass* r = target->pass.get();
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (r && dc) {
        // The test for drawn figures comes first, so an untouched pass is never rendered and its
        // white buffer never covers the canvas.
        if (r->DrewSomething() && r->Render() == 0) {
            FixedPoint a;
            FixedPoint b;
            PortTransformPoint(rect.x0, rect.y0, a);
            PortTransformPoint(rect.x1, rect.y1, b);
            auto round = [](Fixed v) { return static_cast<int32_t>((int64_t{v} + 0x8000) >> 16); };
            // The matrix may mirror the rectangle, so the corners are sorted: x values 10.5 and
            // 2.25 round to 11 and 2, giving left 2 and right 11, with right exclusive. Clamping
            // to the buffer keeps the copy inside the rendered pixels.
            int32_t left = std::max(0, std::min(round(a.x), round(b.x)));
            int32_t top = std::max(0, std::min(round(a.y), round(b.y)));
            int32_t right = std::min(r->Width(), std::max(round(a.x), round(b.x)));
            int32_t bottom = std::min(r->Height(), std::max(round(a.y), round(b.y)));
            if (left < right && top < bottom) {
                // This is the second buffer the test countdown can refuse, after the pass's own
                // pixels. An empty bitmap leaves source null, which skips both the loop and the
                // copy.
                plat::Bitmap pixels =
                    rasterpass_detail::BufferAllowed() ? plat::Bitmap::create(r->Width(), r->Height(), 32) : plat::Bitmap();
                std::unique_ptr<plat::DC> source = pixels.empty() ? nullptr : plat::DC::onBitmap(pixels);
                // No bitmap to copy through: the canvas keeps what the port
                // drew rather than part of the rendered picture.
                for (int32_t y = top; source && y < bottom; ++y)
                    for (int32_t x = left; x < right; ++x) {
                        const uint32_t word = r->PixelAt(x, y);
                        // 0xAABBGGRR to the bitmap's 0x00RRGGBB.
                        pixels.setPixelValue(x, y, ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF));
                    }
                if (source)
                    dc->bitBlt(plat::Rect{left, top, right, bottom}, source.get(), plat::Point{left, top}, plat::SRCCOPY);
            }
        }
    }
    // Cleared before the pass is destroyed, and also when nothing was copied, so later Raster
    // operations never reach a deleted pass. The pixels stay with the target for its next pass.
    rasterpass_detail::TheRasterPassState().active = nullptr;
    target->pass.reset();
}

}  // namespace iw
