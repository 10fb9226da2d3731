#include "tools/LaunchEditorRecord.h"

#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"

namespace iw {

namespace launcheditorrecord_detail {

constexpr size_t kBytesPerKey = kEditorRecordBytes / kEditorRecordKeys;

int64_t& EmbeddedCounter() {
    static int64_t counter = 0;
    return counter;
}

}  // namespace launcheditorrecord_detail

EditorRecordKeys EncodeEditorRecord(const EditorRecord& record) {
    using namespace launcheditorrecord_detail;
    EditorRecordKeys keys;
    for (int k = 0; k < kEditorRecordKeys; ++k) {
        std::string& text = keys[static_cast<size_t>(k)];
        text.reserve(kEditorKeyLetters);
        for (size_t i = 0; i < kBytesPerKey; ++i) {
            const uint8_t b = record[static_cast<size_t>(k) * kBytesPerKey + i];
            text.push_back(static_cast<char>('A' + (b >> 4)));
            text.push_back(static_cast<char>('A' + (b & 0x0F)));
        }
    }
    return keys;
}

std::optional<EditorRecord> DecodeEditorRecord(const EditorRecordKeys& keys) {
    using namespace launcheditorrecord_detail;
    EditorRecord record{};
    for (int k = 0; k < kEditorRecordKeys; ++k) {
        const std::string& text = keys[static_cast<size_t>(k)];
        if (text.size() != kEditorKeyLetters)
            return std::nullopt;
        for (size_t i = 0; i < kBytesPerKey; ++i) {
            const char hi = text[2 * i], lo = text[2 * i + 1];
            if (hi < 'A' || hi > 'P' || lo < 'A' || lo > 'P')
                return std::nullopt;
            record[static_cast<size_t>(k) * kBytesPerKey + i] = static_cast<uint8_t>(((hi - 'A') << 4) | (lo - 'A'));
        }
    }
    return record;
}

std::string EditorNameKey(std::string_view fileType) {
    return std::string(fileType) + "_LegEditorName";
}

std::string EditorRecordKey(std::string_view fileType, int32_t n) {
    return std::string(fileType) + "_LegEditor" + std::to_string(n);
}

void RememberEditor(std::string_view fileType, const RememberedEditor& editor) {
    const EditorRecordKeys keys = EncodeEditorRecord(editor.record);
    for (int k = 0; k < kEditorRecordKeys; ++k)
        SetPrefByName(EditorRecordKey(fileType, 512 - 64 * k), keys[static_cast<size_t>(k)]);
    SetPrefByName(EditorNameKey(fileType), editor.name.substr(0, kMaxEditorNameChars));
}

std::optional<RememberedEditor> RecallEditor(std::string_view fileType) {
    MString* name = GetPrefValue(EditorNameKey(fileType));
    if (!name || name->GetString().empty())
        return std::nullopt;
    EditorRecordKeys keys;
    for (int k = 0; k < kEditorRecordKeys; ++k) {
        MString* text = GetPrefValue(EditorRecordKey(fileType, 512 - 64 * k));
        if (!text)
            return std::nullopt;
        keys[static_cast<size_t>(k)] = text->GetString();
    }
    std::optional<EditorRecord> record = DecodeEditorRecord(keys);
    if (!record)
        return std::nullopt;
    RememberedEditor editor;
    editor.name = name->GetString().substr(0, kMaxEditorNameChars);
    editor.record = *record;
    return editor;
}

std::string NextEmbeddedItemName(std::string_view typeText) {
    return std::string(typeText) + "-" + std::to_string(++launcheditorrecord_detail::EmbeddedCounter());
}

void ResetEmbeddedItemCounter() {
    launcheditorrecord_detail::EmbeddedCounter() = 0;
}

}  // namespace iw
