// The document report's options, as the user works the dialog: the table
// opens from the "ReportOpt" keys, a Ctrl-click sets or clears the first
// eight boxes of the clicked box's group only, the tabs show one group's
// boxes, OK writes the 44 keys and Cancel none; a group with every box off
// loses its flag and its section of the report; the viewer's text saves
// without a terminating zero, and a failing save leaves no file.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "Core/Db/AppShell.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/CommonDialogs.h"
#include "Win/Framework/DialogControls.h"
#include "Win/Shell/DocumentReport.h"
#include "platform/app.h"
#include "platform/commondlg.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/PrivateCups.h"

namespace fwtest::document_report_test {
namespace {

using namespace iw;
namespace fs = std::filesystem;

std::string Pref(const std::string& name) {
    MString* value = GetPrefValue(name);
    return value ? value->GetString() : std::string();
}

class DocumentReportTest : public LanguageFrameworkTest {
protected:
    bool RunOptions(const std::function<void(plat::WindowId)>& act, uint32_t button, bool* answer) {
        bool shown = false;
        RunWithDialogDriver(
            "ReportOptionsTestDriver",
            [&] {
                if (shown)
                    return;
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Document Report") {
                        shown = true;
                        act(w);
                        plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                        return;
                    }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                *answer = RunReportOptions();
            });
        return shown;
    }
    static void Click(plat::WindowId w, uint32_t id) {
        plat::checkDlgButton(w, id, IsDlgItemChecked(w, id) ? plat::BST_UNCHECKED : plat::BST_CHECKED);
        plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, plat::BN_CLICKED), intptr_t(plat::dlgItem(w, id)));
    }
};

TEST_F(DocumentReportTest, CtrlClickSetsTheGroupsBoxesAndOKWritesTheKeys) {
    RegisterPrefs();
    SetPrefByName("ReportOpt10", "No");
    SetPrefByName("ReportOpt11", "No");
    SetPrefByName("ReportOpt00", "No");
    bool answer = false;
    struct Seen {
        bool group1ShownAfterTab = false, group0HiddenAfterTab = false, started = true;
        bool both = false, groupZeroUntouched = false;
    } seen;
    ASSERT_TRUE(RunOptions(
        [&](plat::WindowId w) {
            seen.started = IsDlgItemChecked(w, 400);
            plat::send(w, plat::Ev::Command, 201, plat::makeWparam(201, plat::BN_CLICKED), intptr_t(plat::dlgItem(w, 201)));
            seen.group1ShownAfterTab = plat::isVisible(plat::dlgItem(w, 400)) && plat::isVisible(plat::dlgItem(w, 401));
            seen.group0HiddenAfterTab = !plat::isVisible(plat::dlgItem(w, 300));
            plat::testing::setAsyncKey(plat::VK_CONTROL, true);
            Click(w, 401);  // on, with Ctrl: both items of group 1 off -> on
            plat::testing::setAsyncKey(plat::VK_CONTROL, false);
            seen.both = IsDlgItemChecked(w, 400) && IsDlgItemChecked(w, 401);
            seen.groupZeroUntouched = !IsDlgItemChecked(w, 300) && IsDlgItemChecked(w, 301);
            // Every box of group 5 off.
            CheckDlgItem(w, 800, false);
            CheckDlgItem(w, 801, false);
        },
        plat::IDOK, &answer));
    EXPECT_TRUE(answer);
    EXPECT_FALSE(seen.started);
    EXPECT_TRUE(seen.group1ShownAfterTab);
    EXPECT_TRUE(seen.group0HiddenAfterTab);
    EXPECT_TRUE(seen.both);
    EXPECT_TRUE(seen.groupZeroUntouched);
    EXPECT_EQ(Pref("ReportOpt10"), "Yes");
    EXPECT_EQ(Pref("ReportOpt11"), "Yes");
    EXPECT_EQ(Pref("ReportOpt00"), "No");
    EXPECT_EQ(Pref("ReportOpt50"), "No");
    EXPECT_EQ(Pref("ReportOpt51"), "No");
    EXPECT_EQ(Pref("ReportOpt12"), "") << "only the 44 used keys are written";
    int16_t flags[kReportSections] = {};
    ReportOptions table{};
    GetReportOptions(flags, &table);
    EXPECT_EQ(flags[5], 0) << "a group with every box off has no flag";
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(table[1][0], 1);
    EXPECT_EQ(table[0][8], 0) << "unused items stay 0";
    // Cancel writes nothing.
    ASSERT_TRUE(RunOptions([&](plat::WindowId w) { CheckDlgItem(w, 300, true); }, plat::IDCANCEL, &answer));
    EXPECT_FALSE(answer);
    EXPECT_EQ(Pref("ReportOpt00"), "No");
}

TEST_F(DocumentReportTest, AGroupTurnedOffHasNoSectionInTheReport) {
    RegisterPrefs();
    DocMan doc;
    SetCurrentDocMan(&doc);
    ReportOptions& table = ReportOptionTable();
    LoadReportOptions(&table);
    const std::string all = CurrentDocumentReport();
    for (int32_t i = 0; i < kReportItemsUsed[4]; ++i)
        table[4][size_t(i)] = 0;
    const std::string fewer = CurrentDocumentReport();
    SetCurrentDocMan(nullptr);
    EXPECT_FALSE(all.empty());
    EXPECT_LT(fewer.size(), all.size()) << "the layers' section is gone";
    EXPECT_EQ(fewer.find('\0'), std::string::npos);
}

TEST_F(DocumentReportTest, SavedTextHasNoZeroByteAndAFailedSaveLeavesNoFile) {
    const fs::path dir = fs::temp_directory_path() / ("iw_report_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string text = "Report line 1\nline 2\n";
    OPtr<MFile> file(NewMFile((dir / "report.TXT").string(), nullptr));
    SaveReportText(text, file.get());
    std::ifstream in(dir / "report.TXT", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, text);
    // A file in a folder that does not exist cannot be written: the error
    // passes on and nothing is left behind.
    OPtr<MFile> bad(NewMFile((dir / "missing" / "report.TXT").string(), nullptr));
    EXPECT_THROW(SaveReportText(text, bad.get()), ExceptionRec);
    EXPECT_FALSE(fs::exists(dir / "missing"));
    fs::remove_all(dir);
}

// The viewer's Save as the user works it: the report of the current
// document offered in the dialog "ReportDoc", a name typed without an
// extension saved as ".TXT", the file holding the viewed text without a
// terminating zero; the viewer stays open after saving.
TEST_F(DocumentReportTest, TheViewersSaveWritesTheReportUnderTheTypedNameWithTXT) {
    const fs::path dir = fs::temp_directory_path() / ("iw_report_view_" + std::to_string(::getpid()));
    // The save dialog moves the current folder to the chosen one (the
    // folder is removed at the end).
    const fs::path cwd = fs::current_path();
    fs::create_directories(dir);
    DocMan doc;
    SetCurrentDocMan(&doc);
    const std::string expected = CurrentDocumentReport();
    ASSERT_FALSE(expected.empty());
    std::string key;
    bool stillOpen = false, shown = false;
    RunWithDialogDriver(
        "ReportViewerTestDriver",
        [&] {
            if (shown)
                return;
            for (plat::WindowId w : plat::topLevels())
                if (plat::isDialog(w) && plat::isVisible(w) && plat::dlgItem(w, kReportSaveItem)) {
                    shown = true;
                    plat::testing::repeatUntil([&] {
                        const plat::WindowId frame = plat::testing::fileDialogFrame();
                        if (!frame)
                            return false;
                        for (plat::WindowId child : plat::children(frame))
                            if (auto* record = reinterpret_cast<CommonFileDialog*>(plat::prop(child, kCommonDialogProp)))
                                key = record->GetKeyName();
                        plat::testing::acceptFileDialog((dir / "myreport").string());
                        return true;
                    });
                    plat::send(w, plat::Ev::Command, kReportSaveItem, kReportSaveItem,
                               intptr_t(plat::dlgItem(w, kReportSaveItem)));
                    stillOpen = plat::isWindow(w) && plat::isVisible(w);
                    plat::post(w, plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL, 0);
                    return;
                }
        },
        [&] {
            plat::testing::ExpectModalRuns driven;
            EXPECT_TRUE(WriteDocumentReport());
        });
    SetCurrentDocMan(nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(key, "ReportDoc");
    EXPECT_TRUE(stillOpen);
    ASSERT_TRUE(fs::exists(dir / "myreport.TXT"));
    std::ifstream in(dir / "myreport.TXT", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.find('\0'), std::string::npos);
    fs::current_path(cwd);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace fwtest::document_report_test

namespace fwtest::document_report_print_test {
namespace {

using namespace iw;

// Ghostscript reads the printed report back: the lines on their rows, the
// number of pages.
std::string TextOf(const std::string& job) {
    return test::ToolOutput("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- - 2>&1 <<'IWJOB'\n" +
                            job + "\nIWJOB\n");
}

int Pages(const std::string& job) {
    const std::string out =
        test::ToolOutput("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox - 2>&1 <<'IWJOB'\n" + job + "\nIWJOB\n");
    int pages = 0;
    for (size_t at = out.find("%%BoundingBox"); at != std::string::npos; at = out.find("%%BoundingBox", at + 1))
        ++pages;
    return pages;
}

TEST(DocumentReportPrint, LinesFillPagesAndEveryPageIsEnded) {
    if (!test::ToolAvailable("gs"))
        GTEST_SKIP() << "no Ghostscript";
    // A paper whose area is 5 rows of 12 points high: 4 lines a page.
    const ReportPaper small{36, 100, 400, 160};
    const struct {
        const char* label;
        std::string text;
        int pages;
    } cases[] = {
        {"one line", "Only line", 1},
        {"a short report", "a\r\nb\r\n", 1},
        {"exactly a page", "1\n2\n3\n4\n", 1},
        {"one more", "1\n2\n3\n4\n5\n", 2},
        {"empty", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string job = ReportPostScript(c.text, small);
        EXPECT_EQ(Pages(job), c.pages);
        EXPECT_EQ(TextOf(job).find("Error"), std::string::npos);
    }
    // The one line's cell starts one line height below the top: its
    // baseline the ascent below that.
    const std::string job = ReportPostScript("Only line", small);
    EXPECT_NE(job.find("36.00 140.00 moveto (Only line) show"), std::string::npos) << job;
    EXPECT_NE(TextOf(job).find("Only line"), std::string::npos);
    // Parentheses, backslashes and long lines survive.
    const std::string odd = ReportPostScript("a (b) \\c " + std::string(200, 'x'), small);
    const std::string seen = TextOf(odd);
    EXPECT_NE(seen.find("a (b) \\c"), std::string::npos) << seen;
    EXPECT_EQ(seen.find(std::string(128, 'x')), std::string::npos) << "127 characters a line";
}

// The page bounds Ghostscript's bbox device finds, one per printed page
// (x0 y0 x1 y1 in points).
std::vector<std::array<double, 4>> PageBounds(const std::string& job) {
    const std::string out =
        test::ToolOutput("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox - 2>&1 <<'IWJOB'\n" + job + "\nIWJOB\n");
    std::vector<std::array<double, 4>> pages;
    const std::string key = "%%HiResBoundingBox:";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
        std::array<double, 4> box{};
        std::istringstream in(out.substr(at + key.size()));
        in >> box[0] >> box[1] >> box[2] >> box[3];
        pages.push_back(box);
    }
    return pages;
}

// The report printed as the viewer's Print button does: the print dialog
// (title item 10 of list 22214) answered OK, the job spooled by a private
// CUPS queue whose description gives an A4 area of 18 36 577 806 points;
// Ghostscript reads the spooled job back.
class DocumentReportQueueTest : public LanguageFrameworkTest {
protected:
    static void SetUpTestSuite() {
        LanguageFrameworkTest::SetUpTestSuite();
        cups = new test::PrivateCups("Report_PS", std::string(IW_TEST_DATA_DIR) + "/printers/postscript-two-fonts.ppd");
    }
    static void TearDownTestSuite() {
        delete cups;
        cups = nullptr;
    }
    void SetUp() override {
        LanguageFrameworkTest::SetUp();
        if (!cups->Ready())
            GTEST_SKIP() << "no private CUPS service could be started here";
        if (!test::ToolAvailable("gs"))
            GTEST_SKIP() << "no Ghostscript";
    }
    // Prints the text, the print dialog ended with the button; the dialog's
    // title, and PrintReport's answer.
    bool Print(const std::string& text, uint32_t button, std::string* title) {
        bool shown = false, printed = false;
        RunWithDialogDriver(
            "ReportPrintTestDriver",
            [&] {
                if (shown)
                    return;
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::isVisible(w) && plat::dlgItem(w, plat::kPrintDialogPrinterList)) {
                        shown = true;
                        *title = plat::text(w);
                        plat::post(w, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(w, button)));
                        return;
                    }
            },
            [&] {
                plat::testing::ExpectModalRuns driven;
                printed = PrintReport(text);
            });
        EXPECT_TRUE(shown) << "the print dialog";
        return printed;
    }
    static inline test::PrivateCups* cups = nullptr;
};

TEST_F(DocumentReportQueueTest, TheSpooledJobHoldsEveryLineOnItsRowAndEndsEveryPage) {
    constexpr double kTop = 806, kLine = 12;
    // 770 points of area: 64 rows, 63 lines a page.
    constexpr int kPerPage = 63;
    std::string long_;
    std::vector<std::string> lines;
    for (int i = 1; i <= 2 * kPerPage + 4; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "Report line %03d", i);
        lines.push_back(line);
        long_ += std::string(line) + "\r\n";
    }
    const struct {
        const char* label;
        std::string text;
        size_t pages;
    } cases[] = {
        {"one line", "Only line", 1},
        {"a short report", "Fonts\r\n   Courier\r\n", 1},
        {"three pages", long_, 3},
    };
    size_t jobs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string title;
        EXPECT_TRUE(Print(c.text, plat::IDOK, &title));
        EXPECT_EQ(title, LoadListString(22214, 10));
        const std::vector<std::string> spooled = cups->WaitForJobs(++jobs);
        ASSERT_EQ(spooled.size(), jobs);
        const std::string& job = spooled.back();
        const auto bounds = PageBounds(job);
        EXPECT_EQ(bounds.size(), c.pages) << "every page ended, none more";
        const std::string read = TextOf(job);
        EXPECT_EQ(read.find("Error"), std::string::npos) << read;
        if (c.text.find('\n') == std::string::npos && !bounds.empty()) {
            // The first line's ink lies in the second row: between one and
            // two line heights below the top of the area.
            EXPECT_LE(bounds[0][3], kTop - kLine) << "below the first row";
            EXPECT_GE(bounds[0][1], kTop - 2 * kLine) << "above the third row";
            EXPECT_GE(bounds[0][0], 18) << "from the area's left edge";
        }
        if (c.pages == 3) {
            // Every line, in order; the last page holds the four left over.
            size_t at = 0;
            for (const std::string& line : lines) {
                at = read.find(line, at);
                ASSERT_NE(at, std::string::npos) << line;
            }
            ASSERT_EQ(bounds.size(), 3u);
            EXPECT_GT(bounds[2][1], kTop - 6 * kLine) << "four lines on the last page";
            EXPECT_LT(bounds[0][1], 36 + 2 * kLine) << "a full page reaches the bottom rows";
        }
    }
    // Cancel in the print dialog is no failure and prints nothing.
    std::string title;
    EXPECT_TRUE(Print("Not printed", plat::IDCANCEL, &title));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(cups->SpooledJobs().size(), jobs);
}

}  // namespace
}  // namespace fwtest::document_report_print_test
