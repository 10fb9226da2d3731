/*
 * Codes and decodes TIFF strips and rows on buffers in memory. The LZW decoder rebuilds a table of
 * prefix-linked strings from the codes a bit reader feeds it; the encoder grows a tree of strings,
 * collects codes in a buffer and then packs them. Both sides must agree on when the width grows
 * and the table clears. The PackBits, fax and ThunderScan decoders handle one row a call and
 * report the input bytes used, which tells where the next row starts. CcittBuildTables has to fill
 * the tables before a fax row is decoded.
 */
#include "Core/ImageLib/TiffCoders.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace iw {

namespace {

constexpr uint16_t kClear = 256;
constexpr uint16_t kEnd = 257;
constexpr uint16_t kFirstFree = 258;
constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t kRasterBadValueCode = 0x5101;

// Codes most significant bit first; past the end of the input the next code
// is End of Information.
class CodeReader {
public:
    CodeReader(const uint8_t* in, size_t size) : in_(in), size_(size) {}
    // Fewer than width bits are held when a byte is added, so with codes of up to 12 bits at most
    // 19 are held and the 32-bit buffer is enough. A code cut off by the end of the input counts
    // as End of Information.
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
    // The first code after a Clear adds no entry, so the 255th code of a cycle is read with next
    // at 511 and is the first of 10 bits. CodeWriter reaches the same point with a counter one
    // higher, at 512; the two must change together.
    if (next + 1 >= 2048)
        return 12;
    if (next + 1 >= 1024)
        return 11;
    return next + 1 >= 512 ? 10 : 9;
}

// Writes the string of code into out (its length bytes, which the caller
// has checked to fit).
void WriteString(const LzwEntry* table, uint16_t code, uint8_t* out) {
    // The prefix chain runs from the last byte to the first, so the string is filled in from its
    // end.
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
        // A code equal to next is allowed, because the encoder can use an entry one code before
        // the decoder has made it. The bytes aaa arrive as 256, 97, 258, 257: at 258 next is 258
        // too, so the entry becomes the string of 97 plus its own first byte, and two bytes are
        // written.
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
        // 0 to 127 copies that many bytes plus one; -1 to -127 repeats the next byte 1 - control
        // times, so -2 (byte 0xFE) gives three copies.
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

// --- LZW encoding

namespace {

// With the Clear after entry 4093, codes fit in 12 bits and the decoder's next free code stays
// below its 4096 entries.
constexpr uint16_t kLastCode = 4093;
constexpr uint32_t kSearchSteps = 1000;
constexpr uint32_t kMaxOutput = 65535;

// Codes packed most significant bit first, each at the width of the
// counter it follows.
class CodeWriter {
public:
    CodeWriter(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
    // Fewer than 8 bits are left over from the code before, so at most 19 are held. A Clear is
    // itself written at the old width; the codes after it go back to 9 bits.
    bool Put(uint16_t code) {
        if (width_ > 12)
            return false;
        bits_ = bits_ << width_ | code;
        held_ += width_;
        while (held_ >= 8) {
            if (at_ >= capacity_)
                return false;
            held_ -= 8;
            out_[at_++] = static_cast<uint8_t>(bits_ >> held_);
        }
        bits_ &= (1u << held_) - 1;
        if (code == kClear) {
            width_ = 9;
            counter_ = kFirstFree;
        } else if (++counter_ == 512 || counter_ == 1024 || counter_ == 2048) {
            ++width_;
        }
        return true;
    }
    bool Finish() {
        if (held_ > 0) {
            if (at_ >= capacity_)
                return false;
            out_[at_++] = static_cast<uint8_t>(bits_ << (8 - held_));
            held_ = 0;
        }
        return true;
    }
    size_t Size() const { return at_; }

private:
    uint8_t* out_;
    size_t capacity_;
    size_t at_ = 0;
    uint32_t bits_ = 0;
    int held_ = 0;
    int width_ = 9;
    uint32_t counter_ = kFirstFree;
};

// Node i below 256 stands for the single byte i. A link of 0 means none, which is unambiguous
// because the nodes hung into the tree are numbered from 258.
void ClearTree(LzwNode* tree) {
    for (uint32_t i = 0; i < kLzwTableEntries; ++i)
        tree[i] = LzwNode{0, 0, 0, static_cast<uint8_t>(i)};
}

}  // namespace

uint32_t LzwWorstCaseSize(uint32_t n, uint16_t* status) {
    constexpr uint64_t kCycleCodes = 254 + 512 + 1024 + 2048;
    constexpr uint64_t kCycleBits = 254 * 9 + 512 * 10 + 1024 * 11 + 2048 * 12 + 12;
    const uint64_t cycles = n / kCycleCodes;
    uint64_t rest = n % kCycleCodes;
    uint64_t bits = cycles * kCycleBits;
    const uint64_t widths[4][2] = {{254, 9}, {512, 10}, {1024, 11}, {2048, 12}};
    // Spends the remaining bytes on the widths in the order the writer goes through them. For n =
    // 300 that is 254 codes of 9 bits and 46 of 10, or 2746 bits; with the 28 added below this
    // gives 346 bytes.
    for (const auto& w : widths) {
        const uint64_t k = std::min(rest, w[0]);
        bits += k * w[1];
        rest -= k;
    }
    // The first Clear and the End of Information code, and the last part
    // byte.
    const uint64_t bytes = (bits + 9 + 12 + 7) / 8;
    *status = bytes > kMaxOutput ? kLzwLimit : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}

// Blanks the record first, so buffers it still holds have to be freed before the call. The sizes
// are worked out for stripSize bytes; a longer strip can end in kLzwLimit later.
uint16_t LzwEncoderCreate(uint32_t stripSize, LzwEncoder* encoder) {
    *encoder = LzwEncoder{};
    uint16_t status = 0;
    const uint32_t worst = LzwWorstCaseSize(stripSize, &status);
    if (status != 0 || uint64_t{worst} * 2 >= kMaxOutput)
        return kLzwLimit;
    encoder->tree = new (std::nothrow) LzwNode[kLzwTableEntries];
    // One code per input byte, a Clear per table cycle, End of Information.
    encoder->codeCapacity = size_t{stripSize} + 2 * (stripSize / 3836 + 1) + 4;
    encoder->codes = new (std::nothrow) uint16_t[encoder->codeCapacity];
    encoder->outputCapacity = worst;
    encoder->output = new (std::nothrow) uint8_t[worst + 1];
    // delete[] accepts null, so one call of LzwEncoderFree clears up whichever of the three
    // allocations succeeded.
    if (!encoder->tree || !encoder->codes || !encoder->output) {
        LzwEncoderFree(encoder);
        return 0x4001;
    }
    return 0;
}

void LzwEncoderFree(LzwEncoder* encoder) {
    delete[] encoder->tree;
    delete[] encoder->codes;
    delete[] encoder->output;
    *encoder = LzwEncoder{};
}

// Works in two passes: a greedy search fills the code buffer, then CodeWriter packs it into the
// output block. Each call starts with a cleared tree, so no strip depends on the one before. An
// empty strip gives Clear and End of Information, 18 bits in 3 bytes.
uint16_t LzwEncodeStrip(LzwEncoder* encoder, const uint8_t* bytes, uint32_t count, uint32_t* length) {
    *length = 0;
    if (!encoder->tree || !encoder->codes || !encoder->output)
        return kRasterBadValueCode;
    LzwNode* tree = encoder->tree;
    size_t emitted = 0;
    const auto emit = [&](uint16_t code) {
        if (emitted >= encoder->codeCapacity)
            return false;
        encoder->codes[emitted++] = code;
        return true;
    };
    ClearTree(tree);
    if (!emit(kClear))
        return kLzwLimit;
    uint32_t next = kFirstFree;
    int32_t string = -1;  // the pending string's code
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t c = bytes[i];
        if (string < 0) {
            string = c;
            continue;
        }
        // The children of the string: the first child, then down the tree
        // of its siblings ordered by character.
        uint16_t* link = &tree[string].firstChild;
        uint32_t steps = 0;
        // link is the address of the field that led here. When the search ends on 0, the new node
        // is hung in that field, whether it is a first-child or a sibling link.
        while (*link != 0) {
            if (++steps > kSearchSteps)
                return kLzwLimit;
            const LzwNode& node = tree[*link];
            if (node.character == c)
                break;
            link = c < node.character ? &tree[*link].smaller : &tree[*link].larger;
        }
        if (*link != 0) {
            string = *link;
            continue;
        }
        tree[next] = LzwNode{0, 0, 0, c};
        *link = static_cast<uint16_t>(next);
        // The longest known string goes out and c begins the next one. The new entry is that
        // string plus c, the same entry the decoder makes when it reads the following code.
        if (!emit(static_cast<uint16_t>(string)))
            return kLzwLimit;
        string = c;
        // At this point c is the pending string, so it has to be emitted before the Clear or it
        // would be lost. Setting string to -1 makes the next byte start afresh, as the decoder
        // expects a single byte first in a cycle.
        if (++next > kLastCode) {
            if (!emit(c))
                return kLzwLimit;
            ClearTree(tree);
            if (!emit(kClear))
                return kLzwLimit;
            next = kFirstFree;
            string = -1;
        }
    }
    if (string >= 0 && !emit(static_cast<uint16_t>(string)))
        return kLzwLimit;
    if (!emit(kEnd))
        return kLzwLimit;
    CodeWriter writer(encoder->output, std::min<size_t>(encoder->outputCapacity, kMaxOutput));
    for (size_t i = 0; i < emitted; ++i)
        if (!writer.Put(encoder->codes[i]))
            return kLzwLimit;
    if (!writer.Finish())
        return kLzwLimit;
    *length = static_cast<uint32_t>(writer.Size());
    return 0;
}

uint16_t LzwDecoderCreate(size_t n, LzwDecoder* decoder) {
    *decoder = LzwDecoder{};
    decoder->table = new (std::nothrow) LzwEntry[kLzwTableEntries];
    if (!decoder->table)
        return 0x4001;
    decoder->expected = n;
    return 0;
}

void LzwDecoderFree(LzwDecoder* decoder) {
    delete[] decoder->table;
    *decoder = LzwDecoder{};
}

// --- One-dimensional fax coding

bool CcittBuildTables(const uint8_t* whiteCodes, const uint8_t* whiteLengths, const uint8_t* blackCodes,
                      const uint8_t* blackLengths, CcittTables* tables) {
    const uint8_t* codes[2] = {whiteCodes, blackCodes};
    const uint8_t* lengths[2] = {whiteLengths, blackLengths};
    for (int colour = 0; colour < 2; ++colour) {
        std::memset(tables->index[colour], 255, sizeof tables->index[colour]);
        for (size_t e = 0; e < kCcittCodes; ++e) {
            const uint32_t length = lengths[colour][e];
            const uint32_t value = codes[colour][e];
            // A value wider than its length would put first + k beyond the 8192 windows.
            if (length == 0 || length > 13 || value >= (1u << length))
                return false;
            tables->length[colour][e] = static_cast<uint8_t>(length);
            // A code owns the 2^(13 - length) windows that begin with it: value 7 in 4 bits fills
            // 3584 to 4095. The decoder therefore finds a code with one lookup, whatever bits
            // follow it.
            const uint32_t first = value << (13 - length);
            for (uint32_t k = 0; k < (1u << (13 - length)); ++k)
                tables->index[colour][first + k] = static_cast<uint8_t>(e);
        }
    }
    return true;
}

namespace {

// Sets bits [from, to) of a row packed most significant bit first.
void SetBits(uint8_t* row, uint32_t from, uint32_t to) {
    // Sets single bits up to a byte boundary, then whole bytes, then the bits left over. For [3,
    // 20) that is bits 3 to 7, byte 1, and bits 16 to 19.
    for (uint32_t i = from; i < to && i % 8 != 0; ++i, ++from)
        row[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    for (; from + 8 <= to; from += 8)
        row[from / 8] = 0xFF;
    for (; from < to; ++from)
        row[from / 8] |= static_cast<uint8_t>(0x80u >> (from % 8));
}

}  // namespace

uint16_t CcittDecodeRow(const CcittTables& tables, const uint8_t* in, size_t inSize, uint32_t width, uint8_t* out,
                        size_t* consumed) {
    *consumed = 0;
    const uint64_t totalBits = uint64_t{inSize} * 8;
    uint64_t position = 0;
    // A row starts with a white run, so one that begins with black has a white run of 0 first.
    int colour = 0;
    uint32_t pixels = 0;
    uint32_t makeUp = 0;
    bool pending = false;
    while (pixels < width || pending) {
        // The next 13 bits, zeros past the end of the input.
        uint32_t window = 0;
        for (int k = 0; k < 13; ++k) {
            const uint64_t bit = position + k;
            window <<= 1;
            if (bit < totalBits)
                window |= (in[bit / 8] >> (7 - bit % 8)) & 1u;
        }
        const uint8_t e = tables.index[colour][window];
        if (e == 255)
            return kCcittBadCode;
        position += tables.length[colour][e];
        // The zeros filled in past the end can complete a code the input does not hold; its length
        // gives that away.
        if (position > totalBits)
            return kCcittBadCode;
        if (e < 64) {
            const uint64_t run = uint64_t{makeUp} + e;
            if (pixels + run > width)
                return kCcittLongRuns;
            if (colour == 1 && out)
                SetBits(out, pixels, static_cast<uint32_t>(pixels + run));
            pixels += static_cast<uint32_t>(run);
            colour ^= 1;
            makeUp = 0;
            pending = false;
        } else {
            // A make-up code lengthens the run without changing colour, and pixels moves on at the
            // terminating code. Index 90 gives (90 - 63) * 64 = 1728, so a white row of 1728
            // pixels can be that code followed by the run 0.
            makeUp += (e - 63u) * 64u;
            if (uint64_t{pixels} + makeUp > width)
                return kCcittLongRuns;
            pending = true;
        }
    }
    *consumed = static_cast<size_t>((position + 7) / 8);
    return 0;
}

// --- ThunderScan

uint16_t ThunderScanDecodeRow(const uint8_t* in, size_t inSize, uint32_t width, uint8_t* out, size_t* consumed) {
    *consumed = 0;
    std::memset(out, 0, (size_t{width} + 1) / 2);
    uint32_t n = 0;
    uint32_t last = 0;
    size_t at = 0;
    const auto put = [&](uint32_t v) {
        // The mask makes steps wrap within 4 bits: 0 - 1 becomes 15. Values beyond width are not
        // stored, so what a code holds past the end of the row is dropped.
        last = v & 0xF;
        if (n < width) {
            out[n / 2] |= static_cast<uint8_t>(n % 2 ? last : last << 4);
            ++n;
        }
    };
    static constexpr int kTwoBit[4] = {0, 1, 0, -1};
    static constexpr int kThreeBit[8] = {0, 1, 2, 3, 0, -3, -2, -1};
    while (n < width) {
        if (at >= inSize)
            return kRasterBadValueCode;
        const uint8_t code = in[at++];
        switch (code >> 6) {
        case 0: {
            const uint32_t run = code & 0x3F;
            if (n + run > width) {
                // A run past the row's end ends the row.
                *consumed = at;
                return 0;
            }
            for (uint32_t k = 0; k < run; ++k)
                put(last);
            break;
        }
        case 1:
            // Three 2-bit steps from the high end, where 2 stands for no pixel. With last = 5,
            // code 0x47 holds 0, 1 and 3 and gives 5, 6, 5.
            for (int shift = 4; shift >= 0; shift -= 2) {
                const uint32_t d = (code >> shift) & 3;
                if (d != 2)
                    put(static_cast<uint32_t>(static_cast<int>(last) + kTwoBit[d]));
            }
            break;
        case 2:
            // Two 3-bit steps, where 4 stands for no pixel and 5 to 7 go down by 3 to 1.
            for (int shift = 3; shift >= 0; shift -= 3) {
                const uint32_t d = (code >> shift) & 7;
                if (d != 4)
                    put(static_cast<uint32_t>(static_cast<int>(last) + kThreeBit[d]));
            }
            break;
        default:
            put(code & 0xF);
            break;
        }
    }
    *consumed = at;
    return 0;
}

}  // namespace iw
