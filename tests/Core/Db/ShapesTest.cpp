#include <gtest/gtest.h>

#include "Core/Db/PropertyNames.h"
#include "Core/Db/Shapes.h"
#include "ElemTestUtil.h"

namespace iw {
namespace {

using test::ElementTest;
using test::F;
using test::R;

using ShapesTest = ElementTest;

TEST_F(ShapesTest, RectanglesAndOvalsHaveTheirFrameAsBox) {
    OPtr<RectFigure> rect(NewRectFigure(nullptr, nullptr, F(5), F(5), R(0, 0, 40, 20), nullptr));
    OPtr<Oval> oval(NewOval(nullptr, nullptr, R(100, 100, 140, 120), nullptr));
    FixedRect b;
    rect->GetBBox(0, &b);
    EXPECT_EQ(b.x0, 0);
    EXPECT_EQ(b.x1, F(40));
    EXPECT_EQ(b.y1, F(20));
    oval->GetBBox(0, &b);
    EXPECT_EQ(b.x0, F(100));
    EXPECT_EQ(b.y1, F(120));
    EXPECT_TRUE(rect->IsClosed());
    EXPECT_TRUE(rect->IsRectangle());
    EXPECT_EQ(rect->GetIntProp(PropName(Prop::kRoundness), 0), F(5));
}

TEST_F(ShapesTest, ScalesMoveTheFrameRotationsTheTransform) {
    OPtr<RectFigure> rect(NewRectFigure(nullptr, nullptr, 0, 0, R(0, 0, 10, 10), nullptr));
    TransformRecord scale;
    MtxSetScale(scale.matrix, F(2), F(3));
    rect->Transform(scale, kPartWhole, 0);
    FixedRect frame;
    rect->AccessFrame(&frame, true);
    EXPECT_EQ(frame.x1, F(20));
    EXPECT_EQ(frame.y1, F(30));
    EXPECT_FALSE(rect->GetShapeTransform(nullptr));
    // A quarter turn keeps the rectangle axis-aligned: the frame turns, no
    // transform is kept; 30 degrees needs one.
    TransformRecord rotate;
    MtxSetRotate(rotate.matrix, F(90));
    rect->Transform(rotate, kPartWhole, 0);
    EXPECT_FALSE(rect->GetShapeTransform(nullptr));
    FixedRect b;
    rect->GetBBox(0, &b);
    EXPECT_EQ(b.x0, F(-30));
    EXPECT_EQ(b.y1, F(20));
    MtxSetRotate(rotate.matrix, F(30));
    rect->Transform(rotate, kPartWhole, 0);
    EXPECT_TRUE(rect->GetShapeTransform(nullptr));
    rect->AccessFrame(&frame, true);
    EXPECT_EQ(frame.x0, F(-30));
    EXPECT_EQ(frame.y1, F(20));
}

TEST_F(ShapesTest, ConvertToPathKeepsTheLook) {
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    OPtr<Oval> oval(NewOval(fill.get(), nullptr, R(0, 0, 20, 10), nullptr));
    OPtr<Object> converted(oval->ConvertToPath(nullptr));
    auto* path = ObjectCast<Path>(converted.get());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetPointCount(), 4);
    EXPECT_TRUE(path->IsClosed());
    EXPECT_EQ(path->GetAttr(PropKey(Key::kFill)), fill.get());
    FixedRect a, b;
    oval->GetBBox(0, &a);
    path->GetBBox(0, &b);
    EXPECT_EQ(a.x0, b.x0);
    EXPECT_EQ(a.y1, b.y1);
    OPtr<RectFigure> rounded(NewRectFigure(nullptr, nullptr, F(2), F(2), R(0, 0, 10, 10), nullptr));
    OPtr<Object> roundPath(rounded->ConvertToPath(nullptr));
    EXPECT_EQ(static_cast<Element*>(roundPath.get())->GetPointCount(), 8);
}

TEST_F(ShapesTest, GroupsOfShapesAreBlendable) {
    OPtr<Group> g(NewGroup());
    OPtr<RectFigure> rect(NewRectFigure(nullptr, nullptr, 0, 0, R(0, 0, 10, 10), nullptr));
    OPtr<Path> path(test::RectPath(20, 0, 30, 10));
    g->InsertElem(rect.get(), kAppendIndex);
    g->InsertElem(path.get(), kAppendIndex);
    EXPECT_TRUE(g->CheckBlendable(false));
    EXPECT_TRUE(g->GetElem(0)->IsKindOf(classid::kRectFigure));
    EXPECT_TRUE(g->CheckBlendable(true));
    EXPECT_TRUE(g->GetElem(0)->IsKindOf(classid::kPath));
    OPtr<Group> inner(NewGroup());
    g->InsertElem(inner.get(), kAppendIndex);
    EXPECT_FALSE(g->CheckBlendable(false));
}

}  // namespace
}  // namespace iw
