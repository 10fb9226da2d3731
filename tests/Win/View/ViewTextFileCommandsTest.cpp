// The document view's text conversions, file commands and Select All on
// Page under their interface names, directly and through the view's
// command dispatcher, on a document with a view drawn into memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Command/TextAttrBuilders.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Xform.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextWndw.h"
#include "Win/View/ViewCommands.h"
#include "fonts/FontChange.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/PageTool.h"

namespace iw::tooltest {
namespace view_text_file_commands_test {

// Exercises the view's text, file and Select All commands, partly by calling the view and partly
// by sending menu numbers through a dispatcher. Block puts a text column into the document, Select
// makes it the target, and the checks read the command stack, the tags, the selection and the list
// of pending errors. File commands go through replaceable hooks; the fakes note their call in one
// shared record and can raise an error on request. The hooks and the pending errors are not part
// of the fixture, so SetUp and TearDown save, restore and clear them.
class ViewTextFileCommands : public FilledShapesTest {
protected:
    ViewTextFileCommands() : FilledShapesTest(0, 0, 0, 65535) {}
    void SetUp() override {
        FilledShapesTest::SetUp();
        // Read before a test installs its own hooks; TearDown puts this copy back.
        savedHooks_ = GetViewFileCommandHooks();
        ClearPendingErrors();
    }
    void TearDown() override {
        SetViewFileCommandHooks(savedHooks_);
        ClearPendingErrors();
        FilledShapesTest::TearDown();
    }
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    MName* NameOfLastCommand() {
        Command* undo = nullptr;
        Command* redo = nullptr;
        doc->GetCommandStack()->PeekBoth(&undo, &redo);
        return undo ? undo->GetName() : nullptr;
    }
    // Makes a column 200 wide and 100 high at (x, y) in 12-point type, the size the font test
    // later compares with. The document is made current while the column is built, and the raw
    // result stays valid as long as the document keeps the element.
    TextFormatter* Block(const std::u16string& chars, double x = 0, double y = 0) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(doc->GetDefaultLayer(), text.get(), FixedRect{F(x), F(y), F(x + 200), F(y + 100)});
        }
        return static_cast<TextFormatter*>(Add(block.get()));
    }
    // The command dispatcher of the view, carrying out a menu command.
    bool Obey(int32_t id) {
        ViewCommands commands(view.get(), nullptr);
        return commands.ObeyCommand(id, nullptr, false, 0);
    }
    ViewFileCommandHooks savedHooks_;
};

TEST_F(ViewTextFileCommands, ConvertToPathsRunsUnderItsNameAndPostsOnlyRealErrors) {
    TextFormatter* plain = Block(u"xy z");
    Select({plain});
    view->ConvertTextToPaths();
    ASSERT_EQ(Selected().size(), 1u);
    EXPECT_TRUE(Selected()[0]->IsKindOf(classid::kGroup));
    // One entry for each of x, y and z: the space leaves no outline.
    EXPECT_EQ(Selected()[0]->GetCount(), 3);
    EXPECT_EQ(NameOfLastCommand(), GetCommandName(57));
    EXPECT_EQ(PendingErrorCount(), 0);
    // Only spaces: nothing is converted and the error goes out under the
    // command's name; the document is as before.
    TextFormatter* blank = Block(u"   ");
    Select({blank});
    const int32_t before = Position();
    view->ConvertTextToPaths();
    EXPECT_EQ(Position(), before);
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 12);
    EXPECT_EQ(PendingErrorAt(0).word, 0);
    EXPECT_EQ(PendingErrorAt(0).context, GetCommandName(57));
    ClearPendingErrors();
    // Through the menu command (Text > Convert to Paths).
    doc->UndoCommand();
    // The undo has brought the block back from its outlines, so the same pointer can be converted
    // a second time.
    Select({plain});
    EXPECT_TRUE(Obey(271));
    EXPECT_EQ(NameOfLastCommand(), GetCommandName(57));
}

TEST_F(ViewTextFileCommands, TextOnAndInsidePathRunUnderTheirNames) {
    Path* ring = static_cast<Path*>(Add(NewFilledPath(0, 0, 100, 100)));
    TextFormatter* block = Block(u"round");
    // Attaching needs the path and the text together; flowing inside, below, starts from the path
    // alone, so the first result is undone in between.
    Select({ring, block});
    view->AttachTextToPath();
    ASSERT_EQ(Selected().size(), 1u);
    EXPECT_TRUE(Selected()[0]->IsClass(classid::kTFOnPath));
    EXPECT_EQ(NameOfLastCommand(), GetCommandName(68));
    doc->UndoCommand();
    Select({ring});
    // Despite its general name this call turns the selected path into a text container, the
    // operation that menu command 286 reaches too.
    view->RunDocCommand();
    ASSERT_EQ(Selected().size(), 1u);
    EXPECT_TRUE(Selected()[0]->IsClass(classid::kTextInPath));
    EXPECT_EQ(NameOfLastCommand(), GetCommandName(69));
    doc->UndoCommand();
    // The menu's Flow Inside Path reaches the same operation.
    Select({ring});
    EXPECT_TRUE(Obey(286));
    EXPECT_EQ(NameOfLastCommand(), GetCommandName(69));
    EXPECT_EQ(PendingErrorCount(), 0);
}

TEST_F(ViewTextFileCommands, TextColumnCommandTakesTheScaleIntoTheFrameUnderEachMenusName) {
    // Text > Columns names the command item 70, Column Options item 109.
    const struct {
        int32_t menu;
        int32_t item;
    } cases[] = {{321, 70}, {556, 109}};
    for (const auto& c : cases) {
        TextFormatter* column = Block(u"abc def");
        FixedMatrix twice = kIdentityMatrix;
        // Only the horizontal scale changes. The command must move it into the row width, so a row
        // width of 200 at scale 2 becomes 400 at scale 1.
        twice.a = F(2);
        OPtr<Xform> xform(NewXform(twice));
        PutTagObject(column, tag::kBlockTransform, xform.get());
        ASSERT_EQ(column->BlockMatrix().a, F(2));
        const Fixed width = GetTagFixed(column, tag::kRowWidth);
        TextFormatter* locked = Block(u"kept", 300, 0);
        // The same transform goes onto both columns, so resetting the free one must not reach
        // through to the locked one.
        PutTagObject(locked, tag::kBlockTransform, xform.get());
        locked->SetLocked(true);
        Select({column, locked});
        EXPECT_TRUE(Obey(c.menu));
        EXPECT_EQ(NameOfLastCommand(), GetCommandName(c.item)) << c.menu;
        EXPECT_EQ(GetTagFixed(column, tag::kRowWidth), width * 2) << c.menu;
        EXPECT_EQ(column->BlockMatrix().a, kFixedOne) << c.menu;
        EXPECT_EQ(locked->BlockMatrix().a, F(2)) << "a locked column stays";
        doc->UndoCommand();
        EXPECT_EQ(GetTagFixed(column, tag::kRowWidth), width);
    }
    // Nothing to change: no command; the menus offer the two commands only
    // with an unlocked text column selected.
    Select({});
    const int32_t before = Position();
    view->TextColumnCommand(70);
    EXPECT_EQ(Position(), before);
    // This one dispatcher answers all the questions below; its replies change with the selection,
    // so it has to look at the selection when asked.
    ViewCommands commands(view.get(), nullptr);
    EXPECT_FALSE(commands.HasCommand(321, false, 0));
    EXPECT_FALSE(commands.HasCommand(556, false, 0));
    TextFormatter* locked = Block(u"held", 600, 0);
    locked->SetLocked(true);
    Select({locked});
    EXPECT_FALSE(commands.HasCommand(556, false, 0));
    TextFormatter* free = Block(u"free", 900, 0);
    Select({free});
    EXPECT_TRUE(commands.HasCommand(321, false, 0));
    EXPECT_TRUE(commands.HasCommand(556, false, 0));
}

TEST_F(ViewTextFileCommands, ManagerFontGoesToTheSelectedTextAsOneNamedCommand) {
    TextFormatter* block = Block(u"Hello world");
    // Start 0 and length 5 cover Hello. Character 7 is the o of world, outside the range, and must
    // keep 12 points.
    block->GetText()->SetSelection(0, 5);
    Select({block});
    // The change has to be set before ApplyManagerFont, which takes no arguments and picks it up
    // from there.
    SetFontChange(nullptr, F(24), -1, 0);
    const int32_t before = Position();
    view->ApplyManagerFont();
    EXPECT_EQ(Position(), before + 1);
    EXPECT_EQ(NameOfLastCommand(), GetCommandName(40));
    auto* text = ObjectCast<TString>(GetTagObject(block, tag::kText));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(FontSizeOf(text->CharTagsAt(0)), F(24));
    EXPECT_EQ(FontSizeOf(text->CharTagsAt(7)), F(12));
}

// What the fake file commands saw.
struct FileCall {
    DocMan* doc = nullptr;
    DocumentContext* context = nullptr;
    // No export here uses -1, so a kind left unset cannot be taken for kind 0.
    int32_t kind = -1;
    bool again = false;
    int32_t calls = 0;
    // Set by a test, unlike the other fields: a value other than 0 makes the fake raise that code.
    int32_t raise = 0;
};
// The fakes are plain functions without a place for test data, so they and the tests meet in this
// one static record.
FileCall& TheFileCall() {
    static FileCall call;
    return call;
}
// Notes the call before it may raise, so the count and the context can be checked after a failure
// too. It also serves as the revert hook.
void FakeSaveAs(DocMan* d) {
    FileCall& c = TheFileCall();
    c.doc = d;
    c.context = GetCurrentDocContext();
    ++c.calls;
    if (c.raise)
        Raise(c.raise);
}
void FakeExport(DocMan* d, int32_t kind, bool again) {
    // Stored first, because FakeSaveAs may raise and not come back.
    TheFileCall().kind = kind;
    TheFileCall().again = again;
    FakeSaveAs(d);
}

TEST_F(ViewTextFileCommands, SaveAsAndExportRunInTheDocumentsScopeAndPostWithDetail109) {
    ViewFileCommandHooks hooks;
    hooks.saveAs = &FakeSaveAs;
    hooks.revert = &FakeSaveAs;
    hooks.exportDocument = &FakeExport;
    SetViewFileCommandHooks(hooks);
    TheFileCall() = FileCall{};
    view->SaveAs();
    EXPECT_EQ(TheFileCall().doc, doc.get());
    // The view has to make its document current around the hook; the fake saw the context from
    // inside the call.
    EXPECT_EQ(TheFileCall().context, static_cast<DocumentContext*>(doc.get()));
    EXPECT_EQ(PendingErrorCount(), 0);
    // Export, Export in the second kind and Export Again through the menus.
    const struct {
        int32_t menu;
        int32_t kind;
        bool again;
    } cases[] = {{389, 0, false}, {574, 1, false}, {675, 0, true}};
    for (const auto& c : cases) {
        TheFileCall() = FileCall{};
        EXPECT_TRUE(Obey(c.menu));
        EXPECT_EQ(TheFileCall().calls, 1) << c.menu;
        EXPECT_EQ(TheFileCall().kind, c.kind) << c.menu;
        EXPECT_EQ(TheFileCall().again, c.again) << c.menu;
        EXPECT_EQ(TheFileCall().context, static_cast<DocumentContext*>(doc.get())) << c.menu;
    }
    // A failure is posted with the detail code and no name.
    TheFileCall() = FileCall{};
    // Set after the reset, which puts raise back to 0. The raise must stop at the view and come
    // out as a pending error instead.
    TheFileCall().raise = 38;
    view->Export(0, false);
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).code, 38);
    EXPECT_EQ(PendingErrorAt(0).word, 109);
    EXPECT_EQ(PendingErrorAt(0).context, nullptr);
    ClearPendingErrors();
    TheFileCall().raise = 38;
    // The menu command counts as carried out even though the hook raised; the failure shows in the
    // pending errors.
    EXPECT_TRUE(Obey(296));
    ASSERT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).word, 109);
    EXPECT_NE(GetCurrentDocContext(), static_cast<DocumentContext*>(doc.get())) << "the scope is left";
}

TEST_F(ViewTextFileCommands, RevertPublishesTheViewAgainEvenWhenItFails) {
    ViewFileCommandHooks hooks;
    hooks.revert = &FakeSaveAs;
    SetViewFileCommandHooks(hooks);
    view->Activate();
    for (int32_t raise : {0, 38}) {
        TheFileCall() = FileCall{};
        TheFileCall().raise = raise;
        // Cleared first, so that finding the view here afterwards proves the command published it.
        doc->SetValue("ActiveView", nullptr);
        EXPECT_TRUE(Obey(297));
        EXPECT_EQ(TheFileCall().calls, 1);
        // Deactivated and activated again: the view is published anew.
        EXPECT_EQ(doc->GetValue("ActiveView"), view.get()) << raise;
        EXPECT_EQ(PendingErrorCount(), raise ? 1 : 0);
        if (raise) {
            // Revert posts detail 0, where Save As and Export post 109.
            EXPECT_EQ(PendingErrorAt(0).word, 0);
            EXPECT_EQ(PendingErrorAt(0).context, nullptr);
        }
        ClearPendingErrors();
    }
    // The published view holds the document: let go of it so the two do
    // not keep each other.
    doc->SetValue("ActiveView", nullptr);
}

TEST_F(ViewTextFileCommands, SelectAllOnPageTakesThePageBleedsElementsAndReleasesSelectedPages) {
    MList* pages = doc->GetPageList();
    ASSERT_NE(pages, nullptr);
    OPtr<VMpObj> page(NewPageRecord(0, F(9), false, F(300), F(200)));
    PutTagFixed(page.get(), tag::kPageX, 0);
    PutTagFixed(page.get(), tag::kPageY, 0);
    pages->Append(page.get());
    doc->SetValue("PageList", pages);
    doc->SetValue("CurrentPage", page.get());
    const FixedRect r = PageGetRect(page.get());
    // Places a square of side w by its offset from the page's corner, so the cases do not depend
    // on where the page lies.
    auto at = [&](double dx, double dy, double w) {
        const double x = D(r.x0) + dx, y = D(r.y0) + dy;
        return Add(NewFilledPath(x, y, x + w, y + w));
    };
    Element* inside = at(10, 10, 20);
    // Reaches from -8 to -2 off the page's corner, so it misses the page itself and is found
    // through the bleed.
    Element* inBleed = at(-8, -8, 6);  // within the 9-point bleed only
    Element* hidden = at(50, 50, 20);
    hidden->SetHidden(true);
    Element* away = at(2000, 2000, 20);
    // The page tool is the view's tool with a page selected.
    PageTool* tool = GetPageTool();
    view->SetTool(tool, false, true);
    tool->SelectPages({page.get()});
    Select({away});
    EXPECT_TRUE(Obey(417));
    const std::set<Element*> got = SelectedSet();
    EXPECT_EQ(got, (std::set<Element*>{inside, inBleed}));
    // No list and an empty list both count as no selected pages.
    EXPECT_TRUE(!tool->GetSelectedPages() || tool->GetSelectedPages()->Count() == 0);
    EXPECT_EQ(PendingErrorCount(), 0);
    // Without a current page nothing changes.
    doc->SetValue("CurrentPage", nullptr);
    Select({away});
    view->SelectAllOnPage();
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{away}));
    view->SetTool(nullptr, false, true);
}

TEST_F(ViewTextFileCommands, SelectAllWhileEditingTextSelectsTheWholeText) {
    MList* pages = doc->GetPageList();
    OPtr<VMpObj> page(NewPageRecord(0, 0, false, F(300), F(200)));
    pages->Append(page.get());
    doc->SetValue("PageList", pages);
    doc->SetValue("CurrentPage", page.get());
    TextFormatter* block = Block(u"abcdef", D(PageGetRect(page.get()).x0), D(PageGetRect(page.get()).y0));
    Element* other = Add(NewFilledPath(D(PageGetRect(page.get()).x0) + 5, D(PageGetRect(page.get()).y0) + 5, 20, 20));
    OnscreenTextMgr* editor = EnsureTextManager(view.get());
    ASSERT_NE(editor, nullptr);
    // A short selection to begin with, so that 0 and 6 at the end can come from Select All alone.
    block->GetText()->SetSelection(2, 1);
    {
        OPtr<MList> editing(NewMList(classid::kElement));
        editing->Append(block);
        // Opens the text for editing by telling the manager directly which elements are selected.
        editor->SelectionChanged(editing.get());
    }
    ASSERT_EQ(editor->GetEditedText(), block->GetText());
    Select({block});
    view->SelectAllOnPage();
    int32_t start = -1, length = -1;
    editor->GetEditedText()->GetSelection(&start, &length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 6) << "every character";
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{block})) << "the elements stay as they were";
    (void)other;
    ReleaseOnscreenMgr(view.get());
}

TEST_F(ViewTextFileCommands, SelectAllWithAModalTextDialogSelectsTheDialogsText) {
    TextFormatter* block = Block(u"dialog text");
    Element* other = Add(NewFilledPath(300, 0, 320, 20));
    block->GetText()->SetSelection(1, 2);
    Select({block});
    OPtr<TextWndw> window(NewTextWndw());
    window->Open(doc.get(), block->GetText(), block, nullptr);
    ASSERT_EQ(doc->GetValue("ModalTextDialog"), window.get());
    view->SelectAll();
    int32_t start = -1, length = -1;
    // Asked of the window, because the selection is made in its working copy and not in the
    // block's own text. The string has 11 characters, and the paragraph end makes 12.
    window->GetSelection(&start, &length);
    EXPECT_EQ(start, 0);
    // Every character of the dialog's working copy, with its closing
    // paragraph end.
    EXPECT_EQ(length, 12);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{block})) << "no element joins the selection";
    // The window has to be closed first; while it is open, Select All goes to its text.
    window->Close(false);
    // Closed, Select All selects the elements again.
    view->SelectAll();
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{block, other}));
}

}  // namespace view_text_file_commands_test
}  // namespace iw::tooltest
