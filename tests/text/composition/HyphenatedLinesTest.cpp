// Narrow lines of hyphenated words on the fixed-metric face (every character
// 0.5 em, so widths are exact) with the shipped English dictionary: a word
// too long for the line breaks at the last hyphenation point that fits and
// shows the hyphen; it is cut without one only where no point fits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "fonts/FontTestSupport.h"
#include "fonts/KVXFont.h"
#include "Core/Object/MName.h"
#include "platform/qt/testing.h"
#include "text/HyphenationService.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"

namespace iw::hyphenated_lines_test {
namespace {

// Fits short texts line by line at widths of 3 to 9 characters and checks each break inside a word
// against the points an independent hyphenator, pyphen, gives for it. Fitting may insert soft
// hyphens (character 173) into the paragraph, so positions are turned into letter counts before
// they are compared. A second test repeats the fitting with hyphenation off and expects the text
// unchanged. The fixture has to load the font and the dictionary before a paragraph is fitted.
constexpr const char* kFixedFamily = "Inkwright Fixed Metric";

Fixed F(double v) { return DoubleToFixed(v); }

class HyphenatedLines : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        AddFixedMetricFamily(kFixedFamily);
        InstallHyphenationService();
        RegisterPrefs();
        // Without the variable the dictionary path is taken relative to the working directory, so
        // the tests then have to run from the source root.
        const char* source = std::getenv("IW_SOURCE_DIR");
        InitHyphenation(std::string(source ? source : ".") + "/resources/lang/English", {});
        container_ = OPtr<VDict>(NewTagSet());
        // A scale of one keeps 10-point characters exactly 5 points wide, which the widths passed
        // to FitLine count on.
        PutTagFixed(container_.get(), tag::kTextScale, kFixedOne);
    }
    void TearDown() override {
        container_.reset();
        Runtime::Get().Reset();
    }

    // Offsets refer to the paragraph as it stands after fitting, so count includes a soft hyphen
    // that ends the line.
    struct Line {
        int32_t start = 0, count = 0;
        char16_t breakChar = 0;
    };
    // Fits `text` line by line at `chars` characters of 5 points (10-point
    // type); the paragraph's characters afterwards in *after.
    std::vector<Line> Lines(const std::u16string& text, int chars, bool hyphenate, std::u16string* after) {
        OPtr<VDict> t(NewTagSet());
        OPtr<KVXFont> f(NewKVXFont(MNameIntern(kFixedFamily), 0, F(10)));
        PutTagObject(t.get(), tag::kFont, f.get());
        // The flag goes into the text's tags and again into the record handed to FitLine, so the
        // two agree.
        PutTagInt(t.get(), tag::kHyphenate, hyphenate ? 1 : 0);
        OPtr<Paragraph> p(NewParagraphFromChars(t.get(), text.data(), static_cast<int32_t>(text.size())));
        ParagraphRecord r;
        r.paragraph = p.get();
        r.hyphenate = hyphenate;
        std::vector<Line> lines;
        int32_t offset = 0;
        // Length is read again on each pass because an inserted soft hyphen makes the paragraph
        // longer. The limit of 60 lines ends the loop even if fitting never reaches the end.
        while (offset < p->Length() && lines.size() < 60) {
            Line line;
            line.start = offset;
            Fixed a = 0, d = 0;
            line.count = p->FitLine(offset, F(5.0 * chars), container_.get(), &line.breakChar, &a, &d, true, true, r);
            // A line that takes nothing would leave offset where it is, so fitting stops here.
            if (line.count <= 0)
                break;
            lines.push_back(line);
            offset += line.count;
        }
        *after = p->Chars();
        return lines;
    }

    OPtr<VDict> container_;
};

// Where pyphen (en_US, the same TeX patterns) lets each word break: the
// number of letters before each point.
std::map<std::string, std::vector<int>> PyphenPoints(const std::vector<std::string>& words) {
    // Each word becomes a bare argument of a shell command, so words must be plain letters. The
    // script prints one line per word: the word, then its break positions.
    std::string command = "/usr/bin/python3 -c \"import sys, pyphen\n"
                          "d = pyphen.Pyphen(lang='en_US')\n"
                          "for w in sys.argv[1:]: print(w, *d.positions(w))\"";
    for (const std::string& w : words)
        command += " " + w;
    std::map<std::string, std::vector<int>> points;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return points;
    char text[512];
    while (std::fgets(text, sizeof text, pipe)) {
        std::istringstream in(text);
        std::string word;
        in >> word;
        // Creates the entry even when no positions follow, so the map's size tells whether pyphen
        // answered for every word, and an empty list tells that a word has no points.
        std::vector<int>& list = points[word];
        for (int p = 0; in >> p;)
            list.push_back(p);
    }
    ::pclose(pipe);
    return points;
}

// Maps an offset in the fitted text back to a letter count of the word. With wordStart 3 and a
// soft hyphen at index 8, ends 8 and 9 both give 5. An end at or before wordStart gives 0, and
// characters after the word are counted too, so the result can exceed its length.
int LettersBefore(const std::u16string& text, int32_t end, int32_t wordStart) {
    int letters = 0;
    for (int32_t i = wordStart; i < end && i < static_cast<int32_t>(text.size()); ++i)
        if (text[static_cast<size_t>(i)] != 173)
            ++letters;
    return letters;
}

TEST_F(HyphenatedLines, LongWordsBreakAtTheirOwnPointsAndShowTheHyphen) {
    const std::vector<std::string> words = {"demonstrates",   "hyphenation",    "responsibilities", "extraordinary",
                                            "international",  "illustration",   "typography",       "characteristic",
                                            "representation", "justification",  "composition",      "measurement"};
    const auto pyphen = PyphenPoints(words);
    // Also stops the test when Python or pyphen cannot run, since the map then comes back empty
    // and at() below would throw.
    ASSERT_EQ(pyphen.size(), words.size()) << "python3-pyphen is needed";
    for (const std::string& word : words) {
        const std::vector<int>& points = pyphen.at(word);
        ASSERT_FALSE(points.empty()) << word;
        // The prefix moves the word away from the paragraph's start, which checks that points are
        // counted from the word and not from the text.
        for (const char* before : {"", "an "}) {
            const std::string textA = std::string(before) + word + " it";
            const std::u16string text(textA.begin(), textA.end());
            const int32_t wordStart = static_cast<int32_t>(std::string(before).size());
            // The shortest word has ten letters, so at each of these widths every word is too long
            // for one line.
            for (int chars = 3; chars <= 9; ++chars) {
                SCOPED_TRACE(textA + " at " + std::to_string(chars) + " characters");
                std::u16string after;
                const std::vector<Line> lines = Lines(text, chars, true, &after);
                ASSERT_FALSE(lines.empty());
                // Every soft hyphen fitting inserted sits at a point of the word.
                for (size_t i = 0; i < after.size(); ++i)
                    if (after[i] == 173) {
                        // The end is exclusive, so this counts the letters in front of the soft
                        // hyphen.
                        const int at = LettersBefore(after, static_cast<int32_t>(i), wordStart);
                        EXPECT_NE(std::find(points.begin(), points.end(), at), points.end()) << "soft hyphen at " << at;
                    }
                for (const Line& line : lines) {
                    const int32_t end = line.start + line.count;
                    const int from = LettersBefore(after, line.start, wordStart);
                    const int to = LettersBefore(after, end, wordStart);
                    // Only ends strictly within the word are judged; a line that ends before it,
                    // at its last letter or later is skipped.
                    const bool insideWord = end > wordStart && to > 0 && to < static_cast<int>(word.size()) &&
                                            after[static_cast<size_t>(end - 1)] != 32;
                    if (!insideWord)
                        continue;
                    if (line.breakChar == 173) {
                        // A hyphenated line ends at a point and shows the hyphen.
                        EXPECT_EQ(after[static_cast<size_t>(end - 1)], 173);
                        EXPECT_NE(std::find(points.begin(), points.end(), to), points.end()) << "break at " << to;
                        continue;
                    }
                    // A cut: no point of the word's rest fits with its hyphen
                    // (two letters of the rest at least before it).
                    EXPECT_EQ(line.breakChar, fit::kCutInWord) << "line from letter " << from;
                    // A point needs its letters and one place for the hyphen. From letter 0 at 6
                    // characters, a point after 5 letters fits (5 + 1 = 6), so a cut there fails
                    // the test, while a point after 6 needs 7 and excuses it.
                    for (int p : points)
                        EXPECT_FALSE(p >= from + 2 && (p - from) + 1 <= chars)
                            << "cut at " << to << " though the point after letter " << p << " fits";
                }
            }
        }
    }
}

// The dictionary is loaded here as well, so the flag alone has to keep soft hyphens out of both
// the text and the break characters.
TEST_F(HyphenatedLines, WithHyphenationOffNothingIsInserted) {
    for (int chars = 3; chars <= 9; ++chars) {
        std::u16string after;
        const std::vector<Line> lines = Lines(u"an extraordinary demonstration", chars, false, &after);
        EXPECT_EQ(after, u"an extraordinary demonstration") << chars;
        for (const Line& line : lines)
            EXPECT_NE(line.breakChar, 173) << chars;
    }
}

}  // namespace
}  // namespace iw::hyphenated_lines_test
