/*
 * Keeps untyped pointers in a growable array with one cursor, and builds on it a process-wide
 * table from sheet template keys to dialog procedures. The array stores bare pointers and frees
 * none; the table owns its entries, which are heap objects deleted on removal or when the table is
 * destroyed. Every lookup scans from the front, so insertion order decides between equal keys.
 * Nothing here takes a lock around the array or the table's entries.
 */
#include "panel-library/PointerArrays.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace iw {

DynArrayPtr::~DynArrayPtr() = default;

void DynArrayPtr::grow() {
    // Room for one more: the capacity grows by the larger of the old size
    // and 1, so it doubles from 1.
    if (items_.size() == items_.capacity())
        items_.reserve(items_.size() + std::max<size_t>(items_.size(), 1));
}

int32_t DynArrayPtr::add(void* item) {
    if (!item)
        return -2;
    grow();
    items_.push_back(item);
    return count();
}

int32_t DynArrayPtr::find(void* item) const {
    if (!item)
        return -2;
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : int32_t(it - items_.begin());
}

int32_t DynArrayPtr::remove(void* item) {
    int32_t at = find(item);
    if (at < 0)
        return at;
    items_.erase(items_.begin() + at);
    return at;
}

int32_t DynArrayPtr::remove(int32_t index) {
    if (index < 0 || index >= count())
        return -2;
    items_.erase(items_.begin() + index);
    return index;
}

// Steps before it reads, so after reset the first call answers element 1; element 0 comes from
// current or top. After set(-1) the first call answers element 0. A cursor below -1 yields null
// and stays put.
void* DynArrayPtr::next() {
    if (cursor_ + 1 < 0 || cursor_ + 1 >= count())
        return nullptr;
    return items_[size_t(++cursor_)];
}

void* DynArrayPtr::previous() {
    if (cursor_ < 1)
        return nullptr;
    --cursor_;
    // Goes through the checked get because removals may have left the cursor beyond the end.
    return get(cursor_);
}

void* DynArrayPtr::set(int32_t index) {
    if (index >= count())
        return nullptr;
    cursor_ = index;
    return index >= 0 ? items_[size_t(index)] : nullptr;
}

void* DynArrayPtr::get(int32_t index) const {
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

// The comparator receives addresses of slots, so it must dereference once to reach the stored
// pointer.
void OrderedPtrArray::qsort(Compare compare) {
    if (compare && items_.size() > 1)
        std::qsort(items_.data(), items_.size(), sizeof(void*), compare);
}

// ---- the sheet-procedure map ----

namespace {

struct SheetProcEntry {
    std::string key;
    plat::WndProc proc;
};

// The map lives from the library's load to its unload; its entries belong
// to it.
struct SheetProcMap {
    OrderedPtrArray entries;
    ~SheetProcMap() {
        for (int32_t i = 0; i < entries.count(); ++i)
            delete static_cast<SheetProcEntry*>(entries.get(i));
    }
};

SheetProcMap& TheMap() {
    static SheetProcMap map;
    return map;
}

bool SameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Unsigned bytes keep the range tests right for values above 127; only A to Z are folded,
        // whatever the locale.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

int32_t FindEntry(const std::string& key) {
    OrderedPtrArray& all = TheMap().entries;
    for (int32_t i = 0; i < all.count(); ++i)
        if (SameKey(static_cast<SheetProcEntry*>(all.get(i))->key, key))
            return i;
    return -1;
}

}  // namespace

// Id 101 and the name "101" both give "101", so either finds the other's entry.
std::string KUISheetKey(const plat::ResId& tmpl) { return tmpl.isName() ? tmpl.name : std::to_string(tmpl.num); }

int32_t KUIAddProcToSheetMap(const plat::ResId& tmpl, plat::WndProc proc) {
    auto entry = std::make_unique<SheetProcEntry>();
    entry->key = KUISheetKey(tmpl);
    entry->proc = std::move(proc);
    TheMap().entries.add(entry.release());
    return 1;
}

// Answers the procedure by value, so the result outlives removal of its entry.
plat::WndProc KUIFindSheetProc(const plat::ResId& tmpl) {
    int32_t at = FindEntry(KUISheetKey(tmpl));
    return at < 0 ? plat::WndProc() : static_cast<SheetProcEntry*>(TheMap().entries.get(at))->proc;
}

int32_t KUIRemoveProcToSheetMap(const plat::ResId& tmpl) {
    int32_t at = FindEntry(KUISheetKey(tmpl));
    if (at < 0)
        return 0;
    auto* entry = static_cast<SheetProcEntry*>(TheMap().entries.get(at));
    // Takes the index overload; later entries move down in order, so an older duplicate's removal
    // exposes the next one.
    TheMap().entries.remove(at);
    delete entry;
    return 1;
}

}  // namespace iw
