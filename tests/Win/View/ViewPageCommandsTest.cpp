// The document view's page navigation, zoom to the pages, display modes,
// page commands, point commands and special characters, on a document
// with a view drawn into memory; page rectangles are checked against
// rectangles worked out by hand.

#include <gtest/gtest.h>

#include <vector>

#include "Core/Command/PageCmd.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/Pages.h"
#include "Core/Render/DrawInfo.h"
#include "tests/tools/ToolTestSupport.h"

namespace iw::tooltest {
namespace {

std::vector<double> V(const FixedRect& r) {
    return {D(r.x0), D(r.y0), D(r.x1), D(r.y1)};
}

class ViewPageCommands : public ToolTest {
protected:
    // The document's page list made n pages of w x h in a row, 50 apart
    // (the view's board and the header hold the same list).
    std::vector<Object*> Pages(int32_t n, double w = 300, double h = 200) {
        MList* pages = doc->GetPageList();
        EXPECT_NE(pages, nullptr);
        if (!pages)
            return {};
        std::vector<Object*> out;
        for (int32_t i = 0; i < pages->Count() && i < n; ++i)
            out.push_back(pages->At(i));
        while (int32_t(out.size()) < n) {
            OPtr<VMpObj> page(NewPageRecord(0, 0, false, F(w), F(h)));
            PutTagFixed(page.get(), tag::kPageX, F((w + 50) * double(out.size())));
            PutTagFixed(page.get(), tag::kPageY, 0);
            pages->Append(page.get());
            out.push_back(page.get());
        }
        doc->SetValue("PageList", pages);
        return out;
    }
    Object* Current() { return doc->GetValue("CurrentPage"); }
    int32_t Position() { return doc->GetCommandStack()->GetPosition(); }
};

TEST_F(ViewPageCommands, GoToPageTakesTheIndexedPageOrKeepsTheCurrentOne) {
    const std::vector<Object*> pages = Pages(3);
    ASSERT_EQ(pages.size(), 3u);
    doc->SetValue("CurrentPage", pages[1]);
    const struct {
        int32_t index;
        int32_t answer;
    } cases[] = {{2, 2}, {-1, 2}, {3, 2}, {0x8000, 2}, {0, 0}, {99, 0}, {1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(view->GoToPage(c.index), c.answer) << c.index;
        EXPECT_EQ(Current(), pages[size_t(c.answer)]) << c.index;
        // The view is fitted to the page it shows.
        FixedRect visible{};
        ASSERT_TRUE(view->GetVisibleDocRect(&visible));
        const FixedRect page = PageGetRect(pages[size_t(c.answer)]);
        EXPECT_LE(visible.x0, page.x0) << c.index;
        EXPECT_GE(visible.x1, page.x1) << c.index;
    }
    // Next wraps from the last page to the first, previous the other way.
    doc->SetValue("CurrentPage", pages[2]);
    view->NextPage();
    EXPECT_EQ(Current(), pages[0]);
    view->PreviousPage();
    EXPECT_EQ(Current(), pages[2]);
    view->PreviousPage();
    EXPECT_EQ(Current(), pages[1]);
}

TEST_F(ViewPageCommands, OnePageStaysWhateverTheNavigationAndIsNeverDeleted) {
    const std::vector<Object*> pages = Pages(1);
    ASSERT_EQ(pages.size(), 1u);
    doc->SetValue("CurrentPage", pages[0]);
    view->NextPage();
    EXPECT_EQ(Current(), pages[0]);
    view->PreviousPage();
    EXPECT_EQ(Current(), pages[0]);
    const int32_t position = Position();
    view->DeleteCurrentPage();
    EXPECT_EQ(doc->GetPageList()->Count(), 1);
    EXPECT_EQ(Position(), position) << "no command";
}

TEST_F(ViewPageCommands, ZoomToPageFitsThePagesWithAFivePercentMarginInTheTable) {
    const std::vector<Object*> pages = Pages(1);
    ASSERT_EQ(pages.size(), 1u);
    const struct {
        double w, h;
        bool clamped;
    } cases[] = {{1000, 400, false}, {0.5, 0.5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        PutTagFixed(pages[0], tag::kPageWidth, F(c.w));
        PutTagFixed(pages[0], tag::kPageHeight, F(c.h));
        const FixedRect r = PageListBounds(doc->GetPageList());
        ASSERT_EQ(r.x1 - r.x0, F(c.w));
        view->ZoomToPage();
        const FixedRect grown = view->GetLastZoomToPageRect();
        // 3276/65536 of the extent on each side: 49.99 of 1000 units.
        const Fixed a = FixedMul(F(c.w), 3276), b = FixedMul(F(c.h), 3276);
        EXPECT_EQ(grown.x0, r.x0 - a);
        EXPECT_EQ(grown.x1, r.x1 + a);
        EXPECT_EQ(grown.y0, r.y0 - b);
        EXPECT_EQ(grown.y1, r.y1 + b);
        if (c.w == 1000) {
            EXPECT_NEAR(D(a), 50, 0.02);
        }
        const Fixed expected =
            c.clamped ? GrafView::ZoomTableValue(GrafView::ZoomLastIndex()) : link->ZoomForRect(grown);
        EXPECT_EQ(view->GetZoom(), expected);
    }
}

TEST_F(ViewPageCommands, DisplayModesSetTheThreeViewFlags) {
    // The view flags: 0 keyline, 4 fast drawing, 3 web.
    const struct {
        int16_t mode;
        bool keyline, fast, web;
    } cases[] = {
        {kDrawWeb, false, false, true},        {kDrawPreview, false, false, false},
        {kDrawKeyline, true, false, false},    {kDrawFastKeyline, true, true, false},
        {kDrawFastPreview, false, true, false},
    };
    for (const auto& c : cases) {
        view->SetDisplayMode(c.mode);
        EXPECT_EQ(doc->GetViewFlag(view.get(), 0), c.keyline) << c.mode;
        EXPECT_EQ(doc->GetViewFlag(view.get(), 4), c.fast) << c.mode;
        EXPECT_EQ(doc->GetViewFlag(view.get(), 3), c.web) << c.mode;
    }
    // Another mode changes no flag.
    view->SetDisplayMode(kDrawWeb);
    view->SetDisplayMode(5);
    EXPECT_FALSE(doc->GetViewFlag(view.get(), 0));
    EXPECT_FALSE(doc->GetViewFlag(view.get(), 4));
    EXPECT_TRUE(doc->GetViewFlag(view.get(), 3));
}

TEST_F(ViewPageCommands, PointCommandsWithoutSelectedPointsChangeNothing) {
    OPtr<Path> path(NewRectPath(FixedRect{F(10), F(10), F(50), F(50)}));
    Add(path.get());
    OPtr<MList> list(NewMList(classid::kElement));
    list->Append(path.get());
    doc->SetSelection(list.get(), true);
    const int32_t position = Position();
    view->AssocSelection(1);
    view->AssocSelection(static_cast<int16_t>(0x8001));
    view->RetractHandle(true);
    view->RetractHandle(false);
    EXPECT_EQ(Position(), position);
    // With a selected point the type changes as one command.
    path->MarkSelected(1, true);
    view->AssocSelection(1);
    EXPECT_EQ(Position(), position + 1);
    EXPECT_EQ(path->GetShortProp(PropName(Prop::kPointType), 1), 1);
    // Opening the path.
    view->SetPathsClosed(false);
    EXPECT_EQ(path->GetShortProp(PropName(Prop::kClosed), 0), 0);
}

TEST_F(ViewPageCommands, TheSpecialCharacterCommandsTypeTheirCharacters) {
    const struct {
        int32_t id;
        char16_t character;
    } cases[] = {{272, 31},      {280, 11},      {281, 0x2028}, {282, 0x2003}, {283, 0x2002}, {284, 0x2014},
                 {285, 0x2013}, {320, 0x00A0}, {340, 0x2009}, {271, 0},      {341, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GrafView::SpecialCharacterForCommand(c.id), c.character) << c.id;
    // Without an in-place editor nothing is typed.
    EXPECT_EQ(view->TypeCharacter(0x2014), 0);
}

TEST_F(ViewPageCommands, AddPageAtCornerTakesTheSquareCutToTheBoundsAndTheView) {
    const std::vector<Object*> pages = Pages(1);
    ASSERT_EQ(pages.size(), 1u);
    doc->SetValue("CurrentPage", pages[0]);
    view->ZoomToObject(nullptr);
    // Zoomed out, so that the square of side 3232.8 meets the view.
    view->ZoomTo(false, FixedRect{}, FixedPoint{F(300), F(300)}, -4);
    FixedRect visible{};
    ASSERT_TRUE(view->GetVisibleDocRect(&visible));
    // Without an application board the view itself is the active view.
    const FixedRect page = PageGetRect(pages[0]);
    FixedRect bounds{};
    doc->GetBounds(&bounds);
    const Fixed side = (kPasteboardMax - kPasteboardMin) / 5;
    EXPECT_NEAR(D(side), 3232.8, 0.0001);
    const FixedRect square{std::max(page.x0, visible.x0), std::max(page.y0, visible.y0),
                           std::min({page.x0 + side, bounds.x1, visible.x1}),
                           std::min({page.y0 + side, bounds.y1, visible.y1})};
    const FixedRect area = view->AddPageAtCornerArea(pages[0]);
    EXPECT_EQ(V(area), V(square));
    // A view far from the page: its own area.
    view->ZoomTo(false, FixedRect{}, FixedPoint{F(9000), F(9000)}, 6);
    ASSERT_TRUE(view->GetVisibleDocRect(&visible));
    if (visible.x0 > page.x0 + side || visible.y0 > page.y0 + side) {
        EXPECT_EQ(V(view->AddPageAtCornerArea(pages[0])), V(visible));
    }
}

}  // namespace
}  // namespace iw::tooltest
