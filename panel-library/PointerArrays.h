#pragma once
// The library's two pointer containers and the sheet-procedure map.
//
// DynArrayPtr: a growable array of untyped pointers with one iteration
// cursor. The cursor starts at 0 and moves only through reset, next,
// previous and set; adding and removing never adjust it. The array owns
// nothing its elements point to. OrderedPtrArray adds sorting.
//
// The sheet-procedure map lets the host register the dialog procedure of a
// sheet template once, by the template's name or integer id; an id and the
// text of its decimal digits are the same key, and keys ignore letter case.

#include <cstdint>
#include <vector>

#include "platform/base.h"
#include "platform/window.h"

namespace iw {

class DynArrayPtr {
public:
    DynArrayPtr() = default;
    DynArrayPtr(const DynArrayPtr&) = default;  // copies the elements and the cursor
    DynArrayPtr& operator=(const DynArrayPtr&) = default;
    virtual ~DynArrayPtr();

    // Appends; -2 for null, else the new count.
    int32_t add(void* item);
    // The index of the first equal element, -1 when absent, -2 for null.
    int32_t find(void* item) const;
    // Removes the first equal element and answers its former index; -1 when
    // absent, -2 for null.
    int32_t remove(void* item);
    // Removes the element at the index and answers the index; -2 outside.
    int32_t remove(int32_t index);
    void reset() { cursor_ = 0; }
    // The element after the cursor, moving onto it; null (the cursor stays)
    // on the last one.
    void* next();
    // The element before the cursor, moving onto it; null below index 1.
    void* previous();
    int32_t count() const { return int32_t(items_.size()); }
    int32_t index() const { return cursor_; }
    // The element under the cursor; null when the cursor lies outside.
    void* current() const { return get(cursor_); }
    void* top() const { return get(0); }
    // Below the count: the cursor becomes the index (also a negative one)
    // and the element is answered (null for a negative index). Not below
    // the count: nothing changes, null.
    void* set(int32_t index);
    void* get(int32_t index) const;

protected:
    std::vector<void*> items_;
    int32_t cursor_ = 0;

private:
    void grow();
};

class OrderedPtrArray : public DynArrayPtr {
public:
    // The C library's comparator: pointers to two stored elements.
    using Compare = int (*)(const void*, const void*);
    // Ascending by the comparator; the cursor is kept.
    void qsort(Compare compare);
};

// The key of a sheet template: its name, or the decimal text of its id.
std::string KUISheetKey(const plat::ResId& tmpl);
// Registers the procedure under the template's key (a second entry for a
// key registered before); answers 1.
int32_t KUIAddProcToSheetMap(const plat::ResId& tmpl, plat::WndProc proc);
// The procedure of the first entry of that key (case ignored); empty when
// none.
plat::WndProc KUIFindSheetProc(const plat::ResId& tmpl);
// Removes the first entry of that key; 1, or 0 when there is none.
int32_t KUIRemoveProcToSheetMap(const plat::ResId& tmpl);

}  // namespace iw
