#pragma once
// The component host: it starts the component runtime at application
// start-up, offers the program's built-in classes to it, turns the
// registry's entries into menu items, buttons and readers, runs an item when
// the user chooses it, and stops everything before a restart and at exit.
//
// The menus live in the window layers above this folder: the shell installs
// them (ModletShellHooks) before the first start. Without them items are
// still walked, recorded and run, but nothing is placed in a menu.
//
// Errors: the start raises the runtime's result as an ExceptionRec inside
// and catches it there; the program then runs without plug-ins. A failing
// entry skips only that entry. An item whose procedure raises disables
// further starts in this process and is reported through the error list.

#include <cstdint>
#include <map>
#include <string>

#include "Core/Mutant/PexRuntime.h"

namespace iw {

class Object;

// One menu entry a class installed: its menu path (at most 255 characters),
// command id and reference value.
inline constexpr size_t kModletMenuPathBytes = 256;
struct ModletItemRecord {
    char path[kModletMenuPathBytes] = {};
    uint16_t commandId = 0;
    int32_t refCon = 0;
};

// The plug-in menus, installed by the shell.
struct ModletShellHooks {
    // The registry cache path; also builds the repeat entry (before items).
    std::string (*prepareMenus)() = nullptr;
    void (*addMenuItem)(const char* category, const char* name, IPexDictionary* entry, bool native,
                        ModletItemRecord* out) = nullptr;
    void (*addFixedMenuItem)(const char* name, IPexDictionary* entry, ModletItemRecord* out) = nullptr;
    void (*sortMenus)() = nullptr;
    void (*resetMenus)() = nullptr;
    void (*rebuildRepeatItem)() = nullptr;
    void (*enableMenuItem)(const ModletItemRecord& record, bool enabled) = nullptr;
    void (*statusText)(const char* text) = nullptr;
    // Selects the pointer tool (before a restart).
    void (*selectPointerTool)() = nullptr;
    // Reports an item's error to the user (the application's error list).
    void (*reportError)(int32_t code) = nullptr;
    void (*beep)() = nullptr;
    // Re-reads the preferences (the debug menu's third command).
    void (*reloadPrefs)() = nullptr;
    // A plug-in window's entry in the Window menu (added, checked when the
    // window is visible; or removed).
    void (*setWindowMenuEntry)(const char* text, void* window, bool add) = nullptr;
    // A plug-in window's item under a menu path and optional sub-path, at
    // a position: removed (show off), else checked or unchecked when it is
    // there, or added to show the window (shown at once when checked).
    void (*setWindowMenuItem)(const char* path, const char* subPath, const char* title, int16_t position,
                              void* window, bool show, bool check) = nullptr;
    // The plug-in windows follow a hide-all or show-all of the panels.
    void (*hideShowWindows)(bool show) = nullptr;
    // The application's pending-work step (views updated, errors shown).
    void (*runPendingWork)() = nullptr;
    // The plug-ins' key monitors: made at each start, gone at each stop;
    // a listener registered (removed) for a board key, true when done.
    void (*startMonitors)() = nullptr;
    void (*stopMonitors)() = nullptr;
    bool (*addNotifier)(const char* key, IPexUnknown* listener) = nullptr;
    bool (*removeNotifier)(const char* key, IPexUnknown* listener) = nullptr;
    // The colour dropped at the point of the current document's active
    // view, as a drop there does; false without an active view.
    bool (*dropOnView)(Object* color, int32_t x, int32_t y) = nullptr;
    // The host's swatch drag of the colour until the mouse button is up.
    // With a point, a drop on a document view is not applied but its point
    // (document units) written there, and the answer says whether the swatch
    // was dropped on a view; without, the view applies the colour.
    bool (*dragSwatch)(Object* color, int32_t* dropX, int32_t* dropY) = nullptr;
    // The element part under the point of the current document's active
    // view (GrafView::FindPartAt); null when the view finds nothing there.
    Object* (*viewHitElem)(int32_t x, int32_t y) = nullptr;
};
void SetModletShellHooks(const ModletShellHooks& hooks);
const ModletShellHooks& GetModletShellHooks();

// Modes of StartModletHost.
inline constexpr int32_t kModletStartFull = 1;
inline constexpr int32_t kModletStartBuiltIn = 0;
// "_rt_MmhProc": the host procedure of an item.
using ModletItemProc = PexResult (*)(IPexDictionary* entry, int32_t repeat);

// Adds the plug-in folder (application folder 1) to the session's search
// folders, depth 3; a failure is swallowed.
void AddAppModletFolder(PexSession* session);
// The folder of the plug-ins that ship with the program (the shell sets
// <program folder>/Xtras at start-up); a full start searches it after the
// plug-in folder. Empty: none.
void SetShippedModletFolder(const std::string& folder);
// The application preference of the key read as a Boolean ("Yes", or a
// text beginning with Y or y).
bool PrefIsYes(const char* key);

// Start-up: keeps the component registry and its start/stop listener.
void PrepareModletHost();
void StartModletHost(int32_t mode);
void StopModletHost(bool releaseRegistry);
// StopModletHost without releasing the registry, then a full start, after
// the pointer tool is selected.
void RestartModletHost();

// Runs the entry's item (the last-run item with repeat): the procedure's
// result, PEX_E_WRONGSTATE without entry or procedure, PEX_E_MISSING after a
// host error (reported; no further starts).
PexResult RunModletItem(IPexDictionary* entry, bool repeat);
void SetLastModletItem(IPexDictionary* entry);
// A command that stops the component system (the debug menu's restarts)
// waits until the running item has returned and released its objects:
// RunModletItem runs it last, or RunDeferredModletCommand.
void DeferModletCommand(void (*command)(int32_t), int32_t argument);
void RunDeferredModletCommand();
IPexDictionary* GetLastModletItem();

// Formats (bounded to 1024 bytes, cut with its NUL) to the debug sink; does
// nothing without a sink.
void ModletDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ModletDebugText(const char* text);
// The host's own IPexIwCallback (made on first use; null without session).
::IPexIwCallback* GetHostIwCallbackObject();
PexSession* GetModletSession();

// The item map by class id.
ModletItemRecord& FindOrAddItemRecord(const PexGuid& classId);
void SetItemRefCon(const PexGuid& classId, int32_t value);
void EnableModletItemMenu(const PexGuid& classId, bool enabled);
size_t ModletItemRecordCount();

// Listeners told when the system starts (event 1) and stops (event 2).
struct AppEventListener {
    void (*start)(int32_t event, void* user) = nullptr;
    void (*stop)(int32_t event, void* user) = nullptr;
    void* user = nullptr;
};
void AddAppEventListener(const AppEventListener& listener);
void RemoveAppEventListener(const AppEventListener& listener);
void NotifyAppEventListeners(int32_t event);

// The start-up notifiers, once per process after a session exists.
void NotifyModletStartup();

// State the built-in classes and tests read.
bool ModletHostStarted();
bool ModletHostStartedOnce();
void SetModletHostStartedOnce(bool once);
bool ModletPluginsSkipped();
void ClearModletPluginsSkipped();
bool ModletItemFailed();
bool ModletHostShuttingDown();
// Set when the first pass could not make a debug sink: the debug menu class
// then registers its commands.
bool ModletDebugMenuMark();
// The application class's constructor keeps the first instance's callback.
void KeepHostCallback(IPexCallback* callback);
// A debug sink of the tests' own (not referenced; null removes it).
void SetModletDebugSinkForTesting(IPexMutantDebugger* sink);
// Forgets every piece of host state (tests).
void ResetModletHostForTesting();
// The enable list's location (tests point it elsewhere; empty: the settings
// folder and item 14 of list 20103).
void SetEnableListPathForTesting(const std::string& path);
std::string EnableListPath();
// The plug-in folder added at a full start (empty: application folder 1).
void SetModletFolderForTesting(const std::string& folder);
// Shift read at the first start (tests: a fixed answer).
void SetShiftHeldForTesting(int held);

}  // namespace iw
