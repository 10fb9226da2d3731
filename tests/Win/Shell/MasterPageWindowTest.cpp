// A document with a master page, closed the way the user closes it: its
// last window closes the document (and the master page's own edit window,
// when it is open), and everything the master page brought (its editing
// document, layer symbol, instances and the commands that hold them) goes
// when the document is let go.
#include "tests/support/FrameworkSupport.h"

#include <initializer_list>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/CommandStack.h"
#include "Core/Command/PageCmd.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Object/IWFile.h"
#include "Win/View/IWWindow.h"
#include "symbols/SymbolEditDocs.h"
#include "support/FixedLiterals.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace fwtest {
namespace masterpagewindowtest {

using iw::OPtr;
using iw::testlit::F;
using plat::Ev;

class MasterPageWindow : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        appBoard = iw::NewBlackBoard();
        appBoard->Declare(iw::MNameIntern("ActiveView"), nullptr);
        iw::SetAppBoard(appBoard.get());
        iw::DocWindowHooks hooks;
        hooks.newDocumentView = [](iw::BlackBoard* board) -> iw::VeltoManager* {
            return iw::NewObjectInitWith<iw::VeltoManager>(
                [board](iw::VeltoManager& m) { m.InitWithBoard(iw::classid::kVeltoManager, board); });
        };
        iw::SetDocWindowHooks(hooks);
        // Sub-documents open their edit windows as the program's start-up has them do.
        iw::InstallDocumentWindows();
        // The modified document closes without saving.
        iw::SetSaveChangesQuestion([](iw::DocMan*, iw::Object*, bool) { return int32_t{2}; });
    }
    void TearDown() override {
        iw::SetDocWindowHooks({});
        iw::SetSaveChangesQuestion(nullptr);
        appBoard->Set(iw::MNameIntern("ActiveView"), nullptr);
        FrameworkTest::TearDown();
        iw::SetAppBoard(nullptr);
        appBoard = nullptr;
    }

    // A document with two pages, a master page with artwork on the default
    // layer applied to both, a page move done, undone and redone; shown in a
    // document window (and the master page in its edit window with
    // editWindow). The window then closes; watched gets the objects that
    // must go with the document.
    void OpenAndClose(bool editWindow, std::vector<const iw::Object*>* watched) {
        OPtr<iw::DocMan> doc(new iw::DocMan());
        OPtr<iw::IWDoc> document(iw::IWDoc::Create(nullptr, nullptr));
        OPtr<iw::IWFile> file = iw::NewIWFile("Plan.iwd", nullptr);
        document->SetFile(file.get());
        doc->SetValue("Document", document.get());
        iw::Layer* layer = doc->GetDefaultLayer();
        OPtr<iw::Layer> pagesLayer(iw::NewLayer(iw::kLayerVisible | iw::kLayerPages, nullptr));
        doc->InsertElement(pagesLayer.get(), nullptr, 0);
        // The header's own first page makes way for the two below; taken out
        // by hand, it lets go of its guide group by hand too (a page command
        // would do that for a page it removes).
        while (doc->GetPageList()->Count() > 0) {
            iw::Object* page = doc->GetPageList()->At(0);
            if (auto* group = iw::ObjectCast<iw::Element>(iw::PageGetGuideGroup(page))) {
                iw::SetGuidesPage(group, nullptr);
                iw::PageSetGuideGroup(page, nullptr);
            }
            doc->GetPageList()->RemoveAt(0);
        }
        std::vector<iw::Object*> pages;
        for (double x : {100.0, 400.0}) {
            OPtr<iw::VMpObj> page(iw::NewPageRecord(iw::kPaperCustom, 0, false, F(200), F(100)));
            iw::PutTagFixed(page.get(), iw::tag::kPageX, F(x));
            iw::PutTagFixed(page.get(), iw::tag::kPageY, F(100));
            doc->GetPageList()->Append(page.get());
            OPtr<iw::PageElem> element;
            {
                iw::CurrentDocContextScope scope(doc.get());
                element = iw::NewPageElem(pagesLayer.get(), page.get());
            }
            doc->InsertElement(element.get(), pagesLayer.get(), iw::kAppendIndex);
            pages.push_back(page.get());
        }
        OPtr<iw::Object> record(pages[0]->Clone());
        for (iw::TagId id : {iw::tag::kPageGuideGroup, iw::tag::kPageGuides, iw::tag::kPageElement})
            iw::PutTagObject(record.get(), id, nullptr);
        iw::PutTagFixed(record.get(), iw::tag::kPageX, 0);
        iw::PutTagFixed(record.get(), iw::tag::kPageY, 0);
        OPtr<iw::MasterPageDocMan> masterDoc(iw::MasterPageDocMan::Create(doc.get(), nullptr, record.get()));
        OPtr<iw::MasterPageSymbolClass> master;
        {
            OPtr<iw::MasterPageElement> contents(iw::NewMasterPageElement(masterDoc.get()));
            OPtr<iw::Object> name(iw::NewUString("A-Master"));
            master = iw::NewMasterPageSymbolClass(name.get(), contents.get());
        }
        iw::MasterPageLayerElement* artwork = nullptr;
        iw::SymbolClass* layerSymbol = masterDoc->GetLayerSymbol(layer, true, &artwork);
        ASSERT_NE(artwork, nullptr);
        {
            OPtr<iw::Path> furniture;
            {
                iw::CurrentDocContextScope scope(masterDoc.get());
                furniture = iw::NewRectPath(iw::FixedRect{F(10), F(10), F(30), F(20)});
            }
            artwork->GetChildren()->Append(furniture.get());
        }
        iw::ComputeBleedStrips(doc->GetPageList());
        {
            OPtr<iw::MasterPageCmd> apply(iw::NewMasterPageCmd(doc.get(), iw::CommandName(83)));
            OPtr<iw::MList> list(iw::NewMList(iw::classid::kObject));
            for (iw::Object* page : pages) {
                list->Append(page);
                apply->AttachPageMaster(master.get(), page);
            }
            apply->AddLayerInstances(list.get(), master.get(), false);
            doc->DoCommand(apply.get());
            OPtr<iw::AssocCmd> moved =
                iw::MovePageCmd(doc.get(), iw::CommandName(85), pages[1], F(0), F(300), true, nullptr);
            doc->DoCommand(moved.get());
        }
        doc->UndoCommand();
        doc->RedoCommand();
        doc->UndoCommand();
        ASSERT_EQ(layerSymbol->GetUseCount(), 2);
        ASSERT_EQ(master->GetUseCount(), 2);
        *watched = {master.get(), masterDoc.get(), layerSymbol, layer, doc->GetCommandStack(),
                    doc->GetCommandStack()->Top(), doc.get()};

        iw::IWWindow* window = iw::NewIWWindow(doc->GetBoard());
        window->Release();  // the document's window list holds it
        window->GetWindowAide()->Show();
        if (editWindow) {
            // Editing the master page (the Library panel's Edit, the view's
            // edit-symbol command) opens its own document's window, not a
            // symbol's editing document.
            EXPECT_EQ(iw::GetEditDocMan(master.get(), 1), nullptr) << "no window open yet";
            EXPECT_EQ(iw::GetEditDocMan(master.get(), 0), masterDoc.get());
            ASSERT_NE(masterDoc->GetEditWindow(), nullptr);
            EXPECT_EQ(iw::GetEditDocMan(master.get(), 1), masterDoc.get());
            EXPECT_EQ(master->CurrentEditDocMan(), nullptr) << "no symbol document was made";
        }
        Deliver(window->GetWindowAide()->GetHWND(), Ev::Close, 0, 0, 0);
        EXPECT_TRUE(doc->IsClosed());
        EXPECT_TRUE(masterDoc->IsClosed()) << "the master page's document closes with its main document";
        EXPECT_EQ(masterDoc->GetEditWindow(), nullptr);
        EXPECT_EQ(masterDoc->GetValue("UndoneCmd"), nullptr);
    }

    OPtr<iw::BlackBoard> appBoard;
};

// A first round makes what lives for the whole process; after the second,
// exactly as many objects live as before it, and none of the watched ones.
TEST_F(MasterPageWindow, ClosingTheLastWindowFreesTheMasterPageAndItsCommands) {
    for (bool editWindow : {false, true}) {
        SCOPED_TRACE(editWindow ? "with the master page's edit window" : "without an edit window");
        std::vector<const iw::Object*> watched;
        OpenAndClose(editWindow, &watched);
        const size_t live = iw::Runtime::Get().LiveObjectCount();
        OpenAndClose(editWindow, &watched);
        EXPECT_EQ(iw::Runtime::Get().LiveObjectCount(), live);
        for (const iw::Object* object : watched)
            EXPECT_FALSE(iw::Runtime::Get().IsLiveObject(object));
    }
}

}  // namespace masterpagewindowtest
}  // namespace fwtest
