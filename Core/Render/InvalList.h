#pragma once
// Invalidation: the bounded list of invalid rectangles with which the
// document manager collects the areas to redraw (InvalList), and the three
// redraw layers of a document view (RedrawLayers): layer 2 the artwork (the
// back buffer of a buffered view), layer 1 the highlight (the front buffer),
// layer 0 the screen. For each layer the view keeps two out-of-date areas;
// restoring a layer prepares it for new drawing, updating a layer copies it
// to the layer above. The copies themselves are the aide's (LayerCopier).

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

inline constexpr int16_t kInvalListMax = 16;
// The merge test: a rectangle joins an existing one when the two areas
// together, times this factor, exceed the area of their union.
inline constexpr double kInvalMergeFactor = 1.15;

class InvalList : public Object {
    IW_OBJECT_CLASS(InvalList, classid::kInvalList)
    IW_CLONEABLE(InvalList)
public:
    InvalList() = default;

    // Inverted rectangles (right < left or top < bottom) are ignored.
    void Add(const FixedRect& rect);
    // A new port path of the rectangles grown by outset, intersected into
    // the port clip when there is one; bounds (from the zero rectangle) and
    // rects receive them when given. Port errors are raised.
    int16_t Clip(FixedRect* bounds, FixedRect* rects, Fixed outset);
    // The rectangles grown by outset (rects may be null: only the count).
    int16_t GetRects(FixedRect* rects, Fixed outset);
    void Clear() {
        count_ = 0;
        full_ = false;
    }
    bool HasRects() const { return count_ > 0; }
    // True once the list has collapsed into one rectangle, until cleared:
    // it has given up keeping single rectangles.
    bool IsFull() const { return full_; }

    int16_t Count() const { return count_; }
    const FixedRect& Bounds() const { return bounds_; }
    const FixedRect& GetBounds() const { return bounds_; }
    const FixedRect& RectAt(int16_t i) const { return rects_[i]; }

protected:
    InvalList(const InvalList&) = default;

private:
    // A count above the maximum becomes one rectangle, the bounds.
    void Collapse();

    FixedRect rects_[kInvalListMax]{};
    FixedRect bounds_{};
    int16_t count_ = 0;
    bool full_ = false;
};

// A new, empty list; -108 when out of memory.
InvalList* NewInvalList();

// ---- Redraw layers

// The copies a view's aide performs for the layer bookkeeping.
class LayerCopier {
public:
    virtual ~LayerCopier() = default;
    virtual void RestoreLayerRect(int16_t layer, const FixedRect& rect) = 0;
    virtual void CopyLayerUp(int16_t layer, const FixedRect& rect) = 0;
};

// The layer operations of a document view (GrafView implements them with
// its RedrawLayers and its aide): feedback environments and the aide reach
// the view through this.
class LayeredView {
public:
    virtual ~LayeredView() = default;
    // Adds the rectangle (null: the visible area) to the layer's areas.
    virtual void InvalLayerRect(int16_t layer, const FixedRect* rect) = 0;
    virtual void RestoreLayer(int16_t layer) = 0;
    virtual void UpdateLayer(int16_t layer) = 0;
    // Binds the drawing port to the layer, and back.
    virtual void BeginLayerDrawing(int16_t layer) = 0;
    virtual void EndLayerDrawing(int16_t layer) = 0;
};

// The six out-of-date areas of a view, L2a, L2b, L1a, L1b, L0a, L0b. An area
// whose left equals its right is empty; emptying sets left and right to 0.
struct RedrawLayers {
    enum : int { kL2a, kL2b, kL1a, kL1b, kL0a, kL0b, kAreaCount };
    FixedRect areas[kAreaCount]{};

    static bool IsEmptyArea(const FixedRect& r) { return r.x0 == r.x1; }
    // a ∪= r: r when a is empty, a when r is empty, else the union.
    static void AddArea(FixedRect& a, const FixedRect& r);
    static void EmptyArea(FixedRect& a) { a.x0 = a.x1 = 0; }

    // Every area becomes the rectangle (the view's visible area when it is
    // attached to its window).
    void SetAll(const FixedRect& rect);
    // Adds the rectangle to both areas of layer 0, 1 or 2; null stands for
    // the visible area.
    void InvalLayerRect(int16_t layer, const FixedRect* rect, const FixedRect& visible);
    void RestoreLayer(int16_t layer, LayerCopier& copier);
    void UpdateLayer(int16_t layer, LayerCopier& copier);
};

}  // namespace iw
