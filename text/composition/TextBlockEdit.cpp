// A text block answering an edit of its text: first an incremental
// recomposition from the last line boundary before the change that stops
// where the new lines meet the old ones shifted by the change, then a
// quick one for a few characters (interruptible, falling back to refitting
// the lines in place), and otherwise a full recomposition.

#include <algorithm>
#include <cstdlib>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"
#include "platform/base.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/composition/TextBlock.h"
#include "text/content/CharClasses.h"
#include "text/content/LineTable.h"
#include "text/content/TextTagIds.h"

namespace iw {

namespace {

// Largest overshoot above the frame's top, exclusive, that FinishDamage cuts back to the top.
constexpr Fixed kSnap = 5 * kFixedOne;
constexpr Fixed kMarkerReach = 84 * kFixedOne;

// Adds a line's box to the damage. A record with an empty box falls back to a rectangle built from
// its baseline, descent and height, at least one raw Fixed step wide, so that an empty line still
// has a width. y grows upward here, so y0 is the bottom edge and y1 the top.
void AddBox(FixedRect* damage, const LineDesc& d) {
    FixedRect box{d.boxLeft, d.boxBottom, d.boxRight, d.boxTop};
    if (box.x1 <= box.x0 || box.y1 <= box.y0)
        box = FixedRect{d.x, d.y - d.descent, d.x + std::max<Fixed>(d.width, 1), d.y - d.descent + d.height};
    FixedRectUnion(*damage, box, *damage);
}

// Exclusive end: the position of the first character after the line, and so the start of the line
// that follows directly.
int32_t EndOf(const LineDesc& d) { return d.first + d.count; }

// A single position left over does not count as overflow: with 10 positions, an end of 9 gives
// false and an end of 8 gives true.
bool Overflows(TextBlock* block) {
    TString* text = block->GetText();
    return text && GetTagInt(block, tag::kEndChar) + 1 < text->PositionCount();
}

// The damage widened toward the overflow marker (smaller y, larger x).
void WidenForMarker(FixedRect* r) {
    r->y0 -= kMarkerReach;
    r->x1 += kMarkerReach;
}

// Shared by all blocks; either hook may be null, and is then skipped.
HyphenationHook g_beginHyphenation = nullptr;
HyphenationHook g_endHyphenation = nullptr;

// Hyphenation set up for one recomposition and always ended after it,
// also when the recomposition throws.
class HyphenationRun {
public:
    HyphenationRun() {
        if (g_beginHyphenation)
            g_beginHyphenation();
    }
    ~HyphenationRun() {
        if (g_endHyphenation)
            g_endHyphenation();
    }
    HyphenationRun(const HyphenationRun&) = delete;
    HyphenationRun& operator=(const HyphenationRun&) = delete;
};

}  // namespace

// A run reads the begin hook when it starts and the end hook when it finishes, so a change made
// while a run is open pairs the old begin with the new end.
void SetHyphenationHooks(HyphenationHook begin, HyphenationHook end) {
    g_beginHyphenation = begin;
    g_endHyphenation = end;
}

// Turns damage from the block's own coordinates into an upright rectangle after the block's
// matrix. It must be applied once per rectangle, since a second call would transform it again.
void TextBlock::FinishDamage(FixedRect* damage) const {
    if (damage->x1 <= damage->x0 && damage->y1 <= damage->y0)
        return;
    // Text in a path takes the origin itself as its top; other blocks add the top inset by
    // subtracting the tag's value.
    const Fixed top = IsKindOf(classid::kTextInPath)
                          ? GetTagFixed(this, tag::kOriginY)
                          : GetTagFixed(this, tag::kOriginY) - GetTagFixed(this, tag::kInsetTop);
    // With the top at 100 units, damage reaching 103 is cut to 100, while damage reaching 105
    // stays as it is.
    if (damage->y1 > top && damage->y1 - top < kSnap)
        damage->y1 = top;
    FixedMatrix m = kIdentityMatrix;
    const_cast<TextBlock*>(this)->GetMatrix(&m, nullptr, true);
    FixedPoint corners[4];
    // Under a rotation or skew the rectangle is no longer upright, so all four corners are needed
    // to find its bounds.
    MtxTransformRect(m, damage->x0, damage->y0, damage->x1, damage->y1, corners);
    FixedRect page{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const FixedPoint& c : corners)
        FixedRectExtend(page, c);
    *damage = page;
}

// Moves the character ranges of the blocks linked after this one without composing them. That is
// enough only when this block's end moved by exactly delta, so that the later blocks still hold
// the same text.
void TextBlock::ShiftFollowing(int32_t delta) {
    if (delta == 0)
        return;
    int32_t guard = 0;
    // The walk ends at the chain's end or on coming back to this block; the guard ends it if the
    // chain loops without passing this block.
    for (TextFormatter* f = Next(); f && f != this && guard < 100000; f = f->Next(), ++guard) {
        PutTagInt(f, tag::kFirstChar, GetTagInt(f, tag::kFirstChar) + delta);
        PutTagInt(f, tag::kEndChar, GetTagInt(f, tag::kEndChar) + delta);
        if (LineTable* lines = f->Lines())
            lines->ShiftFirst(0, static_cast<int16_t>(delta));
    }
}

// Returns 0 when this block has nothing to do, 1 when lines were updated incrementally or refitted
// in place, and 2 after a wider recomposition. The text must already contain the edit, because
// composition reads the new characters from it. damage may be null and is emptied before any
// return.
int32_t TextBlock::TextChanged(int32_t position, int32_t removed, int32_t inserted, FixedRect* damage,
                               bool caretVisible) {
    FixedRect local{};
    if (!damage)
        damage = &local;
    *damage = kEmptyFixedRect;
    TString* text = GetText();
    if (!text)
        return 0;
    const bool mustFull = GetTagBool(this, tag::kFullNextEdit) || GetTagInt(this, tag::kAutoExpand) != 0;
    const int32_t first = GetTagInt(this, tag::kFirstChar);
    // The edit lies wholly before this linked block. With first at 50, position 40, 3 removed and
    // 5 inserted, 50 > 45 and nothing is done here; an edit handled by an earlier block reaches
    // this one through ShiftFollowing.
    if (!mustFull && Previous() && first > position + std::max(removed, inserted))
        return 0;
    // An edit past the composed text belongs to a later block, unless this is the last one or a
    // recomposition is already due.
    if (position > first + GetTagInt(this, tag::kComposedCount) &&
        !(mustFull || GetTagBool(this, tag::kRecompose) || !Next()))
        return 0;
    // Stays -1, meaning the whole block, unless RecomposeAfterEdit finds a paragraph end before
    // the edit; the full recomposition can then start there.
    int32_t firstAffected = -1;
    if (!mustFull && Lines() && !GetTagBool(this, tag::kRecompose)) {
        if (RecomposeAfterEdit(position, removed, inserted, damage, &firstAffected, caretVisible)) {
            // Only the last block of a chain is checked for the overflow marker. When the marker
            // must appear or vanish, the whole frame is added, widened by the marker's reach,
            // because the changed lines alone need not touch it.
            if (!Next() && Overflows(this) != GetTagBool(this, tag::kOverflowShown)) {
                FixedRect frame = Frame();
                FinishDamage(&frame);
                WidenForMarker(&frame);
                FixedRectUnion(*damage, frame, *damage);
            }
            return 1;
        }
        FixedRect quick{};
        const int32_t q = QuickRecompose(position, removed, inserted, &quick);
        if (q == 2) {
            *damage = quick;
            return 2;
        }
        if (q == 1) {
            if (!Next() && Overflows(this) != GetTagBool(this, tag::kOverflowShown))
                WidenForMarker(&quick);
            FixedRectUnion(*damage, quick, *damage);
            return 1;
        }
    }
    // Full recomposition from the first affected character.
    const int32_t start =
        GetTagBool(this, tag::kModifyLeading) || GetTagBool(this, tag::kBalance) ? -1 : firstAffected;
    // A start that is already set is kept; only a negative one is replaced.
    if (GetTagInt(text, tag::kTextRedrawStart) < 0)
        PutTagInt(text, tag::kTextRedrawStart, start);
    FixedRect before{};
    // The bounds are taken before and after composing, so that places the old lines leave are
    // redrawn as well as those the new lines take.
    GetRangeBounds(&before, start < 0 ? first : start, 320000);
    Recompose(start, 0);
    RemoveTag(tag::kRecompose);
    RemoveTag(tag::kRefitted);
    // The next block is not composed here. It gets its new first character and two tags, either of
    // which makes its own TextChanged skip the incremental and quick ways.
    if (TextFormatter* next = Next()) {
        PutTagBool(next, tag::kRecompose, true);
        PutTagBool(next, tag::kFullNextEdit, true);
        PutTagInt(next, tag::kFirstChar, GetTagInt(this, tag::kEndChar));
    }
    FixedRect after{};
    GetRangeBounds(&after, start < 0 ? first : start, 320000);
    FixedRectUnion(before, after, *damage);
    if (!Next() && (GetTagInt(this, tag::kEndChar) < text->PositionCount()) != GetTagBool(this, tag::kOverflowShown))
        WidenForMarker(damage);
    return 2;
}

// Composes straight into the block's line table and compares the result with a clone of the old
// one. Returns true once the new lines join the old ones again, and leaves the old table under
// kPreviousLines. Returns false when the caller must try another way; lines composed by then have
// been put back, and firstAffected may hold the last paragraph end before the edit.
bool TextBlock::RecomposeAfterEdit(int32_t position, int32_t removed, int32_t inserted, FixedRect* damage,
                                   int32_t* firstAffected, bool caretVisible) {
    RemoveTag(tag::kPreviousLines);
    const int32_t m = std::max(removed, inserted);
    *firstAffected = -1;
    LineTable* lines = Lines();
    TString* text = GetText();
    if (m > 200 || !lines || lines->GetCount() == 0 || GetTagBool(this, tag::kProtrudes) || !text)
        return false;
    const int32_t count = lines->GetCount();
    LineDesc d;
    // With automatic width, the widest line may not be the edited one.
    if (GetTagInt(this, tag::kAutoExpand) & 1) {
        int32_t widest = -1, holding = -1;
        Fixed w = -1;
        for (int32_t i = 0; i < count; ++i) {
            lines->GetLine(i, &d);
            // Equal widths go to the later line. If the widest line is the one being edited, the
            // block's width itself may change, and a local recomposition cannot deal with that.
            if (d.naturalWidth >= w) {
                w = d.naturalWidth;
                widest = i;
            }
            if (d.first <= position && position <= EndOf(d))
                holding = i;
        }
        if (widest == holding)
            return false;
    }
    // Lasts until the function returns. The call into the previous block below may open a run of
    // its own, so the hooks can be called nested.
    HyphenationRun hyphenation;
    // Serves both as the reference for comparison and as the copy to restore from, since
    // ComposeLines overwrites the live table.
    OPtr<LineTable> old(static_cast<LineTable*>(lines->Clone()));
    // A removal or a new break may let the beginning of the edited line fit on the row above, so
    // that row has to be checked too.
    bool changed = removed > 0 || text->HasBreakAt(position, inserted);
    // The lines around the change.
    int32_t cur = 0, prev = -1, last = count, after = -1, hyphens = 0, hyphensBefore = 0;
    // Finds the row starts around the edit. With one line per row, ends at 10, 20, 30 and 40,
    // position 25 and m 1, rows 0 and 1 end before the edit, giving prev 1 and cur 2; row 2 ends
    // at 30 >= 26, giving last 3. A row ending exactly at the position does not move cur past it.
    // after is set at the first paragraph end from there on.
    for (int32_t i = 0; i < count; ++i) {
        lines->GetLine(i, &d);
        const int32_t end = EndOf(d);
        if ((d.flags & lineflag::kParagraphEnd) && end < position)
            *firstAffected = end;
        if ((d.flags & lineflag::kRowEnd) && end >= position + m) {
            last = std::min(last, i + 1);
            if (d.flags & lineflag::kParagraphEnd) {
                after = i + 1;
                break;
            }
        } else if ((d.flags & lineflag::kRowEnd) && end < position && d.count > 0) {
            prev = cur;
            cur = i + 1;
            // Counts the consecutive soft-hyphen rows above prev, which composition needs when it
            // starts again at prev.
            hyphensBefore = hyphens;
            hyphens = (d.flags & lineflag::kSoftHyphen) ? hyphens + 1 : 0;
        }
    }
    // The second pass may run to the paragraph's end only if that adds at most five lines.
    if (after >= 0 && after - last > 5)
        after = -1;
    // An edit behind the last row would leave cur at count, which has no record.
    cur = std::min(cur, count - 1);
    LineDesc curOld;
    old->GetLine(cur, &curOld);
    // With a break between the line's start and the edit, the first piece of the line is
    // untouched, so what fits on the row above cannot change.
    if (changed && position > curOld.first && text->HasBreakAt(curOld.first, position - curOld.first))
        changed = false;
    int32_t start = prev < 0 ? 0 : prev;
    const int32_t firstChar = GetTagInt(this, tag::kFirstChar);
    // The row above is the previous block's last one. An empty edit just before this block's start
    // makes that block check its end; any result but 1, or a moved first character, means that
    // this block's old lines are no longer a valid starting point.
    if (prev < 0 && changed && Previous()) {
        if (position < firstChar)
            return false;
        FixedRect previousDamage{};
        const int32_t r = Previous()->TextChanged(std::max(firstChar - 2, 0), 0, 0, &previousDamage, true);
        if (r != 1 || GetTagInt(this, tag::kFirstChar) != firstChar) {
            *damage = previousDamage;
            return false;
        }
    }
    const bool notInPath = !IsKindOf(classid::kTextInPath);
    const int32_t delta = inserted - removed;
    // The column of a record: its left x, width and bottom, and the y its
    // line was composed from.
    auto columnOf = [&](const LineDesc& r, Fixed* x, Fixed* width, Fixed* bottom, Fixed* y, bool* fic) {
        const int32_t columns = std::max(GetTagInt(this, tag::kColumns), 1);
        const int32_t rows = std::max(GetTagInt(this, tag::kRows), 1);
        int32_t column = 0;
        for (int32_t c = 1; c < columns; ++c) {
            Fixed cx = 0, t = 0, w = 0, b = 0;
            ColumnBox(c, 0, &cx, &t, &w, &b);
            if (r.x >= cx)
                column = c;
        }
        int32_t row = 0;
        Fixed top = 0;
        ColumnBox(column, 0, x, &top, width, bottom);
        for (int32_t k = 1; k < rows; ++k) {
            Fixed rx = 0, rt = 0, rw = 0, rb = 0;
            ColumnBox(column, k, &rx, &rt, &rw, &rb);
            if (r.y <= rt)
                row = k;
        }
        ColumnBox(column, row, x, &top, width, bottom);
        *fic = (r.flags & lineflag::kColumnFirst) != 0;
        *y = *fic ? top : r.y + r.baselineStep;
    };
    LineDesc s;
    Fixed cx = 0, cw = 0, cb = 0, cy = 0;
    bool fic = false;
    // Trial run over the row above, from prev up to the line before cur.
    if (changed && start < cur) {
        lines->GetLine(start, &s);
        columnOf(s, &cx, &cw, &cb, &cy, &fic);
        const int32_t result =
            ComposeLines(s.first, start, cx, cy, cw, cb, cur - 1, notInPath, hyphensBefore, fic, 0, 0);
        LineDesc now;
        lines->GetLine(start, &now);
        // The row's first line failed or moved, so the old lines are copied back, and lines
        // written past the old count are cut off.
        if (result == 0 || now.x != s.x || now.y != s.y) {
            CopyLines(lines, old.get(), std::max(prev, 0), std::max(result, cur));
            lines->Truncate(count);
            return false;
        }
        LineDesc lastNew, curLine;
        lines->GetLine(cur - 1, &lastNew);
        old->GetLine(cur, &curLine);
        // The row above still ends where the edited line begins, so its old records return and
        // composing starts at cur. Otherwise text has moved between the rows, and the forward run
        // must begin at prev.
        if (result == cur && EndOf(lastNew) == curLine.first) {
            CopyLines(lines, old.get(), start, cur);
            start = cur;
        } else {
            CopyLines(lines, old.get(), std::max(prev, 0), std::max(result, cur));
            start = std::max(prev, 0);
        }
    } else {
        start = changed ? start : cur;
    }
    // Forward: compose from start until the new lines meet the old ones.
    lines->GetLine(start, &s);
    columnOf(s, &cx, &cw, &cb, &cy, &fic);
    const int32_t from = start == 0 ? firstChar : s.first;
    // Installs a clone, so that old itself stays untouched. Afterwards the local lines pointer may
    // not be the block's table and must not be used; both callers return at once.
    auto restore = [&]() {
        OPtr<LineTable> back(static_cast<LineTable*>(old->Clone()));
        PutTagObject(this, tag::kLineTable, back.get());
    };
    int32_t met = -1;
    int32_t runEnd = 0;
    const int32_t textLength = text->PositionCount();
    // The first pass stops near the edited row. The second starts over from the same line and goes
    // on to the paragraph's end, if that is near enough.
    for (int32_t pass = 0; pass < 2 && met < 0; ++pass) {
        const int32_t allowed = pass == 0 ? last : after;
        if (pass == 1 && (after < 0 || after == last))
            break;
        lines = Lines();
        runEnd = ComposeLines(from, start, cx, cy, cw, cb, allowed, notInPath, hyphensBefore, fic, 0, 0);
        if (runEnd == 0)
            break;
        // Where a new line starts as the old one did, shifted by the change,
        // on the old line's place, the rest is unchanged.
        for (int32_t k = std::max(cur, start) + 1; k < runEnd && k < count; ++k) {
            LineDesc n, o, before;
            lines->GetLine(k, &n);
            old->GetLine(k, &o);
            lines->GetLine(k - 1, &before);
            // An old line starting before the end of the removed text has no simple shifted
            // counterpart.
            if (o.first < position + removed)
                continue;
            // With 2 characters inserted at 25, an old line starting at 30 is met by a new one
            // starting at 32, at the same x and y and directly following the line before it.
            if (n.first == o.first + delta && n.first == EndOf(before) && n.x == o.x && n.y == o.y) {
                met = k;
                break;
            }
        }
        if (met < 0) {
            // The run reached the end of the text with as many lines as before.
            LineDesc n, o;
            lines->GetLine(runEnd - 1, &n);
            old->GetLine(count - 1, &o);
            if (runEnd == count && EndOf(n) >= textLength && EndOf(n) == EndOf(o) + delta)
                met = runEnd;
        }
    }
    if (met < 0) {
        restore();
        return false;
    }
    // Every composed line before the meeting point keeps its old place.
    for (int32_t k = start; k < met && k < count; ++k) {
        LineDesc n, o;
        lines->GetLine(k, &n);
        old->GetLine(k, &o);
        if (n.x != o.x || n.y != o.y) {
            restore();
            return false;
        }
    }
    // The old lines from the meeting point on come back, shifted.
    for (int32_t k = met; k < count; ++k) {
        LineDesc o;
        old->GetLine(k, &o);
        o.first += delta;
        lines->SetLine(k, o);
    }
    lines->Truncate(count);
    // What to redraw: the lines that changed.
    const int32_t reportFrom = std::max(prev, 0);
    const int32_t reportTo = std::min(met, count);  // exclusive
    FixedRect area{};
    // Old and new boxes are both added, because a line that got shorter leaves an area to clear.
    // The column-last flag is carried over from the old record, as the line keeps its index and
    // place.
    for (int32_t k = reportFrom; k < reportTo; ++k) {
        LineDesc n, o;
        lines->GetLine(k, &n);
        old->GetLine(k, &o);
        AddBox(&area, o);
        AddBox(&area, n);
        if (o.flags & lineflag::kColumnLast)
            lines->SetFlags(k, static_cast<uint16_t>(n.flags | lineflag::kColumnLast));
    }
    LineDesc firstReported, lastReported;
    lines->GetLine(reportFrom, &firstReported);
    lines->GetLine(std::max(reportTo - 1, reportFrom), &lastReported);
    int32_t redrawStart = std::min(firstReported.first, position);
    const int32_t redrawEnd = std::max(EndOf(lastReported), position + m);
    PutTagInt(text, tag::kTextRedrawStart, static_cast<int16_t>(redrawStart));
    PutTagInt(text, tag::kTextRedrawKind, 1);
    PutTagInt(text, tag::kTextRedrawLength, static_cast<int16_t>(redrawEnd - redrawStart));
    // An edit inside one line redraws that line only.
    LineDesc n, o;
    lines->GetLine(cur, &n);
    old->GetLine(cur, &o);
    // The line starts where it did, its count differs by exactly delta and the edit ends before
    // the line does, so no text crossed to another line.
    if (n.first <= position && n.first == o.first && n.count == o.count + delta &&
        position + inserted < EndOf(n)) {
        PutTagInt(text, tag::kTextRedrawStart, n.first);
        PutTagInt(text, tag::kTextRedrawLength, n.count);
        if (removed == 0) {
            area = FixedRect{};
            AddBox(&area, n);
            AddBox(&area, o);
            char16_t c = 0;
            const bool absent = text->GetChars(&c, position + inserted, 1) != 1;
            const bool spaceLike = absent || c == 13 || ((c < 33 || c > 127) && IsSpaceChar(c));
            const int32_t alignment = GetTagInt(text->ParaTagsAt(position), tag::kAlignment);
            // Kind 2 is set for an insertion followed on its line by one last space-like or absent
            // character. For a line from 20 to 29, one character inserted at 27 qualifies, since
            // 27 + 1 + 1 = 29. The line must also fit its width without squeezing, have alignment
            // 0 and show no caret.
            if (!caretVisible && n.naturalWidth <= n.width && EndOf(n) == position + inserted + 1 && alignment == 0 &&
                spaceLike)
                PutTagInt(text, tag::kTextRedrawKind, 2);
        }
    }
    (void)redrawStart;
    LineDesc lastLine;
    lines->GetLine(lines->GetCount() - 1, &lastLine);
    PutTagInt(this, tag::kEndChar, EndOf(lastLine));
    FinishDamage(&area);
    *damage = area;
    // Whether old lines were met or the text's end was reached, this block's end moved by exactly
    // delta, so later blocks need a shift and no composing.
    ShiftFollowing(delta);
    PutTagObject(this, tag::kPreviousLines, old.get());
    if (GetTagBool(this, tag::kRecompose))
        PutTagBool(this, tag::kRefitted, true);
    return true;
}

// Keeps the number, places and widths of the lines and only redistributes the text over those from
// from to to, inclusive; later lines are just shifted by delta. from must be a valid line index.
void TextBlock::RefitInPlace(int32_t from, int32_t to, int32_t position, int32_t delta, FixedRect* damage) {
    LineTable* lines = Lines();
    TString* text = GetText();
    if (!lines || !text)
        return;
    (void)position;
    // Makes later calls of QuickRecompose come straight here, until a full recomposition in
    // TextChanged removes the tag.
    PutTagBool(this, tag::kRefitted, true);
    PutTagInt(text, tag::kTextRedrawKind, 1);
    ComposeContext context;
    context.text = text;
    context.defaults = GetTextDefaults(&context.ownDefaults);
    context.lines = lines;
    FixedRect area{};
    LineDesc d;
    lines->GetLine(from, &d);
    int32_t p = d.first;
    PutTagInt(text, tag::kTextRedrawStart, p);
    const int32_t redrawFrom = p;
    ComposeParagraph paragraph;
    for (int32_t i = from; i <= to && i < lines->GetCount(); ++i) {
        lines->GetLine(i, &d);
        AddBox(&area, d);
        // p has run past the current paragraph, so the next one is looked up; if none is found,
        // the remaining lines stay as they are.
        if (!paragraph.Holds(p) && !LookUpParagraph(context, p, &paragraph))
            break;
        char16_t brk = 0;
        Fixed ascent = 0, descent = 0;
        const int32_t offset = p - paragraph.start;
        int32_t n = paragraph.paragraph->FitLine(offset, d.width, context.defaults, &brk, &ascent, &descent, true,
                                                 true, paragraph.record);
        // Keeps the line inside its paragraph: with a length of 10 and an offset of 8, at most 3
        // positions are taken, and a negative fit counts as 0.
        n = std::max(0, std::min(n, paragraph.paragraph->Length() + 1 - offset));
        d.first = p;
        d.count = static_cast<int16_t>(n);
        d.height = ascent + descent;
        d.descent = descent;
        d.naturalWidth = 0;
        d.transform = nullptr;
        paragraph.paragraph->LineBounds(&d, context.defaults, paragraph.record);
        // Set again so that the values from FitLine hold after LineBounds has worked on the
        // record.
        d.height = ascent + descent;
        d.descent = descent;
        lines->SetLine(i, d);
        AddBox(&area, d);
        p += n;
        paragraph.length = paragraph.paragraph->Length() + 1;
    }
    PutTagInt(text, tag::kTextRedrawLength, p - redrawFrom);
    if (to + 1 < lines->GetCount())
        lines->ShiftFirst(to + 1, static_cast<int16_t>(delta));
    PutTagInt(this, tag::kEndChar, GetTagInt(this, tag::kEndChar) + delta);
    FinishDamage(&area);
    FixedRectUnion(*damage, area, *damage);
    ShiftFollowing(delta);
}

// Returns 0 when the edit does not qualify, 1 after refitting in place and 2 after composing
// again. On 1 and 2 the following blocks have already been shifted.
int32_t TextBlock::QuickRecompose(int32_t position, int32_t removed, int32_t inserted, FixedRect* damage) {
    RemoveTag(tag::kPreviousLines);
    *damage = kEmptyFixedRect;
    TString* text = GetText();
    LineTable* lines = Lines();
    if (!text || !lines || lines->GetCount() == 0)
        return 0;
    const int32_t m = std::max(removed, inserted);
    // An edit may touch at most a quarter of the text and at most ten characters, which also keeps
    // the inserted text within the ten-element buffer below. In a text of 30 positions, 30 / 4 =
    // 7, so 8 characters are refused.
    if (m > text->PositionCount() / 4 || m >= 11 || GetTagBool(this, tag::kProtrudes))
        return 0;
    const int32_t count = lines->GetCount();
    int32_t p1 = 0, p2 = 0, endLine = count - 1;
    int32_t startChar = GetTagInt(this, tag::kFirstChar);
    LineDesc d;
    for (int32_t i = 0; i < count; ++i) {
        lines->GetLine(i, &d);
        if (!(d.flags & lineflag::kRowEnd))
            continue;
        // p1 becomes the line after the last row ending before the edit, and p2 the start of that
        // row, where a refit would begin.
        if (d.count > 0 && EndOf(d) < position) {
            p2 = p1;
            p1 = i + 1;
            startChar = d.first;
        } else if (EndOf(d) >= position + m) {
            endLine = i + 1;
            break;
        }
    }
    for (int32_t more = 0, i = endLine; i < count && more < 3; ++i) {
        lines->GetLine(i, &d);
        if (d.flags & lineflag::kRowEnd) {
            endLine = i;
            ++more;
        }
    }
    endLine = std::min(endLine, count - 1);
    // The refit must stay within a quarter of the block's lines. A span from 3 to 8 is 5, which
    // needs at least 20 lines.
    if (endLine - p2 > (count >> 2))
        return 0;
    int32_t at = position;
    if (inserted == 0 && removed > 0)
        at = std::max(at - 1, 0);
    char16_t chars[10] = {};
    Fixed kerning[10] = {};
    const int32_t read = text->CharsAt(at, chars, 10, kerning);
    if (read > 0 || removed == 0)
        for (int32_t k = 0; k < std::min(inserted, read); ++k)
            if (chars[k] == 9 || chars[k] == 11)
                return 0;
    const int32_t delta = inserted - removed;
    if (!GetTagBool(this, tag::kRefitted)) {
        const bool wholeBlock = GetTagBool(this, tag::kModifyLeading) || GetTagBool(this, tag::kBalance);
        GetRangeBounds(damage, wholeBlock ? -1 : startChar, 320000);
        // Taken before composing, because an interruption can leave the live table half rewritten.
        OPtr<LineTable> saved(static_cast<LineTable*>(lines->Clone()));
        const int32_t first = GetTagInt(this, tag::kFirstChar);
        if (std::max(GetTagInt(this, tag::kColumns), 1) * std::max(GetTagInt(this, tag::kRows), 1) > 1) {
            // Several columns are composed again as a whole.
            Recompose(wholeBlock ? -1 : startChar, 0);
            FixedRect after{};
            GetRangeBounds(&after, wholeBlock ? first : startChar, 320000);
            FixedRectUnion(*damage, after, *damage);
            ShiftFollowing(delta);
            return 2;
        }
        try {
            Fixed x = 0, top = 0, width = 0, bottom = 0;
            ColumnBox(0, 0, &x, &top, &width, &bottom);
            const bool notInPath = !IsKindOf(classid::kTextInPath);
            const int32_t next = ComposeColumnFrom(first, 0, x, top, width, bottom, notInPath,
                                                   wholeBlock ? 0 : startChar, 2, plat::tickCount());
            // next is one past the last composed line, so stale records behind it are dropped and
            // the new last line closes the column.
            if (next > 0) {
                Lines()->Truncate(next);
                LineDesc lastLine;
                Lines()->GetLine(next - 1, &lastLine);
                Lines()->SetFlags(next - 1, static_cast<uint16_t>(lastLine.flags | lineflag::kColumnLast));
                PutTagInt(this, tag::kEndChar, EndOf(lastLine));
            }
            FixedRect after{};
            GetRangeBounds(&after, wholeBlock ? first : startChar, 320000);
            FixedRectUnion(*damage, after, *damage);
            ShiftFollowing(delta);
            return 2;
        } catch (const ExceptionRec& e) {
            // Code 0 with context 0 marks an interruption; any other exception goes on to the
            // caller.
            if (e.code() != 0 || e.context() != 0)
                throw;
            // Interrupted: the saved lines come back and are refitted in place.
            PutTagObject(this, tag::kLineTable, saved.get());
            *damage = kEmptyFixedRect;
        }
    }
    // p2 and endLine were worked out on the old lines and still fit, since the table is now either
    // untouched or the saved copy.
    RefitInPlace(p2, endLine, position, delta, damage);
    return 1;
}

}  // namespace iw
