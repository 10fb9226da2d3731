#pragma once
// Keyboard shortcut sets: the frame's accelerator table saved as a named
// file in the shortcuts folder (application folder 8) and loaded at
// start-up by the preference "KeyboardShortcuts".
//
// A set file, little-endian, no header beyond the count:
//   offset 0       4  entry count n (signed 32-bit)
//   offset 4 + 5i  1  flags of entry i (0x01 virtual key, 0x04 Shift,
//                     0x08 Ctrl, 0x10 Alt)
//   offset 5 + 5i  2  key code of entry i
//   offset 7 + 5i  2  command id of entry i
// A file whose count is negative or does not match its length reads as an
// empty set. Set names holding "/", "\" or ".." (or empty) are refused, so a
// name never leaves the shortcuts folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources.h"

namespace iw {

inline constexpr int32_t kShortcutFolder = 8;
// Items: 1 the file extension, 2 to 3 the save dialog's title and filter,
// 4 the default set's name, 5 to 7 the list export's name, title, filter.
inline constexpr int32_t kShortcutSetList = 20790;
inline constexpr char kShortcutSetPref[] = "KeyboardShortcuts";
inline constexpr char kShortcutSetPrefDefault[] = "Corvane Standard";
inline constexpr size_t kShortcutHeaderBytes = 4, kShortcutEntryBytes = 5;
// The most entries a set file may hold (far more than there are commands).
inline constexpr int32_t kMaxShortcutEntries = 65535;

// The bytes of a set; the entries of the bytes (false in ok, and no entries,
// for a malformed file).
std::string EncodeShortcutSet(const std::vector<plat::Accel>& entries);
std::vector<plat::Accel> DecodeShortcutSet(std::string_view bytes, bool* ok = nullptr);

bool IsValidShortcutSetName(std::string_view name);
// The file of a named set; empty for a refused name.
std::filesystem::path ShortcutSetPath(std::string_view name);
std::string ShortcutSetExtension();
// The set's entries; nullopt when its file cannot be opened or is malformed.
std::optional<std::vector<plat::Accel>> ReadShortcutSet(std::string_view name);
// Writes the entries to the path, or without one to the named set's file
// (without a name: the preference's set), creating the shortcuts folder
// when missing; false when nothing could be written (silently).
bool WriteShortcutSet(const std::filesystem::path* path, const std::string* name,
                      const std::vector<plat::Accel>& entries);
// The names of the sets in the shortcuts folder (the extension cut off),
// sorted.
std::vector<std::string> ListShortcutSets();
// The command of the Ctrl+R entry of the set last read or written (0: none).
int32_t GetCtrlRCommand();

// The set named by the preference replaces the frame's accelerator table;
// failing that the default set (item 4 of list 20790), whose name the
// preference then takes; failing that the built-in table is written as the
// default set. The menu bar then shows the shortcut texts.
void LoadShortcutSetAtStartup();

// The display text of a combination: the modifier prefix, then the key's
// name from the keyboard layout (empty without a scan code).
std::string ShortcutText(uint8_t flags, uint16_t key);

// One key press in the shortcut field. Ignored leaves the field as it is;
// Cleared empties it; Refused leaves only the modifier prefix in it;
// Captured shows the combination and arms Assign.
struct ShortcutCapture {
    enum Kind { Ignored, Cleared, Refused, Captured } kind = Ignored;
    std::string text;   // the field's text (Refused, Captured)
    uint8_t flags = 0;  // Captured: 0x01 | the modifiers
    uint16_t key = 0;
};
// vk with the modifiers held; extended: the key's extended bit (the
// dedicated navigation keys); numLock: whether Num Lock is on.
ShortcutCapture CaptureShortcutKey(uint32_t vk, bool ctrl, bool shift, bool alt, bool extended, bool numLock);

}  // namespace iw
