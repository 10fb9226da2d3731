#pragma once
// The external editor remembered per graphic file type, and the item names
// of embedded graphics handed to an editor.
//
// The editor's name is stored as the preference "<type>_LegEditorName"; its
// 512-byte record as eight preferences "<type>_LegEditor<n>" for n = 512,
// 448, ..., 64 (key 512 the first 64 bytes, key 64 the last), each byte as
// two capital letters: 'A' plus its high four bits, then 'A' plus its low
// four bits ("AB" is 0x01).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace iw {

inline constexpr size_t kEditorRecordBytes = 512;
inline constexpr int kEditorRecordKeys = 8;
inline constexpr size_t kEditorKeyLetters = 128;
inline constexpr size_t kMaxEditorNameChars = 260;

using EditorRecord = std::array<uint8_t, kEditorRecordBytes>;
using EditorRecordKeys = std::array<std::string, kEditorRecordKeys>;

struct RememberedEditor {
    std::string name;
    EditorRecord record{};
};

// The record as its eight key texts, in the order of keys 512 down to 64.
EditorRecordKeys EncodeEditorRecord(const EditorRecord& record);
// The record again; none when a key is not exactly 128 letters 'A' to 'P',
// so damaged or foreign values count as a missing record.
std::optional<EditorRecord> DecodeEditorRecord(const EditorRecordKeys& keys);
// The preference names of the file type: the name key, and key n (512,
// 448, ..., 64).
std::string EditorNameKey(std::string_view fileType);
std::string EditorRecordKey(std::string_view fileType, int32_t n);
// Stores the editor for the file type (a name longer than 260 characters
// is cut there).
void RememberEditor(std::string_view fileType, const RememberedEditor& editor);
// The remembered editor when its name and all eight keys are present and
// readable; none otherwise, and the editor is then asked for again.
std::optional<RememberedEditor> RecallEditor(std::string_view fileType);

// "<type text>-<n>": n starts at 1 when the program starts and grows by one
// per launch of an embedded graphic.
std::string NextEmbeddedItemName(std::string_view typeText);
// Starts the count at 1 again (for tests).
void ResetEmbeddedItemCounter();

}  // namespace iw
