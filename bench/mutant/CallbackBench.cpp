// The document operations of the callback table: IWINextElem over 100,000
// elements with members of groups (bits 1 and 2) against the document's own
// ElemTraversal walk of the same layer, GetElemHandle for 100,000 elements,
// and one command of 10,000 IWICmdInsertElem calls closed by IWIEndCommand.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Object/Runtime.h"

namespace {

using namespace iw;

// Measures the callback table's document work: walking elements, handing out element handles and
// inserting under one command. The walk and its peer visit the same tree from BigDocument, one
// through the table and the other by stepping ElemTraversal. The benchmarks that go through the
// table need a current document, set before the loop and cleared before the document is destroyed.
// Cleanup that is not part of the measured work is kept out of the time with PauseTiming.
constexpr int kElements = 100000;

// 25,000 groups of four rectangles each on the default layer.
std::unique_ptr<DocMan> BigDocument() {
    auto doc = std::make_unique<DocMan>();
    Layer* layer = doc->GetDefaultLayer();
    for (int g = 0; g < kElements / 4; ++g) {
        OPtr<Group> group(NewGroup());
        layer->InsertElem(group.get(), 0x7FFF);
        for (int k = 0; k < 4; ++k) {
            // Groups stand 2.0 apart in 500 columns and members 0.25 apart in y: g = 501, k = 3
            // gives x = 2.0 and y = 2.0 + 0.75 = 2.75.
            const Fixed x = (g % 500) * 0x20000, y = (g / 500) * 0x20000 + k * 0x4000;
            OPtr<Path> path(NewRectPath(FixedRect{x, y, x + 0x10000, y + 0x2000}));
            group->InsertElem(path.get(), 0x7FFF);
        }
    }
    return doc;
}

void BM_NextElemIntoGroups(benchmark::State& state) {
    Runtime::Get().Reset();
    auto doc = BigDocument();
    SetCurrentDocMan(doc.get());
    ::IPexIwCallback self{HostCallbackTable()};
    for (auto _ : state) {
        int64_t n = 0;
        if (self.vtbl->IWIBeginElemTraversal(&self, 0, 1))
            while (self.vtbl->IWINextElem(&self))
                ++n;
        // The traversal is ended whether or not the begin call succeeded, and before the plug-in
        // call itself is ended.
        self.vtbl->IWIEndElemTraversal(&self);
        CbkEndPluginCall();
        benchmark::DoNotOptimize(n);
        // The count must be the rectangles alone: if the 25,000 groups were returned as well, n
        // would be 125,000.
        if (n != kElements)
            state.SkipWithError("wrong count");
    }
    SetCurrentDocMan(nullptr);
}
BENCHMARK(BM_NextElemIntoGroups)->Unit(benchmark::kMillisecond);

// The peer: the document's own walk of the same tree.
void BM_ElemTraversalPeer(benchmark::State& state) {
    Runtime::Get().Reset();
    auto doc = BigDocument();
    Layer* layer = doc->GetDefaultLayer();
    for (auto _ : state) {
        int64_t n = 0;
        ElemTraversal t(kTraverseMembers | kTraverseSkipContainers | kTraverseBlendKeys | kTraverseNoSubpaths);
        t.Push(layer);
        // Each step works on t.current, which the step itself may change, so the test against
        // layer comes after it and keeps the root out of the count. The walk is over when depth is
        // back to 0.
        while (t.depth > 0)
            if (t.current->TraverseStep(t) && t.current != layer)
                ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ElemTraversalPeer)->Unit(benchmark::kMillisecond);

void BM_GetElemHandle(benchmark::State& state) {
    Runtime::Get().Reset();
    std::vector<OPtr<Path>> paths;
    for (int i = 0; i < kElements; ++i)
        paths.emplace_back(NewRectPath(FixedRect{0, 0, 0x10000, 0x10000}));
    for (auto _ : state) {
        for (const auto& p : paths)
            benchmark::DoNotOptimize(GetElemHandle(p.get(), true));
        // The sweep of the handles is left out of the time, so that only GetElemHandle is
        // measured; the vector keeps the paths alive throughout.
        state.PauseTiming();
        CbkSweepHandles();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GetElemHandle)->Unit(benchmark::kMillisecond);

void BM_CommandOfTenThousandInserts(benchmark::State& state) {
    Runtime::Get().Reset();
    auto doc = std::make_unique<DocMan>();
    SetCurrentDocMan(doc.get());
    ::IPexIwCallback self{HostCallbackTable()};
    for (auto _ : state) {
        // The begin and end calls bracket all 10,000 inserts, so a single UndoCommand answers for
        // the whole pass. Making the paths is inside the measured time.
        self.vtbl->IWIBeginCommand(&self, "Insert");
        for (int i = 0; i < 10000; ++i) {
            OPtr<Path> path(NewRectPath(FixedRect{0, 0, 0x10000, 0x10000}));
            self.vtbl->IWICmdInsertElem(&self, reinterpret_cast<::ElemHandle>(GetElemHandle(path.get(), false)));
        }
        self.vtbl->IWIEndCommand(&self);
        CbkEndPluginCall();
        // The undo runs untimed between passes, so that inserts don't pile up on the layer from
        // one pass to the next.
        state.PauseTiming();
        doc->UndoCommand();
        state.ResumeTiming();
    }
    SetCurrentDocMan(nullptr);
}
BENCHMARK(BM_CommandOfTenThousandInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
