// PSEmitter: the pseudo fonts of double-byte text (PSEmitter.h, "Double-byte
// text through pseudo fonts").

#include <algorithm>
#include <charconv>
#include <string>

#include "Core/Paint/PSEmitter.h"

namespace iw {

namespace {

constexpr std::string_view kPseudoFontPrefix = "SC_Pseudo_Font_";

// The writer sits in a function-local static, so one writer serves every emitter and is null until
// SetPseudoFontProgramWriter has run.
PSEmitter::PseudoFontProgramWriter& PseudoProgramWriter() {
    static PSEmitter::PseudoFontProgramWriter writer = nullptr;
    return writer;
}

}  // namespace

void PSEmitter::SetPseudoFontProgramWriter(PseudoFontProgramWriter writer) { PseudoProgramWriter() = writer; }

// A linear search whose result is the position in pseudoSourceNames_. That position becomes the
// upper part of each character key, so names must keep their places while entries refer to them.
int32_t PSEmitter::PseudoSourceIndex(std::string_view fontName) const {
    for (size_t i = 0; i < pseudoSourceNames_.size(); ++i)
        if (pseudoSourceNames_[i] == fontName)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t PSEmitter::PseudoEntryIndex(std::string_view fontName, char16_t c) const {
    const int32_t source = PseudoSourceIndex(fontName);
    if (source < 0)
        return -1;
    // The key joins source number and character: source 2 with U+3042 gives 2 * 65536 + 12354 =
    // 143426. Dividing by 65536 gives back 2, and the remainder gives back 12354.
    const uint32_t key = static_cast<uint32_t>(source) * 65536u + c;
    const auto it = std::lower_bound(pseudoChars_.begin(), pseudoChars_.end(), key,
                                     [](const PseudoEntry& e, uint32_t k) { return e.key < k; });
    if (it == pseudoChars_.end() || it->key != key)
        return -1;
    // The rank in the sorted list is the character's identity: the quotient by
    // kPseudoGlyphsPerFont names the pseudo font and the remainder the slot in it.
    return static_cast<int32_t>(it - pseudoChars_.begin());
}

// Insertion keeps pseudoChars_ sorted and free of duplicates, but it moves the entries behind it.
// A font name or code worked out earlier may therefore no longer fit, so the characters have to be
// gathered before PseudoFontFor or MapToPseudo is used.
void PSEmitter::AddPseudoChars(Object* font, std::string_view fontName, const char16_t* chars, int32_t count,
                               int16_t value) {
    if (!chars || count <= 0 || fontName.empty())
        return;
    int32_t source = PseudoSourceIndex(fontName);
    if (source < 0) {
        // The name and the font are appended together, so one source number indexes both vectors.
        source = static_cast<int32_t>(pseudoSourceNames_.size());
        pseudoSourceNames_.emplace_back(fontName);
        pseudoSources_.emplace_back(font);
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t key = static_cast<uint32_t>(source) * 65536u + chars[i];
        const auto it = std::lower_bound(pseudoChars_.begin(), pseudoChars_.end(), key,
                                         [](const PseudoEntry& e, uint32_t k) { return e.key < k; });
        // A character met again keeps its first value; the new value is dropped.
        if (it == pseudoChars_.end() || it->key != key)
            pseudoChars_.insert(it, PseudoEntry{key, value});
    }
}

void PSEmitter::RegisterPseudoFonts() {
    // Rounds up, so one character more than a full font needs a second font, and no characters
    // need none.
    const int32_t fonts = (PseudoCharCount() + kPseudoGlyphsPerFont - 1) / kPseudoGlyphsPerFont;
    for (int32_t n = 0; n < fonts; ++n)
        NoteFontName(std::string(kPseudoFontPrefix) + std::to_string(n));
}

std::string PSEmitter::PseudoFontFor(std::string_view fontName, char16_t c) const {
    const int32_t k = PseudoEntryIndex(fontName, c);
    // A character that was not gathered stays with its own font.
    if (k < 0)
        return std::string(fontName);
    return std::string(kPseudoFontPrefix) + std::to_string(k / kPseudoGlyphsPerFont);
}

// The codes alone do not tell which pseudo font they belong to. A run whose characters fall into
// different pseudo fonts has to be split by PseudoFontFor. When the answer is false, the output
// string is left untouched.
bool PSEmitter::MapToPseudo(std::string* out, const char16_t* chars, int32_t count, std::string_view fontName) const {
    if (!out || pseudoChars_.empty() || PseudoSourceIndex(fontName) < 0)
        return false;
    std::string codes;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = PseudoEntryIndex(fontName, chars[i]);
        // An unknown character becomes a full stop, so the result has one byte for each input
        // character.
        codes += k < 0 ? '.' : static_cast<char>(kPseudoFirstCode + k % kPseudoGlyphsPerFont);
    }
    *out = std::move(codes);
    return true;
}

bool PSEmitter::GetPseudoGlyph(int32_t number, int32_t index, Object** sourceFont, uint8_t* pseudoCode,
                               char16_t* character) const {
    if (number < 0 || index < 0 || index >= kPseudoGlyphsPerFont)
        return false;
    // Computed in 64 bits, because a number parsed from a font name can be large enough to
    // overflow 32 bits when multiplied.
    const int64_t entry = static_cast<int64_t>(number) * kPseudoGlyphsPerFont + index;
    if (entry >= PseudoCharCount())
        return false;
    const uint32_t key = pseudoChars_[static_cast<size_t>(entry)].key;
    // Each output is optional. The key is taken apart again here, the reverse of AddPseudoChars.
    if (sourceFont)
        *sourceFont = pseudoSources_[key / 65536u].get();
    if (pseudoCode)
        *pseudoCode = static_cast<uint8_t>(kPseudoFirstCode + index);
    if (character)
        *character = static_cast<char16_t>(key % 65536u);
    return true;
}

std::string PSEmitter::PseudoGlyphSourceName(int32_t number, int32_t index) const {
    if (number < 0 || index < 0 || index >= kPseudoGlyphsPerFont)
        return {};
    const int64_t entry = static_cast<int64_t>(number) * kPseudoGlyphsPerFont + index;
    if (entry >= PseudoCharCount())
        return {};
    const size_t source = pseudoChars_[static_cast<size_t>(entry)].key / 65536u;
    return source < pseudoSourceNames_.size() ? pseudoSourceNames_[source] : std::string();
}

int32_t PSEmitter::PseudoFontNumber(std::string_view name) {
    if (name.substr(0, kPseudoFontPrefix.size()) != kPseudoFontPrefix)
        return -1;
    const std::string_view digits = name.substr(kPseudoFontPrefix.size());
    int32_t number = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole rest must be a number that is not negative: "SC_Pseudo_Font_12" gives 12, while
    // "12a", "-3", an empty rest or a value too large for 32 bits gives -1.
    if (error != std::errc() || end != digits.data() + digits.size() || number < 0)
        return -1;
    return number;
}

bool PSEmitter::DownloadPseudoFont(std::string_view name) {
    const int32_t number = PseudoFontNumber(name);
    if (number < 0 || !PseudoProgramWriter())
        return false;
    return PseudoProgramWriter()(this, number);
}

void PSEmitter::DownloadPseudoFonts() {
    // The names are held in a local vector while the writer runs. Ordinary font names need no
    // filter here, since DownloadPseudoFont turns them away.
    const std::vector<std::string> names = GetFontNames();
    for (const std::string& name : names)
        DownloadPseudoFont(name);
}

// The keys index the two source vectors, so the three are emptied together.
void PSEmitter::ReleasePseudoFonts() {
    pseudoChars_.clear();
    pseudoSourceNames_.clear();
    pseudoSources_.clear();
}

}  // namespace iw
