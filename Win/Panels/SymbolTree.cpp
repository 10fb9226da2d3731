/*
 * Shows a symbol library as rows of a tree control, each row carrying the bare pointer of its
 * item, and turns drops and renames into symbol commands on the document. Those commands are
 * called without touching the rows: the rows change in the listener methods at the end, for which
 * the tree registers with the library. Attach has to come before SetLibrary, because without a
 * window the library is held and listened to but no rows are built. The selection lives in the row
 * states and is read from there each time. The scroll bars are separate controls, so whatever
 * adds, removes or opens rows finishes with UpdateScrollBars.
 */
#include "Win/Panels/SymbolTree.h"

#include <algorithm>
#include <cstdio>

#include "Core/Command/SymbolLibraryCmds.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DateTime.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/DialogPositions.h"
#include "Win/Framework/MApp.h"
#include "platform/app.h"
#include "platform/clipboard.h"
#include "platform/dnd.h"
#include "platform/menu.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "symbols/SymbolEditDocs.h"

namespace iw {

namespace symbol_tree_detail {

constexpr size_t kMaxNameChars = 259;
constexpr uint32_t kRenameEditId = 112;

// A preference that is not set counts as yes, so both kinds of symbol are shown by default.
bool PrefYes(const char* name) {
    MString* value = GetPrefValue(name);
    return !value || MStringIsYes(value);
}

// Without a window the answer is 0, which makes the row helpers see an empty tree before Attach
// and after Detach.
intptr_t Send(plat::WindowId w, uint32_t code, uintptr_t wparam, intptr_t lparam) {
    return w ? plat::send(w, plat::Ev::Control, code, wparam, lparam) : 0;
}

// Gives back the pointer AddRows stored in the row. Row 0, the answer of a hit test or a search
// that found nothing, gives null.
Object* ItemOfRow(plat::WindowId tree, uintptr_t row) {
    plat::TvItem item;
    item.mask = plat::TVIF_PARAM | plat::TVIF_HANDLE;
    item.item = row;
    if (!row || !Send(tree, plat::TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&item)))
        return nullptr;
    return reinterpret_cast<Object*>(item.param);
}

uint32_t StateOfRow(plat::WindowId tree, uintptr_t row) {
    plat::TvItem item;
    item.mask = plat::TVIF_STATE | plat::TVIF_HANDLE;
    item.item = row;
    item.stateMask = 0xFFFFFFFFu;
    if (!row || !Send(tree, plat::TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&item)))
        return 0;
    return item.state;
}

// The state mask limits the change to the selected bit, so the row's open state and the selection
// of other rows stay as they are.
void SetRowSelected(plat::WindowId tree, uintptr_t row, bool on) {
    plat::TvItem item;
    item.mask = plat::TVIF_STATE | plat::TVIF_HANDLE;
    item.item = row;
    item.stateMask = plat::TVIS_SELECTED;
    item.state = on ? plat::TVIS_SELECTED : 0;
    Send(tree, plat::TVM_SETITEM, 0, reinterpret_cast<intptr_t>(&item));
}

// Every row below parent (0: the whole tree), depth first in shown order.
void CollectRows(plat::WindowId tree, uintptr_t parent, std::vector<uintptr_t>& out) {
    uintptr_t row = uintptr_t(Send(tree, plat::TVM_GETNEXTITEM, plat::TVGN_CHILD, intptr_t(parent)));
    while (row) {
        out.push_back(row);
        CollectRows(tree, row, out);
        row = uintptr_t(Send(tree, plat::TVM_GETNEXTITEM, plat::TVGN_NEXT, intptr_t(row)));
    }
}

// The rows shown (their folders open), in order: a walk of the rows that
// skips the children of closed rows.
void CollectShown(plat::WindowId tree, uintptr_t parent, std::vector<uintptr_t>& out) {
    uintptr_t row = uintptr_t(Send(tree, plat::TVM_GETNEXTITEM, plat::TVGN_CHILD, intptr_t(parent)));
    while (row) {
        out.push_back(row);
        // A closed row hides everything below it, even folders whose own open bit is set, so the
        // walk does not enter it.
        if (StateOfRow(tree, row) & plat::TVIS_EXPANDED)
            CollectShown(tree, row, out);
        row = uintptr_t(Send(tree, plat::TVM_GETNEXTITEM, plat::TVGN_NEXT, intptr_t(row)));
    }
}

std::vector<uintptr_t> ShownRows(plat::WindowId tree) {
    std::vector<uintptr_t> rows;
    if (tree)
        CollectShown(tree, 0, rows);
    return rows;
}

std::vector<uintptr_t> AllRows(plat::WindowId tree) {
    std::vector<uintptr_t> rows;
    if (tree)
        CollectRows(tree, 0, rows);
    return rows;
}

SymbolDragHooks& Hooks() {
    static SymbolDragHooks hooks;
    return hooks;
}

// When set, this function answers both drop questions in place of the dialog and the menu. It gets
// the id of the question and returns the same numbers as the one it replaces.
std::function<int32_t(int32_t)>& ChoiceForTesting() {
    static std::function<int32_t(int32_t)> choose;
    return choose;
}

bool IsLibrary(Object* item) { return ObjectCast<SymbolLibrary>(item) != nullptr; }
// Master pages also pass the cast to SymbolClass, which AddRows relies on to show them, so code
// that treats them differently has to ask here as well.
bool IsMaster(Object* item) { return item && item->IsKindOf(classid::kMasterPageSymbolClass); }

// The library commands run on the document that owns the library: the main
// one while a symbol's own document is current.
DocMan* LibraryDocument() {
    DocMan* document = GetCurrentDocMan();
    if (document && document->IsSubDocument())
        document = document->GetMainDocMan();
    return document;
}

// The answer to the drop question: the dialog, beeping and centred on the
// frame; 1 a new symbol, 2 redefine keeping the instances, 3 redefine
// releasing them, 0 when it is closed.
int32_t AskDropQuestion() {
    if (ChoiceForTesting())
        return ChoiceForTesting()(kSymbolDropQuestion);
    MApp* app = GetCurrentAide();
    plat::WindowId frame = app ? app->GetFrameWindow() : 0;
    return int32_t(RunResourceDialog(kSymbolDropQuestion, frame, 0, [](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::InitDialog) {
            plat::beep();
            CenterWindowOnFrame(e.window);
            return 1;
        }
        // The two redefining buttons are 102 and 103, so that Escape and
        // the close box (Cancel, 2) never redefine the symbol.
        if (e.kind == plat::Ev::Command) {
            // Ids other than 1, 102 and 103 become 0. Of those, Cancel closes the dialog and the
            // rest are left unhandled.
            const intptr_t result = e.code == 1 ? 1 : e.code == 102 ? 2 : e.code == 103 ? 3 : 0;
            if (result || e.code == plat::IDCANCEL) {
                EndModalDialog(e.window, result);
                return 1;
            }
        }
        if (e.kind == plat::Ev::Close) {
            EndModalDialog(e.window, 0);
            return 1;
        }
        return 0;
    }));
}

// The choice of a right-button drop: item 1 (the default) or 2 of list
// 25391, 0 when the menu is dismissed.
int32_t AskDropChoice(plat::WindowId owner) {
    if (ChoiceForTesting())
        return ChoiceForTesting()(kSymbolDropChoiceList);
    // A menu that cannot be created counts as dismissed, so the drop does nothing.
    plat::MenuId menu = plat::createPopupMenu();
    if (!menu)
        return 0;
    for (uint32_t i = 1; i <= 2; ++i)
        plat::appendMenu(menu, plat::MF_STRING | (i == 1 ? plat::MF_DEFAULT : 0), i,
                         LoadLanguageListString(kSymbolDropChoiceList, int32_t(i)));
    // TPM_RETURNCMD makes the call return the chosen item's id instead of sending a command to the
    // owner, and 0 without a choice.
    const uint32_t choice =
        plat::trackPopup(menu, plat::TPM_RETURNCMD | plat::TPM_RIGHTBUTTON, plat::cursorPos(), owner);
    plat::destroyMenu(menu);
    return int32_t(choice);
}

}  // namespace symbol_tree_detail

namespace std_ = symbol_tree_detail;

uint32_t SymbolPanelClipFormat() {
    // Registered at the first call and then reused. Registering the same name gives the same
    // number, so source and target agree on it.
    static const uint32_t format = plat::registerClipboardFormat("_SymbolPanel10Format_");
    return format;
}

void SetSymbolDragHooks(const SymbolDragHooks& hooks) { std_::Hooks() = hooks; }
const SymbolDragHooks& GetSymbolDragHooks() { return std_::Hooks(); }
void SetSymbolDropChoiceForTesting(std::function<int32_t(int32_t which)> choose) {
    std_::ChoiceForTesting() = std::move(choose);
}

std::string SymbolItemName(Object* item) {
    if (!item)
        return {};
    TagValue v;
    item->GetTag(801, &v);
    std::string name;
    if (auto* u = ObjectCast<UString>(v.AsObject()))
        name = u->GetString();
    // Longer names are cut to 259 bytes for display and for the rename box; the item itself keeps
    // its full name.
    if (name.size() > std_::kMaxNameChars)
        name.resize(std_::kMaxNameChars);
    return name;
}

std::string SymbolItemCount(Object* item) {
    auto* symbol = ObjectCast<SymbolClass>(item);
    // Folders have no use count and get an empty cell.
    if (!symbol)
        return {};
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%d  ", int(symbol->GetUseCount()));
    return buffer;
}

// Works for symbols and folders alike; an item of another class, or one without a date object,
// gives an empty string.
std::string SymbolItemDate(Object* item) {
    Object* date = nullptr;
    if (auto* symbol = ObjectCast<SymbolClass>(item))
        date = symbol->GetModified();
    else if (auto* library = ObjectCast<SymbolLibrary>(item))
        date = library->GetModified();
    if (auto* d = ObjectCast<DateTime>(date))
        return d->Format();
    return {};
}

SymbolTree::~SymbolTree() {
    EndRename(true);
    // The library must forget this listener before the reference is given up, as it may live on
    // with other owners.
    Listen(false);
    if (library_)
        library_->Release();
    library_ = nullptr;
}

// Acts on whatever library_ points to at the moment, so a change of library needs a call before
// and one after the assignment.
void SymbolTree::Listen(bool on) {
    if (!library_)
        return;
    if (on)
        library_->AddListener(this);
    else
        library_->RemoveListener(this);
}

void SymbolTree::Attach(plat::WindowId tree, uint32_t itemFormat, plat::WindowId vScroll, plat::WindowId hScroll,
                        uint32_t images) {
    tree_ = tree;
    itemFormat_ = itemFormat;
    vScroll_ = vScroll;
    hScroll_ = hScroll;
    if (!tree_)
        return;
    plat::TvColumns columns;
    columns.widths = {kSymbolTreeNameWidth, kSymbolTreeCountWidth, -1};
    for (int32_t i = 1; i <= 3; ++i)
        columns.titles.push_back(LoadLanguageListString(kSymbolTreeColumnList, i));
    std_::Send(tree_, plat::TVM_SETCOLUMNS, 0, reinterpret_cast<intptr_t>(&columns));
    std_::Send(tree_, plat::TVM_SETMULTISELECT, 1, 0);
    if (images)
        std_::Send(tree_, plat::TVM_SETIMAGELIST, 0, intptr_t(images));
    // The drop callbacks and the window procedure hold this object by address, so it must not move
    // while the window uses them.
    SymbolTree* self = this;
    plat::DropTarget target;
    target.enter = [self](const plat::DragData& data, plat::Point, uint32_t keyState, uint32_t) {
        return self->DragEnter(data, keyState);
    };
    target.over = [self](plat::Point client, uint32_t keyState, uint32_t) { return self->DragOver(keyState, client); };
    target.leave = [self] { self->DragLeave(); };
    target.drop = [self](const plat::DragData&, plat::Point client, uint32_t keyState, uint32_t) {
        // Drop takes its target from the highlighted row, so the highlight is first brought up to
        // date with the final pointer position.
        self->DragOver(keyState, client);
        return self->Drop(keyState);
    };
    dropRegistered_ = plat::registerDropTarget(tree_, std::move(target));
    // The former procedure has to be read before it is replaced, since TreeEvent hands each event
    // on to it.
    plat::WndProc old = plat::proc(tree_);
    plat::setProc(tree_, [self, old](plat::Event& e) -> intptr_t { return self->TreeEvent(e, old); });
    plat::CreateSpec tip;
    tip.cls = "tooltips_class32";
    tip.style = plat::WS_POPUP | 1;
    tip.parent = plat::parent(tree_);
    tooltip_ = plat::create(tip);
    // One tool per column title, so that the tip changes as the pointer
    // moves from one title to the next; the rows have none.
    for (int32_t column = 0; tooltip_ && column < 3; ++column) {
        // Strings 4, 5 and 6 belong to columns 0, 1 and 2. The tool ids are 1 to 3, and
        // UpdateTooltip uses the same ids to move the tools.
        const std::string text = LoadLanguageListString(kSymbolTipList, 4 + column);
        plat::ToolInfo tool;
        tool.window = tree_;
        tool.id = uintptr_t(column + 1);
        std_::Send(tree_, plat::TVM_GETHEADERRECT, uintptr_t(column), reinterpret_cast<intptr_t>(&tool.rect));
        tool.text = text.c_str();
        plat::send(tooltip_, plat::Ev::Control, plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&tool));
    }
    UpdateScrollBars();
}

void SymbolTree::Detach() {
    // The rename box and the drop highlight are cleared while tree_ is still set, because both
    // belong to that window.
    EndRename(true);
    DragLeave();
    if (tree_ && plat::isWindow(tree_) && dropRegistered_)
        plat::revokeDropTarget(tree_);
    dropRegistered_ = false;
    if (tooltip_ && plat::isWindow(tooltip_))
        plat::destroy(tooltip_);
    tooltip_ = 0;
    // From here on the helpers see an empty tree, so a listener call that arrives later changes no
    // rows.
    tree_ = 0;
    vScroll_ = hScroll_ = 0;
}

intptr_t SymbolTree::TreeEvent(plat::Event& e, const plat::WndProc& old) {
    // The two halves of lparam are read as signed 16-bit numbers, because a captured mouse can be
    // left of or above the window: 0xFFFF means -1, not 65535.
    if (e.kind == plat::Ev::MouseMove)
        UpdateTooltip(plat::Point{int16_t(e.lparam & 0xFFFF), int16_t((e.lparam >> 16) & 0xFFFF)});
    const bool mouse = e.kind == plat::Ev::MouseMove || e.kind == plat::Ev::ButtonDown ||
                       e.kind == plat::Ev::ButtonUp || e.kind == plat::Ev::ButtonDblClk;
    if (mouse && tooltip_)
        plat::send(tooltip_, plat::Ev::Control, plat::TTM_RELAYEVENT, 0, reinterpret_cast<intptr_t>(&e));
    // Copied first because the former procedure may lead to Detach or to the window's end. The
    // comparison with tree_ afterwards then keeps the bars from being updated for a window that is
    // gone.
    plat::WindowId tree = e.window;
    const plat::Ev kind = e.kind;
    intptr_t result = old ? old(e) : plat::defaultProc(e);
    // Whatever the user did that may have moved the rows: the bars follow.
    // (The tree's own messages do not: whoever sends them updates the bars
    // once when done, so that filling a large library stays linear.)
    if (tree_ == tree && plat::isWindow(tree) &&
        (kind == plat::Ev::KeyDown || kind == plat::Ev::ButtonDown ||
         kind == plat::Ev::ButtonDblClk || kind == plat::Ev::VScroll || kind == plat::Ev::MouseWheel ||
         kind == plat::Ev::Size))
        UpdateScrollBars();
    return result;
}

void SymbolTree::UpdateTooltip(plat::Point client) {
    std::string text;
    for (int32_t column = 0; column < 3; ++column) {
        plat::Rect r;
        // The right and bottom edges are excluded, so a point on the border of two adjoining
        // titles belongs to one of them.
        if (std_::Send(tree_, plat::TVM_GETHEADERRECT, uintptr_t(column), reinterpret_cast<intptr_t>(&r)) &&
            client.x >= r.left && client.x < r.right && client.y >= r.top && client.y < r.bottom) {
            text = LoadLanguageListString(kSymbolTipList, 4 + column);
            break;
        }
    }
    tipText_ = text;
    // The titles move with the horizontal offset: so do their tools.
    for (int32_t column = 0; tooltip_ && column < 3; ++column) {
        plat::ToolInfo tool;
        tool.window = tree_;
        tool.id = uintptr_t(column + 1);
        std_::Send(tree_, plat::TVM_GETHEADERRECT, uintptr_t(column), reinterpret_cast<intptr_t>(&tool.rect));
        plat::send(tooltip_, plat::Ev::Control, plat::TTM_NEWTOOLRECT, 0, reinterpret_cast<intptr_t>(&tool));
    }
}

void SymbolTree::SetTooltipsActive(bool on) {
    if (tooltip_)
        plat::send(tooltip_, plat::Ev::Control, plat::TTM_ACTIVATE, on ? 1 : 0, 0);
}

void SymbolTree::UpdateScrollBars() {
    // The flag stops a tree event raised during this work from starting it again, and it tells
    // ScrollTo to leave the bar alone, whose position is set here.
    if (!tree_ || updatingBars_)
        return;
    updatingBars_ = true;
    const std::vector<uintptr_t> rows = std_::ShownRows(tree_);
    const auto shown = int32_t(rows.size());
    const auto page = int32_t(std_::Send(tree_, plat::TVM_GETVISIBLECOUNT, 0, 0));
    // The shown index of the top row.
    int32_t topIndex = 0;
    // If the tree names no top row, or one that is not among the shown rows, the index stays 0.
    if (auto first = uintptr_t(std_::Send(tree_, plat::TVM_GETNEXTITEM, plat::TVGN_FIRSTVISIBLE, 0)))
        if (auto at = std::find(rows.begin(), rows.end(), first); at != rows.end())
            topIndex = int32_t(at - rows.begin());
    // With fewer rows than fit, scrolling has no purpose: the bar is greyed, and a view still
    // scrolled from a longer list goes back to the top.
    if (shown < page) {
        if (vScroll_) {
            plat::enableScrollBar(vScroll_, plat::SB_CTL, plat::ESB_DISABLE_BOTH);
            plat::enable(vScroll_, false);
        }
        if (topIndex != 0)
            ScrollTo(0);
    } else {
        // Keeps the last page full after rows have gone. With 20 rows, a page of 8 and row 15 on
        // top, the position becomes 12, and rows 12 to 19 fill the view.
        const int32_t pos = std::clamp(topIndex, 0, std::max(0, shown - page));
        if (vScroll_) {
            plat::enable(vScroll_, true);
            plat::enableScrollBar(vScroll_, plat::SB_CTL, plat::ESB_ENABLE_BOTH);
            plat::ScrollInfo si;
            si.mask = plat::SIF_RANGE | plat::SIF_PAGE | plat::SIF_POS;
            // A scroll bar with a page stops at maximum - page + 1. For 20 rows and a page of 8
            // that is 19 - 8 + 1 = 12, the same limit as the clamp above.
            si.max = shown - 1;
            si.page = uint32_t(page);
            si.pos = pos;
            plat::setScroll(vScroll_, plat::SB_CTL, si, true);
        }
        if (pos != topIndex)
            ScrollTo(pos);
    }
    const auto total = int32_t(std_::Send(tree_, plat::TVM_GETTOTALWIDTH, 0, 0));
    const int32_t width = plat::clientRect(tree_).width();
    // Everything fits, so the offset is reset as well; otherwise columns scrolled out to the left
    // would stay hidden with the bar greyed.
    if (total <= width) {
        if (hScroll_) {
            plat::enableScrollBar(hScroll_, plat::SB_CTL, plat::ESB_DISABLE_BOTH);
            plat::enable(hScroll_, false);
        }
        std_::Send(tree_, plat::TVM_SETHOFFSET, 0, 0);
    } else if (hScroll_) {
        plat::enable(hScroll_, true);
        plat::enableScrollBar(hScroll_, plat::SB_CTL, plat::ESB_ENABLE_BOTH);
        plat::ScrollInfo si;
        si.mask = plat::SIF_RANGE | plat::SIF_PAGE | plat::SIF_POS;
        si.max = total - 1;
        si.page = uint32_t(std::max(0, width));
        si.pos = int32_t(std_::Send(tree_, plat::TVM_GETHOFFSET, 0, 0));
        plat::setScroll(hScroll_, plat::SB_CTL, si, true);
    }
    updatingBars_ = false;
}

// The index counts shown rows, not the library's items: the contents of a closed folder take up no
// numbers. It is the same count the vertical bar uses for its position.
void SymbolTree::ScrollTo(int32_t index) {
    const std::vector<uintptr_t> rows = std_::ShownRows(tree_);
    // Needed before the clamp, whose upper limit would be -1 for an empty list, below its lower
    // limit.
    if (rows.empty())
        return;
    index = std::clamp(index, 0, int32_t(rows.size()) - 1);
    std_::Send(tree_, plat::TVM_SELECTITEM, plat::TVGN_FIRSTVISIBLE, intptr_t(rows[size_t(index)]));
    if (vScroll_ && !updatingBars_) {
        plat::ScrollInfo si;
        si.mask = plat::SIF_POS;
        si.pos = index;
        plat::setScroll(vScroll_, plat::SB_CTL, si, true);
    }
}

void SymbolTree::HScrollTo(int32_t x) {
    // The bar is set from the tree's answer and not from x, so that it shows the offset in force
    // even where the tree did not take x as given.
    const auto now = int32_t(std_::Send(tree_, plat::TVM_SETHOFFSET, uintptr_t(std::max(0, x)), 0));
    if (hScroll_) {
        plat::ScrollInfo si;
        si.mask = plat::SIF_POS;
        si.pos = now;
        plat::setScroll(hScroll_, plat::SB_CTL, si, true);
    }
}

// ---- Dropping onto the tree

uint32_t SymbolTree::DragEnter(const plat::DragData& data, uint32_t keyState) {
    // The panel's own items take precedence, so data that carries both formats is treated as a
    // move or copy within the library. DragOver and Drop go by the flags set here.
    ownItems_ = itemFormat_ && data.has(itemFormat_);
    elements_ = false;
    // Document elements travel in the first drag export type, the native one.
    if (!ownItems_ && std_::Hooks().elementFormats) {
        std::vector<uint32_t> formats = std_::Hooks().elementFormats();
        elements_ = !formats.empty() && formats.front() && data.has(formats.front());
    }
    if (!ownItems_ && !elements_) {
        dragging_ = false;
        return 0;
    }
    dragging_ = true;
    // Remembered now because at the drop the button is already up and the key state no longer
    // shows it.
    rightButton_ = (keyState & plat::MK_RBUTTON) != 0;
    std_::Send(tree_, plat::TVM_SELECTITEM, plat::TVGN_DROPHILITE, 0);
    // The usual drop effects: 1 is a copy, 2 a move.
    return (keyState & plat::MK_CONTROL) ? 1 : 2;
}

uint32_t SymbolTree::DragOver(uint32_t keyState, plat::Point client) {
    if (!dragging_ || !tree_)
        return 0;
    uint32_t effect = (keyState & plat::MK_CONTROL) ? 1 : 2;
    plat::TvHitTest hit;
    hit.pt = client;
    auto row = uintptr_t(std_::Send(tree_, plat::TVM_HITTEST, 0, reinterpret_cast<intptr_t>(&hit)));
    Object* item = std_::ItemOfRow(tree_, row);
    // Own items can go into folders. Over anything else the highlight is cleared, and Drop reads
    // that as the top level of the library.
    if (ownItems_) {
        if (!std_::IsLibrary(item))
            row = 0;
    } else if (elements_) {
        // Near its top or bottom edge a row does not count as the target. Elements dropped there
        // make a new symbol instead of asking about redefining the one under the pointer.
        plat::TvItemRect rect;
        rect.item = row;
        if (row && std_::Send(tree_, plat::TVM_GETITEMRECT, 0, reinterpret_cast<intptr_t>(&rect)) &&
            (client.y < rect.rect.top + kSymbolDropEdge || client.y >= rect.rect.bottom - kSymbolDropEdge))
            row = 0;
        item = std_::ItemOfRow(tree_, row);
        // Elements cannot redefine a master page, and a symbol takes none while a symbol's own
        // document is current. The row stays highlighted, but the effect 0 refuses the drop.
        if (std_::IsMaster(item)) {
            effect = 0;
        } else if (ObjectCast<SymbolClass>(item)) {
            DocMan* current = GetCurrentDocMan();
            if (current && current->IsKindOf(classid::kSymbolDocMan))
                effect = 0;
        }
    } else {
        effect = 0;
    }
    // Changed when the target differs, so that moving within one row does not select it again at
    // every event.
    if (uintptr_t(std_::Send(tree_, plat::TVM_GETNEXTITEM, plat::TVGN_DROPHILITE, 0)) != row)
        std_::Send(tree_, plat::TVM_SELECTITEM, plat::TVGN_DROPHILITE, intptr_t(row));
    return effect;
}

// Drop ends here too, on its early return as well as after its work, so no highlight or flag is
// carried into the next drag.
void SymbolTree::DragLeave() {
    dragging_ = ownItems_ = elements_ = rightButton_ = false;
    if (tree_ && plat::isWindow(tree_))
        std_::Send(tree_, plat::TVM_SELECTITEM, plat::TVGN_DROPHILITE, 0);
}

Object* SymbolTree::DropTargetItem() const {
    return tree_ ? std_::ItemOfRow(tree_, uintptr_t(std_::Send(tree_, plat::TVM_GETNEXTITEM, plat::TVGN_DROPHILITE, 0)))
                 : nullptr;
}

uint32_t SymbolTree::Drop(uint32_t keyState) {
    uint32_t effect = 0;
    if (!dragging_) {
        DragLeave();
        return 0;
    }
    // Read before DragLeave clears the highlight. Null means no row, which the branches below take
    // as the top level.
    Object* target = DropTargetItem();
    DocMan* document = GetCurrentDocMan();
    const bool control = (keyState & plat::MK_CONTROL) != 0;
    try {
        if (ownItems_ && library_) {
            // Moves and copies go to the document that owns the library, even when the current one
            // is a symbol's own.
            DocMan* owner = std_::LibraryDocument();
            auto* folder = ObjectCast<SymbolLibrary>(target);
            OPtr<MList> items(GetSelectedList());
            if (owner && items->Count() > 0) {
                // Without a folder under the pointer the library itself is the destination.
                // Control copies and reports 1, otherwise the items are moved and 2 is reported.
                if (control) {
                    DuplicateSymbolItems(owner, library_, folder ? folder : library_, items.get());
                    effect = 1;
                } else {
                    MoveSymbolItems(owner, folder ? folder : library_, items.get());
                    effect = 2;
                }
            }
        } else if (elements_ && document) {
            auto* symbol = ObjectCast<SymbolClass>(target);
            if (rightButton_) {
                const int32_t choice = std_::AskDropChoice(tree_);
                if (choice == 1 || choice == 2) {
                    // The two menu items differ in the flag alone. The row under the pointer plays
                    // no part, as no folder is passed.
                    NewSymbolFromSelection(document, choice == 1, nullptr);
                    effect = 1;
                }
            } else if (control) {
                // With Control a symbol is not redefined: the new one goes into the folder of the
                // symbol under the pointer, or into the folder itself.
                Object* into = target;
                if (symbol)
                    into = symbol->GetLibrary();
                NewSymbolFromSelection(document, false, into);
                effect = 1;
            } else if (!target || std_::IsLibrary(target)) {
                NewSymbolFromSelection(document, true, target);
                effect = 2;
            } else if (symbol && !std_::IsMaster(symbol)) {
                // A plain drop on an ordinary symbol could mean either, hence the question. Answer
                // 1 makes a new symbol beside it, 2 and 3 redefine it and differ in whether the
                // instances are kept, and 0 leaves all as it was with effect 0.
                const int32_t answer = std_::AskDropQuestion();
                if (answer == 1) {
                    NewSymbolFromSelection(document, true, symbol->GetLibrary());
                    effect = 2;
                } else if (answer == 2 || answer == 3) {
                    RedefineSymbolFromSelection(document, symbol, answer == 2);
                    effect = 2;
                }
            }
        }
    } catch (const ExceptionRec&) {
        // A failed command reports that nothing was taken, so the source does not treat the drag
        // as a completed move.
        effect = 0;
    }
    DragLeave();
    return effect;
}

void SymbolTree::SetLibrary(SymbolLibrary* library) {
    EndRename(true);
    // The selection is kept for the library's return: switching to another
    // window of the same document (a symbol's editing window) passes
    // through no document at all.
    if (library_) {
        // Going from library A to none stores A's selection. The next call with A finds library_
        // null, so the stored items are not overwritten and are selected again below. If another
        // library comes instead, they are dropped.
        keptLibrary_ = library_;
        kept_ = GetSelectedItems();
    }
    // The rows go first because they carry pointers to items that the release further down may
    // free.
    if (tree_)
        std_::Send(tree_, plat::TVM_DELETEITEM, 0, intptr_t(plat::TVI_ROOT));
    Listen(false);
    // The new library is retained before the old one is released, so passing the library that is
    // already shown cannot free it in between.
    if (library)
        library->Retain();
    if (library_)
        library_->Release();
    library_ = library;
    Listen(true);
    // Read again at each change of library, and AddRows filters by these values. Rows already in
    // the tree are not filtered afresh when a preference changes.
    showGraphics_ = std_::PrefYes("SymbolLibPanelShowGraphics");
    showMasterPages_ = std_::PrefYes("SymbolLibPanelShowMasterPages");
    if (!library_ || !tree_) {
        UpdateScrollBars();
        return;
    }
    uintptr_t after = uintptr_t(plat::TVI_LAST);
    for (int32_t i = 0; i < library_->Count(); ++i)
        AddRows(library_->At(i), 0, after);
    SortRows(nullptr, true);
    // FindRow compares addresses without touching the items, so a kept item that is no longer in
    // the library is simply not found.
    if (library_ == keptLibrary_)
        for (Object* item : kept_)
            if (uintptr_t row = FindRow(item))
                std_::SetRowSelected(tree_, row, true);
    kept_.clear();
    keptLibrary_ = nullptr;
    UpdateScrollBars();
}

// Inserts the item and, for a folder, everything below it. The result is 0 when nothing was
// inserted: the class is unknown, the preferences hide the item, or the tree refused the row.
uintptr_t SymbolTree::AddRows(Object* item, uintptr_t parent, uintptr_t after) {
    const bool isLibrary = ObjectCast<SymbolLibrary>(item) != nullptr;
    const bool isMaster = item && item->IsKindOf(classid::kMasterPageSymbolClass);
    if (!isLibrary && !ObjectCast<SymbolClass>(item))
        return 0;
    // The two filters apply to symbols and master pages. Folders are shown regardless, even if all
    // their contents are hidden.
    if (!isLibrary && (isMaster ? !showMasterPages_ : !showGraphics_))
        return 0;
    plat::TvInsert in;
    in.parent = parent ? parent : plat::TVI_ROOT;
    in.after = after;
    in.item.mask = plat::TVIF_TEXT | plat::TVIF_PARAM | plat::TVIF_IMAGE | plat::TVIF_SELECTEDIMAGE;
    in.item.text = SymbolItemName(item);
    in.item.param = reinterpret_cast<intptr_t>(item);
    in.item.image = in.item.selectedImage = isLibrary ? 1 : isMaster ? 7 : 0;
    auto row = uintptr_t(std_::Send(tree_, plat::TVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&in)));
    if (!row)
        return 0;
    FillCells(item, row);
    if (auto* library = ObjectCast<SymbolLibrary>(item)) {
        // The children have to be in place before the expand message, as a row without children
        // has nothing to open.
        for (int32_t i = 0; i < library->Count(); ++i)
            AddRows(library->At(i), row, uintptr_t(plat::TVI_LAST));
        std_::Send(tree_, plat::TVM_EXPAND, library->IsExpanded() ? plat::TVE_EXPAND : plat::TVE_COLLAPSE,
                   intptr_t(row));
    }
    return row;
}

// Fills columns 1 and 2, the use count and the date. Column 0 is the row's own text and is set at
// insertion.
void SymbolTree::FillCells(Object* item, uintptr_t row) {
    plat::TvCell cell;
    cell.item = row;
    cell.column = 1;
    cell.text = SymbolItemCount(item);
    std_::Send(tree_, plat::TVM_SETCELLTEXT, 0, reinterpret_cast<intptr_t>(&cell));
    cell.column = 2;
    cell.text = SymbolItemDate(item);
    std_::Send(tree_, plat::TVM_SETCELLTEXT, 0, reinterpret_cast<intptr_t>(&cell));
}

// Brings the rows below a folder to the open state stored in the library. It goes no deeper than
// open folders; a closed one gets its turn when it is opened, since ToggleCurrentFolder and
// OnNotify both call this.
void SymbolTree::RestoreExpansion(SymbolLibrary* library) {
    for (int32_t i = 0; library && i < library->Count(); ++i)
        if (auto* sub = ObjectCast<SymbolLibrary>(library->At(i))) {
            if (uintptr_t row = FindRow(sub))
                std_::Send(tree_, plat::TVM_EXPAND, sub->IsExpanded() ? plat::TVE_EXPAND : plat::TVE_COLLAPSE,
                           intptr_t(row));
            if (sub->IsExpanded())
                RestoreExpansion(sub);
        }
}

// Switching sorting off leaves the rows in their present order, because SortRows does nothing
// then. The library's own order returns when the rows are built again.
void SymbolTree::SetSorted(bool sorted) {
    sorted_ = sorted;
    SortRows(nullptr, true);
}

void SymbolTree::SortRows(Object* folder, bool recursive) {
    if (!tree_ || !sorted_)
        return;
    uintptr_t row = folder ? FindRow(folder) : 0;
    // A folder without a row must not fall through, since row 0 would sort the top level in its
    // place.
    if (folder && !row)
        return;
    std_::Send(tree_, plat::TVM_SORTCHILDREN, 0, row ? intptr_t(row) : intptr_t(plat::TVI_ROOT));
    if (!recursive)
        return;
    // The rows are gathered before their children are sorted, so that reordering siblings cannot
    // upset the walk.
    std::vector<uintptr_t> rows;
    std_::CollectRows(tree_, row, rows);
    for (uintptr_t r : rows)
        if (std_::Send(tree_, plat::TVM_GETNEXTITEM, plat::TVGN_CHILD, intptr_t(r)))
            std_::Send(tree_, plat::TVM_SORTCHILDREN, 0, intptr_t(r));
}

// The items come in tree order from top to bottom, not in the order of selection, and include
// selected rows inside closed folders.
std::vector<Object*> SymbolTree::GetSelectedItems() const {
    std::vector<Object*> items;
    for (uintptr_t row : std_::AllRows(tree_))
        if (std_::StateOfRow(tree_, row) & plat::TVIS_SELECTED)
            if (Object* item = std_::ItemOfRow(tree_, row))
                items.push_back(item);
    return items;
}

MList* SymbolTree::GetSelectedList() const {
    MList* list = NewMList(272);
    for (Object* item : GetSelectedItems())
        list->Append(item);
    return list;
}

// Null both for no selection and for several items, so callers that act on one item do nothing in
// either case.
Object* SymbolTree::GetSelectedItem() const {
    std::vector<Object*> items = GetSelectedItems();
    return items.size() == 1 ? items.front() : nullptr;
}

SymbolLibrary* SymbolTree::GetSelectedLibrary() const { return ObjectCast<SymbolLibrary>(GetSelectedItem()); }

int32_t SymbolTree::GetSelectionCount() const { return int32_t(GetSelectedItems().size()); }

void SymbolTree::DeselectAll() {
    for (uintptr_t row : std_::AllRows(tree_))
        std_::SetRowSelected(tree_, row, false);
}

// Replaces the selection. Items without a row, such as hidden ones, are skipped, and the parent is
// told once at the end instead of for each row.
void SymbolTree::SelectItems(const std::vector<Object*>& items) {
    DeselectAll();
    for (Object* item : items)
        if (uintptr_t row = FindRow(item)) {
            std_::SetRowSelected(tree_, row, true);
            std_::Send(tree_, plat::TVM_ENSUREVISIBLE, 0, intptr_t(row));
        }
    NotifyParent();
}

// Searches all rows from the top, so its cost grows with the library. It returns 0 for null, for
// an item the filters hide and for one outside the library.
uintptr_t SymbolTree::FindRow(Object* item) const {
    if (!item)
        return 0;
    for (uintptr_t row : std_::AllRows(tree_))
        if (std_::ItemOfRow(tree_, row) == item)
            return row;
    return 0;
}

std::vector<Object*> SymbolTree::ShownItems() const {
    std::vector<Object*> items;
    for (uintptr_t row : std_::ShownRows(tree_))
        items.push_back(std_::ItemOfRow(tree_, row));
    return items;
}

std::string SymbolTree::CellText(Object* item, int32_t column) const {
    uintptr_t row = FindRow(item);
    if (!row)
        return {};
    if (column == 0) {
        plat::TvItem it;
        it.mask = plat::TVIF_TEXT | plat::TVIF_HANDLE;
        it.item = row;
        std_::Send(tree_, plat::TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&it));
        return it.text;
    }
    plat::TvCell cell;
    cell.item = row;
    cell.column = column;
    std_::Send(tree_, plat::TVM_GETCELLTEXT, 0, reinterpret_cast<intptr_t>(&cell));
    return cell.text;
}

void SymbolTree::EditSelected() {
    // The editing documents belong to the shown library's document (the
    // main one when a symbol's own document is current).
    DocMan* document = GetCurrentDocMan();
    if (document && document->IsSubDocument())
        document = document->GetMainDocMan();
    if (!document)
        return;
    // Makes the owning document current while the editing documents are opened, and the scope puts
    // the former context back at the end.
    CurrentDocContextScope scope(document);
    // The loop runs over a copy of the selection, so it can go on if opening a document changes
    // what the tree shows. Folders are passed over.
    for (Object* item : GetSelectedItems())
        if (auto* symbol = ObjectCast<SymbolClass>(item))
            GetEditDocMan(symbol, 0);
}

void SymbolTree::ToggleCurrentFolder() {
    // Works on the caret row, which need not be the selected one when several rows are selected or
    // none.
    uintptr_t row = uintptr_t(std_::Send(tree_, plat::TVM_GETNEXTITEM, plat::TVGN_CARET, 0));
    auto* library = ObjectCast<SymbolLibrary>(std_::ItemOfRow(tree_, row));
    if (!library)
        return;
    // The library's flag is changed first and the row follows it, so the open state survives a
    // rebuild of the rows.
    library->SetExpanded(library->IsExpanded() ? 0 : 1);
    std_::Send(tree_, plat::TVM_EXPAND, library->IsExpanded() ? plat::TVE_EXPAND : plat::TVE_COLLAPSE, intptr_t(row));
    if (library->IsExpanded())
        RestoreExpansion(library);
    UpdateScrollBars();
}

// Opens an edit box over the name of the caret row. A rename still under way is cancelled first,
// so there is one box at a time.
void SymbolTree::BeginRename(bool select) {
    EndRename(true);
    uintptr_t row = uintptr_t(std_::Send(tree_, plat::TVM_GETNEXTITEM, plat::TVGN_CARET, 0));
    if (!row)
        return;
    // EndRename applies the text to the single selected item, not to the row the box was opened
    // on. Making the caret row the sole selection brings the two together.
    if (select) {
        DeselectAll();
        std_::SetRowSelected(tree_, row, true);
    }
    std_::Send(tree_, plat::TVM_ENSUREVISIBLE, 0, intptr_t(row));
    plat::TvItemRect rect;
    rect.item = row;
    // A row without a rectangle has no place for the box, so no rename starts.
    if (!std_::Send(tree_, plat::TVM_GETITEMRECT, 1, reinterpret_cast<intptr_t>(&rect)))
        return;
    const int32_t right = int32_t(std_::Send(tree_, plat::TVM_GETCOLUMNX, 1, 0));
    plat::Rect r = rect.rect;
    // The box reaches to the second column but is at least 40 wide. With the row's left at 20, a
    // column start of 120 gives 120 and one of 50 gives 60. If the column starts left of the row,
    // the row's own right edge is used.
    r.right = std::max(r.left + 40, right > r.left ? right : r.right);
    plat::CreateSpec spec;
    spec.cls = "EDIT";
    spec.text = SymbolItemName(std_::ItemOfRow(tree_, row));
    spec.style = plat::WS_CHILD | plat::WS_BORDER | plat::ES_AUTOHSCROLL;
    spec.rect = r;
    spec.parent = tree_;
    spec.id = std_::kRenameEditId;
    edit_ = plat::create(spec);
    if (!edit_)
        return;
    plat::send(edit_, plat::Ev::Control, plat::EM_SETSEL, 0, -1);
    plat::WndProc old = plat::proc(edit_);
    SymbolTree* self = this;
    plat::setProc(edit_, [self, old](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::KeyDown && (e.wparam == plat::VK_RETURN || e.wparam == plat::VK_ESCAPE)) {
            // Return applies the text and Escape discards it. The edit window is gone after this
            // call, so the key is not handed to the former procedure.
            self->EndRename(e.wparam == plat::VK_ESCAPE);
            return 0;
        }
        // Destroying the box takes the focus from it and comes back here. EndRename has cleared
        // edit_ by then, so the comparison fails and the rename does not end twice.
        if (e.kind == plat::Ev::KillFocus && self->edit_ == e.window) {
            // The former procedure runs first because EndRename destroys the window it works on.
            intptr_t r = old ? old(e) : plat::defaultProc(e);
            self->EndRename(false);
            return r;
        }
        // Without this flag the surrounding dialog would take Return and Escape for its default
        // and cancel buttons.
        if (e.kind == plat::Ev::GetDlgCode)
            return (old ? old(e) : 0) | plat::DLGC_WANTALLKEYS;
        return old ? old(e) : plat::defaultProc(e);
    });
    plat::show(edit_, plat::SW_SHOW);
    plat::setFocus(edit_);
}

void SymbolTree::EndRename(bool cancel) {
    plat::WindowId edit = edit_;
    if (!edit)
        return;
    // Cleared before the window is destroyed, because the loss of focus that follows would
    // otherwise call this method again.
    edit_ = 0;
    // The text has to be fetched while the window still exists.
    std::string text = plat::isWindow(edit) ? plat::text(edit) : std::string();
    if (text.size() > 260)
        text.resize(260);
    if (plat::isWindow(edit))
        plat::destroy(edit);
    // An empty name is treated like a cancelled rename, and the item keeps the one it has.
    if (cancel || text.empty())
        return;
    // With several items selected, or none, there is no single item to rename and the text is
    // dropped.
    Object* item = GetSelectedItem();
    DocMan* document = GetCurrentDocMan();
    if (!item || !document || !library_)
        return;
    OPtr<UString> name(NewUString(text.c_str()));
    RenameSymbolItem(document, library_, item, name.get());
}

bool SymbolTree::OnNotify(uint32_t code, intptr_t lparam) {
    // The tree's notification codes are negative numbers that arrive unsigned, so they are turned
    // back for the comparison.
    auto code32 = int32_t(code);
    if (code32 == plat::TVN_ITEMEXPANDED) {
        const auto* nm = reinterpret_cast<const plat::NmTreeView*>(lparam);
        if (!nm)
            return false;
        if (auto* library = ObjectCast<SymbolLibrary>(std_::ItemOfRow(tree_, nm->newItem.item))) {
            // Here the tree has opened or closed the row itself, and the library's flag catches
            // up. ToggleCurrentFolder works the other way round.
            library->SetExpanded(nm->action == plat::TVE_EXPAND ? 1 : 0);
            if (library->IsExpanded())
                RestoreExpansion(library);
        }
        UpdateScrollBars();
        return true;
    }
    return false;
}

void SymbolTree::NotifyParent() {
    if (!tree_)
        return;
    plat::WindowId parent = plat::parent(tree_);
    const auto id = uint32_t(plat::windowLong(tree_, plat::GWL_ID));
    if (parent)
        plat::send(parent, plat::Ev::Command, id, (uintptr_t(kSymbolTreeSelectionNote) << 16) | id,
                   intptr_t(tree_));
}

// --- Following the library

void SymbolTree::SymbolAdded(Object* library, Object* item) {
    if (!tree_)
        return;
    uintptr_t parent = 0;
    Object* folder = nullptr;
    // The shown library has no row of its own, so its items go in at the root with parent 0. Any
    // other library must be a folder with a row, or the call is ignored.
    if (library != library_) {
        auto* lib = ObjectCast<SymbolLibrary>(library);
        parent = FindRow(library);
        if (!lib || !parent)
            return;
        // The folder is marked open and its row told to open, so that the new item can be seen.
        lib->SetExpanded(1);
        std_::Send(tree_, plat::TVM_EXPAND, plat::TVE_EXPAND, intptr_t(parent));
        folder = library;
    }
    // A new item goes to the top of its level and stays there while sorting is off. With sorting
    // on, that one level is sorted again.
    AddRows(item, parent, uintptr_t(plat::TVI_FIRST));
    SortRows(folder, false);
    UpdateScrollBars();
}

void SymbolTree::SymbolRemoved(Object* library, Object* item) {
    (void)library;
    if (!tree_)
        return;
    // Counts the depth of nested calls so that the bars are updated once. For a folder with three
    // symbols the inner calls see 1 and skip it, while the outer call is back at 0 when its own
    // row goes.
    ++removing_;
    if (auto* sub = ObjectCast<SymbolLibrary>(item))
        for (int32_t i = 0; i < sub->Count(); ++i)
            SymbolRemoved(sub, sub->At(i));
    --removing_;
    uintptr_t row = FindRow(item);
    if (!row)
        return;
    // The state must be read before the row is deleted. The parent hears of the removal if the row
    // was part of the selection, as its preview may show that item.
    const bool wasSelected = std_::StateOfRow(tree_, row) & plat::TVIS_SELECTED;
    std_::Send(tree_, plat::TVM_DELETEITEM, 0, intptr_t(row));
    if (!removing_)
        UpdateScrollBars();
    if (wasSelected)
        NotifyParent();
}

void SymbolTree::SymbolRenamed(Object* item) {
    uintptr_t row = FindRow(item);
    if (!row)
        return;
    plat::TvItem it;
    it.mask = plat::TVIF_TEXT | plat::TVIF_HANDLE;
    it.item = row;
    it.text = SymbolItemName(item);
    std_::Send(tree_, plat::TVM_SETITEM, 0, reinterpret_cast<intptr_t>(&it));
    // The renamed row takes its place among its siblings.
    Object* folder = nullptr;
    if (auto* symbol = ObjectCast<SymbolClass>(item))
        folder = symbol->GetLibrary();
    else if (auto* library = ObjectCast<SymbolLibrary>(item))
        folder = library->GetParent();
    // The shown library stands for the top level, which SortRows knows as null; looking for a row
    // of it would find none and skip the sorting.
    SortRows(folder == library_ ? nullptr : folder, false);
    // The selection is the same, but the parent shows the selected item's name and has to fetch it
    // again.
    if (GetSelectedItem() == item)
        NotifyParent();
}

void SymbolTree::SymbolUseCountChanged(Object* symbol, int32_t) {
    if (!ObjectCast<SymbolClass>(symbol))
        return;
    // A hidden symbol has no row and needs no update. Its count is read afresh if a row is made
    // for it later.
    if (uintptr_t row = FindRow(symbol)) {
        plat::TvCell cell;
        cell.item = row;
        cell.column = 1;
        cell.text = SymbolItemCount(symbol);
        std_::Send(tree_, plat::TVM_SETCELLTEXT, 0, reinterpret_cast<intptr_t>(&cell));
    }
}

// Refreshes the date cell alone; the name and the count have their own calls.
void SymbolTree::SymbolInfoChanged(Object* item) {
    if (uintptr_t row = FindRow(item)) {
        plat::TvCell cell;
        cell.item = row;
        cell.column = 2;
        cell.text = SymbolItemDate(item);
        std_::Send(tree_, plat::TVM_SETCELLTEXT, 0, reinterpret_cast<intptr_t>(&cell));
    }
}

// The rows show no artwork, so nothing changes in the tree. The parent gets the selection note if
// this is the one selected item, so that it can renew what it shows of it.
void SymbolTree::SymbolChanged(Object* symbol) {
    if (symbol && GetSelectedItem() == symbol)
        NotifyParent();
}

void SymbolTree::SymbolDidChange(Object* symbol) { SymbolChanged(symbol); }

}  // namespace iw
