// The settings store that stands in for the registry and for win.ini.
//
// Each root is one text file under settingsFolder(); every change rewrites
// it atomically (temporary file, then rename), so a crash never leaves a
// half-written store. Values are typed: asking for a value as another type
// reads it as absent. Key and value names compare without regard to case.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class Root {
  CurrentUser,    // the user's settings: user.reg, writable
  LocalMachine,   // read-only; nothing of the machine is published yet
  ClassesRoot,    // read-only; nothing is published yet
};

class RegKey {
 public:
  // Opens a key ("Software\\Inkwright\\10.0"); with create, makes it and its
  // parents in a writable root. std::nullopt when it does not exist (or
  // cannot be made); nothing changes then.
  static std::optional<RegKey> open(Root root, std::string_view path, bool create = false);

  Root root() const { return root_; }
  const std::string& path() const { return path_; }

  // The raw value and its REG_ type; false when absent. "" names the
  // default value.
  bool value(std::string_view name, uint32_t& type, std::vector<uint8_t>& bytes) const;
  // Stores a value (replacing one of any type); false when the root is
  // read-only, the key was removed or the store cannot be written (the
  // store is then unchanged).
  bool setValue(std::string_view name, uint32_t type, const std::vector<uint8_t>& bytes);

  // REG_SZ or REG_EXPAND_SZ text without its terminating NUL; false when
  // absent or of another type.
  bool stringValue(std::string_view name, std::string& text) const;
  bool setString(std::string_view name, std::string_view text);
  // REG_DWORD (four bytes, little-endian); false when absent or of another type.
  bool dwordValue(std::string_view name, uint32_t& number) const;
  bool setDword(std::string_view name, uint32_t number);

  // Enumeration by index, in name order; std::nullopt past the end.
  std::optional<std::string> subKey(size_t index) const;
  std::optional<std::string> valueName(size_t index) const;

  // Removal; false when absent or the root is read-only.
  bool removeValue(std::string_view name);
  // Removes the named subkey with everything below it.
  bool removeSubKey(std::string_view name);

 private:
  RegKey(Root root, std::string path) : root_(root), path_(std::move(path)) {}
  Root root_;
  std::string path_;
};

// win.ini and private profile files. A file name without a folder lives in
// settingsFolder(). win.ini's [MAIL] MAPI reads "1" when xdg-email is
// installed; its [intl] sDecimal and sTime read the user's locale (the
// decimal separator, the separator of hours and minutes) unless the file
// sets them. Sections and keys compare without regard to case.
std::string profileString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view fallback);
// Writes a key (value std::nullopt removes it); false when the file cannot
// be written, which leaves it unchanged.
bool writeProfileString(std::string_view file, std::string_view section, std::string_view key,
                        std::optional<std::string_view> value);

// Forgets everything read from the settings files, so that the next use
// reads them again (tests, and after another process changed them).
void resetSettings();

// Parses the text of a settings file (for tests and the fuzz target): the
// number of values read. Malformed lines are skipped.
size_t parseSettingsText(std::string_view text);

}  // namespace plat
