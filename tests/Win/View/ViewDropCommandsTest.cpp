// The document view's commands under their interface names: arrangement,
// grouping and locking, stroke-width steps, adding a colour, placing a
// dropped file, a dropped style, the text editor window and the symbol
// edit documents, on a document with a view drawn into memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MList.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Win/View/GrafView.h"
#include "platform/qt/testing.h"
#include "symbols/SymbolEditDocs.h"
#include "tests/support/plat/UnexpectedModals.h"
#include "tests/tools/ToolTestSupport.h"
#include "Core/Object/VDict.h"

namespace iw::tooltest {
namespace {

// Drives the document view's editing commands one at a time and checks what they leave in the
// layer, the colour list and the command stack. A test builds its elements, selects them, calls
// the view and then compares the stack position with the one read beforehand. A changed position
// means that a command was recorded, an unchanged one that the call recorded nothing. The
// elements, the selection and the undo history belong to one document, so the order of the calls
// inside a test matters.
class ViewDropCommands : public FilledShapesTest {
protected:
    ViewDropCommands() : FilledShapesTest(0, 0, 0, 65535) {}
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    // Takes the command that Undo would take back, so the answer is null while there is nothing to
    // undo.
    MName* NameOfLastCommand() {
        Command* undo = nullptr;
        Command* redo = nullptr;
        doc->GetCommandStack()->PeekBoth(&undo, &redo);
        Command* c = undo;
        return c ? c->GetName() : nullptr;
    }
    Path* Stroked(double x0, double y0, double x1, double y1, double width) {
        Path* p = NewFilledPath(x0, y0, x1, y1);
        OPtr<Color6> ink(testdoc::SharedCmyk(0, 0, 0, 65535));
        OPtr<BasicLine> line(MakeBasicLine(ink.get(), F(width)));
        p->SetAttr(PropKey(Key::kStroke), line.get());
        return static_cast<Path*>(Add(p));
    }
    // An element without a basic line gives -1, which cannot be mistaken for the valid width 0.
    Fixed WidthOf(Element* e) {
        auto* line = ObjectCast<BasicLine>(e->GetAttr(PropKey(Key::kStroke)));
        return line ? line->GetWidth() : -1;
    }
};

TEST_F(ViewDropCommands, ArrangeGroupAndLockUnderTheirNames) {
    Path* a = static_cast<Path*>(Add(NewFilledPath(0, 0, 10, 10)));
    Path* b = static_cast<Path*>(Add(NewFilledPath(20, 0, 30, 10)));
    Select({a});
    view->Arrange(2);  // to the front
    EXPECT_EQ(LayerElements().back(), a);
    EXPECT_EQ(NameOfLastCommand(), GetCommandName(28));
    view->Arrange(3);  // to the back
    EXPECT_EQ(LayerElements().front(), a);
    // Read after the two arrangements, so the unknown arrangement and the empty grouping below are
    // both measured against the same position.
    const int32_t before = Position();
    view->Arrange(7);  // no such arrangement
    EXPECT_EQ(Position(), before);
    // Group and ungroup; nothing with nothing selected.
    Select({});
    view->GroupSelection(true);
    EXPECT_EQ(Position(), before);
    Select({a, b});
    view->GroupSelection(true);
    ASSERT_EQ(LayerElements().size(), 1u);
    EXPECT_EQ(NameOfLastCommand(), GetCommandName(34));
    // Undo and redo move the count between two paths and one group; the last undo leaves the paths
    // apart, so that a can be locked alone.
    view->Undo();
    EXPECT_EQ(LayerElements().size(), 2u);
    view->Redo();
    EXPECT_EQ(LayerElements().size(), 1u);
    view->Undo();
    Select({a});
    view->LockSelection(true);
    EXPECT_TRUE(a->IsLocked());
    view->LockSelection(false);
    EXPECT_FALSE(a->IsLocked());
}

TEST_F(ViewDropCommands, StrokeWidthStepsByOnePointAndMakesOneCommandEach) {
    Path* a = Stroked(0, 0, 10, 10, 1);
    Select({a});
    const int32_t before = Position();
    // With true the amount is added to the width, 1 + 1 = 2; with false, further down, it replaces
    // the width.
    view->StepStrokeWidth(kFixedOne, true);
    EXPECT_EQ(WidthOf(a), F(2));
    EXPECT_EQ(Position(), before + 1);
    EXPECT_EQ(NameOfLastCommand(), GetCommandName(26));
    view->StepStrokeWidth(-kFixedOne, true);
    view->StepStrokeWidth(-kFixedOne, true);
    EXPECT_EQ(WidthOf(a), 0);
    view->StepStrokeWidth(F(3), false);
    EXPECT_EQ(WidthOf(a), F(3));
}

TEST_F(ViewDropCommands, AddColorAddsANamedCloneAndMakesItCurrent) {
    auto* list = ObjectCast<MList>(doc->GetValue("ColorList"));
    ASSERT_NE(list, nullptr);
    const int32_t count = list->Count();
    const int32_t before = Position();
    view->AddColor(nullptr);
    EXPECT_EQ(list->Count(), count);
    EXPECT_EQ(Position(), before);
    OPtr<Color6> color(testdoc::SharedCmyk(0, 65535, 0, 0));
    view->AddColor(color.get());
    ASSERT_EQ(list->Count(), count + 1);
    // The count was read before the call, so it is now the index of the appended entry: with 4
    // colours before, the new one is at index 4.
    auto* added = ObjectCast<Color6>(list->At(count));
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, color.get()) << "a clone";
    EXPECT_NE(GetTagObject(added, 801), nullptr) << "named";
    EXPECT_EQ(doc->GetValue("CurrentColor"), added);
    EXPECT_EQ(NameOfLastCommand(), GetCommandName(63));
    doc->UndoCommand();
    EXPECT_EQ(list->Count(), count);
}

TEST_F(ViewDropCommands, AnUnreadableDroppedFileIsReportedAndNothingPlaced) {
    ClearPendingErrors();
    const size_t elements = LayerElements().size();
    const int32_t before = Position();
    // The file layer says so in an alert (ended unseen here); the command
    // name goes with the posted error.
    std::vector<std::string> alerts;
    // The callback refers to the local vector, so it must not be called once this test's body has
    // ended.
    plat::testing::setUnexpectedModalReport([&alerts](const std::string& what) { alerts.push_back(what); });
    view->PlaceFileAt("/nonexistent/inkwright-drop.svg", F(100), F(100));
    test::ReportUnexpectedModals();
    EXPECT_LE(alerts.size(), 1u);
    EXPECT_EQ(LayerElements().size(), elements);
    EXPECT_EQ(Position(), before);
    ASSERT_GE(PendingErrorCount(), 1);
    EXPECT_EQ(PendingErrorAt(0).context, GetCommandName(50));
    ClearPendingErrors();
    // A drop with nothing carried does nothing.
    view->DropAt(nullptr, F(10), F(10));
    EXPECT_EQ(Position(), before);
    EXPECT_EQ(PendingErrorCount(), 0);
}

TEST_F(ViewDropCommands, ADroppedStyleGoesToTheElementUnderThePoint) {
    Path* a = static_cast<Path*>(Add(NewFilledPath(0, 0, 100, 100)));
    OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
    OPtr<BasicFill> redFill(MakeBasicFill(red.get()));
    OPtr<StylePropLst> style(NewStylePropLst(nullptr));
    style->Set(PropKey(Key::kFill), redFill.get());
    int32_t before = Position();
    // Over nothing: nothing.
    view->DropStyleAt(style.get(), F(500), F(500));
    EXPECT_EQ(Position(), before);
    // The square reaches from 0 to 100 both ways, so (50, 50) hits it and (500, 500) above misses.
    view->DropStyleAt(style.get(), F(50), F(50));
    EXPECT_EQ(Position(), before + 1);
    EXPECT_EQ(NameOfLastCommand(), GetCommandName(64));
    EXPECT_FALSE(view->IsFeedbackOpen()) << "the feedback bracket is closed again";
    (void)a;
}

TEST_F(ViewDropCommands, ToolOptionCommandsNameTheirToolboxPlaces) {
    const int32_t expected[] = {2, 3, 6, 10, 8, 18, 0, 16};
    // The table is indexed from 709, so command 712 takes expected[3], which is 10. The ids on
    // either side of the range, 708 and 717, must give -1.
    for (int32_t id = 709; id <= 716; ++id)
        EXPECT_EQ(GrafView::ToolOptionIndexForCommand(id), expected[id - 709]) << id;
    EXPECT_EQ(GrafView::ToolOptionIndexForCommand(708), -1);
    EXPECT_EQ(GrafView::ToolOptionIndexForCommand(717), -1);
}

TEST_F(ViewDropCommands, SymbolEditDocumentsAreMadeOncePerSymbol) {
    // Static, so that the maker below can reach the list without capturing it; for the same reason
    // it has to be emptied at the start of a run.
    static std::vector<SymbolClass*> made;
    made.clear();
    // Points to no object. The test compares the address and hands it back, so nothing called with
    // it may dereference it.
    static DocMan* const kDoc = reinterpret_cast<DocMan*>(0x10);
    SetSymbolEditDocMaker([](SymbolClass* s) -> DocMan* {
        made.push_back(s);
        return kDoc;
    });
    OPtr<SymbolClass> symbol(NewSymbolClass(nullptr, nullptr));
    // With 1 the call looks for an edit document and does not make one; with 0 it makes one the
    // first time and returns the same one after that, hence a single entry in the list.
    EXPECT_EQ(GetEditDocMan(symbol.get(), 1), nullptr) << "only an open one";
    EXPECT_EQ(GetEditDocMan(symbol.get(), 0), kDoc);
    EXPECT_EQ(GetEditDocMan(symbol.get(), 0), kDoc);
    EXPECT_EQ(made.size(), 1u);
    ForgetEditDocMan(kDoc);
    EXPECT_EQ(GetEditDocMan(symbol.get(), 1), nullptr);
    SetSymbolEditDocMaker(nullptr);
    // Nothing selected: no edit document is asked for.
    Select({});
    view->EditSelectedSymbols();
    EXPECT_EQ(made.size(), 1u);
}

TEST_F(ViewDropCommands, TransformHandlesNeedASelection) {
    Path* a = static_cast<Path*>(Add(NewFilledPath(0, 0, 10, 10)));
    Select({});
    view->ShowTransformHandles();
    EXPECT_FALSE(doc->GetHandlesMode());
    Select({a});
    view->ShowTransformHandles();
    EXPECT_TRUE(doc->GetHandlesMode());
}

}  // namespace
}  // namespace iw::tooltest
