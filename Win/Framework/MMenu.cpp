/*
 * Keeps a menu bar's items in step with a table of records held by item id, and finds items either
 * by a backslash path of their texts or by id. Path lookups go through FindMenuItemByPath, which
 * walks the platform menu and remembers hits and misses in a small cache. Init has to run first:
 * it makes the id dictionary, loads the resource menu, marks its ids as used and only then builds
 * the records, so that ids allocated for submenus cannot collide with resource ids. A chosen item
 * enters through Dispatch, where the record's kind decides what is called, and the same kinds
 * decide which items are greyed. The dictionary, the cache and the installed bar are one runtime
 * state shared by the menu objects.
 */
#include "Win/Framework/MMenu.h"

#include "Core/Mutant/ModletHost.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Core/Object/Assert.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MApp.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/constants.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace mmenu_detail {

// Returns a reference, so that SetPluginMenuCommandHook can assign through it. The hook is null
// until one is set; ItemHasHandler and Dispatch both test for that.
PluginMenuCommandHook& PluginCommandHook() {
    static PluginMenuCommandHook hook = nullptr;
    return hook;
}

// One remembered lookup. A miss is stored too, with found false, so that a path that does not
// exist is not searched again until the cache is cleared.
struct CacheEntry {
    int32_t key = 0;
    bool found = false;
    MenuPathHit hit;
};

// The installed pointer does not own its menu; ~MMenu resets it when that menu goes.
struct MenuState : RuntimeState {
    OPtr<MIDDict> ids;
    MMenu* installed = nullptr;
    std::vector<CacheEntry> cache;
};

MenuState& TheMenuState() {
    return Runtime::Get().State<MenuState>();
}

// Key 0 means that the caller gave no key, so nothing could tell two such paths apart. The keys
// 303 and 491 are kept out as well, and their paths are resolved anew on each call.
bool Cacheable(int32_t key) { return key != 0 && key != 303 && key != 491; }

// A 32-bit value has at most eight hex digits, so the buffer holds it with its terminator. 518
// gives "206".
std::string HexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Walks the path from the bar, one component at a time. A path without a leading backslash, the
// empty one included, means the bar itself, with position -1. For "\File\Open" the first pass
// finds File and steps into its submenu because "\Open" remains; the second finds Open with
// nothing left, and the hit is that submenu with Open's position and id. A walk that fails leaves
// hit untouched.
bool Resolve(plat::MenuId bar, std::string_view path, MenuPathHit& hit) {
    if (path.empty() || path[0] != '\\') {
        hit = MenuPathHit{bar, -1, 0xFFFFFFFF, bar};
        return plat::isMenu(bar);
    }
    plat::MenuId current = bar;
    std::string first;
    std::string_view rest = path;
    while (SplitFirstPathComponent(rest, first, rest)) {
        // An empty component fails the whole path, as in "\" alone or in "\File\" with its
        // trailing backslash.
        if (first.empty())
            return false;
        const int32_t found = FindMenuItemByName(current, first);
        if (found < 0)
            return false;
        const plat::MenuId sub = plat::subMenu(current, found);
        // Only a component with more path behind it must have a submenu. The last one may be a
        // plain item, and sub is then 0 in the hit.
        if (!rest.empty()) {
            if (!sub)
                return false;
            current = sub;
            continue;
        }
        hit = MenuPathHit{current, found, plat::menuItemId(current, found), sub};
        return true;
    }
    return false;
}

// The first item id of a menu tree (depth first), 0 when it has none.
void ForEachItem(plat::MenuId menu, const auto& fn) {
    // A submenu is reported before its own items, with 0xFFFFFFFF in place of an id, so the
    // callbacks test for that value. The count is read once: fn may change an item in place but
    // must not add or remove any.
    const int32_t count = plat::menuItemCount(menu);
    for (int32_t pos = 0; pos < count; ++pos) {
        if (const plat::MenuId sub = plat::subMenu(menu, pos)) {
            fn(menu, pos, 0xFFFFFFFFu);
            ForEachItem(sub, fn);
        } else {
            fn(menu, pos, plat::menuItemId(menu, pos));
        }
    }
}

}  // namespace mmenu_detail

// Null until a menu has run Init, hence the null tests in the methods that add and remove items.
MIDDict* GetMenuIdDict() {
    return mmenu_detail::TheMenuState().ids.get();
}

MMenu* GetInstalledMenuBar() {
    return mmenu_detail::TheMenuState().installed;
}

void SetInstalledMenuBar(MMenu* menu) {
    mmenu_detail::TheMenuState().installed = menu;
}

// Doubles each ampersand so that the menu shows it instead of underlining the next letter: "R&D"
// becomes "R&&D".
std::string MenuTextOfName(std::string_view name) {
    std::string text;
    text.reserve(name.size());
    for (char c : name) {
        if (c == '&')
            text += '&';
        text += c;
    }
    return text;
}

// Undoes MenuTextOfName: "R&&D" gives "R&D". A single ampersand is kept, so "&Open" comes back
// unchanged.
std::string NameOfMenuText(std::string_view text) {
    std::string name;
    name.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&')
            ++i;
        name += text[i];
    }
    return name;
}

// Cuts the text at a tab, a caret or two dots in a row, then drops ampersands and trailing spaces,
// so "&Open..." gives "Open". A single dot stays, as in "Ver. 2". Doubled ampersands go entirely:
// "R&&D" becomes "RD", and a path has to spell the item that way.
std::string NormalizeMenuText(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t' || c == '^' || (c == '.' && i + 1 < text.size() && text[i + 1] == '.'))
            break;
        if (c != '&')
            out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Puts the text between the leading backslash and the next one into first, and leaves rest
// beginning at that next backslash, so rest can be fed straight back in: "\File\Open" gives "File"
// and "\Open". A path that does not begin with a backslash gives false with both outputs empty,
// which ends a caller's loop. A true result can still come with an empty first.
bool SplitFirstPathComponent(std::string_view path, std::string& first, std::string_view& rest) {
    first.clear();
    // path is a copy of the caller's view, so the same variable may be passed for path and rest,
    // as Resolve does.
    rest = {};
    if (path.empty() || path[0] != '\\')
        return false;
    const bool doubleByte = GetLanguageMode() != 0;
    size_t i = 1;
    for (; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        // In a double-byte character the second byte can have the value of a backslash (0x5C). A
        // lead byte from 0x81 to 0xFE therefore takes its second byte along unexamined; otherwise
        // such a character would split the component. A lead byte at the very end of the path is
        // copied alone.
        if (doubleByte && c >= 0x81 && c <= 0xFE && i + 1 < path.size()) {
            first += path[i];
            first += path[++i];
            continue;
        }
        if (c == '\\')
            break;
        first += path[i];
    }
    rest = path.substr(std::min(i, path.size()));
    return true;
}

namespace {

// NormalizeMenuText(text) == name, without making the normalized text:
// menu searches compare every item of a menu so.
bool NormalizedMenuTextIs(std::string_view text, std::string_view name) {
    // j counts the characters of name matched so far. With the text "&Save As ..." and the name
    // "Save As", the first space is matched when the A arrives, the second is still pending when
    // the dots end the loop, and j stands at 7, the length of the name.
    size_t j = 0;
    size_t spaces = 0;  // spaces not yet matched: dropped if they end the text
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t' || c == '^' || (c == '.' && i + 1 < text.size() && text[i + 1] == '.'))
            break;
        if (c == '&')
            continue;
        if (c == ' ') {
            ++spaces;
            continue;
        }
        for (; spaces > 0; --spaces, ++j)
            if (j >= name.size() || name[j] != ' ')
                return false;
        if (j >= name.size() || name[j] != c)
            return false;
        ++j;
    }
    // Catches a name that is longer than the text: "Save" matches the first four characters of
    // "Save As", but j stops at 4.
    return j == name.size();
}

}  // namespace

// The first match wins, so a later item with the same normalized text cannot be reached by name.
// The comparison respects case and expects name in normalized form. An empty name would match an
// item with an empty text; Resolve turns empty components away before they get here.
int32_t FindMenuItemByName(plat::MenuId menu, std::string_view name) {
    const int32_t count = plat::menuItemCount(menu);
    for (int32_t pos = 0; pos < count; ++pos)
        if (NormalizedMenuTextIs(plat::menuString(menu, uint32_t(pos), plat::MF_BYPOSITION), name))
            return pos;
    return -1;
}

// The result tells whether the key is in the cache, and found whether the path existed when it was
// stored. Only the key is compared, not the bar or the path, so a key has to stand for one path of
// one bar.
bool LookupMenuPathCache(int32_t key, bool& found, MenuPathHit& hit) {
    if (!mmenu_detail::Cacheable(key))
        return false;
    for (const mmenu_detail::CacheEntry& entry : mmenu_detail::TheMenuState().cache)
        if (entry.key == key) {
            found = entry.found;
            hit = entry.hit;
            return true;
        }
    return false;
}

// A full cache takes no more entries and replaces none; further paths are simply resolved on each
// call. Duplicate keys are not checked for here, because FindMenuItemByPath looks in the cache
// before it adds.
void AddMenuPathCache(int32_t key, bool found, const MenuPathHit& hit) {
    mmenu_detail::MenuState& st = mmenu_detail::TheMenuState();
    if (mmenu_detail::Cacheable(key) && st.cache.size() < size_t(kMenuPathCacheSize))
        st.cache.push_back({key, found, hit});
}

// Tries the cache, then the walk by text, then a search by id, and stores the outcome either way.
// A stored hit holds a position, which stays right only while no item before it is added or
// removed; after ClearMenuPathCache the next call searches again. On failure hit is overwritten
// with position -1 and null menus.
bool FindMenuItemByPath(plat::MenuId bar, std::string_view path, int32_t key, MenuPathHit& hit) {
    bool cached = false;
    if (LookupMenuPathCache(key, cached, hit))
        return cached;
    MenuPathHit found;
    bool ok = mmenu_detail::Resolve(bar, path, found);
    // Items whose text the program changes (Undo and Redo carry the
    // command's name) no longer match their path by text once the cache
    // has been cleared: the item of that id in the path's menu is taken.
    if (!ok && key > 0)
        if (const size_t last = path.rfind('\\'); last != std::string_view::npos && last > 0) {
            // Here the key doubles as the item id. For "\Edit\Undo" the menu of "\Edit" is
            // resolved and its plain items are searched for the id in key. A path of one component
            // has no parent part to resolve and does not reach this point.
            MenuPathHit parent;
            if (mmenu_detail::Resolve(bar, path.substr(0, last), parent) && parent.submenu)
                for (int32_t pos = 0, count = plat::menuItemCount(parent.submenu); pos < count && !ok; ++pos)
                    if (!plat::subMenu(parent.submenu, pos) && plat::menuItemId(parent.submenu, pos) == uint32_t(key)) {
                        found = MenuPathHit{parent.submenu, pos, uint32_t(key), 0};
                        ok = true;
                    }
        }
    if (!ok)
        found = MenuPathHit{0, -1, 0xFFFFFFFF, 0};
    AddMenuPathCache(key, ok, found);
    hit = found;
    return ok;
}

// Gives 0 both for a missing path and for a plain item. An empty path gives the bar itself, which
// lets callers add items directly to the bar.
plat::MenuId FindSubMenuByPath(plat::MenuId bar, std::string_view path, int32_t key) {
    MenuPathHit hit;
    return FindMenuItemByPath(bar, path, key, hit) ? hit.submenu : 0;
}

void ClearMenuPathCache() {
    mmenu_detail::TheMenuState().cache.clear();
}

int32_t MenuPathCacheCount() {
    return int32_t(mmenu_detail::TheMenuState().cache.size());
}

// The bar itself has position -1 and gives 0, just as a missing path does.
uint32_t GetMenuItemIdByPath(plat::MenuId bar, std::string_view path, int32_t key) {
    MenuPathHit hit;
    return FindMenuItemByPath(bar, path, key, hit) && hit.position >= 0 ? hit.id : 0;
}

// Changes the text but hands the grey, disabled and check flags back in, because modifyMenu sets
// the item's flags anew. A submenu is passed again as a popup with its handle, so that it stays
// attached.
bool ModifyMenuItemByPath(plat::MenuId bar, std::string_view path, int32_t key, std::string_view text) {
    MenuPathHit hit;
    if (!FindMenuItemByPath(bar, path, key, hit) || hit.position < 0)
        return false;
    const uint32_t state = plat::menuState(hit.menu, uint32_t(hit.position), plat::MF_BYPOSITION);
    // A state of 0xFFFFFFFF means that there is no such item; with all its bits set it would
    // otherwise read as greyed and checked.
    const uint32_t keep = state == 0xFFFFFFFFu ? 0u : state & (plat::MF_GRAYED | plat::MF_DISABLED | plat::MF_CHECKED);
    if (hit.submenu)
        return plat::modifyMenu(hit.menu, uint32_t(hit.position), plat::MF_BYPOSITION | plat::MF_POPUP | keep,
                                uintptr_t(hit.submenu), text);
    return plat::modifyMenu(hit.menu, uint32_t(hit.position), plat::MF_BYPOSITION | keep, hit.id, text);
}

// 0xFFFFFFFF is returned for a missing path and for the bar itself. Callers have to compare with
// it before they test single flags.
uint32_t GetMenuItemStateByPath(plat::MenuId bar, std::string_view path, int32_t key) {
    MenuPathHit hit;
    if (!FindMenuItemByPath(bar, path, key, hit) || hit.position < 0)
        return 0xFFFFFFFFu;
    return plat::menuState(hit.menu, uint32_t(hit.position), plat::MF_BYPOSITION);
}

// Needs a hit with position 0 or above, which the callers check. Working by position lets a
// submenu be greyed too, as it has no command id of its own.
uint32_t EnableMenuItemAt(const MenuPathHit& hit, bool enable) {
    return plat::enableMenuItem(hit.menu, uint32_t(hit.position),
                                plat::MF_BYPOSITION | (enable ? plat::MF_ENABLED : plat::MF_GRAYED | plat::MF_DISABLED));
}

uint32_t EnableMenuItemByPath(plat::MenuId bar, std::string_view path, int32_t key, bool enable) {
    MenuPathHit hit;
    if (!FindMenuItemByPath(bar, path, key, hit) || hit.position < 0)
        return 0xFFFFFFFFu;
    return EnableMenuItemAt(hit, enable);
}

std::string GetMenuItemTextByPath(plat::MenuId bar, std::string_view path, int32_t key) {
    MenuPathHit hit;
    if (!FindMenuItemByPath(bar, path, key, hit) || hit.position < 0)
        return {};
    return plat::menuString(hit.menu, uint32_t(hit.position), plat::MF_BYPOSITION);
}

// When path names a submenu its own items are counted, otherwise the items of the menu that holds
// the item. A missing path gives -1.
int32_t GetMenuItemCountByPath(plat::MenuId bar, std::string_view path, int32_t key) {
    MenuPathHit hit;
    if (!FindMenuItemByPath(bar, path, key, hit))
        return -1;
    return plat::menuItemCount(hit.submenu ? hit.submenu : hit.menu);
}

// Builds the part that follows an item's text, leading tab included. An entry with Ctrl and Shift
// on the S key gives a tab, the two modifier names each followed by the separator, then the key's
// name; Alt would stand between the two. Only the first table entry with the id counts. No entry,
// or a key without a scan code, gives an empty text without the tab.
std::string AccelText(const std::vector<plat::Accel>& table, uint32_t id) {
    const auto entry =
        std::find_if(table.begin(), table.end(), [&](const plat::Accel& a) { return a.cmd == id; });
    if (entry == table.end())
        return {};
    uint32_t vk = entry->key;
    // Without FVIRTKEY the entry holds a character. For letters the virtual key equals the
    // capital's code, so 's' (115) becomes 83.
    if (!(entry->flags & plat::FVIRTKEY))
        vk = uint32_t(std::toupper(static_cast<unsigned char>(entry->key)));
    const uint32_t scan = vk == plat::VK_DIVIDE ? 53 : plat::scanCode(vk);
    if (scan == 0)
        return {};
    // The range 33 to 46 includes the paging keys, the arrows, Insert and Delete, which share
    // their scan codes with keypad keys. The extended flag makes the system name the separate key
    // and not the keypad one; the keypad's divide key likewise differs from the slash key only by
    // this flag.
    const bool extended = (vk >= 33 && vk <= 46) || vk == plat::VK_DIVIDE;
    const std::string separator = LoadListString(kKeyNameList, 1);
    std::string text = "\t";
    if (entry->flags & plat::FCONTROL)
        text += plat::keyName(plat::VK_CONTROL, false) + separator;
    if (entry->flags & plat::FALT)
        text += plat::keyName(plat::VK_MENU, false) + separator;
    if (entry->flags & plat::FSHIFT)
        text += plat::keyName(plat::VK_SHIFT, false) + separator;
    text += plat::keyNameOfScan(scan, extended);
    return text;
}

// Rewrites the items in place, so ids and positions stay. The old shortcut is cut at the tab
// before the new one is added: repeated calls do not pile up texts, and an item no longer in the
// table loses its shortcut.
void AppendAccelTexts(plat::MenuId menu, const std::vector<plat::Accel>& table) {
    mmenu_detail::ForEachItem(menu, [&](plat::MenuId owner, int32_t pos, uint32_t id) {
        if (id == 0 || id == 0xFFFFFFFFu)
            return;
        std::string text = plat::menuString(owner, uint32_t(pos), plat::MF_BYPOSITION);
        if (text.empty())
            return;
        if (const size_t tab = text.find('\t'); tab != std::string::npos)
            text.resize(tab);
        text += AccelText(table, id);
        const uint32_t state = plat::menuState(owner, uint32_t(pos), plat::MF_BYPOSITION);
        const uint32_t keep = state & (plat::MF_GRAYED | plat::MF_DISABLED | plat::MF_CHECKED);
        plat::modifyMenu(owner, uint32_t(pos), plat::MF_BYPOSITION | keep, id, text);
    });
}

// Copies the items into a list, sorts it, empties the menu and fills it again. With recursive set,
// each submenu is sorted before the menu that holds it. The texts go back without their
// ampersands, so the sorted items have no underlined letters.
void SortMenu(plat::MenuId menu, bool recursive, uint32_t leadingId) {
    struct Entry {
        std::string text;
        uint32_t id;
        plat::MenuId sub;
        uint32_t state;
    };
    const int32_t count = plat::menuItemCount(menu);
    if (count <= 0)
        return;
    std::vector<Entry> entries;
    for (int32_t pos = 0; pos < count; ++pos) {
        const plat::MenuId sub = plat::subMenu(menu, pos);
        if (sub && recursive)
            SortMenu(sub, true, leadingId);
        std::string text;
        for (char c : plat::menuString(menu, uint32_t(pos), plat::MF_BYPOSITION))
            if (c != '&')
                text += c;
        // A submenu's state carries its item count in the second byte, where
        // an item's state has its separator flag: only an item keeps it.
        const uint32_t state = plat::menuState(menu, uint32_t(pos), plat::MF_BYPOSITION);
        entries.push_back({text, sub ? 0xFFFFFFFFu : plat::menuItemId(menu, pos), sub, sub ? state & 0xFFu : state});
    }
    // The item with leadingId comes first (0 means that there is none), then item 518, then the
    // rest. Submenus carry 0xFFFFFFFF as their id here and so fall into the last group for
    // ordinary values of leadingId.
    auto rank = [&](const Entry& e) { return e.id == leadingId && leadingId != 0 ? 0 : e.id == 518 ? 1 : 2; };
    auto lower = [](std::string s) {
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Text decides only within a rank. With leadingId 700 the order is 700, 518, then "apple"
    // before "Banana", which a comparison without lower-casing would turn round. The stable sort
    // keeps items of equal text in their old order.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        return lower(a.text) < lower(b.text);
    });
    // removeMenu only detaches a submenu, so the handles kept in entries can be appended again
    // below; deleteMenu would destroy them. Going backwards keeps the positions still to be
    // removed valid.
    for (int32_t pos = count - 1; pos >= 0; --pos)
        plat::removeMenu(menu, uint32_t(pos), plat::MF_BYPOSITION);
    for (const Entry& e : entries) {
        const uint32_t flags = (e.state & (plat::MF_GRAYED | plat::MF_DISABLED | plat::MF_CHECKED | plat::MF_SEPARATOR)) |
                               (e.sub ? plat::MF_POPUP : 0u);
        plat::appendMenu(menu, flags, e.sub ? uintptr_t(e.sub) : uintptr_t(e.id), e.text);
    }
    if (MApp* aide = GetCurrentAide())
        plat::drawMenuBar(aide->GetFrameWindow());
}

// With revert set the window gets the system's own menu back, and with it the system's texts.
void RenameSystemMenuItems(plat::WindowId window, bool revert) {
    if (revert) {
        plat::systemMenu(window, true);
        return;
    }
    const plat::MenuId menu = plat::systemMenu(window, false);
    if (!menu)
        return;
    constexpr int32_t kSystemMenuList = 1070;
    // Each item takes the text of the language; the shortcut the system
    // shows after a tab (Alt+F4 at Close) stays. A position the window's menu
    // does not have (Next Window exists only for document windows) is left
    // out, as is an empty text of the language.
    const int32_t count = plat::menuItemCount(menu);
    auto rename = [&](int32_t pos, uint32_t id, int32_t item) {
        std::string text = LoadListString(kSystemMenuList, item);
        if (pos >= count || text.empty() || (plat::menuState(menu, uint32_t(pos), plat::MF_BYPOSITION) & plat::MF_SEPARATOR))
            return;
        const std::string old = plat::menuString(menu, uint32_t(pos), plat::MF_BYPOSITION);
        if (const size_t tab = old.find('\t'); tab != std::string::npos)
            text += old.substr(tab);
        const uint32_t keep = plat::menuState(menu, uint32_t(pos), plat::MF_BYPOSITION) &
                              (plat::MF_GRAYED | plat::MF_DISABLED | plat::MF_CHECKED);
        plat::modifyMenu(menu, uint32_t(pos), plat::MF_BYPOSITION | keep, id, text);
    };
    // Positions 0 to 4 take the list's items 1 to 5, and position 6 (Close) takes item 6.
    // Positions 5 and 7 are the separators of a standard window menu and are left alone. Position
    // 8 gets its id as a constant, not from the menu.
    for (int32_t pos = 0; pos <= 4; ++pos)
        rename(pos, plat::menuItemId(menu, pos), pos + 1);
    rename(6, plat::menuItemId(menu, 6), 6);
    rename(8, plat::SC_NEXTWINDOW, 7);
}

// --- MMenu

MMenu::~MMenu() {
    // The cache is cleared whichever menu goes, installed or not, because cached hits may hold
    // handles of this one.
    if (mmenu_detail::MenuState* st = Runtime::Get().StateIfPresent<mmenu_detail::MenuState>()) {
        if (st->installed == this)
            st->installed = nullptr;
        st->cache.clear();
    }
    if (menu_ && plat::isMenu(menu_)) {
        // A menu still on the frame goes with the frame.
        MApp* aide = GetCurrentAide();
        const plat::WindowId frame = aide ? aide->GetFrameWindow() : 0;
        if (!(frame && plat::isWindow(frame) && plat::menuOf(frame) == menu_))
            plat::destroyMenu(menu_);
    }
}

MMItem* MMenu::FindItem(int32_t id) const {
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second.get();
}

// Replaces a record that already has this id. What command holds depends on kind: a function
// address for a callback item, a command number for command, alias and accelerator items, the
// popup's handle for a submenu. Code that reads it therefore checks the kind first.
void MMenu::PutRecord(int32_t id, int16_t kind, int32_t parent, intptr_t data, plat::MenuId menu, intptr_t command) {
    OPtr<MMItem> item = NewMMItem();
    item->Init(kind, parent, data, menu, command);
    items_[id] = item;
}

// Raises when there is no application or the frame does not take the menu. Installed is reached
// only once the bar is on the frame.
void MMenu::Install() {
    MApp* aide = GetCurrentAide();
    if (!aide || !plat::setMenu(aide->GetFrameWindow(), menu_))
        Raise(kErrInstallMenu);
    Installed();
}

// Starts a new dictionary and clears the cache, so the ids marked for an earlier menu are
// forgotten. When the language module or its menu is missing, kCancel is raised before menu_ is
// set, but the shared dictionary has been replaced by then.
void MMenu::Init(int32_t classId, int32_t resourceId) {
    Object::Init(classId);
    mmenu_detail::MenuState& st = mmenu_detail::TheMenuState();
    st.ids = NewMIDDict(kMenuIdBase, kMenuIdReserved);
    ClearMenuPathCache();
    const plat::Module* module = GetLanguageModule();
    const std::vector<plat::MenuItem>* tree = module ? module->menu(plat::ResId(uint32_t(resourceId))) : nullptr;
    if (!tree)
        Raise(err::kCancel);
    menu_ = plat::loadMenu(*tree);
    MarkResourceMenuIds(menu_);
    items_.clear();
    // Parent id 0 stands for the bar itself, which has no record.
    itemCount_ = BuildMenuRecords(menu_, 0);
    checkBitmap_ = plat::Bitmap();
}

// Raises an assertion for an id that the dictionary refuses, with the id in hex in the message.
// Submenus and items without an id are passed over.
void MMenu::MarkResourceMenuIds(plat::MenuId menu) {
    MIDDict* ids = GetMenuIdDict();
    mmenu_detail::ForEachItem(menu, [&](plat::MenuId, int32_t, uint32_t id) {
        if (id == 0 || id == 0xFFFFFFFFu)
            return;
        if (!ids->MarkUsed(int32_t(id)))
            RaiseAssertion("Win\\Code\\mmenu", 258, "PreSetMenuID, MENU IDs Incorrect = 0x%s", mmenu_detail::HexText(id));
    });
}

// Makes the records of a menu and of everything below it and returns their number. A submenu gets
// an allocated id, which becomes the parent id of the items inside it. A bar with one submenu of
// two commands and an id-less separator gives 3: one record for the submenu and two for the
// commands.
int32_t MMenu::BuildMenuRecords(plat::MenuId menu, int32_t parentId) {
    int32_t made = 0;
    const int32_t count = plat::menuItemCount(menu);
    for (int32_t pos = count - 1; pos >= 0; --pos) {
        if (const plat::MenuId sub = plat::subMenu(menu, pos)) {
            const int32_t id = GetMenuIdDict()->Allocate();
            PutRecord(id, kMenuItemSubmenu, parentId, 0, menu, intptr_t(sub));
            ++made;
            made += BuildMenuRecords(sub, id);
            continue;
        }
        const uint32_t id = plat::menuItemId(menu, pos);
        if (id == 0 || id == 0xFFFFFFFFu)
            continue;
        // An item that is alone in its menu is recorded as a placeholder, so AddMenuItemOfKind
        // takes it away when another item is added.
        PutRecord(int32_t(id), count == 1 ? kMenuItemPlaceholder : kMenuItemPlain, parentId, 0, menu, 0);
        const uint32_t state = plat::menuState(menu, uint32_t(pos), plat::MF_BYPOSITION);
        // The state shown by the resource becomes the wanted state. An item that is grey in the
        // resource thus stays grey in ApplyHandlerGreying until EnableItem asks for it.
        items_[int32_t(id)]->SetEnableWanted(state == 0xFFFFFFFFu || !(state & (plat::MF_GRAYED | plat::MF_DISABLED)));
        ++made;
    }
    return made;
}

// Learns the id of the submenu record that menu belongs to from the parent id of the first
// recorded item in it. A menu without any recorded item cannot be answered for, which is why
// emptied and new submenus get a placeholder. found is needed beside the result because 0 is a
// valid parent, the bar.
int32_t MMenu::FirstItemRecordParent(plat::MenuId menu, bool* found) const {
    *found = false;
    int32_t parent = 0;
    const int32_t count = plat::menuItemCount(menu);
    for (int32_t pos = 0; pos < count && !*found; ++pos) {
        if (const plat::MenuId sub = plat::subMenu(menu, pos)) {
            // A submenu's record is found by its handle.
            for (const auto& [id, item] : items_)
                if (item->GetKind() == kMenuItemSubmenu && plat::MenuId(item->GetCommand()) == sub &&
                    item->GetMenu() == menu) {
                    *found = true;
                    parent = item->GetParentId();
                    break;
                }
            continue;
        }
        if (const MMItem* item = FindItem(int32_t(plat::menuItemId(menu, pos)))) {
            *found = true;
            parent = item->GetParentId();
        }
    }
    return parent;
}

// Adds nothing when there is no dictionary or no id is left. The record matters as much as the
// grey line: FirstItemRecordParent reads parentId back from it.
void MMenu::AddPlaceholderItem(plat::MenuId menu, int32_t parentId) {
    const int32_t id = GetMenuIdDict() ? GetMenuIdDict()->Allocate() : 0;
    if (id == 0)
        return;
    plat::appendMenu(menu, plat::MF_GRAYED | plat::MF_DISABLED, uintptr_t(id), kMenuPlaceholderText);
    PutRecord(id, kMenuItemPlaceholder, parentId, 0, menu, 0);
}

// Removes the first placeholder it meets and gives its id back. item points into the erased
// record, so after the erase only the copied id may be used.
bool MMenu::RemovePlaceholderItem(plat::MenuId menu) {
    const int32_t count = plat::menuItemCount(menu);
    for (int32_t pos = 0; pos < count; ++pos) {
        const int32_t id = int32_t(plat::menuItemId(menu, pos));
        const MMItem* item = FindItem(id);
        if (item && item->GetKind() == kMenuItemPlaceholder) {
            plat::deleteMenu(menu, uint32_t(pos), plat::MF_BYPOSITION);
            items_.erase(id);
            GetMenuIdDict()->Free(id);
            return true;
        }
    }
    return false;
}

// Empties the menu from the last position, so that the positions still to come stay valid. A
// submenu's contents go before its record, which is searched by handle because no item id leads to
// it. The result counts platform items on all levels, with or without records: a submenu of two
// commands counts as 3. itemCount_ is left to the callers.
int32_t MMenu::RemoveMenuItems(plat::MenuId menu) {
    int32_t removed = 0;
    for (int32_t pos = plat::menuItemCount(menu) - 1; pos >= 0; --pos) {
        const int32_t id = int32_t(plat::menuItemId(menu, pos));
        if (const plat::MenuId sub = plat::subMenu(menu, pos)) {
            removed += RemoveMenuItems(sub);
            for (auto it = items_.begin(); it != items_.end(); ++it)
                if (it->second->GetKind() == kMenuItemSubmenu && plat::MenuId(it->second->GetCommand()) == sub) {
                    // The id is read before the erase makes the iterator invalid, and the break
                    // ends the loop for the same reason.
                    GetMenuIdDict()->Free(it->first);
                    items_.erase(it);
                    break;
                }
        } else if (items_.erase(id) > 0) {
            GetMenuIdDict()->Free(id);
        }
        plat::deleteMenu(menu, uint32_t(pos), plat::MF_BYPOSITION);
        ++removed;
    }
    return removed;
}

// Makes an existing item a command item, whatever its kind was, except for a submenu, whose
// command field holds its handle and must not be overwritten. An id without a record gets one that
// belongs to no menu, so that a shortcut key alone can reach Dispatch; that id must still be
// unused in the dictionary, or an assertion is raised.
void MMenu::SetCommand(int32_t id, int32_t command) {
    if (MMItem* item = FindItem(id)) {
        if (item->GetKind() == kMenuItemSubmenu)
            return;
        item->SetCommand(command);
        item->SetKind(kMenuItemCommand);
        return;
    }
    MIDDict* ids = GetMenuIdDict();
    if (!ids || !ids->MarkUsed(id))
        RaiseAssertion("Win\\Code\\mmenu", 1977, "MMenuCmdSetAction Accelerator ID duplicate = 0x%s",
                       mmenu_detail::HexText(uint32_t(id)));
    PutRecord(id, kMenuItemAccelerator, id, 0, 0, command);
}

// Works all or nothing: one item in the tree without a record leaves the submenu as it is and
// gives 0. The bar itself is refused.
int32_t MMenu::ClearSubmenu(std::string_view path, int32_t key) {
    MenuPathHit hit;
    if (!FindMenuItemByPath(menu_, path, key, hit) || !hit.submenu || hit.submenu == menu_)
        return 0;
    bool allRecorded = true;
    int32_t parent = 0;
    bool parentFound = false;
    mmenu_detail::ForEachItem(hit.submenu, [&](plat::MenuId, int32_t, uint32_t id) {
        if (id == 0xFFFFFFFFu)
            return;
        const MMItem* item = FindItem(int32_t(id));
        if (!item)
            allRecorded = false;
        else if (!parentFound) {
            parent = item->GetParentId();
            parentFound = true;
        }
    });
    if (!allRecorded)
        return 0;
    // The parent id was read beforehand, because this call erases the records it came from.
    const int32_t removed = RemoveMenuItems(hit.submenu);
    AddPlaceholderItem(hit.submenu, parent);
    itemCount_ -= removed;
    return removed;
}

// The record is found through path, while the platform item is deleted by position, so both have
// to name the same item. Submenus are left alone.
void MMenu::RemoveItem(std::string_view path, int32_t position, int32_t key) {
    MenuPathHit hit;
    if (!FindMenuItemByPath(menu_, path, key, hit) || hit.position < 0 || hit.submenu)
        return;
    MMItem* item = FindItem(int32_t(hit.id));
    if (!item)
        return;
    // The placeholder is appended before the last item goes, so the menu is never without a
    // recorded item, and position still points at the old one.
    if (plat::menuItemCount(hit.menu) == 1)
        AddPlaceholderItem(hit.menu, item->GetParentId());
    if (item->GetKind() == kMenuItemPlaceholder)
        return;
    items_.erase(int32_t(hit.id));
    GetMenuIdDict()->Free(int32_t(hit.id));
    plat::deleteMenu(hit.menu, uint32_t(position), plat::MF_BYPOSITION);
    --itemCount_;
}

// Takes the item out of the menu even when it has no record; itemCount_ then stays the same. A
// position outside the menu gives false and changes nothing.
bool MMenu::RemoveItemAt(plat::MenuId menu, int32_t position) {
    if (!menu || position < 0 || position >= plat::menuItemCount(menu))
        return false;
    if (!plat::subMenu(menu, position)) {
        int32_t id = int32_t(plat::menuItemId(menu, position));
        // A separator shows no id: one separator record of that menu goes.
        if ((id == 0 || id == -1) && (plat::menuState(menu, uint32_t(position), plat::MF_BYPOSITION) & plat::MF_SEPARATOR))
            for (const auto& [recordId, item] : items_)
                if (item->GetKind() == kMenuItemSeparator && item->GetMenu() == menu) {
                    id = recordId;
                    break;
                }
        if (id != 0 && items_.erase(id) > 0) {
            --itemCount_;
            int32_t base = 0, reserved = 0;
            if (MIDDict* ids = GetMenuIdDict()) {
                ids->GetRange(&base, &reserved);
                // Ids below base + reserved stay marked as used, and only those above go back for
                // allocation. With a base of 1000 and 200 reserved, id 1150 stays marked while
                // 1200 is freed.
                if (id >= base + reserved)
                    ids->Free(id);
            }
        }
    }
    plat::deleteMenu(menu, uint32_t(position), plat::MF_BYPOSITION);
    // The items behind the removed one have moved up, so cached positions would now be one too
    // high.
    ClearMenuPathCache();
    return true;
}

// Leaves a plain item to RemoveItemAt. For a submenu the contents go first, then its record, then
// the popup itself; with four plain items in it, itemCount_ falls by 4 and then by 1.
bool MMenu::RemoveItemTreeAt(plat::MenuId menu, int32_t position) {
    if (!menu || position < 0 || position >= plat::menuItemCount(menu))
        return false;
    const plat::MenuId sub = plat::subMenu(menu, position);
    if (!sub)
        return RemoveItemAt(menu, position);
    itemCount_ -= RemoveMenuItems(sub);
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->second->GetKind() == kMenuItemSubmenu && plat::MenuId(it->second->GetCommand()) == sub) {
            if (MIDDict* ids = GetMenuIdDict())
                ids->Free(it->first);
            items_.erase(it);
            --itemCount_;
            break;
        }
    plat::deleteMenu(menu, uint32_t(position), plat::MF_BYPOSITION);
    ClearMenuPathCache();
    return true;
}

// Reads the state the menu shows, which can be grey although EnableItem asked for the item. A
// missing item counts as not enabled.
bool MMenu::IsItemEnabled(std::string_view path, int32_t key) {
    const uint32_t state = GetMenuItemStateByPath(menu_, path, key);
    return state != 0xFFFFFFFFu && !(state & (plat::MF_GRAYED | plat::MF_DISABLED));
}

// Hands the old handle back without destroying it, so the caller has to see to it. The records are
// not rebuilt for the new menu.
plat::MenuId MMenu::SetHMENU(plat::MenuId menu) {
    return std::exchange(menu_, menu);
}

// Counts the menu that holds the item even when path names a submenu, unlike
// GetMenuItemCountByPath, which then counts the submenu's own items.
int32_t MMenu::GetItemCount(std::string_view path, int32_t key) {
    MenuPathHit hit;
    if (!FindMenuItemByPath(menu_, path, key, hit))
        return -1;
    return plat::menuItemCount(hit.menu);
}

std::string MMenu::GetItemText(std::string_view path, int32_t key) {
    return GetMenuItemTextByPath(menu_, path, key);
}

// A submenu's record is reached through an item inside it, whose parent id is the submenu's id.
// The data found there is the position that CheckItem marked last. The result 0 can mean missing
// as well as a stored 0.
intptr_t MMenu::GetItemData(std::string_view path, int32_t key) {
    MenuPathHit hit;
    if (!FindMenuItemByPath(menu_, path, key, hit))
        return 0;
    if (hit.submenu) {
        bool found = false;
        const int32_t parent = FirstItemRecordParent(hit.submenu, &found);
        const MMItem* record = found ? FindItem(parent) : nullptr;
        return record ? record->GetData() : 0;
    }
    const MMItem* item = FindItem(int32_t(hit.id));
    return item ? item->GetData() : 0;
}

// path names the submenu that receives the item, and that submenu must hold a recorded item for
// the parent id to be found. A negative position, or one past the end, appends. Each failure gives
// kMenuAddFailed.
int32_t MMenu::AddMenuItemOfKind(std::string_view path, int32_t position, std::string_view text, int16_t kind,
                                 intptr_t command, intptr_t data, int32_t id) {
    const plat::MenuId menu = FindSubMenuByPath(menu_, path, 0);
    if (!menu || !GetMenuIdDict())
        return kMenuAddFailed;
    bool found = false;
    const int32_t parent = FirstItemRecordParent(menu, &found);
    if (!found)
        return kMenuAddFailed;
    // The parent id has to be read before this step, since the placeholder may be the only
    // recorded item it can come from.
    if (plat::menuItemCount(menu) <= 2)
        RemovePlaceholderItem(menu);
    MIDDict* ids = GetMenuIdDict();
    int32_t itemId = id;
    // A given id is kept only when the dictionary already counts it as used, as it does for the
    // resource's ids. A free id, 0 and callback items get an allocated one, so callers should go
    // by the returned id.
    if (kind == kMenuItemCallback || id == 0 || !ids->IsUsed(id))
        itemId = ids->Allocate();
    if (itemId == 0)
        return kMenuAddFailed;
    PutRecord(itemId, kind, parent, kind == kMenuItemCallback ? data : 0, menu, command);
    const uint32_t flags = (kind == kMenuItemSeparator ? plat::MF_SEPARATOR : plat::MF_STRING);
    // Counted afresh, as the placeholder may have gone since the first count.
    const int32_t count = plat::menuItemCount(menu);
    if (position >= count || position < 0)
        plat::appendMenu(menu, flags, uintptr_t(itemId), kind == kMenuItemSeparator ? "" : text);
    else
        plat::insertMenu(menu, uint32_t(position), flags | plat::MF_BYPOSITION, uintptr_t(itemId),
                         kind == kMenuItemSeparator ? "" : text);
    ++itemCount_;
    return itemId;
}

// The function's address travels in the record's command field; Dispatch casts it back and passes
// data as its first argument.
int32_t MMenu::AddCallbackItem(std::string_view path, int32_t position, std::string_view text, MenuCallback fn,
                               intptr_t data) {
    return AddMenuItemOfKind(path, position, text, kMenuItemCallback, reinterpret_cast<intptr_t>(fn), data, 0);
}

int32_t MMenu::AddCommandItem(std::string_view path, int32_t position, std::string_view text, int32_t command,
                              int32_t id) {
    return AddMenuItemOfKind(path, position, text, kMenuItemCommand, command, 0, id);
}

// A text that begins with a dash makes a separator and drops the command. The command is cut to 16
// signed bits, so values up to 32767 pass unchanged.
int32_t MMenu::AddAliasItem(std::string_view path, int32_t position, std::string_view text, int32_t command,
                            int32_t id) {
    if (!text.empty() && text[0] == '-')
        return AddMenuItemOfKind(path, position, text, kMenuItemSeparator, 0, 0, id);
    return AddMenuItemOfKind(path, position, text, kMenuItemAlias, int16_t(command), 0, id);
}

// Takes name literally: its ampersands are doubled, and a leading dash does not make a separator.
int32_t MMenu::AddNamedAliasItem(std::string_view path, int32_t position, std::string_view name, int32_t command,
                                 int32_t id) {
    return AddMenuItemOfKind(path, position, MenuTextOfName(name), kMenuItemAlias, int16_t(command), 0, id);
}

int32_t MMenu::AddItem(std::string_view path, int32_t position, std::string_view text, int32_t id) {
    const int16_t kind = !text.empty() && text[0] == '-' ? kMenuItemSeparator : kMenuItemPlain;
    return AddMenuItemOfKind(path, position, text, kind, 0, 0, id);
}

// Returns the existing submenu when one has the same normalized text, so "&Tools" and "Tools..."
// lead to the same popup. Otherwise it makes a new one, or gives 0 when path names no submenu or
// no id is left.
plat::MenuId MMenu::AddSubmenu(std::string_view path, int32_t position, std::string_view name) {
    const plat::MenuId menu = FindSubMenuByPath(menu_, path, 0);
    if (!menu || !GetMenuIdDict())
        return 0;
    const int32_t count = plat::menuItemCount(menu);
    for (int32_t pos = 0; pos < count; ++pos)
        if (const plat::MenuId sub = plat::subMenu(menu, pos))
            if (NormalizeMenuText(plat::menuString(menu, uint32_t(pos), plat::MF_BYPOSITION)) ==
                NormalizeMenuText(name))
                return sub;
    bool found = false;
    const int32_t parent = FirstItemRecordParent(menu, &found);
    if (count == 1)
        RemovePlaceholderItem(menu);
    const int32_t id = GetMenuIdDict()->Allocate();
    if (id == 0)
        return 0;
    const plat::MenuId popup = plat::createPopupMenu();
    PutRecord(id, kMenuItemSubmenu, parent, 0, menu, intptr_t(popup));
    // A new popup gets its placeholder at once, so that the first AddMenuItemOfKind into it can
    // find this submenu's id as the parent.
    AddPlaceholderItem(popup, id);
    // A position past the end becomes the end and a negative one the front, whereas
    // AddMenuItemOfKind appends for a negative one.
    const int32_t at = std::min(position, plat::menuItemCount(menu));
    plat::insertMenu(menu, uint32_t(std::max(at, 0)), plat::MF_BYPOSITION | plat::MF_POPUP, uintptr_t(popup), name);
    ++itemCount_;
    return popup;
}

// A missing script module or bitmap leaves the former check mark in place. CheckItem uses the
// bitmap for state 2.
void MMenu::LoadCheckBitmap(int32_t bitmapId) {
    if (const plat::Module* script = GetScriptModule()) {
        plat::Bitmap image = script->bitmap(plat::ResId(uint32_t(bitmapId)));
        if (!image.empty())
            checkBitmap_ = image;
    }
}

// Clears only the shared pointer; the platform menu and the records are not touched.
void MMenu::Detach() {
    SetInstalledMenuBar(nullptr);
}

// key serves both as the cache key of the path and as the toolbar item's id, and with 0 the
// toolbar is left out. The toolbar gets the value asked for, even where EnableItem keeps the menu
// item grey for lack of a handler.
void MMenu::EnableItemAndToolbar(std::string_view path, bool enable, int32_t key) {
    EnableItem(path, enable, key);
    if (key != 0)
        if (MApp* aide = GetCurrentAide())
            aide->EnableToolbarItem(key, enable);
}

// path names the submenu and position the item in it, so no item text has to match. id becomes the
// item's id.
void MMenu::SetItemText(std::string_view path, std::string_view text, int32_t position, int32_t id) {
    const plat::MenuId menu = FindSubMenuByPath(menu_, path, 0);
    if (menu)
        plat::modifyMenu(menu, uint32_t(position), plat::MF_BYPOSITION | plat::MF_STRING, uintptr_t(id), text);
}

void MMenu::ModifyItem(std::string_view path, std::string_view text, int32_t key) {
    ModifyMenuItemByPath(menu_, path, key, text);
}

// state means two things. For a submenu it is the position of its one marked item, kept in the
// submenu record's data: with 1 stored and state 3, position 1 loses its mark, position 3 gets it
// and 3 is stored. For a plain item 0 clears the mark and other values set it, with the loaded
// bitmap for 2.
void MMenu::CheckItem(std::string_view path, int32_t state, int32_t key) {
    MenuPathHit hit;
    if (!FindMenuItemByPath(menu_, path, key, hit))
        return;
    if (hit.submenu && hit.submenu != menu_) {
        MMItem* record = nullptr;
        for (const auto& [id, item] : items_)
            if (item->GetKind() == kMenuItemSubmenu && plat::MenuId(item->GetCommand()) == hit.submenu)
                record = item.get();
        if (!record)
            return;
        const int32_t old = int32_t(record->GetData());
        plat::checkMenuItem(hit.submenu, uint32_t(old), plat::MF_BYPOSITION | plat::MF_UNCHECKED);
        // A position past the end leaves the submenu without a mark, and the stored position stays
        // as it was.
        if (state >= plat::menuItemCount(hit.submenu))
            return;
        plat::checkMenuRadioItem(hit.submenu, uint32_t(state), uint32_t(state), uint32_t(state), plat::MF_BYPOSITION);
        record->SetData(state);
        return;
    }
    if (hit.position < 0)
        return;
    if (state == 0) {
        plat::checkMenuItem(hit.menu, hit.id, plat::MF_BYCOMMAND | plat::MF_UNCHECKED);
    } else {
        if (state == 2 && !checkBitmap_.empty())
            plat::setMenuItemBitmaps(hit.menu, hit.id, plat::MF_BYCOMMAND, plat::Bitmap(), checkBitmap_);
        plat::checkMenuItem(hit.menu, hit.id, plat::MF_BYCOMMAND | plat::MF_CHECKED);
    }
    if (MMItem* item = FindItem(int32_t(hit.id)))
        item->SetData(state);
}

// Without a frame table an empty one is used, which strips the shortcuts from the items.
void MMenu::ShowAccelerators() {
    const std::vector<plat::Accel>* frameTable = GetFrameAccelerators();
    AppendAccelTexts(menu_, frameTable ? *frameTable : std::vector<plat::Accel>{});
}

// Records the wanted state even when the item is shown grey for lack of a handler, so that
// ApplyHandlerGreying can light it once a handler is there. Submenus and items without a record
// are shown just as asked.
void MMenu::EnableItem(std::string_view path, bool enable, int32_t key) {
    MenuPathHit hit;
    if (!FindMenuItemByPath(menu_, path, key, hit) || hit.position < 0)
        return;
    bool shown = enable;
    if (!hit.submenu)
        if (MMItem* item = FindItem(int32_t(hit.id))) {
            item->SetEnableWanted(enable);
            shown = enable && !GreyedForLackOfHandler(*item, int32_t(hit.id));
        }
    EnableMenuItemAt(hit, shown);
}

// Follows the cases of Dispatch: true where Dispatch would have something to call for this id.
// Plain items, separators, placeholders and submenus give false.
bool MMenu::ItemHasHandler(int32_t id) const {
    const MMItem* item = FindItem(id);
    if (!item)
        return false;
    switch (item->GetKind()) {
        case kMenuItemCallback:
            return item->GetCommand() != 0;
        case kMenuItemPlugInWindow:
            // The repeat entry (no entry of its own) runs the last item.
            return mmenu_detail::PluginCommandHook() != nullptr &&
                   (item->GetData() != 0 || GetLastModletItem() != nullptr);
        case kMenuItemPlugInWindow2:
            return mmenu_detail::PluginCommandHook() != nullptr;
        case kMenuItemCommand:
        case kMenuItemAccelerator:
        case kMenuItemAlias: {
            const int32_t command = int32_t(item->GetCommand());
            MApp* aide = GetCurrentAide();
            // The last argument is true for alias items only, the same value that Dispatch passes
            // on, so that the question and the later command go by the same rule.
            return command != 0 && aide && aide->CommandHasHandler(command, id, item->GetKind() == kMenuItemAlias);
        }
        default:
            return false;
    }
}

bool MMenu::GreyedForLackOfHandler(const MMItem& item, int32_t id) const {
    // Without an application there is no command chain to ask (a menu
    // under test of its rules alone): the items show what is asked.
    if (!GetCurrentAide())
        return false;
    switch (item.GetKind()) {
        case kMenuItemCommand:
        case kMenuItemAccelerator:
        case kMenuItemAlias:
        case kMenuItemPlugInWindow:
        case kMenuItemPlugInWindow2:
            return !ItemHasHandler(id);
        case kMenuItemPlain:
            return GreysPlainItems();
        default:
            return false;
    }
}

// Works out what each recorded item should show from its wanted state and its handler, and calls
// the platform only where that differs from what is shown. Submenus, separators and items without
// a record are left alone.
void MMenu::ApplyHandlerGreying() {
    if (!menu_)
        return;
    mmenu_detail::ForEachItem(menu_, [&](plat::MenuId menu, int32_t pos, uint32_t id) {
        if (id == 0 || id == 0xFFFFFFFFu)
            return;
        const MMItem* item = FindItem(int32_t(id));
        if (!item || item->GetKind() == kMenuItemSeparator)
            return;
        const bool shown = item->IsEnableWanted() && !GreyedForLackOfHandler(*item, int32_t(id));
        const uint32_t state = plat::menuState(menu, uint32_t(pos), plat::MF_BYPOSITION);
        const bool showing = state != 0xFFFFFFFFu && !(state & (plat::MF_GRAYED | plat::MF_DISABLED));
        if (shown != showing)
            plat::enableMenuItem(menu, uint32_t(pos),
                                 plat::MF_BYPOSITION | (shown ? plat::MF_ENABLED : plat::MF_GRAYED | plat::MF_DISABLED));
    });
}

// Passing null takes the hook away; plug-in items then count as having no handler, and Dispatch
// returns 0 for them.
void SetPluginMenuCommandHook(PluginMenuCommandHook hook) {
    mmenu_detail::PluginCommandHook() = hook;
}

// Returns 0 for an unknown id and for an item with nothing to call, otherwise what the called side
// returns. A 0 therefore does not tell whether anything ran.
intptr_t MMenu::Dispatch(int32_t id) {
    MMItem* item = FindItem(id);
    if (!item)
        return 0;
    // The called code gets this menu and may remove the very item that was chosen. The extra
    // reference keeps the record alive until Dispatch returns.
    OPtr<MMItem> hold = item;
    switch (item->GetKind()) {
        case kMenuItemCallback: {
            auto fn = reinterpret_cast<MenuCallback>(item->GetCommand());
            return fn ? fn(item->GetData(), this) : 0;
        }
        case kMenuItemPlugInWindow:
        case kMenuItemPlugInWindow2: {
            const PluginMenuCommandHook hook = mmenu_detail::PluginCommandHook();
            return hook ? hook(item->GetKind(), item->GetData(), id) : 0;
        }
        case kMenuItemCommand:
        case kMenuItemAccelerator:
        case kMenuItemAlias: {
            const bool useCommand = item->GetKind() == kMenuItemAlias;
            const int32_t command = int32_t(item->GetCommand());
            if (command == 0)
                return 0;
            MApp* aide = GetCurrentAide();
            return aide ? aide->DispatchCommand(nullptr, command, this, id, useCommand) : 0;
        }
        default:
            // For the remaining kinds nothing is carried out; the caller gets the kind itself.
            return item->GetKind();
    }
}

// The list ends at -1 or at the end of the vector, whichever comes first. Each number serves three
// times: as the string id of the path, as the cache key and as the toolbar item's id. Without a
// language module the path stays empty.
void MMenu::EnableItemsByStrings(bool enable, const std::vector<int32_t>& stringIds) {
    const plat::Module* module = GetLanguageModule();
    for (int32_t id : stringIds) {
        if (id == -1)
            break;
        std::string path;
        if (module)
            module->string(uint32_t(id), path);
        EnableItemAndToolbar(path, enable, id);
    }
}

// Keeps the items at positions 0 to 2 and deletes the others from the back, so that positions stay
// valid: of seven items, 6 down to 3 go. The bar itself is refused.
void MMenu::TruncateSubmenu(std::string_view path) {
    const plat::MenuId menu = FindSubMenuByPath(menu_, path, 0);
    if (!menu || menu == menu_)
        return;
    for (int32_t pos = plat::menuItemCount(menu) - 1; pos >= 3; --pos)
        plat::deleteMenu(menu, uint32_t(pos), plat::MF_BYPOSITION);
}

}  // namespace iw
