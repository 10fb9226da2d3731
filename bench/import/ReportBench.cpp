// The prepress report of a large document: 200 pages, each with two text
// blocks, 50 fonts (ten families in five sizes) and 500 named colours, every
// switch of the report on, written to memory.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Command/TextCommandHooks.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/resources.h"
#include "fonts/KVXFont.h"
#include "import/ScitexRTFWriter.h"
#include "tests/support/DocumentBuilders.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace report_bench {

using namespace iw;

void BM_FullReport200Pages50Fonts500Colours(benchmark::State& state) {
    Runtime::Get().Reset();
    SetLanguageModule(nullptr);
    InstallLanguageStrings();
    InstallTextCommandHooks();
    OPtr<DocMan> doc = testdoc::NewNativeDocMan();
    MList* pages = doc->GetHeader()->GetPageList();
    // Counts the pages the new document already has. If a page cannot be placed the loop ends
    // early instead of running for ever, and the "pages" counter shows how many there really were.
    while (pages->Count() < 200) {
        OPtr<VMpObj> page(NewPageRecord(0, 0, false, DoubleToFixed(612), DoubleToFixed(792)));
        if (!PlacePage(pages, page.get(), false, nullptr))
            break;
        pages->Append(page.get());
    }
    MList* colours = doc->AccessBlock()->GetColorList();
    for (int i = 0; i < 500; ++i) {
        OPtr<SpotColor6> spot(NewSpotColor6());
        OPtr<UString> name(NewUString(("Ink " + std::to_string(i)).c_str()));
        spot->SetName(name.get());
        // The factors keep the values within 16 bits: the largest is 499 * 131 = 65,369. Cyan is
        // therefore different for each of the 500 colours; a larger factor or more colours would
        // wrap around.
        spot->SetCMYK(static_cast<uint16_t>(i * 131), static_cast<uint16_t>(i * 97), static_cast<uint16_t>(i * 53), 0);
        colours->Append(spot.get());
    }
    const char* families[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans",
                              "Liberation Serif", "Liberation Mono", "Nimbus Sans", "Nimbus Roman",
                              "Nimbus Mono PS", "URW Bookman"};
    Layer* layer = doc->AccessBlock()->GetDefaultLayer();
    const std::u16string chars =
        u"The quick brown fox jumps over the lazy dog; prepress {report} text with a tab\there.";
    for (int p = 0; p < pages->Count(); ++p) {
        const FixedRect area = PageGetRect(pages->At(p));
        for (int b = 0; b < 2; ++b) {
            // Runs through 0 to 49, so 25 pages use all fifty fonts and 200 pages use each of them
            // eight times.
            const int font = (p * 2 + b) % 50;
            // The units digit picks the family and the tens digit the size, from 8 to 16 points in
            // steps of 2. Font 37 is Nimbus Roman at 14 points.
            OPtr<KVXFont> face(NewKVXFont(MNameIntern(families[font % 10]), 0, (8 + 2 * (font / 10)) * kFixedOne));
            OPtr<VDict> tags(NewTagSet());
            PutTagObject(tags.get(), tag::kFont, face.get());
            OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
            // The two blocks start 100 and 400 points from the page's y0 and are 80 high, so they
            // do not overlap.
            const Fixed y = area.y0 + DoubleToFixed(100 + 300 * b);
            OPtr<TextFormatter> column(
                NewTextColumn(layer, text.get(),
                              FixedRect{area.x0 + DoubleToFixed(40), y, area.x0 + DoubleToFixed(400), y + DoubleToFixed(80)}));
            OPtr<TextBlock> block(AsTextBlock(column.get()));
            // The text is composed before the block joins the layer, and all of this happens ahead
            // of the timed loop.
            block->Recompose(-1, 0);
            block->AddTo(layer, kAppendIndex);
        }
    }
    // The options start at zero and are then set to 1 section by section, so a section added to
    // the type is switched on as well.
    ReportOptions all{};
    for (auto& section : all)
        section.fill(1);
    // This passes the address of a local variable; the call with nullptr after the loop withdraws
    // it before the function returns, and has to stay there.
    SetReportOptionsForTesting(&all);
    size_t bytes = 0;
    for (auto _ : state) {
        // Only the report is timed; the document is built once and reused by the iterations.
        const std::string report = ScitexReportBytes(doc.get(), nullptr, nullptr);
        bytes = report.size();
        benchmark::DoNotOptimize(report.data());
    }
    state.counters["report_bytes"] = static_cast<double>(bytes);
    // The count is read before Close(), because the page list was obtained from the document's
    // header.
    state.counters["pages"] = pages->Count();
    SetReportOptionsForTesting(nullptr);
    doc->Close();
}
BENCHMARK(BM_FullReport200Pages50Fonts500Colours)->Unit(benchmark::kMillisecond);

}  // namespace report_bench
