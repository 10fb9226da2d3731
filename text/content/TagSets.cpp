/*
 * Builds, compares and rewrites the tag sets that carry text formatting. A set names its font
 * either by one font object or by loose size, family and style components; ComponentOf hides the
 * difference, and the comparing and inheriting functions rely on it. The style functions first
 * copy a set's tags into a vector and then edit the set, so that puts and removals do not disturb
 * the walk. Functions that return a VDict hand a new set to the caller, held by a NewGuard until
 * then. Scaling works on the format records instead of sets, in 16.16 fixed point.
 */
#include "text/content/TagSets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/FormatSummary.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/VMpObj.h"
#include "fonts/CIwFontFamily.h"
#include "fonts/KVXFont.h"
#include "text/content/TabTable.h"
#include "text/content/TextBlok.h"
#include "text/content/TextTags.h"
#include "text/content/FormatRecords.h"

namespace iw {

namespace {

// HasTag takes a set it could change, hence the cast; a null set counts as holding no tag, so
// callers may pass a missing style or parent unchecked.
bool Has(const VDict* tags, TagId id) { return tags && HasTag(const_cast<VDict*>(tags), id); }

// An absent tag gives a default value, which cannot be told from a stored 0 or null. Where
// presence matters, the callers ask Has first.
TagValue ValueOf(const VDict* tags, TagId id) {
    TagValue value;
    if (tags)
        tags->GetTag(id, &value);
    return value;
}

// Null means that the set has no font of its own; callers then look at the loose components.
KVXFont* FontOf(const VDict* tags) { return tags ? ObjectCast<KVXFont>(GetTagObject(tags, tag::kFont)) : nullptr; }

bool IsFontComponent(TagId id) {
    return id == tag::kFontSizePart || id == tag::kFontFamilyPart || id == tag::kFontStylePart;
}

// The difference is taken in 64 bits because two 32-bit values of opposite sign can lie further
// apart than 32 bits hold. The usual allowance of 8 units is 8/65536, about 0.00012.
bool FixedClose(Fixed a, Fixed b, int64_t within) { return std::llabs(static_cast<int64_t>(a) - b) <= within; }

// The pointer test also makes two missing fonts equal; a font against a missing one differs.
bool SameFont(const KVXFont* a, const KVXFont* b) {
    if (a == b)
        return true;
    return a && b && a->Equals(b, false);
}

// A value compared by the tag's type; fixed values within `within` units.
bool SameTypedValue(TagId id, const TagValue& a, const TagValue& b, int64_t within) {
    // The font is tested ahead of the general object case, because two font objects are to match
    // by SameFont and not by CompareObjects.
    if (id == tag::kFont)
        return SameFont(ObjectCast<KVXFont>(a.AsObject()), ObjectCast<KVXFont>(b.AsObject()));
    if (IsObjectTag(id))
        return CompareObjects(a.AsObject(), b.AsObject()) == 0;
    if (TagTypeOf(id) == TagType::kFixed)
        return FixedClose(a.AsFixed(), b.AsFixed(), within);
    if (TagTypeOf(id) == TagType::kBool)
        return a.AsBool() == b.AsBool();
    return a.AsInt() == b.AsInt();
}

// A font component of a set: from its font when it has one, else the tag.
bool ComponentOf(const VDict* tags, TagId component, TagValue* out) {
    // A font outranks loose component tags in the same set: when there is one, the component tags
    // are not looked at. The last branch takes an id other than size or family as the style.
    if (KVXFont* font = FontOf(tags)) {
        if (component == tag::kFontSizePart)
            *out = TagValue::Fixed(font->GetSize());
        else if (component == tag::kFontFamilyPart)
            *out = TagValue::Obj(font->GetFamilyName());
        else
            *out = TagValue::Int(font->GetStyle());
        return true;
    }
    if (!Has(tags, component))
        return false;
    *out = ValueOf(tags, component);
    return true;
}

// Family names compare by their text: a font holds its own name object,
// a style component may hold another of the same text.
bool SameFamily(const Object* a, const Object* b) {
    if (CompareObjects(a, b) == 0)
        return true;
    // Reached when the objects differ by comparison; two name objects with the same text still
    // count as one family.
    return a && b && FontNameText(a) == FontNameText(b);
}

// Expects both values to come from ComponentOf or from a component tag of the same id; size has
// the 8-unit allowance, style must match exactly.
bool ComponentsEqual(TagId component, const TagValue& a, const TagValue& b) {
    if (component == tag::kFontSizePart)
        return FixedClose(a.AsFixed(), b.AsFixed(), 8);
    if (component == tag::kFontFamilyPart)
        return SameFamily(a.AsObject(), b.AsObject());
    return a.AsInt() == b.AsInt();
}

// The tags of a set that pass a filter, in id order, appended in batches.
VDict* FilteredTags(const VDict* tags, bool (*keep)(TagId), int32_t batch) {
    NewGuard<VDict> out(NewTagSet());
    if (!tags)
        return out.Hand();
    std::vector<VDictEntry> entries;
    for (int32_t i = 0; i < tags->TagCount(); ++i) {
        TagValue value;
        const TagId id = tags->GetTagAt(i, &value);
        if (id != 0 && keep(id))
            entries.push_back(VDictEntry{id, value});
    }
    // The sort compares the low 16 bits of the id word, as the duplicate test below does. It must
    // be stable: of two entries with one id, the one met first has to stay in front, since unique
    // keeps the first.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const VDictEntry& a, const VDictEntry& b) { return (a.idWord & 0xFFFF) < (b.idWord & 0xFFFF); });
    // A set answering one id twice (a field and a stored entry) keeps the first.
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const VDictEntry& a, const VDictEntry& b) {
                                  return (a.idWord & 0xFFFF) == (b.idWord & 0xFFFF);
                              }),
                  entries.end());
    // With a batch of 50, 120 tags go in as 50, 50 and 20. An empty list appends nothing, and the
    // caller still gets a new, empty set.
    for (size_t at = 0; at < entries.size(); at += static_cast<size_t>(batch)) {
        const size_t n = std::min(entries.size() - at, static_cast<size_t>(batch));
        out->AppendTags(entries.data() + at, static_cast<int32_t>(n));
    }
    return out.Hand();
}

// Memory-only tags are dropped here but not tested by the paragraph filter below, so a tag that is
// both would go with the paragraph part.
bool IsCharacterTagToCopy(TagId id) { return !IsMemoryOnlyTag(id) && !IsParagraphTag(id); }
bool IsParagraphTagToCopy(TagId id) { return IsParagraphTag(id); }

}  // namespace

VDict* CharTagsOf(const VDict* tags) { return FilteredTags(tags, IsCharacterTagToCopy, 50); }

VDict* ParaTagsOf(const VDict* tags, bool fromDefaults) {
    if (!fromDefaults)
        return FilteredTags(tags, IsParagraphTagToCopy, 75);
    // The detour through the format record fills in a value for what the set lacks, so even a null
    // set gives a full paragraph format instead of an empty set.
    ParaFormat format;
    GetParaFormat(tags, &format);
    return TagsFromParaFormat(format);
}

// ---- Comparing

bool TagValuesEqual(const VDict* a, const VDict* b, TagId id) {
    return SameTypedValue(id, ValueOf(a, id), ValueOf(b, id), 8);
}

// Works in one direction: tags that b has and a lacks are not reported. With a null b the result
// is a copy of a's tags.
VDict* TagSetDifference(const VDict* a, const VDict* b) {
    NewGuard<VDict> out(NewTagSet());
    if (!a)
        return out.Hand();
    for (int32_t i = 0; i < a->TagCount(); ++i) {
        TagValue value;
        const TagId id = a->GetTagAt(i, &value);
        // Presence is tested apart from the value, because an absent tag reads as 0 or null and
        // would otherwise hide a stored 0 in a.
        if (!Has(b, id) || !TagValuesEqual(a, b, id))
            out->PutTag(id, &value);
    }
    return out.Hand();
}

// One-sided like TagSetDifference: extra tags in b do not count, and a null a never differs. To
// learn whether two sets are the same, both directions have to be asked.
bool TagSetsDiffer(const VDict* a, const VDict* b) {
    if (!a)
        return false;
    for (int32_t i = 0; i < a->TagCount(); ++i) {
        TagValue value;
        const TagId id = a->GetTagAt(i, &value);
        if (id == tag::kNextStyle)
            continue;
        if (!Has(b, id)) {
            // A loose component in a may be satisfied by b's whole font: a size tag of 12.0
            // matches a b whose font is 12.0 points. Without a font in b the missing component is
            // a difference.
            if (IsFontComponent(id)) {
                TagValue theirs;
                if (!FontOf(b) || !ComponentOf(b, id, &theirs) || !ComponentsEqual(id, value, theirs))
                    return true;
                continue;
            }
            // This tag is passed over just when b lacks it; when both sets hold it, the values are
            // compared below like others.
            if (id == 17193)
                continue;
            return true;
        }
        if (!SameTypedValue(id, value, ValueOf(b, id), 8))
            return true;
    }
    return false;
}

// Either side may give the component from its font or from a loose tag, so a set with a font can
// equal a set that has components alone.
bool FontPartEqual(const VDict* a, const VDict* b, TagId component) {
    TagValue x;
    TagValue y;
    const bool hasX = ComponentOf(a, component, &x);
    const bool hasY = ComponentOf(b, component, &y);
    if (!hasX || !hasY)
        return hasX == hasY;
    return ComponentsEqual(component, x, y);
}

// ---- Styles

bool InheritTagChanges(VDict* child, const VDict* oldParent, const VDict* newParent) {
    if (!child)
        return false;
    bool changed = false;
    // Values the child had from the old parent follow the new one.
    std::vector<std::pair<TagId, TagValue>> childTags;
    // The tags are copied out first, because PutTag and RemoveTag below change the set that
    // TagCount and GetTagAt walk.
    for (int32_t i = 0; i < child->TagCount(); ++i) {
        TagValue value;
        const TagId id = child->GetTagAt(i, &value);
        childTags.emplace_back(id, value);
    }
    for (const auto& [id, value] : childTags) {
        if (id == tag::kFont || IsFontComponent(id))
            continue;
        // A value that differs from the old parent's is the child's own and stays. If the parent's
        // leading goes from 12 to 14, a child with 12 gets 14 and a child with 10 keeps 10.
        if (!Has(oldParent, id) || !SameTypedValue(id, value, ValueOf(oldParent, id), 8))
            continue;
        if (Has(newParent, id)) {
            const TagValue next = ValueOf(newParent, id);
            // Uses the value's own equality and not the typed comparison with its 8-unit
            // allowance, so that a small change of the parent is passed on too.
            if (!(next == value)) {
                child->PutTag(id, &next);
                changed = true;
            }
        } else {
            child->RemoveTag(id);
            changed = true;
        }
    }
    // What the new parent adds.
    if (newParent) {
        for (int32_t i = 0; i < newParent->TagCount(); ++i) {
            TagValue value;
            const TagId id = newParent->GetTagAt(i, &value);
            // A tag the old parent had and the child lacks is not added: it is not new with this
            // change. A tag the child still holds is its own and wins over the new parent's.
            if (id == tag::kFont || IsFontComponent(id) || Has(oldParent, id) || Has(child, id))
                continue;
            child->PutTag(id, &value);
            changed = true;
        }
    }
    // The font: the child's own font equal to the old parent's, or
    // components all equal to the old parent's, follow the new parent.
    KVXFont* childFont = FontOf(child);
    bool matched = false;
    if (childFont) {
        // An old parent without a font object cannot match here, so the child's font then counts
        // as its own and stays.
        matched = SameFont(childFont, FontOf(oldParent));
    } else {
        // matched starts out true, so any records that at least one component was really compared.
        // Without it a child that says nothing about fonts would count as inheriting and be given
        // one.
        bool any = false;
        matched = true;
        for (TagId c : {tag::kFontSizePart, tag::kFontFamilyPart, tag::kFontStylePart}) {
            if (!Has(child, c))
                continue;
            any = true;
            matched = matched && FontPartEqual(child, oldParent, c);
        }
        matched = any && matched;
    }
    if (!matched)
        return changed;
    if (KVXFont* font = FontOf(newParent)) {
        // Compared before the put, which replaces the font that childFont points to. A child that
        // had loose components has a null childFont and so counts as changed.
        if (!SameFont(childFont, font))
            changed = true;
        PutTagObject(child, tag::kFont, font);
        // Loose components must go once the child has a whole font: ComponentOf would ignore them,
        // while code that reads the tags directly would find stale values.
        for (TagId c : {tag::kFontSizePart, tag::kFontFamilyPart, tag::kFontStylePart}) {
            if (Has(child, c)) {
                child->RemoveTag(c);
                changed = true;
            }
        }
        return changed;
    }
    // The new parent has no font object, so the child gives up its own and takes over whatever
    // loose components the new parent has; components missing there are removed.
    if (childFont) {
        child->RemoveTag(tag::kFont);
        changed = true;
    }
    for (TagId c : {tag::kFontSizePart, tag::kFontFamilyPart, tag::kFontStylePart}) {
        if (Has(newParent, c)) {
            const TagValue value = ValueOf(newParent, c);
            child->PutTag(c, &value);
            changed = true;
        } else if (Has(child, c)) {
            child->RemoveTag(c);
            changed = true;
        }
    }
    return changed;
}

// The result speaks of the font alone; replaced values of other tags are not reported to the
// caller.
bool ReplaceStyleValues(VDict* tags, const VDict* oldStyle, const VDict* newStyle) {
    if (!tags || !oldStyle)
        return false;
    bool fontChanged = false;
    std::vector<std::pair<TagId, TagValue>> own;
    for (int32_t i = 0; i < tags->TagCount(); ++i) {
        TagValue value;
        const TagId id = tags->GetTagAt(i, &value);
        own.emplace_back(id, value);
    }
    for (const auto& [id, value] : own) {
        if (!Has(oldStyle, id))
            continue;
        const TagValue old = ValueOf(oldStyle, id);
        if (id == tag::kFont) {
            auto* font = ObjectCast<KVXFont>(value.AsObject());
            auto* oldFont = ObjectCast<KVXFont>(old.AsObject());
            auto* newFont = FontOf(newStyle);
            if (!font || !newFont)
                continue;
            // In the right-to-left edition a font is not swapped for one of the other writing
            // direction, so such text keeps its font when the style changes.
            if (IsRightToLeftEdition() && font->IsRightToLeft() != newFont->IsRightToLeft())
                continue;
            if (SameFont(font, oldFont)) {
                // Here the object itself is compared: a font of equal value but another object is
                // replaced and reported as changed.
                if (font != newFont) {
                    PutTagObject(tags, tag::kFont, newFont);
                    fontChanged = true;
                }
                continue;
            }
            if (!oldFont)
                continue;
            // The font matches the old style in part at most, so each component is decided alone.
            // Old style family A, 12 points, plain; new style family B, 14 points, plain; text in
            // A, 12 points, bold becomes B, 14 points, bold.
            Object* family = font->GetFamilyName();
            int32_t style = font->GetStyle();
            Fixed size = font->GetSize();
            bool taken = false;
            if (FixedClose(size, oldFont->GetSize(), 8)) {
                size = newFont->GetSize();
                taken = true;
            }
            if (style == oldFont->GetStyle()) {
                style = newFont->GetStyle();
                taken = true;
            }
            if (SameFamily(family, oldFont->GetFamilyName())) {
                family = newFont->GetFamilyName();
                taken = true;
            }
            if (taken) {
                OPtr<KVXFont> made(NewKVXFont(family, style, size));
                // The rebuilt font can equal the present one when the edit left the shared
                // components alone; then nothing is put and no change reported.
                if (!SameFont(made.get(), font)) {
                    PutTagObject(tags, tag::kFont, made.get());
                    fontChanged = true;
                }
            }
            continue;
        }
        // A value the new style no longer gives is left in the tags, unlike in InheritTagChanges,
        // which removes it.
        if (!SameTypedValue(id, value, old, 8) || !Has(newStyle, id))
            continue;
        const TagValue next = ValueOf(newStyle, id);
        tags->PutTag(id, &next);
    }
    return fontChanged;
}

// ---- Defaults

VDict* NewDefaultTextTags(KVXFont* font, Object* color) {
    ParaFormat format;
    GetParaFormat(nullptr, &format);
    NewGuard<VDict> tags(TagsFromParaFormat(format));
    PutTagObject(tags.get(), tag::kFont, font);
    // The leading and its mode are set as a pair, since the mode tells how the number is read: 1.5
    // with mode 2 is a proportion, 0 with mode 0 is not.
    if (IsDoubleByteMode()) {
        PutTagFixed(tags.get(), tag::kLeading, kFixedOne * 3 / 2);
        PutTagInt(tags.get(), tag::kLeadingMode, 2);
        PutTagFixed(tags.get(), tag::kCjkVerticalScale, kFixedOne);
    } else {
        PutTagFixed(tags.get(), tag::kLeading, 0);
        PutTagInt(tags.get(), tag::kLeadingMode, 0);
    }
    PutTagFixed(tags.get(), tag::kHorizontalScale, kFixedOne);
    PutTagFixed(tags.get(), tag::kBaselineShift, 0);
    PutTagFixed(tags.get(), tag::kRangeKern, 0);
    PutTagObject(tags.get(), tag::kTextEffect, nullptr);
    if (color) {
        OPtr<Object> fill(MakeBasicFill(color, false));
        PutTagObject(tags.get(), tag::kTextFill, fill.get());
    } else {
        PutTagObject(tags.get(), tag::kTextFill, nullptr);
    }
    OPtr<TabTable> table(NewTabTable());
    PutTagObject(tags.get(), tag::kTabTable, table.get());
    // An empty table has no explicit stop, so its leader string is empty.
    OPtr<UString> leaders(NewUString());
    PutTagObject(tags.get(), tag::kTabMarks, leaders.get());
    // Runs after the last put so that the cleaning sees the complete set.
    CleanStyleTags(tags.get());
    return tags.Hand();
}

VDict* BuildDefaultTextAttributes(KVXFont* font, Object* color) { return NewDefaultTextTags(font, color); }

VDict* GetTextDefaultTags(KVXFont* font, Block* block) {
    if (block) {
        // Stored defaults are returned whole as a copy, and the font argument is then not used.
        // The copy lets the caller edit the result without touching the document's own set.
        if (auto* own = ObjectCast<VDict>(block->GetAttr(PropKey(Key::kTextDefaultAttrs))))
            return CloneTags(own);
    }
    const VDict* style = nullptr;
    if (block) {
        if (StylePropLst* root = block->NormalizeStyles())
            style = ObjectCast<VDict>(root->Get(MNameIntern("TextStyle")));
    }
    NewGuard<VDict> out(ParaTagsOf(style, true));
    // These tags have no fallback: when the style lacks one, the result lacks it too, unlike the
    // leading and scale below.
    for (TagId id : {tag::kRangeKern, tag::kBaselineShift, tag::kTextEffect, tag::kHangingPunctuation,
                     tag::kRuleFlags, tag::kRuleLength}) {
        if (Has(style, id)) {
            const TagValue value = ValueOf(style, id);
            out->PutTag(id, &value);
        }
    }
    PutTagObject(out.get(), tag::kFont, font);
    // The mode is read from the style just when the style also has a leading; otherwise both
    // become 0, even if the style carries a mode.
    if (Has(style, tag::kLeading)) {
        PutTagFixed(out.get(), tag::kLeading, GetTagFixed(style, tag::kLeading));
        PutTagInt(out.get(), tag::kLeadingMode, GetTagInt(style, tag::kLeadingMode));
    } else {
        PutTagFixed(out.get(), tag::kLeading, 0);
        PutTagInt(out.get(), tag::kLeadingMode, 0);
    }
    PutTagObject(out.get(), tag::kTextFill, style ? GetTagObject(style, tag::kTextFill) : nullptr);
    PutTagObject(out.get(), tag::kTextStroke, nullptr);
    PutTagFixed(out.get(), tag::kHorizontalScale,
                Has(style, tag::kHorizontalScale) ? GetTagFixed(style, tag::kHorizontalScale) : kFixedOne);
    if (IsDoubleByteMode())
        PutTagFixed(out.get(), tag::kCjkVerticalScale,
                    Has(style, tag::kCjkVerticalScale) ? GetTagFixed(style, tag::kCjkVerticalScale) : kFixedOne);
    return out.Hand();
}

// ---- Scaling

Fixed TransformedLength(Fixed x, Fixed y) {
    // A vector along one axis returns its exact length without going through the square root.
    // Otherwise doubles hold the squares, which would not fit 32 bits; a vector (3.0, 4.0) gives
    // 5.0, and fractions of a unit are cut off.
    if (x == 0)
        return static_cast<Fixed>(std::llabs(y));
    if (y == 0)
        return static_cast<Fixed>(std::llabs(x));
    const double dx = x;
    const double dy = y;
    return static_cast<Fixed>(std::sqrt(dx * dx + dy * dy));
}

namespace {

// A product of two 16.16 values truncated toward zero.
Fixed Times(Fixed a, Fixed b) {
    // 1.5 times 2.0 is 98304 * 131072 / 65536 = 196608, which is 3.0. A product beyond 32 bits
    // stops at the limit instead of wrapping to the other sign.
    const int64_t p = static_cast<int64_t>(a) * b;
    const int64_t q = p / 65536;
    return static_cast<Fixed>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// A pure rotation should not scale. At 45 degrees with both coefficients cut to 46340, the length
// comes out as 65534 instead of 65536, and this turns it back into exactly 1.0.
Fixed NearOne(Fixed f) { return std::llabs(static_cast<int64_t>(f) - kFixedOne) <= 6 ? kFixedOne : f; }

void ScaleField(FormatRecord* record, TagId id, Fixed factor) {
    if (record->Has(id))
        record->Set(id, TagValue::Fixed(Times(record->FixedOf(id), factor)));
}

}  // namespace

void ScaleFormats(const FixedMatrix& transform, Fixed scale, ParaFormat* paragraph, CharFormat* characters,
                  bool vertical) {
    // Both factors are lengths and so not negative: a mirrored or rotated transform scales by its
    // size, without flipping the sign of indents.
    const Fixed h = NearOne(TransformedLength(transform.a, transform.b));
    const Fixed v = NearOne(TransformedLength(transform.c, transform.d));
    const Fixed s = scale < 7 ? kFixedOne : scale;  // below 0.0001 counts as 1.0
    const Fixed u = Times(s, v);
    // Vertical text takes the horizontal factor where horizontal text takes
    // the vertical one.
    const Fixed across = vertical ? Times(s, h) : u;
    if (paragraph) {
        // The first-line indent takes the copyfit scale as well as the horizontal factor; the left
        // and right indents take the factor alone.
        ScaleField(paragraph, tag::kFirstIndent, Times(s, h));
        ScaleField(paragraph, tag::kLeftIndent, h);
        ScaleField(paragraph, tag::kRightIndent, h);
        ScaleField(paragraph, tag::kSpaceBefore, across);
        ScaleField(paragraph, tag::kSpaceAfter, across);
    }
    if (!characters)
        return;
    // Mode 2 leading is a proportion of the type size and grows with the font, so scaling it too
    // would count the factor twice. Without a mode tag the leading is left alone.
    if (characters->Has(tag::kLeading) && characters->Has(tag::kLeadingMode) &&
        characters->Int(tag::kLeadingMode) != 2)
        ScaleField(characters, tag::kLeading, u);
    if (auto* font = ObjectCast<KVXFont>(characters->Obj(tag::kFont))) {
        const Fixed size = font->GetSize();
        Fixed next = Times(size, u);
        // Changes below 328 units (about 0.005 points) keep the present font, so rounding noise
        // does not make new font objects.
        if (std::llabs(static_cast<int64_t>(next) - size) >= 328) {
            // Snaps to 1/16 point, 4096 units. 786429 plus 4, divided and multiplied back, gives
            // 786432, exactly 12.0 points; the distance of 3 is below 8, so it is taken. Sizes
            // further from a step stay as computed.
            const Fixed snapped = ((next + 4) / 4096) * 4096;
            if (std::llabs(static_cast<int64_t>(snapped) - next) < 8)
                next = snapped;
            KVXFont* resized = KVXFont::WithSize(font, next);
            characters->Keep(resized);
            // The presence word is saved and put back with bit 0x1 added, so whatever else Set
            // does to that word does not last.
            const uint32_t present = characters->present;
            characters->Set(tag::kFont, TagValue::Obj(resized));
            characters->present = present | 0x1;
        }
    }
    // A flat transform has no vertical length to divide by, so the scale is then left as it is.
    // Otherwise, the font size having taken the vertical factor, h / v supplies the rest: 2.0
    // across and 1.0 down doubles the horizontal scale.
    if (v != 0) {
        const Fixed ratio = FixedDiv(h, v);
        ScaleField(characters, vertical ? tag::kCjkVerticalScale : tag::kHorizontalScale, ratio);
    }
    ScaleField(characters, tag::kBaselineShift, across);
    ScaleField(characters, tag::kFontSizePart, across);
}

// ---- Hanging punctuation

std::u16string DefaultHangingChars() {
    std::u16string chars = u".,-'\"\u2018\u2019\u201C\u201D";
    // The added characters are double-byte codes, each kept in one 16-bit unit.
    if (IsJapaneseEdition())
        chars += std::u16string{0x8141, 0x8142, 0x8143, 0x8144};
    return chars;
}

VDict* NewHangingPunctuation() {
    NewGuard<VDict> object(NewVMpObj());
    OPtr<TextBlok> chars(NewTextBlok(DefaultHangingChars()));
    PutTagObject(object.get(), tag::kHangingChars, chars.get());
    PutTagFixed(object.get(), tag::kHangingAmount, kFixedOne);
    return object.Hand();
}

// On false the amount is not written, so the caller's earlier value stands. One fraction serves
// every character in the list.
bool HangingAmountFor(const Object* hanging, char16_t character, Fixed* amount) {
    if (!hanging)
        return false;
    auto* chars = ObjectCast<TextBlok>(GetTagObject(hanging, tag::kHangingChars));
    if (!chars || !chars->ContainsChar(character))
        return false;
    if (amount)
        *amount = GetTagFixed(hanging, tag::kHangingAmount);
    return true;
}

}  // namespace iw
