// Typing into a composed block repaints only the lines the edit touched,
// through the paragraph's edit-time repaint, over the real port on a
// bitmap (DejaVu Sans, page points one to one onto pixels, y up): the rest
// of the view keeps its pixels, the repainted line has the pixels of a full
// drawing, and a line emptied by deleting its last character is cleared to
// white out to the measure (unless erasing is off).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "support/TextCanvasTest.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineRender.h"

namespace iw::line_typing_redraw_test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

Fixed F(double v) { return DoubleToFixed(v); }

// Keeps every chunk handed to the glyph output.
class Recorder final : public GlyphOutput {
public:
    void Paint(const GlyphChunk& chunk) override { chunks.push_back(chunk); }
    std::vector<GlyphChunk> chunks;
};

class LineTypingRedraw : public test::TextCanvasTest {
protected:
    LineTypingRedraw() : TextCanvasTest(kWidth, kHeight) {}
    // Three paragraphs 24 pt on 60 pt leading, so that no line's box
    // reaches another's: the frame's top left at (10, 190), 300 wide.
    OPtr<TextBlock> Block(const std::u16string& chars) {
        tags = DejaVuTags(F(24));
        PutTagInt(tags.get(), tag::kLeadingMode, 1);
        PutTagFixed(tags.get(), tag::kLeading, F(60));
        text = OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> f(NewTextColumn(nullptr, text.get(), FixedRect{F(10), F(10), F(310), F(190)}));
        OPtr<TextBlock> block(AsTextBlock(f.get()));
        block->Recompose(-1, 0);
        return block;
    }
    std::vector<uint32_t> FullDrawing(TextBlock* block) {
        PortPopAll();
        Canvas();
        DrawInfo info;
        block->DrawText(0, 10000000, 0, -1, nullptr, info, false, nullptr);
        PortFocus(true);
        return Pixels();
    }
    // Bitmap rows of a line's box (page y up, rows down), clamped.
    static void Rows(const LineDesc& d, int* top, int* bottom) {
        *top = std::max(0, kHeight - FixedToInt(d.boxTop) - 1);
        *bottom = std::min(kHeight - 1, kHeight - FixedToInt(d.boxBottom) + 1);
    }

    OPtr<VDict> tags;
    OPtr<TString> text;
};

TEST_F(LineTypingRedraw, OnlyTheTypedLineRepaints) {
    OPtr<TextBlock> block = Block(u"alpha\rbeta\rgamma");
    ASSERT_EQ(block->Lines()->CountLines(), 3);
    LineDesc lines[3];
    for (int i = 0; i < 3; ++i)
        block->Lines()->GetLine(i, &lines[i]);
    ASSERT_LT(lines[1].boxTop, lines[0].boxBottom) << "the boxes must not meet for this case";
    const std::vector<uint32_t> before = FullDrawing(block.get());

    // "beta" becomes "betas": the repaint paints the second line alone,
    // every chunk through the edit-time output.
    OPtr<TString> typed(NewTStringFromWide(tags.get(), u"s", 1));
    text->Replace(10, 0, typed.get(), false);
    FixedRect damage{};
    ASSERT_GT(block->TextChanged(10, 0, 1, &damage, false), 0);
    Recorder recorder;
    GlyphOutput* previous = SetGlyphOutput(&recorder);
    DrawInfo info;
    block->RenderLines(10, 1, info, nullptr, 1, nullptr);
    SetGlyphOutput(previous);
    ASSERT_FALSE(recorder.chunks.empty());
    LineDesc typedLine;
    block->Lines()->GetLine(1, &typedLine);
    std::string painted;
    for (const GlyphChunk& c : recorder.chunks) {
        EXPECT_EQ(c.paint, GlyphPaint::kDevice);
        EXPECT_EQ(c.penLine.y, typedLine.y);
        painted += c.bytes;
    }
    EXPECT_EQ(painted, "betas");

    // The same on pixels: outside the second line's rows nothing changed,
    // and the view is what a full drawing of the edited block gives.
    block->RenderLines(10, 1, info, nullptr, 1, nullptr);
    PortFocus(true);
    const std::vector<uint32_t> after = Pixels();
    EXPECT_NE(after, before);
    int top = 0, bottom = 0;
    Rows(typedLine, &top, &bottom);
    for (int y = 0; y < kHeight; ++y) {
        if (y >= top && y <= bottom)
            continue;
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(after[size_t(y * kWidth + x)], before[size_t(y * kWidth + x)]) << x << "," << y;
    }
    EXPECT_EQ(FullDrawing(block.get()), after);
    PortPopAll();
}

// A grey band over the last line's box out to past the measure; deleting
// the line's only character leaves an empty line. Erasing clears the box
// out to the measure; with erasing off (mode bit 4) nothing is cleared.
TEST_F(LineTypingRedraw, AnEmptiedLineIsClearedToTheMeasure) {
    struct Case {
        int32_t mode;
        bool cleared;
    };
    for (const Case& c : {Case{1, true}, Case{4, false}}) {
        SCOPED_TRACE(c.mode);
        OPtr<TextBlock> block = Block(u"ab\rcd\rx");
        ASSERT_EQ(block->Lines()->CountLines(), 3);
        LineDesc last;
        block->Lines()->GetLine(2, &last);
        FullDrawing(block.get());
        // The band: the line's rows from the frame's left to its right edge
        // (the measure), painted grey as stale screen content.
        int top = 0, bottom = 0;
        Rows(last, &top, &bottom);
        const int left = FixedToInt(last.x) + 1;
        const int measure = FixedToInt(last.x + last.width) - 1;
        ASSERT_GT(measure - left, 200);
        dc->fillRect(plat::Rect{left, top + 2, measure, bottom - 2}, plat::Brush::solid(plat::rgb(128, 128, 128)));

        text->Replace(6, 1, nullptr);
        FixedRect damage{};
        ASSERT_GT(block->TextChanged(6, 1, 0, &damage, false), 0);
        LineDesc emptied;
        block->Lines()->GetLine(2, &emptied);
        EXPECT_LE(emptied.count, 1) << "nothing but the paragraph end is left";
        DrawInfo info;
        block->RenderLines(6, 1, info, nullptr, c.mode, nullptr);
        PortFocus(true);
        int grey = 0, white = 0;
        for (int y = top + 2; y < bottom - 2; ++y)
            for (int x = left; x < measure; ++x) {
                const uint32_t px = bitmap.pixel(x, y) & 0xFFFFFF;
                grey += px == plat::rgb(128, 128, 128);
                white += px == plat::rgb(255, 255, 255);
            }
        const int area = (bottom - 4 - top) * (measure - left);
        if (c.cleared) {
            EXPECT_EQ(white, area);
        } else {
            EXPECT_EQ(grey, area);
        }
        PortPopAll();
    }
}

}  // namespace
}  // namespace iw::line_typing_redraw_test
