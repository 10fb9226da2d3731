// Menus: plat's menu model, menu bars and system menus, and the tracking of
// menus with Qt's pop-up menus inside a modal loop that keeps plat's queue
// running.
#include "menus.h"

#include <memory>

#include "controls.h"
#include "modal.h"
#include "testing.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>

#include <cstring>
#include <set>
#include <string>

namespace plat {

namespace win {

// The state is built on first use and held by sys(), so callers never meet a null state and every
// function here works on the same tables.
MenuState& menuState() {
  System& s = sys();
  if (!s.menus) s.menus = std::make_shared<MenuState>();
  return *s.menus;
}

// The pointer leads into the table and is good only until that menu is erased. Code that sends
// events, whose handlers may destroy menus, looks the record up again afterwards.
MenuRecord* menuRecord(MenuId menu) {
  auto& menus = menuState().menus;
  auto it = menus.find(menu);
  return it == menus.end() ? nullptr : &it->second;
}

namespace {

// insertMenu checks only that a pop-up exists, so a menu can end up beneath itself. This bound
// ends the recursive searches in such a ring.
constexpr int kMaxMenuDepth = 32;

// Searches depth first in item order, so the first match wins. Separators and items with a pop-up
// never match by id. The results are written only on success: if the bar's first pop-up has the
// command as its third item, holder is that pop-up and pos is 2.
bool findByCommand(MenuId menu, uint32_t id, MenuId& holder, size_t& pos, int depth) {
  MenuRecord* m = menuRecord(menu);
  if (!m || depth > kMaxMenuDepth) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItemRecord& it = m->items[i];
    if (!it.sub && !(it.flags & MF_SEPARATOR) && it.id == id) {
      holder = menu;
      pos = i;
      return true;
    }
    if (it.sub && findByCommand(it.sub, id, holder, pos, depth + 1)) return true;
  }
  return false;
}

// A menu counts as holding itself, so a direct pop-up of the bar is found as well as one nested
// deeper.
bool holds(MenuId menu, MenuId wanted, int depth) {
  if (menu == wanted) return true;
  MenuRecord* m = menuRecord(menu);
  if (!m || depth > kMaxMenuDepth) return false;
  for (const MenuItemRecord& it : m->items)
    if (it.sub && holds(it.sub, wanted, depth + 1)) return true;
  return false;
}

}  // namespace

// By position only the given menu is looked at. By command its pop-ups are searched too, so holder
// may differ from menu, and callers must index the holder's items with pos.
bool findMenuItem(MenuId menu, uint32_t item, uint32_t flags, MenuId& holder, size_t& pos) {
  MenuRecord* m = menuRecord(menu);
  if (!m) return false;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return false;
    holder = menu;
    pos = item;
    return true;
  }
  return findByCommand(menu, item, holder, pos, 0);
}

// Gives the top-level position whose pop-up contains the holder at some depth. An item lying
// directly on the bar has the bar itself as holder and normally gives -1.
int barPositionOf(MenuId bar, MenuId holder) {
  MenuRecord* m = menuRecord(bar);
  if (!m) return -1;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].sub && holds(m->items[i].sub, holder, 0)) return int(i);
  return -1;
}

// The counter nextMenu is left running, so menus made after a reset do not take the identifiers of
// those dropped here.
void resetMenus() {
  MenuState& ms = menuState();
  ms.menus.clear();
  ms.tracking = false;
  ms.endRequested = false;
}

}  // namespace win

using win::MenuItemRecord;
using win::MenuRecord;

namespace {

MenuId newMenu(bool popup) {
  win::MenuState& ms = win::menuState();
  MenuId id = ms.nextMenu++;
  ms.menus[id].popup = popup;
  return id;
}

MenuItemRecord makeItem(uint32_t flags, uintptr_t newItem, std::string_view text) {
  MenuItemRecord it;
  // MF_BYPOSITION says how a call addresses an item and is no property of the item, so it is not
  // stored. MF_POPUP decides whether newItem is read as a menu or as a command id.
  it.flags = flags & ~uint32_t(MF_BYPOSITION);
  if (flags & MF_POPUP) {
    it.sub = MenuId(newItem);
  } else if (!(flags & MF_SEPARATOR)) {
    it.id = uint32_t(newItem);
  }
  it.text = text;
  return it;
}

void buildFrom(MenuId menu, const std::vector<MenuItem>& items, int depth) {
  for (const MenuItem& m : items) {
    if (m.flags & MF_POPUP) {
      MenuId sub = newMenu(true);
      // Nesting is counted from 1 in loadMenu. At the limit the pop-up is still created and
      // attached, but stays empty, which bounds the recursion.
      if (depth < kMaxResourceNesting) buildFrom(sub, m.items, depth + 1);
      appendMenu(menu, (m.flags & ~uint32_t(MF_POPUP)) | MF_POPUP, sub, m.text);
    } else if (m.flags & MF_SEPARATOR) {
      appendMenu(menu, MF_SEPARATOR, 0, "");
    } else {
      appendMenu(menu, m.flags, m.id, m.text);
    }
  }
}

// The item named by position or command; nullptr when absent.
MenuItemRecord* itemOf(MenuId menu, uint32_t item, uint32_t flags) {
  MenuId holder = 0;
  size_t pos = 0;
  if (!win::findMenuItem(menu, item, flags, holder, pos)) return nullptr;
  // The pointer leads into the holder's item vector, so inserting or removing items there
  // invalidates it.
  return &win::menuRecord(holder)->items[pos];
}

// Sets the bits of `mask` as `flags` has them; the previous bits.
uint32_t replaceFlags(MenuItemRecord& it, uint32_t mask, uint32_t flags) {
  uint32_t old = it.flags & mask;
  // Bits outside the mask survive. With mask MF_GRAYED | MF_DISABLED and flags MF_DISABLED, an
  // item that was checked and grayed becomes checked and disabled, and MF_GRAYED is returned.
  it.flags = (it.flags & ~mask) | (flags & mask);
  return old;
}

void destroyTree(MenuId menu, std::set<MenuId>& seen) {
  // A menu reached twice, through two items or a ring, is handled once.
  if (!seen.insert(menu).second) return;
  MenuRecord* m = win::menuRecord(menu);
  if (!m) return;
  // The pop-ups' identifiers are copied first, because erasing the menu destroys the item list
  // they are read from.
  std::vector<MenuId> subs;
  for (const MenuItemRecord& it : m->items)
    if (it.sub) subs.push_back(it.sub);
  win::MenuState& ms = win::menuState();
  ms.menus.erase(menu);
  // Otherwise menuOfChosenItem could go on naming a menu that no longer exists.
  if (ms.chosenMenu == menu) ms.chosenMenu = ms.chosenId = 0;
  for (MenuId s : subs) destroyTree(s, seen);
}

}  // namespace

// ---- menus ----

MenuId createMenu() { return newMenu(false); }
MenuId createPopupMenu() { return newMenu(true); }

MenuId loadMenu(const std::vector<MenuItem>& items) {
  MenuId bar = newMenu(false);
  buildFrom(bar, items, 1);
  return bar;
}

bool destroyMenu(MenuId menu) {
  if (!win::menuRecord(menu)) return false;
  // Windows let go of the menu while its record still exists. A system menu is merely forgotten,
  // and systemMenu builds a new one on demand; a bar goes through setMenu, which also removes the
  // Qt bar and lays the window out again.
  for (auto& [id, r] : sys().windows) {
    if (r->systemMenu == menu) r->systemMenu = 0;
    if (r->menu == menu && r->alive) setMenu(id, 0);
  }
  std::set<MenuId> seen;
  // Takes the nested pop-ups along. Items of other menus that name a destroyed pop-up are not
  // touched; its lookup then gives null, which menuState and Tracker::fill allow for.
  destroyTree(menu, seen);
  return true;
}

bool isMenu(MenuId menu) { return win::menuRecord(menu) != nullptr; }

int32_t menuItemCount(MenuId menu) {
  MenuRecord* m = win::menuRecord(menu);
  // -1 stands for an unknown menu, which keeps it apart from an empty one with 0 items.
  return m ? int32_t(m->items.size()) : -1;
}

uint32_t menuItemId(MenuId menu, int32_t pos) {
  MenuRecord* m = win::menuRecord(menu);
  // Negative positions are refused before the cast to size_t, which would turn them into huge
  // ones. An item with a pop-up has no command id and gives the same value as a bad position.
  if (!m || pos < 0 || size_t(pos) >= m->items.size() || m->items[size_t(pos)].sub) return 0xFFFFFFFFu;
  return m->items[size_t(pos)].id;
}

MenuId subMenu(MenuId menu, int32_t pos) {
  MenuRecord* m = win::menuRecord(menu);
  if (!m || pos < 0 || size_t(pos) >= m->items.size()) return 0;
  return m->items[size_t(pos)].sub;
}

uint32_t menuState(MenuId menu, uint32_t item, uint32_t flags) {
  const MenuItemRecord* found = itemOf(menu, item, flags);
  if (!found) return 0xFFFFFFFFu;
  const MenuItemRecord& it = *found;
  if (it.sub) {
    MenuRecord* sub = win::menuRecord(it.sub);
    // The count has to fit in one byte above the flags. A pop-up of 3 items gives 0x300 plus its
    // low flag byte; one of 300 items is reported as 255, so 0xFF00 plus the flags.
    uint32_t n = sub ? uint32_t(std::min<size_t>(sub->items.size(), 255)) : 0;
    return (n << 8) | ((it.flags | MF_POPUP) & 0xFF);
  }
  return it.flags & ~uint32_t(MF_POPUP);
}

std::string menuString(MenuId menu, uint32_t item, uint32_t flags) {
  const MenuItemRecord* it = itemOf(menu, item, flags);
  return it ? it->text : std::string();
}

bool insertMenu(MenuId menu, uint32_t item, uint32_t flags, uintptr_t newItem, std::string_view text) {
  // An item is never attached to a pop-up that does not exist at that moment; modifyMenu keeps the
  // same rule.
  if ((flags & MF_POPUP) && !win::menuRecord(MenuId(newItem))) return false;
  MenuId holder = menu;
  size_t pos = 0;
  MenuRecord* m = win::menuRecord(menu);
  if (!m) return false;
  if (flags & MF_BYPOSITION) {
    // A position past the end is pulled back to the end, so inserting at 10 in a menu of 4 items
    // appends at 4.
    pos = std::min<size_t>(item, m->items.size());
  } else if (!win::findMenuItem(menu, item, flags, holder, pos)) {
    // By command, an id that is not found fails the call, except 0xFFFFFFFF, which then means the
    // end of the given menu.
    if (item != 0xFFFFFFFFu) return false;
    pos = m->items.size();
  }
  // The item found by command may lie in a nested pop-up, and the new one goes in front of it
  // there, not into the menu passed in.
  MenuRecord* h = win::menuRecord(holder);
  h->items.insert(h->items.begin() + ptrdiff_t(pos), makeItem(flags, newItem, text));
  return true;
}

bool appendMenu(MenuId menu, uint32_t flags, uintptr_t newItem, std::string_view text) {
  MenuRecord* m = win::menuRecord(menu);
  if (!m) return false;
  // Addressing by position keeps the count from being searched for as a command id; makeItem drops
  // the added flag again.
  return insertMenu(menu, uint32_t(m->items.size()), flags | MF_BYPOSITION, newItem, text);
}

bool modifyMenu(MenuId menu, uint32_t item, uint32_t flags, uintptr_t newItem, std::string_view text) {
  if ((flags & MF_POPUP) && !win::menuRecord(MenuId(newItem))) return false;
  MenuItemRecord* found = itemOf(menu, item, flags);
  if (!found) return false;
  MenuItemRecord& it = *found;
  MenuItemRecord fresh = makeItem(flags, newItem, text);
  // The item is replaced whole, flags included, but its bitmaps are carried over. A pop-up it held
  // before is detached, not destroyed.
  fresh.checked = it.checked;
  fresh.unchecked = it.unchecked;
  it = fresh;
  return true;
}

// Only the item goes. A pop-up it held lives on under its identifier and can be attached again;
// deleteMenu is the call that destroys it too.
bool removeMenu(MenuId menu, uint32_t item, uint32_t flags) {
  MenuId holder = 0;
  size_t pos = 0;
  if (!win::findMenuItem(menu, item, flags, holder, pos)) return false;
  auto& items = win::menuRecord(holder)->items;
  items.erase(items.begin() + ptrdiff_t(pos));
  return true;
}

bool deleteMenu(MenuId menu, uint32_t item, uint32_t flags) {
  MenuId holder = 0;
  size_t pos = 0;
  if (!win::findMenuItem(menu, item, flags, holder, pos)) return false;
  // The pop-up has to be read before the item is removed. Removal then goes by holder and
  // position, so it hits exactly the item found, even if another has the same id.
  MenuId sub = win::menuRecord(holder)->items[pos].sub;
  removeMenu(holder, uint32_t(pos), MF_BYPOSITION);
  if (sub) destroyMenu(sub);
  return true;
}

uint32_t enableMenuItem(MenuId menu, uint32_t item, uint32_t flags) {
  MenuItemRecord* it = itemOf(menu, item, flags);
  // Both bits are replaced together, so passing neither of them enables the item. The result is
  // the earlier pair of bits, or 0xFFFFFFFF when there is no such item.
  return it ? replaceFlags(*it, MF_GRAYED | MF_DISABLED, flags) : 0xFFFFFFFFu;
}

uint32_t checkMenuItem(MenuId menu, uint32_t item, uint32_t flags) {
  MenuItemRecord* it = itemOf(menu, item, flags);
  return it ? replaceFlags(*it, MF_CHECKED, flags) : 0xFFFFFFFFu;
}

bool checkMenuRadioItem(MenuId menu, uint32_t first, uint32_t last, uint32_t check, uint32_t flags) {
  MenuId holder = 0;
  size_t from = 0, to = 0;
  if (!win::findMenuItem(menu, first, flags, holder, from)) return false;
  MenuId holder2 = 0;
  // Both ends must lie in the same menu, because the loop below walks a single item list.
  if (!win::findMenuItem(menu, last, flags, holder2, to) || holder2 != holder) return false;
  size_t checkPos = 0;
  bool found = false;
  if (flags & MF_BYPOSITION) {
    checkPos = check;
    found = check >= first && check <= last;
  } else {
    MenuId h3 = 0;
    found = win::findMenuItem(menu, check, flags, h3, checkPos) && h3 == holder;
  }
  auto& items = win::menuRecord(holder)->items;
  // Two command ids may stand in the menu in reverse order: with first at position 4 and last at
  // 2, the loop still covers 2 to 4. Each item passed is marked as a radio item and loses its
  // check unless it is the chosen one.
  for (size_t i = std::min(from, to); i <= std::max(from, to) && i < items.size(); ++i) {
    items[i].flags |= MF_RADIOCHECK;
    if (found && i == checkPos) items[i].flags |= MF_CHECKED;
    else items[i].flags &= ~uint32_t(MF_CHECKED);
  }
  return found;
}

bool setMenuItemBitmaps(MenuId menu, uint32_t item, uint32_t flags, const Bitmap& unchecked, const Bitmap& checked) {
  MenuItemRecord* it = itemOf(menu, item, flags);
  if (!it) return false;
  // An empty bitmap makes Tracker::fill fall back to Qt's own mark for that state.
  it->unchecked = unchecked;
  it->checked = checked;
  return true;
}

// ---- window menus ----

namespace {

QString qtText(const std::string& text) { return QString::fromStdString(toUtf8(text)); }

// Only the top-level texts go to Qt; no pop-ups are attached, since trackMenuBar runs those
// itself.
void rebuildBar(WindowRecord& r) {
  if (!r.menuBar) return;
  r.menuBar->clear();
  MenuRecord* m = win::menuRecord(r.menu);
  if (!m) return;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const MenuItemRecord& it = m->items[i];
    if (it.flags & MF_SEPARATOR) continue;
    QAction* a = r.menuBar->addAction(qtText(it.text));
    // Separators are skipped, so an action's index can differ from its position in the model. With
    // File, a separator and Help, Help is the second action but carries 2 here.
    a->setProperty("platPos", int(i));
    a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
  }
}

}  // namespace

bool setMenu(WindowId w, MenuId menu) {
  WindowRecord* r = find(w);
  // Child windows cannot have a menu bar. Menu 0 is allowed and takes the bar away.
  if (!r || r->isChild() || (menu && !win::menuRecord(menu))) return false;
  r->menu = menu;
  {
    win::QtCall call;
    if (menu && !r->menuBar && r->outer) {
      r->menuBar = new QMenuBar(r->outer);
      // Keeps the bar inside the window on platforms where Qt would hand it to the desktop; the
      // height reserved below counts on that.
      r->menuBar->setNativeMenuBar(false);
      r->menuBar->setFocusPolicy(Qt::NoFocus);
      // qtMenuBarInput finds the window through this property and leaves a bar without it to Qt.
      r->menuBar->setProperty("platWindow", uint(w));
      r->menuBar->show();
    }
    if (!menu && r->menuBar) {
      delete r->menuBar.data();
      r->menuBar = nullptr;
    }
    rebuildBar(*r);
    // The larger of the system metric and Qt's own wish is reserved, so a tall font is not cut
    // off. Without a bar the height is 0.
    r->menuBarHeight = r->menuBar ? std::max(sysMetric(SM_CYMENU), r->menuBar->sizeHint().height()) : 0;
    call.finish();
  }
  // The record is looked up again instead of trusting r across the Qt calls. The new bar height
  // takes effect through this layout.
  if ((r = find(w))) win::applyGeometry(*r, r->rect, false, true, true);
  win::mdiMenuBarChanged(w);
  return true;
}

MenuId menuOf(WindowId w) {
  WindowRecord* r = find(w);
  return r ? r->menu : 0;
}

bool drawMenuBar(WindowId w) {
  WindowRecord* r = find(w);
  if (!r || !r->menu) return false;
  win::QtCall call;
  // Calls such as insertMenu and enableMenuItem change only the model, so the visible bar follows
  // them only once it is rebuilt.
  rebuildBar(*r);
  call.finish();
  return true;
}

MenuId systemMenu(WindowId w, bool revert) {
  WindowRecord* r = find(w);
  if (!r) return 0;
  if (revert) {
    // Reverting only discards the menu and returns 0; the next call without revert builds the
    // standard one afresh.
    if (r->systemMenu) destroyMenu(r->systemMenu);
    if ((r = find(w))) r->systemMenu = 0;
    return 0;
  }
  // Changes a program made to its system menu last, because the same menu is handed out for as
  // long as its record exists.
  if (r->systemMenu && win::menuRecord(r->systemMenu)) return r->systemMenu;
  MenuId m = createPopupMenu();
  appendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
  appendMenu(m, MF_STRING, SC_MOVE, "&Move");
  appendMenu(m, MF_STRING, SC_SIZE, "&Size");
  appendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  appendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  appendMenu(m, MF_SEPARATOR, 0, "");
  // A document window (MDI child) is closed with Ctrl+F4; Alt+F4 closes the frame.
  bool document = win::isMdiChild(*r);
  appendMenu(m, MF_STRING, SC_CLOSE, document ? "&Close\tCtrl+F4" : "&Close\tAlt+F4");
  r->systemMenu = m;
  return m;
}

// ---- tracking ----

namespace {

bool isSystemMenuOf(MenuId menu, WindowId& of) {
  // The window is written to `of` only on a match, so the caller's value stands otherwise.
  for (auto& [id, r] : sys().windows)
    if (r->alive && r->systemMenu == menu) {
      of = id;
      return true;
    }
  return false;
}

QIcon iconOf(const Bitmap& b) {
  // At 32 bits a row is width * 4 bytes, which is what the copy below moves. Format_RGB32 ignores
  // the fourth byte, so the icon comes out opaque whatever it holds.
  Bitmap argb = b.bpp() == 32 ? b : b.convert(32);
  QImage image(argb.width(), argb.height(), QImage::Format_RGB32);
  for (int y = 0; y < argb.height(); ++y) std::memcpy(image.scanLine(y), argb.row(y), size_t(argb.width()) * 4);
  return QIcon(QPixmap::fromImage(image));
}

void closePopups() {
  // Pop-ups are closed one after another from the active one down. The bound keeps one that
  // refuses to close from holding the loop forever.
  for (int guard = 0; guard < 64; ++guard) {
    QWidget* p = QApplication::activePopupWidget();
    if (!p) return;
    p->close();
  }
}

// Keys taken from plat's queue while a menu is open go to it.
bool keyToMenu(const Event& e) {
  // The key press already carries its character to the menu, so the character event is dropped
  // rather than handled a second time.
  if (e.kind == Ev::Char || e.kind == Ev::SysChar) return true;
  QWidget* popup = QApplication::activePopupWidget();
  if (!popup) return false;
  bool press = e.kind == Ev::KeyDown || e.kind == Ev::SysKeyDown;
  uint32_t vk = uint32_t(e.wparam);
  std::string chars;
  // Only printable characters are passed as text, which is what Qt matches mnemonics with. Keys
  // such as Return and Escape go by their key code alone.
  if (press)
    if (uint32_t c = keyChar(vk); c >= 0x20 && c < 0x100) chars = std::string(1, char(c));
  QKeyEvent key(press ? QEvent::KeyPress : QEvent::KeyRelease, win::qtKeyOf(vk), win::qtModifiers(),
                QString::fromStdString(toUtf8(chars)));
  QApplication::sendEvent(popup, &key);
  return true;
}

// One tracking of a menu: fills Qt's menus from the model as they open,
// reports highlights and lets the message filters see the keys.
class Tracker : public QObject {
 public:
  Tracker(WindowId owner, bool notify, bool system) : owner_(owner), notify_(notify), system_(system) {}

  // Fills one level only; a nested pop-up is filled when it is about to show. Handlers can thus
  // change it just before it opens, and a menu that contains itself does not recurse here.
  void fill(QMenu* qm, MenuId menu) {
    qm->clear();
    // Qt does not install the same filter twice, so refilling a menu on each opening does not
    // multiply the key reports.
    qm->installEventFilter(this);
    MenuRecord* m = win::menuRecord(menu);
    if (!m) return;
    // Radio items share one exclusive group until the next separator, which starts a new one.
    QActionGroup* group = nullptr;
    for (size_t i = 0; i < m->items.size(); ++i) {
      const MenuItemRecord& it = m->items[i];
      if (it.flags & MF_SEPARATOR) {
        qm->addSeparator();
        group = nullptr;
        continue;
      }
      QAction* a;
      if (it.sub) {
        QMenu* sub = new QMenu(qtText(it.text), qm);
        MenuId subId = it.sub;
        int pos = int(i);
        // The identifier and position are captured by value, since the item record may have
        // changed by the time the pop-up opens.
        connect(sub, &QMenu::aboutToShow, sub, [this, sub, subId, pos] {
          win::fromQt([&] {
            // The owner is told before the pop-up is filled, so changes its handler makes to the
            // model are the ones shown.
            if (notify_)
              if (WindowRecord* r = find(owner_))
                win::sendTo(*r, Ev::InitMenuPopup, 0, subId, makeLparam(pos, system_ ? 1 : 0));
            fill(sub, subId);
          });
        });
        connect(sub, &QMenu::hovered, sub, [this](QAction* act) { hovered(act); });
        a = qm->addMenu(sub);
      } else {
        a = qm->addAction(qtText(it.text));
      }
      // These properties are the way back from a Qt action to the model. The menu is stored too
      // because one tracker serves all levels.
      a->setProperty("platMenu", uint(menu));
      a->setProperty("platPos", int(i));
      a->setProperty("platId", uint(it.id));
      a->setProperty("platPopup", it.sub != 0);
      a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
      bool checked = it.flags & MF_CHECKED;
      // A bitmap set for the current state takes the place of both the radio mark and the check
      // mark.
      if (checked && !it.checked.empty()) {
        a->setIcon(iconOf(it.checked));
      } else if (!checked && !it.unchecked.empty()) {
        a->setIcon(iconOf(it.unchecked));
      } else if (it.flags & MF_RADIOCHECK) {
        if (!group) group = new QActionGroup(qm);
        a->setCheckable(true);
        a->setChecked(checked);
        group->addAction(a);
      } else if (checked) {
        a->setCheckable(true);
        a->setChecked(true);
      }
      if (it.flags & MF_DEFAULT) {
        QFont f = a->font();
        f.setBold(true);
        a->setFont(f);
      }
    }
  }

  void hovered(QAction* a) {
    if (!notify_ || !a) return;
    win::fromQt([&] {
      MenuId menu = MenuId(a->property("platMenu").toUInt());
      int pos = a->property("platPos").toInt();
      MenuRecord* m = win::menuRecord(menu);
      // The model may have changed since the menu was filled, so the stored position is checked
      // again.
      if (!m || pos < 0 || size_t(pos) >= m->items.size()) return;
      const MenuItemRecord& it = m->items[size_t(pos)];
      uint32_t flags = (it.flags & 0xFFFF) | MF_HILITE | (it.sub ? MF_POPUP : 0) | (system_ ? MF_SYSMENU : 0);
      // An item with a pop-up has no command id and is reported by its position: a pop-up at
      // position 2 reports 2, a command reports its id.
      uint32_t idOrPos = it.sub ? uint32_t(pos) : it.id;
      if (WindowRecord* r = find(owner_)) win::sendTo(*r, Ev::MenuSelect, idOrPos, makeWparam(idOrPos, flags), intptr_t(menu));
    });
  }

  // Tracks the menu at the point; the chosen command id, 0 for none.
  uint32_t run(QMenu& qm, QPoint at) {
    if (win::refuseUnexpectedModal([&qm] { return describe(qm); })) return 0;
    // The pump has to live for as long as exec runs. Its last argument closes the pop-ups, which
    // is how a modal loop in exec is brought to return.
    win::ModalPump pump(MSGF_MENU, owner_, [] { closePopups(); });
    pump.keySink = keyToMenu;
    pump.describe = [&qm] { return describe(qm); };
    // fill connects the nested pop-ups only, so the outermost menu is connected here.
    connect(&qm, &QMenu::hovered, &qm, [this](QAction* act) { hovered(act); });
    // A menu opened from the keyboard shows its first item highlighted, so
    // that the arrows move from there and Return chooses it; Qt shows a menu
    // it is asked to run without one. Once the menu is shown, unless a key
    // got there first, it is given Down: Qt then highlights the first item
    // the keys can reach and, unlike setting the active action, does not
    // open the pop-up that item may hold.
    if (firstActive)
      QTimer::singleShot(0, &qm, [this, &qm] {
        if (qm.activeAction()) return;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        highlighting_ = true;
        QApplication::sendEvent(&qm, &down);
        highlighting_ = false;
      });
    win::MenuState& ms = win::menuState();
    // Cleared first, so that a menu dismissed without a choice leaves no earlier choice for
    // menuOfChosenItem to find.
    ms.chosenMenu = 0;
    ms.chosenId = 0;
    QAction* a = qm.exec(at);
    // exec gives null when the menu is dismissed. An action that merely holds a pop-up is no
    // command either.
    if (!a || a->property("platPopup").toBool()) return 0;
    ms.chosenMenu = MenuId(a->property("platMenu").toUInt());
    ms.chosenId = a->property("platId").toUInt();
    return ms.chosenId;
  }

  // A menu as a report names it: its items' texts.
  static std::string describe(const QMenu& qm) {
    QStringList texts;
    for (const QAction* a : qm.actions())
      if (!a->isSeparator()) texts << QLatin1Char('"') + a->text() + QLatin1Char('"');
    // The list of texts is cut at 160 characters to keep reports of long menus short.
    return "menu with " + texts.join(QStringLiteral(", ")).left(160).toStdString();
  }

  // Set by eventFilter just before it closes the pop-ups, and read by trackMenuBar once run has
  // returned; 0 means no move was asked for.
  int nav = 0;               // left or right on the menu bar
  bool bar = false;          // tracking a menu bar pop-up
  bool firstActive = false;  // opened from the keyboard: the first item highlighted

 protected:
  // The message filters see the keys Qt gives the menus (MSGF_MENU); on the
  // menu bar, left and right move to the neighbouring pop-up.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || highlighting_) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    bool swallowed = false;
    win::fromQt([&] {
      Event ev{owner_, Ev::KeyDown, win::vkOf(*key), win::vkOf(*key), 1, tickCount(), sys().cursorPos};
      swallowed = callMessageFilter(ev, MSGF_MENU);
    });
    // Returning true keeps the key from Qt, so a message filter can suppress any key of the menu.
    if (swallowed) return true;
    if (bar && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
      auto* menu = qobject_cast<QMenu*>(o);
      QAction* active = menu ? menu->activeAction() : nullptr;
      bool intoSub = key->key() == Qt::Key_Right && active && active->menu();
      // fill gives nested menus their parent menu as Qt parent, while the outermost has none; that
      // tells them apart. Left in a nested menu and Right on an item with a pop-up keep their
      // usual meaning in Qt.
      bool outOfSub = key->key() == Qt::Key_Left && menu && qobject_cast<QMenu*>(menu->parent());
      if (!intoSub && !outOfSub) {
        nav = key->key() == Qt::Key_Left ? -1 : 1;
        // With the pop-ups closed, exec returns no action and run gives 0, which leaves nav to
        // tell trackMenuBar to go on.
        closePopups();
        return true;
      }
    }
    return false;
  }

 private:
  // Kept as an identifier and looked up for each report, because a handler may destroy the window
  // while the menu is open.
  WindowId owner_;
  bool notify_;
  bool system_;
  bool highlighting_ = false;  // our own Down, which the message filters do not see
};

// Clears the flag on every way out, exceptions included. It does not nest, since the destructor
// sets false whatever was there before; hence the check of tracking before one is made.
struct TrackingFlag {
  TrackingFlag() { win::menuState().tracking = true; }
  ~TrackingFlag() { win::menuState().tracking = false; }
};

QPoint aligned(QMenu& qm, Point screen, uint32_t tpm) {
  // The size is known only once the menu is filled, so fill must come first. For a width of 200 at
  // x = 500, right alignment gives 300 and centring 400.
  QSize size = qm.sizeHint();
  int x = screen.x, y = screen.y;
  if (tpm & TPM_CENTERALIGN) x -= size.width() / 2;
  else if (tpm & TPM_RIGHTALIGN) x -= size.width();
  if (tpm & TPM_VCENTERALIGN) y -= size.height() / 2;
  else if (tpm & TPM_BOTTOMALIGN) y -= size.height();
  return {x, y};
}

void endLoop(WindowId owner, bool notify, bool popup) {
  if (!notify) return;
  // A selection with flags 0xFFFF and no menu reports that the menu has closed. It goes out before
  // the end of the loop is reported.
  send(owner, Ev::MenuSelect, 0, makeWparam(0, 0xFFFF), 0);
  send(owner, Ev::ExitMenuLoop, popup, popup, 0);
}

// The system menu's states follow the window's.
void updateSystemMenu(WindowId w, MenuId m) {
  // For a maximized window with a sizing frame, Restore and Minimize are enabled while Move, Size
  // and Maximize are grayed. Close is left as it is.
  bool iconic = isIconic(w), zoomed = isZoomed(w);
  enableMenuItem(m, SC_RESTORE, (iconic || zoomed) ? MF_ENABLED : MF_GRAYED);
  enableMenuItem(m, SC_MOVE, zoomed ? MF_GRAYED : MF_ENABLED);
  enableMenuItem(m, SC_SIZE, (iconic || zoomed || !(style(w) & WS_THICKFRAME)) ? MF_GRAYED : MF_ENABLED);
  enableMenuItem(m, SC_MINIMIZE, iconic ? MF_GRAYED : MF_ENABLED);
  enableMenuItem(m, SC_MAXIMIZE, zoomed ? MF_GRAYED : MF_ENABLED);
}

}  // namespace

uint32_t trackPopup(MenuId menu, uint32_t tpm, Point screen, WindowId owner) {
  win::rethrowOutside();
  // Only one menu is tracked at a time, so a handler that opens another during tracking gets 0.
  if (!win::menuRecord(menu) || win::menuState().tracking || !sys().app) return 0;
  // The flag is down again before the chosen command is sent, so that the
  // command may open a menu of its own (a dialog's menu button).
  auto flag = std::make_unique<TrackingFlag>();
  bool notify = !(tpm & TPM_NONOTIFY);
  WindowId sysOf = 0;
  bool system = isSystemMenuOf(menu, sysOf);
  // Done before the owner is notified, so its InitMenu handler can still override these states.
  if (system) updateSystemMenu(sysOf, menu);
  if (notify) {
    send(owner, Ev::EnterMenuLoop, 1, 1, 0);
    send(owner, Ev::InitMenu, 0, menu, 0);
    // The outermost menu is announced here, since fill's own announcement covers nested pop-ups
    // only. It must precede fill for the handler's changes to show.
    send(owner, Ev::InitMenuPopup, 0, menu, makeLparam(0, system ? 1 : 0));
  }
  uint32_t chosen = 0;
  {
    win::QtCall call;
    QMenu qm;
    Tracker tracker(owner, notify, system);
    tracker.fill(&qm, menu);
    chosen = tracker.run(qm, aligned(qm, screen, tpm));
    call.finish();
  }
  // The end is reported while the flag is still up; only after that is it lowered and the command
  // sent.
  endLoop(owner, notify, true);
  flag.reset();
  if (!chosen) return 0;
  // The caller gets the id itself and no command is sent. Otherwise 1 only says that something was
  // chosen.
  if (tpm & TPM_RETURNCMD) return chosen;
  if (notify) {
    if (system) send(owner, Ev::SysCommand, chosen, chosen, makeLparam(screen.x, screen.y));
    else send(owner, Ev::Command, chosen, makeWparam(chosen, 0), 0);
  }
  return 1;
}

MenuId menuOfChosenItem(uint32_t id) {
  const win::MenuState& ms = win::menuState();
  // Compares with the last choice only. It tells which menu the command came from, which the id
  // alone cannot when several menus use it.
  return ms.chosenId == id ? ms.chosenMenu : 0;
}

bool endMenu() {
  if (!win::menuState().tracking) return false;
  // This only asks the menu to end: the tracking function still has to return from exec and report
  // the end, so the flag is up when this returns.
  closePopups();
  return true;
}

namespace win {

bool qtMenuBarInput(QObject* o, QEvent* e) {
  auto* bar = qobject_cast<QMenuBar*>(o);
  if (!bar) return false;
  WindowId w = WindowId(bar->property("platWindow").toUInt());
  if (!w) return false;
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->button() != Qt::LeftButton) return true;
      // The press becomes an input record in plat's own queue, marked HTMENU, instead of reaching
      // Qt's bar. The menu therefore opens in order with the other input.
      fromQt([&] {
        if (!find(w)) return;
        InputRecord in;
        in.kind = Ev::NcButtonDown;
        in.code = VK_LBUTTON;
        in.target = w;
        in.wparam = HTMENU;
        QPointF g = me->globalPosition();
        in.screen = {int32_t(g.x()), int32_t(g.y())};
        sys().cursorPos = in.screen;
        in.time = tickCount();
        enqueueInput(std::move(in));
      });
      return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    // Swallowed so that Qt's bar does not react on its own to the rest of a click or to the
    // pointer.
    case QEvent::MouseMove: return true;
    default: return false;
  }
}

// An index from 0 names the item directly, -1 takes the item under the screen point and -2 the one
// whose mnemonic matches. False means that nothing was opened and no event was sent.
bool trackMenuBar(WindowId w, int index, Point screen, char mnemonic) {
  WindowRecord* r = find(w);
  if (!r || !r->menu || !r->menuBar || menuState().tracking) return false;
  MenuId bar = r->menu;
  MenuRecord* m = menuRecord(bar);
  if (!m || m->items.empty()) return false;
  // Alt with a mnemonic and F10 open a pop-up from the keyboard, a press
  // on the bar with the mouse.
  const bool fromKeys = index != -1;
  if (index == -1) {
    QAction* a = r->menuBar->actionAt(r->menuBar->mapFromGlobal(QPoint(screen.x, screen.y)));
    index = a ? a->property("platPos").toInt() : -1;
  } else if (index == -2) {
    index = -1;
    // Both sides are lowered, so Alt+F and Alt+Shift+F find the same item. The test of want keeps
    // a zero character from matching items without a mnemonic.
    int want = std::tolower(static_cast<unsigned char>(mnemonic));
    for (size_t i = 0; i < m->items.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(ctl::mnemonicOf(m->items[i].text))) == want && want) {
        index = int(i);
        break;
      }
  }
  if (index < 0 || size_t(index) >= m->items.size()) return false;
  TrackingFlag flag;
  send(w, Ev::EnterMenuLoop, 0, 0, 0);
  send(w, Ev::InitMenu, 0, bar, 0);
  uint32_t chosen = 0;
  // Each round shows one pop-up, and moving left or right starts another. The bound ends the loop
  // after 64.
  for (int round = 0; round < 64; ++round) {
    // Handlers run between rounds and may destroy the window or shorten the menu, so everything is
    // looked up anew.
    if (!(r = find(w)) || !(m = menuRecord(bar)) || size_t(index) >= m->items.size()) break;
    // A copy, because the InitMenuPopup handler below may change the item list.
    const MenuItemRecord it = m->items[size_t(index)];
    // A bar item without a pop-up acts as a command at once, unless it is disabled.
    if (!it.sub) {
      if (!(it.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))) chosen = it.id;
      break;
    }
    send(w, Ev::InitMenuPopup, 0, it.sub, makeLparam(index, 0));
    if (!(r = find(w)) || !r->menuBar) break;
    QtCall call;
    QMenu qm;
    Tracker tracker(w, true, false);
    tracker.bar = true;
    // Left and right move to the neighbouring pop-up from the keyboard too.
    tracker.firstActive = fromKeys || round > 0;
    tracker.fill(&qm, it.sub);
    // The action is matched by its stored position, as separators shift the indexes. QRect's
    // bottom is its last row, so an item at y 0 of height 22 has bottom 21, and adding 1 opens the
    // menu at 22.
    QPoint at;
    for (QAction* a : r->menuBar->actions())
      if (a->property("platPos").toInt() == index)
        at = r->menuBar->mapToGlobal(r->menuBar->actionGeometry(a).bottomLeft() + QPoint(0, 1));
    chosen = tracker.run(qm, at);
    call.finish();
    if (!tracker.nav || chosen) break;
    // Left or right: the neighbouring pop-up of the bar.
    int n = int(m->items.size());
    for (int k = 1; k <= n; ++k) {
      // The double remainder wraps negative values: with 3 items, index 0 and nav -1, (-1 % 3 + 3)
      // % 3 is 2. Items without a pop-up are passed over, and k = n comes back to the start, so a
      // lone pop-up opens again.
      int next = ((index + tracker.nav * k) % n + n) % n;
      if (m->items[size_t(next)].sub) {
        index = next;
        break;
      }
    }
  }
  endLoop(w, true, false);
  // Posted rather than sent, so the command is handled from the queue after this function has
  // lowered the tracking flag.
  if (chosen) post(w, Ev::Command, chosen, makeWparam(chosen, 0), 0);
  return true;
}

bool trackSystemMenu(WindowId w) {
  MenuId m = systemMenu(w, false);
  if (!m || menuState().tracking) return false;
  Point at = toScreen(w, {0, 0});
  // TPM_RETURNCMD brings the id back here, so the command is posted like a menu bar's instead of
  // being sent from inside trackPopup.
  uint32_t chosen = trackPopup(m, TPM_RETURNCMD, at, w);
  if (chosen) post(w, Ev::SysCommand, chosen, chosen, 0);
  return true;
}

}  // namespace win

namespace testing {

bool pressInShownMenu(const std::vector<uint32_t>& vks) {
  QWidget* popup = QApplication::activePopupWidget();
  // Returns false without sending anything unless the active pop-up is a menu.
  if (!qobject_cast<QMenu*>(popup)) return false;
  for (uint32_t vk : vks) {
    // Keys other than up, down and return are all sent as Escape.
    Qt::Key key = vk == VK_UP ? Qt::Key_Up : vk == VK_DOWN ? Qt::Key_Down : vk == VK_RETURN ? Qt::Key_Return : Qt::Key_Escape;
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(popup, &e);
    // The keys go on to the menu found at the start, so they stop once no pop-up is left.
    if (!QApplication::activePopupWidget()) break;
  }
  return true;
}

}  // namespace testing

}  // namespace plat
