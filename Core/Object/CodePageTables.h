#pragma once
// Data of the double-byte code pages (generated into CodePageTables.cpp by
// scripts/make_codepage_tables.py). Use CodePage.h, not this header.

#include <cstdint>

namespace iw::codepage {

// A run of consecutive two-byte codes; their characters are
// chars[offset .. offset + count - 1].
struct CodeRun {
    uint16_t firstCode;
    uint16_t count;
    uint32_t offset;
};

struct CodePageTable {
    int charset;
    const CodeRun* runs;
    uint32_t runCount;
    const uint16_t* chars;
    // Codes that decode to a character which encodes to another code.
    const uint16_t* notEncoded;
    uint32_t notEncodedCount;
    // Lead bytes: bit (b & 31) of word (b >> 5).
    uint32_t leadBytes[8];
};

extern const CodePageTable kShiftJis;
extern const CodePageTable kHangul;
extern const CodePageTable kGb2312;
extern const CodePageTable kBig5;

}  // namespace iw::codepage
