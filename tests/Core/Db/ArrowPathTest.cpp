/*
 * Checks how arrowheads are scaled, shared and placed at the ends of a path. The stroke width
 * gives the scale, the end point and its neighbouring handle give the direction, and PlaceAtEnd
 * combines them into a matrix. Equal arrowheads are reduced to one shared object through a table,
 * which Duplicate also uses when it adds an arrowhead to a block. The table is common to the
 * tests, so its size is compared with an earlier count and not with a fixed number.
 */
#include <gtest/gtest.h>

#include "Core/Db/ArrowPath.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/MList.h"
#include "ElemTestUtil.h"

namespace iw {
namespace {

using test::ElementTest;
using test::F;

using ArrowPathTest = ElementTest;

// Builds a closed head with its tip at the origin and its back at x = -3, so it points along the
// positive x axis. The flags take part in Compare, so two heads with the same points but different
// flags are not equal. The caller owns the result.
ArrowPath* Triangle(uint16_t flags = kArrowFill) {
    return NewObjectWith<ArrowPath>([flags](ArrowPath& a) {
        a.SetLineParams(flags & kArrowFill, flags & kArrowStroke, 1, 2, F(4), nullptr);
        uint16_t all = flags;
        a.AccessLineParams(nullptr, nullptr, nullptr, &all, true);
        a.AppendPoint(MakeCornerPoint(F(-3), F(-2)));
        a.AppendPoint(MakeCornerPoint(0, 0));
        a.AppendPoint(MakeCornerPoint(F(-3), F(2)));
        a.SetClosed(true, false);
    });
}

TEST_F(ArrowPathTest, ScaleByStrokeWidth) {
    struct Case {
        double width;
        bool fromMinimum;
        Fixed scale;
    };
    // Zero and negative widths share one scale. With fromMinimum the width is first raised to at
    // least 0.25, and the formula then comes to 2 + 3 x width: 0.1 becomes 0.25 and gives 2.75,
    // while 1.0 gives 5.
    const Case cases[] = {
        {0, false, 12818},            // 0.19559 raw
        {-1, false, 12818},
        {0.5, false, F(0.5)},
        {2.0, false, 12818 + 65536},  // 1.19559
        {1.0, false, 65536},
        {0.1, true, F(2.75)},         // (2 / 0.25 + 3) x 0.25
        {1.0, true, F(5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArrowScale(F(c.width), c.fromMinimum), c.scale) << c.width;
}

TEST_F(ArrowPathTest, LineParamsAndTheDefaultMiter) {
    OPtr<ArrowPath> a(NewArrowPath());
    a->AccessLineParams(nullptr, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(a->GetMiterLimit(), 253212);
    uint8_t cap = 2, join = 1;
    Fixed miter = F(9);
    uint16_t flags = 3;
    // The last argument chooses the direction: false stores the caller's values and true reads
    // them back. The second set of variables starts at zero, so a read that did nothing would
    // fail.
    a->AccessLineParams(&cap, &join, &miter, &flags, false);
    uint8_t c = 0, j = 0;
    Fixed m = 0;
    uint16_t f = 0;
    a->AccessLineParams(&c, &j, &m, &f, true);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(j, 1);
    EXPECT_EQ(m, F(9));
    EXPECT_EQ(f, 3);
}

TEST_F(ArrowPathTest, EqualArrowheadsInternToOne) {
    const int32_t before = ArrowTableCount();
    OPtr<ArrowPath> a(Triangle());
    OPtr<ArrowPath> b(Triangle());
    EXPECT_EQ(a->Compare(b.get()), 0);
    // The first object interned becomes the shared one, and b, equal but separate, gets that same
    // pointer back without a second table entry.
    ArrowPath* sa = a->Intern();
    EXPECT_EQ(b->Intern(), sa);
    EXPECT_EQ(ArrowTableCount(), before + 1);
    // As if read from a file: the attribute list goes and the shared one
    // answers.
    bool flag = true;
    EXPECT_EQ(b->ResolveAfterRead(&flag), sa);
    EXPECT_EQ(b->GetAttrList(), nullptr);
    OPtr<ArrowPath> other(Triangle(kArrowStroke));
    EXPECT_NE(other->Compare(a.get()), 0);
    // The table does not keep its entries alive: releasing a removes the entry even though b still
    // exists.
    a.reset();  // the shared one leaves the table when destroyed
    EXPECT_EQ(ArrowTableCount(), before);
}

TEST_F(ArrowPathTest, DuplicateAddsTheSharedArrowheadToTheBlock) {
    DocMan doc;
    OPtr<ArrowPath> a(Triangle());
    OPtr<Object> dup(a->Duplicate(&doc, doc.AccessBlock(), nullptr, nullptr));
    EXPECT_EQ(dup.get(), a.get());
    EXPECT_EQ(doc.AccessBlock()->GetArrowheads()->Count(), 1);
    // A second duplicate finds the arrowhead already in the block's list, so the count stays at 1.
    OPtr<Object> again(a->Duplicate(&doc, doc.AccessBlock(), nullptr, nullptr));
    EXPECT_EQ(doc.AccessBlock()->GetArrowheads()->Count(), 1);
}

TEST_F(ArrowPathTest, DirectionAtTheEnds) {
    // A curve whose last point's in-handle is retracted takes the previous
    // point's out-handle.
    OPtr<Path> p(test::Polyline({{0, 0}, {10, 0}}));
    PathPoint first;
    p->AccessPoint(0, &first, true);
    first.out = FixedPoint{F(5), F(5)};
    p->AccessPoint(0, &first, false);
    // The direction points out of the path: the last point (10, 0) minus the out-handle (5, 5)
    // gives (5, -5).
    EXPECT_EQ(ArrowDirection(p.get(), 1, 2, false), (FixedPoint{F(5), F(-5)}));
    // At the start the out-handle: (0,0) - (5,5).
    EXPECT_EQ(ArrowDirection(p.get(), 0, 2, true), (FixedPoint{F(-5), F(-5)}));
    OPtr<Path> single(test::Polyline({{3, 4}}));
    // A lone point has no neighbour to measure from, so x is taken against a fixed 32000: 3 -
    // 32000 = -31997, which still fits a Fixed.
    EXPECT_EQ(ArrowDirection(single.get(), 0, 1, true).x, F(3) - F(32000));
}

TEST_F(ArrowPathTest, PlacementMatrix) {
    OPtr<ArrowPath> a(Triangle());
    OPtr<Path> p(test::Polyline({{0, 0}, {0, 10}}));
    OPtr<BasicLine> stroke(test::Stroke(2));
    // The stroke has to be set before placing, because its width of 2 gives the scale 1.19559. One
    // unit along the arrow's x axis then lands at y = 10 + 1.19559.
    test::SetStroke(p.get(), stroke.get());
    FixedMatrix m = kIdentityMatrix;
    a->PlaceAtEnd(p.get(), false, &m, false);
    // The arrow's x axis points up the path, scaled 1.19559, at (0, 10).
    const FixedPoint tip = MtxTransformPoint(m, F(1), 0);
    EXPECT_NEAR(FixedToDouble(tip.x), 0, 0.001);
    EXPECT_NEAR(FixedToDouble(tip.y), 10 + 1.19559, 0.001);
    // Nothing without a stroke.
    OPtr<Path> bare(test::Polyline({{0, 0}, {0, 10}}));
    FixedMatrix untouched = kIdentityMatrix;
    a->PlaceAtEnd(bare.get(), false, &untouched, false);
    EXPECT_EQ(untouched, kIdentityMatrix);
}

TEST_F(ArrowPathTest, LineElementsKeepTheirValues) {
    OPtr<LineElement> line(NewObject<LineElement>());
    line->values[2] = 77;
    OPtr<LineElement> copy(static_cast<LineElement*>(line->Clone()));
    EXPECT_EQ(copy->values[2], 77);
    EXPECT_STREQ(copy->GetClassName(), "Line");
}

}  // namespace
}  // namespace iw
