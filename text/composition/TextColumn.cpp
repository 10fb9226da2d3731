/*
 * Keeps a text block's grid of equal cells, its place in a chain of linked blocks and its list of
 * wrap objects consistent while single tags change. Only cell sizes, gutters, insets and counts
 * are stored; totals and rectangles are derived from them through ReadColumnGrid, and PutTag
 * adjusts the cell size so that the outer frame holds when a count, gutter or inset changes.
 * Linked blocks share one text, each starting where the one before it ends. Edits mostly just set
 * kRecompose; ChangedInPlace later recomposes the chain front to back, after RepairChain has split
 * off blocks with broken links.
 */
#include "text/composition/TextColumn.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Layer.h"
#include "Core/Db/PathBuilder.h"
#include "Core/Db/Xform.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"
#include "Core/Props/DocumentContext.h"
#include "Core/Props/ElementTypes.h"
#include "text/composition/TString.h"
#include "text/content/TextBlok.h"
#include "text/content/CharClasses.h"
#include "text/content/LineTable.h"

namespace iw {

IW_REGISTER_CLASS(TextColumn);

namespace text_column_detail {

constexpr Fixed kMinCell = kFixedOne;         // cells never get narrower than 1 pt
constexpr Fixed kTotalTolerance = 10;         // a total within 10 units of the last one changes nothing
constexpr Fixed kFirstLeadingFactor = 0xCCCC;  // 0.8 of the line height
constexpr int32_t kWrapListClass = 272;

// The lower limit is one above INT32_MIN, so a clamped value can still be negated without
// overflow.
Fixed Clamp64(int64_t v) { return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); }

// (n x cell + (n - 1) x gutter - (m - 1) x gutter) / m: the cell size that
// keeps the total when the count goes from n to m.
Fixed CellForCount(Fixed cell, Fixed gutter, int32_t n, int32_t m) {
    // Two 100 pt cells with a 10 pt gutter make 210 pt; for three cells the two gutters take 20 pt
    // and each cell gets 190 / 3, about 63.3 pt.
    const int64_t total = static_cast<int64_t>(n) * cell + static_cast<int64_t>(n - 1) * gutter;
    return Clamp64(std::max<int64_t>((total - static_cast<int64_t>(m - 1) * gutter) / m, kMinCell));
}

// Climbs the parents to the topmost element, which must be a layer other than the pages or guides
// layer. Each parent must also list the child it was reached from, so an element that still points
// at its old parent after removal fails. The depth limit turns a parent cycle into false.
bool IsOnDrawingLayer(Element* element) {
    Element* e = element;
    for (int32_t depth = 0; e && depth < 256; ++depth) {
        auto* parent = ObjectCast<Element>(e->GetParent());
        if (!parent) {
            auto* layer = ObjectCast<Layer>(e);
            return layer && e != element && !layer->IsPagesLayer() && !layer->IsGuidesLayer();
        }
        if (parent->IndexOfChild(e) < 0)
            return false;
        e = parent;
    }
    return false;
}

}  // namespace text_column_detail

using namespace text_column_detail;

// --- Plug-in key names

const std::vector<ColumnKeyName>& ColumnKeyNames() {
    // Built on the first call and shared afterwards, so the returned reference stays valid for
    // later callers.
    static const std::vector<ColumnKeyName> names = {
        {"Columns", tag::kColumns},
        {"Rows", tag::kRows},
        {"RowWidth", tag::kRowWidth},
        {"ColumnHeight", tag::kColumnHeight},
        {"ColumnGutter", tag::kColumnGutter},
        {"RowGutter", tag::kRowGutter},
        {"ColumnRule", tag::kColumnRule},
        {"RowRule", tag::kRowRule},
        {"ColumnMajor", tag::kColumnMajor},
        {"InsetLeft", tag::kInsetLeft},
        {"InsetTop", tag::kInsetTop},
        {"InsetRight", tag::kInsetRight},
        {"InsetBottom", tag::kInsetBottom},
        {"PathInsetLeft", tag::kPathInsetLeft},
        {"PathInsetTop", tag::kPathInsetTop},
        {"PathInsetRight", tag::kPathInsetRight},
        {"PathInsetBottom", tag::kPathInsetBottom},
        {"DisplayBorder", tag::kDisplayBorder},
        {"Balance", tag::kBalance},
        {"ModifyLeading", tag::kModifyLeading},
        {"AdjustLeadingMinimum", tag::kLeadingMinimum},
        {"AdjustPointSizeMinimum", tag::kCopyfitMin},
        {"AdjustPointSizeMaximum", tag::kCopyfitMax},
        {"FirstLineLeadingMode", tag::kFirstLeadingMode},
        {"FirstLineLeading", tag::kFirstLeading},
    };
    return names;
}

// The comparison is exact, including case. Zero stands for both a null name and an unknown one.
TagId ColumnTagForKey(const char* name) {
    if (!name)
        return 0;
    for (const ColumnKeyName& k : ColumnKeyNames())
        if (std::strcmp(k.name, name) == 0)
            return k.id;
    return 0;
}

// --- Grid

Fixed ColumnGrid::TotalWidth() const {
    // Summed in 64 bits and clamped only at the end. Three 100 pt columns with 10 pt gutters and 5
    // pt insets give 10 + 300 + 20 = 330 pt.
    return Clamp64(static_cast<int64_t>(insetLeft) + insetRight + static_cast<int64_t>(columns) * cellWidth +
                   static_cast<int64_t>(columns - 1) * columnGutter);
}

Fixed ColumnGrid::TotalHeight() const {
    return Clamp64(static_cast<int64_t>(insetTop) + insetBottom + static_cast<int64_t>(rows) * cellHeight +
                   static_cast<int64_t>(rows - 1) * rowGutter);
}

// Row and column count from zero, and rows run downwards while y grows upwards. With the origin at
// y 700, a top inset of 10, cells 100 high and a row gutter of 20, row 1 spans from 700 - 10 - 120
// = 570 down to 470.
FixedRect ColumnGrid::Cell(int32_t row, int32_t column) const {
    const Fixed left = Clamp64(static_cast<int64_t>(originX) + insetLeft +
                               static_cast<int64_t>(column) * (static_cast<int64_t>(cellWidth) + columnGutter));
    const Fixed top = Clamp64(static_cast<int64_t>(originY) - insetTop -
                              static_cast<int64_t>(row) * (static_cast<int64_t>(cellHeight) + rowGutter));
    return FixedRect{left, Clamp64(static_cast<int64_t>(top) - cellHeight), Clamp64(static_cast<int64_t>(left) + cellWidth),
                     top};
}

// The origin is the top left corner of the frame, outside the insets, so the bottom is found by
// subtracting the total height.
FixedRect ColumnGrid::Frame() const {
    return FixedRect{originX, Clamp64(static_cast<int64_t>(originY) - TotalHeight()),
                     Clamp64(static_cast<int64_t>(originX) + TotalWidth()), originY};
}

ColumnGrid ReadColumnGrid(const Object* block) {
    ColumnGrid g;
    // Raising the counts to at least 1 lets the callers divide by them and use count - 1 as the
    // number of gutters without a check.
    g.columns = std::max(GetTagInt(block, tag::kColumns), 1);
    g.rows = std::max(GetTagInt(block, tag::kRows), 1);
    g.originX = GetTagFixed(block, tag::kOriginX);
    g.originY = GetTagFixed(block, tag::kOriginY);
    // Despite the tag's name this is the width of one column, not of the whole row.
    g.cellWidth = GetTagFixed(block, tag::kRowWidth);
    g.cellHeight = GetTagFixed(block, tag::kColumnHeight);
    g.columnGutter = GetTagFixed(block, tag::kColumnGutter);
    g.rowGutter = GetTagFixed(block, tag::kRowGutter);
    g.insetLeft = GetTagFixed(block, tag::kInsetLeft);
    g.insetTop = GetTagFixed(block, tag::kInsetTop);
    g.insetRight = GetTagFixed(block, tag::kInsetRight);
    g.insetBottom = GetTagFixed(block, tag::kInsetBottom);
    return g;
}

// --- The block

TextColumn::~TextColumn() = default;

// Gives null for null and for objects of another class, which is what ends the walks along the
// chain links.
TextColumn* AsTextColumn(Object* object) {
    return object && object->IsKindOf(classid::kTextColumn) ? static_cast<TextColumn*>(object) : nullptr;
}

MList* TextColumn::WrapObjects() const { return ObjectCast<MList>(GetTagObject(this, tag::kWrapList)); }

Object* TextColumn::Clone() const {
    NewGuard<TextColumn> copy(static_cast<TextColumn*>(TextBlock::Clone()));
    // The copy's polygons are its own (the copy constructor copied them); the
    // wrap-object list is a list of its own holding the same elements.
    if (MList* list = WrapObjects()) {
        OPtr<Object> own(list->Clone());
        PutTagObject(copy.get(), tag::kWrapList, own.get());
    }
    return copy.Hand();
}

// The two totals are worked out from the grid on each request. The result is also remembered in
// the kLast tags, so even this const read changes the block; PutGridTag needs that value to
// recognise a total that is merely written back.
void TextColumn::GetTag(TagId id, TagValue* value) const {
    if (id != tag::kTotalWidth && id != tag::kTotalHeight) {
        TextBlock::GetTag(id, value);
        return;
    }
    const ColumnGrid grid = ReadColumnGrid(this);
    const Fixed total = id == tag::kTotalWidth ? grid.TotalWidth() : grid.TotalHeight();
    *value = TagValue::Fixed(total);
    const TagValue last = TagValue::Fixed(total);
    const_cast<TextColumn*>(this)->StoreTag(id == tag::kTotalWidth ? tag::kLastTotalWidth : tag::kLastTotalHeight,
                                            &last);
}

// Goes straight to StoreTag, so storing a cell size does not set off the grid adjustments of
// PutTag again.
void TextColumn::StoreFixed(TagId id, Fixed v) {
    const TagValue value = TagValue::Fixed(v);
    StoreTag(id, &value);
}

// The order of the tests matters: the leading mode and the vertical flag have their own rules for
// every block, then a block with a path stores the value as it is, and only a plain frame reaches
// the grid rules.
void TextColumn::PutTag(TagId id, const TagValue* value) {
    if (!value) {
        TextBlock::PutTag(id, value);
        return;
    }
    if (id == tag::kFirstLeadingMode) {
        const int32_t mode = value->AsInt();
        // Without a stored mode the composer uses mode 3.
        const int32_t stored = HasTag(this, tag::kFirstLeadingMode) ? GetTagInt(this, tag::kFirstLeadingMode) : 3;
        // Works on the lines composed under the old mode, and so has to run before the new mode is
        // stored. Without lines the leading becomes 1.0.
        if (mode != stored) {
            // The first line's baseline stays where it is under the new mode.
            Fixed leading = kFixedOne;
            const LineTable* lines = Lines();
            if (lines && lines->CountLines() > 0) {
                LineDesc d;
                lines->GetLine(0, &d);
                const Fixed a = d.baselineStep, h = d.height;
                // Modes 0 and 1 hold distances, modes 2 and 3 ratios. For a baseline step of 12, a
                // height of 10 and a descent of 4 they give 12 - 10 = 2, 12, 12 / 6 = 2.0 and 12 /
                // 8 = 1.5. A zero divisor leaves the ratio at 1.0.
                switch (mode) {
                case 0: leading = Clamp64(static_cast<int64_t>(a) - h); break;
                case 1: leading = a; break;
                case 2: leading = h - d.descent != 0 ? FixedDiv(a, h - d.descent) : kFixedOne; break;
                case 3: {
                    const Fixed base = FixedMul(h, kFirstLeadingFactor);
                    leading = base != 0 ? FixedDiv(a, base) : kFixedOne;
                    break;
                }
                default: break;
                }
            }
            StoreFixed(tag::kFirstLeading, leading);
        }
        StoreTag(id, value);
        return;
    }
    if (id == tag::kVertical) {
        // Bit 2 stores the value less 2 without turning the block.
        const int32_t v = value->AsInt();
        if (v & 2) {
            // A value of 3 is stored as 1, and 2 as 0.
            const TagValue stored = TagValue::Int(v - 2);
            StoreTag(id, &stored);
            return;
        }
        const int32_t old = GetTagInt(this, tag::kVertical);
        // The block turns only when the value passes between zero and nonzero, and while the old
        // value is still stored. Going from one nonzero value to another just stores it.
        if (!GetPath() && (old == 0) != (v == 0))
            SetVertical(v != 0);
        StoreTag(id, value);
        return;
    }
    // Text with a path has no frame to hold constant, so its cell sizes are left alone.
    if (GetPath()) {
        StoreTag(id, value);
        return;
    }
    PutGridTag(id, value);
}

void TextColumn::PutGridTag(TagId id, const TagValue* value) {
    // Read before anything is stored: the cases below need the old count, gutter and insets to
    // find what the cells must give up or gain.
    const ColumnGrid g = ReadColumnGrid(this);
    const int32_t v = value->AsInt();
    switch (id) {
    case tag::kColumns: {
        // Only the calculation uses the raised count. The value itself is stored as given at the
        // end, and ReadColumnGrid raises it again on reading.
        const int32_t m = std::max(v, 1);
        if (m != g.columns)
            StoreFixed(tag::kRowWidth, CellForCount(g.cellWidth, g.columnGutter, g.columns, m));
        break;
    }
    case tag::kRows: {
        const int32_t m = std::max(v, 1);
        if (m != g.rows)
            StoreFixed(tag::kColumnHeight, CellForCount(g.cellHeight, g.rowGutter, g.rows, m));
        break;
    }
    case tag::kRowGutter: {
        // There is one gutter fewer than there are rows, so each cell takes (rows - 1) / rows of
        // the difference. With 3 rows and a gutter going from 10 to 16, each cell loses 4: 3 x 4
        // equals 2 x 6. With a single row nothing changes.
        const int64_t d = static_cast<int64_t>(g.rowGutter) - v;
        StoreFixed(tag::kColumnHeight, Clamp64(std::max<int64_t>(g.cellHeight + d - d / g.rows, kMinCell)));
        break;
    }
    case tag::kColumnGutter: {
        const int64_t d = static_cast<int64_t>(g.columnGutter) - v;
        StoreFixed(tag::kRowWidth, Clamp64(std::max<int64_t>(g.cellWidth + d - d / g.columns, kMinCell)));
        break;
    }
    case tag::kInsetLeft:
    case tag::kInsetRight: {
        const Fixed o = id == tag::kInsetLeft ? g.insetLeft : g.insetRight;
        // The columns share the change evenly: with two columns, an inset going from 4 to 10 takes
        // 3 from each cell.
        StoreFixed(tag::kRowWidth, Clamp64(g.cellWidth + (static_cast<int64_t>(o) - v) / g.columns));
        break;
    }
    case tag::kInsetTop:
    case tag::kInsetBottom: {
        const Fixed o = id == tag::kInsetTop ? g.insetTop : g.insetBottom;
        StoreFixed(tag::kColumnHeight, Clamp64(g.cellHeight + (static_cast<int64_t>(o) - v) / g.rows));
        break;
    }
    case tag::kTotalWidth: {
        // Dividing among the cells drops a remainder, so a total read back can be a few units
        // short of the one set. The tolerance, measured from the total last read, keeps writing it
        // back from shrinking the cells again and again.
        if (std::llabs(static_cast<int64_t>(v) - GetTagFixed(this, tag::kLastTotalWidth)) < kTotalTolerance)
            return;
        // The reverse of TotalWidth: 330 less 10 of insets and 20 of gutters leaves 300, or 100
        // for each of three columns.
        const int64_t cells = static_cast<int64_t>(v) - g.insetLeft - g.insetRight -
                              static_cast<int64_t>(g.columns - 1) * g.columnGutter;
        StoreFixed(tag::kRowWidth, Clamp64(std::max<int64_t>(cells / g.columns, kMinCell)));
        return;  // the total itself is not stored
    }
    case tag::kTotalHeight: {
        if (std::llabs(static_cast<int64_t>(v) - GetTagFixed(this, tag::kLastTotalHeight)) < kTotalTolerance)
            return;
        const int64_t cells = static_cast<int64_t>(v) - g.insetTop - g.insetBottom -
                              static_cast<int64_t>(g.rows - 1) * g.rowGutter;
        StoreFixed(tag::kColumnHeight, Clamp64(std::max<int64_t>(cells / g.rows, kMinCell)));
        return;
    }
    default: break;
    }
    // The tag goes in last, after the cell size derived from its old value. The totals have
    // returned before this point.
    StoreTag(id, value);
}

// The path's box or the grid's frame is the base, and with ink set it grows to take in the
// composed lines, which may stick out of it.
void TextColumn::GetTextBounds(FixedRect* out, bool ink) {
    if (Element* path = GetPath()) {
        FixedRect box{};
        path->GetBBoxXformed(false, nullptr, &box);
        if (ink) {
            FixedRect lines{};
            TextFormatter::GetTextBounds(&lines, false);
            // An empty rectangle is left out, because joining it would stretch the box to the
            // coordinate origin.
            if (lines.x1 > lines.x0 || lines.y1 > lines.y0)
                FixedRectUnion(box, lines, box);
        }
        *out = box;
        return;
    }
    FixedRect frame = ReadColumnGrid(this).Frame();
    if (ink) {
        FixedRect lines{};
        TextFormatter::GetTextBounds(&lines, true);
        if (lines.x1 > lines.x0 || lines.y1 > lines.y0)
            FixedRectUnion(frame, lines, frame);
    }
    *out = frame;
}

bool TextColumn::IsClosed() { return !GetTagBool(this, tag::kBorderless); }

// Offers the four corners, clockwise from the top left, and then the centre. A nonzero result from
// the callback stops the walk and makes this return true; false means no point was taken or none
// was offered.
bool TextColumn::ForEachSnapPoint(const FixedMatrix* matrix, bool transformedOnly, PointCallback callback,
                                  void* user) {
    if (!callback)
        return false;
    if (transformedOnly && !GetBlockTransform())
        return false;
    FixedMatrix m = BlockMatrix();
    if (matrix) {
        FixedMatrix total = *matrix;
        MtxConcat(m, total);  // the block transform, then the given matrix
        m = total;
    }
    TagValue w, h;
    // Asking through GetTag also refreshes the remembered totals, as any read of them does.
    GetTag(tag::kTotalWidth, &w);
    GetTag(tag::kTotalHeight, &h);
    const Fixed x0 = GetTagFixed(this, tag::kOriginX), y1 = GetTagFixed(this, tag::kOriginY);
    const Fixed x1 = Clamp64(static_cast<int64_t>(x0) + w.AsFixed());
    const Fixed y0 = Clamp64(static_cast<int64_t>(y1) - h.AsFixed());
    const FixedPoint points[5] = {
        {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0},
        {Clamp64((static_cast<int64_t>(x0) + x1) / 2), Clamp64((static_cast<int64_t>(y0) + y1) / 2)}};
    for (const FixedPoint& p : points) {
        const FixedPoint q = MtxTransformPoint(m, p.x, p.y);
        if (callback(q.x, q.y, user) != 0)
            return true;
    }
    return false;
}

// --- Copies

Object* TextColumn::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    // The links come off this block while the base class copies it, so the copy is made from an
    // unlinked block. The two pointers keep the neighbours until restore puts the links back.
    OPtr<Object> next(GetTagObject(this, tag::kNextBlock));
    OPtr<Object> previous(GetTagObject(this, tag::kPrevBlock));
    const bool linked = next || previous;
    if (linked) {
        RemoveTag(tag::kNextBlock);
        RemoveTag(tag::kPrevBlock);
    }
    auto restore = [&] {
        if (next)
            PutTagObject(this, tag::kNextBlock, next.get());
        if (previous)
            PutTagObject(this, tag::kPrevBlock, previous.get());
    };
    Object* made = nullptr;
    try {
        made = TextBlock::Duplicate(target, block, container, docMan);
    } catch (...) {
        // The source has to get its links back on failure too, or the chain would stay cut after a
        // failed copy.
        restore();
        throw;
    }
    restore();
    NewGuard<TextColumn> copy(AsTextColumn(made));
    if (!copy.get())
        return made;
    // The copy of a linked block gets a text of its own, cut from the shared story, with its
    // positions counted from 0 again.
    if (linked) {
        TString* text = GetText();
        const int32_t s = GetTagInt(this, tag::kFirstChar);
        const int32_t e = GetTagInt(this, tag::kEndChar);
        int32_t length = std::max(e - s, 0);
        if (next && length > 0 && text) {
            // A space at the break to the next block has no use at the end of a separate text. For
            // a range from 100 to 150 with a space at 149, 49 characters are taken. A carriage
            // return is kept.
            char16_t last = 0;
            if (text->GetChars(&last, e - 1, 1) == 1 && last != 13 && !(last >= 33 && last <= 127) &&
                IsSpaceChar(last))
                --length;
        }
        // The last block also takes the overflow that follows its end, limited by what the text
        // really holds.
        if (!next)
            length += 32000;
        if (text) {
            const int32_t available = std::max(text->PositionCount() - 1 - s, 0);
            OPtr<TString> own(text->CopyRange(std::max(s, 0), std::min(length, available)));
            PutTagObject(copy.get(), tag::kText, own.get());
            copy->RemoveTag(tag::kDependencyTable);
            PutTagInt(copy.get(), tag::kFirstChar, 0);
            PutTagInt(copy.get(), tag::kEndChar, std::min(length, available));
        }
    }
    ClearWrapObjects(copy.get());
    // A copy of a linked block that starts inside the story composes its
    // own text at once. Any other copy keeps the source's lines for now and
    // is the one marked to compose again (its text may have lost a trailing
    // space or gained the rest of the story); the source is unchanged and
    // keeps its lines as they are.
    if (linked && GetTagInt(this, tag::kFirstChar) != 0)
        copy->Recompose(-1, 0);
    else
        PutTagBool(copy.get(), tag::kRecompose, true);
    return copy.Hand();
}

// --- Deferred update

void TextColumn::UpdateAssoc(void* argument) {
    // The base class goes first; the chain is looked at only after its update is done.
    TextBlock::UpdateAssoc(argument);
    // Text along a path keeps the composer's own update.
    if (!IsKindOf(classid::kTFOnPath))
        ChangedInPlace(static_cast<DocMan*>(argument));
}

void TextColumn::ChangedInPlace(DocMan* document) {
    OPtr<TextColumn> self(this);
    // Has to come before the links are read, since the repair may detach this block and remove
    // them.
    RepairChain();
    TextColumn* previous = AsTextColumn(GetTagObject(this, tag::kPrevBlock));
    TextColumn* next = AsTextColumn(GetTagObject(this, tag::kNextBlock));
    if (previous && !GetTagBool(this, tag::kRecompose)) {
        const int32_t end = GetTagInt(previous, tag::kEndChar);
        // If the previous block now ends at 120 and this one still starts at 100, the start moves
        // to 120 and the lines are out of date.
        if (end != GetTagInt(this, tag::kFirstChar)) {
            PutTagInt(this, tag::kFirstChar, end);
            PutTagBool(this, tag::kRecompose, true);
        }
    }
    if (GetTagBool(this, tag::kRecompose)) {
        if (previous && GetTagBool(previous, tag::kRecompose)) {
            // The chain recomposes front to back: this block waits for the
            // one before it.
            if (document)
                document->QueueRedraw(previous, 0);
            return;
        }
        // The flag stays set while the block waits and is cleared only once its turn has come.
        // ElementChanged then runs on both sides of Recompose, first with the old lines still in
        // place and then with the new ones.
        RemoveTag(tag::kRecompose);
        if (document)
            document->ElementChanged(this, 0, true);
        if (previous)
            PutTagInt(this, tag::kFirstChar, GetTagInt(previous, tag::kEndChar));
        Recompose(-1, 0);
        if (document)
            document->ElementChanged(this, 0, true);
        if (Envelope* envelope = FindEnclosingEnvelope(this))
            envelope->ChildChanged(this);
        // The documents that mirror this one (master pages, symbol editing)
        // learn that the block changed in place.
        if (DocumentContext* context = GetDocContext())
            context->FireItemChanged(this);
    }
    // Hands the change on to the next block only if its start no longer matches or it is already
    // marked. Each block does the same in its own update, so the work stops where the chain agrees
    // again.
    if (next && (GetTagInt(next, tag::kFirstChar) != GetTagInt(this, tag::kEndChar) ||
                 GetTagBool(next, tag::kRecompose))) {
        if (document)
            document->QueueRedraw(next, 512);
        PutTagBool(next, tag::kRecompose, true);
    }
}

// Checks the chain in both directions from this block. If a neighbour is off the drawing layers,
// does not link back or has another text, the block is cut loose and both remaining sides are
// checked in turn: the front by recursion, the rest by this loop. Blocks without links or off the
// drawing layers are left as they are.
void TextColumn::RepairChain() {
    OPtr<TextColumn> hold(this);
    TextColumn* b = this;
    for (int32_t guard = 0; b && guard < 10000; ++guard) {
        TextColumn* previous = AsTextColumn(GetTagObject(b, tag::kPrevBlock));
        TextColumn* next = AsTextColumn(GetTagObject(b, tag::kNextBlock));
        if ((!previous && !next) || !IsOnDrawingLayer(b))
            return;
        bool sound = true;
        int32_t steps = 0;
        for (TextColumn *at = b, *p = previous; p && sound && steps < 10000; at = p,
                        p = AsTextColumn(GetTagObject(p, tag::kPrevBlock)), ++steps)
            sound = IsOnDrawingLayer(p) && GetTagObject(p, tag::kNextBlock) == at && p->GetText() == b->GetText();
        steps = 0;
        for (TextColumn *at = b, *n = next; n && sound && steps < 10000; at = n,
                        n = AsTextColumn(GetTagObject(n, tag::kNextBlock)), ++steps)
            sound = IsOnDrawingLayer(n) && GetTagObject(n, tag::kPrevBlock) == at && n->GetText() == b->GetText();
        if (sound)
            return;
        // Taken before the detaching, which removes the links that lead to these blocks.
        OPtr<TextColumn> formerPrevious(previous), formerNext(next);
        b->DetachFromChain();
        if (formerPrevious)
            formerPrevious->RepairChain();
        b = formerNext.get();
        // Keeps the next block alive for the following round, after formerNext goes out of scope.
        hold = formerNext;
    }
}

// Gives the block a private copy of its share of the story. The neighbours are not joined to each
// other, so the chain falls into separate parts.
void TextColumn::DetachFromChain() {
    OPtr<TextColumn> self(this);
    auto* previous = AsTextColumn(GetTagObject(this, tag::kPrevBlock));
    auto* next = AsTextColumn(GetTagObject(this, tag::kNextBlock));
    TString* text = GetText();
    // The first block of a chain owns the text from position 0, and the last one everything up to
    // the end, overflow included.
    const int32_t s = previous ? GetTagInt(this, tag::kFirstChar) : 0;
    int32_t length = next ? GetTagInt(this, tag::kEndChar) - s : 320000;
    length = std::max(length, 0);
    const int32_t available = text ? std::max(text->PositionCount() - 1 - s, 0) : 0;
    length = std::min(length, available);
    // The copy is made while the block still has the shared text and its old range; without a text
    // it gets an empty one.
    OPtr<TString> own(text ? text->CopyRange(std::max(s, 0), length) : NewTStringFromWide(nullptr, nullptr, 0));
    // The neighbours forget this block: their links to it go.
    if (previous && GetTagObject(previous, tag::kNextBlock) == this)
        previous->RemoveTag(tag::kNextBlock);
    if (next && GetTagObject(next, tag::kPrevBlock) == this)
        next->RemoveTag(tag::kPrevBlock);
    RemoveTag(tag::kNextBlock);
    RemoveTag(tag::kPrevBlock);
    PutTagObject(this, tag::kText, own.get());
    PutTagInt(this, tag::kFirstChar, 0);
    // A block from 100 to 150 that had a successor gets 50 characters and the range 0 to 51;
    // without a successor the range ends at the length itself.
    PutTagInt(this, tag::kEndChar, length + (next ? 1 : 0));
    PutTagBool(this, tag::kRecompose, true);
}

// --- Wrap-object list

void AddWrapObject(TextColumn* block, Element* element) {
    // Text cannot wrap around its own path or around itself.
    if (!block || !element || element == block->GetPath() || element == block)
        return;
    MList* list = block->WrapObjects();
    if (!list) {
        OPtr<MList> fresh(NewMList(kWrapListClass));
        PutTagObject(block, tag::kWrapList, fresh.get());
        list = block->WrapObjects();
    }
    // An element is listed once, but adding it again still drops the wrap shapes and marks the
    // block.
    if (list->IndexOf(element) < 0)
        list->Append(element);
    block->FreeWrapShapes();
    PutTagBool(block, tag::kRecompose, true);
}

void ClearWrapObjects(TextColumn* block) {
    MList* list = block ? block->WrapObjects() : nullptr;
    if (!list)
        return;
    // Noted before the list is emptied, so a block that had nothing to wrap around is not composed
    // again for nothing. The empty list itself stays in place.
    const bool had = list->Count() > 0;
    list->RemoveAll();
    block->FreeWrapShapes();
    if (had)
        PutTagBool(block, tag::kRecompose, true);
}

// A null element stands for all of them. The result is true only if something was removed;
// otherwise the block is neither marked nor stripped of its shapes.
bool RemoveWrapObject(TextColumn* block, Element* element) {
    MList* list = block ? block->WrapObjects() : nullptr;
    if (!list)
        return false;
    if (element) {
        if (list->IndexOf(element) < 0)
            return false;
        list->Remove(element);
    } else {
        if (list->Count() == 0)
            return false;
        list->RemoveAll();
    }
    block->FreeWrapShapes();
    PutTagBool(block, tag::kRecompose, true);
    return true;
}

// --- Creation

TextColumn* NewTextColumn(Element* parent, TString* text, Fixed height, Fixed width, Fixed gutter, int32_t columns,
                          Fixed x, Fixed y) {
    NewGuard<TextColumn> column(NewObject<TextColumn>());
    if (!column.get())
        throw ExceptionRec(-108, 0);
    bool fitWidth = false, fitHeight = false;
    // A zero size asks for a fit to the text, but only with a single column. Composition starts
    // from kAutoSizeStart and the frame is fitted at the end.
    if (width == 0 && columns == 1) {
        width = kAutoSizeStart;
        fitWidth = true;
    }
    if (height == 0 && columns == 1) {
        height = kAutoSizeStart;
        fitHeight = true;
    }
    TextColumn* c = column.get();
    c->Attach(parent, nullptr);
    // Stored as they come: the grid is consistent from the start.
    auto putInt = [c](TagId id, int32_t v) {
        const TagValue value = TagValue::Int(v);
        // Calls the base class on purpose: through TextColumn::PutTag, setting a count or gutter
        // would recompute cell sizes from a half-filled grid.
        c->TextBlock::PutTag(id, &value);
    };
    putInt(tag::kFirstChar, 0);
    putInt(tag::kColumns, columns);
    putInt(tag::kColumnGutter, gutter);
    putInt(tag::kColumnRule, 0);
    putInt(tag::kRows, 1);
    putInt(tag::kRowGutter, gutter);
    putInt(tag::kRowRule, 0);
    putInt(tag::kRowWidth, width);
    putInt(tag::kColumnHeight, height);
    putInt(tag::kOriginY, y);
    putInt(tag::kOriginX, x);
    putInt(tag::kModifyLeading, 0);
    putInt(tag::kLeadingMinimum, kFixedHalf);
    putInt(tag::kCopyfitPending, 0);
    putInt(tag::kCopyfitMin, kFixedOne);
    putInt(tag::kCopyfitFound, kFixedOne);
    putInt(tag::kCopyfitMax, kFixedOne);
    putInt(tag::kBalance, 0);
    for (TagId id : {tag::kPathInsetLeft, tag::kPathInsetRight, tag::kPathInsetTop, tag::kPathInsetBottom,
                     tag::kInsetLeft, tag::kInsetTop, tag::kInsetRight, tag::kInsetBottom})
        putInt(id, 0);
    putInt(tag::kDisplayBorder, 1);
    // The same mode that PutTag assumes when none is stored. With a factor of 1.0 the first
    // baseline step is 0.8 of the line height.
    putInt(tag::kFirstLeadingMode, 3);
    putInt(tag::kFirstLeading, kFixedOne);
    OPtr<LineTable> lines(NewLineTable());
    PutTagObject(c, tag::kLineTable, lines.get());
    OPtr<MList> wrap(NewMList(kWrapListClass));
    PutTagObject(c, tag::kWrapList, wrap.get());
    if (text) {
        PutTagObject(c, tag::kText, text);
    } else {
        OPtr<TString> empty(NewTStringFromWide(nullptr, nullptr, 0));
        PutTagObject(c, tag::kText, empty.get());
    }
    // The right-to-left edition composes right to left and fills the
    // columns from the right.
    if (IsRightToLeftEdition()) {
        putInt(tag::kRightToLeft, 1);
        putInt(tag::kReversedFlow, 1);
    }
    // Comes last because the fitting needs the grid, the text and the line table in place.
    if (fitWidth || fitHeight)
        c->FitFrameToText(fitWidth, fitHeight);
    return column.Hand();
}

TextFormatter* NewTextColumn(Element* parent, TString* text, const FixedRect& frame) {
    NewGuard<TextColumn> column(NewObject<TextColumn>());
    column->Attach(parent, nullptr);
    if (text)
        PutTagObject(column.get(), tag::kText, text);
    else {
        NewGuard<TString> empty(NewTStringFromWide(nullptr, nullptr, 0));
        PutTagObject(column.get(), tag::kText, empty.Hand());
    }
    // The frame's upper edge y1 becomes the origin. A frame from (100, 500) to (300, 700) gives
    // the origin (100, 700) and one cell of 200 by 200.
    PutTagFixed(column.get(), tag::kOriginX, frame.x0);
    PutTagFixed(column.get(), tag::kOriginY, frame.y1);
    PutTagFixed(column.get(), tag::kRowWidth, frame.x1 - frame.x0);
    PutTagFixed(column.get(), tag::kColumnHeight, frame.y1 - frame.y0);
    PutTagInt(column.get(), tag::kColumns, 1);
    PutTagInt(column.get(), tag::kRows, 1);
    return column.Hand();
}

}  // namespace iw
