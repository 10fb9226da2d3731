// A master page's window in the running application on Qt's offscreen
// platform: showing it leaves the document unchanged, and a window closed
// and shown again closes with the application.
#include <gtest/gtest.h>

#include "Core/Command/MasterPageBuilders.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Object/MList.h"
#include "Win/Framework/IWMenu.h"
#include "tests/support/AppDocumentTest.h"

namespace iw::master_page_edit_window_test {
namespace {

class MasterPageEditWindow : public apptest::AppDocumentTest {};

TEST_F(MasterPageEditWindow, ShowingTheWindowLeavesTheDocumentUnchanged) {
    StartWithDocument("master-page-window");
    MasterPageSymbolClass* master = NewMasterPageFromCurrentPage(doc, nullptr);
    ASSERT_NE(master, nullptr);
    MasterPageDocMan* masterDoc = master->GetDocMan();
    ASSERT_NE(masterDoc, nullptr);
    masterDoc->CloseEditWindow();
    ASSERT_EQ(masterDoc->GetEditWindow(), nullptr);
    // Made and saved: the document holds nothing to save.
    doc->SetModified(false);
    masterDoc->ShowEditWindow();
    ASSERT_NE(masterDoc->GetEditWindow(), nullptr);
    EXPECT_FALSE(doc->IsModified());
    masterDoc->CloseEditWindow();
    EXPECT_FALSE(doc->IsModified());
}

// Closed and shown again, several times: the application's teardown (the
// fixture's) closes every window and ends.
TEST_F(MasterPageEditWindow, AWindowClosedAndShownAgainClosesWithTheApplication) {
    StartWithDocument("master-page-window-again");
    MasterPageSymbolClass* master = NewMasterPageFromCurrentPage(doc, nullptr);
    ASSERT_NE(master, nullptr);
    MasterPageDocMan* masterDoc = master->GetDocMan();
    ASSERT_NE(masterDoc, nullptr);
    auto undoEnabled = [] {
        IWMenu* bar = GetCurrentMenuBar();
        return bar && bar->IsItemEnabled(MenuItemPath(342), 342);
    };
    // The master page's creation is on the main document's stack, which the
    // master page's window undoes too.
    ASSERT_TRUE(undoEnabled());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        masterDoc->CloseEditWindow();
        ASSERT_EQ(masterDoc->GetEditWindow(), nullptr);
        masterDoc->ShowEditWindow();
        ASSERT_NE(masterDoc->GetEditWindow(), nullptr);
        // Shown again, its window offers the stack's Undo and Redo at once.
        EXPECT_NE(masterDoc->GetValue("UndoneCmd"), nullptr);
        EXPECT_TRUE(undoEnabled());
    }
    // Shown again, the master page's document is open again and closes
    // with its main document.
    EXPECT_FALSE(masterDoc->IsClosed());
}

}  // namespace
}  // namespace iw::master_page_edit_window_test
