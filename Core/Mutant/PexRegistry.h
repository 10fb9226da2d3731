#pragma once
// What the program's built-in component classes share on top of the
// runtime (PexRuntime.h): the result codes and value types under the
// program's names, the registry-entry helpers of the built-in classes, the
// host allocator with its count of live interface objects, and the host
// callback's string services.

#include <cstddef>
#include <cstdint>
#include <string>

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

// The ids of sdk/PexSdk.h (PexIID_...) as constants of the program.
inline constexpr PexGuid kIID_IPexUnknown{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr PexGuid kIID_IPexRegister{0xAC3E7803, 0x0002, 0x8FE5, {0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr PexGuid kIID_IPexIwMenuItem{0xAC50DE18, 0x0004, 0x4B7E, {0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr PexGuid kIID_IPexIwButtonItem{0xAC50DE18, 0x0004, 0x4B80, {0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr PexGuid kIID_IPexInitFromDict{0xAC416431, 0x000D, 0x7D16, {0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};
inline constexpr PexGuid kIID_IPexIwMonitorItem{0xAC50DE19, 0x0004, 0x4B86, {0, 0, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3}};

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

// The interfaces themselves are the C tables of sdk/PexSdk.h
// (IPexUnknown, IPexDictionary, IPexCache, IPexRegister, IPexInitFromDict,
// IPexIwMenuItem, IPexIwButtonItem, IPexIwMonitorItem), the ones plug-in
// libraries are built against; the built-in classes use them unchanged.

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

// The host callback's string services: item index (0-based) of the named
// string list of the host's language resources, at most 259 characters,
// false when missing; and string n of "StdCategories" (n below 10001).
bool IWIGetIndString(const char* listName, int32_t index, std::string* out);
bool IWIGetStdCategory(int32_t n, std::string* out);

}  // namespace iw
