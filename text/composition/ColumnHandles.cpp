// TextColumn's handles and transforms: a whole-block scale folds into the
// frame and the text's sizes, a handle drag resizes the cells (with the
// tracking, word spacing or leading following the new size, or the text
// scaled with the frame), the double-click of a handle switches following
// the text on or off, and the block transform can be dropped.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocManSnap.h"
#include "Core/Db/Element.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MName.h"
#include "Core/Object/VDict.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/VMpObj.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TextTags.h"
#include "text/composition/TextColumn.h"
#include "text/content/CharClasses.h"
#include "text/content/LineTable.h"
#include "text/content/ScaleTextTags.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace column_handles_detail {

// Changes a text column when it is moved, scaled or dragged by a handle, by rewriting the block's
// tags and the spacing tags of its paragraphs. Transform is the entry: a whole-block record is
// either folded into the sizes or left to TextBlock, while a handle drag goes through
// DraggedFrame, HandleDragMode and ResizeToRect. The fitting methods turn the change of a cell
// into steps of word spacing, tracking or leading, which ApplySpacingStep writes paragraph by
// paragraph. They measure the lines composed for the old frame, so they have to run before the
// text is recomposed. Distances are 16.16 fixed point with y growing upwards, and the block's
// origin is the top left of its frame.
constexpr int32_t kFlagConstrain = 8;
constexpr int32_t kFlagAlternate = 0x4000;
constexpr double kFoldEpsilon = 5.0 / 65536.0;
constexpr Fixed kMinTracking = -21845;  // -1/3 em
constexpr Fixed kSpacingMinGap = 13107;  // 0.2
constexpr Fixed kSlackFloor = 4096;      // 1/16 pt
constexpr Fixed kKindWordSpacing = 3;
constexpr Fixed kKindTracking = 4;
constexpr Fixed kKindLeading = 5;

// The same entry holds either float bits or a 16.16 number, depending on the matrix's flags, so
// the scale factors are read through here and not straight from the fields.
double Value(const FixedMatrix& m, int32_t v) {
    return (m.flags & kMtxFloat) ? static_cast<double>(MtxBitsFloat(v)) : FixedToDouble(v);
}

// Whether the matrix neither rotates, skews nor mirrors.
bool PlainScale(const FixedMatrix& m) {
    // A quarter turn has zeros in a and d and would pass on those alone; its b and c of 1 and -1
    // rule it out. A mirror fails because a or d is -1.
    return Value(m, m.a) >= -kFoldEpsilon && std::abs(Value(m, m.b)) <= kFoldEpsilon &&
           std::abs(Value(m, m.c)) <= kFoldEpsilon && Value(m, m.d) >= -kFoldEpsilon;
}

// Classifies a copy, so the caller's matrix cannot be altered by the call.
bool AtMostAMove(const FixedMatrix& m) {
    FixedMatrix copy = m;
    const MtxKind kind = MtxClassify(copy);
    return kind == kMtxKindIdentity || kind == kMtxKindTranslate;
}

// Climbs to the topmost parent and asks whether that one is a layer. A null element gives false,
// and the limit of 256 steps ends the climb if the parents form a ring.
bool UnderALayer(Element* e) {
    for (int32_t guard = 0; e && guard < 256; ++guard) {
        auto* parent = ObjectCast<Element>(e->GetParent());
        if (!parent)
            return e->IsKindOf(classid::kLayer);
        e = parent;
    }
    return false;
}

// A constrained move keeps its translation to the axes or the diagonals
// (the origin mapped by the record, taken from the origin).
void SnapTranslation(FixedMatrix* r) {
    // The image of (0, 0) is the record's translation, whatever else the matrix does.
    const FixedPoint moved = MtxTransformPoint(*r, 0, 0);
    FixedPoint snapped{};
    SnapTransformPoint(0, 0, moved.x, moved.y, &snapped);
    if (snapped.x == moved.x && snapped.y == moved.y)
        return;
    // The correction is a pure move applied after the record, so a scale or rotation in the record
    // keeps its values and only the landing point shifts.
    FixedMatrix shift = kIdentityMatrix;
    MtxSetTranslate(shift, snapped.x - moved.x, snapped.y - moved.y);
    MtxConcat(*r, shift);  // the record, then the correction
    *r = shift;
}

// The lower bound is one above INT32_MIN, so a clamped value can be negated without overflow.
Fixed HandleClamp(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); }

// The paragraphs of the text overlapping [start, end): index, first
// position, length with the end.
struct ParagraphSpan {
    int32_t index, start, length;
};
// Positions count one extra for each paragraph's end. Paragraphs of 4 and 6 characters therefore
// take positions 0 to 4 and 5 to 11, and the range [5, 6) finds only the second. A paragraph
// touched in part is returned whole.
std::vector<ParagraphSpan> ParagraphsIn(TString* text, int32_t start, int32_t end) {
    std::vector<ParagraphSpan> out;
    if (!text)
        return out;
    int32_t at = 0;
    for (int32_t i = 0; i < text->Count(); ++i) {
        Paragraph* p = text->ParagraphAt(i);
        const int32_t length = p ? p->Length() + 1 : 1;
        if (at + length > start && at < end)
            out.push_back(ParagraphSpan{i, at, length});
        at += length;
    }
    return out;
}

// The size set on the first run wins over the one in the paragraph's own tags. Zero means that
// there is no paragraph, and callers must be ready for it.
Fixed FontSizeAt(TString* text, int32_t paragraph) {
    Paragraph* p = text ? text->ParagraphAt(paragraph) : nullptr;
    if (!p)
        return 0;
    int32_t count = 0;
    OPtr<VDict> run(p->GetRunTagsCopyAt(0, &count));
    if (Fixed size = FontSizeOf(run.get()); size > 0)
        return size;
    return FontSizeOf(p->GetTags());
}

}  // namespace column_handles_detail

using namespace column_handles_detail;

// Picks the mode ResizeToRect works in: 0 and 1 scale the text with the frame, 2 changes the cells
// alone, 3 adds word spacing, 4 tracking and 5 leading. The handle is in the low 20 bits of part.
// Handle 8 gives 4, or 3 with the alternate flag; handles 7 and 9 give 5 with or without it.
int32_t HandleDragMode(int32_t part, int32_t flags) {
    const int32_t handle = part & 0xFFFFF;
    if ((flags & kFlagAlternate) && handle <= 4)
        return (flags & kFlagConstrain) ? 0 : 1;
    if (handle <= 5)
        return 2;
    if (handle == 7 || handle == 9)
        return 5;
    return (flags & kFlagAlternate) ? 3 : 4;
}

// Handles 1 to 4 run from the top left clockwise, and the anchor is the corner opposite the moving
// one. The moved corner is summed in 64 bits and then clamped, so a far drag stops at the range's
// end instead of wrapping round.
void DragCorners(int32_t handle, const FixedRect& f, FixedPoint* anchor, FixedPoint* moving, FixedPoint* moved,
                 Fixed dx, Fixed dy) {
    switch (handle) {
    case 1: *moving = {f.x0, f.y1}; *anchor = {f.x1, f.y0}; break;
    case 2: *moving = {f.x1, f.y1}; *anchor = {f.x0, f.y0}; break;
    case 3: *moving = {f.x1, f.y0}; *anchor = {f.x0, f.y1}; break;
    default: *moving = {f.x0, f.y0}; *anchor = {f.x1, f.y1}; break;
    }
    *moved = FixedPoint{HandleClamp(static_cast<int64_t>(moving->x) + dx), HandleClamp(static_cast<int64_t>(moving->y) + dy)};
}

// A component under a third of the other is dropped; otherwise both take the larger size and keep
// their signs. A drag of (10, 40) becomes (0, 40), while (20, -40) becomes (40, -40).
void ConstrainDrag(Fixed* dx, Fixed* dy) {
    const int64_t ax = std::llabs(*dx), ay = std::llabs(*dy);
    if (ax < ay / 3) {
        *dx = 0;
    } else if (ay < ax / 3) {
        *dy = 0;
    } else {
        const Fixed m = static_cast<Fixed>(std::min<int64_t>(std::max(ax, ay), INT32_MAX));
        *dx = *dx < 0 ? -m : m;
        *dy = *dy < 0 ? -m : m;
    }
}

// Works a matrix into the text's sizes, the block's lengths and its origin, for the fold in
// Transform and for the scaling modes of ResizeToRect. The lengths see only the a and d factors,
// so the matrix must have no rotation or skew.
void TextColumn::ApplyMatrixToContent(const FixedMatrix& m) {
    TString* text = GetText();
    // The text's sizes: a scratch block with the matrix as its transform
    // scales the tags of the block's range.
    if (text) {
        OPtr<TextColumn> scaler(NewObject<TextColumn>());
        OPtr<Xform> xform(NewXform(m));
        PutTagObject(scaler.get(), tag::kBlockTransform, xform.get());
        const int32_t start = std::max(GetTagInt(this, tag::kFirstChar), 0);
        // The last block of a chain takes the text to its very end, including what did not fit; a
        // block with a successor stops at its own last position.
        const int32_t end = GetTagObject(this, tag::kNextBlock) ? GetTagInt(this, tag::kEndChar) : text->PositionCount();
        text->ScaleTags(start, std::max(end - start, 0), scaler.get(), true);
    }
    // The block's own lengths.
    OPtr<VMpObj> own(NewObject<VMpObj>());
    const TagId lengths[] = {tag::kRowWidth,    tag::kColumnHeight, tag::kColumnGutter,  tag::kRowGutter,
                             tag::kInsetLeft,   tag::kInsetTop,     tag::kInsetRight,    tag::kInsetBottom,
                             tag::kPathInsetLeft, tag::kPathInsetTop, tag::kPathInsetRight, tag::kPathInsetBottom};
    const Fixed sx = HandleClamp(std::llround(Value(m, m.a) * 65536.0));
    const Fixed sy = HandleClamp(std::llround(Value(m, m.d) * 65536.0));
    for (TagId id : lengths) {
        // A length that is not set on the block stays unset, so a value it takes from elsewhere is
        // not frozen into it.
        if (!HasTag(this, id))
            continue;
        // Horizontal lengths follow the x factor and the rest the y factor. Doubling only the
        // width turns a column gutter of 12 into 24 and leaves the row gutter alone.
        const bool across = id == tag::kRowWidth || id == tag::kColumnGutter || id == tag::kInsetLeft ||
                            id == tag::kInsetRight || id == tag::kPathInsetLeft || id == tag::kPathInsetRight;
        StoreFixed(id, FixedMul(GetTagFixed(this, id), across ? sx : sy));
    }
    if (GetTagInt(this, tag::kFirstLeadingMode) == 1 || GetTagInt(this, tag::kFirstLeadingMode) == 0)
        StoreFixed(tag::kFirstLeading, FixedMul(GetTagFixed(this, tag::kFirstLeading), sy));
    // The origin goes through the whole matrix, translation included; this is what moves the
    // frame.
    const FixedPoint origin = MtxTransformPoint(m, GetTagFixed(this, tag::kOriginX), GetTagFixed(this, tag::kOriginY));
    StoreFixed(tag::kOriginX, origin.x);
    StoreFixed(tag::kOriginY, origin.y);
    // The old lines were measured at the old sizes, so an empty table takes their place until the
    // block is composed again.
    OPtr<LineTable> fresh(NewLineTable());
    PutTagObject(this, tag::kLineTable, fresh.get());
    PutTagInt(this, tag::kPreviousLines, 0);
    PutTagBool(this, tag::kRecompose, true);
}

// Gives the frame a handle drag would produce without changing the block. The record's image of
// (0, 0) is the drag vector, and it is turned into block space as a delta, so the block's own
// translation does not count. The constrain flag alone snaps the vector; together with the
// alternate flag it keeps the proportions.
FixedRect TextColumn::DraggedFrame(const TransformRecord& transform, int32_t part, int32_t flags,
                                   FixedPoint* anchorOut) {
    // The drag vector in the block's own space.
    FixedRect f{};
    GetTextBounds(&f, false);
    FixedPoint v = MtxTransformPoint(transform.matrix, 0, 0);
    FixedMatrix inverse = kIdentityMatrix;
    if (GetInverseMatrix(&inverse))
        v = MtxTransformDelta(inverse, v.x, v.y);
    Fixed dx = v.x, dy = v.y;
    if ((flags & kFlagConstrain) && !(flags & kFlagAlternate))
        ConstrainDrag(&dx, &dy);
    int32_t handle = part & 0xFFFFF;
    // A side handle moves along one axis only: 6 and 8 sideways, 7 and 9 up or down.
    if (handle == 6 || handle == 8)
        dy = 0;
    else if (handle == 7 || handle >= 9)
        dx = 0;
    // Side handles borrow a corner that lies on their edge: 6 uses the top left, 7 the top right,
    // 8 the bottom right and 9 the bottom left. With the other axis zeroed above, only that edge
    // moves. Values outside 1 to 4 fall back to the bottom right.
    int32_t corner = handle >= 6 ? std::min(handle - 5, 4) : handle;
    if (corner < 1 || corner > 4)
        corner = 3;
    FixedPoint anchor{}, moving{}, moved{};
    DragCorners(corner, f, &anchor, &moving, &moved, dx, dy);
    if ((flags & kFlagConstrain) && (flags & kFlagAlternate)) {
        // Proportional: the larger relative change sets both.
        const double w = FixedToDouble(f.x1 - f.x0), h = FixedToDouble(f.y1 - f.y0);
        // An empty side would divide by zero below, so such a frame keeps the free drag.
        if (w > 0 && h > 0) {
            const double sx = FixedToDouble(moved.x - anchor.x) / FixedToDouble(moving.x - anchor.x);
            const double sy = FixedToDouble(moved.y - anchor.y) / FixedToDouble(moving.y - anchor.y);
            // The factor of larger size is used for both sides. Dragging a 200 by 100 frame to 250
            // by 110 gives factors 1.25 and 1.1, and the result is 250 by 125.
            const double s = std::abs(sx) > std::abs(sy) ? sx : sy;
            moved.x = anchor.x + DoubleToFixed(FixedToDouble(moving.x - anchor.x) * s);
            moved.y = anchor.y + DoubleToFixed(FixedToDouble(moving.y - anchor.y) * s);
        }
    }
    if (anchorOut)
        *anchorOut = anchor;
    // Ordering the edges keeps the rectangle upright when the corner is dragged past its anchor.
    return FixedRect{std::min(anchor.x, moved.x), std::min(anchor.y, moved.y), std::max(anchor.x, moved.x),
                     std::max(anchor.y, moved.y)};
}

// Entry for both kinds of change: a part below 1 means the whole block, anything else a handle.
// Under a layer the composing is not done here; elsewhere the text is recomposed at once, from its
// start.
void TextColumn::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    if (part < 1) {
        TransformRecord snapped = transform;
        if (flags & kFlagConstrain)
            SnapTranslation(&snapped.matrix);
        const FixedMatrix& r = snapped.matrix;
        // Folding is limited to an upright scale of a block whose own transform is at most a move,
        // outside text on a path and under a layer. A plain move is left to TextBlock, as it
        // changes no sizes.
        const bool fold = PlainScale(r) && !AtMostAMove(r) && !IsKindOf(classid::kTFOnPath) &&
                          AtMostAMove(BlockMatrix()) && UnderALayer(this);
        if (!fold) {
            TextBlock::Transform(snapped, part, flags);
        } else {
            FixedMatrix m = r;
            // This has to be read before the tag is cleared on the next line, since m must still
            // carry the block's own move.
            MtxConcat(BlockMatrix(), m);  // the block transform, then the record
            PutTagObject(this, tag::kBlockTransform, nullptr);
            if (Element* path = GetPath()) {
                // The path is scaled along with the block, and the inside shape derived from it is
                // dropped so that it gets built again from the new outline.
                path->Transform(snapped, part, flags);
                SetInsideShape(std::nullopt);
            }
            ApplyMatrixToContent(m);
            Element::Transform(snapped, part, flags);
        }
        if (!UnderALayer(this))
            Recompose(-1, 0);
        InvalidateBBox();
        return;
    }
    // A handle drag: the new frame, then the cells resized into it.
    const FixedRect g = DraggedFrame(transform, part, flags, nullptr);
    ResizeToRect(part, HandleDragMode(part, flags), g);
    PutTagBool(this, tag::kRecompose, true);
    if (!UnderALayer(this))
        Recompose(-1, 0);
    InvalidateBBox();
}

// Makes the block fill g, either by scaling everything or by changing cell sizes while gutters and
// insets stay as they are. The lines and tags must still be those of the old frame on entry.
void TextColumn::ResizeToRect(int32_t part, int32_t mode, const FixedRect& g) {
    (void)part;
    const ColumnGrid grid = ReadColumnGrid(this);
    const FixedRect f = grid.Frame();
    if (mode <= 1) {
        const double fw = FixedToDouble(f.x1 - f.x0), fh = FixedToDouble(f.y1 - f.y0);
        // A frame without width or height gives no scale factor, so the block stays unchanged.
        if (fw <= 0 || fh <= 0)
            return;
        const double sx = FixedToDouble(g.x1 - g.x0) / fw, sy = FixedToDouble(g.y1 - g.y0) / fh;
        FixedMatrix m = kIdentityMatrix;
        // The translation pins the top left corner of f to that of g. With x from 100 to 300
        // becoming 100 to 400, the factor is 1.5 and the move is 100 - 150 = -50, and 300 lands on
        // 400.
        MtxSetValues(m, DoubleToFixed(sx), 0, 0, DoubleToFixed(sy),
                     DoubleToFixed(FixedToDouble(g.x0) - sx * FixedToDouble(f.x0)),
                     DoubleToFixed(FixedToDouble(g.y1) - sy * FixedToDouble(f.y1)));
        ApplyMatrixToContent(m);
        return;
    }
    const int32_t n = grid.columns, m = grid.rows;
    // Width.
    const int64_t available = std::max<int64_t>(
        std::llabs(static_cast<int64_t>(g.x1) - g.x0 - grid.insetLeft - grid.insetRight), static_cast<int64_t>(n) * kFixedOne);
    const int64_t used = std::max<int64_t>(static_cast<int64_t>(n) * grid.cellWidth + static_cast<int64_t>(n - 1) * grid.columnGutter,
                                           static_cast<int64_t>(n) * kFixedOne);
    // The change is shared equally by the columns. Two columns of 100 with a gutter of 10 and
    // insets of 5 fill 220; for a frame of 260, available is 250 and used is 210, so each column
    // gains 20.
    const Fixed step = HandleClamp((available - used) / n);
    // A cell is kept at least one point wide, however far the frame is squeezed.
    StoreFixed(tag::kRowWidth, std::max<Fixed>(HandleClamp(static_cast<int64_t>(grid.cellWidth) + step), kFixedOne));
    if (mode == 4)
        FitSpacingToWidth(step, false);
    else if (mode == 3)
        FitSpacingToWidth(step, true);
    // Height.
    Fixed cellHeight = grid.cellHeight;
    // A height of zero is stored as one point first, because FitLeadingToHeight reads the grid
    // again from the tags.
    if (cellHeight == 0) {
        cellHeight = kFixedOne;
        StoreFixed(tag::kColumnHeight, cellHeight);
    }
    const int64_t usedHeight = std::max<int64_t>(static_cast<int64_t>(cellHeight) * m + static_cast<int64_t>(grid.rowGutter) * (m - 1),
                                                 static_cast<int64_t>(m) * kFixedOne);
    const int64_t change = std::llabs(static_cast<int64_t>(g.y1) - g.y0) - grid.insetTop - grid.insetBottom - usedHeight;
    // Leading has to be fitted before the origin and height are stored below: it compares the grid
    // with lines that were placed in the old frame.
    if (mode == 5)
        FitLeadingToHeight(HandleClamp(change / m));
    StoreFixed(tag::kOriginY, g.y1);
    StoreFixed(tag::kOriginX, g.x0);
    StoreFixed(tag::kColumnHeight, std::max<Fixed>(HandleClamp(cellHeight + change / m), kFixedOne));
}

// Spreads a column's change of width over the gaps of its lines, as word spacing or as tracking.
// Without text or a line table nothing is changed.
void TextColumn::FitSpacingToWidth(Fixed step, bool wordSpacing) {
    TString* text = GetText();
    const LineTable* table = Lines();
    if (!text || !table)
        return;
    // When the column narrows this starts at zero, and the loop can only lower it, so word spacing
    // does not grow in a narrower column.
    Fixed amount = std::max<Fixed>(step, 0);
    const int32_t count = table->CountLines();
    if (wordSpacing) {
        bool any = false;
        for (int32_t i = 0; i < count; ++i) {
            LineDesc d;
            table->GetLine(i, &d);
            if (!(d.flags & lineflag::kRowEnd) || d.count <= 0)
                continue;
            // Below one point of growth, the room the line left unused counts as well, so
            // narrowing uses that up before it tightens the words.
            const Fixed slack = step < kFixedOne ? d.width - d.naturalWidth : 0;
            std::u16string chars(static_cast<size_t>(d.count), u' ');
            const int32_t got = text->GetChars(chars.data(), d.first, d.count);
            int32_t gaps = 0;
            // The last character is left out, since a space at the line's end separates no words.
            for (int32_t k = 0; k + 1 < got; ++k)
                gaps += chars[static_cast<size_t>(k)] == u' ' ? 1 : 0;
            // The division below is by one less than the gaps, so a line needs at least two.
            if (gaps <= 1)
                continue;
            // A space of the line's font: a quarter of its size as a stand-in
            // for the face's measure when the size is all the tags give.
            Fixed size = 0;
            int32_t p = 0;
            for (const ParagraphSpan& s : ParagraphsIn(text, d.first, d.first + 1))
                p = s.index;
            size = FontSizeAt(text, p);
            const Fixed space = std::max<Fixed>(size / 4, kFixedOne);
            // The result is a share of the space's width. With a step of -10, slack of 4, seven
            // gaps and size 12, it is -6 / 6 = -1 point over a space of 3, about -0.33.
            const Fixed r = FixedDiv((step + slack) / (gaps - 1), space);
            amount = any ? std::min(amount, r) : std::min(amount, r);
            any = true;
        }
        if (!any)
            return;
        // Only this block's stretch of the text is touched, but a paragraph that runs on into
        // another block changes as a whole.
        for (const ParagraphSpan& s : ParagraphsIn(text, GetTagInt(this, tag::kFirstChar),
                                                   GetTagObject(this, tag::kNextBlock) ? GetTagInt(this, tag::kEndChar)
                                                                                       : text->PositionCount()))
            ApplySpacingStep(s.index, kKindWordSpacing, amount);
        return;
    }
    // Tracking: the widest line sets the step.
    LineDesc widest;
    bool found = false;
    for (int32_t i = 0; i < count; ++i) {
        LineDesc d;
        table->GetLine(i, &d);
        // Natural width decides, not the column's width, because the line with the most content is
        // the first to run out of room.
        if (d.count > 0 && (!found || d.naturalWidth > widest.naturalWidth)) {
            widest = d;
            found = true;
        }
    }
    if (!found)
        return;
    int32_t chars = widest.count;
    char16_t last = 0;
    // A space at the line's end has no letter after it to be tracked against, so it does not
    // count. The range test spares printable ASCII the lookup.
    if (text->GetChars(&last, widest.first + widest.count - 1, 1) == 1 && !(last >= 33 && last <= 127) &&
        IsSpaceChar(last))
        --chars;
    if (chars <= 1)
        return;
    int32_t paragraph = 0;
    for (const ParagraphSpan& s : ParagraphsIn(text, widest.first, widest.first + 1))
        paragraph = s.index;
    const Fixed size = std::max<Fixed>(FontSizeAt(text, paragraph), kFixedOne);
    const int32_t letterGaps = chars - 1;
    Fixed per = 0;
    if (step < 0) {
        // If the widest line still fits the narrower column, the tracking stays. A step of -10
        // with slack of 4 leaves -6, and over 60 gaps that is -0.1 point each, or -0.01 em at size
        // 10.
        const int64_t sum = static_cast<int64_t>(step) + (widest.width - widest.naturalWidth);
        if (sum >= 0)
            return;
        per = static_cast<Fixed>(sum / letterGaps);
    } else {
        per = step / letterGaps;
    }
    const Fixed em = FixedDiv(per, size);
    for (const ParagraphSpan& s : ParagraphsIn(text, GetTagInt(this, tag::kFirstChar),
                                               GetTagObject(this, tag::kNextBlock) ? GetTagInt(this, tag::kEndChar)
                                                                                   : text->PositionCount()))
        ApplySpacingStep(s.index, kKindTracking, em);
}

// Spreads a change of cell height over the gaps between the lines, after judging from the composed
// lines how full the cell is.
void TextColumn::FitLeadingToHeight(Fixed change) {
    TString* text = GetText();
    const LineTable* table = Lines();
    if (!text || !table)
        return;
    int32_t k = 0;
    Fixed previous = 0, bottom = 0, advance = 0;
    for (int32_t i = 0; i < table->CountLines(); ++i) {
        LineDesc d;
        table->GetLine(i, &d);
        if (!(d.flags & lineflag::kRowEnd))
            continue;
        // A line more than a point above the last one counted starts higher up, such as the top of
        // the next column, and is passed over.
        if (k > 0 && d.y > previous + kFixedOne)
            continue;
        ++k;
        previous = d.y;
        bottom = d.y - d.descent;
        advance = d.baselineStep;
    }
    // Leading acts between lines, so a single line has nothing to stretch.
    if (k <= 1)
        return;
    const ColumnGrid grid = ReadColumnGrid(this);
    const Fixed cell = std::max(grid.cellHeight, kFixedOne);
    // This is the distance from the bottom of the last line to the bottom of the cell. With the
    // origin at 700, a top inset of 10, a cell of 200 and the line's bottom at 500, the cell ends
    // at 490 and 10 are free, less the small floor.
    Fixed free = std::max<Fixed>(HandleClamp(static_cast<int64_t>(bottom) + cell + grid.insetTop - grid.originY), 0) - kSlackFloor;
    // With more than half a line free the column is not full, and the leading takes only the
    // filled share of the change: 50 free in a cell of 200 passes on three quarters. A full column
    // takes the whole change and the remaining room.
    if (advance / 2 < free)
        change = FixedMul(change, kFixedOne - FixedDiv(free, cell));
    else
        change += std::max<Fixed>(free, 0);
    change /= (k - 1);
    // At a text scale of 0.5 a step of 2 is stored as 4. Scales close to zero are ignored, as
    // dividing by them would blow the step up.
    if (VDict* defaults = ObjectCast<VDict>(GetTagObject(this, tag::kBlockAttrs)))
        if (Fixed scale = GetTagFixed(defaults, tag::kTextScale); scale > 64)
            change = FixedDiv(change, scale);
    for (const ParagraphSpan& s : ParagraphsIn(text, GetTagInt(this, tag::kFirstChar),
                                               GetTagObject(this, tag::kNextBlock) ? GetTagInt(this, tag::kEndChar)
                                                                                   : text->PositionCount()))
        ApplySpacingStep(s.index, kKindLeading, change);
}

// Adds one step to a paragraph's own tags. What amount means depends on kind: a share of the
// space's width, ems for tracking, or points for leading.
void TextColumn::ApplySpacingStep(int32_t index, int32_t kind, Fixed amount) {
    TString* text = GetText();
    Paragraph* paragraph = text ? text->ParagraphAt(index) : nullptr;
    if (!paragraph)
        return;
    // PutParaTag takes a text position, so the lengths of the earlier paragraphs, each with its
    // end, are added up to reach this one.
    int32_t start = 0;
    for (int32_t i = 0; i < index; ++i)
        start += text->ParagraphAt(i)->Length() + 1;
    VDict* tags = paragraph->GetTags();
    auto read = [&](TagId id, bool* present) {
        *present = tags && HasTag(tags, id);
        return *present ? GetTagFixed(tags, id) : 0;
    };
    auto put = [&](TagId id, Fixed v) {
        const TagValue value = TagValue::Fixed(v);
        text->PutParaTag(id, &value, start, 1);
    };
    bool has = false;
    switch (kind) {
    case kKindWordSpacing: {
        Fixed opt = read(tag::kWordSpaceOpt, &has);
        // The optimum is settled first because the other two are bounded by it: the minimum stays
        // at least 0.2 below and the maximum at least 0.5 above. With no tags set and an amount of
        // -0.3 they become 0.7, 0.5 and 1.2.
        opt = std::max<Fixed>((has ? opt : kFixedOne) + amount, 0);
        Fixed mn = read(tag::kWordSpaceMin, &has);
        mn = std::max<Fixed>(std::min(has ? mn + amount : opt - kSpacingMinGap, opt - kSpacingMinGap), 0);
        Fixed mx = read(tag::kWordSpaceMax, &has);
        mx = std::max(has ? mx + amount : opt + kFixedHalf, opt + kFixedHalf);
        put(tag::kWordSpaceOpt, opt);
        put(tag::kWordSpaceMin, mn);
        put(tag::kWordSpaceMax, mx);
        break;
    }
    case kKindTracking: {
        Fixed t = amount;
        // Dividing by the horizontal scale makes up for the narrowing of the letters: at 0.5 the
        // stored step is twice as large.
        if (Fixed scale = read(tag::kHorizontalScale, &has); has && scale != 0)
            t = FixedDiv(t, scale);
        t += read(tag::kRangeKern, &has);
        // The floor applies only when tightening; a widening step is added as it is.
        if (amount < 0)
            t = std::max(t, kMinTracking);
        put(tag::kRangeKern, t);
        break;
    }
    case kKindLeading: {
        const Fixed size = FontSizeAt(text, index);
        // Two of the leading modes are relative to the size, one of them by division, so without a
        // size nothing is written.
        if (size <= 0 || amount == 0)
            break;
        const int32_t mode = tags ? GetTagInt(tags, tag::kLeadingMode) : 0;
        Fixed value = read(tag::kLeading, &has);
        // The step is added in points and turned back into the paragraph's own mode. At size 12, a
        // value of 2 in mode 0 means 14 points, and a step of 1 stores 3; in mode 2 a value of 1.5
        // means 18 points, and a step of 3 stores 1.75.
        Fixed points = mode == 0 ? value + size : mode == 2 ? FixedMul(value, size) : value;
        points = std::max<Fixed>(points + amount, 0);
        value = mode == 0 ? points - size : mode == 2 ? FixedDiv(points, size) : points;
        put(tag::kLeading, value);
        break;
    }
    default: break;
    }
}

// Drops the block transform but keeps the origin where the transform had put it. With a command
// the work is done on the command's copy, and running the command is left to the caller.
void TextColumn::ScaleContents(AssocCmd* command) {
    auto* copy = command ? AsTextColumn(command->GetCopy(this)) : this;
    if (!copy)
        return;
    const int32_t vertical = GetTagInt(copy, tag::kVertical);
    if (vertical != 0)
        PutTagInt(copy, tag::kVertical, 0);
    // The mapped origin must be taken before the identity replaces the matrix it is mapped by.
    const FixedPoint origin = MtxTransformPoint(copy->BlockMatrix(), GetTagFixed(copy, tag::kOriginX),
                                                GetTagFixed(copy, tag::kOriginY));
    OPtr<Xform> identity(NewXform(kIdentityMatrix));
    PutTagObject(copy, tag::kBlockTransform, identity.get());
    copy->StoreFixed(tag::kOriginX, origin.x);
    copy->StoreFixed(tag::kOriginY, origin.y);
    if (vertical != 0)
        PutTagInt(copy, tag::kVertical, vertical);
    PutTagBool(copy, tag::kRecompose, true);
    copy->InvalidateBBox();
}

// Flips whether the frame follows its text: handle 9 for the height, 6 and 8 for the width. It
// returns true only when something changed; other handles and blocks with more than one cell give
// false.
bool ToggleAutoExpand(TextColumn* block, DocMan* document, int32_t part) {
    if (!block)
        return false;
    const ColumnGrid grid = ReadColumnGrid(block);
    if (grid.columns != 1 || grid.rows != 1)
        return false;
    const int32_t handle = part & 0xFFFFF;
    const int32_t old = GetTagInt(block, tag::kAutoExpand);
    int32_t flags = old;
    if (handle == 9)
        flags ^= kExpandHeight;
    else if (handle == 6 || handle == 8)
        flags ^= kExpandWidth;
    if (flags == old)
        return false;
    OPtr<AssocCmd> command;
    TextColumn* target = block;
    if (document) {
        // With a document the change is made on the command's copy and carried out by DoCommand at
        // the end; without one the block itself is changed.
        command = AssocCmd::Create(document, MNameIntern("Auto Expand"));
        target = AsTextColumn(command->GetCopy(block));
        if (!target)
            return false;
    }
    PutTagInt(target, tag::kAutoExpand, flags);
    auto* defaults = ObjectCast<VDict>(GetTagObject(target, tag::kBlockAttrs));
    if (flags != 0) {
        // The attributes are edited on a clone and put back, so the dictionary the tag held before
        // keeps its contents for anyone else holding it.
        OPtr<VDict> own(defaults ? static_cast<VDict*>(defaults->Clone()) : NewObject<VMpObj>());
        ResetJustification(own.get(), (flags & kExpandWidth) != 0);
        PutTagObject(target, tag::kBlockAttrs, own.get());
    } else if (defaults && HasTag(defaults, tag::kAlignment)) {
        OPtr<VDict> own(static_cast<VDict*>(defaults->Clone()));
        ResetJustification(own.get(), false);
        PutTagObject(target, tag::kBlockAttrs, own.get());
    }
    PutTagBool(target, tag::kRecompose, true);
    if (command)
        document->DoCommand(command.get());
    return true;
}

}  // namespace iw
