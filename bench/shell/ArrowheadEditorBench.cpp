// The arrowhead editor in the running program (offscreen): timed is one
// opening and closing of the editor: the private document with its window,
// view and reference line, the editor's tool chosen, then Cancel with the
// document closed and the selected tool and "TransformLines" given back.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/ArrowPath.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DialogAide.h"
#include "Win/Framework/MWindow.h"
#include "Win/Panels/ArrowheadEditor.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace arrowhead_editor_bench {

namespace fs = std::filesystem;
using namespace iw;

struct EditorFixture {
    IwAppAide* aide = nullptr;
    IwApp* app = nullptr;
    DocMan* doc = nullptr;
    plat::WindowId frame = 0;
    fs::path scratch;
    bool ok = false;

    EditorFixture() {
        static bool started = plat::init(0, nullptr);
        (void)started;
        const char* source = std::getenv("IW_SOURCE_DIR");
        if (!std::getenv("IW_RESOURCES") && source)
            setenv("IW_RESOURCES", (fs::path(source) / "resources").c_str(), 1);
        scratch = fs::temp_directory_path() / ("iw-bench-arrowedit-" + std::to_string(getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch / "config");
        setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
        Runtime::Get().Reset();
        plat::testing::resetWindows();
        LoadLanguageLibraries();
        InstallFrameworkStartUp();
        StartUpModules();
        RegisterStartUpControlClasses();
        aide = NewAppAide(plat::SW_HIDE);
        frame = aide->GetFrameWindow();
        IwApp::InternAppKeys();
        app = GetIwApp();
        aide->InitDataTypesAndFolders();
        app->StartUp();
        plat::show(frame, plat::SW_SHOW);
        aide->NewDocument();
        doc = GetCurrentDocMan();
        if (!doc)
            return;
        ok = true;
    }

    ~EditorFixture() {
        ReleaseIwApp();
        MList* windows = GetWindowList();
        while (windows && windows->Count() > 0)
            static_cast<MWindow*>(windows->At(windows->Count() - 1))->Delete();
        if (plat::isWindow(frame))
            plat::destroy(frame);
        aide->Delete();
        UnregisterStartUpControlClasses();
        FreeLanguageLibraries();
        plat::testing::resetWindows();
        Runtime::Get().Reset();
        fs::remove_all(scratch);
    }
};

void BM_OpenAndCloseTheArrowheadEditor(benchmark::State& state) {
    EditorFixture f;
    if (!f.ok) {
        state.SkipWithError("the program did not start");
        return;
    }
    OPtr<ArrowPath> arrowhead(NewArrowPath());
    ArrowEditRecord record;
    record.arrowhead = arrowhead.get();
    for (auto _ : state) {
        const plat::WindowId dialog =
            CreateResourceDialog(kArrowEditorDialog, f.frame, 0, ArrowheadEditorDialogProc(&record));
        if (!dialog || !ArrowheadEditorDocument()) {
            state.SkipWithError("the editor did not open");
            return;
        }
        plat::send(dialog, plat::Ev::Command, arrowedit::kCancel, plat::makeWparam(arrowedit::kCancel, 0), 0);
        plat::destroy(dialog);
    }
}
BENCHMARK(BM_OpenAndCloseTheArrowheadEditor)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace arrowhead_editor_bench
