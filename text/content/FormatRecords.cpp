/*
 * Reads paragraph and character tags into records with a fixed list of fields, merges the records
 * of several stretches of text into one summary, and writes tags back from it. Both kinds of
 * record share FormatRecord: a static table gives each field its tag and mask bit, the value sits
 * at the same index, and the present and mixed masks tell which fields were set and which
 * differed. The Accumulate functions read one tag set and merge it; the TagsFrom functions and
 * CommonCharTags turn a record into a new tag set. CleanStyleTags and NormalizeLeading instead
 * edit a tag set in place.
 */
#include "text/content/FormatRecords.h"

#include <array>
#include <cstdlib>

#include "Core/Db/FormatSummary.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"
#include "fonts/KVXFont.h"
#include "text/content/TextTags.h"

namespace iw {

namespace {

constexpr TagId kFontStyle = 5955;
constexpr TagId kFontSizePart = 5940;
constexpr TagId kFontFamily = 5945;
constexpr TagId kTextScale = 5756;

// A row's position is also the index of its value, so the templates and both sides of a merge
// depend on the same table. Bits repeat between the two groups: 0x1 is 5603 with false and 5892
// with true, so a bit has meaning only together with that flag. The kTextScale row has bit 0: its
// value can be set and read, but it never counts as present or mixed.
constexpr FormatField kParaFields[] = {
    {5603, 0x1, false},      {5636, 0x8, false},       {5652, 0x10, false},     {5732, 0x20, false},
    {5772, 0x40, false},     {5764, 0x80, false},      {5692, 0x100, false},    {5716, 0x200, false},
    {5668, 0x400, false},    {5684, 0x800, false},     {5708, 0x1000, false},   {5660, 0x2000, false},
    {5700, 0x4000, false},   {5777, 0x80000, false},   {5625, 0x8000, false},   {kTextScale, 0, false},
    {5643, 0x10000, false},  {5724, 0x20000, false},   {5610, 0x40000, false},  {5675, 0x2, false},
    {5618, 0x4, false},      {5739, 0x100000, false},  {5748, 0x200000, false}, {5929, 0x400000, false},
    {801, 0x800000, false},  {5892, 0x1, true},        {5908, 0x4, true},       {5900, 0x2, true},
    {5915, 0x8, true},       {5923, 0x10, true},       {5978, 0x20, true},      {5987, 0x40, true},
    {6027, 0x80, true},      {6035, 0x100, true},      {6044, 0x200, true},     {6052, 0x400, true},
};

constexpr FormatField kCharFields[] = {
    {5859, 0x800, false},   {5852, 0x1000, false},  {tag::kFont, 0x1, false}, {5817, 0x2, false},
    {5873, 0x4, false},     {5833, 0x40, false},    {5809, 0x8, false},       {5844, 0x100, false},
    {5788, 0x200, false},   {5868, 0x400, false},   {5794, 0x10, false},      {5802, 0x20, false},
    {kFontStyle, 0x4000, false}, {kFontSizePart, 0x2000, false}, {kFontFamily, 0x8000, false},
    {5971, 0x20000, false}, {6060, 0x40000, false}, {6083, 0x80000, false},   {6090, 0x100000, false},
};

constexpr int32_t Count(const FormatField* begin, const FormatField* end) { return static_cast<int32_t>(end - begin); }

bool IsCjkEdition() { return IsDoubleByteMode(); }

// Fixed values match within 8 units; integers and Booleans exactly; objects
// when they are one object or compare equal (two references to the same
// font at the same size are one format).
bool SameValue(TagId id, const TagValue& a, const TagValue& b) {
    if (TagTypeOf(id) == TagType::kFixed)
        return std::abs(static_cast<int64_t>(a.AsFixed()) - b.AsFixed()) <= 8;
    // One object on both sides, or null on both, needs no deeper comparison. Past this point the
    // pointers differ, so a null on one side means a difference.
    if (!IsObjectTag(id) || a.AsObject() == b.AsObject())
        return a == b;
    if (!a.AsObject() || !b.AsObject())
        return false;
    auto* fa = ObjectCast<KVXFont>(a.AsObject());
    auto* fb = ObjectCast<KVXFont>(b.AsObject());
    if (fa && fb)
        return fa->Equals(fb, false);
    return CompareObjects(a.AsObject(), b.AsObject()) == 0;
}

// The second-mask fields TagsFromCharFormat writes.
constexpr uint32_t kWrittenCharBits = 0x800 | 0x1000 | 0x1 | 0x2 | 0x4 | 0x10 | 0x20 | 0x40 | 0x8 | 0x100 | 0x200 |
                                      0x400;
// These two fields, 6060 and 5971, are written only in double-byte mode. The font part bits
// 0x2000, 0x4000 and 0x8000 are in neither mask; TagsFromCharFormatCjk writes those parts itself.
constexpr uint32_t kCjkCharBits = 0x40000 | 0x20000;

VDict* Released(NewGuard<VDict>& guard) { return guard.Hand(); }

}  // namespace

// Only the pointer to the table is kept, so the table must outlive the record; the two used here
// are static.
FormatRecord::FormatRecord(const FormatField* fields, int32_t count) : fields_(fields), count_(count) {}

int32_t FormatRecord::IndexOf(TagId id) const {
    for (int32_t i = 0; i < count_; ++i)
        if (fields_[i].id == id)
            return i;
    return -1;
}

void FormatRecord::Keep(Object* object) {
    if (object)
        kept_.emplace_back(object);
}

void FormatRecord::AddTo(FormatSummary* summary) const {
    const bool cjk = IsCjkEdition();
    for (int32_t i = 0; i < count_; ++i) {
        const FormatField& f = fields_[i];
        // A field counts only when its present bit is set, so template defaults never reach the
        // summary.
        if (f.bit == 0 || (f.cjk && !cjk) || !(PresentMask(i) & f.bit))
            continue;
        if (MixedMask(i) & f.bit)
            summary->AddMixed(f.id, values_[i]);
        else
            summary->Add(f.id, values_[i]);
    }
}

TagValue FormatRecord::Get(TagId id) const {
    // The value comes back whether or not the field is present, so a field never set yields its
    // template default. Has tells the two apart.
    const int32_t i = IndexOf(id);
    return i < 0 ? TagValue() : values_[i];
}

void FormatRecord::Set(TagId id, const TagValue& value) {
    const int32_t i = IndexOf(id);
    // Tags without a field are dropped silently, which lets the readers below pass in every tag of
    // a set unfiltered.
    if (i < 0)
        return;
    values_[i] = value;
    // The mixed bit is left as it was; only ResetTo or assigning a whole record clears it.
    PresentMask(i) |= fields_[i].bit;
}

bool FormatRecord::Has(TagId id) const {
    const int32_t i = IndexOf(id);
    return i >= 0 && fields_[i].bit != 0 && (PresentMask(i) & fields_[i].bit) != 0;
}

bool FormatRecord::IsMixed(TagId id) const {
    const int32_t i = IndexOf(id);
    return i >= 0 && fields_[i].bit != 0 && (MixedMask(i) & fields_[i].bit) != 0;
}

namespace {

int32_t FieldIndex(const FormatField* fields, int32_t count, TagId id) {
    for (int32_t i = 0; i < count; ++i)
        if (fields[i].id == id)
            return i;
    return -1;
}

constexpr int32_t kParaCount = Count(std::begin(kParaFields), std::end(kParaFields));
constexpr int32_t kCharCount = Count(std::begin(kCharFields), std::end(kCharFields));
using TemplateValues = std::array<TagValue, 48>;

// The templates' values are worked out once: line fitting makes a record
// for every word it measures.
const TagValue* ParaTemplate() {
    static const TemplateValues kTemplate = [] {
        TemplateValues v{};
        const auto set = [&v](TagId id, TagValue value) {
            // The index is not checked: an id missing from the table would give -1 and write
            // outside the array, so each id set here needs a row in kParaFields.
            v[static_cast<size_t>(FieldIndex(kParaFields, kParaCount, id))] = value;
        };
        set(5692, TagValue::Fixed(0xCCCC));
        set(5716, TagValue::Fixed(kFixedOne));
        set(5668, TagValue::Fixed(0x18000));
        set(5684, TagValue::Fixed(0xE666));
        set(5708, TagValue::Fixed(kFixedOne));
        set(5660, TagValue::Fixed(0x11999));
        set(5700, TagValue::Fixed(0xC000));
        set(kTextScale, TagValue::Fixed(kFixedOne));
        set(5643, TagValue::Int(1));
        set(5675, TagValue::Int(3));
        set(5748, TagValue::Fixed(kFixedOne));
        set(5892, TagValue::Fixed(0xE666));
        set(5908, TagValue::Fixed(kFixedOne));
        set(5900, TagValue::Fixed(0x11999));
        set(5915, TagValue::Int(2));
        set(6027, TagValue::Bool(true));
        set(6035, TagValue::Bool(true));
        return v;
    }();
    return kTemplate.data();
}

const TagValue* CharTemplate() {
    static const TemplateValues kTemplate = [] {
        TemplateValues v{};
        const auto set = [&v](TagId id, TagValue value) {
            v[static_cast<size_t>(FieldIndex(kCharFields, kCharCount, id))] = value;
        };
        set(5844, TagValue::Fixed(kFixedOne));
        set(kFontSizePart, TagValue::Fixed(kFixedOne));
        set(5971, TagValue::Int(1));
        set(6060, TagValue::Fixed(kFixedOne));
        set(6090, TagValue::Bool(true));
        return v;
    }();
    return kTemplate.data();
}

}  // namespace

// Copies the whole value array whatever the field count, so values must point to at least that
// many entries. With the masks at 0, the copied values are defaults that Get returns and Has
// denies.
void FormatRecord::ResetTo(const TagValue* values) {
    present = mixed = cjkPresent = cjkMixed = 0;
    std::copy(values, values + std::size(values_), values_);
    kept_.clear();
}

ParaFormat::ParaFormat() : FormatRecord(kParaFields, kParaCount) { ResetTo(ParaTemplate()); }
void ParaFormat::Reset() { ResetTo(ParaTemplate()); }

CharFormat::CharFormat() : FormatRecord(kCharFields, kCharCount) { ResetTo(CharTemplate()); }
void CharFormat::Reset() { ResetTo(CharTemplate()); }

// Both records must use the same field table, since one index serves both. A difference found once
// stays: merging 1, 3 and 3 into a field marks it mixed at the second value, and the third leaves
// the mark.
void MergeRecord(const FormatRecord& record, FormatRecord& summary) {
    summary.mixed |= record.mixed;
    summary.cjkMixed |= record.cjkMixed;
    for (int32_t i = 0; i < record.count_; ++i) {
        const FormatField& f = record.fields_[i];
        if (f.bit == 0 || !(record.PresentMask(i) & f.bit))
            continue;
        // Only a field present on both sides can become mixed here. One that the summary lacks is
        // taken over as present, and one that the record lacks leaves the summary's value alone.
        if ((summary.PresentMask(i) & f.bit) && !SameValue(f.id, summary.values_[i], record.values_[i]))
            summary.MixedMask(i) |= f.bit;
        else
            summary.PresentMask(i) |= f.bit;
        // The summary holds the value merged last, so the next record is compared with that one
        // and not with the first.
        summary.values_[i] = record.values_[i];
    }
}

void GetParaFormat(const VDict* tags, ParaFormat* out) {
    out->Reset();
    const bool cjk = IsCjkEdition();
    if (cjk) {
        out->Set(5603, TagValue::Int(3));
        out->Set(5700, TagValue::Fixed(kFixedOne));
        // Set has just raised the bits of these edition defaults. Clearing them afterwards keeps
        // the values but lets them count as absent until a tag sets them.
        out->present = 0;
    }
    if (IsJapaneseEdition()) {
        out->Set(5923, TagValue::Int(1));
        out->Set(5987, TagValue::Int(1));
        out->Set(6027, TagValue::Bool(false));
        out->Set(6035, TagValue::Bool(false));
        out->Set(6044, TagValue::Fixed(kFixedOne / 2));
        out->Set(6052, TagValue::Fixed(kFixedOne / 4));
        out->cjkPresent = 0;
    }
    if (!tags)
        return;
    for (int32_t i = 0; i < tags->TagCount(); ++i) {
        TagValue value;
        const TagId id = tags->GetTagAt(i, &value);
        // This list repeats the rows flagged true in kParaFields and has to stay in step with
        // them.
        const bool cjkField = id == 5892 || id == 5908 || id == 5900 || id == 5915 || id == 5923 || id == 5978 ||
                              id == 5987 || id == 6027 || id == 6035 || id == 6044 || id == 6052;
        if (cjkField && !cjk)
            continue;
        // In double-byte editions other than the Japanese one, just 5892, 5908, 5900 and 5978 are
        // read from this group; the rest keep their defaults.
        if (cjkField && !IsJapaneseEdition() &&
            (id == 5915 || id == 5923 || id == 5987 || id == 6044 || id == 6052 || id == 6027 || id == 6035))
            continue;
        // Booleans are stored in the form the templates use, because SameValue compares them with
        // plain equality.
        if (TagTypeOf(id) == TagType::kBool)
            value = TagValue::Bool(value.AsBool());
        out->Set(id, value);
    }
}

void MergeParaFormat(const ParaFormat& record, ParaFormat* summary) { MergeRecord(record, *summary); }

void AccumulateParaFormat(const VDict* tags, ParaFormat* summary) {
    ParaFormat fresh;
    GetParaFormat(tags, &fresh);
    // Into an empty summary the fresh record is copied whole, which also brings over the edition
    // defaults and the text scale that MergeRecord would skip. Tags that set no field leave the
    // summary empty, so the next call replaces it again.
    if (summary->present != 0 || (IsCjkEdition() && summary->cjkPresent != 0))
        MergeParaFormat(fresh, summary);
    else
        *summary = fresh;
}

VDict* TagsFromParaFormat(const ParaFormat& summary) {
    NewGuard<VDict> out(NewTagSet());
    // The array must have room for every row of kParaFields, now 36, as the loop does not check
    // its bound.
    std::pair<TagId, TagValue> pairs[48];
    int32_t n = 0;
    const bool cjk = IsCjkEdition();
    for (const FormatField& f : kParaFields) {
        if (f.id == kTextScale)
            continue;
        if (f.cjk && !cjk)
            continue;
        // Presence is not asked for: a field that no paragraph set is written with its default,
        // and only fields that differed are left out.
        if (summary.IsMixed(f.id))
            continue;
        TagValue value = summary.Get(f.id);
        // GetParaFormat ignores this tag outside the Japanese edition, so the value written there
        // is fixed.
        if (f.id == 5915 && !IsJapaneseEdition())
            value = TagValue::Int(2);
        pairs[n++] = {f.id, value};
    }
    PutTagList(out.get(), n, pairs);
    return Released(out);
}

void CharFormatFromTags(const VDict* tags, CharFormat* out) {
    out->Reset();
    if (!tags)
        return;
    for (int32_t i = 0; i < tags->TagCount(); ++i) {
        TagValue value;
        TagId id = tags->GetTagAt(i, &value);
        // Three tags are read into the field of another tag. When a set has both, the one later in
        // tag order wins, since each Set replaces the value.
        if (id == 22017)
            id = 5817;
        else if (id == 22009)
            id = 5873;
        else if (id == 5993) {
            // An entry without an object is skipped so that it cannot overwrite a 5809 already
            // read.
            if (!value.AsObject())
                continue;
            id = 5809;
        }
        if (TagTypeOf(id) == TagType::kBool)
            value = TagValue::Bool(value.AsBool());
        out->Set(id, value);
        // The font is also split into style, size and family, so that text in two sizes of one
        // family shows a mixed size and font but a common family.
        if (id == tag::kFont) {
            if (auto* font = ObjectCast<KVXFont>(value.AsObject())) {
                out->Set(kFontStyle, TagValue::Int(font->GetStyle()));
                out->Set(kFontSizePart, TagValue::Fixed(font->GetSize()));
                out->Set(kFontFamily, TagValue::Obj(font->GetFamilyName()));
            } else {
                // 0xE001 is the font bit with its three part bits (0x1, 0x2000, 0x4000, 0x8000). A
                // font tag without a usable font object thus still counts as present, parts
                // included, and can differ from other text in a merge.
                out->present |= 0xE001;
            }
        }
    }
}

void MergeCharFormat(const CharFormat& record, CharFormat* summary) { MergeRecord(record, *summary); }

void AccumulateCharFormat(const VDict* tags, CharFormat* summary) {
    CharFormat fresh;
    CharFormatFromTags(tags, &fresh);
    if (summary->present != 0 || (IsCjkEdition() && summary->cjkPresent != 0))
        MergeCharFormat(fresh, summary);
    else
        *summary = fresh;
}

namespace {

// The fields whose bit is set in mask as a new set (null when none).
VDict* CharTagsWithMask(const CharFormat& record, uint32_t mask) {
    uint32_t bits = kWrittenCharBits | (IsCjkEdition() ? kCjkCharBits : 0);
    // Null tells the caller that no writable field was selected, so no empty set is created.
    if ((mask & bits) == 0)
        return nullptr;
    NewGuard<VDict> out(NewTagSet());
    std::pair<TagId, TagValue> pairs[24];
    int32_t n = 0;
    for (const FormatField& f : kCharFields)
        if ((f.bit & bits) && (mask & f.bit))
            pairs[n++] = {f.id, record.Get(f.id)};
    PutTagList(out.get(), n, pairs);
    return Released(out);
}

}  // namespace

VDict* TagsFromCharFormat(const CharFormat& record) { return CharTagsWithMask(record, record.mixed); }

// The complement of the mixed mask also selects fields that were never set, which go out with
// their template values. If only the font (0x1) is mixed, everything writable except the font is
// returned.
VDict* CommonCharTags(const CharFormat& summary) { return CharTagsWithMask(summary, ~summary.mixed); }

VDict* TagsFromCharFormatCjk(const CharFormat& summary) {
    VDict* common = CommonCharTags(summary);
    // CommonCharTags gives null when all its fields are mixed; the font parts then go into a new
    // set.
    NewGuard<VDict> out(common ? common : NewTagSet());
    for (TagId id : {kFontFamily, kFontSizePart, kFontStyle}) {
        if (summary.IsMixed(id))
            continue;
        const TagValue value = summary.Get(id);
        out->PutTag(id, &value);
    }
    return Released(out);
}

void CleanStyleTags(VDict* tags) {
    if (!tags)
        return;
    // Counting down keeps the indexes still to be visited valid while entries are removed.
    for (int32_t i = tags->TagCount() - 1; i >= 0; --i) {
        TagValue value;
        const TagId id = tags->GetTagAt(i, &value);
        if (IsMemoryOnlyTag(id) || !IsStyleTag(id))
            tags->RemoveTag(id);
    }
    // The font object already carries size, family and style, so separate parts beside it would be
    // a second source for the same values.
    if (HasTag(tags, tag::kFont))
        for (TagId id : {kFontSizePart, kFontFamily, kFontStyle})
            tags->RemoveTag(id);
    // The tag being there without an object is a different case from the tag being absent: only
    // the first drops these six paragraph tags.
    if (HasTag(tags, tag::kTabTable) && !GetTagObject(tags, tag::kTabTable))
        for (TagId id : {TagId{5777}, TagId{5652}, TagId{5732}, TagId{5636}, TagId{5929}, TagId{5978}})
            tags->RemoveTag(id);
    // A set with 5817 does not keep its own 5873 object.
    if (HasTag(tags, 5817))
        PutTagObject(tags, 5873, nullptr);
}

void NormalizeLeading(VDict* tags) {
    if (!tags)
        return;
    // These tags go even when the leading itself needs no change, so the removal stands before the
    // early return.
    for (TagId id : {TagId{5802}, TagId{5794}, kFontSizePart, kFontFamily, kFontStyle})
        tags->RemoveTag(id);
    // Only a zero leading with a mode is filled in; a leading already given stays as it is.
    if (!HasTag(tags, tag::kLeadingMode) || GetTagFixed(tags, tag::kLeading) != 0)
        return;
    const int32_t mode = GetTagInt(tags, tag::kLeadingMode);
    if (mode == 1) {
        Fixed size = 0;
        // The size part was removed above, so the size can come only from the font object. A
        // 12-unit font gives a leading of 12; with no font, or a size of 0, it becomes 24.
        if (auto* font = ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont)))
            size = font->GetSize();
        PutTagFixed(tags, tag::kLeading, size != 0 ? size : 24 * kFixedOne);
    } else if (mode == 2) {
        PutTagFixed(tags, tag::kLeading, kFixedOne);
    }
}

}  // namespace iw
