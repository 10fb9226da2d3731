#pragma once
// CompositePath: one shape made of several subpaths, a Collector whose
// children (paths or nested composites) are drawn, filled, stroked and
// written as one figure. Its outline is the children's outlines in turn;
// with the even-odd rule, areas covered an even number of times are holes.
// The composite keeps the shape's attributes in its own list and a copy of
// that list on every child, so a child taken out keeps the look.
//
// Points are addressed across the children with one global index; the
// total of all children is at most 32000 points (error 22 beyond).

#include <cstdint>

#include "Core/Db/ElemList.h"

namespace iw {

inline constexpr int32_t kMaxCompositePoints = 32000;

class CompositePath : public Collector {
    IW_OBJECT_CLASS(CompositePath, classid::kCompositePath)
    IW_CLONEABLE(CompositePath)
public:
    CompositePath() = default;

    void GetTag(TagId id, TagValue* value) const override;
    bool WantsChildChangeAtOnce() override { return true; }
    void ChildChanged(Element* child) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    int16_t ClipDepth() override;
    Element* CopyMinusSelectedPoints() override;
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    void ReportPoints(FixedRect* rect, PointSink* sink) override;
    bool IsEvenOdd() override;
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    void Draw(DrawInfo& context) override;
    bool CopyIfInRect(Element* target, CopyRequest& request) override;
    bool DrawUnlessSelf(DrawInfo& context, Element* excluded) override;
    void AdjustColors() override;
    Element* FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status) override;
    int16_t HitsPoint(HitRequest& request) override;
    void PathForAll(const FixedMatrix* matrix, OutlineSink& sink) override;
    bool TraverseStep(ElemTraversal& traversal) override;
    Object* GetColorAt(Fixed x, Fixed y, int16_t kind) override;
    int32_t HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out) override;
    void WritePS(PSEmitter* emitter) override;
    bool WritePSUnlessSelf(PSEmitter* emitter, Element* excluded) override;
    Object* GetFill() override;
    // A composite path fills its members together, open ones included.
    Object* GetEffectiveFill() override { return GetFill(); }
    int16_t GetShortProp(MName* name, int32_t index) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;
    int16_t GetPointCount() override;
    void AccessColor(int16_t which, Object** color, bool get) override;
    int16_t AccessFlatness(int16_t* value, bool get) override;
    // Error 22 (nothing changes) when the child's points and the
    // composite's would pass 32000.
    void InsertElem(Element* element, int16_t index) override;
    int32_t GetEditorKind() override { return 82; }
    bool IsClosed() override;
    Object* ShallowClone() override;
    bool IsSimple() override { return false; }
    bool AttrChanged(MName* name, DocMan* docMan) override;
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;
    void InsertElemNotified(Element* element, int16_t index, DocMan* docMan) override;
    void DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) override;
    void CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) override;
    void CopyRemoveTag(AssocCmd* command, TagId id) override;
    Element* TransformCopy(AssocCmd* command, const TransformRecord& transform, int32_t part, int32_t flags) override;
    void RemoveAttr(MName* name) override;
    int32_t SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix, void* data,
                       bool* keep) override;
    void SetEvenOdd(bool on) override;
    void SetAttr(MName* name, Object* value) override;
    void DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                      bool memberFlag) override;
    Object* SplitAtSelection() override;
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    bool IsPaintAttr(MName* name) override;
    void DeletePoint(int16_t index) override;
    void AccessPoint(int16_t index, PathPoint* point, bool get) override;
    void InsertPoint(int16_t index, const PathPoint& point, bool recompute) override;
    void SetClosed(bool closed, bool recompute) override;

protected:
    CompositePath(const CompositePath& other) = default;
    // The point limit of a composite read from a container: more than 32000
    // points in all refuses the container (4).
    void CheckReadMembers() override;

private:
    // The child holding global point index (and its local index); null past
    // the last point.
    Element* ChildOfPoint(int32_t index, int16_t* local);
    // The page-space record re-expressed in the composite's own space.
    void ToOwnSpace(TransformRecord* record);
};

CompositePath* NewCompositePath();
// The child's list takes a copy of the source's entries (keeping its own
// identity and ring membership).
void CopyAttrsToChild(Element* child, Element* source);
// Whether a child path (or a nested composite) has selected points.
bool HasSelectedPoints(Element* composite);
// The centre of a lens fill of the composite, on the page when asked; false
// without one.
bool GetLensCenter(Element* composite, FixedPoint* out, bool toPage);

}  // namespace iw
