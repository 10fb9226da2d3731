// Master pages and symbols at scale: applying one master page to the 200
// pages of a document and undoing it; drawing a page whose master page holds
// 2,000 elements; and the commit of a symbol edit (new contents, instances
// kept) that 10,000 instances show, done and undone.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Core/Command/MasterPageBuilders.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DocContext.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "platform/gfx.h"

namespace iw::master_page_bench {
namespace {

// Times three document commands or drawings that touch many objects through one shared definition.
// PagedDocument lays out the pages, and its Master method makes a master page and fills that
// page's own document with small rectangles; the first two benchmarks apply the result to pages,
// one timing the command and the other the drawing. The third needs no pages and builds its own
// document of symbol instances, with a second document holding the edited artwork. The command
// benchmarks undo their work in each round, so that every round starts from the same state.
Fixed Pt(double v) {
    return DoubleToFixed(v);
}

// A document of `count` pages of 60 x 40 points, 20 to a row, 100 points
// apart, on its own pages layer.
struct PagedDocument {
    // The count must be at least 1, because the first page is read without a check when the
    // current page is set.
    explicit PagedDocument(int count) {
        doc = std::make_unique<DocMan>();
        pagesLayer = OPtr<Layer>(NewLayer(kLayerVisible | kLayerPages, nullptr));
        doc->InsertElement(pagesLayer.get(), nullptr, 0);
        MList* list = doc->GetPageList();
        // The pages a new document brings along are taken from the front until none is left.
        // Guides and page are parted in both directions before the record is removed, so that
        // neither still refers to the other.
        while (list->Count() > 0) {
            Object* old = list->At(0);
            if (auto* group = ObjectCast<Element>(PageGetGuideGroup(old))) {
                SetGuidesPage(group, nullptr);
                PageSetGuideGroup(old, nullptr);
            }
            list->RemoveAt(0);
        }
        for (int i = 0; i < count; ++i) {
            OPtr<VMpObj> page(NewPageRecord(kPaperCustom, 0, false, Pt(60), Pt(40)));
            // Page 45, for example, falls in column 5 of row 2 and so lies at x 500, y 200.
            PutTagFixed(page.get(), tag::kPageX, Pt(100.0 * (i % 20)));
            PutTagFixed(page.get(), tag::kPageY, Pt(100.0 * (i / 20)));
            PageSetGuideGroup(page.get(), nullptr);
            PageSetGuides(page.get(), nullptr);
            list->Append(page.get());
            OPtr<PageElem> element;
            {
                // The new element is made with this document as the current one; the scope ends
                // before the element is inserted.
                CurrentDocContextScope scope(doc.get());
                element = NewPageElem(pagesLayer.get(), page.get());
            }
            doc->InsertElement(element.get(), pagesLayer.get(), kAppendIndex);
            // These are plain pointers that own nothing, so they can be used only while the
            // document keeps its page records.
            pages.push_back(page.get());
        }
        doc->SetValue("CurrentPage", pages[0]);
        // Runs once the list is complete, since it is given the whole list and not a single page.
        ComputeBleedStrips(list);
    }
    // The undone and done commands are let go while the document still exists, and the
    // subdocuments are closed before it is destroyed. Counting down keeps the remaining indexes
    // valid should a Close take its entry out of the list.
    ~PagedDocument() {
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        if (MList* subs = doc->GetSubDocuments())
            for (int32_t i = subs->Count() - 1; i >= 0; --i)
                if (auto* sub = ObjectCast<DocMan>(subs->At(i)))
                    sub->Close();
        doc.reset();
    }
    // A master page made from the first page with `elements` small
    // rectangles on the default layer.
    MasterPageSymbolClass* Master(int elements) {
        OPtr<MasterPageCmd> command(NewMasterPageCmd(doc.get(), MNameIntern("New Master Page")));
        MasterPageSymbolClass* master = command->NewMasterPage(nullptr, pages[0], 0, false);
        doc->DoCommand(command.get());
        // The rectangles go into the master page's own document, which exists apart from the one
        // that holds the pages.
        MasterPageDocMan* masterDoc = master->GetDocMan();
        OPtr<Color6> black(NewColor6());
        black->SetCMYK(0, 0, 0, 65535);
        OPtr<BasicFill> fill(MakeBasicFill(black.get()));
        for (int i = 0; i < elements; ++i) {
            OPtr<Path> p;
            {
                CurrentDocContextScope scope(masterDoc);
                // Fifty rectangles to a row, sized so that 2,000 of them just fit the 60 x 40
                // page: the last one, i = 1999, starts at x 58.8, y 39 and ends at x 59.8, y 39.8.
                const double x = (i % 50) * 1.2, y = (i / 50) * 1.0;
                p = NewRectPath(FixedRect{Pt(x), Pt(y), Pt(x + 1), Pt(y + 0.8)});
                p->SetAttr(PropKey(Key::kFill), fill.get());
            }
            masterDoc->InsertElement(p.get(), doc->GetDefaultLayer(), kAppendIndex);
        }
        return master;
    }
    std::unique_ptr<DocMan> doc;
    OPtr<Layer> pagesLayer;
    std::vector<Object*> pages;
};

// Apply Master Page on all 200 pages (each page's record, master-page
// instance and layer instance), then its undo.
void BM_ApplyMasterPageTo200PagesAndUndo(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        // The inner block destroys the paged document and the list before the runtime is reset.
        PagedDocument paged(200);
        MasterPageSymbolClass* master = paged.Master(20);
        OPtr<MList> all(NewMList(classid::kObject));
        for (Object* page : paged.pages)
            all->Append(page);
        for (auto _ : state) {
            if (!ApplyMasterPageToPages(paged.doc.get(), all.get(), master, false))
                state.SkipWithError("the master page was not applied");
            // Takes the master page off again, so the next round applies it to pages in their
            // first state. The undo is part of the measured time.
            paged.doc->UndoCommand();
        }
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_ApplyMasterPageTo200PagesAndUndo)->Unit(benchmark::kMillisecond)->UseRealTime();

// One page's layer instance of a master page holding 2,000 elements drawn
// into a 200 x 200 bitmap (one point a pixel), clipped to the page.
void BM_DrawPageOfMasterArtwork(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        PagedDocument paged(1);
        MasterPageSymbolClass* master = paged.Master(static_cast<int>(state.range(0)));
        OPtr<MList> one(NewMList(classid::kObject));
        one->Append(paged.pages[0]);
        ApplyMasterPageToPages(paged.doc.get(), one.get(), master, false);
        Layer* layer = paged.doc->GetDefaultLayer();
        Element* instance = nullptr;
        // Stops at the first element of the wanted kind; the pointer stays null when the layer has
        // none, and the benchmark then reports an error in place of a time.
        for (int16_t i = 0; i < layer->GetCount() && !instance; ++i)
            if (layer->GetElem(i)->IsKindOf(classid::kMasterPageLayerInstance))
                instance = layer->GetElem(i);
        if (!instance) {
            state.SkipWithError("no layer instance");
        } else {
            PortInit();
            plat::Bitmap bitmap = plat::Bitmap::create(200, 200, 32);
            std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(bitmap);
            CanvasContext context;
            context.dc = dc.get();
            OPtr<MCanvas> canvas(NewMCanvasForContext(&context));
            PortPush();
            PortSetCanvas(canvas.get());
            // With the identity matrix a point maps to a pixel, so the single page at the origin
            // takes up 60 x 40 of the 200 x 200 pixels.
            PortSetMatrix(kIdentityMatrix);
            for (auto _ : state) {
                // The bitmap is cleared inside the timed loop, so a small share of the result is
                // this fill. It also means that the count below sees the last drawing alone.
                dc->fillRect(plat::Rect{0, 0, 200, 200}, plat::Brush::solid(plat::rgb(255, 255, 255)));
                DrawInfo info;
                info.document = paged.doc.get();
                instance->Draw(info);
            }
            // The artwork was drawn: some pixels are no longer white.
            int marked = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    marked += (bitmap.pixel(x, y) & 0xFFFFFF) != plat::rgb(255, 255, 255);
            state.counters["marked_pixels"] = marked;
            if (marked == 0)
                state.SkipWithError("nothing was drawn");
            // The port was given the canvas, so it is shut down before the canvas is released; the
            // canvas in turn goes before the device context and bitmap beneath it.
            PortShutdown();
            canvas.reset();
        }
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_DrawPageOfMasterArtwork)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A symbol edit committed with auto-update on: the symbol command that
// gives the symbol its new contents keeping the instances (every one of the
// 10,000 shows the new artwork at once), then its undo.
void BM_CommitSymbolEditUsedBy10000Instances(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        auto doc = std::make_unique<DocMan>();
        Layer* layer = doc->GetDefaultLayer();
        OPtr<Path> art;
        {
            CurrentDocContextScope scope(doc.get());
            art = NewRectPath(FixedRect{Pt(0), Pt(0), Pt(10), Pt(10)});
        }
        OPtr<UString> name(NewUString("Mark"));
        OPtr<SymbolClass> symbol(NewSymbolClass(name.get(), art.get()));
        for (int i = 0; i < 10000; ++i) {
            FixedMatrix at;
            // A grid of 100 by 100 with 12 points between origins, which leaves gaps of 2 points
            // around the 10-point squares. The last instance sits at 1188, 1188.
            MtxSetTranslate(at, Pt((i % 100) * 12.0), Pt((i / 100) * 12.0));
            OPtr<SymbolInstance> instance;
            {
                CurrentDocContextScope scope(doc.get());
                instance = NewSymbolInstance(symbol.get());
                instance->SetInstanceMatrix(at);
            }
            doc->InsertElement(instance.get(), layer, kAppendIndex);
        }
        // Holds the edited artwork apart from the document under test, and is passed to the
        // command as the place the new contents come from.
        auto scratch = std::make_unique<DocMan>();
        OPtr<Path> edited;
        {
            CurrentDocContextScope scope(scratch.get());
            // At 14 x 8 against the old 10 x 10, the edit changes the extent of the symbol and not
            // just its look.
            edited = NewRectPath(FixedRect{Pt(0), Pt(0), Pt(14), Pt(8)});
        }
        scratch->InsertElement(edited.get(), scratch->GetDefaultLayer(), kAppendIndex);
        OPtr<MList> contents(NewMList(classid::kElement));
        contents->Append(edited.get());
        for (auto _ : state) {
            // A new command is made for each round, so its construction is timed together with the
            // commit and the undo.
            OPtr<SymbolCmd> command(NewSymbolCmd(doc.get(), MNameIntern("Edit Symbol")));
            command->UpdateContents(symbol.get(), contents.get(), true, false, scratch.get());
            doc->DoCommand(command.get());
            doc->UndoCommand();
        }
        // The document lets go of its last command before either document is destroyed, as that
        // command was handed both of them.
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        scratch.reset();
        doc.reset();
    }
    Runtime::Get().Reset();
}
BENCHMARK(BM_CommitSymbolEditUsedBy10000Instances)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace iw::master_page_bench
