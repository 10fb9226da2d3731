#pragma once
// The Rich Text Format dialect the program reads and writes: the control
// words it knows (each with a 16-bit identifier, group * 256 + index, and
// an initial value), the group-scoped value table, and the tokenizer that
// turns a stream into group opens, group closes, control words and text.
//
// The tokenizer reads the stream in blocks of 512 bytes and raises 14 when
// the input ends (the reader turns that into "not a document"), and for a
// "\'" that is not followed by two hexadecimal digits. A stream error
// raises its own code.
//
// Guards beyond the dialect's own buffers: a control word longer than the
// token buffer keeps its first 2047 letters and the rest are skipped (the
// cut name is unknown); parameters are clamped to -32768..32767 instead of
// wrapping; replayed style text is held in a growable buffer.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Object/Memory.h"

namespace iw {

class MStream;

namespace rtf {

inline constexpr int32_t kNotRtf = 14;
inline constexpr int32_t kTokenBytes = 2048;
inline constexpr int32_t kBlockBytes = 512;

enum TokenKind : int16_t { kNoToken = 0, kGroupOpen = 1, kGroupClose = 2, kControlWord = 3, kText = 4 };

// Identifiers of the words the reader and the writer name.
namespace word {
inline constexpr uint16_t kAnsi = 0x100, kMac = 0x101;
inline constexpr uint16_t kBullet = 0x200, kLine = 0x20A;
inline constexpr uint16_t kColorTbl = 0x300, kFontTbl = 0x301, kStyleSheet = 0x302, kStar = 0x303;
inline constexpr uint16_t kCb = 0x500, kCf = 0x501, kF = 0x502, kFs = 0x503, kFi = 0x504, kLi = 0x505,
                          kRi = 0x506, kSa = 0x507, kSb = 0x508, kSl = 0x509, kDn = 0x50A, kUp = 0x50B,
                          kB = 0x50C, kCaps = 0x50D, kI = 0x50E, kOutl = 0x50F, kScaps = 0x510, kShad = 0x511,
                          kV = 0x512, kExpnd = 0x513, kDeftab = 0x514, kPaperW = 0x515, kPaperH = 0x516,
                          kMargL = 0x517, kMargR = 0x518, kMargT = 0x519, kMargB = 0x51A, kCharScaleX = 0x521,
                          kSlMult = 0x522, kStrike = 0x523, kUl = 0x524;
inline constexpr uint16_t kDeff = 0x600, kPard = 0x602, kPlain = 0x603, kSect = 0x605, kPar = 0x606,
                          kTab = 0x607, kCell = 0x609, kPage = 0x60B;
inline constexpr uint16_t kTx = 0x704, kTb = 0x705;
inline constexpr uint16_t kRed = 0x800, kGreen = 0x801, kBlue = 0x802;
inline constexpr uint16_t kS = 0xB00, kSBasedOn = 0xB01, kSNext = 0xB02;
inline constexpr uint16_t kSub = 0xD01, kSuper = 0xD02;
}  // namespace word

// The special characters of reading, by the identifier of their word (group
// 2); 0 for none.
char16_t SpecialCharOf(uint16_t id);
// The text a special character is written as ("\tab ", "\~", "" for the
// soft hyphen); null when the character is none of them.
const char* SpecialCharText(char16_t ch);

// The value table: one 16-bit value per identifier, saved at every group
// open and restored at its close (every set since the save undone).
class ValueTable {
public:
    ValueTable();
    int16_t Get(uint16_t id) const { return values_[Index(id)]; }
    void Set(uint16_t id, int16_t value);
    // Back to the word's initial value (0 for a word without one).
    void Reset(uint16_t id) { Set(id, initial_[Index(id)]); }
    int16_t Initial(uint16_t id) const { return initial_[Index(id)]; }
    void SetInitial(uint16_t id, int16_t value);
    void Save();
    void Restore();

private:
    static size_t Index(uint16_t id) { return id & 0xFFF; }
    struct Undo {
        uint16_t id;
        int16_t old;
    };
    std::array<int16_t, 0x1000> values_{};
    std::array<int16_t, 0x1000> initial_{};
    std::vector<Undo> undo_;
    std::vector<size_t> marks_;
};

// The control-word dictionary: the hashed keyword table over a string pool
// of 2000 bytes growing by 1000, loaded from the word strings, which also
// store the initial values into the value table.
class ControlWords {
public:
    explicit ControlWords(ValueTable* values);
    ~ControlWords();
    ControlWords(const ControlWords&) = delete;
    ControlWords& operator=(const ControlWords&) = delete;
    // The identifier of the name; 0 for an unknown name.
    uint16_t Find(std::string_view name) const;

private:
    Handle strings_ = nullptr;
    Handle table_ = nullptr;
};

// The word strings the dictionary is built from ("=end=" ends them).
const char* const* ControlWordStrings();

// Font names in the font table: escapes decoded as the Mac Roman bytes the
// names were kept in.
std::string DecodeName(std::string_view text);

class Tokenizer {
public:
    // Reads from the stream's current position; size is the count of bytes
    // to read.
    Tokenizer(MStream* stream, int32_t size);

    TokenKind Next();
    TokenKind LastKind() const { return lastKind_; }
    // The control word's name, or the text token's bytes.
    const std::string& Text() const { return token_; }
    int16_t Parameter() const { return parameter_; }
    bool HasParameter() const { return hasParameter_; }
    // The parameter as it was written ('-' and the digits).
    const std::string& ParameterText() const { return parameterText_; }
    // For a text token that stands for a fixed character (the quote, dash
    // and bullet words, "\~"): that character; else 0.
    char16_t Special() const { return special_; }
    // A control word whose name was longer than the buffer (its name cut):
    // no known word.
    bool Cut() const { return overlong_; }

    void SetNameMode(bool on) { nameMode_ = on; }
    void SetSkipMode(bool on) { skipMode_ = on; }
    // Characters are read from this text before the stream; a pending
    // pushed-back byte follows it.
    void Replay(std::string_view text);

private:
    int NextChar();
    void PushBack(int c);
    int Class(int c) const;
    void CollectName(int first);
    void SkipToSpecial();
    void FinishNameToken();

    MStream* stream_;
    int32_t remaining_;
    std::array<uint8_t, kBlockBytes> block_{};
    int32_t blockAt_ = 0, blockLeft_ = 0;
    std::string replay_;
    size_t replayAt_ = 0;
    int push_[2] = {-1, -1};
    bool skipBreaks_ = true;
    std::string token_;
    int16_t parameter_ = 1;
    bool hasParameter_ = false;
    std::string parameterText_;
    TokenKind lastKind_ = kNoToken;
    bool nameMode_ = false, skipMode_ = false;
    char16_t special_ = 0;
    bool overlong_ = false;
};

// The glyph names of Windows code page 1252 for re-encoding fonts: 21
// lines of "code/name" entries.
int32_t GlyphNameLineCount();
// Line i (0..20); an empty text for any other i.
std::string GetGlyphNameLine(int32_t i);

}  // namespace rtf
}  // namespace iw
