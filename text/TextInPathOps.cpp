// TextInPath: the frame built from the path (the flattened polygon handed
// to the column composer as the shape lines fit inside), vertical text
// turning the path, point edits reshaping the frame, hit testing and
// feedback on behalf of the path, and detaching the text into a path and a
// plain block.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/FontNameList.h"
#include "Core/Db/Element.h"
#include "Core/Db/PathBuilder.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawEnv.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/DrawInfo.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/composition/TextColumn.h"
#include "text/composition/LineSpans.h"
#include "text/content/LineTable.h"

namespace iw {

namespace text_in_path_ops_detail {

// Hands a detached builder buffer back through PathBuilderFree however Flatten is left, including
// when copying the points throws.
struct BufferFree {
    void operator()(PathBuilderBuffer* p) const { PathBuilderFree(p); }
};

// The outline of an element flattened through the path builder (matrix
// may be null).
std::vector<FixedPoint> Flatten(Element* e, const FixedMatrix* matrix) {
    // PathBuilderNew starts a path of its own, so the builder's present state is set aside first.
    // Both ways out, the normal one and the catch, must put it back, or a path under construction
    // by a caller would be lost.
    PathBuilderState saved;
    PathBuilderSave(&saved);
    std::unique_ptr<PathBuilderBuffer, BufferFree> buffer;
    try {
        PathBuilderNew();
        PathBuilderSink sink;
        e->PathForAll(matrix, sink);
        buffer.reset(PathBuilderDetach());
    } catch (...) {
        // The half-built path is dropped before the saved state returns; the other way round, the
        // discard would hit the caller's path.
        PathBuilderDiscard();
        PathBuilderRestore(saved);
        throw;
    }
    PathBuilderRestore(saved);
    std::vector<FixedPoint> points;
    if (buffer) {
        // The count is held between 0 and the size of the point store, so the copied range cannot
        // run past the end of the buffer.
        const int32_t n = std::clamp<int32_t>(buffer->count, 0, static_cast<int32_t>(buffer->points.size()));
        points.assign(buffer->points.begin(), buffer->points.begin() + n);
    }
    // The builder marks a subpath break with its own sentinel, while the loops over the polygon
    // look for kSubpathSeparator. Both coordinates must match, so a real vertex that shares only
    // one of them stays a vertex.
    for (FixedPoint& p : points)
        if (p.x == kPathBuilderSeparator && p.y == kPathBuilderSeparator)
            p = FixedPoint{kSubpathSeparator, kSubpathSeparator};
    return points;
}

// Takes 64 bits so that a difference of coordinates arrives unwrapped: below 0 becomes 0, and too
// large a value becomes INT32_MAX.
Fixed NonNegative(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, 0, INT32_MAX)); }

// Starts from identity, so points stay where they are if GetMatrix writes nothing.
FixedMatrix ElementMatrix(Element* e) {
    FixedMatrix m = kIdentityMatrix;
    e->GetMatrix(&m, nullptr, true);
    return m;
}

// True when the ends of each segment lie on different sides of the other's line, judged by the
// signs of cross products. A zero counts as a crossing, so touching is enough. For (0,0)-(4,0)
// against (2,-1)-(2,1) the sides are 4 and -4, then -4 and 4: they cross. Doubles are used because
// products of two coordinate differences can exceed 64 bits.
bool Crosses(FixedPoint a, FixedPoint b, FixedPoint c, FixedPoint d) {
    const auto side = [](FixedPoint o, FixedPoint p, FixedPoint q) {
        return (static_cast<double>(p.x) - o.x) * (static_cast<double>(q.y) - o.y) -
               (static_cast<double>(p.y) - o.y) * (static_cast<double>(q.x) - o.x);
    };
    const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
    return ((d1 > 0) != (d2 > 0) || d1 == 0 || d2 == 0) && ((d3 > 0) != (d4 > 0) || d3 == 0 || d4 == 0);
}

// Turns a length in device units (16.16) into the port's current user space. The length of the
// transformed vector is taken, so a rotated view gives the same distance, and the result is at
// least 1, never 0.
Fixed DeviceDistance(Fixed amount) {
    FixedPoint d{};
    PortInverseTransformDelta(0, amount, d);
    return std::max<Fixed>(FixedVectorLength(d.x, d.y), 1);
}

}  // namespace text_in_path_ops_detail

using namespace text_in_path_ops_detail;

void TextInPath::UpdateWrapShape() {
    TextColumn::UpdateWrapShape();
    // The old shape goes before anything else can return or throw. A text without a path therefore
    // ends with no inside shape, which ShapeContains and MarkerAnchor both allow for.
    SetInsideShape(std::nullopt);
    Element* path = GetPath();
    if (!path)
        return;
    std::optional<FixedMatrix> mirror;
    if (IsRightToLeftEdition() && GetTagBool(this, tag::kRightToLeft)) {
        // Right-to-left text flows in the mirror image about the frame's
        // vertical centre line: x becomes 2 centre - x.
        FixedRect bounds{};
        GetTextBounds(&bounds, false);
        // Summed in 64 bits, since two large coordinates can overflow 32. With bounds from 100 to
        // 300 the centre is 200, and a vertex at x = 120 flows at 400 - 120 = 280.
        const Fixed centre = static_cast<Fixed>((static_cast<int64_t>(bounds.x0) + bounds.x1) / 2);
        FixedMatrix m = kIdentityMatrix;
        MtxSetValues(m, -kFixedOne, 0, 0, kFixedOne, static_cast<Fixed>(std::clamp<int64_t>(2 * int64_t{centre},
                                                                                            INT32_MIN, INT32_MAX)),
                     0);
        mirror = m;
    }
    WrapPolygon polygon;
    polygon.points = Flatten(path, mirror ? &*mirror : nullptr);
    polygon.evenOdd = path->IsEvenOdd();
    bool any = false;
    Fixed x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The first real vertex seeds the box. Separators are skipped because their sentinel
    // coordinates would stretch it; a polygon without vertices leaves the box at 0.
    for (const FixedPoint& p : polygon.points) {
        if (IsSubpathSeparator(p))
            continue;
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    int32_t columns = GetTagInt(this, tag::kColumns);
    int32_t rows = GetTagInt(this, tag::kRows);
    // Both counts divide the frame size below, so anything under 1 is raised to 1 and written
    // back, which keeps the tag and the computed frame in agreement.
    if (columns < 1) {
        columns = 1;
        PutTagInt(this, tag::kColumns, 1);
    }
    if (rows < 1) {
        rows = 1;
        PutTagInt(this, tag::kRows, 1);
    }
    const int64_t left = GetTagFixed(this, tag::kPathInsetLeft), right = GetTagFixed(this, tag::kPathInsetRight);
    const int64_t top = GetTagFixed(this, tag::kPathInsetTop), bottom = GetTagFixed(this, tag::kPathInsetBottom);
    // The box less the gutters between the columns and the side insets, shared out equally. A box
    // from 0 to 220 with two columns, a gutter of 20 and insets of 5 gives (220 - 20 - 5 - 5 - 0)
    // / 2 = 95 per column. The height below works the same way with rows.
    const int64_t width =
        (int64_t{x1} - int64_t{GetTagFixed(this, tag::kColumnGutter)} * (columns - 1) - right - left - x0) / columns;
    const int64_t height =
        (int64_t{y1} - int64_t{GetTagFixed(this, tag::kRowGutter)} * (rows - 1) - bottom - top - y0) / rows;
    // Gutters and insets larger than the box make the quotient negative; the tag then gets 0.
    PutTagFixed(this, tag::kRowWidth, NonNegative(width));
    PutTagFixed(this, tag::kColumnHeight, NonNegative(height));
    // y grows upwards in this space, so the top of the box is its largest y.
    PutTagFixed(this, tag::kOriginY, y1);
    PutTagFixed(this, tag::kOriginX, x0);
    PutTagFixed(this, tag::kInsetTop, static_cast<Fixed>(top));
    PutTagFixed(this, tag::kInsetBottom, static_cast<Fixed>(bottom));
    PutTagFixed(this, tag::kInsetLeft, static_cast<Fixed>(left));
    PutTagFixed(this, tag::kInsetRight, static_cast<Fixed>(right));
    // The polygon is moved away here, so everything taken from its points must be computed before
    // this.
    SetInsideShape(std::move(polygon));
    InvalidateBBox();
}

void TextInPath::Recompose(int32_t from, int32_t flag) {
    if (!GetText())
        return;
    // Only a missing shape is built here; a stale one is not noticed. Code that changes the path
    // has to call UpdateWrapShape itself, as PutTag and Transform do.
    if (GetPath() && !InsideShape())
        UpdateWrapShape();
    TextColumn::Recompose(from, flag);
}

void TextInPath::PutTag(TagId id, const TagValue* value) {
    // Without a path there is nothing to turn, and a null value carries no mode, so both go
    // straight to the column.
    if (id != tag::kVertical || !value || !GetPath()) {
        TextColumn::PutTag(id, value);
        return;
    }
    const int32_t v = value->AsInt();
    const bool set = GetTagInt(this, tag::kVertical) != 0;
    // Only 0 and 1 switch the mode here; other orientation codes are stored without turning the
    // path.
    if (v != 0 && v != 1) {
        TextColumn::PutTag(id, value);
        return;
    }
    // Needed because a turn is relative: writing the same mode twice would otherwise turn the path
    // a second time.
    if ((v == 1) == set)
        return;  // the mode does not change
    // A quarter turn about the frame origin: counter-clockwise entering
    // vertical text, back again leaving it.
    const int64_t ox = GetTagFixed(this, tag::kOriginX), oy = GetTagFixed(this, tag::kOriginY);
    // With the origin at (10, 50) and s = 1, the point (30, 50) goes to (10 - 0, 50 + 20) = (10,
    // 70), while the origin itself stays fixed. The sums below are made in 64 bits and clamped.
    const int32_t sign = v == 1 ? 1 : -1;
    FixedMatrix turn = kIdentityMatrix;
    // (x, y) -> (ox - s (y - oy), oy + s (x - ox))
    MtxSetValues(turn, 0, sign * kFixedOne, -sign * kFixedOne, 0,
                 static_cast<Fixed>(std::clamp<int64_t>(ox + sign * oy, INT32_MIN, INT32_MAX)),
                 static_cast<Fixed>(std::clamp<int64_t>(oy - sign * ox, INT32_MIN, INT32_MAX)));
    // The turn is made on a clone without a parent. Only the finished clone gets this text as its
    // parent and replaces the tag, so if the transform throws, the text still has its old path and
    // its old mode.
    OPtr<Element> turned(static_cast<Element*>(GetPath()->Clone()));
    turned->SetParent(nullptr);
    TransformRecord record;
    record.matrix = turn;
    turned->Transform(record, kPartWhole, 13);
    turned->InvalidateBBox();
    turned->SetParent(this);
    PutTagObject(this, tag::kTextPath, turned.get());
    TextColumn::PutTag(id, value);
    // Comes after both the turned path and the new mode are stored, because the frame is derived
    // from them. It also moves the origin, which is why the turn read the origin beforehand.
    UpdateWrapShape();
    PutTagBool(this, tag::kRecompose, true);
}

void TextInPath::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    Element* path = GetPath();
    bool whole = part == kPartWhole || !path;
    if (path && part == kPartWholeCopy) {
        // With a path of four points, 0 or 4 selected means the whole element moves; 2 selected
        // means a reshaping of the path alone.
        const int16_t selected = path->CountSelectedPoints();
        whole = selected == 0 || selected >= path->GetPointCount();
    }
    if (whole) {
        TextColumn::Transform(transform, part, flags);
        // The path is asked for again after the column's transform instead of relying on the
        // earlier pointer, and its box is dropped along with the text's.
        if (Element* own = GetPath())
            own->InvalidateBBox();
        InvalidateBBox();
        return;
    }
    // The caller's matrix taken into the text's own space: the text's
    // matrix, the caller's, then back.
    const FixedMatrix m = BlockMatrix();
    FixedMatrix inverse = kIdentityMatrix;
    MtxInvert(m, inverse);
    FixedMatrix local = transform.matrix;
    // MtxConcat puts its first matrix in front of the second and leaves the result in the second.
    // The path thus goes out to the text's outer space, through the caller's matrix, and back in.
    // Under a text scaled by 2, a move of 10 becomes a move of 5 for the path.
    MtxConcat(m, local);
    FixedMatrix back = inverse;
    MtxConcat(local, back);
    TransformRecord record = transform;
    record.matrix = back;
    // A path takes -2 as the whole of it: its selected points are what
    // moves here.
    path->Transform(record, part == kPartWholeCopy ? kPartNone : part, flags);
    path->InvalidateBBox();
    // The flattened shape still shows the points before the move, so it is rebuilt at once; the
    // composition is only marked as due.
    UpdateWrapShape();
    PutTagBool(this, tag::kRecompose, true);
    InvalidateBBox();
}

void TextInPath::Draw(DrawInfo& context) {
    Element* path = GetPath();
    if (path && (context.drawMode <= 1 || GetTagBool(this, tag::kDisplayBorder))) {
        PortPush();
        try {
            // The path is stored in the text's own space, so it needs the text's matrix. The push
            // and pop confine that matrix to the path, also when drawing throws, and the text is
            // drawn afterwards, on top.
            PortConcat(BlockMatrix());
            path->Draw(context);
        } catch (...) {
            PortPop();
            throw;
        }
        PortPop();
    }
    TextColumn::Draw(context);
}

bool TextInPath::ShapeContains(FixedPoint p) {
    if (!InsideShape() && GetPath())
        UpdateWrapShape();
    const WrapPolygon* shape = InsideShape();
    if (!shape)
        return false;
    // Crossings of a ray to the right, each subpath closed on itself.
    int32_t winding = 0, crossings = 0;
    const std::vector<FixedPoint>& pts = shape->points;
    size_t start = 0;
    while (start < pts.size()) {
        size_t end = start;
        while (end < pts.size() && !IsSubpathSeparator(pts[end]))
            ++end;
        // The last vertex of a subpath joins back to its first, so open subpaths are treated as
        // closed.
        for (size_t i = start; i < end; ++i) {
            const FixedPoint& a = pts[i];
            const FixedPoint& b = pts[i + 1 < end ? i + 1 : start];
            // One end counts as at or below the ray and the other as above it, so a vertex on the
            // ray is not counted twice. For p.y = 10, the edge from y 0 to 10 is skipped and the
            // one from 10 to 20 counts. Horizontal edges never pass, which keeps the division
            // below from dividing by 0.
            if ((a.y <= p.y) != (b.y <= p.y)) {
                const double x = a.x + (static_cast<double>(p.y) - a.y) * (static_cast<double>(b.x) - a.x) /
                                           (static_cast<double>(b.y) - a.y);
                if (x > p.x) {
                    ++crossings;
                    winding += b.y > a.y ? 1 : -1;
                }
            }
        }
        start = end + 1;
    }
    // For two nested squares drawn in the same direction, a point in the inner one has 2 crossings
    // and winding 2 or -2: outside by the even-odd rule, inside by the other.
    return shape->evenOdd ? (crossings & 1) != 0 : winding != 0;
}

int16_t TextInPath::HitsPoint(HitRequest& request) {
    Element* path = GetPath();
    if (!path)
        return 0;
    try {
        // The polygon and the path live in the text's own space, so the request is brought there
        // instead of transforming the path.
        FixedMatrix inverse = kIdentityMatrix;
        MtxInvert(BlockMatrix(), inverse);
        const FixedPoint p = MtxTransformPoint(inverse, request.x, request.y);
        if (ShapeContains(p))
            return 2;
        if (!GetTagBool(this, tag::kDisplayBorder))
            return 0;
        // The tolerance is a distance, so it goes through the inverse without translation, and the
        // two resulting sizes are averaged. Under a text scaled by 2, a tolerance of 4 becomes (2
        // + 2) / 2 = 2.
        const FixedPoint t = MtxTransformDelta(inverse, request.tolerance, request.tolerance);
        HitRequest local = request;
        local.x = p.x;
        local.y = p.y;
        local.tolerance = static_cast<Fixed>((std::llabs(t.x) + std::llabs(t.y)) / 2);
        local.rect = FixedRect{p.x - local.tolerance, p.y - local.tolerance, p.x + local.tolerance,
                               p.y + local.tolerance};
        // Whatever non-zero code the path gives is reduced to 1, which keeps 2 for a hit in the
        // fill.
        return path->HitsPoint(local) ? 1 : 0;
    } catch (const ExceptionRec&) {
        return 0;  // an error in the tests counts as a miss
    }
}

FixedPoint TextInPath::MarkerAnchor() {
    if (!InsideShape() && GetPath())
        UpdateWrapShape();
    const WrapPolygon* shape = InsideShape();
    const FixedPoint* best = nullptr;
    if (shape)
        for (const FixedPoint& v : shape->points) {
            if (IsSubpathSeparator(v))
                continue;
            // For the triangle (0,0), (10,0), (5,8) this settles on (10,0): the two lowest
            // vertices tie and the larger x wins.
            if (!best || v.y < best->y || (v.y == best->y && v.x > best->x))
                best = &v;
        }
    if (best)
        return *best;
    return FixedPoint{GetTagFixed(this, tag::kOriginX), GetTagFixed(this, tag::kOriginY)};
}

Fixed TextInPath::HalfStrokeWidth() {
    auto* stroke = ObjectCast<Procedure>(GetAttr(PropKey(Key::kStroke)));
    if (!stroke)
        return 0;
    LineParams params;
    stroke->GetLineParams(&params, true);
    // A negative width counts as 0, so the marker can never move up into the shape.
    return std::max<Fixed>(params.width, 0) / 2;
}

FixedPoint TextInPath::PageMarker() {
    const FixedPoint anchor = MarkerAnchor();
    // The half stroke is taken off before the matrix, so it scales with the text. The gap below is
    // taken off afterwards in device units, so it looks the same at every zoom and for every text
    // matrix.
    FixedPoint p = MtxTransformPoint(ElementMatrix(this), anchor.x, anchor.y - HalfStrokeWidth());
    p.y -= DeviceDistance(10 * kFixedOne + kFixedOne / 2);
    return p;
}

int32_t TextInPath::HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) {
    (void)matrix;
    if (out)
        *out = nullptr;
    const FixedPoint marker = PageMarker();
    // The marker keeps a target of at least 5 device units to each side, however small the
    // tolerance. It is tested before the lines, so it wins where they overlap.
    const Fixed half = std::max(tolerance, DeviceDistance(5 * kFixedOne));
    if (std::llabs(int64_t{marker.x} - x) <= half && std::llabs(int64_t{marker.y} - y) <= half)
        return kPartSpecial3;
    LineTable* lines = Lines();
    if (!lines)
        return kPartNone;
    const FixedMatrix m = ElementMatrix(this);
    const FixedPoint square[4] = {{x - tolerance, y - tolerance},
                                  {x + tolerance, y - tolerance},
                                  {x + tolerance, y + tolerance},
                                  {x - tolerance, y + tolerance}};
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        LineDesc d;
        lines->GetLine(i, &d);
        FixedMatrix lm = m;
        // A line with its own matrix, as text along a path has for each glyph, is placed by that
        // matrix first and then by the element's.
        if (auto* own = ObjectCast<Xform>(d.transform)) {
            FixedMatrix o = own->GetMatrix();
            MtxConcat(o, lm);
        }
        const FixedPoint p0 = MtxTransformPoint(lm, d.x, d.y);
        const FixedPoint p1 = MtxTransformPoint(lm, d.x + d.width, d.y);
        for (int e = 0; e < 4; ++e)
            if (Crosses(p0, p1, square[e], square[(e + 1) % 4]))
                return 0x2000000 + i;
    }
    return kPartNone;
}

void TextInPath::CollectHandles(FixedRect* box, DrawEnv* environment) {
    if (!environment)
        return;
    PortPush();
    try {
        // Inverted, as every selection mark: the view takes the marks off by
        // drawing them again.
        PortSetGray(0);
        PortSetPenMode(1);
        const FixedPoint marker = PageMarker();
        const int16_t kind = MarkerKind();
        environment->DrawHandle(kind, marker.x, marker.y);
        // Records whether the marker just drawn was of kind 16, so the tag follows what is on
        // screen.
        PutTagBool(this, tag::kOverflowShown, kind == 16);
        if (kind == 18)
            DrawLinkCurve(Next(), marker.x, marker.y, box, environment);
        TString* text = GetText();
        int32_t s = 0, n = 0;
        LineTable* lines = Lines();
        // While characters are selected the baselines are left out; DrawPathPointMarks keeps to
        // the same rule by itself.
        if (lines && !(text && text->GetSelection(&s, &n))) {
            const FixedMatrix m = ElementMatrix(this);
            PortNewPath();
            for (int32_t i = 0; i < lines->GetCount(); ++i) {
                LineDesc d;
                lines->GetLine(i, &d);
                if (d.count <= 0)
                    continue;
                // Outside right-to-left text the baseline starts at the box's left edge when that
                // lies left of the first character.
                const Fixed from = GetTagBool(this, tag::kRightToLeft) ? d.x : std::min(d.x, d.boxLeft);
                const FixedPoint p0 = MtxTransformPoint(m, from, d.y);
                const FixedPoint p1 = MtxTransformPoint(m, d.x + d.width, d.y);
                PortMoveTo(p0.x, p0.y);
                PortLineTo(p1.x, p1.y);
            }
            PortStroke();
        }
        DrawPathPointMarks(box, environment);
        if (box) {
            const Fixed grow = DeviceDistance(10 * kFixedOne);
            box->x0 = std::min(box->x0, marker.x - grow);
            box->y0 = std::min(box->y0, marker.y - grow);
            box->x1 = std::max(box->x1, marker.x + grow);
            box->y1 = std::max(box->y1, marker.y + grow);
        }
    } catch (const ExceptionRec&) {
    }
    // Reached after an error too, since the catch above swallows it, so the push at the start
    // stays balanced.
    PortPop();
}

void TextInPath::GetHandles(int16_t* count, FixedPoint* points) {
    if (count)
        *count = 0;
    // The marker goes into slot 4 although the count is 0, so a caller that passes an array must
    // give it room for at least five points.
    if (points)
        points[4] = PageMarker();
}

TextInPath::Detached TextInPath::MakeDetached() {
    Detached out;
    Element* path = GetPath();
    if (!path)
        return out;
    OPtr<Element> copy(static_cast<Element*>(path->Clone()));
    TransformRecord record;
    // The text's matrix is worked into the copy's own geometry, because the copy will stand beside
    // the text and no longer under that matrix.
    record.matrix = BlockMatrix();
    copy->SetParent(nullptr);
    copy->Transform(record, kPartWhole, 12);
    copy->SetParent(GetParentElement());
    copy->InvalidateBBox();
    copy->RemoveTag(tag::kRunaround);
    FixedRect box{};
    copy->GetBBoxXformed(false, nullptr, &box);
    const Fixed boxWidth = box.x1 - box.x0, boxHeight = box.y1 - box.y0;
    // Clears the 16 fraction bits: 150.75 points become 150.
    const auto wholePoints = [](Fixed v) { return v & ~(kFixedOne - 1); };
    Fixed height = GetTagFixed(this, tag::kColumnHeight);
    if (IsKindOf(classid::kTFOnPath)) {
        // Text along a path has no column height worth keeping, so it gets a fixed 432 points.
        // Otherwise a height under 24 is replaced by the path's box height in whole points, and by
        // 144 if that is under 24 as well: a box of 200.5 gives 200, a box of 20 gives 144. The
        // width follows the same pattern with a limit of 36.
        height = 432 * kFixedOne;
    } else if (height < 24 * kFixedOne) {
        height = wholePoints(boxHeight);
        if (height < 24 * kFixedOne)
            height = 144 * kFixedOne;
    }
    Fixed width = GetTagFixed(this, tag::kRowWidth);
    if (width < 36 * kFixedOne) {
        width = wholePoints(boxWidth);
        if (width < 36 * kFixedOne)
            width = 144 * kFixedOne;
    }
    const int32_t columns = std::max(GetTagInt(this, tag::kColumns), 1);
    OPtr<TextColumn> block(NewTextColumn(GetParentElement(), GetText(), height, width,
                                         GetTagFixed(this, tag::kColumnGutter), columns, box.x0 + boxWidth / 20,
                                         box.y1 - boxHeight / 20));
    if (Xform* own = GetBlockTransform()) {
        // The block gets an Xform of its own with the same matrix, so the two elements do not
        // share one object.
        OPtr<Xform> copyOfTransform(NewXform(own->GetMatrix()));
        PutTagObject(block.get(), tag::kBlockTransform, copyOfTransform.get());
    }
    PutTagFixed(block.get(), tag::kOriginY, box.y1);
    PutTagFixed(block.get(), tag::kOriginX, box.x0);
    PutTagInt(block.get(), tag::kRows, std::max(GetTagInt(this, tag::kRows), 1));
    PutTagInt(block.get(), tag::kFirstChar, GetTagInt(this, tag::kFirstChar));
    for (TagId id : {tag::kColumnRule, tag::kRowRule})
        PutTagInt(block.get(), id, GetTagInt(this, id));
    PutTagFixed(block.get(), tag::kRowGutter, GetTagFixed(this, tag::kRowGutter));
    // Only the block's side of the links is set here. The neighbours still point at the text until
    // ScaleContents redirects them.
    for (TagId id : {tag::kNextBlock, tag::kPrevBlock})
        if (Object* link = GetTagObject(this, id))
            PutTagObject(block.get(), id, link);
    // The block keeps the text's wrap objects, flags, run-around, user word
    // and vertical spreading, copyfit and balancing settings; its point-size
    // adjustments start again from 1.0.
    if (Object* wrap = GetTagObject(this, tag::kWrapList))
        PutTagObject(block.get(), tag::kWrapList, wrap);
    PutTagInt(block.get(), tag::kElementFlags, GetTagInt(this, tag::kElementFlags));
    if (Object* runaround = GetTagObject(this, tag::kRunaround))
        PutTagObject(block.get(), tag::kRunaround, runaround);
    PutTagInt(block.get(), tag::kUserWord, GetTagInt(this, tag::kUserWord));
    for (TagId id : {tag::kModifyLeading, tag::kCopyfitPending, tag::kBalance})
        PutTagBool(block.get(), id, GetTagBool(this, id));
    PutTagFixed(block.get(), tag::kLeadingMinimum, GetTagFixed(this, tag::kLeadingMinimum));
    for (TagId id : {tag::kCopyfitMin, tag::kCopyfitFound, tag::kCopyfitMax})
        PutTagFixed(block.get(), id, kFixedOne);
    // The block no longer flows inside a shape, so no inset of the path may narrow it.
    for (TagId inset : {tag::kPathInsetLeft, tag::kPathInsetTop, tag::kPathInsetRight, tag::kPathInsetBottom,
                        tag::kInsetLeft, tag::kInsetTop, tag::kInsetRight, tag::kInsetBottom})
        PutTagFixed(block.get(), inset, 0);
    PutTagBool(block.get(), tag::kDisplayBorder, true);
    // In the double-byte editions the block of text that stood inside a
    // path takes the text's orientation code moved up by two.
    if (IsCJKEdition() && !IsKindOf(classid::kTFOnPath))
        PutTagInt(block.get(), tag::kVertical, GetTagInt(this, tag::kVertical) + 2);
    // Runs last, when all the settings above are in place. ScaleContents relies on it, since it
    // compares the block's end position with the next text's start.
    block->Recompose(-1, 0);
    out.path = std::move(copy);
    out.block = std::move(block);
    return out;
}

void TextInPath::ScaleContents(AssocCmd* command) {
    if (!command || !GetPath())
        return;
    Detached made = MakeDetached();
    if (!made.path || !made.block)
        return;
    command->AddInsertion(this, made.path.get());
    Element* after = this;
    // In a clip group the path copy stays inside, next to the text, while the block goes in after
    // the group and takes the group's parent, so the clip does not cut it.
    if (Element* parent = GetParentElement(); parent && parent->IsKindOf(classid::kClipGroup)) {
        after = parent;
        made.block->SetParent(parent->GetParentElement());
    }
    command->AddInsertion(after, made.block.get());
    command->Associate(this, nullptr);
    // The neighbours of a linked text link to the block from now on; when
    // the next one does not start where the block's composed text ends,
    // both compose again.
    // (A neighbour the command already deletes has no copy to change.)
    if (auto* previous = ObjectCast<Element>(GetTagObject(this, tag::kPrevBlock)))
        if (Object* previousCopy = command->GetCopy(previous))
            PutTagObject(previousCopy, tag::kNextBlock, made.block.get());
    if (auto* next = ObjectCast<Element>(GetTagObject(this, tag::kNextBlock)))
        if (Object* nextCopy = command->GetCopy(next)) {
            PutTagObject(nextCopy, tag::kPrevBlock, made.block.get());
            // If the block ends at 120 but the next text starts at 100, the characters between
            // would show twice, so both are marked. When the positions agree, the neighbour's
            // composition can stand.
            if (GetTagInt(next, tag::kFirstChar) != GetTagInt(made.block.get(), tag::kEndChar)) {
                PutTagBool(made.block.get(), tag::kRecompose, true);
                PutTagBool(nextCopy, tag::kRecompose, true);
            }
        }
}

}  // namespace iw
