/*
 * Keeps retained object pointers in one slot array, where live entries and holes fill the first
 * count_ + holes_ slots and spare slots follow. Removal during an iteration only marks a slot, so
 * slot numbers held by running loops stay valid; the end of the outermost iteration squeezes the
 * marks out. Some methods take or return live indexes and others raw slot numbers, and the two
 * agree only while there are no holes. Edits take a new revision, and entries are released after
 * the list is consistent again, since a release can run code that edits the list. Filing has three
 * paths, FileFields with FileElements, ListFiledReferences and WriteRecord, which must stay in
 * step.
 */
#include "Core/Object/MList.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "Core/Object/Assert.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/ReferenceListing.h"

namespace iw {

IW_REGISTER_CLASS(MList);
IW_REGISTER_CLASS(List);
// The constants here exist so that the registrations run during static initialisation; nothing
// reads their values.
[[maybe_unused]] static const bool kMListListsItsReferences =
    RegisterQuietReferenceLister<MList>(&MList::ListFiledReferences);
[[maybe_unused]] static const bool kMListWritesItsRecord =
    RegisterRecordWriter(MList::kClassId, &MList::WriteRecord, typeid(MList));

namespace {

// The marker of a slot whose entry was removed during an iteration. It is
// compared, never dereferenced.
Object* const kHole = reinterpret_cast<Object*>(~uintptr_t{0});

}  // namespace

uint64_t MList::NextRevision() {
    // One counter serves all lists, and the atomic increment keeps two threads from drawing the
    // same number.
    static std::atomic<uint64_t> mlistRevisions{0};
    return ++mlistRevisions;
}

void MList::Touch() {
    revision_ = NextRevision();
}

MList::MList(const MList& other)
    : Fileable(other), count_(other.count_), capacity_(GetElemCount()), elemClass_(other.elemClass_) {
    if (other.count_ > 0 && !GetElems())
        Raise(err::kMemory);
    // The element array was copied slot by slot: keep the live entries, in
    // order, at the front and hold each once more.
    Object** slots = Slots();
    // Compacts in place: to never passes from, so no entry is overwritten before it is read. The
    // copy starts with no holes and no iteration, whatever state the source is in.
    int32_t to = 0;
    for (int32_t from = 0; from < other.Used(); ++from) {
        Object* entry = slots[from];
        if (entry == kHole)
            continue;
        slots[to++] = RetainObj(entry);
    }
    for (int32_t i = to; i < capacity_; ++i)
        slots[i] = nullptr;
}

MList::~MList() {
    Object** slots = Slots();
    const int32_t used = Used();
    // The counters are cleared before the first release, so an entry whose destruction looks at
    // this list finds it empty.
    count_ = 0;
    holes_ = 0;
    for (int32_t i = 0; i < used; ++i) {
        Object* entry = std::exchange(slots[i], nullptr);
        if (entry != kHole)
            ReleaseObj(entry);
    }
}

void MList::SwapMembers(Object& other) {
    // revision_ is not swapped: the contents of both lists change, so each takes a fresh number
    // and an index built for either becomes stale.
    Touch();
    static_cast<MList&>(other).Touch();
    Fileable::SwapMembers(other);
    auto& o = static_cast<MList&>(other);
    std::swap(count_, o.count_);
    std::swap(capacity_, o.capacity_);
    std::swap(holes_, o.holes_);
    std::swap(iterDepth_, o.iterDepth_);
    std::swap(elemClass_, o.elemClass_);
}

// Turns a live index into a slot number by counting past the holes. With slots A, hole, B, C,
// index 1 gives slot 2. An index beyond the live entries gives Used(), so callers check the range
// first.
int32_t MList::SlotOfLive(int32_t index) const {
    if (holes_ == 0)
        return index;
    Object** slots = Slots();
    for (int32_t slot = 0, live = 0; slot < Used(); ++slot) {
        if (slots[slot] == kHole)
            continue;
        if (live++ == index)
            return slot;
    }
    return Used();
}

void MList::RaiseIndexOutOfRange() {
    RaiseAssertion(__FILE__, __LINE__, "MList index out of range");
}

// Returns a live index, fit for At, while Remove and MarkRemoved return slot numbers. A null obj
// finds the first null entry.
int32_t MList::IndexOf(const Object* obj) const {
    Object** slots = Slots();
    for (int32_t slot = 0, live = 0; slot < Used(); ++slot) {
        if (slots[slot] == kHole)
            continue;
        if (slots[slot] == obj)
            return live;
        ++live;
    }
    return -1;
}

void MList::Resize(int32_t slots) {
    if (!SetElemCount(slots))
        Raise(err::kMemory);
    capacity_ = GetElemCount();
}

void MList::GrowFor(int32_t slotsNeeded) {
    while (capacity_ < slotsNeeded) {
        // The step depends on the live count, not on the capacity. By appends alone the capacity
        // runs 10, 20 and so on to 510, then 610, 710 up to 31910; the next step would be 32010
        // and raises before anything is resized.
        const int32_t grown = capacity_ + (count_ <= kMListSmallLimit ? kMListSmallStep : kMListLargeStep);
        if (grown >= kMListMaxSlots)
            Raise(err::kMemory);
        Resize(grown);
    }
}

bool MList::HasRoom() const {
    if (capacity_ > Used())
        return true;
    // GrowFor's next step, which is enough for one more slot.
    const int32_t grown = capacity_ + (count_ <= kMListSmallLimit ? kMListSmallStep : kMListLargeStep);
    return grown < kMListMaxSlots;
}

void MList::Trim() {
    // With 40 slots and 25 in use, 15 are spare, so the block shrinks to 35. Holes count as used,
    // because a running iteration may still step over them.
    const int32_t spare = capacity_ - holes_ - count_;
    if (spare > kMListSpareSlots) {
        // Shrinking is best effort: a list that cannot get the smaller block
        // keeps the larger one.
        if (SetElemCount(holes_ + count_ + kMListSpareSlots))
            capacity_ = GetElemCount();
    }
}

void MList::SetCapacity(int32_t n) {
    // Going below Used() would cut off live entries, so a smaller request only drops the spare
    // slots.
    Resize(std::max(n, Used()));
}

void MList::InsertAt(int32_t index, Object* obj) {
    // Room first: a list that cannot grow stays as it was, revision too, so
    // an index kept beside it stays current.
    GrowFor(Used() + 1);
    Touch();
    index = std::clamp(index, 0, count_);
    // Appending goes behind trailing holes, too. In slots A, hole, B, index 1 is B in slot 2, so
    // the new entry lands between the hole and B.
    const int32_t slot = index == count_ ? Used() : SlotOfLive(index);
    Object** slots = Slots();
    for (int32_t i = Used(); i > slot; --i)
        slots[i] = slots[i - 1];
    slots[slot] = RetainObj(obj);
    ++count_;
}

void MList::RemoveAt(int32_t index) {
    // The index is a raw slot number here, unlike in At, SetAt and InsertAt; the two differ once
    // there are holes.
    if (index < 0 || index >= Used())
        return;
    Object** slots = Slots();
    Object* entry = slots[index];
    if (entry == kHole)
        return;
    Touch();
    --count_;
    if (iterDepth_ > 0) {
        slots[index] = kHole;
        ++holes_;
    } else {
        // With 5 entries and index 1, used is 4: slots 2 to 4 move down to 1 to 3 and slot 4 is
        // cleared.
        const int32_t used = Used();  // after the decrement: the last slot index
        for (int32_t i = index; i < used; ++i)
            slots[i] = slots[i + 1];
        slots[used] = nullptr;
        Trim();
    }
    // Released last, because this may destroy the entry and run code that comes back to this list,
    // which by now has its final counters and slots.
    ReleaseObj(entry);
}

int32_t MList::Remove(Object* obj) {
    if (!obj || count_ == 0)
        return -1;
    Object** slots = Slots();
    for (int32_t i = 0; i < Used(); ++i) {
        if (slots[i] == obj) {
            RemoveAt(i);
            // RemoveAt does not trim while an iteration runs, so the trim is done here. It may
            // move the array, so the slots pointer is not used after it.
            Trim();
            return i;
        }
    }
    Trim();
    return -1;
}

int32_t MList::MarkRemoved(Object* obj) {
    if (!obj)
        return -1;
    Object** slots = Slots();
    for (int32_t i = 0; i < Used(); ++i) {
        if (slots[i] == obj) {
            Touch();
            // Outside an iteration the hole stays until the next Compact, whether called directly,
            // by SortByAddress or at the end of an outermost iteration. Until then live indexes
            // and slot numbers differ.
            slots[i] = kHole;
            --count_;
            ++holes_;
            ReleaseObj(obj);
            return i;
        }
    }
    return -1;
}

void MList::RemoveAll() {
    Touch();
    // Entries are gathered first and released only once the list is empty, so code run by a
    // release cannot disturb this loop.
    std::vector<Object*> released;
    Object** slots = Slots();
    const int32_t used = Used();
    for (int32_t i = 0; i < used; ++i) {
        if (slots[i] == kHole)
            continue;
        released.push_back(slots[i]);
        if (iterDepth_ > 0) {
            slots[i] = kHole;
            // Each live entry turns into a hole, so Used() keeps its value: 3 entries and 1 hole
            // become 0 and 4, and the bounds of running loops still hold.
            ++holes_;
        } else {
            slots[i] = nullptr;
        }
    }
    count_ = 0;
    if (iterDepth_ == 0) {
        for (int32_t i = 0; i < used; ++i)
            slots[i] = nullptr;
        holes_ = 0;
        Trim();
    }
    for (Object* entry : released)
        ReleaseObj(entry);
}

int32_t MList::SetAt(int32_t index, Object* obj) {
    if (index < 0)
        return 0;
    if (index >= count_)
        return count_;
    Touch();
    Object*& slot = Slots()[SlotOfLive(index)];
    // The new object is retained before the old one is released, so storing the same object again
    // cannot destroy it in between.
    Object* old = std::exchange(slot, RetainObj(obj));
    ReleaseObj(old);
    return index;
}

void MList::ReplaceAll(Object* oldObj, Object* newObj) {
    Touch();
    if (oldObj == newObj)
        return;
    for (int32_t i = 0; i < Used(); ++i) {
        // The slot and the bound are read afresh on each pass, because the release below can run
        // code that edits the list or moves its array.
        Object*& slot = Slots()[i];
        if (slot != oldObj || slot == kHole)
            continue;
        slot = RetainObj(newObj);
        ReleaseObj(oldObj);
    }
}

void MList::Compact() {
    // The revision changes even when nothing is squeezed out. As each outermost iteration ends
    // here, an index kept beside the list is stale after any ForEach or FindFirst.
    Touch();
    if (holes_ == 0 || iterDepth_ > 0)
        return;
    Object** slots = Slots();
    const int32_t used = Used();
    int32_t to = 0;
    for (int32_t from = 0; from < used; ++from)
        if (slots[from] != kHole)
            slots[to++] = slots[from];
    for (int32_t i = to; i < used; ++i)
        slots[i] = nullptr;
    holes_ = 0;
    Trim();
}

void MList::EndIteration() {
    // A nested iteration only lowers the depth; compacting then would shift slots under the outer
    // loop.
    if (--iterDepth_ == 0)
        Compact();
}

template <class Step>
void MList::Iterate(Step step) {
    ++iterDepth_;
    try {
        step();
    } catch (...) {
        // Without this the depth would stay raised after an exception, and later removals would
        // leave holes that Compact refuses to squeeze out.
        EndIteration();
        throw;
    }
    EndIteration();
}

void MList::ForEach(MListFunc fn, void* user) {
    Iterate([&] {
        // The bound is taken once, so entries appended by fn lie beyond it; removals leave Used()
        // unchanged, so every slot below n can still be read.
        const int32_t n = Used();
        for (int32_t slot = 0; slot < n; ++slot) {
            Object* entry = Slots()[slot];  // re-read: fn may grow or trim the array
            if (entry != kHole)
                fn(entry, user, this);
        }
    });
}

Object* MList::FindFirst(MListFindFunc fn, void* user) {
    Object* found = nullptr;
    Iterate([&] {
        const int32_t n = Used();
        for (int32_t slot = 0; slot < n && !found; ++slot) {
            Object* entry = Slots()[slot];
            // The result is whatever fn returns, which need not be the entry, and it is not
            // retained for the caller.
            if (entry != kHole)
                found = fn(entry, user, this);
        }
    });
    return found;
}

int32_t MList::ForEachReverse(MListTestFunc fn, void* user) {
    int32_t result = 0;
    Iterate([&] {
        for (int32_t slot = Used() - 1; slot >= 0 && result == 0; --slot) {
            Object* entry = Slots()[slot];
            if (entry != kHole)
                result = fn(entry, user, this);
        }
    });
    return result;
}

void MList::DeliverToAll(int32_t selectorCode, Object* value) {
    // The callback is a plain function pointer and cannot capture, so both values travel through
    // user. The struct on the stack is enough because ForEach returns before it goes away.
    struct Message {
        int32_t selector;
        Object* value;
    } message{selectorCode, value};
    ForEach(
        [](Object* entry, void* user, MList* list) {
            const auto* m = static_cast<Message*>(user);
            DeliverBoardMessage(m->selector, entry, m->value, list);
        },
        &message);
}

void MList::SortByAddress() {
    Compact();
    Touch();
    // Compact does nothing during an iteration. If holes remain, the order is left as it is, since
    // sorting would move the markers among the entries and count_ would not cover all used slots.
    if (count_ > 1 && holes_ == 0)
        std::sort(Slots(), Slots() + count_, std::less<Object*>());
}

Object* MList::DeepClone() {
    auto* copy = static_cast<MList*>(Clone());
    copy->Touch();
    try {
        // Clone gives a list without holes that shares the entries, so slots 0 to count_ - 1 are
        // exactly the live ones. Each is then exchanged for its own clone.
        for (int32_t i = 0; i < copy->count_; ++i) {
            Object*& slot = copy->Slots()[i];
            if (!slot)
                continue;
            Object* entry = slot;
            slot = RetainObj(entry->Clone());
            ReleaseObj(entry);
        }
    } catch (...) {
        // If an entry's Clone raises, its slot still holds the shared entry, so the destructor can
        // release the clones made so far and the remaining shared entries alike.
        delete copy;
        throw;
    }
    return copy;
}

void MList::CheckReadCounts(int32_t count, int32_t capacity, int32_t holes, int32_t iterDepth) {
    Touch();
    // A count of 12 with capacity 20 and no holes passes if 20 elements were announced; capacity
    // 10 with the same count is refused. Stored holes and depth are only checked here, then
    // dropped.
    const bool valid = count >= 0 && capacity >= count && holes >= 0 && iterDepth >= 0 &&
                       capacity == GetElemCount() && count + holes <= capacity;
    if (!valid) {
        count_ = 0;
        capacity_ = 0;
        Raise(err::kBadData);
    }
    count_ = count;
    capacity_ = capacity;
    // The entries read are the live ones: a stored list carries no holes
    // and no running iteration.
    holes_ = 0;
    iterDepth_ = 0;
}

void MList::FileFields(NoteableStream& stream) {
    // The same calls serve reading and writing. This must run before FileElements, which takes
    // count_ and capacity_ from here to know how many references to read.
    int16_t counters[4] = {static_cast<int16_t>(count_), static_cast<int16_t>(capacity_),
                           static_cast<int16_t>(holes_), static_cast<int16_t>(iterDepth_)};
    stream.Shorts(4, counters);
    int32_t elemClass = elemClass_;
    stream.ClassRef(&elemClass);
    if (stream.IsReading()) {
        CheckReadCounts(counters[0], counters[1], counters[2], counters[3]);
        // A class the container does not list (Object itself never is)
        // leaves the element class unspecified.
        elemClass_ = elemClass != 0 ? elemClass : classid::kObject;
    }
}

void MList::FileElements(NoteableStream& stream) {
    const bool spareSlotsToo = stream.GetVersion() <= 3;
    if (stream.IsReading()) {
        Touch();
        const int32_t n = spareSlotsToo ? capacity_ : count_;
        for (int32_t i = 0; i < n; ++i) {
            Object* entry = nullptr;
            stream.ObjectRef(&entry, true);
            if (i >= count_ && entry) {
                // The reference was handed over as owned but is not in a slot yet, so it must be
                // released here before raising. Entries that are stored below need no further
                // retain for the same reason.
                ReleaseObj(entry);
                Raise(err::kBadData);
            }
            Slots()[i] = entry;
        }
        return;
    }
    int32_t written = 0;
    for (int32_t i = 0; i < Used(); ++i) {
        if (Slots()[i] == kHole)
            continue;
        stream.ObjectRef(&Slots()[i], true);
        ++written;
    }
    // Holes are not written, so the nulls make up capacity minus live count: 12 entries, 2 holes
    // and capacity 20 give 12 references and 8 nulls up to version 3, and no nulls from version 4.
    for (; spareSlotsToo && written < capacity_; ++written) {
        Object* none = nullptr;
        stream.ObjectRef(&none, false);
    }
}

void MList::ListFiledReferences(Fileable& object, NoteableStream& stream) {
    auto& list = static_cast<MList&>(object);
    // FileFields transfers no reference. FileElements' live entries: the
    // slots and their count are read again after every run, as the walk
    // reads them for every entry, since a member the pass cleared may have
    // released an object whose end edited the list.
    int32_t written = 0;
    for (int32_t slot = 0; slot < list.Used();) {
        Object** slots = list.Slots();
        if (slots[slot] == kHole) {
            ++slot;
            continue;
        }
        const int32_t used = list.Used();
        int32_t end = used;
        if (list.holes_ != 0) {
            // Slots A, B, hole, C give a run of two and then a run of one. Without holes the whole
            // used range is one run.
            end = slot + 1;
            while (end < used && slots[end] != kHole)
                ++end;
        }
        // A pass takes at least one entry of a run; one that answered none
        // would hold the loop here.
        const int32_t taken = std::max(stream.ObjectRefRun(slots + slot, end - slot, true), 1);
        slot += taken;
        written += taken;
    }
    if (stream.GetVersion() > 3)
        return;
    for (; written < list.capacity_; ++written) {
        Object* none = nullptr;
        stream.ObjectRef(&none, false);
    }
}

void MList::WriteRecord(Fileable& object, Filer& filer, NoteableStream& stream) {
    auto& list = static_cast<MList&>(object);
    // FileFields: the four counters and the element class.
    const int16_t counters[4] = {static_cast<int16_t>(list.count_), static_cast<int16_t>(list.capacity_),
                                 static_cast<int16_t>(list.holes_), static_cast<int16_t>(list.iterDepth_)};
    // Order and widths must match FileFields, so a change to the stored fields has to be made in
    // both places.
    filer.WriteShorts(4, counters);
    filer.WriteShort(static_cast<int16_t>(list.elemClass_));
    // FileElements: the live entries, then in generations 1 to 3 a null for
    // every spare slot. Writing a reference changes no list.
    Object* const* slots = list.Slots();
    const int32_t used = list.Used();
    int32_t written = 0;
    int32_t slot = 0;
    while (slot < used) {
        // The run of entries the filer writes as met references, then the
        // one it stopped at (a hole, or a reference it tests in full).
        const int32_t taken = filer.WriteRecordObjects(slots + slot, used - slot);
        slot += taken;
        written += taken;
        if (slot == used)
            break;
        // Taking this entry singly moves the loop on even when the call above took none.
        Object* entry = slots[slot++];
        if (entry == kHole)
            continue;
        filer.WriteObject(entry);
        ++written;
    }
    if (stream.GetVersion() > 3)
        return;
    for (; written < list.capacity_; ++written)
        filer.WriteObject(nullptr);
}

void MList::DeleteWithElements(MList* list) {
    if (!list)
        return;
    Object** slots = list->Slots();
    const int32_t used = list->Used();
    // With the counters cleared first, entries being deleted see an empty list, and the list's own
    // destructor releases nothing. Each object may stand in the list only once, or it would be
    // deleted twice.
    list->count_ = 0;
    list->holes_ = 0;
    for (int32_t i = 0; i < used; ++i) {
        Object* entry = std::exchange(slots[i], nullptr);
        if (entry && entry != kHole)
            delete entry;
    }
    delete list;
}

MList* NewMList(int32_t elemClass) {
    return NewObject<MList>(elemClass);
}

List* NewList(int32_t elemClass) {
    return NewObject<List>(elemClass);
}

int32_t MListBinarySearch(const MList* list, const Object* obj) {
    if (!list)
        return -1;
    int32_t low = 0;
    int32_t high = list->Count();
    std::less<const Object*> less;
    while (low < high) {
        // The range is low up to but not including high, and mid is its lower middle: with 5
        // entries the first probe is 2. The comparison is the one SortByAddress uses, so the list
        // must not be edited out of that order in between.
        const int32_t mid = (low + high - 1) / 2;
        const Object* entry = list->At(mid);
        if (entry == obj)
            return mid;
        if (less(entry, obj))
            low = mid + 1;
        else
            high = mid;
    }
    return -1;
}

}  // namespace iw
