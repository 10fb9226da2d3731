// Walking a path's segments, its outline tests and the edits that change a
// path's structure: cutting, joining, closing, reversing, clean-up.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Db/PathGeometry.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"

namespace iw {

namespace pathrestructure_detail {

// Walks the point array as cubic segments and rebuilds it when the path's structure changes. The
// edits work in two ways: some rewrite the points in place and then invalidate the bounding box,
// while the splitting methods copy points into vectors and turn each run into a new path in a
// list, leaving the source as it was. Selection and segment marks on the points decide where a
// split falls. NearestEnds picks one of the join modes that AppendPath takes, and EndsMeet is the
// test behind CloseIfEndsMeet.
void ClearFlagsOnSegmentEnds(PathPoint& p) {
    p.marks &= static_cast<uint8_t>(~(kPointSegStart | kPointSegEnd));
}

// An empty open path under the source's parent with a clone of its
// attribute list and its even-odd flag.
Path* NewPieceLike(Path* source) {
    NewGuard<Path> piece(NewPath());
    if (PropLst* list = source->GetAttrList())
        piece->SetAttrList(static_cast<PropLst*>(list->Clone()));
    piece->SetParent(source->GetParent());
    // The closed and fill-open flags are left behind on purpose of the split: a caller that wants
    // either one on the piece sets it afterwards.
    piece->SetPathFlags(static_cast<uint16_t>(source->GetPathFlags() & kPathEvenOdd));
    return piece.Hand();
}

// The guard holds the piece in case Append throws and lets go once the list has it. Callers go on
// filling the piece through their raw pointer, with the list keeping it alive.
void AppendPiece(List* list, Path* piece) {
    NewGuard<Path> guard(piece);
    list->Append(guard.get());
    guard.Hand();
}

// The box around a segment's four control points, which contains the whole curve. The index leads
// back to the segment after the boxes have been sorted.
struct SegBox {
    Fixed x0, y0, x1, y1;
    int32_t index;
};

}  // namespace pathrestructure_detail

// Five points give four segments when open and five when closed; fewer than two points give none,
// closed or not.
int16_t Path::SegmentCount() const {
    const int16_t n = count_;
    if (n <= 1)
        return 0;
    return (pathFlags_ & kPathClosed) ? n : static_cast<int16_t>(n - 1);
}

void Path::GetSegment(int16_t i, FixedPoint out[4]) const {
    const PathPoint* p = Points();
    const PathPoint& a = p[i];
    // The modulo makes the closing segment run from the last point back to the first. i must be
    // below SegmentCount(), which also rules out a division by zero on an empty path.
    const PathPoint& b = p[(i + 1) % count_];
    out[0] = a.anchor;
    out[1] = a.out;
    out[2] = b.in;
    out[3] = b.anchor;
}

// Handles are not counted, so a curve may bulge out of this box. With fewer than two points the
// result is a zero rectangle at the origin, not a box at the point.
FixedRect Path::AnchorBox() const {
    if (count_ <= 1)
        return FixedRect{0, 0, 0, 0};
    FixedRect r{Points()[0].anchor.x, Points()[0].anchor.y, Points()[0].anchor.x, Points()[0].anchor.y};
    for (int16_t i = 1; i < count_; ++i) {
        const FixedPoint a = Points()[i].anchor;
        r.x0 = std::min(r.x0, a.x), r.y0 = std::min(r.y0, a.y);
        r.x1 = std::max(r.x1, a.x), r.y1 = std::max(r.y1, a.y);
    }
    return r;
}

// Answers whether the segments meet nowhere but at the joints between neighbours. A path with the
// fill-open flag is tested as if closed, since its closing line bounds the filled area too.
bool Path::IsSimpleOutline() {
    using namespace pathrestructure_detail;
    const int16_t n = count_;
    if (n < 2)
        return true;
    const bool closedLike = (pathFlags_ & (kPathClosed | kPathFillOpen)) != 0;
    std::vector<CubicPts> segs;
    segs.reserve(static_cast<size_t>(n));
    const PathPoint* p = Points();
    for (int16_t i = 0; i + 1 < n; ++i)
        segs.push_back(CubicPts{{p[i].anchor, p[i].out, p[i + 1].in, p[i + 1].anchor}});
    // When the last anchor already lies on the first, no closing segment is added, as it would
    // start and end at the same place.
    if (closedLike && !(p[n - 1].anchor == p[0].anchor))
        segs.push_back(CubicPts{{p[n - 1].anchor, p[n - 1].out, p[0].in, p[0].anchor}});
    const int32_t m = static_cast<int32_t>(segs.size());
    // Pairs are found by sweeping the control-point boxes along x; only
    // pairs whose boxes overlap can intersect.
    std::vector<SegBox> boxes(static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) {
        SegBox b{segs[static_cast<size_t>(i)].p[0].x, segs[static_cast<size_t>(i)].p[0].y,
                 segs[static_cast<size_t>(i)].p[0].x, segs[static_cast<size_t>(i)].p[0].y, i};
        for (const FixedPoint& q : segs[static_cast<size_t>(i)].p) {
            b.x0 = std::min(b.x0, q.x), b.y0 = std::min(b.y0, q.y);
            b.x1 = std::max(b.x1, q.x), b.y1 = std::max(b.y1, q.y);
        }
        boxes[static_cast<size_t>(i)] = b;
    }
    std::vector<SegBox> order = boxes;
    std::sort(order.begin(), order.end(), [](const SegBox& a, const SegBox& b) { return a.x0 < b.x0; });
    // This also holds when no closing segment was added: the last ordinary segment then ends where
    // the first one starts, which is the same joint.
    const bool lastIsClosing = closedLike;
    for (size_t s = 0; s < order.size(); ++s) {
        // The boxes are sorted by left edge, so the scan can stop at the first one that starts
        // right of this box: after a box from 0 to 10, one starting at 12 ends it.
        for (size_t r = s + 1; r < order.size() && order[r].x0 <= order[s].x1; ++r) {
            const SegBox& u = order[s];
            const SegBox& v = order[r];
            if (u.y1 < v.y0 || v.y1 < u.y0)
                continue;
            // The later segment is passed first, so ta holds its parameters and tb those of the
            // earlier one. The joint tests below depend on that order.
            const int32_t later = std::max(u.index, v.index), earlier = std::min(u.index, v.index);
            Fixed ta[4], tb[4];
            const int found = CubicIntersect(segs[static_cast<size_t>(later)], segs[static_cast<size_t>(earlier)],
                                             ta, tb, 4);
            if (found == 0)
                continue;
            if (found >= 2)
                return false;
            // Neighbours may touch where the later one starts (t = 0) and the earlier one ends (t
            // = 1). A touch at any other parameters is a real crossing.
            const bool adjacent = later == earlier + 1 && ta[0] == 0 && tb[0] == kFixedOne;
            const bool closing = lastIsClosing && later == m - 1 && earlier == 0 && m > 2 && ta[0] == kFixedOne &&
                                 tb[0] == 0;
            if (!adjacent && !closing)
                return false;
        }
    }
    return true;
}

// Returns i + 1 for a point, 0x1000000 + i for a segment and 0 for a miss. Points are tested
// before segments, since an anchor also lies on its segments and would otherwise be reported as
// one. *t is written for a segment hit alone.
int32_t Path::HitTestLocal(FixedPoint pt, Fixed tolerance, Fixed* t) {
    for (int16_t i = 0; i < count_; ++i) {
        const FixedPoint a = Points()[i].anchor;
        if (std::llabs(static_cast<int64_t>(a.x) - pt.x) <= tolerance &&
            std::llabs(static_cast<int64_t>(a.y) - pt.y) <= tolerance)
            return i + 1;
    }
    const int16_t segs = SegmentCount();
    for (int16_t i = 0; i < segs; ++i) {
        CubicPts c;
        GetSegment(i, c.p);
        const Fixed tt = CubicNearestT(c, pt);
        const FixedPoint q = CubicPointAt(c, tt);
        const double d = std::hypot(static_cast<double>(q.x) - pt.x, static_cast<double>(q.y) - pt.y);
        if (d <= tolerance) {
            if (t)
                *t = tt;
            return 0x1000000 + i;
        }
    }
    return 0;
}

// Each point's handles trade places because the segment that arrived at it now leaves it. Without
// that the reversed curve would have a different shape.
void Path::ReverseDirection() {
    PathPoint* p = Points();
    for (int16_t i = 0; i < count_; ++i) {
        std::swap(p[i].in, p[i].out);
        const uint8_t m = p[i].handleModes;
        // The mode bits follow their handles: bits 0-2 and 3-5 are exchanged and the top two stay,
        // so 0x41 becomes 0x48.
        p[i].handleModes = static_cast<uint8_t>((m & 0xC0) | ((m & 0x7) << 3) | ((m >> 3) & 0x7));
    }
    if (count_ > 1) {
        // A closed path keeps its start point: A B C D becomes A D C B, while the same open path
        // becomes D C B A.
        if (IsClosed())
            std::reverse(p + 1, p + count_);
        else
            std::reverse(p, p + count_);
    }
    InvalidateBBox();
}

// Makes the point at start the first one; 0 and indices out of range change nothing. The closed
// flag is not consulted: a closed outline keeps its shape, but in an open path the gap would move
// to another place.
void Path::RotateStart(int16_t start) {
    if (start <= 0 || start >= count_)
        return;
    std::rotate(Points(), Points() + start, Points() + count_);
    InvalidateBBox();
}

// Folds each run of points with equal anchors into its first point, which keeps its own in handle
// and takes the out handle of the run's last. Handles between the duplicates are dropped, and the
// last point is not compared with the first.
void Path::RemoveDuplicatePoints() {
    PathPoint* p = Points();
    int16_t kept = count_ > 0 ? 1 : 0;
    for (int16_t i = 1; i < count_; ++i) {
        if (p[i].anchor == p[kept - 1].anchor) {
            p[kept - 1].out = p[i].out;
            continue;
        }
        p[kept++] = p[i];
    }
    if (kept != count_) {
        count_ = kept;
        ReservePoints(kept);
        InvalidateBBox();
    }
}

void Path::Cleanup() {
    PathPoint* p = Points();
    for (bool merged = true; merged && count_ >= 2;) {
        merged = false;
        for (int16_t i = 0; i + 1 < count_ && count_ >= 2; ++i) {
            // Unlike RemoveDuplicatePoints, this merges two points just when both handles between
            // them are retracted. With a handle pulled out, the segment is a visible loop and has
            // to stay.
            if (p[i].anchor == p[i + 1].anchor && p[i].out == p[i].anchor && p[i + 1].in == p[i + 1].anchor) {
                p[i].out = p[i + 1].out;
                // Moves the points behind the removed one down by one place: with five points and
                // i = 1, the two at 3 and 4 go to 2 and 3. A third coincident point may be left
                // for the next pass of the outer loop.
                std::memmove(p + i + 1, p + i + 2, sizeof(PathPoint) * static_cast<size_t>(count_ - i - 2));
                --count_;
                merged = true;
            }
        }
    }
    // The closing segment gets the same treatment. The last point is folded into the first, so the
    // start index stays valid and the in handle comes from the last.
    if (IsClosed() && count_ > 1) {
        PathPoint& first = p[0];
        const PathPoint& last = p[count_ - 1];
        if (last.anchor == first.anchor && last.out == last.anchor && first.in == first.anchor) {
            first.in = last.in;
            --count_;
        }
    }
    for (int16_t i = 0; i < count_; ++i) {
        PathPoint& q = p[i];
        if (q.in == q.anchor || q.out == q.anchor)
            continue;
        const double ix = q.in.x / 8192.0, iy = q.in.y / 8192.0;
        const double hx = q.out.x / 8192.0 - ix, hy = q.out.y / 8192.0 - iy;
        const double ax = q.anchor.x / 8192.0 - ix, ay = q.anchor.y / 8192.0 - iy;
        // The cross product is the anchor's distance from the line between the handles, times that
        // line's length. The point thus counts as straight when it is off by less than 1% of the
        // length, such as under 1 for handles 100 apart. The divisor 8192 cancels out, and
        // coincident handles fail the test as 0 < 0.
        if (std::fabs(hx * ay - hy * ax) < 0.01 * (hx * hx + hy * hy))
            q.kind = static_cast<int16_t>((q.kind & ~0xF) | 2);
    }
    InvalidateBBox();
}

// Three points are the minimum because closing drops the last one, and two must remain to form
// segments.
bool Path::EndsMeet(Fixed distance) {
    if (IsClosed() || count_ < 3)
        return false;
    const FixedPoint a = Points()[0].anchor, b = Points()[count_ - 1].anchor;
    return std::llabs(static_cast<int64_t>(a.x) - b.x) <= distance &&
           std::llabs(static_cast<int64_t>(a.y) - b.y) <= distance;
}

void Path::CloseIfEndsMeet(Fixed distance) {
    if (!EndsMeet(distance))
        return;
    PathPoint* p = Points();
    const PathPoint last = p[count_ - 1];
    PathPoint& first = p[0];
    const bool selected = ((first.marks | last.marks) & kPointSelected) != 0;
    first.kind = 0;
    first.handleModes = static_cast<uint8_t>((first.handleModes & 0xC0) | kHandlesFixed);
    // The last point's in handle is moved along with its anchor: with first (100, 0), last (102,
    // 1) and a handle at (90, 5), the new handle is (88, 4). The final segment so keeps its
    // arriving direction.
    first.in = {last.in.x + first.anchor.x - last.anchor.x, last.in.y + first.anchor.y - last.anchor.y};
    if (selected)
        first.marks |= kPointSelected;
    --count_;
    pathFlags_ |= kPathClosed;
    RefreshAutoHandles();
    InvalidateBBox();
}

// Modes 1 and 2 put the source before this path, 3 and 4 behind it; 1 and 4 reverse it first. A
// null or empty source or another mode does nothing. The closed flag is left as it is.
void Path::AppendPath(Path* source, int16_t mode, Fixed tolerance) {
    if (!source || mode < 1 || mode > 4 || source->count_ <= 0)
        return;
    const int32_t total = static_cast<int32_t>(count_) + source->count_;
    // The limit is checked before anything changes and counts a point that a merge would drop, so
    // two paths that fit only after merging still raise.
    if (total > kMaxPathPoints)
        Raise(err::kPathTooBig);
    // Working on a copy leaves the source unreversed and also allows a path to be appended to
    // itself.
    std::vector<PathPoint> src(source->Points(), source->Points() + source->count_);
    const bool reversed = mode == 1 || mode == 4;
    if (reversed) {
        std::reverse(src.begin(), src.end());
        for (PathPoint& q : src) {
            std::swap(q.in, q.out);
            const uint8_t m = q.handleModes;
            q.handleModes = static_cast<uint8_t>((m & 0xC0) | ((m & 0x7) << 3) | ((m >> 3) & 0x7));
        }
    }
    const bool front = mode == 1 || mode == 2;
    std::vector<PathPoint> pts(Points(), Points() + count_);
    // Clears the low four kind bits and leaves the pen width above them.
    auto cornerFixed = [](PathPoint& q) {
        q.kind = static_cast<int16_t>(q.kind & ~0xF);
        q.handleModes = static_cast<uint8_t>((q.handleModes & 0xC0) | kHandlesFixed);
    };
    if (pts.empty()) {
        pts = src;
    } else if (front) {
        PathPoint& end = pts.front();
        PathPoint& meet = src.back();
        cornerFixed(end);
        cornerFixed(meet);
        // The handles facing each other are retracted, so ends that do not merge are joined by a
        // straight line.
        end.in = end.anchor;
        meet.out = meet.anchor;
        const bool merge = std::llabs(static_cast<int64_t>(end.anchor.x) - meet.anchor.x) <= tolerance &&
                           std::llabs(static_cast<int64_t>(end.anchor.y) - meet.anchor.y) <= tolerance;
        if (merge) {
            // This path's end point survives the merge and takes over the other's handle by its
            // offset: end (10, 0), meet (12, 0) and a handle at (7, 3) give (5, 3).
            end.in = {end.anchor.x + meet.in.x - meet.anchor.x, end.anchor.y + meet.in.y - meet.anchor.y};
            src.pop_back();
        }
        src.insert(src.end(), pts.begin(), pts.end());
        pts.swap(src);
    } else {
        PathPoint& end = pts.back();
        PathPoint& meet = src.front();
        cornerFixed(end);
        cornerFixed(meet);
        end.out = end.anchor;
        meet.in = meet.anchor;
        const bool merge = std::llabs(static_cast<int64_t>(end.anchor.x) - meet.anchor.x) <= tolerance &&
                           std::llabs(static_cast<int64_t>(end.anchor.y) - meet.anchor.y) <= tolerance;
        if (merge) {
            end.out = {end.anchor.x + meet.out.x - meet.anchor.x, end.anchor.y + meet.out.y - meet.anchor.y};
            src.erase(src.begin());
        }
        pts.insert(pts.end(), src.begin(), src.end());
    }
    ReservePoints(static_cast<int16_t>(pts.size()));
    std::memcpy(Points(), pts.data(), sizeof(PathPoint) * pts.size());
    count_ = static_cast<int16_t>(pts.size());
    InvalidateBBox();
}

// The result is the mode to pass to AppendPath: 1 first to first, 2 first to the other's last, 3
// last to the other's first, 4 last to last. It is 0 if either path is closed, empty or null. When
// all four distances are equal, mode 3 wins, which needs no reversal.
int16_t Path::NearestEnds(Path* other, Fixed* distance) {
    if (!other || IsClosed() || other->IsClosed() || count_ <= 0 || other->count_ <= 0)
        return 0;
    auto dist = [](FixedPoint a, FixedPoint b) {
        return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
    };
    const FixedPoint f = Points()[0].anchor, l = Points()[count_ - 1].anchor;
    const FixedPoint of = other->Points()[0].anchor, ol = other->Points()[other->count_ - 1].anchor;
    const double ff = dist(f, of), fl = dist(f, ol), lf = dist(l, of), ll = dist(l, ol);
    int16_t mode;
    double best;
    if (fl < ff && fl < lf && fl < ll) {
        mode = 2, best = fl;
    } else if (ff < lf && ff < ll) {
        mode = 1, best = ff;
    } else if (ll < lf) {
        mode = 4, best = ll;
    } else {
        mode = 3, best = lf;
    }
    if (distance)
        *distance = static_cast<Fixed>(std::min(best, 2147483647.0));
    return mode;
}

// Cuts the path at each selected point and returns a list of open pieces. If nothing is selected
// or the parent has class id 409, it returns the path itself, so a caller has to compare the
// result with the path before using it as a list.
Object* Path::SplitAtSelection() {
    using namespace pathrestructure_detail;
    const int16_t n = count_;
    if (CountSelectedPoints() == 0)
        return this;
    if (Object* parent = GetParent(); parent && parent->GetClassId() == 409)
        return this;
    const bool closed = IsClosed();
    int16_t start = 0;
    if (closed)
        start = NextSelectedPoint(-1);
    // A closed path starts at a selected point and visits it again at the end, which finishes the
    // last piece. With four points and 1 selected, the walk 1 2 3 0 1 gives one open piece of five
    // points.
    const int32_t visits = closed ? n + 1 : n;
    std::vector<std::vector<PathPoint>> pieces(1);
    for (int32_t k = 0; k < visits; ++k) {
        const PathPoint& q = Points()[(start + k) % n];
        // A cut point ends one piece and starts the next, so it is stored twice: five open points
        // with 2 selected give 0 1 2 and 2 3 4.
        if ((q.marks & kPointSelected) && !pieces.back().empty()) {
            pieces.back().push_back(q);
            pieces.emplace_back();
        }
        pieces.back().push_back(q);
    }
    // A walk that ends on a selected point leaves a piece holding that point alone, which has no
    // segment.
    if (pieces.back().size() <= 1)
        pieces.pop_back();
    NewGuard<List> list(NewList());
    for (std::vector<PathPoint>& piece : pieces) {
        if (piece.empty())
            continue;
        PathPoint& first = piece.front();
        ClearFlagsOnSegmentEnds(first);
        // 1024 is 1/64 in 16.16, so a piece no longer starts exactly where its neighbour ends. The
        // out handle moves along to keep its offset from the anchor.
        first.anchor.x += 1024;
        first.out.x += 1024;
        first.in = first.anchor;
        first.handleModes = static_cast<uint8_t>((first.handleModes & 0xC0) | kHandlesFixed);
        PathPoint& last = piece.back();
        ClearFlagsOnSegmentEnds(last);
        last.out = last.anchor;
        last.handleModes = static_cast<uint8_t>((last.handleModes & 0xC0) | kHandlesFixed);
        last.marks &= static_cast<uint8_t>(~0x1C);
        if (piece.size() >= 2) {
            PathPoint& before = piece[piece.size() - 2];
            const bool keep = piece.size() == 2 && (before.marks & kPointSelected);
            if (!keep)
                before.marks &= static_cast<uint8_t>(~0x10);
        }
        Path* path = NewPieceLike(this);
        AppendPiece(list.get(), path);
        path->ReservePoints(static_cast<int16_t>(piece.size()));
        std::memcpy(path->Points(), piece.data(), sizeof(PathPoint) * piece.size());
        path->count_ = static_cast<int16_t>(piece.size());
        path->RefreshAutoHandles();
    }
    return list.Hand();
}

namespace pathrestructure_detail {

List* PiecesToList(Path* source, std::vector<std::vector<PathPoint>>& pieces, bool fillOpen) {
    NewGuard<List> list(NewList());
    for (std::vector<PathPoint>& piece : pieces) {
        if (piece.empty())
            continue;
        Path* path = NewPieceLike(source);
        AppendPiece(list.get(), path);
        if (fillOpen)
            path->SetPathFlags(static_cast<uint16_t>(path->GetPathFlags() | kPathFillOpen));
        for (const PathPoint& q : piece)
            path->AppendPoint(q);
    }
    return list.Hand();
}

}  // namespace pathrestructure_detail

// Drops the marked segments and the selected points without segment marks, and returns what is
// left as open pieces. With six open points and segment 2-3 marked, the pieces are 0 1 2 and 3 4
// 5; with point 3 merely selected they are 0 1 2 and 4 5.
List* Path::SplitSubpaths() {
    using namespace pathrestructure_detail;
    const int16_t n = count_;
    const bool closed = IsClosed();
    int16_t start = 0;
    if (closed) {
        for (int16_t i = 0; i < n; ++i) {
            const uint8_t m = Points()[i].marks;
            // The walk of a closed path begins where a marked run ends, so that the kept points
            // after it are not torn apart at index 0.
            if ((m & kPointSegEnd) && !(m & kPointSegStart)) {
                start = i;
                break;
            }
        }
    }
    std::vector<std::vector<PathPoint>> pieces;
    std::vector<PathPoint> cur;
    auto finish = [&] {
        if (!cur.empty())
            pieces.push_back(std::move(cur));
        cur.clear();
    };
    bool leading = true, skipping = false;
    for (int16_t k = 0; k < n; ++k) {
        PathPoint q = Points()[(start + k) % n];
        const bool sel = (q.marks & kPointSelected) != 0;
        if (leading) {
            if (sel && !(q.marks & kPointSegEnd))
                continue;
            leading = false;
        }
        // Inside a run of marked segments each point but the last starts another one and is
        // dropped. The run's last point opens the next piece.
        if (skipping) {
            if (q.marks & kPointSegStart)
                continue;
            skipping = false;
        }
        if (sel && !(q.marks & (kPointSegStart | kPointSegEnd))) {
            finish();
            continue;
        }
        if (q.marks & kPointSegStart) {
            q.marks &= static_cast<uint8_t>(~(kPointSegStart | kPointSegEnd));
            cur.push_back(q);
            finish();
            skipping = true;
            continue;
        }
        q.marks &= static_cast<uint8_t>(~kPointSegEnd);
        cur.push_back(q);
    }
    finish();
    if (!closed && !pieces.empty()) {
        if (pieces.back().size() <= 1)
            pieces.pop_back();
        if (!pieces.empty() && n > 0) {
            // If a selected end point was dropped, its selection passes to the point that is now
            // the end.
            if (Points()[0].marks & kPointSelected)
                pieces.front().front().marks |= kPointSelected;
            if (Points()[n - 1].marks & kPointSelected)
                pieces.back().back().marks |= kPointSelected;
        }
    }
    return PiecesToList(this, pieces, false);
}

// Separates the path at marked segments but, unlike SplitSubpaths, keeps every point. Without a
// marked segment the list holds one copy, which gets its closed flag back here.
List* Path::SplitAtMarkedSegments() {
    using namespace pathrestructure_detail;
    const int16_t n = count_;
    std::vector<std::vector<PathPoint>> pieces;
    const bool fillOpen = (pathFlags_ & kPathFillOpen) != 0;
    if (!HasMarkedSegment()) {
        pieces.emplace_back(Points(), Points() + n);
        List* list = PiecesToList(this, pieces, fillOpen);
        if (IsClosed() && list->Count() > 0) {
            auto* only = static_cast<Path*>(list->At(0));
            only->SetPathFlags(static_cast<uint16_t>(only->GetPathFlags() | kPathClosed));
        }
        return list;
    }
    // A closed path is walked from the point after its first marked
    // segment, so that no piece wraps.
    int16_t start = 0;
    if (IsClosed()) {
        for (int16_t i = 0; i < n; ++i)
            if (Points()[i].marks & kPointSegStart) {
                // With five closed points and segment 1-2 marked, the walk is 2 3 4 0 1 and yields
                // a single open piece.
                start = static_cast<int16_t>((i + 1) % n);
                break;
            }
    }
    std::vector<PathPoint> cur;
    for (int16_t k = 0; k < n; ++k) {
        PathPoint q = Points()[(start + k) % n];
        // A start mark on a point without a successor makes no cut. The marks are read before they
        // are cleared on the copy.
        const bool cut = (q.marks & kPointSegStart) && NextPointIndex(static_cast<int16_t>((start + k) % n)) >= 0;
        q.marks &= static_cast<uint8_t>(~(kPointSegStart | kPointSegEnd));
        cur.push_back(q);
        if (cut) {
            pieces.push_back(std::move(cur));
            cur.clear();
        }
    }
    if (!cur.empty())
        pieces.push_back(std::move(cur));
    return PiecesToList(this, pieces, fillOpen);
}

// Distance is the larger of the x and y differences, and the earlier point wins a tie. The result
// is 0 also for an empty path or when no point is nearer than 1000 units, so 0 does not prove a
// match.
int16_t Path::NearestPointIndex(FixedPoint p) {
    int16_t best = 0;
    int64_t bestD = static_cast<int64_t>(1000) * kFixedOne;
    for (int16_t i = 0; i < count_; ++i) {
        const FixedPoint a = Points()[i].anchor;
        const int64_t d = std::max(std::llabs(static_cast<int64_t>(a.x) - p.x), std::llabs(static_cast<int64_t>(a.y) - p.y));
        if (d == 0)
            return i;
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

bool Path::HasAnchorAt(FixedPoint p) {
    for (int16_t i = 0; i < count_; ++i)
        if (Points()[i].anchor == p)
            return true;
    return false;
}

bool Path::CanContinue() {
    return !IsClosed() && CountSelectedPoints() > 0;
}

Path* Path::CopyFromIndex(int16_t start) {
    using namespace pathrestructure_detail;
    NewGuard<Path> copy(NewPieceLike(this));
    // Replaces the reduced flags from NewPieceLike, so this copy stays closed if the source is.
    copy->SetPathFlags(pathFlags_);
    int16_t flatness = 0;
    AccessFlatness(&flatness, true);
    copy->AccessFlatness(&flatness, false);
    if (!IsClosed())
        copy->RemoveAttr(PropKey(Key::kContents));
    copy->ReservePoints(count_);
    // Brings start into range, negative values included: with five points, -1 becomes 4 and 7
    // becomes 2. An empty path skips the modulo.
    const int32_t from = count_ > 0 ? ((start % count_) + count_) % count_ : 0;
    for (int16_t k = 0; k < count_; ++k)
        copy->Points()[k] = Points()[(from + k) % count_];
    copy->count_ = count_;
    return copy.Hand();
}

}  // namespace iw
