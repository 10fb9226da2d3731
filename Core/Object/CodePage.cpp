/*
 * Answers lead-byte and conversion queries for four double-byte character sets, starting each
 * query by picking the static table of the set. Decoding searches the table's code runs directly.
 * Encoding searches a reversed index, which is built from the same runs on the first request and
 * then kept for the rest of the program. Unknown sets, codes and characters all give 0 or false.
 */
#include "Core/Object/CodePage.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "Core/Object/CodePageTables.h"

namespace iw {

namespace {

const codepage::CodePageTable* TableFor(int charset) {
    switch (charset) {
        case kCharsetShiftJis: return &codepage::kShiftJis;
        case kCharsetHangul: return &codepage::kHangul;
        case kCharsetGb2312: return &codepage::kGb2312;
        case kCharsetBig5: return &codepage::kBig5;
        default: return nullptr;
    }
}

// Unicode -> code pairs sorted by character, built once per code page.
using EncodeIndex = std::vector<std::pair<char16_t, uint16_t>>;

EncodeIndex BuildEncodeIndex(const codepage::CodePageTable& table) {
    const uint16_t* skipBegin = table.notEncoded;
    const uint16_t* skipEnd = table.notEncoded + table.notEncodedCount;
    EncodeIndex index;
    for (uint32_t r = 0; r < table.runCount; ++r) {
        const codepage::CodeRun& run = table.runs[r];
        for (uint32_t i = 0; i < run.count; ++i) {
            const auto code = static_cast<uint16_t>(run.firstCode + i);
            // Leaves out codes that only decode, so encoding their character gives the preferred
            // code. The search needs notEncoded in ascending order.
            if (std::binary_search(skipBegin, skipEnd, code))
                continue;
            // With firstCode 0x8140, i = 2 pairs code 0x8142 with chars[offset + 2].
            index.emplace_back(table.chars[run.offset + i], code);
        }
    }
    // Orders by character and then by code, so if a character still occurs twice, the lookup finds
    // its lowest code.
    std::sort(index.begin(), index.end());
    return index;
}

const EncodeIndex& EncodeIndexFor(const codepage::CodePageTable& table) {
    static std::array<EncodeIndex, 4> indexes;
    static std::array<bool, 4> built{};
    // The last branch takes any other table as Big5; a fifth table needs its own slot and larger
    // arrays.
    const size_t slot = &table == &codepage::kShiftJis ? 0
                        : &table == &codepage::kHangul ? 1
                        : &table == &codepage::kGb2312 ? 2
                                                       : 3;
    if (!built[slot]) {
        indexes[slot] = BuildEncodeIndex(table);
        built[slot] = true;
    }
    return indexes[slot];
}

}  // namespace

bool IsDbcsCharset(int charset) {
    return TableFor(charset) != nullptr;
}

bool IsDbcsLeadByteEx(int charset, uint8_t byte) {
    const codepage::CodePageTable* table = TableFor(charset);
    // Byte 0x81 is 129, so it tests bit 1 of word 4.
    return table && ((table->leadBytes[byte >> 5] >> (byte & 31)) & 1u) != 0;
}

char16_t CodePageToUnicode(int charset, uint16_t code) {
    const codepage::CodePageTable* table = TableFor(charset);
    if (!table)
        return 0;
    const codepage::CodeRun* end = table->runs + table->runCount;
    // Finds the first run that starts after code, which requires runs sorted by firstCode; the
    // candidate is the run before it.
    const codepage::CodeRun* run = std::upper_bound(
        table->runs, end, code, [](uint16_t c, const codepage::CodeRun& r) { return c < r.firstCode; });
    if (run == table->runs)
        return 0;
    --run;
    const uint32_t offset = static_cast<uint32_t>(code - run->firstCode);
    // Codes in the gap after a run fail here: with firstCode 0x8140 and count 10, code 0x814C has
    // offset 12 and gives 0.
    return offset < run->count ? static_cast<char16_t>(table->chars[run->offset + offset]) : char16_t{0};
}

uint16_t UnicodeToCodePage(int charset, char16_t ch) {
    const codepage::CodePageTable* table = TableFor(charset);
    if (!table)
        return 0;
    const EncodeIndex& index = EncodeIndexFor(*table);
    auto it = std::lower_bound(index.begin(), index.end(), ch,
                               [](const std::pair<char16_t, uint16_t>& e, char16_t c) { return e.first < c; });
    return it != index.end() && it->first == ch ? it->second : uint16_t{0};
}

}  // namespace iw
