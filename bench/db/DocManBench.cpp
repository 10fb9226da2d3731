// Document manager speed on a large document: select all, putting the
// selection into paint order, the marquee hit test and the block's bounds
// over 100,000 elements, and applying a style to 1,000 elements. A list
// holds at most 31,999 entries, so the selection benchmarks lock seven of
// the ten layers: 30,000 elements are selected out of 100,000.
#include <benchmark/benchmark.h>

#include <memory>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Path.h"
#include "Core/Command/PropCmd.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"

namespace doc_man_bench {

// Runs document-wide queries and one undoable style change on a document that BigDocument builds
// for each benchmark before its timed loop. Elements are dealt to the layers in turn, so locking
// layers reduces the selectable number in exact proportion. The order of setup matters for the
// paint-order benchmark: layers are locked, then the selection is made, and Rebuild works on the
// result.
constexpr int kLayers = 10;

// A document with n small rectangles spread over ten layers on a grid.
std::unique_ptr<iw::DocMan> BigDocument(int n) {
    auto doc = std::make_unique<iw::DocMan>();
    std::vector<iw::Layer*> layers = {doc->GetDefaultLayer()};
    for (int i = 1; i < kLayers; ++i) {
        iw::OPtr<iw::Layer> layer(iw::NewLayer(iw::kLayerVisible | iw::kLayerForeground, nullptr));
        doc->InsertElement(layer.get(), nullptr, iw::kAppendIndex, false, false, false, false);
        // The vector keeps plain pointers, so it depends on the document holding each layer after
        // the local reference is released.
        layers.push_back(layer.get());
    }
    for (int i = 0; i < n; ++i) {
        // The grid has 1,000 columns at a pitch of 10 units. Element 12,345 starts at (3450, 120)
        // and goes into layer 5.
        const iw::Fixed x = (i % 1000) * 10 * iw::kFixedOne;
        const iw::Fixed y = (i / 1000) * 10 * iw::kFixedOne;
        iw::OPtr<iw::Path> p(iw::NewRectPath(iw::FixedRect{x, y, x + 8 * iw::kFixedOne, y + 8 * iw::kFixedOne}));
        doc->InsertElement(p.get(), layers[static_cast<size_t>(i % kLayers)], iw::kAppendIndex, false, false,
                           false, false);
    }
    // Forgets the changes noted while the document was filled, so that a benchmark does not start
    // with them pending.
    doc->GetOrderList()->GetChangedElements()->RemoveAll();
    return doc;
}

// Locks all but three layers.
void LockMostLayers(iw::DocMan& doc) {
    // Indexes 0 to 2 stay unlocked. With 100,000 elements dealt evenly over ten layers, each of
    // those holds 10,000.
    for (int l = 3; l < kLayers; ++l)
        static_cast<iw::Layer*>(doc.GetLayers()->At(l))->SetLocked(true);
}

void BM_SelectAll100k(benchmark::State& state) {
    auto doc = BigDocument(100000);
    LockMostLayers(*doc);
    for (auto _ : state) {
        // The selection is dropped first so that the second call has real work to do in each pass.
        // Both calls are timed.
        doc->GetOrderList()->SelectAll(false);
        benchmark::DoNotOptimize(doc->GetOrderList()->SelectAll(true));
    }
}
BENCHMARK(BM_SelectAll100k)->Unit(benchmark::kMillisecond);

void BM_Rebuild100k(benchmark::State& state) {
    auto doc = BigDocument(100000);
    LockMostLayers(*doc);
    doc->GetOrderList()->SelectAll(true);
    // Reports how many elements were really selected, which shows whether the measured list had
    // the intended size.
    state.counters["selected"] = doc->GetOrderList()->GetSelectionList()->Count();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->GetOrderList()->Rebuild(nullptr));
}
BENCHMARK(BM_Rebuild100k)->Unit(benchmark::kMillisecond);

void BM_HitTest100k(benchmark::State& state) {
    auto doc = BigDocument(100000);
    // The marquee fully covers 200 columns of 30 rows, 6,000 rectangles out of 100,000. The next
    // column and row begin exactly on its edge.
    const iw::FixedRect marquee{0, 0, 2000 * iw::kFixedOne, 300 * iw::kFixedOne};
    for (auto _ : state) {
        iw::OPtr<iw::List> found(doc->GetOrderList()->HitTest(marquee, false, false, true, false, false, nullptr));
        benchmark::DoNotOptimize(found.get());
    }
}
BENCHMARK(BM_HitTest100k)->Unit(benchmark::kMillisecond);

void BM_UnionLayerBounds100k(benchmark::State& state) {
    auto doc = BigDocument(100000);
    for (auto _ : state) {
        iw::FixedRect box{};
        doc->AccessBlock()->UnionLayerBounds(1, nullptr, &box);
        benchmark::DoNotOptimize(box);
    }
}
BENCHMARK(BM_UnionLayerBounds100k)->Unit(benchmark::kMillisecond);

void BM_PropLstCmdApply1000(benchmark::State& state) {
    auto doc = BigDocument(1000);
    iw::OPtr<iw::StylePropLst> style(iw::NewStylePropLst(nullptr));
    doc->AccessBlock()->GetStyleList()->Append(style.get());
    iw::OPtr<iw::MList> targets(iw::NewMList());
    for (int l = 0; l < kLayers; ++l) {
        auto* layer = static_cast<iw::Layer*>(doc->GetLayers()->At(l));
        // Gathers the targets layer by layer, 100 from each of the ten, so their order differs
        // from the order of insertion.
        for (int16_t k = 0; k < layer->GetCount(); ++k)
            targets->Append(layer->GetElem(k));
    }
    for (auto _ : state) {
        // A new command is made for each pass, and undoing it puts the elements back for the next.
        // Creation, Do and Undo all count towards the time.
        iw::OPtr<iw::PropLstCmd> cmd(
            iw::PropLstCmd::Create(doc.get(), nullptr, style.get(), style.get(), nullptr, targets.get()));
        cmd->Do();
        cmd->Undo();
    }
}
BENCHMARK(BM_PropLstCmdApply1000)->Unit(benchmark::kMillisecond);

}  // namespace doc_man_bench
