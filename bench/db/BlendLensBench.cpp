// Blend and lens speed: drawing and bounding a 3-key, 250-step blend on a
// path (steps refilled into one template path per interval), and a magnify
// lens gathering what lies beneath it in a document of 10,000 elements.
#include <benchmark/benchmark.h>

#include <memory>

#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/LensEffects.h"
#include "Core/Props/Prefs.h"

namespace blend_lens_bench {

// Measures two kinds of derived artwork: a blend laid along a path, and the elements gathered
// beneath a lens. BlendOnPath prepares the blend for both blend benchmarks outside their timed
// loops, while the lens benchmark fills a document of its own. All three share process-wide state,
// so each begins by resetting the runtime and registering preferences. A current port or document
// that was set is cleared again before the local object behind it is destroyed.
constexpr iw::Fixed Pt(double v) { return static_cast<iw::Fixed>(v * 65536.0); }

iw::OPtr<iw::NewBlend> BlendOnPath() {
    iw::OPtr<iw::MList> keys(iw::NewMList());
    for (int k = 0; k < 3; ++k) {
        // The three keys are 10, 15 and 20 points wide and all 10 high, so the blend has a change
        // of width to interpolate.
        iw::OPtr<iw::Path> key(iw::NewRectPath(iw::FixedRect{0, 0, Pt(10 + 5 * k), Pt(10)}));
        keys->Append(key.get());
    }
    iw::OPtr<iw::NewBlend> source(iw::NewNewBlend());
    source->InitFromList(keys.get(), nullptr);
    source->SetShortProp(iw::PropName(iw::Prop::kSteps), 0, 250);
    // 250 steps cut the range into 251 intervals. The first step therefore sits at 100/251, about
    // 0.398, and the last at about 99.602, one interval short of either end.
    source->SetIntProp(iw::PropName(iw::Prop::kStart), 0, Pt(100.0 / 251));
    source->SetIntProp(iw::PropName(iw::Prop::kFinish), 0, Pt(100 - 100.0 / 251));
    iw::OPtr<iw::Path> path(iw::NewRectPath(iw::FixedRect{0, 0, Pt(500), Pt(300)}));
    iw::OPtr<iw::NewBlend> blend(iw::NewNewBlend());
    // The blend made from the key list serves as the source for a second one, which also receives
    // the path. The second is the one rebuilt and returned.
    blend->Init(source.get(), path.get(), nullptr);
    blend->SetKeyRecords(nullptr, false, false);
    blend->Rebuild();
    return blend;
}

void BM_DrawBlendOnPath(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::RegisterPrefs();
    iw::OPtr<iw::NewBlend> blend = BlendOnPath();
    iw::RecordingPort port;
    iw::SetCurrentPort(&port);
    for (auto _ : state) {
        // The recording port outlives the loop, so its log is emptied before each drawing;
        // otherwise it would grow from pass to pass.
        port.ClearLog();
        iw::DrawInfo info;
        blend->Draw(info);
        benchmark::DoNotOptimize(info.drawnCount);
    }
    iw::SetCurrentPort(nullptr);
}
BENCHMARK(BM_DrawBlendOnPath)->Unit(benchmark::kMillisecond);

void BM_BlendOnPathVisualBounds(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::RegisterPrefs();
    iw::OPtr<iw::NewBlend> blend = BlendOnPath();
    for (auto _ : state) {
        // Discards the stored box so that each pass has to work out the bounds again instead of
        // reading back the previous answer.
        blend->InvalidateBBox();
        iw::FixedRect box;
        blend->GetBBox(1, &box);
        benchmark::DoNotOptimize(box);
    }
}
BENCHMARK(BM_BlendOnPathVisualBounds)->Unit(benchmark::kMillisecond);

void BM_MagnifyLensOverTenThousandElements(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::RegisterPrefs();
    auto doc = std::make_unique<iw::DocMan>();
    for (int i = 0; i < 10000; ++i) {
        // Squares of 8 units stand 10 apart in 100 columns and 100 rows: element 250 starts at
        // (500, 20). The last one ends at 998, so the 1000-unit lens figure below covers them all.
        const iw::Fixed x = (i % 100) * 10 * iw::kFixedOne;
        const iw::Fixed y = (i / 100) * 10 * iw::kFixedOne;
        iw::OPtr<iw::Path> p(iw::NewRectPath(iw::FixedRect{x, y, x + 8 * iw::kFixedOne, y + 8 * iw::kFixedOne}));
        doc->InsertElement(p.get(), doc->GetDefaultLayer(), iw::kAppendIndex, false, false, false, false);
    }
    iw::OPtr<iw::LensFill> lens(iw::NewLensFill());
    lens->InitNew(iw::kLensMagnify, nullptr, Pt(2), 0, 0, 0, false);
    iw::OPtr<iw::RectFigure> figure(
        iw::NewRectFigure(lens.get(), nullptr, 0, 0, iw::FixedRect{0, 0, Pt(1000), Pt(1000)}, nullptr));
    doc->InsertElement(figure.get(), doc->GetDefaultLayer(), iw::kAppendIndex, false, false, false, false);
    // The lens is asked for its contents while this document is the current one. The setting is
    // undone after the loop, before the document goes away.
    iw::SetCurrentDocMan(doc.get());
    for (auto _ : state) {
        iw::OPtr<iw::Group> contents = lens->GetContents(figure.get(), nullptr, nullptr);
        benchmark::DoNotOptimize(contents.get());
    }
    iw::SetCurrentDocMan(nullptr);
}
BENCHMARK(BM_MagnifyLensOverTenThousandElements)->Unit(benchmark::kMillisecond);

}  // namespace blend_lens_bench
