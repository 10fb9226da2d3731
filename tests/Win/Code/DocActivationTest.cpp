// Two documents in two windows: activating a window makes its document the
// current one, and the menu bar (the Undo item) follows the active window.
#include <gtest/gtest.h>

#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Other/Command.h"
#include "FrameworkSupport.h"
#include "Win/Code/AppShell.h"
#include "Win/Code/AppResources.h"
#include "Win/Code/BlackBoard.h"
#include "Win/Code/IWMenu.h"
#include "Win/Code/IWWindow.h"
#include "Win/Code/MenuManager.h"
#include "Win/Code/Prefs.h"
#include "Win/Code/VeltoManager.h"
#include "tools/LanguageStrings.h"

namespace fwtest {
namespace docactivationtest {

class DocumentActivation : public FrameworkTest {
protected:
    void SetUp() override {
        // The language module belongs to the process, so one set by another test is dropped before
        // the strings are installed.
        iw::SetLanguageModule(nullptr);
        FrameworkTest::SetUp();
        iw::InstallLanguageStrings();
        iw::RegisterPrefs();
        appBoard = iw::NewBlackBoard();
        // The keys are declared empty before the board becomes the application's board, so they
        // exist by the time documents and menus use it.
        for (const char* key : {"ActiveView", "CurrentDocBB", "DefaultDocBB", "CurrentSelection"})
            appBoard->Declare(iw::MNameIntern(key), nullptr);
        iw::SetAppBoard(appBoard.get());
        bar = iw::NewIWMenu();
        bar->MakeCurrent();
        iw::DocWindowHooks hooks;
        // A plain view on the document's own board takes the place of the full document view,
        // which is enough for a window to open and be activated.
        hooks.newDocumentView = [](iw::BlackBoard* board) -> iw::VeltoManager* {
            auto* view = new iw::VeltoManager();
            view->InitWithBoard(iw::classid::kVeltoManager, board);
            return view;
        };
        iw::SetDocWindowHooks(hooks);
        menus = iw::NewMenuMgr();
        menus->Show();
        for (iw::OPtr<iw::DocMan>* doc : {&first, &second}) {
            *doc = new iw::DocMan();
            // Both command keys exist from the start with no command, so a document without one
            // still has a value for the Undo item to read.
            for (const char* key : {"UndoneCmd", "DoneCmd"})
                (*doc)->SetValue(key, nullptr);
        }
    }
    void TearDown() override {
        // Cleared before the windows close, so that the board does not name a view whose window is
        // going away.
        appBoard->Set(iw::MNameIntern("ActiveView"), nullptr);
        for (iw::OPtr<iw::DocMan>* doc : {&first, &second})
            if (*doc && !(*doc)->IsClosed())
                while (iw::MList* list = (*doc)->GetWindowList()) {
                    if (list->Count() == 0)
                        break;
                    static_cast<iw::IWWindow*>(list->At(0))->Close();
                }
        iw::SetCurrentDocMan(nullptr);
        menus->Hide();
        menus = nullptr;
        first = nullptr;
        second = nullptr;
        iw::SetDocWindowHooks({});
        bar.reset();
        FrameworkTest::TearDown();
        // The board is taken out only after the base class has torn down, and the test's own
        // reference is dropped last.
        iw::SetAppBoard(nullptr);
        appBoard = nullptr;
    }
    static iw::IWWindow* Open(iw::DocMan* doc) {
        iw::IWWindow* w = iw::NewIWWindow(doc->GetBoard());
        w->Release();  // the document's window list holds it
        // Showing the window also activates it: the test expects its document to be current as
        // soon as Open returns.
        w->GetWindowAide()->Show();
        return w;
    }
    // Read from the menu bar and not from the document, so the text is right only if the menus
    // were really updated.
    static std::string UndoText() { return iw::GetCurrentMenuBar()->GetItemText(iw::MenuItemPath(342), 342); }
    static bool Active(iw::DocMan* doc) { return iw::MStringIsYes(iw::ObjectCast<iw::MString>(doc->GetValue("DocActive"))); }

    iw::OPtr<iw::BlackBoard> appBoard;
    iw::OPtr<iw::IWMenu> bar;
    iw::OPtr<iw::MenuMgr> menus;
    iw::OPtr<iw::DocMan> first, second;
};

TEST_F(DocumentActivation, TheActiveWindowsDocumentIsCurrentAndTheMenusFollowIt) {
    // The two commands are never run; only their names matter. Name 33 reads "Duplicate" and 34
    // "Group", and the menu puts "&Undo " in front, so the item's text tells which document it
    // follows.
    iw::OPtr<iw::Command> duplicate(
        iw::CreateCommand<iw::Command>(iw::classid::kCommand, first.get(), iw::GetCommandName(33)));
    iw::OPtr<iw::Command> group(
        iw::CreateCommand<iw::Command>(iw::classid::kCommand, second.get(), iw::GetCommandName(34)));
    // Set before the windows open, so the first activation already finds a command to name.
    first->SetValue("UndoneCmd", duplicate.get());
    second->SetValue("UndoneCmd", group.get());
    iw::IWWindow* one = Open(first.get());
    EXPECT_EQ(iw::GetCurrentDocMan(), first.get());
    EXPECT_TRUE(Active(first.get()));
    EXPECT_EQ(appBoard->Lookup(iw::MNameIntern("CurrentDocBB")), first->GetBoard());
    EXPECT_EQ(UndoText(), "&Undo Duplicate");
    iw::IWWindow* two = Open(second.get());
    EXPECT_EQ(iw::GetCurrentDocMan(), second.get());
    EXPECT_TRUE(Active(second.get()));
    EXPECT_FALSE(Active(first.get())) << "the document before lets go";
    EXPECT_EQ(UndoText(), "&Undo Group");
    // Back and forth by window activation.
    iw::ActivateMWindow(one->GetWindowAide());
    // No value was changed in between, so the new text comes from the activation alone.
    EXPECT_EQ(iw::GetCurrentDocMan(), first.get());
    EXPECT_EQ(UndoText(), "&Undo Duplicate");
    iw::ActivateMWindow(two->GetWindowAide());
    EXPECT_EQ(iw::GetCurrentDocMan(), second.get());
    EXPECT_EQ(UndoText(), "&Undo Group");
    // A change in the inactive document leaves the menus alone.
    first->SetValue("UndoneCmd", nullptr);
    EXPECT_EQ(UndoText(), "&Undo Group");
    iw::ActivateMWindow(one->GetWindowAide());
    // Activation reads the document's present value, so the removal made while it was inactive
    // shows now: the name is missing, the blank after "Undo" stays, and the item is disabled.
    EXPECT_EQ(UndoText(), "&Undo ");
    EXPECT_FALSE(iw::GetCurrentMenuBar()->IsItemEnabled(iw::MenuItemPath(342), 342));
}

}  // namespace docactivationtest
}  // namespace fwtest
