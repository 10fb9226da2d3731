// Clipboard and page commands over large documents: cutting 10,000 selected
// elements and undoing the cut, pasting 10,000 elements and undoing the
// paste, and deleting a page with the 5,000 elements on it and undoing that.

#include <benchmark/benchmark.h>

#include <memory>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Db/CommandStack.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Command/PageCmd.h"
#include "Core/Command/PasteCmd.h"
#include "Core/Command/PasteBd.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw::clipboard_command_bench {
namespace {

// Measures large edits together with their undo, so that the document is back in its starting
// state for the next pass. The cut goes through the document's own undo, while paste and page
// deletion run Do and Undo directly on a command built in the pass. AddRects fills and selects the
// default layer beforehand. Documents and commands live in an inner block, so they are gone before
// the closing runtime reset.
constexpr int kCutElements = 10000;
constexpr int kPageElements = 5000;

// Rectangles of one point on a grid of 100 columns from (x, y), all
// selected.
void AddRects(DocMan* doc, int count, int x, int y) {
    Layer* layer = doc->GetDefaultLayer();
    OPtr<List> all(NewList(classid::kElement));
    for (int i = 0; i < count; ++i) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc);
            // Index i gives column i % 100 and row i / 100. With x and y 0, i = 250 lands in
            // column 50, row 2: a square from (50, 2) to (51, 3).
            const Fixed x0 = (x + i % 100) * 65536;
            const Fixed y0 = (y + i / 100) * 65536;
            p = NewRectPath(FixedRect{x0, y0, x0 + 65536, y0 + 65536});
        }
        doc->InsertElement(p.get(), layer, kAppendIndex);
        all->Append(p.get());
    }
    // The selection is set once from the complete list, after the last insertion.
    doc->SetSelection(all.get(), false);
}

void BM_CutAndUndoTenThousand(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        auto doc = std::make_unique<DocMan>();
        AddRects(doc.get(), kCutElements, 0, 0);
        // A copy of the list, independent of the document's current selection, lets the loop
        // select the same elements again after every cut.
        OPtr<List> all(static_cast<List*>(doc->GetSelection()->Clone()));
        for (auto _ : state) {
            CutSelection(doc.get(), nullptr, nullptr);
            doc->UndoCommand();
            // CutSelection works on the selection, so it is set again before the next pass, with
            // the clock stopped to keep this out of the result.
            state.PauseTiming();
            doc->SetSelection(all.get(), false);
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * kCutElements);
        // The pasteboard is reached through a global accessor and is not part of doc, so it is
        // emptied here, before the document and the runtime state go away.
        PasteBd::Get().Clear();
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_CutAndUndoTenThousand)->Unit(benchmark::kMillisecond);

void BM_PasteAndUndoTenThousand(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        auto doc = std::make_unique<DocMan>();
        AddRects(doc.get(), kCutElements, 0, 0);
        // The pasteboard is filled once, outside the timing; every pass below pastes these same
        // contents.
        CopySelection(doc.get(), nullptr, nullptr, nullptr, nullptr);
        doc->SetSelection(nullptr, false);
        for (auto _ : state) {
            // Building the command is part of the measured time. The point (200, 200) lies outside
            // the copied grid, which covers 0 to 100 both ways.
            OPtr<PasteCmd> paste(PasteCmd::Create(doc.get(), nullptr, nullptr, PasteBd::Get().Contents(), 1,
                                                  FixedPoint{200 * 65536, 200 * 65536}, FixedRect{}, kPasteOrderPlain,
                                                  nullptr, false, kPasteFlags));
            paste->Do();
            paste->Undo();
        }
        state.SetItemsProcessed(state.iterations() * kCutElements);
        PasteBd::Get().Clear();
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_PasteAndUndoTenThousand)->Unit(benchmark::kMillisecond);

void BM_DeletePageAndUndoFiveThousand(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        auto doc = std::make_unique<DocMan>();
        OPtr<Layer> pages(NewLayer(kLayerVisible | kLayerPages, nullptr));
        doc->InsertElement(pages.get(), nullptr, 0);
        OPtr<Layer> guides(NewLayer(kLayerVisible | kLayerForeground | kLayerGuides, nullptr));
        doc->InsertElement(guides.get(), nullptr, kAppendIndex);
        MList* list = doc->GetPageList();
        // The page is a plain pointer taken from the document's page list. All passes use it
        // again, so Undo has to bring back this same page.
        Object* page = list->At(0);
        PutTagFixed(page, tag::kPageX, 0);
        PutTagFixed(page, tag::kPageY, 0);
        // The page is 200 by 100 points from the origin. The 5,000 squares fill 100 columns and 50
        // rows from the same corner, so they all lie on it.
        PutTagFixed(page, tag::kPageWidth, 200 * 65536);
        PutTagFixed(page, tag::kPageHeight, 100 * 65536);
        OPtr<PageElem> element;
        {
            CurrentDocContextScope scope(doc.get());
            element = NewPageElem(pages.get(), page);
        }
        doc->InsertElement(element.get(), pages.get(), kAppendIndex);
        AddRects(doc.get(), kPageElements, 0, 0);
        for (auto _ : state) {
            // The command is made anew in every pass, so collecting what goes with the page is
            // timed as well as Do and Undo.
            OPtr<AssocCmd> cmd = DeletePageCmd(doc.get(), nullptr, page, true);
            cmd->Do();
            cmd->Undo();
        }
        state.SetItemsProcessed(state.iterations() * kPageElements);
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_DeletePageAndUndoFiveThousand)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::clipboard_command_bench
