// Line fitting: every line of a 32,000-character paragraph of words fitted
// in a 200-point column, with the segment cache empty (cold) and filled by
// an earlier pass (warm), on the fixed-metric face and on DejaVu Sans.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextTags.h"
#include "text/content/TextTagIds.h"

namespace {

// Measures how fast one long paragraph is broken into lines. A run builds the paragraph and its
// container tags once, then walks the text, each line starting where the one before it ended. Cold
// and warm runs differ only in the cache: a warm run makes an untimed pass first, a cold run
// clears the cache inside the timed loop, so the clearing is part of its time.
constexpr const char* kFixedFamily = "Inkwright Fixed Metric";

// Words have 1 to 11 letters. Length is tested before each letter and again before the space, so
// the text ends at exactly the length asked for, if need be in mid-word. The fixed seed gives both
// faces the same text.
std::u16string Words(size_t length) {
    std::mt19937 rng(32000);
    std::u16string text;
    while (text.size() < length) {
        const size_t n = 1 + rng() % 11;
        for (size_t k = 0; k < n && text.size() < length; ++k)
            text += static_cast<char16_t>(u'a' + rng() % 26);
        if (text.size() < length)
            text += u' ';
    }
    return text;
}

iw::OPtr<iw::Paragraph> MakeParagraph(const char* family) {
    // Registered before the font is made, and on every call, even when another family is asked
    // for.
    iw::AddFixedMetricFamily(kFixedFamily);
    iw::OPtr<iw::VDict> t(iw::NewTagSet());
    iw::OPtr<iw::KVXFont> f(iw::NewKVXFont(iw::MNameIntern(family), 0, 10 * iw::kFixedOne));
    iw::PutTagObject(t.get(), iw::tag::kFont, f.get());
    const std::u16string text = Words(32000);
    return iw::OPtr<iw::Paragraph>(iw::NewParagraphFromChars(t.get(), text.data(), static_cast<int32_t>(text.size())));
}

int32_t FitAll(iw::Paragraph* p, iw::VDict* container) {
    iw::ParagraphRecord record;
    record.paragraph = p;
    int32_t lines = 0;
    // The bound includes the end, so a position equal to Length() is tried as well.
    for (int32_t at = 0; at <= p->Length();) {
        char16_t b = 0;
        iw::Fixed a = 0, d = 0;
        const int32_t n = p->FitLine(at, 200 * iw::kFixedOne, container, &b, &a, &d, true, false, record);
        // A count of zero would leave the position where it is and the loop would never end.
        if (n <= 0)
            break;
        at += n;
        ++lines;
    }
    return lines;
}

void Run(benchmark::State& state, const char* family, bool warm) {
    iw::OPtr<iw::Paragraph> p = MakeParagraph(family);
    iw::OPtr<iw::VDict> container(iw::NewTagSet());
    iw::PutTagFixed(container.get(), iw::tag::kTextScale, iw::kFixedOne);
    if (warm)
        FitAll(p.get(), container.get());
    for (auto _ : state) {
        if (!warm)
            p->ClearCache();
        benchmark::DoNotOptimize(FitAll(p.get(), container.get()));
    }
    // Items are characters, so the reported rate is characters per second, not lines.
    state.SetItemsProcessed(state.iterations() * p->Length());
}

void BM_FitEveryLineCold(benchmark::State& state) { Run(state, kFixedFamily, false); }
void BM_FitEveryLineWarm(benchmark::State& state) { Run(state, kFixedFamily, true); }
void BM_FitEveryLineColdDejaVu(benchmark::State& state) { Run(state, "DejaVu Sans", false); }
void BM_FitEveryLineWarmDejaVu(benchmark::State& state) { Run(state, "DejaVu Sans", true); }

BENCHMARK(BM_FitEveryLineCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitEveryLineWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitEveryLineColdDejaVu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitEveryLineWarmDejaVu)->Unit(benchmark::kMillisecond);

}  // namespace
