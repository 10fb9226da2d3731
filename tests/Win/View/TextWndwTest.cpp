// The text editor window's model as the modal text dialog: colours, fills
// and strokes dropped or picked while it is open go to its working copy's
// selected range or to the typing attributes, never to the page; undo and
// redo step through its own ring; OK commits the copy as one undoable
// command and Cancel leaves the document as it was.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Command/ColorBuilders.h"
#include "Core/Db/Command.h"
#include "Core/Command/CommandBuilders.h"
#include "Core/Db/CommandStack.h"
#include "support/CommandTestDocument.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/Prefs.h"
#include "Win/View/TextWndw.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw::text_wndw_test {
namespace {

using testlit::F;

// Sets up a document whose one text block, abcd, is selected on the page, and a text window that
// has not been opened. Each test opens the window itself, changes colours through the same calls
// the rest of the program uses, and then compares the window's working copy with the page's text.
// Since the block is selected, a colour that went past the window would have somewhere on the page
// to land.
class TextEditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared runtime is reset before and after each test, so nothing registered in it
        // passes from one to the next.
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        SetPrefByName("EditsChangeDefaults", "No");
        OPtr<VMpObj> tags(NewVMpObj());
        text = OPtr<TString>(NewTStringFromWide(tags.get(), u"abcd", 4));
        {
            CurrentDocContextScope scope(doc.get());
            block = OPtr<TextFormatter>(NewTextColumn(layer, text.get(), FixedRect{F(0), F(0), F(200), F(100)}));
        }
        doc->InsertElement(block.get(), layer, kAppendIndex);
        OPtr<List> selection(NewList(classid::kElement));
        selection->Append(block.get());
        doc->SetSelection(selection.get(), false);
        color = OPtr<Color6>(NewColor6());
        // Full magenta and yellow on a 16-bit scale. The tests compare pointers to this one
        // object, so they check that the very same colour arrives, not just an equal one.
        color->SetCMYK(0, 65535, 65535, 0);
        window = OPtr<TextWndw>(NewTextWndw());
    }
    void TearDown() override {
        // Some tests have closed the window already, so Close has to accept a second call.
        window->Close(false);
        window.reset();
        // As long as the document exists its values are emptied first; the block, text and colour
        // are released next and the document last.
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc->SetValue("Document", nullptr);
        block.reset();
        text.reset();
        color.reset();
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // The colour of a character's fill (5817) or stroke (5873).
    static Object* ColorAt(TString* of, int32_t position, TagId id) {
        // Null means that the character has no such procedure or that the procedure has no colour.
        // The tests read it as untouched.
        auto* procedure = ObjectCast<Procedure>(GetTagObject(of->CharTagsAt(position), id));
        return procedure ? procedure->GetObjectProp(PropName(Prop::kColor), 0) : nullptr;
    }
    // The place in the document's command stack. It goes up by one when a command is recorded,
    // which is how the tests tell window edits from document commands.
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
    void Drop(int16_t kind) {
        // Only the kind differs between a fill and a stroke drop; the document, name and colour
        // are the same.
        ColorDrop drop{doc.get(), GetCommandName(20), nullptr, color.get(), 0, 0, kind};
        ApplyColorToSelection(drop);
    }

    std::unique_ptr<DocMan> doc;
    Layer* layer = nullptr;
    OPtr<TString> text;
    OPtr<TextFormatter> block;
    OPtr<Color6> color;
    OPtr<TextWndw> window;
};

TEST_F(TextEditorWindow, AColourDroppedGoesToTheWindowsRangeAndOkCommitsItAsOneCommand) {
    // Start 1 and length 2, so characters 1 and 2. It is set on the page's text before Open,
    // because the window takes its starting range from there.
    text->SetSelection(1, 2);
    window->Open(doc.get(), text.get(), block.get(), nullptr);
    EXPECT_EQ(doc->GetValue("ModalTextDialog"), window.get());
    const int32_t before = Position();
    Drop(kApplyFill);
    Drop(kApplyStroke);
    TString* copy = window->GetCurrentText();
    ASSERT_NE(copy, nullptr);
    for (int32_t position : {1, 2}) {
        EXPECT_EQ(ColorAt(copy, position, kTypingFillTag), color.get());
        EXPECT_EQ(ColorAt(copy, position, kTypingStrokeTag), color.get());
    }
    EXPECT_EQ(ColorAt(copy, 0, kTypingFillTag), nullptr) << "outside the range";
    EXPECT_EQ(ColorAt(copy, 3, kTypingFillTag), nullptr) << "outside the range";
    EXPECT_EQ(ColorAt(text.get(), 1, kTypingFillTag), nullptr) << "the page's text waits for OK";
    EXPECT_EQ(Position(), before) << "no command while the window is open";

    // Undo and redo of the document step through the window's own ring.
    UndoLastCommand(doc.get());
    // The current text is asked for again instead of using copy, since a step in the ring can put
    // another text object in its place.
    EXPECT_EQ(ColorAt(window->GetCurrentText(), 1, kTypingStrokeTag), nullptr);
    EXPECT_EQ(ColorAt(window->GetCurrentText(), 1, kTypingFillTag), color.get());
    RedoLastCommand(doc.get());
    EXPECT_EQ(ColorAt(window->GetCurrentText(), 1, kTypingStrokeTag), color.get());
    EXPECT_EQ(Position(), before);

    // True commits. Both drops and the steps through the ring end up as a single command, so the
    // position rises by exactly one.
    window->Close(true);
    EXPECT_EQ(doc->GetValue("ModalTextDialog"), nullptr);
    EXPECT_EQ(Position(), before + 1) << "one undoable command";
    EXPECT_EQ(ColorAt(text.get(), 1, kTypingFillTag), color.get());
    EXPECT_EQ(ColorAt(text.get(), 2, kTypingStrokeTag), color.get());
    // With the window closed, undo acts on the document again and takes the whole edit off the
    // page's text.
    doc->UndoCommand();
    EXPECT_EQ(ColorAt(text.get(), 1, kTypingFillTag), nullptr);
}

TEST_F(TextEditorWindow, AtTheWindowsCaretAColourBecomesTheTypingFill) {
    window->Open(doc.get(), text.get(), block.get(), nullptr);
    // Start 2 and length 0 make a caret, so there is no character for the colour to go to.
    window->SetSelection(2, 0);
    Drop(kApplyFill);
    // The typing attributes are kept as a value of the document, not in the window's text, so the
    // loop below must find all four characters without a fill.
    auto* typing = dynamic_cast<VDict*>(doc->GetValue("TextAttrsCur"));
    ASSERT_NE(typing, nullptr);
    auto* fill = ObjectCast<Procedure>(GetTagObject(typing, kTypingFillTag));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->GetObjectProp(PropName(Prop::kColor), 0), color.get());
    for (int32_t position = 0; position < 4; ++position)
        EXPECT_EQ(ColorAt(window->GetCurrentText(), position, kTypingFillTag), nullptr);
}

TEST_F(TextEditorWindow, WellsTakeBasicFillsAndStrokesOnlyAndCancelChangesNothing) {
    window->Open(doc.get(), text.get(), block.get(), nullptr);
    window->SetSelection(0, 4);
    OPtr<BasicFill> fill(NewBasicFill());
    // Reset comes before the colour is set, so the colour is not lost to it.
    fill->Reset();
    fill->SetObjectProp(PropName(Prop::kColor), 0, color.get());
    SetFillFromWell(doc.get(), GetCommandName(12), fill.get());
    EXPECT_EQ(GetTagObject(window->GetCurrentText()->CharTagsAt(0), kTypingFillTag), fill.get());
    EXPECT_EQ(GetTagObject(window->GetCurrentText()->CharTagsAt(3), kTypingFillTag), fill.get());

    // A stroke offered as a fill is refused: the well shows "MultiValued".
    OPtr<BasicLine> line(NewBasicLine());
    line->Reset();
    SetFillFromWell(doc.get(), GetCommandName(12), line.get());
    EXPECT_EQ(doc->GetValue("FillProc"), MultiValuedMarker());
    EXPECT_EQ(GetTagObject(window->GetCurrentText()->CharTagsAt(0), kTypingFillTag), fill.get());
    SetStrokeFromWell(doc.get(), GetCommandName(13), line.get());
    EXPECT_EQ(GetTagObject(window->GetCurrentText()->CharTagsAt(2), kTypingStrokeTag), line.get());

    // Read after the edits, so the check below is about closing alone.
    const int32_t before = Position();
    window->Close(false);
    EXPECT_EQ(Position(), before) << "Cancel records nothing";
    EXPECT_EQ(GetTagObject(text->CharTagsAt(0), kTypingFillTag), nullptr) << "the page's text is as it was";
    EXPECT_EQ(doc->GetValue("ModalTextDialog"), nullptr);
}

TEST_F(TextEditorWindow, TheUndoRingKeepsTenStepsAboveTheTextAsOpened) {
    window->Open(doc.get(), text.get(), block.get(), nullptr);
    window->SetSelection(0, 1);
    // Twelve steps are two more than the ring keeps, so the two oldest are dropped and ten remain
    // above the opened text.
    for (int i = 0; i < 12; ++i)
        window->PushUndo(false, 0, 1);
    // More undos than there are steps. The extra ones must stop at the opened text and not run off
    // the ring.
    for (int i = 0; i < 20; ++i)
        window->Undo();
    ASSERT_NE(window->GetCurrentText(), nullptr);
    EXPECT_EQ(window->GetCurrentText()->Characters(), text->Characters()) << "the text as opened stays";
    int redone = 0;
    for (; redone < 20; ++redone) {
        TString* current = window->GetCurrentText();
        // At the top of the ring Redo leaves the current text object as it is, and the unchanged
        // pointer ends the count. The limit of 20 keeps the loop finite if that never happens.
        window->Redo();
        if (window->GetCurrentText() == current)
            break;
    }
    EXPECT_EQ(redone, 10);
}

}  // namespace
}  // namespace iw::text_wndw_test
