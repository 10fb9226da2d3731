// The drawing port's current path: building it, painting and clipping with
// it, and testing points against it.
#include "Core/Render/DrawPort.h"

#include <algorithm>
#include <cmath>

#include "Core/Render/Canvas.h"
#include "Core/Render/ClipDash.h"
#include "Core/Render/DrawPortState.h"
#include "Core/Render/ScreenPath.h"

namespace iw {

namespace drawport_detail {

// The device rectangle of a user rectangle when it stays axis-aligned.
bool DeviceRect(const PortFrame& f, const FixedRect& r, FixedRect& out) {
    FixedPoint c[4];
    // The corners come back in an order that depends on the matrix, so the bounds are taken with
    // min and max. A matrix that flips y turns y 10..30 into -10..-30, and this yields y0 = -30,
    // y1 = -10.
    if (!MtxTransformRect(f.userMatrix, r.x0, r.y0, r.x1, r.y1, c))
        return false;
    out.x0 = std::min({c[0].x, c[1].x, c[2].x, c[3].x});
    out.x1 = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
    out.y0 = std::min({c[0].y, c[1].y, c[2].y, c[3].y});
    out.y1 = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
    return true;
}

// The path as it is painted: in transformed-path mode clipped to the view
// (fills and hit tests with the stored rectangles, strokes with rectangles
// grown by the stroke's extent) and drawn through the path matrix.
MPath* ViewPath(PortFrame& f, bool stroke, const FixedMatrix** matrix) {
    *matrix = nullptr;
    // Outside transformed-path mode the frame's own path goes back unclipped with a null matrix.
    // Callers pass the matrix on as it is and treat a null path as nothing to draw or hit.
    if (!(f.flags & kPortTransformedPaths))
        return f.path;
    *matrix = &f.pathMatrix;
    if (!stroke)
        return ClipPathToView(f.path, f.innerClamp, f.midClamp, f.outerClamp, false);
    // A mitered corner can reach miterLimit times half the line width from the path. With width 2
    // and limit 10 the margin is 10, so an inner clamp ending at x = 100 grows to 110, the mid one
    // to 111 and the outer one to 112.
    const Fixed margin = std::abs(FixedMul(f.miterLimit, f.lineWidth / 2));
    FixedRect inner = Grow(f.innerClamp, margin, margin);
    FixedRect mid = Grow(inner, kFixedOne, kFixedOne);
    FixedRect outer = Grow(mid, kFixedOne, kFixedOne);
    // Once the grown rectangles reach the stored outer clamp, the stored mid and outer clamps are
    // used instead, with a new mid halfway between them. After ResetClamps all three clamps are
    // equal, so strokes take this branch. The coordinates are halved before they are added because
    // the sum of two large ones could overflow.
    if (outer.x1 >= f.outerClamp.x1) {
        inner = f.midClamp;
        outer = f.outerClamp;
        mid = FixedRect{inner.x0 / 2 + outer.x0 / 2, inner.y0 / 2 + outer.y0 / 2, inner.x1 / 2 + outer.x1 / 2,
                        inner.y1 / 2 + outer.y1 / 2};
    }
    return ClipPathToView(f.path, inner, mid, outer, true);
}

void Paint(bool evenOdd) {
    if (DrawPort* p = TestPort())
        return p->Fill(evenOdd);
    PortFrame* f = Frame();
    if (!f)
        return;
    // A path without a current point paints nothing and sets no error.
    if (!(f->flags & kPortNoCurrentPoint) && f->path) {
        try {
            PortFocus(true);
            const FixedMatrix* matrix = nullptr;
            if (MPath* path = ViewPath(*f, false, &matrix))
                path->Fill(evenOdd, matrix);
        } catch (const ExceptionRec& e) {
            SetError(e.code());
        }
    }
    // Painting consumes the path. This stands outside the try so that the path is also dropped
    // when painting failed or was skipped.
    PortNewPath();
}

// Narrows the frame's clip by the current path. Unlike Paint it leaves the path in place, so
// callers that built the path only for clipping must call PortNewPath afterwards.
void ClipWith(bool evenOdd) {
    if (DrawPort* p = TestPort())
        return p->Clip(evenOdd);
    PortFrame* f = Frame();
    if (!f || (f->flags & kPortNoCurrentPoint))
        return;
    try {
        // The raise is caught below, so a missing path ends up as the port's last error and leaves
        // the clip as it was.
        if (!f->path)
            Raise(-108);
        PortFocus(true);
        const FixedMatrix* matrix = nullptr;
        MPath* path = ViewPath(*f, false, &matrix);
        OPtr<MClip> clip;
        if (!f->clip)
            clip = NewMClip(nullptr);
        else if (!path)
            clip = NewMClip(nullptr);
        else
            clip = f->clip->IntersectPath(path, evenOdd, matrix);
        // PortSetClip takes the frame's own reference; the one held here lasts only for this
        // block.
        PortSetClip(clip.get());
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
}

// Whether the user point lies in the current path's fill or, with stroke,
// in its stroke.
bool HitPath(Fixed x, Fixed y, bool stroke, bool evenOdd) {
    PortFrame* f = Frame();
    if (!f || (f->flags & kPortNoCurrentPoint) || !f->path)
        return false;
    try {
        // The point goes through the user matrix, while the path is tested through the matrix from
        // ViewPath, so that both meet in device space. In transformed-path mode the stored points
        // still need the path matrix to get there.
        const FixedPoint p = MtxTransformPoint(f->userMatrix, x, y);
        const FixedMatrix* matrix = nullptr;
        MPath* path = ViewPath(*f, stroke, &matrix);
        if (!path)
            return false;
        return stroke ? path->InStroke(p.x, p.y, matrix) : path->InFill(p.x, p.y, evenOdd, matrix);
    } catch (const ExceptionRec& e) {
        SetError(e.code());
        return false;
    }
}

// Draws a shape with the canvas's shape call when the matrix keeps it an
// axis-aligned rectangle and the canvas can, otherwise as a path.
template <class CanvasCall, class Build>
void Shape(const FixedRect& rect, CanvasCall canvasCall, Build build, bool fill) {
    PortFrame* f = Frame();
    if (!f)
        return;
    FixedRect device;
    // The canvas call returns false when it cannot draw the shape, and control then falls through
    // to the path route. If it throws, the error is recorded and the path route is not tried.
    if (f->canvas && DeviceRect(*f, rect, device)) {
        try {
            PortFocus(true);
            if (canvasCall(*f->canvas, device))
                return;
        } catch (const ExceptionRec& e) {
            SetError(e.code());
            return;
        }
    }
    // The path is built and painted in a pushed frame, so that the caller's current path and
    // current point are back after the pop. The pop follows the catch, which keeps push and pop
    // paired when build throws.
    PortPush();
    try {
        build();
        if (fill)
            PortFill();
        else
            PortStroke();
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
    PortPop();
}

// The corner radius of a rounded rectangle in device pixels.
FixedPoint DeviceRadius(const PortFrame& f, Fixed radius) {
    // The radius is transformed as a distance, so the matrix's translation does not count, and the
    // signs a mirroring matrix brings are removed. Scales of 2 and -3 turn a radius of 5 into 10
    // by 15.
    const FixedPoint r = MtxTransformDelta(f.userMatrix, radius, radius);
    return FixedPoint{std::abs(r.x), std::abs(r.y)};
}

// A rounded rectangle filled or framed, through the canvas when it can.
void RoundRectShape(const FixedRect& rect, Fixed radius, bool fill) {
    PortFrame* f = Frame();
    if (!f)
        return;
    const FixedPoint r = DeviceRadius(*f, radius);
    Shape(
        rect,
        [r, fill](MCanvas& c, const FixedRect& d) {
            return fill ? c.FillRoundRect(d, r.x, r.y) : c.FrameRoundRect(d, r.x, r.y);
        },
        [&rect, radius] {
            PortNewPath();
            PortRoundRectPath(rect, radius);
        },
        fill);
}

// The frame whose current point may be read; out is zero and the error set
// when there is none.
PortFrame* CurrentPointFrame(FixedPoint& out) {
    out = FixedPoint{0, 0};
    PortFrame* f = Frame();
    if (!f)
        return nullptr;
    if (f->flags & kPortNoCurrentPoint) {
        SetError(-1202);
        return nullptr;
    }
    return f;
}

// Adds a segment to the frame's own path; segments after the first need a
// current point.
template <class Add>
void AddSegment(bool needsCurrentPoint, Add add) {
    PortFrame* f = Frame();
    if (!f)
        return;
    if (needsCurrentPoint && (f->flags & kPortNoCurrentPoint))
        return SetError(-1202);
    try {
        // The path must belong to the frame before add touches it, since writing into a shared
        // path would change it for its other holders too.
        OwnPath(*f);
        add(*f);
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
}

// The four-arc Bezier approximation of a quarter circle: 0.55229.
constexpr Fixed kArcFactor = 36195;

}  // namespace drawport_detail

// ---- Path construction

void PortNewPath() {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->NewPath();
    PortFrame* f = Frame();
    if (!f)
        return;
    try {
        // A shared path is replaced, not reset, because Reset would empty it for the other holders
        // as well.
        if ((f->flags & kPortPathShared) || !f->path)
            PortRecreatePath();
        else
            f->path->Reset();
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
    // Set even when the reset failed, so that lines and curves are refused with -1202 until a new
    // PortMoveTo.
    f->flags |= kPortNoCurrentPoint;
}

void PortRecreatePath() {
    PortFrame* f = drawport_detail::Frame();
    if (!f)
        return;
    // The pointer is cleared before the new path is made: if NewMPath throws, the frame holds null
    // and not a path it has already released. The exception goes on to the caller.
    ReleaseObj(std::exchange(f->path, nullptr));
    f->flags &= ~kPortPathShared;
    f->path = static_cast<MPath*>(RetainObj(NewMPath()));
}

void PortMoveTo(Fixed x, Fixed y) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->MoveTo(x, y);
    drawport_detail::AddSegment(false, [x, y](PortFrame& f) {
        // Points are stored after the device matrix, and the current point is kept in the same
        // space. A later matrix change therefore does not move segments already added.
        const FixedPoint d = MtxTransformPoint(f.deviceMatrix, x, y);
        f.path->MoveTo(d.x, d.y);
        f.currentPoint = d;
        // Cleared last, so a MoveTo that throws does not leave the frame claiming a current point.
        f.flags &= ~kPortNoCurrentPoint;
    });
}

void PortLineTo(Fixed x, Fixed y) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->LineTo(x, y);
    drawport_detail::AddSegment(true, [x, y](PortFrame& f) {
        const FixedPoint d = MtxTransformPoint(f.deviceMatrix, x, y);
        f.path->LineTo(d.x, d.y);
        f.currentPoint = d;
    });
}

void PortCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->CurveTo(c1x, c1y, c2x, c2y, x, y);
    drawport_detail::AddSegment(true, [=](PortFrame& f) {
        const FixedPoint a = MtxTransformPoint(f.deviceMatrix, c1x, c1y);
        const FixedPoint b = MtxTransformPoint(f.deviceMatrix, c2x, c2y);
        const FixedPoint d = MtxTransformPoint(f.deviceMatrix, x, y);
        f.path->CurveTo(a.x, a.y, b.x, b.y, d.x, d.y);
        f.currentPoint = d;
    });
}

void PortClosePath() {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->ClosePath();
    PortFrame* f = Frame();
    // Closing without a current point is silently ignored, whereas PortLineTo and PortCurveTo
    // report -1202.
    if (!f || (f->flags & kPortNoCurrentPoint))
        return;
    try {
        OwnPath(*f);
        f->path->ClosePath();
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
}

// Gives the point at a user-space offset from the current point, in the space of the stored path.
// It raises -1202 instead of setting the error word, so callers need a try block. Without a frame,
// out is left unchanged.
void PortRelativePoint(Fixed dx, Fixed dy, FixedPoint& out) {
    using namespace drawport_detail;
    PortFrame* f = Frame();
    if (!f)
        return;
    if (f->flags & kPortNoCurrentPoint)
        Raise(-1202);
    // Done here because PortRMoveTo writes to the path straight after this call without checking
    // for sharing itself.
    OwnPath(*f);
    const FixedPoint d = MtxTransformDelta(f->deviceMatrix, dx, dy);
    // The sum saturates: 0x7FFF0000 plus 0x00020000 gives 0x7FFFFFFF, where a plain addition would
    // overflow.
    out = FixedPoint{AddSat(f->currentPoint.x, d.x), AddSat(f->currentPoint.y, d.y)};
}

void PortRMoveTo(Fixed dx, Fixed dy) {
    using namespace drawport_detail;
    PortFrame* f = Frame();
    if (!f)
        return;
    try {
        FixedPoint p;
        PortRelativePoint(dx, dy, p);
        f->path->MoveTo(p.x, p.y);
        f->currentPoint = p;
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
}

void PortSetCurrentPoint(Fixed x, Fixed y) {
    if (PortFrame* f = drawport_detail::Frame()) {
        // Stored as given, without a matrix, so x and y must already be in the space of the stored
        // path. The path itself gets no segment.
        f->currentPoint = FixedPoint{x, y};
        f->flags &= ~kPortNoCurrentPoint;
    }
}

void PortGetCurrentPoint(FixedPoint& out) {
    PortFrame* f = drawport_detail::CurrentPointFrame(out);
    if (!f)
        return;
    FixedPoint p = f->currentPoint;
    // Undoes the construction: in transformed-path mode the path matrix first takes the stored
    // point to device space, then the inverse matrix takes it back to user space.
    if (f->flags & kPortTransformedPaths)
        p = MtxTransformPoint(f->pathMatrix, p.x, p.y);
    out = MtxTransformPoint(PortGetInverseMatrix(), p.x, p.y);
}

void PortGetDeviceCurrentPoint(FixedPoint& out) {
    if (PortFrame* f = drawport_detail::CurrentPointFrame(out))
        out = f->currentPoint;
}

void PortRectPath(const FixedRect& r) {
    PortNewPath();
    // Three lines and the closing segment make the four sides, starting at the corner (x0, y1).
    PortMoveTo(r.x0, r.y1);
    PortLineTo(r.x1, r.y1);
    PortLineTo(r.x1, r.y0);
    PortLineTo(r.x0, r.y0);
    PortClosePath();
}

void PortOvalPath(const FixedRect& r) {
    using drawport_detail::kArcFactor;
    // Each edge is halved before subtracting or adding, so a rectangle with very large coordinates
    // does not overflow.
    const Fixed a = r.x1 / 2 - r.x0 / 2;
    const Fixed b = r.y1 / 2 - r.y0 / 2;
    const Fixed kx = FixedMul(a, kArcFactor);
    const Fixed ky = FixedMul(b, kArcFactor);
    const Fixed cx = r.x0 / 2 + r.x1 / 2;
    const Fixed cy = r.y0 / 2 + r.y1 / 2;
    PortNewPath();
    // Four curves, one per quarter, start and end at the middle of the x0 side. For a rectangle
    // 0..100 by 0..50 the first runs from (0, 25) to (50, 50) with control points near (0, 38.8)
    // and (22.4, 50).
    PortMoveTo(r.x0, cy);
    PortCurveTo(r.x0, cy + ky, cx - kx, r.y1, cx, r.y1);
    PortCurveTo(cx + kx, r.y1, r.x1, cy + ky, r.x1, cy);
    PortCurveTo(r.x1, cy - ky, cx + kx, r.y0, cx, r.y0);
    PortCurveTo(cx - kx, r.y0, r.x0, cy - ky, r.x0, cy);
    PortClosePath();
}

void PortRoundRectPath(const FixedRect& r, Fixed radius) {
    using drawport_detail::kArcFactor;
    // The radius is limited to half of each side separately, so corners never overlap but may
    // become elliptical. A rectangle 100 by 20 with radius 15 gets rx = 15 and ry = 10.
    const Fixed rx = std::min(radius, r.x1 / 2 - r.x0 / 2);
    const Fixed ry = std::min(radius, r.y1 / 2 - r.y0 / 2);
    if (rx == 0 && ry == 0)
        return PortRectPath(r);
    const Fixed kx = FixedMul(rx, kArcFactor);
    const Fixed ky = FixedMul(ry, kArcFactor);
    const Fixed x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
    // Unlike the rectangle branch above, this appends to the path without starting a new one, so
    // callers call PortNewPath first.
    PortMoveTo(x0 + rx, y1);
    // A straight side is added only if some length is left between its corners. In the 100 by 20
    // example y0 + 10 equals y1 - 10, so both vertical sides are skipped.
    if (x1 - rx != x0 + rx)
        PortLineTo(x1 - rx, y1);
    PortCurveTo(x1 - rx + kx, y1, x1, y1 - ry + ky, x1, y1 - ry);
    if (y0 + ry != y1 - ry)
        PortLineTo(x1, y0 + ry);
    PortCurveTo(x1, y0 + ry - ky, x1 - rx + kx, y0, x1 - rx, y0);
    if (x0 + rx != x1 - rx)
        PortLineTo(x0 + rx, y0);
    PortCurveTo(x0 + rx - kx, y0, x0, y0 + ry - ky, x0, y0 + ry);
    if (y1 - ry != y0 + ry)
        PortLineTo(x0, y1 - ry);
    PortCurveTo(x0, y1 - ry + ky, x0 + rx - kx, y1, x0 + rx, y1);
    PortClosePath();
}

void PortWalkPath(PortPathWalker& walker) {
    PortFrame* f = drawport_detail::Frame();
    if (!f || (f->flags & kPortNoCurrentPoint) || !f->path)
        return;
    // The walker gets points in user space. In transformed-path mode the path matrix is
    // concatenated with the inverse, because the stored points are not yet in device space.
    FixedMatrix back = PortGetInverseMatrix();
    if (f->flags & kPortTransformedPaths)
        MtxConcat(f->pathMatrix, back);
    f->path->Walk(&back, walker);
}

// ---- Painting

void PortFill() {
    drawport_detail::Paint(false);
}

void PortEoFill() {
    drawport_detail::Paint(true);
}

void PortStroke() {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->Stroke();
    PortFrame* f = Frame();
    if (!f)
        return;
    if (f->path) {
        try {
            PortFocus(true);
            const FixedMatrix* matrix = nullptr;
            if (MPath* path = ViewPath(*f, true, &matrix))
                path->Stroke(f->lineWidth, f->strokeQuality, matrix);
        } catch (const ExceptionRec& e) {
            SetError(e.code());
        }
    }
    // Stroking consumes the path just as filling does, also after an error.
    PortNewPath();
}

void PortFillRect(const FixedRect& rect) {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->FillRect(rect);
    // The canvas draws the device rectangle, but the fallback builds from the user rectangle,
    // because the path calls apply the matrix themselves.
    Shape(rect, [](MCanvas& c, const FixedRect& d) { return c.FillRect(d); }, [&rect] { PortRectPath(rect); }, true);
}

void PortFrameRect(const FixedRect& rect) {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->FrameRect(rect);
    Shape(rect, [](MCanvas& c, const FixedRect& d) { return c.FrameRect(d); }, [&rect] { PortRectPath(rect); }, false);
}

void PortFillOval(const FixedRect& rect) {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->FillOval(rect);
    Shape(rect, [](MCanvas& c, const FixedRect& d) { return c.FillOval(d); }, [&rect] { PortOvalPath(rect); }, true);
}

void PortFrameOval(const FixedRect& rect) {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->FrameOval(rect);
    Shape(rect, [](MCanvas& c, const FixedRect& d) { return c.FrameOval(d); }, [&rect] { PortOvalPath(rect); }, false);
}

void PortFillRoundRect(const FixedRect& rect, Fixed radius) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->FillRoundRect(rect, radius);
    drawport_detail::RoundRectShape(rect, radius, true);
}

void PortFrameRoundRect(const FixedRect& rect, Fixed radius) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->FrameRoundRect(rect, radius);
    drawport_detail::RoundRectShape(rect, radius, false);
}

// ---- Clipping

void PortClip() {
    drawport_detail::ClipWith(false);
}

void PortEoClip() {
    drawport_detail::ClipWith(true);
}

void PortSetClip(MClip* clip) {
    using namespace drawport_detail;
    PortModule* m = Module();
    if (!m)
        return;
    PortFrame& f = m->Top();
    // Retain comes before release: if the frame already holds this same clip, releasing first
    // could destroy it.
    RetainObj(clip);
    ReleaseObj(std::exchange(f.clip, clip));
    // The device cache needs a new clip only when it holds a different one; otherwise no attribute
    // change is marked.
    if (clip != m->device.clip)
        m->device.applyFlags |= kPortAttributesChanged;
}

void PortResetClip() {
    PortFrame* f = drawport_detail::Frame();
    // Goes back to the canvas's own clip; a frame without a canvas keeps the clip it has.
    if (f && f->canvas)
        PortSetClip(f->canvas->GetClip());
}

void PortClipRect(const FixedRect& rect) {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->ClipRect(rect);
    PortFrame* f = Frame();
    if (!f)
        return;
    FixedRect device;
    // An axis-aligned result is intersected directly as a rectangle, and the current path is not
    // touched.
    if (DeviceRect(*f, rect, device)) {
        try {
            OPtr<MClip> clip = f->clip ? f->clip->IntersectRect(device) : NewMClip(nullptr);
            PortSetClip(clip.get());
        } catch (const ExceptionRec& e) {
            SetError(e.code());
        }
        return;
    }
    // A rotated or skewed rectangle has to clip as a path. This uses the frame's own path, so one
    // under construction is lost.
    PortRectPath(rect);
    PortClip();
    PortNewPath();
}

void PortClipOval(const FixedRect& rect) {
    // No test port check is needed, as the path and clip calls used here each forward to it.
    // PortOvalPath starts a new path itself, so a path under construction is discarded.
    PortOvalPath(rect);
    PortClip();
    PortNewPath();
}

void PortClipRoundRect(const FixedRect& rect, Fixed radius) {
    // Needed because PortRoundRectPath appends; segments left from an earlier path would otherwise
    // become part of the clip.
    PortNewPath();
    PortRoundRectPath(rect, radius);
    PortClip();
    PortNewPath();
}

// ---- Hit tests

bool PortInFill(Fixed x, Fixed y) {
    // The PortIn tests look at the frame's path directly and do not ask the test port;
    // PortFillContains and PortStrokeContains ask it first.
    return drawport_detail::HitPath(x, y, false, false);
}

bool PortInEoFill(Fixed x, Fixed y) {
    return drawport_detail::HitPath(x, y, false, true);
}

bool PortInStroke(Fixed x, Fixed y) {
    return drawport_detail::HitPath(x, y, true, false);
}

bool PortStrokeContains(Fixed x, Fixed y) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->StrokeContains(x, y);
    return PortInStroke(x, y);
}

bool PortFillContains(Fixed x, Fixed y, bool evenOdd) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->FillContains(x, y, evenOdd);
    return evenOdd ? PortInEoFill(x, y) : PortInFill(x, y);
}

}  // namespace iw
