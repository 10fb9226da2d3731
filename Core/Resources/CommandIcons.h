#pragma once
// The icons of the program's commands: resources/icons/commands.txt names
// the freedesktop icon of each command id, which every button of the
// command shows (toolbars, toolbox, toolbar palette, the customise
// dialog's command palette). The icons come from the platform's icon theme
// lookup (the user's theme, Breeze, then the program's own SVG icons in
// resources/icons/); a button keeps its text as its name, and shows it when
// no icon is found.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/base.h"

namespace iw {

// The pixel size of a toolbar button's icon.
inline constexpr int32_t kToolbarIconSize = 16;

// The table's lines: a command id and an icon name, '#' starting a comment;
// a line that is not an id in 1..65535 followed by a name is skipped.
std::map<int32_t, std::string> ParseCommandIcons(std::string_view text);
// The table read from the resources (once); empty when it cannot be read.
const std::map<int32_t, std::string>& CommandIconTable();
// The icon name of a command; empty when the table has none.
std::string CommandIconName(int32_t command);
// The platform's icon of a command at px pixels; 0 when it has none or no
// source holds its name.
plat::IconId CommandIcon(int32_t command, int32_t px);
// Gives a push button the icon of its command (its control id): the button
// draws the icon (BS_ICON) and keeps its text. False when there is none.
bool ApplyCommandIcon(plat::WindowId button, int32_t px = kToolbarIconSize);
// Points the platform's own-icon folder at resources/icons/ (start-up).
void StartCommandIcons();

}  // namespace iw
