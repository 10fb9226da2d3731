/*
 * Rectangles and ovals are a frame in the shape's own coordinates plus an optional own transform,
 * where null stands for identity. Whatever leaves the shape applies the own transform first and
 * the caller's matrix second. Each class supplies its outline twice: WalkOwnOutline feeds a sink,
 * and OwnPathPoints lists editable points for ConvertToPath and the temporary paths behind hit
 * tests and part locations. Draw asks ShapeRequest for a simple form and falls back to general
 * figure drawing. A transform is folded into the frame when the result stays an axis-aligned
 * rectangle, and is otherwise kept beside it.
 */
#include "Core/Db/Shapes.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>
#include <utility>

#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/Xform.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"

namespace iw {

IW_REGISTER_CLASS(RectFigure);
IW_REGISTER_CLASS(Oval);

namespace {

// Swaps the edges where needed so that x0 <= x1 and y0 <= y1: (90, 10, 20, 40) becomes (20, 10,
// 90, 40). Widths and radius limits taken from the result are then not negative.
FixedRect Normalized(const FixedRect& r) {
    return FixedRect{std::min(r.x0, r.x1), std::min(r.y0, r.y1), std::max(r.x0, r.x1), std::max(r.y0, r.y1)};
}

// Maps the walk of the own outline through a matrix.
class MappedSink : public OutlineSink {
public:
    // Keeps a reference and a pointer, not copies, so both the target sink and the matrix have to
    // outlive the walk. A null matrix passes the points through unchanged.
    MappedSink(OutlineSink& sink, const FixedMatrix* matrix) : sink_(sink), matrix_(matrix) {}
    void MoveTo(Fixed x, Fixed y) override {
        const FixedPoint p = Map(x, y);
        sink_.MoveTo(p.x, p.y);
    }
    void LineTo(Fixed x, Fixed y) override {
        const FixedPoint p = Map(x, y);
        sink_.LineTo(p.x, p.y);
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        // Control points go through the same matrix as the end point; an affine map of a Bezier
        // curve is the curve of its mapped points.
        const FixedPoint a = Map(c1x, c1y), b = Map(c2x, c2y), p = Map(x, y);
        sink_.CurveTo(a.x, a.y, b.x, b.y, p.x, p.y);
    }
    void ClosePath() override { sink_.ClosePath(); }

private:
    FixedPoint Map(Fixed x, Fixed y) const { return matrix_ ? MtxTransformPoint(*matrix_, x, y) : FixedPoint{x, y}; }
    OutlineSink& sink_;
    const FixedMatrix* matrix_;
};


}  // namespace

namespace shapes_detail {

// Mark that HitTest adds to a non-zero part found on the temporary path when the code has no
// outline bits yet. GetPartLocation takes it off again before it asks a rebuilt path.
inline constexpr int32_t kOutlinePartKind4 = 0x4000000;
// Bits of the drag flags that DraggedFrame reads; they combine, so 0x18 asks for a constrained
// drag from the centre.
inline constexpr int32_t kConstrainOption = 0x08;
inline constexpr int32_t kFromCentreOption = 0x10;
inline constexpr int32_t kProportionalOption = 0x20;

// The frame's corners in handle order: (right, top), (left, top), (left,
// bottom), (right, bottom).
void FrameCorners(const FixedRect& r, FixedPoint out[4]) {
    out[0] = FixedPoint{r.x1, r.y0};
    out[1] = FixedPoint{r.x0, r.y0};
    out[2] = FixedPoint{r.x0, r.y1};
    out[3] = FixedPoint{r.x1, r.y1};
}

// The sum is formed in 64 bits because two large coordinates of the same sign would overflow 32.
// The division drops the fraction towards zero: 3 and 6 give 4, -3 and 0 give -1.
Fixed Midpoint(Fixed a, Fixed b) {
    return static_cast<Fixed>((static_cast<int64_t>(a) + b) / 2);
}

// The handle number (1 to 4) of a part code, else 0.
int32_t HandleOfPart(int32_t part) {
    // Two numberings are accepted: kPartHandleBase + 2 and plain 3 both name handle 3.
    if (part >= kPartHandleBase && part < kPartHandleBase + 4)
        return part - kPartHandleBase + 1;
    if (part >= 1 && part <= 4)
        return part;
    return 0;
}

}  // namespace shapes_detail

// --- ShapeFigure

ShapeFigure::ShapeFigure(const ShapeFigure& other)
    : Figure(other), frame_(other.frame_), transform_(static_cast<Xform*>(RetainObj(other.transform_))) {}

// One routine serves reading and writing, so the order (base fields, transform, then x0, y0, x1,
// y1) is the stored format and must stay as it is.
void ShapeFigure::FileFields(NoteableStream& stream) {
    Figure::FileFields(stream);
    stream.ObjectRefOf(&transform_, true);
    Fixed frame[4] = {frame_.x0, frame_.y0, frame_.x1, frame_.y1};
    stream.Longs(4, frame);
    // The frame is stored as read, without SetFrame's normalising. This is one reason why code
    // that needs ordered edges calls Normalized on frame_ again.
    if (stream.IsReading())
        frame_ = FixedRect{frame[0], frame[1], frame[2], frame[3]};
}

// The radii follow the shared shape fields; moving them would shift what is read from existing
// data.
void RectFigure::FileFields(NoteableStream& stream) {
    ShapeFigure::FileFields(stream);
    stream.Long(&radiusX_);
    stream.Long(&radiusY_);
}

ShapeFigure::~ShapeFigure() {
    ReleaseObj(std::exchange(transform_, nullptr));
}

// Exchanges the pointers together with the references they hold, so no counts change. The cast
// needs the other object to be of this class or derived from it.
void ShapeFigure::SwapMembers(Object& other) {
    Figure::SwapMembers(other);
    auto& o = static_cast<ShapeFigure&>(other);
    std::swap(frame_, o.frame_);
    std::swap(transform_, o.transform_);
}

// Accepts the corners in either order and drops the cached box, which depends on the frame.
void ShapeFigure::SetFrame(const FixedRect& frame) {
    frame_ = Normalized(frame);
    InvalidateBBox();
}

void ShapeFigure::GetTransforms(FixedMatrix* matrix, FixedMatrix* inverse) const {
    GetOwnTransforms(transform_, matrix, inverse);
}

// The element's own answer comes first; the shape's transform is added to both matrices only when
// withOwn is set, and the running result code is handed on to that step.
int16_t ShapeFigure::GetMatrix(FixedMatrix* toPage, FixedMatrix* fromPage, bool withOwn) {
    const int16_t result = Element::GetMatrix(toPage, fromPage, withOwn);
    return withOwn ? AddOwnTransform(transform_, toPage, fromPage, result) : result;
}

// The return value tells whether an own transform exists; the matrix is filled either way, with
// identity when there is none.
bool ShapeFigure::GetShapeTransform(FixedMatrix* out) {
    if (out)
        *out = transform_ ? transform_->GetMatrix() : kIdentityMatrix;
    return transform_ != nullptr;
}

void ShapeFigure::AccessFrame(FixedRect* frame, bool get) {
    if (!frame)
        return;
    if (get)
        *frame = frame_;
    else
        SetFrame(*frame);
}

// Null removes the transform. A matrix that cannot be inverted is ignored and the previous
// transform stays, since handle drags need the inverse to bring page movement into the shape's
// coordinates.
void ShapeFigure::SetOwnTransform(const FixedMatrix* matrix) {
    OPtr<Xform> made(matrix ? NewXform(*matrix) : nullptr);
    if (made && !made->IsInvertible())
        return;
    // The member takes its own reference before the local holder lets go, and the old transform is
    // released only after the new one is in place.
    Xform* old = std::exchange(transform_, static_cast<Xform*>(RetainObj(made.get())));
    ReleaseObj(old);
    InvalidateBBox();
}

// Without an own transform the caller's matrix, possibly null, is used directly. Otherwise both
// are joined into a local matrix that lives until the walk is over.
void ShapeFigure::PathForAll(const FixedMatrix* matrix, OutlineSink& sink) {
    if (!transform_) {
        MappedSink mapped(sink, matrix);
        WalkOwnOutline(mapped);
        return;
    }
    FixedMatrix m = matrix ? *matrix : kIdentityMatrix;
    MtxConcat(transform_->GetMatrix(), m);  // the own transform first
    MappedSink mapped(sink, &m);
    WalkOwnOutline(mapped);
}

// Part codes that name a corner resize the frame; other parts apply the whole record to the shape.
// The handle branch ends in Element::Transform, the other one in Figure::Transform.
void ShapeFigure::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    if (const int32_t handle = shapes_detail::HandleOfPart(part)) {
        // A corner handle: the drag offset in the shape's own coordinates
        // resizes the frame against the opposite corner.
        FixedMatrix inverse = kIdentityMatrix;
        if (transform_)
            MtxInvert(transform_->GetMatrix(), inverse);
        // Only the record's translation counts for a handle. With an own transform that doubles
        // lengths, a drag of 10 moves the corner by 5 in the frame's units.
        const FixedPoint delta = MtxTransformDelta(inverse, transform.matrix.tx, transform.matrix.ty);
        frame_ = DraggedFrame(handle, delta, flags);
        InvalidateBBox();
        Element::Transform(transform, part, flags);
        return;
    }
    // The own transform followed by the record's matrix.
    FixedMatrix m = transform_ ? transform_->GetMatrix() : kIdentityMatrix;
    FixedMatrix step = transform.matrix;
    // MtxConcat leaves its result in the second argument, so step now holds the own transform
    // followed by the record, and m takes it over.
    MtxConcat(m, step);
    m = step;
    FixedPoint corners[4];
    const Object* parent = GetParent();
    const bool inPathText = parent && parent->IsKindOf(classid::kPathText);
    const bool axisAligned = MtxTransformRect(m, frame_.x0, frame_.y0, frame_.x1, frame_.y1, corners);
    // Members of a path text keep their transform even when the image is axis-aligned, as do
    // matrices flagged kMtxFloat.
    if (!inPathText && axisAligned && !(m.flags & kMtxFloat)) {
        // The image is still an axis-aligned rectangle: the frame takes it,
        // the radii follow the change of each side, the transform goes.
        const FixedRect old = Normalized(frame_);
        const FixedRect mapped = Normalized(FixedRect{corners[0].x, corners[0].y, corners[2].x, corners[2].y});
        // The ratios need the old frame, so they are taken before frame_ is overwritten. A side
        // 100 wide that becomes 200 gives 2, and a horizontal radius of 10 becomes 20. A side of
        // length zero gives 1 and avoids a division by zero.
        auto ratio = [](Fixed now, Fixed before) { return before > 0 ? FixedDiv(now, before) : kFixedOne; };
        ScaleExtras(ratio(mapped.x1 - mapped.x0, old.x1 - old.x0), ratio(mapped.y1 - mapped.y0, old.y1 - old.y0));
        frame_ = mapped;
        // The mapping is now contained in the frame, so keeping the transform would apply it
        // twice. This call also drops the cached box after the direct write to frame_.
        SetOwnTransform(nullptr);
    } else {
        SetOwnTransform(&m);
    }
    Figure::Transform(transform, part, flags);
}

// Builds a path with the own transform already applied to its points; the path therefore needs no
// transform of its own. It gets the shape's parent and a clone of the attribute list, so later
// attribute changes on one do not reach the other. The guard holds the path until Hand gives it to
// the caller.
Object* ShapeFigure::ConvertToPath(AssocCmd*) {
    std::vector<PathPoint> points;
    OwnPathPoints(points);
    NewGuard<Path> path(NewPath());
    path->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    path->SetEvenOdd(false);
    const FixedMatrix own = transform_ ? transform_->GetMatrix() : kIdentityMatrix;
    for (const PathPoint& point : points)
        path->AppendPointXformed(transform_ ? &own : nullptr, point);
    path->SetParent(GetParent());
    if (PropLst* list = GetAttrList()) {
        OPtr<PropLst> copy(static_cast<PropLst*>(list->Clone()));
        path->SetAttrList(copy.get());
    }
    return path.Hand();
}


// A throwaway path with geometry only: no parent and an empty attribute list. Its points already
// include the own transform, so callers pass on the matrix they were given without adding that
// transform again. The result is empty when the conversion yields no element.
OPtr<Element> ShapeFigure::TemporaryPath() {
    OPtr<Object> converted(ConvertToPath(nullptr));
    auto* path = ObjectCast<Element>(converted.get());
    if (!path)
        return OPtr<Element>();
    path->SetParent(nullptr);
    OPtr<PropLst> bare(NewPropLst());
    path->SetAttrList(bare.get());
    return OPtr<Element>(path);
}

// Takes a short way for an axis-aligned image by mapping the frame and widening it by half the
// stroke. Brush strokes, dashed strokes, float matrices and rotated or skewed images go to
// Figure's general computation, which receives the original matrix.
void ShapeFigure::GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) {
    FixedMatrix m = transform_ ? transform_->GetMatrix() : kIdentityMatrix;
    if (matrix) {
        FixedMatrix after = *matrix;
        MtxConcat(m, after);
        m = after;
    }
    auto* stroke = ObjectCast<Procedure>(withStroke ? GetAttr(PropKey(Key::kStroke)) : nullptr);
    LineParams params;
    if (stroke)
        stroke->GetLineParams(&params, true);
    FixedPoint corners[4];
    const FixedRect r = Normalized(frame_);
    const bool special = stroke && (stroke->IsKindOf(classid::kBrushStroke) || params.dash != nullptr);
    if (special || (m.flags & kMtxFloat) || !MtxTransformRect(m, r.x0, r.y0, r.x1, r.y1, corners)) {
        Figure::GetBBoxXformed(withStroke, matrix, out);
        return;
    }
    FixedRect box = Normalized(FixedRect{corners[0].x, corners[0].y, corners[2].x, corners[2].y});
    if (stroke) {
        const FixedPoint wx = MtxTransformDelta(m, params.width, 0);
        const FixedPoint wy = MtxTransformDelta(m, 0, params.width);
        // A horizontal width that maps to no horizontal extent means the axes are exchanged, so
        // the other vector supplies dx and dy. Width 4 under a scale of 3 by 1 gives dx 6 and dy
        // 2; under a quarter turn both are 2.
        const Fixed dx = (wx.x != 0 ? std::abs(wx.x) : std::abs(wy.x)) / 2;
        const Fixed dy = (wx.x != 0 ? std::abs(wy.y) : std::abs(wx.y)) / 2;
        box = FixedRect{box.x0 - dx, box.y0 - dy, box.x1 + dx, box.y1 + dy};
    }
    *out = box;
}

void ShapeFigure::Draw(DrawInfo& context) {
    FigureShape request;
    request.element = this;
    request.evenOdd = IsEvenOdd();
    // A true answer means that the request describes the complete shape and can be dispatched
    // directly; otherwise the general figure drawing does the work.
    const bool plain = ShapeRequest(&request);
    if (!plain) {
        DrawAsFigure(this, context, false);
    } else {
        DrawInfo local;
        std::optional<PortSaver> saver;
        // When drawing cannot begin, the method ends here and the centre mark below is left out
        // too.
        if (!BeginFigureDraw(this, context, false, &local, &saver))
            return;
        FigureDrawDispatch(local, request);
        // The dispatch counted on the local copy, so the count has to be carried back to the
        // caller's context.
        context.drawnCount = local.drawnCount;
    }
    // Outline views mark the centre, except on guides and clipped members.
    if (IsKeylineMode(context.drawMode) && !IsGuide() && !IsInsideClipGroup(this)) {
        const FixedRect r = Normalized(frame_);
        FixedPoint c{shapes_detail::Midpoint(r.x0, r.x1), shapes_detail::Midpoint(r.y0, r.y1)};
        if (transform_)
            c = MtxTransformPoint(transform_->GetMatrix(), c.x, c.y);
        // Each arm is two pixels long, so the cross spans four. The lower limit of 1 keeps it from
        // shrinking to a point when the pixel size is 0.
        const Fixed d = 2 * std::max<Fixed>(context.pixelSize, 1);
        PortSaver saver;
        PortSetHairline();
        PortNewPath();
        PortMoveTo(c.x - d, c.y);
        PortLineTo(c.x + d, c.y);
        PortMoveTo(c.x, c.y - d);
        PortLineTo(c.x, c.y + d);
        PortStroke();
        PortNewPath();
    }
}

// Tests in order of precedence: the fill's centre point, then what Element finds, then the outline
// of a temporary path. A hit on the centre point returns without touching out.
int32_t ShapeFigure::HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) {
    FixedPoint centre;
    auto* fill = ObjectCast<Procedure>(GetAttr(PropKey(Key::kFill)));
    if (fill && fill->HasCenterPoint(&centre)) {
        const FixedPoint p = matrix ? MtxTransformPoint(*matrix, centre.x, centre.y) : centre;
        FixedRect around;
        RectAroundPoint(x, y, 2 * tolerance, &around);
        if (FixedRectContains(around, p.x, p.y))
            return kPartContents;
    }
    if (int32_t part = Element::HitTest(x, y, tolerance, matrix, out))
        return part;
    OPtr<Element> path = TemporaryPath();
    if (!path)
        return kPartNone;
    int32_t part = path->HitTest(x, y, tolerance, matrix, out);
    // Whatever the test stored may belong to the temporary path, which is let go on return, so the
    // caller gets null instead.
    if (out)
        *out = nullptr;
    // A code 3 without outline bits comes back as 0x4000003, which keeps it apart from the shape's
    // own corner handle 3.
    if (part != 0 && !(part & kPartOutlineBits))
        part |= shapes_detail::kOutlinePartKind4;
    return part;
}

int32_t ShapeFigure::SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix,
                                void* data, bool* keep) {
    // This mode is answered by the outline as a path; if no path can be made, the element's test
    // decides as for the other modes.
    if (mode == 7) {
        OPtr<Element> path = TemporaryPath();
        if (path)
            return path->SelectTest(mode, rect, tolerance, matrix, data, keep);
    }
    return Element::SelectTest(mode, rect, tolerance, matrix, data, keep);
}

// Either argument may be null, so the count can be asked for alone; points needs room for four.
// The order matches the handle numbers, with points[0] for handle 1, and DraggedFrame relies on
// the same order.
void ShapeFigure::GetHandles(int16_t* count, FixedPoint* points) {
    if (points) {
        shapes_detail::FrameCorners(Normalized(frame_), points);
        if (transform_)
            for (int i = 0; i < 4; ++i)
                points[i] = MtxTransformPoint(transform_->GetMatrix(), points[i].x, points[i].y);
    }
    if (count)
        *count = 4;
}

bool ShapeFigure::GetPartLocation(int32_t part, bool* found, FixedPoint* point) {
    if (part == 0) {
        if (found)
            *found = false;
        return false;
    }
    // The path is rebuilt for each question, so a part code from HitTest finds the same place only
    // while OwnPathPoints lists its points in the same order and number.
    if (part & kPartOutlineBits) {
        OPtr<Element> path = TemporaryPath();
        if (path) {
            const int32_t pathPart = (part & shapes_detail::kOutlinePartKind4) ? part & ~shapes_detail::kOutlinePartKind4 : part;
            return path->GetPartLocation(pathPart, found, point);
        }
    }
    return Element::GetPartLocation(part, found, point);
}

// Reports the four corners, the four side midpoints and the centre, nine points in all; skip
// leaves out the midpoints, and for an oval without own transform everything. The first non-zero
// answer stops the walk and is returned.
int32_t ShapeFigure::ForEachPoint(const FixedMatrix* matrix, bool skip, PointCallback callback, void* user) {
    if (!callback || (skip && !transform_ && IsClass(classid::kOval)))
        return 0;
    FixedMatrix m = transform_ ? transform_->GetMatrix() : kIdentityMatrix;
    if (matrix) {
        FixedMatrix after = *matrix;
        MtxConcat(m, after);
        m = after;
    }
    FixedPoint corners[4];
    shapes_detail::FrameCorners(Normalized(frame_), corners);
    FixedPoint mapped[4];
    for (int i = 0; i < 4; ++i) {
        mapped[i] = MtxTransformPoint(m, corners[i].x, corners[i].y);
        if (int32_t answer = callback(mapped[i].x, mapped[i].y, user))
            return answer;
    }
    if (!skip) {
        for (int i = 0; i < 4; ++i) {
            // Midpoints are taken between mapped corners, which equals mapping the midpoints of
            // the sides. The index wraps, so the last side joins corner 3 to corner 0.
            const FixedPoint& a = mapped[i];
            const FixedPoint& b = mapped[(i + 1) % 4];
            if (int32_t answer =
                    callback(shapes_detail::Midpoint(a.x, b.x), shapes_detail::Midpoint(a.y, b.y), user))
                return answer;
        }
    }
    return callback(shapes_detail::Midpoint(mapped[0].x, mapped[2].x), shapes_detail::Midpoint(mapped[0].y, mapped[2].y),
                    user);
}

// Computes the resized frame without changing the shape, so Transform and the drag preview share
// one result. The offset must be in the shape's own coordinates, and an unknown handle gives the
// present frame.
FixedRect ShapeFigure::DraggedFrame(int32_t handle, FixedPoint delta, int32_t options) const {
    const FixedRect r = Normalized(frame_);
    if (handle < 1 || handle > 4)
        return r;
    FixedPoint corners[4];
    shapes_detail::FrameCorners(r, corners);
    const FixedPoint moving = corners[handle - 1];
    // Two steps round the four corners lies the opposite one: handle 1 moves corner 0 (x1, y0) and
    // holds corner 2 (x0, y1).
    const FixedPoint anchor = corners[(handle + 1) % 4];
    const FixedPoint current{moving.x + delta.x, moving.y + delta.y};
    FixedRect result = r;
    ConstrainDragRect(anchor, moving, current, (options & shapes_detail::kConstrainOption) != 0,
                      (options & shapes_detail::kProportionalOption) != 0, false,
                      (options & shapes_detail::kFromCentreOption) != 0, &result, nullptr);
    // Dragging a corner past its anchor turns the rectangle over; normalising restores the edge
    // order.
    return Normalized(result);
}

// Previews a drag on a clone, leaving the real shape untouched until Transform is called. A fill
// with a centre point, dragged by its contents part, shows just that point moving.
void ShapeFigure::DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                               bool memberFlag) {
    (void)memberFlag;
    if (!env)
        return;
    FixedPoint centre;
    auto* fill = ObjectCast<Procedure>(GetAttr(PropKey(Key::kFill)));
    if (part == kPartContents && fill && fill->HasCenterPoint(&centre)) {
        const FixedPoint p = MtxTransformPoint(transform.matrix, centre.x, centre.y);
        env->DrawHandle(19, p.x, p.y);
        return;
    }
    const int32_t handle = shapes_detail::HandleOfPart(part);
    OPtr<ShapeFigure> dragged(static_cast<ShapeFigure*>(Clone()));
    FixedMatrix matrix = transform.matrix;
    if (handle) {
        FixedMatrix inverse = kIdentityMatrix;
        if (transform_)
            MtxInvert(transform_->GetMatrix(), inverse);
        const FixedPoint delta = MtxTransformDelta(inverse, transform.matrix.tx, transform.matrix.ty);
        dragged->frame_ = DraggedFrame(handle, delta, flags);
        // The drag is already in the clone's frame, so applying the record's matrix as well would
        // move the outline a second time.
        matrix = kIdentityMatrix;
    }
    env->FramePath(dragged.get(), &matrix, 0);
    const FixedRect r = Normalized(dragged->frame_);
    FixedPoint c{shapes_detail::Midpoint(r.x0, r.x1), shapes_detail::Midpoint(r.y0, r.y1)};
    if (transform_)
        c = MtxTransformPoint(transform_->GetMatrix(), c.x, c.y);
    // The centre follows the same route as the outline: own transform first, then the drag matrix,
    // which is identity for a handle.
    c = MtxTransformPoint(matrix, c.x, c.y);
    env->DrawHandle(4, c.x, c.y);
}

// Width and height are handled here only while the way to the page has no rotation, skew or zero
// scale; in other cases, and for other names, Figure takes over.
void ShapeFigure::SetIntProp(MName* name, int32_t index, int32_t value) {
    const bool width = name == PropName(Prop::kWidth);
    const bool height = name == PropName(Prop::kHeight);
    FixedMatrix toPage = kIdentityMatrix;
    if (width || height) {
        GetMatrix(&toPage, nullptr, true);
        if (toPage.b == 0 && toPage.c == 0 && !(toPage.flags & kMtxFloat) && toPage.a != 0 && toPage.d != 0) {
            // The value is a page length: brought into the shape's own units.
            FixedRect r = Normalized(frame_);
            // The x0 or y0 edge stays and the opposite one moves. With a page scale of 2, a width
            // of 100 puts x1 at x0 + 50; the absolute value keeps a mirrored scale of -2 from
            // giving a negative length.
            if (width)
                r.x1 = r.x0 + std::abs(FixedDiv(value, toPage.a));
            else
                r.y1 = r.y0 + std::abs(FixedDiv(value, toPage.d));
            AccessRect(&r, 0, false);
            return;
        }
    }
    Figure::SetIntProp(name, index, value);
}

// Reading returns the frame as it is and ignores the inset. Writing moves each side inwards first,
// so 0 to 100 with inset 10 becomes 10 to 90; a null rect insets the present frame.
void ShapeFigure::AccessRect(FixedRect* rect, Fixed inset, bool read) {
    if (read) {
        if (rect)
            *rect = frame_;
        return;
    }
    FixedRect r = rect ? *rect : frame_;
    r = FixedRect{r.x0 + inset, r.y0 + inset, r.x1 - inset, r.y1 - inset};
    SetFrame(r);
}

// --- RectFigure

bool RectFigure::ShapeRequest(FigureShape* request) {
    FixedPoint corners[4];
    const FixedRect r = Normalized(frame_);
    const FixedMatrix m = transform_ ? transform_->GetMatrix() : kIdentityMatrix;
    if ((m.flags & kMtxFloat) || !MtxTransformRect(m, r.x0, r.y0, r.x1, r.y1, corners))
        return false;
    // The radii are limited to half the side here, not when they are set. A frame 100 by 20 with
    // radii of 15 uses 15 and 10, which under an even scale cannot be one radius and so needs the
    // general drawing.
    const Fixed rx = std::clamp(radiusX_, 0, (r.x1 - r.x0) / 2);
    const Fixed ry = std::clamp(radiusY_, 0, (r.y1 - r.y0) / 2);
    const FixedPoint mx = MtxTransformDelta(m, rx, 0);
    const FixedPoint my = MtxTransformDelta(m, 0, ry);
    // For an axis-aligned matrix one of the two components is zero, so the sum is the mapped
    // length even when the axes are exchanged.
    const Fixed mappedX = std::abs(mx.x) + std::abs(mx.y);
    const Fixed mappedY = std::abs(my.x) + std::abs(my.y);
    // The request carries one radius, so both must match after mapping: 5 and 10 under a scale of
    // 2 by 1 both become 10 and pass, while 10 and 10 become 20 and 10 and do not.
    if (mappedX != mappedY && !(rx == 0 || ry == 0))
        return false;
    request->kind = (rx == 0 || ry == 0) ? 1 : 2;
    request->rect = Normalized(FixedRect{corners[0].x, corners[0].y, corners[2].x, corners[2].y});
    request->radius = request->kind == 2 ? mappedX : 0;
    return true;
}

void RectFigure::SwapMembers(Object& other) {
    ShapeFigure::SwapMembers(other);
    auto& o = static_cast<RectFigure&>(other);
    std::swap(radiusX_, o.radiusX_);
    std::swap(radiusY_, o.radiusY_);
}

// Stores the values unclamped; the drawing and path code limits them when used. A frame made small
// and then large again through SetFrame therefore gets its full corners back.
void RectFigure::SetRadii(Fixed rx, Fixed ry) {
    radiusX_ = rx;
    radiusY_ = ry;
    InvalidateBBox();
}

// Does not drop the cached box itself; Transform does that right after by clearing the own
// transform.
void RectFigure::ScaleExtras(Fixed sx, Fixed sy) {
    radiusX_ = FixedMul(radiusX_, sx);
    radiusY_ = FixedMul(radiusY_, sy);
}

// Runs from the y0 side towards x1 and round to the start. OwnPathPoints starts on the y1 side and
// goes round the other way, so the two orders cannot be matched point by point.
void RectFigure::WalkOwnOutline(OutlineSink& sink) {
    const FixedRect r = frame_;
    // Negative radii count as 0; no radius passes half the side.
    const Fixed rx = std::clamp(radiusX_, 0, (r.x1 - r.x0) / 2);
    const Fixed ry = std::clamp(radiusY_, 0, (r.y1 - r.y0) / 2);
    if (rx == 0 || ry == 0) {
        sink.MoveTo(r.x0, r.y0);
        sink.LineTo(r.x1, r.y0);
        sink.LineTo(r.x1, r.y1);
        sink.LineTo(r.x0, r.y1);
        sink.ClosePath();
        return;
    }
    // Each control point lies on the frame edge, this far from its arc's end towards the corner,
    // so the arcs join the straight sides without a kink.
    const Fixed kx = FixedMul(rx, kQuarterEllipse);
    const Fixed ky = FixedMul(ry, kQuarterEllipse);
    sink.MoveTo(r.x0 + rx, r.y0);
    sink.LineTo(r.x1 - rx, r.y0);
    sink.CurveTo(r.x1 - rx + kx, r.y0, r.x1, r.y0 + ry - ky, r.x1, r.y0 + ry);
    sink.LineTo(r.x1, r.y1 - ry);
    sink.CurveTo(r.x1, r.y1 - ry + ky, r.x1 - rx + kx, r.y1, r.x1 - rx, r.y1);
    sink.LineTo(r.x0 + rx, r.y1);
    sink.CurveTo(r.x0 + rx - kx, r.y1, r.x0, r.y1 - ry + ky, r.x0, r.y1 - ry);
    sink.LineTo(r.x0, r.y0 + ry);
    sink.CurveTo(r.x0, r.y0 + ry - ky, r.x0 + rx - kx, r.y0, r.x0 + rx, r.y0);
    sink.ClosePath();
}

// Roundness reads the horizontal radius alone but sets both: with radii 10 and 20 it reads 10, and
// writing that back makes them 10 and 10.
int32_t RectFigure::GetIntProp(MName* name, int32_t index) {
    if (name == PropName(Prop::kRoundness))
        return radiusX_;
    return ShapeFigure::GetIntProp(name, index);
}

void RectFigure::SetIntProp(MName* name, int32_t index, int32_t value) {
    if (name == PropName(Prop::kRoundness)) {
        SetRadii(value, value);
        return;
    }
    ShapeFigure::SetIntProp(name, index, value);
}

namespace shapes_detail {

PathPoint ShapePoint(int16_t kind, uint8_t modes, FixedPoint anchor, FixedPoint in, FixedPoint out) {
    PathPoint p;
    p.kind = kind;
    p.handleModes = modes;
    p.anchor = anchor;
    p.in = in;
    p.out = out;
    return p;
}

}  // namespace shapes_detail

void RectFigure::OwnPathPoints(std::vector<PathPoint>& points) {
    using shapes_detail::ShapePoint;
    const FixedRect r = Normalized(frame_);
    // Halving before subtracting keeps a very wide frame within 32 bits: edges at -2000000000 and
    // 2000000000 differ by more than an int holds, but their halves differ by 2000000000.
    const Fixed rx = std::clamp(radiusX_, 0, r.x1 / 2 - r.x0 / 2);
    const Fixed ry = std::clamp(radiusY_, 0, r.y1 / 2 - r.y0 / 2);
    if (rx == 0 || ry == 0) {
        for (FixedPoint a : {FixedPoint{r.x0, r.y1}, FixedPoint{r.x1, r.y1}, FixedPoint{r.x1, r.y0}, FixedPoint{r.x0, r.y0}})
            points.push_back(ShapePoint(0, 27, a, a, a));
        return;
    }
    const Fixed kx = FixedMul(rx, kQuarterEllipse);
    const Fixed ky = FixedMul(ry, kQuarterEllipse);
    // Rounded corners give eight points, two per corner. Each has one control point on the anchor,
    // for the straight side, and the other pulled towards the corner for the arc; the last point's
    // out handle and the first one's in handle form the closing arc.
    auto add = [&](FixedPoint a, FixedPoint in, FixedPoint out) { points.push_back(ShapePoint(0, 9, a, in, out)); };
    FixedPoint a{r.x0 + rx, r.y1};
    add(a, {r.x0 + rx - kx, r.y1}, a);
    a = {r.x1 - rx, r.y1};
    add(a, a, {r.x1 - rx + kx, r.y1});
    a = {r.x1, r.y1 - ry};
    add(a, {r.x1, r.y1 - ry + ky}, a);
    a = {r.x1, r.y0 + ry};
    add(a, a, {r.x1, r.y0 + ry - ky});
    a = {r.x1 - rx, r.y0};
    add(a, {r.x1 - rx + kx, r.y0}, a);
    a = {r.x0 + rx, r.y0};
    add(a, a, {r.x0 + rx - kx, r.y0});
    a = {r.x0, r.y0 + ry};
    add(a, {r.x0, r.y0 + ry - ky}, a);
    a = {r.x0, r.y1 - ry};
    add(a, a, {r.x0, r.y1 - ry + ky});
}

// Four points at the middles of the frame's sides, in the order x0, y1, x1, y0, which is also the
// forward order of OvalArcs.
void Oval::OwnPathPoints(std::vector<PathPoint>& points) {
    using shapes_detail::ShapePoint;
    const FixedRect r = Normalized(frame_);
    // Halves are added so that the sum cannot overflow; two odd edges lose one smallest unit, as 1
    // and 3 give 1.
    const Fixed cx = r.x0 / 2 + r.x1 / 2;
    const Fixed cy = r.y0 / 2 + r.y1 / 2;
    const Fixed kx = FixedMul(r.x1 / 2 - r.x0 / 2, kQuarterEllipse);
    const Fixed ky = FixedMul(r.y1 / 2 - r.y0 / 2, kQuarterEllipse);
    points.push_back(ShapePoint(2, 9, {r.x0, cy}, {r.x0, cy - ky}, {r.x0, cy + ky}));
    points.push_back(ShapePoint(2, 9, {cx, r.y1}, {cx - kx, r.y1}, {cx + kx, r.y1}));
    points.push_back(ShapePoint(2, 9, {r.x1, cy}, {r.x1, cy + ky}, {r.x1, cy - ky}));
    points.push_back(ShapePoint(2, 9, {cx, r.y0}, {cx + kx, r.y0}, {cx - kx, r.y0}));
}

// --- Oval

bool Oval::ShapeRequest(FigureShape* request) {
    // Ovals with one of these fills are left to the general figure drawing; no fill at all does
    // not prevent the simple request.
    auto* fill = GetAttr(PropKey(Key::kFill));
    for (int32_t id : {classid::kTaperedFill, classid::kRadialFill, classid::kLensFill, classid::kTileProc,
                       classid::kPSFill})
        if (fill && fill->IsKindOf(id))
            return false;
    FixedPoint corners[4];
    const FixedRect r = Normalized(frame_);
    const FixedMatrix m = transform_ ? transform_->GetMatrix() : kIdentityMatrix;
    if ((m.flags & kMtxFloat) || !MtxTransformRect(m, r.x0, r.y0, r.x1, r.y1, corners))
        return false;
    request->kind = 3;
    request->rect = Normalized(FixedRect{corners[0].x, corners[0].y, corners[2].x, corners[2].y});
    return true;
}

namespace {

// The four arcs of the oval in the frame (y grows upwards, so y1 is the
// top edge).
void OvalArcs(const FixedRect& frame, bool reverse, OutlineSink& sink) {
    const FixedRect r = Normalized(frame);
    const Fixed cx = r.x0 / 2 + r.x1 / 2;
    const Fixed cy = r.y0 / 2 + r.y1 / 2;
    const Fixed rx = r.x1 / 2 - r.x0 / 2;
    const Fixed ry = r.y1 / 2 - r.y0 / 2;
    const Fixed kx = FixedMul(rx, kQuarterEllipse);
    const Fixed ky = FixedMul(ry, kQuarterEllipse);
    sink.MoveTo(r.x0, cy);
    // Both directions start and end at the middle of the x0 side; reverse visits y0 first, forward
    // y1 first.
    if (reverse) {
        sink.CurveTo(r.x0, cy - ky, cx - kx, r.y0, cx, r.y0);
        sink.CurveTo(cx + kx, r.y0, r.x1, cy - ky, r.x1, cy);
        sink.CurveTo(r.x1, cy + ky, cx + kx, r.y1, cx, r.y1);
        sink.CurveTo(cx - kx, r.y1, r.x0, cy + ky, r.x0, cy);
    } else {
        sink.CurveTo(r.x0, cy + ky, cx - kx, r.y1, cx, r.y1);
        sink.CurveTo(cx + kx, r.y1, r.x1, cy + ky, r.x1, cy);
        sink.CurveTo(r.x1, cy - ky, cx + kx, r.y0, cx, r.y0);
        sink.CurveTo(cx - kx, r.y0, r.x0, cy - ky, r.x0, cy);
    }
    sink.ClosePath();
}

}  // namespace

void Oval::WalkOwnOutline(OutlineSink& sink) {
    OvalArcs(frame_, false, sink);
}

// Maps through the own transform as PathForAll does but lets the caller pick the direction. With
// neither transform nor matrix, the sink gets the frame's coordinates unmapped.
void Oval::WalkOutline(bool reverse, const FixedMatrix* matrix, OutlineSink& sink) {
    FixedMatrix m = matrix ? *matrix : kIdentityMatrix;
    if (transform_)
        MtxConcat(transform_->GetMatrix(), m);  // the own transform first
    MappedSink mapped(sink, transform_ || matrix ? &m : nullptr);
    OvalArcs(frame_, reverse, mapped);
}

// --- Factories

namespace {

template <class T>
void SetupShape(T& shape, Object* fill, Object* stroke, const FixedRect& rect, Object* parent) {
    shape.Attach(parent, nullptr);
    if (fill)
        shape.SetAttr(PropKey(Key::kFill), fill);
    if (stroke)
        shape.SetAttr(PropKey(Key::kStroke), stroke);
    shape.SetFrame(rect);
}

}  // namespace

RectFigure* NewRectFigure(Object* fill, Object* stroke, Fixed radiusX, Fixed radiusY, const FixedRect& rect,
                          Object* parent) {
    return NewObjectWith<RectFigure>([&](RectFigure& r) {
        SetupShape(r, fill, stroke, rect, parent);
        r.SetRadii(radiusX, radiusY);
    });
}

Oval* NewOval(Object* fill, Object* stroke, const FixedRect& rect, Object* parent) {
    return NewObjectWith<Oval>([&](Oval& o) { SetupShape(o, fill, stroke, rect, parent); });
}

}  // namespace iw
