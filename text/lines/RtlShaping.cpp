/*
 * Turns right-to-left text into what a line shows, in two largely separate parts. One part cuts a
 * paragraph range into runs by font direction, puts them into visual order and maps the visual
 * places back to character positions; the map expects runs already ordered left to right. The
 * other part works on single-byte Arabic and Hebrew text: it picks each letter's joining form from
 * its neighbours, merges lam with alef and letters with points, and translates the resulting glyph
 * codes to Unicode presentation forms. The functions keep no state between calls and share only
 * constant tables.
 */
#include "text/lines/RtlShaping.h"

#include <algorithm>
#include <array>

#include "Core/Object/CharSet.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextBlok.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/CharClasses.h"
#include "text/content/FormatRecords.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace rtl_shaping_detail {

// Characters that end a logical run: white space other than the space and
// the no-break space of the right-to-left faces, and the hyphenation marks.
bool EndsLogicalRun(char16_t c) {
    // These two must be tested first, since otherwise the general white space test could end the
    // run at them.
    if (c == 32 || c == 0xF1A0)
        return false;
    return IsSpaceChar(c) || c == 173 || c == 31;
}

// Maps a letter's byte to the glyph codes of its joined forms. The isolated form has no column
// because it is the byte itself.
struct FormRow {
    uint8_t byte;
    int16_t final, initial, medial;  // -1: the byte stays
};

// Letters without a row, such as 216 and 217, keep their byte in each form. ArabicPresentationText
// therefore works from the letter and its form instead of from these codes.
constexpr FormRow kForms[] = {
    {199, 199, -1, -1},   {200, 463, 326, 382}, {202, 465, 327, 383}, {203, 466, 328, 384},
    {204, 467, 329, 385}, {205, 468, 330, 386}, {206, 469, 331, 387}, {208, 208, -1, -1},
    {211, 474, 332, 388}, {212, 475, 333, 389}, {213, 476, 334, 390}, {214, 477, 335, 391},
    {218, 480, 338, 394}, {219, 481, 339, 395}, {221, 482, 340, 396}, {222, 483, 341, 397},
    {223, 484, 342, 398}, {225, 485, 343, 399}, {227, 486, 344, 400}, {228, 487, 345, 401},
    {229, 488, 346, 402}, {236, 490, -1, -1},   {237, 491, 347, 403},
};

// Windows-1256 letters that connect to the letter after them (dual-joining
// letters and tatweel) and letters that connect to the one before them
// (those and the right-joining alefs, teh marbuta, dal, thal, reh, zain,
// and waw).
bool JoinsForward(uint8_t b) {
    // Byte 193 is missing both here and in JoinsBackward, so it breaks the joining on both sides.
    switch (b) {
    case 198: case 200: case 202: case 203: case 204: case 205: case 206: case 211: case 212: case 213:
    case 214: case 216: case 217: case 218: case 219: case 220: case 221: case 222: case 223: case 225:
    case 227: case 228: case 229: case 236: case 237:
        return true;
    default:
        return false;
    }
}

// Each letter that joins forward also joins backward. The extra letters below join only to the one
// before them, so the next letter starts afresh.
bool JoinsBackward(uint8_t b) {
    if (JoinsForward(b))
        return true;
    switch (b) {
    case 194: case 195: case 196: case 197: case 199: case 201: case 207: case 208: case 209: case 210:
    case 230:
        return true;
    default:
        return false;
    }
}

// The four alefs that merge with a preceding lam into one glyph.
bool IsAlef(uint8_t b) { return b == 194 || b == 195 || b == 197 || b == 199; }

// The order matches both lam-alef code ranges, 447 to 450 and 492 to 495, so the index can be
// added to either base. The default is meant for 199, so callers check IsAlef first.
int32_t AlefIndex(uint8_t b) {
    switch (b) {
    case 194: return 0;
    case 195: return 1;
    case 197: return 2;
    default: return 3;
    }
}

// Windows-1256 letters with their presentation forms: isolated, final,
// initial, medial (0: the letter has no such form).
struct ArabicLetter {
    uint8_t byte;
    char16_t isolated, final, initial, medial;
};

// Rows with zeros are letters that do not join forward. Tatweel (220) has no row, so LetterOf
// returns null for it and its text comes from the plain byte conversion.
constexpr ArabicLetter kArabicLetters[] = {
    {193, 0xFE80, 0, 0, 0},                {194, 0xFE81, 0xFE82, 0, 0},           {195, 0xFE83, 0xFE84, 0, 0},
    {196, 0xFE85, 0xFE86, 0, 0},           {197, 0xFE87, 0xFE88, 0, 0},           {198, 0xFE89, 0xFE8A, 0xFE8B, 0xFE8C},
    {199, 0xFE8D, 0xFE8E, 0, 0},           {200, 0xFE8F, 0xFE90, 0xFE91, 0xFE92}, {201, 0xFE93, 0xFE94, 0, 0},
    {202, 0xFE95, 0xFE96, 0xFE97, 0xFE98}, {203, 0xFE99, 0xFE9A, 0xFE9B, 0xFE9C}, {204, 0xFE9D, 0xFE9E, 0xFE9F, 0xFEA0},
    {205, 0xFEA1, 0xFEA2, 0xFEA3, 0xFEA4}, {206, 0xFEA5, 0xFEA6, 0xFEA7, 0xFEA8}, {207, 0xFEA9, 0xFEAA, 0, 0},
    {208, 0xFEAB, 0xFEAC, 0, 0},           {209, 0xFEAD, 0xFEAE, 0, 0},           {210, 0xFEAF, 0xFEB0, 0, 0},
    {211, 0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4}, {212, 0xFEB5, 0xFEB6, 0xFEB7, 0xFEB8}, {213, 0xFEB9, 0xFEBA, 0xFEBB, 0xFEBC},
    {214, 0xFEBD, 0xFEBE, 0xFEBF, 0xFEC0}, {216, 0xFEC1, 0xFEC2, 0xFEC3, 0xFEC4}, {217, 0xFEC5, 0xFEC6, 0xFEC7, 0xFEC8},
    {218, 0xFEC9, 0xFECA, 0xFECB, 0xFECC}, {219, 0xFECD, 0xFECE, 0xFECF, 0xFED0}, {221, 0xFED1, 0xFED2, 0xFED3, 0xFED4},
    {222, 0xFED5, 0xFED6, 0xFED7, 0xFED8}, {223, 0xFED9, 0xFEDA, 0xFEDB, 0xFEDC}, {225, 0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0},
    {227, 0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4}, {228, 0xFEE5, 0xFEE6, 0xFEE7, 0xFEE8}, {229, 0xFEE9, 0xFEEA, 0xFEEB, 0xFEEC},
    {230, 0xFEED, 0xFEEE, 0, 0},           {236, 0xFEEF, 0xFEF0, 0xFBE8, 0xFBE9},           {237, 0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4},
};

const ArabicLetter* LetterOf(uint8_t byte) {
    for (const ArabicLetter& l : kArabicLetters)
        if (l.byte == byte)
            return &l;
    return nullptr;
}

// Combined Hebrew glyphs 1-31 (Windows-1255 letter with a point).
char16_t HebrewPresentation(int32_t code) {
    // The codes are those CombineHebrewPoint produces, so the two functions must change together.
    switch (code) {
    case 1: return 0xFB4B;  // vav with holam
    case 6: return 0xFB2A;  // shin with shin dot
    case 7: return 0xFB2B;  // shin with sin dot
    case 30: return 0xFB49;  // shin with dagesh
    case 31: return 0xFB4A;  // tav with dagesh
    default: break;
    }
    // The letters with dagesh, in the order of their codes.
    static constexpr std::array<char16_t, 19> kDagesh = {
        0xFB31, 0xFB32, 0xFB33, 0xFB34, 0xFB35, 0xFB36,  // 10-15: bet .. zayin
        0xFB38, 0xFB39, 0xFB3A, 0xFB3B, 0xFB3C,          // 16-20: tet .. lamed
        0xFB3E, 0xFB40, 0xFB41, 0xFB43, 0xFB44, 0xFB46,  // 21-26: mem .. tsadi
        0xFB47, 0xFB48};                                 // 27-28: qof, resh
    // The codes from 10 to 28 are contiguous although the Unicode values have gaps, hence the
    // table: code 16 reads entry 6, 0xFB38.
    if (code >= 10 && code <= 28)
        return kDagesh[static_cast<size_t>(code - 10)];
    return 0;  // 2, 3: final kaf with sheva or qamats have no single form
}

}  // namespace rtl_shaping_detail

using namespace rtl_shaping_detail;

// Returns the runs in left-to-right display order. Runs against the paragraph's direction that
// stand next to each other form a group that is ordered within itself. Input beyond kMaxVisualRuns
// is dropped.
std::vector<VisualRun> OrderVisualRuns(const std::vector<VisualRun>& input, bool rightToLeftParagraph) {
    const std::vector<VisualRun> logical(input.begin(),
                                         input.begin() + std::min<size_t>(input.size(), kMaxVisualRuns));
    const int32_t n = static_cast<int32_t>(logical.size());
    std::vector<VisualRun> out;
    out.reserve(logical.size());
    if (rightToLeftParagraph) {
        // Output goes from the last run to the first, except that neighbouring left-to-right runs
        // keep their order: R1 L1 L2 R2 becomes R2 L1 L2 R1.
        int32_t i = n - 1;
        while (i >= 0) {
            if (logical[static_cast<size_t>(i)].rightToLeft) {
                out.push_back(logical[static_cast<size_t>(i)]);
                --i;
                continue;
            }
            // Walk back to the previous right-to-left run; the group keeps its order.
            int32_t first = i;
            while (first > 0 && !logical[static_cast<size_t>(first - 1)].rightToLeft)
                --first;
            for (int32_t k = first; k <= i; ++k)
                out.push_back(logical[static_cast<size_t>(k)]);
            i = first - 1;
        }
    } else {
        int32_t i = 0;
        while (i < n) {
            if (!logical[static_cast<size_t>(i)].rightToLeft) {
                out.push_back(logical[static_cast<size_t>(i)]);
                ++i;
                continue;
            }
            // Here the right-to-left groups are the ones reversed: L1 R1 R2 L2 becomes L1 R2 R1
            // L2.
            int32_t last = i;
            while (last + 1 < n && logical[static_cast<size_t>(last + 1)].rightToLeft)
                ++last;
            // The whole group takes the arabic flag of its logically first run, so a mixed group
            // is reported uniformly.
            const uint8_t arabic = logical[static_cast<size_t>(i)].arabic;
            for (int32_t k = last; k >= i; --k) {
                VisualRun r = logical[static_cast<size_t>(k)];
                r.arabic = arabic;
                out.push_back(r);
            }
            i = last + 1;
        }
    }
    return out;
}

// Lists the character positions in the order met when walking the line from the paragraph's
// starting edge, then adds one end entry. The map holds one entry more than the returned count.
// base is added to each position.
int32_t BuildVisualCharMap(int32_t base, bool rtl, const std::vector<VisualRun>& runs,
                           std::vector<VisualCharEntry>* map) {
    std::vector<VisualCharEntry> entries;
    size_t total = 0;
    for (const VisualRun& r : runs)
        total += static_cast<size_t>(std::max<int16_t>(r.count, 0));
    entries.reserve(total + 1);
    // The runs come left to right; a right-to-left paragraph starts at its
    // right edge.
    std::vector<VisualRun> fromStart(runs);
    if (rtl)
        std::reverse(fromStart.begin(), fromStart.end());
    for (const VisualRun& r : fromStart) {
        const bool sameDirection = (r.rightToLeft != 0) == rtl;
        for (int32_t k = 0; k < r.count; ++k) {
            // A run against the paragraph's direction is met from its far end: start 3 and count 2
            // give positions 4, 3.
            const int32_t i = sameDirection ? k : r.count - 1 - k;
            entries.push_back({r.start + i + base, r.rightToLeft, r.arabic});
        }
    }
    const int32_t n = static_cast<int32_t>(entries.size());
    auto isHome = [rtl](const VisualCharEntry& e) { return (e.rightToLeft != 0) == rtl; };
    // The end entry: after the last entry when it runs in the paragraph's
    // direction, else just after the last entry that does.
    if (n == 0) {
        // An empty line still gets its end entry, at base and in the paragraph's direction, while
        // the returned count is 0.
        entries.push_back({base, static_cast<uint8_t>(rtl ? 1 : 0), 0});
    } else if (isHome(entries.back())) {
        VisualCharEntry end = entries.back();
        end.position += 1;
        entries.push_back(end);
    } else {
        // With left-to-right positions 0 1 2 followed by right-to-left 4 3, the last home entry is
        // at index 2. The end entry copies the one after it, 4, and becomes 5, giving 0 1 2 5 4 3.
        // If no entry runs in the paragraph's direction, the end entry goes to the front.
        int32_t lastHome = -1;
        for (int32_t i = n - 1; i >= 0; --i)
            if (isHome(entries[static_cast<size_t>(i)])) {
                lastHome = i;
                break;
            }
        const size_t at = static_cast<size_t>(lastHome + 1);
        VisualCharEntry end = entries[at];
        end.position += 1;
        entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), end);
    }
    // Each group of opposite-direction entries moves one place later: the
    // entry in the paragraph's direction that follows the group (before the
    // end entry) comes in front of it.
    int32_t i = 0;
    // The bound is n, the count before the end entry was added.
    while (i < n) {
        if (isHome(entries[static_cast<size_t>(i)])) {
            ++i;
            continue;
        }
        int32_t last = i;
        while (last + 1 < n && !isHome(entries[static_cast<size_t>(last + 1)]))
            ++last;
        if (last + 1 < n) {
            // Entries 0 1 3 2 4 with end 5, where 3 2 run right to left, become 0 1 4 3 2 5. The
            // walk resumes after the moved group, so no group is shifted twice.
            std::rotate(entries.begin() + i, entries.begin() + last + 1, entries.begin() + last + 2);
            i = last + 2;
        } else {
            i = last + 1;
        }
    }
    *map = std::move(entries);
    return n;
}

// Writes the code of the combined glyph for a letter and a point, given as Windows-1255 bytes.
// When the pair has no combined glyph, or size is not 1, the output stays untouched, so the
// caller's initial value shows that nothing was combined.
void CombineHebrewPoint(uint8_t letter, uint8_t point, int32_t* out, int32_t size) {
    if (!out || size != 1)
        return;
    int32_t code = -1;
    switch (point) {
    case 201:
        if (letter == 229)
            code = 1;
        break;
    case 192:
        if (letter == 234)
            code = 2;
        break;
    case 200:
        if (letter == 234)
            code = 3;
        break;
    case 209:
        if (letter == 249)
            code = 6;
        break;
    case 210:
        if (letter == 249)
            code = 7;
        break;
    case 204:
        // Letters 225 to 230 give 10 to 15 and letters 232 to 236 give 16 to 20. Byte 231 lies
        // between the ranges and has no combined glyph.
        if (letter >= 225 && letter <= 230)
            code = 10 + (letter - 225);
        else if (letter >= 232 && letter <= 236)
            code = 16 + (letter - 232);
        else {
            // These letters are not contiguous, so the place in the row sets the code: 244 is at
            // index 4 and gives 25, which HebrewPresentation turns into 0xFB44.
            static constexpr uint8_t kRow[] = {238, 240, 241, 243, 244, 246, 247, 248};
            for (int32_t k = 0; k < 8; ++k)
                if (kRow[k] == letter)
                    code = 21 + k;
            if (letter == 249)
                code = 30;
            else if (letter == 250)
                code = 31;
        }
        break;
    default:
        break;
    }
    if (code > 0)
        *out = code;
}

// This uses ranges of its own and cannot stand in for JoinsForward or JoinsBackward: both of those
// accept 216 and 217, which count as non-joiners here.
bool IsArabicNonJoiner(uint8_t b) {
    const bool joins = (b >= 198 && b <= 208) || (b >= 211 && b <= 215) || (b >= 218 && b <= 229) || b >= 231;
    return !joins;
}

// Looks up the glyph code for a form: byte 200 gives 463 for 'f', 326 for 'i' and 382 for 'm'. The
// isolated form, codes outside a byte and letters without a row or form come back unchanged.
int32_t ArabicFormOf(int32_t code, char form) {
    if (form == 's' || code < 0 || code > 255)
        return code;
    for (const FormRow& row : kForms) {
        if (row.byte != code)
            continue;
        const int16_t v = form == 'f' ? row.final : form == 'i' ? row.initial : row.medial;
        return v < 0 ? code : v;
    }
    return code;
}

// Returns 's', 'f', 'i' or 'm' for isolated, final, initial or medial. The position must lie
// inside the bytes, as it is not checked here. For 200 199 200 the forms are i, f, s, because 199
// does not connect forward.
char ArabicFormAt(const uint8_t* bytes, int32_t length, int32_t position) {
    // Joining follows the letters' own joining: a letter joins the one
    // before it when that one connects forward (dual-joining letters,
    // tatweel), and the one after it when it is itself dual-joining and the
    // next one is a letter. After dal, reh, waw or alef a word starts again.
    const uint8_t c = bytes[position];
    const bool previousJoins = position > 0 && JoinsForward(bytes[position - 1]);
    const bool nextJoins = JoinsForward(c) && position < length - 1 && JoinsBackward(bytes[position + 1]);
    if (previousJoins && nextJoins)
        return 'm';
    // The letter before may connect forward while this byte is a digit or another non-letter,
    // which then stays isolated.
    if (previousJoins)
        return JoinsBackward(c) ? 'f' : 's';
    return nextJoins ? 'i' : 's';
}

// Returns 1 when the output is a lam-alef glyph that stands for this alef and the lam before it,
// so the caller must not show the lam as well. Invalid arguments return 0 and leave the output
// untouched.
int32_t ShapeArabicChar(int32_t* out, const uint8_t* bytes, int32_t length, int32_t position) {
    if (!out || !bytes || position < 0 || position >= length)
        return 0;
    const uint8_t c = bytes[position];
    if (position > 0 && bytes[position - 1] == 225 && IsAlef(c)) {
        // Lam-alef: isolated at a word start, final after a letter that
        // connects to the lam.
        const int32_t lam = position - 1;
        // For 225 199 alone the code is 447 + 3 = 450. After 200, which connects to the lam, it is
        // 492 + 3 = 495.
        const bool wordStart = lam == 0 || !JoinsForward(bytes[lam - 1]);
        *out = (wordStart ? 447 : 492) + AlefIndex(c);
        return 1;
    }
    *out = ArabicFormOf(c, ArabicFormAt(bytes, length, position));
    return 0;
}

// The result holds one code per displayed glyph, so each lam-alef pair makes it one shorter than
// the input.
std::vector<int32_t> ShapeArabicRun(const uint8_t* bytes, int32_t length) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < length; ++i) {
        // Looking ahead from the lam lets the pair be written once. The test has to agree with the
        // one in ShapeArabicChar, which is called at the alef's position, and the extra step of i
        // then skips the alef.
        if (bytes[i] == 225 && i + 1 < length && IsAlef(bytes[i + 1])) {
            int32_t code = bytes[i + 1];
            ShapeArabicChar(&code, bytes, length, i + 1);
            out.push_back(code);
            ++i;
            continue;
        }
        int32_t code = bytes[i];
        ShapeArabicChar(&code, bytes, length, i);
        out.push_back(code);
    }
    return out;
}

// Returns a copy of the bytes with one place altered: doubling inserts an extra byte, otherwise
// one byte is replaced. A position outside the text returns the copy unchanged.
std::vector<uint8_t> ArabicMeasureString(const uint8_t* bytes, int32_t length, int32_t position, bool doubling,
                                         bool ligaturePending) {
    std::vector<uint8_t> s(bytes, bytes + std::max(length, 0));
    if (position < 0 || position >= length)
        return s;
    const char form = ArabicFormAt(bytes, length, position);
    const auto at = s.begin() + position;
    // Byte 216 joins on both sides, so the neighbours keep their connected forms, while 32 joins
    // on neither. For 200 200 200 at position 1 the form is medial and the result is 200 216 200
    // 200.
    if (doubling) {
        if (form == 'f' || form == 'm')
            s.insert(at, 216);
        else if (form == 'i')
            s.insert(at + 1, 216);
        else
            s.insert(at + 1, 32);
    } else {
        // With a pending ligature the lam one place earlier is replaced instead, though the filler
        // is still chosen by the form at position.
        const int32_t target = ligaturePending && position > 0 ? position - 1 : position;
        s[static_cast<size_t>(target)] = form == 's' ? 32 : 216;
    }
    return s;
}

// Converts Unicode Hebrew letters and points to the Windows-1255 bytes that CombineHebrewPoint
// takes: 0x05D1 gives 225 and 0x05BC gives 204, which combine to code 10. Characters without a
// mapping give 0.
uint8_t HebrewByteOf(char16_t ch) {
    if (ch >= 0x05D0 && ch <= 0x05EA)
        return static_cast<uint8_t>(0xE0 + (ch - 0x05D0));
    switch (ch) {
    case 0x05B0: case 0x05B1: case 0x05B2: case 0x05B3: case 0x05B4: case 0x05B5: case 0x05B6: case 0x05B7:
    case 0x05B8: case 0x05B9:
        return static_cast<uint8_t>(0xC0 + (ch - 0x05B0));
    case 0x05BB: return 0xCB;
    case 0x05BC: return 0xCC;
    case 0x05C1: return 0xD1;
    case 0x05C2: return 0xD2;
    default: return 0;
    }
}

// Covers digits, signs, the slash and square brackets. The period and comma are not included.
bool IsNumberChar(uint8_t byte) {
    return (byte >= '0' && byte <= '9') || byte == '$' || byte == '+' || byte == '-' || byte == '/' ||
           byte == '[' || byte == ']';
}

// Translates a glyph code back to Unicode, or gives 0 when it has no presentation form. The flag
// is needed because Hebrew and Arabic codes overlap in the range 1 to 31.
char16_t PresentationFormOf(int32_t code, bool arabic) {
    if (!arabic)
        return code >= 1 && code <= 31 ? HebrewPresentation(code) : 0;
    // Unicode alternates the isolated and final lam-alef forms, hence the step of two: 450 gives
    // 0xFEFB and 495 gives 0xFEFC.
    if (code >= 447 && code <= 450)
        return static_cast<char16_t>(0xFEF5 + 2 * (code - 447));
    if (code >= 492 && code <= 495)
        return static_cast<char16_t>(0xFEF6 + 2 * (code - 492));
    // A plain byte is read as the isolated form, even where the letter was joined but the code
    // table had no code for that form.
    if (code >= 0 && code <= 255) {
        const ArabicLetter* l = LetterOf(static_cast<uint8_t>(code));
        return l ? l->isolated : 0;
    }
    // Searches the form table backwards, from code to letter: 382 is the medial form of 200 and
    // gives 0xFE92.
    for (const FormRow& row : kForms) {
        const ArabicLetter* l = LetterOf(row.byte);
        if (!l)
            continue;
        if (row.final == code && l->final)
            return l->final;
        if (row.initial == code && l->initial)
            return l->initial;
        if (row.medial == code && l->medial)
            return l->medial;
    }
    return 0;
}

// For 200 216 this gives 0xFE91 0xFEC2, with the second letter in its final form. Going through
// the glyph codes would leave 216 isolated.
std::u16string ArabicPresentationText(const uint8_t* bytes, int32_t length) {
    // From each letter and its form (the edition's code table has no code for
    // some forms: tah and zah, and the final forms of the right-joining
    // letters).
    std::u16string out;
    if (!bytes || length <= 0)
        return out;
    for (int32_t i = 0; i < length; ++i) {
        if (bytes[i] == 225 && i + 1 < length && IsAlef(bytes[i + 1])) {
            int32_t code = bytes[i + 1];
            ShapeArabicChar(&code, bytes, length, i + 1);
            out.push_back(PresentationFormOf(code, true));
            ++i;
            continue;
        }
        const ArabicLetter* l = LetterOf(bytes[i]);
        // Bytes outside the letter table, such as digits and tatweel, are converted on their own
        // and take no joining form.
        if (!l) {
            const char one = static_cast<char>(bytes[i]);
            out += BytesToWChars(std::string_view(&one, 1));
            continue;
        }
        const char form = ArabicFormAt(bytes, length, i);
        char16_t c = form == 'f' ? l->final : form == 'i' ? l->initial : form == 'm' ? l->medial : l->isolated;
        // A letter that lacks the chosen form falls back to its isolated one, so no zero character
        // enters the text.
        out.push_back(c ? c : l->isolated);
    }
    return out;
}

// Splits the range into runs of one direction and returns how many the table holds, in logical
// order or, when ordered is set, in visual order. The paragraph's direction comes from
// overrideTags alone; without them it counts as left to right.
int32_t Paragraph::BuildVisualRuns(int32_t offset, int32_t count, const VDict* overrideTags,
                                   std::vector<VisualRun>* table, bool ordered) const {
    if (!table)
        return -1;
    table->clear();
    const bool rtlParagraph = overrideTags && GetTagInt(const_cast<VDict*>(overrideTags), tag::kRightToLeft) != 0;
    offset = std::clamp(offset, 0, Length());
    count = std::clamp(count, 0, Length() - offset);
    // An empty range returns -1 but still fills the table with one run carrying the direction of
    // the font at offset, so -1 does not mean that the table is empty.
    if (count == 0) {
        CharFormat f;
        GetCharFormatAt(offset, overrideTags, &f);
        auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont));
        VisualRun only;
        only.start = offset;
        if (font) {
            only.rightToLeft = font->IsRightToLeft() ? 1 : 0;
            only.arabic = font->IsArabic() ? 1 : 0;
        }
        table->push_back(only);
        return -1;
    }
    std::vector<VisualRun> logical;
    const std::u16string& chars = Chars();
    int32_t at = offset;
    const int32_t end = offset + count;
    // Text beyond the run limit is left out of the table, so the runs may cover less than the
    // requested range.
    while (at < end && static_cast<int32_t>(logical.size()) < kMaxVisualRuns) {
        CharFormat f;
        int32_t rest = GetCharFormatAt(at, overrideTags, &f);
        if (rest <= 0)
            rest = end - at;
        auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont));
        // Without a font there is no direction to go by. The table was cleared above and the runs
        // so far are held locally, so the caller sees an empty table.
        if (!font)
            return -1;
        // An inline graphic is a run of its own, placed where its run starts.
        if (f.Obj(tag::kInlineGraphic))
            rest = 1;
        const uint8_t rightToLeft = font->IsRightToLeft() ? 1 : 0;
        const uint8_t arabic = font->IsArabic() ? 1 : 0;
        const int32_t runEnd = std::min(end, at + rest);
        while (at < runEnd && static_cast<int32_t>(logical.size()) < kMaxVisualRuns) {
            // Pieces are at most 128 characters long, which also keeps the count within the 16-bit
            // field.
            int32_t piece = std::min<int32_t>(runEnd - at, 128);
            for (int32_t k = 0; k < piece; ++k)
                if (EndsLogicalRun(chars[static_cast<size_t>(at + k)])) {
                    // An ending character gets a run of its own: a b 173 c d is cut into two
                    // characters, then the 173 alone, then two more. The minimum of 1 keeps the
                    // loop moving when the ending character comes first.
                    piece = std::max(k, 1);
                    break;
                }
            VisualRun r;
            r.start = at;
            r.count = static_cast<int16_t>(piece);
            r.rightToLeft = rightToLeft;
            r.arabic = arabic;
            logical.push_back(r);
            at += piece;
        }
    }
    *table = ordered ? OrderVisualRuns(logical, rtlParagraph) : logical;
    return static_cast<int32_t>(table->size());
}

}  // namespace iw
