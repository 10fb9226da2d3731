// A block whose frame follows its text, typed into on a view that inverts
// its selection marks: while the text grows the frame and its handles
// follow it and nothing stale stays on the screen; one Undo of the typing
// gives the block back as it was, frame included.

#include <gtest/gtest.h>

#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "support/FixedLiterals.h"
#include "tests/Win/View/MarksViewTest.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::typed_text_frame_test {
namespace {

using testlit::F;

class TypedTextFrame : public test::MarksViewTest {
protected:
    // An empty block as a click of the text tool makes it: its width and
    // height follow the text.
    TextFormatter* MakeGrowingBlock(FixedPoint topLeft) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), nullptr, 0));
        text->SetSelection(0, 0);
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(),
                                  FixedRect{topLeft.x, topLeft.y - F(14), topLeft.x + 65, topLeft.y});
        }
        PutTagInt(block.get(), tag::kAutoExpand, 3);
        block->Recompose(-1, 0);
        Insert(block.get());
        return block.get();
    }
};

TEST_F(TypedTextFrame, TheFrameFollowsTheTypedTextAndUndoGivesTheBlockBack) {
    TextFormatter* block = MakeGrowingBlock(FixedPoint{MidX() - F(80), MidY() + F(20)});
    Select({block});
    OnscreenTextMgr* editor = EnsureTextManager(view.get());
    ASSERT_NE(editor, nullptr);
    {
        OPtr<MList> editing(NewMList(classid::kElement));
        editing->Append(block);
        editor->SelectionChanged(editing.get());
    }
    ASSERT_EQ(editor->GetEditedText(), block->GetText());
    PaintAll();
    const Fixed widthBefore = GetTagFixed(block, tag::kRowWidth);
    const Fixed heightBefore = GetTagFixed(block, tag::kColumnHeight);
    const std::u16string typed = u"Hello Inkwright, typed at length";
    for (size_t i = 0; i < typed.size(); ++i) {
        editor->TextCommand(typed[i]);
        IdlePass();
    }
    FixedRect grown{};
    block->GetBBox(1, &grown);
    EXPECT_GT(grown.x1 - grown.x0, F(120)) << "the frame is as wide as the text";
    // The handles stand at the grown frame's corners: none where the frame
    // ended before the last characters.
    const plat::Bitmap shown = Screen();
    EXPECT_TRUE(MarkedNear(shown, FixedPoint{grown.x1, grown.y1})) << "the top right handle";
    EXPECT_TRUE(MarkedNear(shown, FixedPoint{grown.x0, grown.y1})) << "the top left handle";
    EXPECT_TRUE(MarkedNear(shown, FixedPoint{(grown.x0 + grown.x1) / 2, grown.y1})) << "the top middle handle";
    doc->UndoCommand();
    EXPECT_EQ(block->GetText()->Characters(), std::u16string(u"\r"));
    EXPECT_EQ(GetTagFixed(block, tag::kRowWidth), widthBefore);
    EXPECT_EQ(GetTagFixed(block, tag::kColumnHeight), heightBefore);
    ExpectScreenIsFullRedraw("after the undo");
    ReleaseOnscreenMgr(view.get());
}

}  // namespace
}  // namespace iw::typed_text_frame_test
