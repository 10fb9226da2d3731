// The hyphenation library on the shipped English dictionary and on small
// dictionaries written here byte by byte: opening and its error codes, the
// language table, the word preparation's boundaries, the point checks and
// the ranking, damaged files, and seeded words against pyphen on the same
// patterns.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "text/hyphenation/HyLibrary.h"

namespace iw::hylibrary_test {
namespace {

// Runs the hyphenation calls in the order a caller uses them: open a dictionary, hyphenate a word
// into an array with one byte per character, check the points, rank them and close the handle. A
// non-zero byte at index i means a break after character i, and the tests compare these arrays
// either directly or as a word with dashes. Dictionaries are either the shipped ones or small
// files built in memory and written to a temporary path. The last two tests compare many seeded
// words with the answers of a Python process read through a pipe.
std::string SourceDir() {
    const char* dir = std::getenv("IW_SOURCE_DIR");
    return dir ? dir : ".";
}

std::string EnglishPath() {
    return SourceDir() + "/resources/lang/English/eng.hyp";
}

// The German dictionary also lies in the English folder.
std::string GermanPath() {
    return SourceDir() + "/resources/lang/English/grm.hyp";
}

// The process id keeps test processes running side by side from overwriting each other's files.
// Within one process the same name gives the same path.
std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/hylib_" + std::to_string(::getpid()) + "_" + name;
}

// The stream is closed on return, so the whole file is on disk before HyOpen reads it. An older
// file of that name is replaced.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Lowest byte first: 0x0102 is written as 02 01 00 00.
void Put32(std::string& out, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<char>(v >> (8 * k)));
}

// A format 7 dictionary without patterns: header, nine zero counts, the
// two symbol maps.
std::string EmptyDictionary(uint8_t format, uint8_t language) {
    // The tests patch this layout by offset: format at 0, language at 1, "HY" at 2, the counts
    // from 6 and the maps from 42. The whole is 6 + 36 + 512 = 554 bytes.
    std::string b;
    b.push_back(static_cast<char>(format));
    b.push_back(static_cast<char>(language));
    b += "HY";
    b.push_back(0);
    b.push_back(0);
    for (int i = 0; i < 9; ++i)
        Put32(b, 0);
    b.append(512, '\0');
    return b;
}

// Owns the handle for one scope. A failed open leaves h null, so tests assert on h before using
// it; the destructor may still run, since HyClose accepts null. Do not copy it, or two objects
// would close one handle.
struct Dictionary {
    HyHandle* h = nullptr;
    explicit Dictionary(const std::string& path) {
        int32_t error = 0;
        h = HyOpen(path.c_str(), 0, &error);
    }
    ~Dictionary() { HyClose(h); }
};

// The word with "-" after every character that has a non-zero code.
std::string Marked(HyHandle* h, const std::string& word, int32_t* count = nullptr) {
    // The 0xEE filling is not zero, so a position that HyHyphenate fails to write shows up as a
    // wrong dash instead of passing as no point.
    std::vector<uint8_t> points(word.size() + 1, 0xEE);
    const int32_t n = HyHyphenate(reinterpret_cast<const uint8_t*>(word.c_str()), points.data(), h);
    if (count)
        *count = n;
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        out += word[i];
        if (points[i])
            out += '-';
    }
    return out;
}

TEST(HyLibrary, OpenReportsEachFailureByItsCode) {
    // Each bad dictionary is this one with a single change, so the expected code has only one
    // possible cause.
    const std::string good = EmptyDictionary(7, 1);
    std::string noMagic = good;
    noMagic[2] = 'X';
    std::string format8 = good;
    format8[0] = 8;
    // One past 28, the highest language id the tests treat as supported.
    std::string language29 = good;
    language29[1] = 29;
    std::string hugeCount = good;
    // The two bytes make the first count 65535, in a file of only 554 bytes.
    hugeCount[6] = '\xFF';  // N0: more index than the file holds
    hugeCount[7] = '\xFF';
    struct Case {
        const char* what;
        std::string bytes;
        int32_t error;
    };
    // Format 6 stores the nine counts in two bytes each, hence 6 + 18 + 512 bytes. The language
    // byte may carry a flag in its top bit: 10 | 0x80 must still open as language 10 and not fail
    // as out of range.
    const Case cases[] = {
        {"a good empty dictionary", good, 0},
        {"format 6", EmptyDictionary(6, 2).substr(0, 6 + 18 + 512), 0},
        {"the flag bit on Dutch", EmptyDictionary(7, 10 | 0x80), 0},
        {"truncated header", good.substr(0, 4), 3},
        {"truncated symbol maps", good.substr(0, 300), 3},
        {"no \"HY\"", noMagic, 4},
        {"format 8", format8, 5},
        {"language 29", language29, 6},
        {"a count beyond the file", hugeCount, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TempPath("open.hyp");
        WriteFile(path, c.bytes);
        // Starting from -1 proves that HyOpen also writes the code on success, where it must be 0.
        int32_t error = -1;
        HyHandle* h = HyOpen(path.c_str(), 0, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(h != nullptr, c.error == 0);
        HyClose(h);
        std::remove(path.c_str());
    }
    int32_t error = -1;
    EXPECT_EQ(HyOpen("/nonexistent/eng.hyp", 0, &error), nullptr);
    EXPECT_EQ(error, 2);
    EXPECT_EQ(HyOpen(nullptr, 0, &error), nullptr);
    // The error pointer is required: without it even a dictionary that opens elsewhere gives null.
    EXPECT_EQ(HyOpen(EnglishPath().c_str(), 0, nullptr), nullptr);
    HyClose(nullptr);
}

TEST(HyLibrary, LanguageIdsByStemUpperCaseNameAndName) {
    struct Case {
        const char* text;
        int32_t id;
    };
    // Stem and name are both accepted in any case, and a hyphen counts the same as an underscore.
    // Unknown, empty and null text give 0, which is no language.
    const Case cases[] = {{"ENG", 1}, {"english", 1},          {"English", 1},          {"xyz", 0},
                          {"grm", 2}, {"Canadian-French", 13}, {"canadian_french", 13}, {"hun", 28},
                          {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(HyLanguageId(c.text), c.id) << c.text;
    EXPECT_EQ(HyLanguageId(nullptr), 0);
    EXPECT_STREQ(HyLanguageName(18), "Russian");
    EXPECT_STREQ(HyLanguageFileStem(26), "trk");
    // Ids outside 1 to 28 give an empty string and not null, so callers can use the result
    // directly.
    EXPECT_STREQ(HyLanguageName(0), "");
    EXPECT_STREQ(HyLanguageFileStem(29), "");
    EXPECT_TRUE(HyLanguageSupported(28));
    EXPECT_FALSE(HyLanguageSupported(0));
}

TEST(HyLibrary, EnglishWordsAndTheirBoundaries) {
    Dictionary d(EnglishPath());
    ASSERT_NE(d.h, nullptr);
    struct Case {
        const char* word;
        const char* marked;
    };
    // A digit blocks only its own part: "x1raycomputer" stays whole while "hyphenation" after the
    // hyphen is divided. The double dash there is the word's own hyphen followed by the point set
    // on it. A period at the end does no harm, but one inside, as in "co.computer", stops all
    // points. Letters before an apostrophe are still divided.
    const Case cases[] = {
        {"hyphenation", "hy-phen-ation"},
        {"Hyphenation", "Hy-phen-ation"},
        {"composition", "com-po-si-tion"},
        {"declination", "dec-li-na-tion"},  // a whole-word exception
        {"cat", "cat"},
        {"big-red-top", "big-red-top"},  // every part under four letters: no points at all
        {"dog's", "dog's"},
        {"hyphenation's", "hy-phen-ation's"},
        {"x1ray", "x1ray"},
        {"x1raycomputer-hyphenation", "x1raycomputer--hy-phen-ation"},
        {"computer.", "com-put-er."},
        {"co.computer", "co.computer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Marked(d.h, c.word), c.marked) << c.word;
}

// German words in code page 850 (0x84 a-umlaut, 0x94 o-umlaut, 0x81
// u-umlaut, 0xE1 sharp s), upper-case ones lowered for the lookup.
TEST(HyLibrary, GermanWordsAndTheirBoundaries) {
    Dictionary d(GermanPath());
    ASSERT_NE(d.h, nullptr);
    struct Case {
        const char* word;
        const char* marked;
    };
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // "\x81b" would be read as one escape and not as u-umlaut and b.
    const Case cases[] = {
        {"silbentrennung", "sil-ben-tren-nung"},
        {"Silbentrennung", "Sil-ben-tren-nung"},
        {"donaudampfschifffahrt", "do-nau-dampf-schiff-fahrt"},
        {"h\x84user", "h\x84u-ser"},
        {"H\x8Euser", "H\x8Eu-ser"},  // capital A-umlaut
        {"\x81" "bergr\x94\xE1" "en", "\x81" "ber-gr\x94-\xE1" "en"},
        {"stra\xE1" "e", "stra-\xE1" "e"},
        {"fu\xE1" "ballspieler", "fu\xE1-ball-spie-ler"},
        {"bundesverfassungsgericht", "bun-des-ver-fas-sungs-ge-richt"},
        {"kindergarten-aufbewahrungsort", "kin-der-gar-ten--auf-be-wah-rungs-ort"},
        {"Haus", "Haus"},
        {"ost-see", "ost-see"},  // every part under four letters
    };
    for (const Case& c : cases)
        EXPECT_EQ(Marked(d.h, c.word), c.marked) << c.word;
}

TEST(HyLibrary, NoPointNearAHyphenAndNoneBeyondThe63rdLetter) {
    Dictionary d(EnglishPath());
    ASSERT_NE(d.h, nullptr);
    // Seeded, so a failing word comes back on the next run. Words have two to four parts of 1 to
    // 12 letters, so many parts are too short to divide and many points would fall close to a
    // hyphen.
    std::mt19937 rng(170);
    for (int round = 0; round < 200; ++round) {
        std::string word;
        const int parts = 2 + static_cast<int>(rng() % 3);
        for (int p = 0; p < parts; ++p) {
            if (p)
                word += '-';
            const int n = 1 + static_cast<int>(rng() % 12);
            for (int k = 0; k < n; ++k)
                word += static_cast<char>('a' + rng() % 26);
        }
        std::vector<uint8_t> points(word.size(), 0);
        HyHyphenate(reinterpret_cast<const uint8_t*>(word.c_str()), points.data(), d.h);
        // The window runs from i - 1 to i + 2, the two letters before the break and the two after
        // it. It is cut at both ends of the word, because i - 1 would wrap around for i = 0.
        for (size_t i = 0; i < word.size(); ++i) {
            // The point on a hyphen itself is allowed, as breaking there needs no extra letters.
            if (!points[i] || word[i] == '-')
                continue;
            // A break after word[i]: two letters on each side before any
            // hyphen.
            for (size_t k = (i >= 1 ? i - 1 : 0); k <= std::min(word.size() - 1, i + 2); ++k)
                EXPECT_NE(word[k], '-') << word << " at " << i;
        }
    }
    // Seven copies make 77 letters, which are cut to 70.
    std::string longWord;
    while (longWord.size() < 70)
        longWord += "hyphenation";
    longWord.resize(70);
    // The filling means the tail must be written as zero, not merely left alone.
    std::vector<uint8_t> points(70, 0xEE);
    const int32_t n = HyHyphenate(reinterpret_cast<const uint8_t*>(longWord.c_str()), points.data(), d.h);
    // Shows that the long word is still divided in its first part and not refused as a whole.
    EXPECT_GT(n, 0);
    // Index 62 is the 63rd letter, the first one that may no longer carry a point.
    for (size_t i = 62; i < 70; ++i)
        EXPECT_EQ(points[i], 0) << i;
}

TEST(HyLibrary, CheckPointsDropsRuleCodesAndCountsTheRest) {
    const uint8_t word[] = "abcdefgh";
    // Values of 16 and above are cleared in place and the rest stay. Kept here are 4, 5, 6 and 15,
    // so the count is 4; 0x24, 0x74 and 16 become 0.
    uint8_t points[8] = {0, 4, 0x24, 5, 0x74, 6, 15, 16};
    EXPECT_EQ(HyCheckPoints(word, points), 4);
    const uint8_t expected[8] = {0, 4, 0, 5, 0, 6, 15, 0};
    EXPECT_EQ(std::memcmp(points, expected, 8), 0);
    EXPECT_EQ(HyCheckPoints(nullptr, points), 0);
}

TEST(HyLibrary, RankingByLanguage) {
    struct Case {
        const char* what;
        uint8_t language;
        const char* word;
        std::vector<uint8_t> before, after;
    };
    // In the arrays 5 is a good point, 6 a poor one and 4 a point not yet graded. In
    // "abcdef-ghijkl" the hyphen is at index 6, so that entry turns to 5 and the other points to
    // 6. In "abcd-efgh" the hyphen is at 4, so the good one is index 3. French lowers only the
    // points near the ends, 0 and 5 of eight letters, and leaves 2 and 4 as they are.
    const Case cases[] = {
        {"German hyphenated: only the point after the hyphen is good",
         2,
         "abcdef-ghijkl",
         {0, 4, 0, 4, 0, 0, 4, 0, 4, 0, 4, 0, 0},
         {0, 6, 0, 6, 0, 0, 5, 0, 6, 0, 6, 0, 0}},
        {"German without hyphen: unchanged", 2, "abcdefgh", {0, 4, 0, 4, 0, 0, 0, 0}, {0, 4, 0, 4, 0, 0, 0, 0}},
        {"Russian: unchanged", 18, "abcdefgh", {0, 4, 0, 4, 0, 4, 0, 0}, {0, 4, 0, 4, 0, 4, 0, 0}},
        {"French: the edges are poor", 3, "abcdefgh", {4, 0, 4, 0, 4, 4, 0, 0}, {6, 0, 4, 0, 4, 6, 0, 0}},
        {"Polish: the point before the hyphen is good",
         23,
         "abcd-efgh",
         {0, 4, 0, 4, 0, 0, 4, 0, 0},
         {0, 6, 0, 5, 0, 0, 6, 0, 0}},
        {"two letters: cleared", 1, "ab", {4, 4}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TempPath("rank.hyp");
        // Without patterns only the language byte differs between the files, so the grading can
        // depend on nothing else in them. The points are given by hand and not found.
        WriteFile(path, EmptyDictionary(7, c.language));
        Dictionary d(path);
        ASSERT_NE(d.h, nullptr);
        std::vector<uint8_t> points = c.before;
        HyRankPoints(reinterpret_cast<const uint8_t*>(c.word), points.data(), d.h);
        EXPECT_EQ(points, c.after);
        std::remove(path.c_str());
    }
}

// Dutch and Catalan rule codes on words built for them, before
// HyCheckPoints removes them; the Dutch dictionary carries a special table
// with the stem "kaa" (first data byte 2).
TEST(HyLibrary, DutchAndCatalanRuleCodes) {
    std::string dutch = EmptyDictionary(7, 10);
    // The explicit length and the added zero give five bytes: the data byte, three letters and the
    // terminator.
    const std::string special = std::string("\x02kaa", 4) + '\0';
    // The size counts the leading byte pushed below as well, so 5 + 1 = 6.
    const uint32_t n6 = static_cast<uint32_t>(special.size()) + 1;
    // The seventh count starts at 6 + 6 * 4 = 30 and is written lowest byte first. It must match
    // the bytes appended after the maps.
    for (int k = 0; k < 4; ++k)
        dutch[6 + 6 * 4 + k] = static_cast<char>(n6 >> (8 * k));
    dutch.push_back(1);  // one data byte per entry
    dutch += special;
    struct Case {
        const char* what;
        std::string bytes;
        std::string word;
        size_t at;
        uint8_t code;
    };
    // The index names the character before the break: in "maatje" it is 2, after "maa". The same
    // ending gets 0x64 or 0x54 depending only on whether the stem before it is in the special
    // table. In the Catalan word the index is that of the dot itself.
    const Case cases[] = {
        {"tje after a doubled vowel, stem absent", dutch, "maatje", 2, 0x64},
        {"tje after a doubled vowel, stem listed", dutch, "kaatjes", 2, 0x54},
        {"the en ending after i", dutch, "kopi\x89n", 3, 0x34},
        {"the en ending after another letter", dutch, "zee\x89n", 2, 0x44},
        {"the middle dot", EmptyDictionary(7, 17), "col\xFAlegi", 3, 0x84},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = TempPath("rules.hyp");
        WriteFile(path, c.bytes);
        Dictionary d(path);
        ASSERT_NE(d.h, nullptr);
        // The dictionaries hold no patterns, so a point found here can only come from a language
        // rule.
        std::vector<uint8_t> points(c.word.size(), 0);
        HyHyphenate(reinterpret_cast<const uint8_t*>(c.word.c_str()), points.data(), d.h);
        EXPECT_EQ(points[c.at], c.code);
        // All these codes are above 15, so the check clears them, and with no other point in the
        // word the count is 0.
        EXPECT_EQ(HyCheckPoints(reinterpret_cast<const uint8_t*>(c.word.c_str()), points.data()), 0)
            << "rule codes never reach the composer";
        std::remove(path.c_str());
    }
}

TEST(HyLibrary, EnglishRankingKeepsThePointsAndGradesThem) {
    Dictionary d(EnglishPath());
    ASSERT_NE(d.h, nullptr);
    for (const char* w : {"hyphenation", "reciprocity", "possibilities", "table", "dog's-ear"}) {
        std::vector<uint8_t> points(std::strlen(w), 0);
        HyHyphenate(reinterpret_cast<const uint8_t*>(w), points.data(), d.h);
        HyCheckPoints(reinterpret_cast<const uint8_t*>(w), points.data());
        // Ranking changes the array in place, so the unranked points are kept for the comparison.
        // Ranking may change a grade but must neither add nor drop a point.
        std::vector<uint8_t> ranked = points;
        HyRankPoints(reinterpret_cast<const uint8_t*>(w), ranked.data(), d.h);
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i] != 0, ranked[i] != 0) << w << " at " << i;
            if (ranked[i]) {
                // The grade is in the low four bits, so the upper ones are masked off before the
                // range 4 to 6 is tested.
                EXPECT_TRUE((ranked[i] & 0x0F) >= 4 && (ranked[i] & 0x0F) <= 6) << w;
            }
        }
    }
}

TEST(HyLibrary, DamagedDictionariesNeverReadOutOfBounds) {
    std::ifstream in(EnglishPath(), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing file reads as an empty string. Stopping here also keeps the remainders by size
    // below from dividing by zero.
    ASSERT_GT(good.size(), 4096u);
    std::mt19937 rng(1700);
    const std::string path = TempPath("damaged.hyp");
    for (int round = 0; round < 120; ++round) {
        std::string bytes = good;
        // One round in three cuts the file at a random length, which may be 0. The others keep the
        // length and overwrite bytes, so counts and offsets may point anywhere.
        if (round % 3 == 0) {
            bytes.resize(rng() % bytes.size());
        } else {
            // The limit is drawn again before every step, so at least one byte is written and long
            // runs of changes are rare.
            for (int k = 0; k < 1 + static_cast<int>(rng() % 40); ++k)
                bytes[rng() % bytes.size()] = static_cast<char>(rng());
        }
        WriteFile(path, bytes);
        int32_t error = 0;
        HyHandle* h = HyOpen(path.c_str(), 0, &error);
        // Damage may be noticed on opening or not; both are accepted. A refusal must carry a known
        // code from 1 to 6.
        if (!h) {
            EXPECT_GE(error, 1);
            EXPECT_LE(error, 6);
            continue;
        }
        // A damaged dictionary that still opens goes through the full chain of calls. The points
        // are not compared, since changed patterns can give any result; what counts is that the
        // calls return.
        for (const char* w : {"hyphenation", "composition", "reciprocity", "zyzzyva", "antidisestablishment"}) {
            std::vector<uint8_t> points(std::strlen(w), 0);
            HyHyphenate(reinterpret_cast<const uint8_t*>(w), points.data(), h);
            HyCheckPoints(reinterpret_cast<const uint8_t*>(w), points.data());
            HyRankPoints(reinterpret_cast<const uint8_t*>(w), points.data(), h);
        }
        HyClose(h);
    }
    std::remove(path.c_str());
}

// Seeded words, half built from pattern fragments and half random letters,
// against pyphen on the pattern file the shipped dictionary was compiled
// from, with two letters kept on either side.
TEST(HyLibrary, EnglishPointsEqualPyphensOnSeededWords) {
    const char* patterns = "/usr/share/hyphen/hyph_en_US.dic";
    // Both the Python module and the pattern file come from the system, so their absence skips the
    // test instead of failing it.
    if (std::system("/usr/bin/python3 -c 'import pyphen' 2>/dev/null") != 0 || !std::ifstream(patterns))
        GTEST_SKIP() << "pyphen or hyph_en_US.dic is not installed (scripts/packages)";
    Dictionary d(EnglishPath());
    ASSERT_NE(d.h, nullptr);
    // pyphen's points through pyphen_points.py: the same positions without
    // pyphen's lookups of substrings no pattern starts with, checked against
    // pyphen itself on a share of the words.
    const char* data = std::getenv("IW_TEST_DATA");
    // The script stands inside double quotes for the shell, so the Python code must keep to single
    // quotes and avoid characters the shell expands there. Odd rounds make 4 to 63 random letters;
    // even ones join the letters of random patterns until there are at least four and cut the
    // result at 63, the longest stretch the library divides. A line holds the word and then its
    // positions.
    const std::string command =
        "/usr/bin/python3 -c \"\n"
        "import random, sys, pyphen\n"
        "sys.path.insert(0, '" +
        std::string(data ? data : "tests/data") +
        "/hyphenation')\n"
        "from pyphen_points import Points\n"
        "d = Points(pyphen.Pyphen(filename='" +
        std::string(patterns) +
        "', left=2, right=2))\n"
        "rng = random.Random(170)\n"
        "keys = open('" +
        patterns +
        "', encoding='utf-8').read().split()[3:]\n"
        "frags = [''.join(c for c in k if 'a' <= c <= 'z') for k in keys]\n"
        "frags = [f for f in frags if f]\n"
        "for i in range(100000):\n"
        "    if i % 2:\n"
        "        w = ''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in "
        "range(rng.randint(4, 63)))\n"
        "    else:\n"
        "        w = ''\n"
        "        while len(w) < 4 or (rng.random() < 0.5 and len(w) < 50): w += "
        "rng.choice(frags)\n"
        "        w = w[:63]\n"
        "    print(w, *d.positions(w))\n"
        "\"";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Enough for the longest line: 63 letters and about sixty numbers of at most two digits come
    // to under 260 characters. A line split over two reads would be counted as two words.
    char line[512];
    size_t checked = 0, differ = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        std::vector<uint8_t> expected(word.size(), 0);
        // The script counts the letters before a break, the library marks the last of them, so
        // position p is index p - 1: for "hy-phen" position 2 sets index 1.
        for (int p = 0; s >> p;)
            expected[static_cast<size_t>(p - 1)] = 1;
        std::vector<uint8_t> points(word.size(), 0);
        HyHyphenate(reinterpret_cast<const uint8_t*>(word.c_str()), points.data(), d.h);
        // Only the places are compared, so the library's values are reduced to 0 and 1 like the
        // expected ones.
        for (uint8_t& p : points)
            p = p != 0;
        ++checked;
        // The counter goes up for every difference, but only the first ten are printed; the total
        // is tested at the end.
        if (points != expected && ++differ <= 10)
            ADD_FAILURE() << word << ": " << line;
    }
    ::pclose(pipe);
    // If the script fails early the loop sees few or no lines and finds no difference, so the
    // number of words is tested as well.
    EXPECT_EQ(checked, 100000u);
    EXPECT_EQ(differ, 0u);
}

// Seeded German words against pyphen. hyph_de_DE.dic holds patterns format 7
// cannot (values more than ten characters into a pattern, level 8 inside
// words), which the compiler skips: on the patterns the format holds the
// points equal pyphen's for every word; on the whole file they agree for
// about half of these words (far more for real words: README.md).
TEST(HyLibrary, GermanPointsEqualPyphensOnThePatternsTheFormatHolds) {
    const char* patterns = "/usr/share/hyphen/hyph_de_DE.dic";
    if (std::system("/usr/bin/python3 -c 'import pyphen' 2>/dev/null") != 0 || !std::ifstream(patterns))
        GTEST_SKIP() << "pyphen or hyph_de_DE.dic is not installed (scripts/packages)";
    Dictionary d(GermanPath());
    ASSERT_NE(d.h, nullptr);
    const char* data = std::getenv("IW_TEST_DATA");
    const std::string command = std::string("/usr/bin/python3 ") + (data ? data : "tests/data") +
                                "/hyphenation/german_oracle.py " + patterns + " 100000 170";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // Turns a list of positions into the same 0 and 1 form as the points. Numbers outside the word
    // are ignored, so they cannot write past the array, and an empty field gives no points.
    auto positions = [](const std::string& field, size_t length) {
        std::vector<uint8_t> v(length, 0);
        std::istringstream s(field);
        for (int p = 0; s >> p;)
            if (p >= 1 && static_cast<size_t>(p) <= length)
                v[static_cast<size_t>(p - 1)] = 1;
        return v;
    };
    char line[512];
    size_t checked = 0, differ = 0, agreeWhole = 0;
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        // A line is the word, the positions from the patterns the format holds and those from the
        // whole file, with tabs between. If there is no tab at all, t1 + 1 wraps to 0 and the
        // second search fails too, so testing t2 covers both.
        const size_t t1 = text.find('\t'), t2 = text.find('\t', t1 + 1);
        ASSERT_NE(t2, std::string::npos) << text;
        const std::string word = text.substr(0, t1);
        std::vector<uint8_t> points(word.size(), 0);
        HyHyphenate(reinterpret_cast<const uint8_t*>(word.c_str()), points.data(), d.h);
        for (uint8_t& p : points)
            p = p != 0;
        ++checked;
        // The first list must agree for every word.
        if (points != positions(text.substr(t1 + 1, t2 - t1 - 1), word.size()) && ++differ <= 10)
            ADD_FAILURE() << text;
        // The second list is only counted, because differences are expected there.
        agreeWhole += points == positions(text.substr(t2 + 1), word.size());
    }
    ::pclose(pipe);
    EXPECT_EQ(checked, 100000u);
    EXPECT_EQ(differ, 0u);
    // The figure README.md records; a drop means patterns the format holds
    // were lost too.
    EXPECT_GE(agreeWhole, 55000u);
    // Puts the figure into the test report, so a slow decline above the limit can still be seen.
    RecordProperty("agree_with_whole_file", std::to_string(agreeWhole));
    std::printf("German: %zu of %zu seeded words as on the whole pattern file\n", agreeWhole, checked);
}

}  // namespace
}  // namespace iw::hylibrary_test
