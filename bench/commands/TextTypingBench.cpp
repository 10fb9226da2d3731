// Typing into a 2,000-word text block: each iteration types one character
// through the typing command (merged into the run on top of the undo
// stack) and tells the block, which recomposes around the edit and answers
// the area to redraw.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/Layer.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Command/TextEditCmd.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "Core/Object/VDict.h"

namespace iw::text_typing_bench {
namespace {

// Builds one document holding a single text column, then times a loop in which each pass creates a
// typing command, runs it through the document's merging call and reports the new character to the
// block. The counter typedCount links these steps: it gives the position to report and decides
// when the text is cut back. Block and document are released, in that order, before the closing
// runtime reset.
void BM_TypeOneCharacterIn2000Words(benchmark::State& state) {
    Runtime::Get().Reset();
    auto doc = std::make_unique<DocMan>();
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Serif"), 0, 12 * kFixedOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    std::u16string words;
    // Each word takes six characters with its separator, so the text is 12,000 characters long. A
    // return replaces the space after words 150, 300 and so on, which gives 13 paragraph ends.
    for (int i = 0; i < 2000; ++i)
        words += i % 150 == 149 ? u"words\r" : u"words ";
    OPtr<TString> text(NewTStringFromWide(tags.get(), words.data(), static_cast<int32_t>(words.size())));
    OPtr<TextFormatter> block;
    {
        CurrentDocContextScope scope(doc.get());
        block = NewTextColumn(doc->GetDefaultLayer(), text.get(),
                              FixedRect{0, 0, 400 * kFixedOne, 4000 * kFixedOne});
    }
    doc->InsertElement(block.get(), doc->GetDefaultLayer(), 0x7FFF);
    block->Recompose(-1, 0);
    // 1,000 words of six characters come before this offset, so typing starts in the middle of the
    // text, at the start of a word.
    const int32_t at = 6000;
    text->SetSelection(at, 0);
    const char16_t typed = u'x';
    OPtr<TString> one(NewTStringFromWide(tags.get(), &typed, 1));
    int32_t typedCount = 0;
    for (auto _ : state) {
        // Keeps the text from growing without limit: once 2,001 characters have been typed they
        // are taken out again with the clock stopped, and the selection returns to the starting
        // offset.
        if (typedCount > 2000) {
            state.PauseTiming();
            text->Replace(at, typedCount, nullptr);
            text->SetSelection(at, 0);
            typedCount = 0;
            state.ResumeTiming();
        }
        OPtr<TextTypeCmd> command(TextTypeCmd::Create(doc.get(), nullptr, text.get(), one.get()));
        doc->DoMergingCommand(command.get());
        ++typedCount;
        FixedRect dirty{};
        // The counter has already been raised here, so the first character is reported at 6000 and
        // the second at 6001.
        benchmark::DoNotOptimize(block->TextChanged(at + typedCount - 1, 0, 1, &dirty, true));
        benchmark::DoNotOptimize(dirty);
    }
    block.reset();
    doc.reset();
    Runtime::Get().Reset();
}
BENCHMARK(BM_TypeOneCharacterIn2000Words)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace iw::text_typing_bench
