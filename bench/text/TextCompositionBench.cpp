// Composing text blocks into their line tables: a linked story of 100
// blocks sharing one text of 32,000 characters composed from scratch, and
// one character typed into a 10,000-line story (the incremental path) at
// its end and in its first line.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "text/content/TextTags.h"
#include "text/composition/TextBlock.h"
#include "text/content/LineTable.h"

namespace iw::text_composition_bench {
namespace {

// Times the composing of text into lines in two ways: a chain of blocks composed in full, and
// single characters typed into one very long block. In the chain, each block begins at the
// character where the block before it ended, so the blocks have to be composed in order. In the
// typing runs, the text is edited first and the block is then told of the change, which lets it
// update lines it already has. The text and blocks are made before timing in both.
OPtr<VDict> Tags(Fixed size) {
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("DejaVu Sans"), 0, size));
    PutTagObject(tags.get(), tag::kFont, font.get());
    PutTagInt(tags.get(), tag::kAlignment, 0);
    return tags;
}

OPtr<TextBlock> Block(TString* text, Fixed width, Fixed height) {
    OPtr<TextFormatter> f(NewTextColumn(nullptr, text, FixedRect{0, -height, width, 0}));
    return OPtr<TextBlock>(AsTextBlock(f.get()));
}

void BM_ComposeLinkedStoryOf100Blocks(benchmark::State& state) {
    Runtime::Get().Reset();
    OPtr<VDict> tags = Tags(10 * kFixedOne);
    std::u16string chars;
    // Both pieces are 6 characters long, so the size is always a multiple of 6 and meets the
    // window 694 to 699 once in every 700: at 696, then at 1,398. Paragraphs are thus about 700
    // characters long.
    while (chars.size() < 32000)
        chars += chars.size() % 700 < 694 ? u"story " : u"ends.\r";
    // The loop stops at 32,004; the cut brings the text to a fixed length.
    chars.resize(31990);
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    std::vector<OPtr<TextBlock>> blocks;
    for (int i = 0; i < 100; ++i)
        blocks.push_back(Block(text.get(), 200 * kFixedOne, 200 * kFixedOne));
    // Each neighbouring pair is linked in both directions; the first block gets no previous link
    // and the last no next one.
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
        PutTagObject(blocks[i].get(), tag::kNextBlock, blocks[i + 1].get());
        PutTagObject(blocks[i + 1].get(), tag::kPrevBlock, blocks[i].get());
    }
    for (auto _ : state) {
        int32_t p = 0;
        for (OPtr<TextBlock>& b : blocks) {
            PutTagInt(b.get(), tag::kFirstChar, p);
            // Without its line table a block has no earlier lines to start from, so each iteration
            // composes the whole chain anew.
            b->RemoveTag(tag::kLineTable);
            b->Recompose(-1, 0);
            // Where this block ended is where the next one starts; the last value is the end of
            // the story that fitted.
            p = GetTagInt(b.get(), tag::kEndChar);
        }
        benchmark::DoNotOptimize(p);
    }
    // Links are removed on both sides while all the blocks still exist, so none is released while
    // a neighbour still names it.
    for (OPtr<TextBlock>& b : blocks) {
        b->RemoveTag(tag::kNextBlock);
        b->RemoveTag(tag::kPrevBlock);
    }
    blocks.clear();
    Runtime::Get().Reset();
}
BENCHMARK(BM_ComposeLinkedStoryOf100Blocks)->Unit(benchmark::kMillisecond);

// 10,000 paragraphs of two characters at 2 points: 10,000 lines.
void TypeInto10000Lines(benchmark::State& state, bool atEnd) {
    Runtime::Get().Reset();
    OPtr<VDict> tags = Tags(2 * kFixedOne);
    std::u16string chars;
    for (int i = 0; i < 10000; ++i)
        chars += i + 1 < 10000 ? u"ab\r" : u"ab";
    OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
    // A height of 30,000 points leaves 3 for each of the 10,000 lines of 2-point type.
    OPtr<TextBlock> block = Block(text.get(), 200 * kFixedOne, 30000 * kFixedOne);
    block->Recompose(-1, 0);
    const char16_t typed = u'x';
    OPtr<TString> one(NewTStringFromWide(tags.get(), &typed, 1));
    // Position 1 lies between the a and b of the first paragraph.
    const int32_t at = atEnd ? text->PositionCount() - 1 : 1;
    int32_t typedCount = 0;
    for (auto _ : state) {
        // After 20 characters the typed run is taken out in one piece, untimed. The edited line
        // thus never holds more than its two letters and 20 more, and the cost does not drift as
        // iterations go on.
        if (typedCount >= 20) {
            state.PauseTiming();
            text->Replace(at, typedCount, nullptr);
            block->Recompose(-1, 0);
            typedCount = 0;
            state.ResumeTiming();
        }
        // Each character goes in behind the one before, as in a typing run: with three already
        // typed at position 1, the next goes to 4.
        text->Replace(at + typedCount, 0, one.get(), false);
        FixedRect damage{};
        benchmark::DoNotOptimize(block->TextChanged(at + typedCount, 0, 1, &damage, true));
        ++typedCount;
    }
    // The count is read before the block is released; it includes what the last typed characters
    // did to the lines.
    state.counters["lines"] = block->Lines()->GetCount();
    block.reset();
    Runtime::Get().Reset();
}

void BM_TypeAtTheEndOf10000Lines(benchmark::State& state) { TypeInto10000Lines(state, true); }
void BM_TypeInTheFirstOf10000Lines(benchmark::State& state) { TypeInto10000Lines(state, false); }
BENCHMARK(BM_TypeAtTheEndOf10000Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeInTheFirstOf10000Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace iw::text_composition_bench
