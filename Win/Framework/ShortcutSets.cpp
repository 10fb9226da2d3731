/*
 * Turns accelerator tables into set files and back, and picks the table the frame starts with. A
 * set name is checked, becomes a path in the shortcuts folder, and the file's bytes pass through
 * the decoder to become entries; writing runs the other way. Reading and writing share one stored
 * value, the command of the Ctrl+R entry, refreshed by a successful read and before a write. The
 * last two functions put a combination into words and decide what a key press means as a shortcut.
 */
#include "Win/Framework/ShortcutSets.h"

#include <algorithm>
#include <system_error>

#include "Core/Props/Prefs.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/AppResources.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/PlatformChecks.h"
#include "platform/constants.h"
#include "platform/menu.h"
#include "platform/sys.h"

namespace iw {

namespace shortcut_detail {

int32_t& CtrlRCommand() {
    static int32_t command = 0;
    return command;
}

// Starts from 0, so a set without a Ctrl+R entry does not keep the command of the set before it.
// The flags must match exactly: Ctrl+Shift+R does not count. Of duplicate entries the first one
// wins.
void NoteCtrlR(const std::vector<plat::Accel>& entries) {
    CtrlRCommand() = 0;
    for (const plat::Accel& a : entries)
        if (a.flags == (plat::FVIRTKEY | plat::FCONTROL) && a.key == 'R') {
            CtrlRCommand() = a.cmd;
            break;
        }
}

std::string PrefSetName() {
    const MString* value = GetPrefValue(kShortcutSetPref);
    return value ? value->GetString() : std::string(kShortcutSetPrefDefault);
}

void LoadAtStartup();

}  // namespace shortcut_detail

// One entry with flags 0x09, key 'R' (0x52) and command 300 (0x012C) becomes the nine bytes 01 00
// 00 00 09 52 00 2C 01.
std::string EncodeShortcutSet(const std::vector<plat::Accel>& entries) {
    std::string bytes;
    bytes.reserve(kShortcutHeaderBytes + kShortcutEntryBytes * entries.size());
    const uint32_t n = uint32_t(entries.size());
    for (int i = 0; i < 4; ++i)
        bytes += char((n >> (8 * i)) & 0xFF);
    for (const plat::Accel& a : entries) {
        bytes += char(a.flags);
        bytes += char(a.key & 0xFF);
        bytes += char(a.key >> 8);
        bytes += char(a.cmd & 0xFF);
        bytes += char(a.cmd >> 8);
    }
    return bytes;
}

std::vector<plat::Accel> DecodeShortcutSet(std::string_view bytes, bool* ok) {
    // The cast keeps a byte of 0x80 or more from being sign-extended, which would set the higher
    // bits of the combined numbers.
    auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(bytes[i])); };
    if (ok)
        *ok = false;
    if (bytes.size() < kShortcutHeaderBytes)
        return {};
    const int32_t count = int32_t(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
    // The length must fit the count exactly: a count of 2 needs 4 + 2 * 5 = 14 bytes, and a longer
    // file is refused too. This comes before the vector is sized by the count.
    if (count < 0 || count > kMaxShortcutEntries ||
        bytes.size() != kShortcutHeaderBytes + kShortcutEntryBytes * size_t(count))
        return {};
    std::vector<plat::Accel> entries(static_cast<size_t>(count));
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = kShortcutHeaderBytes + kShortcutEntryBytes * i;
        entries[i].flags = uint8_t(byte(at));
        entries[i].key = uint16_t(byte(at + 1) | byte(at + 2) << 8);
        entries[i].cmd = uint16_t(byte(at + 3) | byte(at + 4) << 8);
    }
    if (ok)
        *ok = true;
    return entries;
}

bool IsValidShortcutSetName(std::string_view name) {
    // Two dots are refused wherever they stand, so "a..b" fails as well as "..".
    if (name.empty() || name.size() > 259 || name.find_first_of("/\\") != std::string_view::npos ||
        name.find("..") != std::string_view::npos)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string ShortcutSetExtension() { return LoadListString(kShortcutSetList, 1); }

std::filesystem::path ShortcutSetPath(std::string_view name) {
    if (!IsValidShortcutSetName(name))
        return {};
    const std::filesystem::path folder = GetAppFolderPath(kShortcutFolder);
    if (folder.empty())
        return {};
    return folder / (std::string(name) + "." + ShortcutSetExtension());
}

std::optional<std::vector<plat::Accel>> ReadShortcutSet(std::string_view name) {
    const std::filesystem::path path = ShortcutSetPath(name);
    if (path.empty())
        return std::nullopt;
    // The largest set the decoder accepts is the most that is read.
    std::optional<std::string> bytes =
        plat::readFile(path, kShortcutHeaderBytes + kShortcutEntryBytes * std::uintmax_t(kMaxShortcutEntries));
    if (!bytes)
        return std::nullopt;
    bool ok = false;
    std::vector<plat::Accel> entries = DecodeShortcutSet(*bytes, &ok);
    if (!ok)
        return std::nullopt;
    // Reached only for a well-formed set; a failed read leaves the command noted earlier.
    shortcut_detail::NoteCtrlR(entries);
    return entries;
}

bool WriteShortcutSet(const std::filesystem::path* path, const std::string* name,
                      const std::vector<plat::Accel>& entries) {
    std::filesystem::path target;
    if (path) {
        // A caller's path is used as it is, without the name check and without creating its
        // folder.
        target = *path;
    } else {
        target = ShortcutSetPath(name ? *name : shortcut_detail::PrefSetName());
        if (target.empty() || !EnsureFolderExists(target.parent_path(), true))
            return false;
    }
    shortcut_detail::NoteCtrlR(entries);
    return plat::writeFileAtomic(target, EncodeShortcutSet(entries));
}

std::vector<std::string> ListShortcutSets() {
    std::vector<std::string> names;
    const std::filesystem::path folder = GetAppFolderPath(kShortcutFolder);
    const std::string extension = "." + ShortcutSetExtension();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string file = entry.path().filename().string();
        // The file name must be longer than the extension, so a file called just that gives no
        // empty set name. The comparison is case-sensitive.
        if (entry.is_regular_file(ec) && file.size() > extension.size() &&
            file.compare(file.size() - extension.size(), extension.size(), extension) == 0)
            names.push_back(file.substr(0, file.size() - extension.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

int32_t GetCtrlRCommand() { return shortcut_detail::CtrlRCommand(); }

void LoadShortcutSetAtStartup() {
    try {
        shortcut_detail::LoadAtStartup();
    } catch (const ExceptionRec&) {
        // Without the set's texts (a language library without them) the
        // built-in table stays.
    }
    // Stands after the try block, so the menu texts are refreshed even when loading was cut short.
    if (IWMenu* bar = GetCurrentMenuBar())
        bar->ShowAccelerators();
}

namespace shortcut_detail {
void LoadAtStartup() {
    const std::string named = shortcut_detail::PrefSetName();
    if (std::optional<std::vector<plat::Accel>> set = ReadShortcutSet(named)) {
        SetFrameAccelerators(std::move(*set));
    } else {
        const std::string fallback = LoadListString(kShortcutSetList, 4);
        // The preference takes the default name before that set is read, so it holds even if the
        // file turns out to be missing and is written below.
        SetPrefByName(kShortcutSetPref, fallback);
        if (std::optional<std::vector<plat::Accel>> standard = ReadShortcutSet(fallback)) {
            SetFrameAccelerators(std::move(*standard));
        } else {
            const std::vector<plat::Accel>* builtIn = GetFrameAccelerators();
            // Copied, with an empty table standing in when the frame has none. The frame's own
            // table stays in use.
            const std::vector<plat::Accel> table = builtIn ? *builtIn : std::vector<plat::Accel>{};
            WriteShortcutSet(nullptr, &fallback, table);
        }
    }
}
}  // namespace shortcut_detail

std::string ShortcutText(uint8_t flags, uint16_t key) {
    const uint32_t vk = key;
    const uint32_t scan = vk == plat::VK_DIVIDE ? 53 : plat::scanCode(vk);
    if (scan == 0)
        return {};
    const bool extended = (vk >= 33 && vk <= 46) || vk == plat::VK_DIVIDE;
    return ModifierKeyPrefixText(flags) + plat::keyNameOfScan(scan, extended);
}

ShortcutCapture CaptureShortcutKey(uint32_t vk, bool ctrl, bool shift, bool alt, bool extended, bool numLock) {
    ShortcutCapture result;
    const uint8_t modifiers = uint8_t((ctrl ? plat::FCONTROL : 0) | (shift ? plat::FSHIFT : 0) | (alt ? plat::FALT : 0));
    // Without a modifier, Backspace and Delete clear the field, and only codes from F2 to 135 can
    // be captured. A plain 'A' (65) is ignored.
    if (modifiers == 0) {
        if (vk == plat::VK_BACK || vk == plat::VK_DELETE) {
            result.kind = ShortcutCapture::Cleared;
            return result;
        }
        if (vk < plat::VK_F2 || vk > 135)
            return result;
    }
    const uint32_t scan = vk == plat::VK_DIVIDE ? 53 : plat::scanCode(vk);
    if (vk == plat::VK_SPACE || (scan == 0 && vk != plat::VK_DIVIDE))
        return result;
    // Set before the refusals below, so that a refused key still shows its modifier prefix.
    result.text = ModifierKeyPrefixText(modifiers);
    result.kind = ShortcutCapture::Refused;
    if (vk == plat::VK_SHIFT || vk == plat::VK_CONTROL || vk == plat::VK_MENU)
        return result;
    // Shift alone is not enough for these keys: Shift+A (65) lies in 48 to 90 and is refused,
    // while Ctrl+Shift+A passes.
    if (modifiers == plat::FSHIFT && ((vk >= 35 && vk <= 40) || (vk >= 48 && vk <= 90) || vk > 145))
        return result;
    bool ext = extended;
    // This only picks the key's displayed name; the captured key code is the same either way.
    if (vk == plat::VK_RETURN)
        ext = false;
    else if (!numLock && ((vk >= 33 && vk <= 40) || vk == 45 || vk == 46))
        ext = true;
    else if (vk == plat::VK_DIVIDE)
        ext = true;
    result.text += plat::keyNameOfScan(scan, ext);
    result.kind = ShortcutCapture::Captured;
    result.flags = uint8_t(plat::FVIRTKEY | modifiers);
    result.key = uint16_t(vk);
    return result;
}

}  // namespace iw
