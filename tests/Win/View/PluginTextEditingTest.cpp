// What the plug-in text operations ask of the editing view, through the
// hooks the document views install: selecting a range of a text block
// starts in-place editing in the active view with that range shown
// selected, a second range moves the selection without starting again,
// scrolling needs a text being edited, and the text editor window opens on
// the block's text through the application's panels.

#include <gtest/gtest.h>

#include "Core/Db/AppShell.h"
#include "Core/Mutant/CallbackText.h"
#include "Core/Object/MList.h"
#include "Core/Db/Path.h"
#include "Win/View/PluginTextEditing.h"
#include "Win/View/TextWndw.h"
#include "support/FixedLiterals.h"
#include "support/TextColumns.h"
#include "tests/Win/View/MarksViewTest.h"

namespace iw::plugin_text_editing_test {
namespace {

using testlit::F;

// The application's text editor panel, as the shell's ShowPanel answers it.
OPtr<TextWndw>& EditorPanel() {
    static OPtr<TextWndw> panel;
    return panel;
}
VeltoPanel* ShowPanel(int32_t id, bool, bool, bool) {
    if (id != 416)
        return nullptr;
    if (!EditorPanel())
        EditorPanel() = OPtr<TextWndw>(NewTextWndw());
    return EditorPanel().get();
}

class PluginTextEditingView : public test::MarksViewTest {
protected:
    void SetUp() override {
        MarksViewTest::SetUp();
        InstallPluginTextEditing();
    }
    void TearDown() override {
        if (EditorPanel()) {
            EditorPanel()->Close(false);
            EditorPanel().reset();
        }
        SetAppObjectHooks(AppObjectHooks{});
        MarksViewTest::TearDown();
    }
    TextFormatter* Block() {
        return test::AddTextColumn(doc.get(), doc->GetDefaultLayer(), u"Selected by a plug-in", F(18),
                                   FixedRect{MidX() - F(60), MidY() - F(20), MidX() + F(60), MidY() + F(20)});
    }
    // The document's pending changes published, as its idle timer does.
    void Publish() { doc->NotifyChanges(true); }
    bool DocumentSelects(Element* e) {
        List* selection = doc->GetSelection();
        return selection && selection->Count() == 1 && selection->At(0) == e;
    }
};

TEST_F(PluginTextEditingView, SelectingARangeEditsTheBlockInTheActiveViewAndShowsTheRange) {
    const PluginTextEditing& hooks = GetPluginTextEditing();
    ASSERT_NE(hooks.select, nullptr);
    TextFormatter* block = Block();
    Path* box = nullptr;
    {
        CurrentDocContextScope scope(doc.get());
        OPtr<Path> made(NewRectPath(FixedRect{F(0), F(0), F(5), F(5)}));
        box = made.get();
        Insert(box);
    }
    PaintAll();
    const plat::Bitmap before = Screen();
    EXPECT_FALSE(hooks.scrollToSelection(doc.get())) << "nothing is edited yet";
    EXPECT_FALSE(hooks.select(doc.get(), box, 0, 1)) << "a path has no text";
    EXPECT_FALSE(hooks.select(nullptr, block, 0, 1));

    ASSERT_TRUE(hooks.select(doc.get(), block, 3, 5));
    Publish();
    OnscreenTextMgr* manager = EnsureTextManager(view.get());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetEditedText(), block->GetText());
    int32_t start = -1, length = -1;
    ASSERT_TRUE(block->GetText()->GetSelection(&start, &length, true));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(length, 5);
    EXPECT_TRUE(DocumentSelects(block));
    IdlePass();
    const plat::Bitmap ranged = Screen();
    EXPECT_GT(Differing(before, ranged), 50) << "the selected range is shown";

    // A second range while the block is edited moves the selection.
    ASSERT_TRUE(hooks.select(doc.get(), block, 0, 2));
    Publish();
    EXPECT_EQ(manager->GetEditedText(), block->GetText());
    ASSERT_TRUE(block->GetText()->GetSelection(&start, &length, true));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 2);
    IdlePass();
    EXPECT_GT(Differing(ranged, Screen()), 20) << "the range shown moved";
    EXPECT_TRUE(hooks.scrollToSelection(doc.get()));
}

TEST_F(PluginTextEditingView, TheEditorWindowOpensOnTheBlocksText) {
    const PluginTextEditing& hooks = GetPluginTextEditing();
    TextFormatter* block = Block();
    EXPECT_FALSE(hooks.openEditor(doc.get(), block)) << "no application, no panel";
    AppObjectHooks app;
    app.showPanel = ShowPanel;
    SetAppObjectHooks(app);
    EXPECT_FALSE(hooks.openEditor(doc.get(), nullptr));
    ASSERT_TRUE(hooks.openEditor(doc.get(), block));
    ASSERT_TRUE(EditorPanel());
    EXPECT_TRUE(EditorPanel()->IsOpen());
    EXPECT_EQ(doc->GetValue("ModalTextDialog"), EditorPanel().get());
    // Asked again, the open window stays as it is.
    EXPECT_TRUE(hooks.openEditor(doc.get(), block));
}

}  // namespace
}  // namespace iw::plugin_text_editing_test
