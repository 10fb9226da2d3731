// The paster on real documents: what it merges (colours, dash patterns,
// brushes, styles), where the copies go (the default layer, a given target,
// the layers of the same names, the layer an element was grouped from, a
// group), the master pages it adds through its symbol command, the
// watchers' pairs, and undo and redo putting back exactly the same objects
// in the same places.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Command/Paster.h"
#include "Core/Command/SymbolCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Path.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Watcher.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Resources/AppResources.h"
#include "Core/Db/Command.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LinePat.h"
#include "Core/Props/PropLst.h"
#include "symbols/Brush.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"

namespace iw::paster_test {
namespace {

using testlit::F;

// Hears every pasted pair; can fail on the nth one.
class PairWatcher : public Watcher {
public:
    // The pair is recorded before the failure check, so the pair that raises is in the lists too.
    // The entries of pairs and arguments at the same index belong to the same call.
    void ElementPasted(Element* source, Element* copy, Object* argument) override {
        pairs.emplace_back(source, copy);
        arguments.push_back(argument);
        if (failAt >= 0 && static_cast<int32_t>(pairs.size()) > failAt)
            Raise(err::kWriteFailed);
    }
    std::vector<std::pair<Element*, Element*>> pairs;
    std::vector<Object*> arguments;
    // The number of pairs let through before the watcher raises: with 1, the first call leaves one
    // pair and passes, and the second leaves two and raises. A negative value turns failing off.
    int32_t failAt = -1;
};

// Holds a target document, a source document and the one paster under test. The helpers build
// content in either document, and Make ties the two together.
class PasterTest : public ::testing::Test {
protected:
    // The runtime is reset and the lists loaded before either document is built, so both start
    // from the same fresh state. WhereTheCopiesGo also calls this by hand between its cases.
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        src = std::make_unique<DocMan>();
    }
    // The paster goes before the documents because it was made from the target and the source's
    // block. The runtime is reset last, once nothing made under it is held by the fixture.
    void TearDown() override {
        paster.reset();
        src.reset();
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // Puts a square of side 10 with one corner at (x, y) on top of the parent's elements; Rect(d,
    // parent, 20, 0) spans 20 to 30 by 0 to 10. The returned pointer is plain: the local reference
    // ends here and the document keeps the path.
    Path* Rect(DocMan* d, Element* parent, double x, double y) {
        OPtr<Path> p;
        {
            // The path is made with d as the current document. The scope closes before the
            // insertion, so the other document is never left current by accident.
            CurrentDocContextScope scope(d);
            p = NewRectPath(FixedRect{F(x), F(y), F(x + 10), F(y + 10)});
        }
        d->InsertElement(p.get(), parent, kAppendIndex);
        return p.get();
    }
    // The layer list runs from bottom to top: a foreground layer is appended, and one without that
    // flag goes in at index 0, beneath everything already there.
    Layer* AddLayer(DocMan* d, const char* name, uint16_t flags) {
        OPtr<MString> text(NewMString(name));
        OPtr<Layer> layer(NewLayer(flags, text.get()));
        d->InsertElement(layer.get(), nullptr, (flags & kLayerForeground) ? kAppendIndex : 0);
        return layer.get();
    }
    // Makes a paster from src into doc and keeps it in the fixture. A second call replaces the
    // first paster, so a pointer from an earlier call must not be used afterwards. In these tests
    // flags of 31 place the elements, while 23 merges the resources and places none.
    Paster* Make(Element* target, bool keepLayers, int32_t flags, Object* watcher = nullptr) {
        const TransformRecord identity{};
        paster = OPtr<Paster>(NewPaster(doc.get(), src->AccessBlock(), target, identity, watcher, keepLayers, flags));
        return paster.get();
    }
    // The names come in list order, so comparing two results checks the stacking of the layers as
    // well as which ones exist.
    static std::vector<std::string> LayerNames(DocMan* d) {
        std::vector<std::string> out;
        MList* layers = d->GetLayers();
        for (int32_t i = 0; i < layers->Count(); ++i)
            out.push_back(ObjectNameText(static_cast<Layer*>(layers->At(i))->GetName()));
        return out;
    }
    // Gives null when the document has no layer of that name, which the tests use to see that an
    // undo removed one.
    Layer* Named(DocMan* d, const char* name) {
        OPtr<MString> text(NewMString(name));
        return FindLayerNamed(d, text.get());
    }

    // Declared ahead of the paster, so that without TearDown the members would still be destroyed
    // with the paster first.
    std::unique_ptr<DocMan> doc, src;
    OPtr<Paster> paster;
};

TEST_F(PasterTest, ColoursThatAllExistAddNoneAndRedoAddsNothing) {
    Rect(src.get(), src->GetDefaultLayer(), 0, 0);
    const int32_t before = doc->AccessBlock()->GetColorList()->Count();
    Paster* p = Make(nullptr, false, 31);
    p->Paste();
    ASSERT_NE(p->AddedColors(), nullptr) << "the list marks a paste that ran";
    EXPECT_EQ(p->AddedColors()->Count(), 0);
    EXPECT_EQ(doc->AccessBlock()->GetColorList()->Count(), before);
    p->Undo();
    p->Paste();
    EXPECT_EQ(doc->AccessBlock()->GetColorList()->Count(), before);
    // One element after paste, undo and paste: had the undo left its copy behind, there would be
    // two.
    EXPECT_EQ(doc->GetDefaultLayer()->GetCount(), 1);
}

TEST_F(PasterTest, ResourceFlagsMergeColoursAndBrushesAndPlaceNothing) {
    Block* source = src->AccessBlock();
    OPtr<Color6> red(NewColor6());
    red->SetRGB(0xFFFF, 0, 0);
    OPtr<MString> redName(NewMString("Paster red"));
    red->SetName(redName.get());
    src->AddToBlockList(source->GetColorList(), red.get(), kAppendIndex);
    OPtr<MString> brushName(NewMString("a brush"));
    OPtr<Brush> brush(NewBrush(brushName.get()));
    ObjectCast<MList>(source->GetBrushList())->Append(brush.get());
    const Fixed dashes[] = {F(7), F(3)};
    OPtr<LinePat> dash(NewLinePatFrom(0, 2, dashes));
    src->AddToBlockList(source->GetDashPatterns(), dash.get(), kAppendIndex);
    // An element is there to be pasted, so the empty element list further down is the work of the
    // flags and not of an empty source.
    Rect(src.get(), src->GetDefaultLayer(), 0, 0);
    Block* block = doc->AccessBlock();
    // The counts are taken before the paste because a new document may already list colours and
    // dash patterns of its own.
    const int32_t colours = block->GetColorList()->Count();
    const int32_t dashCount = block->GetDashPatterns()->Count();
    Paster* p = Make(nullptr, false, 23);
    p->Paste();
    ASSERT_EQ(p->AddedDashPatterns()->Count(), 1);
    EXPECT_EQ(block->GetDashPatterns()->Count(), dashCount + 1);
    EXPECT_EQ(p->PastedElements()->Count(), 0);
    EXPECT_EQ(doc->GetDefaultLayer()->GetCount(), 0);
    ASSERT_EQ(p->AddedColors()->Count(), 1);
    EXPECT_EQ(block->GetColorList()->Count(), colours + 1);
    ASSERT_EQ(p->AddedBrushes()->Count(), 1);
    auto* brushes = ObjectCast<MList>(block->GetBrushList());
    ASSERT_EQ(brushes->Count(), 1);
    Object* addedBrush = brushes->At(0);
    EXPECT_NE(addedBrush, brush.get()) << "the document has its own copy";
    Object* addedColour = p->AddedColors()->At(0);

    p->Undo();
    EXPECT_EQ(block->GetColorList()->Count(), colours);
    EXPECT_EQ(block->GetDashPatterns()->Count(), dashCount);
    EXPECT_EQ(brushes->Count(), 0);
    p->Paste();
    EXPECT_EQ(block->GetColorList()->Count(), colours + 1);
    // The old count is the index of the first colour added: with n colours at 0 to n - 1, the new
    // one sits at n. Finding the remembered object there shows that redo restored both the object
    // and its place.
    EXPECT_EQ(block->GetColorList()->IndexOf(addedColour), colours);
    ASSERT_EQ(brushes->Count(), 1);
    EXPECT_EQ(brushes->At(0), addedBrush);

    // A second paste of the same block finds its brush and colour there.
    Paster* again = Make(nullptr, false, 23);
    // The first paster was left in its redone state, so its brush and colour are in the document
    // although the paster itself has been replaced. The lists of added things exist here but stay
    // empty.
    again->Paste();
    EXPECT_EQ(again->AddedBrushes()->Count(), 0);
    EXPECT_EQ(again->AddedColors()->Count(), 0);
}

// The block's colour list arrives whole: unnamed colours too (once each,
// an equal one already listed taking their place), and undo and redo take
// them out and put the same objects back. The colour's own duplicate lists
// only named colours, which left the unnamed ones of the list behind.
TEST_F(PasterTest, TheBlocksUnnamedColoursArriveInTheColourList) {
    Block* source = src->AccessBlock();
    // Leaves the name unset, so such a colour can be matched by its value alone.
    auto unnamed = [](uint16_t r, uint16_t g, uint16_t b) {
        OPtr<Color6> c(NewColor6());
        c->SetRGB(r, g, b);
        return c;
    };
    OPtr<Color6> teal = unnamed(0, 0x8000, 0x8000);
    OPtr<Color6> olive = unnamed(0x8000, 0x8000, 0);
    src->AddToBlockList(source->GetColorList(), teal.get(), kAppendIndex);
    src->AddToBlockList(source->GetColorList(), olive.get(), kAppendIndex);
    Block* block = doc->AccessBlock();
    // Olive is listed in the target already (an equal unnamed colour).
    OPtr<Color6> targetOlive = unnamed(0x8000, 0x8000, 0);
    doc->AddToBlockList(block->GetColorList(), targetOlive.get(), kAppendIndex);
    const int32_t colours = block->GetColorList()->Count();
    // Counts by value, since the target holds copies and not the source's objects. A result of 1
    // rules out a missing colour and a doubled one alike.
    auto listedEqual = [&](Color6* c) {
        int32_t n = 0;
        for (int32_t i = 0; i < block->GetColorList()->Count(); ++i)
            n += CompareObjects(block->GetColorList()->At(i), c) == 0;
        return n;
    };
    Paster* p = Make(nullptr, false, 23);
    p->Paste();
    EXPECT_EQ(listedEqual(teal.get()), 1) << "the unnamed teal arrives";
    EXPECT_EQ(listedEqual(olive.get()), 1) << "the listed olive is not added twice";
    // Two colours were offered and one was added: teal is new, while olive met its equal in the
    // target.
    ASSERT_EQ(block->GetColorList()->Count(), colours + 1);
    ASSERT_EQ(p->AddedColors()->Count(), 1);
    Object* added = p->AddedColors()->At(0);
    p->Undo();
    EXPECT_EQ(listedEqual(teal.get()), 0);
    EXPECT_EQ(block->GetColorList()->Count(), colours);
    p->Paste();
    EXPECT_EQ(block->GetColorList()->IndexOf(added), colours) << "redo puts the same colour back";
}

TEST_F(PasterTest, WhereTheCopiesGo) {
    // Each row pairs the inputs of a paste with the layer its single copy must land on. Every
    // source element sits on the layer Sketch, with or without a recorded older layer name.
    struct Case {
        const char* label;
        bool keepLayers;
        bool giveTarget;
        const char* oldLayerName;  // on the source element
        const char* expectLayer;   // the copy's layer ("" the default layer)
        bool layerCreated;
    };
    const Case cases[] = {
        {"names ignored without keeping layers", false, false, nullptr, "", false},
        {"named layer made when kept", true, false, nullptr, "Sketch", true},
        {"the grouped-from layer when kept", true, false, "Ink", "Ink", true},
        {"the grouped-from layer ignored without keeping", false, false, "Ink", "", false},
        {"the caller's target wins", true, true, "Ink", "Target", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case needs fresh documents, or layers made by one would be found by the next. The
        // calls stay balanced with the framework's own: its SetUp ran before the body, and its
        // TearDown ends the last case.
        TearDown();
        SetUp();
        Layer* sketch = AddLayer(src.get(), "Sketch", kLayerVisible | kLayerForeground);
        Path* element = Rect(src.get(), sketch, 5, 5);
        if (c.oldLayerName) {
            // The recorded name differs from the layer the element is on, so the copy's layer
            // shows which of the two the paster followed.
            OPtr<MString> name(NewMString(c.oldLayerName));
            element->SetAttr(OldLayerNameKey(), name.get());
        }
        Layer* target = c.giveTarget ? AddLayer(doc.get(), "Target", kLayerVisible | kLayerForeground) : nullptr;
        // Taken after the target layer is added, so that undo is expected to keep the caller's
        // layer and remove only what the paste made.
        const std::vector<std::string> before = LayerNames(doc.get());
        Paster* p = Make(target, c.keepLayers, 31);
        p->Paste();
        ASSERT_EQ(p->PastedElements()->Count(), 1);
        auto* copy = static_cast<Element*>(p->PastedElements()->At(0));
        Layer* expected = *c.expectLayer ? Named(doc.get(), c.expectLayer) : doc->GetDefaultLayer();
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(copy->GetParentElement(), expected);
        // Asks only whether the paste made some layer, not how many.
        EXPECT_EQ(p->CreatedLayers()->Count() > 0, c.layerCreated);
        if (c.layerCreated) {
            EXPECT_TRUE(expected->IsVisible());
            EXPECT_TRUE(expected->IsForeground());
        }
        p->Undo();
        EXPECT_EQ(LayerNames(doc.get()), before) << "undo takes the made layer out";
        p->Paste();
        // Both pointers date from the first paste, so this holds only if redo puts the same copy
        // back on the same layer object.
        EXPECT_EQ(copy->GetParentElement(), expected);
    }
}

// Layers are asked to be kept, but a group cannot hold them, so each copy carries a layer name as
// an attribute. The unmarked element gets the name of its layer, Sketch; the marked one keeps Ink,
// which takes precedence.
TEST_F(PasterTest, PastingIntoAGroupKeepsTheLayerItCameFrom) {
    Layer* sketch = AddLayer(src.get(), "Sketch", kLayerVisible | kLayerForeground);
    Rect(src.get(), sketch, 0, 0);
    Path* marked = Rect(src.get(), sketch, 20, 0);
    OPtr<MString> ink(NewMString("Ink"));
    marked->SetAttr(OldLayerNameKey(), ink.get());
    OPtr<Group> group(NewGroup());
    doc->InsertElement(group.get(), doc->GetDefaultLayer(), kAppendIndex);
    Paster* p = Make(group.get(), true, 31);
    p->Paste();
    ASSERT_EQ(p->PastedElements()->Count(), 2);
    const char* expected[] = {"Sketch", "Ink"};
    for (int32_t i = 0; i < 2; ++i) {
        auto* copy = static_cast<Element*>(p->PastedElements()->At(i));
        EXPECT_EQ(copy->GetParentElement(), group.get());
        EXPECT_EQ(ObjectNameText(copy->GetAttr(OldLayerNameKey())), expected[i]);
    }
    EXPECT_EQ(p->CreatedLayers()->Count(), 0) << "a group target makes no layer";
}

// The target's default layer lies between the two made layers, so putting either back at the wrong
// end would change the order of the names.
TEST_F(PasterTest, RedoPutsBackgroundLayersAtTheBottomAndForegroundOnTop) {
    Layer* back = AddLayer(src.get(), "Back", kLayerVisible);
    Layer* front = AddLayer(src.get(), "Front", kLayerVisible | kLayerForeground);
    Rect(src.get(), back, 0, 0);
    Rect(src.get(), front, 0, 0);
    Paster* p = Make(nullptr, true, 31);
    p->Paste();
    ASSERT_EQ(p->CreatedLayers()->Count(), 2);
    const std::vector<std::string> after = LayerNames(doc.get());
    p->Undo();
    p->Paste();
    const std::vector<std::string> redone = LayerNames(doc.get());
    EXPECT_EQ(redone, after);
    EXPECT_EQ(redone.front(), "Back");
    EXPECT_EQ(redone.back(), "Front");
    EXPECT_FALSE(Named(doc.get(), "Back")->IsForeground());
    // One element on each layer shows that redo refilled the layers and did not bring them back
    // empty or doubled.
    EXPECT_EQ(Named(doc.get(), "Back")->GetCount(), 1);
    EXPECT_EQ(Named(doc.get(), "Front")->GetCount(), 1);
}

TEST_F(PasterTest, WatchersHearEachPairWithTheArgumentOnlyOnTheFirstPaste) {
    Path* a = Rect(src.get(), src->GetDefaultLayer(), 0, 0);
    Path* b = Rect(src.get(), src->GetDefaultLayer(), 20, 0);
    OPtr<PairWatcher> watcher(NewObject<PairWatcher>());
    // The watcher is heard through the document's own list, so it has to be in the target, not the
    // source.
    ObjectCast<MList>(doc->GetValue("Watchers"))->Append(watcher.get());
    OPtr<MString> argument(NewMString("drop"));
    Paster* p = Make(nullptr, false, 31, argument.get());
    p->Paste();
    ASSERT_EQ(watcher->pairs.size(), 2u);
    EXPECT_EQ(watcher->pairs[0].first, a);
    EXPECT_EQ(watcher->pairs[1].first, b);
    EXPECT_EQ(watcher->pairs[0].second, p->PastedElements()->At(0));
    // The watcher receives the very object given to the paster, compared here by address.
    EXPECT_EQ(watcher->arguments[0], argument.get());
    EXPECT_EQ(p->GetWatcherArgument(), nullptr) << "let go of after the first paste";
    p->Undo();
    p->Paste();
    EXPECT_EQ(watcher->pairs.size(), 2u) << "a redo tells nobody";

    // Without an argument nobody hears of pairs.
    Paster* plain = Make(nullptr, false, 31);
    plain->Paste();
    EXPECT_EQ(watcher->pairs.size(), 2u);
}

// With layers kept and a new named colour, the paste has a layer, a colour and elements to take
// back when the watcher raises on the second of the two pairs.
TEST_F(PasterTest, AFailingFirstPasteTakesOutWhatItAdded) {
    Layer* sketch = AddLayer(src.get(), "Sketch", kLayerVisible | kLayerForeground);
    Rect(src.get(), sketch, 0, 0);
    Rect(src.get(), sketch, 20, 0);
    OPtr<Color6> green(NewColor6());
    green->SetRGB(0, 0xFFFF, 0);
    OPtr<MString> greenName(NewMString("Paster green"));
    green->SetName(greenName.get());
    src->AddToBlockList(src->AccessBlock()->GetColorList(), green.get(), kAppendIndex);
    OPtr<PairWatcher> watcher(NewObject<PairWatcher>());
    watcher->failAt = 1;
    ObjectCast<MList>(doc->GetValue("Watchers"))->Append(watcher.get());
    const std::vector<std::string> layers = LayerNames(doc.get());
    const int32_t colours = doc->AccessBlock()->GetColorList()->Count();
    OPtr<MString> argument(NewMString("drop"));
    Paster* p = Make(nullptr, true, 31, argument.get());
    try {
        p->Paste();
        // Reached only when Paste returns normally. It records a failure without leaving the test,
        // so the state checks below still run.
        ADD_FAILURE() << "the watcher's error passes on";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kWriteFailed);
    }
    EXPECT_EQ(LayerNames(doc.get()), layers);
    EXPECT_EQ(doc->AccessBlock()->GetColorList()->Count(), colours);
    EXPECT_EQ(doc->GetDefaultLayer()->GetCount(), 0);
    // The argument is let go of on the failing path as well as after a paste that succeeds.
    EXPECT_EQ(p->GetWatcherArgument(), nullptr);
}

TEST_F(PasterTest, MasterPagesJoinTheLibraryThroughASymbolCommand) {
    OPtr<MString> name(NewMString("A-Master"));
    OPtr<MasterPageSymbolClass> master(NewMasterPageSymbolClass(name.get(), nullptr));
    auto* sourceLibrary = ObjectCast<MList>(src->AccessBlock()->GetSymbolLibrary());
    sourceLibrary->Append(master.get());
    Layer* sketch = AddLayer(src.get(), "Sketch", kLayerVisible | kLayerForeground);
    Rect(src.get(), sketch, 0, 0);
    Paster* p = Make(nullptr, false, 31);
    p->Paste();
    auto* command = ObjectCast<SymbolCmd>(p->GetMasterPageCommand());
    ASSERT_NE(command, nullptr);
    // The expected name is read from the loaded command names, so the test does not spell out the
    // text.
    EXPECT_EQ(ObjectNameText(command->GetName()), LoadListString(kCommandNameList, 54));
    OPtr<MList> masters(NewMList());
    doc->CollectMasterPages(masters.get());
    ASSERT_EQ(masters->Count(), 1);
    Object* added = masters->At(0);
    EXPECT_NE(added, master.get());
    EXPECT_EQ(ObjectNameText(static_cast<MasterPageSymbolClass*>(added)->GetName()), "A-Master");
    // The layer of a master-page source is made, its elements still go to
    // the default layer when layers are not kept.
    EXPECT_NE(Named(doc.get(), "Sketch"), nullptr);
    EXPECT_EQ(doc->GetDefaultLayer()->GetCount(), 1);

    p->Undo();
    // Each collection gets a new list, so a count cannot include master pages gathered earlier.
    masters = OPtr<MList>(NewMList());
    doc->CollectMasterPages(masters.get());
    EXPECT_EQ(masters->Count(), 0);
    // The layer made for the master-page source leaves with the same undo as the master page.
    EXPECT_EQ(Named(doc.get(), "Sketch"), nullptr);
    p->Paste();
    masters = OPtr<MList>(NewMList());
    doc->CollectMasterPages(masters.get());
    ASSERT_EQ(masters->Count(), 1);
    EXPECT_EQ(masters->At(0), added) << "redo brings back the same master page";

    // A master page of that name already there is not added again.
    Paster* again = Make(nullptr, false, 31);
    // The first paster and its command are gone by now, but the redone master page stays in the
    // document, and its name is what the second paste finds.
    again->Paste();
    masters = OPtr<MList>(NewMList());
    doc->CollectMasterPages(masters.get());
    EXPECT_EQ(masters->Count(), 1);
}

TEST_F(PasterTest, StylesJoinAndACurrentStyleThatGoesGivesWayOnUndo) {
    OPtr<MString> name(NewMString("Paster heading"));
    OPtr<StylePropLst> style(NewStylePropLst(name.get()));
    style->SetParent(src->AccessBlock()->GetDefaultStyle());
    src->AddToBlockList(src->AccessBlock()->GetStyleList(), style.get(), kAppendIndex);
    Block* block = doc->AccessBlock();
    const int32_t styles = block->GetStyleList()->Count();
    Paster* p = Make(nullptr, false, 23);
    p->Paste();
    ASSERT_EQ(p->AddedStyles()->Count(), 1);
    Object* added = p->AddedStyles()->At(0);
    EXPECT_NE(added, style.get());
    EXPECT_EQ(block->GetStyleList()->Count(), styles + 1);
    // Makes the pasted style the current one, so that undo is about to remove a style the document
    // still refers to.
    doc->SetCurrent("CurrentStyle", added);
    p->Undo();
    EXPECT_EQ(block->GetStyleList()->Count(), styles);
    // With the added style out of the list, the current style falls back to the block's default.
    EXPECT_EQ(doc->GetValue("CurrentStyle"), block->GetDefaultStyle());
    p->Paste();
    EXPECT_EQ(block->GetStyleList()->IndexOf(added), styles) << "the same style comes back";
}

}  // namespace
}  // namespace iw::paster_test
