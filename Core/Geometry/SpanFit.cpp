// The last stage of the curve fitter: the walk over the anchors that writes
// the output points, one straight segment or one cubic per span, splitting a
// span at a proposed sample while its fit error is too large.
#include <algorithm>
#include <cstdlib>

#include "Core/Geometry/CurveFitContext.h"

namespace iw::fit {

namespace {

// Arc lengths saturate here, a little below INT16_MAX, because arcS is an int16_t and serves as
// the curve's parameter range in Evaluate.
constexpr int16_t kMaxArcLength = 32700;

FixedPoint ToFixed(Vec v) { return {static_cast<Fixed>(v.x) * kFixedOne, static_cast<Fixed>(v.y) * kFixedOne}; }

int16_t Sgn(int32_t v) { return static_cast<int16_t>(v > 0 ? 1 : (v < 0 ? -1 : 0)); }

// The squares are added as unsigned: a vector of (-32768, -32768) gives 2^30 + 2^30 = 2^31, which
// no longer fits an int32_t.
int32_t SpanLength(Vec v) {
    return LongSqrt(static_cast<uint32_t>(ShortSquare(v.x)) + static_cast<uint32_t>(ShortSquare(v.y)));
}

int64_t SpanDot(Vec a, Vec b) { return static_cast<int64_t>(ShortMul(a.x, b.x)) + ShortMul(a.y, b.y); }

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Rounded quotient of two integers (half away from zero).
int64_t DivRound(int64_t num, int64_t den) {
    // The sign moves to the numerator so that half the divisor can be added before truncation: -7
    // / 2 becomes -((7 + 1) / 2) = -4. The divisor must not be 0; the calls here pass 18, 72 and
    // 3.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

// Controls through two points at parameters 1/3 and 2/3, per coordinate:
// A = 27 s1 - 8 p - q, B = 27 s2 - p - 8 q, c1 = (A - B/2) / 9, c2 = (B - A/2) / 9.
void Through13(int32_t p, int32_t q, int32_t s1, int32_t s2, int16_t& c1, int16_t& c2) {
    // At t = 1/3 the cubic gives 27 s1 = 8p + 12 c1 + 6 c2 + q, and the mirror image at 2/3. With
    // p = 0, q = 27, s1 = 9, s2 = 18: A = 216, B = 270, so c1 = 162 / 18 = 9 and c2 = 324 / 18 =
    // 18.
    const int64_t A = 27LL * s1 - 8LL * p - q;
    const int64_t B = 27LL * s2 - p - 8LL * q;
    c1 = Clamp16(DivRound(2 * A - B, 18));
    c2 = Clamp16(DivRound(2 * B - A, 18));
}

// The same through parameters 1/4 and 3/4: A = 64 s1 - 27 p - q,
// B = 64 s2 - p - 27 q, c1 = (A - B/3) / 24, c2 = (B - A/3) / 24.
void Through14(int32_t p, int32_t q, int32_t s1, int32_t s2, int16_t& c1, int16_t& c2) {
    // Here 64 s1 = 27p + 27 c1 + 9 c2 + q. With p = 0, q = 64, s1 = 16, s2 = 48: A = 960, B =
    // 1344, so c1 = 1536 / 72 rounds to 21 and c2 = 3072 / 72 to 43.
    const int64_t A = 64LL * s1 - 27LL * p - q;
    const int64_t B = 64LL * s2 - p - 27LL * q;
    c1 = Clamp16(DivRound(3 * A - B, 72));
    c2 = Clamp16(DivRound(3 * B - A, 72));
}

}  // namespace

// Writes an anchor with its outgoing control. A point's incoming control belongs to the span
// before it, so each call leaves nextIn in recordIn for the next one. Calls must therefore come in
// path order.
void FitContext::EmitPoint(Vec anchor, Vec out, Vec nextIn, uint8_t flag, int16_t width) {
    int32_t kind = KindOf(flag);
    // The width is packed above the low four bits. The largest accepted one gives 2047 * 16 =
    // 32752, so the sum fits an int16_t while the kind is below 16; other widths are dropped.
    if (width > 0 && width < 2048) kind += 16 * width;
    // The first anchor of a closed path cannot be written yet, as its incoming control comes from
    // the last span. Its position and outgoing control are kept, and the -1 that AllSpans puts in
    // insertIndex brings them back for insertion at the front.
    if (closedState == 1) {
        firstAnchorOut = anchor;
        firstOut = out;
        closedState = 2;
    } else {
        if (insertIndex == -1 && Closed()) {
            insertIndex = 0;
            anchor = firstAnchorOut;
            out = firstOut;
        }
        sink->InsertPoint(insertIndex, static_cast<int16_t>(kind), ToFixed(anchor), ToFixed(recordIn), ToFixed(out));
        ++insertIndex;
        ++pointsWritten;
        // The box covers the anchors as written, in whole units; the controls do not widen it.
        anchorMin.x = std::min(anchorMin.x, anchor.x);
        anchorMin.y = std::min(anchorMin.y, anchor.y);
        anchorMax.x = std::max(anchorMax.x, anchor.x);
        anchorMax.y = std::max(anchorMax.y, anchor.y);
    }
    // This also runs when the first anchor was held back, or the second anchor would lose its
    // incoming control.
    recordIn = nextIn;
}

void FitContext::AllSpans() {
    // An open path starts and ends at its outer samples, so plain ones become corners; the walk
    // below stops when it reaches n - 1.
    if (!Closed() && n > 0) {
        if (IsPlain(0)) pts[0].flag = kFitCorner;
        if (IsPlain(n - 1)) pts[n - 1].flag = kFitCorner;
    }
    const int32_t first = FirstAnchor();
    if (first == n - 1) return;
    int32_t a = first;
    int32_t b = a;
    // The step count bounds the walk if it never meets its stopping anchor.
    for (int32_t steps = 0; steps <= n; ++steps) {
        CheckAbort();
        b = NextAnchor(a);
        if (b == a) return;  // a lone anchor: nothing is written
        // Neighbouring samples with nothing between them to fit become a straight segment, each
        // control lying on its own end.
        if (b == Next(a) && KindOf(pts[a].flag) <= 1 && KindOf(pts[b].flag) <= 1)
            EmitPoint(P(a), P(a), P(b), pts[a].flag, pts[a].width);
        else
            Span(a, b);
        if ((Closed() && b == first) || (!Closed() && b == n - 1)) break;
        a = b;
    }
    // The closing call writes the held first anchor of a closed path, now that recordIn has the
    // last span's control. For an open path it appends the last anchor, whose outgoing control is
    // the anchor itself.
    if (Closed()) insertIndex = -1;
    EmitPoint(P(b), P(b), P(b), pts[b].flag, pts[b].width);
}

// Fits the samples from a to b, cutting where needed. Pieces are done strictly from left to right,
// because EmitPoint relies on path order and SpanFreeTangents may still hold the previous curve in
// the context.
void FitContext::Span(int32_t a, int32_t b) {
    while (Count(a, b) > p.maxSpan) {
        const int32_t m = Mid(a, b);
        pts[m].flag = kFitSplit;
        Span(a, m);
        a = m;
    }
    // After a failed fit the left part is fitted by recursion and the loop retries with the rest,
    // from the split to b.
    for (int32_t tries = 0; tries <= n; ++tries) {
        int32_t s = a;
        const bool fitted = p.fixedTangents ? SpanFixedTangents(a, b, s) : SpanFreeTangents(a, b, s);
        if (fitted) return;
        // A split on an end would give an empty piece, so it is moved one sample inwards. For
        // neighbours 4 and 5 a split at 5 goes to 4, then back to 5, which shows that no sample
        // lies between them.
        if (s == b) s = Prev(b);
        if (s == a) s = Next(a);
        if (s == b) return;  // two neighbouring anchors: the span is given up
        pts[s].flag = kFitSplit;
        Span(a, s);
        a = s;
    }
}

// Sets the span that Evaluate works on and its length, summed from sample to sample. It must run
// before Evaluate, and it overwrites the span a held curve belongs to.
void FitContext::ArcLength(int32_t a, int32_t b) {
    spanA = a;
    spanB = std::min(b, n - 1);
    int32_t s = 0;
    for (int32_t k = a, steps = 0; k != spanB && steps < n; ++steps) {
        const int32_t nk = Next(k);
        // Next can return its own argument, where no sample follows; the sum ends there.
        if (nk == k) break;
        s += Dist(k, nk);
        if (s >= kMaxArcLength) {
            s = kMaxArcLength;
            break;
        }
        k = nk;
    }
    arcS = static_cast<int16_t>(s);
}

// Measures how far the samples lie from the cubic with controls c1 and c2. It leaves the largest
// distance in worstError, a proposed split in worstIndex and a total in score. With free tangents
// the caller sets the controls first; with fixed ones they are built here from the tangents and
// handles.
void FitContext::Evaluate() {
    const int32_t a = spanA, b = spanB;
    worstError = 0;
    score = 0;
    worstIndex = a;
    // Samples without any length between them count as a perfect fit. Going on would divide by S =
    // 0.
    if (arcS == 0) return;
    const Vec pa = P(a), pb = P(b);
    if (p.fixedTangents) {
        c1 = OffsetPointShort(startTangent, handle1, pa);
        c2 = OffsetPointShort(endTangent, handle2, pb);
    }
    const int16_t S = arcS;
    // The cubic in Horner form with t = s / S, in short integers, so that the parameter can be
    // stepped in units of arc length.
    struct Poly {
        int16_t A, B, C, D;
        int16_t At(int16_t s, int16_t S) const {
            const auto t1 = static_cast<int16_t>(ShortMulDiv(A, s, S) + B);
            const auto t2 = static_cast<int16_t>(ShortMulDiv(t1, s, S) + C);
            return static_cast<int16_t>(ShortMulDiv(t2, s, S) + D);
        }
    };
    auto poly = [](int16_t p0, int16_t q1, int16_t q2, int16_t p3) {
        const auto C = static_cast<int16_t>(3 * (q1 - p0));
        const auto B = static_cast<int16_t>(3 * (q2 - q1) - C);
        const auto A = static_cast<int16_t>(p3 - p0 - C - B);
        return Poly{A, B, C, p0};
    };
    const Poly px = poly(pa.x, c1.x, c2.x, pb.x);
    const Poly py = poly(pa.y, c1.y, c2.y, pb.y);
    auto curve = [&](int16_t s) { return Vec{px.At(s, S), py.At(s, S)}; };

    // The step is at least 1: a tolerance of 1 halves to 0, and the search below would not
    // advance.
    const int16_t step = std::max<int16_t>(1, static_cast<int16_t>(tol / 2));
    int32_t s = 0;
    int32_t running = 0;
    int32_t cachedS = -1;
    Vec cached;
    // Keeps the last point computed. Once the search has arrived at S, the remaining samples ask
    // for that same point.
    auto at = [&](int32_t sv) {
        if (sv != cachedS) {
            cached = curve(static_cast<int16_t>(sv));
            cachedS = sv;
        }
        return cached;
    };
    for (int32_t k = a, prevK = a, steps = 0; steps <= n; ++steps) {
        int32_t err;
        // With fixed tangents a sample is compared with the curve at the same travelled length,
        // with no search for the nearest point.
        if (p.fixedTangents) {
            if (k != prevK) running += Dist(prevK, k);
            s = running > INT16_MAX ? S : running;
            const Vec d = Sub(P(k), at(s));
            err = ShortVectorLength(d.x, d.y);
        } else {
            // With free tangents the search goes on from the previous sample's place and advances
            // while the distance does not grow, then takes one step back. Samples and curve are
            // thus walked together, not searched afresh per sample.
            int32_t best = 32000;
            for (;;) {
                const Vec d = Sub(P(k), at(s));
                const int32_t dist = ShortVectorLength(d.x, d.y);
                if (dist > best) {
                    s -= step;
                    break;
                }
                best = dist;
                if (s + step > S) {
                    s = S;
                    break;
                }
                s += step;
            }
            err = best;
        }
        score += err;
        if (err > worstError) {
            worstError = err;
            worstIndex = k;
            // Past errLimit the rest is not measured, so score is then a partial sum.
            if (worstError > errLimit) break;
        }
        if (k == b) break;
        prevK = k;
        const int32_t nk = Next(k);
        if (nk == k) break;
        k = nk;
    }
    // The part of the curve left over after the last sample measured. After an early stop it also
    // includes the stretch not walked yet.
    int32_t gap = std::abs(S - s);
    const int32_t count = Count(a, b);
    int32_t candidate = Mid(a, b);
    if (!p.fixedTangents) {
        // The proposed split is the sample with the largest turn in the middle two thirds or so:
        // for count 12, offsets 2 to 10. On equal turns the earlier one stays.
        const int32_t from = Offset(a, (count + 3) / 6);
        const int32_t to = Offset(a, ShortScale(static_cast<int16_t>(count), 5, 6));
        int32_t best = -1;
        for (int32_t k = from, steps = 0; steps <= n; ++steps) {
            if (best < 0 || pts[k].turn > pts[best].turn) best = k;
            if (k == to) break;
            const int32_t nk = Next(k);
            if (nk == k) break;
            k = nk;
        }
        candidate = (best < 0 || best == a || best == b) ? Mid(a, b) : best;
    }
    // When the samples end well short of the curve's end, the worst sample says little, so the
    // proposed split replaces it. Otherwise, with free tangents, the proposal wins if its turn is
    // larger by more than 10: 31 beats 20, 30 does not.
    if (gap > tol) {
        worstIndex = candidate;
    } else if (!p.fixedTangents) {
        if (pts[candidate].turn > pts[worstIndex].turn + 10) worstIndex = candidate;
        gap = 0;
    }
    worstError += gap;
    // worstError already contains the gap, so the gap counts five times in all: a distance of 3
    // with a gap of 6 adds 6 + 4 * 9 = 42.
    score += gap + 4 * worstError;
}

// Fits one cubic whose directions come from the samples and whose handles are 39 percent of the
// chord. Returns false with split set when the error is above errAllow; otherwise the span's start
// point is written.
bool FitContext::SpanFixedTangents(int32_t a, int32_t b, int32_t& split) {
    if (a == b) return true;
    ArcLength(a, b);
    startTangent = ForwardTangent(a);
    // At an anchor of kind 2 the tangents of both sides are added. The span before forms the same
    // sum for its end, so the two curves meet along one line.
    if (KindOf(pts[a].flag) == 2) startTangent = Add(startTangent, BackwardTangent(a));
    Vec end = BackwardTangent(b);
    if (KindOf(pts[b].flag) == 2) end = Add(end, ForwardTangent(b));
    endTangent = Neg(end);
    const Vec chord = Sub(P(b), P(a));
    handle1 = handle2 = ShortScale(ShortVectorLength(chord.x, chord.y), 39, 100);
    Evaluate();
    if (worstError > errAllow) {
        split = worstIndex;
        return false;
    }
    // The controls are set again because Evaluate returns before computing them when arcS is 0.
    c1 = OffsetPointShort(startTangent, handle1, P(a));
    c2 = OffsetPointShort(endTangent, handle2, P(b));
    EmitPoint(P(a), c1, c2, pts[a].flag, pts[a].width);
    return true;
}

// ---- free-tangent fitting (auto-trace) ----

namespace {

// The three-point mean of a sample and its neighbours, truncating.
Vec Smoothed(const FitContext& cx, int32_t k) {
    const Vec a = cx.P(cx.Prev(k)), b = cx.P(k), c = cx.P(cx.Next(k));
    return {static_cast<int16_t>((a.x + b.x + c.x) / 3), static_cast<int16_t>((a.y + b.y + c.y) / 3)};
}

int16_t Coord(Vec v, bool onX) { return onX ? v.x : v.y; }
// The value is narrowed to 16 bits without clamping.
void SetCoord(Vec& v, bool onX, int32_t value) {
    (onX ? v.x : v.y) = static_cast<int16_t>(value);
}

// A control turned onto the direction d, keeping its distance from the end.
Vec TurnOnto(Vec end, Vec control, Vec d) {
    return OffsetPointShort(d, static_cast<int16_t>(SpanLength(Sub(control, end))), end);
}

}  // namespace

// Fits one cubic with free controls by trying several constructions. A curve that ends at a smooth
// or split anchor is not written at once: it stays in c1, c2, spanA and spanB until the next call
// has its own first control and can align both at the joint.
bool FitContext::SpanFreeTangents(int32_t a, int32_t b, int32_t& split) {
    FitPoint& Pp = pts[a];
    FitPoint& Qp = pts[b];
    const int32_t first = FirstAnchor();
    // What the context still holds of the span before.
    const int32_t heldStart = spanA, heldEnd = spanB;
    // These copies have to be taken before ArcLength and the candidates below overwrite the
    // members.
    const Vec heldC1 = c1, heldC2 = c2;
    // Mirrors the test in emitOrHold, so a curve is written here exactly when that one kept it
    // back. Changing one test without the other would lose or repeat a span.
    const bool pending = (Pp.flag == kFitSplit || Pp.flag == kFitSmooth) && a != first && !(heldC2 == P(a));
    auto emitPending = [&](bool realign, Vec newC1) -> Vec {
        if (!pending) return newC1;
        Vec pc2 = heldC2;
        // With correction set, d is the sum of the new outgoing handle and the direction of the
        // incoming one. For an anchor at (0, 0), an old control at (-10, 0) and a new one at (0,
        // 10), d is (10, 10); both controls turn onto that line and keep their lengths. If the two
        // cancel out, they stay as they are.
        if (realign) {
            const Vec d = Add(Sub(newC1, P(a)), correction);
            if (!IsZero(d)) {
                newC1 = TurnOnto(P(a), newC1, d);
                pc2 = OffsetPointShort(Neg(d), static_cast<int16_t>(SpanLength(Sub(heldC2, P(a)))), P(a));
            }
        }
        EmitPoint(P(heldStart), heldC1, pc2, pts[heldStart].flag, pts[heldStart].width);
        return newC1;
    };
    auto emitOrHold = [&]() {
        const bool smoothEnd = Qp.flag == kFitSplit || Qp.flag == kFitSmooth;
        // A curve ending at the first anchor is written at once, since no later span would release
        // it.
        if (smoothEnd && b != first && !(c2 == P(b))) return;  // held back for the next span
        EmitPoint(P(a), c1, c2, Pp.flag, Pp.width);
    };

    ArcLength(a, b);
    const int32_t count = Count(a, b);
    // Sample positions by index. For count 24 the offsets are 3 and 21 for the eighths, 6 and 18
    // for the quarters, 8 and 16 for the thirds.
    const int32_t e1 = Offset(a, count / 8), e7 = Offset(a, ShortScale(static_cast<int16_t>(count), 7, 8));
    const int32_t q1 = Offset(a, (count + 2) / 4), q3 = Offset(a, ShortScale(static_cast<int16_t>(count), 3, 4));
    const int32_t t1 = Offset(a, count / 3), t2 = Offset(a, ShortScale(static_cast<int16_t>(count), 2, 3));

    if (a == b) {
        emitPending(false, c1);
        return true;
    }
    const Vec P0 = P(a), Q0 = P(b);
    const Vec chord = Sub(Q0, P0);
    const int16_t chordHandle = ShortScale(ShortVectorLength(chord.x, chord.y), 39, 100);
    // The default controls: 20 units along the fixed axis at a 130 or 98
    // end, else the samples at the index thirds.
    auto defaults = [&]() {
        auto control = [&](const FitPoint& e, Vec other, int32_t sample) {
            const Vec at = At(e);
            // If both ends share this coordinate Sgn is 0 and the control falls on the anchor.
            if (e.flag == kFitHorizontal) return Vec{static_cast<int16_t>(at.x + 20 * Sgn(other.x - at.x)), at.y};
            if (e.flag == kFitVertical) return Vec{at.x, static_cast<int16_t>(at.y + 20 * Sgn(other.y - at.y))};
            return P(sample);
        };
        c1 = control(Pp, Q0, t1);
        c2 = control(Qp, P0, t2);
    };

    // Too few samples to judge a fit: the controls are chosen directly and accepted without
    // Evaluate.
    if (count < 3 || (Closed() && count < 5)) {
        emitPending(false, c1);
        // Between a horizontal and a vertical end the span is a quarter turn, each handle
        // following its own axis component of the chord.
        if (Pp.flag == kFitHorizontal && Qp.flag == kFitVertical) {
            c1 = OffsetPointShort({chord.x, 0}, chordHandle, P0);
            c2 = OffsetPointShort({0, static_cast<int16_t>(-chord.y)}, chordHandle, Q0);
        } else if (Pp.flag == kFitVertical && Qp.flag == kFitHorizontal) {
            c1 = OffsetPointShort({0, chord.y}, chordHandle, P0);
            c2 = OffsetPointShort({static_cast<int16_t>(-chord.x), 0}, chordHandle, Q0);
        } else {
            // Free ends become corners because this curve is written at once; the next span then
            // finds nothing pending and does not try to align with it.
            if (Pp.flag != kFitHorizontal && Pp.flag != kFitVertical) Pp.flag = kFitCorner;
            if (Qp.flag != kFitHorizontal && Qp.flag != kFitVertical) Qp.flag = kFitCorner;
            if (count > 1) {
                defaults();
            } else {
                c1 = P0;
                c2 = Q0;
            }
        }
        EmitPoint(P0, c1, c2, Pp.flag, Pp.width);
        return true;
    }

    // Corner refinement next to a split anchor.
    if (SpanLength(chord) < 50) {
        if (Pp.flag == kFitCorner && Qp.flag == kFitSplit && IsAnchor(Prev(a))) {
            if (std::abs(chord.x) < 5) Pp.flag = kFitVertical;
            else if (std::abs(chord.y) < 5) Pp.flag = kFitHorizontal;
        }
        if (Qp.flag == kFitCorner && Pp.flag == kFitSplit && IsAnchor(Next(b))) {
            if (std::abs(chord.x) < 5) Qp.flag = kFitVertical;
            else if (std::abs(chord.y) < 5) Qp.flag = kFitHorizontal;
        }
    }

    // Tangents.
    startTangent = ForwardTangent(a);
    // Cleared first, since the member may still hold the value of an earlier span.
    correction = {};
    if (KindOf(Pp.flag) == 2) {
        startTangent = Add(startTangent, BackwardTangent(a));
        if (a == heldEnd) correction = Sub(P0, heldC2);
    }
    Vec end = BackwardTangent(b);
    if (KindOf(Qp.flag) == 2) end = Add(end, ForwardTangent(b));
    endTangent = Neg(end);
    // A split with a sharp turn is demoted to a corner, so no smooth joint is forced there. The
    // limit is 40 for a cornerAngle of 60 and 50 from 70 upwards.
    if (Qp.flag == kFitSplit && Qp.turn > std::min<int32_t>(p.cornerAngle - 20, 50)) Qp.flag = kFitCorner;

    // Straightness of the interior.
    {
        const int32_t vv = ShortSquare(chord.x) + ShortSquare(chord.y);
        constexpr int32_t kLimit = 12;
        int32_t largest = 0;
        for (int32_t k = Next(a), steps = 0; k != b && steps < n; ++steps) {
            const Vec w = Sub(P(k), P0);
            const int32_t d = ShortMul(w.x, chord.x) + ShortMul(w.y, chord.y);
            int32_t dist2;
            // Squared distance to the chord as a segment: to P0 before the start, to Q0 past the
            // end, else to the line. With equal ends vv and d are both 0, so the second case
            // applies and nothing is divided by vv.
            if (d < 0) dist2 = ShortSquare(w.x) + ShortSquare(w.y);
            else if (d >= vv) dist2 = ShortSquare(static_cast<int16_t>(P(k).x - Q0.x)) +
                                      ShortSquare(static_cast<int16_t>(P(k).y - Q0.y));
            else {
                const int32_t cross = ShortMul(chord.x, w.y) - ShortMul(chord.y, w.x);
                dist2 = FixedMulDiv(cross, cross, vv);
            }
            largest = std::max(largest, dist2);
            if (largest > kLimit * kLimit) break;
            const int32_t nk = Next(k);
            if (nk == k) break;
            k = nk;
        }
        // If no inner sample is more than 12 units from the chord, the default controls are taken
        // without measuring the fit.
        if (largest <= kLimit * kLimit) {
            defaults();
            c1 = emitPending(true, c1);
            emitOrHold();
            return true;
        }
    }

    // Samples at a third, a half and two thirds of the arc length.
    int32_t m1 = t1, mh = Mid(a, b), m2 = t2;
    {
        const int32_t marks[3] = {arcS / 3, arcS / 2, 2 * arcS / 3};
        int32_t* found[3] = {&m1, &mh, &m2};
        bool have[3] = {false, false, false};
        int32_t running = 0;
        for (int32_t k = a, steps = 0; k != b && steps < n; ++steps) {
            const int32_t nk = Next(k);
            if (nk == k) break;
            const int32_t before = running;
            running += Dist(k, nk);
            // One long step may pass several marks. Each mark takes the nearer end of the step:
            // for mark 30 between 24 and 34 that is the later sample; a tie takes the earlier.
            for (int m = 0; m < 3; ++m) {
                if (!have[m] && running >= marks[m]) {
                    *found[m] = (marks[m] - before <= running - marks[m]) ? k : nk;
                    have[m] = true;
                }
            }
            k = nk;
        }
    }
    // Tangents within 45 degrees of the direction to the quarter samples.
    auto accepts = [](Vec t, Vec d) {
        // Compares cosines without dividing by the lengths. With t = (10, 0), d = (10, 5) gives
        // 141 against 110 and passes; d = (5, 10) gives 70 and fails. A rejected tangent becomes
        // zero, which turns tangentCheck off for that end.
        return SpanDot(t, d) * 1000 / 707 >= static_cast<int64_t>(SpanLength(t)) * SpanLength(d);
    };
    acceptedStart = accepts(startTangent, Sub(P(q1), P0)) ? startTangent : Vec{};
    acceptedEnd = accepts(endTangent, Sub(P(q3), Q0)) ? endTangent : Vec{};
    if (Pp.flag == kFitConnector) Pp.flag = kFitCorner;
    if (Qp.flag == kFitConnector) Qp.flag = kFitCorner;

    const bool startFixed = Pp.flag == kFitHorizontal || Pp.flag == kFitVertical;
    const bool endFixed = Qp.flag == kFitHorizontal || Qp.flag == kFitVertical;
    // The fixed coordinate of an end: x for 98 (vertical tangent), y for 130.
    const bool startOnX = Pp.flag == kFitVertical;
    const bool endOnX = Qp.flag == kFitVertical;

    auto handleCheck = [&](bool start) {
        const Vec e = start ? P0 : Q0;
        Vec& control = start ? c1 : c2;
        const Vec s = Smoothed(*this, start ? e1 : e7);
        // If the smoothed sample near the end is much further from the handle than from the chord,
        // the handle points the wrong way and is turned towards that sample.
        if (SegDist2(e, control, s) > 2 * SegDist2(P0, Q0, s)) control = TurnOnto(e, control, Sub(s, e));
    };
    auto tangentCheck = [&](bool start) {
        const Vec t = start ? acceptedStart : acceptedEnd;
        if (IsZero(t)) return;
        const Vec e = start ? P0 : Q0;
        const bool corner = (start ? Pp.flag : Qp.flag) == kFitCorner;
        Vec& control = start ? c1 : c2;
        const Vec v = Sub(control, e);
        const int64_t lengths = static_cast<int64_t>(SpanLength(t)) * SpanLength(v);
        const int64_t tv = SpanDot(t, v);
        // The bounds are cosines. A control within 15 degrees of the tangent is left alone, up to
        // 30 it goes halfway, beyond that fully onto it; at corners the bounds are 30 and 45. At
        // 20 degrees a corner's control stays and a smooth end's moves halfway.
        if (tv * 1000 / (corner ? 866 : 966) > lengths) return;
        const Vec R = TurnOnto(e, control, t);
        if (tv * 1000 / (corner ? 707 : 866) > lengths)
            control = {static_cast<int16_t>((control.x >> 1) + (R.x >> 1)),
                       static_cast<int16_t>((control.y >> 1) + (R.y >> 1))};
        else
            control = R;
    };
    auto checks = [&](bool skipHandleCheck) {
        if (!skipHandleCheck) {
            if (!startFixed) handleCheck(true);
            if (!endFixed) handleCheck(false);
        }
        tangentCheck(true);
        tangentCheck(false);
    };
    // The sample near index whose fixed coordinate comes closest to target.
    auto searchNear = [&](int32_t index, bool onX, int32_t target, int32_t w) {
        int32_t best = index;
        // The starting value is that of the smoothed sample, but the neighbours are compared, and
        // the result returned, unsmoothed. A w of 0 or 1 looks at no neighbours.
        int32_t bestDist = std::abs(Coord(Smoothed(*this, index), onX) - target);
        int32_t lo = index, hi = index;
        for (int32_t k = 1; k < w; ++k) {
            lo = Prev(lo);
            hi = Next(hi);
            for (int32_t j : {lo, hi}) {
                const int32_t d = std::abs(Coord(P(j), onX) - target);
                if (d < bestDist) {
                    bestDist = d;
                    best = j;
                }
            }
        }
        return P(best);
    };
    // Free controls through two samples, by parameters 1/3-2/3 (thirds) or 1/4-3/4.
    auto through = [&](Vec s1, Vec s2, bool thirds) {
        auto fn = thirds ? Through13 : Through14;
        fn(P0.x, Q0.x, s1.x, s2.x, c1.x, c2.x);
        fn(P0.y, Q0.y, s1.y, s2.y, c1.y, c2.y);
    };
    // Free controls through two samples at their projected parameters.
    auto projected = [&](Vec s1, Vec s2) {
        const int64_t L = SpanLength(chord);
        if (L == 0) {
            c1 = s1;
            c2 = s2;
            return;
        }
        auto proj = [&](Vec s) {
            const Vec w = Sub(s, P0);
            // Pythagoras gives the length along the chord. For a chord of (100, 0) and s = (30,
            // 40): 2500 - 1600 = 900, so the projection is 30 and t = 0.3.
            const int64_t sq = static_cast<int64_t>(ShortSquare(w.x)) + ShortSquare(w.y) - SegDist2(P0, Q0, s);
            return std::clamp<int64_t>(LongSqrt(static_cast<uint32_t>(std::max<int64_t>(sq, 0))), 0, L);
        };
        const int64_t a1 = proj(s1), a2 = proj(s2);
        // Weights scaled by L^2: 3t(1-t)^2 -> 3 a(L-a)^2 / L, 3t^2(1-t) -> 3 a^2(L-a) / L.
        const __int128 w11 = static_cast<__int128>(a1) * (L - a1) * (L - a1) / L;
        const __int128 w12 = static_cast<__int128>(a1) * a1 * (L - a1) / L;
        const __int128 w21 = static_cast<__int128>(a2) * (L - a2) * (L - a2) / L;
        const __int128 w22 = static_cast<__int128>(a2) * a2 * (L - a2) / L;
        const __int128 det = w11 * w22 - w12 * w21;
        // Samples with the same projection, or one projected onto an end, do not determine two
        // controls; the samples themselves then serve as controls.
        if (det == 0) {
            c1 = s1;
            c2 = s2;
            return;
        }
        // L can reach 46340, so a coordinate times L^3 nears 2^62, and its products with the
        // weights need 128 bits.
        const __int128 L3 = static_cast<__int128>(L) * L * L;
        auto rhs = [&](int32_t s, int64_t at, int32_t p0, int32_t p3) {
            // (s - (1-t)^3 p0 - t^3 p3) * L^2, with t = at / L.
            const __int128 la = L - at;
            return (static_cast<__int128>(s) * L3 - la * la * la * p0 - static_cast<__int128>(at) * at * at * p3) / L;
        };
        for (int axis = 0; axis < 2; ++axis) {
            const bool onX = axis == 0;
            const __int128 r1 = rhs(Coord(s1, onX), a1, Coord(P0, onX), Coord(Q0, onX));
            const __int128 r2 = rhs(Coord(s2, onX), a2, Coord(P0, onX), Coord(Q0, onX));
            // Cramer's rule on the two equations. The weights leave out the factor 3 of the
            // cubic's middle terms, which d3 puts back.
            const __int128 n1 = r1 * w22 - r2 * w12;
            const __int128 n2 = w11 * r2 - w21 * r1;
            const __int128 d3 = det * 3;
            SetCoord(c1, onX, Clamp16(static_cast<int64_t>(std::clamp<__int128>(n1 / d3, INT16_MIN, INT16_MAX))));
            SetCoord(c2, onX, Clamp16(static_cast<int64_t>(std::clamp<__int128>(n2 / d3, INT16_MIN, INT16_MAX))));
        }
    };
    // Both ends fixed on one coordinate: the free one through the samples
    // whose fixed coordinate meets the curve's values at 1/3 and 2/3.
    auto twoFixed = [&](int32_t i1, int32_t i2) {
        const bool onX = startOnX;
        const int32_t fp = Coord(P0, onX), fq = Coord(Q0, onX);
        const int32_t w = count / 6;
        // With both controls level with their ends on this axis, the curve at 1/3 is (20 fp + 7
        // fq) / 27: for 0 and 27 the targets are 7 and 20.
        const Vec s1 = searchNear(i1, onX, (20 * fp + 7 * fq) / 27, w);
        const Vec s2 = searchNear(i2, onX, (7 * fp + 20 * fq) / 27, w);
        through(s1, s2, true);
        SetCoord(c1, onX, fp);
        SetCoord(c2, onX, fq);
    };
    // Ends fixed on different coordinates: through the curve midpoint.
    auto crossFixed = [&](Vec m) {
        // c1's fixed coordinate and c2's fixed coordinate stay on the ends.
        const bool c1OnX = startOnX;  // c1.x fixed for a 98 start
        // Solves 8M = own + 3c + 4 other, the partner control being level with the other end. For
        // own 0, other 80 and M 50: (400 - 320) / 3 rounds to 27.
        const auto free = [](int32_t mv, int32_t own, int32_t other) {
            return Clamp16(DivRound(8LL * mv - own - 4LL * other, 3));
        };
        SetCoord(c1, c1OnX, Coord(P0, c1OnX));
        SetCoord(c2, !c1OnX, Coord(Q0, !c1OnX));
        // c1's free coordinate: 8/3 M - P/3 - 4/3 Q; c2's: 8/3 M - Q/3 - 4/3 P.
        SetCoord(c1, !c1OnX, free(Coord(m, !c1OnX), Coord(P0, !c1OnX), Coord(Q0, !c1OnX)));
        SetCoord(c2, c1OnX, free(Coord(m, c1OnX), Coord(Q0, c1OnX), Coord(P0, c1OnX)));
    };
    // One end fixed: its partner control's fixed-direction coordinate passes
    // the curve through the smoothed sample on the fixed end's side.
    auto oneFixed = [&](int32_t nearIndex, int32_t farIndex, bool thirds) {
        const bool atStart = startFixed;
        const bool onX = atStart ? startOnX : endOnX;
        const int32_t fp = Coord(P0, onX), fq = Coord(Q0, onX);
        const Vec sNear = Smoothed(*this, nearIndex);
        const int32_t sv = Coord(sNear, onX);
        int32_t partner, target;
        if (atStart) {
            // On this axis one control equals the fixed end, so the near sample alone determines
            // the partner; target is where that curve then passes at the far parameter. For fp =
            // 0, fq = 54, sv = 10 in thirds: partner 216 / 6 = 36, target 864 / 27 = 32.
            partner = thirds ? static_cast<int32_t>(DivRound(27LL * sv - 20LL * fp - fq, 6))
                             : static_cast<int32_t>(DivRound(64LL * sv - 54LL * fp - fq, 9));
            target = thirds ? (7 * fp + 12 * partner + 8 * fq) / 27 : (10 * fp + 27 * partner + 27 * fq) / 64;
        } else {
            partner = thirds ? static_cast<int32_t>(DivRound(27LL * sv - fp - 20LL * fq, 6))
                             : static_cast<int32_t>(DivRound(64LL * sv - fp - 54LL * fq, 9));
            target = thirds ? (8 * fp + 12 * partner + 7 * fq) / 27 : (27 * fp + 27 * partner + 10 * fq) / 64;
        }
        const Vec sFar = searchNear(farIndex, onX, target, thirds ? count / 5 : count / 6);
        // The samples must be passed in order from the start, whichever end is fixed. The two
        // calls below then replace the fixed axis and keep the free one.
        if (atStart) through(sNear, sFar, thirds);
        else through(sFar, sNear, thirds);
        SetCoord(atStart ? c1 : c2, onX, atStart ? fp : fq);
        SetCoord(atStart ? c2 : c1, onX, partner);
    };

    // One construction to try, with its sample indices. For kOneFixed i1 is the sample on the
    // fixed end's side; kCrossFixed does not use i2.
    struct Candidate {
        int form;
        int32_t i1, i2;
        bool thirds;
        bool noHandleCheck;
    };
    enum { kTwoFixed, kCrossFixed, kOneFixed, kFreeThrough, kFreeProjected };
    Candidate list[5];
    int listSize = 0;
    if (startFixed && endFixed && startOnX == endOnX) {
        list[listSize++] = {kTwoFixed, t1, t2, true, false};
        list[listSize++] = {kTwoFixed, m1, m2, true, false};
    } else if (startFixed && endFixed) {
        list[listSize++] = {kCrossFixed, Mid(a, b), 0, true, false};
        list[listSize++] = {kCrossFixed, mh, 0, true, false};
    } else if (startFixed) {
        list[listSize++] = {kOneFixed, t1, t2, true, false};
        list[listSize++] = {kOneFixed, q1, q3, false, false};
        list[listSize++] = {kOneFixed, m1, m2, true, startOnX};
    } else if (endFixed) {
        list[listSize++] = {kOneFixed, t2, t1, true, false};
        list[listSize++] = {kOneFixed, q3, q1, false, false};
        list[listSize++] = {kOneFixed, m2, m1, true, false};
    } else {
        list[listSize++] = {kFreeThrough, t1, t2, true, false};
        list[listSize++] = {kFreeProjected, t1, t2, true, false};
        list[listSize++] = {kFreeThrough, q1, q3, false, false};
        list[listSize++] = {kFreeProjected, q1, q3, false, false};
        list[listSize++] = {kFreeThrough, m1, m2, true, false};
    }
    bool fitted = false;
    // The first candidate within errAllow is taken, not the best one, so the order of the list
    // matters. If all fail, the split comes from the last one tried.
    for (int k = 0; k < listSize && !fitted; ++k) {
        const Candidate& cand = list[k];
        switch (cand.form) {
            case kTwoFixed: twoFixed(cand.i1, cand.i2); break;
            case kCrossFixed: crossFixed(Smoothed(*this, cand.i1)); break;
            case kOneFixed: oneFixed(cand.i1, cand.i2, cand.thirds); break;
            case kFreeThrough: through(Smoothed(*this, cand.i1), Smoothed(*this, cand.i2), cand.thirds); break;
            default: projected(Smoothed(*this, cand.i1), Smoothed(*this, cand.i2)); break;
        }
        if (cand.form != kTwoFixed && cand.form != kCrossFixed) checks(cand.noHandleCheck);
        Evaluate();
        fitted = worstError <= errAllow;
    }
    if (!fitted) {
        split = worstIndex;
        // The split sample becomes an anchor, so it is moved to its smoothed place for both
        // neighbouring spans.
        pts[split].x = Smoothed(*this, split).x;
        pts[split].y = Smoothed(*this, split).y;
        // Gives the context back the curve before this span, which the next try at the left part
        // may still have to write. With a fixed start nothing was held, so nothing is restored.
        if (!startFixed) {
            spanA = heldStart;
            spanB = heldEnd;
            c1 = heldC1;
            c2 = heldC2;
        }
        return false;
    }
    // A fixed end's control that points backwards is pulled just past the end.
    auto pullForward = [&](bool start) {
        const FitPoint& e = start ? Pp : Qp;
        if (e.flag != kFitHorizontal && e.flag != kFitVertical) return;
        const bool onX = e.flag == kFitHorizontal;  // the control's free coordinate
        Vec& control = start ? c1 : c2;
        const int32_t ev = Coord(At(e), onX), cv = Coord(control, onX);
        const int32_t ov = Coord(start ? Q0 : P0, onX);
        const bool backwards = (cv < ev && ev < ov) || (cv > ev && ev > ov);
        if (!backwards) return;
        const int32_t nv = Coord(P(start ? PrevAnchor(a) : NextAnchor(b)), onX);
        const bool neighbourOnControlSide = (cv < ev && nv < ev) || (cv > ev && nv > ev);
        // For an end at 100, the other end at 200 and a control at 90, the control moves to 103 if
        // the neighbouring anchor is also below 100; otherwise it stays.
        if (neighbourOnControlSide) SetCoord(control, onX, ev + 3 * Sgn(ov - ev));
    };
    pullForward(true);
    pullForward(false);
    // The held curve has to be written before this one, and aligning the joint may still turn c1.
    c1 = emitPending(true, c1);
    emitOrHold();
    return true;
}

}  // namespace iw::fit
