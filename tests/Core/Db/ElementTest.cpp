/*
 * Exercises the base behaviour of Element through a small concrete subclass whose geometry is a
 * plain rectangle, so bounds, moves and hit tests can be checked against exact numbers. Tests
 * build boxes already attached, put them under groups, clip groups, layers or a document where a
 * parent matters, and read the result back through getters or numeric tags. OPtr handles own the
 * objects. Two settings, the change batch and the clone cache switch, are changed through free
 * functions and outlive the objects, so the tests that touch them put them back at the end.
 */
#include <gtest/gtest.h>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/MultiCmd.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Shapes.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Db/AssocCmd.h"
#include "ElemTestUtil.h"

namespace iw {
namespace {

using test::ElementTest;
using test::F;
using test::R;

// An element with a fixed outline box and a fixed stroke overhang.
class BoxElement : public Element {
    IW_OBJECT_CLASS(BoxElement, classid::kElement)
    IW_CLONEABLE(BoxElement)
public:
    FixedRect box{};
    Fixed overhang = 0;
    // Counts calls to Transform, so a test can show that a refused operation never reached the
    // geometry.
    int transforms = 0;
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override {
        FixedRect b = box;
        // The overhang is added before the matrix is applied, so a scaling matrix scales it
        // together with the box.
        if (withStroke)
            b = FixedRect{b.x0 - overhang, b.y0 - overhang, b.x1 + overhang, b.y1 + overhang};
        if (matrix) {
            // Mapping two opposite corners is enough for moves, scales and flips. A negative scale
            // swaps the corners, so min and max put them back in order.
            const FixedPoint p0 = MtxTransformPoint(*matrix, b.x0, b.y0);
            const FixedPoint p1 = MtxTransformPoint(*matrix, b.x1, b.y1);
            b = FixedRect{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y)};
        }
        *out = b;
    }
    void Transform(const TransformRecord& t, int32_t part, int32_t flags) override {
        ++transforms;
        const FixedPoint p0 = MtxTransformPoint(t.matrix, box.x0, box.y0);
        const FixedPoint p1 = MtxTransformPoint(t.matrix, box.x1, box.y1);
        box = FixedRect{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y)};
        // The base call keeps the cached boxes in step; this class never touches them itself.
        // TranslationsMoveTheCachedBoxes depends on it, as it expects the cache to stay valid and
        // shifted after a plain move.
        Element::Transform(t, part, flags);
    }

protected:
    BoxElement(const BoxElement&) = default;

public:
    BoxElement() = default;
};

BoxElement* NewBox(const FixedRect& box, Fixed overhang = 0) {
    return NewObjectWith<BoxElement>([&](BoxElement& e) {
        // Attach gives the element its attribute list. Without it SetAttr has no effect, as the
        // bare element in AttributesAndTheStyleChain shows.
        e.Attach(nullptr, nullptr);
        e.box = box;
        e.overhang = overhang;
    });
}

// The inspector kind each element answers: the element default, or the
// kind of its own page.
TEST_F(ElementTest, EachElementAnswersItsInspectorKind) {
    OPtr<Element> plain(NewBox(FixedRect{}));
    OPtr<Element> path(test::RectPath(0, 0, 10, 10));
    OPtr<Element> rect(NewRectFigure(nullptr, nullptr, 0, 0, test::R(0, 0, 10, 10), nullptr));
    OPtr<Element> composite(NewCompositePath());
    OPtr<Element> group(NewGroup());
    OPtr<Element> blend(NewNewBlend());
    struct Case {
        const char* label;
        // Borrowed from the OPtr handles above, which outlive the table.
        Element* element;
        int32_t kind;
    };
    const Case cases[] = {
        {"element", plain.get(), 56}, {"path", path.get(), 314},  {"rectangle", rect.get(), 347},
        {"composite path", composite.get(), 82}, {"group", group.get(), 166}, {"blend", blend.get(), 52},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.element->GetEditorKind(), c.kind) << c.label;
}

TEST_F(ElementTest, TagStatesOfTheFixedFields) {
    OPtr<BoxElement> e(NewBox(R(0, 0, 10, 10)));
    struct Case {
        TagId id;
        uint16_t state;
    };
    // State 0 is the answer both for an unknown tag such as 1234 and for an attribute tag such as
    // 809 while no fill is set.
    const Case cases[] = {{1603, 15}, {1609, 15}, {1617, 15}, {1627, 15}, {18027, 7}, {18018, 3},
                          {18034, 3}, {18035, 3}, {809, 0},   {817, 0},   {849, 0},   {18049, 6},
                          {1633, 6},  {1643, 6},  {18041, 6}, {1234, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(e->TagState(c.id), c.state) << c.id;
    const TagValue seed = TagValue::Int(42);
    // The integer is kept as text in the attribute list: 42 goes in, the attribute holds the
    // string "42", and GetTag turns it back into 42. Storing it also raises the low bit of the
    // state, from 6 to 7.
    e->PutTag(1643, &seed);
    EXPECT_EQ(e->TagState(1643), 7);
    Object* text = nullptr;
    ASSERT_TRUE(e->HasAttr(RandomSeedKey(), &text));
    EXPECT_EQ(ObjectCast<MString>(text)->GetString(), "42");
    TagValue v;
    e->GetTag(1643, &v);
    EXPECT_EQ(v.AsInt(), 42);
    e->RemoveTag(1643);  // the fixed fields and 1643 ignore removal
    EXPECT_EQ(e->TagState(1643), 7);
    // An untouched element still answers both tags: the seed reads 0 when no attribute exists, and
    // 18034 reads 1.
    OPtr<BoxElement> fresh(NewBox(R(0, 0, 1, 1)));
    fresh->GetTag(1643, &v);
    EXPECT_EQ(v.AsInt(), 0);
    fresh->GetTag(18034, &v);
    EXPECT_EQ(v.AsInt(), 1);
}

TEST_F(ElementTest, FlagsAndIndexReadWithTheirSigns) {
    OPtr<BoxElement> e(NewBox(R(0, 0, 1, 1)));
    // Bit 15 is set on purpose. Read back as a signed 16-bit number, 0x8011 becomes 32785 - 65536
    // = -32751.
    const TagValue flags = TagValue::Int(0x8011);
    e->PutTag(1603, &flags);
    TagValue v;
    e->GetTag(1603, &v);
    EXPECT_EQ(v.AsInt(), static_cast<int16_t>(0x8011));
    // The element has no parent and so no index. This tag reports that as 65535, not -1, unlike
    // the sign-extended flags above.
    e->GetTag(18027, &v);
    EXPECT_EQ(v.AsInt(), 0xFFFF);  // zero-extended
    const TagValue pending = TagValue::Int(5);
    e->PutTag(17994, &pending);
    EXPECT_TRUE(e->GetFlags() & kElemChangePending);
}

TEST_F(ElementTest, ParentTagTakesOnlyLiveParents) {
    OPtr<BoxElement> e(NewBox(R(0, 0, 1, 1)));
    OPtr<Group> group(NewGroup());
    TagValue v = TagValue::Obj(group.get());
    e->PutTag(1609, &v);
    EXPECT_EQ(e->GetParent(), group.get());
    // A string is no parent; a freed object neither: both refused.
    OPtr<MString> text(NewMString("x"));
    v = TagValue::Obj(text.get());
    // A refused value leaves the previous parent in place; it does not clear the field.
    e->PutTag(1609, &v);
    EXPECT_EQ(e->GetParent(), group.get());
    // A parent that went away is cleared when read.
    group.reset();
    // The parent field does not keep the group alive. The tag is read before GetParent is checked,
    // because that read is the step that clears the field.
    TagValue read;
    e->GetTag(1609, &read);
    EXPECT_EQ(read.AsObject(), nullptr);
    EXPECT_EQ(e->GetParent(), nullptr);
    e->RemoveTag(1609);  // leaves the (null) parent in place
}

TEST_F(ElementTest, BoundsWidenByTheOverhangAndCutByClips) {
    OPtr<BoxElement> plain(NewBox(R(0, 0, 10, 10)));
    FixedRect b;
    plain->GetBBox(1, &b);
    // The 1 is one raw Fixed unit, far less than F(1).
    EXPECT_EQ(b.x0, F(0) - 1);  // at least one unit
    EXPECT_EQ(b.x1, F(10) + 1);
    OPtr<BoxElement> stroked(NewBox(R(0, 0, 10, 10), F(2)));
    stroked->GetBBox(1, &b);
    // The single unit is a minimum and is not added on top of a real overhang: 0 - 2 gives exactly
    // F(-2).
    EXPECT_EQ(b.x0, F(-2));
    stroked->GetBBox(3, &b);
    EXPECT_EQ(b.y1, F(12));
    // A clip group's content outside the clipping path's box.
    OPtr<ClipGroup> clip(NewClipGroup());
    OPtr<BoxElement> path(NewBox(R(100, 50, 200, 150)));
    OPtr<BoxElement> content(NewBox(R(0, 0, 10, 10)));
    // Insertion order matters: the first child acts as the clipping path and the one after it is
    // cut.
    clip->InsertElem(path.get(), kAppendIndex);
    clip->InsertElem(content.get(), kAppendIndex);
    content->GetBBox(4, &b);
    // Nothing of the content survives the clip, which is expressed by x0 being greater than x1,
    // both just left of the clip's left edge, while y collapses onto its low edge. A caller must
    // compare the edges to detect this, since the width is -1 unit and not 0.
    EXPECT_EQ(b.x0, F(100) - 1);
    EXPECT_EQ(b.x1, F(100) - 2);
    EXPECT_EQ(b.y0, F(50));
    EXPECT_EQ(b.y1, F(50));
    path->GetBBox(4, &b);  // the clipping path itself is not cut
    EXPECT_EQ(b.x0, F(100));
}

TEST_F(ElementTest, WidenedBoundsStopAtTheEndsOfTheCoordinateRange) {
    struct Case {
        const char* label;
        FixedRect box;
        FixedRect widened;
    };
    // Widening saturates: INT32_MIN - 1 would overflow a signed integer, so an edge already at the
    // end stays there while the others still move by one. The last case starts one unit inside and
    // must land exactly on both ends.
    const Case cases[] = {
        {"low ends", {INT32_MIN, INT32_MIN, 0, 0}, {INT32_MIN, INT32_MIN, 1, 1}},
        {"high ends", {0, 0, INT32_MAX, INT32_MAX}, {-1, -1, INT32_MAX, INT32_MAX}},
        {"whole range", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
        {"one unit short of the ends", {INT32_MIN + 1, 0, INT32_MAX - 1, 0}, {INT32_MIN, -1, INT32_MAX, 1}},
    };
    for (const Case& c : cases) {
        OPtr<BoxElement> e(NewBox(c.box));
        FixedRect b;
        e->GetBBox(1, &b);
        EXPECT_EQ(b.x0, c.widened.x0) << c.label;
        EXPECT_EQ(b.y0, c.widened.y0) << c.label;
        EXPECT_EQ(b.x1, c.widened.x1) << c.label;
        EXPECT_EQ(b.y1, c.widened.y1) << c.label;
    }
}

// A clip group's content outside a clipping path that lies at the bottom of
// the coordinate range: the empty box stays in the range and empty.
TEST_F(ElementTest, TheEmptyClippedBoxStaysInsideTheCoordinateRange) {
    struct Case {
        const char* label;
        Fixed clipLeft;
        Fixed left, right;
    };
    // Normally the box is left = clip - 1 and right = clip - 2, as in the last two cases. For a
    // clip at INT32_MIN + 1, clip - 2 would fall below the range, so right stops at INT32_MIN and
    // left stays one above it, keeping left greater than right.
    const Case cases[] = {
        {"at the bottom", INT32_MIN, INT32_MIN + 1, INT32_MIN},
        {"one unit above", INT32_MIN + 1, INT32_MIN + 1, INT32_MIN},
        {"two units above", INT32_MIN + 2, INT32_MIN + 1, INT32_MIN},
        {"three units above", INT32_MIN + 3, INT32_MIN + 2, INT32_MIN + 1},
    };
    for (const Case& c : cases) {
        OPtr<ClipGroup> clip(NewClipGroup());
        OPtr<BoxElement> path(NewBox(FixedRect{c.clipLeft, INT32_MIN, c.clipLeft + F(1), INT32_MIN + F(1)}));
        // The content sits at the opposite end of the range, to the right of the clip. The empty
        // box is still placed at the clip's left edge.
        OPtr<BoxElement> content(NewBox(FixedRect{INT32_MAX - F(1), INT32_MAX - F(1), INT32_MAX, INT32_MAX}));
        clip->InsertElem(path.get(), kAppendIndex);
        clip->InsertElem(content.get(), kAppendIndex);
        FixedRect b;
        content->GetBBox(5, &b);
        EXPECT_EQ(b.x0, c.left) << c.label;
        EXPECT_EQ(b.x1, c.right) << c.label;
        EXPECT_EQ(b.y0, INT32_MIN) << c.label;
        EXPECT_EQ(b.y1, INT32_MIN) << c.label;
    }
}

TEST_F(ElementTest, TranslationsMoveTheCachedBoxes) {
    OPtr<BoxElement> e(NewBox(R(0, 0, 10, 10)));
    FixedRect b;
    e->GetBBox(0, &b);
    TransformRecord move;
    MtxSetTranslate(move.matrix, F(5), F(7));
    struct Case {
        const char* label;
        int32_t part;
        bool floatMatrix;
        bool stillValid;
    };
    // Only a fixed-point translation with part -1 or -2 can shift the cache. Any other case here
    // drops it, to be computed again on the next GetBBox.
    const Case cases[] = {{"part -1", -1, false, true},
                          {"part -2", -2, false, true},
                          {"part 0", 0, false, false},
                          {"float matrix", -1, true, false}};
    for (const Case& c : cases) {
        // Refills the cache before each case. Without this the float matrix case would pass merely
        // because "part 0" had already invalidated the boxes.
        e->GetBBox(0, &b);
        TransformRecord t = move;
        if (c.floatMatrix)
            MtxSetFloatValues(t.matrix, 1, 0, 0, 1, 5, 7);
        e->ShiftCachedBoxes(c.part, t);
        EXPECT_EQ(e->BoxesValid(), c.stillValid) << c.label;
    }
    e->GetBBox(0, &b);
    const Fixed before = b.x0;
    e->Transform(move, -1, 0);
    EXPECT_TRUE(e->BoxesValid());
    e->GetBBox(0, &b);
    EXPECT_EQ(b.x0, before + F(5));
}

TEST_F(ElementTest, MapToRectStaysInsideTheDocument) {
    OPtr<BoxElement> e(NewBox(R(0, 0, 10, 20)));
    try {
        e->MapToRect(R(0, 0, 16200, 10));
        FAIL() << "no error";
    } catch (const ExceptionRec& ex) {
        EXPECT_EQ(ex.code(), err::kOutsideDocument);
    }
    // The target is checked before anything moves, so a refused call leaves the box as it was.
    EXPECT_EQ(e->transforms, 0);
    // Width 10 becomes 20 (scale 2) and height 20 becomes 10 (scale 0.5). The results are compared
    // with a tolerance because the scaling may round.
    e->MapToRect(R(100, 100, 120, 110));
    FixedRect b;
    e->GetBBoxXformed(false, nullptr, &b);
    EXPECT_NEAR(FixedToDouble(b.x0), 100, 0.01);
    EXPECT_NEAR(FixedToDouble(b.x1), 120, 0.01);
    EXPECT_NEAR(FixedToDouble(b.y1), 110, 0.01);
    // A box without width keeps scale 1 on that axis.
    OPtr<BoxElement> line(NewBox(R(5, 0, 5, 10)));
    // 30 / 0 has no scale, so x only moves from 5 to 50 and the width stays 0, while y still
    // scales from 10 to 20.
    line->MapToRect(R(50, 0, 80, 20));
    line->GetBBoxXformed(false, nullptr, &b);
    EXPECT_NEAR(FixedToDouble(b.x0), 50, 0.01);
    EXPECT_EQ(b.x1 - b.x0, 0);
}

TEST_F(ElementTest, SetIntPropResizesAroundTheCentre) {
    OPtr<BoxElement> e(NewBox(R(10, 10, 20, 30)));
    e->SetIntProp(PropName(Prop::kWidth), 0, F(40));
    EXPECT_EQ(e->GetIntProp(PropName(Prop::kWidth), 0), F(40));
    EXPECT_EQ(e->GetIntProp(PropName(Prop::kPosX), 0), F(10));
    e->SetIntProp(PropName(Prop::kPosY), 0, F(100));
    EXPECT_EQ(e->GetIntProp(PropName(Prop::kPosY), 0), F(100));
    // Setting the position moves the box without stretching it: the height is still 30 - 10 = 20.
    EXPECT_EQ(e->GetIntProp(PropName(Prop::kHeight), 0), F(20));
    // Zero width: the width is set by a move, without dividing by zero.
    OPtr<BoxElement> flat(NewBox(R(5, 0, 5, 10)));
    flat->SetIntProp(PropName(Prop::kWidth), 0, F(8));
    // No scale can turn a width of 0 into 8, so it still reads 0.
    EXPECT_EQ(flat->GetIntProp(PropName(Prop::kWidth), 0), 0);
}

TEST_F(ElementTest, LockAndKeylineComeFromAncestors) {
    OPtr<Group> group(NewGroup());
    OPtr<BoxElement> e(NewBox(R(0, 0, 1, 1)));
    group->InsertElem(e.get(), kAppendIndex);
    EXPECT_FALSE(e->IsLocked());
    // Only the group is locked; the element's answer comes from walking up its parents.
    group->SetLocked(true);
    EXPECT_TRUE(e->IsLocked());
    OPtr<Layer> layer(NewLayer(kLayerForeground, nullptr));
    layer->InsertElem(group.get(), kAppendIndex);
    layer->SetKeyline(true);
    // The keyline setting is found two levels up, through the group to the layer.
    EXPECT_TRUE(e->IsKeyline());
}

TEST_F(ElementTest, AttributesAndTheStyleChain) {
    OPtr<BoxElement> e(NewBox(R(0, 0, 1, 1)));
    OPtr<StylePropLst> style(NewStylePropLst(nullptr));
    e->GetAttrList()->SetParent(style.get());
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    style->PutValue(PropKey(Key::kFill), fill.get());
    // GetAttr follows the list's parent into the style, whereas HasAttr looks only at the
    // element's own list. Tag 809 reads through the chain like GetAttr.
    EXPECT_EQ(e->GetAttr(PropKey(Key::kFill)), fill.get());
    EXPECT_FALSE(e->HasAttr(PropKey(Key::kFill), nullptr));
    TagValue v;
    e->GetTag(809, &v);
    EXPECT_EQ(v.AsObject(), fill.get());
    // Without a list nothing is set.
    OPtr<BoxElement> bare(NewObject<BoxElement>());
    bare->SetAttr(PropKey(Key::kFill), fill.get());
    EXPECT_EQ(bare->GetAttr(PropKey(Key::kFill)), nullptr);
}

TEST_F(ElementTest, SelectTestModes) {
    OPtr<BoxElement> e(NewBox(R(10, 10, 20, 20)));
    struct Case {
        int16_t mode;
        FixedRect rect;
        int32_t result;
        bool keep;
    };
    // Against the box 10..20, mode 5 selects what the rectangle encloses, mode 6 what it does not
    // enclose, and mode 7 what it touches. Modes 0 and 3 select and mode 1 deselects regardless of
    // the rectangle. The unhandled modes 9 and -2 return 0 but set keep.
    const Case cases[] = {
        {0, R(0, 0, 1, 1), -1, true},       {1, R(0, 0, 1, 1), 0, false},     {3, R(0, 0, 1, 1), -1, true},
        {5, R(0, 0, 30, 30), -1, true},     {5, R(15, 0, 30, 30), 0, false},  {6, R(0, 0, 30, 30), 0, false},
        {6, R(15, 0, 30, 30), -1, true},    {7, R(15, 15, 16, 16), -1, true}, {7, R(40, 40, 50, 50), 0, false},
        {9, R(0, 0, 1, 1), 0, true},        {-2, R(0, 0, 1, 1), 0, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that fails to write it is
        // caught.
        bool keep = !c.keep;
        EXPECT_EQ(e->SelectTest(c.mode, &c.rect, F(1), nullptr, nullptr, &keep), c.result) << c.mode;
        EXPECT_EQ(keep, c.keep) << c.mode;
    }
    // Mode 2 hits a handle at (rect x0, rect y1).
    bool keep = false;
    // The rectangle serves as a point here, (20, 10), which is the corner x1, y0 of the box and
    // its handle 0.
    const FixedRect at{F(20), 0, 0, F(10)};
    EXPECT_EQ(e->SelectTest(2, &at, F(1), nullptr, nullptr, &keep), kPartHandleBase);
}

TEST_F(ElementTest, HandlesAndPartLocations) {
    OPtr<BoxElement> e(NewBox(R(10, 10, 20, 30)));
    Object* hit = nullptr;
    EXPECT_EQ(e->HitTest(F(10), F(10), F(1), nullptr, &hit), kPartHandleBase + 1);
    EXPECT_EQ(e->HitTest(F(50), F(50), F(1), nullptr, &hit), 0);
    bool found = false;
    FixedPoint p{};
    EXPECT_TRUE(e->GetPartLocation(kPartHandleBase + 3, &found, &p));
    EXPECT_EQ(p, (FixedPoint{F(20), F(30)}));
    // Handles run from 0 to 3. Asking for number 4 fails and also resets the point to zero,
    // overwriting the location left by the previous call.
    EXPECT_FALSE(e->GetPartLocation(kPartHandleBase + 4, &found, &p));
    EXPECT_EQ(p, (FixedPoint{0, 0}));
}

TEST_F(ElementTest, CountElementsOfTreesAndLists) {
    OPtr<Group> group(NewGroup());
    for (int i = 0; i < 3; ++i) {
        // The handle goes away at the end of each pass; the group keeps the child alive.
        OPtr<BoxElement> e(NewBox(R(i, 0, i + 1, 1)));
        group->InsertElem(e.get(), kAppendIndex);
    }
    // The group counts itself: 1 + 3 = 4. A list does not, so below the total is 4 + 1 = 5.
    EXPECT_EQ(CountElements(group.get()), 4);
    OPtr<MList> list(NewMList());
    list->Append(group.get());
    OPtr<BoxElement> single(NewBox(R(0, 0, 1, 1)));
    list->Append(single.get());
    EXPECT_EQ(CountElements(list.get()), 5);
    EXPECT_EQ(CountElements(single.get()), 1);
}

// A container that counts the change notices it receives.
class Counting : public Group {
    IW_OBJECT_CLASS(Counting, classid::kGroup)
public:
    int notices = 0;
    // A null child stands for several children that changed in one batch.
    int nullNotices = 0;
    bool atOnce = false;
    void ChildChanged(Element* child) override {
        // The base version is not called, so a notice is only counted and goes no further.
        ++notices;
        if (!child)
            ++nullNotices;
    }
    bool WantsChildChangeAtOnce() override { return atOnce; }
};

TEST_F(ElementTest, ChangeBatchDefersNotices) {
    OPtr<Counting> c(NewObjectWith<Counting>([](Counting& g) { g.Attach(nullptr, nullptr); }));
    OPtr<BoxElement> a(NewBox(R(0, 0, 1, 1))), b(NewBox(R(0, 0, 1, 1)));
    c->InsertElem(a.get(), kAppendIndex);
    c->InsertElem(b.get(), kAppendIndex);
    NoteElemChanged(a.get());
    // A count of 1 also shows that the two insertions sent no notice.
    EXPECT_EQ(c->notices, 1);
    // Passing false opens the batch and passing true closes it. Batches do not nest: a second open
    // returns false and needs no close of its own.
    EXPECT_TRUE(ChangeBatch(false));
    EXPECT_FALSE(ChangeBatch(false));  // already open
    NoteElemChanged(a.get());
    NoteElemChanged(b.get());
    EXPECT_EQ(c->notices, 1);
    ChangeBatch(true);
    // Two children changed but their container is told once, with a null child, so the total goes
    // from 1 to 2.
    EXPECT_EQ(c->notices, 2);  // listed once
    EXPECT_EQ(c->nullNotices, 1);
    c->atOnce = true;
    ChangeBatch(false);
    // A container that wants notices at once gets this one while the batch is still open.
    NoteElemChanged(a.get());
    EXPECT_EQ(c->notices, 3);
    // Closes the batch, which would otherwise stay open for later tests.
    ChangeBatch(true);
}

TEST_F(ElementTest, CloneCopiesTheListAndContents) {
    OPtr<BoxElement> e(NewBox(R(0, 0, 1, 1)));
    OPtr<BoxElement> contents(NewBox(R(0, 0, 1, 1)));
    e->SetAttr(PropKey(Key::kContents), contents.get());
    const TagValue cache = TagValue::Obj(contents.get());
    // Tag 18049 sets the object that GetCachedObject returns.
    e->PutTag(18049, &cache);
    OPtr<Element> copy(static_cast<Element*>(e->Clone()));
    EXPECT_NE(copy->GetAttrList(), e->GetAttrList());
    EXPECT_NE(copy->GetAttr(PropKey(Key::kContents)), contents.get());
    // The copy belongs to no parent yet, so it has no index.
    EXPECT_EQ(copy->GetIndexInParent(), kNoIndexInParent);
    EXPECT_EQ(e->GetCachedObject(), nullptr);  // dropped by the clone
    SetCloneDropsCaches(false);
    e->PutTag(18049, &cache);
    OPtr<Element> sharing(static_cast<Element*>(e->Clone()));
    // With dropping switched off, the copy refers to the very same cached object, not to a clone
    // of it.
    EXPECT_EQ(sharing->GetCachedObject(), contents.get());
    // Restores the setting for later tests. The checks above are EXPECTs, which do not end the
    // test, so this line is reached even when one fails.
    SetCloneDropsCaches(true);
}

TEST_F(ElementTest, DuplicateTakesASerialAndUnlocks) {
    DocMan doc;
    OPtr<BoxElement> e(NewBox(R(0, 0, 1, 1)));
    e->SetLocked(true);
    doc.AccessBlock()->SetSerialCounter(41);
    OPtr<Object> copy(e->Duplicate(nullptr, doc.AccessBlock(), doc.GetDefaultLayer(), &doc));
    auto* dup = ObjectCast<Element>(copy.get());
    // The counter is advanced first and then used: 41 becomes 42.
    EXPECT_EQ(dup->GetSerial(), 42);
    EXPECT_FALSE(dup->GetFlags() & kElemLocked);
    EXPECT_EQ(dup->GetParent(), doc.GetDefaultLayer());
    doc.AccessBlock()->SetSerialCounter(-5);  // not advanced
    OPtr<Object> other(e->Duplicate(nullptr, doc.AccessBlock(), nullptr, &doc));
    // A negative counter hands out no number, and the copy gets serial 0.
    EXPECT_EQ(static_cast<Element*>(other.get())->GetSerial(), 0);
}

TEST_F(ElementTest, DocumentInsertionAssignsSerials) {
    DocMan doc;
    OPtr<Group> group(NewGroup());
    OPtr<BoxElement> a(NewBox(R(0, 0, 1, 1)));
    group->InsertElem(a.get(), kAppendIndex);
    const TagValue pending = TagValue::Int(1);
    group->PutTag(17994, &pending);
    // Outside a command run the touched elements go to the compound command
    // being built.
    OPtr<MultiCmd> multi(NewMultiCmd(&doc, nullptr));
    doc.SetBuildingMultiCmd(multi.get());
    doc.InsertElement(group.get(), doc.GetDefaultLayer(), kAppendIndex);
    // Taken back right after the insertion, since multi is destroyed before doc and the removal
    // below must not be recorded in it.
    doc.SetBuildingMultiCmd(nullptr);
    EXPECT_NE(group->GetSerial(), 0);
    EXPECT_NE(a->GetSerial(), 0);
    EXPECT_NE(a->GetSerial(), group->GetSerial());
    // Both elements received serials, but only the group was marked as pending, so only it is
    // listed.
    ASSERT_EQ(multi->GetAffected()->Count(), 1);  // the pending change is reported once
    EXPECT_FALSE(group->GetFlags() & kElemChangePending);
    EXPECT_EQ(group->RemoveVia(&doc), 0);
    // Removal leaves the parent field set although the layer is now empty, so a non-null parent
    // does not prove that the element is still a child.
    EXPECT_EQ(group->GetParent(), doc.GetDefaultLayer());
    EXPECT_EQ(doc.GetDefaultLayer()->GetCount(), 0);
}

TEST_F(ElementTest, DroppedColourGoesToTheCommandsCopy) {
    OPtr<Path> p(test::RectPath(0, 0, 10, 10));
    OPtr<AssocCmd> cmd(NewAssocCmd(nullptr));
    OPtr<Color6> red(test::Cmyk(0, 65535, 65535, 0));
    // The qualified call runs Element's own version even if Path overrides it.
    p->Element::DropColor(cmd.get(), red.get(), 0, 0, 2);
    Object* copyObject = nullptr;
    ASSERT_TRUE(cmd->Lookup(p.get(), &copyObject));
    Object* color = nullptr;
    static_cast<Element*>(copyObject)->AccessColor(1, &color, true);
    EXPECT_EQ(color, red.get());
    // The variable still holds red from the check on the copy, so the null below shows that the
    // call writes it even when there is no colour.
    p->AccessColor(1, &color, true);
    EXPECT_EQ(color, nullptr);  // the document element is unchanged until the command runs
    // Running the command brings the copy's colour into the document element, and Undo takes it
    // out again.
    cmd->Do();
    p->AccessColor(1, &color, true);
    EXPECT_EQ(color, red.get());
    cmd->Undo();
    p->AccessColor(1, &color, true);
    EXPECT_EQ(color, nullptr);
}

}  // namespace
}  // namespace iw
