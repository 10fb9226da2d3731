// The desktop's editors for a file: desktop entries found through the XDG
// data folders and mimeapps.list, argument lists from their Exec lines, the
// start through launch(), and the file watch.
#include "platform/editors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "platform/sys.h"

namespace fs = std::filesystem;

namespace plat {

namespace editors_detail {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Empty and relative parts are dropped, so "/a::b:/c" gives /a and /c. The order is kept, because
// callers read it as the order of importance.
std::vector<fs::path> SplitDirs(const std::string& list) {
  std::vector<fs::path> out;
  std::stringstream in(list);
  std::string part;
  while (std::getline(in, part, ':'))
    if (!part.empty() && part[0] == '/') out.emplace_back(part);
  return out;
}

// An absolute value in the variable wins; an unset, empty or relative one falls back to the folder
// under HOME. Without HOME the result is an empty path, which callers must test for before use.
fs::path HomeFolder(const char* variable, const char* fallback) {
  const std::string v = Env(variable);
  if (!v.empty() && v[0] == '/') return fs::path(v);
  const std::string home = Env("HOME");
  return home.empty() ? fs::path() : fs::path(home) / fallback;
}

// $XDG_DATA_HOME, then $XDG_DATA_DIRS (most important first).
std::vector<fs::path> DataDirs() {
  std::vector<fs::path> dirs;
  if (fs::path home = HomeFolder("XDG_DATA_HOME", ".local/share"); !home.empty()) dirs.push_back(home);
  std::string system = Env("XDG_DATA_DIRS");
  if (system.empty()) system = "/usr/local/share:/usr/share";
  for (fs::path& d : SplitDirs(system)) dirs.push_back(std::move(d));
  return dirs;
}

std::vector<fs::path> ConfigDirs() {
  std::vector<fs::path> dirs;
  if (fs::path home = HomeFolder("XDG_CONFIG_HOME", ".config"); !home.empty()) dirs.push_back(home);
  std::string system = Env("XDG_CONFIG_DIRS");
  if (system.empty()) system = "/etc/xdg";
  for (fs::path& d : SplitDirs(system)) dirs.push_back(std::move(d));
  return dirs;
}

// The mimeapps.list files, most important first: per configuration folder
// the current desktops' own lists, then the common one; the same in the
// applications folder of every data folder.
std::vector<fs::path> MimeAppsLists() {
  std::vector<std::string> desktops;
  std::stringstream in(Env("XDG_CURRENT_DESKTOP"));
  std::string d;
  // "Foo:Bar" gives foo and bar, so a folder is searched for foo-mimeapps.list, bar-mimeapps.list
  // and mimeapps.list, in that order.
  while (std::getline(in, d, ':')) {
    if (d.empty()) continue;
    std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    desktops.push_back(d);
  }
  std::vector<fs::path> lists;
  auto add = [&](const fs::path& folder) {
    for (const std::string& desk : desktops) lists.push_back(folder / (desk + "-mimeapps.list"));
    lists.push_back(folder / "mimeapps.list");
  };
  for (const fs::path& c : ConfigDirs()) add(c);
  for (const fs::path& data : DataDirs()) add(data / "applications");
  return lists;
}

std::string Trim(std::string s) {
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

// A key file's groups: group -> key -> value (the first of a key kept;
// localised keys such as "Name[de]" are kept under their whole name).
using KeyFile = std::map<std::string, std::map<std::string, std::string>>;

// nullopt means the file is unusable as a whole; a readable file with no groups gives an empty
// map. Lines that are neither a header nor key=value are skipped.
std::optional<KeyFile> ReadKeyFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  // Desktop files are small; a huge one is not a desktop file.
  if (fs::file_size(file, ec) > (1u << 20) || ec) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  KeyFile groups;
  std::string group, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    // One character cannot be both brackets, so the text is at least two long and size() - 2
    // cannot wrap.
    if (t.front() == '[' && t.back() == ']') {
      group = t.substr(1, t.size() - 2);
      continue;
    }
    // The first '=' alone divides, so "Exec=app --x=1" keeps "app --x=1" as its value. Keys before
    // the first group header are dropped.
    const size_t eq = t.find('=');
    if (eq == std::string::npos || group.empty()) continue;
    groups[group].try_emplace(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
  }
  return groups;
}

// The value escapes of desktop files: \s \n \t \r \\ (others kept as they
// stand).
std::string Unescape(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    const char n = v[++i];
    switch (n) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += n; break;
    }
  }
  return out;
}

std::vector<std::string> SplitList(const std::string& v) {
  std::vector<std::string> out;
  std::stringstream in(v);
  std::string part;
  while (std::getline(in, part, ';'))
    if (!(part = Trim(part)).empty()) out.push_back(part);
  return out;
}

// The Exec line's words: blanks separate them; a double-quoted word keeps
// its blanks, and inside it a backslash makes the next character plain.
std::vector<std::string> SplitExec(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // inWord is kept apart from word.empty() so that a quoted empty word counts: app "" gives two
  // words, the second empty. Quotes may also stand inside a word: a"b c"d is the one word ab cd.
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size()) word += line[++i];
      else if (c == '"') quoted = false;
      else word += c;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '"') quoted = true;
    else word += c;
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

// A program of TryExec or the Exec line: an absolute path that is an
// executable file, or a name found so in PATH.
bool ProgramExists(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  for (const fs::path& dir : SplitDirs(Env("PATH")))
    if (::access((dir / program).c_str(), X_OK) == 0) return true;
  return false;
}

// Every desktop entry of the data folders by id, with its MimeType list;
// an id is the entry's path below applications/ with '/' made '-'; the
// first folder holding an id keeps it.
struct EntryIndex {
  std::map<std::string, fs::path> files;
};

// The data folders come most important first and try_emplace never overwrites, so a user's entry
// covers a system one of the same id. That holds even if the user's entry says Hidden=true:
// readDesktopFile then refuses it and the id yields no handler.
EntryIndex IndexEntries() {
  EntryIndex index;
  for (const fs::path& data : DataDirs()) {
    const fs::path apps = data / "applications";
    std::error_code ec;
    if (!fs::is_directory(apps, ec)) continue;
    fs::recursive_directory_iterator it(apps, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (it.depth() > 8) {
        it.disable_recursion_pending();
        continue;
      }
      const fs::path& p = it->path();
      if (p.extension() != ".desktop") continue;
      // applications/foo/bar.desktop gets the id "foo-bar.desktop".
      std::string id = p.lexically_relative(apps).generic_string();
      std::replace(id.begin(), id.end(), '/', '-');
      index.files.try_emplace(id, p);
    }
  }
  return index;
}

// The names a MIME type goes by (its aliases too); "image/*" matches every
// type of the image/ family.
struct TypeMatch {
  std::set<std::string> names;
  std::string family;  // "image/" for "image/*"
  bool operator()(const std::string& type) const {
    // The family keeps its slash, so "image/" matches image/png but not imagex/png.
    if (!family.empty()) return type.compare(0, family.size(), family) == 0;
    return names.count(type) != 0;
  }
};

TypeMatch MatchFor(std::string_view mimeType) {
  TypeMatch m;
  const std::string type(mimeType);
  if (type.size() > 2 && type.compare(type.size() - 2, 2, "/*") == 0) {
    m.family = type.substr(0, type.size() - 1);
    return m;
  }
  // The name as given goes in first, so a type the database does not know still matches entries
  // that list it literally. For an alias, t.name() adds the main name and aliases() the other
  // ones.
  m.names.insert(type);
  QMimeDatabase db;
  const QMimeType t = db.mimeTypeForName(QString::fromStdString(type));
  if (t.isValid()) {
    m.names.insert(t.name().toStdString());
    for (const QString& alias : t.aliases()) m.names.insert(alias.toStdString());
  }
  return m;
}

}  // namespace editors_detail

using namespace editors_detail;

std::string mimeTypeOfFile(const fs::path& file) {
  QMimeDatabase db;
  return db.mimeTypeForFile(QString::fromStdString(file.string())).name().toStdString();
}

std::string mimeTypeOfData(const std::vector<uint8_t>& bytes) {
  QMimeDatabase db;
  const QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  return db.mimeTypeForData(data).name().toStdString();
}

std::string preferredSuffix(std::string_view mimeType) {
  QMimeDatabase db;
  const QMimeType t = db.mimeTypeForName(QString::fromStdString(std::string(mimeType)));
  return t.isValid() ? t.preferredSuffix().toStdString() : std::string();
}

// Both desktopHandler and desktopHandlers build their results here, so a handler they return has
// passed the tests on Type, Hidden, TryExec and Exec.
std::optional<DesktopHandler> readDesktopFile(const fs::path& file, std::string id) {
  std::optional<KeyFile> keys = ReadKeyFile(file);
  if (!keys) return std::nullopt;
  auto group = keys->find("Desktop Entry");
  if (group == keys->end()) return std::nullopt;
  const auto& g = group->second;
  auto value = [&](const char* key) {
    auto it = g.find(key);
    return it == g.end() ? std::string() : it->second;
  };
  if (value("Type") != "Application" || value("Hidden") == "true") return std::nullopt;
  if (const std::string tryExec = Unescape(value("TryExec")); !tryExec.empty() && !ProgramExists(tryExec))
    return std::nullopt;
  DesktopHandler h;
  // Unescaping comes before splitting because the value carries two layers: four backslashes
  // inside quotes in the file become two here and one in the argument. Field codes such as %f stay
  // in the words until handlerArguments fills them in.
  h.exec = SplitExec(Unescape(value("Exec")));
  if (h.exec.empty() || h.exec[0].empty()) return std::nullopt;
  h.id = std::move(id);
  h.name = Unescape(value("Name"));
  if (h.name.empty()) h.name = h.id;
  h.icon = Unescape(value("Icon"));
  h.desktopFile = file;
  return h;
}

std::optional<DesktopHandler> desktopHandler(std::string_view id) {
  if (id.empty() || id.find('/') != std::string_view::npos || id.find("..") != std::string_view::npos)
    return std::nullopt;
  const EntryIndex index = IndexEntries();
  auto it = index.files.find(std::string(id));
  if (it == index.files.end()) return std::nullopt;
  return readDesktopFile(it->second, it->first);
}

// Lists the usable handlers in order of preference: the defaults, then the added associations,
// then the other entries that name the type, sorted by name. An id appears once, at its best
// place.
std::vector<DesktopHandler> desktopHandlers(std::string_view mimeType) {
  std::vector<DesktopHandler> out;
  if (mimeType.empty()) return out;
  const TypeMatch matches = MatchFor(mimeType);
  const EntryIndex index = IndexEntries();
  std::set<std::string> taken, removed;
  std::vector<std::string> defaults, added;
  for (const fs::path& list : MimeAppsLists()) {
    std::optional<KeyFile> keys = ReadKeyFile(list);
    if (!keys) continue;
    // Gathers the ids from the keys of one group that match the type. "into" keeps their order and
    // duplicates, "set" serves for lookups; either may be null.
    auto collect = [&](const char* groupName, std::vector<std::string>* into, std::set<std::string>* set) {
      auto g = keys->find(groupName);
      if (g == keys->end()) return;
      for (const auto& [type, ids] : g->second)
        if (matches(type))
          for (std::string& id : SplitList(ids)) {
            if (into) into->push_back(id);
            if (set) set->insert(id);
          }
    };
    // An association a more important list removed stays removed below it.
    std::set<std::string> removedHere;
    collect("Removed Associations", nullptr, &removedHere);
    std::vector<std::string> d, a;
    collect("Default Applications", &d, nullptr);
    collect("Added Associations", &a, nullptr);
    for (std::string& id : d)
      if (!removed.count(id)) defaults.push_back(std::move(id));
    for (std::string& id : a)
      if (!removed.count(id)) added.push_back(std::move(id));
    // Merged only after this list's own ids were filtered, so a removal acts on less important
    // lists but not on the list that holds it. If list 1 removes x.desktop and list 2 makes it a
    // default, it is dropped; with the two swapped, the default stands.
    removed.insert(removedHere.begin(), removedHere.end());
  }
  // Ids already listed, not installed or refused by readDesktopFile are passed over, so one stale
  // association does not stop the others.
  auto take = [&](const std::string& id) {
    if (taken.count(id)) return;
    auto it = index.files.find(id);
    if (it == index.files.end()) return;
    if (std::optional<DesktopHandler> h = readDesktopFile(it->second, id)) {
      taken.insert(id);
      out.push_back(std::move(*h));
    }
  };
  for (const std::string& id : defaults) take(id);
  for (const std::string& id : added) take(id);
  std::vector<DesktopHandler> rest;
  for (const auto& [id, file] : index.files) {
    // By now "removed" holds the removals of all lists, so an entry's own MimeType claim does not
    // bring it back.
    if (taken.count(id) || removed.count(id)) continue;
    std::optional<KeyFile> keys = ReadKeyFile(file);
    if (!keys) continue;
    auto g = keys->find("Desktop Entry");
    if (g == keys->end()) continue;
    auto types = g->second.find("MimeType");
    if (types == g->second.end()) continue;
    const std::vector<std::string> listed = SplitList(types->second);
    if (std::none_of(listed.begin(), listed.end(), matches)) continue;
    if (std::optional<DesktopHandler> h = readDesktopFile(file, id)) rest.push_back(std::move(*h));
  }
  // index.files runs in id order and the sort is stable, so entries whose names compare equal stay
  // in id order.
  std::stable_sort(rest.begin(), rest.end(), [](const DesktopHandler& a, const DesktopHandler& b) {
    return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) < 0;
  });
  for (DesktopHandler& h : rest) out.push_back(std::move(h));
  return out;
}

// The lone "%f" becomes the file's path in handlerArguments. The program's path is word 0, where
// field codes are not expanded, so a '%' in it survives.
DesktopHandler programHandler(const fs::path& program) {
  DesktopHandler h;
  h.name = program.filename().string();
  h.exec = {program.string(), "%f"};
  return h;
}

// Builds the argument list, program first. With the words app, --open=%f and %i and the icon pic,
// the file "/tmp/a b.txt" gives app, "--open=/tmp/a b.txt", --icon and pic: blanks in the path do
// not split it. An empty result means the handler has no program.
std::vector<std::string> handlerArguments(const DesktopHandler& handler, const fs::path& file) {
  std::vector<std::string> args;
  if (handler.exec.empty() || handler.exec[0].empty()) return args;
  std::error_code ec;
  // A relative path is tied to the current folder here, so its meaning no longer depends on where
  // the program runs.
  fs::path absolute = fs::absolute(file, ec);
  if (ec) absolute = file;
  const std::string path = absolute.lexically_normal().string();
  bool fileGiven = false;
  for (size_t w = 0; w < handler.exec.size(); ++w) {
    const std::string& word = handler.exec[w];
    // A word that is one field code alone: the file, the icon pair, or
    // nothing at all.
    if (word.size() == 2 && word[0] == '%' && w > 0) {
      switch (word[1]) {
        case 'f': case 'F': case 'u': case 'U':
          if (!fileGiven) args.push_back(path);
          fileGiven = true;
          // "continue" inside the switch moves on to the next word, so a lone code does not reach
          // the copying loop below.
          continue;
        case 'i':
          if (!handler.icon.empty()) {
            args.push_back("--icon");
            args.push_back(handler.icon);
          }
          continue;
        case '%':
          args.push_back("%");
          continue;
        case 'c':
          args.push_back(handler.name);
          continue;
        case 'k':
          args.push_back(handler.desktopFile.string());
          continue;
        default:
          continue;
      }
    }
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
      if (word[i] != '%' || i + 1 == word.size() || w == 0) {
        out += word[i];
        continue;
      }
      const char code = word[++i];
      switch (code) {
        case '%': out += '%'; break;
        case 'f': case 'F': case 'u': case 'U':
          if (!fileGiven) out += path;
          fileGiven = true;
          break;
        case 'c': out += handler.name; break;
        case 'k': out += handler.desktopFile.string(); break;
        default: break;  // %i inside a word, deprecated and unknown codes
      }
    }
    // A word that comes out empty is still passed, so a quoted "" in the Exec line remains an
    // argument.
    args.push_back(std::move(out));
  }
  // An Exec line without a file code gets the path as its last argument.
  if (!fileGiven) args.push_back(path);
  return args;
}

bool launchHandler(const DesktopHandler& handler, const fs::path& file, std::string* error) {
  const std::vector<std::string> args = handlerArguments(handler, file);
  if (args.empty()) {
    if (error) *error = "the editor names no program";
    return false;
  }
  return launch(args[0], args, error);
}

// start_ is computed from file_, so file_ has to be declared first in the class: members are
// initialised in declaration order.
FileWatch::FileWatch(fs::path file) : file_(std::move(file)), start_(signatureOf(file_)) {}

// Device and inode catch an editor that saves by renaming a new file over the old one, even if
// size and time agree. If stat fails, the signature keeps its defaults.
FileWatch::Signature FileWatch::signatureOf(const fs::path& file) {
  Signature s;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = int64_t(st.st_size);
  s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
  return s;
}

// Made to be called repeatedly: true once the file differs from start_ and two successive calls
// saw the same signature, so a save still being written is not reported. With start_ A, calls that
// see A, B, C, C answer false, false, false, true. The first call after construction or rebase()
// has nothing to compare with and answers false, as does a call that finds the file missing.
bool FileWatch::changed() {
  const Signature now = signatureOf(file_);
  const bool settled = last_ && *last_ == now;
  last_ = now;
  return now.exists && !(now == start_) && settled;
}

// One look without waiting for the file to settle. last_ is left alone, so a call between two
// polls does not disturb changed().
bool FileWatch::differs() const {
  const Signature now = signatureOf(file_);
  return now.exists && !(now == start_);
}

void FileWatch::rebase() {
  start_ = signatureOf(file_);
  last_.reset();
}

}  // namespace plat
