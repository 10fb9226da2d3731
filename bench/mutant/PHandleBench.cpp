// The path records of the callback tables: 1,000 random star polygons
// united one by one through IWIPHandleUnion (each intermediate freed, the
// registry checked on every call), against the path library called
// directly on the same outlines (the peer).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Db/Path.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/Runtime.h"

namespace phandlebench {

using namespace iw;
namespace fs = std::filesystem;

constexpr int kPolygons = 1000;

// Builds the whole setting outside the timed loop: the host is started, a document is made
// current, and the outlines are generated. Both benchmarks construct their own, and the fixed seed
// gives them the same polygons, so their times can be compared.
struct Host {
    fs::path root;
    std::unique_ptr<DocMan> doc;
    ::IPexIwCallback* cb = nullptr;
    std::vector<OPtr<Path>> polygons;
    Host() {
        Runtime::Get().Reset();
        root = fs::temp_directory_path() / ("iw_phandlebench_" + std::to_string(::getpid()));
        fs::create_directories(root / "plugins");
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return std::string(); };
        hooks.addMenuItem = [](const char*, const char*, ::IPexDictionary*, bool, ModletItemRecord* out) {
            // Each menu item gets the same command id; nothing here looks an item up by it.
            out->commandId = 1000;
        };
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        cb = GetHostIwCallbackObject();
        doc = std::make_unique<DocMan>();
        SetCurrentDocMan(doc.get());
        // Eight-pointed stars of radius 10 to 40 scattered over 1,000 x 1,000,
        // so that neighbours overlap in chains.
        std::mt19937 rng(2027);
        std::uniform_real_distribution<double> at(0, 1000), radius(10, 40);
        for (int i = 0; i < kPolygons; ++i) {
            // The two draws are sequenced left to right, so cx takes the first number and cy the
            // second, and the layout repeats from run to run.
            const double cx = at(rng), cy = at(rng);
            polygons.emplace_back(NewObjectWith<Path>([&](Path& p) {
                p.SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
                for (int k = 0; k < 8; ++k) {
                    // The radius is drawn anew for each corner while the angle only grows, in
                    // steps of 45 degrees, so an outline is uneven but does not cross itself. For
                    // k = 2 the angle is 90 degrees and the corner lies at (cx, cy + r).
                    const double a = 2 * M_PI * k / 8, r = radius(rng);
                    p.AppendPoint(MakeCornerPoint(DoubleToFixed(cx + r * std::cos(a)),
                                                  DoubleToFixed(cy + r * std::sin(a))));
                }
            }));
        }
    }
    ~Host() {
        CbkEndPluginCall();
        // The polygons must go before the runtime is reset. Left to the member destructors, they
        // would be released only after this body had finished.
        polygons.clear();
        // The current document is a plain pointer to an object that doc owns, so it is cleared
        // before the document is deleted.
        SetCurrentDocMan(nullptr);
        doc.reset();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        Runtime::Get().Reset();
        fs::remove_all(root);
    }
};

void BM_PHandleUnionThroughSlots(benchmark::State& state) {
    Host host;
    ::IPexIwCallback* cb = host.cb;
    for (auto _ : state) {
        ::PexPHandle all = nullptr;
        for (const OPtr<Path>& p : host.polygons) {
            ::PexPHandle one =
                cb->vtbl->IWIElemToPHandle(cb, reinterpret_cast<::ElemHandle>(GetElemHandle(p.get(), false)));
            // The first polygon becomes the running result without a union, so 1,000 polygons make
            // 999 unions.
            if (!all) {
                all = one;
                continue;
            }
            ::PexPHandle both = cb->vtbl->IWIPHandleUnion(cb, all, one);
            // The union is a record of its own, so both operands are freed once it exists; only
            // the running result is carried into the next step.
            cb->vtbl->IWIPHandleFree(cb, all);
            cb->vtbl->IWIPHandleFree(cb, one);
            all = both;
        }
        benchmark::DoNotOptimize(all);
        // The last result is not freed by name. The call ends here, inside the timed loop, so its
        // clean-up counts towards the pass.
        CbkEndPluginCall();
    }
}
BENCHMARK(BM_PHandleUnionThroughSlots)->Unit(benchmark::kMillisecond);

void BM_PHandleUnionPeer(benchmark::State& state) {
    Host host;
    for (auto _ : state) {
        PHandle* all = nullptr;
        for (const OPtr<Path>& p : host.polygons) {
            // The polygons were not inserted into the document, so no group or layer stands above
            // them when the matrix is asked for.
            FixedMatrix m = kIdentityMatrix;
            p->GetMatrix(&m, nullptr, false);
            PHandle* one = ElemToPHandle(p.get(), &m);
            if (!all) {
                all = one;
                continue;
            }
            PHandle* both = PHandleUnion(all, one, 0);
            PHandleFree(all);
            PHandleFree(one);
            all = both;
        }
        benchmark::DoNotOptimize(all);
        // Closes the pass where the other benchmark ends the plug-in call, with the final union
        // still held in all.
        PHandleFreeAll();
    }
}
BENCHMARK(BM_PHandleUnionPeer)->Unit(benchmark::kMillisecond);

}  // namespace phandlebench
