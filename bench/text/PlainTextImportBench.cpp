// Plain text read as a paste reads it (ASCIIRdr::ReadStream): 30,000
// characters of seeded words and line ends (one text column) and 70,000
// (three columns of at most 32,000), with the steps apart: making the
// pair-kerned text alone, and the whole read with its compositions.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "Core/Db/Block.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Memory.h"
#include "Core/Object/MName.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "import/ASCIIRdr.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"

namespace iw::plain_text_import_bench {
namespace {

// Times the reading of plain text at two depths: the full reader on a stream over a memory handle,
// and the making of a kerned text from the same kind of characters. The bytes come from a
// generator with a fixed seed, so both benchmarks and every run see the same input for a given
// size. The full read also reports how many elements it left on the default layer, which shows
// whether the text was split into columns.
std::string Words(size_t n) {
    std::mt19937 rng(129);
    // Many of these words hold pairs that fonts commonly kern, such as AV, To, Ty and Wa.
    const char* vocabulary[] = {"AVATAR", "To", "Type", "P.", "Wave", "LT", "quiet", "Yes,", "r.", "away"};
    std::string out;
    while (out.size() < n) {
        out += vocabulary[rng() % 10];
        // About one word in twelve is followed by a line end, the others by a space.
        out += rng() % 12 == 0 ? "\r\n" : " ";
    }
    // The cut is by bytes, so the last word, or a final CR LF pair, may be left incomplete.
    out.resize(n);
    return out;
}

// The text columns on the default layer of the clipboard document read.
int32_t ColumnsRead(Object* document) {
    // Each step passes null on to the next, so a failed read or a document of another kind counts
    // as 0 columns.
    auto* header = ObjectCast<IWDocHeader>(document);
    Block* block = header ? ObjectCast<Block>(header->GetBlock()) : nullptr;
    Layer* layer = block ? block->GetDefaultLayer() : nullptr;
    return layer ? layer->GetCount() : 0;
}

void BM_PlainTextRead(benchmark::State& state) {
    Runtime::Get().Reset();
    const std::string bytes = Words(static_cast<size_t>(state.range(0)));
    int32_t columns = 0;
    for (auto _ : state) {
        // Allocating and filling the handle is part of the measured time, as is its disposal.
        Handle block = HandleNew(static_cast<int32_t>(bytes.size()), false);
        std::memcpy(HandleDeref(block), bytes.data(), bytes.size());
        {
            // The stream reads from the handle, so the inner block closes and releases it, with
            // the reader and the document, before the handle is disposed of.
            OPtr<PCStream> stream(NewPCStream(block));
            OPtr<ASCIIRdr> reader(NewObject<ASCIIRdr>());
            OPtr<Object> read = reader->ReadStream(nullptr, stream.get());
            benchmark::DoNotOptimize(read.get());
            columns = ColumnsRead(read.get());
            stream->Close();
        }
        HandleDispose(block);
    }
    state.counters["columns_read"] = columns;
}
BENCHMARK(BM_PlainTextRead)->ArgName("characters")->Arg(30000)->Arg(70000)->Unit(benchmark::kMillisecond);

void BM_PairKernedTextFromCharacters(benchmark::State& state) {
    Runtime::Get().Reset();
    const std::string bytes = Words(static_cast<size_t>(state.range(0)));
    std::u16string chars;
    // Only the LF of each CR LF is dropped and the CR stays as the line end, so the text is a
    // little shorter than the 30,000 bytes asked for.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != '\n')
            chars.push_back(static_cast<char16_t>(bytes[i]));
    OPtr<VDict> tags(NewTagSet());
    OPtr<KVXFont> font(NewKVXFont(MNameIntern("Liberation Sans"), 0, 12 * kFixedOne));
    PutTagObject(tags.get(), tag::kFont, font.get());
    for (auto _ : state) {
        OPtr<TString> text(NewTStringFromWide(tags.get(), chars.data(), static_cast<int32_t>(chars.size())));
        benchmark::DoNotOptimize(text.get());
    }
}
BENCHMARK(BM_PairKernedTextFromCharacters)->ArgName("characters")->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::plain_text_import_bench
