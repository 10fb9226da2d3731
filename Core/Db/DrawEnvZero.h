#pragma once
// The drawing environments of tracking feedback (DrawEnv.h in Core/Render):
// - DrawEnvZero draws straight into the window by inverting, so that
//   drawing the same feedback twice removes it (unbuffered views);
// - DrawEnvDouble draws opaque, in a colour, into one of the view's redraw
//   layers, remembers the area it damaged, marks it and copies it up at the
//   end, and restores the layer underneath before the next drawing
//   (buffered views).
// Both draw through the drawing port. They clip to clipping groups, stroke
// element outlines, mark element handles and take the feedback colour from
// an element's layer, so they live with the elements.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Render/DrawEnv.h"

namespace iw {

class Element;
class LayeredView;

class DrawEnvZero : public DrawEnv {
    IW_OBJECT_CLASS(DrawEnvZero, classid::kDrawEnvZero)
public:
    DrawEnvZero() = default;

    // ---- Virtual operations, in slot order.
    virtual void Concat(const FixedMatrix& matrix);
    virtual void CurveTo(const FixedPoint points[3]);
    virtual void DrawLine(Fixed x0, Fixed y0, Fixed x1, Fixed y1, bool pathOnly);
    virtual void DrawHandles(const FixedPoint points[8], FixedPoint centre, int32_t flags);
    virtual void ClipToElement(Element* element, FeedbackDrawable* drawable, const FixedRect& rect);
    virtual void DrawElementHandles(Element* element);
    void DrawHandle(int16_t kind, Fixed x, Fixed y) override;
    virtual void FillPath(bool copy, int32_t grey);
    virtual void BeginDraw(bool erase);
    virtual void EndDraw();
    virtual void Erase() {}
    virtual void Pop();
    virtual void Push();
    virtual void FrameOval(const FixedRect& rect);
    virtual void FrameRect(const FixedRect& rect, Fixed radius, bool solid);
    virtual void StrokePath();
    virtual void StrokePathMode();
    virtual bool IsActive() const { return true; }
    virtual void LineTo(FixedPoint point);
    virtual void MoveTo(FixedPoint point);
    virtual void FrameRectKeepDash(const FixedRect& rect);
    virtual void SetColorFromLayer(Element*) {}
    virtual void SetLayer(int16_t) {}
    virtual void StrokeKeepDash();
    virtual void StrokeStyled(Fixed width, int16_t cap, int16_t join, bool copy, int32_t grey);
    virtual void NewPath(Element* element);
    virtual void FrameRectDotted(const FixedRect& rect, const uint16_t* color);
    virtual void DrawHandleCopy(int16_t kind, Fixed x, Fixed y, const uint16_t* color);

    // ---- The operations of the DrawEnv base.
    void FramePolygon(const FixedPoint* points, int32_t count) override;
    // With the highlight flag set or force, the figure's outline stroked.
    void FramePath(Element* figure, const FixedMatrix* matrix, int32_t force) override;
    void DrawLine(FixedPoint from, FixedPoint to) override { DrawLine(from.x, from.y, to.x, to.y, false); }

    // ---- Non-virtual operations.
    void ClosePath();
    // FramePath between a push and a pop with the dash (pixel size on,
    // three pixel sizes off).
    void FramePathDashed(Element* figure, const FixedMatrix* matrix, bool force);
    void SetHiliteSelectedPaths(bool on) { SetFlag(kEnvHiliteSelectedPaths, on); }
    bool HilitesSelectedPaths() const { return (flags_ & kEnvHiliteSelectedPaths) != 0; }
    void SetSmallHandles(bool on) { SetFlag(kEnvSmallHandles, on); }
    void SetSolidPoints(bool on) { SetFlag(kEnvSolidPoints, on); }
    void SetDrawMode(int32_t mode) { drawMode_ = mode; }
    int32_t GetDrawMode() const { return drawMode_; }
    void SetView(LayeredView* view) { view_ = view; }
    LayeredView* GetView() const { return view_; }
    void SetPixelSize(Fixed size) { pixelSize_ = size; }
    Fixed GetPixelSize() const { return pixelSize_; }
    uint32_t GetFlags() const { return flags_; }

    // The sprite kind drawn for a handle kind: with solid points 0, 1, 2 and
    // 5 become 12, 13, 14 and 15.
    int16_t SolidKind(int16_t kind) const;

protected:
    // Pen mode invert, black, line width 0 and stroke quality 0.
    static void InvertHairline();

private:
    void SetFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }

    LayeredView* view_ = nullptr;  // not retained
    Fixed pixelSize_ = kFixedOne;
    int32_t drawMode_ = 0;
    uint32_t flags_ = 0;
};

class DrawEnvDouble : public DrawEnvZero {
    IW_OBJECT_CLASS(DrawEnvDouble, classid::kDrawEnvDouble)
public:
    static constexpr int16_t kMaxDepth = 3;

    DrawEnvDouble();

    void Concat(const FixedMatrix& matrix) override;
    void CurveTo(const FixedPoint points[3]) override;
    void DrawLine(Fixed x0, Fixed y0, Fixed x1, Fixed y1, bool pathOnly) override;
    using DrawEnvZero::DrawLine;
    void DrawHandles(const FixedPoint points[8], FixedPoint centre, int32_t flags) override;
    void ClipToElement(Element* element, FeedbackDrawable* drawable, const FixedRect& rect) override;
    void DrawElementHandles(Element* element) override;
    void DrawHandle(int16_t kind, Fixed x, Fixed y) override;
    void FillPath(bool copy, int32_t grey) override;
    void BeginDraw(bool erase) override;
    void EndDraw() override;
    void Erase() override;
    void Pop() override;
    void Push() override;
    void FrameOval(const FixedRect& rect) override;
    void FrameRect(const FixedRect& rect, Fixed radius, bool solid) override;
    void StrokePath() override;
    void StrokePathMode() override;
    bool IsActive() const override { return false; }
    void LineTo(FixedPoint point) override;
    void MoveTo(FixedPoint point) override;
    void FrameRectKeepDash(const FixedRect& rect) override;
    void SetColorFromLayer(Element* element) override;
    void SetLayer(int16_t layer) override { layer_ = layer; }
    void StrokeKeepDash() override;
    void StrokeStyled(Fixed width, int16_t cap, int16_t join, bool copy, int32_t grey) override;
    void NewPath(Element* element) override;
    void FrameRectDotted(const FixedRect& rect, const uint16_t* color) override;
    void DrawHandleCopy(int16_t kind, Fixed x, Fixed y, const uint16_t* color) override;

    // Reads (get) or replaces the feedback colour.
    void AccessColor(uint16_t color[3], bool get);
    const FixedRect& GetDamage() const { return damage_; }
    int16_t GetDepth() const { return depth_; }
    int16_t GetLayer() const { return layer_; }

private:
    // Line width 0, stroke quality 0, dithering off, the colour.
    void Opaque();
    void GrowByPoint(FixedPoint p);
    void GrowByRect(const FixedRect& r);
    // The points' box grown by m (eight pixel sizes), mapped.
    void GrowByPointBox(const FixedPoint* points, int count);
    Fixed M() const { return FixedMul(GetPixelSize(), 8 * kFixedOne); }

    uint16_t color_[3] = {0, 0, 0};
    FixedRect damage_;
    FixedMatrix matrices_[kMaxDepth + 1];
    int16_t layer_ = 0;
    int16_t depth_ = 0;
};

// Factories; -108 when out of memory.
DrawEnvZero* NewDrawEnvZero();
DrawEnvDouble* NewDrawEnvDouble();

// The four corner handles of the element as element-handle sprites
// (inverted or copied); nothing when it has fewer than four handles.
void DrawElementCornerHandles(Element* element, bool invert);

}  // namespace iw
