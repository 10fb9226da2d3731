// Document windows make their document the current one as they become
// active: two documents in two windows of a frame whose client lists its
// children in a window menu. The current document, its board on the
// application's "CurrentDocBB", the menus (the Undo text) and the window
// menu follow the active window; switching a thousand times leaves the
// listener pools as they were; closing one window activates the other's
// document. Also the document panel's re-binding while a change of
// "CurrentDocBB" is being delivered.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/IWDoc.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/NewObjectWith.h"
#include "Core/Object/RecPool.h"
#include "Core/Db/Command.h"
#include "tests/support/FrameworkSupport.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/DocPanel.h"
#include "Core/Db/DocPrinter.h"
#include "Core/Db/FontNameList.h"
#include "Win/View/GrafView.h"
#include "Core/Object/IWFile.h"
#include "Win/Framework/IWMenu.h"
#include "Win/View/IWWindow.h"
#include "Win/Shell/IwApp.h"
#include "Win/Framework/MenuManager.h"
#include "Core/Props/Prefs.h"
#include "Win/View/ScrollView.h"
#include "Core/Props/VeltoManager.h"
#include "platform/menu.h"
#include "platform/print.h"
#include "Core/Resources/LanguageStrings.h"

namespace fwtest {
namespace docactivationtest {

// The framework application whose client lists the document windows in a
// window menu of its own.
class WindowMenuApp : public TestApp {
public:
    plat::MenuId windowMenu = 0;
    void CreateClientWindow(plat::WindowId frame) override {
        windowMenu = plat::createPopupMenu();
        plat::mdi::ClientCreateStruct ccs{windowMenu, iw::kFirstDocumentWindowId};
        plat::WindowId made = plat::mdi::createClient(frame, plat::WS_CLIPCHILDREN, 3244, ccs);
        iw::SetMDIClientWindow(made);
        SetClientWindowField(made);
    }
};

// A document view that counts how often its window made it the active
// view and let it go again.
class CountingView : public iw::GrafView {
public:
    int activations = 0;
    int deactivations = 0;
    void Activate() override {
        ++activations;
        GrafView::Activate();
    }
    void Deactivate() override {
        ++deactivations;
        GrafView::Deactivate();
    }
};

// The records of every listener pool on the way from a board to the root.
struct PoolSizes {
    std::vector<int32_t> counts;
    std::vector<int32_t> capacities;
    bool operator==(const PoolSizes&) const = default;
};
PoolSizes PoolsOf(std::vector<iw::BlackBoard*> boards) {
    PoolSizes sizes;
    for (iw::BlackBoard* board : boards) {
        sizes.counts.push_back(board->GetPool()->GetCount());
        sizes.capacities.push_back(board->GetPool()->GetCapacity());
    }
    return sizes;
}

class DocumentActivation : public FrameworkTest {
protected:
    void SetUp() override {
        iw::SetLanguageModule(nullptr);
        iw::Runtime::Get().Reset();
        plat::testing::resetWindows();
        iw::InstallFrameworkStartUp();
        iw::StartUpModules();
        auto* withMenu = new WindowMenuApp();
        app = withMenu;
        app->CreateFrameWindow(iw::MApp::kClassId, plat::SW_HIDE);
        frame = app->GetFrameWindow();
        client = app->GetMDIClient();
        windowMenu = withMenu->windowMenu;
        iw::InstallLanguageStrings();
        iw::RegisterPrefs();
        iw::GetIwApp();
        bar = iw::NewIWMenu();
        bar->MakeCurrent();
        iw::DocWindowHooks hooks;
        hooks.newDocumentView = [](iw::BlackBoard* board) -> iw::VeltoManager* {
            return iw::NewObjectInitWith<CountingView>(
                [board](CountingView& m) { m.InitWithBoard(iw::classid::kGrafView, board); });
        };
        iw::SetDocWindowHooks(hooks);
        menus = iw::NewMenuMgr();
        menus->Show();
        first = NewDocument("First.iwd", 33);
        second = NewDocument("Second.iwd", 34);
    }
    void TearDown() override {
        for (iw::OPtr<iw::DocMan>* doc : {&first, &second})
            if (*doc && !(*doc)->IsClosed())
                while (iw::MList* list = (*doc)->GetWindowList()) {
                    if (list->Count() == 0)
                        break;
                    static_cast<iw::IWWindow*>(list->At(0))->Close();
                }
        menus->Hide();
        menus = nullptr;
        commands.clear();
        files.clear();
        first = nullptr;
        second = nullptr;
        iw::SetCurrentDocMan(nullptr);
        iw::SetDocWindowHooks({});
        bar.reset();
        FrameworkTest::TearDown();
        iw::ReleaseIwApp();
        plat::destroyMenu(windowMenu);
    }
    // A document whose file has the name and whose last command, ready to
    // undo, is the one of the command name id.
    iw::OPtr<iw::DocMan> NewDocument(const char* name, int32_t commandName) {
        iw::OPtr<iw::DocMan> doc(new iw::DocMan());
        iw::OPtr<iw::IWDoc> document = iw::IWDoc::Create(nullptr, nullptr);
        iw::OPtr<iw::IWFile> file = iw::NewIWFile(name, nullptr);
        document->SetFile(file.get());
        doc->SetValue("Document", document.get());
        files.push_back(document);
        iw::OPtr<iw::Command> command(
            iw::CreateCommand<iw::Command>(iw::classid::kCommand, doc.get(), iw::GetCommandName(commandName)));
        doc->SetValue("UndoneCmd", command.get());
        commands.push_back(command);
        return doc;
    }
    static iw::IWWindow* Open(iw::DocMan* doc) {
        iw::IWWindow* w = iw::NewIWWindow(doc->GetBoard());
        w->Release();  // the document's window list holds it
        w->GetWindowAide()->Show();
        return w;
    }
    static CountingView* ViewOf(iw::IWWindow* w) {
        return static_cast<CountingView*>(iw::GetWindowDocumentView(w));
    }
    static std::string UndoItem() { return iw::GetCurrentMenuBar()->GetItemText(iw::MenuItemPath(342), 342); }
    // The item's text without the shortcut after its tab.
    static std::string UndoText() {
        const std::string item = UndoItem();
        return item.substr(0, item.find('\t'));
    }
    static bool Active(iw::DocMan* doc) {
        return iw::MStringIsYes(iw::ObjectCast<iw::MString>(doc->GetValue("DocActive")));
    }
    static iw::Object* CurrentBoard() { return iw::GetIwApp()->GetValue(iw::MNameIntern("CurrentDocBB")); }
    // The text of the window-menu entry that carries the check mark.
    std::string CheckedWindowEntry() const {
        for (int32_t i = 0; i < plat::menuItemCount(windowMenu); ++i)
            if (plat::menuState(windowMenu, uint32_t(i), plat::MF_BYPOSITION) & plat::MF_CHECKED)
                return plat::menuString(windowMenu, uint32_t(i), plat::MF_BYPOSITION);
        return {};
    }
    // Exactly the document is active and current, its board is the
    // application's current document board and the menus show its Undo.
    void ExpectCurrent(iw::DocMan* doc, iw::DocMan* other, const char* undo) {
        EXPECT_EQ(iw::GetCurrentDocMan(), doc);
        EXPECT_EQ(iw::GetIwApp()->GetValue(iw::MNameIntern("CurrentDocMan")), doc);
        EXPECT_TRUE(Active(doc));
        EXPECT_FALSE(Active(other)) << "one document at most is active";
        EXPECT_EQ(CurrentBoard(), doc->GetBoard());
        EXPECT_EQ(menus->GetBoard(), doc->GetBoard());
        EXPECT_EQ(UndoText(), undo);
        auto* view = iw::ObjectCast<iw::GrafView>(iw::GetIwApp()->GetValue(iw::MNameIntern("ActiveView")));
        EXPECT_TRUE(view && view->GetDocMan() == doc) << "the active view shows the current document";
    }

    plat::MenuId windowMenu = 0;
    iw::OPtr<iw::IWMenu> bar;
    iw::OPtr<iw::MenuMgr> menus;
    iw::OPtr<iw::DocMan> first, second;
    std::vector<iw::OPtr<iw::IWDoc>> files;
    std::vector<iw::OPtr<iw::Command>> commands;
};

TEST_F(DocumentActivation, TheActiveWindowsDocumentIsCurrentAndTheMenusFollowIt) {
    iw::IWWindow* one = Open(first.get());
    ExpectCurrent(first.get(), second.get(), "&Undo Duplicate");
    iw::IWWindow* two = Open(second.get());
    ExpectCurrent(second.get(), first.get(), "&Undo Group");
    EXPECT_EQ(CheckedWindowEntry(), "&2 Second");
    EXPECT_EQ(ViewOf(one)->deactivations, 1) << "the first window's view stopped being the active one";

    // Back and forth by window activation.
    iw::ActivateMWindow(one->GetWindowAide());
    ExpectCurrent(first.get(), second.get(), "&Undo Duplicate");
    EXPECT_EQ(CheckedWindowEntry(), "&1 First");
    iw::ActivateMWindow(two->GetWindowAide());
    ExpectCurrent(second.get(), first.get(), "&Undo Group");
    EXPECT_EQ(CheckedWindowEntry(), "&2 Second");

    // A change in the inactive document leaves the menus alone; the active
    // one's reaches them.
    first->SetValue("UndoneCmd", nullptr);
    EXPECT_EQ(UndoText(), "&Undo Group");
    second->SetValue("UndoneCmd", commands[0].get());
    EXPECT_EQ(UndoText(), "&Undo Duplicate");
    EXPECT_EQ(UndoItem(), "&Undo Duplicate\tCtrl+Z") << "the item shows its shortcut";
    second->SetValue("UndoneCmd", commands[1].get());
    iw::ActivateMWindow(one->GetWindowAide());
    EXPECT_EQ(UndoText(), "&Undo ");
    EXPECT_FALSE(iw::GetCurrentMenuBar()->IsItemEnabled(iw::MenuItemPath(342), 342));
}

// The menus follow "CurrentDocBB" alone: a document that lets go while its
// view is still the active one binds them to the default board, and the
// view does not pull them back (two bindings pulling each other re-attached
// the menus inside the delivery until the listener pool overflowed).
TEST_F(DocumentActivation, TheMenusFollowTheCurrentBoardNotTheActiveView) {
    Open(first.get());
    iw::IWWindow* two = Open(second.get());
    ASSERT_EQ(iw::GetIwApp()->GetValue(iw::MNameIntern("ActiveView")), ViewOf(two));
    const int32_t records = iw::GetAppBoard()->GetPool()->GetCount();
    second->Deactivate();
    EXPECT_EQ(CurrentBoard(), iw::GetIwApp()->GetValue(iw::MNameIntern("DefaultDocBB")));
    EXPECT_EQ(menus->GetBoard(), CurrentBoard());
    EXPECT_EQ(iw::GetAppBoard()->GetPool()->GetCount(), records);
    second->Activate();
    ExpectCurrent(second.get(), first.get(), "&Undo Group");
}

// The window menu's entries activate their windows, and with them their
// documents.
TEST_F(DocumentActivation, TheWindowMenuActivatesTheDocumentOfTheChosenWindow) {
    Open(first.get());
    Open(second.get());
    ExpectCurrent(second.get(), first.get(), "&Undo Group");
    Deliver(frame, plat::Ev::Command, iw::kFirstDocumentWindowId, plat::makeWparam(iw::kFirstDocumentWindowId, 0), 0);
    ExpectCurrent(first.get(), second.get(), "&Undo Duplicate");
    EXPECT_EQ(CheckedWindowEntry(), "&1 First");
    Deliver(frame, plat::Ev::Command, iw::kFirstDocumentWindowId + 1,
            plat::makeWparam(iw::kFirstDocumentWindowId + 1, 0), 0);
    ExpectCurrent(second.get(), first.get(), "&Undo Group");
}

TEST_F(DocumentActivation, AThousandSwitchesLeaveTheListenerPoolsAsTheyWere) {
    iw::IWWindow* one = Open(first.get());
    iw::IWWindow* two = Open(second.get());
    iw::ActivateMWindow(one->GetWindowAide());
    iw::ActivateMWindow(two->GetWindowAide());
    auto boards = [&] {
        return std::vector<iw::BlackBoard*>{iw::GetAppBoard(), first->GetBoard(), second->GetBoard(),
                                            one->GetBoard(), two->GetBoard()};
    };
    const PoolSizes before = PoolsOf(boards());
    // Each activation lists the installed fonts again (the slow part, which
    // listens to nothing): left out here as while a link check runs.
    iw::DocPrinterHooks printing = iw::GetDocPrinterHooks();
    printing.linkCheckRunning = [] { return true; };
    iw::SetDocPrinterHooks(printing);
    for (int i = 0; i < 1000; ++i) {
        iw::ActivateMWindow(one->GetWindowAide());
        iw::ActivateMWindow(two->GetWindowAide());
    }
    printing.linkCheckRunning = nullptr;
    iw::SetDocPrinterHooks(printing);
    EXPECT_EQ(PoolsOf(boards()), before);
    ExpectCurrent(second.get(), first.get(), "&Undo Group");
    EXPECT_EQ(ViewOf(one)->activations, 1002);
    EXPECT_EQ(ViewOf(one)->deactivations, 1002);
}

// Two windows of one document: moving between them keeps the document
// current without letting it go in between.
TEST_F(DocumentActivation, TwoWindowsOfOneDocumentKeepItCurrent) {
    iw::IWWindow* one = Open(first.get());
    iw::IWWindow* again = Open(first.get());
    Open(second.get());
    iw::ActivateMWindow(one->GetWindowAide());
    ExpectCurrent(first.get(), second.get(), "&Undo Duplicate");
    int rebinds = 0;
    struct Watch : iw::Object {
        int* count;
        void Notify(iw::Object*, iw::Object*) override { ++*count; }
    };
    iw::OPtr<Watch> watch(new Watch());
    watch->count = &rebinds;
    iw::GetAppBoard()->AddListener(iw::MNameIntern("CurrentDocBB"), watch.get(), iw::selector::kNotify);
    iw::ActivateMWindow(again->GetWindowAide());
    iw::ActivateMWindow(one->GetWindowAide());
    EXPECT_EQ(rebinds, 0);
    ExpectCurrent(first.get(), second.get(), "&Undo Duplicate");
    iw::GetAppBoard()->RemoveListener(nullptr, watch.get());
}

TEST_F(DocumentActivation, ClosingTheActiveWindowActivatesTheOthersDocument) {
    Open(first.get());
    iw::IWWindow* two = Open(second.get());
    ExpectCurrent(second.get(), first.get(), "&Undo Group");
    two->Close();
    ExpectCurrent(first.get(), second.get(), "&Undo Duplicate");
    EXPECT_EQ(CheckedWindowEntry(), "&1 First");
    // The last window closed: no document is current, the menus are bound
    // to the default board again.
    static_cast<iw::IWWindow*>(first->GetWindowList()->At(0))->Close();
    EXPECT_EQ(iw::GetCurrentDocMan(), nullptr);
    EXPECT_FALSE(Active(first.get()));
    EXPECT_EQ(CurrentBoard(), iw::GetIwApp()->GetValue(iw::MNameIntern("DefaultDocBB")));
    EXPECT_EQ(menus->GetBoard(), CurrentBoard());
    EXPECT_FALSE(iw::GetCurrentMenuBar()->IsItemEnabled(iw::MenuItemPath(342), 342));
}

// --- The font-name list across activations

int gInstalledWalks = 0;
std::vector<std::string> gMissingPrinters;

// Restores the machine's printers when the test ends, however it ends.
struct TestPrinters {
    explicit TestPrinters(std::vector<plat::PrinterInfo> (*source)()) { plat::setPrintersForTesting(source); }
    ~TestPrinters() { plat::setPrintersForTesting(nullptr); }
};

// Switching between documents laid out for one printer keeps the font-name
// list; a document for another printer has it made again with that
// printer's fonts, and so does a change of the installed fonts.
TEST_F(DocumentActivation, TheFontNameListIsMadeAgainOnlyForAnotherPrinterOrChangedFonts) {
    TestPrinters printers(
        [] { return std::vector<plat::PrinterInfo>{{"Office_Laser", false}, {"PDF", true}}; });
    gInstalledWalks = 0;
    gMissingPrinters.clear();
    iw::DocPrinterHooks alerts;
    alerts.missingPrinterAlert = [](const std::string& name) { gMissingPrinters.push_back(name); };
    iw::SetDocPrinterHooks(alerts);
    iw::SetFontNameSources(
        [] {
            ++gInstalledWalks;
            return std::vector<std::string>{"Alpha"};
        },
        [](const std::string& printer) { return std::vector<std::string>{printer + " Font"}; });
    std::vector<iw::OPtr<iw::IWDocHeader>> headers;
    for (iw::DocMan* doc : {first.get(), second.get()}) {
        iw::OPtr<iw::IWDocHeader> header(iw::NewIWDocHeaderWithDefaults());
        iw::OPtr<iw::MString> name(iw::NewMString("PDF"));
        static_cast<iw::Fileable*>(header->GetPropDict())->Set(iw::MNameIntern("winPrinter"), name.get());
        iw::ObjectCast<iw::IWDoc>(doc->GetValue("Document"))->SetRoot(header.get());
        headers.push_back(header);
    }
    const auto names = [] {
        std::vector<std::string> out;
        iw::MList* list = iw::GetFontNameList();
        for (int32_t i = 0; list && i < list->Count(); ++i)
            out.push_back(static_cast<iw::MString*>(list->At(i))->GetString());
        return out;
    };
    iw::IWWindow* one = Open(first.get());
    iw::IWWindow* two = Open(second.get());
    ExpectCurrent(second.get(), first.get(), "&Undo Group");
    ASSERT_EQ(gInstalledWalks, 1) << "made once, at the first activation";
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "PDF Font"}));
    iw::MList* list = iw::GetFontNameList();
    for (int i = 0; i < 5; ++i) {
        iw::ActivateMWindow(one->GetWindowAide());
        iw::ActivateMWindow(two->GetWindowAide());
    }
    EXPECT_EQ(gInstalledWalks, 1) << "the same printer: the list stands";
    EXPECT_EQ(iw::GetFontNameList(), list);
    for (iw::IWWindow* w : {one, two})
        EXPECT_EQ(w->GetWindowAide()->GetScrollView()->GetFontNameReference(), list);

    // The second document moves to the other printer.
    iw::SetDocumentPrinterName("Office_Laser", headers[1].get());
    iw::ActivateMWindow(one->GetWindowAide());
    iw::ActivateMWindow(two->GetWindowAide());
    EXPECT_EQ(gInstalledWalks, 2) << "another printer: made again";
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Office_Laser Font"}));
    iw::ActivateMWindow(one->GetWindowAide());
    EXPECT_EQ(gInstalledWalks, 3) << "back to the first printer";
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "PDF Font"}));

    // The installed fonts changed (the application frame's font-change
    // message): made again for the same printer.
    iw::InvalidateFontNameList();
    iw::ActivateMWindow(two->GetWindowAide());
    iw::ActivateMWindow(one->GetWindowAide());
    EXPECT_EQ(gInstalledWalks, 5);
    iw::ActivateMWindow(two->GetWindowAide());
    iw::ActivateMWindow(one->GetWindowAide());
    EXPECT_EQ(gInstalledWalks, 7) << "two printers in turn: each switch makes it again";
    EXPECT_TRUE(gMissingPrinters.empty()) << gMissingPrinters.front();
    // Closed while the test's printers stand: closing one window activates
    // the other, which binds its document's printer again.
    one->Close();
    two->Close();
}

// --- A document panel re-bound while "CurrentDocBB" is being delivered

// A panel that counts its attachments.
class CountingPanel : public iw::DocPanel {
public:
    int attached = 0;
    void AttachDocument() override {
        ++attached;
        DocPanel::AttachDocument();
    }
};

// A listener that, on the first change it hears, makes another board the
// current one: the walk delivering the first change then goes on with a
// value that is no longer current.
class Switcher : public iw::Object {
public:
    iw::BlackBoard* to = nullptr;
    void Notify(iw::Object* key, iw::Object* value) override {
        if (to && value != to) {
            iw::BlackBoard* target = std::exchange(to, nullptr);
            iw::GetAppBoard()->Set(key, target);
        }
    }
};

class DocumentPanelDelivery : public FrameworkTest {
protected:
    void SetUp() override {
        iw::SetLanguageModule(nullptr);
        FrameworkTest::SetUp();
        iw::InstallLanguageStrings();
        iw::RegisterPrefs();
        iw::GetIwApp();
    }
    void TearDown() override {
        iw::SetCurrentDocMan(nullptr);
        FrameworkTest::TearDown();
        iw::ReleaseIwApp();
    }
};

TEST_F(DocumentPanelDelivery, ALateDeliveryOfAnOlderBoardLeavesThePanelOnTheCurrentOne) {
    iw::BlackBoard* app = iw::GetAppBoard();
    iw::MName* key = iw::MNameIntern("CurrentDocBB");
    iw::OPtr<iw::BlackBoard> a(iw::NewBlackBoard()), b(iw::NewBlackBoard());
    a->SetParent(app);
    b->SetParent(app);
    // The switcher listens before the panel, so its nested change runs
    // before the panel hears the first one.
    iw::OPtr<Switcher> switcher(new Switcher());
    app->AddListener(key, switcher.get(), iw::selector::kNotify);
    iw::OPtr<CountingPanel> panel(iw::NewObjectWith<CountingPanel>([](CountingPanel&) {}));
    panel->Show();
    const int32_t records = app->GetPool()->GetCount();
    switcher->to = b.get();
    app->Set(key, a.get());
    EXPECT_EQ(panel->GetBoard(), b.get()) << "the board current at the end";
    EXPECT_EQ(app->Lookup(key), b.get());
    EXPECT_EQ(panel->attached, 2) << "shown, then re-bound once to the newest board";
    EXPECT_EQ(app->GetPool()->GetCount(), records);
    // Back to the default board.
    app->Set(key, app->Lookup(iw::MNameIntern("DefaultDocBB")));
    EXPECT_EQ(panel->GetBoard(), app->Lookup(iw::MNameIntern("DefaultDocBB")));
    EXPECT_EQ(app->GetPool()->GetCount(), records);
    panel->Hide();
    app->RemoveListener(nullptr, switcher.get());
}

}  // namespace docactivationtest
}  // namespace fwtest
