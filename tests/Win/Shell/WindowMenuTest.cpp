// The Window menu's commands on real document windows: Cascade, Tile
// Vertically, Tile Horizontally and Arrange Icons lay out the windows of
// the MDI client (disabled windows stay where they are), the listed-window
// command activates the document window at the index its menu item keeps,
// the arrangement and listed-window items are enabled while a document is
// open, and Ctrl+Tab cycles the document windows.
//
// The program runs on Qt's offscreen platform with the English language
// module.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Db/AppShell.h"
#include "Win/Framework/AppWindowList.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Shell/DocCommands.h"
#include "Win/Framework/HelpHook.h"
#include "Win/View/IWWindow.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/MWindow.h"
#include "Win/Framework/MenuIds.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/PanelGroups.h"
#include "Win/Shell/AppServices.h"
#include "Win/Panels/XformPanels.h"
#include "panel-library/kui32.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"

namespace windowmenu_test {

using namespace iw;
namespace fs = std::filesystem;

class WindowMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    void SetUp() override {
        dir = apptest::MakeScratchSettings("iw-windowmenu");
        started = apptest::StartFreshApplication();
        aide = started.aide;
        frame = started.frame;
        app = started.app;
        plat::setPos(frame, plat::kZTop, {0, 0, 900, 700}, plat::SWP_NOZORDER);
        plat::show(frame, plat::SW_SHOW);
        client = aide->GetMDIClient();
    }

    void TearDown() override {
        apptest::CloseApplication(started);
        apptest::RemoveScratchSettings(dir);
    }

    // Three new documents; their windows in the order they were made.
    std::vector<plat::WindowId> ThreeDocuments() {
        std::vector<plat::WindowId> made;
        for (int i = 0; i < 3; ++i) {
            aide->NewDocument();
            made.push_back(plat::mdi::active(client));
        }
        return made;
    }
    // A window's rectangle in the client's coordinates.
    plat::Rect At(plat::WindowId w) {
        const plat::Rect c = plat::windowRect(client);
        return plat::offset(plat::windowRect(w), -c.left, -c.top);
    }
    bool Command(int32_t id) { return aide->DoCommand(id, nullptr, false, 0); }

    fs::path dir;
    apptest::StartedApp started;
    IwAppAide* aide = nullptr;
    IwApp* app = nullptr;
    plat::WindowId frame = 0, client = 0;
};

TEST_F(WindowMenuTest, TheArrangementCommandsLayOutTheDocumentWindows) {
    const std::vector<plat::WindowId> w = ThreeDocuments();
    ASSERT_EQ(w.size(), 3u);
    const plat::Rect c = plat::clientRect(client);
    ASSERT_GT(c.width(), 600);
    ASSERT_EQ(At(w[0]), At(w[2])) << "new windows fill the client";
    // Cascade: the first made (the bottom-most) at the top left, each a
    // caption and a frame width on, three quarters of the client.
    const int32_t step = plat::sysMetric(plat::SM_CYCAPTION) + plat::sysMetric(plat::SM_CXFRAME);
    EXPECT_TRUE(Command(397));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(At(w[size_t(i)]), (plat::Rect{i * step, i * step, i * step + c.width() * 3 / 4,
                                                 i * step + c.height() * 3 / 4}))
            << i;
    EXPECT_EQ(plat::mdi::active(client), w[2]);
    // Tile Vertically: side by side, the active one at the left.
    EXPECT_TRUE(Command(398));
    EXPECT_EQ(At(w[2]), (plat::Rect{0, 0, c.width() / 3, c.height()}));
    EXPECT_EQ(At(w[0]), (plat::Rect{c.width() * 2 / 3, 0, c.width(), c.height()}));
    // Tile Horizontally: one above the other.
    EXPECT_TRUE(Command(659));
    EXPECT_EQ(At(w[2]), (plat::Rect{0, 0, c.width(), c.height() / 3}));
    EXPECT_EQ(At(w[0]), (plat::Rect{0, c.height() * 2 / 3, c.width(), c.height()}));
    // A disabled window stays where it is; the others share the client.
    plat::enable(w[1], false);
    const plat::Rect kept = At(w[1]);
    EXPECT_TRUE(Command(398));
    EXPECT_EQ(At(w[1]), kept);
    EXPECT_EQ(At(w[2]), (plat::Rect{0, 0, c.width() / 2, c.height()}));
    EXPECT_EQ(At(w[0]), (plat::Rect{c.width() / 2, 0, c.width(), c.height()}));
    EXPECT_TRUE(Command(397));
    EXPECT_EQ(At(w[1]), kept);
    EXPECT_EQ(At(w[2]).left, step) << "the second place: the disabled window takes none";
    plat::enable(w[1], true);
    // Arrange Icons: an icon moved away goes back to the bottom left.
    plat::mdi::minimize(client, w[0]);
    const plat::Rect slot = At(w[0]);
    EXPECT_EQ(slot.left, 0);
    EXPECT_EQ(slot.bottom, c.bottom);
    plat::setPos(w[0], plat::kZTop, plat::offset(slot, 200, -300), plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    const plat::Rect other = At(w[2]);
    EXPECT_TRUE(Command(399));
    EXPECT_EQ(At(w[0]), slot);
    EXPECT_TRUE(plat::isIconic(w[0]));
    EXPECT_EQ(At(w[2]), other) << "the other windows stay";
}

// A document window made while others are minimised fills the client
// above their row of icons, so that the icons stay in sight; without icons
// it fills the whole client.
TEST_F(WindowMenuTest, ANewDocumentWindowLeavesTheRowOfIconsInSight) {
    // Narrower than the offscreen screen, which limits a window's size.
    plat::setPos(frame, plat::kZTop, {0, 0, 760, 600}, plat::SWP_NOZORDER);
    const plat::Rect c = plat::clientRect(client);
    ASSERT_LE(c.width(), 760);
    auto newWindow = [&] {
        aide->NewDocument();
        const plat::WindowId made = plat::mdi::active(client);
        EXPECT_EQ(plat::mdi::topChild(client), made);
        return made;
    };
    // No window that is no icon lies over an icon.
    auto iconsInSight = [&] {
        for (plat::WindowId icon : plat::children(client)) {
            if (!plat::isIconic(icon))
                continue;
            for (plat::WindowId other : plat::children(client)) {
                if (other == icon)
                    break;  // the ones below it in the z-order
                if (plat::isVisible(other) && !plat::isIconic(other) &&
                    !plat::intersect(At(other), At(icon)).empty()) {
                    ADD_FAILURE() << plat::text(other) << " covers the icon of " << plat::text(icon);
                    return false;
                }
            }
        }
        return true;
    };
    const plat::WindowId first = newWindow();
    EXPECT_EQ(At(first), (plat::Rect{0, 0, c.width(), c.height()})) << "no icons: the whole client";
    plat::mdi::minimize(client, first);
    const plat::Rect icon = At(first);
    ASSERT_EQ(icon.bottom, c.bottom);
    const plat::WindowId second = newWindow();
    EXPECT_EQ(At(second), (plat::Rect{0, 0, c.width(), icon.top}));
    EXPECT_TRUE(iconsInSight());
    plat::mdi::minimize(client, second);
    ASSERT_EQ(At(second).top, icon.top) << "one row of icons";
    const plat::WindowId third = newWindow();
    EXPECT_EQ(At(third), (plat::Rect{0, 0, c.width(), icon.top}));
    EXPECT_TRUE(iconsInSight());
    // The icons gone, the next window fills the client again.
    plat::mdi::restore(client, first);
    plat::mdi::restore(client, second);
    EXPECT_EQ(At(newWindow()), (plat::Rect{0, 0, c.width(), c.height()}));
}

TEST_F(WindowMenuTest, AMaximisedDocumentWindowIsRestoredAndArranged) {
    const std::vector<plat::WindowId> w = ThreeDocuments();
    plat::mdi::maximize(client, w[2]);
    ASSERT_TRUE(plat::isZoomed(w[2]));
    const plat::Rect c = plat::clientRect(client);
    EXPECT_TRUE(Command(659));
    EXPECT_FALSE(plat::isZoomed(w[2]));
    EXPECT_EQ(At(w[2]), (plat::Rect{0, 0, c.width(), c.height() / 3}));
    EXPECT_EQ(plat::text(frame).find('['), std::string::npos) << plat::text(frame);
}

TEST_F(WindowMenuTest, TheListedWindowCommandActivatesTheWindowAtTheItemsIndex) {
    const std::vector<plat::WindowId> w = ThreeDocuments();
    // The application board's document-window list holds the windows in the
    // order they were made.
    auto* list = dynamic_cast<MList*>(app->GetValue(MNameIntern("DocumentWindowList")));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(dynamic_cast<MWindow*>(list->At(i))->GetHWND(), w[size_t(i)]) << i;
    MMItem* item = aide->GetMenu()->FindItem(347);
    ASSERT_NE(item, nullptr);
    struct Case {
        intptr_t index;
        plat::WindowId active;
    } cases[] = {{0, w[0]}, {2, w[2]}, {1, w[1]}, {3, w[1]}, {-1, w[1]}};
    for (const Case& k : cases) {
        item->SetData(k.index);
        EXPECT_TRUE(Command(347));
        EXPECT_EQ(plat::mdi::active(client), k.active) << k.index;
        EXPECT_EQ(plat::mdi::topChild(client), k.active) << k.index;
    }
    // An icon chosen comes back.
    plat::mdi::minimize(client, w[0]);
    ASSERT_TRUE(plat::isIconic(w[0]));
    item->SetData(0);
    EXPECT_TRUE(Command(347));
    EXPECT_FALSE(plat::isIconic(w[0]));
    EXPECT_EQ(plat::mdi::active(client), w[0]);
    // A closed window leaves the list: the index counts the others.
    plat::send(w[1], plat::Ev::Close, 0, 0, 0);
    ASSERT_FALSE(plat::isWindow(w[1]));
    EXPECT_EQ(list->Count(), 2);
    item->SetData(1);
    EXPECT_TRUE(Command(347));
    EXPECT_EQ(plat::mdi::active(client), w[2]);
}

// Ctrl+Tab, pressed in the active document window, activates the next
// window of the application's window list: the windows come in the order
// they were made, wrapping round, and hidden ones are passed over;
// Ctrl+Shift+Tab goes back. A window made while another is active comes
// right after it, and a closed one leaves the ring.
TEST_F(WindowMenuTest, CtrlTabCyclesTheDocumentWindowsInTheOrderTheyWereMade) {
    std::vector<plat::WindowId> w = ThreeDocuments();
    ASSERT_EQ(plat::mdi::active(client), w[2]);
    auto press = [&](bool shift) {
        plat::testing::setAsyncKey(plat::VK_CONTROL, true);
        plat::testing::setAsyncKey(plat::VK_SHIFT, shift);
        plat::post(plat::mdi::active(client), plat::Ev::KeyDown, plat::VK_TAB, plat::VK_TAB, 1);
        plat::postQuit(0);  // after the key: posted events come first
        aide->MainMessageLoop(false);
        plat::testing::setAsyncKey(plat::VK_CONTROL, false);
        plat::testing::setAsyncKey(plat::VK_SHIFT, false);
        return plat::mdi::active(client);
    };
    EXPECT_EQ(press(false), w[0]) << "forward from the last wraps to the first";
    EXPECT_EQ(press(false), w[1]);
    EXPECT_EQ(press(true), w[0]) << "back";
    EXPECT_EQ(press(true), w[2]) << "back from the first wraps to the last";
    plat::show(w[0], plat::SW_HIDE);
    EXPECT_EQ(press(false), w[1]) << "the hidden window is passed over";
    plat::show(w[0], plat::SW_SHOW);
    // Made while the second is active: it comes after the second.
    aide->NewDocument();
    const plat::WindowId fourth = plat::mdi::active(client);
    ASSERT_NE(fourth, w[1]);
    EXPECT_EQ(press(false), w[2]);
    EXPECT_EQ(press(true), fourth);
    EXPECT_EQ(press(true), w[1]);
    plat::send(w[2], plat::Ev::Close, 0, 0, 0);
    ASSERT_FALSE(plat::isWindow(w[2]));
    plat::mdi::activate(client, fourth);
    EXPECT_EQ(press(false), w[0]) << "the closed window left the ring";
}

// Floating panels (windows owned by the frame) share the ring with the
// document windows: cycling activates a panel itself and passes over a
// hidden one, and a panel that lost the activation is where the next
// cycling goes. A window neither owned by the frame nor in the MDI client
// is not listed.
TEST_F(WindowMenuTest, PanelsShareTheWindowRingAndTheLastActivePanelComesFirst) {
    aide->NewDocument();
    const plat::WindowId doc = plat::mdi::active(client);
    plat::WindowClass cls;
    cls.name = "RingPanel";
    cls.proc = [](plat::Event& e) { return plat::defaultProc(e); };
    ASSERT_TRUE(plat::registerClass(cls));
    auto panel = [&](plat::WindowId owner, bool visible) {
        plat::CreateSpec created;
        created.cls = "RingPanel";
        created.style = plat::WS_POPUP | plat::WS_CAPTION | (visible ? plat::WS_VISIBLE : 0);
        created.parent = owner;
        created.rect = {10, 10, 110, 110};
        return plat::create(created);
    };
    const plat::WindowId first = panel(frame, true), hidden = panel(frame, false), second = panel(frame, true);
    const plat::WindowId loose = panel(0, true);
    // Each is listed right after the current entry: doc, second, hidden, first.
    EXPECT_EQ(RegisterAppDialog(first), kAppWindowPanel);
    EXPECT_EQ(RegisterAppDialog(hidden), kAppWindowPanel);
    EXPECT_EQ(RegisterAppDialog(second), kAppWindowPanel);
    EXPECT_EQ(RegisterAppDialog(loose), kAppWindowNotListed);
    EXPECT_FALSE(IsAppDialog(loose));
    auto cycle = [&](bool forward) {
        plat::post(frame, plat::Ev::User, kNextAppWindowMessage, forward ? 1 : 0, 0);
        plat::postQuit(0);
        aide->MainMessageLoop(false);
    };
    cycle(true);
    EXPECT_EQ(plat::activeWindow(), second);
    cycle(true);
    EXPECT_EQ(plat::activeWindow(), first) << "the hidden panel is passed over";
    cycle(true);
    EXPECT_EQ(plat::activeWindow(), frame);
    EXPECT_EQ(plat::mdi::active(client), doc);
    cycle(false);
    EXPECT_EQ(plat::activeWindow(), first);
    // The first panel loses the activation to the document window (as the
    // panels' own hook reports it): the next cycling goes back to it, not
    // on to the second.
    NoteAppWindowActivation(first, false);
    plat::activate(frame);
    plat::mdi::activate(client, doc);
    cycle(true);
    EXPECT_EQ(plat::activeWindow(), first);
    for (plat::WindowId w : {first, hidden, second, loose}) {
        UnregisterAppDialog(w);
        plat::destroy(w);
    }
    EXPECT_FALSE(IsAppDialog(first));
    plat::unregisterClass("RingPanel");
}

// A listed panel's window menu takes the texts of the language (keeping the
// system's shortcut texts); unlisting it gives the system's own menu back. A
// window that is not listed keeps its menu.
TEST_F(WindowMenuTest, ListedPanelsWindowMenusSpeakTheLanguageAndUnlistingRevertsThem) {
    plat::WindowClass cls;
    cls.name = "MenuPanel";
    cls.proc = [](plat::Event& e) { return plat::defaultProc(e); };
    ASSERT_TRUE(plat::registerClass(cls));
    auto panel = [&](plat::WindowId owner) {
        plat::CreateSpec created;
        created.cls = "MenuPanel";
        created.style = plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::WS_VISIBLE;
        created.parent = owner;
        created.rect = {10, 10, 110, 110};
        return plat::create(created);
    };
    const plat::WindowId listed = panel(frame), loose = panel(0);
    auto text = [](plat::WindowId w, uint32_t pos) {
        return plat::menuString(plat::systemMenu(w, false), pos, plat::MF_BYPOSITION);
    };
    auto scramble = [](plat::WindowId w) {
        const plat::MenuId menu = plat::systemMenu(w, false);
        plat::modifyMenu(menu, 0, plat::MF_BYPOSITION, plat::menuItemId(menu, 0), "Zz");
        plat::modifyMenu(menu, 6, plat::MF_BYPOSITION, plat::menuItemId(menu, 6), "Shut\tAlt+F4");
    };
    scramble(listed);
    scramble(loose);
    const int32_t count = plat::menuItemCount(plat::systemMenu(listed, false));
    ASSERT_EQ(RegisterAppDialog(listed), kAppWindowPanel);
    ASSERT_EQ(RegisterAppDialog(loose), kAppWindowNotListed);
    const struct {
        uint32_t pos;
        int32_t item;
        const char* shortcut;
    } cases[] = {{0, 1, ""}, {1, 2, ""}, {4, 5, ""}, {6, 6, "\tAlt+F4"}};
    for (const auto& c : cases)
        EXPECT_EQ(text(listed, c.pos), LoadListString(1070, c.item) + c.shortcut) << c.pos;
    EXPECT_EQ(plat::menuItemCount(plat::systemMenu(listed, false)), count) << "nothing added";
    EXPECT_NE(plat::menuState(plat::systemMenu(listed, false), 5, plat::MF_BYPOSITION) & plat::MF_SEPARATOR, 0u);
    EXPECT_EQ(text(loose, 0), "Zz");
    scramble(listed);
    UnregisterAppDialog(listed);
    EXPECT_NE(text(listed, 0), "Zz") << "the system's own menu again";
    EXPECT_EQ(text(loose, 0), "Zz");
    for (plat::WindowId w : {listed, loose})
        plat::destroy(w);
    plat::unregisterClass("MenuPanel");
}

TEST_F(WindowMenuTest, TheArrangementItemsAreEnabledWhileADocumentIsOpen) {
    const plat::MenuId bar = plat::menuOf(frame);
    ASSERT_NE(bar, 0u);
    auto enabled = [&](uint32_t id) {
        const uint32_t state = plat::menuState(bar, id, plat::MF_BYCOMMAND);
        return state != 0xFFFFFFFFu && !(state & (plat::MF_GRAYED | plat::MF_DISABLED));
    };
    // The listed-window command has no window to choose without a document.
    aide->OnIdle();
    for (uint32_t id : {397u, 398u, 659u, 399u, 347u})
        EXPECT_FALSE(enabled(id)) << id << " without a document";
    const std::vector<plat::WindowId> w = ThreeDocuments();
    aide->OnIdle();
    for (uint32_t id : {397u, 398u, 659u, 399u, 347u})
        EXPECT_TRUE(enabled(id)) << id;
    for (plat::WindowId window : w)
        plat::send(window, plat::Ev::Close, 0, 0, 0);
    aide->OnIdle();
    for (uint32_t id : {397u, 398u, 659u, 399u, 347u})
        EXPECT_FALSE(enabled(id)) << id << " after the last document closed";
}

// Window > Object and Window > Transform open their panels inside the
// frame's work area (the document area below the menu bar and the docked
// toolbars): the Transform panel, never placed before, beside the Object
// panel rather than over it; shown again, a panel is where the user left it.
TEST_F(WindowMenuTest, APanelOpensInsideTheFramesWorkAreaAndThenWhereItWasLeft) {
    plat::setPos(frame, plat::kZTop, {40, 30, 1040, 790}, plat::SWP_NOZORDER);
    const plat::Point origin = plat::toScreen(client, {0, 0});
    const plat::Rect c = plat::clientRect(client);
    const plat::Rect area{origin.x, origin.y, origin.x + c.width(), origin.y + c.height()};
    ASSERT_GT(area.top, plat::windowRect(frame).top) << "the work area lies below the menu bar";
    auto inside = [&](const plat::Rect& r) {
        return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
    };
    aide->DoCommand(288, nullptr, false, 0);  // Window > Object
    auto* inspector = ObjectCast<ElemSw>(app->FindPanel(classid::kElemSw));
    ASSERT_NE(inspector, nullptr);
    auto* sheetAide = ObjectCast<DialogAide>(inspector->PeekAide());
    ASSERT_NE(sheetAide, nullptr);
    ASSERT_NE(sheetAide->GetSheet(), nullptr);
    const plat::WindowId object = sheetAide->GetSheet()->GetKUITabPanel()->GetHandle();
    ASSERT_TRUE(plat::isVisible(object));
    const plat::Rect o = plat::windowRect(object);
    EXPECT_TRUE(inside(o)) << "the Object panel at (" << o.left << ", " << o.top << ")";
    aide->DoCommand(338, nullptr, false, 0);  // Window > Transform
    auto* xform = ObjectCast<XformSwitch>(app->FindPanel(kXformSwitchPanel));
    ASSERT_NE(xform, nullptr);
    ASSERT_NE(xform->GetSwitchPanel(), nullptr);
    const plat::WindowId transform = xform->GetSwitchPanel()->GetHandle();
    ASSERT_TRUE(plat::isVisible(transform));
    const plat::Rect t = plat::windowRect(transform);
    EXPECT_TRUE(inside(t)) << "the Transform panel at (" << t.left << ", " << t.top << ", " << t.right << ", "
                           << t.bottom << ") outside the work area (" << area.left << ", " << area.top << ", "
                           << area.right << ", " << area.bottom << ")";
    EXPECT_FALSE(o.left < t.right && t.left < o.right && o.top < t.bottom && t.top < o.bottom)
        << "the panels do not cover each other";
    // Moved by the user, put away and brought back: where it was left.
    const plat::Rect moved{area.left + 30, area.top + 40, area.left + 30 + t.width(), area.top + 40 + t.height()};
    plat::setPos(transform, 0, moved, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
    aide->DoCommand(338, nullptr, false, 0);
    EXPECT_FALSE(plat::isVisible(transform));
    aide->DoCommand(338, nullptr, false, 0);
    ASSERT_TRUE(plat::isVisible(transform));
    EXPECT_EQ(plat::windowRect(transform).left, moved.left);
    EXPECT_EQ(plat::windowRect(transform).top, moved.top);
}

// The Transform panel opened before the Object panel keeps clear of the
// place the Object panel's group remembers, so the two never open one over
// the other, whichever comes first.
TEST_F(WindowMenuTest, TheTransformPanelKeepsClearOfTheGroupsRememberedPlaces) {
    plat::setPos(frame, plat::kZTop, {40, 30, 1040, 790}, plat::SWP_NOZORDER);
    const std::vector<plat::Rect> remembered = RememberedGroupPlaces();
    ASSERT_FALSE(remembered.empty()) << "the factory layout places the groups shown at start";
    aide->DoCommand(338, nullptr, false, 0);  // Window > Transform
    auto* xform = ObjectCast<XformSwitch>(app->FindPanel(kXformSwitchPanel));
    ASSERT_NE(xform, nullptr);
    ASSERT_NE(xform->GetSwitchPanel(), nullptr);
    const plat::Rect t = plat::windowRect(xform->GetSwitchPanel()->GetHandle());
    for (const plat::Rect& g : remembered)
        EXPECT_FALSE(g.left < t.right && t.left < g.right && g.top < t.bottom && t.top < g.bottom)
            << "the Transform panel (" << t.left << ", " << t.top << ") over a group's place (" << g.left << ", "
            << g.top << ", " << g.right << ", " << g.bottom << ")";
    aide->DoCommand(288, nullptr, false, 0);  // Window > Object
    auto* inspector = ObjectCast<ElemSw>(app->FindPanel(classid::kElemSw));
    ASSERT_NE(inspector, nullptr);
    auto* sheetAide = ObjectCast<DialogAide>(inspector->PeekAide());
    ASSERT_TRUE(sheetAide && sheetAide->GetSheet());
    const plat::Rect o = plat::windowRect(sheetAide->GetSheet()->GetKUITabPanel()->GetHandle());
    EXPECT_FALSE(o.left < t.right && t.left < o.right && o.top < t.bottom && t.top < o.bottom)
        << "the panels do not cover each other";
}

}  // namespace windowmenu_test
