/*
 * Checks how guides are kept in one sorted list and drawn on a page, and how a list of dirty
 * rectangles merges what it is given. Vertical guides come first in the list and horizontal ones
 * after them, so an index counts either through the whole list or within one run, depending on the
 * method. Drawing is checked through port, whose log the tests search for calls written as text.
 * The invalidation list tests compare rectangles directly.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Core/Db/Group.h"
#include "Core/Db/Guides.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/InvalList.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "ElemTestUtil.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw {
namespace {

using testlit::F;

class GuidesDisplay : public test::PortTest {};

TEST_F(GuidesDisplay, SortedInsertKeepsEqualPositionsInOrder) {
    OPtr<Guides> g(NewGuides());
    EXPECT_EQ(g->InsertSorted(F(100), kGuideNone), 0);
    EXPECT_EQ(g->InsertSorted(F(50), kGuideNone), 0);
    // An equal position goes in after the one already there: with 50 and 100 at 0 and 1, the
    // second 100 lands at 2.
    EXPECT_EQ(g->InsertSorted(F(100), kGuideNone), 2);
    // kGuideNone as x makes this a horizontal guide, and its index 3 counts the three verticals
    // ahead of it.
    EXPECT_EQ(g->InsertSorted(kGuideNone, F(7)), 3);
    Fixed v = 0;
    const Fixed expected[3] = {F(50), F(100), F(100)};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(g->GetGuideValue(i, true, &v));
        EXPECT_EQ(v, expected[i]);
    }
    // Slot 3 exists in the whole list but lies past the vertical run, so it is refused, as a
    // negative index is.
    EXPECT_FALSE(g->GetGuideValue(3, true, &v));
    EXPECT_FALSE(g->GetGuideValue(-1, true, &v));
    FixedPoint pair;
    g->AccessGuide(3, &pair, true);
    EXPECT_EQ(pair.x, kGuideNone);
    EXPECT_EQ(pair.y, F(7));
    g->AccessGuide(0, &pair, true);
    EXPECT_EQ(pair.x, F(50));
    EXPECT_EQ(pair.y, kGuideNone);
}

TEST_F(GuidesDisplay, CapacityGrowsByTenAndShrinksAtMultiplesOfTen) {
    OPtr<Guides> g(NewGuides());
    g->InsertSorted(F(1), kGuideNone);
    // The element count is the allocated slots, not the guides in use: one guide already has ten.
    EXPECT_EQ(g->GetElemCount(), 10);
    for (int i = 2; i <= 8; ++i)
        g->InsertSorted(F(i), kGuideNone);
    EXPECT_EQ(g->GetElemCount(), 10);
    g->InsertSorted(F(9), kGuideNone);  // the ninth: 8 + 2 reaches 10
    EXPECT_EQ(g->GetElemCount(), 20);
    g->InsertSorted(F(10), kGuideNone);
    g->InsertSorted(F(11), kGuideNone);
    g->RemoveAt(0);  // 10 left
    EXPECT_EQ(g->GetElemCount(), 10);
    while (g->VerticalCount() > 0)
        g->RemoveAt(0);
    EXPECT_EQ(g->GetElemCount(), 0);
}

TEST_F(GuidesDisplay, FindGuideIsExact) {
    OPtr<Guides> g(NewGuides());
    // The + 1 is the smallest step of a 16.16 number, 1/65536, so even a slight tolerance in the
    // lookup would show.
    g->InsertSorted(F(100) + 1, kGuideNone);
    EXPECT_EQ(g->FindGuide(F(100), true), -1);
    EXPECT_EQ(g->FindGuide(F(100) + 1, true), 0);
    EXPECT_EQ(g->FindGuide(F(100) + 1, false), -1);
}

TEST_F(GuidesDisplay, DrawsOnlyGuidesInsideThePage) {
    OPtr<VMpObj> page(NewPageRecord(0, 0, false, F(100), F(200)));
    OPtr<Guides> g(NewGuides());
    g->SetPage(page.get());
    g->InsertSorted(F(50), kGuideNone);
    g->InsertSorted(F(150), kGuideNone);  // right of the page
    g->InsertSorted(kGuideNone, F(20));
    DrawInfo info;
    g->Draw(info);
    // Each line runs the full length of the 100 by 200 page: y 200 to 0 at x 50, and x 100 to 0 at
    // y 20. One stroke paints both.
    EXPECT_EQ(port.Count("moveto 50 200"), 1);
    EXPECT_EQ(port.Count("lineto 50 0"), 1);
    EXPECT_EQ(port.Count("moveto 150 200"), 0);
    EXPECT_EQ(port.Count("moveto 100 20"), 1);
    EXPECT_EQ(port.Count("lineto 0 20"), 1);
    EXPECT_EQ(port.Count("stroke"), 1);
    port.ClearLog();
    info.drawMode = kDrawOutline;
    g->Draw(info);
    EXPECT_EQ(port.Count("gray 0"), 1);
    PageSetGuideGroup(page.get(), nullptr);
}

TEST_F(GuidesDisplay, BoxIsStableAndNarrowedToASingleRun) {
    OPtr<Guides> g(NewGuides());
    g->InsertSorted(F(30), kGuideNone);
    g->InsertSorted(F(10), kGuideNone);
    FixedRect a, b;
    g->GetBBoxXformed(false, nullptr, &a);
    // Asked twice because the box must not grow between calls. Its far edge is one unit past the
    // last guide: 30 + 1 = 31.
    g->GetBBoxXformed(false, nullptr, &b);
    EXPECT_EQ(a.x0, F(10));
    EXPECT_EQ(a.x1, F(31));
    EXPECT_EQ(a.x0, b.x0);
    EXPECT_EQ(a.x1, b.x1);
    EXPECT_EQ(g->VerticalCount(), 2);
}

TEST_F(GuidesDisplay, TransformMovesEachRunAlongItsAxis) {
    OPtr<Guides> g(NewGuides());
    g->InsertSorted(F(10), kGuideNone);
    g->InsertSorted(kGuideNone, F(20));
    TransformRecord t;
    MtxSetTranslate(t.matrix, F(5), F(-3));
    // A vertical guide takes the x part, 10 + 5 = 15, and a horizontal one the y part, 20 - 3 =
    // 17.
    g->Transform(t, kPartWhole, 0);
    Fixed v;
    ASSERT_TRUE(g->GetGuideValue(0, true, &v));
    EXPECT_EQ(v, F(15));
    ASSERT_TRUE(g->GetGuideValue(0, false, &v));
    EXPECT_EQ(v, F(17));
}

TEST_F(GuidesDisplay, NewGuideFigureIsATwoPointGuidePath) {
    const FixedRect page{0, 0, F(612), F(792)};
    OPtr<Element> h(NewGuideFigure(nullptr, page, kGuideNone, F(100), F(16)));
    ASSERT_TRUE(h->IsKindOf(classid::kPath));
    EXPECT_EQ(h->GetPointCount(), 2);
    EXPECT_TRUE(h->GetFlags() & kElemGuide);
    auto* type = ObjectCast<MString>(h->GetAttr(PropKey(Key::kGuideFigType)));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(MStringToLong(type), 1);
    PathPoint p0, p1;
    h->AccessPoint(0, &p0, true);
    h->AccessPoint(1, &p1, true);
    EXPECT_EQ(p0.anchor.y, F(100));
    EXPECT_EQ(p1.anchor.y, F(100));
    EXPECT_EQ(p0.anchor.x, 0);
    EXPECT_EQ(p1.anchor.x, F(612));
    // Starts at -1 so that a call which leaves kind untouched cannot pass.
    int32_t kind = -1;
    Fixed position = 0, scale = 0;
    GetGuideInfo(h.get(), nullptr, &position, &scale, &kind);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(position, F(100));
    EXPECT_EQ(scale, F(16));
    OPtr<Element> v(NewGuideFigure(nullptr, page, F(40), kGuideNone, F(16)));
    // The scale pointer may be null. A figure with an x answers kind 0 and takes its position from
    // that x.
    GetGuideInfo(v.get(), nullptr, &position, nullptr, &kind);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(position, F(40));
}

TEST_F(GuidesDisplay, APagesGuideGroupClipsItsFiguresToThePage) {
    OPtr<VMpObj> page(NewPageRecord(0, 0, false, F(100), F(200)));
    auto* group = ObjectCast<Group>(PageGetGuideGroup(page.get()));
    ASSERT_NE(group, nullptr);
    OPtr<Element> figure(NewGuideFigure(nullptr, PageGetRect(page.get()), F(40), kGuideNone, F(16)));
    group->InsertElem(figure.get(), kAppendIndex);
    DrawInfo info;
    info.pixelSize = F(1);
    group->Draw(info);
    // The page box 0 0 100 200 is widened by one pixel, here one unit, at the right and the
    // bottom.
    EXPECT_EQ(port.Count("cliprect 0 -1 101 200"), 1);
    PageSetGuideGroup(page.get(), nullptr);
}

// --- Invalidation list

TEST(InvalListTest, MergesTouchingSquaresAndKeepsFarOnesApart) {
    OPtr<InvalList> list(NewInvalList());
    list->Add(FixedRect{0, 0, F(10), F(10)});
    // The squares share the edge x = 10 but no area, and that is enough to merge them.
    list->Add(FixedRect{F(10), 0, F(20), F(10)});
    EXPECT_EQ(list->Count(), 1);
    list->Add(FixedRect{F(100), F(100), F(110), F(110)});
    EXPECT_EQ(list->Count(), 2);
    list->Add(FixedRect{F(5), F(5), F(4), F(6)});  // inverted
    EXPECT_EQ(list->Count(), 2);
    EXPECT_FALSE(list->IsFull());
    list->Clear();
    EXPECT_FALSE(list->HasRects());
}

// Every point inside an added rectangle stays inside the list's rectangles:
// checked against the rectangles themselves on a seeded table of inputs.
TEST(InvalListTest, CoversEverythingAddedAndCollapsesWhenFull) {
    std::mt19937 random(30);
    std::uniform_int_distribution<int> coord(0, 2000);
    std::uniform_int_distribution<int> size(1, 60);
    OPtr<InvalList> list(NewInvalList());
    std::vector<FixedRect> added;
    for (int i = 0; i < 40; ++i) {
        const int x = coord(random), y = coord(random);
        const FixedRect r{F(x), F(y), F(x + size(random)), F(y + size(random))};
        list->Add(r);
        added.push_back(r);
        ASSERT_LE(list->Count(), kInvalListMax);
    }
    // Room for the most the list may hold, a bound the loop above checks after each Add.
    FixedRect rects[kInvalListMax];
    const int16_t n = list->GetRects(rects, 0);
    for (const FixedRect& r : added)
        for (Fixed x : {r.x0, r.x1})
            for (Fixed y : {r.y0, r.y1}) {
                bool inside = false;
                for (int16_t k = 0; k < n; ++k)
                    inside = inside || FixedRectContains(rects[k], x, y);
                EXPECT_TRUE(inside);
            }
    // Forty scattered rectangles fill the list, which then falls back to one rectangle. With a
    // single one, four corners inside mean the whole added rectangle is inside.
    EXPECT_TRUE(list->IsFull());
    EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace iw
