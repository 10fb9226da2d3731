// The tree-view wrapper on a real tree-view control: inserting with and
// without images, reading values and texts, the two walks and re-announcing
// the selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Win/Framework/TreeViewWrapper.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace iw {
namespace {

// A real tree control is created as the child of a small owner window, and the wrapper under test
// is bound to it. The control reports selection changes to its owner, whose window procedure
// stores the value of the newly selected item in this shared list. Build fills the tree with items
// valued 1 to 7 in display order, so the tests can name items by number. Some checks send raw
// control messages to see the control's state without going through the wrapper.
std::vector<intptr_t>& Announced() {
    static std::vector<intptr_t> announced;
    return announced;
}

class TreeViewWrapperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        plat::testing::resetWindows();
        Announced().clear();
        plat::WindowClass cls;
        cls.name = "TreeOwner";
        // Captures nothing; it reaches the list through the Announced function, which is why that
        // is not a fixture member.
        cls.proc = [](plat::Event& e) -> intptr_t {
            if (e.kind == plat::Ev::Notify) {
                // Read as the common header first: lparam points to a tree-view structure only for
                // tree-view codes, so the cast below waits for the check.
                auto* h = reinterpret_cast<plat::NotifyHeader*>(e.lparam);
                if (h->code == plat::TVN_SELCHANGED)
                    Announced().push_back(reinterpret_cast<plat::NmTreeView*>(e.lparam)->newItem.param);
                return 0;
            }
            return plat::defWindowProc(e);
        };
        plat::registerClass(cls);
        plat::CreateSpec owner;
        owner.cls = "TreeOwner";
        owner.style = plat::WS_POPUP | plat::WS_VISIBLE;
        owner.rect = {0, 0, 300, 300};
        // The owner must exist before the tree, which takes it as parent and sends its
        // notifications there.
        const plat::WindowId parent = plat::create(owner);
        plat::CreateSpec spec;
        spec.cls = "SysTreeView32";
        spec.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::TVS_HASBUTTONS | plat::TVS_LINESATROOT;
        spec.rect = {0, 0, 200, 200};
        spec.parent = parent;
        spec.id = 40;
        tree.Init(plat::create(spec));
        ASSERT_NE(tree.GetWindow(), 0u);
    }
    void TearDown() override { plat::testing::resetWindows(); }

    // A tree of three levels:
    //   A (1)         B (4)           C (7)
    //     A1 (2)        B1 (5)
    //     A2 (3)          B1a (6)
    void Build() {
        // The arguments are parent (0 for a root item), text, value, image (-1 for none) and
        // whether to sort.
        a = tree.InsertItem(0, "A", 1, -1, false);
        a1 = tree.InsertItem(a, "A1", 2, 5, false);
        a2 = tree.InsertItem(a, "A2", 3, -1, false);
        b = tree.InsertItem(0, "B", 4, -1, false);
        b1 = tree.InsertItem(b, "B1", 5, -1, false);
        b1a = tree.InsertItem(b1, "B1a", 6, -1, false);
        c = tree.InsertItem(0, "C", 7, -1, false);
        // A failed ASSERT leaves only Build, not the test that called it.
        ASSERT_TRUE(a && a1 && a2 && b && b1 && b1a && c);
    }

    TreeViewWrapper tree;
    plat::TreeItem a = 0, a1 = 0, a2 = 0, b = 0, b1 = 0, b1a = 0, c = 0;
};

TEST_F(TreeViewWrapperTest, ItemsKeepTheirValueTextAndImage) {
    Build();
    EXPECT_EQ(tree.GetItemData(a2), 3);
    EXPECT_EQ(TreeViewGetItemData(tree.GetWindow(), b1a), 6);
    EXPECT_EQ(tree.GetItemText(b1), "B1");
    EXPECT_EQ(tree.GetItemImage(a1), 5);
    EXPECT_EQ(tree.GetItemImage(a2), -1) << "inserted with -1: no image of its own";
    tree.SetItemImage(a2, 9);
    EXPECT_EQ(tree.GetItemImage(a2), 9);
    plat::TvItem both;
    // The control fills in only the fields named in the mask.
    both.mask = plat::TVIF_SELECTEDIMAGE;
    both.item = a2;
    plat::send(tree.GetWindow(), plat::Ev::Control, plat::TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&both));
    EXPECT_EQ(both.selectedImage, 9) << "the selected image too";

    // Null items.
    EXPECT_EQ(tree.GetItemData(0), 0);
    EXPECT_EQ(tree.GetItemText(0), "");
    EXPECT_EQ(tree.GetItemImage(0), -1);
    // Passes if it returns; there is no item whose image could be checked.
    tree.SetItemImage(0, 3);

    // Long texts are read up to 260 characters; sorted inserts sort.
    const plat::TreeItem longOne = tree.InsertItem(0, std::string(300, 'x'), 8, -1, false);
    EXPECT_EQ(tree.GetItemText(longOne).size(), 260u);
    // "0" sorts ahead of the letters, so the item goes before A although it was inserted last.
    const plat::TreeItem first = tree.InsertItem(0, "0 first", 9, -1, true);
    EXPECT_EQ(tree.NextItem(0), first);
}

TEST_F(TreeViewWrapperTest, NextItemVisitsEveryItemOnceInDisplayOrder) {
    Build();
    std::vector<intptr_t> order;
    for (plat::TreeItem i = tree.NextItem(0); i; i = tree.NextItem(i))
        order.push_back(tree.GetItemData(i));
    // From 6 (B1a) the walk climbs two levels, past B1 and B, to reach 7 (C). NextLeaf does not do
    // this.
    EXPECT_EQ(order, (std::vector<intptr_t>{1, 2, 3, 4, 5, 6, 7}));
    // Never given a window through Init.
    TreeViewWrapper empty;
    EXPECT_EQ(empty.NextItem(0), 0u) << "no window";
}

TEST_F(TreeViewWrapperTest, NextLeafClimbsOneLevelOnly) {
    Build();
    struct Case {
        const char* label;
        // Points to the fixture's field; the items exist because Build ran first.
        plat::TreeItem* from;
        // 0 can stand for none because Build gives no item the value 0.
        intptr_t expected;  // 0: none
    } const cases[] = {
        {"a group: its first leaf", &a, 2},
        {"a leaf: its next sibling", &a1, 3},
        {"the last leaf of A: the parent's next sibling's first leaf", &a2, 6},
        {"B1a, last of B1 whose parent B has no further child: none, though C follows", &b1a, 0},
        {"B: down to B1a", &b, 6},
        {"the last root item", &c, 0},
    };
    for (const Case& k : cases) {
        // From A2 there is no sibling, so it climbs to A, moves on to B and goes down through B1
        // to B1a, value 6. From B1a it climbs to B1, finds no sibling there and stops.
        const plat::TreeItem got = tree.NextLeaf(*k.from);
        EXPECT_EQ(got ? tree.GetItemData(got) : 0, k.expected) << k.label;
    }
    // Unlike NextItem, where 0 starts the walk at the first item.
    EXPECT_EQ(tree.NextLeaf(0), 0u);
}

TEST_F(TreeViewWrapperTest, ReselectAnnouncesTheSelectionAgain) {
    Build();
    tree.Reselect();
    // Both outcomes are accepted: no announcement, or a single one that carries the value 0.
    EXPECT_TRUE(Announced().empty() || Announced() == std::vector<intptr_t>{0}) << "nothing selected: nothing chosen";
    EXPECT_EQ(plat::send(tree.GetWindow(), plat::Ev::Control, plat::TVM_GETNEXTITEM, plat::TVGN_CARET, 0), 0);

    plat::send(tree.GetWindow(), plat::Ev::Control, plat::TVM_SELECTITEM, plat::TVGN_CARET, intptr_t(b1));
    // Selecting B1 above may itself be announced, so the list is emptied to leave only what
    // Reselect causes.
    Announced().clear();
    tree.Reselect();
    ASSERT_FALSE(Announced().empty());
    // Only the last announcement counts; others may come before it while the selection is being
    // renewed.
    EXPECT_EQ(Announced().back(), 5) << "B1 announced again";
    EXPECT_EQ(plat::TreeItem(plat::send(tree.GetWindow(), plat::Ev::Control, plat::TVM_GETNEXTITEM, plat::TVGN_CARET, 0)),
              b1);
}

}  // namespace
}  // namespace iw
