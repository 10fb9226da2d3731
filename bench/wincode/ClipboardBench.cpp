// The clipboard over large selections: the copy command's initialisation
// over 20,000 elements, rendering "Inkwright 4 Transfer" of a clipboard
// document holding 20,000 elements, and the generation conversion of 50,000
// objects entered at steps 1 and 5.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Core/Command/CopyCmd.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/GenerationConversions.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Path.h"
#include "Core/Db/ReaderRegistry.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include <string>
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "Win/Shell/PasteBdAide.h"

namespace iw::clipboard_bench {
namespace {

// Times three stages of a copy: making the command, rendering its clipboard document and
// converting single objects. The first two fill a document through the same helper, whose returned
// list serves as the selection. For rendering, the command is made once and its clipboard document
// becomes the contents of a board, from which the loop asks for the data type. The conversion
// works on paths that belong to no document. Objects live in an inner block in each benchmark, so
// they are released before the closing runtime reset.
constexpr int kCopied = 20000;
constexpr int kConverted = 50000;

// The returned list holds the new elements in insertion order. It is bound by the list limit noted
// further down, which the count of 20,000 respects.
OPtr<MList> AddRects(DocMan* doc, int count) {
    OPtr<MList> all(NewMList(classid::kElement));
    Layer* layer = doc->GetDefaultLayer();
    for (int i = 0; i < count; ++i) {
        OPtr<Path> p;
        {
            // The document is the current context only while the path is made; the scope has ended
            // when the path is inserted.
            CurrentDocContextScope scope(doc);
            // Unit squares stand 100 to a row: i = 250 gives column 50 and row 2, so x0 is
            // 3,276,800 and y0 is 131,072.
            const Fixed x0 = (i % 100) * 65536, y0 = (i / 100) * 65536;
            p = NewRectPath(FixedRect{x0, y0, x0 + 65536, y0 + 65536});
        }
        doc->InsertElement(p.get(), layer, kAppendIndex);
        all->Append(p.get());
    }
    return all;
}

void BM_CopyCmdInitTwentyThousand(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    {
        auto doc = std::make_unique<DocMan>();
        OPtr<MList> all = AddRects(doc.get(), kCopied);
        for (auto _ : state) {
            // The command is released at the end of each pass, so its release is timed with its
            // making.
            OPtr<CopyCmd> copy(NewCopyCmd(doc.get(), nullptr, all.get(), nullptr, nullptr, nullptr));
            benchmark::DoNotOptimize(copy->GetClipboardDocument());
        }
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_CopyCmdInitTwentyThousand)->Unit(benchmark::kMillisecond);

void BM_RenderKvx4TransferTwentyThousand(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    // The writer is registered under the same name that the render call asks for.
    RegisterWriter(classid::kWriter, MNameIntern("DataTypeKVX4"), NewKVX4Wrt());
    {
        auto doc = std::make_unique<DocMan>();
        OPtr<MList> all = AddRects(doc.get(), kCopied);
        // Made outside the loop and kept alive through it, so the timing covers the rendering
        // alone.
        OPtr<CopyCmd> copy(NewCopyCmd(doc.get(), nullptr, all.get(), nullptr, nullptr, nullptr));
        OPtr<PasteBd> board(NewPasteBd(nullptr));
        board->SetContents(copy->GetClipboardDocument());
        for (auto _ : state) {
            std::vector<uint8_t> block = RenderDataTypeToGlobal(board.get(), MNameIntern("DataTypeKVX4"));
            benchmark::DoNotOptimize(block.data());
            // Overwritten on each pass, so the counter shows the size of the last block.
            state.counters["bytes"] = static_cast<double>(block.size());
        }
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_RenderKvx4TransferTwentyThousand)->Unit(benchmark::kMillisecond);

void BM_WriteGenerationConversion(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    const auto firstStep = static_cast<int32_t>(state.range(0));
    {
        // Loose rectangles: a list or a layer holds at most 32,767.
        std::vector<OPtr<Path>> all;
        for (int i = 0; i < kConverted; ++i) {
            const Fixed x0 = (i % 100) * 65536, y0 = (i / 100) * 65536;
            all.emplace_back(NewRectPath(FixedRect{x0, y0, x0 + 65536, y0 + 65536}));
        }
        // The filer class and its magic follow the same test on the first step: 1 takes the KVX1
        // pair, any other value the KVX5 pair. The cast gives both branches one pointer type.
        OPtr<Filer> filer(firstStep == 1 ? static_cast<Filer*>(new KVX1Filer()) : new KVX5Filer());
        filer->SetMagic(firstStep == 1 ? "KVX1" : "KVX5");
        // A raised record ends the loop and is reported as a benchmark error with its code and
        // context; the closing reset still runs.
        try {
            for (auto _ : state)
                for (const OPtr<Path>& p : all) {
                    // One pass converts the whole vector. Each result is released before the next
                    // conversion, so the results do not pile up.
                    OPtr<Object> out = WriteGenerationConversion(*filer, p.get(), firstStep);
                    benchmark::DoNotOptimize(out.get());
                }
        } catch (const ExceptionRec& e) {
            state.SkipWithError(("conversion raised " + std::to_string(e.code()) + " " +
                                 std::to_string(e.context())).c_str());
        }
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_WriteGenerationConversion)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::clipboard_bench
