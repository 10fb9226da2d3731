// Writing and reading native containers of many small objects: the filer's
// buffered transfers, the collecting pass and the class table, plain and
// compressed.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Db/KVXFilers.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"

namespace {

// Lists of 1000 strings each, n strings in all.
iw::OPtr<iw::MList> Graph(int64_t n) {
    iw::OPtr<iw::MList> root = iw::NewMList();
    iw::MList* part = nullptr;
    for (int64_t i = 0; i < n; ++i) {
        if (i % 1000 == 0) {
            part = iw::NewMList();
            root->Append(part);
        }
        part->Append(iw::NewMString("object " + std::to_string(i)));
    }
    return root;
}

// The container of root in a memory block (the caller frees it).
iw::Handle Write(iw::Object* root, int32_t level) {
    iw::SetSharedFlateLevel(level);
    iw::CPtr<iw::Filer> filer = new iw::KVX5Filer();
    filer->SetMagic("KVX5");
    iw::OPtr<iw::PCStream> out = iw::NewPCStream(nullptr);
    out->Open(iw::kStreamWrite);
    filer->Write(root, out.get());
    out->Close();
    return out->GetHandle();
}

void BM_WriteContainer(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::CreateSharedFlateEncoder();
    iw::OPtr<iw::MList> root = Graph(state.range(0));
    for (auto _ : state)
        iw::HandleDispose(Write(root.get(), static_cast<int32_t>(state.range(1))));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteContainer)->Args({10000, 0})->Args({10000, 9});

void BM_ReadContainer(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::CreateSharedFlateEncoder();
    iw::Handle block = Write(Graph(state.range(0)).get(), static_cast<int32_t>(state.range(1)));
    for (auto _ : state) {
        iw::OPtr<iw::PCStream> in = iw::NewPCStream(block);
        in->Open(iw::kStreamRead);
        iw::CPtr<iw::Filer> filer = iw::ReadWithKVXFiler(in.get());
        benchmark::DoNotOptimize(filer->Read(in.get()).get());
        in->Close();
    }
    iw::HandleDispose(block);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadContainer)->Args({10000, 0})->Args({10000, 9})->Args({100000, 0});

}  // namespace
