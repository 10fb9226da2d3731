// Vertical forms through the line writers, on IPAex Gothic (its 'vert'
// substitutions): the outlines of a vertical line take the glyphs the
// painter paints, and the PostScript shows them in the font's vertical
// variant. The oracles: hb-shape names the vertical glyphs, FreeType gives
// their outline boxes, the painter's chunks where they stand, Ghostscript
// renders the job and marks what it covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontCanvas.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "support/GhostscriptBBox.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineRender.h"
#include "text/lines/LineRuns.h"

namespace iw::line_vertical_form_writers_test {
namespace {

constexpr const char* kFamily = "IPAexGothic";
constexpr double kSize = 24;
// 「、」漢 in Shift-JIS; the ideograph has no vertical form.
const std::u16string kCodes = u"\x8175\x8141\x8176\x8ABF";
const std::string kUtf8 = "「、」漢";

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

std::string FamilyFile() {
    plat::FontFamilyStyles styles;
    return plat::fontFamily(kFamily, &styles) ? styles.styles[0].file : std::string();
}

std::vector<uint32_t> HbGlyphs(const std::string& file, const std::string& options) {
    std::vector<uint32_t> out;
    const auto text = test::RunTool("hb-shape --no-glyph-names --no-positions --no-clusters " + options + " '" +
                                    file + "' '" + kUtf8 + "'");
    if (!text)
        return out;
    for (size_t at = text->find_first_of("0123456789"); at != std::string::npos;) {
        char* end = nullptr;
        out.push_back(static_cast<uint32_t>(std::strtoul(text->c_str() + at, &end, 10)));
        at = text->find_first_of("0123456789", static_cast<size_t>(end - text->c_str()));
    }
    return out;
}

// FreeType's box of a glyph of the face by index, at size points.
Box GlyphBox(uint32_t glyph, double size) {
    plat::LogFont lf;
    lf.height = -1000;
    lf.faceName = kFamily;
    const plat::Font big = plat::createFont(lf);
    plat::GlyphOutline outline;
    Box b;
    if (big.glyphOutlineOfGlyph(glyph, &outline))
        for (const auto& contour : outline.contours) {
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

Box Placed(const Box& glyph, const FixedMatrix& linear, double ox, double oy) {
    Box out;
    for (double x : {glyph.x0, glyph.x1})
        for (double y : {glyph.y0, glyph.y1}) {
            const FixedPoint p = MtxTransformDelta(linear, F(x), F(y));
            out.Add(D(p.x) + ox, D(p.y) + oy);
        }
    return out;
}

Box BoxOf(Object* element) {
    FixedRect r{};
    static_cast<Element*>(element)->GetBBoxXformed(false, nullptr, &r);
    return Box{D(r.x0), D(r.y0), D(r.x1), D(r.y1)};
}

class ChunkLog final : public GlyphOutput {
public:
    void Paint(const GlyphChunk& chunk) override { chunks.push_back(chunk); }
    std::vector<GlyphChunk> chunks;
};

FixedMatrix ColumnMatrix() {
    FixedMatrix m;
    MtxSetValues(m, 0, -kFixedOne, kFixedOne, 0, F(300), F(700));
    return m;
}

class LineVerticalFormWritersTest : public ::testing::Test, public test::FontCanvas {
protected:
    void SetUp() override {
        Open(200, 200);
        plat::testing::useFontConfig(std::string(IW_TEST_DATA_DIR) + "/fonts/cjk-fonts.conf");
        SetEditionCode(1);
        RefreshFonts();
        vertical = OPtr<VDict>(NewTagSet());
        PutTagInt(vertical.get(), tag::kVertical, 1);
        line.x = F(10);
        line.y = F(0);
        line.width = F(400);
        line.height = F(30);
        line.descent = F(6);
    }
    void TearDown() override {
        SetGlyphOutput(nullptr);
        SetEditionCode(0);
        Close();
        plat::testing::useFontConfig("");
        Runtime::Get().Reset();
    }
    // flushZone below 0: the paragraph's default.
    // lineStartRule: the Japanese line-start rule on (an opening bracket
    // starting a line hangs before it by half the size).
    OPtr<Paragraph> Para(double flushZone = -1, bool lineStartRule = false, const std::u16string& codes = kCodes) {
        OPtr<VDict> tags(NewTagSet());
        if (flushZone >= 0)
            PutTagFixed(tags.get(), tag::kFlushZone, F(flushZone));
        if (lineStartRule) {
            PutTagInt(tags.get(), tag::kJapaneseJustify, 1);
            PutTagInt(tags.get(), tag::kJapaneseLineStart, 1);
        }
        OPtr<KVXFont> f(NewKVXFont(MNameIntern(kFamily), 0, F(kSize)));
        PutTagInt(f.get(), tag::kFontCharset, 128);
        PutTagObject(tags.get(), tag::kFont, f.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        OPtr<Paragraph> p(NewParagraphFromChars(tags.get(), codes.data(), static_cast<int32_t>(codes.size())));
        line.count = static_cast<int16_t>(p->Length());
        return p;
    }
    std::vector<GlyphChunk> Painted(Paragraph* p) {
        ChunkLog log;
        GlyphOutput* previous = SetGlyphOutput(&log);
        DrawInfo info;
        info.drawMode = 2;
        p->RenderLine(0, line.count, ColumnMatrix(), line.x, line.y, line.width, vertical.get(), info, nullptr, 0, 0,
                      line.height / 2 - line.descent, nullptr);
        SetGlyphOutput(previous);
        return log.chunks;
    }
    std::string Job(Paragraph* p, bool pseudoFonts, std::string* lines) {
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        emitter->SetPseudoFontMode(pseudoFonts);
        PortSetTextFlags(true, true);
        p->NotePSResources(emitter.get(), nullptr, false);
        PortSetTextFlags(false, false);
        if (pseudoFonts)
            emitter->RegisterPseudoFonts();
        emitter->WriteResources();
        if (pseudoFonts)
            emitter->DownloadPseudoFonts();
        const size_t body = emitter->GetOutput().size();
        p->WriteLinePS(emitter.get(), 0, line, ColumnMatrix(), vertical.get(), 0, 0);
        emitter->CloseKeptDefinitions();
        *lines = emitter->GetOutput().substr(body);
        return emitter->GetOutput() + "\nshowpage\n";
    }

    OPtr<VDict> vertical;
    LineDesc line;
};

// The outline of each character is the outline of the glyph the painter
// paints (the face's vertical form for the brackets and the comma, the
// ideograph's own glyph), standing where the painter put it.
TEST_F(LineVerticalFormWritersTest, OutlinesAreThePaintedVerticalForms) {
    const std::string file = FamilyFile();
    ASSERT_FALSE(file.empty()) << "IPAex Gothic (fonts-ipaexfont-gothic) is not installed";
    ASSERT_TRUE(test::ToolAvailable("hb-shape"));
    const std::vector<uint32_t> vert = HbGlyphs(file, "--features=vert");
    const std::vector<uint32_t> plain = HbGlyphs(file, "");
    ASSERT_EQ(vert.size(), kCodes.size());
    ASSERT_EQ(plain.size(), kCodes.size());
    OPtr<Paragraph> p = Para();
    const std::vector<GlyphChunk> chunks = Painted(p.get());
    ASSERT_EQ(chunks.size(), kCodes.size());
    OPtr<MList> sink = NewMList();
    p->LineToPaths(0, line.count, ColumnMatrix(), 0, vertical.get(), sink.get(), 0, 0, line);
    ASSERT_EQ(sink->Count(), static_cast<int32_t>(kCodes.size()));
    for (size_t i = 0; i < kCodes.size(); ++i) {
        SCOPED_TRACE(i);
        const GlyphChunk& c = chunks[i];
        // The painter paints the vertical forms hb-shape names.
        const uint32_t painted = c.glyphs.empty() ? plain[i] : c.glyphs[0];
        EXPECT_EQ(painted, vert[i]);
        const Box want = Placed(GlyphBox(painted, kSize), c.glyphMatrix, D(c.pen.x), D(c.pen.y));
        const Box got = BoxOf(sink->At(static_cast<int32_t>(i)));
        EXPECT_NEAR(got.x0, want.x0, 0.3);
        EXPECT_NEAR(got.y0, want.y0, 0.3);
        EXPECT_NEAR(got.x1, want.x1, 0.3);
        EXPECT_NEAR(got.y1, want.y1, 0.3);
        if (vert[i] != plain[i]) {
            // Not the horizontal glyph: its box differs by more than the
            // tolerance.
            const Box horizontal = Placed(GlyphBox(plain[i], kSize), c.glyphMatrix, D(c.pen.x), D(c.pen.y));
            EXPECT_GT(std::max({std::abs(horizontal.x0 - got.x0), std::abs(horizontal.y0 - got.y0),
                                std::abs(horizontal.x1 - got.x1), std::abs(horizontal.y1 - got.y1)}),
                      1.0);
        }
    }
}

// PostScript: with the printer's fonts, a character with a vertical form
// shows in the vertical variant's composite font, the ideograph in the
// font's own; in the CJK print mode the variant's pseudo font draws the
// vertical forms, and Ghostscript marks what the outlines cover.
TEST_F(LineVerticalFormWritersTest, PostScriptShowsTheVerticalVariant) {
    ASSERT_FALSE(FamilyFile().empty()) << "IPAex Gothic (fonts-ipaexfont-gothic) is not installed";
    OPtr<Paragraph> p = Para();
    std::string lines;
    const std::string printerJob = Job(p.get(), false, &lines);
    const size_t bracket = lines.find("/@IPAexGothic-90ms-RKSJ-H findfont");
    ASSERT_NE(bracket, std::string::npos) << lines;
    EXPECT_NE(lines.find("(\\201u) IwShow", bracket), std::string::npos) << lines;
    const size_t ideograph = lines.find("/IPAexGothic-90ms-RKSJ-H findfont");
    ASSERT_NE(ideograph, std::string::npos) << lines;
    EXPECT_NE(lines.find("(\\212\\277) IwShow", ideograph), std::string::npos) << lines;

    const std::string pseudoJob = Job(p.get(), true, &lines);
    EXPECT_NE(lines.find("/SC_Pseudo_Font_0 findfont"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("@IPAexGothic"), std::string::npos) << "the variant shows through its pseudo font";
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    const test::GhostscriptBox printer = test::RunGhostscriptBBox(printerJob);
    EXPECT_TRUE(printer.ok) << printer.messages;
    OPtr<MList> sink = NewMList();
    p->LineToPaths(0, line.count, ColumnMatrix(), 0, vertical.get(), sink.get(), 0, 0, line);
    Box outlines;
    for (int32_t i = 0; i < sink->Count(); ++i)
        outlines.Add(BoxOf(sink->At(i)));
    const test::GhostscriptBox marked = test::RunGhostscriptBBox(pseudoJob);
    ASSERT_TRUE(marked.ok) << marked.messages;
    EXPECT_NEAR(marked.x0, outlines.x0, 1.0);
    EXPECT_NEAR(marked.y0, outlines.y0, 1.0);
    EXPECT_NEAR(marked.x1, outlines.x1, 1.0);
    EXPECT_NEAR(marked.y1, outlines.y1, 1.0);
}

// Each vertical form alone in the CJK print mode: what Ghostscript marks of
// the job is the outline of the vertical form (not of the horizontal
// glyph), so the pseudo font draws the form where the line shows it.
TEST_F(LineVerticalFormWritersTest, PseudoFontsDrawTheVerticalForms) {
    ASSERT_FALSE(FamilyFile().empty()) << "IPAex Gothic (fonts-ipaexfont-gothic) is not installed";
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    for (char16_t code : {char16_t(0x8175), char16_t(0x8141), char16_t(0x8176)}) {
        SCOPED_TRACE(static_cast<int>(code));
        OPtr<Paragraph> p = Para(-1, false, std::u16string(1, code));
        std::string lines;
        const std::string job = Job(p.get(), true, &lines);
        EXPECT_NE(lines.find("SC_Pseudo_Font_"), std::string::npos) << lines;
        OPtr<MList> sink = NewMList();
        p->LineToPaths(0, line.count, ColumnMatrix(), 0, vertical.get(), sink.get(), 0, 0, line);
        ASSERT_EQ(sink->Count(), 1);
        const Box outline = BoxOf(sink->At(0));
        const test::GhostscriptBox marked = test::RunGhostscriptBBox(job);
        ASSERT_TRUE(marked.ok) << marked.messages;
        EXPECT_NEAR(marked.x0, outline.x0, 1.0);
        EXPECT_NEAR(marked.y0, outline.y0, 1.0);
        EXPECT_NEAR(marked.x1, outline.x1, 1.0);
        EXPECT_NEAR(marked.y1, outline.y1, 1.0);
    }
}

struct RunMark {
    std::u16string chars;
    uint8_t rotated, special;
    int16_t alignment;
};

void CollectMarks(const LineRunRecord& r, void* user) {
    static_cast<std::vector<RunMark>*>(user)->push_back(
        {std::u16string(r.characters, r.characters + r.count), r.rotated, r.specialPosition, r.alignment});
}

// Run records of a vertical line: in writer mode the characters the face
// shows in vertical forms are marked rotated (the ideograph is not), and
// never outside writer mode; with the upright line end asked for, a
// paragraph without a flush zone reports alignment 6, one with a flush zone
// (or the request off) its own alignment.
TEST_F(LineVerticalFormWritersTest, RunRecordsMarkVerticalFormsAndAlignment) {
    ASSERT_FALSE(FamilyFile().empty()) << "IPAex Gothic (fonts-ipaexfont-gothic) is not installed";
    struct Case {
        const char* label;
        int32_t flags;
        double flushZone;  // -1: the paragraph's default
        std::vector<uint8_t> rotated;
        int16_t alignment;
    } cases[] = {
        {"writer mode", line_runs::kWriterMode, -1, {1, 1, 1, 0}, 0},
        {"not writer mode", 0, -1, {0, 0, 0, 0}, 0},
        {"upright ends, no flush zone", line_runs::kWriterMode | line_runs::kUprightLineEnd, 0, {1, 1, 1, 0}, 6},
        {"upright ends, a flush zone", line_runs::kUprightLineEnd, 0.75, {0, 0, 0, 0}, 0},
        {"no flush zone, upright ends not asked", line_runs::kOneByOne, 0, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<Paragraph> p = Para(c.flushZone);
        std::vector<RunMark> marks;
        p->EnumerateLineRuns(CollectMarks, ColumnMatrix(), &line, 0, vertical.get(), c.flags, &marks,
                             line.height / 2 - line.descent);
        ASSERT_EQ(marks.size(), kCodes.size());
        for (size_t i = 0; i < marks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(marks[i].chars, kCodes.substr(i, 1));
            EXPECT_EQ(marks[i].rotated, c.rotated[i]);
            EXPECT_EQ(marks[i].special, 1) << "upright double-byte characters are placed on their own";
            EXPECT_EQ(marks[i].alignment, c.alignment);
        }
    }
}

void CollectStarts(const LineRunRecord& r, void* user) {
    static_cast<std::vector<FixedPoint>*>(user)->push_back(MtxTransformPoint(r.matrix, r.x, r.y));
}

// A line that starts with an opening bracket under the line-start rule
// starts earlier by the bracket's hang, half the size: every record starts
// where the painter starts its chunk, moved up the column by 12 points from
// the same line without the rule (upward: the column runs down the page).
TEST_F(LineVerticalFormWritersTest, RunRecordsTakeTheFirstLineOffset) {
    ASSERT_FALSE(FamilyFile().empty()) << "IPAex Gothic (fonts-ipaexfont-gothic) is not installed";
    std::vector<std::vector<FixedPoint>> starts;
    for (bool rule : {false, true}) {
        SCOPED_TRACE(rule);
        OPtr<Paragraph> p = Para(-1, rule);
        const std::vector<GlyphChunk> chunks = Painted(p.get());
        std::vector<FixedPoint> records;
        p->EnumerateLineRuns(CollectStarts, ColumnMatrix(), &line, 0, vertical.get(), line_runs::kWriterMode,
                             &records, line.height / 2 - line.descent);
        ASSERT_EQ(records.size(), kCodes.size());
        ASSERT_EQ(chunks.size(), kCodes.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_NEAR(D(records[i].x), D(chunks[i].pen.x), 0.01) << i;
            EXPECT_NEAR(D(records[i].y), D(chunks[i].pen.y), 0.01) << i;
        }
        starts.push_back(records);
    }
    // The bracket and the comma after it move by the hang (the rule's
    // spacing of the punctuation pair after them moves the rest further).
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(D(starts[1][i].x), D(starts[0][i].x), 0.01) << i;
        EXPECT_NEAR(D(starts[1][i].y) - D(starts[0][i].y), kSize / 2, 0.01) << i;
    }
}

}  // namespace
}  // namespace iw::line_vertical_form_writers_test
