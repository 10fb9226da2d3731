#pragma once
// TextBlok: the character store of one paragraph. Its element array (4-byte
// elements) is used as a sequence of 16-bit units:
//   the characters (count units), 0xF002, the kerning entries in increasing
//   order of position (position, automatic, manual; amounts in thousandths
//   of an em of the character's font), 0xF002, spare capacity.
// An entry is the kerning after the character at its position; positions lie
// below count - 1. The record is the count (16 bits) and the whole element
// array as held; characters and table together hold at most 32750 units.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Props/MpObject.h"

namespace iw {

namespace blok {
inline constexpr char16_t kTableMark = 0xF002;
inline constexpr int32_t kMaxUnits = 32750;
inline constexpr int32_t kMaxTableUnits = 0x7FF0 - 13;

// One kerning entry as held.
struct KernEntry {
    int16_t position = 0;
    int16_t automatic = 0;  // thousandths of an em
    int16_t manual = 0;
};

// What TextBlok::CountCjkClasses counts over a range. pairs[k] counts the
// neighbouring pairs of pair class k (1..6); a pair of class 3 takes two
// quarter-em units and counts twice.
struct CjkClassCounts {
    int32_t softHyphens = 0;
    int32_t spaces = 0;
    int32_t doubleByte = 0;
    int32_t pairs[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// The pair class of two character classes: 0 when either is below 32 (the
// break mark 3 counting as 32), 1..6 from the class-pair table, 7 for a
// pair the table leaves open.
int32_t CjkPairClass(int32_t leftClass, int32_t rightClass);
// A character's class for class runs and spacing counts: the class lookup's,
// with half-width katakana (flag 0x10) counted as 32.
int32_t CjkRunClass(char16_t c);

// Case-change modes of TextBlok::ChangeCase.
enum CaseMode : int32_t { kUpper = 1, kLower = 2, kSmallCaps = 3, kTitle = 4, kSentence = 5 };
}  // namespace blok

class TextBlok : public MpObject {
    IW_OBJECT_CLASS(TextBlok, classid::kTextBlok)
    IW_CLONEABLE(TextBlok)
public:
    TextBlok() = default;

    size_t GetElemSize() const override { return 4; }
    // The characters (a copy kept beside the units for readers of the text).
    const std::u16string& Chars() const { return chars_; }
    // Replaces all characters; the kerning table becomes empty.
    void SetChars(std::u16string chars);
    virtual int32_t Length() const { return count_; }

    // --- Kerning
    // Copies up to count characters from offset into buffer and answers how
    // many. With kerning asked, the run stops after the first character in
    // it that carries kerning and *kerning receives that amount (16.16
    // fraction of the em). With scriptClass asked in the Japanese edition the
    // run also stops before the first character whose pair class (with the
    // character before it, soft hyphens skipped) differs from the run's first
    // pair class, which scriptClass receives (the kerning is then 0; a run of
    // one character has class 0); the other double-byte editions answer 7,
    // the others 0.
    int32_t GetCharRun(int32_t offset, char16_t* buffer, int32_t count, Fixed* kerning = nullptr,
                       int32_t* scriptClass = nullptr);
    // Amounts as 16.16 fractions of the em.
    void SetAutoKern(int32_t position, Fixed amount);
    void SetManualKern(int32_t position, Fixed amount);
    // The automatic amounts of many positions (increasing, each once) set
    // as SetAutoKern would set them one after the other, in one rewrite of
    // the store. New entries the table cannot hold are left out, from the
    // last position back; answers false when some were.
    bool SetAutoKerning(const std::vector<std::pair<int32_t, Fixed>>& amounts);
    // Removes the entry of the position (both amounts).
    void ClearKern(int32_t position);
    // The total kerning after the character (16.16), 0 without an entry.
    Fixed KernAfter(int32_t position) const;
    // Only its manual part (16.16).
    Fixed ManualKernAfter(int32_t position) const;
    std::vector<blok::KernEntry> KernEntries() const;
    // Writes the table in place of the kerning (entries in position order,
    // none at or after the last character).
    void SetKernTable(const std::vector<blok::KernEntry>& table);
    // Removes inline entries of older stores from the characters and writes
    // an empty table; kerning held in any table is dropped.
    void CompactKerning();

    // --- Editing
    void ReplaceChars(int32_t offset, int32_t removeCount, const char16_t* characters, int32_t insertCount);
    void AppendFrom(const TextBlok& other);
    void SetCharAt(int32_t index, char16_t character);
    void TrimTrailingSpaces();
    // 1 upper, 2 lower, 3 upper (small capitals), 4 title, 5 sentence case
    // over [offset, end] (end inclusive).
    void ChangeCase(int32_t offset, int32_t end, int32_t mode);
    bool FindChangedRange(const TextBlok& other, int32_t from, int32_t end, int32_t* start, int32_t* length) const;

    // --- Breaks and words
    int32_t SegmentLength(int32_t offset, char16_t* breakChar) const;
    int32_t LastBreakBefore(int32_t lineStart, int32_t count, char16_t* breakChar) const;
    virtual bool HasBreakIn(int32_t offset, int32_t count) const;
    virtual void WordAt(int32_t index, int32_t* start, int32_t* length) const;
    virtual int32_t CountWordGaps(int32_t offset, int32_t count, int32_t* softHyphens, int32_t* cjkCount) const;
    int32_t CountSoftHyphens(int32_t offset, int32_t count) const;
    int32_t FindHyphenPoints(int32_t offset, int32_t length, int16_t* points, int32_t maxPoints,
                             bool dontHyphenateCaps) const;
    bool HasDoubleByte(int32_t offset, int32_t count) const;
    // The line-break positions of [offset, offset + count) under a kinsoku
    // mode (the paragraph's 5915): 0 first when the first character is of
    // class 32, then i before each character i a line may start with (-i
    // before a class-32 character), then the count; at most maxPositions in
    // all. 0 for fewer than two characters.
    int32_t FindCjkBreaks(int32_t offset, int32_t count, int32_t* positions, int32_t maxPositions,
                          int32_t mode) const;
    // Japanese edition (0 elsewhere): soft hyphens, spaces, double-byte
    // characters and pair classes over the range, with the pair across its
    // end unless atLineEnd; answers the characters that take spacing (those
    // followed by a pair of class 1 to 6).
    int32_t CountCjkClasses(int32_t offset, int32_t count, blok::CjkClassCounts* counts, bool atLineEnd) const;
    bool ContainsChar(char16_t character) const;
    bool FindChar(int32_t* position, char16_t character) const;

    // --- Quotes
    virtual bool ConvertQuotes(int32_t offset, int32_t count);

    // --- 8-bit text
    int32_t GetBytes(int32_t offset, int32_t count, uint8_t* buffer, int32_t bufferSize, bool doubleByte,
                     int32_t codePage, int32_t* characterCount) const;

    // --- Older generations
    // Re-codes every character through map, the kerning kept; a character
    // that would become the table mark stays as it was.
    void MapChars(char16_t (*map)(char16_t));
    // The character count (16 bits).
    void FileFields(NoteableStream& stream) override;
    // The element array as 16-bit units, as held; validated on reading.
    void FileElements(NoteableStream& stream) override;

protected:
    TextBlok(const TextBlok& other) = default;
    void SwapMembers(Object& other) override;

private:
    const uint16_t* Units() const { return ElemsAs<uint16_t>(); }
    int32_t Capacity() const { return GetElemCount() * 2; }
    bool HasTable() const;
    // Rewrites characters and table, growing the array when needed; raises
    // -108 (store unchanged) when the units exceed the limit.
    void Store(const std::u16string& chars, const std::vector<blok::KernEntry>& table, int32_t limit);
    void ValidateAfterRead();
    void SetKern(int32_t position, Fixed amount, bool manual);

    // The entries of the table (the slot of its end marker), found by a
    // walk once and kept until the units are written again; -1 unknown.
    int32_t TableEntries() const;
    // The first entry slot whose position is at least position.
    int32_t FirstEntryFrom(int32_t position) const;

    int16_t count_ = 0;
    std::u16string chars_;
    mutable int32_t tableEntries_ = -1;
};

// A new store holding the characters (empty table); -108 when memory runs
// out or the characters exceed the store.
TextBlok* NewTextBlok(const std::u16string& chars = {});

// The quote table: style 0..5 (the smart-quote preference); other values
// leave it unchanged.
void SetQuoteStyle(int32_t style);
// {straight, opening, closing} for double (0) and single (1) quotes.
const char16_t* QuoteSet(int32_t which);
// A typed 8-bit character as 16 bits; the last straight quote that
// ConvertQuotes replaced answers its replacement.
char16_t QuoteForTyping(uint8_t character);

// The exception words of a case-change mode (1..5), at most 50, and whether
// the list is on; words keep their case changes off.
void SetCaseExceptions(int32_t mode, bool enabled, const std::vector<std::u16string>& words);

// Dictionary hyphenation: marks[i] becomes non-zero where a hyphen may
// follow letter i of the 8-bit word. The fonts subsystem installs the
// dictionary; without one (and with hyphenation off) nothing is marked.
using HyphenateWordFn = void (*)(const uint8_t* word, int32_t length, uint8_t* marks);
void SetHyphenateWordHook(HyphenateWordFn hook);
void HyphenateWord(const uint8_t* word, int32_t length, uint8_t* marks);

}  // namespace iw
