// Paragraph: a composed line (or one tab segment of it) as PostScript. Each
// chunk of a run (at most 64 characters, 31 in the double-byte editions)
// selects the run's font by its PostScript name with the font matrix of its
// size and scales, is positioned (an absolute move where the flow of shows
// breaks, else it follows on), shown with the word and letter spacing
// vectors of the line's layout, and painted with the run's fill and stroke.
// Inline graphics are written as embedded artwork; tab leaders as repeated
// shows. The operator text comes from the "Post" templates 18, 19, 25 and 58
// to 62 (resource 1000 + n); the procedures they call come with template 231.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NumberText.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Paint/LinePat.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Paint/Procedure.h"
#include "fonts/KVXFont.h"
#include "fonts/PSFontDownload.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/content/TextBlok.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LinePSPieces.h"
#include "text/lines/LineToPaths.h"
#include "text/lines/VerticalLine.h"

namespace iw {

namespace line_ps_detail {

using namespace line_output;

std::string PairText(Fixed x, Fixed y) { return PSFixed(x) + " " + PSFixed(y); }

void WritePSMoveTo(PSEmitter* emitter, const FixedMatrix& m, Fixed x, Fixed y) {
    const FixedPoint p = MtxTransformPoint(m, x, y);
    emitter->Write(PairText(p.x, p.y) + " ");
    emitter->WriteTemplate(kPostMoveTo);
}

void WritePSRMoveTo(PSEmitter* emitter, const FixedMatrix* m, Fixed dx, Fixed dy) {
    if (dx == 0 && dy == 0)
        return;
    FixedPoint d{dx, dy};
    if (m)
        d = MtxTransformDelta(*m, dx, dy);
    emitter->Write(PairText(d.x, d.y) + " rmoveto ");
}

// The escapes of the show template: ^3 the word vector, ^4 the letter
// vector, ^5 the string.
void WriteShow(PSEmitter* emitter, const std::string& bytes, const FixedPoint& word, const FixedPoint& letter) {
    std::string literal = bytes;
    if (!literal.empty() && literal.back() == '\r')
        literal.pop_back();
    EscapePSString(literal);
    emitter->WriteTemplate(kPostShow, [&](char c) -> std::string {
        switch (c) {
        case '3': return PairText(word.x, word.y);
        case '4': return PairText(letter.x, letter.y);
        case '5': return literal;
        default: return std::string();
        }
    });
}

// The colour of a run's fill: the fill's own colour, else the one its
// procedure reports; black ink without one. white tells whether it is white.
Object* DescribeTextFillColour(Object* fill, bool* white) {
    Object* color = nullptr;
    if (auto* basic = ObjectCast<BasicFill>(fill))
        color = basic->GetColor();
    else if (auto* procedure = ObjectCast<Procedure>(fill))
        procedure->AccessColor(&color, 0, true);
    auto* c6 = ObjectCast<Color6>(color);
    *white = c6 && c6->IsWhite();
    return c6;
}

std::string ColourText(PSEmitter* emitter, Object* color, bool overprint) {
    // Null: black ink (CMYK 0, 0, 0, 1).
    if (!color)
        return "[0 0 0 1]";
    const std::string operand = PSColorOperand(color, emitter->GetFlags());
    // A spot ink's tint ("[tint index]") paints in the colour in force,
    // which is set to it here: it then reaches the ink's own plate (or its
    // process equivalent) as any spot-coloured figure does. The text's
    // overprint goes first: on a plate without the ink it decides whether
    // the text knocks out or leaves no mark.
    std::string described;
    auto* c6 = ObjectCast<Color6>(color);
    if (c6 && DescribeColor(c6, &described, 0, false) == kColorTextSpot) {
        const uint8_t on = overprint ? 1 : 0;
        emitter->SetState(kPSOverprint, &on);
        emitter->SetState(kPSColor, &color);
    }
    return operand;
}

bool FillOverprints(Object* fill) {
    if (auto* basic = ObjectCast<BasicFill>(fill))
        return basic->Overprints();
    if (auto* procedure = ObjectCast<Procedure>(fill))
        return (procedure->AccessFlags(nullptr) & 1) != 0;
    return false;
}

void WriteTextFillPS(PSEmitter* emitter, Object* fill) {
    bool white = false;
    Object* color = DescribeTextFillColour(fill, &white);
    const bool overprint = (!fill || FillOverprints(fill)) && !white;
    emitter->WriteTemplate(overprint ? kPostOverprintPaint : kPostKnockoutPaint);
    emitter->Write(ColourText(emitter, color, overprint) + " ");
    emitter->WriteTemplate(kPostTextFill);
}

void WriteTextStrokePS(PSEmitter* emitter, Object* stroke) {
    auto* procedure = ObjectCast<Procedure>(stroke);
    if (!procedure)
        return;
    LineParams params;
    procedure->GetLineParams(&params, true);
    emitter->SetState(kPSLineWidth, &params.width);
    emitter->SetState(kPSLineCap, &params.cap);
    emitter->SetState(kPSLineJoin, &params.join);
    const Fixed miter = std::max(params.miterLimit, kFixedOne);
    emitter->SetState(kPSMiterLimit, &miter);
    emitter->SetState(kPSDash, &params.dash);
    auto* color = ObjectCast<Color6>(params.color);
    const bool overprint = (params.flags & 1) != 0 && (!color || color->CanOverprint());
    emitter->WriteTemplate(overprint ? kPostOverprintPaint : kPostKnockoutPaint);
    emitter->Write(ColourText(emitter, params.color, overprint) + " strk ");
}

void WriteTextPaintPS(PSEmitter* emitter, Object* fill, Object* stroke) {
    if (!stroke) {
        WriteTextFillPS(emitter, fill);
        return;
    }
    if (fill) {
        emitter->WriteTemplate(kPostFillThenStroke);
        WriteTextFillPS(emitter, fill);
    }
    WriteTextStrokePS(emitter, stroke);
}

// The effect kinds the writer treats apart.
bool EffectIs(const TEffect* effect, const char* kind) {
    return effect && effect->GetKind() == MNameIntern(kind);
}
// Inline and zoom keep their block open over the chunks of the effect.
bool KeepsBlockOpen(const TEffect* effect) {
    return EffectIs(effect, "InlineEffect") || EffectIs(effect, "ZoomEffect");
}
// Underline and highlight paint the text over their bar.
bool PaintsAfterEffect(const TEffect* effect) {
    return EffectIs(effect, "UnderlineEffect") || EffectIs(effect, "HighlightEffect");
}
// Kinds whose PostScript paints the text itself.
bool EffectPaintsText(const TEffect* effect) {
    return KeepsBlockOpen(effect) || EffectIs(effect, "ShadowEffect");
}

// The effects' drawing states on the print emitter. Kind 15 concatenates
// the line matrix, so that the bar is drawn in line coordinates.
class EmitterEffectSink : public EffectPSSink {
public:
    EmitterEffectSink(PSEmitter* emitter, const FixedMatrix& lineMatrix) : emitter_(emitter), matrix_(lineMatrix) {}
    void SetState(int32_t kind, Object* object, int32_t value) override {
        switch (kind) {
        case 0: emitter_->SetState(kPSGsave); break;
        case 1: emitter_->SetState(kPSGrestore); break;
        case 15: emitter_->SetState(kPSConcat, &matrix_); break;
        case 8: {
            const uint8_t cap = value ? 1 : 0;
            emitter_->SetState(kPSLineCap, &cap);
            break;
        }
        case 6: {
            const Fixed width = value;
            emitter_->SetState(kPSLineWidth, &width);
            break;
        }
        case 2: emitter_->SetState(kPSColor, &object); break;
        case 3: {
            const uint8_t on = value ? 1 : 0;
            emitter_->SetState(kPSOverprint, &on);
            break;
        }
        case 4: {
            // A dash pattern; anything else (or none) draws solid.
            Object* dash = ObjectCast<LinePat>(object);
            emitter_->SetState(kPSDash, &dash);
            break;
        }
        default: break;
        }
    }
    void Write(const std::string& text) override { emitter_->Write(text); }

private:
    PSEmitter* emitter_;
    FixedMatrix matrix_;
};

// Writes an effect's PostScript for the covered text: the box (the
// matrix's image of the pen origin, s = the length of the image of the
// unit x vector: left at the covered text, right s x width further, bottom
// the font's descent below the baseline, top one size above that).
// Character effects paint the recorded shows (fill is the run's fill
// colour for the shadow's painting procedure).
void WriteEffectPS(PSEmitter* emitter, const TEffect* effect, const FixedMatrix& m, const EffectExtent& e,
                   Object* fill) {
    const FixedPoint p = MtxTransformPoint(m, e.penX, e.penY);
    const FixedPoint unit = MtxTransformDelta(m, kFixedOne, 0);
    const Fixed s = DoubleToFixed(std::hypot(FixedToDouble(unit.x), FixedToDouble(unit.y)));
    const Fixed em = FixedMul(e.size, e.vscale);
    const Fixed bottom = p.y - FixedMul(e.font ? e.font->GetDescent() : 0, em);
    EffectPSRequest request;
    const Fixed left = p.x + FixedMul(s, e.offset);
    // The order the effect reads them: right, bottom, left, top.
    request.box[0] = left + FixedMul(s, e.width);
    request.box[1] = bottom;
    request.box[2] = left;
    request.box[3] = bottom + em;
    EmitterEffectSink sink(emitter, m);
    request.emitter = &sink;
    request.x = e.penX;
    request.y = e.penY;
    request.shift = e.offset;
    request.width = e.width;
    if (EffectIs(effect, "ShadowEffect")) {
        bool white = false;
        Object* color = DescribeTextFillColour(fill, &white);
        const bool overprint = (!fill || FillOverprints(fill)) && !white;
        request.show = "{ " + ColourText(emitter, color, overprint) + " IwEffColor IwTxt { aload pop setfont moveto awidthshow } forall }";
        emitter->Write("/IwShadowDist " + PSFixed(FixedMul(em, 3932)) + " def\n");
    }
    std::string out;
    effect->WritePS(request, &out);
    emitter->Write(out);
    if (KeepsBlockOpen(effect))
        emitter->Write("IwEffectPaint\n");
}

// The paint of a chunk whose shows were recorded, with its effect: none
// paints the text; underline and highlight draw their bar, then the text
// over it; inline, zoom and shadow paint the text themselves;
// strikethrough and kinds without drawing come after the text's paint.
void PaintWithEffectPS(PSEmitter* emitter, const TEffect* effect, const FixedMatrix& matrix,
                       const EffectExtent& extent, Object* fill, Object* stroke) {
    if (!effect) {
        WriteTextPaintPS(emitter, fill, stroke);
    } else if (PaintsAfterEffect(effect)) {
        WriteEffectPS(emitter, effect, matrix, extent, fill);
        WriteTextPaintPS(emitter, fill, stroke);
    } else if (EffectPaintsText(effect)) {
        WriteEffectPS(emitter, effect, matrix, extent, fill);
    } else {
        WriteTextPaintPS(emitter, fill, stroke);
        WriteEffectPS(emitter, effect, matrix, extent, fill);
    }
}

std::string PostScriptNameOf(KVXFont* font) {
    char name[260] = {};
    font->GetPostScriptName(name, 0);
    return name[0] ? std::string(name) : font->GetFamilyText();
}

// The composite fonts of the double-byte character sets: a double-byte
// font's shows holding double-byte codes select the font composed of the
// face's glyphs and the character set's encoding, named as printers name
// them (font name, '-', the encoding's name), so that the codes' two bytes
// reach the right glyphs; single-byte codes of those encodings are the
// half-width characters.
const char* DoubleByteEncodingName(int32_t charset) {
    switch (charset) {
    case 128: return "90ms-RKSJ-H";   // Shift-JIS
    case 129: return "KSCms-UHC-H";   // Hangul
    case 134: return "GBK-EUC-H";     // GB 2312
    case 136: return "ETen-B5-H";     // Big 5
    default: return nullptr;
    }
}

KVXFont* JobFontOf(KVXFont* font) {
    return font && !font->IsDbcs() ? font : nullptr;
}

std::string ShowFontNameOf(KVXFont* font, bool doubleByte) {
    std::string name = PostScriptNameOf(font);
    int32_t charset = 0;
    if (doubleByte && IsDoubleByteMode() && font->IsDbcs(&charset))
        if (const char* encoding = DoubleByteEncodingName(charset))
            name += std::string("-") + encoding;
    return name;
}

// An inline graphic at x on the baseline y (line coordinates): the
// artwork embedded, moved there through the line matrix and scaled by the
// run's scales times size / factor.
void WriteInlineGraphicPS(PSEmitter* emitter, Object* graphic, const FixedMatrix& matrix, Fixed x, Fixed y,
                          const OutputLine& placed, const OutputSpacing& s) {
    Object* art = GetTagObject(graphic, tag::kInlineGraphic);
    auto* element = ObjectCast<Element>(art);
    if (!element)
        return;
    Fixed factor = GetTagFixed(graphic, tag::kGraphicHeightDivisor);
    if (factor <= 0)
        factor = kFixedOne;
    x += GetTagFixed(graphic, tag::kGraphicLeftRunaround);
    y += FixedMul(placed.fitScale, s.shift);
    emitter->SetState(kPSGsave);
    FixedMatrix place{};
    MtxSetTranslate(place, x, y);
    FixedMatrix toPage = matrix;
    MtxConcat(place, toPage);
    emitter->SetState(kPSConcat, &toPage);
    FixedMatrix scale{};
    MtxSetScale(scale, FixedMulDiv(s.hscale, s.size, factor), FixedMulDiv(s.vscale, s.size, factor));
    emitter->SetState(kPSConcat, &scale);
    emitter->SetState(kPSSave);
    element->WritePS(emitter);
    emitter->SetState(kPSRestore);
    emitter->SetState(kPSGrestore);
}

void WriteVisualLinePS(const Paragraph& paragraph, PSEmitter* emitter, int32_t offset, const OutputLine& placed,
                       const FixedMatrix& matrix, const VDict* overrideTags) {
    // The right-to-left edition: one character a chunk in visual order, each
    // placed absolutely where the layout puts it; no visual order (a run
    // without a font) writes nothing.
    std::vector<VisualChar> visual;
    if (!VisualLineOrder(paragraph, offset, placed, overrideTags, &visual))
        return;
    ShapeVisualLine(paragraph.Chars().data(), static_cast<int32_t>(paragraph.Chars().size()), &visual);
    const int32_t lineEnd = offset + placed.laidOut;
    for (const VisualChar& v : visual) {
        if (v.absorbed)
            continue;
        CharFormat f;
        paragraph.GetCharFormatAt(v.position, overrideTags, &f);
        OutputSpacing s;
        if (!OutputSpacingOf(f, placed, &s))
            continue;
        const char16_t c = paragraph.Chars()[static_cast<size_t>(v.position)];
        if (IsLineWhiteSpace(c) || (IsHiddenHyphen(c) && v.position != lineEnd - 1))
            continue;
        if (Object* graphic = f.Obj(tag::kInlineGraphic)) {
            WriteInlineGraphicPS(emitter, graphic, matrix, placed.penX + v.x, placed.penY, placed, s);
            continue;
        }
        const uint8_t fallback = SymbolFallbackCode(s.font, c);
        uint8_t byte = fallback ? fallback : IsHiddenHyphen(c) ? 0xAD : VisualGlyphByte(c, v.rightToLeft, v.arabic);
        if (!fallback && v.shaped > 255) {
            // A shaped form has no byte of the font's encoding: it is shown
            // as code 1 of a copy of the font whose encoding names it.
            emitter->SetCurrentFont(PostScriptNameOf(s.font));
            const std::string base = emitter->GetCurrentFont();
            char glyph[16];
            std::snprintf(glyph, sizeof glyph, "uni%04X", static_cast<unsigned>(v.shaped));
            emitter->SetCurrentFont(base + "-" + glyph);
            emitter->Write("/" + emitter->GetCurrentFont() + " /" + base +
                           " findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} forall"
                           " /Encoding 256 array 0 1 255 {1 index exch /.notdef put} for dup 1 /" +
                           glyph + " put def currentdict end definefont pop\n");
            byte = 1;
        } else if (fallback) {
            emitter->SetCurrentFont("Symbol");
        } else {
            emitter->SetCurrentFont(PostScriptNameOf(s.font), JobFontOf(s.font));
        }
        emitter->WriteTemplate(kPostChunkStart);
        emitter->SetFontMatrix(ScaledLinearPart(matrix, FixedMul(s.size, s.hscale), FixedMul(s.size, s.vscale)));
        WritePSMoveTo(emitter, matrix, placed.penX + v.x, placed.penY + FixedMul(placed.fitScale, s.shift));
        // A point no combined glyph took in stands over its letter.
        const Fixed pairMove = FixedMul(
            HebrewPointPairAdvance(paragraph.Chars().data(), static_cast<int32_t>(paragraph.Chars().size()), v, s.font),
            s.hscale);
        WritePSRMoveTo(emitter, &matrix, pairMove, 0);
        WriteShow(emitter, std::string(1, static_cast<char>(byte)), FixedPoint{0, 0}, FixedPoint{0, 0});
        WritePSRMoveTo(emitter, &matrix, -pairMove, 0);
        emitter->WriteTemplate(kPostChunkEnd);
        // An effect covers the character alone (its chunk is its block).
        EffectExtent extent;
        extent.penX = placed.penX;
        extent.penY = placed.penY;
        extent.offset = v.x;
        const int32_t k = v.position - offset;
        extent.width = paragraph.JustifiedWidth(offset, k + 1, overrideTags, placed.dist, false, false) -
                       paragraph.JustifiedWidth(offset, k, overrideTags, placed.dist, false, false);
        extent.size = s.size;
        extent.vscale = s.vscale;
        extent.font = s.font;
        PaintWithEffectPS(emitter, ObjectCast<TEffect>(f.Obj(tag::kTextEffect)), matrix, extent,
                          f.Obj(tag::kTextFill), f.Obj(tag::kTextStroke));
    }
}

}  // namespace line_ps_detail

void Paragraph::WriteLinePS(PSEmitter* emitter, int32_t offset, const LineDesc& line, const FixedMatrix& lineMatrix,
                            VDict* overrideTags, Fixed leaderWidth, char16_t leaderChar) {
    using namespace line_ps_detail;
    if (!emitter || !store_)
        return;
    offset = std::clamp(offset, 0, Length());
    // The caller's line matrix already holds the line's own transform (the
    // block's printing puts it in front); applying it here again would
    // move a transformed line twice.
    const FixedMatrix& matrix = lineMatrix;
    const int32_t count = line.count;
    if (count == 1) {
        Fixed x = line.x;
        if (IsRightToLeftEdition() && GetTagBool(overrideTags, tag::kRightToLeft))
            x += leaderWidth;
        if (WriteLeaderPS(emitter, offset, matrix, overrideTags, x, line.y, 0, leaderWidth, leaderChar))
            return;
    }
    if (count < 1)
        return;
    OutputLine placed;
    PlaceForOutput(*this, offset, count, line.width, line.x, line.y, overrideTags, &placed);
    if (placed.laidOut < 1)
        return;
    const int32_t lineEnd = offset + placed.laidOut;
    if (IsDoubleByteMode() && IsVerticalText(overrideTags)) {
        WriteVerticalLinePS(*this, emitter, offset, placed, matrix, overrideTags, vertical_line::CentreOffsetOf(line));
        WriteLeaderPS(emitter, offset, matrix, overrideTags, line.x, line.y, line.width, leaderWidth, leaderChar);
        return;
    }
    if (IsRightToLeftEdition()) {
        WriteVisualLinePS(*this, emitter, offset, placed, matrix, overrideTags);
        WriteLeaderPS(emitter, offset, matrix, overrideTags, line.x, line.y, line.width, leaderWidth, leaderChar);
        return;
    }
    const int32_t chunkLimit = ShowChunk();
    int32_t at = offset;
    int32_t remaining = placed.laidOut;
    bool needMove = true;  // the line's first chunk, or after an inline graphic
    char16_t buffer[kOutlineChunk];
    // An inline or zoom effect's block: its chunks' shows are collected in
    // one recording that the effect paints when the block closes.
    const TEffect* openEffect = nullptr;
    EffectExtent openExtent;
    const auto closeEffectBlock = [&] {
        if (!openEffect)
            return;
        emitter->WriteTemplate(kPostChunkEnd);
        WriteEffectPS(emitter, openEffect, matrix, openExtent, nullptr);
        openEffect = nullptr;
        needMove = true;
    };
    while (remaining > 0) {
        CharFormat f;
        int32_t runLength = GetCharFormatAt(at, overrideTags, &f);
        if (runLength <= 0)
            break;
        OutputSpacing s;
        const bool hasFont = OutputSpacingOf(f, placed, &s);
        int32_t chunk = std::min({runLength, remaining, chunkLimit});
        Object* graphic = f.Obj(tag::kInlineGraphic);
        if (graphic)
            chunk = 1;
        if (chunk <= 0)
            break;
        Fixed kernAmount = 0;
        const int32_t got = store_->GetCharRun(at, buffer, chunk, &kernAmount);
        if (got <= 0)
            break;
        if (!hasFont) {
            // Characters without a font have no PostScript; the next chunk
            // is placed absolutely.
            at += got;
            remaining -= got;
            needMove = true;
            continue;
        }
        const Fixed beforeOffset = JustifiedWidth(offset, at - offset, overrideTags, placed.dist, false, false);
        const Fixed before = placed.penX + beforeOffset;
        auto* effect = ObjectCast<TEffect>(f.Obj(tag::kTextEffect));
        if (openEffect && (graphic || effect != openEffect))
            closeEffectBlock();
        if (graphic) {
            WriteInlineGraphicPS(emitter, graphic, matrix, before, placed.penY, placed, s);
            at += got;
            remaining -= got;
            needMove = true;
            continue;
        }
        // Leading white space other than spaces: a move.
        int32_t i = 0;
        while (i < got && IsLineWhiteSpace(buffer[i]) && buffer[i] != 32 && buffer[i] != 0xF1A0)
            ++i;
        OutputSpacing noSpace = s;
        noSpace.spaceWidth = 0;
        // The CJK print mode: characters of a double-byte font are shown in
        // the emitter's pseudo fonts; white space, spaces too, is stepped
        // over with the font's space width, and ends a chunk.
        const std::string psName = PostScriptNameOf(s.font);
        std::string probe;
        const bool pseudo = IsDoubleByteMode() && emitter->PseudoFontMode() &&
                            emitter->MapToPseudo(&probe, buffer, 0, psName);
        if (pseudo)
            while (i < got && IsLineWhiteSpace(buffer[i]))
                ++i;
        const Fixed lead = WhiteSpaceRunAdvance(buffer, i, pseudo ? s : noSpace, placed.dist);
        const auto pseudoFontOf = [&](char16_t c) {
            return IsHiddenHyphen(c) ? psName : emitter->PseudoFontFor(psName, c);
        };
        std::string pseudoFont;
        // The show buffer: up to the next white space other than a space,
        // a Symbol fallback chunk of its own.
        std::string bytes;
        bool doubleByte = false;
        int32_t j = i;
        const bool symbolChunk = j < got && SymbolFallbackCode(s.font, buffer[j]) != 0;
        if (pseudo && j < got && pseudoFontOf(buffer[j]) != psName) {
            // A chunk of one pseudo font.
            pseudoFont = pseudoFontOf(buffer[j]);
            while (j < got && !IsLineWhiteSpace(buffer[j]) && pseudoFontOf(buffer[j]) == pseudoFont) {
                std::string code;
                emitter->MapToPseudo(&code, buffer + j, 1, psName);
                bytes += code;
                ++j;
            }
        } else if (symbolChunk) {
            while (j < got && SymbolFallbackCode(s.font, buffer[j]) != 0)
                bytes += static_cast<char>(SymbolFallbackCode(s.font, buffer[j++]));
        } else {
            while (j < got) {
                const char16_t c = buffer[j];
                if (IsLineWhiteSpace(c) && c != 32 && c != 0xF1A0)
                    break;
                if (pseudo && (IsLineWhiteSpace(c) || pseudoFontOf(c) != psName))
                    break;
                if (SymbolFallbackCode(s.font, c) != 0)
                    break;
                if (IsHiddenHyphen(c)) {
                    if (at + j == lineEnd - 1)
                        bytes += static_cast<char>(0xAD);
                } else if (c == 0xF1A0) {
                    bytes += ' ';
                } else {
                    uint16_t code = 0;
                    char glyph[2];
                    const int32_t n = GlyphCodeOf(c, s.font, &code, glyph);
                    doubleByte = doubleByte || n == 2;
                    bytes.append(glyph, static_cast<size_t>(n));
                }
                ++j;
            }
        }
        const int32_t consumed = std::max(j, 1);
        const Fixed kern = j == got ? FixedMul(kernAmount, s.size) : 0;
        const Fixed shift = FixedMul(placed.fitScale, s.shift);
        Object* fill = f.Obj(tag::kTextFill);
        Object* stroke = f.Obj(tag::kTextStroke);
        if (bytes.empty()) {
            // Only white space (or hidden hyphens): moves alone.
            if (needMove) {
                WritePSMoveTo(emitter, matrix, before, placed.penY);
                needMove = false;
            }
            WritePSRMoveTo(emitter, &matrix, lead + FixedMul(kern, s.hscale), 0);
            at += consumed;
            remaining -= consumed;
            continue;
        }
        OPtr<KVXFont> symbol;
        if (symbolChunk)
            symbol = NewSymbolFont(s.size);
        if (!pseudoFont.empty() || symbolChunk)
            emitter->SetCurrentFont(!pseudoFont.empty() ? pseudoFont : std::string("Symbol"));
        else
            emitter->SetCurrentFont(ShowFontNameOf(s.font, doubleByte), JobFontOf(s.font));
        const bool inBlock = openEffect != nullptr;  // the same effect's block goes on
        if (!inBlock)
            emitter->WriteTemplate(kPostChunkStart);
        emitter->SetFontMatrix(ScaledLinearPart(matrix, FixedMul(s.size, s.hscale), FixedMul(s.size, s.vscale)));
        const bool absolute = needMove || (emitter->GetFlags() & 2) != 0 || effect || (fill && stroke);
        if (absolute)
            WritePSMoveTo(emitter, matrix, before, placed.penY);
        needMove = false;
        WritePSRMoveTo(emitter, &matrix, lead, shift);
        const FixedPoint word = MtxTransformDelta(matrix, FixedMul(s.wordAdd, s.hscale) + placed.dist.wordSpace, 0);
        const FixedPoint letter = MtxTransformDelta(matrix, FixedMul(s.letterAdd, s.hscale) + placed.dist.letter, 0);
        WriteShow(emitter, bytes, word, letter);
        WritePSRMoveTo(emitter, &matrix, FixedMul(kern, s.hscale), -shift);
        const Fixed chunkEnd = JustifiedWidth(offset, at + consumed - offset, overrideTags, placed.dist, false, false);
        EffectExtent extent;
        extent.penX = placed.penX;
        extent.penY = placed.penY;
        extent.offset = beforeOffset;
        extent.width = chunkEnd - beforeOffset;
        extent.size = s.size;
        extent.vscale = s.vscale;
        extent.font = s.font;
        if (KeepsBlockOpen(effect)) {
            // The block covers from its first chunk to this one's end.
            if (!inBlock) {
                openEffect = effect;
                openExtent = extent;
            }
            openExtent.width = chunkEnd - openExtent.offset;
        } else {
            emitter->WriteTemplate(kPostChunkEnd);
            PaintWithEffectPS(emitter, effect, matrix, extent, fill, stroke);
        }
        at += consumed;
        remaining -= consumed;
    }
    closeEffectBlock();
    WriteLeaderPS(emitter, offset, matrix, overrideTags, line.x, line.y, line.width, leaderWidth, leaderChar);
}

bool Paragraph::WriteLeaderPS(PSEmitter* emitter, int32_t offset, const FixedMatrix& lineMatrix,
                              const VDict* overrideTags, Fixed penX, Fixed penY, Fixed xOffset, Fixed leaderWidth,
                              char16_t leaderChar) {
    using namespace line_ps_detail;
    if (!emitter || leaderWidth == 0)
        return false;
    Fixed startX = penX + xOffset;
    if (IsRightToLeftEdition() && GetTagBool(overrideTags, tag::kRightToLeft))
        startX = penX - leaderWidth;
    WritePSMoveTo(emitter, lineMatrix, startX, penY);
    OutputLine placed;
    GetParaFormatRecord(overrideTags, &placed.format);
    placed.fitScale = placed.format.FixedOf(tag::kTextScale);
    if (placed.fitScale == 0)
        placed.fitScale = kFixedOne;
    CharFormat f;
    GetCharFormatAt(std::clamp<int32_t>(offset, 0, Length()), overrideTags, &f);
    OutputSpacing s;
    if (!OutputSpacingOf(f, placed, &s))
        return true;
    const Fixed scale = s.hscale;
    const Fixed shift = FixedMul(placed.fitScale, s.shift);
    // Underline and highlight bars go under the leader, a strikethrough over it.
    auto* effect = ObjectCast<TEffect>(f.Obj(tag::kTextEffect));
    EffectExtent extent;
    extent.penX = startX;
    extent.penY = penY;
    extent.width = std::abs(leaderWidth);
    extent.size = s.size;
    extent.vscale = s.vscale;
    extent.font = s.font;
    if (PaintsAfterEffect(effect))
        WriteEffectPS(emitter, effect, lineMatrix, extent, f.Obj(tag::kTextFill));
    WritePSRMoveTo(emitter, &lineMatrix, 0, shift);
    if (leaderChar != 0 && scale > 0) {
        const FixedMatrix fontMatrix = ScaledLinearPart(lineMatrix, FixedMul(s.size, scale),
                                                        FixedMul(s.size, placed.fitScale));
        // The spacing in glyph units; the vectors in line units.
        const FixedPoint word = MtxTransformDelta(lineMatrix, FixedMul(s.wordAdd, scale), 0);
        const FixedPoint letter = MtxTransformDelta(lineMatrix, FixedMul(s.letterAdd, scale), 0);
        const uint8_t fallback = SymbolFallbackCode(s.font, leaderChar);
        KVXFont* glyphFont = s.font;
        OPtr<KVXFont> symbol;
        if (fallback) {
            symbol = NewSymbolFont(s.size);
            glyphFont = symbol.get();
        }
        const char byte = static_cast<char>(fallback ? fallback : GlyphByte(leaderChar));
        const Fixed w = glyphFont->MeasureText(1, &byte);
        // unit = character width + the word and letter additions.
        const Fixed unit = w + s.wordAdd + s.letterAdd;
        // The CJK print mode: a collected leader shows in its pseudo font.
        std::string leaderFont = fallback ? std::string("Symbol") : PostScriptNameOf(s.font);
        char shownByte = byte;
        if (!fallback && IsDoubleByteMode() && emitter->PseudoFontMode()) {
            const std::string pseudo = emitter->PseudoFontFor(leaderFont, leaderChar);
            std::string code;
            if (pseudo != leaderFont && emitter->MapToPseudo(&code, &leaderChar, 1, leaderFont)) {
                leaderFont = pseudo;
                shownByte = code[0];
            }
        }
        if (unit > 0) {
            emitter->SetCurrentFont(leaderFont, !fallback && leaderFont == PostScriptNameOf(s.font)
                                                    ? JobFontOf(s.font)
                                                    : nullptr);
            emitter->WriteTemplate(kPostChunkStart);
            emitter->SetFontMatrix(fontMatrix);
            const Fixed width = FixedDiv(std::abs(leaderWidth), scale);
            const int32_t copies = width / unit;
            const Fixed rest = width - copies * unit;
            WritePSRMoveTo(emitter, &lineMatrix, FixedMul(rest, scale), 0);
            // Strings of at most 128 copies; a leader is one character a copy.
            const bool isSpace = byte == ' ';
            const FixedPoint perCopy{letter.x + (isSpace ? 0 : word.x), letter.y + (isSpace ? 0 : word.y)};
            for (int32_t done = 0; done < copies;) {
                const int32_t n = std::min(copies - done, kOutlineChunk);
                WriteShow(emitter, std::string(static_cast<size_t>(n), shownByte), isSpace ? word : FixedPoint{0, 0},
                          perCopy);
                done += n;
            }
            emitter->WriteTemplate(kPostChunkEnd);
            WriteTextPaintPS(emitter, f.Obj(tag::kTextFill), f.Obj(tag::kTextStroke));
        }
    }
    WritePSRMoveTo(emitter, &lineMatrix, 0, -shift);
    if (EffectIs(effect, "StrikethroughEffect"))
        WriteEffectPS(emitter, effect, lineMatrix, extent, f.Obj(tag::kTextFill));
    return true;
}

namespace line_output_fonts {

using line_ps_detail::PostScriptNameOf;

// What the job's font list needs of font references: their equality (one
// definition for every size of a face), names, and their definition under
// their index: the face's set-up, in its own encoding or in the text bytes'
// one (the programs come before it, DownloadJobFonts). A font sent where it
// is first used has its program sent, set up and selected there.
void DefineJobFont(PSEmitter* emitter, Object* object, int32_t index) {
    if (auto* font = ObjectCast<KVXFont>(object))
        font->WriteFontSetup(emitter->GetStream(), index, 0, true);
}

PSFontServices JobFontServices() {
    PSFontServices services;
    services.sameFont = [](Object* a, Object* b) {
        auto* fa = ObjectCast<KVXFont>(a);
        auto* fb = ObjectCast<KVXFont>(b);
        return fa && fb && fa->Equals(fb, true);
    };
    services.familyName = [](Object* font) -> std::string {
        auto* f = ObjectCast<KVXFont>(font);
        return f ? f->GetFamilyText() : std::string();
    };
    services.postScriptName = [](Object* font) -> std::string {
        auto* f = ObjectCast<KVXFont>(font);
        return f ? PostScriptNameOf(f) : std::string();
    };
    services.isDoubleByte = [](Object* font) {
        auto* f = ObjectCast<KVXFont>(font);
        return f && f->IsDbcs();
    };
    services.defineFont = [](PSEmitter* emitter, Object* font, int32_t index, bool) {
        DefineJobFont(emitter, font, index);
    };
    services.downloadAndSelect = [](PSEmitter* emitter, Object* font, int32_t index, int32_t) {
        OPtr<MList> one(NewObject<MList>());
        one->Append(font);
        DownloadJobFonts(one.get(), emitter->GetStream());
        DefineJobFont(emitter, font, index);
        emitter->Write("/IwFont IwF" + std::to_string(index) + " def\n");
    };
    services.defineNamedFont = [](PSEmitter* emitter, Object* name, int32_t index) {
        WriteNamedFontSetup(name, emitter->GetStream(), index);
    };
    services.verticalVariant = [](Object* font) -> Object* {
        auto* f = ObjectCast<KVXFont>(font);
        if (!f || f->GetFamilyText().empty() || f->GetFamilyText()[0] == '@')
            return nullptr;
        return NewKVXFont(MNameIntern("@" + f->GetFamilyText()), f->GetStyle(), f->GetSize());
    };
    return services;
}

// In place as this layer is loaded, before any job is written.
[[maybe_unused]] const bool kJobFontServicesInstalled = (SetPSFontServices(JobFontServices()), true);

}  // namespace line_output_fonts

}  // namespace iw
