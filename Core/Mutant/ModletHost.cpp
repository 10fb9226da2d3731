/*
 * Runs the plug-in system of the program: it opens a session, registers the modules, turns
 * registry entries into menu items, buttons, filters, readers and writers, runs them on request
 * and takes it all down again. One HostState, reached through TheHost, is shared by all functions.
 * StartModletHost visits the registry twice, first for interrogators and then for items, and
 * leaves in each runnable entry a number that RunModletItem later reads to choose how to run it.
 * StopModletHost drops the host's references before it destroys the session, and listeners hear of
 * both events. Failures travel inside as ExceptionRec.
 */
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/VobReadWrite.h"

#include "Core/Mutant/CPGraf.h"
#include "Core/Mutant/ClipFormatTable.h"
#include "Core/Mutant/PluginModules.h"
#include "Core/Mutant/ModletReaders.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <utility>
#include <vector>

#include "Core/Db/BusyIndicator.h"
#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Mutant/EnableList.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/PathOpsClass.h"
#include "Core/Mutant/PexRegistry.h"
#include "Core/Mutant/PixelAccess.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "platform/app.h"
#include "platform/sys.h"

namespace iw {

namespace modlethost_detail {

constexpr int32_t kStatusList = 20163;
constexpr int32_t kStartupStatusItem = 37;
constexpr int32_t kEnableListNames = 20103;
constexpr int32_t kEnableListFileItem = 14;
constexpr int32_t kSearchDepth = 3;
constexpr uint32_t kVkShift = 0x10;

// The procedures an item's "_rt_MmhProc" names. The value is a 32-bit
// integer, too small for an address on this system: it holds the
// procedure's number.
enum ProcNumber : int32_t { kMenuProc = 1, kHostMenuProc = 2, kButtonProc = 3, kPixelFilterProc = 4 };

// One record per class id, found by a linear search. Entries of the same class share it.
struct ItemRecordEntry {
    PexGuid classId;
    ModletItemRecord record;
};

struct HostState {
    // Set during a start before the session is opened, so a non-null session does not mean the
    // host is started.
    PexSession* session = nullptr;
    // True from a successful start to the next stop, while startedOnce stays true across stops.
    bool started = false;
    bool startedOnce = false;
    bool pluginsSkipped = false;
    // Set when a run ends in an exception. From then on StartModletHost returns at once.
    bool itemFailed = false;
    bool shuttingDown = false;
    // Set when a stop ran during an item's run: the item's objects and its
    // entry went with the session.
    bool stoppedDuringRun = false;
    // Counts nested calls of RunModletItem. A stop uses it to learn that an item is still on the
    // call stack.
    int32_t runDepth = 0;
    bool debugMenuMark = false;
    bool startupNotified = false;
    // The three object pointers below each stand for one reference, which is released when the
    // host stops.
    IPexCallback* hostCallback = nullptr;
    IPexMutantDebugger* debugSink = nullptr;
    ::IPexIwCallback* iwCallback = nullptr;
    // Borrowed, without a reference. It points into the session's registry, so it must be null
    // before the session is destroyed.
    IPexDictionary* lastItem = nullptr;
    std::vector<ItemRecordEntry> items;
    std::list<AppEventListener> listeners;
    ModletShellHooks hooks;
    std::string enableListPath;
    std::string folder;
    std::string shippedFolder;
    // -1 asks the keyboard, 0 stands for not held and any larger value for held.
    int shiftForTesting = -1;
    // Room for one command that waits until an item's run is over.
    void (*deferred)(int32_t) = nullptr;
    int32_t deferredArgument = 0;
};
HostState& TheHost() {
    static HostState state;
    return state;
}

// Turns a result code into an exception, so that a sequence of calls can stop at its first
// failure. The code is kept in the exception.
void ThrowIf(PexResult r) {
    if (r != 0)
        throw ExceptionRec(r);
}

bool ShiftHeld() {
    HostState& h = TheHost();
    if (h.shiftForTesting >= 0)
        return h.shiftForTesting != 0;
    // The key as the keyboard holds it now: no window has had a key event yet.
    return plat::keyState(kVkShift, true) < 0;
}

void StatusText(const char* text) {
    if (auto hook = TheHost().hooks.statusText)
        hook(text);
}

// The flag tells a missing value from an empty one, as both give an empty string. The last byte is
// forced to 0 in case the stored text fills the buffer without a terminator.
std::string EntryString(IPexDictionary* entry, const char* key, bool* found) {
    char buffer[PEX_MAX_NAME] = {};
    *found = entry->vtbl->Get(entry, PEX_TYPE_STRING, buffer, sizeof buffer, key) == 0;
    buffer[sizeof buffer - 1] = 0;
    return *found ? std::string(buffer) : std::string();
}

// Marks the entry as runnable. RunModletItem reads the same key and refuses an entry that lacks
// it.
void PutProc(IPexDictionary* entry, ProcNumber proc) {
    const int32_t value = proc;
    ThrowIf(entry->vtbl->Put(entry, PEX_TYPE_INT32, &value, sizeof value, "_rt_MmhProc"));
}

// Copies the path and the command number only, so a reference value set earlier through
// SetItemRefCon survives.
void StoreRecord(const PexGuid& classId, const ModletItemRecord& made) {
    ModletItemRecord& record = FindOrAddItemRecord(classId);
    std::memcpy(record.path, made.path, sizeof record.path);
    record.path[sizeof record.path - 1] = 0;
    record.commandId = made.commandId;
}

// What the two registry walks need, handed to their callbacks through the untyped user pointer.
struct Pass {
    int32_t mode;
    IPexCache* cache;
    EnableList* list;
};

// In any mode but the full one only the debug menu's class gets through, so a reduced start still
// offers that item.
bool Considered(const Pass& pass, const PexGuid* classId) {
    return pass.mode == kModletStartFull || (classId && *classId == PexCLSID_DebugMenu);
}

// The first walk: creates the debug sink and lets each interrogator run once. It returns 0 in all
// cases, which keeps the walk going.
PexResult InterrogatorEntry(IPexDictionary* entry, const PexGuid* classId, const PexGuid* iid, void* user) {
    auto* pass = static_cast<Pass*>(user);
    if (!Considered(*pass, classId) || !iid)
        return 0;
    try {
        HostState& h = TheHost();
        if (*iid == PexIID_IPexMutantDebugger) {
            // A sink from an earlier entry is released before it is replaced, so with several
            // debuggers the last one counts.
            if (h.debugSink) {
                h.debugSink->vtbl->Release(h.debugSink);
                h.debugSink = nullptr;
            }
            void* made = nullptr;
            if (pass->cache->vtbl->CreateFromEntry(pass->cache, entry, iid, &made) == 0 && made) {
                h.debugSink = static_cast<IPexMutantDebugger*>(made);
            } else {
                h.debugSink = nullptr;
                // The mark records that a debugger entry exists whose object could not be made.
                h.debugMenuMark = true;
            }
        } else if (*iid == PexIID_IPexIwInterrogator) {
            void* made = nullptr;
            ThrowIf(pass->cache->vtbl->CreateFromEntry(pass->cache, entry, iid, &made));
            auto* object = static_cast<IPexIwNotified*>(made);
            // An interrogator is needed for this one call only, so its object is released right
            // after it.
            object->vtbl->Notify(object);
            object->vtbl->Release(object);
        }
    } catch (const ExceptionRec&) {
        // One entry's failure skips that entry only.
    }
    return 0;
}

// The second walk: chooses by interface how an entry is installed. Menu items and filters that the
// enable list disables return before PutProc, so they get neither a menu place nor a procedure
// number.
PexResult ItemEntry(IPexDictionary* entry, const PexGuid* classId, const PexGuid* iid, void* user) {
    auto* pass = static_cast<Pass*>(user);
    if (!Considered(*pass, classId) || !iid || !classId)
        return 0;
    try {
        const ModletShellHooks& hooks = TheHost().hooks;
        if (*iid == PexIID_IPexIwMenuItem) {
            bool hasCategory = false, hasName = false;
            const std::string category = EntryString(entry, "IPex_Item_Category", &hasCategory);
            const std::string name = EntryString(entry, "IPex_Item_Name", &hasName);
            if (!hasCategory || !hasName || pass->list->IsDisabled(name, category))
                return 0;
            PutProc(entry, kMenuProc);
            ModletItemRecord made;
            if (hooks.addMenuItem)
                hooks.addMenuItem(category.c_str(), name.c_str(), entry, true, &made);
            // The record is stored even when no shell hook is set; it then holds the defaults of a
            // new ModletItemRecord.
            StoreRecord(*classId, made);
        } else if (*iid == PexIID_IPexIwHostMenuItem) {
            bool hasName = false;
            const std::string name = EntryString(entry, "IPex_Item_Name", &hasName);
            // Host items are not looked up in the enable list, so a user cannot switch them off
            // there.
            if (!hasName)
                return 0;
            PutProc(entry, kHostMenuProc);
            ModletItemRecord made;
            if (hooks.addFixedMenuItem)
                hooks.addFixedMenuItem(name.c_str(), entry, &made);
            StoreRecord(*classId, made);
        } else if (*iid == PexIID_IPexIwButtonItem) {
            // A button gets only its procedure number, with no menu item and no record. RunProc
            // later reads from the entry which interface to create.
            PutProc(entry, kButtonProc);
        } else if (*iid == PexIID_IPexPixelFilter) {
            bool hasCategory = false, hasName = false;
            const std::string category = EntryString(entry, "IPexPixelFilter_Category", &hasCategory);
            const std::string name = EntryString(entry, "IPexPixelFilter_Name", &hasName);
            uint8_t native = 0;
            const bool hasNative =
                entry->vtbl->Get(entry, PEX_TYPE_BOOLEAN, &native, sizeof native, "IPexPixelFilter_IsPexNative") == 0;
            // A filter that lacks its category, its name or the native flag is left out. The flag
            // has to be present even when its value is 0.
            if (!hasCategory || !hasName || !hasNative || pass->list->IsDisabled(name, category))
                return 0;
            PutProc(entry, kPixelFilterProc);
            ModletItemRecord made;
            if (hooks.addMenuItem)
                hooks.addMenuItem(category.c_str(), name.c_str(), entry, native != 0, &made);
            StoreRecord(*classId, made);
        } else if (*iid == PexIID_IPexIwReaderItem) {
            InstallModletReader(pass->cache, entry, pass->list);
        } else if (*iid == PexIID_IPexIwWriterItem) {
            InstallModletWriter(pass->cache, entry, pass->list);
        }
    } catch (const ExceptionRec&) {
    }
    return 0;
}

// Creates the entry's object for the interface, calls its slot 3 with the
// repeat flag and lets it go (unless a stop took it with the session).
PexResult RunThrough(IPexDictionary* entry, const PexGuid& iid, int32_t repeat) {
    PexSession* session = TheHost().session;
    // With nothing to run the answer is 0, the same as success.
    if (!entry || !session)
        return 0;
    IPexCache* cache = PexGetCache(session);
    if (!cache)
        return PEX_E_WRONGSTATE;
    void* made = nullptr;
    const PexResult created = cache->vtbl->CreateFromEntry(cache, entry, &iid, &made);
    // The registry's reference is given back before the result is checked, since ThrowIf would
    // otherwise leave with it still held.
    cache->vtbl->Release(cache);
    ThrowIf(created);
    // The object is used as a menu item whatever interface was asked for. This holds as long as
    // each interface that RunProc passes has its run method in the same slot with the same
    // arguments.
    auto* item = static_cast<IPexIwMenuItem*>(made);
    const PexResult result = item->vtbl->Invoke(item, int32_t(uint8_t(repeat != 0)));
    // A stop during Invoke has already taken the object away with the session, and releasing it
    // then would touch freed memory.
    if (!TheHost().stoppedDuringRun)
        item->vtbl->Release(item);
    return result;
}

// Creates the entry's pixel filter and runs it over the selected images in
// a command named like the item.
PexResult RunFilterItem(IPexDictionary* entry, int32_t repeat) {
    PexSession* session = TheHost().session;
    ::IPexIwCallback* callback = GetHostIwCallbackObject();
    if (!entry || !session || !callback)
        return 0;
    IPexCache* cache = PexGetCache(session);
    if (!cache)
        return PEX_E_WRONGSTATE;
    void* made = nullptr;
    const PexResult created = cache->vtbl->CreateFromEntry(cache, entry, &PexIID_IPexPixelFilter, &made);
    cache->vtbl->Release(cache);
    // The failure is returned and not thrown as in RunThrough, so it does not set itemFailed. The
    // status text is cleared, and a null object with a result of 0 is reported as PEX_E_MISSING.
    if (created != 0 || !made) {
        callback->vtbl->IWISetStatusText(callback, nullptr);
        return created ? created : PEX_E_MISSING;
    }
    bool found = false;
    const std::string name = EntryString(entry, "IPexPixelFilter_Name", &found);
    auto* filter = static_cast<::IPexPixelFilter*>(made);
    const PexResult result = RunPixelFilter(callback, filter, name, repeat);
    if (!TheHost().stoppedDuringRun)
        filter->vtbl->Release(filter);
    return result;
}

PexResult RunProc(int32_t proc, IPexDictionary* entry, int32_t repeat) {
    switch (proc) {
        case kMenuProc:
            return RunThrough(entry, PexIID_IPexIwMenuItem, repeat);
        case kHostMenuProc:
            return RunThrough(entry, PexIID_IPexIwHostMenuItem, repeat);
        case kPixelFilterProc:
            return RunFilterItem(entry, repeat);
        // One number serves all buttons, so the interface to create comes from the entry's
        // "InterfaceID".
        case kButtonProc: {
            PexGuid iid{};
            ThrowIf(entry->vtbl->Get(entry, PEX_TYPE_GUID, &iid, sizeof iid, "InterfaceID"));
            return RunThrough(entry, iid, repeat);
        }
        default:
            return PEX_E_WRONGSTATE;
    }
}

// Creates, notifies and releases one object for each entry of the wanted interface. Entries whose
// object cannot be made are passed over, while a failure of the walk itself is thrown. The session
// must exist.
void NotifyEntries(const PexGuid& wanted) {
    PexSession* session = TheHost().session;
    IPexCache* cache = PexGetCache(session);
    if (!cache)
        return;
    struct Ctx {
        IPexCache* cache;
        const PexGuid* wanted;
    } ctx{cache, &wanted};
    const PexResult r = cache->vtbl->EnumerateRegistryEntries(
        cache,
        [](IPexDictionary* entry, const PexGuid*, const PexGuid* iid, void* u) -> PexResult {
            auto* c = static_cast<Ctx*>(u);
            if (!iid || !(*iid == *c->wanted))
                return 0;
            void* made = nullptr;
            if (c->cache->vtbl->CreateFromEntry(c->cache, entry, iid, &made) == 0 && made) {
                auto* object = static_cast<IPexIwNotified*>(made);
                object->vtbl->Notify(object);
                object->vtbl->Release(object);
            }
            return 0;
        },
        &ctx);
    cache->vtbl->Release(cache);
    ThrowIf(r);
}

// Only clears pointers and releases nothing; callers give up references before they come here. It
// also resets the started and shutting-down flags, so the next start begins from a stopped state.
void ForgetHostObjects() {
    HostState& h = TheHost();
    h.hostCallback = nullptr;
    h.debugSink = nullptr;
    h.iwCallback = nullptr;
    ForgetHostCPGraf();
    h.lastItem = nullptr;
    h.session = nullptr;
    h.started = false;
    h.shuttingDown = false;
}

}  // namespace modlethost_detail

void SetModletShellHooks(const ModletShellHooks& hooks) {
    modlethost_detail::TheHost().hooks = hooks;
}
const ModletShellHooks& GetModletShellHooks() {
    return modlethost_detail::TheHost().hooks;
}

// Takes the path set for tests if there is one, and otherwise builds it from the settings folder
// and a file name from the resources, with a fixed name if the resource is empty.
std::string EnableListPath() {
    const std::string& path = modlethost_detail::TheHost().enableListPath;
    if (!path.empty())
        return path;
    std::string name = LoadListString(modlethost_detail::kEnableListNames, modlethost_detail::kEnableListFileItem);
    if (name.empty())
        name = "Inkwright Plug-in Settings";
    return (plat::settingsFolder() / name).native();
}

void AddAppModletFolder(PexSession* session) {
    using namespace modlethost_detail;
    // The folder set for tests replaces the user's plug-in folder. Both paths are passed on with a
    // trailing slash, added only where it is lacking, and searched to the same depth.
    const HostState& h = TheHost();
    const std::string folder = !h.folder.empty() ? h.folder : GetAppFolderPath(kAppFolderPlugins).native();
    // A folder that cannot be walked leaves the program without plug-ins;
    // the start goes on.
    if (!folder.empty())
        (void)PexAddSearchFolder(session, (folder + (folder.back() == '/' ? "" : "/")).c_str(), kSearchDepth);
    // The plug-ins that ship with the program, searched after the user's.
    const std::string& shipped = h.shippedFolder;
    if (!shipped.empty() && shipped != folder)
        (void)PexAddSearchFolder(session, (shipped + (shipped.back() == '/' ? "" : "/")).c_str(), kSearchDepth);
}

// Takes effect at the next full start, since the search folders are added while a session is being
// opened.
void SetShippedModletFolder(const std::string& folder) {
    modlethost_detail::TheHost().shippedFolder = folder;
}

bool PrefIsYes(const char* key) {
    return key && GetPrefBool(key);
}

void PrepareModletHost() {
    // The registry of plug-in tools and buttons lives from here to exit and
    // follows every start and stop of the system.
    (void)GetComponentRegistry();
    AppEventListener listener;
    listener.start = [](int32_t event, void*) { GetComponentRegistry().OnComponentEvent(event); };
    listener.stop = [](int32_t event, void*) { GetComponentRegistry().OnComponentEvent(event); };
    // Removing an equal listener before adding it keeps a second call of this function from
    // registering the registry twice.
    RemoveAppEventListener(listener);
    AddAppEventListener(listener);
}

void StartModletHost(int32_t mode) {
    using namespace modlethost_detail;
    HostState& h = TheHost();
    // Leaves without telling the listeners, so their start event comes only from a start that was
    // really tried.
    if (h.itemFailed || h.started)
        return;
    // The key is read until the first start succeeds. Later starts, restarts included, keep that
    // decision unless ClearModletPluginsSkipped is called.
    if (!h.startedOnce)
        h.pluginsSkipped = ShiftHeld();
    // Declared outside the try block so that the handler can release it if creating the session
    // throws.
    IPexCalloc* allocator = nullptr;
    // The busy flag is cleared while the items are installed and given back
    // afterwards, so that the transfers that follow show the indicator.
    const bool busyFlag = BusyFlag();
    try {
        h.lastItem = nullptr;
        const std::string cachePath = h.hooks.prepareMenus ? h.hooks.prepareMenus() : PexDefaultCachePath();
        allocator = CIWCallocCreate();
        if (!allocator)
            throw ExceptionRec(-108);
        PexSession* session = nullptr;
        PexResult r = PexCreateSession(allocator, cachePath.c_str(), &PexCLSID_Application, &session);
        // Released whether or not the session was created, and set to null so that the handler
        // does not release it a second time.
        allocator->vtbl->Release(allocator);
        allocator = nullptr;
        ThrowIf(r);
        // Stored before the session is opened: if a later step throws, the handler finds it here
        // and destroys it.
        h.session = session;
        if (h.hooks.startMonitors)
            h.hooks.startMonitors();
        ThrowIf(PexSessionOpen(session));
        ThrowIf(PexSetAppClassCallbacks(session, HostGetClassObject, HostGetInterface, HostGetClassForm,
                                        HostCanUnloadNow, HostGetClassInfo));
        // The path operations register through the main program's library
        // as well, with a record of their own.
        ThrowIf(RegisterPathOpsClass(session));
        if (mode == kModletStartFull && !h.pluginsSkipped)
            AddAppModletFolder(session);
        ThrowIf(PexRegisterModlets(session, nullptr, nullptr));
        // With the plug-ins skipped no entry is visited, so no items are installed, but the
        // session still runs.
        if (!h.pluginsSkipped) {
            StatusText(LoadListString(kStatusList, kStartupStatusItem).c_str());
            SetBusyFlag(false);
            IPexCache* cache = PexGetCache(session);
            if (!cache)
                throw ExceptionRec(PEX_E_WRONGSTATE);
            // A list left from an earlier run is dropped first. Only a full start reads it from
            // its file again, so a reduced start works with an empty one.
            FreeEnableList();
            if (mode == kModletStartFull) {
                ReadEnableList();
                SortEnableList();
            }
            Pass pass{mode, cache, &TheEnableList()};
            // Interrogators run over the whole registry before any item is installed. If that walk
            // fails, the second one is skipped and its result counts as 0.
            PexResult first = cache->vtbl->EnumerateRegistryEntries(cache, InterrogatorEntry, &pass);
            // Clears the records of the previous run, so records made before this point do not
            // reach the item walk.
            h.items.clear();
            PexResult second = first == 0 ? cache->vtbl->EnumerateRegistryEntries(cache, ItemEntry, &pass) : 0;
            // The list is saved only after a full start in which both walks succeeded. Otherwise
            // it is freed and the file stays as it was.
            if (mode == kModletStartFull && first == 0 && second == 0) {
                RegisterTranslationFormats();
                SaveEnableList();
            }
            else
                FreeEnableList();
            cache->vtbl->Release(cache);
            ThrowIf(first);
            ThrowIf(second);
        }
        if (h.hooks.sortMenus)
            h.hooks.sortMenus();
        // Set before the translators are registered: an exception from them then leaves the
        // running session alone, because the handler destroys it only while started is false.
        h.started = true;
        h.startedOnce = true;
        // Format translators live as long as this run of the host: a reader
        // and a writer for each, made again at every full start.
        if (mode == kModletStartFull && !h.pluginsSkipped)
            (void)RegisterTranslatorReadersWriters();
        StopBusyIndicator();
        SetBusyFlag(busyFlag);
        StatusText("");
    } catch (const ExceptionRec&) {
        if (allocator)
            allocator->vtbl->Release(allocator);
        StopBusyIndicator();
        SetBusyFlag(busyFlag);
        StatusText("");
        // Not started: the session goes now, as no stop will take it.
        if (!h.started && h.session) {
            if (h.hooks.resetMenus)
                h.hooks.resetMenus();
            // The host's references are released while the session still exists; destroying it
            // comes last.
            if (h.debugSink) {
                h.debugSink->vtbl->Release(h.debugSink);
                h.debugSink = nullptr;
            }
            if (h.hostCallback) {
                h.hostCallback->vtbl->Release(h.hostCallback);
                h.hostCallback = nullptr;
            }
            // While this is set KeepHostCallback takes no new reference, which nobody would
            // release.
            h.shuttingDown = true;
            PexDestroySession(&h.session);
            ForgetHostObjects();
        }
    }
    // Reached after a failed start too, so a listener that needs a running host has to check
    // ModletHostStarted.
    NotifyAppEventListeners(1);
}

// Does nothing unless the host is started. releaseRegistry also clears the component registry,
// which a restart leaves in place.
void StopModletHost(bool releaseRegistry) {
    using namespace modlethost_detail;
    HostState& h = TheHost();
    if (!h.started)
        return;
    try {
        // Listeners are told first, while the session and its objects can still be used.
        NotifyAppEventListeners(2);
        // The translators' code goes with their libraries: the readers and
        // writers made of them let them go first.
        ForgetTranslatorWriters();
        // Has a handler of its own, so that a failure in a terminator does not skip the rest of
        // the stop.
        try {
            NotifyEntries(PexIID_IPexIwTerminator);
        } catch (const ExceptionRec&) {
        }
        RemoveModletReaders();
        if (h.hooks.stopMonitors)
            h.hooks.stopMonitors();
        // A restart reads the plug-ins' resources again (they may have
        // changed with their libraries).
        ForgetPluginModules();
        h.started = false;
        if (h.debugSink) {
            IPexMutantDebugger* sink = h.debugSink;
            // The pointer is cleared before the release, so code that the release sets off finds
            // no sink instead of one that is going away. The two callbacks below follow the same
            // pattern.
            h.debugSink = nullptr;
            sink->vtbl->Release(sink);
        }
        if (h.iwCallback) {
            ::IPexIwCallback* cb = h.iwCallback;
            h.iwCallback = nullptr;
            cb->vtbl->Release(cb);
        }
        ReleaseHostCPGraf();
        // Menu items were given registry entries when they were made, so the menus are reset
        // before the session that owns the entries is destroyed.
        if (h.hooks.resetMenus)
            h.hooks.resetMenus();
        if (h.hostCallback) {
            IPexCallback* cb = h.hostCallback;
            h.hostCallback = nullptr;
            cb->vtbl->Release(cb);
        }
        h.shuttingDown = true;
        // An item further up the call stack has called for this stop. The flag tells its runner
        // not to release an object that is gone.
        if (h.runDepth > 0)
            h.stoppedDuringRun = true;
        h.lastItem = nullptr;
        PexDestroySession(&h.session);
        h.shuttingDown = false;
        h.items.clear();
        if (releaseRegistry)
            GetComponentRegistry().Clear();
    } catch (const ExceptionRec&) {
    }
    ForgetHostObjects();
}

// Selects the pointer tool before the plug-ins go, then stops and makes a full start. After an
// item has failed, StartModletHost returns at once and the host stays stopped.
void RestartModletHost() {
    if (auto select = GetModletShellHooks().selectPointerTool)
        select();
    StopModletHost(false);
    StartModletHost(kModletStartFull);
}

PexResult RunModletItem(IPexDictionary* entry, bool repeat) {
    using namespace modlethost_detail;
    HostState& h = TheHost();
    // Only the outermost run clears the flag. A nested run must leave it set, as the outer one
    // still has to see it.
    if (h.runDepth == 0)
        h.stoppedDuringRun = false;
    ++h.runDepth;
    // A repeat ignores the entry passed in and runs the last item, which may be null; the result
    // is then PEX_E_WRONGSTATE.
    if (repeat)
        entry = h.lastItem;
    int32_t proc = 0;
    if (entry && entry->vtbl->Get(entry, PEX_TYPE_INT32, &proc, sizeof proc, "_rt_MmhProc") != 0)
        proc = 0;
    PexResult result = PEX_E_WRONGSTATE;
    try {
        if (entry && proc)
            result = RunProc(proc, entry, repeat ? 1 : 0);
    } catch (const ExceptionRec& e) {
        // The exception ends here: the user is told through the hook, and further starts of the
        // host are blocked.
        h.itemFailed = true;
        if (h.hooks.reportError)
            h.hooks.reportError(e.code());
        result = PEX_E_MISSING;
    }
    // Has to come before the depth is lowered, because SetLastModletItem looks at stoppedDuringRun
    // and must not keep an entry that went with its session. A failed run also becomes the last
    // item.
    if (entry && proc)
        SetLastModletItem(entry);
    if (--h.runDepth == 0)
        h.stoppedDuringRun = false;
    // Runs after the item's object has been dealt with, so the command may do what would be too
    // early during the run, such as restarting the host.
    RunDeferredModletCommand();
    return result;
}

// There is one place only, so a second command replaces the first, which is then not run.
void DeferModletCommand(void (*command)(int32_t), int32_t argument) {
    auto& h = modlethost_detail::TheHost();
    h.deferred = command;
    h.deferredArgument = argument;
}

void RunDeferredModletCommand() {
    auto& h = modlethost_detail::TheHost();
    void (*command)(int32_t) = h.deferred;
    // Cleared before the call, so that the command can defer another one and does not run again
    // itself.
    h.deferred = nullptr;
    if (command)
        command(h.deferredArgument);
}

void SetLastModletItem(IPexDictionary* entry) {
    using namespace modlethost_detail;
    HostState& h = TheHost();
    // During a shutdown, or after a stop inside a run, the entry may no longer exist, so null is
    // stored instead.
    if (h.shuttingDown || h.stoppedDuringRun)
        entry = nullptr;
    // The menu's repeat item is rebuilt only when the last item really changes.
    if (entry != h.lastItem) {
        h.lastItem = entry;
        if (h.hooks.rebuildRepeatItem)
            h.hooks.rebuildRepeatItem();
    }
    TKEndTrack();
}

IPexDictionary* GetLastModletItem() {
    return modlethost_detail::TheHost().lastItem;
}

void ModletDebugText(const char* text) {
    IPexMutantDebugger* sink = modlethost_detail::TheHost().debugSink;
    if (sink && text)
        sink->vtbl->Print(sink, text);
}

void ModletDebugPrintf(const char* format, ...) {
    // Without a sink the formatting is skipped altogether.
    if (!modlethost_detail::TheHost().debugSink || !format)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 1023 characters and a terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ModletDebugText(text);
}

::IPexIwCallback* GetHostIwCallbackObject() {
    using namespace modlethost_detail;
    HostState& h = TheHost();
    // Made at the first request and kept until the host stops, so callers borrow it and must not
    // release it. It is null without a session, and a failed creation throws.
    if (!h.iwCallback && h.session) {
        void* made = nullptr;
        ThrowIf(PexCreateInstance(h.session, &PexCLSID_Application, &PexIID_IPexIwCallback, &made));
        h.iwCallback = static_cast<::IPexIwCallback*>(made);
    }
    return h.iwCallback;
}

PexSession* GetModletSession() {
    return modlethost_detail::TheHost().session;
}

// The reference points into a vector, so adding another record may move it. Use it at once and do
// not store it.
ModletItemRecord& FindOrAddItemRecord(const PexGuid& classId) {
    auto& items = modlethost_detail::TheHost().items;
    for (auto& entry : items)
        if (entry.classId == classId)
            return entry.record;
    items.push_back({classId, {}});
    return items.back().record;
}

// Creates the record if the class has none yet. The next start that visits the registry clears the
// records, and the value with them.
void SetItemRefCon(const PexGuid& classId, int32_t value) {
    FindOrAddItemRecord(classId).refCon = value;
}

// Unlike SetItemRefCon this adds no record: a class without one is ignored.
void EnableModletItemMenu(const PexGuid& classId, bool enabled) {
    auto& h = modlethost_detail::TheHost();
    for (auto& entry : h.items)
        if (entry.classId == classId) {
            if (h.hooks.enableMenuItem)
                h.hooks.enableMenuItem(entry.record, enabled);
            return;
        }
}

size_t ModletItemRecordCount() {
    return modlethost_detail::TheHost().items.size();
}

// New listeners go to the front, so the latest one added hears an event first.
void AddAppEventListener(const AppEventListener& listener) {
    modlethost_detail::TheHost().listeners.push_front(listener);
}

// Two listeners are equal when start, stop and user all match. One call removes one of them, so a
// listener added twice has to be removed twice.
void RemoveAppEventListener(const AppEventListener& listener) {
    auto& listeners = modlethost_detail::TheHost().listeners;
    for (auto it = listeners.begin(); it != listeners.end(); ++it)
        if (it->start == listener.start && it->stop == listener.stop && it->user == listener.user) {
            listeners.erase(it);
            return;
        }
}

void NotifyAppEventListeners(int32_t event) {
    // A copy: a listener may add or remove listeners.
    const std::list<AppEventListener> listeners = modlethost_detail::TheHost().listeners;
    for (const AppEventListener& l : listeners) {
        try {
            // Event 2 is the stop; any other number goes to the start function. Each call has its
            // own handler, so one listener's exception does not keep the event from the rest.
            if (event == 2) {
                if (l.stop)
                    l.stop(event, l.user);
            } else if (l.start) {
                l.start(event, l.user);
            }
        } catch (const ExceptionRec&) {
        }
    }
}

void NotifyModletStartup() {
    auto& h = modlethost_detail::TheHost();
    if (h.startupNotified || !h.session)
        return;
    // Set before the notification, so neither a nested call nor a failure brings a second one.
    // Without a session the function returns earlier, and a later call can still notify.
    h.startupNotified = true;
    try {
        modlethost_detail::NotifyEntries(PexIID_IPexIwStartupNotifier);
    } catch (const ExceptionRec&) {
    }
}

bool ModletHostStarted() { return modlethost_detail::TheHost().started; }
bool ModletHostStartedOnce() { return modlethost_detail::TheHost().startedOnce; }
void SetModletHostStartedOnce(bool once) { modlethost_detail::TheHost().startedOnce = once; }
bool ModletPluginsSkipped() { return modlethost_detail::TheHost().pluginsSkipped; }
void ClearModletPluginsSkipped() { modlethost_detail::TheHost().pluginsSkipped = false; }
bool ModletItemFailed() { return modlethost_detail::TheHost().itemFailed; }
bool ModletHostShuttingDown() { return modlethost_detail::TheHost().shuttingDown; }
bool ModletDebugMenuMark() { return modlethost_detail::TheHost().debugMenuMark; }

void KeepHostCallback(IPexCallback* callback) {
    auto& h = modlethost_detail::TheHost();
    // Only the first callback is kept, with a reference that the stop releases. Later ones are
    // ignored until then.
    if (h.hostCallback || h.shuttingDown || !callback)
        return;
    callback->vtbl->AddRef(callback);
    h.hostCallback = callback;
}

// Stops the host and returns to a fresh state, keeping the shell hooks, the enable list path, the
// plug-in folder and the Shift setting. Listeners and the shipped folder are not carried over and
// have to be set again.
void ResetModletHostForTesting() {
    StopModletHost(false);
    auto& h = modlethost_detail::TheHost();
    h.deferred = nullptr;
    const ModletShellHooks hooks = h.hooks;
    const std::string list = h.enableListPath, folder = h.folder;
    const int shift = h.shiftForTesting;
    h = modlethost_detail::HostState{};
    h.hooks = hooks;
    h.enableListPath = list;
    h.folder = folder;
    h.shiftForTesting = shift;
}

// Adds no reference of its own, although a stop releases the sink, so the caller hands over one
// reference.
void SetModletDebugSinkForTesting(IPexMutantDebugger* sink) {
    modlethost_detail::TheHost().debugSink = sink;
}

void SetEnableListPathForTesting(const std::string& path) {
    modlethost_detail::TheHost().enableListPath = path;
}
void SetModletFolderForTesting(const std::string& folder) {
    modlethost_detail::TheHost().folder = folder;
}
void SetShiftHeldForTesting(int held) {
    modlethost_detail::TheHost().shiftForTesting = held;
}

}  // namespace iw
