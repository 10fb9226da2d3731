// The colour operations of the callback tables: the colour traversal over a
// document of 50,000 painted paths (two-colour gradients and basic strokes)
// in groups against the document's own use test of each listed colour (what the
// colour list's removal of unused colours asks), 100,000 colours made and
// read back, and the round trip of each fill record.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/VDict.h"

namespace colorbench {

using namespace iw;
namespace fs = std::filesystem;

// Times colour work done through the callback tables of a running plug-in host. Host starts that
// host and a current document, and its destructor takes them down again; each benchmark owns one,
// so no state passes between them. Paint fills the document with paths that use eight listed
// colours, which the traversal then visits use by use while the peer asks the document about each
// listed colour. The remaining benchmarks need no painted paths: they make colours, fills and
// strokes from records and read them back. Work made through the tables is closed at intervals
// with CbkEndPluginCall.
constexpr int kElements = 50000;
constexpr int32_t kOne = 0x10000;

// The host started with the built-in items only, the callback object of its
// session, a document made current.
struct Host {
    fs::path root;
    std::unique_ptr<DocMan> doc;
    ::IPexIwCallback* cb = nullptr;
    ::IPexIw60Callback* iw60 = nullptr;
    // The order matters: the runtime is reset first, the hooks and plug-in folder are set before
    // StartModletHost, and the callback object is fetched only from a started host. The document
    // comes last and is made current.
    Host() {
        Runtime::Get().Reset();
        // The process id in the name keeps two runs at the same time from sharing, and deleting,
        // one folder.
        root = fs::temp_directory_path() / ("iw_colorbench_" + std::to_string(::getpid()));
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
        void* made = nullptr;
        cb->vtbl->QueryInterface(cb, &PexIID_IPexIw60Callback, &made);
        iw60 = static_cast<::IPexIw60Callback*>(made);
        doc = std::make_unique<DocMan>();
        SetCurrentDocMan(doc.get());
    }
    // Undoes the constructor in roughly the reverse order. The second interface is released while
    // the host still runs, the current-document pointer is cleared before the document is deleted,
    // and the folder goes last, after the host has stopped using it.
    ~Host() {
        CbkEndPluginCall();
        if (iw60)
            iw60->vtbl->Release(iw60);
        SetCurrentDocMan(nullptr);
        doc.reset();
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        Runtime::Get().Reset();
        fs::remove_all(root);
    }
    // 50,000 paths: a gradient between two of eight listed colours and a
    // stroke in a third.
    void Paint() {
        MList* list = doc->AccessBlock()->GetColorList();
        // Plain pointers to the list's colours. The local reference in copy ends with each turn of
        // the loop, so these rely on the list keeping its entries; removing one from the list
        // while painting would leave a dangling pointer.
        void* listed[8];
        for (int i = 0; i < 8; ++i) {
            // The first two inks run against each other: i = 0 gives 0 and 65535, i = 7 gives
            // 56000 and 9535, so the eight colours all differ.
            void* c = cb->vtbl->IWINewCMYKColor(cb, i * 8000, 65535 - i * 8000, 0, 0);
            OPtr<Object> copy(static_cast<Object*>(c)->Clone());
            list->Append(copy.get());
            listed[i] = copy.get();
        }
        // In 500 groups of 100: a layer holds at most 32,767 members.
        Layer* layer = doc->GetDefaultLayer();
        OPtr<Group> group;
        for (int n = 0; n < kElements; ++n) {
            if (n % 100 == 0) {
                group = NewGroup();
                layer->InsertElem(group.get(), 0x7FFF);
            }
            // The offsets 0, 1 and 3 modulo 8 give each path three different colours: n = 6 takes
            // entries 6 and 7 for the gradient and 1 for the stroke.
            PexGradFillRec grad{listed[n % 8], listed[(n + 1) % 8], 0, 0};
            PexBasicStrokeRec line{};
            // The record is initialised before its colour is set, so that the chosen colour is the
            // one that stays.
            cb->vtbl->IWIInitBasicStrokeRec(cb, &line);
            line.color = listed[(n + 3) % 8];
            // A grid of 250 columns at a step of 2.0 with boxes of 1.0, so fills never overlap: n
            // = 251 lands at x = 2.0, y = 2.0.
            const Fixed x = (n % 250) * 2 * kOne, y = (n / 250) * 2 * kOne;
            OPtr<Path> path(NewRectPath(FixedRect{x, y, x + kOne, y + kOne}));
            PutTagObject(path.get(), tag::kFill, static_cast<Object*>(cb->vtbl->IWINewGradFill(cb, &grad)));
            PutTagObject(path.get(), tag::kStroke, static_cast<Object*>(cb->vtbl->IWINewBasicStroke(cb, &line)));
            group->InsertElem(path.get(), 0x7FFF);
            // Ends the call after each 1,000 paths, 50 times in all. As 1,000 is a multiple of
            // 100, this falls only where a group is full.
            if (n % 1000 == 999)
                CbkEndPluginCall();
        }
        CbkEndPluginCall();
    }
};

void BM_ColorTraversal(benchmark::State& state) {
    Host host;
    host.Paint();
    for (auto _ : state) {
        int64_t colours = 0;
        int32_t flag = 0;
        if (host.cb->vtbl->IWIBeginColorTraversal(host.cb, 0))
            while (host.cb->vtbl->IWINextColor(host.cb, &flag))
                ++colours;
        host.cb->vtbl->IWIEndColorTraversal(host.cb);
        CbkEndPluginCall();
        benchmark::DoNotOptimize(colours);
        // A path adds two gradient colours and one stroke colour, so 150,000 visits are expected.
        // Uses are counted, not distinct colours, of which Paint lists only eight.
        if (colours != 3 * kElements)
            state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_ColorTraversal)->Unit(benchmark::kMillisecond);

// The peer: whether the document uses each listed colour.
void BM_ColorUsePeer(benchmark::State& state) {
    Host host;
    host.Paint();
    Block* block = host.doc->AccessBlock();
    MList* list = block->GetColorList();
    for (auto _ : state) {
        int used = 0;
        // One question per listed colour, so the number of calls follows the length of the list
        // and not the number of paths.
        for (int32_t i = 0; i < list->Count(); ++i)
            used += block->UsesColor(list->At(i), 0, false, host.doc.get()) ? 1 : 0;
        benchmark::DoNotOptimize(used);
    }
}
BENCHMARK(BM_ColorUsePeer)->Unit(benchmark::kMillisecond);

void BM_NewAndReadCMYK(benchmark::State& state) {
    Host host;
    for (auto _ : state) {
        int64_t sum = 0;
        for (int n = 0; n < 100000; ++n) {
            void* c = host.cb->vtbl->IWINewCMYKColor(host.cb, n, 2 * n, 3 * n, 0);
            int32_t ink[4];
            host.cb->vtbl->IWIColorGetCMYK(host.cb, c, &ink[0], &ink[1], &ink[2], &ink[3]);
            // The sum takes in an ink that was read back, which gives the loop a result to hand to
            // DoNotOptimize.
            sum += ink[1];
            if (n % 1000 == 999)
                CbkEndPluginCall();
        }
        CbkEndPluginCall();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_NewAndReadCMYK)->Unit(benchmark::kMillisecond);

// One record of each kind made into its fill and read back, 1,000 times.
void BM_FillRecordRoundTrips(benchmark::State& state) {
    Host host;
    void* red = host.cb->vtbl->IWINewCMYKColor(host.cb, 0, 65535, 65535, 0);
    void* blue = host.cb->vtbl->IWINewCMYKColor(host.cb, 65535, 0, 0, 0);
    for (auto _ : state) {
        for (int n = 0; n < 1000; ++n) {
            PexBasicFillRec basic{red, 0};
            PexBasicFillRec basicBack{};
            // The new fill is passed straight on to the read call and not kept; the inner call is
            // complete before the outer one starts.
            host.cb->vtbl->IWIGetBasicFillRec(host.cb, &basicBack, host.cb->vtbl->IWINewBasicFill(host.cb, &basic));
            PexBasicStrokeRec line{};
            host.cb->vtbl->IWIInitBasicStrokeRec(host.cb, &line);
            PexBasicStrokeRec lineBack{};
            host.cb->vtbl->IWIGetBasicStrokeRec(host.cb, &lineBack, host.cb->vtbl->IWINewBasicStroke(host.cb, &line));
            PexGradFillRec grad{red, blue, 0, 0};
            // The same record serves as input and output. That works because the fill is made, and
            // the record read, before the outer call writes to it; the record is set up afresh on
            // the next turn.
            host.cb->vtbl->IWIGetGradFillRec(host.cb, &grad, host.cb->vtbl->IWINewGradFill(host.cb, &grad));
            PexRadialFillRec radial{red, blue, kOne / 2, kOne / 2};
            host.cb->vtbl->IWIGetRadialFillRec(host.cb, &radial, host.cb->vtbl->IWINewRadialFill(host.cb, &radial));
            PexExtGradFillRec ext{};
            host.iw60->vtbl->IWIInitExtGradFillRec(host.iw60, &ext);
            ext.color = red;
            ext.color2 = blue;
            // Three stops: color, color2 and the one array entry, placed at 0x8000, which is 0.5
            // in 16.16.
            ext.stopCount = 3;
            ext.colors[0] = red;
            ext.positions[0] = kOne / 2;
            host.iw60->vtbl->IWIGetExtGradFillRec(host.iw60, &ext, host.iw60->vtbl->IWINewExtGradFill(host.iw60, &ext));
            benchmark::DoNotOptimize(ext.stopCount);
            if (n % 100 == 99)
                CbkEndPluginCall();
        }
        CbkEndPluginCall();
    }
}
BENCHMARK(BM_FillRecordRoundTrips)->Unit(benchmark::kMillisecond);

}  // namespace colorbench
