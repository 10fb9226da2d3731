/*
 * Sorts characters into typographic classes and derives from two neighbouring classes the values
 * for line breaking and spacing. GetCharClass hands the character to one of two classifiers,
 * chosen by IsJapaneseEdition; both take codes from 0x8000 up as two-byte codes of the edition's
 * character set. ClassPairValue works on classes the caller already has, while CharSpacing
 * classifies both characters itself and corrects its table amount with BracketAdjust. Flags and
 * spacing are produced in the Japanese edition only; elsewhere they are 0.
 */
#include "Core/Object/CharClass.h"

#include "Core/Object/CharSet.h"

namespace iw {

namespace {

using namespace charclass;

// Marked entries of the Shift-JIS punctuation: an ordinary double-byte
// character when the caller's ordinary flag is set.
constexpr int32_t kMarked = 0x100;

bool In(char16_t c, char16_t lo, char16_t hi) {
    return c >= lo && c <= hi;
}

// Takes the codes 0x80A1 to 0x80DF, a half-width katakana byte under a lead byte of 0x80, so the
// low byte alone decides. Letters without a rule of their own, such as 0xA6 or 0xB1, end as
// kDoubleByte.
int32_t HalfWidthKatakanaClass(char16_t c) {
    const int low = c & 0xFF;
    if (low == 0xA1) return kFullStop;
    if (low == 0xA2) return kOpening;
    if (low == 0xA3 || low == 0xA4) return kClosing;
    if (low == 0xA5) return kMiddleDot;
    if (low >= 0xA7 && low <= 0xAF) return kSmall;
    if (low == 0xB0) return kProlonged;
    if (low == 0xDE || low == 0xDF) return kSmall;
    return kDoubleByte;
}

// The answer may carry kMarked above the class byte, so it has to pass through Resolve before it
// leaves as a class.
int32_t ShiftJisPunctuationClass(char16_t c) {
    switch (c) {
        case 0x8140: return kIdeographicSpace;
        case 0x8141: return kClosing;
        case 0x8142: return kFullStop;
        case 0x8143: return kClosing | kMarked;
        case 0x8144: return kFullStop | kMarked;
        case 0x8145: return kMiddleDot;
        case 0x8146:
        case 0x8147: return kMiddleDot | kMarked;
        case 0x8148:
        case 0x8149: return kExclamation;
        case 0x8158: return kSmall;
        case 0x815B: return kProlonged;
        case 0x815C: return kDash;
        case 0x815D: return kMiddleDot;
        case 0x8160: return kSign;
        case 0x8163:
        case 0x8164: return kDash;
        case 0x8165:
        // Quotation marks are marked, unlike the brackets below: with the ordinary flag set they
        // count as kDoubleByte, while brackets stay opening or closing.
        case 0x8167: return kOpening | kMarked;
        case 0x8166:
        case 0x8168: return kClosing | kMarked;
        case 0x8193: return kUnit;
        case 0x8195: return kSmall;
        case 0x8197: return kSign;
        default: break;
    }
    if (In(c, 0x8152, 0x8155)) return kSmall;
    // Brackets lie in pairs from an odd code: 0x8169 opens and 0x816A closes, up to 0x8179 and
    // 0x817A.
    if (In(c, 0x8169, 0x817A)) return (c & 1) ? kOpening : kClosing;
    if (In(c, 0x818B, 0x818E)) return kUnit;
    if (In(c, 0x818F, 0x8192)) return kSign;
    return kDoubleByte;
}

// The flags are looked up apart from the class, so a character added to one table may need an
// entry in the other. Codes not listed get 0.
uint16_t ShiftJisPunctuationFlags(char16_t c) {
    switch (c) {
        case 0x815C: return 0x200B;
        case 0x8145:
        case 0x8158:
        case 0x818E: return 0x100B;
        case 0x8160: return 0x1009;
        case 0x8195: return 0x100F;
        case 0x815B:
        case 0x8193: return 0x200F;
        default: break;
    }
    return In(c, 0x8152, 0x8155) ? 0x100B : 0;
}

// In Shift-JIS each of these small letters stands directly before its full-size form (0x829F
// before 0x82A0), so they are scattered and need listing one by one.
bool IsSmallHiragana(char16_t c) {
    switch (c) {
        case 0x829F: case 0x82A1: case 0x82A3: case 0x82A5: case 0x82A7:
        case 0x82C1: case 0x82E1: case 0x82E3: case 0x82E5: case 0x82EC: return true;
        default: return false;
    }
}

bool IsSmallKatakana(char16_t c) {
    switch (c) {
        case 0x8340: case 0x8342: case 0x8344: case 0x8346: case 0x8348: case 0x8362:
        case 0x8383: case 0x8385: case 0x8387: case 0x838E: case 0x8395: case 0x8396: return true;
        default: return false;
    }
}

int32_t HangulA1Class(char16_t c) {
    if (c == 0xA1A2) return kClosing;
    // The parity is the reverse of the Shift-JIS brackets: the pairs start at an even code, so
    // 0xA1AE opens and 0xA1AF closes.
    if (In(c, 0xA1AE, 0xA1BD)) return (c & 1) ? kClosing : kOpening;
    if (In(c, 0xA1C6, 0xA1C9) || c == 0xA1CB) return kUnit;
    return kDoubleByte;
}

// This row holds the full-width forms of ASCII; the low byte less 0x80 gives the ASCII code, as
// 0xA8 gives 0x28, the opening parenthesis.
int32_t HangulA3Class(char16_t c) {
    switch (c & 0xFF) {
        case 0xA1: return kExclamation;
        case 0xA4: return kSign;
        case 0xA5: return kUnit;
        case 0xA8: return kOpening;
        case 0xA9: return kClosing;
        case 0xAC: return kClosing;
        case 0xAE: return kMiddleDot;
        case 0xBA:
        case 0xBB: return kMiddleDot;
        case 0xBF: return kExclamation;
        case 0xDB: return kOpening;
        case 0xDC: return kDash;
        case 0xDD: return kClosing;
        case 0xFB: return kOpening;
        case 0xFD: return kClosing;
        default: return kDoubleByte;
    }
}

int32_t Gb2312A1Class(char16_t c) {
    if (In(c, 0xA1A2, 0xA1A4)) return kFullStop;
    if (In(c, 0xA1A5, 0xA1A6)) return kSmall;
    if (c == 0xA1A7) return kMiddleDot;
    if (In(c, 0xA1A8, 0xA1AD)) return kSmall;
    // Nine pairs, each with the opening mark on the even code.
    if (In(c, 0xA1AE, 0xA1BF)) return (c & 1) ? kClosing : kOpening;
    if (c == 0xA1C3) return kMiddleDot;
    return kDoubleByte;
}

// The row is laid out like the one in HangulA3Class but classed differently: 0xAC is kFullStop
// here and kClosing there, and the digits 0xB0 to 0xB9 are kSign here and kDoubleByte there. The
// two tables can't be merged.
int32_t Gb2312A3Class(char16_t c) {
    const int low = c & 0xFF;
    if (low >= 0xB0 && low <= 0xB9) return kSign;
    switch (low) {
        case 0xA1: return kExclamation;
        case 0xA2: return kUnit;
        case 0xA7: return kUnit;
        case 0xA8: return kOpening;
        case 0xA9: return kClosing;
        case 0xAC: return kFullStop;
        case 0xAE: return kDash;
        case 0xBA:
        case 0xBB: return kMiddleDot;
        case 0xBF: return kExclamation;
        case 0xDB: return kOpening;
        case 0xDD: return kClosing;
        case 0xE0: return kSmall;
        case 0xFB: return kOpening;
        case 0xFC: return kSmall;
        case 0xFD: return kClosing;
        default: return kDoubleByte;
    }
}

int32_t Big5A1Class(char16_t c) {
    const int low = c & 0xFF;
    if (low >= 0x41 && low <= 0x42) return kClosing;
    if (low >= 0x43 && low <= 0x44) return kFullStop;
    if (low >= 0x45 && low <= 0x47) return kMiddleDot;
    if (low >= 0x48 && low <= 0x49) return kExclamation;
    if (low == 0x4A) return kMiddleDot;
    if (low == 0x4B) return kSmall;
    if (low == 0x4C) return kMiddleDot;
    if (low >= 0x4D && low <= 0x4F) return kFullStop;
    if (low >= 0x50 && low <= 0x52) return kMiddleDot;
    if (low >= 0x53 && low <= 0x54) return kExclamation;
    if (low >= 0x55 && low <= 0x5A) return kSmall;
    if (low == 0x5B) return kClosing;
    if (low == 0x5D) return kOpening;
    if (low == 0x5E) return kClosing;
    if (low >= 0x61 && low <= 0x7E) {
        // The brackets come in groups of four: a horizontal pair, then the same pair in its form
        // for vertical text. Only the first two get bracket classes: 0x61 opens, 0x62 closes, 0x63
        // and 0x64 are kDoubleByte, and 0x65 opens again.
        switch ((low - 0x61) % 4) {
            case 0: return kOpening;
            case 1: return kClosing;
            default: return kDoubleByte;
        }
    }
    return kDoubleByte;
}

// Big5 trail bytes skip 0x7F to 0xA0, so the row continues here. These pairs start at an odd code
// and have no vertical forms between them.
int32_t Big5A1HighClass(char16_t c) {
    const int low = c & 0xFF;
    if (low >= 0xA1 && low <= 0xAC) return (low & 1) ? kOpening : kClosing;
    return kDoubleByte;
}

// Turns a table entry into a plain class. For 0x8143 the entry is kClosing with the mark: the
// answer is kClosing normally and kDoubleByte when ordinary is set. Unmarked entries ignore the
// flag.
int32_t Resolve(int32_t cls, bool ordinary) {
    if (cls & kMarked)
        return ordinary ? kDoubleByte : (cls & 0xFF);
    return cls;
}

// Tab, line ends and the four spaces: the same in every edition; 0 for
// other characters.
int32_t ControlOrSpaceClass(char16_t c) {
    // Callers read 0 as "not found", so none of the classes answered here may be 0. A line feed
    // (10) is not listed and ends as kSingleByte in both classifiers.
    switch (c) {
        case 9: return kTab;
        case 11:
        case 13:
        case 0x2028: return kLineEnd;
        case 32:
        case 0x2002:
        case 0x2003:
        case 0x2009: return kSpace;
        default: return 0;
    }
}

int32_t ClassOutsideJapanese(char16_t c) {
    if (c < 0x8000) {
        if (const int32_t cls = ControlOrSpaceClass(c))
            return cls;
        // ASCII punctuation gets classes of its own only here; ClassInJapanese answers kSingleByte
        // for the same characters.
        switch (c) {
            case u'!':
            case u'?': return kExclamation;
            case u'%': return kUnit;
            case u'(':
            case u'[':
            case u'\\':
            case u'{': return kOpening;
            case u')':
            case u',':
            case u']':
            case u'}': return kClosing;
            case u'.':
            case u':':
            case u';': return kMiddleDot;
            default: return kSingleByte;
        }
    }
    if (c == 0xF005)
        return kBreakMark;
    // Only the punctuation rows of the three character sets are examined. Everything else from
    // 0x8000 up, and every such code under another character set, is kDoubleByte.
    switch (GetSystemCharset()) {
        case kCharsetHangul:
            if (In(c, 0xA1A0, 0xA1CF)) return HangulA1Class(c);
            if (In(c, 0xA3A0, 0xA3FF)) return HangulA3Class(c);
            break;
        case kCharsetGb2312:
            if (In(c, 0xA1A0, 0xA1CF)) return Gb2312A1Class(c);
            if (In(c, 0xA3A0, 0xA3FF)) return Gb2312A3Class(c);
            break;
        case kCharsetBig5:
            if (In(c, 0xA140, 0xA17F)) return Big5A1Class(c);
            if (In(c, 0xA1A0, 0xA1AF)) return Big5A1HighClass(c);
            break;
        default: break;
    }
    return kDoubleByte;
}

// Writes *flags only for characters that have some, so the caller must set it to 0 beforehand;
// flags must not be null.
int32_t ClassInJapanese(char16_t c, bool ordinary, uint16_t* flags) {
    if (c < 0x8000) {
        const int32_t cls = ControlOrSpaceClass(c);
        return cls ? cls : kSingleByte;
    }
    if (c == 0xF005)
        return kBreakMark;
    if (In(c, 0x80A1, 0x80DF)) {
        *flags = c == 0x80B0 ? 0x201F : (c == 0x80DE || c == 0x80DF) ? 0x0030 : 0x0010;
        return HalfWidthKatakanaClass(c);
    }
    if (In(c, 0x8140, 0x8197)) {
        *flags = ShiftJisPunctuationFlags(c);
        return Resolve(ShiftJisPunctuationClass(c), ordinary);
    }
    // All kana are settled in this block: the small letters get kSmall and a flag word, the others
    // leave as kDoubleByte without reaching the tests below.
    if (In(c, 0x829F, 0x82EC) || In(c, 0x8340, 0x8396)) {
        if (IsSmallHiragana(c) || IsSmallKatakana(c)) {
            *flags = 0x200B;
            return kSmall;
        }
        return kDoubleByte;
    }
    if (c > 0x8396) {
        if (In(c, 0x879F, 0x87B5) || In(c, 0x87BD, 0x87C1)) {
            *flags = 0x100B;
            return kUnit;
        }
        if (In(c, 0x869B, 0x869E) || In(c, 0x8740, 0x8758) || In(c, 0x87E5, 0x87E8) || In(c, 0x87FA, 0x87FC))
            return kSign;
    }
    return kDoubleByte;
}

// Spacing codes between a left class (row) and a right class (column),
// both 0x20 .. 0x2E.
constexpr uint8_t kSpacingCodes[15][15] = {
    {0, 3, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 3, 3},
    {3, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 0, 1, 1, 3, 0, 1, 1, 1, 0, 1, 1, 1},
    {3, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 3, 3, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3, 3, 3},
    {1, 1, 1, 0, 1, 1, 2, 0, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Spacing amounts (1/4096 em) by spacing code.
constexpr int32_t kSpacingAmounts[4] = {0, 2048, 1351, 1024};

// The kind of a pair on the same grid: 1 or 2 where listed, else 0.
int SpacingKind(int left, int right) {
    // Kind 1 holds in both orders. The kind 2 pairs below hold only as listed: 0x21 before 0x22 is
    // of kind 2, 0x22 before 0x21 is not.
    if ((left == 0x20 && right == 0x21) || (left == 0x21 && right == 0x20))
        return 1;
    const bool two = (left == 0x21 && right == 0x22) || (left == 0x23 && right == 0x21) ||
                     (left == 0x23 && right == 0x24) || (left == 0x24 && right == 0x22) ||
                     (left == 0x27 && right == 0x21) || (left == 0x27 && right == 0x24);
    return two ? 2 : 0;
}

// Bracket adjustments (1/4096 em) for classes 0x22 .. 0x27.
constexpr int32_t kBracketBefore[6] = {2048, 0, 0, 0, 1024, 0};
// For each class the entries of the two tables add up to 2048, half an em, or to 0. Class 0x26
// splits it into 1024 on either side.
constexpr int32_t kBracketAfter[6] = {0, 2048, 0, 0, 1024, 2048};

// Class-pair values of the line breaker, classes 0x20 .. 0x2F.
constexpr uint8_t kClassPairs[16][16] = {
    {1, 5, 4, 5, 5, 5, 2, 5, 5, 5, 5, 5, 0, 5, 5, 5},
    {5, 6, 4, 0, 6, 0, 2, 0, 0, 6, 6, 6, 0, 0, 0, 6},
    {5, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {4, 4, 4, 0, 4, 4, 2, 0, 4, 4, 4, 0, 4, 4, 4, 4},
    {5, 6, 4, 0, 6, 0, 2, 0, 0, 6, 6, 6, 0, 0, 0, 6},
    {5, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {5, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {5, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {5, 6, 4, 0, 6, 0, 2, 0, 0, 6, 6, 6, 0, 0, 0, 6},
    {5, 6, 4, 0, 6, 0, 2, 0, 0, 6, 6, 6, 0, 0, 0, 6},
    {5, 6, 0, 0, 6, 0, 2, 0, 0, 6, 6, 6, 0, 0, 0, 6},
    {0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {5, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {5, 0, 4, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {5, 6, 4, 0, 6, 0, 2, 0, 0, 6, 6, 6, 0, 0, 0, 6},
};

// The class a character counts as for spacing.
int32_t SpacingClass(char16_t c) {
    uint16_t flags = 0;
    // The ordinary flag is off, so quotation marks and the other marked characters are spaced as
    // punctuation.
    int32_t cls = GetCharClass(c, false, &flags) & 0xFF;
    // Half-width characters are spaced like single-byte text, whatever class their shape gave
    // them.
    if (flags & kCharFlagHalfWidth)
        cls = kSingleByte;
    return cls;
}

}  // namespace

// A non-null flagWord is overwritten on each call, with 0 when the character has no flags. Outside
// the Japanese edition, ordinary has no effect.
int32_t GetCharClass(char16_t ch, bool ordinary, uint16_t* flagWord) {
    uint16_t flags = 0;
    const int32_t cls = IsJapaneseEdition() ? ClassInJapanese(ch, ordinary, &flags) : ClassOutsideJapanese(ch);
    if (flagWord)
        *flagWord = flags;
    return cls;
}

// The order matters: 0x20 before 0x22 gives 4, 0x22 before 0x20 gives 5. A break mark on either
// side is looked up as kSingleByte.
int32_t ClassPairValue(int32_t leftClass, int32_t rightClass) {
    if (leftClass == kBreakMark)
        leftClass = kSingleByte;
    if (rightClass == kBreakMark)
        rightClass = kSingleByte;
    // Keeps both indexes inside the 16 by 16 table. The 0 answered here also occurs as a table
    // value, so a caller cannot tell the two apart.
    if (leftClass < 0x20 || rightClass < 0x20 || leftClass > 0x2F || rightClass > 0x2F)
        return 0;
    return kClassPairs[leftClass - 0x20][rightClass - 0x20];
}

void BracketAdjust(char16_t ch, int32_t cls, int32_t* before, int32_t* after) {
    int32_t b = 0;
    int32_t a = 0;
    // The test on ch keeps characters below 256 unadjusted even if the caller passes a class in
    // the range. Both outputs are still written, as 0; a null pointer skips that side.
    if (IsJapaneseEdition() && ch >= 256 && cls >= 0x22 && cls <= 0x27) {
        b = kBracketBefore[cls - 0x22];
        a = kBracketAfter[cls - 0x22];
    }
    if (before)
        *before = b;
    if (after)
        *after = a;
}

// Answers the space to add between two characters in 1/65536 em, negative to move them closer.
// Classes 0x23 then 0x22 with apply set: the table gives 2048, the bracket adjustments take off
// 2048 twice, leaving -2048, and times 16 that is -32768, half an em less.
int32_t CharSpacing(char16_t left, char16_t right, const DbcsSpacing& settings) {
    if (!IsJapaneseEdition())
        return 0;
    int32_t leftClass = SpacingClass(left);
    int32_t rightClass = SpacingClass(right);
    if (leftClass == kBreakMark || rightClass == kBreakMark)
        return 0;
    // A class below 0x20 (line end, tab) has no row or column in the tables.
    if (leftClass < 0x20 || rightClass < 0x20)
        return 0;
    // The prolonged sound mark has no spacing of its own: it is replaced before the range check
    // and the lookup, and so spaced like any other double-byte character.
    if (leftClass == kProlonged)
        leftClass = kDoubleByte;
    if (rightClass == kProlonged)
        rightClass = kDoubleByte;
    // The spacing table ends at 0x2E, one class earlier than the table of ClassPairValue.
    if (leftClass > 0x2E || rightClass > 0x2E)
        return 0;
    const int code = kSpacingCodes[leftClass - 0x20][rightClass - 0x20];
    const int kind = SpacingKind(leftClass, rightClass);
    int32_t amount = 0;
    // A custom amount takes precedence over the table and counts even when apply is off. The
    // settings are in 1/65536 em; dividing by 16 and multiplying back at the end drops the
    // remainder, so 1000 becomes 62 and comes out as 992.
    if (kind == 2 && settings.modeA == 1)
        amount = settings.customA / 16;
    else if (kind == 1 && settings.modeB == 1)
        amount = settings.customB / 16;
    else if (settings.apply)
        amount = kSpacingAmounts[code];
    // With apply set, custom amounts are reduced too. Only the sides that face each other count:
    // what follows the left character and what precedes the right one.
    if (settings.apply) {
        int32_t leftAfter = 0;
        int32_t rightBefore = 0;
        BracketAdjust(left, leftClass, nullptr, &leftAfter);
        BracketAdjust(right, rightClass, &rightBefore, nullptr);
        amount -= leftAfter + rightBefore;
    }
    // Converts from 1/4096 em, the unit of the tables, to 1/65536 em.
    return amount * 16;
}

}  // namespace iw
