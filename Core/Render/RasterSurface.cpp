#include "Core/Render/RasterSurface.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Core/Object/Runtime.h"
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

Box Bounds(const std::vector<RasterSurface::Contour>& contours, int32_t width, int32_t height) {
    double x0 = kFar, y0 = kFar, x1 = -kFar, y1 = -kFar;
    for (const auto& c : contours)
        for (const auto& p : c) {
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

}  // namespace rastersurface_detail

using namespace rastersurface_detail;

void SetRasterWalkerMaker(RasterWalkerMaker maker) { TheSurfaceState().maker = maker; }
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
    const double w = std::max(1.0, width) / 2;
    const size_t n = contour.size();
    if (n == 0)
        return out;
    // A disc at every vertex: the round joins and caps, as a polygon around
    // the circle (its sides touch it) so that the whole width is covered.
    const int sides = std::clamp(static_cast<int>(w * 4), 12, 64);
    const double reach = w / std::cos(std::numbers::pi / sides);
    auto disc = [&](const RasterSurface::Point& c) {
        RasterSurface::Contour d;
        for (int i = 0; i < sides; ++i) {
            const double a = 2 * std::numbers::pi * (i + 0.5) / sides;
            d.push_back({c.x + reach * std::cos(a), c.y + reach * std::sin(a)});
        }
        Orient(d);
        out.push_back(std::move(d));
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
        RasterSurface::Contour band{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
        Orient(band);
        out.push_back(std::move(band));
    }
    if (w > 0.75)
        for (const auto& p : contour)
            disc(p);
    else if (n == 1 || segments == 0)
        disc(contour.front());
    return out;
}

RasterSurface::RasterSurface(plat::DC* dc, int32_t width, int32_t height)
    : dc_(dc), width_(std::clamp(width, 0, 1 << 14)), height_(std::clamp(height, 0, 1 << 14)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0xFFFFFFFFu) {
    if (RasterWalkerMaker maker = TheSurfaceState().maker)
        walker_ = maker(*this);
}

RasterSurface::~RasterSurface() {
    if (TheSurfaceState().current == this)
        TheSurfaceState().current = nullptr;
}

uint32_t RasterSurface::PixelAt(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void RasterSurface::MoveTo(double x, double y) {
    figure_.push_back({{Tame(x), Tame(y)}});
}

void RasterSurface::LineTo(double x, double y) {
    if (figure_.empty())
        figure_.push_back({});
    const Point p{Tame(x), Tame(y)};
    if (!figure_.back().empty() && figure_.back().back().x == p.x && figure_.back().back().y == p.y)
        return;
    figure_.back().push_back(p);
}

void RasterSurface::ClosePath() { figureClosed_ = true; }

void RasterSurface::EndShape() {
    std::vector<Contour> contours;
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
    shape.clips = OpenClips();
    pending_.push_back(std::move(shape));
}

std::vector<std::shared_ptr<const RasterSurface::Coverage>> RasterSurface::OpenClips() const {
    std::vector<std::shared_ptr<const Coverage>> clips;
    for (const Level& level : levels_)
        if (level.coverage)
            clips.push_back(level.coverage);
    return clips;
}

void RasterSurface::PaintPending() { Paint(false); }
void RasterSurface::StrokePending() { Paint(true); }

void RasterSurface::Paint(bool strokes) {
    std::vector<Pending> now;
    std::vector<Pending> later;
    for (auto& p : pending_)
        (p.stroked == strokes ? now : later).push_back(std::move(p));
    pending_ = std::move(later);
    Compose(now);
}

void RasterSurface::Flush() {
    std::vector<Pending> all = std::move(pending_);
    pending_.clear();
    Compose(all);
}

void RasterSurface::BeginClip() {
    levels_.push_back(Level{});
    ++levelsOpened_;
    mode = kRasterModeCollecting;
}

void RasterSurface::EndClipPath() {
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
        ScanFill(level.collected, box, level.evenOdd, [&](int32_t y, int32_t from, int32_t to) {
            std::fill_n(coverage->inside.begin() + static_cast<ptrdiff_t>(y - box.top) * coverage->width +
                            (from - box.left),
                        to - from, uint8_t{1});
        });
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
        dc_->bitBlt(plat::Rect{all.left, all.top, all.right, all.bottom}, areaDc.get(), plat::Point{0, 0}, plat::SRCCOPY);
    }
}

}  // namespace iw
