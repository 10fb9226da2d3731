// The screen stroker: MPath::Stroke. Thin pens (up to 3 pixels) draw GDI
// polylines with a GDI pen; wider pens (or a path asking for it) draw filled
// polygons: a quad per segment, joins, caps and one strip per curve; dashed
// lines are cut from the path flattened into device polylines and drawn
// piece by piece in either manner.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/ClipDash.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/PathStroke.h"
#include "Core/Render/ScreenPath.h"
#include "platform/gfx.h"

namespace iw {

namespace pathstroke_detail {

constexpr int kMaxDashEntries = 11;
constexpr size_t kPolylineBatch = 196;
constexpr double kMiterReach = 32752.0;

Vec operator+(Vec a, Vec b) { return Vec{a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return Vec{a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double s) { return Vec{a.x * s, a.y * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double Length(Vec a) { return std::hypot(a.x, a.y); }

// The pen of one Stroke call.
struct Pen {
    double width = 1, height = 1;  // device pen size in 16.16 pixels as doubles
    int32_t iw = 1, ih = 1;        // whole pixels (quarter pixels in quarter mode)
    int32_t pixelW = 1, pixelH = 1;  // whole pixels
    double miterSquared = 1;
    int16_t cap = 0, join = 0;
    double userWidth = 1;
    FixedMatrix matrix = kIdentityMatrix;  // user to device
    FixedMatrix inverse = kIdentityMatrix;
    bool quarter = false;
};

// The device pen size of a line width: (w, 0) and (0, w) mapped through the
// matrix, their lengths kept within 1..28000 pixels.
void PenSize(const FixedMatrix& m, Fixed width, double& w, double& h) {
    const FixedPoint a = MtxTransformDelta(m, width, 0);
    const FixedPoint b = MtxTransformDelta(m, 0, width);
    w = std::clamp(std::hypot(FixedToDouble(a.x), FixedToDouble(a.y)), 1.0, 28000.0);
    h = std::clamp(std::hypot(FixedToDouble(b.x), FixedToDouble(b.y)), 1.0, 28000.0);
}

// The inverse matrix serves only the stroker's elliptical pens (dashed and
// polygon strokes): a thin polyline stroke goes without it.
void SetUpPen(Pen& pen, const PortFrame& f, Fixed lineWidth, Fixed quality, int scale, bool inverse = true) {
    pen.matrix = f.userMatrix;
    if (inverse)
        MtxInvert(f.userMatrix, pen.inverse);
    pen.cap = f.lineCap;
    pen.join = f.lineJoin;
    double w = 1, h = 1;
    if (quality > kFixedOne / 4)
        PenSize(f.userMatrix, lineWidth, w, h);
    pen.pixelW = std::max(1, static_cast<int32_t>(std::lround(w)));
    pen.pixelH = std::max(1, static_cast<int32_t>(std::lround(h)));
    pen.width = w * scale;
    pen.height = h * scale;
    pen.iw = std::max(1, static_cast<int32_t>(std::lround(w * scale)));
    pen.ih = std::max(1, static_cast<int32_t>(std::lround(h * scale)));
    pen.userWidth = FixedToDouble(lineWidth) * scale;
    if (pen.join == 0) {
        const double m = std::floor(FixedToDouble(f.miterLimit) * std::max(pen.iw, pen.ih) / 2);
        pen.miterSquared = m * m;
    } else {
        pen.miterSquared = 1;
    }
}

// Draws the polygons of a stroke into the device context with the null pen.
// The pieces are gathered, turned to one orientation and painted together
// under the winding rule, so that pieces sharing an edge leave no seam and
// every pixel is painted once.
class PolygonSink {
public:
    PolygonSink(plat::DC& dc, bool quarter) : dc_(dc), quarter_(quarter) {
        saved_ = dc_.save();
        dc_.clipBox(clip_);
        dc_.setPen(plat::Pen{plat::PS_NULL, 1, 0});
        dc_.setPolyFillMode(static_cast<int>(plat::WINDING));
    }
    ~PolygonSink() {
        Flush();
        dc_.restore(saved_);
    }
    PolygonSink(const PolygonSink&) = delete;
    PolygonSink& operator=(const PolygonSink&) = delete;

    plat::Point Device(Vec v) const {
        auto c = [this](double d) {
            const auto i = static_cast<int64_t>(std::llround(std::clamp(d, -1e9, 1e9)));
            return static_cast<int32_t>(quarter_ ? (i + 2) >> 2 : i);
        };
        return plat::Point{c(v.x), c(v.y)};
    }
    void Polygon(const std::vector<Vec>& pts) {
        const size_t first = points_.size();
        for (Vec v : pts) {
            const plat::Point p = Device(v);
            if (points_.size() == first || !(points_.back() == p))
                points_.push_back(p);
        }
        if (points_.size() - first > 1 && points_.back() == points_[first])
            points_.pop_back();
        const size_t n = points_.size() - first;
        if (n < 3) {
            points_.resize(first);
            return;
        }
        int64_t area = 0;
        for (size_t i = 0; i < n; ++i) {
            const plat::Point a = points_[first + i], b = points_[first + (i + 1) % n];
            area += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
        }
        int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (size_t i = first; i < points_.size(); ++i) {
            left = std::min(left, points_[i].x);
            right = std::max(right, points_[i].x);
            top = std::min(top, points_[i].y);
            bottom = std::max(bottom, points_[i].y);
        }
        if (area == 0 || !Meets(plat::Rect{left, top, right + 1, bottom + 1})) {
            points_.resize(first);
            return;
        }
        if (area < 0)
            std::reverse(points_.begin() + static_cast<std::ptrdiff_t>(first), points_.end());
        counts_.push_back(static_cast<int32_t>(n));
        if (counts_.size() >= kBatch)
            Flush();
    }
    // An ellipse of the pen's size centred on c (stroke units).
    void Ellipse(Vec c, double w, double h) {
        const plat::Point lt = Device(Vec{c.x - w / 2, c.y - h / 2});
        const plat::Point rb = Device(Vec{c.x + w / 2, c.y + h / 2});
        const plat::Rect r{lt.x, lt.y, rb.x + 1, rb.y + 1};
        if (Meets(r))
            ellipses_.push_back(r);
    }
    void Flush() {
        if (!counts_.empty())
            dc_.polyPolygon(points_.data(), counts_.data(), counts_.size());
        for (const plat::Rect& r : ellipses_)
            dc_.ellipse(r);
        points_.clear();
        counts_.clear();
        ellipses_.clear();
    }

private:
    // Pieces wholly outside the clip box are not drawn.
    bool Meets(const plat::Rect& r) const {
        return r.right > clip_.left && r.left < clip_.right && r.bottom > clip_.top && r.top < clip_.bottom;
    }

    static constexpr size_t kBatch = 4096;
    plat::Rect clip_;
    plat::DC& dc_;
    bool quarter_;
    int saved_ = 0;
    std::vector<plat::Point> points_;
    std::vector<int32_t> counts_;
    std::vector<plat::Rect> ellipses_;
};

// One piece of a subpath as the joins and caps see it.
struct Piece {
    Vec start, end;
    Vec startDir, endDir;     // unit directions
    Vec startPlus, startMinus;  // the two start corners
    Vec endPlus, endMinus;      // the two end corners
    bool hasLength = true;
};

class PolygonStroker {
public:
    PolygonStroker(const Pen& pen, PolygonSink& sink) : pen_(pen), sink_(sink) {}

    void MoveTo(Vec p) {
        EndSubpath(false);
        start_ = current_ = p;
        open_ = true;
    }
    void LineTo(Vec p) {
        if (!open_)
            MoveTo(current_);
        Piece piece = Segment(current_, p);
        Add(piece);
        current_ = p;
    }
    void CurveTo(const std::vector<Vec>& flat) {
        if (!open_)
            MoveTo(current_);
        std::vector<Vec> pts;
        pts.push_back(current_);
        for (Vec v : flat)
            if (Length(v - pts.back()) > 0)
                pts.push_back(v);
        if (pts.size() < 2) {
            return;
        }
        if (pts.size() == 2) {
            LineTo(pts[1]);
            return;
        }
        // One strip: offsets from directions averaged across each point.
        std::vector<Vec> left, right;
        std::vector<Vec> dirs;
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            dirs.push_back(Unit(pts[i + 1] - pts[i]));
        for (size_t i = 0; i < pts.size(); ++i) {
            Vec d;
            if (i == 0)
                d = dirs.front();
            else if (i == pts.size() - 1)
                d = dirs.back();
            else
                d = Unit(dirs[i - 1] + dirs[i]);
            const Vec o = HalfOffset(d);
            left.push_back(pts[i] + o);
            right.push_back(pts[i] - o);
        }
        std::vector<Vec> poly(left);
        poly.insert(poly.end(), right.rbegin(), right.rend());
        Piece piece;
        piece.start = pts.front();
        piece.end = pts.back();
        piece.startDir = dirs.front();
        piece.endDir = dirs.back();
        piece.startPlus = left.front();
        piece.startMinus = right.front();
        piece.endPlus = left.back();
        piece.endMinus = right.back();
        sink_.Polygon(poly);
        AddJoinAndKeep(piece);
        current_ = pts.back();
    }
    void Close() {
        if (!open_)
            return;
        if (Length(current_ - start_) > 0 && havePiece_)
            LineTo(start_);
        if (havePiece_)
            Join(last_, first_);
        current_ = start_;
        open_ = false;
        havePiece_ = false;
    }
    void Finish() { EndSubpath(false); }
    // Joins the last piece of a dash to the first one of its subpath.
    void CloseOnto(const Piece& first) {
        if (havePiece_)
            Join(last_, first);
    }
    bool HasPiece() const { return havePiece_; }
    const Piece& First() const { return first_; }
    void EndOpen() { EndSubpath(false); }
    // Ends the subpath without caps at its start (a dash joined to the first).
    void EndWithoutStartCap() { EndSubpath(true); }

private:
    static Vec Unit(Vec v) {
        const double l = Length(v);
        return l > 0 ? v * (1 / l) : Vec{1, 0};
    }
    // Half the pen across the direction d (a unit vector), device y down.
    Vec HalfOffset(Vec d) const {
        if (pen_.iw == pen_.ih)
            return Vec{-d.y, d.x} * (pen_.iw / 2.0);
        // Elliptical pen: the direction back in user space, turned and
        // scaled to the line width there, mapped forward.
        double v[6], inv[6];
        MatrixGetDoubleValues(pen_.matrix, v);
        MatrixGetDoubleValues(pen_.inverse, inv);
        Vec u{inv[0] * d.x + inv[2] * d.y, inv[1] * d.x + inv[3] * d.y};
        u = Unit(u);
        const Vec n{-u.y * pen_.userWidth / 2, u.x * pen_.userWidth / 2};
        return Vec{v[0] * n.x + v[2] * n.y, v[1] * n.x + v[3] * n.y};
    }
    Piece Segment(Vec p, Vec q) {
        Piece piece;
        piece.start = p;
        piece.end = q;
        Vec d = q - p;
        piece.hasLength = Length(d) > 0;
        const double one = pen_.quarter ? 4 : 1;
        if (!piece.hasLength)
            d = Vec{one, 0};
        const Vec u = Unit(d);
        piece.startDir = piece.endDir = u;
        std::vector<Vec> poly;
        if (d.y == 0 || d.x == 0) {
            // Axis-parallel: exactly the pen across, half (truncated) to one side.
            Vec a = p, b = piece.hasLength ? q : p + u * one;
            if (d.y == 0) {
                const double top = std::floor(p.y) - std::floor(pen_.ih / 2.0);
                const double bottom = top + pen_.ih;
                const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
                poly = {Vec{x0, top}, Vec{x1, top}, Vec{x1, bottom}, Vec{x0, bottom}};
                const bool forward = b.x >= a.x;
                piece.startPlus = Vec{a.x, forward ? bottom : top};
                piece.startMinus = Vec{a.x, forward ? top : bottom};
                piece.endPlus = Vec{b.x, forward ? bottom : top};
                piece.endMinus = Vec{b.x, forward ? top : bottom};
            } else {
                const double left = std::floor(p.x) - std::floor(pen_.iw / 2.0);
                const double right = left + pen_.iw;
                const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
                poly = {Vec{left, y0}, Vec{right, y0}, Vec{right, y1}, Vec{left, y1}};
                const bool down = b.y >= a.y;
                piece.startPlus = Vec{down ? left : right, a.y};
                piece.startMinus = Vec{down ? right : left, a.y};
                piece.endPlus = Vec{down ? left : right, b.y};
                piece.endMinus = Vec{down ? right : left, b.y};
            }
            piece.end = b;
        } else {
            const Vec o = HalfOffset(u);
            piece.startPlus = p + o;
            piece.startMinus = p - o;
            piece.endPlus = q + o;
            piece.endMinus = q - o;
            poly = {piece.startPlus, piece.endPlus, piece.endMinus, piece.startMinus};
        }
        sink_.Polygon(poly);
        return piece;
    }
    void Add(const Piece& piece) { AddJoinAndKeep(piece); }
    void AddJoinAndKeep(const Piece& piece) {
        if (havePiece_)
            Join(last_, piece);
        else
            first_ = piece;
        last_ = piece;
        havePiece_ = true;
    }
    void Join(const Piece& prev, const Piece& next) {
        if (pen_.join == 1) {
            if (pen_.pixelW >= 4 || pen_.pixelH >= 4)
                sink_.Ellipse(next.start, pen_.width, pen_.height);
            return;
        }
        if (!prev.hasLength || (prev.endDir.x == next.startDir.x && prev.endDir.y == next.startDir.y))
            return;
        const Vec joint = next.start;
        // The outer corner of the previous piece is the one the new
        // direction moves away from; that of the new one the one the old
        // direction moves towards.
        const bool prevPlusOuter = Dot(prev.endPlus - prev.end, next.startDir) < 0;
        const bool nextPlusOuter = Dot(next.startPlus - next.start, prev.endDir) > 0;
        const Vec prevOuter = prevPlusOuter ? prev.endPlus : prev.endMinus;
        const Vec prevInner = prevPlusOuter ? prev.endMinus : prev.endPlus;
        const Vec nextOuter = nextPlusOuter ? next.startPlus : next.startMinus;
        const Vec nextInner = nextPlusOuter ? next.startMinus : next.startPlus;
        std::vector<Vec> poly{prevOuter};
        const double unit = pen_.quarter ? 4 : 1;
        if (pen_.join == 0 &&
            (std::abs(prevOuter.x - nextOuter.x) > unit || std::abs(prevOuter.y - nextOuter.y) > unit)) {
            const double denom = Cross(prev.endDir, next.startDir);
            if (denom != 0) {
                const double t = Cross(nextOuter - prevOuter, next.startDir) / denom;
                const Vec m = prevOuter + prev.endDir * t;
                const double reach = kMiterReach * unit;
                const Vec off = m - joint;
                if (std::abs(m.x) <= reach && std::abs(m.y) <= reach && Dot(off, off) <= pen_.miterSquared)
                    poly.push_back(m);
            }
        }
        poly.push_back(nextOuter);
        // Around the joint in angular order, so that the polygon is simple
        // and holds both quads' ends (no sliver between the pieces).
        poly.push_back(prevInner);
        poly.push_back(nextInner);
        sink_.Polygon(poly);
    }
    void Cap(Vec at, Vec dir, Vec plus, Vec minus) {
        if (pen_.cap == 1) {
            if (pen_.pixelW >= 4 || pen_.pixelH >= 4)
                sink_.Ellipse(at, pen_.width, pen_.height);
        } else if (pen_.cap == 2) {
            const double half = std::max(pen_.iw, pen_.ih) / 2.0;
            const Vec e = dir * half;
            sink_.Polygon({plus, plus + e, minus + e, minus});
        }
    }
    void EndSubpath(bool noStartCap) {
        if (open_ && havePiece_) {
            Cap(last_.end, last_.endDir, last_.endPlus, last_.endMinus);
            if (!noStartCap)
                Cap(first_.start, first_.startDir * -1, first_.startPlus, first_.startMinus);
        }
        open_ = false;
        havePiece_ = false;
    }

    const Pen& pen_;
    PolygonSink& sink_;
    Vec start_, current_;
    bool open_ = false;
    bool havePiece_ = false;
    Piece first_, last_;
};

Vec ToVec(FixedPoint p, int scale) {
    return Vec{std::round(FixedToDouble(p.x) * scale), std::round(FixedToDouble(p.y) * scale)};
}

// A point times scale, each coordinate held within the Fixed range.
FixedPoint ScaleSaturated(FixedPoint q, int scale) {
    return FixedPoint{static_cast<Fixed>(std::clamp<int64_t>(int64_t{q.x} * scale, INT32_MIN, INT32_MAX)),
                      static_cast<Fixed>(std::clamp<int64_t>(int64_t{q.y} * scale, INT32_MIN, INT32_MAX))};
}

// Calls visit(type, points) for each record of the path in order.
template <class Visit>
void ForEachPathRecord(const MPath& path, Visit visit) {
    int32_t offset = 0, size;
    int16_t type;
    FixedPoint p[3];
    while (path.ReadRecord(offset, type, p, size)) {
        offset += size;
        visit(type, p);
    }
}

void PolygonStroke(const MPath& path, const Pen& pen, plat::DC& dc) {
    PolygonSink sink(dc, pen.quarter);
    PolygonStroker stroker(pen, sink);
    const int scale = pen.quarter ? 4 : 1;
    FixedPoint current{0, 0};
    ForEachPathRecord(path, [&](int16_t type, const FixedPoint* p) {
        switch (type) {
        case kPathMoveTo:
            stroker.MoveTo(ToVec(p[0], scale));
            current = p[0];
            break;
        case kPathLineTo:
            stroker.LineTo(ToVec(p[0], scale));
            current = p[0];
            break;
        case kPathCurveTo: {
            auto times = [scale](FixedPoint q) { return ScaleSaturated(q, scale); };
            FixedPoint flat[64];
            const int n = FlattenBezier(flat, times(current), times(p[0]), times(p[1]), times(p[2]));
            std::vector<Vec> pts;
            for (int i = 0; i < n; ++i)
                pts.push_back(ToVec(flat[i], 1));
            stroker.CurveTo(pts);
            current = p[2];
            break;
        }
        default:
            stroker.Close();
            break;
        }
    });
    stroker.Finish();
}

// Thin pens: GDI polylines in batches of at most 196 points.
// Thin lines of a patterned pen. The pen the canvas selects for a pen
// pattern is only dotted, and its dots sit at the same place along the line
// whatever the pattern: a pattern moved one row (the trace tool's marching
// ants) would draw the same pixels, and exclusive-or steps would undo each
// other. So the line's pixels are found by drawing it with a solid pen into
// a scratch bitmap, and those pixels are painted with the canvas's brush,
// which holds the pattern (placed on the device grid), under the current
// raster operation. Each pixel is painted once, as one polyline would.
class PatternedLines {
public:
    explicit PatternedLines(plat::DC& dc) : dc_(dc) {}

    void Add(const plat::Point* points, size_t count) {
        if (count < 2)
            return;
        lines_.emplace_back(points, points + count);
        for (size_t i = 0; i < count; ++i) {
            box_.left = std::min(box_.left, points[i].x);
            box_.top = std::min(box_.top, points[i].y);
            box_.right = std::max(box_.right, points[i].x + 1);
            box_.bottom = std::max(box_.bottom, points[i].y + 1);
        }
    }

    void Paint() {
        if (lines_.empty())
            return;
        // Only what the target can show: its bitmap in logical coordinates.
        const plat::Bitmap& target = dc_.bitmap();
        const plat::Point origin = dc_.viewportOrigin();
        plat::Rect area{std::max(box_.left - 1, -origin.x), std::max(box_.top - 1, -origin.y),
                        std::min(box_.right + 1, target.width() - origin.x),
                        std::min(box_.bottom + 1, target.height() - origin.y)};
        if (target.empty() || area.right <= area.left || area.bottom <= area.top)
            return;
        const int32_t w = area.right - area.left, h = area.bottom - area.top;
        plat::Bitmap scratch = plat::Bitmap::create(w, h, 32);
        std::unique_ptr<plat::DC> mark = plat::DC::memory();
        if (scratch.empty() || !mark)
            return;
        mark->select(scratch);
        mark->fillRect(plat::Rect{0, 0, w, h}, plat::Brush::solid(plat::rgb(255, 255, 255)));
        mark->setViewportOrigin(plat::Point{-area.left, -area.top});
        mark->setPen(plat::Pen{plat::PS_SOLID, 1, plat::rgb(0, 0, 0)});
        for (const auto& line : lines_)
            mark->polyline(line.data(), line.size());
        plat::Region::Builder rows;
        std::vector<int32_t> spans;
        for (int32_t y = 0; y < h; ++y) {
            spans.clear();
            for (int32_t x = 0; x < w; ++x) {
                if ((scratch.pixel(x, y) & 0xFFFFFF) != 0)
                    continue;
                int32_t end = x + 1;
                while (end < w && (scratch.pixel(end, y) & 0xFFFFFF) == 0)
                    ++end;
                spans.push_back(area.left + x);
                spans.push_back(area.left + end);
                x = end;
            }
            rows.addRow(area.top + y, spans);
        }
        const plat::Region pixels = rows.finish();
        if (!pixels.empty())
            dc_.paintRegion(pixels);
    }

private:
    plat::DC& dc_;
    std::vector<std::vector<plat::Point>> lines_;
    plat::Rect box_{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
};

void PolylineStroke(const MPath& path, plat::DC& dc, bool quarter, bool patterned) {
    std::unique_ptr<PatternedLines> pattern = patterned ? std::make_unique<PatternedLines>(dc) : nullptr;
    auto draw = [&](const plat::Point* points, size_t count) {
        if (pattern)
            pattern->Add(points, count);
        else
            dc.polyline(points, count);
    };
    // The points' list keeps its room from stroke to stroke (taken out for
    // the call, so that a stroke drawn meanwhile on this thread uses a list
    // of its own).
    static thread_local std::vector<plat::Point> kept;
    struct KeptLine {
        std::vector<plat::Point> points = std::move(kept);
        ~KeptLine() {
            points.clear();
            kept = std::move(points);
        }
    } held;
    std::vector<plat::Point>& line = held.points;
    line.clear();
    bool drawn = false;
    const int scale = quarter ? 4 : 1;
    auto pixel = [quarter](FixedPoint q) {
        auto r = [quarter](Fixed v) {
            const int64_t i = (int64_t{v} + kFixedHalf) >> 16;
            return static_cast<int32_t>(quarter ? (i + 2) >> 2 : i);
        };
        return plat::Point{r(q.x), r(q.y)};
    };
    auto times = [scale](FixedPoint q) { return ScaleSaturated(q, scale); };
    auto flush = [&]() {
        if (line.size() > 1) {
            draw(line.data(), line.size());
        } else if (line.size() == 1 && drawn) {
            const plat::Point dot[2] = {line[0], plat::Point{line[0].x + 1, line[0].y}};
            draw(dot, 2);
        }
        line.clear();
        drawn = false;
    };
    auto add = [&](plat::Point q) {
        drawn = true;
        if (!line.empty() && line.back() == q)
            return;
        line.push_back(q);
        if (line.size() > kPolylineBatch) {
            draw(line.data(), line.size());
            const plat::Point last = line.back();
            line.assign(1, last);
        }
    };
    FixedPoint current{0, 0};
    plat::Point start{};
    ForEachPathRecord(path, [&](int16_t type, const FixedPoint* p) {
        switch (type) {
        case kPathMoveTo:
            flush();
            start = pixel(times(p[0]));
            line.push_back(start);
            current = times(p[0]);
            break;
        case kPathLineTo:
            if (line.empty())
                line.push_back(pixel(current));
            add(pixel(times(p[0])));
            current = times(p[0]);
            break;
        case kPathCurveTo: {
            if (line.empty())
                line.push_back(pixel(current));
            FixedPoint flat[64];
            const int n = FlattenBezier(flat, current, times(p[0]), times(p[1]), times(p[2]));
            for (int i = 0; i < n; ++i)
                add(pixel(flat[i]));
            current = times(p[2]);
            break;
        }
        default:
            if (!line.empty()) {
                if (!(line.back() == start))
                    add(start);
                else
                    drawn = true;
            }
            break;
        }
    });
    flush();
    if (pattern)
        pattern->Paint();
}

// One flattened subpath: device points and whether it was closed.
struct Polyline {
    std::vector<Vec> points;
    bool closed = false;
};

struct DashFlattener : PortPathWalker {
    DashFlattenResult* result;
    FixedPoint current{0, 0}, start{0, 0};
    explicit DashFlattener(DashFlattenResult* r) : result(r) {}
    void Append(FixedPoint p) {
        if (!result->points.empty() && !(result->points.back().x == kDashSeparator && result->points.back().y == kDashSeparator)) {
            const FixedPoint last = result->points.back();
            const double len = std::hypot(FixedToDouble(p.x) - FixedToDouble(last.x), FixedToDouble(p.y) - FixedToDouble(last.y));
            const double total = FixedToDouble(result->totalLength) + len;
            result->totalLength = total >= 32767.0 ? 32767 * kFixedOne : DoubleToFixed(total);
        }
        result->points.push_back(p);
    }
    void MoveTo(Fixed x, Fixed y) override {
        if (!result->points.empty())
            result->points.push_back(FixedPoint{kDashSeparator, kDashSeparator});
        current = start = FixedPoint{x, y};
        result->points.push_back(current);
    }
    void LineTo(Fixed x, Fixed y) override {
        current = FixedPoint{x, y};
        Append(current);
    }
    void CurveTo(Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x3, Fixed y3) override {
        FixedPoint c[4] = {current, {x1, y1}, {x2, y2}, {x3, y3}};
        constexpr Fixed kBound = 8192 * kFixedOne;
        int shift = 0;
        auto within = [&c]() {
            for (const FixedPoint& p : c)
                if (p.x < -kBound || p.x > kBound || p.y < -kBound || p.y > kBound)
                    return false;
            return true;
        };
        auto allZero = [&c]() {
            for (const FixedPoint& p : c)
                if (p.x != 0 || p.y != 0)
                    return false;
            return true;
        };
        // Doubling stops at the bound, and at once for a curve lying
        // entirely at the origin, which would never reach it.
        while (within() && !allZero()) {
            for (FixedPoint& p : c)
                p = FixedPoint{p.x * 2, p.y * 2};
            ++shift;
        }
        FixedPoint flat[64];
        const int n = FlattenBezier(flat, c[0], c[1], c[2], c[3]);
        for (int i = 0; i < n; ++i)
            Append(FixedPoint{flat[i].x >> shift, flat[i].y >> shift});
        current = FixedPoint{x3, y3};
    }
    void ClosePath() override {
        result->closed = true;
        if (!(current == start)) {
            Append(start);
            current = start;
        }
        result->closedSubpaths.push_back(static_cast<int32_t>(result->points.size()));
    }
};

// Whether the bounds of the segment a-b meet the box.
bool SegmentBoundsMeet(const DashBox& box, Vec a, Vec b) {
    return std::max(a.x, b.x) >= box.left && std::min(a.x, b.x) <= box.right && std::max(a.y, b.y) >= box.top &&
           std::min(a.y, b.y) <= box.bottom;
}

// The stretch of the segment a-b (distances from a, along its length) that
// lies inside the box; false when none does.
bool SegmentInBox(const DashBox& box, Vec a, Vec b, double length, double& from, double& to) {
    double t0 = 0, t1 = 1;
    const Vec d = b - a;
    // Each side of the box as p * t <= q.
    const double p[4] = {-d.x, d.x, -d.y, d.y};
    const double q[4] = {a.x - box.left, box.right - a.x, a.y - box.top, box.bottom - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    from = t0 * length;
    to = t1 * length;
    return true;
}

DashCut CutDashes(const std::vector<Vec>& points, const std::vector<double>& entries, const DashBox& box) {
    DashCut result;
    if (points.size() < 2 || entries.empty())
        return result;
    double period = 0;
    for (double e : entries)
        period += e;
    if (entries.size() % 2 == 1)
        period *= 2;
    // Every polyline starts with the first dash. Far from the box whole
    // periods of the pattern are stepped over at once, before the segment
    // enters the box and after it leaves: the dashes there cannot reach the
    // visible area, and a long path of short dashes then builds dashes in
    // proportion to the length that shows, not to its whole length. Steps
    // are whole periods taken at the start of the first entry, so the
    // dashes that are built lie where cutting every one would put them.
    size_t entry = 0;
    double remaining = entries[0];
    bool on = true;
    std::vector<Vec> piece{points[0]};
    for (size_t i = 1; i < points.size(); ++i) {
        Vec a = points[i - 1];
        const Vec b = points[i];
        const double segment = Length(b - a);
        double length = segment;
        double inFrom = 0, inTo = 0;
        const bool meets = segment > 0 && SegmentInBox(box, a, b, segment, inFrom, inTo);
        while (length > remaining) {
            const Vec cut = a + (b - a) * (remaining / length);
            if (on) {
                piece.push_back(cut);
                result.dashes.push_back(std::move(piece));
            }
            piece = {cut};
            length -= remaining;
            a = cut;
            on = !on;
            entry = (entry + 1) % entries.size();
            remaining = entries[entry];
            if (entry != 0 || !on)
                continue;
            // The distance from the segment's start, and how far the
            // pattern may step: up to the box, or past it to the end.
            const double at = segment - length;
            double room = 0;
            if (meets && at < inFrom)
                room = inFrom - at;
            else if (!meets || at > inTo)
                room = length - remaining;
            if (room > period) {
                const double skip = std::floor(room / period) * period;
                a = a + (b - a) * (skip / length);
                length -= skip;
                piece = {a};
            }
        }
        remaining -= length;
        if (on)
            piece.push_back(b);
    }
    result.lastOn = on && piece.size() > 1;
    if (result.lastOn)
        result.dashes.push_back(std::move(piece));
    return result;
}

void DashedStroke(const MPath& path, const Pen& pen, const MDash& dash, plat::DC& dc, MCanvas& canvas) {
    // The entries in device pixels.
    std::vector<double> entries;
    const int32_t count = std::min(dash.GetCount(), kMaxDashEntries);
    for (int32_t i = 0; i < count; ++i) {
        const FixedPoint d = MtxTransformDelta(pen.matrix, dash.GetLength(i), 0);
        double len = std::max(std::hypot(FixedToDouble(d.x), FixedToDouble(d.y)), 1.0 / 65536);
        entries.push_back(std::max(len, 0.5));
    }
    if (entries.empty())
        return;
    DashFlattenResult flat = FlattenPathForDash(&path);
    // Split the flattened points into subpaths.
    std::vector<Polyline> subpaths;
    {
        Polyline cur;
        size_t index = 0;
        size_t closedIndex = 0;
        for (const FixedPoint& p : flat.points) {
            ++index;
            if (p.x == kDashSeparator && p.y == kDashSeparator) {
                subpaths.push_back(std::move(cur));
                cur = Polyline{};
                continue;
            }
            cur.points.push_back(Vec{std::round(FixedToDouble(p.x)), std::round(FixedToDouble(p.y))});
            while (closedIndex < flat.closedSubpaths.size() &&
                   static_cast<size_t>(flat.closedSubpaths[closedIndex]) <= index) {
                if (static_cast<size_t>(flat.closedSubpaths[closedIndex]) == index)
                    cur.closed = true;
                ++closedIndex;
            }
        }
        subpaths.push_back(std::move(cur));
    }
    const bool thin = pen.iw <= 1 && pen.ih <= 1;
    // Dashes are drawn only where they can reach the visible area; far
    // outside it whole periods of the pattern are stepped over at once, so
    // that a long path with short dashes costs time in proportion to what
    // shows.
    plat::Rect clip;
    dc.clipBox(clip);
    const double miter = pen.join == 0 ? std::max(1.0, FixedToDouble(PortCurrentFrame()->miterLimit) / 2) : 1.0;
    const double reach = std::max(pen.width, pen.height) * miter + 2;
    const DashBox box{clip.left - reach, clip.top - reach, clip.right + reach, clip.bottom + reach};
    auto meetsBox = [&box](Vec a, Vec b) { return SegmentBoundsMeet(box, a, b); };
    auto dashShows = [&](const std::vector<Vec>& d) {
        for (size_t i = 1; i < d.size(); ++i)
            if (meetsBox(d[i - 1], d[i]))
                return true;
        return d.size() == 1 && meetsBox(d[0], d[0]);
    };
    std::unique_ptr<PolygonSink> sink;
    std::unique_ptr<PolygonStroker> stroker;
    if (thin) {
        canvas.SetPenWidth(static_cast<int16_t>(pen.iw));
    } else {
        sink = std::make_unique<PolygonSink>(dc, false);
        stroker = std::make_unique<PolygonStroker>(pen, *sink);
    }
    for (const Polyline& sub : subpaths) {
        if (sub.points.size() < 2)
            continue;
        const DashCut cut = CutDashes(sub.points, entries, box);
        const std::vector<std::vector<Vec>>& dashes = cut.dashes;
        const bool lastOn = cut.lastOn;
        const bool joinEnds = !thin && sub.closed && lastOn && dashes.size() > 1;
        if (thin) {
            for (const auto& d : dashes) {
                if (!dashShows(d))
                    continue;
                dc.moveTo(plat::Point{static_cast<int32_t>(d[0].x), static_cast<int32_t>(d[0].y)});
                for (size_t i = 1; i < d.size(); ++i)
                    dc.lineTo(plat::Point{static_cast<int32_t>(std::lround(d[i].x)), static_cast<int32_t>(std::lround(d[i].y))});
            }
            continue;
        }
        Piece firstPiece;
        bool haveFirst = false;
        for (size_t k = 0; k < dashes.size(); ++k) {
            const auto& d = dashes[k];
            if (!dashShows(d) && !(joinEnds && (k == 0 || k + 1 == dashes.size())))
                continue;
            stroker->MoveTo(d[0]);
            for (size_t i = 1; i < d.size(); ++i)
                stroker->LineTo(d[i]);
            if (k == 0 && joinEnds && stroker->HasPiece()) {
                firstPiece = stroker->First();
                haveFirst = true;
                stroker->EndWithoutStartCap();
                continue;
            }
            if (k + 1 == dashes.size() && joinEnds && haveFirst) {
                stroker->CloseOnto(firstPiece);
                // The joined end gets no cap at the first dash's start.
                stroker->EndOpen();
                continue;
            }
            stroker->EndOpen();
        }
    }
}

}  // namespace pathstroke_detail

DashFlattenResult FlattenPathForDash(const MPath* path) {
    using namespace pathstroke_detail;
    DashFlattenResult result;
    DashFlattener walker(&result);
    PortFrame* f = PortCurrentFrame();
    const int depth = PortFrameDepth();
    if (f && f->path && (!path || path == f->path || (f->flags & kPortTransformedPaths)) &&
        depth + 1 < kPortFrameCount) {
        PortPush();
        try {
            PortSetMatrix(PortSharedIdentity());
            PortWalkPath(walker);
        } catch (...) {
            PortPop();
            throw;
        }
        PortPop();
    } else if (path) {
        path->Walk(nullptr, walker);
    }
    return result;
}

void MPath::Stroke(Fixed lineWidth, Fixed strokeQuality, const FixedMatrix* matrix) {
    using namespace pathstroke_detail;
    OPtr<MPath> keep(this);
    if (matrix) {
        OPtr<MPath> copy(static_cast<MPath*>(Clone()));
        copy->TransformInPlace(*matrix);
        copy->Stroke(lineWidth, strokeQuality, nullptr);
        return;
    }
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    const PortFrame* f = PortCurrentFrame();
    if (!dc || !f)
        return;
    const int oldMode = dc->setPolyFillMode(static_cast<int>(plat::WINDING));
    struct RestoreMode {
        plat::DC* dc;
        int mode;
        ~RestoreMode() { dc->setPolyFillMode(mode); }
    } restore{dc, oldMode};
    Pen pen;
    SetUpPen(pen, *f, lineWidth, strokeQuality, 1, false);
    if (f->dash || pen.iw > 3 || pen.ih > 3 || GetPolygonStroke())
        MtxInvert(f->userMatrix, pen.inverse);
    if (f->dash) {
        DashedStroke(*this, pen, *f->dash, *dc, *canvas);
        return;
    }
    if (pen.iw > 3 || pen.ih > 3 || GetPolygonStroke()) {
        if (PathWantsQuarterPixels(*this, nullptr)) {
            SetUpPen(pen, *f, lineWidth, strokeQuality, 4);
            pen.quarter = true;
        }
        PolygonStroke(*this, pen, *dc);
        return;
    }
    canvas->SetPenWidth(static_cast<int16_t>(pen.iw));
    const bool quarter = (f->strokeQuality >= 3 * kFixedOne / 4 || (canvas->GetDeviceFlags() & kCanvasInverted)) &&
                         PathWantsQuarterPixels(*this, nullptr);
    // A loaded pattern bitmap here is the pen pattern (a dither's belongs to
    // the brush alone and is marked unloaded).
    PolylineStroke(*this, *dc, quarter, GetPatternBitmap() != nullptr && dc->pen().style != plat::PS_NULL);
}

}  // namespace iw
