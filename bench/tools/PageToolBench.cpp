// Speed of the page commands over large documents: the page tool moving 50
// selected pages that carry 20,000 elements between them (every move is
// one undoable command, undone before the next round), and Select All on
// Page in a document of 100,000 elements, 30,000 of them on the page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Core/Command/PageCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/DrawPort.h"
#include "tools/PageTool.h"

namespace page_tool_bench {

constexpr iw::Fixed Pt(double v) { return static_cast<iw::Fixed>(v * 65536.0); }

std::unique_ptr<iw::DocMan> NewDocument() {
    iw::Runtime::Get().Reset();
    iw::RegisterPrefs();
    iw::PortInit();
    auto doc = std::make_unique<iw::DocMan>();
    iw::SetCurrentDocMan(doc.get());
    return doc;
}

void Finish(std::unique_ptr<iw::DocMan>& doc) {
    iw::SetCurrentDocMan(nullptr);
    doc.reset();
    iw::PortShutdown();
    iw::Runtime::Get().Reset();
}

// count 4-point squares spread over the rectangle in rows 6 points apart,
// a new layer every 25,000 (a layer holds at most 32,767 elements).
void FillWithSquares(iw::DocMan* doc, const iw::FixedRect& r, int count, iw::Layer*& layer, int& inLayer) {
    iw::OPtr<iw::Color6> ink(iw::NewColor6());
    iw::OPtr<iw::BasicFill> fill(iw::MakeBasicFill(ink.get()));
    const int columns = std::max(1, int(iw::FixedToDouble(r.x1 - r.x0) / 6.0) - 1);
    for (int i = 0; i < count; ++i) {
        if (inLayer == 25000) {
            iw::OPtr<iw::Layer> next(iw::NewLayer(iw::kLayerForeground | iw::kLayerVisible, nullptr));
            doc->GetLayers()->Append(next.get());
            layer = next.get();
            inLayer = 0;
        }
        const double x = iw::FixedToDouble(r.x0) + 1 + (i % columns) * 6.0;
        const double y = iw::FixedToDouble(r.y0) + 1 + (i / columns) * 6.0;
        iw::OPtr<iw::Path> e(iw::NewRectPath(iw::FixedRect{Pt(x), Pt(y), Pt(x + 4), Pt(y + 4)}));
        e->SetAttr(iw::PropKey(iw::Key::kFill), fill.get());
        doc->InsertElement(e.get(), layer, iw::kAppendIndex, false, false, false, false);
        ++inLayer;
    }
}

// 50 pages of 300 x 300 points (the first and 49 added by the page
// command), 400 squares on each.
void BM_PageToolMove50PagesWith20000Elements(benchmark::State& state) {
    auto doc = NewDocument();
    iw::MList* pages = doc->GetPageList();
    if (!pages || pages->Count() == 0) {
        state.SkipWithError("no page list");
        return;
    }
    // 49 more pages in rows of 10, 50 points apart.
    for (int i = 1; i < 50; ++i) {
        iw::OPtr<iw::VMpObj> page(iw::NewPageRecord(0, 0, false, Pt(300), Pt(300)));
        iw::PutTagFixed(page.get(), iw::tag::kPageX, Pt(1000 + (i % 10) * 350.0));
        iw::PutTagFixed(page.get(), iw::tag::kPageY, Pt(1000 + (i / 10) * 350.0));
        pages->Append(page.get());
    }
    doc->SetValue("PageList", pages);
    std::vector<iw::Object*> all;
    iw::Layer* layer = doc->GetDefaultLayer();
    int inLayer = 0;
    for (int32_t i = 0; i < pages->Count(); ++i) {
        all.push_back(pages->At(i));
        FillWithSquares(doc.get(), iw::PageGetRect(pages->At(i)), 20000 / pages->Count(), layer, inLayer);
    }
    iw::PageTool* tool = iw::GetPageTool();
    tool->SelectPages(all);
    // A move that stays clear of every other page: a point, and back.
    for (auto _ : state) {
        tool->MoveSelectedPages(doc.get(), Pt(1), 0);
        state.PauseTiming();
        doc->UndoCommand();
        state.ResumeTiming();
    }
    state.counters["pages"] = double(pages->Count());
    tool->ClearPageSelection();
    Finish(doc);
}
BENCHMARK(BM_PageToolMove50PagesWith20000Elements)->Unit(benchmark::kMillisecond);

// Select All on Page: 100,000 squares on one large page.
void BM_SelectAllOnPage100000(benchmark::State& state) {
    auto doc = NewDocument();
    iw::MList* pages = doc->GetPageList();
    iw::Object* page = pages && pages->Count() > 0 ? pages->At(0) : nullptr;
    if (!page) {
        state.SkipWithError("no page");
        return;
    }
    iw::PutTagFixed(page, iw::tag::kPageWidth, Pt(2000));
    iw::PutTagFixed(page, iw::tag::kPageHeight, Pt(2000));
    doc->SetValue("CurrentPage", page);
    iw::Layer* layer = doc->GetDefaultLayer();
    int inLayer = 0;
    // The page holds 30,000 of them (a list holds fewer than 32,000
    // entries, so no selection can be larger); the others lie on the
    // pasteboard beside it, and the page's hit test walks them all.
    const iw::FixedRect pageRect = iw::PageGetRect(page);
    FillWithSquares(doc.get(), pageRect, 30000, layer, inLayer);
    const iw::FixedRect beside{pageRect.x1 + Pt(100), pageRect.y0, pageRect.x1 + Pt(4100), pageRect.y1 + Pt(2000)};
    FillWithSquares(doc.get(), beside, 70000, layer, inLayer);
    try {
        doc->SelectOnCurrentPage(1);
    } catch (const iw::ExceptionRec& e) {
        state.SkipWithError(("select on page: error " + std::to_string(e.code())).c_str());
        Finish(doc);
        return;
    }
    iw::List* selection = doc->GetSelection();
    state.counters["selected"] = selection ? double(selection->Count()) : 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        doc->SelectAllOrNone(false);
        state.ResumeTiming();
        doc->SelectOnCurrentPage(1);
    }
    Finish(doc);
}
BENCHMARK(BM_SelectAllOnPage100000)->Unit(benchmark::kMillisecond);

}  // namespace page_tool_bench
