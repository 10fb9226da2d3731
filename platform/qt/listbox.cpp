// The "ListBox" class and a combo box's drop-down list ("ComboLBox"),
// drawn by plat: entries with their data, single, multiple and extended
// selection, sorting, owner drawing with fixed or variable heights, the
// window's own scroll bar, and the LB_ messages.
#include "listbox.h"

#include <algorithm>
#include <cstring>

namespace plat::ctl {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && compareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

uint32_t ListBoxControl::listStyle() const { return style(id); }
bool ListBoxControl::ownerDraw() const { return listStyle() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE); }
bool ListBoxControl::hasStrings() const { return !ownerDraw() || (listStyle() & LBS_HASSTRINGS); }

int32_t ListBoxControl::itemHeight(int32_t i) const {
  if ((listStyle() & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < count() && items_[size_t(i)].height > 0)
    return items_[size_t(i)].height;
  if (height_ > 0) return height_;
  return std::max(1, currentFont().metrics().height);
}

void ListBoxControl::setItemHeight(int32_t h) {
  height_ = std::clamp(h, 1, 255);
  updateScroll();
  redraw();
}

int32_t ListBoxControl::visibleCount() const {
  int32_t h = clientRect(id).height(), n = 0;
  for (int32_t i = top_; i < count() && h > 0; ++i, ++n) h -= itemHeight(i);
  if (count() == 0) return std::max(1, clientRect(id).height() / itemHeight());
  return std::max(1, n - (h < 0 ? 1 : 0));
}

Rect ListBoxControl::itemRect(int32_t index) const {
  int32_t width = clientRect(id).width();
  int32_t y = 0;
  if (index >= top_) {
    for (int32_t i = top_; i < index; ++i) y += itemHeight(i);
  } else {
    for (int32_t i = index; i < top_; ++i) y -= itemHeight(i);
  }
  return {0, y, width, y + itemHeight(index)};
}

int32_t ListBoxControl::itemAt(Point p) const {
  if (p.x < 0 || p.x >= clientRect(id).width() || p.y < 0) return -1;
  int32_t y = 0;
  for (int32_t i = top_; i < count(); ++i) {
    y += itemHeight(i);
    if (p.y < y) return i;
  }
  return -1;
}

void ListBoxControl::redraw() {
  win::WindowRecord* r = win::find(id);
  if (!r || !r->redraw || (listStyle() & LBS_NOREDRAW)) return;
  invalidate(id, static_cast<const Rect*>(nullptr), true);
}

void ListBoxControl::updateScroll() {
  if (!vscroll_) return;
  ScrollInfo si;
  si.mask = SIF_RANGE | SIF_PAGE | SIF_POS | ((listStyle() & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
  si.min = 0;
  si.max = count() - 1;
  si.page = uint32_t(visibleCount());
  si.pos = top_;
  setScroll(id, SB_VERT, si, true);
}

void ListBoxControl::setTop(int32_t top) {
  if (!moveTopRow(top_, top, count(), visibleCount())) return;
  updateScroll();
  redraw();
}

void ListBoxControl::ensureVisible(int32_t index) {
  if (index < 0 || index >= count()) return;
  if (index < top_) setTop(index);
  else if (index >= top_ + visibleCount()) setTop(index - visibleCount() + 1);
}

void ListBoxControl::notify(uint32_t code) {
  if (combo) return;
  bool always = code == LBN_SETFOCUS || code == LBN_KILLFOCUS;
  if (always || (listStyle() & LBS_NOTIFY)) notifyParent(id, code);
}

void ListBoxControl::select(int32_t index) {
  if (index < -1 || index >= count()) index = -1;
  if (multiple()) {
    for (auto& it : items_) it.selected = false;
    if (index >= 0) items_[size_t(index)].selected = true;
    caret_ = anchor_ = index;
  } else {
    cur_ = caret_ = index;
  }
  ensureVisible(index);
  redraw();
}

void ListBoxControl::userSelect(int32_t index, bool notifyChange) {
  if (index < 0 || index >= count()) return;
  if (!multiple()) {
    bool changed = index != cur_;
    cur_ = caret_ = index;
    ensureVisible(index);
    if (!changed) return;
    redraw();
    if (combo) comboListHighlighted(combo, index);
    else if (notifyChange) notify(LBN_SELCHANGE);
    return;
  }
  caret_ = index;
  ensureVisible(index);
  redraw();
}

WindowId ListBoxControl::drawOwner() const { return combo ? parentOf(combo) : parentOf(id); }

void ListBoxControl::measure(int32_t index) {
  if (!(listStyle() & LBS_OWNERDRAWVARIABLE) || index < 0 || index >= count()) return;
  MeasureItemStruct mis;
  mis.ctlType = combo ? ODT_COMBOBOX : ODT_LISTBOX;
  mis.ctlId = controlId(combo ? combo : id);
  mis.itemId = index;
  mis.itemWidth = uint32_t(clientRect(id).width());
  mis.itemHeight = uint32_t(itemHeight());
  mis.itemData = items_[size_t(index)].data;
  send(drawOwner(), Ev::MeasureItem, mis.ctlId, mis.ctlId, reinterpret_cast<intptr_t>(&mis));
  if (index < count()) items_[size_t(index)].height = int32_t(std::clamp<uint32_t>(mis.itemHeight, 1, 255));
}

int32_t ListBoxControl::insert(int32_t index, std::string text, uintptr_t data) {
  if (items_.size() >= kMaxListItems) return int32_t(LB_ERRSPACE);
  if (text.size() > kMaxListText) text.resize(kMaxListText);
  ListItem it;
  it.text = std::move(text);
  it.data = data;
  if (index < 0 || index > count()) index = count();
  items_.insert(items_.begin() + index, std::move(it));
  if (!multiple() && cur_ >= index) ++cur_;
  if (caret_ >= index && caret_ >= 0 && multiple()) ++caret_;
  measure(index);
  updateScroll();
  redraw();
  return index;
}

int32_t ListBoxControl::findString(int32_t start, std::string_view text, bool exact) const {
  int32_t n = count();
  if (n == 0) return int32_t(LB_ERR);
  int32_t from = start < -1 || start >= n ? -1 : start;
  for (int32_t k = 1; k <= n; ++k) {
    int32_t i = (from + k) % n;
    const ListItem& it = items_[size_t(i)];
    if (!hasStrings()) {
      if (it.data == reinterpret_cast<uintptr_t>(text.data())) return i;
      continue;
    }
    if (exact ? compareNoCase(it.text, text) == 0 : startsWithNoCase(it.text, text)) return i;
  }
  return int32_t(LB_ERR);
}

void ListBoxControl::paint() {
  auto dc = beginPaint();
  if (!dc) return;
  DC& d = *dc;
  Rect client = clientRect(id);
  Brush background = askColors(combo ? combo : id, d, CTLCOLOR_LISTBOX);
  if (!isWindow(id)) return;
  Color text = d.textColor();
  d.fillRect(client, background);
  bool enabled = isEnabled(combo ? combo : id);
  if (ownerDraw() && count() == 0) {
    DrawItemStruct dis;
    dis.ctlType = combo ? ODT_COMBOBOX : ODT_LISTBOX;
    dis.ctlId = controlId(combo ? combo : id);
    dis.itemId = -1;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (focus_ ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    dis.item = combo ? combo : id;
    dis.dc = &d;
    dis.rect = {0, 0, client.width(), itemHeight()};
    sendDrawItem(drawOwner(), dis);
    return;
  }
  int32_t y = 0;
  for (int32_t i = top_; i < count() && y < client.height(); ++i) {
    Rect ir{0, y, client.width(), y + itemHeight(i)};
    y = ir.bottom;
    const ListItem& it = items_[size_t(i)];
    bool selected = multiple() ? it.selected : i == cur_;
    bool focused = focus_ && i == caret_;
    if (ownerDraw()) {
      DrawItemStruct dis;
      dis.ctlType = combo ? ODT_COMBOBOX : ODT_LISTBOX;
      dis.ctlId = controlId(combo ? combo : id);
      dis.itemId = i;
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = (selected ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
      dis.item = combo ? combo : id;
      dis.dc = &d;
      dis.rect = ir;
      dis.itemData = it.data;
      sendDrawItem(drawOwner(), dis);
      if (!isWindow(id)) return;
      continue;
    }
    if (selected) d.fillRect(ir, sysColorBrush(COLOR_HIGHLIGHT));
    d.setTextColor(!enabled ? sysColor(COLOR_GRAYTEXT) : selected ? sysColor(COLOR_HIGHLIGHTTEXT) : text);
    d.setBkMode(TRANSPARENT);
    Rect tr{ir.left + 2, ir.top, ir.right - 2, ir.bottom};
    drawText(d, it.text, tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
    if (focused) drawFocusRect(d, ir);
  }
}

void ListBoxControl::mouseDown(Event& e) {
  Point p = pointOf(e.lparam);
  if (combo) {
    if (!clientRect(id).contains(p)) {
      comboListChose(combo, false);
      return;
    }
    tracking_ = true;
    userSelect(itemAt(p), true);
    return;
  }
  if (focus() != id) setFocus(id);
  if (!isWindow(id)) return;
  int32_t index = itemAt(p);
  tracking_ = true;
  setCapture(id);
  if (index < 0) return;
  uint32_t st = listStyle();
  if (st & LBS_MULTIPLESEL) {
    items_[size_t(index)].selected = !items_[size_t(index)].selected;
    caret_ = anchor_ = index;
    redraw();
    notify(LBN_SELCHANGE);
  } else if (st & LBS_EXTENDEDSEL) {
    if ((e.wparam & MK_SHIFT) && anchor_ >= 0) {
      for (int32_t i = 0; i < count(); ++i)
        items_[size_t(i)].selected = i >= std::min(anchor_, index) && i <= std::max(anchor_, index);
    } else if (e.wparam & MK_CONTROL) {
      items_[size_t(index)].selected = !items_[size_t(index)].selected;
      anchor_ = index;
    } else {
      for (auto& it : items_) it.selected = false;
      items_[size_t(index)].selected = true;
      anchor_ = index;
    }
    caret_ = index;
    redraw();
    notify(LBN_SELCHANGE);
  } else {
    userSelect(index, true);
  }
}

void ListBoxControl::mouseMove(Event& e) {
  Point p = pointOf(e.lparam);
  if (combo) {
    int32_t index = itemAt(p);
    if (index >= 0) userSelect(index, true);
    return;
  }
  if (!tracking_ || !(e.wparam & MK_LBUTTON) || count() == 0) return;
  int32_t index = itemAt(p);
  if (index < 0) {
    if (p.y < 0) index = std::max(0, top_ - 1);
    else index = std::min(count() - 1, top_ + visibleCount());
  }
  uint32_t st = listStyle();
  if (st & LBS_MULTIPLESEL) return;
  if (st & LBS_EXTENDEDSEL) {
    if (anchor_ < 0) anchor_ = index;
    bool changed = false;
    for (int32_t i = 0; i < count(); ++i) {
      bool sel = i >= std::min(anchor_, index) && i <= std::max(anchor_, index);
      changed |= items_[size_t(i)].selected != sel;
      items_[size_t(i)].selected = sel;
    }
    caret_ = index;
    ensureVisible(index);
    if (changed) {
      redraw();
      notify(LBN_SELCHANGE);
    }
    return;
  }
  userSelect(index, true);
}

void ListBoxControl::keyDown(Event& e) {
  if (count() == 0) return;
  int32_t at = current() < 0 ? 0 : current();
  int32_t page = std::max(1, visibleCount() - 1);
  int32_t to = at;
  switch (e.wparam) {
    case VK_UP: to = at - 1; break;
    case VK_DOWN: to = current() < 0 ? 0 : at + 1; break;
    case VK_PRIOR: to = at - page; break;
    case VK_NEXT: to = at + page; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = count() - 1; break;
    case VK_SPACE:
      if (listStyle() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
        if (caret_ >= 0) {
          items_[size_t(caret_)].selected = !items_[size_t(caret_)].selected;
          anchor_ = caret_;
          redraw();
          notify(LBN_SELCHANGE);
        }
      }
      return;
    case VK_RETURN:
      if (combo) comboListChose(combo, true);
      return;
    case VK_ESCAPE:
      if (combo) comboListChose(combo, false);
      return;
    default: return;
  }
  to = std::clamp(to, 0, count() - 1);
  if (listStyle() & LBS_MULTIPLESEL) {
    caret_ = to;
    ensureVisible(to);
    redraw();
    return;
  }
  if (listStyle() & LBS_EXTENDEDSEL) {
    for (auto& it : items_) it.selected = false;
    if ((e.lparam & (intptr_t(1) << 29)) == 0 && keyState(VK_SHIFT) < 0 && anchor_ >= 0) {
      for (int32_t i = std::min(anchor_, to); i <= std::max(anchor_, to); ++i) items_[size_t(i)].selected = true;
    } else {
      items_[size_t(to)].selected = true;
      anchor_ = to;
    }
    caret_ = to;
    ensureVisible(to);
    redraw();
    notify(LBN_SELCHANGE);
    return;
  }
  userSelect(to, true);
}

void ListBoxControl::scroll(Event& e) {
  switch (loWord(e.wparam)) {
    case SB_LINEUP: setTop(top_ - 1); break;
    case SB_LINEDOWN: setTop(top_ + 1); break;
    case SB_PAGEUP: setTop(top_ - std::max(1, visibleCount() - 1)); break;
    case SB_PAGEDOWN: setTop(top_ + std::max(1, visibleCount() - 1)); break;
    case SB_TOP: setTop(0); break;
    case SB_BOTTOM: setTop(count()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: setTop(int16_t(hiWord(e.wparam))); break;
    default: break;
  }
}

intptr_t ListBoxControl::message(Event& e) {
  auto textOf = [&](intptr_t lparam) -> std::string {
    if (!hasStrings()) return {};
    const char* t = reinterpret_cast<const char*>(lparam);
    return t ? std::string(t, strnlen(t, kMaxListText)) : std::string();
  };
  auto dataOf = [&](intptr_t lparam) -> uintptr_t { return hasStrings() ? 0 : uintptr_t(lparam); };
  int32_t index = int32_t(intptr_t(e.wparam));
  bool valid = index >= 0 && index < count();
  switch (e.code) {
    case LB_ADDSTRING: {
      std::string t = textOf(e.lparam);
      int32_t at = count();
      if ((listStyle() & LBS_SORT) && hasStrings()) {
        at = 0;
        while (at < count() && compareNoCase(items_[size_t(at)].text, t) <= 0) ++at;
      }
      return insert(at, std::move(t), dataOf(e.lparam));
    }
    case LB_INSERTSTRING:
      if (index < -1 || index > count()) return LB_ERR;
      return insert(index, textOf(e.lparam), dataOf(e.lparam));
    case LB_DELETESTRING:
      if (!valid) return LB_ERR;
      items_.erase(items_.begin() + index);
      if (cur_ == index) cur_ = -1;
      else if (cur_ > index) --cur_;
      if (caret_ >= count()) caret_ = count() - 1;
      if (anchor_ >= count()) anchor_ = -1;
      setTop(top_);
      updateScroll();
      redraw();
      return count();
    case LB_RESETCONTENT:
      items_.clear();
      cur_ = caret_ = anchor_ = -1;
      top_ = 0;
      updateScroll();
      redraw();
      return 0;
    case LB_GETCOUNT: return count();
    case LB_GETTEXT: {
      if (!valid) return LB_ERR;
      char* out = reinterpret_cast<char*>(e.lparam);
      if (!hasStrings()) {
        if (out) std::memcpy(out, &items_[size_t(index)].data, sizeof(uintptr_t));
        return sizeof(uintptr_t);
      }
      const std::string& t = items_[size_t(index)].text;
      if (out) {
        std::memcpy(out, t.data(), t.size());
        out[t.size()] = 0;
      }
      return intptr_t(t.size());
    }
    case LB_GETTEXTLEN:
      if (!valid) return LB_ERR;
      return hasStrings() ? intptr_t(items_[size_t(index)].text.size()) : intptr_t(sizeof(uintptr_t));
    case LB_GETITEMDATA: return valid ? intptr_t(items_[size_t(index)].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid) return LB_ERR;
      items_[size_t(index)].data = uintptr_t(e.lparam);
      return 1;
    case LB_SETCURSEL:
      if (multiple()) return LB_ERR;
      select(valid ? index : -1);
      return valid ? index : LB_ERR;
    case LB_GETCURSEL: return current() < 0 && !multiple() ? LB_ERR : current();
    case LB_SETSEL: {
      if (!multiple()) return LB_ERR;
      int32_t which = int32_t(e.lparam);
      if (which == -1) {
        for (auto& it : items_) it.selected = e.wparam != 0;
      } else if (which >= 0 && which < count()) {
        items_[size_t(which)].selected = e.wparam != 0;
        caret_ = which;
      } else {
        return LB_ERR;
      }
      redraw();
      return 0;
    }
    case LB_GETSEL:
      if (!valid) return LB_ERR;
      return multiple() ? (items_[size_t(index)].selected ? 1 : 0) : (index == cur_ ? 1 : 0);
    case LB_GETSELCOUNT: {
      if (!multiple()) return LB_ERR;
      return std::count_if(items_.begin(), items_.end(), [](const ListItem& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
      if (!multiple()) return LB_ERR;
      auto* out = reinterpret_cast<int32_t*>(e.lparam);
      int32_t n = 0;
      for (int32_t i = 0; i < count() && n < int32_t(e.wparam); ++i)
        if (items_[size_t(i)].selected) {
          if (out) out[n] = i;
          ++n;
        }
      return n;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!multiple()) return LB_ERR;
      int32_t a, b;
      bool on = true;
      if (e.code == LB_SELITEMRANGE) {
        on = e.wparam != 0;
        a = loWord(uintptr_t(e.lparam));
        b = hiWord(uintptr_t(e.lparam));
      } else {
        a = int32_t(intptr_t(e.wparam));
        b = int32_t(e.lparam);
        if (a > b) {
          on = false;
          std::swap(a, b);
        }
      }
      for (int32_t i = std::max(0, a); i <= std::min(b, count() - 1); ++i) items_[size_t(i)].selected = on;
      redraw();
      return 0;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT: {
      std::string t = hasStrings() ? textOf(e.lparam) : std::string();
      if (!hasStrings()) {
        for (int32_t k = 1; k <= count(); ++k) {
          int32_t i = (std::max(-1, index) + k) % std::max(1, count());
          if (items_[size_t(i)].data == uintptr_t(e.lparam)) return i;
        }
        return LB_ERR;
      }
      return findString(index, t, e.code == LB_FINDSTRINGEXACT);
    }
    case LB_SELECTSTRING: {
      if (multiple()) return LB_ERR;
      int32_t found = findString(index, textOf(e.lparam), false);
      if (found >= 0) select(found);
      return found;
    }
    case LB_GETTOPINDEX: return top_;
    case LB_SETTOPINDEX:
      if (count() > 0 && !valid) return LB_ERR;
      setTop(index);
      return 0;
    case LB_GETITEMRECT: {
      if (!valid && !(index == 0 && count() == 0)) return LB_ERR;
      if (auto* out = reinterpret_cast<Rect*>(e.lparam)) *out = itemRect(index);
      return 1;
    }
    case LB_SETITEMHEIGHT:
      if (listStyle() & LBS_OWNERDRAWVARIABLE) {
        if (!valid) return LB_ERR;
        items_[size_t(index)].height = std::clamp(int32_t(loWord(uintptr_t(e.lparam))), 1, 255);
        updateScroll();
        redraw();
        return 0;
      }
      setItemHeight(int32_t(loWord(uintptr_t(e.lparam))));
      return 0;
    case LB_GETITEMHEIGHT: return itemHeight(index);
    case LB_SETCARETINDEX:
      if (!valid) return LB_ERR;
      caret_ = index;
      ensureVisible(index);
      redraw();
      return 0;
    case LB_GETCARETINDEX: return caret_ < 0 ? 0 : caret_;
    case LB_SETANCHORINDEX:
      if (!valid) return LB_ERR;
      anchor_ = index;
      return 0;
    case LB_GETANCHORINDEX: return anchor_;
    case LB_ITEMFROMPOINT: {
      Point p = pointOf(e.lparam);
      int32_t i = itemAt(p);
      if (i >= 0) return makeLparam(i, 0);
      int32_t last = std::clamp(top_ + visibleCount() - 1, 0, std::max(0, count() - 1));
      return makeLparam(p.y < 0 ? top_ : last, 1);
    }
    case LB_SETTABSTOPS: return 1;
    case LB_SETHORIZONTALEXTENT:
    case LB_SETCOLUMNWIDTH: return 0;
    case LB_GETHORIZONTALEXTENT: return 0;
    case LB_INITSTORAGE:
      if (e.wparam < kMaxListItems) items_.reserve(items_.size() + e.wparam);
      return intptr_t(items_.capacity());
    default: return LB_ERR;
  }
}

intptr_t ListBoxControl::handle(Event& e) {
  intptr_t result = 0;
  if (handleCommon(e, result)) {
    if (e.kind == Ev::SetFont && !ownerDraw()) {
      updateScroll();
      redraw();
    }
    return result;
  }
  switch (e.kind) {
    case Ev::NcCreate: {
      const auto* spec = reinterpret_cast<const CreateSpec*>(e.lparam);
      if (className(id) == "ComboLBox" && spec) combo = WindowId(reinterpret_cast<uintptr_t>(spec->param));
      vscroll_ = spec && (spec->style & WS_VSCROLL);
      return defWindowProc(e);
    }
    case Ev::Create:
      if (!combo && (listStyle() & LBS_OWNERDRAWFIXED)) {
        MeasureItemStruct mis;
        mis.ctlType = ODT_LISTBOX;
        mis.ctlId = controlId(id);
        mis.itemId = 0;
        mis.itemWidth = uint32_t(clientRect(id).width());
        mis.itemHeight = uint32_t(itemHeight());
        send(parentOf(id), Ev::MeasureItem, mis.ctlId, mis.ctlId, reinterpret_cast<intptr_t>(&mis));
        height_ = int32_t(std::clamp<uint32_t>(mis.itemHeight, 1, 255));
      }
      updateScroll();
      return 0;
    case Ev::Size:
      updateScroll();
      return defWindowProc(e);
    case Ev::Paint: paint(); return 0;
    case Ev::EraseBkgnd: return 1;
    case Ev::GetDlgCode: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case Ev::ButtonDown:
      if (e.code == VK_LBUTTON) mouseDown(e);
      return 0;
    case Ev::ButtonDblClk:
      if (e.code != VK_LBUTTON) return 0;
      if (combo) {
        comboListChose(combo, true);
        return 0;
      }
      mouseDown(e);
      if (isWindow(id)) notify(LBN_DBLCLK);
      return 0;
    case Ev::MouseMove: mouseMove(e); return 0;
    case Ev::ButtonUp:
      if (e.code != VK_LBUTTON) return 0;
      if (combo) {
        if (tracking_ && clientRect(id).contains(pointOf(e.lparam))) comboListChose(combo, true);
        tracking_ = false;
        return 0;
      }
      if (tracking_) {
        tracking_ = false;
        if (capture() == id) releaseCapture();
      }
      return 0;
    case Ev::CaptureChanged:
      tracking_ = false;
      if (combo && isWindow(id) && isVisible(id)) comboListChose(combo, false);
      return 0;
    case Ev::KeyDown: keyDown(e); return 0;
    case Ev::Char: {
      char c = char(e.wparam);
      if (!hasStrings() || uint8_t(c) < 0x20 || multiple()) return 0;
      int32_t found = findString(current(), std::string(1, c), false);
      if (found >= 0) userSelect(found, true);
      return 0;
    }
    case Ev::SetFocus:
      focus_ = true;
      redraw();
      notify(LBN_SETFOCUS);
      return 0;
    case Ev::KillFocus:
      focus_ = false;
      redraw();
      notify(LBN_KILLFOCUS);
      return 0;
    case Ev::VScroll:
      if (e.lparam == 0) scroll(e);
      return 0;
    case Ev::Enable: redraw(); return 0;
    case Ev::Control: return message(e);
    default: return defWindowProc(e);
  }
}

intptr_t listBoxProc(Event& e) { return systemProc<ListBoxControl>(e); }
intptr_t comboListProc(Event& e) { return systemProc<ListBoxControl>(e); }

}  // namespace plat::ctl
