#include "Core/ImageLib/TiffCoders.h"

#include <algorithm>
#include <cstring>

namespace iw {

namespace {

constexpr uint16_t kClear = 256;
constexpr uint16_t kEnd = 257;
constexpr uint16_t kFirstFree = 258;
constexpr uint16_t kNone = 0xFFFF;

// Codes most significant bit first; past the end of the input the next code
// is End of Information.
class CodeReader {
public:
    CodeReader(const uint8_t* in, size_t size) : in_(in), size_(size) {}
    uint16_t Next(int width) {
        while (held_ < width) {
            if (at_ >= size_)
                return kEnd;
            bits_ = bits_ << 8 | in_[at_++];
            held_ += 8;
        }
        held_ -= width;
        return static_cast<uint16_t>((bits_ >> held_) & ((1u << width) - 1));
    }

private:
    const uint8_t* in_;
    size_t size_;
    size_t at_ = 0;
    uint32_t bits_ = 0;
    int held_ = 0;
};

// The width of the codes that follow once `next` is the next free code:
// one bit more a code before the table reaches 512, 1024 and 2048 entries.
int CodeWidth(uint32_t next) {
    if (next + 1 >= 2048)
        return 12;
    if (next + 1 >= 1024)
        return 11;
    return next + 1 >= 512 ? 10 : 9;
}

// Writes the string of code into out (its length bytes, which the caller
// has checked to fit).
void WriteString(const LzwEntry* table, uint16_t code, uint8_t* out) {
    uint8_t* at = out + table[code].length;
    for (uint16_t c = code; c != kNone; c = table[c].prefix)
        *--at = table[c].last;
}

}  // namespace

uint16_t LzwDecodeStrip(const uint8_t* in, size_t inSize, LzwEntry* table, uint8_t* out, size_t n, size_t* produced) {
    *produced = 0;
    for (uint16_t c = 0; c < 256; ++c)
        table[c] = LzwEntry{kNone, 1, static_cast<uint8_t>(c), static_cast<uint8_t>(c)};
    CodeReader codes(in, inSize);
    size_t written = 0;
    uint32_t next = kFirstFree;
    uint16_t previous = kNone;
    bool started = false;
    for (;;) {
        const uint16_t code = codes.Next(CodeWidth(next));
        if (code == kEnd)
            break;
        if (code == kClear) {
            started = true;
            next = kFirstFree;
            previous = kNone;
            continue;
        }
        if (!started)
            return kLzwNoClear;
        if (previous == kNone) {
            // The first code of a table cycle is a single byte.
            if (code > 255)
                return kLzwBadCode;
            if (written + 1 > n)
                break;
            out[written++] = static_cast<uint8_t>(code);
            previous = code;
            continue;
        }
        if (code > next || next >= kLzwTableEntries)
            return kLzwBadCode;
        // The new entry: the previous string and the first byte of this one
        // (of itself when the code is the entry being made).
        const uint8_t first = code < next ? table[code].first : table[previous].first;
        LzwEntry& added = table[next];
        added.prefix = previous;
        added.length = static_cast<uint16_t>(table[previous].length + 1);
        added.last = first;
        added.first = table[previous].first;
        ++next;
        if (written + table[code].length > n)
            break;
        WriteString(table, code, out + written);
        written += table[code].length;
        previous = code;
    }
    *produced = written;
    return 0;
}

uint16_t PackBitsDecodeRow(const uint8_t* in, size_t inSize, uint8_t* out, size_t n, size_t* consumed) {
    size_t at = 0;
    size_t written = 0;
    *consumed = 0;
    while (written < n) {
        if (at >= inSize)
            return kPackBitsShortRow;
        const auto control = static_cast<int8_t>(in[at++]);
        if (control == -128)
            return kPackBitsBadControl;
        if (control >= 0) {
            const size_t count = static_cast<size_t>(control) + 1;
            if (written + count > n)
                return kPackBitsOverrun;
            if (inSize - at < count)
                return kPackBitsShortRow;
            std::memcpy(out + written, in + at, count);
            at += count;
            written += count;
        } else {
            const size_t count = static_cast<size_t>(1 - control);
            if (written + count > n)
                return kPackBitsOverrun;
            if (at >= inSize)
                return kPackBitsShortRow;
            std::memset(out + written, in[at++], count);
            written += count;
        }
    }
    *consumed = at;
    return 0;
}

}  // namespace iw
