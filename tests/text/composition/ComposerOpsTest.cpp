// The operations all text containers share and the block's answer to an
// edit: tag numbering, matrices and the rotation octant, linking and
// unlinking through a command, fitting the frame, copyfit of a chain,
// caret steps across chain crossings, and the incremental, quick and full
// recompositions after typing and deleting.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Figure.h"
#include "Core/Db/Group.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"
#include "platform/base.h"
#include "platform/event.h"
#include "support/FixedLiterals.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::composer_ops_test {
namespace {

using testlit::F;

// The font family that SetUp registers and Tags and the scaling test use. Expected positions rest
// on its widths: "aa bb" at 12 points is 27 points wide, and a line of 60 points takes two words
// of four letters, so "aaaa bbbb " fills positions 0 to 9.
constexpr const char* kFixed = "Inkwright Fixed Metric";

// A block that notes the copyfit scale of every composition.
class CountingBlock : public TextBlock {
    IW_CLONEABLE(CountingBlock)
public:
    CountingBlock() = default;
    // One list serves the whole class, so compositions of different instances land in it in the
    // order they run. It also outlives a test, so a test must clear it right before the step it
    // measures.
    static std::vector<Fixed>& Trials() {
        static std::vector<Fixed> trials;
        return trials;
    }
    void Recompose(int32_t from, int32_t flag) override {
        // The scale is noted before the composition runs, so the entry tells which scale this pass
        // was asked to use, even if the pass changes the attributes.
        Trials().push_back(GetTagFixed(GetTagObject(this, tag::kBlockAttrs), tag::kTextScale));
        TextBlock::Recompose(from, flag);
    }

protected:
    CountingBlock(const CountingBlock& other) = default;
};

// A block whose line composition fails.
class ThrowingBlock : public TextBlock {
    IW_CLONEABLE(ThrowingBlock)
public:
    ThrowingBlock() = default;
    // Off at first, so that a test can compose the block normally and have lines to work from, and
    // only then make the next composition fail.
    bool armed = false;
    int32_t ComposeLine(ComposeContext& context, int32_t first, int32_t index, Fixed x, Fixed y, Fixed width,
                        Fixed bottom, bool notInPath, bool firstInColumn, Fixed firstIndent, char16_t* stop,
                        bool hyphenate, const ComposeParagraph& paragraph) override {
        // The throw comes before any work on the line, from inside the caller's composition loop,
        // which is where cleanup code has to cope with it.
        if (armed)
            throw ExceptionRec(-108);
        return TextBlock::ComposeLine(context, first, index, x, y, width, bottom, notInPath, firstInColumn,
                                      firstIndent, stop, hyphenate, paragraph);
    }

protected:
    ThrowingBlock(const ThrowingBlock& other) = default;
};

// A block that notes when its text is drawn and whether tag 21226 is set
// while its frame is.
class DrawingBlock : public TextBlock {
    IW_CLONEABLE(DrawingBlock)
public:
    DrawingBlock() = default;
    int32_t textDrawn = 0;
    mutable std::vector<bool> borderlessWhileFramed;
    // Counts the call and draws nothing; the inherited DrawText is not called, so the count tells
    // only whether drawing got as far as the text.
    void DrawText(int32_t, int32_t, int32_t, int32_t, const FixedRect*, DrawInfo&, bool, DrawEnv*) override {
        ++textDrawn;
    }
    // The figure drawing asks whether the shape is closed (filled modes) or
    // for its outline (outline modes).
    bool IsClosed() override {
        // Both this method and AddOutlineToPort note the tag and then hand on to TextBlock, so the
        // frame is drawn as usual and either kind of mode leaves at least one entry.
        borderlessWhileFramed.push_back(GetTagBool(this, tag::kBorderless));
        return TextBlock::IsClosed();
    }
    void AddOutlineToPort() override {
        borderlessWhileFramed.push_back(GetTagBool(this, tag::kBorderless));
        TextBlock::AddOutlineToPort();
    }

protected:
    DrawingBlock(const DrawingBlock& other) = default;
};

// Counters at namespace scope, because the hooks handed to SetHyphenationHooks are lambdas that
// capture nothing.
int g_begun = 0;
int g_ended = 0;

// Fixture for all tests here: it gives each one a reset runtime, the fixed-width font family and a
// document for commands, with helpers that build texts, blocks, links and commands.
class ComposerOps : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        // The family has to be added after the reset and before any test calls Tags, which asks
        // for the font by this name.
        AddFixedMetricFamily(kFixed);
        doc = std::make_unique<DocMan>();
    }
    void TearDown() override {
        // Linked blocks hold each other: the links go before the blocks.
        for (OPtr<TextFormatter>& f : linked_) {
            f->RemoveTag(tag::kNextBlock);
            f->RemoveTag(tag::kPrevBlock);
        }
        linked_.clear();
        // The document goes before the runtime is reset, the reverse of the order in SetUp.
        doc.reset();
        Runtime::Get().Reset();
    }

    static OPtr<VDict> Tags() {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixed), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        // Minimum, optimum and maximum get the same value for both word and letter spacing, so
        // there is no range to choose from and the line breaks follow from the character widths.
        for (TagId id : {tag::kWordSpaceMin, tag::kWordSpaceOpt, tag::kWordSpaceMax, tag::kLetterSpaceMin,
                         tag::kLetterSpaceOpt, tag::kLetterSpaceMax})
            PutTagFixed(tags.get(), id, kFixedOne);
        return tags;
    }
    // The text gets a closing paragraph end of its own: Text(u"ab") holds "ab\r", and an empty
    // string gives one position. PositionCount is therefore one more than the characters passed
    // in, which is why the tests subtract 1 when they report an insertion.
    static OPtr<TString> Text(const std::u16string& chars) {
        OPtr<VDict> tags = Tags();
        return OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    }
    // Builds the block through NewObject<T>, so the counting, throwing and drawing blocks get the
    // same geometry as a plain column. The block is not composed here: a test that needs lines or
    // kEndChar calls Recompose itself.
    template <class T = TextColumn>
    static OPtr<T> Block(TString* text, Fixed width = F(60), Fixed height = F(100)) {
        OPtr<T> block(NewObject<T>());
        PutTagObject(block.get(), tag::kText, text);
        PutTagFixed(block.get(), tag::kOriginX, 0);
        PutTagFixed(block.get(), tag::kOriginY, F(100));
        PutTagFixed(block.get(), tag::kRowWidth, width);
        PutTagFixed(block.get(), tag::kColumnHeight, height);
        PutTagInt(block.get(), tag::kColumns, 1);
        PutTagInt(block.get(), tag::kRows, 1);
        return block;
    }
    // Writes both directions of the link and remembers both blocks for TearDown. A block in the
    // middle of a chain is listed twice and has its tags removed twice. kFirstChar is not touched;
    // a test that needs the second block to begin further on sets it itself.
    void Link(TextFormatter* a, TextFormatter* b) {
        PutTagObject(a, tag::kNextBlock, b);
        PutTagObject(b, tag::kPrevBlock, a);
        linked_.emplace_back(a);
        linked_.emplace_back(b);
    }
    // Operations given a command put their changes on copies held by it. The tests read the result
    // with GetCopy(original) and can check that the original has stayed as it was.
    OPtr<AssocCmd> Command() { return OPtr<AssocCmd>(AssocCmd::Create(doc.get(), nullptr)); }

    std::unique_ptr<DocMan> doc;
    std::vector<OPtr<TextFormatter>> linked_;
};

// A counterclockwise rotation for positive degrees, with x mapped by a and c and y by b and d.
// MtxClassify runs last, when all four entries have their final values.
FixedMatrix Rotation(double degrees) {
    FixedMatrix m = kIdentityMatrix;
    const double r = degrees * 3.14159265358979323846 / 180;
    m.a = DoubleToFixed(std::cos(r));
    m.b = DoubleToFixed(std::sin(r));
    m.c = DoubleToFixed(-std::sin(r));
    m.d = DoubleToFixed(std::cos(r));
    MtxClassify(m);
    return m;
}

TEST_F(ComposerOps, FieldTagsComeFirstAndEveryContainerTakesText) {
    OPtr<TString> text = Text(u"abc");
    OPtr<TextColumn> block = Block(text.get());
    // GetTagAt takes an index, not a tag number, and returns the number of the tag found there.
    // The value pointer may be null when only the number is wanted.
    EXPECT_EQ(block->GetTagAt(0, nullptr), 4921);
    EXPECT_EQ(block->GetTagAt(1, nullptr), 5105);
    EXPECT_EQ(block->GetTagAt(2, nullptr), 5009);
    TagValue v;
    block->GetTagAt(1, &v);
    EXPECT_EQ(v.AsObject(), text.get());
    OPtr<TextBlock> plain(NewObject<TextBlock>());
    OPtr<TFOnPath> onPath(NewTFOnPath(nullptr, nullptr, text.get(), nullptr, 2, 0));
    // The casts give the three blocks one common pointer type, which a braced list in a
    // range-based for needs.
    for (TextFormatter* f : {static_cast<TextFormatter*>(block.get()), static_cast<TextFormatter*>(plain.get()),
                             static_cast<TextFormatter*>(onPath.get())})
        EXPECT_EQ(GetTagInt(f, tag::kCanTakeText), 1);
}

TEST_F(ComposerOps, TransformsAndTheRotationOctant) {
    OPtr<TString> text = Text(u"abc");
    OPtr<TextColumn> block = Block(text.get());
    // Both matrices start as rotations, so that finding the identity afterwards proves
    // GetTransforms wrote to each of them and did not just leave them alone.
    FixedMatrix m = Rotation(45), inverse = Rotation(45);
    block->GetTransforms(&m, &inverse);
    EXPECT_EQ(m, kIdentityMatrix);
    EXPECT_EQ(inverse, kIdentityMatrix);
    EXPECT_EQ(block->RotationOctant(), 0);
    FixedMatrix own;
    // Without a transform of its own the block answers false, and the matrix passed in is not read
    // afterwards.
    EXPECT_FALSE(block->GetBlockMatrix(&own));
    // Counted clockwise, each octant centred on a multiple of 45 degrees.
    const std::pair<double, int32_t> cases[] = {{30, 7}, {90, 6}, {0.5, 0}, {-30, 1}, {180, 4}, {200, 4}, {340, 0}};
    // Traced: 30 degrees counterclockwise is 330 clockwise, 330 / 45 = 7.3, so octant 7. 200
    // becomes 160, or 3.6, which rounds to 4. 0.5 becomes 359.5, which rounds to 8 and wraps to 0.
    // 340 becomes 20, or 0.4, so 0.
    for (auto [degrees, octant] : cases) {
        OPtr<Xform> x(NewXform(Rotation(degrees)));
        PutTagObject(block.get(), tag::kBlockTransform, x.get());
        EXPECT_EQ(block->RotationOctant(), octant) << degrees;
    }
    // With its transform, the element's matrix puts the block's in front.
    OPtr<Xform> move(NewXform([] {
        FixedMatrix t = kIdentityMatrix;
        t.tx = F(10);
        MtxClassify(t);
        return t;
    }()));
    PutTagObject(block.get(), tag::kBlockTransform, move.get());
    FixedMatrix toPage, fromPage;
    block->GetMatrix(&toPage, &fromPage, true);
    EXPECT_EQ(toPage.tx, F(10));
    EXPECT_EQ(fromPage.tx, F(-10));
    // With false as the last argument the block's own transform is left out, so the shift by 10 is
    // gone. The inverse may be passed as null.
    block->GetMatrix(&toPage, nullptr, false);
    EXPECT_EQ(toPage.tx, 0);
}

TEST_F(ComposerOps, PageUnitsGoThroughTheBlockTransform) {
    OPtr<TString> text = Text(u"abc");
    OPtr<TextColumn> block = Block(text.get());
    FixedMatrix m = kIdentityMatrix;
    // A scale of 1.2 with a shift of 5 in x only. The shift makes the inverse mapping change x
    // even where only y is stored, which the second half of the test relies on.
    m.a = F(1.2);
    m.d = F(1.2);
    m.tx = F(5);
    MtxClassify(m);
    OPtr<Xform> x(NewXform(m));
    PutTagObject(block.get(), tag::kBlockTransform, x.get());
    OPtr<VDict> target(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixed), 0, F(10)));
    PutTagObject(target.get(), tag::kFont, font.get());
    block->ApplyScaleToTags(0, target.get());
    // The font is fetched from the tags again, because the scaled size is expected on the font the
    // tags hold after the call: 10 * 1.2 = 12 points.
    auto* scaled = ObjectCast<KVXFont>(GetTagObject(target.get(), tag::kFont));
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->GetSize(), F(12));
    // A page-sized top stored back: the point is mapped by the inverse and
    // its x goes into 4940 too.
    PutTagFixed(block.get(), tag::kOriginX, F(0));
    // The point mapped back is (0, 60), the stored x with the given y. The inverse gives y = 60 /
    // 1.2 = 50 and x = (0 - 5) / 1.2, about -4.17.
    block->RemoveScaleFromTags(tag::kOriginY, F(60), nullptr);
    // The tolerance is in raw Fixed units: 64 / 65536 is about a thousandth of a point.
    EXPECT_NEAR(GetTagFixed(block.get(), tag::kOriginY), F(50), 64);  // 16.16 inversion
    EXPECT_NEAR(GetTagFixed(block.get(), tag::kOriginX), F(-5 / 1.2), 64);
}

// Two blocks showing one text each count as one of its places as they come
// into a document and go out again.
TEST_F(ComposerOps, BlocksSwappedInAndOutCountAsTheTextsPlaces) {
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd");
    OPtr<TextColumn> a = Block(text.get(), F(60), F(14));
    OPtr<TextColumn> b = Block(text.get(), F(60), F(14));
    a->SwappedIn(nullptr);
    b->SwappedIn(nullptr);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextPlaces), 2);
    // The count goes by blocks: with two blocks on the same text it drops to 1 here and reaches 0
    // only when the second one leaves.
    a->SwappedOut(nullptr);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextPlaces), 1);
    b->SwappedOut(nullptr);
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextPlaces), 0);
}

TEST_F(ComposerOps, LinkingToAnEmptyTextKeepsTheFirstText) {
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd");
    OPtr<TString> empty = Text(u"");
    OPtr<TextColumn> a = Block(text.get(), F(60), F(14));
    OPtr<TextColumn> b = Block(empty.get());
    // The first block must be composed before the link, since the second one's start is taken from
    // where its lines end. A height of 14 points has room for one line, "aaaa bbbb ", which ends
    // at 10.
    a->Recompose(-1, 0);
    OPtr<AssocCmd> command = Command();
    a->LinkTo(command.get(), b.get());
    auto* aCopy = static_cast<TextFormatter*>(command->GetCopy(a.get()));
    auto* bCopy = static_cast<TextFormatter*>(command->GetCopy(b.get()));
    // The links on the copies name the original blocks, not the other copies: the next block of
    // a's copy is b itself, and the previous block of b's copy is a itself.
    EXPECT_EQ(GetTagObject(aCopy, tag::kNextBlock), b.get());
    EXPECT_EQ(GetTagObject(bCopy, tag::kPrevBlock), a.get());
    EXPECT_EQ(aCopy->GetText(), text.get());
    EXPECT_EQ(bCopy->GetText(), text.get());
    EXPECT_EQ(GetTagInt(bCopy, tag::kFirstChar), 10);  // where a's lines ended
    // The copy has a new text and a new start but is only marked; its lines are left to a later
    // composition.
    EXPECT_TRUE(GetTagBool(bCopy, tag::kRecompose));
    EXPECT_EQ(a->GetText(), text.get()) << "the objects themselves wait for the command";
    EXPECT_EQ(b->GetText(), empty.get());
}

TEST_F(ComposerOps, LinkingToAnotherTextAppendsItsParagraphs) {
    OPtr<TString> first = Text(u"ab");
    OPtr<TString> second = Text(u"cd");
    OPtr<TextColumn> a = Block(first.get());
    OPtr<TextColumn> b = Block(second.get());
    OPtr<AssocCmd> command = Command();
    a->LinkTo(command.get(), b.get());
    auto* aCopy = static_cast<TextFormatter*>(command->GetCopy(a.get()));
    auto* bCopy = static_cast<TextFormatter*>(command->GetCopy(b.get()));
    // Joining makes a third text that both copies share. The originals go on showing the two old
    // ones, so neither of those may be extended in place.
    ASSERT_NE(aCopy->GetText(), first.get());
    EXPECT_EQ(aCopy->GetText(), bCopy->GetText());
    EXPECT_TRUE(aCopy->GetText()->Characters() == u"ab\rcd\r");
    EXPECT_TRUE(first->Characters() == u"ab\r") << "the first text is not changed";
}

TEST_F(ComposerOps, UnlinkingGivesTheCutOffPartANewEmptyText) {
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd");
    OPtr<TextColumn> a = Block(text.get(), F(60), F(14));
    OPtr<TextColumn> b = Block(text.get(), F(60), F(14));
    OPtr<TextColumn> c = Block(text.get(), F(60), F(14));
    Link(a.get(), b.get());
    Link(b.get(), c.get());
    // Starts other than 0, so that the checks for 0 on the copies below show a real reset.
    PutTagInt(b.get(), tag::kFirstChar, 10);
    PutTagInt(c.get(), tag::kFirstChar, 15);
    OPtr<AssocCmd> command = Command();
    // The cut is made in front of the block it is called on: a keeps the text alone, while b and
    // everything linked after it go over to the new one.
    b->Unlink(command.get());
    auto* aCopy = static_cast<TextFormatter*>(command->GetCopy(a.get()));
    auto* bCopy = static_cast<TextFormatter*>(command->GetCopy(b.get()));
    auto* cCopy = static_cast<TextFormatter*>(command->GetCopy(c.get()));
    EXPECT_FALSE(HasTag(aCopy, tag::kNextBlock));
    EXPECT_FALSE(HasTag(bCopy, tag::kPrevBlock));
    EXPECT_EQ(GetTagObject(bCopy, tag::kNextBlock), c.get()) << "the cut-off part stays linked";
    EXPECT_EQ(aCopy->GetText(), text.get());
    ASSERT_NE(bCopy->GetText(), text.get());
    // The single position is the paragraph end that an empty text still has.
    EXPECT_EQ(bCopy->GetText()->PositionCount(), 1);
    EXPECT_EQ(cCopy->GetText(), bCopy->GetText());
    EXPECT_EQ(GetTagInt(bCopy, tag::kFirstChar), 0);
    EXPECT_EQ(GetTagInt(cCopy, tag::kFirstChar), 0);
    // The text link tool's services are these operations.
    OPtr<AssocCmd> again = Command();
    // The first command changed only its copies, so b is still linked to a and the same cut can be
    // made once more through a second command.
    DetachTextBlock(b.get(), again.get());
    EXPECT_FALSE(HasTag(static_cast<TextFormatter*>(again->GetCopy(a.get())), tag::kNextBlock));
}

TEST_F(ComposerOps, ADetachedCopyHoldsOnlyItsOwnStretch) {
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd eeee");
    OPtr<TextColumn> a = Block(text.get(), F(60), F(14));
    OPtr<TextColumn> b = Block(text.get(), F(60), F(14));
    OPtr<TextColumn> c = Block(text.get(), F(60), F(100));
    Link(a.get(), b.get());
    Link(b.get(), c.get());
    // The stretch of the middle block is positions 10 up to but not including 20, "cccc dddd ".
    // The last block starts at 20 with "eeee".
    PutTagInt(b.get(), tag::kFirstChar, 10);
    PutTagInt(b.get(), tag::kEndChar, 20);
    PutTagInt(c.get(), tag::kFirstChar, 20);
    OPtr<AssocCmd> command = Command();
    TextFormatter* middle = b->DetachCopy(command.get());
    ASSERT_NE(middle, nullptr);
    // "cccc dddd " without its trailing space, no links, its own lines.
    EXPECT_TRUE(middle->GetText()->Characters() == u"cccc dddd\r");
    EXPECT_FALSE(HasTag(middle, tag::kNextBlock));
    EXPECT_FALSE(HasTag(middle, tag::kPrevBlock));
    EXPECT_EQ(GetTagInt(middle, tag::kFirstChar), 0);
    // Nine characters and the new paragraph end make 10 positions. The end can match only if the
    // copy has already been composed against its own text.
    EXPECT_EQ(GetTagInt(middle, tag::kEndChar), middle->GetText()->PositionCount());  // composed
    EXPECT_FALSE(GetTagBool(middle, tag::kRecompose)) << "composed at once after a previous block";
    ASSERT_NE(middle->Lines(), nullptr);
    EXPECT_EQ(b->GetText(), text.get());
    // The first block's copy runs to its end and is composed later.
    TextFormatter* first = a->DetachCopy(command.get());
    PutTagInt(a.get(), tag::kEndChar, 10);
    EXPECT_TRUE(GetTagBool(first, tag::kRecompose));
    // The last one takes the rest of the text.
    TextFormatter* last = c->DetachCopy(command.get());
    EXPECT_TRUE(last->GetText()->Characters() == u"eeee\r");
}

TEST_F(ComposerOps, FittingTheFrame) {
    // Two columns: nothing changes.
    OPtr<TString> text = Text(u"aa bb");
    OPtr<TextColumn> two = Block(text.get(), F(200), F(100));
    // Set on the finished block because this alters kRowWidth. A width stored before it is taken
    // as that of the whole frame.
    PutTagInt(two.get(), tag::kColumns, 2);
    // Two columns share the frame's width: each cell is 100 pt.
    EXPECT_EQ(GetTagFixed(two.get(), tag::kRowWidth), F(100));
    two->FitFrameToText(true, true);
    EXPECT_EQ(GetTagFixed(two.get(), tag::kRowWidth), F(100));
    EXPECT_EQ(GetTagFixed(two.get(), tag::kColumnHeight), F(100));
    // One column: the frame shrinks to the text.
    OPtr<TextColumn> one = Block(text.get(), F(200), F(100));
    one->FitFrameToText(true, true);
    // 1310 is in raw Fixed units, about 0.02 point, added to the measured width of the line.
    EXPECT_EQ(GetTagFixed(one.get(), tag::kRowWidth), F(27) + 1310);  // "aa bb" is 27 points
    // Traced for 12-point type: 12 + 12 / 5 gives a line height of 14.4. A twentieth of that is
    // 0.72, so the minimum of 1 point is taken. Adding 2.4 and 14.4 * 0.8 = 11.52 gives about
    // 14.92 points. The sum repeats the integer divisions so that the rounding agrees exactly.
    const Fixed depth = std::max<Fixed>((F(12) + F(12) / 5) / 20, kFixedOne) + F(12) / 5 +
                        FixedMul(F(12) + F(12) / 5, 52428);
    EXPECT_EQ(GetTagFixed(one.get(), tag::kColumnHeight), depth);
    // An empty last container: nothing, and through a command it is deleted.
    OPtr<TString> empty = Text(u"");
    OPtr<TextColumn> last = Block(empty.get(), F(200), F(100));
    last->Recompose(-1, 0);
    last->FitFrameToText(true, true);
    EXPECT_EQ(GetTagFixed(last.get(), tag::kRowWidth), F(200));
    OPtr<AssocCmd> command = Command();
    last->FitFrameToTextRecorded(command.get());
    // Starts out as the block itself, so a null afterwards must have been written by Lookup. True
    // together with null means the command has an entry for the block and that entry is a
    // deletion.
    Object* replacement = last.get();
    ASSERT_TRUE(command->Lookup(last.get(), &replacement));
    EXPECT_EQ(replacement, nullptr);
    // A filled one is fitted through its copy.
    OPtr<AssocCmd> fit = Command();
    OPtr<TextColumn> wide = Block(text.get(), F(200), F(100));
    wide->Recompose(-1, 0);
    FitTextBlock(wide.get(), fit.get());
    auto* copy = static_cast<TextFormatter*>(fit->GetCopy(wide.get()));
    // The fit through a command comes out one more 1310 wider than the direct fit above, where the
    // amount is added once.
    EXPECT_EQ(GetTagFixed(copy, tag::kRowWidth), F(27) + 2 * 1310);
    EXPECT_TRUE(GetTagBool(copy, tag::kRecompose));
    EXPECT_EQ(GetTagFixed(wide.get(), tag::kRowWidth), F(200));
    // The composed lines are measured as they are: a pending recomposition
    // does not compose the copy again before the fit.
    OPtr<AssocCmd> measured = Command();
    OPtr<CountingBlock> counted = Block<CountingBlock>(text.get(), F(200), F(100));
    counted->Recompose(-1, 0);
    PutTagBool(counted.get(), tag::kRecompose, true);
    // The Recompose of the setup has already left an entry, so the list is emptied to see only
    // what the fit itself composes.
    CountingBlock::Trials().clear();
    FitTextBlock(counted.get(), measured.get());
    EXPECT_TRUE(CountingBlock::Trials().empty());
    EXPECT_EQ(GetTagFixed(measured->GetCopy(counted.get()), tag::kRowWidth), F(27) + 2 * 1310);
}

TEST_F(ComposerOps, CopyfitTriesTheMeanOnceWhenTheLimitsMeet) {
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd eeee ffff gggg hhhh");
    OPtr<CountingBlock> a = Block<CountingBlock>(text.get(), F(60), F(14));
    OPtr<CountingBlock> b = Block<CountingBlock>(text.get(), F(60), F(14));
    Link(a.get(), b.get());
    // Only the first block is marked and given limits. The results are checked on the second
    // block's copy, which shows that the outcome reaches the rest of the chain.
    PutTagBool(a.get(), tag::kCopyfitPending, true);
    // The minimum is above the maximum, so the limits have met before the search begins. The mean
    // is (1 + 0.5) / 2 = 0.75, and after that one trial the minimum, 1, is applied.
    PutTagFixed(a.get(), tag::kCopyfitMin, F(1));
    PutTagFixed(a.get(), tag::kCopyfitMax, F(0.5));
    CountingBlock::Trials().clear();
    OPtr<AssocCmd> command = Command();
    a->CopyfitChain(nullptr, command.get());
    // One trial at the mean (two blocks composed), then the minimum.
    EXPECT_EQ(CountingBlock::Trials(), (std::vector<Fixed>{F(0.75), F(0.75), F(1), F(1)}));
    auto* bCopy = static_cast<TextFormatter*>(command->GetCopy(b.get()));
    EXPECT_EQ(GetTagFixed(bCopy, tag::kCopyfitFound), F(1));
    EXPECT_FALSE(GetTagBool(bCopy, tag::kCopyfitPending));
    // Over 0..100 the search makes at most 18 trials.
    PutTagFixed(a.get(), tag::kCopyfitMin, 0);
    PutTagFixed(a.get(), tag::kCopyfitMax, F(100));
    CountingBlock::Trials().clear();
    OPtr<AssocCmd> full = Command();
    a->CopyfitChain(nullptr, full.get());
    // Eighteen trials and the final pass make 19, each composing both blocks of the chain, so at
    // most 38 entries. The lower bound of 4 stands for one trial and the final pass.
    EXPECT_LE(CountingBlock::Trials().size(), 2u * 19u);
    EXPECT_GE(CountingBlock::Trials().size(), 2u * 2u);
}

TEST_F(ComposerOps, CaretStepsCrossIntoTheNeighbours) {
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd eeee ffff");
    OPtr<TextColumn> a = Block(text.get(), F(60), F(28));
    a->Recompose(-1, 0);
    // The count is asserted because the positions below depend on it: row 0 is "aaaa bbbb " from 0
    // and row 1 is "cccc dddd " from 10, ending at 20.
    ASSERT_EQ(a->Lines()->GetCount(), 2);
    const int32_t end = GetTagInt(a.get(), tag::kEndChar);
    EXPECT_EQ(end, 20);
    // One line down from the first row lands below the same x.
    EXPECT_EQ(a->MoveCaret(2, 0, 1), 12);
    // The second argument steps by characters and the third by lines. Position 12 is the third
    // place of its row, so one row up gives the third place of the first row, 2.
    EXPECT_EQ(a->MoveCaret(12, 0, -1), 2);
    // From the last row: without a next container 5115 - 1, with one 5115 + 1.
    EXPECT_EQ(a->MoveCaret(12, 0, 1), end - 1);
    OPtr<TextColumn> b = Block(text.get(), F(60), F(28));
    Link(a.get(), b.get());
    // The answer, 21, lies past the end of this block and so inside the next one. Without a next
    // block the same step stopped at 19, the last position here.
    EXPECT_EQ(a->MoveCaret(12, 0, 1), end + 1);
    // Up from the first row of a following container: 5123 - 1.
    PutTagInt(b.get(), tag::kFirstChar, end);
    // Composed after its start is set, because the step up needs to know that position 21 is in
    // its first row. The answer, 19, then lies in the previous block.
    b->Recompose(-1, 0);
    EXPECT_EQ(b->MoveCaret(end + 1, 0, -1), end - 1);
    // Character steps skip soft hyphens and the place after a line break.
    OPtr<TString> soft = Text(u"ab\u00ADcd\x0B" u"e");
    // Positions: a 0, b 1, soft hyphen 2, c 3, d 4, line break 5, e 6, paragraph end 7. The
    // literal is in two pieces because \x0B would otherwise take the e as a further hex digit.
    OPtr<TextColumn> s = Block(soft.get(), F(200));
    s->Recompose(-1, 0);
    // From 1 the step passes over the hyphen at 2 and lands on 3. Below, from 5 it passes over 6
    // and lands on 7, and a step back from 0 stays at 0.
    EXPECT_EQ(s->MoveCaret(1, 1, 0), 3);
    EXPECT_EQ(s->MoveCaret(5, 1, 0), 7);
    EXPECT_EQ(s->MoveCaret(0, -1, 0), 0);
}

TEST_F(ComposerOps, TypingAtAParagraphEndRedrawsTheTypedCharactersOnly) {
    for (bool caretVisible : {false, true}) {
        SCOPED_TRACE(caretVisible);
        OPtr<TString> text = Text(u"aaaa bbbb cccc\rdd");
        OPtr<TextColumn> block = Block(text.get(), F(60), F(100));
        block->Recompose(-1, 0);
        // "x" typed before the first paragraph's end.
        OPtr<TString> x = Text(u"x");
        // The inserted text holds "x" and a paragraph end, but with false as the last argument
        // only the letter goes in. That is why one inserted character is reported and the third
        // line moves from 15 to 16.
        text->Replace(14, 0, x.get(), false);
        FixedRect damage{};
        // TextChanged comes after the text itself has been changed and is told the position and
        // the counts removed and inserted. It fills the damage rectangle and leaves the redraw
        // range on the text.
        EXPECT_EQ(block->TextChanged(14, 0, 1, &damage, caretVisible), 1);
        EXPECT_EQ(GetTagInt(text.get(), tag::kTextRedrawKind), caretVisible ? 1 : 2);
        // The range is the whole second line, not just the typed letter: "cccc" at 10 to 13, "x"
        // at 14 and the paragraph end at 15, six positions in all.
        EXPECT_EQ(GetTagInt(text.get(), tag::kTextRedrawStart), 10);
        EXPECT_EQ(GetTagInt(text.get(), tag::kTextRedrawLength), 6);
        EXPECT_NE(GetTagObject(block.get(), tag::kPreviousLines), nullptr);
        // The lines after the edit moved on by one character.
        LineDesc d;
        block->Lines()->GetLine(2, &d);
        EXPECT_EQ(d.first, 16);
        EXPECT_EQ(GetTagInt(block.get(), tag::kEndChar), text->PositionCount());
        EXPECT_GT(damage.x1, damage.x0);
    }
}

TEST_F(ComposerOps, LargeDeletionsRecomposeFully) {
    std::u16string chars;
    for (int i = 0; i < 60; ++i)
        chars += u"abcd ";
    // One value on each side of the limit. Removing 201 positions must make the incremental path
    // decline; for 200 its answer is left open and only the final lines count. The text has 300
    // characters, so both fit behind position 40.
    for (int32_t removed : {201, 200}) {
        SCOPED_TRACE(removed);
        OPtr<TString> text = Text(chars);
        OPtr<TextColumn> block = Block(text.get(), F(60), F(2000));
        block->Recompose(-1, 0);
        text->Replace(40, removed, nullptr);
        int32_t first = 0;
        FixedRect damage{};
        const bool incremental = block->RecomposeAfterEdit(40, removed, 0, &damage, &first, true);
        if (removed > 200) {
            EXPECT_FALSE(incremental);
        }
        block->Recompose(-1, 0);
        // Whatever path it took, the lines are those of a fresh composition.
        OPtr<TextColumn> fresh = Block(text.get(), F(60), F(2000));
        fresh->Recompose(-1, 0);
        EXPECT_EQ(block->Lines()->GetCount(), fresh->Lines()->GetCount());
    }
}

TEST_F(ComposerOps, IncrementalLinesMatchAFreshComposition) {
    // A fixed seed gives the same texts and edits in each run, so a trial number in a failure
    // message can be reproduced. Taking remainders of the raw output also avoids the standard
    // distributions, whose results differ between libraries.
    std::mt19937 rng(9696);
    for (int trial = 0; trial < 60; ++trial) {
        std::u16string chars;
        const int words = 10 + static_cast<int>(rng() % 30);
        for (int w = 0; w < words; ++w) {
            if (w)
                chars += (rng() % 9 == 0) ? u'\r' : u' ';
            const int len = 1 + static_cast<int>(rng() % 8);
            for (int k = 0; k < len; ++k)
                chars += static_cast<char16_t>(u'a' + rng() % 26);
        }
        OPtr<TString> text = Text(chars);
        // The width varies from 60 to 119 points, while the height of 2000 leaves room for all the
        // lines, so a difference can only come from how the lines were broken.
        OPtr<TextColumn> block = Block(text.get(), F(60) + F(static_cast<int>(rng() % 60)), F(2000));
        block->Recompose(-1, 0);
        // The remainder leaves out the last position, so an edit begins at the closing paragraph
        // end at no time.
        const int32_t at = static_cast<int32_t>(rng() % static_cast<uint32_t>(text->PositionCount() - 1));
        int32_t removed = 0;
        int32_t inserted = 0;
        // At most three positions are removed, and the test keeps that stretch in front of the
        // closing paragraph end. Where too little is left, the trial inserts instead.
        if (rng() % 2 == 0 && at + 3 < text->PositionCount() - 1) {
            removed = 1 + static_cast<int32_t>(rng() % 3);
            text->Replace(at, removed, nullptr);
        } else {
            OPtr<TString> typed = Text(rng() % 3 == 0 ? u"zz " : u"q");
            inserted = typed->PositionCount() - 1;
            text->Replace(at, 0, typed.get(), false);
        }
        FixedRect damage{};
        block->TextChanged(at, removed, inserted, &damage, true);
        // The width was drawn at random, so it is read back from the edited block to give the
        // fresh one the same measure.
        OPtr<TextColumn> fresh = Block(text.get(), GetTagFixed(block.get(), tag::kRowWidth), F(2000));
        fresh->Recompose(-1, 0);
        // The counts must agree before the loop, which asks both tables for the same line numbers.
        ASSERT_EQ(block->Lines()->GetCount(), fresh->Lines()->GetCount()) << "trial " << trial;
        for (int32_t i = 0; i < fresh->Lines()->GetCount(); ++i) {
            LineDesc g, w;
            block->Lines()->GetLine(i, &g);
            fresh->Lines()->GetLine(i, &w);
            ASSERT_EQ(g.first, w.first) << "trial " << trial << " line " << i;
            ASSERT_EQ(g.count, w.count) << "trial " << trial << " line " << i;
            ASSERT_EQ(g.y, w.y) << "trial " << trial << " line " << i;
        }
        EXPECT_EQ(GetTagInt(block.get(), tag::kEndChar), GetTagInt(fresh.get(), tag::kEndChar));
    }
}

TEST_F(ComposerOps, EditsInABlockOfTwoColumnsKeepBothColumns) {
    std::u16string chars;
    for (int i = 0; i < 40; ++i)
        chars += u"aaaa bbbb ";
    std::mt19937 rng(2);
    for (int trial = 0; trial < 12; ++trial) {
        OPtr<TString> text = Text(chars);
        OPtr<TextColumn> block = Block(text.get(), F(130), F(300));
        PutTagInt(block.get(), tag::kColumns, 2);
        PutTagFixed(block.get(), tag::kColumnGutter, F(10));
        block->Recompose(-1, 0);
        // The text has 400 characters, so an edit below 380 has at least two more lines of text
        // behind it, which have to move along.
        const int32_t at = static_cast<int32_t>(rng() % 380);
        OPtr<TString> typed = Text(trial % 2 ? u"q" : u"qqqqqq ");
        text->Replace(at, 0, typed.get(), false);
        FixedRect damage{};
        block->TextChanged(at, 0, typed->PositionCount() - 1, &damage, true);
        // The fresh block goes through the same steps in the same order, because setting the
        // number of columns changes the row width stored before.
        OPtr<TextColumn> fresh = Block(text.get(), F(130), F(300));
        PutTagInt(fresh.get(), tag::kColumns, 2);
        PutTagFixed(fresh.get(), tag::kColumnGutter, F(10));
        fresh->Recompose(-1, 0);
        ASSERT_EQ(block->Lines()->GetCount(), fresh->Lines()->GetCount()) << trial;
        for (int32_t i = 0; i < fresh->Lines()->GetCount(); ++i) {
            LineDesc g, w;
            block->Lines()->GetLine(i, &g);
            fresh->Lines()->GetLine(i, &w);
            ASSERT_EQ(g.first, w.first) << trial << " line " << i;
            // x is compared here as well, since it tells which column a line stands in; a line in
            // the wrong column could still have the right first position.
            ASSERT_EQ(g.x, w.x) << trial << " line " << i;
            ASSERT_EQ(g.y, w.y) << trial << " line " << i;
        }
    }
}

TEST_F(ComposerOps, AnEditAfterTheBlockWithANextBlockIsNotItsConcern) {
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd eeee");
    OPtr<TextColumn> a = Block(text.get(), F(60), F(14));
    OPtr<TextColumn> b = Block(text.get(), F(60), F(100));
    Link(a.get(), b.get());
    a->Recompose(-1, 0);
    ASSERT_EQ(GetTagInt(a.get(), tag::kEndChar), 10);
    FixedRect damage{};
    // The block ends at 10 and has a successor, so an edit at 15 falls into the successor's part
    // and the answer is 0. The text is not altered here; only the notice is given.
    EXPECT_EQ(a->TextChanged(15, 0, 1, &damage, true), 0);
    // A pending recomposition overrides that shortcut: the recorded end can no longer be relied
    // on, so the same notice is now taken up.
    PutTagBool(a.get(), tag::kRecompose, true);
    EXPECT_NE(a->TextChanged(15, 0, 1, &damage, true), 0);
}

TEST_F(ComposerOps, AnInterruptedRunThrowsAndHyphenationAlwaysEnds) {
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd");
    OPtr<TextColumn> block = Block(text.get());
    // Mode 2 gives up once 250 ms have passed since the start time.
    try {
        // The start time lies 1000 ms in the past, well over the limit of 250, so the run is
        // overdue from the beginning and the test need not wait.
        block->ComposeLines(0, 0, 0, F(100), F(60), 0, 32000, true, 0, true, 2, plat::tickCount() - 1000);
        ADD_FAILURE() << "no interruption";
    } catch (const ExceptionRec& e) {
        // An interruption is told from a failure by its code: 0 here, whereas the throwing block
        // raises -108.
        EXPECT_EQ(e.code(), 0);
        EXPECT_EQ(e.context(), 0);
    }
    // With mode 0 the time plays no part, even with a start time of 0, and the same arguments
    // compose lines.
    EXPECT_GT(block->ComposeLines(0, 0, 0, F(100), F(60), 0, 32000, true, 0, true, 0, 0), 0);
    // Hyphenation is set up for an incremental recomposition and ended after
    // it, also when the composition throws.
    OPtr<ThrowingBlock> t = Block<ThrowingBlock>(text.get());
    // Composed while the block is still unarmed, so that the edit below has existing lines to
    // start from.
    t->Recompose(-1, 0);
    g_begun = g_ended = 0;
    SetHyphenationHooks([] { ++g_begun; }, [] { ++g_ended; });
    t->armed = true;
    int32_t first = 0;
    FixedRect damage{};
    EXPECT_THROW(t->RecomposeAfterEdit(3, 0, 1, &damage, &first, true), ExceptionRec);
    // Exactly one call each: hyphenation was begun before the failure and ended on the way out,
    // and not ended a second time.
    EXPECT_EQ(g_begun, 1);
    EXPECT_EQ(g_ended, 1);
    // The hooks are set for more than this block, so they are taken out again before another test
    // composes.
    SetHyphenationHooks(nullptr, nullptr);
}

TEST_F(ComposerOps, AQuickRecompositionStoppedByAKeyPressRefitsTheLinesInPlace) {
    // The platform layer has to be up before events can be posted and looked at.
    ASSERT_TRUE(plat::init(0, nullptr));
    std::u16string chars;
    for (int i = 0; i < 40; ++i)
        chars += u"aaaa bbbb ";
    OPtr<TString> text = Text(chars);
    OPtr<TextColumn> block = Block(text.get(), F(60), F(2000));
    block->Recompose(-1, 0);
    const int32_t count = block->Lines()->GetCount();
    ASSERT_EQ(count, 40);
    std::vector<Fixed> baselines;
    for (int32_t i = 0; i < count; ++i) {
        LineDesc d;
        block->Lines()->GetLine(i, &d);
        baselines.push_back(d.y);
    }
    // One character typed in line 20, with a key press waiting.
    OPtr<TString> x = Text(u"x");
    text->Replace(202, 0, x.get(), false);
    plat::Event drained;
    // Removes key events left from before, so that the one posted below is the only one waiting.
    // The last argument takes each event off the queue; without that the loop would not end.
    while (plat::peekEvent(drained, 0, plat::KeyFirst, plat::KeyLast, true)) {
    }
    ASSERT_TRUE(plat::post(0, plat::Ev::KeyDown, 0, 'A', 1));
    FixedRect damage{};
    EXPECT_EQ(block->QuickRecompose(202, 0, 1, &damage), 1);
    // The posted key is cleared away, because the second quick recomposition below must find the
    // queue empty.
    while (plat::peekEvent(drained, 0, plat::KeyFirst, plat::KeyLast, true)) {
    }
    EXPECT_TRUE(GetTagBool(block.get(), tag::kRefitted)) << "a full recomposition is still due";
    EXPECT_EQ(GetTagInt(text.get(), tag::kTextRedrawKind), 1);
    // Every line kept its place; the lines after the refitted ones moved on
    // by the typed character.
    ASSERT_EQ(block->Lines()->GetCount(), count);
    for (int32_t i = 0; i < count; ++i) {
        LineDesc d;
        block->Lines()->GetLine(i, &d);
        EXPECT_EQ(d.y, baselines[static_cast<size_t>(i)]) << i;
    }
    LineDesc last;
    block->Lines()->GetLine(count - 1, &last);
    // The last line has to end at the new length, 402: 400 characters, the typed one and the
    // paragraph end. This shows that the shift reached the end of the table.
    EXPECT_EQ(last.first + last.count, text->PositionCount());
    EXPECT_EQ(GetTagInt(block.get(), tag::kEndChar), text->PositionCount());
    // Without a waiting key the same edit recomposes from the paragraph.
    OPtr<TString> y = Text(u"y");
    text->Replace(203, 0, y.get(), false);
    // The mark left by the first edit is removed, so that the second call is judged on its own
    // edit.
    block->RemoveTag(tag::kRefitted);
    EXPECT_EQ(block->QuickRecompose(203, 0, 1, &damage), 2);
    OPtr<TextColumn> fresh = Block(text.get(), F(60), F(2000));
    fresh->Recompose(-1, 0);
    ASSERT_EQ(block->Lines()->GetCount(), fresh->Lines()->GetCount());
    for (int32_t i = 0; i < fresh->Lines()->GetCount(); ++i) {
        LineDesc g, w;
        block->Lines()->GetLine(i, &g);
        fresh->Lines()->GetLine(i, &w);
        EXPECT_EQ(g.first, w.first) << i;
    }
}

TEST_F(ComposerOps, AnExchangedTextIsShownAndComposedAgain) {
    OPtr<TString> text = Text(u"abc");
    OPtr<TString> other = Text(u"abcdef");
    OPtr<TextColumn> block = Block(text.get());
    block->Recompose(-1, 0);
    block->UpdateDependent(text.get(), other.get(), 0, nullptr, 1);
    EXPECT_EQ(block->GetText(), other.get());
    EXPECT_TRUE(GetTagBool(block.get(), tag::kRecompose));
    // Lines asked for now come from the new text.
    FixedRect r{};
    // Position 5 exists only in the new text; "abc" with its paragraph end stops at 3. The range
    // can have bounds only if the lines were composed again from the new text.
    EXPECT_TRUE(RangeBounds(block.get(), &r, 5, 1));
    // A change of something else only redraws.
    OPtr<TextColumn> second = Block(text.get());
    second->Recompose(-1, 0);
    // Here the old and the new text are the same object and the last argument is 4 instead of 1,
    // so the lines stay valid and no recomposition is marked.
    second->UpdateDependent(text.get(), text.get(), 4, nullptr, 4);
    EXPECT_EQ(second->GetText(), text.get());
    EXPECT_FALSE(GetTagBool(second.get(), tag::kRecompose));
}

TEST_F(ComposerOps, DrawingTheFrameThenTheText) {
    PortInit();
    OPtr<TString> text = Text(u"abc");
    struct Case {
        int16_t mode;
        bool border;
        int32_t textDrawn;
    };
    const Case cases[] = {{kDrawPreview, false, 1}, {kDrawPreview, true, 1}, {kDrawWeb, false, 0},
                          {kDrawKeyline, false, 1}};
    for (bool asClip : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.mode) + (asClip ? " as a clipping path" : ""));
            // Each case gets a block of its own, so the counter and the notes start empty.
            OPtr<DrawingBlock> block = Block<DrawingBlock>(text.get());
            PutTagBool(block.get(), tag::kDisplayBorder, c.border);
            DrawInfo info;
            info.drawMode = c.mode;
            if (asClip) {
                // The same steps when a clip group draws through the block.
                OPtr<ClipGroup> group(NewClipGroup());
                group->InsertElem(block.get(), kAppendIndex);
                FigureShape request;
                request.kind = 4;
                request.element = group.get();
                TextFormatter::DrawAsClip(block.get(), info, request);
                // The block is taken out of the group again before both go out of scope.
                group->RemoveElem(block.get());
            } else {
                block->Draw(info);
            }
            EXPECT_EQ(block->textDrawn, c.textDrawn);
            // Keyline modes always draw the border.
            EXPECT_FALSE(block->borderlessWhileFramed.empty());
            for (bool borderless : block->borderlessWhileFramed)
                EXPECT_EQ(borderless, !c.border && c.mode > 1);
            EXPECT_FALSE(GetTagBool(block.get(), tag::kBorderless)) << "only while the frame draws";
        }
    }
    // While the text has a selection and an editing state follows it, the
    // editing state draws it; a selection alone hides nothing.
    text->SetSelection(0, 2);
    // The selection is already on the text at this point, but nothing follows it as an editor, so
    // the first drawing still counts 1.
    OPtr<DrawingBlock> selected = Block<DrawingBlock>(text.get());
    DrawInfo info;
    selected->Draw(info);
    EXPECT_EQ(selected->textDrawn, 1);
    OPtr<VDict> editor(NewTagSet());  // stands for the editing state
    // Both arguments after the editor matter: they register it as a text container dependent with
    // the editor word, which is how the block finds that the text is being edited.
    text->AddDependent(editor.get(), kTextContainerDependency, kTextEditorWord);
    selected->textDrawn = 0;
    selected->Draw(info);
    EXPECT_EQ(selected->textDrawn, 0);
    // The editor was declared after the text and is destroyed before it, so it is taken off the
    // text's dependents first.
    text->ForgetDependent(editor.get());
    PortShutdown();
}

}  // namespace
}  // namespace iw::composer_ops_test
