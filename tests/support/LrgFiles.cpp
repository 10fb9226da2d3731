/*
 * Builds LRG files in memory together with the pixels stored in them, so that decoded output can
 * be compared with a known answer. MakeLrg starts from LrgHeaderBytes, appends a table of tile
 * offsets, then appends the tiles level by level. Each tile's channel planes go both into the file
 * and, clipped to the level, into an interleaved image. Put32 writes the integer fields, and
 * LrgRunLength packs the planes that are stored as runs.
 */
#include "support/LrgFiles.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace iw::test {

// Overwrites four bytes in place and never grows the vector, so callers must resize it first.
// Shifting the unsigned copy gives the same bytes on any host, negative values included.
void Put32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> LrgHeaderBytes(int32_t width, int32_t height, int32_t mode, int32_t unit, int32_t resolution,
                                    int32_t version) {
    std::vector<uint8_t> bytes(512, 0);
    // 17 characters and the 0x1A byte; the literal's terminating zero is left out, since the
    // version starts at 18.
    std::memcpy(bytes.data(), "ZORV LARGE FORMAT\x1A", 18);
    Put32(bytes, 18, version);
    Put32(bytes, 22, width);
    Put32(bytes, 26, height);
    Put32(bytes, 30, unit);
    Put32(bytes, 34, resolution);
    Put32(bytes, 42, mode);
    return bytes;
}

std::vector<uint8_t> LrgRunLength(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 127 && data[i + run] == data[i])
            ++run;
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(0x80 | run));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        // Literals stop where three equal bytes begin, so 5 5 5 7 8 becomes 0x83 5, 0x02 7 8. At
        // least one byte is always taken here, because a run of three at i was handled above;
        // otherwise the loop would not advance.
        size_t literal = 0;
        while (i + literal < size && literal < 127 &&
               !(i + literal + 2 < size && data[i + literal] == data[i + literal + 1] &&
                 data[i + literal] == data[i + literal + 2]))
            ++literal;
        out.push_back(static_cast<uint8_t>(literal));
        out.insert(out.end(), data + i, data + i + literal);
        i += literal;
    }
    return out;
}

LrgFile MakeLrg(int32_t width, int32_t height, int32_t mode, uint32_t seed) {
    const int channels = mode == 0 ? 3 : mode == 1 ? 4 : 1;
    std::mt19937 random(seed);
    LrgFile file;
    file.bytes = LrgHeaderBytes(width, height, mode);
    struct Level {
        int w, h, cols, rows;
    };
    std::vector<Level> levels;
    // The first level with a side below 128 is still kept: 300 x 200 gives 300 x 200 (3 x 2 tiles)
    // and 150 x 100 (2 x 1), 8 tiles in all.
    for (int w = width, h = height;; w /= 2, h /= 2) {
        levels.push_back({w, h, (w + 127) / 128, (h + 127) / 128});
        if (levels.size() == 8 || w < 128 || h < 128)
            break;
    }
    size_t tiles = 0;
    for (const Level& l : levels)
        tiles += static_cast<size_t>(l.cols * l.rows);
    // The table's room is reserved before any tile is appended, so the offsets stored later count
    // from the start of the file.
    const size_t tableAt = file.bytes.size();
    file.bytes.resize(tableAt + 4 * tiles);
    size_t entry = 0;
    for (const Level& l : levels) {
        std::vector<uint8_t> image(static_cast<size_t>(l.w * l.h * channels));
        for (int r = 0; r < l.rows; ++r)
            for (int c = 0; c < l.cols; ++c, ++entry) {
                Put32(file.bytes, tableAt + 4 * entry, static_cast<int32_t>(file.bytes.size()));
                for (int ch = 0; ch < channels; ++ch) {
                    // Neighbouring channels and tiles differ in storage: 0 raw, 1 run-length, 2
                    // solid.
                    const int kind = static_cast<int>((entry + static_cast<size_t>(ch)) % 3);
                    std::vector<uint8_t> data(16384);
                    if (kind == 2) {
                        std::fill(data.begin(), data.end(), static_cast<uint8_t>(random()));
                        file.bytes.push_back(2);
                        file.bytes.push_back(data[0]);
                    } else {
                        // Random bytes with runs of random lengths.
                        for (size_t i = 0; i < data.size();) {
                            const size_t n = std::min<size_t>(data.size() - i, 1 + random() % 300);
                            const auto value = static_cast<uint8_t>(random());
                            const bool run = random() % 2;
                            for (size_t k = 0; k < n; ++k)
                                data[i + k] = run ? value : static_cast<uint8_t>(random());
                            i += n;
                        }
                        file.bytes.push_back(static_cast<uint8_t>(kind));
                        if (kind == 0) {
                            file.bytes.insert(file.bytes.end(), data.begin(), data.end());
                        } else {
                            const std::vector<uint8_t> codes = LrgRunLength(data.data(), data.size());
                            // Only run-length planes carry a byte count; raw ones are always 16384
                            // bytes.
                            const size_t at = file.bytes.size();
                            file.bytes.resize(at + 4);
                            Put32(file.bytes, at, static_cast<int32_t>(codes.size()));
                            file.bytes.insert(file.bytes.end(), codes.begin(), codes.end());
                        }
                    }
                    // Edge tiles are stored whole, but only pixels inside the level reach the
                    // image: at width 300, column 2 starts at 256 and gives 44 per row.
                    for (int y = 0; y < 128 && r * 128 + y < l.h; ++y)
                        for (int x = 0; x < 128 && c * 128 + x < l.w; ++x)
                            image[static_cast<size_t>(((r * 128 + y) * l.w + c * 128 + x) * channels + ch)] =
                                data[static_cast<size_t>(y * 128 + x)];
                }
            }
        file.levels.push_back(std::move(image));
    }
    return file;
}

}  // namespace iw::test
