// Saving and opening a document of 100,000 elements through native
// containers in memory, plain and compressed at the header's default level,
// in bytes per second of the plain container (so that a compressed save
// reads against the zlib baseline over the same bytes; the "bytes" counter
// gives what was written); beside them the baselines a user compares with:
// writing the same bytes to a file with one fwrite, and zlib compressing and
// inflating them on its own, and the same bytes written into a memory
// stream in the filer's pieces.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MList.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MString.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"

namespace {

constexpr int kDocumentElements = 100000;

// One layer of groups of 1000 rectangle paths each (a list holds at most
// 32767 members).
iw::OPtr<iw::IWDocHeader> BenchDocument(int elements) {
    iw::OPtr<iw::IWDocHeader> header = iw::NewIWDocHeaderWithDefaults();
    auto* block = static_cast<iw::Block*>(header->GetBlock());
    iw::OPtr<iw::Layer> layer(iw::NewLayer(iw::kLayerVisible | iw::kLayerForeground, iw::NewMString("Foreground")));
    block->GetLayerList()->Append(layer.get());
    block->SetDefaultLayer(layer.get());
    iw::OPtr<iw::Group> group;
    for (int i = 0; i < elements; ++i) {
        if (i % 1000 == 0) {
            group = iw::NewGroup();
            layer->InsertElem(group.get(), iw::kAppendIndex);
        }
        const iw::Fixed x = (i % 500) * iw::kFixedOne;
        const iw::Fixed y = (i / 500) * iw::kFixedOne;
        iw::OPtr<iw::Path> path(iw::NewRectPath(iw::FixedRect{x, y, x + 3 * iw::kFixedOne, y + 2 * iw::kFixedOne}));
        group->InsertElem(path.get(), iw::kAppendIndex);
    }
    return header;
}

// The saved container in a memory block of the runtime (the caller disposes
// of it).
iw::Handle SaveToBlock(iw::Object* root, int32_t level) {
    iw::SetSharedFlateLevel(level);
    iw::CPtr<iw::Filer> filer = new iw::KVX5Filer();
    filer->SetMagic("KVX5");
    iw::OPtr<iw::PCStream> out = iw::NewPCStream(nullptr);
    out->Open(iw::kStreamWrite);
    filer->Write(root, out.get());
    out->Close();
    return out->GetHandle();
}

std::vector<uint8_t> SaveToMemory(iw::Object* root, int32_t level) {
    iw::Handle block = SaveToBlock(root, level);
    const auto* bytes = static_cast<const uint8_t*>(iw::HandleDeref(block));
    std::vector<uint8_t> copy(bytes, bytes + iw::HandleSize(block));
    iw::HandleDispose(block);
    return copy;
}

// The level the document header gives a new document.
int32_t DefaultLevel() {
    iw::OPtr<iw::IWDocHeader> header = iw::NewIWDocHeaderWithDefaults();
    return header->compressionLevel;
}

void Setup() {
    iw::Runtime::Get().Reset();
    iw::CreateSharedFlateEncoder();
}

// With IW_BENCH_DUMP_DIR set, the saved bytes are also written to
// <dir>/document-<level>.kvx, so that two builds' outputs can be compared.
void DumpSaved(const std::vector<uint8_t>& bytes, int32_t level) {
    const char* dir = std::getenv("IW_BENCH_DUMP_DIR");
    if (!dir || !*dir)
        return;
    const std::string name = std::string(dir) + "/document-" + std::to_string(level) + ".kvx";
    if (std::FILE* file = std::fopen(name.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// Every case here is timed on the wall clock: a long compressed pass runs
// zlib on a background worker, whose time the calling thread's CPU clock
// would leave out.
//
// state.range(0): 1 compressed at the default level, 0 plain, 9 compressed at
// zlib's smallest-output level (what a user who raises the preference pays).
void BM_DocumentSave(benchmark::State& state) {
    Setup();
    const int32_t level = state.range(0) == 1 ? DefaultLevel() : static_cast<int32_t>(state.range(0));
    iw::OPtr<iw::IWDocHeader> document = BenchDocument(kDocumentElements);
    const size_t plainSize = SaveToMemory(document.get(), 0).size();
    size_t size = 0;
    for (auto _ : state) {
        iw::Handle block = SaveToBlock(document.get(), level);
        size = iw::HandleSize(block);
        iw::HandleDispose(block);
    }
    DumpSaved(SaveToMemory(document.get(), level), level);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plainSize));
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_DocumentSave)->Arg(0)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain save of documents of state.range(0) elements, timed per
// element: a document that fits the caches beside the large one shows how
// much of the large save's time is the memory its objects sit in, and how
// much the writer's own instructions.
void BM_DocumentSavePerElement(benchmark::State& state) {
    Setup();
    const auto elements = static_cast<int>(state.range(0));
    iw::OPtr<iw::IWDocHeader> document = BenchDocument(elements);
    for (auto _ : state)
        iw::HandleDispose(SaveToBlock(document.get(), 0));
    state.counters["ns_per_element"] = benchmark::Counter(static_cast<double>(state.iterations()) * elements,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DocumentSavePerElement)->Arg(2000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocumentOpen(benchmark::State& state) {
    Setup();
    const int32_t level = state.range(0) ? DefaultLevel() : 0;
    const size_t plainSize = SaveToMemory(BenchDocument(kDocumentElements).get(), 0).size();
    std::vector<uint8_t> bytes = SaveToMemory(BenchDocument(kDocumentElements).get(), level);
    iw::Handle block = iw::HandleNew(bytes.size(), false);
    std::memcpy(iw::HandleDeref(block), bytes.data(), bytes.size());
    for (auto _ : state) {
        iw::OPtr<iw::PCStream> in = iw::NewPCStream(block);
        in->Open(iw::kStreamRead);
        iw::CPtr<iw::Filer> filer = iw::ReadWithKVXFiler(in.get());
        benchmark::DoNotOptimize(filer->Read(in.get()).get());
        in->Close();
    }
    iw::HandleDispose(block);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plainSize));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DocumentOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a pass over the saved document's objects: every path and
// its property list asked for its class (one virtual call each, the first
// touch of the object), once; twice with the second pass also copying each
// path's stored points, as the two passes of a save touch them. Beside
// BM_DocumentSave it shows how much of the save is the memory the objects
// sit in rather than the writer's own work.
void BM_TouchEveryPath(benchmark::State& state) {
    Setup();
    iw::OPtr<iw::IWDocHeader> document = BenchDocument(kDocumentElements);
    auto* block = static_cast<iw::Block*>(document->GetBlock());
    std::vector<iw::Path*> paths;
    iw::MList* layers = block->GetLayerList();
    for (int32_t l = 0; l < layers->Count(); ++l) {
        auto* layer = static_cast<iw::ElemList*>(layers->At(l));
        for (int32_t g = 0; layer->GetElems() && g < layer->GetElems()->Count(); ++g) {
            auto* group = iw::ObjectCast<iw::ElemList>(layer->GetElems()->At(g));
            for (int32_t i = 0; group && group->GetElems() && i < group->GetElems()->Count(); ++i)
                if (auto* path = iw::ObjectCast<iw::Path>(group->GetElems()->At(i)))
                    paths.push_back(path);
        }
    }
    const int passes = static_cast<int>(state.range(0));
    std::vector<uint8_t> out(paths.size() * 5 * sizeof(iw::PathPoint));
    for (auto _ : state) {
        uint64_t sum = 0;
        size_t at = 0;
        for (int pass = 0; pass < passes; ++pass)
            for (iw::Path* path : paths) {
                sum += static_cast<uint64_t>(path->GetClassId());
                if (iw::PropLst* attrs = path->GetAttrList())
                    sum += static_cast<uint64_t>(attrs->GetClassId());
                if (pass == 1) {
                    const int32_t n = std::min<int32_t>(path->GetElemCount(), 5);
                    std::memcpy(out.data() + at, path->Points(), static_cast<size_t>(n) * sizeof(iw::PathPoint));
                    at += static_cast<size_t>(n) * sizeof(iw::PathPoint);
                }
            }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["paths"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_TouchEveryPath)->ArgName("passes")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The plain container's bytes written to a file with one fwrite.
void BM_BaselineFwrite(benchmark::State& state) {
    Setup();
    const std::vector<uint8_t> bytes = SaveToMemory(BenchDocument(kDocumentElements).get(), 0);
    for (auto _ : state) {
        std::FILE* file = std::tmpfile();
        if (!file) {
            state.SkipWithError("no temporary file");
            break;
        }
        benchmark::DoNotOptimize(std::fwrite(bytes.data(), 1, bytes.size(), file));
        std::fflush(file);
        std::fclose(file);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BaselineFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain container's bytes written into a memory stream in the pieces
// the filer hands it (its 16 KB buffer): what the stream side of a plain
// save costs, between the save and one fwrite.
void BM_BaselineMemoryStream(benchmark::State& state) {
    Setup();
    const std::vector<uint8_t> bytes = SaveToMemory(BenchDocument(kDocumentElements).get(), 0);
    for (auto _ : state) {
        iw::OPtr<iw::PCStream> out = iw::NewPCStream(nullptr);
        out->Open(iw::kStreamWrite);
        for (size_t at = 0; at < bytes.size(); at += iw::kFilerBufferBytes) {
            auto n = static_cast<int32_t>(std::min<size_t>(iw::kFilerBufferBytes, bytes.size() - at));
            out->Write(&n, bytes.data() + at);
        }
        out->Close();
        iw::HandleDispose(out->GetHandle());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BaselineMemoryStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// zlib alone over the plain container's bytes, at the default level.
void BM_BaselineZlibCompress(benchmark::State& state) {
    Setup();
    const std::vector<uint8_t> bytes = SaveToMemory(BenchDocument(kDocumentElements).get(), 0);
    const int level = DefaultLevel();
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(bytes.size())));
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), level);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BaselineZlibCompress)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BaselineZlibInflate(benchmark::State& state) {
    Setup();
    const std::vector<uint8_t> bytes = SaveToMemory(BenchDocument(kDocumentElements).get(), 0);
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(bytes.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &packedSize, bytes.data(), static_cast<uLong>(bytes.size()), DefaultLevel());
    std::vector<uint8_t> out(bytes.size());
    for (auto _ : state) {
        uLongf size = static_cast<uLongf>(out.size());
        uncompress(out.data(), &size, packed.data(), packedSize);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BaselineZlibInflate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
