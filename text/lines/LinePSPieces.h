#pragma once
// The pieces of the line PostScript writer (LinePS.cpp) that its vertical
// lines (LinePSVertical.cpp) use too.

#include <cstdint>
#include <string>

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"

namespace iw {

class KVXFont;
class Object;
class Paragraph;
class PSEmitter;
class TEffect;
class VDict;

namespace line_output {
struct OutputLine;
struct OutputSpacing;
}  // namespace line_output

namespace line_ps_detail {

// Template numbers of the line writer.
constexpr int32_t kPostOverprintPaint = 18;
constexpr int32_t kPostKnockoutPaint = 19;
constexpr int32_t kPostMoveTo = 25;
constexpr int32_t kPostShow = 58;
constexpr int32_t kPostChunkStart = 59;
constexpr int32_t kPostChunkEnd = 60;
constexpr int32_t kPostTextFill = 61;
constexpr int32_t kPostFillThenStroke = 62;

// The matrix applied to (x, y) and template 25.
void WritePSMoveTo(PSEmitter* emitter, const FixedMatrix& m, Fixed x, Fixed y);
// The matrix without its translation applied to (dx, dy), and "rmoveto "
// (nothing for 0, 0).
void WritePSRMoveTo(PSEmitter* emitter, const FixedMatrix* m, Fixed dx, Fixed dy);
// Template 58 with the string and the word and letter vectors.
void WriteShow(PSEmitter* emitter, const std::string& bytes, const FixedPoint& word, const FixedPoint& letter);
// A run's fill and stroke over the recorded shows.
void WriteTextPaintPS(PSEmitter* emitter, Object* fill, Object* stroke);
// The font's PostScript name (its family text without one).
std::string PostScriptNameOf(KVXFont* font);
// The font a chunk of a run's font shows in: its PostScript name, or for a
// double-byte chunk its composite name in the font's double-byte encoding.
std::string ShowFontNameOf(KVXFont* font, bool doubleByte);

// What an effect covers: x from the pen origin (line coordinates) and
// the width, the run's size, vertical scale and font for its box.
struct EffectExtent {
    Fixed penX = 0, penY = 0;
    Fixed offset = 0;  // from the pen origin to the covered text
    Fixed width = 0;
    Fixed size = 0;
    Fixed vscale = kFixedOne;
    KVXFont* font = nullptr;
};
void PaintWithEffectPS(PSEmitter* emitter, const TEffect* effect, const FixedMatrix& matrix,
                       const EffectExtent& extent, Object* fill, Object* stroke);
// An inline graphic at x on the baseline y (line coordinates).
void WriteInlineGraphicPS(PSEmitter* emitter, Object* graphic, const FixedMatrix& matrix, Fixed x, Fixed y,
                          const line_output::OutputLine& placed, const line_output::OutputSpacing& s);

// A vertical line of the double-byte editions: one character a chunk,
// each placed absolutely where the layout puts it (VerticalLine.h).
void WriteVerticalLinePS(Paragraph& paragraph, PSEmitter* emitter, int32_t offset,
                         const line_output::OutputLine& placed, const FixedMatrix& matrix, const VDict* overrideTags,
                         Fixed centreOffset);

}  // namespace line_ps_detail
}  // namespace iw
