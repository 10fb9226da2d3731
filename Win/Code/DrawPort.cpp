/*
 * Passes free drawing functions on to the current port, keeps a stack of canvases beside it, and
 * implements a port that logs calls as text and answers hit tests. The current port and the stack
 * share one runtime state; without a port, drawing calls do nothing. PortInit with a positive
 * count turns the canvas stack on, while at capacity 0 a push or pop concerns the port alone.
 * RecordingPort maps points to device space as they are added, so a later matrix change does not
 * move the existing path, and its hit tests run on those points.
 */
#include "Win/Code/DrawPort.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Win/Code/Canvas.h"

namespace iw {

namespace {

struct PortState : RuntimeState {
    DrawPort* current = nullptr;
    // The frame stack: one canvas per frame, the base frame first.
    int32_t capacity = 0;
    // Each frame holds its own reference to its canvas, even when several frames share one.
    // Whatever removes or replaces an entry has to release that reference.
    std::vector<MCanvas*> frames;
    int32_t lastError = 0;
    ~PortState() override {
        for (MCanvas* c : frames)
            ReleaseObj(c);
    }
};

PortState& Stack() {
    return Runtime::Get().State<PortState>();
}

DrawPort* Port() {
    return Stack().current;
}

std::string Num(Fixed v) {
    // std::to_chars writes the shortest text that reads back to the same double, regardless of
    // locale: 1.5 gives "1.5" and 2 gives "2". Log lines can therefore be compared as exact text.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, FixedToDouble(v));
    return std::string(buffer, result.ptr);
}

std::string Rect(const char* op, const FixedRect& r) {
    return std::string(op) + " " + Num(r.x0) + " " + Num(r.y0) + " " + Num(r.x1) + " " + Num(r.y1);
}

// Distance from p to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    // t is the position along the segment nearest to p, and the clamp holds it between the ends.
    // For the segment (0,0)-(10,0), point (5,3) has t 0.5 and distance 3, while (13,4) has t 1.3,
    // clamped to 1, and distance 5. A segment of zero length measures to a.
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double nx = ax + t * dx - px;
    const double ny = ay + t * dy - py;
    return std::sqrt(nx * nx + ny * ny);
}

}  // namespace

PortSaver::PortSaver(bool push) : pushed_(push) {
    if (push)
        PortPush();
}

PortSaver::~PortSaver() {
    if (pushed_)
        PortPop();
}

DrawPort* GetCurrentPort() {
    return Port();
}

// The pointer is kept without ownership, so the port has to outlive its time as the current one.
void SetCurrentPort(DrawPort* port) {
    Runtime::Get().State<PortState>().current = port;
}

// The do-while wrapper makes the macro a single statement that fits after an if without braces.
// The arguments are evaluated only when there is a current port.
#define IW_PORT_CALL(call) \
    do {                   \
        if (DrawPort* p = Port()) \
            p->call;       \
    } while (0)

void PortPush() {
    PortState& st = Stack();
    if (st.capacity > 0) {
        // The capacity includes the base frame, so 3 allows two pushes. A refused push does not
        // reach the port either, which keeps both stacks level.
        if (static_cast<int32_t>(st.frames.size()) >= st.capacity) {
            st.lastError = kPortStackFull;
            return;
        }
        // The new frame starts with the canvas of the one below and takes its own reference. A
        // positive capacity implies a base frame, so back() is valid here.
        MCanvas* canvas = st.frames.back();
        RetainObj(canvas);
        st.frames.push_back(canvas);
    }
    IW_PORT_CALL(Push());
}

void PortPop() {
    PortState& st = Stack();
    if (st.capacity > 0) {
        // The base frame cannot be popped; the attempt is recorded as an error and is not
        // forwarded to the port.
        if (st.frames.size() <= 1) {
            st.lastError = kPortStackEmpty;
            return;
        }
        ReleaseObj(st.frames.back());
        st.frames.pop_back();
    }
    IW_PORT_CALL(Pop());
}

void PortInit(int32_t frames) {
    // The old stack is unwound first, while its own capacity still applies.
    PortShutdown();
    PortState& st = Stack();
    st.capacity = frames > 0 ? frames : 0;
    if (st.capacity > 0)
        st.frames.push_back(nullptr);
}

void PortShutdown() {
    PortState& st = Stack();
    // Going through PortPop gives the port a matching Pop for each frame. The capacity must stay
    // positive until this loop ends, because at 0 PortPop would leave the frames alone and the
    // loop would not finish.
    while (st.frames.size() > 1)
        PortPop();
    for (MCanvas* c : st.frames)
        ReleaseObj(c);
    st.frames.clear();
    st.capacity = 0;
}

void PortPopAll() {
    PortState& st = Stack();
    while (st.frames.size() > 1)
        PortPop();
}

void PortSetCanvas(MCanvas* canvas) {
    PortState& st = Stack();
    if (st.frames.empty())
        return;
    // Retaining before releasing matters when the same canvas is set again: if the frame held the
    // last reference, the other order would destroy it.
    RetainObj(canvas);
    ReleaseObj(std::exchange(st.frames.back(), canvas));
}

MCanvas* PortGetCanvas() {
    PortState& st = Stack();
    return st.frames.empty() ? nullptr : st.frames.back();
}

// Counts the frames above the base, so 0 means either nothing pushed or no stack at all.
int32_t PortDepth() {
    PortState& st = Stack();
    return st.frames.empty() ? 0 : static_cast<int32_t>(st.frames.size()) - 1;
}

int32_t PortLastError() {
    // Reading the error also clears it. Only the latest one is kept, since a new error overwrites
    // an unread one.
    return std::exchange(Stack().lastError, 0);
}
void PortNewPath() { IW_PORT_CALL(NewPath()); }
void PortMoveTo(Fixed x, Fixed y) { IW_PORT_CALL(MoveTo(x, y)); }
void PortLineTo(Fixed x, Fixed y) { IW_PORT_CALL(LineTo(x, y)); }
void PortCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
    IW_PORT_CALL(CurveTo(c1x, c1y, c2x, c2y, x, y));
}
void PortClosePath() { IW_PORT_CALL(ClosePath()); }
void PortStroke() { IW_PORT_CALL(Stroke()); }
void PortFill() { IW_PORT_CALL(Fill(false)); }
void PortEoFill() { IW_PORT_CALL(Fill(true)); }
void PortClip() { IW_PORT_CALL(Clip(false)); }
void PortEoClip() { IW_PORT_CALL(Clip(true)); }
void PortClipRect(const FixedRect& rect) { IW_PORT_CALL(ClipRect(rect)); }
void PortFrameRect(const FixedRect& rect) { IW_PORT_CALL(FrameRect(rect)); }
void PortFrameRoundRect(const FixedRect& rect, Fixed radius) { IW_PORT_CALL(FrameRoundRect(rect, radius)); }
void PortFrameOval(const FixedRect& rect) { IW_PORT_CALL(FrameOval(rect)); }
void PortFillRect(const FixedRect& rect) { IW_PORT_CALL(FillRect(rect)); }
void PortConcat(const FixedMatrix& matrix) { IW_PORT_CALL(Concat(matrix)); }
void PortTranslate(Fixed dx, Fixed dy) {
    FixedMatrix m;
    MtxSetTranslate(m, dx, dy);
    PortConcat(m);
}
void PortSetGray(int32_t level) { IW_PORT_CALL(SetGray(std::clamp(level, 0, 65535))); }
void PortSetColor(uint16_t r, uint16_t g, uint16_t b) { IW_PORT_CALL(SetColor(r, g, b)); }
void PortSetLineWidth(Fixed width) { IW_PORT_CALL(SetLineWidth(width)); }
void PortSetLineWeightLevel(int16_t level) { IW_PORT_CALL(SetLineWeightLevel(level)); }
void PortSetMiterLimit(Fixed limit) { IW_PORT_CALL(SetMiterLimit(limit)); }
void PortSetLineCap(int16_t cap) { IW_PORT_CALL(SetLineCap(cap)); }
void PortSetLineJoin(int16_t join) { IW_PORT_CALL(SetLineJoin(join)); }
void PortSetDash(bool dashed) { IW_PORT_CALL(SetDash(dashed)); }

#undef IW_PORT_CALL

Fixed PortGetLineWidth() {
    DrawPort* p = Port();
    return p ? p->GetLineWidth() : 0;
}

void PortSetHairline() {
    PortSetLineWidth(0);
    PortSetLineWeightLevel(0);
}

bool PortStrokeContains(Fixed x, Fixed y) {
    DrawPort* p = Port();
    return p && p->StrokeContains(x, y);
}

bool PortFillContains(Fixed x, Fixed y, bool evenOdd) {
    DrawPort* p = Port();
    return p && p->FillContains(x, y, evenOdd);
}

// --- RecordingPort

RecordingPort::RecordingPort() = default;

void RecordingPort::Add(std::string line) {
    log_.push_back(std::move(line));
}

int RecordingPort::Count(const std::string& text) const {
    return static_cast<int>(std::count(log_.begin(), log_.end(), text));
}

RecordingPort::Point RecordingPort::Map(Fixed x, Fixed y) const {
    const FixedMatrix& m = state_.matrix;
    // In a float matrix the four coefficients hold float bits, but the translation stays Fixed,
    // hence the separate flag. With a = 2, c = 0 and tx = 10, x = 3 maps to 16.
    auto value = [&m](int32_t v, bool translation) {
        if (m.flags & kMtxFloat)
            return translation ? FixedToDouble(v) : static_cast<double>(MtxBitsFloat(v));
        return FixedToDouble(v);
    };
    const double fx = FixedToDouble(x);
    const double fy = FixedToDouble(y);
    const double a = value(m.a, false), b = value(m.b, false), c = value(m.c, false), d = value(m.d, false);
    return Point{a * fx + c * fy + value(m.tx, true), b * fx + d * fy + value(m.ty, true)};
}

void RecordingPort::Push() {
    // The path is not part of the saved state, so points added after a push are still there after
    // the pop.
    stack_.push_back(state_);
    Add("push");
}

void RecordingPort::Pop() {
    // A pop on an empty stack leaves the state unchanged but is still logged.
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
    Add("moveto " + Num(x) + " " + Num(y));
}

void RecordingPort::LineTo(Fixed x, Fixed y) {
    // Without a current point, the line's end starts a subpath, just as MoveTo would.
    if (path_.empty())
        path_.push_back({Map(x, y)});
    else
        path_.back().push_back(Map(x, y));
    Add("lineto " + Num(x) + " " + Num(y));
}

void RecordingPort::CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
    const Point p1 = Map(c1x, c1y), p2 = Map(c2x, c2y), p3 = Map(x, y);
    if (path_.empty())
        path_.push_back({p3});
    // Subpaths are created with one point and only grow, so back().back() exists. On an empty path
    // the curve starts at its own end point.
    const Point p0 = path_.back().back();
    // The curve is stored as 16 chords, so hit tests deal with straight segments only. At step 8
    // the weights are 1/8, 3/8, 3/8 and 1/8; at step 16 u is 0 and the last point is exactly p3.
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
    // The first point is repeated at the end so that StrokeContains sees the closing edge. A
    // LineTo that follows continues the same subpath from there.
    if (!path_.empty() && !path_.back().empty())
        path_.back().push_back(path_.back().front());
    Add("closepath");
}

// Painting and clipping calls only log and leave the path in place, so it can still be hit-tested
// afterwards; NewPath is what empties it.
void RecordingPort::Stroke() { Add("stroke"); }
void RecordingPort::Fill(bool evenOdd) { Add(evenOdd ? "eofill" : "fill"); }
void RecordingPort::Clip(bool evenOdd) { Add(evenOdd ? "eoclip" : "clip"); }
void RecordingPort::ClipRect(const FixedRect& rect) { Add(Rect("cliprect", rect)); }
void RecordingPort::FrameRect(const FixedRect& rect) { Add(Rect("framerect", rect)); }
void RecordingPort::FrameRoundRect(const FixedRect& rect, Fixed radius) {
    Add(Rect("frameroundrect", rect) + " " + Num(radius));
}
void RecordingPort::FrameOval(const FixedRect& rect) { Add(Rect("frameoval", rect)); }
void RecordingPort::FillRect(const FixedRect& rect) { Add(Rect("fillrect", rect)); }

void RecordingPort::Concat(const FixedMatrix& matrix) {
    MtxConcat(matrix, state_.matrix);
    // The log line shows only the translation, so a pure scale by 2 reads "concat 0 0", the same
    // as an identity matrix.
    Add("concat " + Num(matrix.tx) + " " + Num(matrix.ty));
}

void RecordingPort::SetGray(int32_t level) { Add("gray " + std::to_string(level)); }
void RecordingPort::SetColor(uint16_t r, uint16_t g, uint16_t b) {
    Add("rgb " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
}
void RecordingPort::SetLineWidth(Fixed width) {
    state_.lineWidth = width;
    Add("linewidth " + Num(width));
}
void RecordingPort::SetLineWeightLevel(int16_t level) { Add("lineweight " + std::to_string(level)); }
void RecordingPort::SetMiterLimit(Fixed limit) { Add("miterlimit " + Num(limit)); }
void RecordingPort::SetLineCap(int16_t cap) { Add("linecap " + std::to_string(cap)); }
void RecordingPort::SetLineJoin(int16_t join) { Add("linejoin " + std::to_string(join)); }
void RecordingPort::SetDash(bool dashed) { Add(dashed ? "dash" : "nodash"); }

bool RecordingPort::StrokeContains(Fixed x, Fixed y) {
    const Point p = Map(x, y);
    const FixedMatrix& m = state_.matrix;
    // The pen's half width in device units (the matrix's mean scale).
    const Point o = Map(0, 0), ux = Map(kFixedOne, 0), uy = Map(0, kFixedOne);
    // Subtracting the mapped origin removes the translation and leaves the area scale. Scales of 2
    // and 8 give 16, whose root is 4, so a line width of 3 becomes 12 device units and half is 6.
    const double det = std::fabs((ux.x - o.x) * (uy.y - o.y) - (ux.y - o.y) * (uy.x - o.x));
    (void)m;
    // The lower bound gives a zero-width hairline a tiny thickness, so a point lying on it can
    // still hit.
    const double half = std::max(FixedToDouble(state_.lineWidth) * std::sqrt(det), 1.0 / 65536) / 2;
    for (const auto& sub : path_) {
        if (sub.size() == 1 && std::hypot(sub[0].x - p.x, sub[0].y - p.y) <= half)
            return true;
        for (size_t i = 1; i < sub.size(); ++i)
            if (SegmentDistance(p.x, p.y, sub[i - 1].x, sub[i - 1].y, sub[i].x, sub[i].y) <= half)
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
            // An edge counts only if its ends lie on different sides of the point's height, with
            // equal height belonging to the lower side. A vertex shared by two rising edges is
            // thus counted once, and horizontal edges are skipped, which keeps the division below
            // from dividing by zero.
            if ((a.y <= p.y) != (b.y <= p.y)) {
                const double xCross = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
                if (xCross > p.x) {
                    ++crossings;
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
    }
    // For a point inside two nested squares drawn in the same direction, the winding is 2 and
    // there are 2 crossings: inside by the winding rule, outside by the even-odd rule.
    return evenOdd ? (crossings % 2) != 0 : winding != 0;
}

}  // namespace iw
