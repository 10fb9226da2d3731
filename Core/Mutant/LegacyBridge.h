#pragma once
// Legacy plug-ins (".iwx" shared objects, sdk/PexLegacy.h) inside the
// component runtime. Five built-in classes of the host class table:
//
//   bridge context {ABB459BF-0005-358E-...}: GolemContext, the eight host
//       interfaces, the loaded libraries and the host function table;
//   register {AC53EB6D-...}: IPexRegister, which at every start loads every
//       ".iwx" file the registry met, hands each the table through
//       "IWXInitialize" and adds the interrogator's two entries;
//   interrogator {AC53F4C2-...}: after registration "IWXInterrogate", at the
//       host's stop "IWXTerminate", then every library unloaded;
//   item holder {AC527283-...}: the component face of an item a library
//       registered, calling its procedure with the item messages;
//   dialog procedure holder {ABB45A43-...}: IPexUiProc over a library's
//       dialog or gadget procedure.
//
// Every call from the host into a library saves the current context, makes
// the library's context current and fills its table again (a library that
// overwrote entries gets them back), and restores the saved one afterwards.
// Nothing here raises: failures are result codes, 0, null or false.
//
// Registry values of a legacy item: "_rt_GolemProc" and "_rt_GolemRefCon"
// (pointer-sized values, type 10, since they hold addresses), "_rt_GolemOwner"
// (type 2, the context) and "_rt_GolemProcType" (type 3, the kind bit).

#include <cstdint>
#include <span>

#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/sdk/PexLegacy.h"
#include "Core/Mutant/sdk/PexSdk.h"
#include "platform/sys.h"

namespace iw {

PEX_GUID(kCLSID_GolemContext, 0xABB459BF, 0x0005, 0x358E, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(kCLSID_GolemRegister, 0xAC53EB6D, 0x0001, 0x18CD, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(kCLSID_GolemInterrogator, 0xAC53F4C2, 0x0003, 0x4A06, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(kCLSID_GolemItemHolder, 0xAC527283, 0x0001, 0xC68E, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);
PEX_GUID(kCLSID_GolemUiHolder, 0xABB45A43, 0x0005, 0x5481, 0x00, 0x00, 0x08, 0x00, 0x07, 0x16, 0x0D, 0xC3);

// The eight host interfaces a context holds, in table order.
enum GolemInterface : int32_t {
    kGolemCallback = 0,  // IPexIwCallback
    kGolemFixMath,       // IPexIwFixMath
    kGolemMtx,           // IPexIwMtx
    kGolemEui,           // IPexEUI
    kGolemCPGraf,        // IPexCPGraf
    kGolemCPRes,         // IPexCPRes
    kGolemProgress,      // IPexProgressBox
    kGolemPrefs,         // IPexStdPrefs
    kGolemInterfaceCount
};

// A file the registry met whose name ends in ".iwx", and its module.
struct GolemFile {
    char* path = nullptr;  // from the context's allocator
    plat::DynLib module;
};
// One loaded legacy library: the record handed to the library itself.
struct GolemLibrary {
    GolemLibrary* next = nullptr;
    void* privateData = nullptr;  // from the context's allocator, zero-filled
    GolemFile* file = nullptr;
};

struct GolemContext {
    void* interfaces[kGolemInterfaceCount] = {};  // counted
    IPexCache* cache = nullptr;                   // not counted, set by registration
    IPexDictionary* classDictionary = nullptr;    // not counted
    GolemLibrary* libraries = nullptr;            // the newest first
    IwxHostTable table{};
    PexInstanceHeader* instance = nullptr;        // the context's own instance
};

// The context the table's entries use (null outside calls into libraries).
GolemContext* CurrentGolemContext();

// Makes the context current for the scope and fills its table again; the
// previous one comes back at the end.
class GolemContextScope {
public:
    explicit GolemContextScope(GolemContext* context);
    ~GolemContextScope();
    GolemContextScope(const GolemContextScope&) = delete;
    GolemContextScope& operator=(const GolemContextScope&) = delete;

private:
    GolemContext* saved_;
};

// Fills every entry of the context's table (GolemEnterContext's filling).
void FillGolemTable(GolemContext* context);

// The kind bit of an item interface id, 0 for any other.
int32_t GolemKindOfInterface(const PexGuid* iid);
// The entry's "_rt_GolemProcType", 0 without one.
int32_t GolemGetProcType(IPexDictionary* entry);
// Adds an item holder's registry entry for the current context: null when
// the context has no registry, or when the addition or a value fails.
IPexDictionary* RegisterGolemItem(const PexGuid& iid, void* procedure, intptr_t refCon);

// The host function table's own entries (Core/Mutant/LegacyTable.cpp).
intptr_t GolemRegisterItems(intptr_t kinds, intptr_t procedure, intptr_t refCon);
intptr_t GolemNthItem(intptr_t n, intptr_t kindsOut);
intptr_t GolemSendItemMessage(intptr_t entry, intptr_t message, intptr_t argument);

// The host class table's records of the five classes.
std::span<const HostInterfaceRecord> GolemContextInterfaces();
std::span<const HostInterfaceRecord> GolemRegisterInterfaces();
std::span<const HostInterfaceRecord> GolemInterrogatorInterfaces();
std::span<const HostInterfaceRecord> GolemItemHolderInterfaces();
std::span<const HostInterfaceRecord> GolemUiHolderInterfaces();
uint32_t GolemContextInstanceSize();
uint32_t GolemInterrogatorInstanceSize();
uint32_t GolemItemHolderInstanceSize();
uint32_t GolemUiHolderInstanceSize();
PexResult GolemContextInit(PexInstanceHeader* instance);
void GolemContextDestroy(PexInstanceHeader* instance);
PexResult GolemInterrogatorInit(PexInstanceHeader* instance);
PexResult GolemItemHolderInit(PexInstanceHeader* instance);
PexResult GolemUiHolderInit(PexInstanceHeader* instance);
void GolemInterrogatorDestroy(PexInstanceHeader* instance);
void GolemUiHolderDestroy(PexInstanceHeader* instance);
void GolemPlainDestroy(PexInstanceHeader* instance);

// A context whose eight interfaces are the given objects (each AddRef'ed),
// for the table's tests; DestroyGolemContextForTesting releases them.
GolemContext* MakeGolemContextForTesting(void* const (&interfaces)[kGolemInterfaceCount]);
void DestroyGolemContextForTesting(GolemContext* context);

}  // namespace iw
