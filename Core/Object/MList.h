#pragma once
// MList: the ordered, reference-counting list of objects used everywhere
// (elements of groups and layers, views of a window, documents, commands).
// Every live entry is retained by the list. It tolerates removal while it
// is being iterated: a removed entry becomes a hole that is squeezed out
// when the outermost iteration ends.
//
// Lists grow by 10 slots up to 500 entries, then by 100, and trim back to at
// most 10 spare slots; the element count (the capacity) is written to files,
// so these steps are fixed. No list holds more than 31910 entries.

#include <cstdint>

#include "Core/Object/Fileable.h"

namespace iw {

inline constexpr int32_t kMListMaxSlots = 32000;  // growth to this many slots raises -108
inline constexpr int32_t kMListSmallStep = 10;
inline constexpr int32_t kMListLargeStep = 100;
inline constexpr int32_t kMListSmallLimit = 500;
inline constexpr int32_t kMListSpareSlots = 10;

class Filer;
class MList;

// Callbacks of the iterations: (entry, user data, list).
using MListFunc = void (*)(Object* entry, void* user, MList* list);
using MListFindFunc = Object* (*)(Object* entry, void* user, MList* list);
using MListTestFunc = int32_t (*)(Object* entry, void* user, MList* list);

class MList : public Fileable {
    IW_OBJECT_CLASS(MList, classid::kMList)
    IW_CLONEABLE(MList)
public:
    explicit MList(int32_t elemClass = classid::kObject) : elemClass_(elemClass) {}
    ~MList() override;

    size_t GetElemSize() const override { return sizeof(Object*); }

    // Number of live entries.
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    int32_t Holes() const { return holes_; }
    int32_t IterDepth() const { return iterDepth_; }
    int32_t GetElemClass() const { return elemClass_; }
    // A number that changes with every edit of the entries and is never
    // shared by two lists (nor by a list and one made later at its address):
    // an index kept beside the list is current while the number is the one
    // it was built at.
    uint64_t Revision() const { return revision_; }
    void SetElemClass(int32_t id) { elemClass_ = id; }

    // The index-th live entry (holes skipped). An index outside 0..count-1
    // raises the assertion failure (-1).
    Object* At(int32_t index) const {
        if (index < 0 || index >= count_) [[unlikely]]
            RaiseIndexOutOfRange();
        return Slots()[holes_ == 0 ? index : SlotOfLive(index)];
    }
    // The slots themselves, for loops over the entries that cannot afford a
    // call each: while Holes() is 0, slot i holds At(i) for every i below
    // Count().
    Object* const* RawSlots() const { return Slots(); }
    Object* First() const { return At(0); }
    // The first slot holding obj among the live entries; -1 when absent.
    int32_t IndexOf(const Object* obj) const;

    // Inserts obj (retained; null allowed) before the index-th live entry,
    // index clamped to 0..count. Raises -108, the list unchanged, when the
    // list would need 32000 slots or more or memory runs out.
    virtual void InsertAt(int32_t index, Object* obj);
    // Whether one more entry fits: false once the next insertion would need
    // 32000 slots or more (and so raise -108 whatever the memory). A reader
    // that collects what a file names stops there.
    bool HasRoom() const;
    void Prepend(Object* obj) { InsertAt(0, obj); }
    void Append(Object* obj) { InsertAt(count_, obj); }

    // Removes the entry in slot index (a hole while an iteration runs) and
    // releases it; slots outside the entries and holes are ignored.
    virtual void RemoveAt(int32_t index);
    // Removes the first slot holding obj; its index, -1 when absent or obj
    // null. The list is trimmed either way.
    int32_t Remove(Object* obj) override;
    // Makes the first slot holding obj a hole whether or not an iteration
    // runs, releasing obj; its index, -1 when absent.
    virtual int32_t MarkRemoved(Object* obj);
    // Releases every entry.
    virtual void RemoveAll();

    // Stores obj (retained) in slot index, releasing the previous entry.
    // Index below 0: nothing, answers 0; at or beyond count: nothing,
    // answers count; otherwise answers index.
    int32_t SetAt(int32_t index, Object* obj);
    // Every slot holding oldObj gets newObj (retained once per slot); oldObj
    // is released once per slot.
    void ReplaceAll(Object* oldObj, Object* newObj);

    // Calls fn for every live entry in slot order. Entries removed by fn
    // become holes and are skipped; entries appended by fn are not visited.
    // When the outermost iteration ends the holes are squeezed out, also when
    // fn raises (the exception passes on).
    void ForEach(MListFunc fn, void* user);
    // The first non-null result of fn over the live entries; null when none.
    Object* FindFirst(MListFindFunc fn, void* user);
    // fn from the last live entry down; the first non-zero result, else 0.
    int32_t ForEachReverse(MListTestFunc fn, void* user);
    // DeliverBoardMessage (selector, entry, value, this list) for every live
    // entry, as ForEach does.
    void DeliverToAll(int32_t selector, Object* value);

    // Sorts the entries by address (for MListBinarySearch).
    void SortByAddress();
    // Resizes the storage to n slots (not below the slots in use).
    void SetCapacity(int32_t n) override;
    // Squeezes out the holes (nothing while an iteration runs).
    void Compact();

    // A copy whose entries are clones of this list's entries.
    Object* DeepClone() override;

    // The four counters (16-bit) and the element class (a class reference);
    // reading checks them (CheckReadCounts).
    void FileFields(NoteableStream& stream) override;
    // The live entries as owned references; containers of generations 1 to
    // 3 also carry a null reference for every spare slot (a spare slot read
    // with an object is damage, 4).
    void FileElements(NoteableStream& stream) override;

    // The collecting pass of a write: exactly the ObjectRef calls of
    // FileFields and FileElements there (the live entries in slot order,
    // owned, then in generations 1 to 3 a null for every spare slot), the
    // runs of entries between holes handed over at once (ObjectRefRun).
    static void ListFiledReferences(Fileable& object, NoteableStream& stream);
    // The records pass: exactly the bytes and references FileFields and
    // FileElements store there, the references through the filer's
    // WriteObject.
    static void WriteRecord(Fileable& object, Filer& filer, NoteableStream& stream);

    // Checks the counters read from a document against each other and the
    // element count read before them: on disagreement sets count and
    // capacity to 0 and raises 4 (err::kBadData).
    void CheckReadCounts(int32_t count, int32_t capacity, int32_t holes, int32_t iterDepth);

    // Deletes every entry outright, whatever its reference count, then the
    // list (view teardown only).
    static void DeleteWithElements(MList* list);

protected:
    // Copies hold each live entry once more, in order, without holes.
    MList(const MList& other);
    void SwapMembers(Object& other) override;

private:
    Object** Slots() const { return ElemsAs<Object*>(); }
    int32_t Used() const { return count_ + holes_; }
    int32_t SlotOfLive(int32_t index) const;
    [[noreturn]] static void RaiseIndexOutOfRange();
    void GrowFor(int32_t slotsNeeded);
    void Resize(int32_t slots);
    void Trim();
    void EndIteration();
    // Gives the list a new revision (every edit of the entries calls it).
    void Touch();
    static uint64_t NextRevision();
    // Runs step as one iteration: the depth is raised for it and restored
    // (with compaction at the outermost end) also when step raises.
    template <class Step>
    void Iterate(Step step);

    int32_t count_ = 0;
    uint64_t revision_ = NextRevision();
    int32_t capacity_ = 0;
    int32_t holes_ = 0;
    int32_t iterDepth_ = 0;
    int32_t elemClass_ = classid::kObject;
};

struct FixedPoint;
struct FixedRect;

// List: MList under its own class id; the plain list of graphic elements
// that tools, commands, the plug-in interface and the document code pass
// around (and of managers).
class List : public MList {
    IW_OBJECT_CLASS(List, classid::kList)
    IW_CLONEABLE(List)
public:
    explicit List(int32_t elemClass = classid::kObject) : MList(elemClass) {}

    // The union of the boxes of the elements, in list order, from the empty
    // rectangle (32000, 32000, -32000, -32000); empty (inverted) boxes are
    // skipped. geometricOnly false: each element's geometric box; true: the
    // geometric box widened by the largest visual overhang.
    void GetBounds(bool geometricOnly, FixedRect* out);
    // The centre of GetBounds(false); (0, 0) for an empty list.
    void GetBoundsCenter(FixedPoint* out);

protected:
    List(const List& other) = default;
};

// A new empty list meant to hold objects of elemClass (count 0).
MList* NewMList(int32_t elemClass = classid::kObject);
List* NewList(int32_t elemClass = classid::kObject);
// Binary search of obj in a list sorted by address; its index or -1.
int32_t MListBinarySearch(const MList* list, const Object* obj);

}  // namespace iw
