// The text attributes panel in the running program (offscreen): 200 text
// blocks whose runs mix four sizes, two families, alignments and leadings,
// all selected; timed is what a new selection costs the panel: the
// selection's attribute summary published and the character page filled
// from it (family, style, size, alignment, leading, effect, style popup).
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
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/MWindow.h"
#include "Win/Panels/TextAttrPanel.h"
#include "Win/Shell/IwApp.h"
#include "Win/Shell/IwAppAide.h"
#include "fonts/KVXFont.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/qt/testing.h"
#include "platform/window.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"

namespace text_panel_bench {

namespace fs = std::filesystem;
using namespace iw;

// Converts points to 16.16 fixed point, rounding to the nearest unit: 9 becomes 9 * 65536 =
// 589824.
constexpr Fixed Pt(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }
constexpr int kBlocks = 200;

// The constructor can return early, so ok turns true only at its last step; a caller has to test
// it before using doc, selection or panel.
struct PanelFixture : benchprogram::BenchProgram {
    TxtAtPnl* panel = nullptr;
    OPtr<MList> selection;
    bool ok = false;

    PanelFixture() : BenchProgram("text-panel") {
        Start();
        ShowFrame();
        NewDocument();
        if (!doc)
            return;
        selection = NewMList(classid::kElement);
        const char* families[] = {"Serif", "Sans"};
        const double sizes[] = {9, 12, 18, 24};
        // Size and alignment both follow b % 4 and family follows b % 2, so they move together:
        // Serif gets 9 or 18, Sans 12 or 24. Leading mode follows b % 3, which gives 12 different
        // combinations; block 7 is Sans 24 with alignment 3 and leading mode 1.
        for (int b = 0; b < kBlocks; ++b) {
            OPtr<VDict> tags(NewTagSet());
            OPtr<KVXFont> font(NewKVXFont(MNameIntern(families[b % 2]), 0, Pt(sizes[b % 4])));
            PutTagObject(tags.get(), tag::kFont, font.get());
            PutTagInt(tags.get(), tag::kAlignment, b % 4);
            PutTagInt(tags.get(), tag::kLeadingMode, b % 3);
            const std::u16string chars = u"Mixed attributes in block " + std::u16string(1, char16_t(u'A' + b % 26));
            OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), int32_t(chars.size())));
            OPtr<TextFormatter> block;
            {
                // The document is current only while the column is made; the scope ends before the
                // insertion.
                CurrentDocContextScope scope(doc);
                // Ten blocks to a row, 58 points apart across and 38 down; at 56 x 36 they keep a
                // gap of 2 points. Block 23 lands at 10 + 3 * 58 = 184, 10 + 2 * 38 = 86.
                const Fixed x = Pt(10 + (b % 10) * 58), y = Pt(10 + (b / 10) * 38);
                block = NewTextColumn(doc->GetDefaultLayer(), text.get(), FixedRect{x, y, x + Pt(56), y + Pt(36)});
            }
            doc->InsertElement(block.get(), doc->GetDefaultLayer(), kAppendIndex);
            block->GetText()->SetSelection(0, int32_t(chars.size()));
            // Only collected here; the benchmark loop makes this list the document's selection.
            selection->Append(block.get());
        }
        aide->DoCommand(345, nullptr, false, 0);
        panel = ObjectCast<TxtAtPnl>(app->FindPanel(classid::kTxtAtPnl));
        // The lookup may yield null, and the panel must also have its aide.
        ok = panel && panel->PeekAide();
    }
};

void BM_FillCharacterPageFor200MixedBlocks(benchmark::State& state) {
    // Built anew on each call of this function, outside the timed loop.
    PanelFixture f;
    if (!f.ok) {
        state.SkipWithError("the program or its text panel did not start");
        return;
    }
    OPtr<MList> none(NewMList(classid::kElement));
    for (auto _ : state) {
        // Selecting the empty list and notifying at once keeps the clearing out of the measured
        // time. Without it, every run after the first would set the selection already in place.
        state.PauseTiming();
        f.doc->SetSelection(none.get(), true);
        f.doc->NotifyChanges(true);
        state.ResumeTiming();
        f.doc->SetSelection(f.selection.get(), true);
        f.doc->NotifyChanges(true);
    }
}
BENCHMARK(BM_FillCharacterPageFor200MixedBlocks)->Unit(benchmark::kMillisecond);

}  // namespace text_panel_bench
