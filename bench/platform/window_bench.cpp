// Speed of the window layer: the event loop through a subclass chain,
// peeking into a long queue, painting and showing a full-screen window,
// and scrolling it.
#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

using namespace benchsupport;
using plat::Ev;
using plat::Event;
using plat::WindowId;

// One event posted, retrieved and dispatched through two subclass
// procedures that pass it on to the class procedure.
void BM_PostGetDispatchThroughSubclassChain(benchmark::State& state) {
  ensureApp();
  int64_t handled = 0;
  WindowId w = makeWindow("BenchLoop", {0, 0, 10, 10}, [&handled](Event& e) -> intptr_t {
    if (e.kind == Ev::User) return ++handled;
    return plat::defaultProc(e);
  });
  for (int depth = 0; depth < 2; ++depth) {
    auto previous = std::make_shared<plat::WndProc>();
    *previous = plat::setProc(w, [previous](Event& e) { return (*previous)(e); });
  }
  drainQueue();
  Event e;
  for (auto _ : state) {
    plat::post(w, Ev::User, 1, 0, 0);
    plat::getEvent(e);
    benchmark::DoNotOptimize(plat::dispatch(e));
  }
  state.SetItemsProcessed(handled);
  plat::destroy(w);
}
BENCHMARK(BM_PostGetDispatchThroughSubclassChain)->Iterations(1000000);

// Looking for a kind of event that waits behind 10,000 others, keeping it.
void BM_PeekByRangeIn10000Events(benchmark::State& state) {
  ensureApp();
  WindowId w = makeWindow("BenchPeek", {0, 0, 10, 10}, plat::defWindowProc);
  drainQueue();
  for (int i = 0; i < 10000; ++i) plat::post(w, Ev::User, uint32_t(i), 0, 0);
  plat::post(w, Ev::MouseMove, 0, 0, 0);
  Event e;
  for (auto _ : state) benchmark::DoNotOptimize(plat::peekEvent(e, w, plat::MouseFirst, plat::MouseLast, false));
  plat::destroy(w);
  drainQueue();
}
BENCHMARK(BM_PeekByRangeIn10000Events)->Unit(benchmark::kMicrosecond);

// A 1920 x 1080 window: invalidate all of it, paint it (EraseBkgnd with the
// class brush, then a frame) and let Qt show it.
void BM_InvalidatePaintShowFullScreen(benchmark::State& state) {
  ensureApp();
  WindowId w = makeWindow("BenchPaint", {0, 0, 1920, 1080}, [](Event& e) -> intptr_t {
    if (e.kind != Ev::Paint) return plat::defaultProc(e);
    plat::Rect area;
    bool erase;
    auto dc = plat::DC::paint(e.window, area, erase);
    dc->frameRect(area, plat::Brush::solid(plat::rgb(0, 0, 0)));
    return 0;
  });
  drainQueue();
  for (auto _ : state) {
    plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), true);
    drainQueue();  // its last look lets Qt show the window
  }
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
  plat::destroy(w);
}
BENCHMARK(BM_InvalidatePaintShowFullScreen)->Unit(benchmark::kMillisecond);

// Scrolling that window by one 16-pixel line, painting the uncovered strip
// and showing the result.
void BM_ScrollFullScreenByOneLine(benchmark::State& state) {
  ensureApp();
  WindowId w = makeWindow("BenchScroll", {0, 0, 1920, 1080}, plat::defWindowProc);
  drainQueue();
  for (auto _ : state) {
    plat::scroll(w, 0, -16);
    drainQueue();  // its last look lets Qt show the window
  }
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
  plat::destroy(w);
}
BENCHMARK(BM_ScrollFullScreenByOneLine)->Unit(benchmark::kMillisecond);

}  // namespace
