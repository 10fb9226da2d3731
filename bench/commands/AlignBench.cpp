// The align command and the transform with copies over large selections:
// distributing 10,000 selected elements of mixed sizes with equal gaps
// (and centring them the other way) and undoing it; aligning the 30,000
// selected points of one path and undoing it; and rotating a selection of
// 2,000 elements with 100 copies (one command of 200,000 new elements) and
// undoing that.

#include <benchmark/benchmark.h>

#include <memory>

#include "Core/Command/AlignCmd.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"

namespace iw::align_bench {
namespace {

constexpr int kAlignedElements = 10000;
constexpr int kAlignedPoints = 30000;
constexpr int kCopiedElements = 2000;
constexpr int kCopies = 100;

// count rectangles of sizes 1 to 7 points on a grid, all selected.
std::unique_ptr<DocMan> SelectedRectangles(int count) {
    auto doc = std::make_unique<DocMan>();
    Layer* layer = doc->GetDefaultLayer();
    OPtr<List> all(NewList(classid::kElement));
    for (int i = 0; i < count; ++i) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            const Fixed x = (i % 100) * 8 * 65536, y = (i / 100) * 8 * 65536, size = (1 + i % 7) * 65536;
            p = NewRectPath(FixedRect{x, y, x + size, y + size});
        }
        doc->InsertElement(p.get(), layer, 0x7FFF);
        all->Append(p.get());
    }
    doc->SetSelection(all.get(), false);
    return doc;
}

void BM_DistributeTenThousandAndUndo(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        std::unique_ptr<DocMan> doc = SelectedRectangles(kAlignedElements);
        for (auto _ : state) {
            RunAlign(doc.get(), 7, 2, false);
            doc->UndoCommand();
        }
        state.SetItemsProcessed(state.iterations() * kAlignedElements);
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_DistributeTenThousandAndUndo)->Unit(benchmark::kMillisecond);

void BM_AlignThirtyThousandPointsAndUndo(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        auto doc = std::make_unique<DocMan>();
        OPtr<Path> zigzag;
        {
            CurrentDocContextScope scope(doc.get());
            zigzag = NewObjectWith<Path>([](Path& p) {
                p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
                for (int i = 0; i < kAlignedPoints; ++i) {
                    PathPoint point;
                    point.anchor = FixedPoint{i * 65536, (i % 2 ? 10 : 0) * 65536 + (i % 13) * 4096};
                    point.in = point.out = point.anchor;
                    point.marks = kPointSelected;
                    p.AppendPointFast(point, false);
                }
            });
        }
        doc->InsertElement(zigzag.get(), doc->GetDefaultLayer(), 0x7FFF);
        OPtr<List> selection(NewList(classid::kElement));
        selection->Append(zigzag.get());
        doc->SetSelection(selection.get(), false);
        for (auto _ : state) {
            RunAlign(doc.get(), 0, 2, false);
            doc->UndoCommand();
        }
        state.SetItemsProcessed(state.iterations() * kAlignedPoints);
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_AlignThirtyThousandPointsAndUndo)->Unit(benchmark::kMillisecond);

void BM_RotateTwoThousandWithHundredCopiesAndUndo(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        std::unique_ptr<DocMan> doc = SelectedRectangles(kCopiedElements);
        TransformRecord turn;
        MtxSetRotate(turn.matrix, 3 * 65536);
        turn.options = 15;
        for (auto _ : state) {
            OPtr<List> list(NewList(classid::kElement));
            for (int32_t i = 0; i < doc->GetSelection()->Count(); ++i)
                list->Append(doc->GetSelection()->At(i));
            TransformOrRepeat(doc.get(), nullptr, list.get(), turn, TransformOptions{}, nullptr, nullptr, kCopies);
            doc->UndoCommand();
        }
        state.SetItemsProcessed(state.iterations() * kCopiedElements * kCopies);
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_RotateTwoThousandWithHundredCopiesAndUndo)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace iw::align_bench
