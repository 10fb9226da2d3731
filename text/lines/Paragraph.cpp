/*
 * Holds a paragraph as a store of characters and their kerning, one set of paragraph tags, and a
 * list of runs; a run is a start offset with a tag set that applies up to the next start. Edits
 * such as ReplaceText and ApplyCharTags split or shift runs, then NormalizeRuns tidies the list
 * and ApplyPairKerning reworks the kerning of the touched pairs from the runs' fonts. Format
 * queries find their run with RunIndexAt and lay container tags over a copy. On reading,
 * FileFields comes first, then FileElements, and ResolveAfterRead checks the run starts before
 * they serve as indexes.
 */
#include "text/lines/Paragraph.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Core/Db/FormatSummary.h"
#include "Core/Object/CharClass.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/content/TEffect.h"
#include "text/content/FormatRecords.h"
#include "text/content/TabTable.h"
#include "text/content/TagSets.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"

namespace iw {

IW_REGISTER_CLASS(Paragraph);

namespace paragraph_detail {

// Chars() returns a reference, so a paragraph without a store needs an empty string that outlives
// the call.
const std::u16string& NoChars() {
    static const std::u16string none;
    return none;
}

// The tags of a set whose class is (or is not) a paragraph tag.
KVXFont* FontOf(const VDict* tags) { return tags ? ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont)) : nullptr; }

}  // namespace paragraph_detail

using paragraph_detail::FontOf;


// Tag sets and store are shared with the original by pointer; CloneForRunsIn replaces them with
// separate copies. The copy does not take over third_, and start_ begins again at -1.
Paragraph::Paragraph(const Paragraph& other)
    : MpObject(other), tags_(other.tags_), store_(other.store_), runs_(other.runs_), cache_(other.cache_),
      start_(-1) {}

Paragraph::~Paragraph() = default;

// Every run's tag set copied: the runs of all starts.
Object* Paragraph::Clone() const { return CloneForRunsIn(INT32_MIN, INT32_MAX); }

// Gives the copy its own paragraph tags, store and tag sets for runs that start in from..to, both
// ends included. Runs outside keep sharing their set with this paragraph, so they must not be
// changed in place. The test looks at the start alone: with from 5 and to 10, a run at 3 that
// reaches to 8 stays shared.
Paragraph* Paragraph::CloneForRunsIn(int32_t from, int32_t to) const {
    NewGuard<Paragraph> copy(static_cast<Paragraph*>(MpObject::Clone()));
    if (tags_)
        copy->tags_ = OPtr<VDict>(CloneTags(tags_.get()));
    if (store_)
        copy->store_ = OPtr<TextBlok>(static_cast<TextBlok*>(store_->Clone()));
    copy->third_.reset();
    for (Run& run : copy->runs_)
        if (run.tags && run.start >= from && run.start <= to)
            run.tags = OPtr<VDict>(CloneTags(run.tags.get()));
    return copy.Hand();
}

int32_t Paragraph::Length() const {
    return store_ ? store_->Length() : 0;
}

const std::u16string& Paragraph::Chars() const {
    return store_ ? store_->Chars() : paragraph_detail::NoChars();
}

// Scans the whole list, so the last run with start <= offset wins, even while an edit has left two
// runs at one offset. Runs at 0, 4 and 9 give index 1 for offset 8 and index 2 for offset 9. The
// result is -1 when no run starts at or before the offset.
int32_t Paragraph::RunIndexAt(int32_t offset) const {
    int32_t found = -1;
    for (size_t i = 0; i < runs_.size(); ++i)
        if (runs_[i].start <= offset)
            found = static_cast<int32_t>(i);
    return found;
}

VDict* Paragraph::CharTagsAt(int32_t offset) const {
    const int32_t i = RunIndexAt(offset);
    return i < 0 ? nullptr : runs_[static_cast<size_t>(i)].tags.get();
}

// The element array holds the runs and room for five more.
void Paragraph::KeepRecords() {
    const auto need = static_cast<int32_t>(runs_.size());
    // Spare room keeps small edits from resizing the array again and again. With 3 runs a count
    // from 3 to 8 is left alone, and any other becomes 8.
    if (GetElemCount() < need || GetElemCount() > need + 5)
        if (!SetElemCount(need + 5))
            Raise(err::kMemory);
}

// Null characters give empty text and a negative count is taken as 0. Without tags the paragraph
// has a store but no tag set and no runs. Missing tab tags are put into the caller's own set,
// which therefore changes.
void Paragraph::Init(VDict* tags, const char16_t* characters, int32_t count) {
    store_ = OPtr<TextBlok>(NewTextBlok(std::u16string(characters ? characters : u"",
                                                        characters ? static_cast<size_t>(std::max(count, 0)) : 0)));
    if (!tags)
        return;
    if (!GetTagObject(tags, tag::kTabTable)) {
        OPtr<TabTable> table(NewTabTable());
        PutTagObject(tags, tag::kTabTable, table.get());
    }
    if (!HasTag(tags, tag::kTabMarks)) {
        int32_t stops = 0;
        // A count of 103 gives three marks; a count of 100 or less gives an empty string through
        // the max below.
        if (auto* table = ObjectCast<TabTable>(GetTagObject(tags, tag::kTabTable)))
            stops = table->GetTabCount() - 100;
        OPtr<UString> marks(NewUString());
        marks->SetChars(std::u16string(static_cast<size_t>(std::max(stops, 0)), char16_t{0xFFFF}));
        PutTagObject(tags, tag::kTabMarks, marks.get());
    }
    // The same set is passed twice because SetFormat takes the paragraph part with ParaTagsOf and
    // the character part with CharTagsOf.
    SetFormat(tags, tags);
}

// Either argument may be null, and that side then stays as it is. The element array is grown
// first, so a memory failure raises before the format has changed.
void Paragraph::SetFormat(VDict* paragraphTags, VDict* characterTags) {
    if (GetElemCount() < 5 && !SetElemCount(5))
        Raise(err::kMemory);
    if (paragraphTags) {
        tags_ = OPtr<VDict>(ParaTagsOf(paragraphTags));
        if (!HasTag(tags_.get(), tag::kDecimalChar)) {
            char16_t stop = 0;
            // The full stop is converted from its byte, so the default decimal character is
            // whatever BytesToWChars makes of it.
            const uint8_t dot = '.';
            BytesToWChars(&dot, &stop, 1);
            PutTagInt(tags_.get(), tag::kDecimalChar, stop);
        }
    }
    if (characterTags) {
        // Character tags replace the whole run list: one run at 0 covers the text, and earlier
        // formats are gone. The kerning has to follow because it depends on the runs' fonts.
        runs_.clear();
        runs_.push_back(Run{0, OPtr<VDict>(CharTagsOf(characterTags))});
        cache_.clear();
        KeepRecords();
        ApplyPairKerning(0, 32000);
    }
}

int32_t Paragraph::GetChars(int32_t offset, char16_t* buffer, int32_t count, Fixed* kerning) {
    return store_ ? store_->GetCharRun(offset, buffer, count, kerning) : 0;
}

// In the last run the count goes one past the text, so it is still 1 at the very end. With 10
// characters in one run, offset 4 gives 7, where GetCharFormatAt gives 6. Callers that need
// characters must limit it themselves.
int32_t Paragraph::CharsToRunEnd(int32_t offset) const {
    offset = std::max(offset, 0);
    const int32_t i = RunIndexAt(offset);
    if (i >= 0 && static_cast<size_t>(i) + 1 < runs_.size())
        return std::max(0, runs_[static_cast<size_t>(i) + 1].start - offset);
    return std::max(0, Length() - offset + 1);
}

namespace {

// The container's tags are merged into a clone, since merging into the run's own set would make
// them a lasting part of the text's format.
void MakeCharFormat(const VDict* runTags, const VDict* containerTags, CharFormat* format) {
    if (containerTags) {
        OPtr<VDict> merged(CloneTags(runTags));
        MergeTags(merged.get(), containerTags);
        CharFormatFromTags(merged.get(), format);
    } else {
        CharFormatFromTags(runTags, format);
    }
}

}  // namespace

// Fills the format at the offset and returns the number of characters left in that run, 0 at the
// end of the text. A negative offset counts as 0.
int32_t Paragraph::GetCharFormatAt(int32_t offset, const VDict* containerTags, CharFormat* format) const {
    offset = std::max(offset, 0);
    const VDict* runTags = CharTagsAt(offset);
    CharFormatMemo* const memo = charFormatMemo_;
    // The memo matches by the addresses of the two tag sets, not by their contents. A set changed
    // in place still matches, so a memo must not be kept across changes to the tags.
    if (memo && memo->valid && memo->run == runTags && memo->container == containerTags) {
        *format = memo->format;
    } else {
        MakeCharFormat(runTags, containerTags, format);
        if (memo) {
            memo->format = *format;
            memo->run = runTags;
            memo->container = containerTags;
            memo->valid = true;
        }
    }
    const int32_t i = RunIndexAt(offset);
    if (i >= 0 && static_cast<size_t>(i) + 1 < runs_.size())
        return std::max(0, runs_[static_cast<size_t>(i) + 1].start - offset);
    return std::max(0, Length() - offset);
}

// Works as GetCharFormatAt but hands out a pointer instead of copying the record. It points into
// the memo, or into spare when there is none, so the next call that refills that record changes
// what an earlier pointer shows.
int32_t Paragraph::CharFormatRefAt(int32_t offset, const VDict* containerTags, std::unique_ptr<CharFormat>& spare,
                                   const CharFormat** format) const {
    offset = std::max(offset, 0);
    const VDict* runTags = CharTagsAt(offset);
    if (CharFormatMemo* const memo = charFormatMemo_) {
        if (!memo->valid || memo->run != runTags || memo->container != containerTags) {
            MakeCharFormat(runTags, containerTags, &memo->format);
            memo->run = runTags;
            memo->container = containerTags;
            memo->valid = true;
        }
        *format = &memo->format;
    } else {
        // The record is allocated on first need and reused while the caller keeps passing the same
        // spare.
        if (!spare)
            spare = std::make_unique<CharFormat>();
        MakeCharFormat(runTags, containerTags, spare.get());
        *format = spare.get();
    }
    const int32_t i = RunIndexAt(offset);
    if (i >= 0 && static_cast<size_t>(i) + 1 < runs_.size())
        return std::max(0, runs_[static_cast<size_t>(i) + 1].start - offset);
    return std::max(0, Length() - offset);
}

// Adds the tags of the runs touched by offset..offset+count to the summary. The run at the offset
// is included even when count is 0; later runs count if they start before the end of the range.
int32_t Paragraph::GetCharFormat(int32_t offset, int32_t count, CharFormat* summary) const {
    offset = std::max(offset, 0);
    const int32_t first = std::max(RunIndexAt(offset), 0);
    for (size_t i = static_cast<size_t>(first); i < runs_.size(); ++i) {
        if (static_cast<int32_t>(i) > first && runs_[i].start >= offset + count)
            break;
        AccumulateCharFormat(runs_[i].tags.get(), summary);
    }
    // CharsToRunEnd counts one extra in the last run, which is taken off here: 7 becomes 6 for
    // offset 4 in a single run of 10 characters.
    return CharsToRunEnd(offset) - (static_cast<size_t>(first) + 1 < runs_.size() ? 0 : 1);
}

TextBlok* Paragraph::GetParaFormatRecord(const VDict* containerTags, ParaFormat* record) const {
    if (containerTags) {
        OPtr<VDict> merged(CloneTags(tags_.get()));
        MergeTags(merged.get(), containerTags);
        GetParaFormat(merged.get(), record);
    } else {
        GetParaFormat(tags_.get(), record);
    }
    return store_.get();
}

// The caller gets a copy to own, so changing it leaves the run alone. The count is at least 1,
// which lets a loop that steps by it move on even at the end of the text.
VDict* Paragraph::GetRunTagsCopyAt(int32_t offset, int32_t* count) const {
    if (count)
        *count = std::max(1, CharsToRunEnd(offset));
    return CloneTags(CharTagsAt(std::max(offset, 0)));
}

// Replaces the whole content. The run tag sets are taken over by pointer, not cloned, and no
// kerning is worked out here; callers that want it call ApplyPairKerning afterwards.
void Paragraph::Set(std::u16string chars, VDict* paragraphTags, std::vector<Run> runs) {
    const auto length = static_cast<int32_t>(chars.size());
    OPtr<TextBlok> store(NewTextBlok(chars));
    std::vector<Run> normal;
    for (Run& run : runs) {
        // The first run has to cover the start of the text, whatever start it came with. Starts 2,
        // 2 and 6 with different formats become 0, 2 and 6.
        const int16_t start = normal.empty() ? int16_t{0} : run.start;
        if (start > length)
            break;
        // A start that does not rise is dropped, so of two later runs at one offset the first
        // stays. NormalizeRuns does the opposite and keeps the last.
        if (!normal.empty() && start <= normal.back().start)
            continue;
        // Equal formats join, whether or not they are one tag set: text made
        // from characters keeps one run per format, not one per character.
        if (!normal.empty() && (normal.back().tags.get() == run.tags.get() ||
                                SameTags(normal.back().tags.get(), run.tags.get())))
            continue;
        normal.push_back(Run{start, run.tags});
    }
    // Sized before the members are assigned, so that a memory failure leaves the old content
    // whole.
    if (!SetElemCount(static_cast<int32_t>(normal.size())))
        Raise(err::kMemory);
    store_ = store;
    tags_ = paragraphTags;
    runs_ = std::move(normal);
    cache_.clear();
}

// ---- Runs

void Paragraph::NormalizeRuns() {
    // Cached segments were made for the old runs, so they go even if the list turns out not to
    // change.
    cache_.clear();
    if (runs_.empty())
        return;
    runs_[0].start = 0;
    const int32_t length = Length();
    std::vector<Run> kept;
    for (size_t i = 0; i < runs_.size(); ++i) {
        Run& run = runs_[i];
        // A run exactly at the end of the text is kept: it holds the format for characters added
        // there.
        if (run.start > length)
            break;
        if (!kept.empty() && run.start < kept.back().start)
            continue;
        // Of several runs at one offset the last stays. ReplaceText relies on this when a deletion
        // pushes runs together.
        if (i + 1 < runs_.size() && runs_[i + 1].start == run.start)
            continue;
        // Equal formats (which includes the merge key 6065) join the previous run.
        if (!kept.empty() && SameTags(kept.back().tags.get(), run.tags.get()))
            continue;
        kept.push_back(run);
    }
    if (kept.empty())
        kept.push_back(runs_.back());
    kept[0].start = 0;
    runs_ = std::move(kept);
    KeepRecords();
}

// Makes sure a run starts at the offset and returns its tag set, still owned by the run, or null
// if the tags or offset are refused. Offsets 0 to Length() are valid. The list is not normalized
// here, so a new run may equal its neighbour; ApplyCharTags needs that for its splits. A later
// NormalizeRuns may drop the run, so the pointer should not be kept past it.
VDict* Paragraph::SetRunTagsAt(VDict* tags, int32_t offset, bool merge) {
    if (!tags)
        return nullptr;
    const bool hasFont = HasTag(tags, tag::kFont);
    // Tags that are to stand alone need a usable font. When merging, the font may be absent, but a
    // font tag that holds no font is refused.
    if (!merge && !FontOf(tags))
        return nullptr;
    if (merge && hasFont && !FontOf(tags))
        return nullptr;
    cache_.clear();
    if (offset < 0 || offset > Length())
        return nullptr;
    const int32_t i = RunIndexAt(offset);
    if (i >= 0 && runs_[static_cast<size_t>(i)].start == offset) {
        VDict* at = runs_[static_cast<size_t>(i)].tags.get();
        if (!at) {
            runs_[static_cast<size_t>(i)].tags = OPtr<VDict>(CloneTags(tags));
            return runs_[static_cast<size_t>(i)].tags.get();
        }
        // At an existing start the tags are merged into the run's set in place, whether or not
        // merge is set.
        MergeTags(at, tags);
        return at;
    }
    OPtr<VDict> made;
    // No run covers the offset, so the new one starts at 0 rather than at the offset, which leaves
    // no text in front of it without a format.
    if (i < 0) {
        made = OPtr<VDict>(NewTagSet());
        if (merge)
            MergeTags(made.get(), tags);
        else
            made = OPtr<VDict>(CloneTags(tags));
        runs_.insert(runs_.begin(), Run{0, made});
        KeepRecords();
        return made.get();
    }
    if (merge) {
        made = OPtr<VDict>(CloneTags(runs_[static_cast<size_t>(i)].tags.get()));
        MergeTags(made.get(), tags);
    } else {
        made = OPtr<VDict>(CloneTags(tags));
    }
    runs_.insert(runs_.begin() + i + 1, Run{static_cast<int16_t>(offset), made});
    KeepRecords();
    return made.get();
}

// Lays the tags over a range: the runs are split at both ends, the tags are merged into the runs
// between, and equal neighbours are joined again. The range is first cut to the text.
void Paragraph::ApplyCharTags(VDict* tags, int32_t offset, int32_t count, bool sameScriptOnly) {
    if (!tags)
        return;
    offset = std::clamp(offset, 0, Length());
    count = std::clamp(count, 0, Length() - offset);
    // An empty paragraph goes on, because it still has a format to set. The loop below matches no
    // run there, so the SetRunTagsAt call with the tags is what applies them.
    if (count == 0 && Length() > 0)
        return;
    OPtr<VDict> empty(NewTagSet());
    // The end is split first, while the run there still has its old format. If the start came
    // first with the new tags, this split would copy them and they would run on past the range.
    // For characters 3 and 4 of a single run the starts become 0, 3 and 5.
    SetRunTagsAt(empty.get(), offset + count, true);
    KVXFont* newFont = FontOf(tags);
    if (sameScriptOnly)
        SetRunTagsAt(empty.get(), offset, true);
    else
        SetRunTagsAt(tags, offset, true);
    for (Run& run : runs_) {
        if (run.start < offset || run.start >= offset + count || !run.tags)
            continue;
        // A run whose font differs from the new one in direction or in being Arabic is passed over
        // entirely; it gets none of the tags, not just no font.
        if (sameScriptOnly && newFont) {
            KVXFont* font = FontOf(run.tags.get());
            if (font && (font->IsRightToLeft() != newFont->IsRightToLeft() || font->IsArabic() != newFont->IsArabic()))
                continue;
        }
        MergeTags(run.tags.get(), tags);
    }
    NormalizeRuns();
    // Widened to take in the pairs across both ends. For offset 4 and count 3 these are the pairs
    // starting at 3 to 6.
    ApplyPairKerning(offset - 1, count + 2);
}

// Works out the kerning between neighbours in the range; the amount for characters p and p + 1 is
// stored at p. A range of count characters has count - 1 pairs, and both ends are cut to the text,
// so callers may pass offset -1 or a count of 32000.
void Paragraph::ApplyPairKerning(int32_t offset, int32_t count) {
    if (!store_)
        return;
    offset = std::max(offset, 0);
    const int32_t length = Length();
    if (offset >= length)
        return;
    const std::u16string& chars = store_->Chars();
    int32_t p = offset;
    const int32_t last = std::min(offset + count - 2, length - 2);
    // The double-byte editions space pairs with a double-byte font by the
    // paragraph's CJK kerning settings: the switches 6027 and 6035 choose
    // the amounts 6044 and 6052, 5923 turns the class spacing on.
    const bool cjk = IsDoubleByteMode();
    DbcsSpacing cjkSettings;
    if (cjk && tags_) {
        cjkSettings.apply = HasTag(tags_.get(), tag::kJapaneseJustify) ? 1 : 0;
        cjkSettings.modeA = GetTagInt(tags_.get(), tag::kJapaneseSwitch1) == 1 ? 1 : 0;
        cjkSettings.modeB = GetTagInt(tags_.get(), tag::kJapaneseSwitch2) == 1 ? 1 : 0;
        cjkSettings.customA = GetTagFixed(tags_.get(), tag::kJapaneseAmount1);
        cjkSettings.customB = GetTagFixed(tags_.get(), tag::kJapaneseAmount2);
    }
    // The font of every run, looked up once: the pairs walk the runs in
    // order instead of searching them for every character.
    std::vector<KVXFont*> runFonts;
    runFonts.reserve(runs_.size());
    bool ordered = true;
    for (size_t r = 0; r < runs_.size(); ++r) {
        runFonts.push_back(FontOf(runs_[r].tags.get()));
        if (r > 0 && runs_[r].start <= runs_[r - 1].start)
            ordered = false;
    }
    size_t cursor = 0;
    const auto fontAt = [&](int32_t offset) -> KVXFont* {
        // The cursor only gives the right run if the starts rise strictly. Otherwise each lookup
        // goes through CharTagsAt, which is slower but needs no order.
        if (!ordered)
            return FontOf(CharTagsAt(offset));
        if (runs_.empty() || runs_[0].start > offset)
            return nullptr;
        // Offsets only grow, except the first character of a pair across a
        // soft hyphen, which may lie before the cursor.
        if (runs_[cursor].start > offset)
            cursor = 0;
        while (cursor + 1 < runs_.size() && runs_[cursor + 1].start <= offset)
            ++cursor;
        return runFonts[cursor];
    };
    // The first character of the pair; a soft hyphen between keeps it.
    int32_t first = p;
    std::vector<std::pair<int32_t, Fixed>> amounts;
    for (; p <= last; ++p) {
        const char16_t next = chars[static_cast<size_t>(p + 1)];
        // No kerning goes in front of a soft hyphen (173 or 31). For A, 173, V the pair at 0 is
        // cleared, first stays 0, and at p = 1 the amount for A and V is looked up and stored
        // after the hyphen.
        if (next == 173 || next == 31) {
            store_->ClearKern(p);
            if (first > p)
                first = p;
            continue;
        }
        const int32_t a = (p > 0 && (chars[static_cast<size_t>(p)] == 173 || chars[static_cast<size_t>(p)] == 31))
                              ? first
                              : p;
        KVXFont* fa = fontAt(a);
        KVXFont* fb = fontAt(p + 1);
        Fixed amount = 0;
        // One double-byte font in the pair is enough for the class spacing. Otherwise both fonts
        // must be present and agree to kern together, or the amount stays 0.
        if (cjk && ((fa && fa->IsDbcs()) || (fb && fb->IsDbcs())))
            amount = CharSpacing(chars[static_cast<size_t>(a)], next, cjkSettings);
        else if (fa && fb && fa->KernsWith(fb, true))
            amount = fa->GetKernPair(chars[static_cast<size_t>(a)], next);
        // Pairs with amount 0 are listed too, so the store is told about each pair here that does
        // not end in a soft hyphen.
        amounts.emplace_back(p, amount);
        first = p + 1;
    }
    // One rewrite of the store for the range. A full kerning table takes no
    // new entries: the pairs after it stay unkerned rather than the edit
    // failing (a long line of pairs the font kerns fills it before the
    // characters fill the store).
    store_->SetAutoKerning(amounts);
}

// ---- Editing

void Paragraph::ReplaceText(int32_t offset, int32_t count, const Paragraph* source, bool withFormat) {
    // An empty store is made on demand, so text can be put into a paragraph that had none. A null
    // source deletes the range.
    if (!store_)
        store_ = OPtr<TextBlok>(NewTextBlok());
    offset = std::clamp(offset, 0, Length());
    count = std::clamp(count, 0, Length() - offset);
    // The source's characters and kerning are taken before anything changes
    // (the source may be this paragraph).
    const std::u16string inserted = source ? source->Chars() : std::u16string();
    std::vector<Fixed> sourceKerning;
    std::vector<Run> sourceRuns;
    if (source && withFormat) {
        TextBlok* s = source->GetText();
        for (int32_t i = 0; i + 1 < static_cast<int32_t>(inserted.size()); ++i)
            sourceKerning.push_back(s ? s->KernAfter(i) : 0);
        for (const Run& run : source->Runs())
            sourceRuns.push_back(Run{run.start, OPtr<VDict>(CloneTags(run.tags.get()))});
    }
    const auto n = static_cast<int32_t>(inserted.size());
    store_->ReplaceChars(offset, count, inserted.data(), n);
    const int32_t d = n - count;
    if (d != 0) {
        for (size_t i = 0; i < runs_.size(); ++i) {
            Run& run = runs_[i];
            // Runs after the offset move with the text but never in front of it. With runs at 0, 3
            // and 5, replacing 4 characters at 2 by one gives d = -3; both later runs land on 2,
            // and NormalizeRuns keeps the last, the format of the text that follows. A run exactly
            // at the offset stays, so inserted text takes its format.
            if (run.start > offset)
                run.start = static_cast<int16_t>(std::max(offset, run.start + d));
        }
        NormalizeRuns();
    }
    if (n != count) {
        if (offset > 0) {
            store_->ClearKern(offset - 1);
        }
        if (n > 0) {
            store_->ClearKern(offset + n - 1);
        }
    }
    if (withFormat && n > 0) {
        for (size_t r = 0; r < sourceRuns.size(); ++r) {
            const int32_t from = sourceRuns[r].start;
            // The last source run ends at n. One that starts at n covers no inserted character and
            // is skipped by the test below.
            const int32_t to = r + 1 < sourceRuns.size() ? sourceRuns[r + 1].start : n;
            if (to > from && sourceRuns[r].tags)
                ApplyCharTags(sourceRuns[r].tags.get(), offset + from, to - from, false);
        }
        // Has to come after the loop above, since each ApplyCharTags works out the kerning of its
        // range anew and would overwrite the source's amounts.
        for (int32_t i = 0; i + 1 < n; ++i)
            store_->SetManualKern(offset + i, sourceKerning[static_cast<size_t>(i)]);
        // Kerning at the seams is cleared: the pairs across them are new.
        if (offset > 0) {
            store_->ClearKern(offset - 1);
        }
        store_->ClearKern(offset + n - 1);
    } else {
        // Text without its own format is kerned from the fonts it now stands in, including the
        // pairs at both seams.
        ApplyPairKerning(offset - 1, n + 2);
    }
}

// Builds a new paragraph for the caller and leaves this one unchanged; the two share their tag
// sets. The kerning of this paragraph is carried over, while the inserted pairs are kerned from
// their fonts and the source's own amounts are not read.
Paragraph* Paragraph::WithInsertion(int32_t offset, const Paragraph& source) const {
    const std::u16string& inserted = source.Chars();
    const auto n = static_cast<int32_t>(inserted.size());
    // Null means that this way does not apply, not that something failed: there is nothing to
    // insert, the source has no runs, or it contains a table mark.
    if (n == 0 || source.Runs().empty() || inserted.find(blok::kTableMark) != std::u16string::npos)
        return nullptr;
    const int32_t length = Length();
    offset = std::clamp(offset, 0, length);
    std::u16string chars = Chars();
    chars.insert(static_cast<size_t>(offset), inserted);
    const auto newCount = static_cast<int32_t>(chars.size());
    // The kerning of the pairs that stay, moved with their characters; the
    // pair before the insertion is a new one.
    std::vector<blok::KernEntry> table;
    if (store_)
        for (blok::KernEntry e : store_->KernEntries()) {
            if (e.position == offset - 1)
                continue;
            // Inserting 3 characters at 5 leaves an entry at 2 alone, drops the one at 4 and moves
            // the one at 5 to 8. An entry at the last character has no partner and is dropped
            // below.
            const int32_t p = e.position >= offset ? e.position + n : e.position;
            if (p >= newCount - 1)
                continue;
            e.position = static_cast<int16_t>(p);
            table.push_back(e);
        }
    std::vector<Run> runs;
    runs.reserve(runs_.size() + source.Runs().size() + 1);
    for (const Run& run : runs_)
        if (run.start < offset)
            runs.push_back(run);
    for (const Run& run : source.Runs())
        if (run.start < n)
            runs.push_back(Run{static_cast<int16_t>(offset + run.start), run.tags});
    if (offset < length) {
        // Takes up the format that held at the offset again; without this run the source's last
        // format would go on into the old text. It also stands for a run starting exactly at the
        // offset, hence the strict test in the loop below.
        runs.push_back(Run{static_cast<int16_t>(offset + n), OPtr<VDict>(CharTagsAt(offset))});
        for (const Run& run : runs_)
            if (run.start > offset)
                runs.push_back(Run{static_cast<int16_t>(run.start + n), run.tags});
    }
    NewGuard<Paragraph> made(NewParagraph(std::move(chars), tags_.get(), std::move(runs)));
    // The carried table goes in first, so that ApplyPairKerning then changes just the inserted
    // pairs and the two seams.
    if (!table.empty())
        made->store_->SetKernTable(table);
    made->ApplyPairKerning(offset - 1, n + 2);
    // Stored at the size a paragraph made from these characters and then
    // kerned has, so that an edit writes the same bytes however it was made.
    const std::vector<blok::KernEntry> kerning = made->store_->KernEntries();
    if (!kerning.empty()) {
        OPtr<TextBlok> packed(NewTextBlok(made->Chars()));
        packed->SetKernTable(kerning);
        made->store_ = packed;
    }
    return made.Hand();
}

void Paragraph::Append(const Paragraph& other) {
    if (!store_)
        store_ = OPtr<TextBlok>(NewTextBlok());
    // Taken before the store grows, as the appended runs are shifted by the old length.
    const int32_t old = Length();
    if (other.store_)
        store_->AppendFrom(*other.store_);
    for (const Run& run : other.runs_)
        if (run.tags) {
            OPtr<VDict> copy(CloneTags(run.tags.get()));
            // Without merge the tags need a usable font; a run lacking one adds no start, and its
            // text goes on in the format before it.
            SetRunTagsAt(copy.get(), old + run.start, false);
        }
    NormalizeRuns();
    // Covers the pairs at old - 2 and old - 1. The seam is the second one; starting a pair earlier
    // lets a soft hyphen at the end of the old text be skipped, so the letter before it is kerned
    // with the first new one.
    ApplyPairKerning(old - 2, 3);
}

// Keeps the characters before the offset here and returns the rest as a new paragraph for the
// caller. The full clone is made before this text is cut and has its own tag sets, so later edits
// to one half do not reach the other.
Paragraph* Paragraph::SplitAt(int32_t offset) {
    offset = std::clamp(offset, 0, Length());
    NewGuard<Paragraph> rest(static_cast<Paragraph*>(Clone()));
    if (store_)
        store_->ReplaceChars(offset, Length() - offset, nullptr, 0);
    NormalizeRuns();
    if (rest->store_)
        rest->store_->ReplaceChars(0, offset, nullptr, 0);
    // Runs at 0, 4 and 9 split at 6 become 0, 0 and 3.
    for (Run& run : rest->runs_)
        run.start = static_cast<int16_t>(std::max(0, run.start - offset));
    // Runs pushed to 0 keep the last of them: the format at the split point.
    std::vector<Run> kept;
    for (Run& run : rest->runs_) {
        if (!kept.empty() && kept.back().start == run.start)
            kept.back() = run;
        else
            kept.push_back(run);
    }
    rest->runs_ = std::move(kept);
    rest->NormalizeRuns();
    return rest.Hand();
}

void Paragraph::SetManualKernBefore(int32_t offset, Fixed amount) {
    // The store keeps the space after a character, so the space before offset belongs to offset -
    // 1.
    if (store_)
        store_->SetManualKern(offset - 1, amount);
}

// Exchanges one character in place. Runs stay valid because the length does not change, but the
// pair kerning is not worked out again.
void Paragraph::SetCharAt(int32_t index, char16_t character) {
    if (store_)
        store_->SetCharAt(index, character);
}

// The store takes an inclusive last index, hence the - 1. For small capitals the text is compared
// with a copy from before the change, and the characters that differ get a smaller font; those
// that were already as wanted keep their size.
void Paragraph::ChangeCase(int32_t offset, int32_t count, int32_t mode, int32_t smallCapsPercent) {
    if (!store_ || count <= 0)
        return;
    if (mode != blok::kSmallCaps) {
        store_->ChangeCase(offset, offset + count - 1, mode);
        return;
    }
    OPtr<TextBlok> before(static_cast<TextBlok*>(store_->Clone()));
    store_->ChangeCase(offset, offset + count - 1, mode);
    int32_t from = offset;
    const int32_t end = offset + count - 1;
    int32_t start = 0;
    int32_t length = 0;
    // If characters 1, 2 and 5 changed, the first pass resizes offset 1 with count 2 and the
    // second offset 5 with count 1.
    while (from <= end && store_->FindChangedRange(*before, from, end, &start, &length)) {
        // One stretch of changed characters at a time.
        int32_t stop = start;
        while (stop <= end && store_->Chars()[static_cast<size_t>(stop)] != before->Chars()[static_cast<size_t>(stop)])
            ++stop;
        ApplySmallCapsSize(start, stop - start, smallCapsPercent);
        from = stop;
    }
}

void Paragraph::ApplySmallCapsSize(int32_t offset, int32_t count, int32_t percent) {
    offset = std::clamp(offset, 0, Length());
    count = std::clamp(count, 0, Length() - offset);
    int32_t at = offset;
    while (at < offset + count) {
        // Goes run by run, so each size is scaled from the font in use there. The max keeps the
        // loop moving, and the min removes the extra one CharsToRunEnd counts in the last run.
        const int32_t piece = std::min(std::max(1, CharsToRunEnd(at)), offset + count - at);
        if (KVXFont* font = FontOf(CharTagsAt(at))) {
            // The product is formed in 64 bits because a Fixed size times a percentage can exceed
            // 32. A 12 point font at 75 percent becomes 9 point.
            const Fixed size = static_cast<Fixed>(static_cast<int64_t>(font->GetSize()) * percent / 100);
            OPtr<KVXFont> smaller(KVXFont::WithSize(font, size));
            OPtr<VDict> tags(NewTagSet());
            PutTagObject(tags.get(), tag::kFont, smaller.get());
            ApplyCharTags(tags.get(), at, piece, IsRightToLeftEdition());
        }
        at += piece;
    }
}

bool Paragraph::ConvertQuotes(int32_t offset, int32_t count) {
    return store_ && store_->ConvertQuotes(offset, count);
}

namespace paragraph_detail {

// Compares by identity: an equal but separate object is not replaced. The return value says
// whether a tag was changed.
bool ReplaceValueIn(VDict* tags, Object* oldValue, Object* newValue) {
    if (!tags)
        return false;
    bool changed = false;
    for (int32_t i = 0; i < tags->TagCount(); ++i) {
        TagValue value;
        const TagId id = tags->GetTagAt(i, &value);
        if (IsObjectTag(id) && value.AsObject() == oldValue) {
            const TagValue replacement = TagValue::Obj(newValue);
            tags->PutTag(id, &replacement);
            changed = true;
        }
    }
    return changed;
}

}  // namespace paragraph_detail

void Paragraph::ReplaceTagValue(Object* oldValue, Object* newValue) {
    cache_.clear();
    if (!oldValue || oldValue == newValue)
        return;
    // Two attribute sets are an old and a new style definition: every tag
    // the paragraph or a run still holds at the old definition's value
    // takes the new one (values of their own stay). Any other value is
    // replaced where it is held as such.
    // An attribute the old definition left undefined and the new one
    // defines is the style's from now on: it is added to the paragraph's
    // tags or to the runs, by its kind.
    auto* oldStyle = dynamic_cast<VDict*>(oldValue);
    auto* newStyle = dynamic_cast<VDict*>(newValue);
    // paragraphTags chooses which kind of newly defined attribute may be added to the set, so
    // paragraph attributes do not end up in runs, nor character attributes in the paragraph's
    // tags.
    const auto replaceIn = [&](VDict* tags, bool paragraphTags) {
        bool changed = paragraph_detail::ReplaceValueIn(tags, oldValue, newValue);
        if (tags && oldStyle && newStyle) {
            OPtr<VDict> before(CloneTags(tags));
            ReplaceStyleValues(tags, oldStyle, newStyle);
            for (int32_t i = 0; i < newStyle->TagCount(); ++i) {
                TagValue value;
                const TagId id = newStyle->GetTagAt(i, &value);
                if (HasTag(oldStyle, id) || IsParagraphTag(id) != paragraphTags || id == tag::kNextStyle ||
                    id == tag::kFontSizePart || id == tag::kFontFamilyPart || id == tag::kFontStylePart)
                    continue;
                // A font added by a run's own tags stays.
                if (id == tag::kFont && HasTag(tags, id))
                    continue;
                tags->PutTag(id, &value);
            }
            // Compared in both directions, so that tags that were added count as a change as well
            // as tags that lost their old value.
            OPtr<VDict> difference(TagSetDifference(before.get(), tags));
            OPtr<VDict> added(TagSetDifference(tags, before.get()));
            changed = changed || (difference && difference->TagCount() > 0) || (added && added->TagCount() > 0);
        }
        return changed;
    };
    replaceIn(tags_.get(), true);
    bool runChanged = false;
    // The call stands before the ||, so later runs are still updated once one has changed.
    for (Run& run : runs_)
        runChanged = replaceIn(run.tags.get(), false) || runChanged;
    // Kerning depends on the runs alone, so a change to the paragraph's own tags does not lead
    // here.
    if (runChanged)
        ApplyPairKerning(0, 32000);
}

int32_t Paragraph::CountSoftHyphens(int32_t offset, int32_t count) const {
    return store_ ? store_->CountSoftHyphens(offset, count) : 0;
}

// The cache is sorted by start with one segment per start, which the binary search needs. A
// segment with a known start replaces the old one.
void Paragraph::CacheSegment(const CachedSegment& segment) {
    auto at = std::lower_bound(cache_.begin(), cache_.end(), segment.start,
                               [](const CachedSegment& s, int16_t start) { return s.start < start; });
    if (at != cache_.end() && at->start == segment.start)
        *at = segment;
    else
        cache_.insert(at, segment);
}

// Checks the fill, stroke, effect and inline graphic of the runs. The search goes on after a hit,
// so objects in later runs are still asked and receive flags, redraw and docMan.
bool Paragraph::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    bool uses = false;
    for (const Run& run : runs_) {
        if (!run.tags)
            continue;
        for (TagId id : {tag::kTextFill, tag::kTextStroke, tag::kTextEffect, tag::kInlineGraphic}) {
            Object* value = GetTagObject(run.tags.get(), id);
            // An inline graphic is asked through its artwork.
            if (id == tag::kInlineGraphic && value)
                value = GetTagObject(value, tag::kInlineGraphic);
            if (!value)
                continue;
            if (value == color)
                uses = true;
            else if (auto* effect = ObjectCast<TEffect>(value))
                uses = effect->UsesColor(color, flags, redraw, docMan) || uses;
            else if (auto* mp = dynamic_cast<MpObject*>(value); mp && mp->UsesColor(color, flags, redraw, docMan))
                uses = true;
        }
    }
    return uses;
}

// Raises on missing parts or a run start outside the text, then brings the runs and older tab data
// into the state the other methods expect. Recoding comes after the checks because it walks the
// store by the run starts.
Object* Paragraph::ResolveAfterRead(bool* flag) {
    // A paragraph needs its tag set and its characters; run starts must lie
    // in the characters (they index the store from here on).
    if (!tags_ || !store_)
        Raise(err::kBadData, 0);
    for (const Run& run : runs_)
        if (run.start < 0 || run.start > Length())
            Raise(err::kBadData, 0);
    // Runs read out of order are put back in order.
    std::vector<Run> kept;
    // A run whose start does not rise above the last one kept is left out, not sorted in: 0, 5, 3,
    // 8 becomes 0, 5, 8.
    for (const Run& run : runs_)
        if (kept.empty() || run.start > kept.back().start)
            kept.push_back(run);
    if (!kept.empty())
        kept[0].start = 0;
    runs_ = std::move(kept);
    cache_.clear();
    if (IsRightToLeftEdition())
        RecodeRightToLeftRuns();
    // A tab table without its leader characters (older documents) gets one
    // U+FFFF (no leader) per explicit stop.
    if (auto* table = ObjectCast<TabTable>(GetTagObject(tags_.get(), tag::kTabTable));
        table && !HasTag(tags_.get(), tag::kTabMarks)) {
        OPtr<UString> marks(NewUString());
        marks->SetChars(std::u16string(static_cast<size_t>(std::max(table->GetTabCount() - 100, 0)), char16_t{0xFFFF}));
        PutTagObject(tags_.get(), tag::kTabMarks, marks.get());
    }
    return MpObject::ResolveAfterRead(flag);
}

// Rewrites the characters of runs with a right-to-left font as 0xF100 plus their byte code, so
// byte 0x61 becomes U+F161. Characters are exchanged one for one, so lengths and run starts stay
// valid.
void Paragraph::RecodeRightToLeftRuns() {
    bool pending = false;
    for (size_t r = 0; r < runs_.size(); ++r) {
        KVXFont* font = FontOf(runs_[r].tags.get());
        if (!font || !font->IsRightToLeft())
            continue;
        const int32_t from = runs_[r].start;
        const int32_t to = r + 1 < runs_.size() ? runs_[r + 1].start : Length();
        const bool arabic = font->IsArabic();
        for (int32_t i = from; i < to && i < Length(); ++i) {
            const char16_t c = store_->Chars()[static_cast<size_t>(i)];
            // Codes below 256 are taken as the byte itself; higher ones are converted first.
            const uint8_t b = c < 256 ? static_cast<uint8_t>(c) : WCharToByte(c);
            if (b == 0xA0 || (b >= 0xB0 && b <= 0xB9))
                pending = true;
            if (b == 0xCA && !arabic) {
                store_->SetCharAt(i, 0xF1A0);
                continue;
            }
            // Tabs, breaks, soft hyphens (31), spaces and full stops keep their codes, so code
            // that tests for them still finds them.
            if (c == 9 || c == 11 || c == 13 || c == 31 || c == 32 || c == '.')
                continue;
            store_->SetCharAt(i, static_cast<char16_t>(0xF100 + b));
        }
    }
    // The flag is shared through the runtime rather than kept in the paragraph, and it is only
    // ever set here, so one recoded paragraph cannot undo another's request.
    if (pending)
        SetRightToLeftRecodePending(true);
}

namespace paragraph_detail {

struct RightToLeftRecodeState : RuntimeState {
    bool pending = false;
};

}  // namespace paragraph_detail

bool RightToLeftRecodePending() {
    // Asking does not create the state; if it was never set, the answer is false.
    auto* state = Runtime::Get().StateIfPresent<paragraph_detail::RightToLeftRecodeState>();
    return state && state->pending;
}

void SetRightToLeftRecodePending(bool on) { Runtime::Get().State<paragraph_detail::RightToLeftRecodeState>().pending = on; }

// ---- The record

void Paragraph::FileFields(NoteableStream& stream) {
    if (stream.IsCollecting()) {
        // The cache is never written: the array shrinks to the runs.
        cache_.clear();
        if (GetElemCount() != static_cast<int32_t>(runs_.size()) &&
            !SetElemCount(static_cast<int32_t>(runs_.size())))
            Raise(err::kMemory);
    }
    // The second count is written as 0 because the cache has just been emptied. When reading, both
    // values are overwritten by the record's.
    int16_t counts[2] = {static_cast<int16_t>(runs_.size()), 0};
    stream.Shorts(2, counts);
    stream.ObjectRefOf(tags_);
    stream.ObjectRefOf(store_);
    if (stream.IsReading()) {
        // The runs are part of the element array, so their count cannot exceed it. The accepted
        // count is kept for FileElements, which has to run afterwards.
        if (counts[0] < 0 || counts[0] > GetElemCount() || counts[1] < 0)
            Raise(err::kBadData);
        runsRead_ = counts[0];
    }
}

void Paragraph::FileElements(NoteableStream& stream) {
    // Room is made for all elements of the record, not just the runs, so the stream ends up behind
    // the whole array; the surplus is cut off at the end.
    if (stream.IsReading())
        runs_.assign(static_cast<size_t>(GetElemCount()), Run{});
    for (Run& run : runs_) {
        stream.Short(&run.start);
        stream.ObjectRefOf(run.tags);
        // These fields fill out the element. They are written as 0 and thrown away when read, but
        // leaving one out would shift everything after it.
        int16_t unused16[2] = {0, 0};
        int32_t unused32[4] = {0, 0, 0, 0};
        if (!stream.IsCollecting()) {
            stream.Shorts(2, unused16);
            for (int32_t& v : unused32)
                stream.LongC(&v);
        }
    }
    if (stream.IsReading())
        runs_.resize(static_cast<size_t>(runsRead_));
}

// A member added to the class belongs in this list too, or a swap would leave its value behind in
// the wrong object.
void Paragraph::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<Paragraph&>(other);
    std::swap(tags_, o.tags_);
    std::swap(store_, o.store_);
    std::swap(third_, o.third_);
    std::swap(runs_, o.runs_);
    std::swap(cache_, o.cache_);
    std::swap(start_, o.start_);
    std::swap(owner_, o.owner_);
    std::swap(runsRead_, o.runsRead_);
}

Paragraph* NewParagraph(std::u16string chars, VDict* paragraphTags, std::vector<Paragraph::Run> runs) {
    Paragraph* paragraph = NewObject<Paragraph>();
    try {
        paragraph->Set(std::move(chars), paragraphTags, std::move(runs));
    } catch (...) {
        // Nobody holds the new paragraph yet. Taking a reference and giving it up again destroys
        // it before the exception goes on, so a failed Set leaks nothing.
        paragraph->Retain();
        paragraph->Release();
        throw;
    }
    return paragraph;
}

Paragraph* NewParagraphFromChars(VDict* tags, const char16_t* characters, int32_t count) {
    Paragraph* paragraph = NewObject<Paragraph>();
    try {
        paragraph->Init(tags, characters, count);
    } catch (...) {
        paragraph->Retain();
        paragraph->Release();
        throw;
    }
    return paragraph;
}

}  // namespace iw
