/*
 * Holds styled text as a list of paragraphs and edits it by position, where each paragraph takes
 * its characters plus one position for its end. Most edits flatten the text into a TStringEditor's
 * cells, change characters or tag pointers there, and let Store build all paragraphs anew. Cells
 * only borrow their tag sets, so sets made during an edit must stay in the editor's held list
 * until Store is done. Several edits also leave a record of start, inserted and removed positions
 * in members that GetTag reports. The selection is kept as paragraph and offset pairs and
 * converted to positions on request.
 */
#include "text/TString.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <map>
#include <utility>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/MString.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Props/Prefs.h"
#include "fonts/KVXFont.h"
#include "Core/Db/FormatSummary.h"
#include "text/Paragraph.h"
#include "text/TextServices.h"
#include "text/TextTags.h"
#include "text/content/FormatRecords.h"
#include "Core/Object/VDict.h"

namespace iw {

IW_REGISTER_CLASS(TString);

// The flat form an edit works on: one cell per position; a paragraph end
// is a 13 carrying its paragraph's tags.
struct TStringCell {
    // Both tag pointers are borrowed. paraTags is null for ordinary characters, and that is what
    // tells a character from a paragraph end.
    char16_t c = 0;
    VDict* charTags = nullptr;
    VDict* paraTags = nullptr;
};

class TStringEditor {
public:
    // Takes pointers to the tag sets of the text's present paragraphs, so these must stay alive
    // until Store has run. The text "ab", "c" gives five cells: a, b, 13, c, 13.
    explicit TStringEditor(const TString& text) {
        for (int32_t i = 0; i < text.Count(); ++i) {
            auto* p = static_cast<Paragraph*>(text.At(i));
            const std::u16string& chars = p->Chars();
            for (size_t k = 0; k < chars.size(); ++k)
                cells.push_back(TStringCell{chars[k], p->CharTagsAt(static_cast<int32_t>(k)), nullptr});
            cells.push_back(TStringCell{13, p->CharTagsAt(p->Length()), p->GetTags()});
        }
    }

    // Makes the text's paragraphs anew from the cells.
    void Store(TString& text) const {
        // Checked before anything is changed, so a text that is too long raises with its old
        // paragraphs still in place.
        if (cells.size() > static_cast<size_t>(TString::kMaxPositions))
            Raise(err::kMemory);
        // All new paragraphs are made before the old ones are removed, because the cells still
        // point to tag sets that the old ones hold.
        std::vector<OPtr<Paragraph>> made;
        std::u16string chars;
        std::vector<Paragraph::Run> runs;
        for (const TStringCell& cell : cells) {
            // Only a 13 with paragraph tags closes a paragraph; one without is kept as a
            // character. Cells after the last real end are dropped, since nothing closes them.
            if (cell.c == 13 && cell.paraTags != kNotEnd) {
                // An empty paragraph has no character to carry a run, so it takes one from its
                // end's tags. In a paragraph with characters, the tags of the end cell are not
                // stored.
                if (runs.empty())
                    runs.push_back(Paragraph::Run{0, cell.charTags});
                made.emplace_back(NewParagraph(chars, cell.paraTags, runs));
                chars.clear();
                runs.clear();
                continue;
            }
            // A new run starts where the tag pointer changes, whatever the sets contain. Cells a
            // and b with set T and c with set U give runs at 0 and 2. Edits that want runs to stay
            // whole must give their cells the same set.
            if (runs.empty() || runs.back().tags.get() != cell.charTags)
                runs.push_back(Paragraph::Run{static_cast<int16_t>(chars.size()), cell.charTags});
            chars.push_back(cell.c);
        }
        text.RemoveAll();
        // The start counts each end as well: after "ab" the next paragraph begins at 3.
        int32_t start = 0;
        for (auto& p : made) {
            p->SetPosition(start, &text);
            start += p->Length() + 1;
            text.Append(p.get());
        }
    }

    // The value of paraTags in a cell that ends no paragraph.
    static inline VDict* const kNotEnd = nullptr;
    std::vector<TStringCell> cells;
    // Keeps tag sets made during the edit alive until Store.
    std::vector<OPtr<VDict>> held;
};

namespace tstring_detail {

char16_t Upper(char16_t c) {
    // Covers ASCII and the Latin-1 letters, which lie 0x20 apart: 0xE9 becomes 0xC9. 0xF7 is the
    // division sign, not a letter, and 0xFF is left out because its capital is not in Latin-1.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<char16_t>(c - 0x20);
    return c;
}

char16_t Lower(char16_t c) {
    // The counterpart of Upper; 0xD7 is the multiplication sign and stays as it is.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 0x20);
    return c;
}

// The "SmallCapsPct" preference as a 16.16 share (75 % without one).
int64_t SmallCapsShare() {
    double pct = 75.0;
    if (MString* text = GetPrefValue("SmallCapsPct")) {
        const std::string s = text->GetString();
        double parsed = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed);
        // A preference that does not start with a number, or gives one outside 0 to 1000, leaves
        // 75, which makes a share of 49152. Text after the number is ignored.
        if (ec == std::errc() && parsed > 0 && parsed <= 1000)
            pct = parsed;
    }
    return static_cast<int64_t>(pct / 100.0 * kFixedOne);
}

// A letter is whatever Upper or Lower would change, so digits, spaces and paragraph ends are none.
bool IsLetter(char16_t c) {
    return Upper(c) != c || Lower(c) != c;
}

// A tag set split into the paragraph tags and the rest.
void SplitTags(const VDict* tags, VDict* paragraph, VDict* character) {
    // Null tags put nothing in either set. The targets are added to, not cleared, so a caller can
    // gather several sets in one.
    for (int32_t i = 0; tags && i < tags->TagCount(); ++i) {
        TagValue value;
        const TagId id = tags->GetTagAt(i, &value);
        (IsParagraphTag(id) ? paragraph : character)->PutTag(id, &value);
    }
}

}  // namespace tstring_detail

TString::~TString() = default;

// Counts one position more than the characters of each paragraph: "ab" and an empty paragraph make
// 3 + 1 = 4.
int32_t TString::PositionCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < Count(); ++i)
        n += static_cast<Paragraph*>(At(i))->Length() + 1;
    return n;
}

Paragraph* TString::ParagraphAt(int32_t index) const {
    return index >= 0 && index < Count() ? static_cast<Paragraph*>(At(index)) : nullptr;
}

// An index at or past the paragraph count gives the position count of the whole text.
int32_t TString::ParagraphStart(int32_t index) const {
    int32_t start = 0;
    for (int32_t i = 0; i < index && i < Count(); ++i)
        start += ParagraphAt(i)->Length() + 1;
    return start;
}

// A paragraph's end belongs to it. In "ab", "c", position 2 is offset 2 of the first paragraph and
// 3 is offset 0 of the second. Position 5 is past the text: the result is null, and index and
// offset are left unwritten.
Paragraph* TString::FindParagraph(int32_t position, int32_t* index, int32_t* offset) const {
    int32_t start = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        Paragraph* p = ParagraphAt(i);
        if (position >= start && position <= start + p->Length()) {
            if (index)
                *index = i;
            if (offset)
                *offset = position - start;
            return p;
        }
        start += p->Length() + 1;
    }
    return nullptr;
}

std::u16string TString::Characters() const {
    std::u16string all;
    for (int32_t i = 0; i < Count(); ++i) {
        all += ParagraphAt(i)->Chars();
        all.push_back(13);
    }
    return all;
}

// Fills two lists of equal length, one entry per position with the ends included. The tag pointers
// are borrowed from the runs.
void TString::LayoutCells(std::u16string* chars, std::vector<VDict*>* tags) const {
    chars->clear();
    tags->clear();
    for (int32_t i = 0; i < Count(); ++i) {
        Paragraph* p = ParagraphAt(i);
        const std::u16string& own = p->Chars();
        const auto& runs = p->Runs();
        size_t run = 0;
        for (size_t k = 0; k <= own.size(); ++k) {
            // Positions only grow, so the run index moves forward and is never searched for. The
            // end, at k equal to the size, takes the tags of the last run.
            while (run + 1 < runs.size() && runs[run + 1].start <= static_cast<int32_t>(k))
                ++run;
            chars->push_back(k < own.size() ? own[k] : char16_t{13});
            tags->push_back(runs.empty() ? nullptr : runs[run].tags.get());
        }
    }
}

// Compares paragraph tags, characters and character tags by content, so texts split into runs
// differently can still be equal. Selection and edit record play no part.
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
    // Equal characters also mean equally long tag lists, which the loop below relies on when it
    // indexes both.
    if (chars != otherChars)
        return false;
    // Runs share their tag sets: each pair of sets is compared once.
    std::map<std::pair<VDict*, VDict*>, bool> same;
    for (size_t k = 0; k < tags.size(); ++k) {
        auto [it, fresh] = same.try_emplace({tags[k], otherTags[k]}, false);
        if (fresh)
            it->second = SameTags(tags[k], otherTags[k]);
        if (!it->second)
            return false;
    }
    return true;
}

int32_t TString::GetChars(char16_t* buffer, int32_t start, int32_t count) const {
    const std::u16string all = Characters();
    // A start outside the text or a count of zero or less copies nothing. From "ab", asking for 10
    // at position 1 copies b and the 13 and returns 2; no terminator is added.
    if (start < 0 || start >= static_cast<int32_t>(all.size()) || count <= 0)
        return 0;
    const auto n = std::min<int32_t>(count, static_cast<int32_t>(all.size()) - start);
    std::copy_n(all.begin() + start, n, buffer);
    return n;
}

bool TString::GetSelection(int32_t* start, int32_t* length) const {
    // Without a selection the whole text is reported, and only the result false tells this from a
    // real selection.
    if (selStartPara_ < 0 || selEndPara_ < 0) {
        *start = 0;
        *length = PositionCount();
        return false;
    }
    const int32_t from = ParagraphStart(selStartPara_) + selStartOffset_;
    // The end is exclusive; an end before the start gives length 0.
    const int32_t to = ParagraphStart(selEndPara_) + selEndOffset_;
    *start = from;
    *length = std::max(to - from, 0);
    return true;
}

// Both ends are clamped to the last position, that of the final paragraph end. With 5 positions,
// start 3 and length 10 select from 3 to 4, a length of 1.
void TString::SetSelection(int32_t start, int32_t length) {
    const int32_t total = PositionCount();
    if (total <= 0) {
        ClearSelection();
        return;
    }
    const int32_t from = std::clamp(start, 0, total - 1);
    const int32_t to = std::clamp(start + std::max(length, 0), from, total - 1);
    int32_t index = 0;
    int32_t offset = 0;
    // The clamping above makes both lookups succeed, as every position from 0 to total - 1 lies in
    // some paragraph.
    FindParagraph(from, &index, &offset);
    selStartPara_ = static_cast<int16_t>(index);
    selStartOffset_ = static_cast<int16_t>(offset);
    FindParagraph(to, &index, &offset);
    selEndPara_ = static_cast<int16_t>(index);
    selEndOffset_ = static_cast<int16_t>(offset);
}

// A paragraph index of -1 is what GetSelection takes for no selection.
void TString::ClearSelection() {
    selStartPara_ = selEndPara_ = -1;
    selStartOffset_ = selEndOffset_ = -1;
}

void TString::GetSelectionWords(int16_t words[4]) const {
    words[0] = selStartPara_;
    words[1] = selStartOffset_;
    words[2] = selEndPara_;
    words[3] = selEndOffset_;
}

// Expects the order that GetSelectionWords gives and stores the words without clamping them to the
// text, unlike SetSelection.
void TString::SetSelectionWords(const int16_t words[4]) {
    selStartPara_ = words[0];
    selStartOffset_ = words[1];
    selEndPara_ = words[2];
    selEndOffset_ = words[3];
}

// Null for a position outside the text; at a paragraph's end it gives what the paragraph reports
// there.
VDict* TString::CharTagsAt(int32_t position) const {
    int32_t offset = 0;
    Paragraph* p = FindParagraph(position, nullptr, &offset);
    return p ? p->CharTagsAt(offset) : nullptr;
}

VDict* TString::ParaTagsAt(int32_t position) const {
    Paragraph* p = FindParagraph(position, nullptr, nullptr);
    return p ? p->GetTags() : nullptr;
}

// Gathers the character and paragraph formats of the range and returns a set made of the common
// character tags and the paragraph tags. A length of zero still takes in the paragraph at the
// position, so a caret has a format too.
VDict* TString::GetRangeTags(int32_t position, int32_t length) const {
    CharFormat chars;
    ParaFormat paras;
    bool any = false;
    int32_t index = 0;
    int32_t offset = 0;
    if (FindParagraph(std::max(position, 0), &index, &offset)) {
        int32_t remaining = std::max(length, 0);
        for (Paragraph* p = ParagraphAt(index); p; p = ParagraphAt(++index), offset = 0) {
            AccumulateParaFormat(p->GetParaTags(), &paras);
            // Each paragraph holds its characters and its end.
            const int32_t here = p->Length() - offset + 1;
            // In "ab", "c" with position 1 and length 3, the first paragraph takes 2 positions (b
            // and its end) and leaves 1, which the second paragraph takes at offset 0.
            p->GetCharFormat(offset, std::min(remaining, here), &chars);
            any = true;
            remaining -= here;
            if (remaining <= 0)
                break;
        }
    }
    VDict* common = any ? CommonCharTags(chars) : nullptr;
    // Formats without a common character set start from an empty one, so the paragraph tags always
    // have a set to go into.
    NewGuard<VDict> out(common ? common : NewTagSet());
    OPtr<VDict> paraTags(TagsFromParaFormat(paras));
    MergeTags(out.get(), paraTags.get());
    return out.Hand();
}

VDict* TString::GetRulerParagraphTags(bool* mixed) const {
    int32_t start = 0;
    int32_t length = 0;
    GetSelection(&start, &length);
    int32_t first = 0;
    int32_t last = 0;
    // A text without paragraphs gives null, and mixed is then not written.
    if (!FindParagraph(start, &first, nullptr))
        return nullptr;
    // Without a selection the range is the whole text, whose end lies one past the last position;
    // the lookup fails and the last paragraph is meant.
    if (!FindParagraph(start + length, &last, nullptr))
        last = Count() - 1;
    static constexpr TagId kRulerTags[] = {tag::kTabTable, tag::kTabMarks, tag::kFirstIndent, tag::kLeftIndent,
                                           tag::kRightIndent};
    VDict* result = NewTagSet();
    // The result takes its values from the first paragraph alone; the others only decide whether
    // the range is mixed.
    VDict* firstTags = ParagraphAt(first)->GetTags();
    for (TagId id : kRulerTags)
        if (firstTags && HasTag(firstTags, id)) {
            TagValue value;
            firstTags->GetTag(id, &value);
            result->PutTag(id, &value);
        }
    bool differ = false;
    for (int32_t i = first + 1; i <= last && !differ; ++i) {
        VDict* other = ParagraphAt(i)->GetTags();
        for (TagId id : kRulerTags) {
            // Fresh values in each round: a paragraph without tags is compared by the default
            // value, so two such paragraphs do not differ.
            TagValue a, b;
            if (firstTags)
                firstTags->GetTag(id, &a);
            if (other)
                other->GetTag(id, &b);
            if (!(a == b))
                differ = true;
        }
    }
    if (mixed)
        *mixed = differ;
    return result;
}

// Returns the range as a text of its own, which needs a closing paragraph end even if the range
// stops within a paragraph.
TString* TString::CopyRange(int32_t start, int32_t length) const {
    TStringEditor whole(*this);
    const auto total = static_cast<int32_t>(whole.cells.size());
    const int32_t from = std::clamp(start, 0, total);
    const int32_t to = std::clamp(start + std::max(length, 0), from, total);
    NewGuard<TString> copy(NewObject<TString>());
    TStringEditor part(*copy);
    part.cells.assign(whole.cells.begin() + from, whole.cells.begin() + to);
    // The final paragraph end carries the tags of the last paragraph the
    // range reaches.
    VDict* paraTags = nullptr;
    // Looks from the end of the range onward for the next paragraph end. If the range already
    // takes in the final one, nothing is found, and Store drops the cell added below; copying all
    // of "ab", "c" thus gives two paragraphs, not three.
    for (int32_t i = to; i < total && !paraTags; ++i)
        paraTags = whole.cells[static_cast<size_t>(i)].paraTags;
    // The end takes the character tags of the last copied cell or, for an empty range, those at
    // the caret. Replace reads them back from there.
    VDict* endTags = to > from ? whole.cells[static_cast<size_t>(to - 1)].charTags
                               : (from < total ? whole.cells[static_cast<size_t>(from)].charTags : nullptr);
    part.cells.push_back(TStringCell{13, endTags, paraTags});
    part.Store(*copy);
    return copy.Hand();
}

// Puts another text in place of a range; null just deletes. Replacing b in "abc" by the text "X",
// "Y" gives "aX", "Yc": the first keeps the tags of the inserted end, the second those of the
// text's own end.
void TString::Replace(int32_t position, int32_t length, const TString* other) {
    TStringEditor edit(*this);
    const auto total = static_cast<int32_t>(edit.cells.size());
    // Both ends stop before the final paragraph end, so an edit can't remove it.
    const int32_t from = std::clamp(position, 0, std::max(total - 1, 0));
    const int32_t to = std::clamp(position + std::max(length, 0), from, std::max(total - 1, 0));
    std::vector<TStringCell> inserted;
    VDict* otherEndTags = nullptr;
    if (other) {
        TStringEditor add(*other);
        if (!add.cells.empty()) {
            otherEndTags = add.cells.back().charTags;
            // Without its last end the inserted text runs on into the paragraph it is put in,
            // instead of splitting it.
            add.cells.pop_back();  // its final paragraph end
        }
        inserted = std::move(add.cells);
        // The inserted paragraph ends keep their tags alive.
        for (const TStringCell& c : inserted)
            if (c.paraTags)
                edit.held.emplace_back(c.paraTags);
        for (const TStringCell& c : inserted)
            if (c.charTags)
                edit.held.emplace_back(c.charTags);
    }
    // The check comes before the cells are changed and uses the size after the edit: removed
    // positions make room for inserted ones.
    if (total - (to - from) + static_cast<int32_t>(inserted.size()) > kMaxPositions)
        Raise(err::kMemory);
    edit.cells.erase(edit.cells.begin() + from, edit.cells.begin() + to);
    edit.cells.insert(edit.cells.begin() + from, inserted.begin(), inserted.end());
    // A paragraph whose characters an empty text replaces keeps the
    // character tags of that text's end, as an empty paragraph keeps its
    // own: the copy of an empty range carries the tags at the caret, so
    // undoing an insertion into an empty paragraph gives back its tags
    // (the end of a paragraph with characters reads those of the last).
    if (to > from && inserted.empty() && otherEndTags && static_cast<size_t>(from) < edit.cells.size()) {
        TStringCell& end = edit.cells[static_cast<size_t>(from)];
        const bool startsParagraph =
            from == 0 || (edit.cells[static_cast<size_t>(from - 1)].c == 13 &&
                          edit.cells[static_cast<size_t>(from - 1)].paraTags != TStringEditor::kNotEnd);
        if (end.c == 13 && end.paraTags != TStringEditor::kNotEnd && startsParagraph) {
            edit.held.emplace_back(otherEndTags);
            end.charTags = otherEndTags;
        }
    }
    edit.Store(*this);
    // For the "abc" example above, the record is start 1, inserted 3, removed 1.
    editStart_ = from;
    editInserted_ = static_cast<int32_t>(inserted.size());
    editRemoved_ = to - from;
}

bool TString::ApplyToRange(int32_t start, int32_t length, Object* value, int32_t kind, TagCallback callback,
                           Object* block) {
    using namespace tstring_detail;
    OPtr<VDict> request;
    // Without a callback one set of tags is built up front and merged into each run; if none can
    // be built, the text stays unchanged and the result is false. A callback is asked run by run
    // instead.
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
    // Cells that shared a set share the new one too. Each set is therefore merged once, and Store,
    // which compares pointers, keeps the runs whole.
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
            // Paragraph tags can't stay on characters, so they are collected over all runs. Where
            // runs give different values for one tag, the run met last wins.
            SplitTags(merged.get(), paragraphPart.get(), character.get());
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
            if (i >= to)
                break;
        }
    }
    int32_t s = 0, n = 0;
    // The selection is taken as positions before the paragraphs are replaced. It is put back only
    // if there was one; otherwise the whole-text range that GetSelection reports would become a
    // selection.
    const bool had = GetSelection(&s, &n);
    edit.Store(*this);
    if (had)
        SetSelection(s, n);
    editStart_ = from;
    // Tags change but no position is added or lost, so the range counts as replaced by as many
    // positions.
    editInserted_ = to - from;
    editRemoved_ = to - from;
    return true;
}

// Kinds 1 to 5 give upper case, lower case, small capitals, capitalized words and capitalized
// sentences. Any other kind leaves the characters alone but still rebuilds the text and records an
// edit.
void TString::ChangeCase(int32_t start, int32_t length, int32_t kind) {
    using namespace tstring_detail;
    TStringEditor edit(*this);
    const auto total = static_cast<int32_t>(edit.cells.size());
    const int32_t from = std::clamp(start, 0, total);
    const int32_t to = std::clamp(start + std::max(length, 0), from, total);
    // Looks at the character before the range, so that a range starting within a word does not
    // capitalize there. A sentence, in contrast, is taken to start with the range.
    bool wordStart = from == 0 || !IsLetter(edit.cells[static_cast<size_t>(from - 1)].c);
    bool sentenceStart = true;
    for (int32_t i = from; i < to; ++i) {
        TStringCell& cell = edit.cells[static_cast<size_t>(i)];
        const char16_t c = cell.c;
        switch (kind) {
        case 1:
            cell.c = Upper(c);
            break;
        case 2:
            cell.c = Lower(c);
            break;
        case 3:
            // Only lower case letters are changed and shrunk; capitals and digits keep their size.
            if (Lower(c) == c && Upper(c) != c) {
                // Small capitals: the upper case letter at the share of the
                // size that "SmallCapsPct" gives.
                cell.c = Upper(c);
                auto* font = ObjectCast<KVXFont>(GetTagObject(cell.charTags, tag::kFont));
                if (font) {
                    // At the default share a size of 12 becomes 9. The product is formed in 64
                    // bits because two 16.16 numbers multiplied overflow 32.
                    const int64_t pct = SmallCapsShare();
                    OPtr<VDict> tags(CloneTags(cell.charTags));
                    OPtr<KVXFont> smaller(KVXFont::WithSize(font, static_cast<Fixed>(
                                                                      static_cast<int64_t>(font->GetSize()) * pct / kFixedOne)));
                    PutTagObject(tags.get(), tag::kFont, smaller.get());
                    edit.held.push_back(tags);
                    // Each changed letter gets a tag set of its own and so becomes a run of its
                    // own in Store.
                    cell.charTags = tags.get();
                }
            }
            break;
        case 4:
            cell.c = wordStart ? Upper(c) : Lower(c);
            break;
        case 5:
            // The start stays open until a letter comes, so spaces and digits do not use it up:
            // "hi. 3 cats" becomes "Hi. 3 Cats".
            cell.c = sentenceStart && IsLetter(c) ? Upper(c) : Lower(c);
            if (IsLetter(c))
                sentenceStart = false;
            if (c == u'.' || c == u'!' || c == u'?' || c == 13)
                sentenceStart = true;
            break;
        default:
            break;
        }
        // Tests the character as it was before the change; case does not matter to IsLetter.
        wordStart = !IsLetter(c);
    }
    int32_t s = 0, n = 0;
    const bool had = GetSelection(&s, &n);
    edit.Store(*this);
    if (had)
        SetSelection(s, n);
    editStart_ = from;
    editInserted_ = editRemoved_ = to - from;
}

// Sets indents and tab table on whole paragraphs. Only values whose mask bit is set are written: a
// mask of 5 changes the first and right indents and keeps the left indent and tabs.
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
        // The change goes into a clone, so the set the cell pointed to keeps its values for
        // whoever else uses it.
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
        // Tested after the change, so the paragraph that holds the end of the range is still
        // included.
        if (i >= to)
            break;
    }
    int32_t s = 0, n = 0;
    const bool had = GetSelection(&s, &n);
    edit.Store(*this);
    if (had)
        SetSelection(s, n);
    rulerEdit_ = true;
    // A negative start makes TagState answer 6 instead of 7 for the three edit tags; the edit is
    // marked by rulerEdit_ instead.
    editStart_ = -1;
    editInserted_ = 32000;
    editRemoved_ = 0;
}

// Changes all paragraphs, whatever the selection, and leaves the edit record as it was.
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

void TString::GetTag(TagId id, TagValue* value) const {
    // The position count is worked out on each request, the rest are stored members. An id not
    // listed leaves the value untouched.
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

void TString::PutTag(TagId id, const TagValue* value) {
    // A null value counts as 0. The position count has no case below, as it follows from the
    // paragraphs and can't be set.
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
    case tag::kTextInserted: return editStart_ >= 0 ? 7 : 6;
    case tag::kTextPlaces:
    case tag::kTextRulerEdit: return 7;
    default: return 0;
    }
}

void TString::FileFields(NoteableStream& stream) {
    // The list comes first in the stream, then four shorts; reading and writing share this code,
    // so the order holds for both.
    MList::FileFields(stream);
    // A text is written without its selection.
    int16_t selection[4] = {-1, selStartOffset_, selEndPara_, selEndOffset_};
    stream.Shorts(4, selection);
    if (stream.IsReading()) {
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
}

TString* NewTStringFromWide(VDict* tags, const char16_t* chars, int32_t count) {
    using namespace tstring_detail;
    // A count equal to the limit is refused too, because the closing paragraph end takes one more
    // position.
    if (count < 0 || count >= TString::kMaxPositions)
        Raise(err::kMemory);
    InstallTextServices();
    OPtr<VDict> paragraph(NewTagSet());
    OPtr<VDict> character(NewTagSet());
    SplitTags(tags, paragraph.get(), character.get());
    NewGuard<TString> text(NewObject<TString>());
    TStringEditor edit(*text);
    edit.cells.clear();
    // A 13 among the characters ends a paragraph, and all paragraphs are given the same tags. "a",
    // 13, "b" makes two paragraphs; a count of 0 makes one empty paragraph.
    for (int32_t i = 0; i < count; ++i)
        edit.cells.push_back(TStringCell{chars[i], character.get(), chars[i] == 13 ? paragraph.get() : nullptr});
    edit.cells.push_back(TStringCell{13, character.get(), paragraph.get()});
    edit.Store(*text);
    return text.Hand();
}

// Turns a raised exception into null, so callers test the result instead of catching.
TString* NewTStringFromText(VDict* tags, const char* bytes, int32_t count) {
    try {
        std::u16string wide;
        // Each byte becomes the character of the same number. The step through unsigned char keeps
        // 0xE9 at 0x00E9 where a signed char would give 0xFFE9.
        for (int32_t i = 0; i < count; ++i)
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i])));
        return NewTStringFromWide(tags, wide.data(), count);
    } catch (const ExceptionRec&) {
        return nullptr;
    }
}

TString* TextCopyIn(AssocCmd* command, TString* text) {
    return command && text ? ObjectCast<TString>(command->GetCopy(text)) : nullptr;
}

// ---- Line composition

ParagraphRecord TString::GetParagraphInfo(int32_t index) const {
    // An index out of range gives a default record.
    if (index < 0 || index >= Count())
        return ParagraphRecord();
    return ParagraphRecordOf(ParagraphAt(index), ParagraphStart(index));
}

int32_t TString::FitLine(int32_t position, Fixed width, const VDict* containerTags, char16_t* breakChar,
                         Fixed* ascent, Fixed* descent, bool allowCut, bool hyphenationAllowed) const {
    int32_t index = 0, offset = 0;
    Paragraph* paragraph = FindParagraph(position, &index, &offset);
    // Outside the text no position fits, and the break character, ascent and descent are left
    // unwritten.
    if (!paragraph)
        return 0;
    // The position less its offset is the paragraph's start, so no second walk through
    // ParagraphStart is needed.
    const ParagraphRecord record = ParagraphRecordOf(paragraph, position - offset);
    const int32_t n = paragraph->FitLine(offset, width, containerTags, breakChar, ascent, descent, allowCut,
                                         hyphenationAllowed, record);
    // Hyphenation may have lengthened the paragraph: its end is read again.
    return std::min(n, paragraph->Length() + 1 - offset);
}

}  // namespace iw
