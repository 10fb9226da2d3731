#include "Win/Shell/ModletMenus.h"
#include "Core/Db/Element.h"
#include "Win/Shell/ModletMonitors.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "Core/Mutant/EnableList.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Props/Prefs.h"
#include "Core/Paint/Color6.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DisplayColor.h"
#include "Win/Framework/DragFeedback.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/StatusText.h"
#include "Win/Framework/TreeViewWrapper.h"
#include "Win/Shell/IwApp.h"
#include "Win/View/GrafView.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/sys.h"
#include "platform/window.h"

namespace iw {

namespace modletmenus_detail {

struct MenusState {
    std::vector<plat::MenuId> created;
    // Items placed in fixed host menus: they go at shutdown with the
    // registry entries they run.
    std::vector<int32_t> fixedItems;
    bool given509 = false;
    bool given510 = false;
    // The window entries checked when all panels were hidden.
    std::vector<int32_t> hiddenEntries;
    // The menu bar whose repeat entry was made a plug-in entry.
    plat::MenuId repeatBuiltFor = 0;
};
MenusState& TheMenus() {
    static MenusState state;
    return state;
}

std::string Item(int32_t n) {
    return LoadListString(kModletMenuList, n);
}

MMenu* Bar() {
    IWMenu* bar = GetCurrentMenuBar();
    return bar && bar->GetHMENU() ? bar : nullptr;
}

void Redraw() {
    if (MApp* aide = GetCurrentAide())
        if (const plat::WindowId frame = aide->GetFrameWindow())
            plat::drawMenuBar(frame);
}

std::string PluginMenuPath() {
    return "\\" + Item(1);
}

void CopyPath(const std::string& path, ModletItemRecord* out) {
    const size_t n = std::min(path.size(), kModletMenuPathBytes - 1);
    std::memcpy(out->path, path.data(), n);
    out->path[n] = 0;
}

void MarkPluginItem(MMenu* bar, int32_t id, IPexDictionary* entry) {
    if (MMItem* item = bar->FindItem(id)) {
        item->SetKind(kMenuItemPlugInWindow);
        item->SetData(reinterpret_cast<intptr_t>(entry));
    }
}

// The name an entry shows: "IPex_Item_Name", else "IPexPixelFilter_Name";
// "&" removed; cut at the first ".".
std::string LastItemName(IPexDictionary* entry) {
    if (!entry)
        return {};
    char buffer[PEX_MAX_NAME] = {};
    if (entry->vtbl->Get(entry, PEX_TYPE_STRING, buffer, sizeof buffer, "IPex_Item_Name") != 0 &&
        entry->vtbl->Get(entry, PEX_TYPE_STRING, buffer, sizeof buffer, "IPexPixelFilter_Name") != 0)
        return {};
    buffer[sizeof buffer - 1] = 0;
    std::string name;
    for (const char* c = buffer; *c && *c != '.'; ++c)
        if (*c != '&')
            name += *c;
    return name;
}

void SelectPointerTool() {
    if (IwApp* app = PeekIwApp())
        app->SelectToolByKey('0');
}

void ReportItemError(int32_t code) {
    PostError(code, 0, nullptr);
}

void ReloadPrefs() {
    RegisterPrefs();
    ClampPrefs();
}

void StatusTextHook(const char* text) {
    SetToolbarStatusText(text ? text : "");
}

void WindowEntryHook(const char* text, void* window, bool add) {
    const auto id = plat::WindowId(reinterpret_cast<uintptr_t>(window));
    SetWindowMenuEntryByTitle(add, text, add && plat::isVisible(id), id);
}

void WindowItemHook(const char* path, const char* subPath, const char* title, int16_t position, void* window,
                    bool show, bool check) {
    WindowMenuRequest request;
    request.menuTitle = path;
    request.submenuTitle = subPath;
    request.name = title;
    request.position = position;
    SetWindowMenuEntry(show, check, plat::WindowId(reinterpret_cast<uintptr_t>(window)), request);
}

intptr_t PluginCommand(int16_t kind, intptr_t data, int32_t id) {
    return DoModletMenuCommand(kind, data, id);
}

}  // namespace modletmenus_detail

std::string CleanModletMenuText(std::string_view text) {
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

namespace modletmenus_detail {

// Where the redirected swatch drag keeps its drop.
struct SwatchDrop {
    bool dropped = false;
    FixedPoint point{};
};
SwatchDrop& TheSwatchDrop() {
    static SwatchDrop drop;
    return drop;
}
void RecordSwatchDrop(GrafView*, Object*, Fixed x, Fixed y) {
    TheSwatchDrop().dropped = true;
    TheSwatchDrop().point = FixedPoint{x, y};
}

// Puts the view's previous click hook back on every way out of the drag.
class ClickHookScope {
public:
    explicit ClickHookScope(ClickHook hook) : previous_(GetClickHook()) { SetClickHook(hook); }
    ~ClickHookScope() { SetClickHook(previous_); }
    ClickHookScope(const ClickHookScope&) = delete;
    ClickHookScope& operator=(const ClickHookScope&) = delete;

private:
    ClickHook previous_;
};

}  // namespace modletmenus_detail

bool DragSwatchForModlet(Object* color, int32_t* dropX, int32_t* dropY) {
    using namespace modletmenus_detail;
    // The drag starts from the window the plug-in's press went to: the one
    // holding the mouse, else the active window, else the frame.
    plat::WindowId source = plat::capture();
    if (!source)
        source = plat::activeWindow();
    if (!source)
        if (MApp* aide = GetCurrentAide())
            source = aide->GetFrameWindow();
    uint16_t rgb[3] = {};
    if (auto* c = ObjectCast<Color6>(color))
        c->GetDrawRGB(rgb, 0);
    const uint32_t value = ColorRefFromRGB48(rgb);
    if (!dropX && !dropY) {
        DragPanelItem(source, value, color);
        return true;
    }
    TheSwatchDrop() = SwatchDrop{};
    {
        ClickHookScope scope(&RecordSwatchDrop);
        DragPanelItem(source, value, color);
    }
    const SwatchDrop drop = TheSwatchDrop();
    if (drop.dropped) {
        if (dropX)
            *dropX = drop.point.x;
        if (dropY)
            *dropY = drop.point.y;
    }
    return drop.dropped;
}

void InstallModletShell() {
    using namespace modletmenus_detail;
    ModletShellHooks hooks;
    hooks.prepareMenus = GetModletCachePath;
    hooks.addMenuItem = AddModletMenuItem;
    hooks.addFixedMenuItem = AddModletFixedMenuItem;
    hooks.sortMenus = SortModletMenus;
    hooks.resetMenus = ResetModletMenus;
    hooks.rebuildRepeatItem = RebuildRepeatItem;
    hooks.enableMenuItem = EnableModletMenuItem;
    hooks.statusText = StatusTextHook;
    hooks.selectPointerTool = SelectPointerTool;
    hooks.reportError = ReportItemError;
    hooks.beep = plat::beep;
    hooks.reloadPrefs = ReloadPrefs;
    hooks.setWindowMenuEntry = WindowEntryHook;
    hooks.setWindowMenuItem = WindowItemHook;
    hooks.hideShowWindows = HideShowModletWindows;
    hooks.startMonitors = StartModletMonitors;
    hooks.stopMonitors = StopModletMonitors;
    hooks.addNotifier = [](const char* key, IPexUnknown* listener) {
        MutantPanel* panel = GetMonitorPanel();
        return panel && panel->AddNotifier(key, listener);
    };
    hooks.dropOnView = [](Object* color, int32_t x, int32_t y) {
        IwApp* app = GetIwApp();
        auto* view = app ? ObjectCast<GrafView>(app->GetValue(AppKey("ActiveView"))) : nullptr;
        if (!view)
            return false;
        view->ClickObjectAt(color, x, y);
        return true;
    };
    hooks.dragSwatch = DragSwatchForModlet;
    hooks.viewHitElem = [](int32_t x, int32_t y) -> Object* {
        IwApp* app = GetIwApp();
        auto* view = app ? ObjectCast<GrafView>(app->GetValue(AppKey("ActiveView"))) : nullptr;
        return view ? view->FindPartAt(x, y) : nullptr;
    };
    hooks.removeNotifier = [](const char* key, IPexUnknown* listener) {
        MutantPanel* panel = GetMonitorPanel();
        return panel && panel->RemoveNotifier(key, listener);
    };
    SetModletShellHooks(hooks);
    SetPluginMenuCommandHook(PluginCommand);
}

std::string GetModletCachePath() {
    std::string name = modletmenus_detail::Item(11);
    if (name.empty())
        name = "PexCacheWin32_32";
    modletmenus_detail::TheMenus().created.clear();
    RebuildRepeatItem();
    return (plat::settingsFolder() / name).native();
}

void AddModletMenuItem(const char* category, const char* name, IPexDictionary* entry, bool,
                       ModletItemRecord* out) {
    using namespace modletmenus_detail;
    MMenu* bar = Bar();
    if (!bar || !category || !name)
        return;
    const std::string base = PluginMenuPath();
    const plat::MenuId pluginMenu = FindSubMenuByPath(bar->GetHMENU(), base, 0);
    if (!pluginMenu)
        return;
    const int32_t count = plat::menuItemCount(pluginMenu);
    const plat::MenuId sub = bar->AddSubmenu(base, std::min(count, 6), category);
    if (!sub)
        return;
    auto& created = TheMenus().created;
    if (std::find(created.begin(), created.end(), sub) == created.end())
        created.push_back(sub);
    const std::string path = base + "\\" + CleanModletMenuText(category);
    const int32_t id = bar->AddItem(path, 0, name, 0);
    if (id == kMenuAddFailed)
        return;
    MarkPluginItem(bar, id, entry);
    if (out) {
        CopyPath(path + "\\" + CleanModletMenuText(name), out);
        out->commandId = uint16_t(id);
    }
    Redraw();
}

void AddModletFixedMenuItem(const char* name, IPexDictionary* entry, ModletItemRecord* out) {
    using namespace modletmenus_detail;
    MMenu* bar = Bar();
    if (!bar || !name)
        return;
    const std::string path = "\\" + Item(15);
    const plat::MenuId menu = FindSubMenuByPath(bar->GetHMENU(), path, 0);
    if (!menu)
        return;
    constexpr int32_t kFixedPosition = 19;
    if (plat::menuString(menu, kFixedPosition, plat::MF_BYPOSITION) != name) {
        const int32_t id = bar->AddItem(path, kFixedPosition, name, 0);
        if (id != kMenuAddFailed) {
            MarkPluginItem(bar, id, entry);
            TheMenus().fixedItems.push_back(id);
            if (out) {
                CopyPath(path + "\\" + CleanModletMenuText(name), out);
                out->commandId = uint16_t(id);
            }
        }
    }
    Redraw();
}

void ResetModletMenus() {
    using namespace modletmenus_detail;
    MenusState& s = TheMenus();
    MMenu* bar = Bar();
    if (bar) {
        if (const plat::MenuId pluginMenu = FindSubMenuByPath(bar->GetHMENU(), PluginMenuPath(), 0)) {
            // The first three entries are the repeat entry, its separator and
            // the manager; everything after them came from plug-ins.
            for (int32_t pos = plat::menuItemCount(pluginMenu) - 1; pos >= 3; --pos)
                bar->RemoveItemTreeAt(pluginMenu, pos);
        }
        // Fixed-menu items run entries of the session that ends now: an
        // item left behind would run a freed entry.
        for (int32_t id : s.fixedItems) {
            if (MMItem* item = bar->FindItem(id)) {
                const plat::MenuId menu = item->GetMenu();
                for (int32_t pos = 0; pos < plat::menuItemCount(menu); ++pos)
                    if (int32_t(plat::menuItemId(menu, pos)) == id) {
                        bar->RemoveItemAt(menu, pos);
                        break;
                    }
            }
        }
        // Category submenus placed elsewhere (none are, today) go as well.
        for (plat::MenuId sub : s.created)
            if (plat::isMenu(sub))
                plat::destroyMenu(sub);
        ClearMenuPathCache();
        Redraw();
    }
    s.created.clear();
    s.fixedItems.clear();
    s.given509 = s.given510 = false;
}

size_t ModletSubmenuCount() {
    return modletmenus_detail::TheMenus().created.size();
}

void SortModletMenus() {
    using namespace modletmenus_detail;
    MMenu* bar = Bar();
    if (!bar)
        return;
    if (const plat::MenuId pluginMenu = FindSubMenuByPath(bar->GetHMENU(), PluginMenuPath(), 0)) {
        // The repeat entry leads, the manager follows, then the categories;
        // the items of each category in order.
        SortMenu(pluginMenu, true, kRepeatModletCommand);
        ClearMenuPathCache();
    }
    Redraw();
}

void RebuildRepeatItem() {
    using namespace modletmenus_detail;
    MMenu* bar = Bar();
    if (!bar)
        return;
    const plat::MenuId pluginMenu = FindSubMenuByPath(bar->GetHMENU(), PluginMenuPath(), 0);
    if (!pluginMenu)
        return;
    MenusState& s = TheMenus();
    if (s.repeatBuiltFor != bar->GetHMENU()) {
        // The language resources' plug-in menu leads with the repeat entry,
        // a separator and the manager entry; their records become the
        // plug-in kinds here.
        if (plat::menuItemId(pluginMenu, 0) != uint32_t(kRepeatModletCommand)) {
            bar->AddCommandItem(PluginMenuPath(), 0, Item(3), kRepeatModletCommand, kRepeatModletCommand);
            bar->AddItem(PluginMenuPath(), 1, "-", 0);
            bar->AddCommandItem(PluginMenuPath(), 2, Item(10), kModletManagerCommand, kModletManagerCommand);
        }
        if (MMItem* item = bar->FindItem(kRepeatModletCommand)) {
            item->SetKind(kMenuItemPlugInWindow);
            item->SetData(0);
        }
        s.repeatBuiltFor = bar->GetHMENU();
    }
    const std::string name = LastItemName(GetLastModletItem());
    std::string text = Item(3) + " " + name;
    if (const plat::Module* language = GetLanguageModule())
        if (const std::vector<plat::Accel>* table = language->accelerators(plat::ResId(1u)))
            text += AccelText(*table, kRepeatModletCommand);
    plat::modifyMenu(pluginMenu, kRepeatModletCommand, plat::MF_BYCOMMAND | plat::MF_STRING, kRepeatModletCommand,
                     text);
    const bool enable = GetLastModletItem() != nullptr;
    if (MMItem* item = bar->FindItem(kRepeatModletCommand))
        item->SetEnableWanted(enable);
    plat::enableMenuItem(pluginMenu, kRepeatModletCommand,
                         plat::MF_BYCOMMAND | (enable ? plat::MF_ENABLED : plat::MF_GRAYED));
    Redraw();
}

void EnableModletMenuItem(const ModletItemRecord& record, bool enabled) {
    if (MMenu* bar = modletmenus_detail::Bar())
        bar->EnableItem(record.path, enabled, 0);
}

intptr_t DoModletMenuCommand(int16_t kind, intptr_t data, int32_t id) {
    if (kind == kMenuItemPlugInWindow || data == 0) {
        auto* entry = reinterpret_cast<IPexDictionary*>(data);
        return RunModletItem(entry, entry == nullptr);
    }
    // A plug-in window's entry shows the window when it is hidden and hides
    // it when it is shown; the entry's check follows.
    const auto window = plat::WindowId(data);
    const bool show = !plat::isVisible(window);
    plat::show(window, show ? plat::SW_SHOW : plat::SW_HIDE);
    if (const plat::MenuId menu = plat::menuOfChosenItem(uint32_t(id)))
        plat::checkMenuItem(menu, uint32_t(id), plat::MF_BYCOMMAND | (show ? plat::MF_CHECKED : plat::MF_UNCHECKED));
    return 0;
}

std::string CleanWindowMenuText(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\t' || c == '^' || c == '.')
            break;
        if (c != '&')
            out += c;
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

namespace modletmenus_detail {

std::string WithBackslash(const char* title) {
    std::string t = title ? title : "";
    return !t.empty() && t[0] == '\\' ? t : "\\" + t;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

// The entry's position in the submenu and its id; false when absent.
bool FindWindowEntry(MMenu* bar, const std::string& path, const std::string& name, plat::MenuId* menu,
                     int32_t* position, uint32_t* id) {
    *menu = FindSubMenuByPath(bar->GetHMENU(), path, 0);
    if (!*menu)
        return false;
    const std::string wanted = CleanWindowMenuText(name);
    for (int32_t pos = 0; pos < plat::menuItemCount(*menu); ++pos) {
        if (plat::subMenu(*menu, pos))
            continue;
        if (CleanWindowMenuText(plat::menuString(*menu, uint32_t(pos), plat::MF_BYPOSITION)) == wanted) {
            *position = pos;
            *id = plat::menuItemId(*menu, pos);
            const MMItem* record = bar->FindItem(int32_t(*id));
            if (record && record->GetKind() == kMenuItemPlugInWindow2)
                return true;
        }
    }
    return false;
}

}  // namespace modletmenus_detail

void SetWindowMenuEntry(bool add, bool checked, plat::WindowId window, const WindowMenuRequest& request) {
    using namespace modletmenus_detail;
    MMenu* bar = Bar();
    if (!bar || !request.name)
        return;
    std::string path = WithBackslash(request.menuTitle);
    if (request.submenuTitle)
        path += WithBackslash(request.submenuTitle);
    std::string name = request.name;
    if (name.size() < 3 || name.compare(name.size() - 3, 3, "...") != 0)
        name += "...";
    plat::MenuId menu = 0;
    int32_t position = -1;
    uint32_t id = 0;
    const bool exists = FindWindowEntry(bar, path, name, &menu, &position, &id);
    if (!add) {
        if (!exists)
            return;
        const int32_t left = plat::menuItemCount(menu);
        if (left == 1) {
            // The menu layer puts its greyed placeholder in: the submenu
            // stays a submenu.
            bar->RemoveItem(path + "\\" + CleanWindowMenuText(name), position, 0);
        } else {
            bar->RemoveItemAt(menu, position);
        }
        ClearMenuPathCache();
        Redraw();
        return;
    }
    if (exists) {
        plat::checkMenuItem(menu, id, plat::MF_BYCOMMAND | (checked ? plat::MF_CHECKED : plat::MF_UNCHECKED));
        return;
    }
    MenusState& s = TheMenus();
    const std::string clean = CleanWindowMenuText(name);
    int32_t wantedId = 0;
    std::string text = name;
    if (!s.given509 && SameIgnoringCase(clean, Item(5))) {
        text += Item(8);
        wantedId = kModletWindowCommandA;
        s.given509 = true;
    } else if (!s.given510 && SameIgnoringCase(clean, Item(6))) {
        text += Item(9);
        wantedId = kModletWindowCommandB;
        s.given510 = true;
    }
    const int32_t made = bar->AddItem(path, request.position, text, wantedId);
    if (made == kMenuAddFailed)
        return;
    if (MMItem* item = bar->FindItem(made)) {
        item->SetKind(kMenuItemPlugInWindow2);
        item->SetData(intptr_t(window));
    }
    Redraw();
    if (checked) {
        if (const plat::MenuId in = FindSubMenuByPath(bar->GetHMENU(), path, 0))
            plat::checkMenuItem(in, uint32_t(made), plat::MF_BYCOMMAND | plat::MF_CHECKED);
        plat::show(window, plat::SW_SHOW);
    }
}

void SetWindowMenuEntryByTitle(bool add, const char* name, bool checked, plat::WindowId window) {
    std::string title;
    if (const plat::Module* language = GetLanguageModule())
        language->string(uint32_t(kWindowMenuTitleString), title);
    if (title.empty())
        title = "\\Window";
    WindowMenuRequest request;
    request.menuTitle = title.c_str();
    request.name = name;
    request.position = 0;
    SetWindowMenuEntry(add, checked, window, request);
}

void HideShowModletWindows(bool show) {
    using namespace modletmenus_detail;
    MMenu* bar = Bar();
    if (!bar)
        return;
    std::string title;
    if (const plat::Module* language = GetLanguageModule())
        language->string(uint32_t(kWindowMenuTitleString), title);
    const plat::MenuId menu = FindSubMenuByPath(bar->GetHMENU(), title.empty() ? "\\Window" : title, 0);
    if (!menu)
        return;
    MenusState& s = TheMenus();
    if (!show) {
        s.hiddenEntries.clear();
        for (int32_t pos = plat::menuItemCount(menu) - 1; pos >= 0; --pos) {
            const uint32_t id = plat::menuItemId(menu, pos);
            const MMItem* record = int32_t(id) > 0 ? bar->FindItem(int32_t(id)) : nullptr;
            if (record && record->GetKind() == kMenuItemPlugInWindow2 &&
                (plat::menuState(menu, uint32_t(pos), plat::MF_BYPOSITION) & plat::MF_CHECKED))
                s.hiddenEntries.push_back(int32_t(id));
        }
        for (int32_t id : s.hiddenEntries) {
            if (const MMItem* record = bar->FindItem(id))
                plat::show(plat::WindowId(record->GetData()), plat::SW_HIDE);
            // The entry keeps its mark: the window comes back with the panels.
            plat::setMenuItemBitmaps(menu, uint32_t(id), plat::MF_BYCOMMAND, bar->GetCheckBitmap(), bar->GetCheckBitmap());
            plat::checkMenuItem(menu, uint32_t(id), plat::MF_BYCOMMAND | plat::MF_CHECKED);
        }
        return;
    }
    for (int32_t id : s.hiddenEntries) {
        plat::setMenuItemBitmaps(menu, uint32_t(id), plat::MF_BYCOMMAND, plat::Bitmap(), plat::Bitmap());
        if (const MMItem* record = bar->FindItem(id)) {
            plat::show(plat::WindowId(record->GetData()), plat::SW_SHOW);
            plat::checkMenuItem(menu, uint32_t(id), plat::MF_BYCOMMAND | plat::MF_CHECKED);
        }
    }
    s.hiddenEntries.clear();
}



// --- The manager dialog

namespace modletmenus_detail {

constexpr uint32_t kTreeControl = 1000;
constexpr uint32_t kOptionsButton = 103;
constexpr uint32_t kAllOnCommand = 104;
constexpr uint32_t kAllOffCommand = 105;
constexpr int32_t kStateBitmaps[3] = {685, 686, 687};
constexpr char kPositionName[] = "ModletsMgr";

struct ManagerState {
    EnableList* list = nullptr;
    std::vector<EnableTreeNode> tree;
    // Tree items by node: categories, then their children.
    std::vector<plat::TreeItem> categoryItems;
    std::vector<std::vector<plat::TreeItem>> childItems;
    TreeViewWrapper wrapper;
    plat::ImageListId images = 0;
    plat::MenuId options = 0;
};
ManagerState* TheManager = nullptr;

void ShowStates(ManagerState& m) {
    for (size_t c = 0; c < m.tree.size(); ++c) {
        m.wrapper.SetItemImage(m.categoryItems[c], m.tree[c].state);
        for (size_t i = 0; i < m.tree[c].children.size(); ++i)
            m.wrapper.SetItemImage(m.childItems[c][i], m.tree[c].children[i].state);
    }
}

void FillTree(ManagerState& m) {
    m.tree = BuildEnableTree(*m.list);
    m.categoryItems.clear();
    m.childItems.clear();
    for (const EnableTreeNode& cat : m.tree) {
        const plat::TreeItem item =
            m.wrapper.InsertItem(0, m.list->At(cat.record).name, intptr_t(cat.record), cat.state, false);
        m.categoryItems.push_back(item);
        m.childItems.emplace_back();
        for (const EnableTreeNode& child : cat.children)
            m.childItems.back().push_back(
                m.wrapper.InsertItem(item, m.list->At(child.record).name, intptr_t(child.record), child.state, false));
    }
}

void ToggleAt(ManagerState& m, plat::TreeItem hit) {
    for (size_t c = 0; c < m.categoryItems.size(); ++c) {
        if (m.categoryItems[c] == hit) {
            ToggleEnableTreeItem(m.tree, *m.list, c, -1);
            ShowStates(m);
            return;
        }
        for (size_t i = 0; i < m.childItems[c].size(); ++i)
            if (m.childItems[c][i] == hit) {
                ToggleEnableTreeItem(m.tree, *m.list, c, int32_t(i));
                ShowStates(m);
                return;
            }
    }
}

void ShowOptions(plat::WindowId dialog, ManagerState& m, plat::Point screen) {
    if (!m.options)
        return;
    const plat::MenuId popup = plat::subMenu(m.options, 0) ? plat::subMenu(m.options, 0) : m.options;
    const uint32_t chosen = plat::trackPopup(popup, plat::TPM_RETURNCMD, screen, dialog);
    if (chosen == kAllOnCommand || chosen == kAllOffCommand) {
        SetEnableTreeAll(m.tree, *m.list, chosen == kAllOnCommand);
        ShowStates(m);
    }
}

intptr_t ManagerProc(plat::Event& e) {
    try {
        ManagerState* m = TheManager;
        switch (e.kind) {
            case plat::Ev::InitDialog: {
                if (!m)
                    return 0;
                if (const plat::Module* language = GetLanguageModule())
                    if (const auto* items = language->menu(plat::ResId(uint32_t(kModletManagerMenu))))
                        m->options = plat::loadMenu(*items);
                m->wrapper.Init(plat::dlgItem(e.window, kTreeControl));
                m->images = plat::createImageList(16, 16);
                if (const plat::Module* language = GetLanguageModule())
                    for (int32_t id : kStateBitmaps)
                        plat::addImage(m->images, language->bitmap(plat::ResId(uint32_t(id))));
                plat::send(m->wrapper.GetWindow(), plat::Ev::Control, plat::TVM_SETIMAGELIST, 0, intptr_t(m->images));
                FillTree(*m);
                ModalDisableWindows(e.window, true);
                CenterWindowOnFrame(e.window);
                RestoreWindowPos(e.window, kPositionName);
                return 1;
            }
            case plat::Ev::Notify: {
                const auto* header = reinterpret_cast<const plat::NotifyHeader*>(e.lparam);
                if (!m || !header || header->id != kTreeControl)
                    return 0;
                if (header->code == plat::NM_CLICK || header->code == plat::NM_DBLCLK) {
                    plat::TvHitTest hit;
                    hit.pt = plat::fromScreen(m->wrapper.GetWindow(), plat::cursorPos());
                    plat::send(m->wrapper.GetWindow(), plat::Ev::Control, plat::TVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit));
                    if (hit.item && (hit.flags & (plat::TVHT_ONITEMICON | plat::TVHT_ONITEMLABEL)))
                        ToggleAt(*m, hit.item);
                    return 1;
                }
                if (header->code == plat::NM_RCLICK) {
                    ShowOptions(e.window, *m, plat::cursorPos());
                    return 1;
                }
                return 0;
            }
            case plat::Ev::Command: {
                if (e.code == plat::IDOK || e.code == plat::IDCANCEL) {
                    SaveWindowPos(e.window, kPositionName);
                    ModalDisableWindows(e.window, false);
                    EndModalDialog(e.window, e.code);
                    return 1;
                }
                if (!m)
                    return 0;
                if (e.code == kOptionsButton) {
                    const plat::Rect r = plat::windowRect(plat::dlgItem(e.window, kOptionsButton));
                    ShowOptions(e.window, *m, plat::Point{r.left, r.bottom});
                    return 1;
                }
                if (e.code == kAllOnCommand || e.code == kAllOffCommand) {
                    SetEnableTreeAll(m->tree, *m->list, e.code == kAllOnCommand);
                    ShowStates(*m);
                    return 1;
                }
                return 0;
            }
            case plat::Ev::Destroy:
                if (m) {
                    if (m->images)
                        plat::destroyImageList(m->images);
                    m->images = 0;
                    if (m->options)
                        plat::destroyMenu(m->options);
                    m->options = 0;
                }
                return 0;
            default:
                return 0;
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace modletmenus_detail

void RunModletManager() {
    using namespace modletmenus_detail;
    ReadEnableList();
    SortEnableList();
    if (ModletPluginsSkipped()) {
        // Started with Shift held: the user begins from a list with
        // everything off.
        for (size_t i = 0; i < EnableListCount(); ++i)
            SetEnableListRecord(i, false);
        SaveEnableList();
        ClearModletPluginsSkipped();
        RestartModletHost();
        ReadEnableList();
        SortEnableList();
    }
    ManagerState state;
    state.list = &TheEnableList();
    TheManager = &state;
    MApp* aide = GetCurrentAide();
    const intptr_t result =
        RunResourceDialog(kModletManagerDialog, aide ? aide->GetFrameWindow() : 0, 0, ManagerProc);
    TheManager = nullptr;
    if (result == plat::IDOK) {
        SaveEnableList();
        RestartModletHost();
    }
    FreeEnableList();
}

}  // namespace iw
