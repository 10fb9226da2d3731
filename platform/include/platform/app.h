// The application and its event queue. plat owns the queue: Qt input on plat
// windows is queued as posted input; sizing, activation and focus are sent
// to the procedures at once; Paint and Timer events are made only when
// nothing else waits. The program runs its own loops with getEvent,
// translate and dispatch, and tracking loops peek at the queue.
//
// Order of retrieval: posted events, then input (in arrival order), then
// Quit, then Paint, then Timer. Consecutive mouse moves are merged into one.
// An exception thrown by a procedure that plat calls from inside Qt is
// caught there and thrown again from the plat call the program is in.
#pragma once

#include "platform/base.h"
#include "platform/event.h"
#include "platform/gfx.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Starts the Qt application (once; later calls answer true). Outside tests
// Qt runs on xcb, with high-DPI scaling off.
bool init(int argc, char** argv);
// Destroys every window and ends the Qt application.
void shutdown();
bool initialized();

// ---- the queue ----

// GetMessage: waits for the next event; false when it is Quit.
bool getEvent(Event& e);
// PeekMessage: the first waiting event for the window (0: any) whose kind
// lies in first .. last ((Null, Null): any kind), removed or kept; the
// others keep their order. False when there is none.
bool peekEvent(Event& e, WindowId window = 0, Ev first = Ev::Null, Ev last = Ev::Null, bool remove = true);
// Blocks until an event waits (WaitMessage).
void waitEvent();
// GetQueueStatus: the QS_ kinds in the queue now (high word) and those that
// arrived since the last call, getEvent or peekEvent (low word), limited to
// `flags`. Input that Qt holds but plat has not queued yet counts.
uint32_t queueStatus(uint32_t flags);
// The same for a poll made again and again (a drawing asking for Escape
// between its elements): events posted here count at once, input that Qt
// holds only when the last poll's look at Qt is a millisecond old or more.
uint32_t pollQueueStatus(uint32_t flags);
// Calls the window's procedure with the event; 0 for dead windows.
intptr_t dispatch(Event& e);
// Calls the window's procedure now, nested; 0 for dead windows.
intptr_t send(WindowId w, Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam);
// Queues an event; false for a window that is not alive (0 is allowed: an
// event for the loop itself).
bool post(WindowId w, Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam);
// Quit comes after everything already posted.
void postQuit(int exitCode);
// TranslateMessage: for KeyDown and SysKeyDown, posts the characters of the
// key (Char or SysChar), one event per code-page byte, lead byte first.
bool translate(const Event& e);
// The time and cursor position of the last event retrieved.
uint32_t eventTime();
Point eventPos();

// ---- keyboard and mouse state ----

// GetKeyState (async false): the state as of the last event retrieved;
// GetAsyncKeyState (async true): the keyboard and buttons now. Negative
// (bit 15) when down; bit 0 is the toggle of Caps Lock, Num Lock and Scroll
// Lock. Asking for the state now takes in the input Qt holds.
int16_t keyState(uint32_t vk, bool async = false);
// The character a key gives with the current key state (ToAscii), in the
// code page; 0 when it gives none.
uint32_t keyChar(uint32_t vk);
// GetKeyboardLayout: the language identifier of the active keyboard layout
// (1037 Hebrew, 1025 Arabic...): the language of the X keyboard group in
// use. 0 when it is not known: no X server (offscreen, Wayland without
// XWayland), no XKB, or a layout of no known language.
uint16_t keyboardLayoutLanguage();
// The languages of the keyboard groups the desktop configured, in group
// order (at most four; 0 for a layout of no known language); empty when
// they cannot be read.
std::vector<uint16_t> keyboardLayoutLanguages();
// The keyboard group in use (0 to 3); -1 when it cannot be read.
int keyboardLayoutGroup();
// Locks the keyboard to a group, as the desktop's layout switcher does;
// false when there is no such group or no X keyboard to switch.
bool selectKeyboardLayoutGroup(int group);
// The language a layout name types ("il" and "il(phonetic)" Hebrew 0x040D,
// "ara" Arabic 0x0401, "us" 0x0409, "de" 0x0407...); 0 when unknown.
uint16_t keyboardLayoutNameLanguage(std::string_view layout);
namespace testing {
// Stands in for the X keyboard groups: their languages and the one in use
// (selectKeyboardLayoutGroup then switches among them).
void setKeyboardLayouts(std::vector<uint16_t> groups, size_t active);
// The X server's groups again.
void useServerKeyboardLayouts();
}  // namespace testing
// The cursor on the screen now (taking in the input Qt holds).
Point cursorPos();
// The pen pressure of the latest tablet event on a plat window, as a 16.16
// fraction of the device's full pressure (0 to 65536); -1 while no pen
// touches (no tablet event yet, or the pen was lifted). Takes in the input
// Qt holds.
int32_t penPressure();
// SetCursorPos: moves the pointer (QCursor::setPos on a display; only
// plat's own record of it on the offscreen platform).
bool setCursorPos(Point screen);
uint32_t doubleClickTime();
void setDoubleClickTime(uint32_t ms);
void beep();

// ---- hooks ----

using HookId = uint32_t;
// A message filter (WH_MSGFILTER) sees every event of plat's modal dialog
// loops and of isDialogEvent (code MSGF_DIALOGBOX) and of menus while they
// are tracked (MSGF_MENU) before anything handles it; answering true
// swallows the event.
using MessageFilter = std::function<bool(int code, Event& e)>;
// A keyboard hook (WH_KEYBOARD) sees every key event (down, up, system keys)
// as it is taken from the queue (code HC_ACTION), with the virtual key and
// the key-message flags; answering true swallows the event.
using KeyboardHook = std::function<bool(int code, uint32_t vk, intptr_t lparam)>;
// A foreground-idle hook (WH_FOREGROUNDIDLE) is called each time one of
// plat's modal loops (dialog boxes, property sheets, common dialogs, message
// boxes: MSGF_DIALOGBOX; menus while tracked: MSGF_MENU) has emptied its
// queue and is about to wait, once per wait and before the owner gets
// EnterIdle; also for a dialog without an owner or with DS_NOIDLEMSG. The
// program's own loops call none. Every idle hook is called.
using IdleHook = std::function<void(int code)>;
// Hooks are called newest first; the first that swallows ends the chain.
HookId addMessageFilter(MessageFilter filter);
HookId addKeyboardHook(KeyboardHook hook);
HookId addIdleHook(IdleHook hook);
bool removeHook(HookId id);
// CallMsgFilter: true when a message filter swallowed the event.
bool callMessageFilter(Event& e, int code);

// ---- handing over to the running instance ----

class SingleInstance;
// The private message a running instance's frame gets when a later start
// handed over its command line.
inline constexpr uint32_t kHandOverMessage = 32805;
// The longest command line the frame reads (the rest is cut).
inline constexpr size_t kMaxHandOverBytes = 259;
// The first instance serves later starts: each message a later start sends
// (SingleInstance::signalFirst) restores its top-level window of the frame
// class when it is minimised, shows it, puts it on top and activates it,
// and, unless the command line is empty, keeps the line for
// readForwardedCommandLine and posts kHandOverMessage (User) to the frame.
// Without such a window the message is dropped. False when the instance is
// not the first or plat is not started.
bool serveHandOver(SingleInstance& instance, std::string_view frameClass);
// The command line handed over last (at most kMaxHandOverBytes), once; false
// and an empty line when none waits.
bool readForwardedCommandLine(std::string& line);

// ---- system values ----

int32_t sysMetric(int index);  // SM_
Color sysColor(int index);     // COLOR_
Brush sysColorBrush(int index);

}  // namespace plat
