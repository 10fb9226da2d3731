#pragma once
// The component host's registry, as far as the program's built-in
// components need it so far: typed dictionaries of named values
// (IPexDictionary), the registry of entries (IPexCache: one entry
// dictionary per registered item, held by its class dictionary), the
// entry helpers of the built-in classes, the host allocator with its count
// of live interface objects, the class-table records through which the host
// creates instances, and the host callback's string services. The full
// host (plug-in libraries, the cache file, folder scans) builds on these
// names and forms.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/Mutant/sdk/PexSdk.h"

namespace iw {

// Result codes of the component interfaces.
inline constexpr int32_t kPexFail = static_cast<int32_t>(0x80040001);
inline constexpr int32_t kPexOutOfMemory = static_cast<int32_t>(0x80040002);
inline constexpr int32_t kPexNoInterface = static_cast<int32_t>(0x80040004);
inline constexpr int32_t kPexNotAvailable = static_cast<int32_t>(0x80040014);
inline constexpr int32_t kPexKeyAbsent = static_cast<int32_t>(0x8004002A);
inline constexpr int32_t kPexWrongType = static_cast<int32_t>(0x8004002B);
inline constexpr int32_t kPexBufferTooSmall = static_cast<int32_t>(0x8004002D);

// Names are at most 260 bytes with their NUL.
inline constexpr size_t kPexMaxNameBytes = 260;

// A class or interface id: {d1-d2-d3-d4[0..1]-d4[2..7]}, the C record the
// plug-in libraries share.
using PexGuid = ::PexGuid;

inline constexpr PexGuid kIID_IPexUnknown{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PexGuid kIID_IPexRegister{0xAC3E7803, 0x0002, 0x8FE5, {0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr PexGuid kIID_IPexIwMenuItem{0xAC50DE18, 0x0004, 0x4B7E, {0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr PexGuid kIID_IPexIwButtonItem{0xAC50DE18, 0x0004, 0x4B80, {0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr PexGuid kIID_IPexInitFromDict{0xAC416431, 0x000D, 0x7D16, {0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};

// Value types of a dictionary entry.
enum PexType : uint8_t {
    kPexTypeDictionary = 1,
    kPexTypeInterface = 2,
    kPexTypeInt32 = 3,
    kPexTypeValue32 = 4,
    kPexTypeFileTime = 5,
    kPexTypeBoolean = 6,
    kPexTypeGuid = 7,
    kPexTypeBytes = 8,
    kPexTypeString = 9,
    kPexTypeValue64 = 10,
    kPexTypeValue64b = 11,
    kPexTypeValue128 = 12,
};

// The base of every component interface: QueryInterface, AddRef, Release.
class IPexUnknown {
public:
    virtual int32_t QueryInterface(const PexGuid& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IPexUnknown() = default;
};

// A reference-counted dictionary of typed values under keys compared as
// exact byte strings. Made with a count of 1.
class IPexDictionary final : public IPexUnknown {
public:
    static IPexDictionary* Create(int32_t capacity);

    int32_t QueryInterface(const PexGuid& iid, void** out) override;
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override;

    // Makes room for count entries; kPexOutOfMemory when it cannot.
    int32_t Reserve(int32_t count);
    // An empty dictionary stored under the key as type 1; the parent holds
    // the only reference.
    int32_t NewSubDictionary(const char* key, IPexDictionary** out);
    // Copies the value: kPexKeyAbsent, kPexWrongType (stored type differs),
    // kPexBufferTooSmall (buffer smaller than the value).
    int32_t Get(uint8_t type, void* buffer, uint32_t bufferSize, const char* key) const;
    // Stores a copy, replacing the value held under the key. Types 1 to 12
    // (else kPexWrongType); type 8 needs a size of at least 1; a string takes
    // its length + 1 (a smaller non-zero size: kPexBufferTooSmall); the other
    // types their own size (another non-zero size: kPexBufferTooSmall).
    // Types 1 and 2 keep the pointer and add a reference. A key longer than
    // the name limit: kPexOutOfMemory.
    int32_t Put(uint8_t type, const void* data, uint32_t size, const char* key);
    int32_t Remove(const char* key);
    int32_t Count(int32_t* out) const;
    int32_t EntryAt(int32_t index, uint8_t* type, uint32_t* size, const char** key) const;
    int32_t TypeAndSize(uint8_t* type, uint32_t* size, const char* key) const;

private:
    struct Entry {
        std::string key;
        uint8_t type = 0;
        std::vector<uint8_t> bytes;    // plain values
        IPexUnknown* object = nullptr;  // types 1 and 2, referenced
    };
    IPexDictionary() = default;
    ~IPexDictionary();
    const Entry* Find(const char* key, size_t* index) const;

    uint32_t refs_ = 1;
    std::vector<Entry> entries_;  // sorted by key
};

// The registry: class dictionaries, each with the entry dictionaries its
// class registered, newest first.
class IPexCache final : public IPexUnknown {
public:
    static IPexCache* Create();

    int32_t QueryInterface(const PexGuid& iid, void** out) override;
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override;

    // A new class dictionary (capacity 4) for a library of the host; the
    // cache holds it.
    int32_t AddClassDictionary(IPexDictionary** out);
    // A new entry of capacity 6 with "ClassID" and "InterfaceID", put at
    // the front of the class dictionary's entries; kPexFail for a class
    // dictionary the cache did not make.
    int32_t AddRegistryEntry(IPexDictionary* classDictionary, const PexGuid* classId, const PexGuid* iid,
                             IPexDictionary** out);
    // Calls fn(entry, class id, interface id, user) for every entry of every
    // class dictionary; a non-zero answer stops the walk and is returned.
    using EntryFn = int32_t (*)(IPexDictionary* entry, const PexGuid* classId, const PexGuid* iid, void* user);
    int32_t EnumerateRegistryEntries(EntryFn fn, void* user);

private:
    struct ClassRecord {
        IPexDictionary* dictionary = nullptr;
        std::vector<IPexDictionary*> entries;  // newest first
    };
    IPexCache() = default;
    ~IPexCache();

    uint32_t refs_ = 1;
    std::vector<ClassRecord> classes_;
};

// Registry entries of the built-in classes' registrations: an
// IPexIwMenuItem entry with "IPex_Item_Category", "IPex_Item_Name",
// "IPex_Item_Help" (strings) and "IwItemRefCon" (32-bit), and the
// IPexIwButtonItem entry without category. The first error is answered.
int32_t AddMenuItemEntry(IPexCache* cache, IPexDictionary* classDictionary, const PexGuid& classId,
                         const char* category, const char* name, const char* help, int32_t refCon);
int32_t AddButtonItemEntry(IPexCache* cache, IPexDictionary* classDictionary, const PexGuid& classId,
                           const char* name, const char* help, int32_t refCon);

// The host allocator: zeroed memory (null when none could be had) and its
// release. Every interface object counts as live from its creation to its
// last release, which keeps the host from unloading.
void* HostCallocAllocRetry(size_t size, void* allocator);
void HostCallocFree(void* block, void* allocator);
int32_t HostLiveObjectCount();
void HostLiveObjectAdded();
void HostLiveObjectRemoved();

// A class-table record: the class, its version, hooks and instance size, and
// one record per interface with the callback that makes the interface
// object for an instance (0, or kPexOutOfMemory).
class PexInstance;
using PexInterfaceCreate = int32_t (*)(PexInstance* owner, void** out);
struct PexInterfaceRecord {
    PexGuid iid;
    PexInterfaceCreate create;
};
struct PexClassRecord {
    PexGuid classId;
    int32_t version;
    int32_t (*initialise)(PexInstance*);
    void (*terminate)(PexInstance*);
    uint32_t instanceSize;
    std::vector<PexInterfaceRecord> interfaces;
};

// An instance the host made of a class: its instance data (instanceSize
// zeroed bytes) and a reference count; QueryInterface makes the interface
// object through the class record. Made with a count of 1; the last
// release runs the class's terminate hook.
class PexInstance final : public IPexUnknown {
public:
    // Null with *error set when the instance or its data cannot be had or
    // the initialise hook fails.
    static PexInstance* Create(const PexClassRecord& record, int32_t* error);

    int32_t QueryInterface(const PexGuid& iid, void** out) override;
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override;
    // Gives back `count` references at once: an interface object's last
    // release returns both of its holds on the instance.
    uint32_t ReleaseMany(uint32_t count);

    uint8_t* Data() { return data_.data(); }
    size_t DataSize() const { return data_.size(); }
    void* Allocator() { return nullptr; }

private:
    explicit PexInstance(const PexClassRecord& record) : record_(record) {}
    ~PexInstance() = default;

    const PexClassRecord& record_;
    std::vector<uint8_t> data_;
    uint32_t refs_ = 1;
};

// The host callback's string services: item index (0-based) of the named
// string list of the host's language resources, at most 259 characters,
// false when missing; and string n of "StdCategories" (n below 10001).
bool IWIGetIndString(const char* listName, int32_t index, std::string* out);
bool IWIGetStdCategory(int32_t n, std::string* out);

}  // namespace iw
