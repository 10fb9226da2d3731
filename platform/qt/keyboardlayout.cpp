// The keyboard layouts of the X server: the layouts configured as keyboard
// groups, the group that is active, and locking another group. A layout's
// language is the Windows language identifier of what it types (0x040D for
// the Hebrew layout "il", 0x0401 for "ara", ...), which is what the text
// asks for when it decides where typed numbers go.
#include "platform/app.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
// The XKB header names a field "explicit", a C++ keyword.
#define explicit xkb_explicit_field
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

namespace {

// What tests declared in place of the server's groups.
struct LayoutOverride {
  std::vector<uint16_t> groups;
  size_t active = 0;
};

std::optional<LayoutOverride>& layoutOverride() {
  static std::optional<LayoutOverride> o;
  return o;
}

struct LayoutLanguage {
  std::string_view layout;
  uint16_t language;
};

// The layouts (XKB symbols names) and the languages they type. A layout
// named by its country types the country's main language; every layout of
// Arabic letters is the Arabic keyboard (0x0401), whatever the country, as
// one Hebrew keyboard (0x040D) serves every Hebrew layout.
constexpr LayoutLanguage kLayoutLanguages[] = {
    {"us", 0x0409},    {"gb", 0x0809},    {"ie", 0x1809},    {"au", 0x0C09},    {"nz", 0x1409},
    {"za", 0x1C09},    {"il", 0x040D},    {"ara", 0x0401},   {"iq", 0x0401},    {"sy", 0x0401},
    {"ma", 0x0401},    {"tn", 0x0401},    {"de", 0x0407},    {"at", 0x0C07},    {"ch", 0x0807},    {"fr", 0x040C},
    {"be", 0x080C},    {"ca", 0x0C0C},    {"es", 0x0C0A},    {"latam", 0x080A}, {"pt", 0x0816},
    {"br", 0x0416},    {"it", 0x0410},    {"nl", 0x0413},    {"se", 0x041D},    {"no", 0x0414},
    {"dk", 0x0406},    {"fi", 0x040B},    {"is", 0x040F},    {"ru", 0x0419},    {"ua", 0x0422},
    {"by", 0x0423},    {"pl", 0x0415},    {"cz", 0x0405},    {"sk", 0x041B},    {"hu", 0x040E},
    {"ro", 0x0418},    {"bg", 0x0402},    {"rs", 0x0C1A},    {"hr", 0x041A},    {"si", 0x0424},
    {"ba", 0x141A},    {"mk", 0x042F},    {"al", 0x041C},    {"gr", 0x0408},    {"tr", 0x041F},
    {"lt", 0x0427},    {"lv", 0x0426},    {"ee", 0x0425},    {"ir", 0x0429},    {"pk", 0x0420},
    {"af", 0x0463},    {"in", 0x0439},    {"th", 0x041E},    {"vn", 0x042A},    {"jp", 0x0411},
    {"kr", 0x0412},    {"cn", 0x0804},    {"tw", 0x0404},    {"am", 0x042B},    {"ge", 0x0437},
    {"kz", 0x043F},    {"az", 0x042C},    {"uz", 0x0443},    {"mt", 0x043A},    {"id", 0x0421},
    {"my", 0x043E},    {"ph", 0x3409},    {"bd", 0x0445},    {"lk", 0x045B},    {"np", 0x0461},
    {"et", 0x045E},    {"mn", 0x0450},    {"kh", 0x0453},    {"la", 0x0454},    {"fo", 0x0438},
};

xcb_connection_t* layoutConnection() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c || xcb_connection_has_error(c)) return nullptr;
  // The server serves a client's XKB requests once it has asked for the
  // extension: asked once a connection (Qt's own start-up asks too).
  static xcb_connection_t* asked = nullptr;
  static bool supported = false;
  if (c != asked) {
    asked = c;
    supported = false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xkb_id);
    if (ext && ext->present) {
      std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&std::free)> use(
          xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
                                      nullptr),
          &std::free);
      supported = use && use->supported;
    }
  }
  return supported ? c : nullptr;
}

// The layout list of the rules the desktop configured the keyboard with: the
// root window's _XKB_RULES_NAMES holds rules, model, layouts, variants and
// options as five strings; the layouts are comma-separated, one a group.
std::string rulesLayouts(xcb_connection_t* c) {
  static const char kName[] = "_XKB_RULES_NAMES";
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kName - 1, kName), nullptr), &std::free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return {};
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return {};
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> prop(
      xcb_get_property_reply(
          c, xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_STRING, 0, 1024), nullptr),
      &std::free);
  if (!prop || prop->format != 8) return {};
  const char* bytes = static_cast<const char*>(xcb_get_property_value(prop.get()));
  const int length = xcb_get_property_value_length(prop.get());
  if (!bytes || length <= 0) return {};
  // Step over rules and model to the third string.
  std::string_view all(bytes, size_t(length));
  for (int field = 0; field < 2; ++field) {
    const size_t end = all.find('\0');
    if (end == std::string_view::npos) return {};
    all.remove_prefix(end + 1);
  }
  return std::string(all.substr(0, all.find('\0')));
}

}  // namespace

uint16_t keyboardLayoutNameLanguage(std::string_view layout) {
  // "il(phonetic)": the variant does not change the language.
  layout = layout.substr(0, layout.find('('));
  while (!layout.empty() && layout.front() == ' ') layout.remove_prefix(1);
  while (!layout.empty() && layout.back() == ' ') layout.remove_suffix(1);
  for (const LayoutLanguage& l : kLayoutLanguages)
    if (l.layout == layout) return l.language;
  return 0;
}

std::vector<uint16_t> keyboardLayoutLanguages() {
  if (const auto& o = layoutOverride()) return o->groups;
  xcb_connection_t* c = layoutConnection();
  if (!c) return {};
  std::vector<uint16_t> groups;
  const std::string layouts = rulesLayouts(c);
  size_t from = 0;
  // XKB has at most four groups.
  while (from <= layouts.size() && groups.size() < 4) {
    size_t comma = layouts.find(',', from);
    if (comma == std::string::npos) comma = layouts.size();
    groups.push_back(keyboardLayoutNameLanguage(std::string_view(layouts).substr(from, comma - from)));
    from = comma + 1;
  }
  if (layouts.empty()) groups.clear();
  return groups;
}

int keyboardLayoutGroup() {
  if (const auto& o = layoutOverride()) return o->active < o->groups.size() ? int(o->active) : -1;
  xcb_connection_t* c = layoutConnection();
  if (!c) return -1;
  std::unique_ptr<xcb_xkb_get_state_reply_t, decltype(&std::free)> state(
      xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr), &std::free);
  return state ? int(state->group) : -1;
}

uint16_t keyboardLayoutLanguage() {
  const int group = keyboardLayoutGroup();
  if (group < 0) return 0;
  const std::vector<uint16_t> groups = keyboardLayoutLanguages();
  return size_t(group) < groups.size() ? groups[size_t(group)] : 0;
}

bool selectKeyboardLayoutGroup(int group) {
  if (group < 0 || group > 3) return false;
  if (auto& o = layoutOverride()) {
    if (size_t(group) >= o->groups.size()) return false;
    o->active = size_t(group);
    return true;
  }
  xcb_connection_t* c = layoutConnection();
  if (!c) return false;
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_xkb_latch_lock_state_checked(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, uint8_t(group), 0, 0, 0));
  if (error) {
    std::free(error);
    return false;
  }
  return true;
}

namespace testing {

void setKeyboardLayouts(std::vector<uint16_t> groups, size_t active) {
  LayoutOverride o;
  o.groups = std::move(groups);
  o.active = active;
  layoutOverride() = std::move(o);
}

void useServerKeyboardLayouts() { layoutOverride().reset(); }

}  // namespace testing

}  // namespace plat
