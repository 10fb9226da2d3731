/*
 * Turns a perspective grid's page-relative settings into line starting points, draws the lines and
 * snaps points to their crossings. GetGeometry places the settings on a page as a PageGridRec, and
 * EnsureGridLineCache rebuilds the one shared GridLineCache whenever that record differs from the
 * cached one. Draw and Snap both read the cached lists, so a point snaps to the same lines that
 * are drawn. Build makes the floor before the walls, because wall feet are normally found from
 * floor lines. The functions at the end pick names not yet used in a list of grids.
 */
#include "Core/Db/PerspectiveGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Resources/AppResources.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"

namespace iw {

IW_REGISTER_CLASS(PerspectiveGrid);

namespace perspgrid_detail {

// One row of red, green and blue for each part, in the order Draw uses: row 0 the left wall, row 1
// the right wall, row 2 the floor, horizon and third vanishing point marker.
constexpr uint16_t kDefaultColors[3][3] = {{12240, 40545, 27030}, {34425, 65535, 33915}, {54570, 58905, 56865}};
// Keeps walked coordinates inside the signed 16.16 range, which ends just below 32768, so the
// casts back to Fixed cannot wrap.
constexpr Fixed kWalkLimit = 32000 * kFixedOne;
// Walks never take more steps than this (a damaged grid cannot loop).
constexpr int32_t kMaxSteps = 20000;
// In points: IntersectLines treats a crossing this far out on either axis as no crossing.
constexpr double kFarAway = 17000.0;

double D(Fixed v) {
    return FixedToDouble(v);
}

// The minimum spacing of foreshortened lines: an eighth of a cell, at most
// 6 points.
Fixed MinSpacing(Fixed cell) {
    return std::min(FixedMul(cell, 8192), 6 * kFixedOne);
}

// Only ever grows the rectangle, so the order of calls does not matter.
void Include(FixedRect& r, FixedPoint p) {
    r.x0 = std::min(r.x0, p.x);
    r.y0 = std::min(r.y0, p.y);
    r.x1 = std::max(r.x1, p.x);
    r.y1 = std::max(r.y1, p.y);
}

Fixed Abs(Fixed v) {
    return v < 0 ? -v : v;
}

// Feet along the ground line, stepping a cell at a time from the start
// towards the left, then towards the right.
std::vector<FixedPoint> GroundLineFeet(const PageGridRec& g, FixedPoint v, bool centred) {
    std::vector<FixedPoint> out;
    const Fixed cell = g.cell;
    if (cell <= 0)
        return out;
    // A 36 point cell gives 4.5 points; a 72 point cell would give 9 and is held at 6.
    const Fixed f = MinSpacing(cell);
    // With two or more vanishing points both floor families start midway between the first two, so
    // they share the same feet on the ground line. The sum is taken in 64 bits because two Fixed
    // values can overflow 32.
    const Fixed start = centred ? static_cast<Fixed>((static_cast<int64_t>(g.vp1.x) + g.vp2.x) / 2) : v.x;
    const Fixed towardsHorizon = g.horizonY >= g.groundY ? f : -f;
    for (int side = 0; side < 2; ++side) {
        const Fixed edge = side == 0 ? g.bounds.x0 : g.bounds.x1;
        const Fixed step = side == 0 ? -cell : cell;
        // The right-hand walk begins one cell on, so the start itself is listed once. The position
        // is 64 bits wide so that a step past the limit is seen by the test below instead of
        // wrapping.
        int64_t x = side == 0 ? start : static_cast<int64_t>(start) + cell;
        bool crossed = false;
        Fixed lastY = 0;
        for (int32_t n = 0; n < kMaxSteps; ++n, x += step) {
            if (x < -kWalkLimit || x >= kWalkLimit)
                break;
            const bool inside = side == 0 ? x >= edge : x <= edge;
            if (inside) {
                out.push_back({static_cast<Fixed>(x), g.groundY});
                continue;
            }
            // The foot is off the side of the bounds, so its line to the vanishing point is picked
            // up where it enters, on the edge itself.
            const Fixed y = LineYAtX({static_cast<Fixed>(x), g.groundY}, v, edge);
            // Successive entry points crowd together towards the horizon; the walk ends once they
            // are closer than the minimum spacing.
            if (crossed && Abs(y - lastY) < f)
                break;
            out.push_back({edge, y});
            crossed = true;
            lastY = y;
        }
        if (!crossed || f <= 0)
            continue;
        // The rest of the edge up to the horizon is filled at even spacing. The horizon itself is
        // left out, since a line starting there would lie on it.
        int64_t y = static_cast<int64_t>(lastY) + towardsHorizon;
        for (int32_t n = 0; n < kMaxSteps; ++n, y += towardsHorizon) {
            if (towardsHorizon > 0 ? y >= g.horizonY : y <= g.horizonY)
                break;
            out.push_back({edge, static_cast<Fixed>(y)});
        }
    }
    return out;
}

// Starts of a wall's converging lines, up the vertical through the foot.
std::vector<FixedPoint> WallLineStarts(const PageGridRec& g, FixedPoint foot, FixedPoint v) {
    std::vector<FixedPoint> out;
    if (g.cell <= 0)
        return out;
    const Fixed f = MinSpacing(g.cell);
    // The wall rises from the ground towards VP3's height, which may be on either side of the
    // ground line.
    const bool down = g.vp3.y < g.groundY;
    const Fixed step = down ? -g.cell : g.cell;
    const Fixed top = g.vp3.y;
    // V beyond VP3's height: the lines never reach that height before V.
    const bool beyond = down ? v.y < top : v.y > top;
    bool moved = false;
    Fixed lastX = foot.x;
    int64_t y = foot.y;
    for (int32_t n = 0; n < kMaxSteps; ++n, y += step) {
        if (y > kWalkLimit || y < -kWalkLimit)
            break;
        const bool inside = y >= g.bounds.y0 && y <= g.bounds.y1;
        if (inside) {
            out.push_back({foot.x, static_cast<Fixed>(y)});
            continue;
        }
        if (beyond)
            break;
        // Past the bounds, the start moves to where the line to the vanishing point crosses VP3's
        // height, the wall's top edge.
        const Fixed x = LineXAtY({foot.x, static_cast<Fixed>(y)}, v, top);
        if (moved && Abs(x - lastX) < f)
            break;
        out.push_back({x, top});
        moved = true;
        lastX = x;
    }
    if (!moved || f <= 0)
        return out;
    // As on the ground line, the remaining gap is filled evenly, here along the top edge and
    // stopping short of the vanishing point's x.
    const Fixed along = v.x >= lastX ? f : -f;
    int64_t x = static_cast<int64_t>(lastX) + along;
    for (int32_t n = 0; n < kMaxSteps; ++n, x += along) {
        if (along > 0 ? x >= v.x : x <= v.x)
            break;
        out.push_back({static_cast<Fixed>(x), top});
    }
    return out;
}

// The intersections of the lines from each point to va with the line from
// the foot to vb, inside the box they span; the foot first.
std::vector<FixedPoint> ProjectFeetOnLine(const std::vector<FixedPoint>& points, FixedPoint va, FixedPoint foot,
                                          FixedPoint vb) {
    std::vector<FixedPoint> out{foot};
    // Lines are intersected as if endless, so a hit may fall behind the foot or past vb; this box
    // drops those.
    FixedRect region{std::min(foot.x, vb.x), std::min(foot.y, vb.y), std::max(foot.x, vb.x), std::max(foot.y, vb.y)};
    for (const FixedPoint& p : points) {
        FixedPoint hit;
        if (!IntersectLines(p, va, foot, vb, &hit))
            continue;
        if (FixedRectContains(region, hit.x, hit.y))
            out.push_back(hit);
    }
    return out;
}

// Foreshortened points from the foot towards v, spaced by height and then placed on the slanted
// line. When foot and v are at the same height the series is empty, and only v itself can be
// returned, if include is set.
std::vector<FixedPoint> SeriesAlongLine(Fixed cell, FixedPoint foot, FixedPoint v, bool include) {
    std::vector<FixedPoint> out;
    for (Fixed y : PerspectiveSeries(cell, foot.y, v.y))
        out.push_back({LineXAtY(foot, v, y), y});
    if (include)
        out.push_back(v);
    return out;
}

// The sign tells on which side of the line a to b the point p lies; zero means on it. Doubles are
// used because products of page coordinates do not fit in a Fixed.
double Cross(FixedPoint a, FixedPoint b, FixedPoint p) {
    return (D(b.x) - D(a.x)) * (D(p.y) - D(a.y)) - (D(b.y) - D(a.y)) * (D(p.x) - D(a.x));
}

// A point on the line counts as being on both sides, so region borders belong to the region.
bool SameSide(FixedPoint a, FixedPoint b, FixedPoint p, FixedPoint q) {
    const double s = Cross(a, b, p);
    const double t = Cross(a, b, q);
    return (s >= 0 && t >= 0) || (s <= 0 && t <= 0);
}

double SegmentDistance(FixedPoint a, FixedPoint b, FixedPoint p) {
    const double dx = D(b.x) - D(a.x);
    const double dy = D(b.y) - D(a.y);
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((D(p.x) - D(a.x)) * dx + (D(p.y) - D(a.y)) * dy) / len2 : 0.0;
    // Clamping keeps the nearest point on the segment: beyond an end, the distance is to that end.
    // A segment of zero length has t at 0 and measures to a.
    t = std::clamp(t, 0.0, 1.0);
    const double ex = D(a.x) + t * dx - D(p.x);
    const double ey = D(a.y) + t * dy - D(p.y);
    return std::sqrt(ex * ex + ey * ey);
}

// Index of the line (start to v) nearest the point, stopping at the first
// one within the tolerance; -1 for none. dist receives its distance.
int32_t NearestConverging(const std::vector<FixedPoint>& starts, FixedPoint v, FixedPoint p, double tolerance,
                          double* dist) {
    int32_t best = -1;
    double bestD = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const double d = SegmentDistance(starts[i], v, p);
        if (best < 0 || d < bestD) {
            best = static_cast<int32_t>(i);
            bestD = d;
        }
        // The first line within tolerance wins even if a later one is nearer, so near a vanishing
        // point, where lines crowd, the list order decides.
        if (d < tolerance)
            break;
    }
    *dist = bestD;
    return best;
}

// inside tells that the point lies in the part and a crossing was found; near that one of the two
// nearest lines is within tolerance. point is meaningful only when inside is set.
struct SnapResult {
    bool inside = false;
    bool near = false;
    FixedPoint point{};
};

SnapResult SnapWall(const PageGridRec& g, const std::vector<FixedPoint>& lines, const std::vector<FixedPoint>& feet,
                    FixedPoint foot, FixedPoint v, FixedPoint p, double tolerance) {
    SnapResult r;
    // Build leaves the lists of a part it was not asked for empty, so such a wall takes no snaps.
    if (lines.empty() || feet.empty())
        return r;
    const bool three = g.count >= 3;
    FixedRect box{std::min(foot.x, v.x), std::min(foot.y, v.y), std::max(foot.x, v.x), std::max(foot.y, v.y)};
    Include(box, {foot.x, g.vp3.y});
    if (three)
        Include(box, g.vp3);
    if (!FixedRectContains(box, p.x, p.y))
        return r;
    // The box also covers the area on the wrong side of the wall's base line, from foot to v. The
    // point must be on the same side of it as the wall's top at the same x.
    if (!SameSide(foot, v, p, {p.x, g.vp3.y}))
        return r;
    // With three vanishing points the wall is the triangle foot, v and VP3; these two tests check
    // its other two sides.
    if (three && !(SameSide(foot, g.vp3, p, v) && SameSide(g.vp3, v, p, foot)))
        return r;
    r.inside = true;
    double dConv = 0;
    const int32_t conv = NearestConverging(lines, v, p, tolerance, &dConv);
    int32_t vert = -1;
    double dVert = 0;
    for (size_t i = 0; i < feet.size(); ++i) {
        // Uprights are truly vertical with fewer than three vanishing points, so the horizontal
        // distance is enough; otherwise they lean towards VP3.
        const double d = three ? SegmentDistance(feet[i], g.vp3, p) : std::fabs(D(p.x) - D(feet[i].x));
        if (vert < 0 || d < dVert) {
            vert = static_cast<int32_t>(i);
            dVert = d;
        }
        if (d < tolerance)
            break;
    }
    if (conv < 0 || vert < 0)
        return r;
    // Being close to either line is enough, although the snapped point is the crossing of both.
    r.near = dConv <= tolerance || dVert <= tolerance;
    const FixedPoint top = three ? g.vp3 : FixedPoint{feet[vert].x, g.vp3.y};
    // A vertical upright has a known x, so the height is read off the converging line directly.
    // Only a leaning upright needs the general intersection, which can fail.
    if (top.x == feet[vert].x) {
        r.point = {feet[vert].x, LineYAtX(lines[conv], v, feet[vert].x)};
        return r;
    }
    if (!IntersectLines(lines[conv], v, feet[vert], top, &r.point))
        r.inside = false;
    return r;
}

// Covers the band between ground line and horizon across the bounds, whichever of the two is
// higher.
SnapResult SnapFloor(const PageGridRec& g, const GridLineCache& c, FixedPoint p, double tolerance) {
    SnapResult r;
    const Fixed lo = std::min(g.groundY, g.horizonY);
    const Fixed hi = std::max(g.groundY, g.horizonY);
    if (p.x < g.bounds.x0 || p.x > g.bounds.x1 || p.y < lo || p.y > hi || c.floorA.empty() || c.floorB.empty())
        return r;
    r.inside = true;
    double dB = 0;
    const int32_t b = NearestConverging(c.floorB, g.vp1, p, tolerance, &dB);
    // With one vanishing point floorA holds the left ends of horizontal lines, so it is compared
    // by height alone; with more, its lines converge on VP2.
    if (g.count <= 1) {
        int32_t a = -1;
        double dA = 0;
        for (size_t i = 0; i < c.floorA.size(); ++i) {
            const double d = std::fabs(D(p.y) - D(c.floorA[i].y));
            if (a < 0 || d < dA) {
                a = static_cast<int32_t>(i);
                dA = d;
            }
            if (d < tolerance)
                break;
        }
        r.near = dA <= tolerance || dB <= tolerance;
        r.point = {LineXAtY(c.floorB[b], g.vp1, c.floorA[a].y), c.floorA[a].y};
        return r;
    }
    double dA = 0;
    const int32_t a = NearestConverging(c.floorA, g.vp2, p, tolerance, &dA);
    r.near = dA <= tolerance || dB <= tolerance;
    if (!IntersectLines(c.floorA[a], g.vp2, c.floorB[b], g.vp1, &r.point))
        r.inside = false;
    return r;
}

// Holds the lines of one grid on one page at a time; null until EnsureGridLineCache fills it and
// again after FreeGridLineCache.
std::unique_ptr<GridLineCache>& TheGridLineCache() {
    static std::unique_ptr<GridLineCache> cache;
    return cache;
}

void Line(FixedPoint a, FixedPoint b) {
    PortNewPath();
    PortMoveTo(a.x, a.y);
    PortLineTo(b.x, b.y);
    PortStroke();
}

void FillMarker(const FixedPoint* points, int32_t n) {
    PortNewPath();
    PortMoveTo(points[0].x, points[0].y);
    for (int32_t i = 1; i < n; ++i)
        PortLineTo(points[i].x, points[i].y);
    PortClosePath();
    PortFill();
}

// The tip is exactly at p and the body extends m towards larger y, m / 2 to each side.
// GetDrawBounds allows for this size.
void Triangle(FixedPoint p, Fixed m) {
    const FixedPoint pts[3] = {p, {p.x + m / 2, p.y + m}, {p.x - m / 2, p.y + m}};
    FillMarker(pts, 3);
}

void Diamond(FixedPoint p, Fixed m) {
    const FixedPoint pts[4] = {p, {p.x + m / 2, p.y + m / 2}, {p.x, p.y + m}, {p.x - m / 2, p.y + m / 2}};
    FillMarker(pts, 4);
}

void SetPortColor(const uint16_t rgb[3]) {
    PortSetColor(rgb[0], rgb[1], rgb[2]);
}

void DrawWall(const PageGridRec& g, const std::vector<FixedPoint>& lines, const std::vector<FixedPoint>& feet,
              FixedPoint foot, FixedPoint v) {
    if (lines.empty() || feet.empty())
        return;
    const bool three = g.count >= 3;
    // The wall is seen edge on: its lines would all fall on one vertical, so a single line is
    // drawn.
    if (foot.x == v.x && (!three || g.vp3.x == foot.x)) {
        Line(foot, three ? g.vp3 : FixedPoint{foot.x, g.vp3.y});
        return;
    }
    for (const FixedPoint& s : lines)
        Line(s, v);
    for (const FixedPoint& f : feet)
        Line(f, three ? g.vp3 : FixedPoint{f.x, g.vp3.y});
}

}  // namespace perspgrid_detail

// --- PageGridRec

int32_t PageGridRec::VisibleParts() const {
    // Bit 1 is the left wall, 2 the right wall and 4 the floor, as GridLineCache::Build expects.
    int32_t mask = 0;
    if (!(flags & kGridFloorHidden))
        mask |= 4;
    if (!(flags & kGridLeftHidden))
        mask |= 1;
    if (!(flags & kGridRightHidden) && count >= 2)
        mask |= 2;
    // From two vanishing points up, wall feet are projected from floor lines, so a visible wall
    // needs the floor even when it is hidden. With only the left wall shown, the mask goes from 1
    // to 5.
    if (mask != 0 && count >= 2)
        mask |= 4;
    return mask;
}

// Compares what the cached lines depend on. The tolerance is not part of the record, so a change
// of zoom alone does not force a rebuild.
bool PageGridRec::SameAs(const PageGridRec& o) const {
    auto same = [](const FixedRect& a, const FixedRect& b) {
        return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
    };
    return count == o.count && flags == o.flags && cell == o.cell && vp1 == o.vp1 && vp2 == o.vp2 &&
           vp3 == o.vp3 && horizonY == o.horizonY && groundY == o.groundY && leftFoot == o.leftFoot &&
           rightFoot == o.rightFoot && same(bounds, o.bounds);
}

// --- PerspectiveGrid

PerspectiveGrid::PerspectiveGrid() {
    std::memcpy(colors_, perspgrid_detail::kDefaultColors, sizeof colors_);
}

// A field added to the class must be swapped here too, or it stays behind with the old object.
void PerspectiveGrid::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    auto& o = static_cast<PerspectiveGrid&>(other);
    std::swap(name_, o.name_);
    std::swap(count_, o.count_);
    std::swap(flags_, o.flags_);
    std::swap(cell_, o.cell_);
    std::swap(colors_, o.colors_);
    std::swap(vp1x, o.vp1x);
    std::swap(vp2x, o.vp2x);
    std::swap(vp3x, o.vp3x);
    std::swap(vp3y, o.vp3y);
    std::swap(horizon, o.horizon);
    std::swap(ground, o.ground);
    std::swap(leftFootX, o.leftFootX);
    std::swap(rightFootX, o.rightFootX);
}

void PerspectiveGrid::FileFields(NoteableStream& stream) {
    Fileable::FileFields(stream);
    // At most 259 characters and the NUL; a stored name without NUL in its
    // 260 bytes is refused (4).
    name_[kGridNameSize - 1] = 0;
    stream.CString(name_, kGridNameSize);
    // The order of these eleven shorts and the nine longs below is the stored layout. Colours pass
    // through as signed 16-bit values with their bits kept: 54570 is written as -10966 and cast
    // back on reading.
    int16_t words[11] = {count_, flags_};
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t k = 0; k < 3; ++k)
            words[2 + c * 3 + k] = static_cast<int16_t>(colors_[c][k]);
    stream.Shorts(11, words);
    Fixed values[9] = {vp1x, vp2x, vp3x, vp3y, horizon, ground, leftFootX, rightFootX, cell_};
    stream.Longs(9, values);
    // The arrays are copies of the fields, so after writing there is nothing to take back.
    if (!stream.IsReading())
        return;
    count_ = words[0];
    flags_ = words[1];
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t k = 0; k < 3; ++k)
            colors_[c][k] = static_cast<uint16_t>(words[2 + c * 3 + k]);
    vp1x = values[0];
    vp2x = values[1];
    vp3x = values[2];
    vp3y = values[3];
    horizon = values[4];
    ground = values[5];
    leftFootX = values[6];
    rightFootX = values[7];
    cell_ = values[8];
}

// Names longer than the buffer are cut, leaving room for the NUL that SameSettings and the stream
// rely on.
void PerspectiveGrid::SetName(const std::string& name) {
    const size_t n = std::min(name.size(), static_cast<size_t>(kGridNameSize - 1));
    std::memcpy(name_, name.data(), n);
    name_[n] = 0;
}

void PerspectiveGrid::SetColor(int32_t which, const uint16_t rgb[3]) {
    if (which < 0 || which > 2)
        return;
    std::copy(rgb, rgb + 3, colors_[which]);
}

// Stored positions are offsets from the page's x0, y0 corner, so the same grid can be laid on
// pages of different origin. Both first vanishing points sit on the horizon and both feet on the
// ground line.
void PerspectiveGrid::GetGeometry(const FixedRect& page, PageGridRec* out) const {
    using perspgrid_detail::Include;
    PageGridRec& g = *out;
    g.count = count_;
    g.flags = flags_;
    g.cell = cell_;
    g.horizonY = page.y0 + horizon;
    g.groundY = page.y0 + ground;
    g.vp1 = {page.x0 + vp1x, g.horizonY};
    g.vp2 = {page.x0 + vp2x, g.horizonY};
    g.vp3 = {page.x0 + vp3x, page.y0 + vp3y};
    g.leftFoot = {page.x0 + leftFootX, g.groundY};
    g.rightFoot = {page.x0 + rightFootX, g.groundY};
    g.bounds = page;
    Include(g.bounds, g.vp1);
    Include(g.bounds, g.leftFoot);
    Include(g.bounds, g.vp3);
    if (count_ >= 2) {
        Include(g.bounds, g.vp2);
        Include(g.bounds, g.rightFoot);
    }
    // On the side where the walls rise, the bounds end exactly at VP3's height, even if the page
    // goes further. With the ground at 0, a page 800 high and VP3 at 760, y1 becomes 760.
    if (g.vp3.y < g.groundY)
        g.bounds.y0 = g.vp3.y;
    else
        g.bounds.y1 = g.vp3.y;
    // The extra point puts the vanishing points strictly inside the sides, so a line from outside
    // crosses the edge before it reaches its vanishing point.
    g.bounds.x0 -= kFixedOne;
    g.bounds.x1 += kFixedOne;
}

void PerspectiveGrid::GetDrawBounds(const FixedRect& page, Fixed margin, FixedRect* out) const {
    PageGridRec g;
    GetGeometry(page, &g);
    FixedRect r = g.bounds;
    // The bounds were cut at VP3's height, and the horizon may lie beyond that; VP1 brings it back
    // in. VP2 shares its height.
    perspgrid_detail::Include(r, g.vp1);
    // The same factor as the marker size in Draw, so markers at the outermost points still fit
    // when margin is the pixel size.
    const Fixed m = 8 * margin;
    *out = FixedRect{r.x0 - m, r.y0 - m, r.x1 + m, r.y1 + m};
}

// Leaves positions out; SameFields adds them. A null other compares as different.
bool PerspectiveGrid::SameSettings(const PerspectiveGrid* other) const {
    return other && std::strcmp(name_, other->name_) == 0 && flags_ == other->flags_ && count_ == other->count_ &&
           cell_ == other->cell_ && std::memcmp(colors_, other->colors_, sizeof colors_) == 0;
}

bool PerspectiveGrid::SameFields(const PerspectiveGrid* other) const {
    return SameSettings(other) && vp1x == other->vp1x && vp2x == other->vp2x && vp3x == other->vp3x &&
           vp3y == other->vp3y && horizon == other->horizon && ground == other->ground &&
           leftFootX == other->leftFootX && rightFootX == other->rightFootX;
}

// Draws nothing on an empty or inverted page. The cache filled here is the one Snap uses later,
// with one pixel of this view as its tolerance.
void PerspectiveGrid::Draw(DrawInfo& context, const FixedRect& page) const {
    using namespace perspgrid_detail;
    if (page.x0 >= page.x1 || page.y0 >= page.y1)
        return;
    PortSaver saver;
    PageGridRec g;
    GetGeometry(page, &g);
    const Fixed m = 8 * context.pixelSize;
    // Floor colour: the horizon, then the floor lines.
    SetPortColor(colors_[2]);
    Line({g.bounds.x0, g.horizonY}, {g.bounds.x1, g.horizonY});
    GridLineCache& cache = EnsureGridLineCache(g, context.pixelSize);
    // The flag is tested again because the cache can hold floor lines that were built only for the
    // walls. With the horizon on the ground line the floor has no depth to draw.
    if (!(g.flags & kGridFloorHidden) && g.horizonY != g.groundY) {
        if (g.count > 1) {
            for (const FixedPoint& p : cache.floorB)
                Line(p, g.vp1);
            for (const FixedPoint& p : cache.floorA)
                Line(p, g.vp2);
            Line({g.bounds.x0, g.groundY}, {g.bounds.x1, g.groundY});
        } else {
            for (const FixedPoint& p : cache.floorA)
                Line(p, {g.bounds.x1, p.y});
            for (const FixedPoint& p : cache.floorB)
                Line(p, g.vp1);
        }
    }
    // The marker's shape shows whether VP3 is a real vanishing point, a triangle, or just the
    // height of the walls, a diamond.
    if (g.count >= 3)
        Triangle(g.vp3, m);
    else
        Diamond(g.vp3, m);
    if (!(g.flags & kGridLeftHidden)) {
        SetPortColor(colors_[0]);
        DrawWall(g, cache.leftLines, cache.leftFeet, g.leftFoot, g.vp1);
        Triangle(g.vp1, m);
    }
    if (!(g.flags & kGridRightHidden) && g.count >= 2) {
        SetPortColor(colors_[1]);
        DrawWall(g, cache.rightLines, cache.rightFeet, g.rightFoot, g.vp2);
        Triangle(g.vp2, m);
    }
}

PerspectiveGrid* NewPerspectiveGrid(const std::string& name, const FixedRect& page) {
    return NewObjectWith<PerspectiveGrid>([&](PerspectiveGrid& grid) {
        grid.SetName(name);
        const Fixed w = page.x1 - page.x0;
        const Fixed h = page.y1 - page.y0;
        grid.vp1x = w / 2;
        // 62259 is 0.95 in 16.16 and 21845 below is a third. A page 600 by 800 gets VP1 at x 300,
        // VP2 at about 570, VP3 at about (300, 760) and the horizon at about 267.
        grid.vp2x = FixedMul(w, 62259);
        grid.vp3x = w / 2;
        grid.vp3y = FixedMul(h, 62259);
        grid.horizon = FixedMul(h, 21845);
        grid.ground = 0;
        grid.leftFootX = 0;
        grid.rightFootX = w / 2;
    });
}

// --- Line geometry

Fixed LineXAtY(FixedPoint a, FixedPoint b, Fixed y) {
    // A level line has no single x for a height, so the first point's is returned, which also
    // avoids dividing by zero. Otherwise the line is extended past both points as needed.
    if (a.y == b.y)
        return a.x;
    const double x = perspgrid_detail::D(a.x) + (perspgrid_detail::D(y) - perspgrid_detail::D(a.y)) *
                                                     (perspgrid_detail::D(b.x) - perspgrid_detail::D(a.x)) /
                                                     (perspgrid_detail::D(b.y) - perspgrid_detail::D(a.y));
    return DoubleToFixed(x);
}

Fixed LineYAtX(FixedPoint a, FixedPoint b, Fixed x) {
    // The counterpart for a vertical line: the first point's y.
    if (a.x == b.x)
        return a.y;
    const double y = perspgrid_detail::D(a.y) + (perspgrid_detail::D(x) - perspgrid_detail::D(a.x)) *
                                                     (perspgrid_detail::D(b.y) - perspgrid_detail::D(a.y)) /
                                                     (perspgrid_detail::D(b.x) - perspgrid_detail::D(a.x));
    return DoubleToFixed(y);
}

// Treats both lines as endless and leaves out untouched on failure. For (0,0) to (10,10) and
// (0,10) to (10,0), den is -200 and t is -100 / -200 = 0.5, giving (5,5).
bool IntersectLines(FixedPoint a1, FixedPoint a2, FixedPoint b1, FixedPoint b2, FixedPoint* out) {
    using perspgrid_detail::D;
    const double ax = D(a2.x) - D(a1.x), ay = D(a2.y) - D(a1.y);
    const double bx = D(b2.x) - D(b1.x), by = D(b2.y) - D(b1.y);
    const double den = ax * by - ay * bx;
    // Parallel lines, or a pair of equal points, have no single crossing.
    if (den == 0.0)
        return false;
    const double t = ((D(b1.x) - D(a1.x)) * by - (D(b1.y) - D(a1.y)) * bx) / den;
    const double x = D(a1.x) + t * ax;
    const double y = D(a1.y) + t * ay;
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) >= perspgrid_detail::kFarAway ||
        std::fabs(y) >= perspgrid_detail::kFarAway)
        return false;
    out->x = DoubleToFixed(x);
    out->y = DoubleToFixed(y);
    return true;
}

// Positions from start towards limit of marks one cell apart in depth, the first being start
// itself; never past the limit. Equal start and limit, or a cell that is not positive, give an
// empty list.
std::vector<Fixed> PerspectiveSeries(Fixed cell, Fixed start, Fixed limit) {
    std::vector<Fixed> out;
    if (start == limit || cell <= 0)
        return out;
    out.reserve(50);
    const Fixed d = start < limit ? cell : -cell;
    const Fixed q = FixedDiv(kFixedOne, limit - start);
    const Fixed f = perspgrid_detail::MinSpacing(cell);
    out.push_back(start);
    for (int64_t k = 1; k < perspgrid_detail::kMaxSteps; ++k) {
        const int64_t t = k * d;
        if (t >= 32000LL * kFixedOne || t <= -32000LL * kFixedOne)
            break;
        const Fixed tf = static_cast<Fixed>(t);
        // Since d and q have the same sign, the divisor stays above 1 and the values close in on
        // the limit. From 0 to 100 with a cell of 25, they are about 20, 33.3, 42.9 and 50.
        const Fixed value = start + FixedDiv(tf, FixedMul(q, tf) + kFixedOne);
        // In the same example the spacing is 3.125; the eighth value, 66.7, is only about 3.0 past
        // 63.6, so the series stops there and even steps take over.
        if (perspgrid_detail::Abs(value - out.back()) < f)
            break;
        out.push_back(value);
    }
    // A cell of a few Fixed units rounds to a spacing of zero, and even steps would then never
    // advance.
    if (f <= 0)
        return out;
    const Fixed step = start < limit ? f : -f;
    for (int32_t n = 0; n < perspgrid_detail::kMaxSteps; ++n) {
        const int64_t next = static_cast<int64_t>(out.back()) + step;
        if (step > 0 ? next > limit : next < limit)
            break;
        out.push_back(static_cast<Fixed>(next));
    }
    return out;
}

// --- Line cache

void GridLineCache::Build(int32_t mask) {
    using namespace perspgrid_detail;
    const PageGridRec& g = geometry;
    floorA.clear();
    floorB.clear();
    leftLines.clear();
    leftFeet.clear();
    rightLines.clear();
    rightFeet.clear();
    // Must come before the walls, which read floorA and floorB.
    if (mask & 4) {
        if (g.count <= 1) {
            for (Fixed y : PerspectiveSeries(g.cell, g.groundY, g.horizonY))
                floorA.push_back({g.bounds.x0, y});
            floorB = GroundLineFeet(g, g.vp1, false);
        } else {
            floorA = GroundLineFeet(g, g.vp2, true);
            floorB = GroundLineFeet(g, g.vp1, true);
        }
    }
    if (mask & 1) {
        if (g.count <= 1) {
            // Uprights stand where the floor's horizontals meet the wall's base line. With the
            // floor hidden, the same heights are computed afresh from the series.
            if (!floorA.empty())
                for (const FixedPoint& a : floorA)
                    leftFeet.push_back({LineXAtY(g.leftFoot, g.vp1, a.y), a.y});
            else
                leftFeet = SeriesAlongLine(g.cell, g.leftFoot, g.vp1, false);
        } else {
            // The left wall's base runs to VP1, so the floor lines that cross it are those running
            // to VP2; the right wall uses the opposite family.
            leftFeet = ProjectFeetOnLine(floorA, g.vp2, g.leftFoot, g.vp1);
        }
        // With VP3 in use the horizontals start along the edge leaning towards it, VP3 included;
        // otherwise they start up the vertical at the foot.
        leftLines = g.count >= 3 ? SeriesAlongLine(g.cell, g.leftFoot, g.vp3, true)
                                 : WallLineStarts(g, g.leftFoot, g.vp1);
    }
    if (mask & 2) {
        rightFeet = ProjectFeetOnLine(floorB, g.vp1, g.rightFoot, g.vp2);
        rightLines = g.count >= 3 ? SeriesAlongLine(g.cell, g.rightFoot, g.vp3, true)
                                  : WallLineStarts(g, g.rightFoot, g.vp2);
    }
}

// Works in one of two ways. With near given it only reports whether a line is close, leaves the
// point alone and returns false; without it, the point moves to the nearest crossing and the
// result tells whether it did.
bool GridLineCache::Snap(FixedPoint* point, bool* near) const {
    using namespace perspgrid_detail;
    const double tol = D(tolerance);
    // Walls are tried before the floor, the left one first, so where parts overlap on the page the
    // wall takes the point.
    SnapResult r = SnapWall(geometry, leftLines, leftFeet, geometry.leftFoot, geometry.vp1, *point, tol);
    if (!r.inside && geometry.count >= 2)
        r = SnapWall(geometry, rightLines, rightFeet, geometry.rightFoot, geometry.vp2, *point, tol);
    if (!r.inside)
        r = SnapFloor(geometry, *this, *point, tol);
    // Both flags are needed: SnapWall and SnapFloor can leave near set when the two lines turn out
    // to have no usable crossing.
    if (near) {
        *near = r.inside && r.near;
        return false;
    }
    if (!r.inside)
        return false;
    *point = r.point;
    return true;
}

// The reference is to the shared cache: a call with another geometry replaces its contents, and
// FreeGridLineCache ends its life, so it should not be kept.
GridLineCache& EnsureGridLineCache(const PageGridRec& geometry, Fixed tolerance) {
    auto& cache = perspgrid_detail::TheGridLineCache();
    // The lines do not depend on the tolerance, so it is updated without rebuilding them.
    if (cache && cache->geometry.SameAs(geometry)) {
        cache->tolerance = tolerance;
        return *cache;
    }
    if (!cache)
        cache = std::make_unique<GridLineCache>();
    cache->geometry = geometry;
    cache->tolerance = tolerance;
    cache->Build(geometry.VisibleParts());
    return *cache;
}

void FreeGridLineCache() {
    perspgrid_detail::TheGridLineCache().reset();
}

// Null when no grid has been cached; unlike EnsureGridLineCache, it never builds anything.
GridLineCache* PeekGridLineCache() {
    return perspgrid_detail::TheGridLineCache().get();
}

// Needs both a visible grid and the document's own setting; no document means no snapping.
bool PerspectiveSnapEnabled(DocMan* document) {
    return document && document->PerspectiveGridShown() &&
           MStringIsYes(ObjectCast<MString>(document->GetValue("SnapToGrid")));
}

// --- Naming

namespace perspgrid_detail {

// A null list has no names taken, and entries of other classes are passed over.
bool NameTaken(MList* grids, const std::string& name) {
    for (int32_t i = 0; grids && i < grids->Count(); ++i)
        if (auto* g = ObjectCast<PerspectiveGrid>(grids->At(i)); g && name == g->GetName())
            return true;
    return false;
}

}  // namespace perspgrid_detail

std::string MakeNewGridName(MList* grids) {
    const std::string base = GetStandardFontName(stdname::kPerspectiveGridBase);
    // Takes the lowest free number: with 1 and 3 in use the new grid gets 2. A finite list always
    // leaves one free, so the loop ends.
    for (int32_t n = 1;; ++n) {
        std::string name = base + std::to_string(n);
        if (!perspgrid_detail::NameTaken(grids, name))
            return name;
    }
}

void MakeGridCopyName(PerspectiveGrid* copy, const PerspectiveGrid* source, MList* grids) {
    const std::string base = GetStandardFontName(12) + source->GetName();
    std::string name = base;
    // The first copy carries no number; if that name is in use, "(2)", "(3)" and so on are tried,
    // each added to the base and not to the previous attempt.
    for (int32_t n = 2; perspgrid_detail::NameTaken(grids, name); ++n)
        name = base + "(" + std::to_string(n) + ")";
    copy->SetName(name);
}

}  // namespace iw
