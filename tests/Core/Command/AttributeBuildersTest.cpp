// The colour, fill, stroke, halftone, blend and placed-graphic builders on
// real documents: each command is undone to the container bytes of before
// (the oracle), and the behaviours of the builders are checked case by case.

#include <gtest/gtest.h>

#include <cmath>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Command/AlignCmd.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Db/Layer.h"
#include "Core/Db/MasterPages.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/Shapes.h"
#include "Core/Props/Data.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "Core/Object/UString.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Command/BlendBuilders.h"
#include "Core/Paint/Color6.h"
#include "Core/Command/ColorBuilders.h"
#include "Core/Db/CommandStack.h"
#include "support/CommandTestDocument.h"
#include "Core/Command/ImportBuilders.h"
#include "Core/Paint/PSProcs.h"
#include "Core/Db/AppShell.h"
#include "Core/Props/Prefs.h"
#include "import/EPSImport.h"
#include "import/EPSRdr.h"
#include "Core/Db/ReaderRegistry.h"
#include "support/FixedLiterals.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw::attribute_builders_test {
namespace {

using testlit::F;

// CMYK components run from 0 to 65535. InternColor answers either the new colour or an equal one
// that already exists; in the second case the Retain and Release pair disposes of the new object,
// which nobody else owns. Interning matters because the tests compare colours by pointer: two
// equal but separate objects would fail those checks.
Color6* SharedCmykColor(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    Color6* color = NewColor6();
    color->SetCMYK(c, m, y, k);
    Color6* shared = InternColor(color);
    if (shared != color) {
        color->Retain();
        color->Release();
    }
    return shared;
}

class AttributeBuilders : public ::testing::Test {
protected:
    // The runtime is reset before anything is created, so no test starts with registered readers,
    // preferences or values from the one before. With EditsChangeDefaults at "No", an edit of
    // selected elements is expected to leave the document's defaults alone; a test that wants them
    // changed sets the preference itself.
    void SetUp() override {
        Runtime::Get().Reset();
        test::LoadEnglishLists();
        doc = std::make_unique<DocMan>();
        layer = doc->GetDefaultLayer();
        SetPrefByName("EditsChangeDefaults", "No");
        SetPrefByName("SuperLocked", "Yes");
    }
    // The document's values are cleared while the document still exists, because they refer to
    // commands and a header that must be let go before it. The runtime is reset last, once nothing
    // made in it is in use by the fixture.
    void TearDown() override {
        doc->SetValue("UndoneCmd", nullptr);
        doc->SetValue("DoneCmd", nullptr);
        doc->SetValue("Document", nullptr);
        doc.reset();
        SetLanguageModule(nullptr);
        Runtime::Get().Reset();
    }

    // Takes the snapshot that all undo checks rest on: the whole block is written to memory in the
    // container format. A write that raises is reported as a test failure, and whatever was
    // written up to then is returned.
    std::vector<uint8_t> Bytes() {
        OPtr<KVX3Filer> filer(new KVX3Filer());
        filer->SetMagic("KVX3");
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        Block* block = doc->AccessBlock();
        // The serial counter is set to 0 for the write and put back afterwards, also when the
        // write raised. A counter that moved on between two snapshots then cannot make two equal
        // documents differ, and taking a snapshot leaves no trace in the document.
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

    // The rectangle is made inside a scope that names this document as the current one, then
    // appended to the parent. The returned pointer is borrowed: the local reference ends here and
    // the parent keeps the element alive, so it must not be used after the element has been
    // removed and released.
    Path* Rect(Element* parent, double x, double y, double w = 10, double h = 10) {
        OPtr<Path> p;
        {
            CurrentDocContextScope scope(doc.get());
            p = NewRectPath(FixedRect{F(x), F(y), F(x + w), F(y + h)});
        }
        doc->InsertElement(p.get(), parent, kAppendIndex);
        return p.get();
    }

    // An empty list is meaningful: it leaves the document with nothing selected, which sends the
    // builders to the document's defaults.
    void Select(std::initializer_list<Element*> elements) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), false);
    }

    // Tests compare this value before and after a call to see whether a command was pushed; only
    // the difference matters, except where a fresh document must still be at 0.
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }

    // Runs the builder; when it pushed a command, undo gives the bytes of
    // before and redo those of after. Answers whether a command was pushed.
    bool RoundTrip(const std::function<void()>& build) {
        // Anything a test sets up by hand must be in place before this snapshot. A change made
        // directly, without a command, then belongs to both states and is not mistaken for
        // something undo should take back.
        const std::vector<uint8_t> before = Bytes();
        const int32_t position = Position();
        build();
        const std::vector<uint8_t> after = Bytes();
        // An unchanged position means that no command was pushed. The bytes must then be equal
        // too, since a change without a command could not be undone.
        if (Position() == position) {
            EXPECT_EQ(after, before) << "a builder that pushed nothing changes nothing";
            return false;
        }
        EXPECT_EQ(Position(), position + 1) << "one command";
        doc->UndoCommand();
        EXPECT_EQ(Bytes(), before) << "undo";
        doc->RedoCommand();
        EXPECT_EQ(Bytes(), after) << "redo";
        // The command is left redone, so the caller sees the result of the builder. A test that
        // loops over cases has to call UndoCommand itself before the next one.
        return true;
    }

    // The document's defaults are the attributes of its block. The pointer is borrowed and may
    // stop being valid when a command replaces the default.
    Object* DefaultAttr(Key key) { return doc->AccessBlock()->GetAttrList()->Get(PropKey(key)); }

    std::unique_ptr<DocMan> doc;
    Layer* layer = nullptr;
};

// --- Colours, fills, strokes

TEST_F(AttributeBuilders, ColourOfKindSevenWithNothingSelectedChangesBothDefaultsInOneCommand) {
    // With no element to colour, the change has to show up in the block's own attributes.
    // RoundTrip allows the position to move by one only, so fill and stroke must travel in the
    // same command; two commands would fail there even if both colours were right.
    Select({});
    OPtr<Color6> color(SharedCmykColor(0, 65535, 0, 0));
    EXPECT_TRUE(RoundTrip([&] {
        ColorDrop drop;
        drop.document = doc.get();
        drop.name = GetCommandName(20);
        drop.color = color.get();
        drop.kind = kApplyBoth;
        ApplyColorToSelection(drop);
    }));
    auto* fill = ObjectCast<BasicFill>(DefaultAttr(Key::kFill));
    auto* stroke = ObjectCast<BasicLine>(DefaultAttr(Key::kStroke));
    ASSERT_TRUE(fill && stroke);
    EXPECT_EQ(fill->GetColor(), color.get());
    EXPECT_EQ(stroke->GetColor(), color.get());
}

TEST_F(AttributeBuilders, ColourDropGoesToTheSelectionAndToDefaultsOnlyWhenAsked) {
    Path* a = Rect(layer, 0, 0);
    OPtr<Color6> color(SharedCmykColor(65535, 0, 0, 0));
    struct Case {
        const char* label;
        int16_t kind;
        bool editsDefaults;
        Key key;
    };
    // A kind of 0 is expected to act like a stroke. That case also runs with EditsChangeDefaults
    // at "Yes", so it shows in addition that the default stroke changes along with the selected
    // path.
    for (const Case& c : {Case{"fill", kApplyFill, false, Key::kFill}, Case{"stroke", kApplyStroke, false, Key::kStroke},
                          Case{"stroke as 0", 0, true, Key::kStroke}}) {
        SCOPED_TRACE(c.label);
        SetPrefByName("EditsChangeDefaults", c.editsDefaults ? "Yes" : "No");
        Select({a});
        // Holding a reference keeps the old default alive while the builder runs. Without it a new
        // default could be created at the same address, and the pointer comparison below would
        // miss the change.
        OPtr<Object> oldDefault(DefaultAttr(c.key));
        EXPECT_TRUE(RoundTrip([&] {
            ColorDrop drop{doc.get(), GetCommandName(20), nullptr, color.get(), 0, 0, c.kind};
            ApplyColorToSelection(drop);
        }));
        auto* procedure = ObjectCast<Procedure>(a->GetAttr(PropKey(c.key)));
        ASSERT_NE(procedure, nullptr);
        EXPECT_EQ(procedure->GetObjectProp(PropName(Prop::kColor), 0), color.get());
        EXPECT_EQ(DefaultAttr(c.key) != oldDefault.get(), c.editsDefaults);
        // RoundTrip ended with the command redone; this returns the path and the defaults to their
        // state before the case.
        doc->UndoCommand();
    }
}

// A fill that refuses every colour (error 27).
class RefusingFill : public BasicFill {
    IW_OBJECT_CLASS(RefusingFill, classid::kBasicFill)
    IW_CLONEABLE(RefusingFill)
public:
    RefusingFill() = default;
    // Raises whichever property is set, so the builder meets the refusal as an exception in the
    // middle of its work and has to recover from it.
    void SetObjectProp(MName*, int32_t, Object*) override { Raise(kErrRefusesColor); }

protected:
    // The copy constructor is kept so that the class can be cloned: a copy refuses colours just as
    // its original does, and copying first does not get the builder round the refusal.
    RefusingFill(const RefusingFill& other) = default;
};

TEST_F(AttributeBuilders, ADefaultFillThatCannotTakeAColourBecomesBasic) {
    OPtr<Color6> color(SharedCmykColor(0, 0, 65535, 0));
    OPtr<RefusingFill> refusing(NewObject<RefusingFill>());
    OPtr<PSFill> ps(NewPSFill());
    struct Case {
        const char* label;
        Procedure* current;
        int32_t resultClass;
    };
    // The two cases differ in what must survive. A fill that refuses is given up for a plain basic
    // fill, while a PostScript fill that accepts the colour keeps its class and only gets a new
    // colour.
    for (const Case& c : {Case{"refuses: a new basic fill", refusing.get(), classid::kBasicFill},
                          Case{"takes it: a recoloured copy", ps.get(), classid::kPSFill}}) {
        SCOPED_TRACE(c.label);
        // Set directly, not through a command, so the fill under test is already part of the state
        // that undo has to restore.
        doc->AccessBlock()->GetAttrList()->Set(PropKey(Key::kFill), c.current);
        Select({});
        EXPECT_TRUE(RoundTrip([&] {
            ColorDrop drop{doc.get(), GetCommandName(20), nullptr, color.get(), 0, 0, kApplyFill};
            ApplyColorToSelection(drop);
        }));
        auto* made = ObjectCast<Procedure>(DefaultAttr(Key::kFill));
        ASSERT_NE(made, nullptr);
        // The builder may not recolour the current default in place. That object is what undo puts
        // back, and the check after the undo expects the very same pointer.
        EXPECT_NE(made, c.current);
        EXPECT_EQ(made->GetClassId(), c.resultClass);
        EXPECT_EQ(made->GetObjectProp(PropName(Prop::kColor), 0), color.get());
        doc->UndoCommand();
        EXPECT_EQ(DefaultAttr(Key::kFill), c.current);
    }
}

TEST_F(AttributeBuilders, BlackDroppedAtACaretOverprintsTheTypingFill) {
    struct Case {
        uint16_t k;
        bool overprint;
    };
    // The middle cases fix the limit: black of 65281 overprints and black of 65280 does not, so
    // the comparison is strictly greater than 65280. The outer cases only confirm both sides.
    for (const Case& c : {Case{65535, true}, Case{65281, true}, Case{65280, false}, Case{0, false}}) {
        SCOPED_TRACE(c.k);
        OPtr<Color6> color(SharedCmykColor(0, 0, 0, c.k));
        // The second argument names the document value that receives the attributes. Here it is
        // the typing attributes, which apply to text typed later, so no selection is needed.
        SetDefaultFillOrStroke(doc.get(), "TextAttrsCur", color.get(), kApplyFill);
        auto* typing = dynamic_cast<Fileable*>(doc->GetValue("TextAttrsCur"));
        ASSERT_NE(typing, nullptr);
        TagValue value;
        typing->GetTag(kTypingFillTag, &value);
        auto* fill = ObjectCast<BasicFill>(value.AsObject());
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->GetColor(), color.get());
        EXPECT_EQ(fill->Overprints(), c.overprint);
        // The document publishes the same fill object under a second value. Both must refer to one
        // object, or the two places could show different fills.
        EXPECT_EQ(doc->GetValue("FillProc"), fill);
    }
    // The document is new and nothing else in this test pushes a command, so the position can be
    // compared with 0 itself.
    EXPECT_EQ(Position(), 0) << "typing attributes are no command";
}

TEST_F(AttributeBuilders, StrokeWidthStepsStayWithinZeroAnd288Points) {
    Path* a = Rect(layer, 0, 0);
    OPtr<Color6> black(SharedCmykColor(0, 0, 0, 65535));
    struct Case {
        const char* label;
        double start;
        double step;
        bool relative;
        double expected;
    };
    // The result is held to the range 0 to 288. A relative step adds to the old width: 2 - 5 = -3
    // becomes 0 and 287 + 4 = 291 becomes 288. An absolute step ignores the old width, so 5
    // replaces 2, but 400 is still cut to 288.
    for (const Case& c : {Case{"relative step", 2, 1, true, 3}, Case{"replaces when not relative", 2, 5, false, 5},
                          Case{"never below 0", 2, -5, true, 0}, Case{"never above 288", 287, 4, true, 288},
                          Case{"absolute above 288", 0, 400, false, 288}}) {
        SCOPED_TRACE(c.label);
        // Each case sets its own starting width by hand. The undo at the end of the case brings
        // back this line, which the next case then replaces.
        OPtr<BasicLine> line(MakeBasicLine(black.get(), F(c.start)));
        a->SetAttr(PropKey(Key::kStroke), line.get());
        Select({a});
        EXPECT_TRUE(RoundTrip([&] { SetStrokeWidthOfSelection(doc.get(), GetCommandName(26), F(c.step), c.relative); }));
        auto* stroke = ObjectCast<BasicLine>(a->GetAttr(PropKey(Key::kStroke)));
        ASSERT_NE(stroke, nullptr);
        EXPECT_EQ(stroke->GetWidth(), F(c.expected));
        doc->UndoCommand();
    }
}

TEST_F(AttributeBuilders, AColourDroppedOnATextRangeColoursItsCharacters) {
    OPtr<Color6> color(SharedCmykColor(0, 65535, 65535, 0));
    struct Case {
        const char* label;
        int16_t kind;
        bool fill;
        bool stroke;
    };
    // The cases cover each kind together with the tags it may touch, so a fill colour that leaks
    // into the stroke, or the reverse, fails as clearly as a missing one. As with elements, 0
    // counts as stroke.
    for (const Case& c : {Case{"fill", kApplyFill, true, false}, Case{"stroke", kApplyStroke, false, true},
                          Case{"0 is stroke", 0, false, true}, Case{"both", kApplyBoth, true, true}}) {
        SCOPED_TRACE(c.label);
        OPtr<VMpObj> tags(NewVMpObj());
        // The text begins with an empty set of tags, so no character has a fill or stroke of its
        // own. That is why null can stand for "not coloured" in the checks below.
        OPtr<TString> text(NewTStringFromWide(tags.get(), u"abcd", 4));
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(doc.get());
            block = OPtr<TextFormatter>(NewTextColumn(layer, text.get(), FixedRect{F(0), F(0), F(200), F(100)}));
        }
        doc->InsertElement(block.get(), layer, kAppendIndex);
        OPtr<List> selection(NewList(classid::kElement));
        selection->Append(block.get());
        doc->SetSelection(selection.get(), false);
        // The arguments are a start and a length: 1 and 2 select the characters at positions 1 and
        // 2, the "b" and "c" of "abcd". Positions 0 and 3 remain as neighbours on both sides to
        // show where the colouring stops.
        text->SetSelection(1, 2);
        // The text block is itself an element with a fill attribute. It is remembered to show that
        // the colour goes to the characters and not to the block that holds them.
        Object* ownFill = block->GetAttr(PropKey(Key::kFill));
        EXPECT_TRUE(RoundTrip([&] {
            ColorDrop drop{doc.get(), GetCommandName(20), nullptr, color.get(), 0, 0, c.kind};
            ApplyColorToSelection(drop);
        }));
        // Reads the tags from the live text on each call, so the same helper serves before and
        // after the undo. A missing tag and a tag that holds no procedure both answer null.
        const auto colorOf = [&](int32_t position, TagId id) -> Object* {
            auto* procedure = ObjectCast<Procedure>(GetTagObject(text->CharTagsAt(position), id));
            return procedure ? procedure->GetObjectProp(PropName(Prop::kColor), 0) : nullptr;
        };
        for (int32_t position : {1, 2}) {
            EXPECT_EQ(colorOf(position, kTypingFillTag), c.fill ? color.get() : nullptr);
            EXPECT_EQ(colorOf(position, kTypingStrokeTag), c.stroke ? color.get() : nullptr);
        }
        for (int32_t position : {0, 3}) {
            EXPECT_EQ(colorOf(position, kTypingFillTag), nullptr) << "outside the range";
            EXPECT_EQ(colorOf(position, kTypingStrokeTag), nullptr) << "outside the range";
        }
        EXPECT_EQ(block->GetAttr(PropKey(Key::kFill)), ownFill) << "the block's own attributes stay";
        doc->UndoCommand();
        EXPECT_EQ(colorOf(1, kTypingFillTag), nullptr);
        EXPECT_EQ(colorOf(1, kTypingStrokeTag), nullptr);
        // The block is taken out again so that the next case works with a single text block in the
        // layer.
        doc->RemoveElement(block.get(), true, true);
    }
}

TEST_F(AttributeBuilders, BlackDroppedAtARealTextCaretGoesToTheTypingFillWithOverprint) {
    OPtr<VMpObj> tags(NewVMpObj());
    OPtr<TString> text(NewTStringFromWide(tags.get(), u"abcd", 4));
    OPtr<TextFormatter> block;
    {
        CurrentDocContextScope scope(doc.get());
        block = OPtr<TextFormatter>(NewTextColumn(layer, text.get(), FixedRect{F(0), F(0), F(200), F(100)}));
    }
    doc->InsertElement(block.get(), layer, kAppendIndex);
    OPtr<List> selection(NewList(classid::kElement));
    selection->Append(block.get());
    doc->SetSelection(selection.get(), false);
    // A length of 0 turns the selection into a caret between "b" and "c". There is no character to
    // colour, so the builder has to fall back on the typing attributes although a text block is
    // selected.
    text->SetSelection(2, 0);
    OPtr<Color6> black(SharedCmykColor(0, 0, 0, 65535));
    // These bytes cover the block and its text but not the typing attributes, which are a document
    // value. Equal bytes therefore show that no character took the colour, while the fill is
    // looked up separately below.
    const std::vector<uint8_t> before = Bytes();
    const int32_t position = Position();
    ColorDrop drop{doc.get(), GetCommandName(20), nullptr, black.get(), 0, 0, kApplyFill};
    ApplyColorToSelection(drop);
    EXPECT_EQ(Position(), position) << "typing attributes are no command";
    EXPECT_EQ(Bytes(), before) << "the text itself is unchanged";
    auto* fill = ObjectCast<BasicFill>(GetTagObject(doc->GetValue("TextAttrsCur"), kTypingFillTag));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->GetColor(), black.get());
    EXPECT_TRUE(fill->Overprints());
}

TEST_F(AttributeBuilders, AWidthStepOnATextRangeStepsTheStrokesOfItsCharacters) {
    OPtr<Color6> black(SharedCmykColor(0, 0, 0, 65535));
    // One line of width 2 is used for the text and for the path beside it. A builder that changed
    // this object in place instead of making a new one would alter characters and elements outside
    // the selected range as well, and the checks for width 2 would fail.
    OPtr<BasicLine> line(MakeBasicLine(black.get(), F(2)));
    OPtr<VMpObj> tags(NewVMpObj());
    // The stroke is put into the tags before the text is made from them, so all four characters
    // start with a width of 2.
    PutTagObject(tags.get(), kTypingStrokeTag, line.get());
    OPtr<TString> text(NewTStringFromWide(tags.get(), u"abcd", 4));
    OPtr<TextFormatter> block;
    {
        CurrentDocContextScope scope(doc.get());
        block = OPtr<TextFormatter>(NewTextColumn(layer, text.get(), FixedRect{F(0), F(0), F(200), F(100)}));
    }
    doc->InsertElement(block.get(), layer, kAppendIndex);
    Path* beside = Rect(layer, 300, 0);
    beside->SetAttr(PropKey(Key::kStroke), line.get());
    // Answers -1 for a character without a stroke, a value the range of 0 to 288 rules out, so a
    // lost stroke cannot pass for a width of 0.
    const auto width = [&](int32_t position) {
        auto* stroke = ObjectCast<BasicLine>(GetTagObject(text->CharTagsAt(position), kTypingStrokeTag));
        return stroke ? stroke->GetWidth() : -1;
    };
    struct Case {
        const char* label;
        double step;
        bool relative;
        double expected;
    };
    // Each case starts from width 2: 2 + 1 = 3, a plain 5, 2 + 400 cut to 288, and 2 - 9 raised to
    // 0. The limits are the same as for elements.
    for (const Case& c : {Case{"relative", 1, true, 3}, Case{"replacing", 5, false, 5},
                          Case{"never above 288", 400, true, 288}, Case{"never below 0", -9, true, 0}}) {
        SCOPED_TRACE(c.label);
        OPtr<List> selection(NewList(classid::kElement));
        // The order counts: the text block comes before the path, and the check at the end expects
        // the path to keep its width because the text was reached first.
        selection->Append(block.get());
        selection->Append(beside);
        doc->SetSelection(selection.get(), false);
        text->SetSelection(1, 2);
        EXPECT_TRUE(RoundTrip([&] { SetStrokeWidthOfSelection(doc.get(), GetCommandName(26), F(c.step), c.relative); }));
        EXPECT_EQ(width(0), F(2)) << "outside the range";
        EXPECT_EQ(width(1), F(c.expected));
        EXPECT_EQ(width(2), F(c.expected));
        EXPECT_EQ(width(3), F(2)) << "outside the range";
        EXPECT_EQ(ObjectCast<BasicLine>(beside->GetAttr(PropKey(Key::kStroke)))->GetWidth(), F(2))
            << "the text took the step: the walk stopped there";
        doc->UndoCommand();
        EXPECT_EQ(width(1), F(2));
    }
}

TEST_F(AttributeBuilders, AWidthStepOnAScaledGroupIsScaledByItsMatrix) {
    OPtr<Group> group(NewGroup());
    doc->InsertElement(group.get(), layer, kAppendIndex);
    Rect(group.get(), 0, 0);
    FixedMatrix twice = kIdentityMatrix;
    // The group doubles everything inside it. An absolute width of 1 given to the group must reach
    // its member as 1 x 2 = 2, which is the value checked below.
    MtxSetScale(twice, F(2), F(2));
    ASSERT_TRUE(group->ReplaceTransform(&twice));
    OPtr<AssocCmd> command(AssocCmd::Create(doc.get(), GetCommandName(26)));
    // The helper is called directly with a command that this test never pushes, so the document
    // itself does not change. The new stroke has to be read from the copy the command keeps for
    // the member; the member in the group still has its old one.
    ApplyStrokeWidthDelta(group.get(), command.get(), F(1), false, nullptr);
    auto* copy = ObjectCast<Element>(command->GetCopy(group->GetElem(0)));
    auto* stroke = ObjectCast<BasicLine>(copy ? copy->GetAttr(PropKey(Key::kStroke)) : nullptr);
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->GetWidth(), F(2));
}

TEST_F(AttributeBuilders, NothingSelectedStepsTheDefaultStroke) {
    Select({});
    OPtr<Color6> black(SharedCmykColor(0, 0, 0, 65535));
    OPtr<BasicLine> line(MakeBasicLine(black.get(), F(1)));
    // The default stroke is set by hand to a width of 1, so the relative step of 0.5 has a known
    // start and must end at 1.5.
    doc->AccessBlock()->GetAttrList()->Set(PropKey(Key::kStroke), line.get());
    EXPECT_TRUE(RoundTrip([&] { SetStrokeWidthOfSelection(doc.get(), GetCommandName(26), F(0.5), true); }));
    auto* stroke = ObjectCast<BasicLine>(DefaultAttr(Key::kStroke));
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->GetWidth(), F(1.5));
}

TEST_F(AttributeBuilders, AColourDroppedOnACompositePathSelectsItInsteadOfItsMembers) {
    OPtr<CompositePath> composite(NewCompositePath());
    doc->InsertElement(composite.get(), layer, kAppendIndex);
    Path* inner = Rect(composite.get(), 0, 0);
    Rect(composite.get(), 20, 0);
    Path* outside = Rect(layer, 100, 0);
    // The selection mixes a member of the composite path with an unrelated path. After the drop
    // the composite has to take the place of its member, while the unrelated path stays selected.
    Select({inner, outside});
    OPtr<Color6> color(SharedCmykColor(0, 65535, 0, 0));
    // The point (5, 5) lies inside the first member, yet the element given is the composite, and
    // it is the composite that must be selected as a whole.
    EXPECT_TRUE(RoundTrip(
        [&] { DropColorOnElement(doc.get(), GetCommandName(20), composite.get(), color.get(), F(5), F(5), kApplyFill); }));
    List* selection = doc->GetSelection();
    ASSERT_NE(selection, nullptr);
    // IndexOf answers a negative number for an object that is not in the list, so the three checks
    // read as present, absent and present.
    EXPECT_GE(selection->IndexOf(composite.get()), 0);
    EXPECT_LT(selection->IndexOf(inner), 0);
    EXPECT_GE(selection->IndexOf(outside), 0);
}

TEST_F(AttributeBuilders, FillFromWellAtACaretWouldNeedTextButOtherwiseSetsTheSelection) {
    Path* a = Rect(layer, 0, 0);
    Select({a});
    OPtr<Color6> color(SharedCmykColor(0, 0, 65535, 0));
    OPtr<BasicFill> fill(MakeBasicFill(color.get()));
    EXPECT_TRUE(RoundTrip([&] { SetFillFromWell(doc.get(), GetCommandName(12), fill.get()); }));
    // The path holds the very fill object that was handed in, not a copy of it. Changing that
    // object later would change the path too.
    EXPECT_EQ(a->GetAttr(PropKey(Key::kFill)), fill.get());
    // A modally edited style takes the fill instead: no command.
    OPtr<MString> style(NewMString("style"));
    // The value only has to be set for the builder to take the other way, so a plain string is
    // enough here.
    doc->SetValue("ModalStyle", style.get());
    const int32_t position = Position();
    SetStrokeFromWell(doc.get(), GetCommandName(13), fill.get());
    EXPECT_EQ(Position(), position);
    // The object is passed on as it is, even though it is a fill given to the stroke builder. The
    // test follows where the object goes and not its class.
    EXPECT_EQ(doc->GetValue("StrokeProc"), fill.get());
    doc->SetValue("ModalStyle", nullptr);
}

TEST_F(AttributeBuilders, HalftoneGoesThroughOnePropCmd) {
    Path* a = Rect(layer, 0, 0);
    Select({a});
    // The test only checks that the same object arrives in the attribute, so a string will do in
    // place of a real screen.
    OPtr<MString> screen(NewMString("screen"));
    EXPECT_TRUE(RoundTrip([&] { SetHalftone(doc.get(), GetCommandName(66), screen.get()); }));
    EXPECT_EQ(a->GetAttr(PropKey(Key::kHalftone)), screen.get());
}

// --- Blends

class BlendBuilders : public AttributeBuilders {
protected:
    // The header is let go before the base class tears down, because that resets the runtime the
    // header was made in. The document's value is cleared first, so the document no longer refers
    // to the header either.
    void TearDown() override {
        doc->SetValue("Document", nullptr);
        header = nullptr;
        AttributeBuilders::TearDown();
    }
    // Blending takes its step count from the device resolution and the screen ruling in the
    // document header. A test must call this before it blends if it depends on a certain count; a
    // second call puts a new header in place of the first.
    void SetResolution(int32_t resolution, int32_t ruling) {
        header = NewIWDocHeader();
        const TagValue r = TagValue::Int(resolution), s = TagValue::Int(ruling);
        header->PutTag(tag::kHeaderShortA, &r);
        header->PutTag(tag::kHeaderScreenRuling, &s);
        doc->SetValue("Document", header.get());
    }
    // The stroke is removed so that the two shapes of a blend differ in their fill colours only,
    // and the step count can be worked out from those.
    Path* Filled(double x, Color6* color) {
        Path* p = Rect(layer, x, 0);
        OPtr<BasicFill> fill(MakeBasicFill(color));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        p->SetAttr(PropKey(Key::kStroke), nullptr);
        return p;
    }
    // Answers the first blend in the default layer, or null when there is none. A multi-blend is
    // found as well, so callers that care have to check the kind themselves.
    NewBlend* OnlyBlend() {
        for (int16_t i = 0; i < layer->GetCount(); ++i)
            if (auto* b = ObjectCast<NewBlend>(layer->GetElem(i)))
                return b;
        return nullptr;
    }
    OPtr<IWDocHeader> header;
};

TEST(BlendStepCount, FollowsDifferenceResolutionAndRulingWithinOneTo256) {
    struct Case {
        const char* label;
        uint16_t difference;
        int32_t resolution, ruling;
        int32_t steps;
    };
    // The counts follow (resolution / ruling) squared, times difference / 65535, held between 1
    // and 256. For 2400 and 150 that is 16 x 16 = 256, and half the difference gives 128; 300 and
    // 150 give 2 x 2 = 4. A difference of 0 counts as a full one. Squaring makes the sign of the
    // ruling irrelevant. Division by 0 gives infinity and so 256, while 0 / 0 has no value and
    // falls to 1.
    for (const Case& c : {Case{"full difference", 65535, 2400, 150, 256}, Case{"half", 32768, 2400, 150, 128},
                          Case{"identical counts as full", 0, 2400, 150, 256}, Case{"low resolution", 65535, 300, 150, 4},
                          Case{"ruling 0 gives infinity", 65535, 2400, 0, 256}, Case{"0 / 0", 65535, 0, 0, 1},
                          Case{"tiny", 1, 300, 150, 1}, Case{"negative ruling", 65535, 2400, -150, 256},
                          Case{"huge ratio", 65535, 32767, 1, 256}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(BlendStepCount(c.difference, c.resolution, c.ruling), c.steps);
    }
}

TEST_F(BlendBuilders, BlackAndWhiteAt2400And150Give256StepsAndUndoRestoresTheShapes) {
    // A resolution of 2400 at a ruling of 150, with colours as far apart as black and white,
    // reaches the limit of 256 steps.
    SetResolution(2400, 150);
    OPtr<Color6> black(SharedCmykColor(0, 0, 0, 65535)), white(SharedCmykColor(0, 0, 0, 0));
    Path* a = Filled(0, black.get());
    Path* b = Filled(100, white.get());
    Select({a, b});
    EXPECT_TRUE(RoundTrip([&] { BlendSelection(doc.get(), GetCommandName(kBlendCommandItem)); }));
    NewBlend* blend = OnlyBlend();
    ASSERT_NE(blend, nullptr);
    EXPECT_FALSE(blend->IsKindOf(classid::kMultiBlend));
    EXPECT_EQ(blend->GetSteps(), 256);
    // Start and finish are percentages in 16.16 fixed point, so 100 percent is 6553600. With 256
    // steps there are 257 gaps between the keys: the first step lies one gap in, at 6553600 / 257
    // = 25500, and the last lies one gap before the end.
    EXPECT_EQ(blend->GetIntProp(PropName(Prop::kStart), 0), 6553600 / 257);
    EXPECT_EQ(blend->GetIntProp(PropName(Prop::kFinish), 0), 6553600 - 6553600 / 257);
    EXPECT_EQ(blend->KeyCount(), 2);
    EXPECT_EQ(layer->GetCount(), 1) << "the blend replaced both shapes";
    doc->UndoCommand();
    EXPECT_EQ(layer->GetCount(), 2);
    // Undo has to bring back the original object at its old index, not an equal copy; the pointers
    // are compared for that.
    EXPECT_EQ(layer->GetElem(0), a);
}

TEST_F(BlendBuilders, IdenticalKeysGetTheMaximumAndOneStepSplitsFiftyFifty) {
    OPtr<Color6> black(SharedCmykColor(0, 0, 0, 65535));
    struct Case {
        int32_t resolution;
        int16_t steps;
        Fixed start;
    };
    // Two equal colours count as a full difference, so the resolution alone decides. 2400 / 150
    // gives 256 steps and a start of 6553600 / 257 = 25500. 150 / 150 gives a single step, which
    // sits in the middle at 50 percent.
    for (const Case& c : {Case{2400, 256, 25500}, Case{150, 1, 50 * kFixedOne}}) {
        SCOPED_TRACE(c.resolution);
        SetResolution(c.resolution, 150);
        Path* a = Filled(0, black.get());
        Path* b = Filled(100, black.get());
        Select({a, b});
        BlendSelection(doc.get(), GetCommandName(kBlendCommandItem));
        NewBlend* blend = OnlyBlend();
        ASSERT_NE(blend, nullptr);
        EXPECT_EQ(blend->GetSteps(), c.steps);
        EXPECT_EQ(blend->GetIntProp(PropName(Prop::kStart), 0), c.start);
        EXPECT_EQ(blend->GetIntProp(PropName(Prop::kStart), 0) + blend->GetIntProp(PropName(Prop::kFinish), 0),
                  100 * kFixedOne);
        // Takes the blend away, so that OnlyBlend finds the one of the next case. The two shapes
        // return to the layer and stay there beside the next pair, which does no harm because only
        // the new pair is selected.
        doc->UndoCommand();
    }
}

TEST_F(BlendBuilders, AGroupKeyMakesAMultiBlendWithModeZeroAndOrderOne) {
    SetResolution(2400, 150);
    OPtr<Color6> black(SharedCmykColor(0, 0, 0, 65535));
    Path* a = Filled(0, black.get());
    OPtr<Group> group(NewGroup());
    doc->InsertElement(group.get(), layer, kAppendIndex);
    Rect(group.get(), 100, 0);
    Select({a, group.get()});
    EXPECT_TRUE(RoundTrip([&] { BlendSelection(doc.get(), GetCommandName(kBlendCommandItem)); }));
    // Both blend classes pass through OnlyBlend; this cast is what shows that a group among the
    // keys leads to the multi-blend. Two plain paths, in the test above, give the simple kind.
    auto* blend = ObjectCast<MultiBlend>(OnlyBlend());
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->GetShortProp(PropName(Prop::kBlendMode), 0), 0);
    EXPECT_EQ(blend->GetShortProp(PropName(Prop::kBlendOrder), 0), 1);
}

TEST_F(BlendBuilders, FiveHundredPointsBlendAndFiveHundredAndOneWarn) {
    SetResolution(300, 150);
    // The second path adds points of its own, so the pair has more than 500 in the case that must
    // succeed. The limit therefore applies to each path and not to the sum.
    for (int points : {500, 501}) {
        SCOPED_TRACE(points);
        OPtr<Path> many;
        {
            CurrentDocContextScope scope(doc.get());
            many = NewRectPath(FixedRect{0, 0, F(10), F(10)});
        }
        // Points are appended to the rectangle until the count is reached. The remainders by 7 and
        // 5 keep the coordinates small and make each appended point differ from the one before.
        while (many->GetPointCount() < points)
            many->AppendPoint(MakeCornerPoint(F(20 + many->GetPointCount() % 7), F(many->GetPointCount() % 5)));
        doc->InsertElement(many.get(), layer, kAppendIndex);
        Path* other = Rect(layer, 100, 0);
        Select({many.get(), other});
        const int32_t warnings = WarningCount(kWarnTooManyBlendPoints);
        const int32_t position = Position();
        BlendSelection(doc.get(), GetCommandName(kBlendCommandItem));
        EXPECT_EQ(Position(), position + (points == 500 ? 1 : 0));
        EXPECT_EQ(WarningCount(kWarnTooManyBlendPoints), warnings + (points == 500 ? 0 : 1));
        // Only the case with 500 points pushed a command. An undo after the refused blend would
        // reach past this case.
        if (points == 500)
            doc->UndoCommand();
    }
}

TEST_F(BlendBuilders, WhatCannotBeBlendedMakesNothing) {
    SetResolution(300, 150);
    Path* a = Rect(layer, 0, 0);
    Path* locked = Rect(layer, 50, 0);
    locked->SetLocked(true);
    OPtr<ClipGroup> clip(NewClipGroup());
    doc->InsertElement(clip.get(), layer, kAppendIndex);
    Rect(clip.get(), 100, 0);
    OPtr<ImageImport> image(NewImageImport());
    image->InitAttrs(nullptr, nullptr, false);
    image->SetBounds(FixedRect{0, 0, F(10), F(10)});
    doc->InsertElement(image.get(), layer, kAppendIndex);
    // One path alone is too few. In the other selections the path could be blended, so the second
    // member is what prevents it: a locked path, a clip group or an image. RoundTrip answering
    // false also confirms that the document's bytes did not change.
    for (auto selection :
         std::vector<std::vector<Element*>>{{a}, {a, locked}, {a, clip.get()}, {a, image.get()}}) {
        OPtr<List> list(NewList(classid::kElement));
        for (Element* e : selection)
            list->Append(e);
        doc->SetSelection(list.get(), false);
        EXPECT_FALSE(RoundTrip([&] { BlendSelection(doc.get(), GetCommandName(kBlendCommandItem)); }));
    }
}

TEST_F(BlendBuilders, ABlendAndAPathMakeABlendAlongThePath) {
    SetResolution(300, 150);
    OPtr<Color6> black(SharedCmykColor(0, 0, 0, 65535));
    Path* a = Filled(0, black.get());
    Path* b = Filled(100, black.get());
    Select({a, b});
    BlendSelection(doc.get(), GetCommandName(kBlendCommandItem));
    NewBlend* blend = OnlyBlend();
    ASSERT_NE(blend, nullptr);
    OPtr<Oval> oval;
    {
        CurrentDocContextScope scope(doc.get());
        oval = NewOval(nullptr, nullptr, FixedRect{0, F(200), F(100), F(300)}, nullptr);
    }
    doc->InsertElement(oval.get(), layer, kAppendIndex);
    // The existing blend and the oval are selected together. This combination must not treat the
    // oval as a third key but as the path on which the steps are laid out.
    Select({blend, oval.get()});
    EXPECT_TRUE(RoundTrip([&] { BlendSelection(doc.get(), GetCommandName(kBlendCommandItem)); }));
    ASSERT_EQ(layer->GetCount(), 1);
    auto* along = ObjectCast<NewBlend>(layer->GetElem(0));
    ASSERT_NE(along, nullptr);
    EXPECT_TRUE(along->IsOnPath());
    // The old blend has left the layer, but undo has to be able to bring it back, so it still
    // exists and its step count can be compared.
    EXPECT_EQ(along->GetSteps(), blend->GetSteps());
}

TEST_F(BlendBuilders, PointsOfAKeyOnAPathAlignInPageSpaceAndUndoPutsThemBack) {
    SetResolution(300, 150);
    OPtr<Color6> black(SharedCmykColor(0, 0, 0, 65535));
    Path* a = Filled(0, black.get());
    Path* b = Filled(100, black.get());
    Select({a, b});
    BlendSelection(doc.get(), GetCommandName(kBlendCommandItem));
    NewBlend* blend = OnlyBlend();
    ASSERT_NE(blend, nullptr);
    OPtr<Oval> oval;
    {
        CurrentDocContextScope scope(doc.get());
        oval = NewOval(nullptr, nullptr, FixedRect{F(20), F(200), F(160), F(300)}, nullptr);
    }
    doc->InsertElement(oval.get(), layer, kAppendIndex);
    Select({blend, oval.get()});
    BlendSelection(doc.get(), GetCommandName(kBlendCommandItem));
    auto* along = ObjectCast<NewBlend>(layer->GetElem(0));
    ASSERT_TRUE(along && along->IsOnPath());
    // Keys of a blend on a path keep their points in their own space, and the step matrix places
    // them on the page. The test works on the first key.
    auto* key = ObjectCast<Path>(along->GetKeys()->At(0));
    ASSERT_NE(key, nullptr);
    FixedMatrix step{};
    ASSERT_TRUE(along->GetStepMatrix(key, &step)) << "a key placed along the path";
    // With an identity matrix the key's own space and the page would be the same, and aligning in
    // the wrong one would go unnoticed.
    ASSERT_FALSE(MtxEqual(step, kIdentityMatrix)) << "the test needs a key moved by its placement";
    // Two opposite corners of the key's rectangle, aligned left: in page
    // space (through the step matrix) both end at the smaller x.
    for (int16_t i = 0; i < key->GetPointCount(); ++i)
        key->MarkSelected(i, i == 0 || i == 2);
    // A full copy of the points, handles included, because the align command changes the key
    // itself and undo is compared with these values.
    const std::vector<PathPoint> before(key->Points(), key->Points() + key->GetPointCount());
    // Applies the matrix in floating point: x' = a x + c y + tx and y' = b x + d y + ty. Doing it
    // in fixed point would add rounding of its own to the difference being measured.
    auto page = [&](const FixedMatrix& m, FixedPoint p) {
        const auto d = [](Fixed v) { return FixedToDouble(v); };
        return std::pair<double, double>{d(m.a) * d(p.x) + d(m.c) * d(p.y) + d(m.tx),
                                         d(m.b) * d(p.x) + d(m.d) * d(p.y) + d(m.ty)};
    };
    const auto p0 = page(step, before[0].anchor), p2 = page(step, before[2].anchor);
    // The two corners must lie clearly apart on the page; if they already shared an x, aligning
    // would have nothing to move and the test would prove nothing.
    ASSERT_GT(std::fabs(p0.first - p2.first), 1.0);
    // The key alone is selected, not the blend that owns it, so the align command has to find the
    // placement through the blend.
    Select({key});
    const int32_t position = Position();
    // The arguments ask for left alignment and no vertical one; the checks below expect the
    // smaller x for both corners and an unchanged y for each.
    RunAlign(doc.get(), 1, 0, false);
    ASSERT_EQ(Position(), position + 1);
    FixedMatrix now{};
    // The matrix is asked for again because the edit changed the key and the blend may place it
    // differently now. Using the earlier matrix would measure the points in a space that is no
    // longer theirs.
    ASSERT_TRUE(along->GetStepMatrix(key, &now));
    const double left = std::min(p0.first, p2.first);
    // The move is stored in path space, whole 16.16 units, and the step
    // matrix turns the key: each rounding moves the page point by up to
    // sqrt 2 units.
    constexpr double kTolerance = 4.0 / 65536;
    const auto q0 = page(now, key->Points()[0].anchor), q2 = page(now, key->Points()[2].anchor);
    EXPECT_NEAR(q0.first, left, kTolerance);
    EXPECT_NEAR(q2.first, left, kTolerance);
    EXPECT_NEAR(q0.second, p0.second, kTolerance) << "no vertical move";
    EXPECT_NEAR(q2.second, p2.second, kTolerance);
    doc->UndoCommand();
    for (int16_t i = 0; i < key->GetPointCount(); ++i) {
        // No tolerance here: undo has to restore the stored values themselves, not compute the
        // opposite move, which would leave rounding behind.
        EXPECT_EQ(key->Points()[i].anchor, before[size_t(i)].anchor) << "point " << i;
        EXPECT_EQ(key->Points()[i].in, before[size_t(i)].in);
        EXPECT_EQ(key->Points()[i].out, before[size_t(i)].out);
    }
}

// --- Placed graphics

class PlacedGraphicBuilders : public AttributeBuilders {
protected:
    // The folder's name contains the address of the fixture, to keep it apart from others in the
    // shared temporary directory. It must exist before a test calls Write.
    void SetUp() override {
        AttributeBuilders::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("iw-placed-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        AttributeBuilders::TearDown();
    }
    // Binary mode keeps the bytes as given, which the comparisons of file contents need. The
    // stream is a temporary that closes at the end of its statement, so the file is complete when
    // the path is returned. A folder inside the name must already exist.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Makes a link from a path without opening or creating the file, so it can also describe a
    // target that does not exist yet. The path is stored both as text and as a file object.
    static OPtr<FileDescriptor> Descriptor(const std::string& path) {
        OPtr<FileDescriptor> d(NewFileDescriptor());
        OPtr<UString> text(NewUString(path.c_str()));
        d->SetPath(text.get());
        OPtr<MFile> file(NewMFile(path, nullptr));
        d->SetFile(file.get());
        return d;
    }
    // A file that cannot be opened reads as an empty string, so a missing file fails a comparison
    // with expected contents instead of raising.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path folder;
};

// A document of the EPS reader's shape: the standard layers and, at the end
// of the default layer, one placed EPS (after a master-page layer instance
// when asked), for files that start with "%!PS".
void RegisterTestEpsReader(bool masterFirst) {
    // A master page's symbol of the default layer, which the layer instance
    // shows; the reader holds it as long as it is registered.
    OPtr<MasterPageLayerElement> artwork(NewMasterPageLayerElement());
    OPtr<SymbolClass> layerSymbol(NewSymbolClass(nullptr, artwork.get()));
    // The lambda holds its own reference to the symbol, because the local ones end when this
    // function returns, long before the reader is called.
    RegisterReader(classid::kReader, DataTypeEPS(), [masterFirst, layerSymbol](MFile*, MStream& stream, bool) -> OPtr<Object> {
        char magic[4] = {};
        // The count goes in as the number of bytes wanted and comes back as the number read. A
        // shorter file or another beginning is answered with an empty result, which means that
        // this reader does not take the file.
        int32_t count = 4;
        stream.Read(&count, magic);
        if (count != 4 || std::string(magic, 4) != "%!PS")
            return {};
        OPtr<IWDocHeader> header(NewIWDocHeaderWithDefaults());
        auto* block = ObjectCast<Block>(header->GetBlock());
        // Standard layers are created only if the header came without a default layer, so there is
        // never a second set.
        if (!block->GetDefaultLayer())
            block->CreateStandardLayers();
        Layer* layer = block->GetDefaultLayer();
        if (masterFirst) {
            OPtr<MasterPageLayerInstance> instance(NewMasterPageLayerInstance(layerSymbol.get(), kIdentityMatrix, nullptr));
            layer->InsertElem(instance.get(), kAppendIndex);
        }
        OPtr<EPSImport> eps(NewEPSImport());
        // The bounds begin at (10, 20) and not at the origin. A caller that ignores the corner of
        // the bounds when it positions the graphic will then be off by that much.
        eps->SetBounds(FixedRect{F(10), F(20), F(110), F(220)});
        layer->InsertElem(eps.get(), kAppendIndex);
        if (masterFirst) {
            // The small graphic, 5 by 5 against 100 by 200, is placed last so that a test can tell
            // from the bounds which of the two was taken.
            OPtr<EPSImport> last(NewEPSImport());
            last->SetBounds(FixedRect{0, 0, F(5), F(5)});
            layer->InsertElem(last.get(), kAppendIndex);
        }
        return OPtr<Object>(header.get());
    });
}

TEST_F(PlacedGraphicBuilders, RelinkingAnImageToAnEpsFileGivesAnEpsAtTheOldPosition) {
    RegisterTestEpsReader(false);
    OPtr<ImageImport> image(NewImageImport());
    image->InitAttrs(doc->AccessBlock()->GetBlack(), nullptr, false);
    image->SetBounds(FixedRect{0, 0, F(50), F(50)});
    FixedMatrix placed = kIdentityMatrix;
    // The old image has its corner at (0, 0) in its own space, so this puts it at (300, 400) on
    // the page, where the new graphic is expected.
    MtxSetTranslate(placed, F(300), F(400));
    image->SetMatrix(placed);
    doc->InsertElement(image.get(), layer, kAppendIndex);
    const std::string path = Write("art.eps", "%!PS-Adobe-3.0 EPSF-3.0\n");
    OPtr<FileDescriptor> link = Descriptor(path);
    OPtr<Import> made = RelinkImport(image.get(), link.get(), nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetClassId(), classid::kEPSImport);
    FixedMatrix m = kIdentityMatrix;
    made->GetMatrices(&m, nullptr);
    const FixedRect& b = made->GetBounds();
    // The position is checked where it shows, at the transformed corner of the bounds. The new
    // bounds begin at (10, 20), so taking over the image's matrix unchanged would give (310, 420)
    // and fail.
    const FixedPoint origin = MtxTransformPoint(m, b.x0, b.y0);
    EXPECT_EQ(origin.x, F(300));
    EXPECT_EQ(origin.y, F(400));
    EXPECT_EQ(made->GetShortProp(PropName(Prop::kKeepCrop), 0), 0);
    EXPECT_EQ(image->GetClassId(), classid::kImageImport) << "the old graphic is unchanged";
}

TEST_F(PlacedGraphicBuilders, TheEpsPlacingReaderRelinksAnImageToARealEpsFile) {
    {
        // The local reference ends with the inner block, so that from then on the registration is
        // what keeps the reader alive.
        OPtr<EPSRdr> reader(NewObject<EPSRdr>());
        RegisterReader(classid::kReader, DataTypeEPS(), reader.get());
    }
    OPtr<ImageImport> image(NewImageImport());
    image->InitAttrs(doc->AccessBlock()->GetBlack(), nullptr, false);
    image->SetBounds(FixedRect{0, 0, F(50), F(50)});
    FixedMatrix placed = kIdentityMatrix;
    MtxSetTranslate(placed, F(300), F(400));
    image->SetMatrix(placed);
    doc->InsertElement(image.get(), layer, kAppendIndex);
    const std::string path =
        Write("real.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 100 200 172 272\n%%EndComments\nshowpage\n");
    OPtr<FileDescriptor> link = Descriptor(path);
    OPtr<Import> made = RelinkImport(image.get(), link.get(), nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetClassId(), classid::kEPSImport);
    ASSERT_NE(made->GetFileDesc(), nullptr) << "linked to the new file";
    ASSERT_NE(made->GetFileDesc()->GetPath(), nullptr);
    // Besides the graphic itself, the link must point to the new file; otherwise a later update
    // would look for the old one.
    EXPECT_EQ(made->GetFileDesc()->GetPath()->GetString(), path);
    FixedMatrix m = kIdentityMatrix;
    made->GetMatrices(&m, nullptr);
    const FixedRect& b = made->GetBounds();
    // The bounding box runs from 100 to 172, so the width is 72. It can only come from the file,
    // because the image before was 50 wide.
    EXPECT_EQ(b.x1 - b.x0, F(72)) << "the file's bounding box";
    const FixedPoint origin = MtxTransformPoint(m, b.x0, b.y0);
    EXPECT_EQ(origin.x, F(300));
    EXPECT_EQ(origin.y, F(400));
}

TEST_F(PlacedGraphicBuilders, AMasterPageInstanceFirstTakesTheLastElementAndNothingReadableWarns) {
    OPtr<EPSImport> eps(NewEPSImport());
    doc->InsertElement(eps.get(), layer, kAppendIndex);
    const std::string text = Write("notes.txt", "plain words");
    OPtr<FileDescriptor> textLink = Descriptor(text);
    const int32_t warnings = WarningCount(kWarnNoPlacedGraphic);
    try {
        // Relinking to a file no reader accepts must not return normally. The user learns of it
        // through the one warning counted below; the exception carries code 0 and only ends the
        // operation.
        RelinkImport(eps.get(), textLink.get(), nullptr);
        ADD_FAILURE() << "no graphic in the file";
    } catch (const ExceptionRec& error) {
        EXPECT_EQ(error.code(), 0);
    }
    EXPECT_EQ(WarningCount(kWarnNoPlacedGraphic), warnings + 1);
    // Registered only now, so that the first half runs without this reader. Here the layer starts
    // with a master-page instance, followed by two graphics.
    RegisterTestEpsReader(true);
    OPtr<FileDescriptor> link = Descriptor(Write("b.eps", "%!PS"));
    OPtr<Import> made = RelinkImport(eps.get(), link.get(), nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetBounds().x1, F(5)) << "the last element of the default layer";
}

TEST_F(PlacedGraphicBuilders, EmbeddingKeepsTheFileNameAndUnembeddingWritesThroughATemporaryFile) {
    const std::string bytes(5000, 'e');
    const std::string path = Write("linked.eps", bytes);
    OPtr<EPSImport> eps(NewEPSImport());
    OPtr<FileDescriptor> link = Descriptor(path);
    FileDescriptor* slot = link.get();
    // The descriptor goes in through the slot, with false for setting it. The check further down
    // finds the same object in the graphic.
    eps->GetSetFileDesc(&slot, false);
    doc->InsertElement(eps.get(), layer, kAppendIndex);

    OPtr<Import> embedded = EmbedImportFile(eps.get());
    ASSERT_TRUE(embedded);
    // An embedded graphic carries its bytes and no link. The name of the file it came from
    // survives as an attribute, which is what remains to find it by.
    EXPECT_EQ(embedded->GetFileDesc(), nullptr);
    ASSERT_NE(embedded->GetData(), nullptr);
    EXPECT_EQ(BlobByteCount(embedded->GetData()), 5000);
    auto* name = ObjectCast<MString>(embedded->GetAttr(PropKey(Key::kEmbedOriginalFileName)));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetString(), path);
    EXPECT_EQ(eps->GetFileDesc(), link.get()) << "the linked graphic is unchanged";

    // Unembedding a linked graphic warns and changes nothing.
    const int32_t warnings = WarningCount(kWarnNoPlacedGraphic);
    OPtr<FileDescriptor> target = Descriptor((folder / "out.eps").string());
    // This graphic has a link but no embedded data, so there is nothing to write. The target must
    // not even be created as an empty file.
    EXPECT_THROW(UnembedImportToFile(eps.get(), target.get()), ExceptionRec);
    EXPECT_EQ(WarningCount(kWarnNoPlacedGraphic), warnings + 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "out.eps"));

    // Over an existing file: the new bytes replace it whole, no temporary
    // file is left.
    Write("out.eps", "old contents that are longer than nothing");
    // The embedded copy is written out and a third graphic comes back, linked to the target and
    // without data. It holds the same descriptor object that was passed in.
    OPtr<Import> relinked = UnembedImportToFile(embedded.get(), target.get());
    ASSERT_TRUE(relinked);
    EXPECT_EQ(relinked->GetData(), nullptr);
    EXPECT_EQ(relinked->GetFileDesc(), target.get());
    EXPECT_EQ(Read((folder / "out.eps").string()), bytes);
    // The temporary file takes the name of the target with ".iwtmp" added; it must be gone once it
    // has been renamed onto the target.
    EXPECT_FALSE(std::filesystem::exists(folder / "out.eps.iwtmp"));
}

TEST_F(PlacedGraphicBuilders, AFailedCopyLeavesTheTargetFileAsItWas) {
    // The target's folder is missing: the temporary file cannot be made.
    OPtr<DataList> data(NewDataList(0));
    const std::string bytes(3000, 'x');
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
    OPtr<MFile> missing(NewMFile((folder / "nowhere" / "out.eps").string(), nullptr));
    // The copy may fail, but it may not create the missing folder on the way.
    EXPECT_THROW(CopyDataToFile(data.get(), missing.get(), nullptr), ExceptionRec);
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));
    // The rename onto the target fails (a folder stands there): the folder
    // and what it holds stay, and no temporary file is left.
    std::filesystem::create_directories(folder / "kept.eps");
    // The file inside makes a loss visible: a copy that cleared the way by deleting the folder
    // would take this file with it.
    const std::string inside = Write("kept.eps/inner", "kept");
    OPtr<MFile> file(NewMFile((folder / "kept.eps").string(), nullptr));
    EXPECT_THROW(CopyDataToFile(data.get(), file.get(), nullptr), ExceptionRec);
    EXPECT_EQ(Read(inside), "kept");
    EXPECT_FALSE(std::filesystem::exists(folder / "kept.eps.iwtmp"));
}

TEST_F(PlacedGraphicBuilders, RasterizingReplacesTheSelectionByTheImageInOneCommand) {
    Path* a = Rect(layer, 0, 0);
    Path* b = Rect(layer, 20, 0);
    Select({a, b});
    // The hook takes the place of the real rasterizing, so the test covers only what the builder
    // does around it: what it hands over, and how the result gets into the document.
    SetRasterizeElementsHookForTesting([](DocMan*, Object*, Object* elements, const RasterizeSettings& s, bool) {
        // The settings below ask for 0, yet the hook must receive 1: the builder raises the value
        // before passing it on.
        EXPECT_EQ(s.antiAlias, 1);
        EXPECT_EQ(static_cast<MList*>(elements)->Count(), 2);
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(nullptr, nullptr, false);
        image->SetBounds(FixedRect{0, 0, F(30), F(10)});
        return OPtr<Element>(image.get());
    });
    RasterizeSettings settings;
    settings.antiAlias = 0;
    settings.resolution = 150;
    EXPECT_TRUE(RoundTrip([&] { RasterizeSelection(doc.get(), GetCommandName(95), settings); }));
    ASSERT_EQ(layer->GetCount(), 1);
    EXPECT_EQ(layer->GetElem(0)->GetClassId(), classid::kImageImport);
    ASSERT_EQ(doc->GetSelection()->Count(), 1);
    // After the command the image is selected in place of the two paths, so the next operation
    // applies to what has just been made.
    EXPECT_EQ(doc->GetSelection()->At(0), layer->GetElem(0));
    // The hook is not part of the document and would stay in force after it, so it is removed for
    // the tests that follow.
    SetRasterizeElementsHookForTesting(nullptr);
}

}  // namespace
}  // namespace iw::attribute_builders_test
