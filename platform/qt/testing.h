// What tests of the window layer reach inside it for: the Qt widgets of a
// window (to synthesize input and read the screen) and a reset between
// tests. Internal to iwplat and its tests.
#pragma once

#include "platform/base.h"

#include <functional>
#include <string>
#include <vector>

class QImage;
class QMimeData;
class QScrollBar;
class QWidget;

namespace plat {
class DC;
}  // namespace plat

namespace plat::testing {

// Makes fontconfig read another configuration file (an empty path: the
// environment's again) and drops the family lists, as a change of the
// installed fonts does.
void useFontConfig(const std::string& file);

// The widget that shows the client area (input goes to it), the widget of
// the whole window, and a window's own scroll bar (SB_HORZ, SB_VERT).
QWidget* clientWidget(WindowId w);
QWidget* outerWidget(WindowId w);
QScrollBar* scrollBar(WindowId w, int bar);
// The backing image of the client area.
const QImage* backingImage(WindowId w);
// Destroys every window and forgets classes, queued events, timers, the
// capture, the focus, the activation and the key state.
void resetWindows();
// Called by doDragDrop with the drag's data just before Qt runs the drag
// (which returns at once on the offscreen platform), so that a test can
// feed drag events to targets meanwhile; empty: none.
void setDragDriver(std::function<void(const QMimeData*)> driver);
// From inside a drag driver: the drag enters the window at a client point
// and is dropped there, with Alt held or not; answers the drop's effect
// (0 when the window refused it).
uint32_t dropOnWindow(const QMimeData* mime, WindowId target, Point client, bool alt);
// From inside a drag driver: the pointer moves to a screen point (the
// source's feedback gets DRAG_MOVED), or Esc is pressed (the drag answers
// DRAG_CANCELLED unless a target took a drop).
void moveDragPointer(Point screen);
void cancelDrag();
// The cursors of the drag running now, refused, copy and move (zeros
// outside a drag).
std::vector<CursorId> dragCursors();
// Local files dragged from outside this program and dropped on the window
// at a client point; answers the drop's effect.
uint32_t dropFilesOnWindow(WindowId target, Point client, const std::vector<std::string>& paths);

// The pointer position and the asynchronous state of a key or button as
// plat reports them (on the offscreen platform nothing else moves them).
void setPointer(Point screen);
void setAsyncKey(uint32_t vk, bool down);
// Queues a key press or release for the focus window as typed input (the
// keyboard hooks see it as it is taken from the queue); nothing without a
// focus. The modifiers are whatever setAsyncKey set.
void queueKey(uint32_t vk, bool press, bool extended = false);
// Makes the n-th deferPos from now fail as for a dead window (1: the next
// one); 0 stops it.
void failDeferPosAt(int n);
// Runs step every few milliseconds, from inside whatever loop runs (a modal
// dialog's, a menu's), until it answers true; tests drive modal runs so.
// Until then it expects modal runs (ExpectModalRuns).
void repeatUntil(std::function<bool()> step);
// Ends every repeatUntil whose step has not answered true yet, and what it
// expects with it. The test support calls it as each test ends: a driver
// that outlives its test would otherwise keep the next test's runs
// expected until its timer next fired, and its step could act on them.
void stopRepeats();

// Modal runs nobody drives. Once a report is set (the test support sets
// one in every test process; the program never does), a modal run (a
// dialog box, a tracked menu, a message box) that starts while no
// ExpectModalRuns lives does not wait for input that would never come: a
// dialog gets Cancel (IDCANCEL, then ended with IDCANCEL where its
// procedure did not end it), a menu closes with no choice and a message
// box answers No, before anything is shown; report gets a name for the run
// (a dialog's title and item texts, a menu's item texts). A run that
// started while one lived and is still open, idle, once none lives (its
// driver answered true without ending it) ends the same way, with ", still
// open when its driver was done" after its name. An empty report turns the
// check off.
void setUnexpectedModalReport(std::function<void(const std::string& what)> report);

// While one lives, modal runs are expected: the test has something in
// place that drives or ends them (a timer, a plat timer, a hook).
class ExpectModalRuns {
 public:
  ExpectModalRuns();
  ~ExpectModalRuns();
  ExpectModalRuns(const ExpectModalRuns&) = delete;
  ExpectModalRuns& operator=(const ExpectModalRuns&) = delete;
};

// Presses keys in the shown pop-up menu, as the keyboard does (VK_UP,
// VK_DOWN, VK_RETURN, VK_ESCAPE); false when no menu is shown.
bool pressInShownMenu(const std::vector<uint32_t>& vks);

// The frame window of the file dialog being shown (0: none).
WindowId fileDialogFrame();
// Types the names into the shown file chooser's name field and presses its
// Open or Save button; false when no file chooser is shown.
bool acceptFileDialog(const std::string& names);
// Selects a name (or path) in the shown file chooser, as a click on it or
// typing it does, without accepting; false when no chooser is shown.
bool selectFileDialogName(const std::string& name);
// Chooses the shown file chooser's file type (0-based), as the user does
// in its type list; false when there is none or no such type.
bool selectFileDialogFilter(int32_t index);

// Switches the drawing fast paths (rectangles, rectangular clips, shape
// borders, single lines, unscaled and nearest blits) on or off, so that a
// test compares their pixels with the general paths'; answers the old state.
bool useRasterFastPaths(bool on);
// The device bounds of what a DC has drawn since they were last taken (what
// the window layer shows next), taken: the next drawing starts them anew.
Rect takeDrawnBounds(DC& dc);

}  // namespace plat::testing
