// Fonts: listing every installed family at start-up, measuring words through
// font references, and drawing a 2,000-character run upright and turned.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/CIwFont.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"

namespace {

using namespace iw;

// What the start-up does: fontconfig's configuration read, the families
// grouped into their styles, and the manager's family map made.
void BM_EnumerateInstalledFamilies(benchmark::State& state) {
    Runtime::Get().Reset();
    int32_t families = 0;
    for (auto _ : state) {
        plat::testing::useFontConfig("");
        Runtime::Get().Reset();
        families = GetFontMgr()->FamilyCount();
        benchmark::DoNotOptimize(families);
    }
    state.counters["families"] = families;
    Runtime::Get().Reset();
}
BENCHMARK(BM_EnumerateInstalledFamilies)->Unit(benchmark::kMillisecond);

// 100,000 words of 2 to 10 letters (seeded), each measured by a reference.
void BM_MeasureWords(benchmark::State& state) {
    Runtime::Get().Reset();
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Serif"), 0, 12 * kFixedOne));
    std::mt19937 random(82);
    std::vector<std::string> words(100000);
    for (std::string& w : words) {
        const int n = 2 + int(random() % 9);
        for (int i = 0; i < n; ++i)
            w += char('a' + random() % 26);
    }
    font->MeasureText(1, "a");  // the family's tables, once
    for (auto _ : state) {
        int64_t total = 0;
        for (const std::string& w : words)
            total += font->MeasureText(int16_t(w.size()), w.data());
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(words.size()));
    font.reset();
    Runtime::Get().Reset();
}
BENCHMARK(BM_MeasureWords)->Unit(benchmark::kMillisecond);

// 10,000 Arabic words of 2 to 8 letters (seeded) measured by a family of
// the Middle-East edition: each word is shaped.
void BM_MeasureArabicWords(benchmark::State& state) {
    Runtime::Get().Reset();
    SetRightToLeftEdition(true);
    OPtr<CIwFontFamily> family(CIwFontFamily::New("DejaVu Sans", kCharsetArabic, 4));
    const std::string letters = "\xC7\xC8\xCA\xCB\xCC\xCD\xCE\xCF\xD1\xD3\xD4\xD5\xDA\xDD\xDE\xDF\xE1\xE3\xE4\xE5\xE6\xED";
    std::mt19937 random(82);
    std::vector<std::string> words(10000);
    for (std::string& w : words) {
        const int n = 2 + int(random() % 7);
        for (int i = 0; i < n; ++i)
            w += letters[random() % letters.size()];
    }
    for (auto _ : state) {
        int64_t total = 0;
        for (const std::string& w : words) {
            Fixed width = 0;
            family->MeasureText(0, int16_t(w.size()), w.data(), &width);
            total += width;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(words.size()));
    family.reset();
    Runtime::Get().Reset();
}
BENCHMARK(BM_MeasureArabicWords)->Unit(benchmark::kMillisecond);

// A 2,000-character run shown through the port on an 800 x 800 bitmap at 10
// points, upright (argument 0) or turned 30 degrees (argument 30).
void BM_DrawRun(benchmark::State& state) {
    Runtime::Get().Reset();
    PortInit();
    plat::Bitmap bitmap = plat::Bitmap::create(800, 800, 32);
    auto dc = plat::DC::onBitmap(bitmap);
    CanvasContext context;
    context.dc = dc.get();
    OPtr<MCanvas> canvas = NewMCanvasForContext(&context);
    PortPush();
    PortSetCanvas(canvas.get());
    CIwFont* found = nullptr;
    GetFontMgr()->FindFont("Liberation Sans", 0, &found);
    OPtr<CIwFont> face(found);
    ReleaseObj(found);
    FixedMatrix m{};
    MtxSetRotate(m, int32_t(state.range(0)) * kFixedOne);
    FixedMatrix scale{};
    MtxSetScale(scale, 10 * kFixedOne, 10 * kFixedOne);
    MtxConcat(scale, m);
    face->SetMatrix(m);
    PortSetFont(face.get());
    std::string text;
    std::mt19937 random(2000);
    while (text.size() < 2000)
        text += random() % 6 == 0 ? ' ' : char('a' + random() % 26);
    for (auto _ : state) {
        PortMoveTo(20 * kFixedOne, 400 * kFixedOne);
        face->ShowText(0, 0, ' ', 0, 0, int16_t(text.size()), text.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    face.reset();
    PortShutdown();
    canvas.reset();
    dc.reset();
    Runtime::Get().Reset();
}
BENCHMARK(BM_DrawRun)->Arg(0)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace
