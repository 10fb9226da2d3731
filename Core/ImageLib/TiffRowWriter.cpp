/*
 * Builds a TIFF around pixel rows whose sizes are known only once they are written. A description
 * travels as a fixed byte record: one function packs it, and the writer reads the same offsets
 * back, so the two must change together. The writer emits a provisional header, lets the callback
 * append the rows, and measures them from the stream position. It then appends out-of-line values
 * and the directory, and seeks back to complete the header.
 */
#include "Core/ImageLib/TiffRowWriter.h"

#include <cstring>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"

namespace iw {
namespace {

// The top byte is widened before its shift, since shifting it by 24 as a signed int could reach
// the sign bit.
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One directory entry. value holds the value itself when it fits in four bytes, otherwise the file
// offset that place returned.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

void Write(MStream* stream, const std::vector<uint8_t>& bytes) {
    stream->WriteBytes(static_cast<int32_t>(bytes.size()), bytes.data());
}

}  // namespace

std::vector<uint8_t> TiffRowImageRecord(const TiffRowImage& image) {
    std::vector<uint8_t> record(kImageDescriptionBytes, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            record[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    auto put16 = [&](size_t at, uint16_t v) {
        record[at] = static_cast<uint8_t>(v);
        record[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put32(0, image.version);
    put32(4, image.width);
    put32(8, image.height);
    put32(12, image.resolutionX);
    put32(16, image.resolutionY);
    put16(20, image.kind);
    put16(22, image.bits);
    put16(24, image.samples);
    put32(284, static_cast<uint32_t>(image.fixedResolutionX));
    put32(288, static_cast<uint32_t>(image.fixedResolutionY));
    return record;
}

// The record must reach byte 291 when its version is 2 or more, because the fixed resolutions are
// read from there. The colour tables are read for kind 2 only.
int32_t TiffWriteFromRows(MStream* stream, const uint8_t* d, const uint8_t* red, const uint8_t* green,
                          const uint8_t* blue, TiffRowProc proc, void* user, std::vector<uint32_t>* rowOffsets) {
    const uint32_t version = Get32(d), width = Get32(d + 4), height = Get32(d + 8);
    const uint16_t kind = Get16(d + 20), bits = Get16(d + 22), samples = Get16(d + 24);
    // Samples beyond this number become ExtraSamples: kind 3 with 5 samples leaves 2 extra.
    const uint16_t colourSamples = kind == 3 ? 3 : kind == 4 ? 4 : 1;
    if (kind > 4 || (bits != 1 && bits != 8) || (bits == 1 && kind > 1) || samples < colourSamples)
        return -1;
    if (kind == 2 && (!red || !green || !blue))
        return -1;
    // Sizes are bounded before anything is written.
    const uint64_t rowBytes = (uint64_t{width} * samples * bits + 7) / 8;
    if (width == 0 || height == 0 || rowBytes * height + 8 > UINT32_MAX / 2)
        return 0x5101;
    try {
        stream->Seek(0);
        std::vector<uint8_t> header = {'I', 'I', 42, 0};
        // The directory offset stays 0 until everything before the directory has been written.
        Put32(header, 0);
        Write(stream, header);
        const int32_t start = stream->GetPosition();
        for (uint32_t row = 0; row < height; ++row)
            proc(stream, row, user);
        // The length comes from what the callback wrote, so any padding it adds to rows is
        // counted. Every row must have the same length and the stream must be left at the end of
        // the last one, since the offsets below are multiples of the average.
        const uint32_t length = static_cast<uint32_t>(stream->GetPosition() - start);
        const uint32_t bytesPerRow = length / height;
        if (rowOffsets) {
            rowOffsets->resize(height);
            for (uint32_t i = 0; i < height; ++i)
                (*rowOffsets)[i] = 8 + i * bytesPerRow;
        }
        // A strip takes the fewest rows that reach 8192 bytes: rows of 300 bytes give 28 rows
        // (8400 bytes), and 100 such rows make 4 strips. Rows averaging under one byte would
        // divide by zero, so they form a single strip.
        const uint32_t rowsPerStrip = bytesPerRow ? (8192 + bytesPerRow - 1) / bytesPerRow : height;
        const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
        // Values that do not fit their entries follow the rows.
        std::vector<uint8_t> values;
        uint32_t valuesAt = 8 + length;
        // Queues bytes and returns their file offset, padded to an even one as TIFF requires: with
        // 301 bytes of rows, the first block lands at 310, not 309.
        auto place = [&](const std::vector<uint8_t>& bytes) {
            if ((valuesAt + values.size()) % 2)
                values.push_back(0);
            const uint32_t at = valuesAt + static_cast<uint32_t>(values.size());
            values.insert(values.end(), bytes.begin(), bytes.end());
            return at;
        };
        std::vector<Entry> entries;
        // Entries are added in ascending tag order, which TIFF demands; a new one must go in its
        // place.
        entries.push_back({256, 4, 1, width});
        entries.push_back({257, 4, 1, height});
        // One-bit images omit BitsPerSample, whose default is 1.
        if (bits == 8) {
            if (samples == 1) {
                entries.push_back({258, 4, 1, 8});
            } else {
                std::vector<uint8_t> b;
                for (uint16_t s = 0; s < samples; ++s)
                    Put32(b, 8);
                entries.push_back({258, 4, samples, place(b)});
            }
        }
        entries.push_back({259, 3, 1, 1});
        entries.push_back({262, 3, 1, kind == 0 ? 1u : kind == 1 ? 0u : kind == 2 ? 3u : kind == 3 ? 2u : 5u});
        if (strips == 1) {
            entries.push_back({273, 4, 1, 8});
        } else {
            std::vector<uint8_t> b;
            for (uint32_t k = 0; k < strips; ++k)
                Put32(b, 8 + k * rowsPerStrip * bytesPerRow);
            entries.push_back({273, 4, strips, place(b)});
        }
        if (bits == 8 && kind != 2)
            entries.push_back({277, 3, 1, samples});
        entries.push_back({278, 4, 1, rowsPerStrip});
        if (strips == 1) {
            entries.push_back({279, 4, 1, length});
        } else {
            std::vector<uint8_t> b;
            // The last strip takes what remains: in the 100-row example, 30000 - 3 * 8400 = 4800
            // bytes.
            for (uint32_t k = 0; k < strips; ++k)
                Put32(b, k + 1 < strips ? rowsPerStrip * bytesPerRow : length - k * rowsPerStrip * bytesPerRow);
            entries.push_back({279, 4, strips, place(b)});
        }
        // Resolutions: a version-1 description gives none, and the entries
        // are left out rather than written as empty ones.
        if (version >= 2) {
            for (int axis = 0; axis < 2; ++axis) {
                const int32_t fixed = static_cast<int32_t>(Get32(d + 284 + 4 * axis));
                std::vector<uint8_t> b;
                // A 16.16 value becomes a fraction over 65536, so 72.5 is 4751360/65536. Zero
                // falls back to the integer resolution over 1.
                if (fixed != 0) {
                    Put32(b, static_cast<uint32_t>(fixed));
                    Put32(b, 65536);
                } else {
                    Put32(b, Get32(d + 12 + 4 * axis));
                    Put32(b, 1);
                }
                entries.push_back({static_cast<uint16_t>(282 + axis), 5, 1, place(b)});
            }
        }
        entries.push_back({296, 3, 1, 2});
        if (kind == 2) {
            std::vector<uint8_t> b;
            // ColorMap holds all reds, then greens, then blues, in 16 bits; multiplying by 257
            // takes 255 to exactly 65535.
            for (const uint8_t* table : {red, green, blue})
                for (int i = 0; i < 256; ++i)
                    Put16(b, table[i] * 257u);
            entries.push_back({320, 3, 768, place(b)});
        }
        if (samples > colourSamples) {
            const uint16_t extra = static_cast<uint16_t>(samples - colourSamples);
            if (extra == 1) {
                entries.push_back({338, 4, 1, 1});
            } else {
                std::vector<uint8_t> b;
                for (uint16_t i = 0; i < extra; ++i)
                    Put32(b, 1);
                entries.push_back({338, 4, extra, place(b)});
            }
        }
        if ((valuesAt + values.size()) % 2)
            values.push_back(0);
        const uint32_t ifd = valuesAt + static_cast<uint32_t>(values.size());
        std::vector<uint8_t> directory;
        Put16(directory, static_cast<uint32_t>(entries.size()));
        for (const Entry& e : entries) {
            Put16(directory, e.tag);
            Put16(directory, e.type);
            Put32(directory, e.count);
            // A lone SHORT fills the first two of the four value bytes, and the rest are zero.
            if (e.type == 3 && e.count == 1) {
                Put16(directory, e.value);
                Put16(directory, 0);
            } else {
                Put32(directory, e.value);
            }
        }
        // A next-directory offset of 0 ends the chain.
        Put32(directory, 0);
        // These must directly follow the rows, values first, or the offsets already handed out
        // would be wrong.
        Write(stream, values);
        Write(stream, directory);
        stream->Seek(0);
        header = {'I', 'I', 42, 0};
        Put32(header, ifd);
        Write(stream, header);
        stream->Flush();
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 0;
}

}  // namespace iw
