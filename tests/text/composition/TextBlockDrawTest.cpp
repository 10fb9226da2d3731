// A composed text block on the page: its lines drawn into a bitmap (ink
// inside the frame, in preview and keyline modes, greeked when small), its
// PostScript read back by Ghostscript's text extraction, its handles,
// marker and hit parts, and its conversion into glyph outline paths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/Xform.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "support/ExternalTool.h"
#include "support/Ghostscript.h"
#include "support/FixedLiterals.h"
#include "support/TextCanvasTest.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::text_block_draw_test {
namespace {

using testlit::F;

constexpr int kWidth = 320;
constexpr int kHeight = 120;

class TextBlockDraw : public test::TextCanvasTest {
protected:
    TextBlockDraw() : TextCanvasTest(kWidth, kHeight) {}

    // A block of the text in DejaVu Sans, its frame (left, top) and size in
    // page points (y up).
    OPtr<TextBlock> Block(const std::u16string& chars, Fixed size, Fixed left, Fixed top, Fixed width,
                          Fixed height) {
        OPtr<VDict> tags = DejaVuTags(size);
        text = OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> f(NewTextColumn(nullptr, text.get(), FixedRect{left, top - height, left + width, top}));
        OPtr<TextBlock> block(AsTextBlock(f.get()));
        block->Recompose(-1, 0);
        return block;
    }
    // Painted pixels and their box in page points.
    int Ink(FixedRect* box) const {
        int n = 0;
        int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if ((bitmap.pixel(x, y) & 0xFFFFFF) != plat::rgb(255, 255, 255)) {
                    ++n;
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        if (box && n)
            *box = FixedRect{F(x0), F(kHeight - 1 - y1), F(x1 + 1), F(kHeight - y0)};
        return n;
    }

    OPtr<TString> text;
};

TEST_F(TextBlockDraw, LinesShowInsideTheFrameInPreviewAndKeylineAndGreekWhenSmall) {
    struct Case {
        const char* what;
        int16_t mode;
        Fixed greek;
        bool glyphs;
    };
    const Case cases[] = {
        {"preview", kDrawPreview, 0, true},
        {"keyline", kDrawKeyline, 0, true},
        {"greeked below 30 pixels", kDrawPreview, F(30), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas();
        OPtr<TextBlock> block = Block(u"The quick brown fox", F(24), F(10), F(100), F(300), F(80));
        ASSERT_TRUE(block->Lines());
        ASSERT_EQ(block->Lines()->CountLines(), 1);
        DrawInfo info;
        info.drawMode = c.mode;
        info.greekSize = c.greek;
        block->DrawText(0, 10000000, 0, -1, nullptr, info, false, nullptr);
        FixedRect box{};
        const int ink = Ink(&box);
        ASSERT_GT(ink, 200);
        LineDesc line;
        block->Lines()->GetLine(0, &line);
        // Everything inside the frame, and the glyphs reach from the left
        // edge over most of the line's natural width.
        EXPECT_GE(box.x0, F(9)) << "a pixel of antialiasing at most";
        EXPECT_LE(box.x1, F(310));
        EXPECT_GE(box.y0, F(20));
        EXPECT_LE(box.y1, F(100));
        EXPECT_LT(box.x0, F(14));
        EXPECT_GT(box.x1, F(200)) << "19 characters of about 14 points";
        if (c.glyphs) {
            EXPECT_LT(box.y0, line.y) << "descender of q";
            EXPECT_GT(box.y1, line.y + F(15)) << "cap height";
        } else {
            EXPECT_GE(box.y0, line.y - kFixedOne) << "a bar on the baseline";
        }
        PortPopAll();
    }
}

// Typing into the second line and redrawing only the touched lines gives
// the pixels of a full drawing of the edited block, and leaves the first
// line's pixels alone.
TEST_F(TextBlockDraw, RedrawAfterAnEditMatchesAFullDrawing) {
    Canvas();
    OPtr<TextBlock> block = Block(u"The quick brown\rfox", F(24), F(10), F(100), F(300), F(80));
    ASSERT_EQ(block->Lines()->CountLines(), 2);
    DrawInfo info;
    block->DrawText(0, 10000000, 0, -1, nullptr, info, false, nullptr);
    const auto pixels = [&] {
        std::vector<uint32_t> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                out.push_back(bitmap.pixel(x, y) & 0xFFFFFF);
        return out;
    };
    const std::vector<uint32_t> before = pixels();
    // "fox" becomes "foxes".
    OPtr<VDict> tags = DejaVuTags(F(24));
    OPtr<TString> typed(NewTStringFromWide(tags.get(), u"es", 2));
    text->Replace(19, 0, typed.get(), false);
    FixedRect damage{};
    ASSERT_GT(block->TextChanged(19, 0, 2, &damage, false), 0);
    block->RenderLines(19, 2, info, nullptr, 1, nullptr);
    const std::vector<uint32_t> incremental = pixels();
    EXPECT_NE(incremental, before);
    // The first line's rows (above the second line's band) did not change.
    LineDesc second;
    block->Lines()->GetLine(1, &second);
    const int firstRows = kHeight - FixedToInt(second.y + second.height) - 1;
    ASSERT_GT(firstRows, 10);
    for (int y = 0; y < firstRows; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(incremental[size_t(y * kWidth + x)], before[size_t(y * kWidth + x)]) << x << "," << y;
    // A full drawing of the edited block on a fresh bitmap.
    const auto fullDrawing = [&] {
        PortPopAll();
        Canvas();
        block->DrawText(0, 10000000, 0, -1, nullptr, info, false, nullptr);
        return pixels();
    };
    EXPECT_EQ(fullDrawing(), incremental);
    // Deleting "oxes" must erase what they covered.
    text->Replace(20, 4, nullptr);
    ASSERT_GT(block->TextChanged(20, 4, 0, &damage, false), 0);
    block->RenderLines(20, 1, info, nullptr, 1, nullptr);
    const std::vector<uint32_t> deleted = pixels();
    EXPECT_NE(deleted, incremental);
    EXPECT_EQ(fullDrawing(), deleted);
    PortPopAll();
}

// A block showing its border: the redraw after an edit whites out the
// line's box, which reaches into the thick stroke at the frame's left, and
// then draws the frame figure again, so that the pixels are those of a
// full drawing. A zoomed view (the block scaled 1.5 by its transform)
// moves both alike.
TEST_F(TextBlockDraw, RedrawAfterAnEditKeepsTheShownBorderOfAFullDrawing) {
    for (const bool scaled : {false, true}) {
        SCOPED_TRACE(scaled ? "scaled" : "plain");
        Canvas();
        OPtr<TextBlock> block = Block(u"The quick brown\rfox", F(24), F(10), F(100), F(200), F(80));
        PutTagFixed(block.get(), tag::kInsetLeft, 0);
        if (scaled) {
            FixedMatrix grow;
            MtxSetScale(grow, F(1.5), F(1));
            OPtr<Xform> transform(NewXform(grow));
            PutTagObject(block.get(), tag::kBlockTransform, transform.get());
        }
        block->Recompose(-1, 0);
        PutTagBool(block.get(), tag::kDisplayBorder, true);
        OPtr<Color6> black(NewColor6());
        black->SetRGB(0, 0, 0);
        OPtr<BasicLine> stroke(MakeBasicLine(black.get(), F(8)));
        block->SetAttr(PropKey(Key::kStroke), stroke.get());
        DrawInfo info;
        block->Draw(info);
        const auto pixels = [&] {
            std::vector<uint32_t> out;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    out.push_back(bitmap.pixel(x, y) & 0xFFFFFF);
            return out;
        };
        const std::vector<uint32_t> before = pixels();
        // "fox" becomes "Wfox": the line's box now starts at the frame.
        OPtr<VDict> tags = DejaVuTags(F(24));
        OPtr<TString> typed(NewTStringFromWide(tags.get(), u"W", 1));
        text->Replace(16, 0, typed.get(), false);
        FixedRect damage{};
        ASSERT_GT(block->TextChanged(16, 0, 1, &damage, false), 0);
        block->RenderLines(16, 1, info, nullptr, 1, nullptr);
        const std::vector<uint32_t> incremental = pixels();
        EXPECT_NE(incremental, before);
        PortPopAll();
        Canvas();
        block->Draw(info);
        const std::vector<uint32_t> full = pixels();
        int differing = 0;
        for (size_t i = 0; i < full.size(); ++i)
            differing += full[i] != incremental[i];
        EXPECT_EQ(differing, 0);
        // The stroke stands at the frame's left edge in both.
        const int row = kHeight - 60;
        EXPECT_EQ(full[size_t(row * kWidth + (scaled ? 15 : 10))], 0u);
        PortPopAll();
    }
}

// A character typed at a paragraph's end: the edit's redraw range closes
// on that paragraph's end, and the redraw repaints that paragraph's last
// line alone. A red mark put into every line's box beforehand stays in the
// lines that were left alone and is erased in the one redrawn.
TEST_F(TextBlockDraw, ARedrawRangeEndingAtAParagraphEndRepaintsOnlyThatParagraphsLastLine) {
    const struct {
        const char* what;
        int32_t at;       // where "!" is typed, before the paragraph end
        int32_t redrawn;  // the one line drawn again
    } cases[] = {
        {"first paragraph", 3, 0},
        {"middle paragraph", 7, 1},
        {"last paragraph, at the text's end", 13, 2},
    };
    const plat::Color red = plat::rgb(255, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas();
        // Leading wider than a line's box keeps the boxes apart: a line is
        // then redrawn only when the edit's range reaches into it (lines
        // whose boxes overlap the erased ones are redrawn as well).
        OPtr<TextBlock> block = Block(u"One\rTwo\rThree", F(18), F(10), F(118), F(300), F(116));
        OPtr<VDict> spaced(NewTagSet());
        PutTagInt(spaced.get(), tag::kLeadingMode, 1);
        PutTagFixed(spaced.get(), tag::kLeading, F(30));
        text->ApplyTags(0, 14, nullptr, spaced.get(), false);
        block->Recompose(-1, 0);
        ASSERT_EQ(block->Lines()->CountLines(), 3);
        for (int32_t i = 1; i < 3; ++i) {
            LineDesc above, below;
            block->Lines()->GetLine(i - 1, &above);
            block->Lines()->GetLine(i, &below);
            ASSERT_LT(below.boxTop, above.boxBottom) << "the boxes are apart";
        }
        DrawInfo info;
        block->DrawText(0, 10000000, 0, -1, nullptr, info, false, nullptr);
        // The mark sits well inside each line's box, right of its glyphs.
        std::vector<plat::Point> marks;
        for (int32_t i = 0; i < 3; ++i) {
            LineDesc d;
            block->Lines()->GetLine(i, &d);
            const int x = FixedToInt(d.x) + 200;
            const int y = kHeight - FixedToInt(d.boxBottom / 2 + d.boxTop / 2);
            dc->fillRect(plat::Rect{x, y, x + 3, y + 3}, plat::Brush::solid(red));
            marks.push_back(plat::Point{x + 1, y + 1});
        }
        OPtr<VDict> tags = DejaVuTags(F(18));
        ::iw::MergeTags(tags.get(), spaced.get());
        OPtr<TString> typed(NewTStringFromWide(tags.get(), u"!", 1));
        text->Replace(c.at, 0, typed.get(), false);
        FixedRect damage{};
        ASSERT_EQ(block->TextChanged(c.at, 0, 1, &damage, false), 1);
        const int32_t start = GetTagInt(text.get(), tag::kTextRedrawStart);
        const int32_t length = GetTagInt(text.get(), tag::kTextRedrawLength);
        LineDesc edited;
        block->Lines()->GetLine(c.redrawn, &edited);
        ASSERT_EQ(start, edited.first);
        ASSERT_EQ(start + length, edited.first + edited.count) << "the range closes on the paragraph end";
        block->RenderLines(start, length, info, nullptr, 1, nullptr);
        for (int32_t i = 0; i < 3; ++i) {
            const bool kept = (bitmap.pixel(marks[size_t(i)].x, marks[size_t(i)].y) & 0xFFFFFF) == red;
            EXPECT_EQ(kept, i != c.redrawn) << "line " << i;
        }
        PortPopAll();
    }
}

TEST_F(TextBlockDraw, AHighlightInvertsOnlyTheSelectedLinesAndTwiceRestoresThem) {
    Canvas();
    OPtr<TextBlock> block = Block(u"The quick brown\rfox", F(24), F(10), F(100), F(300), F(80));
    ASSERT_EQ(block->Lines()->CountLines(), 2);
    DrawInfo info;
    block->DrawText(0, 10000000, 0, -1, nullptr, info, false, nullptr);
    const auto pixels = [&] {
        std::vector<uint32_t> out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                out.push_back(bitmap.pixel(x, y) & 0xFFFFFF);
        return out;
    };
    const std::vector<uint32_t> before = pixels();
    LineDesc second;
    block->Lines()->GetLine(1, &second);
    const int firstRows = kHeight - FixedToInt(second.y + second.height) - 1;
    ASSERT_GT(firstRows, 10);
    PortPush();
    PortSetPenMode(1);
    PortSetGray(0);
    // "quick" on the first line: nothing below the first line's descent
    // changes.
    LineDesc first;
    block->Lines()->GetLine(0, &first);
    const int belowFirst = kHeight - FixedToInt(first.y - first.descent) + 1;
    block->DrawHighlight(4, 5);
    const std::vector<uint32_t> marked = pixels();
    EXPECT_NE(marked, before);
    for (int y = belowFirst; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(marked[size_t(y * kWidth + x)], before[size_t(y * kWidth + x)]) << x << "," << y;
    block->DrawHighlight(4, 5);
    EXPECT_EQ(pixels(), before);
    // "fox" on the second line leaves the first line's rows alone.
    block->DrawHighlight(16, 3);
    const std::vector<uint32_t> low = pixels();
    EXPECT_NE(low, before);
    for (int y = 0; y < firstRows; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(low[size_t(y * kWidth + x)], before[size_t(y * kWidth + x)]) << x << "," << y;
    block->DrawHighlight(16, 3);
    EXPECT_EQ(pixels(), before);
    PortPop();
}

TEST_F(TextBlockDraw, PostScriptOfTheBlockReadsBackAsItsWordsInLineOrderWithItsInkInsideTheFrame) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    // Frame 20..280 x 30..180 on a 300 x 200 point page.
    OPtr<TextBlock> block = Block(u"The quick brown fox\rjumps over", F(24), F(20), F(180), F(260), F(150));
    ASSERT_EQ(block->Lines()->CountLines(), 2);
    OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
    // The print job's order: the pre-pass, the prolog, the element.
    block->CollectPSUsage(emitter.get(), nullptr, 0);
    emitter->WriteResources();
    block->WritePS(emitter.get());
    const std::string program = "%!PS\n" + emitter->GetOutput() + "showpage\n";
    const auto words = test::RunTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- -", program);
    ASSERT_TRUE(words) << program;
    const size_t first = words->find("The quick brown fox");
    const size_t second = words->find("jumps over");
    EXPECT_NE(first, std::string::npos) << *words;
    EXPECT_NE(second, std::string::npos) << *words;
    EXPECT_LT(first, second);
    EXPECT_NE(words->substr(first, second - first).find('\n'), std::string::npos) << "two lines";
    // The rendered ink lies inside the frame, on both lines.
    const test::GreyImage image = test::RenderPostScript(program, 300, 200);
    ASSERT_EQ(image.width, 300);
    LineDesc line0, line1;
    block->Lines()->GetLine(0, &line0);
    block->Lines()->GetLine(1, &line1);
    int inside = 0, outside = 0, onFirst = 0, onSecond = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (image.At(x, y) > 128)
                continue;
            const bool in = x >= 19 && x <= 281 && y >= 29 && y <= 181;
            (in ? inside : outside) += 1;
            const Fixed fy = F(y);
            onFirst += fy > line0.y - line0.descent && fy < line0.y + line0.height;
            onSecond += fy > line1.y - line1.descent && fy < line1.y + line1.height;
        }
    EXPECT_GT(inside, 300);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(onFirst, 100);
    EXPECT_GT(onSecond, 100);
}

TEST_F(TextBlockDraw, HandlesMarkerAndNearestHandle) {
    OPtr<TextBlock> block = Block(u"The quick brown fox", F(24), F(0), F(100), F(200), F(100));
    int16_t count = 0;
    FixedPoint points[9];
    block->GetHandles(&count, points);
    ASSERT_EQ(count, 9);
    EXPECT_EQ(points[0].x, F(0));
    EXPECT_EQ(points[0].y, F(0));
    EXPECT_EQ(points[2].x, F(200));
    EXPECT_EQ(points[2].y, F(100));
    EXPECT_EQ(points[7].x, F(200));
    EXPECT_EQ(points[7].y, F(50));
    EXPECT_EQ(points[4].x, F(200));
    EXPECT_LT(points[4].y, F(0)) << "the marker below the corner";
    // Handles answer their part; the marker -3 within 5 pixels even with a
    // smaller tolerance; the marker point itself is never a handle.
    EXPECT_EQ(block->HitTest(F(200), F(50), F(1), nullptr, nullptr), kPartHandleBase + 7);
    EXPECT_EQ(block->HitTest(points[4].x + F(4), points[4].y, F(1), nullptr, nullptr), kPartSpecial3);
    EXPECT_EQ(block->HitTest(F(100), F(50), F(1), nullptr, nullptr), kPartNone);
    // Markers: all placed, then overflowing, then linked.
    EXPECT_EQ(block->MarkerKind(), 17);
    OPtr<TextBlock> tight = Block(u"The quick brown fox jumps over the lazy dog", F(24), F(0), F(100), F(100), F(30));
    EXPECT_EQ(tight->MarkerKind(), 16);
    OPtr<TextBlock> next = Block(u"", F(24), F(300), F(100), F(100), F(100));
    PutTagObject(tight.get(), tag::kNextBlock, next.get());
    EXPECT_EQ(tight->MarkerKind(), 18);
    tight->RemoveTag(tag::kNextBlock);
    // Rows or columns above 1: corners and marker only; a midpoint hits
    // nothing.
    PutTagInt(block.get(), tag::kColumns, 2);
    block->GetHandles(&count, points);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(block->HitTest(F(200), F(50), F(1), nullptr, nullptr), kPartNone);
    EXPECT_EQ(block->HitTest(F(200), F(100), F(1), nullptr, nullptr), kPartHandleBase + 2);
    // Equal distances from the top midpoint (100, 100), lying above, and
    // the right midpoint (200, 50), lying below: the right one wins.
    FixedPoint nearest{};
    block->NearestHandle(F(150), F(75), &nearest);
    EXPECT_EQ(nearest.x, F(200));
    EXPECT_EQ(nearest.y, F(50));
}

TEST_F(TextBlockDraw, BaselineHitAndItsLocationAgree) {
    OPtr<TextBlock> block = Block(u"The quick brown fox", F(24), F(0), F(100), F(300), F(100));
    LineDesc line;
    block->Lines()->GetLine(0, &line);
    int32_t parameter = 0;
    const Fixed x = line.x + line.width / 4;
    const int32_t part = block->HitTestPart(x, line.y, F(1), nullptr, &parameter);
    ASSERT_EQ(part, 0x2000000);
    EXPECT_NEAR(parameter, kFixedOne / 4, 8);
    FixedPoint at{};
    ASSERT_TRUE(block->GetPartLocationOf(part, parameter, &at));
    EXPECT_NEAR(at.x, x, 16);
    EXPECT_NEAR(at.y, line.y, 16);
}

TEST_F(TextBlockDraw, CharacterUnderAPointAndTheCaretBox) {
    // Two lines, "The quick " and "fox", in a frame 120 points wide, 40
    // points apart: a gap between the lines' bands.
    OPtr<TextBlock> block = Block(u"The quick fox", F(24), F(0), F(100), F(120), F(100));
    OPtr<VDict> leading(NewTagSet());
    PutTagInt(leading.get(), tag::kLeadingMode, 1);
    PutTagFixed(leading.get(), tag::kLeading, F(40));
    text->ApplyTags(0, 13, nullptr, leading.get(), false);
    block->Recompose(-1, 0);
    ASSERT_EQ(block->Lines()->CountLines(), 2);
    LineDesc a, b;
    block->Lines()->GetLine(0, &a);
    block->Lines()->GetLine(1, &b);
    ASSERT_EQ(b.first, 10);
    const Fixed between = (a.y - a.descent + b.y + FixedMul(b.height, 49152)) / 2;
    ASSERT_GT(a.y - a.descent, b.y + FixedMul(b.height, 49152)) << "a gap between the bands";
    struct Case {
        const char* what;
        Fixed x, y;
        bool exact;
        int32_t expected;
    };
    const Case cases[] = {
        {"on the first character", a.x + F(2), a.y + F(5), true, 0},
        {"between the lines, exact", F(5), between, true, -1},
        {"right of the second line, exact", F(110), b.y + F(5), true, -1},
        {"right of the second line: before its paragraph end", F(110), b.y + F(5), false, 13},
        {"left of the first line: its first", -F(30), a.y + F(5), false, 0},
        {"below all lines: the trimmed end", F(10), F(-50), false, 13},
    };
    for (const Case& c : cases)
        EXPECT_EQ(block->PointToChar(nullptr, c.x, c.y, c.exact, false), c.expected) << c.what;
    // An empty range at a line start: a caret box at the line's x,
    // 2 x max(height / 72, 1 pt) wide.
    FixedRect caret{};
    block->GetRangeBounds(&caret, 10, 0);
    const Fixed w = std::max<Fixed>(b.height / 72, kFixedOne);
    EXPECT_EQ(caret.x0, b.x - w);
    EXPECT_EQ(caret.x1, b.x + w);
    EXPECT_EQ(caret.y0, b.y - b.descent);
    // The whole block: its box.
    FixedRect whole{}, box{};
    block->GetRangeBounds(&whole, 0, 14);
    block->GetBBox(1, &box);
    EXPECT_EQ(whole.x1, box.x1);
}

TEST_F(TextBlockDraw, ConversionGroupsLinesAsOrdered) {
    struct Case {
        const char* what;
        std::u16string chars;
        int32_t topChildren;  // children of the single result element, -1 for a path
    };
    const Case cases[] = {
        {"one line of one outline: the path itself", u"O", -1},
        {"two lines of one outline each: one group in line order", u"O\rB", 2},
        {"a line of several outlines and a single one: the group in front", u"OB\rg", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OPtr<TextBlock> block = Block(c.chars, F(24), F(0), F(200), F(300), F(200));
        OPtr<List> list(block->ConvertToPaths());
        ASSERT_TRUE(list);
        ASSERT_EQ(list->Count(), 1);
        auto* top = ObjectCast<Element>(list->At(0));
        ASSERT_TRUE(top);
        if (c.topChildren < 0) {
            EXPECT_FALSE(top->IsKindOf(classid::kGroup));
            continue;
        }
        ASSERT_TRUE(top->IsKindOf(classid::kGroup));
        ASSERT_EQ(top->GetCount(), c.topChildren);
        FixedRect a{}, b{};
        top->GetElem(0)->GetBBoxXformed(false, nullptr, &a);
        top->GetElem(1)->GetBBoxXformed(false, nullptr, &b);
        EXPECT_GT(a.y0, b.y1) << "the first child stands on the upper line";
        if (c.chars == u"OB\rg") {
            EXPECT_TRUE(top->GetElem(0)->IsKindOf(classid::kGroup));
        }
    }
    // A space has no outline: nothing to convert.
    OPtr<TextBlock> blank = Block(u"   ", F(24), F(0), F(200), F(300), F(200));
    EXPECT_EQ(blank->ConvertToPaths(), nullptr);
}


// A block inside a group with its own matrix (as a metafile's picture
// group is) draws its glyphs where the group puts it: moved or turned by
// the group, the pixels are those of the same block carrying the matrix
// itself at the top level, and a moved group's pixels are the unmoved
// drawing shifted.
TEST_F(TextBlockDraw, GlyphsFollowTheMatrixOfAnEnclosingGroup) {
    FixedMatrix move, turn, back, there;
    MtxSetTranslate(move, F(150), F(-30));
    // A quarter turn about (80, 60): there, turned, back.
    MtxSetTranslate(there, F(-80), F(-60));
    MtxSetRotate(turn, F(90));
    MtxSetTranslate(back, F(80), F(60));
    MtxConcat(there, turn);
    MtxConcat(turn, back);
    struct Case {
        const char* what;
        FixedMatrix matrix;
    };
    const Case cases[] = {{"moved", move}, {"turned", back}};
    const auto draw = [&](const FixedMatrix* groupMatrix, const FixedMatrix* ownMatrix) {
        Canvas();
        OPtr<TextBlock> block = Block(u"Hello\rWorld", F(18), F(10), F(110), F(120), F(60));
        if (ownMatrix) {
            OPtr<Xform> transform(NewXform(*ownMatrix));
            PutTagObject(block.get(), tag::kBlockTransform, transform.get());
            block->Recompose(-1, 0);
        }
        OPtr<Group> group(NewGroup());
        group->ReplaceTransform(&kIdentityMatrix);
        block->AddTo(group.get(), 0);
        if (groupMatrix) {
            TransformRecord record;
            record.options = kXformFills | kXformContents | kXformMapped | kXformInPlace;
            record.matrix = *groupMatrix;
            group->Transform(record, kPartWhole, 0);
        }
        DrawInfo info;
        group->Draw(info);
        PortPopAll();
        return Pixels();
    };
    const std::vector<uint32_t> unmoved = draw(nullptr, nullptr);
    ASSERT_GT(Ink(nullptr), 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> inGroup = draw(&c.matrix, nullptr);
        const int ink = Ink(nullptr);
        const std::vector<uint32_t> own = draw(nullptr, &c.matrix);
        EXPECT_GT(ink, 300);
        EXPECT_EQ(inGroup, own) << "the group's matrix applied once";
    }
    // Moved 150 right and 30 down: every pixel of the unmoved drawing shows
    // at its place shifted.
    const std::vector<uint32_t> moved = draw(&move, nullptr);
    int compared = 0;
    for (int y = 0; y + 30 < kHeight; ++y)
        for (int x = 0; x + 150 < kWidth; ++x) {
            ASSERT_EQ(moved[static_cast<size_t>((y + 30) * kWidth + x + 150)], unmoved[static_cast<size_t>(y * kWidth + x)])
                << x << "," << y;
            ++compared;
        }
    EXPECT_GT(compared, 10000);
}


// A block draws its characters unless a view's editing state follows its
// text (which draws them itself): a selection left in a text that no view
// edits, as an undo reaching several stories leaves, hides nothing.
TEST_F(TextBlockDraw, ASelectionHidesTheTextOnlyWhileAnEditingStateFollowsIt) {
    OPtr<TextBlock> block = Block(u"Hello world", F(24), F(10), F(100), F(200), F(80));
    OPtr<VDict> editor(NewTagSet());  // stands for the editing state
    const struct {
        const char* what;
        bool selection;
        bool editing;
        bool ink;
    } rows[] = {{"no selection", false, false, true},
                {"a selection, nobody editing", true, false, true},
                {"a selection and an editing state", true, true, false},
                {"an editing state, no selection", false, true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.selection)
            text->SetSelection(0, 5);
        else
            text->ClearSelection();
        if (row.editing)
            text->AddDependent(editor.get(), kTextContainerDependency, kTextEditorWord);
        EXPECT_EQ(TextHasEditingState(text.get()), row.editing);
        Canvas();
        DrawInfo info;
        block->Draw(info);
        PortPopAll();
        EXPECT_EQ(Ink(nullptr) > 100, row.ink);
        text->ForgetDependent(editor.get());
    }
    EXPECT_FALSE(TextHasEditingState(text.get()));
}

TEST_F(TextBlockDraw, WhileEditedABlockInAGroupShowsItsGlyphsAndCaretWhereTheGroupPutsThem) {
    // The editor draws a block straight onto the page (the view's port,
    // nothing of the parents concatenated): the group's matrix must then
    // reach the lines and the caret once, as when the group draws itself.
    FixedMatrix move, turn, back, there, scale;
    MtxSetTranslate(move, F(150), F(-30));
    MtxSetTranslate(there, F(-80), F(-60));
    MtxSetRotate(turn, F(90));
    MtxSetTranslate(back, F(80), F(60));
    MtxConcat(there, turn);
    MtxConcat(turn, back);
    MtxSetValues(scale, F(2), 0, 0, F(1) / 2, F(-20), F(40));
    struct Case {
        const char* what;
        FixedMatrix matrix;
    };
    const Case cases[] = {{"moved", move}, {"turned", back}, {"scaled", scale}};
    enum class How { kAsElement, kEdited, kRetyped, kCaret, kCaretOwn };
    const auto draw = [&](const FixedMatrix& groupMatrix, How how) {
        Canvas();
        OPtr<TextBlock> block = Block(u"Hello\rWorld", F(18), F(10), F(110), F(120), F(60));
        if (how == How::kCaretOwn) {
            OPtr<Xform> transform(NewXform(groupMatrix));
            PutTagObject(block.get(), tag::kBlockTransform, transform.get());
            block->Recompose(-1, 0);
        }
        OPtr<Group> group(NewGroup());
        group->ReplaceTransform(&kIdentityMatrix);
        block->AddTo(group.get(), 0);
        if (how != How::kCaretOwn) {
            TransformRecord record;
            record.options = kXformFills | kXformContents | kXformMapped | kXformInPlace;
            record.matrix = groupMatrix;
            group->Transform(record, kPartWhole, 0);
        }
        DrawInfo info;
        PortPush();
        switch (how) {
            case How::kAsElement:
                group->Draw(info);
                break;
            case How::kEdited:
                block->DrawText(0, 10000000, 3, -1, nullptr, info, true, nullptr);
                break;
            case How::kRetyped:
                block->RenderLines(0, 10000000, info, nullptr, 0, nullptr);
                break;
            case How::kCaret:
            case How::kCaretOwn:
                block->DrawCaret(3, 0, true, nullptr, nullptr);
                break;
        }
        PortPopAll();
        return Pixels();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> element = draw(c.matrix, How::kAsElement);
        EXPECT_GT(Ink(nullptr), 300);
        const std::vector<uint32_t> edited = draw(c.matrix, How::kEdited);
        EXPECT_GT(Ink(nullptr), 300);
        EXPECT_EQ(edited, element) << "the glyphs while edited";
        EXPECT_EQ(draw(c.matrix, How::kRetyped), element) << "the lines redrawn after typing";
        const std::vector<uint32_t> caret = draw(c.matrix, How::kCaret);
        EXPECT_GT(Ink(nullptr), 4);
        EXPECT_EQ(caret, draw(c.matrix, How::kCaretOwn)) << "the caret as in a block turned by the same matrix";
    }
}

// Its PostScript alike: written inside a group moved by its own matrix, the
// block's ink is that of the unmoved group shifted, Ghostscript rendering.
TEST_F(TextBlockDraw, PostScriptInAMovedGroupIsTheUnmovedInkShifted) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    const auto render = [&](bool moved) {
        OPtr<TextBlock> block = Block(u"Hello\rWorld", F(18), F(10), F(110), F(120), F(60));
        OPtr<Group> group(NewGroup());
        group->ReplaceTransform(&kIdentityMatrix);
        block->AddTo(group.get(), 0);
        if (moved) {
            TransformRecord record;
            record.options = kXformFills | kXformContents | kXformMapped | kXformInPlace;
            MtxSetTranslate(record.matrix, F(150), F(-30));
            group->Transform(record, kPartWhole, 0);
        }
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        group->CollectPSUsage(emitter.get(), nullptr, 0);
        emitter->WriteResources();
        group->WritePS(emitter.get());
        return test::RenderPostScript("%!PS\n" + emitter->GetOutput() + "showpage\n", kWidth, kHeight);
    };
    const test::GreyImage unmoved = render(false);
    const test::GreyImage moved = render(true);
    ASSERT_EQ(moved.width, kWidth);
    int ink = 0, differing = 0;
    for (int y = 30; y < kHeight; ++y)
        for (int x = 0; x + 150 < kWidth; ++x) {
            ink += unmoved.At(x, y) < 128;
            differing += (unmoved.At(x, y) < 128) != (moved.At(x + 150, y - 30) < 128);
        }
    EXPECT_GT(ink, 300);
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace iw::text_block_draw_test
