#pragma once
// LinkGroup: the group that holds artwork placed from another file with
// linking. Its own transform places the artwork; it behaves as one sealed
// object: clicks select the group and never reach inside it, traversals can
// be told to skip its contents (walk flag 0x40), colour drops do not reach
// its children, and the transform cannot be switched off. It keeps a tag
// dictionary of its own for the tags other elements do not have (tag 23506:
// the group cannot be broken up).
//
// Stored after the group's fields: the link word (one 32-bit value) and the
// tag dictionary (an owned reference, 0 when it was never made).

#include <cstdint>

#include "Core/Db/Group.h"

namespace iw {

class Block;
class VDict;

namespace tag {
inline constexpr TagId kLinkLocked = 23506;  // Boolean: the link group cannot be converted
}  // namespace tag

// The walk flag with which traversals skip the contents of link groups.
inline constexpr uint32_t kTraverseSkipLinked = 0x40;

class LinkGroup : public Group {
    IW_OBJECT_CLASS(LinkGroup, classid::kLinkGroup)
    IW_CLONEABLE(LinkGroup)
public:
    LinkGroup() = default;
    ~LinkGroup() override;

    void FileFields(NoteableStream& stream) override;
    void GetTag(TagId id, TagValue* value) const override;
    void PutTag(TagId id, const TagValue* value) override;
    void RemoveTag(TagId id) override;
    uint16_t TagState(TagId id) override;
    // The handles of the group as a whole; no member is asked.
    void ReportPoints(FixedRect* rect, PointSink* sink) override;
    // A hit anywhere inside answers the link group itself.
    Element* FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status) override;
    bool TraverseStep(ElemTraversal& traversal) override;
    int32_t GetEditorKind() override { return 56; }
    void DropColor(AssocCmd*, Object*, Fixed, Fixed, int16_t) override {}
    // Null while tag 23506 is set; else the group's ungrouping.
    Object* ConvertToPath(AssocCmd* command) override;
    // "xformasunit" is ignored.
    void SetShortProp(MName* name, int32_t index, int16_t value) override;

    // The dictionary, made on first use.
    VDict* GetLinkTags();
    int32_t GetLinkWord() const { return linkWord_; }
    void SetLinkWord(int32_t word) { linkWord_ = word; }

protected:
    // The copy gets an equal but separate dictionary (the source's is made
    // first when missing).
    LinkGroup(const LinkGroup& other);
    void SwapMembers(Object& other) override;

private:
    int32_t linkWord_ = 0;
    mutable VDict* linkTags_ = nullptr;  // retained; made on first use
};

// A new empty link group; -108 when memory runs out.
LinkGroup* NewLinkGroup();

// The placement of pasted linked artwork whose layers have the bounds: kind
// 1 centres the bounds on the point, 2 puts their (x0, y1) corner on it, 3
// fits them into the target rectangle (an axis of zero extent keeps scale
// 1); any other kind is the identity.
FixedMatrix LinkPlacementMatrix(int16_t kind, const FixedRect& bounds, FixedPoint point, const FixedRect& target);

// The link group of a linked paste (PasteLinkedCmd): copies of the elements
// of the source block's layers in a new link group whose transform places
// them (LinkPlacementMatrix over the layers' bounds), parented to the
// target block's default layer with the target's next serial (tag 1627).
// Answers the group (count 0) or null when the source has no elements.
LinkGroup* PasteLinked(Block* source, Block* target, int16_t kind, FixedPoint point, const FixedRect& targetRect);

}  // namespace iw
