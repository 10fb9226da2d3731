// Paragraph: line distances, inline-graphic drops, horizontal groups in
// vertical text, tag scaling through the container, deep copies of run
// tags and copies for another document.

#include <algorithm>

#include "Core/Object/CharSet.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/lines/Paragraph.h"
#include "text/content/TextBlok.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Props/PropLst.h"
#include "text/content/ContainerTagIds.h"
#include "text/content/ScaleTextTags.h"
#include "text/content/TextTags.h"
#include "text/content/FormatRecords.h"

namespace iw {

namespace {

// This is -32000 in 16.16 fixed point, the starting value for the maximum in MaxLeading. It comes
// back unchanged when no run is measured.
constexpr Fixed kNoLeading = -2097152000;

// A graphic's tag, or a default when the graphic does not hold it.
Fixed GraphicValue(Object* graphic, TagId id, Fixed absent) {
    // HasTag separates a missing tag from a stored zero: a stored 0 is returned as 0, and only a
    // missing tag gives the default.
    if (!graphic || !HasTag(graphic, id))
        return absent;
    return GetTagFixed(graphic, id);
}

// A format without a KVXFont has size 0, so proportional distances built on it become 0 as well.
Fixed SizeOf(const CharFormat& format) {
    auto* font = ObjectCast<KVXFont>(format.Obj(tag::kFont));
    return font ? font->GetSize() : 0;
}

// A zero divisor leaves the dividend as it is, as if the divisor were one, so graphic tags that
// hold 0 cannot cause a division by zero.
Fixed Div(Fixed a, Fixed b) { return b != 0 ? FixedDiv(a, b) : a; }

}  // namespace

// Null tags count as horizontal text.
bool IsVerticalText(const VDict* tags) { return tags && GetTagInt(tags, tag::kVertical) != 0; }

// Walks the range one format piece at a time and keeps the largest line distance and, separately,
// the largest ascent. The two may come from different pieces. graphicFlag selects how an inline
// graphic takes part: without it the graphic's ascent enlarges the type size, with it the
// graphic's scaled height replaces the distance.
Fixed Paragraph::MaxLeading(int32_t offset, int32_t count, bool graphicFlag, Fixed* maxAscent) const {
    Fixed best = kNoLeading;
    Fixed ascentBest = 0;
    offset = std::max(offset, 0);
    // An empty range inside the text measures the character before it: offset 5 with count 0
    // becomes offset 4 with count 1.
    if (count <= 0 && offset > 0) {
        offset -= 1;
        count = 1;
    }
    // A range that starts at the paragraph's end (the segment after a tab
    // that ends a paragraph) uses the last character: with no run measured
    // the answer would be the starting value, which the line's baseline
    // step cannot take.
    if (offset >= Length() && Length() > 0) {
        offset = Length() - 1;
        count = 1;
    }
    // The end is at least 1 even in an empty paragraph, so a query at offset 0 still measures the
    // format found there instead of skipping the loop.
    const int32_t end = std::min(offset + std::max(count, 1), std::max(Length(), 1));
    for (int32_t at = offset; at < end;) {
        CharFormat f;
        // The lower bound of 1 guarantees that the loop advances even when the format lookup
        // reports no length.
        const int32_t piece = std::max(GetCharFormatAt(at, nullptr, &f), 1);
        Fixed s = SizeOf(f);
        const int32_t mode = f.Int(tag::kLeadingMode);
        const Fixed value = f.FixedOf(tag::kLeading);
        Object* graphic = f.Obj(tag::kInlineGraphic);
        // The enlarged size feeds both the distance below and the font ascent, so this has to come
        // before either is computed.
        if (graphic && !graphicFlag)
            s += GetTagFixed(graphic, tag::kGraphicAscent);
        // Mode 1 is an absolute distance, mode 2 a multiple of the size, and other modes add to
        // the size. With size 12 and value 2 the results are 2, 24 and 14.
        Fixed distance = mode == 1 ? value : mode == 2 ? FixedMul(s, value) : s + value;
        Fixed ascent = 0;
        if (auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont))) {
            // The face's ascent is a fraction of the em, scaled here to the
            // run's size.
            ascent = FixedMul(font->GetAscent(), s);
            // Arabic faces get a third more ascent in the right-to-left edition. Dividing before
            // multiplying keeps the intermediate value small at the cost of a tiny rounding loss.
            if (IsRightToLeftEdition() && font->IsArabic())
                ascent = ascent / 3 * 4;
        }
        if (graphic) {
            // The height is the graphic's size less a twentieth of the type size, scaled by type
            // size over the height divisor, plus the right runaround.
            if (graphicFlag) {
                const Fixed height =
                    FixedMul(GetTagFixed(graphic, tag::kGraphicSize) - s / 20,
                             Div(s, GraphicValue(graphic, tag::kGraphicHeightDivisor, kFixedOne))) +
                    GetTagFixed(graphic, tag::kGraphicRightRunaround);
                // The default divisor is the distance itself, which makes the ratio below one. A
                // height of 30 with a distance of 14 and no divisor tag then gives 40. A distance
                // of 0 stays 0.
                const Fixed divisor = GraphicValue(graphic, tag::kGraphicDistanceDivisor, distance);
                distance = FixedMul(height / 3 * 4, Div(distance, divisor));
                ascent = std::max(ascent, height);
            }
            const Fixed shift = f.FixedOf(tag::kBaselineShift);
            // Only a negative shift changes the distance, and only for graphics. A shift of -3
            // takes 3 off in mode 0 and 4 off in mode 2, while mode 1 keeps its absolute value.
            if (shift < 0) {
                if (mode == 0)
                    distance += shift;
                else if (mode == 2)
                    distance += shift / 3 * 4;
            }
        }
        best = std::max(best, distance);
        ascentBest = std::max(ascentBest, ascent);
        at += piece;
    }
    if (maxAscent)
        *maxAscent = ascentBest;
    return best;
}

// Counts the graphics in the range whose baseline shift lies below their limit, and records each
// one when items is given. With null items it just counts. The count stops at kMaxGraphicDrops, so
// an array of that size is large enough. Unlike MaxLeading, an empty range yields 0.
int32_t Paragraph::InlineGraphicDrops(int32_t offset, int32_t count, bool graphicFlag, GraphicDrop* items) const {
    offset = std::max(offset, 0);
    const int32_t end = std::min(offset + std::max(count, 0), Length());
    int32_t n = 0;
    for (int32_t at = offset; at < end && n < kMaxGraphicDrops;) {
        CharFormat f;
        const int32_t piece = std::max(GetCharFormatAt(at, nullptr, &f), 1);
        if (Object* graphic = f.Obj(tag::kInlineGraphic)) {
            const Fixed shift = f.FixedOf(tag::kBaselineShift);
            // The flag changes which runaround tag serves as the limit, and below also which tags
            // make up the extent.
            const Fixed limit = GetTagFixed(graphic, graphicFlag ? tag::kGraphicLeftRunaround
                                                                 : tag::kGraphicVerticalRunaround);
            // The comparison is strict: a graphic shifted exactly to its limit is not a drop.
            if (shift < limit) {
                const Fixed s = SizeOf(f);
                Fixed extent;
                // 0xC000 is 0.75 in 16.16, so this branch adds three quarters of the type size,
                // for example 9 for size 12.
                if (graphicFlag)
                    extent = GetTagFixed(graphic, tag::kGraphicAscent) +
                             GetTagFixed(graphic, tag::kGraphicVerticalRunaround) + FixedMul(s, 0xC000);
                else
                    extent = GetTagFixed(graphic, tag::kGraphicLeftRunaround) +
                             GetTagFixed(graphic, tag::kGraphicRightRunaround) +
                             FixedMul(GetTagFixed(graphic, tag::kGraphicSize),
                                      Div(s, GraphicValue(graphic, tag::kGraphicHeightDivisor, kFixedOne)));
                // The last value is how far the shift passes the limit, as a negative number:
                // shift -5 with limit -2 stores -3.
                if (items)
                    items[n] = GraphicDrop{at, 0, extent, shift - limit};
                ++n;
            }
        }
        at += piece;
    }
    return n;
}

namespace {

// The mode is read through the format lookup at the run's start, with the container's tags passed
// along, rather than from the run's own tags alone.
bool GroupRun(const Paragraph& p, size_t i, const VDict* containerTags) {
    CharFormat f;
    p.GetCharFormatAt(p.Runs()[i].start, containerTags, &f);
    return f.Int(tag::kCjkGroupMode) == 2;
}

}  // namespace

// Tests whole runs, beginning with the one that holds offset, so a group that started before
// offset in that run also counts.
bool Paragraph::HasGroupFrom(int32_t offset, const VDict* containerTags) const {
    if (!IsDoubleByteMode())
        return false;
    offset = std::max(offset, 0);
    const int32_t first = std::max(RunIndexAt(offset), 0);
    for (size_t i = static_cast<size_t>(first); i < runs_.size(); ++i)
        if (GroupRun(*this, i, containerTags))
            return true;
    return false;
}

bool Paragraph::HasGroupIn(int32_t offset, int32_t count, const VDict* containerTags) const {
    if (!IsDoubleByteMode())
        return false;
    offset = std::max(offset, 0);
    const int32_t first = std::max(RunIndexAt(offset), 0);
    for (size_t i = static_cast<size_t>(first); i < runs_.size(); ++i) {
        // The first run is tested whatever the count is. Later runs must start inside the range:
        // with offset 5 and count 3, a run starting at 8 ends the search.
        if (static_cast<int32_t>(i) > first && runs_[i].start >= offset + count)
            break;
        if (GroupRun(*this, i, containerTags))
            return true;
    }
    return false;
}

// Finds the group around offset in two steps: neighbouring group runs are joined into one stretch,
// then the stretch is cut at line separators (0x2028). Returns the group's length including its
// closing separator, or 0 when offset is in no group.
int32_t Paragraph::GroupRangeAt(int32_t offset, const VDict* containerTags, int32_t* groupStart,
                                bool* endsAtSeparator) const {
    // The outputs are set before the early returns, so a result of 0 still leaves them defined as
    // offset and false.
    if (groupStart)
        *groupStart = offset;
    if (endsAtSeparator)
        *endsAtSeparator = false;
    if (!IsDoubleByteMode() || runs_.empty())
        return 0;
    offset = std::clamp(offset, 0, Length());
    const int32_t at = RunIndexAt(offset);
    if (at < 0 || !GroupRun(*this, static_cast<size_t>(at), containerTags))
        return 0;
    size_t first = static_cast<size_t>(at);
    while (first > 0 && GroupRun(*this, first - 1, containerTags))
        --first;
    size_t last = static_cast<size_t>(at);
    while (last + 1 < runs_.size() && GroupRun(*this, last + 1, containerTags))
        ++last;
    const int32_t stretchStart = runs_[first].start;
    const int32_t stretchEnd = last + 1 < runs_.size() ? runs_[last + 1].start : Length();
    // The characters of the stretch, copied as the group composer reads them.
    const int32_t length = std::max(stretchEnd - stretchStart, 0);
    std::u16string chars(static_cast<size_t>(length), u'\0');
    if (length > 0)
        std::copy_n(Chars().data() + stretchStart, length, chars.data());
    // Take the stretch A B 0x2028 C D starting at 10. Offset 13 gives start 13 and length 2,
    // without a separator. Offset 11 gives start 10 and length 3, with one. An offset on the
    // separator belongs to the group that it closes.
    int32_t start = offset - stretchStart;
    while (start > 0 && chars[static_cast<size_t>(start - 1)] != 0x2028)
        --start;
    int32_t stop = offset - stretchStart;
    bool separator = false;
    while (stop < length) {
        if (chars[static_cast<size_t>(stop)] == 0x2028) {
            ++stop;
            separator = true;
            break;
        }
        ++stop;
    }
    if (groupStart)
        *groupStart = stretchStart + start;
    if (endsAtSeparator)
        *endsAtSeparator = separator;
    return stop - start;
}

// Scales the paragraph's own tags whatever the range is, plus the tags of the runs selected below.
// The cache is emptied even when there is no formatter and nothing is scaled.
void Paragraph::ScaleTags(int32_t offset, int32_t count, Element* formatter, bool apply) {
    cache_.clear();
    if (!formatter)
        return;
    auto scale = [&](VDict* tags) {
        if (!tags)
            return;
        if (apply)
            ApplyContainerScale(formatter, 0, tags);
        else
            RemoveContainerScale(formatter, 0, 0, tags);
    };
    scale(tags_.get());
    for (Run& run : runs_) {
        // A run is selected by its start alone, so one that begins before offset is left out even
        // if it reaches into the range. A count of 0 selects the run starting exactly at offset.
        const bool inside = count == 0 ? run.start == offset : run.start >= offset && run.start < offset + count;
        if (inside)
            scale(run.tags.get());
    }
}

// Gives each run its own tag dictionary, its own inline graphic and its own copy of the object
// nested in that graphic under the same tag. The paragraph's tags_ are not touched.
void Paragraph::DeepCopyRunTags() {
    for (Run& run : runs_) {
        if (!run.tags)
            continue;
        OPtr<VDict> copy(CloneTags(run.tags.get()));
        if (Object* graphic = GetTagObject(copy.get(), tag::kInlineGraphic)) {
            OPtr<Object> graphicCopy(graphic->Clone());
            if (Object* nested = GetTagObject(graphicCopy.get(), tag::kInlineGraphic)) {
                OPtr<Object> nestedCopy(nested->Clone());
                PutTagObject(graphicCopy.get(), tag::kInlineGraphic, nestedCopy.get());
            }
            PutTagObject(copy.get(), tag::kInlineGraphic, graphicCopy.get());
        }
        // The run takes the new dictionary last, once the copied graphics are in it.
        run.tags = copy;
    }
}

namespace paragraph_queries_detail {

// The style a paragraph copied for another document names (801): the one
// of that name in the paragraph's own document, so that the copying adds it
// to the target's styles when the target has none of that name; without a
// document of its own, the target's style of that name.
StylePropLst* StyleToCarry(const Paragraph& paragraph, Object* name, Block* block) {
    // The target block is also searched when the own document has no style of that name, or when
    // its block is the target block itself.
    if (auto* source = dynamic_cast<DocMan*>(paragraph.GetDocContext())) {
        if (Block* own = source->AccessBlock(); own && own != block)
            if (StylePropLst* style = own->FindStyleNamed(name))
                return style;
    }
    return block ? block->FindStyleNamed(name) : nullptr;
}

}  // namespace paragraph_queries_detail

// Clones the paragraph, then replaces the clone's paragraph and run tags with duplicates made for
// the target. This paragraph keeps its own tags.
Object* Paragraph::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    NewGuard<Paragraph> copy(static_cast<Paragraph*>(Clone()));
    if (copy->tags_)
        copy->tags_ = OPtr<VDict>(static_cast<VDict*>(copy->tags_->Duplicate(target, block, container, docMan)));
    for (Run& run : copy->runs_)
        if (run.tags)
            run.tags = OPtr<VDict>(static_cast<VDict*>(run.tags->Duplicate(target, block, container, docMan)));
    // The named style goes through the same copying: a style duplicated for
    // a target is the target block's style of the same name, or a copy added
    // to that block's style list.
    if (Object* name = target && tags_ ? GetTagObject(tags_.get(), tag::kStyleName) : nullptr) {
        // The returned style is dropped at once, as the call is made for its effect on the block's
        // style list.
        if (StylePropLst* style = paragraph_queries_detail::StyleToCarry(*this, name, block))
            OPtr<Object> carried(CloneIfAttributed(style, target, block, nullptr, docMan));
    }
    return copy.Hand();
}

// ---- Forwarded questions

int32_t Paragraph::CountWordGaps(int32_t offset, int32_t count, int32_t* softHyphens, int32_t* cjkCount) const {
    // Without a store the answer is one gap and no soft hyphens or CJK characters.
    if (!store_) {
        if (softHyphens)
            *softHyphens = 0;
        if (cjkCount)
            *cjkCount = 0;
        return 1;
    }
    return store_->CountWordGaps(offset, count, softHyphens, cjkCount);
}

bool Paragraph::HasBreakIn(int32_t offset, int32_t count) const {
    return store_ ? store_->HasBreakIn(offset, count) : true;
}

// The result is relative to offset: a search from 10 that finds the character at 14 returns 4. Not
// found, or an offset outside the text, gives -1.
int32_t Paragraph::FindCharFrom(int32_t offset, char16_t character) const {
    if (!store_ || offset < 0 || offset >= Length())
        return -1;
    int32_t at = offset;
    if (!store_->FindChar(&at, character) || at < offset)
        return -1;
    return at - offset;
}

// In double-byte mode a group counts as one word and wins over the store's word search. Offsets
// outside a group fall through to the store, and without a store both outputs become 0.
void Paragraph::WordAt(int32_t offset, int32_t* start, int32_t* length, const VDict* containerTags) const {
    if (IsDoubleByteMode()) {
        int32_t groupStart = 0;
        bool separator = false;
        const int32_t n = GroupRangeAt(offset, containerTags, &groupStart, &separator);
        if (n > 0) {
            if (start)
                *start = groupStart;
            if (length)
                *length = n;
            return;
        }
    }
    if (store_) {
        store_->WordAt(offset, start, length);
        return;
    }
    if (start)
        *start = 0;
    if (length)
        *length = 0;
}

bool Paragraph::ReplaceFont(Object* oldFont, Object* newFont) {
    auto* from = ObjectCast<KVXFont>(oldFont);
    if (!from || oldFont == newFont)
        return false;
    bool changed = false;
    for (Run& run : runs_) {
        auto* font = run.tags ? ObjectCast<KVXFont>(GetTagObject(run.tags.get(), tag::kFont)) : nullptr;
        // A run matches when it holds the same font object or an equal one, so separately created
        // copies of the old font are replaced too.
        if (font && (font == from || font->Equals(from, false))) {
            PutTagObject(run.tags.get(), tag::kFont, newFont);
            changed = true;
        }
    }
    // Results cached with the old font no longer hold, and pair kerning depends on the font, so
    // both are renewed, but only after a real change.
    if (changed) {
        cache_.clear();
        ApplyPairKerning(0, 32000);
    }
    return changed;
}

// Visits in run order and passes each graphic with its run's start. The visitor must not add or
// remove runs, since the loop is iterating over them.
void Paragraph::ForEachInlineGraphic(InlineGraphicVisit visit, void* user) const {
    if (!visit)
        return;
    for (const Run& run : runs_)
        if (Object* graphic = run.tags ? GetTagObject(run.tags.get(), tag::kInlineGraphic) : nullptr)
            visit(graphic, run.start, user);
}

}  // namespace iw
