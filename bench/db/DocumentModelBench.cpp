// Document model speed: placing 1,000 pages with the near search and the
// full-pasteboard search, writing and reading a block of 10,000 colours and
// 200 layers, and subtracting rectangles from a list of 10,000 strips.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/RectList.h"
#include "Core/Object/MList.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace document_model_bench {

// Resets the runtime and installs a shared Flate encoder, then sets it to level 0, which stores
// data without compressing it, so compression work does not swell the file timings. Every
// benchmark here calls this first. BigBlock and Save serve both file benchmarks: writing times the
// whole of Save, while reading replays bytes saved once beforehand. The page and rectangle
// benchmarks build a new list in each pass, because the measured operation depends on what the
// list already holds.
void Setup() {
    iw::Runtime::Get().Reset();
    iw::CreateSharedFlateEncoder();
    iw::SetSharedFlateLevel(0);
}

// state.range(0): 1 near search, 0 the whole pasteboard.
void BM_PlacePages1000(benchmark::State& state) {
    Setup();
    const bool nearSearch = state.range(0) != 0;
    for (auto _ : state) {
        iw::OPtr<iw::MList> pages(iw::NewList(iw::classid::kVMpObj));
        int placed = 0;
        for (int i = 0; i < 1000; ++i) {
            iw::OPtr<iw::VMpObj> page(iw::NewPageRecord(8, 0, false, 0, 0));
            // A page joins the list after its own search, so page 0 meets an empty list and page
            // 999 meets 999 others. It is appended whatever the search returned.
            placed += iw::PlacePage(pages.get(), page.get(), nearSearch, nullptr);
            pages->Append(page.get());
        }
        for (int32_t i = 0; i < pages->Count(); ++i)
            iw::PageSetGuideGroup(pages->At(i), nullptr);
        benchmark::DoNotOptimize(placed);
    }
}
BENCHMARK(BM_PlacePages1000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

iw::OPtr<iw::Block> BigBlock() {
    iw::OPtr<iw::Block> block(iw::NewBlock());
    for (int i = 0; i < 10000; ++i) {
        iw::OPtr<iw::Color6> color(iw::NewColor6());
        // The largest red value is 9999 * 6 = 59994, which fits in 16 bits, so the casts lose
        // nothing and all 10,000 colours differ.
        color->SetRGB(static_cast<uint16_t>(i * 6), static_cast<uint16_t>(i * 3), static_cast<uint16_t>(i));
        iw::OPtr<iw::UString> name(iw::NewUString(("Colour " + std::to_string(i)).c_str()));
        color->SetName(name.get());
        block->GetColorList()->Append(color.get());
    }
    for (int i = 0; i < 200; ++i) {
        iw::OPtr<iw::UString> name(iw::NewUString(("Layer " + std::to_string(i)).c_str()));
        iw::OPtr<iw::Layer> layer(iw::NewLayer(iw::kLayerVisible | iw::kLayerForeground, name.get()));
        block->GetLayerList()->Append(layer.get());
    }
    return block;
}

// Writes the object tree to a stream in memory and returns the bytes as a vector. The stream is
// given no handle and supplies its own, which is fetched after closing and disposed of here.
std::vector<uint8_t> Save(iw::Object* root) {
    iw::CPtr<iw::Filer> filer = new iw::KVX5Filer();
    filer->SetMagic("KVX5");
    iw::OPtr<iw::PCStream> out = iw::NewPCStream(nullptr);
    out->Open(iw::kStreamWrite);
    filer->Write(root, out.get());
    out->Close();
    iw::Handle handle = out->GetHandle();
    const auto* bytes = static_cast<const uint8_t*>(iw::HandleDeref(handle));
    // The bytes must be copied out before the handle is disposed of, since the pointer leads into
    // the handle's memory.
    std::vector<uint8_t> copy(bytes, bytes + iw::HandleSize(handle));
    iw::HandleDispose(handle);
    return copy;
}

void BM_BlockWrite(benchmark::State& state) {
    Setup();
    iw::OPtr<iw::Block> block = BigBlock();
    size_t size = 0;
    for (auto _ : state)
        size = Save(block.get()).size();
    // The block stays the same between passes, so the size from the last one is used for them all.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_BlockWrite)->Unit(benchmark::kMillisecond);

void BM_BlockRead(benchmark::State& state) {
    Setup();
    // The temporary block is released at the end of this statement; just its saved bytes remain
    // for the loop.
    const std::vector<uint8_t> bytes = Save(BigBlock().get());
    iw::Handle handle = iw::HandleNew(bytes.size(), false);
    std::memcpy(iw::HandleDeref(handle), bytes.data(), bytes.size());
    for (auto _ : state) {
        // Each pass opens a new stream over the same handle and so reads from the start. The
        // handle has to survive every stream, and it is disposed of after the loop.
        iw::OPtr<iw::PCStream> in = iw::NewPCStream(handle);
        in->Open(iw::kStreamRead);
        // The filer is obtained from the open stream first, and the same stream is then passed to
        // it for reading.
        iw::CPtr<iw::Filer> filer = iw::ReadWithKVXFiler(in.get());
        benchmark::DoNotOptimize(filer->Read(in.get()).get());
        in->Close();
    }
    iw::HandleDispose(handle);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BlockRead)->Unit(benchmark::kMillisecond);

// 10,000 horizontal strips cut by a vertical band through all of them.
void BM_RectListSubtract10000(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        state.PauseTiming();
        iw::OPtr<iw::RectList> list(iw::NewRectList());
        // Strip i runs from 3i to 3i + 2, leaving a gap of one unit, so neighbours never touch.
        // The last one ends at 29999.
        for (int i = 0; i < 10000; ++i)
            list->AddUnique(iw::FixedRect{0, i * 3 * iw::kFixedOne, 1000 * iw::kFixedOne, (i * 3 + 2) * iw::kFixedOne});
        state.ResumeTiming();
        // The band starts above the first strip and ends below the last, so it crosses each at
        // full height and leaves two pieces, 0 to 400 and 600 to 1000.
        list->Subtract(iw::FixedRect{400 * iw::kFixedOne, -iw::kFixedOne, 600 * iw::kFixedOne, 30001 * iw::kFixedOne},
                       false);
        benchmark::DoNotOptimize(list->GetCount());
    }
}
BENCHMARK(BM_RectListSubtract10000)->Unit(benchmark::kMillisecond);

}  // namespace document_model_bench
