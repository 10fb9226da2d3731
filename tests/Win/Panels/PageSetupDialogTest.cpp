// The page tool's page setup dialog through the hook the start-up installs:
// adding pages (a count kept within 1..200, one undo step), editing a page
// (sizes kept within 9..15984 points, bleed within 0..72), the orientation
// buttons exchanging the fields, a page of a named size opening on its
// name, and Cancel leaving the document as it was.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Core/Command/SymbolCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Panels/DocumentDialogs.h"
#include "Win/Panels/PageSetupDialog.h"
#include "Win/Shell/IwApp.h"
#include "Win/View/GrafView.h"
#include "Win/View/ViewCommands.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/MemoryDocView.h"
#include "tools/PageTool.h"

namespace fwtest::page_setup_test {
namespace {

using namespace iw;

// Each dialog test runs the modal dialog on a document held in memory. Run() calls the installed
// hook, a driver finds the open dialog, hands it to the test's lambda and presses a button, and
// the test then reads the page's tags, the page count or the command stack. SetUp() has to install
// the hook and build the layers before a Run(). What a lambda reads from the controls is copied
// into locals, because the dialog is gone when Run() returns. Sizes are 16.16 fixed point, so F(9)
// is 589824.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0); }

// Owns the board, document and view that the global setters get as plain pointers, so TearDown()
// has to take those globals back before it releases the objects.
class PageSetupDialogTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        bar = NewIWMenu();
        bar->MakeCurrent();
        appBoard = NewBlackBoard();
        SetAppBoard(appBoard.get());
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView"})
            appBoard->Declare(AppKey(key), nullptr);
        doc = std::make_unique<DocMan>();
        test::AttachMemoryView(doc.get(), link, view);
        SetCurrentDocMan(doc.get());
        // Sets the hook that Run() fetches; without it the ASSERT_NE there fails.
        InstallDocumentDialogs();
        // A pages layer with one page element for the header's page and a
        // guides layer, as a document of the program has.
        OPtr<Layer> pagesLayer(NewLayer(kLayerVisible | kLayerPages, nullptr));
        // The layer goes in ahead of the page element, which names it as its parent.
        doc->InsertElement(pagesLayer.get(), nullptr, 0);
        OPtr<PageElem> element;
        {
            // The element is made while this document is the current context; the scope ends
            // before the element is inserted.
            CurrentDocContextScope scope(doc.get());
            element = NewPageElem(pagesLayer.get(), Page());
        }
        doc->InsertElement(element.get(), pagesLayer.get(), kAppendIndex);
        OPtr<Layer> guidesLayer(NewLayer(kLayerVisible | kLayerForeground | kLayerGuides, nullptr));
        doc->InsertElement(guidesLayer.get(), nullptr, kAppendIndex);
    }
    void TearDown() override {
        // The global goes first, since it points at the document that is released further down.
        SetCurrentDocMan(nullptr);
        // Counting down keeps the remaining indexes valid even if Close() takes a document out of
        // the list.
        if (MList* subs = doc->GetSubDocuments())
            for (int32_t i = subs->Count() - 1; i >= 0; --i)
                if (auto* sub = ObjectCast<DocMan>(subs->At(i)))
                    sub->Close();
        // The view drops its pointer to the aide before either is released, as the two have
        // separate owners.
        view->SetAideLink(nullptr);
        view.reset();
        link.reset();
        doc->SetValue("PageList", nullptr);
        doc->SetValue("CurrentPage", nullptr);
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        // Emptied while the board is still installed; the board itself is taken down just after.
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView"})
            appBoard->Declare(AppKey(key), nullptr);
        SetAppBoard(nullptr);
        appBoard.reset();
        bar.reset();
        LanguageFrameworkTest::TearDown();
    }

    // The document's first page, or null with no list or an empty one. The pointer is borrowed
    // from the list.
    Object* Page() {
        MList* pages = doc->GetPageList();
        return pages && pages->Count() > 0 ? pages->At(0) : nullptr;
    }
    int32_t PageCount() {
        MList* pages = doc->GetPageList();
        return pages ? pages->Count() : 0;
    }

    // Opens the dialog as the page tool does, hands it to act(), presses
    // the button.
    bool Run(int32_t dialogId, const std::function<void(plat::WindowId)>& act, uint32_t button) {
        // Both the latch that lets the driver act once and the result of Run().
        bool shown = false;
        RunWithDialogDriver(
            "PageSetupTestDriver",
            [&] {
                if (shown)
                    return;
                // Only a visible dialog with one of the two titles counts. The title is not
                // compared with dialogId, so a test that depends on the kind has to notice it
                // through the controls.
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::isVisible(w) &&
                        (plat::text(w) == "Add Pages" || plat::text(w) == "Page Setup")) {
                        // Set before act(), which sends messages of its own: a further driver call
                        // in the meantime returns at once instead of running act() again.
                        shown = true;
                        act(w);
                        // Posted, not sent, so the dialog handles the button after this callback
                        // has returned and not in the middle of it.
                        plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                        return;
                    }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                // A failure here leaves only this lambda. Run() still returns, with false, which
                // is why the tests wrap it in ASSERT_TRUE.
                ASSERT_NE(GetPageSizeDialogHook(), nullptr) << "the start-up installs the page tool's dialog";
                GetPageSizeDialogHook()(doc.get(), dialogId);
            });
        // False means that no dialog turned up and act() never ran, so the locals it should have
        // filled still have their starting values.
        return shown;
    }

    // Setting the selection is followed by the notification a user's choice would bring. It is
    // sent, so the dialog has reacted by the time this returns and the next line may read its
    // controls.
    static void Select(plat::WindowId w, uint32_t id, int32_t index) {
        SetDlgComboSel(w, id, index);
        plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, plat::CBN_SELCHANGE), intptr_t(plat::dlgItem(w, id)));
    }
    // Sends the dialog the click notification only. It does not tick a box, so a test that needs a
    // tick sets it first with CheckDlgItem().
    static void Click(plat::WindowId w, uint32_t id) {
        plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, plat::BN_CLICKED), intptr_t(plat::dlgItem(w, id)));
    }

    OPtr<IWMenu> bar;
    OPtr<BlackBoard> appBoard;
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> link;
    OPtr<GrafView> view;
};

TEST(PageSetupTables, SizeIndexesAndCodes) {
    // The round trip is checked from the index, because codes can share one: code 3 leads to index
    // 1 as a second A4 code.
    for (int32_t index = 0; index < 10; ++index)
        EXPECT_EQ(PageSizeIndexOfCode(PageSizeCodeOfIndex(index)), index) << index;
    EXPECT_EQ(PageSizeIndexOfCode(2), 6) << "letter";
    EXPECT_EQ(PageSizeIndexOfCode(3), 1) << "the second A4 code";
    EXPECT_EQ(PageSizeIndexOfCode(11), 8);
    Fixed w = 0, h = 0;
    std::string name;
    // Width, height, then the rest of the text as the name, blanks included.
    EXPECT_TRUE(ParseNamedPageSize("500 300 Poster board", &w, &h, &name));
    EXPECT_EQ(w, F(500));
    EXPECT_EQ(h, F(300));
    EXPECT_EQ(name, "Poster board");
    // Refused are an empty text, a missing height, a missing name, a width that is no number, a
    // negative height and a width of 1e9.
    for (const char* bad : {"", "500", "500 300", "x 300 name", "500 -3 name", "1e9 3 name"})
        EXPECT_FALSE(ParseNamedPageSize(bad, &w, &h, &name)) << bad;
    // An overlong name is cut, not refused: 300 letters become 128.
    EXPECT_TRUE(ParseNamedPageSize("1 2 " + std::string(300, 'n'), &w, &h, &name));
    EXPECT_EQ(name.size(), 128u);
}

TEST_F(PageSetupDialogTest, EditedSizesAndBleedAreKeptInRange) {
    ASSERT_NE(Page(), nullptr);
    // Typed texts and the points expected afterwards. The first case passes the upper limits
    // (20000 becomes 15984, bleed 100 becomes 72), the second the lower ones (5 becomes 9, -3
    // becomes 0), and the third is in range and keeps its fraction. All edit the same page, so
    // each starts from the sizes the one before left.
    const struct {
        const char* width;
        const char* height;
        const char* bleed;
        double w, h, b;
    } cases[] = {{"20000", "500", "100", 15984, 500, 72}, {"5", "700", "-3", 9, 700, 0}, {"400.5", "300", "9", 400.5, 300, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ASSERT_TRUE(Run(kEditPageDialog,
                        [&](plat::WindowId w) {
                            // The own size has to be chosen before typing, since a standard size
                            // keeps the fields closed.
                            Select(w, kPageSizeItem, kOwnSizeIndex);
                            EXPECT_TRUE(plat::isEnabled(plat::dlgItem(w, kPageWidthItem)));
                            plat::setDlgItemText(w, kPageWidthItem, c.width);
                            plat::setDlgItemText(w, kPageHeightItem, c.height);
                            plat::setDlgItemText(w, kPageBleedItem, c.bleed);
                        },
                        plat::IDOK));
        Object* page = Page();
        // A thousandth of a point is about 65 fixed-point steps, enough to absorb rounding on the
        // way through the text.
        EXPECT_NEAR(FixedToDouble(GetTagFixed(page, tag::kPageWidth)), c.w, 1e-3);
        EXPECT_NEAR(FixedToDouble(GetTagFixed(page, tag::kPageHeight)), c.h, 1e-3);
        EXPECT_NEAR(FixedToDouble(GetTagFixed(page, tag::kPageBleed)), c.b, 1e-3);
        EXPECT_EQ(GetTagInt(page, tag::kPageKind), 0) << "the own size";
    }
}

TEST_F(PageSetupDialogTest, AStandardSizeFillsTheFieldsAndLandscapeExchangesThem) {
    std::string w1, h1, w2, h2;
    bool fieldsOff = false;
    ASSERT_TRUE(Run(kEditPageDialog,
                    [&](plat::WindowId w) {
                        Select(w, kPageSizeItem, 6);  // letter
                        fieldsOff = !plat::isEnabled(plat::dlgItem(w, kPageWidthItem));
                        w1 = plat::dlgItemText(w, kPageWidthItem);
                        h1 = plat::dlgItemText(w, kPageHeightItem);
                        // The fields hold 612 by 792 here, 8.5 by 11 inches at 72 points each; the
                        // click swaps the two texts.
                        Click(w, kPageLandscapeItem);
                        w2 = plat::dlgItemText(w, kPageWidthItem);
                        h2 = plat::dlgItemText(w, kPageHeightItem);
                    },
                    plat::IDOK));
    EXPECT_TRUE(fieldsOff) << "a standard size keeps its fields closed";
    EXPECT_EQ(w1, "612");
    EXPECT_EQ(h1, "792");
    EXPECT_EQ(w2, "792");
    EXPECT_EQ(h2, "612");
    // The code stays that of letter, the one the table test maps to index 6: turning the page
    // changes its sizes, not its kind.
    EXPECT_EQ(GetTagInt(Page(), tag::kPageKind), 2);
    EXPECT_EQ(GetTagFixed(Page(), tag::kPageWidth), F(792));
    EXPECT_TRUE(LastPageSetupValues().landscape);
}

TEST_F(PageSetupDialogTest, APageOfANamedSizeOpensOnItsName) {
    // The same "width height name" form that ParseNamedPageSize() reads. The list is to show the
    // name alone, without the numbers.
    OPtr<MString> size(NewMString("500 300 Poster"));
    PutTagInt(Page(), tag::kPageKind, kPaperCustom);
    PutTagObject(Page(), tag::kPageCustomPaper, size.get());
    std::string shown;
    ASSERT_TRUE(Run(kEditPageDialog,
                    [&](plat::WindowId w) { GetDlgComboText(w, kPageSizeItem, &shown, 260); }, plat::IDCANCEL));
    EXPECT_EQ(shown, "Poster");
}

TEST_F(PageSetupDialogTest, AddingPagesIsOneUndoStepAndCancelAddsNone) {
    const int32_t before = PageCount();
    ASSERT_GE(before, 1);
    ASSERT_TRUE(Run(kAddPagesDialog, [&](plat::WindowId w) { plat::setDlgItemText(w, kPageCountItem, "2"); },
                    plat::IDCANCEL));
    EXPECT_EQ(PageCount(), before);
    // Taken after the cancelled run, so the step counted below is the accepted one alone.
    const int32_t position = doc->GetCommandStack()->GetPosition();
    ASSERT_TRUE(Run(kAddPagesDialog, [&](plat::WindowId w) { plat::setDlgItemText(w, kPageCountItem, "2"); },
                    plat::IDOK));
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position + 1) << "one command";
    EXPECT_EQ(PageCount(), before + 2);
    Command* undone = doc->UndoCommand();
    EXPECT_NE(undone, nullptr) << "the pages were added by one command on the stack";
    EXPECT_EQ(PageCount(), before) << "one undo takes both pages away";
    ASSERT_TRUE(Run(kAddPagesDialog, [&](plat::WindowId w) { plat::setDlgItemText(w, kPageCountItem, "250"); },
                    plat::IDCANCEL));
    EXPECT_EQ(PageCount(), before);
    // The count stands at 1: neither the 250 just cancelled nor the 2 accepted earlier is found
    // here.
    EXPECT_EQ(LastPageSetupValues().count, 1) << "Cancel keeps the values of before";
    ASSERT_TRUE(Run(kAddPagesDialog, [&](plat::WindowId w) { plat::setDlgItemText(w, kPageCountItem, "250"); },
                    plat::IDOK));
    EXPECT_EQ(PageCount(), before + kMaxAddedPages) << "at most 200 at once";
}

// With a master page in use, editing a page assigns the master and leaves
// the page's size and bleed as they were (also a width typed before the
// box was ticked), in one undo step; the page then opens with the master
// chosen and the size controls closed.
TEST_F(PageSetupDialogTest, WithAMasterPageInUseEditingOnlyAssignsTheMaster) {
    Object* page = Page();
    ASSERT_NE(page, nullptr);
    // A bleed unlike the 40 typed later, so that a dialog writing its field back would show.
    PutTagFixed(page, tag::kPageBleed, F(9));
    MasterPageSymbolClass* master = nullptr;
    {
        OPtr<MasterPageCmd> command(NewMasterPageCmd(doc.get(), GetCommandName(110)));
        // Made from the page but not assigned to it. The plain pointer is used after this scope to
        // compare with the page's master.
        master = command->NewMasterPage(nullptr, page, 0, false);
        ASSERT_NE(master, nullptr);
        doc->DoCommand(command.get());
    }
    ASSERT_EQ(PageMasterPage(doc.get(), page), nullptr) << "made from the page, not yet on it";
    const Fixed width = GetTagFixed(page, tag::kPageWidth), height = GetTagFixed(page, tag::kPageHeight);
    const int32_t kind = GetTagInt(page, tag::kPageKind);
    // Read after the command that made the master, so only the edit is counted.
    const int32_t position = doc->GetCommandStack()->GetPosition();
    bool useOffered = false, sizeClosed = false, listOpen = false;
    ASSERT_TRUE(Run(kEditPageDialog,
                    [&](plat::WindowId w) {
                        useOffered = plat::isEnabled(plat::dlgItem(w, kPageUseMasterItem));
                        // An own size, a width and a bleed are entered while the fields are still
                        // open, so that OK has typed values it must ignore.
                        Select(w, kPageSizeItem, kOwnSizeIndex);
                        plat::setDlgItemText(w, kPageWidthItem, "300");
                        plat::setDlgItemText(w, kPageBleedItem, "40");
                        // The tick comes before the click notification, so the dialog finds the
                        // box already set when it reacts.
                        CheckDlgItem(w, kPageUseMasterItem, true);
                        Click(w, kPageUseMasterItem);
                        sizeClosed = !plat::isEnabled(plat::dlgItem(w, kPageWidthItem)) &&
                                     !plat::isEnabled(plat::dlgItem(w, kPageSizeItem)) &&
                                     !plat::isEnabled(plat::dlgItem(w, kPageBleedItem));
                        listOpen = plat::isEnabled(plat::dlgItem(w, kPageMasterItem));
                        Select(w, kPageMasterItem, 0);
                    },
                    plat::IDOK));
    EXPECT_TRUE(useOffered) << "the document has a master page";
    EXPECT_TRUE(sizeClosed);
    EXPECT_TRUE(listOpen);
    EXPECT_EQ(PageMasterPage(doc.get(), page), master);
    EXPECT_EQ(GetTagFixed(page, tag::kPageWidth), width);
    EXPECT_EQ(GetTagFixed(page, tag::kPageHeight), height);
    EXPECT_EQ(GetTagFixed(page, tag::kPageBleed), F(9));
    EXPECT_EQ(GetTagInt(page, tag::kPageKind), kind);
    EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position + 1) << "one command";
    // The second run only looks at how the dialog opens and is cancelled, which leaves the
    // assignment as the step to undo.
    bool openedOnMaster = false, openedClosed = false;
    ASSERT_TRUE(Run(kEditPageDialog,
                    [&](plat::WindowId w) {
                        openedOnMaster = IsDlgItemChecked(w, kPageUseMasterItem) &&
                                         !IsDlgItemChecked(w, kPageNoMasterItem) &&
                                         GetDlgComboSel(w, kPageMasterItem) == 0;
                        openedClosed = !plat::isEnabled(plat::dlgItem(w, kPageWidthItem));
                    },
                    plat::IDCANCEL));
    EXPECT_TRUE(openedOnMaster);
    EXPECT_TRUE(openedClosed);
    doc->UndoCommand();
    EXPECT_EQ(PageMasterPage(doc.get(), page), nullptr) << "undo takes the master off";
    EXPECT_EQ(GetTagFixed(page, tag::kPageWidth), width);
}

}  // namespace
}  // namespace fwtest::page_setup_test
