#pragma once
// The start-up steps of the object runtime, in the order the application
// runs them before anything else: the out-of-memory handler, then the module
// initialisers (the sorted class table first, the name table among them);
// the application's own keys ("Yes" and "No", the shared flag values); the
// edition code read from the language resources.

#include <string_view>

namespace iw {

class MName;

class MList;

// The steps of the start-up that belong to subsystems above the object
// runtime, in the order StartUpModules runs them. Each owner installs its
// step before the start-up; a step nobody installed is skipped.
enum class StartUpStep : int {
    RegisterWindowClasses,  // the frame and document window classes
    LoadAccelerators,       // the frame's accelerator table
    InitIdentityMatrix,     // the shared identity matrix
    ObjectModel2,           // the module initialisers, in order
    DrawPort1,
    DrawPort2,              // creates the framework's shared bitmap
    WindowFramework,
    DocBoardKeys,
    Printing,
    Tools,
    ObjectModel3,
    GraphicElements1,
    FillColour1,
    FillColour2,
    GraphicElements2,
    GraphicElements3,
    FillColour3,
    FillColour4,
    PropLstKeys,
    Fonts,
    TextEditing,
    RasterImages,
    PortInit,               // the drawing-port stack with 32 frames
    Count
};
using StartUpHook = void (*)();
void SetStartUpHook(StartUpStep step, StartUpHook hook);

// The window classes, the accelerator table, the out-of-memory handler, the
// identity matrix, the module initialisers (the sorted class table and the
// name table first, the application keys among them), the drawing-port
// stack, then the window list (elements of class MWindow), which is
// answered. A failure that carries context 0 is passed on with context
// 0xC80001 (err::kStartUpContext).
MList* StartUpModules();
// The window list StartUpModules made (held until the process state is
// reset); null before.
MList* GetStartUpWindowList();

// The application keys of the object runtime, interned and retained.
struct AppKeys {
    MName* yes = nullptr;
    MName* no = nullptr;
};
// Interns "Yes" and "No" once (retained for the life of the process state).
void InternAppKeys();
// The keys, interned on first use.
const AppKeys& GetAppKeys();

// Item 1 of string list 9999 as an integer (0 when empty or not a number);
// values outside 0..4 count as 0. Stores the edition code, sets the system
// character set of a double-byte edition (1 Shift-JIS, 2 Big5, 3 GB2312,
// 4 Hangul) and prepares the double-byte tables.
void ReadEditionCode(std::string_view itemText);

}  // namespace iw
