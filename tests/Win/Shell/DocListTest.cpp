// The application's list of open documents ("DocList", their boards) and
// its current document ("CurrentDocMan"), kept by the documents as they
// open, activate and close.
#include <gtest/gtest.h>

#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Shell/IwApp.h"

namespace iw {
namespace {

// Each test starts from a reset runtime, so the list holds just the documents it creates.
class AppDocumentList : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    // The application goes first, while the runtime its objects belong to still stands.
    void TearDown() override {
        ReleaseIwApp();
        Runtime::Get().Reset();
    }
};

TEST_F(AppDocumentList, DocumentsEnterAndLeaveTheListAndTheCurrentPlace) {
    IwApp* app = GetIwApp();
    auto* list = ObjectCast<MList>(app->GetValue(AppKey("DocList")));
    ASSERT_NE(list, nullptr);
    OPtr<DocMan> a(DocMan::Create());
    OPtr<DocMan> b(DocMan::Create());
    // Creating a document lists it; neither has been activated yet.
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->At(0), a->GetBoard());
    // The document board hangs under the application board.
    EXPECT_EQ(a->GetBoard()->GetParent(), app->GetBoard());
    b->Activate();
    EXPECT_EQ(app->GetValue(AppKey("CurrentDocMan")), b.get());
    EXPECT_EQ(GetCurrentDocMan(), b.get());
    EXPECT_EQ(b->GetValue("DocActive"), SharedYes());
    EXPECT_EQ(app->GetValue(AppKey("CurrentDocBB")), b->GetBoard());
    // The new document is activated before the old one is deactivated, so b's leaving must not
    // clear a place that is already a's.
    a->Activate();
    b->Deactivate();
    EXPECT_EQ(GetCurrentDocMan(), a.get());
    a->Close();
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->At(0), b->GetBoard());
    // Closing the current document empties its place, while the board key falls back to the
    // default board.
    EXPECT_EQ(app->GetValue(AppKey("CurrentDocMan")), nullptr);
    EXPECT_EQ(app->GetValue(AppKey("CurrentDocBB")), app->GetValue(AppKey("DefaultDocBB")));
    b->Close();
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(AppDocumentList, TheIdlePassPublishesQueuedDocuments) {
    IwApp* app = GetIwApp();
    OPtr<DocMan> doc(DocMan::Create());
    doc->SetModified(true);
    // This just queues the document: the status stays No until the idle pass publishes it and
    // empties the queue.
    doc->NotifyChanges(false);
    EXPECT_EQ(doc->GetValue("DocAlterStatus"), SharedNo());
    app->Idle();
    EXPECT_EQ(PendingDocChangeCount(), 0);
    EXPECT_EQ(doc->GetValue("DocAlterStatus"), SharedYes());
    doc->Close();
}

}  // namespace
}  // namespace iw
