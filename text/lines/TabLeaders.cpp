// The tab gap after a segment: its leader characters repeated across the gap
// (the odd remainder left at its start) and the underline, strikethrough and
// highlight bars that run through it.

#include <algorithm>
#include <string>

#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/FormatRecords.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineRender.h"

namespace iw {

namespace tab_leaders_detail {

// The capacity, in bytes, of one glyph chunk. With one byte per copy, a row of 300 leaders is
// painted as chunks of 128, 128 and 44.
constexpr int32_t kLeaderBuffer = 128;

// The family a right-to-left face's '.', '_' and '-' leaders are drawn in.
KVXFont* LeaderFont(KVXFont* font, OPtr<KVXFont>* keep) {
    // The run's own face is kept unless both the edition and the face are right to left.
    if (!font || !IsRightToLeftEdition() || !font->IsRightToLeft())
        return font;
    // Created at the run's size, so the substituted leaders match the text around them.
    KVXFont* arial = CreateKVXFont(classid::kKVXFont, MNameIntern("Arial"), 0, font->GetSize());
    if (!arial)
        return font;
    *keep = OPtr<KVXFont>(arial);
    // The pointer handed back is a raw one; the caller's keep must outlive every use of it.
    return arial;
}

// Copies of the leader's code fill the buffer; unitWidth receives the advance
// of one copy. Answers the bytes of one copy (0 when the character has none).
int32_t FillLeaderBuffer(std::string* buffer, Fixed* unitWidth, int32_t bufferSize, char16_t leaderChar,
                         KVXFont* font) {
    // Codes below 256 are taken as the font's byte unchanged; only higher ones go through the
    // character conversion.
    const uint8_t b = leaderChar < 256 ? static_cast<uint8_t>(leaderChar) : WCharToByte(leaderChar);
    buffer->clear();
    *unitWidth = 0;
    // Leaves an empty buffer and a zero advance; the caller paints no glyphs on an answer of 0.
    if (b == 0 || !font)
        return 0;
    const char one = static_cast<char>(b);
    *unitWidth = font->MeasureText(1, &one);
    buffer->assign(static_cast<size_t>(bufferSize), one);
    return 1;
}

// Kinds are compared by pointer, which works because both names are interned. A null effect
// matches no kind.
bool IsKind(TEffect* effect, const char* name) {
    if (!effect)
        return false;
    MName* kind = effect->GetKind();
    return kind && kind == MNameIntern(name);
}

}  // namespace tab_leaders_detail

using namespace tab_leaders_detail;

// Answers false only for a zero gap. A run without a font, or a gap without a leader character,
// still answers true.
bool Paragraph::DrawTabLeader(Fixed x, Fixed y, int32_t offset, const FixedMatrix& lineMatrix,
                              const VDict* overrideTags, DrawInfo& drawInfo, Fixed gapWidth, char16_t leaderChar,
                              Fixed additionalOffset, bool substituteColours) {
    if (gapWidth == 0)
        return false;
    const bool rtlBlock = IsRightToLeftEdition() && overrideTags &&
                          GetTagInt(const_cast<VDict*>(overrideTags), tag::kRightToLeft) != 0;
    // In a right-to-left block the gap lies left of the pen, so x moves to its left edge: a pen at
    // 300 with a gap of 40 starts at 260. From there both directions paint rightwards.
    if (rtlBlock)
        x = SatAdd(x, -gapWidth);
    else
        x = SatAdd(x, additionalOffset);
    PortSaver saver;
    ParaFormat pf;
    GetParaFormatRecord(overrideTags, &pf);
    CharFormat cf;
    GetCharFormatAt(std::clamp(offset, 0, Length()), overrideTags, &cf);
    Object* fill = cf.Obj(tag::kTextFill);
    // Leaders are painted with the run's fill; a near-white one is lightened
    // to 20 % black while editing.
    if (substituteColours && fill && !ObjectCast<Color6>(fill) && IsNearWhite(fill, drawInfo.drawMode))
        fill = EditingGreyColor();
    auto* font = ObjectCast<KVXFont>(cf.Obj(tag::kFont));
    if (!font)
        return true;
    // A zero scale counts as unset and becomes 1, here and for the run's horizontal scale.
    Fixed fit = pf.FixedOf(tag::kTextScale);
    if (fit == 0)
        fit = kFixedOne;
    const Fixed runScale = cf.FixedOf(tag::kHorizontalScale);
    // Widths take both factors, heights only the fit: a fit of 0.9 with a run scale of 0.8 gives
    // 0.72 across and 0.9 up.
    const Fixed scale = FixedMul(fit, runScale != 0 ? runScale : kFixedOne);
    // Declared at this level because the glyph chunk below holds only a raw font pointer.
    OPtr<KVXFont> keep;
    KVXFont* leaderFont = font;
    if (leaderChar != 0 && IsRightToLeftEdition()) {
        const uint8_t b = WCharToByte(leaderChar);
        if (b == '_' || b == '.' || b == '-')
            leaderFont = LeaderFont(font, &keep);
    }
    // Spacing is derived from the face actually drawn, which may be the substitute.
    const Fixed spaceWidth = SpaceWidth(leaderFont);
    const Fixed letter = LetterSpacingAddition(pf, spaceWidth, leaderFont->GetSize(), false);
    const Fixed word = WordSpacingAddition(pf, spaceWidth);
    const Fixed shift = FixedMul(cf.FixedOf(tag::kBaselineShift), fit);
    const Fixed baseY = SatAdd(y, shift);
    auto* effect = ObjectCast<TEffect>(cf.Obj(tag::kTextEffect));
    const bool bars = drawInfo.drawMode >= 2 && drawInfo.drawTextEffects && effect;
    // Highlight and underline go down before the leaders so that the glyphs lie over them; they
    // span the whole gap even when there is no leader character.
    if (bars && (IsKind(effect, "HighlightEffect") || IsKind(effect, "UnderlineEffect")))
        DrawEffectLine(effect, x, baseY, gapWidth, drawInfo.drawMode, lineMatrix);
    if (leaderChar != 0 && scale > 0) {
        std::string buffer;
        Fixed unit = 0;
        const int32_t n = FillLeaderBuffer(&buffer, &unit, kLeaderBuffer, leaderChar, leaderFont);
        const bool isSpace = leaderChar == 32;
        // The advance of one copy in unscaled glyph units. Strong negative spacing can make it
        // zero or less, and then no leaders are painted, which also protects the division below.
        const Fixed step = SatAdd(SatAdd(unit, letter), isSpace ? word : 0);
        if (n > 0 && step > 0) {
            // The gap in glyph units; whole copies end at the stop, the
            // remainder is stepped over first.
            const Fixed quotient = FixedDiv(gapWidth == INT32_MIN ? INT32_MAX : std::abs(gapWidth), scale);
            // A gap of 100 at scale 0.5 is 200 glyph units; a step of 6 gives 33 copies and a
            // remainder of 2. When the copy limit applies, the remainder grows instead, so the row
            // still ends at the stop.
            const int32_t copies = std::min(quotient / step, kMaxLeaderCopies);
            Fixed remainder = static_cast<Fixed>(
                std::clamp<int64_t>(static_cast<int64_t>(quotient) - static_cast<int64_t>(copies) * step, INT32_MIN, INT32_MAX));
            // Back to line units: the remainder of 2 at scale 0.5 moves the pen by 1.
            if (scale != kFixedOne)
                remainder = FixedMul(remainder, scale);
            Fixed penX = SatAdd(x, remainder);
            GlyphChunk c;
            c.font = leaderFont;
            c.glyphMatrix = BuildGlyphMatrix(lineMatrix, scale, fit);
            c.letterAdd = FixedMul(letter, scale);
            c.wordAdd = isSpace ? FixedMul(word, scale) : 0;
            c.letterDelta = MtxTransformDelta(lineMatrix, c.letterAdd, 0);
            c.wordDelta = MtxTransformDelta(lineMatrix, c.wordAdd, 0);
            c.hs = scale;
            c.vs = fit;
            PaintColorRGB(fill, drawInfo.drawMode < 2 ? int16_t{0} : drawInfo.drawMode, c.rgb);
            // Below draw mode 2 leaders are black whatever the fill.
            if (drawInfo.drawMode < 2)
                c.rgb[0] = c.rgb[1] = c.rgb[2] = 0;
            int32_t left = copies;
            const int32_t batch = kLeaderBuffer / n;
            while (left > 0) {
                const int32_t now = std::min(left, batch);
                c.bytes.assign(buffer, 0, static_cast<size_t>(now * n));
                c.penLine = {penX, baseY};
                c.pen = MtxTransformPoint(lineMatrix, penX, baseY);
                CurrentGlyphOutput()->Paint(c);
                // Multiplied in 64 bits and clamped, since a full batch of wide steps could
                // overflow a Fixed.
                penX = static_cast<Fixed>(std::clamp<int64_t>(
                    static_cast<int64_t>(penX) + static_cast<int64_t>(FixedMul(step, scale)) * now, INT32_MIN, INT32_MAX));
                left -= now;
            }
        }
    }
    // Drawn last so that the bar crosses over the leaders.
    if (bars && IsKind(effect, "StrikethroughEffect"))
        DrawEffectLine(effect, x, baseY, gapWidth, drawInfo.drawMode, lineMatrix);
    return true;
}

}  // namespace iw
