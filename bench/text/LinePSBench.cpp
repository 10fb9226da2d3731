// The PostScript of a 20-page text document: 50 lines of 80 characters a
// page, each line a run in one font with a second run in another.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"

namespace line_ps_bench {

// Measures the writing of PostScript for lines that are already laid out. A single 80-character
// paragraph stands for the whole document and is written 1,000 times, 50 lines for each of 20
// pages, with only the vertical position changing. Each iteration creates its own emitter, so the
// output does not pile up and the byte counter gives the size of one document.
void BM_WriteTwentyPagesOfText(benchmark::State& state) {
    std::u16string text;
    // Every seventh character is a space, at 6, 13 up to 76, which leaves words of six letters.
    for (int i = 0; i < 80; ++i)
        text += i % 7 == 6 ? u' ' : char16_t(u'a' + i % 26);
    iw::OPtr<iw::VDict> tags(iw::NewTagSet());
    iw::OPtr<iw::KVXFont> font(iw::NewKVXFont(iw::MNameIntern("Liberation Sans"), 0, 10 * iw::kFixedOne));
    iw::PutTagObject(tags.get(), 5825, font.get());
    iw::OPtr<iw::Paragraph> p(iw::NewParagraphFromChars(tags.get(), text.data(), int32_t(text.size())));
    iw::OPtr<iw::VDict> second(iw::NewTagSet());
    iw::OPtr<iw::KVXFont> serif(iw::NewKVXFont(iw::MNameIntern("DejaVu Serif"), 0, 10 * iw::kFixedOne));
    iw::PutTagObject(second.get(), 5825, serif.get());
    // A second face on part of the text makes the writer deal with a font change inside each line.
    p->ApplyCharTags(second.get(), 40, 20, false);
    size_t bytes = 0;
    for (auto _ : state) {
        iw::OPtr<iw::PSEmitter> emitter(iw::PSEmitter::Create(nullptr, 300, 0, 0));
        for (int page = 0; page < 20; ++page)
            for (int l = 0; l < 50; ++l) {
                iw::LineDesc line;
                line.x = 36 * iw::kFixedOne;
                // Runs from 756 for the first line down to 70 for the fiftieth, and starts over on
                // the next page.
                line.y = (756 - 14 * l) * iw::kFixedOne;
                line.width = 540 * iw::kFixedOne;
                line.count = int16_t(text.size());
                line.height = 14 * iw::kFixedOne;
                line.descent = 3 * iw::kFixedOne;
                p->WriteLinePS(emitter.get(), 0, line, iw::kIdentityMatrix, nullptr, 0, 0);
            }
        bytes = emitter->GetOutput().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WriteTwentyPagesOfText)->Unit(benchmark::kMillisecond);

}  // namespace line_ps_bench
