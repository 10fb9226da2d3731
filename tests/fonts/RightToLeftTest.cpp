// Hebrew and Arabic families in the Middle-East edition, in DejaVu Sans
// (which has both scripts): measuring (points add nothing, Arabic runs are
// measured shaped, against hb-shape's advances and fontTools' em), the units
// runs are drawn in and their order on pixels, points on their letters,
// Arabic words as outlines, and the display order of Hebrew text edited
// right to left.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/CIwFontScripts.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "platform/qt/testing.h"
#include "tests/fonts/FontCanvas.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/PortTestUtil.h"
#include "tests/support/SplitMix.h"

namespace iw::test {
namespace {

// hb-shape's advances of a UTF-8 run in font units, in display order.
std::vector<int> HbAdvances(const std::string& utf8, const char* script) {
    std::vector<int> out;
    const std::string command = std::string("hb-shape --no-glyph-names --direction=rtl --script=") + script + " '" +
                                fonttest::kDejaVuSans + "' '" + utf8 + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    ::pclose(pipe);
    for (size_t plus = text.find('+'); plus != std::string::npos; plus = text.find('+', plus + 1))
        out.push_back(std::atoi(text.c_str() + plus + 1));
    return out;
}

bool HaveHbShape() {
    return std::system("hb-shape --version > /dev/null 2>&1") == 0;
}

std::string Utf8Of(const std::string& bytes, int codePage) {
    std::string utf8;
    plat::convertText("CP" + std::to_string(codePage), "UTF-8", bytes, utf8);
    return utf8;
}

class RightToLeftTest : public ::testing::Test, public FontCanvas {
protected:
    static constexpr int kW = 400, kH = 100, kSize = 40;

    void SetUp() override {
        Open(kW, kH);
        SetRightToLeftEdition(true);
        SetMiddleEastScripts(true, true);
    }
    void TearDown() override {
        face.reset();
        family.reset();
        Close();
        SetEditingRightToLeft(false);
        Runtime::Get().Reset();
    }

    void UseFamily(uint8_t charset) {
        family = CIwFontFamily::New("DejaVu Sans", charset, 4);
        face = CIwFont::New(family.get(), 0);
        FixedMatrix scale;
        MtxSetScale(scale, kSize * kFixedOne, kSize * kFixedOne);
        face->SetMatrix(scale);
        PortSetFont(face.get());
    }
    std::vector<bool> Mask() const {
        std::vector<bool> m(size_t(kW * kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                m[size_t(y * kW + x)] = ((bitmap.pixel(x, y) >> 8) & 0xFF) < 160;
        return m;
    }
    double Em(std::string_view bytes) {
        Fixed w = 0;
        family->MeasureText(0, static_cast<int16_t>(bytes.size()), bytes.data(), &w);
        return FixedToDouble(w);
    }
    // The run shown from (20, 40) in user space (device y 60).
    std::vector<bool> Show(const std::string& run, int32_t charX = 0) {
        Clear();
        PortMoveTo(F(20), F(40));
        face->ShowText(0, 0, ' ', charX, 0, static_cast<int16_t>(run.size()), run.data());
        return Mask();
    }
    // The reference: each piece given to the platform's text output where
    // the family widths put it, as the device draws units.
    std::vector<bool> Reference(const std::vector<std::pair<std::string, double>>& pieces) {
        Clear();
        plat::Font font;
        face->CreateFontHandle(-kSize, 0, 0, 0, &font);
        dc->setFont(font);
        dc->setBkMode(plat::TRANSPARENT);
        dc->setTextAlign(plat::TA_LEFT | plat::TA_TOP);
        for (const auto& [text, atEm] : pieces)
            dc->textOut(plat::Point{int32_t(std::lround(20 + atEm * kSize)), 60 - font.metrics().ascent}, text);
        dc->setFont(plat::Font());
        return Mask();
    }
    static FixedPoint Current() {
        FixedPoint p{};
        PortGetCurrentPoint(p);
        return p;
    }

    OPtr<CIwFontFamily> family;
    OPtr<CIwFont> face;
};

// Arabic runs of two or more bytes are measured shaped at the 512 cell (the
// contextual forms and the lam-alef ligature are narrower than the isolated
// letters); a single byte and runs outside the Middle-East edition are the
// table sums; Hebrew points add nothing.
TEST_F(RightToLeftTest, ArabicRunsAreMeasuredShapedAndHebrewPointsAddNothing) {
    if (!HaveHbShape())
        GTEST_SKIP() << "needs hb-shape (libharfbuzz-bin)";
    const fonttest::Oracle oracle = fonttest::ReadOracle(fonttest::kDejaVuSans);
    ASSERT_GT(oracle.upem, 0);
    const int em = oracle.Em512();
    const auto fraction = [&](double units) { return std::lround(units * em / oracle.upem) * 65536 / em; };
    const auto sum = [](const std::vector<int>& v) {
        double s = 0;
        for (int a : v)
            s += a;
        return s;
    };
    UseFamily(kCharsetArabic);
    const std::string salam = "\xD3\xE1\xC7\xE3";  // seen lam alef meem
    const double shaped = sum(HbAdvances(Utf8Of(salam, 1256), "arab"));
    double isolated = 0;
    for (char c : salam)
        isolated += fraction(sum(HbAdvances(Utf8Of(std::string(1, c), 1256), "arab")));
    struct Case {
        const char* name;
        bool middleEast;
        std::string run;
        double expected;
    };
    const Case cases[] = {
        {"shaped run", true, salam, double(fraction(shaped))},
        {"one byte from the table", true, "\xD3", double(fraction(sum(HbAdvances(Utf8Of("\xD3", 1256), "arab"))))},
        {"Western edition: table sum", false, salam, isolated},
    };
    for (const Case& c : cases) {
        SetRightToLeftEdition(c.middleEast);
        Fixed w = 0;
        family->MeasureText(0, static_cast<int16_t>(c.run.size()), c.run.data(), &w);
        EXPECT_EQ(w, static_cast<Fixed>(c.expected)) << c.name;
    }
    EXPECT_LT(fraction(shaped), isolated) << "joined forms are narrower";

    SetRightToLeftEdition(true);
    UseFamily(kCharsetHebrew);
    const std::string pointed = "\xF9\xC8\xD1\xEC\xE5\xC9\xED";  // shin qamats shin-dot lamed vav holam final mem
    const std::string letters = "\xF9\xEC\xE5\xED";
    Fixed withPoints = 0, without = 0;
    family->MeasureText(0, static_cast<int16_t>(pointed.size()), pointed.data(), &withPoints);
    family->MeasureText(0, static_cast<int16_t>(letters.size()), letters.data(), &without);
    EXPECT_EQ(withPoints, without);
    double expected = 0;
    for (char c : letters)
        expected += fraction(sum(HbAdvances(Utf8Of(std::string(1, c), 1255), "hebr")));
    EXPECT_EQ(without, static_cast<Fixed>(expected));
}

// A Hebrew run comes in display order and is drawn left to right, each
// letter where the widths before it put it; a point is drawn on the letter
// after it (the pair shaped letter first), and a unit of points and letter
// gets one character adjustment.
TEST_F(RightToLeftTest, HebrewRunsAreDrawnInDisplayOrderWithPointsOnTheirLetters) {
    UseFamily(kCharsetHebrew);
    const std::string bet = "\xE1", alef = "\xE0", qamats = "\xC8", shin = "\xF9";
    EXPECT_EQ(Show(bet + alef + shin), Reference({{bet, 0}, {alef, Em(bet)}, {shin, Em(bet) + Em(alef)}}));
    EXPECT_NE(Show(bet + alef), Show(alef + bet)) << "the order shows";

    const FixedPoint before{F(20), F(40)};
    EXPECT_EQ(Show(qamats + alef + bet), Reference({{alef + qamats, 0}, {bet, Em(alef)}}));
    const FixedPoint after = Current();
    EXPECT_NEAR(FixedToDouble(after.x - before.x), (Em(alef) + Em(bet)) * kSize, 0.01) << "points add nothing";

    // With a character adjustment: two units, two adjustments.
    Show(qamats + alef + bet, F(3));
    EXPECT_NEAR(FixedToDouble(Current().x - before.x), (Em(alef) + Em(bet)) * kSize + 6, 0.01);
    // A point alone at the end of the run stands on its own.
    Show(alef + qamats);
    Show("\xF9\xC8\xD1\xEC\xE5\xC9\xED");
    SavePpm("hebrew-run");
}

// While right-to-left text is edited, a Hebrew run is put in display order:
// brackets exchange places, number runs are reversed.
TEST_F(RightToLeftTest, EditedHebrewTextIsPutInDisplayOrder) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"(12)", ")21("}, Case{"{a}", "}a{"}, Case{"\xE0 1-2 \xE1", "\xE0 2-1 \xE1"},
                          Case{"$5", "5$"}, Case{"", ""}})
        EXPECT_EQ(HebrewDisplayOrder(c.in), c.out) << c.in;
    UseFamily(kCharsetHebrew);
    const std::string run = "\xE0(12)";
    const std::vector<bool> plain = Show("\xE0)21(");
    SetEditingRightToLeft(true);
    EXPECT_EQ(Show(run), plain);
    SetEditingRightToLeft(false);
    EXPECT_NE(Show(run), plain);
}

// The units runs are cut into.
TEST_F(RightToLeftTest, RunsAreCutIntoHebrewAndArabicUnits) {
    const auto units = [](const std::vector<RunUnit>& v) {
        std::string s;
        for (const RunUnit& u : v)
            s += std::to_string(u.start) + ":" + std::to_string(u.length) + " ";
        return s;
    };
    EXPECT_EQ(units(HebrewUnits("\xC8\xE0\xE1")), "0:2 2:1 ");
    EXPECT_EQ(units(HebrewUnits("\xC8\xD1\xF9\xE1\xC8")), "0:3 3:1 4:1 ");
    EXPECT_EQ(units(HebrewUnits("")), "");
    EXPECT_EQ(units(HebrewUnitsFromEnd("\xE0\xC8\xE1")), "2:1 0:2 ");
    EXPECT_EQ(units(HebrewUnitsFromEnd("\xC8\xE0\xC8\xD1")), "1:3 0:1 ");
    // From the end: words, blanks and number characters alone.
    EXPECT_EQ(units(ArabicUnitsFromEnd("\xD3\xE1 \xC8\xCA")), "3:2 2:1 0:2 ");
    EXPECT_EQ(units(ArabicUnitsFromEnd("\xD3" "12")), "2:1 1:1 0:1 ");
    EXPECT_EQ(units(ArabicUnitsFromEnd("  ")), "1:1 0:1 ");
    for (uint8_t b : {192, 200, 201, 203, 204, 209, 210})
        EXPECT_TRUE(IsHebrewPoint(b)) << int(b);
    for (uint8_t b : {191, 202, 205, 208, 211, 224})
        EXPECT_FALSE(IsHebrewPoint(b)) << int(b);
    uint8_t composed = 255;
    ComposeHebrewPoint(0xE0, 0xC8, 0, &composed, 1);
    EXPECT_EQ(composed, 255) << "no precomposed glyph: the pair is shaped";
}

// An Arabic run comes in logical order and is drawn word by word from its
// end: the last word at the left, each word shaped and shown right to left
// by the device; the current point moves by the run's shaped width.
TEST_F(RightToLeftTest, ArabicRunsAreDrawnWordByWordFromTheirEnd) {
    UseFamily(kCharsetArabic);
    const std::string first = "\xD3\xE1\xC7\xE3", second = "\xC8\xCA";
    const std::string run = first + " " + second;
    EXPECT_EQ(Show(run), Reference({{second, 0}, {" ", Em(second)}, {first, Em(second) + Em(" ")}}));
    Show(run);
    SavePpm("arabic-run");
    EXPECT_NEAR(FixedToDouble(Current().x) - 20, Em(run) * kSize, 0.01);
    EXPECT_NE(Show(run), Reference({{first, 0}, {" ", Em(first)}, {second, Em(first) + Em(" ")}}));
}

// Filled outlines of Arabic and pointed Hebrew runs lie where the device
// draws the text, and end at the same current point.
TEST_F(RightToLeftTest, OutlinesOfShapedRunsLieWhereTheTextIs) {
    for (uint8_t charset : {kCharsetArabic, kCharsetHebrew}) {
        UseFamily(charset);
        const std::string run = charset == kCharsetArabic ? "\xD3\xE1\xC7\xE3 \xC8\xCA" : "\xC8\xE0\xF9\xD1\xE1";
        const std::vector<bool> text = Show(run);
        const FixedPoint textEnd = Current();
        Clear();
        PortMoveTo(F(20), F(40));
        PortSetColor(0, 0, 0);
        face->ShowTextEx(0, 0, ' ', 0, 0, static_cast<int16_t>(run.size()), run.data(), 1);
        const std::vector<bool> outlines = Mask();
        SavePpm(charset == kCharsetArabic ? "arabic-outlines" : "hebrew-outlines");
        EXPECT_NEAR(FixedToDouble(Current().x), FixedToDouble(textEnd.x), 0.01) << int(charset);
        int both = 0, either = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            both += text[i] && outlines[i];
            either += text[i] || outlines[i];
        }
        ASSERT_GT(either, 0);
        EXPECT_GT(double(both) / either, 0.75) << int(charset) << ": " << both << " of " << either;
    }
}


// Text composition's fast screen path gets right-to-left runs in logical
// order and draws them from their end: a Hebrew letter with its points, an
// Arabic word shaped, each where the advances put it.
TEST_F(RightToLeftTest, PositionedRunsAreDrawnFromTheirEnd) {
    struct Case {
        uint8_t charset;
        std::string run;
        std::vector<std::string> fromEnd;
    };
    const Case cases[] = {
        {kCharsetHebrew, "\xE0\xC8\xE1\xF9", {"\xF9", "\xE1", "\xE0\xC8"}},
        {kCharsetArabic, "\xD3\xE1\xC7\xE3 \xC8\xCA", {"\xC8\xCA", " ", "\xD3\xE1\xC7\xE3"}},
    };
    for (const Case& c : cases) {
        UseFamily(c.charset);
        Clear();
        PortMoveTo(F(20), F(40));
        const FixedRect rect{0, 0, F(kW), F(kH)};
        face->DrawPositionedText(rect, static_cast<int16_t>(c.run.size()), c.run.data(), 0, 0, ' ', 0, 0, 0, nullptr,
                                 dc.get());
        const std::vector<bool> drawn = Mask();
        double units = 0;
        for (const std::string& unit : c.fromEnd)
            units += Em(unit);
        EXPECT_NEAR(FixedToDouble(Current().x) - 20, units * kSize, 0.05) << "the shaped words' widths";
        Clear();
        plat::Font font;
        face->CreateFontHandle(-kSize, 0, 0, 0, &font);
        dc->setFont(font);
        dc->setBkMode(plat::TRANSPARENT);
        dc->setTextAlign(plat::TA_LEFT | plat::TA_BASELINE);
        double at = 20;
        for (const std::string& unit : c.fromEnd) {
            dc->textOut(plat::Point{int32_t(std::lround(at)), 60}, unit);
            at += Em(unit) * kSize;
        }
        dc->setFont(plat::Font());
        EXPECT_EQ(drawn, Mask()) << int(c.charset);
    }
}


// Seeded random byte runs (NULs, points without letters, digits, blanks,
// any code) through every drawing path of Hebrew and Arabic faces: nothing
// breaks, and text and outlines end the run at the same point.
TEST_F(RightToLeftTest, RandomRunsEndAlikeAsTextAndOutlines) {
    SplitMix rng(8282);
    for (uint8_t charset : {kCharsetHebrew, kCharsetArabic}) {
        UseFamily(charset);
        for (int n = 0; n < 40; ++n) {
            std::string run;
            const int length = 1 + int(rng.Next() % 24);
            for (int k = 0; k < length; ++k)
                run += char(rng.Next() % 256);
            const auto count = static_cast<int16_t>(run.size());
            const int32_t charX = int32_t(rng.Next() % 3) * kFixedOne, spaceX = int32_t(rng.Next() % 5) * kFixedOne;
            Clear();
            PortMoveTo(F(20), F(40));
            face->ShowText(spaceX, 0, ' ', charX, 0, count, run.data());
            const FixedPoint text = Current();
            PortMoveTo(F(20), F(40));
            face->ShowTextEx(spaceX, 0, ' ', charX, 0, count, run.data(), 1);
            const FixedPoint outlines = Current();
            EXPECT_NEAR(FixedToDouble(text.x), FixedToDouble(outlines.x), 0.01) << int(charset) << " run " << n;
            EXPECT_NEAR(FixedToDouble(text.y), FixedToDouble(outlines.y), 0.01);
            PortMoveTo(F(20), F(40));
            face->DrawPositionedText(FixedRect{0, 0, F(kW), F(kH)}, count, run.data(), charX, 0, ' ', spaceX, 0, 1,
                                     nullptr, dc.get());
            SetEditingRightToLeft(n % 2 == 0);
        }
        SetEditingRightToLeft(false);
    }
}

}  // namespace
}  // namespace iw::test
