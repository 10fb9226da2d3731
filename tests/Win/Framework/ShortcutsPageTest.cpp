// The shortcuts page of the Customize sheet driven as a user does: select
// a command, type a combination into the shortcut field (the keys go
// through the page's keyboard hook), Assign, and close; the frame's table,
// the preference and the set file then hold the new shortcut. A
// combination held by another command moves, and the tree follows it;
// Shift with a letter is refused. The exported list pads its columns.
#include "tests/support/FrameworkSupport.h"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/AppFolders.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/DialogUtilities.h"
#include "Win/Framework/ShortcutSets.h"
#include "Win/Framework/ShortcutsPage.h"
#include "platform/dialog.h"
#include "platform/menu.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;

// Puts a small menu bar and a two-entry table on the frame and supplies helpers that act as the
// user. A test passes its actions to RunSheet as steps, which run one by one inside the sheet's
// own modal loop, and then checks what the closed sheet left behind.
class ShortcutsPageTest : public FrameworkTest {
protected:
    void SetUp() override {
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
        FrameworkTest::SetUp();
        iw::InstallLanguageStrings();
        fs::remove_all(iw::GetAppFolderPath(iw::kShortcutFolder), ec);
        plat::MenuId bar = plat::createMenu();
        plat::MenuId file = plat::createPopupMenu();
        plat::appendMenu(file, plat::MF_STRING, 293, "&New");
        plat::appendMenu(file, plat::MF_STRING, 294, "&Open...");
        plat::appendMenu(bar, plat::MF_POPUP, uintptr_t(file), "&File");
        plat::MenuId edit = plat::createPopupMenu();
        plat::appendMenu(edit, plat::MF_STRING, 595, "Ke&yboard Shortcuts...");
        plat::appendMenu(bar, plat::MF_POPUP, uintptr_t(edit), "&Edit");
        plat::setMenu(frame, bar);
        iw::SetCurrentAide(app);
        // The results are read from this frame's menu and table, so the current aide must hand out
        // the same window.
        ASSERT_EQ(iw::GetCurrentAide()->GetFrameWindow(), frame);
        // Commands 293 and 294 start with one shortcut each, while 595 has none.
        iw::SetFrameAccelerators({{plat::FVIRTKEY | plat::FCONTROL, 'N', 293},
                                  {plat::FVIRTKEY | plat::FCONTROL, 'O', 294}});
    }
    void TearDown() override {
        // A test that stops between Type and Release would otherwise leave a modifier down for the
        // next one.
        for (uint32_t vk : {plat::VK_CONTROL, plat::VK_SHIFT, plat::VK_MENU})
            plat::testing::setAsyncKey(vk, false);
        fs::remove_all(iw::GetAppFolderPath(iw::kShortcutFolder), ec);
        FrameworkTest::TearDown();
        iw::FreeLanguageLibraries();
    }
    // Gives the index of the first node with the command, or -1 if there is none. Indexes are
    // looked up afresh in the tree at hand rather than remembered between steps.
    static int32_t NodeOf(const iw::CommandTree& tree, int32_t command) {
        for (size_t i = 0; i < tree.size(); ++i)
            if (tree[i].command == command)
                return int32_t(i);
        return -1;
    }
    // Selects the command's tree item as a click does.
    static void Select(const iw::ShortcutEditorView& ed, int32_t command) {
        const plat::WindowId tree = plat::dlgItem(ed.page, iw::kShortcutTree);
        plat::TreeItem item = plat::TreeItem(plat::send(tree, plat::Ev::Control, plat::TVM_GETNEXTITEM, plat::TVGN_ROOT, 0));
        // A tree item's parameter holds its node index plus one, so node 0 is matched by 1. A
        // command that is not in the tree gives -1 + 1 = 0.
        const int32_t wanted = NodeOf(*ed.tree, command) + 1;
        // Searches depth first: the loop goes through the siblings and the recursion through the
        // children. It is a std::function because a lambda cannot call itself by name otherwise.
        // It returns 0 when no item matches.
        std::function<plat::TreeItem(plat::TreeItem)> find = [&](plat::TreeItem at) -> plat::TreeItem {
            for (; at; at = plat::TreeItem(plat::send(tree, plat::Ev::Control, plat::TVM_GETNEXTITEM, plat::TVGN_NEXT, intptr_t(at)))) {
                plat::TvItem data;
                // The mask tells the control which fields to fill in; only the parameter is needed
                // here.
                data.mask = plat::TVIF_PARAM;
                data.item = at;
                plat::send(tree, plat::Ev::Control, plat::TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&data));
                if (data.param == wanted)
                    return at;
                if (plat::TreeItem hit = find(plat::TreeItem(
                        plat::send(tree, plat::Ev::Control, plat::TVM_GETNEXTITEM, plat::TVGN_CHILD, intptr_t(at)))))
                    return hit;
            }
            return 0;
        };
        plat::send(tree, plat::Ev::Control, plat::TVM_SELECTITEM, plat::TVGN_CARET, intptr_t(find(item)));
    }
    // The modifiers change at once but the key is only queued, so its effect is visible in the
    // next step. For the same reason a combination with modifiers must not be released in the step
    // that typed it, or the modifiers could be up before the key is handled.
    static void Type(plat::WindowId field, uint32_t vk, bool ctrl, bool shift) {
        // Queued keys go to the window with the focus. A failed assertion leaves only this helper,
        // not the test, but the key is then not queued.
        ASSERT_EQ(plat::focus(), field);
        plat::testing::setAsyncKey(plat::VK_CONTROL, ctrl);
        plat::testing::setAsyncKey(plat::VK_SHIFT, shift);
        plat::testing::queueKey(vk, true);
    }
    // Lets go of both modifiers whatever was held, then queues the key's release.
    static void Release(plat::WindowId field, uint32_t vk) {
        ASSERT_EQ(plat::focus(), field);
        plat::testing::setAsyncKey(plat::VK_CONTROL, false);
        plat::testing::setAsyncKey(plat::VK_SHIFT, false);
        plat::testing::queueKey(vk, false);
    }
    // Runs the sheet on the shortcuts page with the steps, one per turn of
    // its loop; the last step closes it.
    void RunSheet(std::vector<std::function<void(const iw::ShortcutEditorView&)>> steps) {
        // The first turn lets the sheet finish its activation, which
        // moves the focus.
        steps.insert(steps.begin(), [](const iw::ShortcutEditorView&) {});
        // The callback holds this and the steps by reference. That is sound because
        // RunCustomizeSheet does not return until the sheet has closed.
        size_t next = 0;
        plat::testing::ExpectModalRuns driven;
        plat::testing::repeatUntil([&]() {
            const iw::ShortcutEditorView ed = iw::GetShortcutEditor();
            // Until the page has built its tree there is nothing to act on, so the turn passes
            // without using up a step.
            if (!ed.tree)
                return false;
            if (next < steps.size()) {
                // The view is fetched anew each turn, so a step sees the outcome of the keys
                // queued by the one before. The index moves on before the step runs, so a step is
                // not started twice.
                steps[next++](ed);
                return false;
            }
            // With the steps used up, the command goes to the page's parent, the sheet itself, and
            // returning true ends the repetition.
            plat::send(plat::parent(ed.page), plat::Ev::Command, 1, plat::makeWparam(1, 0), 0);
            return true;
        });
        EXPECT_EQ(iw::RunCustomizeSheet(iw::kCustomizeKeysCommand), 0);
        // A sheet that closed early would skip the remaining steps, and their checks with them,
        // without any other failure.
        EXPECT_EQ(next, steps.size()) << "every step ran";
    }
    std::error_code ec;
};

TEST_F(ShortcutsPageTest, ATypedCombinationIsAssignedAndAppliedWhenTheSheetCloses) {
    // Set by the first step and used by the later ones, so it must live outside them.
    plat::WindowId field = 0;
    RunSheet({
        [&](const iw::ShortcutEditorView& ed) {
            EXPECT_EQ(plat::isDlgButtonChecked(ed.page, iw::kShortcutGoToOwner), plat::BST_CHECKED);
            EXPECT_FALSE(plat::isEnabled(plat::dlgItem(ed.page, iw::kShortcutRevert)));
            Select(ed, 293);
            field = plat::dlgItem(ed.page, iw::kShortcutField);
            ASSERT_GE(NodeOf(*ed.tree, 293), 0);
            // The view passed to the step was taken before the selection, so the editor is asked
            // again.
            EXPECT_EQ(iw::GetShortcutEditor().selected, NodeOf(*ed.tree, 293));
            EXPECT_TRUE(plat::isEnabled(field));
            plat::setFocus(field);
            Type(field, 'A', false, true);
        },
        [&](const iw::ShortcutEditorView& ed) {
            EXPECT_EQ(plat::text(field), "Shift+") << "Shift+A is refused";
            // The text shows the modifier, but no key is held, which is why Assign stays disabled.
            EXPECT_EQ(ed.capturedKey, 0);
            EXPECT_FALSE(plat::isEnabled(plat::dlgItem(ed.page, iw::kShortcutAssign)));
            Release(field, 'A');
            Type(field, plat::VK_F1, false, false);
        },
        [&](const iw::ShortcutEditorView& ed) {
            EXPECT_EQ(ed.capturedKey, 0) << "F1 alone is ignored";
            Type(field, 'K', true, true);
        },
        [&](const iw::ShortcutEditorView& ed) {
            EXPECT_EQ(plat::text(field), "Ctrl+Shift+K");
            EXPECT_EQ(ed.capturedFlags, plat::FVIRTKEY | plat::FCONTROL | plat::FSHIFT);
            // No command holds Ctrl+Shift+K yet, hence -1 and the text for an unassigned
            // combination.
            EXPECT_EQ(ed.owner, -1);
            EXPECT_EQ(plat::text(plat::dlgItem(ed.page, iw::kShortcutOwner)), "Currently unassigned");
            EXPECT_TRUE(plat::isEnabled(plat::dlgItem(ed.page, iw::kShortcutAssign)));
            Release(field, 'K');
            plat::send(ed.page, plat::Ev::Command, iw::kShortcutAssign, plat::makeWparam(iw::kShortcutAssign, 0), 0);
        },
        [&](const iw::ShortcutEditorView& ed) {
            const iw::CommandTreeNode& node = (*ed.tree)[size_t(NodeOf(*ed.tree, 293))];
            ASSERT_EQ(node.pairs.size(), 2u);
            EXPECT_EQ(node.pairs[0], (iw::ShortcutPair{plat::FVIRTKEY | plat::FCONTROL | plat::FSHIFT, 'K'}))
                << "the newest first, as the menu shows it";
            EXPECT_EQ(plat::sendDlgItem(ed.page, iw::kShortcutList, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0), 2);
            EXPECT_TRUE(plat::isEnabled(plat::dlgItem(ed.page, iw::kShortcutRevert)));
            EXPECT_EQ(plat::text(field), "");
        },
    });
    // The table follows the tree: first the two pairs of command 293 in the node's order, the new
    // one ahead of Ctrl+N, then command 294.
    const std::vector<plat::Accel> expected = {{plat::FVIRTKEY | plat::FCONTROL | plat::FSHIFT, 'K', 293},
                                               {plat::FVIRTKEY | plat::FCONTROL, 'N', 293},
                                               {plat::FVIRTKEY | plat::FCONTROL, 'O', 294}};
    EXPECT_EQ(*iw::GetFrameAccelerators(), expected);
    const plat::MenuId bar = plat::menuOf(frame);
    const std::string newText = plat::menuString(plat::subMenu(bar, 0), 0, plat::MF_BYPOSITION);
    // Menu text and shortcut are separated by a tab. Without a tab, find returns npos, adding one
    // wraps to 0, and the whole text is compared and fails visibly.
    EXPECT_EQ(newText.substr(newText.find('\t') + 1), "Ctrl+Shift+K") << newText;
    // The edit keeps the set's name: the preference is unchanged and the new entries are stored
    // under that name.
    EXPECT_EQ(iw::GetPrefValue(iw::kShortcutSetPref)->GetString(), iw::kShortcutSetPrefDefault);
    EXPECT_EQ(iw::ReadShortcutSet(iw::kShortcutSetPrefDefault), expected) << "written as the set";
    EXPECT_FALSE(iw::GetShortcutEditor().tree) << "the editor goes with the sheet";
}

TEST_F(ShortcutsPageTest, ACombinationHeldByAnotherCommandMovesAndTheTreeFollowsIt) {
    // Runs once with the option to follow the owner and once without. The table is set again each
    // time because the first round has moved Ctrl+N.
    for (bool goToOwner : {true, false}) {
        iw::SetFrameAccelerators({{plat::FVIRTKEY | plat::FCONTROL, 'N', 293},
                                  {plat::FVIRTKEY | plat::FCONTROL, 'O', 294}});
        plat::WindowId field = 0;
        RunSheet({
            [&](const iw::ShortcutEditorView& ed) {
                plat::checkDlgButton(ed.page, iw::kShortcutGoToOwner, goToOwner ? plat::BST_CHECKED : plat::BST_UNCHECKED);
                Select(ed, 595);
                field = plat::dlgItem(ed.page, iw::kShortcutField);
                plat::setFocus(field);
                Type(field, 'N', true, false);
            },
            [&](const iw::ShortcutEditorView& ed) {
                // Ctrl+N still belongs to command 293 here; typing a combination only reports its
                // owner, and the move waits for the assignment.
                EXPECT_EQ(ed.owner, NodeOf(*ed.tree, 293));
                EXPECT_EQ(plat::text(plat::dlgItem(ed.page, iw::kShortcutOwner)), "Currently assigned to: New");
                // Enter released with the capture and no modifier assigns.
                Release(field, 'N');
                // The release above has let go of Ctrl. With Ctrl still down, Enter would itself
                // be captured as Ctrl+Enter instead of assigning.
                Type(field, plat::VK_RETURN, false, false);
                Release(field, plat::VK_RETURN);
            },
            [&](const iw::ShortcutEditorView& ed) {
                EXPECT_TRUE((*ed.tree)[size_t(NodeOf(*ed.tree, 293))].pairs.empty()) << "New lost Ctrl+N";
                EXPECT_EQ((*ed.tree)[size_t(NodeOf(*ed.tree, 595))].pairs.size(), 1u);
                // With the option on, the selection jumps to the command that lost the shortcut;
                // with it off, it stays on the command that received it.
                EXPECT_EQ(ed.selected, NodeOf(*ed.tree, goToOwner ? 293 : 595)) << "goToOwner " << goToOwner;
            },
        });
        // Command 293 has no entry left. Ctrl+N now comes after Ctrl+O because 595 stands later in
        // the tree than 294.
        const std::vector<plat::Accel> expected = {{plat::FVIRTKEY | plat::FCONTROL, 'O', 294},
                                                   {plat::FVIRTKEY | plat::FCONTROL, 'N', 595}};
        EXPECT_EQ(*iw::GetFrameAccelerators(), expected) << "goToOwner " << goToOwner;
    }
}

TEST(ShortcutListTest, TheExportPadsEachColumnToItsLongestText) {
    const std::vector<iw::ShortcutListRow> rows = {
        {"File > New", "Ctrl+N, Ctrl+Shift+K", "Makes a document"},
        {"Edit > Keyboard Shortcuts...", "", "Edits the shortcuts"},
        {"%s%n", "%d", "100%"},
    };
    // The widths are 28, 20 and 19, with one space between columns. "File > New" has 10 characters
    // and so gets 18 of padding plus the separator. An empty cell still takes its full width, and
    // the last column is padded too. The row of percent signs must come through unchanged, so cell
    // text may not be used as a format.
    const std::string expected =
        "File > New                   Ctrl+N, Ctrl+Shift+K Makes a document   \n"
        "Edit > Keyboard Shortcuts...                      Edits the shortcuts\n"
        "%s%n                         %d                   100%               \n";
    EXPECT_EQ(iw::FormatShortcutList(rows), expected);
    // With no rows there is not even a line break.
    EXPECT_EQ(iw::FormatShortcutList({}), "");
}

}  // namespace
}  // namespace fwtest
