// Symbol commands and the symbol editing document: converting artwork into
// a symbol, expanding and deleting, renaming, replacing a symbol's contents,
// and the editing document's commits into the main document (one undo step
// for a run of edits with auto-update on, one commit at closing without it,
// none without edits), its refusal of a command that puts the symbol inside
// itself, and its reloading when the symbol changes from outside.
//
// Oracles: undo gives back the block's container bytes written before the
// command; instance boxes against the box of the instance's expanded
// artwork placed alone; the symbol's group box from the elements' boxes.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Core/Command/SymbolCmd.h"
#include "Core/Command/SymbolLibraryCmds.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/BaseDocMan.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "support/DocumentBuilders.h"
#include "support/FixedLiterals.h"
#include "tests/support/DocumentEditing.h"
#include "symbols/SymbolEditDocs.h"

namespace iw::symbol_commands_test {
namespace {

using testlit::F;

// A null item, a missing name or a name that is not a UString gives an empty string, so the tests
// can compare names without checking first.
std::string NameOf(Object* item) {
    Object* name = item ? GetTagObject(item, tag::kName) : nullptr;
    auto* text = ObjectCast<UString>(name);
    return text ? text->GetString() : std::string();
}

// Every box in these tests that goes through here is measured in mode 0, which keeps instances,
// artwork and symbol contents comparable.
FixedRect Box(Element* e) {
    FixedRect r{};
    e->GetBBox(0, &r);
    return r;
}

// Counts the rename broadcasts of the symbol it listens to. The tests keep it as a local, so it
// must be removed from the symbol before it goes out of scope.
struct RenameCounter final : ISymbolNotify {
    int renamed = 0;
    void SymbolRenamed(Object*) override { ++renamed; }
};

// Gives each test a fresh main document and short ways to draw, convert, place and compare. Rect
// and Place change the document directly and add no undo step, while Convert runs a real command.
// Tests that count steps through Position depend on that difference.
class SymbolCommands : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSymbolEditing();
        doc = testdoc::NewNativeDocMan();
        layer = doc->GetDefaultLayer();
    }
    void TearDown() override {
        ClearPendingErrors();
        // Editing documents that a failed test left open are closed before the main document they
        // belong to. The count is read anew each time round, as closing a document takes it off
        // this list.
        if (MList* subs = doc->GetSubDocuments())
            while (subs->Count() > 0)
                static_cast<DocMan*>(subs->At(subs->Count() - 1))->Close();
        doc->Close();
    }

    SymbolLibrary* Library() { return ObjectCast<SymbolLibrary>(doc->AccessBlock()->GetSymbolLibrary()); }
    // Draws into the given document, or into the main one when none is given. The returned pointer
    // is not owning: the document keeps the path alive. The tests rely on paths standing on the
    // layer in the order of the calls.
    Path* Rect(Fixed x0, Fixed y0, Fixed x1, Fixed y1, DocMan* in = nullptr) {
        DocMan* d = in ? in : doc.get();
        OPtr<Path> p;
        {
            // The document is made current only while the path is created; the inner block ends
            // the scope before the insertion.
            CurrentDocContextScope scope(d);
            p = NewRectPath(FixedRect{x0, y0, x1, y1});
        }
        d->InsertElement(p.get(), d->GetDefaultLayer(), 0x7FFF);
        return p.get();
    }
    // Callers pass the list on with get() inside the same expression. The temporary lives until
    // that call has returned, which is long enough for a builder to read it.
    OPtr<MList> ListOf(std::initializer_list<Object*> items) {
        OPtr<MList> list(NewMList(classid::kObject));
        for (Object* o : items)
            list->Append(o);
        return list;
    }
    // Returns null, and runs no command, when none of the elements can be converted. Otherwise the
    // symbol exists once the command is built, but it enters the library and the artwork changes
    // only with DoCommand.
    SymbolClass* Convert(std::initializer_list<Object*> elements, bool makeInstance = true) {
        OPtr<SymbolCmd> command(NewSymbolCmd(doc.get(), CommandName(105)));
        SymbolClass* made = command->ConvertToSymbol(ListOf(elements).get(), makeInstance, nullptr);
        if (made)
            doc->DoCommand(command.get());
        return made;
    }
    // The offset is where the symbol's origin goes, and converted artwork is centred on its
    // origin. A symbol 10 wide placed at 200 therefore reaches from 195 to 205.
    SymbolInstance* Place(SymbolClass* symbol, Fixed dx, Fixed dy) {
        OPtr<SymbolInstance> instance(NewSymbolInstance(symbol));
        FixedMatrix m;
        MtxSetTranslate(m, dx, dy);
        instance->SetInstanceMatrix(m);
        doc->InsertElement(instance.get(), layer, 0x7FFF);
        return instance.get();
    }
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    // The command built on doc runs; undo gives back the block's bytes
    // (the artwork; the library is checked by its state), redo the bytes
    // after the command.
    void RoundTrip(const char* label, bool changesArtwork, const std::function<void(SymbolCmd*)>& build) {
        const auto before = apptest::DocumentBytes(doc.get());
        // The items are kept as pointers, so the comparisons below demand the same objects in the
        // same order, not just equal names.
        const std::vector<Object*> library = LibraryItems();
        OPtr<SymbolCmd> command(NewSymbolCmd(doc.get(), CommandName(38)));
        build(command.get());
        doc->DoCommand(command.get());
        const auto after = apptest::DocumentBytes(doc.get());
        const std::vector<Object*> libraryAfter = LibraryItems();
        // Guards against a builder that does nothing, for which all the undo checks would pass
        // without proving anything. It is left out for commands that touch only the library, since
        // the bytes do not show those.
        if (changesArtwork) {
            EXPECT_NE(after, before) << label << ": the command changed nothing";
        }
        doc->UndoCommand();
        EXPECT_EQ(LibraryItems(), library) << label << ": undo";
        doc->RedoCommand();
        EXPECT_EQ(LibraryItems(), libraryAfter) << label << ": redo";
        // A second undo and redo shows that the command can be replayed more than once before the
        // bytes are compared.
        doc->UndoCommand();
        doc->RedoCommand();
        EXPECT_EQ(apptest::DocumentBytes(doc.get()), after) << label << ": redo";
        // The last step is an undo, so the document is left as it was found and several round
        // trips can follow each other in one test.
        doc->UndoCommand();
        EXPECT_EQ(apptest::DocumentBytes(doc.get()), before) << label << ": undo";
    }
    // Every item of the library tree, depth first, with the folders.
    std::vector<Object*> LibraryItems() {
        // A folder is added before its own items, so moving an item into or out of a folder
        // changes the sequence.
        std::vector<Object*> out;
        std::function<void(SymbolLibrary*)> walk = [&](SymbolLibrary* l) {
            for (int32_t i = 0; i < l->Count(); ++i) {
                out.push_back(l->At(i));
                if (auto* sub = ObjectCast<SymbolLibrary>(l->At(i)))
                    walk(sub);
            }
        };
        walk(Library());
        return out;
    }

    OPtr<DocMan> doc;
    Layer* layer = nullptr;
};

// The two squares together cover 0 to 30 by 0 to 10, with their centre at (15, 5). Centring moves
// the contents to -15 to 15 by -5 to 5, and the instance's translation of (15, 5) puts them back
// where they were.
TEST_F(SymbolCommands, ConvertingCentresTheArtworkAndPutsAnInstanceAtTheFirstElementsPlace) {
    // Stands below the converted elements, so the instance is expected at index 1, where the first
    // of them stood, and not merely at one end of the layer.
    Path* before = Rect(F(-50), F(-50), F(-40), F(-40));
    Path* a = Rect(F(0), F(0), F(10), F(10));
    Path* b = Rect(F(20), F(0), F(30), F(10));
    const auto bytes = apptest::DocumentBytes(doc.get());
    SymbolClass* symbol = Convert({a, b});
    ASSERT_NE(symbol, nullptr);
    FixedRect group = Box(symbol->GetContents());
    EXPECT_EQ(group.x0, F(-15));
    EXPECT_EQ(group.y0, F(-5));
    EXPECT_EQ(group.x1, F(15));
    EXPECT_EQ(group.y1, F(5));
    ASSERT_EQ(layer->GetCount(), 2);
    EXPECT_EQ(layer->GetElem(0), before);
    auto* instance = ObjectCast<SymbolInstance>(layer->GetElem(1));
    ASSERT_NE(instance, nullptr) << "the instance stands where the first element stood";
    EXPECT_EQ(instance->GetInstanceMatrix().tx, F(15));
    EXPECT_EQ(instance->GetInstanceMatrix().ty, F(5));
    FixedRect shown = Box(instance);
    EXPECT_EQ(shown.x0, F(0));
    EXPECT_EQ(shown.x1, F(30));
    EXPECT_EQ(Library()->IndexOf(symbol), 0);
    EXPECT_EQ(NameOf(symbol).empty(), false);
    List* selection = doc->GetSelection();
    // The instance replaces the former selection.
    ASSERT_EQ(selection->Count(), 1);
    EXPECT_EQ(selection->At(0), instance);

    doc->UndoCommand();
    EXPECT_EQ(apptest::DocumentBytes(doc.get()), bytes) << "both elements back, the symbol gone";
    EXPECT_EQ(Library()->Count(), 0);
    EXPECT_EQ(layer->GetElem(1), a);
    EXPECT_EQ(layer->GetElem(2), b);
}

TEST_F(SymbolCommands, ALockedElementStaysAndIsSelectedWithTheInstanceAndNothingConvertibleMakesNoCommand) {
    Path* a = Rect(F(0), F(0), F(10), F(10));
    Path* locked = Rect(F(40), F(0), F(50), F(10));
    locked->SetLocked(true);
    SymbolClass* symbol = Convert({a, locked});
    ASSERT_NE(symbol, nullptr);
    // The instance took index 0 from the converted square, and the locked one keeps its place
    // behind it.
    EXPECT_EQ(layer->IndexOfChild(locked), 1);
    List* selection = doc->GetSelection();
    ASSERT_EQ(selection->Count(), 2);
    EXPECT_TRUE(selection->IndexOf(locked) >= 0);
    // The order within the selection is left open; one of the two entries just has to be the
    // instance.
    EXPECT_TRUE(selection->At(0)->IsKindOf(classid::kSymbolInstance) ||
                selection->At(1)->IsKindOf(classid::kSymbolInstance));

    const int32_t position = Position();
    // With only a locked element there is nothing to convert, so the result is null and the undo
    // position must not move.
    EXPECT_EQ(Convert({locked}), nullptr);
    EXPECT_EQ(Position(), position) << "no command";
    // An instance of the symbol cannot go into the symbol itself.
    OPtr<SymbolCmd> command(NewSymbolCmd(doc.get(), CommandName(107)));
    auto* instance = ObjectCast<SymbolInstance>(layer->GetElem(0));
    ASSERT_NE(instance, nullptr);
    OPtr<Group> group(NewGroup());
    // The refusal comes while the contents are being built, so this command never has to run.
    EXPECT_FALSE(command->BuildContents(symbol, group.get(), ListOf({instance}).get(), false, nullptr));
}

TEST_F(SymbolCommands, DeletingExpandsOrRemovesInstancesAndUndoPutsTheSymbolAtTheEndOfItsLibrary) {
    SymbolClass* first = Convert({Rect(F(0), F(0), F(10), F(10))});
    SymbolClass* second = Convert({Rect(F(100), F(0), F(120), F(10))});
    ASSERT_TRUE(first && second);
    // The layer now holds three instances: two of the first symbol and one of the second.
    // Expanding keeps three elements, as artwork replaces each instance of the first; deleting
    // without it leaves just the second symbol's instance.
    SymbolInstance* extra = Place(first, F(200), F(200));
    // Taken now because the instance is off the layer after the deletion, and its expanded artwork
    // is then looked for by this box.
    const FixedRect extraBox = Box(extra);
    struct Case {
        const char* label;
        bool expand;
        int16_t left;  // elements on the layer afterwards
    };
    for (const Case& c : {Case{"with expand", true, 3}, Case{"without expand", false, 1}}) {
        const auto bytes = apptest::DocumentBytes(doc.get());
        DeleteSymbolItems(doc.get(), ListOf({first}).get(), c.expand);
        EXPECT_EQ(Library()->IndexOf(first), -1) << c.label;
        EXPECT_EQ(layer->GetCount(), c.left) << c.label;
        if (c.expand) {
            bool found = false;
            for (int16_t i = 0; i < layer->GetCount(); ++i) {
                Element* e = layer->GetElem(i);
                // The second symbol's instance is still there and must not be mistaken for
                // expanded artwork.
                if (e->IsKindOf(classid::kSymbolInstance))
                    continue;
                FixedRect r = Box(e);
                found = found || (r.x0 == extraBox.x0 && r.y0 == extraBox.y0 && r.x1 == extraBox.x1);
            }
            EXPECT_TRUE(found) << "the artwork stands where the instance was";
        }
        doc->UndoCommand();
        // The library held first and then second. Undo appends the symbol instead of restoring its
        // index, so it comes back at index 1.
        EXPECT_EQ(Library()->IndexOf(first), 1) << c.label << ": back at the end";
        EXPECT_EQ(apptest::DocumentBytes(doc.get()), bytes) << c.label;
        // The order as before for the next case.
        Library()->Remove(second);
        // Taking the second symbol out and appending it restores the order first, second. The next
        // case needs that to find index 1 again after its own undo.
        Library()->AppendItem(second);
    }
}

TEST_F(SymbolCommands, DeletingAFolderDeletesItsItemsFirstAndUndoRestoresThem) {
    OPtr<Object> folderName(NewUString("Parts"));
    OPtr<SymbolLibrary> folder(NewSymbolLibrary(folderName.get()));
    OPtr<SymbolCmd> add(NewSymbolCmd(doc.get(), CommandName(63)));
    ASSERT_TRUE(add->AddChild(Library(), folder.get()));
    doc->DoCommand(add.get());
    OPtr<SymbolCmd> convert(NewSymbolCmd(doc.get(), CommandName(105)));
    // The last argument names the library that receives the symbol, here the folder instead of the
    // top library.
    SymbolClass* symbol = convert->ConvertToSymbol(ListOf({Rect(F(0), F(0), F(10), F(10))}).get(), true, folder.get());
    ASSERT_NE(symbol, nullptr);
    doc->DoCommand(convert.get());
    ASSERT_EQ(folder->IndexOf(symbol), 0);
    const auto bytes = apptest::DocumentBytes(doc.get());
    // Only the folder is listed, yet the symbol inside it and that symbol's instance have to go
    // too. The single undo below brings everything back, so it is all one step.
    DeleteSymbolItems(doc.get(), ListOf({folder.get()}).get(), false);
    EXPECT_EQ(Library()->Count(), 0);
    EXPECT_EQ(layer->GetCount(), 0) << "the instance went with its symbol";
    doc->UndoCommand();
    EXPECT_EQ(apptest::DocumentBytes(doc.get()), bytes);
    EXPECT_EQ(folder->IndexOf(symbol), 0);
}

TEST_F(SymbolCommands, RenameAndUndoSwapTheNamesBroadcastingEachTime) {
    SymbolClass* symbol = Convert({Rect(F(0), F(0), F(10), F(10))});
    ASSERT_NE(symbol, nullptr);
    const std::string old = NameOf(symbol);
    RenameCounter counter;
    symbol->AddListener(&counter);
    OPtr<Object> name(NewUString("Star"));
    // Builds and runs the command itself and reports whether the name was accepted.
    EXPECT_TRUE(RenameSymbolItem(doc.get(), Library(), symbol, name.get()));
    EXPECT_EQ(NameOf(symbol), "Star");
    doc->UndoCommand();
    EXPECT_EQ(NameOf(symbol), old);
    doc->RedoCommand();
    EXPECT_EQ(NameOf(symbol), "Star");
    // One broadcast each for the rename, the undo and the redo.
    EXPECT_EQ(counter.renamed, 3);
    // A name the library holds already is refused.
    OPtr<Object> taken(NewUString("Star"));
    const int32_t position = Position();
    // The refusal must come before any command is run, so the position stays put.
    EXPECT_FALSE(RenameSymbolItem(doc.get(), Library(), symbol, taken.get()));
    EXPECT_EQ(Position(), position);
    // The counter is a local variable, while the symbol lives on in the document.
    symbol->RemoveListener(&counter);
}

TEST_F(SymbolCommands, ReplacingContentsKeepingInstancesChangesThemAllAndUndoRestoresThem) {
    SymbolClass* symbol = Convert({Rect(F(0), F(0), F(10), F(10))});
    ASSERT_NE(symbol, nullptr);
    // A fixed seed gives the same places on every run, so a failure can be repeated.
    std::mt19937 rng(164);
    std::uniform_int_distribution<int> at(-300, 300);
    std::vector<SymbolInstance*> instances;
    for (int i = 0; i < 6; ++i)
        instances.push_back(Place(symbol, F(at(rng)), F(at(rng))));
    std::vector<FixedRect> before;
    for (SymbolInstance* s : instances)
        before.push_back(Box(s));
    const auto bytes = apptest::DocumentBytes(doc.get());
    // New artwork: a wider rectangle and a seeded second one.
    OPtr<DocMan> scratch = testdoc::NewNativeDocMan();
    Path* wide = Rect(F(0), F(0), F(40), F(10), scratch.get());
    Path* other = Rect(F(at(rng)), F(at(rng)), F(at(rng) + 400), F(at(rng) + 400), scratch.get());
    OPtr<SymbolCmd> command(NewSymbolCmd(doc.get(), CommandName(107)));
    // The first flag keeps the instances and lets them show the new contents; the releasing case
    // in the next test passes false. The last argument is the document the new artwork comes from.
    command->UpdateContents(symbol, ListOf({wide, other}).get(), true, false, scratch.get());
    doc->DoCommand(command.get());
    for (size_t i = 0; i < instances.size(); ++i) {
        ASSERT_EQ(instances[i]->GetParentElement(), layer) << i << ": kept";
        // Oracle: the expanded artwork placed alone.
        OPtr<Element> art = instances[i]->GetArtwork();
        // Each instance gets an empty document of its own, so the expected box depends on that
        // artwork alone.
        OPtr<DocMan> alone = testdoc::NewNativeDocMan();
        alone->InsertElement(art.get(), alone->GetDefaultLayer(), 0x7FFF);
        const FixedRect want = Box(art.get()), got = Box(instances[i]);
        EXPECT_EQ(got.x0, want.x0) << i;
        EXPECT_EQ(got.y1, want.y1) << i;
        // The new contents include a rectangle 40 wide where the old ones were 10 wide, so an
        // instance that still shows the old artwork is caught here.
        EXPECT_NE(got.x1 - got.x0, before[i].x1 - before[i].x0) << i << ": shows the new artwork";
        alone->Close();
    }
    doc->UndoCommand();
    EXPECT_EQ(apptest::DocumentBytes(doc.get()), bytes);
    for (size_t i = 0; i < instances.size(); ++i)
        EXPECT_EQ(Box(instances[i]).x1, before[i].x1) << i;
    // The source document stays open until the command has been both done and undone.
    scratch->Close();
}

// The library holds a single symbol at the start of each round trip. A deleted symbol that undo
// puts at the end is therefore back at its old place, and the library comparison holds for the
// delete cases too.
TEST_F(SymbolCommands, EveryBuilderUndoesToTheSameBytes) {
    SymbolClass* symbol = Convert({Rect(F(0), F(0), F(10), F(10)), Rect(F(20), F(0), F(30), F(10))});
    ASSERT_NE(symbol, nullptr);
    Place(symbol, F(100), F(100));
    OPtr<Object> renamed(NewUString("Renamed"));
    OPtr<Object> folderName(NewUString("Folder"));
    OPtr<SymbolLibrary> folder(NewSymbolLibrary(folderName.get()));
    Path* loose = Rect(F(300), F(0), F(310), F(5));
    Path* tall = Rect(F(-5), F(-5), F(5), F(80));
    RoundTrip("convert", true, [&](SymbolCmd* c) { c->ConvertToSymbol(ListOf({loose}).get(), true, nullptr); });
    // Index 0 is the instance that the conversion left behind. The one placed at (100, 100)
    // follows it, so this expands one of two.
    RoundTrip("expand instances", true, [&](SymbolCmd* c) { c->ExpandInstances(ListOf({layer->GetElem(0)}).get(), true); });
    RoundTrip("delete, expanding", true, [&](SymbolCmd* c) { c->DeleteItem(symbol, true); });
    RoundTrip("delete", true, [&](SymbolCmd* c) { c->DeleteItem(symbol, false); });
    RoundTrip("rename", false, [&](SymbolCmd* c) { c->Rename(symbol, renamed.get()); });
    RoundTrip("add folder", false, [&](SymbolCmd* c) { c->AddChild(Library(), folder.get()); });
    RoundTrip("replace contents, releasing", true, [&](SymbolCmd* c) {
        c->UpdateContents(symbol, ListOf({tall}).get(), false, true, nullptr);
    });
    // The rename's round trip ended with an undo, so the new name must not have stuck.
    EXPECT_EQ(NameOf(symbol) == "Renamed", false);
}

// --- The editing document

class SymbolEditing : public SymbolCommands {
protected:
    // Leaves two instances for the tests to watch: index 0 from the conversion and index 1 placed
    // at (200, 0), both 30 wide. If the conversion fails, the assertion ends the set-up and the
    // test body is not run.
    void SetUp() override {
        SymbolCommands::SetUp();
        symbol = Convert({Rect(F(0), F(0), F(10), F(10)), Rect(F(20), F(0), F(30), F(10))});
        ASSERT_NE(symbol, nullptr);
        Place(symbol, F(200), F(0));
    }
    // The main document is current while the editing document is created. The pointer is not
    // owning: a test closes the document itself, and TearDown closes any left open.
    SymbolDocMan* Open() {
        CurrentDocContextScope scope(doc.get());
        SymbolDocMan* edit = NewSymbolDocMan(doc.get(), symbol);
        return edit;
    }
    // Moves the last element of the editing document by (dx, 0): the
    // artwork widens by dx (the symbol stays centred on its origin).
    void MoveAll(SymbolDocMan* edit, Fixed dx) {
        OPtr<MList> all(NewMList(classid::kElement));
        edit->CollectElements(all.get());
        ASSERT_GT(all->Count(), 0);
        // The nudge works on the selection, so the element has to be selected first, and the
        // editing document made current, for the move to land there.
        apptest::SelectAndPublish(edit, {static_cast<Element*>(all->At(all->Count() - 1))});
        CurrentDocContextScope scope(edit);
        NudgeSelection(CommandName(1), edit, dx, 0);
    }
    // The width of the instance at the index of the main layer.
    Fixed InstanceLeft(int16_t index) {
        // Gives a width, not a left edge. Moving the last member by 10 takes it from 30 to 40.
        FixedRect r = Box(layer->GetElem(index));
        return r.x1 - r.x0;
    }

    SymbolClass* symbol = nullptr;
};

TEST_F(SymbolEditing, AOneGroupSymbolShowsTheGroupsMembersAndACommitWrapsThemAgain) {
    SymbolDocMan* edit = Open();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(symbol->CurrentEditDocMan(), edit);
    EXPECT_EQ(GetEditDocMan(symbol, 1), edit) << "the open document is the symbol's";
    Layer* own = edit->GetDefaultLayer();
    // The symbol's contents are one group, which the editing document opens up so that its members
    // can be edited directly on the layer.
    ASSERT_EQ(own->GetCount(), 2) << "the group's two members";
    EXPECT_EQ(NameOf(own), NameOf(symbol));
    edit->SetAutoUpdate(true);
    MoveAll(edit, F(5));
    Element* contents = symbol->GetContents();
    // The layer holds two loose members, so a commit has to put them into a group again to make
    // the symbol's single contents element.
    ASSERT_TRUE(contents->IsKindOf(classid::kGroup));
    EXPECT_EQ(static_cast<Group*>(contents)->GetCount(), 2);
    edit->Close();
    EXPECT_EQ(symbol->CurrentEditDocMan(), nullptr);
}

TEST_F(SymbolEditing, AutoUpdateMakesOneUndoStepOfARunOfEditsUnlessTheMainDocumentChangedBetween) {
    const Fixed start = InstanceLeft(1);
    const auto bytes = apptest::DocumentBytes(doc.get());
    const int32_t position = Position();
    SymbolDocMan* edit = Open();
    edit->SetAutoUpdate(true);
    for (int i = 0; i < 3; ++i) {
        MoveAll(edit, F(10));
        // The widths go from 30 to 40, 50 and 60 as the three edits are committed one after
        // another.
        EXPECT_EQ(InstanceLeft(1), start + F(10) * (i + 1)) << i << ": every instance follows at once";
        EXPECT_EQ(InstanceLeft(0), InstanceLeft(1)) << i;
    }
    edit->Close();
    // The commits after the first are merged into its undo step, and closing adds none, since
    // nothing is left uncommitted. One undo therefore takes back all three moves.
    EXPECT_EQ(Position(), position + 1) << "one step";
    doc->UndoCommand();
    EXPECT_EQ(apptest::DocumentBytes(doc.get()), bytes);
    EXPECT_EQ(InstanceLeft(1), start);

    // An unrelated command between two edits: the second commit is a
    // second step.
    doc->RedoCommand();
    const int32_t after = Position();
    edit = Open();
    edit->SetAutoUpdate(true);
    MoveAll(edit, F(1));
    // Drawn directly, so it adds no undo step; the rename below is the step that separates the two
    // edits.
    Rect(F(500), F(500), F(510), F(510));
    OPtr<SymbolCmd> unrelated(NewSymbolCmd(doc.get(), CommandName(60)));
    OPtr<Object> name(NewUString("Other"));
    unrelated->Rename(symbol, name.get());
    doc->DoCommand(unrelated.get());
    MoveAll(edit, F(1));
    edit->Close();
    // First edit, rename and second edit make three. Had the second edit been merged into the
    // first, there would be only two.
    EXPECT_EQ(Position(), after + 3);
}

TEST_F(SymbolEditing, WithoutAutoUpdateClosingCommitsOnceAndNothingWithoutEdits) {
    const Fixed start = InstanceLeft(1);
    const int32_t position = Position();
    SymbolDocMan* edit = Open();
    edit->SetAutoUpdate(false);
    edit->Close();
    EXPECT_EQ(Position(), position) << "no edits, no commit";
    edit = Open();
    MoveAll(edit, F(7));
    MoveAll(edit, F(7));
    // Auto-update is not switched on for this document, so both moves stay in it until it is
    // closed. Closing then brings them over as one step that widens the instances by 7 + 7 = 14.
    EXPECT_EQ(InstanceLeft(1), start) << "nothing reaches the instances before closing";
    edit->Close();
    EXPECT_EQ(Position(), position + 1);
    EXPECT_EQ(InstanceLeft(1), start + F(14));
}

TEST_F(SymbolEditing, ACommandPuttingTheSymbolInsideItselfIsUndoneWithError70) {
    SymbolDocMan* edit = Open();
    // Errors left from opening would shift the indexes, and the checks below read the entry at
    // index 0.
    ClearPendingErrors();
    const int16_t count = edit->GetDefaultLayer()->GetCount();
    // An instance of the very symbol being edited: inserting it here would make the symbol contain
    // itself.
    OPtr<SymbolInstance> self(NewSymbolInstance(symbol));
    self->SetParent(edit->GetDefaultLayer());
    OPtr<SymbolCmd> command(NewSymbolCmd(edit, CommandName(1)));
    command->AddInsertion(nullptr, self.get());
    edit->DoCommand(command.get());
    // DoCommand itself takes the insertion back, and the command must not stay available for redo,
    // as that would bring the cycle back.
    EXPECT_EQ(edit->GetDefaultLayer()->GetCount(), count) << "undone at once";
    EXPECT_FALSE(edit->GetCommandStack()->NextRedo()) << "and not to be redone";
    ASSERT_GE(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 70);
    EXPECT_EQ(PendingErrorAt(0).word, 99);
    edit->Close();
}

TEST_F(SymbolEditing, RenamingAndChangingTheSymbolFromOutsideReachTheOpenDocument) {
    SymbolDocMan* edit = Open();
    OPtr<Object> name(NewUString("Renamed"));
    OPtr<SymbolCmd> rename(NewSymbolCmd(doc.get(), CommandName(60)));
    rename->Rename(symbol, name.get());
    doc->DoCommand(rename.get());
    // The rename ran in the main document, yet the layer of the open editing document takes the
    // new name as well.
    EXPECT_EQ(NameOf(edit->GetDefaultLayer()), "Renamed");
    // New contents from outside reload the document with a fresh stack.
    MoveAll(edit, F(3));
    OPtr<SymbolCmd> redefine(NewSymbolCmd(doc.get(), CommandName(107)));
    OPtr<DocMan> scratch = testdoc::NewNativeDocMan();
    redefine->UpdateContents(symbol, ListOf({Rect(F(0), F(0), F(5), F(5), scratch.get())}).get(), true, false,
                             scratch.get());
    doc->DoCommand(redefine.get());
    // One rectangle replaces the two members, so the count shows that the layer was refilled from
    // the new contents.
    EXPECT_EQ(edit->GetDefaultLayer()->GetCount(), 1);
    EXPECT_TRUE(edit->GetCommandStack()->IsPristine());
    scratch->Close();
    edit->Close();
}

}  // namespace
}  // namespace iw::symbol_commands_test
