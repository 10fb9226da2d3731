// Typing on the canvas: 1,000 characters typed one key at a time at the end
// of a 10,000-line story (typing command, merge, recomposition, redraw
// areas), and 500 characters deleted with Backspace while a key press
// waits in the queue (the queued-deletion throttle).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"
#include "Win/View/DocView.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextPresenter.h"
#include "platform/app.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/composition/TextServices.h"
#include "text/content/TextTags.h"

namespace text_typing_bench {

constexpr iw::Fixed Pt(double v) { return static_cast<iw::Fixed>(v * 65536.0); }

// A view of a document whose one block shows a story of n lines, edited in
// place with the caret at its end.
struct Setup {
    // Lines of two characters: a story holds at most 32,001 positions.
    explicit Setup(int lines, const char16_t* line = u"ab\r") {
        iw::Runtime::Get().Reset();
        iw::RegisterPrefs();
        iw::PortInit();
        iw::InstallTextServices();
        app = iw::NewBlackBoard();
        for (const char* key : {"ActiveView", "ActiveTool", "OverrideStickyText"})
            app->Declare(iw::MNameIntern(key), nullptr);
        iw::SetAppBoard(app.get());
        doc = std::make_unique<iw::DocMan>();
        aide = std::make_unique<iw::MemoryViewAide>(800, 600);
        view = iw::OPtr<iw::GrafView>(iw::NewObject<iw::GrafView>());
        view->InitWithBoard(iw::classid::kGrafView, doc->GetDocBoard());
        view->SetAideLink(aide.get());
        std::u16string chars;
        for (int i = 0; i < lines; ++i)
            chars += line;
        iw::OPtr<iw::TString> text(iw::NewTStringFromWide(nullptr, chars.data(), int32_t(chars.size())));
        {
            iw::CurrentDocContextScope scope(doc.get());
            block = iw::NewTextColumn(doc->GetDefaultLayer(), text.get(),
                                      iw::FixedRect{Pt(0), Pt(-20000), Pt(400), Pt(0)});
        }
        doc->InsertElement(block.get(), doc->GetDefaultLayer(), iw::kAppendIndex);
        block->Recompose(-1, 0);
        doc->SetSelectionElement(block.get(), true);
        text->SetSelection(text->PositionCount() - 1, 0);
        mgr = iw::EnsureTextManager(view.get());
        mgr->BeginEditing(block.get());
        story = text.get();
    }
    ~Setup() {
        iw::ReleaseOnscreenMgr(view.get());
        view->Detach();
        view.reset();
        aide.reset();
        block.reset();
        doc.reset();
        iw::SetAppBoard(nullptr);
        app.reset();
    }
    void Key(int32_t key) { mgr->GetPresenter()->HandleKey(iw::TextKeyEvent{doc.get(), key, 0}); }

    iw::OPtr<iw::BlackBoard> app;
    std::unique_ptr<iw::DocMan> doc;
    std::unique_ptr<iw::MemoryViewAide> aide;
    iw::OPtr<iw::GrafView> view;
    iw::OPtr<iw::TextFormatter> block;
    iw::OnscreenTextMgr* mgr = nullptr;
    iw::TString* story = nullptr;
};

void BM_TypeThousandCharactersAtTheEndOfALongStory(benchmark::State& state) {
    Setup setup(10000);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            setup.Key('a' + i % 26);
        state.PauseTiming();
        setup.doc->UndoCommand();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TypeThousandCharactersAtTheEndOfALongStory)->Unit(benchmark::kMillisecond);

void BM_DeleteFiveHundredWithQueuedBackspaces(benchmark::State& state) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!plat::init(0, nullptr)) {
        state.SkipWithError("no platform");
        return;
    }
    Setup setup(1000, u"line of the story\r");
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t before = setup.story->PositionCount();
        const int32_t end = before - 1;
        setup.story->SetSelection(end, 0);
        plat::post(0, plat::Ev::KeyDown, 0, 8, 1);
        state.ResumeTiming();
        // 500 deletions: with a key waiting every ninth Backspace is dropped.
        for (int i = 0; i < 500 * 9 / 8 + 1; ++i)
            setup.Key(8);
        state.PauseTiming();
        plat::Event e{};
        while (plat::peekEvent(e, 0, plat::Ev::KeyDown, plat::Ev::KeyDown, true)) {
        }
        // A deletion across a paragraph end is its own undo step.
        for (int guard = 0; guard < 1000 && setup.story->PositionCount() < before; ++guard)
            setup.doc->UndoCommand();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_DeleteFiveHundredWithQueuedBackspaces)->Unit(benchmark::kMillisecond);

}  // namespace text_typing_bench
