// What the older container generations store in place of symbols, master
// pages, brushes and the fills and colours their readers cannot take: each
// case writes a small built object through the generation's conversion chain
// (or a real container) and checks the stored form, and that the document
// keeps what it had.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ContainerRoundTrip.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/GenerationConversions.h"
#include "Core/Db/GradientFills.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/MList.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MString.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VMpObj.h"

namespace iw::test {
namespace {

// The filer of a generation, as the native writers make it.
CPtr<Filer> FilerFor(const char* magic) {
    // The digit in the fourth place of the magic picks the class, so the magic must have at least
    // four characters. KVX1 and KVX2 share a class: "KVX2" has '2' there and falls through to
    // KVX1Filer. The casts give the branches a common pointer type.
    CPtr<Filer> filer = magic[3] >= '5'   ? static_cast<Filer*>(new KVX5Filer())
                        : magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer())
                        : magic[3] == '3' ? static_cast<Filer*>(new KVX3Filer())
                                          : new KVX1Filer();
    // The magic is set in every case, because the class alone does not tell KVX1 from KVX2.
    filer->SetMagic(magic);
    return filer;
}

// The number passed on as the first conversion step. It follows the same digit as FilerFor and has
// to stay in line with it: "KVX2" gives 1, just like "KVX1".
int32_t FirstStep(const char* magic) {
    return magic[3] >= '5' ? 5 : magic[3] == '4' ? 4 : magic[3] == '3' ? 3 : 1;
}

// An array can be compared with EXPECT_EQ in one go, and a failure prints all four numbers.
std::array<Fixed, 4> Corners(const FixedRect& r) {
    return {r.x0, r.y0, r.x1, r.y1};
}

class GenerationSymbolConversions : public ElementTest {
protected:
    void SetUp() override {
        ElementTest::SetUp();
        RegisterPrefs();
    }
};

// A master page in the middle of the library is left out for KVX1, KVX3 and KVX4, and the symbols
// on both sides of it move together in their old order. KVX5 writes the library itself.
TEST_F(GenerationSymbolConversions, SymbolLibrariesLoseTheirMasterPagesBeforeTheFifthGeneration) {
    OPtr<SymbolLibrary> library(NewSymbolLibrary());
    OPtr<Object> nameA(NewUString("A")), nameM(NewUString("M")), nameB(NewUString("B"));
    OPtr<Path> artA(RectPath(0, 0, 10, 10)), artB(RectPath(0, 0, 5, 5));
    OPtr<SymbolClass> a(NewSymbolClass(nameA.get(), artA.get()));
    OPtr<MasterPageSymbolClass> master(NewMasterPageSymbolClass(nameM.get(), nullptr));
    OPtr<SymbolClass> b(NewSymbolClass(nameB.get(), artB.get()));
    for (Object* entry : {static_cast<Object*>(a.get()), static_cast<Object*>(master.get()),
                          static_cast<Object*>(b.get())})
        library->Append(entry);
    struct Case {
        const char* magic;
        int32_t count;  // entries written
    } cases[] = {{"KVX1", 2}, {"KVX3", 2}, {"KVX4", 2}, {"KVX5", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        CPtr<Filer> filer = FilerFor(c.magic);
        OPtr<Object> written = WriteGenerationConversion(*filer, library.get(), FirstStep(c.magic));
        auto* list = ObjectCast<SymbolLibrary>(written.get());
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Count(), c.count);
        if (c.count == 2) {
            // A shortened library must be another object, since removing the entry in place would
            // take the master page from the document.
            EXPECT_NE(list, library.get()) << "a copy";
            EXPECT_EQ(list->At(0), a.get());
            EXPECT_EQ(list->At(1), b.get());
            // The symbols listed name the document's library as their holder.
            EXPECT_EQ(a->GetLibrary(), library.get());
            EXPECT_EQ(b->GetLibrary(), library.get());
        } else {
            EXPECT_EQ(list, library.get());
        }
        EXPECT_EQ(library->Count(), 3) << "the document keeps its master page";
    }
}

// A layer carrying a master page's per-layer symbols and, besides its own
// element, one of another document: the older generations store neither.
TEST_F(GenerationSymbolConversions, LayersAreStoredWithoutMasterPageSymbolsAndForeignArtwork) {
    // Two contexts stand for two documents. They live on the stack and are declared first, so they
    // are destroyed after the objects that refer to them.
    DocumentContext own, foreign;
    OPtr<Layer> layer(NewLayer(kLayerVisible | kLayerForeground, nullptr));
    layer->SetDocContext(&own);
    OPtr<MQuickDict> symbols(NewMQuickDict(true));
    OPtr<Object> name(NewUString("Foreground"));
    OPtr<SymbolClass> layerSymbol(NewSymbolClass(name.get(), nullptr));
    // The symbol is entered under itself, as key and as value.
    symbols->Set(layerSymbol.get(), layerSymbol.get());
    layer->SetAttr(PropKey(Key::kLayerSymbolClassDict), symbols.get());
    OPtr<Path> mine(RectPath(0, 0, 10, 10)), theirs(RectPath(20, 0, 30, 10));
    mine->SetDocContext(&own);
    theirs->SetDocContext(&foreign);
    // The members are appended to the element list directly instead of through InsertElem, so
    // their parent links are set by hand afterwards.
    layer->GetElems()->Append(mine.get());
    layer->GetElems()->Append(theirs.get());
    mine->SetParent(layer.get());
    theirs->SetParent(layer.get());

    struct Case {
        const char* magic;
        bool converted;
    } cases[] = {{"KVX3", true}, {"KVX4", true}, {"KVX5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        OPtr<MList> root(NewMList());
        root->Append(layer.get());
        // The same padding as in the other conversion tests: a container needs more objects than
        // this layer brings along.
        for (int i = 0; i < 9; ++i) {
            OPtr<MString> s(NewMString("padding " + std::to_string(i)));
            root->Append(s.get());
        }
        OPtr<Object> back = ContainerRoundTrip(root.get(), c.magic);
        auto* list = ObjectCast<MList>(back.get());
        ASSERT_NE(list, nullptr);
        auto* layer2 = ObjectCast<Layer>(list->At(0));
        ASSERT_NE(layer2, nullptr);
        EXPECT_EQ(layer2->GetAttr(PropKey(Key::kLayerSymbolClassDict)) != nullptr, !c.converted);
        // Converted, only the path of the layer's own context is left. KVX5 keeps both.
        EXPECT_EQ(layer2->GetElems()->Count(), c.converted ? 1 : 2);
        // The document's layer is untouched, its members still its own.
        EXPECT_EQ(layer->GetAttr(PropKey(Key::kLayerSymbolClassDict)), symbols.get());
        ASSERT_EQ(layer->GetElems()->Count(), 2);
        EXPECT_EQ(mine->GetParent(), layer.get());
        EXPECT_EQ(theirs->GetParent(), layer.get());
    }
    // The structure is taken apart by hand, as it was built: the list first, then the parent
    // links, then the contexts, so that nothing refers to a context when it goes away.
    layer->GetElems()->RemoveAll();
    mine->SetParent(nullptr);
    theirs->SetParent(nullptr);
    mine->SetDocContext(nullptr);
    theirs->SetDocContext(nullptr);
    layer->SetDocContext(nullptr);
}

// A master page's artwork on one layer, placed on a page at (400, 100) by a
// layer instance; an ordinary symbol placed by an instance moved by (50, 0).
class InstanceConversions : public GenerationSymbolConversions {
protected:
    void SetUp() override {
        GenerationSymbolConversions::SetUp();
        page = NewPageRecord(kPaperCustom, 0, false, F(200), F(100));
        // The guides are taken off the page, because a page record and its guides would otherwise
        // keep each other alive after the test.
        for (TagId id : {tag::kPageGuideGroup, tag::kPageGuides})
            PutTagObject(page.get(), id, nullptr);
        artwork = NewMasterPageLayerElement();
        furniture = RectPath(10, 10, 30, 20);
        artwork->GetChildren()->Append(furniture.get());
        OPtr<Object> layerName(NewUString("Foreground"));
        layerSymbol = NewSymbolClass(layerName.get(), artwork.get());
        // The move takes the rectangle from (10, 10, 30, 20) to (410, 110, 430, 120), the box that
        // the tests expect on the page.
        FixedMatrix move;
        MtxSetTranslate(move, F(400), F(100));
        shown = NewMasterPageLayerInstance(layerSymbol.get(), move, page.get());

        OPtr<Object> name(NewUString("Star"));
        OPtr<Path> art(RectPath(0, 0, 10, 10));
        symbol = NewSymbolClass(name.get(), art.get());
        placed = NewSymbolInstance(symbol.get());
        // This move takes the symbol's square from (0, 0, 10, 10) to (50, 0, 60, 10).
        FixedMatrix right;
        MtxSetTranslate(right, F(50), 0);
        placed->SetInstanceMatrix(right);
    }

    // An object that is no element gives an all-zero box, which equals none of the expected boxes,
    // so a wrong class fails the comparison.
    static FixedRect Box(Object* object) {
        FixedRect box{};
        if (auto* element = ObjectCast<Element>(object))
            element->GetBBox(2, &box);
        return box;
    }

    OPtr<VMpObj> page;
    OPtr<MasterPageLayerElement> artwork;
    OPtr<Path> furniture;
    OPtr<SymbolClass> layerSymbol;
    OPtr<MasterPageLayerInstance> shown;
    OPtr<SymbolClass> symbol;
    OPtr<SymbolInstance> placed;
};

TEST_F(InstanceConversions, LayerInstancesAreStoredAsTheirArtworkBeforeTheFifthGeneration) {
    for (const char* magic : {"KVX1", "KVX3", "KVX4", "KVX5"}) {
        SCOPED_TRACE(magic);
        CPtr<Filer> filer = FilerFor(magic);
        OPtr<Object> written = WriteGenerationConversion(*filer, shown.get(), FirstStep(magic));
        ASSERT_NE(written.get(), nullptr);
        // From step 5 on the instance itself is written, so there is no artwork to look at.
        if (FirstStep(magic) == 5) {
            EXPECT_EQ(written.get(), shown.get());
            continue;
        }
        EXPECT_FALSE(written->IsKindOf(classid::kSymbolInstance)) << "the artwork, not an instance";
        EXPECT_EQ(Corners(Box(written.get())), Corners(R(410, 110, 430, 120))) << "placed on the page";
        // Expanding an instance leaves the filer remembered in a global. The test calls the
        // conversion outside a real write and therefore has to clear it itself before the next
        // round.
        EXPECT_EQ(OldFormatFiler(), filer.get());
        // The master page's artwork stays where it was.
        EXPECT_EQ(Corners(Box(furniture.get())), Corners(R(10, 10, 30, 20)));
        // The stored artwork is a copy, so the layer element still has its one child.
        EXPECT_EQ(artwork->ChildCount(), 1);
        ClearOldFormatFiler();
    }
}

TEST_F(InstanceConversions, ALayerInstanceWithoutArtworkIsNotWrittenInTheFourthGeneration) {
    artwork->RemoveChild(nullptr);
    CPtr<Filer> filer = FilerFor("KVX4");
    // The layer element itself is empty: no artwork is no object at all.
    OPtr<Object> written = WriteGenerationConversion(*filer, shown.get(), 4);
    ASSERT_NE(written.get(), nullptr) << "an empty group still stands for the artwork";
    // An empty group and a null result are different answers: the group is still written, while
    // null leaves the instance out altogether.
    EXPECT_EQ(ObjectCast<Element>(written.get())->GetCount(), 0);
    // Without a layer element there is nothing to write.
    OPtr<SymbolClass> bare(NewSymbolClass(nullptr, nullptr));
    FixedMatrix none = kIdentityMatrix;
    OPtr<MasterPageLayerInstance> lone(NewMasterPageLayerInstance(bare.get(), none, page.get()));
    // This symbol has no contents at all, so there is not even an empty group to stand for it.
    EXPECT_EQ(WriteGenerationConversion(*filer, lone.get(), 4).get(), nullptr);
}

// An ordinary symbol instance is replaced by its artwork in KVX1 and KVX3 and kept from KVX4 on.
// That is one generation earlier than for the layer instances of master pages.
TEST_F(InstanceConversions, SymbolInstancesAreExpandedBelowTheFourthGeneration) {
    struct Case {
        const char* magic;
        bool expanded;
    } cases[] = {{"KVX1", true}, {"KVX3", true}, {"KVX4", false}, {"KVX5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        CPtr<Filer> filer = FilerFor(c.magic);
        OPtr<Object> written = WriteGenerationConversion(*filer, placed.get(), FirstStep(c.magic));
        ASSERT_NE(written.get(), nullptr);
        if (!c.expanded) {
            EXPECT_EQ(written.get(), placed.get());
            continue;
        }
        EXPECT_TRUE(written->IsKindOf(classid::kPath));
        // The instance's matrix is worked into the copied path, as no instance is left to carry
        // it.
        EXPECT_EQ(Corners(Box(written.get())), Corners(R(50, 0, 60, 10)));
        EXPECT_EQ(Corners(Box(symbol->GetContents())), Corners(R(0, 0, 10, 10))) << "the symbol keeps its artwork";
    }
}

TEST_F(InstanceConversions, APagesUseOfAMasterPageIsWrittenAsItIsInEveryGeneration) {
    OPtr<Object> name(NewUString("A-Master"));
    OPtr<MasterPageSymbolClass> master(NewMasterPageSymbolClass(name.get(), nullptr));
    OPtr<Path> contents(RectPath(0, 0, 20, 20));
    master->SetContents(contents.get());
    OPtr<MasterPageSymbolInstance> use(NewMasterPageSymbolInstance(master.get(), page.get()));
    // Unlike a layer instance, this instance comes back as the same object even where others are
    // expanded.
    for (const char* magic : {"KVX1", "KVX3", "KVX4"}) {
        SCOPED_TRACE(magic);
        CPtr<Filer> filer = FilerFor(magic);
        EXPECT_EQ(WriteGenerationConversion(*filer, use.get(), FirstStep(magic)).get(), use.get());
        // Instances are converted (and the filer remembered) up to the
        // third generation.
        EXPECT_EQ(OldFormatFiler(), FirstStep(magic) <= 3 ? filer.get() : nullptr);
        // Cleared after each round, so that the filer of KVX3 is not still remembered when KVX4 is
        // checked for null.
        ClearOldFormatFiler();
    }
}

TEST_F(InstanceConversions, AWriteForgetsTheFilerItsInstancesRemembered) {
    OPtr<MList> root(NewMList());
    root->Append(placed.get());
    for (int i = 0; i < 9; ++i) {
        OPtr<MString> s(NewMString("padding " + std::to_string(i)));
        root->Append(s.get());
    }
    // A complete write and not a single conversion call, because forgetting the filer belongs to
    // the write as a whole. Nothing is cleared by hand here, so the null below is the write's own
    // doing.
    OPtr<Object> back = ContainerRoundTrip(root.get(), "KVX3");
    auto* list = ObjectCast<MList>(back.get());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->At(0)->IsKindOf(classid::kPath)) << "stored as its artwork";
    EXPECT_EQ(OldFormatFiler(), nullptr);
}

// KVX3 and KVX4 get a group that holds the figure without its stroke, while KVX5 gets the figure
// itself.
TEST_F(GenerationSymbolConversions, BrushedElementsAreWrittenWithoutTheirBrushBeforeTheFifthGeneration) {
    OPtr<Path> rect(RectPath(0, 0, 40, 20));
    OPtr<BrushStroke> brush(NewBrushStroke(nullptr, kFixedOne));
    SetStroke(rect.get(), brush.get());
    for (const char* magic : {"KVX3", "KVX4", "KVX5"}) {
        SCOPED_TRACE(magic);
        CPtr<Filer> filer = FilerFor(magic);
        OPtr<Object> written = WriteGenerationConversion(*filer, rect.get(), FirstStep(magic));
        ASSERT_NE(written.get(), nullptr);
        if (FirstStep(magic) == 5) {
            EXPECT_EQ(written.get(), rect.get());
            continue;
        }
        auto* group = ObjectCast<Group>(written.get());
        // The class changes from path to group although there is only one member, so code that
        // reads the result has to look one level down for the path.
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->GetCount(), 1);
        auto* plain = group->GetElem(0);
        EXPECT_TRUE(plain->IsKindOf(classid::kPath));
        EXPECT_EQ(plain->GetAttr(PropKey(Key::kStroke)), nullptr);
        EXPECT_EQ(rect->GetAttr(PropKey(Key::kStroke)), brush.get()) << "the document keeps its brush";
    }
}

// The first generations' fill rules for paths and attribute lists.
TEST_F(GenerationSymbolConversions, FirstGenerationsDropFillsTheyCannotShow) {
    // An extended linear fill: an open path has no area for it.
    OPtr<Path> open(Polyline({{0, 0}, {40, 0}, {40, 20}}, false));
    // The same three points, but closed, so the two paths differ only in having an area.
    OPtr<Path> closed(Polyline({{0, 0}, {40, 0}, {40, 20}}, true));
    OPtr<Color6> cyan(Cmyk(65535, 0, 0, 0)), white(Cmyk(0, 0, 0, 0));
    // Each path gets a fill object of its own, so converting one of them cannot affect the other.
    for (Path* path : {open.get(), closed.get()}) {
        OPtr<TaperedFillX> fill(NewTaperedFillX());
        fill->Reset();
        SetFill(path, fill.get());
    }
    CPtr<Filer> filer = FilerFor("KVX1");
    // The open path is written as a copy without any fill, and the original keeps its own.
    OPtr<Object> writtenOpen = WriteGenerationConversion(*filer, open.get(), 1);
    ASSERT_NE(writtenOpen.get(), nullptr);
    EXPECT_NE(writtenOpen.get(), open.get());
    EXPECT_TRUE(writtenOpen->IsKindOf(classid::kPath));
    EXPECT_EQ(ObjectCast<Element>(writtenOpen.get())->GetAttr(PropKey(Key::kFill)), nullptr);
    EXPECT_NE(open->GetAttr(PropKey(Key::kFill)), nullptr) << "the document keeps the fill";
    OPtr<Object> writtenClosed = WriteGenerationConversion(*filer, closed.get(), 1);
    ASSERT_NE(writtenClosed.get(), nullptr);
    EXPECT_NE(writtenClosed.get(), closed.get()) << "the fill's older form";
    // The closed path may be written as something other than a path. Then there is no fill
    // attribute to look at, and null is taken as the answer.
    auto* closedFill = writtenClosed->IsKindOf(classid::kPath)
                           ? ObjectCast<Element>(writtenClosed.get())->GetAttr(PropKey(Key::kFill))
                           : nullptr;
    // Two results are accepted: no fill at all, or a fill of another class. Only the extended
    // class itself must not be written.
    EXPECT_TRUE(!closedFill || !closedFill->IsClass(classid::kTaperedFillX));

    // Attribute lists: a plain linear fill whose colours cannot blend (a
    // black-plate spot colour with a process colour) is dropped; one whose
    // colours can is kept.
    OPtr<SpotColor6> plate(NewSpotColor6());
    plate->SetSpotKind(kSpotBlackPlate);
    struct Case {
        const char* label;
        Color6* a;
        Color6* b;
        bool dropped;
    } cases[] = {{"incompatible colours", plate.get(), cyan.get(), true},
                 {"two process colours", white.get(), cyan.get(), false}};
    // The pairs differ only in the first colour, black plate or white, so whether the fill is
    // dropped depends on how it goes with cyan.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<TaperedFill> fill(NewTaperedFill());
        fill->Init(c.a, c.b, 0, 0);
        OPtr<PropLst> list(NewPropLst());
        list->PutValue(PropKey(Key::kFill), fill.get());
        OPtr<Object> written = WriteGenerationConversion(*filer, list.get(), 1);
        auto* writtenList = ObjectCast<PropLst>(written.get());
        ASSERT_NE(writtenList, nullptr);
        // Dropping the fill and returning another list go together: a list that loses nothing is
        // returned as the same object, without a copy.
        EXPECT_EQ(writtenList->Get(PropKey(Key::kFill)) == nullptr, c.dropped);
        EXPECT_EQ(writtenList != list.get(), c.dropped);
        // Holds in both cases, so the fill is removed from the copy and never from the document's
        // list.
        EXPECT_EQ(list->Get(PropKey(Key::kFill)), fill.get());
    }
}

}  // namespace
}  // namespace iw::test
