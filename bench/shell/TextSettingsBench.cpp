// The text settings' displays in the running program (offscreen):
// - the font manager showing the current font for a selection of 50,000
//   characters whose runs mix two families, four sizes and two styles
//   (five text blocks of 10,000 characters selected whole: the selection's
//   font read from their runs and shown in the menus and controls);
// - ShowTextAttributes for the attribute summary of one 30,000-character
//   text of the same mixed runs (the summary made and shown);
// - the tracking display's report of 10,000 mouse moves of a drag.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchProgram.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StartUp.h"
#include "Core/Object/VDict.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/VeltoManager.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MWindow.h"
#include "Win/Panels/FontMgr.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "Win/View/TrkDisp.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace text_settings_bench {

namespace fs = std::filesystem;
using namespace iw;

constexpr Fixed Pt(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }

// A text of `count` characters in runs of 40 that cycle through two
// families, four sizes and two styles.
OPtr<TString> MixedText(int32_t count) {
    const char* families[] = {"DejaVu Serif", "DejaVu Sans"};
    const double sizes[] = {9, 12, 18, 24};
    std::u16string chars;
    for (int32_t i = 0; i < count; ++i)
        chars.push_back(i % 60 == 59 ? u' ' : char16_t(u'a' + i % 26));
    OPtr<VDict> first(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern(families[0]), 0, Pt(sizes[0])));
    PutTagObject(first.get(), tag::kFont, font.get());
    OPtr<TString> text(NewTStringFromWide(first.get(), chars.data(), int32_t(chars.size())));
    for (int32_t at = 40, run = 1; at < count; at += 40, ++run) {
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> runFont(NewKVXFont(MNameIntern(families[run % 2]), run % 3 == 0 ? 1 : 0, Pt(sizes[run % 4])));
        PutTagObject(tags.get(), tag::kFont, runFont.get());
        text->ApplyCharTagsBetween(tags.get(), at, std::min(at + 40, count));
    }
    return text;
}

struct ProgramFixture : benchprogram::BenchProgram {
    bool ok = false;

    ProgramFixture() : BenchProgram("text-settings") {
        Start();
        ShowFrame();
        NewDocument();
        ok = doc != nullptr;
    }
};

void BM_ShowCurrentFontFor50000SelectedCharacters(benchmark::State& state) {
    ProgramFixture f;
    if (!f.ok) {
        state.SkipWithError("the program did not start");
        return;
    }
    OPtr<MList> selection(NewMList(classid::kElement));
    for (int b = 0; b < 5; ++b) {
        OPtr<TString> text = MixedText(10000);
        OPtr<TextFormatter> block;
        {
            CurrentDocContextScope scope(f.doc);
            const Fixed y = Pt(20 + b * 110);
            block = NewTextColumn(f.doc->GetDefaultLayer(), text.get(), FixedRect{Pt(20), y, Pt(520), y + Pt(100)});
        }
        f.doc->InsertElement(block.get(), f.doc->GetDefaultLayer(), kAppendIndex);
        selection->Append(block.get());
    }
    f.doc->SetSelection(selection.get(), true);
    f.doc->NotifyChanges(true);
    for (auto _ : state)
        ShowCurrentFont(f.doc, true);
    state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_ShowCurrentFontFor50000SelectedCharacters)->Unit(benchmark::kMillisecond);

void BM_ShowTextAttributesOfAMixedRange(benchmark::State& state) {
    ProgramFixture f;
    if (!f.ok) {
        state.SkipWithError("the program did not start");
        return;
    }
    OPtr<TString> text = MixedText(30000);
    for (auto _ : state) {
        OPtr<VDict> summary(text->GetRangeTags(0, 30000));
        ShowTextAttributes(summary.get(), true);
    }
    state.SetItemsProcessed(state.iterations() * 30000);
}
BENCHMARK(BM_ShowTextAttributesOfAMixedRange)->Unit(benchmark::kMillisecond);

void BM_TrackingDisplay10000Moves(benchmark::State& state) {
    ProgramFixture f;
    if (!f.ok) {
        state.SkipWithError("the program did not start");
        return;
    }
    OPtr<BlackBoard> board(NewBlackBoard());
    board->SetParent(GetAppBoard());
    OPtr<TrkDisp> display(NewTrkDisp(board.get()));
    if (!display || !display->GetTrackAide()) {
        state.SkipWithError("no tracking display");
        return;
    }
    for (auto _ : state) {
        for (int32_t i = 0; i < 10000; ++i) {
            const Fixed x = Pt(10 + (i % 500) * 0.75), y = Pt(20 + (i / 500) * 1.25);
            display->ShowDragVector(x, y, Pt(10), Pt(20));
        }
        benchmark::DoNotOptimize(display->GetTrackAide()->GetStatusText().size());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TrackingDisplay10000Moves)->Unit(benchmark::kMillisecond);

}  // namespace text_settings_bench
