// Speed of the program's controls and drags: a dialog with 40 custom
// controls made and destroyed, and 1,000 moves of a colour drag over three
// windows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Win/Panels/ColorPit.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/DragFeedback.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/qt/testing.h"
#include "platform/resources.h"
#include "platform/window.h"

namespace {

// The platform is initialised once per process, while the windows and the Runtime are reset on
// each call, so a benchmark does not inherit them from the one before. The control classes are
// registered after the resets, ready for the first window.
void StartControls() {
    static bool started = plat::init(0, nullptr);
    (void)started;
    plat::testing::resetWindows();
    iw::Runtime::Get().Reset();
    iw::InstallColorControls();
    iw::RegisterStartUpControlClasses();
}

// Leaves the Runtime alone; the next StartControls resets it.
void EndControls() {
    iw::UnregisterStartUpControlClasses();
    plat::testing::resetWindows();
}

void BM_DialogWithFortyControls(benchmark::State& state) {
    StartControls();
    plat::DlgTemplate t;
    t.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CAPTION;
    t.dlu = {0, 0, 400, 300};
    const char* classes[] = {"COLORWEELL", "COLORPIT", "MenuButton", "FontCombo"};
    // Cycles through the four classes, ten of each, in four columns and ten rows. Control 39, for
    // example, is a FontCombo at column 3, row 9: x from 290 to 380 and y from 257 to 271, inside
    // the 400 by 300 dialog.
    for (uint16_t i = 0; i < 40; ++i) {
        plat::DlgItem item;
        item.cls = classes[i % 4];
        item.id = uint16_t(100 + i);
        item.style = plat::WS_VISIBLE | plat::WS_CHILD;
        int32_t x = (i % 4) * 95 + 5, y = (i / 4) * 28 + 5;
        item.dlu = {x, y, x + 90, y + 14};
        t.items.push_back(item);
    }
    // Answers 1 to InitDialog and 0 to other events, so the dialog does no work of its own.
    auto proc = [](plat::Event& e) -> intptr_t { return e.kind == plat::Ev::InitDialog ? 1 : 0; };
    for (auto _ : state) {
        // The template is filled before the loop, so an iteration times just the creation and
        // destruction of the dialog with its controls.
        plat::WindowId dlg = plat::createDialog(t, 0, proc, 0);
        benchmark::DoNotOptimize(dlg);
        plat::destroy(dlg);
    }
    EndControls();
}
BENCHMARK(BM_DialogWithFortyControls)->Unit(benchmark::kMillisecond);

void BM_ColourDragThousandMoves(benchmark::State& state) {
    StartControls();
    plat::WindowClass cls;
    cls.name = "BenchDragTarget";
    cls.proc = plat::defaultProc;
    plat::registerClass(cls);
    std::vector<plat::WindowId> windows;
    // Places the windows at x 0 to 100, 110 to 210 and 220 to 320. The gaps of 10 make the drag
    // leave one window before it enters the next.
    for (int i = 0; i < 3; ++i) {
        plat::CreateSpec spec;
        spec.cls = "BenchDragTarget";
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        spec.rect = {i * 110, 0, i * 110 + 100, 100};
        windows.push_back(plat::create(spec));
    }
    for (auto _ : state) {
        int moves = 0;
        plat::testing::setPointer({10, 50});
        // The button has to be down before DragImage starts; the callback below lets it go on its
        // thousandth call to end the drag.
        plat::testing::setAsyncKey(plat::VK_LBUTTON, true);
        plat::Bitmap image = plat::Bitmap::create(12, 12, 32);
        iw::DragImage(windows[0], image, 0x8002, nullptr, {6, 6}, iw::kDragBitmap,
                      [&moves] {
                          // Each poll moves on, across the three windows.
                          plat::testing::setPointer({10 + (moves * 3) % 320, 50});
                          // The position uses the count before it is raised. The first call puts x
                          // at 10; call 108 gives 10 + 321 % 320 = 11, so the sweep has started
                          // again from the left; the thousandth gives 10 + 2997 % 320 = 127,
                          // inside the second window.
                          if (++moves == 1000)
                              plat::testing::setAsyncKey(plat::VK_LBUTTON, false);
                      },
                      nullptr);
    }
    EndControls();
}
BENCHMARK(BM_ColourDragThousandMoves)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
