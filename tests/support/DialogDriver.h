// A hidden driver window for the tests of modal dialogs: while the code
// under test runs its dialog's modal loop, the driver's timer (every 5 ms)
// lets the test look at the dialog and answer it as a user would; and the
// framework fixture such tests start from.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/window.h"
#include "tests/support/FrameworkSupport.h"

namespace fwtest {

// The framework application with the language module loaded (the dialogs'
// templates and texts) and the preferences registered.
class LanguageFrameworkTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_NO_THROW(iw::LoadLanguageLibraries());
        iw::RegisterPrefs();
    }
    void TearDown() override {
        FrameworkTest::TearDown();
        iw::FreeLanguageLibraries();
    }
};

// Runs `run` while a driver window of the class `className` calls `onTimer`
// at each tick; the window is destroyed and its class unregistered after,
// since the class's procedure holds this run's state. `run` states itself
// whether it expects modal runs (plat::testing::ExpectModalRuns).
inline void RunWithDialogDriver(const char* className, const std::function<void()>& onTimer,
                                const std::function<void()>& run) {
    plat::WindowClass cls;
    cls.name = className;
    cls.proc = [&onTimer](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::Timer)
            onTimer();
        return plat::defaultProc(e);
    };
    plat::registerClass(cls);
    plat::CreateSpec spec;
    spec.cls = className;
    spec.style = plat::WS_POPUP;
    spec.rect = {0, 0, 10, 10};
    const plat::WindowId driver = plat::create(spec);
    plat::setTimer(driver, 1, 5);
    run();
    plat::destroy(driver);
    plat::unregisterClass(className);
}

// One step of a script: it runs once `ready` holds; a step that opens a
// modal window posts its command and the next step waits for it.
struct DialogStep {
    std::function<bool()> ready;
    std::function<void()> act;
};

// Runs `run` with a driver that plays the steps one after another on its
// timer; false when the script did not run to its end.
inline bool RunDialogScript(const char* className, std::vector<DialogStep> steps, const std::function<void()>& run) {
    size_t next = 0;
    RunWithDialogDriver(
        className,
        [&] {
            if (next < steps.size() && steps[next].ready()) {
                // Advanced first: a step may run the next ones inside a
                // nested modal loop.
                const size_t now = next++;
                steps[now].act();
            }
        },
        run);
    return next == steps.size();
}

}  // namespace fwtest
