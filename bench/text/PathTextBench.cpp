// Text in and on paths: 2,000 characters composed glyph by glyph along a
// 500-segment path, and a story flowed inside a 1,000-vertex polygon in 5
// columns.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/TFOnPath.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/content/TextTagIds.h"

namespace iw::path_text_bench {
namespace {

// Times the composition of text bound to a path in two forms: glyphs set along an open spiral, and
// a story flowed in columns inside a closed polygon. Both benchmarks compute their points as
// doubles, turn them into a Path through one helper and fill it with the same repeated phrase. The
// shape, text and formatter are built once, and the loop recomposes that same formatter. The end
// character is read back after each pass to keep the result in use.
constexpr double kPi = 3.14159265358979323846;

OPtr<TString> Story(size_t n) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 6 * kFixedOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    std::string chars;
    // Whole phrases of 15 characters are added until n is reached, then the surplus is cut: for
    // 2,000 that is 134 copies, 2,010 characters, less 10.
    while (chars.size() < n)
        chars += "along the path ";
    chars.resize(n);
    return OPtr<TString>(NewTStringFromText(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
}

OPtr<Path> Polyline(const std::vector<std::pair<double, double>>& points, bool closed) {
    OPtr<Path> path(NewPath());
    // Fixed has 16 fraction bits, so 1000.5 becomes 65,568,768; what is finer than 1/65536 is
    // dropped by the cast.
    for (const auto& [x, y] : points)
        path->AppendPoint(MakeCornerPoint(static_cast<Fixed>(x * 65536), static_cast<Fixed>(y * 65536)));
    path->SetClosed(closed, true);
    return path;
}

void BM_ComposeOnA500SegmentPath(benchmark::State& state) {
    // The runtime is reset on both sides of an inner block, whose end releases the path, text and
    // formatter before the second reset.
    Runtime::Get().Reset();
    {
        // A spiral long enough for every glyph: 501 points.
        std::vector<std::pair<double, double>> spiral;
        for (int i = 0; i <= 500; ++i) {
            // The angle makes four turns while the radius grows from 100 to about 1,105, a curve
            // of roughly 15,000 points, or over 7 for each of the 2,000 glyphs at size 6.
            const double a = 8 * kPi * i / 500.0;
            const double r = 100 + 40 * a;
            spiral.emplace_back(1000 + r * std::cos(a), 1000 + r * std::sin(a));
        }
        OPtr<Path> path = Polyline(spiral, false);
        OPtr<TString> text = Story(2000);
        OPtr<TFOnPath> t(NewTFOnPath(nullptr, path.get(), text.get(), nullptr, 1, 0));
        for (auto _ : state) {
            t->Recompose(-1, 0);
            benchmark::DoNotOptimize(GetTagInt(t.get(), tag::kEndChar));
        }
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_ComposeOnA500SegmentPath)->Unit(benchmark::kMillisecond);

void BM_FlowInsideA1000VertexPolygonIn5Columns(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        // A wavy circle of 1,000 vertices.
        std::vector<std::pair<double, double>> ring;
        // The loop stops short of the full turn, because closing the path joins the last vertex to
        // the first; a point at i = 1000 would repeat vertex 0.
        for (int i = 0; i < 1000; ++i) {
            const double a = 2 * kPi * i / 1000.0;
            // The radius swings between 288 and 312 in 40 waves, 25 vertices to a wave.
            const double r = 300 + 12 * std::sin(40 * a);
            ring.emplace_back(400 + r * std::cos(a), 400 + r * std::sin(a));
        }
        OPtr<Path> path = Polyline(ring, true);
        OPtr<TString> text = Story(6000);
        OPtr<TextInPath> t(NewTextInPath(nullptr, path.get(), text.get(), 5, 12 * kFixedOne, nullptr));
        for (auto _ : state) {
            t->Recompose(-1, 0);
            benchmark::DoNotOptimize(GetTagInt(t.get(), tag::kEndChar));
        }
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_FlowInsideA1000VertexPolygonIn5Columns)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::path_text_bench
