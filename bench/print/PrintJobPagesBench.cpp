// A 50-page print job separated into the four process plates, written to
// a memory stream as a PostScript printer would get it.
#include <benchmark/benchmark.h>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/DrawPort.h"
#include "print/PrintDoc.h"
#include "print/PrintJob.h"
#include "tests/support/DocumentBuilders.h"

namespace {

// Fills a 50-page document with rows of marks once, then times whole print jobs that send it as
// separations to a memory stream. Each pass makes its own settings and stream, so no output piles
// up from one pass to the next, and their creation is part of the measured time.
void BM_PrintJob50PagesFourPlates(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::OPtr<iw::DocMan> doc = iw::testdoc::NewNativeDocMan();
    iw::MList* pages = doc->GetHeader()->GetPageList();
    // The count starts at 1 because the new document already has a page; 49 more make the 50 that
    // the print range below asks for.
    for (int i = 1; i < 50; ++i) {
        iw::OPtr<iw::VMpObj> page(iw::NewPageRecord(0, 0, false, iw::DoubleToFixed(300), iw::DoubleToFixed(200)));
        if (iw::PlacePage(pages, page.get(), false, nullptr))
            pages->Append(page.get());
    }
    // All four components are above zero, so the marks put ink on every process plate.
    iw::OPtr<iw::Color6> ink(iw::testdoc::SharedCmyk(20000, 40000, 60000, 10000));
    for (int i = 0; i < pages->Count(); ++i) {
        const iw::FixedRect r = iw::PageGetRect(pages->At(i));
        for (int k = 0; k < 20; ++k) {
            // Marks are 7 wide with gaps of 3: the first spans 5 to 12 and the last 195 to 202,
            // inside the 300 width of the added pages.
            iw::OPtr<iw::Path> mark(iw::testdoc::FilledRect(
                iw::FixedRect{r.x0 + iw::DoubleToFixed(5 + 10 * k), r.y0 + iw::DoubleToFixed(10),
                              r.x0 + iw::DoubleToFixed(12 + 10 * k), r.y0 + iw::DoubleToFixed(60)},
                ink.get()));
            mark->AddTo(doc->AccessBlock()->GetDefaultLayer(), iw::kAppendIndex);
        }
    }
    for (auto _ : state) {
        iw::OPtr<iw::PrintDoc> settings(iw::PrintDoc::Create(doc.get(), nullptr, true, false, false));
        iw::PutTagBool(settings.get(), iw::printtag::kSeparations, true);
        iw::OPtr<iw::PSMemoryStream> out(iw::NewObject<iw::PSMemoryStream>());
        iw::PrintJobRequest request;
        // The request holds bare pointers; the owners in this scope keep the objects alive until
        // RunPrintJob returns.
        request.document = doc.get();
        request.settings = settings.get();
        request.range = iw::PrintPageRange{1, 50, 1};
        request.output = out.get();
        iw::RunPrintJob(request);
        benchmark::DoNotOptimize(out->text.size());
    }
    doc->Close();
}
BENCHMARK(BM_PrintJob50PagesFourPlates)->Unit(benchmark::kMillisecond);

}  // namespace
