// The keyboard as the X server sees it. Qt tells us of keys only while one of
// our windows has the keyboard, so a key held before any window exists, or
// while another program has the focus, is read from the server's keymap.
#include "winsys.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace plat::win {

namespace {

constexpr uint8_t kXDown = 0x80;
constexpr uint8_t kXToggled = 0x01;

// X keysyms (X11/keysymdef.h values; the protocol fixes them).
enum : uint32_t {
  kSymSpace = 0x0020,
  kSymKeypadHome = 0xff95,  // KP_Home .. KP_Delete: the keypad without Num Lock
  kSymKeypadDelete = 0xff9f,
  kSymKeypad0 = 0xffb0,
  kSymKeypad9 = 0xffb9,
  kSymF1 = 0xffbe,
  kSymF24 = 0xffd5,
  kSymNumLock = 0xff7f,
};

struct SymKey {
  uint32_t sym;
  uint32_t vk;
};

// Keysyms whose virtual key is not a range of letters, digits or functions.
// Generic modifiers (VK_SHIFT ...) follow from their sided keys.
constexpr SymKey kSymKeys[] = {
    {0xff08, VK_BACK},      {0xff09, VK_TAB},       {0xfe20, VK_TAB},        {0xff0d, VK_RETURN},
    {0xff1b, VK_ESCAPE},    {0xffff, VK_DELETE},    {0xff63, VK_INSERT},     {0xff50, VK_HOME},
    {0xff57, VK_END},       {0xff55, VK_PRIOR},     {0xff56, VK_NEXT},       {0xff51, VK_LEFT},
    {0xff52, VK_UP},        {0xff53, VK_RIGHT},     {0xff54, VK_DOWN},       {0xff0b, VK_CLEAR},
    {0xff13, VK_PAUSE},     {0xff61, VK_SNAPSHOT},  {0xff15, VK_SNAPSHOT},   {0xff6a, VK_HELP},
    {0xffe1, VK_LSHIFT},    {0xffe2, VK_RSHIFT},    {0xffe3, VK_LCONTROL},   {0xffe4, VK_RCONTROL},
    {0xffe9, VK_LMENU},     {0xffea, VK_RMENU},     {0xffe7, VK_LMENU},      {0xffe8, VK_RMENU},
    {0xfe03, VK_RMENU},     {0xffeb, VK_LWIN},      {0xffec, VK_RWIN},       {0xff67, VK_APPS},
    {0xffe5, VK_CAPITAL},   {kSymNumLock, VK_NUMLOCK}, {0xff14, VK_SCROLL},
    // The keypad: Enter, operators, and its keys without Num Lock.
    {0xff8d, VK_RETURN},    {0xffaa, VK_MULTIPLY},  {0xffab, VK_ADD},        {0xffac, VK_SEPARATOR},
    {0xffad, VK_SUBTRACT},  {0xffae, VK_DECIMAL},   {0xffaf, VK_DIVIDE},     {0xff95, VK_HOME},
    {0xff96, VK_LEFT},      {0xff97, VK_UP},        {0xff98, VK_RIGHT},      {0xff99, VK_DOWN},
    {0xff9a, VK_PRIOR},     {0xff9b, VK_NEXT},      {0xff9c, VK_END},        {0xff9d, VK_CLEAR},
    {0xff9e, VK_INSERT},    {0xff9f, VK_DELETE},    {0xff80, VK_SPACE},      {0xff89, VK_TAB},
};

uint32_t symKey(uint32_t sym) {
  if (sym >= 'a' && sym <= 'z') return sym - 'a' + 'A';
  if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9') || sym == kSymSpace) return sym;
  if (sym >= kSymKeypad0 && sym <= kSymKeypad9) return VK_NUMPAD0 + (sym - kSymKeypad0);
  if (sym >= kSymF1 && sym <= kSymF24) return VK_F1 + (sym - kSymF1);
  for (const SymKey& k : kSymKeys)
    if (k.sym == sym) return k.vk;
  return 0;
}

// What each key code of the server means: the virtual key of its first
// keysym, and for keypad keys the digit they give with Num Lock on.
struct KeyCodeMap {
  xcb_connection_t* connection = nullptr;
  uint8_t vk[256] = {};
  uint8_t numLockVk[256] = {};
  bool known[256] = {};  // virtual keys this map can report
  uint16_t numLockMask = 0;  // Num Lock's bit in the key and button mask
};

KeyCodeMap& codeMap() {
  static KeyCodeMap map;
  return map;
}

xcb_connection_t* qtConnection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  return c && !xcb_connection_has_error(c) ? c : nullptr;
}

// The modifier bit of the Num Lock key in the server's key and button mask
// (0 when no modifier holds it).
uint16_t numLockMask(xcb_connection_t* c, const KeyCodeMap& map) {
  std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> reply(
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr), &std::free);
  if (!reply) return 0;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
  int per = reply->keycodes_per_modifier;
  if (xcb_get_modifier_mapping_keycodes_length(reply.get()) < 8 * per) return 0;
  for (int mod = 0; mod < 8; ++mod)
    for (int j = 0; j < per; ++j)
      if (xcb_keycode_t code = codes[mod * per + j]; code && map.vk[code] == VK_NUMLOCK) return uint16_t(1u << mod);
  return 0;
}

// Reads the keyboard mapping once per connection.
const KeyCodeMap* keyCodes(xcb_connection_t* c) {
  KeyCodeMap& map = codeMap();
  if (map.connection == c) return &map;
  const xcb_setup_t* setup = xcb_get_setup(c);
  if (!setup || setup->min_keycode < 8 || setup->max_keycode < setup->min_keycode) return nullptr;
  uint8_t first = setup->min_keycode;
  uint8_t count = uint8_t(setup->max_keycode - first + 1);
  std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply(
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr), &std::free);
  if (!reply) return nullptr;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
  int total = xcb_get_keyboard_mapping_keysyms_length(reply.get());
  int per = reply->keysyms_per_keycode;
  map = KeyCodeMap{};
  for (int i = 0; per > 0 && (i + 1) * per <= total; ++i) {
    int code = first + i;
    if (code > 255) break;
    const xcb_keysym_t* ks = syms + i * per;
    uint32_t vk = symKey(ks[0]);
    if (!vk && per > 1) vk = symKey(ks[1]);  // a key whose first level is empty
    map.vk[code] = uint8_t(vk);
    map.numLockVk[code] = uint8_t(vk);
    if (ks[0] >= kSymKeypadHome && ks[0] <= kSymKeypadDelete)
      for (int j = 1; j < per; ++j)
        if (uint32_t d = symKey(ks[j]); (d >= VK_NUMPAD0 && d <= VK_NUMPAD9) || d == VK_DECIMAL) {
          map.numLockVk[code] = uint8_t(d);
          break;
        }
    map.known[map.vk[code]] = map.known[map.numLockVk[code]] = true;
  }
  map.known[0] = false;
  for (uint32_t generic : {VK_SHIFT, VK_CONTROL, VK_MENU}) map.known[generic] = true;
  map.numLockMask = numLockMask(c, map);
  map.connection = c;
  return &map;
}

}  // namespace

bool readServerKeys(uint32_t only) {
  xcb_connection_t* c = qtConnection();
  if (!c) return false;
  const KeyCodeMap* map = keyCodes(c);
  if (!map) return false;
  xcb_query_keymap_cookie_t keymapCookie = xcb_query_keymap(c);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(c, screen ? screen->root : 0);
  std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keymap(
      xcb_query_keymap_reply(c, keymapCookie, nullptr), &std::free);
  std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
      xcb_query_pointer_reply(c, pointerCookie, nullptr), &std::free);
  if (!keymap) return false;
  uint16_t state = pointer ? pointer->mask : 0;
  bool numLock = state & map->numLockMask;

  bool down[256] = {};
  for (int code = 8; code < 256; ++code)
    if (keymap->keys[code / 8] & (1u << (code % 8))) down[numLock ? map->numLockVk[code] : map->vk[code]] = true;
  down[0] = false;
  down[VK_SHIFT] = down[VK_LSHIFT] || down[VK_RSHIFT];
  down[VK_CONTROL] = down[VK_LCONTROL] || down[VK_RCONTROL];
  down[VK_MENU] = down[VK_LMENU] || down[VK_RMENU];

  // The server's answer replaces the down bits of every key it can name (or
  // of the one key asked for); the mouse buttons and keys it cannot name
  // keep what Qt's events told.
  uint8_t* keys = sys().asyncKeys;
  for (int vk = 1; vk < 256; ++vk)
    if (map->known[vk] && (only == 0 || uint32_t(vk) == (only & 255)))
      keys[vk] = uint8_t(down[vk] ? keys[vk] | kXDown : keys[vk] & ~kXDown);
  if (pointer && only == 0) {
    auto toggle = [&](uint32_t vk, bool on) { keys[vk] = uint8_t(on ? keys[vk] | kXToggled : keys[vk] & ~kXToggled); };
    toggle(VK_CAPITAL, state & XCB_MOD_MASK_LOCK);
    toggle(VK_NUMLOCK, numLock);
  }
  return true;
}

void forgetServerKeys() { codeMap() = KeyCodeMap{}; }

}  // namespace plat::win
