/*
 * Refits contours with fewer cubic curves inside a tolerance. A contour or point list becomes an
 * array of flagged samples; corners and marked extremes cut it into spans, and each span gets one
 * cubic by least squares or is split and tried again. FitContour runs this for one contour,
 * SimplifyContour repeats it with changing settings, and FitPointList feeds it bare points.
 * MergeSmoothRuns instead joins neighbouring segments in place, using the same least-squares core
 * on one run of nodes. Samples are held in raw 16.16 values while the fitting works in units as
 * doubles, and the sample memory is also registered in the shared library state.
 */
#include "Core/Geometry/PathFit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathGeometryUtil.h"
#include "Core/Geometry/PathPool.h"
#include "Core/Geometry/PathState.h"
#include "Core/Geometry/Segment.h"

namespace iw {

namespace {

// kPathTolerance is a raw 16.16 value; dividing by 65536 gives units, the scale the fitting code
// works in.
constexpr double kFitTolUnits = kPathTolerance / 65536.0;
constexpr int kMaxIterations = 15;
constexpr int kMaxSpanSamples = 1000;

double UnitsD(Fixed v) { return FixedToDouble(v); }

Vec2 SubD(const Vec2& a, const Vec2& b) { return Vec2{a.x - b.x, a.y - b.y}; }
Vec2 AddD(const Vec2& a, const Vec2& b) { return Vec2{a.x + b.x, a.y + b.y}; }
Vec2 Scale(const Vec2& a, double f) { return Vec2{a.x * f, a.y * f}; }
double DotD(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
double LengthD(const Vec2& a) { return std::hypot(a.x, a.y); }
// A zero vector stays zero instead of dividing by zero, so callers can meet a tangent of length 0
// and must allow for it.
Vec2 Unit(const Vec2& a) {
    const double l = LengthD(a);
    return l > 0 ? Vec2{a.x / l, a.y / l} : Vec2{0, 0};
}

// The sample array of the contour being fitted: pool memory whose root the
// library state keeps, so that PHandleFreeAll reclaims it after an error.
class SampleArray {
public:
    // The state has a single slot for the root, so only one SampleArray should be alive at a time.
    // A capacity below 1 is raised to 1.
    explicit SampleArray(int32_t capacity) {
        PathLibraryState& st = PathState();
        data_ = static_cast<FitSample*>(PathPoolAlloc(sizeof(FitSample) * static_cast<size_t>(std::max(capacity, 1))));
        capacity_ = std::max(capacity, 1);
        st.fitSamples = data_;
        st.fitCapacity = capacity_;
    }
    // Frees only while the state still names this block; once the slot has been cleared or given
    // to another array, this object no longer owns the memory.
    ~SampleArray() {
        PathLibraryState& st = PathState();
        if (st.fitSamples == data_) {
            PathPoolFree(data_);
            st.fitSamples = nullptr;
            st.fitCapacity = 0;
        }
    }
    SampleArray(const SampleArray&) = delete;
    SampleArray& operator=(const SampleArray&) = delete;

    // Grows by a tenth, but by at least 10 entries: 50 becomes 60 and 200 becomes 220. Growth past
    // kFitMaxSamples raises an error. The block may move when it grows, so its new address goes
    // back into the library state at once, and references taken through operator[] must not be
    // held across a Push.
    void Push(const FixedPoint& p, int32_t flags) {
        if (count_ == capacity_) {
            const int32_t grown = capacity_ + std::max(capacity_ / 10, 10);
            if (grown > kFitMaxSamples) PHandleRaise(err::kRunaway);
            data_ = static_cast<FitSample*>(PathPoolRealloc(data_, sizeof(FitSample) * static_cast<size_t>(grown)));
            capacity_ = grown;
            PathState().fitSamples = data_;
            PathState().fitCapacity = grown;
        }
        data_[count_++] = FitSample{p.x, p.y, 0, flags};
    }
    int32_t size() const { return count_; }
    FitSample& operator[](int32_t i) { return data_[i]; }
    const FitSample& operator[](int32_t i) const { return data_[i]; }
    Vec2 Point(int32_t i) const { return Vec2{UnitsD(data_[i].x), UnitsD(data_[i].y)}; }

private:
    FitSample* data_ = nullptr;
    int32_t capacity_ = 0;
    int32_t count_ = 0;
};

struct FitScale {
    double fitTol = 0;       // units
    double maxLeg = 0;       // units
    Fixed cornerChord = 0;  // 2 sin(angle / 2)
    int32_t tenthWidth = 0;  // raw
    int32_t tenthHeight = 0;
};

// Derives every limit from the bounding box, given in raw values. For a box of 300 by 400 units
// the diagonal is 500, so the tolerance is held to 0..125 units, a leg may be at most 1000 units
// and a tenth of the width is 30 units in raw form. The angle factor halves the degrees and turns
// them into radians, which makes cornerChord the distance between the tips of two unit vectors
// that far apart: about 1.414 for 90 degrees.
FitScale MakeScale(const FixedRect& b, double tolUnits, double angleDegrees) {
    FitScale s;
    const double w = static_cast<double>(b.x1) - b.x0;
    const double h = static_cast<double>(b.y1) - b.y0;
    const double diag = std::hypot(w, h) / 65536.0;
    s.fitTol = std::clamp(tolUnits, 0.0, diag / 4);
    s.maxLeg = 2 * diag;
    s.cornerChord = DoubleToFixed(2 * std::sin(angleDegrees * M_PI / 360.0));
    s.tenthWidth = static_cast<int32_t>(w / 10);
    s.tenthHeight = static_cast<int32_t>(h / 10);
    return s;
}

// A segment counts as straight only when its second handle sits on the end anchor and its first
// handle on either anchor. A curve whose handles merely lie along the chord is still treated as a
// curve.
bool SegmentStraight(const PNode* prev, const PNode* n) {
    return PointsEqual(n->c2, n->anchor) && (PointsEqual(n->c1, n->c2) || PointsEqual(n->c1, prev->anchor));
}

// A cubic in units.
struct CubicD {
    Vec2 p[4];
    Vec2 At(double t) const {
        const double u = 1 - t;
        return AddD(AddD(Scale(p[0], u * u * u), Scale(p[1], 3 * u * u * t)),
                   AddD(Scale(p[2], 3 * u * t * t), Scale(p[3], t * t * t)));
    }
    // First derivative by t. Together with Bend, the second derivative, it supplies the Newton
    // step in FitIterate.
    Vec2 Slope(double t) const {
        const double u = 1 - t;
        return AddD(AddD(Scale(SubD(p[1], p[0]), 3 * u * u), Scale(SubD(p[2], p[1]), 6 * u * t)),
                   Scale(SubD(p[3], p[2]), 3 * t * t));
    }
    Vec2 Bend(double t) const {
        return AddD(Scale(AddD(SubD(p[2], Scale(p[1], 2)), p[0]), 6 * (1 - t)),
                   Scale(AddD(SubD(p[3], Scale(p[2], 2)), p[1]), 6 * t));
    }
    CubicSegment ToFixed() const {
        CubicSegment s;
        FixedPoint* out[4] = {&s.p0, &s.c1, &s.c2, &s.p3};
        for (int i = 0; i < 4; ++i) *out[i] = FixedPoint{DoubleToFixed(p[i].x), DoubleToFixed(p[i].y)};
        return s;
    }
};

// t2 points from the end back into the span, so a positive a2 places the second handle before p3,
// just as a positive a1 places the first one after p0.
CubicD LegsAlong(const Vec2& p0, const Vec2& p3, const Vec2& t1, const Vec2& t2, double a1, double a2) {
    return CubicD{{p0, AddD(p0, Scale(t1, a1)), AddD(p3, Scale(t2, a2)), p3}};
}

// Least squares with Newton reparameterisation. pts are the span's samples
// (ends included), t1 the unit tangent leaving the start, t2 the unit tangent
// leaving the end backwards.
bool FitIterate(const std::vector<Vec2>& pts, const Vec2& t1, const Vec2& t2, const FitScale& sc, CubicD& out,
                size_t* worstSample = nullptr) {
    // The ends stay fixed and the tangent directions are given, so the only unknowns are the two
    // leg lengths. Each round solves for them with the current parameters u, measures the largest
    // error, then moves every inner parameter towards the nearest point of the new curve. On
    // failure worstSample holds the inner sample with the largest error in the last round that
    // measured one, which FitSpan uses to choose a split.
    const size_t n = pts.size();
    std::vector<double> u(n, 0.0);
    double total = 0;
    for (size_t i = 1; i < n; ++i) {
        total += LengthD(SubD(pts[i], pts[i - 1]));
        u[i] = total;
    }
    // All samples coincide, so there is no length to spread the parameters over.
    if (total <= 0) return false;
    // Starting parameters are the share of the polyline length covered so far. For samples at
    // distances 0, 2, 6 and 8 they are 0, 0.25, 0.75 and 1. The last one is then set outright, so
    // rounding in the division can't leave it short of 1.
    for (size_t i = 1; i < n; ++i) u[i] = FixedToDouble(FixedDiv(DoubleToFixed(u[i]), DoubleToFixed(total)));
    u[n - 1] = 1.0;
    const Vec2& p0 = pts.front();
    const Vec2& p3 = pts.back();
    const double chord = LengthD(SubD(p3, p0));
    // The error that a stalled round may still show without ending the fit: an eighth of the
    // polyline length at first, but not below twice the tolerance.
    double allowance = std::max(total / 8, 2 * sc.fitTol);
    double previous = allowance;
    for (int iter = 0; iter < kMaxIterations; ++iter) {
        double c00 = 0;
        double c01 = 0;
        double c11 = 0;
        double x0 = 0;
        double x1 = 0;
        for (size_t i = 0; i < n; ++i) {
            const double t = u[i];
            const double s = 1 - t;
            const double b0 = s * s * s;
            const double b1 = 3 * s * s * t;
            const double b2 = 3 * s * t * t;
            const double b3 = t * t * t;
            const Vec2 a1 = Scale(t1, b1);
            const Vec2 a2 = Scale(t2, b2);
            c00 += DotD(a1, a1);
            c01 += DotD(a1, a2);
            c11 += DotD(a2, a2);
            // What is left of the sample once the fixed ends have taken their share. The handles
            // start from p0 and p3, so b1 is added to the weight of p0 and b2 to that of p3.
            const Vec2 rest = SubD(pts[i], AddD(Scale(p0, b0 + b1), Scale(p3, b2 + b3)));
            x0 += DotD(a1, rest);
            x1 += DotD(a2, rest);
        }
        const double det = c00 * c11 - c01 * c01;
        double l1 = sc.maxLeg;
        double l2 = sc.maxLeg;
        // The 2 by 2 normal equations are solved by Cramer's rule. A determinant near zero, as
        // with a zero tangent, has no usable solution, and both legs keep the maximum length.
        if (std::fabs(det) >= 1e-11) {
            l1 = (x0 * c11 - x1 * c01) / det;
            l2 = (c00 * x1 - c01 * x0) / det;
        }
        for (double* l : {&l1, &l2}) {
            if (std::fabs(*l) < kFitTolUnits) *l = 0;
            if (std::fabs(*l) > sc.maxLeg) *l = std::copysign(sc.maxLeg, *l);
        }
        // A negative leg would put a handle behind its end and reverse the tangent there, so both
        // legs fall back to a third of the chord.
        if (l1 < 0 || l2 < 0) l1 = l2 = chord / 3;
        out = LegsAlong(p0, p3, t1, t2, l1, l2);
        double error = 0;
        for (size_t i = 1; i + 1 < n; ++i) {
            const double e = LengthD(SubD(out.At(u[i]), pts[i]));
            if (e > error) {
                error = e;
                if (worstSample) *worstSample = i;
            }
        }
        // A tenth of the tolerance ends the search early. Otherwise rounds go on while each cuts
        // the error by more than a tenth, and the full tolerance is accepted only once progress
        // stalls or the rounds run out.
        if (error <= sc.fitTol / 10) return true;
        if (!(error < 0.9 * previous && iter < kMaxIterations - 1)) {
            if (error <= sc.fitTol) return true;
            if (error > allowance) return false;
            // Each stall tightens the allowance towards twice the tolerance. With a tolerance of 1
            // and an allowance of 10, an error of 6 leaves (4 + 10) / 3, about 4.67, so the next
            // stalled round must be at or below that to go on.
            allowance = std::min(error, (4 * sc.fitTol + allowance) / 3);
        }
        previous = error;
        for (size_t i = 1; i + 1 < n; ++i) {
            const Vec2 d = SubD(out.At(u[i]), pts[i]);
            const Vec2 d1 = out.Slope(u[i]);
            const Vec2 d2 = out.Bend(u[i]);
            // Newton's method on the dot product of offset and slope, which is zero where the
            // curve point is nearest to the sample. num is that product and den its derivative.
            const double num = DotD(d, d1);
            const double den = DotD(d1, d1) + DotD(d, d2);
            // A step of a whole parameter range or more means the iteration has lost its way; the
            // test also rejects a zero denominator before the division.
            if (!(std::fabs(num) < std::fabs(den))) return false;
            const double t = u[i] - num / den;
            // Parameters may overshoot the ends by about 0.002 and are pulled back to 0..1; a
            // larger overshoot gives the span up.
            if (t < -131 / 65536.0 || t > 65667 / 65536.0) return false;
            u[i] = std::clamp(t, 0.0, 1.0);
        }
    }
    return false;
}

// Distance of p from the line through a and b.
double LineDistance(const Vec2& a, const Vec2& b, const Vec2& p) {
    const Vec2 d = SubD(b, a);
    const double l = LengthD(d);
    // Coinciding points define no line, so the plain distance to them is used.
    if (l == 0) return LengthD(SubD(p, a));
    return std::fabs(d.x * (p.y - a.y) - d.y * (p.x - a.x)) / l;
}

// The fitter of one contour or point list: samples, their flags and the
// spans between boundaries.
class ContourFitter {
public:
    // Keeps a reference to the samples, which must outlive the fitter. Flags have to be complete
    // before FitSpans runs: FitContour classifies the anchors first and then marks extremes, while
    // FitPointList pushes its samples with flags already set.
    ContourFitter(SampleArray& samples, const FitScale& scale, bool closed, bool hasCurves)
        : s_(samples), sc_(scale), closed_(closed), hasCurves_(hasCurves) {}

    void ClassifyAnchor(int32_t i, bool inStraight, bool outStraight);
    void MarkExtremes(bool xAxis);
    void SmoothLongSides();
    // Fits every span into result's current contour.
    void FitSpans(PHandle* result);

private:
    // At the ends of an open contour Prev and Next give -1; in a closed one they wrap round.
    int32_t Prev(int32_t i) const { return i > 0 ? i - 1 : (closed_ ? s_.size() - 1 : -1); }
    int32_t Next(int32_t i) const { return i + 1 < s_.size() ? i + 1 : (closed_ ? 0 : -1); }
    void Scan(bool xAxis, bool minima);
    void MarkRun(int32_t l, int32_t o, bool xAxis);
    void FitSpan(PHandle* result, size_t a, size_t b);
    bool FitCubic(size_t a, size_t b, CubicD& out, size_t& worst);
    Vec2 TangentAt(size_t pos, bool atStart, size_t a, size_t b) const;

    SampleArray& s_;
    FitScale sc_;
    bool closed_;
    bool hasCurves_;
    // Spans are given as positions in this walk, not as sample indices. In a ring the first sample
    // appears again at the end, so positions 0 and n name the same sample.
    std::vector<int32_t> order_;  // sample indices of the walk, a boundary first
    // Set when a closed contour has no corner or extreme at all, so that FitSpan knows the full
    // walk begins and ends at one point.
    bool wholeRing_ = false;
};

// Judges the anchor by its neighbouring samples, not the neighbouring anchors, so all samples must
// have been pushed. On a straight side the neighbour is a third of the way along, and the length
// compared is that third.
void ContourFitter::ClassifyAnchor(int32_t i, bool inStraight, bool outStraight) {
    const int32_t p = Prev(i);
    const int32_t q = Next(i);
    FitSample& a = s_[i];
    // The end of an open contour has no second direction to compare, and below, a side of almost
    // no length has no reliable one; both become corners.
    if (p < 0 || q < 0) {
        a.flags = kSampleCorner;
        return;
    }
    const Vec2 u = SubD(s_.Point(i), s_.Point(p));
    const Vec2 v = SubD(s_.Point(q), s_.Point(i));
    const double lu = LengthD(u);
    const double lv = LengthD(v);
    if (lu < kFitTolUnits || lv < kFitTolUnits) {
        a.flags = kSampleCorner;
        return;
    }
    // Compared as 16.16 values, so that a turn of exactly the corner angle
    // counts as a corner.
    const Fixed e = DoubleToFixed(LengthD(SubD(Unit(u), Unit(v))));
    int32_t flags = 0;
    // Below the corner angle the joint is smooth, unless a straight side is more than four times
    // as long as the other. Then TangentAt follows the longer side, because averaging the
    // directions would bend the line.
    if (e < sc_.cornerChord) {
        bool longSide = false;
        if (inStraight && outStraight) longSide = lu > 4 * lv || lv > 4 * lu;
        else if (inStraight) longSide = lu > 4 * lv;
        else if (outStraight) longSide = lv > 4 * lu;
        flags = longSide ? kSampleLongSide : kSampleSmooth;
    } else {
        // A sharp turn with a straight side is ignored when both neighbours are nearer than the
        // tolerance, since a step that small would only add a needless corner.
        flags = ((inStraight || outStraight) && lu < sc_.fitTol && lv < sc_.fitTol) ? kSampleSmooth : kSampleCorner;
    }
    if (flags == kSampleSmooth) {
        const Vec2 d = AddD(u, v);
        // A direction within 1 in 200 of an axis is noted as vertical or horizontal, and TangentAt
        // then snaps it exactly. A direction of (0.04, 10) passes as vertical, since 0.04 is below
        // 0.05.
        if (std::fabs(d.x) < std::fabs(d.y) / 200) flags |= kSampleVertical;
        else if (std::fabs(d.y) < std::fabs(d.x) / 200) flags |= kSampleHorizontal;
    }
    a.flags = flags | kSampleAnchor;
}

// l and o are the first and last sample of a run lying at an extreme. An extreme in x has a
// vertical tangent and its run extends vertically, which is why the flag and the length limit come
// from the other axis.
void ContourFitter::MarkRun(int32_t l, int32_t o, bool xAxis) {
    const int32_t mark = kSampleExtreme | (xAxis ? kSampleVertical : kSampleHorizontal);
    const int32_t n = s_.size();
    const FixedPoint pl{s_[l].x, s_[l].y};
    const FixedPoint po{s_[o].x, s_[o].y};
    const int32_t near = xAxis ? sc_.tenthHeight : sc_.tenthWidth;
    // A long flat run keeps both ends as boundaries, so the flat part becomes a span of its own.
    if (l != o && ApproxDistance(pl, po) >= near) {
        s_[l].flags |= mark;
        s_[o].flags |= mark;
        return;
    }
    // A short run gets one mark, on the anchor nearest its middle or else on the middle sample.
    // The run may pass the end of a ring: with 100 samples, l = 98 and o = 1, the span is 3 and
    // mid is 100, which the modulo turns into sample 0.
    const int32_t span = o >= l ? o - l : o + n - l;
    const int32_t mid = l + (span + 1) / 2;
    for (int32_t step = 0; step <= span; ++step) {
        for (int32_t sign : {-1, 1}) {
            const int32_t k = mid + sign * step;
            if (k < l || k > l + span) continue;
            const int32_t idx = k % n;
            if (s_[idx].flags & kSampleAnchor) {
                s_[idx].flags |= mark;
                return;
            }
        }
    }
    s_[mid % n].flags |= mark;
}

// Finds minima, or maxima by turning the sign of r, along one axis. A low point is first only a
// candidate and is marked once the values rise from it by more than the fit tolerance, so small
// ripples leave no boundary. With a tolerance of 3 and values 10, 5, 2, 2, 9, far above the path
// tolerance, the fourth value opens a candidate run from the third to the fourth, and the 9
// confirms it.
void ContourFitter::Scan(bool xAxis, bool minima) {
    std::vector<int32_t> part;
    for (int32_t i = 0; i < s_.size(); ++i) {
        // Samples without flags, such as the inner ones of straight segments, take no part; the
        // line's anchors already show its extent.
        if (s_[i].flags != 0) part.push_back(i);
    }
    const size_t m = part.size();
    if (m < 3) return;
    auto value = [&](size_t k) { return static_cast<double>(xAxis ? s_[part[k % m]].x : s_[part[k % m]].y); };
    const double halfTol = kPathTolerance / 2;
    const double fitTolRaw = sc_.fitTol * 65536.0;
    const double drop = std::max(fitTolRaw / 16, static_cast<double>(kPathTolerance));
    double ref = value(0);
    bool fell = false;
    bool candidate = false;
    size_t l = 0;
    size_t o = 0;
    // A ring may be walked a second time so that an extreme lying across the start can be
    // completed. Beyond its first step the second lap lasts only while a candidate is pending.
    const size_t last = closed_ ? 2 * m : m - 1;
    for (size_t k = 1; k <= last; ++k) {
        if (closed_ && k > m && !candidate && k > m + 1) break;
        double r = minima ? value(k) - ref : ref - value(k);
        if (std::fabs(r) < halfTol) r = 0;
        if (!candidate) {
            if (fell && r >= 0) {
                // The values stopped falling, so the previous sample was the lowest. ref stays at
                // its value until the candidate is confirmed or dropped.
                l = o = k - 1;
                if (r == 0) {
                    o = k;
                    candidate = true;
                } else if (r > fitTolRaw) {
                    MarkRun(part[l % m], part[l % m], xAxis);
                    ref = value(k);
                } else {
                    candidate = true;
                }
                fell = false;
            } else {
                fell = r < 0;
                ref = value(k);
            }
            continue;
        }
        // The values fell clearly below the candidate, so it was only a ledge on the way down and
        // the search resumes from here.
        if (r < -drop) {
            candidate = false;
            ref = value(k);
            fell = true;
            if (closed_ && k > m) break;
        } else if (r <= 0) {
            // Still level with the candidate or slightly below it, so the run grows to this
            // sample.
            o = k;
        } else if (r > fitTolRaw) {
            MarkRun(part[l % m], part[o % m], xAxis);
            candidate = false;
            ref = value(k);
            fell = false;
        }
    }
}

void ContourFitter::MarkExtremes(bool xAxis) {
    Scan(xAxis, true);
    Scan(xAxis, false);
}

void ContourFitter::SmoothLongSides() {
    for (int32_t i = 0; i < s_.size(); ++i) {
        if (!(s_[i].flags & kSampleLongSide)) continue;
        const int32_t p = Prev(i);
        const int32_t q = Next(i);
        if (p >= 0 && q >= 0 && (s_[p].flags & kSampleSmooth) && (s_[q].flags & kSampleSmooth)) {
            s_[i].flags = (s_[i].flags & ~kSampleLongSide) | kSampleSmooth;
        }
    }
}

// Gives the tangent at one end of the span a..b, which must hold at least two positions. A corner
// looks only into its own span. Any other sample with two neighbours yields one forward direction
// for both adjoining spans, negated for the span that ends there, so the two curves meet without a
// kink.
Vec2 ContourFitter::TangentAt(size_t pos, bool atStart, size_t a, size_t b) const {
    const int32_t i = order_[pos];
    const int32_t flags = s_[i].flags;
    // The one-sided chord into the span.
    const Vec2 inside = atStart ? SubD(s_.Point(order_[a + 1]), s_.Point(i)) : SubD(s_.Point(order_[b - 1]), s_.Point(i));
    if (flags & kSampleCorner) return Unit(inside);
    const int32_t p = Prev(i);
    const int32_t q = Next(i);
    if (p < 0 || q < 0) return Unit(inside);
    const Vec2 in = SubD(s_.Point(i), s_.Point(p));
    const Vec2 out = SubD(s_.Point(q), s_.Point(i));
    Vec2 forward;
    // Adding unit vectors rather than the sides themselves gives the bisector whatever their
    // lengths: sides (0, 3) and (4, 0) lead to a direction of 45 degrees.
    if (flags & kSampleLongSide) forward = LengthD(in) > LengthD(out) ? in : out;
    else forward = AddD(Unit(in), Unit(out));
    if (flags & kSampleVertical) forward = Vec2{0, forward.y >= 0 ? 1.0 : -1.0};
    else if (flags & kSampleHorizontal) forward = Vec2{forward.x >= 0 ? 1.0 : -1.0, 0};
    const Vec2 t = Unit(forward);
    return atStart ? t : Scale(t, -1);
}

// Fits one cubic to the positions a..b. Two or three samples always succeed without an error
// check, which guarantees that the splitting in FitSpan comes to an end. On failure worst is the
// walk position of the largest error.
bool ContourFitter::FitCubic(size_t a, size_t b, CubicD& out, size_t& worst) {
    const size_t count = b - a + 1;
    const int32_t first = order_[a];
    const int32_t last = order_[b];
    const Vec2 p0 = s_.Point(first);
    const Vec2 p3 = s_.Point(last);
    const bool cornerEnds = (s_[first].flags & kSampleCorner) && (s_[last].flags & kSampleCorner);
    const double chord = LengthD(SubD(p3, p0));
    worst = a + count / 2;
    if (count == 2) {
        if (cornerEnds) {
            out = CubicD{{p0, p0, p3, p3}};
            return true;
        }
        out = LegsAlong(p0, p3, TangentAt(a, true, a, b), TangentAt(b, false, a, b), 0.39 * chord, 0.39 * chord);
        return true;
    }
    // A few samples between two corners, all within half the tolerance of the chord, become a true
    // line with its handles on the anchors.
    if (count <= 4 && cornerEnds) {
        bool flat = true;
        for (size_t k = a + 1; k < b; ++k) flat = flat && LineDistance(p0, p3, s_.Point(order_[k])) <= sc_.fitTol / 2;
        if (flat) {
            out = CubicD{{p0, p0, p3, p3}};
            return true;
        }
    }
    const Vec2 t1 = TangentAt(a, true, a, b);
    const Vec2 t2 = TangentAt(b, false, a, b);
    if (count == 3) {
        // Through the middle sample: alpha t1 - beta (-t2) = 8/3 (M - (p0 + p3)/2).
        const Vec2 m = s_.Point(order_[a + 1]);
        // At t = 0.5 a cubic lies 3/8 of the summed leg vectors away from the chord's middle,
        // hence the 8/3. For p0 (0, 0), p3 (4, 0), middle (2, 1.5) and tangents (0.6, 0.8) and
        // (-0.6, 0.8), r is (0, 4), det is 0.96 and both legs come out as 2.5. Parallel tangents,
        // or legs out of range, leave a third of the chord.
        const Vec2 r = Scale(SubD(m, Scale(AddD(p0, p3), 0.5)), 8.0 / 3.0);
        const double det = t1.x * t2.y - t1.y * t2.x;
        double l1 = chord / 3;
        double l2 = chord / 3;
        if (std::fabs(det) > 1e-9) {
            const double x1 = (r.x * t2.y - r.y * t2.x) / det;
            const double x2 = (t1.x * r.y - t1.y * r.x) / det;
            if (x1 > 0 && x2 > 0 && x1 < sc_.maxLeg && x2 < sc_.maxLeg) {
                l1 = x1;
                l2 = x2;
            }
        }
        out = LegsAlong(p0, p3, t1, t2, l1, l2);
        return true;
    }
    std::vector<Vec2> pts;
    pts.reserve(count);
    for (size_t k = a; k <= b; ++k) pts.push_back(s_.Point(order_[k]));
    size_t worstSample = count / 2;
    if (FitIterate(pts, t1, t2, sc_, out, &worstSample)) return true;
    worst = a + worstSample;
    return false;
}

// Appends the curves for a..b to result, the left half before the right, so the nodes arrive in
// path order. The recursion shares end samples between halves, which keeps the path continuous.
void ContourFitter::FitSpan(PHandle* result, size_t a, size_t b) {
    if (b <= a) return;
    const bool ring = wholeRing_ && a == 0 && b + 1 == order_.size();
    // A full ring has a chord of length 0 and can't be fitted as one cubic, so it is halved first;
    // very long spans are halved to bound the work of one fit.
    if (b - a > kMaxSpanSamples || (ring && b - a >= 2)) {
        const size_t mid = a + (b - a) / 2;
        FitSpan(result, a, mid);
        FitSpan(result, mid, b);
        return;
    }
    CubicD cubic;
    size_t worst = a;
    if (FitCubic(a, b, cubic, worst)) {
        const CubicSegment q = cubic.ToFixed();
        PHandleCurveTo(result, q.c1.x, q.c1.y, q.c2.x, q.c2.y, q.p3.x, q.p3.y);
        return;
    }
    // Move the split to the nearest preferred sample inside the span.
    const int32_t preferred = hasCurves_ ? kSampleAnchor : (kSampleCorner | kSampleLongSide | kSampleExtreme);
    size_t split = worst;
    // Searches outwards from the worst sample, the earlier side first at equal distance. If
    // nothing preferred lies strictly inside the span, the worst sample itself is the split.
    for (size_t step = 0; step < b - a; ++step) {
        bool found = false;
        for (int sign : {-1, 1}) {
            const int64_t k = static_cast<int64_t>(worst) + sign * static_cast<int64_t>(step);
            if (k <= static_cast<int64_t>(a) || k >= static_cast<int64_t>(b)) continue;
            if (s_[order_[static_cast<size_t>(k)]].flags & preferred) {
                split = static_cast<size_t>(k);
                found = true;
                break;
            }
        }
        if (found) break;
    }
    if (split <= a || split >= b) split = a + (b - a) / 2;
    FitSpan(result, a, split);
    FitSpan(result, split, b);
}

// Needs at least one sample, since the walk's first entry becomes the start of the new contour.
void ContourFitter::FitSpans(PHandle* result) {
    const int32_t n = s_.size();
    order_.clear();
    int32_t start = 0;
    bool boundary = false;
    for (int32_t i = 0; i < n; ++i) {
        if (s_[i].flags & (kSampleCorner | kSampleExtreme)) {
            start = i;
            boundary = true;
            break;
        }
    }
    if (closed_) {
        // The walk starts at the first corner or extreme so that no span runs across the seam.
        // With 5 samples and a boundary at 2 it is 2, 3, 4, 0, 1, 2. An open contour keeps its own
        // order.
        for (int32_t k = 0; k <= n; ++k) order_.push_back((start + k) % n);
        wholeRing_ = !boundary;
    } else {
        for (int32_t k = 0; k < n; ++k) order_.push_back(k);
    }
    PHandleMoveTo(result, s_[order_[0]].x, s_[order_[0]].y);
    size_t a = 0;
    for (size_t k = 1; k < order_.size(); ++k) {
        PathPollAbort();
        const bool isBoundary = (s_[order_[k]].flags & (kSampleCorner | kSampleExtreme)) != 0;
        if (isBoundary || k + 1 == order_.size()) {
            if (closed_ && boundary && !wholeRing_ && a == 0 && k + 1 == order_.size() && k >= 2) {
                // A ring whose only boundary is its start is split at its middle.
                bool only = true;
                for (size_t j = 1; j < k; ++j) only = only && !(s_[order_[j]].flags & (kSampleCorner | kSampleExtreme));
                if (only) {
                    // Start and end are the same point here, so a single span would have no chord
                    // to fit along.
                    FitSpan(result, 0, k / 2);
                    FitSpan(result, k / 2, k);
                    a = k;
                    continue;
                }
            }
            FitSpan(result, a, k);
            a = k;
        }
    }
}

struct PreparedContour {
    int32_t lines = 0;
    int32_t curves = 0;
    double curveLength = 0;  // raw
};

// Extreme parameters of the segment in the chosen axes, the smallest first.
bool ExtremeParam(const CubicSegment& s, int mode, double fitTolRaw, Fixed& out) {
    // The extremes are the roots of the derivative, 3at² + 2bt + c, for each axis asked for. Roots
    // within about 0.006 of either end, and points within two tolerances of an anchor, are dropped
    // because a split there would leave a tiny piece. out gets the smallest remaining root over
    // both axes, or 0x10000 along with a false result.
    PowerCubic px;
    PowerCubic py;
    SegmentToPower(s, px, py);
    Fixed best = 0x10000;
    bool found = false;
    auto consider = [&](const PowerCubic& p, bool want) {
        if (!want) return;
        Fixed roots[2];
        const int n = SolveQuadratic(3 * p.a, 2 * p.b, p.c, roots);
        for (int i = 0; i < n; ++i) {
            const Fixed t = roots[i];
            if (t <= 393 || t >= 0x10000 - 393) continue;
            const FixedPoint at = SegmentPointAt(s, FixedToDouble(t));
            const int32_t toEnd = std::min(ApproxDistance(at, s.p0), ApproxDistance(at, s.p3));
            if (toEnd <= 2 * fitTolRaw) continue;
            if (t < best) {
                best = t;
                found = true;
            }
        }
    };
    consider(px, (mode & kFitSplitX) != 0);
    consider(py, (mode & kFitSplitY) != 0);
    out = best;
    return found;
}

// Edits the contour in place before sampling and counts its lines and curves. The counts size the
// sample array, and the curve length sets how densely curves are sampled.
PreparedContour PrepareContour(PContour* c, const FitScale& sc, int mode) {
    PreparedContour p;
    // 87381 / 65536 is about 4/3, so with a tolerance of 3 units any handle nearer than 4 units to
    // its anchor is moved onto it. Segments that lose both handles this way then count as
    // straight.
    const int32_t limit = FixedMul(DoubleToFixed(sc.fitTol), 87381);
    const double fitTolRaw = sc.fitTol * 65536.0;
    for (PNode *prev = c->head, *n = prev->next; n; prev = n, n = n->next) {
        const int32_t d1 = ApproxDistance(n->c1, prev->anchor);
        if (d1 > 0 && d1 < limit) n->c1 = prev->anchor;
        const int32_t d2 = ApproxDistance(n->c2, n->anchor);
        if (d2 > 0 && d2 < limit) n->c2 = n->anchor;
        if (SegmentStraight(prev, n)) {
            ++p.lines;
            continue;
        }
        Fixed t = 0;
        if ((mode & (kFitSplitX | kFitSplitY)) && ExtremeParam(ContourSegment(prev, n), mode, fitTolRaw, t)) {
            ContourSplitSegmentAt(c, prev, n, t);
        }
        ++p.curves;
        p.curveLength += SegmentApproxLength(ContourSegment(prev, n));
    }
    return p;
}

void CopyContour(PHandle* result, const PContour* c) { PHandleAppendContour(result, c); }

int32_t FitSampleCount(int32_t density, int32_t curves, int32_t lines) {
    // An upper bound on the samples FitContour pushes: a line gives 3, a curve at most density,
    // and an open contour one more for its tail. Density 8 with 4 curves and 2 lines gives 36 + 6
    // + 1 = 43. The sum is done in 64 bits and capped, so it can't wrap round to a small number.
    const int64_t n = int64_t{density + 1} * curves + 3 * int64_t{lines} + 1;
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

double Diagonal(const FixedRect& b) {
    return std::hypot(static_cast<double>(b.x1) - b.x0, static_cast<double>(b.y1) - b.y0) / 65536.0;
}

Vec2 LegDirection(const FixedPoint& from, const FixedPoint& a, const FixedPoint& b, const FixedPoint& c) {
    // The first point that differs from the anchor gives the direction, which skips handles lying
    // on the anchor. If all three coincide the result is the zero vector, and callers have to test
    // for it.
    for (const FixedPoint* p : {&a, &b, &c}) {
        if (!PointsEqual(*p, from)) return Unit(Vec2{UnitsD(p->x) - UnitsD(from.x), UnitsD(p->y) - UnitsD(from.y)});
    }
    return Vec2{0, 0};
}

}  // namespace

// Returns true when the contour was passed on without fitting, false when it was fitted. In the
// fitted case, and also when the sample limit stops it, PrepareContour has already edited c, so
// callers must be able to let the source change.
bool FitContour(PHandle* result, PContour* c, Fixed tol, Fixed angle, int32_t density, int mode) {
    if (!c || c->nodeCount < 3) {
        if (c) CopyContour(result, c);
        return true;
    }
    PathPollAbort();
    const FitScale sc = MakeScale(c->bounds, std::max(0.0, FixedToDouble(tol)), FixedToDouble(angle));
    const PreparedContour prep = PrepareContour(c, sc, mode);
    const int32_t entries = FitSampleCount(density, prep.curves, prep.lines);
    if (entries > kFitMaxSamples) {
        CopyContour(result, c);
        return true;
    }
    PathPollAbort();
    const bool closed = ContourIsClosed(c);
    // Samples per raw unit of length, set so that a curve of average length gets density samples.
    // At density 8, a curve half as long as the average gets 4.
    const double perUnit = prep.curves > 0 ? density / (prep.curveLength / prep.curves) : 0;
    SampleArray samples(entries);
    // Anchors are noted while sampling and classified afterwards, because ClassifyAnchor also
    // needs the sample that follows.
    struct AnchorAt {
        int32_t sample;
        bool inStraight;
        bool outStraight;
    };
    std::vector<AnchorAt> anchors;
    bool prevStraight = false;
    {
        // The kind of the closing segment is the incoming kind of the start.
        const PNode* prev = c->head;
        // Only the last segment's kind survives the loop. It matters for a ring; the start of an
        // open contour becomes a corner whatever this says.
        for (const PNode* n = prev->next; n; prev = n, n = n->next) prevStraight = SegmentStraight(prev, n);
    }
    const int32_t minK = std::min(3, density);
    for (const PNode *prev = c->head, *n = prev->next; n; prev = n, n = n->next) {
        const bool straight = SegmentStraight(prev, n);
        anchors.push_back(AnchorAt{samples.size(), prevStraight, straight});
        samples.Push(prev->anchor, 0);
        if (straight) {
            for (int k = 1; k <= 2; ++k) {
                // The difference is taken in 64 bits, since two far-apart 16.16 coordinates can
                // overflow 32 bits before the division.
                const FixedPoint q{static_cast<Fixed>(prev->anchor.x + (int64_t{n->anchor.x} - prev->anchor.x) * k / 3),
                                   static_cast<Fixed>(prev->anchor.y + (int64_t{n->anchor.y} - prev->anchor.y) * k / 3)};
                samples.Push(q, 0);
            }
        } else {
            const CubicSegment seg = ContourSegment(prev, n);
            const int32_t k = std::clamp(static_cast<int32_t>(SegmentApproxLength(seg) * perUnit), minK, density);
            for (int32_t j = 1; j < k; ++j) samples.Push(SegmentPointAt(seg, static_cast<double>(j) / k), kSampleSmooth);
        }
        prevStraight = straight;
    }
    // A ring leaves out its tail, because the walk returns to sample 0 by itself.
    if (!closed) {
        anchors.push_back(AnchorAt{samples.size(), prevStraight, prevStraight});
        samples.Push(c->tail->anchor, 0);
    }
    ContourFitter fitter(samples, sc, closed, prep.curves > 0);
    for (const AnchorAt& a : anchors) fitter.ClassifyAnchor(a.sample, a.inStraight, a.outStraight);
    PathPollAbort();
    if (mode & kFitMarkX) fitter.MarkExtremes(true);
    if (mode & kFitMarkY) fitter.MarkExtremes(false);
    fitter.SmoothLongSides();
    PathPollAbort();
    fitter.FitSpans(result);
    if (closed) PHandleClosePath(result);
    return false;
}

// Tries the settings of kSimplifyAttempts in order, so that table must hold at least 6 entries.
// Only the last trial is added to result, and the return value is the number of trials made.
int SimplifyContour(PHandle* result, PContour* c, int mode, bool allAttempts) {
    if (!c) return 0;
    const double diag = Diagonal(c->bounds);
    // Read before the first trial, since FitContour may edit c. The goal is to save a fifth of the
    // segments: 51 nodes ask for 10 fewer.
    const int32_t original = c->nodeCount;
    const int32_t wanted = (original - 1) / 5;
    const int attempts = allAttempts ? 6 : 1;
    PHandle* last = nullptr;
    int made = 0;
    for (int i = 0; i < attempts; ++i) {
        const SimplifyAttempt& a = kSimplifyAttempts[i];
        const double tol = std::max(diag * a.toleranceFactor, 10 * kFitTolUnits);
        PHandle* trial = PHandleNew();
        const bool copied = FitContour(trial, c, DoubleToFixed(tol), a.cornerAngle * kFixedOne, a.density, mode);
        ++made;
        PHandleFree(last);
        last = trial;
        const int32_t nodes = trial->contours ? trial->contours->nodeCount : 0;
        // Stops when the contour was only copied, when enough nodes were saved, or when the
        // tolerance reaches a quarter of the diagonal, where MakeScale caps it and a larger value
        // would change nothing.
        if (copied || !(tol < diag / 4) || original - nodes >= wanted) break;
    }
    if (last && last->contours) PHandleAppendContour(result, last->contours);
    PHandleFree(last);
    return made;
}

// Fits one cubic to count consecutive nodes starting at first and reads the nodes without changing
// them. out is written only on success. density must be at least 1: each segment then gives
// density samples and the last anchor one more, so 3 nodes at density 2 fill 5 of the 6 reserved
// entries.
bool FitPointRun(const PNode* first, int32_t count, Fixed tol, int32_t density, CubicSegment& out) {
    if (!first || count < 2) return false;
    if (count == 2) {
        if (!first->next) return false;
        out = ContourSegment(first, first->next);
        return true;
    }
    if (int64_t{density} * count > kFitMaxSamples) return false;
    std::vector<const PNode*> nodes;
    for (const PNode* n = first; n && static_cast<int32_t>(nodes.size()) < count; n = n->next) nodes.push_back(n);
    if (static_cast<int32_t>(nodes.size()) < count) return false;
    SampleArray samples(density * count);
    FixedRect b{first->anchor.x, first->anchor.y, first->anchor.x, first->anchor.y};
    for (size_t i = 1; i < nodes.size(); ++i) {
        const CubicSegment seg = ContourSegment(nodes[i - 1], nodes[i]);
        for (int32_t j = 0; j < density; ++j) {
            const FixedPoint p = j == 0 ? seg.p0 : SegmentPointAt(seg, static_cast<double>(j) / density);
            samples.Push(p, 0);
            b.x0 = std::min(b.x0, p.x);
            b.y0 = std::min(b.y0, p.y);
            b.x1 = std::max(b.x1, p.x);
            b.y1 = std::max(b.y1, p.y);
        }
    }
    samples.Push(nodes.back()->anchor, 0);
    // The corner angle has no effect here, because FitIterate reads only the tolerance and the leg
    // limit.
    const FitScale sc = MakeScale(b, FixedToDouble(tol), 90.0);
    const PNode* second = nodes[1];
    const PNode* lastNode = nodes.back();
    const PNode* beforeLast = nodes[nodes.size() - 2];
    const Vec2 t1 = LegDirection(first->anchor, second->c1, second->c2, second->anchor);
    const Vec2 t2 = LegDirection(lastNode->anchor, lastNode->c2, lastNode->c1, beforeLast->anchor);
    // Without a direction at both ends the equations for the legs can't be solved.
    if (LengthD(t1) == 0 || LengthD(t2) == 0) return false;
    std::vector<Vec2> pts;
    pts.reserve(static_cast<size_t>(samples.size()));
    for (int32_t i = 0; i < samples.size(); ++i) pts.push_back(samples.Point(i));
    CubicD cubic;
    if (!FitIterate(pts, t1, t2, sc, cubic)) return false;
    out = cubic.ToFixed();
    // The ends are taken from the nodes themselves, so the conversion to double and back can't
    // shift them.
    out.p0 = first->anchor;
    out.p3 = lastNode->anchor;
    return true;
}

// From each start node, extends a run one segment at a time for as long as a single cubic still
// fits, then replaces the run. It reads c->bounds, which must be current on entry. The head node
// stays, even in a ring, since only joints after it are tested.
void MergeSmoothRuns(PContour* c, Fixed tol, bool keepAxis) {
    if (!c || c->nodeCount < 3) return;
    const int64_t extent = std::max(int64_t{c->bounds.x1} - c->bounds.x0, int64_t{c->bounds.y1} - c->bounds.y0);
    // The tolerance is capped at 1/200 of the longer side, so a contour 100 units wide allows at
    // most 0.5 units, and it doesn't go below kPathTolerance.
    const Fixed limit = static_cast<Fixed>(std::max<int64_t>(kPathTolerance, std::min<int64_t>(tol, extent / 200)));
    PNode* start = c->head;
    while (start && start->next && start->next->next) {
        PathPollAbort();
        CubicSegment best;
        int32_t bestCount = 0;
        const PNode* joint = start->next;
        for (int32_t count = 3;; ++count) {
            const PNode* after = joint->next;
            if (!after) break;
            const Vec2 in = LegDirection(joint->anchor, joint->c2, joint->c1, start->anchor);
            const Vec2 out = LegDirection(joint->anchor, after->c1, after->c2, after->anchor);
            const Vec2 forward = Scale(in, -1);
            // A joint can vanish only if the path goes straight through it. The dot product
            // excludes a path that doubles back and also a zero direction.
            if (CrossSignTolerant(forward.x, forward.y, out.x, out.y) != 0 || DotD(forward, out) <= 0) break;
            // Joints with a nearly horizontal or vertical tangent are kept on request, since
            // extremes of the outline lie at such places.
            if (keepAxis && (std::fabs(out.x) < std::fabs(out.y) / 200 || std::fabs(out.y) < std::fabs(out.x) / 200)) {
                break;
            }
            CubicSegment fit;
            // The whole run is fitted again from the original nodes each time, so errors don't
            // build up as it grows.
            if (!FitPointRun(start, count, limit, 2, fit)) break;
            best = fit;
            bestCount = count;
            joint = after;
        }
        if (bestCount == 0) {
            start = start->next;
            continue;
        }
        // Nodes start+1 .. start+bestCount-1 become one node.
        PNode* keep = start->next;
        PNode* end = keep;
        // For bestCount 4 the run is start and three more nodes: keep is the first of these and
        // end the third. keep takes over the end's anchor and width, and the two nodes after keep
        // are freed.
        for (int32_t k = 2; k < bestCount; ++k) end = end->next;
        keep->c1 = best.c1;
        keep->c2 = best.c2;
        keep->anchor = end->anchor;
        keep->width = end->width;
        PNode* drop = keep->next;
        // Linked past the run before anything is freed; the new keep->next, null at the tail, is
        // also what ends the loop.
        keep->next = end->next;
        while (drop != keep->next) {
            PNode* nextDrop = drop->next;
            PathPoolFree(drop);
            --c->nodeCount;
            drop = nextDrop;
        }
        if (!keep->next) c->tail = keep;
        // The merged node starts the next run, so the curve just made is not merged again.
        start = keep;
    }
    ContourRecomputeBounds(c);
}

// Fits curves through the points and appends them to the first contour of result. With no contour
// yet, one is started at the first point, even if that is the only point given.
void FitPointList(PHandle* result, Fixed tol, int mode, int32_t count, const FixedPoint* points) {
    PHandleCheckLive(result);
    if (!points || count < 1) return;
    if (!result->contours) PHandleMoveTo(result, points[0].x, points[0].y);
    if (count == 1) return;
    FixedRect b{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int32_t i = 1; i < count; ++i) {
        b.x0 = std::min(b.x0, points[i].x);
        b.y0 = std::min(b.y0, points[i].y);
        b.x1 = std::max(b.x1, points[i].x);
        b.y1 = std::max(b.y1, points[i].y);
    }
    // The corner angle isn't used on this way, as ClassifyAnchor isn't called: the two end points
    // are corners and everything between is smooth.
    const FitScale sc = MakeScale(b, FixedToDouble(tol), 30.0);
    SampleArray samples(count);
    for (int32_t i = 0; i < count; ++i) {
        const bool end = i == 0 || i + 1 == count;
        samples.Push(points[i], end ? kSampleCorner : kSampleSmooth);
    }
    ContourFitter fitter(samples, sc, false, true);
    if (mode & kFitMarkX) fitter.MarkExtremes(true);
    if (mode & kFitMarkY) fitter.MarkExtremes(false);
    // The run continues the current contour from its first point.
    const PNode* tail = result->contours->tail;
    // When the contour ends elsewhere, a line bridges the gap to the first point.
    if (!PointsEqual(tail->anchor, points[0])) PHandleLineTo(result, points[0].x, points[0].y);
    // FitSpans begins with a move, which would break off the contour being continued. The run is
    // therefore built in a handle of its own and copied over without its first node.
    PHandle* run = PHandleNew();
    fitter.FitSpans(run);
    const PContour* fitted = run->contours;
    for (const PNode* n = fitted ? fitted->head->next : nullptr; n; n = n->next) {
        PHandleCurveTo(result, n->c1.x, n->c1.y, n->c2.x, n->c2.y, n->anchor.x, n->anchor.y);
    }
    PHandleFree(run);
}

// Builds a new handle but edits the contours of ph on the way, as FitContour prepares them in
// place. The angle is limited to 0..180 degrees and the density to 1..32.
PHandle* PHandleMapContours(PHandle* ph, Fixed tolerance, Fixed cornerAngle, int32_t density, bool keepX, bool keepY) {
    PHandleCheckLive(ph);
    const Fixed angle = std::clamp(cornerAngle, Fixed{0}, kFixed180);
    const int32_t dens = std::clamp(density, 1, 32);
    PHandle* result = PHandleNew();
    result->userWord = ph->userWord;
    for (PContour* c = ph->contours; c; c = c->next) FitContour(result, c, tolerance, angle, dens, FitMode(keepX, keepY));
    return result;
}

// Like PHandleMapContours, but the tolerance, corner angle and density come from the attempt table
// and the contour's size. The contours of ph may be edited here too.
PHandle* PHandleRebuildContours(PHandle* ph, bool keepX, bool keepY, bool allAttempts) {
    PHandleCheckLive(ph);
    PHandle* result = PHandleNew();
    result->userWord = ph->userWord;
    for (PContour* c = ph->contours; c; c = c->next) SimplifyContour(result, c, FitMode(keepX, keepY), allAttempts);
    return result;
}

void PHandleMergeSmooth(PHandle* ph, Fixed tolerance, bool keepAxisTangents) {
    PHandleCheckLive(ph);
    for (PContour* c = ph->contours; c; c = c->next) MergeSmoothRuns(c, tolerance, keepAxisTangents);
    // MergeSmoothRuns refreshes only the bounds of the contours, so those of the handle are
    // updated once at the end.
    PHandleUpdateBounds(ph);
}

}  // namespace iw
