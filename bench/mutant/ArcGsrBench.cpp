// Arcs and graphic find for plug-ins: 100,000 IWIGetArcPath calls of varied
// sweeps, and IWIGSRFindColors over 50,000 elements against the find
// engine's own colour search of the same document (the peer the find panel
// runs).
#include <benchmark/benchmark.h>

#include <memory>

#include "Core/Command/GraphicFindCriteria.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"

namespace {

using namespace iw;

// Times two services a plug-in can call: building arc records from a rectangle and two angles, and
// selecting elements by colour. The arc loop needs no document; its sums go to DoNotOptimize so
// that the calls are kept. The two search benchmarks build the same painted document, make it
// current before the timed loop and clear that pointer before the document dies. One goes through
// a filled callback table, the other straight to FindColor, so their difference is the price of
// the callback route.
void BM_GetArcPath100k(benchmark::State& state) {
    const PexFixedRect rect{-100 << 16, -50 << 16, 300 << 16, 250 << 16};
    PexArcTriple out[PEX_ARC_MAX_TRIPLES];
    for (auto _ : state) {
        int64_t records = 0;
        for (int32_t i = 0; i < 100000; ++i) {
            // In 16.16 degrees the sweep runs from -360 to 359: i = 0 gives -360 and i = 10 gives
            // 370 - 360 = 10.
            const int32_t sweep = ((i * 37) % 720 - 360) << 16;
            records += ComputeArcTriples(rect, (i % 360) << 16, sweep, out, i & 2);
        }
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_GetArcPath100k)->Unit(benchmark::kMillisecond);

constexpr int kColourElements = 50000;

// Members are destroyed in reverse order, so both colour references go before the document.
struct ColourDocument {
    std::unique_ptr<DocMan> doc;
    OPtr<Color6> red, blue;
};

// 50,000 rectangles in 12,500 groups of four (a layer holds at most 32,767
// elements), the rectangles of every fifth group red, the rest blue.
ColourDocument MakeDocument() {
    ColourDocument d;
    d.doc = std::make_unique<DocMan>();
    d.red = OPtr<Color6>(NewColor6());
    d.red->SetRGB(65535, 0, 0);
    d.blue = OPtr<Color6>(NewColor6());
    d.blue->SetRGB(0, 0, 65535);
    OPtr<BasicFill> redFill(MakeBasicFill(d.red.get())), blueFill(MakeBasicFill(d.blue.get()));
    Layer* layer = d.doc->GetDefaultLayer();
    for (int g = 0; g < kColourElements / 4; ++g) {
        OPtr<Group> group(NewGroup());
        layer->InsertElem(group.get(), 0x7FFF);
        for (int k = 0; k < 4; ++k) {
            // Groups stand on a grid of 250 columns, 3.0 apart, with members 0.5 apart in y. For g
            // = 251 and k = 2, x is 3.0 and y is 3.0 + 1.0 = 4.0; at 0.375 high the members don't
            // overlap.
            const Fixed x = (g % 250) * 0x30000, y = (g / 250) * 0x30000 + k * 0x8000;
            OPtr<Path> path(NewRectPath(FixedRect{x, y, x + 0x20000, y + 0x6000}));
            PutTagObject(path.get(), tag::kFill, g % 5 == 0 ? redFill.get() : blueFill.get());
            group->InsertElem(path.get(), 0x7FFF);
        }
    }
    return d;
}

int32_t SelectedCount(DocMan* doc) {
    List* selection = doc->GetSelection();
    return selection ? selection->Count() : 0;
}

void BM_GSRFindColors50k(benchmark::State& state) {
    Runtime::Get().Reset();
    ColourDocument d = MakeDocument();
    SetCurrentDocMan(d.doc.get());
    IPexIw60CallbackVtbl table{};
    // The whole table is filled with the not-available entries first; FillIw60Slots must come
    // second or its slots would be overwritten.
    FillNotAvailable(&table, CallbackIface::kIw60);
    FillIw60Slots(table);
    ::IPexIw60Callback self{&table};
    for (auto _ : state) {
        if (table.IWIGSRFindColors(&self, nullptr, d.red.get(), 1, 0, 2, 0) != 1)
            state.SkipWithError("search failed");
        CbkEndPluginCall();
    }
    // The same selection as the engine's own search.
    const int32_t found = SelectedCount(d.doc.get());
    FindColor(FindScope{nullptr, d.doc.get(), 2, 0}, d.red.get(), kFindFillBit, false);
    if (found == 0 || found != SelectedCount(d.doc.get()))
        state.SkipWithError("wrong selection");
    SetCurrentDocMan(nullptr);
}
BENCHMARK(BM_GSRFindColors50k)->Unit(benchmark::kMillisecond);

void BM_FindEngineColors50k(benchmark::State& state) {
    Runtime::Get().Reset();
    ColourDocument d = MakeDocument();
    SetCurrentDocMan(d.doc.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(FindColor(FindScope{nullptr, d.doc.get(), 2, 0}, d.red.get(), kFindFillBit, false));
    SetCurrentDocMan(nullptr);
}
BENCHMARK(BM_FindEngineColors50k)->Unit(benchmark::kMillisecond);

}  // namespace
