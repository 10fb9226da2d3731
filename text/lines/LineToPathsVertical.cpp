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
#include "text/LineFitting.h"
#include "text/Paragraph.h"
#include "text/TextBlok.h"
#include "text/content/FormatRecords.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineToPaths.h"
#include "text/lines/VerticalLine.h"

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
    vertical_line::UprightRun run;
    if (!vertical_line::UprightRunAt(paragraph, at, remaining, overrideTags, &placed.format, centreOffset, alongX,
                                     placed.penY, &run))
        return 1;
    TextBlok* store = paragraph.GetText();
    const FixedMatrix upright = vertical_line::UprightMatrix(lineMatrix);
    FixedPoint pen = run.start;
    const int32_t end = at + run.drawn;
    char16_t buffer[kOutlineChunk];
    for (int32_t k = at; store && k < end;) {
        CharFormat f;
        const int32_t runLength = paragraph.GetCharFormatAt(k, overrideTags, &f);
        OutputSpacing s;
        if (runLength <= 0 || !OutputSpacingOf(f, placed, &s)) {
            ++k;
            continue;
        }
        const vertical_line::Scales scales = vertical_line::ScalesOf(f, placed.fitScale);
        // Across the line the glyphs take the scale across in both
        // directions; the spacing is the line's along it.
        const Fixed letterAdd = FixedMul(s.letterAdd, scales.along) + placed.dist.letter;
        Fixed kernAmount = 0;
        const int32_t got = store->GetCharRun(k, buffer, std::min({end - k, runLength, kOutlineChunk}), &kernAmount);
        if (got <= 0)
            break;
        const FixedMatrix glyphMatrix = ScaledLinearPart(upright, scales.across, scales.across);
        for (int32_t i = 0; i < got; ++i) {
            if (CheckUserAbort())
                Raise(0, 0);
            const char16_t c = buffer[i];
            if (IsLineWhiteSpace(c) || (IsHiddenHyphen(c) && k + i != end - 1))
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
            paragraph.EmitGlyphElement(g.code, f, g.font, glyphMatrix, MtxTransformPoint(upright, pen.x, pen.y), sink,
                                       true);
            const Fixed width = g.font->MeasureText(static_cast<int16_t>(g.byteCount), g.bytes);
            pen.x += FixedMul(width, scales.across) + letterAdd;
        }
        pen.x += FixedMul(FixedMul(kernAmount, s.size), scales.across);
        k += got;
    }
    return run.consumed;
}

void VerticalLineToPaths(Paragraph& paragraph, int32_t offset, const OutputLine& placed, const FixedMatrix& lineMatrix,
                         const VDict* overrideTags, Fixed centreOffset, MList* sink) {
    const std::u16string& chars = paragraph.Chars();
    const int32_t lineEnd = std::min<int32_t>(offset + placed.laidOut, static_cast<int32_t>(chars.size()));
    const FixedMatrix upright = vertical_line::UprightMatrix(lineMatrix);
    for (int32_t at = offset; at < lineEnd;) {
        if (CheckUserAbort())
            Raise(0, 0);
        CharFormat f;
        if (paragraph.GetCharFormatAt(at, overrideTags, &f) <= 0)
            break;
        OutputSpacing s;
        if (!OutputSpacingOf(f, placed, &s)) {
            ++at;
            continue;
        }
        const Fixed alongX =
            placed.penX + paragraph.JustifiedWidth(offset, at - offset, overrideTags, placed.dist, false, false);
        if (f.Int(tag::kCjkGroupMode) == 2) {
            at += LineToPathsRotatedRun(paragraph, at, lineEnd - at, placed, lineMatrix, overrideTags, centreOffset,
                                        alongX, sink);
            continue;
        }
        const char16_t c = chars[static_cast<size_t>(at)];
        const int32_t position = at++;
        if (IsLineWhiteSpace(c) || (IsHiddenHyphen(c) && position != lineEnd - 1))
            continue;
        const vertical_line::Scales scales = vertical_line::ScalesOf(f, placed.fitScale);
        const Fixed baselineY = placed.penY + FixedMul(placed.fitScale, s.shift);
        if (f.Obj(tag::kInlineGraphic)) {
            // Graphics stand on the baseline as in horizontal lines.
            paragraph.EmitGlyphElement(0, f, s.font, ScaledLinearPart(lineMatrix, scales.along, scales.across),
                                       MtxTransformPoint(lineMatrix, alongX, baselineY), sink, true);
            continue;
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
            const FixedPoint pen =
                vertical_line::UprightGlyphPen(s.font, g.bytes, s.size, scales, centreOffset, alongX, baselineY);
            // A character the face has a vertical form of takes that
            // glyph's outline, in the same upright cell, as the painter
            // paints it.
            paragraph.EmitGlyphElement(g.code, f, g.font, ScaledLinearPart(upright, scales.across, scales.along),
                                       MtxTransformPoint(upright, pen.x, pen.y), sink, true,
                                       g.font->VerticalFormGlyph(c));
            continue;
        }
        const Fixed across = vertical_line::CentringShift(f, s.size, scales.across, centreOffset);
        paragraph.EmitGlyphElement(g.code, f, g.font, ScaledLinearPart(lineMatrix, scales.along, scales.across),
                                   MtxTransformPoint(lineMatrix, alongX, baselineY + across), sink, true);
    }
}

}  // namespace iw::line_output
