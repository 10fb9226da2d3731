// The character-group walk of IPexIw60Callback: a composed text element
// handed to a plug-in as groups of at most 64 characters of one line that
// share one style, each with its start, its 8-bit characters, the matrix
// that places it and flags saying what changed since the group before. A
// writer shows one string per group and changes its state per flag.
//
// The walk reads the composed lines and lays each out as the PostScript
// writer does (PlaceForOutput and the paragraph's justified widths), so a
// group stands where its glyphs are drawn. Start and pen positions are in
// the group's text space: the line's coordinates divided by the scales that
// textMatrix carries.

#include <algorithm>
#include <cstring>

#include "Core/Db/Element.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/CallbackText.h"
#include "Core/Mutant/sdk/PexCallbacks.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/composition/TextFormatter.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineToPaths.h"
#include "text/lines/Paragraph.h"
#include "text/lines/VerticalLine.h"
#include "text/lines/VerticalWalk.h"

namespace iw {

namespace {

using namespace line_output;

constexpr int32_t kGroupChars = 64;
constexpr int32_t kLeaderChars = 256;
constexpr int32_t kStackEntries = 16;

// The process-wide matrix stack of the walk. Entry 0 is the identity after
// a reset; a push copies the top one level up. A push that would pass the
// sixteenth entry is refused and ends the walk.
struct MatrixStack {
    FixedMatrix entries[kStackEntries];
    int32_t depth = 0;
};
MatrixStack& Stack() {
    static MatrixStack stack;
    return stack;
}
void StackReset() {
    Stack().entries[0] = kIdentityMatrix;
    Stack().depth = 0;
}
FixedMatrix& StackTop() { return Stack().entries[Stack().depth]; }
bool StackPush() {
    MatrixStack& s = Stack();
    if (s.depth + 1 >= kStackEntries)
        return false;
    s.entries[s.depth + 1] = s.entries[s.depth];
    ++s.depth;
    return true;
}
void StackPop() {
    if (Stack().depth > 0)
        --Stack().depth;
}
// m applied before the top (the top maps m's result onward).
void StackConcat(const FixedMatrix& m) { MtxConcat(m, StackTop()); }

// Thrown when the stack is full: the walk ends with 0.
struct StackFull {};

// Pushes and concatenates m unless it is the identity; whether it did.
bool PushIfNotIdentity(const FixedMatrix& m) {
    if (m.flags & kMtxIdentity)
        return false;
    if (!StackPush())
        throw StackFull{};
    StackConcat(m);
    return true;
}

struct PopScope {
    bool pushed;
    ~PopScope() {
        if (pushed)
            StackPop();
    }
};

// The host's group buffer: one group (a leader's 256 characters, or 64
// characters of two bytes each) and its terminator.
char gGroupText[PEX_CHAR_GROUP_TEXT_MAX];
static_assert(PEX_CHAR_GROUP_TEXT_MAX > kLeaderChars && PEX_CHAR_GROUP_TEXT_MAX > 2 * kGroupChars);

void CopyLine(const LineDesc& d, PexCharGroupLine* out) {
    std::memset(out, 0, sizeof *out);
    std::memcpy(&out->matrix, &kIdentityMatrix, sizeof kIdentityMatrix);
    if (auto* xform = ObjectCast<Xform>(d.transform)) {
        const FixedMatrix m = xform->GetMatrix();
        std::memcpy(&out->matrix, &m, sizeof m);
        out->hasMatrix = 1;
    }
    out->box[0] = d.boxLeft;
    out->box[1] = d.boxBottom;
    out->box[2] = d.boxRight;
    out->box[3] = d.boxTop;
    out->x = d.x;
    out->baseline = d.y;
    out->width = d.width;
    out->firstChar = d.first;
    out->charCount = d.count;
    out->descent = d.descent;
    out->height = d.height;
    out->baselineStep = d.baselineStep;
    out->naturalWidth = d.naturalWidth;
    out->lineFlags = d.flags;
    out->kindB = d.kindB;
    out->kindA = d.kindA;
    out->leaderChar = uint16_t(d.leader);
}

// The record's matrices stand unaligned: they are copied, never bound.
FixedMatrix MatrixOf(const void* m) {
    FixedMatrix out;
    std::memcpy(&out, m, sizeof out);
    return out;
}

// The walk's font step: a new font when the record has none, a stale one,
// or one of another family or style; a new size when it differs.
void SetGroupFont(CharGroupRec* r, KVXFont* font, Fixed size) {
    auto* held = static_cast<Object*>(r->font);
    KVXFont* current = held && IsValidObject(held) ? ObjectCast<KVXFont>(held) : nullptr;
    const bool same = current && (current == font || (current->GetFamilyText() == font->GetFamilyText() &&
                                                      current->GetStyle() == font->GetStyle()));
    if (!same) {
        CbkKeepTillExit(font);
        r->font = font;
        r->fontChanged = 1;
    }
    if (size != r->pointSize) {
        r->pointSize = size;
        r->sizeChanged = 1;
    }
}

// What one call works on.
struct WalkContext {
    TextFormatter* formatter = nullptr;
    TString* story = nullptr;
    LineTable* lines = nullptr;
    const VDict* defaults = nullptr;
};

// The scales of a run with their common factor moved into the size, and
// what the matrix carries of them.
struct GroupScales {
    Fixed size = 0;
    Fixed h = kFixedOne, v = kFixedOne;            // after the common factor
    Fixed inMatrixH = kFixedOne, inMatrixV = kFixedOne;
};
GroupScales ScalesFor(CharGroupRec* r, const OutputSpacing& s) {
    GroupScales g;
    g.size = s.size;
    g.h = s.hscale != 0 ? s.hscale : kFixedOne;
    g.v = s.vscale != 0 ? s.vscale : kFixedOne;
    Fixed common = 0;
    if (g.h > kFixedOne && g.v > kFixedOne)
        common = std::min(g.h, g.v);
    else if (g.h < kFixedOne && g.v < kFixedOne)
        common = std::max(g.h, g.v);
    if (common > 0) {
        g.size = FixedMul(g.size, common);
        g.h = FixedDiv(g.h, common);
        g.v = FixedDiv(g.v, common);
    }
    g.inMatrixH = r->separateHorizontalScale ? kFixedOne : g.h;
    g.inMatrixV = r->separateVerticalScale ? kFixedOne : g.v;
    if (r->separateHorizontalScale && r->horizontalScale != g.h) {
        r->horizontalScale = g.h;
        r->horizontalScaleChanged = 1;
    }
    if (r->separateVerticalScale && r->verticalScale != g.v) {
        r->verticalScale = g.v;
        r->verticalScaleChanged = 1;
    }
    if (g.inMatrixH != kFixedOne || g.inMatrixV != kFixedOne) {
        FixedMatrix scale;
        MtxSetScale(scale, g.inMatrixH, g.inMatrixV);
        StackConcat(scale);
    }
    return g;
}

// The group's start in text space, startChanged when it does not continue
// the pen of the group before.
void SetStart(CharGroupRec* r, Fixed lineX, Fixed lineY, const GroupScales& g) {
    const Fixed x = FixedDiv(lineX, g.inMatrixH);
    const Fixed y = FixedDiv(lineY, g.inMatrixV);
    if (x != r->penX || y != r->penY)
        r->startChanged = 1;
    r->startX = x;
    r->startY = y;
}

// The end of every group: the matrix, the paints, the characters.
void FinishGroup(CharGroupRec* r, const CharFormat& f, int32_t length) {
    const FixedMatrix top = StackTop();
    if (!MtxEqual(top, MatrixOf(&r->textMatrix))) {
        std::memcpy(&r->textMatrix, &top, sizeof top);
        r->matrixChanged = 1;
    }
    callbacktextattrs_detail::FillCharAttrs(f, &r->charAttrs);
    if (r->charAttrs.stroke != r->strokeRef) {
        r->strokeRef = r->charAttrs.stroke;
        r->strokeChanged = 1;
    }
    if (r->charAttrs.fill != r->fillRef) {
        r->fillRef = r->charAttrs.fill;
        r->fillChanged = 1;
    }
    r->text = gGroupText;
    r->length = length;
}

// The spacing values of a run as the writers give them (glyph space).
void SetSpacing(CharGroupRec* r, const OutputLine& placed, const OutputSpacing& s) {
    const Fixed hscale = s.hscale != 0 ? s.hscale : kFixedOne;
    r->wordSpacing =
        r->wantWordSpacing ? FixedDiv(placed.dist.wordSpace, hscale) + FixedMul(placed.fitScale, s.wordAdd) : 0;
    r->charSpacing =
        r->wantCharSpacing ? FixedDiv(placed.dist.letter, hscale) + FixedMul(placed.fitScale, s.letterAdd) : 0;
    r->value76 = 0;
    r->value80 = 0;
}

// The baseline rise: reported apart, or moving the start.
Fixed RiseOf(CharGroupRec* r, const OutputLine& placed, const OutputSpacing& s) {
    const Fixed rise = FixedMul(placed.fitScale, s.shift);
    if (!r->separateRise)
        return rise;
    if (rise != r->rise) {
        r->rise = rise;
        r->riseChanged = 1;
    }
    return 0;
}

// The tab leader of a tab segment as one group: the leader character
// repeated over the tab's gap from the segment's end, as the PostScript
// writer fills it. False when nothing is left to report.
bool LeaderGroup(CharGroupRec* r, Paragraph& p, int32_t lineOffset, const LineDesc& d, Fixed gap,
                 char16_t leaderChar, bool leftward, const WalkContext& c) {
    OutputLine placed;
    p.GetParaFormatRecord(c.defaults, &placed.format);
    placed.fitScale = placed.format.FixedOf(tag::kTextScale);
    if (placed.fitScale == 0)
        placed.fitScale = kFixedOne;
    CharFormat f;
    p.GetCharFormatAt(std::clamp<int32_t>(lineOffset + d.count - 1, 0, p.Length()), c.defaults, &f);
    OutputSpacing s;
    if (!OutputSpacingOf(f, placed, &s) || s.hscale <= 0)
        return false;
    // A right-to-left font's rule leaders are set in Times.
    OPtr<KVXFont> times;
    if (IsRightToLeftEdition() && (leaderChar == u'_' || leaderChar == u'.' || leaderChar == u'-') &&
        s.font->IsRightToLeft()) {
        times = OPtr<KVXFont>(CreateKVXFont(classid::kKVXFont, MNameIntern("Times"), 0, s.size));
        if (times)
            s.font = times.get();
    }
    uint16_t code = 0;
    char bytes[2] = {0, 0};
    const int32_t n = GlyphCodeOf(leaderChar, s.font, &code, bytes);
    const Fixed unit = s.font->MeasureText(int16_t(n), bytes) + s.wordAdd + s.letterAdd;
    if (unit <= 0)
        return false;
    const Fixed width = FixedDiv(std::abs(gap), s.hscale);
    const int32_t copies = std::min(width / unit, kLeaderChars);
    const int32_t count = std::min(copies - r->leaderDone, kLeaderChars / n);
    if (count <= 0)
        return false;
    const Fixed rest = width - copies * unit;
    const GroupScales g = ScalesFor(r, s);
    SetGroupFont(r, s.font, g.size);
    SetSpacing(r, placed, s);
    const Fixed rise = RiseOf(r, placed, s);
    // Where the gap starts, as the writers put it: after the segment's
    // characters, or at the tab itself when the segment is the tab alone;
    // in a right-to-left paragraph the gap lies left of the segment.
    Fixed gapStart = d.count == 1 ? d.x : d.x + d.width;
    if (leftward && d.count != 1)
        gapStart = d.x - std::abs(gap);
    const Fixed startLine = gapStart + FixedMul(rest, s.hscale) + FixedMul(r->leaderDone * unit, s.hscale);
    SetStart(r, startLine, d.y + rise, g);
    int32_t at = 0;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t b = 0; b < n; ++b)
            gGroupText[at++] = bytes[b];
    gGroupText[at] = 0;
    r->leaderDone += count;
    r->penX = FixedDiv(startLine + FixedMul(count * unit, s.hscale), g.inMatrixH);
    r->penY = r->startY;
    FinishGroup(r, f, at);
    return true;
}

// One group of a vertical line (double-byte editions, vertical text) from
// the record's position, placed as the vertical line writers place the
// glyphs: each character a group of its own along the line, a double-byte
// character standing upright on the line's matrix turned a quarter turn,
// a single-byte one lying along the line (moved across to the line's
// middle when its run asks), and an upright run (a horizontal group) in
// chunks of at most 64 characters set across the line on the turned
// matrix. False when the line holds no more.
bool VerticalGroupOnLine(CharGroupRec* r, Paragraph& p, int32_t lineOffset, const LineDesc& d,
                         const WalkContext& c) {
    // Laid out over the line's whole count, its paragraph end included, as
    // the vertical writers lay it out (a paragraph's last line is not
    // spread over the line).
    OutputLine placed;
    PlaceForOutput(p, lineOffset, d.count, d.width, d.x, d.y, c.defaults, &placed);
    const int32_t paraStart = d.first - lineOffset;
    const int32_t laidEnd = d.first + std::max(placed.laidOut, 0);
    const Fixed centreOffset = vertical_line::CentreOffsetOf(d);
    FixedMatrix turn;
    MtxSetValues(turn, 0, kFixedOne, -kFixedOne, 0, 0, 0);
    bool done = false;
    // The characters of one group: their bytes in the group buffer.
    const auto bytesOf = [](char16_t ch, KVXFont* font, int32_t* at) {
        uint16_t code = 0;
        char bytes[2] = {0, 0};
        const int32_t n = IsHiddenHyphen(ch) ? (bytes[0] = char(0xAD), 1) : GlyphCodeOf(ch, font, &code, bytes);
        for (int32_t b = 0; b < n; ++b)
            gGroupText[(*at)++] = bytes[b];
        return n;
    };
    // The group's scales: h along the group's own baseline, v across it.
    const auto finish = [&](const CharFormat& f, const OutputSpacing& s, Fixed h, Fixed v, bool upright,
                            FixedPoint start, Fixed advance, int32_t length, int32_t next) {
        if (upright)
            StackConcat(turn);
        OutputSpacing along = s;
        along.hscale = h;
        along.vscale = v;
        const GroupScales g = ScalesFor(r, along);
        SetGroupFont(r, s.font, g.size);
        SetSpacing(r, placed, along);
        SetStart(r, start.x, start.y, g);
        r->penX = FixedDiv(start.x + advance, g.inMatrixH);
        r->penY = r->startY;
        r->position = next;
        FinishGroup(r, f, length);
        done = true;
    };
    const auto uprightRun = [&](int32_t at, int32_t remaining, Fixed alongX) -> int32_t {
        const auto chunkSink = [&](const vertical_line::UprightChunk& chunk, FixedPoint* pen) {
            const FixedPoint start = *pen;
            int32_t length = 0;
            int32_t shown = 0;
            for (int32_t i = 0; i < chunk.count; ++i) {
                const char16_t ch = chunk.chars[i];
                KVXFont* font = chunk.spacing->font;
                uint16_t code = 0;
                char bytes[2] = {0, 0};
                const int32_t n = GlyphCodeOf(ch, font, &code, bytes);
                pen->x += FixedMul(font->MeasureText(int16_t(n), bytes), chunk.scales.across) + chunk.letterAdd;
                if (IsLineWhiteSpace(ch) || (IsHiddenHyphen(ch) && chunk.at + i != chunk.runEnd - 1))
                    continue;
                if (!done && paraStart + chunk.at >= r->position) {
                    bytesOf(ch, font, &length);
                    ++shown;
                }
            }
            if (done || paraStart + chunk.at < r->position)
                return;
            gGroupText[length] = 0;
            if (shown == 0) {
                r->position = paraStart + chunk.at + chunk.count;
                return;
            }
            finish(*chunk.format, *chunk.spacing, chunk.scales.across, chunk.scales.across, true, start,
                   pen->x - start.x, length, paraStart + chunk.at + chunk.count);
        };
        return vertical_line::WalkUprightRun(p, at, remaining, placed, kIdentityMatrix, c.defaults, centreOffset, alongX,
                                             [](const CharFormat&) { return kGroupChars; }, chunkSink);
    };
    const auto character = [&](const vertical_line::VerticalChar& place) {
        if (done || paraStart + place.position < r->position)
            return;
        const char16_t ch = place.c;
        const int32_t next = paraStart + place.position + 1;
        if ((IsLineWhiteSpace(ch) && ch != 0xF1A0) || (IsHiddenHyphen(ch) && !place.lastOfLine)) {
            r->position = next;
            return;
        }
        const CharFormat& f = *place.format;
        const OutputSpacing& s = *place.spacing;
        const vertical_line::Scales& scales = place.scales;
        if (Object* graphic = f.Obj(tag::kInlineGraphic)) {
            Fixed factor = GetTagFixed(graphic, tag::kGraphicHeightDivisor);
            if (factor <= 0)
                factor = kFixedOne;
            const Fixed scale = FixedDiv(s.size, factor);
            FixedMatrix placeIt;
            MtxSetValues(placeIt, scale, 0, 0, scale, place.alongX, place.baselineY);
            StackConcat(placeIt);
            Object* group = GetTagObject(graphic, tag::kInlineGraphic);
            r->inlineGraphic = group ? reinterpret_cast<void*>(GetElemHandle(group, true)) : nullptr;
            r->hasInlineGraphic = 1;
            SetGroupFont(r, s.font, s.size);
            SetStart(r, place.alongX, place.baselineY, GroupScales{s.size});
            gGroupText[0] = 0;
            r->position = next;
            r->penX = r->startX;
            r->penY = r->startY;
            FinishGroup(r, f, 0);
            r->length = 1;
            done = true;
            return;
        }
        int32_t length = 0;
        const int32_t n = bytesOf(ch, s.font, &length);
        gGroupText[length] = 0;
        const Fixed width = s.font->MeasureText(int16_t(n), gGroupText);
        if (n == 2) {
            const FixedPoint pen = vertical_line::UprightGlyphPen(s.font, gGroupText, s.size, scales, centreOffset,
                                                                  place.alongX, place.baselineY);
            finish(f, s, scales.across, scales.along, true, pen, FixedMul(width, scales.across), length, next);
        } else {
            const Fixed across = vertical_line::CentringShift(f, s.size, scales.across, centreOffset);
            finish(f, s, scales.along, scales.across, false, FixedPoint{place.alongX, place.baselineY + across},
                   FixedMul(width, scales.along), length, next);
        }
    };
    vertical_line::WalkVerticalLine(p, lineOffset, placed, c.defaults, uprightRun, character);
    if (!done)
        r->position = std::max(r->position, laidEnd);
    return done;
}

// One group from the record's position on line d, or false when the line
// holds no more (the position is then past it).
bool GroupOnLine(CharGroupRec* r, const LineDesc& d, int32_t lineIndex, const WalkContext& c) {
    int32_t lineOffset = 0;
    Paragraph* p = c.story->FindParagraph(d.first, nullptr, &lineOffset);
    if (!p)
        return false;
    const int32_t paraStart = d.first - lineOffset;
    int32_t count = d.count;
    if ((d.flags & lineflag::kParagraphEnd) || lineOffset + count > p->Length())
        count = p->Length() - lineOffset;
    if (count <= 0)
        return false;
    OutputLine placed;
    PlaceForOutput(*p, lineOffset, count, d.width, d.x, d.y, c.defaults, &placed);
    {
        ParaFormat paraFormat;
        p->GetParaFormatRecord(c.defaults, &paraFormat);
        callbacktextattrs_detail::FillParaAttrs(paraFormat, &r->paraAttrs);
    }
    const int32_t laidEnd = d.first + std::max(placed.laidOut, 0);
    const std::u16string& chars = p->Chars();
    const auto charAt = [&](int32_t raw) { return chars[size_t(raw - paraStart)]; };
    const auto lineX = [&](int32_t raw) {
        return placed.penX + p->JustifiedWidth(lineOffset, raw - d.first, c.defaults, placed.dist, false, false);
    };
    r->position = std::max(r->position, d.first);
    const bool vertical = IsDoubleByteMode() && IsVerticalText(c.defaults);
    if (vertical && VerticalGroupOnLine(r, *p, lineOffset, d, c))
        return true;
    while (!vertical && r->position < laidEnd) {
        const int32_t position = r->position;
        CharFormat f;
        const int32_t run = p->GetCharFormatAt(position - paraStart, c.defaults, &f);
        if (run <= 0)
            break;
        const int32_t available = std::min(run, laidEnd - position);
        OutputSpacing s;
        if (!OutputSpacingOf(f, placed, &s)) {
            r->position += available;
            continue;
        }
        if (Object* graphic = f.Obj(tag::kInlineGraphic)) {
            // One character: the graphic placed at the pen, scaled from its
            // own size to the point size.
            Fixed factor = GetTagFixed(graphic, tag::kGraphicHeightDivisor);
            if (factor <= 0)
                factor = kFixedOne;
            const Fixed scale = FixedDiv(s.size, factor);
            FixedMatrix place;
            MtxSetValues(place, scale, 0, 0, scale, lineX(position) + GetTagFixed(graphic, tag::kGraphicLeftRunaround),
                         placed.penY + FixedMul(placed.fitScale, s.shift));
            StackConcat(place);
            Object* group = GetTagObject(graphic, tag::kInlineGraphic);
            r->inlineGraphic = group ? reinterpret_cast<void*>(GetElemHandle(group, true)) : nullptr;
            r->hasInlineGraphic = 1;
            SetGroupFont(r, s.font, s.size);
            const GroupScales unscaled{s.size};
            SetStart(r, lineX(position), placed.penY, unscaled);
            gGroupText[0] = 0;
            r->position = position + 1;
            r->penX = lineX(r->position);
            r->penY = placed.penY;
            FinishGroup(r, f, 0);
            r->length = 1;
            return true;
        }
        // White space at the start moves the start instead of being shown.
        int32_t first = position;
        while (first < position + available && IsLineWhiteSpace(charAt(first)))
            ++first;
        // The characters up to white space other than a space, the
        // character a manual kerning follows, or the group's limit; hidden
        // hyphens left out but at the end of the line.
        int32_t end = first;
        int32_t shown = 0;
        int32_t at = 0;
        while (end < position + available && shown < kGroupChars) {
            const char16_t ch = charAt(end);
            if (IsLineWhiteSpace(ch) && ch != 32 && ch != 0xF1A0)
                break;
            if (IsHiddenHyphen(ch) && end != laidEnd - 1) {
                ++end;
                continue;
            }
            uint16_t code = 0;
            char bytes[2] = {0, 0};
            const int32_t n = GlyphCodeOf(ch, s.font, &code, bytes);
            for (int32_t b = 0; b < n; ++b)
                gGroupText[at++] = bytes[b];
            ++shown;
            ++end;
            // Manual kerning after this character: the next group starts
            // after the gap.
            if (p->KernAt(end - 1 - paraStart) != 0)
                break;
        }
        gGroupText[at] = 0;
        // An Arabic font's characters are stored in logical order and
        // shown from the right.
        if (IsRightToLeftEdition() && s.font->IsArabic())
            std::reverse(gGroupText, gGroupText + at);
        if (shown == 0) {
            r->position = std::max(end, position + 1);
            continue;
        }
        const GroupScales g = ScalesFor(r, s);
        SetGroupFont(r, s.font, g.size);
        SetSpacing(r, placed, s);
        const Fixed rise = RiseOf(r, placed, s);
        // The manual kerning before the group's first character.
        const Fixed kern = first > paraStart ? p->KernAt(first - 1 - paraStart) : 0;
        if (kern != 0 && r->wantKerning) {
            r->hasKern = 1;
            r->kernPosition = first;
            r->kernAmount = FixedMul(FixedMul(kern, s.size), s.hscale);
        }
        SetStart(r, lineX(first), placed.penY + rise, g);
        r->position = end;
        r->penX = FixedDiv(lineX(end), g.inMatrixH);
        r->penY = r->startY;
        FinishGroup(r, f, at);
        return true;
    }
    // Past the characters: the tab's leader, when the segment has one. The
    // position stands past the segment's first character by now, also when
    // the layout took none of it (a segment that is the tab alone): the
    // walk reads a position of 0 as its start, and would begin the line,
    // and its leader, again and again.
    if (d.count > 0)
        r->position = std::max(r->position, d.first + 1);
    auto* block = ObjectCast<TextBlock>(c.formatter);
    if (block && ((d.flags & lineflag::kLeader) || (d.flags & lineflag::kTabSegment))) {
        char16_t leaderChar = 0;
        Fixed gap = block->TabGap(c.lines, lineIndex, c.lines->GetCount(), &leaderChar);
        // The right-to-left edition sets a tab's width by the paragraph's
        // direction: a right-to-left paragraph's next segment stands to the
        // left of this one, a left-to-right one's to the right; a segment on
        // the other side leaves no gap to fill.
        const bool leftward = IsRightToLeftEdition() && GetTagBool(c.defaults, tag::kRightToLeft);
        if (IsRightToLeftEdition() && gap != 0 && d.count != 1 && lineIndex + 1 < c.lines->GetCount()) {
            LineDesc next;
            c.lines->GetLine(lineIndex + 1, &next);
            if (leftward ? next.x >= d.x : next.x <= d.x)
                gap = 0;
        }
        if (leaderChar == 0 && d.leader != 0)
            leaderChar = char16_t(d.leader);
        if (gap != 0 && leaderChar != 0 && leaderChar != 32 &&
            LeaderGroup(r, *p, lineOffset, d, gap, leaderChar, leftward, c))
            return true;
    }
    r->position = std::max(r->position, d.first + d.count);
    return false;
}

int32_t InitCharGroupRec(::IPexIw60Callback* self, CharGroupRec* r) {
    if (!r || !self)
        return 0;
    void* made = nullptr;
    if (self->vtbl->QueryInterface(self, &PexIID_IPexIwMtx, &made) != 0 || !made)
        return 0;
    auto* mtx = static_cast<::IPexIwMtx*>(made);
    PexFixedMatrix identity;
    mtx->vtbl->MtxSetIdentity(mtx, &identity);
    std::memcpy(&r->textMatrix, &identity, sizeof identity);
    std::memcpy(&r->line.matrix, &identity, sizeof identity);
    mtx->vtbl->Release(mtx);
    made = nullptr;
    if (self->vtbl->QueryInterface(self, &PexIID_IPexIwCallback, &made) != 0 || !made)
        return 0;
    auto* cb = static_cast<::IPexIwCallback*>(made);
    cb->vtbl->IWIInitCharAttrs(cb, &r->charAttrs);
    cb->vtbl->IWIInitParaAttrs(cb, &r->paraAttrs);
    cb->vtbl->Release(cb);
    // The current line's position, extent and counts cleared, its flags 0,
    // its second kind byte 1.
    std::memset(&r->line.x, 0, 32);
    r->line.lineFlags = 0;
    r->line.kindB = 1;
    r->line.hasMatrix = 0;
    r->unitScale = kFixedOne;
    r->element = nullptr;
    r->position = 0;
    r->leaderDone = 0;
    r->lineIndex = 0;
    r->lineCount = 0;
    r->length = 0;
    r->value28 = 0;
    r->text = nullptr;
    r->startX = r->startY = r->penX = r->penY = 0;
    r->value52 = r->value56 = r->wordSpacing = r->value64 = r->charSpacing = r->value72 = 0;
    r->value76 = r->value80 = 0;
    r->strokeRef = r->fillRef = nullptr;
    r->inlineGraphic = nullptr;
    r->font = nullptr;
    r->value918 = 0;
    r->pointSize = 0;
    r->horizontalScale = kFixedOne;
    r->verticalScale = kFixedOne;
    r->rise = 0;
    std::memset(&r->hasKern, 0, size_t(&r->changed986 - reinterpret_cast<uint8_t*>(&r->hasKern)) + 1);
    r->kernAmountPtr = &r->kernAmount;
    r->kernPositionPtr = &r->kernPosition;
    r->reserved987[0] = r->reserved987[1] = 0;
    std::memset(&r->option989, 1, size_t(&r->separateRise - &r->option989) + 1);
    r->reserved1005 = 0;
    r->kernAmount = 0;
    r->value1012 = 0;
    r->kernPosition = 0;
    return 1;
}

int32_t CharGroupSetElem(::IPexIw60Callback*, CharGroupRec* r, ::ElemHandle element) {
    if (!r)
        return 0;
    r->element = element;
    r->value1006 = 0;
    return 1;
}

int32_t NextCharGroup(::IPexIw60Callback*, CharGroupRec* r) {
    if (!r)
        return 0;
    std::memset(&r->hasKern, 0, size_t(&r->changed986 - reinterpret_cast<uint8_t*>(&r->hasKern)) + 1);
    r->kernAmountPtr = &r->kernAmount;
    r->kernPositionPtr = &r->kernPosition;
    r->length = 0;
    StackReset();
    return CbkGuarded<int32_t>(0, [&]() -> int32_t {
        try {
            WalkContext c;
            c.formatter = ObjectCast<TextFormatter>(CbkResolveElem(
                reinterpret_cast<ElemHandleRecord*>(r->element), "IWITextElemGetNextCharGroup", kCbkRead));
            if (!c.formatter)
                return 0;
            FixedMatrix toPage = kIdentityMatrix;
            c.formatter->GetMatrix(&toPage, nullptr, true);
            const PopScope element{PushIfNotIdentity(toPage)};
            c.lines = c.formatter->Lines();
            c.story = c.formatter->GetText();
            c.defaults = ObjectCast<VDict>(GetTagObject(c.formatter, tag::kBlockAttrs));
            OPtr<VDict> fresh;
            if (auto* block = ObjectCast<TextBlock>(c.formatter))
                c.defaults = block->GetTextDefaults(&fresh);
            if (!c.lines || !c.story || !c.defaults)
                return 0;
            r->lineCount = c.lines->CountLines();
            if (r->lineIndex < 0 || r->lineIndex >= r->lineCount)
                return 0;
            LineDesc next;
            if (r->position == 0) {
                c.lines->GetLine(r->lineIndex, &next);
                CopyLine(next, &r->nextLine);
            }
            bool starting = r->position == 0;
            while (r->lineIndex < r->lineCount) {
                LineDesc d;
                c.lines->GetLine(r->lineIndex, &d);
                if (starting) {
                    r->line = r->nextLine;
                    r->position = d.first;
                    r->leaderDone = 0;
                    if (r->lineIndex + 1 < r->lineCount) {
                        c.lines->GetLine(r->lineIndex + 1, &next);
                        CopyLine(next, &r->nextLine);
                    }
                }
                const PopScope line{PushIfNotIdentity(MatrixOf(&r->line.matrix))};
                if (GroupOnLine(r, d, r->lineIndex, c))
                    return 1;
                r->value1006 = 0;
                ++r->lineIndex;
                starting = true;
            }
            return 0;
        } catch (const StackFull&) {
            return 0;
        }
    });
}

int32_t ReservedSlot4(::IPexIw60Callback*, void*) { return 1; }
int32_t ReservedSlot5(::IPexIw60Callback*, void*) { return 0; }
int32_t ReservedSlot6(::IPexIw60Callback*, void*, void*) { return 0; }

}  // namespace

int32_t CharGroupStackPushesForTesting(int32_t count) {
    StackReset();
    FixedMatrix shift;
    MtxSetTranslate(shift, kFixedOne, 0);
    int32_t taken = 0;
    try {
        for (int32_t i = 0; i < count; ++i) {
            PushIfNotIdentity(shift);
            ++taken;
        }
    } catch (const StackFull&) {
    }
    StackReset();
    return taken;
}

void FillIw60CharGroupSlots(IPexIw60CallbackVtbl& t) {
    t.IWIInitCharGroupRec = InitCharGroupRec;
    t.IWICharGroupSetElem = CharGroupSetElem;
    t.IWITextElemGetNextCharGroup = NextCharGroup;
    t.IWIReservedSlot4 = ReservedSlot4;
    t.IWIReservedSlot5 = ReservedSlot5;
    t.IWIReservedSlot6 = ReservedSlot6;
}

}  // namespace iw
