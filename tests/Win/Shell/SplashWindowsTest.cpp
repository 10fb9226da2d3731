// The start-up splash and the about box over the English language module:
// the about box runs modally over the frame, keys and clicks close it (not
// the release of a key pressed elsewhere, such as the menu letter that
// chose it), its links open the browser (through the platform's hook) and
// keep it open, the credits scroll once the timer has run, and the splash
// ends at a click and never opens for an embedded start.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Win/Framework/Alerts.h"
#include "Core/Resources/AppResources.h"
#include "Win/Shell/IwAppAide.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Shell/SplashWindows.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/sys.h"
#include "platform/window.h"

namespace {

using namespace iw;

constexpr uint32_t kWhite = 0x00FFFFFF;
// Steps of the drivers (about 5 ms each) before a window that should have
// closed is ended by force and the test fails.
constexpr int kPatience = 400;

// The pixels of a rectangle of a window's client area (COLORREF values).
struct Area {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> px;
    uint32_t at(int32_t x, int32_t y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
    bool RowWhite(int32_t y) const {
        for (int32_t x = 0; x < width; ++x)
            if (at(x, y) != kWhite)
                return false;
        return true;
    }
    // Every row of one colour: nothing drawn there but plain or vertically
    // shaded ground.
    bool RowsPlain() const {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 1; x < width; ++x)
                if (at(x, y) != at(0, y))
                    return false;
        return true;
    }
    int32_t FirstInkRow() const {
        for (int32_t y = 0; y < height; ++y)
            if (!RowWhite(y))
                return y;
        return -1;
    }
};

Area ReadArea(plat::WindowId w, const plat::Rect& r) {
    Area out{r.width(), r.height(), {}};
    std::unique_ptr<plat::DC> dc = plat::DC::window(w);
    if (!dc)
        return out;
    const plat::Bitmap& bitmap = dc->bitmap();
    out.px.reserve(size_t(out.width) * size_t(out.height));
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            out.px.push_back(bitmap.pixel(x, y));
    return out;
}

bool HasInk(plat::WindowId w, const plat::Rect& r) {
    const Area a = ReadArea(w, r);
    return a.FirstInkRow() >= 0;
}

void Post(plat::WindowId w, plat::Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam) {
    plat::post(w, kind, code, wparam, lparam);
}

void Click(plat::WindowId w, uint32_t button, int32_t x, int32_t y) {
    const uintptr_t mk = button == plat::VK_LBUTTON ? plat::MK_LBUTTON
                         : button == plat::VK_RBUTTON ? plat::MK_RBUTTON
                                                      : plat::MK_MBUTTON;
    Post(w, plat::Ev::ButtonDown, button, mk, plat::makeLparam(x, y));
}

// A whole key press as the keyboard gives it: down, its character, up.
void PressKey(plat::WindowId w, uint32_t key, char typed) {
    Post(w, plat::Ev::KeyDown, key, key, 1);
    Post(w, plat::Ev::Char, uint8_t(typed), uint8_t(typed), 1);
    Post(w, plat::Ev::KeyUp, key, key, 0xC0000001);
}

// Dispatches what waits in the queue (paints and timers included).
void Pump() {
    plat::Event e;
    for (int i = 0; i < 1000 && plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true); ++i)
        plat::dispatch(e);
}

class SplashWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }
    void SetUp() override {
        Runtime::Get().Reset();
        plat::testing::resetWindows();
        ASSERT_NO_THROW(LoadLanguageLibraries());
        InstallFrameworkStartUp();
        StartUpModules();
        aide = NewAppAide(plat::SW_HIDE);
        frame = aide->GetFrameWindow();
        plat::setPos(frame, 0, {0, 0, 900, 700}, plat::SWP_NOZORDER);
        plat::show(frame, plat::SW_SHOW);
        opened = std::make_shared<std::vector<std::string>>();
        plat::testing::setOpenUrlHook([list = opened](const std::string& url) {
            list->push_back(url);
            return true;
        });
    }
    void TearDown() override {
        plat::testing::setOpenUrlHook(nullptr);
        if (plat::isWindow(frame))
            plat::destroy(frame);
        aide->Delete();
        plat::testing::resetWindows();
        Runtime::Get().Reset();
        FreeLanguageLibraries();
    }

    static plat::WindowId AboutBox() {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "About Inkwright")
                return w;
        return 0;
    }

    // Runs the about box (by open); script(box, tick) is called every few
    // milliseconds while it is open and answers whether it has done its
    // part. A box still open kPatience steps after that is ended by force,
    // with any dialog over it: the answer is false then.
    bool RunAbout(const std::function<bool(plat::WindowId box, int tick)>& script,
                  const std::function<void()>& open = [] { ShowSplash(2); }) {
        auto done = std::make_shared<bool>(false);
        auto forced = std::make_shared<bool>(false);
        auto scriptDone = std::make_shared<bool>(false);
        auto tick = std::make_shared<int>(0);
        auto waited = std::make_shared<int>(0);
        plat::testing::repeatUntil([=] {
            if (*done)
                return true;
            const plat::WindowId box = AboutBox();
            if (!box)
                return false;
            if (!*scriptDone) {
                *scriptDone = script(box, (*tick)++);
                return false;
            }
            if (++*waited > kPatience) {
                // The box and whatever runs over it.
                *forced = true;
                for (plat::WindowId w : plat::topLevels())
                    if (plat::isDialog(w) && plat::isVisible(w))
                        plat::endDialog(w, plat::IDCANCEL);
            }
            return false;
        });
        open();
        *done = true;
        return *scriptDone && !*forced;
    }

    IwAppAide* aide = nullptr;
    plat::WindowId frame = 0;
    std::shared_ptr<std::vector<std::string>> opened;
};

// --- The about box

TEST_F(SplashWindowsTest, AboutCommandRunsTheBoxModallyOverTheFrameAndAKeyClosesIt) {
    bool sawDisabledFrame = false;
    plat::Rect client;
    bool pictureShown = false, textsShown = false;
    const plat::Bitmap picture = GetLanguageModule()->bitmap(plat::ResId(kAboutPicture));
    ASSERT_FALSE(picture.empty());
    const bool closed = RunAbout([&](plat::WindowId box, int) {
        plat::update(box);
        sawDisabledFrame = !plat::isEnabled(frame);
        client = plat::clientRect(box);
        // The picture (its dark top band, links and switch), and ink of
        // the three lines of texts at the bottom right, where the picture
        // is white.
        pictureShown = true;
        for (plat::Point p : {plat::Point{20, 10}, plat::Point{470, 160}, plat::Point{100, 165}})
            pictureShown = pictureShown && ReadArea(box, {p.x, p.y, p.x + 1, p.y + 1}).at(0, 0) == picture.pixel(p.x, p.y);
        for (const plat::Rect& spot : {kMakerLinkSpot, kProductLinkSpot, kAnimationSwitchSpot})
            pictureShown = pictureShown && !ReadArea(box, spot).RowsPlain();
        textsShown = true;
        for (int32_t line = 0; line < 3; ++line)
            textsShown = textsShown && HasInk(box, {250, 250 + 15 * line, 495, 265 + 15 * line});
        Post(box, plat::Ev::KeyDown, 'A', 'A', 1);
        return true;
    }, [this] { EXPECT_TRUE(aide->DoCommand(257, nullptr, false, 1)); });
    EXPECT_TRUE(closed) << "a key ends the box";
    EXPECT_TRUE(sawDisabledFrame) << "the frame is disabled while the box runs";
    EXPECT_TRUE(plat::isEnabled(frame)) << "and enabled again after it";
    EXPECT_EQ(client.width(), 500) << "the client area takes the picture";
    EXPECT_EQ(client.height(), 300);
    EXPECT_TRUE(pictureShown);
    EXPECT_TRUE(textsShown) << "items 10 to 12 of list 2002 at the bottom right";
    EXPECT_TRUE(opened->empty());
}

TEST_F(SplashWindowsTest, AnyKeyOrAClickOffTheSpotsClosesTheBox) {
    struct Case {
        const char* label;
        std::function<void(plat::WindowId)> act;
    };
    const std::vector<Case> cases = {
        {"key down", [](plat::WindowId b) { Post(b, plat::Ev::KeyDown, 'Q', 'Q', 1); }},
        {"key pressed and released", [](plat::WindowId b) { PressKey(b, 'Q', 'q'); }},
        {"character", [](plat::WindowId b) { Post(b, plat::Ev::Char, 'q', 'q', 1); }},
        {"system key", [](plat::WindowId b) { Post(b, plat::Ev::SysKeyDown, 'F', 'F', 0x20000001); }},
        {"Escape", [](plat::WindowId b) { Post(b, plat::Ev::KeyDown, plat::VK_ESCAPE, plat::VK_ESCAPE, 1); }},
        {"left click on the picture", [](plat::WindowId b) { Click(b, plat::VK_LBUTTON, 250, 100); }},
        {"left click just past the maker's link", [](plat::WindowId b) { Click(b, plat::VK_LBUTTON, 493, 160); }},
        {"right click off the hidden spot", [](plat::WindowId b) { Click(b, plat::VK_RBUTTON, 275, 160); }},
        {"middle click", [](plat::WindowId b) { Click(b, plat::VK_MBUTTON, 460, 160); }},
    };
    for (const Case& c : cases) {
        const bool closed = RunAbout([&](plat::WindowId box, int) {
            c.act(box);
            return true;
        });
        EXPECT_TRUE(closed) << c.label;
        EXPECT_TRUE(plat::isEnabled(frame)) << c.label;
    }
    EXPECT_TRUE(opened->empty());
}

// Keys and clicks that began before the box opened (the letter that chose
// it in its menu, Alt held for the menu, a key held down and repeating, a
// button released) leave it open; the next whole key press closes it.
TEST_F(SplashWindowsTest, KeysAndClicksBegunElsewhereLeaveTheBoxOpen) {
    constexpr intptr_t kUp = intptr_t(0xC0000001), kRepeat = 0x40000001, kAltRepeat = 0x60000001;
    struct Case {
        const char* label;
        std::function<void(plat::WindowId)> act;
    };
    const std::vector<Case> cases = {
        {"the menu letter released", [](plat::WindowId b) { Post(b, plat::Ev::KeyUp, 'A', 'A', kUp); }},
        {"Alt released", [](plat::WindowId b) { Post(b, plat::Ev::SysKeyUp, plat::VK_MENU, plat::VK_MENU, kUp); }},
        {"Alt and the letter released",
         [](plat::WindowId b) {
             Post(b, plat::Ev::SysKeyUp, 'A', 'A', kUp | 0x20000000);
             Post(b, plat::Ev::SysKeyUp, plat::VK_MENU, plat::VK_MENU, kUp);
         }},
        {"the letter held",
         [](plat::WindowId b) {
             Post(b, plat::Ev::KeyDown, 'A', 'A', kRepeat);
             Post(b, plat::Ev::Char, 'a', 'a', kRepeat);
             Post(b, plat::Ev::KeyDown, 'A', 'A', kRepeat);
             Post(b, plat::Ev::KeyUp, 'A', 'A', kUp);
         }},
        {"the letter held with Alt",
         [](plat::WindowId b) {
             Post(b, plat::Ev::SysKeyDown, 'A', 'A', kAltRepeat);
             Post(b, plat::Ev::SysChar, 'a', 'a', kAltRepeat);
         }},
        {"a button released", [](plat::WindowId b) {
             Post(b, plat::Ev::ButtonUp, plat::VK_LBUTTON, 0, plat::makeLparam(250, 100));
         }},
    };
    for (const Case& c : cases) {
        bool stayed = false;
        const bool closed = RunAbout([&](plat::WindowId box, int tick) {
            if (tick == 0)
                c.act(box);
            if (tick < 20)
                return false;
            stayed = plat::isVisible(box) && plat::isEnabled(box);
            PressKey(box, 'Q', 'q');
            return true;
        });
        EXPECT_TRUE(stayed) << c.label;
        EXPECT_TRUE(closed) << c.label << ": a key pressed on the box closes it";
    }
}

// Chosen from the keyboard (Alt+H, then A), the box opens while the item's
// letter is still down: the letter goes down in the menu and comes up over
// the box, which stays until the user presses a key on it.
TEST_F(SplashWindowsTest, ChosenByTheMenuLettersTheBoxWaitsForTheNextKey) {
    bool stayed = false;
    const bool closed = RunAbout(
        [&](plat::WindowId box, int tick) {
            if (tick == 0)
                Post(box, plat::Ev::KeyUp, 'A', 'A', intptr_t(0xC0000001));
            if (tick < 20)
                return false;
            stayed = plat::isVisible(box);
            PressKey(box, plat::VK_SPACE, ' ');
            return true;
        },
        [this] {
            // The menu takes the letter's press; its choice is posted to the
            // frame, whose loop then runs the box.
            auto ticks = std::make_shared<int>(0);
            plat::testing::repeatUntil([this, ticks] {
                if (++*ticks < 3)
                    return false;
                plat::post(frame, plat::Ev::KeyDown, 'A', 'A', 1);
                return true;
            });
            plat::send(frame, plat::Ev::SysCommand, plat::SC_KEYMENU, plat::SC_KEYMENU, 'h');
            Pump();
        });
    EXPECT_TRUE(stayed) << "the letter's release left the box open";
    EXPECT_TRUE(closed);
    EXPECT_TRUE(plat::isEnabled(frame));
}

TEST_F(SplashWindowsTest, TheLinksOpenTheBrowserAndKeepTheBoxOpen) {
    bool openAfterLinks = false;
    const bool closed = RunAbout([&](plat::WindowId box, int tick) {
        switch (tick) {
            case 0:
                Click(box, plat::VK_LBUTTON, 443, 151);  // the maker's badge, top left
                return false;
            case 1:
                Click(box, plat::VK_LBUTTON, 234, 169);  // the product's label, bottom right
                return false;
            case 20:
                openAfterLinks = plat::isVisible(box) && opened->size() == 2;
                Post(box, plat::Ev::KeyDown, plat::VK_SPACE, plat::VK_SPACE, 1);
                return true;
            default:
                return false;
        }
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(openAfterLinks) << "both clicks handled and the box still open";
    const std::vector<std::string> expected = {LoadListString(kSplashTextList, kMakerAddressItem),
                                               LoadListString(kSplashTextList, kProductAddressItem)};
    EXPECT_EQ(*opened, expected);
    EXPECT_EQ(expected[0], "https://www.corvane.example/");
}

// Without a browser that can be started (xdg-open missing), a link says so
// in an alert over the box, naming the address; the box stays open.
TEST_F(SplashWindowsTest, ALinkWithoutABrowserIsReportedAndTheBoxStaysOpen) {
    plat::testing::setOpenUrlHook([list = opened](const std::string& url) {
        list->push_back(url);
        return false;
    });
    std::vector<std::string> alerts;
    bool alertOverBox = false, openAfterAlert = false;
    plat::WindowId answered = 0;
    const bool closed = RunAbout([&](plat::WindowId box, int tick) {
        if (tick == 0) {
            Click(box, plat::VK_LBUTTON, 234, 169);  // the product's label
            return false;
        }
        if (const plat::WindowId alert = GetOpenAlert()) {
            if (alert == answered)
                return false;
            answered = alert;
            alerts.push_back(plat::dlgItemText(alert, kAlertTextItem));
            alertOverBox = plat::owner(alert) == box;
            plat::post(alert, plat::Ev::Command, plat::IDOK, plat::IDOK, intptr_t(plat::dlgItem(alert, plat::IDOK)));
            return false;
        }
        if (alerts.empty())
            return tick > kPatience;
        openAfterAlert = plat::isVisible(box);
        Post(box, plat::Ev::KeyDown, plat::VK_SPACE, plat::VK_SPACE, 1);
        return true;
    });
    EXPECT_TRUE(closed);
    const std::string address = LoadListString(kSplashTextList, kProductAddressItem);
    EXPECT_EQ(*opened, std::vector<std::string>{address});
    ASSERT_EQ(alerts.size(), 1u) << "one alert for the failed link";
    EXPECT_NE(alerts[0].find("No web browser could be started"), std::string::npos) << alerts[0];
    EXPECT_NE(alerts[0].find(address), std::string::npos) << alerts[0];
    EXPECT_TRUE(alertOverBox);
    EXPECT_TRUE(openAfterAlert) << "the box stays open";
}

// The first run of the timer (ten seconds after opening) only starts the
// animation; each further run moves the text up 2 pixels; past its end the
// text enters again from below, 75 pixels down. The test runs the timer
// itself and stops the real one after each run.
TEST_F(SplashWindowsTest, CreditsStartScrollingAfterTheFirstTimerAndWrapFromBelow) {
    const plat::Rect area{kCreditsOrigin.x, kCreditsOrigin.y, kCreditsOrigin.x + kCreditsWidth,
                          kCreditsOrigin.y + kCreditsHeight};
    bool startedTimer = false, restartedTimer = false, stillAfterFirst = false, inkAfterFirstStep = false;
    int shiftFaults = 0, steps = 0, wrapStep = -1;
    bool wrapClear = false, reentered = false;
    const bool closed = RunAbout([&](plat::WindowId box, int) {
        plat::update(box);
        startedTimer = plat::killTimer(box, kSplashTimer);
        const Area before = ReadArea(box, area);
        auto runTimer = [&] {
            plat::send(box, plat::Ev::Timer, kSplashTimer, kSplashTimer, 0);
            return plat::killTimer(box, kSplashTimer);
        };
        restartedTimer = runTimer();
        stillAfterFirst = ReadArea(box, area).px == before.px && before.FirstInkRow() < 0;
        Area last = before;
        for (steps = 1; steps <= 2000 && wrapStep < 0; ++steps) {
            runTimer();
            const Area now = ReadArea(box, area);
            if (steps == 1)
                inkAfterFirstStep = now.FirstInkRow() >= 0;
            const bool wrapped = last.FirstInkRow() >= 0 && last.FirstInkRow() < 40 && now.FirstInkRow() != 0 &&
                                 (now.FirstInkRow() < 0 || now.FirstInkRow() >= 40);
            if (wrapped) {
                wrapStep = steps;
                wrapClear = true;
                for (int32_t y = 0; y < 75; ++y)
                    wrapClear = wrapClear && now.RowWhite(y);
                break;
            }
            if (steps > 1)
                for (int32_t y = 0; y + kCreditsStepPx < kCreditsHeight; ++y)
                    for (int32_t x = 0; x < kCreditsWidth; ++x)
                        if (now.at(x, y) != last.at(x, y + kCreditsStepPx))
                            ++shiftFaults;
            last = now;
        }
        for (int i = 0; i < 20 && !reentered; ++i) {
            runTimer();
            const Area now = ReadArea(box, area);
            reentered = now.FirstInkRow() >= 60;
        }
        Post(box, plat::Ev::KeyDown, plat::VK_SPACE, plat::VK_SPACE, 1);
        return true;
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(startedTimer) << "the box starts its timer when it opens";
    EXPECT_TRUE(restartedTimer) << "the first run starts the faster timer";
    EXPECT_TRUE(stillAfterFirst) << "the first run moves nothing";
    EXPECT_TRUE(inkAfterFirstStep) << "the credits show from the first step";
    EXPECT_EQ(shiftFaults, 0) << "every step moves the text up exactly 2 pixels";
    EXPECT_GT(wrapStep, 20) << "the whole text scrolls by before it starts again";
    EXPECT_TRUE(wrapClear) << "after the end the text starts 75 pixels down";
    EXPECT_TRUE(reentered) << "and comes in from below";
}

TEST_F(SplashWindowsTest, TheSwitchStartsAndStopsTheCreditsAtOnce) {
    const plat::Rect area{kCreditsOrigin.x, kCreditsOrigin.y, kCreditsOrigin.x + kCreditsWidth,
                          kCreditsOrigin.y + kCreditsHeight};
    bool inkAtOnce = false, stopped = false, stillOpen = false;
    const bool closed = RunAbout([&](plat::WindowId box, int tick) {
        switch (tick) {
            case 0:
                plat::update(box);
                plat::killTimer(box, kSplashTimer);
                Click(box, plat::VK_LBUTTON, 490, 50);
                return false;
            case 10:
                // Switched on: the next run of the timer is a step.
                plat::send(box, plat::Ev::Timer, kSplashTimer, kSplashTimer, 0);
                inkAtOnce = HasInk(box, area);
                Click(box, plat::VK_LBUTTON, 490, 50);
                return false;
            case 20:
                stopped = !plat::killTimer(box, kSplashTimer);
                stillOpen = plat::isVisible(box);
                Post(box, plat::Ev::Char, 'x', 'x', 1);
                return true;
            default:
                return false;
        }
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(inkAtOnce) << "switched on before ten seconds, the credits scroll at once";
    EXPECT_TRUE(stopped) << "switched off, the timer stops";
    EXPECT_TRUE(stillOpen);
}

// A right click on the hidden spot runs the movie dialog, which closes at
// once (there is no movie here), and then the box closes.
TEST_F(SplashWindowsTest, TheHiddenSpotRunsTheMovieDialogThenTheBoxCloses) {
    const bool closed = RunAbout([&](plat::WindowId box, int) {
        Click(box, plat::VK_RBUTTON, 268, 157);
        return true;
    });
    EXPECT_TRUE(closed);
    EXPECT_TRUE(plat::isEnabled(frame));
}

TEST_F(SplashWindowsTest, TheMovieDialogClosesAtOnceWithoutItsMovie) {
    ASSERT_EQ(FindLanguageResource(plat::ResId("SPLA"), plat::ResId(17000u)), nullptr);
    const plat::DlgTemplate* tmpl = GetLanguageModule()->dialog(plat::ResId(kHiddenMovieDialog));
    ASSERT_NE(tmpl, nullptr);
    auto waited = std::make_shared<int>(0);
    auto done = std::make_shared<bool>(false);
    plat::testing::repeatUntil([=] {
        if (*done)
            return true;
        if (++*waited > kPatience)
            for (plat::WindowId w : plat::topLevels())
                if (plat::isDialog(w) && plat::isVisible(w))
                    plat::endDialog(w, -7);
        return false;
    });
    const intptr_t result = plat::dialogBox(*tmpl, frame, HiddenMovieDialogProc, 0);
    *done = true;
    EXPECT_EQ(result, plat::IDOK);
    EXPECT_TRUE(plat::isEnabled(frame));
}

TEST_F(SplashWindowsTest, CreditsAreTheItemsFromTheThirdUpToTheFirstEmptyOne) {
    auto module = std::make_unique<plat::Module>();
    std::string error;
    ASSERT_TRUE(module->parse("stringlist 15152\n \"Title\"\n \"Sub\"\n \"One\"\n \"Two\"\n \"\"\n \"Hidden\"\nend\n",
                              "credits.iwr", {}, &error))
        << error;
    SetLanguageModule(std::move(module));
    InstallLanguageStrings();
    EXPECT_EQ(LoadCreditsText(), "One\r\nTwo\r\n");
    SetLanguageModule(nullptr);
    EXPECT_EQ(LoadCreditsText().rfind("Inkwright 10 by Corvane\r\n", 0), 0u) << "the English credits";
}

// --- The splash

TEST_F(SplashWindowsTest, TheSplashOpensPaintedOnTopAndAClickEndsIt) {
    struct Case {
        const char* label;
        uint32_t button;
    };
    for (const Case& c : {Case{"left", plat::VK_LBUTTON}, Case{"right", plat::VK_RBUTTON},
                          Case{"middle", plat::VK_MBUTTON}}) {
        ShowSplash(1);
        const plat::WindowId splash = GetSplashWindow();
        ASSERT_NE(splash, 0u) << c.label;
        EXPECT_FALSE(IsSplashDone());
        EXPECT_TRUE(plat::isVisible(splash));
        EXPECT_EQ(plat::topLevels().front(), splash) << "on top of the frame";
        EXPECT_EQ(plat::clientRect(splash).width(), 500);
        EXPECT_EQ(plat::clientRect(splash).height(), 300);
        // Painted before anything else runs: the picture, and the five
        // lines of list 2002 at the bottom left.
        EXPECT_NE(ReadArea(splash, {20, 10, 21, 11}).at(0, 0), kWhite) << c.label;
        for (int32_t top : {215, 230, 245, 265, 280})
            EXPECT_TRUE(HasInk(splash, {5, top, 250, top + 15})) << c.label << " line at " << top;
        // The about box's links and switch do nothing here, and are not shown.
        for (const plat::Rect& spot : {kMakerLinkSpot, kProductLinkSpot, kAnimationSwitchSpot})
            EXPECT_TRUE(ReadArea(splash, spot).RowsPlain()) << c.label << " spot at " << spot.left << "," << spot.top;
        // Only the click can end it now.
        EXPECT_TRUE(plat::killTimer(splash, kSplashTimer)) << "its three-second timer runs";
        Pump();
        EXPECT_EQ(GetSplashWindow(), splash);
        Click(splash, c.button, 100, 100);
        Pump();
        EXPECT_EQ(GetSplashWindow(), 0u) << c.label;
        EXPECT_FALSE(plat::isWindow(splash)) << c.label;
        EXPECT_TRUE(IsSplashDone()) << c.label;
    }
}

TEST_F(SplashWindowsTest, TheSplashComesBackOverTheFrameTheStartUpShowsAfterIt) {
    ShowSplash(1);
    const plat::WindowId splash = GetSplashWindow();
    ASSERT_NE(splash, 0u);
    plat::activate(frame);
    plat::setPos(frame, plat::kZTop, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
    ASSERT_EQ(plat::topLevels().front(), frame);
    KeepSplashOnTop();
    EXPECT_EQ(plat::topLevels().front(), splash);
    EXPECT_EQ(plat::activeWindow(), frame) << "the frame keeps the keyboard";
    plat::destroy(splash);
}

TEST_F(SplashWindowsTest, TheSplashEndsWithItsTimerAndNotWithAnother) {
    ShowSplash(1);
    const plat::WindowId splash = GetSplashWindow();
    ASSERT_NE(splash, 0u);
    plat::killTimer(splash, kSplashTimer);
    plat::send(splash, plat::Ev::Timer, 7, 7, 0);
    EXPECT_EQ(GetSplashWindow(), splash);
    ShowSplash(1);
    EXPECT_EQ(GetSplashWindow(), splash) << "one splash at a time";
    plat::send(splash, plat::Ev::Timer, kSplashTimer, kSplashTimer, 0);
    EXPECT_FALSE(plat::isWindow(splash));
    EXPECT_TRUE(IsSplashDone());
}

TEST_F(SplashWindowsTest, NoSplashInEmbeddingMode) {
    for (int32_t mode : {1, 2}) {
        aide->SetEmbeddingMode(mode);
        ShowSplash(1);
        EXPECT_EQ(GetSplashWindow(), 0u) << mode;
        for (plat::WindowId w : plat::topLevels())
            EXPECT_FALSE(plat::isDialog(w)) << mode;
    }
    aide->SetEmbeddingMode(0);
    ShowSplash(1);
    const plat::WindowId splash = GetSplashWindow();
    EXPECT_NE(splash, 0u) << "a normal start shows it";
    if (splash)
        plat::destroy(splash);
}

}  // namespace
