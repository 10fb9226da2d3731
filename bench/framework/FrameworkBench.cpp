// Speed of the window framework: starting to the frame's first idle moment,
// mouse moves through the document window procedure to a tracker, and
// coordinate conversion through ten nested views.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MView.h"
#include "Win/Framework/MWindow.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace {

void EnsurePlatform() {
    static bool started = plat::init(0, nullptr);
    (void)started;
}

void EndApplication(iw::IwAppAide* aide) {
    iw::MList* list = iw::GetWindowList();
    while (list && list->Count() > 0)
        static_cast<iw::MWindow*>(list->At(list->Count() - 1))->Delete();
    if (plat::isWindow(aide->GetFrameWindow()))
        plat::destroy(aide->GetFrameWindow());
    aide->Delete();
    plat::testing::resetWindows();
    iw::Runtime::Get().Reset();
}

// Module start-up, the aide with its frame and client, the frame shown and
// every event of the start handled, until the queue is empty.
void BM_StartToFirstIdle(benchmark::State& state) {
    EnsurePlatform();
    for (auto _ : state) {
        iw::Runtime::Get().Reset();
        plat::testing::resetWindows();
        iw::InstallFrameworkStartUp();
        iw::StartUpModules();
        iw::IwAppAide* aide = iw::NewAppAide(plat::SW_HIDE);
        plat::show(aide->GetFrameWindow(), plat::SW_SHOW);
        aide->StartRunning();
        plat::Event e;
        while (plat::peekEvent(e, 0, plat::Ev::Null, plat::Ev::Null, true))
            plat::dispatch(e);
        state.PauseTiming();
        EndApplication(aide);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFirstIdle)->Unit(benchmark::kMillisecond);

class CountingTracker : public iw::MView {
public:
    int64_t tracked = 0;
    iw::MRespond* Click(const iw::ClickInfo&) override { return this; }
    void Track(int16_t, iw::Fixed, iw::Fixed) override { ++tracked; }
};

// Mouse moves of a drag, each a new position, delivered to the window's
// procedure and handed to the tracker.
void BM_MovesToATracker(benchmark::State& state) {
    EnsurePlatform();
    iw::Runtime::Get().Reset();
    plat::testing::resetWindows();
    iw::InstallFrameworkStartUp();
    iw::StartUpModules();
    iw::IwAppAide* aide = iw::NewAppAide(plat::SW_HIDE);
    iw::MWindow* w = iw::NewMWindow();
    w->Show();
    auto* v = new CountingTracker();
    v->InitView(iw::MView::kClassId, nullptr);
    iw::FixedRect all;
    w->GetRootView()->GetInterior(&all);
    v->SetFrame(all);
    w->GetRootView()->AddSubview(v);
    plat::Event e;
    e.window = w->GetHWND();
    e.kind = plat::Ev::ButtonDown;
    e.code = plat::VK_LBUTTON;
    e.lparam = plat::makeLparam(5, 5);
    plat::dispatch(e);
    e.kind = plat::Ev::MouseMove;
    e.code = 0;
    int32_t i = 0;
    for (auto _ : state) {
        e.lparam = plat::makeLparam(10 + (i & 255), 10 + ((i >> 8) & 255));
        ++i;
        benchmark::DoNotOptimize(plat::dispatch(e));
    }
    state.counters["tracked"] = static_cast<double>(v->tracked);
    e.kind = plat::Ev::ButtonUp;
    e.code = plat::VK_LBUTTON;
    plat::dispatch(e);
    EndApplication(aide);
}
BENCHMARK(BM_MovesToATracker)->Iterations(1000000);

// A point from the tenth nested view to the device and back.
void BM_TenDeepConversion(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::FixedRect frame{0, 0, 800 * iw::kFixedOne, 600 * iw::kFixedOne};
    iw::MView* root = iw::NewMView(&frame);
    iw::MView* leaf = root;
    for (int k = 0; k < 9; ++k) {
        iw::FixedRect f{(k + 3) * iw::kFixedOne, (k + 5) * iw::kFixedOne, 500 * iw::kFixedOne, 400 * iw::kFixedOne};
        iw::MView* v = iw::NewMView(&f);
        leaf->AddSubview(v);
        v->SetOrigin(k * iw::kFixedOne, -k * iw::kFixedOne);
        v->SetScale(iw::kFixedOne + k * 0x2000, iw::kFixedOne + k * 0x1000);
        leaf = v;
    }
    iw::FixedPoint p{37 * iw::kFixedOne, 21 * iw::kFixedOne}, device, back;
    for (auto _ : state) {
        leaf->ConvertPointTo(nullptr, p.x, p.y, &device);
        leaf->ConvertPointFrom(nullptr, device.x, device.y, &back);
        benchmark::DoNotOptimize(back);
    }
    root->Delete();
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_TenDeepConversion);

}  // namespace
