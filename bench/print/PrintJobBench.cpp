// Writing the print job of a 20,000-element document (rectangles in
// process colours spread over one page) to a memory stream, composite and
// separated into its four process plates; Ghostscript's nullpage rendering
// of the same composite job is the peer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "print/PrintDoc.h"
#include "tests/support/DocumentBuilders.h"

namespace {

using namespace iw;

// Builds a one-page document of small rectangles, turns it into PostScript text through the print
// job's own steps, and times that work; the composite text also goes to a file for Ghostscript to
// run. The same job function serves both benchmarks, with a flag that chooses separations.
// Documents are built before the timing loops. The element count here sizes the document and also
// scales the reported item rate, so the two stay in step.
constexpr int kElements = 20000;

OPtr<DocMan> LargeDocument() {
    OPtr<DocMan> doc = testdoc::NewNativeDocMan();
    Object* page = doc->GetPageList()->At(0);
    const FixedRect sheet = PageGetRect(page);
    Layer* layer = doc->AccessBlock()->GetDefaultLayer();
    OPtr<Color6> inks[4] = {OPtr<Color6>(testdoc::SharedCmyk(65535, 0, 0, 0)),
                            OPtr<Color6>(testdoc::SharedCmyk(0, 65535, 0, 0)),
                            OPtr<Color6>(testdoc::SharedCmyk(0, 0, 65535, 0)),
                            OPtr<Color6>(testdoc::SharedCmyk(0, 0, 0, 65535))};
    for (int i = 0; i < kElements; ++i) {
        // Columns are 5 apart and rows 3, for rectangles of 4 by 2. Element 12345 lands in column
        // 45 and row 123, at 225, 369 from the sheet's corner. As 100 is a multiple of 4, each
        // column has a single ink, and each ink gets 5,000 rectangles.
        const Fixed x = sheet.x0 + static_cast<Fixed>((i % 100) * 5) * kFixedOne;
        const Fixed y = sheet.y0 + static_cast<Fixed>((i / 100) * 3) * kFixedOne;
        OPtr<Path> rect(testdoc::FilledRect(FixedRect{x, y, x + 4 * kFixedOne, y + 2 * kFixedOne}, inks[i % 4].get()));
        rect->AddTo(layer, kAppendIndex);
    }
    return doc;
}

// Drives one page through the job by hand. The order matters: the settings are in place before
// Prepare, the emitter is fetched and emptied after it, and the header, setup and fonts precede
// the plates, with the trailer last.
std::string Job(DocMan* doc, bool separations) {
    OPtr<PrintDoc> job(PrintDoc::Create(doc, nullptr, true, false, false));
    PutTagFixed(job.get(), printtag::kPaperWidth, 612 * kFixedOne);
    PutTagFixed(job.get(), printtag::kPaperHeight, 792 * kFixedOne);
    PutTagBool(job.get(), printtag::kSeparations, separations);
    PutTagBool(job.get(), printtag::kScaleToFit, true);
    job->Prepare(1, 1);
    PSEmitter* e = job->GetEmitter();
    e->ClearOutput();
    job->WriteHeader();
    job->WriteSetup(true);
    job->WriteFontSetup(true);
    job->SetupPage(1);
    // Plates count from 1. One without ink on page 1 is passed over before BeginPage, so it adds
    // no page to the output.
    for (int32_t plate = 1; plate <= job->PlateCount(); ++plate) {
        job->SelectPlate(plate);
        if (!job->PlateHasInk(1, plate))
            continue;
        job->SelectTile(1);
        job->BeginPage(true);
        job->WritePageSetup(true, true, false, false);
        job->WritePageBody();
        job->EndPage(true, false, 1);
    }
    job->WriteTrailer(true);
    // The text is copied out before the emitter is released; e is not to be used after that.
    std::string out = e->GetOutput();
    job->ReleaseEmitter();
    return out;
}

void BM_PrintJobToMemory(benchmark::State& state) {
    Runtime::Get().Reset();
    OPtr<DocMan> doc = LargeDocument();
    const bool separations = state.range(0) != 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string ps = Job(doc.get(), separations);
        bytes = ps.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kElements);
    // The document is dropped before the reset, while the runtime it was made in still stands.
    doc = nullptr;
    Runtime::Get().Reset();
}
BENCHMARK(BM_PrintJobToMemory)->Arg(0)->Arg(1)->ArgName("separated")->Unit(benchmark::kMillisecond);

// The peer: Ghostscript runs the same composite job on its nullpage device.
void BM_GhostscriptNullpageOfTheJob(benchmark::State& state) {
    Runtime::Get().Reset();
    OPtr<DocMan> doc = LargeDocument();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("iw-printjob-bench-" + std::to_string(::getpid()) + ".ps");
    // The job is written once, outside the timing, and the unnamed stream closes the file before
    // Ghostscript opens it.
    std::ofstream(file, std::ios::binary) << Job(doc.get(), false);
    doc = nullptr;
    const std::string command =
        "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage '" + file.string() + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("Ghostscript did not run the job");
            break;
        }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations() * kElements);
    Runtime::Get().Reset();
}
BENCHMARK(BM_GhostscriptNullpageOfTheJob)->Unit(benchmark::kMillisecond);

}  // namespace
