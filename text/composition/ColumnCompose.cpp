// TextColumn's full recomposition: the cells are filled in flow order, a
// point-size scale is searched when copyfitting is asked for, the cells are
// balanced, lines are spread to fill the cells vertically, and a one-cell
// block that follows its text is fitted to it at the end.

#include <algorithm>
#include <climits>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/composition/TextColumn.h"
#include "text/composition/LineSpans.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"
#include "platform/base.h"

namespace iw {

namespace column_compose_detail {

// One recomposition at a time in the whole program: a block whose
// composition asks for another block (or itself) to be composed is not
// composed by that nested request.
bool g_recomposing = false;

// Upper end of the copyfit scale search, a factor of 100, whatever maximum the block stores.
constexpr Fixed kCopyfitCeiling = 100 * kFixedOne;
// The scale search stops once its interval is this narrow, about 0.0005. An interval one whole
// unit wide takes 11 trials to get there.
constexpr Fixed kCopyfitBracket = 32;
constexpr Fixed kBalanceStart = 32000 * kFixedOne;
constexpr Fixed kGapMinimum = 655;          // 0.01 pt
constexpr Fixed kGapShare = 9830;           // 0.15 of a line's height
constexpr Fixed kNeededWidthSlack = 1310;   // 0.02 pt
constexpr Fixed kHalfPoint = kFixedHalf;
constexpr Fixed kMinLeadingHeight = 10 * kFixedOne;

// Returns copies of the table's lines. A change to them reaches the table through SetLine alone,
// and a later FlowCells makes them stale.
std::vector<LineDesc> ReadLines(const LineTable* table) {
    std::vector<LineDesc> out;
    if (!table)
        return out;
    const int32_t n = table->CountLines();
    out.resize(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i)
        table->GetLine(i, &out[static_cast<size_t>(i)]);
    return out;
}

// The cells of the table: [first, last] line indexes of each.
std::vector<std::pair<int32_t, int32_t>> CellRanges(const std::vector<LineDesc>& lines) {
    std::vector<std::pair<int32_t, int32_t>> cells;
    int32_t start = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(lines.size()); ++i)
        if ((lines[static_cast<size_t>(i)].flags & lineflag::kColumnLast) || i + 1 == static_cast<int32_t>(lines.size())) {
            cells.emplace_back(start, i);
            start = i + 1;
        }
    return cells;
}

VDict* Defaults(TextColumn* block) { return ObjectCast<VDict>(GetTagObject(block, tag::kBlockAttrs)); }

}  // namespace column_compose_detail

using namespace column_compose_detail;

// With keep the alignment is set to 0 and the spacing tags stay. Without it the alignment and the
// word and letter spacing limits are removed, so that the set no longer overrides them.
void ResetJustification(VDict* tags, bool keep) {
    if (!tags)
        return;
    if (keep) {
        PutTagInt(tags, tag::kAlignment, 0);
        return;
    }
    for (TagId id : {tag::kAlignment, tag::kWordSpaceMin, tag::kWordSpaceOpt, tag::kWordSpaceMax,
                     tag::kLetterSpaceMin, tag::kLetterSpaceOpt, tag::kLetterSpaceMax})
        if (HasTag(tags, id))
            tags->RemoveTag(id);
}

// Fills the cells in flow order, with s as the next character and k as the next line index, and
// returns whether the text fits. The searches below call it again and again with from -1 after
// changing a tag, so it takes its limits from the tags at each call and leaves the table holding
// the latest trial.
bool TextColumn::FlowCells(int32_t from, int32_t interruptMode, uint32_t startTime) {
    TString* text = GetText();
    if (!text)
        return true;
    LineTable* lines = Lines();
    if (!lines) {
        OPtr<LineTable> fresh(NewLineTable());
        PutTagObject(this, tag::kLineTable, fresh.get());
        lines = Lines();
    }
    const ColumnGrid grid = ReadColumnGrid(this);
    // Counts below 1 count as one cell here too: a block never hides its
    // text behind a zero count.
    const int32_t columns = grid.columns;
    const int32_t rows = grid.rows;
    const bool columnMajor = GetTagBool(this, tag::kColumnMajor);
    // Columns run right to left only in the right-to-left edition, and in
    // the East-Asian editions for horizontal text.
    const bool reversed = GetTagBool(this, tag::kReversedFlow) &&
                          (IsRightToLeftEdition() || (IsDoubleByteMode() && GetTagInt(this, tag::kVertical) == 0));
    const int32_t textLength = text->PositionCount();
    int32_t first = std::clamp(GetTagInt(this, tag::kFirstChar), 0, std::max(textLength, 0));
    int32_t s = first;
    int32_t k = 0;
    int32_t passFrom = 0;
    // A start at or before the block's first character composes afresh. Otherwise the old lines
    // stay for now and passFrom tells the composer where the change begins; what is left over is
    // cut off by the Truncate calls below.
    if (from < 0 || from <= first)
        lines->Truncate(0);
    else
        passFrom = from;
    // BalanceCells shortens the cells through these two tags. Without a stored limit the full cell
    // height applies.
    const Fixed limitBase = HasTag(this, tag::kBalanceLimitOld) ? GetTagFixed(this, tag::kBalanceLimitOld)
                                                                : grid.cellHeight;
    const Fixed lastExtra = GetTagFixed(this, tag::kBalanceLimit);
    const bool autoHeight = (GetTagInt(this, tag::kAutoExpand) & kExpandHeight) != 0;
    const int32_t outerCount = columnMajor ? columns : rows;
    const int32_t innerCount = columnMajor ? rows : columns;
    bool composedAny = false;
    bool stopped = false;
    for (int32_t outer = 0; outer < outerCount && !stopped; ++outer) {
        const int32_t before = k;
        for (int32_t inner = 0; inner < innerCount; ++inner) {
            const int32_t r = columnMajor ? inner : outer;
            const int32_t c = columnMajor ? outer : inner;
            const int32_t cr = r;
            // Reversed flow mirrors the position of the cell, while r and c keep counting in flow
            // order. The tests for the first row and the last cell below therefore hold in both
            // directions.
            const int32_t cc = reversed ? columns - 1 - c : c;
            // The test of k lets the first cell be composed even when no characters are left, so
            // that an empty text can still get a line.
            if (s >= textLength && k > 0) {
                stopped = true;
                break;
            }
            const FixedRect cell = grid.Cell(cr, cc);
            Fixed limit = limitBase;
            // The last cell in flow order may run deeper than the others. With a limit of 300 and
            // an extra of 50 it gets 350, though not more than the cell height.
            if (r == rows - 1 && c == columns - 1)
                limit = limit + lastExtra;
            limit = std::min(limit, grid.cellHeight);
            const Fixed width = grid.cellWidth <= 0 ? 16000 * kFixedOne : grid.cellWidth;
            // y falls down the page, so the bottom is the top minus the depth. A block whose
            // height follows its text gets a bottom 30000 points down, which keeps the height from
            // ending the column during measuring.
            const Fixed bottom = grid.cellHeight <= 0 || autoHeight ? cell.y1 - 30000 * kFixedOne : cell.y1 - limit;
            // The keep rule: filling row by row, a paragraph that goes on
            // from the first row's previous cell keeps its minimum of lines
            // (5643) together at the top of this one.
            int32_t paragraphFirst = -1;
            if (r == 0 && c > 0 && outer == 0 && k > 0) {
                LineDesc previous;
                lines->GetLine(k - 1, &previous);
                if (!(previous.flags & lineflag::kParagraphEnd)) {
                    paragraphFirst = k - 1;
                    for (LineDesc d; paragraphFirst > 0; --paragraphFirst) {
                        lines->GetLine(paragraphFirst - 1, &d);
                        if (d.flags & lineflag::kParagraphEnd)
                            break;
                    }
                }
            }
            int32_t result =
                ComposeColumnFrom(s, k, cell.x0, cell.y1, width, bottom, true, passFrom, interruptMode, startTime);
            // The result is the index after the last line composed. When it does not pass k the
            // cell took nothing, and going on to later cells would leave a gap in the flow.
            if (result <= k) {
                stopped = true;
                break;
            }
            if (paragraphFirst >= 0) {
                // Counts the lines of the continued paragraph at the top of this cell, up to and
                // including its end.
                int32_t here = 0;
                for (int32_t j = k; j < result; ++j) {
                    ++here;
                    LineDesc d;
                    lines->GetLine(j, &d);
                    if (d.flags & lineflag::kParagraphEnd)
                        break;
                }
                int32_t index = 0, offset = 0;
                Paragraph* paragraph = text->FindParagraph(s, &index, &offset);
                const int32_t keep = paragraph && paragraph->GetTags() ? GetTagInt(paragraph->GetTags(), tag::kKeepLines) : 0;
                if (here < keep) {
                    // Lines move over from the previous cell; when too few
                    // would stay behind, the whole paragraph moves.
                    int32_t from2 = k + here - keep;
                    if (from2 < paragraphFirst + keep)
                        from2 = paragraphFirst;
                    if (from2 >= 1 && from2 < k) {
                        LineDesc last;
                        lines->GetLine(from2 - 1, &last);
                        // The line before the move becomes the end of the earlier cell. Its flag
                        // must be set before the cut, because the line that carried it goes, and s
                        // then restarts right after this line.
                        lines->SetFlags(from2 - 1, static_cast<uint16_t>(last.flags | lineflag::kColumnLast));
                        lines->Truncate(from2);
                        s = last.first + last.count;
                        k = from2;
                        result = ComposeColumnFrom(s, k, cell.x0, cell.y1, width, bottom, true, passFrom,
                                                   interruptMode, startTime);
                        if (result <= k) {
                            stopped = true;
                            break;
                        }
                    }
                }
            }
            composedAny = true;
            lines->Truncate(result);
            LineDesc d;
            lines->GetLine(result - 1, &d);
            // CellRanges finds the cells by this flag, so balancing and vertical spreading depend
            // on it.
            lines->SetFlags(result - 1, static_cast<uint16_t>(d.flags | lineflag::kColumnLast));
            s = d.first + d.count;
            k = result;
        }
        if (k == before)
            break;
    }
    lines->Truncate(k);
    // Stores where the block's text ends: the first character not placed, or the block's first
    // character if no cell took a line.
    PutTagInt(this, tag::kEndChar, composedAny ? s : first);
    // With no line composed, the text still counts as fitting if at most its final paragraph end
    // was left to place.
    if (!composedAny)
        return textLength <= first + 1;
    // The end of the text is its last position (the final paragraph end).
    return s >= textLength - 1;
}

// Searches for the smallest cell depth at which the text still fits, by halving an interval and
// flowing the text at each middle. It starts from the lines already in the table, so a flow must
// have run before.
void TextColumn::BalanceCells(int32_t interruptMode) {
    const ColumnGrid grid = ReadColumnGrid(this);
    const int32_t cells = grid.columns * grid.rows;
    if (cells < 2)
        return;
    const std::vector<LineDesc> lines = ReadLines(Lines());
    const auto ranges = CellRanges(lines);
    if (ranges.empty())
        return;
    Fixed g = kBalanceStart;
    int64_t total = 0;
    Fixed deepest = 0;
    for (const auto& [a, b] : ranges) {
        const LineDesc& f = lines[static_cast<size_t>(a)];
        const LineDesc& l = lines[static_cast<size_t>(b)];
        // From the top of the first line to the bottom of the last. With baselines at 700 and 652,
        // descents of 3 and a first height of 12, that is 709 - 649 = 60.
        const Fixed depth = (f.y - f.descent + f.height) - (l.y - l.descent);
        total += depth;
        deepest = std::max(deepest, depth);
        if (f.height > 0)
            g = std::min(g, f.height);
        for (int32_t i = a + 1; i <= b; ++i) {
            const Fixed step = lines[static_cast<size_t>(i - 1)].y - lines[static_cast<size_t>(i)].y;
            if (step > 0)
                g = std::min(g, step);
        }
    }
    // g is now the smallest line height or baseline step. It serves as the unit of the search and
    // is kept at one point or more, so that the loop's tolerance cannot shrink to zero.
    g = std::max(g, kFixedOne);
    // The average depth over all cells of the grid, with empty ones counted as zero: no even
    // distribution can be shallower.
    Fixed lo = static_cast<Fixed>(total / cells);
    Fixed hi = deepest + g / 8;
    // Depths of 100 and 60 with g 12 give lo 80 and hi 101.5, so there is a search. Depths of 100
    // and 90 give lo 95, and 95 + 12 passes 101.5: less than a line could be gained.
    if (static_cast<int64_t>(lo) + g > hi)
        return;  // already balanced
    Fixed best = 0;
    // Half a line for each cell beyond two: nothing for two cells, 12 points for four cells with g
    // 12. It lets the last cell take up what the evened cells leave over.
    const Fixed spare = static_cast<Fixed>((static_cast<int64_t>(cells - 2) * g) / 2);
    bool lastFitted = false;
    do {
        const Fixed mid = static_cast<Fixed>((static_cast<int64_t>(lo) + hi) >> 1);
        PutTagFixed(this, tag::kBalanceLimitOld, mid);
        PutTagFixed(this, tag::kBalanceLimit, std::min(grid.cellHeight - mid, spare));
        lastFitted = FlowCells(-1, interruptMode, 0);
        if (lastFitted) {
            hi = mid;
            best = mid;
        } else {
            lo = mid;
        }
    } while (lo < hi && hi - lo > g / 2);
    // The table holds the latest trial, so after one that did not fit the text is flowed again at
    // the best depth found, or at the full cell height if none fitted.
    if (!lastFitted) {
        PutTagFixed(this, tag::kBalanceLimitOld, best != 0 ? best : grid.cellHeight);
        PutTagFixed(this, tag::kBalanceLimit, best != 0 ? std::min(grid.cellHeight - best, spare) : 0);
        FlowCells(-1, interruptMode, 0);
    }
    // The limits go back to the full cell, so that a later flow is not held to the balanced depth.
    // The balanced lines themselves stay in the table.
    PutTagFixed(this, tag::kBalanceLimitOld, grid.cellHeight);
    PutTagFixed(this, tag::kBalanceLimit, 0);
}

// Moves lines down so that the text of a cell reaches its bottom. With check it gives up with
// false at a line with flag 1 or at a wrap shape that matters, but it still writes the cells it
// completes before that, so it is no dry run.
bool TextColumn::JustifyVertically(bool check) {
    LineTable* table = Lines();
    std::vector<LineDesc> lines = ReadLines(table);
    const ColumnGrid grid = ReadColumnGrid(this);
    // Without a stored minimum the creation default, half full.
    const Fixed minimum = HasTag(this, tag::kLeadingMinimum) ? GetTagFixed(this, tag::kLeadingMinimum) : kFixedHalf;
    for (const auto& [a, b] : CellRanges(lines)) {
        int32_t start = a;
        for (int32_t i = a; i <= b; ++i)
            if (lines[static_cast<size_t>(i)].flags & 1) {
                if (check)
                    return false;
                // Spreading starts at the last line that carries flag 1; the lines above it keep
                // their places.
                start = i;
            }
        if (b - start + 1 < 2)
            continue;
        const LineDesc& head = lines[static_cast<size_t>(a)];
        // The cell's top is derived from its first line, since the table does not say which grid
        // cell a line belongs to.
        const Fixed cellTop = head.y + head.baselineStep;
        // Pass 1: the text's extent and the weights of the gaps.
        Fixed lowest = INT32_MAX, left = INT32_MAX, right = INT32_MIN;
        int64_t T = 0;
        std::vector<Fixed> weight(lines.size(), 0);
        for (int32_t i = start; i <= b; ++i) {
            const LineDesc& d = lines[static_cast<size_t>(i)];
            lowest = std::min(lowest, d.y - d.descent);
            if (d.count > 0) {
                left = std::min(left, d.x);
                right = std::max(right, d.x + d.width);
            }
            if (i > start && d.count > 0 && (lines[static_cast<size_t>(i - 1)].flags & lineflag::kRowEnd)) {
                const LineDesc& p = lines[static_cast<size_t>(i - 1)];
                const Fixed share = FixedMul(d.height, kGapShare);
                // The weight is the natural gap between the two lines plus 15 percent of the
                // line's height, with a floor for overlapping lines. At a step of 14, a height of
                // 12 and equal descents the gap is 2 and the weight 3.8. Wider gaps thus take more
                // of the room.
                const Fixed w = std::max({kGapMinimum, share, (p.y - d.y) - d.height + d.descent - p.descent + share});
                weight[static_cast<size_t>(i)] = w;
                T += w;
            }
        }
        if (lowest == INT32_MAX)
            continue;
        Fixed usable = cellTop - grid.cellHeight;
        if ((WrapShapes() && !WrapShapes()->empty()) || InsideShape()) {
            // The strip between the lowest line and the cell's bottom, as wide as the lines, is
            // tested against the shapes.
            FixedRect r[1] = {FixedRect{left == INT32_MAX ? head.x : left, usable,
                                        right == INT32_MIN ? head.x : right, lowest}};
            const WrapPolygon* polys = WrapShapes() ? WrapShapes()->data() : nullptr;
            const int32_t count = WrapShapes() ? static_cast<int32_t>(WrapShapes()->size()) : 0;
            const int32_t n = ComputeVerticalSpansSafe(r, 1, InsideShape(), polys, count);
            // Unless one free span begins right under the text, usable moves up to the lowest line
            // and the cell gets no room to spread.
            if (n != 1 || r[0].y1 != lowest)
                usable = lowest;
            if (check && usable != cellTop - grid.cellHeight)
                return false;
        }
        Fixed room = (cellTop - usable) - (cellTop - lowest);
        // A cell filled below the minimum share keeps its lines as composed. In a cell 600 deep at
        // one half, text 280 deep stays, while text 400 deep is spread over the remaining 200.
        if (cellTop - lowest < FixedMul(cellTop - usable, minimum))
            room = 0;
        if (room <= 0)
            continue;
        // Pass 2: every gap takes its share of the room.
        const Fixed weights = T > 0 ? static_cast<Fixed>(std::min<int64_t>(T, INT32_MAX)) : kGapMinimum;
        int64_t offset = 0;
        for (int32_t i = start; i <= b; ++i) {
            LineDesc& d = lines[static_cast<size_t>(i)];
            // The offset adds up, so a line moves by the shares of all gaps above it. With a room
            // of 20 and weights 4 and 6, the second line moves 8 and the third 20.
            if (weight[static_cast<size_t>(i)] > 0)
                offset += FixedMulDiv(room, weight[static_cast<size_t>(i)], weights);
            // Capped at the room, so that rounding cannot push the last line below the usable
            // bottom.
            const Fixed o = static_cast<Fixed>(std::min<int64_t>(offset, room));
            // The baseline and the box edges move by the same amount, or the line's box would no
            // longer match its text.
            d.y -= o;
            d.boxTop -= o;
            d.boxBottom -= o;
            table->SetLine(i, d);
        }
    }
    return true;
}

// Searches for the largest extra leading at which the text still fits, again by halving and
// flowing. Recompose uses it when plain spreading was refused, and spreads what is left
// afterwards.
void TextColumn::SearchAddedLeading(int32_t interruptMode) {
    TString* text = GetText();
    if (!text)
        return;
    std::vector<LineDesc> lines = ReadLines(Lines());
    if (lines.empty())
        return;
    const LineDesc& last = lines.back();
    // Text that already runs over has no room for more leading. The final paragraph end may be
    // missing here, as in FlowCells' own test.
    if (last.first + last.count < text->PositionCount() - 1)
        return;
    const ColumnGrid grid = ReadColumnGrid(this);
    Fixed h = INT32_MAX, R = 0;
    for (const auto& [a, b] : CellRanges(lines)) {
        int32_t breaks = 0;
        for (int32_t i = a; i <= b; ++i) {
            if (lines[static_cast<size_t>(i)].flags & lineflag::kRowEnd)
                ++breaks;
            h = std::min(h, lines[static_cast<size_t>(i)].height);
        }
        const Fixed cellTop = lines[static_cast<size_t>(a)].y + lines[static_cast<size_t>(a)].baselineStep;
        const LineDesc& l = lines[static_cast<size_t>(b)];
        // The free depth of the cell per row break. With 120 points free and 10 breaks it is 12,
        // and if no cell has more the search runs from 0 to 24. The divisor is at least 1 for a
        // cell without a break.
        const Fixed room = (grid.cellHeight - (cellTop - (l.y - l.descent))) / std::max(breaks, 1);
        R = std::max(R, room);
    }
    h = std::max(h, kMinLeadingHeight);
    // An error in the leading adds up over the lines, so the tolerance shrinks as their number
    // grows: 20 lines of 12 points give 0.06 points.
    const Fixed t = std::max<Fixed>(h / (static_cast<int32_t>(lines.size()) * 10), kGapMinimum);
    Fixed lo = 0, hi = 2 * std::max(R, 0), best = 0;
    // Starts as true because, when the interval is too small for a trial, the table still holds
    // the flow without extra leading and needs no repeat.
    bool lastFitted = true;
    while (lo < hi && hi - lo > t) {
        const Fixed mid = static_cast<Fixed>((static_cast<int64_t>(lo) + hi) >> 1);
        PutTagFixed(this, tag::kExtraLeading, mid);
        lastFitted = FlowCells(-1, interruptMode, 0);
        if (lastFitted)
            lo = best = mid;
        else
            hi = mid;
    }
    if (!lastFitted) {
        PutTagFixed(this, tag::kExtraLeading, best);
        FlowCells(-1, interruptMode, 0);
    }
}

// Second half of automatic sizing: measures the lines composed at the oversized start size, stores
// the size they need and composes again at it. The old size serves as a fallback and as the base
// for keeping an edge in place.
void TextColumn::AutoExpandFit(int32_t flags, Fixed oldWidth, Fixed oldHeight) {
    const ColumnGrid grid = ReadColumnGrid(this);
    if (grid.columns != 1 || grid.rows != 1)
        return;
    const std::vector<LineDesc> lines = ReadLines(Lines());
    const Fixed cellTop = grid.originY - grid.insetTop;
    const Fixed left = grid.originX + grid.insetLeft;
    TString* text = GetText();
    const bool rightToLeft = IsRightToLeftEdition() && GetTagBool(this, tag::kRightToLeft);
    Fixed hmin = INT32_MAX, wneed = 0, hneed = 0;
    int32_t alignment = 0;
    for (const LineDesc& d : lines) {
        if (d.count == 0 && (d.flags & lineflag::kRowEnd))
            continue;
        // The paragraph's indent on the side the line ends at (the left one
        // in a right-to-left block) belongs to the width the text needs.
        VDict* paragraph = text ? text->ParaTagsAt(d.first) : nullptr;
        const Fixed endIndent = GetTagFixed(paragraph, rightToLeft ? tag::kLeftIndent : tag::kRightIndent);
        alignment = GetTagInt(paragraph, tag::kAlignment);
        hmin = std::min(hmin, d.height);
        // The width must hold both the line with its offset and end indent and the bare line with
        // a little slack, as otherwise rounding could break the line differently in the refit.
        wneed = std::max({wneed, d.x - left + d.naturalWidth + endIndent, d.naturalWidth + kNeededWidthSlack});
        // Depth from the cell's top to the line's bottom, plus a twentieth of its height but at
        // least one point. With a top of 700, a baseline of 652, a descent of 3 and a height of 12
        // it is 48 + 3 + 1 = 52.
        hneed = std::max(hneed, cellTop - d.y + d.descent + std::max(d.height / 20, kFixedOne));
    }
    hmin = std::max(hmin == INT32_MAX ? kFixedOne : hmin, kFixedOne);
    hneed = std::max(hneed, hmin);
    if (flags & kExpandWidth) {
        // Nothing with a width was measured, so the old width replaces the oversized one.
        if (wneed <= kHalfPoint) {
            PutTagFixed(this, tag::kRowWidth, oldWidth);
        } else {
            int32_t start = 0, length = 0;
            if (text && text->GetSelection(&start, &length)) {
                // While the text is edited the block grows away from the
                // side the typing attributes align to: a right-aligned
                // block keeps its right edge, a centred one its centre.
                if (DocMan* document = GetCurrentDocMan())
                    if (Object* typing = document->GetValue("TextAttrsCur"); typing && HasTag(typing, tag::kAlignment))
                        alignment = GetTagInt(typing, tag::kAlignment);
                // Going from 100 to 140 wide, a right-aligned block moves its origin 40 to the
                // left and a centred one 20. When the text shrinks the amount is negative and the
                // origin moves right.
                const Fixed grown = wneed - oldWidth;
                if (alignment == 1 && !rightToLeft)
                    PutTagFixed(this, tag::kOriginX, GetTagFixed(this, tag::kOriginX) - grown);
                else if (alignment == 2)
                    PutTagFixed(this, tag::kOriginX, GetTagFixed(this, tag::kOriginX) - grown / 2);
            }
            PutTagFixed(this, tag::kRowWidth, wneed + kNeededWidthSlack);
            // A right-to-left block keeps its right edge.
            if (rightToLeft) {
                const Fixed moved = GetTagFixed(this, tag::kOriginX) + (oldWidth - (wneed + kNeededWidthSlack));
                if (moved >= 0)
                    PutTagFixed(this, tag::kOriginX, moved);
            }
        }
    }
    if (flags & kExpandHeight)
        PutTagFixed(this, tag::kColumnHeight, hneed > kHalfPoint ? hneed : oldHeight);
    // Composed once more at the new size, without the left alignment the
    // measuring used.
    PutTagInt(this, tag::kAutoExpand, 0);
    OPtr<Object> defaults(GetTagObject(this, tag::kBlockAttrs));
    // With the set taken out, the nested Recompose creates a fresh one to work on; the kept set
    // replaces it afterwards, also when the refit throws.
    if (defaults)
        RemoveTag(tag::kBlockAttrs);
    const bool was = g_recomposing;
    // Recompose returns at once while this is set, so it has to be cleared for the nested run.
    g_recomposing = false;
    // The refit composes at the size the text needs: the lines are not
    // spread over a height that follows them.
    const bool wasFollowing = followingHeight_;
    // The auto expand tag is zero by now and can no longer tell Recompose that the height follows
    // the text, so this member does.
    followingHeight_ = (flags & kExpandHeight) != 0;
    try {
        Recompose(-1, 0);
    } catch (...) {
        followingHeight_ = wasFollowing;
        g_recomposing = was;
        if (defaults)
            PutTagObject(this, tag::kBlockAttrs, defaults.get());
        throw;
    }
    followingHeight_ = wasFollowing;
    g_recomposing = was;
    if (defaults)
        PutTagObject(this, tag::kBlockAttrs, defaults.get());
    int32_t remaining = flags;
    if (flags & kExpandWidthOnce) {
        // A single-use request is dropped together with the flag it accompanies, so the next
        // composition keeps the width found here.
        remaining &= ~(kExpandWidth | kExpandWidthOnce);
        ResetJustification(Defaults(this), false);
    }
    if (flags & kExpandHeightOnce)
        remaining &= ~(kExpandHeight | kExpandHeightOnce);
    PutTagInt(this, tag::kAutoExpand, remaining);
}

bool RecompositionRunning() { return g_recomposing; }

// Lays out the whole block in a fixed order: prepare the measuring size, flow or copyfit, balance,
// spread vertically, then fit the block to its text. Each later step works on the lines the
// earlier ones left in the table.
void TextColumn::Recompose(int32_t from, int32_t flag) {
    if (!GetText())
        return;
    // Text along a path has no cells: the composer lays it out.
    if (IsKindOf(classid::kTFOnPath)) {
        TextBlock::Recompose(from, flag);
        return;
    }
    if (GetTagBool(this, tag::kProtrudes)) {
        from = -1;
        // The tag asks for one complete composition, so it is removed as soon as it has been read.
        RemoveTag(tag::kProtrudes);
    }
    if (g_recomposing)
        return;
    g_recomposing = true;
    recomposing_ = true;
    int32_t flags = GetTagInt(this, tag::kAutoExpand);
    // Read before the sizes are overwritten for measuring; the catch block and AutoExpandFit need
    // them.
    const Fixed oldWidth = GetTagFixed(this, tag::kRowWidth);
    const Fixed oldHeight = GetTagFixed(this, tag::kColumnHeight);
    // Runs on success and on failure. Without it one exception would leave g_recomposing set and
    // block composition in the whole program.
    auto finish = [this] {
        g_recomposing = false;
        recomposing_ = false;
        if (VDict* d = Defaults(this); d && HasTag(d, tag::kAlignment))
            d->RemoveTag(tag::kAlignment);
    };
    try {
        if (flags != 0) {
            if (GetTagInt(this, tag::kColumns) <= 1 && GetTagInt(this, tag::kRows) <= 1) {
                if (VDict* d = Defaults(this))
                    PutTagInt(d, tag::kAlignment, 0);
                if (flags & kExpandWidth)
                    PutTagFixed(this, tag::kRowWidth, kAutoSizeStart);
                if (flags & kExpandHeight)
                    PutTagFixed(this, tag::kColumnHeight, kAutoSizeStart);
                InvalidateBBox();
                // A block that grows with its text has no fixed size to scale the text into.
                RemoveTag(tag::kCopyfitPending);
            } else {
                // Automatic sizing works for one cell only, so a block with more cells gives it up
                // for good.
                ResetJustification(Defaults(this), false);
                PutTagInt(this, tag::kAutoExpand, 0);
                flags = 0;
            }
        }
        // Limits and extra leading left by an earlier run would otherwise shape this flow.
        PutTagFixed(this, tag::kBalanceLimitOld, GetTagFixed(this, tag::kColumnHeight));
        PutTagFixed(this, tag::kBalanceLimit, 0);
        RemoveTag(tag::kExtraLeading);
        MList* wrap = WrapObjects();
        if (wrap && wrap->Count() > 0 && !WrapShapes())
            UpdateWrapShape();
        if (!Defaults(this)) {
            OPtr<VMpObj> fresh(NewObject<VMpObj>());
            PutTagObject(this, tag::kBlockAttrs, fresh.get());
        }
        VDict* defaults = Defaults(this);
        // A measuring run must see the whole text, so it cannot be interrupted even when the
        // caller allows it.
        const int32_t interruptMode = flag != 0 && flags == 0 ? 1 : 0;
        if (GetTagBool(this, tag::kCopyfitPending)) {
            Fixed lo = std::max(GetTagFixed(this, tag::kCopyfitMin), 0);
            Fixed hi = std::min(GetTagFixed(this, tag::kCopyfitMax), kCopyfitCeiling);
            Fixed best = 0;
            bool fitted = false;
            do {
                // Between 0.5 and 1.5 the first trial is 1.0; if the text fits, 1.25 follows,
                // otherwise 0.75. The largest scale that fitted is kept in the tag as well.
                const Fixed mid = static_cast<Fixed>((static_cast<int64_t>(lo) + hi) >> 1);
                if (defaults)
                    PutTagFixed(defaults, tag::kTextScale, mid);
                fitted = FlowCells(-1, 0, 0);
                if (fitted) {
                    lo = best = mid;
                    PutTagFixed(this, tag::kCopyfitFound, mid);
                } else {
                    hi = mid;
                }
            } while (lo < hi && hi - lo > kCopyfitBracket);
            // The last trial overflowed, so its lines are replaced by a flow at the best scale. If
            // nothing fitted, lo is still the minimum and is used although the text runs over.
            if (!fitted) {
                const Fixed scale = best != 0 ? best : lo;
                if (defaults)
                    PutTagFixed(defaults, tag::kTextScale, scale);
                PutTagFixed(this, tag::kCopyfitFound, scale);
                FlowCells(-1, 0, 0);
            }
            RemoveTag(tag::kCopyfitPending);
        } else {
            // Later runs reuse the scale found by an earlier search instead of searching again.
            if (defaults && HasTag(this, tag::kCopyfitFound))
                PutTagFixed(defaults, tag::kTextScale, GetTagFixed(this, tag::kCopyfitFound));
            // An interruptible run gives up after its time slice from now.
            FlowCells(from, interruptMode, plat::tickCount());
        }
        if (GetTagBool(this, tag::kBalance))
            BalanceCells(interruptMode);
        // Skipped when the height follows the text, since there is no fixed depth to fill.
        if (GetTagBool(this, tag::kModifyLeading) && !(GetTagInt(this, tag::kAutoExpand) & kExpandHeight) &&
            !followingHeight_) {
            // Plain spreading is tried first. When it is refused, the added leading takes up most
            // of the room and the second call spreads the rest without the checks.
            if (!JustifyVertically(true)) {
                SearchAddedLeading(interruptMode);
                JustifyVertically(false);
            }
        }
    } catch (...) {
        finish();
        // Restores the old size only where the measuring size is still in place, so that a failed
        // run does not leave an oversized block.
        if ((flags & kExpandWidth) && GetTagFixed(this, tag::kRowWidth) == kAutoSizeStart)
            PutTagFixed(this, tag::kRowWidth, oldWidth);
        if ((flags & kExpandHeight) && GetTagFixed(this, tag::kColumnHeight) == kAutoSizeStart)
            PutTagFixed(this, tag::kColumnHeight, oldHeight);
        throw;
    }
    // Has to come before AutoExpandFit, which composes again and replaces the block's attribute
    // set.
    finish();
    RemoveTag(tag::kRecompose);
    RemoveTag(tag::kRefitted);
    if (flags != 0)
        AutoExpandFit(flags, oldWidth, oldHeight);
    InvalidateBBox();
}

}  // namespace iw
