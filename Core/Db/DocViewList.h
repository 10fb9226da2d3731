#pragma once
// DocViewList: the views that show one document, in a sparse list of slots.
// A closed view leaves its slot empty, so the indexes of the other views
// stay; a new view takes the first empty slot. The list never grows.

#include <cstdint>

#include "Core/Object/MList.h"

namespace iw {

class DocViewList : public MList {
    IW_OBJECT_CLASS(DocViewList, classid::kDocViewList)
    IW_CLONEABLE(DocViewList)
public:
    DocViewList() : MList(classid::kObject) {}

    // Puts the view into the first empty slot; its index, or -1 when no
    // slot is empty (or there is none).
    int32_t AddView(Object* view);
    // Empties the slot holding the view (the slot stays); nothing when the
    // view is not in the list.
    void RemoveView(Object* view);
    // The n-th present view, counting non-empty slots from 0; null when
    // there are fewer.
    Object* GetView(int32_t n) const;
    int32_t CountViews() const;
    // True when no slot is empty (also for a list without slots).
    bool IsFull() const;

protected:
    DocViewList(const DocViewList& other) = default;
};

// A list of n empty slots; -108 when memory runs out.
DocViewList* NewDocViewList(int32_t n);

}  // namespace iw
