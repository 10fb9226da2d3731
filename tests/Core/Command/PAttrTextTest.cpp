// Pasting attributes onto text containers: the copied text attributes go
// to the selected text (all of it without a selection, only the paragraph
// attributes at a caret), the element attributes to blocks selected as a
// whole; undo gives back text, fill and stroke, redo reapplies the same
// prepared text; a set without element attributes onto a rectangle is
// refused.

#include <gtest/gtest.h>

#include <memory>

#include "Core/Command/PAttrCmd.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Halftone.h"
#include "Core/Paint/PSProcs.h"
#include "Core/Math/FixedMath.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/Prefs.h"
#include "fonts/KVXFont.h"
#include "support/CommandTestDocument.h"
#include "support/FixedLiterals.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/TextTagIds.h"

namespace iw::pattr_text_test {
namespace {

using testlit::F;

// Each test builds text blocks in a fresh document, fills the process-wide board with CopyRecord,
// selects and calls Paste, then reads font size, alignment and fill back through the static
// helpers. CopyRecord has to come before Paste, and it is also what sets red, so a comparison with
// red.get() says something only after that call. Elements are handed around as plain pointers that
// the document keeps alive.
class PAttrText : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        SetPrefByName("EditsChangeDefaults", "No");
    }
    void TearDown() override {
        // The board belongs to the process and not to the document, so its record would otherwise
        // reach the next test. The commands and the document value are let go while the document
        // still exists, and the runtime is reset last.
        PasteBd::Get().Clear();
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc->SetValue("Document", nullptr);
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // Makes a text column of 12 point Serif with alignment 0, inside the given parent or on the
    // default layer without one. The pointer returned is borrowed: the local reference ends here
    // and the document's element tree keeps the block.
    TextFormatter* Block(const std::u16string& chars, Element* parent = nullptr) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(parent ? parent : layer, text.get(), FixedRect{F(0), F(0), F(200), F(100)});
        }
        doc->InsertElement(block.get(), parent ? parent : layer, kAppendIndex);
        return block.get();
    }
    // The elements go in as one list and are not expanded, so a selected group stands in the
    // selection as itself and the paste has to find the blocks inside it.
    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
    }
    // The board's record: a red fill from a copied rectangle (element
    // attributes unless without), text attributes of a 30 point size and
    // centred paragraphs.
    void CopyRecord(bool elementAttributes) {
        // A new colour object is made at each call and kept in the fixture. The tests compare
        // pointers, so they find this very colour on the element and not one that merely has equal
        // components.
        red = OPtr<Color6>(NewColor6());
        red->SetCMYK(0, 65535, 65535, 0);
        OPtr<Path> source(NewRectPath(FixedRect{0, 0, F(10), F(10)}));
        OPtr<BasicFill> fill(MakeBasicFill(red.get()));
        source->SetAttr(PropKey(Key::kFill), fill.get());
        OPtr<Object> contents(NewClipboardDocument());
        PasteBd::Get().put(contents.get());
        PasteBd::Get().CopyAttributes(source.get());
        // This is the board's own record and not a copy: what is set in it here, and later by
        // single tests, is what Paste applies.
        MDict* record = PasteBd::Get().Attributes();
        OPtr<VDict> textTags(NewTagSet());
        OPtr<KVXFont> big(NewKVXFont(MNameIntern("Serif"), 0, F(30)));
        PutTagObject(textTags.get(), tag::kFont, big.get());
        PutTagInt(textTags.get(), tag::kAlignment, 2);
        record->Set(PropKey(Key::kContents), textTags.get());
        // The copied fill is not taken out of the record. Clearing the note entry is enough for
        // the set to count as one without element attributes, as the tests that pass false and
        // expect no red fill show.
        if (!elementAttributes)
            record->Set(PropKey(Key::kNote), nullptr);
    }
    void Paste() { PasteAttributes(doc.get(), MNameIntern("Paste Attributes"), nullptr); }

    // The position counts characters through the whole text, and FindParagraph turns it into a
    // paragraph and an offset in it. In "one\rtwo" the first paragraph with its return takes 0 to
    // 3, so position 5 is offset 1 of the second, the "w". Without a font the result is 0, which
    // equals none of the sizes expected.
    static Fixed SizeAt(TextFormatter* block, int32_t position) {
        int32_t index = 0, offset = 0;
        Paragraph* p = block->GetText()->FindParagraph(position, &index, &offset);
        auto* font = ObjectCast<KVXFont>(GetTagObject(p->CharTagsAt(offset), tag::kFont));
        return font ? font->GetSize() : 0;
    }
    static int32_t AlignmentAt(TextFormatter* block, int32_t position) {
        return GetTagInt(block->GetText()->ParaTagsAt(position), tag::kAlignment);
    }
    // Null stands both for an element without a basic fill and for a fill without a colour, so a
    // check that the colour is not red passes in either case.
    static Object* FillColor(Element* e) {
        auto* fill = ObjectCast<BasicFill>(e->GetAttr(PropKey(Key::kFill)));
        return fill ? fill->GetColor() : nullptr;
    }
    // Inserting elements directly, as Block does, records no command. A position of 1 after Paste
    // therefore means that the paste went in as a single step.
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }

    std::unique_ptr<DocMan> doc;
    Layer* layer = nullptr;
    OPtr<Color6> red;
};

TEST_F(PAttrText, ABlockSelectedWholeTakesTextAndElementAttributesAndUndoRestoresThem) {
    TextFormatter* block = Block(u"one\rtwo");
    TString* text = block->GetText();
    CopyRecord(true);
    Select({block});
    Paste();
    ASSERT_EQ(Position(), 1);
    EXPECT_EQ(text, block->GetText()) << "the same text object, its contents exchanged";
    EXPECT_EQ(SizeAt(block, 0), F(30));
    EXPECT_EQ(SizeAt(block, 5), F(30));
    EXPECT_EQ(AlignmentAt(block, 0), 2);
    EXPECT_EQ(AlignmentAt(block, 5), 2);
    EXPECT_EQ(FillColor(block), red.get());
    // The second round shows that undo and redo exchange the contents without using them up: what
    // the first undo put away must still be there for the next.
    for (int round = 0; round < 2; ++round) {
        doc->UndoCommand();
        EXPECT_EQ(SizeAt(block, 0), F(12));
        EXPECT_EQ(AlignmentAt(block, 5), 0);
        EXPECT_NE(FillColor(block), red.get());
        // The text closes its last paragraph with a return of its own, so the seven characters
        // given read back as eight.
        EXPECT_EQ(block->GetText()->Characters(), u"one\rtwo\r");
        doc->RedoCommand();
        EXPECT_EQ(SizeAt(block, 5), F(30));
        EXPECT_EQ(FillColor(block), red.get());
    }
}

TEST_F(PAttrText, AtACaretOnlyTheParagraphOfTheCaretChanges) {
    TextFormatter* block = Block(u"one\rtwo");
    // An empty selection at 5 is a caret in the second paragraph. Without this call the paste
    // would take the whole text, as in the test above.
    block->GetText()->SetSelection(5, 0);
    CopyRecord(true);
    Select({block});
    Paste();
    ASSERT_EQ(Position(), 1);
    EXPECT_EQ(AlignmentAt(block, 5), 2) << "the caret's paragraph";
    EXPECT_EQ(AlignmentAt(block, 0), 0) << "the other paragraph";
    EXPECT_EQ(SizeAt(block, 5), F(12)) << "no character attributes";
    EXPECT_NE(FillColor(block), red.get()) << "a block being edited keeps its fill";
}

TEST_F(PAttrText, AGroupOfTwoBlocksChangesBoth) {
    OPtr<Group> group;
    {
        CurrentDocContextScope scope(doc.get());
        group = OPtr<Group>(NewGroup());
    }
    doc->InsertElement(group.get(), layer, kAppendIndex);
    TextFormatter* a = Block(u"alpha", group.get());
    TextFormatter* b = Block(u"beta", group.get());
    CopyRecord(false);
    // Neither block is in the selection, just their parent, so both changes depend on the paste
    // going down into the group.
    Select({group.get()});
    Paste();
    ASSERT_EQ(Position(), 1);
    EXPECT_EQ(SizeAt(a, 0), F(30));
    EXPECT_EQ(SizeAt(b, 0), F(30));
    EXPECT_NE(FillColor(a), red.get()) << "no element attributes in the set";
}

TEST_F(PAttrText, ASetWithoutElementAttributesOntoARectangleIsRefused) {
    OPtr<Path> rect;
    {
        CurrentDocContextScope scope(doc.get());
        rect = OPtr<Path>(NewRectPath(FixedRect{0, 0, F(10), F(10)}));
    }
    doc->InsertElement(rect.get(), layer, kAppendIndex);
    CopyRecord(false);
    Select({rect.get()});
    // The set holds text attributes alone and a rectangle has no text to take them, so no change
    // is left to record.
    Paste();
    EXPECT_EQ(Position(), 0) << "undone itself, nothing pushed";
    EXPECT_NE(FillColor(rect.get()), red.get());
}

// The copied stroke and halftone go to a block selected whole and come
// back off on undo; redo puts back the very paragraphs the first run
// prepared instead of making new ones.
TEST_F(PAttrText, UndoRestoresStrokeAndHalftoneAndRedoReusesThePreparedText) {
    TextFormatter* block = Block(u"one\rtwo");
    // The block gets a stroke of its own but no halftone. Undo thus has two things to prove: an
    // earlier value comes back as the same object, and an attribute that was absent is absent
    // again.
    OPtr<BasicLine> ownStroke(NewBasicLine());
    ownStroke->Set(nullptr, nullptr, F(1), 0, 0, kDefaultMiterLimit, 0);
    block->SetAttr(PropKey(Key::kStroke), ownStroke.get());
    Object* before = block->GetAttr(PropKey(Key::kStroke));
    CopyRecord(true);
    OPtr<BasicLine> wide(NewBasicLine());
    wide->Set(red.get(), nullptr, F(6), 0, 0, kDefaultMiterLimit, 0);
    OPtr<Halftone> screen(NewHalftone(HalftoneScreenName(1), F(45), 60));
    MDict* record = PasteBd::Get().Attributes();
    record->Set(PropKey(Key::kStroke), wide.get());
    record->Set(PropKey(Key::kHalftone), screen.get());
    Select({block});
    Paste();
    ASSERT_EQ(Position(), 1);
    auto* pasted = ObjectCast<BasicLine>(block->GetAttr(PropKey(Key::kStroke)));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->GetWidth(), F(6));
    EXPECT_TRUE(block->GetAttr(PropKey(Key::kHalftone)));
    // The paragraph's address is noted while the pasted text is in place. Undo has to show another
    // paragraph there and redo this one; equal attributes alone would not tell reuse from a second
    // preparation.
    Paragraph* prepared = block->GetText()->ParagraphAt(0);
    doc->UndoCommand();
    EXPECT_EQ(block->GetAttr(PropKey(Key::kStroke)), before);
    EXPECT_FALSE(block->GetAttr(PropKey(Key::kHalftone)));
    EXPECT_NE(block->GetText()->ParagraphAt(0), prepared);
    doc->RedoCommand();
    EXPECT_EQ(block->GetText()->ParagraphAt(0), prepared) << "the text prepared by the first run";
    EXPECT_EQ(SizeAt(block, 0), F(30));
    EXPECT_EQ(ObjectCast<BasicLine>(block->GetAttr(PropKey(Key::kStroke)))->GetWidth(), F(6));
}

// The pasted text attributes go through the paragraphs' own tag change:
// switching hyphenation off takes out the soft hyphens, a new leading mode
// without a value of its own keeps the leading the text showed (2 points
// added to 12 become 14 / 12 of the size), and a fill that is not a plain
// one stays out of the characters. Undo gives back the characters.
TEST_F(PAttrText, PastedTextAttributesGoThroughTheParagraphChange) {
    // Block is not used here because the paragraphs need hyphenation and a leading from the start,
    // before any attribute is pasted.
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
    PutTagObject(tags.get(), tag::kFont, font.get());
    PutTagBool(tags.get(), tag::kHyphenate, true);
    PutTagInt(tags.get(), tag::kLeadingMode, 0);
    PutTagFixed(tags.get(), tag::kLeading, F(2));
    const std::u16string chars = u"hy\u00ADphen\rsec\u00ADond";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    OPtr<TextFormatter> made;
    {
        CurrentDocContextScope scope(doc.get());
        made = NewTextColumn(layer, text.get(), FixedRect{F(0), F(0), F(200), F(100)});
    }
    doc->InsertElement(made.get(), layer, kAppendIndex);
    TextFormatter* block = made.get();
    CopyRecord(false);
    auto* record = ObjectCast<VDict>(PasteBd::Get().Attributes()->Lookup(PropKey(Key::kContents)));
    ASSERT_TRUE(record);
    // Without font and alignment the record changes hyphenation, leading mode and text fill alone.
    // The size stays 12, which the leading expected below is worked out from.
    record->RemoveTag(tag::kFont);
    record->RemoveTag(tag::kAlignment);
    PutTagBool(record, tag::kHyphenate, false);
    PutTagInt(record, tag::kLeadingMode, 2);
    OPtr<PSFill> notPlain(NewPSFill());
    PutTagObject(record, tag::kTextFill, notPlain.get());
    Select({block});
    Paste();
    ASSERT_EQ(Position(), 1);
    EXPECT_EQ(block->GetText()->Characters(), u"hyphen\rsecond\r") << "no soft hyphen is left";
    EXPECT_FALSE(GetTagBool(block->GetText()->ParaTagsAt(0), tag::kHyphenate));
    // With the soft hyphens gone "hyphen\r" takes positions 0 to 6, so 8 is the second character
    // of "second" and each paragraph is looked at once.
    for (int32_t position : {0, 8}) {
        int32_t index = 0, offset = 0;
        Paragraph* p = block->GetText()->FindParagraph(position, &index, &offset);
        VDict* run = p->CharTagsAt(offset);
        EXPECT_EQ(GetTagInt(run, tag::kLeadingMode), 2);
        // 12 points with 2 added show a leading of 14, and 14 / 12 is about 1.167 times the size.
        // The tolerance of two raw units leaves room for rounding in the fixed-point division.
        EXPECT_NEAR(GetTagFixed(run, tag::kLeading), FixedDiv(F(14), F(12)), 2) << "the leading shown is kept";
        EXPECT_NE(GetTagObject(run, tag::kTextFill), notPlain.get()) << "only plain fills reach the characters";
    }
    doc->UndoCommand();
    EXPECT_EQ(block->GetText()->Characters(), chars + u"\r");
    // The leading reads 2 again, the amount added, so undo brought back the old value together
    // with the characters and not the converted ratio.
    EXPECT_EQ(GetTagFixed(block->GetText()->ParagraphAt(0)->CharTagsAt(0), tag::kLeading), F(2));
}

}  // namespace
}  // namespace iw::pattr_text_test
