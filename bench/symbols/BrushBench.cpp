// Brushes at scale: a three-tip brush laid along a path of 10,000 points
// (stretched and bent, and repeated), the artwork of 2,000 brushed
// elements made again after their symbol changed, 500 brushed elements
// released into plain artwork, and a text tip bent along the long path.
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
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace {

using iw::Fixed;
using iw::kFixedOne;

// Times brush artwork built from small symbols and laid along wavy paths. Setup resets the
// runtime, then wraps one rectangle symbol in a brush of one or more tips; the first three
// benchmarks take their brush from it, while the last builds its own around a line of text. A
// brush reaches a path either directly, through GenerateArtwork, or through a BrushStroke set as
// the path's stroke attribute. Each benchmark resets the runtime at its start and end, so that one
// run's state is not carried into the next.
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
    // The height follows 40 sin(i / 50), so one wave takes about 314 vertices and 942 points of
    // width; 10,000 vertices make some 32 waves.
    for (int i = 0; i < n; ++i)
        path->AppendPoint(iw::MakeCornerPoint(iw::DoubleToFixed(i * 3.0), iw::DoubleToFixed(40 * std::sin(i / 50.0))));
    // The seed is the same on every path because Setup's tips vary their angle in random mode; a
    // seed that changed between runs could change the artwork being timed.
    const iw::TagValue seed = iw::TagValue::Int(163);
    path->PutTag(iw::tag::kRandomSeed, &seed);
    return path;
}

// Must be built before a benchmark makes objects of its own, since the constructor resets the
// runtime before registering the preferences and brush hooks. The symbol is kept as a member so
// that a benchmark can replace its contents later.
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
            // Three tips get the offsets -100, 0 and 100; a brush with one tip has it at -100, not
            // at 0.
            tip->offsetFirst = (t - 1) * 100 * kFixedOne;
            brush->AddTip(tip.get());
        }
    }
};

void BM_GenerateAlongLongPath(benchmark::State& state) {
    Setup s(static_cast<int32_t>(state.range(0)), 3);
    iw::OPtr<iw::Path> path = Wave(10000);
    for (auto _ : state) {
        // The group is released at the end of each round, so its destruction is timed along with
        // its making.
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
        // All users share one stroke and through it one brush and one symbol, so the single
        // SetContents below concerns every one of them.
        users.back()->SetAttr(iw::PropKey(iw::Key::kStroke), stroke.get());
    }
    for (auto _ : state) {
        iw::OPtr<iw::Path> contents = Bar();
        // The new contents have the same shape as the old, which keeps the work equal from round
        // to round.
        s.symbol->SetContents(contents.get());
        for (auto& user : users) {
            // Artwork kept from an earlier round has to go first, or the next call could hand it
            // back and the loop would time a lookup.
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
            // Each round releases the same paths again: the resulting group is dropped at once and
            // nothing here puts it in the path's place.
            iw::OPtr<iw::Group> released = iw::GenerateReleasedBrush(user.get());
            benchmark::DoNotOptimize(released.get());
        }
    users.clear();
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_ReleaseBrushedElements)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tip whose symbol is a line of text, bent along the 10,000-point path in
// 20 copies: each copy's text converted to outlines and every outline point
// carried to the path.
void BM_BendTextAlongLongPath(benchmark::State& state) {
    // Setup would bring the bar symbol, so its three opening calls are repeated here. The block
    // below ends before the last reset, which releases the font, text, symbol and brush ahead of
    // it.
    iw::Runtime::Get().Reset();
    iw::RegisterPrefs();
    iw::InstallBrushHooks();
    {
        iw::OPtr<iw::VDict> tags(iw::NewTagSet());
        iw::OPtr<iw::KVXFont> font(iw::NewKVXFont(iw::MNameIntern("DejaVu Sans"), 0, 12 * kFixedOne));
        iw::PutTagObject(tags.get(), iw::tag::kFont, font.get());
        // The 5 is the length of the word and has to change with it.
        iw::OPtr<iw::TString> words(iw::NewTStringFromText(tags.get(), "BRUSH", 5));
        iw::OPtr<iw::TextFormatter> text(
            iw::NewTextColumn(nullptr, words.get(), iw::FixedRect{0, 0, 60 * kFixedOne, 16 * kFixedOne}));
        iw::OPtr<iw::UString> name(iw::NewUString("Label"));
        iw::OPtr<iw::SymbolClass> symbol(iw::NewSymbolClass(name.get(), text.get()));
        iw::OPtr<iw::Brush> brush(iw::NewBrush(name.get()));
        iw::OPtr<iw::BrushTip> tip(iw::NewBrushTip(symbol.get()));
        tip->SetMode(iw::kBrushTipStretch);
        tip->count = 20;
        tip->followPath = true;
        brush->AddTip(tip.get());
        iw::OPtr<iw::Path> path = Wave(10000);
        // Lives outside the loop because the group is gone when the counter is written. A null
        // group counts as 0, so the counter shows when nothing was laid along the path.
        int64_t pieces = 0;
        for (auto _ : state) {
            iw::OPtr<iw::Group> art = brush->GenerateArtwork(path.get(), kFixedOne);
            pieces = art ? art->GetCount() : 0;
            benchmark::DoNotOptimize(art.get());
        }
        state.counters["tips"] = double(pieces);
    }
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_BendTextAlongLongPath)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
