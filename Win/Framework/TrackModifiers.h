#pragma once
// The tracking flag word: the modifier word of the application aide
// (MApp::GetKeyState) turned into the flags the tools and views test while
// tracking (0x40 the pointer tool, 0x4 with it sub-selection, 0x10000 the
// magnifier, 0x10000000 the hand, 1 Shift, ...).

#include <cstdint>

namespace iw {

// Set while a text manager is attached to a view (the on-screen text
// manager sets and clears it). While it is set, Space types a space instead
// of taking the hand, and Ctrl+Shift keeps the text tool.
bool TextEditingActive();
void SetTextEditingActive(bool on);

// The tracking flag word of the current input (the modifier word of the
// application aide and whether text is being edited); 0 without an aide.
int32_t GetTrackModifiers();

// Offers GetTrackModifiers to the commands below the window framework
// (AppShell.h's CurrentTrackFlags); part of the framework's start-up.
void InstallTrackModifiers();

}  // namespace iw
