// Toolbars: built from a template and from a host callback; the registry's
// operations over several toolbars (enable, messages, texts, lookups);
// separators removed with the control after them and at the front, checked
// against a plain list; what a row and a column show; the docked extent
// against the cell arithmetic; flat buttons without capture sharing one
// pressed flag; Enter in an edit field; the container's close box; the
// cascade of new dynamic toolbars and their places once shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "panel_support.h"

namespace kuitest {
namespace {

// Ids 99 and 98 are the separator and the title. The tests rely on the order here: index 0 is
// button 621, index 1 button 622 and index 2 the separator, and six entries mean six placement
// notifications.
constexpr char kBarTemplates[] =
    "dialog 400 \"Tools\" rect 0 0 200 20 style WS_POPUP|WS_CAPTION\n"
    "  control 621 BUTTON \"R\" rect 2 2 12 12 style WS_CHILD|WS_VISIBLE|BS_PUSHBUTTON\n"
    "  control 622 BUTTON \"E\" rect 16 2 12 12 style WS_CHILD|WS_VISIBLE|BS_PUSHBUTTON\n"
    "  control 99 BUTTON \"\" rect 30 2 2 12 style WS_CHILD|WS_VISIBLE|BS_OWNERDRAW\n"
    "  control 623 BUTTON \"T\" rect 34 2 12 12 style WS_CHILD|WS_VISIBLE|BS_PUSHBUTTON\n"
    "  control 700 EDIT \"10\" rect 50 2 30 12 style WS_CHILD|WS_VISIBLE|WS_BORDER\n"
    "  control 98 STATIC \"Title\" rect 84 2 30 12 style WS_CHILD|WS_VISIBLE\n"
    "end\n";

// Parsed once, on first use, and shared by the tests after that. The check inside the lambda is an
// EXPECT because gtest's ASSERT macros need a function returning void; a failed parse is reported
// but the module is still handed out.
const plat::Module& BarTemplates() {
    static std::unique_ptr<plat::Module> module = [] {
        auto m = std::make_unique<plat::Module>();
        std::string error;
        EXPECT_TRUE(m->parse(kBarTemplates, "bars.iwr", {}, &error)) << error;
        return m;
    }();
    return *module;
}

// The host window: records the commands and notifications it is sent.
struct Host {
    plat::WindowId window = 0;
    std::vector<uint32_t> commands;
    // Filled from the first toolbar's creation on, so a test that compares the whole list has to
    // clear it first.
    std::vector<int32_t> notes;
    Host() {
        // One class serves every Host in the process. The flag takes the result of the
        // registration, so a failed one is tried again by the next Host.
        static bool registered = false;
        if (!registered) {
            plat::WindowClass cls;
            cls.name = "ToolBarTestHost";
            cls.proc = [](plat::Event& e) -> intptr_t {
                // The procedure belongs to the class and not to one Host, so the object is found
                // through the window's user data. Events that arrive while the window is still
                // being created come before that data is set, hence the null checks.
                auto* self = reinterpret_cast<Host*>(plat::windowLong(e.window, plat::GWL_USERDATA));
                if (self && e.kind == plat::Ev::Command)
                    self->commands.push_back(e.code);
                if (self && e.kind == plat::Ev::Notify && e.lparam)
                    self->notes.push_back(reinterpret_cast<const plat::NotifyHeader*>(e.lparam)->code);
                return plat::defaultProc(e);
            };
            registered = plat::registerClass(cls);
        }
        plat::CreateSpec spec;
        spec.cls = "ToolBarTestHost";
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        spec.rect = {0, 0, 800, 600};
        window = plat::create(spec);
        // The window now holds this object's address, so a Host must stay where it was built; a
        // copy would also destroy the same window a second time.
        plat::setWindowLong(window, plat::GWL_USERDATA, reinterpret_cast<intptr_t>(this));
    }
    ~Host() {
        // Cleared before the destroy, so events sent while the window goes down find no object and
        // are not recorded.
        plat::setWindowLong(window, plat::GWL_USERDATA, 0);
        plat::destroy(window);
    }
    int Count(int32_t code) const { return int(std::count(notes.begin(), notes.end(), code)); }
};

uint16_t IdOf(plat::WindowId w) { return uint16_t(plat::windowLong(w, plat::GWL_ID)); }

std::vector<uint16_t> Ids(const iw::CToolBar* bar) {
    std::vector<uint16_t> out;
    for (plat::WindowId c : bar->Children())
        out.push_back(IdOf(c));
    return out;
}

class ToolBarTest : public PanelFixture {
protected:
    void TearDown() override {
        // Takes the front afresh on each turn because a deleted toolbar leaves the registry; the
        // loop ends only because of that. A Host local to the test body is already destroyed by
        // now. The toolbars go before the base class destroys the remaining top-level windows.
        while (!iw::CToolBar::Registry().empty())
            delete iw::CToolBar::Registry().front();
        PanelFixture::TearDown();
    }
    // Every call builds another toolbar from template 400 for the same host. The caller need not
    // delete it, as TearDown empties the registry.
    iw::CToolBar* Bar(Host& host) {
        plat::WindowId w = iw::CToolBar::CreateToolBar(&BarTemplates(), host.window, plat::ResId(400u));
        EXPECT_NE(w, 0u);
        return iw::CToolBar::GetObjectPtr(w);
    }
};

TEST_F(ToolBarTest, ATemplateGivesItsControlsInOrderAndTheHostIsToldOfEach) {
    Host host;
    iw::CToolBar* bar = Bar(host);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Ids(bar), (std::vector<uint16_t>{621, 622, 99, 623, 700, 98}));
    // One notification for each control, the separator and the title included.
    EXPECT_EQ(host.Count(iw::kTBNControlPlaced), 6);
    EXPECT_EQ(plat::text(bar->GetContainer()), "Tools");
    EXPECT_EQ(iw::CToolBar::Registry().front(), bar);
    EXPECT_TRUE(bar->HasCtrl(700));
    EXPECT_FALSE(bar->HasCtrl(701));
    // The controls are children of the toolbar's own window, not of the container that carries the
    // caption.
    for (plat::WindowId c : bar->Children())
        EXPECT_EQ(plat::parent(c), bar->GetHandle());
    // Buttons take a cell; the separator is 4 wide in a row.
    plat::WindowId r = bar->Children()[0];
    EXPECT_EQ(plat::windowRect(r).width(), iw::CToolBar::ToolbarWidth());
    EXPECT_EQ(plat::windowRect(bar->Children()[2]).width(), 4);
    // A missing template leaves a toolbar empty.
    plat::WindowId empty = iw::CToolBar::CreateToolBar(&BarTemplates(), host.window, plat::ResId(401u));
    ASSERT_NE(empty, 0u);
    EXPECT_TRUE(iw::CToolBar::GetObjectPtr(empty)->Children().empty());
    EXPECT_EQ(iw::CToolBar::Registry().front(), iw::CToolBar::GetObjectPtr(empty)) << "newest first";
}

TEST_F(ToolBarTest, TheRegistryReachesEveryCopyOfAControl) {
    Host host;
    iw::CToolBar* a = Bar(host);
    iw::CToolBar* b = Bar(host);
    // Id 0 stands for all controls: the loop finds every one disabled in both toolbars, the
    // separator and title too.
    iw::CToolBar::EnableCtrl(0, 0);
    for (iw::CToolBar* bar : {a, b})
        for (plat::WindowId c : bar->Children())
            EXPECT_FALSE(plat::isEnabled(c)) << IdOf(c);
    // Enables both copies of 621 and leaves the others as the call before set them.
    iw::CToolBar::EnableCtrl(621, 1);
    for (iw::CToolBar* bar : {a, b})
        for (plat::WindowId c : bar->Children())
            EXPECT_EQ(plat::isEnabled(c), IdOf(c) == 621) << IdOf(c);

    EXPECT_EQ(iw::CToolBar::SendCtrlMessage(4242, 32900, 0, 0), 0) << "no such control";
    // Each 622 answers through a procedure of its own; the last one counts.
    int asked = 0;
    for (iw::CToolBar* bar : {a, b})
        for (plat::WindowId c : bar->Children())
            if (IdOf(c) == 622) {
                plat::WndProc old = plat::proc(c);
                plat::setProc(c, [old, &asked](plat::Event& e) -> intptr_t {
                    // The first copy asked answers 41 and the second 42. The expected 42 therefore
                    // tells the last answer from the first one and from a sum, which would be 83.
                    if (e.kind == plat::Ev::User && e.code == 32900)
                        return ++asked + 40;
                    return old(e);
                });
            }
    EXPECT_EQ(iw::CToolBar::SendCtrlMessage(622, 32900, 0, 0), 42);
    EXPECT_EQ(asked, 2);

    // A new text repaints each control before the next one gets it.
    plat::show(a->GetContainer(), plat::SW_SHOWNA);
    // Both containers are on screen before the text changes, since a hidden window is not painted.
    plat::show(b->GetContainer(), plat::SW_SHOWNA);
    std::vector<plat::WindowId> seen;
    for (iw::CToolBar* bar : {a, b})
        for (plat::WindowId c : bar->Children())
            if (IdOf(c) == 623) {
                plat::WndProc old = plat::proc(c);
                plat::setProc(c, [old, &seen](plat::Event& e) -> intptr_t {
                    if (e.kind == plat::Ev::Paint)
                        seen.push_back(e.window);
                    return old(e);
                });
            }
    // No events are pumped between this call and the checks, so both paints must have been
    // delivered inside it. The result 2 matches the two toolbars that hold a 623.
    EXPECT_EQ(iw::CToolBar::SetCtrlText(623, "Text"), 2);
    ASSERT_EQ(seen.size(), 2u);
    // One paint for each copy, rather than two for the same one.
    EXPECT_NE(seen[0], seen[1]);
    for (plat::WindowId w : seen)
        EXPECT_EQ(plat::text(w), "Text");

    // Lookups: a too small array answers 0 with what fitted.
    plat::WindowId found[4] = {};
    // In: the room in the array. Out: the number of windows stored. Two toolbars hold 621, so room
    // for one gives the result 0 and a count of 1.
    uint32_t count = 1;
    EXPECT_EQ(iw::CToolBar::GetCtrlsWithId(621, found, &count), 0);
    EXPECT_EQ(count, 1u);
    // Set again because the call before wrote its own result here.
    count = 4;
    EXPECT_EQ(iw::CToolBar::GetCtrlsWithId(621, found, &count), 1);
    EXPECT_EQ(count, 2u);
    // The newer toolbar's control comes first, in the order of the registry.
    EXPECT_EQ(iw::CToolBar::FindCtrlsToolBar(found[0]), b);
    EXPECT_EQ(iw::CToolBar::FindCtrlsToolBar(found[1]), a);
    EXPECT_EQ(iw::CToolBar::FindCtrlsToolBar(host.window), nullptr);
    int bars = 0;
    // The first call raises bars to 1, and 1 < 1 is false, so it answers 0 at once. With two
    // toolbars registered, a walk that went on would leave 2.
    iw::CToolBar::Enumerate([&](iw::CToolBar*, plat::WindowId, void*) { return ++bars < 1 ? 1 : 0; }, nullptr);
    EXPECT_EQ(bars, 1) << "stops at the first 0";
}

// Removal against a plain list: a separator before the removed control goes
// with it, and separators left at the front go too.
TEST_F(ToolBarTest, RemovingControlsTakesTheirSeparatorsAlongAsAPlainListDoes) {
    Host host;
    // Fixed seeds make each run repeatable. One generator both lays out the controls and picks the
    // victims, so the seed in a failure message is enough to replay it.
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        std::mt19937 rng(seed);
        plat::WindowId w = iw::CToolBar::CreateDynamicToolBar(
            host.window, "Dyn",
            [&](void*, plat::WindowId toolbar, plat::WindowId* control) -> int32_t {
                // Static, so it carries over from one call of the callback to the next. The
                // thirteenth call sets it back to 0 and answers 0 to end the toolbar, which lets
                // the next seed start afresh.
                static int made = 0;
                if (made >= 12) {
                    made = 0;
                    return 0;
                }
                plat::CreateSpec s;
                s.cls = "BUTTON";
                s.style = plat::WS_CHILD | plat::WS_VISIBLE;
                s.parent = toolbar;
                // Roughly one control in three is a separator, so runs of separators and
                // separators at either end do occur. The others get distinct ids from 600 to 611.
                s.id = (rng() % 3 == 0) ? 99u : uint32_t(600 + made);
                s.rect = {made * 30, 2, made * 30 + 20, 22};
                *control = plat::create(s);
                ++made;
                return 1;
            },
            nullptr);
        iw::CToolBar* bar = iw::CToolBar::GetObjectPtr(w);
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->Children().size(), 12u);
        // The model keeps the ids (a removed separator's window is gone).
        std::vector<std::pair<plat::WindowId, uint16_t>> model;
        for (plat::WindowId c : bar->Children())
            model.push_back({c, IdOf(c)});
        // With ids 601, 99, 602, 603, removing 602 leaves 601, 603, and removing 601 instead
        // leaves 602, 603. Only one separator goes with a control: 601, 99, 99, 602 without 602
        // becomes 601, 99. The victim may itself be a separator.
        while (!model.empty()) {
            size_t i = rng() % model.size();
            plat::WindowId victim = model[i].first;
            ASSERT_EQ(bar->RemoveWindow(victim, 0), 1);
            model.erase(model.begin() + int32_t(i));
            // The erase moved only the entries after i, so i - 1 still names the one that stood
            // before the victim.
            if (i > 0 && model[i - 1].second == 99)
                model.erase(model.begin() + int32_t(i - 1));
            // A loop, because several separators in a row can reach the front at once.
            while (!model.empty() && model.front().second == 99)
                model.erase(model.begin());
            std::vector<plat::WindowId> want;
            for (const auto& m : model)
                want.push_back(m.first);
            ASSERT_EQ(bar->Children(), want) << "seed " << seed;
            EXPECT_TRUE(plat::isWindow(victim)) << "the control itself stays";
            // The removed control is no longer in the toolbar's list, so the test disposes of it
            // here.
            plat::destroy(victim);
        }
        // The toolbar is empty by now and the host was never in it; a window that is not found
        // gives 0.
        EXPECT_EQ(bar->RemoveWindow(host.window, 0), 0);
        delete bar;
    }
}

TEST_F(ToolBarTest, AColumnShowsNoFieldsOrTitlesAndARowNoTitles) {
    Host host;
    iw::CToolBar* bar = Bar(host);
    // Reads the control's own style bit, as the container is never shown in this test. An unknown
    // id also gives false.
    auto shown = [&](uint16_t id) {
        for (plat::WindowId c : bar->Children())
            if (IdOf(c) == id)
                return (plat::style(c) & plat::WS_VISIBLE) != 0;
        return false;
    };
    // The status is set first and the reflow then applies it; visibility is looked at only after
    // both.
    bar->SetDockingStatus(iw::CToolBar::DOCKED_VERTICAL);
    bar->Reflow(200, 400);
    EXPECT_FALSE(shown(700));
    EXPECT_FALSE(shown(98));
    EXPECT_TRUE(shown(621));
    bar->SetDockingStatus(iw::CToolBar::DOCKED_HORIZONTAL);
    bar->Reflow(400, 40);
    // The field was hidden by the column just before, so this also proves that a row brings it
    // back.
    EXPECT_TRUE(shown(700));
    EXPECT_FALSE(shown(98));
    // The row's extent: 7 + each control's width + 7 (the separator 4, the
    // title nothing), in a docked frame.
    int32_t along = 7;
    for (plat::WindowId c : bar->Children()) {
        uint16_t id = IdOf(c);
        if (id == 98)
            continue;
        // Three buttons of width B, the separator and a field of width F give 7 + 3(B + 7) + (4 +
        // 7) + (F + 7) = 46 + 3B + F.
        along += (id == 99 ? 4 : plat::windowRect(c).width()) + 7;
    }
    plat::Rect want{0, 0, along, iw::CToolBar::ToolbarHeight()};
    // Grows the client area to the whole window, which can move the left and top edges off 0. That
    // is why only width and height are compared with it.
    plat::adjustRect(want, iw::CToolBar::DOCKED_STYLE, false, iw::CToolBar::DOCKED_STYLEEX);
    plat::Rect got;
    bar->GetRect(got, iw::CToolBar::DOCKED_HORIZONTAL);
    EXPECT_EQ(got.width(), want.width());
    EXPECT_EQ(got.height(), want.height());
    // The toolbar's own answer starts at 0, frame included.
    EXPECT_EQ(got.left, 0);
    EXPECT_EQ(iw::CToolBar::GetDefaultHeight(), want.height());
}

TEST_F(ToolBarTest, ButtonsShareOnePressedFlagAndTakeNoCapture) {
    Host host;
    iw::CToolBar* bar = Bar(host);
    plat::show(bar->GetContainer(), plat::SW_SHOWNA);
    plat::WindowId r = bar->Children()[0], e = bar->Children()[1];
    // Mouse events carry positions relative to the window that receives them. This takes a point 3
    // pixels inside `over` and expresses it in the coordinates of `from`, so it may lie outside
    // `from`.
    auto at = [](plat::WindowId from, plat::WindowId over) {
        plat::Rect o = plat::windowRect(over);
        plat::Point c = plat::fromScreen(from, {o.left + 3, o.top + 3});
        return plat::makeLparam(c.x, c.y);
    };
    // Pressed on one, released over the other: the other's command.
    plat::send(r, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, at(r, r));
    EXPECT_EQ(plat::capture(), 0u);
    // The release goes to the first button although its position lies over the second. The command
    // is 622, so the position decides and not the receiver.
    plat::send(r, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, at(r, e));
    EXPECT_EQ(host.commands, (std::vector<uint32_t>{622}));
    // Released away from every button: nothing.
    plat::send(r, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, at(r, r));
    plat::send(r, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(-300, -300));
    EXPECT_EQ(host.commands.size(), 1u);
    // A release without a press: nothing either.
    plat::send(e, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, at(e, e));
    EXPECT_EQ(host.commands.size(), 1u);
    // A plain click.
    plat::send(r, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, at(r, r));
    plat::send(r, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, at(r, r));
    EXPECT_EQ(host.commands, (std::vector<uint32_t>{622, 621}));

    // The hover outline: raised (highlight at the top) under the pointer.
    plat::send(r, plat::Ev::MouseMove, 0, 0, at(r, r));
    auto dc = plat::DC::window(r);
    plat::Rect c = plat::clientRect(r);
    EXPECT_EQ(dc->getPixel({c.width() / 2, 1}), plat::sysColor(plat::COLOR_BTNHIGHLIGHT));
    plat::send(r, plat::Ev::MouseLeave, 0, 0, 0);
    // Read again after the pointer has left: the same pixel is back to the plain button face.
    dc = plat::DC::window(r);
    EXPECT_EQ(dc->getPixel({c.width() / 2, 1}), plat::sysColor(plat::COLOR_BTNFACE));
}

TEST_F(ToolBarTest, EnterInAFieldIsACommandAndTheCloseBoxOnlyTellsTheHost) {
    Host host;
    iw::CToolBar* bar = Bar(host);
    plat::WindowId edit = 0;
    for (plat::WindowId c : bar->Children())
        if (IdOf(c) == 700)
            edit = c;
    ASSERT_NE(edit, 0u);
    // Sent straight to the field; the host receives a command with the field's own id.
    plat::send(edit, plat::Ev::KeyDown, plat::VK_RETURN, plat::VK_RETURN, 1);
    EXPECT_EQ(host.commands, (std::vector<uint32_t>{700}));

    plat::WindowId container = bar->GetContainer();
    plat::show(container, plat::SW_SHOWNA);
    // Creating the toolbar already recorded a placement for each control, which would spoil the
    // exact comparison below.
    host.notes.clear();
    plat::send(container, plat::Ev::SysCommand, plat::SC_CLOSE, plat::SC_CLOSE, 0);
    EXPECT_EQ(host.notes, (std::vector<int32_t>{iw::kTBNContainerClose}));
    // The container and the toolbar survive and stay as they were, so hiding or deleting them is
    // left to the host.
    EXPECT_TRUE(plat::isWindow(container));
    EXPECT_TRUE(plat::isVisible(container));
    EXPECT_TRUE(plat::isWindow(bar->GetHandle()));
}

// Each new dynamic toolbar's container is placed 2 default heights further
// down and right than the one before, and keeps that place when shown.
TEST_F(ToolBarTest, NewDynamicToolbarsCascadeAndKeepTheirPlaceWhenShown) {
    Host host;
    auto make = [&](const char* title) {
        // Local to each call, so every toolbar gets one button: the callback answers 1 the first
        // time and 0 the next. Capturing it by reference works because the callback is used while
        // the toolbar is being created.
        bool done = false;
        plat::WindowId w = iw::CToolBar::CreateDynamicToolBar(
            host.window, title,
            [&](void*, plat::WindowId toolbar, plat::WindowId* control) -> int32_t {
                if (done)
                    return 0;
                plat::CreateSpec s;
                s.cls = "BUTTON";
                s.style = plat::WS_CHILD | plat::WS_VISIBLE;
                s.parent = toolbar;
                s.id = 601;
                s.rect = {0, 2, 20, 22};
                *control = plat::create(s);
                done = true;
                return 1;
            },
            nullptr);
        iw::CToolBar* bar = iw::CToolBar::GetObjectPtr(w);
        EXPECT_NE(bar, nullptr);
        return bar ? bar->GetContainer() : plat::WindowId(0);
    };
    const plat::WindowId first = make("One"), second = make("Two"), third = make("Three");
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    ASSERT_NE(third, 0u);
    // Only differences are compared, so the first container may start anywhere. With a default
    // height H, the third lies 4H right of and below the first.
    const int32_t step = 2 * iw::CToolBar::GetDefaultHeight();
    const plat::Rect r1 = plat::windowRect(first), r2 = plat::windowRect(second), r3 = plat::windowRect(third);
    EXPECT_EQ(r2.left - r1.left, step);
    EXPECT_EQ(r2.top - r1.top, step);
    EXPECT_EQ(r3.left - r2.left, step);
    EXPECT_EQ(r3.top - r2.top, step);
    for (plat::WindowId c : {first, second, third}) {
        const plat::Rect before = plat::windowRect(c);
        plat::show(c, plat::SW_SHOWNOACTIVATE);
        // Empties the queue, so that a move or resize posted by the showing has taken effect
        // before the second measurement.
        for (plat::Event e; plat::peekEvent(e);)
            plat::dispatch(e);
        const plat::Rect after = plat::windowRect(c);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(after.width(), before.width());
        EXPECT_EQ(after.height(), before.height());
    }
}

}  // namespace
}  // namespace kuitest
