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
#include <memory>
#include <vector>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class DocMan;
class Element;
class DocumentView;
class InvalList;
struct DrawInfo;
class Layer;
class List;
class MList;
class MListIndex;

class OrderList : public Object {
    IW_OBJECT_CLASS(OrderList, classid::kOrderList)
public:
    static constexpr int32_t kMaxMovedBoxes = 10;

    OrderList();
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
    // Exactly the elements SelectAll(true) would take that are not
    // selected now become the selection; everything selected before is
    // let go (members selected inside a group included). True when the
    // selection changed. Never raises, as SelectAll.
    bool InvertSelection();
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
    // index there. A list that cannot take another entry (it is at the
    // list limit, or memory ran out) gives way to a redraw of everything
    // (NoteEverythingChanged): the answer is -1 then, and until the
    // changes are next taken in, and nothing is raised, so that a command
    // changing more elements than the list holds still completes.
    int32_t NoteChanged(Element* element);
    // Every element counts as changed: the changed elements are dropped and
    // the next view update or update test redraws the whole document (its
    // bounds and every layer's box) as rectangles.
    void NoteEverythingChanged();
    bool IsEverythingChanged() const { return everythingChanged_; }
    // Adds the element's visual box to the redraw area.
    void InvalidateElement(Element* element);
    void InvalidateRect(const FixedRect& rect);
    // Moves the changed elements' boxes into the redraw area (everything,
    // after NoteEverythingChanged); true when there were any.
    bool InvalidateChanged();
    MList* GetChangedElements() const { return changed_; }
    // The redraw area's rectangles (a copy) and the area itself.
    std::vector<FixedRect> GetRedrawArea() const;
    InvalList* GetInvalList() const { return redrawArea_; }
    void ClearRedrawArea();
    // The union of the changed elements' stroked boxes (nothing for null;
    // everything's box after NoteEverythingChanged).
    void GetChangedBounds(FixedRect* out);
    // Empties the changed elements and the redraw area.
    void ClearBounds();
    // Appends the element to the lens elements unless it is there.
    int32_t NoteLensElement(Element* element);
    // Keeps the lens elements that are still valid, lens-filled and in a
    // tree; their count.
    int32_t PruneLensList();
    MList* GetLensElements() const { return lensElements_; }
    // Decides how the changes show in a view: true when the changed list
    // (now the top-update list) must be painted on top; everything else went
    // to the redraw area.
    bool ViewChanged(bool includeClipGroups);
    int32_t GetMovedBoxCount() const { return movedCount_; }
    const FixedRect* GetMovedBoxes() const { return movedBoxes_; }

    // --- Painting (update: the area the view asks for, in document space)
    void PaintAll(DocumentView* view, DocMan* document, const FixedRect& update, DrawInfo& context, bool grid);
    bool PaintInvalid(DocumentView* view, DocMan* document, const FixedRect& update, DrawInfo& context, bool grid);
    void PaintChanged(DocumentView* view, DocMan* document, const FixedRect& update, DrawInfo& context, bool grid);
    // Paints what lies under a lens-filled element (matrix: the lens's
    // mapping, or null).
    void PaintUnderLens(Element* lens, DrawInfo& context, const FixedMatrix* matrix);

    // --- Picking and snapping (tolerances in view pixels, converted
    // through the port)
    Element* PickAt(int16_t mode, Fixed x, Fixed y, Fixed tolerance, bool preferBelow, bool searchSelection,
                    bool substitute);
    Element* FindTextAt(Fixed x, Fixed y, Fixed tolerance, bool selectionOnly);
    // Tolerance in document units; kind: 0 vertical, 1 horizontal, 2 other.
    bool SnapToGuides(Fixed tolerance, FixedPoint* point, int32_t* kind);
    bool SnapToAnchors(DocumentView* view, Fixed tolerance, FixedPoint* point);

    // Whether the layer is ordinary (neither pages nor guides layer).
    static bool IsOrdinaryLayer(const Layer* layer);
    // Whether elements of the layer can be selected: ordinary, visible and
    // unlocked.
    static bool IsSelectableLayer(Layer* layer);

private:
    friend OrderList* NewOrderList(DocMan* document);
    // The document's layers whose elements can be selected, in order.
    std::vector<Layer*> SelectableLayers() const;
    // The top-level elements of the selectable layers that SelectAll takes,
    // in paint order.
    std::vector<Element*> SelectableTopElements() const;
    bool Considered(Element* element, bool includeUnselectable) const;
    // The area a redraw of everything covers: the document's bounds and the
    // boxes of its layers.
    FixedRect EverythingBox() const;
    // Adds EverythingBox to the redraw area and ends the redraw of
    // everything.
    void InvalidateEverything();

    DocMan* document_ = nullptr;   // not retained: the document owns the order list
    List* selection_ = nullptr;    // retained
    MList* changed_ = nullptr;     // retained
    // Which elements changed_ holds (noting a change does not walk it).
    std::unique_ptr<MListIndex> changedIndex_;
    // Set when the changed elements could not all be listed: everything is
    // redrawn at the next update in their place.
    bool everythingChanged_ = false;
    MList* lensElements_ = nullptr;  // retained
    InvalList* redrawArea_ = nullptr;  // retained
    FixedRect movedBoxes_[kMaxMovedBoxes];
    int16_t movedCount_ = 0;
};

// A new order list for the document with empty lists; -108 when memory runs
// out.
OrderList* NewOrderList(DocMan* document);

}  // namespace iw
