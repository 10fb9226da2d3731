// Styled text editing: replacing one character at the end of a text of
// 10,000 paragraphs (the edit a typing run makes), and finding the
// paragraph of every position of that text.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"

namespace {

// Times two operations on a text of 10,000 tiny paragraphs: an edit at its far end and the search
// for the paragraph of a position. Both benchmarks build the same text here and own the returned
// object through an OPtr. The edit keeps the text's length, so iterations can follow one another
// without restoring anything.
iw::TString* LongText() {
    iw::OPtr<iw::VDict> tags(iw::NewTagSet());
    iw::OPtr<iw::KVXFont> f(iw::NewKVXFont(iw::MNameIntern("Liberation Sans"), 0, 12 * iw::kFixedOne));
    iw::PutTagObject(tags.get(), iw::tag::kFont, f.get());
    std::u16string chars;
    // The last paragraph has no return, which would otherwise open an empty one after it: 9,999
    // times three characters plus two is 29,999.
    for (int i = 0; i < 10000; ++i)
        chars += i + 1 < 10000 ? u"ab\r" : u"ab";
    return iw::NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size()));
}

void BM_ReplaceLastCharacterOf10000Paragraphs(benchmark::State& state) {
    iw::OPtr<iw::TString> text(LongText());
    // The replacement takes its tags from the text itself, so the edit brings in no new
    // formatting.
    iw::OPtr<iw::TString> one(iw::NewTStringFromWide(text->CharTagsAt(0), u"x", 1));
    for (auto _ : state) {
        const int32_t total = text->PositionCount();
        // One character goes out and one comes in, so total, and with it the edited position, is
        // the same each time.
        text->Replace(total - 2, 1, one.get());
        benchmark::DoNotOptimize(text->Count());
    }
    state.counters["paragraphs"] = text->Count();
}
BENCHMARK(BM_ReplaceLastCharacterOf10000Paragraphs)->Unit(benchmark::kMicrosecond);

void BM_FindEveryPositionOf10000Paragraphs(benchmark::State& state) {
    iw::OPtr<iw::TString> text(LongText());
    for (auto _ : state) {
        const int32_t total = text->PositionCount();
        int64_t sum = 0;
        // Every position is looked up from the start of the text to its end, so near and far
        // paragraphs weigh equally in the time.
        for (int32_t pos = 0; pos < total; ++pos) {
            int32_t index = 0;
            text->FindParagraph(pos, &index, nullptr);
            sum += index;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FindEveryPositionOf10000Paragraphs)->Unit(benchmark::kMillisecond);

}  // namespace
