/*
 * Changes the elements that a search covers. Most entries build a change function for one element
 * and give it to RunGraphicReplace with a command name; rotating and scaling go through
 * RunLayerTransform. A change edits the command's copy, or associates the element with a
 * substitute or with null, and answers whether it did anything. Text changes collect the new tags
 * of each run and pass through ApplyRunTags, which hands them to a callback in g_runChange.
 * Colours, effects and procedures are cloned before they are edited, since the original objects
 * may be in use elsewhere.
 */
#include "Core/Command/GraphicReplace.h"

#include "text/content/TEffect.h"

#include <algorithm>
#include <cstdlib>

#include "Core/Command/ColorNaming.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/EditUtilities.h"
#include "Core/Db/Element.h"
#include "Core/Db/Envelope.h"
#include "Core/Db/Group.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/PathOps.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathFit.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/Tag.h"
#include "Core/Object/UString.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/MpObject.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "fonts/KVXFont.h"
#include "text/composition/TString.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw {

namespace graphicreplace_detail {

constexpr TagId kNameTag = 801;
// Set on a clone before it is inserted, with the parent of the element whose place it takes.
constexpr TagId kParentTag = 1609;
// A value under this tag keeps an element without fill and stroke from being removed as empty.
constexpr TagId kRunaroundTag = 1633;
// A size counts as changed beyond this (16.16, about 0.001 point).
constexpr Fixed kSizeChangeEpsilon = 65;

Object* Fill(Element* e) { return e->GetAttr(PropKey(Key::kFill)); }
Object* Stroke(Element* e) { return e->GetAttr(PropKey(Key::kStroke)); }

// Gives the element's copy in the command, made visible, or null if the command has none of type
// Element. Edits go to this copy and not to e.
Element* CopyOf(AssocCmd* command, Element* e) {
    auto* copy = ObjectCast<Element>(command->GetCopy(e));
    if (copy)
        copy->SetHidden(false);
    return copy;
}

// Puts a procedure (interned) on the element's copy.
void PutAttr(AssocCmd* command, Element* e, Key key, Procedure* value) {
    // The value is given up to InternOrDrop, so callers must not use their pointer afterwards. A
    // null value clears the attribute.
    OPtr<Procedure> shared(value ? InternOrDrop(value) : nullptr);
    if (Element* copy = CopyOf(command, e))
        copy->SetAttr(PropKey(key), shared.get());
}

// The character tags a text change writes into one run: published while
// the text's range operation runs and cleared after it, also on error.
struct RunChange {
    // Borrowed from the caller, whose set must outlive the ApplyToRange call.
    VDict* tags = nullptr;
};
// Null while no range operation is running. The callback gets its input here, since ApplyRunTags
// passes it no data of its own.
RunChange* g_runChange = nullptr;

// Returns a new set with just the tags to change, and ignores the run's present tags passed as the
// first argument. The published set stays with its owner and is merged, not handed out.
VDict* WriteRunAttributes(VDict*, Object*) {
    VDict* out = NewTagSet();
    if (g_runChange && g_runChange->tags)
        MergeTags(out, g_runChange->tags);
    return out;
}

// Applies tags to one run of the command's copy of the text.
void ApplyRunTags(AssocCmd* command, TString* text, int32_t start, int32_t length, VDict* tags) {
    // The positions come from the original text but are applied to the copy. They stay valid
    // because attribute changes do not add or remove characters.
    TString* copy = TextCopyIn(command, text);
    if (!copy)
        return;
    RunChange change{tags};
    // The earlier value is put back and not simply null, so a nested call does not take the tags
    // away from the one around it.
    RunChange* outer = g_runChange;
    g_runChange = &change;
    struct Restore {
        RunChange* outer;
        ~Restore() { g_runChange = outer; }
    } restore{outer};
    copy->ApplyToRange(start, length, nullptr, 0, WriteRunAttributes, nullptr);
}

// Tells whether the command already has an entry for the object. Text changes ask this to skip a
// text reached a second time through another element.
bool HasCopy(AssocCmd* command, Object* o) {
    Object* replacement = nullptr;
    return o && command->Lookup(o, &replacement);
}

// A clip group replaced by a copy of its clipping path.
void ReplaceClipGroup(AssocCmd* command, Element* group, MList* selection) {
    // The first child of a clip group is its clipping path. A group without children is left as it
    // is.
    Element* clipPath = group->GetCount() > 0 ? group->GetElem(0) : nullptr;
    if (!clipPath)
        return;
    OPtr<Element> clone(ObjectCast<Element>(clipPath->Clone()));
    if (!clone)
        return;
    // The clone moves up one level: its parent becomes the group's parent and not the group it was
    // taken from.
    const TagValue parent = TagValue::Obj(group->GetParent());
    clone->PutTag(kParentTag, &parent);
    command->AddInsertion(group, clone.get());
    // Associating with null takes the group out, and the clone inserted at its place remains. The
    // other children go with the group.
    command->Associate(group, nullptr);
    // Keeps the selection from naming the group that has just been taken out.
    if (selection)
        selection->ReplaceAll(group, clone.get());
    clone->SetHidden(false);
}

// Whether the element or something inside it cannot go into fill artwork.
bool UnfitForFills(Element* root) {
    bool unfit = false;
    ElemTraversal t(kFindWalkFlags, kTraverseNoLimit);
    t.Push(root);
    // Walks the root and what is below it, and stops at the first tile fill, EPS import or image
    // import.
    while (t.depth > 0 && !unfit)
        if (t.current->TraverseStep(t)) {
            Element* e = t.current;
            Object* fill = e->GetAttr(PropKey(Key::kFill));
            unfit = (fill && fill->IsKindOf(classid::kTileProc)) || e->IsKindOf(classid::kEPSImport) ||
                    e->IsKindOf(classid::kImageImport);
        }
    return unfit;
}

FixedMatrix ShapeMatrix(const ShapeMap& map) {
    FixedMatrix m = kIdentityMatrix;
    MtxSetFloatValues(m, map.m[0], map.m[1], map.m[2], map.m[3], map.m[4], map.m[5]);
    return m;
}

void TransformWhole(Element* e, const FixedMatrix& m, uint16_t options) {
    TransformRecord record;
    record.matrix = m;
    record.options = options;
    e->Transform(record, kPartWhole, 0);
}

// translate(-c), then m, then translate(c).
FixedMatrix AboutCentre(const FixedMatrix& m, const FixedPoint& c) {
    // MtxConcat(a, b) leaves in b the effect of a followed by b, so the steps are added from last
    // to first. With centre (100, 50) and a scale of 2, the point (110, 50) goes to (10, 0), (20,
    // 0) and then (120, 50).
    FixedMatrix out = kIdentityMatrix;
    MtxSetTranslate(out, c.x, c.y);
    MtxConcat(m, out);
    FixedMatrix back = kIdentityMatrix;
    MtxSetTranslate(back, -c.x, -c.y);
    MtxConcat(back, out);
    return out;
}

bool TransformAboutCentre(AssocCmd* command, Element* e, const FixedMatrix& m) {
    FixedRect box{};
    // Without a bounding box there is no centre to turn or scale about, so the element is reported
    // as unchanged.
    if (!e->GetBBox(0, &box))
        return false;
    FixedPoint centre{};
    FixedRectCenter(box, centre);
    TransformRecord record;
    record.matrix = AboutCentre(m, centre);
    record.options = 13;
    Element* copy = e->TransformCopy(command, record, kPartWhole, 0);
    if (copy)
        copy->SetHidden(false);
    return copy != nullptr;
}

}  // namespace graphicreplace_detail

namespace grd = graphicreplace_detail;

// Null means that the colour stays as it is. Otherwise the answer is the new colour itself, a tint
// already in the document's list, or a newly made tint with reference count 0. Callers must tell
// the last case apart and hold the object while they store it.
Object* SubstituteColor(DocMan* document, Object* color, Object* from, Object* to, bool withTints) {
    if (!color || !from || !to)
        return nullptr;
    if (color == from)
        return to;
    auto* tint = ObjectCast<TintColor6>(color);
    auto* toColor = ObjectCast<Color6>(to);
    // A tint can be moved over to a new base only if the replacement is a Color6.
    if (!withTints || !tint || tint->GetBase() != from || !toColor)
        return nullptr;
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* list = block ? block->GetColorList() : nullptr;
    // An equal tint from the list is used first, so repeated replacements do not pile up
    // duplicates. For a tint of red at 0.4 going to blue, an existing tint of blue at 0.4 is
    // returned.
    for (int32_t i = 0; list && i < list->Count(); ++i)
        if (auto* other = ObjectCast<TintColor6>(list->At(i));
            other && other->GetBase() == to && other->GetOwnTint() == tint->GetOwnTint())
            return other;
    // A new colour (count 0), as factories hand them out: the procedure
    // that takes it holds it.
    NewGuard<TintColor6> made(static_cast<TintColor6*>(tint->Clone()));
    made->SetBaseColor(toColor);
    // The clone still carries the name of the old tint. It gets a new one if the new base is
    // named, and loses the name otherwise.
    if (GetTagObject(toColor, grd::kNameTag)) {
        OPtr<UString> name(MakeColorName(list, made.get(), "", nullptr));
        PutTagObject(made.get(), grd::kNameTag, name.get());
    } else {
        made->RemoveTag(grd::kNameTag);
    }
    return made.Hand();
}

// Gives a changed clone, or null if neither colour was replaced; in that case the guard disposes
// of the clone. The colours are read from the original effect and written to the clone.
TEffect* RecolorEffect(DocMan* document, Object* effect, Object* from, Object* to, bool withTints) {
    if (!effect || !effect->IsKindOf(classid::kTEffect))
        return nullptr;
    bool changed = false;
    NewGuard<TEffect> clone(static_cast<TEffect*>(effect->Clone()));
    for (TagId id : {tag::kEffectColor, tag::kEffectColor2}) {
        Object* c = GetTagObject(effect, id);
        if (!ColorMatches(c, from, withTints))
            continue;
        if (Object* sub = SubstituteColor(document, c, from, to, withTints)) {
            // A count of 0 marks a newly made tint, which needs holding until the tag has taken
            // it. A colour with other holders is not guarded.
            NewGuard<Object> keep(sub->GetRefCount() == 0 ? sub : nullptr);
            PutTagObject(clone.get(), id, sub);
            changed = true;
        }
    }
    return changed ? clone.Hand() : nullptr;
}

Procedure* RecolorProcedure(DocMan* document, Object* procedure, Object* from, Object* to, bool withTints) {
    // A text effect is no procedure: RecolorEffect changes its colours.
    if (!procedure || procedure->IsKindOf(classid::kTileProc) || procedure->IsKindOf(classid::kTEffect))
        return nullptr;
    auto* proc = ObjectCast<Procedure>(procedure);
    // Testing first avoids cloning a procedure that does not use the colour. As in
    // SubstituteColor, null means no change.
    if (!proc || !ProcedureUsesColor(proc, from, withTints))
        return nullptr;
    NewGuard<Procedure> clone(static_cast<Procedure*>(proc->Clone()));
    if (auto* list = ObjectCast<MList>(proc->GetObjectProp(PropName(Prop::kColorList), 0))) {
        // The list is cloned apart from the procedure and then set on the clone, so the original
        // procedure's list is not edited.
        OPtr<MList> copy(static_cast<MList*>(list->Clone()));
        for (int32_t i = 0; i < copy->Count(); ++i)
            if (Object* sub = SubstituteColor(document, copy->At(i), from, to, withTints)) {
                NewGuard<Object> keep(sub->GetRefCount() == 0 ? sub : nullptr);
                copy->SetAt(i, sub);
            }
        clone->SetObjectProp(PropName(Prop::kColorList), 0, copy.get());
    } else {
        for (int16_t i = 0; i < 3; ++i) {
            Object* c = nullptr;
            // Each slot is read from the original and written to the clone, and slots without a
            // substitute keep what the clone already has.
            proc->AccessColor(&c, i, true);
            if (Object* sub = SubstituteColor(document, c, from, to, withTints)) {
                NewGuard<Object> keep(sub->GetRefCount() == 0 ? sub : nullptr);
                clone->AccessColor(&sub, i, false);
            }
        }
    }
    return clone.Hand();
}

int32_t ChangeColor(const FindScope& where, Color6* from, Color6* to, int16_t which, bool withTints) {
    // Unnamed colours stand for the shared colour of their values.
    from = InternColor(from);
    to = InternColor(to);
    DocMan* doc = where.document;
    auto change = [=](AssocCmd* command, Element* e, MList*, bool) {
        if (TString* text = TextOfElement(e)) {
            // This has to be asked before the runs are walked: the first ApplyRunTags gives the
            // text its copy, so a test inside the loop would stop after one changed run.
            if (grd::HasCopy(command, text))
                return false;
            bool any = false;
            // Walks the original text while the changes go to the copy, so the run boundaries do
            // not shift during the walk.
            ForEachTextRun(text, [&](const TextRunAttrs& run) {
                // Holds just the attributes changed in this run. Whatever is not in it is not
                // passed on to the text.
                OPtr<VDict> tags(NewTagSet());
                bool changed = false;
                auto recolor = [&](Object* p, TagId id) {
                    if (Procedure* q = RecolorProcedure(doc, p, from, to, withTints)) {
                        OPtr<Procedure> shared(InternOrDrop(q));
                        PutTagObject(tags.get(), id, shared.get());
                        changed = true;
                    }
                };
                if (which & kFindStrokeBit)
                    recolor(run.stroke, tag::kTextStroke);
                if (which & kFindFillBit)
                    recolor(run.fill, tag::kTextFill);
                // Effects follow neither bit and are recoloured for any nonzero which, the same
                // rule by which FindColor finds them.
                if (which)
                    if (TEffect* effect = RecolorEffect(doc, run.effect, from, to, withTints)) {
                        OPtr<TEffect> keep(effect);
                        PutTagObject(tags.get(), tag::kTextEffect, effect);
                        changed = true;
                    }
                if (changed) {
                    grd::ApplyRunTags(command, text, run.start, run.length, tags.get());
                    any = true;
                }
                // Answering false keeps ForEachTextRun going, so all runs are visited. The outcome
                // is carried in any instead.
                return false;
            });
            return any;
        }
        bool changed = false;
        if (which & kFindStrokeBit)
            if (Procedure* q = RecolorProcedure(doc, grd::Stroke(e), from, to, withTints)) {
                grd::PutAttr(command, e, Key::kStroke, q);
                changed = true;
            }
        if (which & kFindFillBit)
            if (Procedure* q = RecolorProcedure(doc, grd::Fill(e), from, to, withTints)) {
                grd::PutAttr(command, e, Key::kFill, q);
                changed = true;
            }
        return changed;
    };
    return RunGraphicReplace(where.reporter, doc, where.scope, CommandName(kUndoReplaceColor), change);
}

int32_t ChangeStrokeWidth(const FindScope& where, const CriterionRange& width, const CriterionValue& newWidth) {
    auto change = [=](AssocCmd* command, Element* e, MList*, bool) {
        auto* stroke = ObjectCast<Procedure>(grd::Stroke(e));
        // An absent new width means there is nothing to set, so no element is changed.
        if (!stroke || !newWidth.Present())
            return false;
        const Fixed old = stroke->GetIntProp(PropName(Prop::kWidth), 0);
        if (!MatchValueRange(old, width))
            return false;
        // The operator works on the old width, and the result is held between 0 and
        // kMaxReplacedStroke, so an operation that would go negative gives 0.
        const Fixed w = std::clamp(ApplyValueOperator(old, newWidth.value, newWidth.op), Fixed(0), kMaxReplacedStroke);
        // A result equal to the old width is not counted as a change and makes no copy.
        if (w == old)
            return false;
        auto* clone = static_cast<Procedure*>(stroke->Clone());
        clone->SetIntProp(PropName(Prop::kWidth), 0, w);
        grd::PutAttr(command, e, Key::kStroke, clone);
        return true;
    };
    return RunGraphicReplace(where.reporter, where.document, where.scope, CommandName(kUndoStrokeWidth), change);
}

int32_t ChangeText(const FindScope& where, const std::string& family, const std::string& newFamily, int32_t style,
                   int32_t newStyle, const CriterionRange& size, const CriterionValue& newSize) {
    auto change = [=](AssocCmd* command, Element* e, MList*, bool) {
        TString* text = TextOfElement(e);
        if (!text || grd::HasCopy(command, text))
            return false;
        bool any = false;
        ForEachTextRun(text, [&](const TextRunAttrs& run) {
            // The new font is made from the class and family of the old one, so a run without a
            // KVXFont is skipped.
            auto* font = ObjectCast<KVXFont>(run.font);
            if (!font || !RunMatchesText(run, family, style, size))
                return false;
            Fixed toSize = run.size;
            // A new size is kept at 1.0 or more. Without one the run's own size stays; a negative
            // newStyle and an empty newFamily likewise keep what the run has.
            if (newSize.Present())
                toSize = std::max(ApplyValueOperator(run.size, newSize.value, newSize.op), kFixedOne);
            const int32_t toStyle = newStyle >= 0 ? newStyle : run.style;
            // A small difference from fixed point arithmetic does not count. A size of 12.0 is
            // 786432, so a result of 786490 is 58 away and is taken as the same size.
            const bool sizeChanged = std::abs(toSize - run.size) > grd::kSizeChangeEpsilon;
            const bool styleChanged = toStyle != run.style;
            const bool familyChanged = !newFamily.empty() && newFamily != run.family;
            if (!sizeChanged && !styleChanged && !familyChanged)
                return false;
            Object* familyName = familyChanged ? MNameIntern(newFamily) : font->GetFamilyName();
            // When the size has not changed by more than the tolerance, the exact old size is
            // passed on, so a change of style or family does not alter it slightly.
            OPtr<KVXFont> made(CreateKVXFont(font->GetClassId(), familyName, toStyle, sizeChanged ? toSize : run.size));
            if (!made)
                return false;
            OPtr<VDict> tags(NewTagSet());
            PutTagObject(tags.get(), tag::kFont, made.get());
            grd::ApplyRunTags(command, text, run.start, run.length, tags.get());
            any = true;
            return false;
        });
        // Done once after the runs, so the element has a copy in the command as well as its text.
        if (any)
            grd::CopyOf(command, e);
        return any;
    };
    return RunGraphicReplace(where.reporter, where.document, where.scope, CommandName(kUndoReplaceText), change);
}

int32_t RemoveAttributes(const FindScope& where, int16_t kind) {
    auto change = [=](AssocCmd* command, Element* e, MList* selection, bool) -> bool {
        switch (kind) {
            case kRemoveEmpty: {
                // Nothing inside a blend is removed as empty.
                if (FindEnclosingBlend(e))
                    return false;
                const bool inEnvelope = FindEnclosingEnvelope(e) != nullptr;
                if (TString* text = TextOfElement(e)) {
                    // A text with a single position holds just its final paragraph end. From two
                    // positions on there is content, and the element stays.
                    if (inEnvelope || text->PositionCount() > 1)
                        return false;
                    command->Associate(e, nullptr);
                    return true;
                }
                if (e->IsKindOf(classid::kClipGroup)) {
                    Element* clipPath = e->GetCount() > 0 ? e->GetElem(0) : nullptr;
                    // A clip group is dissolved here only if its clipping path is open. Its parent
                    // must not have a copy in this command yet.
                    if (inEnvelope || grd::HasCopy(command, e->GetParentElement()) || !clipPath ||
                        clipPath->IsClosed())
                        return false;
                    grd::ReplaceClipGroup(command, e, selection);
                    return true;
                }
                if (!e->IsKindOf(classid::kFigure) || e->IsKindOf(classid::kEnvelope) || inEnvelope)
                    return false;
                auto* clip = ObjectCast<ClipGroup>(e->GetParent());
                // A clipping path may well have neither fill nor stroke, so it must not be taken
                // for an invisible element.
                const bool isClipPath = clip && clip->GetElem(0) == e;
                // A path with fewer than two points is removed even if it has a fill or stroke;
                // the test for visibility is then not needed.
                const bool degenerate = e->IsKindOf(classid::kPath) && e->GetPointCount() < 2;
                TagValue runaround;
                e->GetTag(grd::kRunaroundTag, &runaround);
                // Invisible means no fill, no stroke and no runaround value, either as an object
                // or as a number. Any one of these keeps the element.
                const bool invisible = !grd::Fill(e) && !grd::Stroke(e) && !runaround.AsObject() &&
                                       !runaround.AsInt() && !isClipPath;
                if (!degenerate && !invisible)
                    return false;
                command->Associate(e, nullptr);
                return true;
            }
            case kRemoveOverprint: {
                // Null means there was nothing to clear, which lets the callers below count real
                // changes alone. A returned clone must be passed on to InternOrDrop, directly or
                // through PutAttr.
                auto cleared = [](Object* p) -> Procedure* {
                    auto* proc = ObjectCast<Procedure>(p);
                    if (!proc || proc->GetShortProp(PropName(Prop::kOverprint), 0) == 0)
                        return nullptr;
                    auto* clone = static_cast<Procedure*>(proc->Clone());
                    clone->SetShortProp(PropName(Prop::kOverprint), 0, 0);
                    return clone;
                };
                if (TString* text = TextOfElement(e)) {
                    // Asked once before the walk, for the same reason as in ChangeColor.
                    if (grd::HasCopy(command, text))
                        return false;
                    bool any = false;
                    ForEachTextRun(text, [&](const TextRunAttrs& run) {
                        OPtr<VDict> tags(NewTagSet());
                        bool changed = false;
                        for (auto [p, id] : {std::pair{run.fill, tag::kTextFill}, std::pair{run.stroke, tag::kTextStroke}})
                            if (Procedure* q = cleared(p)) {
                                OPtr<Procedure> shared(InternOrDrop(q));
                                PutTagObject(tags.get(), id, shared.get());
                                changed = true;
                            }
                        if (changed) {
                            grd::ApplyRunTags(command, text, run.start, run.length, tags.get());
                            any = true;
                        }
                        return false;
                    });
                    return any;
                }
                bool changed = false;
                if (Procedure* q = cleared(grd::Fill(e))) {
                    grd::PutAttr(command, e, Key::kFill, q);
                    changed = true;
                }
                if (Procedure* q = cleared(grd::Stroke(e))) {
                    grd::PutAttr(command, e, Key::kStroke, q);
                    changed = true;
                }
                return changed;
            }
            case kRemoveHalftone: {
                if (!e->GetAttr(PropKey(Key::kHalftone)))
                    return false;
                if (Element* copy = grd::CopyOf(command, e))
                    copy->SetAttr(PropKey(Key::kHalftone), nullptr);
                return true;
            }
            case kRemoveClipContents:
                // Unlike kRemoveEmpty, this asks nothing about the clipping path being open or the
                // group lying in an envelope.
                if (!e->IsKindOf(classid::kClipGroup) || grd::HasCopy(command, e->GetParentElement()))
                    return false;
                grd::ReplaceClipGroup(command, e, selection);
                return true;
            default:
                return false;
        }
    };
    return RunGraphicReplace(where.reporter, where.document, where.scope, CommandName(kUndoRemoveAttributes),
                             change);
}

int32_t ReplaceGraphic(const FindScope& where, Element* pattern, Element* replacement, bool scaleToFit) {
    if (!pattern || !replacement)
        return 0;
    if (pattern->IsKindOf(classid::kElemList))
        pattern = pattern->GetCount() > 0 ? pattern->GetElem(0) : nullptr;
    // A plain group with one child is unwrapped, so a single path that was grouped still counts as
    // a path in the test for blends and clipping paths below.
    if (replacement->GetClassId() == classid::kGroup && replacement->GetCount() == 1)
        replacement = replacement->GetElem(0);
    // Tested again, because an empty list has just turned the pattern into null.
    if (!pattern || !replacement)
        return 0;
    // Worked out once, as the replacement is the same for all matches.
    const bool unfitForFills = grd::UnfitForFills(replacement);
    auto change = [=](AssocCmd* command, Element* e, MList* selection, bool insideFill) {
        if (insideFill && unfitForFills)
            return false;
        Element* parent = e->GetParentElement();
        auto* clip = ObjectCast<ClipGroup>(parent);
        // A child of a blend and the clipping path of a clip group can be replaced by a path only;
        // other artwork leaves the match unchanged.
        if (((parent && parent->IsKindOf(classid::kNewBlend)) || (clip && clip->GetElem(0) == e)) &&
            !replacement->IsKindOf(classid::kPath))
            return false;
        ShapeMap map;
        // Fill, stroke and outline must all match here, whatever flags an earlier find used. The
        // map is needed for the fit below.
        if (!ShapesMatch(pattern, e, kShapeFill | kShapeStroke | kShapeOutline, &map))
            return false;
        OPtr<Element> clone(ObjectCast<Element>(replacement->Clone()));
        if (!clone)
            return false;
        // The box is taken from the matched element, which gives the new artwork its position and,
        // with scaleToFit, its size.
        FixedRect target{};
        e->GetBBox(0, &target);
        Fixed sx = kFixedOne, sy = kFixedOne;
        if (scaleToFit) {
            // The clone first gets the map found between pattern and match, so it takes over its
            // rotation or slant. The scale worked out below then corrects the size of the
            // resulting box.
            grd::TransformWhole(clone.get(), grd::ShapeMatrix(map), 8);
            FixedRect box{};
            clone->GetBBox(0, &box);
            // Sizes are held at one unit or more, so a straight horizontal or vertical line does
            // not cause a division by zero.
            const Fixed w = std::max(box.x1 - box.x0, Fixed(1)), h = std::max(box.y1 - box.y0, Fixed(1));
            sx = FixedDiv(std::max(target.x1 - target.x0, Fixed(1)), w);
            sy = FixedDiv(std::max(target.y1 - target.y0, Fixed(1)), h);
        }
        FixedRect box{};
        // Measured afresh, since with scaleToFit the map above has moved the clone.
        clone->GetBBox(0, &box);
        // The steps are joined from last to first: move the box corner to the origin, scale, then
        // move to the target corner. With a box from 10 to 30 and a target from 100 to 140, sx is
        // 2 and the edge at 30 goes to 20, 40 and 140. Without scaleToFit both factors stay 1 and
        // just the corners meet.
        FixedMatrix m = kIdentityMatrix;
        MtxSetTranslate(m, target.x0, target.y0);
        FixedMatrix scale = kIdentityMatrix;
        MtxSetScale(scale, sx, sy);
        MtxConcat(scale, m);
        FixedMatrix toOrigin = kIdentityMatrix;
        MtxSetTranslate(toOrigin, -box.x0, -box.y0);
        MtxConcat(toOrigin, m);
        grd::TransformWhole(clone.get(), m, 15);
        // The replacement may come from elsewhere in the artwork, so it is given the parent and,
        // if there is one, the layer name of the element it replaces.
        const TagValue parentValue = TagValue::Obj(e->GetParent());
        clone->PutTag(grd::kParentTag, &parentValue);
        if (Object* layerName = e->GetAttr(OldLayerNameKey()))
            clone->SetAttr(OldLayerNameKey(), layerName);
        command->AddInsertion(e, clone.get());
        command->Associate(e, nullptr);
        if (selection)
            selection->ReplaceAll(e, clone.get());
        clone->SetHidden(false);
        return true;
    };
    const int32_t changed =
        RunGraphicReplace(where.reporter, where.document, where.scope, CommandName(kUndoReplaceGraphic), change);
    PHandleFreeAll();
    return changed;
}

int32_t SimplifyPaths(const FindScope& where, Fixed tolerance, int16_t minimumPoints) {
    auto change = [=](AssocCmd* command, Element* e, MList* selection, bool) {
        // Envelopes are ruled out by name before the path test, so they are left alone whichever
        // kinds they also answer to.
        if (e->IsKindOf(classid::kEnvelope) || !(e->IsKindOf(classid::kPath) || e->IsKindOf(classid::kCompositePath)))
            return false;
        // Short paths are left alone: with a minimum of 10, a path of 9 points is skipped and one
        // of 10 is fitted.
        if (e->GetPointCount() < minimumPoints)
            return false;
        PHandle* outline = ElemToPHandle(e, nullptr);
        PHandle* fitted = outline ? PHandleMapContours(outline, tolerance, 30 * kFixedOne, 16, false, false) : nullptr;
        Element* made = fitted ? PHandleToElems(fitted, nullptr) : nullptr;
        // A failure in any of the three steps ends here, with the original path in place.
        if (!made)
            return false;
        // The OPtr takes its own reference before the handed out one is released. In the other
        // order the element could be destroyed in between.
        OPtr<Element> result(made);
        made->Release();  // PHandleToElems hands it out retained
        // The fitted element is built from geometry alone, so the fill rule and the attributes are
        // carried over from the original.
        result->SetEvenOdd(e->IsEvenOdd());
        CopyElemAttrs(e, result.get());
        // The result is associated with the element directly, where ReplaceGraphic uses an
        // insertion and a removal.
        command->Associate(e, result.get());
        if (selection)
            selection->ReplaceAll(e, result.get());
        result->SetHidden(false);
        return true;
    };
    const int32_t changed =
        RunGraphicReplace(where.reporter, where.document, where.scope, CommandName(kUndoSimplifyPaths), change);
    // The outline and fitted handles are not freed path by path, so they are released together
    // once the run is over.
    PHandleFreeAll();
    return changed;
}

int32_t RotateElements(const FindScope& where, Fixed angle) {
    // One matrix serves all elements; TransformAboutCentre moves it to the centre of each, so they
    // turn in place and not about a common point.
    FixedMatrix rotation = kIdentityMatrix;
    MtxSetRotate(rotation, angle);
    return RunLayerTransform(where.reporter, where.document, where.scope, CommandName(kUndoTransform),
                             [=](AssocCmd* command, Element* e) { return grd::TransformAboutCentre(command, e, rotation); });
}

int32_t ScaleElements(const FindScope& where, Fixed scaleX, Fixed scaleY) {
    FixedMatrix scale = kIdentityMatrix;
    // Each element is scaled about its own centre, so the distances between centres stay the same.
    MtxSetScale(scale, scaleX, scaleY);
    return RunLayerTransform(where.reporter, where.document, where.scope, CommandName(kUndoTransform),
                             [=](AssocCmd* command, Element* e) { return grd::TransformAboutCentre(command, e, scale); });
}

int32_t ChangeBlendSteps(const FindScope& where, const CriterionValue& newSteps, int16_t method,
                         const CriterionValue& stepsToMatch, int32_t resolution) {
    // Method 1 divides by the resolution, so zero or less is refused before any element is looked
    // at.
    if (method == 1 && (!where.document || resolution <= 0))
        return 0;
    const CriterionRange match{stepsToMatch, CriterionValue{}};
    auto change = [=](AssocCmd* command, Element* e, MList*, bool) {
        auto* blend = ObjectCast<NewBlend>(e);
        if (!blend)
            return false;
        const int16_t steps = blend->GetShortProp(PropName(Prop::kSteps), 0);
        if (!MatchShortRange(steps, match))
            return false;
        int32_t count = 0;
        if (method != 1) {
            // Here the new value is taken as a whole number of steps, and the result is at least
            // 1. Method 1 reads the same field as 16.16.
            count = std::max<int32_t>(1, ApplyShortOperator(steps, int16_t(newSteps.value), newSteps.op));
        } else {
            // The largest colour difference between neighbouring keys.
            int32_t largest = 0;
            const int32_t keys = blend->KeyCount();
            // Writing the test as i + 1 < keys leaves the loop empty for no keys or one key.
            for (int32_t i = 0; i + 1 < keys; ++i) {
                Element* a = blend->KeyAt(i);
                Element* b = blend->KeyAt(i + 1);
                if (!a || !b)
                    continue;
                for (Key key : {Key::kFill, Key::kStroke}) {
                    int16_t difference = 0;
                    // Called for the difference it reports at the halfway point, 0x8000 being 0.5
                    // in 16.16. The interpolated object itself is not used, and the OPtr lets it
                    // go.
                    OPtr<Object> mid(InterpolateAttr(a->GetAttr(PropKey(key)), b->GetAttr(PropKey(key)), 0x8000, 1,
                                                     &difference));
                    // The difference uses the full 16 bits, so it is read as unsigned: a stored -1
                    // counts as 65535 and not as less than zero.
                    largest = std::max(largest, int32_t(uint16_t(difference)));
                }
            }
            // When no difference was reported the full range is assumed; otherwise the count would
            // come out as 0 and be raised to a single step.
            if (largest == 0)
                largest = 65535;
            const double ratio = double(newSteps.value) / 65536.0 / double(resolution);
            // The squared ratio is scaled by the share of the full colour range. A value of 1200.0
            // at resolution 100 gives 12, squared 144; a difference of 65535 keeps 144 steps, and
            // 32768 gives 72. At 2400.0 the 576 steps are cut to 256 below.
            count = int32_t(ratio * ratio * largest / 65535.0);
            count = std::clamp(count, 1, 256);
        }
        // A blend that already has this number of steps is not copied or counted, and its start
        // and finish stay as they are.
        if (count == steps)
            return false;
        Element* copy = grd::CopyOf(command, e);
        if (!copy)
            return false;
        // The steps are spread evenly between the keys, in percent. With 4 steps start is 100 / 5
        // = 20 and finish is 80, leaving equal gaps at both ends.
        const Fixed start = Fixed((100 * kFixedOne) / (count + 1));
        copy->SetShortProp(PropName(Prop::kSteps), 0, int16_t(count));
        copy->SetIntProp(PropName(Prop::kStart), 0, start);
        copy->SetIntProp(PropName(Prop::kFinish), 0, 100 * kFixedOne - start);
        return true;
    };
    return RunGraphicReplace(where.reporter, where.document, where.scope, CommandName(kUndoBlendSteps), change);
}

}  // namespace iw
