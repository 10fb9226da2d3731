#pragma once
// The paragraph-format and character-format records: a tag set unpacked into
// fields with a presence mask (which fields the set gave) and a mixed mask
// (which fields differed over a range), filled from templates, merged into
// summaries and turned back into tag sets; and the tag-set operations of
// styles and defaults built on them.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "Core/Object/Tag.h"

namespace iw {

class FormatSummary;
class Object;
class VDict;

// One field of a record: its tag, its presence bit and whether it is one of
// the CJK fields (with their own masks).
struct FormatField {
    TagId id;
    uint32_t bit;
    bool cjk;
};

class FormatRecord {
public:
    uint32_t present = 0;
    uint32_t mixed = 0;
    uint32_t cjkPresent = 0;
    uint32_t cjkMixed = 0;

    // The field's value (the template's when the set did not give it).
    TagValue Get(TagId id) const;
    void Set(TagId id, const TagValue& value);
    bool Has(TagId id) const;
    bool IsMixed(TagId id) const;
    int32_t Int(TagId id) const { return Get(id).AsInt(); }
    Fixed FixedOf(TagId id) const { return Get(id).AsFixed(); }
    Object* Obj(TagId id) const { return Get(id).AsObject(); }
    bool AnyPresent() const { return present != 0 || cjkPresent != 0; }
    // Objects a record made for itself (the font ScaleFormats resizes):
    // the record's fields do not retain their objects, so these live as
    // long as the record.
    void Keep(Object* object);
    // Merges every present field into a selection summary, a field the
    // record found mixed as mixed.
    void AddTo(FormatSummary* summary) const;

protected:
    FormatRecord(const FormatField* fields, int32_t count);
    int32_t IndexOf(TagId id) const;
    uint32_t& PresentMask(int32_t index) { return fields_[index].cjk ? cjkPresent : present; }
    uint32_t& MixedMask(int32_t index) { return fields_[index].cjk ? cjkMixed : mixed; }
    uint32_t PresentMask(int32_t index) const { return fields_[index].cjk ? cjkPresent : present; }
    uint32_t MixedMask(int32_t index) const { return fields_[index].cjk ? cjkMixed : mixed; }

    friend void MergeRecord(const FormatRecord& record, FormatRecord& summary);

    // The record as the template makes it, from the template's values.
    void ResetTo(const TagValue* values);

    const FormatField* fields_;
    int32_t count_;
    TagValue values_[48];
    std::vector<OPtr<Object>> kept_;
};

class ParaFormat : public FormatRecord {
public:
    // The template: edition-independent defaults.
    ParaFormat();
    // Back to the template (nothing present or mixed, nothing kept).
    void Reset();
};

class CharFormat : public FormatRecord {
public:
    CharFormat();
    // Back to the template (nothing present or mixed, nothing kept).
    void Reset();
};

// Fills the record from the paragraph tag set (the template and the
// edition's adjustments for null).
void GetParaFormat(const VDict* tags, ParaFormat* out);
void AccumulateParaFormat(const VDict* tags, ParaFormat* summary);
// The record's mixed masks or'ed in; a present field that differs from the
// summary's (fixed values by more than 8 units) is marked mixed.
void MergeParaFormat(const ParaFormat& record, ParaFormat* summary);
// A new tag set with every field whose mixed bit is clear (the text scale
// never; the CJK fields only in the CJK editions).
VDict* TagsFromParaFormat(const ParaFormat& summary);

void CharFormatFromTags(const VDict* tags, CharFormat* out);
void AccumulateCharFormat(const VDict* tags, CharFormat* summary);
void MergeCharFormat(const CharFormat& record, CharFormat* summary);
// A new tag set with the fields whose bit is set in the record's second
// (mixed) mask, which callers filling a record set as the fields to write:
// leading mode and value, font, fill, stroke, no break, no hyphenation,
// inline graphic, effect, horizontal scale, baseline shift, range kerning
// (and 6060, 5971 in the CJK editions); null when the mask selects none.
VDict* TagsFromCharFormat(const CharFormat& record);
// The fields that do not differ over the summary's range (present or
// template values).
VDict* CommonCharTags(const CharFormat& summary);
// CommonCharTags and the font components (5945, 5940, 5955) that do not
// differ over the range.
VDict* TagsFromCharFormatCjk(const CharFormat& summary);

// Removes memory-only and non-style tags; with a font also its components
// 5940, 5945, 5955; with a null tab table the tab tags; with a fill the
// stroke becomes null.
void CleanStyleTags(VDict* tags);
// Removes 5802, 5794, 5940, 5945, 5955; a zero leading in mode 1 becomes the
// font's size (24 points without one), in mode 2 1.0.
void NormalizeLeading(VDict* tags);

}  // namespace iw
