// Speed of the list panels in the running application: refilling the
// colour list of 990 document colours (a document's colour list, like every
// block list, holds at most 1,000 entries, the standard colours among
// them), and of 2,000 colours handed to the panel as a list of their own;
// removing 500 unused colours from a document of 20,000 elements (one undoable step, undone after each run), and the
// layers panel with 500 layers: a show-all and a lock drag over all rows
// (committed once at the release).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Paint/Color6.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MWindow.h"
#include "Win/Panels/ColorListPanel.h"
#include "Win/Panels/ColorPit.h"
#include "Win/Panels/LayersPanel.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace {

namespace fs = std::filesystem;

// The application started hidden with one new document, for the benchmarks below to fill and open
// panels on. Each benchmark function builds its own fixture on entry, so the colours, layers and
// undo steps of one run do not reach the next. The constructor and the destructor both reset the
// runtime and the windows. The Add methods work on doc, the document that is current after
// NewDocument.
struct ListPanelsFixture {
    iw::IwAppAide* aide = nullptr;
    iw::IwApp* app = nullptr;
    iw::DocMan* doc = nullptr;
    fs::path config;

    ListPanelsFixture() {
        // A function-local static, so the platform is initialised once per process although a
        // fixture is built for every run.
        static bool started = plat::init(0, nullptr);
        (void)started;
        const char* source = std::getenv("IW_SOURCE_DIR");
        // A value already in the environment wins. Otherwise IW_SOURCE_DIR=/src gives
        // /src/resources, and with neither set the variable stays unset.
        if (!std::getenv("IW_RESOURCES") && source)
            setenv("IW_RESOURCES", (fs::path(source) / "resources").c_str(), 1);
        // The process id keeps two benchmarks running at once out of each other's settings. The
        // folder is emptied and the variable set before the start-up calls below, so settings left
        // by an earlier process with the same id are not found.
        config = fs::temp_directory_path() / ("iw-bench-lists-" + std::to_string(getpid()));
        fs::remove_all(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        iw::Runtime::Get().Reset();
        plat::testing::resetWindows();
        iw::LoadLanguageLibraries();
        iw::InstallFrameworkStartUp();
        iw::StartUpModules();
        iw::InstallColorControls();
        iw::RegisterStartUpControlClasses();
        aide = iw::NewAppAide(plat::SW_HIDE);
        iw::IwApp::InternAppKeys();
        app = iw::GetIwApp();
        aide->InitDataTypesAndFolders();
        app->StartUp();
        aide->NewDocument();
        // Read only after NewDocument, which makes the document that this pointer refers to. The
        // fixture never deletes doc itself.
        doc = iw::GetCurrentDocMan();
    }
    ~ListPanelsFixture() {
        iw::ReleaseIwApp();
        iw::MList* windows = iw::GetWindowList();
        // Works from the end and reads the count afresh each time, so no index goes stale if one
        // Delete takes several windows off the list. The loop ends only because Delete shortens
        // the list.
        while (windows && windows->Count() > 0)
            static_cast<iw::MWindow*>(windows->At(windows->Count() - 1))->Delete();
        // The frame may already have gone with the windows above, so its handle is checked before
        // it is destroyed.
        if (plat::isWindow(aide->GetFrameWindow()))
            plat::destroy(aide->GetFrameWindow());
        aide->Delete();
        iw::UnregisterStartUpControlClasses();
        iw::FreeLanguageLibraries();
        plat::testing::resetWindows();
        iw::Runtime::Get().Reset();
        fs::remove_all(config);
    }
    // Appends count colours with differing components and the names "Bench 0", "Bench 1" and so
    // on, each name attached as an object under tag 801. The red component i * 31 fits 16 bits up
    // to i = 2114; from 2115 on the cast would wrap it.
    void AddColors(int32_t count) {
        iw::MList* list = doc->AccessBlock()->GetColorList();
        for (int32_t i = 0; i < count; ++i) {
            iw::OPtr<iw::Color6> c(iw::NewColor6());
            c->SetRGB(uint16_t(i * 31), uint16_t(i * 17), uint16_t(i * 7));
            iw::OPtr<iw::UString> name(iw::NewUString(("Bench " + std::to_string(i)).c_str()));
            const iw::TagValue v = iw::TagValue::Obj(name.get());
            c->PutTag(801, &v);
            doc->AddToBlockList(list, c.get(), iw::kAppendIndex);
        }
        // One notification after the loop covers the whole batch, instead of one for each colour.
        doc->NotifyChanges(true);
    }
    void AddElements(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            // A hundred to a row, 20 units apart, shifted left by 16 for the fixed-point form: i =
            // 250 gives x = 1000, y = 40. Each rectangle is 12 by 8, so none overlap.
            const iw::Fixed x = iw::Fixed((i % 100) * 20) << 16, y = iw::Fixed((i / 100) * 20) << 16;
            iw::OPtr<iw::Path> p;
            {
                // The document context is needed only while the path is made. p is declared
                // outside the block so that it outlives the scope and can be inserted after it.
                iw::CurrentDocContextScope scope(doc);
                p = iw::NewRectPath(iw::FixedRect{x, y, x + (12 << 16), y + (8 << 16)});
            }
            doc->InsertElement(p.get(), doc->GetDefaultLayer(), iw::kAppendIndex);
        }
    }
    void AddLayers(int32_t count) {
        iw::MList* layers = doc->GetLayers();
        for (int32_t i = 0; i < count; ++i) {
            iw::OPtr<iw::UString> name(iw::NewUString(("Bench " + std::to_string(i)).c_str()));
            iw::OPtr<iw::Layer> layer(iw::Layer::Create(iw::kLayerVisible | iw::kLayerForeground, name.get()));
            // The count is read again for each layer, so the index is always one past the last:
            // with two layers present the new one goes in at 2.
            doc->AddToBlockList(layers, layer.get(), int16_t(layers->Count()));
        }
        doc->NotifyChanges(true);
    }
};

void BM_ColorListRefill(benchmark::State& state) {
    ListPanelsFixture fixture;
    fixture.AddColors(int32_t(state.range(0)));
    // The colours are added before this command and the panel is looked up after it, so opening
    // the panel stays outside the timed loop.
    fixture.aide->DoCommand(267, nullptr, false, 0);
    auto* panel = iw::ObjectCast<iw::ColorLP>(fixture.app->FindPanel(iw::classid::kColorLP));
    if (!panel) {
        state.SkipWithError("no colour list");
        return;
    }
    for (auto _ : state)
        panel->Fill(panel->GetList());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ColorListRefill)->Arg(990)->ArgNames({"colors"})->Unit(benchmark::kMillisecond);

// The document cannot hold 2,000 colours: the panel is refilled from a list
// of the document's colours followed by new colours up to the count, which
// the rows show as they would show document colours.
void BM_ColorListRefillFromAList(benchmark::State& state) {
    ListPanelsFixture fixture;
    fixture.aide->DoCommand(267, nullptr, false, 0);
    auto* panel = iw::ObjectCast<iw::ColorLP>(fixture.app->FindPanel(iw::classid::kColorLP));
    if (!panel || !panel->GetList()) {
        state.SkipWithError("no colour list");
        return;
    }
    iw::OPtr<iw::MList> colors(iw::NewMList(iw::classid::kColor6));
    // The document's own colours come first and count towards the total: with 10 of them, the loop
    // below makes numbers 10 to 1999.
    iw::MList* own = panel->GetList();
    for (int32_t i = 0; i < own->Count(); ++i)
        colors->Append(own->At(i));
    for (int32_t i = colors->Count(); i < int32_t(state.range(0)); ++i) {
        iw::OPtr<iw::Color6> c(iw::NewColor6());
        c->SetRGB(uint16_t(i * 31), uint16_t(i * 17), uint16_t(i * 7));
        iw::OPtr<iw::UString> name(iw::NewUString(("Bench " + std::to_string(i)).c_str()));
        const iw::TagValue v = iw::TagValue::Obj(name.get());
        c->PutTag(801, &v);
        colors->Append(c.get());
    }
    for (auto _ : state)
        panel->Fill(colors.get());
    // colors is declared after the fixture and so released before it. The panel gets its own list
    // back first, so that it is not torn down while showing a list that has gone.
    panel->Fill(panel->GetList());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ColorListRefillFromAList)->Arg(2000)->ArgNames({"colors"})->Unit(benchmark::kMillisecond);

void BM_RemoveUnusedColors(benchmark::State& state) {
    ListPanelsFixture fixture;
    fixture.AddElements(20000);
    fixture.AddColors(int32_t(state.range(0)));
    iw::MList* list = fixture.doc->AccessBlock()->GetColorList();
    // Taken after the set-up, as the base for the check below. The undo in each round brings the
    // stack back here, so one fixed value serves all rounds.
    const int32_t position = fixture.doc->GetCommandStack()->GetPosition();
    for (auto _ : state) {
        state.PauseTiming();
        iw::OPtr<iw::MList> chosen(iw::NewMList(iw::classid::kColor6));
        // AddColors appended at the end, so the last entries are the unused ones: in a list of 510
        // with 500 to remove, this takes 10 to 509 and leaves the first ten. The choice is made
        // again each round from the restored list, with the clock stopped.
        for (int32_t i = list->Count() - int32_t(state.range(0)); i < list->Count(); ++i)
            chosen->Append(list->At(i));
        state.ResumeTiming();
        iw::RemoveDocumentColors(fixture.doc, chosen.get(), 5);
        state.PauseTiming();
        // Removing all the chosen colours must add exactly one step; none, or one per colour, ends
        // the run with an error.
        if (fixture.doc->GetCommandStack()->GetPosition() != position + 1) {
            state.SkipWithError("the removal made no step");
            break;
        }
        fixture.doc->UndoCommand();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RemoveUnusedColors)->Arg(500)->ArgNames({"colors"})->Unit(benchmark::kMillisecond);

void BM_LayersShowAll(benchmark::State& state) {
    ListPanelsFixture fixture;
    fixture.AddLayers(int32_t(state.range(0)));
    fixture.aide->DoCommand(346, nullptr, false, 0);
    auto* panel = iw::ObjectCast<iw::LayerMgr>(fixture.app->FindPanel(iw::classid::kLayerMgr));
    if (!panel) {
        state.SkipWithError("no layers panel");
        return;
    }
    // The layers are created visible, so the first round hides them. Alternating gives each later
    // call something to change; repeating the same call would time a panel already in that state.
    bool show = false;
    for (auto _ : state) {
        if (show)
            panel->ShowAll();
        else
            panel->HideAll();
        show = !show;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LayersShowAll)->Arg(500)->ArgNames({"layers"})->Unit(benchmark::kMillisecond);

void BM_LayersLockDrag(benchmark::State& state) {
    ListPanelsFixture fixture;
    fixture.AddLayers(int32_t(state.range(0)));
    fixture.aide->DoCommand(346, nullptr, false, 0);
    auto* panel = iw::ObjectCast<iw::LayerMgr>(fixture.app->FindPanel(iw::classid::kLayerMgr));
    // A missing panel gives a null aide here, so the one test below covers the panel, its aide and
    // the list view.
    auto* aide = panel ? iw::ObjectCast<iw::LayerMgrAide>(panel->PeekAide()) : nullptr;
    if (!aide || !aide->GetListView()) {
        state.SkipWithError("no layers panel");
        return;
    }
    iw::ListView* view = aide->GetListView();
    // Taken from the view, not from the argument, because the document has its own default layer
    // besides the added ones. The item count at the end uses the same number.
    const int32_t rows = view->GetRowCount();
    bool lock = true;
    for (auto _ : state) {
        // The press on the top row's lock, the drag over every row, the
        // release: as the list view reports them.
        panel->SetLayerLocked(0, lock, true);
        // Only the press on row 0 passes true as the last argument; the rows dragged over pass
        // false.
        for (int32_t row = 1; row < rows; ++row)
            panel->SetLayerLocked(row, lock, false);
        aide->FinishLayerRowTracking(view);
        // The flush is inside the timed loop, so the cost of committing the drag is part of each
        // round. The lock state then flips, so the next drag changes every row back.
        panel->GetDocument()->FlushLayerChanges();
        lock = !lock;
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_LayersLockDrag)->Arg(500)->ArgNames({"layers"})->Unit(benchmark::kMillisecond);

}  // namespace
