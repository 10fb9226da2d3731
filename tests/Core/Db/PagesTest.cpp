/*
 * Checks the paper size lookup, the page records built from it and the rectangle that a list of
 * pages covers. A paper kind, an edition and an orientation go in; width and height come out,
 * either directly or as tags of a new record. Records then go into a list whose bounds are their
 * union. The edition is process-wide runtime state, so it has to be set before a size is asked
 * for.
 */
#include "Core/Db/Pages.h"

#include <gtest/gtest.h>

#include <vector>

#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/VMpObj.h"

namespace iw {
namespace {

// The reset on both sides keeps an edition set by one test from changing the paper sizes that the
// next one sees.
class PagesTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

// Millimetres as 16.16 points, computed independently in double precision.
Fixed Mm(double mm) {
    // Adding 0.5 before the truncating cast rounds to nearest, which holds for positive lengths:
    // 210 mm is 595.2756 points, or 39011981.1 units, giving 39011981.
    return static_cast<Fixed>(mm * 72.0 / 25.4 * 65536.0 + 0.5);
}

TEST_F(PagesTest, PaperTable) {
    struct Case {
        int32_t kind;
        int edition;
        Fixed w, h;
    };
    const std::vector<Case> cases = {
        {3, 0, Mm(210), Mm(297)},        {4, 0, Mm(210), Mm(297)},          {5, 0, Mm(176), Mm(250)},
        {5, 1, Mm(182), Mm(257)},        {6, 0, 612 * kFixedOne, 1008 * kFixedOne},
        {7, 0, Mm(297), Mm(420)},        {8, 0, Mm(148), Mm(210)},          {9, 0, Mm(250), Mm(353)},
        {9, 1, Mm(257), Mm(364)},        {10, 0, 792 * kFixedOne, 1224 * kFixedOne},
        {12, 0, 400 * kFixedOne, 550 * kFixedOne},                          {2, 0, 612 * kFixedOne, 792 * kFixedOne},
    };
    for (const Case& c : cases) {
        // Kinds 5 and 9 depend on the edition: kind 5 is 176 by 250 mm in edition 0 but 182 by 257
        // mm in edition 1.
        Runtime::Get().editionCode = c.edition;
        Fixed w = 1, h = 2;
        PaperSize(c.kind, false, &w, &h);
        EXPECT_EQ(w, c.w) << c.kind;
        EXPECT_EQ(h, c.h) << c.kind;
        PaperSize(c.kind, true, &w, &h);
        EXPECT_EQ(w, c.h) << c.kind;
        EXPECT_EQ(h, c.w) << c.kind;
    }
    EXPECT_EQ(Mm(210), 39011981);
    // Kinds 0 and 11 have no size in the table. The outputs keep their 1 and 2, and are not even
    // swapped for landscape.
    for (int32_t kind : {0, 11}) {
        Fixed w = 1, h = 2;
        PaperSize(kind, true, &w, &h);
        EXPECT_EQ(w, 1);
        EXPECT_EQ(h, 2);
    }
}

TEST_F(PagesTest, RecordsAndBounds) {
    OPtr<VMpObj> a4 = NewPageRecord(3, 9 * kFixedOne, true, 0, 0);
    EXPECT_NEAR(FixedToDouble(GetTagFixed(a4.get(), tag::kPageWidth)), 841.89, 0.01);
    EXPECT_NEAR(FixedToDouble(GetTagFixed(a4.get(), tag::kPageHeight)), 595.27, 0.01);
    EXPECT_EQ(GetTagInt(a4.get(), tag::kPageKind), 3);
    EXPECT_EQ(GetTagFixed(a4.get(), tag::kPageBleed), 9 * kFixedOne);
    EXPECT_TRUE(HasTag(a4.get(), tag::kPagePrintX));
    EXPECT_FALSE(HasTag(a4.get(), tag::kPageCustomPaper));
    // Kind 0 takes its size from the last two numbers, which the kind 3 record above passes as
    // zero.
    OPtr<VMpObj> own = NewPageRecord(0, 0, false, 100 * kFixedOne, 50 * kFixedOne);
    EXPECT_EQ(GetTagFixed(own.get(), tag::kPageWidth), 100 * kFixedOne);
    PutTagFixed(own.get(), tag::kPageX, 1000 * kFixedOne);
    PutTagFixed(own.get(), tag::kPageY, -20 * kFixedOne);
    OPtr<MList> pages = NewMList(classid::kVMpObj);
    EXPECT_EQ(PageListBounds(pages.get()).x1, 0);
    pages->Append(a4.get());
    pages->Append(own.get());
    // The second page spans x 1000 to 1100 and y -20 to 30, so it sets the right and lower bounds
    // while the first page sets the others.
    const FixedRect bounds = PageListBounds(pages.get());
    EXPECT_EQ(bounds.x0, 0);
    EXPECT_EQ(bounds.y0, -20 * kFixedOne);
    EXPECT_EQ(bounds.x1, 1100 * kFixedOne);
    EXPECT_EQ(bounds.y1, GetTagFixed(a4.get(), tag::kPageHeight));
    OPtr<VMpObj> custom = NewPageRecord(11, 0, false, 10 * kFixedOne, 20 * kFixedOne, pages.get());
    EXPECT_EQ(GetTagObject(custom.get(), tag::kPageCustomPaper), pages.get());
    PageSetMasterInstance(custom.get(), pages.get());
    PageSetMasterInstance(custom.get(), nullptr);
    EXPECT_EQ(GetTagObject(custom.get(), tag::kPageGuideGroup), nullptr);
    // A page's guide group names the page: detached as the document header
    // does when it goes.
    for (VMpObj* page : {a4.get(), own.get()})
        PageSetMasterInstance(page, nullptr);
}

}  // namespace
}  // namespace iw
