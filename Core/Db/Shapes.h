#pragma once
// The rectangle (RectFigure, stored as "Rectangle") and the ellipse (Oval):
// figures kept as a frame rectangle in their own coordinates plus an
// optional transform of their own, so that they stay shapes when rotated or
// skewed. Operations that need a general outline use the equivalent path
// (ConvertToPath).
//
// Both draw as a rectangle, rounded rectangle or oval request of the figure
// drawing when they stay axis-aligned, and through their outline otherwise;
// hit tests, selection tests and part locations of the outline go through a
// temporary equivalent path. Their handles are the four corners of the
// frame; dragging one resizes the frame in the shape's own coordinates.

#include <cstdint>
#include <vector>

#include "Core/Db/Figure.h"
#include "Core/Paint/Procedure.h"

namespace iw {

class Xform;

// Bezier handle factor of a quarter ellipse (0.55228).
inline constexpr Fixed kQuarterEllipse = 36195;

// What rectangles and ovals share: the frame and the own transform.
class ShapeFigure : public Figure {
    IW_OBJECT_CLASS(ShapeFigure, classid::kFigure)
public:
    ShapeFigure() = default;
    ~ShapeFigure() override;

    // The figure's fields, the own transform (a reference) and the frame
    // (left, top, right, bottom).
    void FileFields(NoteableStream& stream) override;

    void GetTransforms(FixedMatrix* matrix, FixedMatrix* inverse) const override;
    int16_t GetMatrix(FixedMatrix* toPage, FixedMatrix* fromPage, bool withOwn) override;
    bool IsClosed() override { return true; }
    bool GetShapeTransform(FixedMatrix* out) override;
    void AccessFrame(FixedRect* frame, bool get) override;
    void SetOwnTransform(const FixedMatrix* matrix) override;
    // A scale or move keeps the shape axis-aligned by moving the frame;
    // anything else goes into the own transform.
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    // The equivalent path with the shape's attributes.
    Object* ConvertToPath(AssocCmd* command) override;
    // The frame under the own transform and the matrix when that keeps it
    // axis-aligned (widened by half a solid stroke), else the outline's.
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    void Draw(DrawInfo& context) override;
    // The fill's centre point within twice the tolerance: -7; a corner
    // handle; else the outline (bit 0x4000000 on a part of the path).
    int32_t HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) override;
    int32_t SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix, void* data,
                       bool* keep) override;
    // The four corners of the frame through the own transform: (right, top),
    // (left, top), (left, bottom), (right, bottom).
    void GetHandles(int16_t* count, FixedPoint* points) override;
    bool GetPartLocation(int32_t part, bool* found, FixedPoint* point) override;
    // The selection marks: the lens centre (kind 19) when the fill has one,
    // the outline framed when the shape lies inside a clipping group (not
    // while its clipping group reports its clipping path's handles), then
    // the four corners (kind 5) on the page; box widened by the points.
    void CollectHandles(FixedRect* box, DrawEnv* env) override;
    // The centre and the corners on the page, to any sink; a sink that
    // draws marks gets CollectHandles.
    void ReportPoints(FixedRect* rect, PointSink* sink) override;
    // Corners, then (unless skip) edge midpoints, then the centre, through
    // the own transform and the matrix; the first non-zero answer.
    int32_t ForEachPoint(const FixedMatrix* matrix, bool skip, PointCallback callback, void* user) override;
    void DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                      bool memberFlag) override;
    // "width" and "height" of a shape that neither rotates nor skews on the
    // page change the frame (in the shape's own units); "posx" and "posy"
    // move the page box and keep its size.
    void SetIntProp(MName* name, int32_t index, int32_t value) override;
    // read: the frame; else it takes rect (when given) with every edge moved
    // in by inset.
    void AccessRect(FixedRect* rect, Fixed inset, bool read);
    // The frame after dragging handle (1 to 4) by the delta in the shape's
    // own coordinates; options 0x08 constrain, 0x10 from the centre, 0x20
    // proportional.
    FixedRect DraggedFrame(int32_t handle, FixedPoint delta, int32_t options) const;

    const FixedRect& GetFrame() const { return frame_; }
    void SetFrame(const FixedRect& frame);

protected:
    ShapeFigure(const ShapeFigure& other);
    void SwapMembers(Object& other) override;
    // The outline in the shape's own coordinates (before its transform).
    virtual void WalkOwnOutline(OutlineSink& sink) = 0;
    void PathForAll(const FixedMatrix* matrix, OutlineSink& sink) override;
    virtual void ScaleExtras(Fixed sx, Fixed sy) {
        (void)sx;
        (void)sy;
    }
    // The figure request when the shape draws as a plain shape (kind 1, 2
    // or 3 with the frame mapped through the own transform); false when it
    // must draw through its outline.
    virtual bool ShapeRequest(FigureShape* request) = 0;
    // The points of the equivalent path in the shape's own coordinates.
    virtual void OwnPathPoints(std::vector<PathPoint>& points) = 0;
    // A new path of the outline (no attributes, no parent) for the tests.
    OPtr<Element> TemporaryPath();

    FixedRect frame_{};
    Xform* transform_ = nullptr;  // retained, shared by copies
};

class RectFigure : public ShapeFigure {
    IW_OBJECT_CLASS(RectFigure, classid::kRectFigure)
    IW_CLONEABLE(RectFigure)
public:
    RectFigure() = default;
    // The shape's fields, then the corner radii.
    void FileFields(NoteableStream& stream) override;
    bool IsRectangle() override { return true; }
    int32_t GetIntProp(MName* name, int32_t index) override;
    void SetIntProp(MName* name, int32_t index, int32_t value) override;
    int32_t GetEditorKind() override { return 347; }
    Fixed GetRadiusX() const { return radiusX_; }
    Fixed GetRadiusY() const { return radiusY_; }
    void SetRadii(Fixed rx, Fixed ry);

protected:
    RectFigure(const RectFigure& other) = default;
    void SwapMembers(Object& other) override;
    void WalkOwnOutline(OutlineSink& sink) override;
    void ScaleExtras(Fixed sx, Fixed sy) override;
    bool ShapeRequest(FigureShape* request) override;
    void OwnPathPoints(std::vector<PathPoint>& points) override;

private:
    Fixed radiusX_ = 0;
    Fixed radiusY_ = 0;
};

class Oval : public ShapeFigure {
    IW_OBJECT_CLASS(Oval, classid::kOval)
    IW_CLONEABLE(Oval)
public:
    Oval() = default;
    bool IsRectangle() override { return false; }
    // The outline as one closed subpath of four cubic arcs from the middle
    // of the left edge, through the own transform and then the matrix (or
    // none): forward over the top edge first (the outline PathForAll
    // walks), reverse over the bottom edge first, for text that runs round
    // the oval the other way.
    void WalkOutline(bool reverse, const FixedMatrix* matrix, OutlineSink& sink);

protected:
    Oval(const Oval& other) = default;
    void WalkOwnOutline(OutlineSink& sink) override;
    bool ShapeRequest(FigureShape* request) override;
    void OwnPathPoints(std::vector<PathPoint>& points) override;
};

// New shapes attached to the parent with the fill and stroke (either may be
// null); -108 when memory runs out.
RectFigure* NewRectFigure(Object* fill, Object* stroke, Fixed radiusX, Fixed radiusY, const FixedRect& rect,
                          Object* parent);
Oval* NewOval(Object* fill, Object* stroke, const FixedRect& rect, Object* parent);

}  // namespace iw
