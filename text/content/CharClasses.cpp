/*
 * Sorts 16-bit characters into classes by fixed code ranges and converts case through one Latin
 * table built at compile time. The class tests build on one another: IsWordChar and IsLetterChar
 * work by ruling out what the space, punctuation and digit tests recognise, so a change to one of
 * those also moves word bounds. Several tests ask IsRightToLeftEdition during the call, so their
 * answer depends on the edition. The case conversions return a character without a partner
 * unchanged.
 */
#include "text/content/CharClasses.h"

#include <array>

#include "Core/Object/CharSet.h"

namespace iw {

namespace {

// The order of the pairs counts, because lookups stop at the first match: 452 is added before 453,
// so ToUpperLatin(454) gives 452. A pair too many would write past the array, which constant
// evaluation rejects at compile time.
constexpr std::array<CasePair, kLatinCasePairs + 1> BuildCaseTable() {
    std::array<CasePair, kLatinCasePairs + 1> t{};
    int n = 0;
    auto add = [&](int upper, int lower) {
        t[static_cast<size_t>(n++)] = CasePair{static_cast<char16_t>(upper), static_cast<char16_t>(lower)};
    };
    for (int c = 192; c <= 214; ++c)
        add(c, c + 32);
    // 215 is left out above because adding 32 would pair the multiplication sign with the division
    // sign, 247. The range stops at 222 because 223 would claim 255, the partner of 376.
    for (int c = 216; c <= 222; ++c)
        add(c, c + 32);
    for (int c = 256; c <= 310; c += 2)
        add(c, c + 1);
    // Capitals have odd codes in this stretch (313 with 314) and even ones before and after it,
    // hence the separate loops.
    for (int c = 313; c <= 327; c += 2)
        add(c, c + 1);
    for (int c = 330; c <= 374; c += 2)
        add(c, c + 1);
    add(376, 255);
    // Three pairs follow Unicode rather than neighbouring code points:
    // reversed E with its turned e, N with left hook with its small form,
    // U with horn with its small form (pairing 398 with 399, 413 with 414
    // and 431 with 433 would turn letters into other letters).
    for (const auto& p : {std::array<int, 2>{377, 378}, {379, 380}, {381, 382}, {386, 387}, {388, 389}, {391, 392},
                          {395, 396}, {398, 477}, {408, 409}, {413, 626}, {416, 417}, {418, 419}, {423, 424},
                          {431, 432}, {435, 436}, {437, 438}, {440, 441}, {444, 445}, {452, 454}, {453, 454},
                          {455, 457}, {456, 457}, {458, 460}, {459, 460}})
        add(p[0], p[1]);
    for (int c = 461; c <= 475; c += 2)
        add(c, c + 1);
    for (int c = 478; c <= 494; c += 2)
        add(c, c + 1);
    for (const auto& p : {std::array<int, 2>{497, 499}, {498, 499}, {500, 501}, {506, 507}, {508, 509}, {510, 511}})
        add(p[0], p[1]);
    add(0, 0);
    return t;
}

constexpr std::array<CasePair, kLatinCasePairs + 1> kCaseTable = BuildCaseTable();
static_assert(kCaseTable[kLatinCasePairs].upper == 0 && kCaseTable[kLatinCasePairs - 1].upper == 510,
              "the case table holds 137 pairs and its end");

bool In(char16_t c, int lo, int hi) { return c >= lo && c <= hi; }

}  // namespace

bool IsSpaceChar(char16_t c) {
    switch (c) {
    case 9: case 11: case 13: case 32: case 0x2002: case 0x2003: case 0x2009: case 0x2028:
        return true;
    default:
        return c == 0xF1A0 && IsRightToLeftEdition();
    }
}

bool IsWordBreakChar(char16_t c) {
    switch (c) {
    case 9: case 11: case 13: case 31: case 32: case 46:
        return true;
    // Where the soft hyphen is no word break, IsPunctuation still covers it (161 to 191), so
    // IsWordChar rejects it in both editions.
    case 173:
        return !IsRightToLeftEdition();
    default:
        return c == 0xF1A0 && IsRightToLeftEdition();
    }
}

bool IsLineBreakChar(char16_t c) {
    switch (c) {
    case 9: case 11: case 13: case 31: case 32: case 45: case 0x2002: case 0x2003: case 0x2009: case 0x2014:
    case 0x2028:
        return true;
    default:
        return c == 0xF1A0 && IsRightToLeftEdition();
    }
}

bool IsPunctuation(char16_t c) {
    // The gaps between the ranges matter: 64, 95, 96 and 126 are not punctuation, so IsWordChar
    // accepts them.
    if (In(c, 33, 47) || In(c, 58, 63) || In(c, 91, 94) || In(c, 123, 125) || In(c, 161, 191))
        return true;
    return IsRightToLeftEdition() && (In(c, 0xF1A1, 0xF1AF) || In(c, 0xF1BA, 0xF1BF) || In(c, 0xF1FB, 0xF1FE));
}

bool IsDigitChar(char16_t c) { return In(c, 48, 57); }

bool IsWordChar(char16_t c) {
    if (In(c, 65, 90) || In(c, 97, 122))
        return true;
    if (IsDigitChar(c))
        return false;
    if (!In(c, 33, 127) && IsSpaceChar(c))
        return false;
    return !IsWordBreakChar(c) && !IsPunctuation(c);
}

bool IsUpperCaseChar(char16_t c) {
    if (In(c, 65, 90) || In(c, 192, 223) || In(c, 256, 383))
        return true;
    switch (c) {
    case 385: case 386: case 388: case 390: case 391: case 393: case 394: case 395: case 398: case 399: case 400:
    case 401: case 403: case 404: case 406: case 407: case 408: case 412: case 413: case 415: case 416: case 418:
    case 420: case 423: case 425: case 428: case 430: case 431: case 433: case 434: case 435: case 436: case 437:
    case 439: case 440: case 444: case 452: case 453: case 455: case 456: case 458: case 459: case 461: case 463:
    case 465: case 467: case 469: case 471: case 473: case 475: case 478: case 480: case 482: case 484: case 486:
    case 488: case 490: case 492: case 494:
        return true;
    default:
        return false;
    }
}

bool IsLetterChar(char16_t c) {
    if (In(c, 65, 90) || In(c, 97, 122))
        return true;
    if (c < 0xC0 || c == 0xD7 || c == 0xF7 || In(c, 0x2000, 0x206F))
        return false;
    // The space and punctuation tests can match here only in the right-to-left edition, on its
    // 0xF1xx codes; their other codes are below 0xC0 or in the block rejected above.
    return !IsSpaceChar(c) && !IsPunctuation(c) && !IsDigitChar(c) && c != 0xF002 && c != 0xF005;
}

const CasePair* LatinCaseTable() { return kCaseTable.data(); }

char16_t ToLowerLatin(char16_t c) {
    for (const CasePair& p : kCaseTable)
        if (p.upper == c && c != 0)
            return p.lower;
    return c;
}

char16_t ToUpperLatin(char16_t c) {
    for (const CasePair& p : kCaseTable)
        if (p.lower == c && c != 0)
            return p.upper;
    return c;
}

bool IsUpperLatin(char16_t c) {
    // The loop also visits the end pair, so without the test for 0 the null character would count
    // as a capital. ASCII is not in the table: 65 answers false here but true in IsUpperCaseChar.
    for (const CasePair& p : kCaseTable)
        if (p.upper == c && c != 0)
            return true;
    return false;
}

char16_t ToUpperChar(char16_t c) {
    if (In(c, 97, 122))
        return static_cast<char16_t>(c - 32);
    return ToUpperLatin(c);
}

char16_t ToLowerChar(char16_t c) {
    if (In(c, 65, 90))
        return static_cast<char16_t>(c + 32);
    return ToLowerLatin(c);
}

}  // namespace iw
