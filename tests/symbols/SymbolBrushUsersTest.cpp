// Symbols used by brushes: a brushed line whose brush paints the symbol
// being edited becomes a plain black stroke when it enters the symbol's
// editing document (a symbol never paints itself); deleting the symbol
// deletes its brushes with it (their lines released to plain artwork with
// expand) as one step that undo takes back; a failing commit posts its
// error and leaves the symbol as it was.

#include <gtest/gtest.h>

#include <string>

#include "Core/Command/SymbolCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/BaseDocMan.h"
#include "Core/Db/Block.h"
#include "Core/Db/BrushStroke.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "support/CommandTestDocument.h"
#include "support/DocumentBuilders.h"
#include "symbols/Brush.h"

namespace iw::symbol_brush_users_test {
namespace {

// Exercises what happens to brushes, brushed lines and undo when the symbol that a brush paints
// with is edited or deleted. The fixture builds one chain in a fresh document: a bar path becomes
// a symbol, the symbol a brush tip, the brush a stroke, and Line() makes paths carrying that
// stroke. The tests push such lines through symbol commands on the main document or on a symbol
// editing document, then inspect strokes, list indexes, stack position and pending errors. Hooks,
// current document, generation document and pending errors are shared global state, so setup and
// teardown order matters and tests put back what they change.
Fixed F(double v) {
    return DoubleToFixed(v);
}

class SymbolBrushUsers : public ::testing::Test {
protected:
    // The runtime is reset before anything registers with it, and the hooks are in place before
    // any brush exists. The document becomes current before the path, symbol and brush are made,
    // because those factories are given no document and a new brush takes the current one as its
    // context.
    void SetUp() override {
        Runtime::Get().Reset();
        RegisterPrefs();
        test::LoadEnglishLists();
        InstallBrushHooks();
        InstallSymbolEditing();
        doc = testdoc::NewNativeDocMan();
        SetCurrentDocMan(doc.get());
        block = doc->AccessBlock();
        OPtr<Path> bar(NewPath());
        bar->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
        // The corners span x 0 to 10 and y -4 to 4, giving a bar 10 wide and 8 high, centred on y
        // = 0.
        for (auto [x, y] : {std::pair{0.0, -4.0}, {10.0, -4.0}, {10.0, 4.0}, {0.0, 4.0}})
            bar->AppendPoint(MakeCornerPoint(F(x), F(y)));
        OPtr<Object> name(NewUString("Bar"));
        symbol = OPtr<SymbolClass>(NewSymbolClass(name.get(), bar.get()));
        ObjectCast<SymbolLibrary>(block->GetSymbolLibrary())->AppendItem(symbol.get());
        OPtr<Object> brushName(NewUString("Bars"));
        brush = OPtr<Brush>(NewBrush(brushName.get()));
        OPtr<BrushTip> tip(NewBrushTip(symbol.get()));
        brush->AddTip(tip.get());
        ObjectCast<BrushList>(block->GetBrushList())->Append(brush.get());
        stroke = OPtr<BrushStroke>(NewBrushStroke(brush.get(), kFixedOne));
    }
    void TearDown() override {
        ClearPendingErrors();
        SetCurrentDocMan(nullptr);
        // A test that stops at a failed assertion can leave its editing document open, so sub
        // documents are closed before their owner. The loop takes the last entry each time and
        // ends only because Close removes that entry from the list.
        if (MList* subs = doc->GetSubDocuments())
            while (subs->Count() > 0)
                static_cast<DocMan*>(subs->At(subs->Count() - 1))->Close();
        doc->Close();
        doc = nullptr;
        SetBrushHooks(BrushHooks{});
        SetBrushListHooks(BrushListHooks{});
        Runtime::Get().Reset();
    }
    // Builds a horizontal line from (0, y) to (200, y) that carries the fixture's brush stroke. It
    // is not inserted anywhere; the caller chooses the document and layer.
    OPtr<Path> Line(double y) {
        OPtr<Path> line(NewPath());
        line->SetupTrack(nullptr, stroke.get(), nullptr, false, 0, nullptr);
        line->AppendPoint(MakeCornerPoint(0, F(y)));
        line->AppendPoint(MakeCornerPoint(F(200), F(y)));
        return line;
    }
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }

    OPtr<DocMan> doc;
    // Borrowed from doc, so it is usable only while doc is open.
    Block* block = nullptr;
    OPtr<SymbolClass> symbol;
    OPtr<Brush> brush;
    OPtr<BrushStroke> stroke;
};

TEST_F(SymbolBrushUsers, ABrushedLineEnteringTheSymbolsOwnDocumentGetsAPlainBlackStroke) {
    SymbolDocMan* edit = nullptr;
    {
        CurrentDocContextScope scope(doc.get());
        edit = NewSymbolDocMan(doc.get(), symbol.get());
    }
    ASSERT_NE(edit, nullptr);
    OPtr<Path> line = Line(20);
    line->SetParent(edit->GetDefaultLayer());
    OPtr<SymbolCmd> command(NewSymbolCmd(edit, CommandName(1)));
    command->AddInsertion(nullptr, line.get());
    edit->DoCommand(command.get());
    ASSERT_EQ(line->GetParentElement(), edit->GetDefaultLayer()) << "the line stays";
    Object* now = GetTagObject(line.get(), tag::kStroke);
    ASSERT_NE(now, nullptr);
    EXPECT_FALSE(now->IsKindOf(classid::kBrushStroke)) << "no longer painted with the symbol";
    // A count of zero separates replacing the stroke from rejecting the insertion, which would
    // have left an error pending.
    EXPECT_EQ(PendingErrorCount(), 0) << "not refused: the stroke was replaced first";
    edit->Close();
}

TEST_F(SymbolBrushUsers, DeletingTheSymbolDeletesItsBrushesAndUndoBringsThemBack) {
    OPtr<Path> line = Line(30);
    doc->InsertElement(line.get(), doc->GetDefaultLayer(), kAppendIndex);
    auto* brushes = ObjectCast<BrushList>(block->GetBrushList());
    ASSERT_EQ(brushes->IndexOf(brush.get()), 0);
    const int32_t position = Position();
    OPtr<SymbolCmd> command(NewSymbolCmd(doc.get(), CommandName(38)));
    command->DeleteItem(symbol.get(), true);
    // The nested command exists as soon as DeleteItem returns, before the outer command is run.
    ASSERT_NE(command->GetNested(), nullptr) << "the brush command does the brushes' part";
    doc->DoCommand(command.get());
    // Symbol and brush go in a single step: from position p the stack moves to p + 1, not p + 2,
    // so the one UndoCommand below must return both to index 0.
    EXPECT_EQ(Position(), position + 1);
    EXPECT_EQ(brushes->IndexOf(brush.get()), -1);
    EXPECT_EQ(ObjectCast<SymbolLibrary>(block->GetSymbolLibrary())->IndexOf(symbol.get()), -1);
    doc->UndoCommand();
    EXPECT_EQ(brushes->IndexOf(brush.get()), 0);
    EXPECT_EQ(ObjectCast<SymbolLibrary>(block->GetSymbolLibrary())->IndexOf(symbol.get()), 0);
}

// Takes the place of the contents updater and never yields a command: Raise leaves the function by
// throwing. Code 12 is what the test looks for among the pending errors.
OPtr<Command> FailingUpdate(DocMan*, SymbolClass*, MList*, DocumentContext*) {
    Raise(12, 0);
}

TEST_F(SymbolBrushUsers, AFailingCommitPostsItsErrorAndLeavesTheSymbol) {
    SymbolDocMan* edit = nullptr;
    {
        CurrentDocContextScope scope(doc.get());
        edit = NewSymbolDocMan(doc.get(), symbol.get());
    }
    SetSymbolContentsUpdater(&FailingUpdate);
    // Kept to compare identity: after the failed commit the symbol must hold this same element,
    // not an equal copy.
    Element* before = symbol->GetContents();
    OPtr<Path> line = Line(40);
    // Without the brush stroke, the line enters the editing document with no stroke replacement
    // involved, leaving the updater as the failure under test.
    PutTagObject(line.get(), tag::kStroke, nullptr);
    line->SetParent(edit->GetDefaultLayer());
    OPtr<SymbolCmd> command(NewSymbolCmd(edit, CommandName(1)));
    command->AddInsertion(nullptr, line.get());
    edit->DoCommand(command.get());
    // Emptied so that entry 0 after the commit can only come from the commit itself.
    ClearPendingErrors();
    const int32_t position = Position();
    edit->Commit(true);
    ASSERT_GE(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 12);
    EXPECT_EQ(symbol->GetContents(), before);
    EXPECT_EQ(Position(), position);
    // The two elements are the symbol's bar and the line added above.
    EXPECT_EQ(edit->GetDefaultLayer()->GetCount(), 2) << "the edits are kept";
    // The updater is global, so the regular one is installed again before the editing document
    // closes.
    InstallSymbolEditing();
    edit->Close();
}

// Brush work is done for the brush's own document: artwork generated while
// another document is current belongs to the brush's document, which
// becomes the generation document (the current context is given back); a
// stroke copied without a target document is copied for the generation
// document, so into the symbol's editing document it is the plain line.
TEST_F(SymbolBrushUsers, BrushWorkIsForTheBrushsOwnDocument) {
    OPtr<Brush> own;
    {
        CurrentDocContextScope scope(doc.get());
        OPtr<Object> name(NewUString("Own"));
        own = OPtr<Brush>(NewBrush(name.get()));
        own->AddTip(OPtr<BrushTip>(NewBrushTip(symbol.get())).get());
    }
    ASSERT_EQ(own->GetDocContext(), static_cast<DocumentContext*>(doc.get()));
    OPtr<DocMan> other = testdoc::NewNativeDocMan();
    OPtr<Path> line = Line(50);
    // Starting from null proves that GenerateArtwork itself sets the generation document checked
    // below.
    SetBrushGenerationDocument(nullptr);
    {
        CurrentDocContextScope scope(other.get());
        OPtr<Group> art = own->GenerateArtwork(line.get(), kFixedOne);
        ASSERT_NE(art.get(), nullptr);
        EXPECT_EQ(art->GetDocContext(), static_cast<DocumentContext*>(doc.get()));
        EXPECT_EQ(GetCurrentDocContext(), static_cast<DocumentContext*>(other.get())) << "given back";
    }
    EXPECT_EQ(GetBrushGenerationDocument(), static_cast<DocumentContext*>(doc.get()));

    SymbolDocMan* edit = nullptr;
    {
        CurrentDocContextScope scope(doc.get());
        edit = NewSymbolDocMan(doc.get(), symbol.get());
    }
    ASSERT_NE(edit, nullptr);
    // Each case sets the generation document and states whether the duplicate must stop being a
    // brush stroke. Only the editing document expects that; null behaves like the main document
    // and keeps the brush.
    struct Case {
        const char* label;
        DocumentContext* generation;
        bool plain;
    } const cases[] = {{"for the main document", doc.get(), false},
                       {"for the symbol's editing document", edit, true},
                       {"for no document", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetBrushGenerationDocument(c.generation);
        OPtr<Object> copy(stroke->Duplicate(nullptr, block, nullptr, nullptr));
        ASSERT_NE(copy.get(), nullptr);
        EXPECT_EQ(!copy->IsKindOf(classid::kBrushStroke), c.plain);
    }
    // The last case left this null, so it is pointed at the editing document again to give Close
    // something to forget.
    SetBrushGenerationDocument(edit);
    edit->Close();
    // TearDown closes only doc and its sub documents, so this separate document is closed here.
    other->Close();
    other = nullptr;
    EXPECT_NE(GetBrushGenerationDocument(), static_cast<DocumentContext*>(edit)) << "a closed document is forgotten";
    SetBrushGenerationDocument(nullptr);
}

}  // namespace
}  // namespace iw::symbol_brush_users_test
