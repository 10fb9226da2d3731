// Handle drags and transforms of a text column: the constrained drag, the
// resize mode of each handle, edges that widen the cells and raise the
// tracking or the word spacing, edges that change the height and the
// leading, whole-block scales folding into the frame and the sizes,
// rotations going to the block transform, and the auto-expand double-click.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/Layer.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/FontTestSupport.h"
#include "fonts/KVXFont.h"
#include "support/FixedLiterals.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/composition/TextColumn.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw::column_handles_test {
namespace {

using testlit::F;

constexpr const char* kHandlesFace = "Inkwright Fixed Metric";

class ColumnHandles : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        AddFixedMetricFamily(kHandlesFace);
        layer_ = OPtr<Layer>(NewLayer(0, nullptr));
    }
    void TearDown() override {
        layer_ = OPtr<Layer>();
        Runtime::Get().Reset();
    }
    OPtr<TString> Text(const std::u16string& chars) {
        tags_ = OPtr<VDict>(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern(kHandlesFace), 0, F(12)));
        PutTagObject(tags_.get(), tag::kFont, font.get());
        PutTagInt(tags_.get(), tag::kAlignment, 0);
        return OPtr<TString>(NewTStringFromWide(tags_.get(), chars.data(), static_cast<int32_t>(chars.size())));
    }
    // A block of cells w x h at top left (0, 100) under a layer.
    OPtr<TextColumn> Block(TString* text, int32_t columns, Fixed w, Fixed h, Fixed gutter = F(10)) {
        OPtr<TextColumn> b(NewTextColumn(layer_.get(), text, h, w, gutter, columns, 0, F(100)));
        b->Recompose(-1, 0);
        return b;
    }
    static TransformRecord Move(Fixed dx, Fixed dy) {
        TransformRecord r;
        MtxSetTranslate(r.matrix, dx, dy);
        return r;
    }
    static Fixed ParaTag(TextColumn* b, TagId id) {
        VDict* tags = b->GetText()->ParagraphAt(0)->GetTags();
        return tags ? GetTagFixed(tags, id) : 0;
    }
    OPtr<VDict> tags_;
    OPtr<Layer> layer_;
};

TEST_F(ColumnHandles, ConstrainedDragsAndResizeModes) {
    struct Drag {
        Fixed dx, dy, ex, ey;
    } drags[] = {
        {F(30), F(8), F(30), 0},      {F(30), F(25), F(30), F(30)},  {F(-30), F(25), F(-30), F(30)},
        {F(2), F(-30), 0, F(-30)},    {F(-30), F(-29), F(-30), F(-30)},
    };
    for (const Drag& d : drags) {
        Fixed x = d.dx, y = d.dy;
        ConstrainDrag(&x, &y);
        EXPECT_EQ(x, d.ex) << FixedToDouble(d.dx) << "," << FixedToDouble(d.dy);
        EXPECT_EQ(y, d.ey) << FixedToDouble(d.dx) << "," << FixedToDouble(d.dy);
    }
    struct Mode {
        int32_t part, flags, mode;
    } modes[] = {
        {3, 0x4000, 1}, {3, 0x4008, 0}, {3, 0, 2}, {5, 0, 2}, {7, 0, 5},
        {9, 0x4000, 5}, {8, 0, 4},      {6, 0, 4}, {8, 0x4000, 3},
    };
    for (const Mode& m : modes)
        EXPECT_EQ(HandleDragMode(m.part, m.flags), m.mode) << m.part << " " << m.flags;
    FixedPoint anchor{}, moving{}, moved{};
    DragCorners(3, FixedRect{0, 0, F(10), F(20)}, &anchor, &moving, &moved, F(5), F(-5));
    EXPECT_EQ(anchor, (FixedPoint{0, F(20)}));
    EXPECT_EQ(moving, (FixedPoint{F(10), 0}));
    EXPECT_EQ(moved, (FixedPoint{F(15), F(-5)}));
}

TEST_F(ColumnHandles, TheRightEdgeWidensEachColumnAndRaisesTrackingOrWordSpacing) {
    OPtr<TString> text = Text(u"aaaa bbbb cccc dddd eeee ffff gggg hhhh");
    for (bool alternate : {false, true}) {
        SCOPED_TRACE(alternate);
        OPtr<TString> own(text->CopyRange(0, text->PositionCount() - 1));
        OPtr<TextColumn> b = Block(own.get(), 2, F(100), F(100));
        ASSERT_EQ(GetTagFixed(b.get(), tag::kRowWidth), F(100));
        b->Transform(Move(F(20), F(3)), 8, alternate ? 0x4000 : 0);
        EXPECT_EQ(GetTagFixed(b.get(), tag::kRowWidth), F(110));  // 20 points over two columns
        EXPECT_EQ(GetTagFixed(b.get(), tag::kColumnHeight), F(100));
        if (!alternate) {
            // The widest line's letter gaps share the 10 points: tracking in em.
            EXPECT_GT(ParaTag(b.get(), tag::kRangeKern), 0);
            EXPECT_FALSE(HasTag(b->GetText()->ParagraphAt(0)->GetTags(), tag::kWordSpaceOpt));
        } else {
            EXPECT_GT(ParaTag(b.get(), tag::kWordSpaceOpt), kFixedOne);
            EXPECT_EQ(ParaTag(b.get(), tag::kRangeKern), 0);
        }
    }
    // A large narrowing never takes tracking below a third of an em.
    OPtr<TString> narrow = Text(u"aaaaaaaa");
    OPtr<TextColumn> n = Block(narrow.get(), 1, F(100), F(50));
    n->Transform(Move(F(-90), 0), 8, 0);
    EXPECT_GE(ParaTag(n.get(), tag::kRangeKern), -21845);
}

TEST_F(ColumnHandles, TheBottomAndTopEdgesChangeTheHeightAndTheLeading) {
    for (int32_t handle : {9, 7}) {
        SCOPED_TRACE(handle);
        OPtr<TString> text = Text(u"aaaa\rbbbb\rcccc");
        OPtr<TextColumn> b = Block(text.get(), 1, F(100), F(100));
        const Fixed dy = handle == 9 ? F(-30) : F(30);
        b->Transform(Move(0, dy), handle, 0);
        EXPECT_EQ(GetTagFixed(b.get(), tag::kColumnHeight), F(130));
        EXPECT_EQ(GetTagFixed(b.get(), tag::kOriginY), handle == 9 ? F(100) : F(130));
        EXPECT_TRUE(HasTag(b->GetText()->ParagraphAt(0)->GetTags(), tag::kLeading));
    }
}

TEST_F(ColumnHandles, ScalingFoldsIntoTheFrameRotatingGoesToTheTransform) {
    OPtr<TString> text = Text(u"aaaa bbbb");
    OPtr<TextColumn> b = Block(text.get(), 1, F(100), F(50));
    TransformRecord twice;
    MtxSetScale(twice.matrix, F(2), F(2));
    b->Transform(twice, -1, 0);
    EXPECT_EQ(GetTagFixed(b.get(), tag::kRowWidth), F(200));
    EXPECT_EQ(GetTagFixed(b.get(), tag::kColumnHeight), F(100));
    EXPECT_EQ(GetTagFixed(b.get(), tag::kOriginY), F(200));
    FixedMatrix m{};
    EXPECT_FALSE(b->GetBlockMatrix(&m));  // no transform left
    EXPECT_EQ(FontSizeOf(b->GetText()->ParagraphAt(0)->GetTags()) > 0
                  ? FontSizeOf(b->GetText()->ParagraphAt(0)->GetTags())
                  : F(24),
              F(24));
    // A corner with the alternate modifier scales the text with the frame.
    b->Transform(Move(F(-100), 0), 3, 0x4000);
    EXPECT_EQ(GetTagFixed(b.get(), tag::kRowWidth), F(100));
    // A rotation keeps the frame and goes to the block transform.
    TransformRecord turn;
    MtxSetRotate(turn.matrix, F(30));
    b->Transform(turn, -1, 0);
    EXPECT_EQ(GetTagFixed(b.get(), tag::kRowWidth), F(100));
    EXPECT_TRUE(b->GetBlockMatrix(&m));
}

TEST_F(ColumnHandles, DoubleClickSwitchesAutoExpandOnOneCellOnly) {
    OPtr<TString> text = Text(u"aaaa");
    OPtr<TextColumn> one = Block(text.get(), 1, F(100), F(100));
    EXPECT_TRUE(ToggleAutoExpand(one.get(), nullptr, 9));
    EXPECT_EQ(GetTagInt(one.get(), tag::kAutoExpand), kExpandHeight);
    EXPECT_TRUE(ToggleAutoExpand(one.get(), nullptr, 8));
    EXPECT_EQ(GetTagInt(one.get(), tag::kAutoExpand), kExpandHeight | kExpandWidth);
    EXPECT_FALSE(ToggleAutoExpand(one.get(), nullptr, 3));  // a corner changes nothing
    OPtr<TextColumn> two = Block(text.get(), 2, F(100), F(100));
    EXPECT_FALSE(ToggleAutoExpand(two.get(), nullptr, 9));
    EXPECT_EQ(GetTagInt(two.get(), tag::kAutoExpand), 0);
    EXPECT_FALSE(ToggleAutoExpand(nullptr, nullptr, 9));
}

// A corner dragged with the alternate modifier scales the text with the
// frame: the insets, the cells and the type (the composed lines' height
// follows the point size); with the constrain modifier too the larger
// relative change sets both.
TEST_F(ColumnHandles, ACornerWithTheAlternateModifierScalesInsetsCellsAndType) {
    struct Case {
        const char* name;
        Fixed dx, dy;
        int32_t flags;
        double sx, sy;
    } cases[] = {
        {"alternate: 200 % across, 200 % down", F(100), F(-50), 0x4000, 2, 2},
        {"alternate: 150 % across, 300 % down", F(50), F(-100), 0x4000, 1.5, 3},
        {"alternate and constrain: the larger change for both", F(100), F(-10), 0x4008, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OPtr<TString> text = Text(u"aaaa bbbb");
        OPtr<TextColumn> b = Block(text.get(), 1, F(100), F(50));
        PutTagFixed(b.get(), tag::kInsetLeft, F(10));  // the cell gives the inset its room: 90
        ASSERT_EQ(GetTagFixed(b.get(), tag::kRowWidth), F(90));
        b->Recompose(-1, 0);
        LineDesc before;
        b->Lines()->GetLine(0, &before);
        b->Transform(Move(c.dx, c.dy), 3, c.flags);
        EXPECT_NEAR(FixedToDouble(GetTagFixed(b.get(), tag::kInsetLeft)), 10 * c.sx, 0.01);
        EXPECT_NEAR(FixedToDouble(GetTagFixed(b.get(), tag::kRowWidth)), 90 * c.sx, 0.01);
        EXPECT_NEAR(FixedToDouble(GetTagFixed(b.get(), tag::kColumnHeight)), 50 * c.sy, 0.01);
        b->Recompose(-1, 0);
        LineDesc after;
        b->Lines()->GetLine(0, &after);
        EXPECT_NEAR(FixedToDouble(after.height), FixedToDouble(before.height) * c.sy, 0.05);
    }
}

}  // namespace
}  // namespace iw::column_handles_test
