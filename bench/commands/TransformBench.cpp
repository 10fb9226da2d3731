// The transform builders over a large selection: moving 10,000 selected
// elements through the document (the command built, run and pushed) and
// undoing the move.

#include <benchmark/benchmark.h>

#include <memory>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Command/TransformBuilders.h"

namespace iw::transform_bench {
namespace {

// Times the move of a large selection together with its undo, so that each pass starts again from
// the same positions. SelectedRectangles fills a document with a grid of touching squares and
// selects them all; the benchmark hands a copy of that selection to the transform call. The
// document lives in an inner block, so it is destroyed before the second runtime reset.
constexpr int kMovedElements = 10000;

std::unique_ptr<DocMan> SelectedRectangles() {
    auto doc = std::make_unique<DocMan>();
    Layer* layer = doc->GetDefaultLayer();
    OPtr<List> all(NewList(classid::kElement));
    for (int i = 0; i < kMovedElements; ++i) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            // 65536 is 1.0 in 16.16 fixed point. Element 250 falls in column 50, row 2 and becomes
            // the unit square from (50, 2) to (51, 3).
            p = NewRectPath(FixedRect{(i % 100) * 65536, (i / 100) * 65536, (i % 100 + 1) * 65536,
                                      (i / 100 + 1) * 65536});
        }
        doc->InsertElement(p.get(), layer, 0x7FFF);
        all->Append(p.get());
    }
    doc->SetSelection(all.get(), false);
    return doc;
}

void BM_MoveTenThousandAndUndo(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        std::unique_ptr<DocMan> doc = SelectedRectangles();
        TransformRecord move;
        // The offset is 3 units in x and -2 in y. The matrix is set once and reused by each pass.
        MtxSetTranslate(move.matrix, 3 * 65536, -2 * 65536);
        move.options = 12;
        for (auto _ : state) {
            OPtr<List> selection(NewList(classid::kElement));
            // The copy is made inside the timed loop, so 10,000 appends are part of the measured
            // time.
            for (int32_t i = 0; i < doc->GetSelection()->Count(); ++i)
                selection->Append(doc->GetSelection()->At(i));
            TransformOrRepeat(doc.get(), nullptr, selection.get(), move, TransformOptions{}, nullptr, nullptr, 0);
            doc->UndoCommand();
        }
        // An element counts once per pass, although it is both moved and moved back.
        state.SetItemsProcessed(state.iterations() * kMovedElements);
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_MoveTenThousandAndUndo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::transform_bench
