// The DXF coordinate pipeline: object coordinate systems of extrusion
// directions, the transformations of the inserts being expanded, the view
// with its optional central projection, and the fit of the drawing to the
// page in inches (72 points each).

#include <algorithm>
#include <cmath>

#include "Core/Db/DBIF.h"
#include "Core/Object/ExceptionRec.h"
#include "import/DXFImport.h"

namespace iw {

namespace dxfgeometry_detail {

// The page fit: drawings wider than kFitLimit inches are scaled to it; a
// page is at most kPageLimit inches and at least 12 by 9.
constexpr double kFitLimit = 55;
constexpr double kPageLimit = 56;
constexpr double kMinPageWidth = 12;
constexpr double kMinPageHeight = 9;
constexpr double kMargin = 0.5;

// A zero vector comes back unchanged, which avoids a division by zero.
DxfVec Normalised(const DxfVec& v) {
    const double l = DxfVecLength(v);
    return l == 0 ? v : DxfVec{v.x / l, v.y / l, v.z / l};
}

DxfVec Cross(const DxfVec& a, const DxfVec& b) {
    return DxfVec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const DxfVec& a, const DxfVec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The depth of a point seen from the eye along the transformed direction.
double Depth(const DxfVec& q) {
    const DxfImportContext& dxf = TheDxfImport();
    // Both the direction and q are in view coordinates here, so q must already have been
    // multiplied by dxf.view.
    const DxfVec n = DxfMatVec(dxf.view, dxf.viewDirection);
    const double length = DxfVecLength(n);
    if (length == 0)
        return 0;
    const double ne = Dot(n, dxf.eye);
    double d = (Dot(n, q) - ne) / length;
    // The flip depends only on the eye, so it is the same for each point of a view and depths stay
    // comparable. With an identity view, direction (0,0,2) and target at the origin, the eye is
    // (0,0,2), ne is 4 and the origin has depth (0 - 4) / 2 = -2.
    if (ne < 0)
        d = -d;
    return d;
}

// Scales the point about the eye by target depth over own depth, so points in the target plane
// stay where they are. With the eye at (0,0,2) and target depth -2, the point (1,0,1) has depth
// -1, giving f = 2 and the result (2,0,0).
DxfVec Project(const DxfVec& p) {
    const DxfImportContext& dxf = TheDxfImport();
    const double a = Depth(p);
    const double c = dxf.targetDepth;
    // The product is positive only if point and target lie on the same side of the eye. Written as
    // a negation, the test also refuses NaN and a depth of 0, which f would divide by.
    if (!(a * c > 0))
        Raise(kDxfErrBehindEye);
    const double f = c / a;
    return DxfVec{p.x * f + dxf.eye.x * (1 - f), p.y * f + dxf.eye.y * (1 - f), p.z * f + dxf.eye.z * (1 - f)};
}

}  // namespace dxfgeometry_detail

double DxfVecLength(const DxfVec& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Matrices are stored row by row and multiply a column vector; the builders of matrices below rely
// on this layout.
DxfVec DxfMatVec(const DxfMat& m, const DxfVec& v) {
    return DxfVec{m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
                  m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

DxfMat DxfTranspose(const DxfMat& m) {
    DxfMat t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.m[r * 3 + c] = m.m[c * 3 + r];
    return t;
}

// Builds the matrix from object to world coordinates, with the object axes as its columns. The
// caller passes the length of the extrusion; 0 gives the default matrix. For (0,0,-1) the axes are
// (-1,0,0) and (0,1,0), so the object point (5,2,0) lands at (-5,2,0).
DxfMat DxfArbitraryAxis(const DxfVec& extrusion, double length) {
    using namespace dxfgeometry_detail;
    if (length == 0)
        return DxfMat{};
    const DxfVec n{extrusion.x / length, extrusion.y / length, extrusion.z / length};
    constexpr double kNear = 1.0 / 64.0;
    // The x axis is world Z cross n, or world Y cross n when n is so close to Z that the first
    // product would nearly vanish.
    const DxfVec ax = std::fabs(n.x) >= kNear || std::fabs(n.y) >= kNear ? Normalised(DxfVec{-n.y, n.x, 0})
                                                                        : Normalised(DxfVec{n.z, 0, -n.x});
    const DxfVec ay = Normalised(Cross(n, ax));
    DxfMat m;
    m.m[0] = ax.x, m.m[1] = ay.x, m.m[2] = n.x;
    m.m[3] = ax.y, m.m[4] = ay.y, m.m[5] = n.y;
    m.m[6] = ax.z, m.m[7] = ay.z, m.m[8] = n.z;
    return m;
}

// Scales first, then rotates about Z: with 90 degrees and sx = 2, (1,0,0) becomes (0,2,0).
DxfMat DxfRotScaleMatrix(double degrees, double sx, double sy, double sz) {
    const double r = degrees * kDxfRadiansPerDegree;
    const double c = std::cos(r), s = std::sin(r);
    DxfMat m;
    m.m[0] = c * sx, m.m[1] = -s * sy, m.m[2] = 0;
    m.m[3] = s * sx, m.m[4] = c * sy, m.m[5] = 0;
    m.m[6] = 0, m.m[7] = 0, m.m[8] = sz;
    return m;
}

// The rows are the page's right, up and towards-the-viewer axes, so d must have length 1. A
// direction along Z leaves no heading to divide by and returns the default matrix, which ignores
// the twist; DxfSetupView handles that case itself.
DxfMat DxfViewMatrix(const DxfVec& d, double twistDegrees) {
    const double g = std::sqrt(d.x * d.x + d.y * d.y);
    DxfMat m;
    if (g == 0)
        return m;
    const double cp = d.x / g, sp = d.y / g;
    const double r = cp * sp * (d.z - 1);
    const double t = cp * cp * d.z + sp * sp;
    const double s = sp * sp * d.z + cp * cp;
    // For a unit d these products reduce to (-sp, cp, 0) and (-cp * d.z, -sp * d.z, g). Seen from
    // (1,0,0), world Y therefore points right and world Z up.
    const double x1[3] = {cp * r - t * sp, cp * s - r * sp, 0};
    const double y1[3] = {-r * sp - cp * t, -sp * s - cp * r, g};
    const double tw = twistDegrees * kDxfRadiansPerDegree;
    const double ct = std::cos(tw), st = std::sin(tw);
    for (int i = 0; i < 3; ++i) {
        m.m[i] = ct * x1[i] - st * y1[i];
        m.m[3 + i] = ct * y1[i] + st * x1[i];
    }
    m.m[6] = d.x, m.m[7] = d.y, m.m[8] = d.z;
    return m;
}

Fixed DxfToFixed(double v) {
    // NaN has to be caught first, because clamp would let it through to the conversion.
    if (std::isnan(v))
        return 0;
    return DoubleToFixed(std::clamp(v, -32767.0, 32767.0));
}

Fixed DxfUnitsToFixed(double inches) {
    // Far beyond the largest page: held there, so that the sums and
    // differences the builders form stay within 16.16.
    const double points = inches * 72.0;
    if (std::isnan(points))
        return 0;
    return DoubleToFixed(std::clamp(points, -kDxfFarthestPoint, kDxfFarthestPoint));
}

// Takes a point from the innermost block to the page; each output pointer may be null. With a
// central projection it raises kDxfErrBehindEye for a point that cannot be projected, after world
// has been stored.
void DxfToPage(DxfVec p, DxfVec* world, double* inchX, double* inchY, DxfPagePoint* page) {
    using namespace dxfgeometry_detail;
    const DxfImportContext& dxf = TheDxfImport();
    // The last insert is applied first, working outwards. With block base (1,0,0), scale 2 and
    // insertion point (10,0,0), the point (3,0,0) goes to 2, then 4, then 14 on x before the
    // insert's own object matrix turns it.
    for (auto it = dxf.inserts.rbegin(); it != dxf.inserts.rend(); ++it) {
        const DxfInsertRec& insert = **it;
        if (insert.block) {
            p.x -= insert.block->base.x;
            p.y -= insert.block->base.y;
            p.z -= insert.block->base.z;
        }
        p = DxfMatVec(insert.rotScale, p);
        p.x += insert.at.x;
        p.y += insert.at.y;
        p.z += insert.at.z;
        p = DxfMatVec(insert.object, p);
    }
    if (world)
        *world = p;
    p = DxfMatVec(dxf.view, p);
    if (dxf.viewMode != 0)
        p = Project(p);
    const double x = dxf.fitScale * p.x + dxf.offsetX;
    const double y = dxf.fitScale * p.y + dxf.offsetY;
    if (inchX)
        *inchX = x;
    if (inchY)
        *inchY = y;
    if (page)
        *page = DxfPagePoint{DxfUnitsToFixed(x), DxfUnitsToFixed(y)};
}

DxfPagePoint DxfObjectToPage(const DxfVec& p) {
    DxfPagePoint out;
    DxfToPage(DxfMatVec(TheDxfImport().object, p), nullptr, nullptr, nullptr, &out);
    return out;
}

// Measures how far the thickness moves a point on the page. The offset is filled in even when the
// result is false, using a thickness of 1 in place of 0.
bool DxfThicknessOffset(const DxfHead& head, const DxfVec& world, DxfPagePoint* offset) {
    const double t = head.attr.thickness == 0 ? 1 : head.attr.thickness;
    DxfVec moved = world;
    if (head.extrusionLength != 0) {
        // Dividing by the length makes t a true distance: thickness 3 along (0,0,2) gives f = 1.5
        // and a move of 3 on z.
        const double f = t / head.extrusionLength;
        moved.x += f * head.extrusion.x;
        moved.y += f * head.extrusion.y;
        moved.z += f * head.extrusion.z;
    } else {
        moved.z += t;
    }
    DxfPagePoint a, b;
    DxfToPage(world, nullptr, nullptr, nullptr, &a);
    DxfToPage(moved, nullptr, nullptr, nullptr, &b);
    offset->x = b.x - a.x;
    offset->y = b.y - a.y;
    return head.attr.thickness != 0 && (offset->x != 0 || offset->y != 0);
}

void DxfSetupView(const DxfVec& direction, const DxfVec& target, double twist, int16_t mode) {
    using namespace dxfgeometry_detail;
    DxfImportContext& dxf = TheDxfImport();
    // The arguments are taken only while the mode is 0. Otherwise the call counts the mode down
    // and rebuilds the matrix from the stored view.
    if (dxf.viewMode == 0) {
        dxf.viewDirection = direction;
        dxf.viewTarget = target;
        dxf.viewTwist = twist;
        dxf.viewMode = mode;
    } else {
        --dxf.viewMode;
    }
    const DxfVec& d = dxf.viewDirection;
    // A zero direction gives no eye position, and Depth could not divide by its length, so the
    // projection is switched off.
    if (DxfVecLength(d) == 0)
        dxf.viewMode = 0;
    // Only the matrix gets the unit direction; the eye below uses the full one, whose length is
    // the viewing distance.
    if (d.x != 0 || d.y != 0)
        dxf.view = DxfViewMatrix(Normalised(d), dxf.viewTwist);
    else if (dxf.viewTwist != 0)
        dxf.view = DxfRotScaleMatrix(dxf.viewTwist, 1, 1, 1);
    else
        dxf.view = DxfMat{};
    if (dxf.viewMode != 0) {
        const DxfVec t = DxfMatVec(dxf.view, dxf.viewTarget);
        const DxfVec n = DxfMatVec(dxf.view, dxf.viewDirection);
        dxf.eye = DxfVec{t.x + n.x, t.y + n.y, t.z + n.z};
        // Depth reads dxf.view and dxf.eye, so both must be set before this call.
        dxf.targetDepth = Depth(t);
    }
}

// Uses the view matrix, mode and eye, so DxfSetupView has to run before it for a drawing with its
// own view.
void DxfFitPage() {
    using namespace dxfgeometry_detail;
    DxfImportContext& dxf = TheDxfImport();
    const DxfVec& lo = dxf.header.extMin;
    const DxfVec& hi = dxf.header.extMax;
    // Extents whose lower corner lies above the upper one were never set
    // (writers leave them at +1e20 and -1e20): the default page.
    const bool unset = lo.x > hi.x || lo.y > hi.y || lo.z > hi.z;
    double xmin = HUGE_VAL, xmax = -HUGE_VAL, ymin = HUGE_VAL, ymax = -HUGE_VAL;
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of the index pick the corner: 5 is binary 101, hence upper x, lower y, upper z.
        DxfVec p{corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z};
        p = DxfMatVec(dxf.view, p);
        if (dxf.viewMode != 0) {
            try {
                p = Project(p);
            } catch (const ExceptionRec& e) {
                if (e.code() != kDxfErrBehindEye)
                    throw;
                // Corners that cannot be projected are left out of the fit. If none remain, the
                // width is minus infinity and the default page is used.
                continue;
            }
        }
        xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    }
    const double w = xmax - xmin, h = ymax - ymin;
    double width = kMinPageWidth, height = kMinPageHeight;
    dxf.fitScale = 1;
    dxf.offsetX = dxf.offsetY = 0;
    if (!unset && std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) {
        // One factor serves both directions to keep proportions: 110 by 40 inches gives k = 0.5
        // and 55 by 20.
        const double k = w > kFitLimit || h > kFitLimit ? kFitLimit / std::max(w, h) : 1;
        dxf.fitScale = k;
        // Moves the drawing only if it would leave the page: a minimum of -2 shifts by 2.5, a
        // maximum of 60 by -4.5, to end at 55.5. As the scaled extent is at most 55, the second
        // shift keeps the lower margin too.
        const auto offset = [](double kmin, double kmax) {
            if (kmin < 0)
                return kMargin - kmin;
            if (kmax > kPageLimit)
                return kPageLimit - kmax - kMargin;
            return 0.0;
        };
        dxf.offsetX = offset(k * xmin, k * xmax);
        dxf.offsetY = offset(k * ymin, k * ymax);
        const auto extent = [](double end) { return end > kFitLimit + kMargin ? kPageLimit : end + kMargin; };
        width = extent(k * xmax + dxf.offsetX);
        height = extent(k * ymax + dxf.offsetY);
        if (width > kMinPageWidth || height > kMinPageHeight) {
            // Widens the short side so that neither exceeds 4/3 of the other: 40 by 10 becomes 40
            // by 30.
            if (width > height * 4 / 3)
                height = width * 0.75;
            if (height > width * 4 / 3)
                width = height * 0.75;
            width = std::max(width, kMinPageWidth);
            height = std::max(height, kMinPageHeight);
        } else {
            width = kMinPageWidth;
            height = kMinPageHeight;
        }
    }
    if (dxf.dbif)
        dxf.dbif->SetPageSize(DxfUnitsToFixed(width), DxfUnitsToFixed(height));
}

}  // namespace iw
