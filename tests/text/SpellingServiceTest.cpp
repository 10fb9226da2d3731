// The spelling service on the installed Hunspell dictionaries: its
// questioned words and suggestions against the hunspell program on seeded
// texts, the sentence capital, doubled words, the possessive with 0x92, the
// session lists, the user dictionary's file and its editor's round trip,
// and the text lexicons' stored form.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppFolders.h"
#include "platform/base.h"
#include "platform/spell.h"
#include "support/ExternalTool.h"
#include "support/SplitMix.h"
#include "text/SpellingService.h"

namespace iw::spelling_service_test {
namespace {

namespace fs = std::filesystem;

// Runs the spelling service next to the hunspell command and expects the same answers, with fixed
// tables for behaviour that hunspell does not have. The fixture starts the service afresh on US
// English with a scratch user dictionary; word lists from the installed dictionaries become seeded
// texts, which go both to CheckSpelling and to the command. Text handed to the service is
// Windows-1252, while the command reads and writes UTF-8. CheckSpelling depends on a sentence
// state that outlives the call, so tests set that state before a check whose result depends on it.
// The stored form of text lexicons is tested without the fixture.
bool HaveDictionary(const char* name) {
    return fs::exists(std::string("/usr/share/hunspell/") + name + ".dic");
}

// googletest calls TearDown even when SetUp skips or fails, so the clean-up must also work with
// scratch_ not yet set.
class SpellingServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp and keeps the test body from running, so no test has to ask
        // for the command or the English dictionary again.
        if (!HaveDictionary("en_US") || !test::ToolAvailable("hunspell"))
            GTEST_SKIP() << "hunspell and hunspell-en-us are not installed";
        Runtime::Get().Reset();
        RegisterPrefs();
        // The process id keeps test programs running side by side out of each other's folder; the
        // removal that follows clears what an earlier process with the same id may have left.
        scratch_ = fs::temp_directory_path() / ("iw-spell-" + std::to_string(::getpid()));
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
        SetSpellingLexiconFolderForTesting(scratch_.string());
        // Set before any check, because a check creates the user dictionary's file when it is
        // missing; this keeps that file in the scratch folder.
        SetPrefByName("SpellUserDict", (scratch_ / "user.tlx").string());
        ASSERT_TRUE(InitSpelling());
        // Selecting the language that is already current answers false, so this also shows that
        // the reset forgot the previous test's choice.
        ASSERT_TRUE(SelectSpellingLanguage("US English"));
    }
    void TearDown() override {
        Runtime::Get().Reset();
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ec;
        fs::remove_all(scratch_, ec);
    }

    // Every problem of the text, walking as the panel does when it ignores
    // each: the words and results in order.
    std::vector<std::pair<std::string, int32_t>> Problems(const std::string& text) {
        std::vector<std::pair<std::string, int32_t>> found;
        size_t at = 0;
        while (at < text.size()) {
            int32_t position = 0, length = 0;
            // The reported position counts from the start of the piece handed in, so at has to be
            // added to find the word in the whole text.
            const int32_t result = CheckSpelling(std::string_view(text).substr(at), &position, &length);
            if (result <= 0)
                break;
            found.emplace_back(text.substr(at + size_t(position), size_t(length)), result);
            // Goes on right after the reported word: a problem at 8 with length 3 continues at 11.
            // The minimum of 1 keeps the walk moving, and the loop ending, should a length of 0 be
            // reported.
            at += size_t(position) + size_t(std::max(length, 1));
            // The rest begins in the middle of a sentence; without this its first word could be
            // judged as the start of one.
            SetSentenceState(kSentenceInside);
        }
        return found;
    }

    // A check inside a sentence (a finished walk leaves the state at the
    // start of one).
    static int32_t CheckInside(std::string_view text, int32_t* position, int32_t* length) {
        SetSentenceState(kSentenceInside);
        return CheckSpelling(text, position, length);
    }

    fs::path scratch_;
};

// Words of a Hunspell dictionary's word list (stems without their flags)
// made only of the given letters.
std::vector<std::string> DictionaryWords(const char* name, const std::string& letters, size_t most) {
    // A file that cannot be opened gives an empty list, which is why callers assert on the size
    // before drawing words from it.
    std::ifstream in(std::string("/usr/share/hunspell/") + name + ".dic");
    std::string line;
    std::getline(in, line);  // the count
    std::vector<std::string> words;
    // The bound is twenty times the argument: 2000 lets up to 40000 words through.
    while (std::getline(in, line) && words.size() < most * 20) {
        // Flags follow a slash. On a line without one, find gives npos and substr takes the whole
        // line.
        const std::string stem = line.substr(0, line.find('/'));
        // Both tests count bytes, not letters, so for a UTF-8 list the given letters must include
        // each byte of the accented ones.
        if (stem.size() >= 2 && stem.find_first_not_of(letters) == std::string::npos)
            words.push_back(stem);
    }
    return words;
}

// Seeded text of dictionary words, some with a letter changed, dropped,
// doubled or swapped, separated by blanks and punctuation.
// (A dash alone is a word to hunspell where the dictionary counts "-" a
// word character, as the German one does; the checker skips it.)
std::string SeededText(test::SplitMix& rng, const std::vector<std::string>& words, int32_t count,
                       bool dashes = true) {
    // The plain blank is listed three times to make it the commonest gap. The dash has to stay
    // last, because leaving it out is done by lowering the upper bound of the draw by one.
    static const char* const kGaps[] = {" ", " ", " ", ", ", "; ", " (", ") ", ": ", " - "};
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        // The bounds of Int are inclusive, and words must not be empty or the upper one would be
        // -1. Each draw moves the generator on, so adding or reordering draws changes the text of
        // every seed.
        std::string w = words[size_t(rng.Int(0, int64_t(words.size()) - 1))];
        if (rng.Int(0, 4) == 0 && w.size() > 3) {
            // Picks from the second letter to the last but one, so w[at + 1] exists for the swap
            // and the first letter stays as it was. A four-letter word gives 1 or 2.
            const size_t at = size_t(rng.Int(1, int64_t(w.size()) - 2));
            switch (rng.Int(0, 3)) {
                // The new letter may equal the old one, and any of these edits may produce another
                // real word. That does no harm, since the result is compared with hunspell's
                // answer and not with the number of edits.
                case 0: w[at] = char('a' + rng.Int(0, 25)); break;
                case 1: w.erase(at, 1); break;
                case 2: w.insert(at, 1, w[at]); break;
                default: std::swap(w[at], w[at + 1]); break;
            }
        }
        if (i)
            text += kGaps[rng.Int(0, int64_t(std::size(kGaps)) - (dashes ? 1 : 2))];
        text += w;
    }
    return text;
}

// With -l the command prints the words it does not know, one to a line, in text order and with
// repeats. They are converted back so that they compare byte for byte with the service's words. A
// run that fails also gives an empty list.
std::vector<std::string> HunspellList(const char* dictionary, const std::string& text1252) {
    const auto out = test::RunTool(std::string("hunspell -i UTF-8 -d ") + dictionary + " -l", plat::toUtf8(text1252));
    std::vector<std::string> words;
    if (!out)
        return words;
    std::istringstream lines(*out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            words.push_back(plat::fromUtf8(line));
    return words;
}

TEST_F(SpellingServiceTest, QuestionedWordsAreThoseOfHunspellOnSeededTexts) {
    // Without the capital and doubled-word checks the service questions
    // what hunspell lists, in the same order.
    SetPrefByName("SpellShowCaps", "No");
    SetPrefByName("SpellShowDupes", "No");
    // Lower-case letters only, which leaves out names, abbreviations and stems with apostrophes or
    // digits.
    const std::vector<std::string> english = DictionaryWords("en_US", "abcdefghijklmnopqrstuvwxyz", 2000);
    ASSERT_GT(english.size(), 1000u);
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        test::SplitMix rng(seed);
        const std::string text = SeededText(rng, english, 400);
        std::vector<std::string> ours;
        for (const auto& [word, result] : Problems(text))
            ours.push_back(word);
        // Comparing whole vectors covers order and repeats too: a word misspelt twice must be
        // reported twice.
        EXPECT_EQ(ours, HunspellList("en_US", text)) << "seed " << seed;
    }
}

TEST_F(SpellingServiceTest, GermanWordsWithUmlautsPassAsWindows1252) {
    if (!HaveDictionary("de_DE"))
        GTEST_SKIP() << "hunspell-de-de is not installed";
    SetPrefByName("SpellShowCaps", "No");
    SetPrefByName("SpellShowDupes", "No");
    ASSERT_TRUE(SelectSpellingLanguage("Deutsch"));
    // The German word list is UTF-8; its words in Windows-1252.
    std::vector<std::string> german;
    // The extra bytes are the UTF-8 lead byte and the second bytes of the lower-case umlauts and
    // the sharp s. Words with a capital, and so the nouns, drop out.
    for (const std::string& w : DictionaryWords("de_DE", "abcdefghijklmnopqrstuvwxyz\xC3\xA4\xB6\xBC\x9F", 1500)) {
        // Converted before the text is made: in Windows-1252 each letter is one byte, so
        // SeededText can drop or swap single bytes without splitting a letter.
        const std::string converted = plat::fromUtf8(w);
        if (!converted.empty())
            german.push_back(converted);
    }
    ASSERT_GT(german.size(), 500u);
    test::SplitMix rng(77);
    const std::string text = SeededText(rng, german, 300, false);
    std::vector<std::string> ours;
    for (const auto& [word, result] : Problems(text))
        ours.push_back(word);
    EXPECT_EQ(ours, HunspellList("de_DE", text));
}

// The suggestions hunspell -a gives for a word, in its order.
std::vector<std::string> HunspellSuggestions(const std::string& word) {
    // In the -a mode some characters at the start of a line are commands; the leading ^ makes
    // hunspell take the rest as text to check.
    const auto out = test::RunTool("hunspell -i UTF-8 -d en_US -a", "^" + word + "\n");
    std::vector<std::string> list;
    if (!out)
        return list;
    std::istringstream lines(*out);
    std::string line;
    while (std::getline(lines, line)) {
        // In this mode *, + and - open the line of an accepted word. The marker returned cannot be
        // mistaken for a suggestion list and lets the caller leave the word out.
        if (!line.empty() && std::strchr("*+-", line[0]))
            return {"(correct)"};
        // Passes over the banner and empty lines. A word without suggestions is reported with #
        // instead, so it ends as an empty list.
        if (line.rfind("& ", 0) != 0)
            continue;
        // The suggestions follow the first colon and blank, parted by a comma and a blank. From
        // "the, tea" the loop takes "the", finds the comma at 3, goes on at 5 and takes the
        // remainder when no comma is left. A suggestion of two words stays whole.
        std::string rest = line.substr(line.find(": ") + 2);
        size_t at = 0;
        while (at <= rest.size()) {
            size_t comma = rest.find(", ", at);
            list.push_back(rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos)
                break;
            at = comma + 2;
        }
    }
    return list;
}

TEST_F(SpellingServiceTest, SuggestionsAreThoseOfHunspellBestFirst) {
    // Hunspell answers with straight apostrophes here, so curly ones from the service would spoil
    // the comparison.
    SetPrefByName("DoSmartQuotes", "No");
    const std::vector<std::string> english = DictionaryWords("en_US", "abcdefghijklmnopqrstuvwxyz", 600);
    test::SplitMix rng(5);
    std::vector<std::string> words = {"recieve", "teh", "Teh", "adress", "seperate", "wierd"};
    // Adds ten words to the six fixed ones, each a dictionary word of five letters or more with
    // one inner letter dropped.
    while (words.size() < 16) {
        std::string w = english[size_t(rng.Int(0, int64_t(english.size()) - 1))];
        if (w.size() < 5)
            continue;
        w.erase(size_t(rng.Int(1, int64_t(w.size()) - 2)), 1);
        words.push_back(w);
    }
    for (const std::string& word : words) {
        std::vector<std::string> ours;
        // Starts as true so that the check for false proves the call wrote it.
        bool changeFlag = true;
        GetSpellingSuggestions(word, &ours, 1024, &changeFlag);
        std::vector<std::string> theirs = HunspellSuggestions(word);
        // Dropping a letter can leave a real word, for which there is nothing to compare.
        if (theirs == std::vector<std::string>{"(correct)"})
            continue;
        // Suggestions that swap two neighbouring letters lead.
        std::stable_partition(theirs.begin(), theirs.end(), [&](const std::string& s) {
            if (s.size() != word.size())
                return false;
            for (size_t i = 0; i + 1 < s.size(); ++i) {
                std::string t = word;
                std::swap(t[i], t[i + 1]);
                // Swapping i and e in "recieve" gives "receive", an exact match. For the first
                // pair the case of the first letter is ignored, so "hte", swapped to "the", also
                // puts "The" in front.
                if (t == s || (i == 0 && std::tolower(t[0]) == std::tolower(s[0]) && t.substr(1) == s.substr(1)))
                    return true;
            }
            return false;
        });
        // The cut comes after the reordering, so a swap that hunspell ranks below sixteenth still
        // counts among the first.
        if (theirs.size() > 16)
            theirs.resize(16);
        EXPECT_EQ(ours, theirs) << word;
        EXPECT_FALSE(changeFlag) << word;
    }
    std::vector<std::string> list;
    GetSpellingSuggestions("recieve", &list, 1024, nullptr);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0], "receive");
    GetSpellingSuggestions("Teh", &list, 1024, nullptr);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0], "The") << "hunspell itself puts Te first";
}

TEST_F(SpellingServiceTest, ProblemsOfTheSentenceAndTheOptions) {
    // A missing sentence capital is reported with length 1, the letter alone, but a word that
    // always needs its capital with its full length: "monday" gives 10 and 6. At a sentence start
    // the capital comes before the spelling, so "teh cat" is reported for its capital. In the
    // misspelt possessive the 5 bytes are the three letters, 0x92 and the s.
    const struct {
        const char* label;
        std::string text;
        int32_t result, position, length;
    } kCases[] = {
        {"a clean text", "The cat sat on the mat.", kSpellNoProblem, 0, 0},
        {"second sentence in lower case", "The cat sat. the end", kSpellMissingCapital, 13, 1},
        {"after a question mark", "Is it? yes it is", kSpellMissingCapital, 7, 1},
        {"a new paragraph in lower case", "The cat sat\rthe end", kSpellMissingCapital, 12, 1},
        {"the first word", "teh cat", kSpellMissingCapital, 0, 1},
        {"a questioned word", "The cat szt on the mat.", kSpellQuestioned, 8, 3},
        {"a doubled word", "The cat sat sat on the mat.", kSpellDoubledWord, 12, 3},
        {"a doubled word after a return is no double", "The cat sat\rSat on it.", kSpellNoProblem, 0, 0},
        {"a possessive with 0x92", "The dog\x92s bone.", kSpellNoProblem, 0, 0},
        {"a misspelt possessive with 0x92", "The dgo\x92s bone.", kSpellQuestioned, 4, 5},
        {"numbers are skipped", "The x1ray and R2D2 work.", kSpellNoProblem, 0, 0},
        {"addresses are skipped", "Write to qzx@exmple.com or see www.qzxx.org now.", kSpellNoProblem, 0, 0},
        {"capitals are skipped", "The QZXW team.", kSpellNoProblem, 0, 0},
        {"a word that needs its capital", "We met on monday.", kSpellMissingCapital, 10, 6},
    };
    for (const auto& c : kCases) {
        // Each row has to start a sentence of its own, whatever state the row before it left.
        SetSentenceState(kSentenceStart);
        // Starting at -1 shows that a text without problems sets both outputs to 0.
        int32_t position = -1, length = -1;
        const int32_t result = CheckSpelling(c.text, &position, &length);
        EXPECT_EQ(result, c.result) << c.label;
        EXPECT_EQ(position, c.position) << c.label;
        EXPECT_EQ(length, c.length) << c.label;
    }
    // The options off: numbers, addresses and capitals are checked.
    SetPrefByName("SpellNoNumbers", "No");
    SetPrefByName("SpellNoAddresses", "No");
    SetPrefByName("SpellNoUppercase", "No");
    // With addresses no longer skipped, the address is split at the @ and its first part, three
    // letters at 9, is questioned on its own.
    const struct {
        const char* label;
        std::string text;
        int32_t position, length;
    } kChecked[] = {{"a number word", "The x1ray.", 4, 5},
                    {"an address", "Write to qzx@exmple.com now.", 9, 3},
                    {"capitals", "The QZXW team.", 4, 4}};
    for (const auto& c : kChecked) {
        SetSentenceState(kSentenceStart);
        int32_t position = -1, length = -1;
        EXPECT_EQ(CheckSpelling(c.text, &position, &length), kSpellQuestioned) << c.label;
        EXPECT_EQ(position, c.position) << c.label;
        EXPECT_EQ(length, c.length) << c.label;
    }
}

TEST_F(SpellingServiceTest, TheSessionListsAndTheChangeFlag) {
    int32_t position = 0, length = 0;
    SetSentenceState(kSentenceInside);
    // Shows that the word is unknown to begin with; otherwise its acceptance after IgnoreAllWord
    // would prove nothing.
    ASSERT_EQ(CheckInside("a qzxword here", &position, &length), kSpellQuestioned);
    IgnoreAllWord("qzxword");
    EXPECT_EQ(CheckInside("a qzxword here", &position, &length), kSpellNoProblem);

    // A change-all word is questioned with the change flag set, and its
    // replacement leads the suggestions.
    ChangeAllWord("recieve", "receive");
    ASSERT_EQ(CheckInside("we recieve it", &position, &length), kSpellQuestioned);
    EXPECT_EQ(position, 3);
    std::vector<std::string> list;
    bool changeFlag = false;
    ASSERT_GT(GetSpellingSuggestions("recieve", &list, 1024, &changeFlag), 0);
    EXPECT_TRUE(changeFlag);
    EXPECT_EQ(list[0], "receive");
    // Another result clears it.
    CheckInside("fine words", &position, &length);
    // The same word is asked about again, yet the flag is now false: it follows the latest check
    // and not the word given here.
    GetSpellingSuggestions("recieve", &list, 1024, &changeFlag);
    EXPECT_FALSE(changeFlag);

    // Selecting the current language again keeps the lexicons (and the
    // lists); another language closes them.
    EXPECT_FALSE(SelectSpellingLanguage("US English"));
    EXPECT_EQ(CheckInside("a qzxword here", &position, &length), kSpellNoProblem);
    // The British dictionary may not be installed, in which case the language stays as it was and
    // this part is passed over.
    if (SelectSpellingLanguage("British")) {
        SelectSpellingLanguage("US English");
        // Coming back to the first language does not bring the ignored word back.
        EXPECT_EQ(CheckInside("a qzxword here", &position, &length), kSpellQuestioned);
    }
}

TEST_F(SpellingServiceTest, SmartQuotesInSuggestions) {
    std::vector<std::string> list;
    GetSpellingSuggestions("dont", &list, 1024, nullptr);
    // 0x92 is the curly apostrophe in Windows-1252. The fixture leaves DoSmartQuotes alone, so
    // this checks the default.
    const bool hasCurly = std::any_of(list.begin(), list.end(), [](const std::string& s) {
        return s.find('\x92') != std::string::npos;
    });
    const bool hasStraight = std::any_of(list.begin(), list.end(), [](const std::string& s) {
        return s.find('\'') != std::string::npos;
    });
    EXPECT_TRUE(hasCurly);
    EXPECT_FALSE(hasStraight);
    SetPrefByName("DoSmartQuotes", "No");
    // The preference takes effect at the next call, with no need to select the language again.
    GetSpellingSuggestions("dont", &list, 1024, nullptr);
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const std::string& s) { return s == "don't"; }));
}

TEST_F(SpellingServiceTest, GermanTwiceClosesTheLexiconsOnce) {
    if (!HaveDictionary("de_DE"))
        GTEST_SKIP() << "hunspell-de-de is not installed";
    ASSERT_TRUE(SelectSpellingLanguage("Deutsch"));
    int32_t position = 0, length = 0;
    SetSentenceState(kSentenceInside);
    ASSERT_EQ(CheckInside("ein qzxwort hier", &position, &length), kSpellQuestioned);
    IgnoreAllWord("qzxwort");
    // False means that nothing was switched; the next check shows the ignored word still accepted.
    EXPECT_FALSE(SelectSpellingLanguage("Deutsch"));
    EXPECT_EQ(CheckInside("ein qzxwort hier", &position, &length), kSpellNoProblem) << "the list survives";
    // The literal is split before the e because a hex escape takes every hex digit that follows
    // and would swallow it.
    EXPECT_EQ(CheckInside("ein Haus und Gr\xFC\xDF" "e", &position, &length), kSpellNoProblem);
    EXPECT_EQ(CurrentSpellingLanguage(), kSpellLangGerman);
}

TEST_F(SpellingServiceTest, TheUserDictionaryFileAndItsEditor) {
    // "::": userdic.tlx in the user folder, made by the first check.
    Runtime::Get().Reset();
    // The fixture has already set a path in the scratch folder, so the service is started again
    // from a reset with "::" in place.
    RegisterPrefs();
    SetSpellingLexiconFolderForTesting(scratch_.string());
    SetPrefByName("SpellUserDict", "::");
    ASSERT_TRUE(InitSpelling());
    const fs::path userFile = GetAppFolderPath(kAppFolderUser) / "userdic.tlx";
    // A file left by an earlier run would hide whether the first check creates one, and its words
    // would show up in the exact comparisons below.
    fs::remove(userFile);
    EXPECT_EQ(GetUserDictionaryPath(), userFile.string());
    ASSERT_TRUE(SelectSpellingLanguage("US English"));
    int32_t position = 0, length = 0;
    SetSentenceState(kSentenceInside);
    ASSERT_EQ(CheckInside("my qzxname", &position, &length), kSpellQuestioned);
    EXPECT_TRUE(fs::exists(userFile));
    AddToUserDictionary("Qzxname", {}, true);
    // The entry was added with a capital but is kept in lower case, as the editor's text shows,
    // and it covers both spellings.
    EXPECT_EQ(CheckInside("my Qzxname and qzxname", &position, &length), kSpellNoProblem);

    // The editor: a 90-character word is dropped on saving, the others
    // survive the round trip (written to the file at once).
    const std::string longWord(90, 'q');
    std::string shown, saved;
    // The callback runs inside EditUserDictionary and gets the number of the open lexicon, so the
    // text is loaded, saved and loaded again before the editor returns.
    SetUserDictionaryEditor([&](int32_t lex) {
        shown = LoadUserDictionaryText(lex);
        SaveUserDictionaryText(lex, shown + "alpha\tbeta  " + longWord + "\r\n" + std::string(80, 'z') + " gamma");
        saved = LoadUserDictionaryText(lex);
    });
    EditUserDictionary(userFile.string());
    EXPECT_EQ(shown, "qzxname\r\n");
    // Tabs, blanks and line ends all part words, and the text comes back with one word to a line.
    // The 80-character word is kept.
    EXPECT_EQ(saved, "qzxname\r\nalpha\r\nbeta\r\n" + std::string(80, 'z') + "\r\ngamma\r\n");
    // Binary mode, so that the line ends are compared as stored: the file uses a bare newline
    // where the editor's text has a return and a newline.
    std::ifstream in(userFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header carries the same number that the parser gives to a lexicon without a header.
    EXPECT_EQ(bytes, "#language 30840\nqzxname\nalpha\nbeta\n" + std::string(80, 'z') + "\ngamma\n");

    // A new path closes the user lexicon: its words are no longer known.
    SetUserDictionaryPath((scratch_ / "other.tlx").string());
    EXPECT_EQ(CheckInside("my qzxname", &position, &length), kSpellQuestioned);
    // Setting the path also writes it to the preference.
    EXPECT_EQ(GetPrefValue("SpellUserDict")->GetString(), (scratch_ / "other.tlx").string());
}

TEST_F(SpellingServiceTest, LanguagesOfTheInstalledDictionaries) {
    // Every installed dictionary of a known language is offered once, by
    // its name in the table.
    std::set<std::string> expected;
    // Several files can belong to one language; the set folds them into one name, and dictionaries
    // of unknown languages are left out.
    for (const std::string& file : plat::spellLexiconFiles({}, false, true, true)) {
        std::string name;
        if (SpellingLanguageName(plat::spellLanguageOfDictionary(fs::path(file).stem().string()), &name))
            expected.insert(name);
    }
    std::set<std::string> offered;
    for (int32_t i = 0; i < SpellingLanguageCount(); ++i) {
        std::string name;
        ASSERT_TRUE(GetSpellingLanguageName(i, &name));
        // A second insertion of the same name fails, which catches a duplicate that comparing the
        // two sets would miss.
        EXPECT_TRUE(offered.insert(name).second) << name << " twice";
    }
    EXPECT_EQ(offered, expected);
    EXPECT_TRUE(offered.count("US English"));
    // Given a value first, so that its clearing by the failed call can be seen. The count itself
    // is the first index out of range.
    std::string name = "x";
    EXPECT_FALSE(GetSpellingLanguageName(SpellingLanguageCount(), &name));
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(SpellingLanguageCode("Deutsch"), kSpellLangGerman);
    // Names are matched with their case, and an unknown name gives 0.
    EXPECT_EQ(SpellingLanguageCode("deutsch"), 0);
    EXPECT_FALSE(SelectSpellingLanguage("Klingon"));
    // 0xD7, the multiplication sign, lies among the accented capitals but has no lower case;
    // adding 0x20 to it as for the letters around it would give 0xF7, the division sign.
    EXPECT_EQ(LowerCaseForLexicon("\xC4pfel \xD7 ABC \xDE"), "\xE4pfel \xD7 abc \xFE");
}

TEST(TextLexiconForm, ReadsTheStoredForm) {
    const struct {
        const char* label;
        std::string bytes;
        bool ok;
        uint16_t language;
        // Each pair holds the word and what follows the tab, which is empty when the line has no
        // tab. A line that starts with a tab has no word and is dropped.
        std::vector<std::pair<std::string, std::string>> entries;
    } kCases[] = {
        {"header and pairs", "#language 24941\nword\nteh\tthe\n", true, 24941, {{"word", ""}, {"teh", "the"}}},
        {"no header, CRLF, no last newline", "alpha\r\nbeta", true, 30840, {{"alpha", ""}, {"beta", ""}}},
        {"empty", "", true, 30840, {}},
        {"bad header number", "#language 99999999\nx\n", false, 0, {}},
        {"header not first is a word", "x\n#language 3\n", true, 30840, {{"x", ""}, {"#language 3", ""}}},
        {"overlong and control bytes dropped",
         std::string(81, 'a') + "\n" + std::string(80, 'b') + "\nbad\x01word\n\n\tlonely\n", true, 30840,
         {{std::string(80, 'b'), ""}}},
    };
    for (const auto& c : kCases) {
        plat::TextLexicon lexicon;
        // A value that no row expects from a successful parse; it shows whether a refused text
        // left the lexicon alone.
        lexicon.language = 1;
        EXPECT_EQ(plat::parseTextLexicon(c.bytes, &lexicon), c.ok) << c.label;
        if (!c.ok) {
            EXPECT_EQ(lexicon.language, 1) << c.label << ": untouched";
            continue;
        }
        EXPECT_EQ(lexicon.language, c.language) << c.label;
        EXPECT_EQ(lexicon.entries, c.entries) << c.label;
        plat::TextLexicon again;
        // Formatting and parsing again must give the same entries, in the same order.
        ASSERT_TRUE(plat::parseTextLexicon(plat::formatTextLexicon(lexicon), &again)) << c.label;
        EXPECT_EQ(again.entries, lexicon.entries) << c.label;
    }
    // The country counts, so en_US and en_GB differ, and a further suffix such as _frami does not
    // prevent a match. An unknown name gives 0.
    EXPECT_EQ(plat::spellLanguageOfDictionary("en_US"), 24941);
    EXPECT_EQ(plat::spellLanguageOfDictionary("en_GB"), 25202);
    EXPECT_EQ(plat::spellLanguageOfDictionary("de_DE_frami"), 26469);
    EXPECT_EQ(plat::spellLanguageOfDictionary("pt_BR"), 28770);
    EXPECT_EQ(plat::spellLanguageOfDictionary("xx_YY"), 0);
}

}  // namespace
}  // namespace iw::spelling_service_test
