// Path points through the callback tables: 10,000 IWIPathGetTriple /
// IWIPathSetTriple round trips on a 10,000-point document path inside a
// group scaled by 2 (each point mapped to page space and back, the write
// going through the open command's editable copy), against the same
// mapping done on the path's records directly (the peer).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/Runtime.h"

namespace pathtriplebench {

using namespace iw;
namespace fs = std::filesystem;

// The count fits a 16-bit index, whose limit is 32,767; the peer's loop counts its points in that
// type.
constexpr int16_t kPoints = 10000;

// Builds a document whose default layer holds a group, which in turn holds the path. The slots and
// the peer therefore both have a real parent transform to map through, not an identity.
struct Host {
    fs::path root;
    std::unique_ptr<DocMan> doc;
    ::IPexIwCallback* cb = nullptr;
    // Not owned here. The constructor's own reference ends with the constructor and the document's
    // tree keeps the path, so this pointer is valid only while doc lives.
    Path* path = nullptr;
    Host() {
        Runtime::Get().Reset();
        root = fs::temp_directory_path() / ("iw_pathtriplebench_" + std::to_string(::getpid()));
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
        OPtr<Group> group(NewGroup());
        FixedMatrix scale;
        MtxSetScale(scale, 2 * kFixedOne, 2 * kFixedOne);
        // The scale is in place before the path joins the group, so the path's coordinates stay in
        // the group's space and are doubled on the page.
        group->ReplaceTransform(&scale);
        doc->InsertElement(group.get(), doc->GetDefaultLayer(), 0x7FFF);
        OPtr<Path> made(NewObjectWith<Path>([](Path& p) {
            p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
            // Lays the points out in rows of 100. Point 1234 is at (34, 12) in the path's own
            // space, and at (68, 24) on the page after the group's scale.
            for (int32_t i = 0; i < kPoints; ++i)
                p.AppendPointFast(MakeCornerPoint((i % 100) * kFixedOne, (i / 100) * kFixedOne), false);
        }));
        doc->InsertElement(made.get(), group.get(), 0x7FFF);
        path = made.get();
    }
    ~Host() {
        CbkEndPluginCall();
        SetCurrentDocMan(nullptr);
        // Deleting the document also ends the life of the path, so the pointer must not be used
        // from here on.
        doc.reset();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        Runtime::Get().Reset();
        fs::remove_all(root);
    }
};

void BM_TripleRoundTripsThroughSlots(benchmark::State& state) {
    Host host;
    ::IPexIwCallback* cb = host.cb;
    ::ElemHandle h = reinterpret_cast<::ElemHandle>(GetElemHandle(host.path, true));
    for (auto _ : state) {
        // One command spans all the points of a pass, so the cost of opening it is spread over
        // 10,000 round trips.
        cb->vtbl->IWIBeginCommand(cb, "Points");
        for (int32_t i = 0; i < kPoints; ++i) {
            PexFixedPoint in, anchor, out;
            cb->vtbl->IWIPathGetTriple(cb, h, i, &in, &anchor, &out);
            // Moves the anchor by the smallest step a fixed-point number has, in page space, so
            // the write carries a changed value. The other two points go back as they were read.
            anchor.x += 1;
            cb->vtbl->IWIPathSetTriple(cb, h, i, &in, &anchor, &out);
        }
        // The command is aborted, not ended, so the edits are not kept and the passes do not build
        // up a history of changes.
        cb->vtbl->IWIAbortCommand(cb);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TripleRoundTripsThroughSlots)->Unit(benchmark::kMillisecond);

void BM_TripleRoundTripsPeer(benchmark::State& state) {
    Host host;
    for (auto _ : state) {
        // One copy for each pass stands in for the command's editable copy. Its edits go away with
        // it, and the document's path is left alone.
        OPtr<Path> copy(static_cast<Path*>(host.path->Clone()));
        // The copy is not inserted into the tree, so it is given the original's parent by hand.
        // The group's scale reaches GetMatrix through that parent; without it the mapping would
        // not match the one being compared.
        copy->SetParent(host.path->GetParent());
        for (int16_t i = 0; i < kPoints; ++i) {
            FixedMatrix toPage, fromPage;
            // Both matrices are fetched again for each point, so the time per point includes that
            // work as well as the mapping.
            copy->GetMatrix(&toPage, &fromPage, false);
            PathPoint p;
            // The last argument chooses the direction: true fills p from the path, false, as
            // below, stores p into it.
            copy->AccessPoint(i, &p, true);
            FixedPoint anchor = MtxTransformPoint(toPage, p.anchor.x, p.anchor.y);
            const FixedPoint in = MtxTransformPoint(toPage, p.in.x, p.in.y);
            const FixedPoint out = MtxTransformPoint(toPage, p.out.x, p.out.y);
            anchor.x += 1;
            p.anchor = MtxTransformPoint(fromPage, anchor.x, anchor.y);
            p.in = MtxTransformPoint(fromPage, in.x, in.y);
            p.out = MtxTransformPoint(fromPage, out.x, out.y);
            copy->AccessPoint(i, &p, false);
        }
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TripleRoundTripsPeer)->Unit(benchmark::kMillisecond);

}  // namespace pathtriplebench
