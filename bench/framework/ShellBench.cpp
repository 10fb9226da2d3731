// Speed of the application shell: the start of the program to its first
// idle pass (a first start seeding the user folder, and a later one), the
// main loop's cost per posted event, building a 600-item menu bar with its
// records and accelerator texts, and the first start's seeding of the user
// folder against a seeded one.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Win/Panels/ColorPit.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Resources/AppFolders.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Shell/IwApp.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Framework/MMenu.h"
#include "Win/Framework/MWindow.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace {

void StartPlatform() {
    static bool started = plat::init(0, nullptr);
    (void)started;
}

// The program's start as main runs it, with the program's own resources
// and a settings folder of its own, up to the end of the first idle pass
// (one posted message, then the quit), and its end. Fresh: the settings
// folder is removed before each start, so the user folder is seeded again.
void BM_ProgramStartToFirstIdle(benchmark::State& state) {
    namespace fs = std::filesystem;
    StartPlatform();
    const bool fresh = state.range(0) != 0;
    const char* source = std::getenv("IW_SOURCE_DIR");
    if (!std::getenv("IW_RESOURCES") && source)
        setenv("IW_RESOURCES", (fs::path(source) / "resources").c_str(), 1);
    const fs::path config = fs::temp_directory_path() / ("iw-bench-start-" + std::to_string(getpid()));
    fs::remove_all(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            fs::remove_all(config);
            state.ResumeTiming();
        }
        iw::Runtime::Get().Reset();
        plat::testing::resetWindows();
        iw::IwAppAide* aide = nullptr;
        try {
            iw::LoadLanguageLibraries();
            iw::InstallFrameworkStartUp();
            iw::StartUpModules();
            iw::InstallColorControls();
            iw::RegisterStartUpControlClasses();
            aide = iw::NewAppAide(plat::SW_HIDE);
            iw::IwApp::InternAppKeys();
            iw::GetIwApp();
            plat::post(aide->GetFrameWindow(), plat::Ev::User, iw::kShowPanelsMessage, 0, 0);
            plat::postQuit(0);
            aide->Run(plat::SW_HIDE);
        } catch (const iw::ExceptionRec& e) {
            state.SkipWithError(("start-up error " + std::to_string(e.code())).c_str());
        }
        iw::ReleaseIwApp();
        iw::MList* windows = iw::GetWindowList();
        while (windows && windows->Count() > 0)
            static_cast<iw::MWindow*>(windows->At(windows->Count() - 1))->Delete();
        if (aide) {
            if (plat::isWindow(aide->GetFrameWindow()))
                plat::destroy(aide->GetFrameWindow());
            aide->Delete();
        }
        iw::UnregisterStartUpControlClasses();
        iw::FreeLanguageLibraries();
        if (!aide)
            break;
    }
    fs::remove_all(config);
    plat::testing::resetWindows();
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_ProgramStartToFirstIdle)->Arg(1)->Arg(0)->ArgNames({"fresh"})->Unit(benchmark::kMillisecond);

// Posted events to the frame, each through the whole loop (accelerators,
// port reset, dispatch, idle), then the quit.
void BM_MainLoopPerPostedEvent(benchmark::State& state) {
    StartPlatform();
    iw::Runtime::Get().Reset();
    plat::testing::resetWindows();
    iw::InstallFrameworkStartUp();
    iw::StartUpModules();
    iw::IwAppAide* aide = iw::NewAppAide(plat::SW_HIDE);
    const plat::WindowId frame = aide->GetFrameWindow();
    const int64_t events = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < events; ++i)
            plat::post(frame, plat::Ev::User, iw::kShowPanelsMessage, 0, 0);
        plat::postQuit(0);
        aide->MainMessageLoop(false);
    }
    state.SetItemsProcessed(state.iterations() * events);
    if (plat::isWindow(frame))
        plat::destroy(frame);
    aide->Delete();
    plat::testing::resetWindows();
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_MainLoopPerPostedEvent)->Arg(1000);

// A menu bar of 20 menus of 30 items, half of them with shortcuts.
std::string LargeMenuModule() {
    std::string text = "menu 1\n";
    int id = 300;
    for (int m = 0; m < 20; ++m) {
        text += "  popup \"Menu " + std::to_string(m) + "\"\n";
        for (int i = 0; i < 30; ++i, ++id)
            text += "    item " + std::to_string(id) + " \"&Item " + std::to_string(id) + "...\"\n";
        text += "  end\n";
    }
    text += "end\naccelerators accel\n";
    static const char* keys[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M"};
    for (int i = 0; i < 300; ++i)
        text += std::string("  key \"") + keys[i % 13] + "\" " + std::to_string(300 + 2 * i) + " VIRTKEY" +
                (i % 2 ? " CONTROL" : " ALT") + (i % 3 ? "" : " SHIFT") + "\n";
    text += "end\nstringlist 25050\n  \"+\"\nend\n";
    return text;
}

void BM_MenuInitWithAccelerators(benchmark::State& state) {
    StartPlatform();
    iw::Runtime::Get().Reset();
    plat::testing::resetWindows();
    auto module = std::make_unique<plat::Module>();
    std::string error;
    if (!module->parse(LargeMenuModule(), "bench.iwr", {}, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    iw::SetLanguageModule(std::move(module));
    iw::InstallLanguageStrings();
    iw::InstallFrameworkStartUp();
    iw::StartUpModules();
    for (auto _ : state) {
        iw::OPtr<iw::MMenu> menu = new iw::MMenu();
        menu->Init(iw::MMenu::kClassId, 1);
        menu->ShowAccelerators();
        benchmark::DoNotOptimize(menu->GetRecordCount());
    }
    state.SetItemsProcessed(state.iterations() * 600);
    plat::testing::resetWindows();
    iw::Runtime::Get().Reset();
    iw::SetLanguageModule(nullptr);
}
BENCHMARK(BM_MenuInitWithAccelerators)->Unit(benchmark::kMillisecond);

// The user folder asked for on a first start (copied from 200 default
// files) and on a later one (already there).
void BM_UserFolder(benchmark::State& state) {
    namespace fs = std::filesystem;
    const bool fresh = state.range(0) != 0;
    const fs::path base = fs::temp_directory_path() / ("iw-bench-folders-" + std::to_string(getpid()));
    const fs::path root = base / "resources", config = base / "config";
    fs::remove_all(base);
    const fs::path english = root / "lang" / "English";
    fs::create_directories(english / "Settings" / "PostScript");
    std::ofstream(english / "lists.iwr") << "stringlist 4035\n  4 \"Configuration\"\n  16 \"inkwright\"\n"
                                            "  17 \"Settings\"\nend\n";
    for (int i = 0; i < 200; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        name += ".ps";
        std::ofstream(english / "Settings" / "PostScript" / name) << "%!PS\n";
    }
    setenv("IW_RESOURCES", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    iw::Runtime::Get().Reset();
    iw::SetLanguageModule(nullptr);
    iw::InstallLanguageStrings();
    const fs::path user = iw::BuildAppFolderPath(iw::kAppFolderUser);
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            fs::remove_all(config);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(iw::GetAppFolderPath(iw::kAppFolderUser));
    }
    fs::remove_all(base);
    unsetenv("IW_RESOURCES");
    iw::SetLanguageModule(nullptr);
    iw::Runtime::Get().Reset();
    (void)user;
}
BENCHMARK(BM_UserFolder)->Arg(1)->Arg(0)->ArgNames({"fresh"})->Unit(benchmark::kMicrosecond);

}  // namespace
