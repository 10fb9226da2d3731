// The test movie window in the running application on the offscreen
// platform: one movie for a single page, one per page in the animation
// modes (named by one base with the page appended, the page preferences put
// back), the movie the preferences choose, saving by copy, an export
// failure posted as error 44, and the window that says no player is
// available. The movies' headers are checked from the SWF layout.

#include <gtest/gtest.h>

#include "platform/app.h"
#include "platform/window.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Db/EditHelpers.h"
#include "Core/Db/Pages.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VMpObj.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Shell/DocFields.h"
#include "Win/Shell/SWFViewer.h"
#include "Win/Shell/IwAppAide.h"
#include "panel-library/ToolBarMessages.h"
#include "support/AppDocumentTest.h"
#include "support/FixedLiterals.h"

namespace iw::swf_viewer_test {
namespace {

namespace fs = std::filesystem;
using testlit::F;

std::string Bytes(MFile* file) {
    std::string path;
    file->GetPath(path);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "FWS" or "CWS", a version, and the file's length in the header.
void ExpectMovie(const std::string& b) {
    ASSERT_GE(b.size(), 8u);
    EXPECT_TRUE(b.substr(0, 3) == "FWS" || b.substr(0, 3) == "CWS") << b.substr(0, 3);
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<uint32_t>(static_cast<uint8_t>(b[4 + i])) << (8 * i);
    EXPECT_EQ(length, b.size());
}

class SWFViewerTest : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        StartWithDocument("swfviewer");
        ClearPendingErrors();
    }
    void TearDown() override {
        if (SWF_Viewer* viewer = FindSWFViewer(doc))
            viewer->Close();
        ClearPendingErrors();
        AppDocumentTest::TearDown();
    }
    void AddPages(int total) {
        MList* pages = doc->GetPageList();
        while (pages->Count() < total) {
            OPtr<VMpObj> page(NewPageRecord(0, 0, false, F(300), F(200)));
            PutTagFixed(page.get(), tag::kPageX, F(1000.0 * pages->Count()));
            pages->Append(page.get());
        }
    }
};

TEST_F(SWFViewerTest, OnePageGivesOneMovieWhateverTheMode) {
    SetPrefByName("ZoltExport_Animation", "1");
    ASSERT_TRUE(RunTestMovieCommand(doc));
    SWF_Viewer* viewer = FindSWFViewer(doc);
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->Movies().size(), 1u);
    ExpectMovie(Bytes(viewer->Movies()[0].get()));
    // The window is a document window of the document, titled for the
    // player, and says that nothing plays.
    auto* aide = ObjectCast<SWF_ViewerAide>(viewer->PeekAide());
    ASSERT_NE(aide, nullptr);
    EXPECT_TRUE(plat::isWindow(aide->GetHWND()));
    EXPECT_NE(aide->GetTitle().find(" : Corvane Zolt (SWF)"), std::string::npos) << aide->GetTitle();
    EXPECT_NE(aide->ShownText().find("No movie player"), std::string::npos);
    EXPECT_GE(doc->GetWindowList()->IndexOf(viewer), 0);
    // Selecting the window makes the viewer the active view where the
    // menus look (the document's board), so the movie items stay on.
    EXPECT_EQ(doc->GetValue("ActiveView"), viewer);
    if (IWMenu* bar = GetCurrentMenuBar()) {
        EXPECT_TRUE(bar->IsItemEnabled(MenuItemPath(813), 813));
        EXPECT_TRUE(bar->IsItemEnabled(MenuItemPath(814), 814));
    }
    // Again: the old movie goes, one new one comes; the same window.
    std::string old;
    viewer->Movies()[0]->GetPath(old);
    ASSERT_TRUE(RunTestMovieCommand(doc));
    EXPECT_EQ(FindSWFViewer(doc), viewer);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(viewer->Movies().size(), 1u);
}

// While the test window is in front, File > Close and Save As are on:
// Close closes the test window as its close box does; the document stays.
TEST_F(SWFViewerTest, CloseAndSaveAsServeTheTestWindow) {
    ASSERT_TRUE(RunTestMovieCommand(doc));
    SWF_Viewer* viewer = FindSWFViewer(doc);
    ASSERT_NE(viewer, nullptr);
    auto* aide = ObjectCast<SWF_ViewerAide>(viewer->PeekAide());
    ASSERT_NE(aide, nullptr);
    EXPECT_TRUE(aide->CanObeyCommand(258, false, 0));
    EXPECT_TRUE(aide->CanObeyCommand(296, false, 0));
    if (IWMenu* bar = GetCurrentMenuBar()) {
        EXPECT_TRUE(bar->IsItemEnabled(MenuItemPath(258), 258));
        EXPECT_TRUE(bar->IsItemEnabled(MenuItemPath(296), 296));
    }
    const plat::WindowId window = aide->GetHWND();
    EXPECT_TRUE(aide->ObeyCommand(258, nullptr, false, 0));
    EXPECT_EQ(FindSWFViewer(doc), nullptr);
    EXPECT_FALSE(plat::isWindow(window));
    EXPECT_GE(doc->GetWindowList()->Count(), 1) << "the document's own window stays";
}

// The MDI close box posts SC_CLOSE to the child; one of them closes the
// test window, whether it is maximised or not, and leaves the document's
// own window.
TEST_F(SWFViewerTest, OneCloseBoxClickClosesTheTestWindow) {
    for (const bool maximised : {true, false}) {
        ASSERT_TRUE(RunTestMovieCommand(doc));
        SWF_Viewer* viewer = FindSWFViewer(doc);
        ASSERT_NE(viewer, nullptr);
        auto* window = ObjectCast<SWF_ViewerAide>(viewer->PeekAide());
        ASSERT_NE(window, nullptr);
        const plat::WindowId hwnd = window->GetHWND();
        plat::show(hwnd, maximised ? plat::SW_MAXIMIZE : plat::SW_RESTORE);
        ASSERT_TRUE(plat::post(hwnd, plat::Ev::SysCommand, plat::SC_CLOSE, plat::SC_CLOSE, 0));
        plat::Event e;
        for (int i = 0; i < 200 && plat::peekEvent(e); ++i)
            plat::dispatch(e);
        EXPECT_FALSE(plat::isWindow(hwnd)) << (maximised ? "maximised" : "restored");
        EXPECT_EQ(FindSWFViewer(doc), nullptr);
        EXPECT_GE(doc->GetWindowList()->Count(), 1) << "the document's own window stays";
    }
}

// The status bar's document fields and the view buttons are off while the
// test window is in front and on again once it is closed and the document
// window is back in front.
TEST_F(SWFViewerTest, DocumentFieldsComeBackAfterTheTestWindowCloses) {
    const auto enabled = [](uint16_t id) {
        const std::vector<plat::WindowId> controls = CToolBar::CtrlsWithId(id);
        return !controls.empty() &&
               std::all_of(controls.begin(), controls.end(), [](plat::WindowId c) { return plat::isEnabled(c); });
    };
    const uint16_t fields[] = {kMagnificationField, kViewModeField, kUnitsField, 316, 317};
    aide->ShowStartupPanels();
    aide->OnIdle();
    for (uint16_t id : fields)
        ASSERT_TRUE(enabled(id)) << id << " before the test window";
    ASSERT_TRUE(RunTestMovieCommand(doc));
    SWF_Viewer* viewer = FindSWFViewer(doc);
    ASSERT_NE(viewer, nullptr);
    RequestIdleUpdate();
    aide->OnIdle();
    for (uint16_t id : fields)
        EXPECT_FALSE(enabled(id)) << id << " while the test window is in front";
    auto* window = ObjectCast<SWF_ViewerAide>(viewer->PeekAide());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->ObeyCommand(258, nullptr, false, 0));
    ASSERT_EQ(FindSWFViewer(doc), nullptr);
    aide->OnIdle();
    for (uint16_t id : fields)
        EXPECT_TRUE(enabled(id)) << id << " after the test window closed";
}

TEST_F(SWFViewerTest, PagesGiveOneMovieEachNamedByOneBase) {
    AddPages(3);
    SetPrefByName("ZoltExport_Animation", "1");
    SetPrefByName("ZoltExport_AllPages", "Yes");
    SetPrefByName("ZoltExport_StartPage", "7");
    SetPrefByName("ZoltExport_EndPage", "8");
    ASSERT_TRUE(RunTestMovieCommand(doc));
    SWF_Viewer* viewer = FindSWFViewer(doc);
    ASSERT_EQ(viewer->Movies().size(), 3u);
    std::string first;
    viewer->Movies()[0]->GetPath(first);
    ASSERT_EQ(first.back(), '1');
    const std::string base = first.substr(0, first.size() - 1);
    for (int i = 0; i < 3; ++i) {
        std::string path;
        viewer->Movies()[static_cast<size_t>(i)]->GetPath(path);
        EXPECT_EQ(path, base + std::to_string(i + 1));
        ExpectMovie(Bytes(viewer->Movies()[static_cast<size_t>(i)].get()));
    }
    EXPECT_TRUE(GetPrefBool("ZoltExport_AllPages"));
    EXPECT_EQ(GetPrefInteger("ZoltExport_StartPage"), 7);
    EXPECT_EQ(GetPrefInteger("ZoltExport_EndPage"), 8);

    // The movie shown: StartPage's when AllPages is off, else (or beyond
    // the list) the first.
    struct Case {
        const char* allPages;
        const char* start;
        int32_t chosen;
    };
    for (const Case& c : {Case{"No", "2", 2}, Case{"No", "9", 1}, Case{"Yes", "3", 1}, Case{"No", "0", 1}}) {
        SetPrefByName("ZoltExport_AllPages", c.allPages);
        SetPrefByName("ZoltExport_StartPage", c.start);
        EXPECT_EQ(viewer->ChosenMovie(), c.chosen) << c.allPages << " " << c.start;
    }
    // Other modes: one movie for all pages.
    SetPrefByName("ZoltExport_Animation", "2");
    ASSERT_TRUE(viewer->ExportMovies());
    EXPECT_EQ(viewer->Movies().size(), 1u);
    EXPECT_FALSE(fs::exists(base + "2"));
}

TEST_F(SWFViewerTest, SaveCopiesTheOneMovie) {
    ASSERT_TRUE(RunTestMovieCommand(doc));
    SWF_Viewer* viewer = FindSWFViewer(doc);
    const fs::path target = dir / "saved.swf";
    ASSERT_TRUE(viewer->SaveMovieTo(target.string()));
    std::ifstream in(target, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(saved, Bytes(viewer->Movies()[0].get()));
    ExpectMovie(saved);
    EXPECT_FALSE(viewer->SaveMovieTo((dir / "no-such-folder" / "x.swf").string()));
}

TEST_F(SWFViewerTest, ExportFailurePostsErrorAndKeepsNoMovie) {
    MName* zolt = MNameIntern("Zolt");
    OPtr<Object> writers(RegisteredWriters()->Lookup(zolt));
    RegisteredWriters()->Remove(zolt);
    EXPECT_FALSE(RunTestMovieCommand(doc));
    ASSERT_GE(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, kErrMovieExport);
    SWF_Viewer* viewer = FindSWFViewer(doc);
    EXPECT_EQ(viewer, nullptr);  // no longer registered under the document
    RegisteredWriters()->Set(zolt, writers.get());
}

}  // namespace
}  // namespace iw::swf_viewer_test
