// Brush commands in a document: applying a brush to the selection,
// redefining a brush in use, deleting a brush (its users released or
// deleted) and releasing brushed elements into plain artwork are each one
// undoable step that undo takes back; the brush list's names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Command/BrushCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "support/CommandTestDocument.h"
#include "support/DocumentBuilders.h"
#include "symbols/Brush.h"

namespace iw::brush_command_test {
namespace {

Fixed F(double v) {
    return DoubleToFixed(v);
}

// Empty when the object is not a UString, so a comparison with an expected name fails instead of
// crashing.
std::string Text(Object* name) {
    auto* text = ObjectCast<UString>(name);
    return text ? text->GetString() : std::string();
}

// Each test starts from a native document with one symbol, "Bar", in its library and one brush,
// "Bars", in its brush list. The brush has a single tip made from the symbol, so the symbol's use
// count starts at 1, and the tests count from there.
class BrushCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The runtime is shared by the whole process, so it is cleared before the test as well as
        // after it.
        Runtime::Get().Reset();
        RegisterPrefs();
        test::LoadEnglishLists();
        InstallBrushHooks();
        doc = testdoc::NewNativeDocMan();
        // Some of the functions tested, such as ElementsUsingSymbolBrushes, work on the current
        // document rather than on one passed in.
        SetCurrentDocMan(doc.get());
        block = doc->AccessBlock();
        list = ObjectCast<BrushList>(block->GetBrushList());
        OPtr<Path> bar = Bar(10);
        OPtr<Object> name(NewUString("Bar"));
        symbol = OPtr<SymbolClass>(NewSymbolClass(name.get(), bar.get()));
        ObjectCast<SymbolLibrary>(block->GetSymbolLibrary())->AppendItem(symbol.get());
        // Has to follow the making of the symbol, because MakeBrush builds the tip from it.
        brush = MakeBrush("Bars", 1);
        list->Append(brush.get());
    }
    void TearDown() override {
        // The current document is cleared before it is closed, so nothing reached through it meets
        // a closed document. The hooks are then replaced by empty ones, and the runtime goes last.
        SetCurrentDocMan(nullptr);
        doc->Close();
        doc = nullptr;
        SetBrushHooks(BrushHooks{});
        SetBrushListHooks(BrushListHooks{});
        Runtime::Get().Reset();
    }

    // A rectangle w wide and 8 high, from y -4 to 4. ChangedSymbolRegeneratesEveryUser measures
    // that height in the artwork.
    static OPtr<Path> Bar(double w) {
        OPtr<Path> bar(NewPath());
        bar->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
        // Only the first corner names its type; the loop's list type is deduced from it, and the
        // other corners are converted to it.
        for (auto [x, y] : {std::pair{0.0, -4.0}, {w, -4.0}, {w, 4.0}, {0.0, 4.0}})
            bar->AppendPoint(MakeCornerPoint(F(x), F(y)));
        return bar;
    }
    // The tip's count is what ArtCount finds again in the artwork of a line: 1 gives one bar, 5
    // gives five. The brush is not put into any list, which is left to the test.
    OPtr<Brush> MakeBrush(const char* name, int32_t count) {
        OPtr<Object> text(NewUString(name));
        OPtr<Brush> b(NewBrush(text.get()));
        OPtr<BrushTip> tip(NewBrushTip(symbol.get()));
        tip->count = count;
        b->AddTip(tip.get());
        return b;
    }
    // A line from x 0 to 200 at the given y, painted with the stroke or with none. The returned
    // pointer is borrowed: the document holds the line once it is inserted.
    Path* AddLine(double y, Object* stroke) {
        OPtr<Path> line(NewPath());
        line->SetupTrack(nullptr, stroke, nullptr, false, 0, nullptr);
        line->AppendPoint(MakeCornerPoint(0, F(y)));
        line->AppendPoint(MakeCornerPoint(F(200), F(y)));
        doc->InsertElement(line.get(), doc->GetDefaultLayer(), kAppendIndex);
        return line.get();
    }
    // An empty list leaves nothing selected.
    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> selection(NewList(classid::kElement));
        for (Element* e : elements)
            selection->Append(e);
        doc->SetSelection(selection.get(), false);
    }
    // Grows by one with each command done and goes back with undo, so a difference of one proves a
    // single undoable step, and no difference proves that no command was made.
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    Element* LayerElem(int16_t i) { return doc->GetDefaultLayer()->GetElem(i); }
    // The bars lie one level down: the artwork's first element holds them, and its children are
    // counted. Without artwork, or with empty artwork, the answer is 0.
    int32_t ArtCount(Element* e) {
        OPtr<Element> art = GetBrushArtwork(GetElementBrush(e), e, kFixedOne);
        return art && art->GetCount() > 0 ? art->GetElem(0)->GetCount() : 0;
    }

    OPtr<DocMan> doc;
    // block and list belong to the document and are valid only until TearDown closes it.
    Block* block = nullptr;
    BrushList* list = nullptr;
    // MakeBrush makes each tip from this symbol; a test that needs another one replaces it with
    // SetSymbol.
    OPtr<SymbolClass> symbol;
    OPtr<Brush> brush;
};

TEST_F(BrushCommands, ApplyingIsOneUndoableStep) {
    Path* line = AddLine(10, nullptr);
    // Nothing selected and edits not changing the defaults: nothing.
    Select({});
    int32_t before = Position();
    ApplyBrush(doc.get(), brush.get(), kFixedOne);
    EXPECT_EQ(Position(), before);
    TagValue stroke;
    // The stroke new elements would get must not have become a brush stroke either.
    block->GetTag(tag::kStroke, &stroke);
    EXPECT_FALSE(ObjectCast<BrushStroke>(stroke.AsObject()));

    Select({line});
    before = Position();
    ApplyBrush(doc.get(), brush.get(), kFixedOne);
    EXPECT_EQ(Position(), before + 1);
    EXPECT_TRUE(ElementHasBrush(line, brush.get()));
    EXPECT_EQ(ArtCount(line), 1);
    doc->UndoCommand();
    // With nullptr the question is whether the element has any brush at all, so this is stronger
    // than asking for the one brush.
    EXPECT_FALSE(ElementHasBrush(line, nullptr));
    doc->RedoCommand();
    EXPECT_TRUE(ElementHasBrush(line, brush.get()));
    // Two elements of one brush and scale share one stroke.
    Path* other = AddLine(30, nullptr);
    Select({other});
    ApplyBrush(doc.get(), brush.get(), kFixedOne);
    // The attributes are compared as pointers: the second line must get the very stroke object the
    // first one has, not an equal one.
    EXPECT_EQ(line->GetAttr(PropKey(Key::kStroke)), other->GetAttr(PropKey(Key::kStroke)));
}

TEST_F(BrushCommands, RedefiningABrushInUseAndUndoing) {
    OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
    Path* line = AddLine(10, stroke.get());
    EXPECT_EQ(ArtCount(line), 1);
    OPtr<Brush> redefined = MakeBrush("Five bars", 5);
    OPtr<BrushCmd> command(BrushCmd::Create(doc.get(), nullptr));
    // The brush object stays and takes over the name and tips of the other one. The line's stroke
    // goes on pointing at the same brush and so shows the new definition.
    command->ExchangeBrush(brush.get(), redefined.get());
    doc->DoCommand(command.get());
    EXPECT_EQ(Text(brush->GetName()), "Five bars");
    EXPECT_EQ(brush->TipAt(0)->count, 5);
    EXPECT_EQ(ArtCount(line), 5) << "the user's artwork is made again";
    // Both definitions have a tip of the symbol, so the exchange must neither add a use nor lose
    // one.
    EXPECT_EQ(symbol->GetUseCount(), 1) << "still one brush of the list uses the symbol";
    doc->UndoCommand();
    EXPECT_EQ(Text(brush->GetName()), "Bars");
    EXPECT_EQ(brush->TipAt(0)->count, 1);
    // Undo has to reach the artwork too, not just the brush: the line goes from five bars back to
    // one.
    EXPECT_EQ(ArtCount(line), 1);
}

TEST_F(BrushCommands, DeletingReleasesOrDeletesTheUsers) {
    OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
    // Both rounds use the same brush and stroke. The second one starts properly only if the undo
    // of the first has put the brush back into the list and the symbol's use count back to 1.
    for (bool release : {true, false}) {
        SCOPED_TRACE(release ? "released" : "deleted");
        Path* line = AddLine(10, stroke.get());
        ASSERT_EQ(doc->GetDefaultLayer()->GetCount(), 1);
        DeleteBrushCommand(doc.get(), brush.get(), release);
        EXPECT_EQ(list->Count(), 0);
        // Leaving the list ends the brush's use of its symbol, so the count falls from 1 to 0.
        EXPECT_EQ(symbol->GetUseCount(), 0);
        if (release) {
            ASSERT_EQ(doc->GetDefaultLayer()->GetCount(), 1);
            Element* released = LayerElem(0);
            ASSERT_TRUE(released->IsKindOf(classid::kGroup));
            ASSERT_EQ(released->GetCount(), 2) << "the line without stroke, then the artwork";
            EXPECT_FALSE(ElementHasBrush(released->GetElem(0), nullptr));
            // The second member is the artwork, built as ArtCount expects it: its first element
            // holds the bars, here the one bar of "Bars".
            EXPECT_EQ(released->GetElem(1)->GetElem(0)->GetCount(), 1);
        } else {
            EXPECT_EQ(doc->GetDefaultLayer()->GetCount(), 0);
        }
        doc->UndoCommand();
        ASSERT_EQ(list->Count(), 1);
        EXPECT_EQ(list->At(0), brush.get());
        EXPECT_EQ(symbol->GetUseCount(), 1);
        ASSERT_EQ(doc->GetDefaultLayer()->GetCount(), 1);
        // The comparison is by pointer: undo puts the original path back rather than a copy, and
        // line stays usable.
        EXPECT_EQ(LayerElem(0), line);
        EXPECT_TRUE(ElementHasBrush(line, brush.get()));
        // Empties the layer again, as the next round expects exactly one element after adding its
        // own line.
        doc->RemoveElement(line, true, true);
    }
}

TEST_F(BrushCommands, ReleasingTheSelection) {
    OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
    Path* brushed = AddLine(10, stroke.get());
    Path* plain = AddLine(40, nullptr);
    Select({brushed, plain});
    const int32_t before = Position();
    ReleaseSelectedBrushes(doc.get());
    // One command covers the whole selection, whether or not each of its elements has a brush.
    EXPECT_EQ(Position(), before + 1);
    ASSERT_EQ(doc->GetDefaultLayer()->GetCount(), 2);
    // The group takes the place of the brushed line at index 0, so the plain line keeps its place
    // in the stacking order.
    EXPECT_TRUE(LayerElem(0)->IsKindOf(classid::kGroup));
    EXPECT_EQ(LayerElem(1), plain);
    doc->UndoCommand();
    EXPECT_EQ(LayerElem(0), brushed);
    // Nothing brushed selected: no command.
    Select({plain});
    ReleaseSelectedBrushes(doc.get());
    // The undo above brought the position back to before, and a release with nothing to do leaves
    // it there.
    EXPECT_EQ(Position(), before);
}

TEST_F(BrushCommands, ReleasedClipGroupsAndBlends) {
    OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
    OPtr<ClipGroup> clip(NewObject<ClipGroup>());
    OPtr<Path> clipPath = Bar(100);
    // The clipping path, the group's first member, carries the brush; the path inside has none.
    clipPath->SetAttr(PropKey(Key::kStroke), stroke.get());
    OPtr<Path> inside = Bar(20);
    clip->AddElem(clipPath.get(), true);
    clip->AddElem(inside.get(), true);
    EXPECT_TRUE(ElementHasBrush(clip.get(), nullptr)) << "judged by its clipping path";
    // Works on a loose element: the clip group was never inserted into the document, and the
    // result comes back as a new group for the caller to hold.
    OPtr<Group> released = GenerateReleasedBrush(clip.get());
    ASSERT_TRUE(released);
    ASSERT_EQ(released->GetCount(), 2);
    Element* newClip = released->GetElem(0);
    ASSERT_TRUE(newClip->IsKindOf(classid::kClipGroup));
    // The new clip group keeps both members, the clipping path now without its brush stroke and
    // the path inside it.
    EXPECT_EQ(newClip->GetCount(), 2);
    EXPECT_FALSE(ElementHasBrush(newClip->GetElem(0), nullptr));
    EXPECT_TRUE(ElementHasBrush(clipPath.get(), brush.get())) << "the source is not changed";
    // Unbrushed elements have nothing to release.
    EXPECT_FALSE(GenerateReleasedBrush(inside.get()));
}

TEST_F(BrushCommands, ListNames) {
    struct Case {
        std::vector<const char*> names;
        const char* unique;
    };
    // The lowest free number is taken, not the one after the highest: with 01 and 03 in the list
    // the answer is 02.
    for (const Case& c : {Case{{}, "Brush-01"}, Case{{"Brush-01", "Brush-03"}, "Brush-02"},
                          Case{{"Brush-01", "Brush-02"}, "Brush-03"}}) {
        OPtr<BrushList> names(NewBrushList());
        // Holds the brushes beyond RemoveAll, because each must still be unregistered afterwards.
        std::vector<OPtr<Brush>> held;
        for (const char* n : c.names) {
            held.push_back(MakeBrush(n, 1));
            names->Append(held.back().get());
        }
        EXPECT_EQ(Text(names->MakeUniqueName().get()), c.unique);
        // RemoveAll leaves the brushes registered with their symbol, so they are unregistered one
        // by one. The count of 2 checked further down allows for no use left over from these
        // cases.
        names->RemoveAll();
        for (auto& b : held)
            b->UnregisterFromSymbols();
    }
    OPtr<Object> bars(NewUString("Bars"));
    OPtr<Object> free(NewUString("Free"));
    // A name nobody has is returned unchanged; only a taken one gets the "Copy of" in front.
    EXPECT_EQ(Text(list->MakeCopyName(free.get(), true).get()), "Free");
    EXPECT_EQ(Text(list->MakeCopyName(bars.get(), true).get()), "Copy of Bars");
    OPtr<Brush> copy = MakeBrush("Copy of Bars", 1);
    list->Append(copy.get());
    // Now "Copy of Bars" is taken as well, so a number is added, beginning with 2.
    EXPECT_EQ(Text(list->MakeCopyName(bars.get(), false).get()), "Copy of Bars(2)");
    // Only brushes enter; RemoveAll leaves the brushes registered.
    OPtr<Object> text(NewUString("not a brush"));
    list->Append(text.get());
    EXPECT_EQ(list->Count(), 2);
    // One use for "Bars" and one for "Copy of Bars"; the rejected text added nothing.
    EXPECT_EQ(symbol->GetUseCount(), 2);
    list->RemoveAll();
    // The list is empty now, yet both uses are still counted, which is why the two brushes are
    // unregistered by hand.
    EXPECT_EQ(symbol->GetUseCount(), 2);
    brush->UnregisterFromSymbols();
    copy->UnregisterFromSymbols();
}

TEST_F(BrushCommands, ChangedSymbolRegeneratesEveryUser) {
    OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
    Path* a = AddLine(10, stroke.get());
    Path* b = AddLine(40, stroke.get());
    // The artwork is kept with the element under kCachedObject. Holding it here also keeps its
    // address from being given to a newer object, without which the pointer comparison below would
    // prove nothing.
    OPtr<Element> before = GetBrushArtwork(brush.get(), a, kFixedOne);
    // The result is not needed; the call is there so that the second line has had its artwork made
    // before the symbol changes.
    GetBrushArtwork(brush.get(), b, kFixedOne);
    FixedRect box{};
    before->GetBBox(0, &box);
    // The height of the bar, from -4 to 4. The tolerance allows for rounding in Fixed.
    EXPECT_NEAR(FixedToDouble(box.y1 - box.y0), 8, 0.01);
    OPtr<Path> taller = Bar(10);
    OPtr<Path> tall(NewPath());
    tall->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
    // From -10 to 10, so 20 high against 8 before: the height of the artwork tells which contents
    // it was made from.
    for (auto [x, y] : {std::pair{0.0, -10.0}, {10.0, -10.0}, {10.0, 10.0}, {0.0, 10.0}})
        tall->AppendPoint(MakeCornerPoint(F(x), F(y)));
    // No command and no call on the brush or the lines: the change of the symbol alone must reach
    // every user.
    symbol->SetContents(tall.get());
    for (Path* user : {a, b}) {
        TagValue cached;
        user->GetTag(tag::kCachedObject, &cached);
        EXPECT_NE(cached.AsObject(), before.get()) << "the old artwork was dropped";
        // The dropped artwork is made again when it is next asked for.
        OPtr<Element> art = GetBrushArtwork(brush.get(), user, kFixedOne);
        art->GetBBox(0, &box);
        EXPECT_NEAR(FixedToDouble(box.y1 - box.y0), 20, 0.01) << "made from the new contents";
    }
}

TEST_F(BrushCommands, WhereABrushIsUsed) {
    OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
    EXPECT_FALSE(IsBrushInUse(brush.get(), true));
    // Inside the symbol library only.
    OPtr<Path> inner = Bar(30);
    // The stroke sits on the artwork of a symbol, so the brush is used in the library while no
    // layer has it.
    inner->SetAttr(PropKey(Key::kStroke), stroke.get());
    OPtr<Object> name(NewUString("Brushed"));
    OPtr<SymbolClass> brushed(NewSymbolClass(name.get(), inner.get()));
    ObjectCast<SymbolLibrary>(block->GetSymbolLibrary())->AppendItem(brushed.get());
    EXPECT_FALSE(IsBrushUsedOnLayers(brush.get()));
    EXPECT_TRUE(IsBrushInUse(brush.get(), false));
    // A symbol whose artwork is brushed holds the tip's symbol.
    OPtr<Object> barName(NewUString("Bar"));
    // The way leads through a brush: the artwork of "Brushed" is stroked with "Bars", whose tip is
    // "Bar". The name is a separate object with equal text, so it is matched by its text.
    EXPECT_TRUE(SymbolInstance::ContainsSymbolNamed(brushed.get(), barName.get()));
    // On a layer.
    AddLine(10, stroke.get());
    EXPECT_TRUE(IsBrushUsedOnLayers(brush.get()));
    // "Bars" is the only brush in the list, and its tip is the symbol.
    OPtr<MList> using_ = BrushesUsingSymbol(symbol.get());
    ASSERT_TRUE(using_);
    ASSERT_EQ(using_->Count(), 1);
    EXPECT_EQ(using_->At(0), brush.get());
    // A brush whose tip's artwork holds an instance of a symbol contains it;
    // a brush painted with a brush of the symbol contains it too.
    OPtr<SymbolInstance> instance(NewSymbolInstance(symbol.get()));
    OPtr<Object> holderName(NewUString("Holder"));
    OPtr<SymbolClass> holder(NewSymbolClass(holderName.get(), instance.get()));
    OPtr<Brush> outer = MakeBrush("Outer", 1);
    // Replaces the tip's "Bar" from MakeBrush, so that "Bar" is reached only through the instance
    // inside "Holder".
    outer->TipAt(0)->SetSymbol(holder.get());
    // BrushUsesSymbol asks for the symbols of the tips themselves. BrushContainsSymbol also
    // follows their artwork: Outer, Holder, the instance, Bar.
    EXPECT_FALSE(BrushUsesSymbol(symbol.get(), outer.get()));
    EXPECT_TRUE(BrushContainsSymbol(symbol.get(), outer.get()));
    OPtr<Brush> viaBrush = MakeBrush("Via", 1);
    viaBrush->TipAt(0)->SetSymbol(brushed.get());
    // Here the way is Via, Brushed, the stroke with "Bars", Bar. "Holder" lies nowhere on it, so
    // the next answer is false.
    EXPECT_TRUE(BrushContainsSymbol(symbol.get(), viaBrush.get()));
    EXPECT_FALSE(BrushContainsSymbol(holder.get(), viaBrush.get()));
}

TEST_F(BrushCommands, QuestionsAboutTheSymbolsOfBrushes) {
    // A second symbol with a brush of its own, and a brush of both.
    OPtr<Object> dotName(NewUString("Dot"));
    OPtr<SymbolClass> dot(NewSymbolClass(dotName.get(), Bar(2).get()));
    OPtr<Brush> dots = MakeBrush("Dots", 1);
    // MakeBrush always starts with a tip of "Bar"; this one is turned into a brush of "Dot" alone.
    dots->TipAt(0)->SetSymbol(dot.get());
    OPtr<Brush> both = MakeBrush("Both", 1);
    OPtr<BrushTip> second(NewBrushTip(dot.get()));
    // "Both" keeps its first tip of "Bar" and gets one of "Dot" as well, so its line must be found
    // for either symbol.
    both->AddTip(second.get());
    list->Append(dots.get());
    list->Append(both.get());
    OPtr<BrushStroke> barStroke(NewBrushStroke(brush.get(), kFixedOne));
    OPtr<BrushStroke> dotStroke(NewBrushStroke(dots.get(), kFixedOne));
    OPtr<BrushStroke> bothStroke(NewBrushStroke(both.get(), kFixedOne));
    Path* barLine = AddLine(10, barStroke.get());
    Path* dotLine = AddLine(20, dotStroke.get());
    Path* bothLine = AddLine(30, bothStroke.get());

    struct Case {
        SymbolClass* symbol;
        std::vector<Path*> users;
    };
    // "Bar" gives the lines of "Bars" and "Both", "Dot" those of "Dots" and "Both".
    for (const Case& c : {Case{symbol.get(), {barLine, bothLine}}, Case{dot.get(), {dotLine, bothLine}}}) {
        OPtr<MList> users = ElementsUsingSymbolBrushes(c.symbol);
        ASSERT_TRUE(users);
        // The right number together with each expected line found means exactly these lines, in
        // whatever order.
        ASSERT_EQ(users->Count(), static_cast<int32_t>(c.users.size()));
        for (Path* user : c.users)
            EXPECT_NE(users->IndexOf(user), -1);
    }
    OPtr<Object> loneName(NewUString("Lone"));
    OPtr<SymbolClass> lone(NewSymbolClass(loneName.get(), Bar(3).get()));
    // A symbol no brush uses gives an empty list, not null; null is the answer without a document,
    // checked at the end.
    OPtr<MList> none = ElementsUsingSymbolBrushes(lone.get());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Count(), 0) << "no brush uses the symbol";

    // Styles: only a style whose stroke is a brush with a tip of a listed
    // symbol answers.
    OPtr<MList> symbols(NewMList(classid::kSymbolClass));
    symbols->Append(dot.get());
    EXPECT_FALSE(StylesUseBrushSymbols(symbols.get()));
    OPtr<Object> styleName(NewUString("Barred"));
    OPtr<StylePropLst> barred(NewStylePropLst(styleName.get()));
    // Put into the document's styles below, where the question looks for it.
    barred->Put(PropKey(Key::kStroke), barStroke.get());
    block->GetStyles()->Append(barred.get());
    // The style now exists, but the tip of its brush is "Bar" while the list holds only "Dot".
    // Adding "Bar" to the list turns the answer.
    EXPECT_FALSE(StylesUseBrushSymbols(symbols.get()));
    symbols->Append(symbol.get());
    EXPECT_TRUE(StylesUseBrushSymbols(symbols.get()));
    EXPECT_FALSE(StylesUseBrushSymbols(nullptr));

    SetCurrentDocMan(nullptr);
    EXPECT_FALSE(ElementsUsingSymbolBrushes(symbol.get())) << "no document, no list";
    EXPECT_FALSE(StylesUseBrushSymbols(symbols.get()));
    // Gives the fixture back as SetUp left it.
    SetCurrentDocMan(doc.get());
}

TEST_F(BrushCommands, LibraryHasSymbolsLooksIntoNestedLibraries) {
    auto library = [] { return OPtr<SymbolLibrary>(NewSymbolLibrary(nullptr)); };
    OPtr<SymbolLibrary> empty = library();
    EXPECT_FALSE(LibraryHasSymbols(empty.get()));
    EXPECT_FALSE(LibraryHasSymbols(nullptr));
    // Folders without symbols, however deep, hold none.
    OPtr<SymbolLibrary> outer = library();
    OPtr<SymbolLibrary> middle = library();
    OPtr<SymbolLibrary> inner = library();
    // Two levels of nesting below outer, with nothing but libraries in them: a library is not
    // counted as a symbol itself.
    outer->AppendItem(middle.get());
    middle->AppendItem(inner.get());
    EXPECT_FALSE(LibraryHasSymbols(outer.get()));
    // A plain list of other objects holds none either.
    OPtr<MList> others(NewMList(0));
    // The list made with class 0 takes a path and a library alike; neither brings a symbol with
    // it.
    others->Append(Bar(4).get());
    others->Append(empty.get());
    EXPECT_FALSE(LibraryHasSymbols(others.get()));
    // The symbol goes in at the deepest level only; outer must find it through middle and inner.
    inner->AppendItem(symbol.get());
    EXPECT_TRUE(LibraryHasSymbols(outer.get())) << "a symbol three folders down";
    // The search goes into libraries met in a plain list too.
    others->Append(outer.get());
    EXPECT_TRUE(LibraryHasSymbols(others.get()));
}

TEST_F(BrushCommands, AStyleMayNotTakeABrushDrawnWithItself) {
    OPtr<Object> inkName(NewUString("Ink"));
    OPtr<StylePropLst> ink(NewStylePropLst(inkName.get()));
    OPtr<Object> plainName(NewUString("Plain"));
    OPtr<StylePropLst> plain(NewStylePropLst(plainName.get()));
    // A symbol whose artwork, a group's member, is drawn with the style Ink.
    OPtr<Path> inked = Bar(6);
    // The path takes its attributes from the style by having it as the parent of its own list;
    // this is the link the check has to find.
    inked->GetAttrList()->SetParent(ink.get());
    OPtr<Group> art(NewGroup());
    // Inside a group, so that a look at the top element of the artwork alone would miss the style.
    art->AddElem(inked.get(), true);
    OPtr<Object> inkedName(NewUString("Inked"));
    OPtr<SymbolClass> inkedSymbol(NewSymbolClass(inkedName.get(), art.get()));
    OPtr<Brush> inkBrush = MakeBrush("Inky", 1);
    inkBrush->TipAt(0)->SetSymbol(inkedSymbol.get());
    OPtr<Object> tiplessName(NewUString("Tipless"));
    OPtr<Brush> tipless(NewBrush(tiplessName.get()));

    // A style whose stroke is painted with the given brush, for use as the source of a stroke
    // below.
    auto styleStrokedWith = [](Brush* b) {
        OPtr<Object> name(NewUString("Stroked"));
        OPtr<StylePropLst> style(NewStylePropLst(name.get()));
        OPtr<BrushStroke> stroke(NewBrushStroke(b, kFixedOne));
        style->Put(PropKey(Key::kStroke), stroke.get());
        return style;
    };
    OPtr<StylePropLst> byInk = styleStrokedWith(inkBrush.get());
    OPtr<StylePropLst> byBars = styleStrokedWith(brush.get());
    OPtr<StylePropLst> byTipless = styleStrokedWith(tipless.get());
    OPtr<Path> notAStyle = Bar(1);
    // style is the one that would take the stroke, other the object the stroke would come from.
    struct Case {
        Object* style;
        Object* other;
        bool allowed;
        const char* why;
    };
    // The first row is the one loop: Ink would get a stroke with "Inky", whose tip "Inked" holds a
    // path drawn with Ink. The remaining rows each break that chain at one place, and without the
    // loop the answer is always yes, also for null or an object that is no property list.
    const Case cases[] = {
        {ink.get(), byInk.get(), false, "the brush's artwork is drawn with the style"},
        {plain.get(), byInk.get(), true, "another style"},
        {ink.get(), byBars.get(), true, "a brush whose artwork uses no style"},
        {ink.get(), byTipless.get(), true, "a brush without tips"},
        {ink.get(), plain.get(), true, "no brush stroke"},
        {ink.get(), notAStyle.get(), true, "the other is no property list"},
        {nullptr, byInk.get(), true, "no style"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StyleAllowsStroke(c.style, c.other), c.allowed) << c.why;
}

TEST_F(BrushCommands, CopiesFindTheirBrushByName) {
    OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
    Path* line = AddLine(10, stroke.get());
    // A document with a brush of the same name keeps its own, whatever its
    // tips.
    OPtr<DocMan> other = testdoc::NewNativeDocMan();
    Block* otherBlock = other->AccessBlock();
    auto* otherList = ObjectCast<BrushList>(otherBlock->GetBrushList());
    // Seven bars instead of one make this brush differ from the one copied in everything but its
    // name.
    OPtr<Brush> theirs = MakeBrush("Bars", 7);
    otherList->Append(theirs.get());
    {
        // The target is made the current document while the line is duplicated into it.
        CurrentDocContextScope scope(other.get());
        OPtr<Object> copy(line->Duplicate(other.get(), otherBlock, nullptr, other.get()));
        auto* copied = ObjectCast<Element>(copy.get());
        ASSERT_NE(copied, nullptr);
        // The copy is attached to the brush already there, and the list must not grow by a second
        // "Bars".
        EXPECT_EQ(GetElementBrush(copied), theirs.get());
        EXPECT_EQ(otherList->Count(), 1);
    }
    // The brush has a tip of the fixture's symbol, not of this document's, and leaves the list
    // before the document closes.
    otherList->Remove(theirs.get());
    other->Close();
    // A document without one gets a copy whose tip uses its own symbol of
    // the same name.
    OPtr<DocMan> third = testdoc::NewNativeDocMan();
    Block* thirdBlock = third->AccessBlock();
    auto* thirdList = ObjectCast<BrushList>(thirdBlock->GetBrushList());
    {
        // The braces end the copy's life and the scope before the document is closed.
        CurrentDocContextScope scope(third.get());
        OPtr<Object> copy(line->Duplicate(third.get(), thirdBlock, nullptr, third.get()));
        Brush* copiedBrush = GetElementBrush(ObjectCast<Element>(copy.get()));
        ASSERT_NE(copiedBrush, nullptr);
        EXPECT_NE(copiedBrush, brush.get());
        // Duplicating the line alone brings the brush along: the list of this new document was
        // given nothing by the test.
        ASSERT_EQ(thirdList->Count(), 1);
        EXPECT_EQ(thirdList->At(0), copiedBrush);
        EXPECT_EQ(Text(copiedBrush->GetName()), "Bars");
        ASSERT_EQ(copiedBrush->TipCount(), 1);
        SymbolClass* theirSymbol = copiedBrush->TipAt(0)->GetSymbol();
        ASSERT_NE(theirSymbol, nullptr);
        // Had the tip kept the source's symbol, this document would depend on an object of another
        // one.
        EXPECT_NE(theirSymbol, symbol.get());
        EXPECT_EQ(Text(theirSymbol->GetName()), "Bar");
        EXPECT_EQ(theirSymbol->GetUseCount(), 1) << "the listed copy uses it, no instance does";
    }
    third->Close();
}

}  // namespace
}  // namespace iw::brush_command_test

namespace iw::brush_command_test {
namespace {

// Writes down what a brush list tells, as "+name", "-name", "~name".
class Recorder final : public IBrushListNotify {
public:
    // The name is read at the moment of the call, so a renamed brush is written down under the
    // name it has by then.
    void BrushAdded(Object* brush) override { heard.push_back("+" + NameOf(brush)); }
    void BrushRemoved(Object* brush) override { heard.push_back("-" + NameOf(brush)); }
    void BrushChanged(Object* brush) override { heard.push_back("~" + NameOf(brush)); }
    // Anything that is not a brush shows as "?", which no expected list contains.
    static std::string NameOf(Object* brush) {
        auto* b = ObjectCast<Brush>(brush);
        return b ? Text(b->GetName()) : std::string("?");
    }
    std::vector<std::string> heard;
};

// One that stops observing when first told.
class Leaver final : public IBrushListNotify {
public:
    explicit Leaver(BrushList* l) : list(l) {}
    void BrushAdded(Object*) override { Leave(); }
    void BrushRemoved(Object*) override { Leave(); }
    void BrushChanged(Object*) override { Leave(); }
    // Removes itself from inside the call, so the list's observers change while the list is going
    // through them.
    void Leave() {
        ++told;
        list->RemoveListObserver(this);
    }
    BrushList* list;
    int told = 0;
};

}  // namespace

TEST_F(BrushCommands, TheListTellsItsObserversOfEveryChangeIncludingUndo) {
    Recorder recorder;
    list->AddListObserver(&recorder);
    list->AddListObserver(&recorder);
    list->AddListObserver(nullptr);
    EXPECT_EQ(list->ListObserverCount(), 1) << "each observer once, null ignored";

    // Added by command, undone, redone.
    OPtr<Brush> rope = MakeBrush("Rope", 2);
    // One command, its undo and its redo each tell the observer once; undoing an addition is heard
    // as a removal.
    AddNewBrush(doc.get(), rope.get(), false, kFixedOne);
    doc->UndoCommand();
    doc->RedoCommand();
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"+Rope", "-Rope", "+Rope"}));
    recorder.heard.clear();

    // Renamed by a redefinition and back by undo: told with the new name.
    OPtr<Brush> redefined = MakeBrush("Five bars", 5);
    // The exchange and its undo are heard as one change each, not as a removal followed by an
    // addition.
    EditBrushCommand(doc.get(), brush.get(), redefined.get(), true);
    doc->UndoCommand();
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"~Five bars", "~Bars"}));
    recorder.heard.clear();

    // A brush not in the list changing tells nothing; plain list removal
    // tells, the plain emptying does not.
    redefined->SetName(OPtr<Object>(NewUString("Loose")).get());
    list->MarkRemoved(rope.get());
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"-Rope"}));
    // Puts the brush back for the parts that follow; the "+Rope" it causes is cleared away.
    list->Append(rope.get());
    recorder.heard.clear();
    OPtr<BrushList> copy(static_cast<BrushList*>(list->Clone()));
    EXPECT_EQ(copy->ListObserverCount(), 0) << "observers are not copied";
    copy = nullptr;
    list->RemoveAll();
    EXPECT_TRUE(recorder.heard.empty());
    // Emptied plainly, the list no longer hears its former brushes.
    rope->SetName(OPtr<Object>(NewUString("Cord")).get());
    OPtr<Brush> redo = MakeBrush("Cable", 3);
    // Swap exchanges the definitions, so rope is called "Cable" from here on, the name the
    // recorder hears further down.
    rope->Swap(*redo);
    EXPECT_TRUE(recorder.heard.empty());

    // An observer leaving while told: the others are still told, it is not
    // told again.
    Leaver leaver(list);
    // Joins after the recorder, so the two are observing side by side.
    list->AddListObserver(&leaver);
    list->Append(brush.get());
    // Only the recorder hears this one; the leaver went during the Append before it.
    list->Append(rope.get());
    EXPECT_EQ(leaver.told, 1);
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"+Bars", "+Cable"}));
    // The recorder lives in this function while the list lives on until TearDown, so it has to be
    // taken off before the function ends.
    list->RemoveListObserver(&recorder);
    EXPECT_EQ(list->ListObserverCount(), 0);

    // A list gone while its brush lives on: the brush no longer reaches it.
    OPtr<Brush> kept = MakeBrush("Kept", 1);
    {
        OPtr<BrushList> gone(NewBrushList());
        // The list is destroyed at the closing brace while kept lives on.
        gone->Append(kept.get());
    }
    OPtr<Brush> other = MakeBrush("Other", 2);
    // A swap tells the lists the brush is in, as the recorder showed; here it must not reach for
    // the destroyed one.
    kept->Swap(*other);
    EXPECT_EQ(Text(kept->GetName()), "Other");
}

}  // namespace iw::brush_command_test
