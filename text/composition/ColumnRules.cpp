// TextColumn's outline walk: the paragraph rules, the rules between columns
// and between rows, each as a separate two-point segment clipped to the free
// spans the run-around shapes and the inside shape leave, then the frame
// outline.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MList.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/composition/LineGeometry.h"
#include "text/composition/TextColumn.h"
#include "text/composition/LineSpans.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace column_rules_detail {

// Emits the rules of a text column and then its frame outline into an outline sink. PathForAll
// brings the run-around and inside shapes up to date, joins the matrices and works out each rule
// in block coordinates; RuleEmitter cuts the rule into its free pieces and maps their ends.
// Paragraph rules are placed from the composed line table and need its lines to exist, while
// column and row rules follow from the grid alone. Y grows upwards, so the top of a cell has the
// larger value.
constexpr int32_t kRuleOn = 1;          // the paragraph has a rule; a grid rule is drawn
constexpr int32_t kRuleFull = 2;        // as wide as the column; grid rules across gutters and insets
constexpr int32_t kRuleCentred = 4;     // a shortened paragraph rule stands in the middle
// This is the room in the arrays handed to the span functions, and so the limit on the pieces one
// rule can be cut into.
constexpr int32_t kMaxRuleSpans = 10;
constexpr uint16_t kVisualLineEnd = lineflag::kColumnLast | lineflag::kRowEnd | lineflag::kEndedAtTab;

// Positions are summed in 64 bits and brought back into range here, so extreme coordinates stick
// at the limit instead of wrapping round.
Fixed RuleClamp(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); }

// Emits segments through the walk's matrix.
class RuleEmitter {
public:
    RuleEmitter(const FixedMatrix& m, OutlineSink& sink) : m_(m), sink_(sink) {}
    // The ends are mapped only now, after any clipping, because the shapes are in block
    // coordinates too. Each piece starts with its own MoveTo, so neighbouring pieces are not
    // joined across a gap.
    void Segment(Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
        const FixedPoint a = MtxTransformPoint(m_, x0, y0);
        const FixedPoint b = MtxTransformPoint(m_, x1, y1);
        sink_.MoveTo(a.x, a.y);
        sink_.LineTo(b.x, b.y);
    }
    // The free pieces of the horizontal segment [x0, x1] at y.
    void Horizontal(Fixed x0, Fixed x1, Fixed y, const WrapPolygon* inside, const std::vector<WrapPolygon>* shapes) {
        if (x1 <= x0)
            return;
        if (!inside && (!shapes || shapes->empty())) {
            Segment(x0, y, x1, y);
            return;
        }
        // The first entry carries the whole segment in, and the call writes the free pieces over
        // it. A count of zero draws nothing.
        FixedRect rects[kMaxRuleSpans];
        rects[0] = FixedRect{x0, y, x1, y};
        const int32_t k = ComputeLineSpansSafe(rects, kMaxRuleSpans, inside, shapes ? shapes->data() : nullptr,
                                               shapes ? static_cast<int32_t>(shapes->size()) : 0, kSpanModeNormal,
                                               nullptr);
        for (int32_t i = 0; i < k; ++i)
            Segment(rects[i].x0, y, rects[i].x1, y);
    }
    // The free pieces of the vertical segment from top down to bottom at x,
    // each drawn from its top to its bottom.
    void Vertical(Fixed x, Fixed top, Fixed bottom, const WrapPolygon* inside,
                  const std::vector<WrapPolygon>* shapes) {
        if (top <= bottom)
            return;
        if (!inside && (!shapes || shapes->empty())) {
            Segment(x, top, x, bottom);
            return;
        }
        FixedRect rects[kMaxRuleSpans];
        // The rectangle has its lower edge first, so top and bottom change places here, and the
        // loop below swaps them back to draw downwards.
        rects[0] = FixedRect{x, bottom, x, top};
        const int32_t k = ComputeVerticalSpansSafe(rects, kMaxRuleSpans, inside, shapes ? shapes->data() : nullptr,
                                                   shapes ? static_cast<int32_t>(shapes->size()) : 0);
        for (int32_t i = 0; i < k; ++i)
            Segment(x, rects[i].y1, x, rects[i].y0);
    }

private:
    // Both are held by reference, so the matrix and the sink must outlive the emitter.
    const FixedMatrix& m_;
    OutlineSink& sink_;
};

// A tag set on the paragraph wins even when its value is zero, which lets a paragraph switch off a
// rule that the defaults turn on.
int32_t ParagraphInt(VDict* paragraph, VDict* defaults, TagId id) {
    if (paragraph && HasTag(paragraph, id))
        return GetTagInt(paragraph, id);
    return defaults ? GetTagInt(defaults, id) : 0;
}
Fixed ParagraphFixed(VDict* paragraph, VDict* defaults, TagId id) {
    if (paragraph && HasTag(paragraph, id))
        return GetTagFixed(paragraph, id);
    return defaults ? GetTagFixed(defaults, id) : 0;
}

}  // namespace column_rules_detail

using namespace column_rules_detail;

// Emits paragraph rules, column rules, row rules and the frame, in that order. The matrix is the
// caller's and may be null, which stands for the identity.
void TextColumn::PathForAll(const FixedMatrix* matrix, OutlineSink& sink) {
    // Text along a path has no grid and no frame of its own.
    if (IsKindOf(classid::kTFOnPath)) {
        TextBlock::PathForAll(matrix, sink);
        return;
    }
    const int32_t columnRule = GetTagInt(this, tag::kColumnRule);
    const int32_t rowRule = GetTagInt(this, tag::kRowRule);
    const ColumnGrid grid = ReadColumnGrid(this);
    const int32_t n = grid.columns, m = grid.rows;
    // The shapes the rules keep out of are built first when they are due;
    // the walk clips to the shapes as they are now.
    if (!InsideShape() && GetPath())
        UpdateWrapShape();
    else if (!WrapShapes() && WrapObjects() && WrapObjects()->Count() > 0)
        UpdateWrapShape();
    // Read after the update above, so these pointers refer to the shapes it leaves behind.
    const WrapPolygon* insideWithInsets = InsideShape();
    std::optional<WrapPolygon> insideBare;
    if (insideWithInsets) {
        // A copy without insets serves the rules that run across insets up to the outline; the
        // block's own shape keeps its insets for the others.
        insideBare = *insideWithInsets;
        insideBare->left = insideBare->right = insideBare->top = insideBare->bottom = 0;
    }
    const WrapPolygon* inside = insideBare ? &*insideBare : nullptr;
    const std::vector<WrapPolygon>* shapes = WrapShapes();
    const bool clipped = insideWithInsets || (shapes && !shapes->empty());

    FixedMatrix walk = matrix ? *matrix : kIdentityMatrix;
    if (GetBlockTransform())
        MtxConcat(BlockMatrix(), walk);  // the block transform, then the caller's matrix
    RuleEmitter out(walk, sink);
    const bool rulesOff = GetTagBool(this, tag::kRulesOff);

    // Paragraph rules.
    TString* text = GetText();
    const LineTable* table = Lines();
    int32_t selectionStart = 0, selectionLength = 0;
    // While the text has a selection its paragraph rules are left out; the grid rules further down
    // do not depend on that.
    if (text && table && !rulesOff && !text->GetSelection(&selectionStart, &selectionLength)) {
        OPtr<VDict> release;
        VDict* defaults = GetTextDefaults(&release);
        const int32_t count = table->CountLines();
        // The distance from the left edge of one column to that of the next.
        const Fixed step = RuleClamp(static_cast<int64_t>(grid.cellWidth) + grid.columnGutter);
        for (int32_t i = 0; i < count; ++i) {
            LineDesc d;
            table->GetLine(i, &d);
            // A paragraph gets its rule once, at the line that ends it. A first line of at most
            // one character is passed over, so a text that begins with an empty paragraph has no
            // rule there.
            if (!(d.flags & lineflag::kParagraphEnd) || d.count <= 0 || (i == 0 && d.count <= 1))
                continue;
            int32_t index = 0, offset = 0;
            Paragraph* paragraph = text->FindParagraph(d.first, &index, &offset);
            VDict* ptags = paragraph ? paragraph->GetTags() : nullptr;
            const int32_t flags = ParagraphInt(ptags, defaults, tag::kRuleFlags);
            if (!(flags & kRuleOn))
                continue;
            // The rule is measured from the bottom of the line, not from its baseline.
            Fixed y = RuleClamp(static_cast<int64_t>(d.y) - d.descent);
            // The column of the line: the first whose right edge lies right
            // of the line's x.
            int32_t column = 0;
            Fixed columnLeft = RuleClamp(static_cast<int64_t>(grid.originX) + grid.insetLeft);
            // With columns 100 wide and a gutter of 10, a line at x 120 passes the first right
            // edge at 100 and belongs to the second column, which starts at 110. The last column
            // takes whatever lies beyond.
            while (column + 1 < n && RuleClamp(static_cast<int64_t>(columnLeft) + grid.cellWidth) <= d.x) {
                ++column;
                columnLeft = RuleClamp(static_cast<int64_t>(columnLeft) + step);
            }
            const Fixed columnRight = RuleClamp(static_cast<int64_t>(columnLeft) + grid.cellWidth);
            // The rule stands halfway into the space after the paragraph.
            const Fixed halfAfter = ParagraphFixed(ptags, defaults, tag::kSpaceAfter) / 2;
            Fixed g = 0, right = 0;
            if (flags & kRuleFull) {
                g = columnLeft;
                right = columnRight;
                Fixed lowest = y;
                // Goes back over the paragraph's lines in this column to find the lowest bottom,
                // since the last record need not reach down the furthest. It stops at the end of
                // the paragraph before, or at a line too far left to be in this column.
                for (int32_t j = i; j >= 0; --j) {
                    LineDesc r;
                    table->GetLine(j, &r);
                    if (j < i && (r.flags & lineflag::kParagraphEnd))
                        break;
                    if (static_cast<int64_t>(r.x) < static_cast<int64_t>(columnLeft) - grid.columnGutter)
                        break;
                    lowest = std::min(lowest, RuleClamp(static_cast<int64_t>(r.y) - r.descent));
                }
                y = RuleClamp(static_cast<int64_t>(lowest) - halfAfter);
                if (inside) {
                    FixedRect rects[kMaxRuleSpans];
                    rects[0] = FixedRect{g, y, right, y};
                    // Inside a shape, the first free piece becomes the full width, so a shortened
                    // rule is a share of that piece. Where nothing is free the rule is skipped.
                    if (ComputeLineSpansSafe(rects, kMaxRuleSpans, inside, nullptr, 0, kSpanModeNormal, nullptr) < 1)
                        continue;
                    g = rects[0].x0;
                    right = rects[0].x1;
                }
            } else {
                // The paragraph's last visual line: its records back to the
                // end of the line before it.
                bool any = false;
                // One visual line can be made of several records, so their extents are merged
                // until a record that closes the line before.
                for (int32_t j = i; j >= 0; --j) {
                    LineDesc r;
                    table->GetLine(j, &r);
                    if (j < i && (r.flags & kVisualLineEnd))
                        break;
                    const PlacedLine placed = PlaceComposedLine(text, r, defaults);
                    // The right edge is the placed start plus all advances, which includes
                    // whatever placing the line did to its spacing.
                    int64_t after = placed.x;
                    for (Fixed a : placed.advances)
                        after += a;
                    const Fixed x0 = placed.x, x1 = RuleClamp(after);
                    g = any ? std::min(g, x0) : x0;
                    right = any ? std::max(right, x1) : x1;
                    any = true;
                }
                y = RuleClamp(static_cast<int64_t>(y) - halfAfter);
            }
            const Fixed full = RuleClamp(static_cast<int64_t>(right) - g);
            Fixed length = full;
            // Only a share between 0 and 1 shortens the rule; zero or anything from 1 up leaves it
            // at full length. A share of 0.25 on a width of 200 gives 50 and a rest of 150.
            const Fixed share = ParagraphFixed(ptags, defaults, tag::kRuleLength);
            if (share > 0 && share < kFixedOne)
                length = FixedMul(full, share);
            const Fixed rest = full - length;
            // Centring by the rule's own flag comes before the paragraph's alignment. With a rest
            // of 150 the rule starts 75 further right.
            if (flags & kRuleCentred) {
                g += rest / 2;
            } else {
                switch (ParagraphInt(ptags, defaults, tag::kAlignment)) {
                case 1:
                    g += rest;
                    // Pushed to the right, the rule is also held within the column, as the line it
                    // follows may stick out past the edge.
                    length = static_cast<Fixed>(std::min<int64_t>(length, static_cast<int64_t>(columnRight) - g));
                    break;
                case 2: g += rest / 2; break;
                default: break;
                }
            }
            const Fixed end = RuleClamp(static_cast<int64_t>(g) + length);
            // Any shape in the block's way sends the rule through the clipping; the insets of the
            // inside shape apply here.
            if (clipped)
                out.Horizontal(g, end, y, insideWithInsets, shapes);
            else
                out.Segment(g, y, end, y);
        }
    }

    // Rules between the columns and between the rows.
    if (!rulesOff && columnRule != 0) {
        const bool across = (columnRule & kRuleFull) != 0;
        for (int32_t i = 1; i < n; ++i) {
            // The rule stands in the middle of its gutter. With an inset of 10, columns of 100 and
            // a gutter of 20, the first one is 10 + 100 + 10 = 120 from the origin, between the
            // edges at 110 and 130.
            const Fixed x = RuleClamp(static_cast<int64_t>(grid.originX) + grid.insetLeft +
                                    static_cast<int64_t>(i) * grid.cellWidth +
                                    static_cast<int64_t>(i - 1) * grid.columnGutter + grid.columnGutter / 2);
            // Each rule is made row by row, so that an ordinary one leaves the row gutters open.
            for (int32_t j = 1; j <= m; ++j) {
                Fixed top = RuleClamp(static_cast<int64_t>(grid.originY) - grid.insetTop -
                                    static_cast<int64_t>(j - 1) * (static_cast<int64_t>(grid.cellHeight) + grid.rowGutter));
                Fixed bottom = RuleClamp(static_cast<int64_t>(top) - grid.cellHeight);
                // A full rule is stretched over the insets and gutters so that its pieces meet.
                // With the origin at 700, a top inset of 10, rows of 200 and a gutter of 20, the
                // first piece runs from 700 to 470, just where the second begins. It is cut by the
                // bare inside shape but passes through run-around shapes.
                if (across) {
                    if (j == 1)
                        top = grid.originY;
                    bottom = RuleClamp(static_cast<int64_t>(bottom) - (j == m ? grid.insetBottom : grid.rowGutter));
                    out.Vertical(x, top, bottom, inside, nullptr);
                } else {
                    out.Vertical(x, top, bottom, insideWithInsets, shapes);
                }
            }
        }
    }
    if (!rulesOff && rowRule != 0) {
        const bool across = (rowRule & kRuleFull) != 0;
        for (int32_t j = 1; j < m; ++j) {
            // Half a gutter below the row above it: with the same numbers the first row ends at
            // 490 and its rule lies at 480.
            const Fixed y = RuleClamp(static_cast<int64_t>(grid.originY) - grid.insetTop -
                                    static_cast<int64_t>(j) * grid.cellHeight -
                                    static_cast<int64_t>(j - 1) * grid.rowGutter - grid.rowGutter / 2);
            for (int32_t i = 1; i <= n; ++i) {
                Fixed left = RuleClamp(static_cast<int64_t>(grid.originX) + grid.insetLeft +
                                     static_cast<int64_t>(i - 1) * (static_cast<int64_t>(grid.cellWidth) + grid.columnGutter));
                Fixed right = RuleClamp(static_cast<int64_t>(left) + grid.cellWidth);
                // As with the columns, the first piece starts at the frame's left edge and the
                // last takes in the right inset, so a full rule crosses the block without gaps.
                if (across) {
                    if (i == 1)
                        left = grid.originX;
                    right = RuleClamp(static_cast<int64_t>(right) + (i == n ? grid.insetRight : grid.columnGutter));
                    out.Horizontal(left, right, y, inside, nullptr);
                } else {
                    out.Horizontal(left, right, y, insideWithInsets, shapes);
                }
            }
        }
    }

    // The frame outline, as the plain block walks it, under the caller's
    // matrix (the block's own joins it there).
    if (GetPath())
        return;
    // The caller's matrix is passed on, not walk, which already contains the block transform and
    // would apply it twice. A block with a path has returned before this and gets no frame outline
    // here.
    TextBlock::PathForAll(matrix, sink);
}

}  // namespace iw
