// Right-to-left lines: the precomposed Hebrew glyphs and the Arabic forms
// (against hb-shape's shaping of the same words in DejaVu Sans, whose glyph
// names are the presentation forms), the order of directional runs (against
// GNU FriBidi on seeded mixed lines), the per-character map of long lines,
// and the edition switch.

#include <gtest/gtest.h>

#include <fribidi.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/base.h"
#include "platform/qt/testing.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineRender.h"
#include "text/lines/RtlShaping.h"
#include "Core/Render/DrawInfo.h"

namespace iw::rtl_shaping_test {
namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string Cp(const std::string& utf8, int codePage) {
    std::string out;
    plat::convertText("UTF-8", "CP" + std::to_string(codePage), utf8, out);
    return out;
}

std::string Utf8(const std::u16string& text) {
    std::string out;
    const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    plat::convertText("UTF-16LE", "UTF-8", bytes, out);
    return out;
}

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(RtlShaping, HebrewPointsCombineIntoPrecomposedGlyphs) {
    struct Case {
        const char* label;
        uint8_t letter, point;
        int32_t size;
        int32_t expected;
    } cases[] = {
        {"shin with dagesh", 249, 204, 1, 30},   {"shin with shin dot", 249, 209, 1, 6},
        {"shin with sin dot", 249, 210, 1, 7},   {"vav with holam", 229, 201, 1, 1},
        {"final kaf with qamats", 234, 200, 1, 3}, {"bet with dagesh", 225, 204, 1, 10},
        {"resh with dagesh", 248, 204, 1, 28},   {"tav with dagesh", 250, 204, 1, 31},
        {"ayin has no dagesh form", 242, 204, 1, 255}, {"alef with holam", 224, 201, 1, 255},
        {"only size 1 combines", 249, 204, 2, 255},
    };
    for (const Case& c : cases) {
        int32_t out = 255;
        CombineHebrewPoint(c.letter, c.point, &out, c.size);
        EXPECT_EQ(out, c.expected) << c.label;
    }
    // The combined codes draw as the presentation forms of the same letters.
    EXPECT_EQ(PresentationFormOf(30, false), u'\uFB49');
    EXPECT_EQ(PresentationFormOf(6, false), u'\uFB2A');
    EXPECT_EQ(PresentationFormOf(1, false), u'\uFB4B');
    EXPECT_EQ(PresentationFormOf(3, false), 0);
}

TEST(RtlShaping, LamAlefAndContextualForms) {
    // Lam + alef at a word start: the isolated ligature, two characters.
    const std::string lamAlef = "\xE1\xC7";
    int32_t code = 255;
    EXPECT_EQ(ShapeArabicChar(&code, U(lamAlef), 2, 1), 1);
    EXPECT_EQ(code, 450);
    // After a joining letter the final ligature.
    const std::string salam = "\xD3\xE1\xC7\xE3";
    EXPECT_EQ(ShapeArabicChar(&code, U(salam), 4, 2), 1);
    EXPECT_EQ(code, 495);
    EXPECT_EQ(ShapeArabicRun(U(salam), 4), (std::vector<int32_t>{332, 495, 227}));
    // beh yeh teh: initial, medial, final.
    const std::string bayt = "\xC8\xED\xCA";
    EXPECT_EQ(ShapeArabicRun(U(bayt), 3), (std::vector<int32_t>{326, 403, 465}));
    // After dal a word starts again: beh is initial, not medial.
    const std::string afterDal = "\xCF\xC8\xCA";
    EXPECT_EQ(ShapeArabicRun(U(afterDal), 3), (std::vector<int32_t>{207, 326, 465}));
    // Outside the run nothing changes.
    code = 7;
    EXPECT_EQ(ShapeArabicChar(&code, U(bayt), 3, 3), 0);
    EXPECT_EQ(code, 7);
    EXPECT_TRUE(IsNumberChar('7'));
    EXPECT_TRUE(IsNumberChar('$'));
    EXPECT_FALSE(IsNumberChar('a'));
}

// hb-shape's glyphs of a UTF-8 Arabic text in DejaVu Sans, in stored order,
// as code points (the face names its glyphs uniXXXX; a base letter's glyph
// is its isolated form).
std::u16string HbForms(const std::string& utf8) {
    const std::string command = std::string("hb-shape --direction=rtl --script=arab --no-positions --no-clusters '") +
                                kDejaVu + "' '" + utf8 + "'";
    std::u16string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    ::pclose(pipe);
    for (size_t at = text.find("uni"); at != std::string::npos; at = text.find("uni", at + 3)) {
        const char16_t code = static_cast<char16_t>(std::strtol(text.substr(at + 3, 4).c_str(), nullptr, 16));
        if (code >= 0x600 && code <= 0x6FF) {
            const std::string one = Cp(Utf8(std::u16string(1, code)), 1256);
            out.insert(out.begin(), PresentationFormOf(static_cast<uint8_t>(one[0]), true));
        } else {
            out.insert(out.begin(), code);
        }
    }
    return out;
}

TEST(RtlShaping, ArabicFormsMatchHarfBuzzOnSeededWords) {
    if (std::system("hb-shape --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "hb-shape missing";
    // Dual- and right-joining letters of Windows-1256, lam and alefs often.
    const std::vector<uint8_t> letters = {199, 200, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213,
                                          214, 216, 217, 218, 219, 221, 222, 223, 225, 225, 227, 228, 229, 230,
                                          236, 237, 194, 195, 197, 199, 201};
    std::mt19937 random(97);
    for (int word = 0; word < 60; ++word) {
        std::string bytes;
        const int length = 1 + static_cast<int>(random() % 7);
        for (int i = 0; i < length; ++i) {
            uint8_t b = letters[random() % letters.size()];
            if (b == 201 && i != length - 1)
                b = 200;  // teh marbuta ends a word
            bytes.push_back(static_cast<char>(b));
        }
        std::string utf8;
        plat::convertText("CP1256", "UTF-8", bytes, utf8);
        const std::u16string ours = ArabicPresentationText(U(bytes), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(Utf8(ours), Utf8(HbForms(utf8))) << "word " << word << ": " << utf8;
    }
}

TEST(RtlShaping, RunsAreOrderedAsTheParagraphReads) {
    auto run = [](int32_t start, bool rtl, bool arabic = false) {
        VisualRun r;
        r.start = start;
        r.count = 1;
        r.rightToLeft = rtl;
        r.arabic = arabic;
        return r;
    };
    auto starts = [](const std::vector<VisualRun>& runs) {
        std::vector<int32_t> out;
        for (const VisualRun& r : runs)
            out.push_back(r.start);
        return out;
    };
    // Left to right: Latin, Hebrew, Hebrew gives first, third, second.
    EXPECT_EQ(starts(OrderVisualRuns({run(0, false), run(1, true), run(2, true)}, false)),
              (std::vector<int32_t>{0, 2, 1}));
    // Right to left: R1 L1 L2 R2 gives R2, L1, L2, R1.
    EXPECT_EQ(starts(OrderVisualRuns({run(0, true), run(1, false), run(2, false), run(3, true)}, true)),
              (std::vector<int32_t>{3, 1, 2, 0}));
    // A reversed group takes the Arabic flag of its first run.
    const auto mixed = OrderVisualRuns({run(0, true, true), run(1, true, false)}, false);
    EXPECT_EQ(mixed[0].arabic, 1);
    EXPECT_EQ(mixed[1].arabic, 1);
    // More than 512 runs: the rest is left out.
    std::vector<VisualRun> many;
    for (int32_t i = 0; i < 600; ++i)
        many.push_back(run(i, i % 2 == 0));
    EXPECT_EQ(OrderVisualRuns(many, false).size(), static_cast<size_t>(kMaxVisualRuns));
}

TEST(RtlShaping, CharacterMapHoldsLongLinesAndItsEndEntry) {
    // Two runs of 1600 characters each: far more than a fixed table of 1536.
    VisualRun latin{0, 1600, 0, 0};
    VisualRun hebrew{1600, 1600, 1, 0};
    std::vector<VisualCharEntry> map;
    const int32_t n = BuildVisualCharMap(10, false, {latin, hebrew}, &map);
    ASSERT_EQ(n, 3200);
    ASSERT_EQ(map.size(), 3201u);
    // Left-to-right paragraph: the Latin run in order, the end entry after
    // it, then the Hebrew run reversed (its last character first).
    EXPECT_EQ(map[0].position, 10);
    EXPECT_EQ(map[1599].position, 1609);
    // The end entry (position after the last left-to-right one) moved one
    // place later by the reordering of the right-to-left group.
    std::vector<int32_t> tail;
    for (size_t i = 1600; i < 1603; ++i)
        tail.push_back(map[i].position);
    EXPECT_EQ(tail, (std::vector<int32_t>{3210, 3209, 3208}));
    EXPECT_EQ(map.back().position, 1610);
    // A small right-to-left case exactly.
    const int32_t small = BuildVisualCharMap(0, true, {VisualRun{0, 2, 1, 0}}, &map);
    EXPECT_EQ(small, 2);
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map[2].position, 2);
}

class RtlParagraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        SetRightToLeftEdition(true);
        SetMiddleEastScripts(true, true);
    }
    void TearDown() override {
        SetRightToLeftEdition(false);
        Runtime::Get().Reset();
    }
    static OPtr<KVXFont> Font(int32_t charset) {
        // References of one family and size are shared: the Hebrew one differs in size.
        OPtr<KVXFont> f(NewKVXFont(MNameIntern("DejaVu Sans"), 0, DoubleToFixed(charset ? 12.5 : 12)));
        // The character set is given for both: the family's own answer is the
        // one it was first bound with.
        PutTagInt(f.get(), tag::kFontCharset, charset);
        return f;
    }
    // A paragraph of words (a word and its following space in one run),
    // Hebrew words in a Hebrew font.
    static OPtr<Paragraph> Words(const std::vector<std::pair<std::u16string, bool>>& words) {
        std::u16string text;
        std::vector<std::pair<int32_t, bool>> starts;
        for (size_t i = 0; i < words.size(); ++i) {
            starts.push_back({static_cast<int32_t>(text.size()), words[i].second});
            text += words[i].first;
            if (i + 1 < words.size())
                text += u' ';
        }
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> latin = Font(0), hebrew = Font(177);
        PutTagObject(tags.get(), tag::kFont, latin.get());
        OPtr<Paragraph> p(NewParagraphFromChars(tags.get(), text.data(), static_cast<int32_t>(text.size())));
        int32_t key = 1;
        for (const auto& [start, isHebrew] : starts) {
            OPtr<VDict> run(NewTagSet());
            PutTagObject(run.get(), tag::kFont, isHebrew ? hebrew.get() : latin.get());
            // Every word its own style run (the run-merge key differs).
            PutTagInt(run.get(), 6065, key++);
            p->SetRunTagsAt(run.get(), start, true);
        }
        return p;
    }
};

TEST_F(RtlParagraphTest, VisualRunsOfAParagraph) {
    OPtr<Paragraph> p = Words({{u"alpha", false}, {u"\u05D0\u05D1", true}, {u"\u05D2\u05D3", true}});
    std::vector<VisualRun> runs;
    ASSERT_EQ(p->BuildVisualRuns(0, p->Length(), nullptr, &runs), 3);
    EXPECT_EQ(runs[0].start, 0);
    EXPECT_EQ(runs[1].start, 9);
    EXPECT_EQ(runs[2].start, 6);
    EXPECT_EQ(runs[1].rightToLeft, 1);
    // Count 0: one entry with the font's flags, and -1.
    EXPECT_EQ(p->BuildVisualRuns(6, 0, nullptr, &runs), -1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].rightToLeft, 1);
}

class RtlChunks final : public GlyphOutput {
public:
    void Paint(const GlyphChunk& chunk) override { chunks.push_back(chunk); }
    std::vector<GlyphChunk> chunks;
};

// A left-to-right line of a Latin word and two Hebrew words paints the
// runs from the left: the Latin word, the third word, the second; a Hebrew
// run's bytes in display order.
TEST_F(RtlParagraphTest, LinesPaintTheirVisualRunsFromTheLeft) {
    OPtr<Paragraph> p = Words({{u"ab", false}, {u"\u05D0\u05D1", true}, {u"\u05D2\u05D3", true}});
    RtlChunks recorder;
    SetGlyphOutput(&recorder);
    DrawInfo info;
    p->RenderLine(0, static_cast<int16_t>(p->Length()), kIdentityMatrix, 0, 0, DoubleToFixed(500), nullptr, info,
                  nullptr, 0, 0, 0, nullptr);
    SetGlyphOutput(nullptr);
    ASSERT_EQ(recorder.chunks.size(), 3u);
    EXPECT_EQ(recorder.chunks[0].bytes, "ab ");
    // Windows-1255: alef 224, bet 225, gimel 226, dalet 227.
    EXPECT_EQ(recorder.chunks[1].bytes, "\xE3\xE2");
    EXPECT_EQ(recorder.chunks[2].bytes, " \xE1\xE0");
    EXPECT_LT(recorder.chunks[0].penLine.x, recorder.chunks[1].penLine.x);
    EXPECT_LT(recorder.chunks[1].penLine.x, recorder.chunks[2].penLine.x);
}

// A line of more runs than are ordered still paints every character: the
// rest in stored order after the ordered ones.
TEST_F(RtlParagraphTest, ALineOfMoreThan512RunsPaintsItsRest) {
    std::vector<std::pair<std::u16string, bool>> words;
    for (int i = 0; i < 600; ++i)
        words.push_back({i % 2 ? u"\u00E0" : u"a", i % 2 == 1});
    OPtr<Paragraph> p = Words(words);
    RtlChunks recorder;
    SetGlyphOutput(&recorder);
    DrawInfo info;
    p->RenderLine(0, static_cast<int16_t>(p->Length()), kIdentityMatrix, 0, 0, DoubleToFixed(30000), nullptr, info,
                  nullptr, 0, 0, 0, nullptr);
    SetGlyphOutput(nullptr);
    size_t painted = 0;
    for (const GlyphChunk& c : recorder.chunks)
        painted += c.bytes.size();
    EXPECT_EQ(recorder.chunks.size(), 600u);
    EXPECT_EQ(painted, static_cast<size_t>(p->Length()));
}

// Where drawing puts the visual runs is where the run and caret measures
// find them (Hebrew words here in the font's own bytes, as the edition
// stores them).
TEST_F(RtlParagraphTest, RunAndCaretPositionsFollowThePaintedRuns) {
    OPtr<Paragraph> p = Words({{u"ab", false}, {u"\u00E0\u00E1", true}, {u"\u00E2\u00E3", true}});
    RtlChunks recorder;
    SetGlyphOutput(&recorder);
    DrawInfo info;
    p->RenderLine(0, static_cast<int16_t>(p->Length()), kIdentityMatrix, 0, 0, DoubleToFixed(500), nullptr, info,
                  nullptr, 0, 0, 0, nullptr);
    SetGlyphOutput(nullptr);
    ASSERT_EQ(recorder.chunks.size(), 3u);
    LineDesc line;
    line.width = DoubleToFixed(500);
    line.count = static_cast<int16_t>(p->Length());
    // The third word's run starts where its chunk was painted; the second's
    // (its space last) too.
    EXPECT_NEAR(FixedToDouble(p->VisualRunStartX(0, p->Length(), 7, nullptr, line)),
                FixedToDouble(recorder.chunks[1].penLine.x), 0.01);
    EXPECT_NEAR(FixedToDouble(p->VisualRunStartX(0, p->Length(), 5, nullptr, line)),
                FixedToDouble(recorder.chunks[2].penLine.x), 0.01);
    // The caret before the first character is at the left end; before the
    // third word's first character (stored order) at that run's right end,
    // which is where the second word's run begins.
    EXPECT_EQ(p->VisualCaretX(0, 0, nullptr, line), 0);
    EXPECT_NEAR(FixedToDouble(p->VisualCaretX(0, 6, nullptr, line)), FixedToDouble(recorder.chunks[2].penLine.x), 0.01);
}

// With the characters in stored order (21298 on the override tags) a line
// has only its two ends as caret places: its start edge for the line's
// first position, its far edge in reading direction for every later one.
// The ends are those of the visual caret without the tag (0 and the line's
// whole extent), in both block directions and for short and long lines.
TEST_F(RtlParagraphTest, StoredOrderCaretsStandAtTheLineEnds) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::u16string, bool>> words;
        bool rtlBlock;
    } cases[] = {{"one letter", {{u"a", false}}, false},
                 {"two Hebrew letters, right-to-left block", {{u"\u00E0\u00E1", true}}, true},
                 {"mixed, left-to-right block", {{u"ab", false}, {u"\u00E0\u00E1", true}, {u"cd", false}}, false},
                 {"mixed, right-to-left block", {{u"\u00E0\u00E1", true}, {u"ab", false}, {u"\u00E2", true}}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<Paragraph> p = Words(c.words);
        OPtr<VDict> block(NewTagSet());
        PutTagInt(block.get(), tag::kRightToLeft, c.rtlBlock ? 1 : 0);
        OPtr<VDict> stored(NewTagSet());
        PutTagInt(stored.get(), tag::kRightToLeft, c.rtlBlock ? 1 : 0);
        PutTagBool(stored.get(), tag::kStoredOrderRuns, true);
        LineDesc line;
        line.width = DoubleToFixed(500);
        line.count = static_cast<int16_t>(p->Length());
        Fixed extent = 0;
        for (int32_t position = 0; position <= p->Length(); ++position)
            extent = std::max(extent, p->VisualCaretX(0, position, block.get(), line));
        ASSERT_GT(extent, 0);
        const Fixed startEdge = c.rtlBlock ? extent : 0;
        const Fixed farEdge = c.rtlBlock ? 0 : extent;
        EXPECT_EQ(p->VisualCaretX(0, 0, stored.get(), line), startEdge);
        for (int32_t position = 1; position <= p->Length(); ++position)
            EXPECT_EQ(p->VisualCaretX(0, position, stored.get(), line), farEdge) << position;
    }
}

// Manual kerning between visual runs: a left-to-right run's kerning follows
// it; between two right-to-left runs the kerning after the right one's
// stored end stands between them; with the characters in stored order
// (21298) a right-to-left run's own kerning comes before it.
TEST_F(RtlParagraphTest, KerningBetweenVisualRuns) {
    // Runs "ab " 0-2, Hebrew "\u05D0\u05D1 " 3-5, Hebrew "\u05D2\u05D3 " 6-8,
    // "cd" 9-10; painted: "ab ", the third word, the second, "cd".
    struct Case {
        const char* label;
        int32_t position;  // the kerned character
        bool storedOrder;
        double shift[4];   // of each chunk, in points (half an em of its font)
    } cases[] = {
        {"after the Latin run", 2, false, {0, 6, 6, 6}},
        {"between the Hebrew runs", 5, false, {0, 0, 6.25, 6.25}},
        {"between them, stored order", 5, true, {0, 0, 6.25, 6.25}},
        {"before the leftmost Hebrew run, dropped", 8, false, {0, 0, 0, 0}},
        {"before it, stored order", 8, true, {0, 6.25, 6.25, 6.25}},
    };
    const auto paint = [&](Paragraph* p, VDict* tags) {
        RtlChunks recorder;
        SetGlyphOutput(&recorder);
        DrawInfo info;
        p->RenderLine(0, static_cast<int16_t>(p->Length()), kIdentityMatrix, 0, 0, DoubleToFixed(500), tags, info,
                      nullptr, 0, 0, 0, nullptr);
        SetGlyphOutput(nullptr);
        std::vector<double> xs;
        for (const GlyphChunk& c : recorder.chunks)
            xs.push_back(FixedToDouble(c.penLine.x));
        return xs;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<Paragraph> p = Words({{u"ab", false}, {u"\u05D0\u05D1", true}, {u"\u05D2\u05D3", true}, {u"cd", false}});
        OPtr<VDict> tags(NewTagSet());
        if (c.storedOrder)
            PutTagBool(tags.get(), tag::kStoredOrderRuns, true);
        const std::vector<double> plain = paint(p.get(), tags.get());
        ASSERT_EQ(plain.size(), 4u);
        p->GetText()->SetManualKern(c.position, kFixedOne / 2);
        const std::vector<double> kerned = paint(p.get(), tags.get());
        ASSERT_EQ(kerned.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(kerned[i] - plain[i], c.shift[i], 0.01) << "chunk " << i;
    }
}

// An inline graphic in a right-to-left block stands where its visual run
// starts, and the runs after it follow from there: every chunk is painted
// where the run measures of carets put its run.
TEST_F(RtlParagraphTest, AnInlineGraphicStandsAtItsVisualRunStart) {
    OPtr<Paragraph> p = Words({{u"\u05D0\u05D1", true}, {u"X", false}, {u"\u05D2\u05D3", true}});
    OPtr<VDict> holder(NewTagSet());
    PutTagFixed(holder.get(), tag::kGraphicSize, DoubleToFixed(2));
    OPtr<VDict> graphic(NewTagSet());
    PutTagObject(graphic.get(), tag::kInlineGraphic, holder.get());
    PutTagInt(graphic.get(), 6065, 99);
    p->SetRunTagsAt(graphic.get(), 3, true);
    // The space after it is text again.
    OPtr<VDict> after(NewTagSet());
    OPtr<KVXFont> latin = Font(0);
    PutTagObject(after.get(), tag::kFont, latin.get());
    PutTagInt(after.get(), 6065, 100);
    p->SetRunTagsAt(after.get(), 4, false);
    OPtr<VDict> block(NewTagSet());
    PutTagInt(block.get(), tag::kRightToLeft, 1);
    std::vector<VisualRun> runs;
    ASSERT_GT(p->BuildVisualRuns(0, p->Length(), block.get(), &runs), 0);
    LineDesc line;
    line.width = DoubleToFixed(500);
    line.count = static_cast<int16_t>(p->Length());
    RtlChunks recorder;
    SetGlyphOutput(&recorder);
    DrawInfo info;
    p->RenderLine(0, line.count, kIdentityMatrix, 0, 0, line.width, block.get(), info, nullptr, 0, 0, 0, &line);
    SetGlyphOutput(nullptr);
    // Every visual run but the graphic painted one chunk, in visual order:
    // those left of the graphic where the run measures put them, the one
    // after it where the graphic (2 x 12 points wide) ends.
    size_t chunk = 0;
    bool sawGraphic = false;
    Fixed graphicX = 0;
    for (const VisualRun& r : runs) {
        if (r.start == 3) {
            EXPECT_EQ(r.count, 1);
            sawGraphic = true;
            graphicX = p->VisualRunStartX(0, p->Length(), 3, block.get(), line);
            continue;
        }
        ASSERT_LT(chunk, recorder.chunks.size());
        const int32_t at = r.rightToLeft ? r.start + r.count - 1 : r.start;
        const double expected = sawGraphic && chunk == 1
                                    ? FixedToDouble(graphicX) + 24
                                    : FixedToDouble(p->VisualRunStartX(0, p->Length(), at, block.get(), line));
        EXPECT_NEAR(FixedToDouble(recorder.chunks[chunk].penLine.x), expected, 0.01) << "run at " << r.start;
        ++chunk;
        if (chunk == 2)
            break;
    }
    EXPECT_TRUE(sawGraphic);
    EXPECT_GT(graphicX, 0);
}

// Carets in an Arabic word of a right-to-left block step from its right
// end (before its first character) to its left end by the contextual
// widths of its letters.
TEST_F(RtlParagraphTest, ArabicCaretsStepByContextualWidths) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> arabic(NewKVXFont(MNameIntern("DejaVu Sans"), 0, DoubleToFixed(20)));
    PutTagInt(arabic.get(), tag::kFontCharset, 178);
    PutTagObject(tags.get(), tag::kFont, arabic.get());
    // Windows-1256 "salam": seen, lam, alef, meem, in the font's bytes.
    const std::u16string text = u"\u00D3\u00E1\u00C7\u00E3";
    OPtr<Paragraph> p(NewParagraphFromChars(tags.get(), text.data(), 4));
    OPtr<VDict> block(NewTagSet());
    PutTagInt(block.get(), tag::kRightToLeft, 1);
    LineDesc line;
    line.width = DoubleToFixed(200);
    line.count = 4;
    std::vector<VisualRun> runs;
    ASSERT_EQ(p->BuildVisualRuns(0, 4, block.get(), &runs), 1);
    ASSERT_EQ(runs[0].arabic, 1);
    const Fixed whole = p->VisualRunPartWidth(runs[0], 0, 4, block.get(), Distribution());
    Fixed previous = INT32_MAX;
    for (int32_t position = 0; position <= 4; ++position) {
        const Fixed x = p->VisualCaretX(0, position, block.get(), line);
        EXPECT_LE(x, previous) << position;
        previous = x;
    }
    EXPECT_EQ(p->VisualCaretX(0, 4, block.get(), line), 0);
    EXPECT_NEAR(FixedToDouble(p->VisualCaretX(0, 0, block.get(), line)), FixedToDouble(whole),
                0.2 * FixedToDouble(whole));
}

// FriBidi's visual order of the words of a line (levels resolved on the
// Unicode text); the answer lists word indexes left to right.
std::vector<int> FribidiWordOrder(const std::u16string& text, const std::vector<int>& wordOf, bool rtl) {
    std::vector<FriBidiChar> chars(text.begin(), text.end());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiLevel> levels(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    fribidi_get_bidi_types(chars.data(), static_cast<FriBidiStrIndex>(chars.size()), types.data());
    fribidi_get_bracket_types(chars.data(), static_cast<FriBidiStrIndex>(chars.size()), types.data(), brackets.data());
    FriBidiParType direction = rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    const FriBidiLevel maxLevel = fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), static_cast<FriBidiStrIndex>(chars.size()),
                                        &direction, levels.data());
    std::vector<FriBidiStrIndex> visual(chars.size());
    for (size_t i = 0; i < visual.size(); ++i)
        visual[i] = static_cast<FriBidiStrIndex>(i);
    const FriBidiLevel reordered = fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), static_cast<FriBidiStrIndex>(chars.size()), 0,
                         direction, levels.data(), nullptr, visual.data());
    EXPECT_GT(maxLevel, 0);
    EXPECT_GT(reordered, 0);
    std::vector<int> order;
    for (FriBidiStrIndex logical : visual) {
        const int w = wordOf[static_cast<size_t>(logical)];
        if (w >= 0 && (order.empty() || order.back() != w))
            order.push_back(w);
    }
    return order;
}

TEST_F(RtlParagraphTest, VisualOrderMatchesFribidiOnSeededLines) {
    std::mt19937 random(152);
    for (int line = 0; line < 40; ++line) {
        const bool rtl = line % 2 == 1;
        std::vector<std::pair<std::u16string, bool>> words;
        const int count = 2 + static_cast<int>(random() % 7);
        for (int w = 0; w < count; ++w) {
            const bool hebrew = random() % 2 == 0;
            std::u16string word;
            const int length = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < length; ++i)
                word += hebrew ? static_cast<char16_t>(0x05D0 + random() % 27) : static_cast<char16_t>(u'a' + random() % 26);
            words.push_back({word, hebrew});
        }
        OPtr<Paragraph> p = Words(words);
        OPtr<VDict> block(NewTagSet());
        PutTagInt(block.get(), tag::kRightToLeft, rtl ? 1 : 0);
        std::vector<VisualRun> runs;
        ASSERT_EQ(p->BuildVisualRuns(0, p->Length(), block.get(), &runs), count);
        // Our runs come left to right in both directions.
        std::vector<int> ours;
        std::vector<int> wordOf;
        std::vector<int32_t> wordStart;
        for (int w = 0; w < count; ++w) {
            wordStart.push_back(static_cast<int32_t>(wordOf.size()));
            for (size_t i = 0; i < words[static_cast<size_t>(w)].first.size(); ++i)
                wordOf.push_back(w);
            if (w + 1 < count)
                wordOf.push_back(-1);
        }
        for (const VisualRun& r : runs)
            ours.push_back(wordOf[static_cast<size_t>(r.start)]);
        EXPECT_EQ(ours, FribidiWordOrder(p->Chars(), wordOf, rtl)) << "line " << line;
    }
}

TEST(RtlEdition, TheEditionIsOffUnlessStartUpTurnsItOn) {
    Runtime::Get().Reset();
    EXPECT_FALSE(IsRightToLeftEdition());
}

}  // namespace
}  // namespace iw::rtl_shaping_test
