// The hyphenation library on the shipped English dictionary: 100,000 seeded
// words (4 to 20 letters) with the dictionary open and its blocks warm.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "text/hyphenation/HyLibrary.h"

namespace {

std::vector<std::string> SeededWords(size_t count) {
    std::mt19937 rng(170);
    static const char kLetters[] = "etaoinshrdlcumwfgypbvkjxqz";
    std::vector<std::string> words(count);
    for (std::string& w : words) {
        const int n = 4 + static_cast<int>(rng() % 17);
        for (int k = 0; k < n; ++k)
            w += kLetters[std::min<unsigned>(rng() % 26, rng() % 26)];  // common letters more often
    }
    return words;
}

void BM_HyphenateEnglishWords(benchmark::State& state) {
    const char* source = std::getenv("IW_SOURCE_DIR");
    const std::string path = std::string(source ? source : ".") + "/resources/lang/English/eng.hyp";
    int32_t error = 0;
    iw::HyHandle* h = iw::HyOpen(path.c_str(), 0, &error);
    if (!h) {
        state.SkipWithError("eng.hyp not found: set IW_SOURCE_DIR");
        return;
    }
    const std::vector<std::string> words = SeededWords(100000);
    std::vector<uint8_t> points(64);
    for (const std::string& w : words)  // warm the blocks
        iw::HyHyphenate(reinterpret_cast<const uint8_t*>(w.c_str()), points.data(), h);
    for (auto _ : state) {
        int64_t total = 0;
        for (const std::string& w : words) {
            const auto* word = reinterpret_cast<const uint8_t*>(w.c_str());
            if (iw::HyHyphenate(word, points.data(), h) > 0 && iw::HyCheckPoints(word, points.data()) > 0)
                iw::HyRankPoints(word, points.data(), h);
            total += points[0];
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
    iw::HyClose(h);
}
BENCHMARK(BM_HyphenateEnglishWords)->Unit(benchmark::kMillisecond);

}  // namespace
