// The hyphenation service's counter as the composer raises and lowers it,
// its answers when unavailable, and the brackets around an incremental
// recomposition: hyphenation is active while lines are composed and ended
// afterwards, also when the composition throws.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "support/FixedLiterals.h"
#include "text/HyphenationService.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextBlok.h"

namespace iw::hyphenation_service_test {
namespace {

using testlit::F;

// Drives the hyphenation service through its whole life: initialised with a folder and a list of
// language ids, raised and lowered by the composer, asked for the break points of words, and
// switched between languages. Nearly all of it is global state behind free functions, so the
// fixture resets the runtime around each test and some tests reset it again for each case. The
// preference HypLangName is an input and an output: it must be registered, and set if wanted,
// before InitHyphenation, which replaces it with the name of the language it settles on. A
// dictionary opens only when a first word is asked for.
constexpr const char* kFixed = "Inkwright Fixed Metric";

// A block that notes the service's counter at every line and throws while
// armed.
class WatchingBlock : public TextColumn {
    IW_CLONEABLE(WatchingBlock)
public:
    WatchingBlock() = default;
    bool armed = false;
    // One entry per ComposeLine call since the last clear, so an empty list means that no line was
    // composed.
    std::vector<int16_t> counters;
    // Samples the counter before the throw, so a throwing pass still leaves at least one entry to
    // check. Unarmed it passes all arguments on to TextColumn, and composition runs as usual.
    int32_t ComposeLine(ComposeContext& context, int32_t first, int32_t index, Fixed x, Fixed y, Fixed width,
                        Fixed bottom, bool notInPath, bool firstInColumn, Fixed firstIndent, char16_t* stop,
                        bool hyphenate, const ComposeParagraph& paragraph) override {
        counters.push_back(HyphenationCounter());
        if (armed)
            throw ExceptionRec(-108);
        return TextColumn::ComposeLine(context, first, index, x, y, width, bottom, notInPath, firstInColumn,
                                       firstIndent, stop, hyphenate, paragraph);
    }

protected:
    WatchingBlock(const WatchingBlock& other) = default;
};

class HyphenationService : public ::testing::Test {
protected:
    // The reset comes first, since it would drop what the two calls after it set up. The font
    // family gives every composing test the same metrics to work with.
    void SetUp() override {
        Runtime::Get().Reset();
        AddFixedMetricFamily(kFixed);
        InstallHyphenationService();
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(HyphenationService, TheCounterRisesToOneOnlyWhenAvailableAndNeverFallsBelowZero) {
    struct Case {
        const char* what;
        std::string folder;
        std::vector<int16_t> languages;
        bool available;
    };
    // Each unavailable case lacks one thing: the folder, the languages, or an id in range, where 0
    // and 28 are the nearest ids on either side. The last case lists 7 before 3, so the later
    // check for language 3 shows that the order of the list does not decide which one is current.
    const Case cases[] = {
        {"no dictionary folder", "", {1, 2}, false},
        {"no installed language", "/dictionaries/", {}, false},
        {"only ids outside 1..27", "/dictionaries/", {0, 28}, false},
        {"two languages", "/dictionaries/", {7, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Runtime::Get().Reset();
        InitHyphenation(c.folder, c.languages);
        EXPECT_EQ(HyphenationAvailable(), c.available);
        BeginHyphenation();
        EXPECT_EQ(HyphenationCounter(), c.available ? 1 : 0);
        BeginHyphenation();
        EXPECT_EQ(HyphenationCounter(), c.available ? 1 : 0) << "set to 1, not counted up";
        // Two calls match the two begins. As the counter stood at 1 and not 2, the second call
        // finds it already at 0 and must leave it there.
        EndHyphenation();
        EndHyphenation();
        EXPECT_EQ(HyphenationCounter(), 0);
        // A word: unavailable clears the codes; available begins
        // hyphenation and, with no dictionary to read, finds no point.
        uint8_t points[5] = {9, 9, 9, 9, 9};
        // The call returns 0 in both situations, so the return value cannot tell them apart. The
        // array starts at 9 because zeros would not show whether the codes had been cleared or
        // left alone.
        EXPECT_EQ(HyphenateWordPoints(reinterpret_cast<const uint8_t*>("hello"), 5, points), 0);
        if (!c.available) {
            for (uint8_t p : points)
                EXPECT_EQ(p, 0);
        } else {
            // The two ends above had brought the counter to 0, so this 1 comes from the word call
            // itself.
            EXPECT_EQ(HyphenationCounter(), 1);
            EXPECT_EQ(HyphenationLanguageCount(), 2);
            EXPECT_EQ(CurrentHyphenationLanguage(), 3) << "the first installed language";
        }
    }
}

TEST_F(HyphenationService, AnIncrementalRecompositionIsBracketedAlsoWhenItThrows) {
    InitHyphenation("/dictionaries/", {1});
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixed), 0, F(12)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    const std::u16string chars = u"aaaa bbbb cccc dddd eeee ffff";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<WatchingBlock> block(NewObject<WatchingBlock>());
    PutTagObject(block.get(), tag::kText, text.get());
    PutTagFixed(block.get(), tag::kOriginX, 0);
    PutTagFixed(block.get(), tag::kOriginY, F(100));
    PutTagFixed(block.get(), tag::kRowWidth, F(60));
    PutTagFixed(block.get(), tag::kColumnHeight, F(100));
    PutTagInt(block.get(), tag::kColumns, 1);
    PutTagInt(block.get(), tag::kRows, 1);
    // A full composition first, unarmed, so that the edits below have composed lines to work from.
    // The counters it notes are cleared before each edit.
    block->Recompose(-1, 0);
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "throwing" : "completing");
        block->counters.clear();
        block->armed = throws;
        OPtr<TString> x(NewTStringFromWide(tags.get(), u"x", 1));
        // Offset 12 lies inside "cccc", which covers 10 to 13: the first pass makes it "ccxcc",
        // the second "ccxxcc". The recomposition must be given the same edit, offset 12 with 0
        // characters removed and 1 inserted.
        text->Replace(12, 0, x.get(), false);
        int32_t first = 0;
        FixedRect damage{};
        if (throws)
            EXPECT_THROW(block->RecomposeAfterEdit(12, 0, 1, &damage, &first, true), ExceptionRec);
        else
            block->RecomposeAfterEdit(12, 0, 1, &damage, &first, true);
        ASSERT_FALSE(block->counters.empty()) << "lines were composed";
        for (int16_t c : block->counters)
            EXPECT_EQ(c, 1) << "hyphenation active while composing";
        // Checked after both passes: in the throwing one the normal end of the recomposition is
        // never reached, and the counter must still come down.
        EXPECT_EQ(HyphenationCounter(), 0) << "and ended afterwards";
    }
    block->armed = false;
}

// A folder of dictionaries: empty German and Hungarian ones written here,
// and the shipped English one copied when asked.
struct DictionaryFolder {
    std::filesystem::path dir;
    // The process id keeps test programs running side by side apart, and remove_all clears what an
    // earlier run left. All instances in one process share the one path, so only one may exist at
    // a time: a second would empty the first one's folder.
    explicit DictionaryFolder(std::initializer_list<std::pair<const char*, uint8_t>> files) {
        dir = std::filesystem::temp_directory_path() / ("hyservice-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (const auto& [name, language] : files) {
            std::string b;
            b.push_back(7);
            b.push_back(static_cast<char>(language));
            b += "HY";
            // The count and character form of append is needed for zero bytes. It adds 2 + 36 +
            // 512 = 550 of them, which with the four bytes before makes a file of 554.
            b.append(2 + 36 + 512, '\0');
            // The stream is a temporary, so the file is written out and closed at the end of this
            // statement, before the service looks at the folder.
            std::ofstream(dir / name, std::ios::binary) << b;
        }
    }
    // Without IW_SOURCE_DIR the path is taken from the working directory. A missing source makes
    // copy_file throw, which fails the test at once. The German file is taken from the same
    // "English" directory.
    void CopyShipped(const char* name) {
        const char* source = std::getenv("IW_SOURCE_DIR");
        std::filesystem::copy_file(std::filesystem::path(source ? source : ".") / "resources/lang/English" / name,
                                   dir / name, std::filesystem::copy_options::overwrite_existing);
    }
    void CopyEnglish() { CopyShipped("eng.hyp"); }
    ~DictionaryFolder() { std::filesystem::remove_all(dir); }
};

// A preference without a value reads as an empty string, so a caller cannot tell the two apart.
std::string Pref(const char* name) {
    const MString* v = GetPrefValue(name);
    return v ? v->GetString() : std::string();
}

TEST_F(HyphenationService, SelectionFollowsTheInstalledFilesAndThePreference) {
    DictionaryFolder folder({{"grm.hyp", 2}, {"hun.hyp", 28}});
    RegisterPrefs();
    ASSERT_EQ(Pref("HypLangName"), "US English");
    // With an empty id list the languages come from the files found in the folder. Of the two
    // files here only grm.hyp counts.
    InitHyphenation(folder.dir.string(), {});
    ASSERT_TRUE(HyphenationAvailable());
    EXPECT_EQ(HyphenationLanguageCount(), 1) << "Hungarian is never offered";
    EXPECT_EQ(CurrentHyphenationLanguage(), 2);
    EXPECT_EQ(Pref("HypLangName"), "German") << "the default names no language: the first installed one";
    std::string name;
    EXPECT_TRUE(GetHyphenationLanguageName(0, name));
    EXPECT_EQ(name, "German");
    // Index 1 is just past the single language. The name still holds "German" from the call
    // before, so the next check shows that a failed lookup empties it.
    EXPECT_FALSE(GetHyphenationLanguageName(1, name));
    EXPECT_EQ(name, "");

    uint8_t points[8] = {};
    HyphenateWordPoints(reinterpret_cast<const uint8_t*>("gestalt"), 7, points);
    EXPECT_TRUE(HyphenationDictionaryOpen()) << "opened on the first word";
    // False covers three outcomes here: the language is already current, the name is unknown, or
    // its file is absent. The dictionary tells them apart, as only the absent file closes it, and
    // even then German stays current.
    EXPECT_FALSE(SelectHyphenationLanguage("german"));
    EXPECT_TRUE(HyphenationDictionaryOpen()) << "the current language again keeps its dictionary";
    EXPECT_FALSE(SelectHyphenationLanguage("Klingon"));
    EXPECT_TRUE(HyphenationDictionaryOpen());
    EXPECT_FALSE(SelectHyphenationLanguage("English")) << "no eng.hyp";
    EXPECT_FALSE(HyphenationDictionaryOpen());
    EXPECT_EQ(CurrentHyphenationLanguage(), 2);
    HyphenateWordPoints(reinterpret_cast<const uint8_t*>("gestalt"), 7, points);
    EXPECT_TRUE(HyphenationDictionaryOpen()) << "reopened on the next word";
}

// The breaks of the composer's words (Windows-1252) after each character.
std::vector<int> BreaksAfter(const std::string& word) {
    std::vector<uint8_t> marks(word.size(), 0);
    // A nonzero mark at index i is a break after character i, counted from 0. "Silbentrennung"
    // gives 2, 5 and 9: Sil-ben-tren-nung.
    HyphenateWord(reinterpret_cast<const uint8_t*>(word.data()), static_cast<int32_t>(word.size()), marks.data());
    std::vector<int> found;
    for (size_t i = 0; i < marks.size(); ++i)
        if (marks[i])
            found.push_back(static_cast<int>(i));
    return found;
}

// Only the shipped German dictionary installed, the preference at its
// default.
TEST_F(HyphenationService, TheShippedGermanDictionaryAlone) {
    DictionaryFolder folder({});
    folder.CopyShipped("grm.hyp");
    RegisterPrefs();
    ASSERT_EQ(Pref("HypLangName"), "US English");
    InitHyphenation(folder.dir.string(), {});
    ASSERT_TRUE(HyphenationAvailable());
    EXPECT_EQ(HyphenationLanguageCount(), 1);
    EXPECT_EQ(CurrentHyphenationLanguage(), 2);
    EXPECT_EQ(Pref("HypLangName"), "German");
    EXPECT_FALSE(HyphenationDictionaryOpen()) << "opened on the first word only";

    // Windows-1252 words reach the dictionary in its own character set.
    struct Case {
        std::string word;
        std::vector<int> breaksAfter;
    };
    // Some literals are split because a hex escape takes in every hex digit that follows: "\xDFe"
    // would be read as one escape. "H\xE4user" needs no split, as u is no hex digit. In the long
    // compound the hyphen is character 12, and neither 11 nor 12 is in the list.
    const Case cases[] = {
        {"Silbentrennung", {2, 5, 9}},
        {"H\xE4user", {2}},                               // a-umlaut
        {"Stra\xDF" "e", {3}},                            // sharp s
        {"\xDC" "bergr\xF6\xDF" "en", {3, 6}},             // capital U-umlaut, o-umlaut
        // The hyphen itself is no hyphenation point: the line breaks there anyway.
        {"Kindergarten-Aufbewahrungsort", {2, 5, 8, 15, 17, 20, 25}},
        {"Haus", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreaksAfter(c.word), c.breaksAfter) << c.word;
    EXPECT_TRUE(HyphenationDictionaryOpen());

    EXPECT_FALSE(SelectHyphenationLanguage("german")) << "the current language, in lower case";
    EXPECT_TRUE(HyphenationDictionaryOpen()) << "keeps the open dictionary";
    // Unlike the lower-case "german" before it, a known language without a file closes the open
    // dictionary, but the current language and the preference keep their values.
    EXPECT_FALSE(SelectHyphenationLanguage("French")) << "no frn.hyp";
    EXPECT_FALSE(HyphenationDictionaryOpen());
    EXPECT_EQ(CurrentHyphenationLanguage(), 2);
    EXPECT_EQ(Pref("HypLangName"), "German");
    EXPECT_EQ(BreaksAfter("H\xE4user"), std::vector<int>{2}) << "German reopens on the next word";
    EXPECT_TRUE(HyphenationDictionaryOpen());
}

// The shipped folder holds both: the default preference names neither, so
// English, the first, is current; a stored "German" selects German.
TEST_F(HyphenationService, BothShippedDictionariesFollowThePreference) {
    DictionaryFolder folder({});
    folder.CopyShipped("eng.hyp");
    folder.CopyShipped("grm.hyp");
    struct Case {
        const char* stored;
        int16_t current;
        const char* reads;
        std::vector<int> kindergarten;
    };
    // "US English" does not match the installed "English", so the first case is the fallback.
    // "grm" shows that the file's short name is accepted too and is replaced by "German". The word
    // tells which dictionary answers: English breaks only Kinder-garten, German Kin-der-gar-ten.
    const Case cases[] = {
        {nullptr, 1, "English", {5}},
        {"German", 2, "German", {2, 5, 8}},
        {"grm", 2, "German", {2, 5, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "the default");
        // Drops the preference and language of the case before, so the service and the preferences
        // have to be set up anew. The stored name must be set after RegisterPrefs and before
        // InitHyphenation, which reads it.
        Runtime::Get().Reset();
        InstallHyphenationService();
        RegisterPrefs();
        if (c.stored)
            SetPrefByName("HypLangName", c.stored);
        InitHyphenation(folder.dir.string(), {});
        EXPECT_EQ(HyphenationLanguageCount(), 2);
        EXPECT_EQ(CurrentHyphenationLanguage(), c.current);
        EXPECT_EQ(Pref("HypLangName"), c.reads);
        EXPECT_EQ(BreaksAfter("Kindergarten"), c.kindergarten);
    }
}

TEST_F(HyphenationService, ComposedWordsReachTheDictionary) {
    DictionaryFolder folder({{"grm.hyp", 2}});
    folder.CopyEnglish();
    RegisterPrefs();
    SetPrefByName("HypLangName", "english");
    InitHyphenation(folder.dir.string(), {});
    ASSERT_EQ(CurrentHyphenationLanguage(), 1);
    EXPECT_EQ(Pref("HypLangName"), "English");
    // Through the composer's word hook, in Windows-1252: "hyphenation" and
    // "hyphenation's" written with a right single quote (0x92).
    struct Case {
        std::string word;
        std::vector<int> breaksAfter;
    };
    // Breaks after 1 and 5 give hy-phen-ation. The quote and the s after it must neither hide the
    // word from the dictionary nor shift its points.
    const Case cases[] = {{"hyphenation", {1, 5}}, {"hyphenation\x92s", {1, 5}}, {"cat", {}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> marks(c.word.size(), 0);
        HyphenateWord(reinterpret_cast<const uint8_t*>(c.word.data()), static_cast<int32_t>(c.word.size()),
                      marks.data());
        std::vector<int> found;
        for (size_t i = 0; i < marks.size(); ++i)
            if (marks[i])
                found.push_back(static_cast<int>(i));
        EXPECT_EQ(found, c.breaksAfter) << c.word;
    }
    // Hyphenation turned off: no points, the codes cleared.
    Runtime::Get().Reset();
    // InitHyphenation is not called again after the reset, which leaves the service installed but
    // unavailable. The 9s below then have to turn into zeros.
    InstallHyphenationService();
    uint8_t marks[11] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(HyphenateWordPoints(reinterpret_cast<const uint8_t*>("hyphenation"), 11, marks), 0);
    for (uint8_t m : marks)
        EXPECT_EQ(m, 0);
}

// A composed line that must break inside "hyphenation" breaks where the
// English dictionary allows, and only when the paragraph hyphenates.
TEST_F(HyphenationService, CompositionBreaksAtTheDictionarysPoints) {
    plat::testing::useFontConfig("");
    AddFixedMetricFamily(kFixed);
    DictionaryFolder folder({});
    folder.CopyEnglish();
    RegisterPrefs();
    InitHyphenation(folder.dir.string(), {});
    ASSERT_EQ(CurrentHyphenationLanguage(), 1);
    for (bool hyphenate : {true, false}) {
        SCOPED_TRACE(hyphenate ? "hyphenation on" : "hyphenation off");
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixed), 0, F(10)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        // Minimum, optimum and maximum are all equal, which leaves the spacing no range to stretch
        // or shrink in, so the fit depends on the characters alone.
        for (TagId id : {tag::kWordSpaceMin, tag::kWordSpaceOpt, tag::kWordSpaceMax, tag::kLetterSpaceMin,
                         tag::kLetterSpaceOpt, tag::kLetterSpaceMax})
            PutTagFixed(tags.get(), id, kFixedOne);
        // The dictionary is available in both passes, so this tag is the only thing that differs
        // between them.
        PutTagInt(tags.get(), tag::kHyphenate, hyphenate ? 1 : 0);
        const std::u16string chars = u"aaaa hyphenation";
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        char16_t b = 0;
        Fixed a = 0, d = 0;
        text->FitLine(0, F(42.5), nullptr, &b, &a, &d, true, true);
        // Fitting the line writes soft hyphens into the text itself, at both points of the word
        // (after characters 1 and 5) and not only where this line ends. The closing \r is not part
        // of chars but belongs to the text's characters.
        EXPECT_EQ(text->Characters(), hyphenate ? u"aaaa hy\u00ADphen\u00ADation\r" : u"aaaa hyphenation\r");
    }
}

}  // namespace
}  // namespace iw::hyphenation_service_test
