// Speed of dialogs, accelerators, menus and the clipboard: a 60-item dialog
// up to InitDialog, translateAccelerator on 300 entries, building a
// 600-item menu bar, and rendering a 20 MB delayed clipboard format.
#include "platform/clipboard.h"
#include "platform/dialog.h"
#include "platform/menu.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace benchsupport;
using plat::Ev;
using plat::Event;
using plat::WindowId;

// Sixty items of the usual kinds, in rows.
plat::DlgTemplate sixtyItems() {
  plat::DlgTemplate t;
  t.style = plat::WS_POPUP | plat::WS_CAPTION;
  t.title = "Sixty";
  t.font = "MS Shell Dlg";
  t.pt = 8;
  t.dlu = {0, 0, 400, 300};
  const char* kinds[] = {"Button", "Static", "Edit", "ListBox", "ComboBox", "Button"};
  uint32_t styles[] = {plat::WS_TABSTOP, plat::SS_LEFT, plat::WS_TABSTOP | plat::ES_AUTOHSCROLL,
                       plat::LBS_NOTIFY | plat::WS_VSCROLL, plat::CBS_DROPDOWNLIST | plat::CBS_HASSTRINGS,
                       plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP};
  for (int i = 0; i < 60; ++i) {
    // The remainder picks the kind as well as the column, so a column holds one kind, and kinds
    // and styles must stay parallel. Item 59 gets kind 5 and id 159, starts at 330, 257 and ends
    // at 390, 281, inside the 400 x 300 template.
    int k = i % 6;
    int32_t x = 5 + (i % 6) * 65, y = 5 + (i / 6) * 28;
    t.items.push_back({styles[k], 0, {x, y, x + 60, y + 24}, uint16_t(100 + i), kinds[k], "Item"});
  }
  return t;
}

void BM_SixtyItemDialogUpToInitDialog(benchmark::State& state) {
  ensureApp();
  plat::DlgTemplate t = sixtyItems();
  std::chrono::steady_clock::time_point start, init;
  // createDialog has to deliver InitDialog before it returns, because init is read straight
  // afterwards. The time points live outside the loop so that the procedure can hold a reference
  // to init.
  auto proc = [&init](Event& e) -> intptr_t {
    if (e.kind == Ev::InitDialog) init = std::chrono::steady_clock::now();
    return 0;
  };
  for (auto _ : state) {
    start = std::chrono::steady_clock::now();
    WindowId dlg = plat::createDialog(t, 0, proc, 0);
    // Reports just the span from the call to the arrival of InitDialog. What createDialog does
    // after that, and the destruction below, stay out of the figure; this depends on UseManualTime
    // in the registration.
    state.SetIterationTime(std::chrono::duration<double>(init - start).count());
    if (!dlg) state.SkipWithError("no dialog");
    plat::destroy(dlg);
  }
  drainQueue();
}
BENCHMARK(BM_SixtyItemDialogUpToInitDialog)->UseManualTime()->Unit(benchmark::kMillisecond);

// 300 entries; the key matches the last one (Arg 0) or none (Arg 1).
void BM_TranslateAcceleratorOn300Entries(benchmark::State& state) {
  ensureApp();
  int64_t commands = 0;
  WindowId w = makeWindow("BenchAccel", {0, 0, 400, 300}, [&commands](Event& e) -> intptr_t {
    if (e.kind == Ev::Command) ++commands;
    return plat::defaultProc(e);
  });
  plat::AccelTable table;
  // Modifiers repeat every 3 entries and keys every 24, so the table holds 24 different
  // combinations over and over: entries 0 and 24 are both VK_F1 with FCONTROL.
  for (int i = 0; i < 300; ++i) {
    uint8_t flags = plat::FVIRTKEY | (i % 3 == 0 ? plat::FCONTROL : 0) | (i % 3 == 1 ? plat::FSHIFT : 0);
    table.push_back({flags, uint16_t(plat::VK_F1 + (i % 24)), uint16_t(1000 + i)});
  }
  // Lands at index 300 with no modifier flag, so a search from the front passes all the
  // function-key entries first.
  table.push_back({plat::FVIRTKEY, 'Q', 1300});
  drainQueue();
  Event key{w, Ev::KeyDown, 0, state.range(0) == 0 ? uintptr_t('Q') : uintptr_t('W'), 1, 0, {}};
  key.code = uint32_t(key.wparam);
  for (auto _ : state) benchmark::DoNotOptimize(plat::translateAccelerator(w, table, key));
  // A raw total over the iterations, not a rate. It shows whether the key became Command events at
  // the window.
  state.counters["commands"] = double(commands);
  plat::destroy(w);
}
BENCHMARK(BM_TranslateAcceleratorOn300Entries)->Arg(0)->Arg(1);

// 30 pop-ups of 20 items each, loaded and set as a window's menu bar.
void BM_BuildA600ItemMenuBar(benchmark::State& state) {
  ensureApp();
  std::vector<plat::MenuItem> bar;
  for (int p = 0; p < 30; ++p) {
    plat::MenuItem popup;
    popup.flags = plat::MF_POPUP;
    popup.text = "&Menu " + std::to_string(p);
    // Ids run on across the pop-ups: the last item of the last one gets 1000 + 29 * 20 + 19 =
    // 1599. The tab divides the label from its shortcut text.
    for (int i = 0; i < 20; ++i) popup.items.push_back({0, uint16_t(1000 + p * 20 + i), "Item\tCtrl+" + std::to_string(i), {}});
    bar.push_back(std::move(popup));
  }
  WindowId frame = makeWindow("BenchMenus", {0, 0, 400, 300}, plat::defaultProc, plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE);
  for (auto _ : state) {
    plat::MenuId m = plat::loadMenu(bar);
    plat::setMenu(frame, m);
    benchmark::DoNotOptimize(plat::menuItemCount(m));
    // The menu comes off the frame before it is destroyed, so that the frame is not left with a
    // dead id and the next round starts without a bar. Both steps are part of the measured time.
    plat::setMenu(frame, 0);
    plat::destroyMenu(m);
  }
  plat::destroy(frame);
  drainQueue();
}
BENCHMARK(BM_BuildA600ItemMenuBar)->Unit(benchmark::kMicrosecond);

// The owner renders 20 MB when the format is read.
void BM_RenderA20MBDelayedFormat(benchmark::State& state) {
  ensureApp();
  const std::vector<uint8_t> payload(size_t(20) << 20, 0x5A);
  uint32_t format = plat::registerClipboardFormat("Bench Payload");
  WindowId owner = makeWindow("BenchClip", {0, 0, 40, 40}, [&](Event& e) -> intptr_t {
    if (e.kind == Ev::RenderFormat) plat::setClipboardData(e.code, payload);
    return plat::defaultProc(e);
  });
  std::vector<uint8_t> out;
  for (auto _ : state) {
    plat::openClipboard(owner);
    // Drops what the previous round rendered, so that the format is again only promised and
    // getClipboardData has to ask the owner for it through RenderFormat.
    plat::emptyClipboard();
    plat::setClipboardDelayed(format);
    plat::closeClipboard();
    plat::openClipboard(owner);
    plat::getClipboardData(format, out);
    plat::closeClipboard();
    if (out.size() != payload.size()) state.SkipWithError("not rendered");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(payload.size()));
  plat::destroy(owner);
  drainQueue();
}
BENCHMARK(BM_RenderA20MBDelayedFormat)->Unit(benchmark::kMillisecond);

}  // namespace
