// The option dialogs in the running program (offscreen): each dialog opened
// through its own opener, filled from what it edits (InitDialog) and
// committed with OK, one dialog a round, 1,000 rounds a row. OK is posted
// when the dialog's modal loop first runs out of events (the frame gets
// EnterIdle then), so a round holds the template's controls made, the
// fill, one turn of the loop, the commit and the window destroyed.
//
// Beside them the document report of a 20,000-element document (filled
// and stroked rectangles, every tenth with a halftone screen, on 20
// pages) with every report option on, written to memory as the report
// command does before it shows the viewer.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchProgram.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Pages.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Paint/Halftone.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MWindow.h"
#include "Win/Panels/OutputOptionsDialog.h"
#include "Win/Panels/PageSetupDialog.h"
#include "Win/Panels/RunaroundDlg.h"
#include "Win/Panels/UnitsDialog.h"
#include "Win/Shell/DocumentReport.h"
#include "Win/Shell/FileOptionDialogs.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/support/DocumentBuilders.h"
#include "tools/FreeTool.h"
#include "tools/InkwrightTool.h"
#include "tools/KnifeTool.h"
#include "tools/PolygonOptionsDialog.h"
#include "tools/ToolOptionDialogs.h"
#include "tools/TraceTool.h"

namespace option_dialogs_bench {

namespace fs = std::filesystem;
using namespace iw;

constexpr Fixed Pt(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }

struct ProgramFixture : benchprogram::BenchProgram {
    plat::WndProc frameProc;
    int32_t answered = 0;  // dialogs sent OK
    plat::WindowId lastDialog = 0;

    ProgramFixture() : BenchProgram("option-dialogs") {
        Start();
        ShowFrame();
        NewDocument();
        // The frame answers each modal dialog's first idle turn with OK.
        frameProc = plat::setProc(frame, [this](plat::Event& e) -> intptr_t {
            if (e.kind == plat::Ev::EnterIdle && e.wparam == plat::MSGF_DIALOGBOX && e.lparam) {
                // OK at the first idle turn; a dialog that OK keeps open
                // (the units dialog's Save) is closed at its next one.
                const auto dialog = static_cast<plat::WindowId>(e.lparam);
                const bool again = dialog == lastDialog;
                const uint32_t button = again ? plat::IDCANCEL : plat::IDOK;
                plat::post(dialog, plat::Ev::Command, button, button, intptr_t(plat::dlgItem(dialog, button)));
                if (!again)
                    ++answered;
                lastDialog = dialog;
                return 0;
            }
            return frameProc ? frameProc(e) : plat::defaultProc(e);
        });
    }
};

ProgramFixture& Program() {
    static ProgramFixture* fixture = new ProgramFixture();  // lives for the program run
    return *fixture;
}

// One row per dialog: its opener, run once a round.
struct DialogRow {
    const char* name;
    std::function<void(ProgramFixture&)> open;
};

std::vector<DialogRow>& Rows() {
    static std::vector<DialogRow> rows = {
        {"Units", [](ProgramFixture& f) { EditUnits(f.doc); }},
        {"Pencil", [](ProgramFixture&) { RunPencilOptions(); }},
        {"Knife", [](ProgramFixture&) { RunKnifeOptions(); }},
        {"Polygon", [](ProgramFixture&) { RunPolygonOptions(); }},
        {"Rectangle", [](ProgramFixture&) { RunRectangleOptions(); }},
        {"Pointer", [](ProgramFixture&) { RunPointerOptions(nullptr); }},
        {"Lasso", [](ProgramFixture&) { RunLassoOptions(nullptr); }},
        {"Freeform", [](ProgramFixture&) { RunFreeformOptions(); }},
        {"Wand", [](ProgramFixture&) { RunWandOptions(); }},
        {"AutoTrace",
         [](ProgramFixture&) {
             TraceOptions options;
             RunTraceOptions(&options);
         }},
        {"ReportOptions", [](ProgramFixture&) { RunReportOptions(); }},
        {"OutputOptions", [](ProgramFixture&) { RunOutputOptions(); }},
        {"Runaround",
         [](ProgramFixture&) {
             bool on = true;
             Fixed standoffs[4] = {Pt(6), Pt(6), Pt(12), Pt(12)};
             RunRunaroundDlg(&on, standoffs, nullptr);
         }},
        {"PageSetupEdit",
         [](ProgramFixture& f) {
             MList* pages = f.doc->GetPageList();
             RunPageSetup(f.doc, nullptr, pages->At(0), true);
         }},
        {"BitmapExportOptions",
         [](ProgramFixture&) {
             int16_t format = 1, resolution = 300;
             uint8_t first = 1, second = 0;
             RunBitmapSaveOptions(&format, &resolution, &first, &second, nullptr);
         }},
    };
    return rows;
}

void BM_OptionDialogOpenFillCommit(benchmark::State& state) {
    ProgramFixture& f = Program();
    if (!f.doc) {
        state.SkipWithError("the program did not start");
        return;
    }
    const DialogRow& row = Rows()[size_t(state.range(0))];
    state.SetLabel(row.name);
    const int32_t before = f.answered;
    for (auto _ : state) {
        f.lastDialog = 0;
        row.open(f);
    }
    // Every round showed its dialog and ended it with OK.
    state.counters["dialogs"] = double(f.answered - before);
    if (f.answered - before != int32_t(state.iterations()))
        state.SkipWithError("a round showed no dialog");
}
BENCHMARK(BM_OptionDialogOpenFillCommit)
    ->DenseRange(0, 14)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

void BM_DocumentReport20000Elements(benchmark::State& state) {
    ProgramFixture& f = Program();
    if (!f.doc) {
        state.SkipWithError("the program did not start");
        return;
    }
    static bool built = false;
    if (!built) {
        built = true;
        MList* pages = f.doc->GetHeader()->GetPageList();
        while (pages->Count() < 20) {
            OPtr<VMpObj> page(NewPageRecord(0, 0, false, Pt(612), Pt(792)));
            if (!PlacePage(pages, page.get(), false, nullptr))
                break;
            pages->Append(page.get());
        }
        CurrentDocContextScope scope(f.doc);
        OPtr<Halftone> screen(NewHalftone(MNameIntern("Round dot"), Pt(45), 133));
        for (int32_t i = 0; i < 20000; ++i) {
            const FixedRect area = PageGetRect(pages->At(i % pages->Count()));
            const Fixed x = area.x0 + Pt(10 + (i / 20) % 40 * 14), y = area.y0 + Pt(10 + (i / 800) * 30);
            OPtr<Color6> ink(testdoc::SharedCmyk(uint16_t(i * 131), uint16_t(i * 71), 0, 0));
            OPtr<Path> rect(testdoc::FilledRect(FixedRect{x, y, x + Pt(12), y + Pt(12)}, ink.get()));
            if (i % 10 == 0)
                rect->SetAttr(PropKey(Key::kHalftone), screen.get());
            f.doc->InsertElement(rect.get(), f.doc->GetDefaultLayer(), kAppendIndex);
        }
    }
    ReportOptions& table = ReportOptionTable();
    for (int32_t g = 0; g < kReportSections; ++g)
        for (int32_t i = 0; i < kReportItemsUsed[g]; ++i)
            table[size_t(g)][size_t(i)] = 1;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string report = CurrentDocumentReport();
        bytes = report.size();
        benchmark::DoNotOptimize(report.data());
    }
    state.counters["report_bytes"] = double(bytes);
}
BENCHMARK(BM_DocumentReport20000Elements)->Unit(benchmark::kMillisecond);

}  // namespace option_dialogs_bench
