#pragma once
// The component runtime: allocators, the registry of typed dictionaries and
// its cache file, plug-in libraries with their class table and instances,
// and the session that finds, registers and creates plug-in classes.
//
// Everything here speaks the C interface of sdk/PexSdk.h, the one plug-in
// libraries are built against: objects are tables of functions with result
// codes, and nothing throws. The public operations are the Pex... functions
// at the end; the records before them are shared by the runtime's files and
// by its tests.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "Core/Mutant/sdk/PexSdk.h"
#include "platform/sys.h"

// --- Allocators

// The runtime allocator: forwards to a wrapped IPexCalloc or, without one,
// serves blocks from a pool of chunks. Blocks are 16-byte aligned; a block's
// header (a 32-bit size: positive free, negative used, 0 for a block taken
// from the system directly) is padded to 16 bytes.
struct PexAllocator {
    const IPexCallocVtbl* vtbl;
    uint32_t signature;  // 0xCA110C99
    uint32_t refs;
    uintptr_t handle;
    IPexCalloc* wrapped;
    struct PexChunk* chunks;
    int32_t* rover;      // a free block where the last split left a remainder
    uint8_t* roverEnd;   // the end of the rover's chunk
    struct PexChunk* roverChunk;
    uint32_t chunkSize;
    uint32_t threshold;
    uint64_t frees;  // pool blocks freed so far
    // One note per chunk, in the order the chunks were made: the largest
    // free block a walk of the whole chunk found, valid while no block has
    // been freed since (frees then still equals the count noted). Walks skip
    // chunks that cannot hold the request, reading these notes rather than
    // the chunks, so that a full pool costs no walk of its chunks.
    struct PexChunkNote* notes;
    uint32_t noteCount;
    uint32_t noteCapacity;
};
inline constexpr uint32_t kPexAllocatorSignature = 0xCA110C99u;
inline constexpr size_t kPexBlockHeader = 16;
inline constexpr size_t kPexChunkHeader = 32;
// Requests above this answer null.
inline constexpr size_t kPexMaxRequest = size_t(1) << 31;

// A runtime allocator (chunk size 0: 65536, threshold 0: 4096) with one
// reference; it adds its own reference to the wrapped allocator. Null when
// no memory is left.
PexAllocator* PexCallocCreate(uint32_t chunkSize, uint32_t threshold, IPexCalloc* wrapped, uintptr_t handle);
// Whether the address lies in one of the pool's chunks.
bool PexAllocatorOwns(const PexAllocator* allocator, const void* address);
// The number of chunks the pool holds.
size_t PexAllocatorChunkCount(const PexAllocator* allocator);

// The host's allocator: zero-filled blocks from the C heap, with one
// reference.
IPexCalloc* CIWCallocCreate();
// The number of CIWCalloc objects alive.
int32_t CIWCallocLiveCount();

// The table that replaces a runtime object's own before its memory goes:
// every slot answers PEX_E_DESTROYED.
const void* PexDestroyedTable();

// Host-side allocation through an IPexCalloc (null: the C heap): retries
// after the program's allocation-failure handler has had its chance.
void* PexHostAlloc(size_t size, IPexCalloc* allocator);
void PexHostFree(void* block, IPexCalloc* allocator);

// --- Names, dictionaries and lists

struct PexName {
    PexName* link;
    intptr_t value;
    uint16_t length;  // with the NUL
    char bytes[1];
};
inline constexpr int kPexNameBuckets = 71;
struct PexNameTable {
    PexName* buckets[kPexNameBuckets];
    PexAllocator* pool;
    PexName** index;  // value -> name, built on demand
    int32_t indexCount;
    int32_t count;
};
uint32_t PexNameHash(const char* name, size_t lengthWithNul);
PexNameTable* PexNameTableCreate();
void PexNameTableDestroy(PexNameTable* table);
// The interned name; null when longer than 260 bytes with its NUL (or no
// memory). A name already interned comes back as it is.
PexName* PexNameIntern(PexNameTable* table, const char* name);
// The record of an interned name or of a name equal to it; null when absent.
PexName* PexNameFind(PexNameTable* table, const char* name);
// The name whose value is the given one (the index array, built on demand).
PexName* PexNameByValue(PexNameTable* table, intptr_t value);
inline PexName* PexNameOf(const char* interned) {
    return reinterpret_cast<PexName*>(const_cast<char*>(interned) - offsetof(PexName, bytes));
}

struct PexDictEntry {
    const char* key;  // interned
    union {
        uint8_t bytes[8];
        void* block;
        IPexUnknown* object;
    } value;
    uint16_t size;
    uint8_t type;
    uint8_t use;
};
struct PexDict {
    const IPexDictionaryVtbl* vtbl;
    PexAllocator* allocator;
    PexDict* link;
    PexNameTable* names;
    uint32_t refs;
    uint16_t capacity;
    uint16_t count;
    PexDictEntry* entries;
};
// The size a type takes in memory; 0 for the types whose value gives it.
uint32_t PexTypeSize(uint8_t type);
// The size a type takes in the cache file (types 1 and 2: 4).
uint32_t PexTypeFileSize(uint8_t type);
PexDict* PexDictCreate(PexAllocator* allocator, PexNameTable* names, int32_t capacity);
inline IPexDictionary* AsDictionary(PexDict* d) { return reinterpret_cast<IPexDictionary*>(d); }
inline PexDict* AsDict(IPexDictionary* d) { return reinterpret_cast<PexDict*>(d); }
// An entry's value bytes (inline or in its block).
const void* PexDictValue(const PexDictEntry& entry);

struct PexList {
    const IPexListVtbl* vtbl;
    PexAllocator* allocator;
    uint32_t refs;
    PexDict* head;
};
PexList* PexListCreate(PexAllocator* allocator);
inline IPexList* AsIList(PexList* l) { return reinterpret_cast<IPexList*>(l); }

// --- The registry

struct PexCacheObj {
    const IPexCacheVtbl* vtbl;
    PexAllocator* allocator;
    IPexCallback* callback;
    PexNameTable* keys;
    uint32_t refs;
    PexList* root;
    // Full path -> file dictionary (not referenced); null while discarded.
    // Paths as they are: Linux paths are case-sensitive.
    std::unordered_map<std::string, PexDict*>* fileIndex;
    PexSession* session;
};
PexCacheObj* PexCacheCreate(PexAllocator* allocator, PexNameTable* keys, IPexCallback* callback);
inline IPexCache* AsICache(PexCacheObj* c) { return reinterpret_cast<IPexCache*>(c); }
// Empties a file dictionary (its class dictionaries' run-time values, their
// libraries detached, then every value).
void PexClearFileDictionary(PexDict* file);
// The list stored under a key as type 2; null when absent.
PexList* PexDictList(PexDict* dict, const char* key);
// The list under the key, made when missing; null when no memory.
PexList* PexDictListMake(PexDict* dict, const char* key);
// The folder walk: entries of a folder path ending in "/" (else the path
// itself), links followed, folders entered while depth lasts.
using PexWalkFn = PexResult (*)(const char* path, uint32_t timeLow, uint32_t timeHigh, int32_t osType,
                                uint64_t size, void* user);
PexResult PexEnumFolderFiles(const std::string& path, int32_t depth, PexWalkFn fn, void* user);

// The buffered file stream of the cache file.
class PexFileStream {
public:
    PexFileStream(std::string path, size_t bufferSize) : path_(std::move(path)), bufferSize_(bufferSize) {}
    ~PexFileStream();
    PexFileStream(const PexFileStream&) = delete;
    PexFileStream& operator=(const PexFileStream&) = delete;
    // Modes: 0 read, 1 read and write, 2 write.
    PexResult Open(int mode);
    PexResult Close();
    PexResult Read(void* buffer, size_t count);
    PexResult Write(const void* buffer, size_t count);
    PexResult GetPosition(int64_t* out);
    PexResult SetPosition(int64_t position);
    PexResult GetEnd(int64_t* out);
    PexResult Flush();

private:
    PexResult WriteOut();
    std::string path_;
    size_t bufferSize_;
    int fd_ = -1;
    uint8_t* readBuffer_ = nullptr;
    size_t readSize_ = 0, readAt_ = 0, readLength_ = 0;
    uint8_t* writeBuffer_ = nullptr;
    size_t writeSize_ = 0, writeLength_ = 0;
};

// --- Libraries, class table, instances

struct PexFileRecord {
    plat::DynLib module;
    bool inUse = false;
    std::string path;
};
struct PexLibrary {
    const IPexUnknownVtbl* vtbl;
    uintptr_t handle;
    PexSession* session;
    uint32_t refs;
    PexLibrary* next;
    PexFileRecord* file;
    PexDllGetClassObject getClassObject;
    PexDllGetInterface getInterface;
    PexDllGetClassForm getClassForm;
    PexDllCanUnloadNow canUnloadNow;
    PexDllGetClassInfo getClassInfo;
    int32_t locks;
    IPexDictionary* classDictionary;
    PexClassInfo* info;  // up to and with its zero record, from the runtime allocator
    size_t infoCount;    // records before the zero record
    uint32_t options;
    IPexLibraryHook* hook;
};
PexResult PexLibraryLoad(PexLibrary* library);
PexResult PexLibraryIsLoaded(PexLibrary* library);
PexResult PexLibraryUnload(PexLibrary* library);
PexResult PexLibraryCanUnloadNow(PexLibrary* library);
PexResult PexLibraryGetClassInfo(PexLibrary* library, IPexDictionary* classDictionary, const PexClassInfo** out,
                                 size_t* count);
PexResult PexLibrarySaveClassInfo(PexLibrary* library, IPexDictionary* classDictionary);
PexResult PexLibrarySetLoadOptions(PexLibrary* library, uint32_t bits);
// Loads the module without binding exports: its handle, 128 and 0.
PexResult PexLibraryModuleInfo(PexLibrary* library, void** module, int32_t* a, int32_t* b);
// 0, or PEX_E_NOFILE for a library without file.
PexResult PexLibraryReleaseModuleInfo(PexLibrary* library);
PexResult PexLibraryLock(PexLibrary* library);
PexResult PexLibraryUnlock(PexLibrary* library);
uint32_t PexLibraryRelease(PexLibrary* library);
uint32_t PexLibraryAddRef(PexLibrary* library);

inline constexpr int kPexClassBuckets = 1021;
struct PexClassEntry {
    PexClassEntry* next;
    const PexClassInfo* record;
    PexLibrary* library;
};
struct PexClassTable {
    PexClassEntry* buckets[kPexClassBuckets];
};
uint32_t PexClassBucket(const PexGuid& classId, const PexGuid& iid);
// The library and record serving (class id, interface id), the wildcard
// record standing in; false when none.
bool PexClassLookup(PexSession* session, const PexGuid& classId, const PexGuid& iid, PexLibrary** library,
                    const PexGuid** recordClassId);
// Calls fn(record, interface id, library, user) over buckets 0..1020.
using PexClassTableFn = PexResult (*)(const PexClassInfo* record, const PexGuid* iid, PexLibrary* library, void* user);
PexResult PexClassTableEnumerate(PexSession* session, PexClassTableFn fn, void* user);
// Creation through a library (the class table need not exist).
PexResult PexCreateThroughLibrary(PexSession* session, PexLibrary* library, const PexGuid* classId,
                                  const PexGuid* iid, void** out);

struct PexCallbackObj {
    const IPexCallbackVtbl* vtbl;
    PexSession* session;
    IPexUnknown* bound;
    uint32_t refs;
    uintptr_t handle;
};

struct PexSession {
    IPexHook* hook;
    int32_t hookVersion;
    PexFileRecord* hookLibrary;
    PexAllocator* allocator;
    PexCallbackObj* callback;
    PexCacheObj* cache;
    const PexGuid* appClass;
    PexClassTable* classTable;
    std::string* cachePath;
    PexNameTable* names;
    PexLibrary* libraries;
    uint32_t options;
    IPexProgressBox* progress;
    bool registered;
    bool cacheRead;
    bool open;
    bool hooksScanned;
};
// Makes a library record for a file and the index of the library in it
// (a hook may serve it), at the head of the session's list; the caller
// gets a reference of its own.
PexResult PexMakeFileLibrary(PexSession* session, const char* path, int32_t osType, int32_t index,
                             PexLibrary** out);
PexResult PexLoadHookLibrary(PexSession* session, const char* path);
// The registry scan and the per-class registration (IPexCache slots 18, 19).
PexResult PexScanFolders(PexSession* session);
PexResult PexCallRegister(PexSession* session, IPexDictionary* classDictionary, const PexGuid* classId);
IPexCallback* PexCallbackCreate(PexSession* session);

// --- The session

PexResult PexCreateSession(IPexCalloc* hostAllocator, const char* cachePath, const PexGuid* appClassId,
                           PexSession** out);
PexResult PexSessionOpen(PexSession* session);
PexResult PexAddSearchFolder(PexSession* session, const char* folder, int32_t depth);
PexResult PexSetAppClassCallbacks(PexSession* session, PexDllGetClassObject getClassObject,
                                  PexDllGetInterface getInterface, PexDllGetClassForm getClassForm,
                                  PexDllCanUnloadNow canUnloadNow, PexDllGetClassInfo getClassInfo);
using PexLibraryFn = PexResult (*)(IPexDictionary* classDictionary, void* user);
PexResult PexRegisterModlets(PexSession* session, PexLibraryFn perLibrary, void* user);
PexResult PexCreateInstance(PexSession* session, const PexGuid* classId, const PexGuid* iid, void** out);
IPexCache* PexGetCache(PexSession* session);
IPexCallback* PexGetCallback(PexSession* session);
void PexDestroySession(PexSession** session);

// The settings-folder path of the registry cache file.
std::string PexDefaultCachePath();
