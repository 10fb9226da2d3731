#pragma once
// MMenu: the framework's menu bar object. It loads a menu of the language
// module, keeps an MMItem record for every item id, adds and removes items
// at run time, enables, checks and renames items named by a path of item
// texts, writes the accelerator keys into the item texts and turns a chosen
// id into an action.
//
// Paths: "\File\Open" names the item Open of the submenu File; texts compare
// after NormalizeMenuText, exactly. A path that is empty or does not begin
// with a backslash names the menu bar itself. The key passed with a path (a
// command or string id) caches the lookup program-wide, failures included;
// keys 0, 303 and 491 are never cached. Path operations never raise: they
// answer their failure value.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Win/Framework/MenuIds.h"
#include "platform/gfx.h"
#include "platform/resources.h"

namespace iw {

// The menu bar of the language module.
inline constexpr int32_t kMenuBarResource = 1;
// The failure of the adding operations.
inline constexpr int32_t kMenuAddFailed = 0xFFFF;
// The separator of key names in accelerator texts: item 1 of string list
// 25050.
inline constexpr int32_t kKeyNameList = 25050;
inline constexpr int32_t kMenuPathCacheSize = 622;
inline constexpr char kMenuPlaceholderText[] = "None";
// The error of a refused SetMenu.
inline constexpr int32_t kErrInstallMenu = 27;

class MMenu : public Object {
    IW_OBJECT_CLASS(MMenu, classid::kMMenu)
public:
    MMenu() = default;
    ~MMenu() override;

    virtual void Install();
    // Binds a command to an id: a record's command is replaced (a submenu
    // record is left alone); without a record the id is marked in the
    // allocator and becomes an accelerator-only record. An id already
    // marked without a record raises -1.
    virtual void SetCommand(int32_t id, int32_t command);
    virtual int32_t ClearSubmenu(std::string_view path, int32_t key);
    virtual void RemoveItem(std::string_view path, int32_t position, int32_t key);
    virtual bool IsItemEnabled(std::string_view path, int32_t key);
    virtual const plat::Bitmap& GetCheckBitmap() const { return checkBitmap_; }
    virtual plat::MenuId GetHMENU() const { return menu_; }
    virtual plat::MenuId SetHMENU(plat::MenuId menu);
    virtual int32_t GetItemCount(std::string_view path, int32_t key);
    virtual const std::map<int32_t, OPtr<MMItem>>& GetItemDict() const { return items_; }
    // The whole text of the item (no length cut).
    virtual std::string GetItemText(std::string_view path, int32_t key);
    virtual intptr_t GetItemData(std::string_view path, int32_t key);
    virtual int32_t AddCallbackItem(std::string_view path, int32_t position, std::string_view text, MenuCallback fn,
                                    intptr_t data);
    virtual int32_t AddCommandItem(std::string_view path, int32_t position, std::string_view text, int32_t command,
                                   int32_t id);
    virtual int32_t AddAliasItem(std::string_view path, int32_t position, std::string_view text, int32_t command,
                                 int32_t id);
    virtual int32_t AddItem(std::string_view path, int32_t position, std::string_view text, int32_t id);
    // The alias item of a name (a custom view's, a perspective grid's): its
    // text is MenuTextOfName(name), and it is an item whatever the name's
    // first character, where AddAliasItem would read a leading "-" as a
    // separator.
    int32_t AddNamedAliasItem(std::string_view path, int32_t position, std::string_view name, int32_t command,
                              int32_t id);
    virtual plat::MenuId AddSubmenu(std::string_view path, int32_t position, std::string_view name);
    virtual void LoadCheckBitmap(int32_t bitmapId);
    virtual void Detach();
    virtual void EnableItemAndToolbar(std::string_view path, bool enable, int32_t key);
    virtual void SetItemText(std::string_view path, std::string_view text, int32_t position, int32_t id);
    virtual void ModifyItem(std::string_view path, std::string_view text, int32_t key);
    virtual void CheckItem(std::string_view path, int32_t state, int32_t key);
    virtual void ShowAccelerators();
    // Loads the menu (-> ExceptionRec 0 when the resource is missing), marks
    // its ids (-1 for an id taken twice) and builds the records.
    virtual void Init(int32_t classId, int32_t resourceId);
    // Enables or greys the item; an item bound to a command that would
    // reach no handler (GreyedForLackOfHandler) is shown greyed whatever is
    // asked, and the asked state is kept for ApplyHandlerGreying.
    virtual void EnableItem(std::string_view path, bool enable, int32_t key);
    // Whether choosing the item of the id would run something: a callback
    // item with its function; a command, accelerator-only or alias item
    // whose command a responder of the application's command chain carries
    // out (MApp::CommandHasHandler). Plain items, placeholders, submenus
    // and plug-in items without the plug-in host's hook have none.
    bool ItemHasHandler(int32_t id) const;
    // Brings every item of the bar in line with its handler: the state last
    // asked for it, unless GreyedForLackOfHandler. The
    // menu manager runs it at the end of each of its updates, so that an
    // item enables as soon as its command can be carried out.
    void ApplyHandlerGreying();
    // True for an item that routes a command (or a plug-in item) and has no
    // handler in the application's command chain, and for a plain item
    // when GreysPlainItems; every item shows what is asked while there is
    // no application.
    bool GreyedForLackOfHandler(const MMItem& item, int32_t id) const;
    // Whether plain items (loaded, bound to no command: nothing happens
    // when they are chosen) are shown grey as well: not on a bare menu,
    // whose owner enables its items itself; the program's bar does.
    virtual bool GreysPlainItems() const { return false; }
    virtual intptr_t Dispatch(int32_t id);
    virtual void EnableItemsByStrings(bool enable, const std::vector<int32_t>& stringIds);
    virtual void TruncateSubmenu(std::string_view path);
    virtual void Installed() {}

    int32_t GetRecordCount() const { return itemCount_; }
    MMItem* FindItem(int32_t id) const;
    // Removes the item at the position of a menu of this bar (separators
    // included): its record goes and a run-time id goes back to the
    // allocator. False when there is no such position.
    bool RemoveItemAt(plat::MenuId menu, int32_t position);
    // The same for a submenu with everything in it (records and run-time ids
    // go back); an item is removed as RemoveItemAt does.
    bool RemoveItemTreeAt(plat::MenuId menu, int32_t position);

private:
    int32_t AddMenuItemOfKind(std::string_view path, int32_t position, std::string_view text, int16_t kind,
                              intptr_t command, intptr_t data, int32_t id);
    void MarkResourceMenuIds(plat::MenuId menu);
    int32_t BuildMenuRecords(plat::MenuId menu, int32_t parentId);
    int32_t FirstItemRecordParent(plat::MenuId menu, bool* found) const;
    void AddPlaceholderItem(plat::MenuId menu, int32_t parentId);
    bool RemovePlaceholderItem(plat::MenuId menu);
    int32_t RemoveMenuItems(plat::MenuId menu);
    void PutRecord(int32_t id, int16_t kind, int32_t parent, intptr_t data, plat::MenuId menu, intptr_t command);

    plat::MenuId menu_ = 0;
    plat::Bitmap checkBitmap_;
    int32_t itemCount_ = 0;
    std::map<int32_t, OPtr<MMItem>> items_;
};

// The plug-in host runs the items of kinds 5 (plug-in items, data their
// registry entry) and 6 (plug-in window entries, data the window); without
// it they do nothing and show grey.
using PluginMenuCommandHook = intptr_t (*)(int16_t kind, intptr_t data, int32_t id);
void SetPluginMenuCommandHook(PluginMenuCommandHook hook);

// The program's id allocator (made by MMenu::Init; null before).
MIDDict* GetMenuIdDict();
// The menu bar that Command messages go to (set by Installed overrides).
MMenu* GetInstalledMenuBar();
void SetInstalledMenuBar(MMenu* menu);

// --- Menu paths
// "&Open...\tCtrl+O" gives "Open": ampersands removed; the text ends at a
// tab, a caret or two dots; trailing blanks removed.
std::string NormalizeMenuText(std::string_view text);
// A name (a document's, a view's) as an item's text: each ampersand
// doubled, so that the menu shows it instead of reading it as the mark of
// the item's mnemonic. NameOfMenuText gives the name back from such a text.
std::string MenuTextOfName(std::string_view name);
std::string NameOfMenuText(std::string_view text);
// What a path names: the menu holding the item and its position (-1 and the
// bar itself for a path naming the bar), the item's id (0xFFFFFFFF for a
// submenu) and the submenu when it names one. False when nothing matches.
struct MenuPathHit {
    plat::MenuId menu = 0;
    int32_t position = -1;
    uint32_t id = 0xFFFFFFFF;
    plat::MenuId submenu = 0;
};
bool FindMenuItemByPath(plat::MenuId bar, std::string_view path, int32_t key, MenuPathHit& hit);
// The menu a path names (the bar for a path naming it, the submenu for a
// submenu); 0 when not found.
plat::MenuId FindSubMenuByPath(plat::MenuId bar, std::string_view path, int32_t key);
void ClearMenuPathCache();
int32_t MenuPathCacheCount();
// The cache itself: a lookup answers whether the key is cached (and then
// what it found, a failure included); an entry is added only for a key that
// may be cached while there is room. FindMenuItemByPath uses both.
bool LookupMenuPathCache(int32_t key, bool& found, MenuPathHit& hit);
void AddMenuPathCache(int32_t key, bool found, const MenuPathHit& hit);
// The first component of a path after its leading backslash, and the rest
// (empty, or beginning with the backslash of the next component). False for
// a path that does not begin with a backslash. In the double-byte editions a
// backslash that is the second byte of a character does not separate.
bool SplitFirstPathComponent(std::string_view path, std::string& first, std::string_view& rest);
// The position of the item of the menu whose normalised text is the name; -1
// when none is.
int32_t FindMenuItemByName(plat::MenuId menu, std::string_view name);
// The platform's menu calls on the item a path names, by position. Failure
// values: false; 0; 0xFFFFFFFF (no such item); 0xFFFFFFFF; -1; an empty
// text.
bool ModifyMenuItemByPath(plat::MenuId bar, std::string_view path, int32_t key, std::string_view text);
uint32_t GetMenuItemIdByPath(plat::MenuId bar, std::string_view path, int32_t key);
uint32_t GetMenuItemStateByPath(plat::MenuId bar, std::string_view path, int32_t key);
// Enables or greys the item a path search found; the item's previous state,
// as the platform answers it.
uint32_t EnableMenuItemAt(const MenuPathHit& hit, bool enable);
uint32_t EnableMenuItemByPath(plat::MenuId bar, std::string_view path, int32_t key, bool enable);
int32_t GetMenuItemCountByPath(plat::MenuId bar, std::string_view path, int32_t key);
std::string GetMenuItemTextByPath(plat::MenuId bar, std::string_view path, int32_t key);

// The shortcut text of the first accelerator entry bound to the id: a tab,
// the Ctrl, Alt and Shift names each followed by the separator, the key's
// name. Empty when the id has none or its key has no scan code.
std::string AccelText(const std::vector<plat::Accel>& table, uint32_t id);
// Writes the shortcut of every item of the menu tree into its text: the
// text is cut at its first tab and AccelText appended; state and id stay.
// Items without a text and ids 0 and 0xFFFFFFFF are left alone.
void AppendAccelTexts(plat::MenuId menu, const std::vector<plat::Accel>& table);

// Sorts a menu (submenus first when recursive): the item the plug-in host
// leads with, then id 518, then the others by text, ignoring case. Texts
// are kept whole.
void SortMenu(plat::MenuId menu, bool recursive, uint32_t leadingId = 0);

// The system menu in the user's language (items of string list 1070), or
// the system's own again with revert.
void RenameSystemMenuItems(plat::WindowId window, bool revert);

}  // namespace iw
