// Document windows: clicks and their counts, drags with either button, mouse
// overs, keys, the repeat timer, closing and sizing; the window binding and
// the window procedures.
#include "tests/support/FrameworkSupport.h"

#include <chrono>
#include <thread>

#include "Win/Framework/DllHobb.h"

namespace fwtest {
namespace {

using iw::kFixedOne;
using plat::Ev;
using plat::makeLparam;

TEST_F(FrameworkTest, ThreeQuickPressesCountOneTwoThreeAndAFarOneCountsOne) {
    TrackView* v = nullptr;
    iw::MWindow* w = NewTrackedWindow(&v);
    plat::WindowId h = w->GetHWND();
    ASSERT_EQ(plat::mdi::topChild(client), h);
    uint32_t t = 1000;
    struct Press {
        Ev kind;
        int x;
        uint32_t dt;
    };
    // The time of the press is passed in explicitly and t keeps adding up, so the gaps between
    // presses are exact and do not depend on the speed of the machine. The release one unit later
    // ends each track before the next press.
    auto click = [&](const Press& p) {
        t += p.dt;
        Deliver(h, p.kind, plat::VK_LBUTTON, 0, makeLparam(p.x, 20), t);
        Deliver(h, Ev::ButtonUp, plat::VK_LBUTTON, 0, makeLparam(p.x, 20), t + 1);
    };
    // The third press comes as a plain ButtonDown, so the window itself has to recognise it from
    // time and distance. It lies at x 24, 4 pixels from the earlier 20, and counts 3. The fourth,
    // just as close, starts again at 1.
    for (const Press& p : {Press{Ev::ButtonDown, 20, 0}, Press{Ev::ButtonDblClk, 20, 50}, Press{Ev::ButtonDown, 24, 50},
                           Press{Ev::ButtonDown, 24, 50}})
        click(p);
    EXPECT_EQ(v->counts, (std::vector<int16_t>{1, 2, 3, 1}));
    v->counts.clear();
    // A gap of 1000 separates this series from the last one, so its first press counts 1.
    for (const Press& p : {Press{Ev::ButtonDown, 20, 1000}, Press{Ev::ButtonDblClk, 20, 50}, Press{Ev::ButtonDown, 25, 50}})
        click(p);
    EXPECT_EQ(v->counts, (std::vector<int16_t>{1, 2, 1})) << "5 pixels away is no triple click";
    EXPECT_FALSE(iw::IsTrackingMouse());
}

TEST_F(FrameworkTest, RightDragsEndInMouseUpWithCtrlAndContextClickWithout) {
    TrackView* v = nullptr;
    iw::MWindow* w = NewTrackedWindow(&v);
    plat::WindowId h = w->GetHWND();
    Deliver(h, Ev::ButtonDown, plat::VK_RBUTTON, plat::MK_RBUTTON, makeLparam(30, 30));
    EXPECT_TRUE(iw::IsTrackingMouse());
    // The left press is answered with 0 and swallowed while the right drag goes on. The same holds
    // for its release, which must not end the drag.
    EXPECT_EQ(Deliver(h, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, makeLparam(31, 31)), 0);
    Deliver(h, Ev::ButtonUp, plat::VK_LBUTTON, 0, makeLparam(31, 31));
    EXPECT_TRUE(iw::IsTrackingMouse()) << "a left press and release change nothing of a right drag";
    // The Ctrl state of the release, not of the press, decides how the drag ends: with it the
    // tracker gets "up", without it "context".
    Deliver(h, Ev::ButtonUp, plat::VK_RBUTTON, plat::MK_CONTROL, makeLparam(32, 32));
    Deliver(h, Ev::ButtonDown, plat::VK_RBUTTON, plat::MK_RBUTTON, makeLparam(30, 30));
    Deliver(h, Ev::ButtonUp, plat::VK_RBUTTON, 0, makeLparam(32, 32));
    EXPECT_EQ(v->log, (std::vector<std::string>{"up", "context"}));
    EXPECT_FALSE(iw::IsTrackingMouse());
    // The end of a drag must also give up the mouse capture, or later mouse events would keep
    // going to this window.
    EXPECT_EQ(plat::capture(), 0u);

    // No right press while the left button is down.
    app->keyWord = iw::kModLeftButton;
    Deliver(h, Ev::ButtonDown, plat::VK_RBUTTON, plat::MK_RBUTTON, makeLparam(30, 30));
    EXPECT_FALSE(iw::IsTrackingMouse());
}

class OverWindow : public iw::MWindow {
public:
    std::vector<std::pair<int, std::string>>* log = nullptr;
    std::string name;
    // Writes through log without a check, so log has to be set before the window can receive mouse
    // events; make sets it before InitWindow.
    void MouseOver(int16_t phase, iw::Fixed, iw::Fixed) override { log->push_back({phase, name}); }
};

TEST_F(FrameworkTest, MovingAcrossTwoWindowsLeavesTheFirstAndEntersTheSecond) {
    std::vector<std::pair<int, std::string>> log;
    auto make = [&](const char* name) {
        auto* w = new OverWindow();
        w->log = &log;
        w->name = name;
        w->InitWindow(iw::MWindow::kClassId, nullptr);
        w->Show();
        return w;
    };
    OverWindow* a = make("a");
    OverWindow* b = make("b");
    Deliver(a->GetHWND(), Ev::MouseMove, 0, 0, makeLparam(5, 5));
    // Drops what the first move into a has logged, so the list below holds only the change from a
    // to b.
    log.clear();
    Deliver(b->GetHWND(), Ev::MouseMove, 0, 0, makeLparam(5, 5));
    using Entry = std::pair<int, std::string>;
    // Phase 2 goes to the window being left before phase 0 enters the new one, and the same move
    // then arrives there as phase 1.
    EXPECT_EQ(log, (std::vector<Entry>{{2, "a"}, {0, "b"}, {1, "b"}}));
    // The mouse is over b when it is deleted, so the remembered window must be cleared or the next
    // move would use a dead object.
    b->Delete();
    EXPECT_EQ(iw::GetMouseOverWindow(), nullptr) << "a dead window is forgotten";
}

class KeyView : public iw::MView {
public:
    std::vector<std::string> log;
    // Lets the view become the window's target; the ASSERT on GetTarget checks that it did before
    // keys are sent.
    bool AcceptsTarget() override { return true; }
    iw::Word HandleKey(int16_t code) override {
        log.push_back("key " + std::to_string(code));
        return 1;
    }
    iw::Word HandleChar(int16_t ch) override {
        log.push_back("char " + std::to_string(ch));
        return 1;
    }
    void ModifiersChanged(uint16_t word) override { log.push_back("mods " + std::to_string(word)); }
};

TEST_F(FrameworkTest, KeysReachTheTargetAsSpecialKeysAndCharacters) {
    iw::MWindow* w = iw::NewMWindow();
    w->Show();
    auto* v = new KeyView();
    v->InitView(iw::MView::kClassId, nullptr);
    w->GetRootView()->AddSubview(v);
    w->SetTarget(v);
    ASSERT_EQ(w->GetTarget(), v);
    plat::WindowId h = w->GetHWND();
    // Six events give six entries. Backspace, character 8, arrives as a key. Tab arrives twice,
    // from its key press and from its character. Character 46 with the extended-key bit (1 << 24)
    // becomes key 7, and 0xE9 is passed as a signed byte, 233 - 256 = -23.
    Deliver(h, Ev::Char, 8, 8, 1);
    Deliver(h, Ev::KeyDown, plat::VK_TAB, plat::VK_TAB, 1);
    Deliver(h, Ev::Char, 9, 9, 1);
    Deliver(h, Ev::Char, 46, 46, 1 | (1 << 24));
    Deliver(h, Ev::Char, 0xE9, 0xE9, 1);
    Deliver(h, Ev::KeyDown, plat::VK_LEFT, plat::VK_LEFT, 1);
    EXPECT_EQ(v->log, (std::vector<std::string>{"key 8", "key 9", "char 9", "key 7", "char -23", "key 1"}));

    // The modifier word goes to the target only when it changes.
    v->log.clear();
    // The word is read when a key event arrives, so it is changed before the event is delivered.
    app->keyWord = iw::kModShift;
    Deliver(h, Ev::KeyDown, plat::VK_SHIFT, plat::VK_SHIFT, 1);
    // Bit 30 marks an automatic repeat of a held key. The word is still the same, so nothing is
    // logged; the second KeyUp is silent for the same reason.
    Deliver(h, Ev::KeyDown, plat::VK_SHIFT, plat::VK_SHIFT, 1 | (1 << 30));
    app->keyWord = 0;
    Deliver(h, Ev::KeyUp, plat::VK_SHIFT, plat::VK_SHIFT, 1);
    Deliver(h, Ev::KeyUp, plat::VK_SHIFT, plat::VK_SHIFT, 1);
    EXPECT_EQ(v->log, (std::vector<std::string>{"mods 1", "mods 0"}));
}

TEST_F(FrameworkTest, TheRepeatTimerRunsWhileTheTrackerAsks) {
    // A short interval gives the timer many chances to fire: 400 ms hold about 13 intervals of 30
    // ms, well within the limits of 3 and 20 checked below.
    plat::setDoubleClickTime(30);
    TrackView* v = nullptr;
    iw::MWindow* w = NewTrackedWindow(&v);
    plat::WindowId h = w->GetHWND();
    // Has to be set before the press, so that the tracker already asks for repeats when the drag
    // begins.
    v->repeat = true;
    Deliver(h, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, makeLparam(10, 10));
    Deliver(h, Ev::MouseMove, 0, plat::MK_LBUTTON, makeLparam(12, 10));
    ASSERT_EQ(v->log, std::vector<std::string>{"track"});
    // Timer events arrive at the double-click interval; each new point is
    // tracked once more.
    int ticks = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    plat::Event e;
    while (std::chrono::steady_clock::now() < until) {
        // Takes events of all windows and kinds from the queue. Each one is dispatched as well as
        // counted, since the window reacts to the timer only through its procedure.
        while (plat::peekEvent(e, 0, Ev::Null, Ev::Null, true)) {
            if (e.kind == Ev::Timer && e.code == iw::kTrackTimerId)
                ++ticks;
            plat::dispatch(e);
        }
        // The pause keeps the loop from spinning and is short against the 30 ms interval, so ticks
        // are not held up for long.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(ticks, 3);
    EXPECT_LE(ticks, 20);
    // Many ticks add only one "track", because the mouse stays at (12, 10) and a point that has
    // been repeated is not tracked again.
    EXPECT_EQ(v->log, (std::vector<std::string>{"track", "track"}));
    // Released: the tracker no longer asks and the timer stops.
    Deliver(h, Ev::ButtonUp, plat::VK_LBUTTON, 0, makeLparam(12, 10));
    // This tick is delivered by hand after the release, when the tracker no longer asks for
    // repeats; the counter is reset only after it.
    Deliver(h, Ev::Timer, iw::kTrackTimerId, iw::kTrackTimerId, 0);
    ticks = 0;
    until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < until) {
        while (plat::peekEvent(e, 0, Ev::Null, Ev::Null, true)) {
            if (e.kind == Ev::Timer)
                ++ticks;
            plat::dispatch(e);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // 150 ms would leave room for about five more ticks, so zero shows that the timer is really
    // gone. This loop counts timer events of whatever id.
    EXPECT_EQ(ticks, 0);
}

class GuardedWindow : public iw::MWindow {
public:
    // Starts at -1, so the 0 of a refused inner close cannot be mistaken for a close that was
    // never sent.
    intptr_t nested = -1;
    int asked = 0;
    bool CanClose() override {
        ++asked;
        // Asks the same window to close while it is still deciding. Without a guard in the window
        // this would call CanClose again and recurse without end.
        nested = plat::send(GetHWND(), plat::Ev::Close, 0, 0, 0);
        return false;
    }
};

TEST_F(FrameworkTest, ASecondCloseDuringCanCloseAnswersAtOnce) {
    auto* w = new GuardedWindow();
    w->InitWindow(iw::MWindow::kClassId, nullptr);
    w->Show();
    EXPECT_EQ(plat::send(w->GetHWND(), Ev::Close, 0, 0, 0), 0);
    // One question for two close events: the inner one was answered with 0 without reaching
    // CanClose.
    EXPECT_EQ(w->asked, 1);
    EXPECT_EQ(w->nested, 0);
    EXPECT_TRUE(plat::isWindow(w->GetHWND())) << "CanClose refused";
}

TEST_F(FrameworkTest, ASizeBelowTheMinimumIsRaised) {
    iw::MWindow* w = iw::NewMWindow();
    w->Show();
    plat::WindowId h = w->GetHWND();
    iw::FixedPoint smallest;
    w->GetContentSize(&smallest, nullptr);
    // The flags make the call ignore the position and the order, so only the size of 40 by 40 is
    // requested.
    plat::setPos(h, plat::kZTop, {0, 0, 40, 40}, plat::SWP_NOMOVE | plat::SWP_NOZORDER);
    plat::Rect c = plat::clientRect(h);
    // The smallest size is fixed point; shifting right by 16 gives whole pixels to compare with
    // the client area.
    EXPECT_GE(c.width(), smallest.x >> 16);
    EXPECT_GE(c.height(), smallest.y >> 16);
    iw::FixedRect root;
    w->GetRootView()->GetFrame(&root);
    EXPECT_EQ(root.x1, c.width() * kFixedOne) << "the root view follows the client area";
}

TEST_F(FrameworkTest, BindingFindsObjectsAndDeadWindowsAnswerNull) {
    EXPECT_EQ(iw::GetWindowObject(0), nullptr);
    iw::MWindow* w = iw::NewMWindow();
    // The handle is kept in h because it is needed after Close, when the window is gone and must
    // no longer lead to an object.
    plat::WindowId h = w->GetHWND();
    EXPECT_EQ(iw::GetWindowObject(h), w) << "an MDI child finds its object in the MDICREATESTRUCT";
    EXPECT_EQ(plat::parent(h), client);
    w->Close();
    EXPECT_FALSE(plat::isWindow(h));
    EXPECT_EQ(iw::GetWindowObject(h), nullptr);

    // Outside the client the object is the creation parameter itself.
    class Plain : public iw::MWindow {
    public:
        // Creates a popup of the same window class outside the MDI client. No MDICREATESTRUCT is
        // wrapped around the parameter there, so this is passed directly.
        plat::WindowId CreateWindow(void*) override {
            plat::CreateSpec spec;
            spec.cls = iw::kDocumentWindowClass;
            spec.style = plat::WS_POPUP;
            spec.rect = plat::Rect{0, 0, 200, 100};
            spec.param = this;
            // Creation events reach the window procedure before create returns, and so before
            // SetHandle runs; the creation parameter is the link to the object in that phase.
            SetHandle(plat::create(spec));
            return GetHWND();
        }
    };
    auto* p = new Plain();
    p->InitWindow(iw::MWindow::kClassId, nullptr);
    EXPECT_EQ(iw::GetWindowObject(p->GetHWND()), p);
    // One "loword" atom serves every window.
    EXPECT_NE(plat::findAtom(iw::kWindowObjectProperty), 0);
    p->Delete();
}

class ThrowingWindow : public iw::MWindow {
public:
    intptr_t WindowProc(plat::Event& e) override {
        // Only User events raise, so creating and destroying the window work normally.
        if (e.kind == plat::Ev::User)
            iw::Raise(-50);
        return MWindow::WindowProc(e);
    }
};

TEST_F(FrameworkTest, AnErrorInAWindowProcedureAnswersZero) {
    auto* w = new ThrowingWindow();
    w->InitWindow(iw::MWindow::kClassId, nullptr);
    // The exception must stop at the window procedure and turn into the answer 0 instead of
    // travelling through the windowing code to the sender.
    EXPECT_EQ(plat::send(w->GetHWND(), Ev::User, 33000, 0, 0), 0);
}

TEST(WindowBindingTest, ClientPixelsAndFixedCoordinates) {
    // No framework fixture is used here, so the test starts the platform layer itself and clears
    // its windows at the end.
    ASSERT_TRUE(plat::init(0, nullptr));
    plat::WindowClass cls;
    cls.name = "FwConvTest";
    plat::registerClass(cls);
    plat::CreateSpec spec;
    spec.cls = "FwConvTest";
    spec.style = plat::WS_POPUP;
    spec.rect = plat::Rect{0, 0, 120, 80};
    plat::WindowId h = plat::create(spec);
    int32_t height = plat::clientRect(h).height();
    // Window y grows downwards from the top and fixed y upwards from the bottom, so the pixel row
    // equal to height maps to 0 and row 0 maps to height.
    iw::FixedPoint p = iw::WindowPointToFixed(0, height, h);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    p = iw::WindowPointToFixed(0, 0, h);
    EXPECT_EQ(p.y, height * kFixedOne);
    iw::FixedRect r;
    // The two y values come in as 9 and 2 and leave in order, y0 = 2 and y1 = 9.
    iw::IntRectToFixed(1, 9, 5, 2, r);
    EXPECT_EQ(r.y0, 2 * kFixedOne);
    EXPECT_EQ(r.y1, 9 * kFixedOne);
    plat::Rect ir;
    // The rectangle is given with its y values swapped, 30.5 before 4. The result is ordered, top
    // 4, and 30.5 goes up to 31, so the half pixel is still covered.
    iw::FixedRectToIntRect({0, 30 * kFixedOne + kFixedOne / 2, 10 * kFixedOne, 4 * kFixedOne}, ir);
    EXPECT_EQ(ir.top, 4);
    EXPECT_EQ(ir.bottom, 31);
    try {
        // Two null regions are refused with the exception code -108.
        iw::CheckRegionPair(nullptr, nullptr);
        FAIL();
    } catch (const iw::ExceptionRec& e) {
        EXPECT_EQ(e.code(), -108);
    }
    plat::testing::resetWindows();
}

}  // namespace
}  // namespace fwtest

namespace fwtest {
namespace {

TEST(DllHobbTest, InputGoesOnToTheParent) {
    ASSERT_TRUE(plat::init(0, nullptr));
    // Starts from a clean window state, so the first registration succeeds and only the second one
    // throws.
    plat::testing::resetWindows();
    iw::RegisterDllHobbClass();
    EXPECT_THROW(iw::RegisterDllHobbClass(), iw::ExceptionRec) << "registered once per process";
    plat::WindowClass info;
    ASSERT_TRUE(plat::classInfo(iw::kDllHobbClass, info));
    EXPECT_EQ(info.windowExtra, 16);
    // Static because the parent's procedure is a lambda without captures, which can still reach
    // it. It outlives the test, so it is cleared for a repeated run.
    static std::vector<std::string> seen;
    seen.clear();
    plat::WindowClass parentClass;
    parentClass.name = "HobbParent";
    parentClass.proc = [](plat::Event& e) -> intptr_t {
        // Notes only a message sent straight to the parent. Posted ones wait in the queue and are
        // read from there further down.
        if (e.kind == plat::Ev::User && e.code == 32770)
            seen.push_back("sent 32770");
        return plat::defWindowProc(e);
    };
    plat::registerClass(parentClass);
    plat::CreateSpec ps;
    ps.cls = "HobbParent";
    ps.style = plat::WS_POPUP;
    ps.rect = plat::Rect{0, 0, 100, 100};
    plat::WindowId parent = plat::create(ps);
    plat::CreateSpec cs;
    cs.cls = iw::kDllHobbClass;
    cs.style = plat::WS_CHILD;
    cs.parent = parent;
    cs.rect = plat::Rect{0, 0, 50, 50};
    plat::WindowId child = plat::create(cs);
    ASSERT_NE(child, 0u);
    // Input is handled in three ways: the Return key, the press and 32779 are posted to the
    // parent, 32770 is sent to it at once, and 32775 goes nowhere.
    plat::send(child, plat::Ev::KeyDown, plat::VK_RETURN, plat::VK_RETURN, 1);
    plat::send(child, plat::Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(3, 4));
    plat::send(child, plat::Ev::User, 32775, 0, 0);  // not passed on
    plat::send(child, plat::Ev::User, 32779, 7, 8);
    plat::send(child, plat::Ev::User, 32770, 0, 0);
    // The procedure has run for 32770 alone at this point, which tells sending from posting.
    EXPECT_EQ(seen, std::vector<std::string>{"sent 32770"});
    std::vector<std::string> posted;
    plat::Event e;
    // Removes the parent's events without dispatching them, so the queue can be compared in order.
    // Return arrives as Command with code 1, and the press keeps its kind with the button as its
    // code.
    while (plat::peekEvent(e, parent, plat::Ev::Null, plat::Ev::Null, true))
        posted.push_back(std::to_string(static_cast<int>(e.kind)) + ":" + std::to_string(e.code));
    EXPECT_EQ(posted, (std::vector<std::string>{std::to_string(static_cast<int>(plat::Ev::Command)) + ":1",
                                                std::to_string(static_cast<int>(plat::Ev::ButtonDown)) + ":1",
                                                std::to_string(static_cast<int>(plat::Ev::User)) + ":32779"}));
    plat::testing::resetWindows();
}

}  // namespace
}  // namespace fwtest
