/*
 * Builds, enables and shows the pop-up menus of document windows, one per kind of selection.
 * LoadContextMenus fills a shared runtime state under a use count and grafts menu-bar submenus
 * into the pop-ups; FreeContextMenus undoes this when the count reaches zero. ShowContextMenu is
 * the entry for a click: unless a string id names a menu-bar submenu, ChooseContextMenu classes
 * the selection, EnableContextMenu greys its items and AppendMenuBarItems refreshes the custom
 * views, in that order, before the menu is tracked. The pop-ups are shared by the windows, so
 * their item states are set anew from the current document before showing.
 */
#include "Win/View/ContextMenus.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Import.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/AppShell.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/MenuManager.h"
#include "platform/constants.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {

namespace contextmenus_detail {

// Grafted menu-bar submenus: the string ids of their paths, the kind of
// menu they go into and the position.
struct Graft {
    int32_t stringId;
    int32_t kind;
    int32_t position;
};
// Entries for one menu are inserted in this order at the same position, so a later one pushes the
// earlier ones down. In the text menu 566 goes in at position 2 and, if all six are found, ends at
// 7, with 315 at 2. String 491 goes into the four other menus.
constexpr Graft kGrafts[] = {
    {566, kContextText, 2},  {565, kContextText, 2},  {547, kContextText, 2},     {506, kContextText, 2},
    {454, kContextText, 2},  {315, kContextText, 2},  {491, kContextNothing, 3},  {491, kContextPaths, 9},
    {491, kContextPlaced, 6}, {491, kContextMixed, 3},
};
// Indexed by the kContext constants: paths, text, placed, nothing, mixed. The positions are used
// after grafting, so they count the grafted submenus. A change to kGrafts or to the menu resource
// has to be matched here and in the fixed positions that EnableContextMenu and
// EnableOpenCloseItems use.
constexpr int32_t kViewPositions[kContextMenuKinds] = {11, 15, 8, 6, 5};
// Paths are cut to this many characters.
constexpr size_t kMaxPathLength = 120;

// Shared by all callers through Runtime. A menu handle of 0 means not loaded, and the functions
// here test for that instead of the use count.
struct ContextMenuState : RuntimeState {
    plat::MenuId resource = 0;
    // Pop-ups inside resource, not menus of their own: FreeContextMenus destroys resource and
    // merely clears these.
    plat::MenuId kinds[kContextMenuKinds] = {};
    int32_t uses = 0;
    // The grafted submenus (menu, submenu), taken out before destroying.
    std::vector<std::pair<plat::MenuId, plat::MenuId>> grafted;
    // Null means plat::trackPopup is used. FreeContextMenus leaves this field alone, so a tracker
    // outlasts a reload of the menus.
    ContextMenuTracker tracker = nullptr;
};
ContextMenuState& TheContextMenuState() {
    return Runtime::Get().State<ContextMenuState>();
}

std::string PathOfString(int32_t id) {
    std::string path = MenuItemPath(id);
    if (path.size() > kMaxPathLength)
        path.resize(kMaxPathLength);
    return path;
}

// Gives the caption of a grafted submenu: "View\Zoom" becomes "Zoom", and a path without a
// backslash is its own caption.
std::string LastPathComponent(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

plat::MenuId MenuBar() {
    IWMenu* bar = GetCurrentMenuBar();
    return bar ? bar->GetHMENU() : 0;
}

// Runs once per load, with the menu bar current at that moment; without a bar the pop-ups simply
// stay ungrafted. The submenus are shared with the bar, not copied, which is why successful
// inserts are recorded for FreeContextMenus.
void AddContextSubmenus() {
    ContextMenuState& st = TheContextMenuState();
    const plat::MenuId bar = MenuBar();
    if (!bar)
        return;
    for (const Graft& g : kGrafts) {
        const plat::MenuId menu = st.kinds[g.kind];
        const std::string path = PathOfString(g.stringId);
        if (!menu || path.empty())
            continue;
        // Only a path that names a submenu of the bar gives a pop-up.
        const plat::MenuId submenu = FindSubMenuByPath(bar, path, 0);
        // An answer equal to the bar itself counts as not found, since the whole bar must not
        // become a submenu of a pop-up.
        if (!submenu || submenu == bar)
            continue;
        if (plat::insertMenu(menu, uint32_t(g.position), plat::MF_BYPOSITION | plat::MF_POPUP,
                             uintptr_t(submenu), LastPathComponent(path)))
            st.grafted.emplace_back(menu, submenu);
    }
}

void SetEnabled(plat::MenuId menu, int32_t id, bool on) {
    plat::enableMenuItem(menu, uint32_t(id), plat::MF_BYCOMMAND | (on ? plat::MF_ENABLED : plat::MF_GRAYED));
}

// Addresses an item by position, for submenus; SetEnabled addresses an item by its command id.
void SetEnabledAt(plat::MenuId menu, int32_t position, bool on) {
    plat::enableMenuItem(menu, uint32_t(position), plat::MF_BYPOSITION | (on ? plat::MF_ENABLED : plat::MF_GRAYED));
}

Element* AsElement(Object* o) {
    return ObjectCast<Element>(o);
}

// Looks at the direct parent only: an element deeper inside a blend does not match. Null and
// objects that are not elements give false.
bool ParentIs(Object* o, int32_t classId) {
    Element* e = AsElement(o);
    Object* parent = e ? e->GetParent() : nullptr;
    return parent && parent->IsKindOf(classId);
}

bool InBlendOrComposite(Object* o) {
    return ParentIs(o, classid::kNewBlend) || ParentIs(o, classid::kCompositePath);
}

// Anything that is not an element counts as unlocked, so one such object is enough to make
// AllLocked false.
bool LockedElement(Object* o) {
    Element* e = AsElement(o);
    return e && e->IsLocked();
}

// Members of a blend or composite path are left out of both counts. With three countable elements
// of which one is locked, 290 is on (1 < 3) and 343 is on (1 > 0); with all three locked only 343
// stays on. If nothing is countable both go off.
void EnableLockItems(plat::MenuId menu, const std::vector<Object*>& elements) {
    int32_t locked = 0;
    int32_t counted = 0;
    for (Object* o : elements) {
        if (InBlendOrComposite(o))
            continue;
        ++counted;
        if (LockedElement(o))
            ++locked;
    }
    if (counted == 0) {
        SetEnabled(menu, 290, false);
        SetEnabled(menu, 343, false);
        return;
    }
    SetEnabled(menu, 290, locked < counted);
    SetEnabled(menu, 343, locked > 0);
}

void EnablePointTypeItems(plat::MenuId menu, const std::vector<Object*>& elements) {
    const PointTypeChoices types = PointTypesToChoose(elements);
    SetEnabled(menu, 569, types.corner);
    SetEnabled(menu, 571, types.connector);
    SetEnabled(menu, 570, types.curve);
}

// The submenu at position 6 is switched as a whole by the first element. When that is not a path,
// its two items keep their earlier state, as they cannot be reached.
void EnableOpenCloseItems(plat::MenuId menu, const std::vector<Object*>& elements) {
    constexpr int32_t kOpenClosePosition = 6;
    const OpenCloseChoices openClose = OpenCloseToChoose(elements);
    SetEnabledAt(menu, kOpenClosePosition, openClose.firstIsPath);
    if (!openClose.firstIsPath)
        return;
    SetEnabled(menu, 572, openClose.open);
    SetEnabled(menu, 573, openClose.close);
}

// An empty selection is not "all locked", although all_of alone would say so. Item 261 and the
// position submenus therefore stay enabled when nothing is selected.
bool AllLocked(const std::vector<Object*>& elements) {
    return !elements.empty() && std::all_of(elements.begin(), elements.end(), LockedElement);
}

void EnablePositionSubmenu(plat::MenuId menu, int32_t position, const std::vector<Object*>& elements) {
    SetEnabledAt(menu, position, !AllLocked(elements));
}

// Compares the exact class id, so classes derived from the group do not count, and neither does a
// group directly inside a blend.
bool IsPlainGroup(Object* o) {
    return o && o->GetClassId() == classid::kGroup && !ParentIs(o, classid::kNewBlend);
}

bool IsShapeOrBlend(Object* o) {
    return o && (o->IsKindOf(classid::kRectFigure) || o->IsKindOf(classid::kOval) || o->IsKindOf(classid::kNewBlend));
}

void EnableGroupItems(plat::MenuId menu, const std::vector<Object*>& elements) {
    // Also true for an empty selection, because all_of holds on an empty range; the tests below
    // can then rely on at least one element.
    const bool none = std::all_of(elements.begin(), elements.end(),
                                  [](Object* o) { return LockedElement(o) || InBlendOrComposite(o); });
    if (none) {
        SetEnabled(menu, 279, false);
        SetEnabled(menu, 344, false);
        return;
    }
    const bool allGroups = std::all_of(elements.begin(), elements.end(), IsPlainGroup);
    const bool noGroups = std::none_of(elements.begin(), elements.end(),
                                       [](Object* o) { return IsPlainGroup(o) || IsShapeOrBlend(o); });
    // A single plain group gives 344 on and 279 off. A rectangle gives both on, since
    // IsShapeOrBlend makes noGroups false while allGroups is false too. An ordinary path gives 344
    // off and 279 on.
    SetEnabled(menu, 344, !noGroups);
    SetEnabled(menu, 279, !allGroups);
}

// Sets the items that several menus have in common. With firstPartOnly it stops before the last
// four items; the placed and mixed menus ask for that.
void EnableCommonContextItems(plat::MenuId menu, const MenuSelection& s, const std::vector<Object*>& elements,
                              bool firstPartOnly) {
    SetEnabled(menu, 259, s.count > 0 && (s.flags & 0x2));
    const bool paste = CanPaste(s);
    SetEnabled(menu, 305, paste);
    SetEnabled(menu, 784, CanPasteSpecial(s));
    SetEnabled(menu, 306, paste && !elements.empty());
    SetEnabled(menu, 674, paste && !elements.empty());
    SetEnabled(menu, 261, !AllLocked(elements));
    if (firstPartOnly)
        return;
    SetEnabled(menu, 263, SingleClipGroup(s));
    SetEnabled(menu, 309, CanPasteInside(s));
    SetEnabled(menu, 428, SingleTextTarget(s));
    SetEnabled(menu, 429, CanPasteOnto(s));
}

// Copies the document's selection without its null entries, so the helpers may use the elements
// untested. The result is empty without a document or when "Selection" is not a list.
std::vector<Object*> SelectedElements(DocMan* doc) {
    std::vector<Object*> out;
    auto* list = doc ? ObjectCast<MList>(doc->GetValue("Selection")) : nullptr;
    if (list)
        for (int32_t i = 0; i < list->Count(); ++i)
            if (Object* o = list->At(i))
                out.push_back(o);
    return out;
}

}  // namespace contextmenus_detail

int32_t ContextViewPosition(int32_t kind) {
    return kind >= 0 && kind < kContextMenuKinds ? contextmenus_detail::kViewPositions[kind] : -1;
}

void LoadContextMenus() {
    using namespace contextmenus_detail;
    ContextMenuState& st = TheContextMenuState();
    // The count rises before the load is tried, so a load that finds no resource is still a use
    // and needs its FreeContextMenus. Later calls do not try again until the count has been back
    // at zero.
    if (st.uses++ > 0)
        return;
    const plat::Module* module = GetLanguageModule();
    const std::vector<plat::MenuItem>* tree =
        module ? module->menu(plat::ResId(uint32_t(kContextMenuResource))) : nullptr;
    if (!tree)
        return;
    st.resource = plat::loadMenu(*tree);
    // Bounds the loop on both sides: surplus pop-ups in the resource are ignored, and kinds
    // without a pop-up keep handle 0.
    const int32_t count = std::min(plat::menuItemCount(st.resource), kContextMenuKinds);
    for (int32_t i = 0; i < count; ++i)
        st.kinds[i] = plat::subMenu(st.resource, i);
    AddContextSubmenus();
}

void FreeContextMenus() {
    using namespace contextmenus_detail;
    ContextMenuState& st = TheContextMenuState();
    // An extra call at zero does nothing, so the count cannot become negative.
    if (st.uses <= 0 || --st.uses > 0)
        return;
    // The grafted submenus belong to the menu bar: out before destroying.
    for (const auto& [menu, submenu] : st.grafted) {
        // The submenu is searched by handle because its recorded insert position may be out of
        // date: later grafts into the same menu have moved it.
        const int32_t n = plat::menuItemCount(menu);
        for (int32_t i = 0; i < n; ++i)
            if (plat::subMenu(menu, i) == submenu) {
                plat::removeMenu(menu, uint32_t(i), plat::MF_BYPOSITION);
                break;
            }
    }
    st.grafted.clear();
    if (st.resource)
        plat::destroyMenu(st.resource);
    st.resource = 0;
    std::fill(std::begin(st.kinds), std::end(st.kinds), plat::MenuId(0));
}

int32_t ContextMenuUseCount() {
    return contextmenus_detail::TheContextMenuState().uses;
}

plat::MenuId ContextMenuOfKind(int32_t kind) {
    return kind >= 0 && kind < kContextMenuKinds ? contextmenus_detail::TheContextMenuState().kinds[kind] : 0;
}

// The order of the tests decides where an element matches more than one class. An element that
// matches none gives kContextNone, which ChooseContextMenu turns into the menu for nothing
// selected.
int32_t ElementMenuKind(Object* e) {
    if (!e)
        return kContextNone;
    if (e->IsKindOf(classid::kTextFormatter))
        return kContextText;
    if (e->IsKindOf(classid::kImport))
        return kContextPlaced;
    // Clip groups are held back here so that they reach the test further down and get the paths
    // menu.
    if ((e->IsKindOf(classid::kGroup) || e->IsKindOf(classid::kNewBlend)) && !e->IsKindOf(classid::kClipGroup))
        return kContextMixed;
    if (e->IsKindOf(classid::kPath) || e->IsKindOf(classid::kFigure))
        return kContextPaths;
    if (e->IsKindOf(classid::kCompositePath) || e->IsKindOf(classid::kClipGroup))
        return kContextPaths;
    if (e->IsKindOf(classid::kSymbolInstance))
        return kContextMixed;
    return kContextNone;
}

// The first element sets the kind and any differing one makes the selection mixed: two text blocks
// give the text menu, a text block and a path the mixed one. If no element is of a known kind the
// answer stays kContextNone.
int32_t SelectionMenuKind(List* selection) {
    MList* list = selection;
    if (!list || list->Count() == 0)
        return kContextNone;
    const int32_t first = ElementMenuKind(list->At(0));
    for (int32_t i = 1; i < list->Count(); ++i)
        if (ElementMenuKind(list->At(i)) != first)
            return kContextMixed;
    return first;
}

void EnableContextMenu(plat::MenuId menu, int32_t kind, DocMan* doc) {
    using namespace contextmenus_detail;
    if (!menu)
        return;
    const std::vector<Object*> elements = SelectedElements(doc);
    const MenuSelection s = MenuSelectionOf(doc ? doc->GetValue("SelectionInfo") : nullptr, doc);
    // The count is of non-null elements. Below, n == 1 is tested before elements.front(), which
    // must not be called on an empty vector.
    const int32_t n = static_cast<int32_t>(elements.size());
    switch (kind) {
        case kContextPaths:
            EnablePointTypeItems(menu, elements);
            EnableOpenCloseItems(menu, elements);
            EnableLockItems(menu, elements);
            EnablePositionSubmenu(menu, 10, elements);
            EnableCommonContextItems(menu, s, elements, false);
            EnableGroupItems(menu, elements);
            SetEnabled(menu, 286, n < 2);
            SetEnabled(menu, 273, n < 2);
            break;
        case kContextText:
            EnableLockItems(menu, elements);
            EnableCommonContextItems(menu, s, elements, false);
            SetEnabled(menu, 271, TextWithPathFlags(s));
            EnablePositionSubmenu(menu, 12, elements);
            SetEnabled(menu, 504, n == 1 && !LockedElement(elements.front()));
            break;
        case kContextPlaced: {
            EnableLockItems(menu, elements);
            EnableCommonContextItems(menu, s, elements, true);
            EnablePositionSubmenu(menu, 7, elements);
            // Needs exactly one element whose class id is kImageImport itself; any other selection
            // leaves image null and item 585 greyed.
            auto* image = n == 1 && elements.front()->GetClassId() == classid::kImageImport
                              ? ObjectCast<Import>(elements.front())
                              : nullptr;
            SetEnabled(menu, 585, image && !(image->GetImportFlags() & 0x10));
            break;
        }
        case kContextNothing:
            SetEnabled(menu, 305, CanPaste(s));
            SetEnabled(menu, 784, CanPasteSpecial(s));
            SetEnabled(menu, 537, false);
            break;
        case kContextMixed:
            EnableLockItems(menu, elements);
            EnableCommonContextItems(menu, s, elements, true);
            EnableGroupItems(menu, elements);
            EnablePositionSubmenu(menu, 8, elements);
            break;
        default:
            break;
    }
}

void AppendMenuBarItems(plat::MenuId menu, int32_t kind) {
    using namespace contextmenus_detail;
    const plat::MenuId view = menu ? plat::subMenu(menu, ContextViewPosition(kind)) : 0;
    if (!view)
        return;
    // Drops what an earlier showing appended, so the custom views do not pile up. Deleting from
    // the end leaves the submenu's own items where they are.
    while (plat::menuItemCount(view) > kContextViewItems)
        plat::deleteMenu(view, uint32_t(plat::menuItemCount(view) - 1), plat::MF_BYPOSITION);
    const plat::MenuId bar = MenuBar();
    const plat::MenuId views = bar ? FindSubMenuByPath(bar, PathOfString(kCustomViewsMenuPath), 0) : 0;
    // The custom views follow the submenu's four fixed items; a separator
    // goes before them only when there are any.
    const int32_t count = views ? plat::menuItemCount(views) : 0;
    if (count <= kCustomViewsFixedItems)
        return;
    plat::appendMenu(view, plat::MF_SEPARATOR, 0, "");
    for (int32_t i = kCustomViewsFixedItems; i < count; ++i) {
        const uint32_t state = plat::menuState(views, uint32_t(i), plat::MF_BYPOSITION);
        const uint32_t id = plat::menuItemId(views, i);
        std::string text = plat::menuString(views, uint32_t(i), plat::MF_BYPOSITION);
        if (text.size() > 260)
            text.resize(260);
        // Only these state bits are carried over, so a greyed or checked view looks the same here,
        // and separators remain separators.
        const uint32_t flags = (state & (plat::MF_GRAYED | plat::MF_DISABLED | plat::MF_CHECKED | plat::MF_SEPARATOR));
        // With four fixed items, the first custom view has i = 4 and goes to position 16, just
        // after the 15 own items (0 to 14) and the separator at 15. The 12 therefore depends on
        // kContextViewItems and kCustomViewsFixedItems and has to change with them.
        plat::insertMenu(view, uint32_t(i + 12), plat::MF_BYPOSITION | flags, uintptr_t(id), text);
    }
}

// Without a document or selection list the menu for nothing selected is returned with its item
// states untouched, as there is nothing to enable them from. The custom views are appended in
// either case.
plat::MenuId ChooseContextMenu() {
    DocMan* doc = GetCurrentDocMan();
    auto* selection = doc ? ObjectCast<List>(doc->GetValue("Selection")) : nullptr;
    int32_t kind = kContextNothing;
    plat::MenuId menu = 0;
    if (!doc || !selection) {
        menu = ContextMenuOfKind(kContextNothing);
    } else {
        kind = SelectionMenuKind(selection);
        if (kind == kContextNone)
            kind = kContextNothing;
        menu = ContextMenuOfKind(kind);
        EnableContextMenu(menu, kind, doc);
    }
    AppendMenuBarItems(menu, kind);
    return menu;
}

uint32_t ShowContextMenu(plat::WindowId window, plat::Point client, int32_t stringId) {
    using namespace contextmenus_detail;
    try {
        // Idle work runs first, before the selection is read and the menu is chosen.
        RunAppIdle();
        const plat::Point screen = plat::toScreen(window, client);
        plat::MenuId menu = 0;
        if (stringId == -1) {
            menu = ChooseContextMenu();
        } else if (const plat::MenuId bar = MenuBar()) {
            menu = FindSubMenuByPath(bar, PathOfString(stringId), 0);
            if (menu == bar)
                menu = 0;
        }
        if (!menu || !plat::isMenu(menu))
            return 0;
        const uint32_t tpm = plat::TPM_LEFTALIGN | plat::TPM_RIGHTBUTTON;
        ContextMenuTracker tracker = TheContextMenuState().tracker;
        return tracker ? tracker(menu, tpm, screen, window) : plat::trackPopup(menu, tpm, screen, window);
    } catch (const ExceptionRec&) {
        return 0;
    }
}

void SetContextMenuTracker(ContextMenuTracker tracker) {
    contextmenus_detail::TheContextMenuState().tracker = tracker;
}

}  // namespace iw
