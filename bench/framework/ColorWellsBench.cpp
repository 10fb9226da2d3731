// Speed of the colour-well models following the current document: three
// wells (fill, stroke, selector) as the current document switches between
// two documents of 2,000 colours each; and the popup of a colour selector
// over a library of 2,000 colours (its chips built and the group shown).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/HueshelfWrapper.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VeltoManager.h"
#include "Win/Framework/PopupColorWell.h"
#include "Win/Framework/PopupColorWellControls.h"
#include "platform/app.h"
#include "platform/window.h"

namespace {

// Takes the place of a well's window, so the models are measured without painting. The counter
// gives the calls a visible effect; SelectGroup just answers true and is not counted.
struct QuietUI : iw::IPopupColorWellUI {
    int calls = 0;
    void ShowColor(iw::Object*) override { ++calls; }
    void ShowMixed() override { ++calls; }
    void SetInfo(iw::PopupColorWellInfo*, bool) override { ++calls; }
    bool SelectGroup(int32_t) override { return true; }
    void Enable(bool) override { ++calls; }
};

// Non-owning. The peek hook captures nothing and finds the application through this global, which
// must therefore point to it for as long as the hook is installed.
iw::VeltoApp* gBenchApp = nullptr;

class BenchApp : public iw::VeltoApp {
public:
    iw::Object* CreateAide() override { return iw::NewVeltoAide(); }
};

// Gives a wrapper to which nothing has been added, so the wells' work comes from the documents'
// own colours.
std::unique_ptr<iw::HueshelfWrapper> NoLibraries() { return std::make_unique<iw::HueshelfWrapper>(); }

// Appends the colours to the document's ColorList; if that value is not an MList, the null list
// stops the loop before its first pass. For 2,000 colours the products stay within 16 bits: the
// last, i = 1999, is 61969, 33983, 13993. The red product would first wrap at i = 2115.
void FillColors(iw::DocMan* doc, int count) {
    auto* list = iw::ObjectCast<iw::MList>(doc->GetValue("ColorList"));
    for (int i = 0; i < count && list; ++i) {
        iw::OPtr<iw::Color6> c = iw::NewColor6();
        c->SetRGB(uint16_t(i * 31), uint16_t(i * 17), uint16_t(i * 7));
        iw::OPtr<iw::UString> name = iw::NewUString(("Color " + std::to_string(i)).c_str());
        c->SetName(name.get());
        list->Append(c.get());
    }
}

void BM_ThreeWellsFollowDocumentsOfTwoThousandColours(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::SetColorLibrarySource(NoLibraries);
    {
        // The enclosing block drops the application before the Runtime is reset at the end of the
        // function.
        iw::OPtr<BenchApp> app = iw::NewObject<BenchApp>();
        gBenchApp = app.get();
        iw::AppObjectHooks hooks;
        hooks.peek = [] { return gBenchApp; };
        iw::SetAppObjectHooks(hooks);
        app->GetBoard()->SetParent(iw::GetPrefsBoard());
        app->GetBoard()->Declare(iw::MNameIntern("CurrentDocMan"), nullptr);
        app->GetBoard()->Declare(iw::MNameIntern("RegenPopupColorWellsFact"), iw::MStringFromBool(false));
        auto a = std::make_unique<iw::DocMan>();
        auto b = std::make_unique<iw::DocMan>();
        FillColors(a.get(), 2000);
        FillColors(b.get(), 2000);
        // Document a is current before the wells are made, so the first timed switch, to b, is
        // already a real change.
        iw::SetCurrentDocMan(a.get());
        // Declared outside the wells' block because the wells are given pointers to these objects,
        // which must outlive them.
        QuietUI ui[3];
        {
            iw::OPtr<iw::FillPopupColorWell> fill = iw::NewFillPopupColorWell(&ui[0]);
            iw::OPtr<iw::StrokePopupColorWell> stroke = iw::NewStrokePopupColorWell(&ui[1]);
            iw::OPtr<iw::SelectorColorWell> selector = iw::NewSelectorColorWell(&ui[2]);
            // Alternates b, a, b and so on, so no iteration sets the document that is already
            // current.
            bool toB = true;
            for (auto _ : state) {
                iw::SetCurrentDocMan(toB ? b.get() : a.get());
                toB = !toB;
            }
            benchmark::DoNotOptimize(ui[0].calls);
        }
        // The order matters: the wells are already gone with their block, the current document is
        // cleared before a and b are destroyed so that it never points to a dead one, and the hook
        // is removed before the pointer it returns is set to null.
        iw::SetCurrentDocMan(nullptr);
        a.reset();
        b.reset();
        iw::SetAppObjectHooks({});
        gBenchApp = nullptr;
    }
    iw::SetColorLibrarySource(nullptr);
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_ThreeWellsFollowDocumentsOfTwoThousandColours)->Unit(benchmark::kMicrosecond);

// Builds one library of 2,000 colours in its constructor. The values follow the same formula as in
// FillColors, but the names are set as library names and each colour is wrapped in a ClrInfo.
class LargeLibraryWrapper : public iw::HueshelfWrapper {
public:
    LargeLibraryWrapper() {
        auto library = std::make_unique<iw::HueshelfInfo>("Large", "large.acf");
        for (int i = 0; i < 2000; ++i) {
            iw::OPtr<iw::Color6> c = iw::NewColor6();
            c->SetRGB(uint16_t(i * 31), uint16_t(i * 17), uint16_t(i * 7));
            iw::OPtr<iw::UString> name = iw::NewUString(("Library " + std::to_string(i)).c_str());
            c->SetLibraryName(name.get());
            library->Colors().push_back(std::make_unique<iw::ClrInfo>(c.get()));
        }
        // Ownership moves to the wrapper, so the local pointer is null from here on.
        libraries_.push_back(std::move(library));
    }
};

// Builds a complete new wrapper on each call, so the 2,000 colours are made again whenever the
// source is asked.
std::unique_ptr<iw::HueshelfWrapper> LargeLibrary() { return std::make_unique<LargeLibraryWrapper>(); }

void BM_PopupOverTwoThousandLibraryColours(benchmark::State& state) {
    // The result of the first initialisation is kept. This benchmark needs real windows, so a
    // failure is reported as a skip.
    static bool started = plat::init(0, nullptr);
    if (!started) {
        state.SkipWithError("no display");
        return;
    }
    iw::Runtime::Get().Reset();
    iw::SetColorLibrarySource(LargeLibrary);
    // Must come before the selector window is created, since that names the registered class.
    iw::RegisterPopupColorWellClasses();
    {
        // The host has no WS_VISIBLE style; it serves as the parent the selector's child window
        // needs.
        plat::CreateSpec host;
        host.cls = "Static";
        host.style = plat::WS_POPUP;
        host.rect = {0, 0, 200, 100};
        const plat::WindowId parent = plat::create(host);
        plat::CreateSpec spec;
        spec.cls = iw::kPopupColorSelectorClass;
        spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
        spec.parent = parent;
        spec.rect = {10, 10, 40, 30};
        const plat::WindowId selector = plat::create(spec);
        iw::PopupColorSelector* well = iw::PopupColorSelector::Find(selector);
        // Stays null if the window has no selector object or the selector has no model; the loop
        // and the release below both test for that.
        iw::PopupColorWellInfo* info = well && well->GetModel() ? well->GetModel()->GetInfo() : nullptr;
        for (auto _ : state) {
            if (!info)
                break;
            // Both calls are timed: setting the info anew and then choosing the first library's
            // group.
            well->SetInfo(info, true);
            well->SelectGroup(iw::kColorGroupFirstLibrary);
        }
        // Gives back, once, the reference obtained from GetInfo before the loop, while the
        // selector still exists.
        if (info)
            info->Release();
        // Destroying the host takes its child selector with it, so no window of the class is left
        // when the class is unregistered.
        plat::destroy(parent);
    }
    iw::UnregisterPopupColorWellClasses();
    iw::SetColorLibrarySource(nullptr);
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_PopupOverTwoThousandLibraryColours)->Unit(benchmark::kMillisecond);

}  // namespace
