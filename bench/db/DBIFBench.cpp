// Document-building interface speed: 100,000 paths of 20 points built
// through the interface's path operations against the same paths made
// directly as paths (the peer); 10,000 elements ended into one layer; and a
// data-type lookup by match record over 200 registered types.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"

namespace dbif_bench {

using namespace iw;

// The two path benchmarks feed in identical coordinates and drop each path before starting the
// next, so their times can be compared and neither includes keeping 100,000 paths alive. The
// element benchmark binds an interface to a new document header in each pass and stops the clock
// for setup and teardown. The lookup benchmark fills the registry once after a reset and then
// repeats a single query.
constexpr int kPaths = 100000;
constexpr int kPoints = 20;

void BM_DBIFPathOperations(benchmark::State& state) {
    Runtime::Get().Reset();
    for (auto _ : state) {
        DBIF* dbif = DBIFCreate(nullptr);
        for (int p = 0; p < kPaths; ++p) {
            dbif->PathMoveTo(p << 16, 0);
            // Counting starts at 1 because the move has already supplied the first of the 20
            // points. Path 5 starts at (5, 0), goes on to (6, 3) and ends at (24, 57).
            for (int i = 1; i < kPoints; ++i)
                dbif->PathLineTo((p + i) << 16, (i * 3) << 16);
            // The finished path is looked at on top of the interface's stack and then popped, so
            // paths do not pile up there during a pass.
            benchmark::DoNotOptimize(dbif->Peek(0, classid::kPath));
            dbif->Pop(1);
        }
        DBIFDestroy(dbif);
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_DBIFPathOperations)->Unit(benchmark::kMillisecond);

// The peer: the same paths made and filled directly.
void BM_PathsDirect(benchmark::State& state) {
    Runtime::Get().Reset();
    for (auto _ : state) {
        for (int p = 0; p < kPaths; ++p) {
            OPtr<Path> path(NewPath());
            path->AppendPoint(MakeCornerPoint(p << 16, 0));
            for (int i = 1; i < kPoints; ++i)
                path->AppendPoint(MakeCornerPoint((p + i) << 16, (i * 3) << 16));
            benchmark::DoNotOptimize(path.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPaths);
}
BENCHMARK(BM_PathsDirect)->Unit(benchmark::kMillisecond);

void BM_EndElemIntoOneLayer(benchmark::State& state) {
    Runtime::Get().Reset();
    for (auto _ : state) {
        state.PauseTiming();
        OPtr<IWDocHeader> header(NewIWDocHeader());
        auto* block = ObjectCast<Block>(header->GetBlock());
        // The standard layers are added just when the new block has none, so layers that came with
        // the header are not doubled.
        if (block->GetLayerList()->Count() == 0)
            block->CreateStandardLayers();
        DBIF* dbif = DBIFCreate(nullptr);
        // The document has to be set before the loop, because ending an element needs a place to
        // put it.
        dbif->SetDoc(header.get());
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            dbif->NewLine(0, i << 8, 10 << 16, i << 8);
            dbif->EndElem(true, false);
        }
        // Teardown is kept out of the time. The interface is destroyed first, while the header it
        // was bound to still exists.
        state.PauseTiming();
        DBIFDestroy(dbif);
        header.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_EndElemIntoOneLayer)->Unit(benchmark::kMillisecond);

void BM_FindDataTypeByMatch(benchmark::State& state) {
    Runtime::Get().Reset();
    NewDataTypeRegistry();
    for (int i = 0; i < 200; ++i) {
        MName* type = RegisterDataType("DataTypeBench" + std::to_string(i));
        // Each type gets two match records, so the lookup runs against 400 records in 200 types.
        AddMatchRecord(type, MatchRecordForPattern("e" + std::to_string(i)));
        AddMatchRecord(type, MatchRecordForPattern("x" + std::to_string(i)));
    }
    const MatchRecord first = MatchRecordForPattern("*.E0");  // the first registered: searched last
    for (auto _ : state) {
        bool byCode = false;
        benchmark::DoNotOptimize(FindDataTypeByMatch(first, &byCode));
    }
}
BENCHMARK(BM_FindDataTypeByMatch);

}  // namespace dbif_bench
