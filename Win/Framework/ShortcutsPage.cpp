/*
 * Runs the shortcut page of a settings sheet. Opening the page builds one shared editor holding a
 * tree of the frame's menu commands with their key combinations; a keyboard hook turns key presses
 * in the shortcut field into a captured combination, and the buttons move combinations between
 * commands in that tree. The frame keeps its old table until the sheet reports that it is closing,
 * when the edited tree is applied and saved, and only then is the editor taken down. Switching
 * sets or saving under another name can write a file earlier. The tree can also be shown and
 * exported as a text list.
 */
#include "Win/Framework/ShortcutsPage.h"

#include <algorithm>
#include <memory>

#include "Core/Props/Prefs.h"
#include "Core/Object/MString.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/CommonDialogs.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Framework/ShortcutSets.h"
#include "Win/Framework/TreeViewWrapper.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/menu.h"
#include "platform/sys.h"
#include "platform/window.h"

namespace iw {

namespace shortcuts_page_detail {

// ShortcutListRows loads from the same list by its plain number, so the two have to change
// together.
constexpr int32_t kEditorTexts = 25050;

// The state of the one open page. The items run parallel to the tree's nodes, and nodes are
// referred to by their index in the tree.
struct Editor {
    plat::WindowId page = 0;
    CommandTree tree;
    std::vector<plat::TreeItem> items;  // the tree view's item of each node
    TreeViewWrapper wrapper;
    // The combination waiting for Assign. A key of 0 means that nothing is captured, whatever the
    // flags hold.
    uint8_t capFlags = 0;
    uint16_t capKey = 0;
    // The node that already has the captured combination, -1 for none.
    int32_t owner = -1;
    std::string setName;
    // Whether the tree has edits that the named set's file may lack; drives the Revert button and
    // the question asked before switching sets.
    bool changed = false;
    plat::HookId hook = 0;
};

// Holds an editor from Init to TearDown and null otherwise, so the message and hook code looks it
// up afresh and checks it.
std::unique_ptr<Editor>& TheEditor() {
    static std::unique_ptr<Editor> editor;
    return editor;
}

CommandStatusTextHook& StatusHook() {
    static CommandStatusTextHook hook = nullptr;
    return hook;
}

intptr_t Send(plat::WindowId dialog, uint32_t id, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::sendDlgItem(dialog, id, plat::Ev::Control, code, wparam, lparam);
}

void Enable(plat::WindowId dialog, uint32_t id, bool on) {
    if (plat::WindowId w = plat::dlgItem(dialog, id))
        plat::enable(w, on);
}

void SetText(plat::WindowId dialog, uint32_t id, const std::string& text) {
    if (plat::WindowId w = plat::dlgItem(dialog, id))
        plat::setText(w, text);
}

// An item's data is its node index plus one, so that 0 can mean no node: data 1 is node 0. Gives
// -1 without a selection or for data outside the tree.
int32_t SelectedNode(const Editor& ed) {
    const plat::TreeItem item = plat::TreeItem(
        Send(ed.page, kShortcutTree, plat::TVM_GETNEXTITEM, plat::TVGN_CARET, 0));
    const intptr_t data = item ? ed.wrapper.GetItemData(item) : 0;
    return data > 0 && size_t(data) <= ed.tree.size() ? int32_t(data - 1) : -1;
}

void SelectNode(const Editor& ed, int32_t node) {
    if (node >= 0 && size_t(node) < ed.items.size())
        Send(ed.page, kShortcutTree, plat::TVM_SELECTITEM, plat::TVGN_CARET, intptr_t(ed.items[size_t(node)]));
}

// Works on a copy, so editing never touches the table the frame is using.
std::vector<plat::Accel> CurrentTable() {
    const std::vector<plat::Accel>* table = GetFrameAccelerators();
    return table ? *table : std::vector<plat::Accel>{};
}

// Forgets the captured combination and empties what the page shows of it. The key handler calls
// this first and stores the new capture afterwards, because the owner and key are reset here.
void ClearCapture(Editor& ed) {
    ed.capFlags = 0;
    ed.capKey = 0;
    ed.owner = -1;
    SetText(ed.page, kShortcutField, "");
    SetText(ed.page, kShortcutOwner, "");
    Enable(ed.page, kShortcutAssign, false);
}

// Rebuilds the view in node order. A parent's item is looked up while its children are inserted,
// so parents must come before their children in the tree.
void FillTree(Editor& ed) {
    Send(ed.page, kShortcutTree, plat::TVM_DELETEITEM, 0, intptr_t(plat::TVI_ROOT));
    ed.items.assign(ed.tree.size(), 0);
    for (size_t i = 0; i < ed.tree.size(); ++i) {
        const CommandTreeNode& n = ed.tree[i];
        const plat::TreeItem parent = n.parent >= 0 ? ed.items[size_t(n.parent)] : 0;
        // Stored as index plus one, the form SelectedNode undoes.
        ed.items[i] = ed.wrapper.InsertItem(parent, n.text, intptr_t(i + 1), -1, false);
    }
}

// The list of the selected command's shortcuts, its description and the
// controls that depend on the selection.
void ShowSelection(Editor& ed) {
    const int32_t node = SelectedNode(ed);
    Send(ed.page, kShortcutList, plat::LB_RESETCONTENT);
    // Only nodes with a command can carry shortcuts; for others the list and the description stay
    // empty and the field is disabled.
    const bool leaf = node >= 0 && ed.tree[size_t(node)].command != 0;
    std::string status;
    if (leaf) {
        for (const ShortcutPair& p : ed.tree[size_t(node)].pairs) {
            const std::string text = ShortcutText(p.flags, p.key);
            Send(ed.page, kShortcutList, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
        }
        if (CommandStatusTextHook hook = StatusHook())
            status = hook(ed.tree[size_t(node)].command);
    }
    SetText(ed.page, kShortcutStatus, status);
    Enable(ed.page, kShortcutField, leaf);
    // The key alone does not settle it: the selection must be a command and the field must still
    // show text.
    Enable(ed.page, kShortcutAssign, leaf && ed.capKey != 0 && !plat::text(plat::dlgItem(ed.page, kShortcutField)).empty());
    // The list was just refilled, so no row is selected for removal.
    Enable(ed.page, kShortcutRemove, false);
}

void MarkChanged(Editor& ed, bool changed) {
    ed.changed = changed;
    Enable(ed.page, kShortcutRevert, changed);
}

// Gives the captured combination to the selected command and takes it from its previous owner, so
// it does not stay on both. Does nothing without a command or a capture.
void Assign(Editor& ed) {
    const int32_t node = SelectedNode(ed);
    if (node < 0 || ed.tree[size_t(node)].command == 0 || ed.capKey == 0)
        return;
    // Both are copied here because ClearCapture below resets the editor's fields before they are
    // last used.
    const ShortcutPair pair{ed.capFlags, ed.capKey};
    const int32_t owner = ed.owner;
    if (owner >= 0) {
        auto& pairs = ed.tree[size_t(owner)].pairs;
        pairs.erase(std::remove(pairs.begin(), pairs.end(), pair), pairs.end());
    }
    // The newest combination leads the command's list, so that the menu,
    // which shows a command's first shortcut, shows the one just assigned.
    auto& mine = ed.tree[size_t(node)].pairs;
    // Assigning a combination the command already has moves it to the front instead of listing it
    // twice: {F5, F6} with F6 assigned becomes {F6, F5}.
    mine.erase(std::remove(mine.begin(), mine.end(), pair), mine.end());
    mine.insert(mine.begin(), pair);
    ClearCapture(ed);
    // With the box checked, the selection jumps to the command that just lost the combination, so
    // that it can be given a new one. Without another owner the selection stays where it is.
    if (plat::isDlgButtonChecked(ed.page, kShortcutGoToOwner) == plat::BST_CHECKED && owner >= 0 && owner != node)
        SelectNode(ed, owner);
    else
        ed.wrapper.Reselect();
    ShowSelection(ed);
    MarkChanged(ed, true);
    // Returns the focus to the field, so the next combination can be typed straight away.
    if (plat::WindowId field = plat::dlgItem(ed.page, kShortcutField)) {
        plat::enable(field, true);
        plat::setFocus(field);
    }
}

// Deletes the selected rows' combinations from the selected command. The row numbers serve as
// indices into the command's pairs, which relies on ShowSelection adding the rows in that order.
void Remove(Editor& ed) {
    const int32_t node = SelectedNode(ed);
    if (node < 0 || ed.tree[size_t(node)].command == 0)
        return;
    const intptr_t count = Send(ed.page, kShortcutList, plat::LB_GETSELCOUNT);
    if (count <= 0)
        return;
    std::vector<int32_t> selected(size_t(count), 0);
    Send(ed.page, kShortcutList, plat::LB_GETSELITEMS, uintptr_t(count), reinterpret_cast<intptr_t>(selected.data()));
    auto& pairs = ed.tree[size_t(node)].pairs;
    std::sort(selected.begin(), selected.end());
    // Goes from the highest index down, because erasing moves the later pairs forward. With rows 0
    // and 2 selected, erasing 0 first would leave the wanted pair at index 1.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it >= 0 && size_t(*it) < pairs.size())
            pairs.erase(pairs.begin() + *it);
    ShowSelection(ed);
    MarkChanged(ed, true);
    plat::setFocus(plat::dlgItem(ed.page, kShortcutTree));
}

void FillSetCombo(Editor& ed) {
    Send(ed.page, kShortcutSetCombo, plat::CB_RESETCONTENT);
    std::vector<std::string> names = ListShortcutSets();
    // The current set may have no file yet. Its name is then put in at its sorted place, so the
    // combo box can still select it.
    if (std::find(names.begin(), names.end(), ed.setName) == names.end() && !ed.setName.empty())
        names.insert(std::lower_bound(names.begin(), names.end(), ed.setName), ed.setName);
    for (const std::string& name : names)
        Send(ed.page, kShortcutSetCombo, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(name.c_str()));
    Send(ed.page, kShortcutSetCombo, plat::CB_SELECTSTRING, uintptr_t(-1), reinterpret_cast<intptr_t>(ed.setName.c_str()));
}

// The set's entries over the tree's commands (the frame's table when the
// set has no file).
void LoadSet(Editor& ed, const std::string& name) {
    std::optional<std::vector<plat::Accel>> set = ReadShortcutSet(name);
    DistributeEntries(ed.tree, set ? *set : CurrentTable());
    ed.setName = name;
    // The owner was looked up under the old distribution of shortcuts, so the capture is dropped
    // along with it.
    ClearCapture(ed);
    ShowSelection(ed);
    MarkChanged(ed, false);
}

// The text of the chosen row, empty when no row is chosen or its text has no length.
std::string ComboText(const Editor& ed) {
    const intptr_t at = Send(ed.page, kShortcutSetCombo, plat::CB_GETCURSEL);
    if (at < 0)
        return {};
    const intptr_t length = Send(ed.page, kShortcutSetCombo, plat::CB_GETLBTEXTLEN, uintptr_t(at));
    if (length <= 0)
        return {};
    // One character more than the length, for the terminating zero; the resize after the call cuts
    // the string at that zero.
    std::string text(size_t(length) + 1, '\0');
    Send(ed.page, kShortcutSetCombo, plat::CB_GETLBTEXT, uintptr_t(at), reinterpret_cast<intptr_t>(text.data()));
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

// Switches to the set picked in the combo box. Picking the current set again does nothing, so its
// edits are kept.
void SetChosen(Editor& ed) {
    const std::string chosen = ComboText(ed);
    if (chosen.empty() || chosen == ed.setName)
        return;
    if (ed.changed) {
        const int32_t answer = ShowAlertDialog(LoadListString(kEditorTexts, 8) + ed.setName + "?",
                                               kAlertQuestion | 0x2000, ed.page);
        // The combo box already shows the new choice, so backing out has to put the current name
        // back.
        if (answer == plat::IDCANCEL || answer == 0) {
            Send(ed.page, kShortcutSetCombo, plat::CB_SELECTSTRING, uintptr_t(-1),
                 reinterpret_cast<intptr_t>(ed.setName.c_str()));
            return;
        }
        // The old set is written before LoadSet replaces the tree's shortcuts. An answer of No
        // goes straight on and drops the edits.
        if (answer == plat::IDYES)
            WriteShortcutSet(nullptr, &ed.setName, CommandTreeEntries(ed.tree));
    }
    LoadSet(ed, chosen);
}

// A save dialog's filter from a resource text whose last character
// separates its parts.
std::string FilterOf(const std::string& text) {
    if (text.empty())
        return {};
    // With "|" as the last character, "Sets|*.abc|" becomes "Sets", zero, "*.abc", zero, and the
    // zero added below ends the whole list.
    std::string filter = text;
    const char separator = filter.back();
    std::replace(filter.begin(), filter.end(), separator, '\0');
    filter += '\0';
    return filter;
}

void SaveAs(Editor& ed) {
    CommonFileDialog dialog;
    dialog.InitSave("ShortcutsSet", ed.page, LoadListString(kShortcutSetList, 2));
    dialog.SetFilter(FilterOf(LoadListString(kShortcutSetList, 3)));
    dialog.SetFileName(ed.setName);
    const std::filesystem::path folder = GetAppFolderPath(kShortcutFolder);
    EnsureFolderExists(folder, true);
    dialog.SetInitialFolder(folder.string());
    dialog.SetDefaultExtension(ShortcutSetExtension());
    if (!dialog.DoSave())
        return;
    std::string chosen;
    if (!dialog.GetResult(chosen) || chosen.empty())
        return;
    std::filesystem::path path(chosen);
    const std::string extension = "." + ShortcutSetExtension();
    // The extension is appended, not exchanged: a chosen name "my.old" keeps its ".old" and gets
    // the set extension after it.
    if (path.extension() != extension)
        path += extension;
    const std::vector<plat::Accel> entries = CommandTreeEntries(ed.tree);
    if (!WriteShortcutSet(&path, nullptr, entries))
        return;
    std::error_code ec;
    // Sets are found by name in the shortcuts folder, so only a file saved there becomes the
    // current set. A file saved elsewhere is just a copy: the set name and the changed mark stay
    // as they were.
    if (std::filesystem::equivalent(path.parent_path(), folder, ec)) {
        ed.setName = path.stem().string();
        FillSetCombo(ed);
        MarkChanged(ed, false);
    }
}

void ShowList(Editor& ed);

// Applies the edited set as the sheet closes and takes the editor down.
void Apply(Editor& ed) {
    // The preference is what start-up reads to find the set, so it has to name the one written
    // below.
    SetPrefByName(kShortcutSetPref, ed.setName);
    const std::vector<plat::Accel> entries = CommandTreeEntries(ed.tree);
    SetFrameAccelerators(entries);
    // Written even without edits, which also creates the file of a set that had none.
    WriteShortcutSet(nullptr, &ed.setName, entries);
    if (IWMenu* bar = GetCurrentMenuBar()) {
        bar->ShowAccelerators();
    } else if (MApp* app = GetCurrentAide()) {
        // A frame without the program's menu bar object: its own menu.
        if (const plat::MenuId menu = app->GetFrameWindow() ? plat::menuOf(app->GetFrameWindow()) : 0)
            AppendAccelTexts(menu, entries);
    }
}

// Handles a key going down in the shortcut field. Ctrl+R, for example, is captured as flags 0x09
// and key 'R', shown as text, and its present owner looked up for display.
void KeyDown(Editor& ed, uint32_t vk, intptr_t lparam) {
    const bool ctrl = plat::keyState(plat::VK_CONTROL) < 0;
    const bool shift = plat::keyState(plat::VK_SHIFT) < 0;
    const bool alt = plat::keyState(plat::VK_MENU) < 0;
    // Plain Enter confirms a waiting capture. It must not reach the code below, where a new
    // capture would replace the waiting one.
    if (vk == plat::VK_RETURN && ed.capKey != 0 && !ctrl && !shift && !alt)
        return;  // assigned as Enter is released
    // The key flags sit in the upper half of the parameter, hence the shift by 16.
    const bool extended = ((uintptr_t(lparam) >> 16) & plat::KF_EXTENDED) != 0;
    // A toggle key's state is in the lowest bit; the sign tested above tells whether a key is held
    // down.
    const bool numLock = (plat::keyState(plat::VK_NUMLOCK) & 1) != 0;
    const ShortcutCapture got = CaptureShortcutKey(vk, ctrl, shift, alt, extended, numLock);
    switch (got.kind) {
        case ShortcutCapture::Ignored:
            return;
        case ShortcutCapture::Cleared:
            ClearCapture(ed);
            return;
        case ShortcutCapture::Refused:
            // Clearing leaves the key at 0, which is how KeyUp knows to wipe the prefix again once
            // a modifier is released.
            ClearCapture(ed);
            SetText(ed.page, kShortcutField, got.text);
            return;
        case ShortcutCapture::Captured:
            break;
    }
    // Has to come before the new capture is stored, since it resets the fields set below.
    ClearCapture(ed);
    SetText(ed.page, kShortcutField, got.text);
    ed.capFlags = got.flags;
    ed.capKey = got.key;
    const int32_t node = SelectedNode(ed);
    Enable(ed.page, kShortcutAssign, node >= 0 && ed.tree[size_t(node)].command != 0);
    ed.owner = FindPairOwner(ed.tree, {got.flags, got.key});
    SetText(ed.page, kShortcutOwner,
            ed.owner >= 0 ? LoadListString(kEditorTexts, 3) + ed.tree[size_t(ed.owner)].text
                          : LoadListString(kEditorTexts, 4));
}

// With nothing captured, releasing a modifier removes the prefix left in the field. With a
// capture, the text stays when the modifiers are let go, and releasing Enter without a modifier
// held assigns it.
void KeyUp(Editor& ed, uint32_t vk) {
    const bool modifier = vk == plat::VK_SHIFT || vk == plat::VK_CONTROL || vk == plat::VK_MENU;
    if (ed.capKey == 0) {
        if (modifier)
            SetText(ed.page, kShortcutField, "");
        return;
    }
    const bool held = plat::keyState(plat::VK_CONTROL) < 0 || plat::keyState(plat::VK_SHIFT) < 0 ||
                      plat::keyState(plat::VK_MENU) < 0;
    if (vk == plat::VK_RETURN && !held)
        Assign(ed);
}

// Claims key events only while the page exists and its shortcut field has the focus; otherwise it
// returns false. The key-up flag decides which handler runs.
bool FieldKeyHook(int, uint32_t vk, intptr_t lparam) {
    Editor* ed = TheEditor().get();
    if (!ed || !plat::isWindow(ed->page))
        return false;
    const plat::WindowId field = plat::dlgItem(ed->page, kShortcutField);
    if (!field || plat::focus() != field)
        return false;
    try {
        const bool up = ((uintptr_t(lparam) >> 16) & plat::KF_UP) != 0;
        if (up)
            KeyUp(*ed, vk);
        else
            KeyDown(*ed, vk, lparam);
    } catch (...) {
    }
    // Returned also after an exception, so a key meant for the field counts as handled even if its
    // handler failed.
    return true;
}

void Init(plat::WindowId page) {
    auto editor = std::make_unique<Editor>();
    Editor& ed = *editor;
    ed.page = page;
    ed.wrapper.Init(plat::dlgItem(page, kShortcutTree));
    MApp* app = GetCurrentAide();
    const plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    ed.tree = BuildCommandTree(frame ? plat::menuOf(frame) : 0, kCommandTreeShortcuts, CurrentTable());
    const MString* pref = GetPrefValue(kShortcutSetPref);
    ed.setName = pref ? pref->GetString() : std::string(kShortcutSetPrefDefault);
    // The page procedure finds the editor through this pointer, so it is set before the controls
    // are filled and start sending notifications. The reference stays valid, because moving the
    // pointer does not move the object.
    TheEditor() = std::move(editor);
    FillTree(ed);
    FillSetCombo(ed);
    plat::checkDlgButton(page, kShortcutGoToOwner, plat::BST_CHECKED);
    ClearCapture(ed);
    MarkChanged(ed, false);
    if (!ed.items.empty())
        SelectNode(ed, 0);
    ShowSelection(ed);
    // Added last, when the tree and the controls it works on are ready.
    ed.hook = plat::addKeyboardHook(&FieldKeyHook);
}

// Removes the hook before freeing the editor. It can run twice, on closing and again on
// destruction; the second call finds no editor and returns.
void TearDown() {
    std::unique_ptr<Editor>& ed = TheEditor();
    if (!ed)
        return;
    if (ed->hook)
        plat::removeHook(ed->hook);
    ed.reset();
}

}  // namespace shortcuts_page_detail

// Supplies the command descriptions for the page and the list; with a null hook they stay empty.
void SetCommandStatusTextHook(CommandStatusTextHook hook) { shortcuts_page_detail::StatusHook() = hook; }

// A snapshot of the editor, or a default view when no page is open. The tree is a pointer into the
// editor and is valid only until TearDown; the other values are copies.
ShortcutEditorView GetShortcutEditor() {
    ShortcutEditorView view;
    if (const shortcuts_page_detail::Editor* ed = shortcuts_page_detail::TheEditor().get()) {
        view.page = ed->page;
        view.tree = &ed->tree;
        view.selected = shortcuts_page_detail::SelectedNode(*ed);
        view.capturedFlags = ed->capFlags;
        view.capturedKey = ed->capKey;
        view.owner = ed->owner;
        view.setName = ed->setName;
        view.changed = ed->changed;
    }
    return view;
}

// One row for each node with a command, in tree order; nodes without one appear only as parts of
// the paths. A command without shortcuts still gets a row, with that column empty.
std::vector<ShortcutListRow> ShortcutListRows(const CommandTree& tree) {
    std::vector<ShortcutListRow> rows;
    const std::string joiner = LoadListString(25050, 12);
    const std::string between = LoadListString(25050, 2);
    for (size_t i = 0; i < tree.size(); ++i) {
        const CommandTreeNode& n = tree[i];
        if (!n.command)
            continue;
        ShortcutListRow row;
        row.path = CommandTreePath(tree, i, joiner);
        for (size_t k = 0; k < n.pairs.size(); ++k) {
            if (k > 0)
                row.shortcuts += between;
            row.shortcuts += ShortcutText(n.pairs[k].flags, n.pairs[k].key);
        }
        if (CommandStatusTextHook hook = shortcuts_page_detail::StatusHook())
            row.description = hook(n.command);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Lays the rows out in columns as wide as their longest text, parted by one space. Paths of 4 and
// 7 characters both take 7, the first with 3 spaces added. Widths are counted in bytes.
std::string FormatShortcutList(const std::vector<ShortcutListRow>& rows) {
    size_t a = 0, b = 0, c = 0;
    for (const ShortcutListRow& r : rows) {
        a = std::max(a, r.path.size());
        b = std::max(b, r.shortcuts.size());
        c = std::max(c, r.description.size());
    }
    auto pad = [](std::string text, size_t width) {
        text.append(width > text.size() ? width - text.size() : 0, ' ');
        return text;
    };
    std::string out;
    for (const ShortcutListRow& r : rows)
        out += pad(r.path, a) + " " + pad(r.shortcuts, b) + " " + pad(r.description, c) + "\n";
    return out;
}

namespace shortcuts_page_detail {

void Export(plat::WindowId dialog, const std::vector<ShortcutListRow>& rows) {
    CommonFileDialog save;
    save.InitSave("ShortcutsDoc", dialog, LoadListString(kShortcutSetList, 6));
    save.SetFilter(FilterOf(LoadListString(kShortcutSetList, 7)));
    save.SetFileName(LoadListString(kShortcutSetList, 5));
    save.SetInitialFolder(GetAppFolderPath(kShortcutFolder).string());
    if (!save.DoSave())
        return;
    std::string chosen;
    if (save.GetResult(chosen) && !chosen.empty())
        plat::writeFileAtomic(chosen, FormatShortcutList(rows));
}

// The rows are built once before the dialog opens, so the view and the export show the same state.
// The handler refers to them, so they must last as long as the dialog.
void ShowList(Editor& ed) {
    const std::vector<ShortcutListRow> rows = ShortcutListRows(ed.tree);
    RunResourceDialog(kShortcutListDialog, ed.page, 0, [&rows](plat::Event& e) -> intptr_t {
        try {
            switch (e.kind) {
                case plat::Ev::InitDialog: {
                    // The list shows the columns as the export lays them out.
                    const std::string text = FormatShortcutList(rows);
                    size_t start = 0;
                    // Each line ends with a newline, so the search finds one, and the loop stops
                    // when start reaches the text's length. Without rows it adds nothing.
                    while (start < text.size()) {
                        const size_t end = text.find('\n', start);
                        const std::string line = text.substr(start, end - start);
                        plat::sendDlgItem(e.window, kShortcutListView, plat::Ev::Control, plat::LB_ADDSTRING, 0,
                                          reinterpret_cast<intptr_t>(line.c_str()));
                        start = end + 1;
                    }
                    if (plat::WindowId list = plat::dlgItem(e.window, kShortcutListView)) {
                        // The columns are made with spaces, so they line up only in a fixed-pitch
                        // font.
                        plat::LogFont mono;
                        mono.height = -12;
                        mono.pitchAndFamily = plat::FIXED_PITCH | plat::FF_MODERN;
                        mono.faceName = "Monospace";
                        const plat::Font font = plat::createFont(mono);
                        plat::send(list, plat::Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&font), 1);
                    }
                    return 1;
                }
                case plat::Ev::Command: {
                    const uint32_t id = plat::loWord(e.wparam);
                    if (id == kShortcutExport) {
                        Export(e.window, rows);
                        return 1;
                    }
                    if (id == plat::IDCANCEL || id == plat::IDOK) {
                        plat::endDialog(e.window, id);
                        return 1;
                    }
                    return 0;
                }
                default:
                    return 0;
            }
        } catch (...) {
            return 0;
        }
    });
}

}  // namespace shortcuts_page_detail

// Routes the page's messages to the editor and returns 1 for those it handles. Exceptions end here
// as an unhandled message and do not reach the caller.
intptr_t ShortcutsPageProc(plat::Event& e) {
    namespace sp = shortcuts_page_detail;
    try {
        switch (e.kind) {
            case plat::Ev::InitDialog:
                sp::Init(e.window);
                return 1;
            case plat::Ev::Notify: {
                const auto* header = reinterpret_cast<const plat::NotifyHeader*>(e.lparam);
                sp::Editor* ed = sp::TheEditor().get();
                // Selection changes made by code arrive here like those made by the user, so both
                // refresh the list and buttons.
                if (ed && header && header->id == kShortcutTree && header->code == plat::TVN_SELCHANGED)
                    sp::ShowSelection(*ed);
                return 0;
            }
            case plat::Ev::Command: {
                sp::Editor* ed = sp::TheEditor().get();
                if (!ed)
                    return 0;
                const uint32_t id = plat::loWord(e.wparam);
                const uint32_t note = plat::hiWord(e.wparam);
                switch (id) {
                    case kShortcutAssign:
                        sp::Assign(*ed);
                        return 1;
                    case kShortcutRemove:
                        sp::Remove(*ed);
                        return 1;
                    case kShortcutRevert:
                        // Reverting loads the current set again under its own name, without
                        // asking.
                        sp::LoadSet(*ed, ed->setName);
                        return 1;
                    case kShortcutShowList:
                        sp::ShowList(*ed);
                        return 1;
                    case kShortcutSaveAs:
                        sp::SaveAs(*ed);
                        return 1;
                    case kShortcutSetCombo:
                        if (note == plat::CBN_SELCHANGE)
                            sp::SetChosen(*ed);
                        return 1;
                    case kShortcutList:
                        if (note == plat::LBN_SELCHANGE)
                            sp::Enable(ed->page, kShortcutRemove,
                                       sp::Send(ed->page, kShortcutList, plat::LB_GETSELCOUNT) > 0);
                        return 1;
                    default:
                        return 0;
                }
            }
            case plat::Ev::User:
                if (e.code == kCustomizeSheetClosing) {
                    // Applying needs the editor's tree, so it comes before the teardown.
                    if (sp::Editor* ed = sp::TheEditor().get())
                        sp::Apply(*ed);
                    sp::TearDown();
                    return 1;
                }
                return 0;
            // Covers a page destroyed without the closing message: the edits in the tree are
            // dropped, and the hook is still removed.
            case plat::Ev::Destroy:
                sp::TearDown();
                return 0;
            default:
                return 0;
        }
    } catch (...) {
        return 0;
    }
}

}  // namespace iw
