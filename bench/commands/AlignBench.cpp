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
#include "Core/Db/EditHelpers.h"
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
constexpr int kCopiedPerLayer = 200;

// count rectangles of sizes 1 to 7 points on a grid of 100 columns 8
// points apart from (x0, y0) (the document's middle with -1), all selected.
// With perLayer, every perLayer elements go on a layer of their own (a
// layer holds at most 32,767 elements, and copies join their original's).
std::unique_ptr<DocMan> SelectedRectangles(int count, Fixed* x0 = nullptr, Fixed* y0 = nullptr, int perLayer = 0) {
    auto doc = std::make_unique<DocMan>();
    FixedRect bounds{};
    doc->GetBounds(&bounds);
    const Fixed left = static_cast<Fixed>((int64_t{bounds.x0} + bounds.x1) / 2 - 400 * 65536);
    const Fixed bottom = static_cast<Fixed>((int64_t{bounds.y0} + bounds.y1) / 2 - 80 * 65536);
    if (x0)
        *x0 = left;
    if (y0)
        *y0 = bottom;
    Layer* layer = doc->GetDefaultLayer();
    OPtr<List> all(NewList(classid::kElement));
    for (int i = 0; i < count; ++i) {
        if (perLayer > 0 && i > 0 && i % perLayer == 0) {
            OPtr<Layer> more(NewLayer(kLayerVisible | kLayerForeground, nullptr));
            doc->InsertElement(more.get(), nullptr, kAppendIndex, false, false, false, false);
            layer = more.get();
        }
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            const Fixed x = left + (i % 100) * 8 * 65536, y = bottom + (i / 100) * 8 * 65536;
            const Fixed size = (1 + i % 7) * 65536;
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
        Fixed left = 0, bottom = 0;
        std::unique_ptr<DocMan> doc = SelectedRectangles(kCopiedElements, &left, &bottom, kCopiedPerLayer);
        // Turned about the middle of the grid, so that every copy stays
        // inside the document.
        TransformRecord turn;
        FixedMatrix to, back;
        MtxSetTranslate(to, -(left + 400 * 65536), -(bottom + 80 * 65536));
        MtxSetRotate(turn.matrix, 3 * 65536);
        MtxConcat(to, turn.matrix);
        MtxSetTranslate(back, left + 400 * 65536, bottom + 80 * 65536);
        MtxConcat(turn.matrix, back);
        turn.matrix = back;
        turn.options = 15;
        int32_t made = 0;
        for (auto _ : state) {
            OPtr<List> list(NewList(classid::kElement));
            for (int32_t i = 0; i < doc->GetSelection()->Count(); ++i)
                list->Append(doc->GetSelection()->At(i));
            TransformOrRepeat(doc.get(), nullptr, list.get(), turn, TransformOptions{}, nullptr, nullptr, kCopies);
            made = 0;
            MList* all = doc->GetLayers();
            for (int32_t i = 0; all && i < all->Count(); ++i)
                if (auto* layer = ObjectCast<Layer>(all->At(i)))
                    made += layer->GetCount();
            state.counters["error"] = PendingErrorCount() ? PendingErrorAt(0).code : 0;
            doc->UndoCommand();
        }
        state.counters["elements"] = made;
        state.SetItemsProcessed(state.iterations() * kCopiedElements * kCopies);
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_RotateTwoThousandWithHundredCopiesAndUndo)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace iw::align_bench
