// Drawing into a plug-in's pixels: IWIDraw of a document of 20,000 filled
// boxes into a 1,000 x 1,000 target, against the rasteriser drawing the
// same elements into its own bitmap (the peer: the same element drawing,
// with the rasteriser's bitmap and copy-out instead of the plug-in's
// wrapped pixels).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Render/DrawPort.h"

namespace drawbench {

using namespace iw;
namespace fs = std::filesystem;

// Times the same 20,000 boxes drawn two ways: by the callback into pixels the caller owns, and by
// the rasteriser into a bitmap it returns. One Host, built on first use, serves both benchmarks;
// it starts the drawing layer and the plug-in host, and puts each box both in the document and in
// a list. The callback draws the current document and the peer draws the list. Both map one unit
// to one pixel over a square of 1,000.
constexpr int kElements = 20000;
constexpr int kSide = 1000;

// Converts to 16.16 and cuts off what doesn't fit, towards zero: 1.5 becomes 98304.
Fixed Pt(double v) {
    return Fixed(v * 65536);
}

struct Host {
    fs::path root;
    std::unique_ptr<DocMan> doc;
    ::IPexIwCallback* cb = nullptr;
    OPtr<MList> elements;
    Host() {
        Runtime::Get().Reset();
        PortInit();
        root = fs::temp_directory_path() / ("iw_drawbench_" + std::to_string(::getpid()));
        fs::create_directories(root / "plugins");
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return std::string(); };
        hooks.addMenuItem = [](const char*, const char*, ::IPexDictionary*, bool, ModletItemRecord* out) {
            out->commandId = 1000;
        };
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        cb = GetHostIwCallbackObject();
        doc = std::make_unique<DocMan>();
        SetCurrentDocMan(doc.get());
        elements = OPtr<MList>(NewMList());
        // The fixed seed repeats the same boxes from run to run. Corners reach at most 980 and
        // sizes 20, so no box leaves the square of 1,000.
        std::mt19937 rng(2027);
        std::uniform_real_distribution<double> at(0, 980), size(2, 20);
        std::uniform_int_distribution<int> level(0, 65535);
        for (int i = 0; i < kElements; ++i) {
            const double x = at(rng), y = at(rng);
            OPtr<Path> p;
            {
                // The document is the current context only while the path is made; p is declared
                // outside the block so that it outlives the scope.
                CurrentDocContextScope scope(doc.get());
                p = NewRectPath(FixedRect{Pt(x), Pt(y), Pt(x + size(rng)), Pt(y + size(rng))});
            }
            OPtr<Color6> colour(NewColor6());
            colour->SetRGB(uint16_t(level(rng)), uint16_t(level(rng)), uint16_t(level(rng)));
            OPtr<BasicFill> fill(MakeBasicFill(colour.get()));
            p->SetAttr(PropKey(Key::kFill), fill.get());
            // With no stroke, only the filling of boxes is measured.
            p->SetAttr(PropKey(Key::kStroke), nullptr);
            doc->InsertElement(p.get(), doc->GetDefaultLayer(), 0x7FFF);
            elements->Append(p.get());
        }
    }
    // The list lets go of its paths before the document is deleted, and the document is gone
    // before the host stops and the drawing layer shuts down.
    ~Host() {
        elements.reset();
        CbkEndPluginCall();
        SetCurrentDocMan(nullptr);
        doc.reset();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        PortShutdown();
        Runtime::Get().Reset();
        fs::remove_all(root);
    }
};

Host& TheHost() {
    // Built once, before the timed loop of whichever benchmark asks first, and destroyed at
    // program exit. Benchmark functions may be entered several times, and this spares them
    // rebuilding 20,000 boxes.
    static Host host;
    return host;
}

void BM_IWIDraw(benchmark::State& state) {
    Host& host = TheHost();
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    // The target points into the vector's storage, so pixels must not be resized while it is in
    // use. A row is 1,000 pixels of 4 bytes, 4,000 bytes.
    PexDrawTarget target{kSide, kSide, kSide * 4, PEX_PIXELS_ARGB32, reinterpret_cast<uint8_t*>(pixels.data()), 72, 0};
    PexDrawRecord record{};
    record.target = &target;
    record.canvasRight = kSide;
    record.canvasBottom = kSide;
    FixedMatrix m;
    // Turns y over, from upward in the document to downward in the pixels: y becomes 1000 - y, so
    // the point (10, 30) lands at (10, 970).
    MtxSetValues(m, kFixedOne, 0, 0, -kFixedOne, 0, kSide * kFixedOne);
    std::memcpy(&record.matrix, &m, sizeof m);
    record.style = PEX_DRAW_PRINT;
    record.styleFlag = 1;
    for (auto _ : state) {
        // Each pass starts from opaque white instead of the last picture; this fill is counted in
        // the time.
        std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
        benchmark::DoNotOptimize(host.cb->vtbl->IWIDraw(host.cb, &record));
    }
}
BENCHMARK(BM_IWIDraw)->Unit(benchmark::kMillisecond);

void BM_DocumentOffscreenPeer(benchmark::State& state) {
    Host& host = TheHost();
    const FixedRect box{0, 0, kSide * kFixedOne, kSide * kFixedOne};
    for (auto _ : state) {
        plat::Bitmap picture = DrawElementsToBitmap(host.elements.get(), box, kFixedOne, kSide, kSide);
        benchmark::DoNotOptimize(picture.empty());
    }
}
BENCHMARK(BM_DocumentOffscreenPeer)->Unit(benchmark::kMillisecond);

}  // namespace drawbench
