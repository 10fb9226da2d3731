/*
 * Folds the tags of one or more sources into one entry per tag id, keeping the first value seen
 * and a flag that turns on when a later value differs. Each summary takes just paragraph tags or
 * just character tags, so both can be fed the same set and each picks out its own. At the end, the
 * entries that never became mixed are written to a tag set.
 */
#include "Core/Db/FormatSummary.h"

#include <cstdlib>

#include "Core/Object/NewGuard.h"
#include "Core/Object/VDict.h"

namespace iw {

namespace format_summary_detail {

constexpr TagId kFirstTableTag = 5600;
constexpr TagId kLastTableTag = 6095;
// Bit 0 paragraph tag, bit 1 style tag, per group of eight ids from 5600.
constexpr uint8_t kTagClasses[62] = {
    3,                     // 5600
    1, 1,                  // 5608
    3, 3,                  // 5624
    1,                     // 5640
    3, 3, 3,               // 5648
    1,                     // 5672
    3, 3,                  // 5680
    1,                     // 5696
    3, 3,                  // 5704
    1,                     // 5720
    3,                     // 5728
    3, 3,                  // 5736
    1,                     // 5752
    3, 3, 3,               // 5760
    2,                     // 5784
    0, 0,                  // 5792
    2, 2, 2,               // 5808
    0,                     // 5832
    2, 2, 2, 2, 2,         // 5840
    1,                     // 5880
    3, 3, 3, 3, 3, 3,      // 5888
    2, 2, 2, 2,            // 5936
    0,                     // 5968
    3, 3,                  // 5976
    0, 0, 0, 0,            // 5992
    3, 3, 3, 3,            // 6024
    2,                     // 6056
    0,                     // 6064
    3,                     // 6072
    0, 0,                  // 6080
};
// (6096 - 5600) / 8 gives the 62 groups, so a change to either end of the range needs a matching
// table.
static_assert(sizeof(kTagClasses) == (kLastTableTag + 1 - kFirstTableTag) / 8);

uint8_t TagClass(TagId id) {
    if (id < kFirstTableTag || id > kLastTableTag)
        return 0;
    // Id 5809 gives 209 / 8 = 26, whose entry is 2: a style tag but not a paragraph tag.
    return kTagClasses[(id - kFirstTableTag) / 8];
}

// Fixed values closer than this count as equal.
constexpr int32_t kFixedTolerance = 8;

bool SameValue(TagId id, const TagValue& a, const TagValue& b) {
    switch (TagTypeOf(id)) {
    case TagType::kObject:
        return a.AsObject() == b.AsObject() || CompareObjects(a.AsObject(), b.AsObject()) == 0;
    case TagType::kFixed:
        // Widening to 64 bits keeps the difference of two far-apart values from overflowing; a
        // difference of 8 raw units still counts as equal, 9 does not.
        return std::abs(static_cast<int64_t>(a.AsFixed()) - b.AsFixed()) <= kFixedTolerance;
    default:
        return a.AsInt() == b.AsInt();
    }
}

}  // namespace format_summary_detail

bool IsParagraphTag(TagId id) {
    // Both ids lie outside the table's range, so they must be answered before the lookup.
    if (id == 801 || id == 22027)
        return true;
    return (format_summary_detail::TagClass(id) & 1) != 0;
}

bool IsStyleTag(TagId id) {
    if (id == 801)
        return true;
    return (format_summary_detail::TagClass(id) & 2) != 0;
}

const FormatSummary::Field* FormatSummary::Find(TagId id) const {
    for (const Field& f : fields_)
        if (f.id == id)
            return &f;
    return nullptr;
}

void FormatSummary::MergeField(TagId id, const TagValue& value, bool mixed) {
    for (Field& f : fields_) {
        if (f.id != id)
            continue;
        // The comparison is with the first value kept, not the latest: fixed values 0, 8, -8 in
        // raw units stay unmixed, while 8, 0, -8 become mixed. Once set, the flag is not cleared
        // by later merges.
        if (mixed || !format_summary_detail::SameValue(id, f.value, value))
            f.mixed = true;
        return;
    }
    fields_.push_back(Field{id, value, OPtr<Object>(value.AsObject()), mixed});
}

void FormatSummary::Add(TagId id, const TagValue& value) {
    if (OfKind(id))
        MergeField(id, value, false);
}

void FormatSummary::AddMixed(TagId id, const TagValue& value) {
    if (OfKind(id))
        MergeField(id, value, true);
}

void FormatSummary::Accumulate(const Object* tags) {
    auto* dict = dynamic_cast<const VDict*>(tags);
    if (!dict)
        return;
    const int32_t count = dict->TagCount();
    for (int32_t i = 0; i < count; ++i) {
        TagValue value;
        const TagId id = dict->GetTagAt(i, &value);
        Add(id, value);
    }
}

void FormatSummary::Merge(const FormatSummary& other) {
    for (const Field& f : other.fields_)
        if (OfKind(f.id))
            MergeField(f.id, f.value, f.mixed);
}

bool FormatSummary::IsMixed(TagId id) const {
    const Field* f = Find(id);
    return f && f->mixed;
}

TagValue FormatSummary::Value(TagId id) const {
    const Field* f = Find(id);
    return f ? f->value : TagValue{};
}

void FormatSummary::PutCommonTags(Object* tags) const {
    auto* fileable = dynamic_cast<Fileable*>(tags);
    if (!fileable)
        return;
    // A mixed tag is skipped, not removed, so a value the set already held for it stays.
    for (const Field& f : fields_)
        if (!f.mixed)
            fileable->PutTag(f.id, &f.value);
}

VDict* TextAttrsFromSummaries(const CharFormatSummary& chars, const ParaFormatSummary& paras) {
    NewGuard<VDict> tags(NewVDict());
    // The two summaries hold disjoint kinds of tags, so neither call overwrites what the other
    // put.
    chars.PutCommonTags(tags.get());
    paras.PutCommonTags(tags.get());
    return tags.Hand();
}

}  // namespace iw
