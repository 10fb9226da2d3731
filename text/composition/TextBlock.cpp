/*
 * Breaks the text of a block into lines and keeps them as records in the line table stored under
 * the block's kLineTable tag. Control runs from Recompose through ComposeFrame and
 * ComposeColumnFrom to ComposeLines, which asks ComposeTabbedLine for a visual line; that one
 * calls ComposeLine for each tab segment. A ComposeContext carries the text, the defaults, the
 * table and a forced line advance through one run. Vertical positions fall as lines go down, so
 * the lowest baseline is the smallest number. The composing calls return the index after their
 * last record, and 0 when nothing fitted.
 */
#include "text/composition/TextBlock.h"
#include "text/composition/TextColumn.h"

#include <algorithm>
#include <cstdlib>

#include "Core/Db/Element.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"
#include "platform/app.h"
#include "platform/base.h"
#include "platform/event.h"
#include "text/lines/Paragraph.h"
#include "text/composition/TString.h"
#include "text/content/TabTable.h"
#include "text/content/TextTags.h"
#include "fonts/KVXFont.h"
#include "text/composition/LineGeometry.h"
#include "text/content/TextTagIds.h"

namespace iw {

IW_REGISTER_CLASS(TextBlock);

namespace {

// Shared by all blocks. While it is on, a line that can take no character ends the run in
// ComposeLine; while it is off, such a line may still be recorded.
bool g_stopAtEmptyLine = true;

// Two raw steps of a 16.16 value, not two whole units. The tab search adds them so that a stop
// exactly at the end of the text is passed over, and a segment starting on a stop does not find
// that same stop again.
constexpr Fixed kTwoUnits = 2;
constexpr Fixed kUnboundedWidth = 16000 * kFixedOne;
constexpr Fixed kUnboundedDepth = 30000 * kFixedOne;
// ComposeLines leaves the lines of a right-to-left block unmirrored once its kRowWidth reaches
// this.
constexpr Fixed kMirrorLimit = 4000 * kFixedOne;

// The interrupt test before each line of an interruptible run.
void TestInterrupt(int32_t mode, uint32_t startTime) {
    // Mode 0 runs to the end without a test. Modes 1 and 2 both give up when a key event waits;
    // mode 2 also gives up more than 250 ticks after startTime, unless startTime is 0. Giving up
    // is a throw, so the callers' remaining steps are skipped and the records written so far stay
    // in the table.
    if (mode != 1 && mode != 2)
        return;
    if (mode == 2 && startTime != 0 && plat::tickCount() - startTime > 250)
        throw ExceptionRec(0, 0);
    plat::Event e;
    if (plat::peekEvent(e, 0, plat::KeyFirst, plat::KeyLast, false))
        throw ExceptionRec(0, 0);
}

// A scale of exactly one returns the value untouched, without a multiplication and its rounding.
Fixed Scaled(Fixed value, Fixed scale) { return scale == kFixedOne ? value : FixedMul(value, scale); }

}  // namespace

void SetStopAtEmptyLine(bool on) { g_stopAtEmptyLine = on; }
bool StopAtEmptyLine() { return g_stopAtEmptyLine; }

// Null and objects of another kind both give null, so the result has to be tested before use.
TextBlock* AsTextBlock(Object* object) {
    return object && object->IsKindOf(classid::kTextBlock) ? static_cast<TextBlock*>(object) : nullptr;
}

LineTable* TextFormatter::Lines() const { return ObjectCast<LineTable>(GetTagObject(this, tag::kLineTable)); }

// Creates the table on first use. The pointer returned is not owned by the caller: it relies on
// the tag to keep the table once the local OPtr is gone.
LineTable* TextBlock::EnsureLines() {
    if (LineTable* lines = Lines())
        return lines;
    OPtr<LineTable> lines(NewLineTable());
    PutTagObject(this, tag::kLineTable, lines.get());
    return lines.get();
}

// The line table is cloned as well and put in the copy's tag, so that composing the copy does not
// rewrite the lines of the original.
Object* TextBlock::Clone() const {
    NewGuard<TextBlock> copy(static_cast<TextBlock*>(TextFormatter::Clone()));
    if (LineTable* lines = Lines()) {
        OPtr<LineTable> own(static_cast<LineTable*>(lines->Clone()));
        PutTagObject(copy.get(), tag::kLineTable, own.get());
    }
    return copy.Hand();
}

// kComposedCount is worked out from the lines, not stored: the end of the last line less
// kFirstChar. With a first character of 100 and a last line of 25 characters from 180 it is 205 -
// 100 = 105. Before there is a table the stored kEndChar serves instead; an empty table counts 0.
void TextBlock::GetTag(TagId id, TagValue* value) const {
    if (id != tag::kComposedCount || !value) {
        TextFormatter::GetTag(id, value);
        return;
    }
    const int32_t first = GetTagInt(this, tag::kFirstChar);
    const LineTable* lines = Lines();
    if (!lines) {
        value->SetInt(GetTagInt(this, tag::kEndChar) - first);
        return;
    }
    if (lines->GetCount() == 0) {
        value->SetInt(0);
        return;
    }
    LineDesc d;
    int32_t end = 0;
    if (IsRightToLeftEdition()) {
        // Mirrored records need not be in character order.
        int32_t best = -1;
        // The line with the highest first character is the last in the text, wherever its record
        // stands. Starting from -1 lets a line at position 0 be found.
        for (int32_t i = 0; i < lines->GetCount(); ++i) {
            lines->GetLine(i, &d);
            if (d.first > best) {
                best = d.first;
                end = d.first + d.count;
            }
        }
    } else {
        lines->GetLine(lines->GetCount() - 1, &d);
        end = d.first + d.count;
    }
    value->SetInt(end - first);
}

uint16_t TextBlock::TagState(TagId id) {
    if (id == tag::kComposedCount)
        return 3;
    // The character and paragraph attribute tags of the catalogue.
    if (id >= 5600 && id < 6100)
        return 7;
    // The range above is half open: 6099 still answers 7, and 6100 goes to the base class.
    return TextFormatter::TagState(id);
}

// Gives the block's own attributes, or a fresh dictionary when it has none. The fresh one is
// handed over through release, which the caller must keep for as long as it uses the result;
// ComposeLines keeps it in the context's ownDefaults.
VDict* TextBlock::GetTextDefaults(OPtr<VDict>* release) const {
    VDict* defaults = GetTagObject(this, tag::kBlockAttrs) ? static_cast<VDict*>(GetTagObject(this, tag::kBlockAttrs))
                                                           : nullptr;
    if (!defaults) {
        OPtr<VMpObj> fresh(NewObject<VMpObj>());
        defaults = fresh.get();
        if (release)
            *release = OPtr<VDict>(fresh.get());
    }
    // The direction tags are written into the dictionary being returned. When that is the block's
    // kBlockAttrs, the block's stored attributes change, although the method is const.
    if (IsDoubleByteMode() && HasTag(const_cast<TextBlock*>(this), tag::kVertical))
        PutTagInt(defaults, tag::kVertical, GetTagInt(this, tag::kVertical));
    if (IsRightToLeftEdition() && HasTag(const_cast<TextBlock*>(this), tag::kRightToLeft))
        PutTagBool(defaults, tag::kRightToLeft, GetTagBool(this, tag::kRightToLeft));
    return defaults;
}

// Gathers what composing needs to know of the paragraph holding position p, with the indents
// already scaled. False means there is no text or no paragraph there, and out is then left as it
// was.
bool TextBlock::LookUpParagraph(ComposeContext& context, int32_t p, ComposeParagraph* out) const {
    int32_t index = 0, offset = 0;
    Paragraph* paragraph = context.text ? context.text->FindParagraph(p, &index, &offset) : nullptr;
    if (!paragraph)
        return false;
    out->paragraph = paragraph;
    out->start = p - offset;
    // The paragraph's end counts as one position. A paragraph of 30 characters starting at 100 has
    // length 31 and covers 100 to 130; the next one starts at 131.
    out->length = paragraph->Length() + 1;
    out->index = index;
    out->format = ParaFormat();
    paragraph->GetParaFormatRecord(context.defaults, &out->format);
    out->record = ParagraphRecordOf(paragraph, out->start);
    // The record points at the format inside this same object, so out must stay alive and in place
    // while the record is used.
    out->record.format = &out->format;
    const Fixed scale = out->format.FixedOf(tag::kTextScale);
    out->scale = scale > 0 ? scale : kFixedOne;
    out->left = Scaled(out->format.FixedOf(tag::kLeftIndent), out->scale);
    out->right = Scaled(out->format.FixedOf(tag::kRightIndent), out->scale);
    // MirrorLines later flips the composed lines. Swapping the indents first brings each back to
    // its own side after the flip.
    if (IsRightToLeftEdition() && GetTagBool(this, tag::kRightToLeft))
        std::swap(out->left, out->right);
    out->tabs = ObjectCast<TabTable>(out->format.Obj(tag::kTabTable));
    // A paragraph without a tab table gets a new one, held by ownTabs for as long as the
    // ComposeParagraph lives.
    if (!out->tabs) {
        TabTable* empty = NewTabTable();
        out->ownTabs = OPtr<Object>(empty);
        out->tabs = empty;
    }
    out->minLines = std::max(out->format.Int(tag::kKeepLines), 1);
    const int32_t hyphens = out->format.Int(tag::kHyphenLines);
    // A hyphen limit below 1 means none was set; 32000 then stands for no practical limit on
    // hyphenated lines in a row.
    out->maxHyphens = hyphens < 1 ? 32000 : hyphens;
    return true;
}

// ---- One line

Fixed TextBlock::LineAdvance(ComposeContext& context, bool firstInColumn, int32_t index, LineDesc* line,
                             Fixed height, int32_t first, int32_t count, const ComposeParagraph& paragraph) {
    // The record already at this index, or the last one when the table is shorter, is the starting
    // content of the new line; an empty table gives a blank record. ComposeLine then sets the
    // position, character range and sizes over it.
    if (!context.lines || context.lines->GetCount() == 0) {
        *line = LineDesc();
        line->kindA = 255;
        line->kindB = 255;
    } else {
        context.lines->GetLine(std::min(index, context.lines->GetCount() - 1), line);
    }
    line->transform = nullptr;
    line->leader = 0;
    line->flags = firstInColumn ? lineflag::kColumnFirst : 0;
    Fixed advance = 0;
    // ComposeTabbedLine sets a forced advance for its second pass, to bring all segments of a
    // visual line to one baseline. The leading and the first-line rules are then left out.
    if (context.forced) {
        advance = context.forcedAdvance;
    } else {
        Fixed ascent = 0;
        const bool vertical = IsDoubleByteMode() && GetTagInt(this, tag::kVertical) != 0;
        const Fixed leading =
            paragraph.paragraph ? paragraph.paragraph->MaxLeading(first - paragraph.start, count, vertical, &ascent)
                                : height;
        if (firstInColumn) {
            Fixed a = Scaled(ascent, paragraph.scale);
            // An ascent outside half to one and a half times the line height is not used; three
            // quarters of the height replaces it. For a height of 12, ascents from 6 to 18 are
            // kept and others become 9.
            if (a < height / 2 || a > height + height / 2)
                a = 3 * height / 4;
            int32_t mode = 3;
            Fixed value = kFixedOne;
            if (HasTag(this, tag::kFirstLeadingMode)) {
                mode = GetTagInt(this, tag::kFirstLeadingMode);
                value = GetTagFixed(this, tag::kFirstLeading);
            }
            // How far the first baseline lies below the column's top: the value plus the height,
            // the value alone, or the value times the ascent. The default takes 52428/65536, about
            // 0.8, of the height times the value, so a height of 12 gives about 9.6 when no mode
            // is set.
            switch (mode) {
            case 0: advance = value + height; break;
            case 1: advance = value; break;
            case 2: advance = FixedMul(value, a); break;
            default: advance = FixedMul(FixedMul(value, height), 52428); break;
            }
            advance = std::max<Fixed>(advance, 0);
        } else {
            advance = Scaled(leading, paragraph.scale) + GetTagFixed(this, tag::kExtraLeading);
        }
    }
    // Kept in the record because ComposeColumnFrom adds it to the baseline to find the height the
    // line was composed from when it restarts there.
    line->baselineStep = advance;
    return advance;
}

// Composes one segment and stores it at index. The baseline is y less the advance, and the result
// is index + 1. When the segment does not fit the result is 0 and the table is left alone, though
// *stop may already have been set.
int32_t TextBlock::ComposeLine(ComposeContext& context, int32_t first, int32_t index, Fixed x, Fixed y,
                               Fixed width, Fixed bottom, bool notInPath, bool firstInColumn, Fixed firstIndent,
                               char16_t* stop, bool hyphenate, const ComposeParagraph& given) {
    (void)notInPath;
    if (!context.text)
        return 0;
    // The start moves and the width shrinks by the same amount, so the right edge stays: x 10 and
    // width 100 with an indent of 12 become 22 and 88. A negative indent hangs to the left and
    // widens the line.
    if (firstIndent != 0) {
        x += firstIndent;
        width -= firstIndent;
    }
    ComposeParagraph looked;
    const ComposeParagraph* paragraph = &given;
    // A paragraph that does not hold this position is looked up again into a local, and the
    // caller's copy stays unchanged.
    if (!given.Holds(first)) {
        if (!LookUpParagraph(context, first, &looked))
            return 0;
        paragraph = &looked;
    }
    char16_t breakChar = 0;
    Fixed ascent = 0, descent = 0;
    const int32_t offset = first - paragraph->start;
    int32_t n = paragraph->paragraph->FitLine(offset, width, context.defaults, &breakChar, &ascent, &descent, true,
                                              hyphenate, paragraph->record);
    // Hyphenation may have lengthened the paragraph: its end is read again.
    n = std::min(n, paragraph->paragraph->Length() + 1 - offset);
    // The count includes the paragraph's end. In a paragraph of 30 characters, an offset of 20
    // with n = 11 reaches 31, which the next test takes as the end and reports as 13.
    n = std::max(n, 0);
    // The line reaching the paragraph's end stops at it.
    if (offset + n > paragraph->paragraph->Length())
        breakChar = 13;
    char16_t s = 0;
    // The callers act on these four break characters; a break anywhere else, such as at a space,
    // is reported as 0.
    switch (breakChar) {
    case 9: case 11: case 13: case fit::kSoftHyphen: s = breakChar; break;
    default: break;
    }
    if (stop)
        *stop = s;
    if (n == 0) {
        if (g_stopAtEmptyLine)
            return 0;
        // With the stop switched off, empty lines are accepted until the table has more than four
        // records beyond CountLines().
        if (context.lines->GetCount() - context.lines->CountLines() > 4)
            return 0;
    }
    const Fixed height = ascent + descent;
    LineDesc line;
    const Fixed advance = LineAdvance(context, firstInColumn, index, &line, height, first, n, *paragraph);
    const Fixed baseline = y - advance;
    // The first line of a column needs its baseline at or above the bottom, and vertical text is
    // spared even that; later lines need their descent to fit too. With the bottom at 100, a
    // baseline at 102 and a descent of 3 pass as a first line, but as a later line reach 99 and
    // are refused.
    if (firstInColumn) {
        const bool vertical = IsDoubleByteMode() && GetTagInt(this, tag::kVertical) != 0;
        if (baseline < bottom && !vertical)
            return 0;
    } else if (baseline - descent < bottom) {
        return 0;
    }
    line.x = x;
    line.y = baseline;
    line.kindA = 255;  // an ordinary line; tab segments say their alignment
    line.kindB = 255;
    line.width = width;
    line.first = first;
    line.count = static_cast<int16_t>(n);
    line.naturalWidth = 0;
    line.height = height;
    line.descent = descent;
    line.transform = nullptr;
    paragraph->paragraph->LineBounds(&line, context.defaults, paragraph->record);
    // Set once more after LineBounds, which is given the whole record to fill, so that the stored
    // sizes are those FitLine measured.
    line.height = height;
    line.descent = descent;
    line.transform = nullptr;
    context.lines->SetLine(index, line);
    return index + 1;
}

// Records the inline graphics of a line that hang below it, in the context's fixed set of slots.
// The kProtrudes tag it sets makes the next Recompose discard the old lines and start from the
// beginning.
void TextBlock::NoteInlineProtrusions(ComposeContext& context, const LineDesc& line,
                                      const ComposeParagraph& paragraph) {
    if (!paragraph.paragraph || line.count <= 0)
        return;
    Paragraph::GraphicDrop drops[Paragraph::kMaxGraphicDrops];
    const bool vertical = IsDoubleByteMode() && GetTagInt(this, tag::kVertical) != 0;
    const int32_t offset = line.first - paragraph.start;
    const int32_t n = paragraph.paragraph->InlineGraphicDrops(offset, line.count, vertical, drops);
    for (int32_t i = 0; i < n; ++i) {
        PutTagBool(this, tag::kProtrudes, true);
        Protrusion p;
        p.position = paragraph.start + drops[i].offset;
        p.left = line.x + paragraph.paragraph->MeasureChars(offset, drops[i].offset - offset, context.defaults,
                                                            nullptr, nullptr, nullptr, &paragraph.format);
        p.right = p.left + drops[i].extent;
        // Either sign of the drop gives a bottom at or below the baseline.
        p.bottom = line.y + (drops[i].drop < 0 ? drops[i].drop : -drops[i].drop);
        Protrusion* slot = nullptr;
        // A bottom of 0 marks a free slot. With none free, the slot with the smallest bottom is
        // overwritten.
        for (Protrusion& s : context.protrusions)
            if (s.bottom == 0) {
                slot = &s;
                break;
            }
        if (!slot) {
            slot = &context.protrusions[0];
            for (Protrusion& s : context.protrusions)
                if (s.bottom < slot->bottom)
                    slot = &s;
        }
        *slot = p;
    }
}

// ---- Tab segments

namespace {

// The first stop at or after a ruler position: its kind and position.
int32_t StopAtOrAfter(const TabTable* tabs, Fixed at, Fixed* position) {
    if (!tabs)
        return TabTable::kNoStop;
    // The first match in table order is taken, so the stops must be stored in rising order. When
    // none matches, *position is not written.
    for (int32_t i = 0; i < tabs->GetTabCount(); ++i) {
        Fixed p = 0;
        const int32_t kind = tabs->GetTab(i, &p);
        if (p >= at) {
            *position = p;
            return kind;
        }
    }
    return TabTable::kNoStop;
}

}  // namespace

// Composes one visual line as a chain of records, one for each tab segment, and returns the index
// after the last. Each segment is fitted first, then moved to suit the kind of its stop. If the
// segments end on different baselines, the whole line is composed a second time with one advance
// for all. Only a first segment that does not fit gives 0; a later one that fails leaves its text
// for the next line.
int32_t TextBlock::ComposeTabbedLine(ComposeContext& context, int32_t first, int32_t index, Fixed x, Fixed y,
                                     Fixed width, Fixed bottom, bool notInPath, bool firstInColumn,
                                     Fixed firstIndent, char16_t* stop, bool hyphenate, Fixed columnOffset,
                                     const ComposeParagraph& paragraph, Fixed* minBaseline) {
    const Fixed lineX = x;
    const Fixed left = x + paragraph.left;
    const Fixed room = width - paragraph.left - paragraph.right;
    bool secondPass = false;
    context.forced = false;
    for (;;) {
        int32_t next = ComposeLine(context, first, index, left, y, room, bottom, notInPath, firstInColumn,
                                   firstIndent, stop, hyphenate, paragraph);
        if (next == 0) {
            context.forced = false;
            return 0;
        }
        LineDesc firstSeg;
        context.lines->GetLine(index, &firstSeg);
        // The flag goes into the table here because the tab loop reads the first segment back from
        // there and would otherwise store it without the flag.
        if (UsesCjkRules(context, firstSeg, paragraph)) {
            firstSeg.flags |= lineflag::kCjkRules;
            context.lines->SetFlags(index, firstSeg.flags);
        }
        Fixed lowest = firstSeg.y;
        bool mismatch = false;
        // A line that does not end at a tab is finished after its single segment.
        if (*stop != 9 || !paragraph.tabs) {
            NoteInlineProtrusions(context, firstSeg, paragraph);
            *minBaseline = std::min(*minBaseline, firstSeg.y);
            context.forced = false;
            return next;
        }
        const Fixed rightEdge = left + room;
        int32_t last = index;
        while (*stop == 9) {
            LineDesc seg;
            context.lines->GetLine(last, &seg);
            const int32_t offset = seg.first - paragraph.start;
            Fixed trailing = 0;
            // The segment's last character is the tab itself, so it is left out of the width; a
            // segment of just a tab measures 0.
            Fixed w = seg.count > 1 ? paragraph.paragraph->MeasureChars(offset, seg.count - 1, context.defaults,
                                                                          nullptr, nullptr, &trailing,
                                                                          &paragraph.format)
                                    : 0;
            if (IsDoubleByteMode())
                w -= CjkTrailingAdjust(context, seg.first, seg.count - 1, trailing);
            const Fixed available = rightEdge - seg.x;
            // Text that already reaches the right edge leaves no gap for the tab, so the visual
            // line ends here.
            if (w >= available)
                break;
            Fixed stopPos = 0;
            // Stops are measured from the column's left edge, while lineX is the start of the
            // current part. With lineX 300 and columnOffset 200, text ending at 350 is at 250 on
            // the ruler, and a stop at 288 lies at 300 + 288 - 200 = 388.
            int32_t kind = StopAtOrAfter(paragraph.tabs, seg.x + w + columnOffset - lineX + kTwoUnits, &stopPos);
            // A column stop is not a place inside this part. The loop leaves with *stop still 9,
            // which ComposeLines takes as the sign to go on to the next part.
            if (kind == TabTable::kNoStop || kind == TabTable::kColumnKind)
                break;
            const Fixed stopX = lineX + stopPos - columnOffset;
            // The leader drawn across the gap: the mark of this stop.
            if (kind >= 0 && kind <= 3) {
                if (auto* marks = ObjectCast<UString>(GetTagObject(paragraph.paragraph->GetTags(), tag::kTabMarks))) {
                    const int32_t at = paragraph.tabs->TabIndexAt(stopPos);
                    const std::u16string_view chars = marks->GetWText();
                    if (at >= 0 && at < static_cast<int32_t>(chars.size())) {
                        const char16_t leader = chars[static_cast<size_t>(at)];
                        // These three values mean that the stop has no leader, so neither the flag
                        // nor the character is set.
                        if (leader != 0 && leader != 255 && leader != 0xFFFF) {
                            seg.flags |= lineflag::kLeader;
                            seg.leader = static_cast<int16_t>(leader);
                        }
                    }
                }
            }
            // A default stop aligns its text on the left, as kind 0 does.
            if (kind == TabTable::kDefaultKind)
                kind = 0;
            seg.flags |= lineflag::kTabSegment;
            seg.kindA = 0;
            if (w < seg.width)
                seg.width = w;
            const Fixed gap = std::max<Fixed>(stopX - (seg.x + w), 0);
            // A segment with no text before its tab takes the width of the gap up to the stop.
            if (w == 0)
                seg.width = gap;
            context.lines->SetLine(last, seg);
            // Where the next segment starts and what room it has.
            Fixed start = seg.x + w;
            Fixed preShift = 0;
            // Text on a left stop starts at the stop. For the other kinds it is first fitted
            // directly after the previous text, with the gap counted as room, and moved once its
            // width is known.
            if (kind == 0)
                start = stopX + kTwoUnits;
            const Fixed remaining = rightEdge - start;
            // No room is left after the stop. Clearing *stop keeps the caller from taking the tab
            // as a move to the next part; the text after it goes on the next line.
            if (remaining <= 0) {
                *stop = 0;
                break;
            }
            const int32_t following = seg.first + seg.count;
            // The first-line indent is passed as 0 because the first segment has already taken it.
            const int32_t made = ComposeLine(context, following, last + 1, start, y, remaining, bottom, notInPath,
                                             firstInColumn, 0, stop, hyphenate, paragraph);
            if (made == 0) {
                *stop = 0;
                break;
            }
            LineDesc nextSeg;
            context.lines->GetLine(last + 1, &nextSeg);
            // last has not moved on yet, so an empty segment is left out of the returned range.
            if (nextSeg.count == 0)
                break;
            nextSeg.kindA = 0;
            last = made - 1;
            if (nextSeg.y != firstSeg.y) {
                lowest = std::min(lowest, nextSeg.y);
                mismatch = true;
            }
            // Its text measured again and aligned on the stop.
            const int32_t nextOffset = nextSeg.first - paragraph.start;
            // Counts the characters to measure, without the one that ended the segment. In a
            // paragraph of 30 with the segment at 20, a count of 5 ending at a tab gives 4. A
            // count of 11 reaching the paragraph's end is first cut to 10 and loses no more, since
            // the end is not a stored character.
            const int32_t visible =
                std::min<int32_t>(nextSeg.count, paragraph.paragraph->Length() - nextOffset) -
                ((*stop == 9 || *stop == 13 || *stop == 11) && nextSeg.count > 0 &&
                         nextOffset + nextSeg.count <= paragraph.paragraph->Length()
                     ? 1
                     : 0);
            const Fixed w2 = visible > 0 ? paragraph.paragraph->MeasureChars(nextOffset, visible, context.defaults,
                                                                               nullptr, nullptr, nullptr,
                                                                               &paragraph.format)
                                         : 0;
            if (kind == 3) {
                // The decimal character's middle on the stop: the width of the
                // text before it and half its own.
                char16_t decimal = static_cast<char16_t>(paragraph.format.Int(tag::kDecimalChar));
                if (decimal == 0)
                    decimal = u'.';
                const std::u16string& chars = paragraph.paragraph->Chars();
                int32_t at = -1;
                for (int32_t k = 0; k < visible; ++k)
                    if (chars[static_cast<size_t>(nextOffset + k)] == decimal) {
                        at = k;
                        break;
                    }
                // Without a decimal character the whole width counts as lying before the stop, so
                // the text ends on it as on a right stop.
                Fixed before = w2;
                if (at >= 0) {
                    const Fixed upTo = paragraph.paragraph->MeasureChars(nextOffset, at, context.defaults, nullptr,
                                                                         nullptr, nullptr, &paragraph.format);
                    const Fixed own = paragraph.paragraph->MeasureChars(nextOffset + at, 1, context.defaults,
                                                                        nullptr, nullptr, nullptr,
                                                                        &paragraph.format);
                    before = upTo + own / 2;
                }
                // Example: with a gap of 60, 12 of text before the point and a point 4 wide,
                // before is 14 and the text moves 46. When before is as wide as the gap or wider,
                // the text stays where it was fitted and does not move back over the previous
                // segment.
                preShift = gap - before;
                if (preShift > 0 && preShift <= gap)
                    nextSeg.x = start + preShift;
                nextSeg.width = w2;
                nextSeg.kindA = 0;
            } else if (kind == 1) {
                // Right stop: a width of 25 in a gap of 60 moves the text 35. Text wider than the
                // gap keeps its place and stays marked as left aligned.
                if (w2 <= gap) {
                    nextSeg.width = w2;
                    nextSeg.x = start + gap - w2;
                    nextSeg.kindA = 1;
                }
            } else if (kind == 2) {
                // Centre stop: half the text must fit in the gap and the other half between the
                // stop and the right edge. A width of 40 in a gap of 60 needs 80 of room and moves
                // the text 40.
                if (gap >= w2 / 2 && remaining >= gap + w2 / 2) {
                    nextSeg.width = w2;
                    nextSeg.x = start + gap - w2 / 2;
                    nextSeg.kindA = 2;
                }
            }
            if (*stop == 9)
                nextSeg.flags |= lineflag::kTabSegment;
            if (w2 < nextSeg.width && (kind != 0 || *stop == 9))
                nextSeg.width = w2;
            // The bottom noted for a graphic is taken from the baseline, which is not settled
            // while the segments differ.
            if (!mismatch)
                NoteInlineProtrusions(context, nextSeg, paragraph);
            // Stored before the next round, which reads this record back as the segment in front
            // of the following tab.
            context.lines->SetLine(last, nextSeg);
        }
        next = last + 1;
        // The second pass overwrites the same records, using the distance to the lowest baseline.
        // From y 700 with baselines at 688 and 684, each segment is given an advance of 16.
        // secondPass limits this to one repeat.
        if (mismatch && !secondPass) {
            secondPass = true;
            context.forced = true;
            context.forcedAdvance = y - lowest;
            continue;
        }
        *minBaseline = std::min(*minBaseline, lowest);
        context.forced = false;
        return next;
    }
}

// ---- Double-byte editions

bool TextBlock::UsesCjkRules(const ComposeContext& context, const LineDesc& line,
                             const ComposeParagraph& paragraph) const {
    if (!IsDoubleByteMode() || !paragraph.paragraph || line.count <= 0)
        return false;
    // The class spacing of the paragraph (5923) turns the CJK treatment on;
    // the line takes it when it holds a double-byte character.
    if (!paragraph.format.Has(tag::kJapaneseJustify) && !HasTag(context.defaults, tag::kJapaneseJustify))
        return false;
    const std::u16string& chars = paragraph.paragraph->Chars();
    const int32_t offset = line.first - paragraph.start;
    // The line's count may include the paragraph's end, which has no character in chars, so the
    // range is cut to the stored ones.
    const int32_t end = std::min<int32_t>(offset + line.count, static_cast<int32_t>(chars.size()));
    for (int32_t k = std::max(offset, 0); k < end; ++k)
        if (IsDbcsChar(chars[static_cast<size_t>(k)], GetSystemCharset()))
            return true;
    return false;
}

Fixed TextBlock::CjkTrailingAdjust(const ComposeContext&, int32_t first, int32_t count, Fixed trailing) const {
    // The class spacing and kerning after the segment's last character
    // belong to the gap before the stop, not to the text: a segment ending
    // in a double-byte character measures without them.
    if (!IsDoubleByteMode() || count <= 0 || trailing <= 0)
        return 0;
    char16_t last = 0;
    // The caller passes the count without the tab, so this reads the last character of the text
    // before it. If it cannot be read, nothing is taken off.
    if (!GetText() || GetText()->GetChars(&last, first + count - 1, 1) != 1)
        return 0;
    return IsDbcsChar(last, GetSystemCharset()) ? trailing : 0;
}

// Normally the scaled indent of the format. In a double-byte edition with kVerticalRun set, the
// value is a number of characters instead, rounded to the nearest whole one and held between 0 and
// the paragraph's length: 1.4 gives 1 and 2.5 gives 3. The width found that way is also written to
// the paragraph's tags.
Fixed TextBlock::FirstLineIndent(const ComposeContext& context, const ComposeParagraph& paragraph) const {
    const Fixed indent = paragraph.format.FixedOf(tag::kFirstIndent);
    if (!IsDoubleByteMode() || !paragraph.paragraph || !paragraph.format.Int(tag::kVerticalRun))
        return Scaled(indent, paragraph.scale);
    // An indent counted in characters: the width of that many characters
    // from the paragraph's start, kept in the paragraph for measuring.
    const int32_t count = std::clamp<int32_t>((indent + kFixedOne / 2) >> 16, 0, paragraph.paragraph->Length());
    const Fixed width = count > 0 ? paragraph.paragraph->MeasureChars(0, count, context.defaults, nullptr, nullptr,
                                                                       nullptr, &paragraph.format)
                                  : 0;
    const Fixed scaled = Scaled(width, paragraph.scale);
    if (VDict* tags = paragraph.paragraph->GetTags())
        PutTagFixed(tags, tag::kVerticalFirstIndent, scaled);
    return scaled;
}

// ---- A run of lines

void TextBlock::MirrorLines(ComposeContext& context, int32_t from, int32_t to, Fixed x, Fixed width) {
    // Flips the records from up to but not including to, all about one axis taken from the column
    // and the lines on the last baseline. Records elsewhere in the table are not touched.
    if (to <= from)
        return;
    LineDesc d;
    context.lines->GetLine(to - 1, &d);
    const Fixed lastBaseline = d.y;
    Fixed L = x, R = 0, L2 = x, R2 = 0;
    Fixed firstX = 0;
    bool any = false;
    for (int32_t i = from; i < to; ++i) {
        context.lines->GetLine(i, &d);
        // Only lines on the last baseline that start inside the given band help to find the
        // extents; if there are none, nothing is flipped.
        if (d.count <= 0 || d.x < x || d.x >= x + width || d.y != lastBaseline)
            continue;
        if (!any)
            firstX = d.x;
        any = true;
        L = std::min(L, d.x);
        R = std::min(std::max(R, d.x + d.width), x + width);
        L2 = std::min(L2, d.boxLeft);
        R2 = std::max(R2, d.boxRight);
    }
    if (!any)
        return;
    const Fixed colW = GetTagFixed(this, tag::kRowWidth);
    const Fixed step = colW + GetTagFixed(this, tag::kColumnGutter);
    Fixed columnLeft = GetTagFixed(this, tag::kOriginX) + GetTagFixed(this, tag::kInsetLeft);
    const int32_t columns = std::max(GetTagInt(this, tag::kColumns), 1);
    // Steps right to the column in which the first of those lines starts, and no further than the
    // last column.
    for (int32_t c = 0; c < columns - 1 && firstX >= columnLeft + step; ++c)
        columnLeft += step;
    L = std::min(L, columnLeft);
    R = std::max(R, columnLeft + colW);
    R2 = std::max(R2, columnLeft + colW);
    for (int32_t i = from; i < to; ++i) {
        context.lines->GetLine(i, &d);
        // In a column from 100 to 300, a line at 120 with width 50 moves to 400 - 120 - 50 = 230:
        // the 20 free on its left is now on its right. The box is flipped in the same way about
        // its own extents and keeps its width.
        d.x = L + R - d.x - d.width;
        const Fixed boxWidth = d.boxRight - d.boxLeft;
        d.boxLeft = L2 + R2 - d.boxRight;
        d.boxRight = d.boxLeft + boxWidth;
        context.lines->SetLine(i, d);
    }
}

// Fills the table from firstLine with the text from f until the text ends, a line is refused or a
// stopping rule applies. The result is the index after the last line to keep, or 0 for none.
// Records beyond that index may remain, so the caller has to cut the table.
int32_t TextBlock::ComposeLines(int32_t f, int32_t firstLine, Fixed x, Fixed y, Fixed width, Fixed bottom,
                                int32_t lastAllowed, bool notInPath, int32_t hyphensBefore, bool firstInColumn,
                                int32_t interruptMode, uint32_t startTime) {
    ComposeContext context;
    context.text = GetText();
    if (!context.text)
        return 0;
    context.defaults = GetTextDefaults(&context.ownDefaults);
    context.lines = EnsureLines();
    context.insideShape = GetTagInt(this, tag::kInsideShape);
    context.wrapShapes = GetTagInt(this, tag::kWrapShapes);
    const int32_t textLength = context.text->PositionCount();
    ComposeParagraph paragraph;
    int32_t index = firstLine;
    int32_t hyphens = hyphensBefore;
    int32_t paragraphFirstLine = -1;
    Fixed firstIndent = 0;
    char16_t lastStop = 0;
    bool ended = false;  // a visual line was rejected outright
    while (f < textLength) {
        if (!paragraph.Holds(f)) {
            if (!LookUpParagraph(context, f, &paragraph))
                break;
        }
        // The space before a paragraph is left out for the first line of the run, so a column does
        // not open with a gap.
        if (f == paragraph.start) {
            firstIndent = FirstLineIndent(context, paragraph);
            if (index != firstLine)
                y -= Scaled(paragraph.format.FixedOf(tag::kSpaceBefore), paragraph.scale);
            paragraphFirstLine = index;
        }
        // The column parts that column stops (kind 4) make.
        const bool split = paragraph.tabs && paragraph.tabs->LineEndStop(width, 0) < width;
        Fixed offset = 0;
        Fixed lowest = y;
        int32_t accepted = 0;
        int32_t lastRecord = -1;
        char16_t stop = 0;
        bool rejected = false;
        bool endVisual = false;
        while (!endVisual) {
            // With column stops the visual line is a row of parts, each running from offset to the
            // next such stop; otherwise it is the full width at once.
            const Fixed part = split ? paragraph.tabs->LineEndStop(width, offset) : width - offset;
            if (part <= 0 && (index > firstLine || offset > 0))
                break;
            // Each part starts again from the top of the visual line, so the parts stand side by
            // side.
            Fixed ly = y;
            for (;;) {
                TestInterrupt(interruptMode, startTime);
                Fixed minBaseline = ly;
                const int32_t next = ComposeTabbedLine(context, f, index, x + offset, ly, part, bottom, notInPath,
                                                       firstInColumn, firstIndent, &stop,
                                                       hyphens < paragraph.maxHyphens, offset, paragraph,
                                                       &minBaseline);
                // A refusal ends the run, but lines already accepted in this visual line are kept
                // and finished below.
                if (next == 0) {
                    rejected = true;
                    endVisual = true;
                    break;
                }
                ++accepted;
                // Protrusions that end above where this line was composed from.
                for (Protrusion& p : context.protrusions)
                    if (p.bottom != 0 && p.bottom > ly)
                        p = Protrusion();
                // The first-line leading and the indent belong to the first accepted line, and are
                // dropped from here on.
                firstInColumn = false;
                firstIndent = 0;
                lastRecord = next - 1;
                LineDesc d;
                context.lines->GetLine(lastRecord, &d);
                // The next position comes from the stored record, since a visual line can consist
                // of several segments.
                f = d.first + d.count;
                // Read again because hyphenation may have lengthened the paragraph while the line
                // was fitted.
                paragraph.length = paragraph.paragraph->Length() + 1;
                lowest = std::min(lowest, minBaseline);
                index = next;
                lastStop = stop;
                if (!split) {
                    endVisual = true;
                    break;
                }
                if (stop == 13 || stop == 11 || f >= textLength) {
                    endVisual = true;
                    break;
                }
                // Inside a part every line that does not end the visual line
                // is a row of its own.
                uint16_t flags = d.flags | lineflag::kRowEnd;
                if (stop == 9)
                    flags |= lineflag::kEndedAtTab;
                if (stop == fit::kSoftHyphen) {
                    flags |= lineflag::kSoftHyphen;
                    ++hyphens;
                } else {
                    hyphens = 0;
                }
                context.lines->SetFlags(lastRecord, flags);
                // A tab moves on to the next part at the height of the visual line. After any
                // other break the text goes on in the same part, below the row just made.
                if (stop == 9) {
                    offset += part;
                    break;
                }
                ly = minBaseline;
            }
            if (!split)
                break;
        }
        // Leaving here also avoids using lastRecord, which is still -1.
        if (accepted == 0) {
            ended = true;
            break;
        }
        LineDesc d;
        context.lines->GetLine(lastRecord, &d);
        d.flags |= lineflag::kRowEnd;
        if (split)
            d.flags |= lineflag::kEndedAtTab;
        if (stop == fit::kSoftHyphen) {
            d.flags |= lineflag::kSoftHyphen;
            ++hyphens;
        } else {
            hyphens = 0;
        }
        // The next visual line starts below the deepest part, not below the one composed last.
        y = lowest;
        if (f >= paragraph.start + paragraph.length) {
            const Fixed after = Scaled(paragraph.format.FixedOf(tag::kSpaceAfter), paragraph.scale);
            y -= after;
            d.flags |= lineflag::kParagraphEnd;
            d.boxBottom -= Scaled(after * 3, paragraph.scale) >> 2;
        }
        context.lines->SetLine(lastRecord, d);
        if (rejected)
            break;
        // Character 11 ends the run after its line whatever room is left; so do a zero width and
        // passing lastAllowed.
        if (lastStop == 11 || width == 0 || index > lastAllowed)
            break;
    }
    // Right-to-left blocks mirror their lines inside the column.
    if (IsRightToLeftEdition() && GetTagBool(this, tag::kRightToLeft) &&
        GetTagFixed(this, tag::kRowWidth) < kMirrorLimit)
        MirrorLines(context, firstLine, index, x, width);
    // A paragraph whose first lines would stay alone at the column's foot
    // moves to the next column.
    if (index <= lastAllowed && f < textLength && paragraphFirstLine > firstLine && index > firstLine) {
        LineDesc d;
        context.lines->GetLine(index - 1, &d);
        // Returning the paragraph's first record gives its lines back to be composed elsewhere.
        // With minLines 2, a paragraph starting at record 9 and index 10, one line is too few and
        // the result is 9. A paragraph that began on the first line of the run stays, as the outer
        // test demands, or the column would be empty.
        if (index - paragraphFirstLine < paragraph.minLines && !(d.flags & lineflag::kParagraphEnd))
            index = paragraphFirstLine;
    }
    (void)ended;
    return index > firstLine ? index : 0;
}

// Composes one column, keeping the old lines ahead of a change at character from. It restarts
// after the last paragraph that ends at or before from; a from of 0 composes the whole column
// anew.
int32_t TextBlock::ComposeColumnFrom(int32_t first, int32_t firstLine, Fixed x, Fixed y, Fixed width, Fixed bottom,
                                     bool notInPath, int32_t from, int32_t interruptMode, uint32_t startTime) {
    LineTable* lines = EnsureLines();
    int32_t restart = firstLine;
    bool firstInColumn = true;
    if (from >= 1 && firstLine < lines->CountLines() - 1) {
        LineDesc d;
        for (int32_t i = firstLine; i < lines->GetCount(); ++i) {
            lines->GetLine(i, &d);
            if (d.first + d.count > from)
                break;
            // The column's last line ends before the change, so its old lines stand as they are.
            if (d.flags & lineflag::kColumnLast)
                return i + 1;
            if (d.flags & lineflag::kParagraphEnd)
                restart = i + 1;
        }
        if (restart > firstLine) {
            lines->GetLine(restart, &d);
            first = d.first;
            // Undoes the step to the baseline: a line at 650 with a step of 14 was composed from
            // 664. The space before the paragraph is already taken off in that height, and
            // ComposeLines does not take it off again for its first line.
            y = d.y + d.baselineStep;
            firstInColumn = (d.flags & lineflag::kColumnFirst) != 0;
        }
    }
    if (restart == firstLine)
        firstInColumn = true;
    // The hyphen count can start at 0 because the run begins at the column's top or after a
    // paragraph's end.
    const int32_t result = ComposeLines(first, restart, x, y, width, bottom, 32000, notInPath, 0, firstInColumn,
                                        interruptMode, startTime);
    // Nothing more fitted below the kept lines, so the column ends with them.
    if (result == 0 && restart > firstLine)
        return restart;
    return result;
}

void TextBlock::CopyLines(LineTable* lines, const LineTable* old, int32_t from, int32_t to) {
    if (!lines || !old)
        return;
    // Records keep their index in the new table; a negative from starts at 0, and a range past the
    // end of the old table is cut.
    for (int32_t i = std::max(from, 0); i < to && i < old->GetCount(); ++i) {
        LineDesc d;
        old->GetLine(i, &d);
        lines->SetLine(i, d);
    }
}

// ---- The whole block

void TextBlock::ColumnBox(int32_t column, int32_t row, Fixed* x, Fixed* top, Fixed* width, Fixed* bottom) const {
    // Only a column's frame is a grid; a plain block is one column.
    if (!IsKindOf(classid::kTextColumn)) {
        FrameBox(x, top, width, bottom);
        return;
    }
    // RowWidth and ColumnHeight are the size of every cell; the insets are
    // the margins between the frame and the grid (ColumnGrid).
    const ColumnGrid grid = ReadColumnGrid(this);
    // Cell takes the row first, the reverse of this method's own order.
    const FixedRect cell = grid.Cell(row, column);
    *x = cell.x0;
    *top = cell.y1;
    // A frame without a width composes as if unbounded; one without a height
    // (or sized to its text) takes every line.
    *width = grid.cellWidth <= 0 ? kUnboundedWidth : cell.x1 - cell.x0;
    const bool autoHeight = (GetTagInt(this, tag::kAutoExpand) & 2) != 0;
    *bottom = grid.cellHeight <= 0 || autoHeight ? *top - kUnboundedDepth : cell.y0;
}

// The bottom is the frame's top less its height, raised by the inset: a top of 700, a height of
// 200 and an inset of 10 give 510.
void TextBlock::FrameBox(Fixed* x, Fixed* top, Fixed* width, Fixed* bottom) const {
    // The frame as one cell: RowWidth (5132) wide and ColumnHeight (4892) high from the origin, the
    // insets inside it.
    const Fixed frameW = GetTagFixed(this, tag::kRowWidth);
    const Fixed frameH = GetTagFixed(this, tag::kColumnHeight);
    const Fixed frameTop = GetTagFixed(this, tag::kOriginY);
    *x = GetTagFixed(this, tag::kOriginX) + GetTagFixed(this, tag::kInsetLeft);
    *top = frameTop - GetTagFixed(this, tag::kInsetTop);
    // A frame without a width composes as if unbounded; one without a height
    // (or sized to its text) takes every line.
    *width = frameW <= 0 ? kUnboundedWidth
                         : frameW - GetTagFixed(this, tag::kInsetLeft) - GetTagFixed(this, tag::kInsetRight);
    const bool autoHeight = (GetTagInt(this, tag::kAutoExpand) & 2) != 0;
    *bottom = frameH <= 0 || autoHeight ? *top - kUnboundedDepth
                                        : frameTop - frameH + GetTagFixed(this, tag::kInsetBottom);
}

// Takes the last column that starts at or before x, so a point in a gutter belongs to the column
// on its left, and one left of all columns to the first. The columns must run from left to right.
Fixed TextBlock::ColumnLeftAt(Fixed x) const {
    const int32_t columns = std::max(GetTagInt(this, tag::kColumns), 1);
    Fixed best = 0, top = 0, width = 0, bottom = 0;
    ColumnBox(0, 0, &best, &top, &width, &bottom);
    for (int32_t c = 1; c < columns; ++c) {
        Fixed cx = 0;
        ColumnBox(c, 0, &cx, &top, &width, &bottom);
        if (x >= cx)
            best = cx;
    }
    return best;
}

// A negative from composes the whole block; otherwise it is the character position where the
// change begins. Without a text the call changes nothing.
void TextBlock::Recompose(int32_t from, int32_t flag) {
    if (!GetText())
        return;
    // An inline graphic that protruded keeps no line of the old table.
    if (GetTagBool(this, tag::kProtrudes)) {
        from = -1;
        RemoveTag(tag::kProtrudes);
    }
    // A non-zero flag lets the run stop when a key press waits.
    ComposeFrame(from, flag != 0 ? 1 : 0, flag != 0 ? plat::tickCount() : 0);
    // Reached only when the run was completed. An interrupt throws past this point and leaves
    // kRecompose set.
    RemoveTag(tag::kRecompose);
    RemoveTag(tag::kRefitted);
    InvalidateBBox();
}

void TextBlock::ComposeFrame(int32_t from, int32_t interruptMode, uint32_t startTime) {
    LineTable* lines = EnsureLines();
    const bool notInPath = !IsKindOf(classid::kTextInPath);
    const int32_t textLength = GetText()->PositionCount();
    const int32_t first = std::clamp(GetTagInt(this, tag::kFirstChar), 0, textLength);
    // The old lines are dropped when the change lies at or before the first character. Otherwise
    // they must stay, because ComposeColumnFrom looks in them for a place to restart.
    if (from < 0 || from <= first)
        lines->Truncate(0);
    Fixed x = 0, top = 0, width = 0, bottom = 0;
    FrameBox(&x, &top, &width, &bottom);
    const int32_t next =
        ComposeColumnFrom(first, 0, x, top, width, bottom, notInPath, from > first ? from : 0, interruptMode, startTime);
    int32_t end = first;
    if (next > 0) {
        lines->Truncate(next);
        LineDesc d;
        lines->GetLine(next - 1, &d);
        end = d.first + d.count;
        // ComposeColumnFrom looks for this mark in a later partial run to tell that the change
        // lies beyond the column.
        lines->SetFlags(next - 1, static_cast<uint16_t>(d.flags | lineflag::kColumnLast));
    }
    // When nothing fitted, next is 0 and this empties the table; kEndChar then equals the first
    // character, so the block holds no text.
    lines->Truncate(next);
    PutTagInt(this, tag::kEndChar, end);
}

// The geometry from the line table (range bounds, the character under a
// point) is in TextBlockGeometry.cpp.

}  // namespace iw
