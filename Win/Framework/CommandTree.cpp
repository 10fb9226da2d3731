/*
 * Lists the program's commands as one flat vector in which each node names its parent by index.
 * BuildCommandTree hands the vector to a Builder, which walks the menu bar, then adds a fixed
 * table of further commands and, for the toolbar mode, the tool and plug-in groups. The order
 * matters, because later steps search what earlier ones added. As parents are indexes, nodes are
 * appended after their parent, and a removal from the middle must renumber. The free functions
 * read paths and shortcuts from a finished tree or hand out new shortcuts.
 */
#include "Win/Framework/CommandTree.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/constants.h"
#include "platform/menu.h"

namespace iw {

namespace command_tree_detail {

// The commands in no menu: a value of 255 or less opens a group of that
// many following commands.
constexpr std::array<int32_t, 99> kOtherCommands = {
    703, 8,   497, 329, 706, 707, 708, 817, 824, 823, 4,   488, 489, 482, 483, 30,  730, 731, 732, 733,
    736, 737, 738, 739, 746, 747, 748, 749, 752, 753, 754, 755, 762, 763, 764, 765, 766, 767, 768, 769,
    770, 771, 772, 773, 774, 775, 2,   704, 705, 5,   724, 725, 726, 727, 728, 2,   425, 426, 31,  621,
    715, 802, 640, 639, 714, 626, 628, 623, 709, 622, 624, 710, 625, 627, 711, 641, 635, 631, 712, 633,
    634, 636, 637, 716, 629, 713, 803, 638, 630, 632, 8,   717, 718, 719, 720, 721, 722, 723, 800};
// Entry i takes its text from item i + 2 of kToolCommandsList, so the order here must match that
// list.
constexpr std::array<int32_t, 10> kToolCommands = {497, 329, 651, 432, 652, 653, 655, 654, 656, 657};
constexpr std::array<int32_t, 9> kMovieCommands = {808, 809, 811, 807, 810, 812, 813, 814, 815};
// Top-level menus take kTopMenuGroupBase plus their position: positions 0 to 8 give 30851 to
// 30859, just below the two fixed ids.
constexpr int32_t kTopMenuGroupBase = 30851, kOtherCommandsGroup = 30860, kToolCommandsGroup = 30861;

// Ten single ids and the runs of 11, 20, 10 and 10 make 61 commands. They are sorted because
// IsToolbarCommand does a binary search.
std::vector<int32_t> ToolbarCommandTable() {
    std::vector<int32_t> ids = {318, 330, 703, 762, 763, 765, 767, 774, 775, 800};
    for (int32_t i = 455; i <= 465; ++i)
        ids.push_back(i);
    for (int32_t i = 709; i <= 728; ++i)
        ids.push_back(i);
    for (int32_t i = 730; i <= 739; ++i)
        ids.push_back(i);
    for (int32_t i = 746; i <= 755; ++i)
        ids.push_back(i);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Four commands take their text from a string list whatever the menu shows; submenus pass id 0 and
// so use the menu's own text.
std::string MenuText(plat::MenuId menu, int32_t pos, uint32_t id) {
    switch (id) {
        case 342:
            return LoadListString(25050, 13);
        case 304:
            return LoadListString(25050, 14);
        case 521:
            return LoadListString(25050, 15);
        case 508:
            return LoadListString(20900, 14);
        default:
            break;
    }
    // The part after a tab is the shortcut label: "Save &As\tF12" ends as "Save As".
    std::string text = plat::menuString(menu, uint32_t(pos), plat::MF_BYPOSITION);
    if (size_t tab = text.find('\t'); tab != std::string::npos)
        text.resize(tab);
    // "&" marks the mnemonic and goes; "&&" is an ampersand of the text.
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&')
            shown += text[i];
        else if (i + 1 < text.size() && text[i + 1] == '&')
            shown += text[++i];
    }
    return shown;
}

std::vector<ShortcutPair> PairsOf(const std::vector<plat::Accel>& table, int32_t command) {
    std::vector<ShortcutPair> pairs;
    for (const plat::Accel& a : table)
        if (a.cmd == command)
            pairs.push_back({a.flags, a.key});
    return pairs;
}

struct Builder {
    CommandTree& tree;
    int32_t mode;
    const std::vector<plat::Accel>& table;

    bool Shows(int32_t command) const {
        return IsTreeCommand(command) && (mode != kCommandTreeToolbars || IsToolbarCommand(command));
    }
    void AddLeaf(int32_t parent, std::string text, int32_t command) {
        CommandTreeNode node;
        node.text = std::move(text);
        node.parent = parent;
        node.command = command;
        if (mode == kCommandTreeToolbars)
            node.data = command;
        else
            node.pairs = PairsOf(table, command);
        tree.push_back(std::move(node));
    }
    // Answers the new node's index, to be the parent of what follows. Its command stays 0, which
    // is how the other functions tell a group from a leaf.
    int32_t AddGroup(int32_t parent, std::string text, intptr_t data) {
        CommandTreeNode node;
        node.text = std::move(text);
        node.parent = parent;
        node.data = data;
        tree.push_back(std::move(node));
        return int32_t(tree.size() - 1);
    }
    // The menu's items under the parent node; top is set for the menu bar.
    void AddMenuCommands(plat::MenuId menu, int32_t parent, bool top) {
        const int32_t count = plat::menuItemCount(menu);
        int32_t skipped = 0;
        for (int32_t pos = 0; pos < count; ++pos) {
            const plat::MenuId sub = plat::subMenu(menu, pos);
            // A submenu's state holds its item count in the high byte.
            uint32_t state = plat::menuState(menu, uint32_t(pos), plat::MF_BYPOSITION);
            // Without the mask the count would read as flags: 8 items give 0x0800, the Win32 value
            // of MF_SEPARATOR, and the submenu would be passed over.
            if (sub)
                state &= 0xFFu;
            if (state & plat::MF_SEPARATOR)
                continue;
            if (sub) {
                // A bitmap submenu gets no group. It is counted so that the ones after it keep
                // their ids: with a bitmap at position 0, the submenu at position 1 still gets
                // 30851.
                if (state & plat::MF_BITMAP) {
                    ++skipped;
                    continue;
                }
                const intptr_t data = mode == kCommandTreeToolbars && top ? kTopMenuGroupBase + pos - skipped : 0;
                const size_t mark = tree.size();
                const int32_t group = AddGroup(parent, MenuText(menu, pos, 0), data);
                const uint32_t first = plat::menuItemCount(sub) > 0 ? plat::menuItemId(sub, 0) : 0;
                // A submenu starting with 807 is listed from the fixed table with texts from
                // MovieText, not from its own items.
                if (first == 807) {
                    for (int32_t command : kMovieCommands)
                        if (Shows(command))
                            AddLeaf(group, MovieText(command), command);
                } else {
                    AddMenuCommands(sub, group, false);
                }
                const bool empty = tree.size() == mark + 1;
                // The toolbar mode also drops the sixth counted top-level submenu if its first
                // item is 490. Its commands then do not count as held by a menu, so
                // AddOtherCommands may list them.
                const bool dropped = mode == kCommandTreeToolbars && top && pos - skipped == 5 && first == 490;
                // The group and all below it were appended from mark on, so cutting back to mark
                // removes them and no other parent index changes.
                if (empty || dropped)
                    tree.resize(mark);
                continue;
            }
            const uint32_t id = plat::menuItemId(menu, pos);
            if (id == 0 || id == 0xFFFFFFFFu || !Shows(int32_t(id)))
                continue;
            AddLeaf(parent, MenuText(menu, pos, id), int32_t(id));
        }
    }
    static std::string MovieText(int32_t command) {
        std::string path;
        if (const plat::Module* m = GetLanguageModule())
            m->string(uint32_t(command), path);
        const size_t cut = path.find_last_of('\\');
        return cut == std::string::npos ? path : path.substr(cut + 1);
    }
    void AddOtherCommands() {
        const int32_t root = AddGroup(-1, LoadListString(kOtherCommandsList, 1),
                                      mode == kCommandTreeToolbars ? kOtherCommandsGroup : 0);
        int32_t group = root;
        int32_t left = 0;
        // Nodes before start are the menus' and this root; the search for duplicates stops there,
        // and the clean-up below never reaches the root.
        const size_t start = tree.size();
        for (size_t i = 0; i < kOtherCommands.size(); ++i) {
            const int32_t value = kOtherCommands[i];
            const std::string text = LoadListString(kOtherCommandsList, int32_t(i) + 2);
            // Positions count from 1: the groups at 49 to 54 and 90 to 98.
            const int32_t position = int32_t(i) + 1;
            const bool leftOut = mode == kCommandTreeToolbars &&
                                 ((position >= 49 && position <= 54) || (position >= 90 && position <= 98));
            // The 8 at position 2 opens a group for the next eight commands, 497 to 823. A
            // left-out group is marked -2 and takes its commands along: the 8 at position 91
            // covers 92 to 99, so 800 goes although the range ends at 98.
            if (value <= 255) {
                group = leftOut ? -2 : AddGroup(root, text, 0);
                left = value;
                continue;
            }
            const int32_t parent = left > 0 ? group : root;
            // Counted down before any skip, so a command that is not shown still uses up its place
            // in the group.
            if (left > 0)
                --left;
            // A command the menus hold already stays where they put it, so
            // that no set holds its shortcuts twice.
            if (parent == -2 || leftOut || !Shows(value) || InMenus(value, start))
                continue;
            AddLeaf(parent, text, value);
        }
        // Groups left without commands go.
        for (size_t i = tree.size(); i-- > start;) {
            if (tree[i].command != 0)
                continue;
            const bool hasChild = std::any_of(tree.begin() + std::ptrdiff_t(i) + 1, tree.end(),
                                              [&](const CommandTreeNode& n) { return n.parent == int32_t(i); });
            if (!hasChild) {
                // The erase moves later nodes down by one, so parent indexes above i must follow,
                // or leaves would hang under the wrong group. Walking backwards keeps the indexes
                // still to visit unchanged.
                tree.erase(tree.begin() + std::ptrdiff_t(i));
                for (CommandTreeNode& n : tree)
                    if (n.parent > int32_t(i))
                        --n.parent;
            }
        }
    }
    bool InMenus(int32_t command, size_t end) const {
        return std::any_of(tree.begin(), tree.begin() + std::ptrdiff_t(std::min(end, tree.size())),
                           [&](const CommandTreeNode& n) { return n.command == command; });
    }
    void AddToolCommands() {
        // These leaves skip the Shows test, so ids outside the toolbar table, such as 651, are
        // listed too.
        const int32_t root = AddGroup(-1, LoadListString(kToolCommandsList, 1), kToolCommandsGroup);
        for (size_t i = 0; i < kToolCommands.size(); ++i)
            AddLeaf(root, LoadListString(kToolCommandsList, int32_t(i) + 2), kToolCommands[i]);
    }
    // The plug-in commands: under the top-level item of the group's text
    // (at the top when no menu left one), a group of that text holding every
    // registered plug-in component (its toolbar item: an operation or a
    // tool), sorted by name. The group stays when there are none.
    void AddPluginCommands() {
        const std::string text = LoadListString(kPluginCommandsList, kPluginCommandsItem);
        if (text.empty())
            return;
        int32_t parent = -1;
        for (size_t i = 0; i < tree.size(); ++i)
            if (tree[i].parent == -1 && tree[i].text == text) {
                parent = int32_t(i);
                break;
            }
        // Appended at the end, so the group may stand far from its parent's other children; only
        // the rule of parent before child holds.
        const int32_t group = AddGroup(parent, text, kPluginCommandsGroup);
        std::vector<const CComponent*> components;
        CComponentRegistry& registry = GetComponentRegistry();
        registry.RestartEnumeration(nullptr);
        for (CComponent* c = registry.Next(); c; c = registry.Next())
            if (c->commandId > 0)
                components.push_back(c);
        // Stable, so components of equal names keep the registry's order. Whole names are
        // compared, by byte, so capitals come before small letters; the text is cut only
        // afterwards.
        std::stable_sort(components.begin(), components.end(),
                         [](const CComponent* a, const CComponent* b) { return a->name < b->name; });
        for (const CComponent* c : components)
            AddLeaf(group, c->name.substr(0, kMaxComponentNameChars), c->commandId);
    }
};

}  // namespace command_tree_detail

bool IsTreeCommand(int32_t command) { return (command >= 257 && command <= 346) || (command >= 388 && command <= 828); }

bool IsToolbarCommand(int32_t command) {
    static const std::vector<int32_t> table = command_tree_detail::ToolbarCommandTable();
    return std::binary_search(table.begin(), table.end(), command);
}

CommandTree BuildCommandTree(plat::MenuId bar, int32_t mode, const std::vector<plat::Accel>& table) {
    CommandTree tree;
    command_tree_detail::Builder builder{tree, mode, table};
    if (bar && plat::isMenu(bar))
        builder.AddMenuCommands(bar, -1, true);
    // Must follow the menu walk, since InMenus looks for the commands it added.
    builder.AddOtherCommands();
    if (mode == kCommandTreeToolbars) {
        builder.AddToolCommands();
        builder.AddPluginCommands();
    }
    return tree;
}

std::string CommandTreePath(const CommandTree& tree, size_t node, const std::string& joiner) {
    std::vector<const std::string*> parts;
    // Climbs from the node to the top, so the parts come leaf first and are joined in reverse. An
    // index past the end gives an empty path.
    for (int32_t at = int32_t(node); at >= 0 && size_t(at) < tree.size(); at = tree[size_t(at)].parent)
        parts.push_back(&tree[size_t(at)].text);
    std::string path;
    for (size_t i = parts.size(); i-- > 0;) {
        path += *parts[i];
        if (i > 0)
            path += joiner;
    }
    return path;
}

std::vector<plat::Accel> CommandTreeEntries(const CommandTree& tree) {
    std::vector<plat::Accel> entries;
    for (const CommandTreeNode& n : tree)
        if (n.command)
            for (const ShortcutPair& p : n.pairs)
                entries.push_back({p.flags, p.key, uint16_t(n.command)});
    return entries;
}

// Replaces the pairs of each leaf. Entries whose command has no leaf are not kept in the tree, so
// CommandTreeEntries does not give them back.
void DistributeEntries(CommandTree& tree, const std::vector<plat::Accel>& entries) {
    for (CommandTreeNode& n : tree)
        if (n.command)
            n.pairs = command_tree_detail::PairsOf(entries, n.command);
}

int32_t FindPairOwner(const CommandTree& tree, ShortcutPair pair) {
    for (size_t i = 0; i < tree.size(); ++i)
        if (tree[i].command && std::find(tree[i].pairs.begin(), tree[i].pairs.end(), pair) != tree[i].pairs.end())
            return int32_t(i);
    return -1;
}

}  // namespace iw
