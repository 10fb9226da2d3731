// Find-and-replace matching: the rules' own cases, then 1,000 seeded texts
// and patterns against a Python reference written from the rules alone
// (search_reference.py).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ExternalTool.h"
#include "tests/support/SplitMix.h"
#include "tests/support/TestPaths.h"
#include "text/content/TextSearch.h"

namespace iw {
namespace {

// Every match of Find and then Find Next after Find Next: the search goes
// on one character after a match's start, or past the match with whole
// words.
std::string AllMatches(std::string_view find, std::u16string_view text, bool matchCase, bool wholeWords) {
    // The pattern is encoded once and reused for every search. Encoder and search get the same
    // matchCase, so both treat case alike.
    const std::u16string pattern = EncodeFindPattern(find, matchCase);
    std::string out;
    size_t position = 0;
    // Position may equal the text size, which searches an empty rest, but must not pass it: substr
    // throws beyond the end.
    while (position <= text.size()) {
        int32_t start = 0, length = 0;
        if (!FindInText(pattern, text.substr(position), matchCase, wholeWords, &start, &length))
            break;
        // The search sees only the rest of the text, so its start is relative to position and must
        // be shifted back. It also knows nothing of the characters before position.
        const size_t at = position + size_t(start);
        out += (out.empty() ? "" : " ") + std::to_string(at) + ":" + std::to_string(length);
        // Stepping by one lets matches overlap: "aa" in "aaaa" is found at 0, 1 and 2, and at 3
        // only one letter is left. With whole words the loop advances only because a match has at
        // least one character.
        position = at + (wholeWords ? size_t(length) : 1);
    }
    return out;
}

TEST(TextSearch, CodesCaseAndWholeWords) {
    // Matches are listed as start:length, separated by spaces and counted in UTF-16 units; an
    // empty string means no match.
    struct Case {
        const char* find;
        std::u16string text;
        bool matchCase, wholeWords;
        const char* matches;
    };
    // Codes keep their case even when matchCase is off: "^N" finds U+2002 and "^n" finds U+2028.
    // "^*" takes the letter in "1a." but not the digit or the period, while "^@" takes the period
    // in "x.z" too. A caret at the end of the pattern stands for itself. The find text is single
    // bytes, so \xc9 there has to meet U+00C9 in the text.
    const Case cases[] = {
        {"aa", u"aaaa", false, false, "0:2 1:2 2:2"},
        {"aa", u"aaaa", false, true, ""},
        {"cat", u"concat cat", false, true, "7:3"},
        {"cat", u"concat cat", false, false, "3:3 7:3"},
        {"^w", u"a b", false, false, ""},
        {"^w", u"a  b", false, false, "1:2"},  // the second space alone is one space before a word
        {"^w", u"a\tb", false, false, "1:1"},
        {"^w", u"a \t b", false, false, "1:3 2:2"},
        {"^p", u"one\rtwo\r", false, false, "3:1 7:1"},
        {"^^", u"a^b^", false, false, "1:1 3:1"},
        {"b^", u"ab^", false, false, "1:2"},
        {"ABC", u"xabcABC", false, false, "1:3 4:3"},
        {"ABC", u"xabcABC", true, false, "4:3"},
        {"^N", u"a\u2002n", false, false, "1:1"},
        {"^n", u"a\u2028N\u2002", false, false, "1:1"},
        {"^#^#", u"a12b345", false, false, "1:2 4:2 5:2"},
        {"^*", u"1a.", false, false, "1:1"},
        {"x^@z", u"xyz x.z", false, false, "0:3 4:3"},
        {"^t^d^S^M^T^-", u"\t\v\u00a0\u2003\u2009\x1f", false, false, "0:6"},
        {"\xc9t\xe9", u"\u00e9t\u00c9 \u00c9T\u00c9", false, false, "0:3 4:3"},
        {"", u"abc", false, false, ""},
        {"abc", u"", false, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllMatches(c.find, c.text, c.matchCase, c.wholeWords), c.matches) << c.find;
}

TEST(TextSearch, ReplacementCodesAndTheReportedText) {
    EXPECT_EQ(EncodeReplacement("a^tb^pc^dd"), u"a\tb\rc\vd");
    EXPECT_EQ(EncodeReplacement("^n^S^M^N^T^-"), u"\u2028\u00a0\u2003\u2002\u2009\x1f");
    // Search-only codes have no meaning in a replacement: the caret is dropped and the character
    // kept, so "^w" gives "w", while "^^" gives one caret.
    EXPECT_EQ(EncodeReplacement("^w^@^*^#^^^x"), u"w@*#^x");
    // A lone caret at the end disappears here, unlike in a find pattern.
    EXPECT_EQ(EncodeReplacement("end^"), u"end");
    EXPECT_EQ(EncodeReplacement("^u^v"), u"uv");  // the dashes only in the double-byte editions
    // The limit is 20 characters. This text has exactly 20 and stays whole; the 21 letters below
    // are cut to 17 plus three dots, which is 20 again.
    EXPECT_EQ(ShortenedFindText("twenty characters..."), "twenty characters...");
    EXPECT_EQ(ShortenedFindText("abcdefghijklmnopqrstuvwxyz0123"), "abcdefghijklmnopq...");
    EXPECT_EQ(ShortenedFindText("abcdefghijklmnopqrstu"), "abcdefghijklmnopq...");
}

TEST(TextSearch, SeededCasesAgreeWithTheReference) {
    if (!test::ToolAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed";
    // The space is listed twice, so runs of spaces, which "^w" depends on, come up more often.
    const std::vector<char16_t> alphabet = {u'a', u'b', u'A', u'B', u'\u00e9', u'\u00c9', u'1', u'2', u' ', u' ',
                                            u'\t', u'\r', u'\v', u'\u2028', u'\u00a0', u'\u2002', u'\u2003',
                                            u'\u2009', u'.', u',', u'^', u'\x1f', u'\u4e00', u'\u00ad'};
    const std::vector<std::string> pieces = {"a", "b", "A", "B", "\xe9", "\xc9", "1", " ", ".", "^t", "^p", "^d",
                                             "^n", "^S", "^M", "^N", "^T", "^-", "^w", "^@", "^*", "^#", "^^", "^a",
                                             "^B"};
    // The fixed seed gives the same cases on every run, so a reported case number can be found
    // again.
    test::SplitMix random(13135);
    std::ostringstream input;
    struct Generated {
        std::string find;
        std::u16string text;
        bool matchCase, wholeWords;
    };
    std::vector<Generated> cases;
    for (int i = 0; i < 1000; ++i) {
        Generated g;
        g.matchCase = random.Int(0, 3) == 0;
        g.wholeWords = random.Int(0, 2) == 0;
        const int parts = static_cast<int>(random.Int(1, 4));
        for (int k = 0; k < parts; ++k)
            g.find += pieces[size_t(random.Int(0, int64_t(pieces.size()) - 1))];
        if (random.Int(0, 9) == 0)
            g.find += "^";  // a caret at the end
        const int length = static_cast<int>(random.Int(0, 60));
        for (int k = 0; k < length; ++k)
            g.text += alphabet[size_t(random.Int(0, int64_t(alphabet.size()) - 1))];
        char hex[8];
        std::string findHex, textHex;
        // The byte must be unsigned: a negative char would widen to eight hex digits and not fit
        // the buffer.
        for (unsigned char b : g.find) {
            std::snprintf(hex, sizeof hex, "%02x", b);
            findHex += hex;
        }
        for (char16_t c : g.text) {
            std::snprintf(hex, sizeof hex, "%x", unsigned(c));
            textHex += (textHex.empty() ? "" : ",") + std::string(hex);
        }
        // Hex keeps spaces, returns and separators in the data from breaking the line format; the
        // find bytes e9 5e 70 become "e95e70". An empty text is sent as "-" so that the fourth
        // field is still there. The find field cannot be empty, since at least one piece is added.
        input << (g.matchCase ? 1 : 0) << " " << (g.wholeWords ? 1 : 0) << " " << findHex << " "
              << (textHex.empty() ? "-" : textHex) << "\n";
        cases.push_back(std::move(g));
    }
    const auto out = test::RunTool("python3 '" + std::string(IW_SOURCE_DIR) + "/tests/text/content/search_reference.py" + "'",
                                   input.str());
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    std::string line;
    size_t index = 0;
    int withMatches = 0;
    // Answers are matched to cases by order alone, and a blank line is a real answer: no match.
    while (std::getline(lines, line) && index < cases.size()) {
        const Generated& g = cases[index];
        EXPECT_EQ(AllMatches(g.find, g.text, g.matchCase, g.wholeWords), line) << "case " << index << ": " << g.find;
        withMatches += line.empty() ? 0 : 1;
        ++index;
    }
    // Catches a reference that stopped early, which the loop would otherwise pass over.
    EXPECT_EQ(index, cases.size());
    // Agreement on empty answers proves little, so more than 150 cases must have a match.
    EXPECT_GT(withMatches, 150);
}

}  // namespace
}  // namespace iw
