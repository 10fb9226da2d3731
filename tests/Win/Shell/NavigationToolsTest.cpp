// The hand, zoom, guide and origin tools in a document window of the
// running application, driven by the window's own mouse and key events:
// where the document lands under the pointer is read back through the
// view's device mapping, guides through the page's guides element and its
// guide figures, the origin through the page record.

#include <gtest/gtest.h>

#include <string>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "Win/View/ViewCommands.h"
#include "Core/Command/LockCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Object/IWFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/UnitHandler.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropertyNames.h"
#include "Win/Framework/FileLocations.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/Shell/AppServices.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/IWWindow.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "tests/Win/Shell/AppHarness.h"
#include "tests/support/DialogDriver.h"
#include "Win/Panels/GuideDialogMgr.h"
#include "Win/Panels/GuideDialogs.h"
#include "tests/support/WindowPixels.h"
#include "support/DocumentBuilders.h"
#include "tools/DragGuideTool.h"
#include "tools/GuideTools.h"
#include "tools/HandTool.h"
#include "tools/MagnifyTool.h"
#include "tools/OriginTool.h"
#include "tools/ToolInstances.h"

namespace iw {
namespace {

namespace fs = std::filesystem;

// Converts a number to 16.16 fixed point, rounding halves away from zero because the cast itself
// truncates: F(1.5) is 98304, and a negative value gets -0.5 so that it rounds by the same rule.
// Being constexpr it can build kSquare.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
// The inverse of F, used so that failures print in points. A double holds any 32-bit fixed value
// exactly, so tests may compare D values with EXPECT_EQ.
double D(Fixed v) { return FixedToDouble(v); }
// The corners are x0, y0, x1, y1 with y running up. The middle is (150, 150), which is why so many
// tests grab or centre on that point.
constexpr FixedRect kSquare{F(100), F(100), F(200), F(200)};

class NavigationTools : public ::testing::Test {
protected:
    // Runs once before the first test of a suite. GuidesDialog and NavigationToolsAtZoom inherit
    // it, so it runs again for each of those suites.
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    // The order matters: the current folder is read before Open can change it, the scratch
    // settings exist before the application starts, and the alert helper is running before a
    // document is opened.
    void SetUp() override {
        // Opening a document makes its folder the current one; the folder
        // goes with the test, so the current folder is put back.
        std::error_code ec;
        // The error_code overload reports a missing current folder instead of throwing; the
        // temporary folder then stands in, so TearDown has somewhere to go back to.
        cwd = fs::current_path(ec);
        if (ec)
            cwd = fs::temp_directory_path();
        dir = apptest::MakeScratchSettings("iw-navtools");
        started = apptest::StartFreshApplication();
        aide = started.aide;
        app = started.app;
        plat::show(started.frame, plat::SW_SHOW);
        plat::setPos(started.frame, 0, {0, 0, 900, 700}, plat::SWP_NOZORDER);
        // Both flags are shared pointers because the alert helper holds them too; TearDown ends
        // the helper by setting stopAlerts.
        alertsSeen = std::make_shared<int>(0);
        stopAlerts = std::make_shared<bool>(false);
        apptest::ConfirmAlertsUntil(alertsSeen, stopAlerts);
        // A fatal assertion inside Open only returns from Open. This wrapper makes SetUp fail as
        // well, and the test framework then skips the test body but still runs TearDown.
        ASSERT_NO_FATAL_FAILURE(Open());
    }

    void TearDown() override {
        // Lets go of whatever modifier a test left pressed, so that it cannot change how the next
        // test's clicks are read.
        for (uint32_t vk : {plat::VK_SHIFT, plat::VK_MENU, plat::VK_CONTROL, plat::VK_SPACE})
            plat::testing::setAsyncKey(vk, false);
        // The pointer is still null when SetUp stopped before creating it, as TearDown runs in
        // that case too.
        if (stopAlerts)
            *stopAlerts = true;
        apptest::CloseApplication(started);
        std::error_code ec;
        // Must come before the scratch folder is removed: Windows refuses to delete a folder that
        // is the current one of a running process.
        fs::current_path(cwd, ec);
        apptest::RemoveScratchSettings(dir);
    }

    // A native document with one red square on its first page.
    std::string WriteSquare() {
        // This document serves only to produce the file and is released when the function returns.
        // The header, block and layer below are plain pointers into it, so they are good only as
        // long as d lives.
        OPtr<IWDoc> d(IWDoc::Create(nullptr, nullptr));
        d->NewContent(false);
        auto* header = dynamic_cast<IWDocHeader*>(d->GetRoot());
        auto* block = dynamic_cast<Block*>(header->GetBlock());
        Layer* layer = block->GetDefaultLayer();
        // Full magenta and yellow with no cyan or black give the red; 65535 is a full component.
        OPtr<Color6> red(testdoc::SharedCmyk(0, 65535, 65535, 0));
        OPtr<Path> square(NewRectPath(kSquare));
        OPtr<BasicFill> fill(MakeBasicFill(red.get()));
        square->SetAttr(PropKey(Key::kFill), fill.get());
        square->AddTo(layer, kAppendIndex);
        const std::string path = (dir / "square.iw10").string();
        OPtr<IWFile> file = NewIWFile(path, nullptr);
        // The lookup gives a list of writers for the data type, and the first entry does the
        // writing.
        MList* writers = WritersFor(AppKey("DataTypeIPTC"));
        EXPECT_TRUE(writers && writers->Count() > 0);
        WriteDocumentSafely(file.get(), dynamic_cast<Writer*>(writers->At(0)), AppKey("DataTypeIPTC"), header);
        return path;
    }

    // Writes the square, opens it as a user's file would be opened, then walks from the
    // application down to the view: document list, blackboard, document manager, first window, its
    // document view. Every step is asserted, since the tests use these pointers without checking
    // them.
    void Open() {
        OPtr<IWFile> file = OpenIWFileAtPath(WriteSquare());
        ASSERT_TRUE(file);
        ASSERT_NO_THROW(aide->OpenFileIntoDocument(file.get()));
        auto* docs = dynamic_cast<MList*>(app->GetValue(AppKey("DocList")));
        // Exactly one document must be open, otherwise entry 0 might not be the square just
        // written.
        ASSERT_TRUE(docs && docs->Count() == 1);
        auto* board = dynamic_cast<BlackBoard*>(docs->At(0));
        doc = board ? dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan"))) : nullptr;
        ASSERT_NE(doc, nullptr);
        window = dynamic_cast<IWWindow*>(doc->GetWindowList()->At(0));
        ASSERT_NE(window, nullptr);
        hwnd = window->GetWindowAide()->GetHWND();
        // A fixed window size keeps the visible area, and with it the fitted zooms and the
        // pasteboard in view, the same from run to run.
        plat::setPos(hwnd, 0, {0, 0, 520, 420}, plat::SWP_NOZORDER);
        view = dynamic_cast<GrafView*>(GetWindowDocumentView(window));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetViewAide(), nullptr);
        MList* pages = doc->GetPageList();
        ASSERT_TRUE(pages && pages->Count() > 0);
        page = pages->At(0);
        // Read once here. Tests that add pages ask PageGetRect for those pages themselves.
        pageRect = PageGetRect(page);
        // The page's middle at 100 %, so that the whole square and room
        // around it are in view.
        view->GetAideLink()->ZoomAtPoint(kFixedOne, FixedPoint{F(150), F(150)});
        Paint();
    }
    // Marks the whole client area as dirty and hands the paint event straight to the window, so
    // the drawing is done when this returns and no message loop has to turn first.
    void Paint() {
        plat::invalidate(hwnd, static_cast<const plat::Rect*>(nullptr), false);
        plat::Event e;
        e.window = hwnd;
        e.kind = plat::Ev::Paint;
        plat::dispatch(e);
    }
    // The window pixel of a document point (y down).
    plat::Point PixelOf(FixedPoint p) const {
        // The view's mapping gives device coordinates with y counted up from the bottom of the
        // client area, while window pixels count down from the top. With a client height of 400, a
        // device y of 150 becomes pixel row 250. The answer holds only until the view scrolls or
        // zooms.
        FixedPoint device{};
        view->GetViewAide()->ConvertPointTo(nullptr, p.x, p.y, &device);
        const int32_t height = plat::clientRect(hwnd).height();
        // Each coordinate is rounded to a whole number while still in fixed point; the shift by 16
        // then only drops a fraction that is already zero.
        return plat::Point{FixedRoundWhole(device.x) >> 16, height - (FixedRoundWhole(device.y) >> 16)};
    }
    // A mouse event at a window pixel, the left button (or the right one),
    // with the keys of the word held as the event says.
    void MouseAt(plat::Ev kind, plat::Point px, bool right = false) {
        const uint32_t button = right ? uint32_t{plat::MK_RBUTTON} : uint32_t{plat::MK_LBUTTON};
        // The word tells which buttons are down after the event, so a release carries 0. Shift and
        // Alt are not in it: tests set them with setAsyncKey.
        const uint32_t keys = kind == plat::Ev::ButtonUp ? 0u : button;
        // A motion names no button, hence key 0; presses and releases name the one that changed.
        plat::send(hwnd, kind, kind == plat::Ev::MouseMove ? 0u : (right ? plat::VK_RBUTTON : plat::VK_LBUTTON), keys,
                   plat::makeLparam(px.x, px.y));
    }
    // A press, motions in steps to each pixel and the release at the last.
    void DragPixels(std::vector<plat::Point> points) {
        // Needs at least one point. The first is only the press and the last is both a motion and
        // the release, so passing the same pixel twice makes a click without movement.
        MouseAt(plat::Ev::ButtonDown, points.front());
        for (size_t i = 1; i < points.size(); ++i)
            MouseAt(plat::Ev::MouseMove, points[i]);
        MouseAt(plat::Ev::ButtonUp, points.back());
    }
    // All points are turned into pixels before the first event. Converting them during the drag
    // would go wrong as soon as the tool scrolls or zooms the view.
    void Drag(std::vector<FixedPoint> points) {
        std::vector<plat::Point> px;
        for (FixedPoint p : points)
            px.push_back(PixelOf(p));
        DragPixels(px);
    }
    // Stores the choice and then refreshes, so that the active tool is worked out again from the
    // choice and the keys held at that moment.
    void Choose(Object* tool) {
        app->SetValue(AppKey("SelectedTool"), tool);
        app->RefreshToolCursor();
    }
    // Not the same key as the one Choose sets: a held key may put another tool in force while the
    // selected one stays, as the Space test shows.
    Object* Active() const { return app->GetValue(AppKey("ActiveTool")); }
    // The page's top-left corner region at 100 %, with pasteboard above and
    // left of the page in view; Top(dx, dy) is the point dx right of the
    // page's left edge and dy below its top edge.
    void ShowPageTopLeft() {
        // Puts the point 150 right of and 120 below the page's corner in the middle of the window.
        // What lies further left and up than that fills with pasteboard, which the off-page drops
        // need.
        view->GetAideLink()->ZoomAtPoint(kFixedOne, Top(150, 120));
        Paint();
    }
    // Document y runs up, so the top edge is y1 and going down subtracts: on a page whose y1 is
    // 792, Top(0, 100).y is 692.
    FixedPoint Top(double dx, double dy) const { return FixedPoint{pageRect.x0 + F(dx), pageRect.y1 - F(dy)}; }
    // Takes the first element of the default layer, so it is valid only while the square is still
    // there. A test that converts or moves it must read the box first.
    FixedRect SquareBox() {
        FixedRect box{};
        doc->GetDefaultLayer()->GetElem(0)->GetBBox(0, &box);
        return box;
    }
    // The position in the command stack, or -1 without a stack. Tests compare it before and after
    // an action: the same value means nothing was recorded, one more means a single command.
    int32_t UndoDepth() {
        CommandStack* stack = doc->GetCommandStack();
        return stack ? stack->GetPosition() : -1;
    }

    // --- Guides
    Element* Group() { return ObjectCast<Element>(PageGetGuideGroup(page)); }
    // Fetched from the page on every call and not kept. It may be null, which RunPositions counts
    // as no guides.
    Guides* Runs() { return ObjectCast<Guides>(PageGetGuides(page)); }
    // Index -1 asks for a new guide instead of naming an existing one, and the coordinate of the
    // other direction is passed as 0. It goes through DoCommand, so it takes one undo step that
    // tests must count. Callers wrap it because its assertion only leaves this helper.
    void AddGuide(Fixed at, bool vertical) {
        OPtr<GuidesCmd> cmd(GuidesCmd::Create(doc, GetCommandName(kGuideCommandItem), Group(),
                                              vertical ? at : 0, vertical ? 0 : at, -1, vertical));
        ASSERT_TRUE(cmd);
        doc->DoCommand(cmd.get());
    }
    // The positions of one run of the guides element, and of the guide
    // figures of that direction (each figure's two points checked to lie
    // on its line across the page).
    std::vector<double> RunPositions(bool vertical) {
        std::vector<double> out;
        Fixed v = 0;
        // GetGuideValue returns false for the first index past the run, which ends the loop; a
        // page without a guides element gives an empty list.
        for (int32_t i = 0; Runs() && Runs()->GetGuideValue(i, vertical, &v); ++i)
            out.push_back(D(v));
        // Sorted, so that the tests depend on which guides exist and not on the order in which
        // they are stored.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Reads the same guides from the second place that holds them, the figures in the guide group.
    // Type 0 is a vertical figure and 1 a horizontal one; figures of any other type, such as path
    // guides, are passed over.
    std::vector<double> FigurePositions(bool vertical) {
        std::vector<double> out;
        for (int32_t i = 0; Group() && i < CountGuides(Group()); ++i) {
            Element* figure = FindNthGuide(Group(), i);
            int32_t type = -1;
            Fixed position = 0;
            GetGuideInfo(figure, nullptr, &position, nullptr, &type);
            if (type != (vertical ? 0 : 1))
                continue;
            FixedRect box{};
            // A straight guide's box has no thickness: for a vertical one x0 and x1 both equal the
            // position, and its height is the page's height.
            figure->GetBBox(2, &box);
            EXPECT_EQ(vertical ? box.x0 : box.y0, position);
            EXPECT_EQ(vertical ? box.x1 : box.y1, position);
            EXPECT_EQ(vertical ? box.y1 - box.y0 : box.x1 - box.x0,
                      vertical ? pageRect.y1 - pageRect.y0 : pageRect.x1 - pageRect.x0)
                << "the figure spans the page";
            out.push_back(D(position));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Both readings of the guides agree and equal the expected positions.
    void ExpectGuides(bool vertical, std::vector<double> expected) {
        // Lets callers give positions in any order. The comparison that follows is exact, so a
        // guide off by 1/65536 of a point, or present in only one of the two places, fails.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(RunPositions(vertical), expected);
        EXPECT_EQ(FigurePositions(vertical), expected);
    }

    fs::path dir, cwd;
    std::shared_ptr<int> alertsSeen;
    // Shared with the alert helper, which may still look at it after the fixture has let go of its
    // own reference.
    std::shared_ptr<bool> stopAlerts;
    apptest::StartedApp started;
    // This and the pointers below are borrowed from the running application. They must not be used
    // after CloseApplication.
    IwAppAide* aide = nullptr;
    IwApp* app = nullptr;
    DocMan* doc = nullptr;
    IWWindow* window = nullptr;
    plat::WindowId hwnd = 0;
    GrafView* view = nullptr;
    Object* page = nullptr;
    // The first page's rectangle in document points, y0 at the bottom and y1 at the top, as it was
    // when the document was opened.
    FixedRect pageRect{};
};

// --- Hand

TEST_F(NavigationTools, TheHandKeepsTheGrabbedPointUnderThePointerAndNeverMovesTheArtwork) {
    Choose(GetHandTool());
    ASSERT_EQ(Active(), GetHandTool());
    ASSERT_EQ(GetHandTool()->GetClassId(), classid::kHandTool);
    const FixedRect before = SquareBox();
    // Taken after the tool is chosen, so only commands recorded by the drags themselves could
    // change it.
    const int32_t depth = UndoDepth();
    const struct {
        int dx, dy;
    } rows[] = {{40, 25}, {-60, 10}, {0, -35}, {3, 1}};
    // The view is not put back between rows, so each drag starts from where the last one left it.
    // That is why the grabbed point's pixel is worked out anew in every pass.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.dx) + "," + std::to_string(row.dy));
        const FixedPoint grabbed{F(150), F(150)};
        const plat::Point at = PixelOf(grabbed);
        FixedRect visibleBefore{};
        ASSERT_TRUE(view->GetVisibleDocRect(&visibleBefore));
        // In four steps, as the mouse reports a drag.
        std::vector<plat::Point> path{at};
        // Integer steps that always end on the full distance, since k = 4 gives dx * 4 / 4. For dx
        // = 40 they are 10, 20, 30, 40; for the row (3, 1) the x steps are 0, 1, 2, 3 and the y
        // steps 0, 0, 0, 1, so motions that change nothing are covered too.
        for (int k = 1; k <= 4; ++k)
            path.push_back(plat::Point{at.x + row.dx * k / 4, at.y + row.dy * k / 4});
        DragPixels(path);
        const plat::Point now = PixelOf(grabbed);
        // One pixel of slack, because both ends of the comparison were rounded to whole pixels.
        EXPECT_NEAR(now.x, at.x + row.dx, 1) << "the grabbed point followed the pointer";
        EXPECT_NEAR(now.y, at.y + row.dy, 1);
        FixedRect visibleAfter{};
        ASSERT_TRUE(view->GetVisibleDocRect(&visibleAfter));
        // Window y runs down, document y up: the view moved against the
        // pointer by the dragged distance.
        EXPECT_NEAR(D(visibleAfter.x0 - visibleBefore.x0), -row.dx, 1.01);
        // The signs of the two axes differ: dragging 25 pixels down shows what lies higher in the
        // document, so y0 grows by 25, while dragging 40 to the right makes x0 smaller by 40.
        EXPECT_NEAR(D(visibleAfter.y0 - visibleBefore.y0), row.dy, 1.01);
        const FixedRect box = SquareBox();
        // Compared exactly, unlike the view: scrolling must not touch the stored coordinates at
        // all.
        EXPECT_EQ(box.x0, before.x0) << "the artwork keeps its page position";
        EXPECT_EQ(box.y0, before.y0);
        EXPECT_EQ(box.x1, before.x1);
        EXPECT_EQ(box.y1, before.y1);
    }
    EXPECT_EQ(UndoDepth(), depth) << "the hand records no command";
    auto* hand = ObjectCast<HandTool>(GetHandTool());
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->FeedbackFlags(nullptr), 1);
    EXPECT_EQ(hand->GetToolCmdId(), 803);
}

// Checks a tool borrowed through a held key: the chosen tool stays selected while the hand does
// the dragging, and comes back on release.
TEST_F(NavigationTools, SpaceGivesTheHandAndReleasingItReturnsToTheChosenTool) {
    Object* rect = GetToolForCommand(623);
    ASSERT_NE(rect, nullptr);
    Choose(rect);
    ASSERT_EQ(Active(), rect);
    const FixedRect before = SquareBox();
    const FixedPoint grabbed{F(150), F(150)};
    const plat::Point at = PixelOf(grabbed);
    // The key is pressed in two places: the asynchronous state that code can ask for at any time,
    // and the key event that tells the window something changed. A real key press does both.
    plat::testing::setAsyncKey(plat::VK_SPACE, true);
    // The last argument follows the Windows key message layout: repeat count 1 and scan code 0x39,
    // which is Space.
    plat::send(hwnd, plat::Ev::KeyDown, plat::VK_SPACE, plat::VK_SPACE, 0x00390001);
    EXPECT_EQ(Active(), GetHandTool()) << "Space gives the hand";
    // Only the last pixel counts for the result, so the grabbed point should end 30 right and 20
    // down, not the sum of the steps.
    DragPixels({at, plat::Point{at.x + 20, at.y + 10}, plat::Point{at.x + 30, at.y + 20}});
    const plat::Point now = PixelOf(grabbed);
    EXPECT_NEAR(now.x, at.x + 30, 1);
    EXPECT_NEAR(now.y, at.y + 20, 1);
    // The square is the only element, so a second one would mean that the rectangle tool had
    // received the drag.
    EXPECT_EQ(doc->GetDefaultLayer()->GetCount(), 1) << "no rectangle was drawn";
    EXPECT_EQ(SquareBox().x0, before.x0);
    // The state is cleared before the key-up event is sent, so that whatever looks at the keys
    // while handling the event already finds Space up.
    plat::testing::setAsyncKey(plat::VK_SPACE, false);
    // Bits 30 and 31 are set in addition to the key-down value: the key was down before and is now
    // being released.
    plat::send(hwnd, plat::Ev::KeyUp, plat::VK_SPACE, plat::VK_SPACE, static_cast<intptr_t>(0xC0390001u));
    EXPECT_EQ(Active(), rect) << "releasing Space returns to the rectangle tool";
}

// --- Zoom

TEST_F(NavigationTools, AZoomClickStepsTheTableAboutThePointAndStopsAtItsEnds) {
    Choose(GetMagnifyTool());
    auto* zoom = ObjectCast<MagnifyTool>(GetMagnifyTool());
    ASSERT_NE(zoom, nullptr);
    // The ends are read from the view's own table, so the rows hold whatever the smallest and
    // largest zooms are.
    const Fixed first = GrafView::ZoomTableValue(GrafView::ZoomFirstIndex());
    const Fixed last = GrafView::ZoomTableValue(GrafView::ZoomLastIndex());
    const FixedPoint target{F(120), F(180)};
    // Each row starts at a given zoom and names the zoom a click must give. From 100 % one step in
    // is 200 % and one step out is 50 %; Shift skips to an end of the table. In the last two rows
    // the start is already the end, so the click must leave the view alone.
    const struct {
        const char* what;
        Fixed from;
        bool alt, shift;
        Fixed expected;
    } rows[] = {
        {"a click at 100 % gives 200 %", kFixedOne, false, false, 2 * kFixedOne},
        {"Alt: one step out", kFixedOne, true, false, kFixedOne / 2},
        {"Shift: the largest magnification", kFixedOne, false, true, last},
        {"Shift and Alt: the smallest", kFixedOne, true, true, first},
        {"at the largest, nothing", last, false, false, last},
        {"Alt at the smallest, nothing", first, true, false, first},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row sets its own zoom and centre, so no row depends on the one before.
        view->GetAideLink()->ZoomAtPoint(row.from, FixedPoint{F(150), F(150)});
        FixedRect visibleBefore{};
        view->GetVisibleDocRect(&visibleBefore);
        plat::testing::setAsyncKey(plat::VK_MENU, row.alt);
        plat::testing::setAsyncKey(plat::VK_SHIFT, row.shift);
        // The row's own numbers tell whether the click can do anything; this decides both the
        // cursor expected and whether the view may move.
        const bool atEnd = row.from == row.expected;
        // Asked for while the modifiers are held and before the press, as it is the cursor a user
        // sees when about to click.
        MCursor* cursor = zoom->ChooseCursor(view, GetTrackModifiers());
        EXPECT_EQ(cursor == zoom->NoMagnifyCursor(), atEnd) << "nomagnify exactly at the end";
        // Worked out after the zoom is set, because the same document point lies on another pixel
        // at each zoom.
        const plat::Point px = PixelOf(target);
        DragPixels({px, px});
        // The modifiers are let go only after the release, so the tool sees them at every stage of
        // the click.
        plat::testing::setAsyncKey(plat::VK_MENU, false);
        plat::testing::setAsyncKey(plat::VK_SHIFT, false);
        EXPECT_EQ(view->GetZoom(), row.expected);
        FixedRect visibleAfter{};
        view->GetVisibleDocRect(&visibleAfter);
        if (atEnd) {
            EXPECT_EQ(visibleAfter.x0, visibleBefore.x0) << "the view did not move";
            EXPECT_EQ(visibleAfter.y0, visibleBefore.y0);
        } else {
            // The middle of what is now visible. Being near the target on one axis is enough,
            // because the other may be held back by an edge of the document's area. Rows that end
            // below 100 % are judged by their zoom alone.
            FixedPoint centre{(visibleAfter.x0 + visibleAfter.x1) / 2, (visibleAfter.y0 + visibleAfter.y1) / 2};
            // The clip view keeps the view inside the document's area, so
            // the centre lands on the click point unless that edge stops it.
            EXPECT_TRUE(std::abs(D(centre.x - target.x)) < 2 || std::abs(D(centre.y - target.y)) < 2 ||
                        row.expected < kFixedOne)
                << D(centre.x) << "," << D(centre.y);
        }
    }
}

TEST_F(NavigationTools, AZoomDragOfFourPixelsIsAClickAndALongerOneZoomsToTheRectangle) {
    Choose(GetMagnifyTool());
    const FixedPoint a{F(120), F(120)};
    const plat::Point pa = PixelOf(a);
    // The pointer ends 4 pixels away on both axes, the largest movement that still counts as a
    // click, so the zoom takes one step from 100 % to 200 % instead of fitting a tiny rectangle.
    DragPixels({pa, plat::Point{pa.x + 2, pa.y + 2}, plat::Point{pa.x + 4, pa.y - 4}});
    EXPECT_EQ(view->GetZoom(), 2 * kFixedOne) << "four pixels: a click";
    // Back to 100 %, since the click changed the zoom and the drag below is meant to start from
    // the known view.
    view->GetAideLink()->ZoomAtPoint(kFixedOne, FixedPoint{F(150), F(150)});
    // A 100 x 50 point rectangle in a 520 x 420 window (less the rulers and
    // bars): the zoom that fits it, as the window computes it.
    const FixedRect box{F(110), F(120), F(210), F(170)};
    // The expected zoom is asked of the view before the drag. Working it out from the window size
    // would need the exact space taken by rulers and bars.
    const Fixed fits = view->GetAideLink()->ZoomForRect(box);
    // From the top left corner to the bottom right: y1 is the upper edge, so it goes with x0 at
    // the start.
    Drag({FixedPoint{box.x0, box.y1}, FixedPoint{F(160), F(140)}, FixedPoint{box.x1, box.y0}});
    // The dragged corners were rounded to whole pixels, so the rectangle the tool sees may differ
    // a little from box, and its fitting zoom with it.
    EXPECT_NEAR(D(view->GetZoom()), D(fits), 0.05);
    FixedRect visible{};
    view->GetVisibleDocRect(&visible);
    // Fitting means that the whole rectangle is in view, with one point of slack on each side for
    // the same rounding. The view may show more than the box, as its shape differs from the
    // window's.
    EXPECT_LE(visible.x0, box.x0 + F(1));
    EXPECT_GE(visible.x1, box.x1 - F(1));
    EXPECT_LE(visible.y0, box.y0 + F(1));
    EXPECT_GE(visible.y1, box.y1 - F(1));
}

TEST_F(NavigationTools, AShiftZoomDragRecordsTheNewViewAsACustomView) {
    // The name is offered, not asked for here: the name dialog's answer is
    // the name it offers (the dialog itself is tested in ViewDialogsTest).
    DocumentDialogHooks hooks = GetDocumentDialogHooks();
    // Copied before the hook is replaced, so that the original set can be put back.
    const DocumentDialogHooks saved = hooks;
    // Answers at once in place of a modal dialog, which would otherwise hold up the drag.
    // Returning true means that the name was accepted.
    hooks.askCustomViewName = [](DocMan* document, std::string* name) {
        *name = NewCustomViewName(document);
        return true;
    };
    SetDocumentDialogHooks(hooks);
    // The destructor runs on every way out of the test, including a failed assertion, so later
    // tests do not inherit the replaced hook.
    struct Restore {
        DocumentDialogHooks hooks;
        ~Restore() { SetDocumentDialogHooks(hooks); }
    } restore{saved};
    Choose(GetMagnifyTool());
    // Counts the recorded views; a block without a list counts as 0, so the first view recorded
    // shows up as an increase too.
    auto views = [&] {
        Block* block = doc->AccessBlock();
        MList* list = block ? block->GetCustomViews() : nullptr;
        return list ? list->Count() : 0;
    };
    const int32_t before = views();
    // A plain drag zooms and records nothing; a Shift click records nothing.
    Drag({FixedPoint{F(110), F(190)}, FixedPoint{F(190), F(120)}});
    EXPECT_EQ(views(), before);
    view->GetAideLink()->ZoomAtPoint(kFixedOne, FixedPoint{F(150), F(150)});
    // Held through both the click and the drag that follow, so the only difference between them is
    // the movement.
    plat::testing::setAsyncKey(plat::VK_SHIFT, true);
    const plat::Point px = PixelOf(FixedPoint{F(150), F(150)});
    DragPixels({px, px});
    EXPECT_EQ(views(), before);
    // The Shift click went to the largest magnification, so the view is set back before the drag;
    // its points would otherwise lie far outside the window.
    view->GetAideLink()->ZoomAtPoint(kFixedOne, FixedPoint{F(150), F(150)});
    Drag({FixedPoint{F(110), F(190)}, FixedPoint{F(190), F(120)}});
    plat::testing::setAsyncKey(plat::VK_SHIFT, false);
    EXPECT_EQ(views(), before + 1) << "the Shift drag's view is kept";
    // The dragged rectangle is 80 by 70 points, smaller than the window at 100 %, so fitting it
    // must magnify.
    EXPECT_GT(view->GetZoom(), kFixedOne);
}

TEST_F(NavigationTools, TheRightButtonAsZoomTogglesHundredPercentAndTheFittedPage) {
    SetPrefByName("WindowsRBIsMag", "Yes");
    Object* rect = GetToolForCommand(623);
    Choose(rect);
    view->GetAideLink()->ZoomAtPoint(kFixedOne, FixedPoint{F(150), F(150)});
    const plat::Point px = PixelOf(FixedPoint{F(150), F(150)});
    // A whole right click. The button state is set and the tool refreshed before the press, so
    // that the zoom tool is already active when the event comes; the refresh after the release
    // gives the tool back to the chosen one.
    auto rightClick = [&] {
        plat::testing::setAsyncKey(plat::VK_RBUTTON, true);
        app->RefreshToolCursor();
        MouseAt(plat::Ev::ButtonDown, px, true);
        MouseAt(plat::Ev::ButtonUp, px, true);
        plat::testing::setAsyncKey(plat::VK_RBUTTON, false);
        app->RefreshToolCursor();
    };
    // The fitted page, as View > Fit Page shows it.
    view->ZoomToObject(nullptr);
    // Read from the view itself, so the test does not rely on a particular page size.
    const Fixed fitted = view->GetZoom();
    // If the page happened to fit at 100 %, both states of the toggle would look the same and the
    // checks below would prove nothing.
    ASSERT_NE(fitted, kFixedOne);
    view->GetAideLink()->ZoomAtPoint(kFixedOne, FixedPoint{F(150), F(150)});
    rightClick();
    EXPECT_EQ(view->GetZoom(), fitted) << "at 100 %: the page fits";
    // The view is now at the fitted zoom, which is not 100 %, so the same click takes the other
    // branch.
    rightClick();
    EXPECT_EQ(view->GetZoom(), kFixedOne) << "otherwise: 100 %";
    // The rectangle tool is the chosen one; a count above 1 would mean that it had taken the right
    // click as its own.
    EXPECT_EQ(doc->GetDefaultLayer()->GetCount(), 1);
    // The preference is put back, as the test turned it on for the whole application.
    SetPrefByName("WindowsRBIsMag", "No");
}

// --- Guides moved with the pointer

TEST_F(NavigationTools, AGrabbedVerticalGuideMovesInXOnlyAndUndoAndRedoFollow) {
    ShowPageTopLeft();
    const Fixed x = Top(150, 0).x;
    ASSERT_NO_FATAL_FAILURE(AddGuide(x, true));
    ExpectGuides(true, {D(x)});
    Choose(GetPointerTool());
    // Right 37 points and up 60: the guide goes right only.
    Drag({Top(150, 100), Top(170, 60), Top(187, 40)});
    // The drag went from 150 to 187, so the guide moves 37. The result is exact because at 100 % a
    // point is a pixel, and the guide moves by a whole number of them.
    ExpectGuides(true, {D(x) + 37});
    EXPECT_TRUE(RunPositions(false).empty()) << "no horizontal guide appeared";
    EXPECT_EQ(Active(), GetPointerTool()) << "the pointer comes back after the drag";
    doc->UndoCommand();
    ExpectGuides(true, {D(x)});
    doc->RedoCommand();
    ExpectGuides(true, {D(x) + 37});
    // Two steps back: the first takes away the move that was redone, the second the command that
    // added the guide.
    doc->UndoCommand();
    doc->UndoCommand();
    ExpectGuides(true, {});
}

// Three ways to end a drag of one horizontal guide: with Alt, off the page, and where it started.
// Each leaves a single guide at y, so the next can start from the same state.
TEST_F(NavigationTools, AGuideDroppedOffThePageGoesAndAltLeavesItAndAddsACopy) {
    ShowPageTopLeft();
    const Fixed y = Top(0, 150).y;
    const Fixed x = Top(200, 0).x;
    ASSERT_NO_FATAL_FAILURE(AddGuide(y, false));
    Choose(GetPointerTool());
    // Alt at the release: a copy 30 points lower, the guide stays.
    plat::testing::setAsyncKey(plat::VK_MENU, true);
    Drag({FixedPoint{x, y}, FixedPoint{x, y - F(30)}});
    plat::testing::setAsyncKey(plat::VK_MENU, false);
    ExpectGuides(false, {D(y), D(y) - 30});
    // The copy is the only thing the command added, so one undo leaves the first guide alone.
    doc->UndoCommand();
    ExpectGuides(false, {D(y)});
    // Above the page's top edge, still in view: the guide is deleted.
    FixedRect visible{};
    // Shows that the drop point lies inside the window. A release outside the visible area would
    // test another case than a release on the pasteboard.
    ASSERT_TRUE(view->GetVisibleDocRect(&visible));
    ASSERT_GT(visible.y1, pageRect.y1 + F(10)) << "the test needs pasteboard above the page";
    Drag({FixedPoint{x, y}, FixedPoint{x, pageRect.y1 + F(20)}});
    ExpectGuides(false, {});
    // The deletion is a command like any other, and undoing it brings the guide back at its old
    // position.
    doc->UndoCommand();
    ExpectGuides(false, {D(y)});
    // A release where it started moves nothing and records nothing.
    const int32_t depth = UndoDepth();
    Drag({FixedPoint{x, y}, FixedPoint{x, y}});
    EXPECT_EQ(UndoDepth(), depth);
    ExpectGuides(false, {D(y)});
}

// The dialog is modal, so the double click does not return until it is closed. A driver callback
// reads the controls meanwhile and closes it; the checks come afterwards.
TEST_F(NavigationTools, ADoubleClickOnAGuideOpensTheGuidesDialogWithThatGuideChosen) {
    ShowPageTopLeft();
    const Fixed x = Top(160, 0).x;
    ASSERT_NO_FATAL_FAILURE(AddGuide(x, true));
    ASSERT_NO_FATAL_FAILURE(AddGuide(Top(0, 60).y, false));
    Choose(GetPointerTool());
    // Starting values that no dialog would give, so a dialog that never opened cannot pass for one
    // that was read.
    int32_t count = -1, selected = -1, chosen = -1;
    bool shown = false, editable = false, removable = false;
    std::string pageField;
    // A point on the vertical guide and 40 points below the horizontal one, so there is no doubt
    // which guide is hit.
    const plat::Point px = PixelOf(Top(160, 100));
    fwtest::RunWithDialogDriver(
        "GuidesDialogTestDriver",
        [&] {
            // The callback can be entered again before the dialog is gone; the readings are taken
            // and Cancel is pressed only once.
            if (shown)
                return;
            for (plat::WindowId w : plat::topLevels())
                if (plat::isDialog(w) && plat::text(w) == "Guides") {
                    shown = true;
                    count = static_cast<int32_t>(
                        plat::sendDlgItem(w, kGuideList, plat::Ev::Control, plat::LB_GETCOUNT, 0, 0));
                    selected = static_cast<int32_t>(
                        plat::sendDlgItem(w, kGuideList, plat::Ev::Control, plat::LB_GETSELCOUNT, 0, 0));
                    // Room for more indices than there are guides. Entries the list box does not
                    // fill stay -1.
                    int32_t items[4] = {-1, -1, -1, -1};
                    plat::sendDlgItem(w, kGuideList, plat::Ev::Control, plat::LB_GETSELITEMS, 4,
                                      reinterpret_cast<intptr_t>(items));
                    chosen = items[0];
                    editable = plat::isEnabled(plat::dlgItem(w, kGuideEdit));
                    removable = plat::isEnabled(plat::dlgItem(w, kGuideRemove));
                    pageField = plat::dlgItemText(w, kGuidePageField);
                    // Posted and not sent, so the dialog closes after the callback has returned,
                    // not while its controls are still being read.
                    plat::post(w, plat::Ev::Command, plat::IDCANCEL, plat::IDCANCEL, 0);
                }
        },
        [&] {
            plat::testing::ExpectModalRuns driven;
            // The order Windows uses for a double click: press, release, then a double-click event
            // in place of the second press, and its release.
            MouseAt(plat::Ev::ButtonDown, px);
            MouseAt(plat::Ev::ButtonUp, px);
            MouseAt(plat::Ev::ButtonDblClk, px);
            MouseAt(plat::Ev::ButtonUp, px);
        });
    EXPECT_TRUE(shown) << "the guides dialog opened";
    EXPECT_EQ(count, 2) << "both guides of the page are listed";
    EXPECT_EQ(selected, 1) << "only the clicked guide is chosen";
    EXPECT_EQ(chosen, 0) << "the vertical guide, added first";
    EXPECT_TRUE(editable);
    EXPECT_TRUE(removable);
    EXPECT_EQ(pageField, "1");
    // Cancel closed the dialog, so the guide must be where it was; the first of the two clicks
    // must not have moved it either.
    ExpectGuides(true, {D(x)});
}

// The guides dialog driven as a user would: each step waits for its dialog
// by title, then fills fields and presses buttons.
class GuidesDialog : public NavigationTools {
protected:
    // Finds a visible dialog by its title, or gives 0. It searches anew each time, because a
    // dialog of the same title may be another window in a later step.
    static plat::WindowId Shown(const char* title) {
        for (plat::WindowId w : plat::topLevels())
            if (plat::isDialog(w) && plat::isVisible(w) && plat::text(w) == title)
                return w;
        return 0;
    }
    // Posts the command, so the step ends before the button acts. This is needed for buttons that
    // close the dialog or open another: sending would keep the step waiting inside the new dialog,
    // and the next step could not run.
    static void Press(plat::WindowId w, uint32_t id) {
        plat::post(w, plat::Ev::Command, id, plat::makeWparam(id, 0), intptr_t(plat::dlgItem(w, id)));
    }
    // A button whose work stays inside the dialog, carried out at once.
    static void Click(plat::WindowId w, uint32_t id) {
        plat::send(w, plat::Ev::Command, id, plat::makeWparam(id, 0), intptr_t(plat::dlgItem(w, id)));
    }
    // One step of a script: wait until the dialog with this title is shown, then act on it. The
    // title is kept as a bare pointer, so it must outlive the script; string literals do.
    static fwtest::DialogStep In(const char* title, std::function<void(plat::WindowId)> act) {
        return fwtest::DialogStep{[title] { return Shown(title) != 0; },
                                  [title, act] { act(Shown(title)); }};
    }
    // Opens the guides dialog and runs the steps in order while it is up. The call returns only
    // when the dialog has closed, so captured readings may be checked after it. A null guide opens
    // it with none given.
    bool Script(std::vector<fwtest::DialogStep> steps, Element* guide = nullptr) {
        return fwtest::RunDialogScript("GuidesDialogScript", std::move(steps), [&] {
            plat::testing::ExpectModalRuns driven;
            RunGuidesDialog(view, guide);
        });
    }
    const UnitHandler* Units() { return ObjectCast<UnitHandler>(doc->GetValue("Units")); }
    // Formats a length with the document's own units, the way the dialog's fields show it, so the
    // tests hold whatever unit is set.
    std::string Length(Fixed v) { return Units()->FormatValue(v, true); }
};

// First a valid edit, then a refused one. Closing the guides dialog with OK records a command only
// if something changed.
TEST_F(GuidesDialog, EditMovesTheChosenGuideAndOneUndoPutsItBack) {
    ShowPageTopLeft();
    const Fixed x = Top(150, 0).x;
    ASSERT_NO_FATAL_FAILURE(AddGuide(x, true));
    Element* figure = FindNthGuide(Group(), 0);
    ASSERT_NE(figure, nullptr);
    // The dialog counts positions from the ruler origin while guides are stored in document
    // coordinates, so every typed value must be shifted by this before it is compared.
    const FixedPoint origin = PageRulerOrigin(page);
    std::string opened;
    const int32_t depth = UndoDepth();
    ASSERT_TRUE(Script({In("Guides", [](plat::WindowId w) { Press(w, kGuideEdit); }),
                        In("Guide Position",
                           [&](plat::WindowId w) {
                               opened = plat::dlgItemText(w, kGuideLocationField);
                               plat::setDlgItemText(w, kGuideLocationField, Length(F(144)));
                               Press(w, plat::IDOK);
                           }),
                        In("Guides", [](plat::WindowId w) { Press(w, plat::IDOK); })},
                       figure));
    EXPECT_EQ(opened, Length(x - origin.x)) << "the position from the page's ruler origin";
    ExpectGuides(true, {D(origin.x) + 144});
    EXPECT_EQ(UndoDepth(), depth + 1) << "one command";
    doc->UndoCommand();
    ExpectGuides(true, {D(x)});
    // A position off the page keeps the position dialog open; Cancel there
    // and OK in the guides dialog change nothing.
    bool stayed = false;
    ASSERT_TRUE(Script({In("Guides", [](plat::WindowId w) { Press(w, kGuideEdit); }),
                        In("Guide Position",
                           [&](plat::WindowId w) {
                               plat::setDlgItemText(w, kGuideLocationField,
                                                    Length(pageRect.x1 - origin.x + F(50)));
                               // Sent and not posted, so that the dialog has dealt with OK by the
                               // time the next line asks whether it is still there.
                               Click(w, plat::IDOK);
                               stayed = Shown("Guide Position") != 0;
                               Press(w, plat::IDCANCEL);
                           }),
                        In("Guides", [](plat::WindowId w) { Press(w, plat::IDOK); })},
                       figure));
    EXPECT_TRUE(stayed);
    ExpectGuides(true, {D(x)});
    // The undo above took the depth back to its first value, so equality here means that the
    // second run recorded nothing.
    EXPECT_EQ(UndoDepth(), depth);
}

TEST_F(GuidesDialog, SeriesByCountAndByDistanceThenOneUndoRemovesThem) {
    const FixedPoint origin = PageRulerOrigin(page);
    // Each series runs from 100 to 200. Five by count divide the span into four steps of 25; by
    // distance 30 the series stops at 190, as 220 would pass the end. A count of 1 has no step and
    // gives only the start, and so does a distance of 250, longer than the whole span.
    const struct {
        const char* label;
        bool byCount;
        const char* amount;
        std::vector<double> expected;  // from the ruler origin
    } rows[] = {
        {"5 by count", true, "5", {100, 125, 150, 175, 200}},
        {"by distance 30", false, "30", {100, 130, 160, 190}},
        {"1 by count", true, "1", {100}},
        {"distance past the span", false, "250", {100}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const int32_t depth = UndoDepth();
        std::string start;
        ASSERT_TRUE(Script({In("Guides", [](plat::WindowId w) { Press(w, kGuideAdd); }),
                            In("Add Guides",
                               [&](plat::WindowId w) {
                                   // Read before the field is overwritten, to learn what the
                                   // dialog offers by itself.
                                   start = plat::dlgItemText(w, kAddStart);
                                   // Sending the command lets the dialog react to the choice; the
                                   // next call sets the radio marks, which a bare command does not
                                   // do by itself.
                                   Click(w, row.byCount ? kAddByCount : kAddByDistance);
                                   plat::checkRadioButton(w, kAddByCount, kAddByDistance,
                                                          row.byCount ? kAddByCount : kAddByDistance);
                                   // Only the field of the chosen way is filled in; the other
                                   // keeps what the dialog put there.
                                   plat::setDlgItemText(w, row.byCount ? kAddCount : kAddDistance, row.amount);
                                   plat::setDlgItemText(w, kAddStart, Length(F(100)));
                                   plat::setDlgItemText(w, kAddEnd, Length(F(200)));
                                   Press(w, plat::IDOK);
                               }),
                            In("Guides",
                               [&](plat::WindowId w) {
                                   // The list holds nothing but this series, because the undo at
                                   // the end of each row takes the previous one away.
                                   EXPECT_EQ(plat::sendDlgItem(w, kGuideList, plat::Ev::Control, plat::LB_GETCOUNT,
                                                               0, 0),
                                             intptr_t(row.expected.size()))
                                       << "the series is listed before OK";
                                   Press(w, plat::IDOK);
                               })}));
        EXPECT_EQ(start, Length(pageRect.y0 - origin.y)) << "the series opens at the page's bottom edge";
        std::vector<double> expected;
        for (double v : row.expected)
            expected.push_back(D(origin.y) + v);
        ExpectGuides(false, expected);
        // The whole series is one command, however many guides it has, so a single undo empties
        // the page for the next row.
        EXPECT_EQ(UndoDepth(), depth + 1);
        doc->UndoCommand();
        ExpectGuides(false, {});
    }
}

TEST_F(GuidesDialog, RemoveAndReleaseGoThroughTheListAndCancelChangesNothing) {
    ShowPageTopLeft();
    const Fixed x = Top(150, 0).x, y = Top(0, 80).y;
    ASSERT_NO_FATAL_FAILURE(AddGuide(x, true));
    ASSERT_NO_FATAL_FAILURE(AddGuide(y, false));
    // In a list box with multiple selection, item -1 with 0 clears every selection; the chosen
    // item is then selected on its own.
    auto choose = [](plat::WindowId w, int32_t item) {
        plat::sendDlgItem(w, kGuideList, plat::Ev::Control, plat::LB_SETSEL, 0, -1);
        plat::sendDlgItem(w, kGuideList, plat::Ev::Control, plat::LB_SETSEL, 1, item);
    };
    // Removing in the list, then Cancel: the document keeps both guides.
    int32_t left = -1;
    ASSERT_TRUE(Script({In("Guides",
                           [&](plat::WindowId w) {
                               choose(w, 0);
                               Click(w, kGuideRemove);
                               // The removal was sent, so it is done and the list already shows
                               // one entry less, although the document is unchanged until OK.
                               left = int32_t(plat::sendDlgItem(w, kGuideList, plat::Ev::Control,
                                                                plat::LB_GETCOUNT, 0, 0));
                               Press(w, plat::IDCANCEL);
                           })}));
    EXPECT_EQ(left, 1);
    ExpectGuides(true, {D(x)});
    ExpectGuides(false, {D(y)});
    // Release the horizontal guide: it becomes an ordinary selected path
    // on the current layer; the vertical one is removed.
    Layer* layer = doc->GetDefaultLayer();
    const int16_t before = layer->GetCount();
    // The horizontal guide, item 1, is released first. Removing item 0 before that would move it
    // up to index 0, and the next choice would hit the wrong entry.
    ASSERT_TRUE(Script({In("Guides", [&](plat::WindowId w) {
        choose(w, 1);
        Click(w, kGuideRelease);
        choose(w, 0);
        Click(w, kGuideRemove);
        Press(w, plat::IDOK);
    })}));
    ExpectGuides(true, {});
    ExpectGuides(false, {});
    auto* current = ObjectCast<Element>(doc->GetValue("CurrentLayer"));
    ASSERT_NE(current, nullptr);
    // The current layer need not be the default one. If it is, its earlier count is known; if not,
    // it is expected to have been empty. Either way one path is added.
    ASSERT_EQ(current->GetCount(), (current == layer ? before : 0) + 1);
    // The released path is appended, so it is the last element.
    Element* path = current->GetElem(int16_t(current->GetCount() - 1));
    EXPECT_FALSE(path->IsGuide());
    EXPECT_EQ(path->GetAttr(PropKey(Key::kGuideFigType)), nullptr);
    FixedRect box{};
    path->GetBBox(2, &box);
    EXPECT_EQ(box.y0, y);
    List* selection = doc->GetSelection();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->Count(), 1);
    EXPECT_EQ(selection->Count() > 0 ? selection->At(0) : nullptr, path);
    // The release and the removal were confirmed together and form one command, so one undo
    // restores both guides and takes the path away.
    doc->UndoCommand();
    ExpectGuides(true, {D(x)});
    ExpectGuides(false, {D(y)});
    EXPECT_EQ(current->GetCount(), current == layer ? before : 0);
}

TEST_F(GuidesDialog, ThePageFieldKeepsWithinThePagesAndSeriesKeepTheirOffsetOnEveryPage) {
    view->AddPageLikeCurrent();
    view->AddPageLikeCurrent();
    MList* pages = doc->GetPageList();
    ASSERT_EQ(pages->Count(), 3);
    // Adding pages may change the current one, so the first page is made current again; the
    // dialog's starting page then does not depend on it.
    doc->SetValue("CurrentPage", pages->At(0));
    // Changing the text alone does not make the dialog check it; that happens when the field loses
    // the focus, so this notice is posted by hand. As it is only posted, the corrected text can be
    // read in the next step at the earliest.
    auto typePage = [](plat::WindowId w, const char* text) {
        plat::setDlgItemText(w, kGuidePageField, text);
        plat::post(w, plat::Ev::Command, kGuidePageField, plat::makeWparam(kGuidePageField, plat::EN_KILLFOCUS),
                   intptr_t(plat::dlgItem(w, kGuidePageField)));
    };
    std::string after7, after0;
    const FixedPoint origin = PageRulerOrigin(pages->At(0));
    const Fixed bottom0 = PageGetRect(pages->At(0)).y0;
    // Three steps in a row wait for the same dialog. Splitting them gives the posted notice time
    // to be handled: 7 is brought down to the last page, 3, and 0 up to 1.
    ASSERT_TRUE(Script({In("Guides", [&](plat::WindowId w) { typePage(w, "7"); }),
                        In("Guides",
                           [&](plat::WindowId w) {
                               after7 = plat::dlgItemText(w, kGuidePageField);
                               typePage(w, "0");
                           }),
                        In("Guides",
                           [&](plat::WindowId w) {
                               after0 = plat::dlgItemText(w, kGuidePageField);
                               Press(w, kGuideAdd);
                           }),
                        In("Add Guides",
                           [&](plat::WindowId w) {
                               // Pages 2 to 9 of a document with three: the series goes to pages 2
                               // and 3, and page 1 gets nothing.
                               plat::setDlgItemText(w, kAddFirstPage, "2");
                               plat::setDlgItemText(w, kAddLastPage, "9");
                               plat::setDlgItemText(w, kAddCount, "2");
                               // Start and end are typed for the first page's origin, 10 and 50
                               // points above its bottom edge. With a count of 2 these are the
                               // only two guides, and each page must have them at the same height
                               // above its own bottom.
                               plat::setDlgItemText(w, kAddStart, Length(bottom0 + F(10) - origin.y));
                               plat::setDlgItemText(w, kAddEnd, Length(bottom0 + F(50) - origin.y));
                               Press(w, plat::IDOK);
                           }),
                        In("Guides", [](plat::WindowId w) { Press(w, plat::IDOK); })}));
    EXPECT_EQ(after7, "3");
    EXPECT_EQ(after0, "1");
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto* guides = ObjectCast<Guides>(PageGetGuides(pages->At(i)));
        ASSERT_NE(guides, nullptr);
        // Pages lie at different places in the document, so positions are compared after taking
        // off each page's own bottom edge.
        const Fixed bottom = PageGetRect(pages->At(i)).y0;
        std::vector<double> got;
        Fixed v = 0;
        for (int32_t k = 0; guides->GetGuideValue(k, false, &v); ++k)
            got.push_back(D(v - bottom));
        const std::vector<double> want = i == 0 ? std::vector<double>{} : std::vector<double>({10, 50});
        EXPECT_EQ(got, want);
    }
}

TEST_F(GuidesDialog, EditTakesOneStraightGuideAndAReleasedPathGuideIsAPathAgain) {
    ShowPageTopLeft();
    ASSERT_NO_FATAL_FAILURE(AddGuide(Top(150, 0).x, true));
    ASSERT_NO_FATAL_FAILURE(AddGuide(Top(0, 80).y, false));
    // The square becomes a path guide of the page.
    Element* square = doc->GetDefaultLayer()->GetElem(0);
    ASSERT_NE(square, nullptr);
    // Read before the conversion, which takes the square out of the layer SquareBox looks in.
    const FixedRect box = SquareBox();
    {
        // The compound command is filled first and carried out afterwards; the block ends its
        // ownership here as soon as it is done.
        OPtr<AssocCmd> convert(AssocCmd::Create(doc, GetCommandName(kGuideCommandItem)));
        ConvertToGuideCmd(convert.get(), square, Group());
        doc->DoCommand(convert.get());
    }
    ASSERT_EQ(CountGuides(Group()), 3);
    // Selecting from code does not make a list box announce a change, so the selection notice is
    // sent by hand. Without it the dialog would not bring its buttons up to date. It is sent, so
    // their state can be read at once.
    auto selectOnly = [](plat::WindowId w, std::vector<int32_t> items) {
        plat::sendDlgItem(w, kGuideList, plat::Ev::Control, plat::LB_SETSEL, 0, -1);
        for (int32_t i : items)
            plat::sendDlgItem(w, kGuideList, plat::Ev::Control, plat::LB_SETSEL, 1, i);
        plat::send(w, plat::Ev::Command, kGuideList, plat::makeWparam(kGuideList, plat::LBN_SELCHANGE),
                   intptr_t(plat::dlgItem(w, kGuideList)));
    };
    auto enabled = [](plat::WindowId w, uint32_t id) { return plat::isEnabled(plat::dlgItem(w, id)); };
    int32_t pathItem = -1;
    std::string pathText;
    struct Seen {
        const char* label;
        bool edit, release;
    };
    // The states are gathered while the dialog is up and judged after it has closed, when a failed
    // assertion can leave the test without leaving the dialog open.
    std::vector<Seen> seen;
    ASSERT_TRUE(Script({In("Guides", [&](plat::WindowId w) {
        for (int32_t i = 0; i < 3; ++i) {
            char text[128] = {};
            plat::sendDlgItem(w, kGuideList, plat::Ev::Control, plat::LB_GETTEXT, uintptr_t(i),
                              reinterpret_cast<intptr_t>(text));
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the text begins with "Path".
            if (std::string(text).rfind("Path", 0) == 0) {
                pathItem = i;
                pathText = text;
            }
        }
        // Picks the two entries that are not the path guide, wherever it is listed: with it at 0
        // they are 1 and 2, at 1 they are 0 and 2, at 2 they are 0 and 1.
        const int32_t straight = pathItem == 0 ? 1 : 0;
        const int32_t other = pathItem == 2 ? 1 : 2;
        selectOnly(w, {straight});
        seen.push_back({"one straight guide", enabled(w, kGuideEdit), enabled(w, kGuideRelease)});
        selectOnly(w, {straight, other});
        seen.push_back({"two guides", enabled(w, kGuideEdit), enabled(w, kGuideRelease)});
        selectOnly(w, {pathItem});
        seen.push_back({"a path guide", enabled(w, kGuideEdit), enabled(w, kGuideRelease)});
        // The path guide is still the only selection from the last selectOnly, so it alone is
        // released.
        Click(w, kGuideRelease);
        Press(w, plat::IDOK);
    })}));
    ASSERT_GE(pathItem, 0) << "the path guide is listed";
    EXPECT_EQ(pathText, "Path guide");
    ASSERT_EQ(seen.size(), 3u);
    for (const Seen& s : seen)
        EXPECT_TRUE(s.release) << s.label;
    EXPECT_TRUE(seen[0].edit);
    EXPECT_FALSE(seen[1].edit) << "two guides selected";
    EXPECT_FALSE(seen[2].edit) << "a path guide";
    // The released path guide is an ordinary path where the square was; the
    // straight guides stay.
    EXPECT_EQ(CountGuides(Group()), 2);
    auto* current = ObjectCast<Element>(doc->GetValue("CurrentLayer"));
    ASSERT_NE(current, nullptr);
    ASSERT_GT(current->GetCount(), 0);
    Element* path = current->GetElem(int16_t(current->GetCount() - 1));
    EXPECT_FALSE(path->IsGuide());
    FixedRect now{};
    path->GetBBox(0, &now);
    EXPECT_EQ(now.x0, box.x0);
    EXPECT_EQ(now.y1, box.y1);
    doc->UndoCommand();
    EXPECT_EQ(CountGuides(Group()), 3);
}

// --- The working copy on its own

TEST_F(GuidesDialog, TheWorkingCopyKeepsAddedRemovedReleasedAndEditedGuidesApart) {
    const Fixed x = Top(150, 0).x, y = Top(0, 80).y;
    ASSERT_NO_FATAL_FAILURE(AddGuide(x, true));
    ASSERT_NO_FATAL_FAILURE(AddGuide(y, false));
    // The manager works on a copy of the guide lists. Nothing in the document changes until a
    // command it builds is carried out, so it can be tested without a dialog.
    OPtr<GuideDialogMgr> manager(GuideDialogMgr::Create(doc));
    ASSERT_EQ(manager->PageCount(), 1);
    EXPECT_EQ(manager->SelectPage(5), 0) << "past the last page: the last";
    // Points into the manager and is not a snapshot: the later checks read the changed counts
    // through it.
    const GuidePageRecord* record = manager->Record(0);
    ASSERT_EQ(record->listed, 2);
    // An added guide removed again leaves nothing for the command.
    const int32_t added = manager->AddGuide(kGuideVertical, kFixedOne / 16, x + F(20), nullptr);
    // New entries go behind the existing ones, which hold 0 and 1.
    EXPECT_EQ(added, 2);
    manager->Mark(added);
    manager->RemoveMarked();
    EXPECT_EQ(record->listed, 2);
    EXPECT_EQ(record->pending, 0);
    // Adding and removing cancel out, so no command is built and OK would record nothing.
    EXPECT_FALSE(manager->BuildCommand(doc, nullptr)) << "nothing changed";
    // Releasing a marked added guide does nothing: it stays listed, marked.
    const int32_t again = manager->AddGuide(kGuideHorizontal, kFixedOne / 16, y - F(20), nullptr);
    manager->Mark(again);
    manager->ReleaseMarked();
    bool marked = false;
    ASSERT_TRUE(manager->GetEntry(again, nullptr, nullptr, nullptr, nullptr, &marked));
    EXPECT_TRUE(marked);
    EXPECT_EQ(record->pending, 0);
    // Cleared so that only the two existing guides take part in the summary and the edit below.
    manager->Unmark(again);
    // Both existing guides marked: their types differ; type 3 keeps each.
    manager->Mark(0);
    manager->Mark(1);
    int32_t count = 0;
    int16_t type = -1;
    Fixed position = 0, scale = 0;
    Object* color = nullptr;
    manager->SummariseMarked(&count, &type, &position, &scale, &color);
    // Three is the number of entries listed, the unmarked addition included, not the two that are
    // marked.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(type, kGuideTypeMixed);
    // The marked guides stand at different positions, so there is no common one to report.
    EXPECT_EQ(position, kGuideNoValue);
    // The mixed type, the missing position and the multi-valued colour each mean "leave as it is",
    // so the only thing changed is the scale, from 1/16 to 1/8. Passing real values would turn
    // both guides into the same one.
    manager->EditMarked(kGuideTypeMixed, kGuideNoValue, kFixedOne / 8, MultiValuedMarker());
    int16_t t0 = -1, t1 = -1;
    Fixed s0 = 0;
    manager->GetEntry(0, &t0, nullptr, &s0, nullptr, nullptr);
    manager->GetEntry(1, &t1, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(t0, kGuideVertical);
    EXPECT_EQ(t1, kGuideHorizontal);
    EXPECT_EQ(s0, kFixedOne / 8);
    manager->Unmark(0);
    manager->Unmark(1);
    // The command: the added horizontal guide gets a figure and a position,
    // both scales change; one undo takes it all back.
    OPtr<AssocCmd> command = manager->BuildCommand(doc, GetCommandName(kGuideCommandItem));
    ASSERT_TRUE(command);
    doc->DoCommand(command.get());
    ExpectGuides(true, {D(x)});
    // The added guide keeps its unedited values, as it was not marked when the edit was made.
    ExpectGuides(false, {D(y) - 20, D(y)});
    Fixed stored = 0;
    GetGuideInfo(FindNthGuide(Group(), 0), nullptr, nullptr, &stored, nullptr);
    EXPECT_EQ(stored, 8 * kFixedOne) << "the scale value is the reciprocal";
    doc->UndoCommand();
    ExpectGuides(false, {D(y)});
}

// Every guide a user adds, from the ruler (the guides command) or from the
// guides dialog, carries the document's default attributes, so that a
// guide released into an ordinary path draws as a drawn path would; a
// colour given to an added entry becomes its stroke's colour.
TEST_F(GuidesDialog, AddedGuidesTakeTheDocumentsDefaultStrokeAndKeepItWhenReleased) {
    Block* block = doc->AccessBlock();
    ASSERT_NE(block, nullptr);
    Object* defaultStroke = block->GetPropLst()->Get(PropKey(Key::kStroke));
    ASSERT_NE(defaultStroke, nullptr) << "the default style has a stroke";
    Object* defaultColor = nullptr;
    // Fetches the stroke's colour without copying it into the test's care; it is the value that
    // guides added without a colour must show.
    ObjectCast<Procedure>(defaultStroke)->AccessColor(&defaultColor, 0, true);
    Object* other = nullptr;
    // Stops at the first listed colour that differs from the default. CompareObjects gives 0 for
    // equal objects, so a second copy of the default colour would not be taken.
    for (int32_t i = 0; i < block->GetColorList()->Count() && !other; ++i)
        if (CompareObjects(block->GetColorList()->At(i), defaultColor) != 0)
            other = block->GetColorList()->At(i);
    ASSERT_NE(other, nullptr);
    const Fixed x = Top(150, 0).x, y = Top(0, 80).y;
    ASSERT_NO_FATAL_FAILURE(AddGuide(x, true));
    OPtr<GuideDialogMgr> manager(GuideDialogMgr::Create(doc));
    manager->SelectPage(0);
    // A null colour asks for the default stroke as it stands; the next entry passes one, which
    // must replace only the stroke's colour.
    manager->AddGuide(kGuideHorizontal, kFixedOne / 16, y, nullptr);
    manager->AddGuide(kGuideHorizontal, kFixedOne / 16, y - F(30), other);
    OPtr<AssocCmd> command = manager->BuildCommand(doc, GetCommandName(kGuideCommandItem));
    ASSERT_TRUE(command);
    doc->DoCommand(command.get());
    ASSERT_EQ(CountGuides(Group()), 3);
    struct Row {
        const char* label;
        bool vertical;
        Fixed at;
        Object* color;
    } rows[] = {{"from the ruler", true, x, defaultColor},
                {"from the dialog", false, y, defaultColor},
                {"from the dialog with a colour", false, y - F(30), other}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Element* found = nullptr;
        // Figures are looked up by direction and position, so the test does not depend on the
        // order in which the command stored them.
        for (int32_t i = 0; i < CountGuides(Group()); ++i) {
            Element* figure = FindNthGuide(Group(), i);
            int32_t type = -1;
            Fixed at = 0;
            GetGuideInfo(figure, nullptr, &at, nullptr, &type);
            if (type == (row.vertical ? 0 : 1) && at == row.at)
                found = figure;
        }
        ASSERT_NE(found, nullptr);
        Object* color = nullptr;
        GetGuideInfo(found, &color, nullptr, nullptr, nullptr);
        ASSERT_NE(color, nullptr);
        EXPECT_EQ(CompareObjects(color, row.color), 0);
        EXPECT_TRUE(found->IsGuide());
    }
    // Released, the dialog's plain guide is a path with the default stroke.
    OPtr<GuideDialogMgr> again(GuideDialogMgr::Create(doc));
    again->SelectPage(0);
    int32_t index = -1;
    Element* plain = nullptr;
    for (int32_t i = 0; i < CountGuides(Group()); ++i) {
        Element* figure = FindNthGuide(Group(), i);
        Fixed at = 0;
        GetGuideInfo(figure, nullptr, &at, nullptr, nullptr);
        if (at == y)
            plain = figure;
    }
    ASSERT_NE(plain, nullptr);
    // Turns the figure in the document into its index in the new working copy, which is what Mark
    // needs.
    again->FindEntry(plain, &index, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_GE(index, 0);
    again->Mark(index);
    again->ReleaseMarked();
    OPtr<AssocCmd> release = again->BuildCommand(doc, GetCommandName(kGuideCommandItem));
    ASSERT_TRUE(release);
    doc->DoCommand(release.get());
    auto* current = ObjectCast<Element>(doc->GetValue("CurrentLayer"));
    ASSERT_NE(current, nullptr);
    Element* path = current->GetElem(int16_t(current->GetCount() - 1));
    ASSERT_NE(path, nullptr);
    EXPECT_FALSE(path->IsGuide());
    // Compared by content and not by pointer, so it does not matter whether the path shares the
    // stroke object or has its own.
    EXPECT_EQ(CompareObjects(path->GetAttr(PropKey(Key::kStroke)), defaultStroke), 0);
    // One undo for the release and one for the two guides the dialog added; the guide added first
    // stays.
    doc->UndoCommand();
    doc->UndoCommand();
    EXPECT_EQ(CountGuides(Group()), 1);
}

// --- The guides command for a guide given by its index

TEST_F(NavigationTools, TheIndexedGuideDragMovesOrRemovesTheGuide) {
    ShowPageTopLeft();
    const Fixed x = Top(100, 0).x;
    const Fixed y = Top(0, 100).y;
    ASSERT_NO_FATAL_FAILURE(AddGuide(x, true));
    ASSERT_NO_FATAL_FAILURE(AddGuide(y, false));
    DragGuideTool* tool = GetDragGuideTool();
    ASSERT_EQ(GetToolOfClass(classid::kDragGuideTool), tool);
    // The index is used by all the drags below. That works because each move or removal is undone
    // before the next, which puts the guide back in its place.
    const int32_t index = Runs()->FindGuide(x, true);
    ASSERT_GE(index, 0);
    // Plays a whole drag on the tool without window events. The guide must be named before
    // tracking begins, and the cleanup comes last so that the tool is ready for the next drag.
    auto drag = [&](FixedPoint from, FixedPoint to) {
        tool->SetGuide(page, static_cast<int16_t>(index), false);
        // The qualified name calls the base class's version directly, passing over an override in
        // the tool's own class.
        tool->Tool::TrackBegin(from.x, from.y, doc, 1, view);
        tool->TrackMove(to.x, to.y, doc);
        tool->DrawFeedback(view, nullptr);
        tool->TrackEnd(doc, view);
        tool->TrackCleanup();
    };
    FixedRect visible{};
    ASSERT_TRUE(view->GetVisibleDocRect(&visible));
    drag(Top(100, 150), Top(125, 50));
    // The pointer went 25 to the right and 100 up, but a vertical guide follows x only.
    ExpectGuides(true, {D(x) + 25});
    ExpectGuides(false, {D(y)});
    // The line runs from the page's top edge down to its bottom edge, whatever the height of the
    // pointer.
    EXPECT_EQ(tool->LineFrom().y, pageRect.y1) << "the feedback spans the page";
    EXPECT_EQ(tool->LineTo().y, pageRect.y0);
    doc->UndoCommand();
    ExpectGuides(true, {D(x)});
    // Released outside the visible area: the position (-1, -1) goes to the
    // command, which removes the guide.
    drag(Top(100, 150), FixedPoint{visible.x1 + F(50), Top(0, 150).y});
    ExpectGuides(true, {});
    ExpectGuides(false, {D(y)});
    doc->UndoCommand();
    ExpectGuides(true, {D(x)});
    // The same guide command, asked to move a guide to where it is or for
    // an index no guide has, is no command.
    EXPECT_EQ(GuidesCmd::Create(doc, GetCommandName(17), Group(), x, 0, index, true), nullptr);
    EXPECT_EQ(GuidesCmd::Create(doc, GetCommandName(17), Group(), x, 0, 9, true), nullptr);
}

// --- Guides from the rulers, and the origin

TEST_F(NavigationTools, ARulerDragAddsOneHorizontalGuideAndARulerClickKeepsTheActivePage) {
    ShowPageTopLeft();
    // The view's press with the horizontal ruler as its source.
    const FixedPoint over = Top(250, 122);
    const int32_t depth = UndoDepth();
    Object* active = doc->GetValue("CurrentPage");
    // The last argument names where the press came from: 1 is the horizontal ruler, 2 the vertical
    // one and 3 the corner where they meet. The press lies 60 points above the page and the
    // release gives the guide its position.
    view->MouseDown(over.x, pageRect.y1 + F(60), 1, 1);
    view->MouseMoved(over.x, over.y);
    view->MouseUp(over.x, over.y, true);
    ASSERT_EQ(RunPositions(false).size(), 1u);
    EXPECT_NEAR(RunPositions(false)[0], D(over.y), 1.0);
    // The position came from the runs, so this checks that the figures agree with them.
    ExpectGuides(false, RunPositions(false));
    EXPECT_EQ(UndoDepth(), depth + 1) << "one command";
    EXPECT_EQ(doc->GetValue("CurrentPage"), active);
    // Released over the pasteboard left of the page: nothing.
    view->MouseDown(pageRect.x0 - F(30), pageRect.y1 + F(60), 1, 1);
    view->MouseMoved(pageRect.x0 - F(30), pageRect.y1 + F(20));
    view->MouseUp(pageRect.x0 - F(30), pageRect.y1 + F(20), true);
    // The depth is still one above the start: the drop beside the page recorded nothing, so the
    // undo below takes back the first guide.
    EXPECT_EQ(UndoDepth(), depth + 1);
    doc->UndoCommand();
    EXPECT_TRUE(RunPositions(false).empty());
    doc->RedoCommand();
    EXPECT_EQ(RunPositions(false).size(), 1u);
    // From the vertical ruler: one vertical guide at the pointer's x.
    const FixedPoint right = Top(180, 200);
    // The vertical ruler gives a vertical guide, so only the pointer's x matters; the y is merely
    // where the drag passes.
    view->MouseDown(pageRect.x0 - F(80), right.y, 1, 2);
    view->MouseMoved(right.x, right.y);
    view->MouseUp(right.x, right.y, true);
    ASSERT_EQ(RunPositions(true).size(), 1u);
    EXPECT_NEAR(RunPositions(true)[0], D(right.x), 1.0);
    ExpectGuides(true, RunPositions(true));
}

TEST_F(NavigationTools, TheOriginDragKeepsACoordinateReleasedOverARulerAndADoubleClickResets) {
    FixedRect visible{};
    ASSERT_TRUE(view->GetVisibleDocRect(&visible));
    // Just outside the visible area at its top left, where the two rulers meet.
    const FixedPoint corner{visible.x0 - F(5), visible.y1 + F(5)};
    const FixedPoint old = PageRulerOrigin(page);
    const int32_t depth = UndoDepth();
    // A drag from the corner, source 3. The click count defaults to one; a count of two makes it a
    // double click.
    auto originDrag = [&](FixedPoint to, int32_t clicks = 1) {
        view->MouseDown(corner.x, corner.y, clicks, 3);
        view->MouseMoved(to.x, to.y);
        view->MouseUp(to.x, to.y, true);
    };
    // Into the view: both coordinates.
    const FixedPoint inView{F(130), F(170)};
    originDrag(inView);
    FixedPoint now = PageRulerOrigin(page);
    EXPECT_NEAR(D(now.x), D(inView.x), 1.0);
    EXPECT_NEAR(D(now.y), D(inView.y), 1.0);
    EXPECT_EQ(UndoDepth(), depth + 1);
    Command* undo = nullptr;
    Command* redo = nullptr;
    // Gives the command that would be undone next, which is the one the drag has just recorded.
    doc->GetCommandStack()->PeekBoth(&undo, &redo);
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->GetName(), GetCommandName(kOriginCommandItem)) << "named by item 14";
    // Over the top ruler (above the visible area): the y stays.
    const FixedPoint before = PageRulerOrigin(page);
    // The release is 8 points above the visible area, over the top ruler: x is inside the view and
    // is taken, y is not and must stay.
    originDrag(FixedPoint{F(160), visible.y1 + F(8)});
    now = PageRulerOrigin(page);
    EXPECT_NEAR(D(now.x), 160, 1.0);
    // Exact, as a coordinate that is kept must not even be rounded.
    EXPECT_EQ(now.y, before.y);
    // Back at the old origin: no command.
    const int32_t d2 = UndoDepth();
    // Dropped exactly on the present origin, so there is nothing to change and nothing to undo.
    originDrag(now);
    EXPECT_EQ(UndoDepth(), d2);
    // A double click in the corner: the page's own corner.
    originDrag(corner, 2);
    now = PageRulerOrigin(page);
    // After a reset the origin is the position stored in the page's own record, so it can be
    // compared exactly.
    EXPECT_EQ(now.x, GetTagFixed(page, tag::kPageX));
    EXPECT_EQ(now.y, GetTagFixed(page, tag::kPageY));
    (void)old;
}

// The same fixture with a zoom factor as its parameter; a test written with it runs once for each
// value listed at the end.
class NavigationToolsAtZoom : public NavigationTools, public ::testing::WithParamInterface<double> {};

TEST_P(NavigationToolsAtZoom, GuidesFromBothRulersAreDrawnAcrossThePage) {
    view->GetAideLink()->ZoomAtPoint(F(GetParam()), Top(150, 120));
    Paint();
    // A little right of and below the middle of the window, so the crossing and the stretches read
    // beside it stay in view.
    const FixedPoint at = Top(170, 140);
    view->MouseDown(at.x, pageRect.y1 + F(60), 1, 1);
    view->MouseMoved(at.x, at.y);
    view->MouseUp(at.x, at.y, true);
    view->MouseDown(pageRect.x0 - F(60), at.y, 1, 2);
    view->MouseMoved(at.x, at.y);
    view->MouseUp(at.x, at.y, true);
    ASSERT_EQ(RunPositions(true).size(), 1u);
    ASSERT_EQ(RunPositions(false).size(), 1u);
    // The guides were added after the last paint, so the window is drawn again before its pixels
    // are read.
    Paint();
    const fwtest::WindowPixels shot = fwtest::SnapshotWindow(hwnd);
    // Taken from the stored positions and not from the point aimed at: the pointer may have been
    // rounded, and a line one pixel wide would then be missed.
    const plat::Point cross = PixelOf(FixedPoint{Fixed(F(RunPositions(true)[0])), Fixed(F(RunPositions(false)[0]))});
    // Along each guide, away from the crossing, the pixels are not white.
    int vertical = 0, horizontal = 0;
    // Forty pixels along each line, starting 20 from the crossing so that one guide is not
    // mistaken for the other. At least 35 must be coloured, which leaves room for a few that are
    // not.
    for (int d = 20; d < 60; ++d) {
        // White may come with or without a full alpha byte, so a pixel counts as drawn only if it
        // is neither of the two.
        vertical += shot.pixel(cross.x, cross.y + d) != 0xFFFFFFu && shot.pixel(cross.x, cross.y + d) != 0xFFFFFFFFu;
        horizontal += shot.pixel(cross.x + d, cross.y) != 0xFFFFFFu && shot.pixel(cross.x + d, cross.y) != 0xFFFFFFFFu;
    }
    EXPECT_GE(vertical, 35) << "the vertical guide is drawn";
    EXPECT_GE(horizontal, 35) << "the horizontal guide is drawn";
    // Beside the guides the page is white.
    EXPECT_EQ(shot.pixel(cross.x + 6, cross.y + 30), 0xFFFFFFu);
}

// Besides the plain factors there is 0.76, at which points and pixels do not line up, so the lines
// must still be found where the mapping rounds.
INSTANTIATE_TEST_SUITE_P(Zooms, NavigationToolsAtZoom, ::testing::Values(0.5, 0.76, 1.0, 2.0));

}  // namespace
}  // namespace iw
