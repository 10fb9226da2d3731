// Speed of the toolbar states: UpdateToolbarStates over nine toolbars of
// 400 controls each (every command id on some toolbar, several copies), and
// 1,000 selection and tool changes delivered through the toolbar monitor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MWindow.h"
#include "Win/Panels/ColorPit.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Shell/ToolbarStates.h"
#include "Win/Shell/Toolbars.h"
#include "panel-library/ToolBarMessages.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace {

// Brings up the program with its frame shown and its start-up panels, times one part of the
// toolbar code, and takes everything down again. The aide is handed from the start to the stop,
// which has to run on every way out, since the runtime and the window tables are shared by all
// benchmarks of the process.
struct StartedProgram {
    iw::IwAppAide* aide = nullptr;
};

StartedProgram Start() {
    namespace fs = std::filesystem;
    // A static local, so the platform is initialised once however many benchmarks call this.
    static bool started = plat::init(0, nullptr);
    (void)started;
    const char* source = std::getenv("IW_SOURCE_DIR");
    // A resource folder already set in the environment wins over the one under the source folder.
    if (!std::getenv("IW_RESOURCES") && source)
        setenv("IW_RESOURCES", (fs::path(source) / "resources").c_str(), 1);
    // Clears what an earlier benchmark left before anything is loaded or registered.
    iw::Runtime::Get().Reset();
    plat::testing::resetWindows();
    iw::LoadLanguageLibraries();
    iw::InstallFrameworkStartUp();
    iw::StartUpModules();
    iw::InstallColorControls();
    iw::RegisterStartUpControlClasses();
    StartedProgram p;
    p.aide = iw::NewAppAide(plat::SW_HIDE);
    iw::IwApp::InternAppKeys();
    iw::GetIwApp()->StartUp();
    plat::show(p.aide->GetFrameWindow(), plat::SW_SHOW);
    p.aide->ShowStartupPanels();
    return p;
}

void Stop(StartedProgram& p) {
    iw::ReleaseIwApp();
    iw::MList* windows = iw::GetWindowList();
    // Deletes from the end and reads the count anew each time, so the loop ends only because a
    // deleted window leaves the list.
    while (windows && windows->Count() > 0)
        static_cast<iw::MWindow*>(windows->At(windows->Count() - 1))->Delete();
    if (p.aide) {
        // The frame may have gone with the windows above, so it is destroyed only if it still
        // exists.
        if (plat::isWindow(p.aide->GetFrameWindow()))
            plat::destroy(p.aide->GetFrameWindow());
        p.aide->Delete();
    }
    iw::UnregisterStartUpControlClasses();
    iw::FreeLanguageLibraries();
    plat::testing::resetWindows();
    iw::Runtime::Get().Reset();
}

void AddBusyToolbars(plat::WindowId frame) {
    for (int bar = 0; bar < 9; ++bar) {
        int made = 0;
        // The callback is asked for one control at a time: 1 means that a button was made, 0 ends
        // the toolbar. Its counter starts again for each toolbar, giving 9 x 400 = 3,600 buttons.
        iw::CToolBar::CreateDynamicToolBar(
            frame, "Bench", [&](void*, plat::WindowId toolbar, plat::WindowId* control) -> int32_t {
                if (made >= 400)
                    return 0;
                plat::CreateSpec s;
                s.cls = "BUTTON";
                s.style = plat::WS_CHILD | plat::WS_VISIBLE;
                s.parent = toolbar;
                // Ids run from 256 to 827. As 7 and 572 share no factor, the 400 ids of one
                // toolbar all differ, and the bar's offset shifts the sequence: button 81 of bar 1
                // gets 256 + 628 % 572 = 312.
                s.id = uint32_t(256 + (made * 7 + bar * 61) % 572);
                s.rect = {0, 0, 20, 20};
                *control = plat::create(s);
                ++made;
                return 1;
            },
            nullptr);
    }
}

void BM_UpdateToolbarStatesNineBusyToolbars(benchmark::State& state) {
    StartedProgram p = Start();
    AddBusyToolbars(p.aide->GetFrameWindow());
    for (auto _ : state)
        iw::UpdateToolbarStates();
    Stop(p);
}
BENCHMARK(BM_UpdateToolbarStatesNineBusyToolbars)->Unit(benchmark::kMillisecond);

void BM_MonitorSelectionAndToolChanges(benchmark::State& state) {
    StartedProgram p = Start();
    iw::TBarMonitor* monitor = iw::GetToolbarMonitor();
    if (!monitor) {
        state.SkipWithError("no toolbar monitor");
        Stop(p);
        return;
    }
    // Both names are interned ahead of the loop, so the lookup is not timed.
    iw::MName* selection = iw::MNameIntern("CurrentSelection");
    iw::MName* tool = iw::MNameIntern("ActiveTool");
    // Even turns report the tool and odd ones the selection, 500 of each, so the same name never
    // comes twice running. The time shown is for all 1,000.
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i)
            monitor->NotifyChange(i % 2 ? selection : tool, nullptr);
    Stop(p);
}
BENCHMARK(BM_MonitorSelectionAndToolChanges)->Unit(benchmark::kMillisecond);

}  // namespace
