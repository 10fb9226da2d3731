#pragma once
// Offscreen bitmaps and palettes: the device-independent layout chosen once
// per display depth, bitmaps of that layout made for a rectangle, shared
// palette records for palette displays with an inverse colour table each,
// and four raw operations on packed DIBs (fill, invert, copy onto a
// parallelogram, bounds of four points).
//
// Our displays are true colour: the layout chosen is plat's 32-bit top-down
// bitmap. The timing rule that picks among 16-bit layouts stays behind the
// same function (ChooseDIBFormat) with the timing handed in.

#include <cstdint>
#include <functional>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"
#include "platform/gfx.h"

namespace iw {

// Bits per pixel of each format number: 0 1, 1 2, 2 4, 3 8, 4 16 (5-5-5),
// 5 16 (5-6-5), 6 24, 7 32.
int DIBFormatBits(int16_t format);
inline constexpr int16_t kDibFormat555 = 4, kDibFormat565 = 5, kDibFormat24 = 6, kDibFormat32 = 7;

struct DIBFormatChoice {
    int16_t format = kDibFormat32;
    bool bottomUp = false;
};
// One timing test of a format and orientation (smaller is faster).
using DIBTimingTest = std::function<int32_t(int16_t format, bool bottomUp)>;
// The fastest layout for a display depth: 16-bit displays try 5-5-5 (first
// test twice, for the warm-up) and 5-6-5 in both orientations, then 24-bit
// when the best time still exceeds 0x7000; 24-bit displays try 24 and 32;
// others their own format. Without a timing test: plat's 32-bit top-down.
DIBFormatChoice ChooseDIBFormat(int16_t displayDepth, const DIBTimingTest& timing);

// A shared palette: reference counted, its colours and a 16 x 16 x 16
// inverse colour table (4-bit red, green, blue to a palette index).
struct PaletteRecord {
    PaletteRecord* next = nullptr;
    int32_t refCount = 0;
    std::vector<plat::RgbQuad> colors;
    uint8_t inverse[4096] = {};
};
// An equal record from the list with its count raised, or a new one at the
// list head; null when it cannot be made.
PaletteRecord* FindOrAddPalette(const std::vector<plat::RgbQuad>& colors);
// Lowers the count; at zero unlinks and frees the record.
void ReleasePalette(PaletteRecord* record);
// The records in the list (for tests).
int32_t PaletteRecordCount();
// The inverse table of a colour list: each cell the nearest colour by the
// sum of channel differences, searched at growing radius (3 to 15).
void BuildInverseTable(const std::vector<plat::RgbQuad>& colors, uint8_t table[4096]);

// The display depth the module reads (32 here; tests set palette displays),
// and the system palette record of displays of 8 bits or fewer (made once,
// null on deeper displays).
void SetDIBDisplayDepth(int16_t bits);
int16_t DIBDisplayDepth();
PaletteRecord* GetSystemPaletteRecord();
// Tests: make the next system palette unobtainable.
void SetSystemPaletteMissing(bool missing);

struct DIBBuffer {
    bool bottomUp = false;
    int16_t format = 0;
    int16_t bits = 0;
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    int32_t width = 0, height = 0;
    int32_t reserved = 0;
    PaletteRecord* palette = nullptr;  // retained, palettized formats only
    intptr_t userWord = 0;
    plat::Bitmap bitmap;
    std::vector<uint8_t> info;  // the bitmap-information block

    static void Init(DIBBuffer* record);
    static void Release(DIBBuffer* record);
    static void SetUserWord(DIBBuffer* record, intptr_t value);
    // A bitmap of the chosen layout for the rectangle (whole pixels); false
    // when a palettized layout has no system palette or no bitmap is made.
    static bool Create(DIBBuffer* record, const plat::Rect& rect);
};

// Raw packed-DIB operations (a 40-byte header, the colour table or, for
// bit-field compression, the three channel masks, the pixel rows
// bottom-up, or top-down under a negative height). The pixel
// area is the header's image size (or rows x row bytes when it is 0).
// Malformed blocks are left alone: a short header, a size or depth the
// layout does not have, a colour table larger than the depth allows, an
// image size smaller than the rows, or pixels the block does not hold in
// full.
void FillDIBBits(std::vector<uint8_t>& dib, uint8_t value);
void InvertDIBBits(std::vector<uint8_t>& dib);
// Copies the source rectangle onto the parallelogram whose corners 0, 1
// and 3 are the images of the source's top-left, top-right and
// bottom-left (16.16 destination pixels, y from the bottom row). Both DIBs
// must have the same depth (1, 4, 8 or 24) and the parallelogram non-empty
// edges. Every destination pixel whose centre lies inside the
// parallelogram takes the source pixel mapped there (no gaps when the copy
// is enlarged or turned); source pixels outside the source are not read.
// With clip, positions outside the destination are skipped (without it
// they are skipped too: nothing is written outside a bitmap).
void BlitDIBToParallelogram(const std::vector<uint8_t>& source, std::vector<uint8_t>& destination,
                            const plat::Rect& sourceRect, const FixedPoint corners[4], bool clip);
void QuadBounds(const FixedPoint quad[4], FixedRect* out);

}  // namespace iw
