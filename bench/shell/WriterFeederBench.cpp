// The export of a page through the writer feeder into a receptor that
// keeps nothing: 20,000 small boxes over 400 x 400 points at 300 pixels per
// inch, with oversampling 1 and 4 and with alpha; the peer is RenderToDIB of
// the same area in one piece (what the feeder's bands add up to at
// oversampling 1). The same page exported as a GIF file through the GIF
// translator that ships (plugins/translate-gif, from the program's own
// plug-in folder beside this program); its outside peer, ImageMagick's
// convert of the same rendered pixels (a 24-bit BMP of 1667 x 1667) to GIF,
// is timed by hand: `time convert page.bmp page.gif`. Release build, one
// core: the feed 118 ms, RenderToDIB 68 ms, the GIF export 143 ms (so some
// 25 ms of colour table and LZW coding); ImageMagick 0.52 s for the same
// size and about as many colours (the boxes drawn by its own MVG renderer),
// its start and BMP reading included.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "Core/Command/PasteBd.h"
#include "Core/Db/Block.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/VobReadWrite.h"
#include "Core/Object/MFile.h"
#include "Core/Mutant/WriterFeeder.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Shell/ClipRenderings.h"

namespace iw {
namespace {

namespace fs = std::filesystem;

struct NullReceptor {
    PexPixelReceptor base;
    static PexResult Q(PexPixelReceptor*, const PexGuid*, void** out) {
        *out = nullptr;
        return PEX_E_NOINTERFACE;
    }
    static uint32_t R(PexPixelReceptor*) { return 1; }
    static PexResult Owner(PexPixelReceptor*, void*) { return 0; }
    static PexResult Zero(PexPixelReceptor*) { return 0; }
    static PexResult Neg(PexPixelReceptor*, int32_t, int32_t*, int32_t, int32_t*, int32_t, int32_t, int32_t*) {
        return 0;
    }
    static PexResult Begin(PexPixelReceptor*, const uint8_t*) { return 0; }
    static PexResult Row(PexPixelReceptor*, int32_t, const uint8_t* row, int32_t bytes) {
        benchmark::DoNotOptimize(row[bytes - 1]);
        return 0;
    }
    static constexpr PexPixelReceptorVtbl kTable = {Q, R, R, Owner, Zero, Neg, Begin, Row, Zero};
    NullReceptor() { base.vtbl = &kTable; }
};

struct Page {
    OPtr<Object> header;
    fs::path folder;
    Page() {
        Runtime::Get().Reset();
        LoadLanguageLibraries();
        PortInit();
        folder = fs::temp_directory_path() / ("iw_bench_feeder_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetModletFolderForTesting(folder.native());
        StartModletHost(kModletStartBuiltIn);
        InstallWriterFeederRenderer();
        header = OPtr<Object>(NewClipboardDocument());
        Block* block = ClipboardBlock(header.get());
        OPtr<Color6> colour = NewColor6();
        colour->SetRGB(10000, 30000, 50000);
        OPtr<BasicFill> fill(MakeBasicFill(colour.get()));
        CurrentDocContextScope scope(nullptr);
        for (int32_t i = 0; i < 20000; ++i) {
            const double x = (i % 200) * 2.0, y = (i / 200) * 4.0;
            OPtr<Path> p = NewRectPath(FixedRect{DoubleToFixed(x), DoubleToFixed(y), DoubleToFixed(x + 1.5),
                                                 DoubleToFixed(y + 3.0)});
            p->SetAttr(PropKey(Key::kFill), fill.get());
            p->SetAttr(PropKey(Key::kStroke), nullptr);
            p->AddTo(block->GetDefaultLayer(), kAppendIndex);
        }
        SetPrefByName("VOBResolution", "300");
    }
    ~Page() {
        header = nullptr;
        SetWriterFeederRenderer(nullptr);
        StopModletHost(true);
        SetModletFolderForTesting("");
        PortShutdown();
        FreeLanguageLibraries();
        Runtime::Get().Reset();
        fs::remove_all(folder);
    }
};

void BM_FeedPage(benchmark::State& state) {
    Page page;
    SetPrefByName("VOBOverSampling", std::to_string(state.range(0)));
    SetPrefByName("VOBUseAlpha", state.range(1) ? "Yes" : "No");
    NullReceptor receptor;
    for (auto _ : state)
        benchmark::DoNotOptimize(FeedPixels(page.header.get(), &receptor.base));
}
BENCHMARK(BM_FeedPage)->Args({1, 0})->Args({4, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

void BM_RenderToDibPeer(benchmark::State& state) {
    Page page;
    const ExportArea a = ComputeExportArea(page.header.get(), 300);
    const int32_t size[2] = {a.columns, a.rows};
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderToDIB(page.header.get(), nullptr, 24, 300 * kFixedOne, &a.area, true, true,
                                             false, 5, false, size, false));
}
BENCHMARK(BM_RenderToDibPeer)->Unit(benchmark::kMillisecond);

void BM_GifExportPage(benchmark::State& state) {
    Page page;
    StopModletHost(true);
    static std::string cache;
    cache = (page.folder / "cache").native();
    ModletShellHooks hooks;
    hooks.prepareMenus = [] { return cache; };
    SetModletShellHooks(hooks);
    SetShippedModletFolder((fs::canonical("/proc/self/exe").parent_path() / "Xtras").native());
    StartModletHost(kModletStartFull);
    SetPrefByName("VOBOverSampling", "1");
    SetPrefByName("VOBUseAlpha", "No");
    VobWrite* writer = FindVobWriteByFormat("kPexCfFormat_GIF");
    if (!writer) {
        state.SkipWithError("the GIF translator is not beside the program (bin/Xtras)");
    } else {
        const fs::path out = page.folder / "page.gif";
        OPtr<MFile> file(NewMFile(out.native(), nullptr));
        for (auto _ : state)
            benchmark::DoNotOptimize(writer->WriteSpecial(nullptr, file.get(), page.header.get(), nullptr));
    }
    ForgetTranslatorWriters();
    StopModletHost(true);
    SetShippedModletFolder("");
    SetModletShellHooks({});
    StartModletHost(kModletStartBuiltIn);
}
BENCHMARK(BM_GifExportPage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw
