#pragma once
// Metaclass records and the class registry. Every class of the Object tree
// has one record: its parent, the name under which documents store it, two
// signature strings and its class id. The records sit in one table indexed by
// class id (0 .. kClassTableSize-1); the rows are kept in ClassTable.cpp.
// Kind tests (IsKindOf), creation by class id for the document reader, name
// lookups and the in-use marks of the container writer go through here.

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
    bool HasElems() const;
    // True when id is this class's id or an ancestor's.
    bool IsKindOf(int32_t id) const;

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
    int32_t parentId_ = kNoParent;
    NewFn newFn_ = nullptr;
    size_t instanceSize_ = 0;
};

// The record of a class id; null when the id is outside the table or has no
// record.
const MetaClass* GetClassRecord(int32_t id);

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
#define IW_OBJECT_CLASS(ClassName, id)                                                      \
public:                                                                                     \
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
