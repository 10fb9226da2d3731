#pragma once
// Group: the ordinary group, a Collector whose members are drawn, hit,
// transformed and written together. A group may carry a transform of its own
// (transformed as a unit): the members keep their geometry and the group's
// matrix applies on top of them in drawing, hit testing, boxes and
// PostScript. A group may also hold a page's guides; it then clips its
// drawing to the page.
//
// ClipGroup: paste inside. Member 0 is the clipping path; the members after
// it are the contents, seen only inside the path. Its geometry is the
// clipping path's.

#include <cstdint>

#include "Core/Db/ElemList.h"

namespace iw {

class Xform;
struct FigureShape;
class PSEmitter;

class Group : public Collector {
    IW_OBJECT_CLASS(Group, classid::kGroup)
    IW_CLONEABLE(Group)
public:
    Group() = default;
    ~Group() override;

    // Copies share the transform.
    Object* Clone() const override;
    // The list's fields, then the transform (owned; null for none).
    void FileFields(NoteableStream& stream) override;
    Object* DeepClone() override;
    ElemList* CloneEmpty() override;
    Object* ShallowClone() override;
    void GetTransforms(FixedMatrix* matrix, FixedMatrix* inverse) const override;
    void ChildChanged(Element* child) override;
    int16_t GroupDepth(bool transformsOnly) override;
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    void Draw(DrawInfo& context) override;
    bool CopyIfInRect(Element* target, CopyRequest& request) override;
    bool DrawUnlessSelf(DrawInfo& context, Element* excluded) override;
    void AdjustColors() override;
    Element* FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status) override;
    int16_t HitsPoint(HitRequest& request) override;
    int16_t GetMatrix(FixedMatrix* toPage, FixedMatrix* fromPage, bool withOwn) override;
    bool GetOwnInverse(FixedMatrix* out) override;
    int16_t GetShortProp(MName* name, int32_t index) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;
    bool AccessTransform(FixedMatrix* matrix, bool get) override;
    int32_t GetEditorKind() override { return 166; }
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;
    Element* TransformCopy(AssocCmd* command, const TransformRecord& transform, int32_t part, int32_t flags) override;
    void GetBoundsUntransformed(FixedRect* out) override;
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    // Ungrouping: a new list of the members (clones; text blocks through the
    // command), parented to the group's parent and transformed by the
    // group's matrix.
    Object* ConvertToPath(AssocCmd* command) override;
    void SetOwnTransform(const FixedMatrix* matrix) override;
    void WritePSChildren(PSEmitter* emitter) override;
    bool WritePSUntil(PSEmitter* emitter, Element* stop) override;

    // Copies the matrix (the identity when there is none); whether the group
    // has a transform.
    bool GetTransform(FixedMatrix* out) const;
    // A new transform from the matrix (none for null); every box below is
    // invalidated. A singular matrix is refused (nothing changes). Answers
    // whether the group now has a transform.
    bool ReplaceTransform(const FixedMatrix* matrix);
    Xform* GetXform() const { return transform_; }
    // Whether the group can be a key object of a blend (rectangles and
    // ovals converted to paths with convert).
    bool CheckBlendable(bool convert);

protected:
    Group(const Group& other);
    void SwapMembers(Object& other) override;
    bool IsGuidesPageGroup();
    // A guides-page group stays when its last member goes.
    bool RemovedWhenEmpty() override;
    // Draws through the port with the group's transform and page clip.
    void DrawTransformed(DrawInfo& context, Element* stop, bool* answer);
    // Runs the Collector pick on a copy of the request in the group's space.
    template <class Pick>
    auto PickTransformed(HitRequest& request, Pick pick);

private:
    Xform* transform_ = nullptr;  // retained, shared by copies
};

class ClipGroup : public Group {
    IW_OBJECT_CLASS(ClipGroup, classid::kClipGroup)
    IW_CLONEABLE(ClipGroup)
public:
    ClipGroup() = default;

    void ComputeBBox(int16_t kind, FixedRect* out) override;
    bool OutlineQuery(FixedRect* out, HitRequest* request) override;
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    int16_t HitsPoint(HitRequest& request) override;
    bool GetPartLocation(int32_t part, bool* found, FixedPoint* point) override;
    void GetBoundsUntransformed(FixedRect* out) override;
    int16_t GroupDepth(bool transformsOnly) override;
    void ReportPoints(FixedRect* rect, PointSink* sink) override;
    void Draw(DrawInfo& context) override;
    bool CopyIfInRect(Element* target, CopyRequest& request) override;
    bool DrawUnlessSelf(DrawInfo& context, Element* excluded) override;
    Element* FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status) override;
    int32_t HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) override;
    int32_t SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix, void* data,
                       bool* keep) override;
    void DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                      bool memberFlag) override;
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    Element* TransformCopy(AssocCmd* command, const TransformRecord& transform, int32_t part, int32_t flags) override;
    Object* ConvertToPath(AssocCmd* command) override;
    void WritePSChildren(PSEmitter* emitter) override;
    bool WritePSUntil(PSEmitter* emitter, Element* stop) override;
    int16_t GetMatrix(FixedMatrix* toPage, FixedMatrix* fromPage, bool withOwn) override;
    bool TraverseStep(ElemTraversal& traversal) override;
    bool AccessTransform(FixedMatrix* matrix, bool get) override;
    void SetOwnTransform(const FixedMatrix*) override {}
    void DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) override;
    void CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) override;
    void CopyRemoveTag(AssocCmd* command, TagId id) override;
    void RemoveChildViaCommand(AssocCmd* command, Element* member) override;

    Element* GetClipPath() { return GetCount() > 0 ? GetElem(0) : nullptr; }
    bool GetHandlePass() const { return handlePass_; }
    FixedPoint GetContentsOffset() const { return contentsOffset_; }
    // The contents handle (part -7): the centre of the clipping path's box
    // plus the offset, on the page.
    FixedPoint ContentsPoint();

protected:
    ClipGroup(const ClipGroup& other) = default;
    void SwapMembers(Object& other) override;

private:
    bool ContentsMove(const TransformRecord& transform, int32_t part, bool forCopy);

    bool handlePass_ = true;
    FixedPoint contentsOffset_{0, 0};
};

// New empty groups; -108 when memory runs out.
Group* NewGroup();
ClipGroup* NewClipGroup();
// Invalidates the boxes of the element and everything below it.
void InvalidateBoxesDeep(Element* element);
bool IsInsideClipGroup(Element* element);
// The old paste-inside form: an element with "contents" becomes a clip group
// of the element (without contents) and the contents' members.
Element* ContentsToClipGroup(Element* element);

// The edit an element inspector applies through a command: while it is
// published, a group without a transform that is the edited copy carries a
// transform out on the edited element through the command instead.
struct InspectorEdit {
    AssocCmd* command = nullptr;
    Element* element = nullptr;
    Element* copy = nullptr;
};
void PublishInspectorEdit(const InspectorEdit& edit);
const InspectorEdit& CurrentInspectorEdit();

// Guides pages of groups (the document model answers them once guides
// exist): whether a group holds a page's guides, and that page's rectangle.
// The guides install them at static initialisation (below); a test may
// replace them for its runtime.
struct GuidesPageHooks {
    bool (*hasGuidesPage)(Element* group) = nullptr;
    bool (*pageRect)(Element* group, FixedRect* out) = nullptr;
};
void SetGuidesPageHooksForTesting(const GuidesPageHooks& hooks);
// The hooks every runtime starts with: the guides install theirs once, at
// static initialisation.
struct GuidesPageHooksDefault {
    explicit GuidesPageHooksDefault(const GuidesPageHooks& hooks);
};

// A clip group whose clipping path is a text container clips through the
// text: the text subsystem installs these once, at static initialisation.
struct TextClipHooks {
    // Draws the group (the request names it, kind 4) with the container as
    // clipping path; false when the clipping path is no text container.
    bool (*draw)(Element* clipPath, DrawInfo& context, const FigureShape& request) = nullptr;
    // After the group's figure: the container writes its own PostScript.
    void (*writePS)(Element* clipPath, PSEmitter* emitter) = nullptr;
};
void SetTextClipHooks(const TextClipHooks& hooks);
const TextClipHooks& GetTextClipHooks();

}  // namespace iw
