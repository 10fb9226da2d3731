/*
 * Turns flat offsets, measured from a plane's anchor, into page points and back, and works out the
 * scales that fit artwork to a plane. PlaneOf reads anchor and vanishing points from a grid
 * record. ProjectToPlane foreshortens a rectangle's edges with Depth and intersects the lines
 * through them, while PlaneToFlat goes the other way through InverseDepth. The functions share no
 * state, and results go through locals or Back, so a failed call leaves the caller's output
 * untouched.
 */
#include "tools/GridPlanes.h"

#include <cmath>

namespace iw::gridplane {

namespace {

double D(Fixed v) {
    return FixedToDouble(v);
}

// A double result converted back; false at 17000 points or more.
bool Back(double v, Fixed* out) {
    // NaN compares false with the limit, so it needs the finite test to be caught. The limit lies
    // inside the 16.16 range of just under 32768, so the conversion cannot overflow.
    if (!std::isfinite(v) || std::fabs(v) >= kLimitPt)
        return false;
    *out = DoubleToFixed(v);
    return true;
}

bool BackPoint(double x, double y, FixedPoint* out) {
    FixedPoint p{};
    // Both halves go into a local first; otherwise a y out of range would leave the caller with a
    // new x and an old y.
    if (!Back(x, &p.x) || !Back(y, &p.y))
        return false;
    *out = p;
    return true;
}

}  // namespace

bool PlaneOf(const PageGridRec& g, int16_t plane, Plane* out) {
    Plane p;
    switch (plane) {
    case kLeftWall:
        p.o = g.leftFoot;
        p.hasH = true, p.h = g.vp1;
        // The point is copied even when the flag is false, so test hasV before using v.
        p.hasV = g.count >= 3, p.v = g.vp3;
        break;
    case kRightWall:
        p.o = g.rightFoot;
        p.hasH = true, p.h = g.vp2;
        p.hasV = g.count >= 3, p.v = g.vp3;
        break;
    case kFloor:
    case kFloorTurned: {
        // Added in 64 bits because the sum can leave the 16.16 range: 20000 and 15000 points give
        // 35000, although the middle, 17500, fits.
        const Fixed mid = g.count >= 2 ? Fixed((int64_t(g.vp1.x) + g.vp2.x) / 2) : g.vp1.x;
        p.o = {mid, g.groundY};
        if (plane == kFloor) {
            p.hasH = g.count >= 2, p.h = g.vp2;
            p.hasV = true, p.v = g.vp1;
        } else {
            // The turned floor exchanges the roles of the two vanishing points, so flat x recedes
            // to vp1 and flat y to vp2.
            p.hasH = true, p.h = g.vp1;
            p.hasV = true, p.v = g.vp2;
        }
        break;
    }
    default: return false;
    }
    *out = p;
    return true;
}

bool LineXAtY(FixedPoint a, FixedPoint b, Fixed y, Fixed* out) {
    if (a.y == b.y)
        return false;
    // The line is not limited to the stretch between a and b. For a = (0, 0), b = (10, 20) and y =
    // 5 the result is 5 * 10 / 20 = 2.5.
    return Back(D(a.x) + (D(y) - D(a.y)) * (D(b.x) - D(a.x)) / (D(b.y) - D(a.y)), out);
}

bool LineYAtX(FixedPoint a, FixedPoint b, Fixed x, Fixed* out) {
    if (a.x == b.x)
        return false;
    return Back(D(a.y) + (D(x) - D(a.x)) * (D(b.y) - D(a.y)) / (D(b.x) - D(a.x)), out);
}

bool Meet(FixedPoint a1, FixedPoint a2, FixedPoint b1, FixedPoint b2, FixedPoint* out) {
    const double rx = D(a2.x) - D(a1.x), ry = D(a2.y) - D(a1.y);
    const double sx = D(b2.x) - D(b1.x), sy = D(b2.y) - D(b1.y);
    // The cross product of the directions: zero for parallel lines and also when the two points of
    // a pair coincide. Nearly parallel lines get past this test and are left to the limit in Back.
    const double den = rx * sy - ry * sx;
    if (den == 0)
        return false;
    const double t = ((D(b1.x) - D(a1.x)) * sy - (D(b1.y) - D(a1.y)) * sx) / den;
    return BackPoint(D(a1.x) + t * rx, D(a1.y) + t * ry, out);
}

bool Depth(Fixed d, Fixed base, Fixed top, Fixed* out) {
    const double h = D(top) - D(base);
    if (h == 0)
        return false;
    double dd = D(d);
    // With the vanishing point below the base h is negative; turning d as well keeps d / h
    // positive. From base 0, d = 100 gives 50 for top 100 and -50 for top -100.
    if (base >= top)
        dd = -dd;
    const double k = 1.0 + dd / h;
    if (k == 0)
        return false;
    const double offset = dd / k;
    // Tested apart from the sum, because a base of opposite sign could bring an excessive offset
    // back into range.
    if (std::fabs(offset) >= kLimitPt)
        return false;
    return Back(D(base) + offset, out);
}

bool InverseDepth(Fixed e, Fixed base, Fixed top, Fixed* out) {
    const double h = D(top) - D(base);
    if (h == 0)
        return false;
    // Undoes Depth: e = 50 with h = 100 gives k = 0.5 and the flat offset 100. For a top below the
    // base, e = -50 gives -100, which the sign change below turns into 100 again.
    const double k = 1.0 - D(e) / h;
    if (k == 0)
        return false;
    double offset = D(e) / k;
    if (!(base < top))
        offset = -offset;
    return Back(offset, out);
}

bool ProjectToPlane(const Plane& pl, FixedPoint pos, const FixedRect& r, FixedPoint ratios, FixedPoint steps,
                    Quad* out) {
    const double w = D(r.x1) - D(r.x0), hgt = D(r.y1) - D(r.y0);
    // Only the size of r counts, not its position. With pos.x = 100, width 40 and ratio 0.25 the
    // edges fall at 90 and 130, and a step of 2 widens them to 88 and 132.
    double xl = D(pos.x) - D(ratios.x) * w, xr = xl + w;
    double yb = D(pos.y) - D(ratios.y) * hgt, yt = yb + hgt;
    xl -= D(steps.x), xr += D(steps.x), yb -= D(steps.y), yt += D(steps.y);
    Fixed fxl = 0, fxr = 0, fyb = 0, fyt = 0;
    if (!Back(xl, &fxl) || !Back(xr, &fxr) || !Back(yb, &fyb) || !Back(yt, &fyt))
        return false;
    const FixedPoint o = pl.o;
    FixedPoint a{}, b{}, c{}, d{};
    // a and b mark the left and right edges along the O-H direction; c and d below mark the bottom
    // and top edges along O-V.
    if (pl.hasH) {
        Fixed ya = 0, yb2 = 0;
        if (!Depth(fxl, o.y, pl.h.y, &ya) || !Depth(fxr, o.y, pl.h.y, &yb2))
            return false;
        a.y = ya, b.y = yb2;
        if (!LineXAtY(o, pl.h, ya, &a.x) || !LineXAtY(o, pl.h, yb2, &b.x))
            return false;
    } else if (!BackPoint(D(o.x) + xl, D(o.y), &a) || !BackPoint(D(o.x) + xr, D(o.y), &b)) {
        return false;
    }
    if (pl.hasV) {
        Fixed yc = 0, yd = 0;
        if (!Depth(fyb, o.y, pl.v.y, &yc) || !Depth(fyt, o.y, pl.v.y, &yd))
            return false;
        c.y = yc, d.y = yd;
        if (!LineXAtY(o, pl.v, yc, &c.x) || !LineXAtY(o, pl.v, yd, &d.x))
            return false;
    } else if (!BackPoint(D(o.x), D(o.y) + yb, &c) || !BackPoint(D(o.x), D(o.y) + yt, &d)) {
        return false;
    }
    Quad q{};
    if (pl.hasH && pl.hasV) {
        // A corner is where the line from a side mark to V crosses the line from a bottom or top
        // mark to H.
        if (!Meet(a, pl.v, c, pl.h, &q[0]) || !Meet(b, pl.v, c, pl.h, &q[1]) || !Meet(b, pl.v, d, pl.h, &q[2]) ||
            !Meet(a, pl.v, d, pl.h, &q[3]))
            return false;
    } else if (pl.hasH) {
        // Without V the sides are upright, so x comes straight from a and b, and just the heights
        // follow the lines to H.
        q[0].x = q[3].x = a.x;
        q[1].x = q[2].x = b.x;
        if (!LineYAtX(c, pl.h, a.x, &q[0].y) || !LineYAtX(c, pl.h, b.x, &q[1].y) ||
            !LineYAtX(d, pl.h, b.x, &q[2].y) || !LineYAtX(d, pl.h, a.x, &q[3].y))
            return false;
    } else if (pl.hasV) {
        q[0].y = q[1].y = c.y;
        q[2].y = q[3].y = d.y;
        if (!LineXAtY(a, pl.v, c.y, &q[0].x) || !LineXAtY(b, pl.v, c.y, &q[1].x) ||
            !LineXAtY(b, pl.v, d.y, &q[2].x) || !LineXAtY(a, pl.v, d.y, &q[3].x))
            return false;
    } else {
        q = {FixedPoint{a.x, c.y}, FixedPoint{b.x, c.y}, FixedPoint{b.x, d.y}, FixedPoint{a.x, d.y}};
    }
    *out = q;
    return true;
}

bool OnSideY(FixedPoint o, FixedPoint vp, FixedPoint p) {
    // Strict on both sides: a point level with the vanishing point fails, and so does a plane
    // whose anchor is level with it.
    return (o.y < vp.y && p.y < vp.y) || (o.y > vp.y && p.y > vp.y);
}

bool OnSideX(FixedPoint o, FixedPoint vp, FixedPoint p) {
    return (o.x < vp.x && p.x < vp.x) || (o.x > vp.x && p.x > vp.x);
}

bool PlaneToFlat(const Plane& pl, FixedPoint q, FixedPoint* out) {
    const FixedPoint o = pl.o;
    FixedPoint flat{};
    if (pl.hasH) {
        // The height where the line through q toward V (or the vertical)
        // meets O-H.
        FixedPoint at{};
        if (pl.hasV) {
            if (!Meet(q, pl.v, o, pl.h, &at))
                return false;
        } else {
            at.x = q.x;
            if (!LineYAtX(o, pl.h, q.x, &at.y))
                return false;
        }
        // Beyond the vanishing height 1 - e / h is negative, and InverseDepth would report an
        // offset on the wrong side of O.
        if (!OnSideY(o, pl.h, at))
            return false;
        if (!InverseDepth(at.y - o.y, o.y, pl.h.y, &flat.x))
            return false;
    } else if (pl.hasV) {
        if (!OnSideY(o, pl.v, q))
            return false;
        Fixed x = 0;
        // Without H the flat x is not foreshortened along the anchor's height, so q is followed
        // along its line to V until it reaches that height.
        if (!LineXAtY(q, pl.v, o.y, &x) || !Back(D(x) - D(o.x), &flat.x))
            return false;
    } else if (!Back(D(q.x) - D(o.x), &flat.x)) {
        return false;
    }
    if (pl.hasV) {
        FixedPoint at{};
        if (pl.hasH) {
            if (!Meet(q, pl.h, o, pl.v, &at))
                return false;
        } else {
            at.y = q.y;
            if (!LineXAtY(o, pl.v, q.y, &at.x))
                return false;
        }
        if (!OnSideY(o, pl.v, at))
            return false;
        if (!InverseDepth(at.y - o.y, o.y, pl.v.y, &flat.y))
            return false;
    } else if (pl.hasH) {
        if (!OnSideX(o, pl.h, q))
            return false;
        Fixed y = 0;
        if (!LineYAtX(q, pl.h, o.x, &y) || !Back(D(y) - D(o.y), &flat.y))
            return false;
    } else if (!Back(D(q.y) - D(o.y), &flat.y)) {
        return false;
    }
    *out = flat;
    return true;
}

FixedPoint PlaneScale(const PageGridRec& g, int16_t plane) {
    if (g.count < 2 || plane == kFlat)
        return {kFixedOne, kFixedOne};
    const double span = std::fabs(D(g.vp1.x) - D(g.vp2.x));
    const double rise = std::fabs(D(g.horizonY) - D(g.groundY));
    // Measured in cells, as the grid draws them.
    const double cell = D(g.cell) > 0 ? D(g.cell) : 1.0;
    // The cell size cancels out: a rise of 200 over a span of 800 gives 0.25 for whatever cell.
    const double s = span > 0 ? (rise / cell) / (span / cell) : 1.0;
    const Fixed fs = DoubleToFixed(std::isfinite(s) && s > 0 ? s : 1.0);
    if (plane == kLeftWall || plane == kRightWall)
        return {fs, kFixedOne};
    return {fs, fs};
}

FixedRect ScaleBoundsAbout(const FixedRect& r, FixedPoint s, FixedPoint p) {
    const double sx = D(s.x), sy = D(s.y);
    double x0 = D(r.x0), y0 = D(r.y0), x1 = D(r.x1), y1 = D(r.y1);
    const double px = D(p.x), py = D(p.y);
    // From inside, the point keeps its relative place: 0 to 100 about 25 at scale 0.5 becomes 12.5
    // to 62.5, with the point still a quarter of the way in.
    if (px >= x0 && px <= x1 && py >= y0 && py <= y1) {
        x0 += (1 - sx) * (px - x0);
        x1 -= (1 - sx) * (x1 - px);
        y0 += (1 - sy) * (py - y0);
        y1 -= (1 - sy) * (y1 - py);
    } else {
        x1 -= (1 - sx) * (x1 - x0);
        y1 -= (1 - sy) * (y1 - y0);
    }
    FixedRect out{DoubleToFixed(x0), DoubleToFixed(y0), DoubleToFixed(x1), DoubleToFixed(y1)};
    if (out.x1 - out.x0 <= 0)
        out.x1 = out.x0 + kFixedOne;
    if (out.y1 - out.y0 <= 0)
        out.y1 = out.y0 + kFixedOne;
    return out;
}

Fixed AreaScale(const FixedRect& e, const FixedRect& c) {
    const double ew = D(e.x1) - D(e.x0), eh = D(e.y1) - D(e.y0);
    const double cw = D(c.x1) - D(c.x0), ch = D(c.y1) - D(c.y0);
    double s = 1.0;
    if (cw > 0 && ch > 0)
        s = std::sqrt((ew * eh) / (cw * ch));
    else if (cw > 0)
        s = ew / cw;
    else if (ch > 0)
        s = eh / ch;
    return DoubleToFixed(std::isfinite(s) && s > 0 ? s : 1.0);
}

}  // namespace iw::gridplane
