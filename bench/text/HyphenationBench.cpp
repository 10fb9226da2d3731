// The hyphenation library on the shipped English and German dictionaries:
// 100,000 seeded words (4 to 20 letters) each with the dictionary open and
// its blocks warm; and compiling the German patterns with hypcompile, the
// program built beside this one.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "text/hyphenation/HyLibrary.h"

namespace {

// Common letters more often; the German words also draw a-umlaut, o-umlaut,
// u-umlaut and sharp s (code page 850: 0x84, 0x94, 0x81, 0xE1).
std::vector<std::string> SeededWords(size_t count, const std::string& letters) {
    std::mt19937 rng(170);
    const auto n = static_cast<unsigned>(letters.size());
    std::vector<std::string> words(count);
    for (std::string& w : words) {
        const int length = 4 + static_cast<int>(rng() % 17);
        for (int k = 0; k < length; ++k)
            w += letters[std::min<unsigned>(rng() % n, rng() % n)];
    }
    return words;
}

std::string ShippedPath(const char* name) {
    const char* source = std::getenv("IW_SOURCE_DIR");
    return std::string(source ? source : ".") + "/resources/lang/English/" + name;
}

void HyphenateWords(benchmark::State& state, const char* dictionary, const std::string& letters) {
    int32_t error = 0;
    iw::HyHandle* h = iw::HyOpen(ShippedPath(dictionary).c_str(), 0, &error);
    if (!h) {
        state.SkipWithError("dictionary not found: set IW_SOURCE_DIR");
        return;
    }
    const std::vector<std::string> words = SeededWords(100000, letters);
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

void BM_HyphenateEnglishWords(benchmark::State& state) {
    HyphenateWords(state, "eng.hyp", "etaoinshrdlcumwfgypbvkjxqz");
}
BENCHMARK(BM_HyphenateEnglishWords)->Unit(benchmark::kMillisecond);

void BM_HyphenateGermanWords(benchmark::State& state) {
    HyphenateWords(state, "grm.hyp", "enisratdhulcgmobwfkz\x81\x84pv\xE1\x94jyxq");
}
BENCHMARK(BM_HyphenateGermanWords)->Unit(benchmark::kMillisecond);

// The whole compilation of hyph_de_DE.dic (reading, skipping what the format
// cannot hold, blocks, symbol maps, writing), one hypcompile run each.
void BM_CompileGermanPatterns(benchmark::State& state) {
    const char* patterns = "/usr/share/hyphen/hyph_de_DE.dic";
    const std::filesystem::path compiler = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "hypcompile";
    if (!std::filesystem::exists(patterns) || !std::filesystem::exists(compiler)) {
        state.SkipWithError("hyph_de_DE.dic (hyphen-de) or hypcompile beside this program is missing");
        return;
    }
    const std::string out =
        (std::filesystem::temp_directory_path() / ("bench-grm-" + std::to_string(::getpid()) + ".hyp")).string();
    const std::string command = compiler.string() + " German " + patterns + " -o " + out + " 2>/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("hypcompile failed");
            break;
        }
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_CompileGermanPatterns)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
