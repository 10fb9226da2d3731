// Find and replace text in the running program (offscreen): Replace All
// of "cat" by "dog" across 1 MB of text in 40 stories (the search started
// from the panel's Find, the replacements one undo step), and the word-move
// command stepping through a 32,000-character story from its start to its
// end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchProgram.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Object/VDict.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MWindow.h"
#include "Win/Panels/FindReplacePanel.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/TextNavigation.h"
#include "Win/View/TextPresenter.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace find_replace_bench {

namespace fs = std::filesystem;
using namespace iw;

// Sets up the program in one of two states and times text commands on it. With its flag set,
// FindFixture builds a grid of text blocks and finds the search panel; without it, one long story
// with an editing state. Each row tests ok before it touches search or block, since only one of
// the two is filled. Both rows put the text or selection back with the timer paused, so that each
// round starts alike. Pt turns points into 16.16 fixed values for the block frames: Pt(1.5) is
// 98304.
constexpr Fixed Pt(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }

struct FindFixture : benchprogram::BenchProgram {
    SearchText* search = nullptr;
    bool ok = false;

    // Build runs in the constructor body, after the members further down have been initialised, so
    // it sees the story size passed in. An ExceptionRec ends as ok = false, which lets the row
    // report an error instead of stopping the program.
    explicit FindFixture(bool blocks, size_t storySize = 26000) : BenchProgram("find"), storySize_(storySize) {
        try {
            Build(blocks);
        } catch (const ExceptionRec& e) {
            std::fprintf(stderr, "set-up failed: %d\n", int(e.code()));
            ok = false;
        }
    }

    void Build(bool blocks) {
        Start();
        ShowFrame();
        NewDocument();
        // The end-of-search warnings are counted, not shown: a modal alert
        // would wait for a click.
        SetWarningAlertHook(nullptr);
        SetWarningTextAlertHook(nullptr);
        if (!doc)
            return;
        if (blocks) {
            // 40 stories of the size asked (26,000 characters: 1 MB in all),
            // a "cat" twice in every sentence.
            std::u16string chars;
            while (chars.size() < storySize_)
                chars += u"The cat sat on the mat beside another cat. ";
            // Whole 43-character sentences are added until the size is reached. For 26,000 that is
            // 605 sentences, 26,015 characters and 1,210 matches a block, 48,400 over the 40; for
            // 2,600 it is 61 sentences and 4,880 matches.
            for (int b = 0; b < 40; ++b)
                AddBlock(chars, b);
            // Comes before the panel lookup below, whose result must also have an aide for ok to
            // be set.
            aide->DoCommand(505, nullptr, false, 0);
            search = ObjectCast<SearchText>(app->FindPanel(classid::kSearchText));
            ok = search && search->PeekAide();
        } else {
            // One story of about 32,000 characters of short words.
            std::u16string chars;
            // (A story holds at most 32,000 characters.)
            const std::u16string line = u"one two, three four. five six seven\r";
            // The line has 36 characters, so 888 copies fit and make 31,968; one more would reach
            // 32,004 and pass the limit.
            while (chars.size() + line.size() <= 32000)
                chars += line;
            block = AddBlock(chars, 0);
            auto* view = ObjectCast<GrafView>(doc->GetValue("ActiveView"));
            OnscreenTextMgr* manager = view ? EnsureTextManager(view) : nullptr;
            if (manager) {
                manager->BeginEditing(block);
                if (TextPresenter* presenter = manager->GetPresenter())
                    presenter->AttachText(block);
            }
            // Judges the steps above by their outcome: a missing view, manager or presenter shows
            // up here as no editing state.
            ok = FindEditingState() != nullptr;
        }
    }

    // Hands back a plain pointer. The local OPtr ends with the call, so the caller owns nothing
    // and relies on the document keeping the element.
    TextFormatter* AddBlock(const std::u16string& chars, int b) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
        OPtr<TextFormatter> made;
        {
            // The document is current only while the column is made; the scope closes before the
            // insertion.
            CurrentDocContextScope scope(doc);
            // Eight blocks a row, 70 points apart, rows 150 apart. Block 13 sits at (360, 160);
            // frames of 66 by 140 leave gaps of 4 and 10 points.
            const Fixed x = Pt(10 + (b % 8) * 70), y = Pt(10 + (b / 8) * 150);
            made = NewTextColumn(doc->GetDefaultLayer(), text.get(), FixedRect{x, y, x + Pt(66), y + Pt(140)});
        }
        doc->InsertElement(made.get(), doc->GetDefaultLayer(), kAppendIndex);
        return made.get();
    }
    TextFormatter* block = nullptr;
    size_t storySize_ = 26000;
};


void BM_ReplaceAllAcross1MBIn40Stories(benchmark::State& state) {
    FindFixture f(true, size_t(state.range(0)));
    if (!f.ok) {
        state.SkipWithError("the program or its find panel did not start");
        return;
    }
    SetPrefByName("TextFindShowSelection", "No");
    SetPrefByName("DoSmartQuotes", "No");
    int64_t replaced = 0;
    for (auto _ : state) {
        f.search->SetFindText("cat");
        f.search->CollectText(true, true);
        replaced += f.search->ReplaceAll("dog");
        state.PauseTiming();
        // Brings the "cat"s back in one undo step; without it a further round would find nothing
        // to replace.
        f.doc->UndoCommand();
        state.ResumeTiming();
    }
    // kAvgIterations divides the total by the rounds, so the counter shows replacements per pass.
    state.counters["replaced"] = benchmark::Counter(double(replaced), benchmark::Counter::kAvgIterations);
}
// Stories of 2,600 and 26,000 characters (100 KB and 1 MB in all).
BENCHMARK(BM_ReplaceAllAcross1MBIn40Stories)->Arg(2600)->Arg(26000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WordMovesThroughA32000CharacterStory(benchmark::State& state) {
    FindFixture f(false);
    if (!f.ok) {
        state.SkipWithError("the program or its editing state did not start");
        return;
    }
    // Fetched once for all rounds: the moves change only the selection, so the length stays valid
    // as the end mark.
    TString* text = f.block->GetText();
    const auto length = static_cast<int32_t>(text->Characters().size());
    int64_t moves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        text->SetSelection(0, 0);
        state.ResumeTiming();
        int32_t s = 0, n = 0;
        while (s < length && RunTextCommand(731)) {
            const int32_t before = s;
            text->GetSelection(&s, &n);
            ++moves;
            // Stops when a command succeeds but the selection start does not advance, which would
            // otherwise loop for ever. That last command is still counted in moves.
            if (s <= before)
                break;
        }
    }
    state.counters["moves"] = benchmark::Counter(double(moves), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WordMovesThroughA32000CharacterStory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace find_replace_bench
