// The spelling service in numbers: checking a text of 50,000 seeded words
// of the US English dictionary (one word in five misspelt) from end to end,
// each questioned word passed over as the panel's Ignore does.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/Runtime.h"
#include "Core/Props/Prefs.h"
#include "text/SpellingService.h"

namespace iw::spelling_bench {
namespace {

// Times a spelling check over a long text, resuming after each questioned word until the checker
// finds no more. The text is drawn with a fixed seed from the stems of the system's Hunspell word
// list, with letters removed from some of the words. Preferences are registered and the language
// selected before the text is made.
std::string SeededText(int32_t count) {
    std::ifstream in("/usr/share/hunspell/en_US.dic");
    std::string line;
    // The first line of a Hunspell .dic file is the word count, not a word.
    std::getline(in, line);
    std::vector<std::string> words;
    while (std::getline(in, line) && words.size() < 20000) {
        // Affix flags follow a slash; without one, find returns npos and the whole line is kept.
        const std::string stem = line.substr(0, line.find('/'));
        if (stem.size() >= 2 && stem.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
            words.push_back(stem);
    }
    std::mt19937 rng(7);
    std::string text;
    // With no word list the text stays empty, and the modulo by words.size() is never reached.
    for (int32_t i = 0; i < count && !words.empty(); ++i) {
        std::string w = words[rng() % words.size()];
        // The index runs from 1 to size - 2, so the first and last letters stay: house without
        // index 2 becomes hose, which shows that the result can still be a word.
        if (rng() % 5 == 0 && w.size() > 3)
            w.erase(1 + rng() % (w.size() - 2), 1);
        text += w;
        text += (i % 12 == 11) ? ". " : " ";
    }
    return text;
}

void BM_CheckFiftyThousandWords(benchmark::State& state) {
    Runtime::Get().Reset();
    RegisterPrefs();
    SetPrefByName("SpellShowCaps", "No");
    if (!InitSpelling() || !SelectSpellingLanguage("US English")) {
        state.SkipWithError("no US English dictionary");
        return;
    }
    const std::string text = SeededText(50000);
    int64_t questioned = 0;
    for (auto _ : state) {
        size_t at = 0;
        while (at < text.size()) {
            int32_t position = 0, length = 0;
            if (CheckSpelling(std::string_view(text).substr(at), &position, &length) <= 0)
                break;
            ++questioned;
            // The position counts from the substring's start, so it is added to at: 100, position
            // 7 and length 4 give 111. At least one character is passed, so a zero length cannot
            // stall the loop.
            at += size_t(position) + size_t(std::max(length, 1));
        }
    }
    // The total over all iterations is divided by their number, giving the questions of one pass.
    state.counters["questioned"] = benchmark::Counter(double(questioned), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CheckFiftyThousandWords)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace iw::spelling_bench
