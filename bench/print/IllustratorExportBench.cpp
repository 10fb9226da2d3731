// The Illustrator 7 export and the metafile recording of a large document:
// 20,000 rectangles, 200 of them filled with linear gradients, and 50 text
// blocks; and FormatAINumber over a million values.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "Win/Shell/ExportWriters.h"
#include "fonts/KVXFont.h"
#include "print/AIExport.h"
#include "print/MetafileWriter.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "tests/support/DocumentBuilders.h"
#include "text/content/TextTags.h"

namespace {

using namespace iw;

// Builds one large page of rectangles and text, then times writing it out as an Illustrator file
// or as a metafile; a third benchmark times number formatting alone and needs no document. The
// page lives in a fixture that is constructed ahead of the timing loop, so building it is not
// measured, and whose destructor closes the document. Both document benchmarks report the size of
// their last output as a counter. The colour helper returns the interned colour, and lets go of
// its own when it gets a different object back.
Color6* Cmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    Color6* color = NewColor6();
    color->SetCMYK(c, m, y, k);
    Color6* shared = InternColor(color);
    if (shared != color) {
        color->Retain();
        color->Release();
    }
    return shared;
}

struct LargeDocument {
    OPtr<DocMan> doc;
    LargeDocument() {
        // The reset comes first, so that the preferences and the document below are set up in a
        // fresh runtime.
        Runtime::Get().Reset();
        RegisterPrefs();
        SetPrefByName("IncludeDocInEMF", "No");
        doc = testdoc::NewNativeDocMan();
        Layer* layer = doc->AccessBlock()->GetDefaultLayer();
        const FixedRect page = PageGetRect(doc->GetPageList()->At(0));
        OPtr<Color6> ink(Cmyk(0, 40000, 65535, 0)), white(Cmyk(0, 0, 0, 0));
        OPtr<BasicFill> fill(MakeBasicFill(ink.get()));
        OPtr<TaperedFill> gradient(NewTaperedFill());
        gradient->Init(ink.get(), white.get(), 45 * kFixedOne, 1);
        CurrentDocContextScope scope(doc.get());
        for (int i = 0; i < 20000; ++i) {
            // The grid has 100 columns, 6 apart, and 200 rows, 4 apart: element 12345 is in column
            // 45 and row 123, so it starts at 270, 492 from the page's corner. At 5 by 3 units the
            // rectangles never touch.
            const Fixed x = page.x0 + (i % 100) * 6 * kFixedOne, y = page.y0 + (i / 100) * 4 * kFixedOne;
            OPtr<Path> p(NewRectPath(FixedRect{x, y, x + 5 * kFixedOne, y + 3 * kFixedOne}));
            // The first column takes the gradient, once in each of the 200 rows. The cast gives
            // both branches of the conditional one pointer type.
            p->SetAttr(PropKey(Key::kFill), i % 100 == 0 ? static_cast<Object*>(gradient.get()) : fill.get());
            doc->InsertElement(p.get(), layer, kAppendIndex);
        }
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 10 * kFixedOne));
        PutTagObject(tags.get(), tag::kFont, font.get());
        for (int i = 0; i < 50; ++i) {
            const std::u16string chars = u"A block of text that the export writes run by run, number " +
                                         std::u16string(1, char16_t(u'0' + i % 10));
            OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
            // Blocks start 10 apart but are 30 high, so neighbours overlap; the last one starts
            // 690 from the page's edge.
            const Fixed y = page.y0 + (200 + i * 10) * kFixedOne;
            OPtr<TextFormatter> column(
                NewTextColumn(layer, text.get(), FixedRect{page.x0, y, page.x0 + 300 * kFixedOne, y + 30 * kFixedOne}));
            column->Recompose(-1, 0);
            doc->InsertElement(column.get(), layer, kAppendIndex);
        }
    }
    ~LargeDocument() {
        // This runs before the member pointer is released, and the check keeps a document from
        // being closed twice.
        if (doc && !doc->IsClosed())
            doc->Close();
    }
};

void BM_Illustrator7Export(benchmark::State& state) {
    LargeDocument large;
    size_t bytes = 0;
    for (auto _ : state) {
        // Each pass gets a new stream, so the size counted is that of one export.
        OPtr<PSMemoryStream> stream(NewObject<PSMemoryStream>());
        WriteIllustratorFile(large.doc->GetHeader(), stream.get(), nullptr, nullptr, aiflavour::kAI7);
        bytes = stream->text.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Illustrator7Export)->Unit(benchmark::kMillisecond);

void BM_MetafileRecording(benchmark::State& state) {
    LargeDocument large;
    const FixedRect area = MetafileExportArea(large.doc->GetHeader());
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> emf = RecordDocumentMetafile(large.doc.get(), area, u"");
        bytes = emf.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MetafileRecording)->Unit(benchmark::kMillisecond);

void BM_FormatAINumber(benchmark::State& state) {
    for (auto _ : state) {
        size_t total = 0;
        // Restarting from the same seed gives every pass the same values. The unsigned arithmetic
        // wraps at 2^32 and so spreads them over the 32-bit range; the first one is 87628868.
        uint32_t v = 12345;
        for (int i = 0; i < 1000000; ++i) {
            v = v * 1664525u + 1013904223u;
            total += FormatAINumber(static_cast<Fixed>(v)).size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_FormatAINumber)->Unit(benchmark::kMillisecond);

}  // namespace
