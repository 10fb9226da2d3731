#pragma once
// The walk the vertical line writers (outlines, PostScript) share: where
// each character of a vertical line, and each chunk of an upright run,
// stands. The walk fetches the formats, spacing and scales and moves the
// pen along the line; what a writer makes of a character or a chunk (a
// show, a glyph outline element) is its callback's. VerticalLine.h gives
// the placement itself.

#include <cstdint>
#include <functional>

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "text/lines/LineToPaths.h"
#include "text/lines/VerticalLine.h"

namespace iw {

class CharFormat;
class Paragraph;
class VDict;

namespace vertical_line {

// A chunk of an upright run: characters of one format run, at most the
// chunk limit, set across the line on the turned matrix.
struct UprightChunk {
    int32_t at = 0;     // the first character's offset in the paragraph
    const char16_t* chars = nullptr;
    int32_t count = 0;
    int32_t runEnd = 0;  // one past the run's last character set across
    const CharFormat* format = nullptr;
    const line_output::OutputSpacing* spacing = nullptr;
    Scales scales;
    Fixed letterAdd = 0;  // the spacing after each character, along the turned baseline
    const FixedMatrix* upright = nullptr;
};

// The most characters a chunk of the given run takes (at most
// line_output::kOutlineChunk).
using UprightChunkLimit = std::function<int32_t(const CharFormat&)>;
// Sets a chunk from *pen (in the turned space) and moves pen->x past it;
// the walk adds the kerning after the chunk.
using UprightChunkSink = std::function<void(const UprightChunk&, FixedPoint* pen)>;

// Walks the upright run at `at` (at most remaining characters of the
// line), from alongX along the line. Answers the characters it takes from
// the line; 1, with nothing set, outside a group.
int32_t WalkUprightRun(Paragraph& paragraph, int32_t at, int32_t remaining, const line_output::OutputLine& placed,
                       const FixedMatrix& lineMatrix, const VDict* overrideTags, Fixed centreOffset, Fixed alongX,
                       const UprightChunkLimit& limitOf, const UprightChunkSink& sink);

// A character of a vertical line outside an upright run, where the line's
// layout puts it.
struct VerticalChar {
    int32_t position = 0;  // its offset in the paragraph
    char16_t c = 0;
    bool lastOfLine = false;
    const CharFormat* format = nullptr;
    const line_output::OutputSpacing* spacing = nullptr;
    Scales scales;
    Fixed before = 0;     // the laid-out width of the line's characters before it
    Fixed alongX = 0;     // its place along the line (line coordinates)
    Fixed baselineY = 0;  // the baseline, with the run's baseline shift
};

// Sets the upright run at `at` (at most remaining characters) from alongX;
// answers the characters it takes (WalkUprightRun's answer).
using UprightRunSink = std::function<int32_t(int32_t at, int32_t remaining, Fixed alongX)>;
using VerticalCharSink = std::function<void(const VerticalChar&)>;

// Walks the laid-out characters of the vertical line at offset: a run in
// a horizontal group goes to uprightRun, every other character (white
// space too: the writers differ on which they skip) to character.
void WalkVerticalLine(Paragraph& paragraph, int32_t offset, const line_output::OutputLine& placed,
                      const VDict* overrideTags, const UprightRunSink& uprightRun, const VerticalCharSink& character);

}  // namespace vertical_line
}  // namespace iw
