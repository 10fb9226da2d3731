// A plug-in's batch over documents it never shows, in the running
// application: 20 native documents (a page of 200 boxes each) opened
// hidden, their first page exported as EPS and closed again, through the
// callback interface as a plug-in calls it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchProgram.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MWindow.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace iw {
namespace {

namespace fs = std::filesystem;

// Saves one document of boxes under twenty names, then times opening, exporting and closing those
// files through the callback tables. HiddenFixture does all the preparation and sets ok only at
// its last step, so any early return leaves it false and the row stops with an error. The result
// codes differ: QueryInterface succeeds with 0, while the save, export and close calls succeed
// with 1.
constexpr int kDocuments = 20;

// The interface pointers start null, so the destructor can run after a constructor that returned
// early.
struct HiddenFixture : benchprogram::BenchProgram {
    std::vector<std::string> files;
    ::IPexIwCallback* cb = nullptr;
    ::IPexIw60Callback* iw60 = nullptr;
    ::IPexIw80Callback* iw80 = nullptr;
    bool ok = false;

    HiddenFixture() : BenchProgram("hidden") {
        Start();
        NewDocument();
        cb = GetHostIwCallbackObject();
        if (!doc || !cb)
            return;
        void* made = nullptr;
        if (cb->vtbl->QueryInterface(cb, &PexIID_IPexIw60Callback, &made) != 0)
            return;
        iw60 = static_cast<::IPexIw60Callback*>(made);
        if (cb->vtbl->QueryInterface(cb, &PexIID_IPexIw80Callback, &made) != 0)
            return;
        iw80 = static_cast<::IPexIw80Callback*>(made);
        const FixedRect page = PageGetRect(doc->GetPageList()->At(0));
        OPtr<Color6> colour(NewColor6());
        colour->SetRGB(10000, 30000, 50000);
        // One fill object is made and handed to all 200 boxes.
        OPtr<BasicFill> fill(MakeBasicFill(colour.get()));
        for (int i = 0; i < 200; ++i) {
            // Twenty boxes a row and ten rows, at a pitch of 20 with sides of 15. Box 45 starts
            // 100 across and 40 down from the page corner.
            const Fixed x = page.x0 + (i % 20) * 20 * kFixedOne, y = page.y0 + (i / 20) * 20 * kFixedOne;
            OPtr<Path> p;
            {
                CurrentDocContextScope scope(doc);
                p = NewRectPath(FixedRect{x, y, x + 15 * kFixedOne, y + 15 * kFixedOne});
            }
            p->SetAttr(PropKey(Key::kFill), fill.get());
            doc->InsertElement(p.get(), doc->GetDefaultLayer(), kAppendIndex);
        }
        for (int i = 0; i < kDocuments; ++i) {
            // Stored before the save because the call takes its path from files.back(). The
            // document does not change between saves, so the twenty files hold the same boxes.
            files.push_back((scratch / ("doc" + std::to_string(i) + ".iw10")).native());
            if (cb->vtbl->IWISaveDocAs(cb, doc, MNameIntern("DataTypeIPTC"), files.back().c_str()) != 1)
                return;
        }
        // The document moves on to a file of its own, so that none of the
        // twenty is open.
        const std::string own = (scratch / "own.iw10").native();
        ok = cb->vtbl->IWISaveDocAs(cb, doc, MNameIntern("DataTypeIPTC"), own.c_str()) == 1;
    }

    // Gives back the two references that QueryInterface handed out; cb did not come from it and is
    // not released. This runs before the BenchProgram part is destroyed, while the host object's
    // program is still there.
    ~HiddenFixture() {
        for (::IPexUnknown* i : {reinterpret_cast<::IPexUnknown*>(iw60), reinterpret_cast<::IPexUnknown*>(iw80)})
            if (i)
                i->vtbl->Release(i);
    }
};

void BM_HiddenOpenExportClose20(benchmark::State& state) {
    HiddenFixture f;
    if (!f.ok) {
        state.SkipWithError("the application or its documents could not be made");
        return;
    }
    void* eps = MNameIntern("DataTypeEPS");
    // All exports write to this one path, so the output does not pile up over the rounds.
    const std::string out = (f.scratch / "page.eps").native();
    for (auto _ : state) {
        for (const std::string& file : f.files) {
            void* doc = f.iw80->vtbl->IWIOpenHiddenDocument(f.iw80, file.c_str());
            // The || chain fixes the order: a null document never reaches the export, and the
            // close follows only a successful export.
            if (!doc || f.iw60->vtbl->IWIExportPages(f.iw60, doc, eps, out.c_str(), 0) != 1 ||
                f.cb->vtbl->IWICloseDoc(f.cb, doc, 0) != 1) {
                state.SkipWithError("a document did not open, export or close");
                return;
            }
        }
    }
    // Items are documents, so the rate reads as documents per second.
    state.SetItemsProcessed(state.iterations() * kDocuments);
}
// Real time makes waiting on files count, which CPU time would leave out.
BENCHMARK(BM_HiddenOpenExportClose20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace iw
