/*
 * Keeps a run of 16-bit characters and its kerning in one element array, and answers the questions
 * of composition about it: runs, breaks, words, hyphen points and double-byte pairs. The array
 * holds the characters, a marker, entries of three units (position, automatic, manual) sorted by
 * position, and a closing marker; chars_ mirrors the characters. Edits that change the length or
 * the kerning rebuild both through Store, while SetCharAt writes one character into both. After
 * reading, ValidateAfterRead restores these rules or drops the kerning. Quote style, case
 * exceptions and the hyphenation hook are static state shared by all TextBlok objects.
 */
#include "text/content/TextBlok.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "Core/Object/CharClass.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NoteableStream.h"
#include "fonts/KVXFont.h"
#include "text/content/CharClasses.h"

namespace iw {

IW_REGISTER_CLASS(TextBlok);

using blok::KernEntry;

namespace {

// {straight, opening, closing} for double and single quotes, per style.
constexpr std::array<std::array<char16_t, 6>, 6> kQuoteStyles = {{
    {34, 0x201C, 0x201D, 39, 0x2018, 0x2019},
    {34, 0x201D, 0x201D, 39, 0x2019, 0x2019},
    {34, 0x201E, 0x201C, 39, 44, 0x2018},
    {34, 0x201E, 0x201D, 39, 44, 0x2019},
    {34, 171, 187, 39, 0x2039, 0x203A},
    {34, 187, 171, 39, 0x203A, 0x2039},
}};

// lastStraight and lastReplacement remember the latest conversion by ConvertQuotes, for
// QuoteForTyping; a lastStraight of 0 means that nothing has been converted yet.
struct QuoteState {
    std::array<char16_t, 6> table = kQuoteStyles[0];
    char16_t lastStraight = 0;
    char16_t lastReplacement = 0;
};
QuoteState& Quotes() {
    static QuoteState state;
    return state;
}

// The blanks around each word let ChangeCase find whole words with a plain substring search: " to
// " is not found in " tomorrow ".
struct CaseExceptions {
    bool enabled = false;
    std::u16string joined;  // " word word ... " in lower case
};
// Indexed by the case mode itself; the callers check the mode against kUpper and kSentence before
// they ask.
std::array<CaseExceptions, 6>& CaseLists() {
    static std::array<CaseExceptions, 6> lists;
    return lists;
}

// Null until a hook is set; words then get no points from patterns, but points marked in the text
// still count.
HyphenateWordFn& HyphenHook() {
    static HyphenateWordFn hook = nullptr;
    return hook;
}

// Thousandths of an em from a 16.16 fraction, rounded and kept in 16 bits.
int16_t ThousandthsOf(Fixed amount) {
    // 0.05 em is 3277 units; times 1000 that is 3277000, which rounds to 50. The product is formed
    // in 64 bits and clamped, as amounts beyond about 32.7 em would overflow 32.
    const int64_t scaled = static_cast<int64_t>(amount) * 1000;
    const int64_t clamped = std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX);
    return FixedToInt(static_cast<Fixed>(clamped));
}

// Cuts toward zero: 50 gives 3276 units. ThousandthsOf rounds this back to 50, so a value survives
// being read and set again, which AppendFrom relies on.
Fixed FixedOfThousandths(int32_t amount) { return static_cast<Fixed>(static_cast<int64_t>(amount) * 65536 / 1000); }

// Characters that close a segment, themselves included in it. Three more count in the
// right-to-left edition alone. Character 31 is listed, 173 is not, although both are soft hyphens.
bool IsSegmentEnd(char16_t c) {
    switch (c) {
    case 9: case 11: case 13: case 31: case 32: case 45: case 0x2002: case 0x2003: case 0x2009: case 0x2014:
    case 0x2028:
        return true;
    case 160: case 0x2020: case 0xF1A0:
        return IsRightToLeftEdition();
    default:
        return false;
    }
}

// Takes 160 and 0x2020 back out, so that a line is not broken after them even where they end a
// segment.
bool IsLastBreak(char16_t c) {
    if (c == 160 || c == 0x2020)
        return false;
    return IsSegmentEnd(c);
}

// The two are not interchangeable everywhere: FindHyphenPoints skips 173 but takes 31 as a marked
// point.
bool IsSoftHyphen(char16_t c) { return c == 173 || c == 31; }

bool IsDoubleByteChar(char16_t c) {
    return IsDoubleByteMode() && IsDbcsChar(c, GetSystemCharset());
}

// Words standing alone, one character each: double-byte characters.
bool IsSingleCharWord(char16_t c) { return IsDoubleByteChar(c); }

int32_t WordClass(char16_t c) {
    // Soft hyphens are tested first because 31 also ends a segment; tested later, it would split
    // the word it stands in. Class 0 is word text, 1 a separator, 3 a word of one character.
    if (IsSoftHyphen(c))
        return 0;
    if (IsSingleCharWord(c))
        return 3;
    if (IsSegmentEnd(c))
        return 1;
    return 0;
}

// The hyphenation patterns and the 8-bit output work on bytes; characters above 255 go through the
// character set's mapping.
uint8_t ByteOf(char16_t c) { return c <= 255 ? static_cast<uint8_t>(c) : WCharToByte(c); }

// The ASCII ranges between digits and letters. Blank, apostrophe and hyphen fall in the first one,
// so each of them bounds a word for hyphenation.
bool IsHyphenPunct(char16_t c) {
    return (c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// Digits of the line-breaking rules: ASCII and the double-byte digits of
// the Japanese edition; no character is one elsewhere.
bool IsCjkDigit(char16_t c) {
    if (!IsJapaneseEdition())
        return false;
    return (c >= u'0' && c <= u'9') || (c >= 0x824F && c <= 0x8258);
}

// Whether a kinsoku mode admits the break exceptions of a flags word.
bool ModeAdmits(int32_t mode, uint16_t flags) {
    // Mode 0 is the loosest, accepting flag 0x1000 or 0x2000; mode 1 accepts 0x2000 alone; in
    // other modes no exception holds.
    if (mode == 0)
        return (flags & 0x3000) != 0;
    if (mode == 1)
        return (flags & 0x2000) != 0;
    return false;
}

// The pair table of the line breaker for classes 32..47 (row: the character
// before, column: the character after).
int32_t BreakPairValue(int32_t p, int32_t c) {
    // 1 allows a break, 0 leaves it to the exceptions of the caller. Most rows share the last
    // line: 33 before 40 gives 1, 33 before 35 gives 0. The rows tested above it deviate.
    if (p < 32 || p > 47 || c < 32 || c > 47)
        return 0;
    if (p == 34)
        return 0;
    if (p == 45)
        return c == 44 ? 1 : 0;
    if (p == 32 && c == 32)
        return 0;
    if (p == 40 && c == 40)
        return 0;
    if (p == 44 && c == 47)
        return 1;
    return (c == 32 || c == 33 || c == 34 || (c >= 40 && c <= 45)) ? 1 : 0;
}

// The order of the tests matters: the bans on line ends and line starts come first, then the
// classes below 32, then digits, and the pair table last. An exception flag lifts a ban just when
// the mode admits it.
bool BreakAllowed(char16_t pc, char16_t cc, int32_t mode) {
    uint16_t pf = 0;
    uint16_t cf = 0;
    const int32_t p = GetCharClass(pc, false, &pf) & 0xFF;
    const int32_t c = GetCharClass(cc, false, &cf) & 0xFF;
    // Characters that may not end a line (opening brackets, signs).
    if ((p == 34 || p == 41) && !((pf & 0x8) && ModeAdmits(mode, pf)))
        return false;
    // Characters that may not start one (closing brackets, small kana,
    // marks, stops, units, prolonged sounds).
    const bool noStart = c == 35 || c == 36 || c == 37 || c == 38 || c == 39 || c == 42 || c == 47;
    if (noStart && !((cf & 0x1) && ModeAdmits(mode, cf)))
        return false;
    // This flag forbids a break before the character in each mode; there is no exception to it.
    if (cf & 0x20)
        return false;
    // Two characters of class 32 stay together, and one before a class below 32 may be parted from
    // it. Class 32 before a higher class falls through to the table.
    if (p == 32) {
        if (c == 32)
            return false;
        if (c < 32)
            return true;
    } else if (p < 32 || c < 32) {
        return true;
    }
    const bool pd = IsCjkDigit(pc);
    const bool cd = IsCjkDigit(cc);
    if (pd && cd)
        return false;
    int32_t value = BreakPairValue(p, c);
    // Keeps a number with the sign before it or the unit after it, even where the table would
    // allow the break.
    if ((pd && c == 42) || (cd && p == 41))
        value = 0;
    if (value == 1)
        return true;
    // The last way to a break: flags of the following character that the mode accepts.
    return (cf & 0x6) && ModeAdmits(mode, cf);
}

}  // namespace

int32_t blok::CjkRunClass(char16_t c) {
    // Flag 0x10 makes a character behave as class 32 in pairs, whatever its own class is.
    uint16_t flags = 0;
    const int32_t cls = GetCharClass(c, false, &flags) & 0xFF;
    return (flags & 0x10) ? 32 : cls;
}

int32_t blok::CjkPairClass(int32_t leftClass, int32_t rightClass) {
    // Class 3 is paired like class 32. A pair with a class below 32 gives 0; other pairs give a
    // table value of 1 to 6, or 7 when the table has nothing in that range. CountCjkClasses counts
    // 1 to 6 alone.
    if (leftClass == 3)
        leftClass = 32;
    if (rightClass == 3)
        rightClass = 32;
    if (leftClass < 32 || rightClass < 32)
        return 0;
    const int32_t value = ClassPairValue(leftClass, rightClass);
    return value >= 1 && value <= 6 ? value : 7;
}

// ---- Store layout

bool TextBlok::HasTable() const { return count_ < Capacity() && Units()[count_] == blok::kTableMark; }

int32_t TextBlok::TableEntries() const {
    if (!HasTable())
        return 0;
    const uint16_t* u = Units();
    const int32_t base = count_ + 1;
    // The kept count stands while its slot still holds the end marker.
    const int32_t known = tableEntries_;
    // With 10 characters and 2 entries the table starts at unit 11: unit 17 must be the end
    // marker, and unit 14 must not be one, which would mean that the table has become shorter.
    if (known >= 0 && base + 3 * known < Capacity() && u[base + 3 * known] == blok::kTableMark &&
        (known == 0 || u[base + 3 * (known - 1)] != blok::kTableMark))
        return known;
    int32_t n = 0;
    // Steps from position to position, so a kerning amount that happens to equal the marker's bits
    // does not end the table.
    for (int32_t i = base; i + 2 < Capacity() && u[i] != blok::kTableMark; i += 3)
        ++n;
    tableEntries_ = n;
    return n;
}

// Binary search for the first entry at or after the position; the entry count when all lie before
// it. It depends on the entries being sorted. Positions are stored unsigned, hence the cast back.
int32_t TextBlok::FirstEntryFrom(int32_t position) const {
    const uint16_t* u = Units();
    const int32_t base = count_ + 1;
    int32_t lo = 0, hi = TableEntries();
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (static_cast<int16_t>(u[base + 3 * mid]) < position)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Returns a copy, which editing needs: Store clears the array the entries came from.
std::vector<KernEntry> TextBlok::KernEntries() const {
    std::vector<KernEntry> out;
    if (!HasTable())
        return out;
    const uint16_t* u = Units();
    for (int32_t i = count_ + 1; i + 2 < Capacity() && u[i] != blok::kTableMark; i += 3)
        out.push_back(KernEntry{static_cast<int16_t>(u[i]), static_cast<int16_t>(u[i + 1]),
                                static_cast<int16_t>(u[i + 2])});
    return out;
}

// Rewrites the whole array from a character string and a table, which must be sorted by position.
// The limit covers characters, entries and both markers: 10 characters and 2 entries use 10 + 2 +
// 6 = 18 units. The check comes before the first write, so a refused text leaves the block as it
// was.
void TextBlok::Store(const std::u16string& chars, const std::vector<KernEntry>& table, int32_t limit) {
    const auto used = static_cast<int64_t>(chars.size()) + 2 + 3 * static_cast<int64_t>(table.size());
    if (static_cast<int64_t>(chars.size()) > blok::kMaxUnits || used > limit)
        Raise(err::kMemory);
    // An element holds two units, and some slack is added: 18 used units ask for (18 + 2) / 2 + 4
    // = 14 elements. The array grows here but does not shrink; CompactKerning does that.
    if (used + 2 > Capacity()) {
        if (!SetElemCount(static_cast<int32_t>((used + 2) / 2 + 4)))
            Raise(err::kMemory);
    }
    auto* u = ElemsAs<uint16_t>();
    // The kept entry count belongs to the old layout; -1 makes TableEntries count again.
    tableEntries_ = -1;
    // Units past the closing marker become 0, since FileElements writes the whole capacity and
    // would otherwise carry remains of earlier text.
    std::memset(u, 0, static_cast<size_t>(Capacity()) * 2);
    size_t i = 0;
    for (char16_t c : chars)
        u[i++] = c;
    u[i++] = blok::kTableMark;
    for (const KernEntry& e : table) {
        u[i++] = static_cast<uint16_t>(e.position);
        u[i++] = static_cast<uint16_t>(e.automatic);
        u[i++] = static_cast<uint16_t>(e.manual);
    }
    u[i] = blok::kTableMark;
    count_ = static_cast<int16_t>(chars.size());
    chars_ = chars;
}

void TextBlok::SetChars(std::u16string chars) {
    // A marker among the characters would be read as the end of the text, so it is taken out. The
    // kerning of the earlier text is dropped.
    std::erase(chars, blok::kTableMark);
    Store(chars, {}, blok::kMaxUnits);
}

// Maps one character to one, so the kerning positions stay right and the table is stored again
// unchanged. A result equal to the marker is refused and the character kept.
void TextBlok::MapChars(char16_t (*map)(char16_t)) {
    std::u16string mapped = chars_;
    bool changed = false;
    for (char16_t& c : mapped) {
        const char16_t to = map(c);
        if (to != c && to != blok::kTableMark) {
            c = to;
            changed = true;
        }
    }
    // The length is the same as before, so the size limit is lifted: a table that was accepted
    // earlier must not be refused now.
    if (changed)
        Store(mapped, KernEntries(), std::numeric_limits<int32_t>::max());
}

// Rebuilds the block from its characters alone. Besides dropping a table it removes entries
// standing inline among the characters, as a marker followed by two units.
void TextBlok::CompactKerning() {
    std::u16string kept;
    const uint16_t* u = Units();
    const int32_t n = std::min<int32_t>(count_, Capacity());
    for (int32_t i = 0; i < n; ++i) {
        if (u[i] == blok::kTableMark) {
            // Together with the loop's own step this passes three units: A, marker, x, y, B
            // becomes AB.
            i += 2;
            continue;
        }
        kept.push_back(static_cast<char16_t>(u[i]));
    }
    const auto count = static_cast<int32_t>(kept.size());
    // The array shrinks to what the characters and an empty table need.
    if (!SetElemCount(count / 2 + 5))
        Raise(err::kMemory);
    Store(kept, {}, blok::kMaxUnits);
}

// A stored table is trusted only when its entries are sorted, lie below
// count - 1 and are closed by the end marker inside the array; otherwise
// (and for characters holding inline entries) the kerning is dropped.
void TextBlok::ValidateAfterRead() {
    const uint16_t* u = Units();
    // Stores of the program's earlier builds: one element per character,
    // the character followed by a 0 unit, no table.
    if (!HasTable() && count_ > 0 && count_ == GetElemCount()) {
        // Each character must be followed by 0 and none may be the marker; one exception and the
        // data is judged by the ordinary rules below.
        bool pairs = true;
        for (int32_t i = 0; pairs && i < count_; ++i)
            pairs = u[2 * i + 1] == 0 && u[2 * i] != blok::kTableMark;
        if (pairs) {
            std::u16string chars;
            for (int32_t i = 0; i < count_; ++i)
                chars.push_back(static_cast<char16_t>(u[2 * i]));
            Store(chars, {}, blok::kMaxUnits);
            return;
        }
    }
    bool sound = HasTable();
    // A marker inside the counted characters means inline entries, which CompactKerning has to
    // remove.
    for (int32_t i = 0; sound && i < count_; ++i)
        if (u[i] == blok::kTableMark)
            sound = false;
    if (sound) {
        int32_t i = count_ + 1;
        int32_t last = -1;
        // The bound is tested before each read, so a table without its closing marker ends the
        // loop as unsound instead of running past the array.
        for (;; i += 3) {
            if (i >= Capacity()) {
                sound = false;
                break;
            }
            if (u[i] == blok::kTableMark)
                break;
            const auto position = static_cast<int16_t>(u[i]);
            // Strictly rising positions are what FirstEntryFrom searches by. last starts at -1, so
            // negative positions fail as well, and the last character can have no kerning after
            // it.
            if (i + 2 >= Capacity() || position <= last || position >= count_ - 1) {
                sound = false;
                break;
            }
            last = position;
        }
    }
    if (sound) {
        // A sound array stays exactly as it was read; just the mirror string is filled from it.
        chars_.assign(reinterpret_cast<const char16_t*>(u), static_cast<size_t>(count_));
        return;
    }
    CompactKerning();
}

void TextBlok::FileFields(NoteableStream& stream) {
    // Read into a local, so a refused count does not reach count_. The test needs the element
    // count, which must therefore be known before the fields are read; one element holds at most
    // two characters.
    int16_t count = count_;
    stream.Short(&count);
    if (stream.IsReading()) {
        if (count < 0 || count > GetElemCount() * 2 || count > blok::kMaxUnits)
            Raise(err::kBadData);
        count_ = count;
    }
}

void TextBlok::FileElements(NoteableStream& stream) {
    // A block refers to no other objects through its elements, so a collecting pass has nothing to
    // find here.
    if (stream.IsCollecting())
        return;
    if (GetElemCount() > 0)
        stream.ShortsB(Capacity(), ElemsAs<uint16_t>());
    if (stream.IsReading()) {
        // Must come before the validation, which may store the text anew and search the table.
        tableEntries_ = -1;
        ValidateAfterRead();
    }
}

void TextBlok::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<TextBlok&>(other);
    std::swap(count_, o.count_);
    std::swap(chars_, o.chars_);
    // The kept entry counts are dropped on both sides instead of swapped; the next TableEntries
    // call counts again.
    tableEntries_ = o.tableEntries_ = -1;
}

// ---- Kerning

int32_t TextBlok::GetCharRun(int32_t offset, char16_t* buffer, int32_t count, Fixed* kerning, int32_t* scriptClass) {
    // Returns how many characters from offset can be set as one piece: it ends where the pair
    // class changes or after a kerned character. The outputs get their neutral values first, so an
    // early return leaves them defined.
    if (kerning)
        *kerning = 0;
    if (scriptClass)
        *scriptClass = IsDoubleByteMode() ? 7 : 0;
    if (offset < 0 || offset >= count_)
        return 0;
    int32_t n = std::min(count, count_ - offset);
    if (n <= 0)
        return 0;
    // The class run first: a run cut before another pair class carries no
    // kerning unless a character inside it has some; a run cut short by
    // kerning still carries the class of its pairs.
    if (scriptClass && IsJapaneseEdition()) {
        int32_t runClass = 0;
        int32_t classEnd = n;
        bool started = false;
        int32_t previous = -1;
        for (int32_t i = offset; i < offset + n; ++i) {
            const char16_t c = chars_[static_cast<size_t>(i)];
            // Soft hyphens are passed over without becoming previous, so the characters on both
            // sides of one form a pair.
            if (IsSoftHyphen(c))
                continue;
            const int32_t cls = blok::CjkRunClass(c);
            if (previous >= 0) {
                const int32_t pair = blok::CjkPairClass(previous, cls);
                // The first pair sets the class of the run; the first differing pair ends the run
                // before its second character. That character then begins the next run.
                if (!started) {
                    runClass = pair;
                    started = true;
                } else if (pair != runClass) {
                    classEnd = i - offset;
                    break;
                }
            }
            previous = cls;
        }
        *scriptClass = runClass;
        n = classEnd;
    }
    if (kerning && count_ >= 2 && HasTable()) {
        // The table is searched in place: composition asks for every chunk.
        const uint16_t* u = Units();
        const int32_t end = count_ + 1 + 3 * TableEntries();
        // Starts at the first entry at or after offset, so a long table is not walked from its
        // beginning for each run.
        for (int32_t i = count_ + 1 + 3 * FirstEntryFrom(offset); i < end; i += 3) {
            const auto position = static_cast<int16_t>(u[i]);
            if (position >= offset + n)
                break;
            const int32_t sum = static_cast<int16_t>(u[i + 1]) + static_cast<int16_t>(u[i + 2]);
            // An entry whose parts cancel out, such as 20 automatic and -20 manual, does not cut
            // the run.
            if (position >= offset && sum != 0) {
                *kerning = FixedOfThousandths(sum);
                // The kerned character is the last of the run: from offset 10 with an entry at 12
                // the run has 3 characters, and the kerning applies after the third.
                n = position - offset + 1;
                break;
            }
        }
    }
    // Just the n characters are copied, with no terminator, and n is at most the count asked for.
    if (buffer)
        std::copy_n(chars_.data() + offset, n, buffer);
    return n;
}

Fixed TextBlok::KernAfter(int32_t position) const {
    if (!HasTable())
        return 0;
    const uint16_t* u = Units();
    // The slot found may belong to a later position, or lie past the last entry; both mean no
    // kerning here.
    const int32_t slot = FirstEntryFrom(position);
    const int32_t i = count_ + 1 + 3 * slot;
    if (slot < TableEntries() && static_cast<int16_t>(u[i]) == position)
        return FixedOfThousandths(static_cast<int16_t>(u[i + 1]) + static_cast<int16_t>(u[i + 2]));
    return 0;
}

Fixed TextBlok::ManualKernAfter(int32_t position) const {
    if (!HasTable())
        return 0;
    const uint16_t* u = Units();
    const int32_t slot = FirstEntryFrom(position);
    const int32_t i = count_ + 1 + 3 * slot;
    // Reads the manual part by itself; KernAfter gives the sum with the automatic part.
    if (slot < TableEntries() && static_cast<int16_t>(u[i]) == position)
        return FixedOfThousandths(static_cast<int16_t>(u[i + 2]));
    return 0;
}

void TextBlok::SetKern(int32_t position, Fixed amount, bool manual) {
    // Kerning lies between two characters, so the last one can have none; such a call is ignored.
    if (position < 0 || position >= count_ - 1)
        return;
    std::vector<KernEntry> table = KernEntries();
    const int16_t value = ThousandthsOf(amount);
    auto at = std::lower_bound(table.begin(), table.end(), position,
                               [](const KernEntry& e, int32_t p) { return e.position < p; });
    const bool found = at != table.end() && at->position == position;
    if (found) {
        if (manual) {
            // A manual amount is the total wanted, so the automatic part is taken off: with -20
            // automatic, setting 30 stores 50, and KernAfter gives 30.
            at->manual = static_cast<int16_t>(value - at->automatic);
        } else {
            // A new automatic amount leaves the manual part alone, so the total moves with it. An
            // entry with both parts 0 says nothing and is removed.
            at->automatic = value;
            if (at->automatic == 0 && at->manual == 0)
                table.erase(at);
        }
    } else {
        if (value == 0)
            return;
        const auto p = static_cast<int16_t>(position);
        // Inserted at the place the search found, which keeps the table sorted.
        table.insert(at, manual ? KernEntry{p, 0, value} : KernEntry{p, value, 0});
    }
    // Adding the character count to the limit makes it bound the table alone, however long the
    // text is.
    Store(chars_, table, count_ + blok::kMaxTableUnits);
}

void TextBlok::ClearKern(int32_t position) {
    std::vector<KernEntry> table = KernEntries();
    const auto kept = std::erase_if(table, [&](const KernEntry& e) { return e.position == position; });
    // Nothing is rewritten when the position had no entry.
    if (kept > 0)
        Store(chars_, table, blok::kMaxUnits);
}

// Takes the table as given, so the caller must pass entries sorted by position, each below the
// character count less one.
void TextBlok::SetKernTable(const std::vector<KernEntry>& table) { Store(chars_, table, count_ + blok::kMaxTableUnits); }

void TextBlok::SetAutoKern(int32_t position, Fixed amount) { SetKern(position, amount, false); }

// Merges a list of automatic amounts into the table in one pass and one Store, where SetAutoKern
// would rebuild the array for each. The manual parts are kept. False means that at least one new
// entry found no room.
bool TextBlok::SetAutoKerning(const std::vector<std::pair<int32_t, Fixed>>& amounts) {
    const std::vector<KernEntry> table = KernEntries();
    // Existing entries keep their place whatever the limit; new ones are
    // taken in order while the table has room for them.
    int64_t room = (blok::kMaxTableUnits - 2) / 3 - static_cast<int64_t>(table.size());
    std::vector<KernEntry> merged;
    merged.reserve(table.size() + amounts.size());
    bool changed = false, complete = true;
    size_t t = 0;
    int32_t previous = -1;
    for (const auto& [position, amount] : amounts) {
        // The merge needs rising positions; one that is repeated, out of order or out of range is
        // skipped.
        if (position < 0 || position >= count_ - 1 || position <= previous)
            continue;
        previous = position;
        // Entries between two given positions are carried over unchanged.
        for (; t < table.size() && table[t].position < position; ++t)
            merged.push_back(table[t]);
        const int16_t value = ThousandthsOf(amount);
        if (t < table.size() && table[t].position == position) {
            KernEntry e = table[t++];
            changed = changed || e.automatic != value;
            e.automatic = value;
            // An entry left with nothing in it is dropped, and its place becomes free for a later
            // new one.
            if (e.automatic != 0 || e.manual != 0)
                merged.push_back(e);
            else
                ++room;
        } else if (value != 0) {
            // The loop goes on when the table is full, because later amounts may still change
            // entries that exist.
            if (room <= 0) {
                complete = false;
                continue;
            }
            --room;
            merged.push_back(KernEntry{static_cast<int16_t>(position), value, 0});
            changed = true;
        }
    }
    for (; t < table.size(); ++t)
        merged.push_back(table[t]);
    // When each amount equals what is stored, the array is not touched.
    if (changed)
        Store(chars_, merged, count_ + blok::kMaxTableUnits);
    return complete;
}

void TextBlok::SetManualKern(int32_t position, Fixed amount) { SetKern(position, amount, true); }

// ---- Editing

void TextBlok::ReplaceChars(int32_t offset, int32_t removeCount, const char16_t* characters, int32_t insertCount) {
    // Replaces a range and moves the kerning with the text. Null characters mean plain removal;
    // offset and count are cut to the text, so an offset past the end appends.
    removeCount = std::max(removeCount, 0);
    insertCount = characters ? std::max(insertCount, 0) : 0;
    if (removeCount == 0 && insertCount == 0)
        return;
    offset = std::clamp<int32_t>(offset, 0, count_);
    removeCount = std::min(removeCount, count_ - offset);
    // The marker cannot be a character: it would cut the store's layout.
    std::u16string inserted(characters, characters + insertCount);
    std::erase(inserted, blok::kTableMark);
    // The count is taken again after markers were removed; the shift d would otherwise move the
    // kerning too far.
    insertCount = static_cast<int32_t>(inserted.size());
    const int32_t d = insertCount - removeCount;
    std::u16string chars = chars_;
    chars.replace(static_cast<size_t>(offset), static_cast<size_t>(removeCount), inserted);
    const auto newCount = static_cast<int32_t>(chars.size());
    std::vector<KernEntry> table;
    // Replacing 3 characters at 5 by one gives d = -2. An entry at 4 stays; one at 6 moves to 4,
    // before the range, and is dropped; one at 7 moves to 5, onto the new character; one at 8
    // moves to 6.
    for (KernEntry e : KernEntries()) {
        int32_t p = e.position;
        if (p >= offset)
            p += d;
        if (e.position >= offset && p < offset)
            continue;  // inside the removed range
        if (p >= newCount - 1)
            continue;  // no kerning after the last character
        e.position = static_cast<int16_t>(p);
        table.push_back(e);
    }
    // Here the limit covers text and table together, and Store raises when the result does not
    // fit.
    Store(chars, table, blok::kMaxUnits);
}

void TextBlok::AppendFrom(const TextBlok& other) {
    const int32_t base = count_;
    // Copied before the edit, so that a block can also be appended to itself.
    const std::vector<KernEntry> entries = other.KernEntries();
    ReplaceChars(base, 0, other.chars_.data(), other.count_);
    for (const KernEntry& e : entries) {
        if (e.position >= other.count_)
            break;
        // The manual part goes first, while the automatic one is still 0 and nothing is subtracted
        // from it. For -20 automatic and 50 manual the other order would store 70 as the manual
        // part.
        SetManualKern(base + e.position, FixedOfThousandths(e.manual));
        SetAutoKern(base + e.position, FixedOfThousandths(e.automatic));
    }
}

void TextBlok::SetCharAt(int32_t index, char16_t character) {
    if (index < 0 || index >= count_ || character == blok::kTableMark)
        return;
    // Array and mirror are written together, as readers use either one. Length and table stay the
    // same, so no Store is needed.
    ElemsAs<uint16_t>()[index] = character;
    chars_[static_cast<size_t>(index)] = character;
}

void TextBlok::TrimTrailingSpaces() {
    int32_t end = count_;
    while (end > 0 && IsSpaceChar(chars_[static_cast<size_t>(end - 1)]))
        --end;
    // Removal goes through ReplaceChars, which also drops kerning that would come after the new
    // last character.
    if (end < count_)
        ReplaceChars(end, count_ - end, nullptr, 0);
}

void TextBlok::ChangeCase(int32_t offset, int32_t end, int32_t mode) {
    if (mode < blok::kUpper || mode > blok::kSentence)
        return;
    // end is inclusive here, unlike the counts used by most other methods.
    end = std::min(end, count_ - 1);
    offset = std::max(offset, 0);
    if (offset > end)
        return;
    const CaseExceptions& exceptions = CaseLists()[static_cast<size_t>(mode)];
    std::u16string chars = chars_;
    auto isLetter = [](char16_t c) { return IsLetterChar(c); };
    auto isInside = [](char16_t c) { return c == 39 || c == 0x2019 || c == 45 || IsSoftHyphen(c); };
    // The range is taken to begin a sentence, whatever stands before it. In sentence mode the flag
    // stays set over blanks, quotes and digits until a letter uses it.
    bool sentenceStart = true;
    int32_t i = offset;
    while (i <= end) {
        const char16_t c = chars[static_cast<size_t>(i)];
        if (!isLetter(c)) {
            if (c == '!' || c == '.' || c == '?')
                sentenceStart = true;
            ++i;
            continue;
        }
        int32_t wordEnd = i + 1;
        // An apostrophe, hyphen or soft hyphen belongs to the word when a letter follows, so title
        // case makes "don't" into "Don't" and not "Don'T".
        while (wordEnd <= end && (isLetter(chars[static_cast<size_t>(wordEnd)]) ||
                                  (isInside(chars[static_cast<size_t>(wordEnd)]) && wordEnd + 1 <= end &&
                                   isLetter(chars[static_cast<size_t>(wordEnd + 1)]))))
            ++wordEnd;
        if (exceptions.enabled) {
            std::u16string key = u" ";
            for (int32_t k = i; k < wordEnd; ++k)
                key.push_back(ToLowerChar(chars[static_cast<size_t>(k)]));
            if (!key.empty() && (key.back() == 39 || key.back() == 0x2019))
                key.pop_back();
            key.push_back(u' ');
            // A listed word keeps its letters exactly as typed, but it still uses up the start of
            // the sentence.
            if (exceptions.joined.find(key) != std::u16string::npos) {
                sentenceStart = false;
                i = wordEnd;
                continue;
            }
        }
        for (int32_t k = i; k < wordEnd; ++k) {
            char16_t& ch = chars[static_cast<size_t>(k)];
            const bool first = k == i;
            switch (mode) {
            case blok::kUpper:
            // Small capitals are treated like capitals here: the letters themselves become upper
            // case.
            case blok::kSmallCaps:
                ch = ToUpperChar(ch);
                break;
            case blok::kLower:
                ch = ToLowerChar(ch);
                break;
            case blok::kTitle:
                ch = first ? ToUpperChar(ch) : ToLowerChar(ch);
                break;
            default:
                ch = first && sentenceStart ? ToUpperChar(ch) : ToLowerChar(ch);
                break;
            }
        }
        sentenceStart = false;
        i = wordEnd;
    }
    // Written back in place, character by character; the length has not changed, so the kerning
    // stays valid.
    for (int32_t k = offset; k <= end; ++k)
        SetCharAt(k, chars[static_cast<size_t>(k)]);
}

bool TextBlok::FindChangedRange(const TextBlok& other, int32_t from, int32_t end, int32_t* start,
                                int32_t* length) const {
    end = std::min(end, std::max(count_, other.count_) - 1);
    from = std::max(from, 0);
    // -1 stands for no character and equals none, so the part by which one text is longer counts
    // as changed: "abc" against "abcd" gives start 3, length 1.
    auto at = [](const TextBlok& b, int32_t i) { return i < b.count_ ? static_cast<int32_t>(b.chars_[static_cast<size_t>(i)]) : -1; };
    int32_t first = -1;
    int32_t last = -1;
    // Compares position by position and keeps the first and last difference. Equal characters
    // between them belong to the range, and an insertion makes most of what follows differ.
    for (int32_t i = from; i <= end; ++i) {
        if (at(*this, i) != at(other, i)) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return false;
    if (start)
        *start = first;
    if (length)
        *length = last - first + 1;
    return true;
}

// ---- Breaks and words

int32_t TextBlok::SegmentLength(int32_t offset, char16_t* breakChar) const {
    // Length of the piece from offset to the next break, the break included: "ab cd" from 0 gives
    // 3 with break character 32.
    offset = std::clamp<int32_t>(offset, 0, count_);
    for (int32_t i = offset; i < count_; ++i) {
        const char16_t c = chars_[static_cast<size_t>(i)];
        if (!IsSegmentEnd(c))
            continue;
        const int32_t n = i - offset + 1;
        const bool last = i == count_ - 1;
        // A break that is the text's last character, except a tab, also takes in the end of the
        // text, counted as one more: "ab " gives 4 and reports 13. Callers must expect a length
        // one beyond the text.
        if (last && c != 9) {
            if (breakChar)
                *breakChar = c == 11 ? char16_t{11} : char16_t{13};
            return n + 1;
        }
        if (breakChar)
            *breakChar = c == 31 ? char16_t{173} : c;
        return n;
    }
    if (breakChar)
        *breakChar = 13;
    // Without a break the rest of the text counts, plus one for its end; at the very end of the
    // text this gives 1.
    return count_ - offset + 1;
}

int32_t TextBlok::LastBreakBefore(int32_t lineStart, int32_t count, char16_t* breakChar) const {
    // Searches backward and gives the length up to and including the break. The first character of
    // the line is not tried. Without a break the result is the full count and breakChar is left
    // unwritten.
    for (int32_t k = count - 1; k >= 1; --k) {
        const int32_t i = lineStart + k;
        if (i < 0 || i >= count_)
            continue;
        const char16_t c = chars_[static_cast<size_t>(i)];
        if (IsLastBreak(c)) {
            if (breakChar)
                *breakChar = c;
            return k + 1;
        }
    }
    return count;
}

bool TextBlok::HasBreakIn(int32_t offset, int32_t count) const {
    // A range that does not lie inside the text answers true, as if it held a break.
    if (offset < 0 || count < 0 || offset + count > count_)
        return true;
    for (int32_t i = offset; i < offset + count; ++i)
        if (IsSegmentEnd(chars_[static_cast<size_t>(i)]))
            return true;
    return false;
}

void TextBlok::WordAt(int32_t index, int32_t* start, int32_t* length) const {
    int32_t s = 0;
    int32_t n = 0;
    if (count_ > 0) {
        index = std::clamp<int32_t>(index, 0, count_ - 1);
        const int32_t cls = WordClass(chars_[static_cast<size_t>(index)]);
        // Decides whether a neighbour belongs to the word at index. Soft hyphens join whatever the
        // class is; a hyphen joins a separator run or a double-byte character; otherwise the
        // classes must agree, and double-byte characters stand alone.
        auto joins = [&](char16_t c) {
            if (IsSoftHyphen(c))
                return true;
            if (c == 45 && cls != 0)
                return true;
            if (IsSingleCharWord(c) || cls == 3)
                return false;
            return WordClass(c) == cls;
        };
        s = index;
        while (s > 0 && joins(chars_[static_cast<size_t>(s - 1)]))
            --s;
        int32_t e = index + 1;
        while (e < count_) {
            const char16_t c = chars_[static_cast<size_t>(e)];
            // Going forward, a space ends a word even when WordClass gives it 0 because
            // IsSegmentEnd does not list it.
            if (cls == 0 && IsSpaceChar(c))
                break;
            if (!joins(c))
                break;
            ++e;
        }
        n = e - s;
    }
    if (start)
        *start = s;
    if (length)
        *length = n;
}

int32_t TextBlok::CountWordGaps(int32_t offset, int32_t count, int32_t* softHyphens, int32_t* cjkCount) const {
    offset = std::clamp<int32_t>(offset, 0, count_);
    count = std::clamp<int32_t>(count, 0, count_ - offset);
    int32_t gaps = 0;
    int32_t soft = 0;
    int32_t cjk = 0;
    // The last character is left out of this loop and asked below for a space alone, so a soft
    // hyphen or double-byte character at the end is not counted as a place between characters.
    for (int32_t i = offset; i < offset + count - 1; ++i) {
        const char16_t c = chars_[static_cast<size_t>(i)];
        if (IsSpaceChar(c))
            ++gaps;
        else if (IsSoftHyphen(c))
            ++soft;
        else if (IsDoubleByteChar(c))
            ++cjk;
    }
    if (count > 0 && IsSpaceChar(chars_[static_cast<size_t>(offset + count - 1)]))
        ++gaps;
    if (softHyphens)
        *softHyphens = soft;
    if (cjkCount)
        *cjkCount = cjk;
    // The number of words, one more than the gaps: "a b c" gives 3, and an empty range still gives
    // 1.
    return gaps + 1;
}

int32_t TextBlok::CountSoftHyphens(int32_t offset, int32_t count) const {
    offset = std::clamp<int32_t>(offset, 0, count_);
    count = std::clamp<int32_t>(count, 0, count_ - offset);
    // Counts 173 alone; CountWordGaps counts 31 as well.
    return static_cast<int32_t>(std::count(chars_.begin() + offset, chars_.begin() + offset + count, char16_t{173}));
}

int32_t TextBlok::FindHyphenPoints(int32_t offset, int32_t length, int16_t* points, int32_t maxPoints,
                                   bool dontHyphenateCaps) const {
    if (offset < 0 || offset >= count_ || !points || maxPoints <= 0)
        return 0;
    // Each point is the index, relative to offset, of the letter after which the word may be
    // divided. The length is cut to the text first, as later steps read up to n.
    const int32_t n = std::min(length, count_ - offset);
    if (n <= 0)
        return 0;
    constexpr int32_t kMaxLetters = 127;
    // A range that starts inside a word (the rest of a word cut at the end
    // of the line before) is hyphenated as part of its whole word: the
    // patterns give a fragment points the word does not have, and the soft
    // hyphens fitting inserts at them would stay in the text.
    int32_t wordStart = offset;
    // Walks back to the start of the word, by at most as many characters as the buffer holds.
    while (wordStart > 0 && offset - wordStart < kMaxLetters) {
        const char16_t c = chars_[static_cast<size_t>(wordStart - 1)];
        if (IsSpaceChar(c) || IsHyphenPunct(c) || c == 0xF005 || c == 0x2014 || IsDoubleByteChar(c))
            break;
        --wordStart;
    }
    const int32_t lead = offset - wordStart;
    bool dictionary = true;
    if (wordStart > 0) {
        const char16_t before = chars_[static_cast<size_t>(wordStart - 1)];
        // The part after a hyphen or dash is not given to the patterns; just points marked in the
        // text count there.
        if (before == 45 || before == 0x2014)
            dictionary = false;
    }
    uint8_t word[kMaxLetters + 1] = {};
    int32_t letterIndex[kMaxLetters] = {};
    uint8_t marks[kMaxLetters + 1] = {};
    int32_t letters = 0;
    // k runs from -lead, so letters before the range are negative. They enter the word for the
    // patterns but are not reported below.
    for (int32_t k = -lead; k < n && letters < kMaxLetters; ++k) {
        char16_t c = chars_[static_cast<size_t>(offset + k)];
        if (c == 173)
            continue;
        if (c == 0xF005)
            c = 32;
        if (c == 31) {
            // Character 31 marks the letter before it and turns the patterns off, so a word with
            // such marks is divided at them alone. At the start of a word it has no letter to
            // mark.
            if (letters > 0) {
                marks[letters - 1] = 1;
                dictionary = false;
            }
            continue;
        }
        if (IsSpaceChar(c) || IsHyphenPunct(c)) {
            // Leading blanks and punctuation are skipped; after the first letter they end the
            // word.
            if (letters > 0)
                break;
            continue;
        }
        word[letters] = ByteOf(c);
        // Remembers where in the text the letter stands, since skipped characters make word index
        // and text index drift apart.
        letterIndex[letters] = k;
        ++letters;
    }
    if (dontHyphenateCaps && IsUpperCaseChar(chars_[static_cast<size_t>(wordStart)]))
        dictionary = false;
    if (dictionary && letters > 0) {
        uint8_t found[kMaxLetters + 1] = {};
        HyphenateWord(word, letters, found);
        for (int32_t i = 0; i < letters; ++i)
            marks[i] = static_cast<uint8_t>(marks[i] | found[i]);
    }
    // Inside a word's rest a point needs two of the rest's letters before
    // it, so a line never holds one letter and its hyphen.
    int32_t reported = 0, restLetters = 0;
    for (int32_t i = 0; i < letters && reported < maxPoints; ++i) {
        const int32_t k = letterIndex[i];
        if (k < 0)
            continue;
        ++restLetters;
        // A point after the last character of the range is useless, and the test also keeps the
        // look at the next character inside the text.
        if (!marks[i] || k >= n - 1 || (lead > 0 && restLetters < 2))
            continue;
        const bool softNext = IsSoftHyphen(chars_[static_cast<size_t>(offset + k + 1)]);
        // A negative value says that a soft hyphen already follows, so none has to be inserted:
        // after letter 3 the point is -4. The extra 1 lets letter 0 be told apart from a plain 0.
        points[reported++] = static_cast<int16_t>(softNext ? -k - 1 : k);
    }
    return reported;
}

bool TextBlok::HasDoubleByte(int32_t offset, int32_t count) const {
    if (count_ == 0)
        return false;
    // Clamped to a real character, so an offset past the end asks about the last one.
    offset = std::clamp<int32_t>(offset, 0, count_ - 1);
    count = std::clamp<int32_t>(count, 0, count_ - offset);
    for (int32_t i = offset; i < offset + count; ++i)
        if (IsDoubleByteChar(chars_[static_cast<size_t>(i)]))
            return true;
    return false;
}

int32_t TextBlok::FindCjkBreaks(int32_t offset, int32_t count, int32_t* positions, int32_t maxPositions,
                                int32_t mode) const {
    // Lists the breaks as offsets from offset and ends with the length of the range, for which one
    // place is held back throughout.
    if (!positions || maxPositions <= 0 || offset < 0 || offset >= count_)
        return 0;
    const int32_t n = std::min(count, count_ - offset);
    if (n <= 1)
        return 0;
    const char16_t* text = chars_.data() + offset;
    int32_t reported = 0;
    // A range that begins with a class 32 character also offers a break at its start.
    if (maxPositions > 1 && (GetCharClass(text[0], false, nullptr) & 0xFF) == 32)
        positions[reported++] = 0;
    for (int32_t i = 1; i < n && reported < maxPositions - 1; ++i) {
        if (!BreakAllowed(text[i - 1], text[i], mode))
            continue;
        const bool single = (GetCharClass(text[i], false, nullptr) & 0xFF) == 32;
        // The sign tells the caller the class of the character after the break: -4 is a break at 4
        // before a class 32 character, 4 one before another class.
        positions[reported++] = single ? -i : i;
    }
    positions[reported++] = n;
    return reported;
}

int32_t TextBlok::CountCjkClasses(int32_t offset, int32_t count, blok::CjkClassCounts* counts,
                                  bool atLineEnd) const {
    blok::CjkClassCounts local;
    blok::CjkClassCounts& out = counts ? *counts : local;
    // Cleared before the early return, so the caller's counts are zeros, not old values, outside
    // the Japanese edition.
    out = blok::CjkClassCounts{};
    if (!IsJapaneseEdition() || count_ == 0)
        return 0;
    offset = std::clamp<int32_t>(offset, 0, count_);
    count = std::clamp<int32_t>(count, 0, count_ - offset);
    int32_t spacing = 0;
    int32_t previous = -1;
    auto notePair = [&](int32_t cls) {
        if (previous < 0)
            return;
        const int32_t pair = blok::CjkPairClass(previous, cls);
        if (pair >= 1 && pair <= 6) {
            // A pair of class 3 counts twice in the pair counts but once in the returned number of
            // pairs.
            out.pairs[pair] += pair == 3 ? 2 : 1;
            ++spacing;
        }
    };
    for (int32_t i = offset; i < offset + count; ++i) {
        const char16_t c = chars_[static_cast<size_t>(i)];
        if (IsSoftHyphen(c)) {
            ++out.softHyphens;
            continue;
        }
        if (IsSpaceChar(c))
            ++out.spaces;
        if (IsDoubleByteChar(c))
            ++out.doubleByte;
        const int32_t cls = blok::CjkRunClass(c);
        notePair(cls);
        previous = cls;
    }
    // In the middle of a line the pair across the end of the range counts too, so the next
    // character that is not a soft hyphen is looked up. At the line's end there is no such
    // neighbour.
    if (!atLineEnd) {
        for (int32_t i = offset + count; i < count_; ++i) {
            const char16_t c = chars_[static_cast<size_t>(i)];
            if (IsSoftHyphen(c))
                continue;
            notePair(blok::CjkRunClass(c));
            break;
        }
    }
    return spacing;
}

bool TextBlok::ContainsChar(char16_t character) const { return chars_.find(character) != std::u16string::npos; }

bool TextBlok::FindChar(int32_t* position, char16_t character) const {
    if (!position)
        return false;
    // The search includes the starting position itself, so a caller looking for the next
    // occurrence must go one further. When nothing is found, position is left unchanged.
    const size_t from = static_cast<size_t>(std::clamp<int32_t>(*position, 0, count_));
    const size_t at = chars_.find(character, from);
    if (at == std::u16string::npos)
        return false;
    *position = static_cast<int32_t>(at);
    return true;
}

// ---- Quotes

bool TextBlok::ConvertQuotes(int32_t offset, int32_t count) {
    offset = std::clamp<int32_t>(offset, 0, count_);
    count = std::clamp<int32_t>(count, 0, count_ - offset);
    QuoteState& q = Quotes();
    // Index 1 is the opening double quote and index 4 the opening single one of the style in use.
    auto isOpening = [&](char16_t c) { return c == q.table[1] || c == q.table[4]; };
    bool replaced = false;
    for (int32_t i = offset; i < offset + count; ++i) {
        const char16_t c = chars_[static_cast<size_t>(i)];
        int set = -1;
        if (c == q.table[0])
            set = 0;
        else if (c == q.table[3])
            set = 3;
        if (set < 0)
            continue;
        // The character before as converted: in a run of quotes an opening
        // quote keeps the next one opening ("'a'" after a space gives
        // double then single opening quotes).
        const char16_t before = i > 0 ? chars_[static_cast<size_t>(i - 1)] : char16_t{32};
        // In the first style a quote after a blank becomes 0x201C and the one after a letter
        // 0x201D; the apostrophe in "don't" follows a letter and so becomes 0x2019.
        const char16_t to = IsSpaceChar(before) || isOpening(before) ? q.table[static_cast<size_t>(set + 1)]
                                                                      : q.table[static_cast<size_t>(set + 2)];
        SetCharAt(i, to);
        q.lastStraight = c;
        q.lastReplacement = to;
        replaced = true;
    }
    return replaced;
}

void SetQuoteStyle(int32_t style) {
    // An unknown style leaves the present one in force. Quotes converted earlier are not changed.
    if (style < 0 || style >= static_cast<int32_t>(kQuoteStyles.size()))
        return;
    Quotes().table = kQuoteStyles[static_cast<size_t>(style)];
}

// Points into the shared table at three characters (straight, opening, closing), so what it shows
// changes with the next SetQuoteStyle.
const char16_t* QuoteSet(int32_t which) { return Quotes().table.data() + (which == 0 ? 0 : 3); }

char16_t QuoteForTyping(uint8_t character) {
    const QuoteState& q = Quotes();
    // Repeats the result of the latest conversion when the same straight quote is asked for. The
    // test for 0 keeps a character of 0 from matching before there has been one.
    if (q.lastStraight != 0 && character == q.lastStraight)
        return q.lastReplacement;
    uint8_t byte = character;
    char16_t out = 0;
    BytesToWChars(&byte, &out, 1);
    return out;
}

void SetCaseExceptions(int32_t mode, bool enabled, const std::vector<std::u16string>& words) {
    if (mode < blok::kUpper || mode > blok::kSentence)
        return;
    CaseExceptions& list = CaseLists()[static_cast<size_t>(mode)];
    list.enabled = enabled;
    // The list is replaced, not extended. Two words ABC and De give " abc de ", in lower case
    // because ChangeCase lowers a word before it looks it up.
    list.joined = u" ";
    size_t taken = 0;
    for (const std::u16string& w : words) {
        // Takes the first 50 words and leaves out the rest.
        if (taken++ == 50)
            break;
        for (char16_t c : w)
            list.joined.push_back(ToLowerChar(c));
        list.joined.push_back(u' ');
    }
}

void SetHyphenateWordHook(HyphenateWordFn hook) { HyphenHook() = hook; }

void HyphenateWord(const uint8_t* word, int32_t length, uint8_t* marks) {
    if (length <= 0)
        return;
    // Cleared first, so without a hook the caller finds no points instead of old contents; marks
    // must have room for length bytes.
    std::fill_n(marks, length, uint8_t{0});
    if (HyphenHook())
        HyphenHook()(word, length, marks);
}

// ---- 8-bit text

int32_t TextBlok::GetBytes(int32_t offset, int32_t count, uint8_t* buffer, int32_t bufferSize, bool doubleByte,
                           int32_t codePage, int32_t* characterCount) const {
    offset = std::clamp<int32_t>(offset, 0, count_);
    count = std::clamp<int32_t>(count, 0, count_ - offset);
    int32_t written = 0;
    int32_t consumed = 0;
    // Stops when the range or the buffer is used up; with a null buffer nothing is taken. consumed
    // also counts the dropped soft hyphens, so a caller can go on at offset plus characterCount.
    for (; consumed < count && buffer && written < bufferSize; ++consumed) {
        const char16_t c = chars_[static_cast<size_t>(offset + consumed)];
        if (c == 173)
            continue;
        if (doubleByte && c > 0xFF) {
            uint8_t two[2] = {static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
            // A character whose high byte is already a lead byte is a double-byte code and is
            // written as it stands; others are converted when a code page is given.
            if (codePage != 0 && !IsLeadByte(two[0]))
                WCharToMultiByte(c, two, codePage);
            // A two-byte character is not split: in a buffer of 3 bytes, two of them write 2 bytes
            // and report 1 character, and the second is left for the next call.
            if (written + 2 > bufferSize)
                break;
            buffer[written++] = two[0];
            buffer[written++] = two[1];
            continue;
        }
        buffer[written++] = ByteOf(c);
    }
    if (characterCount)
        *characterCount = consumed;
    return written;
}

TextBlok* NewTextBlok(const std::u16string& chars) {
    TextBlok* blok = NewObject<TextBlok>();
    try {
        blok->SetChars(chars);
    } catch (...) {
        // The text was refused, so the new object is dropped by taking and giving back one
        // reference before the exception goes on to the caller.
        blok->Retain();
        blok->Release();
        throw;
    }
    return blok;
}

}  // namespace iw
