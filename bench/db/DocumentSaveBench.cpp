// Saving a document of 20,000 rectangles: the native writer into a
// temporary file beside the document's file, which then replaces it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Path.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/ReaderRegistry.h"

namespace document_save_bench {

// Times repeated saves of a document that does not change between them. The setup has a fixed
// order: a writer is registered under a format name, the file binding gets the same name and new
// content, the document takes that content over, and then the elements are added. A first SaveAs
// outside the loop gives the document its file. The objects live in an inner block and are gone
// before the folder is removed and the runtime reset.
void BM_Save20kElements(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::RegisterWriter(iw::classid::kWriter, iw::MNameIntern("DataTypeIPTC"), iw::NewKVX4Wrt());
    // The process id in the folder name keeps benchmark processes running at the same time out of
    // each other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("iw-save-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        iw::OPtr<iw::DocMan> doc(iw::DocMan::Create());
        iw::OPtr<iw::MFile> file(iw::NewMFile((folder / "big.iw10").string(), nullptr));
        iw::OPtr<iw::IWDoc> binding(iw::IWDoc::Create(nullptr, file.get()));
        binding->SetFormat(iw::MNameIntern("DataTypeIPTC"));
        {
            // The content is created while the document that is about to take it over is the
            // current context.
            iw::CurrentDocContextScope scope(doc.get());
            binding->NewContent(false);
        }
        doc->TakeContent(binding.get());
        for (int i = 0; i < 20000; ++i) {
            // The grid has 200 columns and 100 rows, so element 450 starts at (500, 20).
            const iw::Fixed x = (i % 200) * 10 * iw::kFixedOne;
            const iw::Fixed y = (i / 200) * 10 * iw::kFixedOne;
            iw::OPtr<iw::Path> p(
                iw::NewRectPath(iw::FixedRect{x, y, x + 8 * iw::kFixedOne, y + 8 * iw::kFixedOne}));
            doc->InsertElement(p.get(), doc->GetDefaultLayer(), iw::kAppendIndex, false, false, false, false);
        }
        // After a failed first save the run is marked as an error and the timed loop is not
        // entered, but the cleanup below still happens.
        if (!doc->SaveAs(file.get()))
            state.SkipWithError("the first save failed");
        for (auto _ : state)
            benchmark::DoNotOptimize(doc->Save());
        state.SetItemsProcessed(state.iterations() * 20000);
        doc->Close();
    }
    std::filesystem::remove_all(folder);
    iw::Runtime::Get().Reset();
}
BENCHMARK(BM_Save20kElements)->Unit(benchmark::kMillisecond);

}  // namespace document_save_bench
