#pragma once
// The chunk loop that line rendering and the edit-time redraw share: one
// pass over a line's characters that places every glyph chunk as the line's
// layout spreads it. Line rendering paints the chunks through the port's
// text drawing; the redraw clears the line's box first, paints through the
// device and lightens nothing it cannot see.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

class Paragraph;
class VDict;
struct DrawInfo;
struct LineDesc;

struct LinePassArgs {
    int32_t offset = 0;
    int32_t count = 0;
    FixedMatrix lineMatrix{};
    Fixed x = 0, y = 0, width = 0;
    const VDict* overrideTags = nullptr;
    DrawInfo* drawInfo = nullptr;
    Fixed* naturalWidthCache = nullptr;
    Fixed leaderWidth = 0;
    char16_t leaderChar = 0;
    Fixed centreOffset = 0;
    const LineDesc* line = nullptr;
    // The edit-time redraw: the box (line coordinates) cleared when erase is set.
    bool redraw = false;
    bool erase = false;
    FixedRect box{};
};

void PaintLinePass(Paragraph& paragraph, LinePassArgs args);

// Chunk limits of the painters.
inline constexpr int32_t kLineChunk = 128;
inline constexpr int32_t kStrokedChunk = 32;

}  // namespace iw
