// Paragraph: line placement. A fitted line is aligned inside the available
// width, its surplus (or missing) width spread over letter gaps and word
// spaces (or, in the Japanese edition, over the CJK pair classes), hanging
// punctuation moved out of the margins, and the width of any part of the
// placed line answered for drawing and bounds.

#include <algorithm>

#include "Core/Object/CharSet.h"
#include "Core/Render/CIwFontScripts.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"
#include "text/content/CharClasses.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace line_placement_detail {

// Turns a fitted line into a start position, a trimmed character count and a Distribution of extra
// space. PlaceLine does the central work: it trims, measures, takes hangs off, then splits the
// slack between moving the line and spreading it. The additions it stores in the Distribution are
// read back by JustifiedWidth, which must see the same character range rules; cjkMode decides
// there between flat letter additions and ClassAddition. PlacedLineWidth and LineBounds keep no
// placement of their own but run PlaceLine again from the LineDesc, then clear the slack before
// asking for a width.
bool PlaceIsSoft(char16_t c) { return c == 173 || c == 31; }

// A scale of 0 counts as unset and leaves the value as it is, so an absent scale tag cannot
// collapse a width to nothing.
Fixed PlaceScaleBy(Fixed v, Fixed scale) { return scale == kFixedOne || scale == 0 ? v : FixedMul(v, scale); }

// The product is formed in 64 bits and pinned to the 32-bit range: 0x10000000 times 16 gives
// INT32_MAX instead of wrapping to 0.
Fixed PlaceMulInt(Fixed a, int64_t n) {
    return static_cast<Fixed>(std::clamp<int64_t>(static_cast<int64_t>(a) * n, INT32_MIN, INT32_MAX));
}

}  // namespace line_placement_detail

using namespace line_placement_detail;

// Gives each of the parts an equal share of *rest, held between low and high, and leaves in *rest
// what the limit refused, so calls can be chained in order of preference. With rest 100, 4 parts
// and high 10, the share is 10 and 60 stays for the next call. Without parts or rest the answer is
// 0 and *rest is untouched.
Fixed ClampShare(Fixed* rest, Fixed low, Fixed high, int32_t parts) {
    if (!rest || parts <= 0 || *rest == 0)
        return 0;
    Fixed share = *rest / parts;
    // A high of 0 turns a positive rest into a share of 0 and takes nothing off it, which is how
    // the shrink-only classes pass a surplus on.
    if (share > high) {
        share = high;
        *rest -= PlaceMulInt(high, parts);
    } else if (share < low) {
        share = low;
        *rest -= PlaceMulInt(low, parts);
    } else {
        *rest = 0;
    }
    // Within the limits the rest is cleared although the division truncates: 10 over 4 parts gives
    // 2 each, and the odd 2 units are dropped.
    return share;
}

// Outside cjkMode the pair class plays no part. Inside it the class numbers and the array indexes
// differ: class 4 reads entry 0, classes 2 and 3 read entry 1, class 5 entry 2 and class 6 entry
// 3, matching the order in which DistributeCjkSlack fills them.
Fixed ClassAddition(const Distribution& distribution, int32_t pairClass) {
    if (!distribution.cjkMode)
        return distribution.letter;
    Fixed add = 0;
    switch (pairClass) {
    case 1: add = distribution.letter; break;
    case 2: add = distribution.classAdditions[1]; break;
    case 3: add = 2 * distribution.classAdditions[1]; break;
    case 4: add = distribution.classAdditions[0]; break;
    case 5: add = distribution.classAdditions[2]; break;
    case 6: add = distribution.classAdditions[3]; break;
    default: break;
    }
    // The remainder goes to every class, even one without an addition of its own, because it was
    // divided over all gaps of the line.
    return add + distribution.cjkRemainder;
}

// Both outputs are written on every path, as 0 when there is no table, no text or a start outside
// the paragraph. A soft first character has no left hang; the right hang is taken from the last
// character that lies inside the text.
void Paragraph::LineHangs(Object* hangTable, const VDict* containerTags, int32_t lineStart, int32_t count,
                          Fixed* left, Fixed* right, const ParaFormat* paraFormat) const {
    Fixed l = 0, r = 0;
    if (hangTable && store_ && count > 0 && lineStart >= 0 && lineStart < Length()) {
        if (!PlaceIsSoft(store_->Chars()[static_cast<size_t>(lineStart)]))
            l = UsesLineStartRule() ? LineStartAmount(containerTags, lineStart, paraFormat)
                                    : HangAmount(hangTable, containerTags, lineStart, paraFormat);
        r = HangAmount(hangTable, containerTags, std::min(lineStart + count, Length()) - 1, paraFormat);
    }
    if (left)
        *left = l;
    if (right)
        *right = r;
}

// Offers the slack to one kind of gap after another, each call of ClampShare taking what its
// limits allow. The order of the calls is therefore the order of preference: word spaces, the pair
// classes, then letter gaps. It expects a freshly reset Distribution, since an entry skipped by a
// switch is not written here.
void Paragraph::DistributeCjkSlack(int32_t lineStart, int32_t count, Fixed slack, const ParaFormat& format,
                                   Distribution* distribution, const VDict* containerTags) const {
    if (!distribution || !store_)
        return;
    blok::CjkClassCounts counts;
    store_->CountCjkClasses(lineStart, count, &counts, true);
    // The format of the line's first character supplies the space width and em for the whole line,
    // also when later runs differ in size.
    CharFormat f;
    GetCharFormatAt(lineStart, containerTags, &f);
    auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont));
    const Fixed scale = format.FixedOf(tag::kTextScale);
    const Fixed hscale = f.FixedOf(tag::kHorizontalScale);
    const Fixed unit = PlaceScaleBy(PlaceScaleBy(SpaceWidth(font), scale), hscale);
    const Fixed em = PlaceScaleBy(PlaceScaleBy(font ? font->GetSize() : 0, scale), hscale);
    Fixed rest = slack;
    const Fixed wMin = format.FixedOf(tag::kWordSpaceMin), wOpt = format.FixedOf(tag::kWordSpaceOpt),
                wMax = format.FixedOf(tag::kWordSpaceMax);
    const Fixed lMin = format.FixedOf(tag::kLetterSpaceMin), lOpt = format.FixedOf(tag::kLetterSpaceOpt),
                lMax = format.FixedOf(tag::kLetterSpaceMax);
    // The limits are distances from the optimum, since the line was measured at its optimum
    // spacing: with a minimum of 0.75, an optimum of 1 and a maximum of 1.5, a space may lose a
    // quarter or gain half of its unit.
    distribution->wordSpace =
        ClampShare(&rest, -FixedMul(wOpt - wMin, unit), FixedMul(wMax - wOpt, unit), counts.spaces);
    // With an em of 1000, class 4 may give up 500 and classes 2 and 3 may give up 250, neither may
    // grow; class 5 moves between -125 and 250, and class 6 only grows, up to 250.
    if (GetTagInt(tags_.get(), tag::kJapaneseSwitch1) == 0)
        distribution->classAdditions[0] = ClampShare(&rest, -em / 2, 0, counts.pairs[4]);
    distribution->classAdditions[1] = ClampShare(&rest, -em / 4, 0, counts.pairs[2] + counts.pairs[3]);
    if (GetTagInt(tags_.get(), tag::kJapaneseSwitch2) == 0)
        distribution->classAdditions[2] = ClampShare(&rest, -em / 8, em / 4, counts.pairs[5]);
    distribution->classAdditions[3] = ClampShare(&rest, 0, em / 4, counts.pairs[6]);
    const int32_t characters = count - counts.softHyphens;
    const int32_t gaps = characters - 1;
    distribution->letter = ClampShare(&rest, -FixedMul(lOpt - lMin, unit), FixedMul(lMax - lOpt, unit), gaps);
    // What no limit would take is still placed, so the line reaches its width. With fewer than two
    // characters there is no gap to divide by, and the letter addition carries it; otherwise each
    // gap gets an equal part beyond the limits.
    if (rest != 0) {
        if (characters < 2)
            distribution->letter += rest;
        else
            distribution->cjkRemainder = rest / gaps;
    }
    distribution->cjkMode = true;
    // PlacedLineWidth and LineBounds use the natural width as it stands unless this flag is set,
    // so any nonzero addition has to raise it.
    distribution->adjusting = distribution->wordSpace != 0 || distribution->letter != 0 ||
                              distribution->cjkRemainder != 0 || distribution->classAdditions[0] != 0 ||
                              distribution->classAdditions[1] != 0 || distribution->classAdditions[2] != 0 ||
                              distribution->classAdditions[3] != 0;
}

// Answers the count left after trimming, moves *x to where the line starts and fills the
// distribution. The pointers x, distribution and measuredWidth may be null. A nonzero
// *measuredWidth is used instead of measuring; a zero one is filled in, so a caller can keep it
// for the next call.
int32_t Paragraph::PlaceLine(int32_t lineStart, int32_t count, const ParaFormat& format, const VDict* containerTags,
                             Fixed width, Fixed* x, Distribution* distribution, Fixed* measuredWidth,
                             const LineDesc* rightToLeft) const {
    Distribution local;
    Distribution& dist = distribution ? *distribution : local;
    dist = Distribution();
    Fixed px = x ? *x : 0;
    bool lastLine = false;
    lineStart = std::clamp(lineStart, 0, Length());
    count = std::max(count, 0);
    // The last line is recognised only by a count that runs past the text: with a length of 10, a
    // line from 8 with count 3 is cut to 2 and is the last, while one with count 2 is not.
    if (lineStart + count > Length()) {
        count = Length() - lineStart;
        lastLine = true;
    }
    // Trailing spaces take no part; a tab is dropped and ends the dropping.
    while (count > 0 && store_) {
        const char16_t c = store_->Chars()[static_cast<size_t>(lineStart + count - 1)];
        if (!IsSpaceChar(c))
            break;
        --count;
        if (c == 9)
            break;
    }
    Fixed measured = 0;
    if (count > 0) {
        if (measuredWidth && *measuredWidth != 0) {
            measured = *measuredWidth;
        } else {
            Fixed after = 0;
            measured = MeasureChars(lineStart, count, containerTags, nullptr, nullptr, &after, &format) - after;
            // Stored before the hangs come off, so the kept width includes the hanging characters
            // and a later call can subtract them again.
            if (measuredWidth)
                *measuredWidth = measured;
        }
    }
    // A horizontal group at the start of a vertical line does not hang.
    bool groupAtStart = false;
    if (count > 0 && IsDoubleByteMode() && IsVerticalText(containerTags)) {
        CharFormat f;
        GetCharFormatAt(lineStart, containerTags, &f);
        groupAtStart = f.Int(tag::kCjkGroupMode) == 2;
    }
    if (Object* hangTable = format.Obj(tag::kHangingPunctuation); hangTable && count > 0 && !groupAtStart) {
        Fixed left = 0, right = 0;
        LineHangs(hangTable, containerTags, lineStart, count, &left, &right, &format);
        // A left hang pulls the start out of the margin, and both hangs free room inside the
        // width. For a width of 1000, a measure of 980 and hangs of 10 and 20, the line starts 10
        // earlier and has a slack of 50.
        px -= left;
        dist.leftHang = left;
        measured -= left + right;
    } else if (!hangTable && count > 0 && !groupAtStart && UsesLineStartRule()) {
        // The Japanese line-start rule: a half-width opening bracket starts
        // the line as a left hang.
        const Fixed left = LineStartAmount(containerTags, lineStart, &format);
        px -= left;
        dist.leftHang = left;
        measured -= left;
    }
    // Negative when the line is wider than its room.
    const Fixed slack = width - measured;
    const Fixed flushLimit = FixedMul(format.FixedOf(tag::kFlushZone), width);
    int32_t alignment = format.Int(tag::kAlignment);
    // Alignment 3 is justified. With a flush zone of 0.9 and a width of 1000, a last line
    // measuring 850 falls back to alignment 0, while one of 920 is stretched like the others.
    if (alignment == 3 && lastLine && measured < flushLimit)
        alignment = 0;
    Fixed spread = slack;
    // A line that is not justified keeps its positive slack as white space, but an overfull one is
    // still squeezed by its whole negative slack.
    if (alignment != 3) {
        if (slack >= 0)
            spread = 0;
        const Fixed ragged = format.FixedOf(tag::kRaggedWidth);
        if (ragged > 0 && (!lastLine || measured >= flushLimit)) {
            // A ragged width sets the least part of the width a line should fill. At 0.75 of 1000
            // up to 250 may stay empty, so a line of 600 with slack 400 spreads 150 and comes to
            // 750.
            const Fixed limit = std::max<Fixed>(0, FixedMul(width, kFixedOne - ragged));
            if (limit < slack)
                spread = slack - limit;
        }
    }
    // Only the slack that was not spread moves the line: all of it for alignment 1, half for
    // alignment 2. An overfull line spreads everything and so does not move.
    if (alignment == 1)
        px += slack - spread;
    else if (alignment == 2)
        px += (slack - spread) >> 1;
    if (count > 0 && spread != 0) {
        // The pair classes are used only if the edition, the paragraph's tag and at least one
        // double-byte character in the line all call for them; otherwise DistributeSlack does the
        // work.
        if (IsJapaneseEdition() && GetTagInt(tags_.get(), tag::kJapaneseJustify) != 0 && store_ &&
            store_->HasDoubleByte(lineStart, count))
            DistributeCjkSlack(lineStart, count, spread, format, &dist, containerTags);
        else
            DistributeSlack(lineStart, count, spread, format, &dist, containerTags);
    }
    dist.slack = slack;
    // This has to follow both the alignment and the distribution, since it rewrites their
    // additions and may shift px again. It receives the line's full count, not the trimmed one,
    // and an answer of 0 empties the line.
    if (IsRightToLeftEdition() && rightToLeft && count > 0 &&
        RedistributeRightToLeft(lineStart, rightToLeft->count, alignment, spread, containerTags, &dist, &px) == 0)
        count = 0;
    if (x)
        *x = px;
    return count;
}

// Reworks additions already made for the line and answers the character count after its own
// trimming, or 0 when nothing but spaces is left. Lines that are neither purely Arabic without
// points nor pointed without Arabic keep their additions.
int32_t Paragraph::RedistributeRightToLeft(int32_t lineStart, int32_t lineCount, int32_t alignment, Fixed spread,
                                           const VDict* containerTags, Distribution* dist, Fixed* x) const {
    if (!store_ || !dist || !x)
        return 0;
    const std::u16string& chars = store_->Chars();
    int32_t n = std::clamp<int32_t>(lineCount, 0, std::max(Length() - lineStart, 0));
    while (n > 0) {
        const char16_t c = chars[static_cast<size_t>(lineStart + n - 1)];
        if (!IsSpaceChar(c))
            break;
        --n;
        if (c == 9)
            break;
    }
    if (n <= 0)
        return 0;
    // Arabic runs give their tracking to the word spaces; the Hebrew points
    // of other right-to-left runs take no letter addition.
    bool arabic = false;
    int64_t trackingSum = 0;
    int32_t rtlChars = 0, points = 0;
    Fixed lastTracking = 0, lastRunTracking = 0;
    for (int32_t at = lineStart, left = n; left > 0;) {
        CharFormat f;
        int32_t k = GetCharFormatAt(at, containerTags, &f);
        // At least one character is taken per step so the loop always ends, and no more than the
        // line has left, since a run can go on past it.
        k = std::clamp(k, 1, left);
        auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont));
        const Fixed size = font ? font->GetSize() : 0;
        const Fixed tracking = FixedMul(f.FixedOf(tag::kRangeKern), size);
        lastTracking = tracking;
        lastRunTracking = f.FixedOf(tag::kRangeKern);
        if (font && font->IsArabic()) {
            arabic = true;
            trackingSum += static_cast<int64_t>(tracking) * k;
        } else if (font && font->IsRightToLeft()) {
            rtlChars += k;
            for (int32_t i = at; i < at + k; ++i)
                if (IsHebrewPoint(WCharToByte(chars[static_cast<size_t>(i)])))
                    ++points;
        }
        at += k;
        left -= k;
    }
    int32_t words = store_->CountWordGaps(lineStart, n, nullptr, nullptr);
    // A line of one Arabic character among other right-to-left ones has no
    // gap to spread its tracking over: it spreads nothing.
    const int32_t tGaps = n - rtlChars - 1;
    // The last character has no gap after it, so its tracking is taken off first. Ten Arabic
    // characters tracked by 5 sum to 50; less 5 and over 9 gaps this gives 5 a gap.
    const Fixed perGap = trackingSum != 0 && tGaps > 0
                             ? static_cast<Fixed>(std::clamp<int64_t>((trackingSum - lastTracking) / tGaps, INT32_MIN,
                                                                      INT32_MAX))
                             : 0;
    const bool justified = alignment == 3;
    if (arabic && points == 0) {
        if ((spread < 0 || (spread > 0 && justified)) && words > 1) {
            // The width of all letter additions moves into the word gaps: a letter addition of 4
            // over 11 characters is 40, which adds 20 to each of the two gaps between three words.
            dist->wordSpace += PlaceMulInt(dist->letter, n - 1) / (words - 1);
            dist->letter = 0;
            dist->adjusting = false;
        } else if ((spread < 0 && words <= 1) || (spread > 0 && !justified)) {
            dist->letter = dist->wordSpace = dist->cjk = 0;
            dist->adjusting = false;
        } else if (spread > 0 && justified && words <= 1) {
            *x += PlaceMulInt(dist->letter, n - 1);
        }
        if (words == n)
            words -= 1;
        if (words > 1) {
            dist->wordSpace += PlaceMulInt(perGap, tGaps) / (words - 1);
        } else if (lastRunTracking > 0) {
            dist->wordSpace = 0;
            const Fixed shift = PlaceMulInt(perGap + dist->letter, n - 1);
            if (alignment == 1 || justified)
                *x += shift;
            else if (alignment == 2)
                *x += shift / 2;
        }
        // Whichever branch ran, an Arabic line leaves here without a letter addition; its value
        // must have been used before this.
        dist->letter = 0;
    } else if (!arabic && points > 0) {
        // The same total is shared by the gaps that remain once the points are left out. With 10
        // characters, 2 points and an addition of 14, the 126 units over 7 gaps become 18 each.
        const int32_t m = n - points - 1;
        if (m > 0 && spread != 0)
            dist->letter = static_cast<Fixed>(static_cast<int64_t>(n - 1) * dist->letter / m);
    }
    return n;
}

// Adds the distribution's additions to the natural width of any part of a line. With trimFlag one
// soft last character is left out; with endFlag the addition after the last character and the
// stored slack come off, or half of each when both flags are set. The sum runs in 64 bits and is
// clamped only at the end.
Fixed Paragraph::JustifiedWidth(int32_t offset, int32_t count, const VDict* containerTags,
                                const Distribution& distribution, bool trimFlag, bool endFlag) const {
    if (!store_ || count <= 0)
        return 0;
    offset = std::clamp(offset, 0, Length());
    int32_t n = std::min(count, Length() - offset);
    if (trimFlag && n > 0 && PlaceIsSoft(store_->Chars()[static_cast<size_t>(offset + n - 1)]))
        --n;
    int64_t total = MeasureChars(offset, n, containerTags, nullptr, nullptr, nullptr, nullptr);
    if (n <= 0)
        return static_cast<Fixed>(total);
    const bool lastDoubleByte =
        IsDoubleByteMode() && IsDbcsChar(store_->Chars()[static_cast<size_t>(offset + n - 1)], GetSystemCharset());
    if (!distribution.cjkMode) {
        int32_t soft = 0, cjk = 0;
        const int32_t gaps = store_->CountWordGaps(offset, n, &soft, &cjk) - 1;
        // The gap count leaves the last character out; a double-byte last
        // character still takes the double-byte addition, as painting gives
        // it (a caret after it stands where the next glyph is painted).
        if (lastDoubleByte)
            ++cjk;
        total += static_cast<int64_t>(gaps) * distribution.wordSpace;
        total += static_cast<int64_t>(cjk) * distribution.cjk;
        // Each character takes either the double-byte or the letter addition, and soft ones
        // neither: of 10 characters with 1 soft and 3 double-byte, 6 take the letter addition.
        total += static_cast<int64_t>(n - soft - cjk) * distribution.letter;
    } else {
        // Each character takes the addition of the pair class it forms with
        // the next one.
        const std::u16string& chars = store_->Chars();
        for (int32_t i = offset; i < offset + n; ++i) {
            if (PlaceIsSoft(chars[static_cast<size_t>(i)]))
                continue;
            const int32_t left = blok::CjkRunClass(chars[static_cast<size_t>(i)]);
            // The neighbour is looked up beyond the measured part, as far as the text goes, so a
            // part gets the same additions alone as inside a longer piece.
            const int32_t right = i + 1 < Length() ? blok::CjkRunClass(chars[static_cast<size_t>(i) + 1]) : 0;
            total += ClassAddition(distribution, blok::CjkPairClass(left, right));
            if (chars[static_cast<size_t>(i)] == 32)
                total += distribution.wordSpace;
        }
    }
    if (endFlag) {
        // The amount taken off has to match what the last character was given above, which for a
        // double-byte one outside cjkMode is the double-byte addition.
        const Fixed lastAddition = !distribution.cjkMode && lastDoubleByte ? distribution.cjk : distribution.letter;
        const Fixed letter = trimFlag ? lastAddition / 2 : lastAddition;
        const Fixed slack = trimFlag ? distribution.slack / 2 : distribution.slack;
        total -= letter;
        total -= slack;
    }
    return static_cast<Fixed>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

// Replays the placement on copies, so the const line is not changed and a width measured here is
// not kept. A line without characters answers 0.
Fixed Paragraph::PlacedLineWidth(const LineDesc& line, const VDict* containerTags,
                                 const ParagraphRecord& record) const {
    const int32_t lineStart = line.first - record.start;
    if (line.count < 1)
        return 0;
    ParaFormat own;
    const ParaFormat* format = record.format;
    if (!format) {
        GetParaFormatRecord(containerTags, &own);
        format = &own;
    }
    Fixed px = line.x;
    Distribution distribution;
    Fixed natural = line.naturalWidth;
    const int32_t n =
        PlaceLine(lineStart, line.count, *format, containerTags, line.width, &px, &distribution, &natural, &line);
    // The count has to be checked here: when trimming leaves nothing, PlaceLine does not touch the
    // natural width, which would still hold the line's stored value.
    if (!distribution.adjusting)
        return n > 0 ? natural : 0;
    // JustifiedWidth subtracts the slack when endFlag is set; cleared here, only the addition
    // after the last character comes off.
    distribution.slack = 0;
    return JustifiedWidth(lineStart, n, containerTags, distribution, false, true);
}

// Computes the box a line covers, with y growing upwards. The box starts as the single point (x,
// y), which is what an empty line keeps, and later takes in the line's full width as well as the
// placed text.
void Paragraph::LineBounds(LineDesc* line, const VDict* containerTags, const ParagraphRecord& record) const {
    if (!line)
        return;
    const Fixed x = line->x, y = line->y;
    line->boxLeft = line->boxRight = x;
    line->boxBottom = line->boxTop = y;
    const int32_t lineStart = line->first - record.start;
    const int32_t count = line->count;
    if (count < 1)
        return;
    line->boxRight = x + line->width;
    ParaFormat own;
    const ParaFormat* format = record.format;
    if (!format) {
        GetParaFormatRecord(containerTags, &own);
        format = &own;
    }
    const Fixed width = line->width;
    Fixed px = x;
    Distribution distribution;
    Fixed natural = line->naturalWidth;
    const int32_t n =
        PlaceLine(lineStart, count, *format, containerTags, width, &px, &distribution, &natural, line);
    // Kept in the line so that the next PlaceLine for it need not measure again.
    line->naturalWidth = natural;
    Fixed total = natural;
    if (distribution.adjusting) {
        distribution.slack = 0;
        total = JustifiedWidth(lineStart, n, containerTags, distribution, false, true);
    }
    // A line with characters but no width still gets a box of some width.
    if (total == 0)
        total = 0x4000;
    const Fixed scale = containerTags && HasTag(const_cast<VDict*>(containerTags), tag::kTextScale)
                            ? GetTagFixed(containerTags, tag::kTextScale)
                            : kFixedOne;
    const bool vertical = IsDoubleByteMode() && IsVerticalText(containerTags);
    bool holdsGroup = false;
    Fixed top = 0, bottom = 0, leftOver = 0, rightOver = 0, largest = 0, minTop = 0, margin = 0;
    for (int32_t at = lineStart, left = n; left > 0;) {
        CharFormat f;
        int32_t k = GetCharFormatAt(at, containerTags, &f);
        auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont));
        // A run without a font ends the scan; the extents gathered from the runs before it still
        // count.
        if (!font)
            break;
        k = std::clamp(k, 1, left);
        Fixed s = FixedMul(font->GetSize(), scale);
        const Fixed shift = f.FixedOf(tag::kBaselineShift);
        Fixed ascent = 0, descent = 0;
        Object* graphic = vertical ? f.Obj(tag::kInlineGraphic) : nullptr;
        if (graphic) {
            // Upright in vertical text: the graphic's height for the size.
            const Fixed divisor = HasTag(graphic, tag::kGraphicHeightDivisor)
                                      ? GetTagFixed(graphic, tag::kGraphicHeightDivisor)
                                      : kFixedOne;
            ascent = FixedMulDiv(GetTagFixed(graphic, tag::kGraphicSize) - s / 20, s,
                                 divisor != 0 ? divisor : kFixedOne);
            descent = 0;
            // The graphic's height stands in for the run's size below, so it can become the line's
            // largest and sets its effect's outset.
            s = ascent;
        } else {
            FixedRect box{};
            font->GetFontBBox(&box);
            // The font box is in parts of the size and y0 lies below the baseline as a negative
            // number: at size 10, a y1 of 0.9 and a y0 of -0.2 give an ascent of 9 and a descent
            // of 2.
            ascent = FixedMul(box.y1, s);
            if (font->IsRightToLeft() && !font->IsArabic())
                ascent = std::min(ascent, s);
            descent = FixedMul(-box.y0, s);
            if (margin == 0)
                margin = FixedMul(-box.x0, s);
        }
        if (IsDoubleByteMode() && f.Int(tag::kCjkGroupMode) == 2)
            holdsGroup = true;
        // A raised run reaches higher and less deep: with a shift of 3, an ascent of 9 and a
        // descent of 2 ask for 12 above the baseline and nothing below.
        top = std::max(top, shift + ascent);
        bottom = std::max(bottom, descent - shift);
        if (s > largest) {
            largest = s;
            // The largest run sets a least height for the top, used at the end in case the font
            // boxes reach less high.
            minTop = s - descent - 2;
        }
        if (auto* effect = ObjectCast<TEffect>(f.Obj(tag::kTextEffect))) {
            EffectOutsetRect outset;
            const Fixed factor = effect->EffectOutset(&outset, s);
            if (factor > kFixedOne) {
                ascent = FixedMul(ascent, factor);
                descent = FixedMul(descent, factor);
                const Fixed before = JustifiedWidth(lineStart, at - lineStart, containerTags, distribution, true, true);
                const Fixed piece = JustifiedWidth(at, k, containerTags, distribution, true, true);
                // An effect that enlarges its run can push the line's end outwards: 100 before a
                // piece of 50 enlarged by 1.2, with 3 on the right, reaches 163 where the line
                // alone had 150.
                total = std::max(total, before + FixedMul(piece, factor) + outset.right);
            }
            leftOver = std::max(leftOver, outset.left);
            rightOver = std::max(rightOver, outset.right);
            bottom = std::max({bottom, outset.bottom + descent - shift, descent});
            top = std::max({top, outset.top + shift + ascent, ascent});
        }
        at += k;
        left -= k;
    }
    Fixed base = y;
    if (vertical && holdsGroup) {
        // The horizontal groups are set across the vertical line: the
        // widest of them centres the line's box on the baseline.
        GroupMeasure groups;
        MeasureChars(lineStart, n, containerTags, nullptr, nullptr, nullptr, format, &groups);
        const Fixed across = groups.largestAcross;
        if (across > top + bottom) {
            // The base takes the old bottom, so it must be set before bottom is replaced. With top
            // 8, bottom 2 and a group 30 across, the box runs from y - 13 to y + 17.
            base = y + bottom;
            bottom = across / 2;
            top = across - bottom;
        }
    }
    // Each side takes the farther of the column edge and the placed text, so hanging, overfull or
    // effect-widened text stays inside the box; the margin widens both sides alike.
    line->boxLeft = std::min(x, px - leftOver) - margin;
    line->boxBottom = base - bottom;
    line->boxRight = std::max(x + width, px + rightOver + total) + margin;
    line->boxTop = std::max(base + top, base + minTop);
}

}  // namespace iw
