/*
 * Keeps views in a fixed row of slots where null marks a free one, so adding and removing write
 * into slots and never shift an index.
 */
#include "Core/Db/DocViewList.h"

namespace iw {

IW_REGISTER_CLASS(DocViewList);

int32_t DocViewList::AddView(Object* view) {
    for (int32_t i = 0; i < Count(); ++i) {
        if (!At(i)) {
            SetAt(i, view);
            return i;
        }
    }
    return -1;
}

void DocViewList::RemoveView(Object* view) {
    if (!view)
        return;
    const int32_t index = IndexOf(view);
    if (index >= 0)
        SetAt(index, nullptr);
}

// With slots A, null, B, GetView(1) gives B: n counts down only on filled slots.
Object* DocViewList::GetView(int32_t n) const {
    if (n < 0)
        return nullptr;
    for (int32_t i = 0; i < Count(); ++i)
        if (Object* view = At(i); view && n-- == 0)
            return view;
    return nullptr;
}

int32_t DocViewList::CountViews() const {
    int32_t n = 0;
    for (int32_t i = 0; i < Count(); ++i)
        if (At(i))
            ++n;
    return n;
}

bool DocViewList::IsFull() const {
    return CountViews() == Count();
}

// The nulls appended here are the only slots AddView can fill.
DocViewList* NewDocViewList(int32_t n) {
    return NewObjectWith<DocViewList>([n](DocViewList& list) {
        for (int32_t i = 0; i < n; ++i)
            list.Append(nullptr);
    });
}

}  // namespace iw
