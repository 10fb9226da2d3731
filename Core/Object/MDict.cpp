/*
 * Implements two dictionaries that map object keys to object values in a flat array of pairs.
 * MDict scans in insertion order and compares key pointers; MQuickDict keeps its pairs sorted and
 * searches by halving. Both own a reference to each key and value below count_, and their own
 * searches hand an index to shared helpers that do the reference work. Filing takes two steps:
 * FileFields reads and checks the counters, and FileElements then relies on them to read the
 * pairs.
 */
#include "Core/Object/MDict.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "Core/Object/Assert.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MName.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Runtime.h"

namespace iw {

IW_REGISTER_CLASS(MDict);
IW_REGISTER_CLASS(MQuickDict);

namespace {

// For the copy constructors: the base copy duplicates the pointers only, so the copy needs
// references of its own before its destructor may release them.
void RetainPairs(DictPair* pairs, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        RetainObj(pairs[i].key);
        RetainObj(pairs[i].value);
    }
}

void ReleasePairs(DictPair* pairs, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // The slot is nulled before the release, so code run by a destructor does not find it
        // pointing at a dying object.
        ReleaseObj(std::exchange(pairs[i].key, nullptr));
        ReleaseObj(std::exchange(pairs[i].value, nullptr));
    }
}

// Stores value in the pair when it differs, keeping the references right.
void ReplaceValue(DictPair& pair, Object* value) {
    if (pair.value == value)
        return;
    // The new value is retained and stored before the old one goes: the old object may hold the
    // last other reference to the new one, and its destructor may look into this dictionary.
    Object* old = std::exchange(pair.value, RetainObj(value));
    ReleaseObj(old);
}

// The dictionary operations both classes share, given the index their own
// search found (-1 when absent).
Object* ValueAt(const DictPair* pairs, int32_t index) {
    return index >= 0 ? pairs[index].value : nullptr;
}

bool FindValue(const DictPair* pairs, int32_t index, Object** value) {
    if (index < 0)
        return false;
    if (value)
        *value = pairs[index].value;
    return true;
}

void AnswerPair(const DictPair* pairs, int32_t index, Object** key, Object** value) {
    if (key)
        *key = pairs[index].key;
    if (value)
        *value = pairs[index].value;
}

bool ReplaceAt(DictPair* pairs, int32_t index, Object* value) {
    if (index < 0)
        return false;
    ReplaceValue(pairs[index], value);
    return true;
}

// Takes the pair out: the following pairs move down, the freed last slot is
// nulled. The caller releases the pair once the dictionary is consistent.
DictPair TakePair(DictPair* pairs, int32_t* count, int32_t index) {
    const DictPair removed = pairs[index];
    // With 4 pairs and index 1, pairs 2 and 3 move to 1 and 2, slot 3 is nulled and the count
    // becomes 3. No reference count changes; the caller inherits the removed pair's two
    // references.
    for (int32_t j = index; j + 1 < *count; ++j)
        pairs[j] = pairs[j + 1];
    pairs[--*count] = DictPair{nullptr, nullptr};
    return removed;
}

void ReleasePair(const DictPair& pair) {
    ReleaseObj(pair.key);
    ReleaseObj(pair.value);
}

}  // namespace

// --- MDict

MDict::MDict(const MDict& other) : Fileable(other), count_(other.count_), capacity_(GetElemCount()) {
    // The base copy shows a lack of memory by having no elements. Raising before RetainPairs
    // leaves no references to undo.
    if (other.count_ > 0 && !GetElems())
        Raise(err::kMemory);
    RetainPairs(Pairs(), count_);
}

MDict::~MDict() {
    // Zeroed first, so a destructor reached through a release sees an empty dictionary.
    const int32_t n = std::exchange(count_, 0);
    ReleasePairs(Pairs(), n);
}

Object* MDict::Init(int32_t classId) {
    Fileable::Init(classId);
    SetCapacity(0);
    return this;
}

void MDict::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    auto& o = static_cast<MDict&>(other);
    std::swap(count_, o.count_);
    std::swap(capacity_, o.capacity_);
}

int32_t MDict::IndexOfKey(const Object* key) const {
    // Identity counts, not content: two equal but distinct key objects are two keys.
    for (int32_t i = 0; i < count_; ++i)
        if (Pairs()[i].key == key)
            return i;
    return -1;
}

void MDict::ResizePairs(int32_t pairs) {
    if (pairs > 0xFFFF || !SetElemCount(pairs))
        Raise(err::kMemory);
    capacity_ = pairs;
}

int32_t MDict::GetAt(int32_t index, Object** key, Object** value) {
    // An index out of range answers count_ and leaves key and value alone, where MQuickDict raises
    // an assertion.
    if (index < 0 || index >= count_)
        return count_;
    AnswerPair(Pairs(), index, key, value);
    return index;
}

Object* MDict::Lookup(Object* key) {
    return ValueAt(Pairs(), IndexOfKey(key));
}

bool MDict::Find(Object* key, Object** value) {
    return FindValue(Pairs(), IndexOfKey(key), value);
}

bool MDict::Contains(Object* key) {
    return IndexOfKey(key) >= 0;
}

bool MDict::Replace(Object* key, Object* value) {
    return ReplaceAt(Pairs(), IndexOfKey(key), value);
}

void MDict::Set(Object* key, Object* value) {
    if (Replace(key, value))
        return;
    // Room comes first because it can raise, before any reference is taken; Pairs() is called
    // afterwards since the array may have moved.
    SetCapacity(count_ + 1);
    Pairs()[count_] = DictPair{RetainObj(key), RetainObj(value)};
    ++count_;
}

int32_t MDict::Remove(Object* key) {
    const int32_t i = IndexOfKey(key);
    if (i < 0)
        return -1;
    const DictPair removed = TakePair(Pairs(), &count_, i);
    SetCapacity(count_);
    ReleasePair(removed);
    return i;
}

void MDict::SetCapacity(int32_t n) {
    // Growing to n leaves kMDictSpare free slots; shrinking goes to exactly n, and only when more
    // than kMDictSpare slots lie beyond it. A request of 0 or less frees the array of an empty
    // dictionary and otherwise does nothing.
    if (n > capacity_) {
        ResizePairs(n + kMDictSpare);
    } else if (n <= 0) {
        if (count_ == 0) {
            SetElemCount(0);
            capacity_ = 0;
        }
    } else if (capacity_ - n > kMDictSpare && n >= count_) {
        // Shrinking is best effort.
        if (SetElemCount(n))
            capacity_ = n;
    }
}

namespace mdict_detail {

// The key of the memory-only entry, interned once per runtime: a container
// write drops it from every dictionary it files.
struct MemoryOnlyKeys : RuntimeState {
    MName* originalLens = nullptr;
};

}  // namespace mdict_detail

void MDict::DropMemoryOnlyPair() {
    auto& keys = Runtime::Get().State<mdict_detail::MemoryOnlyKeys>();
    if (!keys.originalLens)
        keys.originalLens = MNameIntern("OriginalLens");
    Remove(keys.originalLens);
}

void MDict::CheckReadCounts(int32_t count, int32_t capacity) {
    // Both counters are cleared before raising, so that the destructor does not release slots that
    // no pair was read into. In MDict capacity_ is the array's size, hence the exact comparison.
    if (count < 0 || count > capacity || capacity != GetElemCount()) {
        count_ = 0;
        capacity_ = 0;
        Raise(err::kBadData);
    }
    count_ = count;
    capacity_ = capacity;
}

MDict* NewMDict() {
    return NewObject<MDict>();
}

// --- MQuickDict

MQuickDict::MQuickDict(const MQuickDict& other)
    : Fileable(other), count_(other.count_), capacity_(other.capacity_), byAddress_(other.byAddress_) {
    if (other.count_ > 0 && !GetElems())
        Raise(err::kMemory);
    RetainPairs(Pairs(), count_);
}

MQuickDict::~MQuickDict() {
    const int32_t n = std::exchange(count_, 0);
    ReleasePairs(Pairs(), n);
}

Object* MQuickDict::Init(int32_t classId) {
    Fileable::Init(classId);
    SetCapacity(0);
    return this;
}

void MQuickDict::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    auto& o = static_cast<MQuickDict&>(other);
    std::swap(count_, o.count_);
    std::swap(capacity_, o.capacity_);
    std::swap(byAddress_, o.byAddress_);
}

bool MQuickDict::Search(const Object* key, int32_t* index) const {
    int32_t low = 0;
    int32_t high = count_;
    // std::less orders any two pointers, which a plain < does not promise for unrelated objects.
    // ResortAfterRead has to sort by the same order.
    std::less<const Object*> less;
    // With keys A C E G, looking for F tries C, E and G and ends with low = high = 3, the place
    // where Set then inserts F.
    while (low < high) {
        const int32_t mid = (low + high - 1) / 2;
        const Object* entryKey = Pairs()[mid].key;
        int32_t order;
        if (byAddress_)
            order = entryKey == key ? 0 : less(entryKey, key) ? 1 : -1;
        else
            order = CompareObjects(key, entryKey);
        if (order == 0) {
            *index = mid;
            return true;
        }
        if (order < 0)
            high = mid;
        else
            low = mid + 1;
    }
    *index = low;
    return false;
}

int32_t MQuickDict::IndexOfKey(const Object* key) const {
    int32_t i = 0;
    return Search(key, &i) ? i : -1;
}

int32_t MQuickDict::GetAt(int32_t index, Object** key, Object** value) {
    if (index < 0 || index >= count_)
        RaiseAssertion(__FILE__, __LINE__, "MQuickDict index out of range");
    AnswerPair(Pairs(), index, key, value);
    return index;
}

Object* MQuickDict::Lookup(Object* key) {
    return ValueAt(Pairs(), IndexOfKey(key));
}

bool MQuickDict::Find(Object* key, Object** value) {
    return FindValue(Pairs(), IndexOfKey(key), value);
}

bool MQuickDict::Contains(Object* key) {
    return IndexOfKey(key) >= 0;
}

bool MQuickDict::Replace(Object* key, Object* value) {
    return ReplaceAt(Pairs(), IndexOfKey(key), value);
}

void MQuickDict::Set(Object* key, Object* value) {
    int32_t i = 0;
    if (Search(key, &i)) {
        ReplaceValue(Pairs()[i], value);
        return;
    }
    SetCapacity(count_ + 1);
    DictPair* pairs = Pairs();
    // Runs from the end so that no pair is overwritten before it has moved: inserting at 1 among 3
    // moves pair 2 to 3, then 1 to 2.
    for (int32_t j = count_; j > i; --j)
        pairs[j] = pairs[j - 1];
    pairs[i] = DictPair{RetainObj(key), RetainObj(value)};
    ++count_;
}

int32_t MQuickDict::Remove(Object* key) {
    const int32_t i = IndexOfKey(key);
    if (i < 0)
        return -1;
    // Released last: a destructor run by the release sees a consistent
    // dictionary.
    const DictPair removed = TakePair(Pairs(), &count_, i);
    SetCapacity(count_);
    ReleasePair(removed);
    return i;
}

void MQuickDict::SetCapacity(int32_t n) {
    n = std::max(n, count_);
    if (n < capacity_) {
        // Best effort: a failed shrink keeps the larger array.
        SetElemCount(n);
    } else {
        if (n + kMQuickDictSpare > kMQuickDictLimit)
            Raise(err::kMemory);
        // The array is kept larger than capacity_: growing to n allocates kMQuickDictSpare more,
        // and later requests only raise capacity_ until n reaches the array's size.
        if (n >= GetElemCount() && !SetElemCount(n + kMQuickDictSpare))
            Raise(err::kMemory);
    }
    capacity_ = n;
}

void MQuickDict::ResortAfterRead() {
    // Addresses differ from run to run, so the filed order of an address-sorted dictionary would
    // mislead Search; an order by content is kept as filed.
    if (!byAddress_ || count_ <= 1)
        return;
    std::sort(Pairs(), Pairs() + count_,
              [](const DictPair& a, const DictPair& b) { return std::less<const Object*>()(a.key, b.key); });
}

void MQuickDict::CheckReadCounts(int32_t count, int32_t capacity) {
    // The array may be longer than capacity here, unlike in MDict, so only count is held against
    // it.
    if (count < 0 || count > capacity || count > GetElemCount() || capacity + kMQuickDictSpare > kMQuickDictLimit) {
        count_ = 0;
        capacity_ = 0;
        Raise(err::kBadData);
    }
    count_ = count;
    capacity_ = capacity;
}

MQuickDict* NewMQuickDict(bool byAddress) {
    MQuickDict* dict = NewObject<MQuickDict>();
    // Chosen while the dictionary is empty: changing it later would leave pairs in the wrong order
    // for Search.
    dict->SetByAddress(byAddress);
    return dict;
}

namespace {

// Key and value of pairs 0..n-1 as owned references. Reading refuses an
// object in a pair slot at or beyond count (a spare slot is always written
// null).
void FilePairs(NoteableStream& stream, DictPair* pairs, int32_t n, int32_t count) {
    for (int32_t i = 0; i < n; ++i) {
        if (!stream.IsReading()) {
            stream.ObjectRef(&pairs[i].key, true);
            stream.ObjectRef(&pairs[i].value, true);
            continue;
        }
        // The pair is read into a local, so that a failure half-way releases the key and leaves
        // the slot untouched.
        DictPair read{nullptr, nullptr};
        stream.ObjectRef(&read.key, true);
        try {
            stream.ObjectRef(&read.value, true);
        } catch (...) {
            ReleaseObj(read.key);
            throw;
        }
        // An object kept beyond count would never be released, since the destructors go no further
        // than count_.
        if (i >= count && (read.key || read.value)) {
            ReleaseObj(read.key);
            ReleaseObj(read.value);
            Raise(err::kBadData);
        }
        pairs[i] = read;
    }
}

}  // namespace

void MDict::WriteCounters(NoteableStream& stream) {
    // Comes before the counters are taken, since dropping a pair lowers count_.
    DropMemoryOnlyEntries();
    int16_t counters[2] = {static_cast<int16_t>(count_), static_cast<int16_t>(capacity_)};
    if (uint8_t* run = stream.PutRun(4)) {
        StoreBE16(run, static_cast<uint16_t>(counters[0]));
        StoreBE16(run + 2, static_cast<uint16_t>(counters[1]));
        return;
    }
    stream.Shorts(2, counters);
}

void MDict::FileFields(NoteableStream& stream) {
    if (!stream.IsReading()) {
        // The collecting pass lends no room: its Shorts does nothing.
        WriteCounters(stream);
        return;
    }
    int16_t counters[2] = {static_cast<int16_t>(count_), static_cast<int16_t>(capacity_)};
    if (const uint8_t* run = stream.TakeRun(4)) {
        // The casts keep the sign: a filed 0xFFFF arrives as -1 and CheckReadCounts refuses it.
        counters[0] = static_cast<int16_t>(LoadBE16(run));
        counters[1] = static_cast<int16_t>(LoadBE16(run + 2));
    } else {
        stream.Shorts(2, counters);
    }
    CheckReadCounts(counters[0], counters[1]);
}

void MDict::FileElements(NoteableStream& stream) {
    if (!stream.IsReading()) {
        FilePairsNotReading(stream);
        return;
    }
    FilePairs(stream, Pairs(), FiledPairSlots(stream.GetVersion()), count_);
}

void MDict::ListPairs(NoteableStream& stream) {
    // Without spare slots every generation files the same pairs.
    const int32_t n = count_ == GetElemCount() ? count_ : FiledPairSlots(stream.GetVersion());
    DictPair* pairs = Pairs();
    for (int32_t i = 0; i < n; ++i) {
        stream.ObjectRef(&pairs[i].key, true);
        stream.ObjectRef(&pairs[i].value, true);
    }
}

void MDict::WritePairSlots(Filer& filer, int32_t n) const {
    const DictPair* pairs = Pairs();
    for (int32_t i = 0; i < n; ++i) {
        filer.WriteObject(pairs[i].key);
        filer.WriteObject(pairs[i].value);
    }
}

void MQuickDict::FileFields(NoteableStream& stream) {
    // Reading overwrites these locals and writing only sends them, so the members change only
    // after the counters have been checked.
    int16_t counters[2] = {static_cast<int16_t>(count_), static_cast<int16_t>(capacity_)};
    stream.Shorts(2, counters);
    uint8_t byAddress = byAddress_ ? 1 : 0;
    stream.Bytes(1, &byAddress);
    if (stream.IsReading()) {
        CheckReadCounts(counters[0], counters[1]);
        byAddress_ = byAddress != 0;
    }
}

void MQuickDict::FileElements(NoteableStream& stream) {
    FilePairs(stream, Pairs(), GetElemCount(), count_);
    if (stream.IsReading())
        ResortAfterRead();
}

}  // namespace iw
