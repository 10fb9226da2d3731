#pragma once
// The rectangle (RectFigure, stored as "Rectangle") and the ellipse (Oval):
// figures kept as a frame rectangle in their own coordinates plus an
// optional transform of their own, so that they stay shapes when rotated or
// skewed. Operations that need a general outline use the equivalent path
// (ConvertToPath).
//
// This is the part of the shapes that the element model needs: the frame,
// the transform, the outline walk, the path conversion and transforms; the
// shape tools' handles and drags come with the shape elements.

#include <cstdint>

#include "Core/Db/Figure.h"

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

private:
    Fixed radiusX_ = 0;
    Fixed radiusY_ = 0;
};

class Oval : public ShapeFigure {
    IW_OBJECT_CLASS(Oval, classid::kOval)
    IW_CLONEABLE(Oval)
public:
    Oval() = default;

protected:
    Oval(const Oval& other) = default;
    void WalkOwnOutline(OutlineSink& sink) override;
};

// New shapes attached to the parent with the fill and stroke (either may be
// null); -108 when memory runs out.
RectFigure* NewRectFigure(Object* fill, Object* stroke, Fixed radiusX, Fixed radiusY, const FixedRect& rect,
                          Object* parent);
Oval* NewOval(Object* fill, Object* stroke, const FixedRect& rect, Object* parent);

}  // namespace iw
