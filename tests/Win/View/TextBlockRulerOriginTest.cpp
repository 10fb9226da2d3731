// The text ruler of a block is measured from the block's own ruler origin:
// the left of the column holding the selection start, the block's frame
// top, carried to the page by the block transform. The ruler follows a
// moved, a turned and a multi-column block, and a selection that moves into
// another column moves it too.

#include <gtest/gtest.h>

#include <string>

#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Win/View/RulerPresenter.h"
#include "fonts/KVXFont.h"
#include "platform/qt/testing.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"

namespace iw::text_block_ruler_origin_test {
namespace {

using testlit::F;

class TextBlockRulerOrigin : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::useFontConfig("");
        RegisterPrefs();
        SetPrefByName("TextRulersVisible", "Yes");
        SetPrefByName("FloatTextRulers", "No");
    }
    void TearDown() override {
        block.reset();
        text.reset();
        Runtime::Get().Reset();
    }
    // Two columns 100 points wide with a gutter of 20 from x = 0, the frame
    // top at y = 100, one 24-point line to a column: "jumps" stands in the
    // second column.
    void MakeTwoColumns() {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(24)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        const std::u16string chars = u"The quick\rjumps";
        text = OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> f(NewTextColumn(nullptr, text.get(), FixedRect{F(0), F(70), F(220), F(100)}));
        block = OPtr<TextBlock>(AsTextBlock(f.get()));
        PutTagInt(block.get(), tag::kColumns, 2);
        PutTagFixed(block.get(), tag::kColumnGutter, F(20));
        PutTagFixed(block.get(), tag::kRowWidth, F(100));
        block->Recompose(-1, 0);
    }

    OPtr<TString> text;
    OPtr<TextBlock> block;
};

TEST_F(TextBlockRulerOrigin, TheRulerStandsAtTheSelectedColumnOfAMovedOrTurnedBlock) {
    MakeTwoColumns();
    const LineTable* lines = block->Lines();
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->CountLines(), 2);
    LineDesc second;
    lines->GetLine(1, &second);
    ASSERT_GE(second.x, F(120)) << "the second line stands in the second column";

    FixedMatrix none = kIdentityMatrix;
    FixedMatrix moved;
    MtxSetTranslate(moved, F(30), F(-40));
    FixedMatrix turned;
    MtxSetRotate(turned, F(90));
    struct Case {
        const char* name;
        const FixedMatrix* transform;
        int32_t selection;
        Fixed columnLeft;  // known from the column layout
    };
    const Case cases[] = {
        {"first column", &none, 2, F(0)},
        {"second column", &none, second.first + 1, F(120)},
        {"moved, second column", &moved, second.first, F(120)},
        {"turned, first column", &turned, 0, F(0)},
        {"turned, second column", &turned, second.first + 2, F(120)},
    };
    OPtr<RulerPresenter> ruler(NewRulerPresenter(nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPtr<Xform> transform(NewXform(*c.transform));
        PutTagObject(block.get(), tag::kBlockTransform, transform.get());
        text->SetSelection(c.selection, 0);
        ruler->SetTextElement(block.get());
        ASSERT_TRUE(ruler->IsShown());
        ruler->PlaceRuler(kFixedOne, nullptr);
        // The ruler's top-left corner: 44 pixels above the frame top at the
        // column's left, taken to the page by the block transform; its
        // length runs along the block's x axis.
        const FixedPoint expected = MtxTransformPoint(*c.transform, c.columnLeft, F(100 + 44));
        const FixedPoint at = MtxTransformPoint(ruler->GetRulerMatrix(), 0, 0);
        EXPECT_NEAR(at.x, expected.x, kFixedOne / 100);
        EXPECT_NEAR(at.y, expected.y, kFixedOne / 100);
        const FixedPoint along = MtxTransformDelta(ruler->GetRulerMatrix(), F(10), 0);
        const FixedPoint axis = MtxTransformDelta(*c.transform, F(10), 0);
        EXPECT_NEAR(along.x, axis.x, 4);
        EXPECT_NEAR(along.y, axis.y, 4);
    }
}

// A block waiting to be composed is measured on a composed view: placing
// the ruler answers the column and leaves the block's own state alone.
TEST_F(TextBlockRulerOrigin, AnUncomposedBlockIsMeasuredWithoutBeingChanged) {
    MakeTwoColumns();
    LineDesc second;
    block->Lines()->GetLine(1, &second);
    PutTagBool(block.get(), tag::kRecompose, true);
    text->SetSelection(second.first, 0);
    OPtr<RulerPresenter> ruler(NewRulerPresenter(nullptr));
    ruler->SetTextElement(block.get());
    ruler->PlaceRuler(kFixedOne, nullptr);
    EXPECT_NEAR(MtxTransformPoint(ruler->GetRulerMatrix(), 0, 0).x, F(120), kFixedOne / 100);
    EXPECT_TRUE(GetTagBool(block.get(), tag::kRecompose));
}

}  // namespace
}  // namespace iw::text_block_ruler_origin_test
