// Tag dictionaries and line tables: random puts and gets on one
// dictionary, bulk additions against single puts, and reading lines across
// a line table with a continuation.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "text/content/LineTable.h"

namespace {

// A small portable generator, so that every run sees the same ids.
struct Random {
    uint64_t state;
    uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
};

// Integer-typed tag ids (low bits 3), memory-only ones included.
iw::TagId IntTag(uint32_t n) {
    return static_cast<iw::TagId>((n % 8000) * 8 + 3);
}

void BM_DictionaryRandomPutsAndGets(benchmark::State& state) {
    for (auto _ : state) {
        iw::OPtr<iw::VDict> d(iw::NewVDict());
        Random r{93};
        int64_t sum = 0;
        for (int i = 0; i < 10000; ++i) {
            const iw::TagId id = IntTag(r.Next());
            if (i % 2 == 0)
                iw::PutTagInt(d.get(), id, i);
            else
                sum += iw::GetTagInt(d.get(), id);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_DictionaryRandomPutsAndGets);

std::vector<std::pair<iw::TagId, iw::TagValue>> Pairs(int n) {
    std::vector<std::pair<iw::TagId, iw::TagValue>> pairs;
    for (int i = 0; i < n; ++i)
        pairs.emplace_back(static_cast<iw::TagId>(((i * 7919) % 8000) * 8 + 3), iw::TagValue::Int(i));
    return pairs;
}

void BM_PutTagsOf500Pairs(benchmark::State& state) {
    const auto pairs = Pairs(500);
    for (auto _ : state) {
        iw::OPtr<iw::VDict> d(iw::NewVDict());
        d->PutTags(static_cast<int32_t>(pairs.size()), pairs.data());
        benchmark::DoNotOptimize(d->Count());
    }
}
BENCHMARK(BM_PutTagsOf500Pairs);

void BM_500SinglePutTags(benchmark::State& state) {
    const auto pairs = Pairs(500);
    for (auto _ : state) {
        iw::OPtr<iw::VDict> d(iw::NewVDict());
        for (const auto& [id, value] : pairs)
            d->PutTag(id, &value);
        benchmark::DoNotOptimize(d->Count());
    }
}
BENCHMARK(BM_500SinglePutTags);

void BM_LineTableGetLineOver100000Lines(benchmark::State& state) {
    // The count is 16 bits: 32767 lines, read round 100,000 times in all,
    // the last 767 from the continuation.
    iw::OPtr<iw::LineTable> table(iw::NewLineTable());
    for (int32_t i = 0; i < 32767; ++i) {
        iw::LineDesc d;
        d.first = i;
        d.count = 1;
        table->SetLine(i, d);
    }
    for (auto _ : state) {
        int64_t sum = 0;
        iw::LineDesc d;
        for (int32_t i = 0; i < 100000; ++i) {
            table->GetLine(i % 32767, &d);
            sum += d.first;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LineTableGetLineOver100000Lines);

}  // namespace
