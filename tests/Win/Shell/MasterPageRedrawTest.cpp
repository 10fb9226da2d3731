// The master page's window in the running application on Qt's offscreen
// platform: an edit there (and its undo and redo from the main document)
// tells the main document's view the pages' damage, and the idle pass of
// the active master-page window draws that view at once, without the main
// window being scrolled or zoomed.
#include <gtest/gtest.h>

#include "Core/Command/MasterPageBuilders.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/SymbolEvents.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Win/Shell/DocFields.h"
#include "Win/View/GrafView.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/DocumentEditing.h"

namespace iw::master_page_redraw_test {
namespace {

// The master page's artwork on the main document's default layer, as the
// master page's document sees it.
Path* MasterArtwork(MasterPageDocMan* masterDoc) {
    Layer* layer = masterDoc->GetDefaultLayer();
    for (int16_t i = 0; layer && i < layer->GetCount(); ++i)
        if (layer->GetElem(i)->GetDocContext() == masterDoc)
            return ObjectCast<Path>(layer->GetElem(i));
    return nullptr;
}

class MasterPageRedraw : public apptest::AppDocumentTest {};

TEST_F(MasterPageRedraw, AnEditInTheMasterPageWindowRedrawsTheMainViewAtOnce) {
    StartWithDocument("master-page-redraw");
    GrafView* mainView = ActiveDocView();
    ASSERT_NE(mainView, nullptr);
    Object* page = doc->GetValue("CurrentPage");
    ASSERT_NE(page, nullptr);

    // A new master page opens in its own window, which becomes the active
    // one; applied to the page, a rectangle drawn on it stands on the page.
    MasterPageSymbolClass* master = NewMasterPageFromCurrentPage(doc, nullptr);
    ASSERT_NE(master, nullptr);
    MasterPageDocMan* masterDoc = master->GetDocMan();
    ASSERT_NE(masterDoc, nullptr);
    ASSERT_NE(masterDoc->GetEditWindow(), nullptr);
    GrafView* masterView = ActiveDocView();
    ASSERT_NE(masterView, nullptr);
    ASSERT_EQ(masterView->GetDocMan(), masterDoc);
    ASSERT_TRUE(ApplyMasterPageToPage(doc, page, master));
    apptest::AddRectPath(masterDoc, 20, 20, 100, 50);
    masterDoc->UpdateAll();
    Path* art = MasterArtwork(masterDoc);
    ASSERT_NE(art, nullptr);
    ASSERT_NE(master->FindInstanceForPage(page), nullptr);

    // Both views drawn: nothing is pending.
    masterView->PrepareOffscreen();
    mainView->PrepareOffscreen();
    ASSERT_FALSE(doc->ViewNeedsRedraw(mainView));

    // The rectangle moved in the master page's window; then the move undone
    // and redone from the main document. Each time the main view is told
    // the damage, and one idle pass of the active window draws it.
    struct Step {
        const char* label;
        void (*run)(DocMan* main, MasterPageDocMan* masterDoc, Path* art);
    };
    const Step steps[] = {
        {"the move in the master page's window",
         [](DocMan*, MasterPageDocMan* m, Path* a) {
             apptest::SelectAndPublish(m, {a});
             NudgeSelection(CommandName(1), m, 30 * kFixedOne, 10 * kFixedOne);
         }},
        {"undone from the main document", [](DocMan* main, MasterPageDocMan*, Path*) { main->UndoCommand(); }},
        {"redone from the main document", [](DocMan* main, MasterPageDocMan*, Path*) { main->RedoCommand(); }},
    };
    // The master page's listeners (the Library panel's tree and preview,
    // through the library) hear of each change of its artwork.
    struct Heard : ISymbolNotify {
        int changed = 0;
        void SymbolChanged(Object*) override { ++changed; }
    } heard;
    master->AddListener(&heard);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        heard.changed = 0;
        step.run(doc, masterDoc, art);
        EXPECT_GE(heard.changed, 1) << "the master page's listeners are told";
        EXPECT_TRUE(doc->ViewNeedsRedraw(mainView)) << "the main view is told the damage";
        const int32_t passes = GrafView::DrawingPassCount();
        masterView->PrepareOffscreen();
        EXPECT_FALSE(doc->ViewNeedsRedraw(mainView)) << "drawn by the active window's idle pass";
        EXPECT_GE(GrafView::DrawingPassCount() - passes, 1);
    }
    master->RemoveListener(&heard);
}

}  // namespace
}  // namespace iw::master_page_redraw_test
