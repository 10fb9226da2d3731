/*
 * Copies, compares and tidies text tag sets, and builds a tag set from an attribute request. A
 * request is answered by its kind: kind 9 from the pending font change, another kind by a function
 * looked up in one static table, which has to be filled before the request comes. Comparison goes
 * down into nested tag sets, so two sets can match by content while holding different objects.
 * Tidying changes the given set in place, while copying leaves its source alone.
 */
#include "text/content/TextTags.h"

#include <map>

#include "Core/Object/MName.h"
#include "Core/Object/Object.h"
#include "fonts/FontChange.h"
#include "fonts/KVXFont.h"
#include "Core/Object/VDict.h"
#include "Core/Props/VMpObj.h"

namespace iw {

namespace text_tags_detail {

// The producers are code that owners install once, not document state: a
// plain table that survives runtime resets.
std::map<int32_t, AttrTagProducer>& TheAttrTagProducers() {
    static std::map<int32_t, AttrTagProducer> producers;
    return producers;
}

}  // namespace text_tags_detail

VDict* NewTagSet() {
    return NewVMpObj();
}

VDict* CloneTags(const VDict* tags) {
    if (!tags)
        return NewTagSet();
    return static_cast<VDict*>(tags->Clone());
}

namespace text_tags_detail {

// SameTags and this function call each other, one level of nesting at a time. A VElement is a
// VDict too, but it goes to CompareObjects and not tag by tag.
bool SameTagValue(const TagValue& a, const TagValue& b) {
    if (a == b)
        return true;
    Object* x = a.AsObject();
    Object* y = b.AsObject();
    if (!x || !y || x->GetClassId() != y->GetClassId())
        return false;
    if (x->IsKindOf(classid::kVDict) && !x->IsKindOf(classid::kVElement))
        return SameTags(static_cast<const VDict*>(x), static_cast<const VDict*>(y));
    return CompareObjects(x, y) == 0;
}

}  // namespace text_tags_detail

bool SameTags(const VDict* a, const VDict* b) {
    if (a == b)
        return true;
    if (!a || !b || a->GetClassId() != b->GetClassId() || a->TagCount() != b->TagCount())
        return false;
    // Both sets keep their tags sorted by id, each id once.
    for (int32_t i = 0; i < a->TagCount(); ++i) {
        // Sorted order lets one index serve both sets: different ids at one position mean that a
        // tag is missing from one of them.
        TagValue x, y;
        if (a->GetTagAt(i, &x) != b->GetTagAt(i, &y) || !text_tags_detail::SameTagValue(x, y))
            return false;
    }
    return true;
}

int32_t FontSizeOf(const VDict* tags) {
    auto* font = ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont));
    return font ? font->GetSize() : 0;
}

void NormalizeDefaultTags(VDict* tags) {
    if (!tags)
        return;
    for (TagId id : {TagId{5802}, TagId{5794}, tag::kPendingSize, tag::kPendingFamily, tag::kPendingStyle})
        tags->RemoveTag(id);
    // Just a stored zero is replaced; a set without a leading tag gets none here.
    if (HasTag(tags, tag::kLeading) && GetTagFixed(tags, tag::kLeading) == 0) {
        const int32_t mode = GetTagInt(tags, tag::kLeadingMode);
        const int32_t size = FontSizeOf(tags);
        const Fixed value = mode == 2 ? kFixedOne : (size > 0 ? size : 24 * kFixedOne);
        PutTagFixed(tags, tag::kLeading, value);
    }
}

VDict* FontChangeTags() {
    const FontChange& change = GetFontChange();
    VDict* tags = NewTagSet();
    if (change.family)
        PutTagObject(tags, tag::kPendingFamily, change.family);
    // A size step wins over an absolute size, and a negative style means that the change sets
    // none.
    if (change.sizeStep != 0)
        PutTagFixed(tags, tag::kPendingSize, SteppedFontSize(GetFontStepBase(), change.sizeStep));
    else if (change.size > 0)
        PutTagFixed(tags, tag::kPendingSize, change.size);
    if (change.style >= 0)
        PutTagInt(tags, tag::kPendingStyle, change.style);
    return tags;
}

void SetAttrTagProducer(int32_t kind, AttrTagProducer producer) {
    // A later call for a kind replaces its producer; a null producer makes the kind count as
    // having none.
    text_tags_detail::TheAttrTagProducers()[kind] = producer;
}

VDict* BuildAttrTags(int32_t kind, Object* value) {
    // Kind 9 is a font change: the pending change of the font services.
    if (kind == 9)
        return FontChangeTags();
    auto& producers = text_tags_detail::TheAttrTagProducers();
    auto it = producers.find(kind);
    if (it == producers.end() || !it->second)
        return nullptr;
    return it->second(value);
}

}  // namespace iw
