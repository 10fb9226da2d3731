// A document of 1,000, 20,000 or 100,000 filled and stroked rectangles
// drawn by its view into a 1920 x 1080 memory view at fit-page zoom, in
// keyline (0), preview (2) and web (8) mode; beside them Ghostscript
// drawing the same filled and stroked rectangles without anti-aliasing into
// a 1920 x 1080 raster, less its start-up (an empty page timed alike).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Win/View/DocView.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/GrafView.h"
#include "Core/Props/Prefs.h"

namespace {

using namespace iw;

// A list holds at most 31,999 entries: larger documents spread their
// elements over several layers.
constexpr int kElementsPerLayer = 25000;

struct DocViewBenchSetup {
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> aide;
    OPtr<GrafView> view;

    explicit DocViewBenchSetup(int elements) {
        Runtime::Get().Reset();
        RegisterPrefs();
        PortInit();
        doc = std::make_unique<DocMan>();
        aide = std::make_unique<MemoryViewAide>(1920, 1080);
        view = OPtr<GrafView>(NewObject<GrafView>());
        view->InitWithBoard(classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
        Color6* ink = NewColor6();
        ink->SetCMYK(0, 40000, 65535, 0);
        OPtr<Color6> colour(InternColor(ink));
        OPtr<BasicFill> fill(MakeBasicFill(colour.get()));
        OPtr<BasicLine> stroke(MakeBasicLine(colour.get(), 2 * kFixedOne));
        std::mt19937 random(7);
        std::uniform_int_distribution<int> at(0, 600);
        std::uniform_int_distribution<int> size(2, 30);
        Layer* layer = doc->GetDefaultLayer();
        for (int i = 0; i < elements; ++i) {
            if (i > 0 && i % kElementsPerLayer == 0) {
                OPtr<Layer> more(NewLayer(kLayerVisible | kLayerForeground, nullptr));
                doc->InsertElement(more.get(), nullptr, kAppendIndex, false, false, false, false);
                layer = more.get();
            }
            const int x = at(random), y = at(random);
            OPtr<Path> path(NewRectPath(FixedRect{x * kFixedOne, y * kFixedOne, (x + size(random)) * kFixedOne,
                                                  (y + size(random)) * kFixedOne}));
            path->SetAttr(PropKey(Key::kFill), fill.get());
            path->SetAttr(PropKey(Key::kStroke), stroke.get());
            doc->InsertElement(path.get(), layer, kAppendIndex);
        }
        // Fit the 630 x 630 page area.
        view->ZoomTo(true, FixedRect{0, 0, 630 * kFixedOne, 630 * kFixedOne}, FixedPoint{0, 0}, 1);
    }
    ~DocViewBenchSetup() {
        view.reset();
        aide.reset();
        doc.reset();
        PortShutdown();
    }
};

// state.range(0): the mode; state.range(1): the number of elements.
void BM_DrawDocumentView(benchmark::State& state) {
    const int elements = static_cast<int>(state.range(1));
    DocViewBenchSetup setup(elements);
    setup.view->SetDrawMode(static_cast<int16_t>(state.range(0)), false);
    FixedRect visible;
    setup.view->GetVisibleDocRect(visible);
    for (auto _ : state) {
        setup.view->DrawRects(&visible, 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * elements);
}
BENCHMARK(BM_DrawDocumentView)
    ->ArgNames({"mode", "elements"})
    ->ArgsProduct({{kDrawKeyline, kDrawPreview, kDrawWeb}, {1000, 20000, 100000}})
    ->Unit(benchmark::kMillisecond);

// The same rectangles as the document's (same seed and draws), in points.
struct BenchRect {
    int x, y, w, h;
};
std::vector<BenchRect> DocumentRects(int elements) {
    std::vector<BenchRect> out;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> at(0, 600);
    std::uniform_int_distribution<int> size(2, 30);
    for (int i = 0; i < elements; ++i) {
        const int x = at(random), y = at(random);
        const int w = size(random);
        const int h = size(random);
        out.push_back({x, y, w, h});
    }
    return out;
}

// Runs Ghostscript on a PostScript file into a null raster; the wall time
// in milliseconds, negative when it could not run.
double RunGhostscript(const std::string& file) {
    std::vector<std::string> args = {"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ppmraw",
                                     "-g1920x1080", "-r72", "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1",
                                     "-sOutputFile=/dev/null", file};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "gs", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A page of the rectangles at the view's fit-page scale (1080 pixels for
// the 630-point page area), filled and stroked 2 points wide in one colour.
std::string WritePostScript(const std::vector<BenchRect>& rects, const char* name) {
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return {};
    std::fprintf(f, "%%!PS\n0 1080 translate %.6f dup neg scale\n1 0.6 0 setrgbcolor 2 setlinewidth\n", 1080.0 / 630);
    std::fprintf(f, "/r { 4 copy rectfill rectstroke } bind def\n");
    for (const BenchRect& r : rects) std::fprintf(f, "%d %d %d %d r\n", r.x, r.y, r.w, r.h);
    std::fprintf(f, "showpage\n");
    std::fclose(f);
    return path;
}

// state.range(0): the number of rectangles. The time is Ghostscript's whole
// run; "draw_ms" is the run less an empty page's (its start-up).
void BM_GhostscriptDrawing(benchmark::State& state) {
    const std::string shapes = WritePostScript(DocumentRects(static_cast<int>(state.range(0))), "iw-bench-shapes.ps");
    const std::string empty = WritePostScript({}, "iw-bench-empty.ps");
    if (shapes.empty() || empty.empty() || RunGhostscript(empty) < 0) {
        state.SkipWithError("Ghostscript did not run");
        return;
    }
    double drawn = 0, startUp = 0;
    int runs = 0;
    for (auto _ : state) {
        const double all = RunGhostscript(shapes);
        state.PauseTiming();
        startUp += RunGhostscript(empty);
        drawn += all;
        ++runs;
        state.ResumeTiming();
    }
    state.counters["draw_ms"] = runs ? (drawn - startUp) / runs : 0;
    state.counters["start_ms"] = runs ? startUp / runs : 0;
    std::remove(shapes.c_str());
    std::remove(empty.c_str());
}
BENCHMARK(BM_GhostscriptDrawing)->ArgName("elements")->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
