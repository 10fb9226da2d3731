// The print-setup preview: a redraw of a manager holding 50 previews of a
// 2,000-element document, the paint of one preview of a 20,000-element page
// with its marks (the page picture built anew each time), and the print
// dialog's range texts, and a settings file of every tag written and read
// back 10,000 times.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Win/Panels/PrintDialog.h"
#include "Win/Panels/PrintSetupPreview.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"
#include "print/PrintDoc.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawPort.h"
#include "platform/gfx.h"
#include "print/PrintPreview.h"
#include "print/PrintPreviewMgr.h"
#include "tests/support/DocumentBuilders.h"

namespace {

// Times four separate parts of print setup: redrawing a manager full of previews, painting a
// single preview into a bitmap, saving and loading settings, and parsing page ranges. The two
// preview benchmarks share one window, made by the function here when it is first asked for and
// kept for the rest of the process. Those that need a document reset the runtime, build the
// document outside the timing loop, and take things down in reverse order of dependence, with the
// document closed after the objects made from it.
plat::WindowId Pane() {
    // A static local is initialised once, so the platform start and the class registration are not
    // repeated when the second benchmark asks for the pane.
    static const plat::WindowId pane = [] {
        plat::init(0, nullptr);
        plat::WindowClass cls;
        cls.name = "PreviewBenchPane";
        cls.proc = [](plat::Event& e) -> intptr_t { return plat::defaultProc(e); };
        plat::registerClass(cls);
        plat::CreateSpec spec;
        spec.cls = "PreviewBenchPane";
        spec.style = plat::WS_POPUP;
        // The size matches the 340 by 310 bitmap that the paint benchmark draws into.
        spec.rect = {0, 0, 340, 310};
        return plat::create(spec);
    }();
    return pane;
}

void BM_RedrawAllFiftyPreviews(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::InstallSetupPreview();
    iw::OPtr<iw::DocMan> doc = iw::testdoc::NewNativeDocMan();
    iw::OPtr<iw::Color6> ink(iw::testdoc::SharedCmyk(20000, 40000, 60000, 10000));
    iw::Layer* layer = doc->AccessBlock()->GetDefaultLayer();
    for (int k = 0; k < 2000; ++k) {
        // The marks form 50 columns, 11 apart, and 40 rows, 18 apart; the last one, k = 1999,
        // starts at 549, 712.
        const iw::Fixed x = iw::DoubleToFixed(10 + (k % 50) * 11), y = iw::DoubleToFixed(10 + (k / 50) * 18);
        iw::OPtr<iw::Path> mark(iw::testdoc::FilledRect(iw::FixedRect{x, y, x + iw::DoubleToFixed(8), y + iw::DoubleToFixed(12)}, ink.get()));
        mark->AddTo(layer, iw::kAppendIndex);
    }
    iw::OPtr<iw::PrintDoc> job(iw::PrintDoc::Create(doc.get(), nullptr, false, false, false));
    iw::OPtr<iw::PrintPreviewMgr> manager(iw::NewPrintPreviewMgr(job.get(), Pane()));
    for (int i = 0; i < 50; ++i)
        manager->AddPreview(1);
    for (auto _ : state) {
        manager->ConfigureAll();
        manager->RedrawAll();
    }
    // The manager was made from the job and the job from the document, so they are released in
    // that order before the document closes.
    manager = nullptr;
    job = nullptr;
    doc->Close();
}
BENCHMARK(BM_RedrawAllFiftyPreviews);

void BM_PaintPreviewOfTwentyThousandWithMarks(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::PortInit();
    iw::OPtr<iw::DocMan> doc = iw::testdoc::NewNativeDocMan();
    iw::OPtr<iw::Color6> ink(iw::testdoc::SharedCmyk(20000, 40000, 60000, 10000));
    iw::Layer* layer = doc->AccessBlock()->GetDefaultLayer();
    for (int k = 0; k < 20000; ++k) {
        // The marks form 100 columns, 5.5 apart, and 200 rows, 3.6 apart, so rectangles of 4 by 3
        // leave gaps; the last one starts at 554.5, 726.4.
        const iw::Fixed x = iw::DoubleToFixed(10 + (k % 100) * 5.5), y = iw::DoubleToFixed(10 + (k / 100) * 3.6);
        iw::OPtr<iw::Path> mark(iw::testdoc::FilledRect(iw::FixedRect{x, y, x + iw::DoubleToFixed(4), y + iw::DoubleToFixed(3)}, ink.get()));
        mark->AddTo(layer, iw::kAppendIndex);
    }
    // NewPrintPreview is handed no document, so the current one is set before the preview is made.
    // It is cleared again below, before the document closes.
    iw::SetCurrentDocMan(doc.get());
    const iw::FixedRect paper{0, 0, 612 * iw::kFixedOne, 792 * iw::kFixedOne};
    // This is the paper less a margin of 18 on each side: 612 - 18 = 594 and 792 - 18 = 774.
    const iw::FixedRect imageable{18 * iw::kFixedOne, 18 * iw::kFixedOne, 594 * iw::kFixedOne, 774 * iw::kFixedOne};
    iw::OPtr<iw::PrintPreview> preview(iw::NewPrintPreview(
        1, paper, &imageable, nullptr, iw::kPrintPreviewCrop | iw::kPrintPreviewRegistration | iw::kPrintPreviewFit, Pane()));
    plat::Bitmap bitmap = plat::Bitmap::create(340, 310, 32);
    auto dc = plat::DC::onBitmap(bitmap);
    for (auto _ : state) {
        preview->SetRect(iw::FixedRect{}, iw::previewkind::kBoth);
        // Invalidating before each Paint keeps a pass from merely reusing the picture of the one
        // before.
        preview->Invalidate();
        preview->Paint(*dc);
    }
    preview = nullptr;
    iw::SetCurrentDocMan(nullptr);
    doc->Close();
    iw::PortShutdown();
}
BENCHMARK(BM_PaintPreviewOfTwentyThousandWithMarks);

void BM_SettingsFileTenThousandRoundTrips(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::OPtr<iw::DocMan> doc = iw::testdoc::NewNativeDocMan();
    iw::OPtr<iw::PrintDoc> settings(iw::PrintDoc::Create(doc.get(), nullptr, false, false, false));
    // Reading goes into a second object, so the values written stay unchanged through all the
    // round trips.
    iw::OPtr<iw::PrintDoc> back(iw::PrintDoc::Create(doc.get(), nullptr, false, false, false));
    // The nested parentheses make the name a harder case than plain text for the writer and the
    // reader.
    iw::PutTagString(settings.get(), iw::printtag::kPaperName, "Letter (nested (parentheses))");
    iw::PutTagBool(settings.get(), iw::printtag::kCropMarks, true);
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/iw-bench-settings-" + std::to_string(::getpid()) + ".prp";
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) {
            // Writing comes first, since the first read needs the file to exist.
            benchmark::DoNotOptimize(settings->WriteSettings(path));
            benchmark::DoNotOptimize(back->ReadSettings(path));
        }
    std::remove(path.c_str());
    settings = nullptr;
    back = nullptr;
    doc->Close();
}
// One iteration already holds the 10,000 round trips, so the reported time is for all of them
// together.
BENCHMARK(BM_SettingsFileTenThousandRoundTrips)->Iterations(1);

void BM_ParseThousandRanges(benchmark::State& state) {
    std::vector<std::string> texts;
    // Text 6 is "7-3, 7<, 7>", a range that runs backwards, while text 10 is "11-31, 2<, 11>". All
    // numbers stay within 1 to 40, the page count given to the parser.
    for (int i = 0; i < 1000; ++i)
        texts.push_back(std::to_string(1 + i % 40) + "-" + std::to_string(1 + (i * 7) % 40) + ", " +
                        std::to_string(1 + i % 9) + "<, " + std::to_string(1 + i % 13) + ">");
    std::vector<uint8_t> pages;
    for (auto _ : state)
        for (const std::string& t : texts)
            benchmark::DoNotOptimize(iw::ParsePageRange(t, 40, &pages));
}
BENCHMARK(BM_ParseThousandRanges);

}  // namespace
