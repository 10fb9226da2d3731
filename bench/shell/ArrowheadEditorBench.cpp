// The arrowhead editor in the running program (offscreen): timed is one
// opening and closing of the editor: the private document with its window,
// view and reference line, the editor's tool chosen, then Cancel with the
// document closed and the selected tool and "TransformLines" given back.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchProgram.h"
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

struct EditorFixture : benchprogram::BenchProgram {
    bool ok = false;

    EditorFixture() : BenchProgram("arrowedit") {
        Start();
        ShowFrame();
        NewDocument();
        if (!doc)
            return;
        ok = true;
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
