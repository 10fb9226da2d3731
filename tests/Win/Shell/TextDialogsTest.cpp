// The type size dialog's field and answer, and the case-change exception
// words spread over their fifty preference keys.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Win/Panels/TextDialogs.h"
#include "tests/support/AppDocumentTest.h"

namespace textdialogs_test {

using namespace iw;

class TextDialogs : public apptest::AppDocumentTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-textdialogs", false)); }
    void TearDown() override {
        SetTypeSizeAnswerForTesting(nullptr);
        SaveCaseExceptions({});
        AppDocumentTest::TearDown();
    }
    static std::string Key(int n) {
        char name[32];
        std::snprintf(name, sizeof name, "CaseChangeExceptions%02d", n);
        MString* v = GetPrefValue(name);
        return v ? std::string(v->GetText()) : std::string();
    }
};

TEST_F(TextDialogs, TypedSizesAreReadAsPointsWithinTheirRange) {
    const struct {
        const char* typed;
        bool ok;
        double points;
    } cases[] = {{"24", true, 24},      {" 10.5 ", true, 10.5}, {"7,25", true, 7.25}, {"-3", true, 0},
                 {"40000", true, 32000}, {"", false, 0},        {"abc", false, 0},    {"12pt", false, 0}};
    for (const auto& c : cases) {
        Fixed size = -1;
        EXPECT_EQ(ReadTypeSizeField(c.typed, &size), c.ok) << c.typed;
        if (c.ok) {
            EXPECT_NEAR(FixedToDouble(size), c.points, 1e-4) << c.typed;
        }
    }
    SetTypeSizeAnswerForTesting([](const std::string&) -> const char* { return "18"; });
    Fixed size = 0;
    ASSERT_TRUE(RunTypeSizeDialog(&size));
    EXPECT_EQ(size, 18 * 65536);
    SetTypeSizeAnswerForTesting([](const std::string&) -> const char* { return nullptr; });
    size = 5;
    EXPECT_FALSE(RunTypeSizeDialog(&size));
    EXPECT_EQ(size, 5);
}

TEST_F(TextDialogs, ExceptionWordsFillTheKeysInOrder) {
    // 300 words of eight letters: 28 to a key (28 x 9 - 1 = 251 characters;
    // a 29th would reach 260).
    std::mt19937 random(175);
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i) {
        std::string w;
        for (int j = 0; j < 8; ++j)
            w += char('a' + random() % 26);
        words.push_back(w);
    }
    SaveCaseExceptions(words);
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(Key(n).size(), 251u) << n;
    EXPECT_EQ(Key(11).size(), size_t(20 * 9 - 1));
    EXPECT_EQ(Key(12), "");
    EXPECT_EQ(Key(1).substr(0, 17), words[0] + " " + words[1]);
    EXPECT_EQ(LoadCaseExceptions(), words);

    // More words than fifty keys hold: the rest is dropped; saving fewer
    // empties the keys behind them.
    std::vector<std::string> many(28 * 50 + 7, "abcdefgh");
    SaveCaseExceptions(many);
    EXPECT_EQ(LoadCaseExceptions().size(), size_t(28 * 50));
    SaveCaseExceptions({"Inkwright", "iPhone"});
    EXPECT_EQ(Key(1), "Inkwright iPhone");
    EXPECT_EQ(Key(2), "");
    EXPECT_EQ(LoadCaseExceptions(), (std::vector<std::string>{"Inkwright", "iPhone"}));
}

}  // namespace textdialogs_test
