#pragma once
// The geometry of the freeform tool, in double precision on a path's points
// (anchor and both handles per point; segment i runs from point i to point
// i + 1, and a closed path's last segment back to point 0): the nearest
// point of a path or a segment to a point, splitting a segment, arc-length
// walks along a flattened path and the falloff weights of the reshaping.

#include <cstdint>
#include <optional>
#include <vector>

namespace iw::freeform {

struct DPt {
    double x = 0, y = 0;
};
inline DPt operator+(DPt a, DPt b) { return {a.x + b.x, a.y + b.y}; }
inline DPt operator-(DPt a, DPt b) { return {a.x - b.x, a.y - b.y}; }
inline DPt operator*(DPt a, double s) { return {a.x * s, a.y * s}; }
double Length(DPt v);
double Distance(DPt a, DPt b);

struct Node {
    DPt a, in, out;
    int16_t kind = 0;   // 0 corner, 2 curve
    bool moved = false; // reshaped by the tool
    uint8_t modes = 9;  // the handle modes of the path point
    uint8_t mark = 0;   // a reshaping step's own bookkeeping (0 outside a step)
    bool stepped = false;  // displaced by the current smudge step
};

struct Poly {
    std::vector<Node> nodes;
    bool closed = false;
    int32_t SegmentCount() const;
    // The control points of segment i.
    void Segment(int32_t i, DPt c[4]) const;
};

DPt CubicAt(const DPt c[4], double t);
// The segment split at t (de Casteljau): left runs from c[0], right to c[3].
void SplitCubic(const DPt c[4], double t, DPt left[4], DPt right[4]);
// The length of a segment and the parameter at an arc length along it,
// both on its polyline of the given steps.
double CubicLength(const DPt c[4], int steps = 64);
double CubicParameterAtArc(const DPt c[4], double s, int steps = 64);

// A position on a path: segment and parameter (0 to 1), with its distance.
struct PathHit {
    int32_t segment = 0;
    double t = 0;
    double distance = 0;
};

// The real roots of a x^2 + b x + c, a x^3 + ... and a x^4 + ..., distinct
// and ascending (a double root once); answers their count. A coefficient
// more than 32000 times the leading one solves the polynomial at the next
// lower degree (its roots are then refined on the full polynomial); roots
// larger than 1.048576e9 in magnitude are dropped.
int SolveQuadratic(double a, double b, double c, double roots[2]);
int SolveCubic(double a, double b, double c, double d, double roots[3]);
int SolveQuartic(double a, double b, double c, double d, double e, double roots[4]);

// The parameter of the segment's point nearest to p, over [0, 1] (the ends
// included), and its distance: the squared distance's derivative is a
// quintic, whose roots in (0, 1) lie one at most between two neighbouring
// roots of its own derivative, a quartic.
double SegmentClosestParameter(const DPt c[4], DPt p, double* distance);
// The nearest point of one segment within limit of p (its parameter on the
// 16.16 grid); none when the control box lies limit or more away, or p is
// farther than limit from every chord between the control points, or the
// nearest point is not within limit.
std::optional<PathHit> NearestPointOnSegment(const Poly& path, int32_t segment, DPt p, double limit);
// The nearest point of the whole path within limit; a result at parameter 1
// counts as parameter 0 of the next segment.
std::optional<PathHit> NearestPointOnPath(const Poly& path, DPt p, double limit);
// Splits segment i at t (de Casteljau) and answers the new point's index;
// a t at an end answers the existing point there.
int32_t SplitSegmentAt(Poly& path, int32_t segment, double t);

// A path flattened into a polyline with the arc length at each vertex and
// the position on the path each vertex came from.
struct Flat {
    std::vector<DPt> pts;
    std::vector<double> arc;
    std::vector<PathHit> from;
    double Length() const { return arc.empty() ? 0 : arc.back(); }
};
Flat FlattenPoly(const Poly& path, int stepsPerSegment = 24);
// The point at arc length s of the polyline (clamped to its ends).
DPt PointAtArc(const Flat& flat, double s);

}  // namespace iw::freeform
