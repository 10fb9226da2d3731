// The settings store: registry-like keys in text files, and INI profiles.
//
// File layout (user.reg):
//   [Software\Inkwright\10.0]
//   "Name"=sz:"text"            REG_SZ; bytes outside printable ASCII as \xNN
//   "Path"=expand:"text"        REG_EXPAND_SZ
//   "Count"=dword:0000000a      REG_DWORD
//   "Data"=hex(3):01,ff         any type, raw bytes
//   @=sz:"default value"
#include "platform/constants.h"
#include "platform/settings.h"
#include "platform/sys.h"

#include <unistd.h>

#include <QLocale>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;

namespace plat {

namespace {

// The user's settings store and the INI files are small texts: a larger
// file is not read (its store starts empty, as for an unreadable file).
constexpr std::uintmax_t kMaxSettingsFileBytes = std::uintmax_t(16) << 20;

// Folds ASCII letters alone, independent of the locale and without changing the length. Bytes of
// UTF-8 letters pass through, so names differing in the case of an accented letter stay distinct.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

// Calls fn with every line of a text, without its LF or CR LF.
template <typename Fn>
void forEachLine(std::string_view text, Fn fn) {
  // A final line without LF is still delivered, and a final LF adds no empty line after it:
  // "a\r\nb\n" gives "a" and "b".
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
  }
}

struct Value {
  std::string name;  // as first written
  uint32_t type = REG_NONE;
  // Raw content: strings include their terminating zero and numbers are stored low byte first.
  std::vector<uint8_t> bytes;
};

// Keys are not nested in one another. The hierarchy lies in the path alone, so finding children or
// removing a subtree works by path prefix.
struct Key {
  std::string path;                     // as first written
  std::map<std::string, Value> values;  // by lower-case name
};

struct Store {
  // Set at the first access even when nothing could be read, so the file is tried once until
  // resetSettings clears the flag.
  bool loaded = false;
  // The file was too large to read: it is kept as it is, never replaced.
  bool tooLarge = false;
  std::map<std::string, Key> keys;  // by lower-case path
};

struct Settings {
  Store roots[3];
};

Settings& settings() {
  static Settings s;
  return s;
}

fs::path rootFile(Root) { return settingsFolder() / "user.reg"; }

// ---- text form ----

std::string quote(const std::vector<uint8_t>& bytes, size_t length) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  // The caller chooses the length so that a string's terminating zero can be left out. Escaping
  // control characters keeps each value on one line, which the line-by-line reader depends on.
  for (size_t i = 0; i < length; ++i) {
    uint8_t b = bytes[i];
    if (b == '"' || b == '\\') {
      out += '\\';
      out += char(b);
    } else if (b >= 0x20 && b < 0x7F) {
      out += char(b);
    } else {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out + "\"";
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string at s[pos]; advances pos past the closing quote.
bool unquote(std::string_view s, size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  out.clear();
  for (++pos; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++pos >= s.size()) return false;
    char e = s[pos];
    if (e == 'x') {
      // Both hex digits must lie inside the text; a shortened escape makes the whole string
      // malformed.
      if (pos + 2 >= s.size()) return false;
      int hi = hexDigit(s[pos + 1]), lo = hexDigit(s[pos + 2]);
      if (hi < 0 || lo < 0) return false;
      out += char(hi * 16 + lo);
      pos += 2;
    } else {
      // Any other escaped character stands for itself, which covers the quote and the backslash;
      // \n therefore yields the letter n and not a line break.
      out += e;
    }
  }
  return false;
}

std::string serialize(const Store& store) {
  std::string out = "; Inkwright settings\n";
  for (const auto& [id, key] : store.keys) {
    out += "\n[" + key.path + "]\n";
    for (const auto& [vid, v] : key.values) {
      std::vector<uint8_t> name(v.name.begin(), v.name.end());
      out += v.name.empty() ? std::string("@") : quote(name, name.size());
      out += '=';
      // The text form fits when the single zero is the last byte, since parsing adds exactly one
      // back. The bytes "a",0 become sz:"a", but "a",0,"b",0 or a string without its zero go out
      // as hex, so that every byte survives the round trip.
      bool text = (v.type == REG_SZ || v.type == REG_EXPAND_SZ) && !v.bytes.empty() &&
                  v.bytes.back() == 0 &&
                  std::find(v.bytes.begin(), v.bytes.end() - 1, 0) == v.bytes.end() - 1;
      if (text) {
        out += v.type == REG_SZ ? "sz:" : "expand:";
        out += quote(v.bytes, v.bytes.size() - 1);
      } else if (v.type == REG_DWORD && v.bytes.size() == 4) {
        char buf[16];
        uint32_t n = v.bytes[0] | v.bytes[1] << 8 | v.bytes[2] << 16 | uint32_t(v.bytes[3]) << 24;
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        out += buf;
      } else {
        out += "hex(" + std::to_string(v.type) + "):";
        static const char hex[] = "0123456789abcdef";
        for (size_t i = 0; i < v.bytes.size(); ++i) {
          if (i) out += ',';
          out += hex[v.bytes[i] >> 4];
          out += hex[v.bytes[i] & 15];
        }
      }
      out += '\n';
    }
  }
  return out;
}

// One value line: "name"=... or @=...; false when malformed.
bool parseValueLine(std::string_view line, Value& v) {
  size_t pos = 0;
  // The line must not be empty; parseInto filters empty lines before calling.
  if (line[0] == '@') {
    v.name.clear();
    pos = 1;
  } else if (!unquote(line, pos, v.name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  std::string_view rest = line.substr(pos + 1);
  auto startsWith = [&](std::string_view p) { return rest.substr(0, p.size()) == p; };
  if (startsWith("sz:") || startsWith("expand:")) {
    v.type = startsWith("sz:") ? REG_SZ : REG_EXPAND_SZ;
    // The offset of the opening quote just behind the prefix. After unquote it must have reached
    // the end of the line, so trailing characters make the line malformed.
    size_t q = v.type == REG_SZ ? 3 : 7;
    std::string text;
    if (!unquote(rest, q, text) || q != rest.size()) return false;
    v.bytes.assign(text.begin(), text.end());
    v.bytes.push_back(0);
    return true;
  }
  if (startsWith("dword:")) {
    std::string_view digits = rest.substr(6);
    // Eight digits at most, so the sum below cannot overflow 32 bits; fewer are accepted, and
    // dword:a reads as 10.
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t n = 0;
    for (char c : digits) {
      int d = hexDigit(c);
      if (d < 0) return false;
      n = n * 16 + uint32_t(d);
    }
    v.type = REG_DWORD;
    v.bytes = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    return true;
  }
  if (startsWith("hex(")) {
    size_t close = rest.find("):");
    // A closing position of 4 means no type number at all, and beyond 14 it would have more than
    // ten digits. Ten digits fit the 64-bit sum, which is then checked against the 32-bit limit.
    if (close == std::string_view::npos || close == 4 || close > 14) return false;
    uint64_t type = 0;
    for (char c : rest.substr(4, close - 4)) {
      if (c < '0' || c > '9') return false;
      type = type * 10 + uint64_t(c - '0');
    }
    if (type > 0xFFFFFFFFu) return false;
    v.type = uint32_t(type);
    v.bytes.clear();
    std::string_view data = rest.substr(close + 2);
    // Each round takes two digits and then a comma if more follows. "01,ff" gives two bytes, empty
    // data gives a value of zero bytes, and a trailing comma is rejected.
    for (size_t i = 0; i < data.size();) {
      if (i + 1 >= data.size()) return false;
      int hi = hexDigit(data[i]), lo = hexDigit(data[i + 1]);
      if (hi < 0 || lo < 0) return false;
      v.bytes.push_back(uint8_t(hi * 16 + lo));
      i += 2;
      if (i < data.size()) {
        if (data[i] != ',') return false;
        ++i;
        if (i == data.size()) return false;
      }
    }
    return true;
  }
  return false;
}

size_t parseInto(std::string_view text, Store& store) {
  size_t count = 0;
  Key* current = nullptr;
  forEachLine(text, [&](std::string_view line) {
    if (line.empty() || line[0] == ';') return;
    if (line[0] == '[') {
      // Cleared before the header is checked, so values below a malformed header are dropped
      // instead of landing in the previous key.
      current = nullptr;
      // "[]" is the root key itself, which can hold values too.
      if (line.size() < 2 || line.back() != ']') return;
      std::string path(line.substr(1, line.size() - 2));
      // A path that appears twice is merged into one key under its first spelling. Pointers to
      // std::map elements survive later insertions, so current stays valid.
      Key& key = store.keys[lower(path)];
      if (key.path.empty()) key.path = path;
      current = &key;
      return;
    }
    Value v;
    if (!current || !parseValueLine(line, v)) return;
    std::string id = lower(v.name);
    // A repeated name replaces the earlier value, yet each accepted line is counted: two lines for
    // "Name" leave one value and add 2 to the count.
    current->values[id] = std::move(v);
    ++count;
  });
  return count;
}

Store* storeOf(Root root) {
  Store& store = settings().roots[int(root)];
  if (!store.loaded) {
    // Marked before reading, so a missing or unreadable file leaves an empty store instead of
    // being tried on each call. Roots other than CurrentUser start empty without any file.
    store.loaded = true;
    if (root == Root::CurrentUser)
      if (auto text = readFile(rootFile(root), kMaxSettingsFileBytes, &store.tooLarge)) parseInto(*text, store);
  }
  return &store;
}

bool writable(Root root) { return root == Root::CurrentUser; }

// Writes the store; on failure puts the previous content back.
bool commit(Root root, Store& store, const Store& before) {
  std::error_code ec;
  // The content was not loaded, so writing the store would replace the file with just the new
  // change. The change in memory is undone as well, and the caller sees a failure.
  if (store.tooLarge) {
    store = before;
    return false;
  }
  // The error code is not examined: if the folder could not be made, the write below fails and
  // reports it.
  fs::create_directories(settingsFolder(), ec);
  if (writeFileAtomic(rootFile(root), serialize(store))) return true;
  store = before;
  return false;
}

// Gives one spelling to equal paths, so that lookups match: "/Software//Inkwright/" becomes
// "Software\Inkwright".
std::string normalizePath(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '/') c = '\\';
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// Keys directly below a path, in order, by their own names.
std::vector<std::string> childKeys(const Store& store, const std::string& path) {
  std::vector<std::string> names;
  // Below the root every key is a descendant; the root itself ("") is not.
  std::string prefix = path.empty() ? std::string() : lower(path) + "\\";
  // The map is sorted, so all paths with this prefix stand together: the search starts at the
  // first and stops at the first that differs.
  for (auto it = store.keys.lower_bound(prefix); it != store.keys.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    if (it->first.size() == prefix.size()) continue;
    // The prefix is in lower case but has the same length as in the stored spelling, so its size
    // also cuts the original path. Under "A", the path "A\B\C" leaves "B\C", and the child is "B".
    std::string rest = it->second.path.substr(prefix.size());
    std::string child = rest.substr(0, rest.find('\\'));
    if (names.empty() || lower(names.back()) != lower(child)) names.push_back(child);
  }
  return names;
}

}  // namespace

std::optional<RegKey> RegKey::open(Root root, std::string_view path, bool create) {
  // A line break in a key name would break the file's line structure.
  if (path.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  std::string p = normalizePath(path);
  Store* store = storeOf(root);
  // An existing key is returned under its stored spelling, whatever case the caller used.
  if (store->keys.count(lower(p))) return RegKey(root, store->keys[lower(p)].path);
  // The root opens even when the store has no entry for it; setValue adds one when needed.
  if (p.empty()) return RegKey(root, p);
  if (!create || !writable(root)) return std::nullopt;
  // Creating "A\B\C" adds "A", "A\B" and the full path where missing, so every level can be opened
  // and listed. All of them go out in one commit, and this copy removes them together if it fails.
  Store before = *store;
  size_t pos = 0;
  for (;;) {
    size_t next = p.find('\\', pos);
    std::string part = p.substr(0, next);
    Key& key = store->keys[lower(part)];
    if (key.path.empty()) key.path = part;
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  if (!commit(root, *store, before)) return std::nullopt;
  return RegKey(root, p);
}

bool RegKey::value(std::string_view name, uint32_t& type, std::vector<uint8_t>& bytes) const {
  Store* store = storeOf(root_);
  auto key = store->keys.find(lower(path_));
  // The object holds a path and no pointer into the store, so a key removed in the meantime simply
  // reads as absent. The output arguments are then left as they were.
  if (key == store->keys.end()) return false;
  auto v = key->second.values.find(lower(name));
  if (v == key->second.values.end()) return false;
  type = v->second.type;
  bytes = v->second.bytes;
  return true;
}

bool RegKey::setValue(std::string_view name, uint32_t type, const std::vector<uint8_t>& bytes) {
  if (!writable(root_)) return false;
  Store* store = storeOf(root_);
  auto key = store->keys.find(lower(path_));
  if (key == store->keys.end()) {
    // Keys other than the root must already exist, so a removed key is not brought back by writing
    // to it.
    if (!path_.empty()) return false;
    key = store->keys.emplace("", Key{}).first;
  }
  // Taken before the entry is created, so a failed commit also removes a newly added value.
  Store before = *store;
  Value& v = key->second.values[lower(name)];
  // A later write in different case updates the value but keeps its first spelling.
  if (v.name.empty()) v.name = std::string(name);
  v.type = type;
  v.bytes = bytes;
  return commit(root_, *store, before);
}

bool RegKey::stringValue(std::string_view name, std::string& text) const {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  if (!value(name, type, bytes) || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // Text ends at the first zero, or at the end of the data if there is none.
  auto end = std::find(bytes.begin(), bytes.end(), 0);
  text.assign(bytes.begin(), end);
  return true;
}

bool RegKey::setString(std::string_view name, std::string_view text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return setValue(name, REG_SZ, bytes);
}

bool RegKey::dwordValue(std::string_view name, uint32_t& number) const {
  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  if (!value(name, type, bytes) || type != REG_DWORD || bytes.size() != 4) return false;
  number = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
  return true;
}

bool RegKey::setDword(std::string_view name, uint32_t n) {
  return setValue(name, REG_DWORD, {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
}

std::optional<std::string> RegKey::subKey(size_t index) const {
  // The list is built anew for each call, so adding or removing keys between calls shifts the
  // indexes.
  auto names = childKeys(*storeOf(root_), path_);
  if (index >= names.size()) return std::nullopt;
  return names[index];
}

std::optional<std::string> RegKey::valueName(size_t index) const {
  Store* store = storeOf(root_);
  auto key = store->keys.find(lower(path_));
  if (key == store->keys.end() || index >= key->second.values.size()) return std::nullopt;
  // The order is that of the lower-case names, not of insertion; the default value, whose name is
  // empty, comes first.
  auto it = key->second.values.begin();
  std::advance(it, index);
  return it->second.name;
}

bool RegKey::removeValue(std::string_view name) {
  if (!writable(root_)) return false;
  Store* store = storeOf(root_);
  auto key = store->keys.find(lower(path_));
  if (key == store->keys.end()) return false;
  Store before = *store;
  // An absent name returns before the commit, so the file is not rewritten.
  if (key->second.values.erase(lower(name)) == 0) return false;
  return commit(root_, *store, before);
}

bool RegKey::removeSubKey(std::string_view name) {
  if (!writable(root_) || name.empty()) return false;
  Store* store = storeOf(root_);
  std::string target = lower(path_.empty() ? normalizePath(name) : path_ + "\\" + normalizePath(name));
  if (!store->keys.count(target)) return false;
  Store before = *store;
  // The trailing separator limits the match to real descendants: removing "A\B" also takes "A\B\C"
  // but leaves "A\BC".
  std::string prefix = target + "\\";
  for (auto it = store->keys.begin(); it != store->keys.end();) {
    if (it->first == target || it->first.compare(0, prefix.size(), prefix) == 0)
      it = store->keys.erase(it);
    else
      ++it;
  }
  return commit(root_, *store, before);
}

// ---- profiles ----

namespace {

// Vectors keep the order of the file and allow repeated names, so a rewrite leaves sections and
// entries in their places.
struct IniFile {
  struct Entry {
    std::string key, value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  std::vector<Section> sections;
};

fs::path profilePath(std::string_view file) {
  fs::path p{std::string(file)};
  // A bare file name lies in the settings folder; a name with a directory part is used as given.
  return p.has_parent_path() ? p : settingsFolder() / p;
}

IniFile parseIni(std::string_view text) {
  IniFile ini;
  forEachLine(text, [&](std::string_view line) {
    if (line.empty() || line[0] == ';') return;
    if (line[0] == '[') {
      size_t close = line.find(']');
      if (close != std::string_view::npos) ini.sections.push_back({std::string(line.substr(1, close - 1)), {}});
      return;
    }
    // The first '=' separates, so a value may contain more of them: "a=b=c" is key "a" with value
    // "b=c". Entries above the first section are dropped.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || ini.sections.empty()) return;
    ini.sections.back().entries.push_back({std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))});
  });
  return ini;
}

bool hasProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t pos = 0;
  while (pos <= dirs.size()) {
    size_t colon = dirs.find(':', pos);
    std::string dir = dirs.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    // Empty elements of PATH are skipped, so the current directory is not searched through them.
    if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return false;
}

}  // namespace

std::string profileString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view fallback) {
  // An entry in the file wins over the built-in answers below, which apply when no section has the
  // key. An unreadable file counts as empty.
  auto text = readFile(profilePath(file), kMaxSettingsFileBytes);
  IniFile ini = parseIni(text ? *text : std::string());
  for (const auto& s : ini.sections)
    if (lower(s.name) == lower(section))
      for (const auto& e : s.entries)
        if (lower(e.key) == lower(key)) return e.value;
  if (lower(file) == "win.ini" && lower(section) == "mail" && lower(key) == "mapi")
    return hasProgram("xdg-email") ? "1" : "0";
  if (lower(file) == "win.ini" && lower(section) == "intl") {
    // The user's locale: its decimal separator, and the separator between
    // the hours and the minutes of its short time format.
    const QLocale locale = QLocale::system();
    if (lower(key) == "sdecimal") {
      const std::string point = locale.decimalPoint().toStdString();
      return point.empty() ? std::string(fallback) : point;
    }
    if (lower(key) == "stime") {
      const QString format = locale.timeFormat(QLocale::ShortFormat);
      // Takes the first character that is not a letter, space or quote: "HH:mm" gives ":".
      for (QChar c : format)
        if (!c.isLetter() && !c.isSpace() && c != QChar('\'')) return QString(c).toStdString();
      return std::string(fallback);
    }
  }
  return std::string(fallback);
}

bool writeProfileString(std::string_view file, std::string_view section, std::string_view key,
                        std::optional<std::string_view> value) {
  // Checked before anything is read, so a refused call leaves the file untouched.
  auto bad = [](std::string_view t, std::string_view forbidden) {
    return t.find_first_of(forbidden) != std::string_view::npos;
  };
  // A line break, or '=' in a key, would change the file's structure.
  if (bad(section, "]\r\n") || key.empty() || bad(key, "=\r\n") || (value && bad(*value, "\r\n")))
    return false;
  fs::path path = profilePath(file);
  // A file too large to read is left alone rather than replaced by the
  // one entry.
  bool tooLarge = false;
  auto text = readFile(path, kMaxSettingsFileBytes, &tooLarge);
  if (tooLarge) return false;
  IniFile ini = parseIni(text ? *text : std::string());
  IniFile::Section* target = nullptr;
  for (auto& s : ini.sections)
    if (lower(s.name) == lower(section)) target = &s;
  if (!target) {
    // Removing from a section that does not exist is a success without a write.
    if (!value) return true;
    ini.sections.push_back({std::string(section), {}});
    // Taken after push_back, which may move the sections in memory.
    target = &ini.sections.back();
  }
  auto& entries = target->entries;
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const IniFile::Entry& e) { return lower(e.key) == lower(key); });
  if (!value) {
    if (it != entries.end()) entries.erase(it);
  } else if (it != entries.end()) {
    it->value = std::string(*value);
  } else {
    entries.push_back({std::string(key), std::string(*value)});
  }
  std::string out;
  for (const auto& s : ini.sections) {
    if (!out.empty()) out += '\n';
    out += "[" + s.name + "]\n";
    for (const auto& e : s.entries) out += e.key + "=" + e.value + "\n";
  }
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  return writeFileAtomic(path, out);
}

// Drops the contents in memory and the loaded flags, so the next access reads the file again; the
// file itself is not changed.
void resetSettings() { settings() = Settings{}; }

size_t parseSettingsText(std::string_view text) {
  // Parses into a temporary store, so the live settings are unaffected and just the number of
  // accepted value lines comes back.
  Store store;
  return parseInto(text, store);
}

}  // namespace plat
