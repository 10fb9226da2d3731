#pragma once
// The main program's built-in component classes, offered to the runtime as
// the classes of one library: the host class table, the five entry
// functions handed to PexSetAppClassCallbacks, and the interface objects
// those classes make.
//
// An interface object holds its table, the instance that owns it and an
// atomic count. Creating one takes two holds on the owner (one for the
// object's lifetime, one for the creator's reference) and counts one more
// live host object; every AddRef holds the owner once more, every Release
// lets one hold go, and the last Release frees the object through the
// owner's allocator and counts it gone. While any host object is alive the
// host refuses to be unloaded (PEX_E_CANNOTUNLOAD).
//
// The application class {AB95FC7D-...} offers its fifteen interfaces; the
// debug menu class {AB95FC98-...} its three. Slots whose services are not
// part of the program yet answer their failure value and write "<name>: not
// available" to the debug sink (CallbackTables.h). No slot lets an
// exception out.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Core/Mutant/PexRuntime.h"

namespace iw {

// The interface object. The progress display's fields follow the three
// shared ones; other interfaces leave them zero.
struct HostInterfaceObject {
    const void* vtbl;
    PexInstanceHeader* owner;
    int32_t refs;  // changed atomically
    int32_t current;
    int32_t total;
    uint8_t cancelled;
    uint8_t active;
};

using HostCreateFn = PexResult (*)(PexInstanceHeader* owner, void** out);

// Allocates an object with the table through the owner's allocator: 0, or
// PEX_E_OUTOFMEMORY with a null out, no hold taken and the live count
// unchanged.
PexResult HostCreateInterface(PexInstanceHeader* owner, const void* vtbl, void** out);
// The release slot of such an object: the last reference frees it and
// lowers the live count.
uint32_t HostInterfaceRelease(void* self);

struct HostInterfaceRecord {
    const PexGuid* iid;
    HostCreateFn create;
    const char* name;
};
struct HostClassRecord {
    const PexGuid* classId;
    uint32_t instanceSize;  // with the runtime's header
    PexConstructor constructor;
    PexDestructor destructor;
    std::span<const HostInterfaceRecord> interfaces;
};
std::span<const HostClassRecord> HostClassRecords();

// The walk over the table (or only the filtered class): the class function
// per class, then the interface function per interface; a non-zero answer
// ends the walk and is returned.
using HostClassFn = PexResult (*)(const PexGuid* classId, int32_t version, uint32_t instanceSize,
                                  PexConstructor constructor, PexDestructor destructor, void* user);
using HostInterfaceFn = PexResult (*)(const PexGuid* classId, int32_t version, const PexGuid* iid,
                                      int32_t interfaceVersion, HostCreateFn create, void* user);
PexResult HostClassTable(const PexGuid* classFilter, HostClassFn classFn, HostInterfaceFn interfaceFn, void* user);

// The five entry functions of the main program's library.
PexResult HostGetClassObject(const PexGuid* classId, const PexGuid* iid, void** out);
PexResult HostGetInterface(PexInstanceHeader* instance, const PexGuid* classId, const PexGuid* iid, void** out);
PexResult HostGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                           PexDestructor* destructor);
PexResult HostCanUnloadNow();
PexResult HostGetClassInfo(IPexCalloc* allocator, PexClassInfo** out);

// The main callback interface's table (the one every callback object of the
// application class carries).
const IPexIwCallbackVtbl* HostCallbackTable();
// The block operations of IPexHandle; they do not use their object, so the
// host's own code calls them through a bare object of this table.
const IPexHandleVtbl* HostHandleTable();

// Makes every guarded slot raise a host error inside (tests of the guard).
void SetHostSlotsThrowForTesting(bool on);

// The fixed-point square root the maths interface offers: the root of the
// magnitude (a negative argument gives the root of its absolute value).
int32_t FixMathSqrtValue(int32_t a);
// A preference rectangle fitted to a screen of the size: moved right (down)
// so that left (top) is 0 when negative, then centred when it still does
// not fit.
PexRect32 FitRectToScreen(PexRect32 rect, int32_t screenWidth, int32_t screenHeight);
inline PexRect32 CbkClampToScreen(PexRect32 rect, int32_t screenWidth, int32_t screenHeight) {
    return FitRectToScreen(rect, screenWidth, screenHeight);
}

// The feedback path a plug-in tool draws while it tracks, set by the tool
// (Part of the plug-in tool's work) and cleared at the end of tracking.
class TrackingEnv {
public:
    virtual ~TrackingEnv() = default;
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    virtual void LineTo(int32_t x, int32_t y) = 0;
    virtual void CurveTo(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) = 0;
    virtual void ClosePath() = 0;
    virtual void StrokePath() = 0;
    // Ends the path; the paint is not applied.
    virtual void NewPath(void* paint) = 0;
};
// Keeps the environment (not owned: the tool keeps it alive until it clears
// it) and clears the dirty mark.
void SetTrackingEnv(TrackingEnv* env);
void ClearTrackingEnv();
TrackingEnv* GetTrackingEnv();
bool TrackingDirty();

// The touched-element set: elements a plug-in changed since the last update,
// each once, in chunks of up to 4001 (a chunk is closed once it holds more
// than 4000).
inline constexpr size_t kTouchedChunkLimit = 4000;
void NoteTouchedElement(const void* element);
bool IsTouchedElement(const void* element);
size_t TouchedChunkCount();
size_t TouchedElementCount();
void ReleaseTouchedSet();

// Ends a plug-in tracking session: the touched set goes, and an environment
// still set is reported on the debug sink ("TKEndTrack() expected after
// TKBeginTrack().") and dropped.
void TKEndTrack();

}  // namespace iw
