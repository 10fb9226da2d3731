// The passes of the curve fitter over the sample list, from start-up to the
// hand-over to the span fitter.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/CurveFitContext.h"

namespace iw {
namespace fit {

namespace {

// Turns one stroke's samples into a short list of anchors, in place, and hands it to the span
// fitter. FitSamples builds a FitContext, StartUp settles duplicates, pressure and closing,
// RunPasses marks and thins, and AllSpans then fits what is left. The passes talk to each other
// through the flag and turn of each sample and through n, so their order matters: the turn stored
// by ClassifyCorners steers the later merging and nudging. Removing samples shifts the indexes
// behind them, so an index kept across a removal has to go through Remap before the next removal.
int16_t Abs16(int32_t v) { return static_cast<int16_t>(v < 0 ? -v : v); }

// A run of the fitter never loops longer than this many steps per sample;
// the walks below that could circle forever on damaged state stop there.
constexpr int32_t kWalkStepsPerSample = 8;

}  // namespace

int16_t OctDist(Vec p, Vec q) {
    // The differences are cut to 16 bits before the absolute value is taken, so coordinates more
    // than 32767 apart wrap around.
    const int32_t dx = std::abs(static_cast<int32_t>(static_cast<int16_t>(p.x - q.x)));
    const int32_t dy = std::abs(static_cast<int32_t>(static_cast<int16_t>(p.y - q.y)));
    // An offset of (3, 4) gives 3 + 4 - 1 = 6. The sum can reach 49152, and whatever lies above
    // 32767 turns negative in the cast, which is how the next line recognises the overflow.
    const int16_t sum = static_cast<int16_t>(dx + dy - (std::min(dx, dy) >> 1));
    return sum < 0 ? 29000 : sum;
}

int32_t SegDist2(Vec a, Vec b, Vec p) {
    const Vec v = Sub(b, a);
    const Vec w = Sub(p, a);
    const int32_t d = ShortMul(w.x, v.x) + ShortMul(w.y, v.y);
    // A point behind a is measured from a itself. This also catches a equal to b, where d is 0, so
    // the divisions by vv below never see a zero. Between the ends the offset from the foot of the
    // perpendicular counts: from (0,0)..(10,0) to (4,3), d is 40, vv is 100, the foot is (4,0) and
    // the answer is 9.
    if (d <= 0) return ShortSquare(w.x) + ShortSquare(w.y);
    const int32_t vv = ShortSquare(v.x) + ShortSquare(v.y);
    if (d >= vv) {
        const Vec e = Sub(p, b);
        return ShortSquare(e.x) + ShortSquare(e.y);
    }
    const auto ex = static_cast<int16_t>(w.x - FixedMulDiv(d, v.x, vv));
    const auto ey = static_cast<int16_t>(w.y - FixedMulDiv(d, v.y, vv));
    return ShortSquare(ex) + ShortSquare(ey);
}

Vec OffsetPointShort(Vec v, int16_t len, Vec p) {
    const int16_t length = ShortVectorLength(v.x, v.y);
    // Without a direction there is nothing to move along, and the scaling below would divide by
    // zero.
    if (length == 0) return p;
    return {static_cast<int16_t>(p.x + ShortMulDiv(v.x, len, length)),
            static_cast<int16_t>(p.y + ShortMulDiv(v.y, len, length))};
}

int16_t AxisAngle(Vec v) {
    int16_t a = PointAngleInt(v.x, v.y);
    // Two folds: 200 degrees becomes 160 and then 20, so opposite directions and mirrored slopes
    // give the same steepness.
    if (a > 180) a = static_cast<int16_t>(360 - a);
    if (a > 90) a = static_cast<int16_t>(180 - a);
    return a;
}

// ---- context ----

FitContext::FitContext(const FitParams& params, FitPoint* samples, int32_t count, Fixed scale,
                       FitPathSink* out, FitAbortCheck check)
    : p(params), pts(samples), n(count), sink(out), abortCheck(check) {
    // With errorLevel 5 the fixed-tangent fit allows 21 and the free one 25. The choice is made
    // from the caller's fixedTangents; when StartUp later switches it on for pressure, this
    // allowance stays as it is.
    errAllow = static_cast<int16_t>(p.fixedTangents ? 4 * p.errorLevel + 1 : 3 * p.errorLevel + 10);
    // The distances are scaled once, in the context's own copy of the parameters. Passes must
    // therefore read p, and must not scale these fields again; counts, percentages and angles stay
    // unscaled.
    auto scaled = [scale](int16_t v) { return static_cast<int16_t>(FixedMulShort(scale, v)); };
    p.straightCap = scaled(p.straightCap);
    p.snapOffset = scaled(p.snapOffset);
    p.closeDistance = scaled(p.closeDistance);
    p.tangentRadius = scaled(p.tangentRadius);
    p.anchorSpacing = scaled(p.anchorSpacing);
    p.longRun = scaled(p.longRun);
    tol = FixedToInt(scale);
    // Uses the sample count before duplicates go. With a minimum size of 10, up to 39 samples arm
    // the check, and FitSamples decides it from the anchors written.
    if (p.settings && p.settings->mode != 1 && n < 4 * p.settings->minimumSize) smallCheckArmed = true;
    // Both limits build on values set above, so this has to follow the scaling. A scaled longRun
    // of 12 gives a runLimit of 24 with tight limits and 18 without.
    if (p.tightLimits) {
        runLimit = static_cast<int16_t>(2 * p.longRun);
        errLimit = static_cast<int16_t>(2 * errAllow);
    } else {
        runLimit = ShortScale(p.longRun, 3, 2);
        errLimit = static_cast<int16_t>(4 * errAllow);
    }
}

// At the end of an open outline the answer is i itself. The walks below rely on that and take
// Next(i) == i as the sign to stop. Prev does the same at sample 0.
int32_t FitContext::Next(int32_t i) const {
    if (i + 1 < n) return i + 1;
    return Closed() ? 0 : n - 1;
}

int32_t FitContext::Prev(int32_t i) const {
    if (i > 0) return i - 1;
    return Closed() ? n - 1 : 0;
}

// Steps forward from a to b: with n = 10, going from 8 to 2 takes 4. Equal indexes give 0, not a
// full round.
int32_t FitContext::Count(int32_t a, int32_t b) const { return a <= b ? b - a : n - a + b; }

int32_t FitContext::Mid(int32_t a, int32_t b) const {
    if (a <= b) return (a + b + 1) >> 1;
    // For a wrapped span a is counted as a negative index, halved with b and brought back into
    // range: with n = 10, from 7 to 1 gives -1 and so 9. This side rounds down, the plain side
    // above rounds up.
    int32_t m = (a - n + b) >> 1;
    return m < 0 ? m + n : m;
}

int32_t FitContext::Offset(int32_t a, int32_t k) const {
    // k must not be negative, since only the upper end is wrapped or clamped.
    int32_t i = a + k;
    if (i < n) return i;
    return Closed() ? i % n : n - 1;
}

int32_t FitContext::NextAnchor(int32_t i) const {
    // On a closed outline the search can come round to i, which is then answered even if it is no
    // anchor. On an open one the last sample is answered whatever its flag. Callers therefore
    // compare the result with where they started before they trust it as a second anchor.
    int32_t j = i;
    for (;;) {
        const int32_t k = Next(j);
        if (k == j) return j;  // the end of an open outline
        j = k;
        if (j == i || IsAnchor(j)) return j;
    }
}

int32_t FitContext::PrevAnchor(int32_t i) const {
    int32_t j = i;
    for (;;) {
        const int32_t k = Prev(j);
        if (k == j) return j;  // the start of an open outline
        j = k;
        if (j == i || IsAnchor(j)) return j;
    }
}

int32_t FitContext::FirstAnchor() const {
    // The last sample is not tested: n - 1 is the answer both when it is the only anchor and when
    // there is none. An empty list gives -1.
    for (int32_t i = 0; i < n - 1; ++i)
        if (IsAnchor(i)) return i;
    return n - 1;
}

int32_t FitContext::AnchorCount() const {
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i)
        if (IsAnchor(i)) ++count;
    return count;
}

int32_t FitContext::RemoveBetween(int32_t a, int32_t b) {
    // With n = 10, a = 2 and b = 6 the samples 3 to 5 go and b lands on 3. With b = 0 the tail
    // behind a goes and nothing has to wrap. Neighbouring or equal indexes remove nothing.
    const int32_t end = b == 0 ? n : b;
    removeA_ = a;
    removeB_ = end;
    removeWrapped_ = false;
    lastRemoved = 0;
    if (end > a + 1) {
        lastRemoved = end - a - 1;
        std::memmove(pts + a + 1, pts + end, sizeof(FitPoint) * static_cast<size_t>(n - end));
        n -= lastRemoved;
    } else if (end < a) {
        // Wrapping: the samples b..a move to the front.
        removeWrapped_ = true;
        // With n = 10, a = 7 and b = 2 the samples 8, 9, 0 and 1 go. The six from b to a move to
        // the front, so b becomes 0 and a becomes 5, and sample 0 of the outline is now another
        // one.
        lastRemoved = n - a - 1 + end;
        std::memmove(pts, pts + end, sizeof(FitPoint) * static_cast<size_t>(a - end + 1));
        n -= lastRemoved;
    }
    if (n <= 0) return 0;
    int32_t nb = end - lastRemoved;
    if (removeWrapped_) nb = 0;
    // When b stood for n, the index left is the new n, which the remainder turns back into 0.
    nb %= n;
    return nb < 0 ? 0 : nb;
}

void FitContext::RemoveAt(int32_t i) {
    // The same record as RemoveBetween leaves, so Remap works after either.
    removeA_ = i - 1;
    removeB_ = i + 1;
    removeWrapped_ = false;
    lastRemoved = 1;
    std::memmove(pts + i, pts + i + 1, sizeof(FitPoint) * static_cast<size_t>(n - i - 1));
    --n;
}

int32_t FitContext::Remap(int32_t i) const {
    // Describes the last removal alone. Two removals in a row need a Remap between them, or the
    // first shift is lost.
    if (lastRemoved == 0) return i;
    if (removeWrapped_) return i - removeB_;
    return i >= removeB_ ? i - lastRemoved : i;
}

int16_t FitContext::MaxDev(int32_t a, int32_t b, int16_t limit) const {
    // Squares are compared so that a root is taken once, at the end. With a limit of 0 the first
    // sample off the chord gives 1, and a span without inner samples gives 0.
    const int32_t limit2 = ShortSquare(limit);
    int32_t largest = 0;
    const Vec pa = P(a), pb = P(b);
    // The step count and the check for a standing Next end the walk on an open outline when b does
    // not lie ahead of a.
    for (int32_t k = Next(a), steps = 0; k != b && steps < n; k = Next(k), ++steps) {
        const int32_t d = SegDist2(pa, pb, P(k));
        if (d > limit2) return static_cast<int16_t>(limit + 1);
        largest = std::max(largest, d);
        if (Next(k) == k) break;
    }
    return static_cast<int16_t>(LongSqrt(static_cast<uint32_t>(largest)));
}

// ---- tangents ----

Vec FitContext::ForwardTangent(int32_t i) const {
    // This guard also keeps the two tangent methods from calling each other forever: with a single
    // sample, index 0 is both the start and the end of an open outline, and each method would pass
    // it to the other.
    if (n < 2) return {};
    if (i == n - 1 && !Closed()) return BackwardTangent(i);
    const FitPoint& pi = pts[i];
    Vec sum;
    // A connector takes its direction from the line to the anchor on its other side. If the next
    // sample is an anchor that shares an x or a y with it, the tangent stays zero, which
    // PromoteKind1 later takes as a reason to leave the connector alone.
    if (pi.flag == kFitConnector) {
        const FitPoint& nx = pts[Next(i)];
        if (nx.flag == kFitPlain || (nx.x != pi.x && nx.y != pi.y)) sum = Sub(At(pi), P(PrevAnchor(i)));
        return sum;
    }
    // Sums the offsets to up to tangentCount + 1 following samples, one more than BackwardTangent
    // takes, which smooths out the jitter of single samples. The result is a direction, not a unit
    // vector, and farther samples weigh more.
    const int32_t limit = p.tangentCount + 1;
    int32_t j = i;
    bool wrapped = false;
    for (int32_t added = 0; added < limit;) {
        ++j;
        if (j >= n) {
            if (!Closed() || wrapped) break;
            j = 0;
            wrapped = true;
        }
        if (j == i) break;
        const int16_t d = OctDist(At(pi), P(j));
        // The first neighbour counts however far away it is, so the tangent has something to go
        // by. With a radius of 6, neighbours at 2, 4 and 7 are all added and the 7 ends the sum;
        // at 2 and 30 the second is left out.
        if (added > 0 && d >= p.tangentRadius + 20) break;
        sum = Add(sum, Sub(P(j), At(pi)));
        ++added;
        // A corner ends the sum because the outline turns there and the samples behind it belong
        // to another direction.
        if (pts[j].flag == kFitCorner || d >= p.tangentRadius) break;
    }
    // An axis extreme has its direction fixed by its flag; only the sense of travel is still taken
    // from the samples.
    if (pi.flag == kFitHorizontal) sum.y = 0;
    if (pi.flag == kFitVertical) sum.x = 0;
    return sum;
}

// The backward tangent points the way the outline travels into i: it sums
// i minus the earlier samples, so that a straight run has the same direction
// forwards and backwards and its turn is 0.
Vec FitContext::BackwardTangent(int32_t i) const {
    if (n < 2) return {};
    if (i == 0 && !Closed()) return ForwardTangent(i);
    const FitPoint& pi = pts[i];
    Vec sum;
    // The mirror of the forward case: the direction comes from the line to the next anchor, or
    // stays zero beside an anchor that shares an x or y.
    if (pi.flag == kFitConnector) {
        const FitPoint& pv = pts[Prev(i)];
        if (pv.flag == kFitPlain || (pv.x != pi.x && pv.y != pi.y)) sum = Sub(P(NextAnchor(i)), At(pi));
        return sum;
    }
    const int32_t limit = p.tangentCount;
    int32_t j = i;
    bool wrapped = false;
    for (int32_t added = 0; added < limit;) {
        --j;
        if (j < 0) {
            if (!Closed() || wrapped) break;
            j = n - 1;
            wrapped = true;
        }
        if (j == i) break;
        const int16_t d = OctDist(At(pi), P(j));
        if (added > 0 && d >= p.tangentRadius + 20) break;
        sum = Add(sum, Sub(At(pi), P(j)));
        ++added;
        if (pts[j].flag == kFitCorner || d >= p.tangentRadius) break;
    }
    if (pi.flag == kFitHorizontal) sum.y = 0;
    if (pi.flag == kFitVertical) sum.x = 0;
    return sum;
}

void FitContext::CheckAbort() const {
    if (abortCheck && abortCheck()) Raise(err::kCancel, 0);
}

// ---- start-up passes ----

void FitContext::RemoveDuplicates() {
    // Walks backwards so that a removal shifts only samples already looked at. Of equal neighbours
    // the earlier stays. The same place with another width is kept, since the width is data of its
    // own.
    for (int32_t i = n - 1; i > 0; --i) {
        if (pts[i].x == pts[i - 1].x && pts[i].y == pts[i - 1].y && pts[i].width == pts[i - 1].width)
            RemoveAt(i);
    }
}

void FitContext::DetectClosed() {
    closedState = 0;
    // Only strokes without pressure can become closed. One with pressure stays open, and the rest
    // of this method trims its tail instead.
    if (!pressure) {
        if (n > 1 && Dist(0, n - 1) < p.closeDistance) closedState = 1;
        return;
    }
    if (n <= 2) return;
    const Vec last = P(n - 1);
    int32_t limit = 32000;
    int32_t stop = -1;
    int32_t j = n - 1;
    // Finds where the taper at the end begins. It walks back from the last sample while the width
    // does not shrink, then allows only two thirds of the width found there as distance from the
    // end, and repeats until the place no longer moves. The first limit is wide enough to let the
    // widths decide.
    for (int32_t round = 0; round < n + 2; ++round) {
        j = n - 1;
        while (j > 1 && pts[j - 1].width >= pts[j].width && OctDist(P(j - 1), last) <= limit) --j;
        if (j == stop) break;
        stop = j;
        limit = ShortScale(pts[j].width, 2, 3);
    }
    // From there it goes forward again to the first sample within half that width of the end: a
    // width of 12 stops at a distance of 6.
    const int16_t reached = pts[j].width;
    while (j < n - 1 && OctDist(P(j), last) > (reached >> 1)) ++j;
    if (j == n - 1) j = n - 2;
    int32_t count = j + 1;
    // Keeps the samples behind the cut as long as they hold the same width and each lies farther
    // from j than the one before.
    while (count < n && pts[count].width == pts[j].width &&
           OctDist(P(j), P(count)) > OctDist(P(j), P(count - 1)))
        ++count;
    // The tail is dropped by lowering n alone; at least two samples remain, so the stroke keeps a
    // start and an end.
    n = std::max<int32_t>(count, 2);
}

void FitContext::WidthAnchors() {
    int16_t largest = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (pts[i].width < tol) pts[i].width = tol;
        largest = std::max(largest, pts[i].width);
    }
    // A change of width counts once it exceeds a tenth of the largest width, or half of that when
    // the ends are kept: a largest width of 40 gives 4 or 2.
    int32_t step = largest / 10;
    if (p.keepEnds) step >>= 1;
    int32_t lastMarked = pts[0].width;
    // Marks the stretch a..b on which the width stood at a peak or a low. A short stretch gets one
    // smooth anchor in its middle, a long one a corner at each end; flags set earlier are
    // respected.
    auto mark = [this](int32_t a, int32_t b) {
        if (IsPlain(a) && IsPlain(b) && Dist(a, b) <= 2 * p.anchorSpacing) {
            const int32_t m = (a + b) >> 1;
            if (IsPlain(m)) pts[m].flag = kFitSmooth;
            return;
        }
        if (IsPlain(a)) pts[a].flag = kFitCorner;
        if (IsPlain(b)) pts[b].flag = kFitCorner;
    };
    int direction = 0;     // +1 rising, -1 falling
    int32_t moved = -1;    // the last sample at which the width moved
    for (int32_t i = 1; i < n; ++i) {
        const int32_t d = pts[i].width - pts[i - 1].width;
        if (d == 0) continue;
        const int now = d > 0 ? 1 : -1;
        // The width has turned, so the samples from moved to i - 1 are the level stretch before
        // the turn. For widths 10, 14, 14, 12 the fall at the last sample marks samples 1 and 2,
        // as 14 differs from the first width by more than the step.
        if (direction != 0 && now != direction && moved > 0) {
            const int32_t w = pts[i - 1].width;
            if (std::abs(w - lastMarked) > step) {
                mark(moved, i - 1);
                lastMarked = w;
            }
        }
        direction = now;
        moved = i;
    }
}

void FitContext::StairSteps() {
    if (n <= 19) return;
    // The last four steps, one hex digit each with the newest lowest. The patterns below are thus
    // read left to right in order of travel.
    uint32_t history = 0;
    int32_t i = 0;
    while (i < n) {
        const int32_t j = Next(i);
        const int32_t dx = pts[j].x - pts[i].x;
        const int32_t dy = pts[j].y - pts[i].y;
        uint32_t code;
        if (dy == 0 && dx > 0) code = 0;
        else if (dy == 0 && dx < 0) code = 4;
        else if (dx == 0 && dy >= 0) code = 6;
        else if (dx == 0) code = 2;
        else return;  // a diagonal step ends the pass
        history = ((history << 4) | code) & 0xFFFF;
        const uint32_t three = history & 0xFFF;
        // A sideways step between two steps in one direction is a stair. Removing one of its two
        // corner samples leaves a slope; which of the two goes depends on the side to which the
        // stair turns, so the same side is cut each time.
        if ((three == 0x020 || three == 0x606 || three == 0x424 || three == 0x202) && i > 0) {
            RemoveAt(i - 1);
            // The digit F matches no direction, so the next pattern must be made up entirely of
            // steps read after this removal.
            history = 0xFFF;
            i = i - 1;
        } else if (three == 0x060 || three == 0x646 || three == 0x464 || three == 0x242) {
            RemoveAt(i);
            history = 0xFFF;
        } else if ((history == 0x0260 || history == 0x6046 || history == 0x4624 || history == 0x2402) &&
                   i > 1) {
            // The higher index goes first, as removing i - 2 before it would shift i.
            RemoveAt(i);
            RemoveAt(i - 2);
            history = 0xFFF;
            i = i - 2;
        } else {
            ++i;
        }
    }
}

void FitContext::ClassifyCorners() {
    Vec forward = ForwardTangent(0);
    bool skipNext = false;
    for (int32_t i = 0; i < n; ++i) {
        if (i % 16 == 15) CheckAbort();
        // Tangents are read from the list as it stands, including corners already marked behind i,
        // which cut their sums short.
        const Vec back = BackwardTangent(i);
        int16_t turn = Abs16(PointAngleInt(back.x, back.y) - PointAngleInt(forward.x, forward.y));
        // Directions of 350 and 10 degrees differ by 340, which is really a turn of 20.
        if (turn > 180) turn = static_cast<int16_t>(360 - turn);
        pts[i].turn = static_cast<uint8_t>(turn);
        const int32_t nx = Next(i);
        const Vec nextForward = ForwardTangent(nx);
        if (turn > p.cornerAngle) {
            pts[i].flag = kFitCorner;
        } else {
            // Treats a direction as lying on an axis when one part is at least six times the
            // other: (12, 2) becomes (12, 0), while (11, 2) stays. Magnitudes are enough here,
            // because only the zeros are looked at.
            auto axis = [](Vec v) {
                v.x = Abs16(v.x);
                v.y = Abs16(v.y);
                if (v.y != 0 && v.x / v.y >= 6) v.y = 0;
                else if (v.x != 0 && v.y / v.x >= 6) v.x = 0;
                return v;
            };
            const Vec in = axis(back);
            const Vec out = axis(nextForward);
            if (nx != i) {
                const Vec nextBack = BackwardTangent(nx);
                // A right angle blunted over two samples: the outline arrives vertically at i and
                // leaves the next one horizontally. Sample i moves to where the two lines meet, so
                // (10, 18) followed by (12, 20) becomes (10, 20). The branch below does the same
                // for the other order.
                if (in.x == 0 && out.y == 0 && forward.y != 0 && nextBack.x != 0) {
                    pts[i].y = pts[nx].y;
                    pts[i].flag = kFitCorner;
                    pts[i].turn = 90;
                    pts[nx].flag = kFitPlain;
                } else if (in.y == 0 && out.x == 0 && forward.x != 0 && nextBack.y != 0) {
                    pts[i].x = pts[nx].x;
                    pts[i].flag = kFitCorner;
                    pts[i].turn = 90;
                    pts[nx].flag = kFitPlain;
                }
            }
        }
        // Two neighbouring corners closer than 2 x tol become one.
        if (i > 0 && !skipNext && pts[i].flag == kFitCorner && pts[i - 1].flag == kFitCorner &&
            Dist(i - 1, i) <= 2 * tol) {
            FitPoint& earlier = pts[i - 1];
            earlier.flag = kFitPlain;
            // The turn is halved until it lies below the corner angle, so that it no longer reads
            // as a corner: with an angle of 75, 150 goes to 75 and then 37.
            do {
                earlier.turn = static_cast<uint8_t>(earlier.turn >> 1);
            } while (earlier.turn >= p.cornerAngle && earlier.turn > 0);
            // The pair just merged keeps its later corner; skipping one test prevents that corner
            // from being cleared at once by the next one.
            skipNext = true;
        } else {
            skipNext = false;
        }
        forward = nextForward;
    }
    MarkEnds();
}

void FitContext::MarkEnds() {
    if (n == 0) return;
    if (!Closed()) {
        pts[0].flag = kFitEnd;
        pts[n - 1].flag = kFitEnd;
    } else {
        // Sample 0 of a closed outline is an anchor in either case; its stored turn decides
        // whether the curve may have a corner there.
        pts[0].flag = pts[0].turn >= p.cornerAngle ? kFitEnd : kFitClosedStart;
    }
}

int32_t FitContext::InsertExtreme(int32_t a, int32_t b, uint8_t kind) {
    // Handles the stretch a..b on which an extreme or an axis run lies, and answers how many
    // samples it removed, which callers subtract from their index. Kind 0, passed by AxisRuns,
    // skips the single-anchor case.
    if (a < 0 || b >= n) return 0;
    const int16_t d = Dist(a, b);
    bool wide = false;
    if (p.traceRules) {
        // With a runLimit of 18 a stretch of 54 is wide outright. Between 18 and 54 it is wide
        // only for an axis run, or when the outline already bends by more than 15 degrees just
        // inside an end.
        wide = d >= 3 * runLimit ||
               (d >= runLimit && (kind == 0 || pts[Next(Next(a))].turn > 15 || pts[Prev(Prev(b))].turn > 15));
    }
    if (kind != 0 && IsPlain(a) && IsPlain(b) && !wide) {
        if (a == b) {
            bool cleared = false;
            const int32_t pa = Prev(a), nb = Next(b);
            // A corner this close to a one-sample extreme would give two anchors for one feature.
            // It is cleared and the extreme becomes a corner in its place.
            if (pts[pa].flag == kFitCorner && Dist(pa, a) <= p.anchorSpacing) {
                pts[pa].flag = kFitPlain;
                cleared = true;
            }
            if (pts[nb].flag == kFitCorner && Dist(nb, b) <= p.anchorSpacing) {
                pts[nb].flag = kFitPlain;
                cleared = true;
            }
            if (cleared) kind = 0;
        }
        const int32_t m = Mid(a, b);
        if (IsPlain(m)) {
            // The anchor sits halfway between the ends of the stretch, even where the middle
            // sample itself lies elsewhere.
            const int16_t mx = Avg(pts[a].x, pts[b].x);
            const int16_t my = Avg(pts[a].y, pts[b].y);
            pts[m].flag = kind;
            pts[m].x = mx;
            pts[m].y = my;
        }
        return 0;
    }
    if (d <= p.anchorSpacing) return 0;
    // Each end becomes an anchor; a wide plateau's soft ends move inwards.
    auto settle = [&](int32_t& end, int32_t inward) {
        FitPoint& e = pts[end];
        // A clear bend stays where it is as a corner. A soft end of a wide stretch moves two
        // samples inwards and becomes a connector, leaving the curve beside it room to run into
        // the straight.
        if (e.turn > 45) {
            if (e.flag == kFitPlain) e.flag = kFitCorner;
            return;
        }
        if (e.flag != kFitPlain) return;
        int32_t anchor = end;
        if (wide) {
            const int32_t moved = end + inward;
            if (moved >= 0 && moved < n) {
                if (pts[moved].x == e.x || pts[moved].y == e.y) anchor = moved;
                end = moved;
            }
        }
        if (pts[anchor].flag == kFitPlain) pts[anchor].flag = wide ? kFitConnector : kFitCorner;
    };
    settle(a, 2);
    settle(b, -2);
    // What lies between the two ends is straight, so its samples go.
    if (a + 1 < b) {
        const int32_t removed = b - a - 1;
        RemoveBetween(a, b);
        return removed;
    }
    return 0;
}

void FitContext::MarkExtremes() {
    // The distance the outline must come back before an extreme is accepted: 2 for a tol of 1 or
    // 2, and 6 for a tol of 4.
    const int16_t margin = static_cast<int16_t>(2 * tol - 2 > 0 ? 2 * tol - 2 : 2);
    struct Scan {
        bool onY;
        bool minima;
        bool startOpen;
        bool offerAtEnd;
        uint8_t kind;
    };
    // Four scans: lowest y, highest y, lowest x, highest x. Only the first takes sample 0 as a
    // candidate from the start, and only the third offers a candidate still open at the end.
    static constexpr Scan kScans[4] = {
        {true, true, true, false, kFitHorizontal},
        {true, false, false, false, kFitHorizontal},
        {false, true, false, true, kFitVertical},
        {false, false, false, false, kFitVertical},
    };
    for (const Scan& scan : kScans) {
        auto value = [&](int32_t i) -> int32_t { return scan.onY ? pts[i].y : pts[i].x; };
        auto other = [&](int32_t i) -> int32_t { return scan.onY ? pts[i].x : pts[i].y; };
        int32_t r = value(0);
        bool open = scan.startOpen;
        int32_t first = 0, last = 0;
        auto offer = [&](int32_t& i) {
            const int32_t m = other(first), o = other(Prev(first)), e = other(last);
            // If the sample before the stretch and its far end lie on the same side of its start,
            // the outline doubles back and no anchor is set. A one-sample extreme has m equal to e
            // and is always offered.
            const bool turnsBack = (o < m && e < m) || (o > m && e > m);
            if (!turnsBack) i -= InsertExtreme(first, last, scan.kind);
        };
        for (int32_t i = 1; i < n; ++i) {
            const int32_t v = value(i);
            const bool beyond = scan.minima ? v < r : v > r;
            // With a margin of 2 and a lowest value of 10, a 12 is still jitter; a 13 settles the
            // extreme and becomes the new reference.
            const bool back = scan.minima ? v > r + margin : v < r - margin;
            if (beyond) {
                open = true;
                first = last = i;
                r = v;
            } else if (v == r) {
                if (open) last = i;
            } else if (back) {
                if (open) offer(i);
                open = false;
                r = v;
            }
        }
        if (scan.offerAtEnd && open) {
            int32_t end = n;
            offer(end);
        }
    }
}

void FitContext::AxisRuns() {
    for (int axis = 0; axis < 2; ++axis) {
        auto same = [&](int32_t i, int32_t j) { return axis == 0 ? pts[i].y == pts[j].y : pts[i].x == pts[j].x; };
        auto along = [&](int32_t i) -> int32_t { return axis == 0 ? pts[i].x : pts[i].y; };
        int32_t i = 0;
        while (i < n) {
            const int32_t st = i;
            int32_t e = i;
            while (e + 1 < n && same(e + 1, st)) ++e;
            const int32_t k = e + 1;
            int32_t a = st;
            for (int32_t j = st + 1; j < n; ++j) {
                if (IsAnchor(j)) {
                    a = j;
                    break;
                }
            }
            int32_t next = k;
            // The run is skipped only when the first anchor after its start lies well inside it,
            // more than three samples from either end. An anchor beyond the run passes, as does
            // finding none, since a then stays at st.
            if (e > st && std::abs(along(e) - along(st)) > runLimit && (a >= k - 3 || a <= st + 3))
                next = k - InsertExtreme(st, e, 0);
            // Moves on by at least one sample, even after a removal has pulled the end back.
            i = std::max(next, st + 1);
        }
    }
}

int32_t FitContext::DropCollinear() {
    // An open outline needs both ends as anchors, or the walk could drop them.
    if (!Closed() && n > 0) {
        if (IsPlain(0)) pts[0].flag = kFitCorner;
        if (IsPlain(n - 1)) pts[n - 1].flag = kFitCorner;
    }
    int32_t dropped = 0;
    int32_t a = FirstAnchor();
    // The anchor at which the last drop happened. On a closed outline the walk ends when it comes
    // back here, that is after a full round without a drop.
    int32_t finish = a;
    const int16_t tol2Limit = tol;
    for (int32_t steps = 0; steps < kWalkStepsPerSample * n + 8; ++steps) {
        const int32_t b = NextAnchor(a);
        if (b == a) break;
        const int32_t c = NextAnchor(b);
        if (c == a || c == b) break;
        const int16_t dev = MaxDev(a, c, tol2Limit);
        int32_t current;
        if (dev > tol) {
            // Some sample strays from the chord a..c. The anchor b stays if it strays itself;
            // otherwise it becomes plain and the curve over a..c has to follow the rest.
            if (SegDist2(P(a), P(c), P(b)) > ShortSquare(tol)) {
                current = b;
            } else {
                pts[b].flag = kFitPlain;
                ++dropped;
                finish = a;
                current = c;
            }
        } else {
            ++dropped;
            finish = a;
            // With no samples around it, b is deleted. Otherwise it only loses its flag and stays
            // as a sample to fit.
            if (b == Next(a) && c == Next(b)) {
                RemoveAt(b);
                a = Remap(a);
                finish = a;
                current = Remap(c);
                if (a >= n) a = n - 1;
            } else {
                pts[b].flag = kFitPlain;
                current = c;
            }
        }
        if (current == finish) break;
        if (!Closed() && current == n - 1) break;
        a = current;
    }
    return dropped;
}

bool FitContext::StraightRuns() {
    bool changed = false;
    int32_t a = FirstAnchor();
    int32_t first = a;
    const int16_t t1 = p.snapOffset, t2 = p.longRun;
    for (int32_t steps = 0; steps < kWalkStepsPerSample * n + 8; ++steps) {
        int32_t b = NextAnchor(a);
        if (b == a) break;
        FitPoint* A = &pts[a];
        FitPoint* B = &pts[b];
        const FitPoint& pa = pts[Prev(a)];
        const FitPoint& nb = pts[Next(b)];
        const int32_t Dx = std::abs(A->x - B->x), Dy = std::abs(A->y - B->y);
        const int32_t dax = std::abs(pa.x - A->x), day = std::abs(pa.y - A->y);
        const int32_t dbx = std::abs(nb.x - B->x), dby = std::abs(nb.y - B->y);
        const bool farA = dax > t1 || day > t1;
        const bool farB = dbx > t1 || dby > t1;
        auto between = [](int32_t lo, int32_t mid, int32_t hi) {
            return (lo < mid && mid < hi) || (lo > mid && mid > hi);
        };
        // Recognises a short slanted link between a long vertical run into a and a long horizontal
        // run out of b. The second test is the same with the axes exchanged.
        const bool test1 = dax <= t1 && day >= t2 && dby <= t1 && dbx >= t2 && between(pa.y, A->y, B->y) &&
                           between(nb.x, B->x, A->x);
        const bool test2 = day <= t1 && dax >= t2 && dbx <= t1 && dby >= t2 && between(pa.x, A->x, B->x) &&
                           between(nb.y, B->y, A->y);
        const FitPoint before = *A, beforeB = *B;
        // A nearly vertical link. If it is short, one end takes over the x of the long run it
        // belongs to; if long, both ends meet at the average, except an end whose neighbour lies
        // within snapOffset.
        if (Dx < Dy && Dx > 0 && Dx <= t1) {
            if (Dy < t2) {
                if (test1) B->x = A->x;
                else if (test2) A->x = B->x;
            } else {
                const int16_t m = Avg(A->x, B->x);
                if (farA) A->x = m;
                if (farB) B->x = m;
            }
        } else if (Dx >= Dy && Dy > 0 && Dy <= t1) {
            if (Dx < t2) {
                if (test1) A->x = B->x;
                else if (test2) B->x = A->x;
            } else {
                const int16_t m = Avg(A->y, B->y);
                if (farA && day > dax / 4) A->y = m;
                if (farB && dby > dbx / 4) B->y = m;
            }
        }
        // Reported to RunPasses, which then tries DropCollinear again.
        if (!(before == *A) || !(beforeB == *B)) changed = true;
        if (A->x == B->x && A->y == B->y) {
            // b goes; a is looked at again with its new neighbour.
            const bool wasFirst = b == first;
            RemoveAt(b);
            changed = true;
            a = Remap(a);
            first = wasFirst ? a : Remap(first);
            if (wasFirst) break;
            continue;
        }
        if (Count(a, b) > 1) {
            const int16_t L = Dist(a, b);
            // The deviation allowed on a straight run: 2 percent of a length of 100 is 2, while a
            // length of 300 would give 6 and is held to the cap, 3 for a straightCap of 3. Runs
            // shorter than longRun must be exactly straight.
            int16_t allowed = ShortScale(L, p.straightPercent, 100);
            allowed = std::min<int16_t>(allowed, static_cast<int16_t>(2 * (p.straightPercent - 2) + p.straightCap));
            if (L < p.longRun) allowed = 0;
            if (MaxDev(a, b, allowed) <= allowed) {
                const int32_t dx2 = std::abs(A->x - B->x), dy2 = std::abs(A->y - B->y);
                if (A->flag == kFitCorner && B->flag == kFitCorner) {
                    if (dx2 < dy2 && dx2 > 0 && dx2 <= t1 && dy2 >= t2) {
                        const auto x = static_cast<int16_t>((A->x >> 1) + (B->x >> 1));
                        A->x = B->x = x;
                    } else if (dx2 >= dy2 && dy2 > 0 && dy2 <= t1 && dx2 >= t2) {
                        const auto y = static_cast<int16_t>((A->y >> 1) + (B->y >> 1));
                        A->y = B->y = y;
                    }
                }
                for (FitPoint* e : {A, B}) {
                    // An axis anchor stays smooth only if the run lies along its tangent, more
                    // than 8 to 1. Other smooth anchors become corners, since a curve's tangent
                    // need not match the straight run.
                    if (e->flag == kFitHorizontal) {
                        if (dx2 <= 8 * dy2) e->flag = kFitCorner;
                    } else if (e->flag == kFitVertical) {
                        if (dy2 <= 8 * dx2) e->flag = kFitCorner;
                    } else if (KindOf(e->flag) == 2) {
                        e->flag = kFitCorner;
                    }
                }
                // A and B point into array slots whose contents may shift here, so they must not
                // be used after this; first and a are brought up to date from the same removal.
                const int32_t nb2 = RemoveBetween(a, b);
                first = Remap(first);
                a = Remap(a);
                b = nb2;
                changed = true;
            }
        }
        if (b == first || b == a) break;
        if (!Closed() && b == n - 1) break;
        a = b;
    }
    return changed;
}

bool FitContext::WidthDroppable(int32_t ia, int32_t ib, int32_t ic) const {
    const FitPoint &A = pts[ia], &B = pts[ib], &C = pts[ic];
    const int32_t m = Avg(A.width, C.width);
    // The width at B may go if it is within an eighth of the average of its neighbours: for 16 and
    // 16, anything from 14 to 18. Without pressure the widths are 0 and this always holds.
    if (std::abs(B.width - m) <= (m >> 3)) return true;
    if (OctDist(At(A), At(B)) <= (A.width >> 1)) return true;
    return OctDist(At(C), At(B)) <= (C.width >> 1);
}

void FitContext::MergeAnchors() {
    if (AnchorCount() < 2) MarkEnds();
    int32_t i = 0;
    for (int32_t steps = 0; i < n && steps < kWalkStepsPerSample * n + 8; ++steps) {
        if (IsPlain(i)) {
            ++i;
            continue;
        }
        int32_t j = -1;
        // Looks for the next anchor at most six samples ahead; one farther along is not merged
        // even if it lies close by.
        for (int32_t k = 1, at = i; k <= 6; ++k) {
            const int32_t nx = Next(at);
            if (nx == at || nx == i) break;
            at = nx;
            if (IsAnchor(at)) {
                j = at;
                break;
            }
        }
        if (j < 0 || Dist(i, j) > p.anchorSpacing) {
            ++i;
            continue;
        }
        const int32_t before = Prev(i);
        // An anchor that begins an open outline, or follows another at a proper distance, must
        // hold its place; the cases below then let it survive.
        const bool isolated = (i == 0 && !Closed()) ||
                              (before != i && IsAnchor(before) && Dist(before, i) > p.anchorSpacing);
        if (j == n - 1 && !Closed()) {
            // P is done: it goes unless the ends are kept.
            i = p.keepEnds ? i + 1 : std::max(RemoveBetween(before, j), i + 1);
            continue;
        }
        const int32_t r = Next(j);
        const bool rAnchor = r != j && IsAnchor(r);
        const bool farR = rAnchor && Dist(j, r) > p.anchorSpacing;
        FitPoint &P0 = pts[i], &Q = pts[j], &R = pts[r];
        const bool axisCorner = (P0.x == Q.x && Q.y == R.y) || (P0.y == Q.y && Q.x == R.x);
        if (rAnchor && !isolated && axisCorner && Dist(j, r) <= p.anchorSpacing && WidthDroppable(i, j, r)) {
            // P0, Q and R are references to slots. Q is copied over P0 before its slot goes, and
            // none of them may be used once RemoveAt has shifted the list.
            P0 = Q;
            RemoveAt(j);
            // On a closed outline j can have wrapped round to the front, and removing it moves i
            // down by one.
            if (j < i) --i;
            continue;
        }
        const Vec bt = BackwardTangent(i);
        const Vec ft = ForwardTangent(j);
        // Vertical in and horizontal out: both anchors stand for one right angle, which is put at
        // their meeting point. With Q at (12, 20), P0 at (10, 18) becomes (10, 20).
        if (bt.x == 0 && ft.y == 0 && !farR) {
            P0.y = Q.y;
            RemoveAt(j);
            if (j < i) --i;
            continue;
        }
        if (bt.y == 0 && ft.x == 0 && !farR) {
            P0.x = Q.x;
            RemoveAt(j);
            if (j < i) --i;
            continue;
        }
        if (!WidthDroppable(i, j, i)) {
            ++i;
            continue;
        }
        const int16_t mx = Avg(P0.x, Q.x), my = Avg(P0.y, Q.y);
        const int16_t w = std::max(P0.width, Q.width);
        const bool share = P0.x == Q.x || P0.y == Q.y;
        // Q survives in P0's slot when the next anchor is far away or Q bends less. The larger
        // width is kept either way, so the stroke does not get thinner by merging.
        if (!isolated && (farR || Q.turn < P0.turn)) {
            if (p.mergeOnAxis && Q.turn != 90 && !farR && share) {
                Q.x = mx;
                Q.y = my;
            }
            Q.width = w;
            P0 = Q;
            RemoveAt(j);
            if (j < i) --i;
            continue;
        }
        if (!farR) {
            if (p.mergeOnAxis && P0.turn != 90 && !isolated && share) {
                P0.x = mx;
                P0.y = my;
            }
            P0.width = w;
            RemoveAt(j);
            if (j < i) --i;
            continue;
        }
        ++i;
    }
    // The span fitter needs two ends. A new corner goes to the middle, unless the middle half
    // already holds an anchor; then sample 0 takes it. With n = 40 the window is 10 to 29.
    if (n > 0 && AnchorCount() < 2) {
        const int32_t m = Mid(0, n - 1);
        const int32_t q = n >> 2;
        const int32_t s = std::max<int32_t>(0, m - q);
        const int32_t window = std::min<int32_t>(2 * q, n - s);
        bool found = false;
        for (int32_t k = s; k < s + window; ++k)
            if (IsAnchor(k)) found = true;
        pts[found ? 0 : m].flag = kFitCorner;
    }
}

void FitContext::PromoteKind1() {
    for (int32_t i = 0; i < n; ++i) {
        // A connector with a direction on both sides has no straight run to line up with, so it
        // may become an ordinary smooth anchor.
        if (pts[i].flag == kFitConnector && !IsZero(BackwardTangent(i)) && !IsZero(ForwardTangent(i)))
            pts[i].flag = kFitSmooth;
    }
}

void FitContext::FlatRunAnchors() {
    for (int32_t i = 0; i < n - 1; ++i) {
        if (pts[i].flag != kFitHorizontal) continue;
        if (!IsPlain(Prev(i)) || !IsPlain(Next(i))) continue;
        const int32_t pA = PrevAnchor(i), nA = NextAnchor(i);
        const FitPoint &P0 = pts[i], &A = pts[pA], &N = pts[nA];
        const int32_t inX = P0.x - A.x, outX = N.x - P0.x;
        // The outline reverses in x here, so a horizontal tangent would force a loop or bulge; a
        // corner is used instead.
        if (!((inX < 0 && outX < 0) || (inX > 0 && outX > 0))) {
            pts[i].flag = kFitCorner;
            continue;
        }
        const int32_t inY = P0.y - A.y, outY = N.y - P0.y;
        // The outline goes on in the same y direction past this place, for example -3 in and -25
        // out, so it is a step and not an extreme.
        if ((inY <= 0 && outY <= -20) || (inY >= 20 && outY >= 0)) {
            pts[i].flag = kFitPlain;
            continue;
        }
        if (Count(i, nA) <= 20 || Count(pA, i) <= 20) continue;
        // Walks out to the first samples off the level stretch on either side; their tangents tell
        // how steeply the curve enters and leaves it.
        int32_t l = Prev(i), r = Next(i);
        for (int32_t k = 0; k < n && pts[l].y == P0.y && Prev(l) != l; ++k) l = Prev(l);
        for (int32_t k = 0; k < n && pts[r].y == P0.y && Next(r) != r; ++k) r = Next(r);
        const int32_t runFirst = Next(l), runLast = Prev(r);
        const int32_t dir = pts[r].x > pts[l].x ? 1 : -1;
        const int16_t a1 = AxisAngle(BackwardTangent(l));
        const int16_t a2 = AxisAngle(ForwardTangent(r));
        const int16_t toPrev = Dist(i, pA), toNext = Dist(i, nA);
        const bool moveToFirst = a1 > 50 && a2 < 30 && (toPrev > 80 || toPrev <= 8);
        const bool moveToLast = a1 < 30 && a2 > 50 && (toNext > 80 || toNext <= 8);
        if (Dist(l, r) <= 15) {
            if ((a1 > 50 && a2 > 40) || (a1 > 40 && a2 > 50) || (a1 > 45 && a2 > 45)) {
                pts[i].flag = kFitCorner;
                continue;
            }
        } else if (a1 > 50 && a2 > 50) {
            // Steep on both sides of a longer level stretch: one anchor cannot describe that, so
            // each end becomes a corner, moved one unit outwards.
            pts[runFirst].flag = kFitCorner;
            pts[runLast].flag = kFitCorner;
            pts[runFirst].x = static_cast<int16_t>(pts[runFirst].x - dir);
            pts[runLast].x = static_cast<int16_t>(pts[runLast].x + dir);
            if (runFirst != runLast) RemoveBetween(runFirst, runLast);
            i = Remap(runFirst);
            continue;
        }
        // Steep in and shallow out: the real bend is where the level stretch begins, so the anchor
        // goes there. The other case is its mirror.
        if (moveToFirst) {
            pts[i].flag = kFitPlain;
            pts[runFirst].flag = kFitCorner;
            i = runFirst;
        } else if (moveToLast) {
            pts[i].flag = kFitPlain;
            pts[runLast].flag = kFitCorner;
        }
    }
}

void FitContext::CollapseFlatRuns() {
    const int32_t fa = FirstAnchor();
    if (fa == n - 1 || AnchorCount() == 2) return;
    int32_t finish = Closed() ? fa : n - 1;
    int32_t b = NextAnchor(fa);
    for (int32_t steps = 0; steps < kWalkStepsPerSample * n + 8; ++steps) {
        const int32_t c = NextAnchor(b);
        if (c == n - 1 || c == b) break;
        const bool lastSpan = c == finish;
        int32_t L = c;
        // Only anchors on neighbouring samples are taken, and only if they differ by less than 5
        // across the run.
        if (Next(b) == c) {
            for (int axis = 0; axis < 2; ++axis) {
                auto across = [&](int32_t k) -> int32_t { return axis == 0 ? pts[k].x : pts[k].y; };
                auto along = [&](int32_t k) -> int32_t { return axis == 0 ? pts[k].y : pts[k].x; };
                if (std::abs(static_cast<int16_t>(across(c) - across(b))) >= 5) continue;
                // k stays in the run while it does not lie on from's side of ref.
                auto awayFrom = [&](int32_t k, int32_t ref, int32_t from) {
                    const int32_t v = along(k), rv = along(ref), fv = along(from);
                    if (rv > fv) return v >= rv;
                    if (rv < fv) return v <= rv;
                    return true;
                };
                // Extends the run past c over samples with exactly the same cross coordinate, as
                // long as the outline keeps its direction. It stops at finish so that the walk's
                // end mark is never removed. The loop further down extends it backwards from b in
                // the same way.
                for (int32_t k = Next(c), s = 0; s < n && k != c; ++s) {
                    if (across(k) != across(c) || k == finish || !awayFrom(k, c, b)) break;
                    L = k;
                    if (Next(k) == k) break;
                    k = Next(k);
                }
                L = RemoveBetween(b, L);
                finish = Remap(finish);
                b = Remap(b);
                pts[L].flag = kFitCorner;
                int32_t F = b;
                for (int32_t k = Prev(b), s = 0; s < n && k != b; ++s) {
                    if (across(k) != across(b) || k == finish || !awayFrom(k, b, L)) break;
                    F = k;
                    if (Prev(k) == k) break;
                    k = Prev(k);
                }
                L = RemoveBetween(F, L);
                finish = Remap(finish);
                pts[Remap(F)].flag = kFitCorner;
                break;
            }
        }
        b = L;
        if (lastSpan || b >= n) break;
    }
}

void FitContext::NudgeRunEnds() {
    const int32_t first = FirstAnchor();
    int32_t a = first;
    // Tells whether r lies at least g beyond q, seen from p0: for 0, 10 and g = 10, an r of 20
    // passes and 19 does not. An end is nudged only where the outline carries on in the run's
    // direction.
    auto E = [](int32_t p0, int32_t q, int32_t r, int32_t g) {
        return (q > p0 && r - q >= g) || (q < p0 && q - r >= g);
    };
    for (int32_t steps = 0; steps < kWalkStepsPerSample * n + 8; ++steps) {
        const int32_t b = NextAnchor(a);
        if (b == a || b == first || (!Closed() && b == n - 1)) break;
        const int32_t cnt = Count(a, b);
        auto nearly = [&](bool onY) {
            auto v = [&](int32_t k) -> int32_t { return onY ? pts[k].y : pts[k].x; };
            if (std::abs(v(a) - v(b)) >= 5) return false;
            if (cnt <= 1) return true;
            // The ends alone could agree across a bulge, so the samples at one third and two
            // thirds must also stay within 5 of their nearer end.
            const int32_t s1 = Offset(a, cnt / 3);
            const int32_t s2 = Offset(a, ShortScale(static_cast<int16_t>(cnt), 2, 3));
            return std::abs(v(a) - v(s1)) < 5 && std::abs(v(s2) - v(b)) < 5;
        };
        FitPoint& A = pts[a];
        FitPoint& B = pts[b];
        const int32_t c = NextAnchor(b);
        const int32_t d = PrevAnchor(a);
        // An end is moved only if the neighbouring span has samples of its own, so that there is a
        // curve to blend into.
        const bool roomB = Count(b, c) > 1;
        const bool roomA = Count(d, a) > 1;
        if (nearly(true)) {
            const int32_t dir = B.x > A.x ? 1 : -1;
            if (roomB) {
                const FitPoint& C = pts[c];
                int32_t move = 0;
                // A gentle bend with a distant neighbour shifts by 1; a close neighbour allows 8
                // or 4. The end moves back along the run and gets a tangent along it.
                if (B.turn < 40 && std::abs(C.x - B.x) > 20 && E(A.x, B.x, C.x, 10)) move = 1;
                else if (Dist(c, b) < 15 && E(A.x, B.x, C.x, 4)) move = 8;
                else if (B.turn < 60 && Dist(c, b) < 25 && E(A.x, B.x, C.x, 8)) move = 4;
                if (move) {
                    B.x = static_cast<int16_t>(B.x - move * dir);
                    B.flag = kFitHorizontal;
                }
            }
            if (roomA) {
                const FitPoint& D = pts[d];
                int32_t move = 0;
                if (A.turn < 40 && std::abs(D.x - A.x) > 20 && E(B.x, A.x, D.x, 10)) move = 1;
                else if (Dist(d, a) < 15 && E(B.x, A.x, D.x, 4)) move = 8;
                else if (A.turn < 60 && Dist(d, a) < 25 && E(B.x, A.x, D.x, 8)) move = 4;
                if (move) {
                    A.x = static_cast<int16_t>(A.x + move * dir);
                    A.flag = kFitHorizontal;
                }
            }
        } else if (nearly(false)) {
            if (roomB) {
                const FitPoint& C = pts[c];
                if (B.turn < 40 && std::abs(C.y - B.y) > 20 && E(A.y, B.y, C.y, 10)) {
                    B.y = static_cast<int16_t>(B.y - 1);
                    // B was already given a horizontal tangent and now also ends a vertical run.
                    // It cannot hold both, so it becomes a corner.
                    B.flag = B.flag == kFitHorizontal ? kFitCorner : kFitVertical;
                } else if (Dist(c, b) < 15 && E(A.y, B.y, C.y, 4)) {
                    B.y = static_cast<int16_t>(B.y - 8);
                    B.flag = kFitVertical;
                } else if (B.turn <= 59 && Dist(c, b) <= 24 && E(A.y, B.y, C.y, 8)) {
                    B.y = static_cast<int16_t>(B.y - 2);
                    B.flag = kFitVertical;
                }
            }
            if (roomA) {
                const FitPoint& D = pts[d];
                int32_t move = 0;
                if (A.turn < 40 && std::abs(D.y - A.y) > 20 && E(B.y, A.y, D.y, 10)) move = 1;
                else if (Dist(d, a) < 15 && E(B.y, A.y, D.y, 4)) move = 8;
                else if (A.turn <= 59 && Dist(d, a) <= 24 && E(B.y, A.y, D.y, 8)) move = 4;
                if (move) {
                    A.y = static_cast<int16_t>(A.y + move);
                    A.flag = kFitVertical;
                }
            }
        }
        a = b;
    }
}

void FitContext::StartUp() {
    RemoveDuplicates();
    for (int32_t i = 0; i < n; ++i)
        if (pts[i].width > 0) pressure = true;
    // Pressure replaces the caller's rules: corners need 10 degrees more, anchors stand twice as
    // far apart, and extremes and trace rules are off. The spacing doubled here is the scaled one,
    // and limits already derived by the constructor do not change.
    if (pressure) {
        p.extremes = 0;
        p.cornerAngle = static_cast<int16_t>(p.cornerAngle + 10);
        p.anchorSpacing = static_cast<int16_t>(2 * p.anchorSpacing);
        p.traceRules = 0;
        p.fixedTangents = 1;
    }
    // Has to follow the pressure test, which decides between closing the outline and trimming its
    // tail.
    DetectClosed();
    recordIn = n > 0 ? P(0) : Vec{};
    insertIndex = 0;
}

void FitContext::RunPasses() {
    if (pressure) WidthAnchors();
    StairSteps();
    if (n > 2) {
        ClassifyCorners();
        if (p.extremes) MarkExtremes();
    }
    // The index 0 stands for n here, so this drops the last sample alone. It lies within the
    // closing distance of sample 0 and would otherwise leave a tiny extra step at the seam.
    if (n > 2 && Closed()) RemoveBetween(n - 2, 0);
    if (n > 2) {
        if (p.extremes) AxisRuns();
        if (!pressure) {
            // Straightening can bring anchors into line and dropping them can join runs, so the
            // two alternate until neither changes anything, for at most four rounds. With pressure
            // they are skipped, which keeps the anchors set for the width.
            for (int round = 0; round < 4 && n > 2; ++round) {
                const bool dropped = DropCollinear() > 0;
                const bool straightened = n > 2 && StraightRuns();
                if (!dropped && !straightened) break;
            }
        }
    }
    if (n > 2) {
        MergeAnchors();
        if (p.traceRules) PromoteKind1();
    }
    if (n > 1) {
        FlatRunAnchors();
        CollapseFlatRuns();
        NudgeRunEnds();
    }
}

}  // namespace fit

// ---- the run ----

FitParams PencilFitParams(int16_t precision, const FitToolSettings* settings) {
    const bool coarse = precision <= 3;
    FitParams p;
    // Higher precision means a smaller allowance: precision 7 gives level 3, and the constructor
    // makes 13 of it.
    p.errorLevel = static_cast<int16_t>(10 - precision);
    p.straightPercent = coarse ? 4 : 2;
    p.straightCap = coarse ? 5 : 3;
    p.snapOffset = coarse ? 5 : 2;
    p.closeDistance = coarse ? 5 : 3;
    p.tangentRadius = 6;
    p.tangentCount = 5;
    p.cornerAngle = 75;
    p.anchorSpacing = coarse ? 20 : 4;
    p.maxSpan = 1000;
    p.longRun = coarse ? 24 : 12;
    p.spare = 2;
    p.mergeOnAxis = 1;
    p.extremes = coarse ? 0 : 1;
    p.keepEnds = coarse ? 0 : 1;
    p.tightLimits = coarse ? 1 : 0;
    p.fixedTangents = 1;
    p.traceRules = 0;
    p.settings = settings;
    return p;
}

FitParams TraceFitParams(int16_t traceTolerance, const FitToolSettings* settings) {
    FitParams p;
    // A tolerance setting of 4 gives level 6, which becomes an allowance of 28 under the
    // free-tangent formula.
    p.errorLevel = static_cast<int16_t>(10 - traceTolerance);
    p.straightPercent = 2;
    p.straightCap = 2;
    p.snapOffset = 2;
    p.closeDistance = 2;
    p.tangentRadius = 6;
    p.tangentCount = 5;
    p.cornerAngle = 75;
    p.anchorSpacing = 2;
    p.maxSpan = 1000;
    p.longRun = 12;
    p.spare = 1;
    p.mergeOnAxis = 0;
    p.extremes = 1;
    p.keepEnds = 1;
    p.tightLimits = 0;
    p.fixedTangents = 0;
    p.traceRules = 1;
    p.settings = settings;
    return p;
}

FitRunResult FitSamples(const FitParams& params, FitPoint* samples, int32_t n, Fixed scale,
                        FitPathSink& sink, FitAbortCheck abortCheck) {
    // Checked before the array is touched, so a refused call leaves the samples as they were.
    if (n > kMaxFitSamples) Raise(err::kRunaway, 0);
    fit::FitContext cx(params, samples, n < 0 ? 0 : n, scale, &sink, abortCheck);
    cx.StartUp();
    cx.RunPasses();
    if (cx.n > 0) cx.AllSpans();

    FitRunResult result;
    result.pointsWritten = cx.pointsWritten;
    result.closed = cx.Closed();
    result.pressure = cx.pressure;
    if (cx.smallCheckArmed && cx.pointsWritten > 1) {
        // Anchors spanning less than 8 x the minimum size both ways.
        const int32_t limit = 8 * cx.p.settings->minimumSize;
        // Both extents must be below the limit: with a minimum size of 5 the limit is 40, and an
        // outline 100 wide and 10 high is not too small.
        result.tooSmall = cx.anchorMax.x - cx.anchorMin.x < limit && cx.anchorMax.y - cx.anchorMin.y < limit;
    } else {
        // With fewer than two points there is no extent to measure, so an armed check counts as
        // failed.
        result.tooSmall = cx.smallCheckArmed;
    }
    return result;
}

}  // namespace iw
