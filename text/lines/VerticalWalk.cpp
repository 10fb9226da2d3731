/*
 * Steps through a laid-out vertical line and hands each piece, with its place and scales, to the
 * caller's callbacks. WalkVerticalLine measures every position afresh from the line's start and
 * sends a character either to the character callback or, in group mode 2, to the upright run
 * callback, whose answer says how far to step. WalkUprightRun can serve as that callback's body:
 * it cuts the run into chunks and carries one pen through them.
 */
#include "text/lines/VerticalWalk.h"

#include <algorithm>
#include <string>

#include "Core/Object/VDict.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextBlok.h"
#include "text/content/FormatRecords.h"
#include "text/content/TextTagIds.h"

namespace iw::vertical_line {

int32_t WalkUprightRun(Paragraph& paragraph, int32_t at, int32_t remaining, const line_output::OutputLine& placed,
                       const FixedMatrix& lineMatrix, const VDict* overrideTags, Fixed centreOffset, Fixed alongX,
                       const UprightChunkLimit& limitOf, const UprightChunkSink& sink) {
    UprightRun run;
    if (!UprightRunAt(paragraph, at, remaining, overrideTags, &placed.format, centreOffset, alongX, placed.penY, &run))
        return 1;
    TextBlok* store = paragraph.GetText();
    const FixedMatrix upright = UprightMatrix(lineMatrix);
    FixedPoint pen = run.start;
    const int32_t end = at + run.drawn;
    char16_t buffer[line_output::kOutlineChunk];
    for (int32_t k = at; store && k < end;) {
        CharFormat f;
        const int32_t runLength = paragraph.GetCharFormatAt(k, overrideTags, &f);
        line_output::OutputSpacing s;
        if (runLength <= 0 || !line_output::OutputSpacingOf(f, placed, &s)) {
            ++k;
            continue;
        }
        UprightChunk chunk;
        chunk.scales = ScalesOf(f, placed.fitScale);
        // Across the line the glyphs take the scale across in both
        // directions; the spacing is the line's along it.
        chunk.letterAdd = FixedMul(s.letterAdd, chunk.scales.along) + placed.dist.letter;
        // An empty limitOf means the full chunk size. The outer min keeps a larger answer from
        // overrunning buffer.
        const int32_t limit = std::min(limitOf ? limitOf(f) : line_output::kOutlineChunk, line_output::kOutlineChunk);
        Fixed kernAmount = 0;
        const int32_t got = store->GetCharRun(k, buffer, std::min({end - k, runLength, limit}), &kernAmount);
        // Without this stop an empty read would leave k unchanged and the loop would not end.
        if (got <= 0)
            break;
        chunk.at = k;
        chunk.chars = buffer;
        chunk.count = got;
        chunk.runEnd = end;
        // The chunk points at locals of this pass, so a sink must copy whatever it keeps after
        // returning.
        chunk.format = &f;
        chunk.spacing = &s;
        chunk.upright = &upright;
        sink(chunk, &pen);
        // The kerning is a fraction of the size: -0.05 at size 20 and scale 0.5 moves the pen by
        // -0.5.
        pen.x += FixedMul(FixedMul(kernAmount, s.size), chunk.scales.across);
        k += got;
    }
    // This counts a closing separator and skipped characters too, so the caller steps over the
    // whole run.
    return run.consumed;
}

void WalkVerticalLine(Paragraph& paragraph, int32_t offset, const line_output::OutputLine& placed,
                      const VDict* overrideTags, const UprightRunSink& uprightRun, const VerticalCharSink& character) {
    const std::u16string& chars = paragraph.Chars();
    const int32_t lineEnd = std::min<int32_t>(offset + placed.laidOut, static_cast<int32_t>(chars.size()));
    for (int32_t at = offset; at < lineEnd;) {
        CharFormat f;
        if (paragraph.GetCharFormatAt(at, overrideTags, &f) <= 0)
            break;
        line_output::OutputSpacing s;
        if (!line_output::OutputSpacingOf(f, placed, &s)) {
            ++at;
            continue;
        }
        // Since the width is taken from the line's start, characters skipped above still hold
        // their space for those after them.
        const Fixed before = paragraph.JustifiedWidth(offset, at - offset, overrideTags, placed.dist, false, false);
        const Fixed alongX = placed.penX + before;
        if (f.Int(tag::kCjkGroupMode) == 2) {
            // The callback must answer at least 1, or the walk stays on this character.
            at += uprightRun(at, lineEnd - at, alongX);
            continue;
        }
        VerticalChar place;
        place.position = at;
        place.c = chars[static_cast<size_t>(at)];
        place.lastOfLine = at == lineEnd - 1;
        place.format = &f;
        place.spacing = &s;
        place.scales = ScalesOf(f, placed.fitScale);
        place.before = before;
        place.alongX = alongX;
        // The shift shrinks with the fit: a shift of 3 at fit scale 0.5 moves the baseline by 1.5.
        place.baselineY = placed.penY + FixedMul(placed.fitScale, s.shift);
        ++at;
        character(place);
    }
}

}  // namespace iw::vertical_line
