/*
 * Converts between characters and the bytes of the Hebrew and Arabic code pages, with tables made
 * from the platform's text converter. MakeTable fills both directions at once: a byte indexes its
 * character directly, and a character is found by binary search in the sorted pairs. Both tables
 * are built at the first call that needs either and then kept.
 */
#include "text/content/RightToLeftCodes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "platform/base.h"

namespace iw {

namespace rtl_codes_detail {

// The Unicode character of every byte of one code page (0 where none), and
// the bytes of the characters above ASCII, sorted by character.
struct CodeTable {
    std::array<char16_t, 256> unicode{};
    std::array<std::pair<char16_t, uint8_t>, 256> bytes{};
    size_t byteCount = 0;
};

CodeTable MakeTable(const char* name) {
    CodeTable t;
    for (int b = 0; b < 256; ++b) {
        if (b < 0x80) {
            t.unicode[static_cast<size_t>(b)] = static_cast<char16_t>(b);
            continue;
        }
        std::string utf16;
        // A byte that does not convert to exactly one UTF-16 unit keeps 0 and gets no pair, so
        // neither direction finds it.
        if (!plat::convertText(name, "UTF-16LE", std::string(1, static_cast<char>(b)), utf16) || utf16.size() != 2)
            continue;
        const auto u = static_cast<char16_t>(static_cast<uint8_t>(utf16[0]) | (static_cast<uint8_t>(utf16[1]) << 8));
        t.unicode[static_cast<size_t>(b)] = u;
        t.bytes[t.byteCount++] = {u, static_cast<uint8_t>(b)};
    }
    std::sort(t.bytes.begin(), t.bytes.begin() + static_cast<std::ptrdiff_t>(t.byteCount));
    return t;
}

const CodeTable& Table(bool arabic) {
    static const CodeTable hebrew = MakeTable("CP1255");
    static const CodeTable arabicTable = MakeTable("CP1256");
    return arabic ? arabicTable : hebrew;
}

}  // namespace rtl_codes_detail

int32_t RightToLeftCodeOf(char16_t c, bool arabic) {
    // 0xF1E0 gives 0xE0 without consulting a table, even if the code page leaves that byte
    // undefined.
    if (c >= 0xF100 && c <= 0xF1FF)
        return c & 0xFF;
    if (c < 0x80)
        return c;
    const rtl_codes_detail::CodeTable& t = rtl_codes_detail::Table(arabic);
    const auto* end = t.bytes.begin() + static_cast<std::ptrdiff_t>(t.byteCount);
    // Byte 0 sorts before any stored byte, so the search lands on the first pair for this
    // character.
    const auto* it = std::lower_bound(t.bytes.begin(), end, std::pair<char16_t, uint8_t>{c, 0});
    return it != end && it->first == c ? it->second : -1;
}

char16_t RightToLeftUnicodeOf(uint8_t code, bool arabic) {
    return rtl_codes_detail::Table(arabic).unicode[code];
}

char16_t RightToLeftShownChar(char16_t c, bool arabic) {
    if (c < 0xF100 || c > 0xF1FF)
        return c;
    const char16_t u = RightToLeftUnicodeOf(static_cast<uint8_t>(c & 0xFF), arabic);
    return u ? u : c;
}

}  // namespace iw
