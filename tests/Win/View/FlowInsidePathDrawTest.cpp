// Text flowed inside a closed polygon through the Flow Inside Path menu
// command, with and without a text block, then drawn into a bitmap the way
// the view draws the document: the words show inside the polygon.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/VDict.h"
#include "Win/View/GrafView.h"
#include "Win/View/ViewCommands.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"
#include "tests/tools/ToolTestSupport.h"

namespace iw::tooltest {
namespace flow_inside_path_draw_test {

constexpr Fixed Pt(double v) { return static_cast<Fixed>(v * 65536); }

class FlowInsidePathDraw : public FilledShapesTest {
protected:
    FlowInsidePathDraw() : FilledShapesTest(0, 0, 0, 65535) {}
    // A hexagon about (200, 200) of radius 120, unfilled.
    Path* Hexagon() {
        OPtr<Path> path(NewPath());
        const double xs[] = {320, 260, 140, 80, 140, 260};
        const double ys[] = {200, 96, 96, 200, 304, 304};
        for (int i = 0; i < 6; ++i)
            path->AppendPoint(MakeCornerPoint(Pt(xs[i]), Pt(ys[i])));
        path->SetClosed(true, true);
        return static_cast<Path*>(Add(path.get()));
    }
    TextFormatter* Block(const std::u16string& chars) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(), FixedRect{F(0), F(400), F(200), F(500)});
        }
        return static_cast<TextFormatter*>(Add(block.get()));
    }
    bool Obey(int32_t id) {
        ViewCommands commands(view.get(), nullptr);
        return commands.ObeyCommand(id, nullptr, false, 0);
    }
    // Dark pixels of the element drawn at one pixel a point over the page
    // square (0, 0)-(400, 400), inside and outside the hexagon's box.
    std::pair<int, int> Ink(Element* e) {
        const FixedRect box{0, 0, F(400), F(400)};
        const plat::Bitmap bm = DrawElementsToBitmap(e, box, kFixedOne, 400, 400);
        int inside = 0, outside = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                if ((bm.pixelValue(x, y) & 0xFF) < 128)
                    ++((x > 82 && x < 318 && y > 98 && y < 302) ? inside : outside);
        return {inside, outside};
    }
};

// The hexagon's inside by the even-odd crossing rule, in page points.
bool InHexagon(double x, double y) {
    const double xs[] = {320, 260, 140, 80, 140, 260};
    const double ys[] = {200, 96, 96, 200, 304, 304};
    bool in = false;
    for (int i = 0, j = 5; i < 6; j = i++)
        if ((ys[i] > y) != (ys[j] > y) && x < (xs[j] - xs[i]) * (y - ys[i]) / (ys[j] - ys[i]) + xs[i])
            in = !in;
    return in;
}

TEST_F(FlowInsidePathDraw, WordsShowInsideThePolygonWithAndWithoutABlock) {
    // Without a block the command makes an empty text, which the user then
    // types into; with one the block's text moves in. Both are drawn.
    const std::u16string words = u"typed words after the flow fill the shape with lines";
    for (const bool withBlock : {false, true}) {
        SCOPED_TRACE(withBlock ? "path and block" : "path alone");
        Path* hex = Hexagon();
        if (withBlock)
            Select({hex, Block(words)});
        else
            Select({hex});
        ASSERT_TRUE(Obey(286));
        ASSERT_EQ(Selected().size(), 1u);
        auto* made = ObjectCast<TextInPath>(Selected()[0]);
        ASSERT_NE(made, nullptr);
        TString* text = made->GetText();
        ASSERT_NE(text, nullptr);
        if (!withBlock) {
            // Typing takes the empty paragraph's own format.
            ASSERT_NE(GetTagObject(text->CharTagsAt(0), tag::kFont), nullptr) << "the empty text has a font";
            OPtr<TString> typed(NewTStringFromWide(text->CharTagsAt(0), words.data(),
                                                   static_cast<int32_t>(words.size())));
            text->Replace(0, 0, typed.get());
            PutTagBool(made, tag::kRecompose, true);
        }
        made->Recompose(-1, 0);
        auto* lines = ObjectCast<LineTable>(GetTagObject(made, tag::kLineTable));
        ASSERT_NE(lines, nullptr);
        EXPECT_GE(lines->GetCount(), 2);
        EXPECT_EQ(GetTagInt(made, tag::kEndChar), text->PositionCount()) << "all of it fits";
        // Drawn as the view draws it, text not being edited.
        text->ClearSelection();
        const plat::Bitmap bm = DrawElementsToBitmap(made, FixedRect{0, 0, F(400), F(400)}, kFixedOne, 400, 400);
        int inside = 0, outside = 0;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                if ((bm.pixelValue(x, y) & 0xFF) < 128) {
                    // The bitmap's rows run down from the box's top.
                    const double px = x + 0.5, py = 400 - (y + 0.5);
                    // The outline (drawn with DisplayBorder) is not ink of
                    // the text: a band of two points about it is left out.
                    bool nearEdge = false;
                    for (double dx : {-2.0, 2.0})
                        for (double dy : {-2.0, 2.0})
                            nearEdge = nearEdge || InHexagon(px + dx, py + dy) != InHexagon(px, py);
                    if (nearEdge)
                        continue;
                    ++(InHexagon(px, py) ? inside : outside);
                }
        EXPECT_GT(inside, 300) << "the words are drawn";
        EXPECT_EQ(outside, 0) << "and only inside the polygon";
        doc->UndoCommand();
    }
}

}  // namespace flow_inside_path_draw_test
}  // namespace iw::tooltest
