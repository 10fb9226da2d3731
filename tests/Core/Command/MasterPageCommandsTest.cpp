// Master pages made, applied, changed and released on a document with
// three pages: every command undoes to the container bytes of before and
// redoes to its effect; the master artwork drawn beneath a page against the
// same artwork pasted onto the page; Ghostscript's box of the PostScript
// of two pages using one master page.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/MasterPageBuilders.h"
#include "Core/Command/Paster.h"
#include "Core/Command/SymbolImportCmd.h"
#include "Core/Command/SymbolLibraryCmds.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"
#include "support/GhostscriptBBox.h"
#include "tests/Core/Db/ElemTestUtil.h"
#include "platform/gfx.h"

namespace iw::master_page_commands_test {
namespace {

using testlit::F;

// Pages of 60 x 40 points without bleed: two side by side 40 points apart,
// a third below the first.
constexpr double kPageX[] = {20, 120, 20};
constexpr double kPageY[] = {20, 20, 120};

class MasterPageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("IW_RESOURCES", (std::filesystem::path(IW_SOURCE_DIR) / "resources").c_str(), 1);
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        pagesLayer = AddLayer(kLayerVisible | kLayerPages, 0);
        upper = AddLayer(kLayerVisible | kLayerForeground, kAppendIndex);
        // The header's own first page makes way; it and its guide group
        // refer to each other, and the ring is broken by hand.
        for (int32_t i = 0; i < doc->GetPageList()->Count(); ++i)
            if (auto* group = ObjectCast<Element>(PageGetGuideGroup(doc->GetPageList()->At(i)))) {
                SetGuidesPage(group, nullptr);
                PageSetGuideGroup(doc->GetPageList()->At(i), nullptr);
            }
        doc->GetPageList()->RemoveAll();
        for (int i = 0; i < 3; ++i)
            pages.push_back(AddPage(kPageX[i], kPageY[i]));
        doc->SetValue("CurrentPage", pages[0]);
        ComputeBleedStrips(doc->GetPageList());
    }
    void TearDown() override {
        for (Object* page : pages)
            PageSetGuideGroup(page, nullptr);
        pages.clear();
        master = nullptr;
        masterDoc = nullptr;
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        if (MList* subs = doc->GetSubDocuments())
            for (int32_t i = subs->Count() - 1; i >= 0; --i)
                if (auto* sub = ObjectCast<DocMan>(subs->At(i)))
                    sub->Close();
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    Layer* AddLayer(uint16_t flags, int16_t index) {
        OPtr<Layer> made(NewLayer(flags, nullptr));
        doc->InsertElement(made.get(), nullptr, index);
        return made.get();
    }
    Object* AddPage(double x, double y) {
        OPtr<VMpObj> page(NewPageRecord(kPaperCustom, 0, false, F(60), F(40)));
        PutTagFixed(page.get(), tag::kPageX, F(x));
        PutTagFixed(page.get(), tag::kPageY, F(y));
        PageSetGuideGroup(page.get(), nullptr);
        PageSetGuides(page.get(), nullptr);
        doc->GetPageList()->Append(page.get());
        OPtr<PageElem> element;
        {
            CurrentDocContextScope scope(doc.get());
            element = NewPageElem(pagesLayer, page.get());
        }
        doc->InsertElement(element.get(), pagesLayer, kAppendIndex);
        return page.get();
    }

    // A new master page made from the first page, through its command.
    void MakeMaster() {
        OPtr<MasterPageCmd> command(NewMasterPageCmd(doc.get(), CommandName(kNewMasterPageItem)));
        master = command->NewMasterPage(nullptr, pages[0], 0, false);
        ASSERT_NE(master, nullptr);
        doc->DoCommand(command.get());
        masterDoc = master->GetDocMan();
        ASSERT_NE(masterDoc, nullptr);
    }
    // A filled rectangle drawn in the master page's document on the layer
    // (master-page coordinates: the page's corner at 0, 0).
    Path* DrawOnMaster(Layer* on, double x0, double y0, double x1, double y1) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(masterDoc);
            p = NewRectPath(FixedRect{F(x0), F(y0), F(x1), F(y1)});
            OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
            test::SetFill(p.get(), fill.get());
        }
        masterDoc->InsertElement(p.get(), on, kAppendIndex);
        return p.get();
    }
    bool Apply(std::initializer_list<Object*> which, MasterPageSymbolClass* m, bool release = false) {
        OPtr<MList> list(NewMList(classid::kObject));
        for (Object* page : which)
            list->Append(page);
        return ApplyMasterPageToPages(doc.get(), list.get(), m, release);
    }

    std::vector<uint8_t> Bytes() {
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = doc->AccessBlock();
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        filer->Write(block, stream.get());
        block->SetSerialCounter(serials);
        return stream->bytes;
    }

    // The pages of the layer's layer instances, bottom first.
    std::vector<Object*> InstancePages(Layer* on) {
        std::vector<Object*> out;
        for (int16_t i = 0; i < on->GetCount(); ++i)
            if (auto* instance = ObjectCast<MasterPageLayerInstance>(on->GetElem(i)))
                out.push_back(instance->GetPage());
        return out;
    }
    MasterPageLayerInstance* InstanceOn(Layer* on, Object* page) {
        for (int16_t i = 0; i < on->GetCount(); ++i)
            if (auto* instance = ObjectCast<MasterPageLayerInstance>(on->GetElem(i)); instance && instance->GetPage() == page)
                return instance;
        return nullptr;
    }
    // The main document's own elements of the layer that are no layer
    // instances.
    std::vector<Element*> PageArtwork(Layer* on) {
        std::vector<Element*> out;
        for (int16_t i = 0; i < on->GetCount(); ++i) {
            Element* e = on->GetElem(i);
            if (e && e->GetDocContext() == doc.get() && !e->IsKindOf(classid::kMasterPageLayerInstance))
                out.push_back(e);
        }
        return out;
    }

    std::unique_ptr<DocMan> doc;
    Layer* layer = nullptr;
    Layer* pagesLayer = nullptr;
    Layer* upper = nullptr;
    std::vector<Object*> pages;
    MasterPageSymbolClass* master = nullptr;
    MasterPageDocMan* masterDoc = nullptr;
};

// Every master-page command: its effect, undo back to the container bytes
// of before, redo to the effect again.
TEST_F(MasterPageCommands, EachCommandUndoesToTheBytesOfBeforeAndRedoesItsEffect) {
    struct Case {
        const char* label;
        std::function<void()> prepare;
        std::function<bool()> run;
        std::function<void()> expect;
    };
    const std::vector<Case> cases = {
        {"new master page", [] {},
         [&] {
             OPtr<MasterPageCmd> command(NewMasterPageCmd(doc.get(), CommandName(kNewMasterPageItem)));
             MasterPageSymbolClass* made = command->NewMasterPage(nullptr, pages[1], 0, false);
             doc->DoCommand(command.get());
             return made != nullptr;
         },
         [&] {
             OPtr<MList> masters(DocumentMasterPages(doc.get()));
             ASSERT_EQ(masters->Count(), 2);
             auto* made = ObjectCast<MasterPageSymbolClass>(masters->At(1));
             ASSERT_NE(made, nullptr);
             Object* own = made->GetDocMan()->GetPage();
             EXPECT_EQ(PageGetRect(own).x0, 0) << "a master page's page sits at the origin";
             EXPECT_EQ(PageGetRect(own).x1, F(60));
         }},
        {"apply to two pages", [] {}, [&] { return Apply({pages[0], pages[1]}, master); },
         [&] {
             EXPECT_EQ(InstancePages(layer), (std::vector<Object*>{pages[0], pages[1]}));
             EXPECT_TRUE(InstancePages(upper).empty()) << "no artwork on the upper layer";
             EXPECT_EQ(PageMasterPage(doc.get(), pages[0]), master);
             EXPECT_EQ(PageMasterPage(doc.get(), pages[2]), nullptr);
             EXPECT_NE(master->FindInstanceForPage(pages[1]), nullptr);
         }},
        {"apply none", [&] { Apply({pages[0], pages[1]}, master); }, [&] { return Apply({pages[0]}, nullptr); },
         [&] {
             EXPECT_EQ(InstancePages(layer), (std::vector<Object*>{pages[1]}));
             EXPECT_EQ(PageMasterPage(doc.get(), pages[0]), nullptr);
             EXPECT_EQ(master->FindInstanceForPage(pages[0]), nullptr);
             EXPECT_EQ(PageGetRect(pages[0]).x1, F(80)) << "the page keeps its size";
             EXPECT_TRUE(PageArtwork(layer).empty());
         }},
        {"release", [&] { Apply({pages[0], pages[1]}, master); }, [&] { return Apply({pages[1]}, nullptr, true); },
         [&] {
             EXPECT_EQ(InstancePages(layer), (std::vector<Object*>{pages[0]}));
             EXPECT_EQ(PageMasterPage(doc.get(), pages[1]), nullptr);
             std::vector<Element*> own = PageArtwork(layer);
             ASSERT_EQ(own.size(), 1u) << "the released artwork stays on the page as its own";
             EXPECT_FALSE(own[0]->IsKindOf(classid::kSymbolInstance)) << "plain artwork, no instance";
             FixedRect box{};
             own[0]->GetBBox(2, &box);
             EXPECT_EQ(box.x0, F(130));
             EXPECT_EQ(box.y0, F(30));
             EXPECT_EQ(box.x1, F(170));
             EXPECT_EQ(box.y1, F(50));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        MakeMaster();
        DrawOnMaster(layer, 10, 10, 50, 30);
        c.prepare();
        const std::vector<uint8_t> before = Bytes();
        ASSERT_TRUE(c.run());
        c.expect();
        const std::vector<uint8_t> done = Bytes();
        ASSERT_NE(doc->UndoCommand(), nullptr);
        EXPECT_EQ(Bytes(), before);
        ASSERT_NE(doc->RedoCommand(), nullptr);
        c.expect();
        EXPECT_EQ(Bytes(), done);
    }
}

// A master page wider than the gap between two pages would make them
// overlap: refused before any command is built.
TEST_F(MasterPageCommands, AMasterPageWiderThanTheGapIsRefusedAndChangesNothing) {
    MakeMaster();
    DrawOnMaster(layer, 10, 10, 50, 30);
    PutTagFixed(masterDoc->GetPage(), tag::kPageWidth, F(150));
    const std::vector<uint8_t> before = Bytes();
    EXPECT_FALSE(Apply({pages[0]}, master));
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(PageMasterPage(doc.get(), pages[0]), nullptr);
    EXPECT_TRUE(Apply({pages[2]}, master)) << "the page below has room";
}

// Edits in the master page's document reach every page using it: a new
// layer gets layer instances, an emptied one loses them at the next update;
// undoing the edit works from the main document's stack.
TEST_F(MasterPageCommands, EditsInTheMasterDocumentReachEveryPageThatUsesIt) {
    MakeMaster();
    DrawOnMaster(layer, 10, 10, 50, 30);
    ASSERT_TRUE(Apply({pages[0], pages[1]}, master));
    EXPECT_TRUE(InstancePages(upper).empty());
    Path* header = DrawOnMaster(upper, 0, 0, 60, 5);
    EXPECT_EQ(InstancePages(upper).size(), 2u);
    EXPECT_EQ(InstancePages(layer).size(), 2u);
    EXPECT_TRUE(PageArtwork(upper).empty()) << "the master's own artwork is not the main document's";
    FixedRect box{};
    InstanceOn(upper, pages[1])->GetBBox(2, &box);
    EXPECT_EQ(box.x0, F(120));
    EXPECT_EQ(box.x1, F(180));

    masterDoc->RemoveElement(header, true, true);
    masterDoc->UpdateAll();
    EXPECT_TRUE(InstancePages(upper).empty());
    EXPECT_EQ(InstancePages(layer).size(), 2u);

    // A command in the master document goes on the main document's stack.
    OPtr<AssocCmd> move(AssocCmd::Create(masterDoc, CommandName(83)));
    Path* art = nullptr;
    for (int16_t i = 0; i < layer->GetCount(); ++i)
        if (layer->GetElem(i)->GetDocContext() == masterDoc)
            art = static_cast<Path*>(layer->GetElem(i));
    ASSERT_NE(art, nullptr);
    {
        CurrentDocContextScope scope(masterDoc);
        move->AddEntry(art, nullptr, 1, 1);
    }
    masterDoc->DoCommand(move.get());
    EXPECT_EQ(InstanceOn(layer, pages[0]), nullptr) << "the master page's last artwork on the layer went";
    ASSERT_NE(doc->UndoCommand(), nullptr);
    ASSERT_NE(InstanceOn(layer, pages[0]), nullptr);
    InstanceOn(layer, pages[0])->GetBBox(2, &box);
    EXPECT_EQ(box.x0, F(30));
    EXPECT_EQ(box.y1, F(50));
}

// The layer drawn into a bitmap in device space (one point a pixel).
class Canvas200 {
public:
    Canvas200() {
        PortInit();
        bitmap = plat::Bitmap::create(200, 200, 32);
        dc = plat::DC::onBitmap(bitmap);
        dc->fillRect(plat::Rect{0, 0, 200, 200}, plat::Brush::solid(plat::rgb(255, 255, 255)));
        CanvasContext context;
        context.dc = dc.get();
        canvas = NewMCanvasForContext(&context);
        PortPush();
        PortSetCanvas(canvas.get());
        PortSetMatrix(kIdentityMatrix);
    }
    ~Canvas200() {
        PortShutdown();
        canvas.reset();
        dc.reset();
    }
    bool Painted(int x, int y) const { return (bitmap.pixel(x, y) & 0xFFFFFF) != plat::rgb(255, 255, 255); }
    plat::Bitmap bitmap;
    std::unique_ptr<plat::DC> dc;
    OPtr<MCanvas> canvas;
};

// A page's master artwork drawn beneath it paints the pixels that the same
// artwork pasted onto the page paints, within the page's bleed; beyond the
// bleed it paints nothing.
TEST_F(MasterPageCommands, MasterArtworkPaintsLikeThePastedArtworkAndStopsAtTheBleed) {
    MakeMaster();
    DrawOnMaster(layer, 10, 10, 50, 30);
    DrawOnMaster(layer, -15, 32, 75, 36);  // wider than the page
    ASSERT_TRUE(Apply({pages[0]}, master));
    auto draw = [&](Canvas200& canvas) {
        DrawInfo info;
        info.document = doc.get();
        layer->Draw(info);
        (void)canvas;
    };
    Canvas200 beneath;
    draw(beneath);
    MasterPageLayerInstance* instance = InstanceOn(layer, pages[0]);
    ASSERT_NE(instance, nullptr);
    OPtr<Element> pasted;
    {
        CurrentDocContextScope scope(doc.get());
        pasted = instance->GetArtwork();
    }
    doc->RemoveElement(instance, false, false);
    doc->InsertElement(pasted.get(), layer, 0);
    PortShutdown();
    Canvas200 copied;
    draw(copied);
    int compared = 0, painted = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= 20 && x < 80 && y >= 20 && y < 60;
            if (inside) {
                ++compared;
                painted += beneath.Painted(x, y);
                EXPECT_EQ(beneath.Painted(x, y), copied.Painted(x, y)) << x << "," << y;
            } else {
                EXPECT_FALSE(beneath.Painted(x, y)) << "beyond the bleed " << x << "," << y;
            }
        }
    EXPECT_GT(painted, 40 * 20) << "the artwork was drawn";
    EXPECT_TRUE(copied.Painted(8, 54)) << "the pasted copy reaches beyond the page";
    EXPECT_LT(painted, compared);
}

// A lens with a fixed centre in master artwork keeps the centre relative to
// the artwork on each page: the page's artwork (what is printed and what a
// release leaves) has a copy of the lens whose centre is moved by the
// page's place; drawing gives the placement matrix back.
TEST_F(MasterPageCommands, AFixedCentreLensInMasterArtworkKeepsItsPlaceOnEveryPage) {
    MakeMaster();
    // The master page's lens on the upper layer: master (30, 5)..(55, 35),
    // magnifying twice about master (10, 10).
    Path* lensed = DrawOnMaster(upper, 30, 5, 55, 35);
    {
        CurrentDocContextScope scope(masterDoc);
        OPtr<LensFill> lens(NewLensFill());
        lens->InitNew(kLensMagnify, nullptr, F(2), F(10), F(10), kLensCenterPoint, false);
        OPtr<Object> shared(InternProcedure(lens.get()));
        test::SetFill(lensed, shared.get());
    }
    ASSERT_TRUE(Apply({pages[0], pages[1]}, master));
    MasterPageLayerInstance* second = InstanceOn(upper, pages[1]);
    ASSERT_NE(second, nullptr);
    {
        // Page 2's copy of the artwork moves the centre by its page's place.
        CurrentDocContextScope scope(doc.get());
        OPtr<Element> artwork = second->GetArtwork();
        LensFill* found = nullptr;
        ElemTraversal walk(kTraverseMembers);
        walk.Push(artwork.get());
        while (walk.depth > 0)
            if (walk.current->TraverseStep(walk))
                if (auto* lens = ObjectCast<LensFill>(walk.current->GetAttr(PropKey(Key::kFill))))
                    found = lens;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetCenter().x, F(130));
        EXPECT_EQ(found->GetCenter().y, F(30));
    }
    // Drawn, each layer instance lends its matrix to the lenses of its
    // artwork and gives the placement back afterwards.
    Canvas200 canvas;
    DrawInfo info;
    info.document = doc.get();
    upper->Draw(info);
    FixedMatrix after = CurrentMasterPlacement();
    EXPECT_EQ(MtxClassify(after), kMtxKindIdentity) << "the placement is given back";
    // The released artwork keeps the moved centre too: it is the page's own.
    ASSERT_TRUE(Apply({pages[1]}, nullptr, true));
    LensFill* released = nullptr;
    for (Element* e : PageArtwork(upper)) {
        ElemTraversal walk(kTraverseMembers);
        walk.Push(e);
        while (walk.depth > 0)
            if (walk.current->TraverseStep(walk))
                if (auto* lens = ObjectCast<LensFill>(walk.current->GetAttr(PropKey(Key::kFill))))
                    released = lens;
    }
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(released->GetCenter().x, F(130));
    EXPECT_EQ(released->GetCenter().y, F(30));
}

// The master page's document shows its own page: its "PageList" (what its
// views paint white on the grey pasteboard) holds only its page, and its
// pasteboard is the whole drawing area about the origin where the page
// sits.
TEST_F(MasterPageCommands, TheMasterPagesDocumentShowsItsOwnPageOnItsOwnPasteboard) {
    MakeMaster();
    auto* shown = ObjectCast<MList>(masterDoc->GetValue("PageList"));
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->Count(), 1);
    EXPECT_EQ(shown->At(0), masterDoc->GetPage());
    EXPECT_NE(shown, doc->GetPageList()) << "not the main document's pages";
    FixedRect bounds{};
    masterDoc->GetBounds(&bounds);
    const FixedRect page = PageGetRect(masterDoc->GetPage());
    EXPECT_TRUE(bounds.x0 < page.x0 && bounds.y0 < page.y0 && bounds.x1 > page.x1 && bounds.y1 > page.y1);
    EXPECT_EQ(bounds.x1, F(16128));
}

// Ghostscript's box of each page's master artwork as printed: the artwork
// moved to the page, the part beyond the bleed cut off.
TEST_F(MasterPageCommands, GhostscriptBoxesOfTwoPagesUsingOneMasterPage) {
    MakeMaster();
    DrawOnMaster(layer, 10, 10, 50, 30);
    DrawOnMaster(upper, -15, 2, 75, 6);  // a header wider than the page
    ASSERT_TRUE(Apply({pages[0], pages[1]}, master));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        OPtr<PSEmitter> emitter(PSEmitter::Create(nullptr, 300, 0, 0));
        std::vector<Element*> written = {InstanceOn(layer, pages[i]), InstanceOn(upper, pages[i])};
        for (Element* e : written) {
            ASSERT_NE(e, nullptr);
            e->CollectPSUsage(emitter.get(), nullptr, 0);
        }
        emitter->WriteResources();
        for (Element* e : written)
            e->WritePS(emitter.get());
        emitter->CloseKeptDefinitions();
        const std::string program = "%!PS\n" + emitter->GetOutput() + "showpage\n";
        test::GhostscriptBox gs = test::RunGhostscriptBBox(program);
        ASSERT_TRUE(gs.ok) << gs.messages;
        ASSERT_TRUE(gs.marked) << program;
        const double x = kPageX[i], y = kPageY[i];
        EXPECT_NEAR(gs.x0, x, 0.6) << "the header is cut at the page's left edge";
        EXPECT_NEAR(gs.x1, x + 60, 0.6) << "and at its right edge";
        EXPECT_NEAR(gs.y0, y + 2, 0.6);
        EXPECT_NEAR(gs.y1, y + 30, 0.6);
    }
}


// Released from its master page, a page takes the master page's guides as
// its own: each guide figure copied into the page's guide group at the
// page's place, the horizontal and vertical ones also guides of the page;
// undo takes them away again.
TEST_F(MasterPageCommands, ReleaseCopiesTheMasterPagesGuidesOntoThePage) {
    MakeMaster();
    DrawOnMaster(layer, 10, 10, 50, 30);
    ASSERT_TRUE(Apply({pages[1]}, master));
    // The master page's guides: a vertical one at x 15 and a horizontal one
    // at y 25 (master-page coordinates).
    Object* record = masterDoc->GetPage();
    const FixedRect masterRect{F(0), F(0), F(60), F(40)};
    OPtr<Group> masterGuides(NewGuideGroup());
    for (const auto& [x, y] : {std::pair{F(15), kGuideNone}, std::pair{kGuideNone, F(25)}}) {
        OPtr<Element> figure(NewGuideFigure(nullptr, masterRect, x, y, F(1)));
        masterGuides->InsertElem(figure.get(), kAppendIndex);
    }
    PageSetGuideGroup(record, masterGuides.get());
    // The page's own guide group and guides, empty.
    OPtr<Group> pageGroup(NewGuideGroup());
    SetGuidesPage(pageGroup.get(), pages[1]);
    OPtr<Guides> pageGuides(NewGuides());
    PageSetGuideGroup(pages[1], pageGroup.get());
    PageSetGuides(pages[1], pageGuides.get());
    const std::vector<uint8_t> before = Bytes();

    ASSERT_TRUE(Apply({pages[1]}, nullptr, true));
    auto* group = ObjectCast<Element>(PageGetGuideGroup(pages[1]));
    auto* guides = ObjectCast<Guides>(PageGetGuides(pages[1]));
    ASSERT_NE(group, nullptr);
    ASSERT_NE(guides, nullptr);
    ASSERT_EQ(group->GetCount(), 2);
    struct Want {
        int32_t type;
        double position;  // on the page: the page's x 120, y 20
    };
    const Want want[] = {{0, 120 + 15}, {1, 20 + 25}};
    for (int16_t k = 0; k < 2; ++k) {
        int32_t type = -1;
        Fixed position = 0;
        GetGuideInfo(group->GetElem(k), nullptr, &position, nullptr, &type);
        EXPECT_EQ(type, want[k].type) << k;
        EXPECT_EQ(position, F(want[k].position)) << k;
        EXPECT_EQ(group->GetElem(k)->GetParent(), group) << k;
        EXPECT_NE(group->GetElem(k), masterGuides->GetElem(k)) << "a copy";
    }
    EXPECT_EQ(masterGuides->GetCount(), 2) << "the master page keeps its guides";
    Fixed at = 0;
    ASSERT_EQ(guides->VerticalCount(), 1);
    ASSERT_EQ(guides->HorizontalCount(), 1);
    ASSERT_TRUE(guides->GetGuideValue(0, true, &at));
    EXPECT_EQ(at, F(135));
    ASSERT_TRUE(guides->GetGuideValue(0, false, &at));
    EXPECT_EQ(at, F(45));
    EXPECT_FALSE(PageArtwork(layer).empty()) << "the artwork released onto the page";

    ASSERT_NE(doc->UndoCommand(), nullptr);
    group = ObjectCast<Element>(PageGetGuideGroup(pages[1]));
    guides = ObjectCast<Guides>(PageGetGuides(pages[1]));
    EXPECT_EQ(group->GetCount(), 0);
    EXPECT_EQ(guides->VerticalCount() + guides->HorizontalCount(), 0);
    EXPECT_EQ(Bytes(), before) << "undo restores the container bytes";
    PageSetGuideGroup(record, nullptr);
}

// A page converted into a master page: its own artwork (what meets its
// bleed and no other page's) moves to the new master page at the origin and
// comes back beneath the page as layer instances with the very boxes it had;
// artwork reaching onto another page stays; the page's guides become the
// master page's. Undo gives back the container bytes, redo the effect.
// The container a document with a master page is saved as (the newest
// generation, as the program saves), and the document opened from it.
std::vector<uint8_t> SavedBytes(DocMan& from) {
    OPtr<KVX5Filer> filer(new KVX5Filer());
    filer->SetMagic("KVX5");
    OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
    Block* block = from.AccessBlock();
    IWDocHeader* header = from.GetHeader();
    // The fixture's document has no file binding: its own header is given
    // the document's content.
    if (header->GetBlock() != block) {
        const TagValue content = TagValue::Obj(block);
        header->PutTag(tag::kHeaderBlock, &content);
    }
    const int32_t serials = block->GetSerialCounter();
    block->SetSerialCounter(0);
    filer->Write(header, stream.get());
    block->SetSerialCounter(serials);
    return stream->bytes;
}

OPtr<DocMan> OpenedFrom(const std::vector<uint8_t>& bytes) {
    OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(bytes);
    CPtr<Filer> reader = ReadWithKVXFiler(in.get());
    OPtr<DocMan> opened(DocMan::Create());
    OPtr<Object> root;
    {
        CurrentDocContextScope scope(opened.get());
        root = reader->Read(in.get());
    }
    OPtr<IWDoc> binding(IWDoc::Create(nullptr, nullptr));
    binding->SetRoot(root.get());
    opened->TakeContent(binding.get());
    return opened;
}

void CloseWithSubDocuments(DocMan& d) {
    d.SetValue("UndoneCmd", nullptr);
    d.SetValue("DoneCmd", nullptr);
    if (MList* subs = d.GetSubDocuments())
        for (int32_t i = subs->Count() - 1; i >= 0; --i)
            if (auto* sub = ObjectCast<DocMan>(subs->At(i)))
                sub->Close();
    d.Close();
}

TEST_F(MasterPageCommands, ConvertingAPageMovesItsArtworkAndGuidesOntoANewMasterPage) {
    auto rect = [&](Layer* on, double x0, double y0, double x1, double y1) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{F(x0), F(y0), F(x1), F(y1)});
            OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
            test::SetFill(p.get(), fill.get());
        }
        doc->InsertElement(p.get(), on, kAppendIndex);
        return p.get();
    };
    Path* own = rect(layer, 30, 30, 70, 50);
    Path* across = rect(layer, 70, 25, 130, 30);  // reaches onto page 2
    Path* header = rect(upper, 20, 20, 80, 26);
    header->SetDocContext(nullptr);  // naming no document: the main document's, as drawn artwork is
    Path* elsewhere = rect(layer, 20, 130, 40, 140);  // on page 3
    AddLayer(kLayerVisible | kLayerForeground | kLayerGuides, kAppendIndex);
    // The page's guides: a vertical one at x 35 and a horizontal one at y 45.
    CurrentDocContextScope scope(doc.get());  // the page's guides are the main document's
    OPtr<Group> pageGroup(NewGuideGroup());
    SetGuidesPage(pageGroup.get(), pages[0]);
    OPtr<Guides> pageGuides(NewGuides());
    const FixedRect pageRect{F(20), F(20), F(80), F(60)};
    for (const auto& [x, y] : {std::pair{F(35), kGuideNone}, std::pair{kGuideNone, F(45)}}) {
        OPtr<Element> figure(NewGuideFigure(nullptr, pageRect, x, y, F(1)));
        pageGroup->InsertElem(figure.get(), kAppendIndex);
        figure->SetParent(pageGroup.get());
        pageGuides->InsertSorted(x, y);
    }
    PageSetGuideGroup(pages[0], pageGroup.get());
    PageSetGuides(pages[0], pageGuides.get());
    FixedRect ownBox{}, headerBox{};
    own->GetBBox(2, &ownBox);
    header->GetBBox(2, &headerBox);
    const std::vector<uint8_t> before = Bytes();

    OPtr<MList> which(NewMList(classid::kObject));
    which->Append(pages[0]);
    ASSERT_TRUE(ConvertPagesToMasterPages(doc.get(), which.get()));
    Element* shownGroup = nullptr;
    auto expect = [&] {
        OPtr<MList> masters(DocumentMasterPages(doc.get()));
        ASSERT_EQ(masters->Count(), 1);
        auto* made = ObjectCast<MasterPageSymbolClass>(masters->At(0));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(ObjectNameText(made->GetName()), "Master Page-01");
        EXPECT_EQ(PageMasterPage(doc.get(), pages[0]), made);
        EXPECT_EQ(PageMasterPage(doc.get(), pages[1]), nullptr);
        EXPECT_EQ(PageArtwork(layer), (std::vector<Element*>{across, elsewhere}));
        EXPECT_TRUE(PageArtwork(upper).empty());
        EXPECT_EQ(InstancePages(layer), (std::vector<Object*>{pages[0]}));
        EXPECT_EQ(InstancePages(upper), (std::vector<Object*>{pages[0]}));
        FixedRect box{};
        InstanceOn(layer, pages[0])->GetBBox(2, &box);
        EXPECT_EQ(box.x0, ownBox.x0);
        EXPECT_EQ(box.y0, ownBox.y0);
        EXPECT_EQ(box.x1, ownBox.x1);
        EXPECT_EQ(box.y1, ownBox.y1);
        InstanceOn(upper, pages[0])->GetBBox(2, &box);
        EXPECT_EQ(box.x0, headerBox.x0);
        EXPECT_EQ(box.y1, headerBox.y1);
        // The master page's artwork sits at its origin.
        MasterPageLayerElement* art = nullptr;
        ASSERT_NE(made->GetDocMan()->GetLayerSymbol(layer, false, &art), nullptr);
        ASSERT_EQ(art->ChildCount(), 1);
        auto* moved = ObjectCast<Element>(art->GetChildren()->At(0));
        EXPECT_EQ(moved->GetDocContext(), made->GetDocMan());
        moved->GetBBox(2, &box);
        EXPECT_EQ(box.x0, ownBox.x0 - F(20));
        EXPECT_EQ(box.y0, ownBox.y0 - F(20));
        // The guides left the page for the master page, at its origin.
        EXPECT_EQ(pageGroup->GetCount(), 0);
        EXPECT_EQ(pageGuides->VerticalCount() + pageGuides->HorizontalCount(), 0);
        Object* record = made->GetDocMan()->GetPage();
        auto* masterGroup = ObjectCast<Element>(PageGetGuideGroup(record));
        auto* masterGuides = ObjectCast<Guides>(PageGetGuides(record));
        ASSERT_NE(masterGroup, nullptr);
        ASSERT_NE(masterGuides, nullptr);
        ASSERT_EQ(masterGroup->GetCount(), 2);
        const double want[] = {15, 25};
        for (int16_t k = 0; k < 2; ++k) {
            int32_t type = -1;
            Fixed position = 0;
            GetGuideInfo(masterGroup->GetElem(k), nullptr, &position, nullptr, &type);
            EXPECT_EQ(type, k) << k;
            EXPECT_EQ(position, F(want[k])) << k;
        }
        Fixed at = 0;
        ASSERT_TRUE(masterGuides->GetGuideValue(0, true, &at));
        EXPECT_EQ(at, F(15));
        ASSERT_TRUE(masterGuides->GetGuideValue(0, false, &at));
        EXPECT_EQ(at, F(25));
        // They show on the guides layer of the master page's window only.
        Layer* guidesLayer = doc->GetGuidesLayer();
        ASSERT_NE(guidesLayer, nullptr);
        EXPECT_GE(guidesLayer->IndexOfChild(masterGroup), 0);
        EXPECT_TRUE(made->GetDocMan()->OwnsElement(masterGroup));
        EXPECT_TRUE(made->GetDocMan()->OwnsElement(masterGroup->GetElem(0)));
        EXPECT_FALSE(doc->OwnsElement(masterGroup));
        EXPECT_FALSE(doc->OwnsElement(masterGroup->GetElem(1)));
        shownGroup = masterGroup;
    };
    expect();
    ASSERT_NE(doc->UndoCommand(), nullptr);
    EXPECT_EQ(Bytes(), before) << "undo restores the container bytes";
    ASSERT_NE(shownGroup, nullptr);
    EXPECT_LT(doc->GetGuidesLayer()->IndexOfChild(shownGroup), 0) << "undo takes the master page's guides away";
    EXPECT_EQ(PageArtwork(layer), (std::vector<Element*>{own, across, elsewhere}));
    EXPECT_EQ(pageGroup->GetCount(), 2);
    EXPECT_EQ(pageGuides->VerticalCount() + pageGuides->HorizontalCount(), 2);
    ASSERT_NE(doc->RedoCommand(), nullptr);
    expect();
    // A second undo after the redo gives the bytes of before again.
    ASSERT_NE(doc->UndoCommand(), nullptr);
    EXPECT_EQ(Bytes(), before);
    ASSERT_NE(doc->RedoCommand(), nullptr);
    // Saved and opened, the master page's guides are on the guides layer
    // once, its document's.
    {
        OPtr<DocMan> opened = OpenedFrom(SavedBytes(*doc));
        OPtr<MList> masters(DocumentMasterPages(opened.get()));
        ASSERT_EQ(masters->Count(), 1);
        MasterPageDocMan* openedMaster = ObjectCast<MasterPageSymbolClass>(masters->At(0))->GetDocMan();
        auto* group = ObjectCast<Element>(PageGetGuideGroup(openedMaster->GetPage()));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetCount(), 2);
        Layer* guidesLayer = opened->GetGuidesLayer();
        ASSERT_NE(guidesLayer, nullptr);
        int held = 0;
        for (int16_t k = 0; k < guidesLayer->GetCount(); ++k)
            held += guidesLayer->GetElem(k) == group;
        EXPECT_EQ(held, 1);
        EXPECT_TRUE(openedMaster->OwnsElement(group));
        EXPECT_FALSE(opened->OwnsElement(group->GetElem(0)));
        CloseWithSubDocuments(*opened);
    }
    PageSetGuideGroup(pages[0], nullptr);
}

// Saved and opened again, the layers keep the master page's layer symbols
// and the pages their layer instances, so every page shows its master
// artwork again and edits in the master page's document still reach them;
// an opened document saved, opened and saved again writes the same bytes.
TEST_F(MasterPageCommands, SavedAndOpenedThePagesShowTheirMasterArtworkAgain) {
    MakeMaster();
    DrawOnMaster(layer, 10, 10, 50, 30);
    DrawOnMaster(upper, 0, 0, 60, 5);
    ASSERT_TRUE(Apply({pages[0], pages[2]}, master));
    const std::vector<uint8_t> first = SavedBytes(*doc);

    OPtr<DocMan> opened = OpenedFrom(first);
    MList* layers = opened->GetLayers();
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->Count(), doc->GetLayers()->Count());
    MList* openedPages = opened->GetPageList();
    ASSERT_EQ(openedPages->Count(), 3);
    auto* library = ObjectCast<SymbolLibrary>(opened->AccessBlock()->PeekSymbolLibrary());
    ASSERT_NE(library, nullptr);
    MasterPageSymbolClass* openedMaster = nullptr;
    for (int32_t i = 0; i < library->Count() && !openedMaster; ++i)
        openedMaster = ObjectCast<MasterPageSymbolClass>(library->At(i));
    ASSERT_NE(openedMaster, nullptr);
    MasterPageDocMan* openedMasterDoc = openedMaster->GetDocMan();
    ASSERT_NE(openedMasterDoc, nullptr);
    EXPECT_EQ(openedMasterDoc->GetMainDocMan(), opened.get());

    // The layer of the rectangle and the layer of the header: one layer
    // instance on each for pages 1 and 3, their boxes those of the artwork
    // at the pages' places; none on the pages layer.
    struct Expect {
        int32_t layerIndex;
        double x0, y0, x1, y1;  // the artwork on the master page
    };
    const int32_t layerIndex = doc->GetLayers()->IndexOf(layer);
    const int32_t upperIndex = doc->GetLayers()->IndexOf(upper);
    for (const Expect& e : {Expect{layerIndex, 10, 10, 50, 30}, Expect{upperIndex, 0, 0, 60, 5}}) {
        SCOPED_TRACE(e.layerIndex);
        auto* on = ObjectCast<Layer>(layers->At(e.layerIndex));
        ASSERT_NE(on, nullptr);
        MasterPageLayerElement* artwork = nullptr;
        ASSERT_NE(openedMasterDoc->GetLayerSymbol(on, false, &artwork), nullptr) << "the layer's symbol came back";
        ASSERT_NE(artwork, nullptr);
        ASSERT_EQ(artwork->ChildCount(), 1);
        EXPECT_EQ(ObjectCast<Element>(artwork->GetChildren()->At(0))->GetDocContext(), openedMasterDoc)
            << "the artwork is the master page's document's again";
        std::vector<Object*> used;
        for (int16_t i = 0; i < on->GetCount(); ++i)
            if (auto* instance = ObjectCast<MasterPageLayerInstance>(on->GetElem(i))) {
                used.push_back(instance->GetPage());
                FixedRect box{};
                instance->GetBBox(2, &box);
                const int32_t p = openedPages->IndexOf(instance->GetPage());
                ASSERT_GE(p, 0);
                EXPECT_EQ(box.x0, F(kPageX[p] + e.x0));
                EXPECT_EQ(box.y0, F(kPageY[p] + e.y0));
                EXPECT_EQ(box.x1, F(kPageX[p] + e.x1));
                EXPECT_EQ(box.y1, F(kPageY[p] + e.y1));
            }
        EXPECT_EQ(used, (std::vector<Object*>{openedPages->At(0), openedPages->At(2)}));
    }
    for (int32_t p : {0, 2})
        EXPECT_EQ(openedMaster->FindInstanceForPage(openedPages->At(p)) != nullptr, true) << p;
    EXPECT_EQ(openedMaster->FindInstanceForPage(openedPages->At(1)), nullptr);

    // A document read from a file writes what it read: saved, opened and
    // saved again, the bytes are the same. (The first save of the document
    // built here lists some objects in another order, with or without a
    // master page.)
    const std::vector<uint8_t> second = SavedBytes(*opened);
    {
        OPtr<DocMan> again = OpenedFrom(second);
        EXPECT_EQ(SavedBytes(*again), second) << "saved, opened and saved again: the same bytes";
        CloseWithSubDocuments(*again);
    }

    // An edit in the opened master page's document reaches both pages.
    auto* openedUpper = ObjectCast<Layer>(layers->At(upperIndex));
    OPtr<Path> more;
    {
        CurrentDocContextScope scope(openedMasterDoc);
        more = NewRectPath(FixedRect{F(0), F(35), F(60), F(40)});
    }
    openedMasterDoc->InsertElement(more.get(), openedUpper, kAppendIndex);
    openedMasterDoc->UpdateAll();
    MasterPageLayerElement* upperArt = nullptr;
    openedMasterDoc->GetLayerSymbol(openedUpper, false, &upperArt);
    ASSERT_NE(upperArt, nullptr);
    EXPECT_EQ(upperArt->ChildCount(), 2);
    more = nullptr;
    CloseWithSubDocuments(*opened);
}

}  // namespace
}  // namespace iw::master_page_commands_test

namespace iw::master_page_commands_test {
namespace {

// Each page keeps the master page chosen for it, among several, over a
// save and a reopening: two master pages, pages 1 and 3 on the older one,
// page 2 on the newer one.
TEST_F(MasterPageCommands, EachPageKeepsItsChosenMasterPageOverSaveAndReopen) {
    // A document opened builds its page elements only with a guides layer,
    // as every document of the program has.
    AddLayer(kLayerVisible | kLayerGuides, kAppendIndex);
    MakeMaster();
    MasterPageSymbolClass* older = master;
    DrawOnMaster(layer, 10, 10, 50, 30);
    OPtr<MasterPageCmd> command(NewMasterPageCmd(doc.get(), CommandName(kNewMasterPageItem)));
    MasterPageSymbolClass* newer = command->NewMasterPage(nullptr, pages[1], 0, false);
    ASSERT_NE(newer, nullptr);
    doc->DoCommand(command.get());
    masterDoc = newer->GetDocMan();
    DrawOnMaster(upper, 0, 0, 60, 5);
    ASSERT_TRUE(Apply({pages[0], pages[2]}, older));
    ASSERT_TRUE(ApplyMasterPageToPage(doc.get(), pages[1], newer));
    for (int32_t p = 0; p < 3; ++p)
        ASSERT_EQ(PageMasterPage(doc.get(), pages[p]), p == 1 ? newer : older) << p;
    const std::vector<uint8_t> saved = SavedBytes(*doc);

    OPtr<DocMan> opened = OpenedFrom(saved);
    MList* openedPages = opened->GetPageList();
    ASSERT_EQ(openedPages->Count(), 3);
    const char* want[] = {"Master Page-01", "Master Page-02", "Master Page-01"};
    for (int32_t p = 0; p < 3; ++p) {
        MasterPageSymbolClass* named = PageMasterPage(opened.get(), openedPages->At(p));
        EXPECT_NE(named, nullptr) << p;
        if (!named)
            continue;
        EXPECT_EQ(ObjectNameText(named->GetName()), want[p]) << p;
        EXPECT_NE(named->FindInstanceForPage(openedPages->At(p)), nullptr) << p;
    }
    // The layer instances follow the choice: the older master page's
    // artwork is on pages 1 and 3 only, the newer one's on page 2 only.
    const int32_t layerIndex = doc->GetLayers()->IndexOf(layer);
    const int32_t upperIndex = doc->GetLayers()->IndexOf(upper);
    auto pagesOf = [&](int32_t index) {
        std::vector<int32_t> out;
        auto* on = ObjectCast<Layer>(opened->GetLayers()->At(index));
        for (int16_t i = 0; on && i < on->GetCount(); ++i)
            if (auto* instance = ObjectCast<MasterPageLayerInstance>(on->GetElem(i)))
                out.push_back(openedPages->IndexOf(instance->GetPage()));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(pagesOf(layerIndex), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(pagesOf(upperIndex), (std::vector<int32_t>{1}));
    CloseWithSubDocuments(*opened);
}

// A second document with one 60 x 40 page at (200, 100) on its pages layer.
struct OtherDocument {
    OtherDocument() {
        doc = OPtr<DocMan>(DocMan::Create());
        pagesLayer = NewLayer(kLayerVisible | kLayerPages, nullptr);
        doc->InsertElement(pagesLayer.get(), nullptr, 0);
        for (int32_t i = 0; i < doc->GetPageList()->Count(); ++i)
            if (auto* group = ObjectCast<Element>(PageGetGuideGroup(doc->GetPageList()->At(i)))) {
                SetGuidesPage(group, nullptr);
                PageSetGuideGroup(doc->GetPageList()->At(i), nullptr);
            }
        doc->GetPageList()->RemoveAll();
        OPtr<VMpObj> record(NewPageRecord(kPaperCustom, 0, false, F(60), F(40)));
        PutTagFixed(record.get(), tag::kPageX, F(200));
        PutTagFixed(record.get(), tag::kPageY, F(100));
        PageSetGuideGroup(record.get(), nullptr);
        PageSetGuides(record.get(), nullptr);
        doc->GetPageList()->Append(record.get());
        OPtr<PageElem> element;
        {
            CurrentDocContextScope scope(doc.get());
            element = NewPageElem(pagesLayer.get(), record.get());
        }
        doc->InsertElement(element.get(), pagesLayer.get(), kAppendIndex);
        page = record.get();
        doc->SetValue("CurrentPage", page);
        ComputeBleedStrips(doc->GetPageList());
        // The page's own artwork: a rectangle on the default layer.
        OPtr<Path> own;
        {
            CurrentDocContextScope scope(doc.get());
            own = NewRectPath(FixedRect{F(205), F(135), F(215), F(138)});
        }
        doc->InsertElement(own.get(), doc->GetDefaultLayer(), kAppendIndex);
    }
    ~OtherDocument() {
        PageSetGuideGroup(page, nullptr);
        CloseWithSubDocuments(*doc);
    }
    OPtr<DocMan> doc;
    OPtr<Layer> pagesLayer;
    Object* page = nullptr;
};

// A master page of another open document applied to a page: the document
// gets a copy (same name, its own page record and artwork, owned by the
// copy's document) beneath the page, the source stays as it was; undo takes
// the copy out again (the container bytes of before); a second application
// of the same master page uses the copy made the first time.
TEST_F(MasterPageCommands, AMasterPageOfAnotherDocumentIsCopiedWithItsArtwork) {
    MakeMaster();
    DrawOnMaster(layer, 10, 10, 50, 30);
    const std::vector<uint8_t> sourceBefore = Bytes();
    {
        OtherDocument other;
        Layer* target = other.doc->GetDefaultLayer();
        auto otherBytes = [&] {
            OPtr<KVX3Filer> filer(new KVX3Filer());
            filer->SetMagic("KVX3");
            OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
            Block* block = other.doc->AccessBlock();
            const int32_t serials = block->GetSerialCounter();
            block->SetSerialCounter(0);
            filer->Write(block, stream.get());
            block->SetSerialCounter(serials);
            return stream->bytes;
        };
        // The document's (empty) symbol library is made on first use and
        // stays: made here, it is part of the bytes of before.
        ASSERT_NE(other.doc->AccessBlock()->GetSymbolLibrary(), nullptr);
        const std::vector<uint8_t> before = otherBytes();
        ASSERT_TRUE(ApplyMasterPageToPage(other.doc.get(), other.page, master));
        OPtr<MList> masters(DocumentMasterPages(other.doc.get()));
        ASSERT_EQ(masters->Count(), 1);
        auto* copy = ObjectCast<MasterPageSymbolClass>(masters->At(0));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, master);
        EXPECT_EQ(ObjectNameText(copy->GetName()), ObjectNameText(master->GetName()));
        ASSERT_NE(copy->GetDocMan(), nullptr);
        EXPECT_EQ(copy->GetDocMan()->GetMainDocMan(), other.doc.get());
        EXPECT_EQ(PageMasterPage(other.doc.get(), other.page), copy);
        MasterPageSymbolClass* mine = copy;
        MasterPageLayerInstance* instance = nullptr;
        for (int16_t i = 0; i < target->GetCount() && !instance; ++i)
            instance = ObjectCast<MasterPageLayerInstance>(target->GetElem(i));
        ASSERT_NE(instance, nullptr) << "the copied artwork stands beneath the page";
        FixedRect box{};
        instance->GetBBox(2, &box);
        EXPECT_EQ(box.x0, F(210));
        EXPECT_EQ(box.y0, F(110));
        EXPECT_EQ(box.x1, F(250));
        EXPECT_EQ(box.y1, F(130));
        MasterPageLayerElement* art = nullptr;
        ASSERT_NE(copy->GetDocMan()->GetLayerSymbol(target, false, &art), nullptr);
        ASSERT_EQ(art->ChildCount(), 1);
        EXPECT_EQ(ObjectCast<Element>(art->GetChildren()->At(0))->GetDocContext(), copy->GetDocMan());
        EXPECT_EQ(Bytes(), sourceBefore) << "the source document is unchanged";
        EXPECT_EQ(PageMasterPage(doc.get(), pages[0]), nullptr);

        ASSERT_NE(other.doc->UndoCommand(), nullptr);
        EXPECT_EQ(otherBytes(), before);
        ASSERT_NE(other.doc->RedoCommand(), nullptr);
        EXPECT_EQ(PageMasterPage(other.doc.get(), other.page), mine);
        // Applied once more (after none), the copy of the same name is used.
        OPtr<MList> one(NewMList(classid::kObject));
        one->Append(other.page);
        ASSERT_TRUE(ApplyMasterPageToPages(other.doc.get(), one.get(), nullptr, false));
        ASSERT_TRUE(ApplyMasterPageToPage(other.doc.get(), other.page, master));
        OPtr<MList> again(DocumentMasterPages(other.doc.get()));
        EXPECT_EQ(again->Count(), 1);
        EXPECT_EQ(PageMasterPage(other.doc.get(), other.page), mine);
        other.doc->SetValue("UndoneCmd", nullptr);
        other.doc->SetValue("DoneCmd", nullptr);
    }
}

// A master page with artwork on a named layer and on the default layer, the
// named layer's rectangle holding an instance of an ordinary symbol: what
// import and paste take into another document.
struct MasterWithNestedSymbol {
    Layer* header = nullptr;
    OPtr<SymbolClass> star;
};

Layer* NamedLayer(DocMan* d, const char* name) {
    OPtr<MString> text(NewMString(name));
    OPtr<Layer> made(NewLayer(kLayerVisible | kLayerForeground, text.get()));
    d->InsertElement(made.get(), nullptr, kAppendIndex);
    return made.get();
}

// The master page's copy in the document's library, or null.
MasterPageSymbolClass* OnlyMasterPage(DocMan* d) {
    OPtr<MList> masters(DocumentMasterPages(d));
    return masters->Count() == 1 ? ObjectCast<MasterPageSymbolClass>(masters->At(0)) : nullptr;
}

// The elements of the layer that the context owns.
std::vector<Element*> OwnedBy(Layer* on, DocumentContext* context) {
    std::vector<Element*> out;
    for (int16_t i = 0; i < on->GetCount(); ++i)
        if (Element* e = on->GetElem(i); e && e->GetDocContext() == context)
            out.push_back(e);
    return out;
}

TEST_F(MasterPageCommands, ImportedAndPastedMasterPagesGetTheirOwnDocumentAndArtwork) {
    MakeMaster();
    MasterWithNestedSymbol source;
    source.header = NamedLayer(doc.get(), "Header");
    {
        CurrentDocContextScope scope(doc.get());
        OPtr<MString> name(NewMString("Star"));
        OPtr<Path> square(NewRectPath(FixedRect{F(0), F(0), F(4), F(4)}));
        source.star = OPtr<SymbolClass>(NewSymbolClass(name.get(), square.get()));
    }
    ObjectCast<SymbolLibrary>(doc->AccessBlock()->GetSymbolLibrary())->AppendItem(source.star.get());
    DrawOnMaster(layer, 10, 10, 50, 30);
    OPtr<SymbolInstance> nested;
    {
        CurrentDocContextScope scope(masterDoc);
        nested = OPtr<SymbolInstance>(NewSymbolInstance(source.star.get()));
    }
    masterDoc->InsertElement(nested.get(), source.header, kAppendIndex);
    ASSERT_EQ(OwnedBy(source.header, masterDoc).size(), 1u);
    const std::vector<uint8_t> sourceBefore = Bytes();

    struct Case {
        const char* label;
        std::function<void(DocMan*)> copy;
        bool applies = false;  // the copy already stands beneath the target's page
    };
    Object* targetPage = nullptr;
    // The paste's own undo and redo (a paste command runs them).
    OPtr<Paster> paster;
    const Case cases[] = {
        {"import", [&](DocMan* target) { ImportSymbolsCmd(target, {master}, doc->AccessBlock(), doc.get()); }},
        {"paste of a placed document",
         [&](DocMan* target) {
             paster = NewPaster(target, doc->AccessBlock(), nullptr, TransformRecord{}, nullptr, false, 63);
             paster->Paste();
             ASSERT_NE(paster->GetMasterPageCommand(), nullptr);
         }},
        // Dropped onto a page of the other document: the same import, made
        // while the apply command is built.
        {"applied to a page of the other document",
         [&](DocMan* target) { ASSERT_TRUE(ApplyMasterPageToPage(target, targetPage, master)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OtherDocument other;
        ASSERT_NE(other.doc->AccessBlock()->GetSymbolLibrary(), nullptr);
        targetPage = other.page;
        c.copy(other.doc.get());
        MasterPageSymbolClass* copy = OnlyMasterPage(other.doc.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, master);
        EXPECT_EQ(ObjectNameText(copy->GetName()), ObjectNameText(master->GetName()));
        MasterPageDocMan* copyDoc = copy->GetDocMan();
        ASSERT_NE(copyDoc, nullptr);
        EXPECT_NE(copyDoc, masterDoc) << "not the source's editing document";
        EXPECT_EQ(copyDoc->GetMainDocMan(), other.doc.get());
        EXPECT_EQ(copyDoc->GetEditedObject(), copy);
        // The named layer came along; each layer holds the copied artwork,
        // owned by the copy's document.
        Layer* header = FindLayerNamed(other.doc.get(), source.header->GetName());
        ASSERT_NE(header, nullptr);
        Layer* plain = other.doc->GetDefaultLayer();
        ASSERT_EQ(OwnedBy(plain, copyDoc).size(), 1u);
        ASSERT_EQ(OwnedBy(header, copyDoc).size(), 1u);
        MasterPageLayerElement* art = nullptr;
        ASSERT_NE(copyDoc->GetLayerSymbol(header, false, &art), nullptr);
        ASSERT_EQ(art->ChildCount(), 1);
        // The nested instance names the target's copy of its symbol.
        auto* inner = ObjectCast<SymbolInstance>(OwnedBy(header, copyDoc)[0]);
        ASSERT_NE(inner, nullptr);
        ASSERT_NE(inner->GetSymbol(), nullptr);
        EXPECT_NE(inner->GetSymbol(), source.star.get());
        EXPECT_EQ(ObjectNameText(inner->GetSymbol()->GetName()), "Star");
        EXPECT_EQ(ObjectCast<SymbolClass>(SymbolLibrary::FindByName(
                      ObjectCast<SymbolLibrary>(other.doc->AccessBlock()->GetSymbolLibrary()), source.star->GetName(),
                      true)),
                  inner->GetSymbol());
        // None of it is page artwork of the target.
        EXPECT_EQ(OwnedBy(plain, other.doc.get()).size(), 1u) << "only the page's own rectangle";
        EXPECT_EQ(OwnedBy(header, other.doc.get()).size(), 0u);
        EXPECT_EQ(Bytes(), sourceBefore) << "the source document is unchanged";
        EXPECT_EQ(OwnedBy(source.header, masterDoc).size(), 1u);

        // Applied to the target's page, the copy stands beneath it.
        if (!c.applies) {
            ASSERT_TRUE(ApplyMasterPageToPage(other.doc.get(), other.page, copy));
        }
        EXPECT_EQ(PageMasterPage(other.doc.get(), other.page), copy);
        MasterPageLayerInstance* instance = nullptr;
        for (int16_t i = 0; i < plain->GetCount() && !instance; ++i)
            instance = ObjectCast<MasterPageLayerInstance>(plain->GetElem(i));
        ASSERT_NE(instance, nullptr);
        FixedRect box{};
        instance->GetBBox(2, &box);
        EXPECT_EQ(box.x0, F(210));
        EXPECT_EQ(box.y1, F(130));
        if (!c.applies) {
            ASSERT_NE(other.doc->UndoCommand(), nullptr);
        }

        // Undo takes the master page, its layers' entries and its artwork
        // out again; redo brings back the very same.
        if (paster)
            paster->Undo();
        else
            ASSERT_NE(other.doc->UndoCommand(), nullptr);
        EXPECT_EQ(OnlyMasterPage(other.doc.get()), nullptr);
        EXPECT_EQ(OwnedBy(plain, copyDoc).size(), 0u);
        EXPECT_EQ(plain->GetAttr(PropKey(Key::kLayerSymbolClassDict)), nullptr);
        if (paster)
            paster->Paste();
        else
            ASSERT_NE(other.doc->RedoCommand(), nullptr);
        EXPECT_EQ(OnlyMasterPage(other.doc.get()), copy);
        EXPECT_EQ(OwnedBy(plain, copyDoc).size(), 1u);
        ASSERT_NE(copyDoc->GetLayerSymbol(header, false, &art), nullptr);
        EXPECT_EQ(art->ChildCount(), 1);
        paster.reset();
        other.doc->SetValue("UndoneCmd", nullptr);
        other.doc->SetValue("DoneCmd", nullptr);
    }
}

TEST_F(MasterPageCommands, AnImportUndoesToTheTargetsBytesOfBefore) {
    MakeMaster();
    NamedLayer(doc.get(), "Header");
    DrawOnMaster(layer, 10, 10, 50, 30);
    OtherDocument other;
    ASSERT_NE(other.doc->AccessBlock()->GetSymbolLibrary(), nullptr);
    auto otherBytes = [&] {
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = other.doc->AccessBlock();
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        filer->Write(block, stream.get());
        block->SetSerialCounter(serials);
        return stream->bytes;
    };
    const std::vector<uint8_t> before = otherBytes();
    ImportSymbolsCmd(other.doc.get(), {master}, doc->AccessBlock(), doc.get());
    ASSERT_NE(OnlyMasterPage(other.doc.get()), nullptr);
    const std::vector<uint8_t> after = otherBytes();
    EXPECT_NE(after, before);
    ASSERT_NE(other.doc->UndoCommand(), nullptr);
    EXPECT_EQ(otherBytes(), before) << "no layer, layer symbol or artwork left behind";
    ASSERT_NE(other.doc->RedoCommand(), nullptr);
    EXPECT_EQ(otherBytes(), after);
    other.doc->SetValue("UndoneCmd", nullptr);
    other.doc->SetValue("DoneCmd", nullptr);
}

TEST_F(MasterPageCommands, ADuplicatedMasterPageHasItsOwnDocumentAndArtwork) {
    MakeMaster();
    Path* drawn = DrawOnMaster(layer, 10, 10, 50, 30);
    const std::vector<uint8_t> before = Bytes();
    auto* library = ObjectCast<SymbolLibrary>(doc->AccessBlock()->GetSymbolLibrary());
    OPtr<MList> items(NewMList(classid::kObject));
    items->Append(master);
    ASSERT_EQ(DuplicateSymbolItems(doc.get(), library, nullptr, items.get()), 1);
    OPtr<MList> masters(DocumentMasterPages(doc.get()));
    ASSERT_EQ(masters->Count(), 2);
    auto* copy = ObjectCast<MasterPageSymbolClass>(masters->At(1));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, master);
    MasterPageDocMan* copyDoc = copy->GetDocMan();
    ASSERT_NE(copyDoc, nullptr);
    EXPECT_NE(copyDoc, masterDoc);
    EXPECT_EQ(copyDoc->GetMainDocMan(), doc.get());
    EXPECT_EQ(copyDoc->GetEditedObject(), copy);
    EXPECT_NE(ObjectNameText(copy->GetName()), ObjectNameText(master->GetName()));
    ASSERT_EQ(OwnedBy(layer, copyDoc).size(), 1u);
    ASSERT_EQ(OwnedBy(layer, masterDoc).size(), 1u);
    EXPECT_NE(OwnedBy(layer, copyDoc)[0], drawn);

    // Each master page shows its own artwork: the copy applied to the
    // second page, the original to the first; an edit of the original's
    // artwork leaves the copy's alone.
    ASSERT_TRUE(Apply({pages[0]}, master));
    ASSERT_TRUE(Apply({pages[1]}, copy));
    ASSERT_NE(InstanceOn(layer, pages[0]), nullptr);
    ASSERT_NE(InstanceOn(layer, pages[1]), nullptr);
    FixedRect copyBox{};
    InstanceOn(layer, pages[1])->GetBBox(2, &copyBox);
    masterDoc->RemoveElement(drawn, true, true);
    masterDoc->UpdateAll();
    EXPECT_EQ(InstanceOn(layer, pages[0]), nullptr) << "the original's last element went";
    ASSERT_NE(InstanceOn(layer, pages[1]), nullptr);
    FixedRect still{};
    InstanceOn(layer, pages[1])->GetBBox(2, &still);
    EXPECT_EQ(still.x0, copyBox.x0);
    EXPECT_EQ(still.x0, F(130));
    EXPECT_EQ(still.y1, F(50));
    // Drawing in the copy's own document reaches the page that uses it.
    masterDoc = copyDoc;
    DrawOnMaster(layer, 2, 2, 5, 5);
    FixedRect grown{};
    ASSERT_NE(InstanceOn(layer, pages[1]), nullptr);
    InstanceOn(layer, pages[1])->GetBBox(2, &grown);
    EXPECT_EQ(grown.x0, F(122));
    EXPECT_EQ(grown.y1, F(50));
}

TEST_F(MasterPageCommands, ADuplicatedMasterPageHasItsOwnCopyOfTheGuides) {
    MakeMaster();
    DrawOnMaster(layer, 10, 10, 50, 30);
    // The master page's guides: a vertical one at x 15 and a horizontal one
    // at y 25, as figures of its guide group and as its guide list.
    Object* record = masterDoc->GetPage();
    const FixedRect masterRect{F(0), F(0), F(60), F(40)};
    OPtr<Group> masterGuides(NewGuideGroup());
    for (const auto& [x, y] : {std::pair{F(15), kGuideNone}, std::pair{kGuideNone, F(25)}}) {
        OPtr<Element> figure(NewGuideFigure(nullptr, masterRect, x, y, F(1)));
        masterGuides->InsertElem(figure.get(), kAppendIndex);
    }
    SetGuidesPage(masterGuides.get(), record);
    PageSetGuideGroup(record, masterGuides.get());
    OPtr<Guides> masterList(NewGuides());
    masterList->InsertSorted(F(15), kGuideNone);
    masterList->InsertSorted(kGuideNone, F(25));
    PageSetGuides(record, masterList.get());

    auto* library = ObjectCast<SymbolLibrary>(doc->AccessBlock()->GetSymbolLibrary());
    OPtr<MList> items(NewMList(classid::kObject));
    items->Append(master);
    ASSERT_EQ(DuplicateSymbolItems(doc.get(), library, nullptr, items.get()), 1);
    OPtr<MList> masters(DocumentMasterPages(doc.get()));
    ASSERT_EQ(masters->Count(), 2);
    auto* copy = ObjectCast<MasterPageSymbolClass>(masters->At(1));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetDocMan(), nullptr);
    Object* copyRecord = copy->GetDocMan()->GetPage();
    ASSERT_NE(copyRecord, nullptr);
    ASSERT_NE(copyRecord, record);

    // The same guides at the same places, in a group and a list of its own
    // that name the copy's page.
    auto* group = ObjectCast<Element>(PageGetGuideGroup(copyRecord));
    auto* list = ObjectCast<Guides>(PageGetGuides(copyRecord));
    ASSERT_NE(group, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_NE(group, static_cast<Element*>(masterGuides.get()));
    EXPECT_NE(list, masterList.get());
    EXPECT_EQ(GetGuidesPage(group), copyRecord);
    ASSERT_EQ(group->GetCount(), 2);
    const std::pair<int32_t, Fixed> want[] = {{0, F(15)}, {1, F(25)}};
    for (int16_t k = 0; k < 2; ++k) {
        int32_t type = -1;
        Fixed position = 0;
        GetGuideInfo(group->GetElem(k), nullptr, &position, nullptr, &type);
        EXPECT_EQ(type, want[k].first) << k;
        EXPECT_EQ(position, want[k].second) << k;
        EXPECT_NE(group->GetElem(k), masterGuides->GetElem(k)) << "a copy";
    }
    ASSERT_EQ(list->VerticalCount(), 1);
    ASSERT_EQ(list->HorizontalCount(), 1);
    Fixed x = 0, y = 0;
    ASSERT_TRUE(list->GetGuideValue(0, true, &x));
    ASSERT_TRUE(list->GetGuideValue(0, false, &y));
    EXPECT_EQ(x, F(15));
    EXPECT_EQ(y, F(25));

    // A guide added to the copy leaves the original's alone.
    list->InsertSorted(F(40), kGuideNone);
    EXPECT_EQ(masterList->VerticalCount(), 1);
    EXPECT_EQ(list->VerticalCount(), 2);
}

TEST_F(MasterPageCommands, UndoOfADuplicatedMasterPageGivesTheBytesBack) {
    MakeMaster();
    DrawOnMaster(layer, 10, 10, 50, 30);
    const std::vector<uint8_t> before = Bytes();
    auto* library = ObjectCast<SymbolLibrary>(doc->AccessBlock()->GetSymbolLibrary());
    OPtr<MList> items(NewMList(classid::kObject));
    items->Append(master);
    ASSERT_EQ(DuplicateSymbolItems(doc.get(), library, nullptr, items.get()), 1);
    const std::vector<uint8_t> after = Bytes();
    ASSERT_NE(doc->UndoCommand(), nullptr);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(OwnedBy(layer, masterDoc).size(), 1u);
    ASSERT_NE(doc->RedoCommand(), nullptr);
    EXPECT_EQ(Bytes(), after);
}

TEST_F(MasterPageCommands, DeletingAUsedMasterPageTakesItOffItsPagesOrLeavesItsArtwork) {
    struct Case {
        const char* label;
        bool release;
        size_t pageArtwork;  // the main document's own elements on the layer after
    };
    const Case cases[] = {{"deleted", false, 0}, {"deleted, artwork released", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MakeMaster();
        DrawOnMaster(layer, 10, 10, 50, 30);
        ASSERT_TRUE(Apply({pages[0], pages[1]}, master));
        ASSERT_EQ(InstancePages(layer).size(), 2u);
        const std::vector<uint8_t> before = Bytes();
        OPtr<MList> items(NewMList(classid::kObject));
        items->Append(master);
        DeleteSymbolItems(doc.get(), items.get(), c.release);
        OPtr<MList> masters(DocumentMasterPages(doc.get()));
        EXPECT_EQ(masters->Count(), 0);
        EXPECT_TRUE(InstancePages(layer).empty()) << "no layer instance stays behind";
        EXPECT_EQ(PageMasterPage(doc.get(), pages[0]), nullptr);
        EXPECT_EQ(PageMasterPage(doc.get(), pages[1]), nullptr);
        EXPECT_TRUE(OwnedBy(layer, masterDoc).empty()) << "the master artwork left the layer";
        EXPECT_EQ(layer->GetAttr(PropKey(Key::kLayerSymbolClassDict)), nullptr);
        const std::vector<Element*> own = PageArtwork(layer);
        ASSERT_EQ(own.size(), c.pageArtwork);
        if (c.release) {
            FixedRect box{};
            own[1]->GetBBox(2, &box);
            EXPECT_EQ(box.x0, F(130));
            EXPECT_EQ(box.y1, F(50));
        }
        const std::vector<uint8_t> after = Bytes();
        ASSERT_NE(doc->UndoCommand(), nullptr);
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(PageMasterPage(doc.get(), pages[1]), master);
        EXPECT_EQ(InstancePages(layer).size(), 2u);
        ASSERT_NE(doc->RedoCommand(), nullptr);
        EXPECT_EQ(Bytes(), after);
        ASSERT_NE(doc->UndoCommand(), nullptr);
        ASSERT_NE(doc->UndoCommand(), nullptr);  // the apply
        ASSERT_NE(doc->UndoCommand(), nullptr);  // the new master page
        doc->SetValue("UndoneCmd", nullptr);
    }
}

// A layer that already has master artwork: a second element drawn there
// grows the box of the layer instance on the page (it was kept from the
// first element and the page did not show the new one).
TEST_F(MasterPageCommands, ASecondElementOnALayerReachesThePagesLayerInstance) {
    MakeMaster();
    DrawOnMaster(layer, 10, 10, 50, 30);
    ASSERT_TRUE(Apply({pages[1]}, master));
    FixedRect box{};
    InstanceOn(layer, pages[1])->GetBBox(2, &box);
    ASSERT_EQ(box.x0, F(130));
    Path* second = DrawOnMaster(layer, 2, 2, 5, 5);
    InstanceOn(layer, pages[1])->GetBBox(2, &box);
    EXPECT_EQ(box.x0, F(122));
    EXPECT_EQ(box.y0, F(22));
    masterDoc->RemoveElement(second, true, true);
    InstanceOn(layer, pages[1])->GetBBox(2, &box);
    EXPECT_EQ(box.x0, F(130)) << "and shrinks it again when it goes";

    // Drawn by a tool: the element names no document, and the element
    // command of the master page's document makes it master artwork.
    OPtr<Path> drawn;
    {
        CurrentDocContextScope scope(nullptr);
        drawn = NewRectPath(FixedRect{F(4), F(4), F(6), F(6)});
        drawn->SetDocContext(nullptr);
        drawn->SetParent(layer);
    }
    RunElementCommand(CommandName(83), masterDoc, drawn.get());
    ASSERT_EQ(drawn->GetParentElement(), layer);
    EXPECT_EQ(drawn->GetDocContext(), masterDoc);
    InstanceOn(layer, pages[1])->GetBBox(2, &box);
    EXPECT_EQ(box.x0, F(124));
}

}  // namespace
}  // namespace iw::master_page_commands_test
