// The Library panel in the running application on Qt's offscreen platform:
// Window > Symbol Library opens the panel on the current document's symbol
// library; the tree's rows follow the library (seeded folders and symbols,
// names, use counts, folders' contents, additions, removals, renamings);
// the panel's commands (new folder, new symbol, duplicate, move, rename,
// delete) are each one undoable step whose undo gives back the document's
// container bytes; instances selected in the document select their symbol;
// Control- and Shift-clicks select several rows; a double click on a symbol
// row opens its editing window. Items and artwork dropped onto the tree,
// symbols and master pages dragged out of the panel, the tree's scroll
// bars and the column titles' tool tips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Core/Command/SymbolLibraryCmds.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/BaseDocMan.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/BrushStroke.h"
#include "symbols/Brush.h"
#include "symbols/BrushFiles.h"
#include "Core/Command/BrushImport.h"
#include "Core/Command/BrushCmd.h"
#include "Win/Panels/BrushListView.h"
#include "Win/Panels/BrushEditDialog.h"
#include "Win/Panels/BrushStrokePage.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "panel-library/kui32.h"
#include "Core/Command/PasteBd.h"
#include "Win/Shell/BrushFileDialogs.h"
#include "tests/support/DialogDriver.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/FileLocations.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Framework/MMenu.h"
#include "Win/Panels/SymbolLibraryPanel.h"
#include "Win/Panels/SymbolTree.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dnd.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "Core/Command/MasterPageBuilders.h"
#include "Core/Db/MasterPageDocMan.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/Pages.h"
#include "Win/View/IWWindow.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/DocumentEditing.h"

namespace symbol_library_panel_test {

using namespace iw;

// Drives the symbol library panel, the tree in it and the brush dialogs and inspector page of a
// running application, mostly by sending window messages and running menu commands. SetUp opens a
// document and the panel; the helpers then make symbols and folders through the same commands the
// program uses, so each leaves steps on the document's command stack. Many tests share one
// pattern: note the stack position and the document's bytes, run a command, publish the changes,
// check, undo, and compare the bytes again. State set outside the document, such as hooks, test
// answers and brushes appended directly to a list, is put back by hand where a test changes it.
class SymbolLibraryPanelTest : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        // An ASSERT inside a called function leaves just that function. The wrapper makes a failed
        // start end SetUp too, before aide and app are used.
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-symlib"));
        ASSERT_TRUE(aide->DoCommand(792, nullptr, false, 0)) << "Window > Symbol Library";
        // The command has to come first, since it opens the panel that is looked up here. The
        // tests send messages to the tree directly, which is why SetUp also insists that the tree
        // already has a window.
        panel = ObjectCast<SymbolLibraryPanel>(app->FindPanel(classid::kSymbolLibraryPanel));
        ASSERT_NE(panel, nullptr);
        pa = ObjectCast<SymbolLibraryPanelAide>(panel->PeekAide());
        ASSERT_NE(pa, nullptr);
        ASSERT_NE(pa->Tree().Window(), 0u);
    }
    // Errors posted by a test are dropped, and the graphics preference goes back to Yes in case a
    // test stopped while symbols were hidden. Both happen before the base class ends the
    // application.
    void TearDown() override {
        ClearPendingErrors();
        SetPrefByName("SymbolLibPanelShowGraphics", "Yes");
        AppDocumentTest::TearDown();
    }
    // Looked up again from doc at each call, so it follows when a test closes the document and
    // sets doc to another one. It must not be called while doc is null.
    SymbolLibrary* Library() { return ObjectCast<SymbolLibrary>(doc->AccessBlock()->GetSymbolLibrary()); }
    SymbolTree& Tree() { return pa->Tree(); }
    static std::string Name(Object* item) { return SymbolItemName(item); }
    // The names come in the order of the rows from top to bottom, with a folder's contents
    // directly after the folder. Items inside a closed folder are missing from the list.
    std::vector<std::string> Shown() {
        std::vector<std::string> names;
        for (Object* item : Tree().ShownItems())
            names.push_back(Name(item));
        return names;
    }
    // A symbol made from a new rectangle (the rectangle replaced by an
    // instance when place is set), in the folder or the root.
    SymbolClass* MakeSymbol(const std::string& name, SymbolLibrary* folder = nullptr, bool place = false) {
        // Without place the rectangle stays on the layer as plain artwork and the symbol has no
        // uses; with place it gives way to the symbol's first instance. Making and renaming the
        // symbol are commands of their own, so a test has to read Position after its symbols are
        // made.
        Element* r = apptest::AddRectPath(doc, 100, 100, 40, 30);
        {
            // Filled, so that the artwork shows in previews and on pages.
            CurrentDocContextScope scope(doc);
            // The colour and the fill are created while the document is the current context. The
            // scope closes before the selection is published.
            OPtr<Color6> colour(NewColor6());
            colour->SetRGB(0x2000, 0x6000, 0xE000);
            OPtr<BasicFill> fill(MakeBasicFill(colour.get()));
            r->SetAttr(PropKey(Key::kFill), fill.get());
        }
        apptest::SelectAndPublish(doc, {r});
        SymbolClass* s = NewSymbolFromSelection(doc, place, folder);
        EXPECT_NE(s, nullptr);
        // The selection is cleared and published so that the rectangle left behind is not picked
        // up by a later command that works on the selection. A placed instance stays selected, and
        // some tests fetch it from there.
        if (!place) {
            doc->SetSelection(nullptr, true);
            doc->NotifyChanges(true);
        }
        // EXPECT_NE does not stop the function, so a failed creation still arrives here and must
        // not be renamed. The caller then receives null.
        if (s) {
            OPtr<UString> n(NewUString(name.c_str()));
            RenameSymbolItem(doc, Library(), s, n.get());
        }
        return s;
    }
    // A null parent puts the folder into the root library. The folder keeps the name the command
    // gives it unless the test renames it.
    SymbolLibrary* MakeFolder(SymbolLibrary* in = nullptr) {
        return NewSymbolLibraryCmd(doc, Library(), in);
    }
    // A recorded command moves the position up by one and an undo moves it back, so comparing two
    // readings tells whether something was done as one step, several or none.
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    // The undo alone changes the document. Publishing the changes afterwards lets the panels catch
    // up before a test looks at their rows.
    void Undo() {
        doc->UndoCommand();
        doc->NotifyChanges(true);
    }
    // Sends a press and a release to the row of the item, 3 pixels in from the left of its text
    // and at half its height. The row must be showing, as a row without a rectangle cannot be hit.
    // An ASSERT failing in here ends the click but not the test that called it.
    void Click(Object* item, uint32_t keys = 0, plat::Ev kind = plat::Ev::ButtonDown) {
        plat::TvItemRect rect;
        rect.item = Tree().FindRow(item);
        ASSERT_NE(rect.item, 0u) << Name(item);
        ASSERT_TRUE(plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_GETITEMRECT, 1,
                               reinterpret_cast<intptr_t>(&rect)));
        plat::Event e;
        e.window = Tree().Window();
        e.kind = kind;
        e.code = plat::VK_LBUTTON;
        // The button's own flag is part of the key state while it is down. The release below
        // passes the modifier keys alone, since by then the button is up.
        e.wparam = keys | plat::MK_LBUTTON;
        e.lparam = plat::makeLparam(rect.rect.left + 3, (rect.rect.top + rect.rect.bottom) / 2);
        plat::dispatch(e);
        e.kind = plat::Ev::ButtonUp;
        e.wparam = keys;
        plat::dispatch(e);
    }
    // The middle of the first row.
    int32_t RowY() {
        plat::TvItemRect rect;
        rect.item = uintptr_t(plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_GETNEXTITEM, plat::TVGN_ROOT, 0));
        plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_GETITEMRECT, 0, reinterpret_cast<intptr_t>(&rect));
        return (rect.rect.top + rect.rect.bottom) / 2;
    }
    // Both pointers are borrowed from the application and are set by SetUp. The tests never delete
    // them.
    SymbolLibraryPanel* panel = nullptr;
    SymbolLibraryPanelAide* pa = nullptr;
};

// Rows are added one by one here as the library grows, then compared with a tree filled in one go,
// so that both ways of building the tree have to agree.
TEST_F(SymbolLibraryPanelTest, TreeFollowsSeededFoldersAndSymbols) {
    ASSERT_EQ(pa->GetLibrary(), Library());
    EXPECT_TRUE(Shown().empty());
    // Seeded: a few folders, some nested, and symbols spread over them.
    std::mt19937 random(1651);
    // The null entry stands for the root library. At the first turn it is the sole choice,
    // random() % 1 being 0, so folders[1] lies directly in the root whatever the generator yields.
    // The removal below relies on a folder with a row of its own at the top. The fixed seed
    // repeats the same tree on each run.
    std::vector<SymbolLibrary*> folders{nullptr};
    for (int i = 0; i < 4; ++i) {
        SymbolLibrary* parent = folders[random() % folders.size()];
        SymbolLibrary* f = MakeFolder(parent);
        ASSERT_NE(f, nullptr);
        // The folder is flagged as open so that the items put into it later have rows on show.
        f->SetExpanded(1);
        folders.push_back(f);
    }
    std::vector<SymbolClass*> symbols;
    for (int i = 0; i < 8; ++i)
        symbols.push_back(MakeSymbol("S" + std::to_string(i), folders[random() % folders.size()]));
    // Every library item has one row, in its folder, with its texts.
    std::function<void(SymbolLibrary*, uintptr_t)> check = [&](SymbolLibrary* lib, uintptr_t parentRow) {
        // Walks the library and the tree side by side. A row's parent must be the row of the
        // folder that holds the item; for items of the root the control answers 0, which is why
        // the first call passes 0. The function calls itself by name, so it has to be a
        // std::function.
        for (int32_t i = 0; i < lib->Count(); ++i) {
            Object* item = lib->At(i);
            uintptr_t row = Tree().FindRow(item);
            ASSERT_NE(row, 0u) << Name(item);
            EXPECT_EQ(uintptr_t(plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_GETNEXTITEM,
                                           plat::TVGN_PARENT, intptr_t(row))),
                      parentRow)
                << Name(item);
            EXPECT_EQ(Tree().CellText(item, 0), Name(item));
            if (auto* sub = ObjectCast<SymbolLibrary>(item)) {
                EXPECT_EQ(Tree().CellText(item, 1), "");
                check(sub, row);
            } else {
                // The count carries two trailing blanks, and they belong to the compared text. It
                // is 0 because the symbols were made without placing an instance.
                EXPECT_EQ(Tree().CellText(item, 1), "0  ");
                EXPECT_FALSE(Tree().CellText(item, 2).empty()) << "the date";
            }
        }
    };
    check(Library(), 0);
    // A fresh fill from the library gives the same rows in the same order.
    const std::vector<std::string> before = Shown();
    // Setting no library drops the rows, so the second call has to build them from the library
    // alone, with nothing kept from the earlier additions.
    Tree().SetLibrary(nullptr);
    EXPECT_TRUE(Shown().empty());
    Tree().SetLibrary(Library());
    EXPECT_EQ(Shown(), before);
    // The count column follows instances.
    SymbolClass* used = symbols.front();
    OPtr<SymbolInstance> instance(NewSymbolInstance(used));
    doc->InsertElement(instance.get(), doc->GetDefaultLayer(), 0x7FFF);
    // Nothing is published between inserting the instance and reading the cell: the count has to
    // be right at once.
    EXPECT_EQ(Tree().CellText(used, 1), "1  ");
    // Removing a folder removes all its rows.
    SymbolLibrary* top = folders[1];
    std::vector<Object*> inside;
    // The items are gathered before the deletion, since afterwards the folder can no longer be
    // walked from the library. Sub-folders are included along with what they hold.
    std::function<void(SymbolLibrary*)> collect = [&](SymbolLibrary* l) {
        for (int32_t i = 0; i < l->Count(); ++i) {
            inside.push_back(l->At(i));
            if (auto* s = ObjectCast<SymbolLibrary>(l->At(i)))
                collect(s);
        }
    };
    collect(top);
    OPtr<MList> list(NewMList(classid::kObject));
    list->Append(top);
    DeleteSymbolItems(doc, list.get(), true);
    EXPECT_EQ(Tree().FindRow(top), 0u);
    for (Object* item : inside)
        EXPECT_EQ(Tree().FindRow(item), 0u);
    // The same pointers are looked up after the undo as before the deletion. The undo therefore
    // has to bring back the very same objects, not copies with equal names.
    Undo();
    EXPECT_NE(Tree().FindRow(top), 0u);
    for (Object* item : inside)
        EXPECT_NE(Tree().FindRow(item), 0u) << Name(item);
}

// The names are made out of order, b, d, c, a, so a tree that merely appends its rows cannot pass.
TEST_F(SymbolLibraryPanelTest, RowsSortByNameAndNewRowsTakeTheirPlace) {
    MakeSymbol("b");
    MakeSymbol("d");
    SymbolLibrary* folder = MakeFolder();
    ASSERT_NE(folder, nullptr);
    OPtr<UString> fname(NewUString("c"));
    // The folder is given a name that falls between two symbols. It must land between b and d,
    // which shows that folders and symbols are sorted together and folders are not put first.
    RenameSymbolItem(doc, Library(), folder, fname.get());
    MakeSymbol("a");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "c", "d"}));
    // A symbol appended to a folder opens it and shows under it.
    MakeSymbol("e", folder);
    // The folder was not opened by the test. Adding e to it has to open it, and e then stands
    // between its folder c and the next root item d.
    EXPECT_EQ(folder->IsExpanded(), 1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "c", "e", "d"}));
    // Closing the folder through the control writes its flag.
    plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_SELECTITEM, plat::TVGN_CARET,
               intptr_t(Tree().FindRow(folder)));
    // The toggle works on the row holding the caret, so the folder's row is selected first. The
    // flag is read back from the folder itself, as that is what a later fill goes by.
    Tree().ToggleCurrentFolder();
    EXPECT_EQ(folder->IsExpanded(), 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Without sorting, the library's order stays for a new fill.
    Tree().SetSorted(false);
    Tree().SetLibrary(nullptr);
    Tree().SetLibrary(Library());
    std::vector<std::string> order;
    // The folder is closed at this point, so e has no row and the shown names are exactly the
    // root's own items.
    for (int32_t i = 0; i < Library()->Count(); ++i)
        order.push_back(Name(Library()->At(i)));
    EXPECT_EQ(Shown(), order);
}

// Each case is undone before the next one runs, so all of them start from the same document:
// symbol A and an empty folder in the root, and one loose rectangle on the layer.
TEST_F(SymbolLibraryPanelTest, CommandsAreUndoableStepsThatRestoreTheDocument) {
    SymbolClass* a = MakeSymbol("A");
    SymbolLibrary* folder = MakeFolder();
    ASSERT_NE(folder, nullptr);
    Element* loose = apptest::AddRectPath(doc, 10, 10, 20, 20);
    // One row of the table: run performs the command and check looks at its result. The lambdas
    // capture by reference and are called within this test, while the captured locals still exist.
    struct Case {
        const char* label;
        std::function<void()> run;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"new folder",
         [&] { pa->RunCommand(kSymbolLibMenuNewFolder); },
         [&] { EXPECT_EQ(Library()->Count(), 3); }},
        {"duplicate",
         [&] {
             // The panel's duplicate command has no arguments and works on the rows selected in
             // the tree, so the selection is part of the command's input.
             Tree().SelectItems({a});
             pa->RunCommand(kSymbolLibMenuDuplicate);
         },
         [&] {
             // The name is held by a temporary OPtr that lives to the end of the whole expression,
             // so it outlasts the lookup that uses it.
             EXPECT_NE(SymbolLibrary::FindByName(Library(), OPtr<UString>(NewUString("Copy of A")).get(), true),
                       nullptr);
             EXPECT_NE(Tree().FindRow(SymbolLibrary::FindByName(
                           Library(), OPtr<UString>(NewUString("Copy of A")).get(), true)),
                       0u);
         }},
        {"move into a folder",
         [&] {
             OPtr<MList> items(NewMList(classid::kObject));
             items->Append(a);
             EXPECT_EQ(MoveSymbolItems(doc, folder, items.get()), 1);
         },
         [&] {
             // The move is checked twice, in the model by the symbol's library and in the control
             // by the parent of its row. A tree that missed the change would pass the first check
             // and fail the second.
             EXPECT_EQ(a->GetLibrary(), folder);
             uintptr_t row = Tree().FindRow(a);
             EXPECT_EQ(uintptr_t(plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_GETNEXTITEM,
                                            plat::TVGN_PARENT, intptr_t(row))),
                       Tree().FindRow(folder));
         }},
        {"delete",
         [&] {
             Tree().SelectItems({a});
             pa->RunCommand(kSymbolLibDelete);
         },
         [&] {
             EXPECT_EQ(Tree().FindRow(a), 0u);
             EXPECT_EQ(Library()->IndexOf(a), -1);
         }},
        {"new symbol from the selection into the selected folder",
         [&] {
             // The artwork is published first and the folder selected afterwards. The tree's
             // selection follows the document's, so the other order could leave the folder
             // unselected when the command asks where the new symbol goes.
             apptest::SelectAndPublish(doc, {loose});
             Tree().SelectItems({folder});
             pa->RunCommand(kSymbolLibNewSymbol);
         },
         [&] { EXPECT_EQ(folder->Count(), 1); }},
    };
    for (const Case& c : cases) {
        const int32_t position = Position();
        // The bytes are the strictest part of the comparison. Counts may match again after an undo
        // that left a name, an order or a flag changed, while the bytes would differ.
        const auto before = apptest::DocumentBytes(doc);
        const int32_t rootCount = Library()->Count(), folderCount = folder->Count();
        c.run();
        doc->NotifyChanges(true);
        EXPECT_EQ(Position(), position + 1) << c.label;
        c.check();
        Undo();
        EXPECT_EQ(Position(), position) << c.label;
        EXPECT_EQ(Library()->Count(), rootCount) << c.label;
        EXPECT_EQ(folder->Count(), folderCount) << c.label;
        EXPECT_EQ(apptest::DocumentBytes(doc), before) << c.label;
        // After the undo A must have a row again, which matters most for the case that deleted it.
        EXPECT_NE(Tree().FindRow(a), 0u) << c.label;
    }
}

// A refusal must leave no trace: the functions answer 0 or false, and the stack position stays
// where it was, so that the user is not given an empty step to undo.
TEST_F(SymbolLibraryPanelTest, RefusedMovesAndNamesDoNothing) {
    SymbolLibrary* outer = MakeFolder();
    SymbolLibrary* inner = MakeFolder(outer);
    ASSERT_NE(inner, nullptr);
    SymbolClass* b = MakeSymbol("B");
    const int32_t position = Position();
    OPtr<MList> items(NewMList(classid::kObject));
    items->Append(outer);
    // Moving a folder into its own sub-folder would make the two hold each other and cut them off
    // from the root. The return value is the number of items moved.
    EXPECT_EQ(MoveSymbolItems(doc, inner, items.get()), 0) << "into its own sub-folder";
    EXPECT_EQ(MoveSymbolItems(doc, outer, items.get()), 0) << "into itself";
    OPtr<UString> taken(NewUString("B"));
    // B is a symbol and outer is a folder, so the two kinds share one set of names.
    EXPECT_FALSE(RenameSymbolItem(doc, Library(), outer, taken.get())) << "a name the library holds";
    EXPECT_EQ(Position(), position);
    EXPECT_EQ(inner->GetParent(), outer);
    // Duplicating "B" thrice: the copy prefix, then (2), (3).
    for (int i = 0; i < 3; ++i) {
        // The source is B at each turn, and the names already taken decide the outcome: the first
        // copy is Copy of B, the second finds that taken and gets (2), the third gets (3). Each
        // call reports one item duplicated.
        OPtr<MList> one(NewMList(classid::kObject));
        one->Append(b);
        EXPECT_EQ(DuplicateSymbolItems(doc, Library(), nullptr, one.get()), 1);
    }
    for (const char* name : {"Copy of B", "Copy of B(2)", "Copy of B(3)"})
        EXPECT_NE(SymbolLibrary::FindByName(Library(), OPtr<UString>(NewUString(name)).get(), true), nullptr)
            << name;
}

// Selection is tested with synthesized clicks on the rows, then renaming and opening a symbol. The
// three symbols have the rows A, B, C in that order, which the Shift-click relies on.
TEST_F(SymbolLibraryPanelTest, SelectionFollowsTheDocumentAndTheMouse) {
    SymbolClass* a = MakeSymbol("A", nullptr, true);
    ASSERT_NE(a, nullptr);
    SymbolClass* b = MakeSymbol("B");
    SymbolClass* c = MakeSymbol("C");
    // Two instances of A selected in the document select A alone.
    OPtr<SymbolInstance> second(NewSymbolInstance(a));
    doc->InsertElement(second.get(), doc->GetDefaultLayer(), 0x7FFF);
    List* selection = doc->GetSelection();
    ASSERT_NE(selection, nullptr);
    std::vector<Element*> both{second.get()};
    for (int32_t i = 0; i < selection->Count(); ++i)
        both.push_back(ObjectCast<Element>(selection->At(i)));
    apptest::SelectAndPublish(doc, both);
    EXPECT_EQ(Tree().GetSelectedItems(), (std::vector<Object*>{a}));
    EXPECT_TRUE(pa->IsNewSymbolEnabled());
    // Plain click, Control-click, Shift-click.
    Click(b);
    EXPECT_EQ(Tree().GetSelectedItems(), (std::vector<Object*>{b}));
    Click(a, plat::MK_CONTROL);
    // B was clicked before A, yet A is listed first: the selected items come in row order and not
    // in the order of the clicks.
    EXPECT_EQ(Tree().GetSelectedItems(), (std::vector<Object*>{a, b}));
    Click(a, plat::MK_CONTROL);
    // A second Control-click on a selected row takes it out again and leaves the others selected.
    EXPECT_EQ(Tree().GetSelectedItems(), (std::vector<Object*>{b}));
    Click(a);
    // The plain click on A sets the start of the range. Shift-clicking C then takes in B between
    // them, although B itself was not clicked.
    Click(c, plat::MK_SHIFT);
    EXPECT_EQ(Tree().GetSelectedItems(), (std::vector<Object*>{a, b, c}));
    // Renaming in place: Escape keeps the name, Return takes the text.
    Click(b);
    Tree().BeginRename(false);
    ASSERT_NE(Tree().RenameEdit(), 0u);
    plat::setText(Tree().RenameEdit(), "Bee");
    plat::Event key;
    // The key goes to the edit field and not to the tree. Each BeginRename may make a new field,
    // so the window is asked for again before the Return below.
    key.window = Tree().RenameEdit();
    key.kind = plat::Ev::KeyDown;
    key.wparam = plat::VK_ESCAPE;
    plat::dispatch(key);
    EXPECT_EQ(Tree().RenameEdit(), 0u);
    // The field already held the new text when Escape arrived, so this shows that the text is
    // thrown away and not taken over as the field closes.
    EXPECT_EQ(Name(b), "B");
    Tree().BeginRename(false);
    ASSERT_NE(Tree().RenameEdit(), 0u);
    plat::setText(Tree().RenameEdit(), "Bee");
    key.window = Tree().RenameEdit();
    key.wparam = plat::VK_RETURN;
    plat::dispatch(key);
    EXPECT_EQ(Name(b), "Bee");
    EXPECT_EQ(Tree().CellText(b, 0), "Bee");
    // A double click on a symbol row opens its editing document.
    Click(c);
    // The double click follows an ordinary click on the same row, as it does with a real mouse, so
    // the row is already selected when the second press arrives.
    Click(c, 0, plat::Ev::ButtonDblClk);
    EXPECT_NE(c->CurrentEditDocMan(), nullptr);
    EXPECT_EQ(pa->GetLibrary(), Library()) << "kept while the symbol is edited";
    EXPECT_EQ(Tree().GetSelectedItems(), (std::vector<Object*>{c})) << "and so is the selection";
}

// The menu command is a switch: the first run hides the symbols and leaves the folder, the second
// brings both rows back. It changes a preference, which TearDown sets to Yes again.
TEST_F(SymbolLibraryPanelTest, HidingGraphicsEmptiesTheTreeOfSymbols) {
    MakeSymbol("A");
    SymbolLibrary* folder = MakeFolder();
    pa->RunCommand(kSymbolLibMenuGraphics);
    EXPECT_EQ(Tree().ShownItems(), (std::vector<Object*>{folder}));
    pa->RunCommand(kSymbolLibMenuGraphics);
    EXPECT_EQ(Tree().ShownItems().size(), 2u);
}

// A document with two symbols (one used twice) in a folder, saved and
// opened again: the panel shows the folder open with both symbols and
// their counts. IW_SYMLIB_DOC names where the document stays (for trying
// it in the program); otherwise it goes with the scratch folder.
TEST_F(SymbolLibraryPanelTest, ASavedLibraryShowsAgainWhenOpened) {
    SymbolLibrary* folder = MakeFolder();
    ASSERT_NE(folder, nullptr);
    OPtr<UString> fname(NewUString("Shapes"));
    RenameSymbolItem(doc, Library(), folder, fname.get());
    // Star is placed when it is made and gets one more instance below, which gives the 2 expected
    // after reading. Box is never placed and must come back with 0.
    SymbolClass* star = MakeSymbol("Star", folder, true);
    MakeSymbol("Box", folder);
    OPtr<SymbolInstance> more(NewSymbolInstance(star));
    doc->InsertElement(more.get(), doc->GetDefaultLayer(), 0x7FFF);
    const char* keep = std::getenv("IW_SYMLIB_DOC");
    // A variable that is set but empty counts as not set, and the document goes to the scratch
    // folder.
    const std::string path = keep && *keep ? std::string(keep) : (dir / "symbols.iw10").string();
    const std::filesystem::path where(path);
    // The file object takes its folder and its name apart, so the path is split for it.
    OPtr<MDirectory> folderOnDisk(NewMDirectory(nullptr, where.parent_path().string()));
    OPtr<IWFile> file = NewIWFile(where.filename().string(), folderOnDisk.get());
    ASSERT_NE(file.get(), nullptr);
    doc->SaveAs(file.get());
    ASSERT_TRUE(std::filesystem::exists(path));
    // The document is marked unmodified so that closing it meets no unsaved change.
    doc->SetModified(false);
    apptest::CloseAllDocuments(app);
    // The old document is gone, so the fixture's pointer is cleared and set again once the file is
    // open. Library and the other helpers go through it and would otherwise use a closed document.
    doc = nullptr;
    EXPECT_EQ(pa->GetLibrary(), nullptr) << "no document, no library";
    OPtr<IWFile> again = OpenIWFileAtPath(path);
    aide->OpenFileIntoDocument(again.get());
    DocMan* opened = GetCurrentDocMan();
    ASSERT_NE(opened, nullptr);
    doc = opened;
    auto* library = ObjectCast<SymbolLibrary>(opened->AccessBlock()->GetSymbolLibrary());
    ASSERT_NE(library, nullptr);
    // The panel was not told about the opened document. It has to find the new library by
    // following the current document.
    EXPECT_EQ(pa->GetLibrary(), library);
    ASSERT_EQ(library->Count(), 1);
    auto* shapes = ObjectCast<SymbolLibrary>(library->At(0));
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(Tree().CellText(shapes, 0), "Shapes");
    ASSERT_EQ(shapes->Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        Object* s = shapes->At(i);
        // The symbols are told apart by name, so the check does not depend on the order in which
        // the file gives them back.
        EXPECT_EQ(Tree().CellText(s, 1), Name(s) == "Star" ? "2  " : "0  ") << Name(s);
    }
}

// A drag's data as the tree sees it: the formats offered, no data needed.
class Offered : public plat::DragData {
public:
    explicit Offered(std::vector<uint32_t> formats) : formats_(std::move(formats)) {}
    std::vector<uint32_t> formats() const override { return formats_; }
    bool has(uint32_t f) const override { return std::find(formats_.begin(), formats_.end(), f) != formats_.end(); }
    // The answer is always false, so the tree has to decide from the formats alone. What is
    // dropped comes from elsewhere: the tree's own selection for items, the document's selection
    // for artwork.
    bool get(uint32_t, std::vector<uint8_t>&) const override { return false; }

private:
    std::vector<uint32_t> formats_;
};

uint32_t ElementFormat() {
    const SymbolDragHooks& hooks = GetSymbolDragHooks();
    // The function returns a value, and an ASSERT may be used just in functions returning void, so
    // the check goes on after a failure. A missing hook or an empty list of formats then gives 0,
    // which callers test for.
    EXPECT_NE(hooks.elementFormats, nullptr) << "installed by the shell";
    std::vector<uint32_t> formats = hooks.elementFormats ? hooks.elementFormats() : std::vector<uint32_t>{};
    return formats.empty() ? 0 : formats.front();
}

// Adds the drag sequence to the panel fixture. A test selects something, calls DropAt with a
// format and a target row, and gets back the effect the tree reports.
class SymbolTreeDropTest : public SymbolLibraryPanelTest {
protected:
    void TearDown() override {
        // The handler a test installs captures that test's locals by reference. They are gone once
        // the body has returned, so the handler is taken out before anything else is torn down.
        SetSymbolDropChoiceForTesting(nullptr);
        SymbolLibraryPanelTest::TearDown();
    }
    // A point in the item's row: dy pixels below its top (-1: the middle);
    // without an item, below the last row.
    plat::Point RowPoint(Object* item, int32_t dy = -1) {
        if (!item) {
            // Two pixels above the bottom of the tree is below the last row as long as the rows do
            // not fill the window, which holds for the few items used here.
            plat::Rect c = plat::clientRect(Tree().Window());
            return {20, c.bottom - 2};
        }
        plat::TvItemRect rect;
        rect.item = Tree().FindRow(item);
        EXPECT_TRUE(plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_GETITEMRECT, 0,
                               reinterpret_cast<intptr_t>(&rect)));
        // With a row from 40 to 56, the default dy of -1 gives 48, its middle, and a dy of 2 gives
        // 42, close enough to the edge to count as lying between rows.
        return {20, dy < 0 ? (rect.rect.top + rect.rect.bottom) / 2 : rect.rect.top + dy};
    }
    uint32_t DropAt(uint32_t format, Object* onto, uint32_t keys, int32_t dy = -1) {
        // Plays a drag in the order a drag source does: enter, over, then drop. If enter is
        // refused nothing more follows; if the point is refused the drag is ended with DragLeave
        // so that no highlight or state is left. Both refusals give 0. Otherwise the drop's effect
        // is returned, 1 for a copy and 2 for a move. The data object lives through the whole
        // sequence.
        Offered data({format});
        if (!Tree().DragEnter(data, keys))
            return 0;
        if (!Tree().DragOver(keys, RowPoint(onto, dy))) {
            Tree().DragLeave();
            return 0;
        }
        return Tree().Drop(keys);
    }
};

// Each drop is one undoable step (or none) whose undo gives back the
// container bytes: tree items moved or copied into the folder under them
// (onto a symbol row: into the shown library), artwork turned into a symbol
// where it lands (no row within 3 pixels of a row's edge), the question on
// a symbol and the right button's menu answered each way.
TEST_F(SymbolTreeDropTest, ItemsAndArtworkDroppedOnTheTree) {
    SymbolLibrary* folder = MakeFolder();
    ASSERT_NE(folder, nullptr);
    // A lies inside this folder and is itself a target below, so the folder has to be open for A
    // to have a row that can be dropped on.
    folder->SetExpanded(1);
    SymbolClass* a = MakeSymbol("A", folder);
    SymbolClass* b = MakeSymbol("B", nullptr, true);
    ASSERT_TRUE(a && b);
    Element* art = apptest::AddRectPath(doc, 300, 300, 25, 25);
    // With the master page the root holds three items, the folder, B and the master page, and the
    // folder holds A alone. The counts in the table build on this: 4 in the root or 2 in the
    // folder means one item was added there.
    SymbolClass* master = NewMasterPageFromCurrentPage(doc, nullptr);
    DocMan* mainDoc = doc;
    ASSERT_NE(master, nullptr);
    // Making a master page can leave a different document current. The drops have to act on the
    // main document, so it is made current again if need be.
    if (GetCurrentDocMan() != mainDoc)
        mainDoc->Activate();
    ASSERT_EQ(GetCurrentDocMan(), mainDoc);
    Tree().SetLibrary(nullptr);
    Tree().SetLibrary(Library());
    const uint32_t items = SymbolPanelClipFormat(), elements = ElementFormat();
    ASSERT_NE(elements, 0u);
    auto selectArt = [&] { apptest::SelectAndPublish(doc, {art}); };
    // Replaced artwork leaves an instance in its place (B's own instance is
    // there from the start).
    auto selectionIsInstance = [&] {
        int32_t instances = 0;
        // Counts the instances lying directly on the default layer. B's instance gives 1, so 2
        // means that the dropped artwork was replaced by an instance and 1 that it was left as it
        // was.
        Layer* layer = doc->GetDefaultLayer();
        for (int16_t i = 0; layer && i < layer->GetCount(); ++i)
            instances += ObjectCast<SymbolInstance>(layer->GetElem(i)) ? 1 : 0;
        return instances == 2;
    };
    const int32_t bContents = b->GetContents() ? 1 : 0;
    (void)bContents;
    int32_t answer = 0;
    // The handler reads answer when it is called, so a case can choose its reply just before the
    // drop. The cases without a question leave the variable as they find it.
    SetSymbolDropChoiceForTesting([&](int32_t) { return answer; });
    // effect is what the drop must report and steps is the number of undo steps it may record. A
    // refused or dismissed drop has 0 for both and an empty check.
    struct Case {
        const char* label;
        std::function<uint32_t()> drop;
        uint32_t effect;
        int32_t steps;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"items onto a folder move",
         [&] {
             Tree().SelectItems({b});
             return DropAt(items, folder, 0);
         },
         2, 1, [&] { EXPECT_EQ(b->GetLibrary(), folder); }},
        {"items with Control are copied",
         [&] {
             // The original stays in the root, and the folder ends with two symbols: A, which it
             // held before, and the copy of B.
             Tree().SelectItems({b});
             return DropAt(items, folder, plat::MK_CONTROL);
         },
         1, 1, [&] {
             EXPECT_EQ(b->GetLibrary(), Library());
             EXPECT_EQ(folder->Count(), 2);
         }},
        {"items onto a symbol row go into the shown library",
         [&] {
             // A symbol cannot hold items, so its row stands for the library on show. A leaves the
             // folder and ends up in the root beside B.
             Tree().SelectItems({a});
             return DropAt(items, b, 0);
         },
         2, 1, [&] { EXPECT_EQ(a->GetLibrary(), Library()); }},
        {"artwork below the rows becomes a symbol replacing it",
         [&] {
             selectArt();
             return DropAt(elements, nullptr, 0);
         },
         2, 1, [&] {
             EXPECT_TRUE(selectionIsInstance());
             EXPECT_EQ(Library()->Count(), 4);
         }},
        {"artwork 2 pixels into a folder's row has no row",
         [&] {
             // The same folder as in the next case, but hit near its top edge. The folder stays at
             // one item and the root grows from 3 to 4, as if the drop had gone below the rows.
             selectArt();
             return DropAt(elements, folder, 0, 2);
         },
         2, 1, [&] {
             EXPECT_EQ(folder->Count(), 1);
             EXPECT_EQ(Library()->Count(), 4);
         }},
        {"artwork on a folder becomes a symbol there",
         [&] {
             // Hit in the middle, the folder itself is the target. The new symbol makes it two
             // items, and the artwork is replaced by an instance of it.
             selectArt();
             return DropAt(elements, folder, 0);
         },
         2, 1, [&] {
             EXPECT_EQ(folder->Count(), 2);
             EXPECT_TRUE(selectionIsInstance());
         }},
        {"artwork with Control is copied into a symbol",
         [&] {
             // The symbol is made all the same, but the rectangle stays on the layer, so B's
             // instance remains the only one there.
             selectArt();
             return DropAt(elements, folder, plat::MK_CONTROL);
         },
         1, 1, [&] {
             EXPECT_EQ(folder->Count(), 2);
             EXPECT_FALSE(selectionIsInstance());
         }},
        {"artwork on a symbol, answer 1: a new symbol beside it",
         [&] {
             // The target A lies in the folder, so beside it means in the folder and not in the
             // root.
             selectArt();
             answer = 1;
             return DropAt(elements, a, 0);
         },
         2, 1, [&] { EXPECT_EQ(folder->Count(), 2); }},
        {"artwork on a symbol, answer 2: redefined, instances kept",
         [&] {
             // The root stays at 3 because no symbol is added. B now has at least the instance it
             // had before and the one that took the place of the artwork.
             selectArt();
             answer = 2;
             return DropAt(elements, b, 0);
         },
         2, 1, [&] {
             EXPECT_EQ(Library()->Count(), 3);
             EXPECT_GE(b->GetUseCount(), 2) << "the old instance and the artwork's";
         }},
        {"artwork on a symbol, answer 3: redefined after releasing",
         [&] {
             // Here the earlier instance of B is released before B gets its new contents, so the
             // artwork's own instance is the one use that is left.
             selectArt();
             answer = 3;
             return DropAt(elements, b, 0);
         },
         2, 1, [&] { EXPECT_EQ(b->GetUseCount(), 1) << "only the artwork's"; }},
        {"artwork on a symbol, the question closed",
         [&] {
             selectArt();
             answer = 0;
             return DropAt(elements, b, 0);
         },
         0, 0, [] {}},
        {"the right button's first choice replaces",
         [&] {
             // The drop lands on the folder, yet the new symbol is expected in the root: with the
             // right button the row under the pointer does not choose the folder. The effect is 1
             // for this choice too, although the artwork is replaced.
             selectArt();
             answer = 1;
             return DropAt(elements, folder, plat::MK_RBUTTON);
         },
         1, 1, [&] {
             EXPECT_TRUE(selectionIsInstance());
             EXPECT_EQ(Library()->Count(), 4) << "into the root library";
         }},
        {"the right button's second choice copies",
         [&] {
             selectArt();
             answer = 2;
             return DropAt(elements, nullptr, plat::MK_RBUTTON);
         },
         1, 1, [&] { EXPECT_FALSE(selectionIsInstance()); }},
        {"the right button's menu dismissed",
         [&] {
             // Dismissing the menu counts as no drop: no effect is reported and no step recorded,
             // just as when the question on a symbol is closed.
             selectArt();
             answer = 0;
             return DropAt(elements, nullptr, plat::MK_RBUTTON);
         },
         0, 0, [] {}},
        {"artwork is refused on a master page",
         [&] {
             selectArt();
             return DropAt(elements, master, 0);
         },
         0, 0, [] {}},
        {"other data is refused", [&] { return DropAt(plat::CF_TEXT, folder, 0); }, 0, 0, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int32_t position = Position();
        const auto before = apptest::DocumentBytes(doc);
        EXPECT_EQ(c.drop(), c.effect);
        doc->NotifyChanges(true);
        EXPECT_EQ(Position(), position + c.steps);
        c.check();
        EXPECT_EQ(Tree().DropTargetItem(), nullptr) << "the highlight goes with the drag";
        // Cases without a step must not undo anything, as that would take back part of the set-up
        // and upset the cases that follow.
        if (c.steps)
            Undo();
        EXPECT_EQ(apptest::DocumentBytes(doc), before);
        // The next case starts with nothing selected in the document, so artwork is there to be
        // dropped just when the case selects it.
        doc->SetSelection(nullptr, true);
        doc->NotifyChanges(true);
    }
}

// The selected symbol dragged out of the preview (the pointer leaving the
// 5-pixel square around the press) into the document window places an
// instance: its count becomes 1. Into a second document's window it brings
// the symbol along.
TEST_F(SymbolLibraryPanelTest, ASymbolDraggedOutOfThePreviewPlacesAnInstance) {
    SymbolClass* s = MakeSymbol("Star");
    ASSERT_NE(s, nullptr);
    // The preview shows the selected symbol, so the selection decides what the drag carries.
    Tree().SelectItems({s});
    auto* window = ObjectCast<IWWindow>(doc->GetWindowList()->At(0));
    ASSERT_NE(window, nullptr);
    plat::WindowId target = window->GetWindowAide()->GetHWND();
    plat::Rect client = plat::clientRect(target);
    std::vector<std::string> offered;
    uint32_t dropped = 0;
    // The driver stands in for the platform's drag loop: it receives the drag's data and drops it
    // straight into the middle of the target window. It captures target and client by reference.
    plat::testing::setDragDriver([&](const QMimeData* mime) {
        dropped = plat::testing::dropOnWindow(mime, target, {client.width() / 2, client.height() / 2}, false);
    });
    plat::WindowId preview = plat::dlgItem(pa->GetDialogWindow(), kSymbolLibPreview);
    ASSERT_NE(preview, 0u);
    auto mouse = [&](plat::Ev kind, int32_t x, int32_t y, uintptr_t keys) {
        plat::Event e;
        e.window = preview;
        e.kind = kind;
        e.code = plat::VK_LBUTTON;
        e.wparam = keys;
        e.lparam = plat::makeLparam(x, y);
        plat::dispatch(e);
    };
    mouse(plat::Ev::ButtonDown, 10, 10, plat::MK_LBUTTON);
    // The press was at 10, 10. This move goes 2 across and 1 down and must not start a drag; the
    // next one, 6 across and 4 down, must.
    mouse(plat::Ev::MouseMove, 12, 11, plat::MK_LBUTTON);
    EXPECT_EQ(dropped, 0u) << "still inside the square";
    mouse(plat::Ev::MouseMove, 16, 14, plat::MK_LBUTTON);
    // The driver is taken out as soon as the drag is over, because it refers to locals of this
    // test.
    plat::testing::setDragDriver(nullptr);
    EXPECT_EQ(dropped, 1u);
    doc->NotifyChanges(true);
    EXPECT_EQ(s->GetUseCount(), 1);
    EXPECT_EQ(Tree().CellText(s, 1), "1  ");
    EXPECT_EQ(pa->DragInstance(), nullptr) << "forgotten after the drag";

    // A second document: its window takes the drop, and the symbol with it.
    DocMan* first = doc;
    aide->NewDocument();
    DocMan* second = GetCurrentDocMan();
    ASSERT_NE(second, first);
    // The new document became current when it was made. Activating the first one again puts its
    // library back in the panel, so that Star is what gets dragged, while the drop goes to the
    // other window.
    first->Activate();
    auto* other = ObjectCast<IWWindow>(second->GetWindowList()->At(0));
    ASSERT_NE(other, nullptr);
    target = other->GetWindowAide()->GetHWND();
    client = plat::clientRect(target);
    plat::testing::setDragDriver([&](const QMimeData* mime) {
        dropped = plat::testing::dropOnWindow(mime, target, {client.width() / 2, client.height() / 2}, false);
    });
    dropped = 0;
    // The drag is started directly this time, without mouse events, as the way out of the preview
    // has been covered above. The return value is the effect of the drop, 1 for a copy.
    EXPECT_EQ(pa->StartDrag(), 1u);
    plat::testing::setDragDriver(nullptr);
    auto* library = ObjectCast<SymbolLibrary>(second->AccessBlock()->GetSymbolLibrary());
    ASSERT_NE(library, nullptr);
    // The symbol is searched for by name in the second document's own library, so finding it means
    // that a symbol was added there and not just an instance pointing into the first document.
    auto* copy = ObjectCast<SymbolClass>(
        SymbolLibrary::FindByName(library, OPtr<UString>(NewUString("Star")).get(), true));
    ASSERT_NE(copy, nullptr) << "the symbol came along";
    EXPECT_EQ(copy->GetUseCount(), 1);
}

// A master page dragged out renders no data: it is remembered, and the view
// it is dropped on applies it to the page under the point.
TEST_F(SymbolLibraryPanelTest, AMasterPageDraggedOntoAPageIsApplied) {
    Object* page = doc->GetValue("CurrentPage");
    ASSERT_NE(page, nullptr);
    MasterPageSymbolClass* master = NewMasterPageFromCurrentPage(doc, nullptr);
    ASSERT_NE(master, nullptr);
    // The page to be changed belongs to this document, so it is made current again after the
    // master page has been created.
    doc->Activate();
    pa->PrepareDrag(master);
    std::vector<uint8_t> data;
    // Asking for the element format yields no bytes, but it has an effect: it records the master
    // page as the one being dragged, which is what the window under the drop later asks for.
    EXPECT_FALSE(pa->RenderDrag(ElementFormat(), data));
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(GetDraggedMasterPage(), master);
    std::vector<uint8_t> mark;
    EXPECT_TRUE(pa->RenderDrag(SymbolPanelClipFormat(), mark)) << "the panel's own format";
    const FixedRect r = PageGetRect(page);
    // Off every page: nothing, and the reference is gone.
    EXPECT_FALSE(ApplyDraggedMasterPageAt(doc, r.x1 + 500 * kFixedOne, r.y1 + 500 * kFixedOne));
    EXPECT_EQ(GetDraggedMasterPage(), nullptr);
    EXPECT_EQ(master->FindInstanceForPage(page), nullptr);
    // The failed drop has forgotten the master page, so the format is rendered once more to
    // remember it before the second attempt.
    pa->RenderDrag(ElementFormat(), data);
    const int32_t position = Position();
    // The middle of the page is hit. Applying the master page is recorded as a single step and
    // again clears the reference.
    EXPECT_TRUE(ApplyDraggedMasterPageAt(doc, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2));
    EXPECT_NE(master->FindInstanceForPage(page), nullptr);
    EXPECT_EQ(Position(), position + 1);
    EXPECT_EQ(GetDraggedMasterPage(), nullptr);
    pa->EndDrag();
}

// A master page's preview is its thumbnail: the page and bleed frames in
// black around the master artwork in its own colour (it was blank).
TEST_F(SymbolLibraryPanelTest, AMasterPagesPreviewShowsItsFramesAndArtwork) {
    MasterPageSymbolClass* master = NewMasterPageFromCurrentPage(doc, nullptr);
    ASSERT_NE(master, nullptr);
    MasterPageDocMan* masterDoc = master->GetDocMan();
    ASSERT_NE(masterDoc, nullptr);
    // The artwork is drawn in the master page's own document, not in the one the test started
    // with. The colour and fill below are therefore made with that document as the context.
    Element* r = apptest::AddRectPath(masterDoc, 100, 100, 200, 150);
    {
        CurrentDocContextScope scope(masterDoc);
        OPtr<Color6> colour(NewColor6());
        colour->SetRGB(0x2000, 0x6000, 0xE000);
        OPtr<BasicFill> fill(MakeBasicFill(colour.get()));
        r->SetAttr(PropKey(Key::kFill), fill.get());
    }
    // Brings the master document up to date with the rectangle and its fill before the picture is
    // made from it.
    masterDoc->UpdateAll();
    const plat::Bitmap picture = SymbolPreviewPicture(master, 160, 90);
    ASSERT_FALSE(picture.empty());
    // The boxes of the black pixels and of the artwork's blue ones.
    plat::Rect black{1000, 1000, -1, -1}, blue{1000, 1000, -1, -1};
    // The boxes start inside out, left 1000 and right -1, so the first pixel sets all four sides:
    // at 30, 20 the left becomes min(1000, 30) = 30 and the right max(-1, 30) = 30. A colour that
    // never occurs leaves left greater than right, which the two assertions after the loop catch.
    // This works for pictures smaller than 1000 pixels.
    auto grow = [](plat::Rect& box, int32_t x, int32_t y) {
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    };
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x) {
            // The mask drops the top byte and keeps red, green and blue. The fill is about 20, 60,
            // E0 in hexadecimal, so its blue is above C0 and its red below 40. White has a high
            // blue as well but fails on its red of FF, and black has been taken by the first test.
            const uint32_t v = picture.pixelValue(x, y) & 0xFFFFFF;
            if (v == 0)
                grow(black, x, y);
            else if ((v & 0xFF) > 0xC0 && ((v >> 16) & 0xFF) < 0x40)
                grow(blue, x, y);
        }
    ASSERT_LE(black.left, black.right) << "the frames are drawn";
    ASSERT_LE(blue.left, blue.right) << "the artwork is drawn";
    // The artwork has to be a visible area and not a stray pixel, and the four checks after this
    // one place it strictly inside the black frames on each side.
    EXPECT_GT(blue.right - blue.left, 5);
    EXPECT_GT(blue.left, black.left);
    EXPECT_LT(blue.right, black.right);
    EXPECT_GT(blue.top, black.top);
    EXPECT_LT(blue.bottom, black.bottom);
}

// The scroll bars follow the rows: disabled while everything fits, a range
// of the shown rows and a page of the rows that fit otherwise; moving the
// bar moves the rows. The date column is as wide as its text, so the
// horizontal bar reaches it.
TEST_F(SymbolLibraryPanelTest, ScrollBarsFollowTheRowsAndColumns) {
    plat::WindowId w = pa->GetDialogWindow();
    plat::WindowId vbar = plat::dlgItem(w, kSymbolLibVScroll), hbar = plat::dlgItem(w, kSymbolLibHScroll);
    ASSERT_TRUE(vbar && hbar);
    MakeSymbol("S0");
    // One symbol is there so that the tree is not empty, and a single row must leave the vertical
    // bar disabled.
    Tree().UpdateScrollBars();
    EXPECT_FALSE(plat::isEnabled(vbar)) << "one row fits";
    const auto page = int32_t(plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_GETVISIBLECOUNT, 0, 0));
    // Adds page + 5 symbols to the one already there, so there are always 6 rows more than fit,
    // whatever height the tree has: with a page of 10 that makes 16 rows. Counting from 100 keeps
    // the numbers at three digits, so the names sort in number order.
    for (int i = 1; i < page + 6; ++i)
        MakeSymbol("S" + std::to_string(100 + i));
    const auto shown = int32_t(Tree().ShownItems().size());
    ASSERT_GT(shown, page);
    EXPECT_TRUE(plat::isEnabled(vbar));
    plat::ScrollInfo si;
    si.mask = plat::SIF_ALL;
    ASSERT_TRUE(plat::scrollInfo(vbar, plat::SB_CTL, si));
    // The range counts rows from 0, so 16 rows end at 15. The page size is the number of rows that
    // fit, which lets the thumb show how much is in view.
    EXPECT_EQ(si.max, shown - 1);
    EXPECT_EQ(si.page, uint32_t(page));
    // Dragging the thumb to 4: the fifth shown row is the top one.
    plat::Event e;
    e.window = w;
    e.kind = plat::Ev::VScroll;
    // The message carries the request in the low word and the thumb's position in the high word,
    // as in Win32. The bar's window goes into lparam, which tells the dialog which control sent
    // it.
    e.wparam = plat::SB_THUMBPOSITION | (4u << 16);
    e.lparam = intptr_t(vbar);
    plat::dispatch(e);
    auto top = uintptr_t(plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_GETNEXTITEM, plat::TVGN_FIRSTVISIBLE, 0));
    EXPECT_EQ(top, Tree().FindRow(Tree().ShownItems()[4]));
    // A line down through the bar: one more.
    e.wparam = plat::SB_LINEDOWN;
    plat::dispatch(e);
    top = uintptr_t(plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_GETNEXTITEM, plat::TVGN_FIRSTVISIBLE, 0));
    EXPECT_EQ(top, Tree().FindRow(Tree().ShownItems()[5]));
    ASSERT_TRUE(plat::scrollInfo(vbar, plat::SB_CTL, si));
    EXPECT_EQ(si.pos, 5);
    // Columns wider than the tree: the horizontal bar runs to the end of
    // the date column, which holds its whole text.
    const auto total = int32_t(plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_GETTOTALWIDTH, 0, 0));
    const auto dateX = int32_t(plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_GETCOLUMNX, 2, 0));
    const std::string date = Tree().CellText(Tree().ShownItems()[0], 2);
    ASSERT_FALSE(date.empty());
    // At least four pixels a character, whatever width the tree has.
    EXPECT_GE(total - dateX, int32_t(date.size()) * 4) << "the date is not cut";
    const int32_t width = plat::clientRect(Tree().Window()).width();
    // Whether the columns are wider than the tree depends on its size here, so the horizontal bar
    // is tested just when there is something to scroll. At its right end the offset is what does
    // not fit: 300 pixels of columns in a tree of 240 give 60.
    if (total > width) {
        EXPECT_TRUE(plat::isEnabled(hbar));
        e.kind = plat::Ev::HScroll;
        e.wparam = plat::SB_RIGHT;
        e.lparam = intptr_t(hbar);
        plat::dispatch(e);
        EXPECT_EQ(plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_GETHOFFSET, 0, 0), total - width);
    }
}

// The column titles carry tool tips (items 4 to 6 of list 25390); rows
// carry none.
TEST_F(SymbolLibraryPanelTest, ColumnTitlesHaveToolTips) {
    MakeSymbol("A");
    const char* expected[] = {"Name", "Number of uses", "Date of the last change"};
    for (uintptr_t column = 0; column < 3; ++column) {
        plat::Rect r;
        ASSERT_TRUE(plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_GETHEADERRECT, column,
                               reinterpret_cast<intptr_t>(&r)));
        plat::Event e;
        e.window = Tree().Window();
        e.kind = plat::Ev::MouseMove;
        // The left edge of a column is negative when the columns are scrolled to the right. Taking
        // 0 as the least value keeps the pointer inside the window, and 3 pixels more bring it
        // clearly into the title.
        e.lparam = plat::makeLparam(std::max(r.left, 0) + 3, (r.top + r.bottom) / 2);
        plat::dispatch(e);
        EXPECT_EQ(Tree().TooltipText(), expected[column]);
    }
    // The last title has left its text set, so an empty tip over a row means that the move onto
    // the row has cleared it.
    plat::Event e;
    e.window = Tree().Window();
    e.kind = plat::Ev::MouseMove;
    e.lparam = plat::makeLparam(10, RowY());
    plat::dispatch(e);
    EXPECT_EQ(Tree().TooltipText(), "");
}

// A symbol that makes a brush a style strokes with is not deleted: warning
// 29, the library and the document as they were, also when the symbol's
// folder is what is selected.
TEST_F(SymbolLibraryPanelTest, ASymbolAStylesBrushNeedsIsNotDeleted) {
    SymbolLibrary* folder = MakeFolder();
    ASSERT_NE(folder, nullptr);
    SymbolClass* tipSymbol = MakeSymbol("Tip", folder);
    ASSERT_NE(tipSymbol, nullptr);
    Block* block = doc->AccessBlock();
    auto* brushes = ObjectCast<MList>(block->GetBrushList());
    ASSERT_NE(brushes, nullptr);
    OPtr<Brush> brush(NewBrush(OPtr<UString>(NewUString("Rope")).get()));
    // The pieces form a chain: the symbol is a tip of the brush, the brush is in the stroke, and
    // the stroke is set in the style. Deleting the symbol would break it at the far end, although
    // nothing on a page uses the symbol.
    OPtr<BrushTip> tip(NewBrushTip(tipSymbol));
    brush->AddTip(tip.get());
    brushes->Append(brush.get());
    OPtr<StylePropLst> style(NewStylePropLst(OPtr<UString>(NewUString("Roped")).get()));
    OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
    style->Set(PropKey(Key::kStroke), stroke.get());
    block->GetStyleList()->Append(style.get());
    // The casts give both entries one type, as the list in braces needs. The folder is tried as
    // well because the symbol would go with it.
    for (Object* selected : {static_cast<Object*>(tipSymbol), static_cast<Object*>(folder)}) {
        SCOPED_TRACE(Name(selected));
        // Warnings add up over the run, so the test compares with the count taken just before the
        // command and does not expect a fixed number.
        const int32_t warnings = WarningCount(29), position = Position();
        Tree().SelectItems({selected});
        pa->RunCommand(kSymbolLibDelete);
        EXPECT_EQ(WarningCount(29), warnings + 1);
        EXPECT_EQ(Position(), position);
        EXPECT_EQ(tipSymbol->GetLibrary(), folder);
        EXPECT_NE(Tree().FindRow(tipSymbol), 0u);
    }
    // The style and the brush were put into the lists directly and not by a command, so undo does
    // not cover them and they are taken out by hand, the style first because it uses the brush.
    block->GetStyleList()->Remove(style.get());
    brushes->Remove(brush.get());
}

// A brush file holds the chosen brushes and the symbols of their tips and
// no elements: opened as a document it shows them in its lists. Without a
// brush chosen no file is written.
TEST_F(SymbolLibraryPanelTest, ABrushFileOpensWithItsBrushesAndSymbols) {
    // The symbol is placed, so the source document does have an element on its layer. That gives
    // the check for an empty layer in the brush file something to find if elements were written
    // too.
    SymbolClass* tipSymbol = MakeSymbol("Bead", nullptr, true);
    ASSERT_NE(tipSymbol, nullptr);
    auto* brushes = ObjectCast<MList>(doc->AccessBlock()->GetBrushList());
    ASSERT_NE(brushes, nullptr);
    OPtr<Brush> chosen(NewBrush(OPtr<UString>(NewUString("Beads")).get()));
    OPtr<BrushTip> tip(NewBrushTip(tipSymbol));
    chosen->AddTip(tip.get());
    brushes->Append(chosen.get());
    OPtr<Brush> other(NewBrush(OPtr<UString>(NewUString("Other")).get()));
    // The second brush is not passed to the writer. The count of 1 after reading shows that the
    // file follows the chosen brushes and not the document's list.
    brushes->Append(other.get());
    const auto before = apptest::DocumentBytes(doc);
    const std::filesystem::path none = dir / "none.iw10", path = dir / "beads.iw10";
    OPtr<MDirectory> folder(NewMDirectory(nullptr, dir.string()));
    {
        OPtr<IWFile> file = NewIWFile(none.filename().string(), folder.get());
        // The refusal has to come before the file is created, since an empty file left on the disk
        // would fail the next check.
        EXPECT_FALSE(WriteBrushFile(file.get(), {}, doc));
        EXPECT_FALSE(std::filesystem::exists(none));
        OPtr<IWFile> beads = NewIWFile(path.filename().string(), folder.get());
        ASSERT_TRUE(WriteBrushFile(beads.get(), {chosen.get()}, doc));
    }
    EXPECT_EQ(apptest::DocumentBytes(doc), before) << "the source is unchanged";
    OPtr<IWFile> again = OpenIWFileAtPath(path.string());
    aide->OpenFileIntoDocument(again.get());
    DocMan* opened = GetCurrentDocMan();
    ASSERT_NE(opened, doc);
    ASSERT_NE(opened, nullptr);
    auto* read = ObjectCast<MList>(opened->AccessBlock()->GetBrushList());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Count(), 1);
    auto* brush = ObjectCast<Brush>(read->At(0));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(ObjectCast<UString>(brush->GetName())->GetString(), "Beads");
    ASSERT_EQ(brush->TipCount(), 1);
    auto* library = ObjectCast<SymbolLibrary>(opened->AccessBlock()->GetSymbolLibrary());
    ASSERT_NE(library, nullptr);
    auto* bead = ObjectCast<SymbolClass>(SymbolLibrary::FindByName(library, OPtr<UString>(NewUString("Bead")).get(), true));
    ASSERT_NE(bead, nullptr);
    // The symbol found by name in the opened library and the one the tip refers to must be the
    // same object, so the reader has joined the two and has not made a second copy for the tip.
    EXPECT_EQ(brush->TipAt(0)->GetSymbol(), bead) << "the tip uses the file's own symbol";
    Layer* layer = opened->GetDefaultLayer();
    // A document without a default layer has no elements either, so both forms are accepted.
    EXPECT_TRUE(!layer || layer->GetCount() == 0) << "no elements";
    brushes->Remove(other.get());
    brushes->Remove(chosen.get());
}

// Brushes read from a brush file come into a document as one step: under
// the copy name where the name is taken, under their own where it is not,
// with the symbols of their tips; the undo takes brushes and symbols out
// and gives back the container bytes.
TEST_F(SymbolLibraryPanelTest, ImportedBrushesComeWithTheirSymbolsAndGoWithTheUndo) {
    SymbolClass* tipSymbol = MakeSymbol("Bead");
    ASSERT_NE(tipSymbol, nullptr);
    auto* brushes = ObjectCast<MList>(doc->AccessBlock()->GetBrushList());
    OPtr<Brush> beads(NewBrush(OPtr<UString>(NewUString("Beads")).get()));
    OPtr<BrushTip> tip(NewBrushTip(tipSymbol));
    beads->AddTip(tip.get());
    brushes->Append(beads.get());
    const std::filesystem::path path = dir / "import.iw10";
    {
        OPtr<MDirectory> folder(NewMDirectory(nullptr, dir.string()));
        OPtr<IWFile> file = NewIWFile(path.filename().string(), folder.get());
        ASSERT_TRUE(WriteBrushFile(file.get(), {beads.get()}, doc));
    }
    // Three documents take part: the one the brush was made in, the one opened from the brush
    // file, which is the source, and a new one without brushes. The first and the last are the
    // targets.
    DocMan* first = doc;
    OPtr<IWFile> again = OpenIWFileAtPath(path.string());
    aide->OpenFileIntoDocument(again.get());
    DocMan* file = GetCurrentDocMan();
    ASSERT_NE(file, first);
    auto* offered = ObjectCast<MList>(file->AccessBlock()->GetBrushList());
    ASSERT_TRUE(offered && offered->Count() == 1);
    aide->NewDocument();
    DocMan* fresh = GetCurrentDocMan();
    ASSERT_NE(fresh, file);
    struct Case {
        const char* label;
        DocMan* target;
        const char* name;
    } const cases[] = {
        {"the name is taken", first, "Copy of Beads"},
        {"the name is free", fresh, "Beads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The target is made current first, as it would be if the user had started the import from
        // it. The brush and its block are passed in from the file's document.
        c.target->Activate();
        auto* list = ObjectCast<MList>(c.target->AccessBlock()->GetBrushList());
        auto* library = ObjectCast<SymbolLibrary>(c.target->AccessBlock()->GetSymbolLibrary());
        // The library may be missing before anything has been imported, which counts as no
        // symbols. It is fetched again after the import, when it has to exist.
        const int32_t brushesBefore = list->Count(), symbolsBefore = library ? library->Count() : 0;
        const int32_t position = c.target->GetCommandStack()->GetPosition();
        const auto before = apptest::DocumentBytes(c.target);
        ASSERT_TRUE(ImportBrushesInto(c.target, {offered->At(0)}, file->AccessBlock()));
        EXPECT_EQ(GetBrushGenerationDocument(), static_cast<DocumentContext*>(c.target))
            << "the brushes are worked with for the target now";
        c.target->NotifyChanges(true);
        EXPECT_EQ(c.target->GetCommandStack()->GetPosition(), position + 1);
        ASSERT_EQ(list->Count(), brushesBefore + 1);
        // The imported brush is expected at the end of the list. In the first document the name
        // Beads is already there, so it becomes Copy of Beads; the new document has no such brush
        // and the name stays.
        auto* added = ObjectCast<Brush>(list->At(list->Count() - 1));
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(ObjectCast<UString>(added->GetName())->GetString(), c.name);
        ASSERT_EQ(added->TipCount(), 1);
        SymbolClass* carried = added->TipAt(0)->GetSymbol();
        ASSERT_NE(carried, nullptr);
        library = ObjectCast<SymbolLibrary>(c.target->AccessBlock()->GetSymbolLibrary());
        ASSERT_NE(library, nullptr);
        // Climbs from the symbol's folder to the top. A symbol in the root ends the loop at once,
        // as its library is already the one looked for; one inside a folder goes up one parent at
        // a time. A symbol belonging to some other document would end at a different library or at
        // null.
        Object* up = carried->GetLibrary();
        for (auto* sub = ObjectCast<SymbolLibrary>(up); sub && sub != library; sub = ObjectCast<SymbolLibrary>(up))
            up = sub->GetParent();
        EXPECT_EQ(up, library) << "the tip's symbol is the document's";
        // A single undo has to remove the brush and the symbol that came with it, since both
        // belong to the one step counted above.
        c.target->UndoCommand();
        c.target->NotifyChanges(true);
        EXPECT_EQ(list->Count(), brushesBefore);
        EXPECT_EQ(library->Count(), symbolsBefore);
        EXPECT_EQ(apptest::DocumentBytes(c.target), before);
    }
    first->Activate();
    brushes->Remove(beads.get());
}

// The import dialog offers the file's brushes in the chooser and imports
// the chosen one; cancelled, or from a path that does not exist, nothing
// comes in. The export dialog with nothing chosen asks for no file.
TEST_F(SymbolLibraryPanelTest, TheBrushDialogsImportTheChosenAndExportNothingUnchosen) {
    SymbolClass* tipSymbol = MakeSymbol("Knot");
    ASSERT_NE(tipSymbol, nullptr);
    auto* brushes = ObjectCast<MList>(doc->AccessBlock()->GetBrushList());
    // The references are kept so that both brushes can be written to the file and removed at the
    // end. Rope has index 0 and Chain has index 1, and the cell click below uses that order.
    std::vector<OPtr<Brush>> made;
    for (const char* name : {"Rope", "Chain"}) {
        OPtr<Brush> brush(NewBrush(OPtr<UString>(NewUString(name)).get()));
        OPtr<BrushTip> tip(NewBrushTip(tipSymbol));
        brush->AddTip(tip.get());
        brushes->Append(brush.get());
        made.push_back(brush);
    }
    const std::filesystem::path path = dir / "ropes.iw10";
    {
        OPtr<MDirectory> folder(NewMDirectory(nullptr, dir.string()));
        OPtr<IWFile> file = NewIWFile(path.filename().string(), folder.get());
        ASSERT_TRUE(WriteBrushFile(file.get(), {made[0].get(), made[1].get()}, doc));
    }
    // Finds a dialog that is on the screen by its caption and gives 0 while there is none. The
    // driver uses it as the condition to wait for.
    auto shown = [](const char* caption) {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == caption)
                return w;
        return plat::WindowId(0);
    };
    auto press = [](plat::WindowId dialog, uint32_t id) {
        // The command is posted and not sent, so the script's action returns first and the dialog
        // closes afterwards from its own message loop.
        plat::post(dialog, plat::Ev::Command, id, id, intptr_t(plat::dlgItem(dialog, id)));
    };
    auto clickCell = [](plat::WindowId dialog, int32_t index) {
        const plat::WindowId list = plat::dlgItem(dialog, kBrushChooserItem);
        // The chooser lays out its cells row by row, and the number of columns depends on its
        // width, with one column at the least. With three columns, index 4 is column 1 of row 1.
        // Clicking 20 pixels inside the cell keeps clear of its borders.
        const int32_t columns = std::max(1, plat::clientRect(list).width() / kBrushCellWidth);
        plat::send(list, plat::Ev::ButtonDown, plat::VK_LBUTTON, 0,
                   plat::makeLparam((index % columns) * kBrushCellWidth + 20, (index / columns) * kBrushCellHeight + 20));
    };
    aide->NewDocument();
    DocMan* target = GetCurrentDocMan();
    auto* list = ObjectCast<MList>(target->AccessBlock()->GetBrushList());
    ASSERT_NE(list, nullptr);
    struct Case {
        const char* label;
        uint32_t button;
        std::vector<std::string> names;
    } const cases[] = {
        {"Chain chosen, cancelled", plat::IDCANCEL, {}},
        {"Chain chosen, imported", plat::IDOK, {"Chain"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string fileName;
        bool imported = false;
        // The script waits until the first function is true, then runs the second. The last
        // argument is the call that opens the dialog and does not return until it is closed, so
        // the answer has to come from inside its message loop.
        const bool ran = fwtest::RunDialogScript(
            "BrushImportDriver",
            {{[&] { return shown("Import Brushes") != 0; },
              [&] {
                  const plat::WindowId dlg = shown("Import Brushes");
                  fileName = plat::text(plat::dlgItem(dlg, kBrushFileNameItem));
                  clickCell(dlg, 1);
                  press(dlg, c.button);
              }}},
            [&] {
                plat::testing::ExpectModalRuns driven;
                imported = ImportBrushes(list, path.string());
            });
        EXPECT_TRUE(ran);
        EXPECT_EQ(fileName, "ropes.iw10");
        EXPECT_EQ(imported, !c.names.empty());
        std::vector<std::string> names;
        for (int32_t i = 0; i < list->Count(); ++i)
            names.push_back(ObjectCast<UString>(ObjectCast<Brush>(list->At(i))->GetName())->GetString());
        EXPECT_EQ(names, c.names);
    }
    // No script is running here. A dialog opened by this call would have nobody to answer it, so
    // the missing file has to be noticed beforehand.
    EXPECT_FALSE(ImportBrushes(list, (dir / "missing.iw10").string())) << "no file, no dialog";
    // Exporting with nothing chosen: the dialog's OK ends it, no save dialog.
    doc->Activate();
    // Starts as true, so that the check for false holds just when the export has run and said so
    // itself.
    bool exported = true;
    const bool ran = fwtest::RunDialogScript(
        "BrushExportDriver",
        {{[&] { return shown("Export Brushes") != 0; }, [&] { press(shown("Export Brushes"), plat::IDOK); }}},
        [&] {
            plat::testing::ExpectModalRuns driven;
            exported = ExportBrushes(brushes);
        });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(exported);
    for (auto& b : made)
        brushes->Remove(b.get());
}

// The scale typed in whole percent: 0 is 1 %, above 400 is 400 %.
TEST(BrushScale, TypedPercentIsHeldWithin1To400) {
    // The factor is compared within 1/65536, the smallest step of a fixed number, since 0.01 has
    // no exact value there: 0.01 times 65536 is 655.36. The values on both sides of each limit are
    // tried, 0 and 1 below, 400 and 401 above.
    struct Case {
        uint32_t typed;
        double factor;
    } const cases[] = {{0, 0.01}, {1, 0.01}, {100, 1.0}, {400, 4.0}, {401, 4.0}, {100000, 4.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(FixedToDouble(BrushScaleFromPercent(c.typed)), c.factor, 1.0 / 65536) << c.typed;
}

namespace {
// The import hook is a plain function pointer and cannot capture anything, so the test hands it
// the source block and the chosen brushes through these variables. They have to be set before the
// menu command runs.
Block* gImportSource = nullptr;
std::vector<Object*> gImportChosen;
// Takes the place of the file dialog: the list and the path are ignored, and the brushes go into
// the current document through the real import.
bool ImportForTest(MList*, const std::string&) {
    return ImportBrushesInto(GetCurrentDocMan(), gImportChosen, gImportSource);
}
}  // namespace

// The brush stroke page in the inspector: a brushed path shows its brush
// and scale; another brush chosen is one undoable step; the scale typed is
// held within 1 to 400 % (the field keeps what was typed); duplicating and
// importing show the new brushes in the list at once.
TEST_F(SymbolLibraryPanelTest, TheBrushStrokePageShowsAndAppliesBrushes) {
    SymbolClass* tipSymbol = MakeSymbol("Link");
    ASSERT_NE(tipSymbol, nullptr);
    auto* brushes = ObjectCast<MList>(doc->AccessBlock()->GetBrushList());
    std::vector<OPtr<Brush>> made;
    for (const char* name : {"Rope", "Chain"}) {
        OPtr<Brush> brush(NewBrush(OPtr<UString>(NewUString(name)).get()));
        OPtr<BrushTip> tip(NewBrushTip(tipSymbol));
        brush->AddTip(tip.get());
        brushes->Append(brush.get());
        made.push_back(brush);
    }
    Element* path = apptest::AddRectPath(doc, 50, 50, 200, 100);
    // Half the size is used so that the field must show 50, a value that differs from a plain 100
    // percent and from the limits tried later.
    OPtr<BrushStroke> stroke(NewBrushStroke(made[0].get(), kFixedOne / 2));
    path->SetAttr(PropKey(Key::kStroke), stroke.get());
    // IW_BRUSH_DOC names where this document is kept (for trying the page
    // in the program).
    if (const char* keep = std::getenv("IW_BRUSH_DOC"); keep && *keep) {
        const std::filesystem::path where(keep);
        OPtr<MDirectory> folder(NewMDirectory(nullptr, where.parent_path().string()));
        OPtr<IWFile> file = NewIWFile(where.filename().string(), folder.get());
        doc->SaveAs(file.get());
    }
    aide->DoCommand(288, nullptr, false, 0);
    auto* strokes = ObjectCast<LineSw>(app->FindPanel(classid::kLineSw));
    ASSERT_NE(strokes, nullptr);
    {
        auto* swAide = ObjectCast<DialogAide>(strokes->PeekAide());
        ASSERT_TRUE(swAide && swAide->GetSheet());
        // The switcher's sheet is brought to the front of its group before the selection is
        // published, so that the page for the stroke is chosen while the panel is in view.
        swAide->GetSheet()->GetKUITabPanel()->SelectSheet(swAide->GetSheet());
    }
    apptest::SelectAndPublish(doc, {path});
    ASSERT_EQ(strokes->GetCurrentPage()->GetClassId(), classid::kBrushLineEdit);
    // The class id checked just above is what makes this unchecked cast valid.
    auto* page = static_cast<LineEd*>(strokes->GetCurrentPage());
    auto* pageAide = ObjectCast<BrushLineEditAide>(page->PeekAide());
    ASSERT_NE(pageAide, nullptr);
    plat::WindowId w = pageAide->GetDialogWindow();
    ASSERT_TRUE(w && plat::isWindow(w));
    auto combo = [&](uint32_t code, uintptr_t wparam = 0) {
        return plat::send(plat::dlgItem(w, kBrushPageCombo), plat::Ev::Control, code, wparam, 0);
    };
    // Sends the notification a control would send to its dialog. Setting a text or a combo's
    // choice by message changes the control alone, and the page learns of it through this call.
    auto command = [&](uint32_t id, uint32_t note) { plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, note), 0); };
    EXPECT_EQ(combo(plat::CB_GETCOUNT), 2);
    EXPECT_EQ(pageAide->GetSelectedBrush(), made[0].get());
    EXPECT_EQ(plat::dlgItemText(w, kBrushPageScale), "50");
    EXPECT_NE(pageAide->Preview(), nullptr) << "the brush drawn along a line";
    // Chain chosen: one step, the path stroked with Chain at 50 %.
    int32_t position = Position();
    // Index 1 is Chain. As in Win32, choosing an item by message does not notify the dialog, so
    // the selection change is sent separately; that is what applies the brush.
    combo(plat::CB_SETCURSEL, 1);
    command(kBrushPageCombo, plat::CBN_SELCHANGE);
    EXPECT_EQ(Position(), position + 1);
    auto* applied = ObjectCast<BrushStroke>(path->GetAttr(PropKey(Key::kStroke)));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->GetBrush(), made[1].get());
    // Another brush is chosen but the scale of the old stroke is carried over, so it remains one
    // half and does not return to full size.
    EXPECT_NEAR(FixedToDouble(applied->GetScale()), 0.5, 1.0 / 65536);
    // Scales typed.
    for (auto [typed, factor] : {std::pair<const char*, double>{"0", 0.01}, {"1000", 4.0}}) {
        plat::setDlgItemText(w, kBrushPageScale, typed);
        command(kBrushPageScale, plat::EN_KILLFOCUS);
        // The stroke is read from the path again after each entry, so the check sees the stroke
        // the path has now and not the one it had before the field was left.
        applied = ObjectCast<BrushStroke>(path->GetAttr(PropKey(Key::kStroke)));
        ASSERT_NE(applied, nullptr);
        EXPECT_NEAR(FixedToDouble(applied->GetScale()), factor, 1.0 / 65536) << typed;
        EXPECT_EQ(plat::dlgItemText(w, kBrushPageScale), typed) << "the field is not rewritten";
    }
    // Duplicate: a copy joins the list and the page's combo.
    position = Position();
    pageAide->RunMenuCommand(kBrushMenuDuplicate);
    EXPECT_EQ(Position(), position + 1);
    EXPECT_EQ(brushes->Count(), 3);
    EXPECT_EQ(combo(plat::CB_GETCOUNT), 3);
    // Import through the menu: the imported brush is in the combo at once.
    // (Brushes of another document: a clipboard document's.)
    OPtr<Object> other;
    {
        // The clipboard document is created with no current document, so that it does not become
        // tied to the one being tested. The context is put back when the scope ends.
        CurrentDocContextScope none(nullptr);
        other = NewClipboardDocument();
    }
    auto* otherBrushes = ObjectCast<MList>(ClipboardBlock(other.get())->GetBrushList());
    OPtr<Brush> cord(NewBrush(OPtr<UString>(NewUString("Cord")).get()));
    otherBrushes->Append(cord.get());
    // The hooks are shared by the whole program. A copy is changed in one place, the import, and
    // the originals are put back right after the command, before any check could end the test.
    const BrushFileHooks saved = GetBrushFileHooks();
    BrushFileHooks fake = saved;
    fake.importBrushes = &ImportForTest;
    SetBrushFileHooks(fake);
    gImportSource = ClipboardBlock(other.get());
    gImportChosen = {cord.get()};
    pageAide->RunMenuCommand(kBrushMenuImport);
    SetBrushFileHooks(saved);
    gImportChosen.clear();
    // The two brushes made here and the duplicate give 3, and the imported Cord makes 4. The combo
    // is read without selecting the path again, so the page has to have noticed by itself.
    EXPECT_EQ(brushes->Count(), 4);
    EXPECT_EQ(combo(plat::CB_GETCOUNT), 4);
    otherBrushes->Remove(cord.get());
    apptest::SelectAndPublish(doc, {});
}

namespace {
// A missing brush and a brush without a name both give an empty text, so a failed lookup shows up
// as a name that does not match and not as a crash.
std::string BrushName(Brush* brush) {
    auto* name = brush ? ObjectCast<UString>(brush->GetName()) : nullptr;
    return name ? name->GetString() : std::string();
}
// The names come in the brush's own order, starting with index 0. The editing dialog shows that
// tip at the bottom of its list.
std::vector<std::string> TipNames(Brush* brush) {
    std::vector<std::string> names;
    for (int32_t i = 0; brush && i < brush->TipCount(); ++i)
        names.push_back(SymbolItemName(brush->TipAt(i)->GetSymbol()));
    return names;
}
int32_t gInUseAnswer = plat::IDYES;
// The question is replaced through a plain function pointer, so the answer is kept in a variable
// the test can change between cases.
int32_t InUseAnswer() { return gInUseAnswer; }
}  // namespace

// The page's combo follows the document's brush list while the page is
// shown: a brush added by command and undone leaves at once, a redefinition
// renames its item in place keeping the choice, and a hidden page stops
// listening.
TEST_F(SymbolLibraryPanelTest, TheBrushStrokePageFollowsTheBrushListAndItsUndo) {
    SymbolClass* link = MakeSymbol("Link");
    ASSERT_NE(link, nullptr);
    auto* brushes = ObjectCast<BrushList>(doc->AccessBlock()->GetBrushList());
    ASSERT_NE(brushes, nullptr);
    auto makeBrush = [&](const char* name) {
        OPtr<Brush> brush(NewBrush(OPtr<UString>(NewUString(name)).get()));
        // The temporary reference to the tip ends with this statement, so from here on the tip
        // lives through the brush.
        brush->AddTip(OPtr<BrushTip>(NewBrushTip(link)).get());
        return brush;
    };
    OPtr<Brush> rope = makeBrush("Rope"), chain = makeBrush("Chain");
    brushes->Append(rope.get());
    brushes->Append(chain.get());
    Element* path = apptest::AddRectPath(doc, 50, 50, 200, 100);
    // The path is stroked with Chain, the second brush. The tests below can then tell a choice
    // that was kept from one that fell back to the first item.
    path->SetAttr(PropKey(Key::kStroke), OPtr<BrushStroke>(NewBrushStroke(chain.get(), kFixedOne)).get());
    aide->DoCommand(288, nullptr, false, 0);
    auto* strokes = ObjectCast<LineSw>(app->FindPanel(classid::kLineSw));
    ASSERT_NE(strokes, nullptr);
    {
        auto* swAide = ObjectCast<DialogAide>(strokes->PeekAide());
        ASSERT_TRUE(swAide && swAide->GetSheet());
        swAide->GetSheet()->GetKUITabPanel()->SelectSheet(swAide->GetSheet());
    }
    apptest::SelectAndPublish(doc, {path});
    ASSERT_EQ(strokes->GetCurrentPage()->GetClassId(), classid::kBrushLineEdit);
    auto* pageAide = ObjectCast<BrushLineEditAide>(static_cast<LineEd*>(strokes->GetCurrentPage())->PeekAide());
    ASSERT_NE(pageAide, nullptr);
    plat::WindowId w = pageAide->GetDialogWindow();
    ASSERT_TRUE(w && plat::isWindow(w));
    // The page watches the document's list while it is shown. The rest of the test depends on it,
    // since the page is not refreshed by hand after the commands.
    EXPECT_EQ(pageAide->ObservedList(), brushes);
    // The combo's item texts, each checked to carry its brush.
    auto entries = [&] {
        std::vector<std::string> names;
        plat::WindowId combo = plat::dlgItem(w, kBrushPageCombo);
        const intptr_t count = plat::send(combo, plat::Ev::Control, plat::CB_GETCOUNT, 0, 0);
        for (intptr_t i = 0; i < count; ++i) {
            // Each item has a text and a pointer to its brush. The pointer must lead to a brush of
            // the same name, or the text gets a mark that spoils the comparison. One list of names
            // thus checks the items, their order and the pointers behind them.
            char text[256] = {};
            plat::send(combo, plat::Ev::Control, plat::CB_GETLBTEXT, uintptr_t(i), reinterpret_cast<intptr_t>(text));
            auto* data = reinterpret_cast<Object*>(plat::send(combo, plat::Ev::Control, plat::CB_GETITEMDATA, uintptr_t(i), 0));
            auto* brush = ObjectCast<Brush>(data);
            names.push_back(std::string(text) + (brush && BrushName(brush) == text ? "" : " (stale)"));
        }
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(entries(), (Names{"Rope", "Chain"}));
    EXPECT_EQ(pageAide->GetSelectedBrush(), chain.get());

    // Added by command: in the combo at once; undone: gone at once; redone.
    OPtr<Brush> cord = makeBrush("Cord");
    AddNewBrush(doc, cord.get(), false, kFixedOne);
    EXPECT_EQ(entries(), (Names{"Rope", "Chain", "Cord"}));
    Undo();
    // No call refreshes the combo between the undo and this reading, so the item can leave just
    // because the page heard of the change to the list.
    EXPECT_EQ(entries(), (Names{"Rope", "Chain"}));
    EXPECT_EQ(pageAide->GetSelectedBrush(), chain.get()) << "the choice is kept";
    doc->RedoCommand();
    EXPECT_EQ(entries(), (Names{"Rope", "Chain", "Cord"}));

    // Chain (the chosen one) redefined under a new name and back by undo:
    // renamed in place, still chosen, the preview made again.
    OPtr<Brush> links = makeBrush("Links");
    links->AddTip(OPtr<BrushTip>(NewBrushTip(link)).get());
    // The new definition goes into the existing brush and does not replace it. Links appears at
    // Chain's place, and the selected brush is still the same object as before.
    EditBrushCommand(doc, chain.get(), links.get(), true);
    EXPECT_EQ(entries(), (Names{"Rope", "Links", "Cord"}));
    EXPECT_EQ(pageAide->GetSelectedBrush(), chain.get());
    EXPECT_NE(pageAide->Preview(), nullptr);
    Undo();
    EXPECT_EQ(entries(), (Names{"Rope", "Chain", "Cord"}));

    // The chosen brush deleted: no choice and no preview left.
    DeleteBrushCommand(doc, chain.get(), true);
    // The path selected in the document had this brush. With the brush gone the page must hold
    // neither a choice nor a preview, because both would refer to something no longer in the list.
    EXPECT_EQ(entries(), (Names{"Rope", "Cord"}));
    EXPECT_EQ(pageAide->GetSelectedBrush(), nullptr);
    EXPECT_EQ(pageAide->Preview(), nullptr);
    Undo();
    // Rope, Chain, Cord has become Rope, Cord, Chain: the undo brings the brush back at the end of
    // the list, not at its former place.
    EXPECT_EQ(entries(), (Names{"Rope", "Cord", "Chain"})) << "an undone deletion appends the brush again";

    // Hidden: the page stops listening.
    pageAide->Hidden();
    EXPECT_EQ(pageAide->ObservedList(), nullptr);
    // The second check looks from the list's side. An observer left registered there would be
    // called for a page that is no longer shown.
    EXPECT_EQ(brushes->ListObserverCount(), 0);
    apptest::SelectAndPublish(doc, {});
}


// The model side of the brush editing dialog: the symbols offered for tips
// leave out one drawn with a brush of the edited brush's name; tips added,
// moved and removed; the name kept, taken or empty; the count held to
// 1 .. 500.
TEST_F(SymbolLibraryPanelTest, TheBrushEditorCoreBuildsTipsAndChecksTheName) {
    std::vector<SymbolClass*> symbols;
    for (const char* name : {"A", "B", "C", "Looped"})
        symbols.push_back(MakeSymbol(name));
    ASSERT_NE(symbols[3], nullptr);
    auto* brushes = ObjectCast<MList>(doc->AccessBlock()->GetBrushList());
    OPtr<Brush> rope(NewBrush(OPtr<UString>(NewUString("Rope")).get()));
    brushes->Append(rope.get());
    {
        // Looped's artwork is drawn with a brush named like the edited one.
        OPtr<Brush> same(NewBrush(OPtr<UString>(NewUString("Brush-01")).get()));
        // This brush is a separate object that is in no list and merely has the same name as the
        // one edited below. Looped can therefore be left out by name alone.
        OPtr<BrushStroke> stroke(NewBrushStroke(same.get(), kFixedOne));
        symbols[3]->GetContents()->SetAttr(PropKey(Key::kStroke), stroke.get());
    }
    BrushEditDlgCore core;
    OPtr<Brush> brush(NewBrush(OPtr<UString>(NewUString("Brush-01")).get()));
    // The brush is set before the symbols are collected, because its name decides which of them
    // are left out.
    core.SetBrush(brush.get());
    core.CollectSymbols(Library());
    std::vector<std::string> offered;
    for (SymbolClass* c : core.Candidates())
        offered.push_back(Name(c));
    EXPECT_EQ(offered, (std::vector<std::string>{"A", "B", "C"})) << "Looped would contain the brush itself";

    // Three symbols are offered, so the valid indexes are 0 to 2. One past the end and one before
    // the start both give null and add no tip.
    EXPECT_EQ(core.AddTip(3), nullptr);
    EXPECT_EQ(core.AddTip(-1), nullptr);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_NE(core.AddTip(i), nullptr);
    EXPECT_EQ(TipNames(brush.get()), (std::vector<std::string>{"A", "B", "C"}));
    // The first tip (the list's bottom item) up: second from the end.
    core.ShowTip(brush->TipAt(0));
    // Moving works on the tip being shown, and up means towards the end of the brush's order: A at
    // index 0 changes places with B, giving B, A, C.
    core.MoveTip(true);
    EXPECT_EQ(TipNames(brush.get()), (std::vector<std::string>{"B", "A", "C"}));
    core.ShowTip(brush->TipAt(0));
    core.MoveTip(false);
    EXPECT_EQ(TipNames(brush.get()), (std::vector<std::string>{"B", "A", "C"})) << "the first cannot go lower";
    core.ShowTip(brush->TipAt(2));
    core.MoveTip(true);
    EXPECT_EQ(TipNames(brush.get()), (std::vector<std::string>{"B", "A", "C"})) << "the last cannot go higher";
    for (auto [typed, held] : {std::pair{0, 1}, {7, 7}, {900, 500}}) {
        // The count belongs to the tip shown last, C at index 2. 0 is raised to 1, 7 stays and 900
        // is cut to 500.
        core.SetCount(typed);
        EXPECT_EQ(core.GetShownTip()->count, held) << typed;
    }
    // The tip shown is C, so it is the one removed. Afterwards no tip is shown, and the order of
    // the other two is unchanged.
    core.RemoveTip();
    EXPECT_EQ(core.GetShownTip(), nullptr);
    EXPECT_EQ(TipNames(brush.get()), (std::vector<std::string>{"B", "A"}));

    struct Case {
        const char* name;
        bool valid;
        int32_t warning;  // -1: none
    } const cases[] = {
        {"Brush-01", true, -1}, {"Rope", false, 0}, {"", false, 30}, {"Fresh", true, -1}};
    for (const Case& c : cases) {
        // Both warnings are counted before each case, so the test also sees a case that gives the
        // wrong one or gives both.
        const int32_t taken = WarningCount(0), empty = WarningCount(30);
        core.SetName(c.name);
        EXPECT_EQ(core.ValidateName(), c.valid) << c.name;
        EXPECT_EQ(WarningCount(0) - taken, c.warning == 0 ? 1 : 0) << c.name;
        EXPECT_EQ(WarningCount(30) - empty, c.warning == 30 ? 1 : 0) << c.name;
        if (c.warning == 0) {
            EXPECT_EQ(LastWarningText(), "Rope");
        }
    }
    brushes->Remove(rope.get());
}

// New Brush and Edit Brush of the brush stroke page's menu through the
// dialog with synthesized input: each is one step whose undo gives the
// document's bytes back; an edit of a brush in use changes every user on
// yes and becomes a second brush under a copy name on no; a taken name
// keeps the dialog open; cancelling changes nothing.
TEST_F(SymbolLibraryPanelTest, NewAndEditBrushRunTheDialogAsOneStep) {
    SymbolClass* link = MakeSymbol("Link");
    SymbolClass* bead = MakeSymbol("Bead");
    ASSERT_TRUE(link && bead);
    auto* brushes = ObjectCast<MList>(doc->AccessBlock()->GetBrushList());
    OPtr<Brush> rope(NewBrush(OPtr<UString>(NewUString("Rope")).get()));
    rope->AddTip(OPtr<BrushTip>(NewBrushTip(link)).get());
    brushes->Append(rope.get());
    OPtr<Brush> chain(NewBrush(OPtr<UString>(NewUString("Chain")).get()));
    chain->AddTip(OPtr<BrushTip>(NewBrushTip(link)).get());
    brushes->Append(chain.get());
    Element* path = apptest::AddRectPath(doc, 50, 50, 200, 100);
    // Rope is in use on the layer and Chain is not. Editing Rope therefore brings the question,
    // and Chain later serves as the name already taken.
    path->SetAttr(PropKey(Key::kStroke), OPtr<BrushStroke>(NewBrushStroke(rope.get(), kFixedOne)).get());
    aide->DoCommand(288, nullptr, false, 0);
    auto* strokes = ObjectCast<LineSw>(app->FindPanel(classid::kLineSw));
    ASSERT_NE(strokes, nullptr);
    {
        auto* swAide = ObjectCast<DialogAide>(strokes->PeekAide());
        ASSERT_TRUE(swAide && swAide->GetSheet());
        swAide->GetSheet()->GetKUITabPanel()->SelectSheet(swAide->GetSheet());
    }
    apptest::SelectAndPublish(doc, {path});
    ASSERT_EQ(strokes->GetCurrentPage()->GetClassId(), classid::kBrushLineEdit);
    auto* pageAide = ObjectCast<BrushLineEditAide>(static_cast<LineEd*>(strokes->GetCurrentPage())->PeekAide());
    ASSERT_NE(pageAide, nullptr);
    auto shown = [] {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Brush")
                return w;
        return plat::WindowId(0);
    };
    auto send = [](plat::WindowId dlg, uint32_t id, uint32_t note = 0) {
        // Sending runs the dialog's handler before returning, so the effect can be checked in the
        // next statement. The buttons that close the dialog are posted by the other helper, which
        // lets the script's action finish first.
        plat::send(dlg, plat::Ev::Command, id, plat::makeWparam(id, note), intptr_t(plat::dlgItem(dlg, id)));
    };
    auto press = [](plat::WindowId dlg, uint32_t id) {
        plat::post(dlg, plat::Ev::Command, id, id, intptr_t(plat::dlgItem(dlg, id)));
    };
    auto tips = [](plat::WindowId dlg) {
        return plat::send(plat::dlgItem(dlg, kBrushEditTips), plat::Ev::Control, plat::LB_GETCOUNT, 0, 0);
    };
    // Runs a menu command of the page with the dialog answered by act.
    auto run = [&](uint32_t menu, const std::function<void(plat::WindowId)>& act) {
        bool ran = fwtest::RunDialogScript("BrushEditDriver", {{[&] { return shown() != 0; }, [&] { act(shown()); }}},
                                           [&] {
                                               plat::testing::ExpectModalRuns driven;
                                               pageAide->RunMenuCommand(menu);
                                           });
        EXPECT_TRUE(ran);
    };

    // New: named Brush-01, Bead (the second symbol offered) as its only tip,
    // applied to the path.
    int32_t position = Position();
    auto before = apptest::DocumentBytes(doc);
    std::string offeredName;
    // Starts as true, so the check after the run can hold just if the dialog has appeared and its
    // OK button was found disabled.
    bool okAtFirst = true;
    run(kBrushMenuNew, [&](plat::WindowId dlg) {
        offeredName = plat::dlgItemText(dlg, kBrushEditName);
        okAtFirst = plat::isEnabled(plat::dlgItem(dlg, plat::IDOK));
        // The Add button opens a menu that does not return until something is chosen, so the keys
        // have to be prepared before the button is pressed. The first Down marks the first symbol,
        // the second Down marks Bead, and Return takes it.
        plat::testing::repeatUntil(
            [] { return plat::testing::pressInShownMenu({plat::VK_DOWN, plat::VK_DOWN, plat::VK_RETURN}); });
        send(dlg, kBrushEditAdd);
        EXPECT_EQ(tips(dlg), 1);
        EXPECT_TRUE(plat::isEnabled(plat::dlgItem(dlg, plat::IDOK)));
        press(dlg, plat::IDOK);
    });
    EXPECT_EQ(offeredName, "Brush-01");
    EXPECT_FALSE(okAtFirst) << "no tips yet";
    doc->NotifyChanges(true);
    // Adding the brush to the list and stroking the path with it count as one step together, so
    // the one undo below has to take back both.
    EXPECT_EQ(Position(), position + 1);
    ASSERT_EQ(brushes->Count(), 3);
    auto* made = ObjectCast<Brush>(brushes->At(2));
    EXPECT_EQ(BrushName(made), "Brush-01");
    EXPECT_EQ(TipNames(made), (std::vector<std::string>{"Bead"}));
    auto* stroke = ObjectCast<BrushStroke>(path->GetAttr(PropKey(Key::kStroke)));
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->GetBrush(), made);
    EXPECT_EQ(pageAide->GetSelectedBrush(), made);
    Undo();
    EXPECT_EQ(Position(), position);
    EXPECT_EQ(brushes->Count(), 2);
    EXPECT_EQ(apptest::DocumentBytes(doc), before);

    // Edit Rope, which the path uses: its tip switched to repeat.
    apptest::SelectAndPublish(doc, {path});
    SetBrushInUseQuestionForTesting(&InUseAnswer);
    struct Case {
        const char* label;
        int32_t answer;
        int32_t brushCount;
        const char* newName;  // the added brush's name, or null
    } const cases[] = {
        {"yes: every use changes", plat::IDYES, 2, nullptr},
        {"no: a second brush", plat::IDNO, 3, "Copy of Rope"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The undo of the previous case and the new selection at the end of the loop must have
        // brought Rope back as the page's choice, since the menu command edits the selected brush.
        ASSERT_EQ(pageAide->GetSelectedBrush(), rope.get());
        gInUseAnswer = c.answer;
        position = Position();
        before = apptest::DocumentBytes(doc);
        run(kBrushMenuEdit, [&](plat::WindowId dlg) {
            EXPECT_EQ(plat::dlgItemText(dlg, kBrushEditName), "Rope");
            EXPECT_EQ(tips(dlg), 1);
            send(dlg, kBrushEditRepeat);
            press(dlg, plat::IDOK);
        });
        doc->NotifyChanges(true);
        EXPECT_EQ(Position(), position + 1);
        EXPECT_EQ(brushes->Count(), c.brushCount);
        auto* used = ObjectCast<BrushStroke>(path->GetAttr(PropKey(Key::kStroke)));
        ASSERT_TRUE(used && used->GetBrush());
        auto* usedBrush = ObjectCast<Brush>(used->GetBrush());
        ASSERT_NE(usedBrush, nullptr);
        EXPECT_EQ(BrushName(usedBrush), "Rope");
        // On yes Rope itself is changed, so the path's brush repeats its tip. On no Rope keeps the
        // stretched tip it was made with, and the change goes to the copy at index 2.
        EXPECT_EQ(usedBrush->TipAt(0)->mode, c.newName ? kBrushTipStretch : kBrushTipRepeat);
        if (c.newName) {
            auto* added = ObjectCast<Brush>(brushes->At(2));
            EXPECT_EQ(BrushName(added), c.newName);
            EXPECT_EQ(added->TipAt(0)->mode, kBrushTipRepeat);
        }
        Undo();
        EXPECT_EQ(Position(), position);
        EXPECT_EQ(brushes->Count(), 2);
        EXPECT_EQ(apptest::DocumentBytes(doc), before);
        apptest::SelectAndPublish(doc, {path});
    }
    SetBrushInUseQuestionForTesting(nullptr);

    // A taken name keeps the dialog open; Cancel then changes nothing.
    position = Position();
    const int32_t taken = WarningCount(0);
    bool stillOpen = false;
    run(kBrushMenuEdit, [&](plat::WindowId dlg) {
        // Setting the text does not tell the dialog about it, so the change notification is sent
        // separately, as typing would cause it.
        plat::setDlgItemText(dlg, kBrushEditName, "Chain");
        send(dlg, kBrushEditName, plat::EN_CHANGE);
        // OK is sent and not posted here. The refusal has then already happened when the next
        // statement looks whether the dialog is still open.
        send(dlg, plat::IDOK);
        stillOpen = plat::isWindow(dlg) && plat::isVisible(dlg);
        press(dlg, plat::IDCANCEL);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(WarningCount(0), taken + 1);
    EXPECT_EQ(Position(), position);
    EXPECT_EQ(BrushName(rope.get()), "Rope");
    apptest::SelectAndPublish(doc, {});
    brushes->Remove(rope.get());
    brushes->Remove(chain.get());
}

namespace {
int32_t gOfferAnswer = plat::IDCANCEL;
int32_t OfferAnswer() { return gOfferAnswer; }
int32_t gImports = 0;
// Counts how often the import is asked for and reports that nothing was imported, so no file
// dialog opens and the brush list stays empty for the next case.
bool CountImport(MList*, const std::string&) {
    ++gImports;
    return false;
}
}  // namespace

// A document without brushes is offered one: with symbols, yes opens the
// brush dialog, no the brush import, cancel nothing; without symbols the
// import comes at once.
TEST_F(SymbolLibraryPanelTest, ADocumentWithoutBrushesIsOfferedOne) {
    auto* brushes = ObjectCast<MList>(doc->AccessBlock()->GetBrushList());
    ASSERT_EQ(brushes->Count(), 0);
    const BrushFileHooks saved = GetBrushFileHooks();
    BrushFileHooks fake = saved;
    fake.importBrushes = &CountImport;
    SetBrushFileHooks(fake);
    SetOfferNewBrushAnswerForTesting(&OfferAnswer);
    gImports = 0;
    // The library has no symbols yet, so there is nothing a new brush could be made of. This call
    // goes to the import without a question, and no dialog script is needed.
    OfferNewBrush(doc, brushes);
    EXPECT_EQ(gImports, 1) << "no symbols: the import at once";
    // From here on there is a symbol, so the question is asked and its answer decides what
    // follows.
    ASSERT_NE(MakeSymbol("Link"), nullptr);
    struct Case {
        int32_t answer;
        int32_t imports;
        bool dialog;
    } const cases[] = {{plat::IDCANCEL, 0, false}, {plat::IDNO, 1, false}, {plat::IDYES, 0, true}};
    for (const Case& c : cases) {
        gOfferAnswer = c.answer;
        gImports = 0;
        bool dialogShown = false;
        // The result is not checked, because in two of the three cases no dialog appears and the
        // script has nothing to do. The flag set in its action tells the cases apart.
        fwtest::RunDialogScript("BrushOfferDriver",
                                {{[&] {
                                      for (plat::WindowId w : plat::topLevels())
                                          if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Brush")
                                              return true;
                                      return false;
                                  },
                                  [&] {
                                      dialogShown = true;
                                      for (plat::WindowId w : plat::topLevels())
                                          if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Brush")
                                              plat::post(w, plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL, 0);
                                  }}},
                                [&] {
                                    plat::testing::ExpectModalRuns driven;
                                    OfferNewBrush(doc, brushes);
                                });
        EXPECT_EQ(gImports, c.imports) << c.answer;
        EXPECT_EQ(dialogShown, c.dialog) << c.answer;
        EXPECT_EQ(brushes->Count(), 0) << "cancelled dialog, fake import";
    }
    SetOfferNewBrushAnswerForTesting(nullptr);
    SetBrushFileHooks(saved);
}

namespace {
int32_t gFromSelectionAnswer = plat::IDYES;
int32_t gFromSelectionAsked = 0;
int32_t FromSelectionAnswer() {
    ++gFromSelectionAsked;
    return gFromSelectionAnswer;
}
// Looks for the very element, by pointer, among those directly on the default layer. An element
// inside a group is not found, nor is an equal copy.
bool OnLayer(DocMan* doc, Element* e) {
    Element* layer = doc->GetDefaultLayer();
    for (int16_t i = 0; layer && i < layer->GetCount(); ++i)
        if (layer->GetElem(i) == e)
            return true;
    return false;
}
// Counts the posted errors with one code, so that other errors waiting in the same list do not
// disturb the check.
int32_t PendingErrorsOf(int32_t code) {
    int32_t n = 0;
    for (int32_t i = 0; i < PendingErrorCount(); ++i)
        n += PendingErrorAt(i).code == code ? 1 : 0;
    return n;
}
}  // namespace

// Modify > Brush > New Brush (804) makes a brush from the selection: a lone
// instance gives a tip of its symbol without a question; other artwork
// becomes a new symbol after the question (yes keeps the artwork, no puts
// an instance in its place, cancel does nothing), and that symbol enters
// the library in the brush's own step, so one undo takes both out and
// gives the document's bytes back. Nothing selected: error 73, no dialog.
TEST_F(SymbolLibraryPanelTest, NewBrushFromTheSelectionIsOneStepWithItsSymbol) {
    SymbolClass* bead = MakeSymbol("Bead", nullptr, true);
    ASSERT_NE(bead, nullptr);
    // Placing the symbol has left its instance selected, and this is the moment to fetch it,
    // before anything else is selected.
    List* placed = doc->GetSelection();
    ASSERT_TRUE(placed && placed->Count() == 1);
    Element* instance = ObjectCast<SymbolInstance>(placed->At(0));
    ASSERT_NE(instance, nullptr);
    Element* path = apptest::AddRectPath(doc, 300, 80, 120, 40);
    auto* brushes = ObjectCast<MList>(doc->AccessBlock()->GetBrushList());
    SetFromSelectionAnswerForTesting(&FromSelectionAnswer);
    auto shown = [] {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == "Brush")
                return w;
        return plat::WindowId(0);
    };
    struct Case {
        const char* label;
        Element* selected;
        int32_t answer;
        uint32_t button;     // what the dialog is closed with
        bool asked, dialog;  // whether the question and the dialog came
        int32_t newSymbols;  // symbols the step adds to the library
        bool error;          // error 73 posted
        bool replaced;       // the artwork gave way to an instance
    } const cases[] = {
        {"nothing selected", nullptr, plat::IDYES, plat::IDOK, false, false, 0, true, false},
        {"a lone instance", instance, plat::IDCANCEL, plat::IDOK, false, true, 0, false, false},
        {"artwork, question cancelled", path, plat::IDCANCEL, plat::IDOK, true, false, 0, false, false},
        {"artwork, yes", path, plat::IDYES, plat::IDOK, true, true, 1, false, false},
        {"artwork, no", path, plat::IDNO, plat::IDOK, true, true, 1, false, true},
        {"artwork, dialog cancelled", path, plat::IDYES, plat::IDCANCEL, true, true, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ClearPendingErrors();
        if (c.selected)
            apptest::SelectAndPublish(doc, {c.selected});
        else
            apptest::SelectAndPublish(doc, {});
        gFromSelectionAnswer = c.answer;
        // Both the number of questions and the dialog are recorded afresh for each case, as a
        // question asked twice would be as wrong as one left out.
        gFromSelectionAsked = 0;
        const int32_t position = Position(), brushCount = brushes->Count(), symbolCount = Library()->Count();
        const auto before = apptest::DocumentBytes(doc);
        int32_t tipsShown = -1;
        std::string nameShown;
        bool dialogShown = false;
        fwtest::RunDialogScript("BrushFromSelectionDriver",
                                {{[&] { return shown() != 0; },
                                  [&] {
                                      plat::WindowId dlg = shown();
                                      dialogShown = true;
                                      tipsShown = int32_t(plat::send(plat::dlgItem(dlg, kBrushEditTips),
                                                                     plat::Ev::Control, plat::LB_GETCOUNT, 0, 0));
                                      nameShown = plat::dlgItemText(dlg, kBrushEditName);
                                      plat::post(dlg, plat::Ev::Command, c.button, c.button,
                                                 intptr_t(plat::dlgItem(dlg, c.button)));
                                  }}},
                                [&] {
                                    // The guard for modal runs is set just for the cases that are
                                    // meant to open the dialog. The others run the menu command
                                    // without it.
                                    if (c.dialog) {
                                        plat::testing::ExpectModalRuns driven;
                                        GetCurrentMenuBar()->DispatchCommand(804);
                                    } else {
                                        GetCurrentMenuBar()->DispatchCommand(804);
                                    }
                                });
        doc->NotifyChanges(true);
        EXPECT_EQ(gFromSelectionAsked, c.asked ? 1 : 0);
        EXPECT_EQ(dialogShown, c.dialog);
        EXPECT_EQ(PendingErrorsOf(73), c.error ? 1 : 0);
        if (c.dialog) {
            EXPECT_EQ(tipsShown, 1) << "the dialog opens with the selection's tip";
            EXPECT_EQ(nameShown, "Brush-01");
        }
        // A brush comes about just when the dialog appeared and was closed with OK. The checks on
        // the stack, the list and the undo all follow from this.
        const bool made = c.dialog && c.button == plat::IDOK;
        EXPECT_EQ(Position(), position + (made ? 1 : 0));
        EXPECT_EQ(brushes->Count(), brushCount + (made ? 1 : 0));
        EXPECT_EQ(Library()->Count(), symbolCount + c.newSymbols);
        if (made) {
            auto* brush = ObjectCast<Brush>(brushes->At(brushes->Count() - 1));
            ASSERT_TRUE(brush && brush->TipCount() == 1);
            SymbolClass* tipSymbol = brush->TipAt(0)->GetSymbol();
            ASSERT_NE(tipSymbol, nullptr);
            if (c.newSymbols == 0) {
                EXPECT_EQ(tipSymbol, bead);
            } else {
                EXPECT_NE(tipSymbol, bead);
                EXPECT_EQ(tipSymbol->GetLibrary(), Library()) << "the new symbol is in the library";
            }
            List* after = doc->GetSelection();
            ASSERT_TRUE(after && after->Count() == 1);
            // In the case of the lone instance the selection afterwards is an instance as well,
            // but the old one. Comparing with it keeps that case from being taken for a
            // replacement.
            EXPECT_EQ(ObjectCast<SymbolInstance>(after->At(0)) != nullptr && after->At(0) != instance, c.replaced);
            EXPECT_EQ(OnLayer(doc, path), !c.replaced);
            // One undo has to remove the brush and its new symbol together and to put the path
            // back where an instance had taken its place.
            Undo();
            EXPECT_EQ(Position(), position);
            EXPECT_EQ(brushes->Count(), brushCount);
            EXPECT_EQ(Library()->Count(), symbolCount);
            EXPECT_TRUE(OnLayer(doc, path));
        }
        // This is checked for the cases that made nothing too: a refused or cancelled command must
        // leave the document's bytes as they were.
        EXPECT_EQ(apptest::DocumentBytes(doc), before);
    }
    ClearPendingErrors();
    SetFromSelectionAnswerForTesting(nullptr);
    apptest::SelectAndPublish(doc, {});
}

// Modify > Brush's second item (805) is offered while the selection holds
// a brushed element, also inside a group, and releases it to its artwork
// as one step.
TEST_F(SymbolLibraryPanelTest, TheModifyMenuReleasesSelectedBrushes) {
    SymbolClass* link = MakeSymbol("Link");
    ASSERT_NE(link, nullptr);
    auto* brushes = ObjectCast<MList>(doc->AccessBlock()->GetBrushList());
    OPtr<Brush> rope(NewBrush(OPtr<UString>(NewUString("Rope")).get()));
    rope->AddTip(OPtr<BrushTip>(NewBrushTip(link)).get());
    brushes->Append(rope.get());
    Element* plain = apptest::AddRectPath(doc, 40, 300, 100, 40);
    Element* brushed = apptest::AddRectPath(doc, 50, 50, 200, 100);
    brushed->SetAttr(PropKey(Key::kStroke), OPtr<BrushStroke>(NewBrushStroke(rope.get(), kFixedOne)).get());
    // Asks the menu bar anew at each call, so the answer fits the selection published just before.
    auto offered = [&] { return GetCurrentMenuBar()->IsItemEnabled(MenuItemPath(805), 805); };
    apptest::SelectAndPublish(doc, {plain});
    EXPECT_FALSE(offered()) << "nothing brushed";
    // A plain element is selected along with the brushed one. One brushed element is enough to
    // offer the command, and the plain one must come through it untouched.
    apptest::SelectAndPublish(doc, {plain, brushed});
    EXPECT_TRUE(offered());
    const int32_t position = Position();
    const auto before = apptest::DocumentBytes(doc);
    GetCurrentMenuBar()->DispatchCommand(805);
    doc->NotifyChanges(true);
    EXPECT_EQ(Position(), position + 1);
    EXPECT_FALSE(OnLayer(doc, brushed)) << "replaced by its artwork";
    EXPECT_TRUE(OnLayer(doc, plain));
    EXPECT_FALSE(offered()) << "the released artwork has no brush";
    Undo();
    EXPECT_TRUE(OnLayer(doc, brushed));
    EXPECT_EQ(apptest::DocumentBytes(doc), before);
    apptest::SelectAndPublish(doc, {});
    // The brush was added to the list directly, so the undo above has not removed it and it is
    // taken out here.
    brushes->Remove(rope.get());
}

namespace {
int32_t gDeleteAnswer = plat::IDYES;
int32_t gDeleteAsked = 0;
int32_t DeleteAnswer() {
    ++gDeleteAsked;
    return gDeleteAnswer;
}
}  // namespace

// The brush stroke page's Delete: a brush a style strokes with stays
// (warning 29); a brush in use asks: yes releases its users to plain
// artwork, no deletes them, cancel keeps everything; a brush used only
// inside a symbol asks too and no deletes the brush only; an unused brush
// goes without a question. Each deletion is one step that undo takes back
// to the same bytes.
TEST_F(SymbolLibraryPanelTest, DeletingABrushAsksWhenItIsInUse) {
    SymbolClass* link = MakeSymbol("Link");
    SymbolClass* holder = MakeSymbol("Holder");
    ASSERT_TRUE(link && holder);
    Block* block = doc->AccessBlock();
    auto* brushes = ObjectCast<BrushList>(block->GetBrushList());
    SetDeleteBrushAnswerForTesting(&DeleteAnswer);
    // Says where the brush is used while it is being deleted. The loop sets up that one use, and
    // after the checks takes it away again.
    enum Use { kUnused, kOnLayer, kInSymbol, kByStyle };
    struct Case {
        const char* label;
        Use use;
        int32_t answer;
        bool asked, deleted;
        bool userOnLayer;  // the brushed path still on the layer
        int32_t released;  // plain artwork elements added to the layer
    } const cases[] = {
        {"unused", kUnused, plat::IDCANCEL, false, true, false, 0},
        {"on a layer, cancel", kOnLayer, plat::IDCANCEL, true, false, true, 0},
        {"on a layer, yes: released", kOnLayer, plat::IDYES, true, true, false, 1},
        {"on a layer, no: deleted", kOnLayer, plat::IDNO, true, true, false, 0},
        {"inside a symbol, no: the brush only", kInSymbol, plat::IDNO, true, true, false, 0},
        {"by a style", kByStyle, plat::IDYES, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OPtr<Brush> brush(NewBrush(OPtr<UString>(NewUString("Rope")).get()));
        brush->AddTip(OPtr<BrushTip>(NewBrushTip(link)).get());
        brushes->Append(brush.get());
        OPtr<BrushStroke> stroke(NewBrushStroke(brush.get(), kFixedOne));
        Element* user = nullptr;
        OPtr<StylePropLst> style;
        if (c.use == kOnLayer) {
            user = apptest::AddRectPath(doc, 50, 50, 200, 100);
            user->SetAttr(PropKey(Key::kStroke), stroke.get());
            // Seeded: the first artwork would store a seed of its own.
            const TagValue seed = TagValue::Int(165);
            user->PutTag(tag::kRandomSeed, &seed);
        } else if (c.use == kInSymbol) {
            // The stroke is set on the symbol's contents and not on an element of the layer, so
            // the brush is in use although nothing on the layer has it.
            holder->GetContents()->SetAttr(PropKey(Key::kStroke), stroke.get());
        } else if (c.use == kByStyle) {
            style = OPtr<StylePropLst>(NewStylePropLst(OPtr<UString>(NewUString("Roped")).get()));
            style->Set(PropKey(Key::kStroke), stroke.get());
            block->GetStyleList()->Append(style.get());
        }
        gDeleteAnswer = c.answer;
        gDeleteAsked = 0;
        const int32_t position = Position(), warnings = WarningCount(29);
        // The layer gathers elements from one case to the next, so the count is taken afresh and
        // the checks use differences.
        const int16_t onLayer = doc->GetDefaultLayer()->GetCount();
        const auto before = apptest::DocumentBytes(doc);
        DeleteBrush(doc, brush.get());
        doc->NotifyChanges(true);
        EXPECT_EQ(gDeleteAsked, c.asked ? 1 : 0);
        EXPECT_EQ(WarningCount(29), warnings + (c.use == kByStyle ? 1 : 0));
        EXPECT_EQ(brushes->IndexOf(brush.get()) < 0, c.deleted);
        EXPECT_EQ(Position(), position + (c.deleted ? 1 : 0));
        if (user) {
            EXPECT_EQ(OnLayer(doc, user), c.userOnLayer);
            // From n elements, cancel leaves n. Yes takes the brushed path away and adds one
            // released element, n - 1 + 1, and no takes the path away without a replacement, n -
            // 1.
            EXPECT_EQ(doc->GetDefaultLayer()->GetCount(), onLayer - (c.userOnLayer ? 0 : 1) + c.released);
        }
        if (c.use == kInSymbol) {
            EXPECT_TRUE(ElementsHaveBrush({holder->GetContents()})) << "the symbol keeps its artwork";
        }
        if (c.deleted) {
            Undo();
            // The undo puts the brush at the end of the list. It had been added last, so that is
            // also its old place, and the bytes can match the earlier ones.
            EXPECT_EQ(brushes->IndexOf(brush.get()), brushes->Count() - 1);
            if (user) {
                EXPECT_TRUE(OnLayer(doc, user));
            }
        }
        EXPECT_EQ(apptest::DocumentBytes(doc), before);
        if (style)
            block->GetStyleList()->Remove(style.get());
        // The stroke is taken off the holder's contents so that the next case does not start with
        // a use left over from this one.
        if (c.use == kInSymbol)
            holder->GetContents()->SetAttr(PropKey(Key::kStroke), nullptr);
        if (user)
            apptest::SelectAndPublish(doc, {});
        // In each case the brush is back in the list at this point, either never deleted or
        // restored by the undo. It is removed directly so that the next case can use the name Rope
        // again.
        brushes->Remove(brush.get());
    }
    SetDeleteBrushAnswerForTesting(nullptr);
}

}  // namespace symbol_library_panel_test
