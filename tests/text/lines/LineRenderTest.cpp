// Painting composed lines on the fixed-metric face (every code 0.5 em, the
// space 0.25 em): glyph placements against the spacing formula worked out
// in double precision, the chunking of long and stroked runs, the special
// characters of a segment, tab leaders and effect bars, the effect passes,
// the edit-time redraw and the selection highlight. Glyph chunks are
// recorded through the line painters' output; the port calls through the
// recording port.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Db/Path.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LinePat.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/composition/TString.h"
#include "text/content/TextBlok.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineHighlight.h"
#include "text/lines/LineRender.h"

namespace iw::line_render_test {
namespace {

constexpr const char* kFixedFamily = "Inkwright Fixed Metric";

Fixed F(double v) { return DoubleToFixed(v); }
double D(Fixed v) { return FixedToDouble(v); }

struct Recorded {
    GlyphChunk chunk;
    size_t portLine;     // port calls logged before the chunk
    std::string family;  // of the chunk's font, read while it lives
    Fixed size = 0;
};

class ChunkRecorder final : public GlyphOutput {
public:
    explicit ChunkRecorder(const RecordingPort* port) : port_(port) {}
    void Paint(const GlyphChunk& chunk) override {
        if (throwOnPaint)
            throw ExceptionRec(-108);
        chunks.push_back({chunk, port_->Log().size(), chunk.font ? chunk.font->GetFamilyText() : std::string(),
                          chunk.font ? chunk.font->GetSize() : 0});
    }
    std::vector<Recorded> chunks;
    bool throwOnPaint = false;

private:
    const RecordingPort* port_;
};

OPtr<Color6> Rgb(uint16_t r, uint16_t g, uint16_t b) {
    OPtr<Color6> c(NewColor6());
    c->SetRGB(r, g, b);
    return c;
}

class LineRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        AddFixedMetricFamily(kFixedFamily);
        SetGlyphOutput(&recorder);
        SetCurrentPort(&port);
    }
    void TearDown() override {
        SetCurrentPort(nullptr);
        SetGlyphOutput(nullptr);
        Runtime::Get().Reset();
    }

    static OPtr<KVXFont> Font(double size) {
        return OPtr<KVXFont>(NewKVXFont(MNameIntern(kFixedFamily), 0, F(size)));
    }
    // A paragraph in the fixed face at size with the paragraph and character
    // tags the case adds.
    static OPtr<Paragraph> Para(const std::u16string& text, double size = 10, VDict* tags = nullptr) {
        OPtr<VDict> t(tags ? tags : NewTagSet());
        OPtr<KVXFont> f = Font(size);
        PutTagObject(t.get(), tag::kFont, f.get());
        return OPtr<Paragraph>(NewParagraphFromChars(t.get(), text.data(), static_cast<int32_t>(text.size())));
    }
    // Run tags over [start, start + count).
    static void Style(Paragraph* p, int32_t start, int32_t count, VDict* tags) {
        p->ApplyCharTags(tags, start, count, false);
    }
    void Render(Paragraph* p, Fixed width, int16_t mode = 2, Fixed leaderWidth = 0, char16_t leader = 0,
                int32_t count = -1, const VDict* overrides = nullptr) {
        DrawInfo info;
        info.drawMode = mode;
        const int16_t n = static_cast<int16_t>(count < 0 ? p->Length() : count);
        p->RenderLine(0, n, kIdentityMatrix, 0, 0, width, overrides, info, nullptr, leaderWidth, leader, 0, nullptr);
    }
    // Every glyph's x in line coordinates, as the chunks place them on the
    // fixed face (codes 0.5 em, space 0.25 em of the chunk's font).
    std::vector<double> GlyphXs(double size) const {
        std::vector<double> xs;
        for (const Recorded& r : recorder.chunks) {
            double x = D(r.chunk.penLine.x);
            for (char b : r.chunk.bytes) {
                xs.push_back(x);
                const double glyph = (b == ' ' ? 0.25 : 0.5) * size * D(r.chunk.hs);
                x += glyph + D(r.chunk.letterAdd) + (b == ' ' ? D(r.chunk.wordAdd) : 0);
            }
        }
        return xs;
    }
    std::string Bytes() const {
        std::string out;
        for (const Recorded& r : recorder.chunks)
            out += r.chunk.bytes;
        return out;
    }
    std::vector<size_t> ChunkSizes() const {
        std::vector<size_t> out;
        for (const Recorded& r : recorder.chunks)
            out.push_back(r.chunk.bytes.size());
        return out;
    }
    int CountLog(const std::string& prefix) const {
        int n = 0;
        for (const std::string& line : port.Log())
            n += line.rfind(prefix, 0) == 0;
        return n;
    }
    size_t FirstLog(const std::string& prefix) const {
        for (size_t i = 0; i < port.Log().size(); ++i)
            if (port.Log()[i].rfind(prefix, 0) == 0)
                return i;
        return std::string::npos;
    }

    RecordingPort port;
    ChunkRecorder recorder{&port};
};

// The formula of the line painters: a space advances by glyph + letter +
// word allowance, every other character by glyph + letter allowance, with
// hs = fit scale x run scale, letter = ((letter optimum - 1) x space width
// + tracking x size) x hs + the per-letter justification, word =
// (word optimum - letter optimum) x space width x hs + the per-space
// justification.
TEST_F(LineRenderTest, PlacementsFollowTheSpacingFormula) {
    struct Case {
        const char* label;
        std::u16string text;
        double letterOpt, wordOpt, tracking, runScale, fitScale;
        int32_t alignment;
        double width;
        std::vector<size_t> chunks;
    };
    const std::u16string long300 = [] {
        std::u16string s;
        for (int i = 0; i < 300; ++i)
            s += (i % 7 == 6) ? u' ' : u'a';
        return s;
    }();
    const std::vector<Case> cases = {
        {"plain", u"ab cd ef", 1, 1, 0, 1, 1, 0, 500, {8}},
        {"letter and word optima", u"ab cd ef", 1.2, 1.5, 0, 1, 1, 0, 500, {8}},
        {"tracking", u"abc def", 1, 1, 0.05, 1, 1, 0, 500, {7}},
        {"horizontal scale", u"ab cd", 1.1, 1.3, 0.02, 0.8, 1, 0, 500, {5}},
        {"fit scale", u"ab cd", 1, 1.2, 0, 1, 0.9, 0, 500, {5}},
        {"justified", u"ab cd ef gh", 1, 1, 0, 1, 1, 3, 60, {11}},
        {"a run of 300 characters in chunks of 128", long300, 1.1, 1.4, 0.01, 1.2, 1, 0, 30000, {128, 128, 44}},
    };
    for (const Case& c : cases) {
        recorder.chunks.clear();
        OPtr<VDict> paraTags(NewTagSet());
        PutTagFixed(paraTags.get(), tag::kLetterSpaceOpt, F(c.letterOpt));
        PutTagFixed(paraTags.get(), tag::kWordSpaceOpt, F(c.wordOpt));
        PutTagFixed(paraTags.get(), tag::kTextScale, F(c.fitScale));
        PutTagInt(paraTags.get(), tag::kAlignment, c.alignment);
        PutTagFixed(paraTags.get(), tag::kRangeKern, F(c.tracking));
        PutTagFixed(paraTags.get(), tag::kHorizontalScale, F(c.runScale));
        OPtr<Paragraph> p = Para(c.text, 10, paraTags.get());
        Render(p.get(), F(c.width));
        EXPECT_EQ(ChunkSizes(), c.chunks) << c.label;
        // The layout's spread, as line placement gives it.
        ParaFormat pf;
        p->GetParaFormatRecord(nullptr, &pf);
        Distribution dist;
        Fixed x = 0;
        p->PlaceLine(0, p->Length(), pf, nullptr, F(c.width), &x, &dist, nullptr);
        // In double precision from the values as the tags hold them.
        const double size = 10, spaceWidth = 2.5;
        const double hs = D(F(c.fitScale)) * D(F(c.runScale));
        const double letterOpt = D(F(c.letterOpt)), wordOpt = D(F(c.wordOpt)), tracking = D(F(c.tracking));
        const double letter = ((letterOpt - 1) * spaceWidth + tracking * size) * hs + D(dist.letter);
        const double word = (wordOpt - letterOpt) * spaceWidth * hs + D(dist.wordSpace);
        std::vector<double> expected;
        double pen = D(x);
        for (char16_t ch : c.text) {
            expected.push_back(pen);
            pen += (ch == u' ' ? 0.25 : 0.5) * size * hs + letter + (ch == u' ' ? word : 0);
        }
        // Trailing spaces take no part in a placed line.
        size_t kept = c.text.size();
        while (kept > 0 && c.text[kept - 1] == u' ')
            --kept;
        expected.resize(kept);
        const std::vector<double> got = GlyphXs(size);
        ASSERT_EQ(got.size(), expected.size()) << c.label;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], expected[i], 0.002 * (1 + static_cast<double>(i) / 64)) << c.label << " glyph " << i;
    }
}

TEST_F(LineRenderTest, ManualKernsMoveTheGlyphsAfterThem) {
    // A kern of 0.1 em after "b", at 10 points and a run scale of 1.5: every
    // glyph after it moves by kern x size x hs = 1.5 points. A chunk cut
    // before the kerned character (the em space) leaves it to the next one,
    // which applies it once.
    for (const std::u16string& text : {std::u16string(u"abcd"), std::u16string(u"a\u2003bcd")}) {
        recorder.chunks.clear();
        OPtr<VDict> scale(NewTagSet());
        PutTagFixed(scale.get(), tag::kHorizontalScale, F(1.5));
        OPtr<Paragraph> plain = Para(text, 10, scale.get());
        Render(plain.get(), F(500));
        const std::vector<double> before = GlyphXs(10);
        recorder.chunks.clear();
        OPtr<Paragraph> kerned = Para(text, 10, scale.get());
        const int32_t b = static_cast<int32_t>(text.find(u'b'));
        kerned->SetManualKernBefore(b + 1, F(0.1));
        Render(kerned.get(), F(500));
        const std::vector<double> after = GlyphXs(10);
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < after.size(); ++i) {
            const bool moved = i >= 2;  // "c" and "d"
            EXPECT_NEAR(after[i] - before[i], moved ? 1.5 : 0.0, 0.002) << "glyph " << i;
        }
    }
}

TEST_F(LineRenderTest, SpecialCharactersOfASegment) {
    struct Case {
        const char* label;
        std::u16string text;
        std::string bytes;
        double firstX;  // of the first glyph
    } cases[] = {
        {"a soft hyphen inside is not painted", u"ab\u00ADcd", "abcd", 0},
        {"as the last character it is a hyphen", u"abcd\u00AD", "abcd-", 0},
        {"leading en space", u"\u2002ab", "ab", 5},
        {"leading em space", u"\u2003ab", "ab", 10},
        {"leading thin space", u"\u2009ab", "ab", 1},
        {"a leading space is painted", u" ab", " ab", 0},
    };
    for (const Case& c : cases) {
        recorder.chunks.clear();
        OPtr<Paragraph> p = Para(c.text);
        Render(p.get(), F(500));
        EXPECT_EQ(Bytes(), c.bytes) << c.label;
        ASSERT_FALSE(recorder.chunks.empty()) << c.label;
        EXPECT_NEAR(D(recorder.chunks[0].chunk.penLine.x), c.firstX, 0.001) << c.label;
    }
    // A stroked run is painted 32 characters at a time.
    recorder.chunks.clear();
    OPtr<Color6> red = Rgb(65535, 0, 0);
    OPtr<VDict> stroked(NewTagSet());
    PutTagObject(stroked.get(), tag::kTextStroke, red.get());
    OPtr<Paragraph> p = Para(std::u16string(70, u'x'), 10, stroked.get());
    Render(p.get(), F(5000));
    std::vector<size_t> strokes;
    for (const Recorded& r : recorder.chunks)
        if (r.chunk.paint == GlyphPaint::kStroke)
            strokes.push_back(r.chunk.bytes.size());
    EXPECT_EQ(strokes, (std::vector<size_t>{32, 32, 6}));
    // A character only the Symbol font has: painted in Symbol at the run's
    // size; the next one returns to the run's font.
    recorder.chunks.clear();
    OPtr<Paragraph> greek = Para(u"a\u03B1b");
    Render(greek.get(), F(500));
    ASSERT_EQ(recorder.chunks.size(), 3u);
    EXPECT_EQ(recorder.chunks[1].family, "Symbol");
    EXPECT_EQ(recorder.chunks[1].size, F(10));
    EXPECT_EQ(recorder.chunks[1].chunk.bytes, "a");
    EXPECT_EQ(recorder.chunks[2].family, kFixedFamily);
    // Outline modes paint text black whatever its fill.
    recorder.chunks.clear();
    OPtr<VDict> redFill(NewTagSet());
    PutTagObject(redFill.get(), tag::kTextFill, red.get());
    OPtr<Paragraph> coloured = Para(u"abc", 10, redFill.get());
    Render(coloured.get(), F(500), 0);
    ASSERT_EQ(recorder.chunks.size(), 1u);
    EXPECT_EQ(recorder.chunks[0].chunk.rgb[0], 0);
    recorder.chunks.clear();
    Render(coloured.get(), F(500), 2);
    EXPECT_EQ(recorder.chunks[0].chunk.rgb[0], 65535);
}

// The Japanese edition with a double-byte font: chunks end where the
// double-byte property changes; double-byte characters are two bytes each
// and take the CJK optimum's addition ((1.1 - 1) x size), the others the
// letter optimum's (none here).
TEST_F(LineRenderTest, DoubleByteChunksSpaceByTheCjkOptimum) {
    SetEditionCode(1);
    OPtr<VDict> tags(NewTagSet());
    PutTagFixed(tags.get(), tag::kCjkSpaceOpt, F(1.1));
    PutTagInt(tags.get(), tag::kAlignment, 0);  // the edition's template justifies
    OPtr<Paragraph> p = Para(u"ab\u82A0\u82A2cd", 10, tags.get());
    auto* font = ObjectCast<KVXFont>(GetTagObject(p->CharTagsAt(0), tag::kFont));
    ASSERT_NE(font, nullptr);
    PutTagInt(font, tag::kFontCharset, 128);
    Render(p.get(), F(500));
    // Fitting measures the line as painting advances over it: "ab", two
    // double-byte glyphs of one em with the CJK optimum's 1 point each, "cd".
    const Fixed measured = p->MeasureChars(0, 6, nullptr, nullptr, nullptr, nullptr, nullptr);
    SetEditionCode(0);
    EXPECT_NEAR(D(measured), 10 + 2 * (10 + 1) + 10, 0.001);
    ASSERT_EQ(ChunkSizes(), (std::vector<size_t>{2, 4, 2}));
    EXPECT_EQ(recorder.chunks[1].chunk.bytes, "\x82\xA0\x82\xA2");
    EXPECT_NEAR(D(recorder.chunks[1].chunk.penLine.x), 10, 0.001);
    EXPECT_NEAR(D(recorder.chunks[1].chunk.letterAdd), 1, 0.001);
    EXPECT_NEAR(D(recorder.chunks[0].chunk.letterAdd), 0, 0.001);
    // Two double-byte glyphs of one em and their additions.
    EXPECT_NEAR(D(recorder.chunks[2].chunk.penLine.x), 10 + 2 * (10 + 1), 0.001);
}

// The Japanese line-start rule pulls an opening bracket half its size to
// the left of the line's start. A run with a text effect is painted by passes
// that place each piece as a line of its own: a piece starting with an
// opening bracket (at the line's start or inside it) would be pulled again.
// Every glyph of an underlined piece stands where the same line without the
// effect puts it, whichever pieces the underline covers.
TEST_F(LineRenderTest, EffectPassesPlaceBracketsWhereThePlainLineDoes) {
    struct Case {
        const char* label;
        std::u16string text;
        int32_t from, count;  // the underlined characters
        bool hanging;         // hanging punctuation (half a mark) instead of the line-start rule
        double firstX;        // where the line's first glyph stands
        int32_t edition = 1;
    } cases[] = {{"a bracket starts the line", u"\u8175\u82A0ab\u8176", 0, 5, false, -5},
                 {"a bracket starts the underlined piece", u"ab\u8175\u82A0\u8176", 2, 3, false, 0},
                 {"plain text before, the bracket second in the piece", u"ab\u82A0\u8175c", 2, 3, false, 0},
                 {"a hanging mark starts the line", u"\"ab.", 0, 4, true, -2.5},
                 {"a hanging mark starts the underlined piece", u"ab\"cd.", 2, 4, true, 0},
                 {"the standard edition: a hanging mark starts the line", u"\"ab.", 0, 4, true, -2.5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::pair<std::string, double>> placed[2];
        for (int underlined : {0, 1}) {
            recorder.chunks.clear();
            SetEditionCode(c.edition);
            if (c.edition == 1)
                SetSystemCharset(kCharsetShiftJis);
            OPtr<VDict> tags(NewTagSet());
            // The line-start rule takes the place of the first character's
            // hang: the hanging cases go without it.
            PutTagInt(tags.get(), tag::kJapaneseJustify, c.hanging ? 0 : 1);
            PutTagInt(tags.get(), tag::kJapaneseLineStart, 1);
            PutTagInt(tags.get(), tag::kAlignment, 0);
            OPtr<VDict> hanging(NewHangingPunctuation());
            PutTagFixed(hanging.get(), tag::kHangingAmount, kFixedOne / 2);
            OPtr<Paragraph> p = Para(c.text, 10, tags.get());
            if (c.hanging)
                PutTagObject(p->GetParaTags(), tag::kHangingPunctuation, hanging.get());
            auto* font = ObjectCast<KVXFont>(GetTagObject(p->CharTagsAt(0), tag::kFont));
            ASSERT_NE(font, nullptr);
            PutTagInt(font, tag::kFontCharset, 128);
            OPtr<TEffect> effect(NewTEffect(MNameIntern("UnderlineEffect")));
            OPtr<VDict> run(NewTagSet());
            PutTagObject(run.get(), tag::kTextEffect, underlined ? effect.get() : nullptr);
            PutTagInt(run.get(), 6065, 7);
            Style(p.get(), c.from, c.count, run.get());
            Render(p.get(), F(300));
            SetEditionCode(0);
            for (const Recorded& r : recorder.chunks)
                for (size_t k = 0; k < r.chunk.bytes.size();) {
                    // Glyph by glyph: a chunk's own advance over the fixed
                    // face (double-byte codes one em, others half an em).
                    const bool dbcs = static_cast<uint8_t>(r.chunk.bytes[k]) >= 0x81;
                    double x = D(r.chunk.penLine.x);
                    for (size_t j = 0; j < k;) {
                        const bool d = static_cast<uint8_t>(r.chunk.bytes[j]) >= 0x81;
                        x += (d ? 10 : 5) + D(r.chunk.letterAdd);
                        j += d ? 2 : 1;
                    }
                    placed[underlined].push_back({r.chunk.bytes.substr(k, dbcs ? 2 : 1), x});
                    k += dbcs ? 2 : 1;
                }
        }
        ASSERT_EQ(placed[0].size(), placed[1].size());
        ASSERT_FALSE(placed[0].empty());
        for (size_t i = 0; i < placed[0].size(); ++i) {
            EXPECT_EQ(placed[1][i].first, placed[0][i].first) << i;
            EXPECT_NEAR(placed[1][i].second, placed[0][i].second, 0.01) << i;
        }
        // A bracket's blank half, or half a hanging mark, stands out of
        // the line: left of the line's origin.
        EXPECT_NEAR(placed[0][0].second, c.firstX, 0.01);
    }
}

// A vertical line of the double-byte editions: characters one at a time
// along the line, an upright run (a horizontal group) set across it with the
// line matrix turned a quarter turn, centred on the line, and the line
// advancing past it by the cell fitting measured. Inside the upright run
// only bar effects are drawn.
TEST_F(LineRenderTest, VerticalLinesSetUprightRunsAcrossTheLine) {
    OPtr<VDict> vertical(NewTagSet());
    PutTagInt(vertical.get(), tag::kVertical, 1);
    struct Case {
        const char* label;
        const char* effect;  // on the upright run, or null
        int bars;            // bar strokes expected on the port
        double across;       // the group's width across the line (its advances)
    } cases[] = {{"plain", nullptr, 0, 10},
                 // The shadow still widens its characters by 0.06 em.
                 {"a shadow is not drawn", "ShadowEffect", 0, 10.6},
                 {"an underline is", "UnderlineEffect", 1, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        recorder.chunks.clear();
        port.ClearLog();
        SetEditionCode(1);
        OPtr<VDict> tags(NewTagSet());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        OPtr<Paragraph> p = Para(u"ab12cd", 10, tags.get());
        OPtr<VDict> group(NewTagSet());
        PutTagInt(group.get(), tag::kCjkGroupMode, 2);
        OPtr<TEffect> effect(c.effect ? NewTEffect(MNameIntern(c.effect)) : nullptr);
        if (effect)
            PutTagObject(group.get(), tag::kTextEffect, effect.get());
        Style(p.get(), 2, 2, group.get());
        Render(p.get(), F(500), 2, 0, 0, -1, vertical.get());
        const Fixed measured = p->MeasureChars(0, 6, vertical.get(), nullptr, nullptr, nullptr, nullptr);
        SetEditionCode(0);
        ASSERT_EQ(ChunkSizes(), (std::vector<size_t>{1, 1, 2, 1, 1}));
        EXPECT_EQ(Bytes(), "ab12cd");
        // Along the line: 'a' and 'b' half an em each, the group's cell of
        // one size (and the additions after it), then 'c' and 'd'; 'd' ends
        // where fitting measured.
        const double along[] = {0, 5, -1, D(measured) - 10, D(measured) - 5};
        for (size_t i : {0u, 1u, 3u, 4u}) {
            EXPECT_NEAR(D(recorder.chunks[i].chunk.penLine.x), along[i], 0.001) << i;
            const FixedPoint axis = MtxTransformDelta(recorder.chunks[i].chunk.glyphMatrix, kFixedOne, 0);
            EXPECT_NEAR(D(axis.x), 1, 0.001) << "glyphs along the line";
        }
        if (!c.effect) {
            EXPECT_NEAR(D(measured), 30, 0.001);
        }
        // The upright run: its glyphs' x axis across the line (the line's
        // y), starting half its width (two glyphs of 5) before the line's
        // middle, its baseline four fifths down its cell (10 + 8).
        const GlyphChunk& upright = recorder.chunks[2].chunk;
        const FixedPoint axis = MtxTransformDelta(upright.glyphMatrix, kFixedOne, 0);
        EXPECT_NEAR(D(axis.x), 0, 0.001);
        EXPECT_NEAR(D(axis.y), 1, 0.001);
        EXPECT_NEAR(D(upright.pen.x), 18, 0.01);
        EXPECT_NEAR(D(upright.pen.y), -c.across / 2, 0.01);
        EXPECT_EQ(CountLog("stroke") > 0 ? 1 : 0, c.bars);
        EXPECT_EQ(port.Depth(), 0);
    }
}

// A double-byte character of a vertical line stands upright across it,
// centred on the line, its baseline four fifths down its one-em cell; the
// characters after it follow by its measured width.
TEST_F(LineRenderTest, DoubleByteCharactersStandUprightOnAVerticalLine) {
    SetEditionCode(1);
    OPtr<VDict> tags(NewTagSet());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    OPtr<Paragraph> p = Para(u"a\u82A0b", 10, tags.get());
    auto* font = ObjectCast<KVXFont>(GetTagObject(p->CharTagsAt(0), tag::kFont));
    ASSERT_NE(font, nullptr);
    PutTagInt(font, tag::kFontCharset, 128);
    OPtr<VDict> vertical(NewTagSet());
    PutTagInt(vertical.get(), tag::kVertical, 1);
    Render(p.get(), F(500), 2, 0, 0, -1, vertical.get());
    const Fixed measured = p->MeasureChars(0, 3, vertical.get(), nullptr, nullptr, nullptr, nullptr);
    SetEditionCode(0);
    ASSERT_EQ(ChunkSizes(), (std::vector<size_t>{1, 2, 1}));
    const GlyphChunk& upright = recorder.chunks[1].chunk;
    const FixedPoint axis = MtxTransformDelta(upright.glyphMatrix, kFixedOne, 0);
    EXPECT_NEAR(D(axis.x), 0, 0.001);
    EXPECT_NEAR(D(axis.y), 1, 0.001);
    EXPECT_NEAR(D(upright.pen.x), 5 + 8, 0.01);
    EXPECT_NEAR(D(upright.pen.y), -5, 0.01);
    EXPECT_NEAR(D(recorder.chunks[2].chunk.penLine.x), 15, 0.01);
    EXPECT_NEAR(D(measured), 20, 0.01);
}

// The font's vertical glyph placement of an upright double-byte character:
// across the line by the line's centre offset (less half the glyph's
// advance, the face being a horizontal one), along it four fifths of the
// size by the vertical scale, after the characters before it spread by
// the same scale.
TEST_F(LineRenderTest, UprightCharactersTakeTheFontsVerticalPlacement) {
    struct Case {
        double centreOffset, verticalScale;
    } cases[] = {{0, 1}, {3, 1}, {-2.5, 1}, {0, 2}, {4, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.centreOffset << " / " << c.verticalScale);
        recorder.chunks.clear();
        SetEditionCode(1);
        OPtr<VDict> tags(NewTagSet());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        OPtr<Paragraph> p = Para(u"a\u82A0", 10, tags.get());
        auto* font = ObjectCast<KVXFont>(GetTagObject(p->CharTagsAt(0), tag::kFont));
        ASSERT_NE(font, nullptr);
        PutTagInt(font, tag::kFontCharset, 128);
        OPtr<VDict> scaled(NewTagSet());
        PutTagFixed(scaled.get(), tag::kCjkVerticalScale, F(c.verticalScale));
        Style(p.get(), 0, 2, scaled.get());
        OPtr<VDict> vertical(NewTagSet());
        PutTagInt(vertical.get(), tag::kVertical, 1);
        DrawInfo info;
        info.drawMode = 2;
        p->RenderLine(0, 2, kIdentityMatrix, 0, 0, F(500), vertical.get(), info, nullptr, 0, 0, F(c.centreOffset),
                      nullptr);
        SetEditionCode(0);
        ASSERT_EQ(ChunkSizes(), (std::vector<size_t>{1, 2}));
        const GlyphChunk& upright = recorder.chunks[1].chunk;
        EXPECT_NEAR(D(upright.pen.x), (5 + 8) * c.verticalScale, 0.01);
        EXPECT_NEAR(D(upright.pen.y), c.centreOffset - 5, 0.01);
    }
}

// Single-byte glyphs lying along a vertical line with the run's centring
// switch (6090, on unless a run turns it off) and direction value 1 (the
// default): each is moved across the line so that its cell, a fifth of its
// size (by the scale across) below the baseline and the rest above, has its
// middle on the line's middle (the centre offset); the pen comes back after
// it, and the glyphs' places along the line do not change. Without the
// switch, or for direction value 0, they stay on the baseline.
TEST_F(LineRenderTest, CentredGlyphsOfVerticalLinesSitOnTheLinesMiddle) {
    struct Case {
        double size, scaleAcross, centreOffset;
        int direction;  // -1: the default
        int centring;   // -1: the default
        bool centred;
    } cases[] = {{10, 1, 0, -1, -1, true},   {10, 1, 4, -1, -1, true},   {24, 1, -3, 1, 1, true},
                 {10, 2, 1.5, -1, -1, true}, {10, 1, 4, -1, 0, false},   {10, 1, 4, 0, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " " << c.scaleAcross << " " << c.centreOffset << " "
                                          << c.direction << " " << c.centring);
        recorder.chunks.clear();
        SetEditionCode(1);
        OPtr<VDict> tags(NewTagSet());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        OPtr<Paragraph> p = Para(u"abc", c.size, tags.get());
        OPtr<VDict> run(NewTagSet());
        PutTagFixed(run.get(), tag::kHorizontalScale, F(c.scaleAcross));
        if (c.direction >= 0)
            PutTagInt(run.get(), tag::kCjkGroupMode, c.direction);
        if (c.centring >= 0)
            PutTagBool(run.get(), tag::kCjkGroupChosen, c.centring != 0);
        Style(p.get(), 0, 3, run.get());
        OPtr<VDict> vertical(NewTagSet());
        PutTagInt(vertical.get(), tag::kVertical, 1);
        DrawInfo info;
        info.drawMode = 2;
        p->RenderLine(0, 3, kIdentityMatrix, 0, 0, F(500), vertical.get(), info, nullptr, 0, 0, F(c.centreOffset),
                      nullptr);
        SetEditionCode(0);
        ASSERT_EQ(ChunkSizes(), (std::vector<size_t>{1, 1, 1}));
        const double cell = c.size * c.scaleAcross;
        for (size_t i = 0; i < 3; ++i) {
            const double baseline = D(recorder.chunks[i].chunk.penLine.y);
            if (c.centred) {
                EXPECT_NEAR(baseline - 0.2 * cell + cell / 2, c.centreOffset, 0.01) << i;
            } else {
                EXPECT_NEAR(baseline, 0, 0.001) << i;
            }
            // Along the line: half an em each.
            EXPECT_NEAR(D(recorder.chunks[i].chunk.penLine.x), i * c.size / 2, 0.01) << i;
        }
    }
}

// A justified Japanese line, spread over the CJK pair classes (5923) or over
// letters, double-byte characters and spaces: every chunk starts where
// placement's widths of the characters before it put it, whatever pair
// classes its characters form (letters, kana, brackets, spaces).
TEST_F(LineRenderTest, ALineSpreadOverThePairClassesPaintsAsPlaced) {
    SetEditionCode(1);
    SetSystemCharset(kCharsetShiftJis);
    const std::u16string texts[] = {
        u"ab \u82A0\u82A2\u8175\u82A0\u8176cd",
        u"\u82A0\u82A2\u82A4 x \u8175y\u8176\u82A6",
        u"a\u8175\u8175\u82A0\u8176\u8176 b",
    };
    for (int32_t classes : {1, 0})
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(classes);
        recorder.chunks.clear();
        OPtr<VDict> tags(NewTagSet());
        PutTagInt(tags.get(), tag::kJapaneseJustify, classes);
        OPtr<Paragraph> p = Para(text, 10, tags.get());
        auto* font = ObjectCast<KVXFont>(GetTagObject(p->CharTagsAt(0), tag::kFont));
        ASSERT_NE(font, nullptr);
        PutTagInt(font, tag::kFontCharset, 128);
        const Fixed width = F(160);
        Render(p.get(), width);
        ParaFormat format;
        p->GetParaFormatRecord(nullptr, &format);
        Fixed x = 0;
        Distribution dist;
        const int32_t laid = p->PlaceLine(0, p->Length(), format, nullptr, width, &x, &dist, nullptr);
        ASSERT_GT(laid, 0);
        EXPECT_EQ(dist.cjkMode, classes == 1);
        // Chunk starts in characters: walk the chunks' glyphs (a double-byte
        // glyph is two bytes) over the characters, spaces included.
        int32_t at = 0;
        for (const Recorded& r : recorder.chunks) {
            const std::u16string& chars = p->Chars();
            while (at < laid && chars[static_cast<size_t>(at)] == u' ' && r.chunk.bytes[0] != ' ')
                ++at;
            EXPECT_NEAR(D(r.chunk.penLine.x), D(x + p->LineWidth(0, at, nullptr, dist, false)), 0.01)
                << "chunk at " << at;
            for (size_t b = 0; b < r.chunk.bytes.size(); ++at)
                b += chars[static_cast<size_t>(at)] >= 0x8140 ? 2 : 1;
        }
        EXPECT_EQ(at, laid);
    }
    SetSystemCharset(0);
    SetEditionCode(0);
}

TEST_F(LineRenderTest, AnInlineGraphicWithFactorZeroScalesAsOne) {
    OPtr<Paragraph> p = Para(u"aXb");
    OPtr<VDict> holder(NewTagSet());
    PutTagFixed(holder.get(), tag::kGraphicSize, F(2));  // 2 x size wide
    PutTagFixed(holder.get(), tag::kGraphicHeightDivisor, 0);
    OPtr<VDict> run(NewTagSet());
    PutTagObject(run.get(), tag::kInlineGraphic, holder.get());
    Style(p.get(), 1, 1, run.get());
    Render(p.get(), F(500));
    ASSERT_EQ(recorder.chunks.size(), 2u);
    // "b" follows "a" (5) and the graphic (2 x 10 / 1.0).
    EXPECT_NEAR(D(recorder.chunks[1].chunk.penLine.x), 25, 0.001);
    // The artwork (a unit square) is drawn at the pen, scaled by the size,
    // black in an outline mode.
    OPtr<Path> square(NewRectPath(FixedRect{0, 0, F(1), F(1)}));
    PutTagObject(holder.get(), tag::kInlineGraphic, square.get());
    port.ClearLog();
    Render(p.get(), F(500), 0);
    EXPECT_EQ(port.Count("concat 5 0"), 1);
    EXPECT_GE(CountLog("stroke"), 1);
    EXPECT_EQ(port.Count("gray 0"), 1);
    EXPECT_EQ(port.Depth(), 0);
}

TEST_F(LineRenderTest, TabGapsPaintLeadersAndBars) {
    // At 6 points a code is 3 points: a 10-point gap steps 1 point, then
    // three copies end at the stop (20 + 10).
    OPtr<Paragraph> p = Para(u"ab\t", 6);
    Render(p.get(), F(20), 2, F(10), u'.');
    ASSERT_EQ(recorder.chunks.size(), 2u);
    EXPECT_EQ(recorder.chunks[1].chunk.bytes, "...");
    EXPECT_NEAR(D(recorder.chunks[1].chunk.penLine.x), 21, 0.001);
    // A one-character segment with a leader draws only the leader.
    recorder.chunks.clear();
    OPtr<Paragraph> tab = Para(u"\t", 6);
    Render(tab.get(), F(0), 2, F(10), u'.', 1);
    ASSERT_EQ(recorder.chunks.size(), 1u);
    EXPECT_EQ(recorder.chunks[0].chunk.bytes, "...");
    // A gap narrower than one unit paints no copy.
    recorder.chunks.clear();
    Render(tab.get(), F(0), 2, F(2), u'.', 1);
    EXPECT_TRUE(recorder.chunks.empty());

    // Bars: an underline under the dots, a strikethrough over them; none in
    // the outline modes.
    OPtr<Color6> black = Rgb(0, 0, 0);
    for (const char* kind : {"UnderlineEffect", "StrikethroughEffect"}) {
        for (int16_t mode : {int16_t{2}, int16_t{0}}) {
            recorder.chunks.clear();
            port.ClearLog();
            OPtr<TEffect> effect(NewTEffect(MNameIntern(kind)));
            PutTagObject(effect.get(), tag::kEffectColor, black.get());
            PutTagFixed(effect.get(), tag::kEffectValueA, F(-2));
            PutTagFixed(effect.get(), tag::kEffectValueB, F(0.5));
            OPtr<VDict> run(NewTagSet());
            PutTagObject(run.get(), tag::kTextEffect, effect.get());
            OPtr<Paragraph> t = Para(u"\t", 6, run.get());
            Render(t.get(), F(0), mode, F(10), u'.', 1);
            ASSERT_EQ(recorder.chunks.size(), 1u) << kind;
            if (mode == 0) {
                EXPECT_EQ(CountLog("stroke"), 0) << kind;
                continue;
            }
            const size_t bar = FirstLog("stroke");
            ASSERT_NE(bar, std::string::npos) << kind;
            if (std::string(kind) == "UnderlineEffect")
                EXPECT_LT(bar, recorder.chunks[0].portLine) << kind;
            else
                EXPECT_GE(bar, recorder.chunks[0].portLine) << kind;
            EXPECT_EQ(port.Count("lineto 10 -2"), 1) << kind;
        }
    }
}

TEST_F(LineRenderTest, EffectBarsAreStrokedUnlessThickOnTheDevice) {
    OPtr<Color6> black = Rgb(0, 0, 0);
    OPtr<TEffect> underline(NewTEffect(MNameIntern("UnderlineEffect")));
    PutTagObject(underline.get(), tag::kEffectColor, black.get());
    PutTagFixed(underline.get(), tag::kEffectValueB, F(0.5));
    const Fixed dashes[2] = {F(1), F(1)};
    OPtr<LinePat> dash(NewLinePatFrom(0, 2, dashes));
    PutTagObject(underline.get(), tag::kEffectColor2, dash.get());
    struct Case {
        const char* label;
        double zoom;
        bool stroked;
    } cases[] = {{"0.5 point at 100 %", 1, true}, {"0.5 point at 300 times: 150 device units", 300, false}};
    for (const Case& c : cases) {
        port.ClearLog();
        FixedMatrix zoom;
        MtxSetScale(zoom, F(c.zoom), F(c.zoom));
        DrawEffectLine(underline.get(), 0, 0, F(20), 2, zoom);
        EXPECT_EQ(CountLog("stroke"), c.stroked ? 1 : 0) << c.label;
        EXPECT_EQ(CountLog("fill"), c.stroked ? 0 : 1) << c.label;
        EXPECT_EQ(CountLog("dashpattern 0 1 1"), c.stroked ? 1 : 0) << c.label;
        EXPECT_EQ(port.Depth(), 0) << c.label;
    }
}

TEST_F(LineRenderTest, WhiteLeadersWhileEditingAreTwentyPercentBlack) {
    OPtr<Color6> white = Rgb(65535, 65535, 65535);
    OPtr<BasicFill> fill(MakeBasicFill(white.get()));
    OPtr<VDict> run(NewTagSet());
    PutTagObject(run.get(), tag::kTextFill, fill.get());
    OPtr<Paragraph> tab = Para(u"\t", 6, run.get());
    DrawInfo info;
    uint16_t grey[3];
    EditingGreyColor()->GetDrawRGB(grey, 2);
    ASSERT_TRUE(tab->DrawTabLeader(0, 0, 0, kIdentityMatrix, nullptr, info, F(10), u'.', 0, true));
    ASSERT_EQ(recorder.chunks.size(), 1u);
    EXPECT_EQ(recorder.chunks[0].chunk.rgb[0], grey[0]);
    EXPECT_LT(grey[0], 0xCCCC + 1);
    recorder.chunks.clear();
    tab->DrawTabLeader(0, 0, 0, kIdentityMatrix, nullptr, info, F(10), u'.', 0, false);
    EXPECT_EQ(recorder.chunks[0].chunk.rgb[0], 65535);
    EXPECT_FALSE(tab->DrawTabLeader(0, 0, 0, kIdentityMatrix, nullptr, info, 0, u'.', 0, true));
}

TEST_F(LineRenderTest, EffectPasses) {
    OPtr<Color6> black = Rgb(0, 0, 0), white = Rgb(65535, 65535, 65535);
    // Zoom with z = 0.5: 25 copies scaled 0.5 .. 1.0 in steps of 1/48,
    // coloured black to white in steps of 2730, then the outline in colour A
    // at size / 200.
    {
        OPtr<TEffect> zoom(NewTEffect(MNameIntern("ZoomEffect")));
        PutTagObject(zoom.get(), tag::kEffectColor, black.get());
        PutTagObject(zoom.get(), tag::kEffectColor2, white.get());
        PutTagFixed(zoom.get(), tag::kEffectScale, F(0.5));
        OPtr<VDict> run(NewTagSet());
        PutTagObject(run.get(), tag::kTextEffect, zoom.get());
        OPtr<Paragraph> p = Para(u"ab", 10, run.get());
        Render(p.get(), F(100));
        ASSERT_EQ(recorder.chunks.size(), 26u);
        for (int i = 0; i < 25; ++i) {
            const GlyphChunk& c = recorder.chunks[static_cast<size_t>(i)].chunk;
            EXPECT_EQ(c.paint, GlyphPaint::kFill) << i;
            EXPECT_NEAR(D(c.glyphMatrix.a), 0.5 + i / 48.0, 0.0005) << i;
            EXPECT_EQ(c.rgb[0], 2730 * i) << i;
        }
        EXPECT_EQ(recorder.chunks[24].chunk.rgb[1], 65520);
        const GlyphChunk& outline = recorder.chunks[25].chunk;
        EXPECT_EQ(outline.paint, GlyphPaint::kStroke);
        EXPECT_EQ(outline.lineWidth, F(10) / 200);
        EXPECT_EQ(outline.rgb[0], 0);
        EXPECT_EQ(port.Depth(), 0);
    }
    // Inline with n = 2, w1 = 1, w2 = 0.5: strokes 3, 2.5 (B, A), 1.5, 1
    // (B, A), then the fill in B.
    {
        recorder.chunks.clear();
        OPtr<Color6> red = Rgb(65535, 0, 0);
        OPtr<TEffect> inlineEffect(NewTEffect(MNameIntern("InlineEffect")));
        PutTagObject(inlineEffect.get(), tag::kEffectColor, red.get());
        PutTagObject(inlineEffect.get(), tag::kEffectColor2, white.get());
        PutTagFixed(inlineEffect.get(), tag::kEffectValueA, F(1));
        PutTagFixed(inlineEffect.get(), tag::kEffectValueB, F(0.5));
        PutTagInt(inlineEffect.get(), tag::kEffectCount, 2);
        OPtr<VDict> run(NewTagSet());
        PutTagObject(run.get(), tag::kTextEffect, inlineEffect.get());
        OPtr<Paragraph> p = Para(u"ab", 10, run.get());
        Render(p.get(), F(100));
        ASSERT_EQ(recorder.chunks.size(), 5u);
        const double widths[4] = {3, 2.5, 1.5, 1};
        for (int i = 0; i < 4; ++i) {
            const GlyphChunk& c = recorder.chunks[static_cast<size_t>(i)].chunk;
            EXPECT_EQ(c.paint, GlyphPaint::kStroke) << i;
            EXPECT_EQ(c.lineWidth, F(widths[i])) << i;
            EXPECT_EQ(c.rgb[1], i % 2 == 0 ? 65535 : 0) << i;  // B white, A red
        }
        EXPECT_EQ(recorder.chunks[4].chunk.paint, GlyphPaint::kFill);
        EXPECT_EQ(recorder.chunks[4].chunk.rgb[1], 65535);
    }
    // Shadow on 12-point text: at (x + 0.72, y - 0.72) in 50 % grey, then
    // the text in place.
    {
        recorder.chunks.clear();
        OPtr<TEffect> shadow(NewTEffect(MNameIntern("ShadowEffect")));
        OPtr<VDict> run(NewTagSet());
        PutTagObject(run.get(), tag::kTextEffect, shadow.get());
        OPtr<Paragraph> p = Para(u"ab", 12, run.get());
        Render(p.get(), F(100));
        ASSERT_EQ(recorder.chunks.size(), 2u);
        EXPECT_NEAR(D(recorder.chunks[0].chunk.penLine.x), 0.72, 0.0005);
        EXPECT_NEAR(D(recorder.chunks[0].chunk.penLine.y), -0.72, 0.0005);
        EXPECT_EQ(recorder.chunks[0].chunk.rgb[0], 0x8000);
        EXPECT_EQ(recorder.chunks[1].chunk.penLine.x, 0);
        EXPECT_EQ(recorder.chunks[1].chunk.rgb[0], 0);
    }
    // In an outline mode the effect is not painted: the text is, plainly,
    // with the effect's width factor (shadow 1.06) in its spacing.
    {
        recorder.chunks.clear();
        OPtr<TEffect> shadow(NewTEffect(MNameIntern("ShadowEffect")));
        OPtr<VDict> run(NewTagSet());
        PutTagObject(run.get(), tag::kTextEffect, shadow.get());
        OPtr<Paragraph> p = Para(u"ab", 10, run.get());
        Render(p.get(), F(100), 0);
        ASSERT_EQ(recorder.chunks.size(), 1u);
        EXPECT_NEAR(D(recorder.chunks[0].chunk.letterAdd), 0.6, 0.001);
    }
}

TEST_F(LineRenderTest, PaintersLeaveThePortAsTheyFoundIt) {
    OPtr<Color6> red = Rgb(65535, 0, 0);
    OPtr<VDict> run(NewTagSet());
    PutTagObject(run.get(), tag::kTextStroke, red.get());
    OPtr<TEffect> shadow(NewTEffect(MNameIntern("ShadowEffect")));
    OPtr<VDict> effectRun(NewTagSet());
    PutTagObject(effectRun.get(), tag::kTextEffect, shadow.get());
    for (VDict* tags : {run.get(), effectRun.get()}) {
        OPtr<Paragraph> p = Para(u"abc\t", 10, tags);
        recorder.throwOnPaint = true;
        EXPECT_THROW(Render(p.get(), F(100), 2, F(10), u'.'), ExceptionRec);
        EXPECT_EQ(port.Depth(), 0);
        recorder.throwOnPaint = false;
        Render(p.get(), F(100), 2, F(10), u'.');
        EXPECT_EQ(port.Depth(), 0);
        EXPECT_EQ(port.Count("push"), port.Count("pop"));
    }
}

TEST_F(LineRenderTest, EditTimeRedraw) {
    LineDesc line;
    line.boxLeft = F(0);
    line.boxBottom = F(-3);
    line.boxRight = F(40);
    line.boxTop = F(12);
    DrawInfo info;
    // A line emptied by deleting its last character: its box cleared to
    // white out to the measure.
    OPtr<Paragraph> empty = Para(u"");
    empty->RedrawLine(0, 0, kIdentityMatrix, 0, 0, F(100), nullptr, info, &line, true, 0, 0, 0);
    EXPECT_EQ(port.Count("fillrect 0 -3 100 12"), 1);
    EXPECT_EQ(port.Count("gray 65535"), 1);
    // Erase off clears nothing.
    port.ClearLog();
    OPtr<Paragraph> text = Para(u"abc");
    text->RedrawLine(0, 3, kIdentityMatrix, 0, 0, F(100), nullptr, info, &line, false, 0, 0, 0);
    EXPECT_EQ(CountLog("fillrect"), 0);
    ASSERT_EQ(recorder.chunks.size(), 1u);
    EXPECT_EQ(recorder.chunks[0].chunk.paint, GlyphPaint::kDevice);
    EXPECT_FALSE(recorder.chunks[0].chunk.opaque);
    // With erase the box is cleared once, before the glyphs.
    port.ClearLog();
    recorder.chunks.clear();
    text->RedrawLine(0, 3, kIdentityMatrix, 0, 0, F(100), nullptr, info, &line, true, 0, 0, 0);
    EXPECT_EQ(CountLog("fillrect"), 1);
    ASSERT_EQ(recorder.chunks.size(), 1u);
    EXPECT_GT(recorder.chunks[0].portLine, FirstLog("fillrect"));
    // White text on a white page is painted in 20 % black; a plain colour
    // fill stays its colour.
    OPtr<Color6> white = Rgb(65535, 65535, 65535);
    OPtr<BasicFill> whiteFill(MakeBasicFill(white.get()));
    uint16_t grey[3];
    EditingGreyColor()->GetDrawRGB(grey, 2);
    struct Case {
        const char* label;
        Object* fill;
        uint16_t expected;
    } cases[] = {{"a white fill", whiteFill.get(), grey[0]}, {"a plain white colour", white.get(), 65535}};
    for (const Case& c : cases) {
        recorder.chunks.clear();
        OPtr<VDict> run(NewTagSet());
        PutTagObject(run.get(), tag::kTextFill, c.fill);
        OPtr<Paragraph> p = Para(u"abc", 10, run.get());
        p->RedrawLine(0, 3, kIdentityMatrix, 0, 0, F(100), nullptr, info, &line, true, 0, 0, 0);
        ASSERT_EQ(recorder.chunks.size(), 1u) << c.label;
        EXPECT_EQ(recorder.chunks[0].chunk.rgb[0], c.expected) << c.label;
    }
    // A stroked run repaints 32 characters at a time.
    recorder.chunks.clear();
    OPtr<VDict> stroked(NewTagSet());
    PutTagObject(stroked.get(), tag::kTextStroke, white.get());
    PutTagObject(stroked.get(), tag::kTextFill, white.get());
    OPtr<Paragraph> s = Para(std::u16string(40, u'x'), 10, stroked.get());
    s->RedrawLine(0, 40, kIdentityMatrix, 0, 0, F(1000), nullptr, info, &line, true, 0, 0, 0);
    std::vector<size_t> strokes;
    for (const Recorded& r : recorder.chunks)
        if (r.chunk.paint == GlyphPaint::kStroke)
            strokes.push_back(r.chunk.bytes.size());
    EXPECT_EQ(strokes, (std::vector<size_t>{32, 8}));
    EXPECT_EQ(port.Depth(), 0);
    // One at a time in the double-byte editions.
    SetEditionCode(1);
    recorder.chunks.clear();
    OPtr<Paragraph> s3 = Para(u"xyz", 10, stroked.get());
    s3->RedrawLine(0, 3, kIdentityMatrix, 0, 0, F(1000), nullptr, info, &line, true, 0, 0, 0);
    SetEditionCode(0);
    strokes.clear();
    for (const Recorded& r : recorder.chunks)
        if (r.chunk.paint == GlyphPaint::kStroke)
            strokes.push_back(r.chunk.bytes.size());
    EXPECT_EQ(strokes, (std::vector<size_t>{1, 1, 1}));
    // A run with an effect is repainted inside the line's box, out to the
    // measure.
    port.ClearLog();
    OPtr<TEffect> underline(NewTEffect(MNameIntern("UnderlineEffect")));
    OPtr<VDict> effectRun(NewTagSet());
    PutTagObject(effectRun.get(), tag::kTextEffect, underline.get());
    OPtr<Paragraph> u = Para(u"abc", 10, effectRun.get());
    u->RedrawLine(0, 3, kIdentityMatrix, 0, 0, F(100), nullptr, info, &line, true, 0, 0, 0);
    EXPECT_EQ(port.Count("cliprect 0 -3 100 12"), 1);
    EXPECT_EQ(port.Depth(), 0);
}

TEST_F(LineRenderTest, SelectionHighlightOnALine) {
    // "abcd efgh" at 10 points: 42.5 points wide; ascent 10, depth 2.
    OPtr<Paragraph> p = Para(u"abcd efgh");
    LineDesc line;
    line.x = F(10);
    line.y = F(100);
    line.width = F(42.5);
    line.count = 9;
    // A selection that began on an earlier line marks from the first character.
    p->HiliteLineRange(line, 0, -5, 7, nullptr, 0, false);
    EXPECT_EQ(port.Count("fillrect 10 99 20 106.5"), 1) << port.Log().back();
    // A caret at the end of a line as wide as its measure: one pixel past it.
    port.ClearLog();
    p->HiliteLineRange(line, 0, 9, 0, nullptr, 0, false);
    EXPECT_EQ(port.Count("moveto 53.5 99"), 1);
    EXPECT_EQ(port.Count("lineto 53.5 106.5"), 1);
    EXPECT_EQ(port.Count("gray 0"), 1);
    // The caret colour switch paints it white.
    port.ClearLog();
    SetCaretColourSwitch(true);
    p->HiliteLineRange(line, 0, 2, 0, nullptr, 0, false);
    SetCaretColourSwitch(false);
    EXPECT_EQ(port.Count("gray 65535"), 1);
    EXPECT_EQ(port.Count("moveto 20 99"), 1);
    // With the bottom limit on the caret stops at the limit.
    port.ClearLog();
    p->HiliteLineRange(line, 0, 2, 0, nullptr, F(101), true);
    EXPECT_EQ(port.Count("moveto 20 101"), 1);
    EXPECT_EQ(port.Depth(), 0);
}

// The double-byte editions' selection: on a horizontal line as in the
// others; on a vertical line the marks span the line across, centred on its
// middle, as wide as its largest character (or widest upright run).
TEST_F(LineRenderTest, TheDoubleByteSelectionSpansAVerticalLine) {
    SetEditionCode(1);
    OPtr<VDict> tags(NewTagSet());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    OPtr<Paragraph> p = Para(u"ab12cd", 10, tags.get());
    OPtr<VDict> group(NewTagSet());
    PutTagInt(group.get(), tag::kCjkGroupMode, 2);
    Style(p.get(), 2, 2, group.get());
    OPtr<VDict> vertical(NewTagSet());
    PutTagInt(vertical.get(), tag::kVertical, 1);
    LineDesc line;
    line.width = F(500);
    line.count = 6;
    line.height = F(12);
    line.descent = F(2);  // the line's middle 4 above the baseline
    struct Case {
        const char* label;
        const VDict* tags;
        int32_t start, count;
        const char* mark;
    } cases[] = {
        {"horizontal: under the glyphs as elsewhere", nullptr, 1, 2, "fillrect 5 -1 15 6.5"},
        {"vertical: the upright run, across the line", vertical.get(), 2, 2, "fillrect 10 0 20 8"},
        {"vertical: from an earlier line", vertical.get(), -3, 4, "fillrect 0 0 5 8"},
        {"vertical: the caret", vertical.get(), 4, 0, "moveto 20 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        port.ClearLog();
        p->HiliteLineRange(line, 0, c.start, c.count, c.tags, 0, false);
        EXPECT_EQ(port.Count(c.mark), 1) << (port.Log().empty() ? "" : port.Log().back());
    }
    SetEditionCode(0);
    EXPECT_EQ(port.Depth(), 0);
}

// A selection on a vertical line that touches an upright run marks the run's
// selected characters apart: along the line the run's cell, across it only
// their part of the run (which is centred on the line's middle); the
// characters along the line beside it are marked across the whole line.
// Neighbouring parts meet without overlapping, so that inverting marks
// of two selections tile.
TEST_F(LineRenderTest, SelectedPartsOfUprightRunsAreMarkedApart) {
    SetEditionCode(1);
    OPtr<VDict> tags(NewTagSet());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    OPtr<Paragraph> p = Para(u"ab12cd", 10, tags.get());
    OPtr<VDict> group(NewTagSet());
    PutTagInt(group.get(), tag::kCjkGroupMode, 2);
    Style(p.get(), 2, 2, group.get());
    OPtr<VDict> vertical(NewTagSet());
    PutTagInt(vertical.get(), tag::kVertical, 1);
    LineDesc line;
    line.width = F(500);
    line.count = 6;
    line.height = F(12);
    line.descent = F(2);  // the line's middle 4 above the baseline
    struct Case {
        const char* label;
        int32_t start, count;
        std::vector<const char*> marks;
        double bottomLimit = -100;
    } cases[] = {
        // The group "12" is 10 across (from -1 to 9, a pixel in from each
        // side) and one cell of 10 along (10 to 20).
        {"the first of the upright run", 2, 1, {"fillrect 10 0 20 4"}},
        {"the second of the upright run", 3, 1, {"fillrect 10 4 20 8"}},
        {"across the upright run", 1, 4, {"fillrect 5 0 10 8", "fillrect 10 0 20 8", "fillrect 20 0 25 8"}},
        {"from an earlier line into the run", -2, 5, {"fillrect 0 0 10 8", "fillrect 10 0 20 4"}},
        {"the bottom limit raises every mark", 1, 3, {"fillrect 5 2 10 8", "fillrect 10 2 20 8"}, 2},
        {"the bottom limit inside the run", 2, 1, {"fillrect 10 2 20 4"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        port.ClearLog();
        p->HiliteLineRange(line, 0, c.start, c.count, vertical.get(), F(c.bottomLimit), c.bottomLimit > -100);
        EXPECT_EQ(CountLog("fillrect"), static_cast<int>(c.marks.size()));
        for (const char* mark : c.marks)
            EXPECT_EQ(port.Count(mark), 1) << mark << " / " << (port.Log().empty() ? "" : port.Log().back());
    }
    SetEditionCode(0);
    EXPECT_EQ(port.Depth(), 0);
}

// Segments, selections and gaps outside the paragraph, odd widths and
// matrices: nothing is read outside the text and the port is left as found.
TEST_F(LineRenderTest, SeededOutOfRangeCallsPaintSafely) {
    std::mt19937 random(101);
    OPtr<Color6> red = Rgb(65535, 0, 0);
    OPtr<TEffect> shadow(NewTEffect(MNameIntern("ShadowEffect")));
    OPtr<VDict> run(NewTagSet());
    PutTagObject(run.get(), tag::kTextEffect, shadow.get());
    PutTagObject(run.get(), tag::kTextStroke, red.get());
    OPtr<Paragraph> p = Para(u"ab\tcd ef\u00ADgh \u2003ij", 10);
    Style(p.get(), 3, 4, run.get());
    DrawInfo info;
    const int32_t values[] = {-32768, -5, -1, 0, 1, 3, 7, 15, 16, 40, 32767};
    for (int i = 0; i < 400; ++i) {
        const auto offset = static_cast<int16_t>(values[random() % 11]);
        const auto count = static_cast<int16_t>(values[random() % 11]);
        const Fixed width = static_cast<Fixed>(random());
        FixedMatrix m;
        MtxSetValues(m, static_cast<Fixed>(random() % 0x40000), 0, 0, static_cast<Fixed>(random() % 0x40000), 0, 0);
        info.drawMode = static_cast<int16_t>(random() % 3);
        p->RenderLine(offset, count, m, 0, 0, width, nullptr, info, nullptr, width / 3, u'.', 0, nullptr);
        LineDesc line;
        line.count = count;
        line.width = width;
        p->RedrawLine(offset, count, m, 0, 0, width, nullptr, info, &line, true, width / 5, u'-', 0);
        p->HiliteLineRange(line, offset, values[random() % 11], values[random() % 11], nullptr, 0, true);
        ASSERT_EQ(port.Depth(), 0) << i;
    }
}

// The styled text finds the paragraph of a position and forwards the line
// painting to it with the offset inside it.
TEST_F(LineRenderTest, TheStyledTextForwardsByPosition) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> f = Font(10);
    PutTagObject(tags.get(), tag::kFont, f.get());
    const std::u16string text = u"first\rsecond";
    OPtr<TString> story(NewTStringFromWide(tags.get(), text.data(), static_cast<int32_t>(text.size())));
    DrawInfo info;
    story->RenderLineAt(6, 6, kIdentityMatrix, 0, 0, F(100), nullptr, info, nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(Bytes(), "second");
    recorder.chunks.clear();
    LineDesc line;
    line.first = 6;
    line.count = 6;
    story->PaintLineAt(6, 6, kIdentityMatrix, 0, 0, F(100), nullptr, info, &line, true, 0, 0, 0);
    EXPECT_EQ(Bytes(), "second");
    line.width = F(100);
    line.y = F(50);
    port.ClearLog();
    story->HiliteLineAt(line, 7, 2, nullptr, 0, false);
    EXPECT_EQ(port.Count("fillrect 5 49 15 56.5"), 1);
    // Past the end nothing is painted.
    recorder.chunks.clear();
    story->RenderLineAt(500, 3, kIdentityMatrix, 0, 0, F(100), nullptr, info, nullptr, 0, 0, 0, nullptr);
    EXPECT_TRUE(recorder.chunks.empty());
}

}  // namespace
}  // namespace iw::line_render_test
