// The text ruler leaves the screen with the edit: once in-place editing
// ends, the view's next idle pass draws the ruler's area afresh, so that the
// view shows what a full redraw shows, with no piece of the ruler left.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/View/DocView.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/RulerPresenter.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextColumn.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace iw::text_ruler_redraw_test {
namespace {

using testlit::F;

class TextRulerRedraw : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        RegisterPrefs();
        PortInit();
        SetPrefByName("TextRulersVisible", "Yes");
        SetPrefByName("FloatTextRulers", "No");
        NewDocument();
    }
    void TearDown() override {
        DropDocument();
        PortShutdown();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }
    void NewDocument() {
        doc = std::make_unique<DocMan>();
        aide = std::make_unique<MemoryViewAide>(200, 150);
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
    }
    void DropDocument() {
        if (!view)
            return;
        ReleaseOnscreenMgr(view.get());
        view->SetAideLink(nullptr);
        view.reset();
        aide.reset();
        doc->SetSelection(nullptr, false);
        doc.reset();
    }

    // A block in the lower middle of the view, room for its ruler above it.
    TextFormatter* MakeBlock(const std::u16string& chars = u"Ruler", bool autoSize = false) {
        FixedRect visible{};
        EXPECT_TRUE(aide->GetVisibleRect(visible));
        const Fixed midX = (visible.x0 + visible.x1) / 2;
        const Fixed midY = (visible.y0 + visible.y1) / 2;
        const FixedRect frame{midX - F(70), midY - F(20), midX + F(70), midY + F(20)};
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(), frame);
        }
        if (autoSize) {
            // A block made by a click: as wide and as tall as its text.
            PutTagInt(block.get(), tag::kAutoExpand, kExpandWidth | kExpandHeight);
            block->Recompose(-1, 0);
        }
        doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
        return block.get();
    }

    // The view's idle pass, as the program runs it.
    void IdlePass() { view->PrepareOffscreen(); }
    // Everything drawn again from white: what the next full redraw shows.
    plat::Bitmap FullRedraw() {
        aide->Clear();
        view->InvalidateDocRects(nullptr, 0, false);
        view->PrepareOffscreen();
        return aide->GetBitmap().clone();
    }
    int32_t DifferingPixels(const plat::Bitmap& a, const plat::Bitmap& b) {
        int32_t n = 0;
        for (int32_t y = 0; y < a.height(); ++y)
            for (int32_t x = 0; x < a.width(); ++x)
                n += a.pixelValue(x, y) != b.pixelValue(x, y);
        return n;
    }

    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> aide;
    OPtr<GrafView> view;
};

TEST_F(TextRulerRedraw, EndingTheEditDrawsTheRulersAreaAtTheNextIdlePass) {
    // The two ways editing ends: the manager let go (another tool takes
    // over the view), and the selection moving to an element that is not
    // text (the edit ends from the selection).
    // A wide block, and a narrow block as wide as its text, whose ruler
    // keeps its least length past the block's right edge.
    for (const bool narrow : {false, true})
    for (const bool byRelease : {true, false}) {
        SCOPED_TRACE(std::string(narrow ? "narrow auto-width block, " : "wide block, ") +
                     (byRelease ? "manager let go" : "selection moved"));
        DropDocument();
        NewDocument();
        TextFormatter* block = narrow ? MakeBlock(u"Hello world", true) : MakeBlock();
        if (narrow) {
            ASSERT_LT(GetTagFixed(block, tag::kRowWidth), RulerPresenter::kMinLength);
        }
        block->GetText()->SetSelection(2, 0);
        OPtr<List> selection(NewList(classid::kElement));
        selection->Append(block);
        doc->SetSelection(selection.get(), false);
        OnscreenTextMgr* mgr = StartTextEditingFor(view.get(), selection.get());
        ASSERT_NE(mgr, nullptr);
        ASSERT_TRUE(mgr->GetRuler()->IsShown());
        const plat::Bitmap editing = FullRedraw();

        if (byRelease) {
            ReleaseOnscreenMgr(view.get());
        } else {
            OPtr<List> none(NewList(classid::kElement));
            mgr->SelectionChanged(none.get());
        }
        EXPECT_EQ(view->GetValue(MNameIntern("OSMgr")), nullptr);
        IdlePass();
        const plat::Bitmap afterIdle = aide->GetBitmap().clone();
        const plat::Bitmap full = FullRedraw();
        // The ruler was there: the edit's screen differs from the plain one
        // by the ruler's outline, ticks and tab well at least.
        EXPECT_GT(DifferingPixels(editing, full), 200);
        EXPECT_EQ(DifferingPixels(afterIdle, full), 0) << "a piece of the ruler stayed on screen";
    }
}

}  // namespace
}  // namespace iw::text_ruler_redraw_test
