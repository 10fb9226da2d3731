// The "ComboBox" class, drawn by plat: a selection field (an "Edit" child for
// CBS_DROPDOWN) with a drop-down button, and a "ComboLBox" pop-up holding
// the entries. The control is as high as its field; the height it was made
// with, less the field, is the height of the dropped list.
#include "listbox.h"

#include <algorithm>

namespace plat::ctl {

// The entries and the current selection live in the list window, not here: list messages are
// passed on to it, and the field shows what it reports. User actions in the list come back through
// comboListChose and comboListHighlighted. Notifications go to the parent, whose handler may
// destroy the box, so code that continues after one has to check that the window still exists.
class ComboBoxControl : public Control {
 public:
  using Control::Control;
  intptr_t handle(Event& e) override;
  bool ownText(std::string& out) const override;
  void textChanged() override;
  void resized() override { layout(); }

  void chose(bool ok);
  void highlighted(int32_t index);
  bool dropped() const { return dropped_; }
  // Returns true when the key was used up, and false when the caller should give it its default
  // treatment.
  bool takeKey(Event& e);

 private:
  // The low two bits of the style hold the kind as a number, so they must be compared as a whole
  // and not tested as flags.
  uint32_t kind() const { return style(id) & 3; }
  bool editable() const { return kind() == CBS_SIMPLE || kind() == CBS_DROPDOWN; }
  bool ownerDraw() const { return style(id) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE); }
  // Looked up afresh on each use, because the list window can disappear while the box lives on.
  // Callers check for null.
  ListBoxControl* list() const { return controlAs<ListBoxControl>(list_); }
  // Gives -1 both when nothing is selected and when there is no list.
  int32_t selection() const {
    ListBoxControl* l = list();
    return l ? l->current() : -1;
  }
  Rect fieldRect() const;
  Rect buttonRect() const;
  void layout();
  void create(const CreateSpec* spec);
  void makeList();
  void ensureList();
  void redraw() {
    invalidate(id, static_cast<const Rect*>(nullptr), false);
    update(id);
  }
  void showSelection();
  void drop();
  void closeUp();
  void paint();
  intptr_t message(Event& e);
  void editNotified(uint32_t code);

  // Stays 0 in a box without a text field; much of the code tests this, not the style, to tell the
  // two sorts of box apart.
  WindowId edit_ = 0;
  // May name a window that is already gone; ensureList finds that out and makes a new list.
  WindowId list_ = 0;
  int32_t itemHeight_ = 0;
  int32_t fieldHeight_ = 0;   // the item height of the selection field
  int32_t listHeight_ = 0;    // the dropped list's height
  // A minimum asked for by CB_SETDROPPEDWIDTH. The list opens at this width or the box's own,
  // whichever is larger, so 0 means as wide as the box.
  int32_t droppedWidth_ = 0;
  bool dropped_ = false;
  // True while the focus is in the box as a whole, its edit child and list included, so that moves
  // among them send the parent no focus notifications.
  bool focus_ = false;
  bool extendedUi_ = false;
  // The selection when the list opened, put back if the user cancels.
  int32_t selAtDrop_ = -1;
};

namespace {

constexpr int32_t kBorder = 2;
constexpr uint32_t kEditId = 1001;

}  // namespace

// With a client area of 100 by 24 and a scroll bar width of 17, the button spans 81 to 98 across
// and 2 to 22 down. The field then spans 2 to 81.
Rect ComboBoxControl::buttonRect() const {
  Rect c = clientRect(id);
  int32_t w = sysMetric(SM_CXVSCROLL);
  return {c.right - kBorder - w, c.top + kBorder, c.right - kBorder, c.bottom - kBorder};
}

Rect ComboBoxControl::fieldRect() const {
  Rect c = clientRect(id);
  return {c.left + kBorder, c.top + kBorder, buttonRect().left, c.bottom - kBorder};
}

void ComboBoxControl::layout() {
  if (edit_) {
    Rect f = fieldRect();
    move(edit_, {f.left + 1, f.top + 1, f.right - 1, f.bottom - 1}, true);
  }
}

// The drop-down list is a pop-up owned by the box's top-level window; a
// box moved out of that window (a dialog's control placed into a toolbar)
// keeps its list only until that window goes, so the list is made again
// for the box's new top-level window when it is found gone.
void ComboBoxControl::makeList() {
  // The combo box styles have other bit values than the list box ones, so they are translated one
  // by one.
  const uint32_t st = style(id);
  CreateSpec ls;
  ls.cls = "ComboLBox";
  ls.style = WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
  if (st & CBS_OWNERDRAWFIXED) ls.style |= LBS_OWNERDRAWFIXED;
  if (st & CBS_OWNERDRAWVARIABLE) ls.style |= LBS_OWNERDRAWVARIABLE;
  if (st & CBS_HASSTRINGS) ls.style |= LBS_HASSTRINGS;
  if (st & CBS_SORT) ls.style |= LBS_SORT;
  if (st & CBS_DISABLENOSCROLL) ls.style |= LBS_DISABLENOSCROLL;
  ls.exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  ls.parent = id;
  ls.rect = {0, 0, clientRect(id).width(), listHeight_};
  // Hands the list the id of its box, the same id the comboList functions take.
  ls.param = reinterpret_cast<void*>(uintptr_t(id));
  list_ = plat::create(ls);
  if (ListBoxControl* l = list()) {
    l->font = currentFont();
    l->setItemHeight(itemHeight_);
  }
}

void ComboBoxControl::ensureList() {
  // A stale id is cleared first, so that the test below makes a new list. The check on the box
  // itself avoids making one for a window that is gone.
  if (list_ && !isWindow(list_)) list_ = 0;
  if (!list_ && isWindow(id)) makeList();
}

// The order matters: heights are measured first because makeList uses them, then the box shrinks
// to its field, and the edit child comes last because its place is taken from the shrunken client
// area.
void ComboBoxControl::create(const CreateSpec* spec) {
  uint32_t st = style(id);
  int32_t asked = spec ? spec->rect.height() : 0;
  int32_t fontHeight = currentFont().metrics().height;
  fieldHeight_ = fontHeight + 2;
  int32_t itemHeight = fontHeight;
  if (st & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
    // The selection field's height is asked for first, then the list's.
    MeasureItemStruct mis;
    mis.ctlType = ODT_COMBOBOX;
    mis.ctlId = controlId(id);
    // Item -1 stands for the selection field, as in CB_SETITEMHEIGHT and CB_GETITEMHEIGHT.
    mis.itemId = -1;
    mis.itemWidth = uint32_t(clientRect(id).width());
    mis.itemHeight = uint32_t(fieldHeight_);
    send(parentOf(id), Ev::MeasureItem, mis.ctlId, mis.ctlId, reinterpret_cast<intptr_t>(&mis));
    // The parent may have written anything here. The comparison is unsigned, so a negative height
    // counts as huge and becomes 255, while 0 becomes 1.
    fieldHeight_ = int32_t(std::clamp<uint32_t>(mis.itemHeight, 1, 255));
    if (st & CBS_OWNERDRAWFIXED) {
      mis.itemId = 0;
      mis.itemHeight = uint32_t(itemHeight);
      send(parentOf(id), Ev::MeasureItem, mis.ctlId, mis.ctlId, reinterpret_cast<intptr_t>(&mis));
      itemHeight = int32_t(std::clamp<uint32_t>(mis.itemHeight, 1, 255));
    }
  }
  int32_t height = fieldHeight_ + 2 * kBorder + 2;
  // With a font height of 16 and an asked height of 200, the field is 18, the box 18 + 4 + 2 = 24
  // and the list 176. If the asked height leaves too little, the list still gets room for one
  // entry.
  listHeight_ = std::max(asked - height, itemHeight + 2);
  itemHeight_ = itemHeight;
  makeList();
  Rect r = windowRect(id);
  Point o = parent(id) ? fromScreen(parent(id), {r.left, r.top}) : Point{r.left, r.top};
  setPos(id, 0, {o.x, o.y, o.x + r.width(), o.y + height}, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  if (editable()) {
    CreateSpec es;
    es.cls = "Edit";
    es.style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    es.parent = id;
    es.id = kEditId;
    es.text = spec ? spec->text : std::string();
    Rect f = fieldRect();
    es.rect = {f.left + 1, f.top + 1, f.right - 1, f.bottom - 1};
    edit_ = plat::create(es);
    send(edit_, Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&currentFont()), 0);
  }
}

// A box without an edit child has no text of its own: it reports the selected entry, or an empty
// string when nothing is selected.
bool ComboBoxControl::ownText(std::string& out) const {
  if (edit_) {
    out = text(edit_);
    return true;
  }
  ListBoxControl* l = list();
  const ListItem* it = l ? l->item(l->current()) : nullptr;
  out = it ? it->text : std::string();
  return true;
}

void ComboBoxControl::textChanged() {
  win::WindowRecord* r = win::find(id);
  if (!r) return;
  if (edit_) {
    setText(edit_, r->text);
    return;
  }
  if (ListBoxControl* l = list()) {
    // Setting the text of a box without an edit child selects the entry that matches it exactly.
    // The search starts at -1, before the first entry; without a match the selection stays as it
    // was.
    int32_t found = int32_t(send(list_, Ev::Control, LB_FINDSTRINGEXACT, uintptr_t(-1), intptr_t(r->text.c_str())));
    if (found >= 0) l->select(found);
  }
  redraw();
}

void ComboBoxControl::showSelection() {
  if (edit_) {
    ListBoxControl* l = list();
    const ListItem* it = l ? l->item(l->current()) : nullptr;
    // With nothing selected the edit text is left alone, so callers that want it blank must clear
    // it themselves.
    if (it) {
      setText(edit_, it->text);
      send(edit_, Ev::Control, EM_SETSEL, 0, -1);
    }
  }
  redraw();
}

void ComboBoxControl::drop() {
  ensureList();
  if (dropped_ || !list_) return;
  WindowId self = id;
  // The parent hears of the drop before the list is measured and shown, so it can fill the list in
  // its handler. It can also destroy either window there, which is why both are checked next.
  notifyParent(self, CBN_DROPDOWN);
  if (!isWindow(self) || !isWindow(list_)) return;
  Rect r = windowRect(id);
  int32_t width = std::max(r.width(), droppedWidth_);
  ListBoxControl* l = list();
  int32_t needed = l ? l->count() * l->itemHeight() + 2 : listHeight_;
  // The list shrinks to its entries but does not exceed listHeight_. With entries 16 high and a
  // limit of 176, three entries give 50, twenty give 176, and an empty list still gets 18.
  int32_t height = std::max(l ? l->itemHeight() + 2 : 2, std::min(listHeight_, needed));
  setPos(list_, kZTopMost, {r.left, r.bottom, r.left + width, r.bottom + height}, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // Read after the notification, since the parent may have changed the selection in its handler.
  selAtDrop_ = selection();
  if (l) l->ensureVisible(selAtDrop_);
  dropped_ = true;
  // With the mouse captured, the list also receives clicks outside itself.
  setCapture(list_);
  redraw();
}

void ComboBoxControl::closeUp() {
  if (!dropped_) return;
  // Cleared before the capture is released and the list hidden, so that a call coming back in from
  // either step returns at once and the parent is told just once.
  dropped_ = false;
  if (capture() == list_) releaseCapture();
  show(list_, SW_HIDE);
  redraw();
  notifyParent(id, CBN_CLOSEUP);
}

// Ends a drop, accepting the choice or cancelling it. The parent receives CBN_SELENDOK or
// CBN_SELENDCANCEL first and CBN_CLOSEUP after it. With the list closed this does nothing.
void ComboBoxControl::chose(bool ok) {
  if (!dropped_) return;
  WindowId self = id;
  if (!ok) {
    // The highlight moved the real selection while the list was open, so cancelling has to set the
    // old one back and show it in the field again.
    if (ListBoxControl* l = list()) l->select(selAtDrop_);
    showSelection();
  }
  notifyParent(self, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  if (isWindow(self)) closeUp();
}

// The index is not needed: the list must have moved its selection before this is called, and
// showSelection reads it from there.
void ComboBoxControl::highlighted(int32_t) {
  showSelection();
  notifyParent(id, CBN_SELCHANGE);
}

bool ComboBoxControl::takeKey(Event& e) {
  uint32_t vk = uint32_t(e.wparam);
  // Bit 29 of a key message's lparam is set while Alt is held down.
  bool alt = e.lparam & (intptr_t(1) << 29);
  if (vk == VK_F4 || ((vk == VK_DOWN || vk == VK_UP) && alt)) {
    if (dropped_) chose(true);
    else drop();
    return true;
  }
  // With the list closed, Return and Escape are not used up, so they remain free for default
  // handling.
  if (dropped_ && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    chose(vk == VK_RETURN);
    return true;
  }
  // Home and End move the caret when there is an edit child, so they move the selection only in a
  // box without one.
  if (vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || ((vk == VK_HOME || vk == VK_END) && !edit_)) {
    ListBoxControl* l = list();
    if (!l || l->count() == 0) return true;
    int32_t at = selection();
    int32_t to = vk == VK_UP ? at - 1 : vk == VK_DOWN ? (at < 0 ? 0 : at + 1) : vk == VK_HOME ? 0 : vk == VK_END ? l->count() - 1
                                                                                                                        : at;
    if (vk == VK_PRIOR) to = at - 5;
    if (vk == VK_NEXT) to = at + 5;
    // Page keys move by five entries, and the range is enforced here: in a list of six, Page Down
    // from 2 aims at 7 and lands on 5. With nothing selected, Up aims at -2 and lands on 0.
    to = std::clamp(to, 0, l->count() - 1);
    // At either end of the list the key is used up, but the parent is not told of a change that
    // did not happen.
    if (to != at) {
      l->select(to);
      showSelection();
      notifyParent(id, CBN_SELCHANGE);
    }
    return true;
  }
  return false;
}

// These four functions take window ids, so other controls can reach the box without knowing its
// class, which is private to this source. An id that is not a combo box is ignored or answers
// false.
bool comboTakesKey(WindowId combo, Event& e) {
  auto* c = controlAs<ComboBoxControl>(combo);
  return c && c->takeKey(e);
}

bool comboDropped(WindowId combo) {
  auto* c = controlAs<ComboBoxControl>(combo);
  return c && c->dropped();
}

void comboListChose(WindowId combo, bool ok) {
  if (auto* c = controlAs<ComboBoxControl>(combo)) c->chose(ok);
}

void comboListHighlighted(WindowId combo, int32_t index) {
  if (auto* c = controlAs<ComboBoxControl>(combo)) c->highlighted(index);
}

void ComboBoxControl::paint() {
  auto dc = beginPaint();
  if (!dc) return;
  DC& d = *dc;
  Rect client = clientRect(id);
  // The parent is asked for the colours and may destroy the box while answering, hence the check.
  // The text colour is read from the context only afterwards, so that a colour set by the parent
  // takes effect.
  Brush background = askColors(id, d, editable() ? CTLCOLOR_EDIT : CTLCOLOR_LISTBOX);
  if (!isWindow(id)) return;
  Color text = d.textColor();
  drawSunkenField(d, client);
  Rect field = fieldRect();
  d.fillRect(field, background);
  bool enabled = isEnabled(id);
  // An edit child paints its own text, so the entry is drawn here only in a box without one.
  if (!edit_) {
    int32_t sel = selection();
    Rect item{field.left + 1, field.top + 1, field.right - 1, field.bottom - 1};
    if (ownerDraw()) {
      ListBoxControl* l = list();
      DrawItemStruct dis;
      dis.ctlType = ODT_COMBOBOX;
      dis.ctlId = controlId(id);
      dis.itemId = sel;
      dis.itemAction = ODA_DRAWENTIRE;
      // ODS_COMBOBOXEDIT tells the parent that it is drawing the field and not an entry in the
      // list. The field looks selected only while the list is closed, as the open list shows the
      // highlight itself.
      dis.itemState = ODS_COMBOBOXEDIT | (focus_ && !dropped_ ? ODS_SELECTED | ODS_FOCUS : 0) |
                      (enabled ? 0 : ODS_DISABLED);
      dis.item = id;
      dis.dc = &d;
      dis.rect = item;
      const ListItem* it = l ? l->item(sel) : nullptr;
      dis.itemData = it ? it->data : 0;
      sendDrawItem(parentOf(id), dis);
      if (!isWindow(id)) return;
    } else {
      bool highlight = focus_ && !dropped_;
      if (highlight) d.fillRect(item, sysColorBrush(COLOR_HIGHLIGHT));
      d.setTextColor(!enabled ? sysColor(COLOR_GRAYTEXT) : highlight ? sysColor(COLOR_HIGHLIGHTTEXT) : text);
      d.setBkMode(TRANSPARENT);
      ListBoxControl* l = list();
      const ListItem* it = l ? l->item(sel) : nullptr;
      Rect tr{item.left + 1, item.top, item.right - 1, item.bottom};
      if (it) drawText(d, it->text, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      if (highlight) drawFocusRect(d, item);
    }
  }
  Rect b = buttonRect();
  drawButtonFace(d, b, dropped_, false);
  int32_t cx = b.left + b.width() / 2 + (dropped_ ? 1 : 0), cy = b.top + b.height() / 2 + (dropped_ ? 1 : 0);
  Brush arrow = sysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  // Four rows, 7, 5, 3 and 1 pixels wide, form the downward arrow. While the list is open the
  // centre is shifted by one pixel to match the pressed button.
  for (int i = 0; i < 4; ++i) d.fillRect({cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i}, arrow);
}

void ComboBoxControl::editNotified(uint32_t code) {
  WindowId f = focus();
  switch (code) {
    case EN_SETFOCUS:
      if (!focus_) {
        focus_ = true;
        notifyParent(id, CBN_SETFOCUS);
      }
      break;
    case EN_KILLFOCUS:
      // Focus that went to the box, one of its children or the list has not left the control.
      // Otherwise an open list is cancelled before the parent hears of the loss.
      if (f != id && !isChild(id, f) && f != list_) {
        focus_ = false;
        if (dropped_) chose(false);
        notifyParent(id, CBN_KILLFOCUS);
      }
      break;
    case EN_UPDATE: notifyParent(id, CBN_EDITUPDATE); break;
    case EN_CHANGE: notifyParent(id, CBN_EDITCHANGE); break;
    default: break;
  }
}

intptr_t ComboBoxControl::message(Event& e) {
  ensureList();
  // The paired messages take their parameters in the same form, so most requests are passed on
  // with only the code exchanged.
  auto toList = [&](uint32_t lb) { return send(list_, Ev::Control, lb, e.wparam, e.lparam); };
  switch (e.code) {
    case CB_ADDSTRING: return toList(LB_ADDSTRING);
    case CB_INSERTSTRING: return toList(LB_INSERTSTRING);
    case CB_DELETESTRING: {
      intptr_t r = toList(LB_DELETESTRING);
      // The deleted entry may have been the one shown in the field.
      redraw();
      return r;
    }
    case CB_GETCOUNT: return toList(LB_GETCOUNT);
    case CB_GETCURSEL: return selection() < 0 ? CB_ERR : selection();
    case CB_GETLBTEXT: return toList(LB_GETTEXT);
    case CB_GETLBTEXTLEN: return toList(LB_GETTEXTLEN);
    case CB_RESETCONTENT:
      toList(LB_RESETCONTENT);
      if (edit_) setText(edit_, "");
      redraw();
      return CB_OKAY;
    case CB_FINDSTRING: return toList(LB_FINDSTRING);
    case CB_FINDSTRINGEXACT: return toList(LB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      intptr_t found = send(list_, Ev::Control, LB_FINDSTRING, e.wparam, e.lparam);
      if (found >= 0) {
        if (ListBoxControl* l = list()) l->select(int32_t(found));
        showSelection();
      }
      return found;
    }
    case CB_SETCURSEL: {
      ListBoxControl* l = list();
      if (!l) return CB_ERR;
      // An index of -1 arrives as a huge unsigned number and is cast back. It clears the selection
      // like any index out of range, and the answer is CB_ERR then too.
      int32_t i = int32_t(intptr_t(e.wparam));
      bool valid = i >= 0 && i < l->count();
      l->select(valid ? i : -1);
      if (edit_ && !valid) setText(edit_, "");
      showSelection();
      return valid ? i : CB_ERR;
    }
    case CB_GETITEMDATA: return toList(LB_GETITEMDATA);
    case CB_SETITEMDATA: return toList(LB_SETITEMDATA);
    case CB_SETITEMHEIGHT:
      // Index -1 means the selection field, and changing its height resizes the whole box: 20
      // gives 20 + 4 + 2 = 26. Other indexes concern the entries and go to the list.
      if (int32_t(intptr_t(e.wparam)) == -1) {
        fieldHeight_ = std::clamp(int32_t(loWord(uintptr_t(e.lparam))), 1, 255);
        Rect r = windowRect(id);
        setPos(id, 0, {0, 0, r.width(), fieldHeight_ + 2 * kBorder + 2}, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        layout();
        redraw();
        return CB_OKAY;
      }
      return toList(LB_SETITEMHEIGHT);
    case CB_GETITEMHEIGHT:
      if (int32_t(intptr_t(e.wparam)) == -1) return fieldHeight_;
      return toList(LB_GETITEMHEIGHT);
    case CB_SHOWDROPDOWN:
      if (e.wparam) drop();
      else closeUp();
      return 1;
    case CB_GETDROPPEDSTATE: return dropped_ ? 1 : 0;
    case CB_GETDROPPEDCONTROLRECT: {
      Rect r = windowRect(id);
      if (auto* out = reinterpret_cast<Rect*>(e.lparam))
        *out = {r.left, r.top, r.left + std::max(r.width(), droppedWidth_), r.bottom + listHeight_};
      return 1;
    }
    case CB_SETEXTENDEDUI: extendedUi_ = e.wparam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return extendedUi_ ? 1 : 0;
    case CB_GETTOPINDEX: return toList(LB_GETTOPINDEX);
    case CB_SETTOPINDEX: return toList(LB_SETTOPINDEX);
    case CB_SETDROPPEDWIDTH:
      droppedWidth_ = int32_t(intptr_t(e.wparam));
      return droppedWidth_;
    case CB_GETDROPPEDWIDTH: return std::max(droppedWidth_, windowRect(id).width());
    case CB_INITSTORAGE: return toList(LB_INITSTORAGE);
    case CB_LIMITTEXT:
      if (!edit_) return CB_ERR;
      send(edit_, Ev::Control, EM_LIMITTEXT, e.wparam, 0);
      return 1;
    case CB_GETEDITSEL: return edit_ ? send(edit_, Ev::Control, EM_GETSEL, e.wparam, e.lparam) : CB_ERR;
    case CB_SETEDITSEL:
      if (!edit_) return CB_ERR;
      // Both ends come packed in lparam, start low and end high. The casts through int16_t keep
      // the sign, so 0xFFFF arrives as -1, which as an end means the end of the text.
      send(edit_, Ev::Control, EM_SETSEL, uintptr_t(int16_t(loWord(uintptr_t(e.lparam)))),
           int16_t(hiWord(uintptr_t(e.lparam))));
      return 1;
    default: return CB_ERR;
  }
}

intptr_t ComboBoxControl::handle(Event& e) {
  intptr_t result = 0;
  // By the time this returns true for SetFont, the shared code has taken the new font, so
  // currentFont can be passed on to the list.
  if (handleCommon(e, result)) {
    if (e.kind == Ev::SetFont) {
      if (edit_) send(edit_, Ev::SetFont, 0, e.wparam, e.lparam);
      if (ListBoxControl* l = list()) l->font = currentFont();
    }
    return result;
  }
  switch (e.kind) {
    case Ev::NcCreate:
      // WS_VSCROLL and WS_HSCROLL ask for the list's scroll bar; the box
      // itself shows none, so its client area is the whole window.
      if (win::WindowRecord* r = win::find(id); r && (r->style & (WS_VSCROLL | WS_HSCROLL))) {
        r->style &= ~(WS_VSCROLL | WS_HSCROLL);
        win::applyGeometry(*r, r->rect, false, false, false);
      }
      return defWindowProc(e);
    case Ev::Create:
      create(reinterpret_cast<const CreateSpec*>(e.lparam));
      return 0;
    case Ev::Destroy:
      // The list is a pop-up and not a child, so it would outlive the box if it were not destroyed
      // here.
      if (list_) destroy(list_);
      list_ = 0;
      return defWindowProc(e);
    case Ev::Paint: paint(); return 0;
    case Ev::EraseBkgnd: return 1;
    // While the list is open the box claims every key, so that Return and Escape reach takeKey and
    // do not work the dialog's buttons.
    case Ev::GetDlgCode: return DLGC_WANTARROWS | DLGC_WANTCHARS | (dropped_ ? DLGC_WANTALLKEYS : 0);
    case Ev::ButtonDown:
    case Ev::ButtonDblClk: {
      if (e.code != VK_LBUTTON) return 0;
      Point p = pointOf(e.lparam);
      // Moving the focus runs handlers that may destroy the box, so its existence is checked
      // before going on.
      if (!edit_ && focus() != id) setFocus(id);
      if (!isWindow(id)) return 0;
      // Without an edit child the whole field acts as the button. A press while the list is open
      // counts as cancelling.
      if (buttonRect().contains(p) || (!edit_ && fieldRect().contains(p))) {
        if (dropped_) chose(false);
        else drop();
      }
      return 0;
    }
    case Ev::KeyDown:
      if (!takeKey(e)) return defWindowProc(e);
      return 0;
    case Ev::Char: {
      if (edit_ || uint8_t(e.wparam) < 0x20) return 0;
      ListBoxControl* l = list();
      if (!l) return 0;
      // The search starts after the current selection, so typing the same letter again moves on to
      // the next entry beginning with it. When the only match is the current entry, nothing
      // changes and the parent is not told.
      intptr_t found = send(list_, Ev::Control, LB_FINDSTRING, uintptr_t(selection()),
                            intptr_t(std::string(1, char(e.wparam)).c_str()));
      if (found >= 0 && found != selection()) {
        l->select(int32_t(found));
        showSelection();
        notifyParent(id, CBN_SELCHANGE);
      }
      return 0;
    }
    case Ev::SetFocus:
      if (edit_) {
        // The edit child takes the focus in the box's place; its EN_SETFOCUS then leads to
        // editNotified, which sets focus_ and tells the parent.
        setFocus(edit_);
        return 0;
      }
      if (!focus_) {
        focus_ = true;
        redraw();
        notifyParent(id, CBN_SETFOCUS);
      }
      return 0;
    case Ev::KillFocus: {
      WindowId f = focus();
      if (edit_ && (f == edit_ || f == list_)) return 0;
      if (f == list_) return 0;
      if (focus_) {
        focus_ = false;
        if (dropped_) chose(false);
        redraw();
        notifyParent(id, CBN_KILLFOCUS);
      }
      return 0;
    }
    case Ev::Command:
      // The sender's id comes in lparam. The second test keeps a command with lparam 0 from
      // matching a box that has no edit child.
      if (e.lparam == intptr_t(edit_) && edit_) editNotified(hiWord(e.wparam));
      return 0;
    case Ev::Enable:
      if (edit_) enable(edit_, e.wparam != 0);
      redraw();
      return 0;
    case Ev::Control: return message(e);
    default: return defWindowProc(e);
  }
}

intptr_t comboBoxProc(Event& e) { return systemProc<ComboBoxControl>(e); }

}  // namespace plat::ctl
