// The Library panel in the running application on Qt's offscreen platform:
// Window > Symbol Library opens the panel on the current document's symbol
// library; the tree's rows follow the library (seeded folders and symbols,
// names, use counts, folders' contents, additions, removals, renamings);
// the panel's commands (new folder, new symbol, duplicate, move, rename,
// delete) are each one undoable step whose undo gives back the document's
// container bytes; instances selected in the document select their symbol;
// Control- and Shift-clicks select several rows; a double click on a symbol
// row opens its editing window.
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
#include "Win/Panels/SymbolLibraryPanel.h"
#include "Win/Panels/SymbolTree.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tests/support/AppDocumentTest.h"
#include "tests/support/DocumentEditing.h"

namespace symbol_library_panel_test {

using namespace iw;

class SymbolLibraryPanelTest : public apptest::AppDocumentTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWithDocument("iw-symlib"));
        ASSERT_TRUE(aide->DoCommand(792, nullptr, false, 0)) << "Window > Symbol Library";
        panel = ObjectCast<SymbolLibraryPanel>(app->FindPanel(classid::kSymbolLibraryPanel));
        ASSERT_NE(panel, nullptr);
        pa = ObjectCast<SymbolLibraryPanelAide>(panel->PeekAide());
        ASSERT_NE(pa, nullptr);
        ASSERT_NE(pa->Tree().Window(), 0u);
    }
    void TearDown() override {
        ClearPendingErrors();
        SetPrefByName("SymbolLibPanelShowGraphics", "Yes");
        AppDocumentTest::TearDown();
    }
    SymbolLibrary* Library() { return ObjectCast<SymbolLibrary>(doc->AccessBlock()->GetSymbolLibrary()); }
    SymbolTree& Tree() { return pa->Tree(); }
    static std::string Name(Object* item) { return SymbolItemName(item); }
    std::vector<std::string> Shown() {
        std::vector<std::string> names;
        for (Object* item : Tree().ShownItems())
            names.push_back(Name(item));
        return names;
    }
    // A symbol made from a new rectangle (the rectangle replaced by an
    // instance when place is set), in the folder or the root.
    SymbolClass* MakeSymbol(const std::string& name, SymbolLibrary* folder = nullptr, bool place = false) {
        Element* r = apptest::AddRectPath(doc, 100, 100, 40, 30);
        {
            // Filled, so that the artwork shows in previews and on pages.
            CurrentDocContextScope scope(doc);
            OPtr<Color6> colour(NewColor6());
            colour->SetRGB(0x2000, 0x6000, 0xE000);
            OPtr<BasicFill> fill(MakeBasicFill(colour.get()));
            r->SetAttr(PropKey(Key::kFill), fill.get());
        }
        apptest::SelectAndPublish(doc, {r});
        SymbolClass* s = NewSymbolFromSelection(doc, place, folder);
        EXPECT_NE(s, nullptr);
        if (!place) {
            doc->SetSelection(nullptr, true);
            doc->NotifyChanges(true);
        }
        if (s) {
            OPtr<UString> n(NewUString(name.c_str()));
            RenameSymbolItem(doc, Library(), s, n.get());
        }
        return s;
    }
    SymbolLibrary* MakeFolder(SymbolLibrary* in = nullptr) {
        return NewSymbolLibraryCmd(doc, Library(), in);
    }
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    void Undo() {
        doc->UndoCommand();
        doc->NotifyChanges(true);
    }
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
        e.wparam = keys | plat::MK_LBUTTON;
        e.lparam = plat::makeLparam(rect.rect.left + 3, (rect.rect.top + rect.rect.bottom) / 2);
        plat::dispatch(e);
        e.kind = plat::Ev::ButtonUp;
        e.wparam = keys;
        plat::dispatch(e);
    }
    SymbolLibraryPanel* panel = nullptr;
    SymbolLibraryPanelAide* pa = nullptr;
};

TEST_F(SymbolLibraryPanelTest, TreeFollowsSeededFoldersAndSymbols) {
    ASSERT_EQ(pa->GetLibrary(), Library());
    EXPECT_TRUE(Shown().empty());
    // Seeded: a few folders, some nested, and symbols spread over them.
    std::mt19937 random(1651);
    std::vector<SymbolLibrary*> folders{nullptr};
    for (int i = 0; i < 4; ++i) {
        SymbolLibrary* parent = folders[random() % folders.size()];
        SymbolLibrary* f = MakeFolder(parent);
        ASSERT_NE(f, nullptr);
        f->SetExpanded(1);
        folders.push_back(f);
    }
    std::vector<SymbolClass*> symbols;
    for (int i = 0; i < 8; ++i)
        symbols.push_back(MakeSymbol("S" + std::to_string(i), folders[random() % folders.size()]));
    // Every library item has one row, in its folder, with its texts.
    std::function<void(SymbolLibrary*, uintptr_t)> check = [&](SymbolLibrary* lib, uintptr_t parentRow) {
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
                EXPECT_EQ(Tree().CellText(item, 1), "0  ");
                EXPECT_FALSE(Tree().CellText(item, 2).empty()) << "the date";
            }
        }
    };
    check(Library(), 0);
    // A fresh fill from the library gives the same rows in the same order.
    const std::vector<std::string> before = Shown();
    Tree().SetLibrary(nullptr);
    EXPECT_TRUE(Shown().empty());
    Tree().SetLibrary(Library());
    EXPECT_EQ(Shown(), before);
    // The count column follows instances.
    SymbolClass* used = symbols.front();
    OPtr<SymbolInstance> instance(NewSymbolInstance(used));
    doc->InsertElement(instance.get(), doc->GetDefaultLayer(), 0x7FFF);
    EXPECT_EQ(Tree().CellText(used, 1), "1  ");
    // Removing a folder removes all its rows.
    SymbolLibrary* top = folders[1];
    std::vector<Object*> inside;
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
    Undo();
    EXPECT_NE(Tree().FindRow(top), 0u);
    for (Object* item : inside)
        EXPECT_NE(Tree().FindRow(item), 0u) << Name(item);
}

TEST_F(SymbolLibraryPanelTest, RowsSortByNameAndNewRowsTakeTheirPlace) {
    MakeSymbol("b");
    MakeSymbol("d");
    SymbolLibrary* folder = MakeFolder();
    ASSERT_NE(folder, nullptr);
    OPtr<UString> fname(NewUString("c"));
    RenameSymbolItem(doc, Library(), folder, fname.get());
    MakeSymbol("a");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "c", "d"}));
    // A symbol appended to a folder opens it and shows under it.
    MakeSymbol("e", folder);
    EXPECT_EQ(folder->IsExpanded(), 1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "c", "e", "d"}));
    // Closing the folder through the control writes its flag.
    plat::send(Tree().Window(), plat::Ev::Control, plat::TVM_SELECTITEM, plat::TVGN_CARET,
               intptr_t(Tree().FindRow(folder)));
    Tree().ToggleCurrentFolder();
    EXPECT_EQ(folder->IsExpanded(), 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Without sorting, the library's order stays for a new fill.
    Tree().SetSorted(false);
    Tree().SetLibrary(nullptr);
    Tree().SetLibrary(Library());
    std::vector<std::string> order;
    for (int32_t i = 0; i < Library()->Count(); ++i)
        order.push_back(Name(Library()->At(i)));
    EXPECT_EQ(Shown(), order);
}

TEST_F(SymbolLibraryPanelTest, CommandsAreUndoableStepsThatRestoreTheDocument) {
    SymbolClass* a = MakeSymbol("A");
    SymbolLibrary* folder = MakeFolder();
    ASSERT_NE(folder, nullptr);
    Element* loose = apptest::AddRectPath(doc, 10, 10, 20, 20);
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
             Tree().SelectItems({a});
             pa->RunCommand(kSymbolLibMenuDuplicate);
         },
         [&] {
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
             apptest::SelectAndPublish(doc, {loose});
             Tree().SelectItems({folder});
             pa->RunCommand(kSymbolLibNewSymbol);
         },
         [&] { EXPECT_EQ(folder->Count(), 1); }},
    };
    for (const Case& c : cases) {
        const int32_t position = Position();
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
        EXPECT_NE(Tree().FindRow(a), 0u) << c.label;
    }
}

TEST_F(SymbolLibraryPanelTest, RefusedMovesAndNamesDoNothing) {
    SymbolLibrary* outer = MakeFolder();
    SymbolLibrary* inner = MakeFolder(outer);
    ASSERT_NE(inner, nullptr);
    SymbolClass* b = MakeSymbol("B");
    const int32_t position = Position();
    OPtr<MList> items(NewMList(classid::kObject));
    items->Append(outer);
    EXPECT_EQ(MoveSymbolItems(doc, inner, items.get()), 0) << "into its own sub-folder";
    EXPECT_EQ(MoveSymbolItems(doc, outer, items.get()), 0) << "into itself";
    OPtr<UString> taken(NewUString("B"));
    EXPECT_FALSE(RenameSymbolItem(doc, Library(), outer, taken.get())) << "a name the library holds";
    EXPECT_EQ(Position(), position);
    EXPECT_EQ(inner->GetParent(), outer);
    // Duplicating "B" thrice: the copy prefix, then (2), (3).
    for (int i = 0; i < 3; ++i) {
        OPtr<MList> one(NewMList(classid::kObject));
        one->Append(b);
        EXPECT_EQ(DuplicateSymbolItems(doc, Library(), nullptr, one.get()), 1);
    }
    for (const char* name : {"Copy of B", "Copy of B(2)", "Copy of B(3)"})
        EXPECT_NE(SymbolLibrary::FindByName(Library(), OPtr<UString>(NewUString(name)).get(), true), nullptr)
            << name;
}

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
    EXPECT_EQ(Tree().GetSelectedItems(), (std::vector<Object*>{a, b}));
    Click(a, plat::MK_CONTROL);
    EXPECT_EQ(Tree().GetSelectedItems(), (std::vector<Object*>{b}));
    Click(a);
    Click(c, plat::MK_SHIFT);
    EXPECT_EQ(Tree().GetSelectedItems(), (std::vector<Object*>{a, b, c}));
    // Renaming in place: Escape keeps the name, Return takes the text.
    Click(b);
    Tree().BeginRename(false);
    ASSERT_NE(Tree().RenameEdit(), 0u);
    plat::setText(Tree().RenameEdit(), "Bee");
    plat::Event key;
    key.window = Tree().RenameEdit();
    key.kind = plat::Ev::KeyDown;
    key.wparam = plat::VK_ESCAPE;
    plat::dispatch(key);
    EXPECT_EQ(Tree().RenameEdit(), 0u);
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
    Click(c, 0, plat::Ev::ButtonDblClk);
    EXPECT_NE(c->CurrentEditDocMan(), nullptr);
    EXPECT_EQ(pa->GetLibrary(), Library()) << "kept while the symbol is edited";
}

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
    SymbolClass* star = MakeSymbol("Star", folder, true);
    MakeSymbol("Box", folder);
    OPtr<SymbolInstance> more(NewSymbolInstance(star));
    doc->InsertElement(more.get(), doc->GetDefaultLayer(), 0x7FFF);
    const char* keep = std::getenv("IW_SYMLIB_DOC");
    const std::string path = keep && *keep ? std::string(keep) : (dir / "symbols.iw10").string();
    const std::filesystem::path where(path);
    OPtr<MDirectory> folderOnDisk(NewMDirectory(nullptr, where.parent_path().string()));
    OPtr<IWFile> file = NewIWFile(where.filename().string(), folderOnDisk.get());
    ASSERT_NE(file.get(), nullptr);
    doc->SaveAs(file.get());
    ASSERT_TRUE(std::filesystem::exists(path));
    doc->SetModified(false);
    apptest::CloseAllDocuments(app);
    doc = nullptr;
    EXPECT_EQ(pa->GetLibrary(), nullptr) << "no document, no library";
    OPtr<IWFile> again = OpenIWFileAtPath(path);
    aide->OpenFileIntoDocument(again.get());
    DocMan* opened = GetCurrentDocMan();
    ASSERT_NE(opened, nullptr);
    doc = opened;
    auto* library = ObjectCast<SymbolLibrary>(opened->AccessBlock()->GetSymbolLibrary());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(pa->GetLibrary(), library);
    ASSERT_EQ(library->Count(), 1);
    auto* shapes = ObjectCast<SymbolLibrary>(library->At(0));
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(Tree().CellText(shapes, 0), "Shapes");
    ASSERT_EQ(shapes->Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        Object* s = shapes->At(i);
        EXPECT_EQ(Tree().CellText(s, 1), Name(s) == "Star" ? "2  " : "0  ") << Name(s);
    }
}

}  // namespace symbol_library_panel_test
