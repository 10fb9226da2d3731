// The DXF ENTITIES section, the readers of the simple entities and the
// dispatch by keyword, with the builders of lines, solids and traces, 3D
// faces, points, circles, ellipses and arcs.

#include <cmath>
#include <cstring>

#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Db/Path.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/ExceptionRec.h"
#include "import/DXFImport.h"

namespace iw {

namespace dxfentities_detail {

constexpr Fixed kOnePoint = kFixedOne;
// A dot: a line of 0.125 points on each side of the position.
constexpr Fixed kDotHalf = 8192;
// Angles of an arc below this (16.16 degrees) make nothing.
constexpr Fixed kLeastSweep = 655;
// 1/72, compared with the arc's radius in drawing units, before the transformation to the page.
constexpr double kLeastRadius = 0.013888888888888888;
constexpr Fixed kFull = 360 * kFixedOne;

struct LineRec {
    DxfHead head;
    DxfVec start, end;
};

// Both angles are brought into 0 up to 360 degrees while reading; BuildArc relies on that when it
// takes their difference.
struct ArcRec {
    DxfHead head;
    DxfVec center;
    double radius = 0;
    Fixed start = 0, end = 0;
};

// Shared by solids, traces and 3D faces.
struct SolidRec {
    DxfHead head;
    // Stored in the order of the groups 10, 11, 13, 12.
    DxfVec corner[4];
    // Group 70, used by BuildFace: bit i hides the edge that starts at corner i in drawing order.
    int16_t flags = 0;
};

struct PointRec {
    DxfHead head;
    DxfVec position;
    double angle = 0;
};

// The head groups every entity shares; false for any other code.
bool ReadHeadGroup(DxfHead* head, bool withLineType) {
    const DxfImportContext& dxf = TheDxfImport();
    switch (dxf.code) {
    case 8: head->attr.layer = DxfFindLayer(dxf.value); return true;
    case 39: head->attr.thickness = dxf.number; return true;
    case 62: head->attr.color = DxfValue16(); return true;
    case 210: head->extrusion.x = dxf.number; return true;
    case 220: head->extrusion.y = dxf.number; return true;
    case 230: head->extrusion.z = dxf.number; return true;
    case 6:
        // Solids and points pass false, so their group 6 is ignored and the line type mode set
        // before the pairs stands.
        if (!withLineType)
            return false;
        DxfReadLineTypeGroup(head, false);
        return true;
    default: return false;
    }
}

// Takes one coordinate of a point whose groups are base, base + 10 and base + 20; base 11 takes
// 11, 21 and 31. A coordinate the file omits keeps its initial value.
bool ReadPoint(DxfVec* p, int32_t base) {
    const DxfImportContext& dxf = TheDxfImport();
    if (dxf.code == base)
        p->x = dxf.number;
    else if (dxf.code == base + 10)
        p->y = dxf.number;
    else if (dxf.code == base + 20)
        p->z = dxf.number;
    else
        return false;
    return true;
}

// Brings an angle into 0 up to but not including 360 degrees. The remainder is taken first, which
// keeps large values within Fixed; -90 becomes 270 and 720 becomes 0.
Fixed NormalAngle(double degrees) {
    Fixed a = DxfToFixed(std::fmod(degrees, 360.0));
    while (a < 0)
        a += kFull;
    while (a >= kFull)
        a -= kFull;
    return a;
}

void Stroke(const DxfHead& head) {
    DXFApplyStroke(TheDxfImport().dbif, head.attr, kOnePoint);
}

void EndElem() {
    TheDxfImport().dbif->EndElem(true, false);
}

// A line element from a to b, painted with a 1-point stroke when asked.
void NewStrokedLine(const DxfHead& head, DxfPagePoint a, DxfPagePoint b, bool stroked) {
    DBIF* dbif = TheDxfImport().dbif;
    dbif->NewLine(a.x, a.y, b.x, b.y);
    // The paint is cleared first, so an unstroked line stays in the drawing without paint. Hidden
    // face edges and points of shape 1 are made that way.
    DxfClearPaint();
    if (stroked)
        Stroke(head);
}

// Takes its ends in world coordinates and replaces dxf.object; callers that still need their own
// object matrix must set it again afterwards.
void BuildLine(const LineRec& line) {
    DxfImportContext& dxf = TheDxfImport();
    DXFSelectLayer(dxf.dbif, line.head.attr.layer);
    dxf.object = DxfMat{};
    DxfPagePoint a, b;
    DxfToPage(line.start, nullptr, nullptr, nullptr, &a);
    DxfToPage(line.end, nullptr, nullptr, nullptr, &b);
    NewStrokedLine(line.head, a, b, true);
    DxfPagePoint offset;
    // The line is still open on the building stack here. DxfExtrude ends it and adds the copy and
    // two connectors, so a thick line gives four elements.
    if (DxfThicknessOffset(line.head, line.start, &offset))
        DxfExtrude(line.head, offset, {a, b}, true);
    else
        EndElem();
}

void BuildSolid(const SolidRec& solid) {
    DxfImportContext& dxf = TheDxfImport();
    DXFSelectLayer(dxf.dbif, solid.head.attr.layer);
    // Must precede the corners, as DxfObjectToPage works through this matrix.
    dxf.object = DxfArbitraryAxis(solid.head.extrusion, solid.head.extrusionLength);
    DxfBeginPath();
    std::vector<DxfPagePoint> corners;
    for (const DxfVec& c : solid.corner) {
        corners.push_back(DxfObjectToPage(c));
        DxfAppendCorner(corners.back());
    }
    dxf.dbif->SetPathFlags(kPathClosed);
    DxfPagePoint offset;
    const bool extruded = DxfThicknessOffset(solid.head, DxfMatVec(dxf.object, solid.corner[0]), &offset);
    // A thickness that shifts the copy on the page makes the solid a wire frame of outlines; with
    // no shift it is a filled shape.
    if (offset.x != 0 || offset.y != 0)
        Stroke(solid.head);
    else
        DXFApplyFill(dxf.dbif, solid.head.attr);
    if (extruded)
        DxfExtrude(solid.head, offset, corners, true);
    else
        EndElem();
}

void BuildFace(const SolidRec& face) {
    DxfImportContext& dxf = TheDxfImport();
    DXFSelectLayer(dxf.dbif, face.head.attr.layer);
    dxf.object = DxfMat{};
    // Undoes the storage order: corners 0, 1, 3, 2 are the groups 10, 11, 12, 13, which is the
    // order the edge bits count in.
    const DxfVec order[4] = {face.corner[0], face.corner[1], face.corner[3], face.corner[2]};
    DxfPagePoint p[4];
    for (int i = 0; i < 4; ++i)
        DxfToPage(order[i], nullptr, nullptr, nullptr, &p[i]);
    for (int i = 0; i < 4; ++i) {
        // Flags of 5 hide the edges 10-11 and 12-13, and bit 8 the edge from 13 back to 10. A
        // nonzero splFrame shows them all.
        const bool invisible = (face.flags & (1 << i)) != 0 && dxf.header.splFrame == 0;
        NewStrokedLine(face.head, p[i], p[(i + 1) % 4], !invisible);
        EndElem();
    }
}

// Builds one stroke of a point symbol, reaching by ox along axisX and oy along axisY to both sides
// of the position, so it is twice the offset long.
void BuildPointLine(const PointRec& point, const DxfMat& transpose, const DxfVec& axisX, const DxfVec& axisY,
                    double ox, double oy) {
    DxfImportContext& dxf = TheDxfImport();
    const DxfMat saved = dxf.object;
    // The transpose takes the world position into object coordinates, where the symbol's axes lie
    // in the plane; the saved matrix takes the ends back to world coordinates for BuildLine.
    const DxfVec local = DxfMatVec(transpose, point.position);
    const DxfVec delta{axisX.x * ox + axisY.x * oy, axisX.y * ox + axisY.y * oy, 0};
    LineRec line;
    line.head = point.head;
    line.start = DxfMatVec(saved, DxfVec{local.x + delta.x, local.y + delta.y, local.z});
    line.end = DxfMatVec(saved, DxfVec{local.x - delta.x, local.y - delta.y, local.z});
    BuildLine(line);
    dxf.object = saved;
}

// pdMode holds a shape in its remainder by 32 and a frame in the quotient: 34 is shape 2 with
// frame 1, a cross in a circle; 99 is shape 3 with frame 3, a diagonal cross in both a circle and
// a square.
void BuildPoint(const PointRec& point) {
    DxfImportContext& dxf = TheDxfImport();
    DXFSelectLayer(dxf.dbif, point.head.attr.layer);
    const DxfMat object = DxfArbitraryAxis(point.head.extrusion, point.head.extrusionLength);
    dxf.object = object;
    const DxfMat transpose = DxfTranspose(object);
    DxfPagePoint a;
    DxfToPage(point.position, nullptr, nullptr, nullptr, &a);
    DxfPagePoint offset;
    const bool extruded = DxfThicknessOffset(point.head, point.position, &offset);
    int16_t shape = static_cast<int16_t>(dxf.header.pdMode % 32);
    // Shapes above 4 are drawn as the dot.
    if (shape > 4)
        shape = 0;
    const int16_t frame = static_cast<int16_t>(dxf.header.pdMode / 32);
    const double s = dxf.header.pdSize;
    // The symbol's axes: the object axes turned by minus the angle.
    const double r = -point.angle * kDxfRadiansPerDegree;
    const DxfVec axisX{std::cos(r), std::sin(r), 0};
    const DxfVec axisY{-std::sin(r), std::cos(r), 0};
    switch (shape) {
    case 0:
    case 1:
        // Shape 1 makes the same dot without a stroke, and its connector follows suit.
        NewStrokedLine(point.head, DxfPagePoint{a.x - kDotHalf, a.y - kDotHalf},
                       DxfPagePoint{a.x + kDotHalf, a.y + kDotHalf}, shape == 0);
        if (extruded)
            DxfExtrude(point.head, offset, {a}, shape == 0);
        else
            EndElem();
        break;
    case 2:
        BuildPointLine(point, transpose, axisX, axisY, s, 0);
        BuildPointLine(point, transpose, axisX, axisY, 0, s);
        break;
    case 3: {
        // Divided by the root of 2 so that the diagonal strokes reach the distance s from the
        // position, as those of the upright cross do.
        const double d = s / std::sqrt(2.0);
        BuildPointLine(point, transpose, axisX, axisY, d, d);
        BuildPointLine(point, transpose, axisX, axisY, d, -d);
        break;
    }
    case 4: {
        // A tick from the position up along the symbol's y axis.
        const DxfVec local = DxfMatVec(transpose, point.position);
        LineRec line;
        line.head = point.head;
        line.start = point.position;
        line.end = DxfMatVec(object, DxfVec{local.x + axisY.x * s / 2, local.y + axisY.y * s / 2, local.z});
        BuildLine(line);
        // BuildLine has replaced the matrix, and the frames below still need the point's own.
        dxf.object = object;
        break;
    }
    default: break;
    }
    if (frame & 1) {
        DxfCircleRec circle;
        circle.head = point.head;
        // DxfBuildCircle expects its centre in object coordinates, while the position of a point
        // is in world coordinates.
        circle.center = DxfMatVec(transpose, point.position);
        circle.radius = s / 2;
        DxfBuildCircle(circle);
        dxf.object = object;
    }
    if (frame & 2) {
        const DxfVec local = DxfMatVec(transpose, point.position);
        // The tips lie at distance s on the symbol's axes, and the midpoints between neighbours
        // are the corners of the square. With s = 8 the tips (8,0) and (0,8) give the corner
        // (4,4), so the sides are 8 long and touch the circle of radius 4.
        const DxfVec ends[4] = {axisX, axisY, DxfVec{-axisX.x, -axisX.y, 0}, DxfVec{-axisY.x, -axisY.y, 0}};
        DxfPagePoint tips[4];
        for (int i = 0; i < 4; ++i)
            tips[i] = DxfObjectToPage(DxfVec{local.x + ends[i].x * s, local.y + ends[i].y * s, local.z});
        DxfBeginPath();
        std::vector<DxfPagePoint> corners;
        for (int i = 0; i < 4; ++i) {
            const DxfPagePoint& p = tips[i];
            const DxfPagePoint& q = tips[(i + 1) % 4];
            // Added in 64 bits, as the sum of two Fixed values may not fit in 32.
            corners.push_back(DxfPagePoint{static_cast<Fixed>((static_cast<int64_t>(p.x) + q.x) / 2),
                                           static_cast<Fixed>((static_cast<int64_t>(p.y) + q.y) / 2)});
            DxfAppendCorner(corners.back());
        }
        dxf.dbif->SetPathFlags(kPathClosed);
        Stroke(point.head);
        if (extruded)
            DxfExtrude(point.head, offset, corners, true);
        else
            EndElem();
    }
}

void BuildArc(const ArcRec& arc) {
    DxfImportContext& dxf = TheDxfImport();
    DXFSelectLayer(dxf.dbif, arc.head.attr.layer);
    dxf.object = DxfArbitraryAxis(arc.head.extrusion, arc.head.extrusionLength);
    DxfPagePoint offset;
    const bool extruded = DxfThicknessOffset(arc.head, DxfMatVec(dxf.object, arc.center), &offset);
    // The arc may pass through 0 degrees: from 350 to 10 the difference is -340, which becomes 20.
    // Equal angles give 0 and are left out below.
    Fixed sweep = arc.end - arc.start;
    if (sweep < 0)
        sweep += kFull;
    // Leaves before the path is begun, so nothing remains on the building stack.
    if (sweep < kLeastSweep || arc.radius < kLeastRadius)
        return;
    std::vector<DxfPagePoint> connectors;
    DxfBeginPath();
    DxfArcRun run;
    run.center = arc.center;
    run.radius = arc.radius;
    run.startAngle = arc.start;
    run.sweep = sweep;
    run.flags = extruded ? kDxfArcConnectors : 0;
    // Filled when the connector flag is set, that is for an arc with thickness.
    run.connectors = &connectors;
    DxfArcToBeziers(run);
    Stroke(arc.head);
    if (extruded)
        DxfExtrude(arc.head, offset, connectors, true);
    else
        EndElem();
}

// Reads the pairs of an entity up to its closing code 0; read answers
// whether the entity took the pair.
template <class Read>
void ReadPairs(Read read) {
    for (;;) {
        DxfNextPair();
        // The closing pair stays current. The loops over entities depend on this, because they
        // test it without reading another.
        if (TheDxfImport().code == 0)
            return;
        read();
    }
}

// Builds with 7037 leaving the entity out and the building stack back at
// its depth before the entity.
template <class Build>
void BuildEntity(Build build) {
    DxfImportContext& dxf = TheDxfImport();
    const int16_t depth = dxf.dbif->GetDepth();
    try {
        build();
    } catch (const ExceptionRec& e) {
        // Other errors are not limited to one entity and go on to the caller.
        if (e.code() != kDxfErrBehindEye)
            throw;
        const int16_t now = dxf.dbif->GetDepth();
        if (now > depth)
            dxf.dbif->Pop(static_cast<int16_t>(now - depth));
    }
}

void ReadLineEntity() {
    const DxfImportContext& dxf = TheDxfImport();
    LineRec line;
    ReadPairs([&] {
        // Each pair is offered to the head, then the start, then the end; the first that knows the
        // code takes it.
        if (!ReadHeadGroup(&line.head, true) && !ReadPoint(&line.start, 10))
            ReadPoint(&line.end, 11);
        (void)dxf;
    });
    // The head is finished after the loop, when all three extrusion components have been read.
    DxfFinishHead(&line.head, true);
    BuildEntity([&] { BuildLine(line); });
}

void ReadArc() {
    const DxfImportContext& dxf = TheDxfImport();
    ArcRec arc;
    ReadPairs([&] {
        if (ReadHeadGroup(&arc.head, true) || ReadPoint(&arc.center, 10))
            return;
        if (dxf.code == 40)
            arc.radius = dxf.number;
        else if (dxf.code == 50)
            arc.start = NormalAngle(dxf.number);
        else if (dxf.code == 51)
            arc.end = NormalAngle(dxf.number);
    });
    DxfFinishHead(&arc.head, true);
    BuildEntity([&] { BuildArc(arc); });
}

// For an ellipse, group 11 gives the major axis relative to the centre, and group 40 the ratio of
// the minor axis to it instead of a radius.
void ReadCircle(bool ellipse) {
    const DxfImportContext& dxf = TheDxfImport();
    DxfCircleRec circle;
    circle.ellipse = ellipse;
    ReadPairs([&] {
        if (ReadHeadGroup(&circle.head, true) || ReadPoint(&circle.center, 10) || ReadPoint(&circle.majorAxis, 11))
            return;
        if (dxf.code == 40)
            circle.radius = dxf.number;
    });
    DxfFinishHead(&circle.head, true);
    BuildEntity([&] { DxfBuildCircle(circle); });
}

// Reads a solid, a trace or, with face set, a 3D face. The four corner groups are the same; group
// 70 matters to the face alone.
void ReadSolid(bool face) {
    const DxfImportContext& dxf = TheDxfImport();
    SolidRec solid;
    solid.head.lineTypeMode = kDxfLineTypeNamed;
    ReadPairs([&] {
        if (ReadHeadGroup(&solid.head, false) || ReadPoint(&solid.corner[0], 10) ||
            ReadPoint(&solid.corner[1], 11) || ReadPoint(&solid.corner[2], 13) || ReadPoint(&solid.corner[3], 12))
            return;
        if (dxf.code == 70)
            solid.flags = DxfValue16();
    });
    DxfFinishHead(&solid.head, !face);
    BuildEntity([&] { face ? BuildFace(solid) : BuildSolid(solid); });
}

// Reads the POINT entity; the overload with parameters takes a single coordinate.
void ReadPoint() {
    const DxfImportContext& dxf = TheDxfImport();
    PointRec point;
    point.head.lineTypeMode = kDxfLineTypeNamed;
    ReadPairs([&] {
        if (ReadHeadGroup(&point.head, false) || ReadPoint(&point.position, 10))
            return;
        if (dxf.code == 50)
            point.angle = dxf.number;
    });
    DxfFinishHead(&point.head, true);
    BuildEntity([&] { BuildPoint(point); });
}

}  // namespace dxfentities_detail

void DxfClearPaint() {
    DXFClearFillAndStroke(TheDxfImport().dbif);
}

// The path starts without paint, so the caller must stroke or fill it after adding the points.
void DxfBeginPath() {
    DBIF* dbif = TheDxfImport().dbif;
    dbif->NewPath();
    DxfClearPaint();
}

void DxfAppendCorner(DxfPagePoint p) {
    // Both handles lie on the anchor, which makes the sides that meet here straight.
    TheDxfImport().dbif->PathAppendPoint(0, p.x, p.y, kHandleModeFixed, p.x, p.y, kHandleModeFixed, p.x, p.y);
}

void DxfExtrude(const DxfHead& head, DxfPagePoint offset, const std::vector<DxfPagePoint>& connectors,
                bool stroked) {
    using namespace dxfentities_detail;
    DBIF* dbif = TheDxfImport().dbif;
    // The element to extrude must be open on top of the building stack. It is ended here, so
    // callers must not end it again after DxfExtrude.
    auto* element = static_cast<Element*>(dbif->PeekFileable(0));
    if (!element)
        Raise(dbiferr::kWrongKind);
    // Cloned while the element is still on the stack, and after its paint was set, so the copy at
    // the other end of the thickness looks the same.
    OPtr<Object> clone(element->Clone());
    dbif->EndElem(true, false);
    dbif->Push(clone.get());
    dbif->ApplyTransform(kFixedOne, 0, 0, kFixedOne, offset.x, offset.y);
    dbif->EndElem(true, false);
    // One line per point, from the element to its copy. A solid with four corners becomes six
    // elements: two outlines and four connectors.
    for (const DxfPagePoint& p : connectors) {
        NewStrokedLine(head, p, DxfPagePoint{p.x + offset.x, p.y + offset.y}, stroked);
        dbif->EndElem(true, false);
    }
}

void DxfReadEntities() {
    DxfImportContext& dxf = TheDxfImport();
    DxfNextPair();
    for (;;) {
        if (dxf.code != 0) {
            DxfNextPair();
            continue;
        }
        if (std::strcmp(dxf.value, "ENDSEC") == 0)
            break;
        // Returns on the code 0 pair of the next entity, so the loop tests the keyword again
        // without reading. Unknown entities are skipped up to that pair as well, which keeps the
        // loop moving.
        DxfDispatchEntity();
    }
    dxf.sectionState = 4;
}

bool DxfDispatchEntity() {
    using namespace dxfentities_detail;
    DxfImportContext& dxf = TheDxfImport();
    // Counts entities while an insert is being expanded. The depth limit alone would not bound the
    // work: ten inserts per block over five levels already make 100,000 expansions.
    if (!dxf.inserts.empty() && ++dxf.expanded > kDxfMaxExpandedEntities)
        Raise(err::kMemory);
    switch (DxfKeywordId(dxf.value)) {
    // True says that the keyword was handled, even if the builder left the entity out; an INSERT
    // reports what its block produced.
    case kDxfLine: ReadLineEntity(); return true;
    case kDxfInsert: {
        bool produced = false;
        DxfReadInsert(&produced);
        return produced;
    }
    case kDxfTrace:
    case kDxfSolid: ReadSolid(false); return true;
    case kDxf3DFace: ReadSolid(true); return true;
    case kDxfPolyline: DxfReadPolyline(false); return true;
    case kDxfLwPolyline: DxfReadPolyline(true); return true;
    case kDxfCircle: ReadCircle(false); return true;
    case kDxfEllipse: ReadCircle(true); return true;
    case kDxfArc: ReadArc(); return true;
    case kDxfPoint: ReadPoint(); return true;
    case kDxfText:
    case kDxfAttrib: DxfReadText(false); return true;
    case kDxfMText: DxfReadText(true); return true;
    default: DxfSkipToZero(); return false;
    }
}

// --- Circles, ellipses and arcs

bool DxfFitEllipse(const double p[3][2], Fixed* a, Fixed* b, double* theta) {
    // A x^2 + B x y + C y^2 = 1 through the three points.
    double m[3][4];
    // One equation per point, with the unknowns A, B and C and the right side 1 in the last
    // column. The points must be relative to the ellipse's centre, as the equation has no linear
    // terms.
    for (int i = 0; i < 3; ++i) {
        const double x = p[i][0], y = p[i][1];
        m[i][0] = x * x, m[i][1] = x * y, m[i][2] = y * y, m[i][3] = 1;
    }
    // Gauss-Jordan elimination with the largest pivot of each column; it leaves a diagonal matrix,
    // so A, B and C are plain quotients.
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
                pivot = r;
        // Points on one line through the centre leave no usable pivot. Written as a negated
        // comparison, it also refuses NaN.
        if (!(std::fabs(m[pivot][col]) > 0.00001))
            return false;
        if (pivot != col)
            for (int k = 0; k < 4; ++k)
                std::swap(m[col][k], m[pivot][k]);
        for (int r = 0; r < 3; ++r) {
            if (r == col)
                continue;
            const double f = m[r][col] / m[col][col];
            for (int k = col; k < 4; ++k)
                m[r][k] -= f * m[col][k];
        }
    }
    const double A = m[0][3] / m[0][0], B = m[1][3] / m[1][1], C = m[2][3] / m[2][2];
    double phi = 0;
    // phi is twice the angle of the axes, with tan(phi) = B / (C - A). Quotients under 0.001 count
    // as no rotation and those over 1000 as a right angle.
    if (A != C && std::fabs(B / (C - A)) >= 0.001)
        phi = std::fabs(B / (C - A)) > 1000 ? 1.570796327 : std::atan(B / (C - A));
    const double cp = std::cos(phi), sp = std::sin(phi);
    // The inverse squares of the two half axes. The points (2,0), (0,1) and (1.414,0.707) give A =
    // 0.25, B = 0 and C = 1, so the half axes are 2 and 1.
    const double a2 = ((1 + cp) * A - sp * B + (1 - cp) * C) / 2;
    const double c2 = (sp * B + (1 - cp) * A + (1 + cp) * C) / 2;
    // Without two positive values the curve is no ellipse and the roots below have no result.
    if (!(a2 > 0 && c2 > 0))
        return false;
    *a = DxfUnitsToFixed(std::sqrt(1 / a2));
    *b = DxfUnitsToFixed(std::sqrt(1 / c2));
    *theta = phi / 2;
    return true;
}

namespace dxfentities_detail {

void CirclePath(const DxfCircleRec& circle) {
    const double cx = circle.center.x, cy = circle.center.y, cz = circle.center.z, r = circle.radius;
    // The usual handle length of a quarter circle, 4/3 * (sqrt(2) - 1) of the radius.
    const double h = 0.55228475 * r;
    struct Row {
        double ax, ay, ix, iy, ox, oy;
    };
    // The anchors run left, top, right, bottom in object coordinates, each with its in and out
    // control.
    const Row rows[4] = {
        {cx - r, cy, cx - r, cy - h, cx - r, cy + h},
        {cx, cy + r, cx - h, cy + r, cx + h, cy + r},
        {cx + r, cy, cx + r, cy + h, cx + r, cy - h},
        {cx, cy - r, cx + h, cy - r, cx - h, cy - r},
    };
    DxfBeginPath();
    DBIF* dbif = TheDxfImport().dbif;
    for (const Row& row : rows) {
        // Anchors and controls are projected one by one, so the path follows a view that does not
        // map the circle to a centred ellipse.
        const DxfPagePoint a = DxfObjectToPage(DxfVec{row.ax, row.ay, cz});
        const DxfPagePoint in = DxfObjectToPage(DxfVec{row.ix, row.iy, cz});
        const DxfPagePoint out = DxfObjectToPage(DxfVec{row.ox, row.oy, cz});
        dbif->PathAppendPoint(2, a.x, a.y, kHandleModeFixed, in.x, in.y, kHandleModeFixed, out.x, out.y);
    }
    dbif->SetPathFlags(kPathClosed);
}

}  // namespace dxfentities_detail

void DxfBuildCircle(const DxfCircleRec& circle) {
    using namespace dxfentities_detail;
    DxfImportContext& dxf = TheDxfImport();
    DXFSelectLayer(dxf.dbif, circle.head.attr.layer);
    dxf.object = DxfArbitraryAxis(circle.head.extrusion, circle.head.extrusionLength);
    const DxfVec worldCenter = DxfMatVec(dxf.object, circle.center);
    double cx = 0, cy = 0;
    DxfPagePoint pageCenter;
    // The unrounded centre serves the fit below, the page point the final move.
    DxfToPage(worldCenter, nullptr, &cx, &cy, &pageCenter);
    DxfPagePoint offset;
    const bool extruded = DxfThicknessOffset(circle.head, worldCenter, &offset);
    const double r = circle.radius;
    // With a nonzero viewMode a circle becomes a path; in the other cases three projected rim
    // points are fitted with an ellipse element.
    if (dxf.viewMode != 0 && !circle.ellipse) {
        CirclePath(circle);
    } else {
        DxfVec rim[3];
        if (circle.ellipse) {
            const double mx = circle.majorAxis.x, my = circle.majorAxis.y, q = circle.radius;
            rim[0] = DxfVec{mx, my, 0};
            rim[1] = DxfVec{-my * q, mx * q, 0};
            // The ends of the two axes and the point halfway between them in the ellipse's
            // parameter, which fixes the slant. For the major axis (4,0) and ratio 0.5 they are
            // (4,0), (0,2) and (2.83,1.41).
            rim[2] = DxfVec{(mx - my * q) / std::sqrt(2.0), (mx * q + my) / std::sqrt(2.0), 0};
        } else {
            rim[0] = DxfVec{0, r, 0};
            rim[1] = DxfVec{r, 0, 0};
            rim[2] = DxfVec{-r / std::sqrt(2.0), -r / std::sqrt(2.0), 0};
        }
        double p[3][2];
        for (int i = 0; i < 3; ++i) {
            const DxfVec q{rim[i].x + circle.center.x, rim[i].y + circle.center.y, circle.center.z};
            double x = 0, y = 0;
            DxfToPage(DxfMatVec(dxf.object, q), nullptr, &x, &y, nullptr);
            // The fit needs coordinates from the projected centre.
            p[i][0] = x - cx;
            p[i][1] = y - cy;
        }
        Fixed a = 0, b = 0;
        double theta = 0;
        // A circle seen edge-on projects to a line and cannot be fitted. Nothing has been put on
        // the stack yet, so the entity is simply left out.
        if (!DxfFitEllipse(p, &a, &b, &theta))
            return;
        // The ellipse is made around the origin, then turned, then moved; a turn after the move
        // would swing it away from its centre.
        dxf.dbif->NewEllipse(FixedRect{-a, -b, a, b});
        const Fixed c = DxfToFixed(std::cos(theta)), s = DxfToFixed(std::sin(theta));
        if (theta != 0)
            dxf.dbif->ApplyTransform(c, -s, s, c, 0, 0);
        dxf.dbif->ApplyTransform(kFixedOne, 0, 0, kFixedOne, pageCenter.x, pageCenter.y);
    }
    DxfClearPaint();
    DXFApplyStroke(dxf.dbif, circle.head.attr, kOnePoint);
    if (!extruded) {
        dxf.dbif->EndElem(true, false);
        return;
    }
    // 33 points around the circle for the thickness connectors.
    std::vector<DxfPagePoint> connectors;
    for (int k = 0; k <= 32; ++k) {
        double x = 0, y = -r;
        if (k < 32) {
            // |Y| is the share of the squared radius given to x and the rest goes to y, so the
            // point keeps the distance r from the centre. k = 4 gives Y = 0.5 and x = y = 0.707 r;
            // k = 8 gives the top. From k = 16 on, the lower half follows.
            const double Y = k < 16 ? 1 - k / 8.0 : k / 8.0 - 2.95;
            x = Y >= 0 ? r * std::sqrt(Y) : -r * std::sqrt(-Y);
            const double side = r * std::sqrt(std::max(0.0, 1 - std::fabs(Y)));
            y = k < 16 ? side : -side;
        }
        connectors.push_back(DxfObjectToPage(DxfVec{circle.center.x + x, circle.center.y + y, circle.center.z}));
    }
    DxfExtrude(circle.head, offset, connectors, true);
}

namespace dxfentities_detail {

DxfVec OnCircle(const DxfArcRun& run, double degrees) {
    const double t = degrees * kDxfRadiansPerDegree;
    return DxfVec{run.center.x + run.radius * std::cos(t), run.center.y + run.radius * std::sin(t), run.center.z};
}

}  // namespace dxfentities_detail

// Adds the arc to the path open on the building stack, through the current dxf.object. With a
// startIndex of 0 or more the first point already exists and just gets its out handle;
// kDxfArcToFirst likewise ends on point 0 of the path. The result counts appended points alone: an
// arc of n segments adds n + 1, from an existing point n, and if it also ends on point 0, n - 1.
int32_t DxfArcToBeziers(const DxfArcRun& run) {
    using namespace dxfentities_detail;
    DBIF* dbif = TheDxfImport().dbif;
    const Fixed sweep = run.sweep;
    // A quarter circle is one segment; a half circle three of 60 degrees.
    const int32_t count = sweep <= 90 * kFixedOne ? 1 : sweep < 180 * kFixedOne ? 2 : sweep < 270 * kFixedOne ? 3 : 4;
    // 120 degrees make two segments of 60, 200 three of about 67 and 300 four of 75, so no segment
    // exceeds a quarter circle.
    const double segment = FixedToDouble(sweep) / count;
    const double e = segment / 2 * kDxfRadiansPerDegree;
    const double direction = run.flags & kDxfArcClockwise ? -1 : 1;
    // 4/3 of the radius times the tangent of a quarter of the segment's angle; for 90 degrees this
    // is 0.5523 of the radius.
    const double handle = 4.0 / 3.0 * run.radius * std::tan(e / 2);
    // Extra connectors inside a segment, about one for each ten degrees: 7 for 90 degrees, 4 for
    // 60 and none below 30.
    int32_t between = static_cast<int32_t>(segment) / 10 - 2;
    if (between < 0)
        between = 0;
    const bool polyline = run.startIndex >= 0;
    int32_t added = 0;
    DxfPagePoint previousControl{};
    const double start = FixedToDouble(run.startAngle);
    for (int32_t i = 0; i < count; ++i) {
        // The added turns keep the operand of fmod positive for clockwise arcs too, so the angle
        // lands in 0 up to 360.
        const double a0 = std::fmod(start + direction * segment * i + 720.0, 360.0);
        const double a1 = std::fmod(a0 + direction * segment + 720.0, 360.0);
        const double t0 = a0 * kDxfRadiansPerDegree, t1 = a1 * kDxfRadiansPerDegree;
        const DxfVec p0 = OnCircle(run, a0), p3 = OnCircle(run, a1);
        // The controls lie on the tangents at the segment's ends, c1 ahead of the start and c2
        // behind the end, whichever way the arc runs.
        const DxfVec c1{p0.x - direction * handle * std::sin(t0), p0.y + direction * handle * std::cos(t0), p0.z};
        const DxfVec c2{p3.x + direction * handle * std::sin(t1), p3.y - direction * handle * std::cos(t1), p3.z};
        const DxfPagePoint q0 = DxfObjectToPage(p0), q1 = DxfObjectToPage(c1), q2 = DxfObjectToPage(c2);
        DxfPagePoint q3 = DxfObjectToPage(p3);
        if (i == 0) {
            if (polyline) {
                int16_t type = 0;
                FixedPoint anchor{}, in{}, out{};
                uint8_t inKind = 0, outKind = 0;
                // The last argument is true to read the point and false to write it. Reading first
                // keeps the anchor and the in handle that the polyline gave it.
                dbif->PathAccessPoint(run.startIndex, &type, &anchor, &inKind, &in, &outKind, &out, true);
                out = FixedPoint{q1.x, q1.y};
                outKind = kHandleModeFixed;
                dbif->PathAccessPoint(run.startIndex, &type, &anchor, &inKind, &in, &outKind, &out, false);
            } else {
                dbif->PathAppendPoint(0, q0.x, q0.y, kHandleModeFixed, q0.x, q0.y, kHandleModeFixed, q1.x, q1.y);
                ++added;
            }
            if (run.connectors && (run.flags & kDxfArcConnectors))
                run.connectors->push_back(q0);
        } else {
            // A point between two segments needs the second control of the one before and the
            // first control of the one after, so it is appended when the later segment begins.
            dbif->PathAppendPoint(2, q0.x, q0.y, kHandleModeFixed, previousControl.x, previousControl.y,
                                  kHandleModeFixed, q1.x, q1.y);
            ++added;
        }
        if (run.connectors && (run.flags & kDxfArcConnectors)) {
            // Points along the segment, on the circle above its chord.
            for (int32_t k = 1; k <= between; ++k) {
                const double f = static_cast<double>(k) / (between + 1);
                // A point on the chord, pushed out along its direction from the centre to the full
                // radius.
                const double dx = (p0.x - run.center.x) * (1 - f) + (p3.x - run.center.x) * f;
                const double dy = (p0.y - run.center.y) * (1 - f) + (p3.y - run.center.y) * f;
                const double l = std::sqrt(dx * dx + dy * dy);
                // Avoids dividing by zero when the radius is 0.
                if (l == 0)
                    continue;
                run.connectors->push_back(DxfObjectToPage(DxfVec{run.center.x + dx / l * run.radius,
                                                                 run.center.y + dy / l * run.radius, run.center.z}));
            }
        }
        previousControl = q2;
        if (i == count - 1) {
            // The polyline's own vertex replaces the computed end, so that rounding leaves no gap
            // before the next side.
            if (polyline && run.end)
                q3 = *run.end;
            if (run.flags & kDxfArcToFirst) {
                int16_t type = 0;
                FixedPoint anchor{}, in{}, out{};
                uint8_t inKind = 0, outKind = 0;
                // The arc closes the path on its first point: that point gets the last control as
                // its in handle, and no second point is laid over it.
                dbif->PathAccessPoint(0, &type, &anchor, &inKind, &in, &outKind, &out, true);
                in = FixedPoint{q2.x, q2.y};
                inKind = kHandleModeFixed;
                dbif->PathAccessPoint(0, &type, &anchor, &inKind, &in, &outKind, &out, false);
            } else {
                dbif->PathAppendPoint(0, q3.x, q3.y, kHandleModeFixed, q2.x, q2.y, kHandleModeFixed, q3.x, q3.y);
                ++added;
            }
        }
        // One connector at each segment's end, using the same end point as the path. An open
        // quarter arc collects 9 in all: its start, 7 between and its end.
        if (run.connectors && (run.flags & kDxfArcConnectors))
            run.connectors->push_back(i == count - 1 && polyline && run.end ? *run.end : q3);
    }
    return added;
}

}  // namespace iw
