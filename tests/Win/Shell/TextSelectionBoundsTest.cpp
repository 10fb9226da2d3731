// The view's selection bounds while a text block is edited in place: with
// a range of the text selected they are the range's highlight bounds (the
// block's own highlight, taken through the block's matrix to the page),
// and Fit Selection fits that range; with only a caret, or once editing has
// ended, the selected elements' bounds as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/ViewCommands.h"
#include "fonts/KVXFont.h"
#include "support/FixedLiterals.h"
#include "tests/support/MemoryDocView.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"

namespace iw::text_selection_bounds_test {
namespace {

using testlit::F;

class TextSelectionBounds : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        PortInit();
        SetPrefByName("TextRulersVisible", "No");
        SetPrefByName("EditsChangeDefaults", "No");
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        aide = std::make_unique<MemoryViewAide>(400, 300);
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
        view->Activate();
    }
    void TearDown() override {
        view->Deactivate();
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        view.reset();
        aide.reset();
        doc.reset();
        PortShutdown();
        Runtime::Get().Reset();
    }

    TextBlock* MakeBlock(const std::u16string& chars, const FixedRect& frame) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, F(24)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(layer, text.get(), frame);
        }
        block->Recompose(-1, 0);
        doc->InsertElement(block.get(), layer, kAppendIndex);
        return ObjectCast<TextBlock>(block.get());
    }
    // The document publishes its new selection at once; a selected block
    // whose text holds a selection starts editing in the view.
    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
        doc->SetValue("CurrentSelection", list.get());
        doc->NotifyChanges(true);
    }
    OnscreenTextMgr* Editor() const { return ObjectCast<OnscreenTextMgr>(view->GetValue(MNameIntern("OSMgr"))); }
    static FixedRect ElementBounds(Element* e) {
        FixedRect r{};
        e->GetBBox(0, &r);
        return r;
    }

    std::unique_ptr<DocMan> doc;
    Element* layer = nullptr;
    std::unique_ptr<MemoryViewAide> aide;
    OPtr<GrafView> view;
};

// A word selected in a scaled and moved block: the view answers the block's
// highlight of that word, which is the unmoved block's highlight taken
// through the block's matrix, and lies inside the block.
TEST_F(TextSelectionBounds, ASelectedWordGivesItsHighlightThroughTheBlocksMatrix) {
    TextBlock* block = MakeBlock(u"The quick brown fox", FixedRect{F(0), F(0), F(300), F(60)});
    // "quick" in the block's own space, before the block is transformed.
    FixedRect local{};
    block->GetSelectionBounds(&local, 4, 5);
    ASSERT_LT(local.x0, local.x1);
    FixedMatrix m = kIdentityMatrix;
    m.a = F(2);
    m.d = F(1.5);
    m.tx = F(40);
    m.ty = F(25);
    MtxClassify(m);
    OPtr<Xform> transform(NewXform(m));
    PutTagObject(block, tag::kBlockTransform, transform.get());

    block->GetText()->SetSelection(4, 5);
    Select({block});
    ASSERT_NE(Editor(), nullptr) << "the block is edited";
    FixedRect bounds{};
    ASSERT_TRUE(view->GetSelectionBounds(&bounds));
    FixedRect highlight{};
    block->GetSelectionBounds(&highlight, 4, 5);
    EXPECT_EQ(bounds.x0, highlight.x0);
    EXPECT_EQ(bounds.y0, highlight.y0);
    EXPECT_EQ(bounds.x1, highlight.x1);
    EXPECT_EQ(bounds.y1, highlight.y1);
    // The independent mapping of the untransformed highlight.
    const double tol = 1.0 / 256;
    EXPECT_NEAR(FixedToDouble(bounds.x0), 2 * FixedToDouble(local.x0) + 40, tol);
    EXPECT_NEAR(FixedToDouble(bounds.x1), 2 * FixedToDouble(local.x1) + 40, tol);
    EXPECT_NEAR(FixedToDouble(bounds.y0), 1.5 * FixedToDouble(local.y0) + 25, tol);
    EXPECT_NEAR(FixedToDouble(bounds.y1), 1.5 * FixedToDouble(local.y1) + 25, tol);
    // The word, not the block.
    const FixedRect whole = ElementBounds(block);
    EXPECT_GT(bounds.x0, whole.x0);
    EXPECT_LT(bounds.x1, whole.x1);
    EXPECT_LT(bounds.x1 - bounds.x0, (whole.x1 - whole.x0) / 2);
}

// Only a caret, a block selected as a whole and the end of editing all give
// the selected elements' bounds.
TEST_F(TextSelectionBounds, WithoutARangeTheSelectedElementsBoundsStay) {
    TextBlock* block = MakeBlock(u"The quick brown fox", FixedRect{F(0), F(0), F(300), F(60)});
    OPtr<Path> rect(NewRectPath(FixedRect{F(350), F(0), F(400), F(50)}));
    doc->InsertElement(rect.get(), layer, kAppendIndex);
    struct Case {
        const char* name;
        int32_t start, length;  // the text's selection; -1: none
        Element* selected;
    } cases[] = {
        {"caret", 4, 0, block},
        {"block as a whole", -1, 0, block},
        {"another element", -1, 0, rect.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.start >= 0)
            block->GetText()->SetSelection(c.start, c.length);
        else
            block->GetText()->ClearSelection();
        Select({c.selected});
        EXPECT_EQ(Editor() != nullptr, c.start >= 0);
        FixedRect bounds{}, expected{};
        ASSERT_TRUE(view->GetSelectionBounds(&bounds));
        FixedRect textOnly{};
        EXPECT_FALSE(view->GetTextSelectionBounds(&textOnly));
        OPtr<List> list(NewList(classid::kElement));
        list->Append(c.selected);
        list->GetBounds(false, &expected);
        EXPECT_EQ(bounds.x0, expected.x0);
        EXPECT_EQ(bounds.x1, expected.x1);
        EXPECT_EQ(bounds.y0, expected.y0);
        EXPECT_EQ(bounds.y1, expected.y1);
    }
}

// Fit Selection while a word is selected fits the word (centred, with a
// twentieth on each side on the tighter axis); with a caret it fits the
// block.
TEST_F(TextSelectionBounds, FitSelectionFitsTheSelectedWords) {
    TextBlock* block = MakeBlock(u"The quick brown fox", FixedRect{F(0), F(0), F(300), F(60)});
    ViewCommands commands(view.get(), nullptr);
    auto visible = [&] {
        FixedRect r{};
        EXPECT_TRUE(view->GetVisibleDocRect(r));
        return r;
    };
    auto centreOf = [](const FixedRect& r) {
        return std::pair{(FixedToDouble(r.x0) + FixedToDouble(r.x1)) / 2,
                         (FixedToDouble(r.y0) + FixedToDouble(r.y1)) / 2};
    };
    struct Case {
        const char* name;
        int32_t start, length;
        bool fitsWord;
    } cases[] = {{"brown", 10, 5, true}, {"caret", 10, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        block->GetText()->SetSelection(c.start, c.length);
        Select({block});
        ASSERT_NE(Editor(), nullptr);
        FixedRect target{};
        if (c.fitsWord)
            block->GetSelectionBounds(&target, c.start, c.length);
        else
            target = ElementBounds(block);
        commands.ZoomToSelection();
        const FixedRect shown = visible();
        const auto [vx, vy] = centreOf(shown);
        const auto [tx, ty] = centreOf(target);
        EXPECT_NEAR(vx, tx, 1.0);
        EXPECT_NEAR(vy, ty, 1.0);
        const double fitX = FixedToDouble(shown.x1 - shown.x0) / (FixedToDouble(target.x1 - target.x0) * 1.1);
        const double fitY = FixedToDouble(shown.y1 - shown.y0) / (FixedToDouble(target.y1 - target.y0) * 1.1);
        EXPECT_NEAR(std::min(fitX, fitY), 1.0, 0.02);
    }
}

}  // namespace
}  // namespace iw::text_selection_bounds_test
