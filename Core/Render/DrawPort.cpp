#include "Core/Render/DrawPort.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/ClipDash.h"
#include "Core/Render/UserInterrupt.h"
#include "Core/Render/ScreenPath.h"
#include "Core/Render/CIwFont.h"
#include "platform/constants.h"
#include "platform/gfx.h"

namespace iw {

namespace drawport_detail {

// The test port in front of the frame stack.
struct TestPortState : RuntimeState {
    DrawPort* current = nullptr;
};

// The frame stack and the device cache: one of each in the process.
struct PortModule : RuntimeState {
    std::vector<PortFrame> frames;
    int current = -1;  // index of the current frame; -1 before PortInit
    PortDeviceCache device;
    int16_t lastError = 0;
    // Pushes refused because the stack was full; their pops pop nothing.
    int refusedPushes = 0;
    FixedMatrix sharedIdentity{0x490, 0, kFixedOne, 0, 0, kFixedOne, 0, 0};

    ~PortModule() override { ReleaseAll(); }

    PortFrame& Top() { return frames[static_cast<size_t>(current)]; }

    void ReleaseAll() {
        for (int i = current; i >= 0; --i)
            ReleaseFrame(frames[static_cast<size_t>(i)]);
        current = -1;
        frames.clear();
        ReleaseObj(std::exchange(device.clip, nullptr));
        ReleaseObj(std::exchange(device.activeCanvas, nullptr));
    }

    static void ReleaseFrame(PortFrame& f) {
        ReleaseObj(std::exchange(f.canvas, nullptr));
        ReleaseObj(std::exchange(f.path, nullptr));
        ReleaseObj(std::exchange(f.clip, nullptr));
        ReleaseObj(std::exchange(f.font, nullptr));
        ReleaseObj(std::exchange(f.dash, nullptr));
    }
};

PortModule* Module() {
    PortModule* m = Runtime::Get().StateIfPresent<PortModule>();
    return m && m->current >= 0 ? m : nullptr;
}

DrawPort* TestPort() {
    TestPortState* s = Runtime::Get().StateIfPresent<TestPortState>();
    return s ? s->current : nullptr;
}

PortFrame* Frame() {
    PortModule* m = Module();
    return m ? &m->Top() : nullptr;
}

void SetError(int32_t code) {
    if (PortModule* m = Module())
        m->lastError = static_cast<int16_t>(code);
}

void MarkChanged() {
    if (PortModule* m = Module())
        m->device.applyFlags |= kPortAttributesChanged;
}

void ResetClamps(PortFrame& f) {
    f.innerClamp = f.outerClamp = f.midClamp =
        FixedRect{-kPortClampLimit, -kPortClampLimit, kPortClampLimit, kPortClampLimit};
}

// Replaces a shared path by a new empty one before the frame changes it.
void OwnPath(PortFrame& f) {
    if (f.flags & kPortPathShared)
        PortRecreatePath();
}

Fixed AddSat(Fixed a, Fixed b) {
    return static_cast<Fixed>(std::clamp<int64_t>(static_cast<int64_t>(a) + b, INT32_MIN, INT32_MAX));
}

FixedRect Grow(const FixedRect& r, Fixed dx, Fixed dy) {
    return FixedRect{AddSat(r.x0, -dx), AddSat(r.y0, -dy), AddSat(r.x1, dx), AddSat(r.y1, dy)};
}

// The device rectangle of a user rectangle when it stays axis-aligned.
bool DeviceRect(const PortFrame& f, const FixedRect& r, FixedRect& out) {
    FixedPoint c[4];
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
    if (!(f.flags & kPortTransformedPaths))
        return f.path;
    *matrix = &f.pathMatrix;
    if (!stroke)
        return ClipPathToView(f.path, f.innerClamp, f.midClamp, f.outerClamp, false);
    const Fixed margin = std::abs(FixedMul(f.miterLimit, f.lineWidth / 2));
    FixedRect inner = Grow(f.innerClamp, margin, margin);
    FixedRect mid = Grow(inner, kFixedOne, kFixedOne);
    FixedRect outer = Grow(mid, kFixedOne, kFixedOne);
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
    PortNewPath();
}

void ClipWith(bool evenOdd) {
    if (DrawPort* p = TestPort())
        return p->Clip(evenOdd);
    PortFrame* f = Frame();
    if (!f || (f->flags & kPortNoCurrentPoint))
        return;
    try {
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

// Stores a line cap or join, refusing values outside 0..2.
void SetLineStyle(int16_t PortFrame::*field, int16_t value) {
    PortFrame* f = Frame();
    if (!f)
        return;
    if (value < 0 || value > 2)
        return SetError(-1201);
    f->*field = value;
}

// Stores a frame attribute the device caches, marking the device stale when
// the two differ.
void SetCachedAttribute(int16_t PortFrame::*frameField, int16_t PortDeviceCache::*deviceField, int16_t value) {
    PortModule* m = Module();
    if (!m)
        return;
    m->Top().*frameField = value;
    if (value != m->device.*deviceField)
        m->device.applyFlags |= kPortAttributesChanged;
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

// Shows (draw false) or draws text with the frame's font.
void TextWithFont(const int32_t words[5], int16_t length, const char* text, bool draw) {
    PortFrame* f = Frame();
    try {
        PortFocus(true);
        if (!f->font)
            return;
        if (draw)
            f->font->DrawText(words[0], words[1], words[2], words[3], words[4], length, text);
        else
            f->font->ShowText(words[0], words[1], words[2], words[3], words[4], length, text);
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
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
        OwnPath(*f);
        add(*f);
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
}

// The four-arc Bezier approximation of a quarter circle: 0.55229.
constexpr Fixed kArcFactor = 36195;

std::string Num(Fixed v) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, FixedToDouble(v));
    return std::string(buffer, result.ptr);
}

std::string RectText(const char* op, const FixedRect& r) {
    return std::string(op) + " " + Num(r.x0) + " " + Num(r.y0) + " " + Num(r.x1) + " " + Num(r.y1);
}

// Distance from p to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double nx = ax + t * dx - px;
    const double ny = ay + t * dy - py;
    return std::sqrt(nx * nx + ny * ny);
}

}  // namespace drawport_detail

// ---- Module

void InitPortFrame(PortFrame& frame) {
    frame = PortFrame{};
    frame.userMatrix = frame.inverseMatrix = frame.pathMatrix = frame.deviceMatrix = kIdentityMatrix;
    frame.innerClamp = frame.outerClamp = frame.midClamp = FixedRect{};
}

void CopyPortFrame(PortFrame& destination, const PortFrame& source) {
    destination = source;
}

void PortInit() {
    using namespace drawport_detail;
    PortShutdown();
    CreatePatternBitmap();
    InitPathBuffers();
    PortModule& m = Runtime::Get().State<PortModule>();
    m.frames.assign(kPortFrameCount, PortFrame{});
    for (PortFrame& f : m.frames)
        InitPortFrame(f);
    m.device = PortDeviceCache{};
    m.lastError = 0;
    m.refusedPushes = 0;
    m.current = 0;
    PortFrame& base = m.frames[0];
    base.canvas = static_cast<MCanvas*>(RetainObj(NewMCanvas(0)));
    CIwFont* font = nullptr;
    GetDefaultFontObject(&font);  // retained for the frame
    base.font = font;
    base.flags = kPortInverseValid | kPortNoCurrentPoint;
    base.path = static_cast<MPath*>(RetainObj(NewMPath()));
    ResetClamps(base);
    PortResetAttributes();
}

void PortShutdown() {
    using namespace drawport_detail;
    PortModule* m = Module();
    if (!m)
        return;
    PortPopAll();
    PortFrame& base = m->frames[0];
    if (base.canvas && base.canvas == m->device.activeCanvas)
        base.canvas->Deactivate();
    m->ReleaseAll();
}

bool PortIsInitialized() {
    return drawport_detail::Module() != nullptr;
}

PortFrame* PortCurrentFrame() {
    return drawport_detail::Frame();
}

int PortFrameDepth() {
    drawport_detail::PortModule* m = drawport_detail::Module();
    return m ? m->current : 0;
}

PortDeviceCache& PortGetDeviceCache() {
    return Runtime::Get().State<drawport_detail::PortModule>().device;
}

int16_t& PortLastError() {
    return Runtime::Get().State<drawport_detail::PortModule>().lastError;
}

const FixedMatrix& PortSharedIdentity() {
    return Runtime::Get().State<drawport_detail::PortModule>().sharedIdentity;
}

// ---- Stack

void PortPush() {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->Push();
    PortModule* m = Module();
    if (!m)
        return;
    if (m->current + 1 >= static_cast<int>(m->frames.size())) {
        m->lastError = -1203;
        ++m->refusedPushes;
        return;
    }
    PortFrame& from = m->Top();
    PortFrame& to = m->frames[static_cast<size_t>(m->current + 1)];
    CopyPortFrame(to, from);
    RetainObj(to.canvas);
    RetainObj(to.path);
    RetainObj(to.clip);
    RetainObj(to.font);
    RetainObj(to.dash);
    to.flags |= kPortPathShared;
    ++m->current;
}

void PortPopFrame() {
    using namespace drawport_detail;
    PortModule* m = Module();
    if (!m)
        return;
    if (m->refusedPushes > 0) {
        --m->refusedPushes;
        return;
    }
    if (m->current == 0)
        Raise(-1204);
    PortModule::ReleaseFrame(m->Top());
    --m->current;
}

void PortPop() {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->Pop();
    if (!Module())
        return;
    try {
        PortPopFrame();
        MarkChanged();
        PortFocus(false);
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
}

void PortPopAll() {
    using namespace drawport_detail;
    PortModule* m = Module();
    if (!m)
        return;
    try {
        m->refusedPushes = 0;
        while (m->current > 0)
            PortPopFrame();
        MarkChanged();
        PortFocus(false);
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
}

PortSaver::PortSaver(bool push) : pushed_(push) {
    if (push)
        PortPush();
}

PortSaver::~PortSaver() {
    if (pushed_)
        PortPop();
}

// ---- Canvas and focus

void PortSetCanvas(MCanvas* canvas) {
    using namespace drawport_detail;
    PortFrame* f = Frame();
    if (!f)
        return;
    MCanvas* previous = f->canvas;
    try {
        f->canvas = canvas;
        PortResetMatrix();
        PortResetClip();
        if (canvas) {
            FixedPoint origin, scale;
            FixedRect bounds, visible;
            canvas->GetMapping(&origin, &scale, &bounds, &visible);
            if (std::abs(static_cast<int64_t>(scale.x)) > 3 * kFixedOne) {
                f->flags |= kPortTransformedPaths;
                f->pathMatrix = f->userMatrix;
                f->deviceMatrix = PortSharedIdentity();
                const FixedMatrix& inverse = PortGetInverseMatrix();
                FixedRect device;
                canvas->GetVisibleDeviceRect(device);
                const FixedPoint a = MtxTransformPoint(inverse, device.x0, device.y0);
                const FixedPoint b = MtxTransformPoint(inverse, device.x1, device.y1);
                f->innerClamp = FixedRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
                const FixedPoint d = MtxTransformDelta(inverse, kPortClampLimit, kPortClampLimit);
                f->outerClamp = Grow(f->innerClamp, std::abs(d.x), std::abs(d.y));
                const FixedRect& i = f->innerClamp;
                const FixedRect& o = f->outerClamp;
                f->midClamp = FixedRect{o.x0 / 2 + i.x0 / 2, o.y0 / 2 + i.y0 / 2, o.x1 / 2 + i.x1 / 2, o.y1 / 2 + i.y1 / 2};
            }
        }
        if (canvas != previous) {
            RetainObj(canvas);
            ReleaseObj(previous);
        }
    } catch (const ExceptionRec& e) {
        f->canvas = previous;
        SetError(e.code());
    }
}

MCanvas* PortGetCanvas() {
    PortFrame* f = drawport_detail::Frame();
    return f ? f->canvas : nullptr;
}

void PortFocus(bool apply) {
    using namespace drawport_detail;
    PortModule* m = Module();
    if (!m)
        return;
    PortFrame& f = m->Top();
    MCanvas* canvas = f.canvas;
    if (canvas != m->device.activeCanvas) {
        if (MCanvas* old = m->device.activeCanvas) {
            OPtr<MCanvas> keep(old);
            old->Deactivate();
        }
        if (canvas)
            canvas->Activate();
    }
    if (apply && (m->device.applyFlags & kPortAttributesChanged) && canvas && canvas == m->device.activeCanvas)
        canvas->Apply();
}

void PortForceFocus() {
    using namespace drawport_detail;
    if (PortModule* m = Module()) {
        m->device.applyFlags |= kPortForceApply | kPortAttributesChanged;
        PortFocus(true);
    }
}

void PortSyncClip() {
    using namespace drawport_detail;
    PortModule* m = Module();
    if (!m)
        return;
    PortFocus(false);
    PortFrame& f = m->Top();
    if (f.canvas != m->device.activeCanvas || m->device.clip == f.clip)
        return;
    ReleaseObj(std::exchange(m->device.clip, nullptr));
    if (f.clip)
        f.clip->SelectIntoDevice();
    m->device.clip = static_cast<MClip*>(RetainObj(f.clip));
}

void PortGetCanvasMatrix(FixedMatrix& out) {
    PortFrame* f = drawport_detail::Frame();
    if (f && f->canvas)
        f->canvas->GetMatrix(out);
    else
        out = kIdentityMatrix;
}

// ---- Matrices

void PortSetMatrix(const FixedMatrix& matrix) {
    using namespace drawport_detail;
    PortFrame* f = Frame();
    if (!f)
        return;
    f->userMatrix = matrix;
    f->flags &= ~kPortInverseValid;
    if (f->flags & kPortTransformedPaths) {
        try {
            if ((f->flags & kPortPathShared) && f->path) {
                MPath* copy = static_cast<MPath*>(f->path->Clone());
                RetainObj(copy);
                ReleaseObj(f->path);
                f->path = copy;
            }
            if (f->path)
                TransformPathInPlace(f->path, f->pathMatrix);
        } catch (const ExceptionRec& e) {
            SetError(e.code());
        }
        f->flags &= ~kPortTransformedPaths;
    }
    f->pathMatrix = PortSharedIdentity();
    f->deviceMatrix = matrix;
    ResetClamps(*f);
}

void PortResetMatrix() {
    FixedMatrix base;
    PortGetCanvasMatrix(base);
    PortSetMatrix(base);
}

void PortConcat(const FixedMatrix& matrix) {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->Concat(matrix);
    PortFrame* f = Frame();
    if (!f)
        return;
    MtxConcat(matrix, f->userMatrix);
    MtxConcat(matrix, f->deviceMatrix);
    f->flags &= ~kPortInverseValid;
}

void PortTranslate(Fixed dx, Fixed dy) {
    FixedMatrix m;
    MtxSetTranslate(m, dx, dy);
    PortConcat(m);
}

void PortScale(Fixed sx, Fixed sy) {
    FixedMatrix m;
    MtxSetScale(m, sx, sy);
    PortConcat(m);
}

void PortRotate(Fixed degrees) {
    FixedMatrix m;
    MtxSetRotate(m, degrees);
    PortConcat(m);
}

void PortRotateQuarter(int32_t count) {
    PortFrame* f = drawport_detail::Frame();
    if (!f)
        return;
    FixedMatrix turn = kIdentityMatrix;
    MtxRotateQuarter(turn, count);
    MtxConcat(turn, f->userMatrix);
    MtxConcat(turn, f->deviceMatrix);
    f->flags &= ~kPortInverseValid;
}

void PortTransformPoint(Fixed x, Fixed y, FixedPoint& out) {
    PortFrame* f = drawport_detail::Frame();
    out = f ? MtxTransformPoint(f->userMatrix, x, y) : FixedPoint{x, y};
}

void PortTransformDelta(Fixed dx, Fixed dy, FixedPoint& out) {
    PortFrame* f = drawport_detail::Frame();
    out = f ? MtxTransformDelta(f->userMatrix, dx, dy) : FixedPoint{dx, dy};
}

const FixedMatrix& PortGetInverseMatrix() {
    PortFrame* f = drawport_detail::Frame();
    if (!f)
        return kIdentityMatrix;
    if (!(f->flags & kPortInverseValid)) {
        // A singular matrix inverts to the identity.
        MtxInvert(f->userMatrix, f->inverseMatrix);
        f->flags |= kPortInverseValid;
    }
    return f->inverseMatrix;
}

void PortInverseTransformPoint(Fixed x, Fixed y, FixedPoint& out) {
    out = MtxTransformPoint(PortGetInverseMatrix(), x, y);
}

void PortInverseTransformDelta(Fixed dx, Fixed dy, FixedPoint& out) {
    out = MtxTransformDelta(PortGetInverseMatrix(), dx, dy);
}

// ---- Path construction

void PortNewPath() {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->NewPath();
    PortFrame* f = Frame();
    if (!f)
        return;
    try {
        if ((f->flags & kPortPathShared) || !f->path)
            PortRecreatePath();
        else
            f->path->Reset();
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
    f->flags |= kPortNoCurrentPoint;
}

void PortRecreatePath() {
    PortFrame* f = drawport_detail::Frame();
    if (!f)
        return;
    ReleaseObj(std::exchange(f->path, nullptr));
    f->flags &= ~kPortPathShared;
    f->path = static_cast<MPath*>(RetainObj(NewMPath()));
}

void PortMoveTo(Fixed x, Fixed y) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->MoveTo(x, y);
    drawport_detail::AddSegment(false, [x, y](PortFrame& f) {
        const FixedPoint d = MtxTransformPoint(f.deviceMatrix, x, y);
        f.path->MoveTo(d.x, d.y);
        f.currentPoint = d;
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
    if (!f || (f->flags & kPortNoCurrentPoint))
        return;
    try {
        OwnPath(*f);
        f->path->ClosePath();
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
}

void PortRelativePoint(Fixed dx, Fixed dy, FixedPoint& out) {
    using namespace drawport_detail;
    PortFrame* f = Frame();
    if (!f)
        return;
    if (f->flags & kPortNoCurrentPoint)
        Raise(-1202);
    OwnPath(*f);
    const FixedPoint d = MtxTransformDelta(f->deviceMatrix, dx, dy);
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
        f->currentPoint = FixedPoint{x, y};
        f->flags &= ~kPortNoCurrentPoint;
    }
}

void PortGetCurrentPoint(FixedPoint& out) {
    PortFrame* f = drawport_detail::CurrentPointFrame(out);
    if (!f)
        return;
    FixedPoint p = f->currentPoint;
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
    PortMoveTo(r.x0, r.y1);
    PortLineTo(r.x1, r.y1);
    PortLineTo(r.x1, r.y0);
    PortLineTo(r.x0, r.y0);
    PortClosePath();
}

void PortOvalPath(const FixedRect& r) {
    using drawport_detail::kArcFactor;
    const Fixed a = r.x1 / 2 - r.x0 / 2;
    const Fixed b = r.y1 / 2 - r.y0 / 2;
    const Fixed kx = FixedMul(a, kArcFactor);
    const Fixed ky = FixedMul(b, kArcFactor);
    const Fixed cx = r.x0 / 2 + r.x1 / 2;
    const Fixed cy = r.y0 / 2 + r.y1 / 2;
    PortNewPath();
    PortMoveTo(r.x0, cy);
    PortCurveTo(r.x0, cy + ky, cx - kx, r.y1, cx, r.y1);
    PortCurveTo(cx + kx, r.y1, r.x1, cy + ky, r.x1, cy);
    PortCurveTo(r.x1, cy - ky, cx + kx, r.y0, cx, r.y0);
    PortCurveTo(cx - kx, r.y0, r.x0, cy - ky, r.x0, cy);
    PortClosePath();
}

void PortRoundRectPath(const FixedRect& r, Fixed radius) {
    using drawport_detail::kArcFactor;
    const Fixed rx = std::min(radius, r.x1 / 2 - r.x0 / 2);
    const Fixed ry = std::min(radius, r.y1 / 2 - r.y0 / 2);
    if (rx == 0 && ry == 0)
        return PortRectPath(r);
    const Fixed kx = FixedMul(rx, kArcFactor);
    const Fixed ky = FixedMul(ry, kArcFactor);
    const Fixed x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
    PortMoveTo(x0 + rx, y1);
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
    PortNewPath();
}

void PortFillRect(const FixedRect& rect) {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->FillRect(rect);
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

void PortDrawText(const int32_t words[5], const char* text) {
    if (!drawport_detail::Frame() || !text)
        return;
    const auto length = static_cast<int16_t>(std::min<size_t>(std::strlen(text), INT16_MAX));
    drawport_detail::TextWithFont(words, length, text, false);
}

void PortDrawTextLen(const int32_t words[5], int16_t length, const char* text) {
    if (!drawport_detail::Frame() || !text)
        return;
    if (length == 0)
        length = static_cast<int16_t>(std::min<size_t>(std::strlen(text), INT16_MAX));
    drawport_detail::TextWithFont(words, length, text, true);
}

void DrawPortTextRun(const FixedRect& rect, int16_t count, const char* bytes, int32_t charX, int32_t reserved1,
                     int32_t spaceChar, int32_t spaceX, int32_t reserved2, int32_t opaque, const int32_t* added) {
    if (count < 1)
        return;
    const int32_t none[5] = {0, 0, 0, 0, 0};
    PortDrawText(none, "");
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    PortFrame* f = drawport_detail::Frame();
    if (!dc || !f || !f->font || IsEscapeKeyDown())
        return;
    if (!(canvas->GetDeviceFlags() & kCanvasNoDeviceHandling)) {
        plat::Rect box{};
        const int kind = dc->clipBox(box);
        if (kind == static_cast<int>(plat::NULLREGION) || kind == static_cast<int>(plat::REGION_ERROR) || box.right <= box.left || box.bottom <= box.top)
            return;
    }
    f->font->DrawPositionedText(rect, count, bytes, charX, reserved1, spaceChar, spaceX, reserved2, opaque, added, dc);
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
    RetainObj(clip);
    ReleaseObj(std::exchange(f.clip, clip));
    if (clip != m->device.clip)
        m->device.applyFlags |= kPortAttributesChanged;
}

void PortResetClip() {
    PortFrame* f = drawport_detail::Frame();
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
    if (DeviceRect(*f, rect, device)) {
        try {
            OPtr<MClip> clip = f->clip ? f->clip->IntersectRect(device) : NewMClip(nullptr);
            PortSetClip(clip.get());
        } catch (const ExceptionRec& e) {
            SetError(e.code());
        }
        return;
    }
    PortRectPath(rect);
    PortClip();
    PortNewPath();
}

void PortClipOval(const FixedRect& rect) {
    PortOvalPath(rect);
    PortClip();
    PortNewPath();
}

void PortClipRoundRect(const FixedRect& rect, Fixed radius) {
    PortNewPath();
    PortRoundRectPath(rect, radius);
    PortClip();
    PortNewPath();
}

// ---- Attributes

void PortSetForeColor(const uint16_t rgb[3]) {
    using namespace drawport_detail;
    if (DrawPort* p = TestPort())
        return p->SetColor(rgb[0], rgb[1], rgb[2]);
    PortModule* m = Module();
    if (!m)
        return;
    PortFrame& f = m->Top();
    std::copy(rgb, rgb + 3, f.color);
    if (!std::equal(rgb, rgb + 3, m->device.color))
        m->device.applyFlags |= kPortAttributesChanged;
}

void PortSetColor(uint16_t r, uint16_t g, uint16_t b) {
    const uint16_t rgb[3] = {r, g, b};
    PortSetForeColor(rgb);
}

void PortSetGray(int32_t level) {
    const auto v = static_cast<uint16_t>(std::clamp(level, 0, 65535));
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetGray(v);
    PortSetColor(v, v, v);
}

void PortSetCMYKColor(const CMYKColor& cmyk) {
    RGBColor16 rgb;
    CMYKToRGB(cmyk, rgb);
    PortSetColor(rgb.red, rgb.green, rgb.blue);
}

void PortSetPenPattern(const uint8_t pattern[8]) {
    if (PortFrame* f = drawport_detail::Frame()) {
        std::copy(pattern, pattern + 8, f->penPattern);
        f->flags |= kPortPenPatternSet;
        drawport_detail::MarkChanged();
    }
}

void PortSetPenMode(int16_t mode) {
    drawport_detail::SetCachedAttribute(&PortFrame::penMode, &PortDeviceCache::penMode, mode);
}

void PortSetDither(bool on) {
    drawport_detail::SetCachedAttribute(&PortFrame::dither, &PortDeviceCache::dither, on ? int16_t{1} : int16_t{0});
}

void PortSetLineCap(int16_t cap) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetLineCap(cap);
    drawport_detail::SetLineStyle(&PortFrame::lineCap, cap);
}

void PortSetLineJoin(int16_t join) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetLineJoin(join);
    drawport_detail::SetLineStyle(&PortFrame::lineJoin, join);
}

void PortSetPenPattern(const uint8_t* pattern, int pixelsPerBit) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetPenPattern(pattern, pixelsPerBit);
    if (pattern)
        PortSetPenPattern(pattern);
}

void PortSetDashPattern(int16_t count, const Fixed* dashes, Fixed offset) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetDashPattern(count, dashes, offset);
    PortSetDash(count, dashes, offset);
}

void PortSetDash(int16_t count, const Fixed* lengths, Fixed offset) {
    using namespace drawport_detail;
    PortFrame* f = Frame();
    if (!f)
        return;
    try {
        MDash* dash = count > 0 && lengths ? NewMDash(count, lengths, offset) : nullptr;
        RetainObj(dash);
        ReleaseObj(std::exchange(f->dash, dash));
    } catch (const ExceptionRec& e) {
        SetError(e.code());
    }
}

void PortSetDash(bool dashed) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetDash(dashed);
    static constexpr Fixed kScreenDash[2] = {4 * kFixedOne, 4 * kFixedOne};
    PortSetDash(dashed ? 2 : 0, kScreenDash, 0);
}

void PortSetFont(CIwFont* font) {
    PortFrame* f = drawport_detail::Frame();
    if (!f || f->font == font)
        return;
    RetainObj(font);
    ReleaseObj(std::exchange(f->font, font));
}

void PortTransformFont(CIwFont* font, const FixedMatrix& matrix, CIwFont** out) {
    *out = nullptr;
    if (!font)
        return;
    CIwFont* copy = nullptr;
    if (font->Clone(&copy) != 0 || !copy)
        return drawport_detail::SetError(-108);
    FixedMatrix own;
    copy->GetMatrix(&own);
    MtxConcat(matrix, own);
    copy->SetMatrix(own);
    *out = copy;
}

void PortSetTextFlags(bool a, bool b) {
    if (PortFrame* f = drawport_detail::Frame()) {
        f->flags = static_cast<uint16_t>((f->flags & ~(kPortTextFlagA | kPortTextFlagB)) | (a ? kPortTextFlagA : 0) |
                                         (b ? kPortTextFlagB : 0));
    }
}

void PortGetTextFlags(bool* a, bool* b) {
    PortFrame* f = drawport_detail::Frame();
    if (a)
        *a = f && (f->flags & kPortTextFlagA);
    if (b)
        *b = f && (f->flags & kPortTextFlagB);
}

void PortSetPolygonStroke(bool on) {
    PortFrame* f = drawport_detail::Frame();
    if (f && f->path) {
        drawport_detail::OwnPath(*f);
        f->path->SetPolygonStroke(on);
    }
}

void PortResetAttributes() {
    PortFrame* f = drawport_detail::Frame();
    if (!f)
        return;
    f->lineCap = 0;
    f->lineJoin = 0;
    f->miterLimit = 10 * kFixedOne;
    f->lineWidth = kFixedOne;
    f->strokeQuality = kFixedOne;
    PortNewPath();
    PortSetGray(0);
    PortSetPenMode(0);
    PortSetDither(true);
}

void PortSetLineWidth(Fixed width) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetLineWidth(width);
    if (PortFrame* f = drawport_detail::Frame())
        f->lineWidth = width;
}

Fixed PortGetLineWidth() {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->GetLineWidth();
    PortFrame* f = drawport_detail::Frame();
    return f ? f->lineWidth : 0;
}

void PortSetMiterLimit(Fixed limit) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetMiterLimit(limit);
    if (PortFrame* f = drawport_detail::Frame())
        f->miterLimit = limit;
}

void PortSetLineWeightLevel(int16_t level) {
    if (DrawPort* p = drawport_detail::TestPort())
        return p->SetLineWeightLevel(level);
    if (PortFrame* f = drawport_detail::Frame())
        f->strokeQuality = level <= 0 ? 0 : kFixedOne;
}

void PortSetHairline() {
    PortSetLineWidth(0);
    PortSetLineWeightLevel(0);
}

// ---- Hit tests

bool PortInFill(Fixed x, Fixed y) {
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

// ---- Matrix record readers

void MatrixGetDoubleValues(const FixedMatrix& m, double out[6]) {
    const int32_t v[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    for (int i = 0; i < 6; ++i)
        out[i] = (m.flags & kMtxFloat) ? static_cast<double>(MtxBitsFloat(v[i])) : FixedToDouble(v[i]);
}

void MatrixGetFixedValues(const FixedMatrix& m, Fixed out[6]) {
    if (!(m.flags & kMtxFloat)) {
        const int32_t v[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
        std::copy(v, v + 6, out);
        return;
    }
    double d[6];
    MatrixGetDoubleValues(m, d);
    for (int i = 0; i < 6; ++i)
        out[i] = DoubleToFixed(d[i]);
}

void MatrixGetFloatValues(const FixedMatrix& m, float out[6]) {
    double d[6];
    MatrixGetDoubleValues(m, d);
    for (int i = 0; i < 6; ++i)
        out[i] = static_cast<float>(d[i]);
}

// ---- Test ports

DrawPort* GetCurrentPort() {
    return drawport_detail::TestPort();
}

void SetCurrentPort(DrawPort* port) {
    Runtime::Get().State<drawport_detail::TestPortState>().current = port;
}

RecordingPort::RecordingPort() = default;

void RecordingPort::Add(std::string line) {
    log_.push_back(std::move(line));
}

int RecordingPort::Count(const std::string& text) const {
    return static_cast<int>(std::count(log_.begin(), log_.end(), text));
}

RecordingPort::Point RecordingPort::Map(Fixed x, Fixed y) const {
    double v[6];
    MatrixGetDoubleValues(state_.matrix, v);
    const double fx = FixedToDouble(x);
    const double fy = FixedToDouble(y);
    return Point{v[0] * fx + v[2] * fy + v[4], v[1] * fx + v[3] * fy + v[5]};
}

void RecordingPort::Push() {
    stack_.push_back(state_);
    Add("push");
}

void RecordingPort::Pop() {
    if (!stack_.empty()) {
        state_ = stack_.back();
        stack_.pop_back();
    }
    Add("pop");
}

void RecordingPort::NewPath() {
    path_.clear();
    Add("newpath");
}

void RecordingPort::MoveTo(Fixed x, Fixed y) {
    path_.push_back({Map(x, y)});
    Add("moveto " + drawport_detail::Num(x) + " " + drawport_detail::Num(y));
}

void RecordingPort::LineTo(Fixed x, Fixed y) {
    if (path_.empty())
        path_.push_back({Map(x, y)});
    else
        path_.back().push_back(Map(x, y));
    Add("lineto " + drawport_detail::Num(x) + " " + drawport_detail::Num(y));
}

void RecordingPort::CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
    using drawport_detail::Num;
    const Point p1 = Map(c1x, c1y), p2 = Map(c2x, c2y), p3 = Map(x, y);
    if (path_.empty())
        path_.push_back({p3});
    const Point p0 = path_.back().back();
    constexpr int kSteps = 16;
    for (int i = 1; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        const double u = 1 - t;
        path_.back().push_back(Point{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                                     u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
    Add("curveto " + Num(c1x) + " " + Num(c1y) + " " + Num(c2x) + " " + Num(c2y) + " " + Num(x) + " " + Num(y));
}

void RecordingPort::ClosePath() {
    if (!path_.empty() && !path_.back().empty())
        path_.back().push_back(path_.back().front());
    Add("closepath");
}

void RecordingPort::Stroke() { Add("stroke"); }
void RecordingPort::Fill(bool evenOdd) { Add(evenOdd ? "eofill" : "fill"); }
void RecordingPort::Clip(bool evenOdd) { Add(evenOdd ? "eoclip" : "clip"); }
void RecordingPort::ClipRect(const FixedRect& rect) { Add(drawport_detail::RectText("cliprect", rect)); }
void RecordingPort::FrameRect(const FixedRect& rect) { Add(drawport_detail::RectText("framerect", rect)); }
void RecordingPort::FrameRoundRect(const FixedRect& rect, Fixed radius) {
    Add(drawport_detail::RectText("frameroundrect", rect) + " " + drawport_detail::Num(radius));
}
void RecordingPort::FrameOval(const FixedRect& rect) { Add(drawport_detail::RectText("frameoval", rect)); }
void RecordingPort::FillRect(const FixedRect& rect) { Add(drawport_detail::RectText("fillrect", rect)); }

void RecordingPort::Concat(const FixedMatrix& matrix) {
    MtxConcat(matrix, state_.matrix);
    Add("concat " + drawport_detail::Num(matrix.tx) + " " + drawport_detail::Num(matrix.ty));
}

void RecordingPort::SetGray(int32_t level) { Add("gray " + std::to_string(level)); }
void RecordingPort::SetColor(uint16_t r, uint16_t g, uint16_t b) {
    Add("rgb " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
}
void RecordingPort::SetLineWidth(Fixed width) {
    state_.lineWidth = width;
    Add("linewidth " + drawport_detail::Num(width));
}
void RecordingPort::SetLineWeightLevel(int16_t level) { Add("lineweight " + std::to_string(level)); }
void RecordingPort::SetMiterLimit(Fixed limit) { Add("miterlimit " + drawport_detail::Num(limit)); }
void RecordingPort::SetLineCap(int16_t cap) { Add("linecap " + std::to_string(cap)); }
void RecordingPort::SetLineJoin(int16_t join) { Add("linejoin " + std::to_string(join)); }
void RecordingPort::SetDash(bool dashed) { Add(dashed ? "dash" : "nodash"); }

void RecordingPort::FillRoundRect(const FixedRect& rect, Fixed radius) {
    using namespace drawport_detail;
    Add(RectText("fillroundrect", rect) + " " + Num(radius));
}
void RecordingPort::FillOval(const FixedRect& rect) { Add(drawport_detail::RectText("filloval", rect)); }

void RecordingPort::SetDashPattern(int16_t count, const Fixed* dashes, Fixed offset) {
    using namespace drawport_detail;
    std::string line = "dashpattern ";
    line += Num(offset);
    for (int16_t i = 0; i < count && dashes; ++i) {
        line += ' ';
        line += Num(dashes[i]);
    }
    Add(line);
}

void RecordingPort::SetPenPattern(const uint8_t* pattern, int pixelsPerBit) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string line = "penpat ";
    for (int i = 0; i < 8 && pattern; ++i) {
        line += kHex[pattern[i] >> 4];
        line += kHex[pattern[i] & 15];
    }
    Add(line + " " + std::to_string(pixelsPerBit));
}

// A rounded rectangle (radius 0: sharp corners) as a closed path of lines
// and quarter-ellipse curves (handle factor 0.55228).
void DrawPort::FillRoundRect(const FixedRect& rect, Fixed radius) {
    const Fixed r = std::max<Fixed>(0, std::min({radius, (rect.x1 - rect.x0) / 2, (rect.y1 - rect.y0) / 2}));
    const Fixed k = FixedMul(r, 36195);
    NewPath();
    MoveTo(rect.x0 + r, rect.y0);
    LineTo(rect.x1 - r, rect.y0);
    if (r > 0)
        CurveTo(rect.x1 - r + k, rect.y0, rect.x1, rect.y0 + r - k, rect.x1, rect.y0 + r);
    LineTo(rect.x1, rect.y1 - r);
    if (r > 0)
        CurveTo(rect.x1, rect.y1 - r + k, rect.x1 - r + k, rect.y1, rect.x1 - r, rect.y1);
    LineTo(rect.x0 + r, rect.y1);
    if (r > 0)
        CurveTo(rect.x0 + r - k, rect.y1, rect.x0, rect.y1 - r + k, rect.x0, rect.y1 - r);
    LineTo(rect.x0, rect.y0 + r);
    if (r > 0)
        CurveTo(rect.x0, rect.y0 + r - k, rect.x0 + r - k, rect.y0, rect.x0 + r, rect.y0);
    ClosePath();
    Fill(false);
}

void DrawPort::FillOval(const FixedRect& rect) {
    const Fixed cx = rect.x0 + (rect.x1 - rect.x0) / 2, cy = rect.y0 + (rect.y1 - rect.y0) / 2;
    const Fixed kx = FixedMul((rect.x1 - rect.x0) / 2, 36195), ky = FixedMul((rect.y1 - rect.y0) / 2, 36195);
    NewPath();
    MoveTo(rect.x1, cy);
    CurveTo(rect.x1, cy + ky, cx + kx, rect.y1, cx, rect.y1);
    CurveTo(cx - kx, rect.y1, rect.x0, cy + ky, rect.x0, cy);
    CurveTo(rect.x0, cy - ky, cx - kx, rect.y0, cx, rect.y0);
    CurveTo(cx + kx, rect.y0, rect.x1, cy - ky, rect.x1, cy);
    ClosePath();
    Fill(false);
}

bool RecordingPort::StrokeContains(Fixed x, Fixed y) {
    const Point p = Map(x, y);
    // The pen's half width in device units (the matrix's mean scale).
    const Point o = Map(0, 0), ux = Map(kFixedOne, 0), uy = Map(0, kFixedOne);
    const double det = std::fabs((ux.x - o.x) * (uy.y - o.y) - (ux.y - o.y) * (uy.x - o.x));
    const double half = std::max(FixedToDouble(state_.lineWidth) * std::sqrt(det), 1.0 / 65536) / 2;
    for (const auto& sub : path_) {
        if (sub.size() == 1 && std::hypot(sub[0].x - p.x, sub[0].y - p.y) <= half)
            return true;
        for (size_t i = 1; i < sub.size(); ++i)
            if (drawport_detail::SegmentDistance(p.x, p.y, sub[i - 1].x, sub[i - 1].y, sub[i].x, sub[i].y) <= half)
                return true;
    }
    return false;
}

bool RecordingPort::FillContains(Fixed x, Fixed y, bool evenOdd) {
    const Point p = Map(x, y);
    int winding = 0;
    int crossings = 0;
    for (const auto& sub : path_) {
        const size_t n = sub.size();
        for (size_t i = 0; i < n; ++i) {
            const Point a = sub[i];
            const Point b = sub[(i + 1) % n];  // every subpath counts as closed when filled
            if ((a.y <= p.y) != (b.y <= p.y)) {
                const double xCross = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
                if (xCross > p.x) {
                    ++crossings;
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
    }
    return evenOdd ? (crossings % 2) != 0 : winding != 0;
}

}  // namespace iw
