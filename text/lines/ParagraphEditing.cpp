// Paragraph: the editing services the styled text calls on one paragraph:
// a tag change over a range (with the leading-mode conversion, the
// soft-hyphen removal when hyphenation goes off and the kern of an
// insertion point), finding characters and words, counting spaces, fonts
// collected or replaced, text as bytes, the PostScript resources of the
// paragraph, inline graphics prepared for layout, and the element walk.
// They work in place on a paragraph the caller owns.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/CodePage.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/UserAbort.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/MpObject.h"
#include "Core/Render/DrawPort.h"
#include "fonts/KVXFont.h"
#include "fonts/PSFontDownload.h"
#include "text/lines/Paragraph.h"
#include "text/content/TabTable.h"
#include "text/content/TEffect.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"
#include "text/content/CharClasses.h"
#include "text/content/FormatRecords.h"
#include "text/content/TagSets.h"
#include "text/content/TextTagIds.h"
#include "text/lines/LineToPaths.h"

namespace iw {

namespace paragraph_editing_detail {

// The text procedures of line PostScript, carried by the prolog.
constexpr uint16_t kPSTextProcSet = 231;
// Leading values closer than this (0.01 point) count as the same.
constexpr Fixed kLeadingTolerance = 654;
// The paragraph tag a run's font clears (the remembered font of an empty paragraph).
constexpr TagId kParagraphFontMemory = 22004;
// The program's largest coordinate extent, for artwork without bounds.
constexpr Fixed kLargestExtent = 32000 * kFixedOne;

KVXFont* RunFont(const VDict* tags) { return ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont)); }

// The tags a change makes of base (a new set the caller owns): the change
// object's tags for the operation merged over a copy of base, else the
// transformer's, else a copy.
VDict* ChangedTags(VDict* base, Object* change, int32_t operation, Paragraph::TagTransformer transformer) {
    VDict* result = CloneTags(base);
    if (change && operation != 0) {
        OPtr<VDict> request(BuildAttrTags(operation, change));
        MergeTags(result, request.get());
    } else if (transformer) {
        OPtr<VDict> request(transformer(base, nullptr));
        MergeTags(result, request.get());
    }
    return result;
}

Fixed ToAbsoluteLeading(int32_t mode, Fixed value, Fixed size) {
    switch (mode) {
    case 0: return value + size;
    case 2: return FixedMul(value, size);
    default: return value;
    }
}

Fixed FromAbsoluteLeading(int32_t mode, Fixed value, Fixed size) {
    switch (mode) {
    case 0: return value - size;
    case 2: return size != 0 ? FixedDiv(value, size) : value;
    default: return value;
    }
}

bool ParaFormatsDiffer(const VDict* before, const VDict* after) {
    ParaFormat a, b;
    GetParaFormat(before, &a);
    GetParaFormat(after, &b);
    MergeParaFormat(a, &b);
    return b.mixed != 0 || (IsDoubleByteMode() && b.cjkMixed != 0);
}

}  // namespace paragraph_editing_detail

bool Paragraph::ApplyTagChange(int32_t start, int32_t count, Object* change, int32_t operation,
                               TagTransformer transformer, int32_t part, bool force) {
    using namespace paragraph_editing_detail;
    if (!store_ || !tags_)
        return true;
    const int32_t length = Length();
    start = std::clamp(start, 0, length);
    count = std::clamp(count, 0, length - start);
    bool composed = true;
    OPtr<VDict> empty(NewTagSet());
    if (start + count < length)
        SetRunTagsAt(empty.get(), start + count, true);
    if (start != 0 || count != 0)
        SetRunTagsAt(empty.get(), start, true);
    OPtr<VDict> before(CloneTags(tags_.get()));
    const bool hyphenationWas = GetTagBool(tags_.get(), tag::kHyphenate);
    bool marked = false;
    bool wholeParagraph = false;
    if (part != 1) {
        OPtr<VDict> result(ChangedTags(tags_.get(), change, operation, transformer));
        if (part != 2)
            result = OPtr<VDict>(ParaTagsOf(result.get()));
        for (TagId id : {tag::kJapaneseJustify, tag::kJapaneseAmount1, tag::kJapaneseAmount2, tag::kJapaneseSwitch1,
                         tag::kJapaneseSwitch2, tag::kJapaneseFlag})
            if (IsDoubleByteMode() && !TagValuesEqual(tags_.get(), result.get(), id) && HasTag(result.get(), id))
                wholeParagraph = true;
        MergeTags(tags_.get(), result.get());
    }
    bool leadingChanged = false;
    if (part != 2) {
        // An empty range in an empty paragraph is its only run.
        const int32_t end = count == 0 && length == 0 ? start + 1 : start + count;
        for (Run& run : runs_) {
            if (run.start < start || run.start >= end || !run.tags)
                continue;
            OPtr<VDict> base(CloneTags(run.tags.get()));
            base->RemoveTag(tag::kTextEffect);
            OPtr<VDict> result(ChangedTags(base.get(), change, operation, transformer));
            if (part != 1)
                result = OPtr<VDict>(CharTagsOf(result.get()));
            if (IsDoubleByteMode() && HasTag(run.tags.get(), tag::kInlineGraphic))
                PutTagInt(result.get(), tag::kCjkGroupMode, 1);
            if (Object* fill = GetTagObject(result.get(), tag::kTextFill); fill && !fill->IsKindOf(classid::kBasicFill))
                result->RemoveTag(tag::kTextFill);
            if (Object* stroke = GetTagObject(result.get(), tag::kTextStroke);
                stroke && !stroke->IsKindOf(classid::kBasicLine))
                result->RemoveTag(tag::kTextStroke);
            KVXFont* oldFont = RunFont(run.tags.get());
            KVXFont* newFont = RunFont(result.get());
            if (IsRightToLeftEdition() && !force && oldFont && newFont &&
                (oldFont->IsRightToLeft() != newFont->IsRightToLeft() || oldFont->IsArabic() != newFont->IsArabic()))
                continue;
            // A new leading mode keeps the leading the run showed, unless
            // the change sets its own value.
            const int32_t oldMode = GetTagInt(run.tags.get(), tag::kLeadingMode);
            const Fixed oldValue = GetTagFixed(run.tags.get(), tag::kLeading);
            if (HasTag(result.get(), tag::kLeadingMode)) {
                const int32_t newMode = GetTagInt(result.get(), tag::kLeadingMode);
                const bool ownValue = HasTag(result.get(), tag::kLeading) &&
                                      std::abs(GetTagFixed(result.get(), tag::kLeading) - oldValue) > kLeadingTolerance;
                if (newMode != oldMode && !ownValue) {
                    KVXFont* sized = newFont ? newFont : oldFont;
                    const Fixed size = sized ? sized->GetSize() : kFixedOne;
                    PutTagFixed(result.get(), tag::kLeading,
                                FromAbsoluteLeading(newMode, ToAbsoluteLeading(oldMode, oldValue, size), size));
                }
            }
            if (HasTag(result.get(), tag::kLeading) && std::abs(GetTagFixed(result.get(), tag::kLeading) - oldValue) > 3)
                leadingChanged = true;
            MergeTags(run.tags.get(), result.get());
            if (newFont) {
                tags_->RemoveTag(kParagraphFontMemory);
                if (!oldFont || !oldFont->Equals(newFont, false))
                    marked = true;
            }
        }
    }
    NormalizeRuns();
    if (marked || wholeParagraph || leadingChanged)
        cache_.clear();
    if (marked)
        ApplyPairKerning(std::max(start - 1, 0), count + 2);
    bool removed = false;
    if (hyphenationWas && !GetTagBool(tags_.get(), tag::kHyphenate))
        removed = StripSoftHyphens();
    // An insertion point: the kern before it changes as the change's tracking.
    if (count == 0 && start > 0 && start <= length && part != 2) {
        OPtr<VDict> kern(NewTagSet());
        PutTagFixed(kern.get(), tag::kRangeKern, KernAt(start - 1));
        OPtr<VDict> result(ChangedTags(kern.get(), change, operation, transformer));
        if (HasTag(result.get(), tag::kRangeKern) &&
            GetTagFixed(result.get(), tag::kRangeKern) != GetTagFixed(kern.get(), tag::kRangeKern))
            SetManualKernBefore(start, GetTagFixed(result.get(), tag::kRangeKern));
    }
    if (ParaFormatsDiffer(before.get(), tags_.get()) || leadingChanged || removed || marked)
        composed = false;
    return composed;
}

bool Paragraph::StripSoftHyphens() {
    using namespace paragraph_editing_detail;
    if (!store_)
        return false;
    bool removed = false;
    for (int32_t i = Length() - 1; i >= 0; --i)
        if (store_->Chars()[static_cast<size_t>(i)] == 173) {
            ReplaceText(i, 1, nullptr, false);
            removed = true;
        }
    if (removed)
        cache_.clear();
    return removed;
}

Fixed Paragraph::KernAt(int32_t offset) const {
    using namespace paragraph_editing_detail;
    if (!store_)
        return 0;
    for (const blok::KernEntry& entry : store_->KernEntries())
        if (entry.position == offset)
            return static_cast<Fixed>(static_cast<int64_t>(entry.manual) * kFixedOne / 1000);
    return 0;
}

namespace paragraph_editing_detail {

// The word class of a character of the Japanese edition, by its Shift-JIS
// code: 6 kanji, 1 hiragana, 2 katakana (half-width ones too), 8 the
// prolonged sound marks, 5 punctuation and symbols (each a word of its
// own), 0 full-width digits and Latin letters, 3 Greek, 4 Cyrillic, 7 the
// single-byte characters, 9 anything else.
int32_t JapaneseCharClass(char16_t c) {
    if (c < 256)
        return 7;
    // The store holds the edition's two-byte codes; a Unicode character
    // (text that came in as Unicode) is taken to its code first.
    uint16_t code = IsDbcsLeadByteEx(kCharsetShiftJis, static_cast<uint8_t>(c >> 8)) &&
                            CodePageToUnicode(kCharsetShiftJis, c) != 0
                        ? c
                        : UnicodeToCodePage(kCharsetShiftJis, c);
    if (code >= 0xA1 && code <= 0xDF)
        code = static_cast<uint16_t>(0x8000 | code);  // half-width katakana
    if (code >= 0x889F && code <= 0xBFFF) return 6;
    if (code >= 0x829F && code <= 0x82F1) return 1;
    if (code >= 0x8140 && code <= 0x81FC) return code == 0x815B ? 8 : 5;
    if (code >= 0x8340 && code <= 0x8396) return 2;
    if (code >= 0x80A1 && code <= 0x80DF) return code <= 0x80A5 ? 5 : code == 0x80B0 ? 8 : 2;
    if (code >= 0x824F && code <= 0x829A) return 0;
    if (code >= 0x839F && code <= 0x83D6) return 3;
    if (code >= 0x8440 && code <= 0x8491) return 4;
    if (code >= 0x849F && code <= 0x889E) return 5;
    return 9;
}

// The Japanese word around index of chars: characters of the index's
// class, soft hyphens passed over, '-' continuing a word of letters,
// prolonged sound marks joining hiragana and katakana words.
void JapaneseWordAt(const TextBlok& store, int32_t index, int32_t* start, int32_t* length) {
    const std::u16string& chars = store.Chars();
    const int32_t n = static_cast<int32_t>(chars.size());
    if (n == 0) {
        *start = 0;
        *length = 0;
        return;
    }
    index = std::clamp(index, 0, n - 1);
    const auto at = [&](int32_t i) { return chars[static_cast<size_t>(i)]; };
    int32_t cls = JapaneseCharClass(at(index));
    if (cls == 8) {
        // A prolonged sound mark takes the class of the letters before it.
        for (int32_t i = index - 1; i >= 0; --i) {
            const int32_t before = JapaneseCharClass(at(i));
            if (before != 8) {
                if (before == 1 || before == 2)
                    cls = before;
                break;
            }
        }
    }
    if (cls == 5) {
        *start = index;
        *length = 1;
        return;
    }
    if (cls == 7) {
        // Single-byte words are the store's words, inside the single-byte
        // characters around the index.
        int32_t s = 0, len = 0;
        store.WordAt(index, &s, &len);
        int32_t lo = index, hi = index + 1;
        while (lo > 0 && JapaneseCharClass(at(lo - 1)) == 7)
            --lo;
        while (hi < n && JapaneseCharClass(at(hi)) == 7)
            ++hi;
        const int32_t from = std::max(s, lo);
        const int32_t to = std::min(s + len, hi);
        *start = from;
        *length = std::max(to - from, 0);
        return;
    }
    const bool letters = cls != 9;
    const auto joins = [&](char16_t c) {
        if (c == 173 || c == 31)
            return true;
        if (c == u'-' && letters)
            return true;
        const int32_t k = JapaneseCharClass(c);
        return k == cls || (k == 8 && (cls == 1 || cls == 2));
    };
    int32_t s = index;
    while (s > 0 && joins(at(s - 1)))
        --s;
    int32_t e = index + 1;
    while (e < n && joins(at(e)))
        ++e;
    *start = s;
    *length = e - s;
}

}  // namespace paragraph_editing_detail

void Paragraph::WordRangeAt(int32_t offset, int32_t* start, int32_t* length, const VDict* overrideTags) const {
    using namespace paragraph_editing_detail;
    if (IsDoubleByteMode())
        offset = std::clamp(offset, 0, std::max(Length() - 1, 0));
    if (IsDoubleByteMode() && IsVerticalText(overrideTags)) {
        // In vertical text an upright run is one word, its closing line
        // separator left out.
        int32_t groupStart = offset;
        bool separator = false;
        const int32_t n = GroupRangeAt(offset, overrideTags, &groupStart, &separator);
        if (n > 0) {
            if (start)
                *start = groupStart;
            if (length)
                *length = std::max(n - (separator ? 1 : 0), 0);
            return;
        }
    }
    if (IsJapaneseEdition() && store_) {
        int32_t s = 0, n = 0;
        JapaneseWordAt(*store_, offset, &s, &n);
        if (start)
            *start = s;
        if (length)
            *length = n;
        return;
    }
    WordAt(offset, start, length, overrideTags);
}

bool Paragraph::HasWordChars(int32_t offset, int32_t count) const {
    using namespace paragraph_editing_detail;
    if (!store_ || offset < 0 || count < 0 || offset + count > Length())
        return true;
    const std::u16string& chars = store_->Chars();
    for (int32_t i = offset; i < offset + count; ++i)
        if (IsWordChar(chars[static_cast<size_t>(i)]))
            return true;
    return false;
}

int32_t Paragraph::CountSpaces(int32_t offset, int32_t count, int32_t* hiddenHyphens, int32_t* doubleByte) const {
    using namespace paragraph_editing_detail;
    // The store counts the gaps between words: one more than the spaces.
    return std::max(CountWordGaps(offset, count, hiddenHyphens, doubleByte) - 1, 0);
}

void Paragraph::CollectOrReplaceFonts(MList* fonts, KVXFont* oldFont, KVXFont* newFont) {
    using namespace paragraph_editing_detail;
    if (fonts) {
        if (runs_.size() > 1 && runs_[0].tags && !RunFont(runs_[0].tags.get()) && runs_[1].tags)
            if (KVXFont* second = RunFont(runs_[1].tags.get())) {
                OPtr<KVXFont> copy(static_cast<KVXFont*>(second->Clone()));
                PutTagObject(runs_[0].tags.get(), tag::kFont, copy.get());
            }
        for (size_t i = 0; i < runs_.size(); ++i) {
            if (CheckUserAbort())
                Raise(err::kCancel);
            VDict* tags = runs_[i].tags.get();
            if (!tags || !tags->IsKindOf(classid::kVMpObj))
                continue;
            KVXFont* font = RunFont(tags);
            if (!font) {
                // A later run without a font is damage: its characters go
                // to the run before.
                if (i > 0) {
                    runs_.resize(i);
                    break;
                }
                continue;
            }
            bool known = false;
            for (int32_t k = 0; k < fonts->Count() && !known; ++k)
                if (auto* f = ObjectCast<KVXFont>(fonts->At(k)); f == font || (f && f->Equals(font, false)))
                    known = true;
            if (!known)
                fonts->Append(font);
        }
        return;
    }
    if (!oldFont || !newFont)
        return;
    bool changed = false;
    for (Run& run : runs_) {
        if (CheckUserAbort())
            Raise(err::kCancel);
        KVXFont* font = run.tags ? RunFont(run.tags.get()) : nullptr;
        if (!font || font->GetStyle() != oldFont->GetStyle() || font->GetFamilyText() != oldFont->GetFamilyText())
            continue;
        OPtr<KVXFont> replaced(NewKVXFont(newFont->GetFamilyName(), newFont->GetStyle(), font->GetSize()));
        PutTagObject(run.tags.get(), tag::kFont, replaced.get());
        changed = true;
    }
    if (changed) {
        cache_.clear();
        ApplyPairKerning(0, Length() + 1);
    }
}

int32_t Paragraph::GetTextBytes(char* buffer, int32_t offset, int32_t count, int32_t capacity, int32_t* charCount,
                                int32_t flag) const {
    using namespace paragraph_editing_detail;
    if (charCount)
        *charCount = 0;
    if (!store_)
        return 0;
    offset = std::clamp(offset, 0, Length());
    count = std::clamp(count, 0, Length() - offset);
    capacity = std::max(capacity, 0);
    if (!IsDoubleByteMode()) {
        if (!buffer) {
            // Counting only: a byte for each character but the soft hyphens.
            int32_t n = 0;
            for (int32_t i = offset; i < offset + count; ++i)
                n += store_->Chars()[static_cast<size_t>(i)] != 173;
            if (charCount)
                *charCount = count;
            return n;
        }
        int32_t consumed = 0;
        const int32_t written =
            store_->GetBytes(offset, count, reinterpret_cast<uint8_t*>(buffer), capacity, false, 0, &consumed);
        if (charCount)
            *charCount = consumed;
        return written;
    }
    // The double-byte editions: run by run, each in its font's character
    // set (flag set: the system's, as the text window reads it); a run in a
    // single-byte font gives one byte a character. Counting (no buffer)
    // answers the bytes the whole range takes.
    std::vector<uint8_t> scratch;
    if (!buffer)
        scratch.resize(static_cast<size_t>(count) * 2 + 2);
    uint8_t* out = buffer ? reinterpret_cast<uint8_t*>(buffer) : scratch.data();
    const int32_t room = buffer ? capacity : static_cast<int32_t>(scratch.size());
    int32_t written = 0;
    int32_t converted = 0;
    int32_t at = offset;
    while (at < offset + count) {
        CharFormat f;
        int32_t n = GetCharFormatAt(at, nullptr, &f);
        if (n <= 0)
            break;
        n = std::min(n, offset + count - at);
        int32_t charset = 0;
        if (flag != 0) {
            charset = GetSystemCharset();
        } else if (auto* font = ObjectCast<KVXFont>(f.Obj(tag::kFont))) {
            if (!font->IsDbcs(&charset))
                charset = 0;
        }
        const bool doubleByte = IsDbcsCharset(charset);
        int32_t consumed = 0;
        written += store_->GetBytes(at, n, out + written, room - written, doubleByte, doubleByte ? charset : 0,
                                    &consumed);
        converted += consumed;
        if (consumed < n)
            break;  // the buffer is full
        at += n;
    }
    if (charCount)
        *charCount = converted;
    return written;
}

void Paragraph::NotePSResources(PSEmitter* emitter, FixedRect* bounds, bool download) {
    using namespace paragraph_editing_detail;
    if (!emitter)
        return;
    emitter->NeedResource(kPSTextProcSet);
    const int32_t flag = download ? 1 : 0;
    for (const Run& run : runs_) {
        VDict* tags = run.tags.get();
        if (!tags)
            continue;
        for (TagId id : {tag::kTextFill, tag::kTextStroke, tag::kTextEffect, tag::kOldTextEffect}) {
            Object* value = GetTagObject(tags, id);
            // An effect is a tag set, not a paint: it notes its prolog keys
            // and colours by name (the job's document is not known here).
            if (auto* effect = ObjectCast<TEffect>(value))
                effect->NoteResources(emitter, nullptr, true);
            else if (auto* paint = dynamic_cast<MpObject*>(value))
                paint->CollectPSUsage(emitter, bounds, flag);
        }
        if (KVXFont* font = RunFont(tags)) {
            char name[260] = {};
            font->GetPostScriptName(name, 0);
            // A single-byte face joins the job's fonts as itself, so that the
            // job sends its program; double-byte faces by their names.
            emitter->NoteFontName(name[0] ? std::string(name) : font->GetFamilyText(), font->IsDbcs() ? nullptr : font);
            // A download while vertical glyphs are drawn also needs the
            // double-byte font's vertical variant (the '@' family of the
            // same face, style and size), named as the face's PostScript
            // name with '@' first.
            bool verticalText = false, verticalForms = false;
            PortGetTextFlags(&verticalText, &verticalForms);
            const std::string own = name[0] ? std::string(name) : font->GetFamilyText();
            if (download && verticalForms && IsDoubleByteMode() && font->IsDbcs() && !own.empty() && own[0] != '@')
                emitter->NoteFontName("@" + own);
            // The CJK print mode: the characters of a double-byte font's
            // run go to the emitter's pseudo fonts, named by the font's
            // PostScript name as the writers select it.
            if (emitter->PseudoFontMode() && IsDoubleByteMode() && font->IsDbcs()) {
                SetPseudoGlyphOutlineHook(line_output::PseudoGlyphOutline);
                const size_t index = static_cast<size_t>(&run - runs_.data());
                const int32_t start = std::clamp<int32_t>(run.start, 0, Length());
                const int32_t end = index + 1 < runs_.size()
                                        ? std::clamp<int32_t>(runs_[index + 1].start, start, Length())
                                        : Length();
                std::u16string shown;
                for (int32_t k = start; k < end; ++k) {
                    const char16_t c = Chars()[static_cast<size_t>(k)];
                    if (!line_output::IsLineWhiteSpace(c) && !line_output::IsHiddenHyphen(c) &&
                        line_output::SymbolFallbackCode(font, c) == 0)
                        shown.push_back(c);
                }
                // The paragraph's leader characters too: one per stop up to
                // the first default stop, at most 100.
                auto* stops = ObjectCast<TabTable>(GetTagObject(tags_.get(), tag::kTabTable));
                if (auto* marks = ObjectCast<UString>(GetTagObject(tags_.get(), tag::kTabMarks)); stops && marks) {
                    const std::u16string_view leaders = marks->GetWText();
                    const int32_t n = std::min({stops->ExplicitCount(), static_cast<int32_t>(leaders.size()), 100});
                    for (int32_t i = 0; i < n; ++i) {
                        Fixed position = 0;
                        if (stops->GetTab(i, &position) == TabTable::kDefaultKind)
                            break;
                        const char16_t c = leaders[static_cast<size_t>(i)];
                        if (c != 0 && c != 0xFFFF && !line_output::IsLineWhiteSpace(c) &&
                            line_output::SymbolFallbackCode(font, c) == 0)
                            shown.push_back(c);
                    }
                }
                emitter->AddPseudoChars(font, own, shown.data(), static_cast<int32_t>(shown.size()));
                // While vertical glyphs are drawn, the characters that have
                // a vertical form go to the vertical variant too (its '@'
                // name), whose glyphs are those forms.
                if (verticalForms && !own.empty() && own[0] != '@') {
                    std::u16string forms;
                    for (char16_t c : shown)
                        if (font->VerticalFormGlyph(c) != 0)
                            forms.push_back(c);
                    if (!forms.empty())
                        emitter->AddPseudoChars(font, "@" + own, forms.data(), static_cast<int32_t>(forms.size()));
                }
            }
        }
        if (Object* graphic = GetTagObject(tags, tag::kInlineGraphic))
            if (auto* art = dynamic_cast<MpObject*>(GetTagObject(graphic, tag::kInlineGraphic))) {
                FixedRect square{-kLargestExtent, -kLargestExtent, kLargestExtent, kLargestExtent};
                art->CollectPSUsage(emitter, download ? &square : bounds, flag);
            }
    }
}

void Paragraph::NormalizeInlineGraphics() {
    using namespace paragraph_editing_detail;
    for (const Run& run : runs_) {
        Object* graphic = run.tags ? GetTagObject(run.tags.get(), tag::kInlineGraphic) : nullptr;
        auto* art = graphic ? ObjectCast<Element>(GetTagObject(graphic, tag::kInlineGraphic)) : nullptr;
        if (!art)
            continue;
        FixedRect box{};
        art->GetBBoxXformed(false, nullptr, &box);
        const Fixed height = std::max<Fixed>(box.y1 - box.y0, kFixedOne / 4);
        const Fixed factor = FixedMul(height, 87381);  // 4 / 3 of the height
        TransformRecord move;
        MtxSetTranslate(move.matrix, -box.x0, -box.y1);
        move.options = 15;
        art->Transform(move, kPartWhole, 0);
        PutTagFixed(graphic, tag::kGraphicSize, factor / 20 + (box.x1 - box.x0));
        PutTagFixed(graphic, tag::kGraphicHeightDivisor, factor);
    }
}

void Paragraph::ForEachElement(ElementVisit fn, void* user) const {
    using namespace paragraph_editing_detail;
    if (!fn)
        return;
    for (const Run& run : runs_) {
        Object* graphic = run.tags ? GetTagObject(run.tags.get(), tag::kInlineGraphic) : nullptr;
        Object* art = graphic ? GetTagObject(graphic, tag::kInlineGraphic) : nullptr;
        if (!art)
            continue;
        if (auto* list = ObjectCast<ElemList>(art)) {
            for (int16_t i = 0; i < list->GetCount(); ++i)
                if (Element* child = list->GetElem(i))
                    fn(child, user);
        } else {
            fn(art, user);
        }
    }
}

}  // namespace iw
