// Text columns: a 4-column, 3-row block of 20,000 characters recomposed
// around 50 run-around rectangles, the free spans of one band among the 50
// polygons, and a copyfit search on a block.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/VMpObj.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/composition/TextColumn.h"
#include "text/composition/LineSpans.h"

namespace iw::column_wrap_bench {
namespace {

// Times composition around obstacles at two levels, and a copyfit search without any. The first
// benchmark attaches rectangles with a margin record to a block and recomposes the whole block;
// the second leaves out blocks and text and hands polygons straight to the span computation; the
// third recomposes a plain block with a copyfit pending. Setup stays outside the timed loops,
// while the state a pass has to start from is restored inside them. Fixed seeds keep the obstacles
// the same from run to run.
OPtr<VDict> Tags(Fixed size) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, size));
    PutTagObject(tags.get(), tag::kFont, font.get());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    return tags;
}

// Pieces of six characters meet the six-wide window 694 to 699 once in each run of 700. The first
// paragraph reaches 696, gets its ending and closes at 702; the final resize cuts the text to
// exactly n.
std::u16string Story(size_t n) {
    std::u16string chars;
    while (chars.size() < n)
        chars += chars.size() % 700 < 694 ? u"story " : u"ends.\r";
    chars.resize(n);
    return chars;
}

std::vector<OPtr<Path>> Obstacles(int n) {
    std::mt19937 rng(7);
    // With a size of 30 by 20 points the farthest rectangle ends at 790 across and 580 up.
    std::uniform_int_distribution<int> x(0, 760), y(0, 560);
    std::vector<OPtr<Path>> out;
    for (int i = 0; i < n; ++i) {
        const int x0 = x(rng), y0 = y(rng);
        OPtr<Path> p(NewRectPath(FixedRect{x0 * kFixedOne, y0 * kFixedOne, (x0 + 30) * kFixedOne, (y0 + 20) * kFixedOne}));
        OPtr<VMpObj> record(NewObject<VMpObj>());
        // All four tags get the same 6 points, so the order of the ids does not matter.
        for (TagId id : {6972, 6980, 6988, 6964})
            PutTagFixed(record.get(), id, 6 * kFixedOne);
        PutTagObject(p.get(), tag::kRunaround, record.get());
        out.push_back(p);
    }
    return out;
}

void BM_RecomposeGridAround50Obstacles(benchmark::State& state) {
    Runtime::Get().Reset();
    OPtr<VDict> tags = Tags(9 * kFixedOne);
    const std::u16string chars = Story(20000);
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    // Four columns of 190 points with three gaps of 10 take up 790 points, the same width the
    // obstacles are spread over.
    OPtr<TextColumn> block(NewTextColumn(nullptr, text.get(), 190 * kFixedOne, 190 * kFixedOne, 10 * kFixedOne, 4, 0,
                                         600 * kFixedOne));
    // The constructor is given the column count only, so the rows have to be set by tag before the
    // first recompose.
    PutTagInt(block.get(), tag::kRows, 3);
    PutTagFixed(block.get(), tag::kColumnHeight, 190 * kFixedOne);
    const std::vector<OPtr<Path>> obstacles = Obstacles(50);
    for (const OPtr<Path>& p : obstacles)
        AddWrapObject(block.get(), p.get());
    for (auto _ : state) {
        // Dropping the shapes first makes every pass pay for preparing them again; otherwise later
        // passes could profit from the first.
        block->FreeWrapShapes();
        block->Recompose(-1, 0);
        benchmark::DoNotOptimize(GetTagInt(block.get(), tag::kEndChar));
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_RecomposeGridAround50Obstacles)->Unit(benchmark::kMillisecond);

void BM_SpansOfOneBandAmong50Polygons(benchmark::State& state) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<WrapPolygon> polygons(50);
    for (WrapPolygon& p : polygons) {
        const double cx = u(rng) * 800, cy = u(rng) * 600;
        // Sixteen corners at steps of 22.5 degrees, each with its own radius from 10 to 40 points,
        // give a jagged outline. The angle only grows, so the outline goes round the centre once
        // without crossing itself. Corner 4 lies straight above the centre, at cy + r.
        for (int k = 0; k < 16; ++k) {
            const double a = k * 6.283185307 / 16, r = 10 + u(rng) * 30;
            p.points.push_back(FixedPoint{DoubleToFixed(cx + r * std::cos(a)), DoubleToFixed(cy + r * std::sin(a))});
        }
        p.left = p.right = p.top = p.bottom = 6 * kFixedOne;
    }
    int32_t y = 0;
    for (auto _ : state) {
        // Built anew in each pass, so that no pass starts from what the last call left in it. The
        // 8 handed over below has to match this length.
        FixedRect rects[8];
        rects[0] = FixedRect{0, y * kFixedOne, 800 * kFixedOne, (y + 12) * kFixedOne};
        benchmark::DoNotOptimize(ComputeLineSpans(rects, 8, nullptr, polygons.data(), 50, 0, nullptr));
        // Bands start at 0, 12 and so on up to 576, then 588 wraps to 0, so 49 different bands are
        // visited in turn.
        y = (y + 12) % 588;
    }
}
BENCHMARK(BM_SpansOfOneBandAmong50Polygons);

void BM_CopyfitSearch(benchmark::State& state) {
    Runtime::Get().Reset();
    OPtr<VDict> tags = Tags(10 * kFixedOne);
    const std::u16string chars = Story(3000);
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextColumn> block(NewTextColumn(nullptr, text.get(), 300 * kFixedOne, 200 * kFixedOne, 0, 1, 0,
                                         300 * kFixedOne));
    PutTagFixed(block.get(), tag::kCopyfitMin, kFixedOne / 4);
    PutTagFixed(block.get(), tag::kCopyfitMax, 4 * kFixedOne);
    for (auto _ : state) {
        // The request is renewed in each pass, so that every timed recompose is asked to search.
        PutTagBool(block.get(), tag::kCopyfitPending, true);
        block->Recompose(-1, 0);
        benchmark::DoNotOptimize(GetTagFixed(block.get(), tag::kCopyfitFound));
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_CopyfitSearch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::column_wrap_bench
