// Paragraph: line fitting. Segments (a word and the break character that
// ends it) are measured through the style runs, the fonts, the store's
// kerning and the paragraph's word and letter spacing, and cached in the
// paragraph; fitting takes whole segments while they fit, rates the line
// without and with the overflowing word and may hyphenate that word, and
// cuts inside a word only when nothing else fits.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "Core/Object/CharSet.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/VDict.h"
#include "Core/Render/CIwFontScripts.h"
#include "fonts/KVXFont.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TEffect.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"
#include "text/content/CharClasses.h"
#include "text/content/FormatRecords.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace line_fitting_detail {

// The most characters handed to the font in one measurement; the stack buffers of MeasureRuns are
// sized from it.
constexpr int32_t kFitChunk = 128;
// Serves two limits in MeasureRuns: it shortens a chunk by its point size (at 200 points to 16384
// / 200 = 81 characters), and it saturates a measurement whose chunk widths, in whole points, add
// up to it.
constexpr int32_t kFitMaxPoints = 16384;
// Sizes the arrays of hyphen points and is passed along as their capacity, so the two cannot drift
// apart.
constexpr int32_t kFitMaxHyphenPoints = 20;

// The shared paragraph of one soft hyphen, in the process state.
struct SoftHyphenState : RuntimeState {
    OPtr<Paragraph> paragraph;
};

std::atomic<bool> gExitHookSet{false};

// Asks for the state only if it is present, so that leaving the process does not create one just
// to clear it.
void ReleaseSoftHyphenAtExit() {
    if (auto* state = Runtime::Get().StateIfPresent<SoftHyphenState>())
        state->paragraph.reset();
}

// The range test comes first so that the codes 33 to 127 are answered without a call to
// IsSpaceChar.
bool FitIsSpace(char16_t c) { return (c <= 32 || c > 127) && IsSpaceChar(c); }

// 173 is the Unicode soft hyphen. 31 is measured just like it, but the joining in MeasureSegment
// looks at 173 alone.
bool FitIsSoft(char16_t c) { return c == 173 || c == 31; }

// The opening brackets of the Shift-JIS punctuation row (odd codes 0x8165
// to 0x8179) in a double-byte font. How the font's family measures its
// glyphs does not matter here: the code and the font's character set say
// that the bracket is a full-width one.
bool IsFullWidthOpeningBracket(KVXFont* font, char16_t c) {
    return font && font->IsDbcs() && (c & 1) && c >= 0x8165 && c <= 0x8179;
}

Fixed FitFontSize(KVXFont* font) { return font ? font->GetSize() : 0; }

Fixed FitScaleBy(Fixed v, Fixed scale) { return scale == kFixedOne ? v : FixedMul(v, scale); }

// The rating deviation: floor(50 x deviation / range) in whole points.
int32_t FitDeviation(Fixed deviation, Fixed range) {
    // Half of the range costs 25. Letter and word spacing each cost up to 50, so both at the ends
    // of their ranges use up the whole 100 of a rating. Callers must keep a zero range away.
    const Fixed d = FixedMulDiv(50 * kFixedOne, deviation, range);
    return d >> 16;
}

}  // namespace line_fitting_detail

using namespace line_fitting_detail;

// Made on first use and kept by the process state, so the pointer returned is borrowed.
// MeasureSegment passes this paragraph to ReplaceText as the text to insert at a hyphenation
// point.
Paragraph* SoftHyphenParagraph() {
    SoftHyphenState& state = Runtime::Get().State<SoftHyphenState>();
    if (!state.paragraph) {
        OPtr<VDict> tags(NewObject<VMpObj>());
        const char16_t soft = fit::kSoftHyphen;
        state.paragraph = OPtr<Paragraph>(NewParagraphFromChars(tags.get(), &soft, 1));
        // The exchange returns the earlier value, so the exit function is registered once even if
        // the paragraph is made again.
        if (!gExitHookSet.exchange(true))
            std::atexit(ReleaseSoftHyphenAtExit);
    }
    return state.paragraph.get();
}

// A null paragraph, or one without tags, leaves the hanging table and the hyphenation flag at the
// record's defaults. The format is not filled here; functions that find it null make a record of
// their own.
ParagraphRecord ParagraphRecordOf(Paragraph* paragraph, int32_t start) {
    ParagraphRecord record;
    record.paragraph = paragraph;
    record.start = start;
    if (VDict* tags = paragraph ? paragraph->GetParaTags() : nullptr) {
        record.hangTable = GetTagObject(tags, tag::kHangingPunctuation);
        record.hyphenate = GetTagInt(tags, tag::kHyphenate) != 0;
    }
    return record;
}

Fixed SpaceWidth(KVXFont* font) {
    if (!font)
        return 0;
    // A value of zero or less counts as not cached, so a font whose space measures 0 is measured
    // again on each call.
    if (const Fixed cached = font->CachedSpaceWidth(); cached > 0)
        return cached;
    const char space = ' ';
    const Fixed width = font->MeasureText(1, &space);
    font->SetCachedSpaceWidth(width);
    return width;
}

// An optimum of 1.0 adds nothing. Letter spacing is a fraction of the space width, CJK spacing a
// fraction of the font size: at 1.25 a 4-point space gives 1 point per character, while a 12-point
// CJK font gives 3.
Fixed LetterSpacingAddition(const ParaFormat& format, Fixed spaceWidth, Fixed size, bool cjkMode) {
    if (cjkMode) {
        const Fixed optimum = format.FixedOf(tag::kCjkSpaceOpt);
        return optimum == kFixedOne ? 0 : FixedMul(optimum - kFixedOne, size);
    }
    const Fixed optimum = format.FixedOf(tag::kLetterSpaceOpt);
    return optimum == kFixedOne ? 0 : FixedMul(optimum - kFixedOne, spaceWidth);
}

// Gives the difference between word and letter spacing, because a space also receives the letter
// addition as a character. With word 1.5, letter 1.25 and a 4-point space, the letter part adds 1
// and this adds 1, together the 2 points that 1.5 asks for.
Fixed WordSpacingAddition(const ParaFormat& format, Fixed spaceWidth) {
    const Fixed word = format.FixedOf(tag::kWordSpaceOpt);
    const Fixed letter = format.FixedOf(tag::kLetterSpaceOpt);
    return word == letter ? 0 : FixedMul(word - letter, spaceWidth);
}

// ---- Measuring characters

Fixed Paragraph::MeasureChars(int32_t offset, int32_t count, const VDict* containerTags, Fixed* ascent,
                              Fixed* descent, Fixed* lastAddition, const ParaFormat* paraFormat,
                              GroupMeasure* groupRecord) const {
    // The group mode is not chosen here; MeasureGroup asks for it when it measures the inside of a
    // horizontal group.
    const MeasureMode mode = IsDoubleByteMode() && IsVerticalText(containerTags) ? MeasureMode::kVertical
                                                                                : MeasureMode::kLine;
    return MeasureRuns(offset, count, containerTags, ascent, descent, lastAddition, nullptr, paraFormat,
                       groupRecord, mode);
}

// Walks the text in chunks of one format run. A turn raises the ascent and descent, reads
// characters with their kerning, converts them to the font's bytes and adds up glyph widths,
// spacing, scaling and graphic margins; the text scale is applied to the sum at the end.
// lastAddition returns the kerning and spacing after the last character, which a line end does not
// need. A result of fit::kSaturated means too wide to measure, so callers must test for it before
// they subtract anything.
Fixed Paragraph::MeasureRuns(int32_t offset, int32_t count, const VDict* containerTags, Fixed* ascent,
                             Fixed* descent, Fixed* lastAddition, Fixed* lastKerning, const ParaFormat* paraFormat,
                             GroupMeasure* groupRecord, MeasureMode mode) const {
    if (!paraFormat) {
        // Made here only when the caller has none (a record held in an
        // optional would be cleared on every call, a good part of a short
        // measurement).
        ParaFormat own;
        GetParaFormatRecord(containerTags, &own);
        return MeasureRuns(offset, count, containerTags, ascent, descent, lastAddition, lastKerning, &own,
                           groupRecord, mode);
    }
    const bool vertical = mode == MeasureMode::kVertical;
    GroupMeasure localGroup;
    GroupMeasure& group = groupRecord ? *groupRecord : localGroup;
    if (groupRecord) {
        group.graphicHeight = group.across = group.along = group.largestAcross = 0;
    }
    Fixed maxAscent = 0, maxDescent = 0;
    if (ascent)
        *ascent = 0;
    if (descent)
        *descent = 0;
    if (lastAddition)
        *lastAddition = 0;
    if (lastKerning)
        *lastKerning = 0;
    count = std::max(count, 0);
    offset = std::max(offset, 0);
    // Marks the last character asked for; a soft hyphen is given a visible hyphen at this index
    // and nowhere else.
    const int32_t lastIndex = offset + count - 1;
    TextBlok* store = store_.get();
    // Summed in 64 bits so that the limits below can be tested before anything is narrowed to a
    // Fixed.
    int64_t total = 0;
    int64_t wholePoints = 0;
    // Horizontal groups inside vertical text come measured with the
    // paragraph scale applied; they are added after the scaling below.
    int64_t groupTotal = 0;
    bool lastWasGroup = false;
    Fixed groupLast = 0, groupLastKern = 0;
    bool saturated = false;
    Fixed lastKern = 0, lastPerChar = 0;
    char16_t buffer[kFitChunk];
    char bytes[2 * kFitChunk];  // a double-byte character takes two
    int32_t charset = 0;
    // Read where it is made (the record's template and its copy are a
    // large part of a short query); only made here without a fit's memo.
    std::unique_ptr<CharFormat> spare;
    while (count > 0 && !saturated) {
        const CharFormat* format = nullptr;
        int32_t rest = CharFormatRefAt(offset, containerTags, spare, &format);
        if (rest <= 0)
            rest = count;  // the paragraph end
        // Every field this step uses, read before anything else may ask
        // for a format and so refill the record.
        auto* font = ObjectCast<KVXFont>(format->Obj(tag::kFont));
        // A run without a font ends the measurement, and the sum so far is the result.
        if (!font)
            break;
        // Possible in vertical mode alone. MeasureGroup calls back with the group mode, where this
        // is false, and that keeps the two functions from calling each other without end.
        const bool inGroup = vertical && format->Int(tag::kCjkGroupMode) == 2;
        Object* graphic = inGroup ? nullptr : format->Obj(tag::kInlineGraphic);
        const Fixed baselineShift = graphic && !vertical && mode != MeasureMode::kGroup
                                        ? format->FixedOf(tag::kBaselineShift)
                                        : 0;
        const Fixed hscale =
            inGroup ? 0 : format->FixedOf(vertical ? tag::kCjkVerticalScale : tag::kHorizontalScale);
        const Fixed rangeKern = inGroup ? 0 : format->FixedOf(tag::kRangeKern);
        Object* const effectObject = inGroup ? nullptr : format->Obj(tag::kTextEffect);
        format = nullptr;
        const Fixed size = FitFontSize(font);
        if (inGroup) {
            // A horizontal group is one cell of the vertical line.
            int32_t groupStart = offset;
            bool separator = false;
            const int32_t range = GroupRangeAt(offset, containerTags, &groupStart, &separator);
            const int32_t part = range - (separator ? 1 : 0);
            // The characters from offset to the group's end, without the line separator.
            const int32_t left = groupStart + part - offset;
            Fixed along = 0, kern = 0, depth = maxDescent;
            int32_t used = 0;
            // A measurement that begins at the group's start but stops short of its end takes just
            // those characters. Otherwise the whole group is measured, and the characters before
            // offset are taken off the count: with a start of 10, an offset of 12 and 5 characters
            // reported, 3 are used.
            if (range > 0 && groupStart == offset && count < left)
                used = MeasureGroup(offset, count, containerTags, &along, &kern, &depth, paraFormat, &group);
            else if (range > 0)
                used = MeasureGroup(offset, -1, containerTags, &along, &kern, &depth, paraFormat, &group) -
                       (offset - groupStart);
            // At least one character is consumed, or the loop would stand still on a group that
            // reports nothing.
            used = std::clamp(used, 1, count);
            groupTotal += static_cast<int64_t>(along) + kern + group.finalAddition;
            // depth went in as the current maximum and MeasureGroup can only raise it, so a larger
            // value means that this group has the deepest descent so far. Its extent then counts
            // toward the ascent too.
            if (depth > maxDescent) {
                maxDescent = depth;
                maxAscent = std::max(maxAscent, along);
            }
            lastWasGroup = true;
            groupLastKern = kern;
            groupLast = kern + group.finalAddition;
            offset += used;
            count -= used;
            continue;
        }
        lastWasGroup = false;
        // Text takes its ascent and descent from the font size alone: 10 points give 10 and 2.
        Fixed a = size, d = size / 5;
        if (graphic && (vertical || mode == MeasureMode::kGroup)) {
            // Set upright: the graphic's own height for the size.
            const Fixed divisor = HasTag(graphic, tag::kGraphicHeightDivisor)
                                      ? GetTagFixed(graphic, tag::kGraphicHeightDivisor)
                                      : kFixedOne;
            a = FixedMulDiv(GetTagFixed(graphic, tag::kGraphicSize) - size / 20, size, divisor != 0 ? divisor : kFixedOne);
            d = 0;
            if (a < 0)
                a = 1;
            if (vertical)
                group.graphicHeight = std::max(group.graphicHeight, a);
        } else if (graphic) {
            const Fixed shift = baselineShift;
            d = 0;
            // A graphic shifted down loses 1.25 times the shift from its ascent (0x14000 is 1.25),
            // and its descent is capped at a fifth of what remains. Size 20 with a shift of -4
            // gives 20 - 5 = 15 and min(4, 3) = 3.
            if (shift < 0) {
                a += FixedMul(shift, 0x14000);
                d = std::min<Fixed>(-shift, a / 5);
            }
            a += FixedMul(GetTagFixed(graphic, tag::kGraphicAscent), 0x14000);
            // Kept above zero, because FitLine takes an ascent of 0 to mean that none has been
            // set.
            if (a < 0)
                a = 1;
        }
        maxAscent = std::max(maxAscent, a);
        maxDescent = std::max(maxDescent, d);
        int32_t chunk = std::min({rest, count, kFitChunk});
        // A graphic goes alone because its margins are added once per turn of the loop.
        if (graphic || vertical)
            chunk = 1;
        const int32_t points = size >> 16;
        if (chunk >= 2 && points > 0 && chunk * points >= kFitMaxPoints)
            chunk = std::max(1, kFitMaxPoints / points);
        if (mode == MeasureMode::kGroup && chunk >= 2 && store) {
            // Inside a group a chunk also ends where the double-byte class
            // of the characters changes.
            font->IsDbcs(&charset);
            const std::u16string& chars = store->Chars();
            const int32_t end = std::min<int32_t>(offset + chunk, static_cast<int32_t>(chars.size()));
            if (offset < end) {
                const bool first = IsDbcsChar(chars[static_cast<size_t>(offset)], charset);
                for (int32_t i = offset + 1; i < end; ++i)
                    if (IsDbcsChar(chars[static_cast<size_t>(i)], charset) != first) {
                        chunk = i - offset;
                        break;
                    }
            }
        }
        // The chunk's characters, reading on past every kerned character.
        int32_t got = 0;
        int64_t kernSum = 0;
        Fixed kernLast = 0;
        // GetCharRun may return fewer characters than asked for, together with the kerning k of
        // that run. The kerning is a fraction of the font size and is multiplied out further down;
        // kernLast keeps the last run's value for lastAddition.
        while (got < chunk && store) {
            Fixed k = 0;
            const int32_t n = store->GetCharRun(offset + got, buffer + got, chunk - got, &k);
            if (n <= 0)
                break;
            got += n;
            kernSum += k;
            kernLast = k;
        }
        Fixed perChar = FixedMul(rangeKern, size);
        // Joined Arabic letters take no effect advance.
        const bool arabic = IsRightToLeftEdition() && font->IsArabic();
        if (auto* effect = ObjectCast<TEffect>(effectObject); effect && !arabic)
            perChar += FixedMul(effect->AdvanceFactor() - kFixedOne, size);
        const Fixed spaceWidth = SpaceWidth(font);
        perChar += LetterSpacingAddition(*paraFormat, spaceWidth, size, false);
        const Fixed wordAdd = WordSpacingAddition(*paraFormat, spaceWidth);
        // The double-byte editions measure a double-byte character of a
        // double-byte font as painting shows it: its two bytes, spaced by the
        // CJK optimum instead of the letter optimum.
        int32_t dbcsCharset = 0;
        const bool dbcsFont = IsDoubleByteMode() && font->IsDbcs(&dbcsCharset);
        // perChar already contains the letter addition, so this is the difference that swaps it
        // for the CJK one on a double-byte character.
        const Fixed cjkInstead = dbcsFont ? LetterSpacingAddition(*paraFormat, spaceWidth, size, true) -
                                                LetterSpacingAddition(*paraFormat, spaceWidth, size, false)
                                          : 0;
        int32_t dbcsChars = 0;
        // Conversion for measuring: soft hyphens only at the very end, space
        // characters other than the space as additions.
        int32_t produced = 0;
        int64_t extra = 0;
        for (int32_t i = 0; i < got; ++i) {
            const char16_t c = buffer[i];
            const int32_t at = offset + i;
            // Inside the text a soft hyphen leaves no byte and so takes no width or spacing. At
            // the last index it becomes the byte 0xAD and is measured like a letter.
            if (FitIsSoft(c)) {
                if (at == lastIndex)
                    bytes[produced++] = static_cast<char>(0xAD);
                continue;
            }
            if (c == 32) {
                bytes[produced++] = ' ';
                // Already scaled horizontally, because extra is added after the scaling of the
                // glyph widths. The space's own byte is in the buffer and takes its width and
                // perChar with the others.
                extra += FixedMul(wordAdd, hscale);
                continue;
            }
            if (FitIsSpace(c)) {
                Fixed add = 0;
                // These characters put no byte in the buffer, so the font's width and the
                // per-character additions pass them by, and their whole advance has to come from
                // here. At 12 points U+2003 adds 12, U+2009 adds 1.2, and U+2002 adds 6 plus the
                // spacing a typed space would get. Tabs, line breaks and the paragraph end add
                // nothing.
                switch (c) {
                case 9: case 11: case 13: case 0x2028:
                    add = 0;
                    break;
                case 0x2002:
                    add = wordAdd + perChar + size / 2;
                    break;
                case 0x2003:
                    add = size;
                    break;
                case 0x2009:
                    add = size / 10;
                    break;
                default:
                    add = spaceWidth;
                    break;
                }
                extra += FixedMul(add, hscale);
                continue;
            }
            if (dbcsFont && IsDbcsChar(c, dbcsCharset)) {
                bytes[produced++] = static_cast<char>(c >> 8);
                bytes[produced++] = static_cast<char>(c & 0xFF);
                ++dbcsChars;
                continue;
            }
            bytes[produced++] = static_cast<char>(c <= 255 ? static_cast<uint8_t>(c) : WCharToByte(c));
        }
        const Fixed measured = produced > 0 ? font->MeasureText(static_cast<int16_t>(produced), bytes) : 0;
        if (measured < 0 || measured > fit::kSaturated)
            saturated = true;
        int64_t width = measured;
        width += static_cast<int64_t>(FixedMul(static_cast<Fixed>(std::clamp<int64_t>(kernSum, INT32_MIN, INT32_MAX)), size));
        lastKern = FixedMul(kernLast, size);
        // The Hebrew points of a right-to-left font sit on their letters and
        // take no per-character addition.
        int32_t spaced = produced - dbcsChars;
        width += static_cast<int64_t>(dbcsChars) * cjkInstead;
        if (!arabic && IsRightToLeftEdition() && font->IsRightToLeft())
            for (int32_t i = 0; i < produced; ++i)
                if (IsHebrewPoint(static_cast<uint8_t>(bytes[i])))
                    --spaced;
        width += static_cast<int64_t>(spaced) * perChar;
        // Widths, kerning and per-character additions are scaled together here; extra must come
        // after, or its parts would be scaled twice.
        if (hscale != kFixedOne) {
            width = static_cast<int64_t>(FixedMul(static_cast<Fixed>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX)), hscale));
            lastKern = FixedMul(lastKern, hscale);
        }
        width += extra;
        if (graphic) {
            const Fixed scale = paraFormat->FixedOf(tag::kTextScale);
            const Fixed sides = vertical ? GetTagFixed(graphic, tag::kGraphicAscent) +
                                               GetTagFixed(graphic, tag::kGraphicVerticalRunaround)
                                         : GetTagFixed(graphic, tag::kGraphicLeftRunaround) +
                                               GetTagFixed(graphic, tag::kGraphicRightRunaround);
            // Margins are not meant to shrink with the text, so they are divided by the text scale
            // that multiplies the total later: 6 points at a scale of 0.5 go in as 12 and come out
            // as 6.
            width += scale != 0 && scale != kFixedOne ? FixedDiv(sides, scale) : sides;
        }
        total += width;
        // The lower limit is -100 points in 16.16. Tight kerning may make a sum negative, but
        // beyond this the result is given up as saturated.
        if (width < -0x640000 || width > fit::kSaturated || total < -0x640000 || total > fit::kSaturated) {
            saturated = true;
        } else if (width > 0) {
            // Rounds the chunk's width up to whole points, so 10.25 counts as 11.
            wholePoints += (width + 0xFFFF) >> 16;
            if (wholePoints >= kFitMaxPoints)
                saturated = true;
        }
        lastPerChar = FixedMul(perChar, hscale);
        // Moves on by the chunk asked for and not by the characters read, so the loop ends even
        // when the store returns fewer.
        offset += chunk;
        count -= chunk;
    }
    const Fixed scale = paraFormat->FixedOf(tag::kTextScale);
    Fixed result = static_cast<Fixed>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    // A text scale of 0 counts as not set and leaves the values as they are.
    if (scale != kFixedOne && scale != 0) {
        result = FixedMul(result, scale);
        lastPerChar = FixedMul(lastPerChar, scale);
        lastKern = FixedMul(lastKern, scale);
        maxAscent = FixedMul(maxAscent, scale);
        maxDescent = FixedMul(maxDescent, scale);
    }
    if (groupTotal != 0) {
        const int64_t sum = static_cast<int64_t>(result) + groupTotal;
        if (sum < -0x640000 || sum > fit::kSaturated)
            saturated = true;
        result = static_cast<Fixed>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    }
    // When a group came last, its own kerning and final addition replace those of the run before
    // it. They are taken after the scaling because the group was measured with the scale applied.
    if (lastWasGroup) {
        lastKern = groupLastKern;
        lastPerChar = groupLast - groupLastKern;
    }
    if (ascent)
        *ascent = maxAscent;
    if (descent)
        *descent = maxDescent;
    // A saturated result reports no addition, as there is no real width to take it from.
    if (lastAddition)
        *lastAddition = saturated ? 0 : lastKern + lastPerChar;
    if (lastKerning)
        *lastKerning = saturated ? 0 : lastKern;
    return saturated ? fit::kSaturated : result;
}

// Measures a horizontal group as one cell of a vertical line. across is the ordinary advance of
// its characters, while along, the cell's extent in the line's direction, comes from the largest
// font size and not from a sum. A count of -1 asks for the whole group. The return value is the
// number of characters consumed, or 0 where there is no group.
int32_t Paragraph::MeasureGroup(int32_t offset, int32_t count, const VDict* containerTags, Fixed* width,
                                Fixed* kerningAfter, Fixed* depth, const ParaFormat* paraFormat,
                                GroupMeasure* groupRecord) const {
    GroupMeasure local;
    GroupMeasure& group = groupRecord ? *groupRecord : local;
    // largestAcross is left out on purpose of this reset: it collects the widest group over a
    // whole measurement and is cleared by MeasureRuns at its start.
    group.across = group.along = group.finalAddition = group.bracketAdjustment = 0;
    if (width)
        *width = 0;
    if (kerningAfter)
        *kerningAfter = 0;
    int32_t start = offset;
    bool separator = false;
    const int32_t range = GroupRangeAt(offset, containerTags, &start, &separator);
    if (range <= 0 || !store_)
        return 0;
    const int32_t part = range - (separator ? 1 : 0);
    const int32_t length = count == -1 ? part : std::clamp(count, 0, part);
    // The group was measured to its end (not only count characters of it).
    const bool whole = length == part;
    // The separator is consumed with the group but not measured. With a range of 4 that includes a
    // separator, a count of -1 measures 3 and returns 4, while a count of 2 returns 2.
    const int32_t result = length + (whole && separator ? 1 : 0);
    if (length <= 0)
        return result;
    std::optional<ParaFormat> own;
    if (!paraFormat) {
        GetParaFormatRecord(containerTags, &own.emplace());
        paraFormat = &*own;
    }
    const Fixed paraScale = paraFormat->FixedOf(tag::kTextScale);
    // Along the line the group takes its largest size by the vertical
    // scale; an opening bracket at its start may be set half width.
    Fixed along = 0;
    Fixed bracket = 0;
    CharFormat f;
    for (int32_t at = start, left = length; left > 0;) {
        int32_t k = GetCharFormatAt(at, containerTags, &f);
        auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont));
        if (!font)
            break;
        k = std::clamp(k, 1, left);
        along = std::max(along, FixedMul(font->GetSize(), f.FixedOf(tag::kCjkVerticalScale)));
        // Half width applies to the group's first character alone, and only if the paragraph has
        // both Japanese settings and that character is a full-width opening bracket.
        if (at == start && GetTagInt(tags_.get(), tag::kJapaneseJustify) != 0 &&
            GetTagInt(tags_.get(), tag::kJapaneseLineStart) == 1 &&
            IsFullWidthOpeningBracket(font, store_->Chars()[static_cast<size_t>(start)]))
            bracket = FitScaleBy(FixedMul(font->GetSize() / 2, f.FixedOf(tag::kHorizontalScale)),
                                 paraScale == 0 ? kFixedOne : paraScale);
        at += k;
        left -= k;
    }
    along = FitScaleBy(along, paraScale == 0 ? kFixedOne : paraScale);
    Fixed a = 0, d = 0, after = 0, kern = 0;
    // The null group record matters: given this one, the inner call would clear the fields being
    // filled here.
    const Fixed advances = MeasureRuns(start, length, containerTags, &a, &d, &after, &kern, paraFormat, nullptr,
                                       MeasureMode::kGroup);
    // What follows the last character is dropped once the group is measured to its end. Advances
    // of 24, a bracket part of 6 and an addition of 1 leave 17.
    group.across = advances - bracket - (whole ? after : 0);
    group.along = along;
    group.largestAcross = std::max(group.largestAcross, group.across);
    // Spacing without the kerning, which leaves through kerningAfter; MeasureRuns adds the two
    // separately.
    group.finalAddition = whole ? after - kern : 0;
    group.bracketAdjustment = bracket;
    if (width)
        *width = along;
    // Raises the caller's value and never lowers it, so depth must hold a starting value when it
    // is passed in.
    if (depth)
        *depth = std::max(*depth, d);
    if (kerningAfter)
        *kerningAfter = kern;
    return result;
}

// The part of the character at offset that may stand outside the line: its width without the
// addition after it, times the table's amount. A 4-point character with an amount of 0.5 hangs 2
// points. Characters not listed in the table hang 0.
Fixed Paragraph::HangAmount(Object* hangTable, const VDict* containerTags, int32_t offset,
                            const ParaFormat* paraFormat) const {
    if (!hangTable || !store_ || offset < 0 || offset >= Length())
        return 0;
    auto* characters = ObjectCast<TextBlok>(GetTagObject(hangTable, tag::kHangingChars));
    if (!characters)
        return 0;
    const char16_t c = store_->Chars()[static_cast<size_t>(offset)];
    if (!characters->ContainsChar(c))
        return 0;
    Fixed after = 0;
    const Fixed width = MeasureChars(offset, 1, containerTags, nullptr, nullptr, &after, paraFormat);
    return FixedMul(width - after, GetTagFixed(hangTable, tag::kHangingAmount));
}

// The width a full-width opening bracket gives up at the start of a line, half the font size
// before scaling: 6 points at 12. It is 0 for any other character and outside the Japanese
// edition.
Fixed Paragraph::LineStartAmount(const VDict* containerTags, int32_t offset, const ParaFormat* paraFormat) const {
    if (!IsJapaneseEdition() || !store_ || offset < 0 || offset >= Length())
        return 0;
    if (GetTagInt(tags_.get(), tag::kJapaneseLineStart) != 1)
        return 0;
    // While text is composed on a path, the paragraph's first character is the only one that
    // qualifies.
    if (offset != 0 && containerTags && GetTagInt(containerTags, tag::kPathTextComposing) != 0)
        return 0;
    CharFormat f;
    GetCharFormatAt(offset, containerTags, &f);
    auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont));
    if (!IsFullWidthOpeningBracket(font, store_->Chars()[static_cast<size_t>(offset)]))
        return 0;
    Fixed amount = font->GetSize() / 2;
    if (!IsVerticalText(containerTags))
        amount = FitScaleBy(amount, f.FixedOf(tag::kHorizontalScale));
    std::optional<ParaFormat> own;
    if (!paraFormat) {
        GetParaFormatRecord(containerTags, &own.emplace());
        paraFormat = &*own;
    }
    const Fixed scale = paraFormat->FixedOf(tag::kTextScale);
    return scale == 0 ? amount : FitScaleBy(amount, scale);
}

// Decides both how MeasureSegmentChars treats a line's start and which flag the cache record
// carries. The two have to agree, or a width measured for a line's start would be used inside a
// line.
bool Paragraph::UsesLineStartRule() const {
    return IsDoubleByteMode() && GetTagInt(tags_.get(), tag::kJapaneseJustify) != 0;
}

// Splits a segment into width, which must fit on the line, and trailing, which counts only when
// the line goes on. A closing space goes to trailing, so it cannot push a word off the line.
// breakChar is read and may be changed: a space in front of the paragraph end is reported in its
// place. The sum of width and trailing is the advance to the next segment.
void Paragraph::MeasureSegmentChars(int32_t offset, int32_t count, const VDict* containerTags,
                                    char16_t* breakChar, Fixed* width, Fixed* trailing, Fixed* ascent,
                                    Fixed* descent, bool atLineStart, const ParaFormat* paraFormat,
                                    Object* hangTable) const {
    char16_t b = breakChar ? *breakChar : char16_t{0};
    int32_t n = count;
    Fixed trail = 0, tailAscent = 0, tailDescent = 0;
    if (FitIsSpace(b) && n > 0) {
        Fixed after = 0;
        const Fixed w = MeasureChars(offset + n - 1, 1, containerTags, &tailAscent, &tailDescent, &after,
                                     paraFormat);
        // A tab passes no advance on to the line through trailing.
        trail = b == 9 ? 0 : w;
        // The paragraph end has no say in the line's height.
        if (b == 13)
            tailAscent = tailDescent = 0;
        n -= 1;
        // For a word, a space and the paragraph end, the space moves to trailing as well.
        // MeasureSegment puts the 13 back afterwards.
        if (n > 0 && b == 13 && offset + n - 1 < Length() &&
            FitIsSpace(store_->Chars()[static_cast<size_t>(offset + n - 1)])) {
            b = store_->Chars()[static_cast<size_t>(offset + n - 1)];
            trail += MeasureChars(offset + n - 1, 1, containerTags, nullptr, nullptr, nullptr, paraFormat);
            n -= 1;
        }
    }
    if (FitIsSoft(b) && n > 0) {
        Fixed after = 0;
        // Negative because the width includes the visible hyphen, which disappears when the line
        // goes on. A beginning of 20 points with a 4-point hyphen has width 20 and trailing -4, so
        // 16 count toward what follows.
        trail = -(MeasureChars(offset + n - 1, 1, containerTags, nullptr, nullptr, &after, paraFormat) - after);
    }
    Fixed a = 0, d = 0, after = 0, w = 0;
    // A segment of nothing but the paragraph end takes the height of the character before it; at
    // the paragraph's start there is none, and the other branch runs.
    if (n == 0 && b == 13 && offset > 0) {
        MeasureChars(offset - 1, 1, containerTags, &a, &d, nullptr, paraFormat);
    } else {
        w = MeasureChars(offset, n, containerTags, &a, &d, &after, paraFormat);
        // The saturated value must stay exactly as it is, since later tests compare for equality.
        if (w != fit::kSaturated)
            w -= after;
        trail += after;
    }
    // The descent goes with the ascent that won, so the pair belongs to one character.
    if (a < tailAscent) {
        a = tailAscent;
        d = tailDescent;
    }
    // At a line's start the first character hangs out (or, under the
    // Japanese line-start rule, an opening bracket is set half width).
    const bool lineStartRule = UsesLineStartRule();
    if (hangTable && n > 0 && w != fit::kSaturated) {
        // The part hanging out at the left leaves the width for good. The part hanging at the
        // right moves to trailing instead, because it is needed again when another segment follows
        // on the line.
        if (atLineStart && !FitIsSoft(store_->Chars()[static_cast<size_t>(std::min(offset, Length() - 1))]))
            w -= lineStartRule ? LineStartAmount(containerTags, offset, paraFormat)
                               : HangAmount(hangTable, containerTags, offset, paraFormat);
        const Fixed right = HangAmount(hangTable, containerTags, offset + n - 1, paraFormat);
        w -= right;
        trail += right;
    } else if (!hangTable && n > 0 && w != fit::kSaturated && atLineStart && lineStartRule) {
        w -= LineStartAmount(containerTags, offset, paraFormat);
    }
    if (breakChar)
        *breakChar = b;
    if (width)
        *width = w;
    if (trailing)
        *trailing = trail;
    if (ascent)
        *ascent = a;
    if (descent)
        *descent = d;
}

// Finds how many characters from offset fit in width, taking it that more characters do not
// measure less. Four halvings narrow the range to a sixteenth, then single steps go down from the
// top. For 160 characters the gap is 10 after the halvings, so at most 10 measurements follow.
int32_t Paragraph::FitCharsInWidth(int32_t offset, int32_t count, const VDict* containerTags, Fixed width,
                                   const ParaFormat* paraFormat) const {
    if (width < kFixedOne)
        return 0;
    int32_t hi = count, lo = 0;
    if (hi > 10) {
        for (int step = 0; step < 4; ++step) {
            const int32_t mid = (lo + hi) >> 1;
            if (MeasureChars(offset, mid, containerTags, nullptr, nullptr, nullptr, paraFormat) > width)
                hi = mid;
            else
                lo = mid;
        }
    }
    // lo is either 0 or a count already measured as fitting, so it stands if nothing above it
    // fits.
    int32_t result = lo;
    while (hi > lo) {
        if (MeasureChars(offset, hi, containerTags, nullptr, nullptr, nullptr, paraFormat) <= width) {
            result = hi;
            break;
        }
        hi -= 1;
    }
    // Under vertical composition a horizontal group is one cell: a result
    // ending inside one takes the group up to its line separator, which is
    // not counted.
    if (result > 0 && IsDoubleByteMode() && IsVerticalText(containerTags)) {
        CharFormat f;
        GetCharFormatAt(offset + result - 1, containerTags, &f);
        if (f.Int(tag::kCjkGroupMode) == 2) {
            int32_t groupStart = 0;
            bool separator = false;
            const int32_t range = GroupRangeAt(offset + result - 1, containerTags, &groupStart, &separator);
            // The clamp keeps the result from shrinking and from passing count when it is extended
            // to the group's end.
            if (range > 0)
                result = std::clamp(groupStart + range - (separator ? 1 : 0) - offset, result, std::max(count, result));
        }
    }
    return result;
}

// ---- The segment cache

void Paragraph::CacheSegment(int32_t offset, int32_t count, Fixed scale, bool lineStartFlag, Fixed width,
                             Fixed trailing, Fixed ascent, Fixed descent) {
    // Scales outside this range are not stored. That includes 0, which FitLine passes when the
    // container has no text scale.
    if (offset < 0 || scale <= 6552 || scale > 0xA0000)
        return;
    // Records are kept as if at scale 1, so a container with another scale can use them: 12 points
    // measured at 0.5 are stored as 24, and reading multiplies by the reader's scale.
    const auto divide = [scale](Fixed v) { return scale == kFixedOne ? v : FixedDiv(v, scale); };
    // The records are kept in order of their starts (a new one drops those
    // after it): the first at or past the offset is found by halving.
    const size_t at = static_cast<size_t>(
        std::lower_bound(cache_.begin(), cache_.end(), offset,
                         [](const CachedSegment& r, int32_t o) { return r.start < o; }) -
        cache_.begin());
    CachedSegment record;
    record.start = static_cast<int16_t>(offset);
    record.count = static_cast<int16_t>(count);
    record.lineStart = lineStartFlag ? 1 : 0;
    record.width = divide(width);
    record.trailing = divide(trailing);
    record.ascent = divide(ascent);
    record.descent = divide(descent);
    // Cuts off the records from this start on before the new one is written, which keeps the
    // starts strictly rising for the search by halving.
    cache_.resize(at + 1);
    cache_[at] = record;
}

namespace {

// The record starting at offset, or null. The records are in order of
// their starts, each start once: found by halving.
const Paragraph::CachedSegment* FindCached(const std::vector<Paragraph::CachedSegment>& cache, int32_t offset) {
    const auto it = std::lower_bound(cache.begin(), cache.end(), offset,
                                     [](const Paragraph::CachedSegment& r, int32_t o) { return r.start < o; });
    // The pointer is good until the next CacheSegment call changes the vector, so its values must
    // be copied out first.
    return it != cache.end() && it->start == offset ? &*it : nullptr;
}

}  // namespace

// With hyphenWidth 0, measures the whole segment at offset, joined across places where no break is
// allowed. With a positive hyphenWidth, looks for the longest beginning no wider than that, at CJK
// break positions in the double-byte editions and at hyphen points elsewhere. Returns its length,
// or 0 if none fits; nextChars and nextWidth then tell FitLine about the next longer piece.
// Hyphenation inserts soft hyphens into the paragraph, so text after offset may have moved when
// this returns.
int32_t Paragraph::MeasureSegment(int32_t offset, bool atLineStart, const VDict* containerTags, Fixed* width,
                                  Fixed* trailing, char16_t* breakChar, Fixed* ascent, Fixed* descent,
                                  Fixed hyphenWidth, int32_t* nextChars, Fixed* nextWidth,
                                  bool hyphenationAllowed, const FitContext& context) {
    Fixed w = 0, t = 0, a = 0, d = 0, nw = 0;
    int32_t nc = 0;
    char16_t b = 0;
    // The early and the normal returns all go through here, so each output that was asked for is
    // set, to zero if nothing was found.
    const auto deliver = [&](int32_t n) {
        if (width)
            *width = w;
        if (trailing)
            *trailing = t;
        if (breakChar)
            *breakChar = b;
        if (ascent)
            *ascent = a;
        if (descent)
            *descent = d;
        if (nextChars)
            *nextChars = nc;
        if (nextWidth)
            *nextWidth = nw;
        return n;
    };
    if (!store_)
        return deliver(0);
    // Without automatic hyphenation there is no shorter beginning to look for; the double-byte
    // editions still have their CJK breaks.
    if (hyphenWidth > 0 && !context.hyphenate && !IsDoubleByteMode())
        return deliver(0);
    const Fixed scale = context.scale;
    const auto fromCache = [&](const CachedSegment& r) {
        const auto times = [scale](Fixed v) { return scale == 0 || scale == kFixedOne ? v : FixedMul(v, scale); };
        w = times(r.width);
        t = times(r.trailing);
        a = times(r.ascent);
        d = times(r.descent);
    };
    // A measurement that depends on the line position carries the flag:
    // hanging punctuation, and the Japanese line-start rule (without the
    // flag a segment measured inside a line would answer for one at the
    // start of a line, whose opening bracket is set half width).
    const int16_t wantFlag = atLineStart && (context.hangTable || UsesLineStartRule()) ? 1 : 0;
    if (hyphenWidth == 0) {
        if (const CachedSegment* r = FindCached(cache_, offset);
            r && r->lineStart == wantFlag && r->count > 0) {
            char16_t rb = 0;
            // Joined segments are not stored, so a record as long as the store's plain segment can
            // answer before any format is read. A different length means that the text has changed
            // since.
            if (store_->SegmentLength(offset, &rb) == r->count) {
                fromCache(*r);
                b = rb;
                return deliver(r->count);
            }
        }
    }
    int32_t n = store_->SegmentLength(offset, &b);
    // Joining: no-break on the last character, or a discretionary break
    // mark that is not a break here, carries the segment on.
    bool joined = false;
    {
        // Under vertical composition a horizontal group is never broken.
        const bool vertical = IsDoubleByteMode() && IsVerticalText(containerTags);
        std::unique_ptr<CharFormat> spare;
        const CharFormat* f = nullptr;
        CharFormatRefAt(offset + n - 1, containerTags, spare, &f);
        while (true) {
            const bool inGroup = vertical && f->Int(tag::kCjkGroupMode) == 2;
            // The paragraph end breaks even when it is tagged as no-break.
            const bool noBreak = (f->Int(tag::kNoBreak) != 0 || inGroup) && b != 13;
            bool softJoin = false;
            if (b == 173) {
                // A soft hyphen is a break here only if automatic hyphenation is off and neither
                // the caller nor the character forbids it. With automatic hyphenation on, the word
                // is first tried whole.
                const bool markBreaks = hyphenationAllowed && !context.hyphenate && f->Int(tag::kNoHyphenate) == 0;
                softJoin = !markBreaks;
            }
            if (!noBreak && !softJoin)
                break;
            // A tab inside a group goes on as a space; otherwise a tab, line
            // break or paragraph end always ends the segment.
            if (b == 9 && inGroup)
                b = 32;
            if (b == 9 || b == 13 || b == 11 || offset + n > Length())
                break;
            char16_t nb = 0;
            const int32_t more = store_->SegmentLength(offset + n, &nb);
            if (more <= 0)
                break;
            n += more;
            b = nb;
            joined = true;
            // The format must be that of the new last character, because the next turn decides by
            // it whether to go on joining.
            CharFormatRefAt(offset + n - 1, containerTags, spare, &f);
        }
    }
    const ParaFormat* pf = context.format;
    std::optional<ParaFormat> own;
    if (!pf) {
        CharFormatMemo* const memo = charFormatMemo_;
        // The paragraph format is made once per FitLine call and again only when another
        // container's tags are passed.
        if (memo && (!memo->para || memo->paraContainer != containerTags)) {
            GetParaFormatRecord(containerTags, &memo->para.emplace());
            memo->paraContainer = containerTags;
        }
        if (memo) {
            pf = &*memo->para;
        } else {
            GetParaFormatRecord(containerTags, &own.emplace());
            pf = &*own;
        }
    }
    if (hyphenWidth > 0 && IsDoubleByteMode()) {
        // The double-byte editions: the longest beginning that ends at a
        // break position of the CJK rules (never cached).
        int32_t positions[100] = {};
        // The sign of a position is used later to decide on hyphenation; its absolute value is the
        // length of the beginning. Zero entries are skipped.
        const int32_t found = store_->FindCjkBreaks(offset, n, positions, 100,
                                                    GetTagInt(tags_.get(), tag::kKinsokuMode));
        int32_t lastFit = 0, lastValue = 0;
        bool anyFit = false, wantHyphen = false;
        for (int32_t i = 0; i < found; ++i) {
            if (positions[i] == 0)
                continue;
            const int32_t k = positions[i] < 0 ? -positions[i] : positions[i];
            char16_t cb = fit::kCutInWord;
            Fixed cw = 0, ct = 0;
            MeasureSegmentChars(offset, k, containerTags, &cb, &cw, &ct, nullptr, nullptr, atLineStart, pf,
                                context.hangTable);
            if (cw > hyphenWidth) {
                // nextChars counts from the last beginning that fitted, while the width still runs
                // from offset; it is made relative once the final beginning has been measured.
                nc = k - lastFit;
                nw = cw;
                // A piece that begins with single-byte text may be hyphenated.
                wantHyphen = (anyFit ? lastValue : positions[i]) <= 0;
                break;
            }
            lastFit = k;
            lastValue = positions[i];
            anyFit = true;
        }
        b = fit::kCutInWord;
        if (wantHyphen && nc > 0 && hyphenationAllowed && context.hyphenate) {
            CharFormat summary;
            GetCharFormat(offset + lastFit, nc - 1, &summary);
            // A mixed value blocks as well: one character with no-break or no-hyphenate is enough
            // to leave the whole piece unhyphenated.
            const bool blocked = summary.Int(tag::kNoHyphenate) != 0 || summary.IsMixed(tag::kNoHyphenate) ||
                                 summary.Int(tag::kNoBreak) != 0 || summary.IsMixed(tag::kNoBreak);
            int16_t points[kFitMaxHyphenPoints] = {};
            const int32_t count = blocked ? 0
                                          : store_->FindHyphenPoints(offset + lastFit, nc, points, kFitMaxHyphenPoints,
                                                                     GetTagInt(tags_.get(), tag::kNoHyphenateCaps) != 0);
            for (int32_t i = 0; i < count; ++i) {
                int32_t candidate = 0;
                if (points[i] < 0) {
                    candidate = lastFit + (-points[i] - 1) + 2;
                } else {
                    // The soft hyphen stays in the text even if this candidate proves too wide,
                    // which is why the later points move by one. Points 2 and 5 insert at 3 and,
                    // after the second has become 6, at 7. Negative points move away from zero for
                    // the same reason.
                    ReplaceText(offset + lastFit + points[i] + 1, 0, SoftHyphenParagraph(), false);
                    candidate = lastFit + points[i] + 2;
                    for (int32_t j = i + 1; j < count; ++j)
                        points[j] = static_cast<int16_t>(points[j] >= 0 ? points[j] + 1 : points[j] - 1);
                }
                char16_t cb = fit::kSoftHyphen;
                Fixed cw = 0, ct = 0;
                MeasureSegmentChars(offset, candidate, containerTags, &cb, &cw, &ct, nullptr, nullptr, atLineStart,
                                    pf, context.hangTable);
                if (cw > hyphenWidth) {
                    nc = candidate - lastFit;
                    nw = cw;
                    break;
                }
                lastFit = candidate;
                b = fit::kSoftHyphen;
            }
        }
        // nextChars and nextWidth are delivered even so, and FitLine can still try to squeeze that
        // first piece in.
        if (lastFit == 0) {
            w = 0;
            return deliver(0);
        }
        // Measured once more because the search asked for neither ascent nor descent.
        MeasureSegmentChars(offset, lastFit, containerTags, &b, &w, &t, &a, &d, atLineStart, pf, context.hangTable);
        // Makes the width relative to a line that already holds this beginning. If it measures 30
        // with trailing -4 and the next piece reaches 50, then 24 is returned: the line grows by
        // 26, and 26 + 24 is 50 again.
        nw -= w + t;
        return deliver(lastFit);
    }
    if (hyphenWidth > 0 && hyphenationAllowed && context.hyphenate) {
        // Hyphenation mode: the longest hyphenated beginning of the word.
        CharFormat summary;
        // Leaves out the segment's last character, so the formatting of a closing space does not
        // block the word.
        GetCharFormat(offset, n - 1, &summary);
        int16_t points[kFitMaxHyphenPoints] = {};
        int32_t count = 0;
        const bool blocked = summary.Int(tag::kNoHyphenate) != 0 || summary.IsMixed(tag::kNoHyphenate) ||
                             summary.Int(tag::kNoBreak) != 0 || summary.IsMixed(tag::kNoBreak);
        if (!blocked)
            count = store_->FindHyphenPoints(offset, n, points, kFitMaxHyphenPoints,
                                             GetTagInt(tags_.get(), tag::kNoHyphenateCaps) != 0);
        int32_t lastFit = 0;
        for (int32_t i = 0; i < count; ++i) {
            int32_t candidate = 0;
            if (points[i] < 0) {
                // A negative point needs no insertion and counts from -1: both 3 and -4 end four
                // characters in, and with the hyphen the beginning is 5 long.
                candidate = -points[i] - 1 + 2;
            } else {
                const int32_t k = points[i];
                ReplaceText(offset + k + 1, 0, SoftHyphenParagraph(), false);
                candidate = k + 2;
                for (int32_t j = i + 1; j < count; ++j)
                    points[j] = static_cast<int16_t>(points[j] >= 0 ? points[j] + 1 : points[j] - 1);
            }
            char16_t cb = fit::kSoftHyphen;
            Fixed cw = 0, ct = 0;
            MeasureSegmentChars(offset, candidate, containerTags, &cb, &cw, &ct, nullptr, nullptr, atLineStart, pf,
                                context.hangTable);
            // Points are tried from the front, so the first that is too wide ends the search, and
            // the one before it is the longest that fits.
            if (cw > hyphenWidth) {
                nc = candidate - lastFit;
                nw = cw;
                break;
            }
            lastFit = candidate;
        }
        if (lastFit == 0) {
            w = 0;
            return deliver(0);
        }
        b = fit::kSoftHyphen;
        MeasureSegmentChars(offset, lastFit, containerTags, &b, &w, &t, &a, &d, atLineStart, pf,
                            context.hangTable);
        nw -= w + t;
        return deliver(lastFit);
    }
    if (n > 0) {
        bool hit = false;
        // A joined segment is longer than the store's own, and its length depends on formatting
        // and hyphenation settings, so it bypasses the cache both here and when storing.
        if (!joined) {
            // The line-start flag is compared here too: a segment measured
            // at a line's start (hanging punctuation, the line-start rule)
            // has another width inside a line.
            if (const CachedSegment* r = FindCached(cache_, offset); r && r->count == n && r->lineStart == wantFlag) {
                fromCache(*r);
                hit = true;
            }
        }
        if (!hit) {
            // A segment that holds the paragraph end reports 13 however its
            // trailing spaces were split off, as a cached one does: the
            // line cannot go on past the paragraph.
            const char16_t segmentBreak = b;
            MeasureSegmentChars(offset, n, containerTags, &b, &w, &t, &a, &d, atLineStart, pf, context.hangTable);
            if (segmentBreak == 13)
                b = 13;
        }
        nw -= w + t;
        if (hit)
            return deliver(n);
    }
    // A segment ending in a soft hyphen is not stored under automatic hyphenation either, because
    // there the mark joins with what follows.
    if (!joined && !(b == fit::kSoftHyphen && context.hyphenate))
        CacheSegment(offset, n, scale, wantFlag != 0, w, t, a, d);
    return deliver(n);
}

// ---- Rating and spreading

void Paragraph::DistributeSlack(int32_t lineStart, int32_t count, Fixed slack, const ParaFormat& format,
                                Distribution* distribution, const VDict*) const {
    if (!distribution)
        return;
    int32_t soft = 0;
    // Gives the number of words; the gaps between them are one fewer. Soft hyphens are counted
    // apart, since they take no space on the line.
    int32_t words = store_ ? store_->CountWordGaps(lineStart, count, &soft, nullptr) : 1;
    if (words == count)
        words -= 1;
    const int32_t letters = count - soft;
    Fixed letter = 0, wordSpace = 0;
    // With a single word the letters take all the slack: 6 points over 4 letters make 2 for each
    // of the 3 gaps.
    if (words < 2) {
        letter = letters > 1 ? slack / (letters - 1) : slack;
    } else if (letters > 1) {
        const bool stretch = slack > 0;
        // Stretching uses the room between optimum and maximum, shrinking the room between minimum
        // and optimum.
        const Fixed wr = stretch ? format.FixedOf(tag::kWordSpaceMax) - format.FixedOf(tag::kWordSpaceOpt)
                                 : format.FixedOf(tag::kWordSpaceOpt) - format.FixedOf(tag::kWordSpaceMin);
        const Fixed lr = stretch ? format.FixedOf(tag::kLetterSpaceMax) - format.FixedOf(tag::kLetterSpaceOpt)
                                 : format.FixedOf(tag::kLetterSpaceOpt) - format.FixedOf(tag::kLetterSpaceMin);
        if (wr > 327) {
            // Shares the slack so that a letter gap moves by lr / wr of what a word gap moves.
            // With 3 words, 13 letters, wr 0.5 and lr 0.125 the divisor is 2 + 10 x 0.25 = 4.5; a
            // slack of 9 gives 2 per word gap, and the 5 left over give 0.5 per letter.
            const Fixed d = static_cast<Fixed>(std::clamp<int64_t>(
                static_cast<int64_t>(words - 1) * kFixedOne + FixedMulDiv((letters - words) * kFixedOne, lr, wr),
                INT32_MIN, INT32_MAX));
            if (d >= 0xFD70)
                wordSpace = FixedDiv(slack, d);
        }
        // Every letter counts as a word here when there are as many words as
        // letters; the letters then take no share.
        const int32_t gaps = letters - words;
        const int64_t rest = static_cast<int64_t>(slack) - static_cast<int64_t>(words - 1) * wordSpace;
        letter = gaps > 0 ? static_cast<Fixed>(rest / gaps) : 0;
    }
    // Word gaps receive the letter addition too, so wordSpace is stored as the amount on top of
    // it: 2 - 0.5 = 1.5 in the example.
    wordSpace -= letter;
    distribution->letter = letter;
    distribution->wordSpace = wordSpace;
    distribution->adjusting = letter != 0 || wordSpace != 0;
}

// Rates how well a line of count characters would fill width, and changes nothing. 100 means
// spacing at its optimum, 1 the edge of what is allowed, and 0 that the ranges do not reach or
// that the line cannot be rated. FitLine compares these ratings to choose between two ends of a
// line.
int32_t Paragraph::SplitSegment(int32_t lineStart, int32_t count, Fixed usedWidth, Fixed width,
                                const VDict* containerTags, const ParagraphRecord& record) {
    std::optional<ParaFormat> own;
    const ParaFormat* pf = record.format;
    if (!pf) {
        GetParaFormatRecord(containerTags, &own.emplace());
        pf = &*own;
    }
    // Positive when the line is too short and must be stretched, negative when it must be
    // squeezed.
    const Fixed slack = width - usedWidth;
    const Fixed lMin = pf->FixedOf(tag::kLetterSpaceMin), lOpt = pf->FixedOf(tag::kLetterSpaceOpt),
                lMax = pf->FixedOf(tag::kLetterSpaceMax);
    const Fixed wMin = pf->FixedOf(tag::kWordSpaceMin), wOpt = pf->FixedOf(tag::kWordSpaceOpt),
                wMax = pf->FixedOf(tag::kWordSpaceMax);
    const bool hyphenOn = pf->Int(tag::kHyphenate) != 0;
    const bool cjkEdition = IsDoubleByteMode();
    bool doubleByte = false;
    if (cjkEdition) {
        // Double-byte lines of the Japanese edition rate 0, which sends
        // fitting to the break search; so does a line without slack.
        if (count < 1)
            return 0;
        doubleByte = store_ && store_->HasDoubleByte(lineStart, count);
        if (IsJapaneseEdition() && GetTagInt(tags_.get(), tag::kJapaneseJustify) != 0 && doubleByte)
            return 0;
        if (slack == 0)
            return 0;
        // A short line that can neither hyphenate nor shrink has no better alternative, and the
        // full rating keeps FitLine from looking for one.
        if (slack > 0 && !hyphenOn && !doubleByte && lMin >= lOpt && wMin >= wOpt)
            return 100;
    } else if (slack >= 0 && !hyphenOn && lMin >= lOpt && wMin >= wOpt) {
        return 100;
    }
    // The closing space hangs over the line's end and takes no part in the spreading.
    if (count > 0 && store_ && lineStart + count - 1 < Length() &&
        FitIsSpace(store_->Chars()[static_cast<size_t>(lineStart + count - 1)]))
        count -= 1;
    CharFormat f;
    GetCharFormatAt(lineStart, containerTags, &f);
    auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont));
    // The spacing tags count in widths of a space, so the additions are divided by this unit to
    // compare them. The font and horizontal scale of the line's first character stand for the
    // whole line.
    Fixed unit = SpaceWidth(font);
    unit = FitScaleBy(unit, pf->FixedOf(tag::kTextScale));
    unit = FitScaleBy(unit, f.FixedOf(tag::kHorizontalScale));
    if (unit <= 0)
        return 0;
    Distribution dist;
    DistributeSlack(lineStart, count, slack, *pf, &dist, containerTags);
    if (cjkEdition) {
        // Each deviation must stay inside its range; the rating falls with
        // the mean of the deviations, each a fraction of its range's side.
        // Double-byte characters take the letter addition.
        const Fixed dL = FixedDiv(dist.letter, unit);
        // Adds the letter part back, since wordSpace holds only what lies above it.
        const Fixed dW = FixedDiv(dist.wordSpace + dist.letter, unit);
        const Fixed dC = doubleByte ? dL : 0;
        const auto share = [](Fixed d, Fixed minimum, Fixed optimum, Fixed maximum, Fixed* out) {
            const Fixed below = optimum - minimum, above = maximum - optimum;
            if (d < -below || d > above)
                return false;
            const Fixed range = d < 0 ? below : above;
            // A range of 327 or less counts a deviation as the whole range.
            *out = d == 0 ? 0 : range <= 327 ? kFixedOne : FixedDiv(d < 0 ? -d : d, range);
            return true;
        };
        Fixed nL = 0, nW = 0, nC = 0;
        if (!share(dL, lMin, lOpt, lMax, &nL) || !share(dW, wMin, wOpt, wMax, &nW) ||
            !share(dC, pf->FixedOf(tag::kCjkSpaceMin), pf->FixedOf(tag::kCjkSpaceOpt),
                   pf->FixedOf(tag::kCjkSpaceMax), &nC))
            return 0;
        // Deviations of 0.25, 0.5 and 0 of their ranges give 75 / 3 = 25, hence a rating of 75.
        const int64_t mean = (static_cast<int64_t>(nL) + nW + nC) * 100 / 3;
        return std::max<int32_t>(1, 100 - static_cast<int32_t>(mean >> 16));
    }
    const Fixed letterSpacing = lOpt + FixedDiv(dist.letter, unit);
    const Fixed wordSpacing = wOpt + FixedDiv(dist.wordSpace + dist.letter, unit);
    // Letter and word spacing each halfway through their ranges cost 25 apiece and leave 50. A
    // side whose range is 327 or less costs nothing here, but the limits below still apply to it.
    int32_t score = 100;
    if (letterSpacing > lOpt && lMax - lOpt > 327)
        score = 100 - FitDeviation(letterSpacing - lOpt, lMax - lOpt);
    else if (letterSpacing <= lOpt && lOpt - lMin > 327)
        score = 100 - FitDeviation(lOpt - letterSpacing, lOpt - lMin);
    if (wordSpacing > wOpt && wMax - wOpt > 327)
        score -= FitDeviation(wordSpacing - wOpt, wMax - wOpt);
    else if (wordSpacing <= wOpt && wOpt - wMin > 327)
        score -= FitDeviation(wOpt - wordSpacing, wOpt - wMin);
    if (letterSpacing > lMax || wordSpacing > wMax || letterSpacing < lMin || wordSpacing < wMin)
        return 0;
    // Stays at 1 or more because 0 is reserved for lines outside the ranges.
    return std::max(score, 1);
}

// ---- Fitting a line

int32_t Paragraph::FitLine(int32_t offset, Fixed width, const VDict* containerTags, char16_t* breakChar,
                           Fixed* ascent, Fixed* descent, bool allowCut, bool hyphenationAllowed,
                           const ParagraphRecord& record) {
    // The run formats this line's measurements make are kept for the call.
    CharFormatMemo memo;
    // Puts the outer memo back on every way out, exceptions included. It must capture the old
    // pointer before the new one is set, as the memo lives in this call's frame.
    struct MemoScope {
        const Paragraph* paragraph;
        CharFormatMemo* outer;
        ~MemoScope() { paragraph->charFormatMemo_ = outer; }
    } memoScope{this, charFormatMemo_};
    charFormatMemo_ = &memo;
    FitContext context;
    context.scale = containerTags && HasTag(const_cast<VDict*>(containerTags), tag::kTextScale)
                        ? GetTagFixed(containerTags, tag::kTextScale)
                        : 0;
    context.hangTable = record.hangTable;
    context.hyphenate = record.hyphenate;
    context.format = record.format;
    Fixed used = 0, maxAscent = 0, maxDescent = 0, lastTrailing = 0;
    int32_t count = 0, pending = 0;
    char16_t lastBreak = 0;
    Fixed w = 0, t = 0, a = 0, d = 0;
    char16_t b = 0;
    // Held in 64 bits so that adding the tolerance to a very large width cannot overflow.
    const int64_t limit = static_cast<int64_t>(width) + fit::kTolerance;
    bool measuredAny = false;
    if (limit > 0) {
        while (true) {
            int32_t nc = 0;
            Fixed nw = 0;
            const int32_t n = MeasureSegment(offset, count == 0, containerTags, &w, &t, &b, &a, &d, 0, &nc, &nw,
                                             hyphenationAllowed, context);
            measuredAny = true;
            // Only the width has to fit, not the trailing space. With 80 used and a limit of 100,
            // a word of 15 with a trailing 4 is taken, and the line then stands at 99.
            if (static_cast<int64_t>(used) + w >= limit) {
                pending = n;
                break;
            }
            count += n;
            maxAscent = std::max(maxAscent, a);
            maxDescent = std::max(maxDescent, d);
            lastBreak = b;
            lastTrailing = t;
            used += w + t;
            offset += n;
            // The segment is counted before this test, so a tab, line break or paragraph end
            // belongs to the line it ends.
            if (n == 0 || b == 0x2028 || b == 9 || b == 11 || b == 13 || used >= limit || offset > Length())
                break;
        }
        // The overflowing word: break before it, squeeze it in, or hyphenate it.
        if (pending != 0 && w < fit::kSaturated) {
            const int32_t lineStart = offset - count;
            // The last trailing space is taken off, because a line that breaks here does not show
            // it.
            int32_t q1 = SplitSegment(lineStart, count, used - lastTrailing, width, containerTags, record);
            // A rating of 75 or more settles the break before the word without trying anything
            // else.
            if (q1 < 75) {
                const int32_t q2 =
                    SplitSegment(lineStart, count + pending, used + w, width, containerTags, record);
                // Squeezing the whole word in wins if it rates better than leaving it out. After
                // this, q1 of 0 means that neither line stays within the spacing ranges, and only
                // then is hyphenation tried.
                if (q1 < q2) {
                    count += pending;
                    lastBreak = b;
                    if (maxAscent < a) {
                        maxAscent = a;
                        maxDescent = d;
                    }
                    pending = 0;
                } else if (q1 == 0) {
                    const int32_t remembered = pending;
                    if (maxAscent == 0) {
                        maxAscent = a;
                        maxDescent = d;
                    }
                    Fixed hw = 0, ht = 0, ha = 0, hd = 0, x = 0;
                    char16_t hb = 0;
                    int32_t m = 0;
                    // The room left on the line is passed as hyphenWidth, so this call returns a
                    // beginning of the same word and not the whole of it.
                    const int32_t h = MeasureSegment(offset, count == 0, containerTags, &hw, &ht, &hb, &ha, &hd,
                                                     width - used, &m, &x, hyphenationAllowed, context);
                    q1 = 0;
                    // Tested again because MeasureSegment can return the whole segment, for
                    // instance when hyphenation is on for the paragraph but not allowed in this
                    // call.
                    if (h != 0 && static_cast<int64_t>(used) + hw < limit) {
                        offset += h;
                        count += h;
                        used += hw + ht;
                        // h equals count when the piece is the first thing on the line; its ascent
                        // and descent then replace the ones borrowed above.
                        if (h == count || maxAscent < ha) {
                            maxAscent = ha;
                            maxDescent = hd;
                        }
                        lastBreak = fit::kSoftHyphen;
                        pending = 0;
                        q1 = SplitSegment(lineStart, count, used - lastTrailing, width, containerTags, record);
                    }
                    // The next longer piece may still be squeezed in. x is relative to used with
                    // the accepted piece in it, so the sum is the full width of that line.
                    if (q1 < 75 && m > 0) {
                        const int32_t q2 =
                            SplitSegment(lineStart, count + m, used + x, width, containerTags, record);
                        if (q1 < q2) {
                            count += m;
                            lastBreak = fit::kSoftHyphen;
                            pending = 0;
                            if (maxAscent < ha) {
                                maxAscent = ha;
                                maxDescent = hd;
                            }
                        }
                    }
                    // With nothing taken, the word has to be pending again for the cut below to
                    // see it.
                    if (count == 0)
                        pending = remembered;
                }
            }
        }
        // Cutting inside a word that is wider than the line.
        if (pending != 0 && count == 0 && allowCut) {
            const int32_t n = FitCharsInWidth(offset, pending, containerTags, width, record.format);
            lastBreak = fit::kCutInWord;
            // At least one character is taken, so a caller that goes on from the line's end moves
            // forward even if the character is wider than the line.
            count = 1;
            if (n > 1) {
                count = n;
                char16_t found = 0;
                const int32_t k = store_->LastBreakBefore(offset, n, &found);
                // A break position inside the part that fits is preferred to a cut in the middle
                // of a word.
                if (found != 0 && k < n) {
                    count = k;
                    lastBreak = found;
                }
            }
        }
    }
    // A line that took nothing still gets a height, that of the last segment measured.
    if (maxAscent == 0 && measuredAny) {
        maxAscent = a;
        maxDescent = d;
    }
    if (breakChar)
        *breakChar = lastBreak;
    if (ascent)
        *ascent = maxAscent;
    if (descent)
        *descent = maxDescent;
    return count;
}

}  // namespace iw
