#pragma once
// The command tree of the Customize sheet: every command of the menu bar,
// in menu order, followed by the commands that are in no menu. Mode 1
// (the shortcuts page) gives each command leaf its shortcut pairs from the
// accelerator table; mode 0 (the toolbar page) keeps only the toolbar
// commands and gives the groups their fixed ids.
//
// The tree is built as a list in pre-order (a node's parent comes before
// it); the pages copy it into their tree views.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/base.h"
#include "platform/resources.h"

namespace iw {

inline constexpr int32_t kCommandTreeShortcuts = 1, kCommandTreeToolbars = 0;
// Items: 1 the root of the commands in no menu, then their texts.
inline constexpr int32_t kOtherCommandsList = 25060, kToolCommandsList = 25061;
// The plug-in commands' group (mode 0): its text is this item of that
// list, its data the category number.
inline constexpr int32_t kPluginCommandsList = 25100, kPluginCommandsItem = 7, kPluginCommandsGroup = 30862;

struct ShortcutPair {
    uint8_t flags = 0;
    uint16_t key = 0;
    friend bool operator==(const ShortcutPair&, const ShortcutPair&) = default;
};

struct CommandTreeNode {
    std::string text;
    int32_t parent = -1;     // index of the parent node, -1 at the top
    int32_t command = 0;     // a command leaf's id; 0 for a group
    intptr_t data = 0;       // mode 0: the command id, or the group's id
    std::vector<ShortcutPair> pairs;  // mode 1: the leaf's shortcuts, in table order
};
using CommandTree = std::vector<CommandTreeNode>;

// Whether the menu walk shows a command (257 to 346 and 388 to 828).
bool IsTreeCommand(int32_t command);
// Whether a command is one of the 61 a toolbar may hold.
bool IsToolbarCommand(int32_t command);
// The tree of the menu bar (0: no menu commands) and the commands in no
// menu, in the mode.
CommandTree BuildCommandTree(plat::MenuId bar, int32_t mode, const std::vector<plat::Accel>& table);
// The node's path: its ancestors' texts and its own joined with the joiner.
std::string CommandTreePath(const CommandTree& tree, size_t node, const std::string& joiner);
// The entries of every command leaf's pairs, in tree order.
std::vector<plat::Accel> CommandTreeEntries(const CommandTree& tree);
// Gives each command leaf the entries of its command, in the entries'
// order (the others lose theirs).
void DistributeEntries(CommandTree& tree, const std::vector<plat::Accel>& entries);
// The first command leaf (tree order) holding the pair; -1 when none.
int32_t FindPairOwner(const CommandTree& tree, ShortcutPair pair);

}  // namespace iw
