// Paragraph: a vertical line (double-byte editions) as outline paths. Each
// character is placed on its own, along the line where the line's layout
// puts it; double-byte characters stand upright, single-byte glyphs lie
// along the line (centred across it when their run asks), upright runs are
// set across the line (VerticalLine.h gives the placement, the screen
// painter's).

#include <algorithm>
#include <cstdint>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextBlok.h"
#include "text/content/FormatRecords.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineToPaths.h"
#include "text/lines/VerticalLine.h"
#include "text/lines/VerticalWalk.h"

namespace iw::line_output {

namespace {

// The glyph of a character of a vertical line: its code, the font that
// draws it (a Symbol fallback at the run's size) and its bytes.
struct VerticalGlyphCode {
    uint16_t code = 0;
    char bytes[2] = {0, 0};
    int32_t byteCount = 0;  // 0: no glyph
    KVXFont* font = nullptr;
    OPtr<KVXFont> symbol;
};

void VerticalGlyphOf(char16_t c, KVXFont* font, Fixed size, VerticalGlyphCode* out) {
    out->font = font;
    if (const uint8_t fallback = SymbolFallbackCode(font, c)) {
        out->symbol = NewSymbolFont(size);
        out->font = out->symbol.get();
        out->code = fallback;
        out->bytes[0] = static_cast<char>(fallback);
        out->byteCount = 1;
        return;
    }
    out->byteCount = GlyphCodeOf(c, font, &out->code, out->bytes);
}

}  // namespace

int32_t LineToPathsRotatedRun(Paragraph& paragraph, int32_t at, int32_t remaining, const OutputLine& placed,
                              const FixedMatrix& lineMatrix, const VDict* overrideTags, Fixed centreOffset,
                              Fixed alongX, MList* sink) {
    const auto glyphsOf = [&](const vertical_line::UprightChunk& chunk, FixedPoint* pen) {
        const CharFormat& f = *chunk.format;
        const OutputSpacing& s = *chunk.spacing;
        const FixedMatrix& upright = *chunk.upright;
        const FixedMatrix glyphMatrix = ScaledLinearPart(upright, chunk.scales.across, chunk.scales.across);
        for (int32_t i = 0; i < chunk.count; ++i) {
            if (CheckUserAbort())
                Raise(0, 0);
            const char16_t c = chunk.chars[i];
            if (IsLineWhiteSpace(c) || (IsHiddenHyphen(c) && chunk.at + i != chunk.runEnd - 1))
                continue;
            VerticalGlyphCode g;
            if (IsHiddenHyphen(c)) {
                g.font = s.font;
                g.code = '-';
                g.bytes[0] = '-';
                g.byteCount = 1;
            } else {
                VerticalGlyphOf(c, s.font, s.size, &g);
            }
            paragraph.EmitGlyphElement(g.code, f, g.font, glyphMatrix, MtxTransformPoint(upright, pen->x, pen->y),
                                       sink, true);
            const Fixed width = g.font->MeasureText(static_cast<int16_t>(g.byteCount), g.bytes);
            pen->x += FixedMul(width, chunk.scales.across) + chunk.letterAdd;
        }
    };
    return vertical_line::WalkUprightRun(paragraph, at, remaining, placed, lineMatrix, overrideTags, centreOffset,
                                         alongX, nullptr, glyphsOf);
}

void VerticalLineToPaths(Paragraph& paragraph, int32_t offset, const OutputLine& placed, const FixedMatrix& lineMatrix,
                         const VDict* overrideTags, Fixed centreOffset, MList* sink) {
    const FixedMatrix upright = vertical_line::UprightMatrix(lineMatrix);
    const auto uprightRun = [&](int32_t at, int32_t remaining, Fixed alongX) {
        if (CheckUserAbort())
            Raise(0, 0);
        return LineToPathsRotatedRun(paragraph, at, remaining, placed, lineMatrix, overrideTags, centreOffset, alongX,
                                     sink);
    };
    const auto character = [&](const vertical_line::VerticalChar& place) {
        if (CheckUserAbort())
            Raise(0, 0);
        const char16_t c = place.c;
        if (IsLineWhiteSpace(c) || (IsHiddenHyphen(c) && !place.lastOfLine))
            return;
        const CharFormat& f = *place.format;
        const OutputSpacing& s = *place.spacing;
        const vertical_line::Scales& scales = place.scales;
        if (f.Obj(tag::kInlineGraphic)) {
            // Graphics stand on the baseline as in horizontal lines.
            paragraph.EmitGlyphElement(0, f, s.font, ScaledLinearPart(lineMatrix, scales.along, scales.across),
                                       MtxTransformPoint(lineMatrix, place.alongX, place.baselineY), sink, true);
            return;
        }
        VerticalGlyphCode g;
        if (IsHiddenHyphen(c)) {
            g.font = s.font;
            g.code = 0xAD;
            g.bytes[0] = static_cast<char>(0xAD);
            g.byteCount = 1;
        } else {
            VerticalGlyphOf(c, s.font, s.size, &g);
        }
        if (g.byteCount == 2) {
            const FixedPoint pen = vertical_line::UprightGlyphPen(s.font, g.bytes, s.size, scales, centreOffset,
                                                                  place.alongX, place.baselineY);
            // A character the face has a vertical form of takes that
            // glyph's outline, in the same upright cell, as the painter
            // paints it.
            paragraph.EmitGlyphElement(g.code, f, g.font, ScaledLinearPart(upright, scales.across, scales.along),
                                       MtxTransformPoint(upright, pen.x, pen.y), sink, true,
                                       g.font->VerticalFormGlyph(c));
            return;
        }
        const Fixed across = vertical_line::CentringShift(f, s.size, scales.across, centreOffset);
        paragraph.EmitGlyphElement(g.code, f, g.font, ScaledLinearPart(lineMatrix, scales.along, scales.across),
                                   MtxTransformPoint(lineMatrix, place.alongX, place.baselineY + across), sink, true);
    };
    vertical_line::WalkVerticalLine(paragraph, offset, placed, overrideTags, uprightRun, character);
}

}  // namespace iw::line_output
