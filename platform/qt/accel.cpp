// Accelerator tables and the names of keys (the US layout's scan codes).
#include "menus.h"

#include <string>

namespace plat {

namespace {

// Matches key events against accelerator tables and turns virtual keys into scan codes and
// readable names. translateAccelerator picks the first fitting entry and hands it to fire, which
// looks the command up in the window's menu bar, then in its system menu, and sends the matching
// event unless the item is disabled. Names take two steps: scanCode maps the virtual key to a scan
// code, and keyNameOfScan maps that to text. Several keys share a scan code, so the extended flag
// decides between them. The tables are constant; window and menu state is looked up at each call.
struct KeyScan {
  uint32_t vk;
  uint8_t scan;
};

// MapVirtualKey's answers on the US layout for keys that are not letters,
// digits or function keys.
const KeyScan kScans[] = {
    {VK_ESCAPE, 0x01},   {VK_OEM_MINUS, 0x0C}, {VK_OEM_PLUS, 0x0D},  {VK_BACK, 0x0E},     {VK_TAB, 0x0F},
    {VK_OEM_4, 0x1A},    {VK_OEM_6, 0x1B},     {VK_RETURN, 0x1C},    {VK_CONTROL, 0x1D},  {VK_LCONTROL, 0x1D},
    {VK_RCONTROL, 0x1D}, {VK_OEM_1, 0x27},     {VK_OEM_7, 0x28},     {VK_OEM_3, 0x29},    {VK_SHIFT, 0x2A},
    {VK_LSHIFT, 0x2A},   {VK_OEM_5, 0x2B},     {VK_OEM_COMMA, 0x33}, {VK_OEM_PERIOD, 0x34}, {VK_OEM_2, 0x35},
    {VK_RSHIFT, 0x36},   {VK_MULTIPLY, 0x37},  {VK_MENU, 0x38},      {VK_LMENU, 0x38},    {VK_RMENU, 0x38},
    {VK_SPACE, 0x39},    {VK_CAPITAL, 0x3A},   {VK_NUMLOCK, 0x45},   {VK_PAUSE, 0x45},    {VK_SCROLL, 0x46},
    {VK_HOME, 0x47},     {VK_UP, 0x48},        {VK_PRIOR, 0x49},     {VK_SUBTRACT, 0x4A}, {VK_LEFT, 0x4B},
    {VK_CLEAR, 0x4C},    {VK_RIGHT, 0x4D},     {VK_ADD, 0x4E},       {VK_END, 0x4F},      {VK_DOWN, 0x50},
    {VK_NEXT, 0x51},     {VK_INSERT, 0x52},    {VK_DELETE, 0x53},    {VK_DECIMAL, 0x53},  {VK_SNAPSHOT, 0x54},
    {VK_OEM_102, 0x56},  {VK_LWIN, 0x5B},      {VK_RWIN, 0x5C},      {VK_APPS, 0x5D},     {VK_DIVIDE, 0x35},
    {VK_NUMPAD7, 0x47},  {VK_NUMPAD8, 0x48},   {VK_NUMPAD9, 0x49},   {VK_NUMPAD4, 0x4B},  {VK_NUMPAD5, 0x4C},
    {VK_NUMPAD6, 0x4D},  {VK_NUMPAD1, 0x4F},   {VK_NUMPAD2, 0x50},   {VK_NUMPAD3, 0x51},  {VK_NUMPAD0, 0x52},
};

// The rows of the US layout: letters and digits by scan code.
const char kRowChars[] = "\0\0" "1234567890" "\0\0\0\0" "QWERTYUIOP" "\0\0\0\0" "ASDFGHJKL" "\0\0\0\0\0" "ZXCVBNM";

// Extended codes are tried first and fall through to the plain names when they have no entry of
// their own: 0x1C gives Num Enter or Enter, while 0x2A gives Shift either way. Null leaves
// letters, digits and function keys to keyNameOfScan.
const char* nameOfScan(uint32_t scan, bool extended) {
  if (extended) {
    switch (scan) {
      case 0x1C: return "Num Enter";
      case 0x1D: return "Right Ctrl";
      case 0x35: return "Num /";
      case 0x37: return "Prnt Scrn";
      case 0x38: return "Right Alt";
      case 0x45: return "Num Lock";
      case 0x47: return "Home";
      case 0x48: return "Up";
      case 0x49: return "Page Up";
      case 0x4B: return "Left";
      case 0x4D: return "Right";
      case 0x4F: return "End";
      case 0x50: return "Down";
      case 0x51: return "Page Down";
      case 0x52: return "Insert";
      case 0x53: return "Delete";
      case 0x5B: return "Left Windows";
      case 0x5C: return "Right Windows";
      case 0x5D: return "Application";
      default: break;
    }
  }
  switch (scan) {
    case 0x01: return "Esc";
    case 0x0C: return "-";
    case 0x0D: return "=";
    case 0x0E: return "Backspace";
    case 0x0F: return "Tab";
    case 0x1A: return "[";
    case 0x1B: return "]";
    case 0x1C: return "Enter";
    case 0x1D: return "Ctrl";
    case 0x27: return ";";
    case 0x28: return "'";
    case 0x29: return "`";
    case 0x2A: return "Shift";
    case 0x2B: return "\\";
    case 0x33: return ",";
    case 0x34: return ".";
    case 0x35: return "/";
    case 0x36: return "Right Shift";
    case 0x37: return "Num *";
    case 0x38: return "Alt";
    case 0x39: return "Space";
    case 0x3A: return "Caps Lock";
    case 0x45: return "Pause";
    case 0x46: return "Scroll Lock";
    case 0x47: return "Num 7";
    case 0x48: return "Num 8";
    case 0x49: return "Num 9";
    case 0x4A: return "Num -";
    case 0x4B: return "Num 4";
    case 0x4C: return "Num 5";
    case 0x4D: return "Num 6";
    case 0x4E: return "Num +";
    case 0x4F: return "Num 1";
    case 0x50: return "Num 2";
    case 0x51: return "Num 3";
    case 0x52: return "Num 0";
    case 0x53: return "Num Del";
    case 0x54: return "Sys Req";
    case 0x56: return "\\";
    default: return nullptr;
  }
}

// The innermost menu that holds the pop-up `sub` within `menu`, and the
// pop-up's position there.
bool parentOfMenu(MenuId menu, MenuId sub, MenuId& parent, int& pos, int depth = 0) {
  win::MenuRecord* m = win::menuRecord(menu);
  // The depth bound ends the recursion even if menus contain each other in a circle.
  if (!m || depth > 32) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (m->items[i].sub == sub) {
      parent = menu;
      pos = int(i);
      return true;
    }
    if (m->items[i].sub && parentOfMenu(m->items[i].sub, sub, parent, pos, depth + 1)) return true;
  }
  return false;
}

bool itemDisabled(MenuId menu, uint32_t cmd) {
  MenuId holder = 0;
  size_t pos = 0;
  // A command found nowhere counts as enabled.
  if (!win::findMenuItem(menu, cmd, MF_BYCOMMAND, holder, pos)) return false;
  return win::menuRecord(holder)->items[pos].flags & (MF_GRAYED | MF_DISABLED);
}

// A match: the menu's initialisation, then the command.
bool fire(WindowId w, const Accel& a) {
  uint32_t cmd = a.cmd;
  // The key is eaten; under a capture, or for a disabled window, nothing is sent.
  if (capture() || !isEnabled(w)) return true;
  WindowRecord* r = find(w);
  MenuId bar = r ? r->menu : 0;
  MenuId sys = r ? r->systemMenu : 0;
  bool system = false;
  MenuId holder = 0;
  size_t pos = 0;
  if (bar && win::findMenuItem(bar, cmd, MF_BYCOMMAND, holder, pos)) {
    if (!(a.flags & FNOINVERT)) {
      send(w, Ev::InitMenu, 0, bar, 0);
      MenuId parent = 0;
      int at = 0;
      // Only the pop-up that directly holds the item is announced, with its position in its
      // parent; an item on the bar itself needs no such event.
      if (holder != bar && parentOfMenu(bar, holder, parent, at)) send(w, Ev::InitMenuPopup, 0, holder, makeLparam(at, 0));
    }
    // The handlers just called may have destroyed the window or greyed the item, so both are
    // looked at only now.
    if (!isWindow(w) || itemDisabled(bar, cmd)) return true;
  } else if (sys && win::findMenuItem(sys, cmd, MF_BYCOMMAND, holder, pos)) {
    system = true;
    if (itemDisabled(sys, cmd)) return true;
  }
  // A command in neither menu still goes out as Command. The 1 in the high word marks an
  // accelerator as the source: command 0x64 travels as 0x10064.
  if (system) send(w, Ev::SysCommand, cmd, cmd, 0);
  else send(w, Ev::Command, cmd, makeWparam(cmd, 1), 0);
  return true;
}

}  // namespace

// True means the key is used up, even where fire sent nothing.
bool translateAccelerator(WindowId w, const AccelTable& table, Event& e) {
  if (!isWindow(w) || table.empty()) return false;
  bool key = e.kind == Ev::KeyDown || e.kind == Ev::SysKeyDown;
  bool character = e.kind == Ev::Char || e.kind == Ev::SysChar;
  if (!key && !character) return false;
  bool shift = keyState(VK_SHIFT) < 0, ctrl = keyState(VK_CONTROL) < 0;
  // Sys events carry the Alt state in bit 29 of lparam; for the others the key state is asked.
  bool alt = e.kind == Ev::SysKeyDown || e.kind == Ev::SysChar ? (e.lparam & (intptr_t(1) << 29)) != 0
                                                               : keyState(VK_MENU) < 0;
  for (const Accel& a : table) {
    if (a.flags & FVIRTKEY) {
      if (!key || a.key != e.wparam) continue;
      // All three modifiers must agree, so an entry for Ctrl+S does not fire on Ctrl+Shift+S.
      if (bool(a.flags & FSHIFT) != shift || bool(a.flags & FCONTROL) != ctrl || bool(a.flags & FALT) != alt) continue;
    } else {
      // Shift and Ctrl are not compared here, because the character already reflects them.
      if (!character || a.key != (e.wparam & 0xFF)) continue;
      if (bool(a.flags & FALT) != (e.kind == Ev::SysChar)) continue;
    }
    return fire(w, a);
  }
  return false;
}

uint32_t scanCode(uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z') {
    // The index in kRowChars is the scan code: A sits at 30, which is 0x1E.
    for (uint32_t s = 0; s < sizeof kRowChars; ++s)
      if (kRowChars[s] == char(vk)) return s;
  }
  // 0 lies after 9 on the keyboard: 1 gives 0x02, 9 gives 0x0A and 0 gives 0x0B.
  if (vk >= '0' && vk <= '9') return vk == '0' ? 0x0B : 0x02 + (vk - '1');
  if (vk >= VK_F1 && vk <= VK_F10) return 0x3B + (vk - VK_F1);
  if (vk == VK_F11) return 0x57;
  if (vk == VK_F12) return 0x58;
  if (vk >= VK_F13 && vk <= VK_F13 + 11) return 0x64 + (vk - VK_F13);
  for (const KeyScan& k : kScans)
    if (k.vk == vk) return k.scan;
  // 0 stands for an unknown key, which keyNameOfScan turns into an empty name.
  return 0;
}

std::string keyNameOfScan(uint32_t scan, bool extended) {
  if (scan == 0 || scan > 0x7F) return {};
  if (const char* n = nameOfScan(scan, extended)) return n;
  if (scan < sizeof kRowChars && kRowChars[scan]) return std::string(1, kRowChars[scan]);
  // The reverse of scanCode's function key ranges: 0x3B gives 1, and 0x66 gives 0x66 - 0x64 + 13 =
  // 15, so F15. 0 marks a code without a name.
  uint32_t f = scan >= 0x3B && scan <= 0x44 ? scan - 0x3B + 1
               : scan == 0x57                  ? 11
               : scan == 0x58                  ? 12
               : scan >= 0x64 && scan <= 0x6F  ? scan - 0x64 + 13
                                               : 0;
  if (!f) return {};
  std::string name(1, 'F');
  name += std::to_string(f);
  return name;
}

// The caller's flag matters: VK_HOME maps to 0x47, named Home when extended and Num 7 when not.
std::string keyName(uint32_t vk, bool extended) { return keyNameOfScan(scanCode(vk), extended); }

}  // namespace plat
