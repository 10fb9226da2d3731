// Paragraph editing: applying character tags to 1,000 alternate ranges of a
// 5,000-character paragraph, and replacing characters inside a paragraph
// whose store holds 500 kerning entries.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"

namespace {

// Times two kinds of edit on a paragraph: laying tags over many short ranges, and replacing
// characters under manual kerns. Both take their text's tags from one helper, whose marker changes
// only the value of tag 5788, so two sets with different markers share everything else. The edits
// alter the paragraph, so each iteration works on a new one.
iw::OPtr<iw::VDict> Tags(int32_t marker) {
    iw::OPtr<iw::VDict> t(iw::NewTagSet());
    iw::OPtr<iw::KVXFont> f(iw::NewKVXFont(iw::MNameIntern("Liberation Sans"), 0, 12 * iw::kFixedOne));
    iw::PutTagObject(t.get(), iw::tag::kFont, f.get());
    iw::PutTagFixed(t.get(), 5788, marker * iw::kFixedOne);
    return t;
}

void BM_ApplyTagsToAlternateRanges(benchmark::State& state) {
    const std::u16string text(5000, u'a');
    iw::OPtr<iw::VDict> base = Tags(0);
    iw::OPtr<iw::VDict> marked = Tags(1);
    for (auto _ : state) {
        iw::OPtr<iw::Paragraph> p(iw::NewParagraphFromChars(base.get(), text.data(), 5000));
        // The ranges are 0-1, 5-6 and so on to 4995-4996; the three untouched characters after
        // each keep marked ranges from meeting.
        for (int32_t i = 0; i < 1000; ++i)
            p->ApplyCharTags(marked.get(), i * 5, 2, false);
        benchmark::DoNotOptimize(p->Runs().size());
    }
}
BENCHMARK(BM_ApplyTagsToAlternateRanges)->Unit(benchmark::kMillisecond);

void BM_ReplaceInsideKernedParagraph(benchmark::State& state) {
    const std::u16string text(2000, u'v');
    iw::OPtr<iw::VDict> base = Tags(0);
    iw::OPtr<iw::Paragraph> source(iw::NewParagraphFromChars(base.get(), u"xyz", 3));
    for (auto _ : state) {
        // Building the paragraph and its 500 kerns, at 0, 4, up to 1996, stays out of the measured
        // time.
        state.PauseTiming();
        iw::OPtr<iw::Paragraph> p(iw::NewParagraphFromChars(base.get(), text.data(), 2000));
        for (int32_t i = 0; i < 500; ++i)
            p->GetText()->SetManualKern(i * 4, iw::kFixedOne / 20);
        state.ResumeTiming();
        // Two characters give way to three, so the text grows by one per call and the step of
        // seven moves six original characters on. The last position, 1393, is well inside the
        // text.
        for (int32_t i = 0; i < 200; ++i)
            p->ReplaceText(i * 7, 2, source.get(), false);
        benchmark::DoNotOptimize(p->Length());
    }
}
BENCHMARK(BM_ReplaceInsideKernedParagraph)->Unit(benchmark::kMillisecond);

}  // namespace
