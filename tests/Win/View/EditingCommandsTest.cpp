// The document view's editing commands through its dispatcher: clipboard
// commands taken by a text box of the active panel, clear sent to the
// panel's focused window, the point-type and open/closed association
// commands, the layer-only selection, alignment and transform again.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/Envelope.h"
#include "Core/Command/EnvelopeCmd.h"
#include "Core/Db/EnvelopePresetNew.h"
#include "Core/Db/EnvelopePresets.h"
#include "Core/Db/Group.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathOps.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/SelectManager.h"
#include "Core/Db/Shapes.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/UString.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Command/AlignCmd.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Db/Command.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Paint/Procedure.h"
#include "Core/Command/TransformBuilders.h"
#include "tests/support/FrameworkSupport.h"
#include "tests/support/MemoryDocView.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/BlackBoard.h"
#include "Win/View/DocView.h"
#include "Core/Resources/ErrorTexts.h"
#include "Win/View/GrafView.h"
#include "Win/Framework/IWMenu.h"
#include "Win/Shell/IwApp.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MenuManager.h"
#include "Core/Command/PasteBd.h"
#include "Core/Props/Prefs.h"
#include "Win/View/ViewCommands.h"
#include "platform/app.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "support/DocumentBuilders.h"
#include "support/ElementListSlots.h"
#include "support/SplitMix.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/LanguageStrings.h"

namespace iw {
namespace editcmdtest {

constexpr Fixed F(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

class EditingCommands : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        SetLanguageModule(nullptr);
        FrameworkTest::SetUp();
        InstallLanguageStrings();
        RegisterPrefs();
        bar = NewIWMenu();
        bar->MakeCurrent();
        appBoard = NewBlackBoard();
        SetAppBoard(appBoard.get());
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView", "OverrideStickyText"})
            appBoard->Declare(AppKey(key), nullptr);
        doc = std::make_unique<DocMan>();
        test::AttachMemoryView(doc.get(), link, view);
        commands = std::make_unique<ViewCommands>(view.get(), nullptr);
        SetCurrentDocMan(doc.get());
        layer = doc->GetDefaultLayer();
        ClearPendingErrors();
    }
    void TearDown() override {
        ClearPendingErrors();
        SetActiveModelessWindow(0);
        SetCurrentDocMan(nullptr);
        commands.reset();
        view->SetAideLink(nullptr);
        view.reset();
        link.reset();
        doc->SetValue("PageList", nullptr);
        doc->SetValue("CurrentPage", nullptr);
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc.reset();
        for (const char* key : {"CurrentTool", "ActiveTool", "SelectedTool", "ActiveView", "OverrideStickyText"})
            appBoard->Declare(AppKey(key), nullptr);
        SetAppBoard(nullptr);
        appBoard.reset();
        bar.reset();
        FrameworkTest::TearDown();
    }

    bool Obey(int32_t id) { return commands->ObeyCommand(id, nullptr, false, 0); }
    bool Enabled(int32_t id) { return bar->IsItemEnabled(MenuItemPath(id), id); }

    Path* Rect(Element* parent, double x, double y, double w = 10, double h = 10) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{F(x), F(y), F(x + w), F(y + h)});
        }
        doc->InsertElement(p.get(), parent, 0x7FFF);
        return p.get();
    }

    // A text block of the characters in a 12-point font at the end of the
    // layer.
    TextFormatter* TextBlock(const std::u16string& chars) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(layer, text.get(), FixedRect{F(20), F(20), F(140), F(60)});
        }
        doc->InsertElement(block.get(), layer, 0x7FFF);
        return block.get();
    }

    // A composite path of a 20-point square with a 10-point square inside,
    // at the end of the layer.
    CompositePath* Composite(double x) {
        OPtr<CompositePath> composite(NewCompositePath());
        {
            CurrentDocContextScope scope(doc.get());
            OPtr<Path> outer(NewRectPath(FixedRect{F(x), F(0), F(x + 20), F(20)}));
            OPtr<Path> inner(NewRectPath(FixedRect{F(x + 5), F(5), F(x + 15), F(15)}));
            composite->InsertElem(outer.get(), 0x7FFF);
            composite->InsertElem(inner.get(), 0x7FFF);
        }
        doc->InsertElement(composite.get(), layer, 0x7FFF);
        return composite.get();
    }

    // An envelope of the default shape over a stroked 10-point square, at
    // the end of the parent.
    Envelope* EnvelopeOver(Element* parent, double x) {
        OPtr<Envelope> envelope(NewEnvelope());
        {
            CurrentDocContextScope scope(doc.get());
            OPtr<Path> inside(NewRectPath(FixedRect{F(x), F(0), F(x + 10), F(10)}));
            envelope->SetupTrack(nullptr, nullptr, nullptr, true, 0, nullptr);
            FixedRect box;
            EnvelopeContentsBounds(inside.get(), &box);
            envelope->InitDefaultShape(box);
            envelope->SetOriginal(inside.get());
        }
        doc->InsertElement(envelope.get(), parent, 0x7FFF);
        return envelope.get();
    }

    // An instance of a new symbol of one 10-point square, at the end of the
    // layer.
    SymbolInstance* Instance(double x) {
        OPtr<Path> square;
        {
            CurrentDocContextScope scope(doc.get());
            square = NewRectPath(FixedRect{F(x), F(0), F(x + 10), F(10)});
        }
        OPtr<Object> name(NewUString("Square"));
        OPtr<SymbolClass> symbol(NewSymbolClass(name.get(), square.get()));
        static_cast<MList*>(doc->AccessBlock()->GetSymbolLibrary())->Append(symbol.get());
        OPtr<SymbolInstance> instance(NewSymbolInstance(symbol.get()));
        doc->InsertElement(instance.get(), layer, 0x7FFF);
        return instance.get();
    }

    void Select(const std::vector<Element*>& elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
    }
    void Select(std::initializer_list<Element*> elements) { Select(std::vector<Element*>(elements)); }

    // A group of two 10-point squares from x, at the end of the layer.
    Group* SquaresGroup(double x) {
        OPtr<Group> group(NewGroup());
        doc->InsertElement(group.get(), layer, 0x7FFF);
        Rect(group.get(), x, 0);
        Rect(group.get(), x + 20, 0);
        return group.get();
    }

    std::vector<uint8_t> Bytes(DocMan* of = nullptr) {
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = (of ? of : doc.get())->AccessBlock();
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        filer->Write(block, stream.get());
        block->SetSerialCounter(serials);
        return stream->bytes;
    }

    // The document's bytes with its element lists holding no spare slots:
    // a list files its slot count, which follows the list's history of
    // growing and trimming, not what the document holds (see
    // ElementListSlots.h).
    std::vector<uint8_t> Saved() {
        testdoc::ElementListsWithoutSpareSlots trimmed(doc.get());
        return Bytes();
    }

    // A panel over the frame with the given items, made the active panel.
    plat::WindowId Panel(const std::vector<plat::DlgItem>& items) {
        plat::DlgTemplate t;
        t.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CAPTION;
        t.dlu = {0, 0, 200, 120};
        t.title = "Panel";
        t.items = items;
        const plat::WindowId dlg = plat::createDialog(
            t, frame, [](plat::Event& e) -> intptr_t { return e.kind == plat::Ev::InitDialog ? 1 : 0; }, 0);
        SetActiveModelessWindow(dlg);
        return dlg;
    }
    static plat::DlgItem Item(const char* cls, uint16_t id, const char* text = "") {
        plat::DlgItem i;
        i.cls = cls;
        i.id = id;
        i.dlu = {5, 5, 120, 17};
        i.text = text;
        i.style = plat::WS_VISIBLE | plat::WS_CHILD | plat::WS_TABSTOP;
        return i;
    }

    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }

    OPtr<IWMenu> bar;
    OPtr<BlackBoard> appBoard;
    std::unique_ptr<DocMan> doc;
    std::unique_ptr<MemoryViewAide> link;
    OPtr<GrafView> view;
    std::unique_ptr<ViewCommands> commands;
    Layer* layer = nullptr;
};

// --- Clipboard commands and the active panel

TEST_F(EditingCommands, CutAndPasteWithTheFocusInAPanelsTextBoxWorkOnItsText) {
    Path* a = Rect(layer, 0, 0);
    Select({a});
    for (const char* kind : {"EDIT", "Edit"}) {
        const plat::WindowId panel = Panel({Item(kind, 2, "hello")});
        const plat::WindowId edit = plat::dlgItem(panel, 2);
        plat::setFocus(edit);
        plat::send(edit, plat::Ev::Control, plat::EM_SETSEL, 0, -1);
        const int32_t position = Position();
        EXPECT_TRUE(Obey(259));
        EXPECT_EQ(plat::text(edit), "") << kind;
        EXPECT_EQ(layer->GetCount(), 1) << "the document keeps its selection";
        EXPECT_EQ(Position(), position);
        EXPECT_TRUE(Obey(305));
        EXPECT_EQ(plat::text(edit), "hello") << "the cut text comes back";
        plat::destroy(panel);
    }
}

TEST_F(EditingCommands, ClearWithTheFocusInTheActivePanelSendsClearToThatWindow) {
    int clears = 0;
    plat::WindowClass box;
    box.name = "ClearProbe";
    box.proc = [&](plat::Event& e) -> intptr_t {
        if (e.kind == plat::Ev::Control && e.code == plat::WM_CLEAR)
            ++clears;
        return plat::defaultProc(e);
    };
    ASSERT_TRUE(plat::registerClass(box));
    Path* a = Rect(layer, 0, 0);
    Select({a});
    const plat::WindowId panel = Panel({Item("ClearProbe", 3)});
    plat::setFocus(plat::dlgItem(panel, 3));
    const std::vector<uint8_t> before = Bytes();
    EXPECT_TRUE(Obey(261));
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(Bytes(), before) << "the document is left alone";
    // A probe of another class does not take cut: the view cuts.
    EXPECT_TRUE(Obey(259));
    EXPECT_EQ(layer->GetCount(), 0);
    plat::destroy(panel);
}

TEST_F(EditingCommands, WithoutAPanelClearDeletesTheSelectionAsOneCommand) {
    Path* a = Rect(layer, 0, 0);
    Rect(layer, 20, 0);
    Select({a});
    const std::vector<uint8_t> before = Bytes();
    EXPECT_TRUE(Obey(261));
    EXPECT_EQ(layer->GetCount(), 1);
    EXPECT_EQ(doc->GetCommandStack()->Top()->GetName(), GetCommandName(38));
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);
}

// Copy tells the menu manager that the clipboard changed: Paste and its
// in-front and behind variants come on at once, not only at the next change
// of the selection.
TEST_F(EditingCommands, CopyEnablesPasteAtOnce) {
    appBoard->Declare(AppKey("Pasteboard"), nullptr);
    Path* a = Rect(layer, 0, 0);
    Rect(layer, 20, 0);
    OPtr<MenuMgr> manager(NewMenuMgr());
    manager->AttachDocument(doc->GetDocBoard());
    Select({a});
    doc->NotifyChanges(true);
    for (int32_t id : {305, 306, 674})
        ASSERT_FALSE(Enabled(id)) << id << " with an empty clipboard";
    EXPECT_TRUE(Obey(260));
    for (int32_t id : {305, 306, 674})
        EXPECT_TRUE(Enabled(id)) << id << " after the copy";
    EXPECT_TRUE(Obey(305));
    EXPECT_EQ(layer->GetCount(), 3) << "the copy was pasted";
    manager->Hide();
    PasteBd::Get().Clear();
}

// Each paste of a text block puts a copy of its own into the document: the
// clipboard keeps its block, two pastes give two blocks, and undoing and
// redoing both gives back the stored bytes of either end.
TEST_F(EditingCommands, EachPasteOfATextBlockAddsACopyOfItsOwn) {
    for (int32_t paste : {305, 306, 674}) {
        SCOPED_TRACE(paste);
        while (layer->GetCount() > 0)
            doc->RemoveElement(layer->GetElem(0), true, false);
        Select({TextBlock(u"Pasted text"), Rect(layer, 200, 0)});
        ASSERT_TRUE(Obey(260));
        const std::vector<uint8_t> start = Bytes();
        EXPECT_TRUE(Obey(paste));
        EXPECT_TRUE(Obey(paste));
        EXPECT_EQ(PendingErrorCount(), 0);
        std::vector<Element*> blocks;
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            if (layer->GetElem(i)->IsKindOf(classid::kTextFormatter))
                blocks.push_back(layer->GetElem(i));
        ASSERT_EQ(layer->GetCount(), 6) << "two elements from each paste";
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_NE(blocks[0], blocks[1]);
        EXPECT_NE(blocks[1], blocks[2]);
        EXPECT_NE(blocks[0], blocks[2]);
        const std::vector<uint8_t> end = Bytes();
        doc->UndoCommand();
        doc->UndoCommand();
        EXPECT_TRUE(Bytes() == start) << "undo gives back the stored bytes";
        doc->RedoCommand();
        doc->RedoCommand();
        EXPECT_TRUE(Bytes() == end) << "redo gives back both pastes";
    }
    PasteBd::Get().Clear();
}

// Copy Attributes takes the fill and stroke of the selected element; Paste
// Attributes gives them to the selection as one undoable command.
TEST_F(EditingCommands, PasteAttributesGivesTheSelectionTheCopiedFillAndStroke) {
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<Color6> blue(testdoc::SharedCmyk(65535, 65535, 0, 0));
    OPtr<BasicFill> redFill(MakeBasicFill(red.get()));
    OPtr<BasicFill> blueFill(MakeBasicFill(blue.get()));
    OPtr<BasicLine> line(MakeBasicLine(blue.get(), F(3)));
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 20, 0);
    a->SetAttr(PropKey(Key::kFill), redFill.get());
    a->SetAttr(PropKey(Key::kStroke), line.get());
    b->SetAttr(PropKey(Key::kFill), blueFill.get());
    auto procedure = [](Element* e, Key key) { return ObjectCast<Procedure>(e->GetAttr(PropKey(key))); };
    Select({a});
    EXPECT_TRUE(Obey(428));
    Select({b});
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = Position();
    EXPECT_TRUE(Obey(429));
    EXPECT_EQ(PendingErrorCount(), 0);
    ASSERT_EQ(Position(), position + 1);
    EXPECT_EQ(doc->GetCommandStack()->Top()->GetName(), GetCommandName(87));
    for (Key key : {Key::kFill, Key::kStroke}) {
        ASSERT_NE(procedure(b, key), nullptr);
        EXPECT_EQ(CompareProcedures(procedure(b, key), procedure(a, key), true), 0);
    }
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);
    PasteBd::Get().Clear();
}

// Stroke widths stay between 0 and 288 points: a step past either end, and
// a paste of the attributes an element has already, change nothing and
// add no undo step; the edit before stays the one Undo takes back.
TEST_F(EditingCommands, StrokeStepsAtTheLimitsAndPastingTheSameAttributesAddNoStep) {
    OPtr<Color6> blue(testdoc::SharedCmyk(65535, 65535, 0, 0));
    OPtr<BasicLine> none(MakeBasicLine(blue.get(), 0));
    OPtr<BasicLine> widest(MakeBasicLine(blue.get(), F(288)));
    Path* thin = Rect(layer, 0, 0);
    Path* wide = Rect(layer, 20, 0);
    Path* other = Rect(layer, 40, 0);
    thin->SetAttr(PropKey(Key::kStroke), none.get());
    wide->SetAttr(PropKey(Key::kStroke), widest.get());
    Select({other});
    ASSERT_TRUE(Obey(426));  // an edit to undo
    const int32_t position = Position();
    Command* previous = doc->GetCommandStack()->Top();
    const struct {
        const char* what;
        Path* element;
        std::vector<int32_t> ids;
    } cases[] = {
        {"decrease at 0", thin, {425}},
        {"increase at 288", wide, {426}},
        {"paste its own attributes", other, {428, 429}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select({c.element});
        const std::vector<uint8_t> before = Bytes();
        for (int32_t id : c.ids)
            EXPECT_TRUE(Obey(id));
        EXPECT_EQ(PendingErrorCount(), 0);
        EXPECT_TRUE(Bytes() == before) << "the document is unchanged";
        EXPECT_EQ(Position(), position) << "no undo step";
        EXPECT_EQ(doc->GetCommandStack()->Top(), previous);
    }
    // One step back from the limit still runs.
    Select({wide});
    EXPECT_TRUE(Obey(425));
    EXPECT_EQ(Position(), position + 1);
    PasteBd::Get().Clear();
    // The characters of a text block: the first decrease gives them a
    // hairline stroke, a second one changes nothing.
    Select({TextBlock(u"Stroked text")});
    EXPECT_TRUE(Obey(425));
    ASSERT_EQ(Position(), position + 2);
    Command* hairline = doc->GetCommandStack()->Top();
    const std::vector<uint8_t> before = Bytes();
    EXPECT_TRUE(Obey(425));
    EXPECT_TRUE(Bytes() == before) << "the text is unchanged";
    EXPECT_EQ(Position(), position + 2) << "no undo step";
    EXPECT_EQ(doc->GetCommandStack()->Top(), hairline);
}

// --- Points and paths

// The point items copy a path only for a point they change: with no
// selected point, with the selected points already of the type, or with
// their handle already on the anchor, the item adds no undo step; where
// one point changes, one step whose undo gives back the stored bytes.
TEST_F(EditingCommands, PointItemsAddAStepOnlyWhenAPointChanges) {
    const struct {
        int32_t id;
        int16_t type;  // -1: a retract-handle item
    } items[] = {{569, 0}, {570, 2}, {571, 1}, {724, 0}, {725, 2}, {726, 1}, {727, -1}, {728, -1}};
    for (const auto& item : items) {
        SCOPED_TRACE(item.id);
        while (layer->GetCount() > 0)
            doc->RemoveElement(layer->GetElem(0), true, false);
        Path* a = Rect(layer, 0, 0);
        Path* b = Rect(layer, 20, 0);
        Select({a, b});
        // An edit to undo, so that an empty step would hide it.
        ASSERT_TRUE(Obey(426));
        const int32_t position = Position();
        Command* previous = doc->GetCommandStack()->Top();
        auto unchanged = [&](const char* what) {
            const std::vector<uint8_t> before = Bytes();
            EXPECT_TRUE(Obey(item.id));
            EXPECT_EQ(PendingErrorCount(), 0) << what;
            EXPECT_TRUE(Bytes() == before) << what << ": the document is unchanged";
            EXPECT_EQ(Position(), position) << what << ": no undo step";
            EXPECT_EQ(doc->GetCommandStack()->Top(), previous) << what;
        };
        unchanged("no selected point");
        // Selected points already of the type, or with retracted handles
        // (the rectangle's handles lie on their anchors).
        a->MarkSelected(1, true);
        b->MarkSelected(2, true);
        if (item.type >= 0)
            for (Path* p : {a, b})
                for (int16_t k = 0; k < p->GetPointCount(); ++k)
                    p->Points()[k].kind = static_cast<int16_t>((p->Points()[k].kind & ~0xF) | item.type);
        unchanged("nothing to change at the selected points");
        // One point of b to change: one step, undone byte for byte.
        PathPoint& point = b->Points()[2];
        if (item.type >= 0)
            point.kind = static_cast<int16_t>((point.kind & ~0xF) | (item.type == 0 ? 1 : 0));
        else
            (item.id == 727 ? point.in : point.out) = FixedPoint{point.anchor.x + F(4), point.anchor.y + F(3)};
        const std::vector<uint8_t> before = Bytes();
        EXPECT_TRUE(Obey(item.id));
        ASSERT_EQ(Position(), position + 1);
        EXPECT_EQ(doc->GetCommandStack()->Top()->GetName(), GetCommandName(44));
        if (item.type >= 0)
            EXPECT_EQ(b->Points()[2].kind & 0xF, item.type);
        else
            EXPECT_EQ(item.id == 727 ? b->Points()[2].in : b->Points()[2].out, b->Points()[2].anchor);
        doc->UndoCommand();
        EXPECT_TRUE(Bytes() == before);
    }
}

TEST_F(EditingCommands, SetPointTypeChangesTheSelectedPointsOnly) {
    Path* a = Rect(layer, 0, 0);
    a->MarkSelected(1, true);
    a->MarkSelected(3, true);
    Select({a});
    const std::vector<uint8_t> before = Bytes();
    const struct {
        int32_t id;
        int16_t type;
    } cases[] = {{570, 2}, {571, 1}, {569, 0}};
    for (const auto& c : cases) {
        EXPECT_TRUE(Obey(c.id));
        EXPECT_EQ(a->Points()[1].kind & 0xF, c.type) << c.id;
        EXPECT_EQ(a->Points()[3].kind & 0xF, c.type) << c.id;
        EXPECT_EQ(a->Points()[0].kind & 0xF, 0) << c.id;
    }
    doc->UndoCommand();
    doc->UndoCommand();
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(EditingCommands, OpenAndCloseEverySelectedPath) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 20, 0);
    Select({a, b});
    ASSERT_TRUE(a->IsClosed());
    EXPECT_TRUE(Obey(572));
    EXPECT_FALSE(a->IsClosed());
    EXPECT_FALSE(b->IsClosed());
    EXPECT_TRUE(Obey(573));
    EXPECT_TRUE(a->IsClosed());
    doc->UndoCommand();
    EXPECT_FALSE(b->IsClosed());
}

// Select All takes locked paths too: every open and close item leaves a
// locked path as it is, and a path in a locked group, while the unlocked
// path changes.
TEST_F(EditingCommands, OpenAndCloseItemsLeaveLockedPathsAlone) {
    const struct {
        int32_t id;
        bool closes;
    } items[] = {{572, false}, {573, true}, {704, true}, {705, false}};
    for (const auto& item : items) {
        SCOPED_TRACE(item.id);
        while (layer->GetCount() > 0)
            doc->RemoveElement(layer->GetElem(0), true, false);
        Path* a = Rect(layer, 0, 0);
        Path* locked = Rect(layer, 20, 0);
        OPtr<Group> group(NewGroup());
        doc->InsertElement(group.get(), layer, 0x7FFF);
        Path* member = Rect(group.get(), 40, 0);
        for (Path* p : {a, locked, member})
            p->SetClosed(!item.closes, false);
        locked->SetLocked(true);
        group->SetLocked(true);
        Select({a, locked, member});
        const std::vector<uint8_t> before = Bytes();
        EXPECT_TRUE(Obey(item.id));
        EXPECT_EQ(a->IsClosed(), item.closes);
        EXPECT_EQ(locked->IsClosed(), !item.closes) << "the locked path";
        EXPECT_EQ(member->IsClosed(), !item.closes) << "the path in the locked group";
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), before);
    }
}

TEST_F(EditingCommands, TheViewsPointCommandsWorkOnUnlockedPathsAndSelectedPoints) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 20, 0);
    b->SetLocked(true);
    Select({a, b});
    EXPECT_TRUE(Obey(705));
    EXPECT_FALSE(a->IsClosed());
    EXPECT_TRUE(b->IsClosed()) << "locked paths stay";
    EXPECT_TRUE(Obey(704));
    EXPECT_TRUE(a->IsClosed());
    a->MarkSelected(2, true);
    const struct {
        int32_t id;
        int16_t type;
    } types[] = {{725, 2}, {726, 1}, {724, 0}};
    for (const auto& c : types) {
        EXPECT_TRUE(Obey(c.id));
        EXPECT_EQ(a->Points()[2].kind & 0xF, c.type) << c.id;
        EXPECT_EQ(a->Points()[1].kind & 0xF, 0) << c.id;
    }
    // The handles pulled out, then retracted one at a time.
    PathPoint& p = a->Points()[2];
    const FixedPoint anchor = p.anchor;
    p.in = FixedPoint{anchor.x + F(5), anchor.y + F(5)};
    p.out = FixedPoint{anchor.x - F(5), anchor.y - F(5)};
    EXPECT_TRUE(Obey(727));
    EXPECT_EQ(a->Points()[2].in, anchor);
    EXPECT_NE(a->Points()[2].out, anchor);
    EXPECT_TRUE(Obey(728));
    EXPECT_EQ(a->Points()[2].out, anchor);
    EXPECT_EQ(doc->GetCommandStack()->Top()->GetName(), GetCommandName(44));
}

// --- Selection

TEST_F(EditingCommands, WithLayerOnlyCheckedSelectAllTakesTheCurrentLayerOnTheCurrentPage) {
    OPtr<MString> name(NewMString("Top"));
    OPtr<Layer> topHold(NewLayer(kLayerVisible | kLayerForeground, name.get()));
    Layer* top = topHold.get();
    doc->InsertElement(top, nullptr, 0x7FFF);
    OPtr<MList> pages(NewMList(classid::kVMpObj));
    OPtr<VMpObj> page(NewPageRecord(0, 0, false, F(200), F(200)));
    pages->Append(page.get());
    doc->SetValue("PageList", pages.get());
    doc->SetValue("CurrentPage", page.get());
    Path* mine = Rect(top, 10, 10);
    Path* other = Rect(layer, 30, 30);
    Rect(top, 1000, 1000);  // off the page
    doc->SetValue("CurrentLayer", top);
    doc->SelectAllOrNone(false);
    EXPECT_TRUE(Obey(682));
    EXPECT_TRUE(Obey(681));
    ASSERT_NE(doc->GetSelection(), nullptr);
    ASSERT_EQ(doc->GetSelection()->Count(), 1);
    EXPECT_EQ(doc->GetSelection()->At(0), mine);
    // Unchecked, the page's elements of every layer.
    doc->SelectAllOrNone(false);
    EXPECT_TRUE(Obey(682));
    EXPECT_TRUE(Obey(681));
    EXPECT_EQ(doc->GetSelection()->Count(), 2);
    EXPECT_GE(doc->GetSelection()->IndexOf(other), 0);
    PageSetGuideGroup(page.get(), nullptr);
}

// Invert selects what Select All would take that was not selected: the
// top-level elements of the visible, unlocked layers, locked elements
// among them, hidden ones and those of hidden or locked layers left out. A
// selected member of a group lets go and its group is taken whole. It is
// a selection change, never an undo step.
TEST_F(EditingCommands, InvertSelectsWhatSelectAllTakesThatWasNotSelected) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 20, 0);
    Path* locked = Rect(layer, 40, 0);
    locked->SetLocked(true);
    Rect(layer, 60, 0)->SetHidden(true);
    Group* group = SquaresGroup(80);
    OPtr<ClipGroup> clipHold(NewClipGroup());
    ClipGroup* clip = clipHold.get();
    doc->InsertElement(clip, layer, 0x7FFF);
    Rect(clip, 130, 0, 30, 30);
    Path* clipped = Rect(clip, 135, 5);
    for (const uint16_t flags : {uint16_t(kLayerForeground), uint16_t(kLayerVisible | kLayerForeground)}) {
        OPtr<MString> name(NewMString(flags & kLayerVisible ? "Locked" : "Hidden"));
        OPtr<Layer> other(NewLayer(flags, name.get()));
        doc->InsertElement(other.get(), nullptr, 0x7FFF);
        if (flags & kLayerVisible)
            other->SetLocked(true);
        Rect(other.get(), 200, 0);
    }
    using Elements = std::vector<Element*>;
    const Elements everything{a, b, locked, group, clip};
    const struct {
        const char* name;
        Elements before, once, twice;
    } cases[] = {
        {"nothing selected", {}, everything, {}},
        {"one element", {a}, {b, locked, group, clip}, {a}},
        {"everything", everything, {}, everything},
        {"a locked element and a group", {locked, group}, {a, b, clip}, {locked, group}},
        {"a member of a group", {group->GetElem(1)}, everything, {}},
        {"a clipped member", {clipped, b}, {a, locked, group, clip}, {b}},
    };
    auto selection = [&] {
        Elements out;
        for (int32_t i = 0; doc->GetSelection() && i < doc->GetSelection()->Count(); ++i)
            out.push_back(static_cast<Element*>(doc->GetSelection()->At(i)));
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.before);
        if (c.before == everything)
            doc->SelectAllOrNone(true);
        Command* top = doc->GetCommandStack()->Top();
        const int32_t position = doc->GetCommandStack()->GetPosition();
        EXPECT_TRUE(Obey(678));
        EXPECT_EQ(selection(), c.once);
        for (Element* e : c.once)
            EXPECT_TRUE(e->IsWholeSelected());
        EXPECT_TRUE(Obey(678));
        EXPECT_EQ(selection(), c.twice);
        EXPECT_EQ(doc->GetCommandStack()->Top(), top);
        EXPECT_EQ(doc->GetCommandStack()->GetPosition(), position);
    }
}

// --- Alignment and transform again

TEST_F(EditingCommands, AlignItemsAlignTheSelectionAndRepeatAlignsAgain) {
    Path* a = Rect(layer, 0, 0, 10, 10);
    Path* b = Rect(layer, 40, 30, 20, 20);
    Select({a, b});
    const std::vector<uint8_t> before = Bytes();
    EXPECT_TRUE(Obey(609));  // left edges
    FixedRect box{};
    b->GetBBox(2, &box);
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.y0, F(30)) << "the other axis stays";
    EXPECT_EQ(doc->GetCommandStack()->Top()->GetName(), GetCommandName(41));
    doc->UndoCommand();
    EXPECT_EQ(Bytes(), before);
    EXPECT_TRUE(Obey(604));  // top edges
    a->GetBBox(2, &box);
    EXPECT_EQ(box.y1, F(50));
    doc->UndoCommand();
    EXPECT_TRUE(Obey(544));  // again: top edges
    a->GetBBox(2, &box);
    EXPECT_EQ(box.y1, F(50));
    int32_t h = -1, v = -1;
    bool page = true;
    GetAlignChoices(&h, &v, &page);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(page);
}

// Each item of the Align menu lines up the edge or centre its label names,
// on its own axis only: the item's text and its path are checked against
// the boxes the command leaves (y grows upwards, so the top is y1).
TEST_F(EditingCommands, EachAlignItemAlignsWhatItsLabelSays) {
    struct Edges {
        double x0, y0, x1, y1;
    };
    auto edges = [](Element* e) {
        FixedRect box{};
        e->GetBBox(2, &box);
        return Edges{FixedToDouble(box.x0), FixedToDouble(box.y0), FixedToDouble(box.x1), FixedToDouble(box.y1)};
    };
    // The coordinate each label lines up, and whether it is horizontal.
    const struct {
        const char* label;
        bool horizontal;
        double (*anchor)(const Edges&);
    } labels[] = {
        {"Align Left", true, [](const Edges& e) { return e.x0; }},
        {"Align Center", true, [](const Edges& e) { return (e.x0 + e.x1) / 2; }},
        {"Align Right", true, [](const Edges& e) { return e.x1; }},
        {"Align Top", false, [](const Edges& e) { return e.y1; }},
        {"Align Middle", false, [](const Edges& e) { return (e.y0 + e.y1) / 2; }},
        {"Align Bottom", false, [](const Edges& e) { return e.y0; }},
    };
    Path* a = Rect(layer, 0, 0, 10, 10);
    Path* b = Rect(layer, 40, 30, 20, 24);
    const Edges startA = edges(a), startB = edges(b);
    std::vector<std::string> seen;
    for (int32_t id = 604; id <= 609; ++id) {
        std::string text = bar->GetItemText(MenuItemPath(id), id);
        std::erase(text, '&');
        const std::string path = MenuItemPath(id);
        SCOPED_TRACE(std::to_string(id) + " " + text);
        EXPECT_EQ(path, "\\Modify\\Align\\" + text) << "the path names the item as the menu shows it";
        const auto* label = std::find_if(std::begin(labels), std::end(labels),
                                         [&](const auto& l) { return text == l.label; });
        ASSERT_NE(label, std::end(labels));
        seen.push_back(text);
        Select({a, b});
        ASSERT_TRUE(Enabled(id));
        EXPECT_TRUE(Obey(id));
        const Edges endA = edges(a), endB = edges(b);
        EXPECT_NEAR(label->anchor(endA), label->anchor(endB), 0.01) << "the named edges meet";
        // The other axis stays where it was.
        if (label->horizontal) {
            EXPECT_EQ(endA.y0, startA.y0);
            EXPECT_EQ(endB.y0, startB.y0);
        } else {
            EXPECT_EQ(endA.x0, startA.x0);
            EXPECT_EQ(endB.x0, startB.x0);
        }
        doc->UndoCommand();
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "six different labels";
}

// Transform Again is offered once the document remembers a move, for an
// unlocked selection, and repeats that move.
TEST_F(EditingCommands, TransformAgainRepeatsTheLastMove) {
    OPtr<MenuMgr> manager(NewMenuMgr());
    manager->AttachDocument(doc->GetDocBoard());
    Path* a = Rect(layer, 0, 0);
    Path* locked = Rect(layer, 20, 0);
    locked->SetLocked(true);
    Select({a});
    doc->NotifyChanges(true);
    EXPECT_FALSE(Enabled(339)) << "nothing remembered yet";
    NudgeSelection(GetCommandName(30), doc.get(), F(4), F(1));
    doc->NotifyChanges(true);
    EXPECT_TRUE(Enabled(339)) << "after a move";
    Select({locked});
    doc->NotifyChanges(true);
    EXPECT_FALSE(Enabled(339)) << "nothing unlocked to move";
    Select({});
    doc->NotifyChanges(true);
    EXPECT_FALSE(Enabled(339)) << "nothing selected";
    Select({a});
    doc->NotifyChanges(true);
    EXPECT_TRUE(Enabled(339));
    manager->Hide();
    EXPECT_TRUE(Obey(339));
    FixedRect box{};
    a->GetBBox(0, &box);
    EXPECT_EQ(box.x0, F(8));
    EXPECT_EQ(box.y0, F(2));
    EXPECT_EQ(doc->GetCommandStack()->Top()->GetName(), GetCommandName(32));
}

TEST_F(EditingCommands, CentringTheSelectionOnAPointNudgesIt) {
    Path* a = Rect(layer, 0, 0, 10, 10);
    Select({a});
    FixedRect bounds{};
    ASSERT_TRUE(view->GetSelectionBounds(&bounds));
    view->NudgeSelection(F(20), F(-5));
    a->GetBBox(0, &bounds);
    EXPECT_EQ(bounds.x0, F(20));
    EXPECT_EQ(bounds.y0, F(-5));
}

TEST_F(EditingCommands, StrokeWidthItemsStepTheSelectedStroke) {
    Path* a = Rect(layer, 0, 0);
    Select({a});
    const int32_t position = Position();
    EXPECT_TRUE(Obey(426));
    EXPECT_TRUE(Obey(425));
    EXPECT_LE(Position(), position + 2);
    EXPECT_EQ(PendingErrorCount(), 0);
}

// --- Combine, Blend and Paths

// The shoelace area of each path on the layer (straight segments only),
// smallest first: an independent check of the path library's results.
std::vector<double> PathAreas(Element* layer) {
    std::vector<double> areas;
    auto* list = ObjectCast<ElemList>(layer);
    for (int16_t i = 0; list && i < list->GetCount(); ++i) {
        auto* path = ObjectCast<Path>(list->GetElem(i));
        if (!path)
            continue;
        double twice = 0;
        const int16_t n = path->GetPointCount();
        for (int16_t k = 0; k < n; ++k) {
            PathPoint a, b;
            path->AccessPoint(k, &a, true);
            path->AccessPoint(static_cast<int16_t>((k + 1) % n), &b, true);
            twice += FixedToDouble(a.anchor.x) * FixedToDouble(b.anchor.y) - FixedToDouble(b.anchor.x) * FixedToDouble(a.anchor.y);
        }
        areas.push_back(std::abs(twice) / 2);
    }
    std::sort(areas.begin(), areas.end());
    return areas;
}

// Two 40-point squares overlapping in a 20-point square, the second on top:
// each Combine item runs its operation as one command named by the item,
// whose undo gives back the document byte for byte and whose redo the
// result.
TEST_F(EditingCommands, EachCombineItemRunsItsPathOperationNamedAfterTheItem) {
    struct Case {
        int32_t id;
        const char* name;
        std::vector<double> areas;
    };
    const Case cases[] = {
        {413, "Union", {2800}},
        {412, "Intersect", {400}},
        {420, "Punch", {1200}},
        {557, "Crop", {400}},
        {658, "Divide", {400, 1200, 1200}},
        {421, "Inset Path", {400, 400}},
        {419, "Correct Direction", {1600, 1600}},
        {422, "Reverse Direction", {1600, 1600}},
    };
    Path* a = Rect(layer, 0, 0, 40, 40);
    Path* b = Rect(layer, 20, 20, 40, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select({a, b});
        const std::vector<uint8_t> before = Bytes();
        const int32_t position = Position();
        EXPECT_TRUE(Obey(c.id));
        EXPECT_EQ(PendingErrorCount(), 0);
        ASSERT_EQ(Position(), position + 1) << "one command";
        MName* name = doc->GetCommandStack()->Top()->GetName();
        EXPECT_EQ(name ? std::string(name->GetText()) : std::string("(none)"), c.name);
        EXPECT_EQ(name, MNameIntern(c.name));
        const std::vector<double> areas = PathAreas(layer);
        ASSERT_EQ(areas.size(), c.areas.size());
        for (size_t i = 0; i < areas.size(); ++i)
            EXPECT_NEAR(areas[i], c.areas[i], 0.01) << i;
        const std::vector<uint8_t> after = Bytes();
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), before);
        doc->RedoCommand();
        EXPECT_EQ(Bytes(), after);
        // The squares come back for the next item.
        doc->UndoCommand();
        ASSERT_EQ(layer->GetElem(0), a);
        ASSERT_EQ(layer->GetElem(1), b);
    }
}

// The Combine items come on only with paths to work on: those that change
// each path with one, those that combine paths with two (groups looked into).
TEST_F(EditingCommands, CombineItemsAreEnabledByTheNumberOfSelectedPaths) {
    const std::vector<int32_t> eachPath = {415, 419, 421, 422, 414, 416};
    const std::vector<int32_t> twoPaths = {413, 658, 412, 420, 557, 423};
    OPtr<MenuMgr> manager(NewMenuMgr());
    manager->AttachDocument(doc->GetDocBoard());
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 20, 0);
    Group* group = SquaresGroup(40);
    const struct {
        const char* what;
        std::vector<Element*> selection;
        bool one, two;
    } cases[] = {
        {"two paths", {a, b}, true, true},
        {"nothing", {}, false, false},
        {"one path", {a}, true, false},
        {"a group of two paths", {group}, true, true},
        {"one path again", {b}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.selection);
        doc->NotifyChanges(true);
        for (int32_t id : eachPath)
            EXPECT_EQ(Enabled(id), c.one) << id;
        for (int32_t id : twoPaths)
            EXPECT_EQ(Enabled(id), c.two) << id;
    }
    manager->Hide();
}

// --- Combine items on generated documents

// Outlines flattened into rings (32 steps a curve), scaled for Clipper.
constexpr double kCombineScale = 1024.0;

struct CombineFlattenSink : OutlineSink {
    ClipperLib::Paths rings;
    void MoveTo(Fixed x, Fixed y) override { rings.push_back({Point(x, y)}); }
    void LineTo(Fixed x, Fixed y) override { rings.back().push_back(Point(x, y)); }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        const double x0 = double(rings.back().back().X) / kCombineScale;
        const double y0 = double(rings.back().back().Y) / kCombineScale;
        for (int i = 1; i <= 32; ++i) {
            const double t = i / 32.0, u = 1 - t;
            const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
            rings.back().push_back(Scaled(b0 * x0 + b1 * FixedToDouble(c1x) + b2 * FixedToDouble(c2x) + b3 * FixedToDouble(x),
                                          b0 * y0 + b1 * FixedToDouble(c1y) + b2 * FixedToDouble(c2y) + b3 * FixedToDouble(y)));
        }
    }
    void ClosePath() override {}
    static ClipperLib::IntPoint Scaled(double x, double y) {
        return ClipperLib::IntPoint(ClipperLib::cInt(std::llround(x * kCombineScale)),
                                    ClipperLib::cInt(std::llround(y * kCombineScale)));
    }
    static ClipperLib::IntPoint Point(Fixed x, Fixed y) { return Scaled(FixedToDouble(x), FixedToDouble(y)); }
};

// The rings of an element's outline, its own transform applied (the
// generated documents have no transforms above their elements).
ClipperLib::Paths FlatRings(Element* e) {
    CombineFlattenSink sink;
    e->PathForAll(nullptr, sink);
    return sink.rings;
}

// The region an element covers under its own fill rule, resolved by Clipper.
ClipperLib::Paths CoveredRegion(Element* e) {
    ClipperLib::Paths region;
    ClipperLib::SimplifyPolygons(FlatRings(e), region, e->IsEvenOdd() ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero);
    return region;
}

double RegionArea(const ClipperLib::Paths& region) {
    double twice = 0;
    for (const ClipperLib::Path& ring : region)
        twice += ClipperLib::Area(ring);
    return std::fabs(twice) / (kCombineScale * kCombineScale);
}

ClipperLib::Paths Combined(const ClipperLib::Paths& a, const ClipperLib::Paths& b, ClipperLib::ClipType op) {
    ClipperLib::Clipper clipper;
    clipper.AddPaths(a, ClipperLib::ptSubject, true);
    clipper.AddPaths(b, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    clipper.Execute(op, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

// The elements of a tree, the root left out.
void CollectTree(Element* root, std::vector<OPtr<Element>>& out) {
    auto* list = ObjectCast<ElemList>(root);
    for (int16_t i = 0; list && i < list->GetCount(); ++i) {
        out.emplace_back(list->GetElem(i));
        CollectTree(list->GetElem(i), out);
    }
}

// "" for the same bytes, else where they first differ.
std::string BytesDiffer(const std::vector<uint8_t>& now, const std::vector<uint8_t>& was) {
    if (now == was)
        return "";
    const auto end = now.begin() + std::ptrdiff_t(std::min(now.size(), was.size()));
    const size_t at = size_t(std::mismatch(now.begin(), end, was.begin()).first - now.begin());
    return std::to_string(now.size()) + " bytes where there were " + std::to_string(was.size()) +
           ", the first difference at " + std::to_string(at);
}

// An element for a failure's message: its class and its points or frame.
std::string DescribeElement(Element* e) {
    std::ostringstream out;
    out << e->GetClassName() << (e->IsEvenOdd() ? " even-odd" : "");
    if (auto* path = ObjectCast<Path>(e)) {
        out << (path->IsClosed() ? " closed [" : " open [");
        for (int16_t k = 0; k < path->GetPointCount(); ++k) {
            PathPoint p;
            path->AccessPoint(k, &p, true);
            out << " (" << FixedToDouble(p.anchor.x) << "," << FixedToDouble(p.anchor.y);
            if (p.in != p.anchor || p.out != p.anchor)
                out << " in " << FixedToDouble(p.in.x) << "," << FixedToDouble(p.in.y) << " out "
                    << FixedToDouble(p.out.x) << "," << FixedToDouble(p.out.y);
            out << ")";
        }
        out << " ]";
    } else if (e->IsKindOf(classid::kElemList)) {
        out << " {";
        for (int16_t i = 0; i < e->GetCount(); ++i)
            out << " " << DescribeElement(e->GetElem(i));
        out << " }";
    } else if (auto* shape = ObjectCast<ShapeFigure>(e)) {
        FixedRect frame{};
        shape->AccessFrame(&frame, true);
        FixedMatrix own = kIdentityMatrix;
        out << " " << FixedToDouble(frame.x0) << "," << FixedToDouble(frame.y0) << " " << FixedToDouble(frame.x1)
            << "," << FixedToDouble(frame.y1);
        if (shape->GetShapeTransform(&own))
            out << " turned " << own.a << " " << own.b << " " << own.c << " " << own.d << " " << own.tx << " "
                << own.ty;
    }
    return out.str();
}

class CombineItems : public EditingCommands {
protected:
    // A closed path through the anchors; a curved one has handles a
    // quarter of its neighbours' chord long.
    Path* Polygon(Element* parent, const std::vector<std::pair<double, double>>& anchors, bool curved) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewPath();
        }
        const size_t n = anchors.size();
        for (size_t i = 0; i < n; ++i)
            p->AppendPoint(MakeCornerPoint(F(anchors[i].first), F(anchors[i].second)));
        p->SetClosed(true, false);
        if (curved && n > 2) {
            for (size_t i = 0; i < n; ++i) {
                const auto [x, y] = anchors[i];
                const auto [px, py] = anchors[(i + n - 1) % n];
                const auto [nx, ny] = anchors[(i + 1) % n];
                PathPoint point = MakeCornerPoint(F(x), F(y));
                point.kind = 2;
                point.in = {F(x - (nx - px) / 4), F(y - (ny - py) / 4)};
                point.out = {F(x + (nx - px) / 4), F(y + (ny - py) / 4)};
                p->AccessPoint(int16_t(i), &point, false);
            }
        }
        doc->InsertElement(p.get(), parent, 0x7FFF);
        return p.get();
    }
    // An oval in the frame, turned about its centre by the degrees through
    // its own transform when they are not 0.
    Oval* Ellipse(Element* parent, double x, double y, double w, double h, double degrees = 0) {
        OPtr<Oval> oval;
        {
            CurrentDocContextScope scope(doc.get());
            const FixedRect frame = degrees == 0 ? FixedRect{F(x), F(y), F(x + w), F(y + h)}
                                                 : FixedRect{F(-w / 2), F(-h / 2), F(w / 2), F(h / 2)};
            oval = NewOval(nullptr, nullptr, frame, nullptr);
        }
        if (degrees != 0) {
            FixedMatrix turn = kIdentityMatrix;
            MtxSetRotate(turn, F(degrees));
            turn.tx = F(x + w / 2);
            turn.ty = F(y + h / 2);
            MtxClassify(turn);
            oval->SetOwnTransform(&turn);
        }
        doc->InsertElement(oval.get(), parent, 0x7FFF);
        return oval.get();
    }
    RectFigure* RoundRect(Element* parent, double x, double y, double w, double h, double radius) {
        OPtr<RectFigure> shape;
        {
            CurrentDocContextScope scope(doc.get());
            shape = NewRectFigure(nullptr, nullptr, F(radius), F(radius), FixedRect{F(x), F(y), F(x + w), F(y + h)},
                                  nullptr);
        }
        doc->InsertElement(shape.get(), parent, 0x7FFF);
        return shape.get();
    }
    // A composite path of a rectangle and a smaller one inside it: a hole
    // by the even-odd rule, filled twice by the non-zero rule.
    CompositePath* Holed(Element* parent, double x, double y, double w, double h, bool evenOdd) {
        OPtr<CompositePath> composite(NewCompositePath());
        {
            CurrentDocContextScope scope(doc.get());
            OPtr<Path> outer(NewRectPath(FixedRect{F(x), F(y), F(x + w), F(y + h)}));
            OPtr<Path> inner(NewRectPath(FixedRect{F(x + w / 4), F(y + h / 4), F(x + w * 3 / 4), F(y + h * 3 / 4)}));
            composite->InsertElem(outer.get(), kAppendIndex);
            composite->InsertElem(inner.get(), kAppendIndex);
        }
        doc->InsertElement(composite.get(), parent, 0x7FFF);
        composite->SetEvenOdd(evenOdd);
        return composite.get();
    }

    // One generated element at the end of the parent: a rectangle, an oval
    // (now and then turned), a rounded rectangle, a holed composite path, a
    // curved or straight path of three to six points, a copy of an earlier
    // path (identical), an oval inside an earlier element's box (nested), a
    // rectangle sharing an earlier element's right edge (touching), a
    // rectangle of no width or a path of one point (no area), or, at the top
    // level, a group of two or a clip group clipping two.
    Element* Generate(test::SplitMix& rng, Element* parent, bool top) {
        auto pick = [&](int lo, int hi) { return double(rng.Int(lo, hi)); };
        const double x = pick(0, 60), y = pick(0, 60), w = pick(1, 50), h = pick(1, 50);
        std::vector<OPtr<Element>> earlier;
        CollectTree(parent, earlier);
        Element* model = earlier.empty() ? nullptr : earlier[size_t(rng.Int(0, int64_t(earlier.size()) - 1))].get();
        FixedRect box{};
        if (model)
            model->GetBBox(0, &box);
        const double bx = FixedToDouble(box.x0), by = FixedToDouble(box.y0);
        const double bw = FixedToDouble(box.x1 - box.x0), bh = FixedToDouble(box.y1 - box.y0);
        switch (rng.Int(0, top ? 11 : 9)) {
        case 0:
            return Rect(parent, x, y, w, h);
        case 1:
            return Ellipse(parent, x, y, w, h, rng.Int(0, 2) == 0 ? pick(1, 89) : 0);
        case 2:
            return RoundRect(parent, x, y, w, h, pick(0, 10));
        case 3:
            return Holed(parent, x, y, w, h, rng.Int(0, 1) == 1);
        case 4: {
            std::vector<std::pair<double, double>> anchors;
            for (int64_t i = 0, n = rng.Int(3, 6); i < n; ++i)
                anchors.emplace_back(pick(0, 100), pick(0, 100));
            return Polygon(parent, anchors, rng.Int(0, 2) > 0);
        }
        case 5:
            if (model && ObjectCast<Path>(model) && model->GetParentElement() == parent) {
                OPtr<Element> copy(static_cast<Element*>(model->Clone()));
                doc->InsertElement(copy.get(), parent, 0x7FFF);
                return copy.get();
            }
            return Rect(parent, x, y, w, h);
        case 6:
            if (model && bw > 4 && bh > 4)
                return Ellipse(parent, bx + 1, by + 1, bw - 2, bh - 2);
            return Rect(parent, x, y, w, h);
        case 7:
            return model ? Rect(parent, bx + bw, by, w, bh) : Rect(parent, x, y, w, h);
        case 8:
            return rng.Int(0, 1) ? Rect(parent, x, y, 0, h) : Polygon(parent, {{x, y}}, false);
        case 9:
            return Polygon(parent, {{x, y}, {x + w, y + h}, {x, y + h}}, false);
        case 10: {
            OPtr<Group> group(NewGroup());
            doc->InsertElement(group.get(), parent, 0x7FFF);
            Generate(rng, group.get(), false);
            Generate(rng, group.get(), false);
            return group.get();
        }
        default: {
            OPtr<ClipGroup> clip(NewClipGroup());
            doc->InsertElement(clip.get(), parent, 0x7FFF);
            for (int i = 0; i < 3; ++i)
                Generate(rng, clip.get(), false);
            return clip.get();
        }
        }
    }

    // The closed figures that the Combine items take from a selected
    // element, bottom first: a clip group gives its clipping path, a group
    // its figures.
    static void Candidates(Element* e, std::vector<Element*>& out) {
        if (e->IsKindOf(classid::kClipGroup)) {
            if (e->GetCount() > 0 && e->GetElem(0)->IsClosed())
                out.push_back(e->GetElem(0));
        } else if (e->IsKindOf(classid::kGroup)) {
            for (int16_t i = 0; i < e->GetCount(); ++i)
                Candidates(e->GetElem(i), out);
        } else if (e->IsClosed()) {
            out.push_back(e);
        }
    }
    // The area the new figures cover: each figure that is not a member of
    // a composite path and not inside a clip group's contents, by its own
    // fill rule.
    static double NewArea(Element* layer, const std::vector<OPtr<Element>>& old) {
        std::vector<OPtr<Element>> now;
        CollectTree(layer, now);
        double area = 0;
        for (const OPtr<Element>& e : now) {
            if (std::any_of(old.begin(), old.end(), [&](const OPtr<Element>& o) { return o.get() == e.get(); }))
                continue;
            Element* parent = e->GetParentElement();
            const bool contents = parent && parent->IsKindOf(classid::kClipGroup) && parent->GetElem(0) != e.get();
            if (!contents && !ObjectCast<CompositePath>(parent) && !e->IsKindOf(classid::kGroup) && e->IsClosed())
                area += RegionArea(CoveredRegion(e.get()));
        }
        return area;
    }
    // Clipper's area of what the item leaves of the candidates' regions
    // (bottom first), or -1 for the items whose area is not checked.
    static double ExpectedArea(int32_t id, const std::vector<ClipperLib::Paths>& regions) {
        const size_t n = regions.size();
        double sum = 0;
        for (const ClipperLib::Paths& r : regions)
            sum += RegionArea(r);
        if (id == 415)
            return sum;  // Remove Overlap: each figure by its own rule
        if (n < 2)
            return -1;
        if (id == 413 || id == 658) {  // Union, and the pieces of Divide
            ClipperLib::Paths all;
            for (const ClipperLib::Paths& r : regions)
                all = Combined(all, r, ClipperLib::ctUnion);
            return RegionArea(all);
        }
        if (id == 412) {
            ClipperLib::Paths all = regions.back();
            for (size_t i = 0; i + 1 < n; ++i)
                all = Combined(all, regions[i], ClipperLib::ctIntersection);
            return RegionArea(all);
        }
        if (id == 420 || id == 557 || id == 423) {  // each lower figure cut by the top one (Transparency: their overlaps)
            double cut = 0;
            for (size_t i = 0; i + 1 < n; ++i)
                cut += RegionArea(Combined(regions[i], regions.back(),
                                           id == 420 ? ClipperLib::ctDifference : ClipperLib::ctIntersection));
            return cut;
        }
        return -1;
    }
};

// Punch and Crop refuse a plain group on top of the selection, with an
// error whose message says so (not the unknown error's), and leave the
// document and the undo list as they were.
TEST_F(CombineItems, PunchAndCropRefuseAGroupOnTopAndSayWhy) {
    Path* lower = Rect(layer, 0, 0, 40, 40);
    OPtr<Group> group(NewGroup());
    doc->InsertElement(group.get(), layer, 0x7FFF);
    Rect(group.get(), 20, 20, 40, 40);
    for (int32_t id : {420, 557}) {
        SCOPED_TRACE(id);
        Select({lower, group.get()});
        const std::vector<uint8_t> before = Saved();
        const int32_t position = Position();
        ClearPendingErrors();
        EXPECT_TRUE(Obey(id));
        ASSERT_EQ(PendingErrorCount(), 1);
        EXPECT_EQ(PendingErrorAt(0).code, kErrGroupOnTop);
        ClearPendingErrors();
        EXPECT_EQ(Position(), position);
        EXPECT_EQ(BytesDiffer(Saved(), before), "");
    }
    EXPECT_NE(GetErrorText(kErrGroupOnTop), GetErrorText(0));
    EXPECT_NE(GetErrorText(kErrGroupOnTop).find("group"), std::string::npos) << GetErrorText(kErrGroupOnTop);
}

// Seeded documents of rectangles, ovals (some turned), rounded rectangles,
// holed composite paths, curved and straight paths, groups and clip groups
// that touch, nest, cross, repeat each other or have no area, with seeded
// parts selected in seeded orders, through every Combine item that needs
// no dialog. Each item either changes the document by one command, whose
// undo gives back the saved bytes and whose redo the changed ones, or
// leaves the document and the undo list as they were. No item posts an
// error, except Punch and Crop refusing a plain group on top of the
// selection. The area that Union, Intersect, Punch, Crop, Divide, Remove
// Overlap and Transparency leave is Clipper's on the flattened outlines of
// the selected figures. Some results are kept, so that later items work on
// earlier items' results.
//
// IW_COMBINE_SEEDS=N runs N seeds from IW_COMBINE_SEEDS_FROM (1) on; runs
// of thousands of seeds still meet a few results of the engine's that
// differ from Clipper's, or its runaway error (47), on outlines that
// earlier items left touching themselves.
TEST_F(CombineItems, GeneratedSelectionsCombineWithoutErrorsAndUndoToTheSavedBytes) {
    const struct {
        int32_t id;
        const char* name;
    } items[] = {{413, "Union"}, {412, "Intersect"}, {420, "Punch"}, {557, "Crop"}, {658, "Divide"},
                 {415, "Remove Overlap"}, {419, "Correct Direction"}, {422, "Reverse Direction"},
                 {414, "Simplify"}, {421, "Inset Path"}, {416, "Expand Stroke"}, {423, "Transparency"}};
    int seeds = 100, first = 1;
    if (const char* n = std::getenv("IW_COMBINE_SEEDS"))
        seeds = std::max(1, std::atoi(n));
    if (const char* n = std::getenv("IW_COMBINE_SEEDS_FROM"))
        first = std::max(1, std::atoi(n));
    for (int seed = first; seed < first + seeds; ++seed) {
        test::SplitMix rng{uint64_t(seed)};
        while (layer->GetCount() > 0)
            doc->RemoveElement(layer->GetElem(0), true, false);
        for (int64_t i = 0, n = rng.Int(2, 7); i < n; ++i)
            Generate(rng, layer, true);
        for (const auto& item : items) {
            std::vector<Element*> chosen;
            for (int16_t i = 0; i < layer->GetCount(); ++i)
                if (rng.Int(0, 2) > 0)
                    chosen.push_back(layer->GetElem(i));
            for (size_t i = chosen.size(); i > 1; --i)
                std::swap(chosen[i - 1], chosen[size_t(rng.Int(0, int64_t(i) - 1))]);
            std::string described;
            for (Element* e : chosen)
                described += "\n  " + DescribeElement(e);
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << item.name << " of" << described);
            OPtr<List> list(NewList(classid::kElement));
            for (Element* e : chosen)
                list->Append(e);
            doc->SetSelection(list.get(), false);
            List* selection = doc->GetSelection();
            std::vector<Element*> candidates;
            for (int32_t i = 0; selection && i < selection->Count(); ++i)
                Candidates(ObjectCast<Element>(selection->At(i)), candidates);
            std::vector<ClipperLib::Paths> regions;
            for (Element* c : candidates)
                regions.push_back(CoveredRegion(c));
            std::vector<OPtr<Element>> old;
            CollectTree(layer, old);
            const bool groupOnTop = selection && selection->Count() > 0 &&
                                    ObjectCast<Group>(selection->At(selection->Count() - 1)) &&
                                    !ObjectCast<ClipGroup>(selection->At(selection->Count() - 1));
            const std::vector<uint8_t> before = Saved();
            // A full undo list keeps its place: a new step shows as a new
            // top (the old top stays alive below it).
            CommandStack* stack = doc->GetCommandStack();
            const int32_t position = Position();
            const Command* top = stack->Top();
            ClearPendingErrors();
            EXPECT_TRUE(Obey(item.id));
            std::vector<int32_t> errors;
            for (int32_t i = 0; i < PendingErrorCount(); ++i)
                errors.push_back(PendingErrorAt(i).code);
            ClearPendingErrors();
            // The views have drawn the change: the document's list of
            // changed elements starts afresh, as after every command.
            doc->ClearSelectionBounds();
            if (stack->Top() == top) {
                EXPECT_EQ(Position(), position);
                EXPECT_EQ(BytesDiffer(Saved(), before), "") << "no undo step, so no change";
                if ((item.id == 420 || item.id == 557) && groupOnTop)
                    EXPECT_EQ(errors, std::vector<int32_t>{kErrGroupOnTop}) << "a group on top";
                else
                    EXPECT_EQ(errors, std::vector<int32_t>{});
                continue;
            }
            EXPECT_EQ(errors, std::vector<int32_t>{});
            ASSERT_EQ(Position(), std::min(position + 1, stack->GetDepth())) << "one command";
            double sources = 0;
            for (const ClipperLib::Paths& r : regions)
                sources += RegionArea(r);
            if (const double expected = ExpectedArea(item.id, regions); expected >= 0) {
                EXPECT_NEAR(NewArea(layer, old), expected, 0.5 + 0.005 * sources);
            }
            const std::vector<uint8_t> after = Saved();
            doc->UndoCommand();
            EXPECT_EQ(BytesDiffer(Saved(), before), "") << "undo";
            doc->RedoCommand();
            EXPECT_EQ(BytesDiffer(Saved(), after), "") << "redo";
            if (rng.Int(0, 3) > 0)
                doc->UndoCommand();
        }
    }
}

// A blend takes a stroke width change on all its keys in one command: the
// blend is rebuilt once the keys all carry the new stroke, without the
// warning that a blend cannot be rebuilt, and undo gives back the document
// byte for byte (keys and prepared steps alike).
TEST_F(EditingCommands, StrokeWidthItemsOnABlendRebuildItOnceWithoutAWarning) {
    for (int32_t id : {426, 425}) {
        SCOPED_TRACE(id);
        while (layer->GetCount() > 0)
            doc->RemoveElement(layer->GetElem(0), true, false);
        Select({Rect(layer, 0, 0, 40, 40), Rect(layer, 100, 10, 30, 50)});
        ASSERT_TRUE(Obey(270));
        auto* blend = ObjectCast<NewBlend>(layer->GetElem(0));
        ASSERT_NE(blend, nullptr);
        ASSERT_EQ(blend->GetBlendFlags() & (kBlendInvalid | kBlendDirty), 0);
        Select({blend});
        const std::vector<uint8_t> before = Bytes();
        const int32_t warnings = WarningCount(kBlendWarning);
        EXPECT_TRUE(Obey(id));
        EXPECT_EQ(WarningCount(kBlendWarning), warnings) << "no warning";
        EXPECT_EQ(blend->GetBlendFlags() & (kBlendInvalid | kBlendDirty), 0) << "rebuilt with its steps";
        for (int32_t k = 0; k < blend->KeyCount(); ++k)
            EXPECT_NE(blend->KeyAt(k)->GetAttr(PropKey(Key::kStroke)), nullptr) << "key " << k;
        const std::vector<uint8_t> after = Bytes();
        doc->UndoCommand();
        EXPECT_EQ(blend->GetBlendFlags() & (kBlendInvalid | kBlendDirty), 0);
        EXPECT_EQ(Bytes(), before);
        doc->RedoCommand();
        EXPECT_EQ(Bytes(), after);
        EXPECT_EQ(WarningCount(kBlendWarning), warnings);
    }
}

// Duplicate moves its copies before they enter the document: a copied blend
// (on its own or inside a copied group) is rebuilt by the command, not left
// waiting for a rebuild that only its next change or drawing would bring,
// outside any undo step.
TEST_F(EditingCommands, DuplicatedBlendsAreRebuiltByTheCommand) {
    for (const bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "a group holding a blend" : "a blend");
        while (layer->GetCount() > 0)
            doc->RemoveElement(layer->GetElem(0), true, false);
        Select({Rect(layer, 0, 0, 40, 40), Rect(layer, 100, 10, 30, 50)});
        ASSERT_TRUE(Obey(270));
        Select({layer->GetElem(0)});
        if (grouped) {
            ASSERT_TRUE(Obey(279));
        }
        Select({layer->GetElem(0)});
        ASSERT_TRUE(Obey(264));
        ASSERT_EQ(layer->GetCount(), 2);
        Element* copy = layer->GetElem(1);
        auto* blend = ObjectCast<NewBlend>(grouped && copy->GetCount() > 0 ? copy->GetElem(0) : copy);
        ASSERT_NE(blend, nullptr);
        EXPECT_EQ(blend->GetBlendFlags() & (kBlendInvalid | kBlendDirty), 0);
    }
}

// Blend, Join and Split Paths run their builders through the view.
TEST_F(EditingCommands, BlendJoinAndSplitItemsRunTheirCommands) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 40, 0);
    for (int32_t id : {270, 291}) {
        Select({a, b});
        const std::vector<uint8_t> before = Bytes();
        const int32_t position = Position();
        EXPECT_TRUE(Obey(id));
        EXPECT_EQ(PendingErrorCount(), 0) << id;
        EXPECT_EQ(Position(), position + 1) << id;
        EXPECT_EQ(layer->GetCount(), 1) << id << ": one element in place of the two";
        EXPECT_EQ(doc->GetCommandStack()->Top()->GetName(), GetCommandName(id == 270 ? 45 : 37));
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), before) << id;
    }
    // Split at a selected point opens the square there.
    PathPoint point;
    a->AccessPoint(1, &point, true);
    point.marks |= kPointSelected;
    a->AccessPoint(1, &point, false);
    Select({a});
    EXPECT_TRUE(a->IsClosed());
    EXPECT_TRUE(Obey(327));
    EXPECT_EQ(PendingErrorCount(), 0);
    EXPECT_EQ(doc->GetCommandStack()->Top()->GetName(), GetCommandName(39));
    auto* split = ObjectCast<Path>(layer->GetElem(0));
    ASSERT_NE(split, nullptr);
    EXPECT_FALSE(split->IsClosed());
}

// --- Arrange

using ArrangeNames = std::vector<std::string>;

// The model of the Arrange items (336 Bring to Front, 278 Move Forward, 268
// Move Backward, 337 Send to Back) over the names of one parent's children,
// bottom first: the selected ones go to the front or back as a block, or
// one place up or down past an unselected neighbour.
ArrangeNames ArrangedNames(int32_t id, const ArrangeNames& names, const std::vector<bool>& selected) {
    std::vector<std::pair<std::string, bool>> list;
    for (size_t i = 0; i < names.size(); ++i)
        list.emplace_back(names[i], selected[i]);
    const size_t n = list.size();
    if (id == 336 || id == 337)
        std::stable_partition(list.begin(), list.end(), [&](const auto& e) { return e.second == (id == 337); });
    else if (id == 278) {
        for (size_t i = n - 1; i-- > 0;)
            if (list[i].second && !list[i + 1].second)
                std::swap(list[i], list[i + 1]);
    } else {
        for (size_t i = 1; i < n; ++i)
            if (list[i].second && !list[i - 1].second)
                std::swap(list[i], list[i - 1]);
    }
    ArrangeNames out;
    for (const auto& e : list)
        out.push_back(e.first);
    return out;
}

// The four Arrange items with several elements selected in an order of
// their own, on two layers and inside a group: in each parent the selected
// elements keep their stacking order among themselves, whatever order they
// were selected in. The expected orders come from a model that moves the
// names of each parent's children: to the front or back as a block, or one
// place up or down past an unselected neighbour.
TEST_F(EditingCommands, ArrangeItemsKeepTheStackingOrderOfTheSelectedElements) {
    using Names = ArrangeNames;
    const struct {
        int32_t id;
        const char* what;
    } items[] = {{336, "Bring to Front"}, {278, "Move Forward"}, {268, "Move Backward"}, {337, "Send to Back"}};
    auto model = ArrangedNames;
    for (const auto& item : items) {
        SCOPED_TRACE(item.what);
        while (layer->GetCount() > 0)
            doc->RemoveElement(layer->GetElem(0), true, false);
        OPtr<MString> name(NewMString("Upper"));
        OPtr<Layer> upper(NewLayer(kLayerVisible | kLayerForeground, name.get()));
        doc->InsertElement(upper.get(), nullptr, 0x7FFF);
        std::map<Element*, std::string> names;
        auto rect = [&](Element* parent, const char* label, double x) {
            Path* p = Rect(parent, x, 0);
            names[p] = label;
            return p;
        };
        Path* p0 = rect(layer, "p0", 0);
        rect(layer, "p1", 20);
        OPtr<Group> group(NewGroup());
        doc->InsertElement(group.get(), layer, 0x7FFF);
        names[group.get()] = "G";
        Path* g0 = rect(group.get(), "g0", 40);
        rect(group.get(), "g1", 60);
        Path* g2 = rect(group.get(), "g2", 80);
        rect(group.get(), "g3", 100);
        Path* p2 = rect(layer, "p2", 120);
        Path* p3 = rect(layer, "p3", 140);
        Path* q0 = rect(upper.get(), "q0", 0);
        rect(upper.get(), "q1", 20);
        Path* q2 = rect(upper.get(), "q2", 40);
        const std::vector<Element*> parents = {layer, group.get(), upper.get()};
        auto children = [&](Element* parent) {
            Names out;
            for (int16_t i = 0; i < parent->GetCount(); ++i)
                out.push_back(names[parent->GetElem(i)]);
            return out;
        };
        std::vector<Names> expected;
        const std::vector<Element*> selection = {q2, p3, g2, p0, q0, g0, p2};
        for (Element* parent : parents) {
            std::vector<bool> selected;
            for (int16_t i = 0; i < parent->GetCount(); ++i)
                selected.push_back(std::find(selection.begin(), selection.end(), parent->GetElem(i)) != selection.end());
            expected.push_back(model(item.id, children(parent), selected));
        }
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : selection)
            list->Append(e);
        doc->SetSelection(list.get(), false);
        const std::vector<uint8_t> before = Bytes();
        const int32_t position = Position();
        EXPECT_TRUE(Obey(item.id));
        EXPECT_EQ(PendingErrorCount(), 0);
        ASSERT_EQ(Position(), position + 1);
        for (size_t k = 0; k < parents.size(); ++k)
            EXPECT_EQ(children(parents[k]), expected[k]) << "parent " << k;
        const std::vector<uint8_t> after = Bytes();
        doc->UndoCommand();
        EXPECT_TRUE(Bytes() == before) << "undo gives back the stored bytes";
        doc->RedoCommand();
        EXPECT_TRUE(Bytes() == after) << "redo gives back the arrangement";
        doc->UndoCommand();
        doc->SetSelection(nullptr, false);
        doc->RemoveElement(upper.get(), true, false);
    }
}

// In a clip group the clipping path keeps its place whatever the Arrange
// items are asked: the contents arrange above it as the model moves them
// (the clipping path left out), and Send to Back stops at index 1. Every
// selection of the clipping path and the three contents, with each item:
// where the order changes, one undo step that Undo takes back byte
// for byte; where it does not (the clipping path alone, the contents
// already there), no undo step and the document not marked changed.
TEST_F(EditingCommands, ArrangeItemsInAClipGroupLeaveTheClippingPathFirst) {
    const int32_t items[] = {336, 278, 268, 337};
    for (int32_t id : items)
        for (int mask = 1; mask < 16; ++mask) {
            SCOPED_TRACE(std::to_string(id) + " selection " + std::to_string(mask));
            while (layer->GetCount() > 0)
                doc->RemoveElement(layer->GetElem(0), true, false);
            Rect(layer, 300, 0);
            OPtr<ClipGroup> clip(NewClipGroup());
            doc->InsertElement(clip.get(), layer, 0x7FFF);
            std::map<Element*, std::string> names;
            Path* clipPath = Rect(clip.get(), 0, 0, 100, 100);
            names[clipPath] = "clip";
            std::vector<Element*> contents;
            for (const char* name : {"c1", "c2", "c3"}) {
                contents.push_back(Rect(clip.get(), 10.0 * double(contents.size() + 1), 10));
                names[contents.back()] = name;
            }
            Rect(layer, 400, 0);
            // An edit to undo, so that an empty step would hide it.
            Select({layer->GetElem(0)});
            ASSERT_TRUE(Obey(426));
            std::vector<Element*> selection;
            std::vector<bool> selected;
            if (mask & 1)
                selection.push_back(clipPath);
            for (int k = 0; k < 3; ++k) {
                selected.push_back((mask & (2 << k)) != 0);
                if (selected.back())
                    selection.push_back(contents[size_t(k)]);
            }
            ArrangeNames contentNames;
            for (Element* e : contents)
                contentNames.push_back(names[e]);
            ArrangeNames expected = ArrangedNames(id, contentNames, selected);
            expected.insert(expected.begin(), "clip");
            auto children = [&] {
                ArrangeNames out;
                for (int16_t i = 0; i < clip->GetCount(); ++i)
                    out.push_back(names[clip->GetElem(i)]);
                return out;
            };
            const ArrangeNames start = children();
            Select(selection);
            doc->SetModified(false);
            const std::vector<uint8_t> before = Bytes();
            const int32_t position = Position();
            Command* previous = doc->GetCommandStack()->Top();
            EXPECT_TRUE(Obey(id));
            EXPECT_EQ(PendingErrorCount(), 0);
            EXPECT_EQ(children(), expected);
            if (expected == start) {
                EXPECT_EQ(Position(), position) << "no undo step";
                EXPECT_EQ(doc->GetCommandStack()->Top(), previous);
                EXPECT_TRUE(Bytes() == before);
                EXPECT_FALSE(doc->IsModified()) << "the document is not marked changed";
            } else {
                ASSERT_EQ(Position(), position + 1);
                EXPECT_TRUE(doc->IsModified());
                doc->UndoCommand();
                EXPECT_TRUE(Bytes() == before) << "undo gives back the stored bytes";
            }
            // The stroke edit too: the undo history stays short of its depth.
            doc->UndoCommand();
            doc->SetSelection(nullptr, false);
        }
}

// --- Changes too many to list

// A document without a view to take in its changes collects every element
// placed or changed in its list of changed elements. With that list just
// short of the most a list holds, Duplicate of 20 elements (as its menu
// item runs it) comes to its end instead of failing half way with some
// copies placed; the document counts everything as changed, which the
// next update redraws; undo gives back the saved bytes and redo the
// duplicated ones.
TEST_F(EditingCommands, ACommandPastTheChangedElementsRoomCompletesAndUndoes) {
    DocMan bare;
    Layer* target = bare.GetDefaultLayer();
    auto place = [&](Element* parent, double x, double y) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(&bare);
            p = NewRectPath(FixedRect{F(x), F(y), F(x + 10), F(y + 10)});
        }
        bare.InsertElement(p.get(), parent, 0x7FFF);
        return p.get();
    };
    std::vector<Element*> originals;
    for (int i = 0; i < 20; ++i)
        originals.push_back(place(target, 1300 + i * 12, 0));
    OrderList* order = bare.GetOrderList();
    order->ClearBounds();
    // In groups: no element list holds that many members either.
    for (int g = 0; g < 4; ++g) {
        OPtr<Group> group(NewGroup());
        bare.InsertElement(group.get(), target, 0x7FFF);
        for (int i = 0; i < 7975; ++i)
            place(group.get(), (i % 100) * 12, (i / 100) * 12 + g * 1000);
    }
    ASSERT_EQ(order->GetChangedElements()->Count(), 31904);
    ASSERT_FALSE(order->IsEverythingChanged());
    OPtr<List> selection(NewList(classid::kElement));
    for (Element* e : originals)
        selection->Append(e);
    bare.SetSelection(selection.get(), false);
    const int16_t count = target->GetCount();
    // Element lists keep spare slots of their history across an undo.
    auto saved = [&] {
        testdoc::ElementListsWithoutSpareSlots trimmed(&bare);
        return Bytes(&bare);
    };
    const std::vector<uint8_t> before = saved();
    const int32_t position = bare.GetCommandStack()->GetPosition();
    EXPECT_NO_THROW(RunDuplicateCmd(&bare, GetCommandName(33)));
    ASSERT_EQ(bare.GetCommandStack()->GetPosition(), position + 1);
    EXPECT_EQ(target->GetCount(), count + 20) << "every element was duplicated";
    EXPECT_TRUE(order->IsEverythingChanged());
    EXPECT_TRUE(order->InvalidateChanged());
    const std::vector<FixedRect> area = order->GetRedrawArea();
    for (int16_t i = count; i < target->GetCount(); ++i) {
        FixedRect box;
        target->GetElem(i)->GetBBox(5, &box);
        EXPECT_TRUE(std::any_of(area.begin(), area.end(), [&](const FixedRect& r) {
            return r.x0 <= box.x0 && r.y0 <= box.y0 && box.x1 <= r.x1 && box.y1 <= r.y1;
        })) << "the copy " << i << " is redrawn";
    }
    const std::vector<uint8_t> after = saved();
    bare.UndoCommand();
    EXPECT_EQ(target->GetCount(), count);
    EXPECT_TRUE(saved() == before) << "undo gives back the saved bytes";
    bare.RedoCommand();
    EXPECT_TRUE(saved() == after) << "redo gives back the duplicated bytes";
    bare.SetSelection(nullptr, false);
    bare.SetValue("UndoneCmd", nullptr);
    bare.SetValue("DoneCmd", nullptr);
}

// --- Commands that change nothing

// A command that finds nothing to change leaves the document and its undo
// list as they were, so that Undo still takes back the edit before it.
TEST_F(EditingCommands, ACommandThatChangesNothingAddsNoUndoStep) {
    struct Doc {
        Path* bottom;
        Path* top;
        Path* open;
        Path* locked;
        CompositePath* composite;
        Envelope* envelope;
        SymbolInstance* instance;
        Group* enveloped;  // a group of one envelope
    };
    const struct {
        const char* what;
        int32_t id;
        std::vector<Element*> (*selection)(const Doc&);
    } cases[] = {
        {"Move Backward at the back", 268, [](const Doc& d) { return std::vector<Element*>{d.bottom}; }},
        {"Send to Back at the back", 337, [](const Doc& d) { return std::vector<Element*>{d.bottom}; }},
        {"Move Forward at the front", 278, [](const Doc& d) { return std::vector<Element*>{d.locked}; }},
        {"Bring to Front at the front", 336, [](const Doc& d) { return std::vector<Element*>{d.locked}; }},
        {"Send to Back, bottom two", 337, [](const Doc& d) { return std::vector<Element*>{d.bottom, d.top}; }},
        {"Close a closed path", 573, [](const Doc& d) { return std::vector<Element*>{d.bottom, d.top}; }},
        {"Open an open path", 572, [](const Doc& d) { return std::vector<Element*>{d.open}; }},
        {"Close a locked path", 704, [](const Doc& d) { return std::vector<Element*>{d.locked}; }},
        {"Ungroup a composite path", 344, [](const Doc& d) { return std::vector<Element*>{d.composite}; }},
        {"Ungroup a path", 344, [](const Doc& d) { return std::vector<Element*>{d.top}; }},
        {"Group locked elements", 279, [](const Doc& d) { return std::vector<Element*>{d.locked}; }},
        {"Lock a locked element", 290, [](const Doc& d) { return std::vector<Element*>{d.locked}; }},
        {"Unlock unlocked elements", 343, [](const Doc& d) { return std::vector<Element*>{d.top, d.open}; }},
        {"Align one element", 609, [](const Doc& d) { return std::vector<Element*>{d.top}; }},
        {"Align centres of one element", 606, [](const Doc& d) { return std::vector<Element*>{d.open}; }},
        {"Join a composite path", 291, [](const Doc& d) { return std::vector<Element*>{d.composite}; }},
        {"Release a path as a clip group", 263, [](const Doc& d) { return std::vector<Element*>{d.top}; }},
        {"Clear a locked element", 261, [](const Doc& d) { return std::vector<Element*>{d.locked}; }},
        {"Duplicate nothing", 264, [](const Doc&) { return std::vector<Element*>{}; }},
        {"Clone nothing", 265, [](const Doc&) { return std::vector<Element*>{}; }},
        {"Corner point without selected points", 569, [](const Doc& d) { return std::vector<Element*>{d.top}; }},
        {"Set curve without selected points", 725, [](const Doc& d) { return std::vector<Element*>{d.top}; }},
        {"Retract a handle without selected points", 727, [](const Doc& d) { return std::vector<Element*>{d.top}; }},
        {"Transform Again with nothing remembered", 339, [](const Doc& d) { return std::vector<Element*>{d.top}; }},
        // An envelope and a symbol instance keep no stroke of their own, an
        // envelope cannot be opened, and ungrouping one would put a plain
        // copy in its place.
        {"Increase Stroke Width of an envelope", 426, [](const Doc& d) { return std::vector<Element*>{d.envelope}; }},
        {"Decrease Stroke Width of an envelope", 425, [](const Doc& d) { return std::vector<Element*>{d.envelope}; }},
        {"Stroke width of a group of an envelope", 426,
         [](const Doc& d) { return std::vector<Element*>{d.enveloped}; }},
        {"Increase Stroke Width of a symbol instance", 426,
         [](const Doc& d) { return std::vector<Element*>{d.instance}; }},
        {"Open an envelope", 572, [](const Doc& d) { return std::vector<Element*>{d.envelope}; }},
        {"Open Selected on an envelope", 705, [](const Doc& d) { return std::vector<Element*>{d.envelope}; }},
        {"Ungroup an envelope and a composite path", 344,
         [](const Doc& d) { return std::vector<Element*>{d.envelope, d.composite}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        while (layer->GetCount() > 0)
            doc->RemoveElement(layer->GetElem(0), true, false);
        Doc d{};
        d.bottom = Rect(layer, 0, 0);
        d.top = Rect(layer, 20, 0);
        d.open = Rect(layer, 40, 0);
        d.open->SetClosed(false, false);
        d.composite = Composite(60);
        d.locked = Rect(layer, 90, 0);
        d.locked->SetLocked(true);
        d.envelope = EnvelopeOver(layer, 110);
        d.instance = Instance(130);
        OPtr<Group> group(NewGroup());
        doc->InsertElement(group.get(), layer, 0x7FFF);
        EnvelopeOver(group.get(), 150);
        d.enveloped = group.get();
        // An edit to undo, so that an empty step would hide it.
        Select({d.top});
        ASSERT_TRUE(Obey(426));
        const int32_t position = Position();
        ASSERT_GT(position, 0);
        Command* previous = doc->GetCommandStack()->Top();
        Select(c.selection(d));
        const std::vector<uint8_t> before = Bytes();
        EXPECT_TRUE(Obey(c.id));
        EXPECT_EQ(PendingErrorCount(), 0);
        ClearPendingErrors();
        EXPECT_TRUE(Bytes() == before) << "the document is unchanged";
        EXPECT_EQ(Position(), position) << "no undo step";
        EXPECT_EQ(doc->GetCommandStack()->Top(), previous);
    }
}

// Beside an envelope or a symbol instance the items still change what they
// can: the path opens, takes the wider stroke, and the group is taken
// apart, each in one step that Undo takes back; the envelope stays itself.
TEST_F(EditingCommands, ItemsChangeThePathsBesideAnEnvelopeOrAnInstance) {
    Envelope* envelope = EnvelopeOver(layer, 0);
    SymbolInstance* instance = Instance(20);
    Path* path = Rect(layer, 40, 0);
    Group* group = SquaresGroup(60);
    const struct {
        const char* what;
        int32_t id;
        std::vector<Element*> selection;
    } cases[] = {
        {"Open", 572, {envelope, path}},
        {"Open Selected", 705, {envelope, path}},
        {"Increase Stroke Width", 426, {envelope, instance, path}},
        {"Ungroup", 344, {envelope, group}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.selection);
        const std::vector<uint8_t> before = Bytes();
        const int32_t position = Position();
        EXPECT_TRUE(Obey(c.id));
        EXPECT_EQ(PendingErrorCount(), 0);
        EXPECT_EQ(Position(), position + 1);
        EXPECT_FALSE(Bytes() == before);
        EXPECT_EQ(layer->IndexOfChild(envelope), 0) << "the envelope itself stays";
        doc->UndoCommand();
        EXPECT_TRUE(Bytes() == before);
    }
}

// Seeded documents of rectangles, open paths, locked elements, groups and
// composite paths, with seeded selections, through the arranging, grouping,
// locking, path, alignment, clear and combine items: each item either
// leaves the document as it was and the undo list too, or adds one step
// whose undo gives back the stored bytes exactly and whose redo the edited
// ones.
TEST_F(EditingCommands, EveryItemAddsAnUndoStepExactlyWhenItChangesTheDocument) {
    const int32_t items[] = {268, 278, 336, 337, 279, 344, 290, 343, 572, 573, 704, 705, 604, 605,
                             606, 607, 608, 609, 291, 263, 425, 426, 261, 327, 727, 728, 413, 412, 419};
    std::mt19937 random(33);
    for (int round = 0; round < 12; ++round) {
        const uint32_t seed = random();
        for (int32_t id : items) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " item " + std::to_string(id));
            while (layer->GetCount() > 0)
                doc->RemoveElement(layer->GetElem(0), true, false);
            std::mt19937 build(seed);
            std::vector<Element*> elements;
            const int count = 2 + int(build() % 5);
            for (int k = 0; k < count; ++k) {
                const double x = 30.0 * k;
                switch (build() % 5) {
                    case 0: elements.push_back(Rect(layer, x, 0)); break;
                    case 1: {
                        Path* open = Rect(layer, x, 0);
                        open->SetClosed(false, false);
                        elements.push_back(open);
                        break;
                    }
                    case 2: {
                        Path* locked = Rect(layer, x, 0, 12, 8);
                        locked->SetLocked(true);
                        elements.push_back(locked);
                        break;
                    }
                    case 3: {
                        OPtr<Group> group(NewGroup());
                        doc->InsertElement(group.get(), layer, 0x7FFF);
                        Rect(group.get(), x, 0);
                        Rect(group.get(), x + 5, 12, 6, 6);
                        elements.push_back(group.get());
                        break;
                    }
                    default: elements.push_back(Composite(x)); break;
                }
            }
            OPtr<List> list(NewList(classid::kElement));
            for (Element* e : elements)
                if (build() % 3 == 0)
                    list->Append(e);
            doc->SetSelection(list.get(), false);
            const std::vector<uint8_t> before = Bytes();
            // The stack keeps its depth of steps: a new step shows as a new
            // top (the old top stays alive below it).
            const int32_t position = Position();
            const Command* top = doc->GetCommandStack()->Top();
            EXPECT_TRUE(Obey(id));
            ClearPendingErrors();
            const std::vector<uint8_t> after = Bytes();
            if (after == before) {
                EXPECT_EQ(Position(), position) << "nothing changed, so no undo step";
                EXPECT_EQ(doc->GetCommandStack()->Top(), top) << "nothing changed, so no undo step";
                continue;
            }
            if (doc->GetCommandStack()->Top() == top) {
                ADD_FAILURE() << "the change has no undo step";
                continue;
            }
            doc->UndoCommand();
            EXPECT_TRUE(Bytes() == before) << "undo gives back the stored bytes";
            doc->RedoCommand();
            EXPECT_TRUE(Bytes() == after) << "redo gives back the edit";
        }
    }
}


// --- The envelope items

// The Envelope submenu (693 to 699, 788) and the perspective grid's two
// release items (798 releases as 697 does, 797 removes as 698 does) over a
// menu manager that follows the document's selection.
class EnvelopeItems : public EditingCommands {
protected:
    enum Kind { kPath, kEnvelope, kGroupedEnvelope, kLockedEnvelope, kText };
    void SetUp() override {
        EditingCommands::SetUp();
        PasteBd::Get().Clear();
        aide = NewObject<MenuMgrAide>();
        aide->SetDocument(doc.get());
    }
    void TearDown() override {
        SetPresetNameDialog(nullptr);
        PasteBd::Get().Clear();
        aide.reset();
        EditingCommands::TearDown();
    }
    // A fresh layer holding the kinds, all selected, the menu told.
    std::vector<Element*> Build(const std::vector<Kind>& kinds) {
        while (layer->GetCount() > 0)
            doc->RemoveElement(layer->GetElem(0), true, false);
        std::vector<Element*> made;
        double x = 0;
        for (Kind kind : kinds) {
            switch (kind) {
                case kPath: made.push_back(Rect(layer, x, 0)); break;
                case kEnvelope: made.push_back(EnvelopeOver(layer, x)); break;
                case kGroupedEnvelope: {
                    OPtr<Group> group(NewGroup());
                    doc->InsertElement(group.get(), layer, 0x7FFF);
                    EnvelopeOver(group.get(), x);
                    Rect(group.get(), x + 12, 0);
                    made.push_back(group.get());
                    break;
                }
                case kLockedEnvelope:
                    made.push_back(EnvelopeOver(layer, x));
                    made.back()->SetLocked(true);
                    break;
                case kText: made.push_back(TextBlock(u"Warp")); break;
            }
            x += 30;
        }
        Select(made);
        Announce();
        return made;
    }
    void Announce() {
        SelectManager* summary = doc->GetSelectManager();
        ASSERT_NE(summary, nullptr);
        summary->OnSelector8(MNameIntern("Selection"), doc->GetSelection());
        aide->SelectionChanged(summary);
    }
    // A user preset of the default envelope shape, made current.
    void AddUserPreset() {
        Envelope* model = EnvelopeOver(layer, 300);
        AddEnvelopePreset(std::make_unique<EnvelopePreset>(MakeEnvelopePreset(model, "Arch")));
        doc->RemoveElement(model, true, false);
    }
    // A 20-point square on the clipboard.
    static void PutPathOnClipboard() {
        OPtr<Path> square(NewRectPath(FixedRect{0, 0, F(20), F(20)}));
        PasteBd::Get().PutElements({square.get()});
    }

    std::string Text(int32_t id) { return bar->GetItemText(MenuItemPath(id), id); }

    OPtr<MenuMgrAide> aide;
};

// What each selection lets the items do: Attach and Paste need every
// selected element able to go into an envelope (a locked one cannot, a
// group can when all its members can) and a preset or a path on the
// clipboard; Save as Preset and Copy exactly one envelope, locked or not;
// Release and Remove an unlocked envelope; Create Mesh any envelope;
// Delete Preset a preset of the user's. With no document or summary all
// are grey.
TEST_F(EnvelopeItems, EachItemIsEnabledOnlyWhereItsCommandCanAct) {
    struct Case {
        const char* label;
        std::vector<Kind> selected;
        bool trees, single, release, grid;
    } cases[] = {
        {"nothing", {}, false, false, false, false},
        {"a path", {kPath}, true, false, false, false},
        {"an envelope", {kEnvelope}, true, true, true, true},
        {"a group holding an envelope", {kGroupedEnvelope}, true, false, false, false},
        {"a locked envelope", {kLockedEnvelope}, false, true, false, true},
        {"a text block", {kText}, true, false, false, false},
        {"a path and an envelope", {kPath, kEnvelope}, true, false, true, true},
        {"two envelopes", {kEnvelope, kEnvelope}, true, false, true, true},
        {"a path and a locked envelope", {kPath, kLockedEnvelope}, false, false, false, true},
    };
    for (bool supplied : {false, true}) {
        if (supplied) {
            AddUserPreset();
            PutPathOnClipboard();
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.label << (supplied ? ", a preset and a clipboard path" : ""));
            Build(c.selected);
            EXPECT_EQ(Enabled(693), supplied && c.trees) << "Attach";
            EXPECT_EQ(Enabled(696), supplied && c.trees) << "Paste";
            EXPECT_EQ(Enabled(694), c.single) << "Save as Preset";
            EXPECT_EQ(Enabled(695), c.single) << "Copy";
            for (int32_t id : {697, 698, 797, 798})
                EXPECT_EQ(Enabled(id), c.release) << id;
            EXPECT_EQ(Enabled(699), c.grid) << "Create Mesh";
            EXPECT_EQ(Enabled(788), supplied) << "Delete Preset";
        }
        aide->SelectionChanged(nullptr);
        for (int32_t id : {693, 694, 695, 696, 697, 698, 699, 797, 798})
            EXPECT_FALSE(Enabled(id)) << "no summary: " << id;
    }
    // The clipboard emptied with the selection kept: Paste follows.
    Build({kEnvelope});
    ASSERT_TRUE(Enabled(696));
    PasteBd::Get().Clear();
    aide->PasteboardChanged(nullptr);
    EXPECT_FALSE(Enabled(696));
}

// Every item that its menu enables runs its command once: those that
// change the document add one undo step whose undo gives back the saved
// bytes and whose redo the changed ones; Copy only fills the clipboard,
// without an undo step; Create Mesh shows the mesh and, chosen again, gives
// back the saved bytes; Save as Preset and Delete Preset change the preset
// list only. An item the menu greys changes nothing when its command
// arrives anyway.
TEST_F(EnvelopeItems, EachEnabledItemRunsItsCommandAndUndoGivesBackTheSavedBytes) {
    const std::vector<std::vector<Kind>> selections = {
        {kPath}, {kEnvelope}, {kGroupedEnvelope}, {kLockedEnvelope}, {kText}, {kPath, kEnvelope},
        {kEnvelope, kEnvelope}, {kPath, kLockedEnvelope}};
    const std::vector<int32_t> items = {693, 694, 695, 696, 697, 698, 699, 797, 798, 788};
    static int named = 0;
    SetPresetNameDialog([](const std::string& proposed, PresetNameAccept accept, std::string* name) {
        ++named;
        *name = proposed;
        return accept(proposed);
    });
    int ran = 0;
    for (const std::vector<Kind>& kinds : selections) {
        for (int32_t id : items) {
            SCOPED_TRACE(::testing::Message() << "item " << id << " on " << ::testing::PrintToString(kinds));
            if (GetEnvelopePreset(-1) == nullptr)
                AddUserPreset();
            PutPathOnClipboard();
            const std::vector<Element*> selected = Build(kinds);
            const bool enabled = Enabled(id);
            int locked = 0;
            for (Element* e : selected)
                locked += ObjectCast<Envelope>(e) && e->IsLocked() ? 1 : 0;
            const std::vector<uint8_t> before = Saved();
            const Command* top = doc->GetCommandStack()->Top();
            const int32_t presets = EnvelopePresetUserCount();
            const int namedBefore = named;
            ClearPendingErrors();
            EXPECT_TRUE(Obey(id));
            if (PendingErrorCount() > 0) {
                // Text does not go into an envelope yet (its outlines are
                // not made): the failed command leaves the document and its
                // undo list as they were.
                EXPECT_EQ(kinds, std::vector<Kind>{kText}) << "error " << PendingErrorAt(0).code;
                EXPECT_EQ(BytesDiffer(Saved(), before), "") << "a failed command changes nothing";
                EXPECT_EQ(doc->GetCommandStack()->Top(), top) << "a failed command is no undo step";
                continue;
            }
            if (!enabled) {
                EXPECT_EQ(BytesDiffer(Saved(), before), "") << "a grey item changes nothing";
                EXPECT_EQ(doc->GetCommandStack()->Top(), top) << "a grey item adds no undo step";
                EXPECT_EQ(EnvelopePresetUserCount(), presets);
                continue;
            }
            ++ran;
            switch (id) {
                case 695: {
                    EXPECT_EQ(doc->GetCommandStack()->Top(), top) << "a copy is no undo step";
                    EXPECT_EQ(BytesDiffer(Saved(), before), "");
                    const auto& copied = PasteBd::Get().LayerElements();
                    ASSERT_EQ(copied.size(), 1u);
                    EXPECT_TRUE(copied[0]->IsKindOf(classid::kPath));
                    EXPECT_FALSE(copied[0]->IsKindOf(classid::kEnvelope)) << "a plain path";
                    break;
                }
                case 699: {
                    EXPECT_EQ(doc->GetCommandStack()->Top(), top);
                    for (Element* e : selected) {
                        if (auto* envelope = ObjectCast<Envelope>(e)) {
                            EXPECT_TRUE(envelope->GridShown());
                        }
                    }
                    EXPECT_TRUE(Obey(id));
                    EXPECT_EQ(BytesDiffer(Saved(), before), "") << "the mesh hidden again";
                    break;
                }
                case 694:
                    EXPECT_EQ(named, namedBefore + 1) << "the preset is named";
                    EXPECT_EQ(EnvelopePresetUserCount(), presets + 1);
                    EXPECT_EQ(BytesDiffer(Saved(), before), "");
                    break;
                case 788:
                    EXPECT_EQ(EnvelopePresetUserCount(), presets - 1);
                    EXPECT_EQ(BytesDiffer(Saved(), before), "");
                    break;
                default: {
                    ASSERT_NE(doc->GetCommandStack()->Top(), top) << "one undo step";
                    const std::vector<uint8_t> after = Saved();
                    EXPECT_NE(after, before);
                    // Attach and Paste wrap each selected element; Release
                    // and Remove take each unlocked envelope out.
                    int nowEnvelopes = 0;
                    for (int16_t i = 0; i < layer->GetCount(); ++i)
                        nowEnvelopes += ObjectCast<Envelope>(layer->GetElem(i)) ? 1 : 0;
                    // What the command made is selected: the new
                    // envelopes, or what replaced the envelopes taken out.
                    const std::vector<Element*> shown = DocumentSelection(doc.get());
                    if (id == 693 || id == 696) {
                        EXPECT_EQ(nowEnvelopes, layer->GetCount());
                        EXPECT_EQ(shown.size(), size_t(layer->GetCount()));
                        for (Element* e : shown)
                            EXPECT_TRUE(ObjectCast<Envelope>(e) && e->GetParentElement() == layer);
                    } else {
                        EXPECT_EQ(nowEnvelopes, locked);
                        EXPECT_EQ(shown.size(), selected.size() - size_t(locked) -
                                                    size_t(std::count(kinds.begin(), kinds.end(), kPath)));
                        for (Element* e : shown)
                            EXPECT_TRUE(!ObjectCast<Envelope>(e) && e->GetParentElement() == layer);
                    }
                    doc->UndoCommand();
                    EXPECT_EQ(BytesDiffer(Saved(), before), "") << "undo";
                    EXPECT_EQ(DocumentSelection(doc.get()), selected) << "undo selects what was selected";
                    doc->RedoCommand();
                    EXPECT_EQ(BytesDiffer(Saved(), after), "") << "redo";
                    EXPECT_EQ(DocumentSelection(doc.get()), shown) << "redo selects what the command made";
                    break;
                }
            }
        }
    }
    EXPECT_GT(ran, 30);
}


// The perspective grid's two items do what Release and Remove of the
// Envelope submenu do, and their labels say so: 798 leaves the distorted
// artwork, 797 gives back the original.
TEST_F(EnvelopeItems, ThePerspectiveGridsItemsReleaseAndRemoveAsTheirLabelsSay) {
    const auto outcome = [&](int32_t id) {
        Build({kPath, kEnvelope});
        static_cast<Envelope*>(layer->GetElem(1))->Transform(
            [] {
                TransformRecord skew;
                MtxSetValues(skew.matrix, kFixedOne, 0, kFixedOne / 2, kFixedOne, 0, 0);
                skew.options = 0;
                return skew;
            }(),
            kPartWhole, 0);
        EXPECT_TRUE(Obey(id));
        std::string described;
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            described += DescribeElement(layer->GetElem(i)) + "\n";
        return described;
    };
    const struct {
        int32_t item, same;
        const char* label;
    } pairs[] = {{798, 697, "Release with Perspective"}, {797, 698, "Remove Perspective"}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.item);
        EXPECT_EQ(outcome(pair.item), outcome(pair.same));
        std::string label = Text(pair.item), same = Text(pair.same);
        std::erase(label, '&');
        std::erase(same, '&');
        EXPECT_EQ(label, pair.label);
        EXPECT_EQ(label.rfind(same, 0), 0u) << "named as " << same;
    }
    EXPECT_NE(outcome(697), outcome(698)) << "Release and Remove differ here";
}

}  // namespace editcmdtest
}  // namespace iw
