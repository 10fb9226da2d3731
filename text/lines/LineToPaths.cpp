// Paragraph: a composed line (or one tab segment of it) as outline paths.
// Every glyph becomes one path element, placed where the line's layout puts
// it (alignment, justification, letter and word spacing, tracking, manual
// kerning, baseline shift, horizontal scale), painted with its run's fill
// and stroke, and handed to the sink one by one. Also the helpers the other
// line writers share (LineToPaths.h).
//
// The pen is a point kept here in the coordinates of the elements made: the
// drawing port is never touched, so a call leaves it as it found it on every
// way out.

#include "text/lines/LineToPaths.h"

#include <algorithm>
#include <cstdint>

#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Render/CIwFontScripts.h"
#include "fonts/KVXFont.h"
#include "text/lines/GlyphPaths.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/content/TextBlok.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/RtlShaping.h"
#include "text/lines/VerticalLine.h"

namespace iw {

namespace line_output {

int32_t ShowChunk() { return IsDoubleByteMode() ? kCjkChunk : kShowChunk; }

// Fills out with the format, fit scale, pen and justification that all the line writers here work
// from. PlaceLine receives the pen's x by pointer, so penX may differ from x afterwards. A count
// of 0 or less gives laidOut 0, which callers test before using the rest.
void PlaceForOutput(const Paragraph& paragraph, int32_t offset, int32_t count, Fixed width, Fixed x, Fixed y,
                    const VDict* overrideTags, OutputLine* out) {
    paragraph.GetParaFormatRecord(overrideTags, &out->format);
    out->fitScale = out->format.FixedOf(tag::kTextScale);
    // A text scale of zero stands for no scaling.
    if (out->fitScale == 0)
        out->fitScale = kFixedOne;
    out->penX = x;
    out->penY = y;
    out->measured = 0;
    out->laidOut = count > 0 ? paragraph.PlaceLine(offset, count, out->format, overrideTags, width, &out->penX,
                                                   &out->dist, &out->measured)
                             : 0;
}

// Gathers one run's measures, to be used with the placed line's. size, spaceWidth, letterAdd,
// wordAdd and shift are all before scaling: callers multiply horizontal amounts by hscale and the
// shift by the fit scale. Without a font it returns false and leaves out at its defaults.
bool OutputSpacingOf(const CharFormat& format, const OutputLine& line, OutputSpacing* out) {
    *out = OutputSpacing();
    out->font = ObjectCast<KVXFont>(format.Obj(tag::kFont));
    if (!out->font)
        return false;
    out->size = out->font->GetSize();
    Fixed runH = format.FixedOf(tag::kHorizontalScale);
    if (runH == 0)
        runH = kFixedOne;
    // The fit scale and the run's own scale multiply: 0.5 and 1.2 give 0.6. Vertically only the
    // fit scale applies.
    out->hscale = FixedMul(line.fitScale, runH);
    out->vscale = line.fitScale;
    out->spaceWidth = SpaceWidth(out->font);
    out->letterAdd = LetterSpacingAddition(line.format, out->spaceWidth, out->size, false);
    out->wordAdd = WordSpacingAddition(line.format, out->spaceWidth);
    const bool arabic = IsRightToLeftEdition() && out->font->IsArabic();
    // Tracking and the effect's extra advance are fractions of the size added to the format's
    // letter spacing: at size 10, tracking 0.05 adds 0.5 and a factor of 1.2 adds 2. Arabic fonts
    // in the right-to-left edition get neither.
    if (!arabic) {
        out->letterAdd += FixedMul(format.FixedOf(tag::kRangeKern), out->size);
        if (auto* effect = ObjectCast<TEffect>(format.Obj(tag::kTextEffect)))
            out->letterAdd += FixedMul(effect->AdvanceFactor() - kFixedOne, out->size);
    }
    out->shift = format.FixedOf(tag::kBaselineShift);
    return true;
}

// The no-break space 0xA0 is not in this set, so the writers treat it as a glyph and not as a gap.
bool IsLineWhiteSpace(char16_t c) {
    switch (c) {
    case 9: case 11: case 13: case 32: case 0x2002: case 0x2003: case 0x2009: case 0x2028: case 0xF1A0:
        return true;
    default:
        return false;
    }
}

// The advance of one white-space character before horizontal scaling. At size 20 the en space is
// 10, the em space 20 and the thin space 2, each with the word and letter additions on top.
// Characters that return 0 get no additions either.
Fixed WhiteSpaceAdvance(char16_t c, const OutputSpacing& s) {
    Fixed base = 0;
    switch (c) {
    case 32: case 0xF1A0: base = s.spaceWidth; break;
    case 0x2002: base = s.size / 2; break;
    case 0x2003: base = s.size; break;
    case 0x2009: base = s.size / 10; break;
    default: return 0;  // tabs, line and paragraph ends
    }
    return base + s.wordAdd + s.letterAdd;
}

// Sums in 64 bits and clamps before scaling, so a long run cannot wrap. The justification amounts
// are added after the scale, once for each of the n characters: two spaces of 3 at scale 0.5 with
// amounts 0.1 and 1 give 3 + 2.2 = 5.2.
Fixed WhiteSpaceRunAdvance(const char16_t* chars, int32_t n, const OutputSpacing& s, const Distribution& dist) {
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i)
        sum += WhiteSpaceAdvance(chars[i], s);
    Fixed total = FixedMul(static_cast<Fixed>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX)), s.hscale);
    total += n * (dist.letter + dist.wordSpace);
    return total;
}

// Characters up to 255 are their own byte; the rest go through the 8-bit conversion.
uint8_t GlyphByte(char16_t c) { return c <= 255 ? static_cast<uint8_t>(c) : WCharToByte(c); }

// Gives the character as one or two bytes for measuring and as a code for drawing, and returns the
// byte count. Two bytes are used only in double-byte mode, with a double-byte font whose character
// set holds the character; 0x4E00 then becomes 0x4E, 0x00, high byte first.
int32_t GlyphCodeOf(char16_t c, KVXFont* font, uint16_t* code, char bytes[2]) {
    int32_t charset = 0;
    if (IsDoubleByteMode() && c > 0xFF && font && font->IsDbcs(&charset) && IsDbcsChar(c, charset)) {
        // Has to precede the split into bytes, since the replacement character is the one whose
        // code and bytes are returned.
        if (c >= 0x2001 && c <= 0x27FF)
            c = DbcsCharForSpecial(c, charset);
        *code = c;
        bytes[0] = static_cast<char>(c >> 8);
        bytes[1] = static_cast<char>(c & 0xFF);
        return 2;
    }
    *code = GlyphByte(c);
    bytes[0] = static_cast<char>(*code);
    bytes[1] = 0;
    return 1;
}

// A result of 0 means no fallback, which lets callers test the code directly.
uint8_t SymbolFallbackCode(KVXFont* font, char16_t c) {
    // The font shows what the program's 8-bit conversion maps; the Symbol
    // index is 0 for those characters and for what Symbol lacks.
    if (c <= 254 || !font)
        return 0;
    return SymbolCharIndex(c);
}

KVXFont* NewSymbolFont(Fixed size) { return NewKVXFont(MNameIntern("Symbol"), 0, size); }

// Lists the laid-out characters from left to right with the x of each measured from the line's
// start; callers add penX. Fails when nothing was laid out or the runs cannot be built, and out is
// then empty.
bool VisualLineOrder(const Paragraph& paragraph, int32_t offset, const OutputLine& placed, const VDict* overrideTags,
                     std::vector<VisualChar>* out) {
    out->clear();
    std::vector<VisualRun> runs;
    if (placed.laidOut < 1 || paragraph.BuildVisualRuns(offset, placed.laidOut, overrideTags, &runs) < 0)
        return false;
    // Past the most runs a line is ordered in, the rest follows in stored
    // order, each run still in its own direction.
    int32_t covered = offset;
    for (const VisualRun& r : runs)
        covered = std::max(covered, r.start + r.count);
    while (covered < offset + placed.laidOut) {
        std::vector<VisualRun> rest;
        if (paragraph.BuildVisualRuns(covered, offset + placed.laidOut - covered, overrideTags, &rest, false) <= 0)
            break;
        const int32_t before = covered;
        for (const VisualRun& r : rest) {
            runs.push_back(r);
            covered = std::max(covered, r.start + r.count);
        }
        // Stops when a round of runs gets no further, which would otherwise loop for ever.
        if (covered == before)
            break;
    }
    // The width of each laid-out character as the placed line gives it.
    std::vector<Fixed> prefix(static_cast<size_t>(placed.laidOut) + 1, 0);
    // Entry k is the justified width of the line's first k characters, so the difference of two
    // neighbours is one character's width with justification included.
    for (int32_t k = 1; k <= placed.laidOut; ++k)
        prefix[static_cast<size_t>(k)] = paragraph.JustifiedWidth(offset, k, overrideTags, placed.dist, false, false);
    const auto widthOf = [&](int32_t position) {
        const size_t k = static_cast<size_t>(std::clamp(position - offset, 0, placed.laidOut - 1));
        return prefix[k + 1] - prefix[k];
    };
    // With this tag set in the overrides, right-to-left runs are listed in stored order too.
    const bool stored = overrideTags && GetTagBool(overrideTags, tag::kSelectionPara);
    Fixed x = 0;
    for (const VisualRun& r : runs) {
        for (int32_t k = 0; k < r.count; ++k) {
            VisualChar c;
            // A right-to-left run starting at 4 with 3 characters yields 6, 5, 4.
            c.position = r.rightToLeft && !stored ? r.start + r.count - 1 - k : r.start + k;
            // A run may reach outside the laid-out part; those positions are left out and take no
            // width.
            if (c.position < offset || c.position >= offset + placed.laidOut)
                continue;
            c.x = x;
            c.rightToLeft = r.rightToLeft;
            c.arabic = r.arabic;
            c.runStart = r.start;
            c.runCount = r.count;
            out->push_back(c);
            x += widthOf(c.position);
        }
    }
    return true;
}

// Fills in shaped and absorbed for right-to-left characters. Arabic runs are shaped as a whole and
// the forms looked up by position; for Hebrew, a letter and the point stored after it become one
// form. It relies on the run bounds and directions VisualLineOrder left in each entry, and on
// chars being the store's whole text, because positions index it.
void ShapeVisualLine(const char16_t* chars, int32_t length, std::vector<VisualChar>* line) {
    if (!chars || !line)
        return;
    std::vector<uint8_t> context;
    std::vector<int32_t> forms;  // per stored character: its form, -1 absorbed
    int32_t contextStart = -1;
    const auto byteAt = [&](int32_t position, const VisualChar& v) -> uint8_t {
        return position >= 0 && position < length ? VisualGlyphByte(chars[position], v.rightToLeft, v.arabic) : 0;
    };
    // Position -> index into line, for absorbing a neighbour.
    const auto indexOf = [&](int32_t position) -> int32_t {
        for (size_t k = 0; k < line->size(); ++k)
            if ((*line)[k].position == position)
                return static_cast<int32_t>(k);
        return -1;
    };
    // Cleared in a pass of its own, because the loop below also marks entries other than the one
    // it is on.
    for (VisualChar& v : *line) {
        v.shaped = 0;
        v.absorbed = 0;
    }
    for (size_t k = 0; k < line->size(); ++k) {
        VisualChar& v = (*line)[k];
        if (!v.rightToLeft || v.position < 0 || v.position >= length)
            continue;
        const int32_t runEnd = std::min(v.runStart + v.runCount, length);
        if (v.arabic) {
            // The characters of a run follow one another in the line, so the forms are worked out
            // once per run and reused until another run starts.
            if (contextStart != v.runStart) {
                // The run's forms in stored order, a lam-alef pair one form
                // standing at the alef.
                context.clear();
                forms.clear();
                const int32_t first = std::max(v.runStart, 0);
                for (int32_t p = first; p < runEnd; ++p)
                    context.push_back(byteAt(p, v));
                const int32_t n = static_cast<int32_t>(context.size());
                const std::u16string text = ArabicPresentationText(context.data(), n);
                forms.assign(static_cast<size_t>(n), 0);
                size_t out = 0;
                for (int32_t j = 0; j < n && out < text.size(); ++j) {
                    // A lam and alef that join take one form from text but two stored positions,
                    // so out falls behind j. For lam, alef and one more letter, text holds two
                    // forms and forms becomes -1, ligature, letter.
                    if (context[static_cast<size_t>(j)] == 225 && j + 1 < n) {
                        // A copy, because ShapeArabicChar takes the character by pointer while
                        // context must stay as it is for the characters that follow.
                        int32_t next = context[static_cast<size_t>(j + 1)];
                        if (ShapeArabicChar(&next, context.data(), n, j + 1) > 0) {
                            forms[static_cast<size_t>(j)] = -1;  // the lam, drawn by the ligature
                            forms[static_cast<size_t>(j + 1)] = text[out++];
                            ++j;
                            continue;
                        }
                    }
                    forms[static_cast<size_t>(j)] = text[out++];
                }
                contextStart = v.runStart;
            }
            const size_t at = static_cast<size_t>(v.position - std::max(v.runStart, 0));
            // Forms of 255 or less leave shaped at 0, and the character is then drawn by its byte.
            if (at < forms.size()) {
                if (forms[at] < 0)
                    v.absorbed = 1;
                else if (forms[at] > 255)
                    v.shaped = static_cast<uint16_t>(forms[at]);
            }
            continue;
        }
        // Hebrew: a letter and the point after it in the same run.
        const int32_t next = v.position + 1;
        // The point must lie in the same run as its letter.
        if (next >= runEnd)
            continue;
        const uint8_t letter = byteAt(v.position, v);
        const uint8_t point = byteAt(next, v);
        if (!IsHebrewPoint(point) || IsHebrewPoint(letter))
            continue;
        // 255 goes in as the mark for no combination; if it is still there afterwards, letter and
        // point stay two glyphs.
        int32_t combined = 255;
        CombineHebrewPoint(letter, point, &combined, 1);
        if (combined == 255)
            continue;
        const char16_t form = PresentationFormOf(combined, false);
        // A combination without a presentation form beyond the byte range also leaves the two as
        // they are.
        if (form <= 255)
            continue;
        v.shaped = form;
        // The point may lie outside the entries, for instance past the laid-out part; the letter
        // still takes the combined form.
        const int32_t pointIndex = indexOf(next);
        if (pointIndex >= 0)
            (*line)[static_cast<size_t>(pointIndex)].absorbed = 1;
    }
}

// Hebrew characters in a right-to-left run that is not Arabic go through their own table first; a
// 0 from it falls back to the general conversion.
uint8_t VisualGlyphByte(char16_t c, bool rightToLeft, bool arabic) {
    if (rightToLeft && !arabic && c >= 256)
        if (const uint8_t b = HebrewByteOf(c))
            return b;
    return GlyphByte(c);
}

// How far to move a Hebrew point that did not combine with its letter, so that it lands on the
// letter. Returns 0 for any character that is not such a point. The result is before horizontal
// scaling.
Fixed HebrewPointPairAdvance(const char16_t* chars, int32_t length, const VisualChar& v, KVXFont* font) {
    if (!chars || !font || !v.rightToLeft || v.arabic || v.absorbed || v.shaped != 0)
        return 0;
    const int32_t letterAt = v.position - 1;
    if (v.position >= length || letterAt < std::max(v.runStart, 0))
        return 0;
    const uint8_t point = VisualGlyphByte(chars[v.position], true, false);
    const uint8_t letter = VisualGlyphByte(chars[letterAt], true, false);
    if (!IsHebrewPoint(point) || IsHebrewPoint(letter))
        return 0;
    const char own = static_cast<char>(point);
    // Only a point without width of its own needs the move.
    if (font->MeasureText(1, &own) != 0)
        return 0;
    // The point comes first, as it does from the left in visual order, although it is stored after
    // the letter.
    const char pair[2] = {static_cast<char>(point), static_cast<char>(letter)};
    return font->MeasureText(2, pair);
}

// The line's own transform, if it has one, acts before the matrix passed in.
FixedMatrix LineMatrixWithTransform(const FixedMatrix& lineMatrix, const LineDesc& line) {
    FixedMatrix m = lineMatrix;
    if (auto* own = ObjectCast<Xform>(line.transform))
        MtxConcat(own->GetMatrix(), m);
    return m;
}

// Takes the images of the two unit vectors, which drops the translation, and puts the scale in
// front. A matrix that doubles and moves by (100, 50), with scales 0.5 and 1, becomes a plain
// scale of 1 and 2. The position is added later from the pen in EmitGlyphElement.
FixedMatrix ScaledLinearPart(const FixedMatrix& m, Fixed sx, Fixed sy) {
    const FixedPoint ex = MtxTransformDelta(m, kFixedOne, 0);
    const FixedPoint ey = MtxTransformDelta(m, 0, kFixedOne);
    FixedMatrix linear{};
    MtxSetValues(linear, ex.x, ex.y, ey.x, ey.y, 0, 0);
    FixedMatrix s{};
    MtxSetScale(s, sx, sy);
    MtxConcat(s, linear);
    return linear;
}

// With height 14 and descent 3 the ascent is 11.
Fixed LineAscent(const LineDesc& line) { return line.height - line.descent; }

}  // namespace line_output

namespace line_to_paths_detail {

using namespace line_output;

// The fill of a run without paint: solid black ink, made on first use and
// kept until the process state is reset.
struct DefaultTextFillState : RuntimeState {
    OPtr<Object> fill;
};

// The fill stays owned by the runtime state; callers use the pointer without releasing it.
Object* DefaultTextFill() {
    auto& state = Runtime::Get().State<DefaultTextFillState>();
    if (!state.fill) {
        OPtr<Color6> black(NewColor6());
        black->SetCMYK(0, 0, 0, 65535);
        Color6* shared = InternColor(black.get());
        state.fill = MakeBasicFill(shared, false);
    }
    return state.fill.get();
}

// The pen: a point in element coordinates moved by line-coordinate vectors
// through the line matrix's linear part.
struct Pen {
    FixedMatrix matrix;
    FixedPoint at{};
    // Uses the whole matrix, while Move uses only its linear part; otherwise the translation would
    // be added again at each step.
    void MoveTo(Fixed x, Fixed y) { at = MtxTransformPoint(matrix, x, y); }
    void Move(Fixed dx, Fixed dy) {
        if (dx == 0 && dy == 0)
            return;
        const FixedPoint d = MtxTransformDelta(matrix, dx, dy);
        at.x += d.x;
        at.y += d.y;
    }
};

// A copy of an inline graphic's artwork that shares nothing the outline
// changes with the source: element lists copy their members (a clone would
// share them, and scaling the copy would scale the source's), and every
// element inside that holds text (5105) or the path text flows in (5073)
// gets its own clone of it, so editing the outlines' text never edits the
// graphic's.
constexpr TagId kFlowPathTag = 5073;  // the path a text flows in or along

// The copy comes back retained, so the caller must release it. Artwork that is not an element is
// returned as cloned, without the walk.
Object* PrivateArtworkCopy(Object* art) {
    auto* element = ObjectCast<Element>(art);
    Object* copy = element && element->IsKindOf(classid::kElemList) ? element->DeepClone() : art->Clone();
    if (!copy)
        return nullptr;
    RetainObj(copy);
    auto* root = ObjectCast<Element>(copy);
    if (!root)
        return copy;
    // Nothing else holds the copy yet, so a failure in the walk has to release it before passing
    // the exception on.
    try {
        ElemTraversal walk(kTraverseMembers | kTraverseContents, kTraverseNoLimit);
        walk.Push(root);
        while (walk.depth > 0) {
            // A step that returns false brings no element to work on; current is read only after a
            // step that succeeds.
            if (!walk.current->TraverseStep(walk))
                continue;
            Element* e = walk.current;
            for (TagId id : {tag::kText, kFlowPathTag}) {
                Object* shared = GetTagObject(e, id);
                if (!shared)
                    continue;
                OPtr<Object> own(shared->Clone());
                PutTagObject(e, id, own.get());
            }
        }
    } catch (...) {
        ReleaseObj(copy);
        throw;
    }
    return copy;
}

// The element of one glyph or inline graphic (retained for the caller),
// null when none could be made.
Object* MakeGlyphObject(uint16_t code, KVXFont* font, Object* graphic, Fixed size) {
    // The object in the run's format carries the artwork under the same tag id, so the id is
    // looked up twice at different levels. The artwork is scaled by size over divisor: size 12 and
    // divisor 24 give 0.5.
    if (graphic) {
        Object* art = GetTagObject(graphic, tag::kInlineGraphic);
        if (!art)
            return nullptr;
        Object* copy = PrivateArtworkCopy(art);  // retained
        if (!copy)
            return nullptr;
        Fixed factor = GetTagFixed(graphic, tag::kGraphicHeightDivisor);
        if (factor <= 0)
            factor = kFixedOne;
        if (auto* e = ObjectCast<Element>(copy)) {
            const Fixed k = FixedDiv(size, factor);
            TransformRecord scale;
            MtxSetScale(scale.matrix, k, k);
            scale.options = 15;
            e->Transform(scale, kPartWhole, 0);
        }
        return copy;
    }
    return CallCharToPaths(font, code);
}

}  // namespace line_to_paths_detail

// Makes one glyph or graphic, moves it into place, paints it and appends it to the sink. Returns
// false when no element could be made, and the sink is then untouched; a null sink is accepted and
// still returns true.
bool Paragraph::EmitGlyphElement(uint16_t code, const CharFormat& format, KVXFont* font,
                                 const FixedMatrix& glyphMatrix, const FixedPoint& at, MList* sink, bool vertical,
                                 uint32_t verticalForm) {
    using namespace line_to_paths_detail;
    (void)vertical;
    Object* graphic = format.Obj(tag::kInlineGraphic);
    Object* made = nullptr;
    try {
        // A vertical form without an outline falls back to the character's
        // own glyph.
        if (verticalForm != 0 && !graphic)
            made = GlyphIndexToPaths(font, verticalForm);
        if (!made)
            made = MakeGlyphObject(code, font, graphic, font ? font->GetSize() : 0);
    } catch (const ExceptionRec&) {
        made = nullptr;
        try {
            made = CallCharToPaths(font, code);
        } catch (const ExceptionRec&) {
            return false;
        }
    }
    if (!made)
        return false;
    // The element arrives already retained. Taking hold first and then giving up that reference
    // leaves hold as the one owner, so every return below frees the element unless the sink keeps
    // it.
    OPtr<Object> hold(made);
    ReleaseObj(made);
    auto* element = ObjectCast<Element>(made);
    if (!element)
        return false;
    TransformRecord place;
    place.matrix = glyphMatrix;
    Fixed lead = 0;
    if (graphic)
        lead = GetTagFixed(graphic, tag::kGraphicLeftRunaround);
    FixedMatrix move{};
    MtxSetTranslate(move, at.x, at.y);
    // The left runaround goes in front of the glyph matrix and is scaled with it, while the pen
    // position comes last and is not: a lead of 3 at scale 2 with the pen at 100 puts the graphic
    // at 106.
    if (lead != 0) {
        FixedMatrix leadMove{};
        MtxSetTranslate(leadMove, lead, 0);
        MtxConcat(leadMove, place.matrix);
    }
    MtxConcat(place.matrix, move);
    place.matrix = move;
    place.options = 15;
    element->Transform(place, kPartWhole, 0);
    // Inline graphics keep the paint of their own artwork.
    if (!graphic) {
        Object* fill = format.Obj(tag::kTextFill);
        Object* stroke = format.Obj(tag::kTextStroke);
        // An overprinting fill whose colour cannot overprint is replaced by the same colour
        // without overprint.
        if (auto* basic = ObjectCast<BasicFill>(fill); basic && basic->Overprints()) {
            auto* color = ObjectCast<Color6>(basic->GetColor());
            if (color && !color->CanOverprint())
                fill = MakeBasicFill(color, false);
        }
        // Black is used only if fill and stroke are both absent; a run with just a stroke stays
        // unfilled.
        if (!fill && !stroke)
            fill = DefaultTextFill();
        if (fill)
            element->SetAttr(PropKey(Key::kFill), fill);
        else
            element->RemoveAttr(PropKey(Key::kFill));
        // An absent attribute is removed explicitly, so the element shows the run's paint and
        // nothing it was made with.
        if (stroke)
            element->SetAttr(PropKey(Key::kStroke), stroke);
        else
            element->RemoveAttr(PropKey(Key::kStroke));
    }
    if (sink)
        sink->Append(element);
    return true;
}

// Places the characters with PlaceForOutput, emits them in vertical, visual or stored order, and
// adds the tab leader last. Characters without a font or an outline are passed over and the rest
// of the line still comes out.
void Paragraph::LineToPaths(int16_t offset, int16_t count, const FixedMatrix& lineMatrix, Fixed xOffset,
                            const VDict* overrideTags, MList* sink, Fixed leaderWidth, char16_t leaderChar,
                            const LineDesc& line) {
    using namespace line_to_paths_detail;
    if (count <= 0 || !store_)
        return;
    // xOffset moves the start and shortens the room alike: offset 72 on a line at 10 with width
    // 300 starts at 82 with 228 left.
    const Fixed originX = xOffset + line.x;
    const Fixed originY = line.y;
    const Fixed available = line.width - xOffset;
    const FixedMatrix matrix = LineMatrixWithTransform(lineMatrix, line);
    // A segment of one character with a leader gets only the leader, drawn from the segment's
    // start.
    if (count == 1 && leaderChar != 0) {
        LineToPathsLeaderAt(offset, matrix, overrideTags, leaderWidth, leaderChar, sink, originX, originY);
        return;
    }
    OutputLine placed;
    PlaceForOutput(*this, offset, count, available, originX, originY, overrideTags, &placed);
    // Nothing laid out means no leader either.
    if (placed.laidOut < 1)
        return;
    if (IsDoubleByteMode() && IsVerticalText(overrideTags)) {
        // A vertical line: one character at a time along the line.
        VerticalLineToPaths(*this, offset, placed, matrix, overrideTags, vertical_line::CentreOffsetOf(line), sink);
        // The leader starts where the available width ends, not where the last glyph does.
        if (leaderChar != 0)
            LineToPathsLeaderAt(offset, matrix, overrideTags, leaderWidth, leaderChar, sink, originX + available,
                                originY);
        return;
    }
    // A Middle-East line goes in visual order; a run without a font gives
    // it none.
    std::vector<VisualChar> visual;
    if (IsRightToLeftEdition()) {
        if (!VisualLineOrder(*this, offset, placed, overrideTags, &visual))
            return;
        // Shaping comes before any glyph is made, because a letter may take over a neighbour that
        // stands elsewhere in the order. The whole text is passed since positions index the store.
        ShapeVisualLine(store_->Chars().data(), static_cast<int32_t>(store_->Chars().size()), &visual);
    }
    Pen pen{matrix, {}};
    pen.MoveTo(placed.penX, placed.penY);
    const int32_t lineEnd = offset + placed.laidOut;  // one past the line's last character
    int32_t at = offset;
    int32_t remaining = placed.laidOut;
    char16_t buffer[kOutlineChunk];
    if (IsRightToLeftEdition()) {
        // One character a pass, in visual order, each where the layout
        // puts it.
        const FixedMatrix glyphBase = matrix;
        for (const VisualChar& v : visual) {
            // The abort leaves by exception; elements already appended stay in the sink.
            if (CheckUserAbort())
                Raise(0, 0);
            CharFormat f;
            GetCharFormatAt(v.position, overrideTags, &f);
            OutputSpacing s;
            if (!OutputSpacingOf(f, placed, &s))
                continue;
            const char16_t c = store_->Chars()[static_cast<size_t>(v.position)];
            // Skipping needs no pen movement here, as each character is set from its own x.
            if (v.absorbed || IsLineWhiteSpace(c) || (IsHiddenHyphen(c) && v.position != lineEnd - 1))
                continue;
            OPtr<KVXFont> symbol;
            KVXFont* glyphFont = s.font;
            uint16_t code = 0;
            if (!f.Obj(tag::kInlineGraphic)) {
                // The Symbol fallback goes before the shaped form, and the shaped form before the
                // character's byte. A graphic keeps code 0, since its artwork is drawn instead.
                if (const uint8_t fallback = SymbolFallbackCode(s.font, c)) {
                    symbol = NewSymbolFont(s.size);
                    glyphFont = symbol.get();
                    code = fallback;
                } else if (v.shaped != 0) {
                    code = v.shaped;
                } else {
                    code = IsHiddenHyphen(c) ? 0xAD : VisualGlyphByte(c, v.rightToLeft, v.arabic);
                }
            }
            pen.MoveTo(placed.penX + v.x, placed.penY + FixedMul(placed.fitScale, s.shift));
            // Measured in the run's font before scaling, hence the multiplication by hscale. For
            // anything but an uncombined Hebrew point it is 0.
            const Fixed pairMove =
                FixedMul(HebrewPointPairAdvance(store_->Chars().data(), static_cast<int32_t>(store_->Chars().size()),
                                                v, s.font),
                         s.hscale);
            pen.Move(pairMove, 0);
            EmitGlyphElement(code, f, glyphFont, ScaledLinearPart(glyphBase, s.hscale, s.vscale), pen.at, sink, false);
            pen.Move(-pairMove, 0);
        }
        // Keeps the stored-order loop below from running; the pen is then put at the end of the
        // text, where a leader begins.
        remaining = 0;
        pen.MoveTo(placed.penX + JustifiedWidth(offset, placed.laidOut, overrideTags, placed.dist, false, false),
                   placed.penY);
    }
    // Each pass handles leading white space and at most one glyph, then fetches again from the
    // next position. For two spaces and "ab" the first pass takes three characters and the second
    // takes b.
    while (remaining > 0) {
        if (CheckUserAbort())
            Raise(0, 0);
        CharFormat f;
        int32_t runLength = GetCharFormatAt(at, overrideTags, &f);
        if (runLength <= 0)
            break;
        OutputSpacing s;
        // The characters are passed without moving the pen.
        if (!OutputSpacingOf(f, placed, &s)) {
            // A run without a font makes nothing; its characters are passed.
            const int32_t n = std::min(runLength, remaining);
            at += n;
            remaining -= n;
            continue;
        }
        runLength = std::min(runLength, remaining);
        Fixed kernAmount = 0;
        const int32_t got = store_->GetCharRun(at, buffer, std::min(runLength, kOutlineChunk), &kernAmount);
        if (got <= 0)
            break;
        // The kern belongs after the last character fetched. It is dropped below when the glyph
        // drawn is an earlier one, and a later pass fetches it again.
        Fixed kern = FixedMul(kernAmount, s.size);
        // Leading white space.
        int32_t i = 0;
        while (i < got && IsLineWhiteSpace(buffer[i]))
            ++i;
        if (i > 0)
            pen.Move(WhiteSpaceRunAdvance(buffer, i, s, placed.dist), 0);
        int32_t consumed = i;
        if (i < got) {
            const char16_t c = buffer[i];
            consumed = i + 1;
            if (i != got - 1)
                kern = 0;
            OPtr<KVXFont> symbol;
            KVXFont* glyphFont = s.font;
            uint16_t code = 0;
            char glyph[2] = {0, 0};
            int32_t glyphBytes = 0;  // the glyph's bytes when not a single code byte
            bool hasGlyph = true;
            Object* graphic = f.Obj(tag::kInlineGraphic);
            if (graphic) {
                code = 0;  // the graphic's artwork stands for the character
            } else if (const uint8_t fallback = SymbolFallbackCode(s.font, c)) {
                symbol = NewSymbolFont(s.size);
                glyphFont = symbol.get();
                code = fallback;
            } else if (IsHiddenHyphen(c)) {
                // A hidden hyphen is drawn only as the line's last character; elsewhere it takes
                // no width.
                hasGlyph = at + i == lineEnd - 1;
                code = 0xAD;
            } else {
                glyphBytes = GlyphCodeOf(c, s.font, &code, glyph);
            }
            if (hasGlyph) {
                const FixedMatrix glyphMatrix = ScaledLinearPart(matrix, s.hscale, s.vscale);
                const Fixed shift = FixedMul(placed.fitScale, s.shift);
                // The baseline shift holds for this glyph alone: the move after it takes the shift
                // back together with the advance, or later glyphs would drift off the line.
                pen.Move(0, shift);
                Fixed advance = 0;
                if (graphic) {
                    Fixed factor = GetTagFixed(graphic, tag::kGraphicHeightDivisor);
                    if (factor <= 0)
                        factor = kFixedOne;
                    // A graphic's advance follows the size: graphic size 20, size 12 and divisor
                    // 24 give 10.
                    advance = FixedMulDiv(GetTagFixed(graphic, tag::kGraphicSize), s.size, factor);
                } else if (glyphBytes == 2) {
                    advance = glyphFont->MeasureText(2, glyph);
                } else {
                    // Measured in glyphFont, which is Symbol for a fallback character, so the
                    // advance fits the glyph drawn.
                    const char byte = static_cast<char>(code);
                    advance = glyphFont->MeasureText(1, &byte);
                }
                EmitGlyphElement(code, f, glyphFont, glyphMatrix, pen.at, sink, false);
                // Only advance, kern and letter addition are scaled; the runarounds and the
                // justification amount are added as they are. Advance 6, kern -0.5, addition 0.5,
                // scale 2 and justification 0.25 move the pen by 12.25.
                Fixed dx = FixedMul(advance + kern + s.letterAdd, s.hscale);
                if (graphic)
                    dx += GetTagFixed(graphic, tag::kGraphicLeftRunaround) +
                          GetTagFixed(graphic, tag::kGraphicRightRunaround);
                dx += placed.dist.letter;
                pen.Move(dx, -shift);
            } else if (kern != 0) {
                pen.Move(FixedMul(kern, s.hscale), 0);
            }
        } else if (kern != 0) {
            pen.Move(FixedMul(kern, s.hscale), 0);
        }
        at += consumed;
        remaining -= consumed;
    }
    if (leaderChar != 0 && !IsDoubleByteMode()) {
        // In a right-to-left paragraph the leader fills the space to the left of the segment, so
        // it starts one leader width before the origin.
        if (IsRightToLeftEdition() && GetTagBool(overrideTags, tag::kRightToLeft)) {
            pen.MoveTo(originX - leaderWidth, originY);
        }
        EmitTabLeader(offset, matrix, overrideTags, leaderWidth, leaderChar, sink, pen.at);
    } else if (leaderChar != 0) {
        // In double-byte mode the leader starts at the end of the available width, not at the pen.
        LineToPathsLeaderAt(offset, matrix, overrideTags, leaderWidth, leaderChar, sink, originX + available,
                            originY);
    }
}

// Turns a point in line coordinates into the element coordinates EmitTabLeader expects. The matrix
// must already include the line's own transform.
void Paragraph::LineToPathsLeaderAt(int32_t offset, const FixedMatrix& lineMatrix, const VDict* overrideTags,
                                    Fixed leaderWidth, char16_t leaderChar, MList* sink, Fixed x, Fixed y) {
    using namespace line_to_paths_detail;
    const FixedPoint at = MtxTransformPoint(lineMatrix, x, y);
    EmitTabLeader(offset, lineMatrix, overrideTags, leaderWidth, leaderChar, sink, at);
}

// Fills leaderWidth from start with copies of the leader character, in the font, spacing and paint
// of the run at offset. Does nothing without a leader character, a positive width or a font.
void Paragraph::EmitTabLeader(int32_t offset, const FixedMatrix& lineMatrix, const VDict* overrideTags,
                              Fixed leaderWidth, char16_t leaderChar, MList* sink, FixedPoint start) {
    using namespace line_to_paths_detail;
    if (leaderChar == 0 || leaderWidth <= 0)
        return;
    OutputLine placed;
    // Only the format and fit scale are needed for OutputSpacingOf, so no line is laid out.
    GetParaFormatRecord(overrideTags, &placed.format);
    placed.fitScale = placed.format.FixedOf(tag::kTextScale);
    if (placed.fitScale == 0)
        placed.fitScale = kFixedOne;
    CharFormat f;
    GetCharFormatAt(std::clamp<int32_t>(offset, 0, Length()), overrideTags, &f);
    OutputSpacing s;
    if (!OutputSpacingOf(f, placed, &s))
        return;
    // The leader takes the run's paint, never its inline graphic.
    CharFormat paint = f;
    // With the graphic left in, EmitGlyphElement would draw its artwork in place of each leader
    // character.
    paint.Set(tag::kInlineGraphic, TagValue());
    Pen pen{lineMatrix, start};
    const Fixed scale = s.hscale;
    const FixedMatrix glyphMatrix = ScaledLinearPart(lineMatrix, scale, placed.fitScale);
    const Fixed shift = FixedMul(placed.fitScale, s.shift);
    pen.Move(0, shift);
    EmitRepeatedGlyph(leaderChar, paint, s.font, s.size, scale, s.letterAdd, s.wordAdd, leaderWidth, glyphMatrix,
                      &pen.at, lineMatrix, sink);
}

// Returns the number of copies and leaves the pen behind the last one; when it returns 0 early,
// the pen is unchanged. The leader is handled as a single-byte character.
int32_t Paragraph::EmitRepeatedGlyph(char16_t leaderChar, const CharFormat& format, KVXFont* font, Fixed size,
                                     Fixed scale, Fixed letterAdd, Fixed wordAdd, Fixed leaderWidth,
                                     const FixedMatrix& glyphMatrix, FixedPoint* at, const FixedMatrix& lineMatrix,
                                     MList* sink) {
    using namespace line_to_paths_detail;
    OPtr<KVXFont> symbol;
    KVXFont* glyphFont = font;
    uint16_t code = GlyphByte(leaderChar);
    if (const uint8_t fallback = SymbolFallbackCode(font, leaderChar)) {
        symbol = NewSymbolFont(size);
        glyphFont = symbol.get();
        code = fallback;
    }
    const char byte = static_cast<char>(code);
    const Fixed w = glyphFont->MeasureText(1, &byte);
    const Fixed unit = w + letterAdd + wordAdd;
    // Keeps both divisions below from a zero divisor and rules out a negative number of copies.
    if (scale <= 0 || unit <= 0)
        return 0;
    // The count is worked out before scaling, and what does not fill a whole copy goes in front,
    // so the copies end flush with the right edge. Width 100 at scale 2 is 50; with a unit of 6
    // that is 8 copies and a rest of 2, so the pen moves 4 and then 8 times 12, ending at 100.
    const Fixed width = FixedDiv(leaderWidth, scale);
    const int32_t copies = width / unit;
    const Fixed rest = width - copies * unit;
    Pen pen{lineMatrix, *at};
    pen.Move(FixedMul(rest, scale), 0);
    for (int32_t i = 0; i < copies; ++i) {
        // The result is not looked at: a copy that cannot be made leaves a gap of one unit and is
        // still counted.
        EmitGlyphElement(code, format, glyphFont, glyphMatrix, pen.at, sink, false);
        pen.Move(FixedMul(unit, scale), 0);
    }
    *at = pen.at;
    return copies;
}

}  // namespace iw
