/*
 * Keeps a text as a list of paragraphs addressed by one running position count, in which a
 * paragraph takes its characters plus one position for its end. Lookups go through FindParagraph
 * and rest on start positions cached inside the paragraphs; since texts can share paragraphs, a
 * change to the list must mark those starts stale. Broad edits flatten paragraphs into cells,
 * change the cells and store new paragraphs, while narrow ones clone a single paragraph in place
 * first. Fitting, measuring and painting turn a text position into a paragraph offset and hand the
 * work on. The rest tells dependents and text containers when a text was placed, removed or
 * exchanged, and composes stale stored lines again.
 */
#include "text/composition/TString.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <map>
#include <utility>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/UString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/MString.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Object/Runtime.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandDocument.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocumentFiles.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Props/Prefs.h"
#include "fonts/KVXFont.h"
#include "Core/Db/FormatSummary.h"
#include "text/content/BidiTyping.h"
#include "text/lines/LineFitting.h"
#include "text/lines/Paragraph.h"
#include "text/content/TabTable.h"
#include "text/content/TextBlok.h"
#include "text/composition/TextServices.h"
#include "text/composition/TextFormatter.h"
#include "text/content/TextTags.h"
#include "text/content/FormatRecords.h"
#include "text/content/LineTable.h"
#include "Core/Object/VDict.h"

namespace iw {

IW_REGISTER_CLASS(TString);

// The flat form an edit works on: one cell per position; a paragraph end
// is a 13 carrying its paragraph's tags.
struct TStringCell {
    char16_t c = 0;
    // Borrowed, not retained. The set has to be kept alive by the paragraph the cell came from, or
    // by the editor's held list, until Store has built the new runs.
    VDict* charTags = nullptr;
    // Null for an ordinary character. A 13 with null here counts as a character inside a
    // paragraph, so code that looks for a paragraph end must test both fields.
    VDict* paraTags = nullptr;
};

// One round trip of an edit: the constructor flattens paragraphs into cells, the caller changes
// the cells, and Store puts new paragraphs in their place. Store removes by the indices noted at
// construction, so the text must not gain or lose paragraphs in between.
class TStringEditor {
public:
    // The cells of the paragraphs first to last (all of them by default).
    explicit TStringEditor(const TString& text, int32_t first = 0, int32_t last = -1)
        : first_(first), last_(last < 0 ? text.Count() - 1 : last) {
        // For an empty text last_ is -1, the loop does not run and the cell list stays empty. That
        // is how the copying functions start from a new text and fill in cells of their own.
        for (int32_t i = first_; i <= last_ && i < text.Count(); ++i) {
            auto* p = static_cast<Paragraph*>(text.At(i));
            const std::u16string& chars = p->Chars();
            const auto& runs = p->Runs();
            size_t run = 0;
            for (size_t k = 0; k < chars.size(); ++k) {
                // Runs lie in order of their starts, so the index only moves forward and a
                // paragraph is walked once. With runs starting at 0 and 5, characters 0 to 4 get
                // the first set and those from 5 on the second.
                while (run + 1 < runs.size() && runs[run + 1].start <= static_cast<int32_t>(k))
                    ++run;
                cells.push_back(TStringCell{chars[k], runs.empty() ? nullptr : runs[run].tags.get(), nullptr});
            }
            // The end cell records the character tags found at the paragraph's length. For an
            // empty paragraph this is the one place its character format is carried, and Store
            // reads it back from here.
            cells.push_back(TStringCell{13, p->CharTagsAt(p->Length()), p->GetTags()});
        }
        // With 100 positions in the text and 30 of them taken as cells, 70 remain outside. Store
        // adds this to the new cell count to test the limit for the whole text, not just for the
        // edited part.
        outside_ = text.PositionCount() - static_cast<int32_t>(cells.size());
    }

    // Makes the edited paragraphs anew from the cells, in place of the ones
    // the cells were taken from.
    void Store(TString& text) const {
        // Tested before anything is removed, so a text that would grow too long is left as it was.
        // The sum is made in 64 bits and cannot overflow.
        if (static_cast<int64_t>(cells.size()) + outside_ > TString::kMaxPositions)
            Raise(err::kMemory);
        // All new paragraphs are built before the old ones go. The cells point at tag sets that
        // may be owned only by the old paragraphs, so removing those first could free sets still
        // to be read.
        std::vector<OPtr<Paragraph>> made;
        std::u16string chars;
        std::vector<Paragraph::Run> runs;
        // A paragraph is made only when its end cell is reached. Characters behind the last end
        // would be dropped, so the cell list has to finish with a paragraph end.
        for (const TStringCell& cell : cells) {
            if (cell.c == 13 && cell.paraTags != kNotEnd) {
                // An empty paragraph still needs a run to carry its format, and takes the end
                // cell's character tags for it. When the paragraph has characters, the end cell's
                // character tags are ignored and its last run covers the end.
                if (runs.empty())
                    runs.push_back(Paragraph::Run{0, cell.charTags});
                made.emplace_back(NewParagraph(chars, cell.paraTags, runs));
                // The cells carry no kerning: a paragraph made from them is
                // kerned by its fonts' pairs, as a paragraph's own edits are.
                made.back()->ApplyPairKerning(0, static_cast<int32_t>(chars.size()) + 1);
                chars.clear();
                runs.clear();
                continue;
            }
            // Runs are split where the tag set pointer changes, not where the contents differ.
            // Three characters with sets A, A, B give runs at 0 and 2, while two equal but
            // separate sets give two runs. Edits therefore try to let cells share one set.
            if (runs.empty() || runs.back().tags.get() != cell.charTags)
                runs.push_back(Paragraph::Run{static_cast<int16_t>(chars.size()), cell.charTags});
            chars.push_back(cell.c);
        }
        // Removal goes from back to front so that the indices still to be removed hold. The upper
        // bound covers the empty text, where last_ is -1 and nothing is removed.
        for (int32_t i = std::min(last_, text.Count() - 1); i >= first_; --i)
            text.RemoveAt(i);
        int32_t at = first_;
        for (auto& p : made)
            text.InsertAt(at++, p.get());
        // The new paragraphs have no valid start yet and the ones behind them may have moved, so
        // the next lookup has to work the starts out again.
        text.MarkStartsStale();
    }

    // A name for the null that marks a cell as no paragraph end, for comparison with paraTags.
    static inline VDict* const kNotEnd = nullptr;
    std::vector<TStringCell> cells;
    // Keeps tag sets made during the edit alive until Store.
    std::vector<OPtr<VDict>> held;

private:
    // Indices of the paragraphs the cells stand for, both inclusive; they are not adjusted when
    // cells are added or removed.
    int32_t first_ = 0;
    int32_t last_ = -1;
    int32_t outside_ = 0;  // positions of the paragraphs not taken
};

namespace tstring_detail {

// The "SmallCapsPct" preference as a 16.16 share (75 % without one).
int64_t SmallCapsShare() {
    // The fallback stays in force when the preference is missing, does not start with a number, is
    // zero or negative, or exceeds 1000.
    double pct = 75.0;
    if (MString* text = GetPrefValue("SmallCapsPct")) {
        const std::string s = text->GetString();
        double parsed = 0;
        // from_chars reads the leading number without regard to the locale and stops at the first
        // character that does not belong to it, so text behind the number does no harm.
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed);
        if (ec == std::errc() && parsed > 0 && parsed <= 1000)
            pct = parsed;
    }
    // 75 percent becomes 0.75 * 65536 = 49152.
    return static_cast<int64_t>(pct / 100.0 * kFixedOne);
}

// A tag set split into the paragraph tags and the rest.
void SplitTags(const VDict* tags, VDict* paragraph, VDict* character) {
    // Null tags split into nothing. The two targets are added to, not cleared: ApplyToRange passes
    // the same paragraph set for run after run and collects the paragraph tags of the whole range
    // in it.
    for (int32_t i = 0; tags && i < tags->TagCount(); ++i) {
        TagValue value;
        const TagId id = tags->GetTagAt(i, &value);
        (IsParagraphTag(id) ? paragraph : character)->PutTag(id, &value);
    }
}

}  // namespace tstring_detail

TString::~TString() = default;

// The count follows from the last paragraph alone: its start, its length and one for its end.
// Paragraphs "ab" and "c" start at 0 and 3, which gives 3 + 1 + 1 = 5 positions. An empty text has
// none.
int32_t TString::PositionCount() const {
    if (Count() == 0)
        return 0;
    Paragraph* last = ParagraphAt(Count() - 1);
    // The last paragraph is tested besides the first, because it may be shared with another text
    // that has since written its own start into it.
    if (StartsStale() || last->GetOwner() != this || last->GetStart() < 0)
        RebuildStarts();
    return last->GetStart() + last->Length() + 1;
}

// An index outside the list answers null, which several callers use as their loop end. The cast is
// not checked, so the list must hold nothing but paragraphs.
Paragraph* TString::ParagraphAt(int32_t index) const {
    return index >= 0 && index < Count() ? static_cast<Paragraph*>(At(index)) : nullptr;
}

// An index at or past the paragraph count answers the position count, so the start of the next
// paragraph can be asked for even behind the last one.
int32_t TString::ParagraphStart(int32_t index) const {
    if (index <= 0 || Count() == 0)
        return 0;
    if (index >= Count())
        return PositionCount();
    return PositionOf(index, 0);
}

// One pass writes a start and this text as owner into each paragraph. SetPosition answers the
// length to add, and one more position is counted for the paragraph end. The starts are only a
// cache held in the paragraphs, which is why a const method may refresh them.
void TString::RebuildStarts() const {
    int32_t start = 0;
    auto* self = const_cast<TString*>(this);
    for (int32_t i = 0; i < Count(); ++i)
        start += ParagraphAt(i)->SetPosition(start, self) + 1;
}

// The first paragraph tells: a structural change left it without a start,
// or a text sharing it rebuilt the starts for its own paragraphs since.
bool TString::StartsStale() const {
    // Looking at one paragraph keeps the test cheap, but it does not vouch for the others.
    // FindParagraph and PositionOf therefore test again the paragraph they land on. An empty text
    // is never stale.
    Paragraph* first = ParagraphAt(0);
    return first && (first->GetStart() < 0 || first->GetOwner() != this);
}

// A start of -1 in the first paragraph is the stale flag for the whole text. The cached selection
// positions go with it, as they were counted with the old starts; the selection's paragraph and
// offset words stay. Call this after any direct insertion, removal or replacement in the list.
void TString::MarkStartsStale() {
    if (Count() > 0)
        ParagraphAt(0)->SetPosition(-1, this);
    cachedStart_ = cachedLength_ = -1;
}

// Finds the paragraph holding a position by binary search over the cached starts. In "ab" and "c",
// position 2 is the end of paragraph 0 and position 3 is offset 0 of paragraph 1. Position 9
// answers null, yet the outputs are still filled with the nearest valid place: index 1, offset 1,
// clamped 4. Callers can thus use the null as "past the end" and the outputs as a clamped result.
Paragraph* TString::FindParagraph(int32_t position, int32_t* index, int32_t* offset, int32_t* clamped) const {
    const int32_t count = Count();
    if (count == 0) {
        if (index)
            *index = 0;
        if (offset)
            *offset = 0;
        if (clamped)
            *clamped = 0;
        return nullptr;
    }
    position = std::max(position, 0);
    bool rebuilt = false;
    if (StartsStale()) {
        RebuildStarts();
        rebuilt = true;
    }
    // The paragraph at lo starts at or before the position, and hi is the first one known to start
    // behind it, or the count. The search is over when the middle falls on lo.
    int32_t lo = 0;
    int32_t hi = count;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        Paragraph* p = ParagraphAt(mid);
        // A paragraph shared with another text may hold that text's start.
        if ((p->GetOwner() != this || p->GetStart() < 0) && !rebuilt) {
            // The bounds so far came from starts of different texts, so the search begins anew
            // after the rebuild. The rebuilt flag allows this only once, which keeps the loop from
            // going round forever.
            RebuildStarts();
            rebuilt = true;
            lo = 0;
            hi = count;
            continue;
        }
        if (position < p->GetStart())
            hi = mid;
        else if (lo >= mid)
            break;
        else
            lo = mid;
    }
    Paragraph* p = ParagraphAt(lo);
    int32_t off = position - p->GetStart();
    Paragraph* found = p;
    if (off > p->Length()) {
        // Only the last paragraph can be passed: the others end before the
        // next one starts.
        off = p->Length();
        found = nullptr;
    }
    if (index)
        *index = lo;
    if (offset)
        *offset = off;
    if (clamped)
        *clamped = p->GetStart() + off;
    return found;
}

// The inverse of FindParagraph. The offset is cut to one past the paragraph end, which is the next
// paragraph's start: a very large offset in a first paragraph "ab" gives 3. An index behind the
// last paragraph means the end of the text, and an empty text or a negative index gives 0.
int32_t TString::PositionOf(int32_t index, int32_t offset) const {
    const int32_t count = Count();
    if (count == 0 || index < 0)
        return 0;
    if (StartsStale())
        RebuildStarts();
    if (index >= count) {
        index = count - 1;
        offset = kParagraphEnd;
    }
    Paragraph* p = ParagraphAt(index);
    // The first paragraph was in order, but this one may carry the start of another text that
    // shares it.
    if (p->GetOwner() != this || p->GetStart() < 0)
        RebuildStarts();
    return p->GetStart() + std::clamp(offset, 0, p->Length() + 1);
}

// The end is exclusive. A range from 0 with length 3 in "ab" and "c" covers the first paragraph
// with its end, and is reported as ending in paragraph 1 at offset 0. Callers that change whole
// paragraphs step back over that case themselves. Negative starts and lengths count as 0.
void TString::FindRange(int32_t start, int32_t length, TextRange* range) const {
    FindParagraph(start, &range->startPara, &range->startOffset, &range->start);
    FindParagraph(std::max(start, 0) + std::max(length, 0), &range->endPara, &range->endOffset, &range->end);
}

void TString::RemoveParagraphAt(int32_t index) {
    if (index < 0 || index >= Count())
        return;
    RemoveAt(index);
    MarkStartsStale();
}

void TString::DropEmptyLastParagraph() {
    // At least two paragraphs are required, so a text that consists of one empty paragraph keeps
    // it. CopyRange leaves such an empty last paragraph when its range ends right behind a
    // paragraph end.
    if (Count() >= 2 && ParagraphAt(Count() - 1)->Length() == 0)
        RemoveParagraphAt(Count() - 1);
}

// A range may run over several paragraphs. A position past the end of the text counts nothing, as
// does a length that is not positive.
int32_t TString::CountSoftHyphens(int32_t position, int32_t length) const {
    if (length <= 0)
        return 0;
    int32_t index = 0;
    int32_t offset = 0;
    if (!FindParagraph(position, &index, &offset))
        return 0;
    int32_t found = 0;
    int32_t remaining = length;
    for (Paragraph* p = ParagraphAt(index); p && remaining > 0; p = ParagraphAt(++index), offset = 0) {
        const int32_t here = std::min(remaining, p->Length() - offset);
        if (here > 0)
            found += p->CountSoftHyphens(offset, here);
        // Besides the characters looked at, the paragraph end uses up one position. From offset 3
        // in a paragraph of 5 characters, two characters are searched and three positions used, so
        // of 10 asked for 7 go on to the next paragraph.
        remaining -= p->Length() - offset + 1;
    }
    return found;
}

// A 13 follows each paragraph, the last one included, so an index into the result is a text
// position and its size equals the position count.
std::u16string TString::Characters() const {
    std::u16string all;
    for (int32_t i = 0; i < Count(); ++i) {
        all += ParagraphAt(i)->Chars();
        all.push_back(13);
    }
    return all;
}

// Fills two parallel lists with one entry per position, paragraph ends included. An end takes the
// tags of the last run reached. The tag pointers are borrowed and hold only as long as the
// paragraphs are left unchanged.
void TString::LayoutCells(std::u16string* chars, std::vector<VDict*>* tags) const {
    chars->clear();
    tags->clear();
    for (int32_t i = 0; i < Count(); ++i) {
        Paragraph* p = ParagraphAt(i);
        const std::u16string& own = p->Chars();
        const auto& runs = p->Runs();
        size_t run = 0;
        for (size_t k = 0; k <= own.size(); ++k) {
            while (run + 1 < runs.size() && runs[run + 1].start <= static_cast<int32_t>(k))
                ++run;
            chars->push_back(k < own.size() ? own[k] : char16_t{13});
            tags->push_back(runs.empty() ? nullptr : runs[run].tags.get());
        }
    }
}

// Compares what is stored, from cheap to dear: paragraph count, paragraph tags, characters, then
// character tags position by position. Texts whose runs are cut differently are still the same
// when the tags at each position are equal.
bool TString::SameContent(const TString& other) const {
    if (Count() != other.Count())
        return false;
    for (int32_t i = 0; i < Count(); ++i)
        if (!SameTags(ParagraphAt(i)->GetTags(), other.ParagraphAt(i)->GetTags()))
            return false;
    std::u16string chars, otherChars;
    std::vector<VDict*> tags, otherTags;
    LayoutCells(&chars, &tags);
    other.LayoutCells(&otherChars, &otherTags);
    if (chars != otherChars)
        return false;
    // Runs share their tag sets: each pair of sets is compared once.
    std::map<std::pair<VDict*, VDict*>, bool> same;
    // Equal characters mean equally long tag lists, so one index serves both. The answer for a
    // pair of sets is kept in the map and the costly comparison is not repeated for each character
    // of a run.
    for (size_t k = 0; k < tags.size(); ++k) {
        auto [it, fresh] = same.try_emplace({tags[k], otherTags[k]}, false);
        if (fresh)
            it->second = SameTags(tags[k], otherTags[k]);
        if (!it->second)
            return false;
    }
    return true;
}

// The buffer needs room for the count asked for; fewer characters are copied when the text ends
// first, and none for a start outside the text. The whole text is assembled on each call, so the
// cost grows with the text and not with the count.
int32_t TString::GetChars(char16_t* buffer, int32_t start, int32_t count) const {
    const std::u16string all = Characters();
    if (start < 0 || start >= static_cast<int32_t>(all.size()) || count <= 0)
        return 0;
    const auto n = std::min<int32_t>(count, static_cast<int32_t>(all.size()) - start);
    std::copy_n(all.begin() + start, n, buffer);
    return n;
}

// Without a selection the outputs cover the whole text and the answer is false. Callers that save
// and restore a selection must look at the answer, or they would turn "none" into "everything".
bool TString::GetSelection(int32_t* start, int32_t* length, bool visible) const {
    if (selStartPara_ < 0 || selEndPara_ < 0) {
        *start = 0;
        *length = PositionCount();
        return false;
    }
    // The selection is kept as paragraph and offset; the positions are worked out when first
    // needed and remembered. An end in front of the start gives length 0.
    if (cachedStart_ < 0 || cachedLength_ < 0 || selStartPara_ >= Count() || selEndPara_ >= Count()) {
        const int32_t from = PositionOf(selStartPara_, selStartOffset_);
        const int32_t to = PositionOf(selEndPara_, selEndOffset_);
        cachedStart_ = from;
        cachedLength_ = std::max(to - from, 0);
    }
    *start = cachedStart_;
    *length = cachedLength_;
    // The length is corrected first, because counting inside the range needs the stored start.
    // With a stored start of 10 and length of 5, two soft hyphens before the start and one inside,
    // the visible selection is start 8, length 4.
    if (visible) {
        *length -= CountSoftHyphens(*start, *length);
        *start -= CountSoftHyphens(0, *start);
    }
    return true;
}

// Positions are clamped into the text and then stored as paragraph and offset. A text without
// positions cannot hold a selection, so there it is cleared instead.
void TString::SetSelection(int32_t start, int32_t length, bool visible) {
    const int32_t total = PositionCount();
    if (total <= 0) {
        ClearSelection();
        return;
    }
    start = std::max(start, 0);
    length = std::max(length, 0);
    if (visible) {
        // Visible to stored: the soft hyphens before the start (and one
        // directly at it), then those inside the range.
        int32_t d = 0;
        // Moving the start forward may pass further soft hyphens, so the count is repeated until
        // it no longer changes. In "ab-cd" with a soft hyphen at 2, visible start 2 means the c:
        // one hyphen is found up to position 2, still one up to 3, and the stored start is 3.
        for (int32_t c = CountSoftHyphens(0, start + 1); c != d; c = CountSoftHyphens(0, start + d + 1))
            d = c;
        start += d;
        // A caret is not widened. In the same text, visible start 0 and length 3 grow to a stored
        // length of 4, so that the c is still inside.
        if (length > 0) {
            int32_t e = 0;
            for (int32_t c = CountSoftHyphens(start, length); c != e; c = CountSoftHyphens(start, length + e))
                e = c;
            length += e;
        }
    }
    // The last place a selection can reach is the final paragraph end, which itself is never
    // inside the selection.
    const int32_t from = std::clamp(start, 0, total - 1);
    const int32_t to = std::clamp(start + length, from, total - 1);
    int32_t index = 0;
    int32_t offset = 0;
    FindParagraph(from, &index, &offset);
    selStartPara_ = static_cast<int16_t>(index);
    selStartOffset_ = static_cast<int16_t>(offset);
    FindParagraph(to, &index, &offset);
    selEndPara_ = static_cast<int16_t>(index);
    selEndOffset_ = static_cast<int16_t>(offset);
    cachedStart_ = from;
    cachedLength_ = to - from;
    // Where the keyboard follows the text's script, a selection makes it
    // the one of the first selected character's font.
    if ((IsDoubleByteMode() || IsRightToLeftEdition()) &&
        (selStartPara_ != selEndPara_ || selStartOffset_ != selEndOffset_))
        if (VDict* tags = CharTagsAt(from))
            SelectKeyboardForFont(ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont)));
}

void TString::ClearSelection() {
    selStartPara_ = selEndPara_ = -1;
    selStartOffset_ = selEndOffset_ = -1;
    cachedStart_ = cachedLength_ = -1;
}

namespace tstring_detail {

// Soft hyphens and discretionary break marks among the characters of a
// paragraph before an offset and the one at it.
int32_t SoftHyphensUpTo(const Paragraph* p, int32_t offset) {
    if (!p || offset <= 0)
        return 0;
    // The character at the offset itself is counted too, hence the one added, limited to the
    // paragraph's length. Offset 0 answers 0 before this.
    int32_t softHyphens = 0;
    int32_t cjk = 0;
    p->CountWordGaps(0, std::min(offset + 1, p->Length()), &softHyphens, &cjk);
    return softHyphens;
}

}  // namespace tstring_detail

void TString::SelectionInParagraph(int32_t index, int32_t* startCount, int32_t* endCount) const {
    using tstring_detail::SoftHyphensUpTo;
    *startCount = *endCount = 0;
    // First half of a pair: these counts are taken before an edit that may put soft hyphens into
    // the paragraph, and ShiftSelectionAfterEdit compares them with the counts afterwards. Without
    // a selection, or with its edges in other paragraphs, both stay 0.
    if (selStartPara_ < 0 || selEndPara_ < 0)
        return;
    Paragraph* p = ParagraphAt(index);
    if (selStartPara_ == index && selStartOffset_ > 0)
        *startCount = SoftHyphensUpTo(p, selStartOffset_);
    // For a caret both edges use the same count, so that they shift alike and the caret does not
    // turn into a range.
    if (selEndPara_ == index && selEndOffset_ > 0)
        *endCount = selEndOffset_ == selStartOffset_ && selStartPara_ == index ? *startCount
                                                                               : SoftHyphensUpTo(p, selEndOffset_);
}

// Moves the selection edges lying in this paragraph by the number of soft hyphens that appeared or
// vanished before them, so they stay at the same visible characters. An edge at offset 0 does not
// move. Answers the shift of the start.
int32_t TString::ShiftSelectionAfterEdit(int32_t index, int32_t startCount, int32_t endCount) {
    using tstring_detail::SoftHyphensUpTo;
    if (selStartPara_ < 0 || selEndPara_ < 0)
        return 0;
    Paragraph* p = ParagraphAt(index);
    // Two counts are needed, as the moved offset may pass another new hyphen. A caret before the f
    // of "abcdefgh" is at 5. After the edit gives "abc-de-fgh", offsets 0 to 5 hold one hyphen,
    // but 0 to 6 hold two, so the shift is 2 and the caret stands at 7, again before the f.
    auto shiftOf = [&](int32_t offset, int32_t before) {
        int32_t now = SoftHyphensUpTo(p, offset);
        if (now != before)
            now = SoftHyphensUpTo(p, offset + now - before);
        return now - before;
    };
    int32_t startShift = 0;
    int32_t endShift = 0;
    if (selStartPara_ == index && selStartOffset_ > 0)
        startShift = shiftOf(selStartOffset_, startCount);
    if (selEndPara_ == index && selEndOffset_ > 0)
        endShift = shiftOf(selEndOffset_, endCount);
    selStartOffset_ = static_cast<int16_t>(selStartOffset_ + startShift);
    selEndOffset_ = static_cast<int16_t>(selEndOffset_ + endShift);
    // Cached positions are adjusted rather than dropped: the start moves by its own shift, and the
    // length changes by the difference of the two shifts.
    if (cachedStart_ >= 0) {
        cachedStart_ += startShift;
        cachedLength_ += endShift - startShift;
    }
    return startShift;
}

void TString::GetSelectionWords(int16_t words[4]) const {
    words[0] = selStartPara_;
    words[1] = selStartOffset_;
    words[2] = selEndPara_;
    words[3] = selEndOffset_;
}

// The words are taken over without a check against the paragraphs. A negative paragraph index in
// words 0 or 2 means no selection. The cached positions belong to the old words and have to go.
void TString::SetSelectionWords(const int16_t words[4]) {
    cachedStart_ = cachedLength_ = -1;
    selStartPara_ = words[0];
    selStartOffset_ = words[1];
    selEndPara_ = words[2];
    selEndOffset_ = words[3];
}

// A position past the end of the text answers null, not the tags of the last character.
VDict* TString::CharTagsAt(int32_t position) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    return p ? p->CharTagsAt(offset) : nullptr;
}

VDict* TString::ParaTagsAt(int32_t position) const {
    Paragraph* p = FindParagraph(position, nullptr, nullptr);
    return p ? p->GetTags() : nullptr;
}

// Adds the formats of the range to the two summaries, paragraph by paragraph. False means the
// position lies past the end of the text, and then neither summary was touched.
bool TString::GetRangeFormats(int32_t position, int32_t length, CharFormat* chars, ParaFormat* paras) const {
    int32_t index = 0;
    int32_t offset = 0;
    if (!FindParagraph(std::max(position, 0), &index, &offset))
        return false;
    int32_t remaining = std::max(length, 0);
    Paragraph* caretParagraph = nullptr;
    int32_t caret = 0;
    // At offset 0 there is no character before the caret in this paragraph, so the loop below
    // reads the format there with a count of 0.
    if (remaining == 0 && offset > 0) {
        // A caret reads the format of the character before it.
        caretParagraph = ParagraphAt(index);
        caret = offset;
        --offset;
        remaining = 1;
    }
    for (Paragraph* p = ParagraphAt(index); p; p = ParagraphAt(++index), offset = 0) {
        AccumulateParaFormat(p->GetParaTags(), paras);
        // Each paragraph holds its characters and its end.
        const int32_t here = p->Length() - offset + 1;
        p->GetCharFormat(offset, std::min(remaining, here), chars);
        remaining -= here;
        if (remaining <= 0)
            break;
    }
    if (caretParagraph) {
        // With the manual kerning before the caret.
        Fixed manual = 0;
        // The kerning entry of the character before the caret is wanted. Its amount is in
        // thousandths and becomes 16.16: 50 gives 50 * 65536 / 1000 = 3276. The product is made in
        // 64 bits, since it could exceed 32. Without an entry the kerning is set to 0.
        if (TextBlok* store = caretParagraph->GetText())
            for (const blok::KernEntry& e : store->KernEntries())
                if (e.position == caret - 1)
                    manual = static_cast<Fixed>(int64_t{e.manual} * kFixedOne / 1000);
        chars->Set(tag::kRangeKern, TagValue::Int(manual));
    }
    return true;
}

// Character tags common to the range and paragraph tags from the summary are merged into one set,
// which passes to the caller. A range that cannot be read still gives a set, never null.
VDict* TString::GetRangeTags(int32_t position, int32_t length) const {
    CharFormat chars;
    ParaFormat paras;
    const bool any = GetRangeFormats(position, length, &chars, &paras);
    VDict* common = any ? CommonCharTags(chars) : nullptr;
    NewGuard<VDict> out(common ? common : NewTagSet());
    OPtr<VDict> paraTags(TagsFromParaFormat(paras));
    MergeTags(out.get(), paraTags.get());
    return out.Hand();
}

// Each paragraph is held against the first one, by the three indents and the tab stops. A missing
// tab table counts as one with no stops. Leaders are not compared. A first index outside the text
// answers true.
bool TString::SameParaFormat(int32_t first, int32_t last) const {
    Paragraph* p = ParagraphAt(first);
    if (!p)
        return true;
    VDict* tags = p->GetTags();
    auto* table = ObjectCast<TabTable>(GetTagObject(tags, tag::kTabTable));
    const int32_t stops = table ? table->GetTabCount() : 0;
    for (int32_t i = first + 1; i <= last && i < Count(); ++i) {
        VDict* other = ParagraphAt(i)->GetTags();
        for (TagId id : {tag::kFirstIndent, tag::kLeftIndent, tag::kRightIndent})
            if (GetTagFixed(tags, id) != GetTagFixed(other, id))
                return false;
        auto* otherTable = ObjectCast<TabTable>(GetTagObject(other, tag::kTabTable));
        if ((otherTable ? otherTable->GetTabCount() : 0) != stops)
            return false;
        // Stop by stop up to the first default one.
        for (int32_t k = 0; table && otherTable && k < stops; ++k) {
            Fixed a = 0;
            Fixed b = 0;
            const int32_t kind = table->GetTab(k, &a);
            if (kind != otherTable->GetTab(k, &b) || a != b)
                return false;
            // Stops behind the first default stop make no difference here, although the number of
            // stops had to match above.
            if (kind == TabTable::kDefaultKind)
                break;
        }
    }
    return true;
}

// Gives the ruler the settings of the first selected paragraph and says through the flag whether
// the others differ. The set is new and the caller's to release. An empty text answers null.
VDict* TString::GetRulerParagraphTags(bool* mixed) const {
    int32_t start = 0;
    int32_t length = 0;
    GetSelection(&start, &length);
    int32_t first = 0;
    int32_t last = 0;
    if (!FindParagraph(start, &first, nullptr))
        return nullptr;
    int32_t endOffset = 0;
    // Without a selection the range is the whole text, its end lies past the last position and the
    // lookup fails, so the last paragraph is taken.
    if (!FindParagraph(start + length, &last, &endOffset))
        last = Count() - 1;
    // A selection that ends at a paragraph's start does not select it.
    else if (last > first && endOffset == 0)
        --last;
    static constexpr TagId kRulerTags[] = {tag::kTabTable, tag::kTabMarks, tag::kFirstIndent, tag::kLeftIndent,
                                           tag::kRightIndent};
    VDict* result = NewTagSet();
    VDict* firstTags = ParagraphAt(first)->GetTags();
    for (TagId id : kRulerTags)
        if (firstTags && HasTag(firstTags, id)) {
            // Only tags the first paragraph really holds are copied, so the reader can tell an
            // unset indent from one of 0.
            TagValue value;
            firstTags->GetTag(id, &value);
            result->PutTag(id, &value);
        }
    const bool differ = !SameParaFormat(first, last);
    if (mixed)
        *mixed = differ;
    return result;
}

// The copy holds the cells of the range plus one paragraph end that is always added. Copying the b
// of "ab" gives one paragraph "b"; copying a range that stops right behind a paragraph end gives a
// further, empty paragraph. Replace relies on this and leaves the source's final end out when it
// puts a text in. From an empty text comes a copy without paragraphs.
TString* TString::CopyRange(int32_t start, int32_t length) const {
    const int32_t total = PositionCount();
    NewGuard<TString> copy(NewObject<TString>());
    TStringEditor part(*copy);
    part.cells.clear();
    if (total > 0) {
        const int32_t from = std::clamp(start, 0, total);
        const int32_t to = std::clamp(start + std::max(length, 0), from, total);
        int32_t i = 0;
        int32_t j = 0;
        FindParagraph(std::min(from, total - 1), &i, nullptr);
        FindParagraph(std::min(to, total - 1), &j, nullptr);
        // Only the paragraphs the range reaches are flattened. From here on positions are relative
        // to the start of the first of them.
        TStringEditor whole(*this, i, j);
        const int32_t base = ParagraphStart(i);
        const auto cells = static_cast<int32_t>(whole.cells.size());
        const int32_t lf = std::clamp(from - base, 0, cells);
        const int32_t lt = std::clamp(to - base, lf, cells);
        part.cells.assign(whole.cells.begin() + lf, whole.cells.begin() + lt);
        // The final paragraph end carries the tags of the last paragraph the
        // range reaches.
        VDict* paraTags = nullptr;
        // The first paragraph end at or behind the end of the range supplies the paragraph tags,
        // falling back on the last end taken.
        for (int32_t k = lt; k < cells && !paraTags; ++k)
            paraTags = whole.cells[static_cast<size_t>(k)].paraTags;
        if (!paraTags && cells > 0)
            paraTags = whole.cells.back().paraTags;
        // The added end repeats the character tags of the last copied cell. For an empty range it
        // takes those at the caret, which is how a caret's format travels in a copy without
        // characters.
        VDict* endTags = lt > lf ? whole.cells[static_cast<size_t>(lt - 1)].charTags
                                 : (lf < cells ? whole.cells[static_cast<size_t>(lf)].charTags : nullptr);
        part.cells.push_back(TStringCell{13, endTags, paraTags});
    }
    part.Store(*copy);
    return copy.Hand();
}

// One record only, so each call overwrites the last. It is read and written from outside through
// the tags handled in GetTag and PutTag. A negative start is used by the ruler edits and changes
// what TagState answers.
void TString::RecordEdit(int32_t start, int32_t inserted, int32_t removed) {
    editStart_ = start;
    editInserted_ = inserted;
    editRemoved_ = removed;
}

// Works as CopyRange does, but on the way exchanges spans of the range for other texts. This text
// stays unchanged. The splices must come in ascending order, with positions counted in this text
// and not in the result.
TString* TString::CopyRangeSpliced(int32_t start, int32_t length, const std::vector<Splice>& splices) const {
    const int32_t total = PositionCount();
    NewGuard<TString> copy(NewObject<TString>());
    TStringEditor part(*copy);
    part.cells.clear();
    if (total > 0) {
        const int32_t from = std::clamp(start, 0, total);
        const int32_t to = std::clamp(start + std::max(length, 0), from, total);
        int32_t i = 0;
        int32_t j = 0;
        FindParagraph(std::min(from, total - 1), &i, nullptr);
        FindParagraph(std::min(to, total - 1), &j, nullptr);
        TStringEditor whole(*this, i, j);
        const int32_t base = ParagraphStart(i);
        const auto cells = static_cast<int32_t>(whole.cells.size());
        const int32_t lf = std::clamp(from - base, 0, cells);
        const int32_t lt = std::clamp(to - base, lf, cells);
        int32_t at = lf;
        for (const Splice& splice : splices) {
            // Each splice is held between the end of the one before it and the end of the range,
            // so one that overlaps is cut short. In a range 0 to 10, a splice at 4 with length 2
            // gives cells 0 to 3, the new piece, then cells 6 to 9.
            const int32_t s0 = std::clamp(splice.position - base, at, lt);
            const int32_t s1 = std::clamp(s0 + std::max(splice.length, 0), s0, lt);
            part.cells.insert(part.cells.end(), whole.cells.begin() + at, whole.cells.begin() + s0);
            if (splice.text && splice.text->Count() > 0) {
                // The piece's own cells without its final paragraph end; its
                // tag sets are held until the copy is stored.
                TStringEditor piece(*splice.text);
                piece.cells.pop_back();
                VDict* spanTags = nullptr;
                // The span's format is taken over only when one and the same tag set covers all of
                // it. A span of mixed formats, or an empty one, leaves the piece its own tags.
                if (splice.takeSpanFormat && s1 > s0) {
                    spanTags = whole.cells[static_cast<size_t>(s0)].charTags;
                    for (int32_t k = s0 + 1; k < s1 && spanTags; ++k)
                        if (whole.cells[static_cast<size_t>(k)].charTags != spanTags)
                            spanTags = nullptr;
                }
                // Paragraph ends inside the piece keep their character tags; only the characters
                // are given the span's format.
                if (spanTags)
                    for (TStringCell& c : piece.cells)
                        if (!(c.c == 13 && c.paraTags))
                            c.charTags = spanTags;
                for (const TStringCell& c : piece.cells) {
                    if (c.charTags)
                        part.held.emplace_back(c.charTags);
                    if (c.paraTags)
                        part.held.emplace_back(c.paraTags);
                }
                part.cells.insert(part.cells.end(), piece.cells.begin(), piece.cells.end());
            }
            // Goes on behind the replaced span even when there was no text to put in, so a splice
            // without text simply deletes.
            at = s1;
        }
        part.cells.insert(part.cells.end(), whole.cells.begin() + at, whole.cells.begin() + lt);
        // The final paragraph end as CopyRange makes it.
        VDict* paraTags = nullptr;
        for (int32_t k = lt; k < cells && !paraTags; ++k)
            paraTags = whole.cells[static_cast<size_t>(k)].paraTags;
        if (!paraTags && cells > 0)
            paraTags = whole.cells.back().paraTags;
        // The last cell is asked for from the result and not from the range, since it may have
        // come from a piece put in.
        VDict* endTags = !part.cells.empty() ? part.cells.back().charTags
                                             : (lf < cells ? whole.cells[static_cast<size_t>(lf)].charTags : nullptr);
        part.cells.push_back(TStringCell{13, endTags, paraTags});
    }
    part.Store(*copy);
    return copy.Hand();
}

// Puts another text in place of a range, with its own formats (keep) or with the format found at
// the place. A null or empty source deletes the range. There are three ways through: the whole
// text taken from the source, an insertion made inside one paragraph, and the general way over
// cells. All of them leave an edit record.
void TString::Replace(int32_t position, int32_t length, const TString* other, bool keep) {
    const int32_t total = PositionCount();
    if (total <= 0)
        return;
    if (other && other->Count() == 0)
        other = nullptr;
    if (!other)
        keep = false;
    // The final paragraph end is outside the reach of a replacement, hence total - 1. The length
    // is cut to the total before it is added, so a huge length cannot overflow the sum.
    const int32_t from = std::clamp(position, 0, total - 1);
    const int32_t to = std::clamp(from + std::clamp(length, 0, total), from, total - 1);
    const int32_t n = to - from;
    // The count includes the source's final paragraph end, which is not inserted. Replacing 3 of
    // 10 positions by a source of 5 gives 10 - 3 + 5 - 1 = 11.
    const int32_t sourcePositions = other ? other->PositionCount() : 0;
    // The result has total - n + sourcePositions - 1 positions.
    if (other && sourcePositions + total - 2 - n > kMaxPositions - 1)
        Raise(kTooLong);

    // The whole text by the source's paragraphs, formats and all.
    if (keep && from == 0 && n >= total - 1) {
        // The source's cells replace all cells, final end included, so its last paragraph also
        // keeps its format. The sets are retained because the cells only borrow them.
        TStringEditor edit(*this);
        TStringEditor source(*other);
        for (const TStringCell& c : source.cells) {
            if (c.charTags)
                edit.held.emplace_back(c.charTags);
            if (c.paraTags)
                edit.held.emplace_back(c.paraTags);
        }
        edit.cells = std::move(source.cells);
        edit.Store(*this);
        // The source's final end took the place of the old one, so it does not count as inserted.
        RecordEdit(0, sourcePositions - 1, n);
        return;
    }

    TextRange range;
    FindRange(from, n, &range);
    const int32_t i = range.startPara;
    const int32_t j = range.endPara;
    const int32_t a = range.startOffset;
    const int32_t b = range.endOffset;
    Paragraph* first = ParagraphAt(i);
    Paragraph* last = ParagraphAt(j);
    VDict* firstTags = first->GetTags();
    VDict* lastTags = last->GetTags();
    const bool firstEmpty = first->Length() == 0;

    // Text without a paragraph break, keeping its formats, put into a
    // paragraph with characters: the paragraph is edited in place instead of
    // made anew from cells (appending run after run, as the readers do,
    // stays linear in the paragraph's length).
    if (keep && n == 0 && i == j && !firstEmpty && other->Count() == 1) {
        const Paragraph* source = other->ParagraphAt(0);
        const int32_t localAt = from - ParagraphStart(i);
        if (source->Length() > 0 && source->Length() <= kMaxPositions) {
            OPtr<Paragraph> edited(first->WithInsertion(localAt, *source));
            // WithInsertion answers a new paragraph, so another text sharing the old one is not
            // affected. A null answer means this short way is not open and the general one below
            // is used.
            if (edited) {
                SetAt(i, edited.get());
                MarkStartsStale();
                RecordEdit(from, source->Length(), 0);
                return;
            }
        }
    }

    // Only the paragraphs the range touches become cells; the others stay as they are and may go
    // on being shared.
    TStringEditor edit(*this, i, j);
    const int32_t localFrom = from - ParagraphStart(i);
    const int32_t localTo = localFrom + n;
    // The format at the place of insertion, for text that does not keep its
    // own.
    VDict* placeTags = edit.cells[static_cast<size_t>(localFrom)].charTags;

    std::vector<TStringCell> inserted;
    std::vector<VDict*> sourceParaTags;  // of every source paragraph
    VDict* otherEndTags = nullptr;
    if (other) {
        TStringEditor add(*other);
        // Read before the next line removes this cell, as it is the one that holds the format of
        // an empty source.
        otherEndTags = add.cells.back().charTags;
        add.cells.pop_back();  // its final paragraph end
        inserted = std::move(add.cells);
        // The tags of the last source paragraph are collected as well, although its end cell is
        // gone. The number of breaks is therefore one less than the size of this list: a source of
        // two paragraphs brings one break.
        for (int32_t k = 0; k < other->Count(); ++k)
            sourceParaTags.push_back(other->ParagraphAt(k)->GetTags());
        for (TStringCell& c : inserted) {
            if (!keep)
                c.charTags = placeTags;
            if (c.charTags)
                edit.held.emplace_back(c.charTags);
        }
        for (VDict* tags : sourceParaTags)
            if (tags)
                edit.held.emplace_back(tags);
    }
    const auto breaks = static_cast<int32_t>(sourceParaTags.empty() ? 0 : sourceParaTags.size() - 1);
    // The characters after the last source break (the last result
    // paragraph's own text before what follows the range).
    int32_t lastPieceLength = 0;
    // Counts back to the last paragraph end put in. For the paragraphs "x" and "yz" the result is
    // 2; without a break it is the whole inserted length.
    for (auto it = inserted.rbegin(); it != inserted.rend() && !(it->c == 13 && it->paraTags); ++it)
        ++lastPieceLength;

    // What is left of the range's paragraphs after it, and whether any is.
    bool tail = false;
    // Inside one paragraph something can follow only when the source brings a break to split it,
    // and then either characters remain behind the range or a keeping insertion stands at the very
    // start. Over several paragraphs it is enough that the last one has characters left.
    if (i == j)
        tail = breaks > 0 && ((a == 0 && b == 0 && keep) || b < first->Length());
    else
        tail = b < last->Length();

    // The result paragraphs R0 ... Rk take these formats: R0 the first
    // paragraph's unless the source's first paragraph takes its place, the
    // middle ones the source's (keep) or the first paragraph's, the last one
    // the source's last, or what follows the range when the source's last
    // paragraph is empty and something follows.
    std::vector<VDict*> formats(static_cast<size_t>(breaks + 1), firstTags);
    // True where nothing of the first paragraph remains in front of the source: an empty paragraph
    // is filled, a source with breaks goes in at a paragraph's start, or the range begins at a
    // paragraph's start and runs into a later one. In other cases the first paragraph keeps its
    // format.
    const bool sourceFirstTakesPlace =
        keep && ((i == j && breaks == 0 && firstEmpty) || (i == j && breaks > 0 && a == 0 && b == 0) ||
                 (i < j && a == 0));
    if (sourceFirstTakesPlace)
        formats[0] = sourceParaTags[0];
    for (int32_t k = 1; k <= breaks; ++k)
        formats[static_cast<size_t>(k)] = keep ? sourceParaTags[static_cast<size_t>(k)] : firstTags;
    // The length of the last result paragraph without what follows the range. With breaks, only
    // the text after the last one counts. Without, the characters kept in front are added: 4 kept
    // and 3 inserted make 7.
    const int32_t lastResultLength =
        breaks > 0 ? lastPieceLength
                   : (sourceFirstTakesPlace ? lastPieceLength : a + lastPieceLength);
    // The last result paragraph then consists only of old text and should look as before. Putting
    // "x" with a paragraph break before "abc" leaves "abc" its own format.
    if (tail && lastResultLength == 0 && (breaks > 0 || i < j))
        formats.back() = i == j ? firstTags : lastTags;

    edit.cells.erase(edit.cells.begin() + localFrom, edit.cells.begin() + localTo);
    edit.cells.insert(edit.cells.begin() + localFrom, inserted.begin(), inserted.end());
    // A paragraph whose characters an empty text replaces keeps the
    // character tags of that text's end, as an empty paragraph keeps its
    // own: the copy of an empty range carries the tags at the caret, so
    // undoing an insertion into an empty paragraph gives back its tags
    // (the end of a paragraph with characters reads those of the last).
    // The source's empty paragraph taking an empty one's place does the
    // same.
    if (keep && otherEndTags && inserted.empty() && (n > 0 || firstEmpty)) {
        TStringCell& end = edit.cells[static_cast<size_t>(localFrom)];
        // The cell at the place is a paragraph end; if the cell before it is one too, or there is
        // none, the paragraph is empty.
        const bool startsParagraph =
            localFrom == 0 || (edit.cells[static_cast<size_t>(localFrom - 1)].c == 13 &&
                               edit.cells[static_cast<size_t>(localFrom - 1)].paraTags != TStringEditor::kNotEnd);
        if (end.c == 13 && end.paraTags != TStringEditor::kNotEnd && startsParagraph) {
            edit.held.emplace_back(otherEndTags);
            end.charTags = otherEndTags;
        }
    }
    // The paragraph ends of the edited paragraphs, in order, take the
    // formats.
    size_t next = 0;
    // The erase took the ends inside the range and the source brought its own, so one end is left
    // for each entry of the format list, and they are matched in order.
    for (TStringCell& cell : edit.cells)
        if (cell.c == 13 && cell.paraTags != TStringEditor::kNotEnd && next < formats.size())
            cell.paraTags = formats[next++];
    // A source that ends with a paragraph break, put over a range up to the
    // end of the text, leaves no empty paragraph behind it.
    const int32_t resultLast = i + breaks;
    int32_t insertedCount = static_cast<int32_t>(inserted.size());
    if (other && !tail && (breaks > 0 || i < j) && resultLast > 0 && j == Count() - 1 && n > 0 &&
        lastResultLength == 0 && !edit.cells.empty()) {
        // The dropped cell is the end of the empty last paragraph, and the record is lowered by
        // that one position. The condition that the last result index is above 0 keeps a text from
        // losing its only paragraph.
        edit.cells.pop_back();
        --insertedCount;
    }
    edit.Store(*this);
    RecordEdit(from, insertedCount, n);
}

// Changes tags over a range, either by one request built from kind and value or by a callback
// asked once per tag set. False means that nothing was changed, because the range is empty or the
// request could not be built. The result may hold paragraph tags too; those go to whole
// paragraphs.
bool TString::ApplyToRange(int32_t start, int32_t length, Object* value, int32_t kind, TagCallback callback,
                           Object* block) {
    using namespace tstring_detail;
    OPtr<VDict> request;
    if (!callback) {
        request = BuildAttrTags(kind, value);
        if (!request)
            return false;
    }
    TStringEditor edit(*this);
    const auto total = static_cast<int32_t>(edit.cells.size());
    const int32_t from = std::clamp(start, 0, total);
    const int32_t to = std::clamp(start + std::max(length, 0), from, total);
    if (to <= from)
        return false;
    // Keyed by the old set, so the merge is done once per set and not once per character. Cells
    // that shared a set share the new one as well, which lets Store keep them in one run.
    std::map<VDict*, VDict*> madeFor;  // run tags -> new character tags
    OPtr<VDict> paragraphPart(NewTagSet());
    for (int32_t i = from; i < to; ++i) {
        TStringCell& cell = edit.cells[static_cast<size_t>(i)];
        auto it = madeFor.find(cell.charTags);
        if (it == madeFor.end()) {
            OPtr<VDict> merged;
            if (callback) {
                // The callback's tags change a copy of the run's own.
                OPtr<VDict> result(callback(cell.charTags, block));
                merged = CloneTags(cell.charTags);
                MergeTags(merged.get(), result.get());
            } else {
                merged = CloneTags(cell.charTags);
                MergeTags(merged.get(), request.get());
            }
            OPtr<VDict> character(NewTagSet());
            SplitTags(merged.get(), paragraphPart.get(), character.get());
            // The cells and the map hold bare pointers; this list is what keeps the new set alive
            // until Store.
            edit.held.push_back(character);
            it = madeFor.emplace(cell.charTags, character.get()).first;
        }
        cell.charTags = it->second;
    }
    if (paragraphPart->TagCount() > 0) {
        // Every paragraph the range touches takes the paragraph tags.
        for (int32_t i = from; i < total; ++i) {
            TStringCell& cell = edit.cells[static_cast<size_t>(i)];
            if (cell.c != 13 || !cell.paraTags)
                continue;
            OPtr<VDict> tags(CloneTags(cell.paraTags));
            MergeTags(tags.get(), paragraphPart.get());
            edit.held.push_back(tags);
            cell.paraTags = tags.get();
            // The walk does not stop at the end of the range, which usually lies inside a
            // paragraph. The first paragraph end at or behind it is the last one changed.
            if (i >= to)
                break;
        }
    }
    int32_t s = 0, n = 0;
    // Only tags have changed, so the positions read here still name the same characters after
    // Store. They are set again only if there was a selection.
    const bool had = GetSelection(&s, &n);
    edit.Store(*this);
    if (had)
        SetSelection(s, n);
    editStart_ = from;
    editInserted_ = to - from;
    editRemoved_ = to - from;
    return true;
}

// The answer does not tell success. True means the range lay within one paragraph and the edit
// record describes it; false over several paragraphs means the tags were applied all the same, but
// the record was put back. An empty text answers false as well.
bool TString::RestyleRange(int32_t position, int32_t length, Object* container, int32_t selector, Object* value,
                           TagCallback callback) {
    if (Count() == 0)
        return false;
    TextRange range;
    FindRange(std::max(position, 0), std::max(length, 0), &range);
    const int32_t start = range.start;
    const int32_t count = range.end - range.start;
    // ApplyToRange writes its own record, so the previous one is saved for the case of several
    // paragraphs.
    const int32_t before[3] = {editStart_, editInserted_, editRemoved_};
    const bool applied = ApplyToRange(start, count, value, selector, callback, container);
    if (range.startPara != range.endPara) {
        // The record stays as it was.
        RecordEdit(before[0], before[1], before[2]);
        MarkStartsStale();
        return false;
    }
    if (applied) {
        RecordEdit(start, count, count);
    } else {
        // Nothing was applied, yet the record still names the whole paragraph with its end as
        // changed.
        const int32_t paragraphStart = ParagraphStart(range.startPara);
        const int32_t paragraphLength = ParagraphAt(range.startPara)->Length() + 1;
        RecordEdit(paragraphStart, paragraphLength, paragraphLength);
    }
    MarkStartsStale();
    return true;
}

// Works on clones paragraph by paragraph, so character and run changes stay out of texts that
// share them. An unknown kind, an empty range or an empty text does nothing.
void TString::ChangeCase(int32_t start, int32_t length, int32_t kind) {
    using namespace tstring_detail;
    if (Count() == 0 || length <= 0 || kind < blok::kUpper || kind > blok::kSentence)
        return;
    TextRange range;
    FindRange(start, length, &range);
    // A range that ends right at a paragraph's start stops in the one
    // before.
    if (range.endPara > range.startPara && range.endOffset == 0) {
        --range.endPara;
        range.endOffset = ParagraphAt(range.endPara)->Length();
    }
    // Turns the 16.16 share back into a whole percentage, rounded by the added half: 49152 * 100 /
    // 65536 gives 75.
    const auto percent = static_cast<int32_t>((SmallCapsShare() * 100 + kFixedOne / 2) / kFixedOne);
    int32_t s = 0, n = 0;
    const bool had = GetSelection(&s, &n);
    for (int32_t i = range.startPara; i <= range.endPara; ++i) {
        Paragraph* p = ParagraphAt(i);
        const int32_t from = i == range.startPara ? range.startOffset : 0;
        const int32_t to = i == range.endPara ? std::min(range.endOffset, p->Length()) : p->Length();
        // A paragraph with nothing to change in the range is not cloned and stays shared.
        if (to > from)
            CloneInPlace(i)->ChangeCase(from, to - from, kind, percent);
    }
    if (had)
        SetSelection(s, n);
    RecordEdit(range.start, range.end - range.start, range.end - range.start);
}

// The mask chooses what is written: 1 the first-line indent, 2 the left indent, 4 the right
// indent, 8 the tab table. A mask of 5 sets the first and right indents and leaves the left indent
// and the tabs of each paragraph alone.
void TString::EditRulerSettings(int32_t start, int32_t length, const RulerEditValues& values) {
    TStringEditor edit(*this);
    const auto total = static_cast<int32_t>(edit.cells.size());
    const int32_t from = std::clamp(start, 0, std::max(total - 1, 0));
    const int32_t to = std::clamp(start + std::max(length, 0), from, std::max(total - 1, 0));
    // The paragraph ends from the one of the paragraph holding `from` to the
    // one of the paragraph holding `to`.
    for (int32_t i = from; i < total; ++i) {
        TStringCell& cell = edit.cells[static_cast<size_t>(i)];
        if (cell.c != 13 || !cell.paraTags)
            continue;
        // The set may belong to other paragraphs or copies too, so a clone is changed and put in
        // the cell.
        OPtr<VDict> tags(CloneTags(cell.paraTags));
        if (values.mask & 1)
            PutTagFixed(tags.get(), tag::kFirstIndent, values.firstIndent);
        if (values.mask & 2)
            PutTagFixed(tags.get(), tag::kLeftIndent, values.leftIndent);
        if (values.mask & 4)
            PutTagFixed(tags.get(), tag::kRightIndent, values.rightIndent);
        if (values.mask & 8)
            PutTagObject(tags.get(), tag::kTabTable, values.tabs);
        edit.held.push_back(tags);
        cell.paraTags = tags.get();
        if (i >= to)
            break;
    }
    int32_t s = 0, n = 0;
    const bool had = GetSelection(&s, &n);
    edit.Store(*this);
    if (had)
        SetSelection(s, n);
    // A ruler edit is flagged on its own and recorded with a negative start, which sets it apart
    // from an edit at a real position.
    rulerEdit_ = true;
    editStart_ = -1;
    editInserted_ = 32000;
    editRemoved_ = 0;
}

// Applies to all paragraphs whatever the selection, which is kept. The edit record is left as it
// was.
void TString::SetParagraphAlignment(int32_t value) {
    TStringEditor edit(*this);
    for (TStringCell& cell : edit.cells) {
        if (cell.c != 13 || !cell.paraTags)
            continue;
        OPtr<VDict> tags(CloneTags(cell.paraTags));
        PutTagInt(tags.get(), tag::kAlignment, value);
        edit.held.push_back(tags);
        cell.paraTags = tags.get();
    }
    int32_t s = 0, n = 0;
    const bool had = GetSelection(&s, &n);
    edit.Store(*this);
    if (had)
        SetSelection(s, n);
}

// ---- Paragraph edits in place (each paragraph cloned first)

Paragraph* TString::CloneInPlace(int32_t index) {
    // Copy before change: paragraphs can be shared between texts, so one is replaced by its clone
    // before it is edited. The answer is held by this list and is good until the paragraph is
    // replaced again; pointers to the former paragraph should not be used any more.
    Paragraph* p = ParagraphAt(index);
    if (!p)
        return nullptr;
    // The clone has the same length, so a start that belongs to this text is still right and no
    // rebuild is needed. A start written by another text is worthless here and becomes -1.
    const int32_t start = p->GetOwner() == this ? p->GetStart() : -1;
    OPtr<Paragraph> copy(static_cast<Paragraph*>(p->Clone()));
    SetAt(index, copy.get());
    copy->SetPosition(start, this);
    if (start < 0)
        MarkStartsStale();
    return copy.get();
}

namespace tstring_detail {

// Switches for the whole process with no count of nested uses: the last value set holds for
// everyone until it is set again.
bool gImportingRtfRtl = false;
bool gExportingRtfRtl = false;

// The mirrored partner of a bracket, or 0.
char16_t MirroredBracket(char16_t c) {
    switch (c) {
    case u'(': return u')';
    case u')': return u'(';
    case u'[': return u']';
    case u']': return u'[';
    case u'{': return u'}';
    case u'}': return u'{';
    case u'<': return u'>';
    case u'>': return u'<';
    case u'\u00AB': return u'\u00BB';
    case u'\u00BB': return u'\u00AB';
    default: return 0;
    }
}

}  // namespace tstring_detail

bool IsImportingRtfRtl() { return tstring_detail::gImportingRtfRtl; }
void SetImportingRtfRtl(bool on) { tstring_detail::gImportingRtfRtl = on; }
bool IsExportingRtfRtl() { return tstring_detail::gExportingRtfRtl; }
void SetExportingRtfRtl(bool on) { tstring_detail::gExportingRtfRtl = on; }

// Acts only while the export flag is set and in the right-to-left edition. One character is
// exchanged for one, so positions and runs are unaffected. Mirroring is its own inverse: a second
// call brings the original brackets back.
void TString::MirrorRtlBrackets() {
    if (!IsExportingRtfRtl() || !IsRightToLeftEdition())
        return;
    for (int32_t i = 0; i < Count(); ++i) {
        Paragraph* p = ParagraphAt(i);
        const std::u16string& chars = p->Chars();
        const auto& runs = p->Runs();
        for (size_t r = 0; r < runs.size(); ++r) {
            auto* font = runs[r].tags ? ObjectCast<KVXFont>(GetTagObject(runs[r].tags.get(), tag::kFont)) : nullptr;
            if (!font || !font->IsRightToLeft())
                continue;
            const int32_t from = runs[r].start;
            // A run reaches to the next one's start, the last one to the paragraph's end.
            const int32_t to = r + 1 < runs.size() ? runs[r + 1].start : p->Length();
            for (int32_t k = from; k < to && k < static_cast<int32_t>(chars.size()); ++k)
                if (const char16_t m = tstring_detail::MirroredBracket(chars[static_cast<size_t>(k)]))
                    p->SetCharAt(k, m);
        }
    }
}

// Does the same bookkeeping as CloneInPlace, but the clone is made for changes to the runs between
// from and to.
Paragraph* TString::CloneInPlaceForRange(int32_t index, int32_t from, int32_t to) {
    Paragraph* p = ParagraphAt(index);
    if (!p)
        return nullptr;
    const int32_t start = p->GetOwner() == this ? p->GetStart() : -1;
    OPtr<Paragraph> copy(p->CloneForRunsIn(from, to));
    SetAt(index, copy.get());
    copy->SetPosition(start, this);
    if (start < 0)
        MarkStartsStale();
    return copy.get();
}

// Finds the paragraphs an operation touches, with the selection taking part. Both outputs must be
// given. They are ordered, and valid indices unless the text is empty.
void TString::AffectedParagraphs(int32_t position, int32_t count, int32_t* first, int32_t* last) const {
    int32_t from = 0;
    int32_t to = 0;
    int32_t selStart = 0;
    int32_t selLength = 0;
    if (GetSelection(&selStart, &selLength)) {
        // With a selection the given position is taken one lower and the span is cut to the
        // selection. For a selection from 10 to 20, position 13 and count 4 give 12 to 16. Without
        // a selection, position and count are used as they come.
        from = std::max(selStart, position - 1);
        to = std::min(selStart + selLength, position - 1 + std::max(count, 1));
    } else {
        from = position;
        to = position + std::max(count, 1);
    }
    to = std::max(to, from);
    FindParagraph(std::max(from, 0), first, nullptr);
    if (!FindParagraph(to, last, nullptr))
        *last = Count() - 1;
    *first = std::clamp(*first, 0, std::max(Count() - 1, 0));
    *last = std::clamp(*last, *first, std::max(Count() - 1, 0));
}

void TString::ApplyTags(int32_t position, int32_t length, VDict* paragraphTags, VDict* characterTags, bool flag) {
    if (length <= 0 && characterTags) {
        // An empty range has no character to take tags; only the kerning value is used, for the
        // gap before the position.
        SetKernAt(position, GetTagFixed(characterTags, tag::kRangeKern));
        return;
    }
    if (Count() == 0 || (!paragraphTags && !characterTags))
        return;
    TextRange range;
    FindRange(position, std::max(length, 0), &range);
    // A range that ends where a paragraph starts holds nothing of it.
    if (range.endPara > range.startPara && range.endOffset == 0) {
        // The end offset is opened to the whole paragraph, so the paragraph end in the range takes
        // the tags as well.
        --range.endPara;
        range.endOffset = kParagraphEnd;
    }
    for (int32_t i = range.startPara; i <= range.endPara; ++i) {
        const int32_t from = i == range.startPara ? range.startOffset : 0;
        const int32_t to = i == range.endPara ? range.endOffset : kParagraphEnd;
        // Only the runs the character tags reach are edited.
        const int32_t length = ParagraphAt(i)->Length();
        Paragraph* p = characterTags
                           ? CloneInPlaceForRange(i, std::clamp(from, 0, length), std::clamp(to, 0, length))
                           : CloneInPlace(i);
        if (paragraphTags) {
            // Merged into a clone, as the set may be in use by other paragraphs.
            OPtr<VDict> merged(CloneTags(p->GetTags()));
            MergeTags(merged.get(), paragraphTags);
            p->SetFormat(merged.get(), nullptr);
        }
        if (characterTags)
            p->ApplyCharTags(characterTags, from, std::max(to - from, 0), flag);
    }
    RecordEdit(range.start, range.end - range.start, range.end - range.start);
}

namespace tstring_detail {

// The change a paragraph-by-paragraph tag change hands to every paragraph
// (the paragraphs' transformer takes no context of its own).
thread_local VDict* tPendingTagChange = nullptr;

// A fresh set is answered each time, so the receiver never holds the pending change itself.
// Without one the set is empty and changes nothing.
VDict* PendingTagChange(VDict* /*tags*/, Object* /*block*/) {
    return tPendingTagChange ? CloneTags(tPendingTagChange) : NewTagSet();
}

}  // namespace tstring_detail

// Lets each paragraph of the range carry out the change on its clone. All of them are worked
// through even if one answers false; the result then is false as a whole. An empty text or a
// missing change counts as done.
bool TString::ApplyTagChange(int32_t position, int32_t length, VDict* change, int32_t part, bool force) {
    using namespace tstring_detail;
    if (Count() == 0 || !change)
        return true;
    TextRange range;
    FindRange(position, std::max(length, 0), &range);
    if (range.endPara > range.startPara && range.endOffset == 0) {
        --range.endPara;
        range.endOffset = kParagraphEnd;
    }
    // Taken before the change, because removed soft hyphens make the text shorter and these
    // numbers can no longer be read afterwards.
    const int32_t totalBefore = PositionCount();
    const int32_t paragraphsFrom = ParagraphStart(range.startPara);
    const int32_t paragraphsTo = ParagraphStart(range.endPara) + ParagraphAt(range.endPara)->Length() + 1;
    // The outer value is put back on both ways out. A nested call thus leaves its caller's change
    // in force, and no pointer to a finished change stays behind after an exception.
    VDict* const outer = tPendingTagChange;
    tPendingTagChange = change;
    bool composed = true;
    try {
        for (int32_t i = range.startPara; i <= range.endPara; ++i) {
            const int32_t from = i == range.startPara ? range.startOffset : 0;
            const int32_t to = i == range.endPara ? range.endOffset : kParagraphEnd;
            if (!CloneInPlace(i)->ApplyTagChange(from, std::max(to - from, 0), nullptr, 0, PendingTagChange, part,
                                                 force))
                composed = false;
        }
    } catch (...) {
        tPendingTagChange = outer;
        throw;
    }
    tPendingTagChange = outer;
    // Soft hyphens removed shorten the text: the paragraph starts move.
    MarkStartsStale();
    // When soft hyphens went, the whole paragraphs are recorded, since the removed places may lie
    // anywhere in them. For paragraphs from 20 to 60 and two hyphens gone, the record is start 20,
    // inserted 38, removed 40.
    if (const int32_t removed = totalBefore - PositionCount(); removed > 0)
        RecordEdit(paragraphsFrom, paragraphsTo - paragraphsFrom - removed, paragraphsTo - paragraphsFrom);
    else
        RecordEdit(range.start, range.end - range.start, range.end - range.start);
    return composed;
}

void TString::SetKernAt(int32_t position, Fixed amount) {
    int32_t index = 0;
    int32_t offset = 0;
    // Kerning belongs to the gap before a character, so at the start of a paragraph there is
    // nothing to set. The paragraph is cloned only after this test.
    if (!FindParagraph(position, &index, &offset) || offset <= 0)
        return;
    CloneInPlace(index)->SetManualKernBefore(offset, amount);
}

void TString::PutParaTag(TagId id, const TagValue* value, int32_t position, int32_t count) {
    if (Count() == 0 || !value)
        return;
    // The paragraphs holding the positions [position, position + count),
    // at least the one holding position, whatever the selection: a caller
    // names the paragraphs it means.
    int32_t first = 0;
    int32_t last = 0;
    FindParagraph(std::max(position, 0), &first, nullptr);
    // The last position of the range is looked up, not the one behind it. Position 0 and count 3
    // in "ab" and "c" end at position 2, which is still the first paragraph.
    if (!FindParagraph(std::max(position, 0) + std::max(count, 1) - 1, &last, nullptr))
        last = Count() - 1;
    first = std::clamp(first, 0, Count() - 1);
    last = std::clamp(last, first, Count() - 1);
    for (int32_t i = first; i <= last; ++i) {
        Paragraph* p = CloneInPlace(i);
        if (VDict* tags = p->GetTags())
            tags->PutTag(id, value);
    }
}

// Leaves the edit record alone. A paragraph the range reaches only at its very start has nothing
// inside the range and is not cloned.
void TString::ApplyCharTagsBetween(VDict* tags, int32_t from, int32_t to) {
    if (!tags || Count() == 0 || to <= from)
        return;
    TextRange range;
    FindRange(from, to - from, &range);
    for (int32_t i = range.startPara; i <= range.endPara; ++i) {
        const int32_t a = i == range.startPara ? range.startOffset : 0;
        const int32_t b = i == range.endPara ? range.endOffset : kParagraphEnd / 2;
        if (b > a)
            CloneInPlace(i)->ApplyCharTags(tags, a, b - a, false);
    }
}

namespace tstring_detail {

// Whether a paragraph names the style: its 801 equals the style's, compared
// as objects (a name read back from a file is an equal object, not the same
// one).
bool NamesStyle(const Paragraph* paragraph, const Object* style) {
    Object* own = GetTagObject(paragraph->GetTags(), tag::kStyleName);
    return own && (own == style || CompareObjects(own, style) == 0);
}

}  // namespace tstring_detail

// The style is known by its name tag. An object without one is used by no paragraph.
bool TString::UsesStyle(const Object* styled) const {
    Object* style = styled ? GetTagObject(styled, tag::kStyleName) : nullptr;
    if (!style)
        return false;
    for (int32_t i = 0; i < Count(); ++i)
        if (tstring_detail::NamesStyle(ParagraphAt(i), style))
            return true;
    return false;
}

void TString::ReplaceStyle(const Object* styled, Object* oldSet, Object* newSet) {
    Object* style = styled ? GetTagObject(styled, tag::kStyleName) : nullptr;
    if (!style)
        return;
    // The name is held while the paragraphs' tags change: it may be the one
    // a paragraph gives up.
    OPtr<Object> keep(style);
    // Only paragraphs that name the style are cloned and changed; the others stay shared.
    for (int32_t i = 0; i < Count(); ++i)
        if (tstring_detail::NamesStyle(ParagraphAt(i), style))
            CloneInPlace(i)->ReplaceTagValue(oldSet, newSet);
}

// ---- Ruler

namespace tstring_detail {

// A leader as the ruler reads it: 0xFFFF and 255 stand for none (-1).
int32_t LeaderValue(char16_t stored) {
    return stored == 0xFFFF || stored == 255 ? -1 : stored;
}

}  // namespace tstring_detail

// The edit goes into the copy that the command holds, and this text keeps its settings. Without
// such a copy the answer is null and nothing has changed.
TString* TString::EditRuler(AssocCmd* command, int32_t position, int32_t count, int32_t operation, Fixed from,
                            Fixed to, int32_t kind, int32_t leader) {
    TString* copy = TextCopyIn(command, this);
    if (copy)
        copy->EditRulerHere(position, count, operation, from, to, kind, leader);
    return copy;
}

// Works out the new settings on the first affected paragraph and then gives them to the others.
// These therefore lose their own tabs and indents and all end up alike.
void TString::EditRulerHere(int32_t position, int32_t count, int32_t operation, Fixed from, Fixed to, int32_t kind,
                            int32_t leader) {
    using namespace tstring_detail;
    rulerEdit_ = true;
    if (Count() == 0)
        return;
    int32_t first = 0;
    int32_t last = 0;
    AffectedParagraphs(position, count, &first, &last);
    Paragraph* p = CloneInPlace(first);
    VDict* tags = p->GetTags();
    if (!tags)
        return;
    if (operation >= 0 && operation <= 4) {
        auto* oldTable = ObjectCast<TabTable>(GetTagObject(tags, tag::kTabTable));
        // An existing table is cloned, since paragraphs may share it; a paragraph without one
        // starts from a new table. The leaders form a string that runs parallel to the stops, so
        // both have to go through the same move.
        OPtr<TabTable> table(oldTable ? static_cast<TabTable*>(oldTable->Clone()) : NewTabTable());
        std::u16string leaders;
        if (auto* marks = ObjectCast<UString>(GetTagObject(tags, tag::kTabMarks)))
            leaders = std::u16string(marks->GetWText());
        MoveTabWithLeader(*table, leaders, kind >= 1 && kind <= 4 ? kind : 0, from, to, leader);
        OPtr<UString> marks(NewUString());
        marks->SetChars(leaders);
        PutTagObject(tags, tag::kTabTable, table.get());
        PutTagObject(tags, tag::kTabMarks, marks.get());
    } else if (operation == ruler_op::kFirstIndent) {
        // The first-line indent is stored relative to the left indent. A marker dropped at 50 over
        // a left indent of 30 is stored as 20.
        PutTagFixed(tags, tag::kFirstIndent, to - GetTagFixed(tags, tag::kLeftIndent));
    } else if (operation == ruler_op::kLeftIndent || operation == ruler_op::kLeftIndentAlone) {
        // Keeps the first line from starting left of the edge: with a first-line indent of -40,
        // moving the left indent to 30 raises it to -30.
        PutTagFixed(tags, tag::kFirstIndent, std::max(GetTagFixed(tags, tag::kFirstIndent), -to));
        PutTagFixed(tags, tag::kLeftIndent, to);
    } else if (operation == ruler_op::kRightIndent) {
        // The right indent is measured from the other side, so moving the marker left makes it
        // larger. From 200 to 180 turns an indent of 10 into 30.
        PutTagFixed(tags, tag::kRightIndent, GetTagFixed(tags, tag::kRightIndent) + from - to);
    }
    // The further paragraphs take the first one's settings, tab table and
    // leaders as copies of their own.
    for (int32_t i = first + 1; i <= last; ++i) {
        VDict* other = CloneInPlace(i)->GetTags();
        if (!other)
            continue;
        if (auto* table = ObjectCast<TabTable>(GetTagObject(tags, tag::kTabTable))) {
            OPtr<TabTable> own(static_cast<TabTable*>(table->Clone()));
            PutTagObject(other, tag::kTabTable, own.get());
        }
        if (auto* marks = ObjectCast<UString>(GetTagObject(tags, tag::kTabMarks))) {
            OPtr<UString> own(NewUString());
            own->SetChars(marks->GetWText());
            PutTagObject(other, tag::kTabMarks, own.get());
        }
        for (TagId id : {tag::kFirstIndent, tag::kRightIndent, tag::kLeftIndent})
            PutTagFixed(other, id, GetTagFixed(tags, id));
    }
    RecordEdit(-1, kParagraphEnd, 0);
}

// Tells which tab stop lies at a ruler position. False means no stop there, and both outputs are
// then 0.
bool TString::TabAt(Fixed position, int32_t* kind, int32_t* leader) const {
    using namespace tstring_detail;
    *kind = 0;
    *leader = 0;
    // The paragraph at the start of the selection is asked, or the first one of the text when
    // nothing is selected.
    int32_t index = 0;
    int32_t start = 0;
    int32_t length = 0;
    if (GetSelection(&start, &length))
        FindParagraph(start, &index, nullptr);
    Paragraph* p = ParagraphAt(index);
    VDict* tags = p ? p->GetTags() : nullptr;
    auto* table = ObjectCast<TabTable>(GetTagObject(tags, tag::kTabTable));
    if (!table)
        return false;
    const int32_t found = table->FindTabKind(position);
    if (found == TabTable::kNoStop)
        return false;
    *kind = found;
    if (auto* marks = ObjectCast<UString>(GetTagObject(tags, tag::kTabMarks))) {
        // Leaders lie in the string at the index of their stop. A string shorter than the table
        // leaves the leader at 0, while a stored "none" comes out as -1.
        const int32_t at = table->TabIndexAt(position);
        const std::u16string_view chars = marks->GetWText();
        if (at >= 0 && at < static_cast<int32_t>(chars.size()))
            *leader = LeaderValue(chars[static_cast<size_t>(at)]);
    }
    return true;
}

// Takes the part of the right indent that all paragraphs with one have in common out of them and
// answers it. Indents of 10 and 25 become 0 and 15, with 10 as the answer. Paragraphs without the
// tag have no say and are not changed.
Fixed TString::TakeCommonRightIndent() {
    bool any = false;
    Fixed smallest = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        VDict* tags = ParagraphAt(i)->GetTags();
        if (!tags || !HasTag(tags, tag::kRightIndent))
            continue;
        const Fixed v = GetTagFixed(tags, tag::kRightIndent);
        smallest = any ? std::min(smallest, v) : v;
        any = true;
    }
    // A smallest indent of zero or less leaves nothing to take out, and no paragraph is cloned.
    if (!any || smallest <= 0)
        return 0;
    // Paragraphs may share tag sets (with each other and with copies):
    // each is made this text's own first.
    for (int32_t i = 0; i < Count(); ++i) {
        VDict* tags = ParagraphAt(i)->GetTags();
        if (!tags || !HasTag(tags, tag::kRightIndent))
            continue;
        VDict* own = CloneInPlace(i)->GetTags();
        PutTagFixed(own, tag::kRightIndent, GetTagFixed(own, tag::kRightIndent) - smallest);
    }
    return smallest;
}

// ---- Reading the text out

int32_t TString::GetText8(char* buffer, int32_t position, int32_t count, int32_t room) const {
    // Position and count are in text positions while the answer is in bytes, and a paragraph end
    // makes two bytes, CR and LF. With a null buffer the bytes are only counted, so a caller can
    // ask for the size first.
    std::u16string chars(static_cast<size_t>(std::max(count, 0)), u'\0');
    const int32_t n = GetChars(chars.data(), position, count);
    int32_t written = 0;
    for (int32_t k = 0; k < n; ++k) {
        const char16_t c = chars[static_cast<size_t>(k)];
        if (c == 13) {
            if (buffer && written + 2 > room)
                continue;
            if (buffer) {
                buffer[written] = '\r';
                buffer[written + 1] = '\n';
            }
            written += 2;
            continue;
        }
        if (buffer && written + 1 > room)
            break;
        if (buffer) {
            uint8_t byte = 0;
            WCharsToBytes(&c, &byte, 1);
            buffer[written] = static_cast<char>(byte);
        }
        ++written;
    }
    return written;
}

int32_t TString::GetText16(char16_t* buffer, int32_t position, int32_t count) const {
    return buffer ? GetChars(buffer, position, count) : 0;
}

// Separators stand between paragraphs, not behind the last one. Paragraphs "a" and "b" give a, CR,
// LF, b, and with cr13 a second CR in front of the pair. Soft hyphens are passed on here.
std::string TString::GetTextHandle8(bool terminator, bool cr13) const {
    std::string out;
    for (int32_t i = 0; i < Count(); ++i) {
        if (i > 0) {
            if (cr13)
                out.push_back('\r');
            out += "\r\n";
        }
        out += WCharsToBytes(ParagraphAt(i)->Chars());
    }
    if (terminator)
        out.push_back('\0');
    return out;
}

// Soft hyphens (173) are left out and a single 13 separates paragraphs. Offsets in the result
// therefore do not match text positions once a soft hyphen was dropped.
std::u16string TString::GetTextHandle16() const {
    std::u16string out;
    for (int32_t i = 0; i < Count(); ++i) {
        if (i > 0)
            out.push_back(13);
        for (char16_t c : ParagraphAt(i)->Chars())
            if (c != 173)
                out.push_back(c);
    }
    return out;
}

// ---- Forwarding

bool TString::SmartenQuotes(int32_t position, int32_t count) {
    int32_t index = 0;
    int32_t offset = 0;
    if (!FindParagraph(position, &index, &offset))
        return false;
    // Converted on this text's own copy of the paragraph.
    OPtr<Paragraph> copy(static_cast<Paragraph*>(ParagraphAt(index)->Clone()));
    // Tried on a throwaway copy first, so a paragraph without quotes to convert is neither cloned
    // into the list nor detached from other texts.
    if (!copy->ConvertQuotes(offset, count))
        return false;
    CloneInPlace(index)->ConvertQuotes(offset, count);
    return true;
}

int32_t TString::CharsAt(int32_t position, char16_t* buffer, int32_t count, Fixed* kerning) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    return p ? p->GetChars(offset, buffer, count, kerning) : 0;
}

bool TString::HasBreakAt(int32_t position, int32_t count) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    return p ? p->HasBreakIn(offset, count) : true;
}

int32_t TString::NextBreakAfter(int32_t position, char16_t character) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    if (!p)
        return -1;
    return p->FindCharFrom(offset, character);
}

bool TString::WordAt(int32_t position, int32_t* start, int32_t* length, const VDict* containerTags) const {
    int32_t index = 0;
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, &index, &offset);
    if (!p) {
        *start = position;
        *length = 0;
        return false;
    }
    int32_t wordStart = 0;
    // The paragraph answers the word's start as an offset of its own, which the next step turns
    // back into a text position. The length needs no conversion.
    p->WordRangeAt(offset, &wordStart, length, containerTags);
    *start = PositionOf(index, wordStart);
    return true;
}

int32_t TString::CountWordGaps(int32_t position, int32_t count, int32_t* softHyphens, int32_t* cjkCount) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    if (!p) {
        if (softHyphens)
            *softHyphens = 0;
        if (cjkCount)
            *cjkCount = 0;
        return 0;
    }
    return p->CountWordGaps(offset, count, softHyphens, cjkCount);
}

Fixed TString::MaxLeading(int32_t position, int32_t count, bool graphicFlag, Fixed* maxAscent) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    if (!p) {
        if (maxAscent)
            *maxAscent = 0;
        return 0;
    }
    return p->MaxLeading(offset, count, graphicFlag, maxAscent);
}

int32_t TString::CharsToRunEnd(int32_t position) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    return p ? p->CharsToRunEnd(offset) : 0;
}

VDict* TString::RunTagsCopyAt(int32_t position, int32_t* count) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    if (!p) {
        if (count)
            *count = 0;
        return nullptr;
    }
    return p->GetRunTagsCopyAt(offset, count);
}

int32_t TString::RunLengthAt(int32_t position, int32_t count, CharFormat* summary) const {
    int32_t index = 0;
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, &index, &offset);
    // The final paragraph end counts as no run and answers 0, so a walk from run to run can stop
    // there. The ends of earlier paragraphs are asked of the paragraph like any other place.
    if (!p || (index == Count() - 1 && offset >= p->Length()))
        return 0;
    if (summary)
        p->GetCharFormat(offset, std::max(count, 1), summary);
    return p->CharsToRunEnd(offset);
}

// A negative index asks for the paragraph at the position; otherwise the position is ignored and
// the index clamped into the text. The length counts the paragraph end. The pointers handed out
// are borrowed and go stale when the paragraph is cloned in place.
bool TString::GetParagraphInfo(int32_t index, int32_t position, ParagraphInfo* info) const {
    if (Count() == 0)
        return false;
    if (index < 0)
        FindParagraph(position, &index, nullptr);
    index = std::clamp(index, 0, Count() - 1);
    Paragraph* p = ParagraphAt(index);
    info->paragraph = p;
    info->tags = p->GetTags();
    info->start = ParagraphStart(index);
    info->length = p->Length() + 1;
    info->index = index;
    info->hanging = GetTagObject(info->tags, tag::kHangingPunctuation);
    info->hyphenate = GetTagInt(info->tags, tag::kHyphenate) != 0;
    return true;
}

void TString::ParaTagValueAt(TagId id, TagValue* value, int32_t position) const {
    int32_t start = 0;
    int32_t length = 0;
    // A selection wins over the position passed in. When no tags are found, the value is left as
    // the caller set it.
    if (GetSelection(&start, &length))
        position = start;
    if (VDict* tags = ParaTagsAt(position))
        tags->GetTag(id, value);
}

void TString::ScaleTags(int32_t position, int32_t count, TextFormatter* formatter, bool apply) {
    if (Count() == 0)
        return;
    TextRange range;
    FindRange(position, std::max(count, 0), &range);
    for (int32_t i = range.startPara; i <= range.endPara; ++i) {
        const int32_t from = i == range.startPara ? range.startOffset : 0;
        const int32_t to = i == range.endPara ? range.endOffset : kParagraphEnd;
        CloneInPlace(i)->ScaleTags(from, std::max(to - from, 0), formatter, apply);
    }
}

void TString::ForEachInlineGraphic(void (*visit)(Object* graphic, int32_t runStart, void* user), void* user) const {
    for (int32_t i = Count() - 1; i >= 0; --i)
        ParagraphAt(i)->ForEachInlineGraphic(visit, user);
}

void TString::ClearMeasureCaches() {
    for (int32_t i = 0; i < Count(); ++i)
        ParagraphAt(i)->ClearCache();
}

void TString::DeepCopyRunTags() {
    for (int32_t i = 0; i < Count(); ++i)
        ParagraphAt(i)->DeepCopyRunTags();
}

// The text appears as both the old and the new one, which says its contents changed while it
// stayed in place. SwappedIn passes null as the old text and SwappedOut null as the new one.
void TString::NotifyDependents(DocMan* document) {
    if (dependents_)
        dependents_->UpdateDependents(this, this, document);
}

bool TString::ReplaceFont(Object* oldFont, Object* newFont) {
    bool any = false;
    for (int32_t i = Count() - 1; i >= 0; --i) {
        // Asked on a copy first: a paragraph without the font stays shared.
        OPtr<Paragraph> probe(static_cast<Paragraph*>(ParagraphAt(i)->Clone()));
        if (probe->ReplaceFont(oldFont, newFont)) {
            // The probe already holds the change, so it goes into the list itself instead of being
            // made a second time.
            SetAt(i, probe.get());
            any = true;
        }
    }
    if (any)
        MarkStartsStale();
    return any;
}

// The call stands in front of the "or", so each paragraph is asked even after one has answered
// yes. Swapping the operands would skip the remaining calls and whatever they do for redrawing.
bool TString::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    bool uses = false;
    for (int32_t i = Count() - 1; i >= 0; --i)
        uses = ParagraphAt(i)->UsesColor(color, flags, redraw, docMan) || uses;
    return uses;
}

// ---- Dependents

void TString::AddDependent(Object* dependent, int16_t kind, int32_t word) {
    // The table is made with the first dependent, so a text without any carries none and the
    // notifying methods do nothing.
    if (!dependents_)
        dependents_ = OPtr<AssocTable>(NewAssocTable());
    dependents_->Set(dependent, word, kind);
}

void TString::ForgetDependent(Object* dependent) {
    if (dependents_)
        dependents_->Forget(dependent);
}

void TString::NoteChange(int32_t bits) {
    if (!dependents_)
        dependents_ = OPtr<AssocTable>(NewAssocTable());
    dependents_->MarkChanged(bits);
}

// Counts the places the text is shown at. Dependents hear of it only when it gets its first place.
// They are told before the count goes up, so during the update the places tag still reads 0.
void TString::SwappedIn(DocMan* document) {
    MarkStartsStale();
    if (places_ == 0 && dependents_)
        dependents_->UpdateDependents(nullptr, this, document);
    ++places_;
}

void TString::SwappedOut(DocMan* document) {
    MarkStartsStale();
    // Only the loss of the last place is reported, again before the count changes. The count does
    // not go below 0 when calls do not match.
    if (places_ == 1 && dependents_)
        dependents_->UpdateDependents(this, nullptr, document);
    places_ = std::max(places_ - 1, 0);
}

void TString::ChangedInPlace(DocMan* document) {
    if (dependents_)
        dependents_->UpdateDependents(this, this, document);
}

// Makes the edit record, the redraw range and the place count readable as tags. The position count
// is worked out at the time of asking. An unknown tag leaves the value untouched.
void TString::GetTag(TagId id, TagValue* value) const {
    switch (id) {
    case tag::kTextPositions: value->SetInt(PositionCount()); break;
    case tag::kTextRemoved: value->SetInt(editRemoved_); break;
    case tag::kTextEditStart: value->SetInt(editStart_); break;
    case tag::kTextInserted: value->SetInt(editInserted_); break;
    case tag::kTextPlaces: value->SetInt(places_); break;
    case tag::kTextRulerEdit: value->SetInt(rulerEdit_ ? 1 : 0); break;
    case tag::kTextRedrawKind: value->SetInt(redrawKind_); break;
    case tag::kTextRedrawStart: value->SetInt(redrawStart_); break;
    case tag::kTextRedrawLength: value->SetInt(redrawLength_); break;
    default: break;
    }
}

// A null value writes 0. The position count has no case here, as it follows from the paragraphs
// and cannot be set.
void TString::PutTag(TagId id, const TagValue* value) {
    const int32_t v = value ? value->AsInt() : 0;
    switch (id) {
    case tag::kTextRemoved: editRemoved_ = v; break;
    case tag::kTextEditStart: editStart_ = v; break;
    case tag::kTextInserted: editInserted_ = v; break;
    case tag::kTextPlaces: places_ = v; break;
    case tag::kTextRulerEdit: rulerEdit_ = v != 0; break;
    case tag::kTextRedrawKind: redrawKind_ = v; break;
    case tag::kTextRedrawStart: redrawStart_ = v; break;
    case tag::kTextRedrawLength: redrawLength_ = v; break;
    default: break;
    }
}

uint16_t TString::TagState(TagId id) {
    switch (id) {
    case tag::kTextPositions: return 3;
    case tag::kTextRemoved:
    case tag::kTextEditStart:
    // The three tags of the edit record share one answer, which depends on whether the recorded
    // start is a real position.
    case tag::kTextInserted: return editStart_ >= 0 ? 7 : 6;
    case tag::kTextPlaces:
    case tag::kTextRulerEdit: return 7;
    default: return 0;
    }
}

void TString::FileFields(NoteableStream& stream) {
    MList::FileFields(stream);
    // A text is written without its selection.
    int16_t selection[4] = {-1, selStartOffset_, selEndPara_, selEndOffset_};
    stream.Shorts(4, selection);
    if (stream.IsReading()) {
        // The start paragraph is forced to -1 whatever was read, so a text never comes out of a
        // file with a selection. The other three words are taken over but mean nothing as long as
        // this one is negative.
        selStartPara_ = -1;
        selStartOffset_ = selection[1];
        selEndPara_ = selection[2];
        selEndOffset_ = selection[3];
    }
}

void TString::SwapMembers(Object& other) {
    MList::SwapMembers(other);
    auto& o = static_cast<TString&>(other);
    std::swap(selStartPara_, o.selStartPara_);
    std::swap(selStartOffset_, o.selStartOffset_);
    std::swap(selEndPara_, o.selEndPara_);
    std::swap(selEndOffset_, o.selEndOffset_);
    std::swap(editStart_, o.editStart_);
    std::swap(editInserted_, o.editInserted_);
    std::swap(editRemoved_, o.editRemoved_);
    std::swap(rulerEdit_, o.rulerEdit_);
    std::swap(redrawKind_, o.redrawKind_);
    std::swap(redrawStart_, o.redrawStart_);
    std::swap(redrawLength_, o.redrawLength_);
    // The selection words went over: the cached positions are worked out
    // again from them. The dependents and the placement count stay with
    // the object that is placed.
    cachedStart_ = cachedLength_ = o.cachedStart_ = o.cachedLength_ = -1;
    // The paragraphs changed sides and still name the other text as their owner, so both texts
    // have to work their starts out anew.
    MarkStartsStale();
    o.MarkStartsStale();
}

// Builds a text in one format from plain characters, where a 13 ends a paragraph. Because one more
// end is always added, "ab" followed by a 13 gives two paragraphs, the second empty, and a count
// of 0 gives one empty paragraph. The count must stay below the position limit to leave room for
// that end.
TString* NewTStringFromWide(VDict* tags, const char16_t* chars, int32_t count) {
    using namespace tstring_detail;
    if (count < 0 || count >= TString::kMaxPositions)
        Raise(err::kMemory);
    InstallTextServices();
    OPtr<VDict> paragraph(NewTagSet());
    OPtr<VDict> character(NewTagSet());
    SplitTags(tags, paragraph.get(), character.get());
    NewGuard<TString> text(NewObject<TString>());
    TStringEditor edit(*text);
    edit.cells.clear();
    for (int32_t i = 0; i < count; ++i)
        edit.cells.push_back(TStringCell{chars[i], character.get(), chars[i] == 13 ? paragraph.get() : nullptr});
    // A text that ends with a line break ends with an empty paragraph, as
    // one that ends with a paragraph break does.
    if (count > 0 && chars[count - 1] == 11)
        edit.cells.push_back(TStringCell{13, character.get(), paragraph.get()});
    edit.cells.push_back(TStringCell{13, character.get(), paragraph.get()});
    edit.Store(*text);
    return text.Hand();
}

// Each byte becomes the character of the same value, 0 to 255, with no code page applied. Where
// the wide form raises an ExceptionRec, this one answers null.
TString* NewTStringFromText(VDict* tags, const char* bytes, int32_t count) {
    try {
        std::u16string wide;
        for (int32_t i = 0; i < count; ++i)
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])));
        return NewTStringFromWide(tags, wide.data(), count);
    } catch (const ExceptionRec&) {
        return nullptr;
    }
}

// Null comes back without a command, without a text, or when the command has no copy that is a
// text. Callers test the answer before they edit.
TString* TextCopyIn(AssocCmd* command, TString* text) {
    return command && text ? ObjectCast<TString>(command->GetCopy(text)) : nullptr;
}

// ---- Line composition

ParagraphRecord TString::GetParagraphInfo(int32_t index) const {
    // An index outside the text gives a default record instead of a failure.
    if (index < 0 || index >= Count())
        return ParagraphRecord();
    ParagraphRecord record = ParagraphRecordOf(ParagraphAt(index), ParagraphStart(index));
    record.index = index;
    return record;
}

int32_t TString::FitLine(int32_t position, Fixed width, const VDict* containerTags, char16_t* breakChar,
                         Fixed* ascent, Fixed* descent, bool allowCut, bool hyphenationAllowed) {
    int32_t index = 0, offset = 0;
    // Past the end of the text the answer is 0 and the outputs keep what the caller had in them.
    if (!FindParagraph(position, &index, &offset))
        return 0;
    return FitLine(GetParagraphInfo(index), position, width, containerTags, breakChar, ascent, descent, allowCut,
                   hyphenationAllowed);
}

namespace {

// Notes the selection around a paragraph that fitting may lengthen by
// soft hyphens, and puts it back on the same visible characters after.
class FitSelectionKeeper {
public:
    // Has to be made before the paragraph is fitted, since it notes the length and hyphen counts
    // of that moment. It stays idle when hyphenation is ruled out or the record names no
    // paragraph.
    FitSelectionKeeper(TString& text, const ParagraphRecord& record, bool mayHyphenate)
        : text_(text), index_(record.index), paragraph_(record.paragraph) {
        active_ = mayHyphenate && paragraph_ && index_ >= 0;
        if (active_) {
            length_ = paragraph_->Length();
            text_.SelectionInParagraph(index_, &startCount_, &endCount_);
        }
    }
    void Finish() {
        // An unchanged length is taken as a sign that no soft hyphen came in, so there is nothing
        // to put right.
        if (!active_ || paragraph_->Length() == length_)
            return;
        text_.ShiftSelectionAfterEdit(index_, startCount_, endCount_);
        // The paragraph has grown, so the starts of all paragraphs behind it have moved.
        text_.MarkStartsStale();
    }

private:
    TString& text_;
    int32_t index_;
    Paragraph* paragraph_;
    bool active_ = false;
    int32_t length_ = 0;
    int32_t startCount_ = 0;
    int32_t endCount_ = 0;
};

}  // namespace

int32_t TString::FitLine(const ParagraphRecord& record, int32_t position, Fixed width, const VDict* containerTags,
                         char16_t* breakChar, Fixed* ascent, Fixed* descent, bool allowCut,
                         bool hyphenationAllowed) {
    Paragraph* paragraph = record.paragraph;
    // Without a paragraph the outputs describe an empty line that a paragraph end breaks.
    if (!paragraph) {
        if (breakChar)
            *breakChar = 13;
        if (ascent)
            *ascent = 0;
        if (descent)
            *descent = 0;
        return 0;
    }
    // The record's start is trusted and no search is made, which saves time when line after line
    // of one paragraph is fitted. The clamp keeps a position outside the paragraph from reaching
    // beyond its characters.
    const int32_t offset = std::clamp(position - record.start, 0, paragraph->Length());
    FitSelectionKeeper keeper(*this, record, hyphenationAllowed && record.hyphenate);
    const int32_t n = paragraph->FitLine(offset, width, containerTags, breakChar, ascent, descent, allowCut,
                                         hyphenationAllowed, record);
    keeper.Finish();
    // Hyphenation may have lengthened the paragraph: its end is read again.
    return std::min(n, paragraph->Length() + 1 - offset);
}

int32_t TString::MeasureSegment(int32_t position, bool atLineStart, const VDict* containerTags, Fixed* width,
                                Fixed* trailing, char16_t* breakChar, Fixed* ascent, Fixed* descent,
                                Fixed hyphenWidth, int32_t* nextChars, Fixed* nextWidth, bool hyphenationAllowed,
                                const FitContext& context) {
    int32_t index = 0, offset = 0;
    Paragraph* paragraph = FindParagraph(position, &index, &offset);
    if (!paragraph) {
        // Past the end of the text the outputs given are set to zero and the break reads as a
        // paragraph end, so the caller need not test for it separately.
        for (Fixed* out : {width, trailing, ascent, descent, nextWidth})
            if (out)
                *out = 0;
        if (nextChars)
            *nextChars = 0;
        if (breakChar)
            *breakChar = 13;
        return 0;
    }
    const ParagraphRecord record = GetParagraphInfo(index);
    // Measuring may insert soft hyphens as fitting does, so the selection is guarded in the same
    // way.
    FitSelectionKeeper keeper(*this, record, hyphenationAllowed && record.hyphenate);
    const int32_t n = paragraph->MeasureSegment(offset, atLineStart, containerTags, width, trailing, breakChar,
                                                ascent, descent, hyphenWidth, nextChars, nextWidth,
                                                hyphenationAllowed, context);
    keeper.Finish();
    return n;
}

int32_t TString::SplitSegment(int32_t position, int32_t count, Fixed usedWidth, Fixed width,
                              const VDict* containerTags) {
    int32_t index = 0, offset = 0;
    Paragraph* paragraph = FindParagraph(position, &index, &offset);
    if (!paragraph)
        return 0;
    return paragraph->SplitSegment(offset, count, usedWidth, width, containerTags, GetParagraphInfo(index));
}

void TString::LineBounds(LineDesc* line, const ParagraphRecord& record, const VDict* containerTags) const {
    if (!line || record.index < 0 || record.index >= Count())
        return;
    // The paragraph is looked up again by its index. The record may date from before an edit that
    // put a clone in the list, and its pointer would then name the former paragraph.
    ParagraphRecord own = record;
    own.paragraph = ParagraphAt(record.index);
    own.paragraph->LineBounds(line, containerTags, own);
}

Fixed TString::MeasureCharsAt(int32_t position, int32_t count, const VDict* containerTags, Fixed* ascent,
                              Fixed* descent, Fixed* lastAddition) const {
    int32_t index = 0, offset = 0;
    Paragraph* paragraph = FindParagraph(position, &index, &offset);
    if (!paragraph) {
        for (Fixed* out : {ascent, descent, lastAddition})
            if (out)
                *out = 0;
        return 0;
    }
    return paragraph->MeasureChars(offset, count, containerTags, ascent, descent, lastAddition, nullptr);
}

Fixed TString::MeasureFrom(const ParagraphRecord& record, int32_t position, int32_t count,
                           const VDict* containerTags, CharFormat* format) const {
    Paragraph* paragraph = record.paragraph;
    if (!paragraph)
        return 0;
    // Uses the record's start and format instead of searching, so the record has to be up to date
    // with the text.
    const int32_t offset = std::clamp(position - record.start, 0, paragraph->Length());
    if (format)
        paragraph->GetCharFormat(offset, std::max(count, 0), format);
    return paragraph->MeasureChars(offset, count, containerTags, nullptr, nullptr, nullptr, record.format);
}

Fixed TString::PlaceLineFrom(const LineDesc& line, const VDict* containerTags) const {
    int32_t index = 0, offset = 0;
    Paragraph* paragraph = FindParagraph(line.first, &index, &offset);
    if (!paragraph)
        return 0;
    return paragraph->PlacedLineWidth(line, containerTags, GetParagraphInfo(index));
}

// ---- Line painting (text/lines/)

void TString::RenderLineAt(int32_t position, int16_t count, const FixedMatrix& lineMatrix, Fixed x, Fixed y,
                           Fixed width, const VDict* overrideTags, DrawInfo& drawInfo, Fixed* naturalWidthCache,
                           Fixed leaderWidth, char16_t leaderChar, Fixed centreOffset, const LineDesc* line) {
    int32_t index = 0, offset = 0;
    Paragraph* paragraph = FindParagraph(position, &index, &offset);
    if (!paragraph)
        return;
    paragraph->RenderLine(static_cast<int16_t>(offset), count, lineMatrix, x, y, width, overrideTags, drawInfo,
                          naturalWidthCache, leaderWidth, leaderChar, centreOffset, line);
}

void TString::PaintLineAt(int32_t position, int16_t count, const FixedMatrix& lineMatrix, Fixed x, Fixed y,
                          Fixed width, const VDict* overrideTags, DrawInfo& drawInfo, const LineDesc* line,
                          bool erase, Fixed leaderWidth, char16_t leaderChar, Fixed centreOffset) {
    int32_t index = 0, offset = 0;
    Paragraph* paragraph = FindParagraph(position, &index, &offset);
    if (!paragraph)
        return;
    paragraph->RedrawLine(static_cast<int16_t>(offset), count, lineMatrix, x, y, width, overrideTags, drawInfo, line,
                          erase, leaderWidth, leaderChar, centreOffset);
}

void TString::HiliteLineAt(const LineDesc& line, int32_t selStart, int32_t selCount, const VDict* overrideTags,
                           Fixed bottomLimit, bool limitOn) const {
    int32_t index = 0, offset = 0;
    Paragraph* paragraph = FindParagraph(line.first, &index, &offset);
    if (!paragraph)
        return;
    // The selection start is passed relative to the line's first position: for a line from 100 and
    // a selection from 104 that is 4. It is negative when the selection begins before the line.
    paragraph->HiliteLineRange(line, offset, selStart - line.first, selCount, overrideTags, bottomLimit, limitOn);
}

// Measures each paragraph as one unbroken line, without its end. An empty text answers 0.
Fixed TString::WidestParagraph(const VDict* containerTags) const {
    Fixed widest = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        Paragraph* paragraph = ParagraphAt(i);
        widest = std::max(widest, paragraph->MeasureChars(0, paragraph->Length(), containerTags, nullptr, nullptr,
                                                          nullptr, nullptr));
    }
    return widest;
}

// ---- Containers that show a text

namespace {

// Container and kind must both match, as the table may hold entries of other kinds.
bool ShowsAsDependent(const TString* text, const Object* container) {
    const AssocTable* table = text->GetDependents();
    for (int32_t i = 0; table && i < table->Count(); ++i)
        if (table->EntryAt(i).dependent == container && table->EntryAt(i).kind == kTextContainerDependency)
            return true;
    return false;
}

}  // namespace

namespace tstring_detail {
void MarkContainersOfText(DocMan* document, TString* text);
}  // namespace tstring_detail

void MarkTextContainersToCompose(DocMan* document, TString* text) {
    tstring_detail::MarkContainersOfText(document, text);
}

// Looks for a dependent registered as a text editor. The object is tested for being valid before
// it counts.
bool TextHasEditingState(const TString* text) {
    const AssocTable* table = text ? text->GetDependents() : nullptr;
    for (int32_t i = 0; table && i < table->Count(); ++i) {
        const AssocTable::Entry& entry = table->EntryAt(i);
        if (entry.dependent && entry.kind == kTextContainerDependency && entry.word == kTextEditorWord &&
            IsValidObject(entry.dependent))
            return true;
    }
    return false;
}

// A container is one place however often the document's hooks reach it: a
// command that exchanges both a group and a block inside it enters the block
// once for itself and once through the group, so only a container not yet
// registered counts in, and only a registered one counts out.
void TextContainerSwappedIn(TString* text, Object* container, DocMan* document) {
    if (!text || !container || ShowsAsDependent(text, container))
        return;
    // Registered first and counted in after, so that the container is already among the dependents
    // when the first place is announced.
    text->AddDependent(container, kTextContainerDependency, kTextContainerWord);
    text->SwappedIn(document);
}

void TextContainerSwappedOut(TString* text, Object* container, DocMan* document) {
    if (!text || !container || !ShowsAsDependent(text, container))
        return;
    // Forgotten first, so the notice that the last place is gone no longer goes to this container.
    text->ForgetDependent(container);
    text->SwappedOut(document);
}

namespace tstring_detail {

// Every text container of the document's layers (groups, clipping groups
// and pasted-in contents included).
template <class Visit>
void ForEachTextContainer(DocMan* document, Visit visit) {
    // A missing document, block or layer list ends in a walk over nothing.
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* layers = block ? block->GetLayerList() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Element>(layers->At(i));
        if (!layer)
            continue;
        ElemTraversal walk(kTraverseMembers | kTraverseContents, kTraverseNoLimit);
        walk.Push(layer);
        while (walk.depth > 0) {
            if (!walk.current->TraverseStep(walk))
                continue;
            if (walk.current->IsKindOf(classid::kTextFormatter))
                visit(static_cast<TextFormatter*>(walk.current));
        }
    }
}

// Whether the element lies on one of the document's layers (its parents
// lead to one).
bool OnDocumentLayers(DocMan* document, Element* element) {
    Block* block = document->AccessBlock();
    MList* layers = block ? block->GetLayerList() : nullptr;
    if (!layers)
        return false;
    Object* up = element->GetParent();
    // The limit on the climb makes sure it ends even if the parents should form a ring; the answer
    // then is false.
    for (int depth = 0; up && depth < 4096; ++depth) {
        for (int32_t l = 0; l < layers->Count(); ++l)
            if (layers->At(l) == up)
                return true;
        auto* parent = ObjectCast<Element>(up);
        up = parent ? parent->GetParent() : nullptr;
    }
    return false;
}

// The text containers of the document, gathered once for the exchanges of
// one command (between its watchers' before and after events): a command
// that exchanges a thousand texts walks the drawing once, not a thousand
// times. Not retained (a batch left open must hold nothing): each is asked
// of the runtime's live objects before it is used.
struct ExchangeBatch {
    DocMan* document = nullptr;
    // The walk over the drawing is put off until the first exchange asks for it, so a command that
    // exchanges no text pays nothing.
    bool gathered = false;
    std::vector<Object*> containers;
};
// One batch per thread. Opening a batch drops the one before, so batches do not nest.
thread_local ExchangeBatch tExchangeBatch;

bool HoldsComposedLines(const TextFormatter* container) {
    const LineTable* lines = container->Lines();
    return lines && lines->GetCount() > 0;
}

// A command exchanged the text with its copy in place (an attribute, a
// style, a colour applied to a range, or that undone): the containers that
// show it and the editing state hear of it as they do of typing, so that
// the lines are composed from the new contents.
// The containers of the document that show the text compose it again
// after the command (the dependency queue runs their update); a container
// the editing state recomposes clears the mark itself. One that holds no
// composed line yet has nothing stale and is left to compose when it is
// first shown.
void MarkContainersOfText(DocMan* document, TString* text) {
    if (!document || !text)
        return;
    auto mark = [&](TextFormatter* container) {
        if (container->GetText() != text || !HoldsComposedLines(container))
            return;
        // The mark tells the later update that the lines are out of date; the queue only brings
        // that update about. Both are needed.
        PutTagBool(container, tag::kRecompose, true);
        document->QueueRedraw(container, 0x200);
    };
    ExchangeBatch& batch = tExchangeBatch;
    // The batch serves only its own document and only while a command runs. At other times the
    // drawing may have changed since the containers were gathered, so it is walked anew.
    if (batch.document == document && document->IsRunningCommand()) {
        if (!batch.gathered) {
            ForEachTextContainer(document, [&](TextFormatter* c) { batch.containers.emplace_back(c); });
            batch.gathered = true;
        }
        // Still alive and on the drawing: the command may have taken one
        // out.
        const Runtime& runtime = Runtime::Get();
        // The pointers are not retained, so the first question is whether there is still a live
        // object at that address, and only then what it is. Another object may stand there by now,
        // hence the cast and the look at its text.
        for (Object* o : batch.containers) {
            if (!runtime.IsLiveObject(o))
                continue;
            auto* c = ObjectCast<TextFormatter>(o);
            if (c && c->GetText() == text && OnDocumentLayers(document, c))
                mark(c);
        }
    } else {
        ForEachTextContainer(document, mark);
    }
}

// A command exchanged the text with its copy in place (an attribute, a
// style, a colour applied to a range, or that undone): the containers that
// show it and the editing state hear of it as they do of typing, so that
// the lines are composed from the new contents.
void TellExchangedText(DocMan* document, Object* target, int32_t changeBits) {
    auto* text = ObjectCast<TString>(target);
    if (!text)
        return;
    // Containers are marked before the dependents are told, because an editing state that
    // recomposes its container clears the mark. The other way round, the mark would be set again
    // after the work was done. The change bits go in before the notice that reports them.
    MarkContainersOfText(document, text);
    // A change without bits is given one, so that it does not look like no change at all.
    text->NoteChange(changeBits != 0 ? changeBits : 0x8000);
    text->NotifyDependents(document);
}

// Positions and widths are fixed-point numbers and are compared exactly. The same text composed in
// the same way gives the same numbers, so any difference counts.
bool SameLines(const LineTable& a, const LineTable& b) {
    if (a.GetCount() != b.GetCount())
        return false;
    for (int32_t i = 0; i < a.GetCount(); ++i) {
        LineDesc x, y;
        a.GetLine(i, &x);
        b.GetLine(i, &y);
        if (x.first != y.first || x.count != y.count || x.x != y.x || x.y != y.y || x.width != y.width ||
            x.flags != y.flags)
            return false;
    }
    return true;
}

// An opened document's blocks whose stored lines are not those their text
// composes to are composed again before they show: earlier builds saved
// the lines a block had before a size or style change (the text itself
// was stored right), and such lines squeeze the larger glyphs onto each
// other. A linked chain or a text in or along a path keeps its lines.
void RecomposeStaleBlocks(DocMan* document) {
    ForEachTextContainer(document, [](TextFormatter* container) {
        if (container->IsKindOf(classid::kTextInPath) || container->Next() || container->Previous() ||
            !container->GetText() || !HoldsComposedLines(container))
            return;
        // A block that cannot be composed keeps the lines it was stored
        // with: the document opens all the same.
        try {
            // Composed on a clone first, so a block whose stored lines are right is not touched by
            // the comparison. Only when the lines differ is the block itself composed.
            OPtr<TextFormatter> fresh(static_cast<TextFormatter*>(container->Clone()));
            fresh->Recompose(-1, 0);
            if (fresh->Lines() && !SameLines(*container->Lines(), *fresh->Lines()))
                container->Recompose(-1, 0);
        } catch (const ExceptionRec&) {
        }
    });
}

// The initializers run when the program loads and put the hooks in place; the comma expression
// merely supplies a value for the constant.
[[maybe_unused]] const bool g_exchangedTextInstalled = (SetExchangedInPlaceHook(&TellExchangedText), true);
[[maybe_unused]] const bool g_staleBlocksInstalled = (SetContentTakenHook(&RecomposeStaleBlocks), true);

}  // namespace tstring_detail

void BeginTextExchanges(DocMan* document) {
    // Starts empty and not yet gathered, so containers noted for an earlier command cannot be
    // carried into this one.
    tstring_detail::tExchangeBatch = tstring_detail::ExchangeBatch{};
    tstring_detail::tExchangeBatch.document = document;
}

void EndTextExchanges(DocMan* document) {
    // A batch that belongs to another document is left open.
    if (tstring_detail::tExchangeBatch.document == document)
        tstring_detail::tExchangeBatch = tstring_detail::ExchangeBatch{};
}

// ---- Number typing in right-to-left text

int32_t TString::BidiInsertPoint(int32_t position, int32_t, int32_t* insertionPoint, const char16_t* typed,
                                 int32_t count, int32_t layout) {
    // Layout 0 is used outside the right-to-left edition. Inside it, a negative argument means the
    // keyboard active now, and any other value is taken as the layout itself.
    const uint16_t active =
        !IsRightToLeftEdition() ? uint16_t{0} : layout < 0 ? ActiveKeyboardLayout() : static_cast<uint16_t>(layout);
    // The qualified name is needed, since the member function of the same name hides the free one.
    // The state of the running number is kept in bidi_ from call to call until it is popped or
    // reset.
    const int32_t point = ::iw::BidiInsertPoint(&bidi_, position, typed, count, active);
    if (insertionPoint)
        *insertionPoint = point;
    return point;
}

void TString::PopBidiRun() { ::iw::PopBidiRun(&bidi_); }

void TString::ResetBidiRun() { ::iw::ResetBidiRun(&bidi_); }

void TString::SetBidiFlag(uint8_t flag) { bidi_.flag = flag; }

bool TString::BidiRunActive() const { return bidi_.active; }

int32_t TString::BidiRunLength() const { return bidi_.length; }

// ---- Line output forwarded to the paragraphs

void TString::LineToPaths(int32_t position, int32_t count, const FixedMatrix& lineMatrix, Fixed xOffset,
                          const VDict* overrideTags, MList* sink, Fixed leaderWidth, char16_t leaderChar,
                          const LineDesc& line) const {
    int32_t offset = 0;
    // The paragraph takes a 16-bit count, so a larger one is cut: 40000 becomes 32767 instead of
    // turning negative.
    if (Paragraph* p = FindParagraph(position, nullptr, &offset))
        p->LineToPaths(static_cast<int16_t>(offset), static_cast<int16_t>(std::clamp(count, 0, 32767)), lineMatrix,
                       xOffset, overrideTags, sink, leaderWidth, leaderChar, line);
}

void TString::WriteLinePS(PSEmitter* emitter, const LineDesc& line, const FixedMatrix& lineMatrix, VDict* overrideTags,
                          Fixed leaderWidth, char16_t leaderChar) {
    int32_t offset = 0;
    if (Paragraph* p = FindParagraph(line.first, nullptr, &offset))
        p->WriteLinePS(emitter, offset, line, lineMatrix, overrideTags, leaderWidth, leaderChar);
}

int32_t TString::EnumerateLineRuns(Paragraph::LineRunCallback callback, const FixedMatrix& lineMatrix,
                                   const LineDesc& line, Fixed widthValue, const VDict* overrideTags, int32_t flags,
                                   void* user, Fixed centreOffset) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(line.first, nullptr, &offset);
    if (!p)
        return 0;
    // The paragraph expects the line's first position as an offset of its own. A copy is changed,
    // so the caller's line keeps its text position.
    LineDesc local = line;
    local.first = offset;
    return p->EnumerateLineRuns(callback, lineMatrix, &local, widthValue, overrideTags, flags, user, centreOffset);
}

bool TString::PointToOffset(int32_t position, int32_t count, Fixed lineWidth, Fixed x, Fixed y,
                            const VDict* overrideTags, int16_t* outOffset, Fixed* layoutCache,
                            const LineDesc& line) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    if (!p) {
        if (outOffset)
            *outOffset = 0;
        return false;
    }
    return p->PointToOffset(offset, count, lineWidth, x, y, overrideTags, outOffset, layoutCache, line);
}

Fixed TString::AlignmentOffset(LineDesc* line, const VDict* overrideTags) const {
    int32_t offset = 0;
    // A null line is allowed and gives an offset of 0, as does a line that starts past the end of
    // the text.
    Paragraph* p = line ? FindParagraph(line->first, nullptr, &offset) : nullptr;
    return p ? p->AlignmentOffset(line, overrideTags, offset) : 0;
}

Fixed TString::MeasureLine(int32_t position, int32_t count, int32_t lineCount, Fixed width, const VDict* overrideTags,
                           Fixed* outIndent, int32_t flag, const LineDesc& line) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    if (!p) {
        if (outIndent)
            *outIndent = 0;
        return 0;
    }
    return p->MeasureLine(offset, count, lineCount, width, overrideTags, outIndent, flag, line);
}

void TString::GreekLine(const LineDesc& line, const FixedMatrix& penMatrix, const VDict* overrideTags,
                        Fixed* layoutCache) const {
    int32_t offset = 0;
    if (Paragraph* p = FindParagraph(line.first, nullptr, &offset))
        p->GreekLine(offset, line, penMatrix, overrideTags, layoutCache);
}

int32_t TString::LayOutLineAt(int32_t position, int32_t count, Fixed width, const VDict* overrideTags, Fixed* xInOut,
                              const LineDesc* line) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    return p ? p->LayOutLineAt(offset, count, width, overrideTags, xInOut, line) : 0;
}

void TString::NotePSResources(PSEmitter* emitter, FixedRect* bounds, bool download) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (Paragraph* p = ParagraphAt(i))
            p->NotePSResources(emitter, bounds, download);
}

// Serves two purposes: with a list the fonts are collected and the paragraphs are only read;
// without one the old font is exchanged for the new.
void TString::CollectOrReplaceFonts(MList* fonts, KVXFont* oldFont, KVXFont* newFont) {
    // Replacing changes the paragraphs: this text's own copies take it.
    for (int32_t i = 0; i < Count(); ++i)
        if (Paragraph* p = ParagraphAt(i))
            (fonts ? p : CloneInPlace(i))->CollectOrReplaceFonts(fonts, oldFont, newFont);
}

void TString::UpdateInlineGraphics() {
    for (int32_t i = 0; i < Count(); ++i)
        ParagraphAt(i)->UpdateInlineGraphics();
}

void TString::NormalizeInlineGraphics() {
    for (int32_t i = 0; i < Count(); ++i)
        if (ParagraphAt(i))
            CloneInPlace(i)->NormalizeInlineGraphics();
}

int32_t TString::CountSpaces(int32_t position, int32_t count, int32_t* hiddenHyphens, int32_t* doubleByte) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    if (!p) {
        if (hiddenHyphens)
            *hiddenHyphens = 0;
        if (doubleByte)
            *doubleByte = 0;
        return 0;
    }
    return p->CountSpaces(offset, count, hiddenHyphens, doubleByte);
}

Fixed TString::KernAt(int32_t position) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    return p ? p->KernAt(offset) : 0;
}

}  // namespace iw

