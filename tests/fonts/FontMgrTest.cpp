// The font manager and its families: listing and finding families, the
// family iterator, the style tables against fontTools readings of the font
// files, kerning, and the choice of the default font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Resources/AppResources.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontTestSupport.h"
#include "fonts/KVXFont.h"

namespace iw {
namespace {

using fonttest::InstalledFonts;
using fonttest::Oracle;
using fonttest::ReadOracle;

// Holds the font manager's answers against independent readings: the platform's own list for
// names, and an oracle that reads the font files for heights, widths and kerning. The fixture
// gives each test a fresh runtime under the pinned configuration. InstalledFonts objects add fonts
// under chosen names for as long as they live, while a change of configuration or edition in
// mid-test has to be followed by RefreshFonts before the manager is asked again. Families and
// faces handed out by the manager are counted and released by the tests; the objects that an
// iterator answers are only borrowed.
class FontMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
    }
    void TearDown() override { Runtime::Get().Reset(); }

    // Returns a value, so it can only EXPECT and not ASSERT: when the lookup fails the test goes
    // on with an empty pointer, which a caller has to check before using it.
    static OPtr<CIwFontFamily> Family(const char* name) {
        CIwFontFamily* family = nullptr;
        EXPECT_EQ(GetFontMgr()->FindFamily(name, &family, nullptr), kFontResultOk) << name;
        OPtr<CIwFontFamily> hold(family);
        ReleaseObj(family);
        return hold;
    }

    // A new iterator stands before the first family, so Next both moves and answers and the loop
    // needs no call to First. Only the iterator is released, not the families it hands out.
    static std::vector<std::string> Walk() {
        std::vector<std::string> names;
        IDklIterator* it = nullptr;
        EXPECT_EQ(GetFontMgr()->EnumFamilies(&it), kFontResultOk);
        Object* value = nullptr;
        while (it->Next(&value) == kFontResultOk)
            names.push_back(static_cast<CIwFontFamily*>(value)->NameText());
        it->Release();
        return names;
    }
};

TEST_F(FontMgrTest, FamiliesAreTheInstalledOnesInByteOrderFoundByExactName) {
    const InstalledFonts fonts({{fonttest::kLiberationSans, "case test"},
                                {fonttest::kLiberationSans, "Case Test"},
                                {fonttest::kLiberationSans, "@Vertical Test"},
                                {fonttest::kLiberationSans, "Times New Roman"}});
    ASSERT_TRUE(fonts.ok());
    const std::vector<std::string> names = Walk();
    std::vector<std::string> expected;
    for (const plat::FontFamilyStyles& f : plat::fontFamilies())
        expected.push_back(f.faceName);
    EXPECT_EQ(names, expected) << "every installed family, once";
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // Byte order puts 'C' (0x43) before 'c' (0x63), so these two names, alike but for case, stay
    // apart and in a fixed order.
    EXPECT_LT(std::find(names.begin(), names.end(), "Case Test"), std::find(names.begin(), names.end(), "case test"))
        << "upper case first";
    // A leading '@' marks the vertical form of a font on Windows. One was installed above, so its
    // absence here shows that such names are filtered out.
    for (const std::string& n : names)
        EXPECT_NE(n[0], '@') << n;

    // A missing space is forgiven, as in "CaseTest" for "Case Test", but a difference in case is
    // not, nor is a mere beginning such as "Times". An empty name is answered like a null one.
    struct Case {
        const char* asked;
        int32_t result;
        const char* found;
    } cases[] = {
        {"Case Test", kFontResultOk, "Case Test"},
        {"case test", kFontResultOk, "case test"},
        {"CASE TEST", kFontResultNone, ""},
        {"CaseTest", kFontResultOk, "Case Test"},
        {"TimesNewRoman", kFontResultOk, "Times New Roman"},
        {"Times New Roman", kFontResultOk, "Times New Roman"},
        {"Times", kFontResultNone, ""},
        {"@Vertical Test", kFontResultNone, ""},
        {"Liberation Sans", kFontResultOk, "Liberation Sans"},
        {"", kFontResultPointer, ""},
    };
    for (const Case& c : cases) {
        // The pointer starts as a bogus non-null value, so a failing lookup has to overwrite it
        // with null. Were it left alone, the NameText call below would go through address 1.
        CIwFontFamily* family = reinterpret_cast<CIwFontFamily*>(1);
        EXPECT_EQ(GetFontMgr()->FindFamily(c.asked, &family, nullptr), c.result) << c.asked;
        EXPECT_EQ(family ? family->NameText() : std::string(), c.found) << c.asked;
        ReleaseObj(family);
    }
    CIwFontFamily* family = reinterpret_cast<CIwFontFamily*>(1);
    EXPECT_EQ(GetFontMgr()->FindFamily(nullptr, &family, nullptr), kFontResultPointer);
    EXPECT_EQ(family, nullptr);
    EXPECT_EQ(GetFontMgr()->FindFamily("Case Test", nullptr, nullptr), kFontResultPointer);
}

TEST_F(FontMgrTest, TheIteratorWalksBothWaysAndAnswersItsInterfaces) {
    IDklIterator* it = nullptr;
    ASSERT_EQ(GetFontMgr()->EnumFamilies(&it), kFontResultOk);
    const int32_t count = GetFontMgr()->FamilyCount();
    ASSERT_GT(count, 2);
    Object* value = nullptr;
    int32_t visited = 0;
    while (it->Next(&value) == kFontResultOk)
        ++visited;
    EXPECT_EQ(visited, count);
    // At the end, Previous steps back first; at the first entry it sets the
    // before-first flag, and the next Previous answers 1.
    int32_t back = 0;
    // With families A, B and C this answers C, B, A and then fails. The failing call must leave
    // value alone, since it is compared with the first entry below.
    while (it->Previous(&value) == kFontResultOk)
        ++back;
    EXPECT_EQ(back, count);
    Object* first = nullptr;
    EXPECT_EQ(it->First(&first), kFontResultOk);
    EXPECT_EQ(value, first) << "the last Previous answered the first entry";
    // The iterator stands on the first entry without the flag, so one call still answers that
    // entry and sets the flag, and only the second one fails.
    EXPECT_EQ(it->Previous(&value), kFontResultOk) << "First cleared the flag";
    EXPECT_EQ(it->Previous(&value), kFontResultNone);
    Object* last = nullptr;
    EXPECT_EQ(it->Last(&last), kFontResultOk);
    // Walk() makes an iterator of its own, so it does not move this one.
    EXPECT_EQ(static_cast<CIwFontFamily*>(last)->NameText(), Walk().back());
    EXPECT_EQ(it->Reset(), kFontResultOk);
    // After Reset, Current answers the first entry at once, with no call to Next.
    EXPECT_EQ(it->Current(&value), kFontResultOk);
    EXPECT_EQ(value, first);
    EXPECT_EQ(it->Next(nullptr), kFontResultPointer);
    EXPECT_EQ(it->Reserved(), kFontResultNotImpl);

    void* out = nullptr;
    EXPECT_EQ(it->QueryInterface(kIID_IDklIterator, &out), kFontResultOk);
    EXPECT_EQ(out, it);
    EXPECT_EQ(it->QueryInterface(kIID_IUnknown, &out), kFontResultOk);
    InterfaceId other = kIID_IDklIterator;
    // One flipped bit in the last byte gives an identifier that the iterator does not know. All 16
    // bytes have to be compared to notice it.
    other[15] ^= 1;
    out = it;
    EXPECT_EQ(it->QueryInterface(other, &out), kResultNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(it->QueryInterface(other, nullptr), kResultInvalidArg);
    // EnumFamilies gave one reference and each of the two successful queries added one, which
    // makes three. The refused queries added none, so the releases answer 2, 1 and 0, and the
    // iterator must not be touched afterwards.
    EXPECT_EQ(it->Release(), 2);
    EXPECT_EQ(it->Release(), 1);
    EXPECT_EQ(it->Release(), 0);
}

TEST_F(FontMgrTest, StyleTablesFollowTheFileAtA512Cell) {
    struct Case {
        const char* family;
        const char* file;
    } cases[] = {{"DejaVu Sans", fonttest::kDejaVuSans}, {"Liberation Sans", fonttest::kLiberationSans}};
    for (const Case& c : cases) {
        const Oracle o = ReadOracle(c.file);
        ASSERT_GT(o.upem, 0);
        OPtr<CIwFontFamily> family = Family(c.family);
        uint16_t mask = 0;
        EXPECT_EQ(family->GetStyleMask(&mask), kFontResultOk);
        EXPECT_EQ(mask, 0xF) << c.family;
        // Two divisors are in play: ascent and descent are stored as parts of the cell, widths as
        // parts of the em inside it. The expected values go through pixels at this size first, so
        // they carry the same pixel steps as the tables.
        const int cell = o.Cell512(), em = o.Em512();
        Fixed v = 0;
        family->GetAscent(0, &v);
        EXPECT_EQ(v, int64_t(o.Px(o.winAscent)) * 65536 / cell) << c.family;
        family->GetDescent(0, &v);
        EXPECT_EQ(v, int64_t(o.Px(o.winDescent)) * 65536 / cell) << c.family;
        family->GetAverageWidth(0, &v);
        EXPECT_EQ(v, int64_t(o.Px(o.xAvg)) * 65536 / em) << c.family;
        for (int code = 0; code < 256; ++code) {
            const char bytes[2] = {char(code), 0};
            Fixed width = 0;
            family->CharWidth(0, 0, bytes, &width);
            auto it = o.advances.find(code);
            // A code for which the oracle has no advance is expected at 0x8000, which is half an
            // em in 16.16 fixed point.
            const Fixed expected = it == o.advances.end() ? 0x8000 : Fixed(int64_t(o.Px(it->second)) * 65536 / em);
            EXPECT_EQ(width, expected) << c.family << " code " << code;
        }
        // Starting from 9 shows that the 0 checked below was written by the call.
        uint8_t charset = 9;
        EXPECT_EQ(family->GetCharset(&charset), kFontResultOk);
        EXPECT_EQ(charset, 0);
        uint16_t flags = 0;
        family->GetFlags(&flags);
        EXPECT_EQ(flags, kFamilyTrueType | kFamilyDoubleByteSystem);
        char ps[kPostScriptNameBytes];
        EXPECT_EQ(family->GetPostScriptName(0, ps), kFontResultOk);
        EXPECT_EQ(std::string(ps), o.psName);
        int16_t style = -1;
        // The plain face's PostScript name carries no style suffix, so adding "-Bold" names the
        // bold face of the same family, which is style 1.
        EXPECT_EQ(family->FindStyleByPostScriptName((o.psName + "-Bold").c_str(), &style), kFontResultOk);
        EXPECT_EQ(style, 1);
    }
}

TEST_F(FontMgrTest, MeasuringRunsAndCharWidthModes) {
    OPtr<CIwFontFamily> family = Family("Liberation Sans");
    const auto width = [&](const char* text, int16_t count) {
        Fixed w = 0;
        EXPECT_EQ(family->MeasureText(0, count, text, &w), kFontResultOk);
        return w;
    };
    // Mode 0 gives the width of a single character. The runs below must be the plain sums of
    // these, since the family's MeasureText leaves kerning to GetKernPair.
    Fixed a = 0, b = 0;
    family->CharWidth(0, 0, "A", &a);
    family->CharWidth(0, 0, "B", &b);
    struct Case {
        const char* label;
        const char* text;
        int16_t count;
        Fixed expected;
    } cases[] = {
        {"one", "A", 1, a},
        {"two", "AB", 2, a + b},
        {"stops at a NUL", "AB\0BA", 5, a + b},
        {"empty", "", 0, 0},
        {"negative count", "AB", -3, 0},
    };
    // The third text has five bytes after its opening quote but ends for the measure at the NUL,
    // so a count of 5 still gives A + B. A count below zero measures nothing.
    for (const Case& c : cases)
        EXPECT_EQ(width(c.text, c.count), c.expected) << c.label;
    Fixed half = 0;
    family->CharWidth(0, 2, "AB", &half);
    EXPECT_EQ(half, (b - a) / 2);
    // If two widths are equal, their half difference is 0 and says nothing about which is taken
    // from which. i and W differ clearly, so this pair settles the order: second less first.
    family->CharWidth(0, 2, "iW", &half);
    Fixed i = 0, w = 0;
    family->CharWidth(0, 0, "i", &i);
    family->CharWidth(0, 0, "W", &w);
    EXPECT_EQ(half, (w - i) / 2);
    family->CharWidth(0, 2, "Wi", &half);
    EXPECT_LT(half, 0) << "may be negative";
}

TEST_F(FontMgrTest, KerningPairsAreTheFilesOwnAmountsInEms) {
    // Every pair of three faces: a 'kern' table (Liberation Serif), GPOS
    // class pairs alone (DejaVu Sans without its 'kern' table) and GPOS glyph
    // pairs of an OpenType CFF face (Nimbus Sans). The family's amount is
    // the file's, in font units over units per em, whatever the face's
    // cell: no pair missing, none added.
    const InstalledFonts installed(std::vector<InstalledFonts::Font>{
        {fonttest::kDejaVuSans, "GposClass Test", false, "", true}, {fonttest::kNimbusSans, "CffGpos Test"}});
    ASSERT_TRUE(installed.ok());
    struct Case {
        const char* family;
        const char* file;
        const char* source;
        std::pair<int, int> sample;
        int32_t sampleUnits;  // the sample pair's amount in the file
    } cases[] = {
        {"Liberation Serif", fonttest::kLiberationSerif, "kern", {'T', 'o'}, -143},
        {"GposClass Test", fonttest::kDejaVuSans, "gpos", {'T', 'o'}, -348},
        {"CffGpos Test", fonttest::kNimbusSans, "gpos", {'A', 'V'}, -71},
    };
    for (const Case& c : cases) {
        const fonttest::KernOracle o = fonttest::ReadKernOracle(c.file, c.source);
        ASSERT_GT(o.upem, 0) << c.family;
        // Without a good number of pairs the loops below would pass by having nothing to compare.
        ASSERT_GT(o.pairs.size(), 100u) << c.family;
        // One amount is pinned by hand for each file, so a misreading by the oracle, or another
        // edition of the font, stops the test here and is not blamed on the family.
        ASSERT_EQ(o.pairs.at(c.sample), c.sampleUnits) << c.family;
        OPtr<CIwFontFamily> family = Family(c.family);
        ASSERT_TRUE(family) << c.family;
        size_t wrong = 0;
        for (const auto& [pair, units] : o.pairs) {
            Fixed amount = 1;
            EXPECT_EQ(family->GetKernPair(0, uint8_t(pair.first), uint8_t(pair.second), &amount), kFontResultOk);
            // For the 'T', 'o' of Liberation Serif the expected amount is -143 * 65536 / 2048 =
            // -4576. The count goes up only on a mismatch, and just the first five are written
            // out, so a broken table does not flood the log.
            if (amount != fonttest::EmFraction(units, o.upem) && ++wrong <= 5)
                ADD_FAILURE() << c.family << " pair " << pair.first << " " << pair.second << ": " << amount
                              << " for " << units << " of " << o.upem;
        }
        EXPECT_EQ(wrong, 0u) << c.family << " of " << o.pairs.size() << " pairs";
        size_t extra = 0;
        // The loop above finds pairs that are missing or wrong; this one finds pairs the family
        // has beyond the file. Equal sizes then rule out duplicates as well.
        for (const FontKernRecord& r : family->Style(0).kern)
            extra += o.pairs.count({r.first, r.second}) == 0;
        EXPECT_EQ(extra, 0u) << c.family << ": pairs the file does not have";
        EXPECT_EQ(family->Style(0).kern.size(), o.pairs.size()) << c.family;
    }
    // Liberation Serif "To" at 12 points: -143 / 2048 em.
    OPtr<CIwFontFamily> serif = Family("Liberation Serif");
    // -4576 / 65536 * 12 comes to -0.838 points.
    Fixed to = 0;
    serif->GetKernPair(0, 'T', 'o', &to);
    EXPECT_NEAR(FixedToDouble(to) * 12, -0.838, 0.0005);
}

TEST_F(FontMgrTest, KerningPairsAreFoundAndAFaceWithoutTablesHasNone) {
    const Oracle o = ReadOracle(fonttest::kLiberationSans, "AV To LT Ta AA P.");
    OPtr<CIwFontFamily> family = Family("Liberation Sans");
    for (const auto& [pair, units] : o.kern) {
        Fixed amount = 1;
        EXPECT_EQ(family->GetKernPair(0, uint8_t(pair.first), uint8_t(pair.second), &amount), kFontResultOk);
        EXPECT_EQ(amount, fonttest::EmFraction(units, o.upem)) << char(pair.first) << char(pair.second);
    }
    EXPECT_LT(o.kern.at({'A', 'V'}), 0);
    Fixed period = 0;
    family->GetKernPair(0, 'P', '.', &period);
    EXPECT_NEAR(FixedToDouble(period) * 12, -1.547, 0.0005) << "P. at 12 points";
    // The last pair of the table is found like any other.
    const StyleMetrics& table = family->Style(0);
    ASSERT_FALSE(table.kern.empty());
    // A search whose upper bound is one too low would miss just this record and no other.
    const FontKernRecord last = table.kern.back();
    Fixed amount = 0;
    EXPECT_EQ(family->GetKernPair(0, uint8_t(last.first), uint8_t(last.second), &amount), kFontResultOk);
    EXPECT_EQ(amount, last.amount);
    EXPECT_NE(amount, 0);
    EXPECT_EQ(family->GetKernPair(0, 'A', 'V', nullptr), kFontResultPointer);

    // A face without kerning tables.
    const InstalledFonts fonts(std::vector<InstalledFonts::Font>{{fonttest::kLiberationSans, "NoKern Test", true}});
    ASSERT_TRUE(fonts.ok());
    OPtr<CIwFontFamily> plain = Family("NoKern Test");
    for (const char* pair : {"AV", "To", "LT", "  "}) {
        // The 7 shows that a failing lookup still writes 0. Callers that ignore the result, as the
        // advance sum of the face tests does, then simply add no kerning.
        amount = 7;
        EXPECT_EQ(plain->GetKernPair(0, uint8_t(pair[0]), uint8_t(pair[1]), &amount), kFontResultFail) << pair;
        EXPECT_EQ(amount, 0);
    }
}

TEST_F(FontMgrTest, FindFontAndPostScriptNamesAcrossFamilies) {
    CIwFont* face = nullptr;
    EXPECT_EQ(GetFontMgr()->FindFont("Liberation Serif", 3, &face), kFontResultOk);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->GetStyle(), 3);
    // A new face starts with the identity matrix, one unit to the em, and keeps it until SetMatrix
    // is called.
    FixedMatrix m{};
    face->GetMatrix(&m);
    EXPECT_EQ(m, kIdentityMatrix);
    ReleaseObj(face);
    // A family that exists is not enough: without the asked style the manager answers none and
    // does not fall back to another style.
    EXPECT_EQ(GetFontMgr()->FindFont("DejaVu Sans Light", 1, &face), kFontResultNone) << "no bold";
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(GetFontMgr()->FindFont("Nowhere", 0, &face), kFontResultNone);
    EXPECT_EQ(GetFontMgr()->FindFont("Nowhere", 0, nullptr), kFontResultPointer);

    char name[kPostScriptNameBytes];
    int16_t style = -1;
    // Unlike family names, PostScript names are matched without regard to case. The answer comes
    // in two parts, the family's name and the style, here "Liberation Serif" and 3.
    EXPECT_EQ(GetFontMgr()->FindByPostScriptName("liberationserif-bolditalic", name, &style), kFontResultOk);
    EXPECT_STREQ(name, "Liberation Serif");
    EXPECT_EQ(style, 3);
    // name and style still hold the answer of the call before, so the empty string and the 0 below
    // show that a miss clears both.
    EXPECT_EQ(GetFontMgr()->FindByPostScriptName("NoSuchFont-Bold", name, &style), kFontResultNone);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(style, 0);
    EXPECT_EQ(GetFontMgr()->FindByPostScriptName(nullptr, name, &style), kFontResultPointer);
}

TEST_F(FontMgrTest, NamesLongerThanTheBuffersAreCutToThem) {
    // A PostScript name of 300 bytes with "012" past the buffer's end.
    const std::string longName = std::string(290, 'P') + "012" + std::string(7, 'Q');
    const InstalledFonts fonts(std::vector<InstalledFonts::Font>{{fonttest::kLiberationSans, "LongPS Test", false, longName}});
    ASSERT_TRUE(fonts.ok());
    OPtr<CIwFontFamily> family = Family("LongPS Test");
    // GetPostScriptName gets a bare pointer and no size, so it has to keep to kPostScriptNameBytes
    // by itself. The 64 extra bytes, filled with 'G', catch a write beyond that without harm to
    // the stack.
    char guard[kPostScriptNameBytes + 64];
    std::memset(guard, 'G', sizeof guard);
    ASSERT_EQ(family->GetPostScriptName(0, guard), kFontResultOk);
    // One byte of the buffer goes to the closing zero, hence one character less than its size. The
    // 'G' at index kPostScriptNameBytes is the first byte past the buffer.
    EXPECT_EQ(std::strlen(guard), kPostScriptNameBytes - 1) << "bounded to the buffer";
    EXPECT_EQ(std::string(guard), longName.substr(0, kPostScriptNameBytes - 1));
    EXPECT_EQ(guard[kPostScriptNameBytes], 'G') << "nothing written past the buffer";
    // KVXFont fills the caller's buffer through a method of its own, so the same bound is checked
    // there too.
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("LongPS Test"), 0, 12 * kFixedOne));
    std::memset(guard, 'G', sizeof guard);
    font->GetPostScriptName(guard, 0);
    EXPECT_EQ(std::strlen(guard), kPostScriptNameBytes - 1);
    EXPECT_EQ(guard[kPostScriptNameBytes], 'G');
    // A requested family name longer than 259 bytes is compared as its
    // first 259 bytes, and never read past its end.
    const std::string asked = "LongPS Test" + std::string(400, 'x');
    CIwFontFamily* found = nullptr;
    // The asked name has 11 + 400 = 411 bytes. Its first 259 are "LongPS Test" and 248 times 'x',
    // so it must not match the installed family whose name it begins with.
    EXPECT_EQ(GetFontMgr()->FindFamily(asked.c_str(), &found, nullptr), kFontResultNone);
    EXPECT_EQ(found, nullptr);
    char name[kPostScriptNameBytes];
    int16_t style = -1;
    // A caller who got the name from GetPostScriptName holds the cut form, so the cut form has to
    // lead back to the family.
    EXPECT_EQ(GetFontMgr()->FindByPostScriptName(longName.substr(0, kPostScriptNameBytes - 1).c_str(), name, &style),
              kFontResultOk);
    EXPECT_STREQ(name, "LongPS Test");
}

// In an East-Asian edition the families that cover the edition's script
// carry its double-byte character set, so that the page draws the story's
// two-byte codes in them; without the edition's own face (Mincho is not
// installed on Linux) the default font is the first such family. Other
// editions list every family with its own set.
TEST_F(FontMgrTest, AnEastAsianEditionsFamiliesCarryItsSetAndTheDefaultIsOneOfThem) {
    constexpr const char* kIpaGothic = "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf";
    ASSERT_TRUE(std::filesystem::exists(kIpaGothic)) << "IPAex Gothic (fonts-ipaexfont-gothic) is not installed";
    // A destructor restores the edition even when an ASSERT leaves the test early. It is declared
    // before the fonts and so runs after they are taken out again.
    struct Restore {
        ~Restore() { SetEditionCode(0); }
    } restore;
    // Named to come first in byte order among the installed families.
    const InstalledFonts fonts(std::vector<InstalledFonts::Font>{{kIpaGothic, "AAA Japanese Test"}});
    ASSERT_TRUE(fonts.ok());
    const struct {
        int edition;
        uint8_t japanese;
        const char* defaultName;
    } cases[] = {
        {0, 0, "Liberation Sans"},
        {1, 128, "AAA Japanese Test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition);
        // The edition is set before the refresh because both the families' character sets and the
        // choice of the default font depend on it. The other way round, the families would be
        // listed for the edition before.
        SetEditionCode(c.edition);
        RefreshFonts();
        uint8_t charset = 255;
        // The temporary that Family() returns holds its reference until the end of the statement,
        // which is long enough for the call.
        Family("AAA Japanese Test")->GetCharset(&charset);
        EXPECT_EQ(charset, c.japanese);
        Family("Liberation Sans")->GetCharset(&charset);
        EXPECT_EQ(charset, 0) << "a family without kana keeps its set";
        ASSERT_TRUE(GetDefaultFontName());
        EXPECT_EQ(GetDefaultFontName()->GetString(), c.defaultName);
        OPtr<KVXFont> font(NewKVXFont(GetDefaultFontName(), 0, 12 * kFixedOne));
        int32_t set = -1;
        // A font made from the default name has to agree with its family: under edition 0 it is
        // not double-byte and its set is 0, under edition 1 it is and the set is 128. The -1 shows
        // that the set is written in both cases.
        EXPECT_EQ(font->IsDbcs(&set), c.japanese != 0);
        EXPECT_EQ(set, c.japanese);
    }
}

TEST_F(FontMgrTest, DefaultFontIsArialThenTimesThenTheArialAliasThenTheFirstFamily) {
    CIwFont* face = nullptr;
    ASSERT_EQ(GetDefaultFontObject(&face), kFontResultOk);
    ASSERT_TRUE(face);
    FaceFamily* family = nullptr;
    face->GetFamily(&family);
    // Neither Arial nor Times New Roman is among the pinned fonts, so the choice gets as far as
    // the third step, the family that stands in for Arial.
    EXPECT_EQ(static_cast<CIwFontFamily*>(family)->NameText(), "Liberation Sans") << "Arial's metric alias";
    ReleaseObj(family);
    ReleaseObj(face);
    ASSERT_TRUE(GetDefaultFontName());
    EXPECT_EQ(GetDefaultFontName()->GetString(), "Liberation Sans");
    EXPECT_EQ(GetDefaultFont(), GetDefaultFontName()) << "the application's default font name";
    EXPECT_EQ(GetDefaultFontObject(nullptr), kFontResultPointer);
    {
        // Installed fonts change: the default is chosen again.
        const InstalledFonts fonts(std::vector<InstalledFonts::Font>{{fonttest::kLiberationSans, "Times New Roman"}});
        ASSERT_TRUE(fonts.ok());
        EXPECT_EQ(GetDefaultFontName()->GetString(), "Times New Roman");
        // Both objects are alive here, so Times New Roman is still installed and Arial has to win
        // by rank, not for want of a rival.
        const InstalledFonts more({{fonttest::kDejaVuSans, "Arial"}, {fonttest::kLiberationSans, "Times New Roman"}});
        EXPECT_EQ(GetDefaultFontName()->GetString(), "Arial");
    }
    // The block's end took both sets of fonts out, and the choice follows with no refresh from the
    // test.
    EXPECT_EQ(GetDefaultFontName()->GetString(), "Liberation Sans");

    // No family at all.
    const std::string empty = std::string(std::getenv("HOME")) + "/empty-fonts.conf";
    // A configuration that names no font directory leaves the platform without a single font. The
    // file goes into the home directory, so HOME has to be set and writable.
    FILE* f = std::fopen(empty.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n", f);
    std::fclose(f);
    plat::testing::useFontConfig(empty);
    // The manager has already listed its families in this test, so it has to be told to list them
    // again after the switch.
    RefreshFonts();
    EXPECT_EQ(GetFontMgr()->FamilyCount(), 0);
    face = reinterpret_cast<CIwFont*>(1);
    // With no family left there is nothing to fall back on: the call answers none and nulls the
    // pointer, and the default name is null, so callers have to be ready for that.
    EXPECT_EQ(GetDefaultFontObject(&face), kFontResultNone);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(GetDefaultFontName(), nullptr);
    plat::testing::useFontConfig("");
    // The manager must also recover from an empty list once the pinned fonts are back.
    RefreshFonts();
    EXPECT_EQ(GetDefaultFontName()->GetString(), "Liberation Sans");
}

}  // namespace
}  // namespace iw
