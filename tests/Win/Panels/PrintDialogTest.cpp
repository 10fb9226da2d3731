// The print dialog driven headless as a user would: two fake queues (one
// PostScript, one raster), a document of nine pages; the page ranges, the
// printer switch, scales, copies and the remembered values, presets and an
// unusable PPD.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocPrinter.h"
#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/AppFolders.h"
#include "Win/Panels/PrintDialog.h"
#include "Win/Panels/PrintSetupDialog.h"
#include "Win/Panels/PrintSetupPreview.h"
#include "Core/Object/MFile.h"
#include "print/PPDParser.h"
#include "fonts/CIwPrinter.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/print.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "print/PrintDoc.h"
#include "print/PrintJob.h"
#include "support/DocumentBuilders.h"
#include "support/ExternalTool.h"
#include "Core/Db/Block.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "tests/support/DialogDriver.h"
#include "Win/Framework/TreeViewWrapper.h"
#include "Core/Resources/LanguageStrings.h"

namespace fwtest::print_dialog_test {
namespace {

using namespace iw;
using namespace iw::printdlg;

// ---------------------------------------------------------------- ranges

TEST(PrintPageRangeTest, RangeTexts) {
    // An open end stands for the document's first or last page: on nine pages "7<" gives 7 to 9,
    // and "5>" gives 1 to 5. Reversed bounds are swapped, repeats mark a page once and a trailing
    // comma is allowed. Page 0, a page past the end, text without a number and a number too large
    // for an int are refused.
    struct Case {
        const char* text;
        bool accepted;
        std::vector<int> pages;  // on a nine-page document
    } cases[] = {
        {"2-4, 7<", true, {2, 3, 4, 7, 8, 9}},
        {"5>", true, {1, 2, 3, 4, 5}},
        {"0-3", false, {}},
        {"4-2", true, {2, 3, 4}},
        {"9", true, {9}},
        {"10", false, {}},
        {"3-12", false, {}},
        {"1,1,1", true, {1}},
        {"2-3,", true, {2, 3}},
        {"", false, {}},
        {"abc", false, {}},
        {"99999999999999999999", false, {}},
        {"<", false, {}},
        {">3-5", true, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        // The vector is filled with 7, a value an accepted range never leaves behind, so a refusal
        // that cleared or partly wrote the vector would show up in the comparison below.
        std::vector<uint8_t> pages(9, 7);
        EXPECT_EQ(ParsePageRange(c.text, 9, &pages), c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(pages, std::vector<uint8_t>(9, 7)) << c.text << ": untouched";
            continue;
        }
        std::vector<uint8_t> expected(9, 0);
        // Page numbers count from one and the flags from zero, so page 9 sets index 8. The flags
        // left at 0 also check that an accepted range clears the pages it does not name.
        for (int p : c.pages)
            expected[static_cast<size_t>(p - 1)] = 1;
        EXPECT_EQ(pages, expected) << c.text;
    }
}

// ---------------------------------------------------------------- the dialog

constexpr char kPS[] = "Office_PS";
constexpr char kRaster[] = "Photo_Raster";

// Read by Queues() at the time of the call, so a test can empty the printer list after SetUp has
// installed the hook. SetUp clears both flags again for the next test.
bool gNoQueues = false;
// When set, both queues are still listed but neither is marked as the default, so there is nothing
// to fall back on for a document whose printer is unknown.
bool gNoDefault = false;
// Installed as the platform's printer list. The order matters to the tests: index 0 in the printer
// combo is the PostScript queue and index 1 the raster one.
std::vector<plat::PrinterInfo> Queues() {
    if (gNoQueues)
        return {};
    return {{kPS, !gNoDefault}, {kRaster, false}};
}
// Installed as the platform's answer for a single queue. A name other than kPS is described as
// raster with language level 0. Paper and resolution are equal for both queues, so what changes on
// a switch comes from the PostScript flag and level.
plat::PrinterDescription Description(std::string_view queue) {
    plat::PrinterDescription d;
    d.postScript = queue == kPS;
    d.languageLevel = d.postScript ? 3 : 0;
    d.defaultPaper = "Letter";
    d.resolutionX = d.resolutionY = 600;
    return d;
}

// Kept at namespace scope because the chooser given to SetPPDChooserForTesting is a lambda without
// captures and has to find the path here.
std::string gChosenPPD;

// Fixture for the tests that drive the dialog. A test hands Run() a list of steps; the steps act
// through the static helpers, which look the dialog up afresh by its title, and the outcome is
// left in result. PrintSetupTest builds on the same document and printers.
class PrintDialogTest : public LanguageFrameworkTest {
protected:
    // The printer hooks go in before the document gets its printer name and before a dialog can
    // open, so the tests see the two fake queues and not the printers of the machine they run on.
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        gNoQueues = gNoDefault = false;
        plat::setPrintersForTesting(&Queues);
        plat::setPrinterDescriptionForTesting(&Description);
        // The dialog remembers the last range and copies beyond a single opening. Without this
        // reset the values typed by one test would be there in the next.
        ResetPrintDialogMemoryForTesting();
        InstallSetupPreview();
        // The new document brings its first page with it; the loop below starts at 1 and appends
        // eight more, which makes the nine pages that the range tests count on.
        doc = testdoc::NewNativeDocMan();
        MList* pages = doc->GetHeader()->GetPageList();
        for (int i = 1; i < 9; ++i) {
            // Sizes are 16.16 fixed point, so 612 * 65536 by 792 * 65536 is 612 by 792 points, US
            // Letter. This matches the default paper that Description() reports.
            OPtr<VMpObj> page(NewPageRecord(0, 0, false, 612 * 65536, 792 * 65536));
            // The page gets its place against the pages already in the list, so this comes before
            // the Append. ASSERT_TRUE leaves SetUp at once if no place is found.
            ASSERT_TRUE(PlacePage(pages, page.get(), false, nullptr));
            pages->Append(page.get());
        }
        SetDocumentPrinterName(kPS, DocumentHeaderOf(doc.get()));
        // Application folder 7 is where the dialog looks for presets. It is emptied here so that
        // files left by an earlier run are not listed; NoPresetsSavesTheDefault needs it to be
        // empty.
        folder = GetAppFolderPath(7);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // The settings and the printer in result belong to the fixture once a dialog has answered OK,
    // so they are released here. The struct is then reset so that no released pointer stays in it.
    void TearDown() override {
        ReleaseObj(result.settings);
        ReleaseObj(result.printer);
        result = PrintDialogResult{};
        SetPPDChooserForTesting(nullptr);
        // The test for null covers a SetUp that stopped before the document was made. The document
        // is closed first and the reference dropped after that.
        if (doc)
            doc->Close();
        doc = nullptr;
        GetPrinterServices(nullptr);
        plat::setPrintersForTesting(nullptr);
        plat::setPrinterDescriptionForTesting(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        LanguageFrameworkTest::TearDown();
    }
    // The title must be exactly "Print", so the "Print Setup" window is not taken for this one.
    // The answer is 0 while no such dialog is visible, which Run() uses to hold a step back until
    // the dialog is up.
    static plat::WindowId Dialog() {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Print")
                return w;
        return 0;
    }
    // Builds a command message the way a control would: the id in the low 16 bits and the
    // notification above it. Id 306 with notification 1 gives 65536 + 306 = 65842. The message is
    // posted, so the dialog handles it after the step has returned; its effect has to be read in a
    // later step.
    static void Post(uint32_t id, uint32_t note = 0) {
        const plat::WindowId dlg = Dialog();
        plat::post(dlg, plat::Ev::Command, id, id | (note << 16), intptr_t(plat::dlgItem(dlg, id)));
    }
    // A posted command does not set the button itself, so the check mark is set first. The other
    // buttons of a radio group are left as they are, which is why tests uncheck the counterpart by
    // hand.
    static void Click(uint32_t id) {
        plat::checkDlgButton(Dialog(), id, plat::BST_CHECKED);
        Post(id);
    }
    // The change notification is posted along with the text, so a dialog that keeps a value per
    // keystroke learns of it.
    static void Type(uint32_t id, const std::string& text) {
        plat::setDlgItemText(Dialog(), id, text);
        Post(id, plat::EN_CHANGE);
    }
    // CB_SETCURSEL moves the selection without notifying the parent. The two notifications that a
    // user's choice would bring are therefore posted after it, SELENDOK before SELCHANGE.
    static void Choose(uint32_t id, int index) {
        plat::sendDlgItem(Dialog(), id, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(index), 0);
        Post(id, plat::CBN_SELENDOK);
        Post(id, plat::CBN_SELCHANGE);
    }
    // Reads the whole list of a combo box in display order. An index in the returned vector can be
    // passed to Choose() as long as the list has not changed in between.
    static std::vector<std::string> Entries(uint32_t id) {
        std::vector<std::string> out;
        const plat::WindowId dlg = Dialog();
        const intptr_t n = plat::sendDlgItem(dlg, id, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
        for (intptr_t i = 0; i < n; ++i) {
            // CB_GETLBTEXT is given a bare pointer and no size, so the buffer has to be large
            // enough beforehand: entries must stay below 256 bytes with their end mark.
            std::string text(256, '\0');
            plat::sendDlgItem(dlg, id, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(i), intptr_t(text.data()));
            // Cuts the string at the first zero byte. With the padding left on, a comparison with
            // a plain literal would fail although the visible text is the same.
            text.resize(std::char_traits<char>::length(text.c_str()));
            out.push_back(text);
        }
        return out;
    }
    // A combo box without a selection reports a negative index; that comes back as an empty
    // string, so a test can compare the result without asking for the index first.
    static std::string Selected(uint32_t id) {
        const plat::WindowId dlg = Dialog();
        const intptr_t at = plat::sendDlgItem(dlg, id, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
        if (at < 0)
            return "";
        std::string text(256, '\0');
        plat::sendDlgItem(dlg, id, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(at), intptr_t(text.data()));
        text.resize(std::char_traits<char>::length(text.c_str()));
        return text;
    }
    static bool Enabled(uint32_t id) { return plat::isEnabled(plat::dlgItem(Dialog(), id)); }
    static bool Shown(uint32_t id) { return plat::isVisible(plat::dlgItem(Dialog(), id)); }
    static bool Checked(uint32_t id) { return plat::isDlgButtonChecked(Dialog(), id) == plat::BST_CHECKED; }

    // Runs the dialog with the steps (each after the dialog is up); true
    // when every step ran; *answer the dialog's answer.
    bool Run(std::vector<std::function<void()>> acts, bool* answer) {
        // The steps share one condition, a visible print dialog. A step may therefore close the
        // dialog only if no other step follows it in the list.
        std::vector<DialogStep> steps;
        for (auto& act : acts)
            steps.push_back({[] { return Dialog() != 0; }, act});
        // ShowPrintDialog is modal: it holds control until a step posts OK or Cancel, and the
        // driver runs the steps meanwhile. The last step has to end the dialog. *answer is written
        // after the call returns, so steps must not read it.
        return RunDialogScript("PrintDialogTestDriver", std::move(steps), [&] {
            plat::testing::ExpectModalRuns driven;
            *answer = ShowPrintDialog(doc.get(), false, false, &result);
        });
    }

    OPtr<DocMan> doc;
    // Filled by ShowPrintDialog when the dialog is accepted. A test that runs several accepted
    // dialogs has to release and reset it between the runs.
    PrintDialogResult result;
    // The preset folder, deleted before and after a test. Files that a test puts elsewhere are not
    // covered and need their own cleanup.
    std::filesystem::path folder;
};

// Both queues are listed once; a range, copies and OK give the job its
// pages; a refused range keeps the dialog open with warning 1017; the range
// and copies are there again at the next opening.
TEST_F(PrintDialogTest, RangeCopiesAndRememberedValues) {
    bool ok = false;
    std::vector<std::string> printers;
    // The counter runs on through the whole process, so the tests compare with the value from
    // before the dialog and not with a fixed number.
    const int32_t badRanges = WarningCount(kBadRangeWarning);
    ASSERT_TRUE(Run({[&] {
                         printers = Entries(kPrinter);
                         EXPECT_EQ(Selected(kPrinter), kPS);
                         // The range field is greyed as long as all pages are to print. The next
                         // step finds it enabled, after the click on the pages button has been
                         // handled.
                         EXPECT_FALSE(Enabled(kRangeText));
                         Click(kRangePages);
                         plat::checkDlgButton(Dialog(), kAllPages, plat::BST_UNCHECKED);
                         // The text is set without a change notification, so OK has to read the
                         // field itself. "0-3" is refused because page 0 does not exist.
                         plat::setDlgItemText(Dialog(), kRangeText, "0-3");
                         Type(kCopies, "2");
                         Post(plat::IDOK);
                     },
                     [&] {
                         // This step runs only if the refused OK left the dialog open. Had the
                         // dialog been accepted, the driver would find no dialog for it and Run()
                         // would not return true.
                         EXPECT_EQ(WarningCount(kBadRangeWarning), badRanges + 1);
                         EXPECT_TRUE(Enabled(kRangeText));
                         plat::setDlgItemText(Dialog(), kRangeText, "2-4, 7<");
                         Post(plat::IDOK);
                     }},
                    &ok));
    ASSERT_TRUE(ok);
    EXPECT_EQ(printers, (std::vector<std::string>{kPS, kRaster}));
    // "2-4, 7<" on nine pages: pages 2 to 4 set indices 1 to 3, and page 7 to the end sets indices
    // 6 to 8.
    EXPECT_EQ(result.pages, (std::vector<uint8_t>{0, 1, 1, 1, 0, 0, 1, 1, 1}));
    EXPECT_EQ(result.copies, 2);
    EXPECT_FALSE(result.printToFile);
    ASSERT_NE(result.printer, nullptr);
    // IsPostScript() answers 0 for the PostScript queue and non-zero for the raster queue, as
    // SwitchingToARasterQueue expects. Don't read the result as a yes or no by the method's name.
    EXPECT_EQ(result.printer->IsPostScript(), 0);
    ASSERT_NE(result.settings, nullptr);
    EXPECT_NE(result.settings->GetEmitter(), nullptr);
    EXPECT_EQ(RememberedPrintRange(), "2-4, 7<");
    // The document keeps the printer name in capitals, so "Office_PS" comes back as "OFFICE_PS"
    // and the comparison must use that form.
    EXPECT_EQ(GetDocumentPrinterProperty(DocumentHeaderOf(doc.get())), "OFFICE_PS");

    // The second opening is in the same test because SetUp clears the dialog's memory. It ends
    // with Cancel, so what it shows can only come from the first run.
    std::string range, copies;
    ASSERT_TRUE(Run({[&] {
                        range = plat::dlgItemText(Dialog(), kRangeText);
                        copies = plat::dlgItemText(Dialog(), kCopies);
                        Post(plat::IDCANCEL);
                    }},
                    &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(range, "2-4, 7<");
    EXPECT_EQ(copies, "2");
}

// The raster queue takes no PostScript: separations grey, the other setup
// button shows, the use-PPD switch goes and the emitter is dropped; back on
// the PostScript queue its controls return.
TEST_F(PrintDialogTest, SwitchingToARasterQueue) {
    // Snapshots taken inside the steps and checked after the dialog has closed. The braces in the
    // steps fill the members in order, so a new member must be added in the same place there.
    struct Seen {
        bool separations, setup, other, ppd;
    } onRaster{}, back{};
    bool ok = false;
    ASSERT_TRUE(Run({[&] {
                         EXPECT_TRUE(Enabled(kSeparations));
                         EXPECT_TRUE(Shown(kSetup));
                         EXPECT_FALSE(Shown(kOtherSetup));
                         Choose(kPrinter, 1);
                     },
                     [&] {
                         // Choose() posts its notifications, so the controls are still in their
                         // old state when that step ends. The snapshot is taken one step later for
                         // that reason.
                         onRaster = {Enabled(kSeparations), Shown(kSetup), Shown(kOtherSetup), Enabled(kUsePPD)};
                         Choose(kPrinter, 0);
                     },
                     [&] {
                         back = {Enabled(kSeparations), Shown(kSetup), Shown(kOtherSetup), Enabled(kUsePPD)};
                         // Goes to the raster queue once more, so that OK is pressed there and the
                         // result describes a raster job after the switch back was checked.
                         Choose(kPrinter, 1);
                     },
                     [&] { Post(plat::IDOK); }},
                    &ok));
    EXPECT_FALSE(onRaster.separations);
    EXPECT_FALSE(onRaster.setup);
    EXPECT_TRUE(onRaster.other);
    EXPECT_FALSE(onRaster.ppd);
    EXPECT_TRUE(back.separations);
    EXPECT_TRUE(back.setup);
    EXPECT_FALSE(back.other);
    EXPECT_TRUE(back.ppd);
    ASSERT_TRUE(ok);
    ASSERT_NE(result.settings, nullptr);
    // The emitter is there for the PostScript queue, as the first dialog test checks, and has to
    // be gone here. A leftover one would carry PostScript settings into a raster job.
    EXPECT_EQ(result.settings->GetEmitter(), nullptr);
    EXPECT_FALSE(GetTagBool(result.settings, printtag::kUseDescription));
    EXPECT_FALSE(GetTagBool(result.settings, printtag::kSeparations));
    ASSERT_NE(result.printer, nullptr);
    // Non-zero is the answer for the raster queue; the PostScript queue gives 0.
    EXPECT_NE(result.printer->IsPostScript(), 0);
    EXPECT_EQ(GetDocumentPrinterProperty(DocumentHeaderOf(doc.get())), "PHOTO_RASTER");
}

// Typed scales are held within 10 and 1000 percent; separations and tiling
// reach the settings.
TEST_F(PrintDialogTest, ScalesSeparationsAndTiling) {
    // Percent typed against the factor stored: 5 is raised to 10 percent, 0.10; 2000 is cut to
    // 1000 percent, 10.0; 50 lies inside the limits and is stored as 0.5.
    struct Case {
        const char* typed;
        Fixed stored;
    } cases[] = {{"5", DoubleToFixed(0.10)}, {"2000", 10 * kFixedOne}, {"50", kFixedOne / 2}};
    for (const Case& c : cases) {
        bool ok = false;
        ASSERT_TRUE(Run({[&] {
                             Type(kScale, c.typed);
                             Click(kSeparations);
                             plat::checkDlgButton(Dialog(), kComposite, plat::BST_UNCHECKED);
                             Click(kTile);
                             // The tile modes count from zero, and index 1 is the one that has to
                             // arrive in the settings as kTilingAuto.
                             Choose(kTileMode, 1);
                             Post(plat::IDOK);
                         }},
                        &ok));
        ASSERT_TRUE(ok) << c.typed;
        // There is one scale field in the dialog, and it has to set both axes to the same value.
        EXPECT_EQ(GetTagFixed(result.settings, printtag::kScaleX), c.stored) << c.typed;
        EXPECT_EQ(GetTagFixed(result.settings, printtag::kScaleY), c.stored) << c.typed;
        EXPECT_TRUE(GetTagBool(result.settings, printtag::kSeparations));
        EXPECT_EQ(GetTagInt(result.settings, printtag::kTiling), kTilingAuto);
        // The next round fills result again, so this round's objects are released first. The reset
        // keeps TearDown from meeting pointers that were already released here.
        ReleaseObj(result.settings);
        ReleaseObj(result.printer);
        result = PrintDialogResult{};
    }
}

// No queue at all, or a document printer that is not listed (no default
// to fall back on): warning 1008 and the dialog ends without a job.
TEST_F(PrintDialogTest, NoUsablePrinterEndsSilently) {
    // Round 0 has no queues at all. Round 1 lists both queues but marks neither as default, so the
    // unknown name "GONE" cannot be replaced by another printer.
    for (int round = 0; round < 2; ++round) {
        gNoQueues = round == 0;
        gNoDefault = round == 1;
        GetPrinterServices(nullptr);
        SetDocumentPrinterName("GONE", DocumentHeaderOf(doc.get()));
        const int32_t before = WarningCount(kNoPrinterWarning);
        // Starts as true, so the false expected below must have been written by the dialog call.
        bool answer = true;
        {
            // No script is needed because the call is expected to return by itself, before a
            // dialog waits for input.
            plat::testing::ExpectModalRuns driven;
            answer = ShowPrintDialog(doc.get(), false, false, &result);
        }
        EXPECT_FALSE(answer) << round;
        EXPECT_EQ(WarningCount(kNoPrinterWarning), before + 1) << round;
        EXPECT_EQ(result.settings, nullptr);
    }
}

// Presets: the folder's files are listed lower-cased (dot files skipped);
// a chosen preset's values reach the settings, a change shows "+name" and
// changing it back the plain name; a broken preset changes nothing; OK
// keeps the preset's name. An unusable PPD gives warning 19.
TEST_F(PrintDialogTest, PresetsAndAnUnusablePPD) {
    std::filesystem::create_directories(folder);
    // A preset holds one "(tag) (value)" pair per line. Tiling 2 is the automatic mode, and 655360
    // is 10 * 65536, the overlap of 10 in fixed point that is checked at the end.
    std::ofstream(folder / "Mine.prp", std::ios::binary) << "(15202) (1)\r\n(15427) (2)\r\n(15420) (655360)\r\n";
    // The first line is well formed and the second is not. The file has to be refused as a whole,
    // so reading it line by line straight into the settings would be wrong.
    std::ofstream(folder / "broken.prp", std::ios::binary) << "(15202) (1)\r\n(15427) two\r\n";
    std::ofstream(folder / ".hidden", std::ios::binary) << "(15202) (1)\r\n";
    // Lies next to the preset folder, not in it, so it cannot turn up among the presets. TearDown
    // does not reach it there, and the test deletes it at its end.
    const std::filesystem::path bad = folder.parent_path() / "bad.ppd";
    std::ofstream(bad, std::ios::binary) << "this is not a printer description\n";
    gChosenPPD = bad.string();
    SetPPDChooserForTesting([](const std::string&) { return gChosenPPD; });
    const int32_t badPPD = WarningCount(kBadPPDWarning);

    std::vector<std::string> presets;
    std::string afterChange, afterBack, afterBroken;
    bool ok = false;
    ASSERT_TRUE(Run({[&] {
                         presets = Entries(kPreset);
                         Choose(kPreset, 1);  // "mine.prp"
                     },
                     [&] {
                         EXPECT_EQ(Selected(kPreset), "mine.prp");
                         // One changed value is enough to make the settings differ from the
                         // preset. The following step reads the combo, which then shows the name
                         // with a plus sign.
                         Click(kSeparations);
                         plat::checkDlgButton(Dialog(), kComposite, plat::BST_UNCHECKED);
                     },
                     [&] {
                         afterChange = Selected(kPreset);
                         // Puts the same value back. The plain name has to return, so the mark
                         // depends on comparing values with the preset and not on whether
                         // something was ever touched.
                         Click(kComposite);
                         plat::checkDlgButton(Dialog(), kSeparations, plat::BST_UNCHECKED);
                     },
                     [&] {
                         afterBack = Selected(kPreset);
                         const std::vector<std::string> now = Entries(kPreset);
                         // The index is looked up by name because the entries may have shifted
                         // since the first step, for example through the marked "+mine.prp".
                         for (size_t i = 0; i < now.size(); ++i)
                             if (now[i] == "broken.prp")
                                 Choose(kPreset, static_cast<int>(i));
                     },
                     [&] {
                         afterBroken = Selected(kPreset);
                         // The chooser answers at once with the unusable file. The dialog stays
                         // open after the warning, so the last step can still press OK.
                         Click(kChoosePPD);
                     },
                     [&] { Post(plat::IDOK); }},
                    &ok));
    EXPECT_EQ(presets, (std::vector<std::string>{"broken.prp", "mine.prp"}));
    EXPECT_EQ(afterChange, "+mine.prp");
    EXPECT_EQ(afterBack, "mine.prp");
    EXPECT_EQ(afterBroken, "mine.prp") << "the broken preset was not taken";
    EXPECT_EQ(WarningCount(kBadPPDWarning), badPPD + 1);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(GetTagBool(result.settings, printtag::kCropMarks));
    EXPECT_EQ(GetTagInt(result.settings, printtag::kTiling), kTilingAuto);
    EXPECT_EQ(GetTagFixed(result.settings, printtag::kOverlap), 10 * kFixedOne);
    // Two outcomes are accepted: no description in the settings, or one that is present but
    // switched off. In both cases the unusable file does not affect the job.
    EXPECT_EQ(GetTagObject(result.settings, printtag::kDescription) == nullptr ||
                  !GetTagBool(result.settings, printtag::kUseDescription),
              true)
        << "the unusable PPD was not attached";
    // Tag 15593 carries the name of the preset in use, in the lower-case form of the list and
    // without the plus sign.
    auto* name = ObjectCast<MString>(GetTagObject(result.settings, 15593));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetString(), "mine.prp");
    std::filesystem::remove(bad);
}

// With no preset at all, applying one saves the current settings as the
// default preset, which is then listed and chosen; OK keeps the include
// file preference in tag 15569.
TEST_F(PrintDialogTest, NoPresetsSavesTheDefault) {
    // Set before the dialog opens, so that the value has a way into the settings. The last line of
    // the test puts "UserPrep" in its place for what runs afterwards.
    SetPrefByName("UserPSIncludeFile", "MyPrep");
    std::string chosen;
    bool ok = false;
    ASSERT_TRUE(Run({[&] {
                         EXPECT_TRUE(Entries(kPreset).empty());
                         // The list is empty, so there is no entry to select and Choose() would
                         // not fit. The SELENDOK notification alone is what applies a preset.
                         Post(kPreset, plat::CBN_SELENDOK);
                     },
                     [&] {
                         chosen = Selected(kPreset);
                         Post(plat::IDOK);
                     }},
                    &ok));
    EXPECT_EQ(chosen, "default.set");
    // Checks the file on disk as well as the combo, since the entry alone would not prove that the
    // settings were saved.
    EXPECT_TRUE(std::filesystem::exists(folder / "default.set"));
    ASSERT_TRUE(ok);
    auto* include = ObjectCast<MString>(GetTagObject(result.settings, 15569));
    ASSERT_NE(include, nullptr);
    EXPECT_EQ(include->GetString(), "MyPrep");
    SetPrefByName("UserPSIncludeFile", "UserPrep");
}

// ---------------------------------------------------------------- job

std::string gJobFile;

// Separations chosen in the dialog reach the job from File > Print: a
// print-to-file job of a red square and a six-ink square prints one page
// per plate with ink, each plate page carrying its own plate, as
// Ghostscript's tiffsep device separates them; with six-colour printing the
// orange plate prints too.
TEST_F(PrintDialogTest, SeparationsChosenInTheDialogPrintPlates) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    Object* page = doc->GetPageList()->At(0);
    PutTagFixed(page, tag::kPageWidth, 400 * kFixedOne);
    PutTagFixed(page, tag::kPageHeight, 500 * kFixedOne);
    Layer* layer = doc->AccessBlock()->GetDefaultLayer();
    // Read after the new width and height are stored. The squares are placed relative to this
    // corner, so they lie on the page wherever it sits in the document.
    const FixedRect r = PageGetRect(page);
    // Inks run from 0 to 65535. Full magenta and yellow without cyan and black give red, so this
    // square puts ink on exactly two plates.
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<Path> square(testdoc::FilledRect(FixedRect{r.x0 + 50 * kFixedOne, r.y0 + 50 * kFixedOne,
                                                    r.x0 + 150 * kFixedOne, r.y0 + 150 * kFixedOne},
                                          red.get()));
    square->AddTo(layer, kAppendIndex);
    OPtr<Color6> six(NewColor6());
    // Only the fifth of the six inks is set. That is the one expected on the Orange plate when
    // six-colour printing is on.
    six->SetSixInks(0, 0, 0, 0, 65535, 0);
    // From 200 to 250 in both directions, clear of the red square at 50 to 150. The two don't
    // overlap, so neither can knock ink out of the other's plates.
    OPtr<Path> mark(testdoc::FilledRect(FixedRect{r.x0 + 200 * kFixedOne, r.y0 + 200 * kFixedOne,
                                                  r.x0 + 250 * kFixedOne, r.y0 + 250 * kFixedOne},
                                        six.get()));
    mark->AddTo(layer, kAppendIndex);
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files. This matters because the folder is searched for plate files below.
    const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                      ("iw_printdlg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(out);
    gJobFile = (out / "job.ps").string();
    // Comes before GetPrintJobUi(), so that the set of callbacks taken next already has the print
    // dialog in it. Two answers are then replaced and the whole set is put back.
    InstallPrintDialog();
    PrintJobUi ui = GetPrintJobUi();
    // Stands in for the file dialog: it accepts at once with the prepared path, so print to file
    // does not wait for a user.
    ui.askSavePath = [](const std::string&, const std::string&, const std::string&, std::string* path) {
        *path = gJobFile;
        return true;
    };
    ui.askPrintAnyway = [] { return true; };
    SetPrintJobUi(ui);
    // The destructor also runs when an ASSERT leaves the test early, so the callbacks and the
    // six-colour preference don't carry over to later tests.
    struct Restore {
        ~Restore() {
            SetPrintJobUi(PrintJobUi{});
            SetPrefByName("PrintSixColorInks", "No");
        }
    } restore;

    struct Case {
        const char* sixInks;
        std::vector<std::string> plates;  // the separations with ink, page by page
    } cases[] = {
        // Without six-colour printing the six-ink square prints in its
        // four-colour form (black).
        {"No", {"Black", "Magenta", "Yellow"}},
        {"Yes", {"Magenta", "Yellow", "Orange"}},
    };
    for (const Case& c : cases) {
        // Set before the job starts. Both rounds print the same document, so a difference in the
        // plates comes from this preference.
        SetPrefByName("PrintSixColorInks", c.sixInks);
        std::vector<DialogStep> steps{{[] { return Dialog() != 0; }, [] {
                                           Click(kSeparations);
                                           plat::checkDlgButton(Dialog(), kComposite, plat::BST_UNCHECKED);
                                           // Print to file makes the job ask for a path, which
                                           // askSavePath answers with gJobFile.
                                           Click(kToFile);
                                           Post(plat::IDOK);
                                       }}};
        bool printed = false;
        // The job opens the print dialog itself here, so the script is wrapped around RunPrintJob
        // and not around ShowPrintDialog as in Run(). This checks the path from the dialog's
        // choices to the printed file.
        ASSERT_TRUE(RunDialogScript("PrintJobDialogDriver", std::move(steps), [&] {
            plat::testing::ExpectModalRuns driven;
            PrintJobRequest request;
            request.document = doc.get();
            printed = RunPrintJob(request);
        }));
        ASSERT_TRUE(printed) << c.sixInks;
        ASSERT_TRUE(std::filesystem::exists(gJobFile));
        // tiffsep writes p<n>.tif and one p<n>(<ink>).tif per separation;
        // a separation with ink is one whose file is not blank.
        for (const auto& e : std::filesystem::directory_iterator(out))
            if (e.path().extension() == ".tif")
                std::filesystem::remove(e.path());
        // At 10 dpi a 50 point square is about 7 pixels wide, 50 / 72 * 10, which is enough to see
        // ink and keeps the files small. Changing the folder first keeps the output names plain,
        // and 2>&1 puts error messages into the text shown when the check fails.
        const auto ran = test::RunTool("cd '" + out.string() +
                                       "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiffsep -r10 -o 'p%d.tif' job.ps 2>&1");
        ASSERT_TRUE(ran.has_value());
        // The plate of each printer page, from the job's own comments;
        // only the document's first page carries the squares.
        std::vector<std::pair<int, std::string>> plates;
        {
            std::ifstream in(gJobFile);
            std::string line;
            int docPage = 0;
            while (std::getline(in, line)) {
                // rfind with position 0 tests for a prefix. The prefixes are 8 and 14 characters
                // long, so "%%Page: 1 3" gives document page 1 and "%%PlateColor: Black" gives
                // "Black". A plate is filed under the page comment before it.
                if (line.rfind("%%Page: ", 0) == 0)
                    docPage = std::atoi(line.c_str() + 8);
                else if (line.rfind("%%PlateColor: ", 0) == 0)
                    plates.emplace_back(docPage, line.substr(14));
            }
        }
        std::vector<std::string> inked;
        // Ghostscript numbers its output files from one, so entry n - 1 of plates belongs to the
        // files p<n>. This holds as long as each printer page has one plate comment.
        for (size_t n = 1; n <= plates.size(); ++n) {
            if (plates[n - 1].first != 1)
                continue;
            bool ink = false;
            for (const auto& e : std::filesystem::directory_iterator(out)) {
                const std::string name = e.path().filename().string();
                // The bracket is part of the prefix, so "p1(" does not match the files of page 10
                // and up. It also leaves out the composite p1.tif.
                if (name.rfind("p" + std::to_string(n) + "(", 0) != 0)
                    continue;
                // A separation with ink is not uniform.
                const auto range = test::RunTool("convert '" + e.path().string() +
                                                 "' -format '%[fx:minima] %[fx:maxima]' info: 2>/dev/null");
                // The tool prints the lowest and highest value with a space between. If it gave no
                // output or no space, the position is npos and the file counts as having no ink.
                const size_t space = range ? range->find(' ') : std::string::npos;
                // A blank separation is one even tone, so both numbers are the same text, as in "1
                // 1". One file with two different numbers is enough to mark the page as inked.
                ink = ink || (space != std::string::npos && range->substr(0, space) != range->substr(space + 1));
            }
            if (ink)
                inked.push_back(plates[n - 1].second);
        }
        // Both lists are sorted because the order in which the plates print is not under test. A
        // plate that appears twice would still fail the comparison.
        std::sort(inked.begin(), inked.end());
        std::vector<std::string> expected = c.plates;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(inked, expected) << c.sixInks << ": " << *ran;
        ReleaseObj(result.settings);
    }
    std::filesystem::remove_all(out);
}

// ---------------------------------------------------------------- setup

class PrintSetupTest : public PrintDialogTest {
protected:
    // Adds to the document and queues of the base fixture a settings object bound to a PPD from
    // the source tree. The setup dialog then works on these settings without a print dialog open.
    void SetUp() override {
        PrintDialogTest::SetUp();
        settings = PrintDoc::Create(doc.get(), nullptr, true, false, false);
        OPtr<MFile> file(NewMFile(std::string(IW_SOURCE_DIR) + "/resources/lang/English/PPDs/InkwrightColor.ppd", nullptr));
        OPtr<PPDParser> ppd(PPDParser::Create(file.get(), file->GetDirectory()));
        settings->BindPrinterDescription(ppd.get());
        PutTagString(settings.get(), printtag::kScreenChoice, ppd->GetDefaultScreenName());
        // The preview reads the pages of the current document.
        SetCurrentDocMan(doc.get());
    }
    // Takes things down in the opposite direction: the preview first, since it reads the current
    // document, and the settings before the base class closes the document they were made from.
    void TearDown() override {
        ReleasePrintPreview();
        SetCurrentDocMan(nullptr);
        settings = nullptr;
        PrintDialogTest::TearDown();
    }
    static plat::WindowId SetupWindow() {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Print Setup")
                return w;
        return 0;
    }
    // The panel holding the control (by a control only it has).
    static plat::WindowId Panel(uint32_t marker) {
        // The panels are child dialogs that use the same control ids for different things, so an
        // id alone does not identify one. The label of the marker decides: 103 must contain
        // "S&eparations", 113 "image data", and other markers "Transverse". Hidden panels are
        // found too.
        for (plat::WindowId c : plat::children(SetupWindow()))
            if (plat::isDialog(c) && plat::dlgItem(c, marker) &&
                plat::text(plat::dlgItem(c, marker)).find(marker == 103 ? "S&eparations" : marker == 113 ? "image data" : "Transverse") != std::string::npos)
                return c;
        return 0;
    }
    // The same message as Post() builds, but for a window given by the caller, since the setup
    // controls are spread over the dialog and its panels.
    static void PostTo(plat::WindowId w, uint32_t id, uint32_t note = 0) {
        plat::post(w, plat::Ev::Command, id, id | (note << 16), intptr_t(plat::dlgItem(w, id)));
    }
    // Sets or clears the mark first and then posts the command, so the handler finds the button in
    // its new state.
    static void ClickIn(plat::WindowId w, uint32_t id, bool on = true) {
        plat::checkDlgButton(w, id, on ? plat::BST_CHECKED : plat::BST_UNCHECKED);
        PostTo(w, id);
    }
    bool RunSetup(std::vector<std::function<void()>> acts, bool* answer) {
        std::vector<DialogStep> steps;
        // Besides the window, a step waits until no alert is open. A step that causes a warning,
        // such as loading a broken preset, is therefore over before the next one acts.
        for (auto& act : acts)
            steps.push_back({[] { return SetupWindow() != 0 && !GetOpenAlert(); }, act});
        return RunDialogScript("PrintSetupTestDriver", std::move(steps), [&] {
            plat::testing::ExpectModalRuns driven;
            *answer = RunPrintSetup(0, settings.get(), false, presetCopy);
        });
    }
    static std::string SetupSelected(uint32_t id) {
        const plat::WindowId dlg = SetupWindow();
        const intptr_t at = plat::sendDlgItem(dlg, id, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
        if (at < 0)
            return "";
        std::string text(256, '\0');
        plat::sendDlgItem(dlg, id, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(at), intptr_t(text.data()));
        text.resize(std::char_traits<char>::length(text.c_str()));
        return text;
    }
    // The print dialog's copy of the preset's settings, when the test
    // gives one.
    OPtr<PrintDoc>* presetCopy = nullptr;
    // Every tag as "id=value" text, object values by identity.
    static std::vector<std::string> Tags(PrintDoc* s) {
        // The list follows the order of the tags, so two results are equal only if tags, values
        // and order agree. That makes it fit to check that Cancel restores everything it shows.
        std::vector<std::string> out;
        for (int32_t i = 0; i < s->Count(); ++i) {
            TagValue v;
            const TagId id = s->GetTagAt(i, &v);
            Object* o = GetTagObject(s, id);
            std::string text = std::to_string(id) + "=";
            // A string is written with its text, as in 15569='setup.prp'. An object of another
            // kind gives the bare word "object", so a change inside it, or a swap for another one,
            // does not show in a comparison.
            if (auto* m = ObjectCast<MString>(o))
                text += "'" + m->GetString() + "'";
            else if (o)
                text += "object";
            else
                text += std::to_string(GetTagInt(s, id));
            out.push_back(text);
        }
        return out;
    }
    OPtr<PrintDoc> settings;
};

// Cancel after a change on every panel gives back exactly the tags the
// settings had; OK keeps the changes, field 106 is held at 36 and the tab
// shown last opens next time.
TEST_F(PrintSetupTest, CancelRestoresOkKeeps) {
    const std::vector<std::string> before = Tags(settings.get());
    // Starts as true so that the false after Cancel must come from the dialog.
    bool ok = true;
    // Used in both runs, once followed by Cancel and once by OK. The ASSERTs leave this lambda and
    // not the test, so the following step still closes the dialog.
    const auto changeAll = [&] {
        plat::WindowId sep = Panel(103), img = Panel(113), paper = Panel(109);
        ASSERT_NE(sep, 0u);
        ASSERT_NE(img, 0u);
        ASSERT_NE(paper, 0u);
        // The panels lie inside the dialog, left of the preview.
        const plat::Rect dialog = plat::windowRect(SetupWindow()), panel = plat::windowRect(sep);
        const plat::Rect preview = plat::windowRect(plat::dlgItem(SetupWindow(), setupdlg::kPreviewArea));
        EXPECT_TRUE(panel.left >= dialog.left && panel.top >= dialog.top && panel.right <= preview.left &&
                    panel.bottom <= dialog.bottom)
            << panel.left << "," << panel.top << " " << panel.right << "," << panel.bottom << " in " << dialog.left
            << "," << dialog.top << " " << dialog.right << "," << dialog.bottom;
        ClickIn(sep, 103);
        plat::checkDlgButton(sep, 101, plat::BST_UNCHECKED);
        plat::setDlgItemText(sep, 106, "50");
        // The typed 50 is taken over when the field loses the focus, so that notification is
        // posted by hand. The value is then held at 36.
        PostTo(sep, 106, plat::CBN_KILLFOCUS);
        // Asks for the opposite of the current value, so it is a real change whatever the settings
        // began with.
        ClickIn(img, 104, !GetTagBool(settings.get(), printtag::kCropMarks));
        ClickIn(img, 105);
        plat::checkDlgButton(img, 100, plat::BST_UNCHECKED);
        ClickIn(paper, 104);
        plat::checkDlgButton(paper, 103, plat::BST_UNCHECKED);
        // Posted last, so the imaging tab is the one in front when the dialog closes. It is
        // remembered after Cancel as well, unlike the settings.
        PostTo(SetupWindow(), setupdlg::kImagingTab);
    };
    ASSERT_TRUE(RunSetup({changeAll, [] { PostTo(SetupWindow(), plat::IDCANCEL); }}, &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(Tags(settings.get()), before);
    EXPECT_EQ(RememberedSetupTab(), setupdlg::kImagingTab);

    bool imagingShown = false;
    ASSERT_TRUE(RunSetup({[&] {
                              // Read before changeAll() runs, because that switches to the imaging
                              // tab itself and would hide a wrong tab at opening.
                              imagingShown = plat::isVisible(Panel(113)) && !plat::isVisible(Panel(103));
                              changeAll();
                          },
                          [] { PostTo(SetupWindow(), plat::IDOK); }},
                         &ok));
    EXPECT_TRUE(imagingShown);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(GetTagBool(settings.get(), printtag::kSeparations));
    EXPECT_TRUE(GetTagBool(settings.get(), printtag::kMirrored));
    EXPECT_TRUE(GetTagBool(settings.get(), 15290));
    EXPECT_EQ(GetTagFixed(settings.get(), printtag::kEmitter400), 36 * kFixedOne);
}

// The custom screen of 85 lpi at 600 dpi is named after them and stored.
TEST_F(PrintSetupTest, CustomScreen) {
    bool ok = false;
    // Written as a lambda with two returns, which must have the same type; hence the
    // plat::WindowId(0) in place of a plain 0.
    const auto customDialog = [] {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Custom Screen")
                return w;
        return plat::WindowId(0);
    };
    std::vector<DialogStep> steps{
        {[] { return SetupWindow() != 0; },
         [&] {
             const plat::WindowId sep = Panel(103);
             const intptr_t n = plat::sendDlgItem(sep, 105, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
             // The last entry of the screen combo is the one that opens the custom dialog. Its
             // index comes from the count, so the test does not depend on how many screens the PPD
             // offers.
             plat::sendDlgItem(sep, 105, plat::Ev::Control, plat::CB_SETCURSEL, uintptr_t(n - 1), 0);
             PostTo(sep, 105, plat::CBN_SELCHANGE);
         }},
        {[&] { return customDialog() != 0; },
         [&] {
             const plat::WindowId w = customDialog();
             // Field 100 takes the screen frequency and field 101 the resolution. They come back
             // below as 85 in fixed point and as the plain number 600.
             plat::setDlgItemText(w, 100, "85");
             plat::setDlgItemText(w, 101, "600");
             PostTo(w, plat::IDOK);
         }},
        {[&] { return SetupWindow() != 0 && customDialog() == 0; }, [] { PostTo(SetupWindow(), plat::IDOK); }},
    };
    ASSERT_TRUE(RunDialogScript("PrintSetupTestDriver", std::move(steps), [&] {
        plat::testing::ExpectModalRuns driven;
        ok = RunPrintSetup(0, settings.get(), false);
    }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(GetTagInt(settings.get(), printtag::kResolution), 600);
    EXPECT_EQ(GetTagFixed(settings.get(), printtag::kScreenFrequency), 85 * kFixedOne);
    auto* screen = ObjectCast<MString>(GetTagObject(settings.get(), printtag::kScreenChoice));
    ASSERT_NE(screen, nullptr);
    // Only the beginning of the name is compared, so further text after "85lpi.600dpi" is
    // accepted.
    EXPECT_EQ(screen->GetString().rfind("85lpi.600dpi", 0), 0u) << screen->GetString();
}

// Combo 306 lists the ".prp" files of the include folder after the
// none-entry (dot files and other files left out, names lower-cased) and
// selects the settings' file; choosing the none-entry and OK clear the tag
// and the preference. A file that is not there is cleared at opening.
TEST_F(PrintSetupTest, IncludeFileCombo) {
    // Folder 5 holds the include files. This local name hides the fixture's preset folder, which
    // TearDown still deletes; the one here is removed at the end of the test.
    const std::filesystem::path folder = GetAppFolderPath(5);
    std::filesystem::create_directories(folder);
    // One file for each rule: a capital extension that must be accepted, a dot file, a wrong
    // extension, and a name that sorts before the first to show that the list is ordered.
    for (const char* name : {"Setup.PRP", ".hidden.prp", "notes.txt", "a-first.prp"})
        std::ofstream(folder / name) << "%!\n";
    PutTagString(settings.get(), 15569, "setup.prp");
    std::vector<std::string> entries;
    intptr_t selected = -1;
    bool ok = false;
    ASSERT_TRUE(RunSetup({[&] {
                              const plat::WindowId w = SetupWindow();
                              const intptr_t count = plat::sendDlgItem(w, 306, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
                              for (intptr_t i = 0; i < count; ++i) {
                                  char text[256] = {};
                                  plat::sendDlgItem(w, 306, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(i),
                                                    reinterpret_cast<intptr_t>(text));
                                  entries.push_back(text);
                              }
                              selected = plat::sendDlgItem(w, 306, plat::Ev::Control, plat::CB_GETCURSEL, 0, 0);
                              // Index 0 is the none-entry. The selection found at opening is saved
                              // on the line before, as this would overwrite it.
                              plat::sendDlgItem(w, 306, plat::Ev::Control, plat::CB_SETCURSEL, 0, 0);
                              PostTo(w, 306, plat::CBN_SELCHANGE);
                          },
                          [] { PostTo(SetupWindow(), plat::IDOK); }},
                         &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(entries, (std::vector<std::string>{"None", "a-first.prp", "setup.prp"}));
    // "None" is 0, "a-first.prp" 1 and "setup.prp" 2, so the stored name was matched with the
    // lower-cased entry of Setup.PRP.
    EXPECT_EQ(selected, 2);
    // A missing tag and an empty string both come back as "", since either one means that no
    // include file is set.
    const auto include = [&] {
        auto* text = ObjectCast<MString>(GetTagObject(settings.get(), 15569));
        return text ? text->GetString() : std::string();
    };
    EXPECT_EQ(include(), "");
    MString* pref = GetPrefValue("UserPSIncludeFile");
    EXPECT_TRUE(!pref || pref->GetString().empty());

    // Nothing is touched in the dialog this time. The name has to be dropped because no such file
    // is in the folder.
    PutTagString(settings.get(), 15569, "gone.prp");
    ASSERT_TRUE(RunSetup({[] { PostTo(SetupWindow(), plat::IDOK); }}, &ok));
    EXPECT_EQ(include(), "") << "a missing file is cleared";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// A PPD without variable paper sizes: a stored custom size is cleared when
// the paper panel shows, and the paper list has no custom entry.
TEST_F(PrintSetupTest, CustomSizeClearedWithoutVariablePaper) {
    OPtr<MFile> file(NewMFile(std::string(IW_SOURCE_DIR) + "/tests/data/printers/postscript-two-fonts.ppd", nullptr));
    OPtr<PPDParser> fixed(PPDParser::Create(file.get(), file->GetDirectory()));
    // States what the test depends on. With a PPD that does allow variable sizes, a stored custom
    // size would be valid and the checks below would mean nothing.
    ASSERT_FALSE(fixed->HasVariablePaper());
    // Takes the place of the colour PPD bound in SetUp, before the dialog reads the paper list.
    settings->BindPrinterDescription(fixed.get());
    OPtr<VDict> custom(NewVDict());
    PutTagFixed(custom.get(), 7220, 300 * kFixedOne);
    PutTagObject(settings.get(), printtag::kCustomPaper, custom.get());
    intptr_t papers = -1;
    bool ok = false;
    ASSERT_TRUE(RunSetup({[&] {
                              // Showing the panel is what clears the custom size, and the tab
                              // change is posted, so the papers are counted in the next step.
                              PostTo(SetupWindow(), setupdlg::kPaperTab);
                          },
                          [&] {
                              papers = plat::sendDlgItem(Panel(109), 102, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
                              PostTo(SetupWindow(), plat::IDOK);
                          }},
                         &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(GetTagObject(settings.get(), printtag::kCustomPaper), nullptr);
    // The combo must have as many entries as the PPD has papers; a custom entry would make it one
    // more.
    EXPECT_EQ(papers, static_cast<intptr_t>(fixed->Papers().size())) << "no custom entry";
}

// A drag of the page in the preview leaves a pending placement; Cancel
// takes it back, OK makes it the page's print placement. The artwork
// follows the mouse: a drag left and down moves the printed part of the
// document right and up.
TEST_F(PrintSetupTest, DraggingThePage) {
    Object* page = doc->GetPageList()->At(0);
    const auto drag = [&] {
        const plat::WindowId area = plat::dlgItem(SetupWindow(), setupdlg::kPreviewArea);
        const plat::Rect c = plat::clientRect(area);
        // Mouse positions are packed with y in the high 16 bits and x in the low 16. In an area
        // 200 wide and 300 high the centre is 150 << 16 | 100.
        const intptr_t at = (c.bottom / 2) << 16 | (c.right / 2);
        // Ten pixels left and five down. The x part must not become negative, as its sign bits
        // would spill into y, so the preview has to be more than 20 pixels wide.
        const intptr_t to = (c.bottom / 2 + 5) << 16 | (c.right / 2 - 10);
        // Sent and not posted, so the whole drag has been handled when the lambda returns and the
        // pending placement can be read in the same step.
        plat::send(area, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, at);
        plat::send(area, plat::Ev::MouseMove, 0, plat::MK_LBUTTON, to);
        plat::send(area, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, to);
    };
    Fixed pendingX = 0, pendingY = 0;
    const Fixed printX = GetTagFixed(page, tag::kPagePrintX), printY = GetTagFixed(page, tag::kPagePrintY);
    // Print coordinates that are both zero mean that none were set, and the page's own corner is
    // then the starting point for the drag.
    const FixedPoint origin = printX || printY ? FixedPoint{printX, printY} : FixedPoint{PageGetRect(page).x0, PageGetRect(page).y0};
    bool ok = true;
    ASSERT_TRUE(RunSetup({[&] {
                              drag();
                              pendingX = GetTagFixed(page, tag::kPagePlacementX);
                              pendingY = GetTagFixed(page, tag::kPagePlacementY);
                              PostTo(SetupWindow(), plat::IDCANCEL);
                          }},
                         &ok));
    EXPECT_GT(pendingX, origin.x) << "the artwork moved left on the paper";
    EXPECT_GT(pendingY, origin.y) << "and down";
    // A placement of -1 in fixed point means that nothing is pending. Zero would not do for that,
    // as it is a valid coordinate.
    EXPECT_EQ(GetTagFixed(page, tag::kPagePlacementX), -kFixedOne) << "Cancel took it back";
    EXPECT_EQ(GetTagFixed(page, tag::kPagePrintX), printX);
    EXPECT_EQ(GetTagFixed(page, tag::kPagePrintY), printY);
    ASSERT_TRUE(RunSetup({[&] {
                              drag();
                              PostTo(SetupWindow(), plat::IDOK);
                          }},
                         &ok));
    EXPECT_TRUE(ok);
    // The second drag starts from the same place because Cancel left no trace, so it must arrive
    // at the values noted in the first run.
    EXPECT_EQ(GetTagFixed(page, tag::kPagePrintX), pendingX);
    EXPECT_EQ(GetTagFixed(page, tag::kPagePrintY), pendingY);
}

// The setup dialog's Load button reads a preset file chosen anywhere into
// the settings as a whole: a broken file changes nothing; a good one is
// the preset from then on (its name listed and selected, the preset copy
// replaced). Cancel takes back the settings and the preset copy; OK keeps
// both. The PPD switch and the preset combo are there as in the print
// dialog.
std::string gChosenPreset;

TEST_F(PrintSetupTest, PresetLoadedFromAFile) {
    // Outside the preset folder, so these files are not in the combo to begin with and reach the
    // settings only through the Load button.
    const std::filesystem::path elsewhere = folder.parent_path() / "elsewhere-presets";
    std::filesystem::create_directories(elsewhere);
    std::ofstream(elsewhere / "Night.prp", std::ios::binary) << "(15202) (1)\r\n(15427) (2)\r\n";
    std::ofstream(elsewhere / "broken.prp", std::ios::binary) << "(15202) (1)\r\n(15427) two\r\n";
    SetPresetChooserForTesting([](const std::string&) { return gChosenPreset; });
    OPtr<PrintDoc> copy(PrintDoc::Create(nullptr, nullptr, false, false, false));
    copy->MergeTags(*settings);
    // The dialog gets the address of the smart pointer and can put another object in it. After a
    // run copy has to be read again; a raw pointer taken earlier may be stale.
    presetCopy = &copy;
    const std::vector<std::string> before = Tags(settings.get());
    const std::vector<std::string> copyBefore = Tags(copy.get());

    // Cancel comes first. It must leave settings and copy as they were, so the OK round starts
    // from the same state and both can use the same steps.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "OK" : "Cancel");
        // These begin with the opposite of what is expected, so a step that did not run cannot
        // pass for a correct result.
        bool cropAfterBroken = true, cropAfterNight = false, usePPDShown = false;
        std::string shown;
        bool ok = false;
        ASSERT_TRUE(RunSetup({[&] {
                                  usePPDShown = plat::isVisible(plat::dlgItem(SetupWindow(), kUsePPD)) &&
                                                plat::isVisible(plat::dlgItem(SetupWindow(), kPreset));
                                  gChosenPreset = (elsewhere / "broken.prp").string();
                                  PostTo(SetupWindow(), setupdlg::kLoadPreset);
                              },
                              [&] {
                                  // The first line of the broken file would switch crop marks on.
                                  // False here shows that not even the good line was taken over.
                                  cropAfterBroken = GetTagBool(settings.get(), printtag::kCropMarks);
                                  gChosenPreset = (elsewhere / "Night.prp").string();
                                  PostTo(SetupWindow(), setupdlg::kLoadPreset);
                              },
                              [&] {
                                  cropAfterNight = GetTagBool(settings.get(), printtag::kCropMarks);
                                  // The file lies elsewhere, yet its lower-cased name must now be
                                  // in the combo and selected.
                                  shown = SetupSelected(kPreset);
                                  PostTo(SetupWindow(), keep ? plat::IDOK : plat::IDCANCEL);
                              }},
                             &ok));
        EXPECT_TRUE(usePPDShown);
        EXPECT_FALSE(cropAfterBroken) << "a broken preset file changes nothing";
        EXPECT_TRUE(cropAfterNight);
        EXPECT_EQ(shown, "night.prp");
        EXPECT_EQ(ok, keep);
        if (!keep) {
            EXPECT_EQ(Tags(settings.get()), before);
            EXPECT_EQ(Tags(copy.get()), copyBefore) << "the preset copy as at opening";
        } else {
            EXPECT_TRUE(GetTagBool(settings.get(), printtag::kCropMarks));
            EXPECT_EQ(GetTagInt(settings.get(), printtag::kTiling), kTilingAuto);
            auto* name = ObjectCast<MString>(GetTagObject(settings.get(), 15593));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->GetString(), "night.prp");
            ASSERT_TRUE(copy);
            EXPECT_TRUE(GetTagBool(copy.get(), printtag::kCropMarks)) << "the loaded preset is the preset copy";
        }
    }
    // TearDown resets the PPD chooser but not this one. presetCopy points to a local of this test
    // and is cleared along with it.
    SetPresetChooserForTesting(nullptr);
    presetCopy = nullptr;
    std::filesystem::remove_all(elsewhere);
}

// ---------------------------------------------------------- colour button

// The colour-management button runs the shell's colour dialog over the
// print dialog; an OK that changes the kind shows the new kind in the
// summary, a Cancel leaves the summary alone. Without a dialog installed
// the button is greyed.
struct ColorDialogSeen {
    int runs = 0;
    plat::WindowId owner = 0;
    // The answer that the fake dialog gives next. A step sets it before posting the button's
    // command.
    intptr_t answer = plat::IDOK;
};
ColorDialogSeen gColorDialog;

// Takes the place of the shell's colour dialog and returns at once. It notes the call and its
// owner, and changes the preference only for OK, as a real dialog would leave it alone on Cancel.
intptr_t FakeColorDialog(plat::WindowId owner) {
    ++gColorDialog.runs;
    gColorDialog.owner = owner;
    if (gColorDialog.answer == plat::IDOK)
        SetPrefByName("ColorManage", "2");
    return gColorDialog.answer;
}

std::string SummaryLine(plat::WindowId dialog, intptr_t item) {
    TreeViewWrapper view;
    view.Init(plat::dlgItem(dialog, kSummary));
    for (plat::TreeItem at = view.NextItem(0); at; at = view.NextItem(at))
        if (view.GetItemData(at) == item)
            return view.GetItemText(at);
    return "<none>";
}

TEST_F(PrintDialogTest, ColourManagementButton) {
    // "0" is the kind that the summary shows as " None". The fake dialog later sets "2", shown as
    // " Display tables".
    SetPrefByName("ColorManage", "0");
    bool ok = false;
    bool enabledWithout = true;
    // The first run is done before a runner is installed, to see the button greyed. The button's
    // state is decided at opening, so the second case needs a new dialog.
    ASSERT_TRUE(Run({[&] {
                        enabledWithout = Enabled(kColorManagement);
                        Post(plat::IDCANCEL);
                    }},
                    &ok));
    EXPECT_FALSE(enabledWithout);

    SetPrintColorDialogRunner(&FakeColorDialog);
    gColorDialog = {};
    // Text 34 of the list is the label of the line, and the same number identifies the line in the
    // tree for SummaryLine().
    const std::string label = LoadLanguageListString(kPrintSummaryTexts, 34);
    const std::string none = label + " None", tables = label + " Display tables";
    std::vector<std::string> seen;
    plat::WindowId printWindow = 0;
    ASSERT_TRUE(Run({[&] {
                         printWindow = Dialog();
                         EXPECT_TRUE(Enabled(kColorManagement));
                         seen.push_back(SummaryLine(Dialog(), 34));
                         // Cancel is tried first, while the preference is still "0". If it came
                         // after OK, a wrongly updated line could not be told from the one already
                         // there.
                         gColorDialog.answer = plat::IDCANCEL;
                         Post(kColorManagement, plat::BN_CLICKED);
                     },
                     [&] {
                         seen.push_back(SummaryLine(Dialog(), 34));
                         gColorDialog.answer = plat::IDOK;
                         Post(kColorManagement, plat::BN_CLICKED);
                     },
                     [&] {
                         seen.push_back(SummaryLine(Dialog(), 34));
                         Post(plat::IDCANCEL);
                     }},
                    &ok));
    // The runner is a global setting that TearDown does not touch, so it is removed here for the
    // tests that follow.
    SetPrintColorDialogRunner(nullptr);
    EXPECT_EQ(gColorDialog.runs, 2);
    EXPECT_EQ(gColorDialog.owner, printWindow);
    // Read at opening, after Cancel and after OK: the text stays the same through Cancel and
    // changes once the new kind was accepted.
    EXPECT_EQ(seen, (std::vector<std::string>{none, none, tables}));
}

}  // namespace
}  // namespace fwtest::print_dialog_test
