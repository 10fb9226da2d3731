// The commands page of the Customize sheet: categories in a tree, a panel of
// command buttons per category, and buttons dragged onto toolbars.
#include "tools/CommandPalette.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Core/Mutant/ComponentRegistry.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/CommandIcons.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/AppWindowList.h"
#include "Win/Framework/CommandTree.h"
#include "Win/Framework/DialogLists.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/ShortcutsPage.h"
#include "Win/Framework/TreeViewWrapper.h"
#include "panel-library/DragWindow.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace iw {

namespace command_palette_detail {

// Per-window state lives in window properties. The page carries the active category and panel, a
// panel its tooltip window, root item, tree and last outlined number, and a subclassed control the
// procedure mark.
constexpr char kActiveIdProp[] = "_X_ACTIVECMDID_X_";
constexpr char kActivePanelProp[] = "_X_ACTIVECMDPANEL_X_";
constexpr char kTooltipProp[] = "_X_TOOLTIPHANDLE_X_";
constexpr char kRootItemProp[] = "_X_TREEROOTITEM_X_";
constexpr char kTreeProp[] = "_X_TREECONTROLHANDLE_X_";
constexpr char kLastOutlinedProp[] = "_X_LASTHIGHLIGHTED_X_";
constexpr char kControlProcProp[] = "_X_CONTROLPROC_X_";
// The panels lie right of the tree (dialog units of the page).
constexpr plat::Rect kPanelArea{150, 26, 268, 152};
// Posted to the page as it shows.
constexpr uint32_t kActivateLater = 0x7A01;

// State shared by the page, panel and control procedures. The values in nodes are indexes into
// commands, so the two have to be filled and cleared together, as FillTree and the page's Destroy
// do.
struct PageState {
    // 0 while no page is open; the outside entry points test it before they touch the tree or the
    // panel.
    plat::WindowId page = 0;
    TreeViewWrapper tree;
    CommandTree commands;
    std::map<plat::TreeItem, size_t> nodes;  // tree item -> command-tree node
    CommandPaletteHooks hooks;
    // The procedure each subclassed control had before, from Subclass until the control's Destroy.
    std::map<plat::WindowId, plat::WndProc> oldProcs;
    // When null, FillPalettePluginArea builds the plug-in buttons itself from the prototype
    // controls.
    PalettePluginButtonMaker pluginMaker = nullptr;
};

// Made on first use and not freed, so a window procedure that still runs while the program's
// static objects are destroyed finds it intact.
PageState& PS() {
    static PageState* s = new PageState();
    return *s;
}

plat::WindowId Frame() {
    MApp* app = GetCurrentAide();
    return app ? app->GetFrameWindow() : 0;
}

// The name is lowered before the comparison because class names come in differing case;
// PanelTemplate itself writes "BUTTON".
bool IsButtonClass(plat::WindowId w) {
    std::string name = plat::className(w);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name == "button";
}

// Two letters of the command's text for its button ("&Open..." -> "Op").
std::string ButtonText(const std::string& text) {
    // The first space after a letter ends the text, so "X Axis" gives just "X", while leading
    // spaces are skipped. "Save &As" gives "Sa".
    std::string out;
    for (char c : text) {
        if (c == '&' || c == '.' || c == '\t')
            continue;
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (out.empty())
                continue;
            break;
        }
        out += out.empty() ? char(std::toupper(static_cast<unsigned char>(c)))
                           : char(std::tolower(static_cast<unsigned char>(c)));
        if (out.size() == 2)
            break;
    }
    return out;
}

// The frame window and every toolbar take clicks and drops, or not.
void EnableFrameAndToolbars(bool on) {
    if (plat::WindowId f = Frame())
        plat::enable(f, on);
    for (CToolBar* bar : CToolBar::Registry()) {
        plat::enable(bar->GetHandle(), on);
        if (bar->GetContainer())
            plat::enable(bar->GetContainer(), on);
    }
}

// While the page is active the toolbars are in customising mode: their
// controls are dragged rather than pressed.
void SetActive() {
    // The frame and toolbars are enabled first because the sheet's modal run has disabled them,
    // and a disabled window would not receive the clicks and drops that customising needs.
    EnableFrameAndToolbars(true);
    CToolBar::EnableCustomize(1);
    CToolBar::EnableCtrl(0, 1);
    SetToolbarCustomizing(true);
}

void KillActive() {
    // Hiding the page and closing the sheet both lead here; the second call finds the flag cleared
    // and leaves the frame and the toolbars alone.
    if (!IsToolbarCustomizing())
        return;
    EnableFrameAndToolbars(false);
    CToolBar::EnableCustomize(0);
    // The hook runs after customising has been switched off on the toolbars but while the
    // customizing flag is still set; the flag is cleared last.
    if (PS().hooks.refreshStates)
        PS().hooks.refreshStates();
    SetToolbarCustomizing(false);
}

// The category of an item: the first item up from it whose number is a
// category's; 0 when there is none.
int32_t CategoryOf(plat::TreeItem item, plat::TreeItem* categoryItem) {
    // The item itself is tested first, so a category answers its own number and a command below it
    // that of its nearest category. categoryItem is left untouched when the answer is 0.
    PageState& s = PS();
    while (item) {
        const intptr_t n = s.tree.GetItemData(item);
        if (n >= kPaletteFirstCategory && n <= kPaletteLastCategory) {
            if (categoryItem)
                *categoryItem = item;
            return int32_t(n);
        }
        item = plat::TreeItem(plat::send(s.tree.GetWindow(), plat::Ev::Control, plat::TVM_GETNEXTITEM,
                                         plat::TVGN_PARENT, intptr_t(item)));
    }
    return 0;
}

// Depth-first from the item (0: the whole tree): the first item carrying
// the number.
plat::TreeItem FindNumber(plat::TreeItem from, intptr_t number) {
    PageState& s = PS();
    plat::TreeItem item = from ? from : s.tree.NextItem(0);
    // The walk includes the starting item and ends before its next sibling, which confines it to
    // that branch. The last top-level item has no such sibling, and there the walk ends with the
    // tree.
    plat::TreeItem stop = 0;
    if (from)
        stop = plat::TreeItem(
            plat::send(s.tree.GetWindow(), plat::Ev::Control, plat::TVM_GETNEXTITEM, plat::TVGN_NEXT, intptr_t(from)));
    for (; item && item != stop; item = s.tree.NextItem(item))
        if (s.tree.GetItemData(item) == number)
            return item;
    return 0;
}

intptr_t PanelProc(plat::Event& e);

// The panel of a control: its parent, or the panel holding the plug-in
// area it sits in.
plat::WindowId PanelOf(plat::WindowId control) {
    // A button placed directly on the panel has the panel as parent, while a plug-in button sits
    // one level deeper. The tooltip property on the grandparent tells a real panel from some other
    // window that happens to contain a control with the same id.
    const plat::WindowId parent = plat::parent(control);
    if (parent && uint32_t(plat::windowLong(parent, plat::GWL_ID)) == kPalettePlugins &&
        plat::prop(plat::parent(parent), kTooltipProp))
        return plat::parent(parent);
    return parent;
}

// The command-button procedure of the panel's controls.
intptr_t CommandButtonProc(plat::Event& e) {
    // The previous procedure is copied out of the map, not referred to, because the Destroy case
    // erases the entry and still has to call it.
    PageState& s = PS();
    auto it = s.oldProcs.find(e.window);
    plat::WndProc old = it != s.oldProcs.end() ? it->second : plat::WndProc();
    auto pass = [&]() -> intptr_t { return old ? old(e) : plat::defaultProc(e); };
    const plat::WindowId panel = PanelOf(e.window);
    switch (e.kind) {
    // Focus on a button selects its command in the tree, and the tree's change notice then comes
    // back through Selected, which outlines the button. ShowPanel keeps the panel when the
    // category is already the one shown, so the button is not destroyed while it handles its own
    // message. The search starts at the panel's category, since the same number may also stand
    // under another one.
    case plat::Ev::SetFocus: {
        const auto root = plat::TreeItem(plat::prop(panel, kRootItemProp));
        const auto id = intptr_t(plat::windowLong(e.window, plat::GWL_ID));
        if (plat::TreeItem item = FindNumber(root, id))
            plat::send(s.tree.GetWindow(), plat::Ev::Control, plat::TVM_SELECTITEM, plat::TVGN_CARET, intptr_t(item));
        return pass();
    }
    // The tooltip's tools are registered without subclassing, so it learns of mouse events through
    // this relay alone; without it no tip would appear.
    case plat::Ev::MouseMove:
    case plat::Ev::ButtonUp:
        if (auto tip = plat::WindowId(plat::prop(panel, kTooltipProp)))
            plat::send(tip, plat::Ev::Control, plat::TTM_RELAYEVENT, 0, reinterpret_cast<intptr_t>(&e));
        return pass();
    case plat::Ev::ButtonDown: {
        if (e.code != plat::VK_LBUTTON) {
            if (auto tip = plat::WindowId(plat::prop(panel, kTooltipProp)))
                plat::send(tip, plat::Ev::Control, plat::TTM_RELAYEVENT, 0, reinterpret_cast<intptr_t>(&e));
            return pass();
        }
        // The button's former procedure sees the press before the drag starts, and its answer is
        // what this message returns once the drag is over.
        const intptr_t r = pass();
        // The status text is shown twice as wide during the drag; the tool
        // buttons and the text style buttons take drops as enabled buttons
        // and get their own styles back afterwards.
        std::vector<std::pair<plat::WindowId, uint32_t>> styles;
        // Holds each field's rectangle in its parent's coordinates, the space in which setPos
        // places a child, so it can be passed back unchanged.
        std::vector<std::pair<plat::WindowId, plat::Rect>> widened;
        // One id can belong to controls on several toolbars, hence the loop. The whole style is
        // recorded, so a control that was enabled anyway comes back unchanged and a disabled one
        // gets its disabled bit again.
        auto keep = [&](uint16_t id) {
            for (plat::WindowId c : CToolBar::CtrlsWithId(id)) {
                styles.emplace_back(c, plat::style(c));
                plat::setWindowLong(c, plat::GWL_STYLE, intptr_t(plat::style(c) & ~uint32_t(plat::WS_DISABLED)));
            }
        };
        // The range takes in 621 and 628, the command ids that ArrowEditSelectTool and BezierTool
        // report.
        for (uint16_t id = 621; id <= 638; ++id)
            keep(id);
        for (uint16_t id : {uint16_t(316), uint16_t(317), uint16_t(682)})
            keep(id);
        for (plat::WindowId c : CToolBar::CtrlsWithId(uint16_t(kPaletteStatusControl))) {
            plat::Rect at = plat::windowRect(c);
            plat::WindowId p = plat::parent(c);
            if (p)
                ScreenToClient(p, &at);
            widened.emplace_back(c, at);
            // A field from 100 to 180 now reaches to 260: the left edge and the height stay, and
            // the width goes from 80 to 160.
            plat::setPos(c, 0, {at.left, at.top, at.left + 2 * at.width(), at.bottom},
                         plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        }
        const plat::WindowId control = e.window;
        {
            // The inner block ends the drag window's life before the styles and widths are put
            // back.
            CDragWindow frame;
            frame.DoDrag(control, plat::DROPEFFECT_MOVE);
        }
        // A drop can remove or rebuild toolbar controls, so each recorded window is tested before
        // it is touched.
        for (auto& [c, style] : styles)
            if (plat::isWindow(c))
                plat::setWindowLong(c, plat::GWL_STYLE, intptr_t(style));
        for (auto& [c, at] : widened)
            if (plat::isWindow(c)) {
                plat::setPos(c, 0, at, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
                // A drop laid its toolbar out around the wide field: again
                // with the field's own width.
                if (CToolBar* bar = CToolBar::FindCtrlsToolBar(c))
                    bar->Update();
            }
        if (plat::isWindow(control))
            plat::invalidate(control, static_cast<const plat::Rect*>(nullptr), true);
        return r;
    }
    // The former procedure is put back and the map entry erased before the message goes on. A
    // stale entry could otherwise be picked up by a later window that is given the same handle.
    case plat::Ev::Destroy:
        if (old)
            plat::setProc(e.window, old);
        plat::removeProp(e.window, kControlProcProp);
        s.oldProcs.erase(e.window);
        return old ? old(e) : plat::defaultProc(e);
    default:
        return pass();
    }
}

// Inner controls pass their mouse input to their parent.
intptr_t ForwardingProc(plat::Event& e) {
    PageState& s = PS();
    auto it = s.oldProcs.find(e.window);
    plat::WndProc old = it != s.oldProcs.end() ? it->second : plat::WndProc();
    // A press on a part inside a button thus reaches the button, where CommandButtonProc starts
    // the drag for the whole control. The inner control does not see the event itself.
    if (e.kind == plat::Ev::MouseMove || e.kind == plat::Ev::ButtonDown || e.kind == plat::Ev::ButtonUp) {
        plat::post(plat::parent(e.window), e.kind, e.code, e.wparam, e.lparam);
        return 0;
    }
    if (e.kind == plat::Ev::Destroy) {
        s.oldProcs.erase(e.window);
        plat::removeProp(e.window, kControlProcProp);
    }
    return old ? old(e) : plat::defaultProc(e);
}

// To be called once per control. A second call would record the new procedure as its own
// predecessor, and passing a message on would then recurse without end.
void Subclass(plat::WindowId control, plat::WndProc proc) {
    PageState& s = PS();
    plat::setProp(control, kControlProcProp, 1);
    s.oldProcs[control] = plat::setProc(control, std::move(proc));
}

// The tooltip text of a panel control: a plug-in command's component name,
// control 682's own text, else the command's text in the tree, the part
// after the last backslash.
std::string TipText(plat::WindowId panel, plat::WindowId control) {
    // The sources are tried in order, and each one that yields nothing falls through to the next,
    // so a plug-in id missing from the registry is still looked up in the tree.
    const auto id = int32_t(plat::windowLong(control, plat::GWL_ID));
    // A plug-in command's tip is its component's name.
    if (id >= kFirstPluginCommandId)
        if (const CComponent* c = GetComponentRegistry().FindByKey(id))
            return c->name.substr(0, kMaxComponentNameChars);
    // The layer-selection button's tip is a text of its own.
    if (id == 682)
        if (std::string own = LoadListString(25360, 1); !own.empty())
            return own;
    const auto root = plat::TreeItem(plat::prop(panel, kRootItemProp));
    const plat::TreeItem item = FindNumber(root, intptr_t(id));
    // An item missing from the tree falls back to the control's own text. "Edit\&Copy" ends up as
    // "Copy", since the path before the last backslash and the ampersands are dropped.
    std::string text = item ? PS().tree.GetItemText(item) : plat::text(control);
    const size_t slash = text.rfind('\\');
    if (slash != std::string::npos)
        text = text.substr(slash + 1);
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

// A panel of the category's command buttons, laid out in rows, when the
// language resources have no template for it.
plat::DlgTemplate PanelTemplate(int32_t category, plat::TreeItem categoryItem) {
    // Builds the template in memory, with sizes in dialog units. The panel measures 118 by 126,
    // the extent of kPanelArea, and its origin is 0 because ShowPanel positions the finished
    // window.
    PageState& s = PS();
    plat::DlgTemplate t;
    t.style = plat::WS_CHILD | plat::DS_CONTROL;
    t.dlu = {0, 0, kPanelArea.right - kPanelArea.left, kPanelArea.bottom - kPanelArea.top};
    if (category == kPluginCommandsGroup) {
        // The plug-in category is its plug-in area.
        plat::DlgItem area;
        area.id = uint16_t(kPalettePlugins);
        area.cls = "STATIC";
        area.style = plat::WS_CHILD | plat::WS_VISIBLE;
        area.dlu = t.dlu;
        t.items.push_back(area);
        return t;
    }
    const int32_t cell = 16, gap = 2;
    int32_t x = 0, y = 0;
    const plat::TreeItem stop = plat::TreeItem(plat::send(s.tree.GetWindow(), plat::Ev::Control,
                                                          plat::TVM_GETNEXTITEM, plat::TVGN_NEXT,
                                                          intptr_t(categoryItem)));
    // The walk covers nested levels too, so commands in submenus get buttons in the same run of
    // rows.
    for (plat::TreeItem item = s.tree.NextItem(categoryItem); item && item != stop; item = s.tree.NextItem(item)) {
        auto node = s.nodes.find(item);
        // Items without a command are mere headings and get no button, and neither do nested
        // categories, whose numbers fall in the range tested below.
        if (node == s.nodes.end() || s.commands[node->second].command == 0)
            continue;
        const int32_t command = s.commands[node->second].command;
        if (command >= kPaletteFirstCategory && command <= kPaletteLastCategory)
            continue;
        plat::DlgItem b;
        // The command number doubles as the control id, which CommandButtonProc looks for in the
        // tree and Outline looks for on the panel.
        b.id = uint16_t(command);
        b.cls = "BUTTON";
        b.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_PUSHBUTTON;
        b.text = ButtonText(s.commands[node->second].text);
        // Cells advance by 18 units, so six fit in a row: the sixth ends at 106, while a seventh
        // would end at 124, past 118, and starts the next row 18 units lower.
        if (x + cell > t.dlu.right) {
            x = 0;
            y += cell + gap;
        }
        b.dlu = {x, y, x + cell, y + cell};
        x += cell + gap;
        t.items.push_back(b);
    }
    return t;
}

void ShowPanel(int32_t category, plat::TreeItem categoryItem) {
    PageState& s = PS();
    const plat::WindowId page = s.page;
    const auto shown = plat::WindowId(plat::prop(page, kActivePanelProp));
    // The same category keeps its panel, so moving between commands of one category just moves the
    // outline.
    if (shown && plat::isWindow(shown) && plat::prop(page, kActiveIdProp) == category)
        return;
    const plat::Module* module = GetLanguageModule();
    const plat::DlgTemplate* own = module ? module->dialog(plat::ResId(uint32_t(category))) : nullptr;
    plat::DlgTemplate t = own ? *own : PanelTemplate(category, categoryItem);
    // The visible bit is removed so that the panel does not appear before it has been positioned
    // and given its icons; it is shown further down. The popup bit has to go because the panel is
    // a child of the page.
    t.style = (t.style & ~uint32_t(plat::WS_POPUP | plat::WS_VISIBLE)) | plat::WS_CHILD;
    // The panel's InitDialog runs inside this call, before the properties below are set, so the
    // category item travels as the creation parameter. If creation fails, the previous panel is
    // still there and stays in use.
    const plat::WindowId panel = plat::createDialog(t, page, &PanelProc, intptr_t(categoryItem));
    if (!panel)
        return;
    plat::setProp(panel, kTreeProp, intptr_t(s.tree.GetWindow()));
    plat::setPos(panel, 0, plat::dialogUnitsToPixels(kPanelArea), plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    // The panel's buttons show their commands' icons, as on the toolbars
    // (their text stays the buttons' names, and shows without an icon).
    for (plat::WindowId control : plat::children(panel))
        if (IsButtonClass(control) &&
            !plat::send(control, plat::Ev::Control, plat::BM_GETIMAGE, plat::IMAGE_ICON, 0))
            ApplyCommandIcon(control, kToolbarIconSize);
    // The old panel goes only now that its replacement is complete, and the page's properties are
    // switched to the new one after that.
    if (shown && plat::isWindow(shown)) {
        plat::show(shown, plat::SW_HIDE);
        plat::destroy(shown);
    }
    plat::show(panel, plat::SW_SHOWNA);
    plat::setProp(page, kActiveIdProp, category);
    plat::setProp(page, kActivePanelProp, intptr_t(panel));
}

// A focus rectangle around the control of the number (inside 601 too).
void Outline(plat::WindowId panel, intptr_t number) {
    plat::removeProp(panel, kLastOutlinedProp);
    plat::invalidate(panel, static_cast<const plat::Rect*>(nullptr), true);
    // The repaint is forced now to wipe the previous outline. If it were left pending, it would
    // come after the drawing below and wipe the new outline as well.
    plat::update(panel);
    // A category has no button of its own, so selecting one just clears the outline.
    if (number >= kPaletteFirstCategory && number <= kPaletteLastCategory)
        return;
    plat::WindowId control = plat::dlgItem(panel, uint32_t(number));
    if (!control)
        if (plat::WindowId plugins = plat::dlgItem(panel, kPalettePlugins))
            control = plat::dlgItem(plugins, uint32_t(number));
    if (!control)
        return;
    plat::setProp(panel, kLastOutlinedProp, number);
    plat::Rect r = plat::windowRect(control);
    ScreenToClient(panel, &r);
    // A control at (20, 10) to (44, 34) is framed from (18, 8) to (46, 36), two pixels outside it,
    // so that the control does not cover the outline.
    if (auto dc = plat::DC::window(panel))
        plat::drawFocusRect(*dc, {r.left - 2, r.top - 2, r.right + 2, r.bottom + 2});
}

// Runs on each selection change in the tree, whether it came from the user, from a button's focus
// or from SelectPaletteItem. An item outside the categories updates the text and leaves the
// present panel standing.
void Selected(plat::TreeItem item) {
    PageState& s = PS();
    plat::setDlgItemText(s.page, kPaletteItemText, s.tree.GetItemText(item));
    plat::TreeItem categoryItem = 0;
    const int32_t category = CategoryOf(item, &categoryItem);
    if (!category)
        return;
    ShowPanel(category, categoryItem);
    // Read from the page again because ShowPanel may just have replaced the panel.
    if (auto panel = plat::WindowId(plat::prop(s.page, kActivePanelProp)))
        Outline(panel, s.tree.GetItemData(item));
}

void FillTree() {
    PageState& s = PS();
    const plat::WindowId frame = Frame();
    s.commands = BuildCommandTree(frame ? plat::menuOf(frame) : 0, kCommandTreeToolbars, {});
    s.nodes.clear();
    // Tree items by node index. A node finds its parent's item here only if the parent was
    // inserted earlier, so the command list has to name parents before their children.
    std::vector<plat::TreeItem> items(s.commands.size(), 0);
    for (size_t i = 0; i < s.commands.size(); ++i) {
        const CommandTreeNode& n = s.commands[i];
        const plat::TreeItem parent = n.parent >= 0 ? items[size_t(n.parent)] : 0;
        // The item carries the node's data when that is not zero, else its command; this is the
        // number that FindNumber and CategoryOf compare.
        items[i] = s.tree.InsertItem(parent, n.text, n.data ? n.data : n.command, -1, false);
        s.nodes[items[i]] = i;
    }
}

// The numbers of the children of the item of the plug-in commands' text
// (the category item itself or one below it, depth-first).
std::vector<int32_t> PluginIdsUnder(plat::TreeItem category) {
    PageState& s = PS();
    std::vector<int32_t> ids;
    if (!category)
        return ids;
    // The holder is recognised by its text in the language resources; when that string is empty no
    // item is taken for it and the list stays empty.
    const std::string text = LoadListString(kPluginCommandsList, kPluginCommandsItem);
    const plat::WindowId tree = s.tree.GetWindow();
    auto nextOf = [&](plat::TreeItem item, uint32_t how) {
        return plat::TreeItem(plat::send(tree, plat::Ev::Control, plat::TVM_GETNEXTITEM, how, intptr_t(item)));
    };
    const plat::TreeItem stop = nextOf(category, plat::TVGN_NEXT);
    plat::TreeItem holder = 0;
    for (plat::TreeItem item = category; item && item != stop; item = s.tree.NextItem(item))
        if (!text.empty() && s.tree.GetItemText(item) == text) {
            holder = item;
            break;
        }
    if (!holder)
        return ids;
    // Just the direct children count, taken in tree order, which is also the order of the buttons
    // in the plug-in area.
    for (plat::TreeItem child = nextOf(holder, plat::TVGN_CHILD); child; child = nextOf(child, plat::TVGN_NEXT))
        ids.push_back(int32_t(s.tree.GetItemData(child)));
    return ids;
}

// Dialog procedure of a category panel. InitDialog makes the tooltip, fills the plug-in area and
// subclasses the controls, while Destroy undoes what the panel itself holds; the controls clean up
// in their own Destroy.
intptr_t PanelProc(plat::Event& e) {
    const plat::WindowId panel = e.window;
    switch (e.kind) {
    case plat::Ev::InitDialog: {
        // Set before the controls are handled, because TipText reads it to look up their commands.
        plat::setProp(panel, kRootItemProp, e.lparam);
        plat::CreateSpec ts;
        ts.cls = "tooltips_class32";
        ts.style = plat::WS_POPUP | plat::TTS_ALWAYSTIP;
        ts.parent = panel;
        const plat::WindowId tip = plat::create(ts);
        plat::setProp(panel, kTooltipProp, intptr_t(tip));
        // The plug-in buttons are children of their area, not of the panel, so they are added to
        // this list after the area has been filled.
        std::vector<plat::WindowId> direct = plat::children(panel);
        if (plat::WindowId plugins = plat::dlgItem(panel, kPalettePlugins)) {
            // The plug-in commands listed in the tree; without any the area
            // stays empty.
            FillPalettePluginArea(plugins, PluginIdsUnder(plat::TreeItem(e.lparam)));
            for (plat::WindowId c : plat::children(plugins))
                direct.push_back(c);
        }
        for (plat::WindowId c : direct) {
            // The area is a mere container: it gets no procedure, no tip and cannot be dragged,
            // though its buttons can.
            if (uint32_t(plat::windowLong(c, plat::GWL_ID)) == kPalettePlugins)
                continue;
            Subclass(c, &CommandButtonProc);
            for (plat::WindowId inner : plat::children(c))
                Subclass(inner, &ForwardingProc);
            if ((plat::style(c) & plat::BS_ICON) && plat::windowLong(c, plat::GWL_ID) <= 828)
                SetControlIcon(c, 1, true);
            // Without a tooltip window the buttons keep their procedure and lack just the tips.
            if (tip) {
                const std::string text = TipText(panel, c);
                plat::ToolInfo tool;
                tool.flags = plat::TTF_IDISHWND;
                tool.window = panel;
                tool.id = uintptr_t(c);
                // The pointer refers to the local string, so the message is sent and not posted:
                // it has to be handled before the string goes out of scope.
                tool.text = text.c_str();
                plat::send(tip, plat::Ev::Control, plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&tool));
            }
        }
        return 1;
    }
    case plat::Ev::Destroy: {
        // The tooltip belongs to the panel and may already have gone with it, hence the test
        // before destroying it.
        if (auto tip = plat::WindowId(plat::removeProp(panel, kTooltipProp)))
            if (plat::isWindow(tip))
                plat::destroy(tip);
        plat::removeProp(panel, kRootItemProp);
        plat::removeProp(panel, kTreeProp);
        plat::removeProp(panel, kLastOutlinedProp);
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace command_palette_detail

// Page procedure of the toolbar page. InitDialog fills the tree, showing and hiding switch
// customising on and off, and tree notices choose the panel. Exceptions end here with the answer
// 0, so none passes into the code that dispatches messages.
intptr_t CommandPalettePageProc(plat::Event& e) {
    namespace cp = command_palette_detail;
    cp::PageState& s = cp::PS();
    const plat::WindowId page = e.window;
    try {
        switch (e.kind) {
        case plat::Ev::InitDialog: {
            s.page = page;
            const plat::WindowId sheet = plat::parent(page);
            if (sheet) {
                if (plat::WindowId frame = cp::Frame()) {
                    const plat::Rect f = plat::windowRect(frame), r = plat::windowRect(sheet);
                    // A sheet 400 wide over a frame running from 100 to 1100 gets x = 400. The
                    // zero size in the call below is ignored because of SWP_NOSIZE.
                    const int32_t x = f.left + (f.width() - r.width()) / 2, y = f.top + (f.height() - r.height()) / 2;
                    plat::setPos(sheet, 0, {x, y, 0, 0}, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
                }
            }
            // With both properties gone, the first selection finds no shown panel and builds one.
            plat::removeProp(page, cp::kActiveIdProp);
            plat::removeProp(page, cp::kActivePanelProp);
            s.tree.Init(plat::dlgItem(page, kPaletteTree));
            // Called before the page becomes active, so what it saves is the arrangement from
            // before the user has dragged anything.
            if (s.hooks.saveLayouts)
                s.hooks.saveLayouts();
            cp::FillTree();
            return 1;
        }
        case plat::Ev::ShowWindow:
            // The page is active while it shows; the activation waits for
            // the sheet's own start (which disables the frame for its
            // modal run) to be over.
            if (e.wparam)
                plat::post(page, plat::Ev::User, cp::kActivateLater, 0, 0);
            else if (s.page == page)
                cp::KillActive();
            return 0;
        // An activation request is posted, so the page may be hidden again by the time it arrives;
        // the visibility test keeps customising from being switched on behind a hidden page. On
        // closing, customising ends before the layouts are saved.
        case plat::Ev::User:
            if (e.code == kCustomizeSheetClosing) {
                cp::KillActive();
                // OK keeps what the user made of the toolbars; Cancel
                // leaves them as they are, unsaved.
                if (e.wparam == 1 && s.hooks.saveLayouts)
                    s.hooks.saveLayouts();
            }
            else if (e.code == cp::kActivateLater && plat::isVisible(page))
                cp::SetActive();
            return 0;
        case plat::Ev::Command:
            // After the reset and the state refresh, EnableCtrl is called again as in SetActive,
            // since the page is still customising, and the focus goes back to the Reset button.
            if (plat::loWord(e.wparam) == kPaletteReset) {
                if (s.hooks.resetLayouts)
                    s.hooks.resetLayouts();
                if (s.hooks.refreshStates)
                    s.hooks.refreshStates();
                CToolBar::EnableCtrl(0, 1);
                plat::setFocus(plat::dlgItem(page, kPaletteReset));
                return 1;
            }
            return 0;
        case plat::Ev::Notify: {
            auto* h = reinterpret_cast<const plat::NotifyHeader*>(e.lparam);
            if (h && h->code == plat::TVN_SELCHANGED) {
                auto* tv = reinterpret_cast<const plat::NmTreeView*>(e.lparam);
                cp::Selected(tv->newItem.item);
                return 1;
            }
            return 0;
        }
        case plat::Ev::Destroy:
            // A page that is not the recorded one leaves the state alone. The hooks and the
            // plug-in button maker survive for the next opening, while the tree, commands and
            // nodes are dropped together.
            if (s.page == page) {
                if (IsToolbarCustomizing())
                    SetToolbarCustomizing(false);
                plat::removeProp(page, cp::kActiveIdProp);
                plat::removeProp(page, cp::kActivePanelProp);
                s.page = 0;
                s.tree.Init(0);
                s.commands.clear();
                s.nodes.clear();
            }
            return 0;
        default:
            return 0;
        }
    } catch (...) {
        return 0;
    }
}

void InstallCommandPalette() { SetToolbarPageProc(&CommandPalettePageProc); }

// Replaces the whole set of hooks. A hook left empty is skipped at the places that would call it.
void SetCommandPaletteHooks(CommandPaletteHooks hooks) { command_palette_detail::PS().hooks = std::move(hooks); }

void SetPalettePluginButtonMaker(PalettePluginButtonMaker maker) { command_palette_detail::PS().pluginMaker = maker; }

// Copies prototype controls from a hidden template into the area, one per registered component,
// and lays them out in rows. Answers the number of buttons made, 0 when the area, the ids, the
// template or the prototype dialog is missing.
int32_t FillPalettePluginArea(plat::WindowId area, const std::vector<int32_t>& componentIds) {
    namespace cp = command_palette_detail;
    if (!area || componentIds.empty())
        return 0;
    const plat::Module* module = GetLanguageModule();
    const plat::DlgTemplate* t = module ? module->dialog(plat::ResId(kPalettePluginTemplate)) : nullptr;
    if (!t)
        return 0;
    plat::DlgTemplate hidden = *t;
    hidden.style &= ~uint32_t(plat::WS_VISIBLE);
    // This dialog is not shown; its controls merely lend class, style and size to the buttons. It
    // has to live until the loop is done and is destroyed after it.
    const plat::WindowId prototypes = plat::createDialog(hidden, 0, [](plat::Event&) -> intptr_t { return 0; }, 0);
    if (!prototypes)
        return 0;
    // Room for a vertical scroll bar is set aside at the right, so buttons would not lie beneath
    // one.
    const int32_t width = plat::clientRect(area).width() - plat::sysMetric(plat::SM_CXVSCROLL);
    int32_t x = 0, y = 0, rowHeight = 0, made = 0;
    CComponentRegistry& registry = GetComponentRegistry();
    for (int32_t id : componentIds) {
        CComponent* c = registry.FindByKey(id);
        if (!c)
            continue;
        const uint32_t kind = c->itemIid == kIID_IPexIwToolItem ? kPaletteToolPrototype : kPaletteOperationPrototype;
        const plat::WindowId prototype = plat::dlgItem(prototypes, kind);
        if (!prototype)
            continue;
        plat::WindowId button = 0;
        if (cp::PS().pluginMaker) {
            // The maker is responsible for the whole button, its icon included; the code after
            // this branch just positions and shows what it returns. A 0 skips the component
            // without taking up space in the row.
            button = cp::PS().pluginMaker(c, area, prototype);
        } else {
            const plat::Rect r = plat::windowRect(prototype);
            plat::CreateSpec spec;
            spec.cls = plat::className(prototype);
            spec.style = plat::style(prototype) | plat::WS_CHILD;
            spec.exStyle = uint32_t(plat::windowLong(prototype, plat::GWL_EXSTYLE));
            spec.parent = area;
            // TipText later uses this id to find the component and its name.
            spec.id = uint32_t(c->commandId);
            spec.text = c->name.substr(0, kMaxComponentNameChars);
            spec.rect = {0, 0, r.width(), r.height()};
            button = plat::create(spec);
            if (button && !c->icon.empty())
                if (const plat::IconId icon = plat::createIcon(c->icon))
                    plat::send(button, plat::Ev::Control, plat::BM_SETIMAGE, plat::IMAGE_ICON, intptr_t(icon));
        }
        if (!button)
            continue;
        const plat::Rect r = plat::windowRect(button);
        // In a width of 100, buttons 40 wide go to 0 and 40, and the third would end at 120 and so
        // starts a new row. The test for x > 0 keeps a button wider than the area from leaving an
        // empty row above it.
        if (x > 0 && x + r.width() > width) {
            x = 0;
            y += rowHeight + kPalettePluginRowGap;
            rowHeight = 0;
        }
        plat::setPos(button, 0, {x, y, x + r.width(), y + r.height()}, plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
        plat::show(button, plat::SW_SHOWNA);
        x += r.width();
        // The tallest button sets the row's height, so the next row clears it even when the two
        // prototypes differ in size.
        rowHeight = std::max(rowHeight, r.height());
        ++made;
    }
    plat::destroy(prototypes);
    return made;
}

// A snapshot read from the window properties. Without a page the default view is answered, and the
// outlined number is read just when a panel exists, since it is kept on the panel.
CommandPaletteView CommandPaletteState() {
    namespace cp = command_palette_detail;
    CommandPaletteView v;
    v.page = cp::PS().page;
    if (!v.page)
        return v;
    v.panel = plat::WindowId(plat::prop(v.page, cp::kActivePanelProp));
    v.category = int32_t(plat::prop(v.page, cp::kActiveIdProp));
    if (v.panel)
        v.outlined = uint32_t(plat::prop(v.panel, cp::kLastOutlinedProp));
    return v;
}

bool SelectPaletteItem(intptr_t number) {
    namespace cp = command_palette_detail;
    cp::PageState& s = cp::PS();
    if (!s.page)
        return false;
    const plat::TreeItem item = cp::FindNumber(0, number);
    if (!item)
        return false;
    // Selecting through the tree sends the same notice as a click, so the panel and outline follow
    // by the normal path. The true answered below says that the item was found, not that a panel
    // was shown.
    plat::send(s.tree.GetWindow(), plat::Ev::Control, plat::TVM_SELECTITEM, plat::TVGN_CARET, intptr_t(item));
    return true;
}

}  // namespace iw
