/*
 * Works out where the extra handles of a text container lie and which of them a document point
 * hits. For text on a path, the path is flattened into a polyline, the stored offsets are turned
 * into points along it, and the text's matrix takes those points to the document. A block has a
 * single marker, derived from its frame. The hit test calls the same point functions, and nothing
 * is cached, so each call flattens the path afresh.
 */
#include "text/TextHandleParts.h"

#include <cmath>
#include <cstdlib>

#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "text/composition/TextFormatter.h"

namespace iw {

namespace texthandle_detail {

// Collects the first subpath of an outline walk as a polyline; curves are
// cut into 16 straight pieces.
class PolylineSink final : public OutlineSink {
public:
    explicit PolylineSink(FlatTextPath& out) : out_(out) {}
    void MoveTo(Fixed x, Fixed y) override {
        // A second MoveTo begins another subpath; from then on the sink ignores whatever the walk
        // still delivers.
        if (started_) {
            done_ = true;
            return;
        }
        started_ = true;
        Add(FixedPoint{x, y});
    }
    void LineTo(Fixed x, Fixed y) override {
        if (!done_)
            Add(FixedPoint{x, y});
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        if (done_ || out_.points.empty())
            return;
        // Copied because Add appends to the same vector, while all 16 steps need the curve's
        // original start point.
        const FixedPoint p0 = out_.points.back();
        constexpr int kSteps = 16;
        for (int i = 1; i <= kSteps; ++i) {
            const double t = double(i) / kSteps, u = 1.0 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            const double px = a * p0.x + b * c1x + c * c2x + d * x;
            const double py = a * p0.y + b * c1y + c * c2y + d * y;
            // The last step takes the given end point itself, so rounding cannot leave a gap
            // before the next segment.
            Add(i == kSteps ? FixedPoint{x, y} : FixedPoint{Fixed(std::lround(px)), Fixed(std::lround(py))});
        }
    }
    void ClosePath() override {
        if (done_ || out_.points.empty())
            return;
        const FixedPoint first = out_.points.front();
        const FixedPoint last = out_.points.back();
        // The closing segment is added only when there is a gap, so a path that already returned
        // to its start gets no zero-length piece.
        if (first.x != last.x || first.y != last.y)
            Add(first);
        out_.closed = true;
        done_ = true;
    }

private:
    // Appends a length for every point but the first, which keeps lengths one shorter than points;
    // PointAtLength relies on this when it reads points[i + 1]. Each length and the total are
    // capped at 32767.0 to stay within 16.16.
    void Add(FixedPoint p) {
        if (!out_.points.empty()) {
            const FixedPoint q = out_.points.back();
            const double len = std::hypot(double(p.x) - q.x, double(p.y) - q.y);
            const Fixed l = Fixed(std::min(len, double(0x7FFF0000)));
            out_.lengths.push_back(l);
            out_.total = Fixed(std::min(double(out_.total) + l, double(0x7FFF0000)));
        }
        out_.points.push_back(p);
    }
    FlatTextPath& out_;
    bool started_ = false;
    bool done_ = false;
};

// The text's matrix to the page (identity when it has none).
FixedMatrix TextMatrix(Element* text) {
    FixedMatrix m = kIdentityMatrix;
    if (text)
        text->GetMatrix(&m, nullptr, true);
    return m;
}

}  // namespace texthandle_detail

FlatTextPath FlattenTextPath(Element* text) {
    FlatTextPath out;
    TextFormatter* f = AsTextFormatter(text);
    Element* path = f ? f->GetPath() : nullptr;
    if (!path)
        return out;
    texthandle_detail::PolylineSink sink(out);
    path->PathForAll(nullptr, sink);
    return out;
}

FixedPoint PointAtLength(const FlatTextPath& path, Fixed length) {
    if (path.points.empty())
        return FixedPoint{};
    if (length <= 0)
        return path.points.front();
    Fixed before = 0;
    for (size_t i = 0; i < path.lengths.size(); ++i) {
        const Fixed l = path.lengths[i];
        // With lengths 10, 0 and 20, an arc length of 15 passes the first two segments and lands
        // in the third at t = (15 - 10) / 20 = 0.25. Requiring l > 0 also keeps the division
        // defined.
        if (length <= before + l && l > 0) {
            const double t = double(length - before) / double(l);
            const FixedPoint a = path.points[i], b = path.points[i + 1];
            return FixedPoint{Fixed(std::lround(a.x + t * (double(b.x) - a.x))),
                              Fixed(std::lround(a.y + t * (double(b.y) - a.y)))};
        }
        before += l;
    }
    return path.points.back();
}

// The end is tested with HasTag because a stored end of 0 is a real value and must not turn into
// the path's length.
void PathTextOffsets(Element* text, const FlatTextPath& path, Fixed* start, Fixed* end) {
    *start = GetTagFixed(text, pathtexttag::kStartOffset);
    *end = HasTag(text, pathtexttag::kEndOffset) ? GetTagFixed(text, pathtexttag::kEndOffset) : path.total;
}

bool TextMarkerPoint(Element* block, Fixed pixel, FixedPoint* out) {
    TextFormatter* f = AsTextFormatter(block);
    if (!f || f->IsKindOf(classid::kTFOnPath))
        return false;
    const FixedRect frame = f->Frame();
    // A pixel size of zero or less counts as one point. The shift is applied before the matrix, so
    // it turns and scales with the block.
    const Fixed down = 10 * (pixel > 0 ? pixel : kFixedOne);
    *out = MtxTransformPoint(texthandle_detail::TextMatrix(block), frame.x1, frame.y0 - down);
    return true;
}

bool PathTextHandlePoint(Element* text, int32_t part, FixedPoint* out) {
    if (!text || !text->IsKindOf(classid::kTFOnPath))
        return false;
    const FlatTextPath path = FlattenTextPath(text);
    if (path.points.empty())
        return false;
    Fixed start = 0, end = 0;
    PathTextOffsets(text, path, &start, &end);
    // Offsets outside the path need no check here, since PointAtLength clamps them to the ends.
    Fixed at = start;
    if (part == kPartPathTextEnd)
        at = end;
    else if (part == kPartPathTextRange)
        at = Fixed((int64_t(start) + end) >> 1);
    else if (part != kPartPathTextStart)
        return false;
    const FixedPoint p = PointAtLength(path, at);
    *out = MtxTransformPoint(texthandle_detail::TextMatrix(text), p.x, p.y);
    return true;
}

int32_t TextMarkerPartAt(Element* element, Fixed x, Fixed y, Fixed tolerance, Fixed pixel) {
    auto near = [&](FixedPoint p, int64_t* distance) {
        // The differences are taken in 64 bits because two far apart 16.16 coordinates can
        // overflow 32. The tolerance area is a square, and the distance is the larger of the two
        // differences.
        const int64_t dx = std::llabs(int64_t(p.x) - x), dy = std::llabs(int64_t(p.y) - y);
        *distance = std::max(dx, dy);
        return dx <= tolerance && dy <= tolerance;
    };
    if (!element)
        return 0;
    if (element->IsKindOf(classid::kTFOnPath)) {
        int32_t best = 0;
        int64_t bestDistance = INT64_MAX;
        // The end handles win over the middle one where they meet, so that a
        // short text can still be lengthened.
        for (const int32_t part : {kPartPathTextStart, kPartPathTextEnd, kPartPathTextRange}) {
            FixedPoint p{};
            int64_t d = 0;
            // The strict comparison leaves a tie with the part tried earlier; a middle handle that
            // is strictly nearer still wins.
            if (PathTextHandlePoint(element, part, &p) && near(p, &d) && d < bestDistance) {
                best = part;
                bestDistance = d;
            }
        }
        return best;
    }
    FixedPoint marker{};
    int64_t d = 0;
    if (TextMarkerPoint(element, pixel, &marker) && near(marker, &d))
        return kPartTextMarker;
    return 0;
}

}  // namespace iw
