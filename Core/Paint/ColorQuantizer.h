#pragma once
// The colour quantiser of the tracing tool: Wu's variance-minimising
// method on a histogram of 5 bits per channel. It reduces an image to at
// most 254 colours, keeps a white entry at index 0, optionally groups the
// palette into five coarse groups, and optionally rewrites the pixels as
// inverted palette indices.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Memory.h"

namespace iw {

inline constexpr int16_t kQuantizeMaxColors = 254;
// The 15-bit pixel format (red in bits 10..14, green 5..9, blue 0..4).
inline constexpr int16_t kQuantizeFormat15 = 16;
inline constexpr int32_t kQuantizeLevels = 33;
inline constexpr int32_t kQuantizeCells = kQuantizeLevels * kQuantizeLevels * kQuantizeLevels;

// The image: rows of rowBytes bytes from the base address; the rectangle
// (16.16, whole pixels) gives its width and height.
struct QuantizePixMap {
    int32_t rowBytes = 0;
    Fixed left = 0;
    Fixed top = 0;
    Fixed right = 0;
    Fixed bottom = 0;
    uint8_t* base = nullptr;
};

struct QuantizeRequest {
    QuantizePixMap image;
    // Wanted palette size; above 254 counts as 254.
    int16_t colors = 0;
    // kQuantizeFormat15, or any other value for 8-bit pixels.
    int16_t format = 0;
    // 8-bit pixels: 5-bit levels of each channel, indexed by 255 - byte.
    const uint8_t* levelRed = nullptr;
    const uint8_t* levelGreen = nullptr;
    const uint8_t* levelBlue = nullptr;
    // Out: the palette (0..255 per channel) and the index of its last entry.
    uint8_t paletteRed[256] = {};
    uint8_t paletteGreen[256] = {};
    uint8_t paletteBlue[256] = {};
    int16_t lastIndex = 0;
    // Rewrite the pixels as 255 - palette index.
    uint8_t remap = 0;
    // Grouping mode: out, the group (0..5, 0 white) of each entry and the
    // entry that stands for each group.
    uint8_t entryGroups[256] = {};
    uint8_t groupRepresentatives[6] = {};
    uint8_t grouping = 0;
};

// One box of the colour cube: lower bounds exclusive, upper inclusive.
struct QuantizeBox {
    int32_t r0 = 0, r1 = 0, g0 = 0, g1 = 0, b0 = 0, b1 = 0;
    int32_t volume = 0;
};

// The working state of one call.
struct QuantizerState {
    Handle blocks[7] = {};
    int64_t* weight = nullptr;
    int64_t* red = nullptr;
    int64_t* green = nullptr;
    int64_t* blue = nullptr;
    double* squares = nullptr;
    uint8_t* tags = nullptr;
    uint8_t** rows = nullptr;
};

// Allocates and clears the working state (the tag table only with remap;
// rows entries for the row table); on failure frees what was made and
// raises -108.
void QuantizerAlloc(QuantizerState* state, bool remap, int32_t rows);
void QuantizerFree(QuantizerState* state);
// The stages of the method.
void QuantizerHistogram(QuantizerState* state, const QuantizeRequest& request);
void QuantizerMoments(QuantizerState* state);
// Cuts the cube into at most count boxes; the number made.
int32_t QuantizerCut(QuantizerState* state, QuantizeBox* boxes, int32_t count, QuantizeBox* groups);
void QuantizerRemap(QuantizerState* state, QuantizeRequest* request, const uint8_t* cellEntries);

// Quantises the request's image; true when the grouping mode ran.
bool QuantizeColors(QuantizeRequest* request);

// The variance of a box of the histogram (sum of squares minus the squared
// sum over the weight); exposed for tests.
double QuantizerVariance(const QuantizerState* state, const QuantizeBox& box);

}  // namespace iw
