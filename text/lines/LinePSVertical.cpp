// Paragraph: a vertical line (double-byte editions) as PostScript. Every
// character is its own chunk, moved to absolutely where the line's layout
// and VerticalLine.h's placement put it: a show's own advance would run
// across the line for an upright glyph, so no chunk follows on from the one
// before. Double-byte characters are shown upright with the font matrix
// turned a quarter turn, single-byte glyphs along the line (centred across
// it when their run asks), upright runs across the line in shows of up to
// 31 characters with the spacing vectors turned with them.

#include <algorithm>
#include <cstdint>
#include <string>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "fonts/KVXFont.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/content/TextBlok.h"
#include "text/content/FormatRecords.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LinePSPieces.h"
#include "text/lines/LineToPaths.h"
#include "text/lines/VerticalLine.h"
#include "text/lines/VerticalWalk.h"

namespace iw::line_ps_detail {

using namespace line_output;

namespace {

// The bytes one character shows with, and the font name they show in.
struct ShownCode {
    std::string bytes;
    std::string fontName;
    bool doubleByte = false;
    std::string sourceBytes;  // the bytes in the run's own font
};

bool ShownCodeOf(char16_t c, KVXFont* font, bool lastOfLine, ShownCode* out);

// The same in the CJK print mode: a collected character of a double-byte
// font in its pseudo font.
bool ShownCodeOf(PSEmitter* emitter, char16_t c, KVXFont* font, bool lastOfLine, ShownCode* out) {
    if (!ShownCodeOf(c, font, lastOfLine, out))
        return false;
    if (!IsDoubleByteMode() || !emitter->PseudoFontMode() || IsHiddenHyphen(c) || out->fontName == "Symbol")
        return true;
    out->sourceBytes = out->bytes;
    const std::string source = PostScriptNameOf(font);
    const std::string pseudo = emitter->PseudoFontFor(source, c);
    if (pseudo != source && emitter->MapToPseudo(&out->bytes, &c, 1, source))
        out->fontName = pseudo;
    return true;
}

bool ShownCodeOf(char16_t c, KVXFont* font, bool lastOfLine, ShownCode* out) {
    if (IsHiddenHyphen(c)) {
        if (!lastOfLine)
            return false;
        out->bytes = std::string(1, static_cast<char>(0xAD));
        out->fontName = PostScriptNameOf(font);
        return true;
    }
    if (const uint8_t fallback = SymbolFallbackCode(font, c)) {
        out->bytes = std::string(1, static_cast<char>(fallback));
        out->fontName = "Symbol";
        return true;
    }
    uint16_t code = 0;
    char glyph[2] = {0, 0};
    const int32_t n = GlyphCodeOf(c == 0xF1A0 ? u' ' : c, font, &code, glyph);
    out->bytes.assign(glyph, static_cast<size_t>(n));
    out->doubleByte = n == 2;
    out->fontName = ShowFontNameOf(font, out->doubleByte);
    return true;
}

// An upright double-byte character the face has a vertical form of shows
// in the font's vertical variant: in the CJK print mode its glyph in the
// variant's pseudo font (whose glyph is the form's outline), else the
// variant's composite font, its name the face's with '@' first.
void ShowVerticalForm(PSEmitter* emitter, char16_t c, KVXFont* font, ShownCode* shown) {
    if (!shown->doubleByte || !font || font->VerticalFormGlyph(c) == 0)
        return;
    if (emitter->PseudoFontMode()) {
        const std::string source = "@" + PostScriptNameOf(font);
        const std::string pseudo = emitter->PseudoFontFor(source, c);
        std::string bytes;
        if (pseudo != source && emitter->MapToPseudo(&bytes, &c, 1, source)) {
            if (shown->sourceBytes.empty())
                shown->sourceBytes = shown->bytes;
            shown->bytes = bytes;
            shown->fontName = pseudo;
        }
        return;
    }
    shown->fontName = "@" + ShowFontNameOf(font, true);
}

// A show of one chunk placed at pen (in the space of placement), with its
// font matrix and the run's paint.
void WritePlacedShow(PSEmitter* emitter, const ShownCode& shown, const FixedMatrix& placement, Fixed sizeX,
                     Fixed sizeY, const FixedPoint& pen, const FixedPoint& word, const FixedPoint& letter) {
    emitter->SetCurrentFont(shown.fontName);
    emitter->WriteTemplate(kPostChunkStart);
    emitter->SetFontMatrix(ScaledLinearPart(placement, sizeX, sizeY));
    WritePSMoveTo(emitter, placement, pen.x, pen.y);
    WriteShow(emitter, shown.bytes, word, letter);
    emitter->WriteTemplate(kPostChunkEnd);
}

}  // namespace

// The upright run at `at` of a vertical line, across the line from alongX;
// answers the characters it takes from the line (1 outside a group).
int32_t WriteUprightRunPS(Paragraph& paragraph, PSEmitter* emitter, int32_t at, int32_t remaining,
                          const OutputLine& placed, const FixedMatrix& matrix, const VDict* overrideTags,
                          Fixed centreOffset, Fixed alongX) {
    const int32_t chunkLimit = ShowChunk();
    // One character a chunk for a graphic or a filled and stroked run.
    const auto limitOf = [chunkLimit](const CharFormat& f) {
        return f.Obj(tag::kInlineGraphic) || (f.Obj(tag::kTextFill) && f.Obj(tag::kTextStroke)) ? 1 : chunkLimit;
    };
    const auto showsOf = [&](const vertical_line::UprightChunk& chunk, FixedPoint* pen) {
        const CharFormat& f = *chunk.format;
        const OutputSpacing& s = *chunk.spacing;
        const FixedMatrix& upright = *chunk.upright;
        const vertical_line::Scales& scales = chunk.scales;
        const char16_t* buffer = chunk.chars;
        const int32_t got = chunk.count;
        const int32_t k = chunk.at;
        const int32_t end = chunk.runEnd;
        Object* fill = f.Obj(tag::kTextFill);
        Object* stroke = f.Obj(tag::kTextStroke);
        // The chunk's shows: one font each (a Symbol fallback or a change
        // of the double-byte property starts another); white space inside
        // takes no room, as on screen.
        for (int32_t i = 0; i < got;) {
            ShownCode first;
            while (i < got && (IsLineWhiteSpace(buffer[i]) ||
                               !ShownCodeOf(emitter, buffer[i], s.font, k + i == end - 1, &first)))
                ++i;
            if (i >= got)
                break;
            if (IsHiddenHyphen(buffer[i]))
                first.bytes = "-";
            ShownCode shown = first;
            Fixed width = 0;
            int32_t glyphs = 0;
            const auto addWidth = [&](const std::string& bytes) {
                KVXFont* measure = s.font;
                OPtr<KVXFont> symbol;
                if (shown.fontName == "Symbol") {
                    symbol = NewSymbolFont(s.size);
                    measure = symbol.get();
                }
                width += measure->MeasureText(static_cast<int16_t>(bytes.size()), bytes.data());
                ++glyphs;
            };
            addWidth(first.sourceBytes.empty() ? first.bytes : first.sourceBytes);
            for (++i; i < got; ++i) {
                const char16_t c = buffer[i];
                if (IsLineWhiteSpace(c))
                    break;
                ShownCode next;
                if (!ShownCodeOf(emitter, c, s.font, k + i == end - 1, &next))
                    continue;
                if (next.fontName != shown.fontName)
                    break;
                if (IsHiddenHyphen(c))
                    next.bytes = "-";
                shown.bytes += next.bytes;
                addWidth(next.sourceBytes.empty() ? next.bytes : next.sourceBytes);
            }
            const FixedPoint letter = MtxTransformDelta(upright, chunk.letterAdd, 0);
            WritePlacedShow(emitter, shown, upright, FixedMul(s.size, scales.across), FixedMul(s.size, scales.across),
                            *pen, FixedPoint{0, 0}, letter);
            // Of the effects only the bars are drawn inside an upright run,
            // over the chunk across the line.
            auto* effect = ObjectCast<TEffect>(f.Obj(tag::kTextEffect));
            const bool bar = effect && (effect->GetKind() == MNameIntern("UnderlineEffect") ||
                                        effect->GetKind() == MNameIntern("StrikethroughEffect") ||
                                        effect->GetKind() == MNameIntern("HighlightEffect"));
            const Fixed advance = FixedMul(width, scales.across) + glyphs * chunk.letterAdd;
            if (bar) {
                EffectExtent extent;
                extent.penX = pen->x;
                extent.penY = pen->y;
                extent.width = advance;
                extent.size = s.size;
                extent.vscale = scales.across;
                extent.font = s.font;
                PaintWithEffectPS(emitter, effect, upright, extent, fill, stroke);
            } else {
                WriteTextPaintPS(emitter, fill, stroke);
            }
            pen->x += advance;
        }
    };
    return vertical_line::WalkUprightRun(paragraph, at, remaining, placed, matrix, overrideTags, centreOffset, alongX,
                                         limitOf, showsOf);
}

void WriteVerticalLinePS(Paragraph& paragraph, PSEmitter* emitter, int32_t offset, const OutputLine& placed,
                         const FixedMatrix& matrix, const VDict* overrideTags, Fixed centreOffset) {
    const FixedMatrix upright = vertical_line::UprightMatrix(matrix);
    const auto uprightRun = [&](int32_t at, int32_t remaining, Fixed alongX) {
        return WriteUprightRunPS(paragraph, emitter, at, remaining, placed, matrix, overrideTags, centreOffset,
                                 alongX);
    };
    const auto character = [&](const vertical_line::VerticalChar& place) {
        const char16_t c = place.c;
        if (IsLineWhiteSpace(c) && c != 0xF1A0)
            return;
        const CharFormat& f = *place.format;
        const OutputSpacing& s = *place.spacing;
        const vertical_line::Scales& scales = place.scales;
        if (Object* graphic = f.Obj(tag::kInlineGraphic)) {
            OutputSpacing along = s;
            along.hscale = scales.along;
            along.vscale = scales.across;
            WriteInlineGraphicPS(emitter, graphic, matrix, place.alongX, placed.penY, placed, along);
            return;
        }
        ShownCode shown;
        if (!ShownCodeOf(emitter, c, s.font, place.lastOfLine, &shown))
            return;
        if (shown.doubleByte) {
            ShowVerticalForm(emitter, c, s.font, &shown);
            const std::string& own = shown.sourceBytes.empty() ? shown.bytes : shown.sourceBytes;
            const FixedPoint pen = vertical_line::UprightGlyphPen(s.font, own.data(), s.size, scales,
                                                                  centreOffset, place.alongX, place.baselineY);
            WritePlacedShow(emitter, shown, upright, FixedMul(s.size, scales.across), FixedMul(s.size, scales.along),
                            pen, FixedPoint{0, 0}, FixedPoint{0, 0});
        } else {
            const Fixed across = vertical_line::CentringShift(f, s.size, scales.across, centreOffset);
            WritePlacedShow(emitter, shown, matrix, FixedMul(s.size, scales.along), FixedMul(s.size, scales.across),
                            FixedPoint{place.alongX, place.baselineY + across}, FixedPoint{0, 0}, FixedPoint{0, 0});
        }
        // An effect covers the character's place along the line.
        EffectExtent extent;
        extent.penX = placed.penX;
        extent.penY = placed.penY;
        extent.offset = place.before;
        extent.width = paragraph.JustifiedWidth(offset, place.position + 1 - offset, overrideTags, placed.dist, false,
                                                false) -
                       place.before;
        extent.size = s.size;
        extent.vscale = scales.across;
        extent.font = s.font;
        PaintWithEffectPS(emitter, ObjectCast<TEffect>(f.Obj(tag::kTextEffect)), matrix, extent,
                          f.Obj(tag::kTextFill), f.Obj(tag::kTextStroke));
    };
    vertical_line::WalkVerticalLine(paragraph, offset, placed, overrideTags, uprightRun, character);
}

}  // namespace iw::line_ps_detail
