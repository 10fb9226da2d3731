// Brushes at scale: a three-tip brush laid along a path of 10,000 points
// (stretched and bent, and repeated), the artwork of 2,000 brushed
// elements made again after their symbol changed, and 500 brushed
// elements released into plain artwork.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Core/Db/BrushStroke.h"
#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "symbols/Brush.h"

namespace {

using iw::Fixed;
using iw::kFixedOne;

iw::OPtr<iw::Path> Bar() {
    iw::OPtr<iw::Path> bar(iw::NewPath());
    bar->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    for (auto [x, y] : {std::pair{0, -4}, {12, -4}, {12, 4}, {0, 4}})
        bar->AppendPoint(iw::MakeCornerPoint(x * kFixedOne, y * kFixedOne));
    return bar;
}

// A wavy polyline of n points, 3 points apart.
iw::OPtr<iw::Path> Wave(int n) {
    iw::OPtr<iw::Path> path(iw::NewPath());
    path->SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
    for (int i = 0; i < n; ++i)
        path->AppendPoint(iw::MakeCornerPoint(iw::DoubleToFixed(i * 3.0), iw::DoubleToFixed(40 * std::sin(i / 50.0))));
    const iw::TagValue seed = iw::TagValue::Int(163);
    path->PutTag(iw::tag::kRandomSeed, &seed);
    return path;
}

struct Setup {
    iw::OPtr<iw::SymbolClass> symbol;
    iw::OPtr<iw::Brush> brush;
    explicit Setup(int32_t mode, int32_t tips) {
        iw::Runtime::Get().Reset();
        iw::RegisterPrefs();
        iw::InstallBrushHooks();
        iw::OPtr<iw::Path> bar = Bar();
        iw::OPtr<iw::UString> name(iw::NewUString("Bar"));
        symbol = iw::OPtr<iw::SymbolClass>(iw::NewSymbolClass(name.get(), bar.get()));
        brush = iw::OPtr<iw::Brush>(iw::NewBrush(name.get()));
        for (int32_t t = 0; t < tips; ++t) {
            iw::OPtr<iw::BrushTip> tip(iw::NewBrushTip(symbol.get()));
            tip->SetMode(mode);
            tip->count = 40;
            tip->angleMode = iw::kBrushVaryRandom;
            tip->angleSecond = 30 * kFixedOne;
            tip->offsetFirst = (t - 1) * 100 * kFixedOne;
            brush->AddTip(tip.get());
        }
    }
};

void BM_GenerateAlongLongPath(benchmark::State& state) {
    Setup s(static_cast<int32_t>(state.range(0)), 3);
    iw::OPtr<iw::Path> path = Wave(10000);
    for (auto _ : state) {
        iw::OPtr<iw::Group> art = s.brush->GenerateArtwork(path.get(), kFixedOne);
        benchmark::DoNotOptimize(art.get());
    }
    iw::Runtime::Get().Reset();
}
// 0 stretch (bent), 1 repeat.
BENCHMARK(BM_GenerateAlongLongPath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RegenerateAfterSymbolEdit(benchmark::State& state) {
    Setup s(iw::kBrushTipRepeat, 1);
    iw::OPtr<iw::BrushStroke> stroke(iw::NewBrushStroke(s.brush.get(), kFixedOne));
    std::vector<iw::OPtr<iw::Path>> users;
    for (int64_t i = 0; i < state.range(0); ++i) {
        users.push_back(Wave(20));
        users.back()->SetAttr(iw::PropKey(iw::Key::kStroke), stroke.get());
    }
    for (auto _ : state) {
        iw::OPtr<iw::Path> contents = Bar();
        s.symbol->SetContents(contents.get());
        for (auto& user : users) {
            iw::ClearBrushArtwork(user.get());
            iw::OPtr<iw::Element> art = iw::GetBrushArtwork(s.brush.get(), user.get(), kFixedOne);
            benchmark::DoNotOptimize(art.get());
        }
    }
    users.clear();
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_RegenerateAfterSymbolEdit)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReleaseBrushedElements(benchmark::State& state) {
    Setup s(iw::kBrushTipRepeat, 1);
    iw::OPtr<iw::BrushStroke> stroke(iw::NewBrushStroke(s.brush.get(), kFixedOne));
    std::vector<iw::OPtr<iw::Path>> users;
    for (int64_t i = 0; i < state.range(0); ++i) {
        users.push_back(Wave(20));
        users.back()->SetAttr(iw::PropKey(iw::Key::kStroke), stroke.get());
    }
    for (auto _ : state)
        for (auto& user : users) {
            iw::OPtr<iw::Group> released = iw::GenerateReleasedBrush(user.get());
            benchmark::DoNotOptimize(released.get());
        }
    users.clear();
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_ReleaseBrushedElements)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
