#pragma once
// ElemList: the element that holds other elements, an ordered member list
// (first drawn first, last on top) with the container side of the element
// protocol. Layers and Collector derive from it. Collector is the base of the
// containers users make (groups, clipping groups, link groups, composite
// paths, blend objects): attribute changes, transformations, colour edits and
// undo copies reach every member, and members are cloned deeply.
//
// Every member's parent is its list; a member occurs at most once. A list
// that goes clears the parent of every member that still names it.

#include <cstdint>

#include "Core/Db/Element.h"

namespace iw {

class MList;

// Forgets what the tree checks of the container read that ends have found
// (the reader's reset of its pending state calls it at the start and the end
// of every read).
void ForgetReadTrees();

// --- Checks shared by the holders of elements a container read makes
// (element lists, blends, envelopes, symbols, the artwork of fills, the
// block's layer list). Each element has one holder and each list of
// elements one owner; the check of an element list or a blend parents what
// it holds once checked, which marks it for the checks of the holders that
// follow. The other holders note what they hold with the read instead
// (ClaimReadElement), since the parents they set (if any) are no mark the
// checks can read back, or would change the stored form.

// Whether a holder other than holder holds the member: an element that is
// its parent and still holds it (the mark of its check), or a holder that
// claimed it.
bool HeldByAnotherHolder(const Element* member, const Object* holder);
// Notes that the list read, empty when the check of its owner met it,
// belongs to that owner; refuses (4) a list another owner's check noted.
// An empty list holds nothing that could bear the first owner's mark, and
// two owners of one list would each hold whatever is added to it later.
void ClaimEmptyReadList(const MList* list, const Element* owner);
// Notes that a holder read that is no element list (a block, a symbol, the
// document header) owns the list; refuses (4) a list another holder or an
// element list claimed. Element lists checked later refuse it as their
// member list. An empty list an element list took would otherwise hold
// whatever is later added to the element list, and its former members
// would be left without holder.
void ClaimReadList(const MList* list, const Object* owner);
// ClaimReadList for the block's layer list; also refuses (4) layers another
// holder holds.
void ClaimReadLayerList(const MList* layers, const Object* block);
// Who claims an element with ClaimReadElement: a holder of its own (an
// envelope its original, a symbol its contents), or the fills, which may
// share one piece of artwork among them (a fill and its transformed copy).
enum class ElementClaim : uint8_t { kOwnHolder, kFillArtwork };
// Notes that holder holds the element for the rest of the read; refuses (4)
// the holder itself, a layer (only its block holds it), an element that
// another holder holds (HeldByAnotherHolder) and, for a holder that is an
// element, one among the parents the checks so far gave the holder. The
// checks of element lists and blends that follow refuse it as a member.
void ClaimReadElement(const Element* element, const Object* holder, ElementClaim kind = ElementClaim::kOwnHolder);
// Notes that a check of the read waits for objects made ahead of their
// records, and answers whether one did so far. Until the read ends, the
// trees a holder's check meets may hold lists whose own checks (and the
// parents they set) are still to come.
void NoteReadChecksWaiting();
bool ReadChecksWaiting();

class ElemList : public Element {
    IW_OBJECT_CLASS(ElemList, classid::kElemList)
    IW_CLONEABLE(ElemList)
public:
    ElemList() = default;
    ~ElemList() override;

    // The member list cloned (the same members), then the element clone.
    Object* Clone() const override;
    // The element's fields, then the member list (owned); members are
    // parented to the list before collecting and after reading.
    void FileFields(NoteableStream& stream) override;
    // Refuses (4) a member list that holds something other than elements,
    // a layer, an element twice, an element another holder read holds, or
    // leads back to this list (also through the originals of envelopes), and
    // a list another holder claimed (the layer list of a block, ...) as the
    // member list. A tree that objects read later may still join (a member
    // list or a list among the members whose record comes after this one)
    // is checked again once they have been read, and refused then.
    Object* ResolveAfterRead(bool* keep) override;
    void ComputeBBox(int16_t kind, FixedRect* out) override;
    int16_t GetCount() override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    // Members cloned, each parented to the copy.
    Object* DeepClone() override;
    void ForEachContents(ContentsCallback callback, void* user) override;
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    void Draw(DrawInfo& context) override;
    bool CopyIfInRect(Element* target, CopyRequest& request) override;
    bool DrawUnlessSelf(DrawInfo& context, Element* excluded) override;
    bool TraverseStep(ElemTraversal& traversal) override;
    int16_t IndexOfChild(Element* child) override;
    Element* GetElem(int16_t index) override;
    // Parents the element to the list and inserts it (0x7FFF appends); an
    // element already a member is only re-parented.
    void InsertElem(Element* element, int16_t index) override;
    void RelinkChildren() override;
    bool HoldsElement(const Element* member) override;
    int16_t GetResolution() override;
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;
    void InsertElemNotified(Element* element, int16_t index, DocMan* docMan) override;
    void CopyRelinkParent(AssocCmd* command) override;
    int32_t SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix, void* data,
                       bool* keep) override;
    bool CanContain(Element*) override { return true; }
    void GetBoundsUntransformed(FixedRect* out) override;
    int16_t RemoveElem(Element* element) override;
    void LinkAttrs(bool attach, int32_t mode) override;
    void Attach(Object* parent, PropLst* list) override;

    // The element clone with a new empty member list.
    virtual ElemList* CloneEmpty();
    // Writes the members the emitter's clip accepts.
    virtual void WritePSChildren(PSEmitter* emitter);
    // Writes members up to stop; false once stop was reached.
    virtual bool WritePSUntil(PSEmitter* emitter, Element* stop);
    // Undo-copy hooks (Collector implements them).
    virtual void RemoveChildViaCommand(AssocCmd* command, Element* member);
    virtual void InsertChildViaCommand(AssocCmd* command, Element* member, int16_t index);
    // Inserts at the end (atEnd) or at index 0.
    void AddElem(Element* element, bool atEnd);

    MList* GetElems() const { return members_; }
    void ReplaceMemberList(MList* list);

protected:
    ElemList(const ElemList& other);
    void SwapMembers(Object& other) override;
    // The checks of a list read from a container on its members beyond the
    // shape of the tree, made once the tree is checked and the members
    // parented (again when the tree is checked again); 4 when they fail.
    // None here.
    virtual void CheckReadMembers() {}
    // The members of a draw walk in order with the view's rules; answers
    // false when stop was reached (stop null: draws all).
    bool DrawMembers(DrawInfo& context, Element* stop);

private:
    // The checks of ResolveAfterRead again on the whole tree, once the
    // objects this list's read made ahead of their records have been read.
    static void CheckReadTreeAgain(Object* list);

    MList* members_ = nullptr;  // retained
};

class Collector : public ElemList {
    IW_OBJECT_CLASS(Collector, classid::kCollector)
    IW_CLONEABLE(Collector)
public:
    Collector() = default;

    // Members copied (DeepClone).
    Object* Clone() const override;
    int16_t ClipDepth() override;
    int16_t GroupDepth(bool flag) override;
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    void ReportPoints(FixedRect* rect, PointSink* sink) override;
    Element* FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status) override;
    int16_t HitsPoint(HitRequest& request) override;
    void WritePS(PSEmitter* emitter) override;
    void GetHandles(int16_t* count, FixedPoint* points) override;
    // Set: every member's; get: the first member's colour, or "MultiValued"
    // when the members differ.
    void AccessColor(int16_t which, Object** color, bool get) override;
    Object* ShallowClone() override;
    void AttachToDocument(DocMan* docMan) override;
    void DetachFromDocument(DocMan* docMan) override;
    void DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) override;
    void AssocTouch(AssocCmd* command) override;
    void CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) override;
    void CopyRemoveTag(AssocCmd* command, TagId id) override;
    Element* TransformCopy(AssocCmd* command, const TransformRecord& transform, int32_t part, int32_t flags) override;
    void RemoveAttr(MName* name) override;
    int32_t SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix, void* data,
                       bool* keep) override;
    void SetEvenOdd(bool on) override;
    // The members' attribute, not the collector's own list.
    void SetAttr(MName* name, Object* value) override;
    void DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                      bool memberFlag) override;
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    // A new list of clones of the members, parented to the collector's
    // parent.
    Object* ConvertToPath(AssocCmd* command) override;
    void RemoveChildViaCommand(AssocCmd* command, Element* member) override;
    void InsertChildViaCommand(AssocCmd* command, Element* member, int16_t index) override;

protected:
    Collector(const Collector& other) = default;
    // Whether the collector asks its parent to remove it when a command
    // takes its last member.
    virtual bool RemovedWhenEmpty() { return true; }
};

// The member list of a list.
MList* GetElems(ElemList* list);
// Replaces the member at index and parents the new one to the list.
void ReplaceElemAt(ElemList* list, int16_t index, Element* element);
// A new group holding the list's members (the same members), parented like
// the list.
Element* ElemListToGroup(ElemList* list);
// Replaces, in a list of elements processed together, every run of members
// that makes up a whole collector by the collector; answers whether any.
bool CollapseWholeCollectors(MList* elements, MList* replacements, bool paired);
// Adjusts a transform for a dragged handle (part above 0) or snaps a move
// (flag 8).
void AdjustTransformForHandle(Element* element, int32_t part, int32_t flags, TransformRecord* transform);

}  // namespace iw
