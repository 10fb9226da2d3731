#include <gtest/gtest.h>

#include "support/FixedLiterals.h"

#include "Core/Db/CompositePath.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Geometry/PHandle.h"

namespace iw {
namespace {

using testlit::F;

class ElemPHandleTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override {
        PHandleFreeAll();
        Runtime::Get().Reset();
    }
};

// The path of a composite that starts at (x, y).
Element* StartingAt(Element* composite, double x, double y) {
    for (int16_t i = 0; i < composite->GetCount(); ++i) {
        PathPoint p;
        composite->GetElem(i)->AccessPoint(0, &p, true);
        if (p.anchor == FixedPoint{F(x), F(y)})
            return composite->GetElem(i);
    }
    return nullptr;
}

void AddSquare(PHandle* ph, double x, double y, double size) {
    PHandleMoveTo(ph, F(x), F(y));
    PHandleLineTo(ph, F(x + size), F(y));
    PHandleLineTo(ph, F(x + size), F(y + size));
    PHandleLineTo(ph, F(x), F(y + size));
    PHandleClosePath(ph);
}

TEST_F(ElemPHandleTest, ContoursBecomePathsOrACompositePath) {
    EXPECT_EQ(PHandleToElems(nullptr, nullptr), nullptr);
    PHandle* empty = PHandleNew();
    EXPECT_EQ(PHandleToElems(empty, nullptr), nullptr);
    EXPECT_EQ(PHandleCountByWalk(empty), 0);

    PHandle* one = PHandleNew();
    AddSquare(one, 0, 0, 10);
    OPtr<Element> path(PHandleToElems(one, nullptr));
    ASSERT_TRUE(path.get() && path->IsKindOf(classid::kPath));
    EXPECT_EQ(path->GetParent(), nullptr);
    EXPECT_EQ(path->GetRefCount(), 2);  // retained for the caller, and by this holder
    EXPECT_TRUE(path->IsClosed());
    EXPECT_EQ(path->GetPointCount(), 4);

    PHandle* two = PHandleNew();
    AddSquare(two, 0, 0, 10);
    AddSquare(two, 20, 0, 10);
    EXPECT_EQ(PHandleCountByWalk(two), 2);
    OPtr<Element> composite(PHandleToElems(two, nullptr));
    ASSERT_TRUE(composite->IsKindOf(classid::kCompositePath));
    EXPECT_EQ(composite->GetCount(), 2);
    path->Release();
    composite->Release();
}

TEST_F(ElemPHandleTest, TheDropDistance) {
    // A contour whose steps are all within eps of the previous point keeps
    // only its start: bounds 10 x 50 give eps 0.1.
    PHandle* ph = PHandleNew();
    AddSquare(ph, 0, 0, 10);
    PHandleMoveTo(ph, F(0), F(40));
    PHandleLineTo(ph, F(10), F(50));
    Element* kept = PHandleToElems(ph, nullptr);
    ASSERT_NE(kept, nullptr);
    kept->Release();
    PHandle* tiny = PHandleNew();
    PHandleMoveTo(tiny, F(0), F(0));
    PHandleLineTo(tiny, F(100), F(0));
    PHandleLineTo(tiny, F(100), F(50));
    PHandleMoveTo(tiny, F(200), F(200));
    PHandleLineTo(tiny, F(200.05), F(200.05));
    OPtr<Element> both(PHandleToElems(tiny, nullptr));
    ASSERT_TRUE(both->IsKindOf(classid::kCompositePath));
    ASSERT_NE(StartingAt(both.get(), 200, 200), nullptr);
    EXPECT_EQ(StartingAt(both.get(), 200, 200)->GetPointCount(), 1);  // the short step dropped (eps 0.5)
    both->Release();
    // Exact conversion keeps it.
    Element* exact = nullptr;
    PHandleToElemsExact(tiny, nullptr, &exact);
    ASSERT_NE(exact, nullptr);
    ASSERT_NE(StartingAt(exact, 200, 200), nullptr);
    EXPECT_EQ(StartingAt(exact, 200, 200)->GetPointCount(), 2);
    exact->Release();
}

TEST_F(ElemPHandleTest, DropDistanceIsCapped) {
    // 2000 x 1000 bounds would give 10, capped at 10922 raw: a step of 0.16
    // is dropped, one of 0.17 kept.
    for (double step : {0.16, 0.17}) {
        PHandle* ph = PHandleNew();
        PHandleMoveTo(ph, 0, 0);
        PHandleLineTo(ph, F(2000), 0);
        PHandleLineTo(ph, F(2000), F(1000));
        PHandleLineTo(ph, F(2000 + step), F(1000));
        Element* e = PHandleToElems(ph, nullptr);
        EXPECT_EQ(e->GetPointCount(), step < 0.1666 ? 3 : 4) << step;
        e->Release();
    }
}

TEST_F(ElemPHandleTest, StepsAcrossTheWholeCoordinateRangeAreKept) {
    // Each step spans the whole range in x or y: none is within the drop
    // distance (capped, as the bounds are that large), whatever the
    // distance would be in 32-bit arithmetic.
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, INT32_MIN, 0);
    PHandleLineTo(ph, INT32_MAX, 0);
    PHandleLineTo(ph, INT32_MAX, INT32_MAX);
    PHandleLineTo(ph, INT32_MIN, INT32_MAX);
    PHandleLineTo(ph, INT32_MIN, INT32_MIN);
    Element* e = PHandleToElems(ph, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetPointCount(), 5);
    e->Release();
}

TEST_F(ElemPHandleTest, ElementsToPHandles) {
    OPtr<Path> open(NewObjectWith<Path>([](Path& p) {
        p.SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
        p.AppendPoint(MakeCornerPoint(0, 0));
        p.AppendPoint(MakeCornerPoint(F(10), 0));
        p.AppendPoint(MakeCornerPoint(F(10), F(10)));
    }));
    uint16_t flags = open->GetPathFlags() | kPathFillOpen;
    open->PointKindAccess(&flags, false);
    int32_t openContours = 0, closedContours = 0;
    // Filled although open, but without a fill: stays open.
    PHandle* plain = ElemToPHandle(open.get(), nullptr);
    PHandleCountContours(plain, &openContours, &closedContours);
    EXPECT_EQ(closedContours, 0);
    PHandle* coarse = ElemToPHandleCoarse(open.get(), nullptr);
    PHandleCountContours(coarse, &openContours, &closedContours);
    EXPECT_EQ(closedContours, 1);
    OPtr<BasicFill> fill(NewBasicFill());
    fill->Reset();
    open->SetAttr(PropKey(Key::kFill), fill.get());
    PHandle* filled = ElemToPHandle(open.get(), nullptr);
    PHandleCountContours(filled, &openContours, &closedContours);
    EXPECT_EQ(closedContours, 1);
    // The fill rule follows the element.
    EXPECT_EQ(filled->nonZeroWinding, 0);  // SetupTrack makes paths even-odd
    open->SetEvenOdd(false);
    PHandle* nonzero = ElemToPHandleExact(open.get(), nullptr);
    EXPECT_EQ(nonzero->nonZeroWinding, 1);
    // A list under each element's page matrix.
    OPtr<MList> list(NewMList());
    list->Append(open.get());
    OPtr<Path> square(NewRectPath(FixedRect{F(20), 0, F(30), F(10)}));
    list->Append(square.get());
    PHandle* both = ElemListToPHandle(list.get());
    EXPECT_EQ(PHandleCountByWalk(both), 2);
    PHandle* target = PHandleNew();
    PHandleAppendPHandle(target, both);
    EXPECT_EQ(PHandleCountByWalk(target), 2);
}

TEST_F(ElemPHandleTest, RoundTripUnderAMatrix) {
    OPtr<Path> square(NewRectPath(FixedRect{0, 0, F(10), F(10)}));
    PHandle* ph = ElemToPHandlePlain(square.get(), nullptr);
    FixedMatrix move;
    MtxSetTranslate(move, F(5), F(7));
    Element* back = PHandleToElems(ph, &move);
    ASSERT_NE(back, nullptr);
    PathPoint p;
    back->AccessPoint(0, &p, true);
    EXPECT_EQ(p.anchor, (FixedPoint{F(5), F(7)}));
    back->Release();
}

}  // namespace
}  // namespace iw
