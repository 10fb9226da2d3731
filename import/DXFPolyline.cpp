// DXF polylines: POLYLINE with its VERTEX entities up to SEQEND, and the
// compact LWPOLYLINE; straight and bulge segments, B-spline fits, polygon
// meshes and polyface meshes.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/Db/DBIF.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "import/DXFImport.h"

namespace iw {

namespace dxfpolyline_detail {

// Stroke width used wherever a polyline has no width of its own: lines, mesh cells, polyface
// edges, and averages that come out zero or negative.
constexpr Fixed kOnePoint = kFixedOne;
constexpr uint16_t kClosed = 1, kCurveFit = 2, kSplineFit = 4, k3D = 8, kMesh = 16, kClosedN = 32, kPolyface = 64;
// The three limits below decide in Segments whether a bulge is drawn as an arc or as a straight
// side. The radius is compared in drawing units, before conversion to the page, and the sweep in
// degrees after DxfToFixed.
constexpr double kLeastBulge = 0.005;
constexpr double kLeastRadius = 0.013888888888888888;
constexpr Fixed kLeastSweep = 655;

// One VERTEX, which is either a point or, in a polyface mesh, a face. Flag 64 tells them apart
// there: with it position counts, without it face holds up to four numbers into the list of
// points, counted from 1, 0 for none and negative for a hidden edge.
struct VertexRec {
    DxfHead head;
    DxfVec position;
    double bulge = 0;
    uint16_t flags = 0;
    int16_t face[4] = {0, 0, 0, 0};
};

// Everything read from one polyline before anything is drawn. Flags are the file's raw bits until
// NormalizeFlags has run; ReadVertex and the Build functions expect the normalized ones.
struct PolylineRec {
    DxfHead head;
    Fixed startWidth = kOnePoint, endWidth = kOnePoint;
    int16_t m = 0, n = 0, mDensity = 0, nDensity = 0, curveType = 0;
    uint16_t flags = 0;
    bool compact = false;
    std::vector<VertexRec> vertices;
};

Fixed WidthOf(double v) {
    return DxfUnitsToFixed(v * TheDxfImport().fitScale);
}

// Settles contradictory type bits so that later code can test one bit at a time. Mesh and polyface
// together cancel out: 16 + 64 gives 0, a plain polyline. The spline bit survives on a mesh, or
// with curve type 5 or 6; flags 4 with curve type 0 gives 0, so the vertices are joined by plain
// segments.
uint16_t NormalizeFlags(uint16_t flags, int16_t curveType) {
    uint16_t kept = flags & (kCurveFit | k3D | kClosedN | 128 | kClosed);
    const bool polyface = (flags & kPolyface) != 0;
    const bool mesh = (flags & kMesh) != 0;
    if ((flags & kSplineFit) && !polyface && (mesh || curveType == 5 || curveType == 6))
        kept |= kSplineFit;
    if (mesh && !polyface)
        kept |= kMesh;
    if (polyface && !mesh)
        kept |= kPolyface;
    return kept;
}

// Reads one VERTEX; false when it is dropped.
bool ReadVertex(const PolylineRec& polyline, VertexRec* v) {
    DxfImportContext& dxf = TheDxfImport();
    v->head.lineTypeMode = kDxfLineTypeNamed;
    for (;;) {
        DxfNextPair();
        const int32_t code = dxf.code;
        if (code == 0)
            break;
        switch (code) {
        case 8: v->head.attr.layer = DxfFindLayer(dxf.value); break;
        case 10: v->position.x = dxf.number; break;
        case 20: v->position.y = dxf.number; break;
        case 30: v->position.z = dxf.number; break;
        case 39: v->head.attr.thickness = dxf.number; break;
        case 42: v->bulge = dxf.number; break;
        case 62: v->head.attr.color = DxfValue16(); break;
        case 70: v->flags = static_cast<uint16_t>(DxfValue16()); break;
        case 71:
        case 72:
        case 73:
        case 74: v->face[code - 71] = DxfValue16(); break;
        case 210: v->head.extrusion.x = dxf.number; break;
        case 220: v->head.extrusion.y = dxf.number; break;
        case 230: v->head.extrusion.z = dxf.number; break;
        default: break;
        }
    }
    const uint16_t p = polyline.flags, f = v->flags;
    // Only plane vertices that are neither spline control points (16) nor 3D points (32) can start
    // an arc.
    if ((p & k3D) || (f & (16 | 32)))
        v->bulge = 0;
    bool kept = true;
    if (p & kPolyface) {
        // Points of a polyface mesh carry 64 and 128, its faces 128 alone, so this one test admits
        // both.
        kept = (f & 128) != 0;
    } else if (p & kMesh) {
        // A smoothed mesh comes with both its control net (16) and its fitted points. One set is
        // kept, by the same splFrame test with which BuildMesh chooses between m by n and the
        // densities; if the two tests disagreed, the rows would be cut at the wrong places.
        kept = (f & 64) && !(f & 128);
        if (kept && (p & kSplineFit))
            kept = dxf.header.splFrame != 0 ? (f & 16) != 0 : (f & 16) == 0;
        else if (kept && (f & 8))
            kept = false;
    } else if (p & kSplineFit) {
        // The fitted points stored in the file are dropped and the control points kept, since the
        // curve is computed anew from these by ClosedCubic, OpenCubic or Quadratic.
        kept = !(f & (1 | 8 | 128));
    } else {
        // Flag 1, a vertex added by curve fitting, is not refused here: those vertices and their
        // bulges make up the fitted arcs.
        kept = !(f & (16 | 64 | 128));
    }
    if (kept)
        DXFResolveAttributes(&v->head.attr, kDxfLineTypeNamed);
    return kept;
}

DxfVec Mix(const DxfVec& a, const DxfVec& b, double t) {
    return DxfVec{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Takes the anchor and its two handles in object coordinates and converts each to the page.
// Callers pass type 0 for the ends of an open curve, with the unused handle on the anchor, and
// type 2 for joins, where the handles lie in line with the anchor.
void AppendPoint(int16_t type, const DxfVec& anchor, const DxfVec& in, const DxfVec& out) {
    const DxfPagePoint a = DxfObjectToPage(anchor), i = DxfObjectToPage(in), o = DxfObjectToPage(out);
    TheDxfImport().dbif->PathAppendPoint(type, a.x, a.y, kHandleModeFixed, i.x, i.y, kHandleModeFixed, o.x, o.y);
}

// A bulge's arc centre: on the perpendicular of the chord.
DxfVec BulgeCenter(const DxfVec& p1, const DxfVec& p2, double b) {
    // The bulge is the tangent of a quarter of the arc's angle, positive when counterclockwise. It
    // must not be zero here; Segments sees to that. From (0,0) to (2,0) with bulge 1, f is 0 and
    // the centre is the midpoint (1,0), a half circle; with 0.5, f is 0.375, the centre (1,0.75)
    // and the radius 1.25.
    const double f = (1 - b * b) / (4 * b);
    return DxfVec{(p1.x + p2.x) / 2 - f * (p2.y - p1.y), (p1.y + p2.y) / 2 + f * (p2.x - p1.x), p1.z};
}

double DirectionDegrees(const DxfVec& center, const DxfVec& p) {
    double a = std::atan2(p.y - center.y, p.x - center.x);
    // Brings atan2's negative half into a full turn, so that directions run from 0 to 360 degrees;
    // Segments then has to correct a sweep by one turn at most.
    if (a < 0)
        a += 6.283185308;
    return a * kDxfDegreesPerRadian;
}

// Appends the first vertex, then one straight side or arc per segment to the path already begun by
// BuildPolyline. Needs at least one vertex. The running point count matters because each arc is
// told the index of the point it starts from.
int32_t Segments(const PolylineRec& pl, bool extruded, std::vector<DxfPagePoint>* connectors) {
    const std::vector<VertexRec>& v = pl.vertices;
    const size_t count = v.size();
    const bool closed = (pl.flags & kClosed) != 0;
    DxfAppendCorner(DxfObjectToPage(v[0].position));
    int32_t points = 1;
    // An open polyline of 4 vertices has 3 segments; a closed one has 4, the last returning to
    // vertex 0.
    const size_t last = closed ? count : count - 1;
    for (size_t k = 0; k < last; ++k) {
        const bool closing = k + 1 == count;
        const VertexRec& a = v[k];
        const VertexRec& b = v[closing ? 0 : k + 1];
        double bulge = a.bulge;
        // Ends that coincide in the plane leave no chord from which to find a centre, so the bulge
        // is ignored.
        if (a.position.x == b.position.x && a.position.y == b.position.y)
            bulge = 0;
        const DxfPagePoint endPage = DxfObjectToPage(b.position);
        bool arced = false;
        if (!pl.compact && std::fabs(bulge) >= kLeastBulge) {
            const DxfVec c = BulgeCenter(a.position, b.position, bulge);
            const double start = DirectionDegrees(c, a.position);
            const double end = DirectionDegrees(c, b.position);
            // A clockwise arc is measured from its end back to its start, which makes both kinds
            // positive. Counterclockwise from 270 to 90 degrees gives -180, and a turn added makes
            // 180.
            double sweep = bulge > 0 ? end - start : start - end;
            if (sweep < 0)
                sweep += 360;
            const double radius = std::hypot(b.position.x - c.x, b.position.y - c.y);
            const Fixed sweep16 = DxfToFixed(sweep);
            if (sweep16 >= kLeastSweep && radius >= kLeastRadius) {
                DxfArcRun run;
                run.center = c;
                run.radius = radius;
                run.startAngle = DxfToFixed(start);
                run.startIndex = static_cast<int16_t>(points - 1);
                run.sweep = sweep16;
                // Points at a local of this pass of the loop, so the run must not outlive the
                // pass.
                run.end = &endPage;
                run.flags = static_cast<int16_t>((bulge < 0 ? kDxfArcClockwise : 0) | (closing ? kDxfArcToFirst : 0) |
                                                 (extruded ? kDxfArcConnectors : 0));
                run.connectors = connectors;
                // The points added by the arc are counted in, or the next arc's startIndex would
                // name the wrong point.
                points += DxfArcToBeziers(run);
                arced = true;
            }
        }
        // Also reached by arcs too small to draw, which become straight sides. A straight closing
        // side adds no point, because the closed flag set by BuildPolyline draws it; a repeated
        // first vertex would be the result otherwise.
        if (!arced && !closing) {
            DxfAppendCorner(endPage);
            ++points;
        }
    }
    return points;
}

// Turns a closed uniform cubic B-spline into Bezier points, one per control point. The handles lie
// at the thirds of the neighbouring legs, and the anchor is midway between them, which keeps the
// join smooth. For neighbours 0, 6, 6 on one axis the anchor is 30 / 6 = 5 and the handles are 4
// and 6.
void ClosedCubic(const std::vector<VertexRec>& v) {
    const size_t n = v.size();
    for (size_t i = 0; i < n; ++i) {
        // Adding n before subtracting 1 keeps the unsigned index from wrapping at i = 0.
        const DxfVec& prev = v[(i + n - 1) % n].position;
        const DxfVec& p = v[i].position;
        const DxfVec& next = v[(i + 1) % n].position;
        const DxfVec anchor{(prev.x + 4 * p.x + next.x) / 6, (prev.y + 4 * p.y + next.y) / 6,
                            (prev.z + 4 * p.z + next.z) / 6};
        AppendPoint(2, anchor, Mix(prev, p, 2.0 / 3.0), Mix(p, next, 1.0 / 3.0));
    }
}

// Turns an open cubic B-spline that starts and ends on its outer control points into n - 3 Bezier
// segments. The caller guarantees three or more vertices.
void OpenCubic(const std::vector<VertexRec>& v) {
    const size_t n = v.size();
    const auto q = [&](size_t i) { return v[i].position; };
    // Three points are too few for a cubic, so the middle one serves as the handle of both ends.
    if (n == 3) {
        AppendPoint(0, q(0), q(0), q(1));
        AppendPoint(0, q(2), q(1), q(2));
        return;
    }
    // Four control points are already a single Bezier segment.
    if (n == 4) {
        AppendPoint(0, q(0), q(0), q(1));
        AppendPoint(0, q(3), q(2), q(3));
        return;
    }
    // The Bezier handles along the legs of the control polygon.
    std::vector<DxfVec> h;
    // The legs next to the end legs are halved and those between them cut in thirds, as the
    // repeated end knots require. With 0, 6, 12, 18, 24 on one axis the handles are 6, 9, 15, 18,
    // and the only join falls at 12.
    h.push_back(q(1));
    h.push_back(Mix(q(1), q(2), 0.5));
    for (size_t leg = 2; leg + 4 <= n; ++leg) {
        h.push_back(Mix(q(leg), q(leg + 1), 1.0 / 3.0));
        h.push_back(Mix(q(leg), q(leg + 1), 2.0 / 3.0));
    }
    h.push_back(Mix(q(n - 3), q(n - 2), 0.5));
    h.push_back(q(n - 2));
    AppendPoint(0, q(0), q(0), h[0]);
    // The first and last handles belong to the end points; those between are taken in pairs, each
    // pair enclosing a join at its middle.
    for (size_t k = 1; k + 1 < h.size(); k += 2)
        AppendPoint(2, Mix(h[k], h[k + 1], 0.5), h[k], h[k + 1]);
    AppendPoint(0, q(n - 1), h.back(), q(n - 1));
}

// A quadratic B-spline joins at the middle of its legs. Raising each piece to a cubic puts the
// handles two thirds of the way from a join to the control point, which is 1/6 and 5/6 of the leg:
// a leg from 0 to 6 has its anchor at 3 and handles at 1 and 5.
void Quadratic(const std::vector<VertexRec>& v, bool closed) {
    const size_t n = v.size();
    const auto q = [&](size_t i) { return v[i % n].position; };
    if (closed) {
        for (size_t i = 0; i < n; ++i)
            AppendPoint(2, Mix(q(i), q(i + 1), 0.5), Mix(q(i), q(i + 1), 1.0 / 6.0), Mix(q(i), q(i + 1), 5.0 / 6.0));
        return;
    }
    // The open curve starts and ends on the outer control points, so the first and last legs give
    // no join; with three vertices the loop below does nothing.
    AppendPoint(0, q(0), q(0), Mix(q(0), q(1), 2.0 / 3.0));
    for (size_t leg = 1; leg + 2 < n; ++leg)
        AppendPoint(2, Mix(q(leg), q(leg + 1), 0.5), Mix(q(leg), q(leg + 1), 1.0 / 6.0),
                    Mix(q(leg), q(leg + 1), 5.0 / 6.0));
    AppendPoint(0, q(n - 1), Mix(q(n - 2), q(n - 1), 1.0 / 3.0), q(n - 1));
}

// Makes one line element. An edge that is not stroked is still created, only with its paint
// cleared.
void StrokedLine(const DxfHead& head, DxfPagePoint a, DxfPagePoint b, bool stroked) {
    DBIF* dbif = TheDxfImport().dbif;
    dbif->NewLine(a.x, a.y, b.x, b.y);
    DxfClearPaint();
    if (stroked)
        DXFApplyStroke(dbif, head.attr, kOnePoint);
    dbif->EndElem(true, false);
}

// Draws each cell of the grid as its own closed four-cornered path. The vertices are stored row by
// row.
void BuildMesh(const PolylineRec& pl) {
    DxfImportContext& dxf = TheDxfImport();
    const bool smoothed = (pl.flags & kSplineFit) && dxf.header.splFrame == 0;
    int32_t rows = smoothed ? pl.mDensity : pl.m;
    const int32_t columns = smoothed ? pl.nDensity : pl.n;
    if (rows <= 0 || columns <= 0)
        return;
    // Only rows whose vertices were all read.
    rows = std::min<int32_t>(rows, static_cast<int32_t>(pl.vertices.size() / static_cast<size_t>(columns)));
    if (rows <= 0)
        return;
    // The remainders lead the row or column after the last back to the first, which a mesh closed
    // in that direction needs.
    const auto at = [&](int32_t r, int32_t c) {
        DxfPagePoint p;
        DxfToPage(pl.vertices[static_cast<size_t>(r % rows) * columns + c % columns].position, nullptr, nullptr,
                  nullptr, &p);
        return p;
    };
    // A closed direction has one more strip of cells: 4 rows by 3 columns make 3 * 2 = 6 cells
    // when open, 4 * 2 = 8 when closed across the rows.
    const int32_t cellRows = (pl.flags & kClosed) ? rows : rows - 1;
    const int32_t cellColumns = (pl.flags & kClosedN) ? columns : columns - 1;
    for (int32_t r = 0; r < cellRows; ++r) {
        for (int32_t c = 0; c < cellColumns; ++c) {
            DxfBeginPath();
            DxfAppendCorner(at(r, c));
            DxfAppendCorner(at(r, c + 1));
            DxfAppendCorner(at(r + 1, c + 1));
            DxfAppendCorner(at(r + 1, c));
            dxf.dbif->SetPathFlags(kPathClosed);
            DXFApplyStroke(dxf.dbif, pl.head.attr, kOnePoint);
            dxf.dbif->EndElem(true, false);
        }
    }
}

void BuildPolyface(const PolylineRec& pl) {
    DxfImportContext& dxf = TheDxfImport();
    std::vector<DxfPagePoint> table;
    // The points are gathered in a pass of their own, so a face may use any of them wherever it
    // stands in the list.
    for (const VertexRec& v : pl.vertices) {
        if (!(v.flags & 64))
            continue;
        DxfPagePoint p;
        DxfToPage(v.position, nullptr, nullptr, nullptr, &p);
        table.push_back(p);
    }
    const auto size = static_cast<int32_t>(table.size());
    for (const VertexRec& face : pl.vertices) {
        if (face.flags & 64)
            continue;
        int32_t index[4];
        for (int i = 0; i < 4; ++i) {
            index[i] = face.face[i];
            // A number beyond the table counts as no corner; the absolute value is tested because
            // hidden edges are negative.
            if (std::abs(index[i]) > size)
                index[i] = 0;
        }
        const int corners = index[3] == 0 ? 3 : 4;
        for (int e = 0; e < corners; ++e) {
            const int32_t from = index[e], to = index[(e + 1) % corners];
            // A missing corner ends the outline: 1, 2, 0, 0 draws the edge from 1 to 2 and stops.
            if (from == 0 || to == 0)
                break;
            DxfHead head = face.head;
            head.attr.lineType = nullptr;
            // The sign of an edge's first corner decides its visibility. In 1, -2, 3, 0 the edge
            // from 2 to 3 gets no stroke unless splFrame is set. One is taken off since the table
            // starts at 0.
            StrokedLine(head, table[static_cast<size_t>(std::abs(from) - 1)],
                        table[static_cast<size_t>(std::abs(to) - 1)], from > 0 || dxf.header.splFrame != 0);
        }
    }
}

// Draws one polyline that has been read in full; needs at least one vertex. Meshes and polyface
// meshes go their own ways, the rest become a single path, stroked and, when it has thickness,
// extruded.
void BuildPolyline(const PolylineRec& pl) {
    DxfImportContext& dxf = TheDxfImport();
    DBIF* dbif = dxf.dbif;
    DXFSelectLayer(dbif, pl.head.attr.layer);
    // Replaced below only for plane polylines, so the axes of an earlier entity do not carry over
    // to a mesh or 3D polyline.
    dxf.object = DxfMat{};
    if (pl.flags & kMesh) {
        BuildMesh(pl);
        return;
    }
    if (pl.flags & kPolyface) {
        BuildPolyface(pl);
        return;
    }
    DxfBeginPath();
    DxfPagePoint offset;
    bool extruded = false;
    if (!(pl.flags & k3D)) {
        dxf.object = DxfArbitraryAxis(pl.head.extrusion, pl.head.extrusionLength);
        // The offset is worked out at the first vertex and then used for the whole path.
        extruded = DxfThicknessOffset(pl.head, DxfMatVec(dxf.object, pl.vertices[0].position), &offset);
    }
    std::vector<DxfPagePoint> connectors;
    // With two vertices there is no curve to fit, and Segments draws a straight line.
    const bool spline = (pl.flags & kSplineFit) && pl.vertices.size() > 2;
    const bool closed = (pl.flags & kClosed) != 0;
    if (spline) {
        if (pl.curveType == 6 && closed)
            ClosedCubic(pl.vertices);
        else if (pl.curveType == 6)
            OpenCubic(pl.vertices);
        else
            Quadratic(pl.vertices, closed);
    } else {
        Segments(pl, extruded, &connectors);
    }
    if (closed)
        dbif->SetPathFlags(kPathClosed);
    Fixed width = kOnePoint;
    if (offset.x == 0 && offset.y == 0) {
        // A path has one stroke width, so the mean of start and end is used: 2 and 4 points give
        // 3. The sum is taken in 64 bits because two large widths could overflow Fixed.
        width = static_cast<Fixed>((static_cast<int64_t>(pl.startWidth) + pl.endWidth) / 2);
        if (width <= 0)
            width = kOnePoint;
    }
    DXFApplyStroke(dbif, pl.head.attr, width);
    if (!extruded) {
        dbif->EndElem(true, false);
        return;
    }
    // Connectors from every path point, made while the path is off the stack.
    OPtr<Object> path(dbif->PeekFileable(0));
    std::vector<DxfPagePoint> anchors;
    std::vector<FixedPoint> ins, outs;
    // All points are copied out before the Pop, as PathAccessPoint reads from the path on the
    // stack.
    auto* figure = static_cast<Path*>(dbif->Peek(0, classid::kPath));
    const int16_t points = figure ? figure->GetPointCount() : 0;
    for (int16_t i = 0; i < points; ++i) {
        int16_t type = 0;
        FixedPoint anchor{}, in{}, out{};
        uint8_t inKind = 0, outKind = 0;
        dbif->PathAccessPoint(i, &type, &anchor, &inKind, &in, &outKind, &out, true);
        anchors.push_back(DxfPagePoint{anchor.x, anchor.y});
        ins.push_back(in);
        outs.push_back(out);
    }
    dbif->Pop();
    for (const DxfPagePoint& a : anchors)
        StrokedLine(pl.head, a, DxfPagePoint{a.x + offset.x, a.y + offset.y}, true);
    // The path goes back above its connectors, so it is again the top object when DxfExtrude is
    // called.
    dbif->Push(path.get());
    // Arcs had their connectors collected by DxfArcToBeziers; a spline gets them here, four inside
    // each Bezier segment, at even steps of t. An open curve with 3 anchors has 2 segments and so
    // 8 more connectors.
    if (spline) {
        const size_t segments = closed ? anchors.size() : anchors.size() - 1;
        for (size_t s = 0; s < segments; ++s) {
            const size_t e = (s + 1) % anchors.size();
            const double p0x = anchors[s].x, p0y = anchors[s].y, p1x = outs[s].x, p1y = outs[s].y;
            const double p2x = ins[e].x, p2y = ins[e].y, p3x = anchors[e].x, p3y = anchors[e].y;
            for (double t : {0.2, 0.4, 0.6, 0.8}) {
                const double u = 1 - t;
                const double x = u * u * u * p0x + 3 * u * u * t * p1x + 3 * u * t * t * p2x + t * t * t * p3x;
                const double y = u * u * u * p0y + 3 * u * u * t * p1y + 3 * u * t * t * p2y + t * t * t * p3y;
                connectors.push_back(DxfPagePoint{static_cast<Fixed>(x), static_cast<Fixed>(y)});
            }
        }
    }
    DxfExtrude(pl.head, offset, connectors, true);
}

// A polyline that reaches behind the eye is given up without ending the import. What it left on
// the stack is popped: with depth 5 before and 7 at the throw, two entries go. Other exceptions
// pass on.
void BuildGuarded(const PolylineRec& pl) {
    DxfImportContext& dxf = TheDxfImport();
    const int16_t depth = dxf.dbif->GetDepth();
    try {
        BuildPolyline(pl);
    } catch (const ExceptionRec& e) {
        if (e.code() != kDxfErrBehindEye)
            throw;
        const int16_t now = dxf.dbif->GetDepth();
        if (now > depth)
            dxf.dbif->Pop(static_cast<int16_t>(now - depth));
    }
}

}  // namespace dxfpolyline_detail

// Reads the header groups, then for the long form the vertices, and draws only when all is read.
// On leaving, the reader stands on a group 0 whose keyword is the next entity's.
void DxfReadPolyline(bool compact) {
    using namespace dxfpolyline_detail;
    DxfImportContext& dxf = TheDxfImport();
    PolylineRec pl;
    pl.compact = compact;
    // Group 90 announces the vertices of the compact form; only those whose
    // coordinates follow are made, so a count is never an allocation.
    int32_t announced = 0;
    size_t current = 0;
    for (;;) {
        DxfNextPair();
        const int32_t code = dxf.code;
        if (code == 0)
            break;
        switch (code) {
        case 6: DxfReadLineTypeGroup(&pl.head, false); break;
        case 8: pl.head.attr.layer = DxfFindLayer(dxf.value); break;
        case 39: pl.head.attr.thickness = dxf.number; break;
        case 40: pl.startWidth = WidthOf(dxf.number); break;
        case 41: pl.endWidth = WidthOf(dxf.number); break;
        case 43: pl.startWidth = pl.endWidth = WidthOf(dxf.number); break;
        case 62: pl.head.attr.color = DxfValue16(); break;
        case 70: pl.flags = static_cast<uint16_t>(DxfValue16()); break;
        case 71: pl.m = DxfValue16(); break;
        case 72: pl.n = DxfValue16(); break;
        case 73: pl.mDensity = DxfValue16(); break;
        case 74: pl.nDensity = DxfValue16(); break;
        case 75: pl.curveType = DxfValue16(); break;
        case 210: pl.head.extrusion.x = dxf.number; break;
        case 220: pl.head.extrusion.y = dxf.number; break;
        case 230: pl.head.extrusion.z = dxf.number; break;
        case 90:
            // Until group 90 has come the count is 0, so coordinates before it make no vertices.
            if (compact)
                announced = std::clamp<int32_t>(dxf.integer, 0, kMaxPathPoints);
            break;
        case 10:
            if (compact && current < static_cast<size_t>(announced)) {
                // Group 10 makes the vertex and group 20 completes it and moves on; a second 10
                // before the 20 just overwrites x. With 2 announced, a third pair is ignored.
                if (current == pl.vertices.size())
                    pl.vertices.emplace_back();
                pl.vertices[current].position.x = dxf.number;
            }
            break;
        case 20:
            if (compact && current < pl.vertices.size()) {
                pl.vertices[current].position.y = dxf.number;
                ++current;
            }
            break;
        default: break;
        }
    }
    // Must come before the vertices are read, since ReadVertex chooses by these flags.
    pl.flags = NormalizeFlags(pl.flags, pl.curveType);
    DxfFinishHead(&pl.head, false);
    if (pl.flags & kPolyface)
        pl.n = 0;
    bool dropped = false;
    if (!compact) {
        for (;;) {
            const int16_t id = DxfKeywordId(dxf.value);
            if (id == kDxfVertex) {
                VertexRec v;
                // Vertices over the limit are skipped, not drawn, but still consumed so that
                // SEQEND is found.
                if (pl.vertices.size() >= static_cast<size_t>(kMaxPathPoints)) {
                    DxfSkipToZero();
                    continue;
                }
                if (ReadVertex(pl, &v)) {
                    if ((pl.flags & kPolyface) && (v.flags & 64))
                        ++pl.n;
                    pl.vertices.push_back(v);
                }
                continue;
            }
            if (id == kDxfSeqEnd) {
                DxfSkipToZero();
                break;
            }
            // Any other keyword: SEQEND is missing; the keyword is read
            // again by the dispatch.
            dropped = true;
            break;
        }
    }
    // These kinds are drawn with plain one-point lines, and with zero thickness. The extrusion's
    // length is needed only for plane polylines, where BuildPolyline derives the object axes from
    // it.
    if (pl.flags & (k3D | kMesh | kPolyface)) {
        pl.head.attr.lineType = nullptr;
        pl.startWidth = pl.endWidth = kOnePoint;
        pl.head.attr.thickness = 0;
    } else {
        pl.head.extrusionLength = DxfVecLength(pl.head.extrusion);
    }
    // A polyline without its SEQEND is not drawn at all, nor is one with fewer than two vertices.
    if (dropped || pl.vertices.size() <= 1)
        return;
    BuildGuarded(pl);
    // With splFrame set the control polygon is drawn as well, by a second build without the spline
    // bit, which sends the same vertices through Segments. Meshes are left out because ReadVertex
    // has already kept their control net instead of the fitted points.
    if ((pl.flags & kSplineFit) && dxf.header.splFrame != 0 && !(pl.flags & (kMesh | kPolyface))) {
        pl.flags &= static_cast<uint16_t>(~kSplineFit);
        BuildGuarded(pl);
    }
}

}  // namespace iw
