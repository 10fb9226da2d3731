// The host function table of legacy plug-ins: 437 entries, most forwarding
// their arguments unchanged to one slot of one of the context's eight host
// interfaces, the rest the bridge's own (library services, items, dialog
// procedure wrappers) and three that adapt a legacy library's callbacks.
//
// ABI: every entry takes pointer-sized arguments and answers a pointer-sized
// value. A forwarder passes ten arguments on, however many the slot reads
// (integer and pointer arguments only, which the generator of
// LegacySlotKinds.inc checks; on the x86-64 System V convention a callee
// reads the ones it declares and the caller removes the rest), and widens
// the slot's 32-bit answer by its type.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "Core/Mutant/EnableList.h"
#include "Core/Mutant/LegacyBridge.h"
#include "Core/Mutant/PexRuntime.h"
#include "Core/Mutant/sdk/PexCPGraf.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Mutant/sdk/PexUiProc.h"
#include "Core/Resources/AppResources.h"
#include "platform/sys.h"

namespace iw {

namespace golem_table_detail {

#include "Core/Mutant/LegacySlotKinds.inc"

using A = intptr_t;

// The target of one table entry, worked out by RouteOf from kRanges. Forward holds it as a
// compile-time constant, so at run time a call has to look up only the interface pointer.
struct Route {
    int8_t iface;  // GolemInterface, -1 for the bridge's own entries
    int16_t slot;
};
// A run of consecutive entries that lead to consecutive slots. Both ends are included, slot
// belongs to first, and each later entry takes the next slot.
struct Range {
    int16_t first, last;
    int8_t iface;
    int16_t slot;
};
constexpr int8_t kCb = kGolemCallback, kFix = kGolemFixMath, kMtx = kGolemMtx, kEui = kGolemEui,
                 kGraf = kGolemCPGraf, kRes = kGolemCPRes, kProg = kGolemProgress, kPrefs = kGolemPrefs;
// Entries first..last forward to slots slot.. of the interface.
constexpr Range kRanges[] = {
    {13, 13, kCb, 6},       {15, 23, kCb, 10},      {24, 33, kPrefs, 3},    {34, 95, kCb, 19},
    {97, 131, kCb, 82},     {133, 186, kCb, 118},   {187, 196, kFix, 3},    {197, 199, kCb, 172},
    {200, 200, kProg, 7},   {201, 201, kProg, 6},   {202, 202, kProg, 5},   {203, 207, kCb, 175},
    {208, 217, kMtx, 3},    {218, 248, kCb, 180},   {249, 250, kEui, 3},    {252, 272, kEui, 6},
    {275, 286, kEui, 29},   {287, 294, kCb, 211},   {295, 298, kGraf, 3},   {299, 333, kGraf, 9},
    {334, 357, kGraf, 45},  {358, 358, kRes, 7},    {359, 360, kGraf, 7},   {361, 361, kEui, 43},
    {362, 384, kCb, 219},   {386, 412, kCb, 243},   {413, 414, kEui, 41},   {415, 417, kCb, 270},
    {418, 419, kCb, 276},   {420, 420, kCb, 279},   {421, 421, kCb, 278},   {422, 422, kCb, 280},
    {423, 424, kCb, 273},   {425, 430, kCb, 282},   {431, 434, kCb, 290},   {435, 436, kCb, 288},
};

// Scans the ranges in order and takes the first that holds the entry, then adds the entry's
// distance from the range's start to the slot. Entry 100 falls in {97, 131, kCb, 82}, so it goes
// to callback slot 82 + (100 - 97) = 85.
constexpr Route RouteOf(int e) {
    for (const Range& r : kRanges)
        if (e >= r.first && e <= r.last)
            return {r.iface, int16_t(r.slot + (e - r.first))};
    // Numbers in no range, such as 96, 132 and 385, get interface -1, which turns their Forward
    // into a stub that answers 0.
    return {-1, 0};
}

// The answer kind that CallSlot switches on: the low two bits are 0 for no answer, 1 for signed
// 32-bit, 2 for unsigned 32-bit and 3 for pointer-sized, and bit 4 marks a variable argument list.
// The callers use the result as a template argument, so a slot past the end of its kind table
// stops the build instead of reading beyond it.
constexpr uint8_t KindOf(int iface, int slot) {
    switch (iface) {
        case kGolemCallback: return kLegacySlotKinds_IPexIwCallback[slot];
        case kGolemFixMath: return kLegacySlotKinds_IPexIwFixMath[slot];
        case kGolemMtx: return kLegacySlotKinds_IPexIwMtx[slot];
        case kGolemEui: return kLegacySlotKinds_IPexEUI[slot];
        case kGolemCPGraf: return kLegacySlotKinds_IPexCPGraf[slot];
        case kGolemCPRes: return kLegacySlotKinds_IPexCPRes[slot];
        case kGolemProgress: return kLegacySlotKinds_IPexProgressBox[slot];
        case kGolemPrefs: return kLegacySlotKinds_IPexStdPrefs[slot];
        default: return 0;
    }
}

// The slot's function in the object's table.
void* SlotOf(void* object, int slot) {
    // The object's first word points to its function table, so the slot number counts from the
    // start of that table and not from the interface's first own method.
    return (*static_cast<void* const* const*>(object))[slot];
}

// Calls a slot with pointer-sized arguments and widens its answer by kind.
template <uint8_t Kind, typename... Args>
A CallSlot(void* self, int slot, Args... args) {
    void* fn = SlotOf(self, slot);
    if constexpr ((Kind & 4) != 0) {
        // A variable argument list after the named ones: called as such, so
        // that the callee finds its arguments where it looks for them.
        const A r = reinterpret_cast<A (*)(void*, ...)>(fn)(self, args...);
        // The variadic call is typed as answering a whole pointer, but a 32-bit answer leaves the
        // upper half of the register undefined. Kinds 1 and 2 therefore keep the low half only and
        // widen that: a low half of 0xFFFFFFFF becomes -1 for kind 1 and 4294967295 for kind 2.
        if constexpr ((Kind & 3) == 0)
            return 0;
        else if constexpr ((Kind & 3) == 1)
            return A(int32_t(r));
        else if constexpr ((Kind & 3) == 2)
            return A(uint32_t(r));
        else
            return r;
    } else if constexpr (Kind == 0) {
        reinterpret_cast<void (*)(void*, Args...)>(fn)(self, args...);
        // A slot without an answer leaves whatever it likes in the result register, so the caller
        // gets a fixed 0.
        return 0;
    } else if constexpr (Kind == 1) {
        // Sign-extends, so that a negative 32-bit result code is still negative as a pointer-sized
        // value.
        return A(reinterpret_cast<int32_t (*)(void*, Args...)>(fn)(self, args...));
    } else if constexpr (Kind == 2) {
        return A(reinterpret_cast<uint32_t (*)(void*, Args...)>(fn)(self, args...));
    } else {
        return reinterpret_cast<A (*)(void*, Args...)>(fn)(self, args...);
    }
}

// Looks the interface up anew at each call, since the current context can differ between calls.
// Null means no context, a number out of range or an interface the context does not have; callers
// then answer 0. No reference is added, so the result must not be released.
void* Interface(int iface) {
    GolemContext* c = CurrentGolemContext();
    return c && iface >= 0 && iface < kGolemInterfaceCount ? c->interfaces[iface] : nullptr;
}

// One function is instantiated per entry number, because a legacy table entry is a bare function
// pointer with no room to say which entry it is. Route and answer kind are settled at compile time
// from E.
template <int E>
A Forward(A a0, A a1, A a2, A a3, A a4, A a5, A a6, A a7, A a8, A a9) {
    constexpr Route r = RouteOf(E);
    // MakeTable instantiates this for the bridge's own numbers too. They have no slot to call, so
    // the branch is dropped for them and Table() can write the real function over the stub.
    if constexpr (r.iface < 0) {
        return 0;
    } else {
        void* self = Interface(r.iface);
        if (!self)
            return 0;
        return CallSlot<KindOf(r.iface, r.slot)>(self, r.slot, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    }
}

// --- Callback adapters: the record of the legacy functions and their
// reference value lives for the forwarded call only.

struct ForAllRecord {
    // The slot hands its callbacks a single reference value. The address of this record travels in
    // that place, so the adapters can find both the legacy function and the reference value that
    // function expects.
    A f1, f2, f3, f4, refCon;
};
using Fn2 = A (*)(A, A);
using Fn4 = A (*)(A, A, A, A);
using Fn1 = A (*)(A);
// Each adapter receives the record as its last argument, picks its own function from it and passes
// the legacy reference value on in the record's place. The other arguments go through unchanged.
A Adapter1(A x, ForAllRecord* r) { return reinterpret_cast<Fn2>(r->f1)(x, r->refCon); }
A Adapter2(A x, ForAllRecord* r) { return reinterpret_cast<Fn2>(r->f2)(x, r->refCon); }
A Adapter3(A p, A q, A s, ForAllRecord* r) { return reinterpret_cast<Fn4>(r->f3)(p, q, s, r->refCon); }
A Adapter4(ForAllRecord* r) { return reinterpret_cast<Fn1>(r->f4)(r->refCon); }

template <int Slot>
A ForAll(A a, A b, A refCon, A f1, A f2, A f3, A f4) {
    void* self = Interface(kGolemCallback);
    if (!self)
        return 0;
    // The order of the initialisers must follow the member order f1, f2, f3, f4, refCon. All
    // members have the same type, so the compiler would not notice a swap.
    ForAllRecord record{f1, f2, f3, f4, refCon};
    return CallSlot<KindOf(kGolemCallback, Slot)>(self, Slot, a, b, reinterpret_cast<A>(&record),
                                                  reinterpret_cast<A>(&Adapter1), reinterpret_cast<A>(&Adapter2),
                                                  reinterpret_cast<A>(&Adapter3), reinterpret_cast<A>(&Adapter4));
}

// The same scheme as ForAllRecord for a single callback that takes four arguments before its
// reference value.
struct TiffRecord {
    A f, refCon;
};
using Fn5 = A (*)(A, A, A, A, A);
A TiffAdapter(A p, A q, A r, A s, TiffRecord* record) {
    return reinterpret_cast<Fn5>(record->f)(p, q, r, s, record->refCon);
}
A SetTiff(A a, A f, A refCon) {
    void* self = Interface(kGolemCallback);
    if (!self)
        return 0;
    TiffRecord record{f, refCon};
    // The kind lookup and the call name slot 242 separately and must agree, or the answer would be
    // widened by another slot's type.
    return CallSlot<KindOf(kGolemCallback, 242)>(self, 242, a, reinterpret_cast<A>(&TiffAdapter),
                                                 reinterpret_cast<A>(&record));
}

// --- The bridge's own entries

GolemLibrary* Lib(A library) {
    return reinterpret_cast<GolemLibrary*>(library);
}
IPexDictionary* Entry(A entry) {
    return reinterpret_cast<IPexDictionary*>(entry);
}
// Gives the address of the module object inside the library's file record, not a copy, so it is
// good only while that record lives. A library without a file yields 0.
A Module(GolemLibrary* library) {
    return library && library->file ? reinterpret_cast<A>(&library->file->module) : 0;
}

// Looks a symbol up by name in the library's open module. The third argument is accepted and
// ignored; a missing library, file or name, or a module that is not open, gives 0.
A GetEntryPoint(A library, A name, A) {
    GolemLibrary* l = Lib(library);
    if (!l || !l->file || !name || !l->file->module.isOpen())
        return 0;
    return reinterpret_cast<A>(l->file->module.symbol(reinterpret_cast<const char*>(name)));
}
A NthLibrary(A n) {
    GolemContext* c = CurrentGolemContext();
    GolemLibrary* l = c ? c->libraries : nullptr;
    for (; l && n > 0; --n)
        l = l->next;
    // Counting starts at 0, and an n past the end leaves l null. A negative n skips the loop with
    // l still at the first library, so it has to be turned into 0 here.
    return n < 0 ? 0 : reinterpret_cast<A>(l);
}
// Replaces the library's private block without carrying its contents over: the old block is freed
// first and the new one starts as zeros. Going from 16 to 40 bytes gives 40 zero bytes, and a size
// of 0 or less just frees.
A ReallocPrivate(A library, A size) {
    GolemContext* c = CurrentGolemContext();
    GolemLibrary* l = Lib(library);
    IPexCalloc* allocator = c && c->instance ? c->instance->allocator : nullptr;
    if (!l || !allocator)
        return 0;
    // The pointer is cleared before the block is freed, so the library record does not point at
    // freed memory if the function leaves early below.
    if (l->privateData)
        PexHostFree(std::exchange(l->privateData, nullptr), allocator);
    if (size <= 0)
        return 0;
    void* block = PexHostAlloc(size_t(size), allocator);
    if (block)
        std::memset(block, 0, size_t(size));
    // Stored even when the allocation failed: the library then has no private block, and the
    // answer is 0.
    l->privateData = block;
    return reinterpret_cast<A>(block);
}
A GetModule(A library) {
    return Module(Lib(library));
}
A NoOperation() {
    return 0;
}
// Legacy code names a library where the callback slot expects a module, so the first argument is
// translated and the rest passed on. A library without a file still reaches the slot, with module
// 0.
A GetIndString(A library, A a, A b, A c) {
    void* self = Interface(kGolemCallback);
    return self ? CallSlot<KindOf(kGolemCallback, 8)>(self, 8, Module(Lib(library)), a, b, c) : 0;
}
A LoadCursor(A library, A a) {
    void* self = Interface(kGolemCallback);
    return self ? CallSlot<KindOf(kGolemCallback, 9)>(self, 9, Module(Lib(library)), a) : 0;
}

// The registry of the current context, with a reference for the caller.
IPexCache* Cache() {
    GolemContext* c = CurrentGolemContext();
    if (!c)
        return nullptr;
    // The instance's own callback is asked first, and the context's stored registry is the
    // fallback. The fallback adds a reference because callers release the result whichever path it
    // came from.
    if (c->instance && c->instance->callback) {
        IPexCallback* cb = c->instance->callback;
        return cb->vtbl->GetCache(cb);
    }
    if (c->cache)
        c->cache->vtbl->AddRef(c->cache);
    return c->cache;
}
// The entry's object for its own interface, or null.
IPexUnknown* Instantiate(IPexDictionary* entry) {
    IPexCache* cache = Cache();
    // The registry may have been obtained although the entry is null, so its reference must be
    // given back on this way out as well.
    if (!cache || !entry) {
        if (cache)
            cache->vtbl->Release(cache);
        return nullptr;
    }
    void* made = nullptr;
    const PexResult r = cache->vtbl->CreateFromEntry(cache, entry, nullptr, &made);
    cache->vtbl->Release(cache);
    // The out pointer counts only when the call succeeded. The caller owns the object and has to
    // release it.
    return r == 0 ? static_cast<IPexUnknown*>(made) : nullptr;
}

// Shared by adding and removing, which differ only in the slot. The entry must be of the monitor
// kind; its object is created for this one call, passed with the name, and released again.
A Notifier(A entry, A name, int slot) {
    if (!(GolemGetProcType(Entry(entry)) & IWX_KIND_MONITOR))
        return 0;
    void* self = Interface(kGolemCallback);
    IPexUnknown* item = self ? Instantiate(Entry(entry)) : nullptr;
    if (!item)
        return 0;
    // The slot is a run-time value here, so its kind cannot be looked up at compile time. Kind 1
    // is fixed instead, which binds slots 3 and 4 to a signed 32-bit answer.
    const A r = CallSlot<1>(self, slot, reinterpret_cast<A>(item), name);
    item->vtbl->Release(item);
    return r;
}
A AddNotifier(A entry, A name) {
    return Notifier(entry, name, 3);
}
A RemoveNotifier(A entry, A name) {
    return Notifier(entry, name, 4);
}
A ToolSetCursor(A entry, A cursor) {
    const int32_t kinds = GolemGetProcType(Entry(entry));
    // An entry that is not a tool gets its own kind bits back instead of 0, and the slot is not
    // called. SetActiveTool does the same.
    if (!(kinds & IWX_KIND_TOOL))
        return kinds;
    void* self = Interface(kGolemCallback);
    return self ? CallSlot<KindOf(kGolemCallback, 5)>(self, 5, entry, cursor) : 0;
}
A SetActiveTool(A entry) {
    const int32_t kinds = GolemGetProcType(Entry(entry));
    if (!(kinds & IWX_KIND_TOOL))
        return kinds;
    void* self = Interface(kGolemCallback);
    return self ? CallSlot<KindOf(kGolemCallback, 7)>(self, 7, entry) : 0;
}

// A dialog procedure holder over the procedure, or null.
IPexUiProc* WrapUiProc(A procedure) {
    GolemContext* c = CurrentGolemContext();
    if (!c || !c->instance || !c->instance->callback)
        return nullptr;
    IPexCallback* cb = c->instance->callback;
    void* made = nullptr;
    if (cb->vtbl->CreateInstance(cb, &kCLSID_GolemUiHolder, &PexIID_IPexUiProc, &made) != 0 || !made)
        return nullptr;
    auto* wrapper = static_cast<IPexUiProc*>(made);
    // Init receives this through an untyped pointer, so the holder relies on the member order:
    // procedure first, then context. The record is a local and ends with this function.
    struct {
        void* procedure;
        IPexUnknown* context;
    } record{reinterpret_cast<void*>(procedure), reinterpret_cast<IPexUnknown*>(c->instance)};
    (void)wrapper->vtbl->Init(wrapper, &record);
    return wrapper;
}
// The answer's kind is that of slot 5 whatever slot is passed. RegisterGadget passes 5; a new
// caller with another slot needs one of the same kind.
A Wrapped(int slot, A first, A procedure) {
    void* self = Interface(kGolemEui);
    IPexUiProc* wrapper = self ? WrapUiProc(procedure) : nullptr;
    if (!wrapper)
        return 0;
    const A r = CallSlot<KindOf(kGolemEui, 5)>(self, slot, first, reinterpret_cast<A>(wrapper));
    // Gives back the reference from WrapUiProc. From here the holder lives on only if something
    // else holds a reference to it.
    wrapper->vtbl->Release(wrapper);
    return r;
}
A RegisterGadget(A name, A procedure) {
    (void)Wrapped(5, name, procedure);
    // The slot's answer is dropped, so the plug-in sees 0 whether or not the registration took
    // place.
    return 0;
}
A SetItemProc(A item, A procedure) {
    void* self = Interface(kGolemEui);
    IPexUiProc* wrapper = self ? WrapUiProc(procedure) : nullptr;
    if (!wrapper)
        return 0;
    const A r = CallSlot<KindOf(kGolemEui, 27)>(self, 27, item, reinterpret_cast<A>(wrapper));
    wrapper->vtbl->Release(wrapper);
    return r;
}
// Builds a holder of its own for the procedure, just as SetItemProc does, and passes it to slot
// 28. Unlike SetItemProc it answers 0 whatever the slot said.
A ClearItemProc(A item, A procedure) {
    void* self = Interface(kGolemEui);
    IPexUiProc* wrapper = self ? WrapUiProc(procedure) : nullptr;
    if (!wrapper)
        return 0;
    (void)CallSlot<KindOf(kGolemEui, 28)>(self, 28, item, reinterpret_cast<A>(wrapper));
    wrapper->vtbl->Release(wrapper);
    return 0;
}

// The bridge's functions differ in their parameter lists, while the table has one entry type. The
// cast only stores the address; the plug-in has to call the entry with the arguments of the real
// function.
template <auto F>
IwxEntry AsEntry() {
    return reinterpret_cast<IwxEntry>(F);
}

// Expands to Forward<0>, Forward<1> and so on, so that an entry's position in the array is its
// number.
template <size_t... E>
std::array<IwxEntry, IWX_TABLE_ENTRIES> MakeTable(std::index_sequence<E...>) {
    return {reinterpret_cast<IwxEntry>(&Forward<int(E)>)...};
}

const std::array<IwxEntry, IWX_TABLE_ENTRIES>& Table() {
    // Built once, at the first call, and shared by all contexts. The functions find their context
    // when they are called, so nothing in the table depends on one.
    static const std::array<IwxEntry, IWX_TABLE_ENTRIES> table = [] {
        // The forwarders fill the whole array first and the bridge's own functions then replace
        // single entries. In the other order they would be overwritten.
        auto t = MakeTable(std::make_index_sequence<IWX_TABLE_ENTRIES>());
        t[IWX_GET_ENTRY_POINT] = AsEntry<&GetEntryPoint>();
        t[IWX_NTH_LIBRARY] = AsEntry<&NthLibrary>();
        t[IWX_REALLOC_PRIVATE] = AsEntry<&ReallocPrivate>();
        t[IWX_GET_MODULE] = AsEntry<&GetModule>();
        t[IWX_NO_OPERATION] = AsEntry<&NoOperation>();
        t[IWX_GET_IND_STRING] = AsEntry<&GetIndString>();
        t[IWX_LOAD_CURSOR] = AsEntry<&LoadCursor>();
        t[IWX_REGISTER_ITEMS] = AsEntry<&GolemRegisterItems>();
        t[IWX_NTH_ITEM] = AsEntry<&GolemNthItem>();
        t[IWX_SEND_ITEM_MESSAGE] = AsEntry<&GolemSendItemMessage>();
        t[IWX_ADD_NOTIFIER] = AsEntry<&AddNotifier>();
        t[IWX_REMOVE_NOTIFIER] = AsEntry<&RemoveNotifier>();
        t[IWX_TOOL_SET_CURSOR] = AsEntry<&ToolSetCursor>();
        t[IWX_SET_ACTIVE_TOOL] = AsEntry<&SetActiveTool>();
        // The adapted entries fill the gaps in kRanges. Entry 95 goes to slot 19 + 61 = 80 and
        // entry 97 to slot 82, so 96 takes slot 81. In the same way 132 takes 117, and 385 takes
        // 242.
        t[96] = AsEntry<&ForAll<81>>();
        t[132] = AsEntry<&ForAll<117>>();
        t[IWX_REGISTER_GADGET] = AsEntry<&RegisterGadget>();
        t[IWX_SET_ITEM_PROC] = AsEntry<&SetItemProc>();
        t[IWX_CLEAR_ITEM_PROC] = AsEntry<&ClearItemProc>();
        t[385] = AsEntry<&SetTiff>();
        return t;
    }();
    return table;
}

// --- Items

// Asks the procedure for a text into a buffer of its own size; the last
// byte is forced to 0 so that a text without its terminator ends there.
std::string ItemText(A procedure, A refCon, int32_t message) {
    char buffer[IWX_TEXT_BUFFER] = {};
    if (reinterpret_cast<IwxItemProc>(procedure)(message, reinterpret_cast<A>(buffer), refCon) == 0)
        return {};
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}
// The terminator is stored with the text, so "Blur" is put as 5 bytes.
bool PutText(IPexDictionary* entry, const char* key, const std::string& text) {
    return entry->vtbl->Put(entry, PEX_TYPE_STRING, text.c_str(), uint32_t(text.size() + 1), key) == 0;
}

// The item kind each message is for (messages 1 to 32).
constexpr int32_t kMessageKinds[33] = {
    0,
    IWX_KIND_MENU,    IWX_KIND_MENU,    IWX_KIND_MENU,    IWX_KIND_MENU,    // 1-4
    IWX_KIND_BUTTON,  IWX_KIND_BUTTON,  IWX_KIND_BUTTON,  IWX_KIND_BUTTON,  // 5-8
    IWX_KIND_TOOL,    IWX_KIND_TOOL,    IWX_KIND_TOOL,    IWX_KIND_TOOL,    // 9-12
    IWX_KIND_TOOL,    IWX_KIND_TOOL,    IWX_KIND_TOOL,    IWX_KIND_TOOL,    // 13-16
    IWX_KIND_READER,  IWX_KIND_READER,  IWX_KIND_READER,  IWX_KIND_READER,  // 17-20
    IWX_KIND_READER,  IWX_KIND_READER,                                      // 21-22
    IWX_KIND_WRITER,  IWX_KIND_WRITER,  IWX_KIND_WRITER,  IWX_KIND_WRITER,  // 23-26
    IWX_KIND_WRITER,  IWX_KIND_WRITER,                                      // 27-28
    IWX_KIND_MONITOR,                                                       // 29
    IWX_KIND_MENU,    IWX_KIND_BUTTON,  IWX_KIND_TOOL,                      // 30-32
};
// The item slot a message calls (0: a text message), and whether it takes
// the argument.
struct MessageSlot {
    int8_t slot;
    bool argument;
};
// Indexed by message number, with index 0 a filler because messages start at 1. Slots do not
// simply follow the messages: reader message 21 calls slot 8 and 22 calls slot 7. The invoking
// messages 1, 2, 5 and 6 are marked as taking no argument because GolemSendItemMessage passes a
// flag of its own.
constexpr MessageSlot kMessageSlots[33] = {
    {0, false},
    {3, false}, {3, false}, {0, false}, {0, false},                  // menu: 1, 2 invoke, 3, 4 texts
    {3, false}, {3, false}, {4, true},  {0, false},                  // button: 5, 6 invoke, 7 icon, 8 text
    {3, true},  {4, true},  {5, true},  {6, true},  {7, true},       // tool 9-13
    {8, false}, {0, false}, {9, true},                               // tool 14, 15 text, 16
    {3, true},  {4, true},  {5, true},  {6, true},  {8, false}, {7, true},  // reader 17-22
    {3, true},  {4, true},  {5, true},  {6, true},  {8, false}, {7, true},  // writer 23-28
    {3, true},                                                       // monitor 29
    {0, false}, {0, false}, {0, false},                              // help texts 30-32
};

}  // namespace golem_table_detail

using namespace golem_table_detail;

void FillGolemTable(GolemContext* context) {
    if (!context)
        return;
    context->table.version = IWX_TABLE_VERSION;
    context->table.revision = IWX_TABLE_REVISION;
    const auto& table = Table();
    // The byte count comes from the destination, so the context's entry array must not be longer
    // than the table copied from.
    std::memcpy(context->table.entry, table.data(), sizeof context->table.entry);
}

// Makes one registry entry per kind bit, all with the same procedure and reference value. It
// refuses an empty mask, a null procedure and a mask with both monitor and tool. A mask with none
// of the bits listed below registers nothing and answers 0.
intptr_t GolemRegisterItems(intptr_t kinds, intptr_t procedure, intptr_t refCon) {
    if (kinds == 0 || (kinds & (IWX_KIND_MONITOR | IWX_KIND_TOOL)) == (IWX_KIND_MONITOR | IWX_KIND_TOOL) || !procedure)
        return 0;
    void* proc = reinterpret_cast<void*>(procedure);
    IPexDictionary* last = nullptr;
    struct Step {
        int32_t bit;
        const PexGuid* iid;
        int32_t texts[3];  // category, name, help messages (0: none)
    };
    // The order decides the answer, since the last entry registered is returned: for menu and tool
    // together that is the tool's. The text numbers are messages of kMessageKinds, so a button is
    // asked 8 for its name and 31 for its help.
    const Step steps[] = {
        {IWX_KIND_READER, &PexIID_IPexIwReaderItem, {0, 0, 0}},
        {IWX_KIND_WRITER, &PexIID_IPexIwWriterItem, {0, 0, 0}},
        {IWX_KIND_BUTTON, &PexIID_IPexIwButtonItem, {0, 8, 31}},
        {IWX_KIND_MENU, &PexIID_IPexIwMenuItem, {3, 4, 30}},
        {IWX_KIND_MONITOR, &PexIID_IPexIwMonitorItem, {0, 0, 0}},
        {IWX_KIND_TOOL, &PexIID_IPexIwToolItem, {0, 15, 32}},
    };
    static const char* const kKeys[3] = {"IPex_Item_Category", "IPex_Item_Name", "IPex_Item_Help"};
    for (const Step& s : steps) {
        if (!(kinds & s.bit))
            continue;
        IPexDictionary* entry = RegisterGolemItem(*s.iid, proc, refCon);
        if (!entry)
            return 0;
        // A procedure that does not answer a text message still gets the key, with an empty text.
        // Only a failed store ends the registration, with answer 0.
        for (int k = 0; k < 3; ++k)
            if (s.texts[k] && !PutText(entry, kKeys[k], ItemText(procedure, refCon, s.texts[k])))
                return 0;
        last = entry;
    }
    return reinterpret_cast<intptr_t>(last);
}

namespace golem_table_detail {
struct NthWalk {
    intptr_t n;
    IPexDictionary* found = nullptr;
    int32_t kinds = 0;
    const PexGuid* iid = nullptr;
};
// Counts down over the entries that have a legacy kind and skips the others. With n = 2 the first
// two such entries lower n to 0 and the third is taken.
PexResult NthEntry(IPexDictionary* entry, const PexGuid*, const PexGuid* iid, void* user) {
    auto* walk = static_cast<NthWalk*>(user);
    const int32_t kinds = GolemGetProcType(entry);
    if (kinds == 0)
        return 0;
    if (walk->n-- == 0) {
        walk->found = entry;
        walk->kinds = kinds;
        walk->iid = iid;
        return 1;  // ends the walk
    }
    return 0;
}
// An entry without a name cannot be matched against the enable list and counts as switched on.
bool SwitchedOff(IPexDictionary* entry, int32_t categoryNumber) {
    char name[IWX_TEXT_BUFFER] = {};
    if (entry->vtbl->Get(entry, PEX_TYPE_STRING, name, sizeof name, "IPex_Item_Name") != 0)
        return false;
    name[sizeof name - 1] = 0;
    return IsModletItemDisabled(name, GetStandardFontName(categoryNumber));
}
}  // namespace golem_table_detail

// An item that is switched off is still returned, but with kinds 0, so the numbering does not
// shift and a caller can tell it from the end of the list, where the answer itself is 0. Only
// buttons and tools are checked.
intptr_t GolemNthItem(intptr_t n, intptr_t kindsOut) {
    auto* out = reinterpret_cast<int32_t*>(kindsOut);
    IPexCache* cache = Cache();
    if (!cache || n < 0) {
        if (cache)
            cache->vtbl->Release(cache);
        if (out)
            *out = 0;
        return 0;
    }
    NthWalk walk{n};
    (void)cache->vtbl->EnumerateRegistryEntries(cache, NthEntry, &walk);
    cache->vtbl->Release(cache);
    if (walk.found && walk.iid) {
        if (std::memcmp(walk.iid, &PexIID_IPexIwButtonItem, sizeof(PexGuid)) == 0 && SwitchedOff(walk.found, 40))
            walk.kinds = 0;
        else if (std::memcmp(walk.iid, &PexIID_IPexIwToolItem, sizeof(PexGuid)) == 0 && SwitchedOff(walk.found, 39))
            walk.kinds = 0;
    }
    if (out)
        *out = walk.kinds;
    return reinterpret_cast<intptr_t>(walk.found);
}

intptr_t GolemSendItemMessage(intptr_t entryValue, intptr_t message, intptr_t argument) {
    IPexDictionary* entry = Entry(entryValue);
    const int32_t kinds = GolemGetProcType(entry);
    // The range test has to come first, as it guards the index into kMessageKinds. A message for
    // another kind, such as 7 (button) sent to a menu entry, is answered with 0.
    if (message < 1 || message > 32 || !(kinds & kMessageKinds[message]))
        return 0;
    const MessageSlot slot = kMessageSlots[message];
    if (slot.slot == 0) {
        // Of the text messages, 3 asks for the category, 30 to 32 for the help, and 4, 8 and 15
        // for the name. The text comes from the registry entry and not from the item's procedure.
        const char* key = message == 3 ? "IPex_Item_Category" : message >= 30 ? "IPex_Item_Help" : "IPex_Item_Name";
        auto* buffer = reinterpret_cast<char*>(argument);
        if (!buffer)
            return 0;
        // The whole value, then at most 255 of its bytes and a terminator.
        uint8_t type = 0;
        uint32_t size = 0;
        std::string text;
        // A value that is absent, of another type or unreadable leaves the text empty; the caller
        // then gets an empty string and the answer 1.
        if (entry->vtbl->TypeAndSize(entry, &type, &size, key) == 0 && type == PEX_TYPE_STRING && size > 0) {
            text.resize(size);
            if (entry->vtbl->Get(entry, PEX_TYPE_STRING, text.data(), size, key) != 0)
                text.clear();
        }
        // The stored size includes the terminator, so the length is measured up to the first 0. A
        // 300-byte text is cut to 255 bytes with its terminator at index 255, so the caller's
        // buffer must hold 256 bytes.
        const size_t n = std::min<size_t>(std::strlen(text.c_str()), 255);
        std::memcpy(buffer, text.c_str(), n);
        buffer[n] = 0;
        return 1;
    }
    IPexUnknown* item = Instantiate(entry);
    if (!item)
        return 0;
    PexResult r;
    // Messages 1 and 2, and 5 and 6, share slot 3 and differ in the flag they pass: 0 for 1 and 5,
    // and 1 for 2 and 6.
    if (message == 1 || message == 2 || message == 5 || message == 6)
        r = PexResult(CallSlot<1>(item, slot.slot, intptr_t(message == 2 || message == 6)));
    else if (slot.argument)
        r = PexResult(CallSlot<1>(item, slot.slot, argument));
    else
        r = PexResult(CallSlot<1>(item, slot.slot));
    item->vtbl->Release(item);
    // After an invocation callback slot 294 is given the entry, whatever the result was. The item
    // object has been released by then.
    if (message == 1 || message == 2 || message == 5 || message == 6)
        if (void* self = Interface(kGolemCallback))
            (void)CallSlot<KindOf(kGolemCallback, 294)>(self, 294, entryValue);
    return r == 0;
}

}  // namespace iw
