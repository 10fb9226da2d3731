/*
 * Implements the host's side of the plug-in component interface: classes are rows in one table,
 * each naming its instance size, its constructor and destructor, and the interfaces its instances
 * can create. A plug-in's request goes through HostGetInterface to a row's create function, which
 * ends in a small reference-counted object pairing the owner instance with a function table. Calls
 * through such a table reach the slot functions here, many of which turn host exceptions into
 * plain failure values before control returns to the plug-in. Drawing and update slots share one
 * static shell state, holding the current tracking environment, a pending-path flag and the set of
 * touched elements. TKEndTrack clears that tracking state once a plug-in call is over.
 */
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/LegacyBridge.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/BusyIndicator.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/CPGraf.h"
#include "Core/Mutant/PexStreamClass.h"
#include "Core/Mutant/WriterFeeder.h"
#include "Core/Mutant/TranslationServices.h"
#include "Core/Mutant/PixelReceptor.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/ModletTools.h"
#include "Core/Db/DocManSnap.h"
#include "Core/Mutant/PexRegistry.h"
#include "Core/Mutant/PluginModules.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/gfx.h"
#include "platform/resources.h"

namespace iw {

namespace hostclasses_detail {

// Each interface pointer handed out by HostCreateInterface is the address of a
// HostInterfaceObject, so a slot can get back to its owner and counters from the bare pointer.
HostInterfaceObject* Self(void* self) {
    return static_cast<HostInterfaceObject*>(self);
}
IPexUnknown* AsUnknown(PexInstanceHeader* instance) {
    return reinterpret_cast<IPexUnknown*>(instance);
}
// The count is a plain int32_t in the object, so counting goes through an atomic_ref. A direct
// read or write of refs is sound only while no other holder can reach the object, as in
// HostCreateInterface before it returns.
std::atomic_ref<int32_t> Refs(HostInterfaceObject* object) {
    return std::atomic_ref<int32_t>(object->refs);
}

// The question is passed to the owning instance, so all interfaces of one instance give the same
// answers and a plug-in can move from any one of them to any other.
template <class T>
PexResult Query(T* self, const PexGuid* iid, void** out) {
    IPexUnknown* owner = AsUnknown(Self(self)->owner);
    return owner->vtbl->QueryInterface(owner, iid, out);
}
// Takes a hold on the owner for each reference to the interface object, so the instance cannot go
// away while a plug-in still holds one of its interfaces. Release gives back exactly these holds.
template <class T>
uint32_t AddRef(T* self) {
    IPexUnknown* owner = AsUnknown(Self(self)->owner);
    owner->vtbl->AddRef(owner);
    return uint32_t(Refs(Self(self)).fetch_add(1) + 1);
}
// Undoes one reference. The owner carries refs + 1 holds per interface object: after creation refs
// is 1 and the owner has 2 holds, after an AddRef they are 2 and 3. Two releases then bring the
// owner from 3 to 2, and from 2 to 0, since the last one also drops the object's own hold.
template <class T>
uint32_t Release(T* self) {
    HostInterfaceObject* object = Self(self);
    // The owner is read out first because the object may be freed below, and the last hold must
    // still be released through it afterwards.
    PexInstanceHeader* header = object->owner;
    IPexUnknown* owner = AsUnknown(header);
    const int32_t left = Refs(object).fetch_sub(1) - 1;
    if (left == 0) {
        // Must come before the owner is released: the allocator is reached through the owner's
        // header, and releasing the owner's holds may destroy that header.
        HostCallocFree(object, header->allocator);
        HostLiveObjectRemoved();
        owner->vtbl->Release(owner);  // the object's own hold
    }
    owner->vtbl->Release(owner);  // this reference's hold
    return uint32_t(left);
}

// Switch behind SetHostSlotsThrowForTesting. While it is on, the guarded slots fail at entry,
// which exercises their failure values without a real host error.
bool& ThrowInSlots() {
    static bool on = false;
    return on;
}
void MaybeThrow() {
    if (ThrowInSlots())
        throw ExceptionRec(-108);
}

// Every slot catches the host's errors and answers its failure value.
template <class F, class R>
R Guard(const char* name, R failure, F&& body) {
    try {
        // Called inside the try, so the test exception takes the same path as an error thrown by
        // the body.
        MaybeThrow();
        return body();
    } catch (const std::exception& e) {
        ModletDebugPrintf("%s: %s", name, e.what());
    } catch (...) {
        ModletDebugPrintf("%s: failed", name);
    }
    // Reached only after an exception. Nothing may propagate past this point, as the caller is
    // plug-in code behind a C-style function table.
    return failure;
}
// The form of Guard for slots without a result: a failure leaves only a debug line, and whatever
// the body had done before the throw stays done.
template <class F>
void GuardVoid(const char* name, F&& body) {
    try {
        MaybeThrow();
        body();
    } catch (const std::exception& e) {
        ModletDebugPrintf("%s: %s", name, e.what());
    } catch (...) {
        ModletDebugPrintf("%s: failed", name);
    }
}

// Copies at most max characters and a NUL.
void CopyOut(const std::string& text, char* buffer, size_t max) {
    // The buffer must hold max + 1 bytes. With max 63 and a text of 70 characters, 63 are copied
    // and the NUL lands in buffer[63], the 64th byte. Longer text is cut without notice to the
    // caller.
    const size_t n = std::min(text.size(), max);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// --- Tracking and the touched set

struct ShellState {
    // Not owned: SetTrackingEnv stores the caller's pointer, which has to stay valid until it is
    // replaced or cleared.
    TrackingEnv* env = nullptr;
    // True once a path slot has run since the last stroke, fill or change of environment.
    bool dirty = false;
    // Set while CbUpdateScreen is running, to stop it from entering itself.
    bool updating = false;
    // Element addresses in chunks, kept for comparison; nothing here dereferences them.
    // NoteTouchedElement keeps them unique.
    std::vector<std::vector<const void*>> touched;
    bool hasTouched = false;
};
ShellState& TheShell() {
    static ShellState state;
    return state;
}

// --- IPexIwCallback

// The key monitors are the shell's (the running program's monitor panel).
int32_t CbAddNotifier(::IPexIwCallback*, IPexUnknown* listener, const char* key) {
    try {
        const ModletShellHooks& hooks = GetModletShellHooks();
        return hooks.addNotifier && listener && key && hooks.addNotifier(key, listener) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
int32_t CbRemoveNotifier(::IPexIwCallback*, IPexUnknown* listener, const char* key) {
    try {
        const ModletShellHooks& hooks = GetModletShellHooks();
        return hooks.removeNotifier && listener && key && hooks.removeNotifier(key, listener) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
// The plug-in tools: the drawing tool that stands for a tool entry is the
// tools folder's (ModletToolHooks). Entries and cursors from a plug-in are
// looked up before they are used.
void CbToolSetCursor(::IPexIwCallback*, IPexDictionary* tool, void* cursor) {
    GuardVoid("IWIToolSetCursor", [&] {
        if (!tool)
            return;
        if (!IsModletToolEntry(tool)) {
            CbkDebugPrint("IWIToolSetCursor: not a tool entry\n");
            return;
        }
        // A null cursor passes this check and goes on to the hook; only a non-null pointer has to
        // be one that IsModletCursor knows.
        if (cursor && !IsModletCursor(cursor)) {
            CbkDebugPrint("IWIToolSetCursor: not a cursor of IWILoadCursor\n");
            return;
        }
        if (auto hook = GetModletToolHooks().setToolCursor)
            hook(tool, static_cast<Object*>(cursor));
    });
}
void* CbGetActiveModletTool(::IPexIwCallback*) {
    return Guard("IWIGetActiveModletTool", static_cast<void*>(nullptr), [&]() -> void* {
        auto hook = GetModletToolHooks().activeTool;
        return hook ? hook() : nullptr;
    });
}
void CbSetActiveTool(::IPexIwCallback*, IPexDictionary* tool) {
    GuardVoid("IWISetActiveTool", [&] {
        if (!IsModletToolEntry(tool)) {
            CbkDebugPrint("IWISetActiveTool: not a tool entry\n");
            return;
        }
        if (auto hook = GetModletToolHooks().setActiveTool)
            hook(tool);
    });
}
// Copies one string of a string list to the buffer, which needs kListStringMax + 1 bytes. Answers
// 1 on success; on 0 from a bad argument, an unknown module or a missing item the buffer is left
// as it was.
int32_t CbGetIndString(::IPexIwCallback*, void* module, const char* name, int32_t index, char* buffer) {
    return Guard("IWIGetIndString", 0, [&]() -> int32_t {
        if (!buffer || index < 0 || !name)
            return 0;
        // A plug-in's own lists come from the resources beside its library.
        const plat::Module* language = PluginModuleOf(module);
        if (!language)
            return 0;
        plat::ResId id;
        // The name parameter carries either a text or a small resource number cast to a pointer.
        // Values below 0x10000 are taken as numbers, so 128 cast to a pointer means list 128 and
        // is never read as an address.
        if (reinterpret_cast<uintptr_t>(name) < 0x10000)
            id = plat::ResId(uint32_t(reinterpret_cast<uintptr_t>(name)));
        else
            id.name = name;
        std::string text;
        // Plug-ins count list items from 0 and findListItem from 1: index 0 asks for item 1.
        if (!language->findListItem(id, uint32_t(index) + 1, text))
            return 0;
        CopyOut(text, buffer, kListStringMax);
        return 1;
    });
}
void* CbLoadCursor(::IPexIwCallback*, void* module, const char* name) {
    return Guard("IWILoadCursor", static_cast<void*>(nullptr), [&]() -> void* {
        if (!module)
            return LoadModletCursor(nullptr, name);
        // A plug-in's cursors come from the resources beside its library; an
        // address of the program itself stands for the program's cursors.
        const plat::Module* own = PluginModuleOf(module);
        if (!own)
            return nullptr;
        // The language module stands for the program's own resources, which LoadModletCursor takes
        // as a null module. Both ways of naming the program thus end in the same lookup.
        return LoadModletCursor(own == GetLanguageModule() ? nullptr : own, name);
    });
}
// The host's one drawing port, with a reference for the caller.
void* CbGetCPGraf(::IPexIwCallback*) {
    return Guard("IWIGetCPGraf", static_cast<void*>(nullptr), [&]() -> void* {
        ::IPexCPGraf* port = GetHostCPGraf();
        if (port)
            port->vtbl->AddRef(port);
        return port;
    });
}
void CbSetWindowMenuEntry(::IPexIwCallback*, const char* text, void* window, int32_t add) {
    GuardVoid("IWISetWindowMenuEntry", [&] {
        if (auto hook = GetModletShellHooks().setWindowMenuEntry; hook && text)
            hook(text, window, add != 0);
    });
}
// Goes through the object's own table rather than calling CbGetIndString directly, so it follows
// whatever the table holds for that slot. Numbers from 10001 up are refused here, negative ones by
// the string lookup.
int32_t CbGetStdCategory(::IPexIwCallback* self, int32_t number, char* buffer) {
    if (number >= 10001)
        return 0;
    return self->vtbl->IWIGetIndString(self, nullptr, "StdCategories", number, buffer);
}
// The four path slots share a pattern: the segment is passed on if there is an environment and the
// points are given, and the path is marked as pending in either case. CbTrackStroke and
// CbTrackFill depend on that mark.
void CbTrackMoveTo(::IPexIwCallback*, const PexFixedPoint* p) {
    GuardVoid("IWITrackMoveTo", [&] {
        if (TheShell().env && p)
            TheShell().env->MoveTo(p->x, p->y);
        TheShell().dirty = true;
    });
}
void CbTrackLineTo(::IPexIwCallback*, const PexFixedPoint* p) {
    GuardVoid("IWITrackLineTo", [&] {
        if (TheShell().env && p)
            TheShell().env->LineTo(p->x, p->y);
        TheShell().dirty = true;
    });
}
void CbTrackCurveTo(::IPexIwCallback*, const PexFixedPoint* a, const PexFixedPoint* b, const PexFixedPoint* c) {
    GuardVoid("IWITrackCurveTo", [&] {
        if (TheShell().env && a && b && c)
            TheShell().env->CurveTo(a->x, a->y, b->x, b->y, c->x, c->y);
        TheShell().dirty = true;
    });
}
void CbTrackClosePath(::IPexIwCallback*) {
    GuardVoid("IWITrackClosePath", [&] {
        if (TheShell().env)
            TheShell().env->ClosePath();
        TheShell().dirty = true;
    });
}
// Installed in the IWITrackDrawRect slot, which is the name it reports on failure.
void CbTrackSnapPoint(::IPexIwCallback*, const PexFixedPoint* anchor, const PexFixedPoint* point, PexFixedPoint* out) {
    GuardVoid("IWITrackDrawRect", [&] {
        if (!anchor || !point || !out)
            return;
        // The result is built in a local and copied at the end, so out may be the same point as
        // anchor or point.
        FixedPoint constrained{};
        SnapTransformPoint(anchor->x, anchor->y, point->x, point->y, &constrained);
        out->x = constrained.x;
        out->y = constrained.y;
    });
}
void CbTrackStroke(::IPexIwCallback*) {
    GuardVoid("IWITrackStroke", [&] {
        ShellState& s = TheShell();
        // Draws only when segments have arrived since the last stroke or fill. A second stroke in
        // a row does nothing, because the first one cleared the mark.
        if (s.env && s.dirty) {
            s.env->StrokePath();
            s.dirty = false;
        }
    });
}
// Shares the pending mark with CbTrackStroke, so after a stroke a fill needs new path calls before
// it has any effect, and the other way round.
void CbTrackFill(::IPexIwCallback*, void* paint) {
    GuardVoid("IWITrackFill", [&] {
        ShellState& s = TheShell();
        if (s.env && s.dirty) {
            s.env->NewPath(paint);
            s.dirty = false;
        }
    });
}
void CbUpdateScreen(::IPexIwCallback*) {
    ShellState& s = TheShell();
    // The pending work may run code that calls this slot again; the nested call returns at once
    // instead of starting the work a second time.
    if (s.updating)
        return;
    s.updating = true;
    GuardVoid("IWIUpdateScreen", [&] {
        // The open plug-in command's changes belong to the document callbacks;
        // the application's pending work updates the views.
        if (auto run = GetModletShellHooks().runPendingWork)
            run();
    });
    // Reached after a failure as well, since GuardVoid swallows the exception. Otherwise one
    // failed update would block all later ones.
    s.updating = false;
}
// Reads one token as a decimal number and returns the position after it, so a caller can walk
// through a list of numbers by passing the result back in.
const char* CbStrToNum(::IPexIwCallback*, const char* text, int32_t* number) {
    return Guard("IWIStrToNum", static_cast<const char*>(nullptr), [&]() -> const char* {
        if (!text)
            return nullptr;
        std::string token;
        const size_t after = NextToken(text, 0, &token);
        long value = 0;
        if (number)
            *number = 0;
        const char* begin = token.c_str();
        char* end = nullptr;
        value = std::strtol(begin, &end, 10);
        if (number && end != begin)
            *number = int32_t(value);
        return text + after;
    });
}
char* CbNumToStr(::IPexIwCallback*, int32_t number, char* buffer) {
    if (!buffer)
        return nullptr;
    // Twelve bytes are enough for any int32_t: the longest, -2147483648, takes 11 characters and
    // the NUL takes the last. The caller's buffer must be at least that large.
    char* end = std::to_chars(buffer, buffer + 12, number).ptr;
    *end = 0;
    // Points at the NUL, not at the start, so the caller can go on appending from there.
    return end;
}
void CbDebugPrintf(::IPexIwCallback*, const char* format, ...) {
    if (!format)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Output longer than 1023 characters is cut; vsnprintf puts the NUL inside the array in either
    // case.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ModletDebugText(text);
}
// Slot 175: the text as a pending error (code 53), which the main loop
// shows as an alert; a null text posts code -1.
void CbPostAlertText(::IPexIwCallback*, const char* text) {
    GuardVoid("IWIPostAlertText", [&] {
        if (!text) {
            PostError(-1, 0, nullptr);
            return;
        }
        OPtr<MString> message = NewMString(text);
        PostError(53, 0, message.get());
    });
}
// Writes a fixed value as decimal text for display, with at most the given number of decimals. The
// value 1.5 with 4 decimals becomes 1.5000 and then 1.5, shown with the locale's decimal sign. The
// buffer must hold 64 bytes.
void CbFixedToString(::IPexIwCallback*, int32_t value, int32_t decimals, char* buffer) {
    GuardVoid("IWIFixedToString", [&] {
        if (!buffer)
            return;
        // Holds the count to 0 through 9, so a wild value from a plug-in cannot ask for more
        // digits than the local array can take.
        const int precision = std::clamp(decimals, 0, 9);
        char text[64];
        const auto r =
            std::to_chars(text, text + sizeof text - 1, FixedToDouble(value), std::chars_format::fixed, precision);
        *r.ptr = 0;
        std::string shown = text;
        // With no decimals there is no decimal sign in the text, so there is nothing to strip or
        // to translate.
        if (precision > 0) {
            StripTrailingZeros(shown);
            ToLocaleDecimalPoint(shown);
        }
        CopyOut(shown, buffer, 63);
    });
}
// Parses text written with the locale's decimal sign. A result of 0 can mean the number zero, a
// null text or a text that does not parse; the caller cannot tell them apart.
int32_t CbStringToFixed(::IPexIwCallback*, char* text) {
    return Guard("IWIStringToFixed", 0, [&]() -> int32_t {
        if (!text)
            return 0;
        std::string c = text;
        ToCDecimalPoint(c);
        // The converted text is also written back over the caller's own, so the argument must be
        // writable memory and not a string literal.
        std::memcpy(text, c.data(), c.size());
        Fixed value = 0;
        if (!TextToValue(c, &value))
            return 0;
        return value;
    });
}
// Slots 180, 181, 184: the current document's unit ("Units"), or a fresh
// handler in points when there is no document.
OPtr<UnitHandler> CurrentUnits() {
    if (DocMan* document = CbkGetDocMan(nullptr))
        if (auto* units = ObjectCast<UnitHandler>(document->GetValue("Units")))
            return OPtr<UnitHandler>(units);
    return OPtr<UnitHandler>(NewUnitHandler());
}
// An axis of 0 or 1 formats the value as a coordinate on that axis, any other axis as a plain
// measure. CbStringToUnit makes the same choice, so text should be read back with the axis it was
// written with.
void CbUnitToString(::IPexIwCallback*, int32_t value, int32_t axis, char* buffer) {
    GuardVoid("IWIUnitToString", [&] {
        if (!buffer)
            return;
        OPtr<UnitHandler> units = CurrentUnits();
        const std::string text = axis == 0 || axis == 1 ? units->FormatCoord(axis, value, true)
                                                        : units->FormatValue(value, true);
        CopyOut(text, buffer, kListStringMax);
    });
}
int32_t CbStringToUnit(::IPexIwCallback*, const char* text, int32_t axis) {
    return Guard("IWIStringToUnit", 0, [&]() -> int32_t {
        if (!text)
            return 0;
        OPtr<UnitHandler> units = CurrentUnits();
        int32_t overflow = 0;
        if (axis == 0 || axis == 1)
            return units->ParseCoord(axis, text, &overflow);
        Fixed value = 0;
        return units->ParseFixed(text, &value, 0, &overflow);
    });
}
int32_t CbGetUnitName(::IPexIwCallback*, char* buffer) {
    return Guard("IWIGetUnitName", 0, [&]() -> int32_t {
        if (!buffer)
            return 0;
        OPtr<UnitHandler> units = CurrentUnits();
        std::string name;
        // Unit 8 is the custom unit, whose name is kept in the unit handler. The other units take
        // their names from string list 20160, counted from 1, so unit 0 is item 1.
        if (units->GetUnits() == 8) {
            CustomUnit custom;
            units->GetCustomUnit(&custom);
            name = custom.name;
        } else {
            name = LoadListString(20160, units->GetUnits() + 1);
        }
        CopyOut(name, buffer, kListStringMax);
        // An empty name is still copied out as an empty string, but reported as 0.
        return name.empty() ? 0 : 1;
    });
}
void CbSetLastModletItem(::IPexIwCallback*, IPexDictionary* item) {
    GuardVoid("IWISetLastModletItem", [&] { SetLastModletItem(item); });
}

// Builds the table once, on first use; later calls return the same address, which the interface
// objects keep as their table pointer.
const IPexIwCallbackVtbl& CallbackTable() {
    static const IPexIwCallbackVtbl table = [] {
        IPexIwCallbackVtbl t{};
        // Comes first so that a slot nobody fills below still has a function behind it. Run after
        // the assignments, it would overwrite them.
        FillNotAvailable(&t, CallbackIface::kCallback);
        t.QueryInterface = Query<::IPexIwCallback>;
        t.AddRef = AddRef<::IPexIwCallback>;
        t.Release = Release<::IPexIwCallback>;
        t.IWIAddNotifier = CbAddNotifier;
        t.IWIRemoveNotifier = CbRemoveNotifier;
        t.IWIToolSetCursor = CbToolSetCursor;
        t.IWIGetActiveModletTool = CbGetActiveModletTool;
        t.IWISetActiveTool = CbSetActiveTool;
        t.IWIGetIndString = CbGetIndString;
        t.IWILoadCursor = CbLoadCursor;
        t.IWIGetCPGraf = CbGetCPGraf;
        // Some slot names do not match the functions put in them: this one handles the window menu
        // entry, IWITrackDrawRect snaps a point, IWISetStatusText posts an alert and
        // IWIReservedSlot3 sets the last item. Go by the function when tracing a plug-in's call.
        t.IWIDialogAlert = CbSetWindowMenuEntry;
        t.IWIGetStdCategory = CbGetStdCategory;
        t.IWITrackMoveTo = CbTrackMoveTo;
        t.IWITrackLineTo = CbTrackLineTo;
        t.IWITrackCurveTo = CbTrackCurveTo;
        t.IWITrackClosePath = CbTrackClosePath;
        t.IWITrackDrawRect = CbTrackSnapPoint;
        t.IWITrackStroke = CbTrackStroke;
        t.IWITrackFill = CbTrackFill;
        t.IWIUpdateScreen = CbUpdateScreen;
        t.IWIStrToNum = CbStrToNum;
        t.IWINumToStr = CbNumToStr;
        t.IWIDebugPrintf = CbDebugPrintf;
        t.IWISetStatusText = CbPostAlertText;
        t.IWIUnitToString = CbUnitToString;
        t.IWIStringToUnit = CbStringToUnit;
        t.IWIGetUnitName = CbGetUnitName;
        t.IWIFixedToString = CbFixedToString;
        t.IWIStringToFixed = CbStringToFixed;
        t.IWIReservedSlot3 = CbSetLastModletItem;
        // Runs last, so a slot it sets takes the place of one assigned above.
        FillCallbackDocumentSlots(t);
        return t;
    }();
    return table;
}

PexResult CreateCallback(PexInstanceHeader* owner, void** out) {
    return HostCreateInterface(owner, &CallbackTable(), out);
}

// --- The companion interfaces: every slot not available but those built.

template <class Vtbl, CallbackIface Iface, void (*Fill)(Vtbl&)>
PexResult CreateCompanion(PexInstanceHeader* owner, void** out) {
    static const Vtbl table = [] {
        Vtbl t{};
        FillNotAvailable(&t, Iface);
        t.QueryInterface = reinterpret_cast<decltype(t.QueryInterface)>(&Query<IPexUnknown>);
        t.AddRef = reinterpret_cast<decltype(t.AddRef)>(&AddRef<IPexUnknown>);
        t.Release = reinterpret_cast<decltype(t.Release)>(&Release<IPexUnknown>);
        Fill(t);
        return t;
    }();
    return HostCreateInterface(owner, &table, out);
}
template <class Vtbl>
void NoFill(Vtbl&) {}

// IPexEUI: one table, filled again whenever the layer's filler changes.
EuiSlotFiller& TheEuiFiller() {
    static EuiSlotFiller filler = nullptr;
    return filler;
}
// The table keeps one address for the life of the program. Interface objects point straight at it,
// so objects handed out earlier also see the slots of a new filler.
IPexEUIVtbl& EuiTable() {
    static IPexEUIVtbl table{};
    return table;
}
void BuildEuiTable() {
    IPexEUIVtbl& t = EuiTable();
    // Emptied before it is refilled, so no slot of the previous filler survives when the new one
    // leaves it alone.
    t = IPexEUIVtbl{};
    FillNotAvailable(&t, CallbackIface::kEUI);
    t.QueryInterface = reinterpret_cast<decltype(t.QueryInterface)>(&Query<IPexUnknown>);
    t.AddRef = reinterpret_cast<decltype(t.AddRef)>(&AddRef<IPexUnknown>);
    t.Release = reinterpret_cast<decltype(t.Release)>(&Release<IPexUnknown>);
    if (EuiSlotFiller filler = TheEuiFiller())
        filler(t);
}
PexResult CreateEui(PexInstanceHeader* owner, void** out) {
    // An empty QueryInterface means the table was never built, which is the case when no filler
    // has been set before the first request.
    if (!EuiTable().QueryInterface)
        BuildEuiTable();
    return HostCreateInterface(owner, &EuiTable(), out);
}

// --- IPexProgressBox

PexResult PbBegin(IPexProgressBox* self, int32_t) {
    return Guard("ProgressBoxBegin", PexResult(0), [&]() -> PexResult {
        HostInterfaceObject* o = Self(self);
        StopBusyIndicator();
        o->current = 0;
        o->total = 1;
        o->cancelled = PollAbortShowBusy() ? 1 : 0;
        o->active = 1;
        return 0;
    });
}
PexResult PbSetTitle(IPexProgressBox*, const char*) {
    return 0;
}
PexResult PbSetText(IPexProgressBox*, const char* text) {
    GuardVoid("ProgressBoxSetText", [&] {
        if (auto hook = GetModletShellHooks().statusText)
            hook(text ? text : "");
    });
    return 0;
}
// Also forgets a cancellation, so a plug-in has to ask about it before ending the box.
void PbStop(HostInterfaceObject* o) {
    StopBusyIndicator();
    o->cancelled = 0;
    o->active = 0;
}
PexResult PbSetValue(IPexProgressBox* self, int32_t current, int32_t total) {
    return Guard("ProgressBoxSetValue", PexResult(0), [&]() -> PexResult {
        HostInterfaceObject* o = Self(self);
        // The pair -1, -1 is a request to stop, not a position. A single -1 is stored like any
        // other value.
        if (current == -1 && total == -1) {
            PbStop(o);
            return 0;
        }
        o->current = current;
        o->total = total;
        // The flag is only ever set here, not cleared: once the user has cancelled, further calls
        // keep answering PEX_E_CANCELLED until the box is stopped or begun again.
        if (PollAbortShowBusy())
            o->cancelled = 1;
        return o->cancelled ? PEX_E_CANCELLED : 0;
    });
}
PexResult PbUserCancelled(IPexProgressBox* self) {
    return Guard("ProgressBoxUserCancelled", PexResult(0), [&]() -> PexResult {
        HostInterfaceObject* o = Self(self);
        if (PollAbortShowBusy())
            o->cancelled = 1;
        return o->cancelled ? 1 : 0;
    });
}
PexResult PbEnd(IPexProgressBox* self) {
    GuardVoid("ProgressBoxEnd", [&] { PbStop(Self(self)); });
    return 0;
}
// Filled by position, so the order here must be the order of the slots in the table type. The same
// goes for the other constant tables below.
const IPexProgressBoxVtbl kProgressTable = {Query<IPexProgressBox>, AddRef<IPexProgressBox>, Release<IPexProgressBox>,
                                            PbBegin, PbSetTitle, PbSetText, PbSetValue, PbUserCancelled, PbEnd};

// --- IPexStdPrefs

std::string PrefText(const char* key, bool* found) {
    *found = false;
    if (!key || !*key)
        return {};
    MString* value = GetPrefValue(key);
    if (!value)
        return {};
    *found = true;
    return value->GetString();
}
int32_t SpGetString(IPexStdPrefs*, const char* key, char* buffer) {
    return Guard("StdPrefsGetString", 0, [&]() -> int32_t {
        bool found = false;
        const std::string text = PrefText(key, &found);
        if (!found)
            return 0;
        // The buffer is optional. With a null buffer the call just reports whether the preference
        // exists.
        if (buffer)
            CopyOut(text, buffer, kListStringMax);
        return 1;
    });
}
void SpSetString(IPexStdPrefs*, const char* key, const char* text) {
    GuardVoid("StdPrefsSetString", [&] {
        if (key && *key)
            SetPrefByName(key, text ? text : "");
    });
}
void SpSetBool(IPexStdPrefs*, const char* key, int32_t value) {
    GuardVoid("StdPrefsSetBool", [&] {
        if (key && *key)
            SetPrefByName(key, (value & 0xFFFF) ? "Yes" : "No");
    });
}
int32_t SpGetBool(IPexStdPrefs*, const char* key) {
    return Guard("StdPrefsGetBool", 0, [&]() -> int32_t {
        bool found = false;
        const std::string text = PrefText(key, &found);
        return found && !text.empty() && (text[0] == 'Y' || text[0] == 'y') ? 1 : 0;
    });
}
void SpSetFixed(IPexStdPrefs*, const char* key, int32_t value) {
    GuardVoid("StdPrefsSetFixed", [&] {
        if (!key || !*key)
            return;
        char text[64];
        // Preferences are stored with a plain point, without the locale step that CbFixedToString
        // has. SpGetFixed reads with from_chars, which ignores the locale, so a stored value
        // survives a change of language.
        const auto r = std::to_chars(text, text + sizeof text - 1, FixedToDouble(value), std::chars_format::fixed, 10);
        *r.ptr = 0;
        std::string stored = text;
        StripTrailingZeros(stored);
        SetPrefByName(key, stored);
    });
}
int32_t SpGetFixed(IPexStdPrefs*, const char* key) {
    return Guard("StdPrefsGetFixed", 0, [&]() -> int32_t {
        bool found = false;
        const std::string text = PrefText(key, &found);
        double value = 0;
        // from_chars does not skip leading blanks itself, so a value with a space before it would
        // otherwise be rejected and read as 0.
        const char* begin = text.data() + SkipBlanks(text);
        if (!found || std::from_chars(begin, text.data() + text.size(), value).ec != std::errc())
            return 0;
        return DoubleToFixed(value);
    });
}
void SpSetInt(IPexStdPrefs*, const char* key, int32_t value) {
    GuardVoid("StdPrefsSetInt", [&] {
        if (key && *key)
            SetPrefByName(key, std::to_string(value));
    });
}
int32_t SpGetInt(IPexStdPrefs*, const char* key) {
    return Guard("StdPrefsGetInt", 0, [&]() -> int32_t {
        bool found = false;
        const std::string text = PrefText(key, &found);
        return found ? int32_t(std::strtol(text.c_str(), nullptr, 10)) : 0;
    });
}
void SpSetRect(IPexStdPrefs*, const char* key, const PexRect32* rect) {
    GuardVoid("StdPrefsSetRect", [&] {
        if (!key || !*key || !rect)
            return;
        SetPrefByName(key, std::to_string(rect->left) + " " + std::to_string(rect->top) + " " +
                               std::to_string(rect->right) + " " + std::to_string(rect->bottom));
    });
}
// Reads the four numbers that SpSetRect wrote and fits them to the present screen, so the answer
// can differ from what was stored. If the preference is missing, rect is left untouched and the
// answer is 0.
int32_t SpGetRect(IPexStdPrefs*, const char* key, PexRect32* rect) {
    return Guard("StdPrefsGetRect", 0, [&]() -> int32_t {
        if (!key || !rect)
            return 0;
        bool found = false;
        const std::string text = PrefText(key, &found);
        if (!found)
            return 0;
        int32_t v[4] = {};
        const char* at = text.c_str();
        for (int32_t& n : v) {
            char* end = nullptr;
            // When no number is left, strtol returns 0 and sets end back to at, so missing values
            // become 0 without reading past the text: "10 20" gives 10, 20, 0, 0.
            n = int32_t(std::strtol(at, &end, 10));
            at = end;
        }
        const plat::Size screen = plat::screenSize();
        *rect = FitRectToScreen({v[0], v[1], v[2], v[3]}, screen.cx, screen.cy);
        return 1;
    });
}
const IPexStdPrefsVtbl kPrefsTable = {Query<IPexStdPrefs>, AddRef<IPexStdPrefs>, Release<IPexStdPrefs>,
                                      SpGetString,        SpSetString,         SpSetBool,
                                      SpGetBool,          SpSetFixed,          SpGetFixed,
                                      SpSetInt,           SpGetInt,            SpSetRect,
                                      SpGetRect};

// --- IPexHandle: the cell holds the address of the block's data; a 16-byte
// head before the data keeps its size.

constexpr size_t kHandleHead = 16;
// Valid only for addresses made by NewBlock; the size lies 16 bytes before the data.
size_t& BlockSize(void* data) {
    return *reinterpret_cast<size_t*>(static_cast<char*>(data) - kHandleHead);
}
void* NewBlock(size_t size) {
    // A request for 100 bytes allocates 116 and returns the address 16 bytes in. The memory starts
    // zeroed, which HnSetSize relies on for the grown part. Size 0 still gives a distinct address,
    // as the head is there.
    void* raw = std::calloc(1, size + kHandleHead);
    if (!raw)
        return nullptr;
    *static_cast<size_t*>(raw) = size;
    return static_cast<char*>(raw) + kHandleHead;
}
// Steps back over the head, because free needs the address that calloc returned.
void FreeBlock(void* data) {
    if (data)
        std::free(static_cast<char*>(data) - kHandleHead);
}
PexHandle HnNew(IPexHandle*, int32_t size) {
    if (size < 0)
        return nullptr;
    void* data = NewBlock(size_t(size));
    if (!data)
        return nullptr;
    auto* cell = static_cast<void**>(std::malloc(sizeof(void*)));
    if (!cell) {
        // Without the cell nobody could reach the block again, so it is given back before the
        // failure is reported.
        FreeBlock(data);
        return nullptr;
    }
    *cell = data;
    return cell;
}
void HnDispose(IPexHandle*, PexHandle handle) {
    if (!handle)
        return;
    // The block goes first, since its address is known only through the cell.
    FreeBlock(*handle);
    std::free(handle);
}
int32_t HnGetSize(IPexHandle*, PexHandle handle) {
    return handle && *handle ? int32_t(BlockSize(*handle)) : 0;
}
// Resizes by allocating a new block and copying. The handle stays the same but its data moves,
// even when shrinking, so a data address taken earlier through HnLock is no longer valid after a
// successful call.
int32_t HnSetSize(IPexHandle*, PexHandle handle, int32_t size) {
    if (!handle || size < 0)
        return 0;
    void* made = NewBlock(size_t(size));
    if (!made)
        return 0;  // the old block and its contents stay
    if (*handle) {
        // Copies the smaller of the two sizes. From 100 to 40 bytes the first 40 are kept; from 40
        // to 100 all 40 are kept and the other 60 are zero.
        std::memcpy(made, *handle, std::min(BlockSize(*handle), size_t(size)));
        FreeBlock(*handle);
    }
    *handle = made;
    return 1;
}
// Does not pin anything: it returns the current data address and keeps no lock count, which is why
// unlocking is empty.
void* HnLock(IPexHandle*, PexHandle handle) {
    return handle ? *handle : nullptr;
}
void HnUnlock(IPexHandle*, PexHandle) {}
int32_t HnMaxFree(IPexHandle*) {
    return -1;
}
// HnNew fills two slots next to each other, so both ways of allocating hand out zeroed memory.
const IPexHandleVtbl kHandleTable = {Query<IPexHandle>, AddRef<IPexHandle>, Release<IPexHandle>, HnNew, HnNew,
                                     HnDispose,         HnGetSize,          HnSetSize,           HnLock, HnUnlock,
                                     HnMaxFree};

// --- IPexIwFixMath

int32_t FmCos(IPexIwFixMath*, int32_t d) { return FixedCos(d); }
int32_t FmDiv(IPexIwFixMath*, int32_t a, int32_t b) { return FixedDiv(a, b); }
int32_t FmMul(IPexIwFixMath*, int32_t a, int32_t b) { return FixedMul(a, b); }
int32_t FmLength(IPexIwFixMath*, int32_t dx, int32_t dy) { return FixedVectorLength(dx, dy); }
int32_t FmMulDiv(IPexIwFixMath*, int32_t a, int32_t b, int32_t c) { return FixedMulDiv(a, b, c); }
int32_t FmRound(IPexIwFixMath*, int32_t a) { return FixedRoundWhole(a); }
int32_t FmSin(IPexIwFixMath*, int32_t d) { return FixedSin(d); }
int32_t FmSqrt(IPexIwFixMath*, int32_t a) { return FixMathSqrtValue(a); }
int32_t FmAngle(IPexIwFixMath*, int32_t dx, int32_t dy) { return FixedVectorAngle(dx, dy); }
void FmOffset(IPexIwFixMath*, const PexFixedPoint* direction, int32_t distance, const PexFixedPoint* origin,
              PexFixedPoint* out) {
    if (!direction || !origin || !out)
        return;
    // Computed in a local, so out may be the same point as origin or direction.
    FixedPoint p{};
    FixedOffsetPoint(direction->x, direction->y, distance, origin->x, origin->y, &p);
    out->x = p.x;
    out->y = p.y;
}
const IPexIwFixMathVtbl kFixMathTable = {Query<IPexIwFixMath>, AddRef<IPexIwFixMath>, Release<IPexIwFixMath>,
                                         FmCos,  FmDiv,  FmMul,  FmLength, FmMulDiv, FmRound,
                                         FmSin,  FmSqrt, FmAngle, FmOffset};

// --- IPexIwMtx

FixedMatrix ToMatrix(const PexFixedMatrix* m) {
    FixedMatrix out{};
    static_assert(sizeof out == sizeof *m);
    std::memcpy(&out, m, sizeof out);
    return out;
}
void FromMatrix(const FixedMatrix& m, PexFixedMatrix* out) {
    std::memcpy(out, &m, sizeof m);
}
int32_t MxSetValues(IPexIwMtx*, PexFixedMatrix* out, int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx,
                    int32_t ty) {
    if (!out)
        return 0;
    FixedMatrix m{0, 0, a, b, c, d, tx, ty};
    // Classified before the copy to the caller, so anything the call records in m goes out with
    // the values.
    const int32_t kind = MtxClassify(m);
    FromMatrix(m, out);
    return kind;
}
PexFixedMatrix* MxSetIdentity(IPexIwMtx*, PexFixedMatrix* m) {
    if (m)
        FromMatrix(kIdentityMatrix, m);
    return m;
}
// Replaces the matrix with a pure rotation; the old contents of m are not read or multiplied in.
void MxRotate(IPexIwMtx*, PexFixedMatrix* m, int32_t degrees) {
    if (!m)
        return;
    FixedMatrix r{};
    MtxSetRotate(r, degrees);
    FromMatrix(r, m);
}
int32_t MxIsEqual(IPexIwMtx*, const PexFixedMatrix* a, const PexFixedMatrix* b) {
    return a && b && MtxEqual(ToMatrix(a), ToMatrix(b)) ? 1 : 0;
}
// Tests the flag alone and does not compare values. A matrix that holds identity values without
// the flag answers 0.
int32_t MxIsIdentityFlag(IPexIwMtx*, const PexFixedMatrix* m) {
    return m && (m->flags & kMtxIdentity) ? 1 : 0;
}
void MxCombine(IPexIwMtx*, const PexFixedMatrix* a, const PexFixedMatrix* b, PexFixedMatrix* out) {
    if (!a || !b || !out)
        return;
    // MtxConcat leaves its result in the second matrix, so b is copied first. The caller's b stays
    // as it was, and out may be the same matrix as a or b.
    FixedMatrix copy = ToMatrix(b);
    MtxConcat(ToMatrix(a), copy);
    FromMatrix(copy, out);
}
int32_t MxGetValues(IPexIwMtx*, const PexFixedMatrix* m, int32_t* a, int32_t* b, int32_t* c, int32_t* d,
                    int32_t* tx, int32_t* ty) {
    if (!m)
        return 0;
    const int32_t values[6] = {m->a, m->b, m->c, m->d, m->tx, m->ty};
    int32_t* outs[6] = {a, b, c, d, tx, ty};
    // In a matrix with this flag the six fields hold float bits, not fixed values, so they are
    // converted on the way out. The return value tells the two apart: 1 for values copied as they
    // are, 0 for converted ones or a null matrix.
    const bool floats = (m->flags & kMtxFloat) != 0;
    for (int i = 0; i < 6; ++i)
        if (outs[i])
            *outs[i] = floats ? DoubleToFixed(MtxBitsFloat(values[i])) : values[i];
    return floats ? 0 : 1;
}
int32_t MxInverse(IPexIwMtx*, const PexFixedMatrix* source, PexFixedMatrix* target) {
    if (!source || !target)
        return 0;
    FixedMatrix inverse{};
    const bool ok = MtxInvert(ToMatrix(source), inverse);
    // The target is written even when the inversion fails, so the caller has to check the result
    // before using it. The separate local also allows source and target to be the same matrix.
    FromMatrix(inverse, target);
    return ok ? 1 : 0;
}
void MxMapPoint(IPexIwMtx*, const PexFixedMatrix* m, const PexFixedPoint* p, PexFixedPoint* out) {
    if (!m || !p || !out)
        return;
    const FixedPoint r = MtxTransformPoint(ToMatrix(m), p->x, p->y);
    *out = {r.x, r.y};
}
void MxMapDelta(IPexIwMtx*, const PexFixedMatrix* m, const PexFixedPoint* p, PexFixedPoint* out) {
    if (!m || !p || !out)
        return;
    const FixedPoint r = MtxTransformDelta(ToMatrix(m), p->x, p->y);
    *out = {r.x, r.y};
}
const IPexIwMtxVtbl kMtxTable = {Query<IPexIwMtx>, AddRef<IPexIwMtx>, Release<IPexIwMtx>, MxSetValues,
                                 MxSetIdentity,    MxRotate,          MxIsEqual,           MxIsIdentityFlag,
                                 MxCombine,        MxGetValues,       MxInverse,           MxMapPoint,
                                 MxMapDelta};

PexResult CreateProgress(PexInstanceHeader* owner, void** out) { return HostCreateInterface(owner, &kProgressTable, out); }
PexResult CreatePrefs(PexInstanceHeader* owner, void** out) { return HostCreateInterface(owner, &kPrefsTable, out); }
PexResult CreateHandle(PexInstanceHeader* owner, void** out) { return HostCreateInterface(owner, &kHandleTable, out); }
PexResult CreateFixMath(PexInstanceHeader* owner, void** out) { return HostCreateInterface(owner, &kFixMathTable, out); }
PexResult CreateMtx(PexInstanceHeader* owner, void** out) { return HostCreateInterface(owner, &kMtxTable, out); }

// --- The debug menu class: its instance data is one 32-bit command number.

int32_t& DebugCommand(PexInstanceHeader* instance) {
    return *reinterpret_cast<int32_t*>(instance + 1);
}
PexResult DbgRegister(IPexRegister*, IPexCache* cache, IPexDictionary* classDictionary) {
    if (!ModletDebugMenuMark() || !cache)
        return 0;
    static const char* const kNames[3] = {"Unload Modlets", "Reload Modlets", "Reload Prefs"};
    static const char* const kHelp[3] = {"M", "O", "A"};
    // The index passed as the last argument is the command number that RunDebugCommand switches
    // on, so the order of the names has to match its cases.
    for (int32_t i = 0; i < 3; ++i)
        AddMenuItemEntry(cache, classDictionary, PexCLSID_DebugMenu, "+Debug", kNames[i], kHelp[i], i);
    return 0;
}
PexResult DbgInitFromDict(IPexInitFromDict* self, IPexDictionary* entry) {
    if (!entry)
        return PEX_E_MISSING;
    int32_t command = 0;
    const PexResult r = entry->vtbl->Get(entry, kPexTypeInt32, &command, sizeof command, "IwItemRefCon");
    // Stored only when the entry supplies the number; otherwise the instance keeps its old command
    // and the caller gets the error.
    if (r == 0)
        DebugCommand(Self(self)->owner) = command;
    return r;
}
void RunDebugCommand(int32_t command) {
    GuardVoid("DoIt", [&] {
        const ModletShellHooks& hooks = GetModletShellHooks();
        auto beep = [&] {
            if (hooks.beep)
                hooks.beep();
        };
        switch (command) {
            case 0:
                if (hooks.selectPointerTool)
                    hooks.selectPointerTool();
                // Commands 0 and 1 are opposites around one flag. Unloading works only when it is
                // set and reloading only when it is clear; the wrong one of the two just beeps.
                if (ModletHostStartedOnce()) {
                    StopModletHost(false);
                    // Starts the host again with the built-in start mode rather than leaving it
                    // stopped. Clearing the flag afterwards is what allows the reload command to
                    // run next.
                    StartModletHost(kModletStartBuiltIn);
                    SetModletHostStartedOnce(false);
                } else {
                    beep();
                }
                break;
            case 1:
                if (ModletHostStartedOnce()) {
                    beep();
                } else {
                    StopModletHost(false);
                    StartModletHost(kModletStartFull);
                    SetModletHostStartedOnce(true);
                }
                break;
            case 2:
                if (hooks.reloadPrefs)
                    hooks.reloadPrefs();
                break;
            default:
                break;
        }
    });
}
// A restart destroys the session and with it this item's own objects: the
// command runs once the item has returned and let them go.
PexResult DbgDoIt(IPexIwMenuItem* self, int32_t) {
    // The command number is read now and passed by value, because this instance may be gone by the
    // time the deferred call runs.
    DeferModletCommand(RunDebugCommand, DebugCommand(Self(self)->owner));
    return 0;
}
const IPexRegisterVtbl kDbgRegisterTable = {Query<IPexRegister>, AddRef<IPexRegister>, Release<IPexRegister>,
                                            DbgRegister};
const IPexInitFromDictVtbl kDbgInitTable = {Query<IPexInitFromDict>, AddRef<IPexInitFromDict>,
                                            Release<IPexInitFromDict>, DbgInitFromDict};
const IPexIwMenuItemVtbl kDbgMenuTable = {Query<IPexIwMenuItem>, AddRef<IPexIwMenuItem>, Release<IPexIwMenuItem>,
                                          DbgDoIt};
PexResult CreateDbgRegister(PexInstanceHeader* o, void** out) { return HostCreateInterface(o, &kDbgRegisterTable, out); }
PexResult CreateDbgInit(PexInstanceHeader* o, void** out) { return HostCreateInterface(o, &kDbgInitTable, out); }
PexResult CreateDbgMenu(PexInstanceHeader* o, void** out) { return HostCreateInterface(o, &kDbgMenuTable, out); }

// --- The table

PexResult AppConstruct(PexInstanceHeader* instance) {
    KeepHostCallback(instance->callback);
    return 0;
}
void AppDestruct(PexInstanceHeader*) {}
PexResult DebugConstruct(PexInstanceHeader*) {
    return 0;
}
void DebugDestruct(PexInstanceHeader*) {}

// The interfaces an application instance can answer for. A new interface becomes reachable through
// HostGetInterface, and listed by HostGetClassInfo, by adding a row here.
const HostInterfaceRecord kAppInterfaces[] = {
    {&PexIID_IPexIwCallback, CreateCallback, "IPexIwCallback"},
    {&PexIID_IPexHandle, CreateHandle, "IPexHandle"},
    {&PexIID_IPexFgpi, CreateCompanion<IPexFgpiVtbl, CallbackIface::kFgpi, FillFgpiSlots>, "IPexFgpi"},
    {&PexIID_IPexIwFixMath, CreateFixMath, "IPexIwFixMath"},
    {&PexIID_IPexIwMtx, CreateMtx, "IPexIwMtx"},
    {&PexIID_IPexEUI, CreateEui, "IPexEUI"},
    {&PexIID_IPexProgressBox, CreateProgress, "IPexProgressBox"},
    {&PexIID_IPexStdPrefs, CreatePrefs, "IPexStdPrefs"},
    {&PexIID_IPexIw60Callback, CreateCompanion<IPexIw60CallbackVtbl, CallbackIface::kIw60, FillIw60Slots>, "IPexIw60Callback"},
    {&PexIID_IPexIwDbcsCallback, CreateCompanion<IPexIwDbcsCallbackVtbl, CallbackIface::kDbcs, FillDbcsSlots>, "IPexIwDbcsCallback"},
    {&PexIID_IPexIw80Callback, CreateCompanion<IPexIw80CallbackVtbl, CallbackIface::kIw80, FillIw80Slots>, "IPexIw80Callback"},
    {&PexIID_IPexIw81Callback, CreateCompanion<IPexIw81CallbackVtbl, CallbackIface::kIw81, FillIw81Slots>, "IPexIw81Callback"},
    {&PexIID_IPexIwVersionInfo, CreateCompanion<IPexIwVersionInfoVtbl, CallbackIface::kVersionInfo, FillVersionInfoSlots>, "IPexIwVersionInfo"},
    {&PexIID_IPexIw90Callback, CreateCompanion<IPexIw90CallbackVtbl, CallbackIface::kIw90, FillIw90Slots>, "IPexIw90Callback"},
    {&PexIID_IPexIw10Callback, CreateCompanion<IPexIw10CallbackVtbl, CallbackIface::kIw10, FillIw10Slots>, "IPexIw10Callback"},
};
const HostInterfaceRecord kDebugInterfaces[] = {
    {&PexIID_IPexRegister, CreateDbgRegister, "IPexRegister"},
    {&PexIID_IPexIwMenuItem, CreateDbgMenu, "IPexIwMenuItem"},
    {&PexIID_IPexInitFromDict, CreateDbgInit, "IPexInitFromDict"},
};
// The one list of host classes that all lookups below walk in order. Class ids must be unique,
// since HostGetInterface and HostGetClassForm stop at the first match that serves them. An
// instance size has to cover the header plus everything the class's constructor and slots use
// behind it.
const HostClassRecord kHostClasses[] = {
    {&PexCLSID_Application, uint32_t(sizeof(PexInstanceHeader)), AppConstruct, AppDestruct, kAppInterfaces},
    {&PexCLSID_DebugMenu, uint32_t(sizeof(PexInstanceHeader) + 4), DebugConstruct, DebugDestruct, kDebugInterfaces},
    {&PexCLSID_CPGraf, CPGrafInstanceSize(), CPGrafInstanceInit, CPGrafInstanceDestroy, CPGrafInterfaces()},
    {&PexCLSID_MStream, PexStreamInstanceSize(), PexStreamInstanceInit, PexStreamInstanceDestroy,
     PexStreamInterfaces()},
    {&PexCLSID_WriterFeeder, WriterFeederInstanceSize(), WriterFeederInstanceInit, WriterFeederInstanceDestroy,
     WriterFeederInterfaces()},
    {&PexCLSID_TranslationServices, TranslationServicesInstanceSize(), TranslationServicesInstanceInit,
     TranslationServicesInstanceDestroy, TranslationServicesInterfaces()},
    {&PexCLSID_TransSource, TransSourceInstanceSize(), TransSourceInstanceInit, TransSourceInstanceDestroy,
     TransSourceInterfaces()},
    {&PexCLSID_HostReceptor, PixelReceptorInstanceSize(), PixelReceptorInstanceInit, PixelReceptorInstanceDestroy,
     PixelReceptorInterfaces()},
    // The legacy plug-in bridge (LegacyBridge.h).
    {&kCLSID_GolemContext, GolemContextInstanceSize(), GolemContextInit, GolemContextDestroy, GolemContextInterfaces()},
    {&kCLSID_GolemRegister, uint32_t(sizeof(PexInstanceHeader)), DebugConstruct, GolemPlainDestroy,
     GolemRegisterInterfaces()},
    {&kCLSID_GolemInterrogator, GolemInterrogatorInstanceSize(), GolemInterrogatorInit, GolemInterrogatorDestroy,
     GolemInterrogatorInterfaces()},
    {&kCLSID_GolemItemHolder, GolemItemHolderInstanceSize(), GolemItemHolderInit, GolemPlainDestroy,
     GolemItemHolderInterfaces()},
    {&kCLSID_GolemUiHolder, GolemUiHolderInstanceSize(), GolemUiHolderInit, GolemUiHolderDestroy,
     GolemUiHolderInterfaces()},
};

}  // namespace hostclasses_detail

const IPexHandleVtbl* HostHandleTable() {
    return &hostclasses_detail::kHandleTable;
}

const IPexIwCallbackVtbl* HostCallbackTable() {
    return &hostclasses_detail::CallbackTable();
}

// Rebuilds at once, so the change also reaches interface objects that already exist. A null filler
// brings back the defaults.
void SetEuiSlotFiller(EuiSlotFiller filler) {
    hostclasses_detail::TheEuiFiller() = filler;
    hostclasses_detail::BuildEuiTable();
}

void SetHostSlotsThrowForTesting(bool on) {
    hostclasses_detail::ThrowInSlots() = on;
}

// Works on any object made by HostCreateInterface, whatever its interface, because the release
// needs only the common layout.
uint32_t HostInterfaceRelease(void* self) {
    return hostclasses_detail::Release(self);
}

// Makes an interface object with one reference, which belongs to the caller. The memory comes from
// the owner's allocator, the same one Release gives it back to.
PexResult HostCreateInterface(PexInstanceHeader* owner, const void* vtbl, void** out) {
    using namespace hostclasses_detail;
    if (!out)
        return PEX_E_MISSING;
    *out = nullptr;
    if (!owner)
        return PEX_E_MISSING;
    void* block = HostCallocAllocRetry(sizeof(HostInterfaceObject), owner->allocator);
    if (!block)
        return PEX_E_OUTOFMEMORY;
    auto* made = static_cast<HostInterfaceObject*>(block);
    std::memset(static_cast<void*>(made), 0, sizeof *made);
    made->owner = owner;
    made->refs = 1;
    IPexUnknown* unknown = AsUnknown(owner);
    // Two holds on purpose: one for the object itself and one for the reference handed out.
    // Release drops the second each time and the first with the last reference, so taking only one
    // here would free the owner too early.
    unknown->vtbl->AddRef(unknown);
    unknown->vtbl->AddRef(unknown);
    // Balanced by HostLiveObjectRemoved in Release. While any such object lives, HostCanUnloadNow
    // refuses.
    HostLiveObjectAdded();
    made->vtbl = vtbl;
    *out = made;
    return 0;
}

std::span<const HostClassRecord> HostClassRecords() {
    return hostclasses_detail::kHostClasses;
}

// Reports classes, each followed by its interfaces, to the callbacks given; either callback may be
// null. The first nonzero result ends the walk and is returned. A filter that matches no class is
// not an error and gives 0.
PexResult HostClassTable(const PexGuid* classFilter, HostClassFn classFn, HostInterfaceFn interfaceFn, void* user) {
    for (const HostClassRecord& cls : HostClassRecords()) {
        if (classFilter && !(*classFilter == *cls.classId))
            continue;
        if (classFn)
            if (PexResult r = classFn(cls.classId, 1, cls.instanceSize, cls.constructor, cls.destructor, user))
                return r;
        if (interfaceFn)
            for (const HostInterfaceRecord& i : cls.interfaces)
                if (PexResult r = interfaceFn(cls.classId, 1, i.iid, 1, i.create, user))
                    return r;
    }
    return 0;
}

// There are no class objects to fetch: the answer is the same for any class, and instances are set
// up from what HostGetClassForm returns.
PexResult HostGetClassObject(const PexGuid*, const PexGuid*, void** out) {
    if (out)
        *out = nullptr;
    return PEX_E_CLASSNOTREG;
}

// Finds the class, then the interface in its row, and lets the row's create function build a new
// object. Nothing is cached, so asking twice gives two objects, each with its own reference count.
PexResult HostGetInterface(PexInstanceHeader* instance, const PexGuid* classId, const PexGuid* iid, void** out) {
    if (!out)
        return PEX_E_MISSING;
    *out = nullptr;
    if (!classId || !iid)
        return PEX_E_NOINTERFACE;
    for (const HostClassRecord& cls : HostClassRecords())
        if (*cls.classId == *classId)
            for (const HostInterfaceRecord& i : cls.interfaces)
                if (*i.iid == *iid)
                    return i.create(instance, out);
    return PEX_E_NOINTERFACE;
}

// Gives the caller what it needs to build an instance itself. The three outputs must not be null
// and are written only when the class is found.
PexResult HostGetClassForm(const PexGuid* classId, uint32_t* instanceSize, PexConstructor* constructor,
                           PexDestructor* destructor) {
    for (const HostClassRecord& cls : HostClassRecords())
        if (classId && *cls.classId == *classId) {
            *instanceSize = cls.instanceSize;
            *constructor = cls.constructor;
            *destructor = cls.destructor;
            return 0;
        }
    return PEX_E_CLASSNOTREG;
}

PexResult HostCanUnloadNow() {
    return HostLiveObjectCount() != 0 ? PEX_E_CANNOTUNLOAD : 0;
}

// Returns one array with an entry for each class, followed by an entry for each of its interfaces,
// and a zeroed entry at the end in place of a count. The caller owns the array and frees it
// through the allocator it passed in.
PexResult HostGetClassInfo(IPexCalloc* allocator, PexClassInfo** out) {
    if (!out)
        return PEX_E_MISSING;
    *out = nullptr;
    size_t count = 0;
    // Must count exactly what the second loop writes. The debug menu class with its 3 interfaces,
    // for example, takes 4 entries.
    for (const HostClassRecord& cls : HostClassRecords())
        count += 1 + cls.interfaces.size();
    if (!allocator)
        return PEX_E_OUTOFMEMORY;
    auto* info = static_cast<PexClassInfo*>(allocator->vtbl->Alloc(allocator, (count + 1) * sizeof(PexClassInfo)));
    if (!info)
        return PEX_E_OUTOFMEMORY;
    size_t at = 0;
    for (const HostClassRecord& cls : HostClassRecords()) {
        info[at++] = {*cls.classId, 1, PexIID_ClassFactory, 1};
        for (const HostInterfaceRecord& i : cls.interfaces)
            info[at++] = {*cls.classId, 1, *i.iid, 1};
    }
    info[at] = PexClassInfo{};
    *out = info;
    return 0;
}

// Square root of a 16.16 fixed value by way of an integer root. The integer root of 4.0, stored as
// 262144, is 512, and shifting that left by 8 gives 131072, which is 2.0. A negative input gives
// the root of its magnitude.
int32_t FixMathSqrtValue(int32_t a) {
    // Negated as unsigned, so that the smallest int32_t, which has no positive counterpart, does
    // not overflow.
    uint32_t v = a < 0 ? uint32_t(0) - uint32_t(a) : uint32_t(a);
    int32_t count = 0;
    // Brings large values down by quarters; each quarter halves the root, so one more bit of shift
    // restores it. For 16384.0, stored as 0x40000000, one round leaves a root of 16384, and
    // shifting by 9 gives 0x800000, which is 128.0.
    while (v > 0x3FFF0000u) {
        v >>= 2;
        ++count;
    }
    return int32_t(uint32_t(LongSqrt(v)) << (8 + count));
}

// Moves a rectangle onto the screen without changing its size. One that starts left of or above
// the screen is shifted to 0, and one that then still reaches past the right or bottom edge is
// centred.
PexRect32 FitRectToScreen(PexRect32 r, int32_t screenWidth, int32_t screenHeight) {
    if (r.left < 0) {
        // Moves the right edge by the same amount, before left is overwritten: -20 to 80 becomes 0
        // to 100.
        r.right -= r.left;
        r.left = 0;
    }
    if (r.top < 0) {
        r.bottom -= r.top;
        r.top = 0;
    }
    // Overrunning one edge centres both directions. A width of 2000 on a screen of 1920 gives left
    // -40 and right 1960, so a rectangle too large for the screen hangs over equally on both
    // sides.
    if (r.right > screenWidth || r.bottom > screenHeight) {
        const int32_t width = r.right - r.left;
        const int32_t height = r.bottom - r.top;
        // Each half is taken on its own: an odd width on an even screen
        // lands a pixel further right than the halved difference would
        // put it.
        r.left = screenWidth / 2 - width / 2;
        r.top = screenHeight / 2 - height / 2;
        r.right = r.left + width;
        r.bottom = r.top + height;
    }
    return r;
}

void SetTrackingEnv(TrackingEnv* env) {
    hostclasses_detail::TheShell().env = env;
    // A path begun in the previous environment must not count as pending in the new one, or the
    // first stroke would draw without any segment of its own.
    hostclasses_detail::TheShell().dirty = false;
}
void ClearTrackingEnv() {
    SetTrackingEnv(nullptr);
}
TrackingEnv* GetTrackingEnv() {
    return hostclasses_detail::TheShell().env;
}
bool TrackingDirty() {
    return hostclasses_detail::TheShell().dirty;
}

void NoteTouchedElement(const void* element) {
    auto& touched = hostclasses_detail::TheShell().touched;
    // Elements are kept once. The check searches all chunks, so noting an element costs time in
    // proportion to the size of the set.
    if (!element || IsTouchedElement(element))
        return;
    // A new chunk starts once the last one holds more than the limit, so a full chunk has
    // kTouchedChunkLimit + 1 entries.
    if (touched.empty() || touched.back().size() > kTouchedChunkLimit)
        touched.emplace_back();
    touched.back().push_back(element);
}
bool IsTouchedElement(const void* element) {
    for (const auto& chunk : hostclasses_detail::TheShell().touched)
        if (std::find(chunk.begin(), chunk.end(), element) != chunk.end())
            return true;
    return false;
}
size_t TouchedChunkCount() {
    return hostclasses_detail::TheShell().touched.size();
}
size_t TouchedElementCount() {
    size_t n = 0;
    for (const auto& chunk : hostclasses_detail::TheShell().touched)
        n += chunk.size();
    return n;
}
void ReleaseTouchedSet() {
    hostclasses_detail::TheShell().touched.clear();
}

// Ends the tracking side of a plug-in call and may be called whether or not tracking was in use.
// The touched set goes first and in any case, so elements noted in this call are not taken as
// touched in the next.
void TKEndTrack() {
    ReleaseTouchedSet();
    // An environment still set here means tracking was left open; it is reported and dropped, so
    // later path calls do not draw into it.
    if (GetTrackingEnv()) {
        ModletDebugText("TKEndTrack() expected after TKBeginTrack().");
        ClearTrackingEnv();
    }
    // The plug-in call's kept objects, its open command and its element
    // handles go.
    CbkEndPluginCall();
}

}  // namespace iw
