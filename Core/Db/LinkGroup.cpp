/*
 * Stores linked artwork as a group that behaves as one object, and builds such groups for a linked
 * paste. The tag overrides send one tag to a private dictionary and pass other tags on to Group.
 * PasteLinked unites the bounds of the source layers, turns them into a matrix through
 * LinkPlacementMatrix, sets that matrix on a new group and then fills the group with deep copies
 * of the elements.
 */
#include "Core/Db/LinkGroup.h"

#include <algorithm>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Layer.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/VDict.h"

namespace iw {

IW_REGISTER_CLASS(LinkGroup);

namespace {

// Takes the slot by reference so that the new dictionary lands in the caller's field, already
// retained. The field is mutable, which lets const readers come through here too.
VDict* EnsureTags(VDict*& slot) {
    if (!slot)
        slot = static_cast<VDict*>(RetainObj(NewVDict()));
    return slot;
}

}  // namespace

LinkGroup* NewLinkGroup() { return NewObject<LinkGroup>(); }

// Cloning the dictionary keeps a later tag change on one group from showing in the other.
LinkGroup::LinkGroup(const LinkGroup& other) : Group(other), linkWord_(other.linkWord_) {
    VDict* source = EnsureTags(other.linkTags_);
    linkTags_ = static_cast<VDict*>(RetainObj(source->Clone()));
}

LinkGroup::~LinkGroup() { ReleaseObj(std::exchange(linkTags_, nullptr)); }

// The cast is unchecked, so other must be a LinkGroup. Swapping the pointers moves ownership
// without touching the reference counts.
void LinkGroup::SwapMembers(Object& other) {
    Group::SwapMembers(other);
    auto& o = static_cast<LinkGroup&>(other);
    std::swap(linkWord_, o.linkWord_);
    std::swap(linkTags_, o.linkTags_);
}

VDict* LinkGroup::GetLinkTags() { return EnsureTags(linkTags_); }

void LinkGroup::FileFields(NoteableStream& stream) {
    Group::FileFields(stream);
    // The order of these fields is the stored format: changing it would make existing documents
    // unreadable.
    stream.LongsC(1, &linkWord_);
    VDict* tags = linkTags_;
    stream.ObjectRefOf(&tags, true);
    linkTags_ = tags;
}

void LinkGroup::GetTag(TagId id, TagValue* value) const {
    if (id == tag::kLinkLocked) {
        EnsureTags(linkTags_)->GetTag(id, value);
        return;
    }
    Group::GetTag(id, value);
}

void LinkGroup::PutTag(TagId id, const TagValue* value) {
    if (id == tag::kLinkLocked) {
        GetLinkTags()->PutTag(id, value);
        return;
    }
    Group::PutTag(id, value);
}

void LinkGroup::RemoveTag(TagId id) {
    if (id == tag::kLinkLocked) {
        GetLinkTags()->RemoveTag(id);
        return;
    }
    Group::RemoveTag(id);
}

uint16_t LinkGroup::TagState(TagId id) {
    if (id == tag::kLinkLocked)
        return GetLinkTags()->TagState(id);
    return Group::TagState(id);
}

void LinkGroup::ReportPoints(FixedRect*, PointSink* sink) {
    if (!sink)
        return;
    int16_t count = 0;
    FixedPoint points[kMaxHandles];
    GetHandles(&count, points);
    // Both limits are needed: count says how many handles were filled in, kMaxHandles how many the
    // array holds.
    for (int16_t i = 0; i < count && i < kMaxHandles; ++i)
        sink->ReportPoint(5, points[i].x, points[i].y);
}

Element* LinkGroup::FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status) {
    return Group::FindHit(request, anyHit, mode, exclusions, status) ? this : nullptr;
}

bool LinkGroup::TraverseStep(ElemTraversal& traversal) {
    // Moving to the next phase before answering false passes over the members, while the walk
    // still goes on with this group's later phases.
    if (traversal.phase == kPhaseMembers && (traversal.flags & kTraverseSkipLinked)) {
        traversal.NextPhase();
        return false;
    }
    return Group::TraverseStep(traversal);
}

Object* LinkGroup::ConvertToPath(AssocCmd* command) {
    if (GetTagBool(this, tag::kLinkLocked))
        return nullptr;
    return Group::ConvertToPath(command);
}

void LinkGroup::SetShortProp(MName* name, int32_t index, int16_t value) {
    if (name == PropName(Prop::kXformAsUnit))
        return;
    Group::SetShortProp(name, index, value);
}

// --- Linked paste

FixedMatrix LinkPlacementMatrix(int16_t kind, const FixedRect& bounds, FixedPoint point, const FixedRect& target) {
    FixedMatrix m = kIdentityMatrix;
    switch (kind) {
    case 1:
        // Shifts the midpoint of the bounds onto the point: with x from 100 to 300 and point.x
        // 500, the shift is 500 - 200 = 300.
        MtxSetTranslate(m, point.x - ((bounds.x0 + bounds.x1) >> 1), point.y - ((bounds.y0 + bounds.y1) >> 1));
        break;
    case 2:
        MtxSetTranslate(m, point.x - bounds.x0, point.y - bounds.y1);
        break;
    case 3: {
        const Fixed bw = bounds.x1 - bounds.x0, bh = bounds.y1 - bounds.y0;
        // With bounds from x 10 to 60 and a target from 100 to 200, sx is 2. An x of 35 then
        // becomes 25, 50 and finally 150, the middle of the target.
        const Fixed sx = bw != 0 ? FixedDiv(target.x1 - target.x0, bw) : kFixedOne;
        const Fixed sy = bh != 0 ? FixedDiv(target.y1 - target.y0, bh) : kFixedOne;
        MtxSetTranslate(m, -bounds.x0, -bounds.y0);
        FixedMatrix scale = kIdentityMatrix;
        MtxSetScale(scale, sx, sy);
        MtxConcat(m, scale);  // scale becomes the shift followed by the scaling
        FixedMatrix shift = kIdentityMatrix;
        MtxSetTranslate(shift, target.x0, target.y0);
        MtxConcat(scale, shift);
        m = shift;
        break;
    }
    default:
        break;
    }
    return m;
}

LinkGroup* PasteLinked(Block* source, Block* target, int16_t kind, FixedPoint point, const FixedRect& targetRect) {
    MList* layers = source ? source->GetLayerList() : nullptr;
    if (!layers)
        return nullptr;
    // Starts from the empty union box, so the first layer's box replaces it in the min and max
    // below. Layers without elements are passed over and add nothing to the bounds.
    FixedRect bounds = kEmptyUnionBox;
    bool any = false;
    for (int32_t i = 0; i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->GetCount() == 0)
            continue;
        FixedRect box{};
        layer->GetBBoxXformed(false, nullptr, &box);
        bounds = FixedRect{std::min(bounds.x0, box.x0), std::min(bounds.y0, box.y0), std::max(bounds.x1, box.x1),
                           std::max(bounds.y1, box.y1)};
        any = true;
    }
    if (!any)
        return nullptr;
    NewGuard<LinkGroup> group(NewLinkGroup());
    const FixedMatrix placement = LinkPlacementMatrix(kind, bounds, point, targetRect);
    group->Attach(target ? target->GetDefaultLayer() : nullptr, nullptr);
    group->ReplaceTransform(&placement);
    if (target)
        PutTagInt(group.get(), tag::kUserWord, target->NextSerial());
    for (int32_t i = 0; i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        for (int16_t j = 0; layer && j < layer->GetCount(); ++j) {
            // The guard owns the copy until the end of the pass, so a copy that is not an Element
            // is released instead of inserted.
            OPtr<Object> copy(layer->GetElem(j)->DeepClone());
            if (auto* element = ObjectCast<Element>(copy.get()))
                group->InsertElem(element, kAppendIndex);
        }
    }
    return group.Hand();
}

}  // namespace iw
