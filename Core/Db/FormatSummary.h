#pragma once
// The character and paragraph attribute summaries of text: what a range of
// text, or several texts, have in common. Every attribute (a text tag) that
// any source had is present; one that two sources gave different values is
// mixed (exact comparison for integers, Booleans and objects; more than 8
// units apart for 16.16 values). The selection summary keeps one of each,
// and the attribute object published as "TextAttrsCur" is made from them.
//
// Text tags are paragraph or character tags by the text tag table (ids 5600
// to 6095 by groups of eight; 801 and 22027 are paragraph tags, every other
// id a character tag).

#include <cstdint>
#include <vector>

#include "Core/Object/Object.h"
#include "Core/Object/Tag.h"

namespace iw {

class VDict;

bool IsParagraphTag(TagId id);
// Whether the tag is kept in styles and defaults (801 is).
bool IsStyleTag(TagId id);

class FormatSummary {
public:
    // Nothing present.
    void Reset() { fields_.clear(); }
    bool IsEmpty() const { return fields_.empty(); }
    // Merges every tag of the set that is of this summary's kind (a set
    // that is not a tag dictionary adds nothing).
    void Accumulate(const Object* tags);
    // Merges one value of a tag of this summary's kind.
    void Add(TagId id, const TagValue& value);
    // Merges a tag of this summary's kind that its source already found
    // mixed: it stays mixed whatever else is merged.
    void AddMixed(TagId id, const TagValue& value);
    // Merges another summary of the same kind: its mixed tags stay mixed.
    void Merge(const FormatSummary& other);
    bool Has(TagId id) const { return Find(id) != nullptr; }
    bool IsMixed(TagId id) const;
    // The value of a present tag (the first one seen when mixed); 0 or null
    // when absent.
    TagValue Value(TagId id) const;
    // Puts every present tag that is not mixed into the set.
    void PutCommonTags(Object* tags) const;

protected:
    explicit FormatSummary(bool paragraph) : paragraph_(paragraph) {}

private:
    struct Field {
        TagId id;
        TagValue value;
        OPtr<Object> held;  // keeps an object value alive
        bool mixed;
    };
    const Field* Find(TagId id) const;
    void MergeField(TagId id, const TagValue& value, bool mixed);
    bool OfKind(TagId id) const { return IsParagraphTag(id) == paragraph_; }

    std::vector<Field> fields_;
    bool paragraph_;
};

class CharFormatSummary : public FormatSummary {
public:
    CharFormatSummary() : FormatSummary(false) {}
};

class ParaFormatSummary : public FormatSummary {
public:
    ParaFormatSummary() : FormatSummary(true) {}
};

// A new text attribute object: the common character tags, then the common
// paragraph tags; -108 when memory runs out.
VDict* TextAttrsFromSummaries(const CharFormatSummary& chars, const ParaFormatSummary& paras);

}  // namespace iw
