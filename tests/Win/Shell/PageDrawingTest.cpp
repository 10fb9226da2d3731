// Pages of a new document drawn in its window, driven through the menu
// commands as a user drives them: View > Pages > Add Page puts the new page
// beside the current one; every page shows its black outline on the white
// pasteboard, and the area beyond the pasteboard's edge is grey, in each
// display mode of the view; Fit Page and Fit All bring the pages into the
// window with their 5 % margins. Pixels are read back from the window and
// compared with where the view's own conversions put the pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Core/Command/PageCmd.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Pages.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawInfo.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/IWWindow.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "tests/support/WindowPixels.h"
#include "tests/Win/Shell/AppHarness.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace iw::pagedrawing_test {

namespace fs = std::filesystem;

constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
double D(Fixed v) { return FixedToDouble(v); }

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBeyondPasteboard = 0xC0C0C0;  // grey 0xC000

// Menu commands.
constexpr uint32_t kFileNew = 293;
constexpr uint32_t kAddPage = 706;
constexpr uint32_t kFitPage = 275;
constexpr uint32_t kFitAll = 388;
constexpr uint32_t kZoom6 = 433;
constexpr uint32_t kKeyline = 311;
constexpr uint32_t kFast = 577;
constexpr uint32_t kWeb = 702;

struct DeviceBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class PageDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    void SetUp() override {
        dir = apptest::MakeScratchSettings("iw-pagedraw");
        started = apptest::StartFreshApplication();
        frame = started.frame;
        app = started.app;
        plat::show(frame, plat::SW_SHOW);
        plat::setPos(frame, 0, {0, 0, 900, 700}, plat::SWP_NOZORDER);
    }
    void TearDown() override {
        apptest::CloseApplication(started);
        apptest::RemoveScratchSettings(dir);
    }

    // File > New, its window at the tests' size.
    void NewDocument() {
        Command(kFileNew);
        view = ObjectCast<GrafView>(app->GetValue(AppKey("ActiveView")));
        ASSERT_NE(view, nullptr);
        doc = view->GetDocMan();
        ASSERT_NE(doc, nullptr);
        MList* windows = doc->GetWindowList();
        ASSERT_TRUE(windows && windows->Count() == 1);
        auto* window = dynamic_cast<IWWindow*>(windows->At(0));
        ASSERT_NE(window, nullptr);
        hwnd = window->GetWindowAide()->GetHWND();
        plat::setPos(hwnd, 0, {0, 0, 600, 450}, plat::SWP_NOZORDER);
    }
    void Command(uint32_t id) { plat::send(frame, plat::Ev::Command, id, id, 0); }
    void PaintAll() {
        plat::invalidate(hwnd, static_cast<const plat::Rect*>(nullptr), false);
        plat::Event e;
        e.window = hwnd;
        e.kind = plat::Ev::Paint;
        plat::dispatch(e);
    }
    fwtest::WindowPixels Shot() {
        PaintAll();
        return fwtest::SnapshotWindow(hwnd);
    }
    MList* Pages() const { return doc->GetPageList(); }
    Object* CurrentPage() const { return doc->GetValue("CurrentPage"); }
    FixedRect Visible() const {
        FixedRect visible{};
        EXPECT_TRUE(view->GetVisibleDocRect(visible));
        return visible;
    }
    // The window pixels of a document rectangle (right and bottom the
    // pixels just past it), through the view's conversion.
    DeviceBox ToDevice(const FixedRect& r) const {
        FixedRect device{};
        view->GetViewAide()->ConvertRectTo(nullptr, r, &device);
        const int32_t height = plat::clientRect(hwnd).height();
        return DeviceBox{FixedRoundWhole(device.x0) >> 16, height - (FixedRoundWhole(device.y1) >> 16),
                         FixedRoundWhole(device.x1) >> 16, height - (FixedRoundWhole(device.y0) >> 16)};
    }
    // Whether a pixel of the colour lies within one pixel of (x, y).
    static bool Near(const fwtest::WindowPixels& img, int32_t x, int32_t y, uint32_t colour) {
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if ((img.pixel(x + dx, y + dy) & 0xFFFFFF) == colour)
                    return true;
        return false;
    }
    static uint32_t At(const fwtest::WindowPixels& img, int32_t x, int32_t y) { return img.pixel(x, y) & 0xFFFFFF; }

    // The fitted rectangle grown by 5 % of its size on each side lies in
    // the visible area, which is no larger than the zoom that fits needs.
    void ExpectFitted(const FixedRect& fitted, const std::string& what) {
        const double mx = D(fitted.x1 - fitted.x0) * 3276.0 / 65536.0;
        const double my = D(fitted.y1 - fitted.y0) * 3276.0 / 65536.0;
        const FixedRect v = Visible();
        const double tolerance = 2 * D(view->GetPixelSize()) + 0.01;
        EXPECT_LE(D(v.x0), D(fitted.x0) - mx + tolerance) << what;
        EXPECT_GE(D(v.x1), D(fitted.x1) + mx - tolerance) << what;
        EXPECT_LE(D(v.y0), D(fitted.y0) - my + tolerance) << what;
        EXPECT_GE(D(v.y1), D(fitted.y1) + my - tolerance) << what;
        const double spareX = D(v.x1 - v.x0) - D(fitted.x1 - fitted.x0) - 2 * mx;
        const double spareY = D(v.y1 - v.y0) - D(fitted.y1 - fitted.y0) - 2 * my;
        EXPECT_LE(std::min(spareX, spareY), 2 * tolerance) << what << ": the zoom does not fit";
    }
    // The pages' boxes with the room of their shadows below and to the
    // right (the page elements' boxes): what Fit All fits.
    FixedRect AllPagesBox() const {
        FixedRect all = kDrawEmptyRect;
        for (int32_t i = 0; i < Pages()->Count(); ++i) {
            const FixedRect r = PageGetRect(Pages()->At(i));
            const Fixed shadow = 32 * kFixedOne;
            all = FixedRect{std::min(all.x0, r.x0), std::min(all.y0, r.y0 - shadow), std::max(all.x1, r.x1 + shadow),
                            std::max(all.y1, r.y1)};
        }
        return all;
    }

    // Every page of the list inside the window shows its outline: black at
    // a quarter, the middle and three quarters of each edge, white inside.
    void ExpectOutlines(const fwtest::WindowPixels& img, const std::string& what) {
        for (int32_t i = 0; i < Pages()->Count(); ++i) {
            const DeviceBox b = ToDevice(PageGetRect(Pages()->At(i)));
            ASSERT_GE(b.left, 0) << what << " page " << i << " is not in the window";
            ASSERT_GE(b.top, 0) << what << " page " << i;
            ASSERT_LT(b.right, img.width) << what << " page " << i;
            ASSERT_LT(b.bottom, img.height) << what << " page " << i;
            for (double t : {0.25, 0.5, 0.75}) {
                const int32_t x = b.left + int32_t(std::lround((b.right - b.left) * t));
                const int32_t y = b.top + int32_t(std::lround((b.bottom - b.top) * t));
                EXPECT_TRUE(Near(img, b.left, y, kBlack)) << what << " page " << i << " left edge at " << y;
                EXPECT_TRUE(Near(img, b.right - 1, y, kBlack)) << what << " page " << i << " right edge at " << y;
                EXPECT_TRUE(Near(img, x, b.top, kBlack)) << what << " page " << i << " top edge at " << x;
                EXPECT_TRUE(Near(img, x, b.bottom - 1, kBlack)) << what << " page " << i << " bottom edge at " << x;
            }
            EXPECT_EQ(At(img, (b.left + b.right) / 2, (b.top + b.bottom) / 2), kWhite) << what << " page " << i;
        }
    }

    fs::path dir;
    apptest::StartedApp started;
    IwApp* app = nullptr;
    plat::WindowId frame = 0;
    DocMan* doc = nullptr;
    plat::WindowId hwnd = 0;
    GrafView* view = nullptr;
};

// Add Page: a page like the current one, to its right with the tops
// aligned and the pages' 216-point gap, on the 36-point grid; it becomes
// the current page. A second Add Page goes on along the row.
TEST_F(PageDrawing, AnAddedPageStandsBesideTheCurrentOne) {
    ASSERT_NO_FATAL_FAILURE(NewDocument());
    for (int32_t added = 1; added <= 2; ++added) {
        Object* before = CurrentPage();
        ASSERT_NE(before, nullptr);
        const FixedRect was = PageGetRect(before);
        Command(kAddPage);
        ASSERT_EQ(Pages()->Count(), 1 + added);
        Object* page = CurrentPage();
        ASSERT_NE(page, before);
        const FixedRect r = PageGetRect(page);
        EXPECT_EQ(r.x1 - r.x0, was.x1 - was.x0);
        EXPECT_EQ(r.y1 - r.y0, was.y1 - was.y0);
        EXPECT_EQ(r.y1, was.y1) << "page " << added << " tops aligned";
        const double gapRoundedUp = std::ceil((D(was.x1) + 216.0) / 36.0) * 36.0;
        EXPECT_DOUBLE_EQ(D(r.x0), gapRoundedUp) << "page " << added;
    }
}

// Duplicate Page at the zoom Fit Page leaves: the visible area holds only
// the page, and the copy goes beside it as an added page does, not to the
// pasteboard's top row; Fit All then shows both with their margins.
TEST_F(PageDrawing, ADuplicatedPageStandsBesideTheCurrentOne) {
    ASSERT_NO_FATAL_FAILURE(NewDocument());
    Command(kFitPage);
    Object* source = CurrentPage();
    const FixedRect was = PageGetRect(source);
    Command(708);  // Duplicate Page
    ASSERT_EQ(Pages()->Count(), 2);
    Object* copy = CurrentPage();
    ASSERT_NE(copy, source);
    const FixedRect r = PageGetRect(copy);
    EXPECT_EQ(r.y1, was.y1);
    EXPECT_DOUBLE_EQ(D(r.x0), std::ceil((D(was.x1) + 216.0) / 36.0) * 36.0);
    Command(kFitAll);
    EXPECT_GE(view->GetZoom(), GrafView::ZoomTableValue(GrafView::ZoomFirstIndex()));
    ExpectFitted(AllPagesBox(), "Fit All");
    ExpectOutlines(Shot(), "Fit All");
}

// Fit Page fits the current page and Fit All every page, each grown by 5 %
// of its size on each side: the fitted rectangle's edges lie inside the
// window, one pair on the window's edges (the zoom that fits), and the
// drawing shows every page's outline there. Pages of several paper kinds,
// in both orientations, with a generated size among them.
TEST_F(PageDrawing, FitPageAndFitAllShowThePagesWithTheirMargins) {
    struct Paper {
        int32_t kind;
        bool landscape;
        double width, height;  // kind 0 only
    };
    std::mt19937 random(81);
    std::uniform_real_distribution<double> side(36.0, 1400.0);
    const std::vector<Paper> papers = {{2, false, 0, 0},
                                       {3, true, 0, 0},
                                       {10, false, 0, 0},
                                       {8, true, 0, 0},
                                       {0, false, side(random), side(random)},
                                       {0, true, side(random), side(random)}};
    for (const Paper& paper : papers) {
        // A new document whose page is changed to the paper, as the page
        // commands change it; then Add Page.
        apptest::CloseAllDocuments(app);
        ASSERT_NO_FATAL_FAILURE(NewDocument());
        Object* first = Pages()->At(0);
        Fixed w = F(paper.width), h = F(paper.height);
        if (paper.kind != 0)
            PaperSize(paper.kind, paper.landscape, &w, &h);
        OPtr<Object> changed(first->Clone());
        PutTagFixed(changed.get(), tag::kPageWidth, w);
        PutTagFixed(changed.get(), tag::kPageHeight, h);
        PutTagInt(changed.get(), tag::kPageKind, paper.kind);
        OPtr<AssocCmd> modify = ModifyPageCmd(doc, GetCommandName(82), first, changed.get(), false);
        ASSERT_TRUE(modify);
        doc->DoCommand(modify.get());
        doc->SetCurrent("CurrentPage", changed.get());
        ASSERT_EQ(PageGetRect(Pages()->At(0)).x1 - PageGetRect(Pages()->At(0)).x0, w);
        Command(kAddPage);
        ASSERT_EQ(Pages()->Count(), 2) << paper.kind;
        const std::string what = "kind " + std::to_string(paper.kind) + " " + std::to_string(D(w)) + " x " +
                                 std::to_string(D(h));

        Command(kFitPage);
        ExpectFitted(PageGetRect(CurrentPage()), what + " Fit Page");
        {
            const fwtest::WindowPixels img = Shot();
            const DeviceBox b = ToDevice(PageGetRect(CurrentPage()));
            EXPECT_TRUE(Near(img, b.left, (b.top + b.bottom) / 2, kBlack)) << what << " Fit Page";
            EXPECT_TRUE(Near(img, (b.left + b.right) / 2, b.top, kBlack)) << what << " Fit Page";
        }

        Command(kFitAll);
        ExpectFitted(AllPagesBox(), what + " Fit All");
        ExpectOutlines(Shot(), what + " Fit All");
    }
}

// Pages at opposite corners of the pasteboard are further apart than the
// window shows at the zoom table's smallest entry: Fit All still fits them,
// below that entry, and both outlines show.
TEST_F(PageDrawing, FitAllFitsPagesAtOppositeCornersOfThePasteboard) {
    ASSERT_NO_FATAL_FAILURE(NewDocument());
    Command(kAddPage);
    ASSERT_EQ(Pages()->Count(), 2);
    Object* moved = CurrentPage();
    const FixedRect r = PageGetRect(moved);
    OPtr<AssocCmd> move = MovePageCmd(doc, GetCommandName(85), moved, F(15876) - r.x1, F(15876) - r.y1, false, nullptr);
    ASSERT_TRUE(move);
    doc->DoCommand(move.get());
    ASSERT_EQ(PageGetRect(moved).x1, F(15876));
    Command(kFitAll);
    EXPECT_LT(view->GetZoom(), GrafView::ZoomTableValue(GrafView::ZoomFirstIndex()));
    ExpectFitted(AllPagesBox(), "Fit All");
    ExpectOutlines(Shot(), "Fit All");
    // Zooming in from there goes back into the table.
    Command(kZoom6);
    EXPECT_EQ(view->GetZoom(), GrafView::ZoomTableValue(GrafView::ZoomFirstIndex()));
}

// In every display mode of the view, chosen through the View menu: the
// pages' outlines after Fit All, the white pasteboard between the pages,
// and at 6 % the grey beyond the pasteboard's bottom-left corner.
TEST_F(PageDrawing, PagesAndThePasteboardEdgeShowInEveryDisplayMode) {
    ASSERT_NO_FATAL_FAILURE(NewDocument());
    Command(kAddPage);
    ASSERT_EQ(Pages()->Count(), 2);
    struct Step {
        uint32_t command;  // 0: as the document opens
        int16_t mode;
        const char* name;
    };
    const Step steps[] = {{0, kDrawPreview, "preview"},
                          {kKeyline, kDrawKeyline, "keyline"},
                          {kFast, kDrawFastKeyline, "fast keyline"},
                          {kKeyline, kDrawFastPreview, "fast preview"},
                          {kWeb, kDrawWeb, "web"}};
    for (const Step& step : steps) {
        if (step.command)
            Command(step.command);
        ASSERT_EQ(view->GetDrawMode(), step.mode) << step.name;
        Command(kFitAll);
        const fwtest::WindowPixels img = Shot();
        ExpectOutlines(img, step.name);
        // Between the two pages: the pasteboard, white.
        const FixedRect a = PageGetRect(Pages()->At(0));
        const FixedRect b = PageGetRect(Pages()->At(1));
        const FixedRect left = a.x0 < b.x0 ? a : b;
        const FixedRect right = a.x0 < b.x0 ? b : a;
        const DeviceBox l = ToDevice(left), r = ToDevice(right);
        EXPECT_EQ(At(img, (l.right + r.left) / 2, (l.top + l.bottom) / 2), kWhite) << step.name;

        // 6 % around the pasteboard's bottom-left corner (-36, -36).
        Command(kZoom6);
        view->GetAideLink()->ZoomAtPoint(view->GetZoom(), FixedPoint{F(-36), F(-36)});
        const fwtest::WindowPixels edge = Shot();
        const DeviceBox corner = ToDevice(FixedRect{F(-36), F(-36), F(-36), F(-36)});
        ASSERT_GT(corner.left, 40) << step.name;
        ASSERT_LT(corner.top, edge.height - 40) << step.name;
        EXPECT_EQ(At(edge, corner.left + 30, corner.top - 30), kWhite) << step.name << ": on the pasteboard";
        EXPECT_EQ(At(edge, corner.left - 30, corner.top - 30), kBeyondPasteboard) << step.name << ": left of it";
        EXPECT_EQ(At(edge, corner.left + 30, corner.top + 30), kBeyondPasteboard) << step.name << ": below it";
        EXPECT_EQ(At(edge, corner.left - 30, corner.top + 30), kBeyondPasteboard) << step.name << ": beyond the corner";
    }
}

}  // namespace iw::pagedrawing_test
