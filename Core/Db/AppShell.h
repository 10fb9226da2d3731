#pragma once
// The application as the document and element code reach it: the warning
// alert, the modifier keys of the current input, the current document and
// the open documents, the application's colour table, and the selected
// tool with the shared pointer tool.
//
// The application object, its board and windows come with the application
// shell; until then these live in process-wide state. Without a user
// interface warnings are only counted, which is what the tests read.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base.h"
#include "platform/font.h"

namespace iw {

class DocMan;
class MList;
class Object;
class VeltoApp;
class VeltoPanel;

// The warning alert for a code (its text from the warning string list). It
// is counted, and shown once the application runs (the aide installs the
// alert).
void ShowWarning(int32_t code, int32_t argument);
using WarningAlertHook = void (*)(int32_t code);
void SetWarningAlertHook(WarningAlertHook hook);
// The same with a text put in place of the message's "%s" (counted under
// its code as well); the text last shown this way, for tests.
void ShowWarningWithText(int32_t code, const std::string& text);
using WarningTextAlertHook = void (*)(int32_t code, const std::string& text);
void SetWarningTextAlertHook(WarningTextAlertHook hook);
const std::string& LastWarningText();
// How many times the warning of that code was shown since the last reset.
int32_t WarningCount(int32_t code);

// The warning dialog: the title and message items of the warning string
// list, a non-empty text put in place of the message's "%s". Not shown once
// the user has switched that warning off. The running application shows it
// through the runner below; a hook installed by a test gets the title and
// the message instead.
inline constexpr int32_t kWarningDialogList = 25410;
using WarningDialogHook = void (*)(const std::string& title, const std::string& message);
void SetWarningDialogHookForTesting(WarningDialogHook hook);
// The running application's warning dialog, which keeps the user's choice
// not to see a warning again.
using WarningDialogRunner = void (*)(int32_t titleItem, int32_t messageItem, const std::string& text);
void SetWarningDialogRunner(WarningDialogRunner runner);
void ShowWarningDialog(int32_t titleItem, int32_t messageItem, const std::string& text);
// How many times that warning was shown since the last reset.
int32_t WarningDialogCount(int32_t titleItem, int32_t messageItem);
void SetWarningDialogOff(int32_t titleItem, int32_t messageItem, bool off);

// The modifier keys of the current input.
inline constexpr int32_t kTrackShift = 0x2;
int32_t TrackModifiers();
// The tracking flag word of the current input, as the window framework
// reads it from the application aide (its GetTrackModifiers, 1 for Shift);
// 0 until the framework's start-up installs the reader.
using TrackFlagsHook = int32_t (*)();
void SetTrackFlagsHook(TrackFlagsHook hook);
int32_t CurrentTrackFlags();

// The current document (null when there is none), and the documents open
// now in the order they were opened; a document enters the list when it is
// made and leaves it when it goes away.
DocMan* GetCurrentDocMan();
void SetCurrentDocMan(DocMan* doc);
// The current document changed for the program's own work only: the
// application's "CurrentDocMan" stays as it is, so that no panel, field or
// monitor follows (a document without windows worked on for a plug-in,
// then the one before it again).
void SetCurrentDocManQuietly(DocMan* doc);
const std::vector<DocMan*>& OpenDocuments();
void NoteDocumentOpened(DocMan* doc);
void NoteDocumentClosed(DocMan* doc);
// What the clipboard does when a document closes: it no longer names the
// document as the source of its contents. The clipboard installs it when it
// is made; NoteDocumentClosed calls it first.
using DocumentClosingHook = void (*)(DocMan* doc);
void SetDocumentClosingHook(DocumentClosingHook hook);

// The application object as the code below the shell reaches it: its
// manager (whose board is the application board), its panels by panel id
// and its idle pass. The shell's application installs these when it is
// made; until then there is no application: the manager is null, no panel
// is shown and the idle pass does nothing.
struct AppObjectHooks {
    // The application when it exists, else null.
    VeltoApp* (*peek)() = nullptr;
    // The application's ShowPanel (show, activate, reuse an open panel);
    // the panel, or null.
    VeltoPanel* (*showPanel)(int32_t panelId, bool show, bool activate, bool reuse) = nullptr;
    // One idle pass: the pending errors reported, then "AppIdle".
    void (*idle)() = nullptr;
    // The application's RefreshToolCursor: "ActiveTool" chosen again from
    // "CurrentTool" and the modifier keys held now (Ctrl the pointer,
    // Space the hand, Ctrl+Space the magnifier).
    void (*refreshToolCursor)() = nullptr;
    // The application's ChooseActiveTool: "CurrentTool" := the tool (null:
    // "SelectedTool" when "ActiveTool" and "CurrentTool" agree, else
    // "CurrentTool"), and "ActiveTool" the tool the modifier keys choose.
    void (*chooseActiveTool)(Object* tool) = nullptr;
};
void SetAppObjectHooks(const AppObjectHooks& hooks);
VeltoApp* PeekAppObject();
VeltoPanel* ShowAppPanel(int32_t panelId, bool show, bool activate, bool reuse);
void RunAppIdle();
void RefreshAppToolCursor();
void ChooseAppActiveTool(Object* tool);

// The application's colour table (created empty on first use).
MList* GetAppColorTable();

// The shared dialog fonts: kind 1 regular, 2 italic, 3 bold, 5 regular with
// the face of item 1 of list 25102, each in a normal and a small variant
// (five sixths of its height), made on first use and kept until released.
// Other kinds have none (an empty font).
inline constexpr int32_t kDialogFontHeightUnknown = -9999;
plat::Font GetDialogFont(int32_t kind);
plat::Font GetDialogFont(int32_t kind, bool small);
// A new font of the kind (4: bold italic) at the height (0: -11): the
// edition's face in the Asian editions, else the variable-pitch stock font
// ("Small Fonts" when asked); empty without the stock font.
plat::Font CreateDialogFont(int32_t kind, int32_t height, bool smallFonts);
// Makes the kind's missing variants from the window's font (or the
// dialogs' font); kind 1 remembers their heights.
void InitDialogFonts(plat::WindowId window, int32_t kind);
void ReleaseDialogFonts(int32_t kind);
// The remembered kind-1 heights; 12 before any dialog font (13 in an Asian
// edition).
int32_t GetDialogFontHeight();
int32_t GetSmallDialogFontHeight();

// The selected tool (null until one is selected); the pointer tool, made on
// first use, whose board holds the pointer tool's settings.
Object* GetSelectedTool();
void SetSelectedTool(Object* tool);
Object* SharedPointerTool();
// The tools' pointer tool: once installed (by the tools at start-up),
// SharedPointerTool answers the source's tool instead of the settings
// dictionary that stands for it before.
using PointerToolSource = Object* (*)();
void SetPointerToolSource(PointerToolSource source);
// The one-way mark that a non-text action ran (a tool's commit), so that
// typing in a text is not merged with it.
void FlagNonTextAction();
bool NonTextActionFlagged();
// display: the pointer tool's hover flag (the pointer hovers over a
// document in transform-handle mode), kept beside the shared pointer tool
// until the tools carry it; the document's preview mode passes its flag
// here, and drawing the selection marks reads it.
bool GetPointerToolHoverFlag();
void SetPointerToolHoverFlag(bool on);
// end display

}  // namespace iw
