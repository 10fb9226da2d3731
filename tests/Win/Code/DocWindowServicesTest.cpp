// The document window's services in a running program: a colour dropped on
// an element fills it, a dropped native file is placed at the drop point
// and undone as one command, a drag from a ruler adds a guide to the page
// under the pointer (none over the pasteboard), the right button opens the
// selection's context menu, and the trace timer stops without a trace tool.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Guides.h"
#include "Core/Db/IWDoc.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NativeFormats.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Path.h"
#include "Core/Db/PropertyNames.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Other/BasicProcs.h"
#include "Core/Other/Color6.h"
#include "Core/Other/EditHelpers.h"
#include "Win/Code/Alerts.h"
#include "Win/Code/AppShell.h"
#include "Win/Code/BlackBoard.h"
#include "Win/Code/ClipView.h"
#include "Win/Code/ContextMenus.h"
#include "Win/Code/DocCommands.h"
#include "Win/Code/DocWindowServices.h"
#include "Win/Code/GrafView.h"
#include "Win/Code/GrafViewAide.h"
#include "Win/Code/GuideTools.h"
#include "Win/Code/IWFile.h"
#include "Win/Code/IWWindow.h"
#include "Win/Code/IwApp.h"
#include "Win/Code/IwAppAide.h"
#include "Win/Code/LanguageLibraries.h"
#include "Win/Code/MWindow.h"
#include "Win/Code/Rulers.h"
#include "Win/Code/ScrollView.h"
#include "WindowPixels.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace iw::docwindowservices_test {

namespace fs = std::filesystem;

// Converts to 16.16 fixed point, where 1 is 65536. The cast cuts toward zero, so half a unit is
// added away from zero first to round to the nearest: 0.3 is 19660.8, becomes 19661.3 and ends as
// 19661.
constexpr Fixed F(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// Sixty units on a side, which is the size the placing test expects back, with its centre at (50,
// 50).
constexpr FixedRect kSquare{F(20), F(20), F(80), F(80)};
constexpr FixedPoint kCentre{F(50), F(50)};

// Each ink runs from 0 to 65535. Full magenta and yellow make the red of the square, full cyan and
// yellow the green dropped on it. The colour goes through InternColor, so the pointer returned
// need not be the one created here.
Color6* Cmyk(uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    Color6* color = NewColor6();
    color->SetCMYK(c, m, y, k);
    Color6* shared = InternColor(color);
    if (shared != color) {
        color->Retain();
        color->Release();
    }
    return shared;
}

// The limits are loose because the screen colour depends on the conversion from inks. No pixel
// passes both tests: one wants red above 200, the other below 90.
bool Reddish(uint32_t c) { return plat::redOf(c) > 200 && plat::greenOf(c) < 60 && plat::blueOf(c) < 60; }
bool Greenish(uint32_t c) { return plat::greenOf(c) > 120 && plat::redOf(c) < 90 && plat::blueOf(c) < 120; }

struct Shown {
    int count = 0;
    plat::MenuId menu = 0;
};
// At file scope because the menu tracker is a lambda without captures and can reach only such a
// variable. SetUp clears it for each test.
Shown gShown;

class DocWindowServices : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(plat::init(0, nullptr)); }

    void SetUp() override {
        // Remembered so that TearDown can go back there before it removes the test's directory.
        cwd = fs::current_path();
        // The process id keeps test programs that run at the same time apart. A directory left
        // behind under the same number is removed before use.
        dir = fs::temp_directory_path() / ("iw-docservices-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "config");
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // From here the order matters: the language libraries are loaded before the start-up
        // modules run and the aide is made, and the application object is started only once the
        // aide has set up data types and folders.
        Runtime::Get().Reset();
        plat::testing::resetWindows();
        ASSERT_NO_THROW(LoadLanguageLibraries());
        InstallFrameworkStartUp();
        StartUpModules();
        aide = NewAppAide(plat::SW_HIDE);
        frame = aide->GetFrameWindow();
        IwApp::InternAppKeys();
        app = GetIwApp();
        aide->InitDataTypesAndFolders();
        app->StartUp();
        // Closing a document goes through the same function that TearDown calls directly.
        SetCloseDocumentHook(&CloseDocumentWindows);
        plat::show(frame, plat::SW_SHOW);
        plat::setPos(frame, 0, {0, 0, 900, 700}, plat::SWP_NOZORDER);
        // An alert that opens is confirmed and counted, so that a failure
        // shows as a failed expectation rather than a wait.
        alertsSeen = std::make_shared<int>(0);
        stopAlerts = std::make_shared<bool>(false);
        // The step runs until the stop flag is set. It holds shared pointers by value, so both
        // counters stay valid even if it runs once more after the fixture is gone.
        plat::testing::repeatUntil([seen = alertsSeen, stop = stopAlerts] {
            if (*stop)
                return true;
            if (plat::WindowId alert = GetOpenAlert()) {
                // Counted at each step that finds an alert open, so the number tells none from
                // some and not how many there were.
                ++*seen;
                // Posted instead of sent, so the button press is handled by the event loop and not
                // from inside this step.
                plat::post(alert, plat::Ev::Command, plat::IDOK, plat::IDOK, intptr_t(plat::dlgItem(alert, plat::IDOK)));
            }
            return false;
        });
        gShown = {};
        // Takes the place of the real popup, which would wait for a choice. It notes which menu
        // was asked for and returns at once.
        SetContextMenuTracker([](plat::MenuId menu, uint32_t, plat::Point, plat::WindowId) -> uint32_t {
            ++gShown.count;
            gShown.menu = menu;
            return 0;
        });
    }

    void TearDown() override {
        *stopAlerts = true;
        SetContextMenuTracker(nullptr);
        auto* docs = dynamic_cast<MList*>(app ? app->GetValue(AppKey("DocList")) : nullptr);
        // Runs from the end of the list until it is empty, so each round has to shorten it.
        // Closing a document takes its entry out; an entry without a document is removed directly,
        // or the loop would not end.
        while (docs && docs->Count() > 0) {
            auto* board = dynamic_cast<BlackBoard*>(docs->At(docs->Count() - 1));
            auto* d = board ? dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan"))) : nullptr;
            if (d)
                CloseDocumentWindows(d, false);
            else
                docs->RemoveAt(docs->Count() - 1);
        }
        SetCloseDocumentHook(nullptr);
        ReleaseIwApp();
        MList* list = GetWindowList();
        // Windows still left once the application is released are deleted here, each taking itself
        // off the list.
        while (list && list->Count() > 0)
            static_cast<MWindow*>(list->At(list->Count() - 1))->Delete();
        if (plat::isWindow(frame))
            plat::destroy(frame);
        aide->Delete();
        plat::testing::resetWindows();
        Runtime::Get().Reset();
        // Freed after the runtime is reset, when nothing built from the language texts remains.
        FreeLanguageLibraries();
        ::unsetenv("XDG_CONFIG_HOME");
        // The old working directory comes back first, so the directory being removed is not the
        // current one.
        fs::current_path(cwd);
        fs::remove_all(dir);
    }

    // A native document with one red square on its first page, in preview.
    std::string WriteSquare(const std::string& name) {
        OPtr<IWDoc> d(IWDoc::Create(nullptr, nullptr));
        d->NewContent(false);
        auto* header = dynamic_cast<IWDocHeader*>(d->GetRoot());
        auto* block = dynamic_cast<Block*>(header->GetBlock());
        Layer* layer = block->GetDefaultLayer();
        // Bit 0 is cleared and the other view flags are kept. The pixel checks depend on it, since
        // they need the fill itself to be painted. The mask widens the value to int, hence the
        // cast back.
        header->shorts[IWDocHeader::kViewFlags] = static_cast<int16_t>(header->shorts[IWDocHeader::kViewFlags] & ~0x1);
        OPtr<Color6> red(Cmyk(0, 65535, 65535, 0));
        OPtr<Path> square(NewRectPath(kSquare));
        OPtr<BasicFill> fill(MakeBasicFill(red.get()));
        // The fill is set while the path is still on its own; it then joins the layer as a
        // finished element.
        square->SetAttr(PropKey(Key::kFill), fill.get());
        square->AddTo(layer, kAppendIndex);
        const std::string path = (dir / name).string();
        OPtr<IWFile> file = NewIWFile(path, nullptr);
        // The first writer registered for the data type does the writing, so the tests open a real
        // file and not a document built in memory.
        MList* writers = WritersFor(AppKey("DataTypeIPTC"));
        EXPECT_TRUE(writers && writers->Count() > 0);
        WriteDocumentSafely(file.get(), dynamic_cast<Writer*>(writers->At(0)), AppKey("DataTypeIPTC"), header);
        return path;
    }

    // Fills in the document, window and view members that the tests use, by opening a real file
    // through the aide. An assertion that fails here returns from this helper only, so callers
    // wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    void Open() {
        OPtr<IWFile> file = OpenIWFileAtPath(WriteSquare("square.iw10"));
        ASSERT_TRUE(file);
        ASSERT_NO_THROW(aide->OpenFileIntoDocument(file.get()));
        auto* docs = dynamic_cast<MList*>(app->GetValue(AppKey("DocList")));
        ASSERT_TRUE(docs && docs->Count() == 1);
        auto* board = dynamic_cast<BlackBoard*>(docs->At(0));
        // The application's list holds boards, not documents; the document is looked up on its
        // board by key.
        doc = board ? dynamic_cast<DocMan*>(board->Lookup(AppKey("DocMan"))) : nullptr;
        ASSERT_NE(doc, nullptr);
        window = dynamic_cast<IWWindow*>(doc->GetWindowList()->At(0));
        ASSERT_NE(window, nullptr);
        hwnd = window->GetWindowAide()->GetHWND();
        // A fixed size keeps the view's geometry the same on every run.
        plat::setPos(hwnd, 0, {0, 0, 420, 320}, plat::SWP_NOZORDER);
        view = dynamic_cast<GrafView*>(GetWindowDocumentView(window));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetViewAide(), nullptr);
        // Full size about the centre of the square, so that the points probed inside it are in
        // sight.
        view->GetAideLink()->ZoomAtPoint(F(1), kCentre);
        Paint();
    }
    void Paint() {
        // The cast picks the overload that takes a rectangle, and a null one means the whole
        // window.
        plat::invalidate(hwnd, static_cast<const plat::Rect*>(nullptr), false);
        plat::Event e;
        e.window = hwnd;
        e.kind = plat::Ev::Paint;
        // The paint event is delivered by hand, so the pixels are up to date when this returns,
        // without running the event loop.
        plat::dispatch(e);
    }
    // The window pixel of a document point.
    plat::Point PixelOf(FixedPoint p) const {
        FixedPoint device{};
        view->GetViewAide()->ConvertPointTo(nullptr, p.x, p.y, &device);
        const int32_t height = plat::clientRect(hwnd).height();
        // The device point counts upward from the bottom of the window and pixels count downward
        // from the top. Rounding comes before the shift, which would otherwise just cut the
        // fraction. With a client area 300 high, a device y of 100 gives row 200.
        return plat::Point{FixedRoundWhole(device.x) >> 16, height - (FixedRoundWhole(device.y) >> 16)};
    }
    // The window (16.16, y up) point of a document point.
    FixedPoint WindowPoint(FixedPoint p) const {
        // Unlike PixelOf this keeps the fraction and the upward y, the form in which the ruler
        // hooks take the press and the drag.
        FixedPoint device{};
        view->GetViewAide()->ConvertPointTo(nullptr, p.x, p.y, &device);
        return device;
    }
    int32_t Elements() {
        Layer* layer = doc->GetDefaultLayer();
        // Without a layer the answer is -1, which cannot be mistaken for an empty layer.
        return layer ? layer->GetCount() : -1;
    }

    fs::path dir, cwd;
    std::shared_ptr<int> alertsSeen;
    std::shared_ptr<bool> stopAlerts;
    IwAppAide* aide = nullptr;
    IwApp* app = nullptr;
    plat::WindowId frame = 0;
    DocMan* doc = nullptr;
    IWWindow* window = nullptr;
    plat::WindowId hwnd = 0;
    GrafView* view = nullptr;
};

TEST_F(DocWindowServices, TheStartUpInstallsTheServices) {
    // SetUp sets none of these hooks itself, so finding them here shows that the start-up did.
    const DocWindowHooks& hooks = GetDocWindowHooks();
    EXPECT_EQ(hooks.clickObjectAt, &DocumentViewDropColorAt);
    EXPECT_EQ(hooks.placeFileAt, &DocumentViewPlaceFileAt);
    EXPECT_EQ(hooks.viewIdleStep, &DocumentViewIdleStep);
    EXPECT_EQ(hooks.traceToolStep, &DocumentViewTraceStep);
    EXPECT_NE(GetRulerTrackingHooks().begin, nullptr);
}

TEST_F(DocWindowServices, AColourDroppedOnTheSquareFillsItAndUndoes) {
    ASSERT_NO_FATAL_FAILURE(Open());
    const plat::Point inside = PixelOf(FixedPoint{F(30), F(30)});
    // Red before the drop proves that the converted point really hits the square; without that,
    // the later colour checks would mean little.
    ASSERT_TRUE(Reddish(fwtest::SnapshotWindow(hwnd).pixel(inside.x, inside.y)));
    OPtr<Color6> green(Cmyk(65535, 0, 65535, 0));
    DocumentViewDropColorAt(view, green.get(), FixedPoint{F(30), F(30)});
    EXPECT_TRUE(doc->IsModified());
    // Commands change the document, not the snapshot, so the window is repainted before each look
    // at its pixels.
    Paint();
    EXPECT_TRUE(Greenish(fwtest::SnapshotWindow(hwnd).pixel(inside.x, inside.y)))
        << std::hex << fwtest::SnapshotWindow(hwnd).pixel(inside.x, inside.y);
    doc->UndoCommand();
    Paint();
    EXPECT_TRUE(Reddish(fwtest::SnapshotWindow(hwnd).pixel(inside.x, inside.y)));
    // Over the pasteboard nothing takes the colour and nothing runs.
    doc->SetModified(false);
    DocumentViewDropColorAt(view, green.get(), FixedPoint{F(-500), F(-500)});
    // The first drop and its undo had touched the flag. It was cleared just before this drop, so
    // finding it still clear means that no command ran.
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(DocWindowServices, ADroppedFileIsPlacedAtThePointAsOneCommand) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // This file holds the same square, so the placed element has to measure 60 by 60.
    const std::string other = WriteSquare("other.iw10");
    const int32_t before = Elements();
    DocumentViewPlaceFileAt(view, other, FixedPoint{F(200), F(150)});
    EXPECT_EQ(*alertsSeen, 0);
    ASSERT_EQ(Elements(), before + 1);
    FixedRect box{};
    // New elements go to the end of the layer, so the old count is the index of the placed one.
    auto* placed = dynamic_cast<Element*>(doc->GetDefaultLayer()->GetElem(before));
    ASSERT_NE(placed, nullptr);
    placed->GetBBox(0, &box);
    // Natural size with its lower-left corner at the (snapped) point.
    EXPECT_NEAR(FixedToDouble(box.x1 - box.x0), 60.0, 1.0);
    EXPECT_NEAR(FixedToDouble(box.y1 - box.y0), 60.0, 1.0);
    // A single undo takes the placed file away again, so no second command may have been recorded.
    doc->UndoCommand();
    EXPECT_EQ(Elements(), before);
    // A file that is not there posts its error and places nothing.
    ClearPendingErrors();
    DocumentViewPlaceFileAt(view, (dir / "missing.iw10").string(), FixedPoint{F(10), F(10)});
    EXPECT_EQ(Elements(), before);
    // The error may still be queued, or the step from SetUp may already have confirmed it as an
    // alert, so the two counts are added.
    EXPECT_GT(PendingErrorCount() + *alertsSeen, 0) << "the error is posted (and shown at idle)";
    ClearPendingErrors();
}

TEST_F(DocWindowServices, ADragFromTheHorizontalRulerAddsAGuideToThePage) {
    ASSERT_NO_FATAL_FAILURE(Open());
    IWScrollView* scroll = window->GetWindowAide()->GetScrollView();
    ASSERT_NE(scroll, nullptr);
    MList* pages = doc->GetPageList();
    ASSERT_TRUE(pages && pages->Count() > 0);
    Object* page = pages->At(0);
    const FixedRect pageRect = PageGetRect(page);
    auto* guides = dynamic_cast<Element*>(PageGetGuideGroup(page));
    ASSERT_NE(guides, nullptr);
    // Compared as a difference, so the test does not depend on how many guides the page starts
    // with.
    const int32_t count = CountGuides(guides);
    const RulerTrackingHooks& hooks = GetRulerTrackingHooks();
    ASSERT_TRUE(hooks.begin && hooks.track && hooks.end);
    // Pressed in the ruler, dragged onto the page, released there.
    const FixedPoint target{pageRect.x0 + F(100), pageRect.y0 + F(150)};
    ClickInfo press;
    // Straight above the target and 400 beyond the top edge of the page, so the press itself lies
    // outside it.
    press.where = WindowPoint(FixedPoint{target.x, pageRect.y1 + F(400)});
    ASSERT_TRUE(hooks.begin(scroll, RulerTool::kHorzGuide, press));
    const FixedPoint w = WindowPoint(target);
    // Begin and track take window points, while end takes a point of the document; mixing them up
    // would put the guide in the wrong place.
    hooks.track(scroll, 1, w.x, w.y);
    GuideTool* tool = GetHorzGuideTool();
    EXPECT_TRUE(tool->IsHorizontal());
    EXPECT_EQ(tool->GetClassId(), kHorzGuideToolClass);
    // The feedback spans the page under the pointer.
    EXPECT_EQ(tool->LineFrom().x, pageRect.x0);
    EXPECT_EQ(tool->LineTo().x, pageRect.x1);
    // The release adds the guide, as a command that can be undone, at the tool's current point.
    hooks.end(scroll, target);
    EXPECT_EQ(CountGuides(guides), count + 1);
    // The page's guides hold the new horizontal guide at the snapped y.
    auto* runs = dynamic_cast<Guides*>(PageGetGuides(page));
    ASSERT_NE(runs, nullptr);
    bool found = false;
    Fixed y = 0;
    // GetGuideValue answers false past the last guide, which ends the loop. The comparison is
    // exact because the guide takes its y from the same snapped point that the tool keeps.
    for (int32_t i = 0; runs->GetGuideValue(i, false, &y); ++i)
        found = found || y == tool->GetCurrentPoint().y;
    EXPECT_TRUE(found);
    // Snapping may move the point a little, so the wanted y is compared with a tolerance of one
    // unit.
    EXPECT_NEAR(FixedToDouble(tool->GetCurrentPoint().y), FixedToDouble(target.y), 1.0);
    doc->UndoCommand();
    EXPECT_EQ(CountGuides(guides), count);
    // Released over the pasteboard: no guide.
    ASSERT_TRUE(hooks.begin(scroll, RulerTool::kVertGuide, press));
    const FixedPoint away{pageRect.x1 + F(300), pageRect.y1 + F(300)};
    // Nothing was tracked this time; the release point alone decides. It is 300 beyond the upper
    // right corner of the page, so no page takes the guide.
    hooks.end(scroll, away);
    EXPECT_EQ(CountGuides(guides), count);
    // The origin box tracks nothing yet.
    EXPECT_FALSE(hooks.begin(scroll, RulerTool::kOrigin, press));
}

TEST_F(DocWindowServices, TheRightButtonOpensTheSelectionsContextMenu) {
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_GE(ContextMenuUseCount(), 1) << "the window loaded the context menus";
    // Well away from the square, which ends at 80. Nothing has been selected since the file was
    // opened, so the menu for an empty selection is expected.
    const plat::Point p = PixelOf(FixedPoint{F(300), F(300)});
    plat::send(hwnd, plat::Ev::ButtonDown, plat::VK_RBUTTON, plat::MK_RBUTTON, plat::makeLparam(p.x, p.y));
    plat::send(hwnd, plat::Ev::ButtonUp, plat::VK_RBUTTON, 0, plat::makeLparam(p.x, p.y));
    // Press and release together open the menu once, not once each.
    EXPECT_EQ(gShown.count, 1);
    EXPECT_EQ(gShown.menu, ContextMenuOfKind(kContextNothing));
    // The context key does the same.
    plat::send(hwnd, plat::Ev::KeyUp, plat::VK_APPS, plat::VK_APPS, 0);
    // The count runs on from the mouse click, so two means one more menu for the key.
    EXPECT_EQ(gShown.count, 2);
}

TEST_F(DocWindowServices, WithoutATraceToolTheTraceTimerStops) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // False tells the timer to stop.
    EXPECT_FALSE(DocumentViewTraceStep(view, 3));
    // There is no result to check; the step only has to get through without a trace tool.
    DocumentViewIdleStep(view);
    // A missing view is answered in the same way, so a late timer call also ends the timer.
    EXPECT_FALSE(DocumentViewTraceStep(nullptr, 4));
}

}  // namespace iw::docwindowservices_test
