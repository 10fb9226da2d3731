// Speed of the rich-text control's editing form as the text editor window
// uses it: a 28,000-character story of 500 style runs set and formatted, and
// 1,000 characters typed at its end.
#include "bench_support.h"

#include "platform/controls.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace benchsupport;
using plat::Ev;
using plat::WindowId;

constexpr int kLength = 28000;
// kLength must stay a multiple of this: 28000 / 500 gives runs of exactly 56 characters, while a
// remainder would leave the end of the story unformatted.
constexpr int kRuns = 500;

std::u16string Story() {
  std::u16string text;
  for (int i = 0; static_cast<int>(text.size()) < kLength; ++i)
    text += (i % 12 == 11) ? u"end of a paragraph.\r" : u"words in a run ";
  // The loop stops at 28,010 characters, so this cuts 10. The story then ends in the middle of a
  // paragraph, and text typed at the end extends that paragraph.
  text.resize(kLength);
  return text;
}

// Hands the host window back through parent, since that is the window the callers destroy when
// they finish.
WindowId RichEdit(WindowId* parent) {
  *parent = makeWindow("BenchRichHost", {0, 0, 600, 400}, [](plat::Event& e) { return plat::defaultProc(e); });
  plat::CreateSpec s;
  s.cls = "RICHEDIT";
  s.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::ES_MULTILINE | plat::WS_VSCROLL;
  s.rect = {0, 0, 600, 400};
  s.parent = *parent;
  s.id = 104;
  return plat::create(s);
}

void BM_OpenAStoryOf500Runs(benchmark::State& state) {
  ensureApp();
  WindowId parent = 0;
  const WindowId control = RichEdit(&parent);
  const std::u16string story = Story();
  for (auto _ : state) {
    plat::setRichText16(control, story);
    for (int run = 0; run < kRuns; ++run) {
      plat::RichCharFormat format;
      format.setFace(run % 2 ? "DejaVu Serif" : "DejaVu Sans");
      // Twips are twentieths of a point, so sizes go from 9 points (180) to 28 points (560) and
      // start again. Neighbouring runs differ in face and size and cannot be merged into one.
      format.heightTwips = (9 + run % 20) * 20;
      format.color = plat::rgb(uint8_t(run), 0, 0);
      plat::setRichFormat(control, run * (kLength / kRuns), (run + 1) * (kLength / kRuns), format);
    }
  }
  plat::destroy(parent);
}
BENCHMARK(BM_OpenAStoryOf500Runs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Type1000CharactersAtTheEnd(benchmark::State& state) {
  ensureApp();
  WindowId parent = 0;
  const WindowId control = RichEdit(&parent);
  const std::u16string story = Story();
  for (auto _ : state) {
    // Resetting the story is kept out of the time. Without the reset each round would start 1,000
    // characters longer than the last.
    state.PauseTiming();
    plat::setRichText16(control, story);
    plat::setFocus(control);
    plat::send(control, Ev::Control, plat::EM_SETSEL, kLength, kLength);
    state.ResumeTiming();
    for (int i = 0; i < 1000; ++i) {
      // Every seventh character is a space, giving six-letter words such as "abcdef hijklm" where
      // lines can wrap.
      const char c = i % 7 == 6 ? ' ' : char('a' + i % 26);
      plat::send(control, Ev::Char, uint8_t(c), uint8_t(c), 0);
    }
  }
  plat::destroy(parent);
}
BENCHMARK(BM_Type1000CharactersAtTheEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
