// Hit testing composed lines: PointToOffset on 10,000 lines of 60
// characters at points spread along them.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextTags.h"
#include "text/content/LineTable.h"

namespace line_queries_bench {

// Times hit testing on a single line: one justified paragraph of 60 characters is built before the
// loop, and each iteration asks it 10,000 times which offset lies at a point. The line is a
// hand-filled LineDesc covering the whole text, so no formatter takes part. The offsets are summed
// and handed to DoNotOptimize so that the results count as used.
void BM_PointToOffsetOverTenThousandLines(benchmark::State& state) {
    std::u16string text;
    for (int i = 0; i < 60; ++i)
        text += i % 6 == 5 ? u' ' : char16_t(u'a' + (i * 7) % 26);
    // Index 59 got a space from the loop (59 % 6 is 5); the line ends in a letter instead.
    text.back() = u'z';
    iw::OPtr<iw::VDict> tags(iw::NewTagSet());
    iw::OPtr<iw::KVXFont> font(iw::NewKVXFont(iw::MNameIntern("Liberation Sans"), 0, 12 * iw::kFixedOne));
    iw::PutTagObject(tags.get(), 5825, font.get());
    iw::PutTagInt(tags.get(), 5603, 3);  // justified: spreads take part in every width
    iw::OPtr<iw::Paragraph> p(iw::NewParagraphFromChars(tags.get(), text.data(), int32_t(text.size())));
    iw::LineDesc line;
    line.width = 400 * iw::kFixedOne;
    line.count = int16_t(text.size());
    line.height = 14 * iw::kFixedOne;
    line.descent = 3 * iw::kFixedOne;
    int64_t sum = 0;
    for (auto _ : state) {
        for (int l = 0; l < 10000; ++l) {
            int16_t offset = 0;
            iw::Fixed cache = 0;
            // 37 and 400 share no factor, so the points run through all whole values 0 to 399
            // before repeating: 0, 37, 74, and at l = 11, 407 % 400 = 7.
            p->PointToOffset(0, line.count, line.width, ((l * 37) % 400) * iw::kFixedOne, 0, nullptr, &offset, &cache,
                             line);
            sum += offset;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PointToOffsetOverTenThousandLines)->Unit(benchmark::kMillisecond);

}  // namespace line_queries_bench
