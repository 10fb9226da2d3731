// Context menus of document windows: the menu chosen by the selection, the
// items enabled from it, the custom views appended to the View submenu, the
// shared use count, and the menu shown from a document window by the
// context key and the right button.
#include <gtest/gtest.h>

#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/MetaClass.h"
#include "tests/support/FrameworkSupport.h"
#include "Core/Db/AppShell.h"
#include "Win/View/ContextMenus.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MMenu.h"
#include "Core/Props/Prefs.h"
#include "platform/menu.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {
namespace contextmenustest {

// A text block as the menus see it (the text engine's formatter is not
// part of this program yet): an element of the text formatter's class.
class StandInTextBlock : public Element {
    // The class id is what makes the menus count this element as text; it needs no text content
    // for that.
    IW_OBJECT_CLASS(StandInTextBlock, classid::kTextFormatter)
};

struct Shown {
    plat::MenuId menu = 0;
    plat::Point screen{};
    plat::WindowId owner = 0;
    int count = 0;
};
// Global because the tracker is a plain function with no context argument. SetUp clears it, so
// count starts at zero in each test.
Shown gShown;

// Takes the place of the tracking that would wait for a choice: it notes its arguments and returns
// 0 at once, so tests need no user input.
uint32_t RecordTracker(plat::MenuId menu, uint32_t, plat::Point screen, plat::WindowId owner) {
    gShown.menu = menu;
    gShown.screen = screen;
    gShown.owner = owner;
    ++gShown.count;
    return 0;
}

class ContextMenus : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        SetLanguageModule(nullptr);
        FrameworkTest::SetUp();
        InstallLanguageStrings();
        RegisterPrefs();
        bar = NewIWMenu();
        bar->MakeCurrent();
        gShown = {};
        SetContextMenuTracker(&RecordTracker);
        // Takes the first use of the menus, so each test starts with a use count of 1.
        LoadContextMenus();
        // ChooseContextMenu is given no selection; it works from the current document manager, so
        // doc must be current before a test calls it.
        SetCurrentDocMan(&doc);
    }
    void TearDown() override {
        SetCurrentDocMan(nullptr);
        // Drops the selection list while its elements are still held in made; made is cleared
        // further down.
        doc.SetValue("Selection", nullptr);
        // A test may have loaded the menus more than once or freed them already. Each call takes
        // one use off, so the loop ends at zero in either case.
        while (ContextMenuUseCount() > 0)
            FreeContextMenus();
        SetContextMenuTracker(nullptr);
        made.clear();
        bar.reset();
        FrameworkTest::TearDown();
    }
    // The object is owned by made, so the returned pointer stays good until TearDown, also when
    // the vector grows.
    Element* Make(int32_t classId) {
        made.emplace_back(NewObjectByClassId(classId));
        return ObjectCast<Element>(made.back().get());
    }
    Path* MakePath(bool closed) {
        auto* path = ObjectCast<Path>(Make(classid::kPath));
        for (int i = 0; i < 3; ++i) {
            PathPoint p{};
            // The three points are (0,0), (1,1) and (2,4), which do not lie on one line.
            p.anchor = FixedPoint{i * kFixedOne, i * i * kFixedOne};
            // Handles that coincide with the anchor make corner points; the point type checks in
            // PathItemsFollowTheSelectedPaths depend on that.
            p.in = p.out = p.anchor;
            path->AppendPoint(p);
        }
        path->SetClosed(closed, false);
        return path;
    }
    // Replaces the whole selection. Menu items keep their earlier states until ChooseContextMenu
    // is called again.
    void Select(std::vector<Element*> elements) {
        OPtr<List> list(NewList(classid::kObject));
        for (Element* e : elements)
            list->Append(e);
        doc.SetValue("Selection", list.get());
    }
    static bool Enabled(plat::MenuId menu, int32_t id) {
        const uint32_t state = plat::menuState(menu, uint32_t(id), plat::MF_BYCOMMAND);
        // An id that the menu does not have reads as 0xFFFFFFFF and counts as not enabled, just
        // like a greyed item.
        return state != 0xFFFFFFFF && !(state & plat::MF_GRAYED);
    }
    // By position, for entries such as submenus that are not looked up by a command id.
    static bool EnabledAt(plat::MenuId menu, int32_t position) {
        return !(plat::menuState(menu, uint32_t(position), plat::MF_BYPOSITION) & plat::MF_GRAYED);
    }

    OPtr<IWMenu> bar;
    DocMan doc;
    std::vector<OPtr<Object>> made;
};

TEST_F(ContextMenus, FiveMenusWithTheirViewSubmenusAtTheirPositions) {
    ASSERT_EQ(ContextMenuUseCount(), 1);
    for (int32_t kind = 0; kind < kContextMenuKinds; ++kind) {
        const plat::MenuId menu = ContextMenuOfKind(kind);
        ASSERT_NE(menu, 0u) << kind;
        const plat::MenuId view = plat::subMenu(menu, ContextViewPosition(kind));
        ASSERT_NE(view, 0u) << kind;
        EXPECT_EQ(plat::menuItemCount(view), kContextViewItems) << kind;
        // Item 537 is the one that must be greyed when nothing is selected, so its place is
        // checked in each menu.
        EXPECT_EQ(plat::menuItemId(view, 2), 537u) << kind;
    }
}

TEST_F(ContextMenus, TheSelectionChoosesTheMenuKind) {
    Element* open = MakePath(false);
    made.emplace_back(NewObject<StandInTextBlock>());
    Element* text = static_cast<StandInTextBlock*>(made.back().get());
    Element* group = Make(classid::kGroup);
    Element* clip = Make(classid::kClipGroup);
    Element* image = Make(classid::kImageImport);
    // Elements of one kind keep that kind, however many there are; a path with a text gives the
    // mixed kind. A clip group counts as a path, while a plain group is mixed even on its own.
    struct Case {
        std::vector<Element*> elements;
        int32_t kind;
    } cases[] = {
        {{open}, kContextPaths},       {{text}, kContextText},          {{image}, kContextPlaced},
        {{group}, kContextMixed},      {{clip}, kContextPaths},         {{open, text}, kContextMixed},
        {{text, text}, kContextText},  {{}, kContextNone},
    };
    for (const Case& c : cases) {
        OPtr<List> list(NewList(classid::kObject));
        for (Element* e : c.elements)
            list->Append(e);
        EXPECT_EQ(SelectionMenuKind(list.get()), c.kind) << c.elements.size();
    }
    EXPECT_EQ(SelectionMenuKind(nullptr), kContextNone);
    Select({open, text});
    EXPECT_EQ(ChooseContextMenu(), ContextMenuOfKind(kContextMixed));
    Select({});
    // An empty selection has the kind kContextNone, for which ChooseContextMenu picks the
    // kContextNothing menu.
    EXPECT_EQ(ChooseContextMenu(), ContextMenuOfKind(kContextNothing));
}

TEST_F(ContextMenus, PathItemsFollowTheSelectedPaths) {
    Path* open = MakePath(false);
    Path* closed = MakePath(true);
    const plat::MenuId menu = ContextMenuOfKind(kContextPaths);
    // Item 572 needs at least one closed path and 573 at least one open path, so a selection with
    // both enables both. Items 286 and 273 are on only for a single path.
    struct Case {
        std::vector<Element*> elements;
        bool openItem, closeItem, flow;
    } cases[] = {
        {{open, closed}, true, true, false},
        {{open}, false, true, true},
        {{closed}, true, false, true},
        {{open, closed, MakePath(false)}, true, true, false},
    };
    for (const Case& c : cases) {
        Select(c.elements);
        // The same menu is reused for each case, so choosing it must turn items back on as well as
        // off.
        ASSERT_EQ(ChooseContextMenu(), menu);
        EXPECT_TRUE(EnabledAt(menu, 6));
        EXPECT_EQ(Enabled(menu, 572), c.openItem) << c.elements.size();
        EXPECT_EQ(Enabled(menu, 573), c.closeItem) << c.elements.size();
        EXPECT_EQ(Enabled(menu, 286), c.flow) << c.elements.size();
        EXPECT_EQ(Enabled(menu, 273), c.flow) << c.elements.size();
    }
    // No selected point: the point types are off.
    Select({open});
    ChooseContextMenu();
    for (int32_t id : {569, 570, 571})
        EXPECT_FALSE(Enabled(menu, id)) << id;
    // Selected corner points: Corner is off, the others on.
    open->SelectAllPoints(true);
    // Selecting points leaves the menu as it is; the states change only when the menu is chosen
    // again.
    ChooseContextMenu();
    EXPECT_FALSE(Enabled(menu, 569));
    EXPECT_TRUE(Enabled(menu, 570));
    EXPECT_TRUE(Enabled(menu, 571));
}

TEST_F(ContextMenus, LockAndUnlockFollowTheLockStates) {
    Path* a = MakePath(false);
    Path* b = MakePath(true);
    const plat::MenuId menu = ContextMenuOfKind(kContextPaths);
    // With one path locked and one not, both items are on: 290 needs an unlocked element and 343 a
    // locked one.
    b->SetLocked(true);
    Select({a, b});
    ChooseContextMenu();
    EXPECT_TRUE(Enabled(menu, 290));
    EXPECT_TRUE(Enabled(menu, 343));
    EXPECT_TRUE(EnabledAt(menu, 10));
    a->SetLocked(true);
    // The selection list is unchanged. The lock states are read from the elements each time the
    // menu is chosen.
    ChooseContextMenu();
    EXPECT_FALSE(Enabled(menu, 290));
    EXPECT_TRUE(Enabled(menu, 343));
    EXPECT_FALSE(EnabledAt(menu, 10)) << "the Arrange submenu is off when everything is locked";
    a->SetLocked(false);
    b->SetLocked(false);
    ChooseContextMenu();
    EXPECT_TRUE(Enabled(menu, 290));
    EXPECT_FALSE(Enabled(menu, 343));
}

TEST_F(ContextMenus, NothingSelectedGreysFitSelection) {
    Select({});
    const plat::MenuId menu = ChooseContextMenu();
    ASSERT_EQ(menu, ContextMenuOfKind(kContextNothing));
    EXPECT_FALSE(Enabled(menu, 537));
}

TEST_F(ContextMenus, CustomViewsAreAppendedAfterTheViewItems) {
    const plat::MenuId views = FindSubMenuByPath(bar->GetHMENU(), MenuItemPath(kCustomViewsMenuPath), 0);
    ASSERT_NE(views, 0u);
    // The bar's submenu starts with four entries of its own. Items after these are the custom
    // views, so with just these four nothing is appended.
    ASSERT_EQ(plat::menuItemCount(views), 4);
    Select({});
    const plat::MenuId menu = ChooseContextMenu();
    const plat::MenuId view = plat::subMenu(menu, ContextViewPosition(kContextNothing));
    EXPECT_EQ(plat::menuItemCount(view), kContextViewItems) << "no views: nothing appended";
    plat::appendMenu(views, 0, 2901, "Overview");
    plat::appendMenu(views, 0, 2902, "Detail");
    ChooseContextMenu();
    // Two views add three entries to the context menu's View submenu, with the views themselves at
    // positions 16 and 17.
    ASSERT_EQ(plat::menuItemCount(view), kContextViewItems + 3);
    EXPECT_EQ(plat::menuItemId(view, 16), 2901u);
    EXPECT_EQ(plat::menuString(view, 17, plat::MF_BYPOSITION), "Detail");
    // Shown again: cut back first, so the views are not doubled.
    ChooseContextMenu();
    EXPECT_EQ(plat::menuItemCount(view), kContextViewItems + 3);
}

TEST_F(ContextMenus, TheUseCountKeepsTheMenusUntilTheLastFree) {
    // A second use on top of the one taken in SetUp; the first free below must therefore leave the
    // menu handle valid.
    LoadContextMenus();
    const plat::MenuId menu = ContextMenuOfKind(kContextPaths);
    EXPECT_EQ(ContextMenuUseCount(), 2);
    FreeContextMenus();
    EXPECT_EQ(ContextMenuOfKind(kContextPaths), menu);
    EXPECT_TRUE(plat::isMenu(menu));
    FreeContextMenus();
    EXPECT_EQ(ContextMenuUseCount(), 0);
    EXPECT_EQ(ContextMenuOfKind(kContextPaths), 0u);
    EXPECT_FALSE(plat::isMenu(menu));
    EXPECT_TRUE(plat::isMenu(bar->GetHMENU())) << "the menu bar stays";
    // One free more than there were loads: the count has to stay at zero.
    FreeContextMenus();
    EXPECT_EQ(ContextMenuUseCount(), 0) << "never below zero";
}

TEST_F(ContextMenus, ShowingTracksAtTheScreenPoint) {
    plat::CreateSpec spec;
    spec.cls = "STATIC";
    spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
    // The window lies away from the screen's origin, so the client point (5, 5) and its screen
    // point differ and a missing conversion would show.
    spec.rect = plat::Rect{40, 30, 240, 230};
    const plat::WindowId w = plat::create(spec);
    ASSERT_NE(w, 0u);
    Select({MakePath(true)});
    // With -1 the menu is chosen by the selection, here one closed path, instead of being looked
    // up by a string id.
    ShowContextMenu(w, plat::Point{5, 5}, -1);
    EXPECT_EQ(gShown.count, 1);
    EXPECT_EQ(gShown.menu, ContextMenuOfKind(kContextPaths));
    EXPECT_EQ(gShown.owner, w);
    EXPECT_EQ(gShown.screen, plat::toScreen(w, plat::Point{5, 5}));
    // A string id names a submenu of the menu bar.
    ShowContextMenu(w, plat::Point{0, 0}, kCustomViewsMenuPath);
    EXPECT_EQ(gShown.count, 2);
    EXPECT_EQ(gShown.menu, FindSubMenuByPath(bar->GetHMENU(), MenuItemPath(kCustomViewsMenuPath), 0));
    // A path naming an item, or no path, shows nothing.
    EXPECT_EQ(ShowContextMenu(w, plat::Point{0, 0}, 259), 0u);
    EXPECT_EQ(ShowContextMenu(w, plat::Point{0, 0}, 2999), 0u);
    EXPECT_EQ(gShown.count, 2);
    plat::destroy(w);
}

}  // namespace contextmenustest
}  // namespace iw
