// The document page's page overview in the running program (offscreen) on
// a document of 500 pages: the overview's whole repaint in the
// whole-document mode (every page framed and, around the current page,
// numbered), and one drag of a page across the overview (press, 24 motion
// steps each constrained against the free space of the other 499 pages and
// their corners, release with the move command), undone between runs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchProgram.h"
#include "Core/Command/PageCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MWindow.h"
#include "Win/Panels/DocInfo.h"
#include "Win/Panels/PageOverview.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace page_overview_bench {

namespace fs = std::filesystem;
using namespace iw;

constexpr int32_t kPages = 500;

struct OverviewFixture : benchprogram::BenchProgram {
    DocInfoAide* sheet = nullptr;
    plat::WindowId overview = 0;

    OverviewFixture() : BenchProgram("page-overview") {
        Start();
        ShowFrame();
        NewDocument();
        FixedRect area{0, 0, 16092 * kFixedOne, 16092 * kFixedOne};
        // Pages of 288 x 360 points: 500 of them fit the pasteboard with
        // the room kept between pages.
        try {
            AddPagesCmd(doc, nullptr, kPages - 1, kPaperCallersSize, 288 * kFixedOne, 360 * kFixedOne, 0, false, &area,
                        nullptr);
        } catch (const ExceptionRec&) {
        }
        auto* page = ObjectCast<DocInfo>(app->ShowPanel(classid::kDocInfo, true, true, true));
        sheet = page ? ObjectCast<DocInfoAide>(page->PeekAide()) : nullptr;
        overview = sheet ? plat::dlgItem(sheet->Window(), DocInfoAide::kOverview) : 0;
    }

    void Mode(uint32_t id) {
        if (sheet)
            plat::send(sheet->Window(), plat::Ev::Command, id, plat::makeWparam(id, plat::BN_CLICKED), 0);
    }
    void Mouse(plat::Ev kind, uint32_t button, plat::Point at, uint32_t keys) {
        plat::send(overview, kind, button, keys, plat::makeLparam(at.x, at.y));
    }
};

OverviewFixture& Fixture() {
    static OverviewFixture* fixture = new OverviewFixture();  // lives for the program run
    return *fixture;
}

void BM_PageOverviewPaint500Pages(benchmark::State& state) {
    OverviewFixture& f = Fixture();
    if (!f.overview || !f.doc || f.doc->GetPageList()->Count() != kPages) {
        state.SkipWithError("no overview of 500 pages");
        return;
    }
    f.Mode(state.range(0) ? DocInfoAide::kModeWhole : DocInfoAide::kModeFifth);
    for (auto _ : state) {
        plat::invalidate(f.overview, static_cast<const plat::Rect*>(nullptr), false);
        plat::update(f.overview);
    }
    state.SetLabel(state.range(0) ? "whole document" : "around the current page");
}
BENCHMARK(BM_PageOverviewPaint500Pages)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PageOverviewDragAcross500Pages(benchmark::State& state) {
    OverviewFixture& f = Fixture();
    if (!f.overview || !f.doc) {
        state.SkipWithError("no overview");
        return;
    }
    f.Mode(DocInfoAide::kModeWhole);
    MList* pages = f.doc->GetPageList();
    const plat::Rect client = plat::clientRect(f.overview);
    int64_t moves = 0;
    for (auto _ : state) {
        Object* page = pages->At(0);
        plat::Rect r{};
        DocRectToOverview(PageGetRect(page), GetOverviewArea(), client, &r);
        const plat::Point from{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        f.Mouse(plat::Ev::ButtonDown, plat::VK_LBUTTON, from, plat::MK_LBUTTON);
        for (int32_t step = 1; step <= 24; ++step)
            f.Mouse(plat::Ev::MouseMove, 0,
                    {from.x + (client.right - from.x) * step / 25, from.y + (client.bottom - from.y) * step / 25},
                    plat::MK_LBUTTON);
        const int32_t before = f.doc->GetCommandStack()->GetPosition();
        f.Mouse(plat::Ev::ButtonUp, plat::VK_LBUTTON, {client.right - 2, client.bottom - 2}, 0);
        state.PauseTiming();
        if (f.doc->GetCommandStack()->GetPosition() != before) {
            ++moves;
            f.doc->UndoCommand();
        }
        state.ResumeTiming();
    }
    state.counters["moved"] = double(moves);
}
BENCHMARK(BM_PageOverviewDragAcross500Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace page_overview_bench
