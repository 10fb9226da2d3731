#pragma once
// The type manager glue: the one place that would talk to a running Type 1
// type manager. Linux has none: the platform's fonts render and outline
// Type 1 faces themselves, so the start-up never finds one, every wrapper
// answers "not running" and the callers go on with the platform's font
// functions. The wrappers keep their result codes: 0 or more success, -6 the
// type manager is not running, -5 an entry point is missing.

#include <cstddef>
#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace plat {
class DC;
class Font;
}

namespace iw {

inline constexpr int32_t kAtmNotRunning = -6;
inline constexpr int32_t kAtmNoEntry = -5;
inline constexpr int32_t kAtmStopped = -4;
inline constexpr int32_t kAtmNoCallback = -102;

// The style bits of a font specification: 1 italic, 2 bold.
uint16_t AtmStyleBits(int32_t style);

struct AtmFontSpec {
    char faceName[32] = {};
    uint16_t style = 0;
};
// Four paths of 260 bytes; callers use the first three.
struct AtmFontPaths {
    char paths[4][260] = {};
};

// Outline callbacks: non-zero to go on.
struct AtmOutlineCallbacks {
    int32_t (*moveTo)(const FixedPoint& p, void* ref) = nullptr;
    int32_t (*lineTo)(const FixedPoint& p, void* ref) = nullptr;
    int32_t (*curveTo)(const FixedPoint& c1, const FixedPoint& c2, const FixedPoint& p, void* ref) = nullptr;
    int32_t (*closePath)(void* ref) = nullptr;
};

// 1 when the type manager is up; otherwise it is looked for (every call
// looks again after a failed start): on Linux there is none, so 0.
int32_t AtmStartup();
// -6 when it was not up.
int32_t AtmShutdown();
bool AtmIsUp();
int32_t AtmFontSelected(plat::DC* dc);
int32_t AtmSelectObject(plat::DC* dc, const plat::Font& font, int32_t flags, plat::Font* previous);
int32_t AtmXYShowText(plat::DC* dc, int32_t x, int32_t y, uint32_t options, const void* clip, const char* text,
                      int32_t count, const int32_t* spacing, const void* matrix);
int32_t AtmGetOutline(plat::DC* dc, uint16_t code, const void* matrix, const AtmOutlineCallbacks& callbacks,
                      void* ref);
int32_t AtmGetFontPaths(int16_t value, const AtmFontSpec& spec, AtmFontPaths* paths);
int32_t AtmGetVersion();

// The outline buffer of the 16-bit type manager turned into callbacks:
// records of type 1 (4 bytes) close, 2 (28 bytes) curve-to, 3 (12 bytes)
// line-to, 4 (12 bytes) move-to, each a 16-bit type word, a 16-bit pad and
// 16.16 points (big-endian). -102 for a missing callback (before the walk),
// -8 when a callback stops it, 0 at the end. A record of another type or
// one cut by the end of the buffer ends the walk (0), so no record is read
// twice.
int32_t AtmWalkOutlineRecords(const uint8_t* buffer, size_t length, const AtmOutlineCallbacks& callbacks, void* ref);

}  // namespace iw
