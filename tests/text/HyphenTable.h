#pragma once
// A fixed hyphenation dictionary for the composition tests: a few words with
// the points pyphen (hyph_en_US) gives them, installed as the hyphenation
// hook. LineFittingTest checks the table against pyphen itself.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "text/content/TextBlok.h"

namespace iw::hyphentest {

struct Word {
    const char* text;
    std::vector<int> positions;  // pyphen's: a break may come before letter p
};

inline const std::vector<Word>& Table() {
    static const std::vector<Word> table = {
        {"hyphenation", {2, 6}},          {"composition", {3, 5, 7}},       {"paragraph", {4}},
        {"justification", {3, 5, 7, 9}},  {"typography", {2, 5, 7}},        {"measurement", {3, 7}},
        {"illustration", {2, 5, 8}},      {"international", {2, 5, 7, 11}}, {"representation", {3, 5, 8, 10}},
        {"characteristic", {4, 6, 9, 11}},
    };
    return table;
}

inline void Hyphenate(const uint8_t* word, int32_t length, uint8_t* marks) {
    const std::string w(reinterpret_cast<const char*>(word), static_cast<size_t>(length));
    for (const Word& entry : Table()) {
        if (w != entry.text)
            continue;
        for (int p : entry.positions)
            if (p >= 1 && p <= length)
                marks[p - 1] = 1;
    }
}

inline void Install() { SetHyphenateWordHook(Hyphenate); }

}  // namespace iw::hyphentest
