// Paragraph: the chunks of a composed line as run records, for writers that
// rebuild text in another format. Chunks are cut as the PostScript writer
// cuts them (at most 64 characters, 31 in the double-byte editions; at white
// space other than a space, at a hidden hyphen, around Symbol fallback
// characters), positioned by the line's layout, and handed to a callback;
// nothing is drawn or written.

#include "text/lines/LineRuns.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextBlok.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineToPaths.h"
#include "text/lines/VerticalLine.h"

namespace iw {

namespace line_runs_detail {

using namespace line_output;

// A line that holds nothing but U+2028 gives no records; in longer lines the character is handled
// as white space.
constexpr char16_t kLineSeparator = 0x2028;

}  // namespace line_runs_detail

// Lays the line out once through PlaceForOutput, then cuts it along one of three paths: vertical
// lines, the right-to-left edition, or the stored-order loop at the end. Each path hands its
// chunks to the report lambda, which fills a record and calls the callback. The result is the
// character count of the last chunk that counted, the laid-out length when no chunk was reported,
// and 0 when there is nothing to lay out.
int32_t Paragraph::EnumerateLineRuns(LineRunCallback callback, const FixedMatrix& lineMatrix, LineDesc* line,
                                     Fixed widthValue, const VDict* overrideTags, int32_t flags, void* user,
                                     Fixed centreOffset) {
    using namespace line_runs_detail;
    if (!line || !store_)
        return 0;
    // Either flag turns on writer treatment of spaces and hyphens, but the rotated mark further
    // down depends on kWriterMode alone.
    const bool writer = (flags & (line_runs::kWriterMode | line_runs::kOneByOne)) != 0;
    const int32_t offset = std::clamp<int32_t>(line->first, 0, Length());
    int32_t count = line->count;
    // With flag bit 2 set the stored count is ignored and the line runs to the paragraph's end. A
    // count reaching past the end is cut the same way: length 50, first 40 and count 20 give 10.
    if ((line->flags & 2) != 0 || offset + count > Length())
        count = Length() - offset;
    if (count <= 0)
        return 0;
    if (count == 1 && store_->Chars()[static_cast<size_t>(offset)] == kLineSeparator)
        return 0;
    // The paragraph's own spacing minimums, then the format with the overrides.
    ParaFormat own;
    // Read without the overrides. The record's word and letter minimums and its two Japanese
    // amounts come from here, while the optimum and maximum values come from the overridden format
    // in placed.
    GetParaFormatRecord(nullptr, &own);
    OutputLine placed;
    // The layout uses the line's own width. widthValue is only copied into the records and used
    // for the advance of a tab.
    PlaceForOutput(*this, offset, count, line->width, line->x, line->y, overrideTags, &placed);
    if (placed.laidOut < 1)
        return 0;
    const FixedMatrix matrix = LineMatrixWithTransform(lineMatrix, *line);
    const int32_t lineEnd = offset + placed.laidOut;
    // One character a chunk needs both the double-byte mode and the flag; in other editions
    // kOneByOne still switches writer mode on but leaves the chunk limit alone.
    const int32_t chunkLimit = (IsDoubleByteMode() && (flags & line_runs::kOneByOne)) ? 1 : ShowChunk();
    // True when a space is set differently from the letters around it, either by the format or by
    // justification. In writer mode it decides whether spaces become chunks of their own.
    const bool wordSpacing = placed.format.FixedOf(tag::kWordSpaceOpt) != placed.format.FixedOf(tag::kLetterSpaceOpt) ||
                             placed.dist.wordSpace != 0;
    OPtr<MName> symbolName(MNameIntern("Symbol"));
    int32_t at = offset;
    int32_t remaining = placed.laidOut;
    // Starts at the laid-out length, so a line whose characters are all passed over returns that
    // and not 0.
    int32_t lastCount = placed.laidOut;
    // The kern after the previous chunk, set at the end of each pass of the stored-order loop.
    // Vertical and right-to-left lines never set it and report 0.
    Fixed previousKern = 0;
    Fixed previousManualKern = 0;
    bool continuation = false;
    // GetCharRun is asked for up to chunkLimit characters into this buffer, so neither value of
    // ShowChunk may exceed kOutlineChunk.
    char16_t buffer[kOutlineChunk];
    // Reused for each chunk, and the record points straight into it. A callback that wants the
    // characters after it returns has to copy them.
    std::vector<char16_t> shown;
    // One record: the chunk's characters shown from x, before the width of
    // the text before it in the line.
    // Where a chunk of a vertical line stands, when not along the line from
    // (x, baseline) with the line's matrix.
    struct Placement {
        FixedMatrix matrix = kIdentityMatrix;
        Fixed x = 0, y = 0;
        Fixed scale = kFixedOne, crossScale = kFixedOne;
        bool special = false;
        bool rotated = false;
    };
    // Set only around the report calls of a vertical line. It points at a local of the loop there,
    // so it must go back to null before that local ends.
    const Placement* placement = nullptr;
    // Builds one record from the run's format and spacing and the placed line, passes it to the
    // callback if there is one, and returns the number of characters in the chunk. The record
    // lives only for the duration of the call.
    const auto report = [&](const CharFormat& f, const OutputSpacing& s, const std::vector<char16_t>& shown, Fixed x,
                            Fixed before, Fixed leadAdvance, bool fallback, Object* graphic, bool tabChunk,
                            bool endsLine) -> int16_t {
        LineRunRecord r;
        r.matrix = matrix;
        r.x = x;
        r.y = placed.penY;
        r.characters = shown.data();
        r.font = s.font;
        r.fontName = fallback ? symbolName.get() : MNameIntern(s.font->GetFamilyText());
        r.fill = f.Obj(tag::kTextFill);
        r.stroke = f.Obj(tag::kTextStroke);
        r.effect = f.Obj(tag::kTextEffect);
        r.tabTable = placed.format.Obj(tag::kTabTable);
        if (tabChunk) {
            // A tab fills what is left of widthValue: with 100 given and 30 of text before it, the
            // advance is 70. When the text already reaches past widthValue, the width of one space
            // is used instead.
            r.leadAdvance = widthValue - before;
            if (r.leadAdvance < 0)
                r.leadAdvance = s.spaceWidth;
        } else {
            r.leadAdvance = leadAdvance;
        }
        r.spaceWidth = FixedMul(placed.fitScale, s.spaceWidth);
        r.descent = line->height - LineAscent(*line);
        r.ascent = LineAscent(*line);
        r.lineScale = line->baselineStep;
        r.indentSum = FixedMul(placed.fitScale, placed.format.FixedOf(tag::kSpaceBefore) +
                                                    placed.format.FixedOf(tag::kSpaceAfter));
        r.firstValue = FixedMul(placed.fitScale, placed.format.FixedOf(tag::kFirstIndent));
        r.leftIndent = placed.format.FixedOf(tag::kLeftIndent);
        r.rightIndent = placed.format.FixedOf(tag::kRightIndent);
        // The justification amounts are line lengths, already free of the horizontal scale, so
        // they are divided by it to match the other spacing: a letter amount of 1.0 at scale 2.0
        // becomes 0.5. The substitute for zero keeps the division defined.
        const Fixed hscale = s.hscale != 0 ? s.hscale : kFixedOne;
        r.letterSpacing = FixedDiv(placed.dist.letter, hscale) + FixedMul(placed.fitScale, s.letterAdd);
        r.wordSpacing = FixedDiv(placed.dist.wordSpace, hscale) + FixedMul(placed.fitScale, s.wordAdd);
        r.scale = f.FixedOf(tag::kHorizontalScale) != 0 ? f.FixedOf(tag::kHorizontalScale) : kFixedOne;
        r.crossScale = kFixedOne;
        r.baselineShift = FixedMul(placed.fitScale, s.shift);
        r.previousKern = previousKern;
        r.previousManualKern = previousManualKern;
        r.size = FixedMul(placed.fitScale, s.size);
        if (graphic) {
            Fixed factor = GetTagFixed(graphic, tag::kGraphicHeightDivisor);
            if (factor <= 0)
                factor = kFixedOne;
            // An inline graphic reports a size derived from its width, at most 0.8 of the run's
            // size (0xCCCD in 16.16). With size 10, graphic size 10 and divisor 10 the width gives
            // (10 - 0.5) * 10 / 10 = 9.5, so the cap of 8 is reported. The fit scale set just
            // above is replaced, not applied.
            const Fixed width = FixedMulDiv(GetTagFixed(graphic, tag::kGraphicSize) - s.size / 20, s.size, factor);
            r.size = std::min(FixedMul(s.size, 0xCCCD), width);
        }
        r.widthValue = widthValue;
        r.wordMin = own.FixedOf(tag::kWordSpaceMin);
        r.wordOpt = placed.format.FixedOf(tag::kWordSpaceOpt);
        r.wordMax = placed.format.FixedOf(tag::kWordSpaceMax);
        r.letterMin = own.FixedOf(tag::kLetterSpaceMin);
        r.letterOpt = placed.format.FixedOf(tag::kLetterSpaceOpt);
        r.letterMax = placed.format.FixedOf(tag::kLetterSpaceMax);
        r.style = static_cast<int16_t>(s.font->GetStyle());
        r.alignment = static_cast<int16_t>(placed.format.Int(tag::kAlignment));
        // The double-byte editions report lines whose upright line ends are
        // asked for and that have no flush zone with alignment 6.
        if (IsDoubleByteMode() && (flags & line_runs::kUprightLineEnd) != 0 &&
            placed.format.FixedOf(tag::kFlushZone) == 0)
            r.alignment = 6;
        r.count = static_cast<int16_t>(shown.size());
        r.lineCount = static_cast<int16_t>(placed.laidOut);
        r.continuation = continuation ? 1 : 0;
        r.lineEnd = endsLine ? 1 : 0;
        r.fallback = fallback ? 1 : 0;
        // kAfterTab marks only the first record of the call, and that record keeps its ordinary
        // leadAdvance, because the tab's own width belongs to the segment before.
        r.tabChunk = tabChunk || (!continuation && (flags & line_runs::kAfterTab) != 0) ? 1 : 0;
        r.firstLine = ((flags & line_runs::kFirstLine) != 0 || (line->flags & 0x40) != 0) ? 1 : 0;
        r.has5625 = placed.format.Obj(tag::kHangingPunctuation) ? 1 : 0;
        r.naturalWidth = placed.measured;
        r.tracking = f.FixedOf(tag::kRangeKern);
        r.widthBefore = before;
        r.cjkOption5923 = HasTag(tags_.get(), tag::kJapaneseJustify) ? 1 : 0;
        r.vertical = IsDoubleByteMode() && IsVerticalText(overrideTags) ? 1 : 0;
        r.centreOffset = centreOffset;
        r.cjk6044 = own.FixedOf(tag::kJapaneseAmount1);
        r.cjk6052 = own.FixedOf(tag::kJapaneseAmount2);
        r.upright = f.Int(tag::kCjkGroupMode) == 2 ? 1 : 0;
        // Must come after the general assignments, since it replaces the matrix, position and
        // scale they set.
        if (placement) {
            r.matrix = placement->matrix;
            r.x = placement->x;
            r.y = placement->y;
            r.scale = placement->scale;
            r.crossScale = placement->crossScale;
            r.specialPosition = placement->special ? 1 : 0;
            r.rotated = placement->rotated ? 1 : 0;
        }
        if (callback)
            callback(r, user);
        return r.count;
    };
    // Upright runs (group mode 2) lie across the line and take one place along it; the other
    // characters go one at a time, each either standing upright or lying along the line.
    if (IsDoubleByteMode() && IsVerticalText(overrideTags)) {
        // A vertical line: one character a chunk along the line, each where
        // the painter sets it; an upright run in chunks across the line.
        const std::u16string& chars = store_->Chars();
        const FixedMatrix upright = vertical_line::UprightMatrix(matrix);
        const auto scaleOr1 = [](Fixed v) { return v != 0 ? v : kFixedOne; };
        for (int32_t k = offset; k < lineEnd;) {
            CharFormat f;
            if (GetCharFormatAt(k, overrideTags, &f) <= 0)
                break;
            OutputSpacing s;
            if (!OutputSpacingOf(f, placed, &s)) {
                ++k;
                continue;
            }
            // Measured afresh from the line's start for each character, so rounding does not build
            // up along the line.
            const Fixed before = JustifiedWidth(offset, k - offset, overrideTags, placed.dist, false, false);
            const Fixed alongX = placed.penX + before;
            const Fixed baselineY = placed.penY + FixedMul(placed.fitScale, s.shift);
            const vertical_line::Scales scales = vertical_line::ScalesOf(f, placed.fitScale);
            // On a vertical line the run's horizontal scale acts across the line and its vertical
            // scale along it. Neither includes the fit scale; that is in scales.
            const Fixed runAlong = scaleOr1(f.FixedOf(tag::kCjkVerticalScale));
            const Fixed runAcross = scaleOr1(f.FixedOf(tag::kHorizontalScale));
            Placement at;
            if (f.Int(tag::kCjkGroupMode) == 2) {
                vertical_line::UprightRun run;
                if (!vertical_line::UprightRunAt(*this, k, lineEnd - k, overrideTags, &placed.format, centreOffset,
                                                 alongX, placed.penY, &run)) {
                    ++k;
                    continue;
                }
                // Chunks of the run across the line, each from where the
                // glyphs before it end (their advances and the line's
                // letter allowance, as painted).
                const Fixed letterAdd = FixedMul(s.letterAdd, scales.along) + placed.dist.letter;
                at.matrix = upright;
                at.x = run.start.x;
                at.y = run.start.y;
                at.scale = runAcross;
                at.crossScale = runAcross;
                at.special = true;
                placement = &at;
                // drawn bounds what is reported, while k later moves on by consumed, so characters
                // the run takes up without drawing get no record.
                const int32_t end = k + run.drawn;
                for (int32_t j = k; j < end;) {
                    CharFormat g;
                    const int32_t length = GetCharFormatAt(j, overrideTags, &g);
                    OutputSpacing gs;
                    if (length <= 0 || !OutputSpacingOf(g, placed, &gs)) {
                        ++j;
                        continue;
                    }
                    const int32_t n = std::min({length, end - j, chunkLimit});
                    shown.clear();
                    Fixed width = 0;
                    for (int32_t i = j; i < j + n; ++i) {
                        const char16_t c = chars[static_cast<size_t>(i)];
                        // Passed-over characters add neither text nor width. A hidden hyphen
                        // counts only as the very last character of the line.
                        if (IsLineWhiteSpace(c) || (IsHiddenHyphen(c) && i != lineEnd - 1))
                            continue;
                        const char16_t shownChar = IsHiddenHyphen(c) && writer ? u'-' : c;
                        shown.push_back(shownChar);
                        uint16_t code = 0;
                        char bytes[2] = {0, 0};
                        // The hyphen is measured as '-' in both modes, so the width does not
                        // depend on what the record shows.
                        const int32_t nb = GlyphCodeOf(IsHiddenHyphen(c) ? u'-' : c, gs.font, &code, bytes);
                        width += FixedMul(gs.font->MeasureText(static_cast<int16_t>(nb), bytes), scales.across) +
                                 letterAdd;
                    }
                    // Both conditions are needed: the run must close the line, and this must be
                    // the run's last chunk.
                    const bool endsLine = k + run.consumed >= lineEnd && j + n >= end;
                    if (!shown.empty()) {
                        // Every chunk of the run gets the same widthBefore, since the run occupies
                        // one place along the line; what differs is at.x, which grows by the
                        // chunk's width after each report.
                        lastCount = report(g, gs, shown, alongX, before, 0, false, nullptr, false, endsLine);
                        continuation = true;
                    }
                    at.x += width;
                    j += n;
                }
                if ((flags & line_runs::kUprightLineEnd) && k + run.consumed >= lineEnd) {
                    // The line's end, after an upright run that ends it.
                    shown.clear();
                    // The result is dropped on purpose of the return value: lastCount keeps the
                    // size of the last chunk that had characters.
                    report(f, s, shown, alongX, before, 0, false, nullptr, false, true);
                }
                placement = nullptr;
                k += run.consumed;
                continue;
            }
            const char16_t c = chars[static_cast<size_t>(k)];
            // k moves on before any test, so each continue below still makes progress.
            const int32_t position = k++;
            if (IsLineWhiteSpace(c) || (IsHiddenHyphen(c) && position != lineEnd - 1))
                continue;
            Object* graphic = f.Obj(tag::kInlineGraphic);
            const uint8_t fallbackCode = graphic ? 0 : SymbolFallbackCode(s.font, c);
            shown.assign(1, fallbackCode ? char16_t(fallbackCode) : IsHiddenHyphen(c) && writer ? u'-' : c);
            // Uses the stored character and not the one in shown, as the glyph's bytes and its
            // form in the font depend on it.
            if (!fallbackCode && !graphic && vertical_line::StandsUpright(c, s.font)) {
                uint16_t code = 0;
                char bytes[2] = {0, 0};
                GlyphCodeOf(c, s.font, &code, bytes);
                const bool legacyVertical = (code >= 0xEB41 && code <= 0xEB42) || (code >= 0xEC9F && code <= 0xED96);
                at.rotated =
                    (flags & line_runs::kWriterMode) != 0 && !legacyVertical && s.font->VerticalFormGlyph(c) != 0;
                // The pen comes from the glyph's own bytes and both scales, which is why an
                // upright character is reported with its own x and y and the upright matrix.
                const FixedPoint pen =
                    vertical_line::UprightGlyphPen(s.font, bytes, s.size, scales, centreOffset, alongX, baselineY);
                at.matrix = upright;
                at.x = pen.x;
                at.y = pen.y;
                at.scale = runAcross;
                at.crossScale = runAlong;
                at.special = true;
            } else {
                // A character lying along the line keeps the line's matrix and is only shifted
                // across it to centre. Graphics are not shifted, and specialPosition is set only
                // when the shift is not zero.
                const Fixed across =
                    graphic ? 0 : vertical_line::CentringShift(f, s.size, scales.across, centreOffset);
                at.rotated = false;
                at.matrix = matrix;
                at.x = alongX;
                at.y = baselineY + across;
                at.scale = runAlong;
                at.crossScale = runAcross;
                at.special = across != 0;
            }
            placement = &at;
            lastCount = report(f, s, shown, alongX, before, 0, fallbackCode != 0, graphic, false,
                               position == lineEnd - 1);
            placement = nullptr;
            continuation = true;
        }
        return lastCount;
    }
    if (IsRightToLeftEdition()) {
        // The right-to-left edition: chunks of one style run and direction
        // in visual order, their characters as they stand from the left.
        std::vector<VisualChar> visual;
        if (!VisualLineOrder(*this, offset, placed, overrideTags, &visual))
            return 0;
        const std::u16string& chars = store_->Chars();
        for (size_t k = 0; k < visual.size();) {
            const VisualChar& v = visual[k];
            CharFormat f;
            const int32_t runLength = GetCharFormatAt(v.position, overrideTags, &f);
            OutputSpacing s;
            const char16_t c = chars[static_cast<size_t>(v.position)];
            // Spaces stay in the text here, but tabs, line ends and the wider spaces are stepped
            // over. Their widths are already in the x of the characters after them, so no position
            // is lost.
            if (!OutputSpacingOf(f, placed, &s) || (IsLineWhiteSpace(c) && c != 32 && c != 0xF1A0)) {
                ++k;
                continue;
            }
            // The chunk: the characters that follow in visual order inside
            // the same style run and direction (each the stored neighbour of
            // the one before it), up to white space other than a space.
            Object* graphic = f.Obj(tag::kInlineGraphic);
            (void)runLength;
            shown.clear();
            size_t n = k;
            int32_t previous = v.position;
            bool endsLine = false;
            // The limit counts shown characters and not positions, because a hidden hyphen inside
            // the line is passed without being shown.
            while (n < visual.size() && static_cast<int32_t>(shown.size()) < chunkLimit) {
                const VisualChar& w = visual[n];
                const char16_t d = chars[static_cast<size_t>(w.position)];
                if (n != k) {
                    // A right-to-left run stored at 4 to 6 is visited as 6, 5, 4, so the neighbour
                    // is previous - 1; left to right it is previous + 1. Any jump starts a new
                    // chunk.
                    if (graphic || w.rightToLeft != v.rightToLeft ||
                        w.position != previous + (v.rightToLeft ? -1 : 1) ||
                        (IsLineWhiteSpace(d) && d != 32 && d != 0xF1A0))
                        break;
                    CharFormat g;
                    GetCharFormatAt(w.position, overrideTags, &g);
                    // Only font, fill, stroke, effect and graphic split a chunk here; the spacing
                    // values in the record are those of its first character.
                    if (g.Obj(tag::kFont) != f.Obj(tag::kFont) || g.Obj(tag::kTextFill) != f.Obj(tag::kTextFill) ||
                        g.Obj(tag::kTextStroke) != f.Obj(tag::kTextStroke) ||
                        g.Obj(tag::kTextEffect) != f.Obj(tag::kTextEffect) || g.Obj(tag::kInlineGraphic))
                        break;
                }
                previous = w.position;
                // The stored last character can stand anywhere in visual order, so the chunk
                // marked as the line's end need not be the last one reported.
                endsLine = endsLine || w.position == lineEnd - 1;
                // A no-break space is handed over as a plain space when the font is a
                // right-to-left one.
                if (!IsHiddenHyphen(d))
                    shown.push_back(d == 0xA0 && s.font->IsRightToLeft() ? u' ' : d);
                else if (w.position == lineEnd - 1)
                    shown.push_back(writer ? u'-' : d);
                ++n;
            }
            if (!shown.empty()) {
                lastCount = report(f, s, shown, placed.penX + v.x, v.x, 0, false, graphic, false, endsLine);
                continuation = true;
            }
            // The first pass of the inner loop skips the break tests, so n is at least k + 1 and
            // the outer loop always advances.
            k = n;
        }
        return lastCount;
    }
    while (remaining > 0) {
        CharFormat f;
        const int32_t runLength = GetCharFormatAt(at, overrideTags, &f);
        if (runLength <= 0)
            break;
        OutputSpacing s;
        const bool hasFont = OutputSpacingOf(f, placed, &s);
        Object* graphic = f.Obj(tag::kInlineGraphic);
        // A chunk stays inside one format run, the laid-out part of the line and the chunk limit;
        // a graphic is a chunk by itself.
        int32_t chunk = std::min({runLength, remaining, chunkLimit});
        if (graphic)
            chunk = 1;
        Fixed kernAmount = 0;
        const int32_t got = store_->GetCharRun(at, buffer, chunk, &kernAmount);
        if (got <= 0)
            break;
        // Characters without a font are passed over without a record, but they still count in the
        // widths measured for later chunks.
        if (!hasFont) {
            at += got;
            remaining -= got;
            continue;
        }
        int32_t i = 0;
        // A tab matters only at the start of the buffer. One found later stops the scan below and
        // so opens the next pass.
        const bool tabChunk = buffer[0] == 9;
        if (tabChunk)
            i = 1;
        const int32_t leadStart = i;
        // Leading white space is stepped over; in writer mode with word
        // spacing the spaces stay in the chunk.
        while (i < got && IsLineWhiteSpace(buffer[i]) && buffer[i] != 9 &&
               !(writer && wordSpacing && (buffer[i] == 32 || buffer[i] == 0xF1A0)))
            ++i;
        const Fixed leadAdvance = WhiteSpaceRunAdvance(buffer + leadStart, i - leadStart, s, placed.dist);
        shown.clear();
        int32_t j = i;
        // The first character decides for the whole chunk, because a record carries one font name:
        // fallback characters are collected until one is not, and ordinary text stops before the
        // first fallback.
        const bool fallback = j < got && SymbolFallbackCode(s.font, buffer[j]) != 0;
        if (fallback) {
            while (j < got && SymbolFallbackCode(s.font, buffer[j]) != 0)
                shown.push_back(SymbolFallbackCode(s.font, buffer[j++]));
        } else {
            while (j < got) {
                const char16_t c = buffer[j];
                if (IsLineWhiteSpace(c) && !(c == 32 || c == 0xF1A0))
                    break;
                // With word spacing in writer mode "ab cd" gives "ab", " " and "cd": the space
                // ends the first chunk and then opens a pass of its own. Without it the three stay
                // one chunk.
                if (writer && wordSpacing && (c == 32 || c == 0xF1A0)) {
                    // A space is a chunk of its own, so that its spacing
                    // can be given apart.
                    if (j == i) {
                        shown.push_back(u' ');
                        ++j;
                    }
                    break;
                }
                if (SymbolFallbackCode(s.font, c) != 0)
                    break;
                if (IsHiddenHyphen(c)) {
                    // Inside the line, writer mode drops the hyphen and carries on, so the word
                    // stays whole. Otherwise it ends the chunk, and the next pass starts on it and
                    // steps over it.
                    if (at + j == lineEnd - 1) {
                        shown.push_back(writer ? u'-' : c);
                    } else if (!writer && j > i) {
                        break;  // the hidden hyphen ends the chunk
                    }
                    ++j;
                    continue;
                }
                shown.push_back(IsRightToLeftEdition() && c == 0xA0 && s.font->IsRightToLeft() ? u' ' : c);
                ++j;
            }
        }
        // Counts from the buffer's start, so the stepped-over white space or tab is included; the
        // minimum of 1 keeps the loop moving.
        const int32_t consumed = std::max(j, 1);
        if (writer && shown.empty() && !tabChunk) {
            // A chunk of white space only (a space typed into a run of its
            // own): nothing to hand over, but the line goes on after it; the
            // next chunk's start counts the space in the width before it.
            at += consumed;
            remaining -= consumed;
            continue;
        }
        // Measured up to the start of the pass, without the leading white space, so the chunk's x
        // adds leadAdvance to it.
        const Fixed before = JustifiedWidth(offset, at - offset, overrideTags, placed.dist, false, false);
        lastCount = report(f, s, shown, placed.penX + before + leadAdvance, before, leadAdvance, fallback, graphic,
                           tabChunk, at + consumed >= lineEnd);
        // The kern applies after the last character fetched, so it counts only if the chunk
        // reached that character. It is stored after the report because it belongs to the next
        // record; an amount of 0.05 at size 12 becomes 0.6.
        previousKern = j == got ? FixedMul(kernAmount, s.size) : 0;
        previousManualKern = j == got ? FixedMul(store_->ManualKernAfter(at + got - 1), s.size) : 0;
        continuation = true;
        at += consumed;
        remaining -= consumed;
    }
    return lastCount;
}

}  // namespace iw
