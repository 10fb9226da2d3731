// A plain block's own recomposition, and what every container does with
// its characters under a command or a walk: fills and strokes put or
// dropped on the characters, transforms on the command's copies of text
// and path, colour use, inline graphics as contents and their refresh.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Figure.h"
#include "Core/Db/LensFill.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/DrawPort.h"
#include "Core/Object/CharSet.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/KVXFont.h"
#include "support/FixedLiterals.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/TextInPath.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::composer_recorded_test {
namespace {

using testlit::F;

constexpr const char* kFixedFace = "Inkwright Fixed Metric";

class ComposerRecorded : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        AddFixedMetricFamily(kFixedFace);
        doc = std::make_unique<DocMan>();
        red = OPtr<Color6>(NewColor6());
        red->SetCMYK(0, 65535, 65535, 0);
    }
    void TearDown() override {
        if (linkedA) {
            linkedA->RemoveTag(tag::kNextBlock);
            linkedB->RemoveTag(tag::kPrevBlock);
        }
        linkedA.reset();
        linkedB.reset();
        red.reset();
        doc.reset();
        Runtime::Get().Reset();
    }
    static OPtr<TString> Text(const std::u16string& chars) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixedFace), 0, F(12)));
        PutTagObject(tags.get(), tag::kFont, font.get());
        PutTagInt(tags.get(), tag::kAlignment, 0);
        for (TagId id : {tag::kWordSpaceMin, tag::kWordSpaceOpt, tag::kWordSpaceMax, tag::kLetterSpaceMin,
                         tag::kLetterSpaceOpt, tag::kLetterSpaceMax})
            PutTagFixed(tags.get(), id, kFixedOne);
        return OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    }
    template <class T>
    static OPtr<T> Block(TString* text, Fixed width, Fixed height, int32_t columns = 1) {
        OPtr<T> block(NewObject<T>());
        PutTagObject(block.get(), tag::kText, text);
        PutTagFixed(block.get(), tag::kOriginX, 0);
        PutTagFixed(block.get(), tag::kOriginY, F(100));
        PutTagFixed(block.get(), tag::kRowWidth, width);
        PutTagFixed(block.get(), tag::kColumnHeight, height);
        PutTagInt(block.get(), tag::kColumns, columns);
        PutTagInt(block.get(), tag::kRows, 1);
        return block;
    }
    OPtr<AssocCmd> Command() { return OPtr<AssocCmd>(AssocCmd::Create(doc.get(), nullptr)); }
    // The colour of the fill (or stroke) of the run at a position.
    static Object* RunPaintColor(TString* text, int32_t position, TagId id) {
        auto* paint = ObjectCast<Procedure>(GetTagObject(text->CharTagsAt(position), id));
        if (!paint)
            return nullptr;
        Object* color = nullptr;
        paint->AccessColor(&color, 0, true);
        return color;
    }

    std::unique_ptr<DocMan> doc;
    OPtr<Color6> red;
    OPtr<TextFormatter> linkedA, linkedB;
};

TEST_F(ComposerRecorded, APlainBlockComposesItsFrameAsOneColumn) {
    // "aaaa bbbb " and "cccc dddd " fill a 60 point line each; the frame
    // holds two lines (14.4 points high, leading 12).
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd eeee");
    OPtr<TextBlock> plain = Block<TextBlock>(text.get(), F(60), F(28), 2);
    PutTagBool(plain.get(), tag::kRecompose, true);
    PutTagBool(plain.get(), tag::kRefitted, true);
    PutTagBool(plain.get(), tag::kProtrudes, true);
    plain->Recompose(-1, 0);
    const LineTable* lines = plain->Lines();
    ASSERT_NE(lines, nullptr);
    // The block's Columns setting is the column's business: one column.
    ASSERT_EQ(lines->GetCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        LineDesc e;
        lines->GetLine(i, &e);
        SCOPED_TRACE(i);
        EXPECT_EQ(e.first, 10 * i);
        EXPECT_EQ(e.count, 10);
    }
    LineDesc last;
    lines->GetLine(1, &last);
    EXPECT_EQ(last.x, 0);
    EXPECT_TRUE(last.flags & lineflag::kColumnLast);
    EXPECT_EQ(GetTagInt(plain.get(), tag::kEndChar), 20);
    for (TagId id : {tag::kRecompose, tag::kRefitted, tag::kProtrudes})
        EXPECT_FALSE(HasTag(plain.get(), id)) << id;
    // A column of the same settings flows on into its second column.
    OPtr<TextColumn> column = Block<TextColumn>(text.get(), F(130), F(28), 2);
    PutTagFixed(column.get(), tag::kColumnGutter, F(10));
    column->Recompose(-1, 0);
    ASSERT_EQ(column->Lines()->GetCount(), 3);
    EXPECT_EQ(GetTagInt(column.get(), tag::kEndChar), text->PositionCount());
    // Recomposing from a position keeps the lines before its paragraph
    // boundary and gives the same lines.
    plain->Recompose(12, 0);
    ASSERT_EQ(plain->Lines()->GetCount(), 2);
    EXPECT_EQ(GetTagInt(plain.get(), tag::kEndChar), 20);
}

TEST_F(ComposerRecorded, AFillOrStrokePutThroughACommandGoesToTheSelectedCharacters) {
    OPtr<TString> text = Text(u"abcdef");
    OPtr<TextColumn> block = Block<TextColumn>(text.get(), F(200), F(100));
    OPtr<BasicFill> fill(NewBasicFill());
    fill->SetColorAndFlags(red.get(), 0);
    const TagValue fillValue = TagValue::Obj(fill.get());
    // With a selection: only the selected characters of the text's copy.
    text->SetSelection(1, 2);
    {
        OPtr<AssocCmd> command = Command();
        EXPECT_EQ(block->PutTagRecorded(command.get(), 809, &fillValue), nullptr);
        Object* copied = nullptr;
        ASSERT_TRUE(command->Lookup(text.get(), &copied));
        auto* copy = ObjectCast<TString>(copied);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(RunPaintColor(copy, 0, tag::kTextFill), nullptr);
        EXPECT_EQ(RunPaintColor(copy, 1, tag::kTextFill), red.get());
        EXPECT_EQ(RunPaintColor(copy, 2, tag::kTextFill), red.get());
        EXPECT_EQ(RunPaintColor(copy, 3, tag::kTextFill), nullptr);
        EXPECT_EQ(RunPaintColor(text.get(), 1, tag::kTextFill), nullptr) << "the text waits for the command";
    }
    // A lens cannot fill characters.
    {
        OPtr<LensFill> lens(NewLensFill());
        const TagValue lensValue = TagValue::Obj(lens.get());
        OPtr<AssocCmd> command = Command();
        EXPECT_EQ(block->PutTagRecorded(command.get(), 809, &lensValue), block.get());
        Object* copied = nullptr;
        EXPECT_FALSE(command->Lookup(text.get(), &copied));
    }
    // A container with a previous container answers that one.
    {
        OPtr<TextColumn> second = Block<TextColumn>(text.get(), F(200), F(100));
        linkedA = OPtr<TextFormatter>(block.get());
        linkedB = OPtr<TextFormatter>(second.get());
        PutTagObject(block.get(), tag::kNextBlock, second.get());
        PutTagObject(second.get(), tag::kPrevBlock, block.get());
        OPtr<AssocCmd> command = Command();
        EXPECT_EQ(second->PutTagRecorded(command.get(), 809, &fillValue), block.get());
        Object* copied = nullptr;
        EXPECT_FALSE(command->Lookup(text.get(), &copied));
        // Through the element protocol the head of the chain takes it.
        second->CopyPutTag(command.get(), 809, &fillValue);
        ASSERT_TRUE(command->Lookup(text.get(), &copied));
        EXPECT_EQ(RunPaintColor(ObjectCast<TString>(copied), 1, tag::kTextFill), red.get());
    }
    // An empty selection does nothing; without a selection the tag goes to
    // the container's copy.
    text->SetSelection(2, 0);
    {
        OPtr<AssocCmd> command = Command();
        EXPECT_EQ(block->PutTagRecorded(command.get(), 809, &fillValue), nullptr);
        Object* copied = nullptr;
        EXPECT_FALSE(command->Lookup(text.get(), &copied));
        EXPECT_FALSE(command->Lookup(block.get(), &copied));
    }
    text->ClearSelection();
    {
        OPtr<AssocCmd> command = Command();
        const TagValue width = TagValue::Fixed(F(77));
        block->CopyPutTag(command.get(), tag::kRowWidth, &width);
        Object* copied = nullptr;
        ASSERT_TRUE(command->Lookup(block.get(), &copied));
        EXPECT_EQ(GetTagFixed(copied, tag::kRowWidth), F(77));
        EXPECT_EQ(GetTagFixed(block.get(), tag::kRowWidth), F(200));
    }
}

TEST_F(ComposerRecorded, ADroppedColourFillsTheBlocksCharactersOrTheFrame) {
    OPtr<TString> text = Text(u"abcdef");
    OPtr<TextColumn> block = Block<TextColumn>(text.get(), F(200), F(100));
    block->Recompose(-1, 0);
    struct Case {
        const char* showsText;
        bool selected;
        bool charactersTakeIt;
    };
    for (const Case& c : {Case{"Yes", false, true}, Case{"No", false, false}, Case{"No", true, true}}) {
        SCOPED_TRACE(std::string(c.showsText) + (c.selected ? " selected" : ""));
        SetPrefByName("ColorListShowsText", c.showsText);
        if (c.selected)
            text->SetSelection(4, 2);
        else
            text->ClearSelection();
        OPtr<AssocCmd> command = Command();
        block->ApplyAttrRecorded(command.get(), red.get(), 0, 0, 6);
        Object* copied = nullptr;
        ASSERT_EQ(command->Lookup(text.get(), &copied), c.charactersTakeIt);
        if (c.charactersTakeIt) {
            auto* copy = ObjectCast<TString>(copied);
            // A colour fills as a plain fill of that colour.
            EXPECT_TRUE(ObjectCast<BasicFill>(GetTagObject(copy->CharTagsAt(5), tag::kTextFill)));
            EXPECT_EQ(RunPaintColor(copy, 5, tag::kTextFill), red.get());
            EXPECT_EQ(RunPaintColor(copy, 0, tag::kTextFill), c.selected ? nullptr : red.get());
        } else {
            // The frame's copy takes it as any element.
            ASSERT_TRUE(command->Lookup(block.get(), &copied));
        }
    }
    // Dropped on a character: kind 5 is the one stroke, every other kind
    // (0 among them) fills the character's run (the stroke without a
    // selection starts from the block's first character).
    text->ClearSelection();
    SetPrefByName("ColorListShowsText", "Yes");
    LineDesc d;
    block->Lines()->GetLine(0, &d);
    for (int16_t kind : {int16_t{0}, int16_t{5}}) {
        SCOPED_TRACE(kind);
        OPtr<AssocCmd> command = Command();
        block->ApplyAttrRecorded(command.get(), red.get(), F(2), d.y + F(2), kind);
        Object* copied = nullptr;
        ASSERT_TRUE(command->Lookup(text.get(), &copied));
        auto* copy = ObjectCast<TString>(copied);
        EXPECT_EQ(GetTagObject(copy->CharTagsAt(0), tag::kTextStroke) != nullptr, kind == 5);
        EXPECT_EQ(RunPaintColor(copy, 0, tag::kTextFill), kind == 5 ? nullptr : red.get());
    }
}

// A block whose outline is its frame rectangle, as the figure hit test
// reads it.
class FramedBlock : public TextColumn {
    IW_CLONEABLE(FramedBlock)
public:
    FramedBlock() = default;
    void PathForAll(const FixedMatrix*, OutlineSink& sink) override {
        const FixedRect r = Frame();
        sink.MoveTo(r.x0, r.y0);
        sink.LineTo(r.x1, r.y0);
        sink.LineTo(r.x1, r.y1);
        sink.LineTo(r.x0, r.y1);
        sink.ClosePath();
    }

protected:
    FramedBlock(const FramedBlock& other) = default;
};

// Off the characters a dropped paint goes to the frame; on the frame's
// stroke it recolours the stroke unless the drop asks for a fill or a
// stroke itself.
TEST_F(ComposerRecorded, APaintDroppedOnTheFramesStrokeRecoloursTheStroke) {
    PortInit();
    OPtr<TString> text = Text(u"abcdef");
    OPtr<FramedBlock> block = Block<FramedBlock>(text.get(), F(200), F(100));
    block->Recompose(-1, 0);
    OPtr<ElemPropLst> attrs(NewElemPropLst());
    block->SetAttrList(attrs.get());
    OPtr<BasicLine> line(NewBasicLine());
    line->Reset();
    block->SetAttr(PropKey(Key::kStroke), line.get());
    ASSERT_NE(block->GetAttr(PropKey(Key::kStroke)), nullptr);
    struct Case {
        const char* what;
        Fixed x, y;
        int16_t kind;
        bool stroke;  // the frame's stroke takes the colour, else its fill
    };
    const Case cases[] = {
        {"a fill drop on the right edge", F(200), F(50), 1, true},
        {"a fill drop on the bottom edge", F(120), F(0), 2, true},
        {"a fill drop inside the frame", F(150), F(40), 1, false},
        {"an explicit fill on the edge", F(200), F(50), 6, false},
    };
    SetPrefByName("ColorListShowsText", "No");  // kind 6 starts before the block
    auto inks = [](Object* color) {
        std::array<uint16_t, 4> out{};
        if (auto* c = ObjectCast<Color6>(color))
            c->GetCMYK(out.data());
        return out;
    };
    std::array<uint16_t, 4> redInks{};
    red->GetCMYK(redInks.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(block->PointToCharAt(c.x, c.y, true, false), -1) << "off the characters";
        OPtr<AssocCmd> command = Command();
        block->ApplyAttrRecorded(command.get(), red.get(), c.x, c.y, c.kind);
        Object* copied = nullptr;
        ASSERT_TRUE(command->Lookup(block.get(), &copied));
        auto* copy = ObjectCast<Element>(copied);
        Object* strokeColor = nullptr;
        Object* fillColor = nullptr;
        FigureAccessColor(copy, 0, &strokeColor, true);
        FigureAccessColor(copy, 1, &fillColor, true);
        EXPECT_EQ(inks(strokeColor) == redInks, c.stroke);
        EXPECT_EQ(inks(fillColor) == redInks, !c.stroke);
        EXPECT_FALSE(command->Lookup(text.get(), &copied)) << "the characters keep theirs";
    }
    PortShutdown();
}

TEST_F(ComposerRecorded, ATransformWorksOnTheCommandsCopiesAndTheCopyKeepsItsOwnReferences) {
    OPtr<TString> text = Text(u"abc");
    OPtr<TextColumn> block = Block<TextColumn>(text.get(), F(200), F(100));
    OPtr<AssocCmd> command = Command();
    TransformRecord move;
    MtxSetTranslate(move.matrix, F(10), F(5));
    Element* moved = block->TransformCopy(command.get(), move, kPartWhole, 0);
    ASSERT_NE(moved, nullptr);
    Object* copied = nullptr;
    ASSERT_TRUE(command->Lookup(block.get(), &copied));
    EXPECT_EQ(copied, moved);
    auto* copy = AsTextFormatter(moved);
    EXPECT_EQ(copy->GetText(), text.get()) << "the command exchanges the text with its copy";
    EXPECT_TRUE(command->Lookup(text.get(), &copied));
    FixedMatrix m = kIdentityMatrix;
    ASSERT_TRUE(copy->GetBlockMatrix(&m));
    EXPECT_EQ(m.tx, F(10));
    EXPECT_EQ(m.ty, F(5));
    EXPECT_FALSE(block->GetBlockMatrix(&m));
}

TEST_F(ComposerRecorded, ColourUseInlineGraphicsAndTheirRefresh) {
    OPtr<TString> text = Text(u"ab\uFFFCcd");
    OPtr<TextColumn> block = Block<TextColumn>(text.get(), F(200), F(100));
    OPtr<Color6> blue(NewColor6());
    blue->SetCMYK(65535, 0, 0, 0);
    EXPECT_FALSE(block->UsesColor(red.get(), 0, false, nullptr));
    OPtr<BasicFill> fill(NewBasicFill());
    fill->SetColorAndFlags(red.get(), 0);
    OPtr<VDict> fillTags(NewTagSet());
    PutTagObject(fillTags.get(), tag::kTextFill, fill.get());
    text->ApplyCharTagsBetween(fillTags.get(), 3, 4);
    EXPECT_TRUE(block->UsesColor(red.get(), 0, false, nullptr));
    EXPECT_FALSE(block->UsesColor(blue.get(), 0, false, nullptr));
    // An inline graphic wrapping a 30 point wide element: walked as contents
    // and its advance refreshed from the element's width.
    OPtr<Path> element(NewRectPath(FixedRect{0, 0, F(30), F(20)}));
    OPtr<VMpObj> wrapper(NewVMpObj());
    PutTagObject(wrapper.get(), tag::kInlineGraphic, element.get());
    PutTagFixed(wrapper.get(), 6012, F(20));
    PutTagFixed(wrapper.get(), 6004, F(5));
    OPtr<VDict> graphicTags(NewTagSet());
    PutTagObject(graphicTags.get(), tag::kInlineGraphic, wrapper.get());
    text->ApplyCharTagsBetween(graphicTags.get(), 2, 3);
    std::vector<Object*> seen;
    block->ForEachContents([](Object* contents, void* user) { static_cast<std::vector<Object*>*>(user)->push_back(contents); },
                           &seen);
    EXPECT_EQ(seen, (std::vector<Object*>{element.get()}));
    block->UpdateInlineGraphics();
    EXPECT_EQ(GetTagFixed(wrapper.get(), 6004), F(1) + F(30));
    EXPECT_TRUE(GetTagBool(block.get(), tag::kRecompose));
}

// A block that notes what every line composition is handed: the shapes of
// the context and the protrusion slots in use.
class ShapeSeeingBlock : public TextColumn {
    IW_CLONEABLE(ShapeSeeingBlock)
public:
    ShapeSeeingBlock() = default;
    struct Seen {
        int32_t index = 0;
        Fixed y = 0;
        int32_t insideShape = 0;
        int32_t wrapShapes = 0;
        std::vector<Protrusion> slots;
    };
    std::vector<Seen> seen;
    int32_t ComposeLine(ComposeContext& context, int32_t first, int32_t index, Fixed x, Fixed y, Fixed width,
                        Fixed bottom, bool notInPath, bool firstInColumn, Fixed firstIndent, char16_t* stop,
                        bool hyphenate, const ComposeParagraph& paragraph) override {
        Seen s{index, y, context.insideShape, context.wrapShapes, {}};
        for (const Protrusion& p : context.protrusions)
            if (p.bottom != 0)
                s.slots.push_back(p);
        seen.push_back(s);
        return TextColumn::ComposeLine(context, first, index, x, y, width, bottom, notInPath, firstInColumn,
                                       firstIndent, stop, hyphenate, paragraph);
    }

protected:
    ShapeSeeingBlock(const ShapeSeeingBlock& other) = default;
};

TEST_F(ComposerRecorded, EveryLineIsHandedTheShapesAndTheGraphicsReachingIntoIt) {
    // An inline graphic at position 2 set 20 points below the baseline.
    OPtr<TString> text = Text(u"ab\uFFFC cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk");
    OPtr<VMpObj> graphic(NewVMpObj());
    PutTagFixed(graphic.get(), 6012, F(12));
    OPtr<VDict> graphicTags(NewTagSet());
    PutTagObject(graphicTags.get(), tag::kInlineGraphic, graphic.get());
    PutTagFixed(graphicTags.get(), tag::kBaselineShift, F(-20));
    text->ApplyCharTagsBetween(graphicTags.get(), 2, 3);
    OPtr<ShapeSeeingBlock> block = Block<ShapeSeeingBlock>(text.get(), F(60), F(200));
    PutTagInt(block.get(), tag::kInsideShape, 7);
    PutTagInt(block.get(), tag::kWrapShapes, 9);
    block->Recompose(-1, 0);
    ASSERT_GE(block->seen.size(), 5u);
    EXPECT_TRUE(GetTagBool(block.get(), tag::kProtrudes));
    LineDesc first;
    block->Lines()->GetLine(0, &first);
    const Fixed bottom = first.y - F(20);
    bool cleared = false;
    for (size_t k = 0; k < block->seen.size(); ++k) {
        const ShapeSeeingBlock::Seen& s = block->seen[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(s.insideShape, 7);
        EXPECT_EQ(s.wrapShapes, 9);
        // The slot stays while the lines are composed from above its
        // bottom; it goes after the first line composed from below it.
        const bool expected = k > 0 && block->seen[k - 1].index > 0 ? block->seen[k - 1].y >= bottom : k > 0;
        ASSERT_EQ(s.slots.size(), expected ? 1u : 0u);
        if (expected) {
            EXPECT_EQ(s.slots[0].position, 2);
            EXPECT_EQ(s.slots[0].bottom, bottom);
            EXPECT_EQ(s.slots[0].left, first.x + F(12));  // after "ab"
        } else if (k > 0) {
            cleared = true;
        }
    }
    EXPECT_TRUE(cleared);
    // A full recomposition starts without the protrusion mark.
    PutTagInt(block.get(), tag::kFirstChar, 4);
    block->Recompose(-1, 0);
    EXPECT_FALSE(GetTagBool(block.get(), tag::kProtrudes));
}

TEST_F(ComposerRecorded, ADoubleByteFirstLineIndentCountsCharacters) {
    SetEditionCode(1);
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd");
    const TagValue counted = TagValue::Bool(true);
    const TagValue two = TagValue::Fixed(F(2));
    text->PutParaTag(tag::kVerticalRun, &counted, 0, 20);
    text->PutParaTag(tag::kFirstIndent, &two, 0, 20);
    OPtr<TextColumn> block = Block<TextColumn>(text.get(), F(200), F(100));
    block->Recompose(-1, 0);
    SetEditionCode(0);
    LineDesc first;
    block->Lines()->GetLine(0, &first);
    // Two characters of 6 points each.
    EXPECT_EQ(first.x, F(12));
    int32_t index = 0, offset = 0;
    Paragraph* paragraph = text->FindParagraph(0, &index, &offset);
    ASSERT_NE(paragraph, nullptr);
    EXPECT_EQ(GetTagFixed(paragraph->GetTags(), tag::kVerticalFirstIndent), F(12));
    // Measuring takes the kept width: the text starts at the indent's end.
    SetEditionCode(1);
    Fixed gap = 0, smallest = 0, width = 0, depth = 0;
    block->MeasureComposedText(&gap, &smallest, &width, &depth);
    SetEditionCode(0);
    EXPECT_EQ(gap, 0);
}

// Right-to-left edition: "abc", three letters of a Hebrew font, "gh".
class RightToLeftEdition : public ComposerRecorded {
protected:
    void SetUp() override {
        ComposerRecorded::SetUp();
        SetRightToLeftEdition(true);
        SetMiddleEastScripts(true, true);
    }
    void TearDown() override {
        SetRightToLeftEdition(false);
        SetMiddleEastScripts(false, false);
        ComposerRecorded::TearDown();
    }
};

TEST_F(RightToLeftEdition, CharacterStepsGoToTheVisualNeighbour) {
    OPtr<TString> text = Text(u"abcDEFgh");
    OPtr<VDict> hebrew(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(kFixedFace), 0, F(12)));
    PutTagInt(font.get(), tag::kFontCharset, kCharsetHebrew);
    ASSERT_TRUE(font->IsRightToLeft());
    PutTagObject(hebrew.get(), tag::kFont, font.get());
    text->ApplyCharTagsBetween(hebrew.get(), 3, 6);
    OPtr<TextColumn> block = Block<TextColumn>(text.get(), F(400), F(100));
    OPtr<VMpObj> defaults(NewVMpObj());
    PutTagObject(block.get(), tag::kBlockAttrs, defaults.get());
    block->Recompose(-1, 0);
    ASSERT_EQ(block->Lines()->GetCount(), 1);
    struct Case {
        bool rightToLeftBlock;
        int32_t from;
        int32_t step;
        int32_t to;
    };
    // Shown left to right: a b c F E D g h; in a right-to-left block the
    // runs go from the last: g h F E D a b c.
    for (const Case& c : {Case{false, 4, 1, 3}, Case{false, 4, -1, 5}, Case{false, 2, 1, 5}, Case{false, 3, 1, 6},
                          Case{false, 0, 1, 1}, Case{true, 4, 1, 5}, Case{true, 4, -1, 3}, Case{true, 5, 1, 7},
                          Case{true, 1, 1, 0}, Case{true, 2, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.rightToLeftBlock << " " << c.from << " " << c.step);
        PutTagBool(block.get(), tag::kRightToLeft, c.rightToLeftBlock);
        EXPECT_EQ(block->MoveCaret(c.from, c.step, 0), c.to);
    }
    // Outside the edition the steps are logical.
    SetRightToLeftEdition(false);
    EXPECT_EQ(block->MoveCaret(4, 1, 0), 5);
}

TEST_F(RightToLeftEdition, ARightToLeftBlockMirrorsItsLinesUnlessItsRowIsVeryWide) {
    OPtr<TString> text = Text(u"aaaa");
    for (const double rowWidth : {200.0, 3999.0, 4000.0}) {
        SCOPED_TRACE(rowWidth);
        OPtr<TextColumn> block = Block<TextColumn>(text.get(), F(rowWidth), F(100));
        PutTagBool(block.get(), tag::kRightToLeft, true);
        block->Recompose(-1, 0);
        LineDesc mirrored;
        block->Lines()->GetLine(0, &mirrored);
        PutTagBool(block.get(), tag::kRightToLeft, false);
        block->Recompose(-1, 0);
        LineDesc plain;
        block->Lines()->GetLine(0, &plain);
        // The ink box of the short line moves to the column's right side:
        // x0 = column right - x1 (the column starts at 0).
        if (rowWidth < 4000) {
            EXPECT_EQ(mirrored.boxLeft, F(rowWidth) - plain.boxRight);
            EXPECT_EQ(mirrored.boxRight - mirrored.boxLeft, plain.boxRight - plain.boxLeft);
        } else {
            EXPECT_EQ(mirrored.boxLeft, plain.boxLeft);
        }
        EXPECT_EQ(mirrored.x, plain.x);  // the line box fills the column
    }
}

// Vertical text of the double-byte editions: the composing set carries the
// block's orientation, and a column's first line stands even when its
// baseline falls below the column's foot (a horizontal block rejects it).
TEST_F(ComposerRecorded, AVerticalBlocksFirstLineStandsBelowTheFootAndItsSetCarriesTheOrientation) {
    struct Case {
        const char* what;
        int edition;
        int32_t orientation;
        bool lines;
    };
    const Case cases[] = {
        {"horizontal, double-byte edition", 1, 0, false},
        {"vertical, double-byte edition", 1, 1, true},
        {"vertical tag in an ordinary edition", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetEditionCode(c.edition);
        OPtr<TString> text = Text(u"aaaa bbbb");
        // 5 points high: the first baseline (0.8 of 14.4) lies below it.
        OPtr<TextColumn> block = Block<TextColumn>(text.get(), F(200), F(5));
        // Stored as it is (the +2 form), without turning the frame: only
        // the composition is under test here.
        PutTagInt(block.get(), tag::kVertical, c.orientation + 2);
        ASSERT_EQ(GetTagInt(block.get(), tag::kVertical), c.orientation);
        block->Recompose(-1, 0);
        const int32_t counted = block->Lines() ? block->Lines()->CountLines() : 0;
        OPtr<VDict> release;
        VDict* defaults = block->GetTextDefaults(&release);
        const int32_t carried = defaults ? GetTagInt(defaults, tag::kVertical) : -1;
        SetEditionCode(0);
        EXPECT_EQ(counted > 0, c.lines);
        if (c.edition == 1) {
            EXPECT_EQ(carried, c.orientation);
        }
    }
}

}  // namespace
}  // namespace iw::composer_recorded_test
