// Keyword lookups as the RTF reader makes them: every control word of a
// 5 MB RTF text looked up in a keyword table of RTF control words.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Object/KeywordTable.h"
#include "Core/Object/StringPool.h"

namespace {

constexpr const char* kRtfWords[] = {
    "rtf",     "ansi",    "ansicpg", "deff",    "fonttbl", "f",       "fnil",    "froman",  "fswiss", "fcharset",
    "colortbl", "red",    "green",   "blue",    "stylesheet", "s",    "par",     "pard",    "plain",  "b",
    "i",       "ul",      "ulnone",  "fs",      "cf",      "cb",      "highlight", "ql",    "qr",     "qc",
    "qj",      "li",      "ri",      "fi",      "sb",      "sa",      "sl",      "slmult",  "tab",    "tx",
    "tqr",     "tqc",     "tqdec",   "line",    "page",    "sect",    "u",       "uc",      "lang",   "expnd",
    "expndtw", "kerning", "up",      "dn",      "super",   "sub",     "nosupersub", "caps", "scaps",  "strike",
    "outl",    "shad",    "v",       "pict",    "wmetafile", "picw",  "pich",    "bin",     "info",   "author",
};

// A seeded RTF text of about size bytes: paragraphs of words with control
// words of the table and some the table does not hold.
std::string RtfText(size_t size) {
    std::mt19937 rng(105);
    std::string text = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\n";
    const size_t known = sizeof kRtfWords / sizeof kRtfWords[0];
    while (text.size() < size) {
        if (rng() % 4 == 0) {
            text += '\\';
            text += rng() % 10 == 0 ? "unknownword" : kRtfWords[rng() % known];
            if (rng() % 2)
                text += std::to_string(rng() % 400);
            text += ' ';
        } else {
            text += "lorem ipsum ";
        }
    }
    text += "}";
    return text;
}

// The control words in order (letters after a backslash).
std::vector<std::string_view> ControlWords(const std::string& text) {
    std::vector<std::string_view> words;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\')
            continue;
        size_t j = i + 1;
        while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j])))
            ++j;
        if (j > i + 1)
            words.emplace_back(text.data() + i + 1, j - i - 1);
        i = j - 1;
    }
    return words;
}

void BM_RtfKeywordLookups(benchmark::State& state) {
    const std::string text = RtfText(5u << 20);
    const std::vector<std::string_view> words = ControlWords(text);
    iw::Handle strings = iw::StringPoolNew(1024, 1024);
    iw::Handle table = iw::KeywordTable::New(strings);
    uint16_t value = 1;
    for (const char* word : kRtfWords)
        iw::KeywordTable::Add(table, word, value++);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (std::string_view w : words)
            sum += iw::KeywordTable::Find(table, w);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    iw::KeywordTable::Free(table);
    iw::StringPoolFree(strings);
}
BENCHMARK(BM_RtfKeywordLookups)->Unit(benchmark::kMillisecond);

}  // namespace
