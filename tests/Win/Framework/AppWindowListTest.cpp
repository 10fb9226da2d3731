// The application's window list: listing, nodes, repainting, points over
// document windows, and the modal disabling of the frame and the panels
// (nested dialogs, windows gone meanwhile, a model of the set stack).
#include "tests/support/FrameworkSupport.h"

#include <map>
#include <random>
#include <vector>

#include "Win/Framework/AppWindowList.h"

namespace fwtest {
namespace {

using plat::Ev;

// Drives the application's window list with real platform windows and checks enabled flags,
// neighbours and paint counts. Panels are popups owned by the frame, documents are children of the
// MDI client, and dialogs are popups that stay unlisted. Starting a modal dialog records and
// disables the enabled frame and panels as one set on a stack; ending it gives back the top set,
// so dialogs must end in reverse order. The list and the stack outlive a single test, which is why
// TearDown empties both.
class AppWindowListTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        plat::WindowClass wc;
        wc.name = "ListTestWindow";
        wc.background = plat::COLOR_WINDOW + 1;
        // Each paint is counted under its window before the default handling runs. The lambda
        // holds this fixture's pointer, so the windows must not receive events after the fixture
        // is gone.
        wc.proc = [this](plat::Event& e) -> intptr_t {
            if (e.kind == Ev::Paint)
                ++paints[e.window];
            return plat::defaultProc(e);
        };
        ASSERT_TRUE(plat::registerClass(wc));
    }
    void TearDown() override {
        for (plat::WindowId w : iw::ListedAppWindows())
            iw::UnregisterAppDialog(w);
        // A test that stops early can leave sets on the stack. Each call takes off one, so the
        // loop ends at depth 0 and the next test starts with nothing disabled.
        while (iw::ModalDisableDepth() > 0)
            iw::ModalDisableWindows(0, false);
        FrameworkTest::TearDown();
    }

    // A floating panel: a top-level window owned by the frame.
    plat::WindowId Panel(plat::Rect r = {700, 100, 800, 200}) {
        plat::CreateSpec spec;
        spec.cls = "ListTestWindow";
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        spec.parent = frame;
        spec.rect = r;
        return plat::create(spec);
    }
    // A document window: a child of the MDI client.
    plat::WindowId Document(plat::Rect r = {0, 0, 200, 150}) {
        plat::CreateSpec spec;
        spec.cls = "ListTestWindow";
        spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
        spec.parent = client;
        spec.rect = r;
        return plat::create(spec);
    }
    // A modal dialog's window, not listed.
    plat::WindowId Dialog() {
        plat::CreateSpec spec;
        spec.cls = "ListTestWindow";
        spec.style = plat::WS_POPUP;
        spec.rect = {300, 300, 400, 400};
        return plat::create(spec);
    }

    // A window that never painted has no entry, and reading it through the index operator gives 0.
    std::map<plat::WindowId, int> paints;
};

TEST_F(AppWindowListTest, AWindowRegisteredTwiceIsListedOnceAndItsNodeKnowsItsNeighbours) {
    plat::WindowId a = Panel(), b = Panel(), doc = Document();
    EXPECT_EQ(iw::RegisterAppDialog(a), iw::kAppWindowPanel);
    EXPECT_EQ(iw::RegisterAppDialog(b), iw::kAppWindowPanel);
    // Registering a again adds no node but makes a the current one, which decides where doc goes
    // next.
    EXPECT_EQ(iw::RegisterAppDialog(a), iw::kAppWindowPanel);
    EXPECT_EQ(iw::RegisterAppDialog(doc), iw::kAppWindowDocument);
    EXPECT_EQ(iw::ListedAppWindows().size(), 3u);
    iw::AppWindowNode node;
    ASSERT_TRUE(iw::FindAppWindowNode(a, &node));
    EXPECT_EQ(node.kind, iw::kAppWindowPanel);
    // Inserted after the current one (a): a, doc, b.
    EXPECT_EQ(node.next, doc);
    // The list is a ring: a is first, so its previous neighbour is the last one, b.
    EXPECT_EQ(node.previous, b);
    ASSERT_TRUE(iw::FindAppWindowNode(doc, &node));
    EXPECT_EQ(node.kind, iw::kAppWindowDocument);
    EXPECT_FALSE(iw::FindAppWindowNode(frame, &node));
    // The node pointer may be null when only the presence of a window is asked for.
    EXPECT_FALSE(iw::FindAppWindowNode(0, nullptr));
    iw::UnregisterAppDialog(b);
    ASSERT_TRUE(iw::FindAppWindowNode(a, &node));
    // With b gone the ring is a, doc, so doc is a's neighbour on both sides.
    EXPECT_EQ(node.previous, doc);
}

TEST_F(AppWindowListTest, NestedDialogsGiveBackExactlyWhatTheirCallerSaw) {
    plat::WindowId p1 = Panel(), p2 = Panel(), p3 = Panel(), doc = Document();
    for (plat::WindowId w : {p1, p2, p3, doc})
        iw::RegisterAppDialog(w);
    plat::enable(p3, false);  // disabled before any dialog: stays so
    plat::WindowId a = Dialog(), b = Dialog();
    // This set holds the frame, p1 and p2. p3 was already disabled, so it is not recorded and no
    // later call enables it.
    iw::ModalDisableWindows(a, true);
    EXPECT_FALSE(plat::isEnabled(frame));
    EXPECT_FALSE(plat::isEnabled(p1));
    EXPECT_FALSE(plat::isEnabled(p2));
    EXPECT_TRUE(plat::isEnabled(doc)) << "document windows go with the frame";
    EXPECT_TRUE(plat::isEnabled(a));
    iw::ModalDisableWindows(b, true);
    // The second dialog found nothing left to disable, yet its set still counts. Without it,
    // ending b would take a's set and enable the frame under an open dialog.
    EXPECT_EQ(iw::ModalDisableDepth(), 2u);
    iw::ModalDisableWindows(b, false);
    EXPECT_FALSE(plat::isEnabled(frame)) << "B recorded nothing but itself";
    EXPECT_FALSE(plat::isEnabled(p1));
    EXPECT_FALSE(plat::isEnabled(p2));
    iw::ModalDisableWindows(a, false);
    EXPECT_TRUE(plat::isEnabled(frame));
    EXPECT_TRUE(plat::isEnabled(p1));
    EXPECT_TRUE(plat::isEnabled(p2));
    EXPECT_FALSE(plat::isEnabled(p3));
    EXPECT_EQ(iw::ModalDisableDepth(), 0u);
    // One more re-enabling has no set to give back.
    iw::ModalDisableWindows(a, false);
    EXPECT_FALSE(plat::isEnabled(p3));
}

TEST_F(AppWindowListTest, APanelDestroyedMeanwhileIsSkippedAndTheDialogIsNeverDisabled) {
    plat::WindowId p1 = Panel(), p2 = Panel();
    iw::RegisterAppDialog(p1);
    iw::RegisterAppDialog(p2);
    // The dialog may itself be a listed panel-like window: it stays enabled.
    iw::ModalDisableWindows(p2, true);
    EXPECT_TRUE(plat::isEnabled(p2));
    EXPECT_FALSE(plat::isEnabled(p1));
    // p1 is still in the recorded set when it is destroyed, so ending the dialog meets an id that
    // is no longer a window.
    iw::UnregisterAppDialog(p1);
    plat::destroy(p1);
    iw::ModalDisableWindows(p2, false);
    EXPECT_TRUE(plat::isEnabled(frame));
    EXPECT_TRUE(plat::isEnabled(p2));
}

TEST_F(AppWindowListTest, NothingIsDisabledForAnEmptyListOrAMissingDialogUnlessAllowed) {
    plat::WindowId dialog = Dialog();
    // With no window listed, not even the frame is disabled and no set is pushed, so this call
    // needs no matching end.
    iw::ModalDisableWindows(dialog, true);
    EXPECT_TRUE(plat::isEnabled(frame)) << "empty list";
    EXPECT_EQ(iw::ModalDisableDepth(), 0u);
    plat::WindowId p = Panel();
    iw::RegisterAppDialog(p);
    plat::destroy(dialog);
    // A destroyed dialog and a zero id are both turned down. Disabling the frame for a dialog that
    // cannot be ended would leave the application locked.
    iw::ModalDisableWindows(dialog, true);
    iw::ModalDisableWindows(0, true);
    EXPECT_TRUE(plat::isEnabled(p));
    EXPECT_EQ(iw::ModalDisableDepth(), 0u);
    // The third argument allows a set without a dialog window; it is ended with a zero id as well.
    iw::ModalDisableWindows(0, true, true);
    EXPECT_FALSE(plat::isEnabled(p));
    EXPECT_FALSE(plat::isEnabled(frame));
    iw::ModalDisableWindows(0, false);
    EXPECT_TRUE(plat::isEnabled(p));
    EXPECT_TRUE(plat::isEnabled(frame));
}

// Random nested runs against a model: each set records the windows enabled
// when its dialog began (frame and living panels), and ending it enables
// exactly those still alive. Panels come, go and are disabled by others
// between the calls.
TEST_F(AppWindowListTest, RandomNestedRunsMatchAModelOfTheSetStack) {
    // Fixed seeds make each run repeatable, and the seed and step in the messages point to the
    // failing call.
    for (uint32_t seed : {1u, 7u, 42u, 1234u}) {
        std::mt19937 rng(seed);
        std::vector<plat::WindowId> panels;
        for (int i = 0; i < 6; ++i) {
            panels.push_back(Panel());
            iw::RegisterAppDialog(panels.back());
        }
        std::vector<std::vector<plat::WindowId>> model;
        std::vector<plat::WindowId> dialogs;
        for (int step = 0; step < 60; ++step) {
            // Two of five draws start a dialog, up to five deep; the others end the innermost one,
            // destroy a panel or add one. A draw whose condition does not hold does nothing in
            // that step.
            const int action = int(rng() % 5);
            if (action <= 1 && dialogs.size() < 5) {
                plat::WindowId d = Dialog();
                // The expected set is taken before the call, since the call changes the very flags
                // it is built from. Panels added while a dialog is open start enabled, so nested
                // sets need not be empty.
                std::vector<plat::WindowId> expect;
                if (plat::isEnabled(frame))
                    expect.push_back(frame);
                for (plat::WindowId p : iw::ListedAppWindows())
                    if (plat::isWindow(p) && plat::isEnabled(p))
                        expect.push_back(p);
                iw::ModalDisableWindows(d, true);
                model.push_back(expect);
                dialogs.push_back(d);
                for (plat::WindowId p : expect) {
                    ASSERT_FALSE(plat::isEnabled(p)) << "seed " << seed << " step " << step;
                }
            } else if (action == 2 && !dialogs.empty()) {
                // This snapshot holds the flags just before the dialog ends. Living windows of the
                // top set are then switched to enabled in it, and all others must stay exactly as
                // they were.
                std::map<plat::WindowId, bool> before;
                for (plat::WindowId p : panels)
                    before[p] = plat::isWindow(p) && plat::isEnabled(p);
                before[frame] = plat::isEnabled(frame);
                iw::ModalDisableWindows(dialogs.back(), false);
                plat::destroy(dialogs.back());
                dialogs.pop_back();
                std::vector<plat::WindowId> expect = model.back();
                model.pop_back();
                for (plat::WindowId p : expect)
                    if (plat::isWindow(p))
                        before[p] = true;
                for (auto [w, on] : before) {
                    // Destroyed panels stay in the snapshot as false and are left out of the
                    // comparison here.
                    if (plat::isWindow(w)) {
                        ASSERT_EQ(plat::isEnabled(w), on) << "seed " << seed << " step " << step;
                    }
                }
            } else if (action == 3 && !panels.empty()) {
                // A panel goes (unlisted first, as its window's end does).
                size_t i = rng() % panels.size();
                // The ids of destroyed panels are not removed from the vector, so the draw can hit
                // one that is already gone.
                if (plat::isWindow(panels[i])) {
                    iw::UnregisterAppDialog(panels[i]);
                    plat::destroy(panels[i]);
                }
            } else if (action == 4) {
                plat::WindowId p = Panel();
                iw::RegisterAppDialog(p);
                panels.push_back(p);
            }
        }
        // The remaining dialogs end from the innermost outwards, in the order the stack requires.
        while (!dialogs.empty()) {
            iw::ModalDisableWindows(dialogs.back(), false);
            plat::destroy(dialogs.back());
            dialogs.pop_back();
        }
        EXPECT_TRUE(plat::isEnabled(frame)) << "seed " << seed;
        for (plat::WindowId p : panels)
            if (plat::isWindow(p)) {
                // Every panel began enabled and was disabled only through a set, so once all sets
                // are given back each living one must be enabled.
                EXPECT_TRUE(plat::isEnabled(p)) << "seed " << seed;
                // The next seed runs in the same fixture and must find an empty list.
                iw::UnregisterAppDialog(p);
                plat::destroy(p);
            }
    }
}

TEST_F(AppWindowListTest, RefreshingRepaintsThePanelsAndDropsADeadWindow) {
    plat::WindowId p1 = Panel(), p2 = Panel(), doc = Document();
    for (plat::WindowId w : {p1, p2, doc})
        iw::RegisterAppDialog(w);
    // Pending first paints are flushed and the counts cleared, so what is counted later comes from
    // the refresh alone.
    plat::update(p1);
    plat::update(p2);
    plat::update(doc);
    paints.clear();
    plat::destroy(p2);  // gone without being unlisted
    iw::RefreshAppDialogs();
    // No update call follows the refresh, so a count of 1 also shows that the repaint happens
    // inside it.
    EXPECT_EQ(paints[p1], 1);
    EXPECT_EQ(paints[doc], 0) << "document windows are not the dialogs";
    EXPECT_FALSE(iw::FindAppWindowNode(p2, nullptr));
    EXPECT_TRUE(iw::FindAppWindowNode(p1, nullptr));
    EXPECT_EQ(iw::ListedAppWindows().size(), 2u);
}

TEST_F(AppWindowListTest, APointIsOverADocumentWindowOnlyWhenOneIsThere) {
    // With nothing listed the answer is true for a point that no document covers.
    EXPECT_TRUE(iw::IsPointOverDocumentWindow({5, 5})) << "empty list";
    plat::show(frame, plat::SW_SHOWNORMAL);
    plat::setPos(frame, 0, {0, 0, 600, 500}, plat::SWP_NOZORDER);
    plat::WindowId doc = Document({0, 0, 300, 250});
    plat::WindowId panel = Panel({700, 100, 800, 200});
    iw::RegisterAppDialog(doc);
    iw::RegisterAppDialog(panel);
    // The query takes screen coordinates, so points inside each window are converted after the
    // frame has been placed.
    plat::Point overDoc = plat::toScreen(doc, {20, 20});
    plat::Point overPanel = plat::toScreen(panel, {20, 20});
    EXPECT_TRUE(iw::IsPointOverDocumentWindow(overDoc));
    EXPECT_FALSE(iw::IsPointOverDocumentWindow(overPanel));
    // This point is outside both the 600 by 500 frame and the panel.
    EXPECT_FALSE(iw::IsPointOverDocumentWindow({1500, 950}));
    plat::show(frame, plat::SW_MINIMIZE);
    ASSERT_TRUE(plat::isIconic(frame));
    // The document is still listed, but while the frame is minimised the same point no longer
    // counts.
    EXPECT_FALSE(iw::IsPointOverDocumentWindow(overDoc));
}

}  // namespace
}  // namespace fwtest
