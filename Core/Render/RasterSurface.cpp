#include "Core/Render/RasterSurface.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "Core/Object/Runtime.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/RasterScanState.h"
#include "platform/gfx.h"

namespace iw {

// A clip level's coverage: one byte a pixel over the bounds of its outlines
// only (outside them nothing is inside), so that many small clips stay
// cheap on a large canvas.
struct RasterSurface::Coverage {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> inside;
    // The outline the level was made from, for the anti-aliased compose.
    std::vector<RasterSurface::Contour> contours;
    bool evenOdd = false;
    bool At(int32_t x, int32_t y) const {
        x -= left;
        y -= top;
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        return inside[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] != 0;
    }
};

namespace rastersurface_detail {

struct SurfaceState : RuntimeState {
    RasterSurface* current = nullptr;
    RasterWalkerMaker maker = nullptr;
    // The pixels of the last surface with fast paths, kept for the next
    // surface of the same size (a redraw makes one surface a pass).
    plat::Bitmap spareStore;
    std::unique_ptr<plat::DC> spareStoreDc;
};
SurfaceState& TheSurfaceState() { return Runtime::Get().State<SurfaceState>(); }

// Coordinates further out than this are pulled in, so that extreme values
// neither overflow the pixel arithmetic nor make spans of no use.
constexpr double kFar = 1.0e6;
double Tame(double v) { return std::isfinite(v) ? std::clamp(v, -kFar, kFar) : 0.0; }

struct Box {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool Empty() const { return left >= right || top >= bottom; }
};

Box BoundsOf(const RasterSurface::Contour* begin, const RasterSurface::Contour* end, int32_t width, int32_t height) {
    double x0 = kFar, y0 = kFar, x1 = -kFar, y1 = -kFar;
    for (const RasterSurface::Contour* c = begin; c != end; ++c)
        for (const auto& p : *c) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    Box b;
    if (x0 > x1)
        return b;
    b.left = std::clamp(static_cast<int32_t>(std::floor(x0)), 0, width);
    b.top = std::clamp(static_cast<int32_t>(std::floor(y0)), 0, height);
    b.right = std::clamp(static_cast<int32_t>(std::ceil(x1)) + 1, 0, width);
    b.bottom = std::clamp(static_cast<int32_t>(std::ceil(y1)) + 1, 0, height);
    return b;
}

Box Bounds(const std::vector<RasterSurface::Contour>& contours, int32_t width, int32_t height) {
    return BoundsOf(contours.data(), contours.data() + contours.size(), width, height);
}

// Calls span(y, from, to) for every run of pixels (to exclusive) whose
// centre lies inside the contours by the non-zero rule, rows of box only.
template <typename Span>
void ScanFill(const std::vector<RasterSurface::Contour>& contours, const Box& box, bool evenOdd, Span span) {
    struct Crossing {
        double x;
        int winding;
    };
    std::vector<Crossing> crossings;
    for (int32_t y = box.top; y < box.bottom; ++y) {
        const double sy = y + 0.5;
        crossings.clear();
        for (const auto& contour : contours) {
            const size_t n = contour.size();
            if (n < 2)
                continue;
            for (size_t i = 0; i < n; ++i) {
                const auto& a = contour[i];
                const auto& b = contour[(i + 1) % n];
                if ((a.y <= sy) == (b.y <= sy))
                    continue;
                const double t = (sy - a.y) / (b.y - a.y);
                crossings.push_back({a.x + t * (b.x - a.x), b.y > a.y ? 1 : -1});
            }
        }
        if (crossings.size() < 2)
            continue;
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += evenOdd ? 1 : crossings[i].winding;
            if (evenOdd ? (winding & 1) == 0 : winding == 0)
                continue;
            const double fx = std::ceil(crossings[i].x - 0.5);
            const double tx = std::ceil(crossings[i + 1].x - 0.5);
            const int32_t from = static_cast<int32_t>(std::max<double>(box.left, fx));
            const int32_t to = static_cast<int32_t>(std::min<double>(box.right, tx));
            if (from < to)
                span(y, from, to);
        }
    }
}

double SignedArea(const RasterSurface::Contour& c) {
    double a = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        const auto& p = c[i];
        const auto& q = c[(i + 1) % c.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2;
}

// Turns the contour so that it winds positively.
void Orient(RasterSurface::Contour& c) {
    if (SignedArea(c) < 0)
        std::reverse(c.begin(), c.end());
}

uint32_t Blend(uint32_t under, uint32_t word) {
    // under: 0x00RRGGBB of the canvas; word: 0xAABBGGRR. Answers 0x00RRGGBB.
    const uint32_t a = word >> 24;
    const uint32_t r = word & 0xFF, g = (word >> 8) & 0xFF, b = (word >> 16) & 0xFF;
    if (a == 0xFF)
        return (r << 16) | (g << 8) | b;
    const uint32_t ur = (under >> 16) & 0xFF, ug = (under >> 8) & 0xFF, ub = under & 0xFF;
    auto mix = [a](uint32_t top, uint32_t bottom) { return (top * a + bottom * (255 - a) + 127) / 255; };
    return (mix(r, ur) << 16) | (mix(g, ug) << 8) | mix(b, ub);
}

uint32_t ToWord(uint32_t rgb) {
    return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}
uint32_t FromWord(uint32_t word) {
    return ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF);
}

// The colour word of a paint at the pixel centre.
uint32_t PaintAt(const RasterPaintRecord& paint, int32_t x, int32_t y) {
    if (paint.kind == kRasterPaintSolid || paint.stops.empty())
        return paint.color;
    const double px = x + 0.5, py = y + 0.5;
    const auto& g = paint.geometry;
    double t = 0;
    if (paint.kind == kRasterPaintLinear) {
        const double dx = g.x1 - g.x0, dy = g.y1 - g.y0;
        const double length = dx * dx + dy * dy;
        t = length > 0 ? ((px - g.x0) * dx + (py - g.y0) * dy) / length : 0;
    } else {
        t = g.radius > 0 ? std::hypot(px - g.x0, py - g.y0) / g.radius : 1;
    }
    return RasterRampColor(paint.stops, std::clamp(t, 0.0, 1.0) * 255.0);
}


// --- The fast paths' helpers. They paint exactly the pixels of the general
// forms above: the same crossings from the same arithmetic, only fewer of
// them looked at.

bool& FastPathsSwitch() {
    static bool on = true;
    return on;
}

// Beyond this many pixels every value stands for "off the canvas" (which is
// at most 16,384 pixels wide): the callers clamp what they get to the box.
constexpr int32_t kOffCanvas = 1 << 24;

// std::ceil as an integer (a truncation is the ceiling of a negative value
// or a whole one); values far off the canvas, which the outlines of very
// wide strokes reach, come back as kOffCanvas.
int32_t CeilOf(double v) {
    if (!(v > -kOffCanvas && v < kOffCanvas))
        return v > 0 ? kOffCanvas : -kOffCanvas;
    const auto t = static_cast<int32_t>(v);
    return static_cast<double>(t) < v ? t + 1 : t;
}

// The smallest row whose centre (y + 0.5) is at or below v.
int32_t RowFromCentre(double v) {
    if (!(v > -kOffCanvas && v < kOffCanvas))
        return v > 0 ? kOffCanvas : -kOffCanvas;
    int32_t row = CeilOf(v - 0.5);
    while (static_cast<double>(row - 1) + 0.5 >= v)
        --row;
    while (static_cast<double>(row) + 0.5 < v)
        ++row;
    return row;
}

// Adds the edges of the contours that cross row centres of the box: an
// edge from a to b crosses the centre of row y when exactly one of its ends
// lies at or above it, which holds for the rows from the one at its upper
// end to the one before its lower end.
void AddScanEdges(const RasterSurface::Contour* begin, const RasterSurface::Contour* end, const Box& box,
                  std::vector<RasterSurface::ScanEdge>& edges) {
    for (const RasterSurface::Contour* c = begin; c != end; ++c) {
        const size_t n = c->size();
        if (n < 2)
            continue;
        for (size_t i = 0; i < n; ++i) {
            const auto& a = (*c)[i];
            const auto& b = (*c)[i + 1 == n ? 0 : i + 1];
            if (a.y == b.y)
                continue;
            const double lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
            const int32_t first = std::max(box.top, RowFromCentre(lo));
            const int32_t last = std::min(box.bottom, RowFromCentre(hi));
            if (first >= last)
                continue;
            edges.push_back({a.x, a.y, b.x, b.y, first, last, b.y > a.y ? 1 : -1});
        }
    }
}

// Calls span(y, from, to) for the same runs as ScanFill, walking each row's
// active edges only. Crossings at one x make empty runs between them, so
// their order among themselves does not change what is painted.
template <typename Span>
void ScanEdges(std::vector<RasterSurface::ScanEdge>& edges, std::vector<size_t>& active,
               std::vector<std::pair<double, int64_t>>& crossings, const Box& box, bool evenOdd, Span span) {
    std::sort(edges.begin(), edges.end(),
              [](const RasterSurface::ScanEdge& l, const RasterSurface::ScanEdge& r) { return l.firstRow < r.firstRow; });
    active.clear();
    size_t next = 0;
    for (int32_t y = box.top; y < box.bottom; ++y) {
        if (active.empty()) {
            if (next == edges.size())
                break;
            y = std::max(y, edges[next].firstRow);
            if (y >= box.bottom)
                break;
        }
        while (next < edges.size() && edges[next].firstRow <= y)
            active.push_back(next++);
        size_t kept = 0;
        for (size_t i : active)
            if (edges[i].endRow > y)
                active[kept++] = i;
        active.resize(kept);
        if (kept < 2)
            continue;
        const double sy = y + 0.5;
        crossings.clear();
        for (size_t i : active) {
            const RasterSurface::ScanEdge& e = edges[i];
            const double t = (sy - e.ay) / (e.by - e.ay);
            crossings.emplace_back(e.ax + t * (e.bx - e.ax), e.winding);
        }
        if (crossings.size() > 24) {
            std::sort(crossings.begin(), crossings.end(),
                      [](const auto& l, const auto& r) { return l.first < r.first; });
        } else {
            for (size_t i = 1; i < crossings.size(); ++i) {
                const auto c = crossings[i];
                size_t j = i;
                for (; j > 0 && crossings[j - 1].first > c.first; --j)
                    crossings[j] = crossings[j - 1];
                crossings[j] = c;
            }
        }
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += evenOdd ? 1 : static_cast<int>(crossings[i].second);
            if (evenOdd ? (winding & 1) == 0 : winding == 0)
                continue;
            const int32_t from = std::max(box.left, CeilOf(crossings[i].first - 0.5));
            const int32_t to = std::min(box.right, CeilOf(crossings[i + 1].first - 0.5));
            if (from < to)
                span(y, from, to);
        }
    }
}

// The cosines and sines of the disc corners for a number of sides.
const std::vector<RasterSurface::Point>& DiscCorners(int sides) {
    static std::vector<RasterSurface::Point> tables[65];
    std::vector<RasterSurface::Point>& table = tables[std::clamp(sides, 0, 64)];
    if (table.empty())
        for (int i = 0; i < sides; ++i) {
            const double a = 2 * std::numbers::pi * (i + 0.5) / sides;
            table.push_back({std::cos(a), std::sin(a)});
        }
    return table;
}

// The next contour of the pool, emptied (kept allocations are reused).
RasterSurface::Contour& NextOutline(std::vector<RasterSurface::Contour>& pool, size_t& count) {
    if (count == pool.size())
        pool.emplace_back();
    RasterSurface::Contour& c = pool[count++];
    c.clear();
    return c;
}

// The stroke outline RasterStrokeOutline answers, into the pool from count
// on (kept allocations reused); answers the new count.
size_t StrokeOutlineInto(const RasterSurface::Contour& contour, bool closed, double width,
                         std::vector<RasterSurface::Contour>& pool, size_t count) {
    const double w = std::max(1.0, width) / 2;
    const size_t n = contour.size();
    if (n == 0)
        return count;
    // A disc at every vertex: the round joins and caps, as a polygon around
    // the circle (its sides touch it) so that the whole width is covered.
    // Clamped as a double: a huge width has no int, and NaN takes the least.
    const double wanted = w * 4;
    const int sides = wanted >= 64 ? 64 : wanted > 12 ? static_cast<int>(wanted) : 12;
    const double reach = w / std::cos(std::numbers::pi / sides);
    const std::vector<RasterSurface::Point>& corners = DiscCorners(sides);
    auto disc = [&](const RasterSurface::Point& c) {
        RasterSurface::Contour& d = NextOutline(pool, count);
        for (const RasterSurface::Point& k : corners)
            d.push_back({c.x + reach * k.x, c.y + reach * k.y});
        Orient(d);
    };
    const size_t segments = closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
        const auto& a = contour[i];
        const auto& b = contour[(i + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length = std::hypot(dx, dy);
        if (length <= 0)
            continue;
        const double nx = -dy / length * w, ny = dx / length * w;
        RasterSurface::Contour& band = NextOutline(pool, count);
        band.push_back({a.x + nx, a.y + ny});
        band.push_back({b.x + nx, b.y + ny});
        band.push_back({b.x - nx, b.y - ny});
        band.push_back({a.x - nx, a.y - ny});
        Orient(band);
    }
    if (w > 0.75)
        for (const auto& p : contour)
            disc(p);
    else if (n == 1 || segments == 0)
        disc(contour.front());
    return count;
}

}  // namespace rastersurface_detail

using namespace rastersurface_detail;

void SetRasterWalkerMaker(RasterWalkerMaker maker) { TheSurfaceState().maker = maker; }

bool UseRasterSurfaceFastPaths(bool on) { return std::exchange(FastPathsSwitch(), on); }
RasterSurface* CurrentRasterSurface() { return TheSurfaceState().current; }
void SetCurrentRasterSurface(RasterSurface* surface) { TheSurfaceState().current = surface; }

uint32_t RasterRampColor(const std::vector<RasterStop>& stops, double position) {
    if (stops.empty())
        return 0;
    if (position <= stops.front().position)
        return stops.front().color;
    for (size_t i = 1; i < stops.size(); ++i) {
        const RasterStop& lo = stops[i - 1];
        const RasterStop& hi = stops[i];
        if (position > hi.position)
            continue;
        const double span = hi.position - lo.position;
        const double t = span > 0 ? (position - lo.position) / span : 1;
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const double a = (lo.color >> shift) & 0xFF;
            const double b = (hi.color >> shift) & 0xFF;
            out |= static_cast<uint32_t>(std::lround(a + (b - a) * t)) << shift;
        }
        return out;
    }
    return stops.back().color;
}

std::vector<RasterSurface::Contour> RasterStrokeOutline(const RasterSurface::Contour& contour, bool closed,
                                                        double width) {
    std::vector<RasterSurface::Contour> out;
    out.resize(StrokeOutlineInto(contour, closed, width, out, 0));
    return out;
}

RasterSurface::RasterSurface(plat::DC* dc, int32_t width, int32_t height)
    : dc_(dc), width_(std::clamp(width, 0, 1 << 14)), height_(std::clamp(height, 0, 1 << 14)) {
    if (FastPathsSwitch() && width_ > 0 && height_ > 0) {
        SurfaceState& state = TheSurfaceState();
        if (state.spareStoreDc && state.spareStore.width() == width_ && state.spareStore.height() == height_) {
            store_ = std::exchange(state.spareStore, plat::Bitmap());
            storeDc_ = std::move(state.spareStoreDc);
        } else {
            store_ = plat::Bitmap::create(width_, height_, 32);
            storeDc_ = store_.empty() ? nullptr : plat::DC::onBitmap(store_);
        }
        if (storeDc_) {
            // Each row turns white, as the general form's pixels start, when
            // it is first used.
            rowReady_.assign(static_cast<size_t>(height_), 0);
            fast_ = true;
        } else {
            store_ = plat::Bitmap();
        }
    }
    if (!fast_)
        pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0xFFFFFFFFu);
    if (RasterWalkerMaker maker = TheSurfaceState().maker)
        walker_ = maker(*this);
}

RasterSurface::~RasterSurface() {
    Reset();
    SurfaceState& state = TheSurfaceState();
    if (state.current == this)
        state.current = nullptr;
    if (fast_ && storeDc_) {
        state.spareStoreDc = std::move(storeDc_);
        state.spareStore = std::move(store_);
    }
}

void RasterSurface::ReadyRows(int32_t top, int32_t bottom) {
    for (int32_t y = top; y < bottom; ++y)
        if (!rowReady_[static_cast<size_t>(y)]) {
            std::fill_n(reinterpret_cast<uint32_t*>(store_.row(y)), width_, 0xFFFFFFu);
            rowReady_[static_cast<size_t>(y)] = 1;
        }
}

uint32_t RasterSurface::PixelAt(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    if (fast_)
        return rowReady_[static_cast<size_t>(y)]
                   ? ToWord(reinterpret_cast<const uint32_t*>(store_.row(y))[x] & 0xFFFFFFu)
                   : 0xFFFFFFFFu;
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

RasterSurface::Contour RasterSurface::SpareContour() {
    if (spareContours_.empty())
        return {};
    Contour c = std::move(spareContours_.back());
    spareContours_.pop_back();
    return c;
}

void RasterSurface::Recycle(std::vector<Pending>& shapes) {
    // The contours of composed shapes keep their memory for the next
    // figures, so that a redraw in the steady state allocates none.
    for (Pending& p : shapes) {
        for (Contour& c : p.contours) {
            c.clear();
            spareContours_.push_back(std::move(c));
        }
        p.contours.clear();
        spareLists_.push_back(std::move(p.contours));
    }
    shapes.clear();
}

void RasterSurface::MoveTo(double x, double y) {
    figure_.push_back(SpareContour());
    figure_.back().push_back({Tame(x), Tame(y)});
}

void RasterSurface::LineTo(double x, double y) {
    if (figure_.empty())
        figure_.push_back(SpareContour());
    const Point p{Tame(x), Tame(y)};
    if (!figure_.back().empty() && figure_.back().back().x == p.x && figure_.back().back().y == p.y)
        return;
    figure_.back().push_back(p);
}

void RasterSurface::ClosePath() { figureClosed_ = true; }

void RasterSurface::EndShape() {
    std::vector<Contour> contours;
    if (!spareLists_.empty()) {
        contours = std::move(spareLists_.back());
        spareLists_.pop_back();
    }
    for (auto& c : figure_)
        if (!c.empty())
            contours.push_back(std::move(c));
    figure_.clear();
    const bool closed = figureClosed_;
    figureClosed_ = false;
    if (contours.empty())
        return;
    if (mode == kRasterModeCollecting && !levels_.empty()) {
        // Collected into the clip: the filled outline shapes the level's
        // coverage; strokes do not widen it.
        if (feedingStroke_)
            return;
        levels_.back().evenOdd = evenOdd;
        for (auto& c : contours)
            levels_.back().collected.push_back(std::move(c));
        return;
    }
    Pending shape;
    shape.contours = std::move(contours);
    shape.stroked = feedingStroke_;
    shape.closed = closed;
    shape.evenOdd = evenOdd && !feedingStroke_;
    shape.paint = paint;
    shape.stroke = stroke;
    OpenClips(shape.clips);
    pending_.push_back(std::move(shape));
}

void RasterSurface::OpenClips(std::vector<std::shared_ptr<const Coverage>>& clips) const {
    for (const Level& level : levels_)
        if (level.coverage)
            clips.push_back(level.coverage);
}

void RasterSurface::PaintPending() { Paint(false); }
void RasterSurface::StrokePending() { Paint(true); }

void RasterSurface::Paint(bool strokes) {
    if (fast_) {
        composing_.clear();
        later_.clear();
        for (auto& p : pending_)
            (p.stroked == strokes ? composing_ : later_).push_back(std::move(p));
        pending_.swap(later_);
        later_.clear();
        if (!ComposeScan(composing_))
            ComposeFast(composing_);
        Recycle(composing_);
        return;
    }
    std::vector<Pending> now;
    std::vector<Pending> later;
    for (auto& p : pending_)
        (p.stroked == strokes ? now : later).push_back(std::move(p));
    pending_ = std::move(later);
    if (!ComposeScan(now))
        Compose(now);
}

void RasterSurface::SetComposeArea(const plat::Region* area) {
    composeArea_ = area ? std::optional<plat::Region>(*area) : std::nullopt;
}

namespace {

// The device-space box (unrounded pixels) of a rectangle's four corners
// under the port's matrix.
void DeviceCornersBox(const FixedRect& r, double* left, double* top, double* right, double* bottom) {
    *left = *top = 1e18;
    *right = *bottom = -1e18;
    const Fixed xs[2] = {r.x0, r.x1};
    const Fixed ys[2] = {r.y0, r.y1};
    for (Fixed x : xs)
        for (Fixed y : ys) {
            FixedPoint d;
            PortTransformPoint(x, y, d);
            *left = std::min(*left, FixedToDouble(d.x));
            *right = std::max(*right, FixedToDouble(d.x));
            *top = std::min(*top, FixedToDouble(d.y));
            *bottom = std::max(*bottom, FixedToDouble(d.y));
        }
}

}  // namespace

void RasterSurface::LimitComposeTo(const FixedRect* rects, int32_t count) {
    if (!rects || count <= 0)
        return;
    plat::Region area;
    bool any = false;
    for (int32_t i = 0; i < count; ++i) {
        // The device box of the rectangle's corners in whole pixels. A
        // corner within 1/8 pixel of a pixel's edge counts as on it: the
        // smoothed renderer samples subrows and subcolumns 1/8 pixel in from
        // each edge, so the white fill that clears a pass's rectangle leaves
        // a pixel it reaches by less than that untouched, and composing
        // there would put the figures' edges over themselves a second time.
        // (A whole-pixel rectangle taken to user space and back through the
        // port's 16.16 matrices comes back a few hundredths off.)
        const FixedRect& r = rects[i];
        double left = 0, top = 0, right = 0, bottom = 0;
        DeviceCornersBox(r, &left, &top, &right, &bottom);
        const auto clampSide = [](double v) { return static_cast<int32_t>(std::clamp(v, -1e6, 1e6)); };
        constexpr double kSlack = 1.0 / 8;
        const plat::Rect box{clampSide(std::floor(left + kSlack)), clampSide(std::floor(top + kSlack)),
                             clampSide(std::ceil(right - kSlack)), clampSide(std::ceil(bottom - kSlack))};
        if (box.left >= box.right || box.top >= box.bottom)
            continue;
        const plat::Region piece(box);
        if (!any) {
            area = piece;
            any = true;
        } else {
            plat::Region both;
            both.combine(area, piece, plat::RGN_OR);
            area = both;
        }
    }
    if (!any)
        return;
    // Where the canvas is clipped already (the pass's clip to the same
    // rectangles), only the pixels the clip lets through: those are the
    // ones the pass cleared, and a pixel the rectangles only partly cover
    // keeps what it shows.
    if (dc_ && dc_->hasClip()) {
        plat::Region both;
        both.combine(area, dc_->clipRegion(), plat::RGN_AND);
        area = both;
    }
    Flush();
    SetComposeArea(&area);
}

FixedRect RasterWholePixels(const FixedRect& r) {
    double left = 0, top = 0, right = 0, bottom = 0;
    DeviceCornersBox(r, &left, &top, &right, &bottom);
    constexpr double kSlack = 1.0 / 256;
    auto whole = [](double v) { return DoubleToFixed(std::clamp(v, -30000.0, 30000.0)); };
    const Fixed dx[2] = {whole(std::floor(left + kSlack)), whole(std::ceil(right - kSlack))};
    const Fixed dy[2] = {whole(std::floor(top + kSlack)), whole(std::ceil(bottom - kSlack))};
    // Back to user space through the exact inverse of the port's matrix:
    // the port's 16.16 inverse is off by up to a few tenths of a pixel at
    // high zooms far from the origin, and the pass's edges would then miss
    // the whole pixels they were widened to.
    double m[6] = {1, 0, 0, 1, 0, 0};
    if (const PortFrame* f = PortCurrentFrame())
        MatrixGetDoubleValues(f->userMatrix, m);
    const double det = m[0] * m[3] - m[1] * m[2];
    const auto toUser = [&](Fixed x, Fixed y) {
        FixedPoint u;
        if (det == 0 || !std::isfinite(det)) {
            PortInverseTransformPoint(x, y, u);
            return u;
        }
        const double px = FixedToDouble(x) - m[4], py = FixedToDouble(y) - m[5];
        const auto fixedOf = [](double v) { return DoubleToFixed(std::clamp(v, -32767.0, 32767.0)); };
        return FixedPoint{fixedOf((m[3] * px - m[2] * py) / det), fixedOf((m[0] * py - m[1] * px) / det)};
    };
    FixedRect out{r.x1, r.y1, r.x0, r.y0};
    bool first = true;
    for (Fixed x : dx)
        for (Fixed y : dy) {
            const FixedPoint u = toUser(x, y);
            if (first) {
                out = FixedRect{u.x, u.y, u.x, u.y};
                first = false;
            }
            out.x0 = std::min(out.x0, u.x);
            out.y0 = std::min(out.y0, u.y);
            out.x1 = std::max(out.x1, u.x);
            out.y1 = std::max(out.y1, u.y);
        }
    return out;
}

void LimitCurrentRasterCompose(const FixedRect* rects, int32_t count) {
    if (RasterSurface* surface = CurrentRasterSurface())
        surface->LimitComposeTo(rects, count);
}

void RasterSurface::WriteBack(const plat::Rect& to, plat::DC* from, plat::Point fromOrigin) {
    if (!dc_)
        return;
    if (!composeArea_) {
        dc_->bitBlt(to, from, fromOrigin, plat::SRCCOPY);
        return;
    }
    // Only the pass's area takes the composed pixels: outside it the canvas
    // already shows the same figures, and composing their edges again would
    // darken them.
    const int level = dc_->save();
    plat::Region clip = *composeArea_;
    if (dc_->hasClip()) {
        const plat::Region current = dc_->clipRegion();
        plat::Region both;
        both.combine(current, clip, plat::RGN_AND);
        clip = both;
    }
    dc_->selectClip(&clip);
    dc_->bitBlt(to, from, fromOrigin, plat::SRCCOPY);
    dc_->restore(level);
}

void RasterSurface::Flush() {
    if (fast_) {
        composing_.clear();
        composing_.swap(pending_);
        if (!ComposeScan(composing_))
            ComposeFast(composing_);
        Recycle(composing_);
        return;
    }
    std::vector<Pending> all = std::move(pending_);
    pending_.clear();
    if (!ComposeScan(all))
        Compose(all);
}

void RasterSurface::BeginClip() {
    if (scan_)
        return ScanBeginClip();
    levels_.push_back(Level{});
    ++levelsOpened_;
    mode = kRasterModeCollecting;
}

void RasterSurface::EndClipPath() {
    if (scan_)
        return ScanEndClipPath();
    if (levels_.empty())
        return;
    Level& level = levels_.back();
    auto coverage = std::make_shared<Coverage>();
    const Box box = Bounds(level.collected, width_, height_);
    if (!box.Empty()) {
        coverage->left = box.left;
        coverage->top = box.top;
        coverage->width = box.right - box.left;
        coverage->height = box.bottom - box.top;
        coverage->inside.assign(static_cast<size_t>(coverage->width) * static_cast<size_t>(coverage->height), 0);
        auto mark = [&](int32_t y, int32_t from, int32_t to) {
            std::fill_n(coverage->inside.begin() + static_cast<ptrdiff_t>(y - box.top) * coverage->width +
                            (from - box.left),
                        to - from, uint8_t{1});
        };
        if (fast_) {
            edges_.clear();
            AddScanEdges(level.collected.data(), level.collected.data() + level.collected.size(), box, edges_);
            ScanEdges(edges_, active_, crossings_, box, level.evenOdd, mark);
        } else {
            ScanFill(level.collected, box, level.evenOdd, mark);
        }
    }
    if (antiAliased_) {
        coverage->contours = std::move(level.collected);
        coverage->evenOdd = level.evenOdd;
    }
    level.collected.clear();
    level.coverage = std::move(coverage);
    mode = kRasterModeClipped;
}

void RasterSurface::CloseClip() {
    if (!levels_.empty())
        levels_.pop_back();
    mode = kRasterModeClosing;
}

void RasterSurface::ResetMode() { mode = levels_.empty() ? kRasterModePlain : kRasterModeClipped; }

void RasterSurface::Compose(const std::vector<Pending>& shapes) {
    if (shapes.empty() || width_ == 0 || height_ == 0)
        return;
    // The outlines to fill: strokes turned into their covering contours.
    std::vector<std::vector<Contour>> fills;
    fills.reserve(shapes.size());
    Box all{width_, height_, 0, 0};
    for (const Pending& p : shapes) {
        std::vector<Contour> contours;
        if (p.stroked) {
            for (const Contour& c : p.contours) {
                auto band = RasterStrokeOutline(c, p.closed, p.stroke.width);
                contours.insert(contours.end(), band.begin(), band.end());
            }
        } else {
            contours = p.contours;
        }
        const Box b = Bounds(contours, width_, height_);
        if (!b.Empty()) {
            all.left = std::min(all.left, b.left);
            all.top = std::min(all.top, b.top);
            all.right = std::max(all.right, b.right);
            all.bottom = std::max(all.bottom, b.bottom);
        }
        fills.push_back(std::move(contours));
    }
    if (all.Empty()) {
        painted_ += static_cast<int32_t>(shapes.size());
        return;
    }
    // Shapes scattered over the canvas are composed one by one: reading and
    // writing back the area of them all would move far more pixels than
    // they cover.
    if (shapes.size() > 1) {
        int64_t sum = 0;
        for (const auto& contours : fills) {
            const Box b = Bounds(contours, width_, height_);
            sum += b.Empty() ? 0 : int64_t{b.right - b.left} * (b.bottom - b.top);
        }
        if (int64_t{all.right - all.left} * (all.bottom - all.top) > 2 * sum + 4096) {
            for (const Pending& p : shapes)
                Compose(std::vector<Pending>{p});
            return;
        }
    }
    painted_ += static_cast<int32_t>(shapes.size());
    const int32_t w = all.right - all.left;
    const int32_t h = all.bottom - all.top;
    // What the canvas shows under the area: the figures go on top of it.
    plat::Bitmap area;
    std::unique_ptr<plat::DC> areaDc;
    if (dc_) {
        area = plat::Bitmap::create(w, h, 32);
        areaDc = area.empty() ? nullptr : plat::DC::onBitmap(area);
        if (areaDc) {
            areaDc->bitBlt(plat::Rect{0, 0, w, h}, dc_, plat::Point{all.left, all.top}, plat::SRCCOPY);
            for (int32_t y = 0; y < h; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(area.row(y));
                for (int32_t x = 0; x < w; ++x)
                    pixels_[static_cast<size_t>(y + all.top) * width_ + static_cast<size_t>(x + all.left)] =
                        ToWord(row[x] & 0xFFFFFFu);
            }
        }
    }
    for (size_t i = 0; i < shapes.size(); ++i) {
        const Pending& p = shapes[i];
        const Box b = Bounds(fills[i], width_, height_);
        if (b.Empty())
            continue;
        ScanFill(fills[i], b, p.evenOdd, [&](int32_t y, int32_t from, int32_t to) {
            for (int32_t x = from; x < to; ++x) {
                bool shown = true;
                for (const auto& clip : p.clips)
                    shown = shown && clip->At(x, y);
                if (!shown)
                    continue;
                uint32_t& pixel = pixels_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)];
                const uint32_t word = p.stroked ? p.stroke.color : PaintAt(p.paint, x, y);
                pixel = ToWord(Blend(FromWord(pixel), word));
            }
        });
    }
    if (areaDc) {
        for (int32_t y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(area.row(y));
            for (int32_t x = 0; x < w; ++x)
                row[x] = FromWord(pixels_[static_cast<size_t>(y + all.top) * width_ + static_cast<size_t>(x + all.left)]);
        }
        WriteBack(plat::Rect{all.left, all.top, all.right, all.bottom}, areaDc.get(), plat::Point{0, 0});
    }
}

// --- The fast form of Compose

void RasterSurface::ComposeFast(const std::vector<Pending>& shapes) {
    if (shapes.empty() || width_ == 0 || height_ == 0)
        return;
    // The outlines to fill: a fill's own contours, a stroke's covering
    // contours built into the reused pool.
    outlineCount_ = 0;
    outlineFrom_.clear();
    outlineTo_.clear();
    boxes_.clear();
    Box all{width_, height_, 0, 0};
    int64_t sum = 0;
    for (const Pending& p : shapes) {
        Box b;
        const size_t from = outlineCount_;
        if (p.stroked) {
            for (const Contour& c : p.contours)
                outlineCount_ = StrokeOutlineInto(c, p.closed, p.stroke.width, outlines_, outlineCount_);
            b = BoundsOf(outlines_.data() + from, outlines_.data() + outlineCount_, width_, height_);
        } else {
            b = BoundsOf(p.contours.data(), p.contours.data() + p.contours.size(), width_, height_);
        }
        outlineFrom_.push_back(from);
        outlineTo_.push_back(outlineCount_);
        boxes_.push_back({b.left, b.top, b.right, b.bottom});
        if (!b.Empty()) {
            all.left = std::min(all.left, b.left);
            all.top = std::min(all.top, b.top);
            all.right = std::max(all.right, b.right);
            all.bottom = std::max(all.bottom, b.bottom);
            sum += int64_t{b.right - b.left} * (b.bottom - b.top);
        }
    }
    if (all.Empty()) {
        painted_ += static_cast<int32_t>(shapes.size());
        return;
    }
    // Shapes scattered over the canvas are composed one by one, as in the
    // general form.
    if (shapes.size() > 1 && int64_t{all.right - all.left} * (all.bottom - all.top) > 2 * sum + 4096) {
        for (size_t i = 0; i < shapes.size(); ++i)
            ComposeFastArea(shapes, i, i + 1);
        return;
    }
    ComposeFastArea(shapes, 0, shapes.size());
}

void RasterSurface::ComposeFastArea(const std::vector<Pending>& shapes, size_t first, size_t last) {
    Box all{width_, height_, 0, 0};
    for (size_t i = first; i < last; ++i) {
        const ShapeBox& b = boxes_[i];
        if (b.left >= b.right || b.top >= b.bottom)
            continue;
        all.left = std::min(all.left, b.left);
        all.top = std::min(all.top, b.top);
        all.right = std::max(all.right, b.right);
        all.bottom = std::max(all.bottom, b.bottom);
    }
    painted_ += static_cast<int32_t>(last - first);
    if (all.Empty())
        return;
    const plat::Rect area{all.left, all.top, all.right, all.bottom};
    ReadyRows(all.top, all.bottom);
    if (dc_) {
        // What the canvas shows under the area, without the top byte; a
        // pixel the canvas does not give is 0, as in a new bitmap. A canvas
        // bitmap of 32 bits at the origin that holds the whole area gives
        // every pixel.
        const plat::Bitmap& under = dc_->bitmap();
        const plat::Point origin = dc_->viewportOrigin();
        if (under.empty() || under.bpp() != 32 || origin.x != 0 || origin.y != 0 || under.width() < all.right ||
            under.height() < all.bottom)
            for (int32_t y = all.top; y < all.bottom; ++y)
                std::fill_n(reinterpret_cast<uint32_t*>(store_.row(y)) + all.left, all.right - all.left, 0u);
        storeDc_->bitBlt(area, dc_, plat::Point{all.left, all.top}, plat::SRCCOPY);
        for (int32_t y = all.top; y < all.bottom; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(store_.row(y));
            for (int32_t x = all.left; x < all.right; ++x)
                row[x] &= 0xFFFFFFu;
        }
    }
    for (size_t i = first; i < last; ++i)
        ScanFast(shapes[i], i);
    if (dc_)
        WriteBack(area, storeDc_.get(), plat::Point{all.left, all.top});
}

void RasterSurface::ScanFast(const Pending& p, size_t index) {
    const bool evenOdd = p.evenOdd;
    const ShapeBox& sb = boxes_[index];
    const Box box{sb.left, sb.top, sb.right, sb.bottom};
    if (box.Empty())
        return;
    edges_.clear();
    if (p.stroked)
        AddScanEdges(outlines_.data() + outlineFrom_[index], outlines_.data() + outlineTo_[index], box, edges_);
    else
        AddScanEdges(p.contours.data(), p.contours.data() + p.contours.size(), box, edges_);
    uint8_t* bits = store_.bits();
    const auto stride = static_cast<size_t>(store_.rowBytes());
    auto rowAt = [&](int32_t y) { return reinterpret_cast<uint32_t*>(bits + static_cast<size_t>(y) * stride); };
    const bool solid = p.stroked || p.paint.kind == kRasterPaintSolid || p.paint.stops.empty();
    const uint32_t word = p.stroked ? p.stroke.color : p.paint.color;
    if (p.clips.empty() && solid) {
        if ((word >> 24) == 0xFF) {
            const uint32_t value = Blend(0, word);
            ScanEdges(edges_, active_, crossings_, box, evenOdd,
                      [&](int32_t y, int32_t from, int32_t to) { std::fill(rowAt(y) + from, rowAt(y) + to, value); });
        } else {
            ScanEdges(edges_, active_, crossings_, box, evenOdd, [&](int32_t y, int32_t from, int32_t to) {
                uint32_t* row = rowAt(y);
                for (int32_t x = from; x < to; ++x)
                    row[x] = Blend(row[x], word);
            });
        }
        return;
    }
    ScanEdges(edges_, active_, crossings_, box, evenOdd, [&](int32_t y, int32_t from, int32_t to) {
        // Only inside every clip's bounds can a pixel be shown.
        for (const auto& clip : p.clips) {
            if (y < clip->top || y >= clip->top + clip->height)
                return;
            from = std::max(from, clip->left);
            to = std::min(to, clip->left + clip->width);
        }
        uint32_t* row = rowAt(y);
        for (int32_t x = from; x < to; ++x) {
            bool shown = true;
            for (const auto& clip : p.clips)
                shown = shown && clip->At(x, y);
            if (!shown)
                continue;
            row[x] = Blend(row[x], solid ? word : PaintAt(p.paint, x, y));
        }
    });
}

// --- The anti-aliased compose

namespace {

RasterPoint ToInput(const RasterSurface::Point& p, int32_t left, int32_t top) {
    // Device pixels relative to the area to 1/32 pixel.
    auto unit = [](double v) { return static_cast<int32_t>(std::lround(std::clamp(v * 32.0, -1.0e9, 1.0e9))); };
    return RasterPoint{unit(p.x - left), unit(p.y - top)};
}

// The paint description of a web-mode paint record, its gradient geometry
// in device pixels turned into the gradient space of the renderer.
void DescribePaint(const RasterPaintRecord& record, int32_t left, int32_t top, PaintSpec& spec) {
    spec = PaintSpec{};
    spec.colour = record.color;
    if (record.kind == kRasterPaintSolid || record.stops.empty())
        return;
    spec.flags = record.kind == kRasterPaintRadial ? kPaintRadial : kPaintGradient;
    const size_t n = std::min<size_t>(record.stops.size(), 255);
    spec.stopCount = static_cast<uint8_t>(n);
    for (size_t i = 0; i < n; ++i) {
        spec.stopPositions[i] = record.stops[i].position;
        spec.stopColours[i] = record.stops[i].color;
    }
    const RasterGradientGeometry& g = record.geometry;
    const double x0 = (g.x0 - left) * 32.0, y0 = (g.y0 - top) * 32.0;
    // Ramp position 255 of the record lies at entry 255 of the ramp's 256.
    constexpr double kSpan = 32768.0 * 255.0 / 256.0;
    if (record.kind == kRasterPaintRadial) {
        // The record's radius is ramp entry 255, gradient distance 255 x 64.
        const double r = std::max(g.radius, 1e-3) * 32.0 / (255.0 * 64.0);
        spec.matrix[0] = r;
        spec.matrix[1] = 0;
        spec.matrix[2] = 0;
        spec.matrix[3] = r;
        spec.matrix[4] = x0;
        spec.matrix[5] = y0;
    } else {
        const double dx = (g.x1 - g.x0) * 32.0, dy = (g.y1 - g.y0) * 32.0;
        const double len = std::max(std::hypot(dx, dy), 1e-3);
        // Gradient x from -16384 (position 0) along the axis; y across it.
        const double ax = dx / kSpan, ay = dy / kSpan;
        const double px = -dy / len * (len / kSpan), py = dx / len * (len / kSpan);
        spec.matrix[0] = ax;
        spec.matrix[1] = ay;
        spec.matrix[2] = px;
        spec.matrix[3] = py;
        spec.matrix[4] = x0 + 16384.0 * ax;
        spec.matrix[5] = y0 + 16384.0 * ay;
    }
}

void AddContour(RasterSurface& s, const RasterSurface::Contour& c, int32_t left, int32_t top) {
    if (c.empty())
        return;
    const RasterPoint first = ToInput(c.front(), left, top);
    s.MoveTo(first);
    for (size_t i = 1; i < c.size(); ++i)
        s.FillLineTo(ToInput(c[i], left, top));
    s.FillLineTo(first);
}

}  // namespace

bool RasterSurface::ComposeScan(const std::vector<Pending>& shapes) {
    if (!antiAliased_ || !dc_ || scan_)
        return false;
    if (shapes.empty() || width_ == 0 || height_ == 0)
        return true;
    Box all{width_, height_, 0, 0};
    for (const Pending& p : shapes) {
        Box b = Bounds(p.contours, width_, height_);
        if (b.Empty() && !p.stroked)
            continue;
        if (p.stroked) {
            // Bounds of the points grown by the pen's reach.
            double l = 1e300, t = 1e300, r = -1e300, bt = -1e300;
            for (const Contour& c : p.contours)
                for (const Point& q : c) {
                    l = std::min(l, q.x);
                    t = std::min(t, q.y);
                    r = std::max(r, q.x);
                    bt = std::max(bt, q.y);
                }
            if (l > r)
                continue;
            const double reach = p.stroke.width / 2.0 + 2.0;
            b.left = std::clamp(static_cast<int32_t>(std::floor(l - reach)), 0, width_);
            b.top = std::clamp(static_cast<int32_t>(std::floor(t - reach)), 0, height_);
            b.right = std::clamp(static_cast<int32_t>(std::ceil(r + reach)), 0, width_);
            b.bottom = std::clamp(static_cast<int32_t>(std::ceil(bt + reach)), 0, height_);
            if (b.Empty())
                continue;
        } else {
            // One pixel more for the partly covered edge pixels.
            b.left = std::max(0, b.left - 1);
            b.top = std::max(0, b.top - 1);
            b.right = std::min(width_, b.right + 1);
            b.bottom = std::min(height_, b.bottom + 1);
        }
        all.left = std::min(all.left, b.left);
        all.top = std::min(all.top, b.top);
        all.right = std::max(all.right, b.right);
        all.bottom = std::max(all.bottom, b.bottom);
    }
    if (all.Empty()) {
        painted_ += static_cast<int32_t>(shapes.size());
        return true;
    }
    ScanArea grab;
    if (!GrabArea(all.left, all.top, all.right, all.bottom, grab)) {
        ++scanFallbacks_;
        return false;
    }
    RasterSurface* s = grab.surface.get();
    s->SetLineCap(kRasterCapRound);
    s->SetLineJoin(0);
    PaintSpec spec;
    for (const Pending& p : shapes) {
        s->NextElement();
        // The shape's clip levels, outermost first.
        int32_t opened = 0;
        for (const auto& clip : p.clips) {
            s->BeginClip();
            PaintSpec mask;
            mask.colour = kRasterMaskColor;
            if (!clip->contours.empty()) {
                s->BeginFill(&mask, nullptr, RasterPoint{}, clip->evenOdd ? kRasterEvenOdd : kRasterNonZero);
                for (const Contour& c : clip->contours)
                    AddContour(*s, c, all.left, all.top);
            }
            s->EndClipPath();
            ++opened;
        }
        if (p.stroked) {
            StrokeSpec stroke;
            stroke.colour = p.stroke.color;
            stroke.width = std::max(1, p.stroke.width) * 32;
            for (const Contour& c : p.contours) {
                if (c.empty())
                    continue;
                if (!s->BeginStroke(&stroke, ToInput(c.front(), all.left, all.top)))
                    continue;
                for (size_t i = 1; i < c.size(); ++i)
                    s->StrokeLineTo(ToInput(c[i], all.left, all.top));
                if (p.closed && c.size() > 2)
                    s->StrokeLineTo(ToInput(c.front(), all.left, all.top));
                s->EndStroke();
            }
        } else {
            DescribePaint(p.paint, all.left, all.top, spec);
            if (s->BeginFill(&spec, nullptr, RasterPoint{}, p.evenOdd ? kRasterEvenOdd : kRasterNonZero))
                for (const Contour& c : p.contours)
                    AddContour(*s, c, all.left, all.top);
        }
        for (int32_t i = 0; i < opened; ++i) {
            s->EndClip();
            s->ClearClipState();
        }
    }
    if (s->Render() != 0) {
        // Something could not be recorded: the caller composes the area
        // the plain way rather than show an incomplete picture.
        ++scanFallbacks_;
        return false;
    }
    painted_ += static_cast<int32_t>(shapes.size());
    WriteBack(plat::Rect{all.left, all.top, all.right, all.bottom}, grab.dc.get(), plat::Point{0, 0});
    return true;
}

bool RasterSurface::GrabArea(int32_t left, int32_t top, int32_t right, int32_t bottom, ScanArea& out) {
    const int32_t w = right - left, h = bottom - top;
    out.bitmap = plat::Bitmap::create(w, h, 32);
    out.dc = out.bitmap.empty() ? nullptr : plat::DC::onBitmap(out.bitmap);
    if (!out.dc)
        return false;
    out.dc->bitBlt(plat::Rect{0, 0, w, h}, dc_, plat::Point{left, top}, plat::SRCCOPY);
    // The canvas keeps no alpha: its pixels are opaque to the blends.
    for (int32_t y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out.bitmap.row(y));
        for (int32_t x = 0; x < w; ++x)
            row[x] |= 0xFF000000u;
    }
    RasterTarget target;
    target.format = kRasterFormat32;
    target.bits = out.bitmap.row(0);
    target.rowBytes = out.bitmap.rowBytes();
    target.bottomUp = h > 1 && out.bitmap.row(1) < out.bitmap.row(0);
    if (target.bottomUp)
        target.bits = out.bitmap.row(h - 1);
    target.width = w;
    target.height = h;
    int32_t error = 0;
    out.surface = Create(target, nullptr, nullptr, true, false, &error);
    if (!out.surface)
        return false;
    out.surface->SetLineCap(kRasterCapRound);
    out.surface->SetLineJoin(0);
    return true;
}

bool RasterSurface::ComposeImage(BitmapSource& source, const Point quad[4], int32_t left, int32_t top) {
    if (!antiAliased_ || !dc_ || scan_ || !source.HasPixels())
        return false;
    Flush();
    double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
    for (int i = 0; i < 4; ++i) {
        l = std::min(l, quad[i].x);
        t = std::min(t, quad[i].y);
        r = std::max(r, quad[i].x);
        b = std::max(b, quad[i].y);
    }
    Box area;
    area.left = std::clamp(static_cast<int32_t>(std::floor(l)) - 1, 0, width_);
    area.top = std::clamp(static_cast<int32_t>(std::floor(t)) - 1, 0, height_);
    area.right = std::clamp(static_cast<int32_t>(std::ceil(r)) + 1, 0, width_);
    area.bottom = std::clamp(static_cast<int32_t>(std::ceil(b)) + 1, 0, height_);
    if (area.Empty())
        return true;
    ScanArea grab;
    if (!GrabArea(area.left, area.top, area.right, area.bottom, grab)) {
        ++scanFallbacks_;
        return false;
    }
    RasterSurface& s = *grab.surface;
    std::vector<std::shared_ptr<const Coverage>> clips;
    OpenClips(clips);
    s.NextElement();
    for (const auto& clip : clips) {
        s.BeginClip();
        PaintSpec mask;
        mask.colour = kRasterMaskColor;
        if (!clip->contours.empty()) {
            s.BeginFill(&mask, nullptr, RasterPoint{}, clip->evenOdd ? kRasterEvenOdd : kRasterNonZero);
            for (const Contour& c : clip->contours)
                AddContour(s, c, area.left, area.top);
        }
        s.EndClipPath();
    }
    // The source's pixel (i, j) lies on device pixel (left + i, top + j):
    // one to one, so never resampled; the outline gives the smooth edges.
    PaintSpec image;
    image.colour = RasterRgba(0, 0, 0);
    image.flags = kPaintImage | kImageClamp;
    image.image = &source;
    const double m[6] = {32, 0, 0, 32, (left - area.left) * 32.0, (top - area.top) * 32.0};
    std::copy(m, m + 6, image.matrix);
    const Contour outline(quad, quad + 4);
    if (s.BeginFill(&image, nullptr, RasterPoint{}, kRasterNonZero))
        AddContour(s, outline, area.left, area.top);
    for (size_t i = 0; i < clips.size(); ++i) {
        s.EndClip();
        s.ClearClipState();
    }
    if (s.Render() != 0) {
        ++scanFallbacks_;
        return false;
    }
    ++painted_;
    WriteBack(plat::Rect{area.left, area.top, area.right, area.bottom}, grab.dc.get(), plat::Point{0, 0});
    return true;
}

}  // namespace iw
