// Keyboard and mouse input: Qt events become queued input with Windows
// virtual keys and flag bits, double clicks, the key-state tables, the
// characters of keys, mouse capture and cursors.
#include "testing.h"
#include "winsys.h"

#include <QApplication>
#include <QCursor>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace win {

namespace {

constexpr uint8_t kDown = 0x80;
constexpr uint8_t kToggled = 0x01;
constexpr intptr_t kExtended = intptr_t(1) << 24;
constexpr intptr_t kAltDown = intptr_t(1) << 29;
constexpr intptr_t kWasDown = intptr_t(1) << 30;
constexpr intptr_t kReleased = intptr_t(1) << 31;

// The X11 key codes of the right-hand modifiers (evdev numbering).
constexpr quint32 kRightShiftScan = 62, kRightControlScan = 105, kRightAltScan = 108;

struct KeyMap {
  int qt;
  uint32_t vk;
};

// Keys whose virtual key does not follow from the character they carry.
const KeyMap kKeys[] = {
    {Qt::Key_Space, VK_SPACE},        {Qt::Key_Backspace, VK_BACK},    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},        {Qt::Key_Return, VK_RETURN},     {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Escape, VK_ESCAPE},      {Qt::Key_Insert, VK_INSERT},     {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Home, VK_HOME},          {Qt::Key_End, VK_END},           {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT},      {Qt::Key_Left, VK_LEFT},         {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},        {Qt::Key_Down, VK_DOWN},         {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Pause, VK_PAUSE},        {Qt::Key_Print, VK_SNAPSHOT},    {Qt::Key_SysReq, VK_SNAPSHOT},
    {Qt::Key_Help, VK_HELP},          {Qt::Key_Shift, VK_SHIFT},       {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},           {Qt::Key_AltGr, VK_MENU},        {Qt::Key_Meta, VK_LWIN},
    {Qt::Key_Super_L, VK_LWIN},       {Qt::Key_Super_R, VK_RWIN},      {Qt::Key_Menu, VK_APPS},
    {Qt::Key_CapsLock, VK_CAPITAL},   {Qt::Key_NumLock, VK_NUMLOCK},   {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Semicolon, VK_OEM_1},    {Qt::Key_Colon, VK_OEM_1},       {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS},      {Qt::Key_Comma, VK_OEM_COMMA},   {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS},    {Qt::Key_Underscore, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},       {Qt::Key_Question, VK_OEM_2},
    {Qt::Key_QuoteLeft, VK_OEM_3},    {Qt::Key_AsciiTilde, VK_OEM_3},  {Qt::Key_BracketLeft, VK_OEM_4},
    {Qt::Key_BraceLeft, VK_OEM_4},    {Qt::Key_Backslash, VK_OEM_5},   {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6},  {Qt::Key_Apostrophe, VK_OEM_7},
    {Qt::Key_QuoteDbl, VK_OEM_7},     {Qt::Key_Exclam, '1'},           {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},        {Qt::Key_Dollar, '4'},           {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'},       {Qt::Key_Ampersand, '7'},        {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},         {Qt::Key_ParenRight, '0'},
};

// The keypad's own keys when Num Lock is on.
uint32_t keypadKey(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + uint32_t(key - Qt::Key_0);
  switch (key) {
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Period:
    case Qt::Key_Comma: return VK_DECIMAL;
    case Qt::Key_Slash: return VK_DIVIDE;
    default: return 0;
  }
}

// The virtual key of a Qt key and whether Windows calls it extended.
uint32_t virtualKey(const QKeyEvent& e, bool& extended) {
  int key = e.key();
  bool keypad = e.modifiers() & Qt::KeypadModifier;
  extended = false;
  uint32_t vk = 0;
  if (keypad) vk = keypadKey(key);
  if (!vk) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) vk = uint32_t(key);
    else if (key >= Qt::Key_0 && key <= Qt::Key_9) vk = uint32_t(key);
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24) vk = VK_F1 + uint32_t(key - Qt::Key_F1);
    else
      for (const KeyMap& m : kKeys)
        if (m.qt == key) {
          vk = m.vk;
          break;
        }
  }
  if (!vk) {
    if (e.text().isEmpty()) return 0;
    vk = VK_PROCESSKEY;  // a character on a key of its own (another layout)
  }
  switch (vk) {
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_CLEAR:
      extended = !keypad;
      break;
    case VK_RETURN: extended = keypad; break;
    case VK_DIVIDE:
    case VK_NUMLOCK:
    case VK_APPS:
    case VK_LWIN:
    case VK_RWIN:
    case VK_SNAPSHOT: extended = true; break;
    case VK_MENU: extended = key == Qt::Key_AltGr || e.nativeScanCode() == kRightAltScan; break;
    case VK_CONTROL: extended = e.nativeScanCode() == kRightControlScan; break;
    default: break;
  }
  if (vk == VK_CLEAR) extended = false;
  return vk;
}

// The left- or right-hand code of a modifier key.
uint32_t sidedKey(uint32_t vk, bool extended, quint32 scan) {
  switch (vk) {
    case VK_SHIFT: return scan == kRightShiftScan ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
    default: return 0;
  }
}

void setKey(uint8_t* keys, uint32_t vk, bool down) {
  if (vk == 0 || vk > 255) return;
  if (down && !(keys[vk] & kDown) && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) keys[vk] ^= kToggled;
  keys[vk] = uint8_t(down ? keys[vk] | kDown : keys[vk] & ~kDown);
}

bool isDown(const uint8_t* keys, uint32_t vk) { return keys[vk & 255] & kDown; }

// Keys that type no character.
bool typesNothing(uint32_t vk) {
  return (vk >= VK_PRIOR && vk <= VK_HELP) || (vk >= VK_F1 && vk <= 0x87) || (vk >= VK_LWIN && vk <= VK_APPS) ||
         (vk >= VK_SHIFT && vk <= VK_CAPITAL) || (vk >= VK_LSHIFT && vk <= VK_RMENU) || vk == VK_NUMLOCK ||
         vk == VK_SCROLL || vk == VK_CLEAR || vk == 0;
}

// The characters of a key on the US layout, as ToAscii gives them.
std::string usCharacter(uint32_t vk, bool shift, bool caps) {
  static const char* const kShiftedDigits = ")!@#$%^&*(";
  char c = 0;
  if (vk >= 'A' && vk <= 'Z') c = char(shift != caps ? vk : vk + 32);
  else if (vk >= '0' && vk <= '9') c = shift ? kShiftedDigits[vk - '0'] : char(vk);
  else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) c = char('0' + (vk - VK_NUMPAD0));
  else
    switch (vk) {
      case VK_MULTIPLY: c = '*'; break;
      case VK_ADD: c = '+'; break;
      case VK_SUBTRACT: c = '-'; break;
      case VK_DECIMAL: c = '.'; break;
      case VK_DIVIDE: c = '/'; break;
      case VK_OEM_1: c = shift ? ':' : ';'; break;
      case VK_OEM_PLUS: c = shift ? '+' : '='; break;
      case VK_OEM_COMMA: c = shift ? '<' : ','; break;
      case VK_OEM_MINUS: c = shift ? '_' : '-'; break;
      case VK_OEM_PERIOD: c = shift ? '>' : '.'; break;
      case VK_OEM_2: c = shift ? '?' : '/'; break;
      case VK_OEM_3: c = shift ? '~' : '`'; break;
      case VK_OEM_4: c = shift ? '{' : '['; break;
      case VK_OEM_5: c = shift ? '|' : '\\'; break;
      case VK_OEM_6: c = shift ? '}' : ']'; break;
      case VK_OEM_7: c = shift ? '"' : '\''; break;
      default: break;
    }
  return c ? std::string(1, c) : std::string();
}

// What a key types (code-page bytes) with the given key state: control
// characters by Windows' rules, otherwise the text Qt reports for it, or
// the US layout's character.
std::string keyCharacters(uint32_t vk, const uint8_t* keys, const QString* text) {
  bool shift = isDown(keys, VK_SHIFT), ctrl = isDown(keys, VK_CONTROL), alt = isDown(keys, VK_MENU);
  bool caps = keys[VK_CAPITAL] & kToggled;
  switch (vk) {
    case VK_BACK: return ctrl ? "\x7f" : "\b";
    case VK_TAB: return ctrl ? "" : "\t";
    case VK_RETURN: return ctrl ? "\n" : "\r";
    case VK_ESCAPE: return "\x1b";
    case VK_SPACE: return " ";
    default: break;
  }
  if (typesNothing(vk)) return {};
  if (ctrl && !alt) {
    if (vk >= 'A' && vk <= 'Z') return std::string(1, char(vk - 'A' + 1));
    switch (vk) {
      case VK_OEM_4: return "\x1b";
      case VK_OEM_5: return "\x1c";
      case VK_OEM_6: return "\x1d";
      case '6': return shift ? "\x1e" : "";
      case VK_OEM_MINUS: return shift ? "\x1f" : "";
      default: return {};
    }
  }
  if (text && !text->isEmpty()) {
    char16_t first = text->at(0).unicode();
    if (first < 0x20 || first == 0x7F) return {};
    // A letter's case follows Shift and Caps Lock, whatever made the event.
    if (text->size() == 1 && first < 0x80 && std::isalpha(first)) {
      char c = char(first);
      return std::string(1, shift != caps ? char(std::toupper(c)) : char(std::tolower(c)));
    }
    return fromUtf8(text->toStdString());
  }
  return usCharacter(vk, shift, caps);
}

uint32_t buttonKey(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return VK_LBUTTON;
    case Qt::RightButton: return VK_RBUTTON;
    case Qt::MiddleButton: return VK_MBUTTON;
    default: return 0;
  }
}


// The keyboard as of an input event: buttons and modifiers.
void noteButtonsAndModifiers(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  uint8_t* keys = sys().asyncKeys;
  setKey(keys, VK_LBUTTON, buttons & Qt::LeftButton);
  setKey(keys, VK_RBUTTON, buttons & Qt::RightButton);
  setKey(keys, VK_MBUTTON, buttons & Qt::MiddleButton);
  setKey(keys, VK_SHIFT, mods & Qt::ShiftModifier);
  setKey(keys, VK_CONTROL, mods & Qt::ControlModifier);
  setKey(keys, VK_MENU, mods & Qt::AltModifier);
}

Point screenPoint(const QPointF& p) { return {int32_t(std::lround(p.x())), int32_t(std::lround(p.y()))}; }

}  // namespace

// ---- for Qt ----

uint32_t mouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  uint32_t mk = 0;
  if (buttons & Qt::LeftButton) mk |= MK_LBUTTON;
  if (buttons & Qt::RightButton) mk |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) mk |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) mk |= MK_SHIFT;
  if (mods & Qt::ControlModifier) mk |= MK_CONTROL;
  return mk;
}

uint32_t vkOf(const QKeyEvent& e) {
  bool extended = false;
  return virtualKey(e, extended);
}

int qtKeyOf(uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z') return int(vk);
  if (vk >= '0' && vk <= '9') return int(vk);
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return Qt::Key_F1 + int(vk - VK_F1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return Qt::Key_0 + int(vk - VK_NUMPAD0);
  switch (vk) {
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_DECIMAL: return Qt::Key_Period;
    case VK_DIVIDE: return Qt::Key_Slash;
    default: break;
  }
  for (const KeyMap& m : kKeys)
    if (m.vk == vk) return m.qt;
  return 0;
}

Qt::KeyboardModifiers qtModifiers(bool async) {
  const uint8_t* keys = async ? sys().asyncKeys : sys().syncKeys;
  Qt::KeyboardModifiers m;
  if (isDown(keys, VK_SHIFT)) m |= Qt::ShiftModifier;
  if (isDown(keys, VK_CONTROL)) m |= Qt::ControlModifier;
  if (isDown(keys, VK_MENU)) m |= Qt::AltModifier;
  return m;
}

// ---- from Qt ----

void qtKey(WindowRecord&, QKeyEvent* e, bool press) {
  System& s = sys();
  bool extended = false;
  uint32_t vk = virtualKey(*e, extended);
  if (!vk) return;
  uint8_t* keys = s.asyncKeys;
  // A modifier released while a menu or another widget had the keyboard
  // never came here and would stay down (Alt held forever after a menu
  // chosen with Alt+letter makes Ctrl+Q read as Ctrl+Alt+Q): the event's own
  // modifiers say which are up. Modifiers are only released here, never
  // pressed.
  if (vk != VK_SHIFT && vk != VK_CONTROL && vk != VK_MENU) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    const struct {
      Qt::KeyboardModifier flag;
      uint32_t vks[3];
    } modifiers[] = {{Qt::ShiftModifier, {VK_SHIFT, VK_LSHIFT, VK_RSHIFT}},
                     {Qt::ControlModifier, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL}},
                     {Qt::AltModifier, {VK_MENU, VK_LMENU, VK_RMENU}}};
    for (const auto& m : modifiers)
      if (!(mods & m.flag) && isDown(s.asyncKeys, m.vks[0]))
        for (uint8_t* table : {s.asyncKeys, s.syncKeys})
          for (uint32_t k : m.vks) setKey(table, k, false);
  }
  bool wasDown = isDown(keys, vk);
  // A key held down repeats as a release and a press of one server time.
  // Qt marks both as repeats only when it finds the press already queued
  // behind the release; otherwise the press looks fresh, and a window that
  // opened while the key was held (a dialog chosen by a menu letter) takes
  // it for a key pressed on it. Events made by a program carry no time.
  const uint64_t at = e->timestamp();
  const bool repeatPair = press && at != 0 && s.releasedKey == vk && s.releasedAt == at;
  s.releasedKey = press ? 0 : vk;
  s.releasedAt = press ? 0 : at;
  setKey(keys, vk, press);
  uint32_t sided = sidedKey(vk, extended, e->nativeScanCode());
  if (sided) setKey(keys, sided, press);
  // Alt held: system keys (with Ctrl too they are plain keys, as AltGr
  // types characters); the Alt key's own release is a system key as well.
  bool alt = isDown(keys, VK_MENU);
  bool ctrl = isDown(keys, VK_CONTROL);
  bool system = (alt && !ctrl) || vk == VK_F10 || (!press && vk == VK_MENU && !ctrl);

  InputRecord in;
  in.code = vk;
  in.sided = sided;
  in.wparam = vk;
  in.lparam = 1 | (extended ? kExtended : 0) | (alt ? kAltDown : 0);
  if (press) {
    if (wasDown || repeatPair || e->isAutoRepeat()) in.lparam |= kWasDown;
    QString text = e->text();
    in.chars = keyCharacters(vk, keys, &text);
  } else {
    in.lparam |= kWasDown | kReleased;
  }
  in.target = s.focus;
  if (!find(in.target)) {
    // Without a focus the active window gets the keys as system keys.
    in.target = s.active;
    system = true;
    if (!find(in.target)) return;
  }
  in.kind = press ? (system ? Ev::SysKeyDown : Ev::KeyDown) : (system ? Ev::SysKeyUp : Ev::KeyUp);
  in.screen = s.cursorPos;
  in.time = tickCount();
  enqueueInput(std::move(in));
}

void qtInputMethod(WindowRecord&, QInputMethodEvent* e) {
  System& s = sys();
  if (e->commitString().isEmpty() || !find(s.focus)) return;
  for (char c : fromUtf8(e->commitString().toStdString())) {
    InputRecord in;
    in.kind = Ev::Char;
    in.code = uint8_t(c);
    in.wparam = uint8_t(c);
    in.lparam = 1;
    in.target = s.focus;
    in.screen = s.cursorPos;
    in.time = tickCount();
    enqueueInput(std::move(in));
  }
}

void qtMouse(WindowRecord& r, QMouseEvent* e) {
  System& s = sys();
  Point screen = screenPoint(e->globalPosition());
  s.cursorPos = screen;
  noteButtonsAndModifiers(e->buttons(), e->modifiers());
  InputRecord in;
  in.target = r.id;
  in.wparam = mouseKeys(e->buttons(), e->modifiers());
  in.screen = screen;
  in.time = tickCount();
  switch (e->type()) {
    case QEvent::MouseMove: {
      in.kind = Ev::MouseMove;
      if (!s.input.empty()) {
        InputRecord& last = s.input.back();
        if (last.kind == Ev::MouseMove && last.target == in.target && last.wparam == in.wparam) {
          last.screen = in.screen;
          last.time = in.time;
          noteKinds(QS_MOUSEMOVE);
          return;
        }
      }
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      in.code = buttonKey(e->button());
      if (!in.code) return;
      in.kind = Ev::ButtonDown;
      // Double clicks are settled here, on the window that takes the press.
      WindowId taker = s.capture ? s.capture : r.id;
      WindowRecord* t = find(taker);
      System::Click& last = s.lastClick;
      bool dbl = t && (t->cls->info.style & CS_DBLCLKS) && last.valid && last.window == taker &&
                 last.button == in.code && in.time - last.time <= s.doubleClickTime &&
                 std::abs(screen.x - last.pos.x) <= sysMetric(SM_CXDOUBLECLK) / 2 &&
                 std::abs(screen.y - last.pos.y) <= sysMetric(SM_CYDOUBLECLK) / 2;
      if (dbl) {
        in.kind = Ev::ButtonDblClk;
        last.valid = false;
      } else {
        last = {true, taker, in.code, in.time, screen};
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      in.code = buttonKey(e->button());
      if (!in.code) return;
      in.kind = Ev::ButtonUp;
      break;
    default: return;
  }
  enqueueInput(std::move(in));
}

void qtFrameMouse(WindowRecord& r, QMouseEvent* e) {
  System& s = sys();
  Point screen = screenPoint(e->globalPosition());
  s.cursorPos = screen;
  noteButtonsAndModifiers(e->buttons(), e->modifiers());
  // What follows a press on the frame (the drag, the release) belongs to the
  // loop the press starts: it goes as ordinary mouse input, which the
  // capture that loop takes settles, even when it arrives before the loop
  // runs. Moves over the frame without a button go nowhere.
  if (e->type() == QEvent::MouseButtonRelease || (e->type() == QEvent::MouseMove && e->buttons() != Qt::NoButton) ||
      (e->type() != QEvent::MouseMove && s.capture)) {
    qtMouse(r, e);
    return;
  }
  // Qt reports the second press of a double click as a double click
  // alone: it is the frame's double click (a caption's, say), which
  // windows answer without CS_DBLCLKS.
  const bool second = e->type() == QEvent::MouseButtonDblClick;
  if (e->type() != QEvent::MouseButtonPress && !second) return;
  uint32_t button = buttonKey(e->button());
  if (!button) return;
  InputRecord in;
  in.kind = second ? Ev::NcButtonDblClk : Ev::NcButtonDown;
  in.code = button;
  in.target = r.id;
  in.wparam = frameHitTest(r, {screen.x - r.rect.left, screen.y - r.rect.top});
  in.screen = screen;
  in.time = tickCount();
  enqueueInput(std::move(in));
}

void qtWheel(WindowRecord& r, QWheelEvent* e) {
  System& s = sys();
  Point screen = screenPoint(e->globalPosition());
  s.cursorPos = screen;
  noteButtonsAndModifiers(e->buttons(), e->modifiers());
  QPoint delta = e->angleDelta();
  bool horizontal = delta.y() == 0 && delta.x() != 0;
  int amount = horizontal ? -delta.x() : delta.y();
  if (amount == 0) return;
  InputRecord in;
  in.kind = Ev::MouseWheel;
  in.code = horizontal ? 1 : 0;
  in.target = r.id;
  in.wparam = makeWparam(mouseKeys(e->buttons(), e->modifiers()), uint32_t(amount));
  in.screen = screen;
  in.time = tickCount();
  enqueueInput(std::move(in));
}

// ---- settling queued input ----

bool resolveInput(const InputRecord& in, Event& out) {
  System& s = sys();
  out = Event{};
  out.kind = in.kind;
  out.code = in.code;
  out.wparam = in.wparam;
  out.time = in.time;
  out.pos = in.screen;
  if (in.kind >= KeyFirst && in.kind <= KeyLast) {
    if (!find(in.target)) return false;
    out.window = in.target;
    out.lparam = in.lparam;
    return true;
  }
  if (in.kind == Ev::NcButtonDown || in.kind == Ev::NcButtonDblClk) {
    // A press on the window's own parts (its menu bar): no capture applies.
    WindowRecord* t = find(in.target);
    if (!t || !enabledForInput(*t)) return false;
    out.window = t->id;
    out.lparam = makeLparam(in.screen.x, in.screen.y);
    return true;
  }
  WindowRecord* r = find(s.capture ? s.capture : in.target);
  if (!r) return false;
  if (!s.capture) {
    // Disabled windows take no input: a click on a disabled child goes to
    // the enabled window that holds it; nothing takes a click on a
    // disabled top-level window.
    WindowRecord* taker = r;
    for (WindowRecord* x = r; x; x = x->isChild() ? find(x->parent) : nullptr) {
      if (!x->enabledSelf()) {
        if (!x->isChild()) return false;
        taker = find(x->parent);
      }
    }
    r = taker;
    if (!r) return false;
  }
  out.window = r->id;
  if (in.kind == Ev::MouseWheel) {
    out.lparam = makeLparam(in.screen.x, in.screen.y);
  } else {
    Point c = fromScreen(r->id, in.screen);
    out.lparam = makeLparam(c.x, c.y);
  }
  return true;
}

void keepKeyState(const InputRecord& in) {
  // A key pressed or released for a window that went before it took the
  // key (a dialog ended by a key its chooser handled, with the releases of
  // the keys that opened it still queued) reads as it is all the same: a
  // release lost here kept Shift down for good, and the next shortcut read
  // with Shift opened nothing.
  const bool down = in.kind == Ev::KeyDown || in.kind == Ev::SysKeyDown;
  if (!down && in.kind != Ev::KeyUp && in.kind != Ev::SysKeyUp) return;
  System& s = sys();
  setKey(s.syncKeys, in.code, down);
  if (in.sided) setKey(s.syncKeys, in.sided, down);
}

bool takeInput(const InputRecord& in, Event& e) {
  System& s = sys();
  s.lastTime = e.time;
  s.lastPos = e.pos;
  if (e.kind >= KeyFirst && e.kind <= KeyLast) {
    if (e.kind == Ev::Char || e.kind == Ev::SysChar) return true;
    bool down = e.kind == Ev::KeyDown || e.kind == Ev::SysKeyDown;
    uint32_t vk = e.code;
    setKey(s.syncKeys, vk, down);
    if (in.sided) setKey(s.syncKeys, in.sided, down);
    if (down) {
      s.keyChars.push_back({e.time, e.wparam, e.lparam, in.chars});
      if (s.keyChars.size() > 32) s.keyChars.pop_front();
    }
    return true;
  }
  if (e.kind == Ev::ButtonDown || e.kind == Ev::ButtonDblClk || e.kind == Ev::ButtonUp)
    setKey(s.syncKeys, e.code, e.kind != Ev::ButtonUp);
  if (s.leaveTracked && e.kind != Ev::MouseWheel) {
    // The pointer left the tracked window: it went to another window, or it
    // moved outside the client area of the window that holds the capture.
    WindowId tracked = s.leaveTracked;
    Point c = fromScreen(tracked, e.pos);
    Rect client = clientRect(tracked);
    bool inside = c.x >= client.left && c.x < client.right && c.y >= client.top && c.y < client.bottom;
    if (e.window != tracked || !inside || e.kind == Ev::NcButtonDown || e.kind == Ev::NcButtonDblClk) {
      s.leaveTracked = 0;
      post(tracked, Ev::MouseLeave, 0, 0, 0);
    }
  }
  if (e.kind == Ev::MouseWheel || e.kind == Ev::NcButtonDown || e.kind == Ev::NcButtonDblClk || s.capture)
    return true;
  WindowId w = e.window;
  WindowRecord* r = find(w);
  if (!r) return false;
  if (e.kind == Ev::ButtonDown || e.kind == Ev::ButtonDblClk) {
    WindowRecord* top = topLevelOf(r);
    if (top && (top->id != s.active || !s.appActive)) {
      intptr_t answer = sendTo(*r, Ev::MouseActivate, 0, top->id, makeLparam(HTCLIENT, int32_t(e.kind)));
      if (answer == 0) answer = MA_ACTIVATE;
      if ((answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) && (top = find(top->id)))
        setActive(top, WA_CLICKACTIVE);
      if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return false;
      if (!(r = find(w))) return false;
    }
  }
  s.cursorWindow = w;
  sendTo(*r, Ev::SetCursor, 0, w, makeLparam(HTCLIENT, int32_t(e.kind)));
  return find(w) != nullptr;
}

// ---- cursors ----

QCursor qtCursor(CursorId c) {
  switch (c) {
    case 0: return QCursor(Qt::BlankCursor);
    case IDC_ARROW: return QCursor(Qt::ArrowCursor);
    case IDC_IBEAM: return QCursor(Qt::IBeamCursor);
    case IDC_WAIT: return QCursor(Qt::WaitCursor);
    case IDC_CROSS: return QCursor(Qt::CrossCursor);
    case IDC_UPARROW: return QCursor(Qt::UpArrowCursor);
    case IDC_SIZENWSE: return QCursor(Qt::SizeFDiagCursor);
    case IDC_SIZENESW: return QCursor(Qt::SizeBDiagCursor);
    case IDC_SIZEWE: return QCursor(Qt::SizeHorCursor);
    case IDC_SIZENS: return QCursor(Qt::SizeVerCursor);
    case IDC_SIZEALL: return QCursor(Qt::SizeAllCursor);
    case IDC_NO: return QCursor(Qt::ForbiddenCursor);
    case IDC_HAND: return QCursor(Qt::PointingHandCursor);
    case IDC_APPSTARTING: return QCursor(Qt::BusyCursor);
    case IDC_HELP: return QCursor(Qt::WhatsThisCursor);
    default: break;
  }
  auto it = sys().cursors.find(c);
  return it == sys().cursors.end() ? QCursor(Qt::ArrowCursor) : it->second;
}

void applyCursor() {
  System& s = sys();
  WindowId on = s.capture ? s.capture : s.cursorWindow;
  s.cursorShownOn = on;
  WindowRecord* r = find(on);
  if (r && r->clientWidget) r->clientWidget->setCursor(qtCursor(s.cursor));
}

}  // namespace win

// ---- key state ----

int16_t keyState(uint32_t vk, bool async) {
  win::System& s = sys();
  if (async && s.app) {
    win::rethrowOutside();
    win::pumpForPoll();
    // Qt sends no key events while none of our windows has the keyboard;
    // then the server tells. A key the table holds down is asked of the
    // server as well: its release goes to the window that had the keyboard,
    // and when Qt reads it only after that window is gone (a window the
    // key's own press closed, such as Escape on the welcome screen) it never
    // comes here, and the key would read as held for good. Only that key is
    // taken from the server: another key's press the server has and Qt has
    // not yet delivered would otherwise come as a repeat. The mouse buttons
    // are no keys of the server's keymap.
    const bool heldKey = (s.asyncKeys[vk & 255] & win::kDown) && vk != VK_LBUTTON && vk != VK_RBUTTON &&
                         vk != VK_MBUTTON && vk != VK_XBUTTON1 && vk != VK_XBUTTON2;
    if (!QGuiApplication::focusWindow())
      win::readServerKeys();
    else if (heldKey)
      win::readServerKeys(vk);
  }
  uint8_t k = (async ? s.asyncKeys : s.syncKeys)[vk & 255];
  return int16_t(((k & win::kDown) ? 0x8000 : 0) | (k & win::kToggled));
}

uint32_t keyChar(uint32_t vk) {
  std::string c = win::keyCharacters(vk, sys().syncKeys, nullptr);
  if (c.empty()) return 0;
  return c.size() == 1 ? uint8_t(c[0]) : (uint32_t(uint8_t(c[0])) << 8) | uint8_t(c[1]);
}

bool translate(const Event& e) {
  win::System& s = sys();
  if (e.kind != Ev::KeyDown && e.kind != Ev::SysKeyDown) return false;
  std::string chars;
  bool known = false;
  for (auto it = s.keyChars.rbegin(); it != s.keyChars.rend(); ++it)
    if (it->time == e.time && it->vk == e.wparam && it->lparam == e.lparam) {
      chars = it->chars;
      known = true;
      break;
    }
  // An event the program made itself: the character by the key state.
  if (!known) chars = win::keyCharacters(uint32_t(e.wparam), s.syncKeys, nullptr);
  if (chars.empty()) return false;
  Ev kind = e.kind == Ev::SysKeyDown ? Ev::SysChar : Ev::Char;
  for (char c : chars) post(e.window, kind, uint8_t(c), uint8_t(c), e.lparam);
  return true;
}

int32_t penPressure() {
  win::System& s = sys();
  if (s.app && !s.inDragLoop) {
    win::rethrowOutside();
    win::pump();
  }
  return s.penPressure;
}

Point cursorPos() {
  win::System& s = sys();
  if (s.app) {
    // Inside a drag the pointer is read where it is, without taking in
    // events: the drag's loop is the one that takes them in.
    if (!s.inDragLoop) {
      win::rethrowOutside();
      win::pump();
    }
    if (!s.offscreen) {
      QPoint p = QCursor::pos();
      s.cursorPos = {p.x(), p.y()};
    }
  }
  return s.cursorPos;
}

bool setCursorPos(Point screen) {
  win::System& s = sys();
  s.cursorPos = screen;
  if (s.app && !s.offscreen) {
    win::QtCall call;
    QCursor::setPos(screen.x, screen.y);
    call.finish();
  }
  return true;
}

uint32_t doubleClickTime() { return sys().doubleClickTime; }
void setDoubleClickTime(uint32_t ms) { sys().doubleClickTime = ms ? ms : 500; }

void beep() {
  if (sys().app) QApplication::beep();
}

// ---- capture ----

bool trackMouseLeave(WindowId w, bool cancel) {
  win::System& s = sys();
  if (cancel) {
    if (s.leaveTracked == w) s.leaveTracked = 0;
    return true;
  }
  if (!win::find(w)) return false;
  s.leaveTracked = w;
  return true;
}

WindowId setCapture(WindowId w) {
  win::System& s = sys();
  WindowRecord* r = find(w);
  if (!r) return 0;
  WindowId old = s.capture;
  if (old == w) return old;
  s.capture = w;
  if (WindowRecord* o = find(old); o && o->clientWidget && QWidget::mouseGrabber() == o->clientWidget)
    o->clientWidget->releaseMouse();
  // Qt delivers the mouse outside the window only to a grab; without a
  // window system plat routes the input itself.
  if (!s.offscreen && r->clientWidget && r->clientWidget->isVisible()) r->clientWidget->grabMouse();
  if (WindowRecord* o = find(old)) win::sendTo(*o, Ev::CaptureChanged, 0, 0, w);
  return old;
}

bool releaseCapture() {
  win::System& s = sys();
  WindowId old = s.capture;
  if (!old) return true;
  s.capture = 0;
  WindowRecord* o = find(old);
  if (o && o->clientWidget && QWidget::mouseGrabber() == o->clientWidget) o->clientWidget->releaseMouse();
  if (o) win::sendTo(*o, Ev::CaptureChanged, 0, 0, 0);
  return true;
}

WindowId capture() { return sys().capture; }

// ---- cursors ----

CursorId loadCursor(uint32_t idc) {
  switch (idc) {
    case IDC_ARROW:
    case IDC_IBEAM:
    case IDC_WAIT:
    case IDC_CROSS:
    case IDC_UPARROW:
    case IDC_SIZENWSE:
    case IDC_SIZENESW:
    case IDC_SIZEWE:
    case IDC_SIZENS:
    case IDC_SIZEALL:
    case IDC_NO:
    case IDC_HAND:
    case IDC_APPSTARTING:
    case IDC_HELP: return idc;
    default: return 0;
  }
}

CursorId createCursor(const Bitmap& image, Point hotspot) {
  win::System& s = sys();
  if (image.empty() || !s.app) return 0;
  Bitmap argb = image.bpp() == 32 ? image : image.convert(32);
  QImage q(argb.width(), argb.height(), QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) std::memcpy(q.scanLine(y), argb.row(y), size_t(argb.width()) * 4);
  CursorId id = s.nextCursor++;
  s.cursors.emplace(id, QCursor(QPixmap::fromImage(q), hotspot.x, hotspot.y));
  return id;
}

bool destroyCursor(CursorId c) { return sys().cursors.erase(c) > 0; }

CursorId setCursor(CursorId c) {
  win::System& s = sys();
  CursorId old = s.cursor;
  s.cursor = c;
  if (c != old || s.cursorShownOn != (s.capture ? s.capture : s.cursorWindow)) win::applyCursor();
  return old;
}

CursorId cursor() { return sys().cursor; }

}  // namespace plat

namespace plat::testing {

void setPointer(Point screen) { sys().cursorPos = screen; }

void setAsyncKey(uint32_t vk, bool down) {
  for (uint8_t* table : {sys().asyncKeys, sys().syncKeys}) {
    uint8_t& k = table[vk & 255];
    k = down ? uint8_t(k | win::kDown) : uint8_t(k & ~win::kDown);
  }
}

void queueKey(uint32_t vk, bool press, bool extended) {
  win::System& s = sys();
  win::InputRecord in;
  in.code = vk;
  in.wparam = vk;
  in.lparam = 1 | (extended ? win::kExtended : 0);
  if (press)
    in.chars = win::keyCharacters(vk, s.syncKeys, nullptr);
  else
    in.lparam |= win::kWasDown | win::kReleased;
  in.target = s.focus;
  if (!win::find(in.target)) return;
  in.kind = press ? Ev::KeyDown : Ev::KeyUp;
  in.screen = s.cursorPos;
  in.time = tickCount();
  win::enqueueInput(std::move(in));
}

}  // namespace plat::testing
