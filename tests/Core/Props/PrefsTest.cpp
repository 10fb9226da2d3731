// Preferences: the key table with its defaults, the preferences file, the
// clamping, the derived tables, the locale and the restoring of defaults.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/AppResources.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "platform/sys.h"

namespace iw {
namespace prefs_test {

// The first line a preferences file needs to be accepted. The code gets it through the list string
// loader, from item 3 of kPrefsFileList, so the files written here and the reader agree on it.
const char* const kHeader = "Test Prefs Header";

// The strings served to the code in place of its resources, keyed by list and item. They sit in a
// function static because the loader is a plain function and cannot reach the fixture's members.
std::map<std::pair<int32_t, int32_t>, std::string>& Lists() {
    static std::map<std::pair<int32_t, int32_t>, std::string> lists;
    return lists;
}

// An absent item answers an empty string, which the locale override reader takes as the end of its
// list.
std::string TestListString(int32_t list, int32_t item) {
    const auto it = Lists().find({list, item});
    return it == Lists().end() ? std::string() : it->second;
}

// Gives "<null>" for a key without a value, so that tests can tell an unknown key from one whose
// text is empty.
std::string Text(std::string_view name) {
    const MString* v = GetPrefValue(name);
    return v ? std::string(v->GetText()) : std::string("<null>");
}

// Gives each test a reset runtime, its own list strings and a temporary folder. Tests may
// therefore change preferences and lists freely without putting them back.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        Lists() = {{{kPrefsFileList, 3}, kHeader},
                   {{25429, 1}, "Defaults Ltr.it10"},
                   {{25429, 2}, "Defaults A4.it10"}};
        SetListStringLoader(&TestListString);
        // The process id keeps test processes that run at the same time out of each other's
        // folder. The hooks in later tests build this same path again, as they cannot capture dir,
        // so the two spellings must change together.
        dir = std::filesystem::temp_directory_path() / ("iw-prefs-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        file = dir / "prefs";
    }
    void TearDown() override {
        SetListStringLoader(nullptr);
        std::filesystem::remove_all(dir);
        Runtime::Get().Reset();
    }
    // Replaces the whole file. Binary mode keeps the line ends as given, so a test can mix "\r\n"
    // and "\n".
    void WriteFile(const std::string& body, const std::string& header = kHeader) {
        std::ofstream out(file, std::ios::binary);
        out << header << "\n" << body;
    }
    std::filesystem::path dir, file;
};

// Reads the expected defaults as name, tab, text; empty lines and lines starting with '#' are
// skipped. Without IW_TEST_DATA the path is relative, so the tests must then run from the folder
// that holds tests/data.
std::vector<std::pair<std::string, std::string>> KeyTable() {
    const char* root = std::getenv("IW_TEST_DATA");
    std::ifstream in(std::filesystem::path(root ? root : "tests/data") / "prefs" / "key_table.txt");
    std::vector<std::pair<std::string, std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return rows;
}

TEST_F(PrefsTest, EveryKeyOfTheTableHasItsDefault) {
    const auto rows = KeyTable();
    // Also catches a data file that was not found, since that gives no rows and the loop would
    // check nothing.
    ASSERT_EQ(rows.size(), 488u);
    for (const auto& [name, text] : rows) {
        const MString* v = GetPrefValue(name);
        ASSERT_NE(v, nullptr) << name;
        // Yes and No are compared by address: the board must hold the shared strings, not equal
        // copies.
        if (text == "Yes")
            EXPECT_EQ(v, SharedYes()) << name;
        else if (text == "No")
            EXPECT_EQ(v, SharedNo()) << name;
        else
            EXPECT_EQ(v->GetText(), text) << name;
    }
    EXPECT_EQ(Text("UndoCount"), "10");
    EXPECT_EQ(Text("CursorKeyDistance"), "1.0");
    EXPECT_EQ(Text("MaxRecentDocuments"), "4");
    EXPECT_FALSE(GetPrefBool("ReportOpt22"));
    EXPECT_TRUE(GetPrefBool("ReportOpt21"));
    EXPECT_EQ(Text("PCPanel_2_TabList"), "ColorLP LayerMgr StyleLP");
    EXPECT_EQ(Text("CaseChangeExceptions50"), "");
}

// The number of RecentDocName keys follows MaxRecentDocuments, whose default 4 gives the names 0
// to 3. The tolerance keys run from 0 to 9, and only the first has a positive default.
TEST_F(PrefsTest, RegistrationAddsSimplifyAndRecentKeys) {
    RegisterPrefs();
    EXPECT_EQ(Text("SimplifyTolerance0"), "1.0");
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(Text("SimplifyTolerance" + std::to_string(n)), "-1");
    EXPECT_EQ(Text("SimplifyTolerance10"), "<null>");
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(Text("RecentDocName" + std::to_string(n)), "");
    EXPECT_EQ(Text("RecentDocName4"), "<null>");
    EXPECT_EQ(MaxZoomLevel(), 12);  // "256"
}

TEST_F(PrefsTest, FileLinesAndClamping) {
    // One line for each rule of the reader: a leading '%' disables a line, an unknown key is kept,
    // a value may hold spaces and parentheses, a line without parentheses is passed over, and
    // "\r\n" ends a line like "\n".
    WriteFile("(UndoCount) (500)\n"
              "(IWToolMinWidth) (20.7)\n"
              "(IWToolMaxWidth) (10)\n"
              "%(SnapDistance) (5)\n"
              "(SomebodysOwnKey) (kept)\n"
              "(SpellUserDict) (a b c)\n"
              "(UserPSIncludeFile) (/tmp/odd (1).ps)\n"
              "no parentheses here\n"
              "(PickDistance) (0)\r\n");
    LoadPrefsFile(file);
    // Loading stores the texts as they stand; the limits are applied by this separate step, which
    // brings UndoCount from 500 down to 100 and PickDistance from 0 up to 1.
    ClampPrefs();
    EXPECT_EQ(Text("UndoCount"), "100");
    // 20.7 is no exact multiple of 1/65536, hence the tolerance.
    EXPECT_NEAR(MStringToFixed(GetPrefValue("IWToolMinWidth")) / 65536.0, 20.7, 1e-4);
    // The maximum of 10 lies below the minimum of 20.7 and is raised to 20, the minimum's whole
    // part.
    EXPECT_EQ(MStringToFixed(GetPrefValue("IWToolMaxWidth")), 20 << 16);
    EXPECT_EQ(Text("SnapDistance"), "3");
    EXPECT_EQ(Text("SomebodysOwnKey"), "kept");
    EXPECT_EQ(Text("SpellUserDict"), "a b c");
    EXPECT_EQ(Text("UserPSIncludeFile"), "/tmp/odd (1).ps");
    EXPECT_EQ(Text("PickDistance"), "1");

    // Everything read is written back and read again alike.
    const std::filesystem::path copy = dir / "copy";
    ASSERT_TRUE(SavePrefsFile(copy));
    std::map<std::string, std::string> before;
    BlackBoard* board = GetPrefsBoard();
    for (int32_t i = 0; i < board->Count(); ++i) {
        Object *k = nullptr, *v = nullptr;
        board->GetAt(i, &k, &v);
        // Copied into std::string so that the comparison after the reset does not depend on
        // objects made before it.
        before[std::string(static_cast<MString*>(k)->GetText())] = std::string(static_cast<MString*>(v)->GetText());
    }
    // The reset drops the loaded values, so what is read below comes from the copy or from the
    // defaults.
    Runtime::Get().Reset();
    SetListStringLoader(&TestListString);
    LoadPrefsFile(copy);
    for (const auto& [k, v] : before)
        EXPECT_EQ(Text(k), v) << k;
}

// Three kinds of failure that must leave the defaults alone or be reported: a foreign header makes
// the whole file ignored, an absent file is no error, and a folder raises -1.
TEST_F(PrefsTest, WrongHeaderMissingFileAndUnreadableFile) {
    WriteFile("(UndoCount) (7)\n", "Some other file");
    LoadPrefsFile(file);
    EXPECT_EQ(Text("UndoCount"), "10");
    LoadPrefsFile(dir / "absent");
    EXPECT_EQ(Text("UndoCount"), "10");
    // A folder where the file should be cannot be read as one.
    std::filesystem::create_directories(dir / "folder");
    try {
        LoadPrefsFile(dir / "folder");
        ADD_FAILURE() << "a folder was read";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), -1);
    }
}

TEST_F(PrefsTest, LongLinesAndLineBreaksInValues) {
    // The three lengths lie on both sides of the limits: a value of 1,000 characters is kept,
    // while a key or a value of 40,960 or more makes its line be skipped.
    const std::string longValue(1000, 'x');
    const std::string huge(70 * 1024, 'y');
    const std::string big(40 * 1024, 'z');
    const int32_t keysBefore = GetPrefsBoard()->Count();
    WriteFile("(GuideColor) (" + longValue + ")\n(" + huge + ") (" + huge + ")\n(UndoCount) (9)\n(" + big +
              ") (v)\n(GreekTextBelow) (" + big + ")\n");
    LoadPrefsFile(file);
    EXPECT_EQ(Text("GuideColor"), longValue);  // not cut at 259
    EXPECT_EQ(Text("UndoCount"), "9");
    EXPECT_EQ(Text("GreekTextBelow"), "8");
    // None of the skipped lines may leave a key behind on the board.
    EXPECT_EQ(GetPrefsBoard()->Count(), keysBefore);

    // The file holds one entry per line, so a value with a line break cannot be written in a form
    // that reads back. Saving leaves that entry out and still succeeds.
    SetPrefByName("SpellUserDict", "two\nlines");
    const std::filesystem::path out = dir / "out";
    ASSERT_TRUE(SavePrefsFile(out));
    const auto bytes = plat::readFile(out);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->find("two"), std::string::npos);
    // rfind with position 0 matches only at the very start, so this checks that the file begins
    // with the header.
    EXPECT_EQ(bytes->rfind(kHeader, 0), 0u);
    EXPECT_NE(bytes->find("(GuideColor) (" + longValue + ")\n"), std::string::npos);
}

TEST_F(PrefsTest, RecentDocumentCountFromTheFileIsBounded) {
    // The count is cut to 64, which gives the names 0 to 63; without a bound this one line would
    // ask for two billion keys.
    WriteFile("(MaxRecentDocuments) (2000000000)\n");
    // The file is loaded from the hook because RegisterPrefs first puts the defaults back and
    // creates the recent names after the hook has run. A load before it would be overwritten. The
    // unary plus turns the lambda into a plain function pointer.
    SetLocaleDefaultsHook(+[] { LoadPrefsFile(std::filesystem::temp_directory_path() /
                                              ("iw-prefs-" + std::to_string(::getpid())) / "prefs"); });
    RegisterPrefs();
    // The hook is global; left in place it would run in the next RegisterPrefs as well.
    SetLocaleDefaultsHook(nullptr);
    EXPECT_EQ(Text("RecentDocName63"), "");
    EXPECT_EQ(Text("RecentDocName64"), "<null>");
}

// The table ends with -1.0, stored as -(1 << 16). Texts that are no number, negative values and
// values above 288 are skipped, so "5 -1 300 x 2" leaves 5 and 2, and an empty text leaves the
// single weight 1.0.
TEST_F(PrefsTest, StockLineWeightsAndMagnification) {
    struct Case {
        const char* text;
        std::vector<Fixed> table;
    };
    const Case cases[] = {
        {"5 -1 300 x 2", {5 << 16, 2 << 16, -(1 << 16)}},
        {"", {1 << 16, -(1 << 16)}},
        {"0.25 0.5", {0x4000, 0x8000, -(1 << 16)}},
        {"288 288.5", {288 << 16, -(1 << 16)}},
    };
    for (const Case& c : cases) {
        SetPrefByName("StockLineWeights", c.text);
        ParseStockLineWeights();
        const Fixed* t = StockLineWeights();
        for (size_t i = 0; i < c.table.size(); ++i)
            EXPECT_EQ(t[i], c.table[i]) << c.text << " slot " << i;
    }
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "1 ";
    SetPrefByName("StockLineWeights", many);
    ParseStockLineWeights();
    // Of the 100 weights 63 are kept, in slots 0 to 62, so that slot 63 is left for the end mark.
    EXPECT_EQ(StockLineWeights()[62], 1 << 16);
    EXPECT_EQ(StockLineWeights()[63], -(1 << 16));

    SetPrefByName("MaxMagnification", "0.5");
    RegisterPrefs();  // registration puts "256" back; set again through the locale step
    SetLocaleDefaultsHook(+[] { SetPrefByName("MaxMagnification", "0.5"); });
    RegisterPrefs();
    SetLocaleDefaultsHook(nullptr);
    // A maximum of 0.5 gives level 4, whose value is 1.0, so the limit does not drop below actual
    // size.
    EXPECT_EQ(MaxZoomLevel(), 4);
    EXPECT_EQ(ZoomLevelValue(4), 1 << 16);
}

TEST_F(PrefsTest, CountryAndLocaleOverrides) {
    struct Case {
        int32_t country;
        const char* spell;
        const char* templateName;
    };
    const Case cases[] = {{44, "British", "Defaults A4.it10"},
                          {61, "British", "Defaults A4.it10"},
                          {1, "US English", "Defaults Ltr.it10"},
                          {55, "US English", "Defaults Ltr.it10"},
                          {49, "US English", "Defaults A4.it10"}};
    for (const Case& c : cases) {
        // Puts the defaults back before each country, so that no result is left over from the
        // country before.
        RegisterPrefs();
        ApplyLocalePrefs(c.country);
        EXPECT_EQ(Text("SpellLangName"), c.spell) << c.country;
        EXPECT_EQ(Text("HypLangName"), c.spell) << c.country;
        EXPECT_EQ(Text("NewDocumentTemplate"), c.templateName) << c.country;
    }
    // Odd items are keys and the even item after each is its value. Item 5 is absent and so reads
    // as an empty key, which ends the list: items 7 and 8 are not reached and GreekTextBelow stays
    // at 8.
    Lists()[{25000, 1}] = "UndoCount";
    Lists()[{25000, 2}] = "33";
    Lists()[{25000, 3}] = "SnapDistance";
    Lists()[{25000, 4}] = "7";
    Lists()[{25000, 6}] = "after the empty key";
    Lists()[{25000, 7}] = "GreekTextBelow";
    Lists()[{25000, 8}] = "1";
    ApplyLocalePrefs(49);
    EXPECT_EQ(Text("UndoCount"), "33");
    EXPECT_EQ(Text("SnapDistance"), "7");
    EXPECT_EQ(Text("GreekTextBelow"), "8");

    // The file wins over the locale.
    WriteFile("(SpellLangName) (Deutsch)\n");
    // The order matters: whichever runs last wins, so the file must be loaded after the locale's
    // values are applied.
    ApplyLocalePrefs(44);
    LoadPrefsFile(file);
    EXPECT_EQ(Text("SpellLangName"), "Deutsch");
}

// The territory after the underscore decides, and an encoding or "@" suffix is ignored. A name
// without a known territory answers 1.
TEST_F(PrefsTest, CountryCodeOfLocaleNames) {
    EXPECT_EQ(plat::countryCodeOf("en_GB.UTF-8"), 44);
    EXPECT_EQ(plat::countryCodeOf("de_DE"), 49);
    EXPECT_EQ(plat::countryCodeOf("en_US.UTF-8"), 1);
    EXPECT_EQ(plat::countryCodeOf("pt_BR@euro"), 55);
    EXPECT_EQ(plat::countryCodeOf("C"), 1);
    EXPECT_EQ(plat::countryCodeOf("xx_ZZ"), 1);
    EXPECT_TRUE(CountryUsesLetter(1) && CountryUsesLetter(2) && CountryUsesLetter(52) && CountryUsesLetter(591));
    // 60 and 600 are neighbours of codes that answer true, which guards against a range or a
    // prefix that reaches too far.
    EXPECT_FALSE(CountryUsesLetter(44) || CountryUsesLetter(49) || CountryUsesLetter(60) || CountryUsesLetter(600));
}

TEST_F(PrefsTest, RestoreDefaultsTellsListenersAndSetsTheCountryTemplate) {
    // Every key is changed first, so a default that the restore left out would still read
    // "changed".
    for (const auto& [name, text] : KeyTable())
        SetPrefByName(name, "changed");
    RestoreDefaultPreferences();
    // The expected template depends on the machine's own locale, so it is worked out from the same
    // country code instead of being fixed.
    const bool letter = CountryUsesLetter(GetUserCountryCode());
    for (const auto& [name, text] : KeyTable()) {
        if (name == "NewDocumentTemplate")
            EXPECT_EQ(Text(name), letter ? "Defaults Ltr.it10" : "Defaults A4.it10");
        else if (text == "Yes" || text == "No")
            EXPECT_EQ(GetPrefBool(name), text == "Yes") << name;
        else
            EXPECT_EQ(Text(name), text) << name;
    }
}

// The defaults-restored hook runs once, after every default is back.
std::vector<std::string>& RestoredTemplates() {
    // Static because the hook is a plain function pointer and has no other place to leave what it
    // saw.
    static std::vector<std::string> seen;
    return seen;
}

TEST_F(PrefsTest, RestoreDefaultsEndsWithTheRestoredHook) {
    RestoredTemplates().clear();
    SetPrefByName("NewDocumentTemplate", "changed");
    // Records the template as it stands when the hook runs. Finding the country's template there,
    // not "changed", shows that the hook comes after the last step of the restore.
    SetDefaultsRestoredHook(+[] { RestoredTemplates().push_back(Text("NewDocumentTemplate")); });
    RestoreDefaultPreferences();
    SetDefaultsRestoredHook(nullptr);
    // With the hook removed this second restore must add nothing, which the size of 1 below
    // confirms.
    RestoreDefaultPreferences();
    const bool letter = CountryUsesLetter(GetUserCountryCode());
    ASSERT_EQ(RestoredTemplates().size(), 1u);
    EXPECT_EQ(RestoredTemplates()[0], letter ? "Defaults Ltr.it10" : "Defaults A4.it10");
}

// Malformed files: random bytes after a valid header never crash and never
// store a key holding a line break.
TEST_F(PrefsTest, GeneratedMalformedFilesAreReadSafely) {
    // The fixed seed gives the same 200 files in each run, so a failure can be repeated.
    std::mt19937 rng(24);
    // The explicit length keeps the NUL characters in the alphabet; without it the string would
    // stop after the 19 characters before them.
    const std::string alphabet("()% \r\n\txyzUndoCount\0", 21);
    for (int round = 0; round < 200; ++round) {
        std::string body;
        const int len = static_cast<int>(rng() % 400);
        for (int i = 0; i < len; ++i)
            body += alphabet[rng() % alphabet.size()];
        WriteFile(body);
        ASSERT_NO_THROW(LoadPrefsFile(file));
        ASSERT_TRUE(SavePrefsFile(dir / "back"));
        ASSERT_NO_THROW(LoadPrefsFile(dir / "back"));
    }
    // The board is not reset between rounds, so one pass at the end covers the keys left by all
    // 200 files.
    BlackBoard* board = GetPrefsBoard();
    for (int32_t i = 0; i < board->Count(); ++i) {
        Object* k = nullptr;
        board->GetAt(i, &k, nullptr);
        EXPECT_EQ(static_cast<MString*>(k)->GetText().find('\n'), std::string_view::npos);
    }
}

// Keys no code registers: more than a board or the name table can hold
// (the board's sorted insert stopped the load with -108 past 63,900 keys)
// are read without growing either, answer by name and are written back
// once each, as they were read.
TEST_F(PrefsTest, ManyUnknownKeysAreKeptBesideTheBoard) {
    constexpr int kKeys = 70000;
    std::string body;
    for (int i = 0; i < kKeys; ++i)
        body += "(Stranger" + std::to_string(i) + ") (value " + std::to_string(i) + ")\n";
    body += "(UndoCount) (9)\n";
    WriteFile(body);
    const int32_t keysBefore = GetPrefsBoard()->Count();
    const int32_t namesBefore = NameTableUsed();
    ASSERT_NO_THROW(LoadPrefsFile(file));
    EXPECT_EQ(Text("UndoCount"), "9");
    EXPECT_EQ(GetPrefsBoard()->Count(), keysBefore);
    // A small allowance for names that the load itself may intern; the 70,000 unknown keys must
    // not go into the name table.
    EXPECT_LT(NameTableUsed() - namesBefore, 10);

    const std::filesystem::path out = dir / "out";
    ASSERT_TRUE(SavePrefsFile(out));
    std::ifstream in(out, std::ios::binary);
    std::string line;
    std::map<std::string, int> seen;
    while (std::getline(in, line))
        ++seen[line];
    // A sample of 71 keys spread over the range; the count below covers the rest.
    for (int i = 0; i < kKeys; i += 997)
        EXPECT_EQ(seen["(Stranger" + std::to_string(i) + ") (value " + std::to_string(i) + ")"], 1) << i;
    // Counts the different lines: one for each key on the board, one for each unknown key and one
    // for the header. UndoCount was on the board already and adds none.
    EXPECT_EQ(seen.size(), static_cast<size_t>(keysBefore + kKeys + 1));
    EXPECT_EQ(Text("Stranger69999"), "value 69999");
}

// A key of the file that no code registered yet is the program's once it
// reads, sets or registers it: the file's value where the program asks for
// it unless present, one entry on saving in every case.
TEST_F(PrefsTest, UnknownKeysOfTheFileAreTakenOver) {
    // Each key is taken over in its own way: RecentDocName0 by RegisterPrefs, Stranger by a set,
    // PCPanel_9_Loc by a registration and Reader by a mere read. Stranger also appears twice, so
    // neither old value may survive the save.
    WriteFile("(RecentDocName0) (/docs/a.iw10)\n"
              "(Stranger) (one)\n"
              "(PCPanel_9_Loc) (1 2)\n"
              "(Reader) (kept)\n"
              "(Stranger) (two)\n");
    SetLocaleDefaultsHook(+[] { LoadPrefsFile(std::filesystem::temp_directory_path() /
                                              ("iw-prefs-" + std::to_string(::getpid())) / "prefs"); });
    RegisterPrefs();
    SetLocaleDefaultsHook(nullptr);
    // The recent names are registered only where absent, so the path from the file stays and
    // RecentDocName1 gets the empty default.
    EXPECT_EQ(Text("RecentDocName0"), "/docs/a.iw10");
    EXPECT_EQ(Text("RecentDocName1"), "");
    SetPrefByName("Stranger", "three");
    // A plain registration replaces the file's "1 2" with its own value.
    RegisterPref("PCPanel_9_Loc", "0 0");
    EXPECT_EQ(Text("Reader"), "kept");
    const std::filesystem::path out = dir / "out";
    ASSERT_TRUE(SavePrefsFile(out));
    const auto bytes = plat::readFile(out);
    ASSERT_TRUE(bytes);
    for (const char* entry : {"(RecentDocName0) (/docs/a.iw10)\n", "(Stranger) (three)\n", "(PCPanel_9_Loc) (0 0)\n",
                              "(Reader) (kept)\n"}) {
        const size_t at = bytes->find(entry);
        EXPECT_NE(at, std::string::npos) << entry;
        // The second search starts just behind the first match, so an entry written twice is
        // found.
        EXPECT_EQ(bytes->find(entry, at + 1), std::string::npos) << entry;
    }
    EXPECT_EQ(bytes->find("(Stranger) (one)"), std::string::npos);
    EXPECT_EQ(bytes->find("(Stranger) (two)"), std::string::npos);
}

// A file that cannot be read to its end is damaged: the load says so and
// takes nothing of it. A line far longer than the limit is passed over
// without being held, and the lines after it are read.
TEST_F(PrefsTest, DamagedFilesAndOverlongLines) {
    // Unlike the folder above, which raises an exception, a file that opens but cannot be read is
    // reported by the result false.
    EXPECT_FALSE(LoadPrefsFile("/proc/self/mem"));  // every read fails (EIO)
    EXPECT_EQ(Text("UndoCount"), "10");
    // The middle value has 3,145,728 characters. The last line has no line break and must still be
    // read.
    WriteFile("(UndoCount) (8)\n(GuideColor) (" + std::string(3 << 20, 'q') + ")\n(GreekTextBelow) (5)");
    EXPECT_TRUE(LoadPrefsFile(file));
    EXPECT_EQ(Text("UndoCount"), "8");
    EXPECT_EQ(Text("GreekTextBelow"), "5");
    EXPECT_NE(Text("GuideColor").substr(0, 1), "q");
    WriteFile("(UndoCount) (7)\n", "Some other file");
    EXPECT_TRUE(LoadPrefsFile(file));  // not ours: ignored, not damaged
    // Still the 8 of the load before: an ignored file neither brings in its own 7 nor puts the
    // default 10 back.
    EXPECT_EQ(Text("UndoCount"), "8");
}

}  // namespace prefs_test
}  // namespace iw
