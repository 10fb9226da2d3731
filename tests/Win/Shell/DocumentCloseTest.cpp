// Closing a document in the whole application lets go of everything the
// document held: an in-place text editor left on its board (which holds the
// document in turn) dies with it, so that nothing of the document outlives
// its windows.

#include <gtest/gtest.h>

#include <filesystem>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MName.h"
#include "Core/Object/Object.h"
#include "Win/Shell/DocFields.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"

namespace iw {
namespace document_close_test {

class DocumentClose : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        dir = apptest::MakeScratchSettings("iw-document-close");
        started = apptest::StartFreshApplication();
        plat::show(started.frame, plat::SW_SHOW);
        started.aide->ShowDeferredFrame();
    }
    void TearDown() override {
        apptest::CloseApplication(started);
        apptest::RemoveScratchSettings(dir);
    }

    std::filesystem::path dir;
    apptest::StartedApp started;
};

TEST_F(DocumentClose, AnEditorLeftOnTheBoardDiesWithTheDocument) {
    // Twice: the second document must not find anything of the first.
    for (int round = 0; round < 2; ++round) {
        started.aide->NewDocument();
        DocMan* doc = GetCurrentDocMan();
        ASSERT_NE(doc, nullptr);
        GrafView* view = ActiveDocView();
        ASSERT_NE(view, nullptr);
        OnscreenTextMgr* editor = EnsureTextManager(view);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(doc->GetValue("OSMgr"), editor) << "the view's editor is kept on the document's board";
        // Deactivated (as a window losing the focus does), the editor stays
        // on the board for the next activation.
        view->Deactivate();
        ASSERT_EQ(doc->GetValue("OSMgr"), editor);
        apptest::CloseAllDocuments(started.app);
        EXPECT_FALSE(IsValidObject(editor)) << "round " << round << ": the editor outlived its document";
        EXPECT_FALSE(IsValidObject(doc)) << "round " << round << ": the document outlived its windows";
    }
}

}  // namespace document_close_test
}  // namespace iw
