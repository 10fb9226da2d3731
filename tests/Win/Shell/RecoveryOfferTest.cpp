// The recovery copies offered back at the next start: asked once when
// there are copies (never when there are none), Open makes each an untitled
// document that shows its original name, is marked as changed and asks
// where on a save, Keep for Later (or the dialog closed) leaves the copies,
// Discard removes them; other files of the folder are left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Core/Db/EditHelpers.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Shell/DocCommands.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/RecoveryOffer.h"
#include "Win/Shell/SessionEnd.h"
#include "Win/Framework/IWHelp.h"
#include "Win/Framework/MApp.h"
#include "Win/View/GrafView.h"
#include "Win/View/IWWindow.h"
#include "Core/Render/DrawInfo.h"
#include "tests/support/WindowPixels.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/sys.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"

namespace recoveryoffer_test {

using namespace iw;
namespace fs = std::filesystem;

// An empty result means the file is no recovery copy. Only the last mark is cut off, so "a
// (recovered) b (recovered).iw10" gives "a (recovered) b". A number in the mark must be a positive
// one, the extension is matched in lower case, and something has to stand before the mark.
TEST(RecoveredDocumentName, TheCopysNameGivesTheDocumentsName) {
    struct Case {
        const char* copy;
        const char* name;
    } cases[] = {
        {"plan (recovered).iw10", "plan"},
        {"plan (recovered 2).iw10", "plan"},
        {"Untitled-1 (recovered 12).iw10", "Untitled-1"},
        {"a (recovered) b (recovered).iw10", "a (recovered) b"},
        {"plan.iw10", ""},
        {"plan (recovered).IW10", ""},
        {"plan (recovered 0).iw10", ""},
        {"plan (recovered x).iw10", ""},
        {"plan (recovered ).iw10", ""},
        {" (recovered).iw10", ""},
        {"(recovered).iw10", ""},
        {".plan (recovered).iw10.tmp", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecoveredDocumentName(c.copy), c.name) << c.copy;
}

// The dialog is known by its title and counts only once it is visible; 0 until then, which the
// driver takes as a sign to try again.
plat::WindowId FindRecoveryDialog() {
    for (plat::WindowId w : plat::topLevels())
        if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Recover Documents")
            return w;
    return 0;
}

// Each test runs a fresh application on scratch settings, state and documents folders, so the
// copies it finds are those it made itself.
class RecoveryOfferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    void SetUp() override {
        dir = apptest::MakeScratchSettings("iw-recovery-offer");
        // A variable that is unset and one that is empty are both remembered as an empty string;
        // TearDown unsets it in either case.
        const char* state = std::getenv("XDG_STATE_HOME");
        savedState = state ? state : "";
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (dir / "documents").c_str(), 1);
        // Started only after the folders are set in the environment, so that the application sees
        // the scratch ones from the beginning.
        started = apptest::StartFreshApplication();
        plat::show(started.frame, plat::SW_SHOW);
    }
    void TearDown() override {
        // The application closes while the scratch folders are still in the environment and on
        // disk; only then are the variables put back and the folder removed.
        apptest::CloseApplication(started);
        if (savedState.empty())
            ::unsetenv("XDG_STATE_HOME");
        else
            ::setenv("XDG_STATE_HOME", savedState.c_str(), 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");
        apptest::RemoveScratchSettings(dir);
    }

    // The documents open now.
    std::vector<DocMan*> OpenDocs() const {
        std::vector<DocMan*> docs;
        // A missing list gives a null pointer, which the loop's condition catches, and the result
        // is then empty. The entries are the documents' boards, and each document is looked up on
        // its board.
        auto* list = dynamic_cast<MList*>(started.app->GetValue(AppKey("DocList")));
        for (int32_t i = 0; list && i < list->Count(); ++i)
            if (auto* board = dynamic_cast<BlackBoard*>(list->At(i)))
                if (auto* doc = dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan"))))
                    docs.push_back(doc);
        return docs;
    }
    // The titles of the document windows shown.
    std::set<std::string> Titles() const {
        // Being a set, this shows equal titles once and sorts them by character code, capitals
        // before small letters.
        std::set<std::string> titles;
        for (plat::WindowId w : plat::children(started.aide->GetMDIClient()))
            if (plat::className(w) == kDocumentWindowClass && plat::isVisible(w))
                titles.insert(plat::text(w));
        return titles;
    }
    // -1 stands for no document or no layer, so that a layer with nothing on it (0) can be told
    // from a missing one.
    static int32_t Elements(DocMan* doc) {
        Layer* layer = doc ? static_cast<Block*>(doc->GetHeader()->GetBlock())->GetDefaultLayer() : nullptr;
        return layer ? layer->GetCount() : -1;
    }

    // Two recovery copies, as the end of a session leaves them: one of an
    // untitled document with one square, one named "plan" (a second copy of
    // it, numbered); and a file and a folder of other names beside them.
    std::vector<fs::path> MakeCopies() {
        // The first document of a fresh application, hence the name "Untitled-1" expected of its
        // copy below. On a failure the result is empty, which the callers catch by asking for two
        // copies.
        started.aide->NewDocument();
        std::vector<DocMan*> docs = OpenDocs();
        EXPECT_EQ(docs.size(), 1u);
        DocMan* doc = docs.empty() ? nullptr : docs[0];
        if (!doc)
            return {};
        {
            // The new document is the current one while the path is made and inserted; the scope
            // ends before the copies are written.
            CurrentDocContextScope scope(doc);
            // Coordinates in 16.16 fixed point: a square from 10 to 60 on both axes, 50 a side.
            OPtr<Path> square(NewRectPath(FixedRect{10 << 16, 10 << 16, 60 << 16, 60 << 16}));
            doc->InsertElement(square.get(), doc->GetDefaultLayer(), kAppendIndex);
        }
        doc->SetModified(true);
        // One changed document is open, so one copy must come of it.
        const std::vector<RecoveryResult> written = WriteRecoveryCopies();
        EXPECT_EQ(written.size(), 1u);
        // The copy has to outlive its document, and no document may stay open, as the tests count
        // those that the offer opens.
        apptest::CloseAllDocuments(started.app);
        EXPECT_TRUE(OpenDocs().empty());
        const fs::path folder = RecoveryFolder();
        const fs::path untitled = folder / "Untitled-1 (recovered).iw10";
        EXPECT_TRUE(fs::exists(untitled));
        // Same content under another name; the numbered mark must be dropped as well, so this one
        // is offered as "plan".
        const fs::path plan = folder / "plan (recovered 2).iw10";
        fs::copy_file(untitled, plan);
        plat::writeFileAtomic(folder / "notes.txt", "not a copy");
        // A folder that bears the name of a copy: the name alone must not make it one.
        fs::create_directories(folder / "older (recovered).iw10");
        return {plan, untitled};
    }

    // Runs the offer with a driver that presses the button once the
    // dialog shows; the names it listed into *listed.
    // With waitForIdle, not before the dialog's run went idle once.
    RecoveryChoice OfferAndPress(uint32_t button, std::vector<std::string>* listed, bool waitForIdle = false) {
        // The flag belongs to this call and to the driver together, so it lasts as long as either
        // needs it.
        auto pressed = std::make_shared<bool>(false);
        plat::testing::ExpectModalRuns expect;
        MApp* aide = GetCurrentAide();
        // Set up before the offer, which does not return until the dialog is answered; the driver
        // runs from within the dialog's own loop.
        plat::testing::repeatUntil([pressed, button, listed, waitForIdle, aide] {
            const plat::WindowId d = FindRecoveryDialog();
            // A pending idle request means that the dialog's loop has not yet had its idle pass,
            // so the driver comes back later.
            if (!d || (waitForIdle && aide && IdleUpdateRequested()))
                return false;
            const plat::WindowId list = plat::dlgItem(d, kRecoveryNamesList);
            const intptr_t count = plat::send(list, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0);
            for (intptr_t i = 0; i < count; ++i) {
                // The text is asked for in two steps, first its length and then the characters.
                // The string's own closing zero gives room for the one the list may write, and
                // c_str() below cuts the text at the first zero.
                std::string text(size_t(plat::send(list, plat::Ev::Control, plat::LB_GETTEXTLEN, uintptr_t(i), 0)),
                                 '\0');
                plat::send(list, plat::Ev::Control, plat::LB_GETTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text.data()));
                listed->push_back(text.c_str());
            }
            // Posted and not sent: the press is handled by the dialog's loop after the driver has
            // returned, not in the middle of its call.
            plat::post(d, plat::Ev::Command, button, plat::makeWparam(button, plat::BN_CLICKED),
                       intptr_t(plat::dlgItem(d, button)));
            *pressed = true;
            return true;
        });
        const RecoveryChoice choice = OfferRecoveryCopies(started.frame);
        // Without this a dialog that was answered some other way would go unnoticed.
        EXPECT_TRUE(*pressed) << "the question was asked";
        return choice;
    }

    fs::path dir;
    std::string savedState;
    apptest::StartedApp started;
};

TEST_F(RecoveryOfferTest, WithoutCopiesNothingIsAsked) {
    // Asked before the test has made the recovery folder, and again below when it holds a file
    // that is no copy.
    EXPECT_EQ(OfferRecoveryCopies(started.frame), RecoveryChoice::kNone);
    fs::create_directories(RecoveryFolder());
    plat::writeFileAtomic(RecoveryFolder() / "notes.txt", "not a copy");
    EXPECT_EQ(OfferRecoveryCopies(started.frame), RecoveryChoice::kNone) << "only copies count";
    EXPECT_TRUE(OpenDocs().empty());
}

TEST_F(RecoveryOfferTest, OpenMakesUntitledChangedDocumentsWithTheirNames) {
    const std::vector<fs::path> copies = MakeCopies();
    ASSERT_EQ(copies.size(), 2u);
    std::vector<std::string> listed;
    EXPECT_EQ(OfferAndPress(kRecoveryOpen, &listed), RecoveryChoice::kOpen);
    // The list shows the documents' names without the mark and extension of the copies.
    EXPECT_EQ(listed, (std::vector<std::string>{"Untitled-1", "plan"})) << "the dialog names the documents";
    const std::vector<DocMan*> docs = OpenDocs();
    ASSERT_EQ(docs.size(), 2u);
    for (DocMan* doc : docs) {
        EXPECT_TRUE(doc->IsModified()) << "closing it asks to save";
        ASSERT_NE(doc->GetBinding(), nullptr);
        // The document is bound to a file format but not to the copy as its file, so Save cannot
        // write back into the recovery folder.
        EXPECT_FALSE(doc->GetBinding()->SameFile()) << "a save asks where";
        EXPECT_EQ(Elements(doc), 1) << "the copy's content";
    }
    // Collected in a set, as the order in which the documents were opened does not matter.
    std::set<std::string> names;
    for (DocMan* doc : docs) {
        std::string name;
        doc->GetFileName(&name);
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"plan", "Untitled-1"}));
    const std::set<std::string> titles = Titles();
    ASSERT_EQ(titles.size(), 2u);
    // "U" sorts before "p", so the first title is that of Untitled-1 and the last that of plan.
    // The names are searched for within the titles, which may hold more than the name.
    EXPECT_NE(titles.begin()->find("Untitled-1"), std::string::npos) << *titles.begin();
    EXPECT_NE(titles.rbegin()->find("plan"), std::string::npos) << *titles.rbegin();
    for (const fs::path& copy : copies)
        EXPECT_FALSE(fs::exists(copy)) << copy << " is removed once open";
    EXPECT_TRUE(fs::exists(RecoveryFolder() / "notes.txt"));
    EXPECT_TRUE(fs::is_directory(RecoveryFolder() / "older (recovered).iw10"));
    // The copies are gone, so there is nothing left to ask about, although the other file and the
    // folder remain.
    EXPECT_EQ(OfferRecoveryCopies(started.frame), RecoveryChoice::kNone) << "asked once";
    apptest::CloseAllDocuments(started.app);
}

// The next session: the recovered "Untitled-1" is open under its old name,
// and new documents take the numbers no open document bears.
TEST_F(RecoveryOfferTest, ANewDocumentNeverTakesTheNameOfARecoveredOne) {
    ASSERT_EQ(MakeCopies().size(), 2u);
    // A second application starts its numbering of new documents afresh, while the copies stay on
    // disk. That is what could make a new "Untitled-1" meet the recovered one.
    apptest::CloseApplication(started);
    started = apptest::StartFreshApplication();
    plat::show(started.frame, plat::SW_SHOW);
    std::vector<std::string> listed;
    ASSERT_EQ(OfferAndPress(kRecoveryOpen, &listed), RecoveryChoice::kOpen);
    // Reads the open documents anew at each call. A list and not a set, so that a name borne twice
    // would show.
    auto names = [this] {
        std::vector<std::string> all;
        for (DocMan* doc : OpenDocs()) {
            std::string name;
            doc->GetFileName(&name);
            all.push_back(name);
        }
        return all;
    };
    ASSERT_EQ(names().size(), 2u);
    started.aide->NewDocument();
    started.aide->NewDocument();
    std::vector<std::string> all = names();
    std::sort(all.begin(), all.end());
    // 1 is taken by the recovered document, so the two new ones become 2 and 3.
    EXPECT_EQ(all, (std::vector<std::string>{"Untitled-1", "Untitled-2", "Untitled-3", "plan"}));
    apptest::CloseAllDocuments(started.app);
}

TEST_F(RecoveryOfferTest, KeepOrClosingLeavesTheCopiesAndDiscardRemovesThem) {
    const std::vector<fs::path> copies = MakeCopies();
    ASSERT_EQ(copies.size(), 2u);
    // Both ways out must leave the copies as they are, so the second round and the discard after
    // it can work on the same ones. IDCANCEL is what closing the dialog sends.
    for (uint32_t button : {kRecoveryKeep, uint32_t(plat::IDCANCEL)}) {
        std::vector<std::string> listed;
        EXPECT_EQ(OfferAndPress(button, &listed), RecoveryChoice::kKeep) << button;
        EXPECT_TRUE(OpenDocs().empty()) << button;
        for (const fs::path& copy : copies)
            EXPECT_TRUE(fs::exists(copy)) << copy << " kept for the next start";
    }
    std::vector<std::string> listed;
    EXPECT_EQ(OfferAndPress(kRecoveryDiscard, &listed), RecoveryChoice::kDiscard);
    EXPECT_TRUE(OpenDocs().empty());
    for (const fs::path& copy : copies)
        EXPECT_FALSE(fs::exists(copy)) << copy;
    EXPECT_TRUE(fs::exists(RecoveryFolder() / "notes.txt")) << "other files stay";
    // The search itself finds no copy any more, so the next start would not ask.
    EXPECT_EQ(FindRecoveryCopies(RecoveryFolder()).size(), 0u);
}

// A document opened from its copy shows in its window at the first paint
// as a full redraw of the window shows it: its page and its square. The
// question is asked before the main loop runs; the idle pass of its dialog
// runs (the driver waits for it) and leaves the frame's idle updates on,
// with which document windows paint.
TEST_F(RecoveryOfferTest, AnOpenedCopyShowsItsArtworkAtTheFirstPaint) {
    CreateHelp(started.frame);  // as the run does once the frame shows
    const std::vector<fs::path> copies = MakeCopies();
    ASSERT_EQ(copies.size(), 2u);
    MApp* aide = GetCurrentAide();
    ASSERT_NE(aide, nullptr);
    // Checked before and after the offer: the dialog's run must not switch off the idle updates of
    // the frame.
    ASSERT_TRUE(aide->NeedsIdle());
    std::vector<std::string> listed;
    // Waits for the dialog's idle pass before the button is pressed; an earlier press could end
    // the dialog without it and would not test the case.
    ASSERT_EQ(OfferAndPress(kRecoveryOpen, &listed, true), RecoveryChoice::kOpen);
    EXPECT_TRUE(aide->NeedsIdle());
    for (DocMan* doc : OpenDocs()) {
        MList* windows = doc->GetWindowList();
        ASSERT_TRUE(windows && windows->Count() == 1);
        auto* window = dynamic_cast<IWWindow*>(windows->At(0));
        ASSERT_NE(window, nullptr);
        const plat::WindowId hwnd = window->GetWindowAide()->GetHWND();
        auto* view = dynamic_cast<GrafView*>(GetWindowDocumentView(window));
        ASSERT_NE(view, nullptr);
        // Marks the whole window as needing paint and hands it the paint event directly, as no
        // main loop runs here to deliver one, then takes the picture.
        const auto paint = [hwnd] {
            plat::invalidate(hwnd, static_cast<const plat::Rect*>(nullptr), false);
            plat::Event e;
            e.window = hwnd;
            e.kind = plat::Ev::Paint;
            plat::dispatch(e);
            return fwtest::SnapshotWindow(hwnd);
        };
        const fwtest::WindowPixels first = paint();
        const int16_t mode = view->GetDrawMode();
        // Going to another mode and back forces a full redraw in the mode the view had. The mode
        // between has to differ from that one, so a view in web mode goes through preview and the
        // others through web.
        view->SetDisplayMode(mode == kDrawWeb ? kDrawPreview : kDrawWeb);
        view->SetDisplayMode(mode);
        const fwtest::WindowPixels full = paint();
        int dark = 0, differing = 0;
        for (size_t i = 0; i < full.colours.size() && i < first.colours.size(); ++i) {
            // A pixel counts as dark when its red part is below 100 of 255.
            dark += plat::redOf(full.colours[i]) < 100;
            differing += full.colours[i] != first.colours[i];
        }
        // Two blank pictures would be equal as well; the dark pixels prove that the artwork is
        // there before the comparison below means anything.
        EXPECT_GT(dark, 100) << "the page's frame and the square";
        EXPECT_EQ(differing, 0);
    }
    apptest::CloseAllDocuments(started.app);
}

}  // namespace recoveryoffer_test
