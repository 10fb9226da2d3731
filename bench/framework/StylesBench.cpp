// Speed of the styles panel and the style libraries in the running
// application: refilling the panel with 1,000 styles in preview mode (every
// visible cell's sample drawn through the element drawing), redefining a
// style 20,000 elements use (one undoable step, undone after each run), and
// importing a library of 500 styles (read, colours collected, pasted as one
// step, undone after each run).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchProgram.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Object/UString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropLst.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MWindow.h"
#include "Win/Panels/ColorPit.h"
#include "Win/Panels/ListView.h"
#include "Win/Panels/StyleLibraries.h"
#include "Win/Panels/StyleListPanel.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "platform/app.h"
#include "platform/qt/testing.h"
#include "platform/window.h"

namespace styles_bench {

namespace fs = std::filesystem;
using namespace iw;

// Starts the program afresh for each benchmark, opens the styles panel by command and looks it up
// by class id; the pointer is null when that fails, so each benchmark tests it first. The fixture
// then fills the document with styles and elements through the document and the panel, ahead of
// the timed loop. The redefining and importing loops undo their work while the clock is stopped,
// so each run starts from the same document, and they check a stack position or a style count to
// be sure that the work was done.
struct StylesFixture : benchprogram::BenchProgram {
    StyleLP* panel = nullptr;

    StylesFixture() : BenchProgram("styles") {
        Start(&InstallColorControls);
        NewDocument();
        // Window > Styles.
        aide->DoCommand(322, nullptr, false, 0);
        panel = ObjectCast<StyleLP>(app->FindPanel(classid::kStyleLP));
    }
    // The products are cut to 16 bits and wrap: i = 501 gives a red of 65631 - 65536 = 95. The
    // factors are odd, so two numbers below 65536 cannot give the same colour, and neighbouring
    // styles differ.
    static OPtr<Object> Fill(int32_t i) {
        OPtr<Color6> c(NewColor6());
        c->SetRGB(uint16_t(i * 131), uint16_t(i * 71), uint16_t(i * 37));
        return OPtr<Object>(MakeBasicFill(c.get()));
    }
    // Graphic styles of their own fills, made as the panel's New makes
    // them with nothing selected, up to `total` styles in the list.
    void AddStyles(int32_t total) {
        doc->SelectAllOrNone(false);
        // The total is a target, not an increment: a list that already holds 3 styles gets 997
        // more for a total of 1,000, and none if the total is 3 or less. The index also picks the
        // colour.
        for (int32_t i = doc->AccessBlock()->GetStyleList()->Count(); i < total; ++i) {
            OPtr<Object> fill = Fill(i);
            doc->SetValue("FillProc", fill.get());
            panel->NewItem();
        }
        // One notification closes the whole batch, ahead of anything timed.
        doc->NotifyChanges(true);
    }
    void AddElements(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            // A grid of 100 columns, 20 units apart, in fixed point with 16 fraction bits. Element
            // 250 lies in column 50 of row 2, at x = 1000, y = 40. The rectangles are 12 by 8, so
            // they do not touch.
            const Fixed x = Fixed((i % 100) * 20) << 16, y = Fixed((i / 100) * 20) << 16;
            OPtr<Path> p;
            {
                // The document is the current one only while the path is made; the scope ends
                // before the path is inserted.
                CurrentDocContextScope scope(doc);
                p = NewRectPath(FixedRect{x, y, x + (12 << 16), y + (8 << 16)});
            }
            doc->InsertElement(p.get(), doc->GetDefaultLayer(), kAppendIndex);
        }
        doc->NotifyChanges(true);
    }
};

void BM_StylePanelRefillPreview(benchmark::State& state) {
    StylesFixture fixture;
    if (!fixture.panel) {
        state.SkipWithError("no styles panel");
        return;
    }
    fixture.AddStyles(int32_t(state.range(0)));
    auto* panelAide = ObjectCast<StyleLPAide>(fixture.panel->PeekAide());
    if (!panelAide || !panelAide->GetListView()) {
        state.SkipWithError("no style rows");
        return;
    }
    // The mode is tested first, so that a panel already in preview mode is left in it.
    if (!panelAide->IsPreviewMode())
        panelAide->RunCommand(kStyleDisplayModeCommand);
    for (auto _ : state)
        fixture.panel->Fill(fixture.panel->GetList());
    state.counters["styles"] = double(fixture.panel->GetList()->Count());
    // Counts the styles really in the list rather than the number asked for, as a document may
    // begin with more than that.
    state.SetItemsProcessed(state.iterations() * fixture.panel->GetList()->Count());
}
BENCHMARK(BM_StylePanelRefillPreview)->Arg(1000)->ArgNames({"styles"})->Unit(benchmark::kMillisecond);

void BM_RedefineStyleOfManyElements(benchmark::State& state) {
    StylesFixture fixture;
    if (!fixture.panel) {
        state.SkipWithError("no styles panel");
        return;
    }
    fixture.AddElements(int32_t(state.range(0)));
    // One more than the present count makes exactly one new style. It is taken to be the last in
    // the panel's list, which is where the index below points.
    fixture.AddStyles(fixture.doc->AccessBlock()->GetStyleList()->Count() + 1);
    MList* styles = fixture.panel->GetList();
    const int32_t index = styles->Count() - 1;
    // Every element takes the style.
    fixture.doc->SelectAllOrNone(true);
    fixture.doc->NotifyChanges(true);
    // The selection is announced before the style is applied, and cleared again afterwards so that
    // the fills set in the loop are not meant for the elements.
    fixture.panel->SelectItem(index);
    fixture.panel->ApplyItem();
    fixture.doc->SelectAllOrNone(false);
    fixture.doc->NotifyChanges(true);
    // Two fills taken in turn, so that successive runs do not redefine the style with the same
    // colour.
    OPtr<Object> fills[2] = {StylesFixture::Fill(7), StylesFixture::Fill(11)};
    // Taken after all the set-up, so that the loop can tell its own step from earlier ones.
    const int32_t position = fixture.doc->GetCommandStack()->GetPosition();
    int32_t turn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Setting the fill must not add a step of its own: the check below allows one step for
        // this call and the redefinition together.
        fixture.doc->SetValue("FillProc", fills[turn++ % 2].get());
        state.ResumeTiming();
        fixture.panel->RedefineStyle(index);
        state.PauseTiming();
        if (fixture.doc->GetCommandStack()->GetPosition() != position + 1) {
            state.SkipWithError("the redefinition made no step");
            break;
        }
        // Brings the stack back to the noted position, which the next run's check relies on, and
        // gives the style its former fill.
        fixture.doc->UndoCommand();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RedefineStyleOfManyElements)->Arg(20000)->ArgNames({"elements"})->Unit(benchmark::kMillisecond);

void BM_ImportStyleLibrary(benchmark::State& state) {
    StylesFixture fixture;
    if (!fixture.panel) {
        state.SkipWithError("no styles panel");
        return;
    }
    MList* styles = fixture.panel->GetList();
    const int32_t before = styles->Count();
    // The styles already there count towards the total: with 2 before, the target is 502, so 500
    // are made.
    fixture.AddStyles(before + int32_t(state.range(0)));
    fs::create_directories(fixture.scratch);
    const fs::path path = fixture.scratch / "Bench.iw10";
    OPtr<MFile> file(NewMFile(path.string(), nullptr));
    if (!WriteStyleLibrary(file.get(), fixture.doc, nullptr)) {
        state.SkipWithError("the library was not written");
        return;
    }
    // The library's styles leave the document, to arrive again each run.
    OPtr<MList> made(NewMList());
    // The new styles are gathered in a list of their own before any is removed, as removing them
    // during the walk would shift the indexes.
    for (int32_t i = before; i < styles->Count(); ++i)
        made->Append(styles->At(i));
    fixture.panel->RemoveItems(made.get());
    fixture.doc->NotifyChanges(true);
    // The stack may be full of the set-up's steps: the import is checked by
    // what it adds.
    for (auto _ : state) {
        // Opening the source and pasting from it are both timed. The aide belongs to the loop
        // body, so it is let go after the clock resumes and that cost is counted too.
        OPtr<ImpExpStyles> aide(NewImpExpStyles());
        aide->SetImportMode();
        aide->SetSourcePath(path.string());
        // A source that does not open ends the test here, before its document is asked for.
        if (!aide->OpenStyleSource() || !PasteStylesIntoDocument(fixture.doc, aide->GetSourceDocument())) {
            state.SkipWithError("the library was not imported");
            break;
        }
        state.PauseTiming();
        if (styles->Count() != before + int32_t(state.range(0))) {
            state.SkipWithError("the import did not bring every style");
            break;
        }
        fixture.doc->UndoCommand();
        fixture.doc->NotifyChanges(true);
        // The next run expects to start from this count; styles left behind would make its own
        // check fail.
        if (styles->Count() != before) {
            state.SkipWithError("undo left imported styles");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportStyleLibrary)->Arg(500)->ArgNames({"styles"})->Unit(benchmark::kMillisecond);

}  // namespace styles_bench
