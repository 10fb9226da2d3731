#pragma once
// Metaclass records and the class registry. Every class of the Object tree
// has one record: its parent, the name under which documents store it, two
// signature strings and its class id. The records sit in one table indexed by
// class id (0 .. kClassTableSize-1); the rows are kept in ClassTable.cpp.
// Kind tests (IsKindOf), creation by class id for the document reader, name
// lookups and the in-use marks of the container writer go through here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace iw {

class Object;

inline constexpr int32_t kClassTableSize = 530;
inline constexpr int32_t kNoParent = -1;

class MetaClass {
public:
    using NewFn = Object* (*)();

    constexpr MetaClass() = default;
    constexpr MetaClass(int32_t id, const char* storedName, int32_t parentId, const char* fieldSig,
                        const char* elemSig)
        : name(storedName), fieldSignature(fieldSig), elemSignature(elemSig), classId(id), parentId_(parentId) {}

    // Stored class name (written into containers); null for an empty slot.
    const char* name = nullptr;
    // Type codes of the fields / of one element the class adds; null when none.
    const char* fieldSignature = nullptr;
    const char* elemSignature = nullptr;
    int32_t classId = -1;

    // The parent's record; null for Object.
    const MetaClass* Parent() const;
    // Number of ancestors (0 for Object, 1 for Fileable).
    int GetDepth() const;
    // Field signatures from this class up to the root, this class's first,
    // null ones skipped ("" when none). Same for element signatures.
    std::string GetFieldSignature() const;
    std::string GetElemSignature() const;
    // True when this class or an ancestor has an element signature.
    bool HasElems() const {
        if (KindsKnown())
            return hasElems_;
        return WalkHasElems();
    }
    // True when id is this class's id or an ancestor's.
    bool IsKindOf(int32_t id) const {
        if (KindsKnown()) {
            if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(kClassTableSize))
                return false;
            const auto bit = static_cast<uint32_t>(id);
            return ((kinds_[bit / 64] >> (bit % 64)) & 1) != 0;
        }
        return WalkIsKindOf(id);
    }

    // Works out the kind answers of every row of the class table from the
    // rows' parents while the table is built (at compile time), so that a
    // kind test of a table row is one bit test. A row answers from them
    // while its class id is the one they were worked out for; any other
    // record (a copy given another id) walks its parents.
    static constexpr void CompleteKinds(std::array<MetaClass, kClassTableSize>& rows);

    // A new instance (default constructor, class id set, not initialised,
    // count 0). Raises ExceptionRec 4 when the class has no code in this
    // program; -108 when memory runs out.
    Object* New() const;
    // Instance size in bytes; 0 when the class has no code in this program.
    size_t GetInstanceSize() const { return instanceSize_; }
    // Whether the class's code is in this program (it can be created by id).
    bool CanCreate() const { return newFn_ != nullptr; }

    // In-use mark of the container writer (process state, see Runtime).
    bool IsInUse() const;
    void SetInUse(bool used) const;

private:
    friend bool RegisterClassFactory(int32_t, NewFn, size_t);
    static constexpr int kKindWords = (kClassTableSize + 63) / 64;

    bool KindsKnown() const { return kindsFor_ >= 0 && kindsFor_ == classId; }
    // The answers from the parent walk.
    bool WalkHasElems() const;
    bool WalkIsKindOf(int32_t id) const;

    int32_t parentId_ = kNoParent;
    NewFn newFn_ = nullptr;
    size_t instanceSize_ = 0;
    // Set by CompleteKinds: bit b of kinds_ tells whether this class is
    // class b or descends from it; hasElems_ whether it or an ancestor has
    // an element signature; kindsFor_ is the class id they hold for (-1:
    // none).
    uint64_t kinds_[kKindWords] = {};
    int32_t kindsFor_ = -1;
    bool hasElems_ = false;
};

// The table's rows, indexed by class id (defined in ClassTable.cpp).
extern std::array<MetaClass, kClassTableSize> gClassRecords;

// The record of a class id; null when the id is outside the table or has no
// record.
inline const MetaClass* GetClassRecord(int32_t id) {
    if (id < 0 || id >= kClassTableSize)
        return nullptr;
    const MetaClass& record = gClassRecords[static_cast<size_t>(id)];
    return record.name ? &record : nullptr;
}

// The row of the class table a record is, by its address; a value at or
// past the table's size for a record outside the table (or none).
inline size_t ClassTableRow(const MetaClass* record) {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(record) - reinterpret_cast<uintptr_t>(gClassRecords.data());
    return offset / sizeof(MetaClass);
}

constexpr void MetaClass::CompleteKinds(std::array<MetaClass, kClassTableSize>& rows) {
    for (MetaClass& row : rows) {
        if (!row.name || row.classId < 0 || row.classId >= kClassTableSize)
            continue;
        // Up the parents as Parent() goes: a parent id outside the table or
        // naming an empty row ends the chain. The step count bounds a
        // (faulty) cycle.
        const MetaClass* r = &row;
        for (int32_t steps = 0; r && steps <= kClassTableSize; ++steps) {
            if (r->classId >= 0 && r->classId < kClassTableSize) {
                const auto bit = static_cast<uint32_t>(r->classId);
                row.kinds_[bit / 64] |= uint64_t{1} << (bit % 64);
            }
            if (r->elemSignature)
                row.hasElems_ = true;
            const int32_t parent = r->parentId_;
            r = parent >= 0 && parent < kClassTableSize && rows[static_cast<size_t>(parent)].name
                    ? &rows[static_cast<size_t>(parent)]
                    : nullptr;
        }
        row.kindsFor_ = row.classId;
    }
}

// Connects a class's code to its record (done once per class by
// IW_REGISTER_CLASS before main runs). Answers true.
bool RegisterClassFactory(int32_t id, MetaClass::NewFn newFn, size_t instanceSize);

// The id of the first record (in id order) whose stored name equals name
// exactly; -1 when none.
int32_t FindClassIdByName(std::string_view name);
// The record for a stored name; null when unknown.
const MetaClass* FindClassByName(std::string_view name);
// The stored name of an id; null when the slot is empty or out of range.
const char* GetClassNameById(int32_t id);
// MetaClass::New of the id's record; ExceptionRec 4 (err::kBadData) when the
// id has no record, no code here, or lies outside 0..529.
Object* NewObjectByClassId(int32_t id);

// Builds the sorted table: every record after all of its ancestors (depth
// order), Object first. Called once at start-up; later calls do nothing.
void SortClassTable();
// The sorted table (built on first use when SortClassTable has not run).
const std::vector<const MetaClass*>& GetSortedClassTable();

// Clears every in-use mark.
void ClearClassUsed();
// Sets the mark of id, then for every marked record in id order other than
// id marks its ancestors up to the first one already marked. With id 143
// (Fileable) the marks stop at Fileable: Object is never marked.
void MarkClassUsed(int32_t id);

}  // namespace iw

// Inside a class body: the class's id and the operations generated from its
// record. Example:  class MList : public Fileable { IW_OBJECT_CLASS(MList, classid::kMList) ... };
// ObjectClassOfBody names the class whose body declares them: an object
// whose dynamic type is that class answers kClassId and its record, whatever
// its state.
#define IW_OBJECT_CLASS(ClassName, id)                                                      \
public:                                                                                     \
    using ObjectClassOfBody = ClassName;                                                    \
    static constexpr int32_t kClassId = (id);                                               \
    int32_t GetClassId() const override { return kClassId; }                                \
    const ::iw::MetaClass* GetMetaClass() const override { return ::iw::GetClassRecord(kClassId); } \
    size_t GetInstanceSize() const override { return sizeof(ClassName); }                   \
                                                                                            \
private:

// Inside a class body: CreateClone through the class's copy constructor.
#define IW_CLONEABLE(ClassName)                                                             \
public:                                                                                     \
    ::iw::Object* CreateClone(intptr_t) const override { return new ClassName(*this); }    \
                                                                                            \
private:

// In the class's .cpp file, at namespace scope: connects the class's default
// constructor to its record so that the reader can create it by id.
#define IW_REGISTER_CLASS(ClassName)                                                        \
    [[maybe_unused]] static const bool iwRegistered##ClassName = ::iw::RegisterClassFactory( \
        ClassName::kClassId, []() -> ::iw::Object* { return new ClassName(); }, sizeof(ClassName))
