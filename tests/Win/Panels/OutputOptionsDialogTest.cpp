// The output options dialog through the document view's command 299: it
// opens on the header's flags and limits, keeps the typed limits within
// their ranges (the list's first item is the printer default, 0), maps the
// mode bits to its list, writes on OK and leaves the header on Cancel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/VDict.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MApp.h"
#include "Win/Panels/DocumentDialogs.h"
#include "Win/Shell/IwApp.h"
#include "Win/Panels/OutputOptionsDialog.h"
#include "Win/View/GrafView.h"
#include "Win/View/ViewCommands.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/MemoryDocView.h"

namespace fwtest::output_options_test {
namespace {

using namespace iw;

constexpr int32_t kOutputOptionsCommand = 299;

class OutputOptionsDialogTest : public LanguageFrameworkTest {
protected:
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        bar = NewIWMenu();
        bar->MakeCurrent();
        appBoard = NewBlackBoard();
        SetAppBoard(appBoard.get());
        // The keys are declared with no value on the fresh board before the document, view and
        // commands are set up.
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView"})
            appBoard->Declare(AppKey(key), nullptr);
        doc = std::make_unique<DocMan>();
        test::AttachMemoryView(doc.get(), link, view);
        // The commands work on a plain pointer to the view, so they have to be destroyed before
        // it.
        commands = std::make_unique<ViewCommands>(view.get(), nullptr);
        SetCurrentDocMan(doc.get());
        InstallDocumentDialogs();
        // Borrowed from the document and valid only until TearDown resets doc.
        header = doc->GetHeader();
        SetCurrentAide(app);  // the dialog runs only over the main window
    }
    void TearDown() override {
        // The globals are cleared first, so nothing can reach the document through them while it
        // is being taken apart. The commands then go before the view they point to, and the view
        // drops its link before either of the two is released.
        SetCurrentAide(nullptr);
        SetCurrentDocMan(nullptr);
        commands.reset();
        view->SetAideLink(nullptr);
        view.reset();
        link.reset();
        // Emptied while the document is still whole, so it no longer holds its pages when it is
        // destroyed.
        doc->SetValue("PageList", nullptr);
        doc->SetValue("CurrentPage", nullptr);
        doc.reset();
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView"})
            appBoard->Declare(AppKey(key), nullptr);
        SetAppBoard(nullptr);
        appBoard.reset();
        bar.reset();
        LanguageFrameworkTest::TearDown();
    }

    // Runs command 299, hands the dialog to act(), then presses the button.
    bool Run(const std::function<void(plat::WindowId)>& act, uint32_t button) {
        bool shown = false;
        RunWithDialogDriver(
            "OutputOptionsTestDriver",
            [&] {
                // The driver may call this again after the dialog has been dealt with; the flag
                // makes sure it is worked on once.
                if (shown)
                    return;
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Output Options") {
                        // Set before act(), so a further driver call during act() does not start
                        // on the same dialog again.
                        shown = true;
                        act(w);
                        // Posted and not sent: the driver function returns first, and the dialog
                        // closes from its own message loop.
                        plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                        return;
                    }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                // Does not come back until the dialog has been closed, which is why the driver has
                // to press the button from inside that loop.
                commands->ObeyCommand(kOutputOptionsCommand, nullptr, false, 0);
            });
        // False means the dialog never appeared. Callers assert on it, so they do not go on to
        // check a header that nothing has written.
        return shown;
    }

    OPtr<IWMenu> bar;
    OPtr<BlackBoard> appBoard;
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> link;
    OPtr<GrafView> view;
    std::unique_ptr<ViewCommands> commands;
    IWDocHeader* header = nullptr;
};

TEST_F(OutputOptionsDialogTest, WithoutTheMainWindowNothingRuns) {
    SetCurrentAide(nullptr);
    // Called directly and without a driver: a dialog opening here would have nobody to close it.
    EXPECT_EQ(RunOutputOptions(), 0);
}

TEST(OutputOptionsModes, ModeBitsMapToTheListAndBack) {
    // Only 0 to 3 survive the round trip. 4, 5 and 7 all select item 2 and come back as 2, so
    // pressing OK on such a header changes its stored mode.
    const struct {
        int32_t bits, item, stored;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 2, 2}, {5, 2, 2}, {7, 2, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(OutputModeItem(c.bits), c.item) << c.bits;
        EXPECT_EQ(OutputModeBits(OutputModeItem(c.bits)), c.stored) << c.bits;
    }
}

TEST_F(OutputOptionsDialogTest, TypedLimitsAreKeptInRange) {
    // The screen value is held to 8..600 and the flatness to 1..100. A typed 0 becomes 1, while
    // the printer default text is recognised in any case and stored as 0, below both ranges, so it
    // must not go through the limits. Neighbouring cases expect different values, so one that
    // stored nothing would fail.
    const struct {
        const char* screen;
        const char* flatness;
        int32_t screenStored, flatnessStored;
    } cases[] = {
        {"1000", "0", 600, 1}, {"4", "250", 8, 100}, {"Printer default", "printer DEFAULT", 0, 0}, {"133", "5", 133, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        ASSERT_TRUE(Run(
            [&](plat::WindowId w) {
                plat::setDlgItemText(w, kOutputScreenItem, c.screen);
                plat::setDlgItemText(w, kOutputFlatnessItem, c.flatness);
            },
            plat::IDOK));
        EXPECT_EQ(GetTagInt(header, tag::kHeaderOptionsA), c.screenStored);
        EXPECT_EQ(GetTagInt(header, tag::kHeaderByteC), c.flatnessStored);
    }
}

TEST_F(OutputOptionsDialogTest, FlagsOpenAsStoredAndOKWritesThem) {
    // Bits 9 to 11 hold 5; bit 7 set (its box clear); a bit the dialog does
    // not show (bit 0) must survive.
    PutTagInt(header, tag::kHeaderDocFlags, (5 << 9) | 0x80 | 0x1);
    PutTagInt(header, tag::kHeaderOptionsA, 0);
    PutTagInt(header, tag::kHeaderOptionBits, 0);
    PutTagInt(header, tag::kHeaderByteC, 0);
    // Comes after the header has been prepared, so that IsModified() further down reports what OK
    // did.
    doc->SetModified(false);
    // Each starting value is the opposite of what is expected, or -1 for the mode, so a field that
    // act() never filled in fails its check.
    struct Seen {
        int32_t mode = -1;
        bool screens = true, fills = false, ascii = false, split = true;
        std::string screenText;
    } seen;
    ASSERT_TRUE(Run(
        [&](plat::WindowId w) {
            seen.mode = GetDlgComboSel(w, kOutputModeItem);
            seen.screens = IsDlgItemChecked(w, kOutputScreensItem);
            seen.fills = IsDlgItemChecked(w, kOutputFillsItem);
            seen.ascii = IsDlgItemChecked(w, kOutputAsciiItem);
            seen.split = IsDlgItemChecked(w, kOutputSplitItem);
            seen.screenText = plat::dlgItemText(w, kOutputScreenItem);
            CheckDlgItem(w, kOutputAsciiItem, false);
            CheckDlgItem(w, kOutputSplitItem, true);
        },
        plat::IDOK));
    // The stored 5 opens as item 2, as in the mode table above.
    EXPECT_EQ(seen.mode, 2);
    EXPECT_FALSE(seen.screens);
    EXPECT_TRUE(seen.fills);
    EXPECT_TRUE(seen.ascii);
    EXPECT_FALSE(seen.split);
    EXPECT_EQ(seen.screenText, "Printer default") << "a stored 0 keeps the list's first text";
    // The header started at 0xA81. Mode 2 gives 0x400, clearing the ASCII box sets 0x4000, and
    // 0x80 and 0x1 stay, so the bits checked here add up to 0x4481. 0x80 and 0x4000 are stored
    // inverted: set means the box is clear.
    const int32_t flags = GetTagInt(header, tag::kHeaderDocFlags) & 0xFFFF;
    EXPECT_EQ((flags >> 9) & 7, 2);
    EXPECT_EQ(flags & 0x4000, 0x4000);
    EXPECT_EQ(flags & 0x80, 0x80);
    EXPECT_EQ(flags & 0x100, 0);
    EXPECT_EQ(flags & 0x1, 0x1);
    // The split box is stored in another field and directly: ticked means bit 0 is 1.
    EXPECT_EQ(GetTagInt(header, tag::kHeaderOptionBits) & 1, 1);
    EXPECT_TRUE(doc->IsModified());
    // Cancel leaves everything.
    ASSERT_TRUE(Run([&](plat::WindowId w) { CheckDlgItem(w, kOutputSplitItem, false); }, plat::IDCANCEL));
    EXPECT_EQ(GetTagInt(header, tag::kHeaderOptionBits) & 1, 1);
}

}  // namespace
}  // namespace fwtest::output_options_test
