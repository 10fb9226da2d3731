// The busy state and the abort poll: the wait cursor and frame 0 at the
// first poll, one frame a second after that (a test clock), Escape waiting
// in the queue answering true until the busy state ends with its keys
// dropped, a press on the indicator aborting where a press elsewhere does
// not (except in abort-on-click mode), and a failed start that shows
// nothing while Escape still aborts.
#include "tests/support/FrameworkSupport.h"

#include "Core/Db/BusyIndicator.h"
#include "Core/Object/UserAbort.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/BusyThread.h"
#include "platform/gfx.h"

namespace fwtest {
namespace {

uint32_t gBusyNow = 0;
uint32_t BusyTestClock() { return gBusyNow; }

struct BusyDrawn {
    int32_t count = 0;
    plat::Bitmap last;
    bool enabled = false;
    int32_t statusCleared = 0;
};
BusyDrawn gBusyDrawn;

class BusyThreadTest : public FrameworkTest {
protected:
    void SetUp() override {
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
        FrameworkTest::SetUp();
        gBusyNow = 5000;
        gBusyDrawn = BusyDrawn{};
        iw::busy_testing::SetClock(&BusyTestClock);
        indicator = Child({10, 10, 26, 26}, 656);
        other = Child({40, 10, 56, 26}, 657);
        iw::BusyIndicatorControl control;
        control.window = indicator;
        control.drawIcon = [](plat::WindowId, const plat::Bitmap& frameIcon) {
            ++gBusyDrawn.count;
            gBusyDrawn.last = frameIcon;
        };
        control.enable = [](plat::WindowId, bool on) { gBusyDrawn.enabled = on; };
        control.clearStatusText = [] { ++gBusyDrawn.statusCleared; };
        iw::SetBusyIndicatorControl(control);
        iw::ResetUserAbort();
        iw::SetAbortOnClickMode(false);
        iw::SetBusyFlag(true);
    }
    void TearDown() override {
        iw::EndBusyThread();
        iw::SetBusyIndicatorControl({});
        iw::SetUserAbortPollHook(nullptr);
        iw::SetBusyIndicatorHooks({});
        iw::busy_testing::SetClock(nullptr);
        iw::SetAbortOnClickMode(false);
        iw::ResetUserAbort();
        plat::testing::setAsyncKey(plat::VK_ESCAPE, false);
        FrameworkTest::TearDown();
        iw::FreeLanguageLibraries();
    }
    plat::WindowId Child(plat::Rect r, uint32_t id) {
        plat::CreateSpec spec;
        spec.cls = "STATIC";
        spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
        spec.parent = frame;
        spec.rect = r;
        spec.id = id;
        return plat::create(spec);
    }
    static void DropQueue() {
        plat::Event e;
        while (plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true)) {
        }
    }
    static bool SameImage(const plat::Bitmap& a, const plat::Bitmap& b) {
        if (a.width() != b.width() || a.height() != b.height() || a.width() == 0)
            return false;
        for (int32_t y = 0; y < a.height(); ++y)
            for (int32_t x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return false;
        return true;
    }
    plat::WindowId indicator = 0, other = 0;
};

TEST_F(BusyThreadTest, FirstPollShowsTheWaitCursorAndFrameZeroThenOneFrameASecond) {
    ASSERT_TRUE(iw::StartBusyThread());
    const plat::CursorId before = plat::setCursor(plat::loadCursor(plat::IDC_ARROW));
    DropQueue();
    EXPECT_FALSE(iw::IsBusyIndicatorShown());
    EXPECT_FALSE(iw::PollAbortShowBusy());
    EXPECT_TRUE(iw::IsBusyIndicatorShown());
    EXPECT_EQ(plat::cursor(), plat::loadCursor(plat::IDC_WAIT));
    EXPECT_EQ(iw::BusyFrameIndex(), 0);
    EXPECT_TRUE(gBusyDrawn.enabled) << "the enable flag is set";
    const plat::Module* script = iw::GetScriptModule();
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(SameImage(gBusyDrawn.last, script->icon(plat::ResId(30450u), 16))) << "frame 0 is icon 30450";

    struct Step {
        uint32_t after;
        int32_t frame;
        uint32_t icon;
    };
    const Step steps[] = {{999, 0, 30450}, {1000, 1, 30451}, {1999, 1, 30451}, {2000, 2, 30452},
                          {8000, 8, 30458}, {9000, 0, 30450}, {11500, 2, 30452}};
    for (const Step& step : steps) {
        gBusyNow = 5000 + step.after;
        EXPECT_FALSE(iw::PollAbortShowBusy());
        EXPECT_EQ(iw::BusyFrameIndex(), step.frame) << "after " << step.after << " ms";
        EXPECT_TRUE(SameImage(gBusyDrawn.last, script->icon(plat::ResId(step.icon), 16))) << "after " << step.after;
    }
    iw::StopBusyIndicator();
    EXPECT_FALSE(iw::IsBusyIndicatorShown());
    EXPECT_EQ(plat::cursor(), plat::loadCursor(plat::IDC_ARROW)) << "the saved cursor comes back";
    EXPECT_FALSE(gBusyDrawn.enabled);
    plat::setCursor(before);
}

TEST_F(BusyThreadTest, EscapeAbortsEveryPollTillTheIdleStepAndItsKeysAreDropped) {
    struct Case {
        const char* label;
        bool startFails;
    };
    for (const Case& c : {Case{"indicator running", false}, Case{"indicator failed to start", true}}) {
        iw::busy_testing::FailNextStart(c.startFails);
        EXPECT_EQ(iw::StartBusyThread(), !c.startFails) << c.label;
        DropQueue();
        const plat::CursorId before = plat::setCursor(plat::loadCursor(plat::IDC_ARROW));
        EXPECT_FALSE(iw::PollAbortShowBusy()) << c.label;
        EXPECT_EQ(iw::IsBusyIndicatorShown(), !c.startFails) << c.label;
        if (c.startFails) {
            EXPECT_EQ(plat::cursor(), plat::loadCursor(plat::IDC_ARROW)) << c.label << ": no wait cursor";
        }
        plat::post(frame, plat::Ev::KeyDown, plat::VK_ESCAPE, plat::VK_ESCAPE, 1);
        plat::post(frame, plat::Ev::Char, 27, 27, 1);
        plat::post(frame, plat::Ev::KeyDown, 'A', 'A', 1);
        EXPECT_TRUE(iw::PollAbortShowBusy()) << c.label;
        EXPECT_TRUE(iw::UserAbortLatched()) << c.label;
        plat::Event e;
        EXPECT_FALSE(plat::peekEvent(e, 0, plat::KeyFirst, plat::KeyLast, false)) << c.label << ": keys dropped";
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(iw::PollAbortShowBusy()) << c.label << ": poll " << i;
        EXPECT_TRUE(iw::UserAbortRequested()) << c.label;
        iw::StopBusyIndicator();
        EXPECT_FALSE(iw::PollAbortShowBusy()) << c.label << ": after the idle step";
        iw::StopBusyIndicator();
        // Escape held down (no event waiting yet) aborts as well.
        plat::post(frame, plat::Ev::KeyDown, 'B', 'B', 1);
        plat::testing::setAsyncKey(plat::VK_ESCAPE, true);
        EXPECT_TRUE(iw::UserAbortRequested()) << c.label << ": Escape held";
        plat::testing::setAsyncKey(plat::VK_ESCAPE, false);
        iw::StopBusyIndicator();
        // Another key waiting alone does not abort.
        plat::post(frame, plat::Ev::KeyDown, 'C', 'C', 1);
        EXPECT_FALSE(iw::UserAbortRequested()) << c.label;
        EXPECT_TRUE(plat::peekEvent(e, 0, plat::Ev::KeyDown, plat::Ev::KeyDown, false)) << c.label << ": kept";
        DropQueue();
        plat::setCursor(before);
        iw::EndBusyThread();
    }
}

TEST_F(BusyThreadTest, APressOnTheIndicatorAbortsAndElsewhereOnlyInAbortOnClickMode) {
    ASSERT_TRUE(iw::StartBusyThread());
    struct Case {
        const char* label;
        bool onIndicator;
        bool onClickMode;
        uint32_t button;
        bool aborts;
        bool latched;
    };
    const Case cases[] = {
        {"left press on the indicator", true, false, plat::VK_LBUTTON, true, true},
        {"left press elsewhere", false, false, plat::VK_LBUTTON, false, false},
        {"right press on the indicator", true, false, plat::VK_RBUTTON, false, false},
        {"left press elsewhere, abort-on-click mode", false, true, plat::VK_LBUTTON, true, false},
        {"right press elsewhere, abort-on-click mode", false, true, plat::VK_RBUTTON, false, false},
    };
    for (const Case& c : cases) {
        DropQueue();
        iw::StopBusyIndicator();
        iw::SetAbortOnClickMode(c.onClickMode);
        EXPECT_FALSE(iw::PollAbortShowBusy()) << c.label;
        gBusyDrawn.statusCleared = 0;
        plat::post(c.onIndicator ? indicator : other, plat::Ev::ButtonDown, c.button, 0, plat::makeLparam(4, 4));
        EXPECT_EQ(iw::PollAbortShowBusy(), c.aborts) << c.label;
        EXPECT_EQ(iw::UserAbortLatched(), c.latched) << c.label;
        EXPECT_EQ(gBusyDrawn.statusCleared, c.latched ? 1 : 0) << c.label;
        plat::Event e;
        EXPECT_TRUE(plat::peekEvent(e, 0, plat::Ev::ButtonDown, plat::Ev::ButtonDown, false))
            << c.label << ": the press stays queued";
        iw::StopBusyIndicator();
        EXPECT_FALSE(iw::UserAbortRequested() && !c.aborts) << c.label;
    }
}

}  // namespace
}  // namespace fwtest
