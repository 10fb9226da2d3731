// The library's start-up state, its classes, the binding of objects to
// windows and their shared lifetime, and the free helpers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

#include "panel_support.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "support/SplitMix.h"

namespace kuitest {
namespace {

using iw::AWindow;

// Objects and windows may not be copied: two objects would destroy one
// window.
static_assert(!std::is_copy_constructible_v<AWindow> && !std::is_copy_assignable_v<AWindow>);
static_assert(!std::is_copy_constructible_v<iw::KUIPanel> && !std::is_copy_assignable_v<iw::KUIPanel>);
static_assert(!std::is_copy_constructible_v<iw::ADockWedge>);

// Logs what reaches its dispatch and counts its deaths.
class Spy : public AWindow {
public:
    // The counter belongs to the test and must outlive the spy, because the destructor writes
    // through this pointer.
    explicit Spy(int* deaths) : deaths_(deaths) {}
    ~Spy() override { ++*deaths_; }
    // The event is logged, and may throw, before the base class sees it, so an event picked by
    // throwOn does not get its normal handling.
    intptr_t _Dispatch(plat::Event& e) override {
        // A Create event carries its creation record in lparam, so the cast has to stay behind
        // this test. What is kept is the user pointer inside the record, not the address of the
        // record.
        if (e.kind == plat::Ev::Create)
            createParam = reinterpret_cast<const plat::CreateSpec*>(e.lparam)->param;
        if (throwOn == e.kind)
            throw std::runtime_error("handler failed");
        return AWindow::_Dispatch(e);
    }
    void* createParam = nullptr;
    // Ev::Null stands for no throwing, since the tests here send no event of that kind.
    plat::Ev throwOn = plat::Ev::Null;

private:
    int* deaths_;
};

using LibraryFrameTest = PanelFixture;

// Compares the five classes with a table, then unloads the library, registers a ControlBar of its
// own and loads the library again to see which registration holds.
TEST_F(LibraryFrameTest, TheFiveClassesCarryTheirBackgroundsAndAClassThatExistsStays) {
    struct Case {
        const char* name;
        int background;
        int extra;
    };
    // The + 1 is the Win32 convention for class backgrounds: a system colour index is stored one
    // higher so that 0 can mean no background brush, as for Class_ToolBar.
    const Case cases[] = {{"AWindow", plat::COLOR_WINDOW + 1, 0},
                          {"KUIPanel", plat::COLOR_WINDOW + 1, 30},
                          {"Class_ToolBar", 0, 30},
                          {"ToolBarContainer", plat::COLOR_BTNSHADOW + 1, 30},
                          {"ControlBar", plat::COLOR_BTNFACE + 1, 30}};
    for (const Case& c : cases) {
        plat::WindowClass info;
        // ASSERT ends the test at a missing class, because the checks below would otherwise
        // compare a record that was not filled in.
        ASSERT_TRUE(plat::classInfo(c.name, info)) << c.name;
        EXPECT_EQ(info.background, c.background) << c.name;
        EXPECT_EQ(info.windowExtra, c.extra) << c.name;
        EXPECT_EQ(info.cursor, plat::IDC_ARROW) << c.name;
        EXPECT_EQ(info.style, plat::CS_GLOBALCLASS | plat::CS_DBLCLKS | plat::CS_HREDRAW | plat::CS_VREDRAW) << c.name;
    }
    // Unloaded, the library takes its classes away; a class someone else
    // registered meanwhile is kept when it loads again.
    while (iw::kui::AttachCount() > 0)
        iw::kui::Detach();
    // The loop above runs the attach count down to zero, whatever it stood at, before the lookup
    // expects the class to be gone.
    plat::WindowClass info;
    EXPECT_FALSE(plat::classInfo("ControlBar", info));
    plat::WindowClass own;
    own.name = "ControlBar";
    // The highlight colour differs from the button face in the table above, so the background read
    // back later tells whose ControlBar is registered.
    own.background = plat::COLOR_HIGHLIGHT + 1;
    own.proc = plat::defWindowProc;
    ASSERT_TRUE(plat::registerClass(own));
    iw::kui::Attach();
    ASSERT_TRUE(plat::classInfo("ControlBar", info));
    EXPECT_EQ(info.background, plat::COLOR_HIGHLIGHT + 1);
    // Finding KUIPanel as well shows that the class already present did not stop the library from
    // registering another one.
    EXPECT_TRUE(plat::classInfo("KUIPanel", info));
}

TEST_F(LibraryFrameTest, InitializeKeepsOnlyALiveFrameAndFallsBackToTheTemplateModule) {
    plat::WindowId& slot = slot_;
    // The test has made no window with this handle, and a frame that is not live is stored as 0.
    // With null as the last argument the template module also serves as the icon module.
    iw::KUIInitialize(&Templates(), 0x7FFF1234u, &slot, nullptr);
    EXPECT_EQ(iw::kui::FrameWindow(), 0u);
    EXPECT_EQ(iw::kui::TemplateModule(), &Templates());
    EXPECT_EQ(iw::kui::IconModule(), &Templates());
    plat::CreateSpec spec;
    spec.cls = "AWindow";
    spec.style = plat::WS_OVERLAPPEDWINDOW;
    spec.rect = {0, 0, 300, 200};
    // This handle belongs to a real window, so the second KUIInitialize call stores it where the
    // first one stored 0.
    plat::WindowId frame = plat::create(spec);
    iw::KUIInitialize(&Templates(), frame, &slot, nullptr);
    EXPECT_EQ(iw::kui::FrameWindow(), frame);
    // The slot is the host's: read and swapped.
    slot = 77;
    EXPECT_EQ(iw::KUIGetCurrentDialog(), 77u);
    // The swap answers the old value, 77, and writes 88 through the pointer given to
    // KUIInitialize, which the next line reads directly from the slot.
    EXPECT_EQ(iw::KUISetCurrentDialog(88), 77u);
    EXPECT_EQ(slot, 88u);
}

TEST_F(LibraryFrameTest, CreateBindsOnNcCreateAndHandsTheObjectTheUserData) {
    int deaths = 0;
    auto* spy = new Spy(&deaths);
    int data = 5;
    // The pointer to data goes in as the last argument and has to reach the Create handler
    // unchanged, as the param that the spy logged.
    plat::WindowId w = spy->Create("spy", plat::WS_POPUP, 10, 10, 50, 40, 0, 0, &data);
    ASSERT_NE(w, 0u);
    // The binding is checked in both directions, from window to object and from object to window.
    EXPECT_EQ(AWindow::FromWindow(w), spy);
    EXPECT_EQ(spy->GetHandle(), w);
    EXPECT_EQ(spy->createParam, &data);
    // A window of the class made without a record binds nothing; messages
    // to it take the default way.
    plat::CreateSpec spec;
    spec.cls = "AWindow";
    spec.style = plat::WS_POPUP;
    spec.rect = {0, 0, 10, 10};
    spec.param = &data;  // user data, not a creation record
    plat::WindowId bare = plat::create(spec);
    ASSERT_NE(bare, 0u);
    EXPECT_EQ(AWindow::FromWindow(bare), nullptr);
    EXPECT_EQ(plat::send(bare, plat::Ev::User, 32800, 0, 0), 0);
    plat::destroy(bare);
    // Destroying the window deletes the spy, so the test has no delete of its own and must not
    // touch spy after this line.
    plat::destroy(w);
    EXPECT_EQ(deaths, 1);
}

TEST_F(LibraryFrameTest, WindowAndObjectGoTogetherExactlyOnce) {
    // The window first: the object is deleted once.
    int deaths = 0;
    auto* first = new Spy(&deaths);
    plat::WindowId w = first->Create("", plat::WS_POPUP, 0, 0, 20, 20, 0, 0, nullptr);
    // The window owns its object here: first is gone after this call, and a delete would be a
    // second one.
    ASSERT_TRUE(plat::destroy(w));
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(plat::isWindow(w));
    // The object first: its window is destroyed once (one Destroy reaches
    // the window's procedure).
    auto* second = new Spy(&deaths);
    plat::WindowId v = second->Create("", plat::WS_POPUP, 0, 0, 20, 20, 0, 0, nullptr);
    int destroys = 0;
    plat::WndProc old = plat::proc(v);
    // The wrapper counts Destroy events and hands each event on to the saved procedure, which
    // still has to do the library's own handling. It holds destroys by reference, so the counter
    // must outlive the window.
    plat::setProc(v, [&destroys, old](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::Destroy)
            ++destroys;
        return old(e);
    });
    // The destructor takes the window down, and that in turn must not delete the object again. The
    // counters would show it: deaths goes from 1 to 2 and not to 3, and Destroy arrives once.
    delete second;
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(destroys, 1);
    EXPECT_FALSE(plat::isWindow(v));
}

TEST_F(LibraryFrameTest, SizeableFlagAndSystemCommands) {
    int deaths = 0;
    auto* spy = new Spy(&deaths);
    plat::WindowId w = spy->Create("", plat::WS_POPUP | plat::WS_THICKFRAME, 0, 0, 40, 40, 0, 0, nullptr);
    uint32_t before = plat::style(w);
    // SetSizeable answers the state before the call. The window was made with WS_THICKFRAME, so it
    // starts sizeable, and setting 1 again leaves the style as it was.
    EXPECT_EQ(spy->SetSizeable(1), 1);
    EXPECT_EQ(plat::style(w), before);
    EXPECT_EQ(spy->SetSizeable(0), 1);
    EXPECT_EQ(plat::style(w) & plat::WS_THICKFRAME, 0u);
    EXPECT_EQ(spy->IsSizeable(), 0);
    // The flag was cleared two calls earlier, so the answer is now 0, and the frame style comes
    // back.
    EXPECT_EQ(spy->SetSizeable(1), 0);
    EXPECT_NE(plat::style(w) & plat::WS_THICKFRAME, 0u);
    // Called directly, a minimize command answers 1 and leaves the object alive, in contrast to
    // the close command below.
    EXPECT_EQ(spy->OnSysCommand(plat::SC_MINIMIZE, 0, 0), 1);
    EXPECT_EQ(deaths, 0);
    // The low four bits of the command do not count: SC_CLOSE + 3 closes.
    plat::send(w, plat::Ev::SysCommand, plat::SC_CLOSE + 3, plat::SC_CLOSE + 3, 0);
    // Closing destroyed the window and the object with it, so spy is dangling from here on.
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(plat::isWindow(w));
}

// SetParent moves the object's window under a new parent and back to the
// screen, its rectangle's numbers kept; without a window the argument
// comes back.
TEST_F(LibraryFrameTest, SetParentMovesTheWindowAndAnswersThePreviousParent) {
    // The three spies share one counter, so later checks read the sum of their deaths.
    int deaths = 0;
    auto* host = new Spy(&deaths);
    auto* other = new Spy(&deaths);
    auto* bar = new Spy(&deaths);
    const plat::WindowId h = host->Create("", plat::WS_POPUP | plat::WS_VISIBLE, 100, 100, 300, 200, 0, 0, nullptr);
    const plat::WindowId o = other->Create("", plat::WS_POPUP | plat::WS_VISIBLE, 500, 100, 300, 200, 0, 0, nullptr);
    const plat::WindowId b = bar->Create("", plat::WS_POPUP | plat::WS_VISIBLE, 40, 30, 120, 24, 0, 0, nullptr);
    ASSERT_TRUE(h && o && b);
    struct Case {
        const char* label;
        plat::WindowId to, answer;
        plat::Rect screen;
    };
    // The cases build on each other: the answer expected in one is the target of the one before.
    // The bar keeps its numbers 40, 30 and its size 120 by 24, now read from the new parent's
    // origin: 100 + 40 = 140 in the host, 500 + 40 = 540 in the other, and 40 again on the screen.
    for (const Case& c : {Case{"docked into the host", h, 0, {140, 130, 260, 154}},
                          Case{"moved to the other", o, h, {540, 130, 660, 154}},
                          Case{"floated to the screen", 0, o, {40, 30, 160, 54}}}) {
        EXPECT_EQ(bar->SetParent(c.to), c.answer) << c.label;
        EXPECT_EQ(plat::parent(b), c.to) << c.label;
        EXPECT_EQ(plat::windowRect(b), c.screen) << c.label;
        EXPECT_EQ(AWindow::FromWindow(b), bar) << c.label << ": the object stays bound";
    }
    EXPECT_EQ(bar->SetParent(b), 0u) << "a window cannot hold itself";
    // The refusal answers 0, which is also what a window on the screen has as its previous parent,
    // so the parent itself is checked too.
    EXPECT_EQ(plat::parent(b), 0u);
    // Destroying the host destroys what was moved into it, object and all.
    EXPECT_EQ(bar->SetParent(h), 0u);
    ASSERT_TRUE(plat::destroy(h));
    // The two deaths are the host and the bar; the other window was not touched.
    EXPECT_EQ(deaths, 2);
    EXPECT_FALSE(plat::isWindow(b));
    // This spy has no window that could delete it, so it may live on the stack. It is declared
    // after deaths and therefore destroyed first, while the counter still exists.
    Spy empty(&deaths);
    EXPECT_EQ(empty.SetParent(o), o) << "without a window the argument comes back";
    delete other;
}

TEST_F(LibraryFrameTest, AThrowingHandlerAnswersZeroAndIsReported) {
    int deaths = 0;
    auto* spy = new Spy(&deaths);
    plat::WindowId w = spy->Create("", plat::WS_POPUP, 0, 0, 40, 40, 0, 0, nullptr);
    // Set after Create, so that creation runs undisturbed and the User message below is the one
    // that throws.
    spy->throwOn = plat::Ev::User;
    int32_t lines = iw::kui::DebugLineCount();
    // The exception must not leave the window procedure: send returns normally with 0.
    EXPECT_EQ(plat::send(w, plat::Ev::User, 32800, 0, 0), 0);
    // An ordinary unhandled message would answer 0 as well; the one extra debug line shows that
    // the throw was caught and reported.
    EXPECT_EQ(iw::kui::DebugLineCount(), lines + 1);
    spy->throwOn = plat::Ev::Null;
    plat::destroy(w);
}

TEST_F(LibraryFrameTest, ClientRectangleOfAWindowRectangleUndoesAdjustRect) {
    int deaths = 0;
    auto* spy = new Spy(&deaths);
    spy->Create("", plat::WS_POPUP | plat::WS_CAPTION | plat::WS_THICKFRAME, 0, 0, 40, 40, 0, 0, nullptr);
    plat::Rect r{100, 100, 300, 250};
    spy->_ClientFromWindowRect(r);
    const int32_t f = plat::sysMetric(plat::SM_CXFRAME), c = plat::sysMetric(plat::SM_CYCAPTION);
    // The frame width comes off all four sides and the caption height off the top as well. With a
    // frame of 4 and a caption of 19, for example, the result would be 104, 123, 296, 246.
    EXPECT_EQ(r, (plat::Rect{100 + f, 100 + f + c, 300 - f, 250 - f}));
    delete spy;
}

TEST_F(LibraryFrameTest, ClonesAreHiddenAndACombosCloneTakesItsList) {
    plat::CreateSpec spec;
    spec.cls = "AWindow";
    spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
    spec.rect = {50, 50, 350, 250};
    plat::WindowId parent = plat::create(spec);
    // Makes a visible child of parent with id 7 and the text Go, so that a clone can be told from
    // its source by its id and visibility.
    auto control = [&](const char* cls, uint32_t style, plat::Rect r) {
        plat::CreateSpec c;
        c.cls = cls;
        c.style = plat::WS_CHILD | plat::WS_VISIBLE | style;
        c.parent = parent;
        c.rect = r;
        c.id = 7;
        c.text = "Go";
        return plat::create(c);
    };
    plat::WindowId button = control("BUTTON", 0, {10, 10, 70, 30});
    // The fifth argument is 0, so the source button stays alive and the checks below can compare
    // the clone with it.
    plat::WindowId clone = iw::CloneControl(nullptr, button, parent, 9, 0, nullptr);
    ASSERT_NE(clone, 0u);
    EXPECT_FALSE(plat::isVisible(clone));
    EXPECT_EQ(plat::style(clone), plat::style(button) & ~plat::WS_VISIBLE);
    EXPECT_EQ(plat::windowLong(clone, plat::GWL_ID), 9);
    EXPECT_EQ(plat::text(clone), "Go");
    EXPECT_EQ(plat::windowRect(clone), plat::windowRect(button));
    plat::WindowId combo = control("COMBOBOX", plat::CBS_DROPDOWNLIST, {10, 40, 110, 60});
    plat::Rect dropped{};
    // The dropped rectangle has to be read now, because the clone call below destroys the source
    // combo.
    plat::send(combo, plat::Ev::Control, plat::CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<intptr_t>(&dropped));
    plat::WindowId comboClone = iw::CloneControl(nullptr, combo, parent, 10, 1, nullptr);
    ASSERT_NE(comboClone, 0u);
    EXPECT_FALSE(plat::isWindow(combo)) << "destroy source = 1";
    // The clone was made as tall as the source with its list dropped, so
    // its own list drops as far.
    plat::Rect cloneDropped{};
    plat::send(comboClone, plat::Ev::Control, plat::CB_GETDROPPEDCONTROLRECT, 0,
               reinterpret_cast<intptr_t>(&cloneDropped));
    EXPECT_EQ(cloneDropped.height(), dropped.height());
    // Guards the comparison above: if the dropped height were just that of the closed combo, equal
    // heights would prove nothing about the list.
    EXPECT_GT(dropped.height(), plat::windowRect(comboClone).height());
    // A source handle that names no window gives 0 and no clone.
    EXPECT_EQ(iw::CloneControl(nullptr, 0x7FFF0001u, parent, 11, 0, nullptr), 0u);
    plat::destroy(parent);
}

TEST_F(LibraryFrameTest, TransparentBitmapsReplaceOnlyTheTransparentColour) {
    // A null bitmap and an empty one both give an empty result.
    EXPECT_TRUE(iw::CreateTransparentBitmap(nullptr, 0, 0, 1).empty());
    plat::Bitmap none;
    EXPECT_TRUE(iw::CreateTransparentBitmap(&none, 0, 0, 1).empty());
    const plat::Color key = plat::rgb(255, 0, 255), back = plat::rgb(10, 20, 30);
    for (uint64_t seed = 1; seed <= 5; ++seed) {
        iw::test::SplitMix rng(seed);
        int32_t w = int32_t(rng.Int(1, 24)), h = int32_t(rng.Int(1, 24));
        // Odd and even seeds pass different values for the last argument, so both settings of the
        // bitmap are covered at random sizes.
        plat::Bitmap source = plat::Bitmap::create(w, h, 24, seed % 2 == 0);
        ASSERT_FALSE(source.empty());
        // 0xFF00FF is the same whether its bytes are read as RGB or BGR, so it matches key in
        // either order. The other pixels take random values.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                source.setPixelValue(x, y, rng.Int(0, 2) == 0 ? 0xFF00FFu : uint32_t(rng.Int(0, 0xFFFFFF)));
        // The expected colours come from this copy, so the check does not depend on what the call
        // does to the source.
        plat::Bitmap kept = source;
        plat::Bitmap out = iw::CreateTransparentBitmap(&source, back, key, 0);
        ASSERT_EQ(out.width(), w);
        ASSERT_EQ(out.height(), h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                plat::Color in = kept.pixel(x, y);
                // The case is chosen by the colour read back, so a random pixel that happens to
                // equal key is expected to be replaced too.
                EXPECT_EQ(out.pixel(x, y), in == key ? back : in) << seed << ": " << x << "," << y;
            }
        EXPECT_FALSE(source.empty());
        iw::CreateTransparentBitmap(&source, back, key, 1);
        EXPECT_TRUE(source.empty()) << "delete source = 1";
    }
}

TEST_F(LibraryFrameTest, NotificationsCarryTheControlsIdAndCode) {
    // Answers the notification itself with 42 instead of passing it on, a value the test can
    // recognise as coming from this handler.
    struct Parent : AWindow {
        intptr_t _Dispatch(plat::Event& e) override {
            if (e.kind == plat::Ev::Notify) {
                auto* h = reinterpret_cast<const plat::NotifyHeader*>(e.lparam);
                // The header is copied, not pointed to, because it belongs to the sender and need
                // not outlive the message.
                seen = *h;
                return 42;
            }
            return AWindow::_Dispatch(e);
        }
        plat::NotifyHeader seen;
    };
    auto* parent = new Parent;
    plat::WindowId p = parent->Create("", plat::WS_POPUP, 0, 0, 100, 100, 0, 0, nullptr);
    plat::CreateSpec c;
    c.cls = "BUTTON";
    c.style = plat::WS_CHILD;
    c.parent = p;
    c.rect = {0, 0, 10, 10};
    c.id = 31;
    plat::WindowId button = plat::create(c);
    // The call gets the button's handle and the code but no id. The 31 found in the header must
    // therefore have been read from the button.
    EXPECT_EQ(iw::kui::SendNotification(p, button, 2001), 42);
    EXPECT_EQ(parent->seen.from, button);
    EXPECT_EQ(parent->seen.id, 31u);
    EXPECT_EQ(parent->seen.code, 2001);
    // Only BS_ICON buttons take icons; none is found in a module without.
    iw::KUIInitialize(&Templates(), 0, nullptr, nullptr);
    EXPECT_FALSE(iw::kui::LoadButtonIcon(button, 1, 1));
    // Deletes the Parent object along with its window, so parent->seen has to be read before this.
    plat::destroy(p);
}

}  // namespace
}  // namespace kuitest
