// Composed lines converted to outline paths: a block of 2,000 words in lines
// of about 60 characters, every glyph an element.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"

namespace line_to_paths_bench {

// 2,000 words of three to nine letters, and the starts of lines of at most
// 60 characters broken after a space.
std::u16string Words(std::vector<int32_t>* lineStarts) {
    std::u16string text;
    uint32_t seed = 2000;
    lineStarts->push_back(0);
    for (int i = 0; i < 2000; ++i) {
        // The unsigned product wraps at 32 bits, which is well defined, and the seed is fixed, so
        // each run builds the same text.
        seed = seed * 1103515245 + 12345;
        const int n = 3 + int((seed >> 16) % 7);
        // The letters of a word come from overlapping shifts of one seed; the generator steps once
        // per word.
        for (int k = 0; k < n; ++k)
            text += char16_t(u'a' + (seed >> (k + 3)) % 26);
        text += u' ';
        // The length is tested once the word and its space are in, so a line closes on the word
        // that takes it past 60: 58 characters, a word of five and a space make 64, and the next
        // line starts there.
        if (int32_t(text.size()) - lineStarts->back() > 60)
            lineStarts->push_back(int32_t(text.size()));
    }
    return text;
}

void BM_ConvertTwoThousandWordsToPaths(benchmark::State& state) {
    std::vector<int32_t> starts;
    const std::u16string text = Words(&starts);
    // The end of the text serves as a last start, so line l always runs from starts[l] to starts[l
    // + 1].
    starts.push_back(int32_t(text.size()));
    iw::OPtr<iw::VDict> tags(iw::NewTagSet());
    iw::OPtr<iw::KVXFont> font(iw::NewKVXFont(iw::MNameIntern("Liberation Sans"), 0, 12 * iw::kFixedOne));
    iw::PutTagObject(tags.get(), 5825, font.get());
    iw::OPtr<iw::Paragraph> p(iw::NewParagraphFromChars(tags.get(), text.data(), int32_t(text.size())));
    int64_t elements = 0;
    for (auto _ : state) {
        iw::OPtr<iw::MList> sink(iw::NewMList());
        for (size_t l = 0; l + 1 < starts.size(); ++l) {
            iw::LineDesc line;
            line.y = -14 * iw::kFixedOne * int32_t(l);
            line.width = 400 * iw::kFixedOne;
            line.count = int16_t(starts[l + 1] - starts[l]);
            line.height = 14 * iw::kFixedOne;
            line.descent = 3 * iw::kFixedOne;
            // The start fits 16 bits: 2,000 words of at most nine letters and a space give at most
            // 20,000 characters.
            p->LineToPaths(int16_t(starts[l]), line.count, iw::kIdentityMatrix, 0, nullptr, sink.get(), 0, 0, line);
        }
        // Each iteration fills its own list, so this is the count of one conversion, not a running
        // total.
        elements = sink->Count();
        benchmark::DoNotOptimize(elements);
    }
    state.counters["elements"] = double(elements);
}
BENCHMARK(BM_ConvertTwoThousandWordsToPaths)->Unit(benchmark::kMillisecond);

}  // namespace line_to_paths_bench
