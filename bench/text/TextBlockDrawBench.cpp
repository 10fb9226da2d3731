// Text blocks on the page: a block of 2,000 words drawn into a bitmap at
// 100 % and greeked at 10 %, and a block of 500 characters converted to
// glyph outline paths; and the redraw of the lines one typed character
// changed.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "platform/gfx.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"

namespace iw::text_block_draw_bench {
namespace {

// Times the drawing of a composed text block at two scales, the redraw after a one-character edit,
// and the conversion of a block to outline paths. Each benchmark gets its block from this helper,
// which also hands the text back, since the edit benchmark must change the text and then tell the
// block. Drawing goes through the global port, which has to be started, given a canvas over a
// bitmap and given a matrix before the block draws. The teardown runs the other way, with the
// canvas released before the port is shut down.
OPtr<TextBlock> ComposedBlock(const std::u16string& chars, OPtr<TString>* text, Fixed width, Fixed height) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 10 * kFixedOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    *text = OPtr<TString>(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    // The column hangs down from y = 0 to -height, so its lines lie at negative y.
    OPtr<TextFormatter> f(NewTextColumn(nullptr, text->get(), FixedRect{0, -height, width, 0}));
    OPtr<TextBlock> block(AsTextBlock(f.get()));
    block->Recompose(-1, 0);
    return block;
}

std::u16string Words(int count) {
    std::u16string chars;
    // Every 40th word ends a paragraph. 2,000 words make 50 paragraphs of 39 times 6 plus 7, or
    // 241 characters, 12,050 in all.
    for (int i = 0; i < count; ++i)
        chars += i % 40 == 39 ? u"quick.\r" : u"brown ";
    return chars;
}

void DrawBlock(benchmark::State& state, Fixed scale, Fixed greekSize) {
    Runtime::Get().Reset();
    PortInit();
    {
        OPtr<TString> text;
        OPtr<TextBlock> block = ComposedBlock(Words(2000), &text, 500 * kFixedOne, 2000 * kFixedOne);
        plat::Bitmap bitmap = plat::Bitmap::create(600, 800, 32);
        std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(bitmap);
        CanvasContext context;
        // The context holds a bare pointer, so dc must outlive the canvas made from it.
        context.dc = dc.get();
        OPtr<MCanvas> canvas = NewMCanvasForContext(&context);
        PortPush();
        PortSetCanvas(canvas.get());
        FixedMatrix m{};
        // The negative vertical scale turns the block's downward negative y into the bitmap's
        // downward positive y: y = -100 lands on row 100 at full scale and on row 10 at a tenth.
        MtxSetValues(m, scale, 0, 0, -scale, 0, 0);
        PortSetMatrix(m);
        DrawInfo info;
        info.greekSize = greekSize;
        // 10,000,000 is far beyond the 12,050 characters, so the text's length sets no limit here.
        for (auto _ : state)
            block->DrawText(0, 10000000, 0, -1, nullptr, info, false, nullptr);
        // The port lets go of the canvas before the canvas itself is released.
        PortPopAll();
        canvas.reset();
    }
    PortShutdown();
    Runtime::Get().Reset();
}

void BM_Draw2000WordsAt100Percent(benchmark::State& state) { DrawBlock(state, kFixedOne, 0); }
// Type of 10 points at a tenth of its size comes to 1 point, below the greekSize of 6; the
// full-scale benchmark passes 0 instead.
void BM_Draw2000WordsGreekedAt10Percent(benchmark::State& state) {
    DrawBlock(state, kFixedOne / 10, 6 * kFixedOne);
}

// One character typed into the middle of the 2,000-word block: only the
// lines the edit touched are erased and drawn again. The edit and its
// recomposition (and the deletion that restores the block) are not timed.
void BM_RenderLinesAfterOneTypedCharacter(benchmark::State& state) {
    Runtime::Get().Reset();
    PortInit();
    {
        OPtr<TString> text;
        OPtr<TextBlock> block = ComposedBlock(Words(2000), &text, 500 * kFixedOne, 2000 * kFixedOne);
        plat::Bitmap bitmap = plat::Bitmap::create(600, 800, 32);
        std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(bitmap);
        CanvasContext context;
        context.dc = dc.get();
        OPtr<MCanvas> canvas = NewMCanvasForContext(&context);
        PortPush();
        PortSetCanvas(canvas.get());
        FixedMatrix m{};
        MtxSetValues(m, kFixedOne, 0, 0, -kFixedOne, 0, 0);
        PortSetMatrix(m);
        DrawInfo info;
        // The whole block is drawn once before timing, so the timed redraw works on a bitmap that
        // already shows the page.
        block->DrawText(0, 10000000, 0, -1, nullptr, info, false, nullptr);
        OPtr<VDict> tags(NewTagSet());
        OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, 10 * kFixedOne));
        PutTagObject(tags.get(), tag::kFont, font.get());
        // The typed character has the same font and size as the block, so it differs from its
        // neighbours only by its letter.
        OPtr<TString> typed(NewTStringFromWide(tags.get(), u"x", 1));
        // 24 paragraphs take 5,784 characters and 36 words another 216, so position 6000 is the
        // start of a word in the 25th paragraph.
        const int32_t at = 6000;
        FixedRect damage{};
        for (auto _ : state) {
            state.PauseTiming();
            // The text changes first and the block is told afterwards, with 0 characters removed
            // and 1 added, so that the redraw finds lines that match the text.
            text->Replace(at, 0, typed.get(), false);
            block->TextChanged(at, 0, 1, &damage, false);
            state.ResumeTiming();
            block->RenderLines(at, 1, info, nullptr, 1, nullptr);
            state.PauseTiming();
            // Taking the character out again gives each iteration the same text; the counts passed
            // to the block are swapped to 1 removed and 0 added.
            text->Replace(at, 1, nullptr);
            block->TextChanged(at, 1, 0, &damage, false);
            state.ResumeTiming();
        }
        PortPopAll();
        canvas.reset();
    }
    PortShutdown();
    Runtime::Get().Reset();
}

void BM_Convert500CharactersToPaths(benchmark::State& state) {
    Runtime::Get().Reset();
    {
        std::u16string chars;
        // 32 copies of 16 characters make 512, cut to 500.
        while (chars.size() < 500)
            chars += u"Quick brown fox ";
        chars.resize(500);
        OPtr<TString> text;
        OPtr<TextBlock> block = ComposedBlock(chars, &text, 400 * kFixedOne, 800 * kFixedOne);
        for (auto _ : state) {
            // The list of paths is released at the end of each iteration, so freeing the outlines
            // is part of the time.
            OPtr<List> paths(block->ConvertToPaths());
            benchmark::DoNotOptimize(paths.get());
        }
    }
    Runtime::Get().Reset();
}

BENCHMARK(BM_Draw2000WordsAt100Percent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw2000WordsGreekedAt10Percent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderLinesAfterOneTypedCharacter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Convert500CharactersToPaths)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::text_block_draw_bench
