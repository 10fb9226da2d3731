// Speed of the colour-well models following the current document: three
// wells (fill, stroke, selector) as the current document switches between
// two documents of 2,000 colours each.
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

namespace {

struct QuietUI : iw::IPopupColorWellUI {
    int calls = 0;
    void ShowColor(iw::Object*) override { ++calls; }
    void ShowMixed() override { ++calls; }
    void SetInfo(iw::PopupColorWellInfo*, bool) override { ++calls; }
    bool SelectGroup(int32_t) override { return true; }
    void Enable(bool) override { ++calls; }
};

iw::VeltoApp* gBenchApp = nullptr;

class BenchApp : public iw::VeltoApp {
public:
    iw::Object* CreateAide() override { return iw::NewVeltoAide(); }
};

std::unique_ptr<iw::HueshelfWrapper> NoLibraries() { return std::make_unique<iw::HueshelfWrapper>(); }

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
        iw::SetCurrentDocMan(a.get());
        QuietUI ui[3];
        {
            iw::OPtr<iw::FillPopupColorWell> fill = iw::NewFillPopupColorWell(&ui[0]);
            iw::OPtr<iw::StrokePopupColorWell> stroke = iw::NewStrokePopupColorWell(&ui[1]);
            iw::OPtr<iw::SelectorColorWell> selector = iw::NewSelectorColorWell(&ui[2]);
            bool toB = true;
            for (auto _ : state) {
                iw::SetCurrentDocMan(toB ? b.get() : a.get());
                toB = !toB;
            }
            benchmark::DoNotOptimize(ui[0].calls);
        }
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

}  // namespace
