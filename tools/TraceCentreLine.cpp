#include "tools/TraceCentreLine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/UserAbort.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/PropLst.h"

namespace iw {

bool IsRemovablePixel(const bool n[8]) {
    int k = 0, t = 0;
    for (int i = 0; i < 8; ++i) {
        k += n[i] ? 1 : 0;
        if (!n[i] && n[(i + 1) & 7])
            ++t;
    }
    if (k <= 1 || k >= 8)
        return false;
    if (t == 1)
        return true;
    // E, SE, S and NW unset while W and N are set; E and N set while S,
    // SW, W and NE are unset.
    if (!n[0] && !n[1] && !n[2] && !n[5] && n[4] && n[6])
        return true;
    return n[0] && n[6] && !n[2] && !n[3] && !n[4] && !n[7];
}

namespace centreline_detail {

constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// A start list: 100 entries at first, growing by 50, full at 32000.
struct StartList {
    std::vector<std::pair<int16_t, int16_t>> items;
    size_t capacity = 100;
    bool Add(int32_t x, int32_t y) {
        if (items.size() >= capacity) {
            if (capacity + 50 > static_cast<size_t>(kCentreLineStartLimit))
                return false;
            capacity += 50;
        }
        items.emplace_back(static_cast<int16_t>(x), static_cast<int16_t>(y));
        return true;
    }
};

class Thinner {
public:
    Thinner(int32_t l, int32_t t, int32_t r, int32_t b) : l_(l), t_(t), r_(r), b_(b), marks_(r, b) {
        width_.assign(static_cast<size_t>(std::max(r, 0)) * static_cast<size_t>(std::max(b, 0)), 0);
    }
    ContourMarks& Marks() { return marks_; }
    uint8_t Mark(int32_t x, int32_t y) const { return marks_.Get(x, y); }
    uint8_t Width(int32_t x, int32_t y) const {
        return width_[static_cast<size_t>(y) * static_cast<size_t>(r_) + static_cast<size_t>(x)];
    }
    bool Inside(int32_t x, int32_t y) const { return x >= l_ && x < r_ && y >= t_ && y < b_; }
    int32_t l_, t_, r_, b_;

    // Peels one layer per pass: the pixels of mark 1 that touch an
    // unmarked pixel at the start of the pass are visited in scan order;
    // a removable one is cleared, any other becomes skeleton. In the
    // pass whose count equals the limit (kind 2) a removable pixel is
    // cleared only next to the skeleton and otherwise stays an area
    // pixel. False when 60 passes or more were needed.
    bool Thin(bool kind1, int32_t passLimit, bool variable, int32_t* passes) {
        int32_t count = 0;
        int32_t widthValue = 0;
        std::vector<std::pair<int32_t, int32_t>> boundary;
        for (;;) {
            if (!kind1 && count > passLimit)
                break;
            boundary.clear();
            for (int32_t y = t_; y < b_; ++y)
                for (int32_t x = l_; x < r_; ++x)
                    if (marks_.Get(x, y) == 1 &&
                        (marks_.Get(x + 1, y) == 0 || marks_.Get(x - 1, y) == 0 || marks_.Get(x, y + 1) == 0 ||
                         marks_.Get(x, y - 1) == 0))
                        boundary.emplace_back(x, y);
            if (boundary.empty())
                break;
            // Still peeling after 59 passes: the region needs 60 or more.
            if (count >= kCentreLinePassLimit - 1) {
                *passes = count + 1;
                return false;
            }
            if (static_cast<int64_t>(boundary.size()) > 8 * static_cast<int64_t>(kTraceWalkLimit) * 8)
                Raise(kErrTraceLimit);
            const bool peeling = kind1 || count < passLimit;
            for (const auto& [x, y] : boundary) {
                bool n[8];
                for (int d = 0; d < 8; ++d)
                    n[d] = marks_.Get(x + kDx[d], y + kDy[d]) != 0;
                const bool removable = IsRemovablePixel(n);
                if (peeling) {
                    if (removable) {
                        marks_.Set(x, y, 0);
                    } else {
                        marks_.Set(x, y, 2);
                        if (variable)
                            SetWidth(x, y, widthValue);
                    }
                } else if (removable) {
                    bool skeleton = false;
                    for (int d = 0; d < 8; ++d)
                        skeleton = skeleton || marks_.Get(x + kDx[d], y + kDy[d]) == 2;
                    if (skeleton)
                        marks_.Set(x, y, 0);
                } else {
                    marks_.Set(x, y, 2);
                }
            }
            ++count;
            if (variable)
                widthValue = std::min(count / 2, 15);
            if (CheckUserAbort())
                break;
        }
        *passes = count;
        return count < kCentreLinePassLimit;
    }

private:
    void SetWidth(int32_t x, int32_t y, int32_t v) {
        width_[static_cast<size_t>(y) * static_cast<size_t>(r_) + static_cast<size_t>(x)] =
            static_cast<uint8_t>(std::min(v, 15));
    }
    ContourMarks marks_;
    std::vector<uint8_t> width_;
};

// The skeleton's neighbours of a pixel: orthogonal skeleton neighbours,
// and diagonal ones that no orthogonal skeleton neighbour already joins.
int SkeletonNeighbours(const Thinner& th, int32_t x, int32_t y, int out[8]) {
    int n = 0;
    auto sk = [&](int d) { return th.Mark(x + kDx[d], y + kDy[d]) == 2; };
    for (int d = 0; d < 8; ++d) {
        if (!sk(d))
            continue;
        if ((d & 1) && (sk((d + 1) & 7) || sk((d + 7) & 7)))
            continue;
        out[n++] = d;
    }
    return n;
}

struct Emitter {
    const TraceTarget* target = nullptr;
    Object* stroke = nullptr;
    bool variable = false;
    bool cmyk = false;
    Object* color = nullptr;
    List* result = nullptr;

    void EmitRun(TracePointBuffer& points, const std::vector<uint8_t>& widths, bool closed) {
        const int16_t noise = target->fit->options->noise;
        if (points.Count() <= 7 || points.Count() < noise)
            return;
        if (closed)
            points.Add(points.At(0));
        OPtr<Path> path = FitTracePoints(*target->fit, points, target->layer);
        if (!path)
            return;
        ScaleTracePath(path.get(), kFixedOne / 8);
        Fixed width = kFixedOne;
        if (variable && !widths.empty()) {
            double sum = 0;
            for (uint8_t w : widths)
                sum += w;
            width = DoubleToFixed(sum / static_cast<double>(widths.size()) + 1.0);
        }
        OPtr<Object> line = NewTracedLine(color, width);
        path->SetAttr(PropKey(Key::kStroke), line.get());
        path->RemoveAttr(PropKey(Key::kFill));
        result->Append(path.get());
    }
};

// Walks the skeleton into runs between end and junction pixels, then the
// closed loops that are left.
void BuildCentreLinePaths(Thinner& th, Emitter& emit) {
    const int32_t w = th.r_, h = th.b_;
    std::vector<uint8_t> used(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    auto usedAt = [&](int32_t x, int32_t y) -> uint8_t& {
        return used[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    };
    auto degree = [&](int32_t x, int32_t y) {
        int dirs[8];
        return SkeletonNeighbours(th, x, y, dirs);
    };
    TracePointBuffer points;
    std::vector<uint8_t> widths;
    // The run's width now: the average over its last nine pixels.
    auto currentWidth = [&] {
        const size_t n = std::min<size_t>(widths.size(), 9);
        double sum = 0;
        for (size_t i = widths.size() - n; i < widths.size(); ++i)
            sum += widths[i];
        return n ? sum / double(n) : 0.0;
    };
    // The average width over the next 19 skeleton pixels along the run from
    // (x, y) in direction d (-1 when no pixel follows), the run left as it is.
    auto widthAhead = [&](int32_t x, int32_t y, int d) {
        double sum = 0;
        int count = 0;
        while (count < 19) {
            x += kDx[d];
            y += kDy[d];
            if (th.Mark(x, y) != 2)
                break;
            sum += th.Width(x, y);
            ++count;
            int dirs[8];
            const int n = SkeletonNeighbours(th, x, y, dirs);
            if (n != 2)
                break;
            const int back = (d + 4) & 7;
            d = dirs[0] == back ? dirs[1] : dirs[0];
        }
        return count ? sum / double(count) : -1.0;
    };
    auto walk = [&](int32_t x, int32_t y, int first, bool loop) {
        points.Reset();
        widths.clear();
        points.Add(MakeTracePoint(x, y));
        widths.push_back(th.Width(x, y));
        const int32_t sx = x, sy = y;
        bool closed = loop;
        int d = first;
        for (;;) {
            x += kDx[d];
            y += kDy[d];
            if (loop && x == sx && y == sy)
                break;
            points.Add(MakeTracePoint(x, y));
            widths.push_back(th.Width(x, y));
            int dirs[8];
            const int n = SkeletonNeighbours(th, x, y, dirs);
            if (n != 2)
                break;  // an end or a junction ends the run
            usedAt(x, y) = 1;
            const int back = (d + 4) & 7;
            int nextDir = -1;
            for (int i = 0; i < n; ++i)
                if (dirs[i] != back)
                    nextDir = dirs[i];
            if (nextDir < 0)
                break;
            const int32_t nx = x + kDx[nextDir], ny = y + kDy[nextDir];
            if (!loop && usedAt(nx, ny) && degree(nx, ny) == 2)
                break;
            // With variable width a run ends where the line ahead is more
            // than one width step thicker or thinner than the run so far,
            // so that each part gets a stroke of its own width; the next
            // run starts at this pixel.
            if (emit.variable && widths.size() >= 9) {
                const double ahead = widthAhead(x, y, nextDir);
                if (ahead >= 0 && std::abs(ahead - currentWidth()) > 1.0) {
                    emit.EmitRun(points, widths, false);
                    points.Reset();
                    widths.clear();
                    points.Add(MakeTracePoint(x, y));
                    widths.push_back(th.Width(x, y));
                    closed = false;
                }
            }
            d = nextDir;
        }
        emit.EmitRun(points, widths, closed);
    };
    // Runs from every end and junction pixel, one per unused direction.
    for (int32_t y = th.t_; y < th.b_; ++y)
        for (int32_t x = th.l_; x < th.r_; ++x) {
            if (th.Mark(x, y) != 2)
                continue;
            int dirs[8];
            const int n = SkeletonNeighbours(th, x, y, dirs);
            if (n == 2)
                continue;
            usedAt(x, y) = 1;
            for (int i = 0; i < n; ++i) {
                const int32_t nx = x + kDx[dirs[i]], ny = y + kDy[dirs[i]];
                if (usedAt(nx, ny) && degree(nx, ny) == 2)
                    continue;
                // A junction-to-junction step is one run of two pixels,
                // emitted from the upper-left end only.
                if (degree(nx, ny) != 2 && (ny < y || (ny == y && nx < x)))
                    continue;
                walk(x, y, dirs[i], false);
            }
        }
    // Closed loops: every pixel has two neighbours.
    for (int32_t y = th.t_; y < th.b_; ++y)
        for (int32_t x = th.l_; x < th.r_; ++x) {
            if (th.Mark(x, y) != 2 || usedAt(x, y))
                continue;
            int dirs[8];
            if (SkeletonNeighbours(th, x, y, dirs) != 2)
                continue;
            usedAt(x, y) = 1;
            walk(x, y, dirs[0], true);
        }
}

struct Engine {
    const TraceBitmap* bm = nullptr;
    const TraceTarget* target = nullptr;
    List* result = nullptr;

    // One colour: false when its regions cannot be thinned.
    bool TraceColour(const std::function<bool(int32_t, int32_t)>& isColour, const uint16_t rgb[3], bool whiteHoles) {
        const TraceOptions& o = *target->fit->options;
        const int32_t l = std::max<int32_t>(0, bm->left >> 16), t = std::max<int32_t>(0, bm->top >> 16);
        const int32_t r = bm->right >> 16, b = bm->bottom >> 16;
        Thinner th(l, t, r, b);
        ContourMarks& marks = th.Marks();
        auto inside = [&](int32_t x, int32_t y) { return x >= l && x < r && y >= t && y < b; };
        auto in = [&](int32_t x, int32_t y) { return inside(x, y) && isColour(x, y); };
        // The contour starts: a mark-only walk of every boundary.
        StartList outer, holes;
        bool full = false;
        {
            OwnedTraceBitmap mono = MakeTraceBitmap(r, b, 1);
            for (int32_t y = t; y < b; ++y)
                for (int32_t x = l; x < r; ++x)
                    if (isColour(x, y))
                        SetTraceInk(mono.bitmap, x, y, true);
            mono.bitmap.left = bm->left;
            mono.bitmap.top = bm->top;
            mono.bitmap.right = bm->right;
            mono.bitmap.bottom = bm->bottom;
            ContourMarks walked = Trace1BitMarks(mono.bitmap, o);
            // A start is the first pixel of a row run whose mark a contour
            // left and whose parity the scan had before it.
            for (int32_t y = t; y < b && !full; ++y) {
                int32_t count = 0;
                for (int32_t x = l; x < r; ++x) {
                    const uint8_t m = walked.Get(x, y);
                    const bool prev = x > l ? walked.Get(x - 1, y) != 0 : false;
                    if (m != 0 && !prev) {
                        const bool ink = in(x, y);
                        if (ink && (count & 1) == 0)
                            full = full || !outer.Add(x, y);
                        else if (!ink && (count & 1) == 1)
                            full = full || !holes.Add(x, y);
                    }
                    if (m == 1)
                        ++count;
                    else if (m == 2)
                        --count;
                }
            }
        }
        if (full)
            return false;
        for (int32_t y = t; y < b; ++y)
            for (int32_t x = l; x < r; ++x)
                marks.Set(x, y, in(x, y) ? 1 : 0);
        // Single-pixel holes are filled before thinning.
        for (const auto& [hx, hy] : holes.items)
            if (in(hx + 1, hy) && in(hx - 1, hy) && in(hx, hy + 1) && in(hx, hy - 1))
                marks.Set(hx, hy, 1);
        const bool kind1 = o.pathKind == kTraceCentreLines;
        const bool variable = kind1 && !o.uniform;
        const int32_t passLimit = kind1 ? 1 : o.lineWidth / 2;
        int32_t passes = 0;
        if (!th.Thin(kind1, passLimit, variable, &passes))
            return false;
        OPtr<Object> color(NewTracedColor(rgb, o.cmyk != 0, o.greys != 0));
        Emitter emit;
        emit.target = target;
        emit.variable = variable;
        emit.cmyk = o.cmyk != 0;
        emit.color = color.get();
        emit.result = result;
        BuildCentreLinePaths(th, emit);
        if (!kind1)
            EmitAreas(th, passes, rgb, whiteHoles);
        return true;
    }

    // The pixels left as areas (kind 2): traced as filled outlines with
    // the area's colour (holes white) and grown back by the peeled depth.
    void EmitAreas(Thinner& th, int32_t passes, const uint16_t rgb[3], bool) {
        const TraceOptions& o = *target->fit->options;
        OwnedTraceBitmap area = MakeTraceBitmap(th.r_, th.b_, 1);
        bool any = false;
        for (int32_t y = th.t_; y < th.b_; ++y)
            for (int32_t x = th.l_; x < th.r_; ++x)
                if (th.Mark(x, y) != 0) {
                    // An area pixel, or skeleton surrounded by area.
                    bool areaNear = th.Mark(x, y) == 1;
                    if (areaNear) {
                        SetTraceInk(area.bitmap, x, y, true);
                        any = true;
                    }
                }
        if (!any)
            return;
        area.bitmap.left = bm->left;
        area.bitmap.top = bm->top;
        area.bitmap.right = bm->right;
        area.bitmap.bottom = bm->bottom;
        OPtr<Object> fill = NewTracedFill(rgb, o.cmyk != 0, o.greys != 0);
        OPtr<Object> white = NewWhiteFill(o.cmyk != 0);
        TraceOptions local = o;
        local.pathKind = kTraceOutlines;
        local.noise = static_cast<int16_t>(std::max<int>(o.noise, 4));
        TraceFitRecord fit = *target->fit;
        fit.options = &local;
        TraceTarget sub = *target;
        sub.fit = &fit;
        sub.defaultFill = fill.get();
        sub.whiteFill = white.get();
        OPtr<List> areas = Trace1BitOutlines(area.bitmap, sub);
        const Fixed grow = passes * kFixedOne;
        for (int32_t i = 0; i < areas->Count(); ++i) {
            auto* path = ObjectCast<Path>(areas->At(i));
            if (!path)
                continue;
            Object* pathFill = path->GetAttr(PropKey(Key::kFill));
            OPtr<Object> keepFill(pathFill);
            const bool hole = pathFill == white.get();
            // The inset takes over one reference of its source.
            RetainObj(path);
            OPtr<Element> grown = Path::InsetElement(path, hole ? grow : -grow);
            Element* out = grown ? grown.get() : path;
            if (!grown)
                Path::OffsetPoints(path, hole ? grow : -grow, nullptr);
            out->SetAttr(PropKey(Key::kFill), keepFill.get());
            out->RemoveAttr(PropKey(Key::kStroke));
            result->Append(out);
        }
    }
};

}  // namespace centreline_detail


OPtr<List> TraceColorCentreLines(const TraceBitmap& bm, const TraceTarget& target) {
    using namespace centreline_detail;
    OPtr<List> result(NewList());
    Engine engine;
    engine.bm = &bm;
    engine.target = &target;
    engine.result = result.get();
    bool pending[256] = {};
    for (int i = 1; i < 256; ++i)
        pending[i] = true;
    const int32_t l = std::max<int32_t>(0, bm.left >> 16), t = std::max<int32_t>(0, bm.top >> 16);
    const int32_t r = bm.right >> 16, b = bm.bottom >> 16;
    for (;;) {
        int c = -1;
        for (int32_t y = t; y < b && c < 0; ++y)
            for (int32_t x = l; x < r; ++x)
                if (const uint8_t i = TraceIndex(bm, x, y); i != 0 && pending[i]) {
                    c = i;
                    break;
                }
        if (c < 0)
            break;
        static const uint16_t kBlack[3] = {0, 0, 0};
        const uint16_t* rgb = target.colors ? target.colors->rgb[c] : kBlack;
        if (!engine.TraceColour([&](int32_t x, int32_t y) { return TraceIndex(bm, x, y) == c; }, rgb, true)) {
            ShowWarning(kWarnCentreLineThin, 0);
            return OPtr<List>(NewList());
        }
        pending[c] = false;
        if (CheckUserAbort())
            break;
    }
    return result;
}

OPtr<List> Trace1BitCentreLines(const TraceBitmap& bm, const TraceTarget& target) {
    using namespace centreline_detail;
    OPtr<List> result(NewList());
    Engine engine;
    engine.bm = &bm;
    engine.target = &target;
    engine.result = result.get();
    static const uint16_t kBlack[3] = {0, 0, 0};
    if (!engine.TraceColour([&](int32_t x, int32_t y) { return TraceInk(bm, x, y); }, kBlack, true)) {
        ShowWarning(kWarnCentreLineThin, 0);
        return OPtr<List>(NewList());
    }
    return result;
}

}  // namespace iw
