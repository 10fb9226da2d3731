// The text attribute builders on documents holding text blocks of the
// least composer: each undoable command is undone to the container bytes
// of before, and the attribute rules are checked case by case. The text
// placement builders (text on and in paths, links, conversion to outlines,
// run-around) follow in a suite of their own.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Db/CommandStack.h"
#include "support/CommandTestDocument.h"
#include "Core/Command/TextAttrBuilders.h"
#include "Core/Command/TextPlacementBuilders.h"
#include "Core/Db/Path.h"
#include "Core/Db/Group.h"
#include "text/TextInPath.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/Prefs.h"
#include "fonts/FontChange.h"
#include "fonts/KVXFont.h"
#include "support/FixedLiterals.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/TextColumn.h"
#include "text/content/TextTags.h"
#include "Core/Object/VDict.h"

namespace iw::text_attr_builders_test {
namespace {

using testlit::F;

// Each test makes blocks, selects them, states the wanted change and runs one builder, mostly
// inside RoundTrip, which compares the document's bytes before, after, undone and redone. Changes
// that go to typing attributes or defaults add no undo step, so those tests read the document
// values TextAttrsCur and TextAttrsDflts instead. The pointers handed out by MakeBlock and the
// layer are borrowed from doc and are good only until TearDown drops it.
class TextAttrBuilders : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        // These preferences are set after the runtime reset, so that every test starts from the
        // same three answers whatever their defaults are.
        SetPrefByName("EditsChangeDefaults", "No");
        SetPrefByName("SuperLocked", "No");
        SetPrefByName("ApplyStylesByParagraph", "No");
    }
    void TearDown() override {
        // The values are emptied while the document still exists, and the document goes before the
        // runtime is reset, so nothing it holds is released into a runtime that has already been
        // cleared.
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc->SetValue("Document", nullptr);
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // Writes the whole container into memory. The serial counter is set to 0 for the writing and
    // put back afterwards, so two states that differ only in how far the counter has run give
    // equal bytes.
    std::vector<uint8_t> Bytes() {
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = doc->AccessBlock();
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        // A failed write is reported but not passed on, so the counter below is still restored;
        // the caller then gets whatever bytes were written up to the error.
        try {
            filer->Write(block, stream.get());
        } catch (const ExceptionRec& x) {
            ADD_FAILURE() << "write " << x.code() << " " << x.context();
        }
        block->SetSerialCounter(serials);
        return stream->bytes;
    }

    // Returns a new tag set with one tag, a 12 point Serif font of style 0. The callers take the
    // raw pointer into an OPtr at once.
    static VDict* Tags12() {
        VDict* tags = NewTagSet();
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags, tag::kFont, font.get());
        return tags;
    }

    // Without a shared string the block gets a new one made from chars in 12 point. With one,
    // chars is ignored and the block is laid over the same string; the caller must then set the
    // links and the character shares itself.
    TextFormatter* MakeBlock(const std::u16string& chars, TString* shared = nullptr) {
        OPtr<VDict> tags(Tags12());
        OPtr<TString> text(shared ? shared : NewTStringFromWide(tags.get(), chars.data(),
                                                                  static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> block;
        {
            // The document is the current context just while the column is made. The insertion
            // below names its document itself and runs outside the scope.
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(layer, text.get(), FixedRect{F(0), F(0), F(200), F(100)});
        }
        doc->InsertElement(block.get(), layer, kAppendIndex);
        return block.get();
    }

    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
    }

    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }

    // Returns whether the builder pushed a command. On true the command has been undone and
    // redone, so the caller sees the changed document and must call UndoCommand itself to look at
    // the earlier state.
    bool RoundTrip(const std::function<void()>& build) {
        const std::vector<uint8_t> before = Bytes();
        const int32_t position = Position();
        build();
        const std::vector<uint8_t> after = Bytes();
        // With the position unmoved there is no step of this builder to take back; an undo here
        // would hit an earlier command. So only the bytes are compared, and they must be the same.
        if (Position() == position) {
            EXPECT_EQ(after, before) << "a builder that pushed nothing changes nothing";
            return false;
        }
        // A builder that works on several blocks must still count as one step: from position 3 it
        // has to end at 4, or a single undo would leave part of the change behind.
        EXPECT_EQ(Position(), position + 1) << "one command";
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), before) << "undo";
        doc->RedoCommand();
        EXPECT_EQ(Bytes(), after) << "redo";
        return true;
    }

    static Fixed SizeAt(TString* text, int32_t position) { return FontSizeOf(text->CharTagsAt(position)); }

    std::unique_ptr<DocMan> doc;
    Element* layer = nullptr;
};

// A wanted size at most 65 raw units away from the present one counts as the same size and keeps
// the font object; from 66 units on a new font is made.
TEST_F(TextAttrBuilders, SizeChangeKeepsFontWithin65Units) {
    struct Case {
        Fixed wanted;
        bool newFont;
    };
    for (const Case& c : {Case{F(12) + 65, false}, Case{F(12) - 65, false}, Case{F(12) + 66, true},
                          Case{F(18), true}}) {
        TextFormatter* block = MakeBlock(u"Hello world");
        TString* text = block->GetText();
        KVXFont* before = ObjectCast<KVXFont>(GetTagObject(text->CharTagsAt(0), tag::kFont));
        OPtr<VDict> pending(NewTagSet());
        // The size is asked for through a pending tag, which ApplyCharTagsToRange turns into a
        // font for the range "Hello". Position 6, the "w" of "world", lies outside it.
        PutTagFixed(pending.get(), tag::kPendingSize, c.wanted);
        ApplyCharTagsToRange(text, 0, 5, pending.get(), nullptr, block);
        KVXFont* after = ObjectCast<KVXFont>(GetTagObject(text->CharTagsAt(0), tag::kFont));
        // Object identity is compared here, not just the size. The text after the range still uses
        // the old font, so the pointer stays good for the comparison.
        EXPECT_EQ(after != before, c.newFont) << c.wanted;
        // When the font is kept, the size stays exactly 12 points and does not move to the wanted
        // one: asking for 12 points plus 65 units still reads back 12.
        EXPECT_EQ(after->GetSize(), c.newFont ? c.wanted : F(12));
        // The rest of the text keeps its font; the pending tags never reach runs.
        EXPECT_EQ(GetTagObject(text->CharTagsAt(6), tag::kFont), before);
        EXPECT_FALSE(HasTag(text->CharTagsAt(0), tag::kPendingSize));
    }
}

TEST_F(TextAttrBuilders, FontChangeOnSelectionIsOneUndoableCommand) {
    TextFormatter* block = MakeBlock(u"Hello world");
    // The arguments are a start and a length, so 0 and 5 cover positions 0 to 4. That is why
    // position 4 has the new size below and position 5, the space, still has 12.
    block->GetText()->SetSelection(0, 5);
    Select({block});
    // Only a size is asked for: the family is null and the style is -1. The change is stored first
    // and ApplyFontFromManager picks it up, so this call has to come before the builder.
    SetFontChange(nullptr, F(24), -1, 0);
    EXPECT_TRUE(RoundTrip([&] { ApplyFontFromManager(doc.get(), MNameIntern("Font")); }));
    // The string is read again from the block's tag, so the checks look at the text the command
    // left and not at a pointer taken before it.
    TString* text = ObjectCast<TString>(GetTagObject(block, tag::kText));
    EXPECT_EQ(SizeAt(text, 0), F(24));
    EXPECT_EQ(SizeAt(text, 4), F(24));
    EXPECT_EQ(SizeAt(text, 5), F(12));
}

// At a caret the change goes to the typing attributes, which no undo step
// gives back: the text is left as it is and no step is added.
TEST_F(TextAttrBuilders, CaretGoesToTypingAttributesWithoutAnUndoStep) {
    TextFormatter* block = MakeBlock(u"Hello");
    // A length of 0 makes this a caret between "e" and the first "l", not a range.
    block->GetText()->SetSelection(2, 0);
    Select({block});
    OPtr<VDict> typing(Tags12());
    // The typing attributes are put in place by hand, so the builder has a 12 point font to change
    // and the 30 read below can only come from it.
    doc->SetValue("TextAttrsCur", typing.get());
    const std::u16string chars = block->GetText()->Characters();
    SetFontChange(nullptr, F(30), -1, 0);
    const int32_t position = Position();
    // RoundTrip returning false also proves that the container bytes did not change. The typing
    // attributes do not show in those bytes, so they are checked on their own below.
    EXPECT_FALSE(RoundTrip([&] { ApplyFontFromManager(doc.get(), MNameIntern("Font")); }));
    EXPECT_EQ(Position(), position);
    EXPECT_EQ(FontSizeOf(ObjectCast<VDict>(doc->GetValue("TextAttrsCur"))), F(30));
    TString* text = ObjectCast<TString>(GetTagObject(block, tag::kText));
    EXPECT_EQ(text->Characters(), chars);
    EXPECT_EQ(SizeAt(text, 0), F(12));
}

// With setValue false the given value is ignored and the stored leading is converted to the new
// mode; with setValue true the value is stored as given, together with the mode.
TEST_F(TextAttrBuilders, LeadingModeOnlyConvertsValueModeAndValueStoreIt) {
    struct Case {
        bool setValue;
        Fixed value;
        int32_t mode;
        Fixed expected;
    };
    // Typing attributes: 12 points, leading 2.0 added to the size (mode 0).
    for (const Case& c : {Case{false, F(2), 1, F(14)}, Case{false, F(2), 2, FixedDiv(F(14), F(12))},
                          Case{true, F(3), 1, F(3)}}) {
        TextFormatter* block = MakeBlock(u"Hi");
        block->GetText()->SetSelection(1, 0);
        Select({block});
        OPtr<VDict> typing(Tags12());
        PutTagFixed(typing.get(), tag::kLeading, F(2));
        PutTagInt(typing.get(), tag::kLeadingMode, 0);
        doc->SetValue("TextAttrsCur", typing.get());
        // From 12 points with 2 added, mode 1 takes the whole distance, 12 + 2 = 14, and mode 2
        // the ratio to the size, 14 / 12. The 2 passed in those two cases plays no part. The third
        // case stores its 3 unchanged.
        ApplyLeadingAttr(doc.get(), MNameIntern("Leading"), c.value, c.setValue, c.mode, true);
        auto* now = ObjectCast<VDict>(doc->GetValue("TextAttrsCur"));
        EXPECT_EQ(GetTagInt(now, tag::kLeadingMode), c.mode);
        EXPECT_EQ(GetTagFixed(now, tag::kLeading), c.expected) << c.mode << " " << c.setValue;
    }
}

// Three blocks show one string of nine characters. A command on a selection across them must
// change each character once, through the block that shows it, and still be one step.
TEST_F(TextAttrBuilders, LinkedBlocksApplyOnlyTheirOwnShare) {
    TextFormatter* a = MakeBlock(u"aaaa bbbb");
    TextFormatter* b = MakeBlock(u"", a->GetText());
    TextFormatter* c = MakeBlock(u"", a->GetText());
    // The chain is linked by hand in both directions. The end of one share is the first character
    // of the next: a has 0 to 5, b has 5 to 9 and c begins at 9, behind the last letter.
    PutTagObject(a, tag::kNextBlock, b);
    PutTagInt(a, tag::kEndChar, 5);
    PutTagObject(b, tag::kPrevBlock, a);
    PutTagInt(b, tag::kFirstChar, 5);
    PutTagObject(b, tag::kNextBlock, c);
    PutTagInt(b, tag::kEndChar, 9);
    PutTagObject(c, tag::kPrevBlock, b);
    PutTagInt(c, tag::kFirstChar, 9);
    // The selection reaches from 3 to 7: a applies 3..5, b 5..7, c (whose
    // share starts at 9) has a negative share and is skipped.
    a->GetText()->SetSelection(3, 4);
    Select({a, b, c});
    SetFontChange(nullptr, F(20), -1, 0);
    EXPECT_TRUE(RoundTrip([&] { ApplyFontFromManager(doc.get(), MNameIntern("Font")); }));
    TString* text = ObjectCast<TString>(GetTagObject(a, tag::kText));
    // One sign for each character, X where the size is 20. The selected positions 3, 4, 5 and 6
    // must show it without a gap at 5, where the text passes from a to b.
    std::string sizes;
    for (int32_t p = 0; p < 9; ++p)
        sizes += SizeAt(text, p) == F(20) ? 'X' : '.';
    EXPECT_EQ(sizes, "...XXXX..");
    for (Element* e : {static_cast<Element*>(a), static_cast<Element*>(b), static_cast<Element*>(c)}) {
        e->RemoveTag(tag::kNextBlock);  // the links hold each other
        e->RemoveTag(tag::kPrevBlock);
    }
}

// With an empty selection the change goes into the default attributes, although the preference
// EditsChangeDefaults is No, and no undo step is added.
TEST_F(TextAttrBuilders, NothingSelectedChangesTheDefaults) {
    OPtr<VDict> defaults(Tags12());
    doc->SetValue("TextAttrsDflts", defaults.get());
    Select({});
    // Here family and style are given, and the negative size stands for no size wanted, the
    // counterpart of the null family and the style -1 in the other tests.
    SetFontChange(MNameIntern("Sans"), -kFixedOne, 1, 0);
    const int32_t position = Position();
    ApplyFontFromManager(doc.get(), MNameIntern("Font"));
    EXPECT_EQ(Position(), position);
    auto* now = ObjectCast<VDict>(doc->GetValue("TextAttrsDflts"));
    auto* font = ObjectCast<KVXFont>(GetTagObject(now, tag::kFont));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetStyle(), 1);
    EXPECT_EQ(font->GetFamilyText(), "Sans");
    // The current attributes must be the very same object as the defaults, not an equal copy.
    EXPECT_EQ(doc->GetValue("TextAttrsCur"), now);
    // The pending family has been worked into the font and must not stay behind in the stored set.
    EXPECT_FALSE(HasTag(now, tag::kPendingFamily));
}

// Kind 1 gives capitals, kind 2 small letters, and kind 4 a capital at the start of each word with
// the rest made small, so "bIG" becomes "Big".
TEST_F(TextAttrBuilders, ChangeCaseIsOneUndoableCommand) {
    struct Case {
        int32_t kind;
        std::u16string expected;
    };
    for (const Case& c : {Case{1, u"HELLO BIG world"}, Case{2, u"hello big world"}, Case{4, u"Hello Big world"}}) {
        TextFormatter* block = MakeBlock(u"hELLo bIG world");
        // Nine characters cover "hELLo bIG", so " world" must come through unchanged in every
        // case.
        block->GetText()->SetSelection(0, 9);
        Select({block});
        EXPECT_TRUE(RoundTrip([&] { ChangeTextCase(doc.get(), MNameIntern("Case"), c.kind); }));
        TString* text = ObjectCast<TString>(GetTagObject(block, tag::kText));
        // The string carries a closing paragraph mark that was not in the characters it was made
        // from, hence the added return.
        EXPECT_TRUE(text->Characters() == c.expected + u"\r") << c.kind;
    }
}

// A ruler change applies to whole paragraphs, even where the selection covers just a part of them.
TEST_F(TextAttrBuilders, RulerEditChangesTouchedParagraphs) {
    TextFormatter* block = MakeBlock(u"one\rtwo\rthree");
    // The selection runs from 1 to 5. "one" with its return fills 0 to 3 and "two" starts at 4, so
    // one selected character is enough to take in the second paragraph; "three" starts at 8 and is
    // left out.
    block->GetText()->SetSelection(1, 4);  // paragraphs one and two
    Select({block});
    RulerEditValues values;
    // The mask tells which values are to be applied; 2 goes with the left indent, the one value
    // filled in here.
    values.mask = 2;
    values.leftIndent = F(18);
    EXPECT_TRUE(RoundTrip([&] {
        ApplyParagraphAttrs(doc.get(), MNameIntern("Ruler"), block->GetText(), values);
    }));
    TString* text = ObjectCast<TString>(GetTagObject(block, tag::kText));
    EXPECT_EQ(GetTagFixed(text->ParagraphAt(0)->GetTags(), tag::kLeftIndent), F(18));
    EXPECT_EQ(GetTagFixed(text->ParagraphAt(1)->GetTags(), tag::kLeftIndent), F(18));
    EXPECT_EQ(GetTagFixed(text->ParagraphAt(2)->GetTags(), tag::kLeftIndent), 0);
}

}  // namespace
}  // namespace iw::text_attr_builders_test

namespace iw::text_placement_builders_test {
namespace {

using testlit::F;

// These builders replace or link elements instead of changing tags in a text, so the tests mostly
// take the result from the selection, where the builder leaves what it made. The helpers repeat
// those of TextAttrBuilders line for line; a change to how bytes are compared or steps are counted
// has to be made in both. Tests that link blocks by hand must also cut the links at their end,
// since linked blocks keep each other alive.
class TextPlacementBuilders : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        SetPrefByName("EditsChangeDefaults", "No");
        SetPrefByName("SuperLocked", "No");
        SetPrefByName("ApplyStylesByParagraph", "No");
    }
    void TearDown() override {
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc->SetValue("Document", nullptr);
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    std::vector<uint8_t> Bytes() {
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = doc->AccessBlock();
        const int32_t serials = block->GetSerialCounter();
        block->SetSerialCounter(0);
        try {
            filer->Write(block, stream.get());
        } catch (const ExceptionRec& x) {
            ADD_FAILURE() << "write " << x.code() << " " << x.context();
        }
        block->SetSerialCounter(serials);
        return stream->bytes;
    }

    static VDict* Tags12() {
        VDict* tags = NewTagSet();
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, F(12)));
        PutTagObject(tags, tag::kFont, font.get());
        return tags;
    }

    TextFormatter* MakeBlock(const std::u16string& chars, TString* shared = nullptr) {
        OPtr<VDict> tags(Tags12());
        OPtr<TString> text(shared ? shared : NewTStringFromWide(tags.get(), chars.data(),
                                                                  static_cast<int32_t>(chars.size())));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = NewTextColumn(layer, text.get(), FixedRect{F(0), F(0), F(200), F(100)});
        }
        doc->InsertElement(block.get(), layer, kAppendIndex);
        return block.get();
    }

    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
    }

    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }

    // Elements the builder makes should be looked up after this returns, when the command has been
    // redone and its result is in the document.
    bool RoundTrip(const std::function<void()>& build) {
        const std::vector<uint8_t> before = Bytes();
        const int32_t position = Position();
        build();
        const std::vector<uint8_t> after = Bytes();
        if (Position() == position) {
            EXPECT_EQ(after, before) << "a builder that pushed nothing changes nothing";
            return false;
        }
        EXPECT_EQ(Position(), position + 1) << "one command";
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), before) << "undo";
        doc->RedoCommand();
        EXPECT_EQ(Bytes(), after) << "redo";
        return true;
    }

    static Fixed SizeAt(TString* text, int32_t position) { return FontSizeOf(text->CharTagsAt(position)); }

    std::unique_ptr<DocMan> doc;
    Element* layer = nullptr;
};


// Adds a rectangle from 10, 10 to 90, 60 to the parent. It is made closed and opened before the
// insertion when an open path is wanted. The document keeps the path; the caller gets a borrowed
// pointer.
Path* Shape(DocMan* d, Element* parent, bool closed) {
    OPtr<Path> p;
    {
        CurrentDocContextScope scope(d);
        p = NewRectPath(FixedRect{F(10), F(10), F(90), F(60)});
    }
    if (!closed)
        p->SetClosed(false, true);
    d->InsertElement(p.get(), parent, kAppendIndex);
    return p.get();
}

TEST_F(TextPlacementBuilders, TextOnClosedPathCentresOpenPathKeepsAlignment) {
    for (bool closed : {true, false}) {
        Path* path = Shape(doc.get(), layer, closed);
        // The number is just a marker: finding it on the new text object shows that the path's own
        // tags are carried over.
        PutTagInt(path, tag::kUserWord, 77);
        Select({path});
        EXPECT_TRUE(RoundTrip([&] { AttachTextToPath(doc.get(), MNameIntern("OnPath")); }));
        List* shown = doc->GetSelection();
        ASSERT_EQ(shown->Count(), 1);
        auto* made = AsTextFormatter(shown->At(0));
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->IsKindOf(classid::kTFOnPath));
        EXPECT_EQ(GetTagInt(made, tag::kUserWord), 77);
        // A negative index means that the path is no longer a child of the layer.
        EXPECT_LT(layer->IndexOfChild(path), 0) << "the path is replaced";
        // Alignment 2 is the centred one. It must be set on the paragraph as well as on the text
        // object, and an open path leaves both at 0.
        EXPECT_EQ(GetTagInt(made->GetText()->ParagraphAt(0)->GetTags(), tag::kAlignment), closed ? 2 : 0);
        EXPECT_EQ(GetTagInt(made, tag::kPathTextAlign), closed ? 2 : 0);
        // A closed path is ready for a bottom text even while the text is a
        // single line; an open one has none.
        EXPECT_EQ(GetTagInt(made, tag::kPathBottomTextAlign), closed ? 0 : -1);
    }
}

// A text block put on a closed path is centred on it: the centring goes
// into the text the command leaves, and Undo gives the block back its text
// as it was.
TEST_F(TextPlacementBuilders, ABlockOnAClosedPathIsCentredAndUndoGivesItsTextBack) {
    TextFormatter* block = MakeBlock(u"round text");
    // The string is remembered to check after the undo that the block has this same object back,
    // not a copy.
    TString* text = block->GetText();
    Path* path = Shape(doc.get(), layer, true);
    Select({path, block});
    EXPECT_TRUE(RoundTrip([&] { AttachTextToPath(doc.get(), MNameIntern("OnPath")); }));
    auto* made = AsTextFormatter(doc->GetSelection()->At(0));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(classid::kTFOnPath));
    EXPECT_EQ(GetTagInt(made->GetText()->ParagraphAt(0)->GetTags(), tag::kAlignment), 2);
    EXPECT_EQ(GetTagInt(made, tag::kPathTextAlign), 2);
    doc->UndoCommand();
    EXPECT_GE(layer->IndexOfChild(block), 0);
    EXPECT_EQ(block->GetText(), text);
    // The tag has to be absent: a stored alignment, even of 0, would mean that the centring had
    // touched the block's own string.
    EXPECT_FALSE(HasTag(text->ParagraphAt(0)->GetTags(), tag::kAlignment));
}

// The middle block t of the chain a, t, c is put on a path. The object made from it has to take
// over its place, its links on both sides and its share of the text.
TEST_F(TextPlacementBuilders, AttachingALinkedBlockKeepsTheFlow) {
    TextFormatter* a = MakeBlock(u"aaaa bbbb cccc");
    TextFormatter* t = MakeBlock(u"", a->GetText());
    TextFormatter* c = MakeBlock(u"", a->GetText());
    PutTagObject(a, tag::kNextBlock, t);
    PutTagInt(a, tag::kEndChar, 5);
    PutTagObject(t, tag::kPrevBlock, a);
    PutTagInt(t, tag::kFirstChar, 5);
    PutTagObject(t, tag::kNextBlock, c);
    PutTagInt(t, tag::kEndChar, 10);
    PutTagObject(c, tag::kPrevBlock, t);
    PutTagInt(c, tag::kFirstChar, 10);
    Path* path = Shape(doc.get(), layer, true);
    Select({path, t});
    EXPECT_TRUE(RoundTrip([&] { AttachTextToPath(doc.get(), MNameIntern("OnPath")); }));
    auto* made = AsTextFormatter(doc->GetSelection()->At(0));
    ASSERT_NE(made, nullptr);
    // All four links are checked, since a neighbour still pointing at t would send the flow to a
    // block that has left the layer.
    EXPECT_EQ(GetTagObject(a, tag::kNextBlock), made);
    EXPECT_EQ(GetTagObject(c, tag::kPrevBlock), made);
    EXPECT_EQ(GetTagObject(made, tag::kPrevBlock), a);
    EXPECT_EQ(GetTagObject(made, tag::kNextBlock), c);
    EXPECT_EQ(GetTagInt(made, tag::kFirstChar), 5);
    // A linked block on a closed path keeps its paragraphs' alignment.
    EXPECT_EQ(GetTagInt(made, tag::kPathTextAlign), 0);
    EXPECT_EQ(GetTagInt(made, tag::kPathBottomTextAlign), -1);
    EXPECT_LT(layer->IndexOfChild(t), 0);
    // After the undo a, t and c refer to each other again while the made object still carries its
    // own links, so they are cut on all four.
    doc->UndoCommand();
    for (Element* e : {static_cast<Element*>(a), static_cast<Element*>(t), static_cast<Element*>(c),
                       static_cast<Element*>(made)}) {
        e->RemoveTag(tag::kNextBlock);
        e->RemoveTag(tag::kPrevBlock);
    }
}

TEST_F(TextPlacementBuilders, FlowInsideNeedsAClosedPathKind) {
    Path* path = Shape(doc.get(), layer, true);
    Select({path});
    EXPECT_TRUE(RoundTrip([&] { FlowTextInsidePath(doc.get(), MNameIntern("Inside")); }));
    auto* made = AsTextFormatter(doc->GetSelection()->At(0));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsClass(classid::kTextInPath));
    EXPECT_EQ(GetTagFixed(made, tag::kInset), 0x120000);
    TextFormatter* block = MakeBlock(u"x");
    // A text block is not a path that text could flow into, so the builder must leave without a
    // command and without a change.
    Select({block});
    EXPECT_FALSE(RoundTrip([&] { FlowTextInsidePath(doc.get(), MNameIntern("Inside")); }));
}

// Text flowed into a path starts with a column's settings for spreading,
// copyfit and balancing (off, neutral limits) and an empty wrap-object list.
TEST_F(TextPlacementBuilders, TextFlowedIntoAPathStartsWithTheColumnSettings) {
    Path* path = Shape(doc.get(), layer, true);
    Select({path});
    // Run directly instead of through RoundTrip, since this test is about the tags of a newly made
    // object and not about undo.
    FlowTextInsidePath(doc.get(), MNameIntern("Inside"));
    auto* made = AsTextFormatter(doc->GetSelection()->At(0));
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsClass(classid::kTextInPath));
    const struct {
        TagId id;
        Fixed value;
    } rows[] = {{tag::kModifyLeading, 0}, {tag::kLeadingMinimum, kFixedHalf}, {tag::kCopyfitMin, kFixedOne},
                {tag::kCopyfitFound, kFixedOne}, {tag::kCopyfitMax, kFixedOne}, {tag::kBalance, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Presence is checked apart from the value: two rows expect 0, which is also what a
        // missing tag reads as.
        EXPECT_TRUE(HasTag(made, row.id));
        EXPECT_EQ(GetTagFixed(made, row.id), row.value);
    }
    auto* wrap = ObjectCast<MList>(GetTagObject(made, tag::kWrapList));
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->Count(), 0);
}

TEST_F(TextPlacementBuilders, LinkingUpstreamDoesNothing) {
    TextFormatter* a = MakeBlock(u"aaaa bbbb");
    TextFormatter* b = MakeBlock(u"", a->GetText());
    PutTagObject(a, tag::kNextBlock, b);
    PutTagObject(b, tag::kPrevBlock, a);
    PutTagInt(b, tag::kFirstChar, 5);
    PutTagInt(a, tag::kEndChar, 5);
    // Block a already comes before b, so a link from b back to a would close the chain into a
    // ring.
    EXPECT_FALSE(RoundTrip([&] { LinkTextBlocks(doc.get(), MNameIntern("Link"), b, a); }));
    // Linking on to a fresh block works and is undone.
    TextFormatter* fresh = MakeBlock(u"zz");
    EXPECT_TRUE(RoundTrip([&] { LinkTextBlocks(doc.get(), MNameIntern("Link"), b, fresh); }));
    EXPECT_EQ(GetTagObject(b, tag::kNextBlock), fresh);
    // The newly linked block shows the chain's string in place of its own "zz".
    EXPECT_EQ(GetTagObject(fresh, tag::kText), a->GetText());
    // The undo takes the link to the fresh block away; the pair linked by hand is then cut by
    // hand.
    doc->UndoCommand();
    a->RemoveTag(tag::kNextBlock);
    b->RemoveTag(tag::kPrevBlock);
}

TEST_F(TextPlacementBuilders, ConvertingRefusesLinkedTextAndEmptyResults) {
    TextFormatter* a = MakeBlock(u"abc");
    TextFormatter* b = MakeBlock(u"", a->GetText());
    PutTagObject(a, tag::kNextBlock, b);
    PutTagObject(b, tag::kPrevBlock, a);
    TextFormatter* plain = MakeBlock(u"xy z");
    // One linked block is enough to refuse the whole command: the plain block selected with it is
    // not converted either.
    Select({plain, a});
    // The count is taken before the command and compared as a difference, so warnings given
    // earlier do not matter.
    const int32_t warnings = WarningCount(4);
    EXPECT_FALSE(RoundTrip([&] { ConvertTextToPaths(doc.get(), MNameIntern("Convert")); }));
    EXPECT_EQ(WarningCount(4), warnings + 1);
    a->RemoveTag(tag::kNextBlock);
    b->RemoveTag(tag::kPrevBlock);
    // Three glyphs become three outlines in a group in the block's place.
    {
        // The conversion is called here without the command, and its result is not put into the
        // document. Of "xy z" the space gives no outline, which leaves three in the group.
        OPtr<List> direct(ConvertTextToOutlines(plain));
        ASSERT_TRUE(direct);
        EXPECT_EQ(ObjectCast<Element>(direct->At(0))->GetCount(), 3);
    }
    Select({plain});
    EXPECT_TRUE(RoundTrip([&] { ConvertTextToPaths(doc.get(), MNameIntern("Convert")); }));
    auto* group = ObjectCast<Element>(doc->GetSelection()->At(0));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->IsKindOf(classid::kGroup));
    EXPECT_EQ(group->GetCount(), 3);
    // Only spaces: nothing to convert.
    TextFormatter* blank = MakeBlock(u"   ");
    Select({blank});
    // A text without outlines ends in an exception instead of a silent return. The failure line
    // after the call catches the case that nothing is thrown.
    try {
        ConvertTextToPaths(doc.get(), MNameIntern("Convert"));
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& x) {
        EXPECT_EQ(x.code(), 12);
        EXPECT_EQ(x.context(), 101);
    }
}

// The group in the selection is passed over without stopping the command, which still changes the
// path and counts as one step.
TEST_F(TextPlacementBuilders, RunaroundOffRemovesTagAndSkipsGroups) {
    Path* path = Shape(doc.get(), layer, true);
    OPtr<Group> group(NewGroup());
    doc->InsertElement(group.get(), layer, kAppendIndex);
    Select({path, group.get()});
    const Fixed insets[4] = {F(1), F(2), F(3), F(4)};
    EXPECT_TRUE(RoundTrip([&] { SetRunaround(doc.get(), MNameIntern("Wrap"), true, insets); }));
    auto* record = ObjectCast<VDict>(GetTagObject(path, tag::kRunaround));
    ASSERT_NE(record, nullptr);
    // The first and the last inset are read back, 1 and 4, which would show the four values stored
    // in reverse order.
    EXPECT_EQ(GetTagFixed(record, 6972), F(1));
    EXPECT_EQ(GetTagFixed(record, 6988), F(4));
    EXPECT_EQ(GetTagObject(group.get(), tag::kRunaround), nullptr);
    // Switching off removes the whole record, whatever insets are passed, and is a step that can
    // be undone like switching on.
    EXPECT_TRUE(RoundTrip([&] { SetRunaround(doc.get(), MNameIntern("Wrap"), false, insets); }));
    EXPECT_EQ(GetTagObject(path, tag::kRunaround), nullptr);
}

}  // namespace
}  // namespace iw::text_placement_builders_test
