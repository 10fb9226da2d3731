// Vertical lines of the double-byte editions through the line writers. The
// screen painter is the oracle of the placement: every outline is FreeType's
// outline of the glyph (its box, by the fonts' own reading) put where the
// painter put the glyph, with the painter's glyph matrix. Ghostscript judges
// the PostScript: its text device reads the characters down the column in
// order, and its bbox device marks what the outlines cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "support/GhostscriptBBox.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineRender.h"
#include "text/lines/LineRuns.h"

namespace iw::line_writers_vertical_test {
namespace {

constexpr double kSize = 20;

Fixed F(double v) { return DoubleToFixed(v); }
double D(Fixed v) { return FixedToDouble(v); }

struct Box {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    void Add(double x, double y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    void Add(const Box& b) {
        Add(b.x0, b.y0);
        Add(b.x1, b.y1);
    }
};

// FreeType's outline box of a Unicode character in DejaVu Sans, at size.
Box DejaVuBox(char16_t unicode, double size) {
    plat::LogFont lf;
    lf.height = -1000;
    lf.faceName = "DejaVu Sans";
    const plat::Font big = plat::createFont(lf);
    plat::GlyphOutline glyph;
    Box b;
    if (big.glyphOutline(unicode, &glyph))
        for (const auto& contour : glyph.contours) {
            b.Add(contour.start.x * size / 1000, contour.start.y * size / 1000);
            for (const auto& piece : contour.pieces) {
                using Kind = plat::GlyphOutline::Kind;
                const int last = piece.kind == Kind::Line ? 0 : piece.kind == Kind::Conic ? 1 : 2;
                for (int k = 0; k <= last; ++k)
                    b.Add(piece.points[k].x * size / 1000, piece.points[k].y * size / 1000);
            }
        }
    return b;
}

// A glyph box put through a linear matrix, then moved to origin.
Box Placed(const Box& glyph, const FixedMatrix& linear, double ox, double oy) {
    Box out;
    for (double x : {glyph.x0, glyph.x1})
        for (double y : {glyph.y0, glyph.y1}) {
            const FixedPoint p = MtxTransformDelta(linear, F(x), F(y));
            out.Add(D(p.x) + ox, D(p.y) + oy);
        }
    return out;
}

class ChunkRecorder final : public GlyphOutput {
public:
    void Paint(const GlyphChunk& chunk) override { chunks.push_back(chunk); }
    std::vector<GlyphChunk> chunks;
};

// The column runs down the page: line x goes to page -y.
FixedMatrix ColumnMatrix() {
    FixedMatrix m;
    MtxSetValues(m, 0, -kFixedOne, kFixedOne, 0, F(300), F(700));
    return m;
}

class LineWritersVerticalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        SetEditionCode(1);
        SetGlyphOutput(&recorder);
        SetCurrentPort(&port);
        vertical = OPtr<VDict>(NewTagSet());
        PutTagInt(vertical.get(), tag::kVertical, 1);
    }
    void TearDown() override {
        SetCurrentPort(nullptr);
        SetGlyphOutput(nullptr);
        SetEditionCode(0);
        Runtime::Get().Reset();
    }
    // "ab", a double-byte alpha, "c", the upright run "12", "d"; run tags
    // over all of it, the group's tags over "12".
    OPtr<Paragraph> Column(VDict* runTags, VDict* groupTags) {
        const std::u16string text = {u'a', u'b', char16_t(0x83BF), u'c', u'1', u'2', u'd'};
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(kSize)));
        PutTagInt(font.get(), tag::kFontCharset, kCharsetShiftJis);
        OPtr<VDict> tags(NewTagSet());
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        OPtr<Paragraph> p(NewParagraphFromChars(tags.get(), text.data(), static_cast<int32_t>(text.size())));
        if (runTags)
            p->ApplyCharTags(runTags, 0, p->Length(), false);
        OPtr<VDict> group(groupTags ? static_cast<VDict*>(groupTags->Clone()) : NewTagSet());
        PutTagInt(group.get(), tag::kCjkGroupMode, 2);
        p->ApplyCharTags(group.get(), 4, 2, false);
        return p;
    }
    static LineDesc Line(int16_t count, double height, double descent) {
        LineDesc line;
        line.x = F(10);
        line.y = F(0);
        line.width = F(400);
        line.count = count;
        line.height = F(height);
        line.descent = F(descent);
        return line;
    }
    // The boxes of the glyphs the painter placed, in order.
    std::vector<Box> PainterBoxes() const {
        std::vector<Box> out;
        for (const GlyphChunk& c : recorder.chunks) {
            double x = D(c.pen.x), y = D(c.pen.y);
            for (size_t k = 0; k < c.bytes.size();) {
                const uint8_t lead = static_cast<uint8_t>(c.bytes[k]);
                const bool twoBytes = lead >= 0x81 && c.bytes.size() >= k + 2;
                const uint16_t code = twoBytes ? static_cast<uint16_t>(lead << 8 | static_cast<uint8_t>(c.bytes[k + 1]))
                                               : lead;
                const char16_t unicode = twoBytes ? CodePageToUnicode(kCharsetShiftJis, code) : code;
                out.push_back(Placed(DejaVuBox(unicode, D(c.font->GetSize())), c.glyphMatrix, x, y));
                const Fixed w = c.font->MeasureText(twoBytes ? 2 : 1, c.bytes.data() + k);
                const FixedPoint step = MtxTransformDelta(c.glyphMatrix, w, 0);
                x += D(step.x) + D(c.letterDelta.x);
                y += D(step.y) + D(c.letterDelta.y);
                k += twoBytes ? 2 : 1;
            }
        }
        return out;
    }

    ChunkRecorder recorder;
    RecordingPort port;
    OPtr<VDict> vertical;
};

// Every outline of a vertical line stands where the painter put its glyph,
// turned as the painter turned it: upright double-byte characters and the
// upright run across the line, the rest along it, centred when the run's
// switch is on; over vertical and horizontal scales and line middles.
TEST_F(LineWritersVerticalTest, OutlinesStandWhereThePainterPutsTheGlyphs) {
    struct Case {
        const char* label;
        double verticalScale, horizontalScale;
        int centring;  // -1 the default (on)
        double height, descent;
    } cases[] = {
        {"plain", 1, 1, -1, 24, 4},
        {"line middle above the baseline", 1, 1, -1, 30, 2},
        {"vertical scale spreads along", 1.5, 1, -1, 24, 4},
        {"horizontal scale sizes across", 1, 0.7, -1, 24, 4},
        {"both scales, centring off", 0.8, 1.3, 0, 22, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        recorder.chunks.clear();
        OPtr<VDict> run(NewTagSet());
        PutTagFixed(run.get(), tag::kCjkVerticalScale, F(c.verticalScale));
        PutTagFixed(run.get(), tag::kHorizontalScale, F(c.horizontalScale));
        if (c.centring >= 0)
            PutTagBool(run.get(), tag::kCjkGroupChosen, c.centring != 0);
        OPtr<Paragraph> p = Column(run.get(), run.get());
        const LineDesc line = Line(static_cast<int16_t>(p->Length()), c.height, c.descent);
        DrawInfo info;
        info.drawMode = 2;
        p->RenderLine(0, line.count, ColumnMatrix(), line.x, line.y, line.width, vertical.get(), info, nullptr, 0, 0,
                      line.height / 2 - line.descent, nullptr);
        const std::vector<Box> want = PainterBoxes();
        OPtr<MList> sink = NewMList();
        p->LineToPaths(0, line.count, ColumnMatrix(), 0, vertical.get(), sink.get(), 0, 0, line);
        ASSERT_EQ(want.size(), 7u);
        ASSERT_EQ(sink->Count(), 7);
        double lastTop = 1e9;
        for (int32_t i = 0; i < 7; ++i) {
            FixedRect got{};
            static_cast<Element*>(sink->At(i))->GetBBoxXformed(false, nullptr, &got);
            const Box& w = want[static_cast<size_t>(i)];
            EXPECT_NEAR(D(got.x0), w.x0, 0.3) << i;
            EXPECT_NEAR(D(got.y0), w.y0, 0.3) << i;
            EXPECT_NEAR(D(got.x1), w.x1, 0.3) << i;
            EXPECT_NEAR(D(got.y1), w.y1, 0.3) << i;
            // The column runs down the page.
            if (i != 5) {  // the second digit stands beside the first
                EXPECT_LT(D(got.y1), lastTop + 0.5) << i;
                lastTop = D(got.y1);
            }
        }
    }
}

// The PostScript of a vertical line: Ghostscript reads its characters down
// the column in order, and marks what the outlines of the same line cover.
TEST_F(LineWritersVerticalTest, GhostscriptReadsTheColumnDownward) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    // Without the double-byte character, whose face the printer composes.
    const std::u16string text = u"abcd12ef";
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(kSize)));
    OPtr<VDict> tags(NewTagSet());
    PutTagObject(tags.get(), tag::kFont, font.get());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    OPtr<Paragraph> p(NewParagraphFromChars(tags.get(), text.data(), static_cast<int32_t>(text.size())));
    OPtr<VDict> group(NewTagSet());
    PutTagInt(group.get(), tag::kCjkGroupMode, 2);
    p->ApplyCharTags(group.get(), 4, 2, false);
    const LineDesc line = Line(static_cast<int16_t>(p->Length()), 24, 4);
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    p->NotePSResources(emitter.get(), nullptr, false);
    emitter->WriteResources();
    p->WriteLinePS(emitter.get(), 0, line, ColumnMatrix(), vertical.get(), 0, 0);
    emitter->CloseKeptDefinitions();
    const std::string job = emitter->GetOutput() + "\nshowpage\n";

    const auto xml = test::RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -dTextFormat=0 -sOutputFile=- -",
                                   job);
    ASSERT_TRUE(xml.has_value());
    // The characters with the top of their boxes (device y runs down).
    std::vector<std::pair<char, double>> read;
    const std::regex glyph(R"re(<char bbox="([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)" c="(.)"/>)re");
    for (auto it = std::sregex_iterator(xml->begin(), xml->end(), glyph); it != std::sregex_iterator(); ++it)
        read.push_back({(*it)[5].str()[0], std::stod((*it)[2].str())});
    std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    std::string down;
    for (const auto& r : read)
        if (r.first != '1' && r.first != '2')
            down += r.first;
    EXPECT_EQ(down, "abcdef") << *xml;

    OPtr<MList> sink = NewMList();
    p->LineToPaths(0, line.count, ColumnMatrix(), 0, vertical.get(), sink.get(), 0, 0, line);
    Box outlines;
    for (int32_t i = 0; i < sink->Count(); ++i) {
        FixedRect r{};
        static_cast<Element*>(sink->At(i))->GetBBoxXformed(false, nullptr, &r);
        outlines.Add(Box{D(r.x0), D(r.y0), D(r.x1), D(r.y1)});
    }
    const test::GhostscriptBox marked = test::RunGhostscriptBBox(job);
    ASSERT_TRUE(marked.ok) << marked.messages;
    EXPECT_NEAR(marked.x0, outlines.x0, 1.0);
    EXPECT_NEAR(marked.y0, outlines.y0, 1.0);
    EXPECT_NEAR(marked.x1, outlines.x1, 1.0);
    EXPECT_NEAR(marked.y1, outlines.y1, 1.0);
}

// A double-byte character of a vertical line is shown upright in the
// composite font of its encoding: its two bytes, the font matrix turned a
// quarter turn (the glyph's x axis across the column).
TEST_F(LineWritersVerticalTest, DoubleByteShowsAreUprightInTheCompositeFont) {
    OPtr<Paragraph> p = Column(nullptr, nullptr);
    const LineDesc line = Line(static_cast<int16_t>(p->Length()), 24, 4);
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    p->NotePSResources(emitter.get(), nullptr, false);
    emitter->WriteResources();
    const size_t body = emitter->GetOutput().size();
    p->WriteLinePS(emitter.get(), 0, line, ColumnMatrix(), vertical.get(), 0, 0);
    emitter->CloseKeptDefinitions();
    const std::string lines = emitter->GetOutput().substr(body);
    // The column matrix turned: x across (page x), y up the page.
    const size_t upright = lines.find("/IwFont /DejaVuSans-90ms-RKSJ-H findfont def\nIwFont [20 0 0 20 0 0] makefont");
    EXPECT_NE(upright, std::string::npos) << lines;
    EXPECT_NE(lines.find("(\\203\\277) IwShow", upright), std::string::npos) << lines;
    // Single-byte glyphs lie along the column (their x axis down the page).
    EXPECT_NE(lines.find("/IwFont /DejaVuSans findfont def\nIwFont [0 -20 20 0 0 0] makefont"), std::string::npos) << lines;
    if (test::ToolAvailable("gs")) {
        const test::GhostscriptBox box = test::RunGhostscriptBBox(emitter->GetOutput() + "\nshowpage\n");
        EXPECT_TRUE(box.ok) << box.messages;
        EXPECT_TRUE(box.marked);
    }
}

struct VerticalRecord {
    std::u16string chars;
    FixedPoint origin;  // the record's start through its matrix
    FixedPoint axis;    // its matrix's x axis
    uint8_t upright, special, lineEnd;
};

void CollectVertical(const LineRunRecord& r, void* user) {
    static_cast<std::vector<VerticalRecord>*>(user)->push_back(
        {std::u16string(r.characters, r.characters + r.count), MtxTransformPoint(r.matrix, r.x, r.y),
         MtxTransformDelta(r.matrix, kFixedOne, 0), r.upright, r.specialPosition, r.lineEnd});
}

// The run records of a vertical line: one character a record along the
// line, the upright run one record; each starts where the painter starts
// the glyph's chunk, in a space whose x axis runs as the glyph's does.
// With the line-end flag an upright run that ends the line is followed by
// an empty record marking the end.
TEST_F(LineWritersVerticalTest, RunRecordsStartWhereThePainterStartsTheChunks) {
    OPtr<VDict> run(NewTagSet());
    PutTagFixed(run.get(), tag::kCjkVerticalScale, F(1.25));
    PutTagFixed(run.get(), tag::kHorizontalScale, F(0.9));
    OPtr<Paragraph> p = Column(run.get(), run.get());
    for (int16_t count : {7, 6}) {
        SCOPED_TRACE(count);
        recorder.chunks.clear();
        LineDesc line = Line(count, 26, 5);
        DrawInfo info;
        info.drawMode = 2;
        const Fixed centre = line.height / 2 - line.descent;
        p->RenderLine(0, line.count, ColumnMatrix(), line.x, line.y, line.width, vertical.get(), info, nullptr, 0, 0,
                      centre, nullptr);
        std::vector<VerticalRecord> records;
        p->EnumerateLineRuns(CollectVertical, ColumnMatrix(), &line, 0, vertical.get(),
                             line_runs::kWriterMode | line_runs::kUprightLineEnd, &records, centre);
        const size_t chunks = recorder.chunks.size();
        ASSERT_EQ(chunks, count == 7 ? 6u : 5u);
        ASSERT_EQ(records.size(), count == 7 ? 6u : 6u);
        for (size_t i = 0; i < chunks; ++i) {
            const GlyphChunk& c = recorder.chunks[i];
            EXPECT_NEAR(D(records[i].origin.x), D(c.pen.x), 0.01) << i;
            EXPECT_NEAR(D(records[i].origin.y), D(c.pen.y), 0.01) << i;
            const FixedPoint glyphAxis = MtxTransformDelta(c.glyphMatrix, kFixedOne, 0);
            EXPECT_GT(D(glyphAxis.x) * D(records[i].axis.x) + D(glyphAxis.y) * D(records[i].axis.y), 0) << i;
        }
        EXPECT_EQ(records[4].chars, u"12");
        EXPECT_EQ(records[4].upright, 1);
        EXPECT_EQ(records[2].special, 1) << "the upright double-byte character";
        EXPECT_EQ(records[0].special, 1) << "a centred glyph";
        if (count == 6) {
            // The run ends the line: an empty record marks the end.
            EXPECT_TRUE(records[5].chars.empty());
            EXPECT_EQ(records[5].lineEnd, 1);
        } else {
            EXPECT_EQ(records[5].chars, u"d");
            EXPECT_EQ(records[5].lineEnd, 1);
        }
    }
}

// Inside an upright run only the bar effects are drawn: an underline on
// the run writes its bar after the run's show and Ghostscript marks more
// than the glyphs alone; a shadow there writes nothing of its own.
TEST_F(LineWritersVerticalTest, UprightRunsDrawOnlyTheirBarEffects) {
    struct Case {
        const char* effect;
        bool bar;
    } cases[] = {{nullptr, false}, {"UnderlineEffect", true}, {"ShadowEffect", false}};
    test::GhostscriptBox plain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect ? c.effect : "none");
        const std::u16string text = u"ab12cd";
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(kSize)));
        OPtr<VDict> tags(NewTagSet());
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        OPtr<Paragraph> p(NewParagraphFromChars(tags.get(), text.data(), static_cast<int32_t>(text.size())));
        OPtr<VDict> group(NewTagSet());
        PutTagInt(group.get(), tag::kCjkGroupMode, 2);
        OPtr<TEffect> effect(c.effect ? NewTEffect(MNameIntern(c.effect)) : nullptr);
        if (effect)
            PutTagObject(group.get(), tag::kTextEffect, effect.get());
        p->ApplyCharTags(group.get(), 2, 2, false);
        const LineDesc line = Line(static_cast<int16_t>(p->Length()), 24, 4);
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        p->NotePSResources(emitter.get(), nullptr, false);
        emitter->WriteResources();
        const size_t body = emitter->GetOutput().size();
        p->WriteLinePS(emitter.get(), 0, line, ColumnMatrix(), vertical.get(), 0, 0);
        emitter->CloseKeptDefinitions();
        const std::string lines = emitter->GetOutput().substr(body);
        const size_t show = lines.find("(12) IwShow");
        const size_t next = lines.find("(c) IwShow");
        ASSERT_NE(show, std::string::npos) << lines;
        ASSERT_NE(next, std::string::npos) << lines;
        // Between the run's show and the next character: the paint, and a
        // bar's stroke only for the underline.
        const std::string between = lines.substr(show, next - show);
        EXPECT_EQ(between.find("IwShadowDist"), std::string::npos) << between;
        if (!test::ToolAvailable("gs"))
            continue;
        const test::GhostscriptBox box = test::RunGhostscriptBBox(emitter->GetOutput() + "\nshowpage\n");
        ASSERT_TRUE(box.ok) << box.messages;
        if (!c.effect) {
            plain = box;
            continue;
        }
        const double grown = (plain.y0 - box.y0) + (box.x1 - plain.x1) + (plain.x0 - box.x0) + (box.y1 - plain.y1);
        // (A shadow's width factor still spaces the run's glyphs wider.)
        if (c.bar) {
            EXPECT_GT(grown, 0.5) << "the bar reaches past the glyphs";
        }
    }
}

// An abort asked for while a vertical line becomes outlines throws 0 and
// leaves the sink with the glyphs made before it; the port is not touched.
TEST_F(LineWritersVerticalTest, AnAbortLeavesTheGlyphsMadeBeforeIt) {
    OPtr<Paragraph> p = Column(nullptr, nullptr);
    const LineDesc line = Line(static_cast<int16_t>(p->Length()), 24, 4);
    struct Case {
        int pollsBeforeAbort;
        int32_t made;
    } cases[] = {{1, 0}, {4, 3}, {5, 4}, {7, 5}};
    static int polls = 0;
    static int limit = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pollsBeforeAbort);
        polls = 0;
        limit = c.pollsBeforeAbort;
        SetUserAbortPollHook([] { return ++polls >= limit; });
        OPtr<MList> sink = NewMList();
        const int depth = port.Depth();
        int32_t code = -1;
        try {
            p->LineToPaths(0, line.count, ColumnMatrix(), 0, vertical.get(), sink.get(), 0, 0, line);
        } catch (const ExceptionRec& e) {
            code = e.code();
        }
        SetUserAbortPollHook(nullptr);
        ResetUserAbort();
        EXPECT_EQ(code, 0);
        EXPECT_EQ(sink->Count(), c.made);
        EXPECT_EQ(port.Depth(), depth);
    }
}

}  // namespace
}  // namespace iw::line_writers_vertical_test
