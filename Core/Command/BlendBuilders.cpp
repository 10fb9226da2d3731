/*
 * Builds a blend from the selected elements, or joins an existing blend to a path, and puts the
 * result in place of the selection through one ElementCmd. BlendSelection first checks every
 * element, then turns them into keys, measures how much fill and stroke change between neighbours,
 * and derives the step count from that and the document header. A pair made of a blend and a
 * simple shape is passed on to BlendAlongPath. Both work on copies or conversions, so the selected
 * originals stay as they are until RunReplacement swaps them.
 */
#include "Core/Command/BlendBuilders.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Db/Command.h"
#include "Core/Command/ElementCmd.h"
#include "Core/Paint/Procedure.h"
#include "Core/Db/AppShell.h"

namespace iw {

namespace blend_builders_detail {

// A tiled fill cannot be the first key's fill.
constexpr int32_t kTileFillClass = 419;
// The difference measures are taken halfway between neighbouring keys.
constexpr Fixed kHalfway = 0x8000;
// Serves both as the top of the difference scale and as the value used when no difference was
// measured.
constexpr int32_t kFullDifference = 65535;

// The copy stays fixed if the document's selection changes meanwhile, and it is later given to the
// command as the list of elements to replace. A document without a selection list yields an empty
// copy.
OPtr<List> SelectionSnapshot(DocMan* document) {
    OPtr<List> copy(NewList(classid::kElement));
    List* selection = document->GetSelection();
    for (int32_t i = 0; selection && i < selection->Count(); ++i)
        copy->Append(selection->At(i));
    return copy;
}

bool IsSimpleShape(Element* element) {
    return element->IsKindOf(classid::kRectFigure) || element->IsKindOf(classid::kOval) ||
           element->IsKindOf(classid::kPath);
}

bool HasLensFill(Element* element) {
    Object* fill = element->GetAttr(PropKey(Key::kFill));
    return fill && fill->IsKindOf(classid::kLensFill);
}

bool CanBeKey(Element* element) {
    const bool shape = IsSimpleShape(element) || element->IsKindOf(classid::kCompositePath) ||
                       element->IsKindOf(classid::kGroup);
    // Clip groups and envelopes are refused even where they pass the shape test above.
    return shape && !element->IsKindOf(classid::kClipGroup) && !element->IsKindOf(classid::kEnvelope) &&
           !HasLensFill(element) && !element->IsLocked();
}

int32_t PointTotal(Element* element) {
    if (element->IsKindOf(classid::kPath))
        return element->GetPointCount();
    // Other kinds, groups among them, answer 0, so the point limit is applied only to paths and
    // composite paths.
    int32_t total = 0;
    if (element->IsKindOf(classid::kCompositePath))
        for (int16_t i = 0; i < element->GetCount(); ++i)
            total += element->GetElem(i)->GetPointCount();
    return total;
}

Element* CurrentLayerOf(DocMan* document) {
    // The new blend goes into the current layer, or into the default layer while no current one is
    // set.
    if (auto* layer = ObjectCast<Element>(document->GetValue("CurrentLayer")))
        return layer;
    return document->GetDefaultLayer();
}

// The key made of a selected element: a copy for paths, composite paths
// and groups (a group must accept the blend's preparation, error 67, and
// is no longer transformed as a unit), the path conversion otherwise.
OPtr<Element> MakeKey(Element* element) {
    if (element->IsKindOf(classid::kRectFigure) || element->IsKindOf(classid::kOval)) {
        OPtr<Object> path(element->ConvertToPath(nullptr));
        auto* key = ObjectCast<Element>(path.get());
        if (!key)
            Raise(err::kMemory);
        return OPtr<Element>(key);
    }
    OPtr<Element> key(static_cast<Element*>(element->Clone()));
    // Check and property change are applied to the copy, so a refusal leaves the selected group
    // untouched.
    if (auto* group = ObjectCast<Group>(key.get())) {
        if (!group->CheckBlendable(true))
            Raise(kErrGroupKeyRefused);
        group->SetShortProp(PropName(Prop::kXformAsUnit), 0, 0);
    }
    return key;
}

// A group key stands for its first member.
Element* Representative(Element* key) {
    // Fill and stroke are compared on single elements; an empty group has no member to offer and
    // answers itself.
    if (key->IsKindOf(classid::kGroup) && key->GetCount() > 0)
        return key->GetElem(0);
    return key;
}

uint16_t AttrDifference(Element* a, Element* b, Key which) {
    auto* pa = ObjectCast<Procedure>(a->GetAttr(PropKey(which)));
    auto* pb = ObjectCast<Procedure>(b->GetAttr(PropKey(which)));
    if (!pa || !pb)
        return 0;
    int16_t difference = 0;
    // The interpolated procedure is dropped, as only the reported difference matters. It arrives
    // in a signed 16-bit value, and the cast restores the upper half of the range: -1 reads as
    // 65535. If either side has no procedure, the answer is 0.
    OPtr<Object> made(pa->Interpolate(pb, kHalfway, 1, &difference));
    return static_cast<uint16_t>(difference);
}

uint16_t LargestDifference(MList* keys) {
    uint16_t largest = 0;
    // Only neighbours are compared, as a blend runs from key to key: three keys give the pairs 0-1
    // and 1-2. Fewer than two keys give 0.
    for (int32_t k = 0; k + 1 < keys->Count(); ++k) {
        Element* a = Representative(static_cast<Element*>(keys->At(k)));
        Element* b = Representative(static_cast<Element*>(keys->At(k + 1)));
        const uint16_t pair = std::max(AttrDifference(a, b, Key::kFill), AttrDifference(a, b, Key::kStroke));
        largest = std::max(largest, pair);
    }
    return largest;
}

int32_t HeaderValue(DocMan* document, TagId id) {
    auto* header = ObjectCast<IWDocHeader>(document->GetValue("Document"));
    // Without a header both resolution and ruling come out as 0, which BlendStepCount turns into a
    // single step.
    if (!header)
        return 0;
    TagValue value;
    header->GetTag(id, &value);
    return value.AsInt();
}

void RunReplacement(DocMan* document, MName* name, MList* removed, Element* blend) {
    // The tag is set before the command takes the blend, so the blend already carries it when it
    // enters the document.
    const TagValue pending = TagValue::Int(1);
    blend->PutTag(tag::kChangePending, &pending);
    OPtr<ElementCmd> command(ElementCmd::Create(document, name, removed, blend, nullptr));
    document->DoCommand(command.get());
}

}  // namespace blend_builders_detail

int32_t BlendStepCount(uint16_t difference, int32_t resolution, int32_t ruling) {
    // The squared ratio of resolution to ruling is scaled by the share of the full difference.
    // Resolution 300 and ruling 60 give 5 * 5 = 25 steps for a full difference and 12 for 32768,
    // before the limit applies. A difference of 0 counts as full, so it also gives 25.
    const double d = difference == 0 ? blend_builders_detail::kFullDifference : difference;
    const double ratio = static_cast<double>(resolution) / static_cast<double>(ruling);
    const double steps = d * ratio * ratio / blend_builders_detail::kFullDifference;
    // Limited before the conversion: a ruling of 0 read from a file gives
    // infinity, 0 / 0 no number at all.
    if (std::isnan(steps) || steps < 1.0)
        return 1;
    if (steps > kMaxBlendSteps)
        return kMaxBlendSteps;
    return static_cast<int32_t>(steps);
}

void BlendSelection(DocMan* document, MName* name) {
    using namespace blend_builders_detail;
    if (!document)
        return;
    OPtr<List> selection = SelectionSnapshot(document);
    const int32_t count = selection->Count();
    if (count < 2)
        return;
    std::vector<Element*> elements;
    for (int32_t i = 0; i < count; ++i) {
        auto* element = ObjectCast<Element>(selection->At(i));
        if (!element)
            return;
        if (element->IsKindOf(classid::kImageImport) || element->IsKindOf(classid::kEnvelope) ||
            element->IsKindOf(classid::kPerspectiveEnvelope))
            return;
        elements.push_back(element);
    }
    if (count == 2) {
        // Both orders are tried, since the blend may be the first or the second in the selection.
        // The command then carries the name of the blend-along-path item, not the one passed in.
        for (int first = 0; first < 2; ++first)
            if (elements[first]->IsKindOf(classid::kNewBlend) && IsSimpleShape(elements[1 - first])) {
                BlendAlongPath(document, GetCommandName(kBlendAlongPathItem));
                return;
            }
    }
    bool multi = false;
    // One unsuitable element ends the whole operation without a message. Up to the point check
    // nothing has been created, so returning needs no cleanup.
    for (Element* element : elements) {
        if (!CanBeKey(element))
            return;
        multi = multi || element->IsKindOf(classid::kCompositePath) || element->IsKindOf(classid::kGroup);
    }
    for (Element* element : elements)
        if ((element->IsKindOf(classid::kPath) || element->IsKindOf(classid::kCompositePath)) &&
            PointTotal(element) > kMaxBlendPathPoints) {
            ShowWarning(kWarnTooManyBlendPoints, 0);
            return;
        }
    // A single composite path or group among the elements makes the whole blend a multi-blend. The
    // guard holds the new object while the following steps may still raise.
    NewGuard<NewBlend> blend(multi ? static_cast<NewBlend*>(NewMultiBlend()) : NewNewBlend());
    OPtr<MList> keys(NewMList());
    for (Element* element : elements) {
        OPtr<Element> key = MakeKey(element);
        // The key gets its parent before the attributes are measured and before the blend is
        // initialised from the list.
        key->SetParent(blend.get());
        keys->Append(key.get());
    }
    const uint16_t difference = LargestDifference(keys.get());
    Object* firstFill = static_cast<Element*>(keys->At(0))->GetAttr(PropKey(Key::kFill));
    if (firstFill && firstFill->IsKindOf(kTileFillClass))
        Raise(kErrCannotBlend);
    blend->InitFromList(keys.get(), CurrentLayerOf(document));
    if (multi) {
        blend->SetShortProp(PropName(Prop::kBlendMode), 0, 0);
        blend->SetShortProp(PropName(Prop::kBlendOrder), 0, 1);
    }
    blend->SetupStartPoints(nullptr);
    const int32_t steps = BlendStepCount(difference, HeaderValue(document, tag::kHeaderShortA),
                                         HeaderValue(document, tag::kHeaderScreenRuling));
    // The range is kept equally far from both ends of 100.0 in 16.16. With 4 steps, 100.0 / 5 puts
    // the start at 20.0 and the finish at 80.0; with 1 step both are 50.0. The step count is at
    // least 1, so the divisor is at least 2.
    const Fixed start = 0x640000 / (steps + 1);
    blend->SetShortProp(PropName(Prop::kSteps), 0, static_cast<int16_t>(steps));
    blend->SetIntProp(PropName(Prop::kStart), 0, start);
    blend->SetIntProp(PropName(Prop::kFinish), 0, 0x640000 - start);
    blend->Rebuild();
    // Taken over from the guard once nothing more has to be set up; held keeps the blend alive
    // while the command runs.
    OPtr<NewBlend> held(blend.Hand());
    RunReplacement(document, name, selection.get(), held.get());
}

void BlendAlongPath(DocMan* document, MName* name) {
    using namespace blend_builders_detail;
    if (!document)
        return;
    OPtr<List> selection = SelectionSnapshot(document);
    if (selection->Count() != 2)
        return;
    auto* a = ObjectCast<Element>(selection->At(0));
    auto* b = ObjectCast<Element>(selection->At(1));
    if (!a || !b || a->IsLocked() || b->IsLocked())
        return;
    // The first element is tried as the blend, then the second. If both are blends, the first is
    // the one carried over and a copy of the second is passed as the path.
    auto* old = ObjectCast<NewBlend>(a);
    Element* shape = b;
    if (!old) {
        old = ObjectCast<NewBlend>(b);
        shape = a;
    }
    if (!old)
        return;
    OPtr<Element> path;
    if (shape->IsKindOf(classid::kRectFigure) || shape->IsKindOf(classid::kOval)) {
        OPtr<Object> converted(shape->ConvertToPath(nullptr));
        path = ObjectCast<Element>(converted.get());
    } else {
        path = static_cast<Element*>(shape->Clone());
    }
    // Catches a conversion that gave no element as well as a missing copy, before the path is
    // used.
    if (!path)
        Raise(err::kMemory);
    // Clears the point selection on the copy only; the user's own path keeps its selected points.
    if (auto* p = ObjectCast<Path>(path.get()))
        p->SelectAllPoints(false);
    // The new blend has the same kind as the old one, so a multi-blend stays a multi-blend.
    NewGuard<NewBlend> blend(old->IsKindOf(classid::kMultiBlend) ? static_cast<NewBlend*>(NewMultiBlend())
                                                                 : NewNewBlend());
    blend->Init(old, path.get(), CurrentLayerOf(document));
    blend->Rebuild();
    OPtr<NewBlend> held(blend.Hand());
    // The snapshot holds both the old blend and the shape, so both are replaced by the new blend
    // in one command.
    RunReplacement(document, name, selection.get(), held.get());
}

}  // namespace iw
