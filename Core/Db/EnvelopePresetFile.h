#pragma once
// The envelope presets file: named envelope shapes, little-endian.
//
//   offset 0   4        preset count N
//   offset 4   ...      N records, back to back:
//     0          4      name length L in bytes
//     4          L      name, no terminator ("___" in front: a built-in preset)
//     4+L        16     bounds: left, top, right, bottom (16.16)
//     20+L       4      point count P
//     24+L       28 P   path point records (kind s16, two flag bytes,
//                       anchor, incoming handle, outgoing handle as 16.16 pairs)
//     24+L+28P   4(P+1) fractions, the last one 0
//     28+L+32P   16     four corner point indices
//     44+L+32P   1      built-in flag, 0 or 1
//
// The reader checks every count and length against the bytes left and stops
// at the first malformed record, keeping the ones before it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Core/Math/FixedMath.h"

namespace iw {

// Limits of the reader.
inline constexpr size_t kMaxPresetNameBytes = 255;       // after the "___" prefix is removed
inline constexpr int32_t kMinPresetPoints = 4;           // the four corners at least
inline constexpr int32_t kMaxPresetPoints = 32000;       // the path limit
inline constexpr size_t kMaxPresetFileBytes = size_t(64) << 20;
inline constexpr size_t kPresetPointBytes = 28;
inline constexpr size_t kMinPresetRecordBytes = 4 + 16 + 4 + 16 + 1;

// One outline point of a preset: the 28-byte path point record.
struct EnvelopePresetPoint {
    int16_t kind = 0;
    uint8_t marks = 0;
    uint8_t handleModes = 0;
    FixedPoint anchor{}, in{}, out{};
    friend bool operator==(const EnvelopePresetPoint&, const EnvelopePresetPoint&) = default;
};

struct EnvelopePreset {
    std::string name;                // bytes as stored, at most kMaxPresetNameBytes
    Fixed left = 0, top = 0, right = 0, bottom = 0;
    std::vector<EnvelopePresetPoint> points;
    std::vector<Fixed> fractions;    // points.size() + 1 values, the last 0
    std::array<int32_t, 4> corners{};
    bool builtIn = false;
    friend bool operator==(const EnvelopePreset&, const EnvelopePreset&) = default;
};

// Whether four corner indices address points 0..pointCount-1, all different
// and increasing in outline order except for one wrap-around.
bool EnvelopeCornersValid(const std::array<int32_t, 4>& corners, int32_t pointCount);

struct PresetReadResult {
    std::vector<EnvelopePreset> presets;  // the records read, in file order
    bool complete = false;                // false: the file ended early or a record was malformed
};

// Parses a presets file. A name beginning with "___" loses the prefix and
// marks the preset built-in.
PresetReadResult ReadEnvelopePresetFile(std::span<const uint8_t> bytes);

// The file bytes for the presets, in order; names are written without any
// prefix, with their flag byte.
std::vector<uint8_t> WriteEnvelopePresetFile(std::span<const EnvelopePreset> presets);

}  // namespace iw
