#pragma once
// Dictionaries from object keys to object values, both kept in the element
// array as pairs and both persistent. Keys are usually interned names, so
// comparing key pointers compares names. Every key and value is retained.
//
// MDict: unsorted pairs searched linearly by key identity; small
// dictionaries such as property lists. Keeps at most 5 spare pair slots.
// MQuickDict: pairs sorted for binary search (by key address, or by the
// keys' own Compare); property boards and command registries. Keeps up to
// 100 spare pair slots and holds at most 63900 pairs.

#include <cstdint>

#include "Core/Object/Fileable.h"

namespace iw {

class Filer;

inline constexpr int32_t kMDictSpare = 5;
inline constexpr int32_t kMQuickDictSpare = 100;
inline constexpr int32_t kMQuickDictLimit = 64000;  // count + 100 above this raises -108

struct DictPair {
    Object* key;
    Object* value;
};

class MDict : public Fileable {
    IW_OBJECT_CLASS(MDict, classid::kMDict)
    IW_CLONEABLE(MDict)
public:
    MDict() = default;
    ~MDict() override;

    size_t GetElemSize() const override { return sizeof(DictPair); }
    // Sets the class id and calls SetCapacity(0).
    Object* Init(int32_t classId) override;

    // An index at or beyond count is ignored and answers count; otherwise
    // the pair (either out pointer may be null) and its index.
    int32_t GetAt(int32_t index, Object** key, Object** value) override;
    Object* Lookup(Object* key) override;
    bool Find(Object* key, Object** value) override;
    bool Contains(Object* key) override;
    // Replaces the value of a present key, else appends the pair.
    void Set(Object* key, Object* value) override;
    // When key is present and its value differs, stores value (the old one
    // released); answers whether key was present. Adds nothing.
    bool Replace(Object* key, Object* value) override;
    int32_t Remove(Object* key) override;
    // Grows to n + 5 pair slots when n exceeds the capacity; frees the array
    // at 0; shrinks to n only when more than 5 slots would be spare. -108
    // when memory runs out or beyond 65535 pairs.
    void SetCapacity(int32_t n) override;
    int32_t GetEntryCount() override { return count_; }

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }

    // Before writing or collecting references: removes the pair keyed by the
    // interned name "OriginalLens", an attribute that lives only in memory.
    // An empty dictionary answers at once (most element lists are empty).
    void DropMemoryOnlyEntries() {
        if (count_ != 0)
            DropMemoryOnlyPair();
    }
    // Count and capacity (16-bit); writing and collecting drop the
    // memory-only pairs first.
    void FileFields(NoteableStream& stream) override;
    // Keys and values as owned references: count pairs in generations 4 and
    // 5, every pair slot in older ones.
    void FileElements(NoteableStream& stream) override;
    // The pair slots FileElements transfers in a generation.
    int32_t FiledPairSlots(int32_t version) const { return version >= 4 ? count_ : GetElemCount(); }
    // FileFields of a pass that does not read: the memory-only pairs
    // dropped, then the counters, in one run of the stream's room when it
    // lends some (the collecting pass lends none, and its Shorts does
    // nothing).
    void WriteCounters(NoteableStream& stream);
    // FileElements of the write pass, for a record writer that found n
    // (FiledPairSlots) above zero: the key and value of each of the first n
    // pair slots through the filer's WriteObject (what the write stream's
    // ObjectRef does).
    void WritePairSlots(Filer& filer, int32_t n) const;
    // FileElements of a pass that does not read (the collecting pass and
    // the write pass through the stream): the ObjectRef calls of each filed
    // pair. A dictionary without pair slots (most element lists) answers at
    // once; the generation is asked of the stream only when it changes the
    // number of pairs filed.
    void FilePairsNotReading(NoteableStream& stream) {
        if (count_ != 0 || GetElemCount() != 0)
            ListPairs(stream);
    }
    // Checks the counters read from a document against the element count
    // read before them; raises 4 (err::kBadData) on disagreement.
    void CheckReadCounts(int32_t count, int32_t capacity);

protected:
    MDict(const MDict& other);
    void SwapMembers(Object& other) override;

private:
    DictPair* Pairs() const { return ElemsAs<DictPair>(); }
    int32_t IndexOfKey(const Object* key) const;
    void ResizePairs(int32_t pairs);
    // DropMemoryOnlyEntries of a dictionary with pairs.
    void DropMemoryOnlyPair();
    // FilePairsNotReading of a dictionary with pair slots.
    void ListPairs(NoteableStream& stream);
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

class MQuickDict : public Fileable {
    IW_OBJECT_CLASS(MQuickDict, classid::kMQuickDict)
    IW_CLONEABLE(MQuickDict)
public:
    MQuickDict() = default;
    ~MQuickDict() override;

    size_t GetElemSize() const override { return sizeof(DictPair); }
    Object* Init(int32_t classId) override;

    // The pair at index; an index outside 0..count-1 raises the assertion
    // failure (-1).
    int32_t GetAt(int32_t index, Object** key, Object** value) override;
    Object* Lookup(Object* key) override;
    bool Find(Object* key, Object** value) override;
    bool Contains(Object* key) override;
    // Replaces the value of a present key, else inserts the pair in order.
    // A new key beyond 63900 pairs raises -108.
    void Set(Object* key, Object* value) override;
    bool Replace(Object* key, Object* value) override;
    int32_t Remove(Object* key) override;
    // Below the capacity: the array becomes exactly n pairs; otherwise -108
    // when n + 100 exceeds 64000, and the array grows to n + 100 pairs when
    // n reaches its size. The capacity becomes n.
    void SetCapacity(int32_t n) override;
    int32_t GetEntryCount() override { return count_; }

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    bool IsByAddress() const { return byAddress_; }
    void SetByAddress(bool on) { byAddress_ = on; }

    // After reading: a dictionary in address mode with more than one pair is
    // sorted again, since the keys read have new addresses.
    void ResortAfterRead();
    // Count and capacity (16-bit), then byAddress as one byte.
    void FileFields(NoteableStream& stream) override;
    // Key and value of every pair slot of the element array as owned
    // references; reading then re-sorts (ResortAfterRead).
    void FileElements(NoteableStream& stream) override;
    // Checks the counters read from a document against the element count
    // read before them; raises 4 (err::kBadData) on disagreement.
    void CheckReadCounts(int32_t count, int32_t capacity);

protected:
    MQuickDict(const MQuickDict& other);
    void SwapMembers(Object& other) override;

private:
    DictPair* Pairs() const { return ElemsAs<DictPair>(); }
    // Whether key is present, with its index or the insertion index.
    bool Search(const Object* key, int32_t* index) const;
    int32_t IndexOfKey(const Object* key) const;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    bool byAddress_ = false;
};

MDict* NewMDict();
// A dictionary sorted by key address when byAddress is set, else by the
// keys' Compare.
MQuickDict* NewMQuickDict(bool byAddress = true);

}  // namespace iw
