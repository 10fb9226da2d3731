#pragma once
// Where the characters of a composed line stand: the line placed in its
// record's width (alignment and the spread of justified lines) and every
// character measured. The line table keeps the line box; hit testing,
// range bounds, caret steps and outlines place the line from it.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"

namespace iw {

class TString;
class VDict;
struct LineDesc;

struct PlacedLine {
    Fixed x = 0;                  // where the first character starts
    std::vector<Fixed> advances;  // one per character of the line
    Fixed ascent = 0;
    // The x offset (from the line's x) before character i of the line.
    Fixed OffsetOf(int32_t i) const;
};

// The line placed as it is drawn. A line outside the text gives no
// characters and its own x.
PlacedLine PlaceComposedLine(const TString* text, const LineDesc& line, const VDict* defaults);

}  // namespace iw
