// Collect for Output as the user runs it in the program: the unsaved
// document saved first, the document report's options asked, the report
// saved in the "Collect" dialog, and the folder chosen there receiving the
// document's file beside the report, which is the document report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Core/Props/Prefs.h"
#include "Win/Framework/CommonDialogs.h"
#include "Win/Shell/CollectOutput.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/AppDocumentTest.h"

namespace iw::collect_command_test {
namespace {

namespace fs = std::filesystem;

class CollectCommand : public apptest::AppDocumentTest {};

TEST_F(CollectCommand, TheDocumentReportIsSavedWhereTheFilesGo) {
    StartWithDocument("collect-command");
    SetPrefByName("ShowFontCollectionWarning", "No");
    const fs::path work = dir / "work", out = dir / "out";
    fs::create_directories(work);
    fs::create_directories(out);
    const fs::path cwd = fs::current_path();
    // Each modal window in turn: the save question (OK), the document's
    // Save As, the report options (OK) and the report's save dialog.
    std::vector<std::string> seen;
    std::set<plat::WindowId> answered;
    bool done = false;
    plat::testing::repeatUntil([&] {
        if (const plat::WindowId frame = plat::testing::fileDialogFrame()) {
            if (answered.count(frame))
                return false;
            std::string key;
            for (plat::WindowId child : plat::children(frame))
                if (auto* record = reinterpret_cast<CommonFileDialog*>(plat::prop(child, kCommonDialogProp)))
                    key = record->GetKeyName();
            answered.insert(frame);
            seen.push_back("file:" + key);
            const bool report = key == "Collect";
            plat::testing::acceptFileDialog(report ? (out / "collected").string() : (work / "doc.iw10").string());
            done = report;
            return done;
        }
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && !answered.count(w) && plat::dlgItem(w, plat::IDOK)) {
                answered.insert(w);
                seen.push_back(plat::text(w));
                plat::post(w, plat::Ev::Command, plat::IDOK, plat::IDOK, intptr_t(plat::dlgItem(w, plat::IDOK)));
                return false;
            }
        return false;
    });
    {
        plat::testing::ExpectModalRuns driven;
        CollectForOutput();
    }
    fs::current_path(cwd);
    EXPECT_TRUE(done) << "the report's save dialog showed";
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[seen.size() - 2], "Document Report") << "the report's options before its save";
    EXPECT_EQ(seen.back(), "file:Collect");
    ASSERT_TRUE(fs::exists(out / "collected.TXT"));
    std::ifstream in(out / "collected.TXT", std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(report.rfind("{\\rtf1", 0), 0u) << report.substr(0, 200);
    EXPECT_NE(report.find("doc.iw10"), std::string::npos) << "the report names the document";
    EXPECT_TRUE(fs::exists(out / "doc.iw10")) << "the document's file is collected";
}

}  // namespace
}  // namespace iw::collect_command_test
