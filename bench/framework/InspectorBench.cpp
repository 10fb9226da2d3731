// Speed of the object inspector in the running application: changing the
// selection among 10,000 elements with the inspector open (each change
// chooses the element switcher's page and shows the element in it), and
// applying a stroke from the basic stroke page to 5,000 selected paths (one
// undoable step, undone after each run), and the path page over one path
// of 10,000 selected points: showing it, and making them all corners.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MWindow.h"
#include "Core/Paint/MultiColorList.h"
#include "Win/Panels/ColorMixer.h"
#include "Win/Panels/ColorPit.h"
#include "Win/Panels/GradientFillPage.h"
#include "Win/Panels/InspectorSwitchers.h"
#include "Win/Panels/PathPage.h"
#include "Win/Panels/StrokePages.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace {

namespace fs = std::filesystem;

// The application with one document of `count` rectangles and the
// inspector open.
struct InspectorFixture {
    iw::IwAppAide* aide = nullptr;
    iw::IwApp* app = nullptr;
    iw::DocMan* doc = nullptr;
    // Plain pointers in order of creation. The document holds the paths, so these are valid only
    // while the paths remain in it.
    std::vector<iw::Element*> elements;
    fs::path config;

    // Starts the whole application, makes a new document, fills it with rectangles and then runs
    // the command for the panels, so they meet a document that is already filled. Environment
    // variables are set first because the start-up that follows depends on them.
    explicit InspectorFixture(int32_t count) {
        static bool started = plat::init(0, nullptr);
        (void)started;
        // IW_RESOURCES is derived from the source folder only when it is not set already, so a
        // caller's own value wins.
        const char* source = std::getenv("IW_SOURCE_DIR");
        if (!std::getenv("IW_RESOURCES") && source)
            setenv("IW_RESOURCES", (fs::path(source) / "resources").c_str(), 1);
        // The process id gives each run its own settings folder; one left from an earlier process
        // with the same id is removed.
        config = fs::temp_directory_path() / ("iw-bench-inspector-" + std::to_string(getpid()));
        fs::remove_all(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        iw::Runtime::Get().Reset();
        plat::testing::resetWindows();
        iw::LoadLanguageLibraries();
        iw::InstallFrameworkStartUp();
        iw::StartUpModules();
        iw::InstallColorControls();
        // The control classes are registered before the aide and the panels exist, since dialogs
        // that use them can be created only afterwards.
        iw::RegisterStartUpControlClasses();
        aide = iw::NewAppAide(plat::SW_HIDE);
        iw::IwApp::InternAppKeys();
        app = iw::GetIwApp();
        aide->InitDataTypesAndFolders();
        app->StartUp();
        aide->NewDocument();
        doc = iw::GetCurrentDocMan();
        for (int32_t i = 0; i < count; ++i) {
            // A grid of 100 columns with a pitch of 20, in 16.16 fixed point; each rectangle is 12
            // by 8, so none overlap. Element 9,999 lies at 1980, 1980.
            const iw::Fixed x = iw::Fixed((i % 100) * 20) << 16, y = iw::Fixed((i / 100) * 20) << 16;
            iw::OPtr<iw::Path> p;
            {
                // The path is made with the document as context, and the scope ends before the
                // insertion.
                iw::CurrentDocContextScope scope(doc);
                p = iw::NewRectPath(iw::FixedRect{x, y, x + (12 << 16), y + (8 << 16)});
            }
            doc->InsertElement(p.get(), doc->GetDefaultLayer(), iw::kAppendIndex);
            elements.push_back(p.get());
        }
        aide->DoCommand(288, nullptr, false, 0);
    }

    // The application is released first, then the windows, the frame and the aide. The control
    // classes are unregistered once the windows that use them are gone, and the settings folder is
    // removed last.
    ~InspectorFixture() {
        iw::ReleaseIwApp();
        // Relies on Delete taking the window off the list; otherwise the count would never fall.
        iw::MList* windows = iw::GetWindowList();
        while (windows && windows->Count() > 0)
            static_cast<iw::MWindow*>(windows->At(windows->Count() - 1))->Delete();
        if (plat::isWindow(aide->GetFrameWindow()))
            plat::destroy(aide->GetFrameWindow());
        aide->Delete();
        iw::UnregisterStartUpControlClasses();
        iw::FreeLanguageLibraries();
        plat::testing::resetWindows();
        iw::Runtime::Get().Reset();
        fs::remove_all(config);
    }

    // Replaces the document's selection with the given elements and publishes the change at once.
    // The inspector's update therefore falls inside the call, and inside the time of a benchmark
    // that calls it in its loop.
    void Select(const std::vector<iw::Element*>& list) {
        iw::OPtr<iw::List> selection(iw::NewList(iw::classid::kElement));
        for (iw::Element* e : list)
            selection->Append(e);
        doc->SetSelection(selection.get(), true);
        doc->NotifyChanges(true);
    }
};

void BM_InspectorSelectionChange(benchmark::State& state) {
    InspectorFixture fixture(int32_t(state.range(0)));
    auto* elements = iw::ObjectCast<iw::ElemSw>(fixture.app->FindPanel(iw::classid::kElemSw));
    if (!elements) {
        state.SkipWithError("no inspector");
        return;
    }
    size_t next = 0;
    for (auto _ : state) {
        fixture.Select({fixture.elements[next]});
        // 7919 is prime and shares no factor with 10,000, so the steps reach each element once
        // before any repeats: 0, 7919, 5838, 3757 and so on. Two selections in a row are never the
        // same and lie far apart in the list.
        next = (next + 7919) % fixture.elements.size();
        benchmark::DoNotOptimize(elements->GetCurrentPage());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InspectorSelectionChange)->Arg(10000)->ArgNames({"elements"})->Unit(benchmark::kMicrosecond);

void BM_InspectorApplyStroke(benchmark::State& state) {
    InspectorFixture fixture(int32_t(state.range(0)));
    // The selection is made once, outside the loop, and each apply works on it.
    fixture.Select(fixture.elements);
    auto* strokes = iw::ObjectCast<iw::LineSw>(fixture.app->FindPanel(iw::classid::kLineSw));
    // The basic stroke page is the first in the switcher. A missing switcher also gives a null
    // page, so the one test below covers both pointers.
    iw::OPtr<iw::BasLnEd> page(strokes ? iw::ObjectCast<iw::BasLnEd>(strokes->GetPages()->At(0)) : nullptr);
    if (!page) {
        state.SkipWithError("no stroke page");
        return;
    }
    // The page shown, as the stroke tab shows it, so that it follows the
    // document.
    strokes->SwitchTo(page.get());
    // The reference for the checks: an apply must raise the position by exactly one, and the undo
    // must bring it back.
    const int32_t position = fixture.doc->GetCommandStack()->GetPosition();
    for (auto _ : state) {
        page->Apply();
        state.PauseTiming();
        // Guards the measurement. An apply that did nothing would look very fast, and one step per
        // path would end 5,000 positions further on; both are reported as errors.
        if (fixture.doc->GetCommandStack()->GetPosition() != position + 1) {
            state.SkipWithError("the apply made no step");
            break;
        }
        // Puts the old strokes back, so the next apply starts from the same document and the
        // command stack does not grow with the iterations.
        fixture.doc->UndoCommand();
        state.ResumeTiming();
    }
    if (fixture.doc->GetCommandStack()->GetPosition() != position)
        state.SkipWithError("the undo did not restore the stack");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InspectorApplyStroke)->Arg(5000)->ArgNames({"paths"})->Unit(benchmark::kMillisecond);

// A 32-stop linear gradient from the multi-colour page applied to 5,000
// selected paths (one step, undone after each run).
void BM_InspectorApplyGradient(benchmark::State& state) {
    // Works like the stroke benchmark, but the page must first be given a gradient through its
    // aide, as nobody has edited one by hand.
    InspectorFixture fixture(int32_t(state.range(0)));
    fixture.Select(fixture.elements);
    auto* fills = iw::ObjectCast<iw::FillSw>(fixture.app->FindPanel(iw::classid::kFillSw));
    // The multi-colour page is the second in the fill switcher; a missing switcher gives a null
    // page here too.
    iw::OPtr<iw::MCFlEd> page(fills ? iw::ObjectCast<iw::MCFlEd>(fills->GetPages()->At(1)) : nullptr);
    if (!page) {
        state.SkipWithError("no gradient page");
        return;
    }
    fills->SwitchTo(page.get());
    iw::OPtr<iw::MultiColorList> list(iw::NewMultiColorList());
    for (int i = 0; i < iw::kMaxGradientStops; ++i) {
        iw::Color6* c = iw::NewColor6();
        // The components stay within 16 bits for 32 stops: the last, i = 31, is 62000, 3535,
        // 31000.
        c->SetRGB(uint16_t(i * 2000), uint16_t(65535 - i * 2000), uint16_t(i * 1000));
        iw::OPtr<iw::Color6> keep(c);
        // Dividing by one less than the number of stops puts the first at 0 and the last at
        // exactly kFixedOne. The list receives the interned colour, while keep holds the new one
        // until the end of the pass.
        list->InsertStop(iw::InternColor(c), iw::Fixed(int64_t(i) * iw::kFixedOne / (iw::kMaxGradientStops - 1)), 0);
    }
    auto* aide = iw::ObjectCast<iw::MCFlEdAide>(page->GetAide());
    if (!aide) {
        state.SkipWithError("no gradient aide");
        return;
    }
    // Loaded once before the loop, so that filling the page is not timed and each apply uses the
    // same gradient.
    aide->ShowGradientValues(list.get(), 270 * iw::kFixedOne, 1, iw::kFixedOne / 2, iw::kFixedOne / 2, false, 50, 0);
    const int32_t position = fixture.doc->GetCommandStack()->GetPosition();
    for (auto _ : state) {
        page->Apply();
        state.PauseTiming();
        if (fixture.doc->GetCommandStack()->GetPosition() != position + 1) {
            state.SkipWithError("the apply made no step");
            break;
        }
        fixture.doc->UndoCommand();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InspectorApplyGradient)->Arg(5000)->ArgNames({"paths"})->Unit(benchmark::kMillisecond);

// One path of `points` curve points in a zigzag, all selected and the path
// selected: the path page shows it.
iw::Path* ManyPointPath(InspectorFixture& fixture, int32_t points) {
    // The local pointer ends with the function; the plain pointer returned stays valid because the
    // document holds the inserted path.
    iw::OPtr<iw::Path> path;
    {
        iw::CurrentDocContextScope scope(fixture.doc);
        path = iw::OPtr<iw::Path>(iw::NewPath());
        // Room for all the points is made first, before the loop of fast appends. The count is
        // passed as 16 bits, so points must not exceed 32,767.
        path->ReservePoints(int16_t(points));
        for (int32_t i = 0; i < points; ++i) {
            iw::PathPoint point;
            point.kind = 2;
            // Rows of 200 points, 2 apart, with odd points 4 lower and rows 8 apart. Point 201
            // lies at 2, 12 and point 9,999 at 398, 396.
            point.anchor = {iw::Fixed(i % 200) << 17, iw::Fixed((i / 200) * 8 + (i % 2) * 4) << 16};
            // Both handles lie on the anchor, so the segments are straight although the points are
            // curve points.
            point.in = point.out = point.anchor;
            path->AppendPointFast(point, false);
        }
    }
    fixture.doc->InsertElement(path.get(), fixture.doc->GetDefaultLayer(), iw::kAppendIndex);
    for (int32_t i = 0; i < points; ++i)
        path->SelectPoint(int16_t(i), true);
    return path.get();
}

// The selection published again with the path page showing: the page reads
// the flags, the count and the type and curvature over every selected point.
void BM_PathPageShow(benchmark::State& state) {
    // A count of 0 leaves the document without rectangles, so the path is its one inserted
    // element.
    InspectorFixture fixture(0);
    iw::Path* path = ManyPointPath(fixture, int32_t(state.range(0)));
    // Selected before the switcher is examined, since the selection decides which page it shows.
    fixture.Select({path});
    auto* elements = iw::ObjectCast<iw::ElemSw>(fixture.app->FindPanel(iw::classid::kElemSw));
    // Checks the class of the current page; with another page showing, the loop would time the
    // wrong work.
    if (!elements || !elements->GetCurrentPage() || elements->GetCurrentPage()->GetClassId() != iw::classid::kPathEd) {
        state.SkipWithError("no path page");
        return;
    }
    for (auto _ : state) {
        // The same path is selected again, so the page stays and reads the points anew; no switch
        // of page is timed.
        fixture.Select({path});
        benchmark::DoNotOptimize(elements->GetCurrentPage());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PathPageShow)->Arg(10000)->ArgNames({"points"})->Unit(benchmark::kMillisecond);

// A click on the corner radio: every selected point becomes a corner, one
// undoable step (undone after each run, outside the timing).
void BM_PathPageMakeCorners(benchmark::State& state) {
    InspectorFixture fixture(0);
    iw::Path* path = ManyPointPath(fixture, int32_t(state.range(0)));
    fixture.Select({path});
    auto* elements = iw::ObjectCast<iw::ElemSw>(fixture.app->FindPanel(iw::classid::kElemSw));
    iw::DocPanel* page = elements ? elements->GetCurrentPage() : nullptr;
    auto* aide = page ? iw::ObjectCast<iw::PathEdAide>(page->PeekAide()) : nullptr;
    // Zero when the page or its aide is missing. The test below also catches a window that no
    // longer exists.
    plat::WindowId w = aide ? aide->GetDialogWindow() : 0;
    if (!w || !plat::isWindow(w)) {
        state.SkipWithError("no path page");
        return;
    }
    const int32_t position = fixture.doc->GetCommandStack()->GetPosition();
    for (auto _ : state) {
        // Sends the command a click on the radio would produce. The call returns after the handler
        // has run, so the whole change is inside the time.
        plat::send(w, plat::Ev::Command, iw::PathEdAide::kCorner,
                   plat::makeWparam(iw::PathEdAide::kCorner, plat::BN_CLICKED), 0);
        state.PauseTiming();
        // The change to 10,000 points must be a single step on the command stack.
        if (fixture.doc->GetCommandStack()->GetPosition() != position + 1) {
            state.SkipWithError("the click made no step");
            break;
        }
        fixture.doc->UndoCommand();
        // The path as the undo left it, its points all selected again.
        auto* restored = iw::ObjectCast<iw::Path>(fixture.doc->GetSelection()->Count() == 1
                                                      ? fixture.doc->GetSelection()->At(0)
                                                      : nullptr);
        // The path is fetched from the selection again because the undo may have put another
        // object in place of the one made at the start.
        if (!restored) {
            state.SkipWithError("the undo left no path selected");
            break;
        }
        // Selecting the points and publishing the path again restores the starting state for the
        // next click, with the timer still paused.
        for (int32_t i = 0; i < int32_t(state.range(0)); ++i)
            restored->SelectPoint(int16_t(i), true);
        fixture.Select({restored});
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PathPageMakeCorners)->Arg(10000)->ArgNames({"points"})->Unit(benchmark::kMillisecond);

// Repainting the gradient ramp (32 stops) and the mixer's HLS wheel 1,000
// times into an off-screen bitmap of their size.
void BM_RampAndWheelRepaint(benchmark::State& state) {
    // Needs just the platform and the Runtime; no application or document is started, as the
    // drawing functions are called directly.
    static bool started = plat::init(0, nullptr);
    (void)started;
    iw::Runtime::Get().Reset();
    iw::OPtr<iw::MultiColorList> list(iw::NewMultiColorList());
    for (int i = 0; i < iw::kMaxGradientStops; ++i) {
        iw::OPtr<iw::Color6> c(iw::NewColor6());
        c->SetRGB(uint16_t(i * 2000), uint16_t(65535 - i * 2000), 0);
        // Spreads the stops from 0 to kFixedOne as the gradient benchmark does, but inserts the
        // colours without interning them.
        list->InsertStop(c.get(), iw::Fixed(int64_t(i) * iw::kFixedOne / (iw::kMaxGradientStops - 1)), 0);
    }
    std::unique_ptr<plat::DC> dc = plat::DC::memory();
    // The bitmaps have exactly the size of the rectangles drawn below, so no part of the painting
    // is clipped away.
    dc->select(plat::Bitmap::create(260, 30, 32));
    std::unique_ptr<plat::DC> wheel = plat::DC::memory();
    wheel->select(plat::Bitmap::create(90, 90, 32));
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            iw::DrawColorRamp(*dc, {0, 0, 260, 30}, list.get(), i % 2 == 1);
            // The first two values change on each pass, so a repaint cannot simply repeat the last
            // one. At i = 999 they reach 59940 and 29970, still within 16 bits.
            iw::DrawMixerWheel(*wheel, {0, 0, 90, 90}, uint16_t(i * 60), uint16_t(i * 30), 40000);
        }
    }
    // One item is a ramp and a wheel together, 1,000 such pairs per iteration.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RampAndWheelRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
