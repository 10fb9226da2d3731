// The ports in front of the frame stack: the current test port, the recording
// port that tests read, and the drawing defaults of DrawPort.
#include "Core/Render/DrawPort.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "Core/Render/DrawPortState.h"

namespace iw {

namespace drawport_detail {

// Shortest text that reads back as the same double, independent of locale: 1 gives "1", 1.5 gives
// "1.5". Such text is at most 24 characters, so the buffer cannot run out; to_chars writes no
// terminator, hence the end pointer.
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
    // A zero-length segment takes t = 0, so the result is the distance to a. Clamping keeps the
    // nearest point on the segment: p (5, 3) against (0, 0)-(4, 0) gives t = 1.25, cut to 1, and a
    // distance of sqrt(10).
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double nx = ax + t * dx - px;
    const double ny = ay + t * dy - py;
    return std::sqrt(nx * nx + ny * ny);
}

}  // namespace drawport_detail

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

// Matches whole lines only: "fill" counts neither "eofill" nor a "fillrect" line with its numbers.
int RecordingPort::Count(const std::string& text) const {
    return static_cast<int>(std::count(log_.begin(), log_.end(), text));
}

// Path points go through the matrix when they are added, so a later Concat or Pop does not move
// them, while the log keeps the caller's own coordinates.
RecordingPort::Point RecordingPort::Map(Fixed x, Fixed y) const {
    double v[6];
    MatrixGetDoubleValues(state_.matrix, v);
    const double fx = FixedToDouble(x);
    const double fy = FixedToDouble(y);
    return Point{v[0] * fx + v[2] * fy + v[4], v[1] * fx + v[3] * fy + v[5]};
}

void RecordingPort::Push() {
    // Saves the matrix and line width. The path is held outside state_, so Pop leaves it as it is.
    stack_.push_back(state_);
    Add("push");
}

void RecordingPort::Pop() {
    // A Pop without a matching Push changes no state but is still logged.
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
    // With no subpath open, the point starts one, as MoveTo would, though the log still says
    // lineto.
    if (path_.empty())
        path_.push_back({Map(x, y)});
    else
        path_.back().push_back(Map(x, y));
    Add("lineto " + drawport_detail::Num(x) + " " + drawport_detail::Num(y));
}

void RecordingPort::CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
    using drawport_detail::Num;
    // An affine map of the control points gives the mapped curve, so flattening can happen in
    // device units.
    const Point p1 = Map(c1x, c1y), p2 = Map(c2x, c2y), p3 = Map(x, y);
    // Without a current point the curve starts at its own end point.
    if (path_.empty())
        path_.push_back({p3});
    // Taken by value, since the push_back calls below may move the points.
    const Point p0 = path_.back().back();
    constexpr int kSteps = 16;
    // Starts at 1 because p0 is already in the path; at i = 16, u is 0 and the last chord ends
    // exactly on p3.
    for (int i = 1; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        const double u = 1 - t;
        path_.back().push_back(Point{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                                     u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
    Add("curveto " + Num(c1x) + " " + Num(c1y) + " " + Num(c2x) + " " + Num(c2y) + " " + Num(x) + " " + Num(y));
}

void RecordingPort::ClosePath() {
    // Repeats the first point so that StrokeContains also tests the closing side.
    if (!path_.empty() && !path_.back().empty())
        path_.back().push_back(path_.back().front());
    Add("closepath");
}

// Painting and clipping are only logged. The path survives them and can still be queried by
// StrokeContains and FillContains, which take no account of clips.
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
    // Only the translation is logged, so matrices that differ just in scale or rotation leave
    // identical lines.
    Add("concat " + drawport_detail::Num(matrix.tx) + " " + drawport_detail::Num(matrix.ty));
}

void RecordingPort::SetGray(int32_t level) { Add("gray " + std::to_string(level)); }
void RecordingPort::SetColor(uint16_t r, uint16_t g, uint16_t b) {
    Add("rgb " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b));
}
void RecordingPort::SetLineWidth(Fixed width) {
    // Kept as well as logged, because StrokeContains reads the width in force when it is called.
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
    // A null array logs the offset alone.
    for (int16_t i = 0; i < count && dashes; ++i) {
        line += ' ';
        line += Num(dashes[i]);
    }
    Add(line);
}

void RecordingPort::SetPenPattern(const uint8_t* pattern, int pixelsPerBit) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string line = "penpat ";
    // Eight bytes, high digit first, so 0xAA becomes "AA". A null pattern leaves the digits out,
    // and two spaces then precede the last number.
    for (int i = 0; i < 8 && pattern; ++i) {
        line += kHex[pattern[i] >> 4];
        line += kHex[pattern[i] & 15];
    }
    Add(line + " " + std::to_string(pixelsPerBit));
}

// A rounded rectangle (radius 0: sharp corners) as a closed path of lines
// and quarter-ellipse curves (handle factor 0.55228).
void DrawPort::FillRoundRect(const FixedRect& rect, Fixed radius) {
    // Limits the radius to half the shorter side: 30 on a 100 by 40 rectangle becomes 20. A
    // negative radius or an inverted rectangle gives 0.
    const Fixed r = std::max<Fixed>(0, std::min({radius, (rect.x1 - rect.x0) / 2, (rect.y1 - rect.y0) / 2}));
    const Fixed k = FixedMul(r, 36195);
    // Replaces whatever path the port was holding.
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
    // Handle lengths are scaled per axis: a 100 by 40 oval gets about 27.6 across and 11.05 down.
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
    // Subtracting the mapped origin removes the translation. Scales of 2 and 8 give det 16 and a
    // mean scale of 4, so a width of 3 reaches 6 device units to either side.
    const double det = std::fabs((ux.x - o.x) * (uy.y - o.y) - (ux.y - o.y) * (uy.x - o.x));
    // The floor lets a zero-width pen still hit points lying on the path.
    const double half = std::max(FixedToDouble(state_.lineWidth) * std::sqrt(det), 1.0 / 65536) / 2;
    for (const auto& sub : path_) {
        // A lone point has no segment for the loop below, so it is tested as a round dot. Cap and
        // join settings play no part in either test.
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
            // Casts a ray to the right. The half-open comparison counts a vertex level with p once
            // where the outline passes through, and skips horizontal edges, so the division never
            // meets zero.
            if ((a.y <= p.y) != (b.y <= p.y)) {
                const double xCross = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
                if (xCross > p.x) {
                    ++crossings;
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
    }
    // Inside two nested squares drawn the same way there are 2 crossings and a winding of 2 or -2:
    // outside by even-odd, inside by non-zero.
    return evenOdd ? (crossings % 2) != 0 : winding != 0;
}

}  // namespace iw
