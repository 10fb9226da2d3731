// Rasterising a page of 20,000 filled and stroked rectangles at 300 dpi,
// band by band, with 1 and with 4 x 4 samples a pixel; and the Photoshop
// export of the same page spread over three layers, with its layer section.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Memory.h"
#include "Core/Object/MList.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawPort.h"
#include "import/PSDWriter.h"

namespace rasterize_bench {

using namespace iw;

// Builds a page of random but repeatable rectangles and times turning it into pixels or into a
// layered Photoshop file. A fixture owns the document and a list of its elements: the raster
// benchmark renders from that list, while the export is given only the document. The number of
// layers is the fixture's one parameter, and the elements are dealt out over the layers in turn.
constexpr int kElements = 20000;

// The fraction is cut off, not rounded. Half a point becomes 32768 and 612 points become 40108032.
constexpr Fixed Pt(double v) { return static_cast<Fixed>(v * 65536.0); }

// A letter page's worth of seeded rectangles, spread over layers.
struct Page {
    explicit Page(int layers) {
        Runtime::Get().Reset();
        PortInit();
        doc = std::make_unique<DocMan>();
        // The default layer counts as the first, so the loop adds "Layer 2" onwards. The list
        // holds bare pointers, which rely on the document keeping the layers once each OPtr has
        // gone.
        std::vector<Layer*> targets{doc->GetDefaultLayer()};
        for (int i = 1; i < layers; ++i) {
            OPtr<UString> name(NewUString(("Layer " + std::to_string(i + 1)).c_str()));
            OPtr<Layer> layer(NewLayer(0, name.get()));
            doc->InsertElement(layer.get(), nullptr, kAppendIndex);
            targets.push_back(layer.get());
        }
        std::mt19937 random(125);
        // The ranges keep every rectangle inside 612 by 792: at most 580 + 30 = 610 across and 760
        // + 30 * 0.6 = 778 down.
        std::uniform_real_distribution<double> x(0, 580), y(0, 760), side(2, 30);
        OPtr<Color6> inks[4];
        for (int k = 0; k < 4; ++k) {
            inks[k] = NewColor6();
            // The largest factor is 3, which gives 60000, 20535 and 27000, so no component leaves
            // the 16-bit range.
            inks[k]->SetRGB(static_cast<uint16_t>(k * 20000), static_cast<uint16_t>(65535 - k * 15000),
                            static_cast<uint16_t>(k * 9000));
        }
        elements = NewMList();
        for (int i = 0; i < kElements; ++i) {
            const double x0 = x(random), y0 = y(random), s = side(random);
            // Declared outside the block because the document context is needed only while the
            // path is made, but the path is used after it.
            OPtr<Path> p;
            {
                CurrentDocContextScope scope(doc.get());
                p = NewRectPath(FixedRect{Pt(x0), Pt(y0), Pt(x0 + s), Pt(y0 + s * 0.6)});
            }
            OPtr<BasicFill> fill(MakeBasicFill(inks[i % 4].get()));
            // The stroke takes the next ink in the cycle, so it always differs from the fill.
            OPtr<BasicLine> stroke(MakeBasicLine(inks[(i + 1) % 4].get(), Pt(0.5)));
            p->SetAttr(PropKey(Key::kFill), fill.get());
            p->SetAttr(PropKey(Key::kStroke), stroke.get());
            // With three layers the elements are dealt out as 6667, 6667 and 6666.
            doc->InsertElement(p.get(), targets[static_cast<size_t>(i) % targets.size()], kAppendIndex);
            elements->Append(p.get());
        }
    }
    ~Page() {
        // The list lets go of its elements before the document goes, and both are gone before the
        // port and the runtime are torn down.
        elements = nullptr;
        doc.reset();
        PortShutdown();
        Runtime::Get().Reset();
    }
    std::unique_ptr<DocMan> doc;
    OPtr<MList> elements;
};

// state.range(0): the samples a pixel side (1 or 4).
void BM_RasterizePage300(benchmark::State& state) {
    Page page(1);
    const int32_t factor = static_cast<int32_t>(state.range(0));
    FixedRect area{0, 0, Pt(612), Pt(792)};
    int32_t w = 0, h = 0, rowBytes = 0;
    // The sizes and the area are filled in or passed by address here, and RenderBands below has to
    // get the same set.
    RasterBounds(page.doc.get(), 300, &w, &h, &rowBytes, &area, nullptr, false);
    for (auto _ : state) {
        std::vector<uint8_t> pixels =
            RenderBands(page.doc.get(), factor, 300, rowBytes, h, w, 0, area, page.elements.get());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["pixels"] = static_cast<double>(w) * h;
}
BENCHMARK(BM_RasterizePage300)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);

// The page's three layers as a Photoshop file of layers at 300 dpi.
void BM_PhotoshopThreeLayers(benchmark::State& state) {
    Page page(3);
    OPtr<PSDWrt> writer(NewObject<PSDWrt>());
    writer->resolution = 300;
    writer->supersample = 1;
    writer->writeLayers = true;
    size_t bytes = 0;
    for (auto _ : state) {
        // Each pass writes into a new, empty block. The stream is closed before the size is read
        // and released before the block under it is disposed of.
        Handle block = HandleNew(0, false);
        OPtr<PCStream> stream(NewPCStream(block));
        stream->Open(kStreamReadWrite);
        writer->Write(nullptr, stream.get(), page.doc.get(), nullptr, nullptr);
        stream->Close();
        bytes = static_cast<size_t>(HandleSize(block));
        stream = nullptr;
        HandleDispose(block);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PhotoshopThreeLayers)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace rasterize_bench
