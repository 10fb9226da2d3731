// hypcompile: builds a hyphenation dictionary (.hyp, format 7) from free
// TeX hyphenation patterns, either a libhyphen pattern file (hyph_*.dic: a
// character-set line, then one pattern a line) or a hyph-utf8 .pat.txt
// file, and optionally a list of exception words written with hyphens
// (hyph-utf8 .hyp.txt).
//
//   hypcompile <language> <patterns> [-x <exceptions>] -o <out.hyp>
//
// Patterns are converted to the language's character set with "." as the
// boundary mark 0x60. A pattern is reported and skipped when a character is
// missing from the set, a level is above 7 or a value sits more than ten
// characters into the pattern; whole-word patterns with levels 8 and 9
// (libhyphen's way of writing exceptions) become exceptions instead.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "text/hyphenation/HyCharTables.h"
#include "text/hyphenation/HyLibrary.h"

namespace {

using namespace iw;

constexpr size_t kBlockSymbols = 1000;  // at most one byte each: a block fits a page
// The count is stored as keep + 1 in the control symbol that opens an entry, so controls run from
// 1 to 31 and never take the value 0, which ends a block.
constexpr size_t kMaxKeep = 30;

// Collects the input before anything is laid out. Patterns and exceptions are merged by key as
// they arrive, and the sorted maps put keys with the same beginning next to each other, which
// BuildBlocks depends on for prefix sharing and grouping.
struct Compiler {
    int32_t language = 0;
    // Index from 0 into the tables of HyCharTables.h, one less than the number HyLanguageCharSet
    // gives. It must be set before the first call of Code, AddPattern or AddExceptionWord.
    int32_t set = 0;
    std::map<std::string, std::vector<uint8_t>> patterns;    // key -> level per digit position
    std::map<std::string, std::vector<uint8_t>> exceptions;  // key (after the mark) -> value symbols
    size_t skipped = 0;

    // Returns nothing, so the callers can leave with "return Report(...)". They do so before
    // touching the maps, so a skipped line leaves no partial entry.
    void Report(const std::string& line, const char* why) {
        ++skipped;
        std::cerr << "hypcompile: skipped \"" << line << "\": " << why << "\n";
    }

    // The set's code for a Unicode character, lower-cased; 0 when missing.
    uint8_t Code(uint32_t cp) const {
        if (cp == '.')
            return kHyBoundary;
        // Only letters of the set match, so a digit or a punctuation mark other than the full stop
        // gives 0 and makes the caller skip the whole line.
        for (int b = 0x20; b < 256; ++b)
            if (hy::kHyUnicode[set][b] == cp && (hy::kHyCtype[set][b] & hy::kHyLetter))
                return hy::kHyToLower[set][b];
        return 0;
    }

    // Without utf8 each byte becomes the character of the same number, which is its Unicode value
    // in ISO 8859-1 text. With utf8, the bytes C3 A9 give 3 from the lead byte, then 3 * 64 + 0x29
    // = 0xE9. A sequence cut off by the end of the string ends with the bits read so far.
    static std::vector<uint32_t> Decode(const std::string& s, bool utf8) {
        std::vector<uint32_t> out;
        for (size_t i = 0; i < s.size();) {
            const uint8_t c = static_cast<uint8_t>(s[i]);
            if (!utf8 || c < 0x80) {
                out.push_back(c);
                ++i;
                continue;
            }
            const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            uint32_t cp = c & (0x3F >> extra);
            ++i;
            for (int k = 0; k < extra && i < s.size(); ++k, ++i)
                cp = cp << 6 | (static_cast<uint8_t>(s[i]) & 0x3F);
            out.push_back(cp);
        }
        return out;
    }

    // Keeps the higher level at each position, as TeX does when several patterns apply, so the
    // order of the input lines makes no difference. A shorter list is padded with zeros: 0 1 0
    // merged with 0 0 2 1 gives 0 1 2 1.
    void Merge(std::map<std::string, std::vector<uint8_t>>& into, const std::string& key,
               const std::vector<uint8_t>& digits) {
        auto& d = into[key];
        d.resize(std::max(d.size(), digits.size()), 0);
        for (size_t i = 0; i < digits.size(); ++i)
            d[i] = std::max(d[i], digits[i]);
    }

    void AddPattern(const std::string& line, bool utf8) {
        std::string key;
        // Holds one level more than key has characters: digits[j] stands before key[j], and the
        // last one after the whole key. For ".a1b" the key is the mark, a and b, and digits is 0 0
        // 1 0.
        std::vector<uint8_t> digits(1, 0);
        for (uint32_t cp : Decode(line, utf8)) {
            if (cp >= '0' && cp <= '9') {
                // Overwrites the slot opened by the character before, so of two digits in a row
                // the second counts.
                digits.back() = static_cast<uint8_t>(cp - '0');
                continue;
            }
            const uint8_t code = Code(cp);
            if (!code)
                return Report(line, "a character the language's set lacks");
            key.push_back(static_cast<char>(code));
            digits.push_back(0);
        }
        if (key.empty() || key.size() > kMaxHyphenWord - 1)
            return Report(line, "no key or a key longer than 63 characters");
        // A pattern without any level above 0 can't influence a word. It is dropped without a
        // report and isn't counted as skipped.
        const uint8_t top = *std::max_element(digits.begin(), digits.end());
        if (top == 0)
            return;
        // The size test keeps a lone boundary mark from counting as both ends of a word.
        const bool whole = key.size() >= 2 && key.front() == static_cast<char>(kHyBoundary) &&
                           key.back() == static_cast<char>(kHyBoundary);
        if (top > 7) {
            if (!whole)
                return Report(line, "a level above 7");
            // A whole-word pattern above every other level: an exception.
            std::vector<uint8_t> values(digits.size(), 0);
            for (size_t j = 1; j < digits.size(); ++j) {
                if (!digits[j])
                    continue;
                // The low five bits hold the position and 0x20 marks "no break here", so a
                // position above 31 would run into that flag.
                if (j > 0x1F)
                    return Report(line, "an exception value past the 31st character");
                // Odd levels allow a break and even ones forbid it, as in TeX. In ".ta9ble." the 9
                // stands at j = 3 and gives 3; an 8 there would give 0x23.
                values[j] = static_cast<uint8_t>(j | ((digits[j] & 1) ? 0 : 0x20));
            }
            // The leading mark is left out of the key, but the positions still count it, so both
            // sources of exceptions use the same numbering. When two patterns give the same word,
            // a break replaces a "no break" at the same position, and not the other way round.
            auto& e = exceptions[key.substr(1)];
            e.resize(std::max(e.size(), values.size()), 0);
            for (size_t j = 0; j < values.size(); ++j)
                if (values[j] && (!e[j] || (values[j] & 0x20) == 0))
                    e[j] = values[j];
            return;
        }
        // BuildBlocks packs a value as (j + 1) * 8 + level. The largest one allowed, j = 10 with
        // level 7, gives 95, just below the boundary mark 0x60. Position 11 would already give 97
        // or more, which is in the range of character codes. The same packing leaves three bits
        // for the level, hence the limit of 7.
        for (size_t j = 11; j < digits.size(); ++j)
            if (digits[j])
                return Report(line, "a value more than ten characters into the pattern");
        if (key.size() == 1) {
            // A one-character key becomes one pattern for every character
            // that may follow it, so that every block key has two.
            std::vector<bool> seen(256, false);
            for (int b = 0; b < 256; ++b)
                if (hy::kHyCtype[set][b] & hy::kHyLetter)
                    seen[hy::kHyToLower[set][b]] = true;
            // The mark has to be among the followers, or the pattern would miss its character at
            // the end of a word.
            seen[kHyBoundary] = true;
            // With "1a" this adds the keys aa, ab and so on, each with level 1 before the first
            // character. Merge keeps any higher level that a two-character pattern has already
            // set.
            for (int b = 0; b < 256; ++b)
                if (seen[static_cast<size_t>(b)])
                    Merge(patterns, key + static_cast<char>(b), {digits[0], digits[1], 0});
            return;
        }
        Merge(patterns, key, digits);
    }

    // Unlike a whole-word pattern, a listed word gets a value at every inner position, either a
    // break or "no break". For "ta-ble" the values are 0x22, 3, 0x24 and 0x25 at positions 2 to 5,
    // where position 3 is the break between a and b.
    void AddExceptionWord(const std::string& line, bool utf8) {
        std::string key;
        std::vector<bool> breaks;  // breaks[i]: a break before letter i
        bool pending = false;
        for (uint32_t cp : Decode(line, utf8)) {
            if (cp == '-') {
                pending = true;
                continue;
            }
            const uint8_t code = Code(cp);
            if (!code || code == kHyBoundary)
                return Report(line, "a character the language's set lacks");
            key.push_back(static_cast<char>(code));
            breaks.push_back(pending);
            pending = false;
        }
        // With 31 letters the last inner position is 31, the largest that fits in the five
        // position bits.
        if (key.size() < 2 || key.size() > 31)
            return Report(line, "an exception shorter than 2 or longer than 31 letters");
        std::vector<uint8_t> values(key.size() + 1, 0);
        for (size_t i = 1; i < key.size(); ++i)
            values[i + 1] = static_cast<uint8_t>((i + 1) | (breaks[i] ? 0 : 0x20));
        // Assigns instead of merging: a repeated word takes its last spelling, and a listed word
        // replaces the same exception taken from the patterns, because main reads the list after
        // them.
        exceptions[key + static_cast<char>(kHyBoundary)] = values;
    }
};

// A block before packing. Each entry in symbols is a control (number of characters kept from the
// key before, plus 1), the values, then the rest of the key; a 0 closes the block. The first entry
// leaves out its first character, which is held in first, and second is the second character of
// that same key.
struct Block {
    uint8_t first = 0, second = 0;
    std::vector<uint8_t> symbols;
};

// Cuts sorted keys into blocks. The reader looks a suffix up by its first
// two characters, so keys sharing them share a block; a group too large for
// one block starts a run of blocks of its own, which the reader decodes
// together.
bool BuildBlocks(const std::map<std::string, std::vector<uint8_t>>& entries, bool exceptions,
                 std::vector<Block>& blocks) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> items;  // key, value symbols
    for (const auto& [key, d] : entries) {
        std::vector<uint8_t> values;
        // Zero levels are left out, so the 0 that ends a block can't appear as a value. A
        // pattern's value symbol carries its position: level 1 at j = 2 becomes 3 * 8 + 1 = 25.
        for (size_t j = 0; j < d.size(); ++j)
            if (d[j])
                values.push_back(exceptions ? d[j] : static_cast<uint8_t>((j + 1) * 8 + d[j]));
        if (!values.empty())
            items.emplace_back(key, values);
    }
    auto group = [](const std::string& k) { return std::make_pair(k[0], k.size() > 1 ? k[1] : '\0'); };
    // Encodes one entry against the key before it. After "abc", the key "abd" with the value 25
    // shares two characters and becomes 3, 25, d. A null prev means the entry opens a block: one
    // character is counted as kept, since the block's first supplies it, so the control is 2.
    auto symbolsOf = [](const std::string& key, const std::vector<uint8_t>& values, const std::string* prev) {
        size_t keep = 1;
        if (prev) {
            keep = 0;
            while (keep < prev->size() && keep < key.size() && (*prev)[keep] == key[keep])
                ++keep;
            keep = std::min({keep, kMaxKeep, key.size() - 1});
        }
        std::vector<uint8_t> s;
        s.push_back(static_cast<uint8_t>(keep + 1));
        s.insert(s.end(), values.begin(), values.end());
        s.insert(s.end(), key.begin() + static_cast<long>(keep), key.end());
        return s;
    };
    Block b;
    std::string prev;
    // Appends the end symbol, for which every size test in this function reserves one extra place,
    // and starts an empty block. It does nothing when no block is open, so the final call is
    // harmless for empty input.
    auto close = [&] {
        if (b.symbols.empty())
            return;
        b.symbols.push_back(0);
        blocks.push_back(std::move(b));
        b = Block{};
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& key = items[i].first;
        const bool groupStart = i == 0 || group(items[i - 1].first) != group(key);
        // Decides before a group's first entry is added whether the whole group still fits in the
        // open block, so a group is split only when it is too large for a block of its own. A
        // change of first character also closes the block, because a block has just one first.
        if (groupStart && !b.symbols.empty()) {
            // The whole group, as a fresh block would hold it.
            size_t size = 0;
            // Starting from null gives the exact size even when the group joins an open block: the
            // key before has the same first character but another second one, so one character is
            // kept in either case.
            const std::string* p = nullptr;
            for (size_t j = i; j < items.size() && group(items[j].first) == group(key); ++j) {
                size += symbolsOf(items[j].first, items[j].second, p).size();
                p = &items[j].first;
            }
            if (static_cast<uint8_t>(key[0]) != b.first || b.symbols.size() + size + 1 > kBlockSymbols)
                close();
        }
        std::vector<uint8_t> s = symbolsOf(key, items[i].second, b.symbols.empty() ? nullptr : &prev);
        // Reached when a group is larger than a block. The entry must be encoded again after
        // close, since its shared prefix refers to a key that the new block doesn't contain.
        if (!b.symbols.empty() && b.symbols.size() + s.size() + 1 > kBlockSymbols) {
            close();
            s = symbolsOf(key, items[i].second, nullptr);
        }
        if (b.symbols.empty()) {
            b.first = static_cast<uint8_t>(key[0]);
            b.second = static_cast<uint8_t>(key.size() > 1 ? key[1] : 0);
        }
        b.symbols.insert(b.symbols.end(), s.begin(), s.end());
        prev = key;
    }
    close();
    return true;
}

// Writes the lowest byte first whatever the byte order of the host: 0x01020304 becomes 04 03 02
// 01.
void Put32(std::string& out, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<char>(v >> (8 * k)));
}

// Returns words, not lines: a line may hold several patterns, and a word starting with % or #
// drops the rest of it. A .dic file's first line only chooses the encoding and isn't returned;
// other files are taken as UTF-8.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, bool& utf8, bool dicFile) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    bool firstLine = true;
    utf8 = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (firstLine && dicFile) {
            firstLine = false;
            utf8 = line.find("UTF-8") != std::string::npos || line.find("utf-8") != std::string::npos;
            continue;
        }
        firstLine = false;
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w[0] == '%' || w[0] == '#')
                break;
            lines.push_back(w);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string patternsPath, exceptionsPath, outPath, languageName;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o" && i + 1 < argc)
            outPath = argv[++i];
        else if (a == "-x" && i + 1 < argc)
            exceptionsPath = argv[++i];
        else if (languageName.empty())
            languageName = a;
        else
            patternsPath = a;
    }
    Compiler c;
    c.language = HyLanguageId(languageName.c_str());
    if (!c.language || patternsPath.empty() || outPath.empty()) {
        std::cerr << "usage: hypcompile <language> <patterns> [-x <exceptions>] -o "
                     "<out.hyp>\n";
        return 2;
    }
    c.set = HyLanguageCharSet(c.language) - 1;
    std::vector<std::string> lines;
    bool utf8 = true;
    const bool dicFile = patternsPath.size() > 4 && patternsPath.substr(patternsPath.size() - 4) == ".dic";
    if (!ReadLines(patternsPath, lines, utf8, dicFile)) {
        std::cerr << "hypcompile: cannot read " << patternsPath << "\n";
        return 1;
    }
    bool argument = false;
    for (const std::string& l : lines) {
        // ReadLines splits at blanks, so "LEFTHYPHENMIN 2" arrives as two words, and the 2 would
        // otherwise be handed to AddPattern.
        if (argument) {
            argument = false;
            continue;  // the value of the keyword before: no pattern
        }
        if (l == "NEXTLEVEL")
            continue;  // libhyphen's second level: merged into the one set of patterns
        if (l == "LEFTHYPHENMIN" || l == "RIGHTHYPHENMIN" || l == "COMPOUNDLEFTHYPHENMIN" ||
            l == "COMPOUNDRIGHTHYPHENMIN" || l == "NOHYPHEN") {
            argument = true;
            continue;
        }
        // Words with a digit are let through, so a pattern written in capitals still reaches
        // AddPattern, where Code lower-cases it.
        if (std::isupper(static_cast<unsigned char>(l[0])) && l.find_first_of("0123456789") == std::string::npos &&
            l.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ-_") == std::string::npos)
            continue;  // a keyword line (LEFTHYPHENMIN, COMPOUNDLEFTHYPHENMIN ...)
        if (l.find('/') != std::string::npos) {
            c.Report(l, "a non-standard pattern");
            continue;
        }
        // Catches a keyword joined to its number, such as LEFTHYPHENMIN2, which passes the exact
        // comparisons and the test for words without digits.
        if (lines.size() && (l.rfind("LEFTHYPHENMIN", 0) == 0 || l.rfind("RIGHTHYPHENMIN", 0) == 0))
            continue;
        c.AddPattern(l, utf8);
    }
    if (!exceptionsPath.empty()) {
        std::vector<std::string> words;
        bool u = true;
        if (!ReadLines(exceptionsPath, words, u, false)) {
            std::cerr << "hypcompile: cannot read " << exceptionsPath << "\n";
            return 1;
        }
        for (const std::string& w : words)
            c.AddExceptionWord(w, u);
    }

    std::vector<Block> patternBlocks, exceptionBlocks;
    if (!BuildBlocks(c.patterns, false, patternBlocks) || !BuildBlocks(c.exceptions, true, exceptionBlocks))
        return 1;

    // Byte codes: one for every symbol used, one for each block's opening
    // pair (control and first value), then the commonest pairs.
    std::vector<std::pair<uint8_t, uint8_t>> codes;
    // A single symbol is stored as the pair (symbol, 0), so a second half of 0 means "nothing
    // follows". For that reason pairs ending in the 0 of a block's end are not counted below.
    std::vector<bool> single(256, false);
    std::map<std::pair<uint8_t, uint8_t>, size_t> pairCounts;
    std::vector<std::pair<uint8_t, uint8_t>> required;
    for (const auto* list : {&patternBlocks, &exceptionBlocks})
        for (const Block& b : *list) {
            for (size_t k = 0; k < b.symbols.size(); ++k) {
                single[b.symbols[k]] = true;
                if (k + 1 < b.symbols.size() && b.symbols[k + 1])
                    ++pairCounts[{b.symbols[k], b.symbols[k + 1]}];
            }
            // Both symbols exist, as each entry has a control and at least one value. The encoder
            // writes them as one code without a fallback, so these pairs need a code however rare
            // they are.
            required.emplace_back(b.symbols[0], b.symbols[1]);
        }
    for (int s = 0; s < 256; ++s)
        if (single[static_cast<size_t>(s)])
            codes.emplace_back(static_cast<uint8_t>(s), 0);
    std::sort(required.begin(), required.end());
    required.erase(std::unique(required.begin(), required.end()), required.end());
    codes.insert(codes.end(), required.begin(), required.end());
    // A code is one byte. Singles and opening pairs can't be left out, so the build stops if they
    // alone need more than 256; the common pairs only fill what remains.
    if (codes.size() > 256) {
        std::cerr << "hypcompile: more than 256 symbols and opening pairs\n";
        return 1;
    }
    std::vector<std::pair<size_t, std::pair<uint8_t, uint8_t>>> byCount;
    for (const auto& [p, n] : pairCounts)
        if (!std::binary_search(required.begin(), required.end(), p))
            byCount.emplace_back(n, p);
    // Equal counts are ordered by the pair itself, so the same input gives the same dictionary.
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (size_t k = 0; k < byCount.size() && codes.size() < 256; ++k)
        codes.push_back(byCount[k].second);
    std::map<std::pair<uint8_t, uint8_t>, uint8_t> codeOf;
    uint8_t map1[256] = {}, map2[256] = {};
    for (size_t k = 0; k < codes.size(); ++k) {
        map1[k] = codes[k].first;
        map2[k] = codes[k].second;
        codeOf[codes[k]] = static_cast<uint8_t>(k);
    }
    // Goes from left to right and takes a pair whenever it has a code, otherwise the single
    // symbol, which always has one. The result is at most one byte per symbol, so a block of up to
    // 1,000 symbols stays below the page size.
    auto encode = [&](const Block& b) {
        std::string out;
        out.push_back(static_cast<char>(codeOf.at({b.symbols[0], b.symbols[1]})));
        for (size_t k = 2; k < b.symbols.size();) {
            if (k + 1 < b.symbols.size() && b.symbols[k + 1]) {
                auto it = codeOf.find({b.symbols[k], b.symbols[k + 1]});
                if (it != codeOf.end()) {
                    out.push_back(static_cast<char>(it->second));
                    k += 2;
                    continue;
                }
            }
            out.push_back(static_cast<char>(codeOf.at({b.symbols[k], 0})));
            ++k;
        }
        return out;
    };

    // Lists runs of blocks with the same first character as (character, count). The count is one
    // byte, so a longer run is split: 300 blocks under one character give 255 and then 45.
    auto pairTable = [](const std::vector<Block>& blocks) {
        std::string t;
        for (size_t k = 0; k < blocks.size();) {
            size_t m = k;
            while (m < blocks.size() && blocks[m].first == blocks[k].first && m - k < 255)
                ++m;
            t.push_back(static_cast<char>(blocks[k].first));
            t.push_back(static_cast<char>(m - k));
            k = m;
        }
        return t;
    };
    const std::string patternPairs = pairTable(patternBlocks), exceptionPairs = pairTable(exceptionBlocks);
    // Six header bytes, nine 32-bit counts, the two 256-byte code maps, and for each block a
    // four-byte offset and one byte for its second character. The offsets are computed from this
    // sum before the tables are written, so a change to the layout below must be made here too.
    const size_t tablesSize = 6 + 36 + 512 + patternBlocks.size() * 5 + patternPairs.size() +
                              exceptionBlocks.size() * 5 + exceptionPairs.size();
    // Blocks follow the tables, each inside one page.
    std::string body;
    std::vector<uint32_t> patternOffsets, exceptionOffsets;
    size_t at = tablesSize;
    for (auto* list : {&patternBlocks, &exceptionBlocks})
        for (const Block& b : *list) {
            const std::string bytes = encode(b);
            // With at = 1500 and a block of 600 bytes, 476 + 600 exceeds 1024, so 548 zero bytes
            // move the block to offset 2048. Offsets count from the start of the output, not from
            // the body.
            if (at % kHyPageSize + bytes.size() > kHyPageSize) {
                const size_t pad = kHyPageSize - at % kHyPageSize;
                body.append(pad, '\0');
                at += pad;
            }
            (list == &patternBlocks ? patternOffsets : exceptionOffsets).push_back(static_cast<uint32_t>(at));
            body += bytes;
            at += bytes.size();
        }

    std::string out;
    out.push_back(7);
    out.push_back(static_cast<char>(c.language));
    out += "HY";
    out.push_back(0);
    out.push_back(0);
    const uint32_t counts[9] = {static_cast<uint32_t>(patternBlocks.size()),
                                static_cast<uint32_t>(c.patterns.size()),
                                static_cast<uint32_t>(patternPairs.size()),
                                static_cast<uint32_t>(exceptionBlocks.size()),
                                static_cast<uint32_t>(c.exceptions.size()),
                                static_cast<uint32_t>(exceptionPairs.size()),
                                0,
                                0,
                                0};
    for (uint32_t v : counts)
        Put32(out, v);
    out.append(reinterpret_cast<const char*>(map1), 256);
    out.append(reinterpret_cast<const char*>(map2), 256);
    // Per kind the order is offsets, run table, second characters, first for patterns and then for
    // exceptions. Entry k of the offsets and of the second characters belongs to the same block.
    for (uint32_t o : patternOffsets)
        Put32(out, o);
    out += patternPairs;
    for (const Block& b : patternBlocks)
        out.push_back(static_cast<char>(b.second));
    for (uint32_t o : exceptionOffsets)
        Put32(out, o);
    out += exceptionPairs;
    for (const Block& b : exceptionBlocks)
        out.push_back(static_cast<char>(b.second));
    if (out.size() != tablesSize) {
        std::cerr << "hypcompile: table size mismatch\n";
        return 1;
    }
    out += body;

    // The output is written under a temporary name and renamed when complete, so a failed write
    // leaves an existing dictionary as it was. The inner scope closes the stream before the
    // rename, and the flush brings out errors that buffering would hide.
    const std::string temp = outPath + ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f || !f.write(out.data(), static_cast<std::streamsize>(out.size())) || !f.flush()) {
            std::cerr << "hypcompile: cannot write " << temp << "\n";
            std::remove(temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), outPath.c_str()) != 0) {
        std::cerr << "hypcompile: cannot write " << outPath << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    std::cerr << "hypcompile: " << HyLanguageName(c.language) << ": " << c.patterns.size() << " patterns in "
              << patternBlocks.size() << " blocks, " << c.exceptions.size() << " exceptions, " << c.skipped
              << " skipped\n";
    return 0;
}
