// A text block as an element of the page: its frame as an outline and a
// hit inside it, the marker clear of the frame's stroke, the caret and the
// range marked over its lines, the highlight's box and the ruler's origin,
// the handles over edited text, the tab gap, the glyph runs handed to
// writers, the outline switches of picture renderings and plug-in writers,
// and the document's print job read back by Ghostscript.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OutlineWriteSwitches.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Halftone.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "support/FixedLiterals.h"
#include "support/TextCanvasTest.h"
#include "support/Ghostscript.h"
#include "text/composition/TString.h"
#include "text/content/TabTable.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineRuns.h"

namespace iw::text_block_page_test {
namespace {

using testlit::F;

constexpr int kWidth = 320;
constexpr int kHeight = 120;

std::optional<std::string> TextOf(const std::string& program) {
    return test::RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- -", program);
}

class TextBlockPage : public test::TextCanvasTest {
protected:
    TextBlockPage() : TextCanvasTest(kWidth, kHeight) {}
    OPtr<TextBlock> Block(const std::u16string& chars, Fixed left, Fixed top, Fixed width, Fixed height,
                          Element* parent = nullptr) {
        OPtr<VDict> tags = DejaVuTags(F(24));
        text = OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> f(NewTextColumn(parent, text.get(), FixedRect{left, top - height, left + width, top}));
        OPtr<TextBlock> block(AsTextBlock(f.get()));
        block->Recompose(-1, 0);
        return block;
    }
    // Columns (page x) where any pixel differs between two drawings.
    static std::pair<int, int> ChangedColumns(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int x0 = kWidth, x1 = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (a[size_t(y * kWidth + x)] != b[size_t(y * kWidth + x)])
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
        return {x0, x1};
    }

    OPtr<TString> text;
};

struct Walk : OutlineSink {
    std::vector<std::string> ops;
    std::vector<FixedPoint> points;
    void MoveTo(Fixed x, Fixed y) override { ops.push_back("m"), points.push_back({x, y}); }
    void LineTo(Fixed x, Fixed y) override { ops.push_back("l"), points.push_back({x, y}); }
    void CurveTo(Fixed, Fixed, Fixed, Fixed, Fixed x, Fixed y) override { ops.push_back("c"), points.push_back({x, y}); }
    void ClosePath() override { ops.push_back("z"); }
};

TEST_F(TextBlockPage, TheFrameIsOneClosedRectangleAndAHitInsideItIsInterior) {
    OPtr<TextBlock> block = Block(u"The quick brown fox", F(10), F(100), F(200), F(50));
    Walk walk;
    block->PathForAll(nullptr, walk);
    ASSERT_EQ(walk.ops, (std::vector<std::string>{"m", "l", "l", "l", "z"}));
    const FixedPoint expected[4] = {{F(210), F(100)}, {F(10), F(100)}, {F(10), F(50)}, {F(210), F(50)}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(walk.points[size_t(i)].x, expected[i].x) << i;
        EXPECT_EQ(walk.points[size_t(i)].y, expected[i].y) << i;
    }
    // Under a matrix: shifted by it.
    FixedMatrix shift = kIdentityMatrix;
    MtxSetTranslate(shift, F(5), F(-7));
    Walk moved;
    block->PathForAll(&shift, moved);
    EXPECT_EQ(moved.points[0].x, F(215));
    EXPECT_EQ(moved.points[0].y, F(93));
    struct Case {
        const char* what;
        Fixed x, y;
        int32_t interior;
    };
    const Case cases[] = {
        {"the middle", F(100), F(75), 2},
        {"between words but inside", F(200), F(55), 2},
        {"left of the frame", F(0), F(75), 0},
        {"below the frame", F(100), F(40), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(block->HitInterior(FixedPoint{c.x, c.y}), c.interior) << c.what;
        HitRequest request;
        request.x = c.x;
        request.y = c.y;
        request.tolerance = F(1);
        request.mode = 3;
        EXPECT_EQ(block->HitsPoint(request) != 0, c.interior != 0) << c.what;
    }
    // Written without its border, a column answers no outline.
    PutTagBool(block.get(), tag::kBorderless, true);
    Walk none;
    block->PathForAll(nullptr, none);
    EXPECT_TRUE(none.ops.empty());
}

TEST_F(TextBlockPage, TheMarkerClearsHalfTheFramesStroke) {
    OPtr<TextBlock> plain = Block(u"fox", F(0), F(100), F(200), F(100));
    FixedPoint without[9];
    plain->GetFramePoints(without, nullptr);
    const Fixed bare = without[1].y - without[4].y;
    EXPECT_GT(bare, 0);
    for (Fixed width : {F(1), F(4), F(10)}) {
        OPtr<TextBlock> block = Block(u"fox", F(0), F(100), F(200), F(100));
        OPtr<BasicLine> line(NewBasicLine());
        line->Set(nullptr, nullptr, width, 0, 0, kDefaultMiterLimit, 0);
        block->SetAttr(PropKey(Key::kStroke), line.get());
        FixedPoint points[9];
        block->GetFramePoints(points, nullptr);
        EXPECT_EQ(points[4].x, F(200));
        EXPECT_EQ(points[1].y - points[4].y, bare + width / 2) << FixedToDouble(width);
        // The hit test finds the marker where it is drawn.
        EXPECT_EQ(block->HitTest(points[4].x, points[4].y, F(1), nullptr, nullptr), kPartSpecial3);
        EXPECT_EQ(block->HasVisibleBorder(), 0) << "not without DisplayBorder";
        PutTagBool(block.get(), tag::kDisplayBorder, true);
        EXPECT_EQ(block->HasVisibleBorder(), 1);
    }
}

// The caret: a bar 2 x max(height / 72, 1 pt) wide at the position's x,
// inverted, so that drawing it twice restores the pixels; a range marks the
// same pixels as the block's highlight.
TEST_F(TextBlockPage, CaretAndRangeAreInvertedOverTheLines) {
    Canvas();
    OPtr<TextBlock> block = Block(u"The quick brown\rfox", F(10), F(100), F(300), F(80));
    ASSERT_EQ(block->Lines()->CountLines(), 2);
    DrawInfo info;
    block->DrawText(0, 10000000, 0, -1, nullptr, info, false, nullptr);
    const std::vector<uint32_t> before = Pixels();
    LineDesc second;
    block->Lines()->GetLine(1, &second);
    const Fixed w = std::max<Fixed>(second.height / 72, kFixedOne);
    struct Case {
        const char* what;
        int32_t position;
    };
    const Case cases[] = {{"a line start", 16}, {"inside the first line", 4}, {"the text's end", 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        block->DrawCaret(c.position, 0, true, nullptr, nullptr);
        const std::vector<uint32_t> marked = Pixels();
        const auto [x0, x1] = ChangedColumns(before, marked);
        ASSERT_LE(x0, x1) << "something was marked";
        FixedRect bounds{};
        block->GetRangeBounds(&bounds, c.position, 0);
        EXPECT_GE(x0, FixedToInt(bounds.x0) - 1);
        EXPECT_LE(x1 + 1, FixedToInt(bounds.x1) + 1);
        EXPECT_LE(x1 - x0 + 1, FixedToInt(2 * w) + 1);
        if (c.position == 16) {
            EXPECT_NEAR(x0, FixedToInt(second.x - w), 1);
        }
        block->DrawCaret(c.position, 0, true, nullptr, nullptr);
        EXPECT_EQ(Pixels(), before);
    }
    // A range marks what the highlight marks.
    PortPush();
    PortSetPenMode(1);
    PortSetGray(0);
    block->DrawHighlight(4, 13);
    const std::vector<uint32_t> highlight = Pixels();
    block->DrawHighlight(4, 13);
    PortPop();
    block->DrawCaret(4, 13, true, nullptr, nullptr);
    EXPECT_EQ(Pixels(), highlight);
    block->DrawCaret(4, 13, true, nullptr, nullptr);
    EXPECT_EQ(Pixels(), before);
    // Nothing for a negative start; the selection is left as it was.
    block->DrawCaret(-1, 0, true, nullptr, nullptr);
    EXPECT_EQ(Pixels(), before);
    int32_t s = 0, n = 0;
    EXPECT_FALSE(text->GetSelection(&s, &n));
}

TEST_F(TextBlockPage, HighlightBoundsAndRulerOrigin) {
    // Two columns of 100 points with a gutter of 20: "The quick brown fox"
    // flows over both.
    OPtr<TextBlock> block = Block(u"The quick\rbrown fox", F(0), F(100), F(220), F(30));
    FixedPoint origin{-1, -1};
    ASSERT_TRUE(block->GetRulerOrigin(&origin));
    EXPECT_EQ(origin.x, F(0));
    EXPECT_EQ(origin.y, GetTagFixed(block.get(), tag::kOriginY) - GetTagFixed(block.get(), tag::kInsetTop));
    LineDesc first;
    block->Lines()->GetLine(0, &first);
    // "quick" on the first line: from its start to its end over the band.
    FixedRect quick{}, the{};
    block->GetSelectionBounds(&quick, 4, 5);
    block->GetSelectionBounds(&the, 0, 4);
    EXPECT_EQ(quick.x0, the.x1) << "the ranges meet";
    EXPECT_GT(quick.x1, quick.x0 + F(40));
    EXPECT_EQ(quick.y0, first.y - first.descent);
    EXPECT_LE(quick.y1, GetTagFixed(block.get(), tag::kOriginY)) << "clipped to the content top";
    // A range running past the line ends at the line's width.
    FixedRect past{};
    block->GetSelectionBounds(&past, 4, 40);
    EXPECT_EQ(past.x1, first.x + first.width);
    // An empty range: 0.1 pt either side.
    FixedRect caret{};
    block->GetSelectionBounds(&caret, 4, 0);
    EXPECT_EQ(caret.x1 - caret.x0, 2 * 6553);
    EXPECT_EQ(caret.x0 + 6553, quick.x0);
}

// A line with a matrix of its own (as a glyph set along a path has) is
// highlighted turned with it: a quarter turn clockwise about the line's
// origin makes the highlight of its word as wide as it was high and as high
// as it was wide, hanging from the origin.
TEST_F(TextBlockPage, AHighlightTurnsWithItsLinesOwnMatrix) {
    OPtr<TextBlock> block = Block(u"The quick", F(0), F(100), F(220), F(60));
    LineTable* lines = block->Lines();
    ASSERT_EQ(lines->CountLines(), 1);
    FixedRect plain{};
    block->GetSelectionBounds(&plain, 4, 5);
    ASSERT_LT(plain.x0, plain.x1);
    LineDesc d;
    lines->GetLine(0, &d);
    // (x, y) goes to (d.x + (y - d.y), d.y - (x - d.x)).
    FixedMatrix turn{};
    MtxSetValues(turn, 0, -kFixedOne, kFixedOne, 0, d.x - d.y, d.y + d.x);
    OPtr<Xform> own(NewXform(turn));
    d.transform = own.get();
    lines->SetLine(0, d);
    FixedRect turned{};
    block->GetSelectionBounds(&turned, 4, 5);
    const double x = FixedToDouble(d.x), y = FixedToDouble(d.y), tol = 1.0 / 1024;
    EXPECT_NEAR(FixedToDouble(turned.x0), x + (FixedToDouble(plain.y0) - y), tol);
    EXPECT_NEAR(FixedToDouble(turned.x1), x + (FixedToDouble(plain.y1) - y), tol);
    EXPECT_NEAR(FixedToDouble(turned.y0), y - (FixedToDouble(plain.x1) - x), tol);
    EXPECT_NEAR(FixedToDouble(turned.y1), y - (FixedToDouble(plain.x0) - x), tol);
}

// A block in two columns: the ruler follows the column of the line that
// holds the selection start.
TEST_F(TextBlockPage, TheRulerOriginFollowsTheSelectionsColumn) {
    OPtr<TextBlock> block = Block(u"The quick\rbrown fox\rjumps", F(0), F(100), F(220), F(30));
    PutTagInt(block.get(), tag::kColumns, 2);
    PutTagFixed(block.get(), tag::kColumnGutter, F(20));
    PutTagFixed(block.get(), tag::kRowWidth, F(100));
    block->Recompose(-1, 0);
    const LineTable* lines = block->Lines();
    ASSERT_GE(lines->CountLines(), 2);
    LineDesc last;
    lines->GetLine(lines->CountLines() - 1, &last);
    ASSERT_GT(last.x, F(100)) << "the last line stands in the second column";
    text->SetSelection(last.first, 0);
    FixedPoint origin{};
    ASSERT_TRUE(block->GetRulerOrigin(&origin));
    EXPECT_EQ(origin.x, block->ColumnLeftAt(last.x));
    EXPECT_GT(origin.x, F(100));
    text->SetSelection(0, 0);
    ASSERT_TRUE(block->GetRulerOrigin(&origin));
    EXPECT_EQ(origin.x, F(0));
}

// While text is edited with the handles preference on, drawing the block
// with an environment and a damage area shows its selection feedback (the
// marker state is remembered).
TEST_F(TextBlockPage, EditedTextShowsItsHandlesWhenThePreferenceAsks) {
    // Both the drawing of the lines and the redraw of edited lines show
    // the handles (and so remember the marker's state) when asked.
    struct Case {
        const char* handlesPref;
        const char* rulersPref;
        bool redraw;
        bool shown;
    };
    const Case cases[] = {
        {"No", "No", false, false}, {"Yes", "No", false, true}, {"No", "Yes", false, true},
        {"No", "No", true, false},  {"Yes", "No", true, true},  {"No", "Yes", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.handlesPref << "/" << c.rulersPref << (c.redraw ? " redraw" : ""));
        SetPrefByName("ShowTextHandlesWhenRulerIsHidden", c.handlesPref);
        SetPrefByName("TextRulersVisible", c.rulersPref);
        Canvas();
        OPtr<TextBlock> block = Block(u"The quick brown fox jumps over the lazy dog", F(10), F(100), F(100), F(30));
        ASSERT_EQ(block->MarkerKind(), 16);
        block->RemoveTag(tag::kOverflowShown);
        OPtr<DrawEnvZero> environment(NewDrawEnvZero());
        DrawInfo info;
        const FixedRect damage{0, 0, F(kWidth), F(kHeight)};
        if (c.redraw)
            block->RenderLines(0, 1, info, environment.get(), 0, &damage);
        else
            block->DrawText(0, 10000000, 0, 0, &damage, info, true, environment.get());
        EXPECT_EQ(GetTagBool(block.get(), tag::kOverflowShown), c.shown);
        PortPopAll();
    }
}

TEST_F(TextBlockPage, TabGapsRunToTheNextSegment) {
    OPtr<VDict> tags = DejaVuTags(F(24));
    OPtr<TabTable> tabs(NewTabTable({{0, F(80)}, {0, F(160)}}));
    PutTagObject(tags.get(), tag::kTabTable, tabs.get());
    text = OPtr<TString>(NewTStringFromWide(tags.get(), u"ab\tc\td", 6));
    OPtr<TextFormatter> f(NewTextColumn(nullptr, text.get(), FixedRect{0, F(50), F(300), F(100)}));
    OPtr<TextBlock> block(AsTextBlock(f.get()));
    block->Recompose(-1, 0);
    const LineTable* lines = block->Lines();
    ASSERT_GE(lines->GetCount(), 3);
    LineDesc s0, s1;
    lines->GetLine(0, &s0);
    lines->GetLine(1, &s1);
    ASSERT_EQ(s0.y, s1.y) << "segments on one baseline";
    ASSERT_GT(s1.x, s0.x);
    // A segment of one character counts from its x, others from its end.
    const Fixed expected = s1.x - s0.x - (s0.count == 1 ? 0 : s0.width);
    EXPECT_EQ(block->TabGap(lines, 0, lines->GetCount(), nullptr), expected);
    EXPECT_EQ(block->TabGap(lines, lines->GetCount() - 1, lines->GetCount(), nullptr), 0) << "the last segment";
    // A mirrored line: the next segment to the left counts only in the
    // right-to-left edition.
    LineTable* table = block->Lines();
    LineDesc m0 = s0, m1 = s1;
    const auto place = [](LineDesc* d, const LineDesc& at) {
        d->x = at.x, d->boxLeft = at.boxLeft, d->boxRight = at.boxRight;
    };
    place(&m0, s1);
    place(&m1, s0);
    // The next segment's ink where its glyphs stand.
    m1.boxLeft = m1.x;
    m1.boxRight = m1.x + m1.width;
    for (int i : {0, 1}) {
        const LineDesc& m = i == 0 ? m0 : m1;
        table->RecordAt(i).x = m.x;
        table->RecordAt(i).boxLeft = m.boxLeft;
        table->RecordAt(i).boxRight = m.boxRight;
    }
    EXPECT_EQ(block->TabGap(table, 0, table->GetCount(), nullptr), 0);
    SetRightToLeftEdition(true);
    {
        const Fixed gap = block->TabGap(table, 0, table->GetCount(), nullptr);
        const Fixed rtl = m0.count == 1 ? m0.width
                                        : m0.x - static_cast<Fixed>((int64_t(m1.boxLeft) + m1.boxRight + m1.width) / 2);
        EXPECT_EQ(gap, std::max<Fixed>(rtl, 0));
        EXPECT_GT(gap, 0);
    }
    SetRightToLeftEdition(false);
}

struct Runs {
    std::u16string characters;
    std::vector<int32_t> flags;
    static void Collect(const LineRunRecord& record, void* user) {
        auto* self = static_cast<Runs*>(user);
        if (record.characters)
            self->characters.append(record.characters, size_t(std::max<int16_t>(record.count, 0)));
    }
};

TEST_F(TextBlockPage, GlyphRunsHandOverTheComposedTextAndOnRequestTheOverflow) {
    OPtr<TextBlock> block =
        Block(u"The quick brown fox\rjumps over the lazy dog\rand runs", F(0), F(100), F(300), F(60));
    ASSERT_EQ(block->MarkerKind(), 16) << "the third paragraph overflows";
    Runs shown;
    block->EnumerateGlyphRuns(&Runs::Collect, 0, &shown);
    EXPECT_NE(shown.characters.find(u"The quick brown fox"), std::u16string::npos);
    EXPECT_NE(shown.characters.find(u"jumps over the lazy dog"), std::u16string::npos);
    EXPECT_EQ(shown.characters.find(u"runs"), std::u16string::npos);
    Runs all;
    block->EnumerateGlyphRuns(&Runs::Collect, 2, &all);
    EXPECT_NE(all.characters.find(u"and runs"), std::u16string::npos);
    EXPECT_LT(all.characters.find(u"fox"), all.characters.find(u"runs"));
}

// Rendered as a Photoshop picture, an unlinked block writes its outlines
// (Ghostscript reads no text back), a linked block its text under the
// export's switch and nothing under the clipboard's.
TEST_F(TextBlockPage, OutlineRenderingWritesPathsForUnlinkedBlocks) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    struct Case {
        const char* what;
        OutlineRendering rendering;
        bool linked;
        bool words;
        bool ink;
    };
    const Case cases[] = {
        {"ordinary writing", OutlineRendering::kNone, false, true, true},
        {"export, unlinked", OutlineRendering::kExport, false, false, true},
        {"clipboard, unlinked", OutlineRendering::kClipboard, false, false, true},
        {"export, linked", OutlineRendering::kExport, true, true, true},
        {"clipboard, linked", OutlineRendering::kClipboard, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OPtr<TextBlock> block = Block(u"The quick brown fox", F(20), F(180), F(260), F(100));
        OPtr<TextBlock> next;
        if (c.linked) {
            next = Block(u"", F(20), F(60), F(260), F(40));
            PutTagObject(block.get(), tag::kNextBlock, next.get());
        }
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        {
            // The print job's order, all under the switch.
            OutlineRenderingScope scope(c.rendering);
            block->CollectPSUsage(emitter.get(), nullptr, 0);
            emitter->WriteResources();
            block->WritePS(emitter.get());
        }
        EXPECT_EQ(CurrentOutlineRendering(), OutlineRendering::kNone);
        const std::string program = "%!PS\n" + emitter->GetOutput() + "showpage\n";
        const auto words = TextOf(program);
        ASSERT_TRUE(words) << program;
        EXPECT_EQ(words->find("quick brown fox") != std::string::npos, c.words) << *words;
        const test::GreyImage image = test::RenderPostScript(program, 300, 200);
        int ink = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                ink += image.At(x, y) < 128;
        EXPECT_EQ(ink > 200, c.ink) << ink;
        if (c.linked)
            block->RemoveTag(tag::kNextBlock);
    }
}

TEST_F(TextBlockPage, FedToAPluginWriterAnUnlinkedBlockAnswersItsOutlinesBox) {
    OPtr<TextBlock> block = Block(u"fox", F(20), F(180), F(260), F(100));
    FixedRect frame{}, outlines{};
    block->GetBBoxXformed(false, nullptr, &frame);
    {
        PluginWriterFeedScope feed;
        block->GetBBoxXformed(false, nullptr, &outlines);
    }
    EXPECT_FALSE(PluginWriterFeeding());
    // The glyphs' box: inside the frame and much narrower.
    EXPECT_GE(outlines.x0, frame.x0);
    EXPECT_LE(outlines.x1, frame.x0 + F(60));
    EXPECT_LT(outlines.y1, frame.y1);
    EXPECT_GT(outlines.y1 - outlines.y0, F(12));
    // A linked block keeps its frame.
    OPtr<TextBlock> next = Block(u"", F(20), F(60), F(260), F(40));
    PutTagObject(block.get(), tag::kNextBlock, next.get());
    FixedRect linked{};
    {
        PluginWriterFeedScope feed;
        block->GetBBoxXformed(false, nullptr, &linked);
    }
    EXPECT_EQ(linked.x1, frame.x1);
    block->RemoveTag(tag::kNextBlock);
}

// The document's print job, as the print command writes it, reads back as
// the block's words.
TEST_F(TextBlockPage, TheDocumentsPrintJobReadsBackAsTheBlocksWords) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    DocMan doc;
    iw::Block* content = doc.AccessBlock();
    ASSERT_TRUE(content);
    Layer* layer = content->GetDefaultLayer();
    ASSERT_TRUE(layer);
    OPtr<TextBlock> first = Block(u"The quick brown fox", F(72), F(700), F(300), F(60), layer);
    first->AddTo(layer, kAppendIndex);
    OPtr<TextBlock> second = Block(u"jumps over the lazy dog", F(72), F(600), F(300), F(60), layer);
    second->AddTo(layer, kAppendIndex);
    const std::string job = WriteDocumentPrintJob(&doc);
    // The face's program is sent before the page, defined as the job's font
    // 0 and selected by that index.
    const size_t program = job.find("eexec");
    const size_t defined = job.find("/IwF0 /");
    const size_t selected = job.find("/IwFont IwF0 def");
    EXPECT_NE(program, std::string::npos);
    EXPECT_LT(program, defined);
    EXPECT_LT(defined, selected);
    const auto words = TextOf(job);
    ASSERT_TRUE(words) << job;
    const size_t a = words->find("The quick brown fox");
    const size_t b = words->find("jumps over the lazy dog");
    EXPECT_NE(a, std::string::npos) << *words;
    EXPECT_NE(b, std::string::npos) << *words;
    EXPECT_LT(a, b);
}

// The block "The quick brown fox" (DejaVu Sans 24 pt, black) drawn at a
// view's scale: its glyphs stand inside the frame on the baseline. With
// IW_OFFSCREEN_VIEW naming a file the drawing is written there as a PPM
// picture (at IW_VIEW_SCALE, 1 by default), for comparing with a
// screenshot of the program showing the same block.
TEST_F(TextBlockPage, AnOffscreenDrawingOfTheBlockAtTheViewsScale) {
    const char* scaleText = std::getenv("IW_VIEW_SCALE");
    const double scale = scaleText ? std::atof(scaleText) : 1.0;
    ASSERT_GT(scale, 0.05);
    const int width = int(320 * scale), height = int(80 * scale);
    bitmap = plat::Bitmap::create(width, height, 32);
    dc = plat::DC::onBitmap(bitmap);
    dc->fillRect(plat::Rect{0, 0, width, height}, plat::Brush::solid(plat::rgb(255, 255, 255)));
    CanvasContext context;
    context.dc = dc.get();
    canvas = NewMCanvasForContext(&context);
    PortPush();
    PortSetCanvas(canvas.get());
    FixedMatrix m{};
    const Fixed s = DoubleToFixed(scale);
    MtxSetValues(m, s, 0, 0, -s, 0, FixedMul(s, F(80)));
    PortSetMatrix(m);
    OPtr<TextBlock> block = Block(u"The quick brown fox", F(10), F(70), F(300), F(60));
    DrawInfo info;
    info.drawMode = kDrawPreview;
    block->DrawText(0, 10000000, 0, -1, nullptr, info, false, nullptr);
    int ink = 0, x0 = width, x1 = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((bitmap.pixel(x, y) & 0xFFFFFF) != plat::rgb(255, 255, 255))
                ++ink, x0 = std::min(x0, x), x1 = std::max(x1, x);
    EXPECT_GT(ink, int(300 * scale * scale));
    EXPECT_GE(x0, int(9 * scale));
    EXPECT_LE(x1, int(311 * scale));
    if (const char* out = std::getenv("IW_OFFSCREEN_VIEW")) {
        std::FILE* f = std::fopen(out, "wb");
        ASSERT_TRUE(f);
        std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t p = bitmap.pixel(x, y);
                const unsigned char rgb[3] = {plat::redOf(p), plat::greenOf(p), plat::blueOf(p)};
                std::fwrite(rgb, 1, 3, f);
            }
        std::fclose(f);
    }
}

// A block's halftone holds over its frame and lines: the block's output
// opens and closes its states in pairs, with lines and without, and still
// reads back as its words.
TEST_F(TextBlockPage, TheBlocksPostScriptKeepsItsStatesInPairs) {
    const auto count = [](const std::string& text, const std::string& word) {
        size_t n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size()))
            ++n;
        return n;
    };
    // An emitter whose flags ask for whole saves (bit 2) brackets the
    // lines with save and restore instead of gsave and grestore.
    struct Case {
        std::u16string chars;
        int32_t flags;
    };
    const Case cases[] = {{u"The quick brown fox", 0}, {u"", 0}, {u"The quick brown fox", 4}, {u"", 4}};
    for (const Case& c : cases) {
        const std::u16string& chars = c.chars;
        SCOPED_TRACE(::testing::Message() << "flags " << c.flags << (chars.empty() ? ", no text" : ""));
        OPtr<TextBlock> block = Block(chars, F(20), F(180), F(260), F(100));
        OPtr<Halftone> screen(NewHalftone(HalftoneScreenName(1), F(45), 60));
        block->SetAttr(PropKey(Key::kHalftone), screen.get());
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        emitter->SetFlags(c.flags);
        block->CollectPSUsage(emitter.get(), nullptr, 0);
        emitter->WriteResources();
        const size_t prolog = emitter->GetOutput().size();
        block->WritePS(emitter.get());
        const std::string body = emitter->GetOutput().substr(prolog);
        EXPECT_GT(count(body, "gsave"), 0u);
        EXPECT_EQ(count(body, "gsave"), count(body, "grestore")) << body;
        if (c.flags & 4 && !chars.empty()) {
            EXPECT_GT(count(body, "save"), count(body, "gsave")) << body;
        }
        EXPECT_EQ(count(body, "save") - count(body, "gsave"), count(body, "restore") - count(body, "grestore"))
            << body;
        if (!chars.empty() && test::ToolAvailable("gs")) {
            const auto words = TextOf("%!PS\n" + emitter->GetOutput() + "showpage\n");
            ASSERT_TRUE(words);
            EXPECT_NE(words->find("The quick brown fox"), std::string::npos) << *words;
        }
    }
}

}  // namespace
}  // namespace iw::text_block_page_test
