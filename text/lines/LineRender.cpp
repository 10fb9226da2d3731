#include "text/lines/LineRender.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Db/Element.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LinePat.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "fonts/SymbolFont.h"
#include "text/lines/LineFitting.h"
#include "text/content/TextBlok.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/TextTags.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineRenderPass.h"
#include "text/lines/RtlShaping.h"
#include "text/lines/VerticalLine.h"
#include "Core/Render/CIwFontScripts.h"

namespace iw {

namespace line_render_detail {

void PaintGlyphIndices(const GlyphChunk& c);

// The port's text drawing.
class PortGlyphOutput final : public GlyphOutput {
public:
    void Paint(const GlyphChunk& c) override {
        if (!c.font || c.bytes.empty())
            return;
        PortSetForeColor(c.rgb);
        c.font->SetPortFont(&c.glyphMatrix);
        if (!c.glyphs.empty()) {
            PaintGlyphIndices(c);
            return;
        }
        const int32_t words[5] = {c.wordDelta.x, c.wordDelta.y, 32, c.letterDelta.x, c.letterDelta.y};
        const auto length = static_cast<int16_t>(std::min<size_t>(c.bytes.size(), INT16_MAX));
        switch (c.paint) {
        case GlyphPaint::kFill:
            PortMoveTo(c.pen.x, c.pen.y);
            PortDrawText(words, c.bytes.c_str());
            break;
        case GlyphPaint::kStroke:
            PortMoveTo(c.pen.x, c.pen.y);
            PortSetLineWidth(c.lineWidth);
            PortDrawTextLen(words, length, c.bytes.c_str());
            break;
        case GlyphPaint::kDevice: {
            // The repaint draws the glyphs as the full drawing does, clipped
            // to the part of the line's box not yet painted: a typed line
            // keeps every glyph on the pixels a full redraw gives it (the
            // device's whole-pixel text output would move glyphs by a pixel
            // between a keystroke and the next full drawing).
            PortSaver saver;
            PortClipRect(c.box);
            if (c.opaque) {
                PortSetGray(65535);
                PortFillRect(c.box);
                PortSetForeColor(c.rgb);
            }
            PortMoveTo(c.pen.x, c.pen.y);
            PortDrawText(words, c.bytes.c_str());
            break;
        }
        }
    }
};

// The chunk's glyphs by index (vertical forms), filled or stroked as its
// bytes would be.
void PaintGlyphIndices(const GlyphChunk& c) {
    const auto count = static_cast<int16_t>(std::min<size_t>(c.glyphs.size(), INT16_MAX));
    if (c.glyphAdvances.size() < c.glyphs.size())
        return;
    switch (c.paint) {
    case GlyphPaint::kFill:
        PortMoveTo(c.pen.x, c.pen.y);
        PortShowGlyphs(c.letterDelta.x, c.letterDelta.y, count, c.glyphs.data(), c.glyphAdvances.data());
        break;
    case GlyphPaint::kStroke:
        PortMoveTo(c.pen.x, c.pen.y);
        PortSetLineWidth(c.lineWidth);
        PortShowGlyphs(c.letterDelta.x, c.letterDelta.y, count, c.glyphs.data(), c.glyphAdvances.data(), true);
        break;
    case GlyphPaint::kDevice: {
        PortSaver saver;
        PortClipRect(c.box);
        if (c.opaque) {
            PortSetGray(65535);
            PortFillRect(c.box);
            PortSetForeColor(c.rgb);
        }
        PortMoveTo(c.pen.x, c.pen.y);
        PortShowGlyphs(c.letterDelta.x, c.letterDelta.y, count, c.glyphs.data(), c.glyphAdvances.data());
        break;
    }
    }
}

struct LinePaintState : RuntimeState {
    bool continuation = false;
    GlyphOutput* output = nullptr;
    OPtr<Color6> editingGrey, lensBlack, shadowGrey;
};

LinePaintState& State() { return Runtime::Get().State<LinePaintState>(); }

PortGlyphOutput& PortOutput() {
    static PortGlyphOutput output;
    return output;
}

Fixed Mul(Fixed a, Fixed b) { return FixedMul(a, b); }

bool IsWhiteSpaceClass(char16_t c) {
    return c == 9 || c == 11 || c == 13 || c == 0x2002 || c == 0x2003 || c == 0x2009 || c == 0x2028;
}

uint8_t ByteOf(char16_t c) {
    return c < 256 ? static_cast<uint8_t>(c) : WCharToByte(c);
}

// The colour a paint object gives: itself when a colour, else its colour 0.
Color6* ColourOfPaint(Object* paint) {
    if (!paint)
        return nullptr;
    if (auto* c = ObjectCast<Color6>(paint))
        return c;
    if (auto* proc = ObjectCast<Procedure>(paint)) {
        Object* slot = nullptr;
        proc->AccessColor(&slot, 0, true);
        return ObjectCast<Color6>(slot);
    }
    return nullptr;
}

}  // namespace line_render_detail

using namespace line_render_detail;

GlyphOutput* SetGlyphOutput(GlyphOutput* output) {
    GlyphOutput* previous = State().output;
    State().output = output;
    return previous;
}

GlyphOutput* CurrentGlyphOutput() {
    GlyphOutput* o = State().output;
    return o ? o : &PortOutput();
}

bool EffectContinuation() { return State().continuation; }
void SetEffectContinuation(bool on) { State().continuation = on; }

Color6* EditingGreyColor() {
    LinePaintState& s = State();
    if (!s.editingGrey) {
        s.editingGrey = OPtr<Color6>(NewColor6());
        s.editingGrey->SetCMYK(0, 0, 0, 0x3333);
    }
    return s.editingGrey.get();
}

Color6* LensBlackColor() {
    LinePaintState& s = State();
    if (!s.lensBlack) {
        s.lensBlack = OPtr<Color6>(NewColor6());
        s.lensBlack->SetRGB(0, 0, 0);
    }
    return s.lensBlack.get();
}

Color6* ShadowGreyColor() {
    LinePaintState& s = State();
    if (!s.shadowGrey) {
        s.shadowGrey = OPtr<Color6>(NewSpotColor6());
        s.shadowGrey->SetRGB(0x8000, 0x8000, 0x8000);
    }
    return s.shadowGrey.get();
}

bool PaintColorRGB(Object* paint, int16_t mode, uint16_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    Color6* c = ColourOfPaint(paint);
    if (!c)
        return false;
    c->GetDrawRGB(out, mode);
    return true;
}

bool IsNearWhite(Object* paint, int16_t mode) {
    uint16_t rgb[3];
    if (!PaintColorRGB(paint, mode, rgb))
        return false;
    return rgb[0] > 0xCCCC && rgb[1] > 0xCCCC && rgb[2] > 0xCCCC;
}

void SetTextColour(Object* colour, int16_t mode) {
    if (Color6* c = ColourOfPaint(colour))
        c->SetPortColor(mode);
    else
        PortSetGray(0);
}

int32_t MeasureSpaceRun(char16_t* chars, int32_t count, Fixed em, Fixed spaceWidth, Fixed letterSpace,
                        Fixed spaceAdd, Fixed scale, bool stopAtSpace, bool tabsToSpaces,
                        const FixedMatrix* matrix, FixedPoint* out) {
    int64_t scaled = 0, unscaled = 0;
    int32_t i = 0;
    for (; i < count; ++i) {
        char16_t c = chars[i];
        if (c >= 33 && c <= 127)
            break;
        if (c != 32 && c != 0xF1A0 && !IsWhiteSpaceClass(c))
            break;
        if (c == 9 && tabsToSpaces)
            c = chars[i] = 32;
        if (stopAtSpace && (c == 32 || (c == 0xF1A0 && IsRightToLeftEdition())))
            break;
        Fixed advance = -1;
        switch (c) {
        case 32:
        case 0xF1A0: advance = spaceWidth; break;
        case 0x2002: advance = em / 2; break;
        case 0x2003: advance = em; break;
        case 0x2009: advance = em / 10; break;
        default: break;
        }
        if (advance >= 0) {
            scaled += static_cast<int64_t>(advance) + letterSpace;
            unscaled += spaceAdd;
        }
    }
    Fixed sum = static_cast<Fixed>(std::clamp<int64_t>(scaled, INT32_MIN, INT32_MAX));
    if (scale != kFixedOne)
        sum = Mul(sum, scale);
    const Fixed along = static_cast<Fixed>(std::clamp<int64_t>(static_cast<int64_t>(sum) + unscaled, INT32_MIN, INT32_MAX));
    if (out)
        *out = matrix ? MtxTransformDelta(*matrix, along, 0) : FixedPoint{along, 0};
    return i;
}

bool IsHiddenHyphen(char16_t ch, int32_t index, int32_t remaining) {
    return (ch == 173 || ch == 31) && index < remaining - 1;
}

FixedMatrix BuildGlyphMatrix(const FixedMatrix& matrix, Fixed sx, Fixed sy) {
    FixedMatrix linear = matrix;
    if (linear.flags & kMtxFloat) {
        linear.tx = MtxFloatBits(0.0f);
        linear.ty = MtxFloatBits(0.0f);
    } else {
        linear.tx = linear.ty = 0;
    }
    MtxClassify(linear);
    FixedMatrix scale;
    MtxSetScale(scale, sx, sy);
    MtxConcat(scale, linear);
    return linear;
}

uint8_t SymbolFallbackCode(char16_t ch) {
    return ch >= 255 ? SymbolCharIndex(ch) : 0;
}

PortFrames::~PortFrames() {
    while (open_ > 0) {
        --open_;
        PortPop();
    }
}

void PortFrames::Push() {
    PortPush();
    ++open_;
}

void PortFrames::Pop() {
    if (open_ > 0) {
        --open_;
        PortPop();
    }
}

void DrawEffectLine(Object* effect, Fixed x, Fixed y, Fixed width, int16_t drawMode, const FixedMatrix& lineMatrix) {
    if (!effect)
        return;
    Object* colour = GetTagObject(effect, tag::kEffectColor);
    auto* dash = ObjectCast<LinePat>(GetTagObject(effect, tag::kEffectColor2));
    const Fixed offset = GetTagFixed(effect, tag::kEffectValueA);
    const Fixed thickness = GetTagFixed(effect, tag::kEffectValueB);
    // The device thickness: (0, t) through the line matrix, then the port's.
    const FixedPoint inPort = MtxTransformDelta(lineMatrix, 0, thickness);
    FixedPoint device{0, 0};
    PortTransformDelta(inPort.x, inPort.y, device);
    PortSaver saver;
    PortConcat(lineMatrix);
    PortNewPath();
    const double deviceThickness = std::hypot(FixedToDouble(device.x), FixedToDouble(device.y));
    PortSetLineWidth(thickness);
    PortSetLineCap(0);
    PortSetLineJoin(0);
    PortSetMiterLimit(4 * kFixedOne);
    SetTextColour(colour, drawMode);
    if (deviceThickness <= 100.0) {
        PortMoveTo(x, SatAdd(y, offset));
        PortLineTo(SatAdd(x, width), SatAdd(y, offset));
        if (dash)
            dash->ApplyToPort();
        PortStroke();
        if (dash)
            PortSetDashPattern(0, nullptr, 0);
    } else {
        const Fixed top = SatAdd(SatAdd(y, offset), thickness / 2);
        const Fixed right = SatAdd(x, width);
        PortMoveTo(x, top);
        PortLineTo(right, top);
        PortLineTo(right, SatAdd(top, -thickness));
        PortLineTo(x, SatAdd(top, -thickness));
        PortClosePath();
        PortFill();
    }
}

// ---- The chunk loop

namespace line_render_detail {

struct RunState {
    CharFormat format;
    KVXFont* font = nullptr;
    Object* graphic = nullptr;
    TEffect* effect = nullptr;
    Object* fill = nullptr;
    Object* stroke = nullptr;
    int32_t end = -1;  // offset after the run
};

class LinePass {
public:
    LinePass(Paragraph& p, const LinePassArgs& a) : p_(p), a_(a) {}
    void Run();
    void RunVisual(TextBlok* store);

private:
    void FetchRun(int32_t offset);
    void Recompute();
    void DrawInlineGraphic();
    void DrawUprightRun();
    // The line matrix turned a quarter turn: glyphs set upright on a
    // vertical line, their baseline across it.
    FixedMatrix UprightMatrix() const { return vertical_line::UprightMatrix(a_.lineMatrix); }
    // verticalForm: the glyph painted in place of the bytes' (one
    // double-byte character of a vertical line), advancing by formAdvance
    // (a fraction of the em); 0 paints the bytes.
    void PaintChunk(const std::string& bytes, KVXFont* font, uint32_t verticalForm = 0, Fixed formAdvance = 0);
    void Advance(Fixed dx, Fixed dy) {
        pen_.x = SatAdd(pen_.x, dx);
        pen_.y = SatAdd(pen_.y, dy);
    }
    FixedPoint PenOnPort() const { return MtxTransformPoint(a_.lineMatrix, pen_.x, pen_.y); }
    // A box of line coordinates in the port's space (its corners' bounds).
    FixedRect BoxOnPort(const FixedRect& box) const {
        const FixedPoint corners[4] = {MtxTransformPoint(a_.lineMatrix, box.x0, box.y0),
                                       MtxTransformPoint(a_.lineMatrix, box.x1, box.y0),
                                       MtxTransformPoint(a_.lineMatrix, box.x0, box.y1),
                                       MtxTransformPoint(a_.lineMatrix, box.x1, box.y1)};
        FixedRect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
        for (const FixedPoint& p : corners) {
            out.x0 = std::min(out.x0, p.x);
            out.y0 = std::min(out.y0, p.y);
            out.x1 = std::max(out.x1, p.x);
            out.y1 = std::max(out.y1, p.y);
        }
        return out;
    }
    // The repaint keeps effect runs inside the line's box, out to the
    // measure on the side the line grows to.
    void ClipEffectsToBox(bool rtlBlock) {
        FixedRect clip = a_.box;
        if (rtlBlock)
            clip.x0 = std::min(clip.x0, a_.x);
        else
            clip.x1 = std::max(clip.x1, SatAdd(a_.x, a_.width));
        frames_.Push();
        PortClipRect(BoxOnPort(clip));
    }
    void ClearBox(FixedRect box);

    Paragraph& p_;
    LinePassArgs a_;
    ParaFormat pf_;
    Distribution dist_;
    RunState run_;
    FixedPoint pen_{0, 0};  // line coordinates
    Fixed lineStartX_ = 0;
    Fixed fit_ = kFixedOne, size_ = 0, hs_ = kFixedOne, vs_ = kFixedOne;
    Fixed spaceWidth_ = 0, letterAdd_ = 0, wordAdd_ = 0;
    bool recompute_ = true;
    bool dbcs_ = false;  // the current chunk holds double-byte characters
    bool vertical_ = false;  // a vertical line of the double-byte editions
    // A line spread over the CJK pair classes: the allowance of the chunk's
    // characters (each the addition of the pair it forms with the next).
    Fixed classAdd_ = 0;
    Fixed PairAddition(int32_t position) const {
        const std::u16string& chars = p_.Chars();
        if (position < 0 || position >= static_cast<int32_t>(chars.size()))
            return 0;
        const int32_t left = blok::CjkRunClass(chars[static_cast<size_t>(position)]);
        const int32_t right = position + 1 < static_cast<int32_t>(chars.size())
                                  ? blok::CjkRunClass(chars[static_cast<size_t>(position) + 1])
                                  : 0;
        return ClassAddition(dist_, blok::CjkPairClass(left, right));
    }
    int32_t offset_ = 0, count_ = 0;
    PortFrames frames_;
};

void LinePass::FetchRun(int32_t offset) {
    run_ = RunState();
    int32_t rest = p_.GetCharFormatAt(offset, a_.overrideTags, &run_.format);
    if (rest <= 0)
        rest = count_;
    run_.font = ObjectCast<KVXFont>(run_.format.Obj(tag::kFont));
    run_.graphic = run_.format.Obj(tag::kInlineGraphic);
    run_.effect = ObjectCast<TEffect>(run_.format.Obj(tag::kTextEffect));
    run_.fill = run_.format.Obj(tag::kTextFill);
    run_.stroke = run_.format.Obj(tag::kTextStroke);
    run_.end = offset + rest;
    if (auto* o = const_cast<VDict*>(a_.overrideTags)) {
        // The effect renderer's passes: the effect removed, the paint forced.
        if (HasTag(o, tag::kTextEffect) && !GetTagObject(o, tag::kTextEffect))
            run_.effect = nullptr;
        if (HasTag(o, tag::kLayerFill)) {
            run_.fill = GetTagObject(o, tag::kLayerFill);
            run_.stroke = nullptr;
        } else if (HasTag(o, tag::kLayerStroke)) {
            run_.stroke = GetTagObject(o, tag::kLayerStroke);
            run_.fill = nullptr;
        }
    }
    if (run_.graphic) {
        run_.end = offset + 1;
        run_.effect = nullptr;
    }
    if (a_.redraw && run_.fill && !ObjectCast<Color6>(run_.fill) && IsNearWhite(run_.fill, a_.drawInfo->drawMode)) {
        run_.fill = EditingGreyColor();
        run_.stroke = nullptr;
    }
    recompute_ = true;
}

void LinePass::Recompute() {
    KVXFont* font = run_.font;
    size_ = font->GetSize();
    // Along a vertical line the vertical scale spreads the characters.
    const Fixed runScale = run_.format.FixedOf(vertical_ ? tag::kCjkVerticalScale : tag::kHorizontalScale);
    hs_ = Mul(fit_, runScale != 0 ? runScale : kFixedOne);
    vs_ = fit_;
    if (vertical_) {
        // Across a vertical line the run's horizontal scale sizes the glyphs.
        const Fixed acrossScale = run_.format.FixedOf(tag::kHorizontalScale);
        vs_ = Mul(fit_, acrossScale != 0 ? acrossScale : kFixedOne);
    }
    spaceWidth_ = SpaceWidth(font);
    // A double-byte chunk spaces by the CJK optimum and takes the layout's
    // double-byte allowance.
    Fixed letter = LetterSpacingAddition(pf_, spaceWidth_, size_, dbcs_);
    Fixed word = WordSpacingAddition(pf_, spaceWidth_);
    if (run_.effect)
        letter += Mul(run_.effect->AdvanceFactor() - kFixedOne, size_);
    const Fixed tracking = run_.format.FixedOf(tag::kRangeKern);
    if (tracking != 0)
        letter += Mul(tracking, size_);
    if (hs_ != kFixedOne) {
        letter = Mul(letter, hs_);
        word = Mul(word, hs_);
    }
    wordAdd_ = SatAdd(word, dist_.wordSpace);
    letterAdd_ = SatAdd(letter, dist_.cjkMode ? classAdd_ : dbcs_ ? dist_.cjk : dist_.letter);
    recompute_ = false;
}

void LinePass::ClearBox(FixedRect box) {
    PortSaver saver;
    PortConcat(a_.lineMatrix);
    PortSetGray(65535);
    PortFillRect(box);
}

void LinePass::PaintChunk(const std::string& bytes, KVXFont* font, uint32_t verticalForm, Fixed formAdvance) {
    if (bytes.empty())
        return;
    GlyphChunk c;
    c.bytes = bytes;
    c.font = font;
    if (verticalForm != 0) {
        c.glyphs.push_back(verticalForm);
        c.glyphAdvances.push_back(formAdvance);
    }
    c.glyphMatrix = BuildGlyphMatrix(a_.lineMatrix, hs_, vs_);
    c.penLine = pen_;
    c.pen = PenOnPort();
    c.letterAdd = letterAdd_;
    c.wordAdd = wordAdd_;
    c.letterDelta = MtxTransformDelta(a_.lineMatrix, letterAdd_, 0);
    c.wordDelta = MtxTransformDelta(a_.lineMatrix, wordAdd_, 0);
    c.hs = hs_;
    c.vs = vs_;
    const int16_t mode = a_.drawInfo->drawMode;
    GlyphOutput* out = CurrentGlyphOutput();
    if (a_.redraw) {
        c.paint = GlyphPaint::kDevice;
        c.box = BoxOnPort(a_.box);
        c.opaque = a_.erase;
    }
    if (mode < 2) {
        c.paint = a_.redraw ? GlyphPaint::kDevice : GlyphPaint::kFill;
        out->Paint(c);
        return;
    }
    const bool paintFill = !(run_.stroke && !run_.fill);
    if (paintFill) {
        if (!PaintColorRGB(run_.fill, mode, c.rgb)) {
            Color6* black = HasColorLensEffect() ? LensBlackColor() : nullptr;
            if (black)
                black->GetDrawRGB(c.rgb, mode);
        }
        if (run_.stroke) {
            PortSaver saver;
            out->Paint(c);
        } else {
            out->Paint(c);
        }
        c.opaque = false;
    }
    if (run_.stroke) {
        GlyphChunk s = c;
        s.paint = GlyphPaint::kStroke;
        LineParams params;
        if (auto* proc = ObjectCast<Procedure>(run_.stroke)) {
            proc->GetLineParams(&params, true);
        } else {
            // A plain colour strokes with the port's line width.
            params.color = run_.stroke;
            params.width = PortGetLineWidth();
        }
        PaintColorRGB(params.color ? params.color : run_.stroke, mode, s.rgb);
        s.lineWidth = params.width;
        PortSaver saver;
        PortSetLineCap(params.cap);
        PortSetLineJoin(params.join);
        PortSetMiterLimit(params.miterLimit);
        if (auto* dash = ObjectCast<LinePat>(params.dash))
            dash->ApplyToPort();
        if (a_.redraw && a_.erase && !paintFill)
            ClearBox(a_.box);
        out->Paint(s);
        PortSetDashPattern(0, nullptr, 0);
    }
}

void LinePass::DrawInlineGraphic() {
    Object* holder = run_.graphic;
    Object* artwork = GetTagObject(holder, tag::kInlineGraphic);
    if (!artwork)
        artwork = holder;
    Fixed factor = GetTagFixed(holder, tag::kGraphicHeightDivisor);
    if (factor == 0)
        factor = kFixedOne;
    const Fixed shift = run_.format.FixedOf(tag::kBaselineShift);
    const Fixed leading = GetTagFixed(holder, tag::kGraphicLeftRunaround);
    {
        PortSaver saver;
        PortConcat(a_.lineMatrix);
        PortTranslate(SatAdd(pen_.x, leading), SatAdd(pen_.y, Mul(fit_, shift)));
        PortScale(FixedMulDiv(hs_, size_, factor), FixedMulDiv(fit_, size_, factor));
        if (a_.drawInfo->drawMode < 2) {
            PortSetGray(0);
            PortSetLineWidth(0);
        }
        if (a_.redraw) {
            if (a_.erase)
                ClearBox(a_.box);
            a_.erase = false;
        }
        if (auto* element = ObjectCast<Element>(artwork)) {
            // The artwork is drawn whole: the pass's update rectangles and
            // bounds filter are in document space, not the graphic's.
            DrawInfo copy = *a_.drawInfo;
            copy.updateRects = nullptr;
            copy.updateRectCount = 0;
            copy.boundsFilter = kDrawEmptyRect;
            copy.matrix = kIdentityMatrix;
            AcceptAllScope scope(copy.document);
            element->Draw(copy);
        }
    }
    const Fixed graphicWidth = FixedMulDiv(GetTagFixed(holder, tag::kGraphicSize), size_, factor);
    const Fixed sides = SatAdd(leading, GetTagFixed(holder, tag::kGraphicRightRunaround));
    Advance(SatAdd(SatAdd(Mul(graphicWidth, hs_), letterAdd_), sides), 0);
}

// An upright run of a vertical line (a horizontal group): its characters
// set across the line with the line matrix turned a quarter turn, centred on
// the line, their baseline four fifths down the cell the group measures
// along the line. Of the text effects only the bars (underline,
// strikethrough, highlight) are drawn inside it. The pen then moves along the
// line by the cell, the kerning after it and the line's per-letter allowance,
// as fitting counted the group.
void LinePass::DrawUprightRun() {
    // The part of the group from here, a closing line separator not drawn,
    // measured and placed as the writers place it (VerticalLine.h): in the
    // turned space x runs across the line and y against the line's x.
    vertical_line::UprightRun run;
    if (!vertical_line::UprightRunAt(p_, offset_, count_, a_.overrideTags, &pf_, a_.centreOffset, pen_.x, pen_.y,
                                     &run)) {
        ++offset_;
        --count_;
        return;
    }
    const int32_t consumed = run.consumed;
    const int32_t drawn = run.drawn;
    const Fixed along = run.along, kern = run.kernAfter;
    const FixedMatrix line = a_.lineMatrix;
    const FixedPoint linePen = pen_;
    const FixedPoint start = run.start;
    const Fixed runScale = run_.format.FixedOf(tag::kHorizontalScale);
    const Fixed acrossScale = Mul(fit_, runScale != 0 ? runScale : kFixedOne);
    DrawInfo& di = *a_.drawInfo;
    const bool bar = run_.effect && (run_.effect->GetKind() == MNameIntern("UnderlineEffect") ||
                                     run_.effect->GetKind() == MNameIntern("StrikethroughEffect") ||
                                     run_.effect->GetKind() == MNameIntern("HighlightEffect"));
    if (drawn > 0 && bar && di.drawMode >= 2 && di.drawTextEffects) {
        // The bar effect over the group, painted across the line: the
        // passes see a horizontal line in the turned space.
        OPtr<VDict> across(a_.overrideTags ? static_cast<VDict*>(const_cast<VDict*>(a_.overrideTags)->Clone())
                                           : NewTagSet());
        PutTagInt(across.get(), tag::kVertical, 0);
        p_.RenderEffectRuns(0, offset_, drawn, UprightMatrix(), start.x, start.y, run.across, across.get(), dist_,
                            fit_, di, letterAdd_, 0, nullptr);
    } else if (drawn > 0) {
        a_.lineMatrix = UprightMatrix();
        pen_ = start;
        const Fixed savedHs = hs_;
        hs_ = acrossScale;
        TextBlok* store = p_.GetText();
        char16_t buffer[kLineChunk];
        int32_t at = offset_;
        const int32_t end = offset_ + drawn;
        int32_t charset = 0;
        const bool dbcsFont = run_.font->IsDbcs(&charset);
        while (store && at < end) {
            Fixed k = 0;
            const int32_t n = store->GetCharRun(at, buffer, std::min(end - at, kLineChunk), &k);
            if (n <= 0)
                break;
            std::string bytes;
            int32_t spaces = 0, glyphs = 0;
            for (int32_t i = 0; i < n; ++i) {
                const char16_t c = buffer[i];
                if (IsWhiteSpaceClass(c) || IsHiddenHyphen(c, at + i - offset_, drawn))
                    continue;
                if (dbcsFont && IsDbcsChar(c, charset)) {
                    bytes.push_back(static_cast<char>(c >> 8));
                    bytes.push_back(static_cast<char>(c & 0xFF));
                } else {
                    const uint8_t b = (c == 173 || c == 31) ? static_cast<uint8_t>('-') : ByteOf(c);
                    bytes.push_back(static_cast<char>(b != 0 ? b : '?'));
                    spaces += b == 32;
                }
                ++glyphs;
            }
            if (!bytes.empty()) {
                PaintChunk(bytes, run_.font);
                const Fixed glyphWidth = run_.font->MeasureText(static_cast<int16_t>(bytes.size()), bytes.data());
                const int64_t advance = static_cast<int64_t>(Mul(glyphWidth, hs_)) +
                                        static_cast<int64_t>(glyphs) * letterAdd_ +
                                        static_cast<int64_t>(spaces) * wordAdd_ + Mul(Mul(k, size_), hs_);
                Advance(static_cast<Fixed>(std::clamp<int64_t>(advance, INT32_MIN, INT32_MAX)), 0);
            }
            at += n;
        }
        hs_ = savedHs;
        a_.lineMatrix = line;
    }
    pen_ = linePen;
    Advance(SatAdd(SatAdd(along, kern), SatAdd(run.finalAddition, dist_.letter)), 0);
    offset_ += consumed;
    count_ -= consumed;
    if (a_.redraw)
        a_.box.x0 = pen_.x;
}

// The right-to-left edition: the line in visual runs, each painted as one
// chunk from the left; a Hebrew (right to left, not Arabic) run's bytes are
// put in display order, an Arabic run's stay in stored order for the face to
// shape. A run's kerning applies after a left-to-right run only.
void LinePass::RunVisual(TextBlok* store) {
    std::vector<VisualRun> runs;
    if (p_.BuildVisualRuns(offset_, count_, a_.overrideTags, &runs) < 0)
        return;
    // Past the most runs a line is ordered in, the rest of the line follows
    // in stored order (its own runs, each still painted in its direction).
    int32_t covered = offset_;
    for (const VisualRun& r : runs)
        covered = std::max(covered, r.start + r.count);
    while (covered < offset_ + count_) {
        std::vector<VisualRun> rest;
        if (p_.BuildVisualRuns(covered, offset_ + count_ - covered, a_.overrideTags, &rest, false) <= 0)
            break;
        const int32_t before = covered;
        for (const VisualRun& r : rest) {
            runs.push_back(r);
            covered = std::max(covered, r.start + r.count);
        }
        if (covered == before)
            break;
    }
    DrawInfo& di = *a_.drawInfo;
    std::vector<char16_t> chars;
    const bool storedOrder =
        a_.overrideTags && GetTagBool(const_cast<VDict*>(a_.overrideTags), tag::kStoredOrderRuns);
    // The kerning after a run's last stored character, as a pen move in line
    // units (its font's size and the run's horizontal scale).
    const auto endKern = [&](const VisualRun& r) -> Fixed {
        const int32_t last = r.start + r.count - 1;
        if (r.count < 1 || last >= p_.Length())
            return 0;
        const Fixed kern = store->KernAfter(last);
        if (kern == 0)
            return 0;
        CharFormat format;
        p_.GetCharFormatAt(r.start, a_.overrideTags, &format);
        auto* font = ObjectCast<KVXFont>(format.Obj(tag::kFont));
        if (!font)
            return 0;
        const Fixed runScale = format.FixedOf(tag::kHorizontalScale);
        return Mul(Mul(kern, font->GetSize()), Mul(fit_, runScale != 0 ? runScale : kFixedOne));
    };
    for (size_t index = 0; index < runs.size(); ++index) {
        const VisualRun& vr = runs[index];
        if (vr.count < 1)
            continue;
        FetchRun(vr.start);
        if (!run_.font)
            break;
        if (recompute_)
            Recompute();
        if (run_.effect && di.drawMode >= 2 && di.drawTextEffects) {
            if (a_.redraw)
                ClipEffectsToBox(a_.overrideTags &&
                                 GetTagInt(const_cast<VDict*>(a_.overrideTags), tag::kRightToLeft) != 0);
            p_.RenderEffectRuns(static_cast<int32_t>(index), vr.start, vr.count, a_.lineMatrix, pen_.x, pen_.y,
                                SatAdd(a_.width, -SatAdd(pen_.x, -lineStartX_)), a_.overrideTags, dist_, fit_, di, letterAdd_,
                                a_.centreOffset, a_.line);
            if (a_.redraw)
                frames_.Pop();
            Advance(p_.LineWidth(vr.start, vr.start + vr.count, a_.overrideTags, dist_, false), 0);
            continue;
        }
        if (run_.graphic) {
            // The graphic stands where its visual run starts on the line.
            if (a_.line)
                pen_.x = SatAdd(lineStartX_, p_.VisualRunStartX(a_.offset, a_.count, vr.start, a_.overrideTags,
                                                                *a_.line));
            DrawInlineGraphic();
            continue;
        }
        // In stored order a right-to-left run's kerning comes before it.
        if (storedOrder && vr.rightToLeft)
            Advance(endKern(vr), 0);
        chars.assign(static_cast<size_t>(vr.count), 0);
        int32_t got = 0;
        Fixed kern = 0;
        while (got < vr.count) {
            Fixed k = 0;
            const int32_t n = store->GetCharRun(vr.start + got, chars.data() + got, vr.count - got, &k);
            if (n <= 0)
                break;
            got += n;
            kern = k;
        }
        std::string bytes;
        int32_t spaces = 0, spaced = 0;
        Fixed extra = 0;
        const bool hebrew = vr.rightToLeft && !vr.arabic;
        for (int32_t i = 0; i < got; ++i) {
            const char16_t c = chars[static_cast<size_t>(i)];
            if (c != 32 && c != 0xF1A0 && IsWhiteSpaceClass(c)) {
                FixedPoint lead{0, 0};
                char16_t one = c;
                MeasureSpaceRun(&one, 1, size_, 0, 0, SatAdd(wordAdd_, letterAdd_), hs_, false, false, nullptr,
                                &lead);
                extra = SatAdd(extra, lead.x);
                continue;
            }
            if (IsHiddenHyphen(c, vr.start + i - a_.offset, count_))
                continue;
            uint8_t b = (c == 173 || c == 31) ? static_cast<uint8_t>('-') : (c == 0xF1A0 ? 32 : ByteOf(c));
            if (hebrew && c >= 256 && HebrewByteOf(c) != 0)
                b = HebrewByteOf(c);
            if (b == 0)
                continue;
            bytes.push_back(static_cast<char>(b));
            if (b == 32)
                ++spaces;
            if (!(hebrew && IsHebrewPoint(b)))
                ++spaced;
        }
        if (hebrew)
            std::reverse(bytes.begin(), bytes.end());
        const Fixed shift = Mul(fit_, run_.format.FixedOf(tag::kBaselineShift));
        if (shift != 0)
            Advance(0, shift);
        if (!bytes.empty()) {
            PaintChunk(bytes, run_.font);
            const Fixed glyphWidth = run_.font->MeasureText(static_cast<int16_t>(bytes.size()), bytes.data());
            const int64_t advance = static_cast<int64_t>(Mul(glyphWidth, hs_)) +
                                    static_cast<int64_t>(spaced) * letterAdd_ +
                                    static_cast<int64_t>(spaces) * wordAdd_ + extra;
            Advance(static_cast<Fixed>(std::clamp<int64_t>(advance, INT32_MIN, INT32_MAX)), 0);
        } else {
            Advance(extra, 0);
        }
        // A left-to-right run's kerning follows it. Between two right-to-left
        // runs the kerning after the next one's stored end stands between
        // them on screen.
        Fixed kernAdvance = 0;
        if (!vr.rightToLeft)
            kernAdvance = Mul(Mul(kern, size_), hs_);
        else if (!storedOrder && index + 1 < runs.size() && runs[index + 1].rightToLeft)
            kernAdvance = endKern(runs[index + 1]);
        if (shift != 0 || kernAdvance != 0)
            Advance(kernAdvance, -shift);
        if (a_.redraw)
            a_.box.x0 = pen_.x;
    }
}

void LinePass::Run() {
    // A segment outside the paragraph is cut to it.
    a_.offset = std::clamp(a_.offset, 0, p_.Length());
    a_.count = std::min(a_.count, p_.Length() - a_.offset);
    offset_ = a_.offset;
    count_ = a_.count;
    pen_ = {a_.x, a_.y};
    DrawInfo& di = *a_.drawInfo;
    const bool rtlBlock = IsRightToLeftEdition() && a_.overrideTags &&
                          GetTagInt(const_cast<VDict*>(a_.overrideTags), tag::kRightToLeft) != 0;
    if (a_.redraw && a_.line) {
        a_.box = FixedRect{std::min(a_.line->boxLeft, a_.x), a_.line->boxBottom, a_.line->boxRight, a_.line->boxTop};
        if (a_.box.y0 > a_.box.y1)
            std::swap(a_.box.y0, a_.box.y1);
    }
    auto eraseEmpty = [&]() {
        if (!a_.redraw || !a_.erase || a_.box.y1 <= a_.box.y0)
            return;
        FixedRect box = a_.box;
        if (!rtlBlock)
            box.x1 = std::max(box.x1, SatAdd(a_.x, a_.width));
        ClearBox(box);
    };
    if (count_ < 1) {
        SetEffectContinuation(false);
        eraseEmpty();
        return;
    }
    if (count_ == 1) {
        Fixed gx = a_.x;
        if (rtlBlock)
            gx = SatAdd(gx, a_.leaderWidth);
        if (p_.DrawTabLeader(gx, a_.y, offset_, a_.lineMatrix, a_.overrideTags, di, a_.leaderWidth, a_.leaderChar, 0,
                             a_.redraw))
            return;
    }
    p_.GetParaFormatRecord(a_.overrideTags, &pf_);
    vertical_ = IsDoubleByteMode() && IsVerticalText(a_.overrideTags);
    if (EffectContinuation())
        pf_.Set(tag::kHangingPunctuation, TagValue::Obj(nullptr));
    fit_ = pf_.FixedOf(tag::kTextScale);
    if (fit_ == 0)
        fit_ = kFixedOne;
    Fixed px = a_.x;
    // The right-to-left edition places the line with its description, so
    // that joined Arabic letters and Hebrew points keep their additions off.
    count_ = p_.PlaceLine(offset_, count_, pf_, a_.overrideTags, a_.width, &px, &dist_, a_.naturalWidthCache,
                          IsRightToLeftEdition() ? a_.line : nullptr);
    if (count_ < 1) {
        eraseEmpty();
        return;
    }
    pen_.x = px;
    lineStartX_ = px;
    if (a_.redraw) {
        FixedRect box = a_.box;
        box.x1 = std::max(box.x1, SatAdd(a_.x, a_.width));
        a_.box = box;
        if (a_.erase && box.y1 > box.y0)
            ClearBox(box);
        a_.erase = false;
    }
    frames_.Push();
    TextBlok* store = p_.GetText();
    if (IsRightToLeftEdition() && store) {
        RunVisual(store);
        offset_ += count_;
        count_ = 0;
    }
    char16_t buffer[kLineChunk];
    while (count_ > 0 && store) {
        if (offset_ >= run_.end) {
            FetchRun(offset_);
            if (!run_.font || run_.end <= offset_)
                break;
        }
        if (vertical_ && run_.format.Int(tag::kCjkGroupMode) == 2) {
            // An upright run of the vertical line.
            if (recompute_)
                Recompute();
            DrawUprightRun();
            run_.end = -1;
            continue;
        }
        int32_t chunk = std::min({run_.end - offset_, count_, kLineChunk});
        // A vertical line is painted a character at a time.
        if (vertical_)
            chunk = 1;
        if (run_.stroke && (a_.redraw || !IsRightToLeftEdition()))
            chunk = std::min(chunk, kStrokedChunk);
        // The double-byte editions repaint stroked runs one character at a time.
        if (run_.stroke && a_.redraw && IsDoubleByteMode())
            chunk = 1;
        if (run_.graphic)
            chunk = 1;
        Fixed kern = 0;
        const int32_t fetched = store->GetCharRun(offset_, buffer, chunk, &kern);
        if (fetched <= 0)
            break;
        if (run_.effect && di.drawMode >= 2 && di.drawTextEffects) {
            // The effect renderer paints the rest of the line.
            // Outside the double-byte editions the passes never hang the
            // piece again; there a piece at the line's start hangs in its
            // pass, which the effect renderer makes up for.
            if (offset_ > a_.offset || !IsDoubleByteMode())
                SetEffectContinuation(true);
            if (recompute_)
                Recompute();
            const Fixed done = SatAdd(pen_.x, -lineStartX_);
            if (a_.redraw)
                ClipEffectsToBox(rtlBlock);
            p_.RenderEffectRuns(0, offset_, count_, a_.lineMatrix, pen_.x, pen_.y, SatAdd(a_.width, -done), a_.overrideTags,
                                dist_, fit_, di, letterAdd_, a_.centreOffset, nullptr);
            if (a_.redraw)
                frames_.Pop();
            offset_ += count_;
            count_ = 0;
            break;
        }
        if (recompute_)
            Recompute();
        if (run_.graphic) {
            DrawInlineGraphic();
            ++offset_;
            --count_;
            continue;
        }
        // Leading white space moves the pen; an ordinary space is drawn.
        FixedPoint lead{0, 0};
        const int32_t covered = MeasureSpaceRun(buffer, fetched, size_, 0, 0, SatAdd(wordAdd_, letterAdd_), hs_, true, false,
                                                nullptr, &lead);
        if (covered > 0) {
            Advance(lead.x, lead.y);
            offset_ += covered;
            count_ -= covered;
            if (covered == fetched || count_ <= 0)
                continue;
        }
        std::string bytes;
        KVXFont* font = run_.font;
        OPtr<KVXFont> fallback;
        int32_t used = 0;
        int32_t spaces = 0;
        int32_t glyphs = 0;
        int32_t available = fetched - covered;
        const char16_t* chars = buffer + covered;
        // The double-byte editions cut the chunk where the double-byte
        // property of the characters changes; a change respaces.
        int32_t charset = 0;
        const bool dbcsFont = IsDoubleByteMode() && run_.font->IsDbcs(&charset);
        const bool dbcsChunk = dbcsFont && available > 0 && IsDbcsChar(chars[0], charset);
        if (dbcsFont)
            for (int32_t k = 1; k < available; ++k)
                if (IsDbcsChar(chars[k], charset) != dbcsChunk) {
                    available = k;
                    break;
                }
        if (dbcsChunk != dbcs_) {
            dbcs_ = dbcsChunk;
            Recompute();
        }
        if (dist_.cjkMode && available > 0) {
            // Spread over the pair classes: the chunk ends where the
            // addition of its characters' pairs changes.
            const int32_t first = offset_ + covered;
            const Fixed add = PairAddition(first);
            for (int32_t k = 1; k < available; ++k)
                if (PairAddition(first + k) != add) {
                    available = k;
                    break;
                }
            if (add != classAdd_) {
                classAdd_ = add;
                Recompute();
            }
        }
        for (; used < available; ++used) {
            const char16_t c = chars[used];
            if (c != 32 && c != 0xF1A0 && IsWhiteSpaceClass(c))
                break;
            if (dbcsChunk) {
                bytes.push_back(static_cast<char>(c >> 8));
                bytes.push_back(static_cast<char>(c & 0xFF));
                ++glyphs;
                continue;
            }
            const uint8_t symbol = SymbolFallbackCode(c);
            if (symbol != 0) {
                if (used > 0)
                    break;
                fallback = OPtr<KVXFont>(SymbolFontFor(run_.font));
                font = fallback.get();
                while (used < available && SymbolFallbackCode(chars[used]) != 0)
                    bytes.push_back(static_cast<char>(SymbolFallbackCode(chars[used++])));
                glyphs = static_cast<int32_t>(bytes.size());
                run_.end = -1;  // the next pass fetches the run's format again
                break;
            }
            if (IsHiddenHyphen(c, used, count_ - covered))
                continue;
            uint8_t b = (c == 173 || c == 31) ? static_cast<uint8_t>('-') : ByteOf(c);
            if (b == 0)
                b = '?';
            if (b == 32)
                ++spaces;
            bytes.push_back(static_cast<char>(b));
            ++glyphs;
        }
        if (used == 0) {
            // A white-space character the measure does not cover (a tab inside
            // a segment): it takes no room.
            ++offset_;
            --count_;
            continue;
        }
        if (used < fetched - covered)
            kern = 0;
        else
            kern = Mul(kern, size_);
        const Fixed shift = Mul(fit_, run_.format.FixedOf(tag::kBaselineShift));
        if (shift != 0)
            Advance(0, shift);
        if (font && !bytes.empty()) {
            const Fixed glyphWidth = font->MeasureText(static_cast<int16_t>(bytes.size()), bytes.data());
            if (vertical_ && dbcsChunk) {
                // A double-byte character of a vertical line stands upright:
                // the font's vertical glyph placement moves it across the
                // line to the line's middle and along it to its baseline,
                // four fifths down its cell. The face is a horizontal one,
                // its origin at the glyph's left: half its advance more
                // centres it. A character the face has a vertical form of
                // (brackets, the ideographic comma and full stop, the long
                // vowel mark...) paints that glyph in the same cell: the
                // face draws its vertical forms for an upright em cell.
                const FixedMatrix line = a_.lineMatrix;
                const FixedPoint linePen = pen_;
                a_.lineMatrix = UprightMatrix();
                std::swap(hs_, vs_);
                // The writers' placement (VerticalLine.h): in the turned
                // space x runs across the line and y against the line's x.
                vertical_line::Scales scales;
                scales.along = vs_;
                scales.across = hs_;
                pen_ = vertical_line::UprightGlyphPen(font, bytes.data(), size_, scales, a_.centreOffset, linePen.x,
                                                      linePen.y);
                const uint32_t form = bytes.size() == 2 ? font->VerticalFormGlyph(chars[0]) : 0;
                PaintChunk(bytes, font, form, size_ != 0 ? FixedDiv(glyphWidth, size_) : kFixedOne);
                std::swap(hs_, vs_);
                a_.lineMatrix = line;
                pen_ = linePen;
            } else if (vertical_ && run_.format.Int(tag::kCjkGroupMode) == 1 &&
                       run_.format.Int(tag::kCjkGroupChosen) != 0) {
                // A single-byte glyph lying along a vertical line, with the
                // run's centring switch on: moved across the line so that
                // its cell (a fifth of the size below the baseline, the rest
                // above) is centred on the line's middle, and back after.
                const Fixed shift = vertical_line::CentringShift(run_.format, size_, vs_, a_.centreOffset);
                Advance(0, shift);
                PaintChunk(bytes, font);
                Advance(0, -shift);
            } else {
                // A Symbol fallback chunk paints at the run's size, with the
                // run's spacing.
                PaintChunk(bytes, font);
            }
            const int64_t advance = static_cast<int64_t>(Mul(glyphWidth, hs_)) +
                                    static_cast<int64_t>(glyphs) * letterAdd_ +
                                    static_cast<int64_t>(spaces) * wordAdd_;
            Advance(static_cast<Fixed>(std::clamp<int64_t>(advance, INT32_MIN, INT32_MAX)), 0);
        }
        if (shift != 0 || kern != 0)
            Advance(Mul(kern, hs_), -shift);
        offset_ += used;
        count_ -= used;
        if (a_.redraw) {
            a_.box.x0 = pen_.x;
        }
    }
    SetEffectContinuation(false);
    p_.DrawTabLeader(a_.x, a_.y, offset_, a_.lineMatrix, a_.overrideTags, di, a_.leaderWidth, a_.leaderChar, a_.width,
                     a_.redraw);
    frames_.Pop();
}

}  // namespace line_render_detail

void PaintLinePass(Paragraph& paragraph, LinePassArgs args) {
    LinePass pass(paragraph, args);
    pass.Run();
}

void Paragraph::RenderLine(int16_t offset, int16_t count, const FixedMatrix& lineMatrix, Fixed x, Fixed y,
                           Fixed width, const VDict* overrideTags, DrawInfo& drawInfo, Fixed* naturalWidthCache,
                           Fixed leaderWidth, char16_t leaderChar, Fixed centreOffset, const LineDesc* line) {
    PaintLinePass(*this, LinePassArgs{.offset = offset, .count = count, .lineMatrix = lineMatrix, .x = x, .y = y,
                                      .width = width, .overrideTags = overrideTags, .drawInfo = &drawInfo,
                                      .naturalWidthCache = naturalWidthCache, .leaderWidth = leaderWidth,
                                      .leaderChar = leaderChar, .centreOffset = centreOffset, .line = line});
}

Fixed Paragraph::LineWidth(int32_t lineStart, int32_t offset, const VDict* overrideTags,
                           const Distribution& lineLayout, bool dropHyphen) const {
    if (offset <= lineStart)
        return 0;
    Distribution d = lineLayout;
    d.slack = 0;
    return JustifiedWidth(lineStart, offset - lineStart, overrideTags, d, dropHyphen, false);
}

}  // namespace iw
