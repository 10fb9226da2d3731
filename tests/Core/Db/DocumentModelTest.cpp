// The document content model: block defaults and repairs, layers, pages,
// the view list, rectangle lists, the dependency table and the file
// binding's defaults.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Core/Props/AssocTable.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/BaseDocMan.h"
#include "Core/Db/DocViewList.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Command/LayerCmd.h"
#include "Core/Db/Pages.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/RectList.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/MList.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LinePat.h"
#include "Core/Resources/AppResources.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Props/Prefs.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw {
namespace {

// Each test runs against a freshly reset Runtime. A test body's locals are destroyed before
// TearDown runs, so their releases happen while the Runtime they were made under is still in
// place.
class DocumentModelTest : public ::testing::Test {
protected:
    // The reset has to come first, so that the preferences and the string loader are set up for
    // the Runtime the test will use.
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        // Standard names are synthetic here, so expected texts need no real string resource. The
        // number in the text is one less than the item asked for: item 12 gives "Name11". Another
        // list gives an empty string.
        SetListStringLoader([](int32_t list, int32_t item) -> std::string {
            if (list != kStandardNamesList)
                return {};
            return "Name" + std::to_string(item - 1);
        });
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

// Names may be held as either string class, so both are tried. Another kind of object gives an
// empty string, which makes a comparison with an expected name fail instead of reading through a
// wrong cast.
std::string TextOf(Object* name) {
    if (auto* u = ObjectCast<UString>(name))
        return u->GetString();
    if (auto* m = ObjectCast<MString>(name))
        return m->GetString();
    return {};
}

// Converts whole points to Fixed. Tests that need the smallest step past a limit add raw units
// afterwards, as in F(-36) - 1.
constexpr Fixed F(int32_t points) {
    return points * kFixedOne;
}

// --- Block

TEST_F(DocumentModelTest, NewBlockHasStandardColoursStylesAndLayers) {
    OPtr<Block> block(NewBlock());
    MList* colors = block->GetColorList();
    ASSERT_EQ(colors->Count(), 3);
    // Kinds are numbered from 1 while list positions start at 0, so kind 2 is found at index 1,
    // which is also the block's black. Kind 0 matches no colour and gives null.
    EXPECT_EQ(block->FindColorOfKind(1), colors->At(0));
    EXPECT_EQ(block->FindColorOfKind(2), colors->At(1));
    EXPECT_EQ(block->FindColorOfKind(3), colors->At(2));
    EXPECT_EQ(block->FindColorOfKind(0), nullptr);
    EXPECT_EQ(block->GetBlack(), colors->At(1));
    EXPECT_EQ(TextOf(static_cast<Color6*>(colors->At(0))->GetName()), "Name3");
    EXPECT_EQ(TextOf(static_cast<Color6*>(colors->At(2))->GetName()), "Name21");
    EXPECT_EQ(block->GetInkList()->Count(), 5);
    // The default style, then the 24-point root text style.
    ASSERT_EQ(block->GetStyleList()->Count(), 2);
    // The default style plays two parts: it is the first entry of the style list and the parent of
    // the block's own property list.
    EXPECT_EQ(block->GetStyleList()->At(0), block->GetDefaultStyle());
    EXPECT_EQ(block->GetPropLst()->GetParent(), block->GetDefaultStyle());
    StylePropLst* text = block->GetRootTextStyle();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(TextOf(text->GetName()), "Name31");

    block->CreateStandardLayers();
    MList* layers = block->GetLayerList();
    ASSERT_EQ(layers->Count(), 4);
    // Read as bits: 1 is bit 0 alone, 5 adds bit 2, 11 is bits 0, 1 and 3, and 3 is bits 0 and 1.
    // The one layer with bit 2 is the locked one, the one with bit 3 is the guides layer, and the
    // last is the default layer. Commands and lookups in other tests rely on these positions.
    const uint16_t flags[] = {1, 5, 11, 3};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<Layer*>(layers->At(i))->GetLayerFlags(), flags[i]) << i;
    EXPECT_TRUE(static_cast<Layer*>(layers->At(1))->IsLocked());
    EXPECT_EQ(block->GetDefaultLayer(), layers->At(3));
    EXPECT_EQ(block->FindGuidesLayer(), layers->At(2));
    // The guides layer doesn't start empty: it already holds one element when the standard layers
    // have just been made.
    EXPECT_EQ(static_cast<Layer*>(layers->At(2))->GetCount(), 1);
}

TEST_F(DocumentModelTest, BlockRepairsAfterReading) {
    OPtr<Block> block(NewBlock());
    // Two unnamed colours get "<name 11>-1" and "-2".
    for (uint16_t level : {1000, 2000}) {
        // The colour made here is only a pattern for Intern, and the interned object is what goes
        // into the list. The two grey levels differ so that interning can't hand back the same
        // colour for both.
        OPtr<Color6> c(NewColor6());
        c->SetRGB(level, level, level);
        OPtr<Color6> shared(Color6::Intern(c.get()));
        block->GetColorList()->Append(shared.get());
    }
    bool keep = true;
    block->ResolveAfterRead(&keep);
    MList* colors = block->GetColorList();
    // Three standard colours plus the two appended ones. The repair names the nameless entries in
    // place, so they keep positions 3 and 4, and their numbering starts at 1.
    ASSERT_EQ(colors->Count(), 5);
    EXPECT_EQ(TextOf(static_cast<Color6*>(colors->At(3))->GetName()), "Name11-1");
    EXPECT_EQ(TextOf(static_cast<Color6*>(colors->At(4))->GetName()), "Name11-2");
    // This block already had its five inks from NewBlock, so the repair must leave the list alone
    // instead of adding five more.
    EXPECT_EQ(block->GetInkList()->Count(), 5);
    EXPECT_EQ(TextOf(static_cast<Color6*>(block->GetInkList()->At(0))->GetName()), "Name0");

    // A block read without ink list (older files): five inks, values A and
    // B zero, the others kept.
    OPtr<Object> read(NewObjectByClassId(classid::kBlock));
    // An object made by class id skips the setup NewBlock does. It therefore has no ink list, and
    // that absence is what ResolveAfterRead takes as the sign of an older file.
    auto* older = static_cast<Block*>(read.get());
    older->SetValues(F(3), F(4), 7, 8);
    older->ResolveAfterRead(&keep);
    ASSERT_NE(older->GetInkList(), nullptr);
    EXPECT_EQ(older->GetInkList()->Count(), 5);
    EXPECT_EQ(older->GetValueA(), 0);
    EXPECT_EQ(older->GetValueB(), 0);
    EXPECT_EQ(older->GetValueC(), 7);
    EXPECT_EQ(older->GetValueD(), 8);
    // The repair doesn't create a symbol library. Peek has to be used for this check, because the
    // Get accessor would make one.
    EXPECT_EQ(older->PeekSymbolLibrary(), nullptr);

    // A style list without a root text style gains a 24-point one at its end.
    block->GetStyleList()->RemoveAt(1);
    // Index 1, just removed, was the root text style that NewBlock had put there. The call returns
    // the style it added, so a caller needn't search the list for it.
    StylePropLst* base = block->NormalizeStyles();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(block->GetStyleList()->At(block->GetStyleList()->Count() - 1), base);
}

// Peek reports without creating, while Get creates on the first call and returns the same object
// afterwards. The Peek checks must therefore come before the first Get, or they would find what
// Get had made.
TEST_F(DocumentModelTest, SymbolLibraryAndBrushListAreMadeOnFirstUse) {
    OPtr<Block> block(NewBlock());
    EXPECT_EQ(block->PeekSymbolLibrary(), nullptr);
    EXPECT_EQ(block->PeekBrushList(), nullptr);
    Object* library = block->GetSymbolLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->GetClassId(), classid::kSymbolLibrary);
    EXPECT_EQ(block->GetSymbolLibrary(), library);
    EXPECT_EQ(block->GetBrushList()->GetClassId(), classid::kBrushList);
    MList* views = block->GetCustomViews();
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(block->GetCustomViews(), views);
}

// --- Layers

TEST_F(DocumentModelTest, LayerEditColourDrawingAndPrintingRules) {
    OPtr<Layer> background(NewLayer(kLayerVisible, nullptr));
    // The layer was given neither a name nor a colour, yet it answers with an edit colour of its
    // own, never null here.
    Color6* edit = background->GetEditColor();
    ASSERT_NE(edit, nullptr);
    uint16_t rgb[3];
    edit->GetRGB(rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 43253);  // 0.66 of 65535, rounded
    EXPECT_EQ(rgb[2], 65535);
    // Pairs of requested mode and the mode a background layer really draws with. Modes 2 and 3 are
    // both turned into 7 and the others pass unchanged, whereas a foreground layer keeps 3 as 3.
    const std::pair<int16_t, int16_t> modes[] = {{3, 7}, {2, 7}, {0, 0}, {1, 1}, {8, 8}};
    for (const auto& [in, out] : modes)
        EXPECT_EQ(background->DrawModeFor(in), out) << in;
    OPtr<Layer> foreground(NewLayer(kLayerVisible | kLayerForeground, nullptr));
    EXPECT_EQ(foreground->DrawModeFor(3), 3);

    // Both layers get a member before the printing questions, so the answers below are about
    // layers with content.
    OPtr<Group> member(NewGroup());
    foreground->InsertElem(member.get(), kAppendIndex);
    OPtr<Group> member2(NewGroup());
    background->InsertElem(member2.get(), kAppendIndex);
    // A background layer is left out of printing even with no option set. A foreground layer
    // prints when hidden too, unless the caller asks for visible layers only.
    EXPECT_FALSE(background->PrintsWith(0));
    EXPECT_TRUE(foreground->PrintsWith(kEmitVisibleLayersOnly));
    // The call replaces the whole flag word, so passing the foreground flag alone clears the
    // visible one.
    foreground->SetLayerFlags(kLayerForeground);  // hidden
    EXPECT_TRUE(foreground->PrintsWith(0));
    EXPECT_FALSE(foreground->PrintsWith(kEmitVisibleLayersOnly));
}

// A document whose layer list holds exactly the four standard layers: index 1 is the pages layer,
// 2 the guides layer and 3 the default foreground layer. The accessors go through the document on
// each call, so they keep no pointer of their own.
struct LayerDoc {
    DocMan doc;
    Block* block() { return doc.AccessBlock(); }
    MList* layers() { return block()->GetLayerList(); }
    LayerDoc() {
        // The manager's own layer goes; the standard layers come.
        layers()->RemoveAll();
        // The list must be empty at this point. With the manager's own layer still in it, the
        // fixed indices used by the layer command test would be off by one.
        block()->CreateStandardLayers();
    }
};

TEST_F(DocumentModelTest, LayerCommandsPlaceUndoAndRefuse) {
    LayerDoc d;
    OPtr<Layer> background(NewLayer(kLayerVisible, NewUString("Back")));
    // The arguments decide what the command does. A fourth argument without a third adds that
    // layer, a third without a fourth deletes that layer, and both together with a list in last
    // place move the list's elements between layers.
    OPtr<LayerCmd> add(NewLayerCmd(&d.doc, nullptr, nullptr, background.get(), nullptr, background.get(), nullptr));
    add->Do();
    // Just below the pages layer.
    EXPECT_EQ(d.layers()->IndexOf(background.get()), 1);
    EXPECT_TRUE(static_cast<Layer*>(d.layers()->At(2))->IsPagesLayer());
    add->Undo();
    EXPECT_EQ(d.layers()->IndexOf(background.get()), -1);

    // Deleting the foreground layer with a member, then undoing.
    auto* foreground = static_cast<Layer*>(d.layers()->At(3));
    OPtr<Group> member(NewGroup());
    // The member goes in through the document instead of directly through the layer. It is then
    // both on the layer to be deleted and in the selection, which is what the selection checks
    // below depend on.
    d.doc.InsertElement(member.get(), foreground, kAppendIndex);
    OPtr<MList> selection(NewList());
    selection->Append(member.get());
    OPtr<LayerCmd> del(NewLayerCmd(&d.doc, nullptr, foreground, nullptr, selection.get(), nullptr, nullptr));
    // The selection for after the command is known before Do runs. The selected member sits on the
    // layer that is going, so nothing of it remains.
    EXPECT_EQ(del->GetSelectionAfter()->Count(), 0);
    del->Do();
    EXPECT_EQ(d.layers()->IndexOf(foreground), -1);
    del->Undo();
    // Undo must restore the exact position, not just append the layer, and the same member object
    // must still be inside it.
    EXPECT_EQ(d.layers()->IndexOf(foreground), 3);
    EXPECT_EQ(foreground->GetCount(), 1);
    EXPECT_EQ(foreground->GetElem(0), member.get());
    // Undo publishes the selection from before the deletion again.
    ASSERT_EQ(del->GetSelectionBefore()->Count(), 1);
    EXPECT_EQ(del->GetSelectionBefore()->At(0), member.get());

    // A group member moved into its own layer: 15, context 104.
    OPtr<Group> inner(NewGroup());
    // The inner group hangs below another group and isn't a direct member of a layer, which is the
    // case the command refuses.
    member->InsertElem(inner.get(), kAppendIndex);
    OPtr<MList> moving(NewList());
    moving->Append(inner.get());
    auto* guides = static_cast<Layer*>(d.layers()->At(2));
    try {
        // The refusal comes from building the command, so no Do is needed and the document is
        // still unchanged. ADD_FAILURE records a failure without throwing, so the catch below
        // can't swallow it.
        OPtr<LayerCmd> bad(NewLayerCmd(&d.doc, nullptr, guides, guides, nullptr, nullptr, moving.get()));
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 15);
        EXPECT_EQ(e.context(), 104);
    }
}

// --- Context

TEST_F(DocumentModelTest, ContextOwnershipScopesAndBounds) {
    DocMan doc;
    DocumentContext other;
    OPtr<Group> loose;
    {
        // A new element takes its document from the current context. With none current it belongs
        // to no document, and elements like that count as owned by every context asked here, while
        // a null element is owned by none.
        CurrentDocContextScope none(nullptr);
        loose = NewGroup();
    }
    EXPECT_TRUE(doc.OwnsElement(loose.get()));
    EXPECT_TRUE(other.OwnsElement(loose.get()));
    EXPECT_FALSE(doc.OwnsElement(nullptr));
    {
        // The scope turns the flag on and Leave puts the old value back before the block ends. If
        // a second Leave restored again, the true set by hand in between would be overwritten with
        // false.
        AcceptAllScope scope(&other);
        EXPECT_TRUE(other.GetAcceptAll());
        scope.Leave();
        EXPECT_FALSE(other.GetAcceptAll());
        other.SetAcceptAll(true);
        scope.Leave();  // restores once only
        EXPECT_TRUE(other.GetAcceptAll());
        other.SetAcceptAll(false);
    }
    // The limits belong to the allowed area: a rectangle from exactly -36 to exactly 16128 points
    // in both directions passes.
    const FixedRect touching{F(-36), F(-36), F(16128), F(16128)};
    EXPECT_NO_THROW(CheckRectInDocBounds(&other, touching, nullptr));
    // The first two rectangles overstep by a single Fixed unit, on the left and on the right, so a
    // comparison with any tolerance would show. The third is one whole point too high.
    for (const FixedRect& out : {FixedRect{F(-36) - 1, 0, 0, 0}, FixedRect{0, 0, F(16128) + 1, 0},
                                 FixedRect{0, 0, 0, F(16129)}}) {
        try {
            CheckRectInDocBounds(&other, out, nullptr);
            ADD_FAILURE() << "no error";
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), 34);
        }
    }
    // The point test uses the same inclusive limits as the rectangle test, also for an element
    // without a document, but answers true or false instead of throwing.
    EXPECT_TRUE(PointInElementDoc(loose.get(), FixedPoint{F(16128), F(-36)}));
    EXPECT_FALSE(PointInElementDoc(loose.get(), FixedPoint{F(16129), 0}));
}

// The visitor hears which kind of document it is handed: main, master
// page or symbol; the argument comes through unchanged.
struct KindVisitor : DocumentContextCallback {
    // One entry is kept for each call, so comparing the whole list with a single bare kind checks
    // four things together: which operation ran, that it ran once, that a context came along and
    // that the argument was unchanged.
    std::vector<std::string> heard;
    // The argument is compared with the visitor's own address, so Visit has to be called with the
    // visitor in both places. A missing context or a different argument adds words to the entry
    // and so fails the comparison.
    void Note(const char* kind, DocumentContext* context, void* argument) {
        heard.push_back(std::string(kind) + (context ? "" : " without context") +
                        (argument == this ? "" : " with another argument"));
    }
    void VisitMainDocument(DocumentContext* c, void* a) override { Note("main", c, a); }
    void VisitMasterPageDocument(DocumentContext* c, void* a) override { Note("master page", c, a); }
    void VisitSymbolDocument(DocumentContext* c, void* a) override { Note("symbol", c, a); }
};

TEST_F(DocumentModelTest, VisitCallsTheOperationOfTheDocumentsKind) {
    DocMan main;
    OPtr<MasterPageDocMan> master(MasterPageDocMan::Create(&main, nullptr, nullptr));
    OPtr<VDict> symbol(NewVDict());
    OPtr<SymbolDocMan> symbolDoc(SymbolDocMan::Create(&main, symbol.get()));
    OPtr<DocMan> plainSub(DocMan::Create(&main));
    DocumentContext loose;
    struct Case {
        const char* label;
        DocumentContext* context;
        const char* kind;
    };
    const Case cases[] = {
        {"a context without document", &loose, "main"},
        {"a main document", &main, "main"},
        {"a master-page document", master.get(), "master page"},
        {"a symbol document", symbolDoc.get(), "symbol"},
    };
    for (const Case& c : cases) {
        // A fresh visitor for each case, since calls heard earlier would otherwise stay in the
        // list.
        KindVisitor visitor;
        c.context->Visit(&visitor, &visitor);
        EXPECT_EQ(visitor.heard, std::vector<std::string>{c.kind}) << c.label;
    }
    main.Visit(nullptr, nullptr);  // nothing to call
    // Subdocuments are closed explicitly while the main document still exists. It was declared
    // first and is therefore destroyed last.
    master->Close();
    symbolDoc->Close();
    plainSub->Close();
}

TEST_F(DocumentModelTest, TheCurrentMainContextIsTheMainDocumentOfTheCurrentOne) {
    DocMan main;
    OPtr<MasterPageDocMan> master(MasterPageDocMan::Create(&main, nullptr, nullptr));
    OPtr<VDict> symbol(NewVDict());
    OPtr<SymbolDocMan> symbolDoc(SymbolDocMan::Create(&main, symbol.get()));
    DocumentContext loose;
    struct Case {
        const char* label;
        DocumentContext* current;
        DocumentContext* expected;
    };
    const Case cases[] = {
        {"none current", nullptr, nullptr},
        {"a context that is no document", &loose, &loose},
        {"the main document", &main, &main},
        {"its master-page document", master.get(), &main},
        {"its symbol document", symbolDoc.get(), &main},
    };
    for (const Case& c : cases) {
        CurrentDocContextScope scope(c.current);
        // A master-page or symbol document leads to the main document it was created for. A
        // context that isn't a subdocument answers itself, and no current context answers null.
        EXPECT_EQ(GetCurrentMainContext(), c.expected) << c.label;
        // Asking for the main context is a pure query and must not switch the current one.
        EXPECT_EQ(GetCurrentDocContext(), c.current) << c.label << ": the current one stays";
    }
    master->Close();
    symbolDoc->Close();
}

// The owner tests of the walk records, and a drawing pass and a hit search
// that skip the members their document does not own.
TEST_F(DocumentModelTest, WalkRecordsOwnWhatTheirDocumentOwns) {
    DocMan doc;
    DocMan other;
    OPtr<Group> mine;
    OPtr<Group> theirs;
    OPtr<Group> loose;
    {
        // The three groups come from the same factory and differ only in the context current at
        // that moment, so the scopes alone decide their owners.
        CurrentDocContextScope scope(&doc);
        mine = NewGroup();
    }
    {
        CurrentDocContextScope scope(&other);
        theirs = NewGroup();
    }
    {
        CurrentDocContextScope scope(nullptr);
        loose = NewGroup();
    }
    struct Case {
        const char* label;
        DocumentContext* holder;
        Group* element;
        bool owned;
    };
    // A record without a document accepts any element. With a document set, it accepts that
    // document's elements and those of no document, and refuses another document's elements and
    // null.
    const Case cases[] = {
        {"no document: its own", nullptr, mine.get(), true},
        {"no document: another's", nullptr, theirs.get(), true},
        {"its own", &doc, mine.get(), true},
        {"another document's", &doc, theirs.get(), false},
        {"one without document", &doc, loose.get(), true},
        {"nothing", &doc, nullptr, false},
    };
    for (const Case& c : cases) {
        // Drawing and hit testing carry the document in different records under different field
        // names, so both OwnsElement overloads are run on the same cases to keep them in step.
        DrawInfo draw;
        draw.document = c.holder;
        HitRequest hit = MakeHitRequest(0, 0, F(1));
        hit.context = c.holder;
        EXPECT_EQ(OwnsElement(draw, c.element), c.owned) << c.label << " (drawing)";
        EXPECT_EQ(OwnsElement(hit, c.element), c.owned) << c.label << " (hit)";
    }
    // Through a group's drawing and its hit search: of two filled squares,
    // one made for another document, only the document's own is drawn and
    // found.
    OPtr<Color6> black(NewColor6());
    black->SetCMYK(0, 0, 0, 65535);
    OPtr<BasicFill> fill(MakeBasicFill(black.get()));
    OPtr<Group> group;
    OPtr<Path> own, foreign;
    {
        CurrentDocContextScope scope(&doc);
        group = NewGroup();
        own = NewRectPath(FixedRect{0, 0, F(10), F(10)});
    }
    {
        CurrentDocContextScope scope(&other);
        // This square lies at x 20 to 30, apart from the first at 0 to 10, so each can be hit
        // alone. It goes into the same group directly, which leaves its owner as it was.
        foreign = NewRectPath(FixedRect{F(20), 0, F(30), F(10)});
    }
    for (Path* p : {own.get(), foreign.get()}) {
        p->SetAttr(PropKey(Key::kFill), fill.get());
        // Without a stroke, a drawn square shows up as one fill entry in the log, so the number of
        // fills is the number of squares drawn. Both fill names are counted because either rule
        // may be logged.
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        group->InsertElem(p, group->GetCount());
    }
    RecordingPort port;
    SetCurrentPort(&port);
    DrawInfo info;
    info.document = &doc;
    group->Draw(info);
    EXPECT_EQ(port.Count("fill") + port.Count("eofill"), 1) << "the other document's square is skipped";
    port.ClearLog();
    info.document = nullptr;
    group->Draw(info);
    EXPECT_EQ(port.Count("fill") + port.Count("eofill"), 2) << "a pass of no document draws both";
    // The casts give all three tuples the same type, which the braced list needs. At y 5, x 5 lies
    // in the document's own square and x 25 in the foreign one: the latter is found only when the
    // request names no document.
    for (const auto& [x, owner, expected] :
         {std::tuple{5, static_cast<DocumentContext*>(&doc), own.get()}, std::tuple{25, static_cast<DocumentContext*>(&doc), static_cast<Path*>(nullptr)},
          std::tuple{25, static_cast<DocumentContext*>(nullptr), foreign.get()}}) {
        HitRequest request = MakeHitRequest(F(x), F(5), F(1));
        request.context = owner;
        int16_t status = 0;
        EXPECT_EQ(group->FindHit(request, false, 2, nullptr, &status), expected) << x;
    }
    // The port is a local object, so it must stop being the current one before it goes out of
    // scope.
    SetCurrentPort(nullptr);
}

// --- Pages

TEST_F(DocumentModelTest, PagePlacementAndLookups) {
    OPtr<MList> pages(NewList(classid::kVMpObj));
    OPtr<VMpObj> first(NewPageRecord(2, 0, false, 0, 0));
    ASSERT_TRUE(PlacePage(pages.get(), first.get(), true, nullptr));
    const FixedRect r = PageGetRect(first.get());
    // Placement snaps the left and upper edges to a grid of 36 points. Snapping shifts the page,
    // so its centre is compared with the target only to within one grid step.
    EXPECT_EQ(r.x0 % F(36), 0);
    EXPECT_EQ(r.y1 % F(36), 0);
    EXPECT_LE(std::abs((r.x0 + r.x1) / 2 - F(1998)), F(36));
    EXPECT_LE(std::abs((r.y0 + r.y1) / 2 - F(1998)), F(36));
    pages->Append(first.get());

    OPtr<VMpObj> second(NewPageRecord(2, 0, false, 0, 0));
    // PlacePage looks at the pages already in the list, and the page being placed isn't one of
    // them yet. It is appended only once its position is known.
    ASSERT_TRUE(PlacePage(pages.get(), second.get(), true, nullptr));
    // Both coordinates are on the 36-point grid: 216 is 6 steps and 2988 is 83. The print origin
    // is set to match by the same call.
    EXPECT_EQ(GetTagFixed(second.get(), tag::kPageX), F(216));
    EXPECT_EQ(GetTagFixed(second.get(), tag::kPageY), F(2988));
    EXPECT_EQ(GetTagFixed(second.get(), tag::kPagePrintX), F(216));
    pages->Append(second.get());
    EXPECT_EQ(FindOverlappingPage(pages.get(), second.get(), second.get(), false), nullptr);
    // At -40 the page sticks out 4 points past the document's left limit of -36. That is reported
    // by returning the page itself, so a non-null result doesn't have to mean a second page.
    PutTagFixed(second.get(), tag::kPageX, F(-40));
    EXPECT_EQ(FindOverlappingPage(pages.get(), second.get(), second.get(), false), second.get());

    // A page without print origin answers its rectangle and stores it.
    OPtr<VMpObj> unplaced(NewPageRecord(3, 0, true, 0, 0));
    PutTagFixed(unplaced.get(), tag::kPageX, F(100));
    PutTagFixed(unplaced.get(), tag::kPageY, F(50));
    // Reading the print rectangle has a side effect: the missing origin is filled in from the page
    // position and written to the record, as the last check of this group shows.
    const FixedRect print = PageGetPrintRect(unplaced.get());
    EXPECT_EQ(print.x0, F(100));
    EXPECT_EQ(print.y0, F(50));
    EXPECT_EQ(print.x1 - print.x0, GetTagFixed(unplaced.get(), tag::kPageWidth));
    EXPECT_EQ(GetTagFixed(unplaced.get(), tag::kPagePrintX), F(100));

    // A page element with bleed 9 reaches 32 points below and right.
    PutTagFixed(unplaced.get(), tag::kPageBleed, F(9));
    OPtr<PageElem> element(NewPageElem(nullptr, unplaced.get()));
    FixedRect box;
    element->GetBBoxXformed(true, nullptr, &box);
    const FixedRect page = PageGetRect(unplaced.get());
    // Two sides grow by the bleed of 9. On the other two the reach is 32 in total and not 9 plus
    // 32, which would give 41.
    EXPECT_EQ(box.x0, page.x0 - F(9));
    EXPECT_EQ(box.y1, page.y1 + F(9));
    EXPECT_EQ(box.y0, page.y0 - F(32));
    EXPECT_EQ(box.x1, page.x1 + F(32));
    // Guide groups name their pages: detached as a header does when it goes.
    for (Object* record : {static_cast<Object*>(first.get()), static_cast<Object*>(second.get()),
                           static_cast<Object*>(unplaced.get())})
        PageSetMasterInstance(record, nullptr);
}

// Two pages side by side: the left page's right outline edge is covered by
// the right page's bleed; its frame, shadow strips and the rest of its
// outline are drawn.
TEST_F(DocumentModelTest, PageElementDrawsOutlineShadowAndFrame) {
    OPtr<MList> pages(NewList(classid::kVMpObj));
    OPtr<VMpObj> left(NewPageRecord(0, F(9), false, F(100), F(100)));
    OPtr<VMpObj> right(NewPageRecord(0, F(9), false, F(100), F(100)));
    // With the left page at x 0 and 100 wide, its bleed edge is at 109. The right page's bleed
    // begins at 105 - 9 = 96, so it covers that edge.
    PutTagFixed(right.get(), tag::kPageX, F(105));
    pages->Append(left.get());
    pages->Append(right.get());
    // The strips are worked out from all pages in the list and stored in the page records, so both
    // pages must be placed and appended before this call and before drawing.
    ComputeBleedStrips(pages.get());
    auto* outline = ObjectCast<RectList>(GetTagObject(left.get(), tag::kPageBleedStrips));
    ASSERT_NE(outline, nullptr);
    OPtr<PageElem> element(NewPageElem(nullptr, left.get()));
    RecordingPort port;
    SetCurrentPort(&port);
    DrawInfo info;
    // Mode 3 isn't one in which a page element draws, so the log has to stay completely empty.
    info.drawMode = 3;
    element->Draw(info);
    EXPECT_TRUE(port.Log().empty());
    info.drawMode = kDrawPicture;
    element->Draw(info);
    ASSERT_FALSE(port.Log().empty());
    EXPECT_EQ(port.Count("gray 32768"), 1);
    EXPECT_EQ(port.Count("gray 0"), 1);
    int frames = 0, fills = 0;
    for (const std::string& line : port.Log()) {
        // rfind with position 0 tests for a prefix, and the resulting bool adds 0 or 1 to the
        // count.
        frames += line.rfind("framerect", 0) == 0;
        fills += line.rfind("fillrect", 0) == 0;
    }
    // The uncovered outline segments and the page frame; two shadow strips.
    EXPECT_EQ(frames, outline->GetCount() + 1);
    EXPECT_EQ(fills, 2);
    port.ClearLog();
    info.drawMode = kDrawFast;
    element->Draw(info);
    frames = 0;
    for (const std::string& line : port.Log())
        frames += line.rfind("framerect", 0) == 0;
    // The fast mode leaves out the outline segments, so a single framed rectangle remains.
    EXPECT_EQ(frames, 1);
    SetCurrentPort(nullptr);
    for (VMpObj* page : {left.get(), right.get()})
        PageSetMasterInstance(page, nullptr);
}

// --- View list, rectangle lists, dependencies

TEST_F(DocumentModelTest, ViewListSlots) {
    OPtr<DocViewList> list(NewDocViewList(3));
    OPtr<MString> a(NewMString("a")), b(NewMString("b")), c(NewMString("c")), d(NewMString("d"));
    EXPECT_EQ(list->AddView(a.get()), 0);
    EXPECT_EQ(list->AddView(b.get()), 1);
    EXPECT_EQ(list->AddView(c.get()), 2);
    list->RemoveView(b.get());
    // GetView counts occupied slots and skips gaps. With b gone, slot 1 is empty and c is still in
    // slot 2, yet c is now the second view and answers to 1.
    EXPECT_EQ(list->GetView(1), c.get());
    EXPECT_EQ(list->CountViews(), 2);
    EXPECT_FALSE(list->IsFull());
    // AddView returns the first free slot, here the gap left by b. A full list refuses with -1,
    // and asking past the last view gives null.
    EXPECT_EQ(list->AddView(d.get()), 1);
    EXPECT_TRUE(list->IsFull());
    EXPECT_EQ(list->AddView(b.get()), -1);
    EXPECT_EQ(list->GetView(3), nullptr);
}

TEST_F(DocumentModelTest, RectListsAndFreeAreas) {
    OPtr<RectList> list(NewRectList());
    const FixedRect r{0, 0, F(100), F(100)};
    EXPECT_EQ(list->AddUnique(r), 0);
    // Adding an equal rectangle again returns the index of the one already there and leaves the
    // count alone.
    EXPECT_EQ(list->AddUnique(r), 0);
    EXPECT_EQ(list->GetCount(), 1);
    // The strip from y 40 to 60 is wider than the rectangle, so it cuts it right through. The
    // piece from 60 to 100 comes first in the list, then the piece from 0 to 40.
    list->Subtract(FixedRect{F(-10), F(40), F(110), F(60)}, false);
    ASSERT_EQ(list->GetCount(), 2);
    FixedRect a, b;
    ASSERT_TRUE(list->Get(0, &a));
    ASSERT_TRUE(list->Get(1, &b));
    EXPECT_EQ(a.y0, F(60));
    EXPECT_EQ(b.y1, F(40));
    EXPECT_FALSE(list->Get(2, &a));
    EXPECT_FALSE(list->Get(-1, &a));
    // A rectangle that covers every piece leaves an empty list, with no pieces of zero size
    // behind.
    list->Subtract(FixedRect{F(-1), F(-1), F(101), F(101)}, false);
    EXPECT_EQ(list->GetCount(), 0);

    auto free = NewFreeAreaList(FixedRect{0, 0, F(100), F(100)});
    // With the 10-point corner at the origin taken, a 20-point square can't stay at 0, 0. It is
    // moved up to y 10 and keeps x 0, although moving right would also have fitted.
    FreeAreaSubtract(free.get(), FixedRect{0, 0, F(10), F(10)});
    FixedRect placed{};
    ASSERT_TRUE(FreeAreaFindPlace(free.get(), FixedRect{0, 0, F(20), F(20)}, &placed));
    EXPECT_EQ(placed.x0, 0);
    EXPECT_EQ(placed.y0, F(10));
    EXPECT_EQ(placed.x1, F(20));
}

class Listener : public Object {
public:
    // Counts deliveries, so that a test can tell one update from none or from a repeated one.
    int32_t told = 0;
    void UpdateDependent(Object*, Object*, int32_t, void*, int16_t) override { ++told; }
};

TEST_F(DocumentModelTest, DependentsForgetThemselves) {
    OPtr<AssocTable> table(NewAssocTable());
    Listener listener;
    // The listener lives on the stack. An extra reference is taken and not given back, so that no
    // release elsewhere can be the last one.
    listener.Retain();
    {
        OPtr<Group> dependent(NewGroup());
        // Both dependents are entered under the same word, 1, so the mark set later concerns both.
        // Only the listener is still there to be told.
        table->Set(dependent.get(), 1, 2);
        table->Set(&listener, 1, 2);
    }
    // The group went: its entry is empty before any delivery.
    EXPECT_EQ(table->EntryAt(0).dependent, nullptr);
    table->MarkChanged(1);
    // An update delivers the pending marks and uses them up: the first call returns true, the
    // second finds nothing left and returns false.
    EXPECT_TRUE(table->UpdateDependents(table.get(), table.get(), nullptr));
    EXPECT_EQ(listener.told, 1);
    EXPECT_FALSE(table->UpdateDependents(table.get(), table.get(), nullptr));
    // The table was declared before the listener and so outlives it. The entry is dropped here
    // while the listener still exists.
    table->Forget(&listener);

    // Forgotten entries are not reused, but they are squeezed out before
    // the 16-bit count would pass its limit.
    OPtr<AssocTable> full(NewAssocTable());
    // Each round leaves one emptied entry behind, so the count climbs to 32765 with nothing live
    // in the table. The next Set squeezes them all out and leaves just its own entry, at index 0.
    // Entry indices therefore don't stay valid across a Set.
    for (int32_t i = 0; i < 32765; ++i) {
        full->Set(&listener, i, 0);
        full->Forget(&listener);
    }
    EXPECT_EQ(full->Count(), 32765);
    full->Set(&listener, 7, 1);
    EXPECT_EQ(full->Count(), 1);
    EXPECT_EQ(full->EntryAt(0).word, 7);
    full->Forget(&listener);
}

// --- File binding and defaults

TEST_F(DocumentModelTest, NewContentDefaultsAndFileChecks) {
    OPtr<IWDoc> doc(IWDoc::Create(nullptr, nullptr));
    doc->NewContent(true);
    auto* block = ObjectCast<Block>(GetTagObject(doc->GetRoot(), tag::kHeaderBlock));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->GetDashPatterns()->Count(), 10);
    // Lengths of the dash runs in points, in list order; F turns them into Fixed for the
    // comparison.
    const std::vector<std::vector<int>> expected = {{72}, {8, 4}, {4, 4}, {2, 2}, {1, 1}, {2, 8},
                                                    {12, 2, 2, 2}, {12, 2, 2, 2, 2, 2}, {2, 2, 2, 6}, {25, 11}};
    for (int32_t i = 0; i < 10; ++i) {
        auto* pattern = static_cast<LinePat*>(block->GetDashPatterns()->At(i));
        Fixed dashes[8];
        const int16_t n = pattern->GetDashes(8, dashes);
        // This has to stop the test on a mismatch, because the loop below uses n to index the
        // expected lengths and would otherwise read past their end.
        ASSERT_EQ(n, static_cast<int16_t>(expected[static_cast<size_t>(i)].size())) << i;
        for (int16_t k = 0; k < n; ++k)
            EXPECT_EQ(dashes[k], F(expected[static_cast<size_t>(i)][static_cast<size_t>(k)])) << i;
    }
    EXPECT_EQ(block->GetArrowheads()->Count(), 7);
    EXPECT_EQ(block->GetLayerList()->Count(), 4);
    // The header carries the standard names of a new document: items 15,
    // 16 and 19 of the standard names (list 20163).
    auto* props = static_cast<Fileable*>(static_cast<IWDocHeader*>(doc->GetRoot())->GetPropDict());
    for (const auto& [key, item] : {std::pair{"paper", 15}, {"DocXferFunc", 16}, {"ppdScreen", 19}}) {
        // The properties are stored under interned names, so the plain text key has to be interned
        // before the lookup.
        auto* value = ObjectCast<UString>(props->Lookup(MNameIntern(key)));
        ASSERT_NE(value, nullptr) << key;
        EXPECT_EQ(value->GetString(), LoadListString(20163, item)) << key;
        // The test loader answers an unknown list with an empty string. Two empty texts would
        // compare equal above, so this check shows that a name was really found.
        EXPECT_FALSE(value->GetString().empty()) << key;
    }
    // Defaults again add nothing.
    AddDocumentDefaults(doc->GetRoot());
    EXPECT_EQ(block->GetArrowheads()->Count(), 7);
    EXPECT_EQ(block->GetDashPatterns()->Count(), 10);
    // Each list is judged by itself: an emptied one is filled again with its ten patterns, while a
    // list that still has entries gets no second set.
    block->GetDashPatterns()->RemoveAll();
    AddDocumentDefaults(doc->GetRoot());
    EXPECT_EQ(block->GetDashPatterns()->Count(), 10);

    OPtr<MString> notAFile(NewMString("x"));
    try {
        // Create checks the kind of object it is given and throws at once, so no document bound to
        // a string comes into being.
        OPtr<IWDoc> bad(IWDoc::Create(notAFile.get(), nullptr));
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 14);
    }
    try {
        // The document was created without a file, so there is nothing to open, and the call
        // throws code 4.
        doc->OpenContent(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), 4);
    }
    // SetFile doesn't throw for an object that is no file, and SameFile then answers false instead
    // of raising an error.
    doc->SetFile(notAFile.get());
    EXPECT_FALSE(doc->SameFile());
}

}  // namespace
}  // namespace iw
