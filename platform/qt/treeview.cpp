// The "SysTreeView32" class, drawn by plat: items with text, images and an
// application value, expanded and collapsed with buttons, the mouse and the
// keyboard, one selected item, the window's own scroll bar, the TVM_
// messages and the TVN_ and NM_ notifications.
#include "controls.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace plat::ctl {

namespace {

// Keeps the tree as a map from item number to node, with the order of each level in a vector of
// numbers, and works out the rows afresh when it paints, hit-tests or scrolls. Events enter
// through handle, which sends control messages to message, keys to keyDown and presses to select,
// clickMulti or expand. The parent hears of changes through sendNotify and may alter the tree or
// destroy the window during that call, so code after it often looks nodes up again or asks
// isWindow. In single mode selected_ decides what is selected, in multiple mode the TVIS_SELECTED
// bits of the nodes do.
constexpr int32_t kButton = 9;

// One item. Parent and children are held as numbers, not pointers, so a link to a removed item
// fails its lookup instead of dangling.
struct Node {
  TreeItem parent = 0;  // 0 for the root level
  std::vector<TreeItem> kids;
  TvItem data;
  std::vector<std::string> cells;  // the tree list's cells after the label
};

// Tree items of every tree are numbered from one counter, never reused.
TreeItem nextTreeItem() {
  // Starting above 0 leaves 0 free to mean the root level or no item. A number the application
  // kept too long finds no node rather than a newer one.
  static TreeItem next = 0x1000;
  return next++;
}

// State of one tree window. A Node pointer stays good while other items come and go, as std::map
// does not move its elements, but not once its own item is erased.
class TreeControl : public Control {
 public:
  using Control::Control;
  intptr_t handle(Event& e) override;

 private:
  // Gives null for 0 and for removed items, so a stale number can be passed and the result tested.
  Node* node(TreeItem item) {
    auto it = nodes_.find(item);
    return it == nodes_.end() ? nullptr : &it->second;
  }
  // The parent must be 0 or an existing item, because nodes_[parent] would create an empty node
  // for an unknown number.
  std::vector<TreeItem>& siblings(TreeItem parent) { return parent ? nodes_[parent].kids : roots_; }
  bool expanded(TreeItem item) {
    Node* n = node(item);
    return n && (n->data.state & TVIS_EXPANDED);
  }
  // A children count set by the application is enough, so an item can show a button before its
  // children are inserted.
  bool hasChildren(TreeItem item) {
    Node* n = node(item);
    return n && (!n->kids.empty() || n->data.children > 0);
  }
  int depth(TreeItem item) {
    int d = 0;
    for (Node* n = node(item); n && n->parent; n = node(n->parent)) ++d;
    return d;
  }
  std::vector<TreeItem> visibleRows();
  void collectRows(const std::vector<TreeItem>& level, std::vector<TreeItem>& out);
  int32_t rowHeight() const;
  int32_t headerHeight() const { return titles_.empty() ? 0 : rowHeight() + 2; }
  // Counts whole rows and is at least 1, so paging has a step even in a tiny window. A client
  // height of 200, a header of 21 and rows of 19 give 179 / 19 = 9.
  int32_t rowsFit() const { return std::max(1, (clientRect(id).height() - headerHeight()) / rowHeight()); }
  int32_t indentOf(TreeItem item);
  // Rows are numbered from the first row of the tree, not of the window. With a header of 21, rows
  // of 19 and top_ at 3, row 5 starts at 21 + 2 * 19 = 59.
  Rect rowRect(int32_t row) const {
    int32_t y = headerHeight() + (row - top_) * rowHeight();
    return {0, y, clientRect(id).width(), y + rowHeight()};
  }
  // Measures on a memory DC, so it can be used outside painting.
  int32_t textWidth(const std::string& t) {
    auto m = DC::memory(nullptr);
    m->setFont(currentFont());
    return m->textExtent(t).cx;
  }
  // The last column's width: its setting, or for <= 0 the widest of its
  // texts (and its title) or what the client leaves, whichever is more.
  int32_t lastColumnWidth() {
    if (columns_.empty()) return clientRect(id).width();
    size_t last = columns_.size() - 1;
    if (columns_[last] > 0) return columns_[last];
    int32_t widest = last < titles_.size() ? textWidth(titles_[last]) + 8 : 0;
    // Column c has its text in cells[c - 1]. Collapsed items are measured too, so the width does
    // not jump when one is expanded.
    if (last >= 1)
      for (auto& [t, n] : nodes_)
        if (last - 1 < n.cells.size() && !n.cells[last - 1].empty()) widest = std::max(widest, textWidth(n.cells[last - 1]) + 6);
    // With widths {120, 0} and a client of 300, 180 pixels are left. A widest text of 230 beats
    // that, and totalWidth becomes 350.
    return std::max(widest, clientRect(id).width() - columnX(last));
  }
  int32_t totalWidth() { return columns_.empty() ? clientRect(id).width() : columnX(columns_.size() - 1) + lastColumnWidth(); }
  void setHOffset(int32_t x) {
    // A total of 350 in a client of 300 allows offsets from 0 to 50; when everything fits, only 0
    // is left.
    int32_t most = std::max(0, totalWidth() - clientRect(id).width());
    int32_t v = std::clamp(x, 0, most);
    if (v != hoff_) {
      hoff_ = v;
      redraw();
    }
  }
  void paintHeader(DC& d, const Rect& client);
  Rect labelRect(TreeItem item, int32_t row, DC* dc);
  TreeItem hitTest(Point p, uint32_t& flags);
  std::string textOf(TreeItem item);
  void fill(TvItem& out, TreeItem item, uint32_t mask);
  void redraw() { invalidate(id, static_cast<const Rect*>(nullptr), true); }
  void updateScroll();
  void setTop(int32_t top);
  void ensureVisible(TreeItem item);
  bool select(TreeItem item, uint32_t action);
  bool expand(TreeItem item, uint32_t code, bool notify);
  void remove(TreeItem item, bool notify);
  TreeItem insert(const TvInsert& in);
  intptr_t message(Event& e);
  void paint();
  void keyDown(Event& e);

  std::map<TreeItem, Node> nodes_;
  std::vector<TreeItem> roots_;
  // The caret item, 0 for none. In multiple mode it is the row last acted on, which a
  // Control-click may have just deselected.
  TreeItem selected_ = 0;
  // An index into visibleRows, not an item number, so it needs fitting again when rows appear or
  // vanish.
  int32_t top_ = 0;
  int32_t indent_ = 19;
  // 0 lets rowHeight work the height out from font and images.
  int32_t itemHeight_ = 0;
  ImageListId images_ = 0;
  bool focus_ = false;
  // Taken from the creation style; without it updateScroll does nothing.
  bool vscroll_ = false;
  // The row under the last button press, used by the drag and the deferred click; 0 when the press
  // hit no row.
  TreeItem pressed_ = 0;
  // Tree-list state: column widths (the label column first) and several
  // selected rows with the anchor of Shift-clicks.
  std::vector<int32_t> columns_;
  std::vector<std::string> titles_;
  // Pixels scrolled to the right; window positions are column positions minus this.
  int32_t hoff_ = 0;
  TreeItem dropHilite_ = 0;
  // A left press on a row: where, and whether a plain press on a row of a
  // multiple selection waits for the release to select it alone.
  Point pressPt_;
  bool dragArmed_ = false;
  bool deferSelect_ = false;
  bool multi_ = false;
  TreeItem anchor_ = 0;
  // Widths of 0 or less add nothing: with {120, -1, 80} column 2 starts at 120.
  int32_t columnX(size_t column) const {
    int32_t x = 0;
    for (size_t i = 0; i < column && i < columns_.size(); ++i) x += std::max(0, columns_[i]);
    return x;
  }
  int32_t selectedCount() {
    int32_t n = 0;
    for (auto& [item, node] : nodes_) n += (node.data.state & TVIS_SELECTED) ? 1 : 0;
    return n;
  }
  bool isSelected(TreeItem item) {
    Node* n = node(item);
    return n && (multi_ ? (n->data.state & TVIS_SELECTED) != 0 : item == selected_);
  }
  void clickMulti(TreeItem item, uint32_t keys);
  void notifySelection();
};

// Depth first, each item ahead of its children. A collapsed item hides its whole subtree, even
// parts that are marked expanded. So "visible" means that all ancestors are open, not that the row
// is on screen.
void TreeControl::collectRows(const std::vector<TreeItem>& level, std::vector<TreeItem>& out) {
  for (TreeItem t : level) {
    out.push_back(t);
    if (expanded(t)) collectRows(nodes_[t].kids, out);
  }
}

std::vector<TreeItem> TreeControl::visibleRows() {
  std::vector<TreeItem> out;
  collectRows(roots_, out);
  return out;
}

int32_t TreeControl::rowHeight() const {
  if (itemHeight_ > 0) return itemHeight_;
  // A font height of 16 with images 16 high gives max(19, 17) = 19. The last line keeps 2 pixels
  // above and below the button.
  int32_t h = currentFont().metrics().height + 3;
  if (images_) h = std::max(h, imageSize(images_).cy + 1);
  return std::max(h, kButton + 4);
}

int32_t TreeControl::indentOf(TreeItem item) {
  uint32_t st = style(id);
  // The extra level makes room for the lines or buttons of root items. With indent_ at 19 a child
  // of a root item then starts at 2 + 2 * 19 = 40, otherwise at 21.
  int32_t levels = depth(item) + ((st & TVS_LINESATROOT) && (st & (TVS_HASLINES | TVS_HASBUTTONS)) ? 1 : 0);
  return 2 + levels * indent_;
}

// Adds up indent, image and text in the same steps as paint, so change both together. Without a dc
// it measures on a memory DC.
Rect TreeControl::labelRect(TreeItem item, int32_t row, DC* dc) {
  Rect r = rowRect(row);
  int32_t x = indentOf(item) - hoff_;
  Node* n = node(item);
  if (images_ && n && n->data.image >= 0) x += imageSize(images_).cx + 3;
  int32_t w = 0;
  std::string t = textOf(item);
  if (dc) {
    w = dc->textExtent(t).cx;
  } else {
    auto m = DC::memory(nullptr);
    m->setFont(currentFont());
    w = m->textExtent(t).cx;
  }
  return {x, r.top, x + w + 4, r.bottom};
}

TreeItem TreeControl::hitTest(Point p, uint32_t& flags) {
  flags = TVHT_NOWHERE;
  if (p.y < headerHeight() || p.x < 0 || p.x >= clientRect(id).width()) return 0;
  std::vector<TreeItem> rows = visibleRows();
  // Reverses rowRect: with a header of 21, rows of 19 and top_ at 3, y = 60 gives 3 + 39 / 19 = 5.
  int32_t row = top_ + (p.y - headerHeight()) / rowHeight();
  if (row < 0 || row >= int32_t(rows.size())) return 0;
  TreeItem item = rows[size_t(row)];
  int32_t indent = indentOf(item) - hoff_;
  uint32_t st = style(id);
  // Must match the test for drawing a button in paint, or clicks would land on buttons that are
  // not shown.
  bool buttons = (st & TVS_HASBUTTONS) && (depth(item) > 0 || (st & TVS_LINESATROOT));
  if (p.x < indent) {
    flags = TVHT_ONITEMINDENT;
    // The whole last indent step counts as the button, not just the drawn box: with the indent at
    // 40 and a step of 19, x from 21 to 39.
    if (buttons && hasChildren(item) && p.x >= indent - indent_) flags = TVHT_ONITEMBUTTON;
    return item;
  }
  Rect label = labelRect(item, row, nullptr);
  if (p.x < label.left) flags = TVHT_ONITEMICON;
  else if (p.x < label.right) flags = TVHT_ONITEMLABEL;
  else flags = TVHT_ONITEMRIGHT;
  return item;
}

std::string TreeControl::textOf(TreeItem item) {
  Node* n = node(item);
  if (!n) return {};
  if (!n->data.textCallback) return n->data.text;
  // The parent supplies the text on demand and is told the item and its param. Its handler may do
  // more than answer, so callers cannot rely on node pointers fetched earlier.
  TvDispInfo info;
  info.item.mask = TVIF_TEXT;
  info.item.item = item;
  info.item.param = n->data.param;
  sendNotify(id, info.hdr, TVN_GETDISPINFO);
  return info.item.text;
}

void TreeControl::fill(TvItem& out, TreeItem item, uint32_t mask) {
  Node* n = node(item);
  if (!n) return;
  out.item = item;
  if (mask & TVIF_TEXT) out.text = textOf(item);
  // Fetched anew, as the request for the text may have led the parent to remove the item.
  if (!(n = node(item))) return;
  if (mask & TVIF_IMAGE) out.image = n->data.image;
  if (mask & TVIF_SELECTEDIMAGE) out.selectedImage = n->data.selectedImage;
  if (mask & TVIF_PARAM) out.param = n->data.param;
  // A stateMask of 0 asks for all bits.
  if (mask & TVIF_STATE) out.state = n->data.state & (out.stateMask ? out.stateMask : 0xFFFFFFFFu);
  if (mask & TVIF_CHILDREN) out.children = n->kids.empty() ? n->data.children : 1;
}

void TreeControl::updateScroll() {
  if (!vscroll_) return;
  ScrollInfo si;
  si.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.min = 0;
  // The last index, not the count: 40 rows give 39 and an empty tree gives -1.
  si.max = int32_t(visibleRows().size()) - 1;
  si.page = uint32_t(rowsFit());
  si.pos = top_;
  setScroll(id, SB_VERT, si, true);
}

// Also called with the present top_ after the rows or the size changed, to fit it again. When
// moveTopRow reports false nothing is updated here, so such callers run updateScroll and redraw
// themselves.
void TreeControl::setTop(int32_t top) {
  if (!moveTopRow(top_, top, int32_t(visibleRows().size()), rowsFit())) return;
  updateScroll();
  redraw();
}

void TreeControl::ensureVisible(TreeItem item) {
  Node* n = node(item);
  if (!n) return;
  // Opens the ancestors without any expand notification. This has to come before visibleRows, or a
  // hidden item would not be found among the rows.
  for (TreeItem p = n->parent; p; p = node(p) ? node(p)->parent : 0)
    if (Node* pn = node(p)) pn->data.state |= TVIS_EXPANDED;
  std::vector<TreeItem> rows = visibleRows();
  auto it = std::find(rows.begin(), rows.end(), item);
  if (it == rows.end()) return;
  int32_t row = int32_t(it - rows.begin());
  // Scrolls just as far as needed: with 9 rows fitting and top_ at 3, row 15 gives a new top of 15
  // - 9 + 1 = 7 and becomes the last full row.
  if (row < top_) setTop(row);
  else if (row >= top_ + rowsFit()) setTop(row - rowsFit() + 1);
  updateScroll();
  redraw();
}

// Item 0 clears the selection. Choosing the current item again returns true without a
// notification; false means an unknown item, a refusal by the parent or a window that has gone.
bool TreeControl::select(TreeItem item, uint32_t action) {
  if (item && !node(item)) return false;
  if (item == selected_) return true;
  NmTreeView nm;
  nm.action = action;
  nm.oldItem.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  fill(nm.oldItem, selected_, TVIF_PARAM | TVIF_STATE);
  nm.newItem.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  fill(nm.newItem, item, TVIF_PARAM | TVIF_STATE);
  // Sent before any state changes, so a refusal leaves the old selection as it was.
  if (sendNotify(id, nm.hdr, TVN_SELCHANGING)) return false;
  if (!isWindow(id)) return false;
  if (Node* old = node(selected_)) old->data.state &= ~uint32_t(TVIS_SELECTED);
  // Rows other than selected_ can carry the bit in multiple mode, so all of them are cleared.
  if (multi_)
    for (auto& [t, other] : nodes_) other.data.state &= ~uint32_t(TVIS_SELECTED);
  selected_ = item;
  anchor_ = item;
  if (Node* n = node(item)) n->data.state |= TVIS_SELECTED;
  ensureVisible(item);
  redraw();
  // Filled a second time so that TVN_SELCHANGED reports the state after the change.
  fill(nm.newItem, item, TVIF_PARAM | TVIF_STATE);
  sendNotify(id, nm.hdr, TVN_SELCHANGED);
  return true;
}

bool TreeControl::expand(TreeItem item, uint32_t code, bool notify) {
  Node* n = node(item);
  if (!n) return false;
  bool now = n->data.state & TVIS_EXPANDED;
  bool want = code == TVE_EXPAND ? true : code == TVE_COLLAPSE ? false : !now;
  // An item already in the wanted state gives false without a notification, the same answer as a
  // refusal.
  if ((code & 3) == 0 || want == now) return false;
  NmTreeView nm;
  nm.action = want ? TVE_EXPAND : TVE_COLLAPSE;
  nm.newItem.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  fill(nm.newItem, item, TVIF_PARAM | TVIF_STATE);
  if (notify && sendNotify(id, nm.hdr, TVN_ITEMEXPANDING)) return false;
  // The parent may add or delete items while it handles TVN_ITEMEXPANDING, so the node is looked
  // up again.
  if (!(n = node(item))) return false;
  if (want) n->data.state |= TVIS_EXPANDED;
  else n->data.state &= ~uint32_t(TVIS_EXPANDED);
  // Collapsing over the selection moves it to the collapsed item.
  if (!want) {
    // Climbs from the selection. If A holds B and B holds C, collapsing A with C selected passes
    // C, finds that B's parent is A, and selects A. A selection outside the subtree reaches the
    // root level without a match.
    for (TreeItem s = selected_; s; s = node(s) ? node(s)->parent : 0)
      if (node(s) && node(s)->parent == item) {
        select(item, TVC_UNKNOWN);
        break;
      }
  }
  setTop(top_);
  updateScroll();
  redraw();
  if (notify) {
    fill(nm.newItem, item, TVIF_PARAM | TVIF_STATE);
    sendNotify(id, nm.hdr, TVN_ITEMEXPANDED);
  }
  return true;
}

// Works from the leaves up, so TVN_DELETEITEM comes for children before their parent. Scroll
// position and redraw are left to the caller, which does them once for the whole subtree.
void TreeControl::remove(TreeItem item, bool notify) {
  Node* n = node(item);
  if (!n) return;
  // A copy, since each nested call erases an entry from the node's own list.
  std::vector<TreeItem> kids = n->kids;
  for (TreeItem k : kids) remove(k, notify);
  // Looked up here and again after the notification, because the parent's handler may already have
  // removed the item.
  if (!(n = node(item))) return;
  if (notify) {
    NmTreeView nm;
    nm.oldItem.mask = TVIF_HANDLE | TVIF_PARAM;
    nm.oldItem.item = item;
    nm.oldItem.param = n->data.param;
    sendNotify(id, nm.hdr, TVN_DELETEITEM);
  }
  if (!(n = node(item))) return;
  auto& level = siblings(n->parent);
  level.erase(std::remove(level.begin(), level.end(), item), level.end());
  // Clears the members that name this item. Losing the selected item this way sends no
  // TVN_SELCHANGED.
  if (selected_ == item) selected_ = 0;
  if (anchor_ == item) anchor_ = 0;
  if (dropHilite_ == item) dropHilite_ = 0;
  if (pressed_ == item) pressed_ = 0, dragArmed_ = false;
  nodes_.erase(item);
}

// Fields outside the caller's mask get defaults, whatever the caller left in them. Returns 0 for
// an unknown parent or a full tree.
TreeItem TreeControl::insert(const TvInsert& in) {
  TreeItem parentItem = (in.parent == TVI_ROOT || in.parent == 0) ? 0 : in.parent;
  if (parentItem && !node(parentItem)) return 0;
  if (nodes_.size() >= kMaxListItems) return 0;
  TreeItem item = nextTreeItem();
  Node n;
  n.parent = parentItem;
  n.data = in.item;
  n.data.item = item;
  if (!(in.item.mask & TVIF_TEXT)) n.data.text.clear();
  n.data.textCallback = (in.item.mask & TVIF_TEXT) && in.item.textCallback;
  if (!(in.item.mask & TVIF_IMAGE)) n.data.image = -1;
  // Copies the normal image, so it must follow the line that settles that one.
  if (!(in.item.mask & TVIF_SELECTEDIMAGE)) n.data.selectedImage = n.data.image;
  if (!(in.item.mask & TVIF_PARAM)) n.data.param = 0;
  n.data.state = (in.item.mask & TVIF_STATE) ? (in.item.state & in.item.stateMask) : 0;
  // A new item does not start selected, even if the caller's state says so, as selected_ would not
  // agree with it.
  n.data.state &= ~uint32_t(TVIS_SELECTED);
  if (!(in.item.mask & TVIF_CHILDREN)) n.data.children = 0;
  // Kept aside because n is moved away next and the sorted insertion still needs the text.
  std::string text = n.data.text;
  nodes_[item] = std::move(n);
  auto& level = siblings(parentItem);
  auto at = level.end();
  if (in.after == TVI_FIRST) {
    at = level.begin();
  } else if (in.after == TVI_SORT) {
    // Goes in front of the first greater text and so behind equal ones: a second "b" put into a,
    // b, c lands between b and c. This relies on the level being in order already.
    at = std::find_if(level.begin(), level.end(), [&](TreeItem t) { return compareNoCase(nodes_[t].data.text, text) > 0; });
  } else if (in.after != TVI_LAST) {
    // An item that is not on this level leaves the new one at the end.
    auto found = std::find(level.begin(), level.end(), in.after);
    if (found != level.end()) at = found + 1;
  }
  level.insert(at, item);
  updateScroll();
  redraw();
  return item;
}

// Reports what clickMulti has already done. Unlike select, this path does not ask with
// TVN_SELCHANGING first.
void TreeControl::notifySelection() {
  NmTreeView nm;
  nm.action = TVC_BYMOUSE;
  nm.newItem.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  fill(nm.newItem, selected_, TVIF_PARAM | TVIF_STATE);
  redraw();
  sendNotify(id, nm.hdr, TVN_SELCHANGED);
}

// Control toggles the row, Shift selects the run from the anchor to it,
// a plain click selects it alone.
void TreeControl::clickMulti(TreeItem item, uint32_t keys) {
  Node* n = node(item);
  if (!n) return;
  if (keys & MK_CONTROL) {
    n->data.state ^= TVIS_SELECTED;
    anchor_ = item;
  } else if ((keys & MK_SHIFT) && node(anchor_)) {
    std::vector<TreeItem> rows = visibleRows();
    auto a = std::find(rows.begin(), rows.end(), anchor_), b = std::find(rows.begin(), rows.end(), item);
    // When the anchor is hidden under a collapsed item, the run shrinks to the clicked row.
    if (a == rows.end()) a = b;
    // Allows a run upwards from the anchor. This branch leaves anchor_ alone, so the next
    // Shift-click starts from the same row.
    if (a > b) std::swap(a, b);
    for (auto& [t, node] : nodes_) node.data.state &= ~uint32_t(TVIS_SELECTED);
    for (auto it = a; it != rows.end() && it <= b; ++it) nodes_[*it].data.state |= TVIS_SELECTED;
  } else {
    for (auto& [t, node] : nodes_) node.data.state &= ~uint32_t(TVIS_SELECTED);
    n->data.state |= TVIS_SELECTED;
    anchor_ = item;
  }
  selected_ = item;
  ensureVisible(item);
  notifySelection();
}

void TreeControl::paint() {
  auto dc = beginPaint();
  if (!dc) return;
  DC& d = *dc;
  Rect client = clientRect(id);
  d.fillRect(client, sysColorBrush(COLOR_WINDOW));
  paintHeader(d, client);
  const int32_t ox = -hoff_;
  // Worked out once per paint, because without a set width it measures a cell of every node.
  const int32_t lastWidth = lastColumnWidth();
  uint32_t st = style(id);
  std::vector<TreeItem> rows = visibleRows();
  Brush lines = sysColorBrush(COLOR_BTNSHADOW);
  // Starts at top_ and ends at the first row below the client, so painting asks the parent for
  // callback texts of these rows alone.
  for (int32_t row = top_; row < int32_t(rows.size()); ++row) {
    Rect rr = rowRect(row);
    if (rr.top >= client.bottom) break;
    TreeItem item = rows[size_t(row)];
    Node* n = node(item);
    if (!n) continue;
    int32_t indent = indentOf(item) + ox;
    int32_t cy = (rr.top + rr.bottom) / 2;
    bool hasButton = (st & TVS_HASBUTTONS) && hasChildren(item) && (depth(item) > 0 || (st & TVS_LINESATROOT));
    if ((st & TVS_HASLINES) && (depth(item) > 0 || (st & TVS_LINESATROOT))) {
      // With an indent of 40 and a step of 19 the dots run from x = 30 to 38. The button is
      // painted later and covers those beneath it.
      int32_t lx = indent - indent_ / 2 - 1;
      for (int32_t x = lx; x < indent; x += 2) d.fillRect({x, cy, x + 1, cy + 1}, lines);
    }
    if (hasButton) {
      // For the same indent this is 40 - 9 - 4 - 1 = 26, so the box spans x 26 to 34, inside the
      // area hitTest takes as the button.
      int32_t bx = indent - indent_ / 2 - kButton / 2 - 1, by = cy - kButton / 2;
      Rect box{bx, by, bx + kButton, by + kButton};
      d.fillRect(box, sysColorBrush(COLOR_WINDOW));
      d.frameRect(box, lines);
      Brush mark = sysColorBrush(COLOR_WINDOWTEXT);
      d.fillRect({bx + 2, cy, bx + kButton - 2, cy + 1}, mark);
      // The upright bar turns the minus into a plus on a collapsed item.
      if (!(n->data.state & TVIS_EXPANDED)) d.fillRect({bx + kButton / 2, by + 2, bx + kButton / 2 + 1, by + kButton - 2}, mark);
    }
    int32_t x = indent;
    bool sel = isSelected(item);
    if (images_ && n->data.image >= 0) {
      int32_t img = sel && n->data.selectedImage >= 0 ? n->data.selectedImage : n->data.image;
      drawImage(images_, img, d, {x, rr.top + (rr.height() - imageSize(images_).cy) / 2});
      x += imageSize(images_).cx + 3;
    }
    std::string text = textOf(item);
    if (!isWindow(id)) return;
    Rect label{x, rr.top, x + d.textExtent(text).cx + 4, rr.bottom};
    // The label stops 2 pixels before the second column and is cut with an ellipsis. The inner
    // std::max keeps its width from going negative when that column starts left of the text.
    if (columns_.size() > 1) label.right = std::min(label.right, std::max(label.left, columnX(1) + ox - 2));
    // Without the focus the selection shows only under TVS_SHOWSELALWAYS, in the button colour. A
    // drop target is highlighted either way.
    bool showSel = sel && (focus_ || (st & TVS_SHOWSELALWAYS));
    bool hilite = item == dropHilite_;
    if (showSel || hilite) d.fillRect(label, sysColorBrush(focus_ || hilite ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    d.setTextColor(sysColor((showSel && focus_) || hilite ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    d.setBkMode(TRANSPARENT);
    Rect tr{label.left + 2, label.top, label.right, label.bottom};
    drawText(d, text, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (sel && focus_) drawFocusRect(d, label);
    d.setTextColor(sysColor(COLOR_WINDOWTEXT));
    for (size_t c = 1; c < columns_.size(); ++c) {
      // A row may have fewer cells than there are columns, as cells grow only when one is set.
      if (c - 1 >= n->cells.size() || n->cells[c - 1].empty()) continue;
      int32_t left = columnX(c) + ox;
      int32_t right = c + 1 == columns_.size() ? left + lastWidth : left + std::max(0, columns_[c]);
      Rect cell{left + 2, rr.top, right - 2, rr.bottom};
      drawText(d, n->cells[c - 1], cell, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
  }
}

// Uses the column edges of the rows, shifted by hoff_, so titles and cells move sideways together.
// top_ plays no part, so the header stays put when rows scroll.
void TreeControl::paintHeader(DC& d, const Rect& client) {
  const int32_t h = headerHeight();
  if (!h) return;
  d.fillRect({0, 0, client.right, h}, sysColorBrush(COLOR_BTNFACE));
  d.fillRect({0, h - 1, client.right, h}, sysColorBrush(COLOR_BTNSHADOW));
  d.setBkMode(TRANSPARENT);
  d.setTextColor(sysColor(COLOR_BTNTEXT));
  for (size_t c = 0; c < columns_.size(); ++c) {
    int32_t left = columnX(c) - hoff_;
    int32_t right = c + 1 == columns_.size() ? left + lastColumnWidth() : left + std::max(0, columns_[c]);
    if (c < titles_.size()) {
      Rect tr{left + 4, 0, right - 2, h - 1};
      drawText(d, titles_[c], tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (c + 1 < columns_.size()) d.fillRect({right - 1, 2, right, h - 3}, sysColorBrush(COLOR_BTNSHADOW));
  }
}

void TreeControl::keyDown(Event& e) {
  TvKeyDown kd;
  kd.vk = uint32_t(e.wparam);
  kd.flags = uint32_t(e.lparam >> 16);
  sendNotify(id, kd.hdr, TVN_KEYDOWN);
  if (!isWindow(id)) return;
  // Read after TVN_KEYDOWN, since the parent may have changed the tree in its handler.
  std::vector<TreeItem> rows = visibleRows();
  if (rows.empty()) return;
  auto it = std::find(rows.begin(), rows.end(), selected_);
  // -1 when nothing is selected or the selection is hidden. Up then gives max(0, -2) and Down
  // gives -1 + 1, so both go to the first row.
  int32_t row = it == rows.end() ? -1 : int32_t(it - rows.begin());
  Node* n = node(selected_);
  switch (e.wparam) {
    case VK_UP: select(rows[size_t(std::max(0, row - 1))], TVC_BYKEYBOARD); break;
    case VK_DOWN: select(rows[size_t(std::min(int32_t(rows.size()) - 1, row + 1))], TVC_BYKEYBOARD); break;
    case VK_HOME: select(rows.front(), TVC_BYKEYBOARD); break;
    case VK_END: select(rows.back(), TVC_BYKEYBOARD); break;
    // One row less than a page: with 9 rows fitting, row 20 leads to row 12.
    case VK_PRIOR: select(rows[size_t(std::max(0, row - rowsFit() + 1))], TVC_BYKEYBOARD); break;
    case VK_NEXT: select(rows[size_t(std::min(int32_t(rows.size()) - 1, row + rowsFit() - 1))], TVC_BYKEYBOARD); break;
    case VK_LEFT:
      // Left closes an open item first and goes to the parent on the next press; Right opens first
      // and then goes to the first child.
      if (n && expanded(selected_)) expand(selected_, TVE_COLLAPSE, true);
      else if (n && n->parent) select(n->parent, TVC_BYKEYBOARD);
      break;
    case VK_RIGHT:
      if (n && hasChildren(selected_) && !expanded(selected_)) expand(selected_, TVE_EXPAND, true);
      else if (n && !n->kids.empty()) select(n->kids.front(), TVC_BYKEYBOARD);
      break;
    case VK_ADD: expand(selected_, TVE_EXPAND, true); break;
    case VK_SUBTRACT: expand(selected_, TVE_COLLAPSE, true); break;
    case VK_RETURN: {
      NotifyHeader h;
      sendNotify(id, h, NM_RETURN);
      break;
    }
    default: break;
  }
}

intptr_t TreeControl::message(Event& e) {
  switch (e.code) {
    case TVM_INSERTITEM:
      if (const auto* in = reinterpret_cast<const TvInsert*>(e.lparam)) return intptr_t(insert(*in));
      return 0;
    case TVM_DELETEITEM: {
      TreeItem item = TreeItem(e.lparam);
      if (item == TVI_ROOT || item == 0) {
        std::vector<TreeItem> all = roots_;
        for (TreeItem t : all) remove(t, true);
      } else {
        if (!node(item)) return 0;
        remove(item, true);
      }
      setTop(top_);
      updateScroll();
      redraw();
      return 1;
    }
    // Sends no expand notifications, but a selection moved by the collapse is still reported by
    // select.
    case TVM_EXPAND: return expand(TreeItem(e.lparam), uint32_t(e.wparam), false) ? 1 : 0;
    case TVM_GETCOUNT: return intptr_t(nodes_.size());
    case TVM_GETINDENT: return indent_;
    case TVM_SETINDENT:
      indent_ = std::max(int32_t(e.wparam), 5);
      redraw();
      return 0;
    case TVM_GETIMAGELIST: return intptr_t(images_);
    case TVM_SETIMAGELIST: {
      ImageListId old = images_;
      images_ = ImageListId(e.lparam);
      updateScroll();
      redraw();
      return intptr_t(old);
    }
    case TVM_GETNEXTITEM: {
      TreeItem item = TreeItem(e.lparam);
      Node* n = node(item);
      std::vector<TreeItem> rows;
      // Stays on the item's own level and gives 0 at either end, while the VISIBLE cases below
      // step through rows across levels.
      auto neighbour = [&](int step) -> TreeItem {
        if (!n) return 0;
        auto& level = siblings(n->parent);
        auto it = std::find(level.begin(), level.end(), item);
        if (it == level.end()) return 0;
        if (step > 0) return it + 1 == level.end() ? 0 : *(it + 1);
        return it == level.begin() ? 0 : *(it - 1);
      };
      switch (e.wparam) {
        case TVGN_ROOT: return roots_.empty() ? 0 : intptr_t(roots_.front());
        case TVGN_NEXT: return intptr_t(neighbour(1));
        case TVGN_PREVIOUS: return intptr_t(neighbour(-1));
        case TVGN_PARENT: return n ? intptr_t(n->parent) : 0;
        case TVGN_CHILD:
          if (item == 0 || item == TVI_ROOT) return roots_.empty() ? 0 : intptr_t(roots_.front());
          return n && !n->kids.empty() ? intptr_t(n->kids.front()) : 0;
        case TVGN_CARET: return intptr_t(selected_);
        case TVGN_DROPHILITE: return intptr_t(dropHilite_);
        case TVGN_FIRSTVISIBLE:
          rows = visibleRows();
          return top_ < int32_t(rows.size()) ? intptr_t(rows[size_t(top_)]) : 0;
        case TVGN_LASTVISIBLE:
          rows = visibleRows();
          return rows.empty() ? 0 : intptr_t(rows.back());
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
          rows = visibleRows();
          auto it = std::find(rows.begin(), rows.end(), item);
          if (it == rows.end()) return 0;
          if (e.wparam == TVGN_NEXTVISIBLE) return it + 1 == rows.end() ? 0 : intptr_t(*(it + 1));
          return it == rows.begin() ? 0 : intptr_t(*(it - 1));
        }
        default: return 0;
      }
    }
    case TVM_SELECTITEM:
      if (e.wparam == TVGN_CARET) return select(TreeItem(e.lparam), TVC_UNKNOWN) ? 1 : 0;
      // Only scrolls: an item under a collapsed parent gives 0 and is not opened, unlike with
      // TVM_ENSUREVISIBLE.
      if (e.wparam == TVGN_FIRSTVISIBLE) {
        std::vector<TreeItem> rows = visibleRows();
        auto it = std::find(rows.begin(), rows.end(), TreeItem(e.lparam));
        if (it == rows.end()) return 0;
        setTop(int32_t(it - rows.begin()));
        return 1;
      }
      if (e.wparam == TVGN_DROPHILITE) {
        TreeItem t = TreeItem(e.lparam);
        // Item 0 takes the highlight away. The selection is not touched.
        if (t && !node(t)) return 0;
        if (t != dropHilite_) {
          dropHilite_ = t;
          redraw();
        }
        return 1;
      }
      return 0;
    case TVM_GETITEM: {
      auto* out = reinterpret_cast<TvItem*>(e.lparam);
      if (!out || !node(out->item)) return 0;
      fill(*out, out->item, out->mask);
      return 1;
    }
    case TVM_SETITEM: {
      const auto* in = reinterpret_cast<const TvItem*>(e.lparam);
      Node* n = in ? node(in->item) : nullptr;
      if (!n) return 0;
      if (in->mask & TVIF_TEXT) {
        n->data.text = in->text;
        n->data.textCallback = in->textCallback;
      }
      if (in->mask & TVIF_IMAGE) n->data.image = in->image;
      if (in->mask & TVIF_SELECTEDIMAGE) n->data.selectedImage = in->selectedImage;
      if (in->mask & TVIF_PARAM) n->data.param = in->param;
      if (in->mask & TVIF_CHILDREN) n->data.children = in->children;
      if (in->mask & TVIF_STATE) {
        // In single mode the selected bit is taken out of the mask, because selected_ decides
        // there and has to change through select. Bits outside the mask keep their value.
        uint32_t m = in->stateMask & ~uint32_t(multi_ ? 0 : TVIS_SELECTED);
        n->data.state = (n->data.state & ~m) | (in->state & m);
        if (multi_ && (in->stateMask & TVIS_SELECTED) && (in->state & TVIS_SELECTED)) anchor_ = in->item;
      }
      updateScroll();
      redraw();
      return 1;
    }
    case TVM_GETITEMRECT: {
      auto* out = reinterpret_cast<TvItemRect*>(e.lparam);
      if (!out) return 0;
      std::vector<TreeItem> rows = visibleRows();
      auto it = std::find(rows.begin(), rows.end(), out->item);
      if (it == rows.end()) return 0;
      int32_t row = int32_t(it - rows.begin());
      out->rect = e.wparam ? labelRect(out->item, row, nullptr) : rowRect(row);
      return 1;
    }
    case TVM_GETVISIBLECOUNT: return rowsFit();
    case TVM_HITTEST: {
      auto* ht = reinterpret_cast<TvHitTest*>(e.lparam);
      if (!ht) return 0;
      ht->item = hitTest(ht->pt, ht->flags);
      return intptr_t(ht->item);
    }
    case TVM_SORTCHILDREN: {
      TreeItem p = TreeItem(e.lparam) == TVI_ROOT ? 0 : TreeItem(e.lparam);
      if (p && !node(p)) return 0;
      auto& level = siblings(p);
      // Sorts this level alone, not the levels below it. Equal texts keep their order, and
      // callback items compare by their stored text, as the parent is not asked.
      std::stable_sort(level.begin(), level.end(),
                       [&](TreeItem a, TreeItem b) { return compareNoCase(nodes_[a].data.text, nodes_[b].data.text) < 0; });
      redraw();
      return 1;
    }
    case TVM_ENSUREVISIBLE: ensureVisible(TreeItem(e.lparam)); return 1;
    case TVM_SETITEMHEIGHT: {
      int32_t old = rowHeight();
      // 0 or less brings back the automatic height. The value returned is the height that was in
      // use, not the old setting.
      itemHeight_ = int32_t(intptr_t(e.wparam)) <= 0 ? 0 : int32_t(e.wparam);
      updateScroll();
      redraw();
      return old;
    }
    case TVM_GETITEMHEIGHT: return rowHeight();
    case TVM_SETCOLUMNS: {
      const auto* in = reinterpret_cast<const TvColumns*>(e.lparam);
      columns_ = in ? in->widths : std::vector<int32_t>{};
      titles_ = in ? in->titles : std::vector<std::string>{};
      // Titles beyond the last column are dropped. Fewer titles than columns are fine, and none at
      // all removes the header.
      if (titles_.size() > columns_.size()) titles_.resize(columns_.size());
      setTop(top_);
      updateScroll();
      redraw();
      return 1;
    }
    case TVM_GETCOLUMNX: return columnX(size_t(e.wparam));
    case TVM_GETTOTALWIDTH: return totalWidth();
    case TVM_SETHOFFSET: setHOffset(int32_t(intptr_t(e.wparam))); return hoff_;
    case TVM_GETHOFFSET: return hoff_;
    case TVM_GETHEADERRECT: {
      auto* out = reinterpret_cast<Rect*>(e.lparam);
      size_t c = size_t(e.wparam);
      if (!out || !headerHeight() || c >= columns_.size()) return 0;
      int32_t left = columnX(c) - hoff_;
      int32_t right = c + 1 == columns_.size() ? left + lastColumnWidth() : left + std::max(0, columns_[c]);
      *out = {left, 0, right, headerHeight()};
      return 1;
    }
    case TVM_SETCELLTEXT: {
      const auto* in = reinterpret_cast<const TvCell*>(e.lparam);
      Node* n = in ? node(in->item) : nullptr;
      // Column 0 is the label and is set with TVM_SETITEM. The upper bound keeps the resize below
      // to 64 cells; column 3 lands in cells[2].
      if (!n || in->column < 1 || in->column > 64) return 0;
      if (n->cells.size() < size_t(in->column)) n->cells.resize(size_t(in->column));
      n->cells[size_t(in->column - 1)] = in->text;
      redraw();
      return 1;
    }
    case TVM_GETCELLTEXT: {
      auto* out = reinterpret_cast<TvCell*>(e.lparam);
      Node* n = out ? node(out->item) : nullptr;
      if (!n || out->column < 1) return 0;
      // A cell that was not set reads as empty text and still counts as success.
      out->text = size_t(out->column) <= n->cells.size() ? n->cells[size_t(out->column - 1)] : std::string();
      return 1;
    }
    case TVM_SETMULTISELECT: multi_ = e.wparam != 0; return 1;
    case TVM_GETSELECTEDCOUNT: return multi_ ? selectedCount() : (selected_ ? 1 : 0);
    default: return 0;
  }
}

intptr_t TreeControl::handle(Event& e) {
  intptr_t result = 0;
  if (handleCommon(e, result)) {
    // The automatic row height follows the font, so every row may have moved.
    if (e.kind == Ev::SetFont) redraw();
    return result;
  }
  switch (e.kind) {
    case Ev::NcCreate: {
      const auto* spec = reinterpret_cast<const CreateSpec*>(e.lparam);
      // Noted at this early stage because Ev::Create, which follows, already calls updateScroll.
      vscroll_ = spec && (spec->style & WS_VSCROLL);
      return defWindowProc(e);
    }
    case Ev::Create: updateScroll(); return 0;
    case Ev::Size:
      setTop(top_);
      updateScroll();
      return defWindowProc(e);
    case Ev::Paint: paint(); return 0;
    // Reports the background as done, since paint fills the whole client area itself.
    case Ev::EraseBkgnd: return 1;
    case Ev::GetDlgCode: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case Ev::ButtonDown:
    case Ev::ButtonDblClk: {
      if (focus() != id) setFocus(id);
      // Taking the focus sends NM_SETFOCUS, and the parent may destroy the window in reply.
      if (!isWindow(id)) return 0;
      uint32_t flags = 0;
      TreeItem item = hitTest(pointOf(e.lparam), flags);
      // Recorded for other buttons too, although only the left one selects or drags.
      pressed_ = item;
      if (e.code != VK_LBUTTON) return 0;
      // Toggles without selecting the row. Returning here also keeps a double click on the button
      // from reaching the second toggle below.
      if (flags == TVHT_ONITEMBUTTON) {
        expand(item, TVE_TOGGLE, true);
        return 0;
      }
      if (item && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT))) {
        const uint32_t keys = uint32_t(e.wparam) & (MK_CONTROL | MK_SHIFT);
        // With three rows selected, a plain press on one keeps all three for now: a drag then
        // starts with the three, while a release without moving leaves just the pressed one.
        deferSelect_ = e.kind == Ev::ButtonDown && multi_ && !keys && isSelected(item) && selectedCount() > 1;
        if (deferSelect_) selected_ = item, anchor_ = item;
        else if (multi_) clickMulti(item, uint32_t(e.wparam));
        else select(item, TVC_BYMOUSE);
        if (!isWindow(id)) return 0;
        pressPt_ = pointOf(e.lparam);
        dragArmed_ = e.kind == Ev::ButtonDown && !(style(id) & TVS_DISABLEDRAGDROP);
        // With the capture, moves and the release arrive here even when the pointer leaves the
        // window.
        if (dragArmed_) setCapture(id);
      }
      if (e.kind == Ev::ButtonDblClk && isWindow(id)) {
        NotifyHeader h;
        // A nonzero answer from the parent suppresses the toggling.
        if (!sendNotify(id, h, NM_DBLCLK) && item && hasChildren(item)) expand(item, TVE_TOGGLE, true);
      }
      return 0;
    }
    case Ev::MouseMove: {
      if (!dragArmed_ || !(e.wparam & MK_LBUTTON)) return defWindowProc(e);
      Point p = pointOf(e.lparam);
      // After a press at 100,50 a move to 102,48 is still a click, while 103,50 starts a drag.
      if (std::abs(p.x - pressPt_.x) <= 2 && std::abs(p.y - pressPt_.y) <= 2) return 0;
      dragArmed_ = false;
      // Cleared so that the release after the drag does not reduce the selection to one row.
      deferSelect_ = false;
      if (capture() == id) releaseCapture();
      NmTreeView nm;
      nm.action = TVC_BYMOUSE;
      nm.newItem.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
      fill(nm.newItem, pressed_, TVIF_PARAM | TVIF_STATE);
      nm.pt = pressPt_;
      if (pressed_) sendNotify(id, nm.hdr, TVN_BEGINDRAG);
      return 0;
    }
    case Ev::ButtonUp: {
      if (e.code == VK_LBUTTON) {
        dragArmed_ = false;
        if (capture() == id) releaseCapture();
        if (deferSelect_) {
          deferSelect_ = false;
          // Keys of 0 take the plain-click branch. The row may have been deleted since the press,
          // hence the lookup.
          if (node(pressed_)) clickMulti(pressed_, 0);
          if (!isWindow(id)) return 0;
        }
      }
      NotifyHeader h;
      sendNotify(id, h, e.code == VK_RBUTTON ? NM_RCLICK : NM_CLICK);
      return 0;
    }
    case Ev::KeyDown: keyDown(e); return 0;
    case Ev::Char: return 0;
    case Ev::SetFocus:
    case Ev::KillFocus: {
      focus_ = e.kind == Ev::SetFocus;
      redraw();
      NotifyHeader h;
      sendNotify(id, h, focus_ ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    }
    case Ev::VScroll:
      // A nonzero lparam comes from a separate scroll bar control; only the window's own bar is
      // handled here.
      if (e.lparam) return 0;
      switch (loWord(e.wparam)) {
        case SB_LINEUP: setTop(top_ - 1); break;
        case SB_LINEDOWN: setTop(top_ + 1); break;
        case SB_PAGEUP: setTop(top_ - rowsFit()); break;
        case SB_PAGEDOWN: setTop(top_ + rowsFit()); break;
        case SB_TOP: setTop(0); break;
        case SB_BOTTOM: setTop(int32_t(visibleRows().size())); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: setTop(int16_t(hiWord(e.wparam))); break;
        default: break;
      }
      return 0;
    case Ev::Destroy: {
      // Sends TVN_DELETEITEM for the items still there, so the parent can release what it ties to
      // their param. The list is copied because remove shrinks roots_.
      std::vector<TreeItem> all = roots_;
      for (TreeItem t : all) remove(t, true);
      return defWindowProc(e);
    }
    case Ev::Control: return message(e);
    default: return defWindowProc(e);
  }
}

}  // namespace

intptr_t treeViewProc(Event& e) { return systemProc<TreeControl>(e); }

}  // namespace plat::ctl
