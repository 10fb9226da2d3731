#pragma once
// The status line of the status toolbars: control 657 of every toolbar
// window, floating (a top-level window) or docked in the frame.

#include <cstdint>
#include <string>
#include <string_view>

namespace iw {

inline constexpr uint32_t kStatusTextControl = 657;
inline constexpr size_t kMaxStatusText = 259;

// Sets the text (at most 259 characters, carriage returns and line feeds
// made blanks) on every status control 657 that shows a different text.
void SetToolbarStatusText(std::string_view text);
// The texts of 654 (the pointer position) and 655 (the selection) on every
// control of the id, set even when unchanged; nothing for no text.
void SetStatusText654(const char* text);
void SetStatusText655(const char* text);
// Enables or disables every control 689 (the selection's numbers).
void EnableControl689(bool enable);
// How many control texts SetToolbarControlText has changed since start-up.
int32_t StatusTextUpdateCount();
// The text as the status control receives it.
std::string StatusLineText(std::string_view text);
// Sets the text on every control of the id that shows a different one: in
// a floating toolbar, a top-level window's child, or a toolbar docked in a
// control bar of the frame.
void SetToolbarControlText(uint32_t controlId, const std::string& text);
// The tooltip of a toolbar control: the language string with the control's
// id, only the part after its last backslash (menu paths name the command
// last); empty when there is none.
std::string ToolbarTipText(uint32_t controlId);

}  // namespace iw
