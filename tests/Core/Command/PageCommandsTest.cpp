// The page commands on a document with two pages: each change is undone to
// the container bytes and the page records of before; the current page
// after a deletion, the ruler origin of a moved page, the once-per-document
// placement warning, the refusals 45 and 46 and the silent ones.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/BaseDocMan.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/Fileable.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Db/CommandStack.h"
#include "support/CommandTestDocument.h"
#include "Core/Command/PageCmd.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/AppShell.h"
#include "support/FixedLiterals.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw::page_commands_test {
namespace {

using testlit::F;

// The fixture sets up a document with two page records, their page elements on a pages layer and
// their guide groups on a guides layer. Most tests pass a builder to RoundTrip, which runs it,
// undoes and redoes it and compares the written container and the page records at each stage, then
// look at the redone state. Pages are identified by address, so the fixture holds a reference to
// each one it has seen.
class PageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        // Index 0 puts the pages layer below the default layer, and the guides layer is appended
        // above it.
        pagesLayer = AddLayer(kLayerVisible | kLayerPages, 0);
        guidesLayer = AddLayer(kLayerVisible | kLayerForeground | kLayerGuides, kAppendIndex);
        // The document's own first page is held before the list is emptied. It would otherwise be
        // out of reach for TearDown, which has to separate it from its guide group.
        Track();
        doc->GetPageList()->RemoveAll();
        // Both pages are 200 by 100, so they cover x from 100 to 300 and from 400 to 600 at the
        // same height, with a gap of 100 between them. The overlap cases below rest on these
        // numbers.
        first = AddPage(100, 100);
        second = AddPage(400, 100);
        Track();
    }
    void TearDown() override {
        // A page and its guide group refer to each other; the header breaks
        // the ring for the pages it lists, the test for the others.
        Track();
        for (auto& page : known)
            if (auto* group = ObjectCast<Element>(PageGetGuideGroup(page.get()))) {
                // Both directions of the ring are cut while known still holds the page. A page
                // listed twice in known does no harm, since its group is already null at the
                // second visit.
                SetGuidesPage(group, nullptr);
                PageSetGuideGroup(page.get(), nullptr);
            }
        known.clear();
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // The layer goes in without a parent element, and the pointer returned is borrowed from the
    // document.
    Layer* AddLayer(uint16_t flags, int16_t index) {
        OPtr<Layer> made(NewLayer(flags, nullptr));
        doc->InsertElement(made.get(), nullptr, index);
        return made.get();
    }

    // Puts the parts of a page in place: the record in the page list, the page element on the
    // pages layer and, if the record has one, the guide group on the guides layer. The position is
    // written before the element is made from the record. All of it goes in directly, so the
    // command stack stays at 0.
    Object* AddPage(double x, double y) {
        OPtr<VMpObj> page(NewPageRecord(kPaperCustom, 0, false, F(200), F(100)));
        PutTagFixed(page.get(), tag::kPageX, F(x));
        PutTagFixed(page.get(), tag::kPageY, F(y));
        doc->GetPageList()->Append(page.get());
        OPtr<PageElem> element;
        {
            CurrentDocContextScope scope(doc.get());
            element = NewPageElem(pagesLayer, page.get());
        }
        doc->InsertElement(element.get(), pagesLayer, kAppendIndex);
        if (auto* holder = ObjectCast<Element>(PageGetGuideGroup(page.get())))
            doc->InsertElement(holder, guidesLayer, kAppendIndex);
        return page.get();
    }

    // Takes a corner and a size and inserts the rectangle on the default layer without a command.
    // With the defaults, Rect(150, 150) reaches to (160, 160) and lies on the first page.
    Path* Rect(double x, double y, double w = 10, double h = 10) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{F(x), F(y), F(x + w), F(y + h)});
        }
        doc->InsertElement(p.get(), layer, kAppendIndex);
        return p.get();
    }

    std::vector<uint8_t> Bytes() {
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = doc->AccessBlock();
        // The serial counter is written as 0 and then put back. Two states that differ in nothing
        // but how many serials were handed out thus give the same bytes, and the document goes on
        // numbering where it was.
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        filer->Write(block, stream.get());
        block->SetSerialCounter(serials);
        return stream->bytes;
    }

    // The page list as the records and their placement tags.
    std::vector<std::array<Fixed, 7>> Pages() {
        std::vector<std::array<Fixed, 7>> out;
        MList* pages = doc->GetPageList();
        for (int32_t i = 0; i < pages->Count(); ++i) {
            Object* p = pages->At(i);
            // The first entry is the record's address cut to 31 bits so that it fits beside the
            // Fixed values. Undo must therefore bring back the same record and not an equal copy,
            // in the same place in the list.
            out.push_back({static_cast<Fixed>(reinterpret_cast<intptr_t>(p) & 0x7fffffff), GetTagFixed(p, tag::kPageX),
                           GetTagFixed(p, tag::kPageY), GetTagFixed(p, tag::kPagePlacedX),
                           GetTagFixed(p, tag::kPagePlacedY), GetTagFixed(p, tag::kPageWidth),
                           GetTagFixed(p, tag::kPageHeight)});
        }
        return out;
    }

    // Adds a reference to each page now in the list without looking for duplicates. It has to run
    // while a page is listed; one that was removed before is not found here.
    void Track() {
        MList* pages = doc->GetPageList();
        for (int32_t i = 0; pages && i < pages->Count(); ++i)
            known.emplace_back(pages->At(i));
    }

    int32_t StackPosition() { return doc->GetCommandStack()->GetPosition(); }

    // The command runs; undo gives back the bytes and page records of
    // before, redo those of after.
    void RoundTrip(const std::function<void()>& build) {
        const auto bytes = Bytes();
        const auto pages = Pages();
        const int32_t position = StackPosition();
        build();
        ASSERT_NE(StackPosition(), position);
        // Pages made by the command are held from here on. Undo takes them out of the list, and
        // the addresses compared after redo must still belong to the same records.
        Track();
        const auto bytesAfter = Bytes();
        const auto pagesAfter = Pages();
        Track();
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), bytes) << "undo";
        EXPECT_EQ(Pages(), pages) << "undo";
        doc->RedoCommand();
        EXPECT_EQ(Bytes(), bytesAfter) << "redo";
        EXPECT_EQ(Pages(), pagesAfter) << "redo";
    }

    // Owning references that keep removed pages alive, so that first, second and the addresses
    // noted by Pages stay valid after a deletion. The other pointers below are borrowed from the
    // document and are set anew by each SetUp.
    std::vector<OPtr<Object>> known;
    std::unique_ptr<DocMan> doc;
    Layer* layer = nullptr;
    Layer* pagesLayer = nullptr;
    Layer* guidesLayer = nullptr;
    Object* first = nullptr;
    Object* second = nullptr;
};

TEST_F(PageCommands, TheDocumentFindsThePageElementOfARecord) {
    PageElem* element = doc->FindPageElem(second);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetPage(), second);
    EXPECT_EQ(FindPageElemOf(doc.get(), first)->GetPage(), first);
    // This record has a page's form but was never added to the list, so no element belongs to it
    // and the lookup has to return null. It goes into known so that TearDown handles it like the
    // others.
    OPtr<VMpObj> stray(NewPageRecord(kPaperCustom, 0, false, F(10), F(10)));
    EXPECT_EQ(doc->FindPageElem(stray.get()), nullptr);
    known.emplace_back(stray.get());
    EXPECT_EQ(doc->GetPageList()->Count(), 2);
}

TEST_F(PageCommands, DeletingTheFirstPageMakesTheSecondCurrentAnyOtherTheFirst) {
    struct Case {
        bool deleteFirst;
    };
    for (const Case& c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.deleteFirst ? "first" : "second");
        // Each case gets its own document by running the fixture's steps by hand. The framework's
        // SetUp has gone before and its TearDown comes after, so the calls stay paired. first and
        // second must be read after this, since they point to new records.
        TearDown();
        SetUp();
        Object* gone = c.deleteFirst ? first : second;
        Object* stays = c.deleteFirst ? second : first;
        // The rectangle lies within the first page, so deleting that page leaves 0 elements on the
        // layer and deleting the second leaves 1.
        Rect(150, 150);
        RoundTrip([&] {
            OPtr<AssocCmd> cmd = DeletePageCmd(doc.get(), GetCommandName(84), gone, true);
            DoCommandUnlessEmpty(doc.get(), cmd.get());
        });
        EXPECT_EQ(doc->GetValue("CurrentPage"), stays);
        ASSERT_EQ(doc->GetPageList()->Count(), 1);
        EXPECT_EQ(doc->GetPageList()->At(0), stays);
        EXPECT_EQ(doc->FindPageElem(gone), nullptr);
        EXPECT_EQ(layer->GetCount(), c.deleteFirst ? 0 : 1) << "the elements on the page go with it";
    }
}

// A page record and its guide group refer to each other. A deleted page
// that only its command still holds lets go of its group when the command
// goes (else both leak); the pages the document lists keep theirs.
TEST_F(PageCommands, ADroppedDeleteCommandLetsGoOfItsPagesGuideGroup) {
    ASSERT_NE(PageGetGuideGroup(second), nullptr);
    // The test's own reference keeps the record readable after the command has gone, when nothing
    // else here holds it.
    OPtr<Object> gone(second);
    {
        OPtr<AssocCmd> cmd = DeletePageCmd(doc.get(), GetCommandName(84), second, true);
        ASSERT_NE(cmd.get(), nullptr);
        // The command is run directly and not through the document, so the stack takes no
        // reference and the end of the block drops the command.
        cmd->Do();
        ASSERT_EQ(doc->GetPageList()->IndexOf(second), -1);
        EXPECT_NE(PageGetGuideGroup(second), nullptr) << "while the command lives it can bring the page back";
    }
    EXPECT_EQ(PageGetGuideGroup(gone.get()), nullptr);
    EXPECT_NE(PageGetGuideGroup(first), nullptr) << "a listed page keeps its group";
}

// Turns a rectangle into an array, which EXPECT_EQ can compare as a whole and print value by
// value.
std::array<Fixed, 4> Corners(const FixedRect& r) {
    return {r.x0, r.y0, r.x1, r.y1};
}

// A document whose default layer has master artwork: a master page (its
// editing document, contents and per-layer symbol with one path) that the
// tests apply to pages through master-page commands.
class MasterPageSteps : public PageCommands {
protected:
    void SetUp() override {
        PageCommands::SetUp();
        OPtr<Object> record(first->Clone());
        known.emplace_back(record.get());
        // The clone carries the first page's references to its guide group, guides and page
        // element. They are cleared so that the master's record does not share them with a page of
        // the document.
        for (TagId id : {tag::kPageGuideGroup, tag::kPageGuides, tag::kPageElement})
            PutTagObject(record.get(), id, nullptr);
        // With the record at the origin, coordinates in the master artwork are offsets from a
        // page's corner. The path from (10, 10) to (30, 20) thus appears on the second page, at
        // (400, 100), from (410, 110) to (430, 120).
        PutTagFixed(record.get(), tag::kPageX, 0);
        PutTagFixed(record.get(), tag::kPageY, 0);
        masterRecord = record.get();
        masterDoc = MasterPageDocMan::Create(doc.get(), nullptr, record.get());
        OPtr<MasterPageElement> contents(NewMasterPageElement(masterDoc.get()));
        OPtr<Object> name(NewUString("A-Master"));
        master = NewMasterPageSymbolClass(name.get(), contents.get());
        MasterPageLayerElement* artwork = nullptr;
        // Asks for the symbol that belongs to the default layer, with true so that it is made if
        // there is none yet, and gets the element that holds its artwork through the last
        // argument.
        layerSymbol = masterDoc->GetLayerSymbol(layer, true, &artwork);
        ASSERT_NE(artwork, nullptr);
        OPtr<Path> furniture;
        {
            CurrentDocContextScope scope(masterDoc.get());
            furniture = NewRectPath(FixedRect{F(10), F(10), F(30), F(20)});
        }
        // The path goes straight into the artwork's child list, so no command is recorded and the
        // tests begin with an empty stack.
        artwork->GetChildren()->Append(furniture.get());
        ComputeBleedStrips(doc->GetPageList());
    }
    void TearDown() override {
        if (masterDoc)
            masterDoc->Close();
        // Let go before the runtime is reset: what goes then still finds
        // its interned names.
        layerSymbol = nullptr;
        master.reset();
        masterDoc.reset();
        PageCommands::TearDown();
    }

    // The master page applied to the pages by a master-page command.
    void Apply(std::initializer_list<Object*> pages) {
        // All pages are attached first, then the layer instances for the whole list are added to
        // the same command. However many pages are given, the stack gets one step and a single
        // undo takes the master page off all of them.
        OPtr<MasterPageCmd> command(NewMasterPageCmd(doc.get(), GetCommandName(83)));
        OPtr<MList> list(NewMList(classid::kObject));
        for (Object* page : pages) {
            list->Append(page);
            command->AttachPageMaster(master.get(), page);
        }
        command->AddLayerInstances(list.get(), master.get(), false);
        doc->DoCommand(command.get());
    }

    // The layer instances on the default layer: their pages, bottom first.
    std::vector<Object*> InstancePages() {
        // Elements that are no layer instances are skipped, so the size of the result is the
        // number of instances and its order is that of the layer.
        std::vector<Object*> out;
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            if (auto* instance = ObjectCast<MasterPageLayerInstance>(layer->GetElem(i)))
                out.push_back(instance->GetPage());
        return out;
    }
    // Gives the lowest instance that names the page, or null if the page has none on the default
    // layer.
    MasterPageLayerInstance* InstanceOn(Object* page) {
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            if (auto* instance = ObjectCast<MasterPageLayerInstance>(layer->GetElem(i)); instance && instance->GetPage() == page)
                return instance;
        return nullptr;
    }
    bool Uses(Object* page) {
        // Asks from both sides: the page must name this master page, and the master page must know
        // an instance for the page. A command that updated one side alone would give false.
        return PageMasterPage(doc.get(), page) == master.get() && master->FindInstanceForPage(page) != nullptr;
    }

    OPtr<MasterPageDocMan> masterDoc;
    OPtr<MasterPageSymbolClass> master;
    // The symbol is borrowed from the master page's document and the record below is kept alive by
    // known, so both pointers are good for as long as those holders are.
    SymbolClass* layerSymbol = nullptr;
    Object* masterRecord = nullptr;
};

TEST_F(MasterPageSteps, ApplyingAMasterPagePutsItsLayerInstanceUnderThePageAndUndoGivesTheBytesBack) {
    // An element of the page's own shows the stacking: the instance has to go in below it at index
    // 0 and push it to index 1.
    Path* own = Rect(420, 120);
    RoundTrip([&] { Apply({second}); });
    EXPECT_TRUE(Uses(second));
    EXPECT_FALSE(PageUsesMasterPage(doc.get(), first));
    EXPECT_TRUE(PageUsesMasterPage(doc.get(), second));
    ASSERT_EQ(layer->GetCount(), 2);
    auto* instance = ObjectCast<MasterPageLayerInstance>(layer->GetElem(0));
    ASSERT_NE(instance, nullptr) << "at the bottom of the layer";
    EXPECT_EQ(layer->GetElem(1), own);
    EXPECT_EQ(instance->GetSymbol(), layerSymbol);
    EXPECT_EQ(layerSymbol->GetUseCount(), 1);
    FixedRect box{};
    instance->GetBBox(2, &box);
    EXPECT_EQ(Corners(box), Corners(FixedRect{F(410), F(110), F(430), F(120)})) << "translated to the page's origin";
    // RoundTrip ended with the master page applied, so this undo is what brings the use counts of
    // the layer symbol and the master page to 0.
    doc->UndoCommand();
    EXPECT_FALSE(Uses(second));
    EXPECT_EQ(layerSymbol->GetUseCount(), 0);
    EXPECT_EQ(master->GetUseCount(), 0);
}

TEST_F(MasterPageSteps, PagesThatUseAMasterPageAreRecordedInAMasterPageCommand) {
    Apply({second});
    {
        // The first page uses no master page and so gets the plain page command. The commands in
        // this test, apart from the last deletion, are built and dropped without being done, so
        // each builder finds the same document.
        OPtr<AssocCmd> plain = DeletePageCmd(doc.get(), GetCommandName(84), first, false);
        EXPECT_EQ(plain->GetClassId(), classid::kPageCmd);
    }
    OPtr<AssocCmd> moved = MovePageCmd(doc.get(), GetCommandName(85), second, F(0), F(300), false, nullptr);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->GetClassId(), classid::kSymbolCmd) << "a master-page command reports the symbol command's id";
    EXPECT_NE(dynamic_cast<MasterPageCmd*>(moved.get()), nullptr);
    OPtr<Object> changed(second->Clone());
    known.emplace_back(changed.get());
    PutTagFixed(changed.get(), tag::kPageHeight, GetTagFixed(second, tag::kPageHeight) + F(10));
    OPtr<AssocCmd> modified = ModifyPageCmd(doc.get(), GetCommandName(82), second, changed.get(), false);
    EXPECT_EQ(modified->GetClassId(), classid::kSymbolCmd);
    OPtr<AssocCmd> ignored = ModifyPageCmd(doc.get(), GetCommandName(82), second, changed.get(), true);
    EXPECT_EQ(ignored->GetClassId(), classid::kAssocCmd) << "told to ignore the master page";
    {
        OPtr<AssocCmd> gone = DeletePageCmd(doc.get(), GetCommandName(84), second, false);
        ASSERT_NE(dynamic_cast<MasterPageCmd*>(gone.get()), nullptr);
        OPtr<Object> held(second);
        // Run, taken back and run again, so that the command is dropped while the page is out of
        // the document. That is the state in which it has to separate page and guide group; held
        // keeps the record readable for the check.
        gone->Do();
        EXPECT_EQ(doc->GetPageList()->IndexOf(second), -1);
        gone->Undo();
        EXPECT_GE(doc->GetPageList()->IndexOf(second), 0);
        gone->Do();
        gone.reset();
        EXPECT_EQ(PageGetGuideGroup(held.get()), nullptr) << "a dropped master-page command lets go of the ring too";
    }
}

// Each page builder on a page that uses the master page, each on a fresh
// document: the master page follows the page, and undo gives back the
// container bytes of before.
TEST_F(MasterPageSteps, MasterPagesFollowPagesThatComeGoMoveAndChange) {
    // Apply has already put one command on the stack when a block begins. RoundTrip undoes the
    // builder's step alone, which is why the second page still uses the master page after the undo
    // in each block.
    const auto fresh = [&] {
        TearDown();
        SetUp();
        Apply({second});
    };
    {
        fresh();
        SCOPED_TRACE("move");
        RoundTrip([&] {
            OPtr<AssocCmd> cmd = MovePageCmd(doc.get(), GetCommandName(85), second, F(0), F(300), true, nullptr);
            doc->DoCommand(cmd.get());
        });
        ASSERT_NE(InstanceOn(second), nullptr);
        FixedRect box{};
        InstanceOn(second)->GetBBox(2, &box);
        // The artwork stood at y 110 to 120 on the page at y 100; moving the page down by 300
        // takes it to 410 to 420.
        EXPECT_EQ(Corners(box), Corners(FixedRect{F(410), F(410), F(430), F(420)})) << "the layer instance moved with the page";
        EXPECT_EQ(InstancePages(), std::vector<Object*>{second});
        doc->UndoCommand();
    }
    {
        fresh();
        SCOPED_TRACE("delete");
        RoundTrip([&] {
            OPtr<AssocCmd> cmd = DeletePageCmd(doc.get(), GetCommandName(84), second, true);
            DoCommandUnlessEmpty(doc.get(), cmd.get());
        });
        // Both use counts were 1 from the one page applied, so they have to fall to 0 with its
        // deletion.
        EXPECT_TRUE(InstancePages().empty()) << "the page's layer instance goes with it";
        EXPECT_EQ(master->GetUseCount(), 0);
        EXPECT_EQ(layerSymbol->GetUseCount(), 0);
        doc->UndoCommand();
        EXPECT_TRUE(Uses(second));
        EXPECT_EQ(InstancePages(), std::vector<Object*>{second});
    }
    {
        fresh();
        SCOPED_TRACE("duplicate");
        RoundTrip([&] { DuplicatePageAt(doc.get(), GetCommandName(86), second, nullptr); });
        Object* copy = doc->GetValue("CurrentPage");
        ASSERT_NE(copy, second);
        // The copy is held here as well, because the undo below takes it out of the page list
        // while its record is still part of a ring with its guide group.
        known.emplace_back(copy);
        EXPECT_TRUE(Uses(copy)) << "the copy uses the master page too";
        EXPECT_EQ(InstancePages().size(), 2u);
        EXPECT_NE(InstanceOn(copy), nullptr);
        doc->UndoCommand();
        EXPECT_EQ(InstancePages(), std::vector<Object*>{second});
        EXPECT_EQ(master->GetUseCount(), 1);
    }
    {
        fresh();
        SCOPED_TRACE("add with the master page");
        RoundTrip([&] {
            // The size asked for is 50 by 50, but with a master page given the new pages take the
            // size of its record, 200 by 100. The different numbers make the two sources tell
            // apart.
            AddPagesCmd(doc.get(), GetCommandName(83), 2, kPaperCustom, F(50), F(50), 0, false, nullptr, master.get());
        });
        MList* pages = doc->GetPageList();
        ASSERT_EQ(pages->Count(), 4);
        for (int32_t i = 0; i < pages->Count(); ++i) {
            Object* page = pages->At(i);
            known.emplace_back(page);
            // The first page was there before and uses no master page. The count of 3 below is the
            // second page and the two new ones.
            if (page == first)
                continue;
            EXPECT_TRUE(Uses(page));
            EXPECT_NE(InstanceOn(page), nullptr);
            EXPECT_EQ(GetTagFixed(page, tag::kPageWidth), GetTagFixed(masterRecord, tag::kPageWidth))
                << "a new page takes the master page's size";
        }
        EXPECT_EQ(master->GetUseCount(), 3);
        doc->UndoCommand();
        EXPECT_EQ(master->GetUseCount(), 1);
    }
    {
        fresh();
        SCOPED_TRACE("modify");
        OPtr<Object> taller(second->Clone());
        known.emplace_back(taller.get());
        // At 150 high the second page reaches down to y 250 and still meets no other page, so the
        // change is accepted.
        PutTagFixed(taller.get(), tag::kPageHeight, F(150));
        RoundTrip([&] {
            OPtr<AssocCmd> cmd = ModifyPageCmd(doc.get(), GetCommandName(82), second, taller.get(), false);
            doc->DoCommand(cmd.get());
        });
        EXPECT_EQ(InstancePages(), std::vector<Object*>{second});
        EXPECT_TRUE(Uses(second));
    }
}

// A page is moved, the move undone and the undone move dropped (the stack
// lets go of it only when the deletion that follows is done, so the page is
// out of the document then); the page is then deleted and the deletion
// undone. The undo gives back the bytes of
// before the deletion, the page's guide group among them: with and without
// a master page, with and without guides on the page.
TEST_F(MasterPageSteps, DeletingAPageAfterADroppedUndoneMoveIsUndoneToTheBytesOfBefore) {
    struct Case {
        const char* name;
        bool master;
        bool guides;
    };
    for (const Case& c : {Case{"plain", false, false}, Case{"guides", false, true}, Case{"master", true, false},
                          Case{"master and guides", true, true}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.guides) {
            // New guides go to the current page, so this decides whose guide group takes the
            // rectangle. The rectangle at (420, 120) lies on that page and turns into its one
            // guide.
            doc->SetValue("CurrentPage", second);
            OPtr<List> figures(NewList(classid::kElement));
            figures->Append(Rect(420, 120));
            OPtr<AssocCmd> made = MakeGuidesFromElements(doc.get(), GetCommandName(30), figures.get());
            DoCommandUnlessEmpty(doc.get(), made.get());
            // Lets go of the command that made the guide, so that the stack holds nothing from
            // this preparation when the move comes.
            doc->SetValue("DoneCmd", nullptr);
        }
        if (c.master)
            Apply({second});
        // The guide group is noted before the commands run. The checks after the deletion and its
        // undo compare with this address, so a new group with the same contents would fail.
        auto* holder = ObjectCast<Element>(PageGetGuideGroup(second));
        ASSERT_NE(holder, nullptr);
        const int16_t guides = holder->GetCount();
        EXPECT_EQ(guides, c.guides ? 1 : 0);
        {
            OPtr<AssocCmd> moved = MovePageCmd(doc.get(), GetCommandName(85), second, F(0), F(300), true, nullptr);
            doc->DoCommand(moved.get());
        }
        doc->UndoCommand();
        doc->SetValue("UndoneCmd", nullptr);
        Track();
        // The state to return to is taken after the move was undone. Differences that the move
        // might leave behind are thus not blamed on the deletion.
        const auto bytes = Bytes();
        const auto pages = Pages();
        {
            OPtr<AssocCmd> gone = DeletePageCmd(doc.get(), GetCommandName(84), second, true);
            DoCommandUnlessEmpty(doc.get(), gone.get());
        }
        ASSERT_EQ(doc->GetPageList()->IndexOf(second), -1);
        // At this point the move has been dropped while its page was unlisted. The deletion still
        // on the stack needs the group to bring the page back whole.
        EXPECT_EQ(PageGetGuideGroup(second), holder) << "the dropped move lets the deleted page keep its guide group";
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), bytes);
        EXPECT_EQ(Pages(), pages);
        EXPECT_EQ(PageGetGuideGroup(second), holder);
        EXPECT_EQ(holder->GetParentElement(), guidesLayer);
        EXPECT_EQ(holder->GetCount(), guides);
        EXPECT_EQ(Uses(second), c.master);
    }
}

// The master page's own page takes a new size only when every page that
// uses the master page still fits: inside the drawing area less 36 points
// and overlapping no other page. Otherwise 46, and nothing changes.
TEST_F(MasterPageSteps, AMasterPageSizeThatPushesItsPagesOffOrOntoOthersRaises46) {
    // first at (100, 100) and second at (400, 100), both 200 x 100.
    Apply({first});
    struct Case {
        const char* what;
        double width, height;
        bool refused;
    };
    // The first page starts at x 100, so a width of 300 ends at 400, exactly where the second
    // begins, and is accepted, while 301 ends at 401 and overlaps. Downwards the limit is 16128 -
    // 36 = 16092: from y 100 a height of 15992 just reaches it, and one more is refused.
    const Case cases[] = {
        {"fits", 280, 150, false},
        {"touches the next page", 300, 100, false},
        {"overlaps the next page", 301, 100, true},
        {"beyond the drawing area", 200, 16128 - 36 - 100 + 1, true},
        {"up to the drawing area's margin", 200, 16128 - 36 - 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OPtr<Object> resized(masterRecord->Clone());
        known.emplace_back(resized.get());
        PutTagFixed(resized.get(), tag::kPageWidth, F(c.width));
        PutTagFixed(resized.get(), tag::kPageHeight, F(c.height));
        // True means that the new size causes a conflict and false that all users of the master
        // page have room, which is why the result is compared with refused directly.
        EXPECT_EQ(MasterPageUsersFit(masterDoc.get(), resized.get()), c.refused);
        OPtr<MList> both(NewMList(classid::kObject));
        both->Append(first);
        both->Append(second);
        const auto bytes = Bytes();
        if (c.refused) {
            try {
                // The error comes from the builder, before there is a command to run, so the stack
                // and the bytes stay as they were. The line after it is reached just when nothing
                // was thrown.
                OPtr<AssocCmd> cmd = ModifyPageCmd(masterDoc.get(), GetCommandName(82), masterRecord, resized.get(), false);
                ADD_FAILURE() << "no error";
            } catch (const ExceptionRec& e) {
                EXPECT_EQ(e.code(), errpage::kPageOverlaps);
            }
            EXPECT_EQ(Bytes(), bytes);
            continue;
        }
        RoundTrip([&] {
            OPtr<AssocCmd> cmd = ModifyPageCmd(masterDoc.get(), GetCommandName(82), masterRecord, resized.get(), false);
            ASSERT_NE(dynamic_cast<MasterPageCmd*>(cmd.get()), nullptr);
            // The command was built on the master page's document but runs through the main one;
            // the two show the same stack, and the pages that change are the main document's.
            doc->DoCommand(cmd.get());
        });
        EXPECT_EQ(Corners(PageGetRect(first)), Corners(FixedRect{F(100), F(100), F(100 + c.width), F(100 + c.height)}))
            << "the page using the master page takes its size at its own place";
        EXPECT_EQ(Corners(doc->FindPageElem(first)->GetRect()), Corners(PageGetRect(first)));
        EXPECT_EQ(Corners(PageGetRect(second)), Corners(FixedRect{F(400), F(100), F(600), F(200)})) << "the other page keeps its size";
        EXPECT_TRUE(Uses(first));
        // Takes the size back so that the next case starts from 200 by 100 again.
        doc->UndoCommand();
        EXPECT_EQ(Corners(PageGetRect(first)), Corners(FixedRect{F(100), F(100), F(300), F(200)}));
        EXPECT_EQ(Corners(doc->FindPageElem(first)->GetRect()), Corners(PageGetRect(first)));
    }
    // Applying to both pages a size wider than their gap overlaps them.
    OPtr<Object> wide(masterRecord->Clone());
    known.emplace_back(wide.get());
    // With 310 the first page would end at x 410 and cover the first 10 of the second. As above,
    // true reports the conflict; with null in place of the record the size of 200 counts, which
    // leaves the gap open.
    PutTagFixed(wide.get(), tag::kPageWidth, F(310));
    OPtr<MList> both(NewMList(classid::kObject));
    both->Append(second);
    both->Append(first);
    EXPECT_TRUE(MasterPagePagesFit(doc.get(), both.get(), master.get(), wide.get()));
    EXPECT_FALSE(MasterPagePagesFit(doc.get(), both.get(), master.get(), nullptr)) << "the master page's own size";
}

// Closing a document frees its master page as a whole: the master page, its
// editing document, the layer symbols and instances and the commands that
// hold them. The document applies its master page to both pages, moves and
// deletes a page that uses it, undoes and redoes, and is closed as its last
// window closes it; the master page's document closes with it, and nothing
// breaks a reference by hand. A first round makes what lives for the whole
// process (interned names, tables); after the second exactly as many
// objects live as before it.
TEST_F(MasterPageSteps, ClosingTheDocumentFreesItsMasterPageItsCommandsAndWhatTheyHold) {
    // These addresses are looked up among the live objects and never followed, since the objects
    // are expected to be gone by then.
    std::vector<const Object*> watched;
    // One full life of a document. It expects what SetUp makes and leaves the fixture empty with
    // the runtime reset, so SetUp has to run before it is called again.
    const auto round = [&] {
        Apply({first, second});
        {
            OPtr<AssocCmd> moved = MovePageCmd(doc.get(), GetCommandName(85), second, F(0), F(300), true, nullptr);
            doc->DoCommand(moved.get());
        }
        {
            OPtr<AssocCmd> gone = DeletePageCmd(doc.get(), GetCommandName(84), first, true);
            DoCommandUnlessEmpty(doc.get(), gone.get());
        }
        // Applying, moving and deleting made three commands. Three undos go back to before the
        // master page was applied, three redos return to the end, and one more undo leaves the
        // deletion on the undone side and the other two on the done side. Closing is thus tried
        // with commands held on both.
        for (int i = 0; i < 3; ++i)
            doc->UndoCommand();
        EXPECT_FALSE(Uses(second));
        for (int i = 0; i < 3; ++i)
            doc->RedoCommand();
        doc->UndoCommand();  // one command on each side of the stack
        EXPECT_TRUE(Uses(first));
        EXPECT_TRUE(Uses(second));
        EXPECT_NE(doc->GetValue("UndoneCmd"), nullptr);
        EXPECT_NE(doc->GetValue("DoneCmd"), nullptr);
        EXPECT_NE(masterDoc->GetValue("UndoneCmd"), nullptr) << "the master page's document shows the main stack";
        EXPECT_EQ(masterDoc->GetCommandStack(), doc->GetCommandStack());
        // Taken just before closing, while each pointer is still good. The second round replaces
        // the first round's list, so the check at the end is about the document closed last.
        watched = {master.get(), masterDoc.get(), layerSymbol, InstanceOn(second), doc->GetCommandStack(),
                   doc->GetCommandStack()->Top()};
        // The header's own first page, which SetUp took out of the page list
        // by hand, lets go of its guide group as TearDown has it do; the
        // pages the document lists are left to the document.
        for (auto& page : known)
            if (auto* group = ObjectCast<Element>(PageGetGuideGroup(page.get()));
                group && doc->GetPageList()->IndexOf(page.get()) < 0) {
                SetGuidesPage(group, nullptr);
                PageSetGuideGroup(page.get(), nullptr);
            }
        // The document's last window closes it and lets go of it.
        OPtr<DocMan> main(doc.release());
        main->Close();
        // Nothing in this test calls Close on the master page's document, so the closed state must
        // have come from the main document. The test still holds a reference, which makes it
        // possible to ask.
        EXPECT_TRUE(masterDoc->IsClosed());
        EXPECT_EQ(masterDoc->GetValue("UndoneCmd"), nullptr);
        EXPECT_EQ(masterDoc->GetValue("DoneCmd"), nullptr);
        EXPECT_EQ(masterDoc->GetCommandStack(), nullptr);
        main.reset();
        // The borrowed symbol pointer is cleared before its owners go, and the runtime is reset
        // after the last reference has been let go.
        layerSymbol = nullptr;
        master.reset();
        masterDoc.reset();
        known.clear();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    };
    round();
    // Counted after a complete round, so objects that stay for the process are in the number
    // already. Whatever the second round leaves behind shows as a difference.
    const size_t live = Runtime::Get().LiveObjectCount();
    SetUp();
    round();
    EXPECT_EQ(Runtime::Get().LiveObjectCount(), live);
    for (const Object* object : watched)
        EXPECT_FALSE(Runtime::Get().IsLiveObject(object));
    // The round took the fixture apart, and the framework still calls TearDown after the test.
    // This gives it a document to take down.
    SetUp();
}

// A step of a symbol command that records its calls.
struct RecordingStep : SymbolSubCommand {
    // The log is borrowed, and each later call of Do, Redo or Undo writes to it. It has to outlive
    // the last of those calls, so no step may run once the test's vector is gone.
    RecordingStep(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void Do(DocMan*) override { log->push_back("do " + name); }
    void Redo(DocMan*) override { log->push_back("redo " + name); }
    void Undo(DocMan*) override { log->push_back("undo " + name); }
    std::vector<std::string>* log;
    std::string name;
};

TEST_F(PageCommands, SymbolCommandStepsRunAfterTheExchangesInOrderAndUndoInReverse) {
    std::vector<std::string> log;
    OPtr<SymbolCmd> command(SymbolCmd::Create(doc.get(), GetCommandName(84)));
    command->AppendSubCommand(std::make_shared<RecordingStep>(&log, "a"));
    command->AppendSubCommand(std::make_shared<RecordingStep>(&log, "b"));
    Path* p = Rect(10, 10);
    // The deletion is recorded in the same command as the two steps. The element count therefore
    // shows the command's exchanges being done and undone, while the log shows the order of the
    // steps.
    p->AssocDelete(command.get(), false);
    doc->DoCommand(command.get());
    EXPECT_EQ(layer->GetCount(), 0);
    doc->UndoCommand();
    EXPECT_EQ(layer->GetCount(), 1);
    doc->RedoCommand();
    EXPECT_EQ(log, (std::vector<std::string>{"do a", "do b", "undo b", "undo a", "redo a", "redo b"}));
}

TEST_F(PageCommands, AddingPagesPlacesThemFreeAndMakesTheFirstCurrent) {
    RoundTrip([&] { AddPagesCmd(doc.get(), GetCommandName(83), 2, kPaperCustom, F(200), F(100), 0, false, nullptr, nullptr); });
    MList* pages = doc->GetPageList();
    ASSERT_EQ(pages->Count(), 4);
    // The page list is kept in reading order, so the new pages are found by
    // identity rather than by position.
    std::vector<Object*> added;
    for (int32_t i = 0; i < pages->Count(); ++i)
        if (pages->At(i) != first && pages->At(i) != second)
            added.push_back(pages->At(i));
    ASSERT_EQ(added.size(), 2u);
    // The list order does not tell which of the two was made first, so either is accepted as the
    // current page.
    EXPECT_TRUE(doc->GetValue("CurrentPage") == added[0] || doc->GetValue("CurrentPage") == added[1]);
    for (Object* page : added) {
        EXPECT_NE(doc->FindPageElem(page), nullptr);
        // The page is checked against the whole list, which contains the page itself. Null means
        // that no other page is in its way, the other new one included.
        EXPECT_EQ(FindOverlappingPage(pages, page, nullptr, false), nullptr);
    }
}

TEST_F(PageCommands, AddingPagesToASubDocumentDoesNothing) {
    // The flag alone makes the main document count as a sub-document. It is taken back at the end
    // so that TearDown works on an ordinary document again.
    doc->SetMasterPageDocument(true);
    const auto bytes = Bytes();
    AddPagesCmd(doc.get(), GetCommandName(83), 1, kPaperCustom, F(200), F(100), 0, false, nullptr, nullptr);
    EXPECT_EQ(StackPosition(), 0);
    EXPECT_EQ(doc->GetPageList()->Count(), 2);
    EXPECT_EQ(Bytes(), bytes);
    doc->SetMasterPageDocument(false);
}

TEST_F(PageCommands, AddingPagesToAMasterPageOrSymbolDocumentDoesNothing) {
    OPtr<Object> masterPage(NewMString("A-Master"));
    OPtr<Object> symbol(NewMString("Symbol"));
    OPtr<Object> masterRecord(first->Clone());
    known.emplace_back(masterRecord.get());
    // Kept by their common base class so that one loop can put the same request to a master page's
    // document and a symbol's.
    std::vector<OPtr<BaseDocMan>> subs;
    subs.emplace_back(MasterPageDocMan::Create(doc.get(), masterPage.get(), masterRecord.get()));
    subs.emplace_back(SymbolDocMan::Create(doc.get(), symbol.get()));
    ASSERT_TRUE(subs[0]->IsKindOf(classid::kMasterPageDocMan));
    EXPECT_TRUE(subs[0]->IsKindOf(classid::kBaseDocMan));
    EXPECT_EQ(subs[0]->GetPageList()->Count(), 1) << "its own page only";
    EXPECT_EQ(subs[0]->GetPageList()->At(0), masterRecord.get());
    for (OPtr<BaseDocMan>& sub : subs) {
        SCOPED_TRACE(sub->IsKindOf(classid::kMasterPageDocMan) ? "master page" : "symbol");
        const auto bytes = Bytes();
        const int32_t pages = sub->GetPageList()->Count();
        AddPagesCmd(sub.get(), GetCommandName(83), 2, kPaperCustom, F(200), F(100), 0, false, nullptr, nullptr);
        // The position is read from the main document. A command recorded through either
        // sub-document would show there, because they share its stack.
        EXPECT_EQ(StackPosition(), 0) << "nothing on the shared stack";
        EXPECT_EQ(sub->GetPageList()->Count(), pages);
        EXPECT_EQ(doc->GetPageList()->Count(), 2);
        EXPECT_EQ(Bytes(), bytes);
    }
    // A master page's own page changes go into a master-page command.
    OPtr<Object> taller(masterRecord->Clone());
    known.emplace_back(taller.get());
    // Ten higher than the record, so there is a real change to build a command for. The command is
    // looked at and dropped without being done.
    PutTagFixed(taller.get(), tag::kPageHeight, GetTagFixed(masterRecord.get(), tag::kPageHeight) + F(10));
    {
        OPtr<AssocCmd> modified = ModifyPageCmd(subs[0].get(), GetCommandName(82), masterRecord.get(), taller.get(), false);
        ASSERT_TRUE(modified);
        EXPECT_NE(dynamic_cast<MasterPageCmd*>(modified.get()), nullptr);
    }
    // The test made these documents itself and closes them before the fixture takes the main
    // document down.
    for (OPtr<BaseDocMan>& sub : subs)
        sub->Close();
}

TEST_F(PageCommands, NoFreePlaceRaises45AndAnOverlapRaises46) {
    try {
        // At 20000 the page is wider than the whole drawing area, which reaches to 16128, so no
        // place can be found however empty the document is.
        AddPagesCmd(doc.get(), GetCommandName(83), 1, kPaperCustom, F(20000), F(100), 0, false, nullptr, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), errpage::kNoPagePlace);
    }
    EXPECT_EQ(doc->GetPageList()->Count(), 2);
    OPtr<Object> moved(first->Clone());
    known.emplace_back(moved.get());
    // Moved to x 450 the first page would cover 450 to 650 and run into the second at 400 to 600.
    // The change is made to a clone, so the page itself keeps its place when the builder throws.
    PutTagFixed(moved.get(), tag::kPageX, F(450));
    try {
        OPtr<AssocCmd> cmd = ModifyPageCmd(doc.get(), GetCommandName(82), first, moved.get(), false);
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), errpage::kPageOverlaps);
    }
}

TEST_F(PageCommands, AMovedPageKeepsItsRulerOriginAndTakesItsElements) {
    // The origin lies 10 to the right of and 20 below the page's corner at (100, 100). After the
    // move the same distances must hold, so the stored position has to go along: y 120 becomes 420
    // while the page goes from 100 to 400.
    PutTagFixed(first, tag::kPagePlacedX, F(110));
    PutTagFixed(first, tag::kPagePlacedY, F(120));
    // One rectangle lies on the page and one far from both pages. The first has to move by 300,
    // from y 150 to 450, and the second has to stay at 900.
    Path* on = Rect(150, 150);
    Path* off = Rect(900, 900);
    RoundTrip([&] {
        OPtr<AssocCmd> cmd = MovePageCmd(doc.get(), GetCommandName(85), first, F(0), F(300), true, nullptr);
        DoCommandUnlessEmpty(doc.get(), cmd.get());
    });
    EXPECT_EQ(GetTagFixed(first, tag::kPageY), F(400));
    EXPECT_EQ(GetTagFixed(first, tag::kPagePlacedX) - GetTagFixed(first, tag::kPageX), F(10));
    EXPECT_EQ(GetTagFixed(first, tag::kPagePlacedY) - GetTagFixed(first, tag::kPageY), F(20));
    FixedRect box;
    on->GetBBox(2, &box);
    EXPECT_EQ(box.y0, F(450));
    off->GetBBox(2, &box);
    EXPECT_EQ(box.y0, F(900));
    EXPECT_EQ(doc->FindPageElem(first)->GetRect().y0, F(400));
}

TEST_F(PageCommands, LeavingTheOldAreaWarnsOncePerDocument) {
    doc->SetValue("IW4CompatPagePlacement", SharedYes());
    // The number of warnings shown is not assumed to start at 0; the test compares with the value
    // from before.
    const int32_t shown = WarningCount(kWarnPageOutsideOldArea);
    for (int i = 0; i < 2; ++i) {
        // Two moves by 5000 take the page from x 400 to 5400 and then to 10400. The second would
        // give reason to warn again, but the count may rise by one alone; the flag in the document
        // header records that the warning was given.
        OPtr<AssocCmd> cmd = MovePageCmd(doc.get(), GetCommandName(85), second, F(5000), 0, false, nullptr);
        DoCommandUnlessEmpty(doc.get(), cmd.get());
    }
    EXPECT_EQ(WarningCount(kWarnPageOutsideOldArea), shown + 1);
    EXPECT_TRUE(GetTagInt(doc->GetHeader(), tag::kHeaderViewFlags) & kViewFlagPagePlacementWarned);
}

TEST_F(PageCommands, DuplicatingAPageCopiesItsElements) {
    Rect(150, 150);
    RoundTrip([&] {
        // The copy goes 300 below the original, to y 400, where no page is in the way. The first
        // page carries one rectangle, so the layer ends with two.
        OPtr<Command> cmd = DuplicatePageBy(doc.get(), GetCommandName(86), first, F(0), F(300), true, nullptr);
        doc->DoCommand(cmd.get());
    });
    ASSERT_EQ(doc->GetPageList()->Count(), 3);
    // The copy is found by being neither of the two known pages, since its place in the list is
    // not assumed.
    Object* copy = nullptr;
    for (int32_t i = 0; i < 3; ++i)
        if (doc->GetPageList()->At(i) != first && doc->GetPageList()->At(i) != second)
            copy = doc->GetPageList()->At(i);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GetTagFixed(copy, tag::kPageY), F(400));
    EXPECT_EQ(doc->GetValue("CurrentPage"), copy);
    EXPECT_EQ(layer->GetCount(), 2);
}

TEST_F(PageCommands, ARulerOriginOutsideTheDrawingAreaRecordsNothing) {
    FixedRect drawing;
    doc->GetBounds(&drawing);
    // One point beyond the right edge is enough to be refused. The second call, with a point
    // inside, shows that the position does move when an origin is accepted.
    SetPageRulerOrigin(doc.get(), GetCommandName(14), first, FixedPoint{drawing.x1 + F(1), F(0)});
    EXPECT_EQ(StackPosition(), 0);
    SetPageRulerOrigin(doc.get(), GetCommandName(14), first, FixedPoint{F(7), F(9)});
    EXPECT_EQ(StackPosition(), 1);
    EXPECT_EQ(GetTagFixed(first, tag::kPagePlacedX), F(7));
    doc->UndoCommand();
    EXPECT_EQ(GetTagFixed(first, tag::kPagePlacedX), 0);
}

TEST_F(PageCommands, FiguresBecomeGuidesAndAGroupWithAClipGroupDoesNot) {
    // Guides go to the current page's guide group, so the figure at (120, 120) should turn up in
    // this page's holder.
    doc->SetValue("CurrentPage", first);
    auto* holder = ObjectCast<Element>(PageGetGuideGroup(first));
    ASSERT_NE(holder, nullptr);
    const int16_t guidesBefore = holder->GetCount();
    Path* figure = Rect(120, 120);
    // The clip group sits inside an ordinary group and holds a path of its own. The group that is
    // offered for conversion is thus not a clip group itself; it is passed over because of what it
    // contains.
    OPtr<Group> group(NewGroup());
    doc->InsertElement(group.get(), layer, kAppendIndex);
    OPtr<ClipGroup> clip(NewClipGroup());
    doc->InsertElement(clip.get(), group.get(), kAppendIndex);
    OPtr<Path> shape;
    {
        CurrentDocContextScope scope(doc.get());
        shape = NewRectPath(FixedRect{F(130), F(130), F(140), F(140)});
    }
    doc->InsertElement(shape.get(), clip.get(), kAppendIndex);
    OPtr<List> list(NewList(classid::kElement));
    list->Append(figure);
    list->Append(group.get());
    RoundTrip([&] {
        OPtr<AssocCmd> cmd = MakeGuidesFromElements(doc.get(), GetCommandName(30), list.get());
        DoCommandUnlessEmpty(doc.get(), cmd.get());
    });
    // Two elements were offered and one was taken: the holder gains a single guide and the group
    // is left alone on the layer.
    EXPECT_EQ(holder->GetCount(), guidesBefore + 1);
    EXPECT_TRUE(holder->GetElem(0)->IsGuide());
    ASSERT_EQ(layer->GetCount(), 1);
    EXPECT_EQ(layer->GetElem(0), group.get()) << "the group with a clip group stays";
    // And back: the guide becomes an ordinary element at the top of the
    // current layer.
    doc->SetValue("CurrentLayer", layer);
    // RoundTrip ended with the guide made, so it is in the holder now. The second round trip
    // starts from this state, and its undo goes back to here and not to the original figure.
    Element* guide = holder->GetElem(0);
    RoundTrip([&] {
        OPtr<AssocCmd> cmd = MakeElementsFromGuides(doc.get(), guide, GetCommandName(30));
        DoCommandUnlessEmpty(doc.get(), cmd.get());
    });
    ASSERT_EQ(layer->GetCount(), 2);
    EXPECT_FALSE(layer->GetElem(1)->IsGuide());
    EXPECT_EQ(holder->GetCount(), guidesBefore);
}

TEST_F(PageCommands, MakingGuidesWithoutACurrentPageRaisesMemory) {
    // Without a current page there is no guide group to receive anything. The builder has to
    // throw, so a normal return reaches the failure on the next line.
    doc->SetValue("CurrentPage", nullptr);
    try {
        OPtr<AssocCmd> cmd = MakeGuidesFromElements(doc.get(), GetCommandName(30), nullptr);
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kMemory);
    }
}

}  // namespace
}  // namespace iw::page_commands_test
