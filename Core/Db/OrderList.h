#pragma once
// OrderList: the live selection of one document, with the work lists that
// say what must be redrawn after a change (the redraw area, the changed
// elements, the lens elements and the moved boxes). The selection list
// object is replaced, never edited in place, by SelectAll, Rebuild and
// ReplaceList, so holders of an older list keep a consistent snapshot.
//
// Layers are walked bottom to top for paint order and top to bottom for
// hit testing; the pages and guides layers are never ordinary layers.

#include <cstdint>
#include <vector>

#include "Core/Object/Object.h"
#include "Core/Other/FixedRect.h"

namespace iw {

class DocMan;
class Element;
class Layer;
class List;
class MList;

class OrderList : public Object {
    IW_OBJECT_CLASS(OrderList, classid::kOrderList)
public:
    static constexpr int32_t kMaxMovedBoxes = 10;

    OrderList() = default;
    ~OrderList() override;

    DocMan* GetDocument() const { return document_; }
    // The selection (in paint order after Rebuild).
    List* GetSelectionList() const { return selection_; }
    bool IsSelected(const Element* element) const;

    // Flag true appends the element when not selected; false removes it.
    // True when the selection changed; the element is not told.
    bool SetSelected(Element* element, bool flag);
    // The list becomes the selection (retained).
    void ReplaceList(List* list);
    // Everything selectable of the visible, unlocked ordinary layers (or
    // nothing); true when the selection changed. Never raises: an error is
    // posted, the selection left empty and a change reported.
    bool SelectAll(bool select);
    // Puts the selection into paint order, dropping what can no longer be
    // selected (appended once to dropped when given); true when the count
    // changed.
    bool Rebuild(MList* dropped);
    // Removes every selected element whose topmost ancestor is not a
    // visible, unlocked layer; true when any was removed.
    bool DropUnselectable();
    // Splits the selection around the child index of container (or the
    // layer at index without container): lower gets what lies below the
    // pivot (the pivot included), upper what lies above. New lists.
    void SelectRange(Element* container, int16_t index, List** lower, List** upper);
    // The elements found by a marquee (a new list, top layer first).
    List* HitTest(const FixedRect& rect, bool contain, bool groupMode, bool visibleUnlockedOnly, bool clipContents,
                  bool includeUnselectable, MList* exclusions);
    // A copy of the selection list.
    List* CloneSelection() const;
    using ElementCallback = bool (*)(Element* element, void* user);
    // Walks the ordinary layers (visible ones only when asked), bottom up
    // or top down, passing each element that the filter accepts and whose
    // box meets the rectangle (when given); stops at the first false.
    bool ForEachElement(ElementCallback callback, void* user, ElementCallback filter, const FixedRect* rect,
                        bool bottomUp, bool visibleOnly);

    // --- Redraw records
    // Appends the element to the changed elements unless it is there; its
    // index there.
    int32_t NoteChanged(Element* element);
    // Adds the element's visual box to the redraw area.
    void InvalidateElement(Element* element);
    void InvalidateRect(const FixedRect& rect);
    // Moves the changed elements' boxes into the redraw area; true when
    // there were any.
    bool InvalidateChanged();
    MList* GetChangedElements() const { return changed_; }
    const std::vector<FixedRect>& GetRedrawArea() const { return redrawArea_; }
    void ClearRedrawArea() { redrawArea_.clear(); }

    // Whether the layer is ordinary (neither pages nor guides layer).
    static bool IsOrdinaryLayer(const Layer* layer);
    // Whether elements of the layer can be selected: ordinary, visible and
    // unlocked.
    static bool IsSelectableLayer(Layer* layer);

private:
    friend OrderList* NewOrderList(DocMan* document);
    bool Considered(Element* element, bool includeUnselectable) const;

    DocMan* document_ = nullptr;   // not retained: the document owns the order list
    List* selection_ = nullptr;    // retained
    MList* changed_ = nullptr;     // retained
    MList* lensElements_ = nullptr;  // retained
    std::vector<FixedRect> redrawArea_;
    FixedRect movedBoxes_[kMaxMovedBoxes];
    int16_t movedCount_ = 0;
};

// A new order list for the document with empty lists; -108 when memory runs
// out.
OrderList* NewOrderList(DocMan* document);

}  // namespace iw
