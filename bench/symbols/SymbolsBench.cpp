// Symbols at scale: one symbol edit under 10,000 placed instances (the
// instances' boxes dropped and recomputed, then the page of instances drawn
// again), reading a document whose library holds 1,000 symbols in 50
// folders, and naming a new symbol in a library of 5,000 names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MList.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "platform/gfx.h"

namespace {

using iw::Fixed;
using iw::kFixedOne;

iw::OPtr<iw::Object> Name(const std::string& text) {
    iw::OPtr<iw::UString> name(iw::NewUString());
    name->SetCString(text);
    return iw::OPtr<iw::Object>(name.get());
}

// A filled and stroked rectangle of the grey (0 black .. 65535 white).
iw::OPtr<iw::Path> Shape(iw::DocMan* doc, Fixed x, Fixed y, Fixed w, Fixed h, uint16_t grey) {
    iw::CurrentDocContextScope scope(doc);
    iw::OPtr<iw::Path> p(iw::NewRectPath(iw::FixedRect{x, y, x + w, y + h}));
    iw::OPtr<iw::Color6> colour(iw::NewColor6());
    colour->SetRGB(grey, grey, 65535);
    iw::OPtr<iw::BasicFill> fill(iw::MakeBasicFill(colour.get()));
    p->SetAttr(iw::PropKey(iw::Key::kFill), fill.get());
    return p;
}

// 10,000 instances of one symbol on a 100 x 100 grid over a 1000 x 1000
// point page; each iteration replaces the symbol's artwork (the users'
// boxes dropped and recomputed, the documents told) and draws the page of
// instances again into a 1000 x 1000 pixel bitmap.
void BM_SymbolEditRedraw(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::PortInit();
    {
        auto doc = std::make_unique<iw::DocMan>();
        auto* library = static_cast<iw::SymbolLibrary*>(doc->AccessBlock()->GetSymbolLibrary());
        iw::OPtr<iw::Path> first = Shape(doc.get(), 0, 0, 8 * kFixedOne, 8 * kFixedOne, 0);
        iw::OPtr<iw::SymbolClass> symbol(iw::NewSymbolClass(Name("Tile").get(), first.get()));
        library->AppendItem(symbol.get());
        const auto count = static_cast<int32_t>(state.range(0));
        for (int32_t i = 0; i < count; ++i) {
            iw::OPtr<iw::SymbolInstance> instance(iw::NewSymbolInstance(symbol.get()));
            iw::FixedMatrix m{};
            iw::MtxSetTranslate(m, (i % 100) * 10 * kFixedOne, (i / 100) * 10 * kFixedOne);
            instance->SetInstanceMatrix(m);
            doc->InsertElement(instance.get(), doc->GetDefaultLayer(), iw::kAppendIndex, false);
        }
        const iw::FixedRect page{0, 0, 1000 * kFixedOne, 1000 * kFixedOne};
        uint16_t grey = 0;
        for (auto _ : state) {
            grey = static_cast<uint16_t>(grey + 9000);
            iw::OPtr<iw::Path> next = Shape(doc.get(), 0, 0, 8 * kFixedOne, 8 * kFixedOne, grey);
            symbol->SetContents(next.get());
            benchmark::DoNotOptimize(
                iw::DrawElementsToBitmap(doc->GetDefaultLayer(), page, kFixedOne, 1000, 1000).width());
        }
        state.SetItemsProcessed(state.iterations() * count);
        // The instances drawn: the pixels the last drawing coloured (64 of
        // every 100 when all 10,000 instances are there).
        const plat::Bitmap last = iw::DrawElementsToBitmap(doc->GetDefaultLayer(), page, kFixedOne, 1000, 1000);
        int64_t coloured = 0;
        for (int32_t y = 0; y < last.height(); ++y)
            for (int32_t x = 0; x < last.width(); ++x)
                coloured += (last.pixelValue(x, y) & 0xFFFFFF) != 0xFFFFFF;
        state.counters["coloured_pct"] = static_cast<double>(coloured) / 10000.0;
    }
    iw::PortShutdown();
}
BENCHMARK(BM_SymbolEditRedraw)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same edit without the redraw: what the invalidation of the users
// costs alone.
void BM_SymbolEditInvalidate(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::PortInit();
    {
        auto doc = std::make_unique<iw::DocMan>();
        auto* library = static_cast<iw::SymbolLibrary*>(doc->AccessBlock()->GetSymbolLibrary());
        iw::OPtr<iw::Path> first = Shape(doc.get(), 0, 0, 8 * kFixedOne, 8 * kFixedOne, 0);
        iw::OPtr<iw::SymbolClass> symbol(iw::NewSymbolClass(Name("Tile").get(), first.get()));
        library->AppendItem(symbol.get());
        const auto count = static_cast<int32_t>(state.range(0));
        for (int32_t i = 0; i < count; ++i) {
            iw::OPtr<iw::SymbolInstance> instance(iw::NewSymbolInstance(symbol.get()));
            doc->InsertElement(instance.get(), doc->GetDefaultLayer(), iw::kAppendIndex, false);
        }
        uint16_t grey = 0;
        for (auto _ : state) {
            grey = static_cast<uint16_t>(grey + 9000);
            iw::OPtr<iw::Path> next = Shape(doc.get(), 0, 0, 8 * kFixedOne, 8 * kFixedOne, grey);
            symbol->SetContents(next.get());
        }
        state.SetItemsProcessed(state.iterations() * count);
    }
    iw::PortShutdown();
}
BENCHMARK(BM_SymbolEditInvalidate)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A document whose root library holds 50 folders of 20 symbols, each
// symbol a small rectangle, saved into a memory block.
iw::Handle SymbolDocument(int32_t folders, int32_t perFolder) {
    iw::OPtr<iw::IWDocHeader> header = iw::NewIWDocHeaderWithDefaults();
    auto* block = static_cast<iw::Block*>(header->GetBlock());
    auto* root = static_cast<iw::SymbolLibrary*>(block->GetSymbolLibrary());
    for (int32_t f = 0; f < folders; ++f) {
        iw::OPtr<iw::SymbolLibrary> folder(iw::NewSymbolLibrary(Name("Folder " + std::to_string(f)).get()));
        root->AppendItem(folder.get());
        for (int32_t s = 0; s < perFolder; ++s) {
            const Fixed at = s * kFixedOne;
            iw::OPtr<iw::Path> art(iw::NewRectPath(iw::FixedRect{at, at, at + 20 * kFixedOne, at + 10 * kFixedOne}));
            iw::OPtr<iw::SymbolClass> symbol(iw::NewSymbolClass(
                Name("Symbol " + std::to_string(f) + "-" + std::to_string(s)).get(), art.get()));
            folder->AppendItem(symbol.get());
        }
    }
    iw::CPtr<iw::Filer> filer = new iw::KVX5Filer();
    filer->SetMagic("KVX5");
    iw::OPtr<iw::PCStream> out = iw::NewPCStream(nullptr);
    out->Open(iw::kStreamWrite);
    filer->Write(header.get(), out.get());
    out->Close();
    return out->GetHandle();
}

void BM_ReadSymbolDocument(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::CreateSharedFlateEncoder();
    const auto folders = static_cast<int32_t>(state.range(0));
    const auto perFolder = static_cast<int32_t>(state.range(1)) / folders;
    iw::Handle saved = SymbolDocument(folders, perFolder);
    for (auto _ : state) {
        iw::OPtr<iw::PCStream> in = iw::NewPCStream(saved);
        in->Open(iw::kStreamRead);
        iw::CPtr<iw::Filer> filer = iw::ReadWithKVXFiler(in.get());
        benchmark::DoNotOptimize(filer->Read(in.get()).get());
        in->Close();
    }
    state.counters["bytes"] = static_cast<double>(iw::HandleSize(saved));
    iw::HandleDispose(saved);
    state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_ReadSymbolDocument)->Args({50, 1000})->Unit(benchmark::kMillisecond)->UseRealTime();

// MakeUniqueName in a library of 5,000 names: taken:1 holds the names the
// function itself gives (base-01 .. base-5000, every candidate before the
// free one is searched for), taken:0 holds 5,000 other names (the first
// candidate is free after one search of the whole library).
void BM_MakeUniqueName(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    const auto names = static_cast<int32_t>(state.range(0));
    iw::OPtr<iw::SymbolLibrary> library(iw::NewSymbolLibrary());
    // The base text: the first name an empty library gives, less its "-01".
    std::string base;
    if (auto* first = iw::ObjectCast<iw::UString>(
            iw::SymbolLibrary::MakeUniqueName(library.get(), iw::classid::kSymbolClass, 0).get()))
        base = first->GetString().substr(0, first->GetString().size() - 3);
    for (int32_t i = 0; i < names; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "-%02d", i + 1);
        iw::OPtr<iw::Object> name = Name(state.range(1) ? base + number : "Other " + std::to_string(i));
        iw::OPtr<iw::SymbolClass> symbol(iw::NewSymbolClass(name.get(), nullptr));
        library->AppendItem(symbol.get());
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(iw::SymbolLibrary::MakeUniqueName(library.get(), iw::classid::kSymbolClass, 0).get());
}
BENCHMARK(BM_MakeUniqueName)->Args({5000, 0})->Args({5000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
