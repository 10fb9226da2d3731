#pragma once
// GridCmd: the undoable change of a document's perspective grids: a whole
// new grid list (the define-grid dialog), a grid replaced by an edited copy
// or a new grid added (the perspective tool), each with the document's
// current (first) and active grid before and after.

#include "Core/Object/ClassIds.h"
#include "Core/Db/Command.h"

namespace iw {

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

    void Do() override;
    void Undo() override;

    Object* GetOldObject() const { return old_; }
    Object* GetNewObject() const { return new_; }

private:
    void Invalidate(PerspectiveGrid* before);

    Object* old_ = nullptr;
    Object* new_ = nullptr;
    PerspectiveGrid* current_ = nullptr;
    PerspectiveGrid* active_ = nullptr;
    PerspectiveGrid* newCurrent_ = nullptr;
    PerspectiveGrid* newActive_ = nullptr;
};

}  // namespace iw
