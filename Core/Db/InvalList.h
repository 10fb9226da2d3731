#pragma once
// InvalList: the bounded list of invalid rectangles with which a document
// collects the areas to redraw. At most 16 rectangles are kept; a new
// rectangle is merged into the first one whose union wastes less than about
// 13 % of area, and when 16 are held and another does not merge the whole
// list collapses into its bounds (the list is then full: it has given up
// keeping single rectangles until it is cleared).

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Other/FixedRect.h"

namespace iw {

class InvalList : public Object {
    IW_OBJECT_CLASS(InvalList, classid::kInvalList)
public:
    static constexpr int16_t kMaxRects = 16;

    InvalList() = default;

    // Ignores a rectangle with right < left or top < bottom.
    void Add(const FixedRect& rect);
    // Starts a new port path of the rectangles grown by outset (each closed,
    // right-top, left-top, left-bottom, right-bottom), copies them into rects
    // (room for 16) and unites them into bounds (from zeros) when given; with
    // at least one the port clip is intersected with the path and the path
    // cleared. The count.
    int16_t Clip(FixedRect* bounds, FixedRect* rects, Fixed outset);
    // Copies the rectangles grown by outset (null: only the count).
    int16_t GetRects(FixedRect* rects, Fixed outset);
    void Clear();
    bool HasRects() const { return count_ > 0; }
    // True after the list collapsed into one rectangle, until cleared.
    bool IsFull() const { return full_; }
    const FixedRect& GetBounds() const { return bounds_; }
    int16_t Count() const { return count_; }

private:
    void Collapse();

    FixedRect rects_[kMaxRects]{};
    FixedRect bounds_{};
    int16_t count_ = 0;
    bool full_ = false;
};

// A new empty list; -108 when memory runs out.
InvalList* NewInvalList();

}  // namespace iw
