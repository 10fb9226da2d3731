/*
 * Cuts a path into horizontal bands from top to bottom, each a new closed path, so that no band
 * holds too many nodes. SliceInto moves a cutting line down the path; Cut splits the contours
 * where they meet it and lists the crossings by x, and BuildBand traces outlines between the line
 * above and the line below. The lower line of one band becomes the upper line of the next, so its
 * crossing records must outlive the step and follow their nodes through later splits. Bands that
 * are still too heavy are sliced again.
 */
#include "Core/Geometry/BandSlice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>

#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathGeometryUtil.h"
#include "Core/Geometry/PathState.h"
#include "Core/Geometry/Segment.h"

namespace iw {

namespace {

// Re-slicing of bands that still hold too many nodes stops at this depth
// (a band that slicing cannot thin out is then kept as it is).
constexpr int kMaxSliceDepth = 8;
constexpr Fixed kRootSlack = 16;

// One place where a contour passes through a cutting line. Direction is 1 where the contour goes
// towards larger y and -1 where it goes down. A record starts as used, so it begins no outline
// until ResetFlags releases it.
struct BandCrossing {
    Fixed x = 0;
    PContour* contour = nullptr;
    PNode* node = nullptr;  // its anchor is the crossing point
    int32_t direction = 0;
    int32_t total = 0;  // winding of the span to the right
    bool odd = false;
    bool used = true;
};

struct CrossingLine {
    Fixed y = 0;
    std::vector<BandCrossing*> items;  // by x

    // Answers the number of items when the crossing is not on this line; Partner and Trace test
    // for that.
    size_t IndexOf(const BandCrossing* c) const {
        return static_cast<size_t>(std::find(items.begin(), items.end(), c) - items.begin());
    }
};

bool OnLine(const PNode* prev, const PNode* n, Fixed y) {
    return prev->anchor.y == y && n->c1.y == y && n->c2.y == y && n->anchor.y == y;
}

// A segment counts as straight when its second handle sits on its end and its first handle sits on
// either end.
bool StraightNodes(const PNode* prev, const PNode* n) {
    return PointsEqual(n->c2, n->anchor) && (PointsEqual(n->c1, n->c2) || PointsEqual(n->c1, prev->anchor));
}

double YAt(const CubicSegment& s, double t) {
    PowerCubic px;
    PowerCubic py;
    SegmentToPower(s, px, py);
    return FixedToDouble(DoubleToFixed(PowerAt(py, t)));
}

// The successor along a contour: after the last node, the second node
// (closed contours); null for open ones.
PNode* Successor(const PContour* c, const PNode* n) {
    // The last node of a closed contour ends at the head's point, so going on to the head itself
    // would give an empty segment.
    if (n->next) return n->next;
    return ContourIsClosed(c) ? c->head->next : nullptr;
}

class BandSlicer {
public:
    BandSlicer(PHandle* ph, bool nonZero) : ph_(ph), nonZero_(nonZero) {}

    CrossingLine Cut(Fixed y);
    bool Clean(const CrossingLine& line) const;
    void ResetFlags(CrossingLine& upper, CrossingLine& lower) const;
    PHandle* BuildBand(CrossingLine& upper, CrossingLine& lower);
    void SetUpper(CrossingLine* upper) { upper_ = upper; }

private:
    // Where the walk of the current contour really began, after any leading segments that lie on
    // the line. LookAhead wraps to this place instead of the head.
    struct LineStart {
        bool set = false;
        FixedPoint point{};
        PNode* node = nullptr;
    };

    void LineCrossing(CrossingLine& line, PContour* c, PNode* p, PNode* n);
    void CurveCrossings(CrossingLine& line, PContour* c, PNode* p, PNode* n);
    Fixed LookAhead(PContour* c, PNode* node, Fixed y) const;
    void AddCrossing(CrossingLine& line, PContour* c, PNode* p, PNode* n, Fixed x, Fixed t, int32_t direction);
    void EndOnLine(CrossingLine& line, PContour* c, PNode* p, PNode* n, Fixed before);
    bool Trace(PHandle* band, BandCrossing* start, CrossingLine& upper, CrossingLine& lower);
    BandCrossing* Partner(BandCrossing* c, CrossingLine& line, BandCrossing* s, const CrossingLine& startLine) const;
    BandCrossing* FindCrossing(CrossingLine& line, const PContour* c, const PNode* n) const;
    void ReverseContour(PContour* c) const;
    bool StepsApart(const PContour* c, const PNode* a, const PNode* b) const;

    PHandle* ph_;
    bool nonZero_;
    // A deque, because the lines hold pointers to the records and adding at its end leaves those
    // pointers valid.
    std::deque<BandCrossing> records_;
    CrossingLine* upper_ = nullptr;
    LineStart lineStart_;
};

// Recomputes the running winding and the parity from left to right. Directions 1, 1, -1, -1 give
// totals 1, 2, 1, 0 and odd flags false, true, false, true.
void Renumber(CrossingLine& line) {
    int32_t total = 0;
    bool odd = false;
    for (BandCrossing* c : line.items) {
        total += c->direction;
        c->total = total;
        c->odd = odd;
        odd = !odd;
    }
}

// Records a crossing in x order and makes a node end exactly there. A t of zero means that n
// already ends at the crossing; otherwise the segment from p to n is split, n keeps the first part
// and the added node takes the rest.
void BandSlicer::AddCrossing(CrossingLine& line, PContour* c, PNode* p, PNode* n, Fixed x, Fixed t, int32_t direction) {
    records_.push_back(BandCrossing{x, c, n, direction, 0, false, true});
    BandCrossing* rec = &records_.back();
    auto at = std::find_if(line.items.begin(), line.items.end(), [&](const BandCrossing* o) { return o->x >= x; });
    line.items.insert(at, rec);
    Renumber(line);
    if (t != 0) {
        // The width is a node weight shared between the parts, with at least 1 for each. Width 10
        // split at t = 0.25 gives 2 and 8; width 1 gives 1 and 1.
        const int32_t w = n->width;
        PNode* added = ContourSplitNode(c, p, n, t);
        const int32_t firstShare = static_cast<int32_t>((int64_t{t} * w) / 65536);
        n->width = std::max(1, firstShare);
        added->width = std::max(1, w - firstShare);
        // A crossing on the line above that pointed at n meant the old end of the segment, which
        // now belongs to the added node. Without this, tracing down from the upper line would
        // start at the wrong point.
        if (upper_) {
            for (BandCrossing* u : upper_->items) {
                if (u->node == n) {
                    u->node = added;
                    break;
                }
            }
        }
    }
    // The y is set to the line's own value, since Trace and FindCrossing compare heights for
    // equality and a rounded split point could miss.
    n->anchor = FixedPoint{x, line.y};
    rec->node = n;
}

// Finds a height that tells to which side of the line the contour turns after node. Segments lying
// on the line are passed over, wrapping round the contour if needed, and the step limit ends the
// search on a contour that lies wholly on it.
Fixed BandSlicer::LookAhead(PContour* c, PNode* node, Fixed y) const {
    const PNode* prev = node->next ? node : c->head;
    const PNode* n = node->next ? node->next : c->head->next;
    FixedPoint start = prev->anchor;
    for (int32_t steps = 0; n && steps <= c->nodeCount + 2; ++steps) {
        const bool onLine = start.y == y && n->c1.y == y && n->c2.y == y && n->anchor.y == y;
        if (!onLine) break;
        start = n->anchor;
        if (n->next) {
            n = n->next;
        } else if (lineStart_.set) {
            start = lineStart_.point;
            n = lineStart_.node;
        } else {
            n = c->head->next;
            start = c->head->anchor;
        }
    }
    if (!n) return y;
    const CubicSegment s{start, n->c1, n->c2, n->anchor};
    const bool straight = PointsEqual(n->c2, n->anchor) && (PointsEqual(n->c1, n->c2) || PointsEqual(n->c1, start));
    if (straight) return n->anchor.y;
    // A curve whose first handle is on its start has no direction there, so a point a little way
    // along is sampled. Sampling at 0.1 replaces one at 0.2 that falls on the line again.
    if (PointsEqual(n->c1, start)) {
        const Fixed y2 = DoubleToFixed(YAt(s, 0.2));
        return y2 == y ? DoubleToFixed(YAt(s, 0.1)) : y2;
    }
    return n->c1.y == y ? DoubleToFixed(YAt(s, 0.2)) : n->c1.y;
}

// Decides whether a contour that ends a segment on the line passes through or only touches it. For
// a line at 100, heights 90 before and 110 after give direction 1; 90 before and 95 after give no
// crossing.
void BandSlicer::EndOnLine(CrossingLine& line, PContour* c, PNode* p, PNode* n, Fixed before) {
    const Fixed after = LookAhead(c, n, line.y);
    int32_t direction = 0;
    if (after > line.y && before < line.y) direction = 1;
    else if (after < line.y && before > line.y) direction = -1;
    if (direction != 0) AddCrossing(line, c, p, n, n->anchor.x, 0, direction);
}

void BandSlicer::LineCrossing(CrossingLine& line, PContour* c, PNode* p, PNode* n) {
    const Fixed y = line.y;
    const Fixed py = p->anchor.y;
    const Fixed ey = n->anchor.y;
    if (ey == py) return;
    const bool endOn = ey == y;
    // The tests are strict, so a segment that starts on the line adds nothing here; the point is
    // left to the segment that ends there.
    if (!endOn && !((ey < y && py > y) || (ey > y && py < y))) return;
    if (!endOn) {
        // From y 0 to y 40 with the line at 10, t is 0.25, and x running from 0 to 80 gives a
        // crossing at 20. A t that rounds up to one is treated as the end node lying on the line.
        const Fixed t = DoubleToFixed((static_cast<double>(y) - py) / (static_cast<double>(ey) - py));
        if (t > 0 && t < kFixedOne) {
            const Fixed x = Clamp64(p->anchor.x + int64_t{FixedMul(Clamp64(int64_t{n->anchor.x} - p->anchor.x), t)});
            AddCrossing(line, c, p, n, x, t, py > y ? -1 : 1);
            return;
        }
        if (t != kFixedOne) return;
    }
    EndOnLine(line, c, p, n, py);
}

// Solves the curve's y polynomial for the line and splits the segment at each real crossing, from
// start to end.
void BandSlicer::CurveCrossings(CrossingLine& line, PContour* c, PNode* p, PNode* n) {
    const Fixed y = line.y;
    const CubicSegment s = ContourSegment(p, n);
    // A curve stays within the hull of its four points, so all of them on one side rules out a
    // crossing. The strict test on p3 keeps curves that end on the line and lets go those that
    // merely start there.
    if ((s.p0.y <= y && s.c1.y <= y && s.c2.y <= y && s.p3.y < y) ||
        (s.p0.y >= y && s.c1.y >= y && s.c2.y >= y && s.p3.y > y)) {
        return;
    }
    PowerCubic px;
    PowerCubic py;
    SegmentToPower(s, px, py);
    Fixed found[3];
    const int solved = SolveCubic(py.a, py.b, py.c, py.d - FixedToDouble(y), found);
    // Only the roots on the segment count (a few raw units of slack keep an
    // end root computed just outside).
    Fixed roots[3];
    int count = 0;
    for (int i = 0; i < solved; ++i) {
        if (found[i] >= -kRootSlack && found[i] <= kFixedOne + kRootSlack) {
            roots[count++] = std::clamp<Fixed>(found[i], 0, kFixedOne);
        }
    }
    SortRoots(roots, count);
    if (count == 0) return;
    // The root that stands for an end lying on the line is dropped: the
    // nearest to that end.
    auto dropNearest = [&](Fixed end) {
        int best = 0;
        for (int i = 1; i < count; ++i) {
            if (std::llabs(int64_t{roots[i]} - end) < std::llabs(int64_t{roots[best]} - end)) best = i;
        }
        // Zero marks a root as dropped: the loop below skips it, and the second sort moves it to
        // the front.
        roots[best] = 0;
    };
    if (s.p0.y == y) {
        // A single root here is the starting point itself, so nothing is left to cross.
        if (count < 2) return;
        dropNearest(0);
    } else if (s.p3.y == y) {
        if (count == 1) roots[0] = kFixedOne;
        else dropNearest(kFixedOne);
    }
    SortRoots(roots, count);
    PNode* prev = p;
    PNode* cur = n;
    double splitAt = 0;  // the original parameter where cur's segment starts
    for (int i = 0; i < count; ++i) {
        const Fixed t = roots[i];
        if (t <= 0 || t > kFixedOne) continue;
        if (t == kFixedOne) {
            Fixed before;
            // The last handle shows from which side the curve arrives. When it coincides with the
            // end or lies on the line it says nothing, and a point late on the curve is used.
            if (PointsEqual(s.c2, s.p3)) {
                before = DoubleToFixed(PowerAt(py, 0.8));
                if (before == y) before = DoubleToFixed(PowerAt(py, 0.9));
            } else {
                before = s.c2.y == y ? DoubleToFixed(PowerAt(py, 0.8)) : s.c2.y;
            }
            EndOnLine(line, c, prev, cur, before);
            continue;
        }
        const double tt = FixedToDouble(t);
        // A repeated root gives the same parameter twice; the second would split an empty piece.
        if (tt <= splitAt) continue;
        const double slope = (3 * py.a * tt + 2 * py.b) * tt + py.c;
        int32_t direction = slope > 0 ? 1 : (slope < 0 ? -1 : 0);
        // With a level tangent, a nonzero second derivative means a peak or dip that touches the
        // line. If that is zero too, the curve passes through, and the side it started on gives
        // the direction.
        if (direction == 0) {
            if (6 * py.a * tt + 2 * py.b != 0) continue;  // only touches
            direction = s.p0.y > y ? -1 : 1;
        }
        const Fixed x = DoubleToFixed(PowerAt(px, tt));
        // After a split the remaining segment has its own range from 0 to 1. Roots 0.25 and 0.5
        // are cut at 0.25 of the whole and then at 0.25 / 0.75, one third of the rest.
        const Fixed local = DoubleToFixed((tt - splitAt) / (1 - splitAt));
        if (local <= 0 || local >= kFixedOne) continue;
        AddCrossing(line, c, prev, cur, x, local, direction);
        splitAt = tt;
        prev = cur;
        cur = cur->next;
    }
}

// Finds all crossings of one line, changing the path as it goes: the nodes added by splits stay,
// even if the caller then chooses another line. Contours that only touch the line with their
// bounds are left out.
CrossingLine BandSlicer::Cut(Fixed y) {
    CrossingLine line;
    line.y = y;
    for (PContour* c = ph_->contours; c; c = c->next) {
        if (!(c->bounds.y0 < y && y < c->bounds.y1) || c->nodeCount < 2) continue;
        PNode* prev = c->head;
        PNode* n = prev->next;
        // Starting in the middle of a run along the line would hide the side from which the
        // contour came, so the walk begins after the run.
        while (n && OnLine(prev, n, y)) {
            prev = n;
            n = n->next;
        }
        lineStart_ = LineStart{};
        if (n && prev->anchor.y == y) lineStart_ = LineStart{true, prev->anchor, n};
        while (n) {
            // Splits insert nodes behind n. The original successor is remembered so that the walk
            // resumes there and does not treat the new parts as further segments.
            PNode* after = n->next;
            const bool flat = prev->anchor.y == y && n->c1.y == y && n->c2.y == y && n->anchor.y == y;
            if (!flat) {
                const bool allX = prev->anchor.x == n->c1.x && n->c1.x == n->c2.x && n->c2.x == n->anchor.x;
                // Straight and vertical segments get their handles moved to their ends, so the
                // simpler line arithmetic and the split both see a plain line.
                if (StraightNodes(prev, n) || allX) {
                    n->c1 = prev->anchor;
                    n->c2 = n->anchor;
                    LineCrossing(line, c, prev, n);
                } else {
                    CurveCrossings(line, c, prev, n);
                }
            }
            while (n->next != after) n = n->next;
            prev = n;
            n = after;
        }
    }
    return line;
}

bool BandSlicer::StepsApart(const PContour* c, const PNode* a, const PNode* b) const {
    for (const PNode* from : {a, b}) {
        const PNode* to = from == a ? b : a;
        const PNode* n = from;
        for (int step = 0; step < 3 && n; ++step) {
            n = n->next ? n->next : c->head->next;
            if (n == to) return true;
        }
    }
    return false;
}

// Tells whether a line's crossings are consistent enough to trace. Neighbours on one contour that
// run the same way within three nodes of each other are refused, and so is a contour whose
// directions do not cancel, since a closed one goes up as often as down.
bool BandSlicer::Clean(const CrossingLine& line) const {
    for (size_t i = 0; i + 1 < line.items.size(); ++i) {
        const BandCrossing* a = line.items[i];
        const BandCrossing* b = line.items[i + 1];
        if (a->contour == b->contour && a->direction == b->direction && StepsApart(a->contour, a->node, b->node)) {
            return false;
        }
    }
    std::vector<std::pair<const PContour*, int32_t>> sums;
    for (const BandCrossing* c : line.items) {
        auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& s) { return s.first == c->contour; });
        if (it == sums.end()) sums.emplace_back(c->contour, c->direction);
        else it->second += c->direction;
    }
    return std::all_of(sums.begin(), sums.end(), [](const auto& s) { return s.second == 0; });
}

// Releases the crossings at which an outline may start. Under the nonzero rule these are where a
// contour enters the band: going down through the upper line or up through the lower one. Under
// the even-odd rule direction does not matter and all are released.
void BandSlicer::ResetFlags(CrossingLine& upper, CrossingLine& lower) const {
    for (BandCrossing* c : upper.items) {
        if (!nonZero_ || c->direction < 0) c->used = false;
    }
    for (BandCrossing* c : lower.items) c->used = nonZero_ && c->direction < 0;
}

BandCrossing* BandSlicer::FindCrossing(CrossingLine& line, const PContour* c, const PNode* n) const {
    if (n->anchor.y != line.y) return nullptr;
    for (BandCrossing* k : line.items) {
        // Matches by contour and position, not by node.
        if (k->contour == c && k->x == n->anchor.x) return k;
    }
    return nullptr;
}

// Chooses the crossing to which the outline runs along the line after a contour has left the band
// at c. Null means that there is none.
BandCrossing* BandSlicer::Partner(BandCrossing* c, CrossingLine& line, BandCrossing* s,
                                  const CrossingLine& startLine) const {
    std::vector<BandCrossing*>& L = line.items;
    const size_t i = line.IndexOf(c);
    if (i >= L.size()) return nullptr;
    if (!nonZero_) {
        // Even-odd spans are pairs: the first crossing joins the second, the third joins the
        // fourth.
        if (c->odd) return i > 0 ? L[i - 1] : nullptr;
        return i + 1 < L.size() ? L[i + 1] : nullptr;
    }
    auto walkRightFrom = [&](size_t from) -> BandCrossing* {
        for (size_t k = from; k < L.size(); ++k) {
            if (!L[k]->used || L[k]->total == 0) return L[k];
        }
        return nullptr;
    };
    // Away from the line where the outline started, the search goes left through the filled run
    // for a free crossing, then right to a free one or to the run's end, where the total is zero.
    if (&line != &startLine) {
        size_t j = i;
        while (j > 0 && L[j - 1]->total != 0) {
            --j;
            if (!L[j]->used) return L[j];
        }
        return walkRightFrom(i + 1);
    }
    const size_t si = line.IndexOf(s);
    // On the starting line, meeting s within the same filled run closes the outline, so s is
    // looked for first. To the right of s the search runs left; otherwise it runs right.
    if (i > si) {
        size_t j = i;
        while (j > 0 && L[j - 1]->total != 0) {
            --j;
            if (L[j] == s) return s;
        }
        return walkRightFrom(j);
    }
    if (c->total != 0) {
        for (size_t k = i + 1; k < L.size(); ++k) {
            if (L[k] == s) return s;
            if (L[k]->total == 0) break;
        }
    }
    for (size_t k = i; k-- > 0;) {
        if (!L[k]->used || L[k]->total == 0) return L[k];
    }
    return nullptr;
}

void BandSlicer::ReverseContour(PContour* c) const {
    std::vector<PNode*> nodes;
    for (PNode* n = c->head; n; n = n->next) nodes.push_back(n);
    std::vector<Fixed> widths;
    for (PNode* n : nodes) widths.push_back(n->width);
    ContourReverse(c);
    // A width belongs to the segment ending at its node, and reversal makes each segment end at
    // its other node. Widths 0, 5, 7 on A, B, C become 0, 7, 5 on C, B, A.
    for (size_t k = 0; k + 1 < nodes.size(); ++k) nodes[k]->width = widths[k + 1];
    nodes.back()->width = 0;
}

// Follows one outline: along a contour through the band to a line, along that line to the partner
// crossing, then on from there, until it is back at start. BuildBand makes the opening move and
// closes the path.
bool BandSlicer::Trace(PHandle* band, BandCrossing* start, CrossingLine& upper, CrossingLine& lower) {
    // The budget bounds the walk, since inconsistent crossings could otherwise lead it round
    // without meeting the start.
    int64_t budget = 4 * int64_t{PHandleCountNodes(ph_)} + 100;
    BandCrossing* cur = start;
    CrossingLine& startLine = upper.IndexOf(start) < upper.items.size() ? upper : lower;
    while (--budget > 0) {
        PContour* c = cur->contour;
        PNode* n = cur->node;
        PNode* next = Successor(c, n);
        if (!next) return false;
        // Even-odd outlines may start against a contour's direction. If the next node lies outside
        // the band, the contour is reversed and followed the other way.
        if (!nonZero_ && (next->anchor.y > upper.y || next->anchor.y < lower.y)) {
            ReverseContour(c);
            n = cur->node;
            next = Successor(c, n);
            if (!next) return false;
        }
        BandCrossing* reached = nullptr;
        CrossingLine* reachedLine = nullptr;
        while (!reached) {
            if (--budget <= 0 || !next) return false;
            PHandleCurveToWidth(band, next->c1.x, next->c1.y, next->c2.x, next->c2.y, next->anchor.x, next->anchor.y,
                                next->width);
            n = next;
            if (n->anchor.y == upper.y || n->anchor.y == lower.y) {
                reached = FindCrossing(upper, c, n);
                reachedLine = &upper;
                if (!reached) {
                    reached = FindCrossing(lower, c, n);
                    reachedLine = &lower;
                }
            }
            if (!reached) next = Successor(c, n);
        }
        reached->used = true;
        BandCrossing* partner = Partner(reached, *reachedLine, start, startLine);
        if (!partner || partner == reached) return true;
        const Fixed py = reachedLine->y;
        // The joining edge along the line is straight and weighs 1, so it adds little to the node
        // total that decides on slicing again.
        PHandleCurveToWidth(band, partner->x, py, partner->x, py, partner->x, py, 1);
        if (partner == start) return true;
        partner->used = true;
        cur = partner;
    }
    return false;
}

PHandle* BandSlicer::BuildBand(CrossingLine& upper, CrossingLine& lower) {
    PHandle* band = PHandleNew();
    // Traces from each released crossing. Trace marks those it passes as used, so one outline is
    // not begun twice.
    for (CrossingLine* line : {&lower, &upper}) {
        for (BandCrossing* c : line->items) {
            if (c->used) continue;
            // A node that no longer ends at the recorded x does not fit its crossing; the band is
            // given up, and null tells SliceInto to add nothing.
            if (c->x != c->node->anchor.x) {
                PHandleFree(band);
                return nullptr;
            }
            PHandleMoveTo(band, c->node->anchor.x, c->node->anchor.y);
            c->used = true;
            Trace(band, c, upper, lower);
            PHandleClosePath(band);
        }
    }
    // Contours that neither line crosses go into the band that holds their
    // vertical middle.
    for (PContour* k = ph_->contours; k; k = k->next) {
        bool crossed = false;
        for (const CrossingLine* line : {&upper, &lower}) {
            for (const BandCrossing* c : line->items) crossed = crossed || c->contour == k;
        }
        // Each bound is halved before adding so that the sum cannot overflow.
        const Fixed middle = k->bounds.y1 / 2 + k->bounds.y0 / 2;
        if (crossed || !(lower.y < middle && middle < upper.y)) continue;
        PHandleMoveTo(band, k->head->anchor.x, k->head->anchor.y);
        for (const PNode* n = k->head->next; n; n = n->next) {
            PHandleCurveToWidth(band, n->c1.x, n->c1.y, n->c2.x, n->c2.y, n->anchor.x, n->anchor.y, n->width);
        }
    }
    return band;
}

// Slices ph, appends the bands to out and frees ph, so the caller gives it up. Answers how many
// bands were appended, including those from deeper levels.
int32_t SliceInto(PHandle* ph, std::vector<PHandle*>& out, int32_t count, bool nonZero, bool countAll, int depth) {
    PHandleCheckLive(ph);
    const int64_t minY = ph->bounds.y0;
    // The first line lies half a unit above the path and so crosses nothing. For a path from 0 to
    // 99 and four bands, top is 99.5 and the step 25: lines at 74.5, 49.5, 24.5 and -0.5, the last
    // just below the path.
    const int64_t top = int64_t{ph->bounds.y1} + 0x8000;
    const int64_t e = std::max<int64_t>(1, (top - minY + 0x8000) / count);
    BandSlicer slicer(ph, nonZero);
    CrossingLine upper;
    upper.y = Clamp64(top);
    int32_t written = 0;
    for (int32_t k = 1; k <= count; ++k) {
        PathPollAbort();
        const int64_t nominal = top - k * e;
        slicer.SetUpper(&upper);
        CrossingLine lower = slicer.Cut(Clamp64(nominal));
        if (!lower.items.empty() && !slicer.Clean(lower)) {
            // A line that cannot be traced cleanly is tried one and two units to either side. If
            // none of these is clean, the last one tried is used.
            for (int64_t shift : {1, -1, 2, -2}) {
                lower = slicer.Cut(Clamp64(nominal + shift * kFixedOne));
                if (lower.items.empty() || slicer.Clean(lower)) break;
            }
        }
        slicer.ResetFlags(upper, lower);
        PHandle* band = slicer.BuildBand(upper, lower);
        if (band) {
            // Empty bands are dropped. A heavy band goes to a nested call, which takes it over and
            // frees it.
            const int32_t n = PHandleNodeTotal(band, countAll);
            if (n == 0) {
                PHandleFree(band);
            } else if (n <= kBandMaxNodes || depth >= kMaxSliceDepth) {
                out.push_back(band);
                ++written;
            } else {
                written += SliceInto(band, out, n / kBandTargetNodes + 1, nonZero, countAll, depth + 1);
            }
        }
        upper = std::move(lower);
    }
    PHandleFree(ph);
    return written;
}

}  // namespace

// Counts nodes in one of two ways: all of them, heads included, or the sum of the widths after
// each head, which splits leave nearly unchanged.
int32_t PHandleNodeTotal(PHandle* ph, bool countAll) {
    PHandleCheckLive(ph);
    int64_t total = 0;
    for (const PContour* c = ph->contours; c; c = c->next) {
        if (countAll) {
            total += c->nodeCount;
        } else {
            for (const PNode* n = c->head->next; n; n = n->next) total += n->width;
        }
    }
    return Clamp64(total);
}

// Takes over ph in both cases: for a count of one or less it is handed back in out as the only
// band, otherwise it is freed and out receives new paths.
int32_t PHandleSliceBands(PHandle* ph, std::vector<PHandle*>& out, int32_t count, bool nonZero, bool countAll) {
    PHandleCheckLive(ph);
    if (count <= 1) {
        out.push_back(ph);
        return 1;
    }
    return SliceInto(ph, out, count, nonZero, countAll, 0);
}

// The path gains nodes at the line although only positions and directions are answered. The fill
// rule passed here has no effect, as Cut does not use it.
std::vector<BandLineCrossing> PHandleLineCrossings(PHandle* ph, Fixed y) {
    PHandleCheckLive(ph);
    BandSlicer slicer(ph, true);
    CrossingLine line = slicer.Cut(y);
    std::vector<BandLineCrossing> out;
    for (const auto* c : line.items) out.push_back(BandLineCrossing{c->x, c->direction});
    return out;
}

}  // namespace iw
