// Runs with text effects on screen: the rest of a line walked piece by piece
// (a piece shares one effect object and one font), each painted by nested
// passes of line rendering over just that piece, with an override set that
// removes the effect, forces the paint and folds the effect's width factor
// into the tracking, and the effect's bars.

#include <algorithm>
#include <cmath>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/VMpObj.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/content/TextBlok.h"
#include "text/content/FormatRecords.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineRender.h"

namespace iw {

namespace text_effect_render_detail {

bool KindIs(TEffect* effect, const char* name) {
    MName* kind = effect ? effect->GetKind() : nullptr;
    return kind && kind == MNameIntern(name);
}

// What one nested pass paints.
struct PassPaint {
    bool keepPaints = true;       // the run's own fill and stroke
    bool strokeSelected = false;  // else the colour replaces the fill
    Object* colour = nullptr;
};

struct Piece {
    int32_t offset = 0;
    int32_t count = 0;
    TEffect* effect = nullptr;
    KVXFont* font = nullptr;
    Object* graphic = nullptr;
    Fixed tracking = 0;
    Fixed width = 0;
};

}  // namespace text_effect_render_detail

using namespace text_effect_render_detail;

namespace {

// What placing a piece as a line of its own pulls it left by and takes off
// its measure in the double-byte editions: the hangs of its first and last
// characters (hanging punctuation, unless the effect renderer finishes a line
// that began with plain runs), or else the line-start pull-back of an opening
// bracket; nothing for a piece that starts inside an upright run of vertical
// text. The nested pass starts that much further right and is measured that
// much shorter, so its glyphs stand where the whole line's placement put them.
struct PieceStartPull {
    Fixed lead = 0;
    Fixed narrower = 0;
};

PieceStartPull EffectPieceStartPull(const Paragraph& paragraph, const Piece& piece, const VDict* overrideTags) {
    PieceStartPull pull;
    if (!IsDoubleByteMode() || piece.count < 1)
        return pull;
    if (IsVerticalText(overrideTags)) {
        CharFormat f;
        paragraph.GetCharFormatAt(piece.offset, overrideTags, &f);
        if (f.Int(tag::kCjkGroupMode) == 2)
            return pull;
    }
    ParaFormat format;
    paragraph.GetParaFormatRecord(overrideTags, &format);
    Object* hangTable = EffectContinuation() ? nullptr : format.Obj(tag::kHangingPunctuation);
    if (hangTable) {
        Fixed left = 0, right = 0;
        paragraph.LineHangs(hangTable, overrideTags, piece.offset, piece.count, &left, &right, &format);
        pull.lead = left;
        pull.narrower = SatAdd(left, right);
    } else if (paragraph.UsesLineStartRule()) {
        pull.lead = paragraph.LineStartAmount(overrideTags, piece.offset, &format);
        pull.narrower = pull.lead;
    }
    return pull;
}

// One nested pass of line rendering over a piece.
void DrawRunPainted(Paragraph& paragraph, const Piece& piece, const FixedMatrix& lineMatrix, Fixed x, Fixed y,
                    const VDict* overrideTags, Fixed widthFactorMinusOne, const PassPaint& paint, DrawInfo& drawInfo,
                    Fixed letterAdd, Fixed centreOffset, const LineDesc* line) {
    if (piece.count < 1)
        return;
    const PieceStartPull pull = EffectPieceStartPull(paragraph, piece, overrideTags);
    x = SatAdd(x, pull.lead);
    OPtr<VMpObj> tags(overrideTags ? ObjectCast<VMpObj>(const_cast<VDict*>(overrideTags)->Clone()) : NewVMpObj());
    if (!tags)
        tags = OPtr<VMpObj>(NewVMpObj());
    PutTagObject(tags.get(), tag::kTextEffect, nullptr);
    if (!paint.keepPaints) {
        if (paint.strokeSelected) {
            PutTagObject(tags.get(), tag::kLayerStroke, paint.colour);
        } else {
            PutTagObject(tags.get(), tag::kLayerFill, paint.colour);
        }
    }
    if (widthFactorMinusOne != 0)
        PutTagFixed(tags.get(), tag::kRangeKern, piece.tracking + widthFactorMinusOne);
    // The measure handed on is the piece's width less one letter's
    // additions, so the nested layout finds no slack to spread.
    const Fixed measure = SatAdd(SatAdd(piece.width, -letterAdd), -pull.narrower);
    paragraph.RenderLine(static_cast<int16_t>(piece.offset), static_cast<int16_t>(piece.count), lineMatrix, x, y,
                         measure, tags.get(), drawInfo, nullptr, 0, 0, centreOffset, line);
}

Color6* RgbSpot(uint16_t r, uint16_t g, uint16_t b, OPtr<Color6>* keep) {
    *keep = OPtr<Color6>(NewSpotColor6());
    (*keep)->SetRGB(r, g, b);
    return keep->get();
}

}  // namespace

void Paragraph::RenderEffectRuns(int32_t visualRunIndex, int32_t offset, int32_t count, const FixedMatrix& lineMatrix,
                                 Fixed x, Fixed y, Fixed width, const VDict* overrideTags,
                                 const Distribution& lineLayout, Fixed fitScale, DrawInfo& drawInfo, Fixed letterAdd,
                                 Fixed centreOffset, const LineDesc* line) {
    (void)visualRunIndex;
    (void)width;
    if (count < 1 || offset < 0 || offset >= Length())
        return;
    count = std::min(count, Length() - offset);
    if (fitScale == 0)
        fitScale = kFixedOne;
    const int32_t end = offset + count;
    int32_t at = offset;
    while (at < end) {
        // A piece: neighbouring style runs with one effect object and one font.
        Piece piece;
        piece.offset = at;
        {
            CharFormat f;
            int32_t rest = GetCharFormatAt(at, overrideTags, &f);
            if (rest <= 0)
                rest = end - at;
            piece.effect = ObjectCast<TEffect>(f.Obj(tag::kTextEffect));
            piece.font = ObjectCast<KVXFont>(f.Obj(tag::kFont));
            piece.graphic = f.Obj(tag::kInlineGraphic);
            piece.tracking = f.FixedOf(tag::kRangeKern);
            int32_t next = std::min(end, at + rest);
            while (next < end && !piece.graphic) {
                CharFormat g;
                int32_t more = GetCharFormatAt(next, overrideTags, &g);
                if (more <= 0 || g.Obj(tag::kTextEffect) != piece.effect || g.Obj(tag::kFont) != piece.font ||
                    g.Obj(tag::kInlineGraphic))
                    break;
                next = std::min(end, next + more);
            }
            if (piece.graphic)
                next = at + 1;
            piece.count = next - at;
        }
        if (!piece.font)
            return;
        piece.width = LineWidth(piece.offset, piece.offset + piece.count, overrideTags, lineLayout,
                                piece.offset + piece.count < end);
        // The width is what the composer gave the piece, with the line's
        // letter and word additions: an overrun line's compression is in
        // them, so the pieces neither stretch back to their natural width
        // nor push the next piece past where the composer put it.
        PortFrames frames;
        frames.Push();
        TEffect* effect = piece.graphic ? nullptr : piece.effect;
        const Fixed factorMinusOne = effect ? effect->AdvanceFactor() - kFixedOne : 0;
        const Fixed size = FixedMul(fitScale, piece.font->GetSize());
        const PassPaint own;
        if (KindIs(effect, "ZoomEffect")) {
            const FixedPoint origin = MtxTransformPoint(lineMatrix, x, y);
            const FixedPoint unitVector = MtxTransformDelta(lineMatrix, kFixedOne, 0);
            const double unit = std::hypot(FixedToDouble(unitVector.x), FixedToDouble(unitVector.y));
            const Fixed z = GetTagFixed(effect, tag::kEffectScale);
            const Fixed f = kFixedOne - z;
            const Fixed cy = SatAdd(FixedMul(size / 2, f), GetTagFixed(effect, tag::kEffectValueB));
            const Fixed cx = SatAdd(FixedMul(DoubleToFixed(FixedToDouble(piece.width) * unit / 2), f),
                                    GetTagFixed(effect, tag::kEffectValueA));
            uint16_t a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
            Object* colourA = GetTagObject(effect, tag::kEffectColor);
            PaintColorRGB(colourA, drawInfo.drawMode, a);
            PaintColorRGB(GetTagObject(effect, tag::kEffectColor2), drawInfo.drawMode, b);
            int32_t step[3];
            for (int k = 0; k < 3; ++k)
                step[k] = (static_cast<int32_t>(b[k]) - static_cast<int32_t>(a[k])) / 24;
            const Fixed scaleStep = FixedDiv(f, 24 * kFixedOne);
            for (int32_t i = 0; i <= 24; ++i) {
                // The copy's transformation, applied after the line matrix.
                FixedMatrix copy, t1, s, t2;
                MtxSetTranslate(t1, -origin.x, -origin.y);
                MtxSetScale(s, z + i * scaleStep, z + i * scaleStep);
                MtxSetTranslate(t2, origin.x + cx - i * (cx / 24), origin.y + cy - i * (cy / 24));
                copy = lineMatrix;
                MtxConcat(copy, t1);
                MtxConcat(t1, s);
                MtxConcat(s, t2);
                OPtr<Color6> keep;
                PassPaint paint;
                paint.keepPaints = false;
                paint.colour = RgbSpot(static_cast<uint16_t>(a[0] + i * step[0]), static_cast<uint16_t>(a[1] + i * step[1]),
                                       static_cast<uint16_t>(a[2] + i * step[2]), &keep);
                frames.Push();
                DrawRunPainted(*this, piece, t2, x, y, overrideTags, factorMinusOne, paint, drawInfo, letterAdd,
                               centreOffset, line);
                frames.Pop();
            }
            PortSetLineWidth(size / 200);
            PassPaint outline;
            outline.keepPaints = false;
            outline.strokeSelected = true;
            outline.colour = colourA;
            DrawRunPainted(*this, piece, lineMatrix, x, y, overrideTags, factorMinusOne, outline, drawInfo, letterAdd,
                           centreOffset, line);
        } else if (KindIs(effect, "InlineEffect")) {
            PortSetLineCap(0);
            PortSetLineJoin(0);
            PortSetMiterLimit(0x3DD1C);
            const Fixed w1 = GetTagFixed(effect, tag::kEffectValueA);
            const Fixed w2 = GetTagFixed(effect, tag::kEffectValueB);
            const int32_t rings = GetTagInt(effect, tag::kEffectCount);
            Object* colourA = GetTagObject(effect, tag::kEffectColor);
            Object* colourB = GetTagObject(effect, tag::kEffectColor2);
            for (int32_t k = std::min(rings, 64); k >= 1; --k) {
                Fixed lineWidth = static_cast<Fixed>(
                    std::clamp<int64_t>((static_cast<int64_t>(w1) + w2) * k, INT32_MIN, INT32_MAX));
                PortSetLineWidth(lineWidth);
                DrawRunPainted(*this, piece, lineMatrix, x, y, overrideTags, factorMinusOne, {false, true, colourB},
                               drawInfo, letterAdd, centreOffset, line);
                lineWidth = SatAdd(lineWidth, -w2);
                PortSetLineWidth(lineWidth);
                DrawRunPainted(*this, piece, lineMatrix, x, y, overrideTags, factorMinusOne, {false, true, colourA},
                               drawInfo, letterAdd, centreOffset, line);
            }
            DrawRunPainted(*this, piece, lineMatrix, x, y, overrideTags, factorMinusOne, {false, false, colourB},
                           drawInfo, letterAdd, centreOffset, line);
        } else if (KindIs(effect, "ShadowEffect")) {
            const Fixed d = FixedDiv(3 * size, 50 * kFixedOne);
            DrawRunPainted(*this, piece, lineMatrix, SatAdd(x, d), SatAdd(y, -d), overrideTags, factorMinusOne,
                           {false, false, ShadowGreyColor()}, drawInfo, letterAdd, centreOffset, line);
            DrawRunPainted(*this, piece, lineMatrix, x, y, overrideTags, factorMinusOne, own, drawInfo, letterAdd,
                           centreOffset, line);
        } else if (KindIs(effect, "StrikethroughEffect")) {
            DrawRunPainted(*this, piece, lineMatrix, x, y, overrideTags, factorMinusOne, own, drawInfo, letterAdd,
                           centreOffset, line);
            DrawEffectLine(effect, x, y, piece.width, drawInfo.drawMode, lineMatrix);
        } else if (KindIs(effect, "HighlightEffect") || KindIs(effect, "UnderlineEffect")) {
            DrawEffectLine(effect, x, y, piece.width, drawInfo.drawMode, lineMatrix);
            DrawRunPainted(*this, piece, lineMatrix, x, y, overrideTags, factorMinusOne, own, drawInfo, letterAdd,
                           centreOffset, line);
        } else {
            DrawRunPainted(*this, piece, lineMatrix, x, y, overrideTags, factorMinusOne, own, drawInfo, letterAdd,
                           centreOffset, line);
        }
        frames.Pop();
        x = SatAdd(x, piece.width);
        at += piece.count;
    }
}

}  // namespace iw
