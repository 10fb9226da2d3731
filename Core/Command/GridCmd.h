#pragma once
// GridCmd: the undoable change of a document's perspective grids: a whole
// new grid list (the define-grid dialog), a grid replaced by an edited copy
// or a new grid added (the perspective tool), each with the document's
// current (first) and active grid before and after. With the grid it may
// carry element pairs (an old element or none, and the new one that takes
// its place): the perspective tool's artwork re-projected with the grid.

#include <vector>

#include "Core/Object/ClassIds.h"
#include "Core/Db/Command.h"

namespace iw {

class Element;
class MList;
class PerspectiveGrid;

class GridCmd : public Command {
    IW_OBJECT_CLASS(GridCmd, classid::kGridCmd)
public:
    GridCmd() = default;
    ~GridCmd() override;

    // oldObject: the old grid list, the grid replaced, or null (a grid is
    // added); newObject: the new list or grid. Everything is retained.
    static GridCmd* Create(DocMan* document, MName* name, Object* oldObject, Object* newObject,
                           PerspectiveGrid* current, PerspectiveGrid* active, PerspectiveGrid* newCurrent,
                           PerspectiveGrid* newActive);

    // Appends the pair (both retained; old may be null: the new element is
    // added at the top of its parent). The first pair takes a copy of the
    // document's selection, which undo restores; the new element joins the
    // new-elements list, which becomes the selection when the command runs.
    void AddElementPair(Element* oldElement, Element* newElement);

    void Do() override;
    void Undo() override;

    Object* GetOldObject() const { return old_; }
    Object* GetNewObject() const { return new_; }
    int32_t PairCount() const { return int32_t(pairs_.size()); }

private:
    struct Pair {
        OPtr<Element> oldElement;
        OPtr<Element> newElement;
        OPtr<Element> parent;  // the old element's parent, or the new one's
        int16_t index = 0x7FFF;
    };

    void Invalidate(PerspectiveGrid* before);
    void RunPairs(bool forward);

    Object* old_ = nullptr;
    Object* new_ = nullptr;
    PerspectiveGrid* current_ = nullptr;
    PerspectiveGrid* active_ = nullptr;
    PerspectiveGrid* newCurrent_ = nullptr;
    PerspectiveGrid* newActive_ = nullptr;
    std::vector<Pair> pairs_;
    OPtr<MList> selectionBefore_;
    OPtr<MList> newElements_;
};

}  // namespace iw
