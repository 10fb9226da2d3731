#pragma once
// Blends: a series of intermediate steps between key objects. NewBlend
// keeps its key objects and, per interval between neighbouring keys, one
// prepared start path and one prepared end path with matching points; each
// step is made on demand by interpolating such a pair. MultiBlend blends
// keys made of several subpaths (composite paths and groups of paths): it
// matches their subpaths one to one and decides what happens to subpaths
// without a partner. BlendObject is the blend of the first document
// generations; it turns itself into a NewBlend when it is read.
//
// A blend on a path keeps its keys centred on the origin and the path as the
// last entry of its key list; keys and steps are placed evenly along the
// path by a cached polyline measure of it.
//
// This holds the stored form, the stepping, the placement on a path and the
// bounds of blends; hit testing and PostScript come with the blend
// element's own output code.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Db/ElemList.h"
#include "Core/Db/Element.h"

namespace iw {

class Group;
class MList;
class Path;
struct PathWalker;
class DocMan;
class PSEmitter;

// The blend flags word.
inline constexpr uint16_t kBlendDirty = 0x1;
inline constexpr uint16_t kBlendOnPath = 0x2;
inline constexpr uint16_t kBlendPathBehind = 0x4;
inline constexpr uint16_t kBlendInvalid = 0x8;

// The warning shown when a blend cannot be rebuilt.
inline constexpr int32_t kBlendWarning = 18;

// One record of the blend's element array: three 16-bit words per subpath
// of all keys, in key order.
struct BlendSubpathRecord {
    int16_t startPoint = 0;  // start point of this subpath for matching
    int16_t pairEnd = 0;     // at index k: prepared pairs of key pairs 0..k (cumulative)
    int16_t order = 0;       // within its key: the child index at this matching position
};
static_assert(sizeof(BlendSubpathRecord) == 6);

class NewBlend : public Element {
    IW_OBJECT_CLASS(NewBlend, classid::kNewBlend)
    IW_CLONEABLE(NewBlend)
public:
    NewBlend();
    ~NewBlend() override;

    // Deep clones of the three lists, members parented to the copy.
    Object* Clone() const override;
    // As any element (a fresh serial, the attribute list duplicated for the
    // target), and every key and prepared path duplicated for the target as
    // well, parented to the copy: a copy to another document brings the
    // keys' colours and styles along, as a group's members do.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    void FileFields(NoteableStream& stream) override;
    size_t GetElemSize() const override { return sizeof(BlendSubpathRecord); }

    int16_t GetCount() override;
    Element* GetElem(int16_t index) override;
    bool WantsChildChangeAtOnce() override { return true; }
    void ChildChanged(Element* child) override;
    // On a path: key k (not the path) placed at k x the key spacing.
    bool GetStepMatrix(Element* member, FixedMatrix* out) override;
    // The keys (placed on a path), the steps (recorded in the step-box cache
    // when the visual box is computed; left out of a geometric box off a
    // path) and the path.
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    // Off a path the keys and prepared paths are transformed; on a path the
    // path is, and the placement is measured again.
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    // On a path: the blend taken off it (DetachFromPath with a new blend).
    Object* SplitAtSelection() override;
    // The first key, then per key pair the steps (every n-th in the fast
    // previews) and the next key, each when it meets the update area and is
    // not excluded; an invalid blend draws only its keys. On a path the keys
    // and steps are placed along it and the path is drawn before or after
    // them (always last in outline mode).
    void Draw(DrawInfo& context) override;
    // The key list checked (CheckReadKeys, which may raise 4), then the
    // start points rebuilt from the stored start and end paths.
    Object* ResolveAfterRead(bool* flag) override;
    // The parts top first: on a path the path, then the last key, then per
    // interval from the last a group of its steps and the key before it.
    Object* ConvertToPath(AssocCmd* command) override;
    // The keys (the path first on a path), then the steps; part code or 0.
    int16_t HitsPoint(HitRequest& request) override;
    // HitElement with the deep flag; anyHit is the cycle flag.
    Element* FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status) override;
    // Mode 7 over the keys and steps; other modes as any element.
    int32_t SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix, void* data,
                       bool* keep) override;
    // The keys and steps, spot-to-spot steps split into a base tint and an
    // overprinting tint of the spot ink.
    void WritePS(PSEmitter* emitter) override;
    // The blend's box outline (or each key's own feedback) under the drag.
    void DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                      bool memberFlag) override;
    // The four handles of the box, each reported as kind 5.
    void ReportPoints(FixedRect* rect, PointSink* sink) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    // Keys visited (forwards, or backwards with the reverse flag); steps never.
    bool TraverseStep(ElemTraversal& traversal) override;
    int16_t IndexOfChild(Element* child) override;
    void InsertElem(Element* element, int16_t index) override;
    int16_t RemoveElem(Element* element) override;
    void RelinkChildren() override;
    // A blend that waits for its rebuild as it enters the document (a copy
    // transformed on its way in, before the command ran) is recorded as
    // touched, so that the running command brings it up to date as it does
    // a blend whose keys it changed; then as any element.
    void AttachToDocument(DocMan* docMan) override;
    // Among the keys or the prepared paths.
    bool HoldsElement(const Element* member) override;
    // A lens fill (tag 809 value a LensFill) is ignored; other tags go to
    // every key.
    void CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) override;
    // Every key object (the path of a blend on a path too) gets its copy in
    // the command; the last key's copy is the answer.
    Object* AssocPrepareCopy(AssocCmd* command) override;

    // The element kind code of blends.
    static constexpr int16_t kKindCode = 52;
    int16_t GetKindCode() const { return kKindCode; }
    // The inspector kind of blends (not the element default).
    int32_t GetEditorKind() override { return kKindCode; }
    // HitElement: the key (or, deep, what lies inside it) or the key nearer
    // to a hit step; with the cycle flag the current picks are passed over.
    Element* HitElement(HitRequest& request, bool deep, bool cycle, MList* picks, int16_t* state);
    // The part under the point, top first: its own answer (a step that
    // answers is kept alive as the last picked step).
    Element* PickAt(Fixed x, Fixed y, int16_t mode);
    // Moving the first key behind the others (or the last in front) reverses
    // the blend; moving the path sets or clears path-behind. The new index
    // of the moved object.
    int16_t MoveChild(Element* child, int16_t index);
    // Every key recomputed, then the blend rebuilt.
    void Recompute();
    // Run for a touched key: its blend brought up to date.
    void ApplyPendingChange(DocMan* docMan);
    // When dirty with steps: rebuilt (suppression cleared first), boxes
    // invalidated and the change reported; the dirty bit cleared.
    void UpdateIfDirty(DocMan* docMan);
    // False when a neighbouring pair of keys has fills (or strokes) in two
    // different inks, neither white, at least one of them a spot ink.
    bool SpotColorsCompatible();
    // Start points: copied from another blend's records, or reversed for the
    // keys, or reset to 0, or taken from each key (BlendStartPoint).
    void SetKeyRecords(NewBlend* other, bool reset, bool reverse);

    int16_t GetShortProp(MName* name, int32_t index) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;
    int32_t GetIntProp(MName* name, int32_t index) override;
    void SetIntProp(MName* name, int32_t index, int32_t value) override;
    Object* GetObjectProp(MName* name, int32_t index) override;

    // Attaches the blend to the parent and takes the list as its keys; the
    // blend is dirty until rebuilt.
    void InitFromList(MList* keys, Object* parent);
    MList* GetKeys() const { return keys_; }
    MList* GetFromList() const { return from_; }
    MList* GetToList() const { return to_; }
    uint16_t GetBlendFlags() const { return flags_; }
    void SetBlendFlags(uint16_t flags) { flags_ = flags; }
    int16_t GetSteps() const { return steps_; }
    int16_t GetAngle() const { return angle_; }
    void SetAngle(int16_t angle) { angle_ = angle; }
    bool IsOnPath() const { return (flags_ & kBlendOnPath) != 0; }
    int16_t GetOrientation() const { return orientation_; }
    // The number of key objects (the path of a blend on a path excluded).
    int32_t KeyCount() const;
    Element* KeyAt(int32_t index) const;

    // The blend fraction of step j (16.16): from start / 100 to finish / 100
    // over the steps; finish / 100 with fewer than two steps.
    Fixed StepFraction(int32_t step) const;
    // The step increment of a draw: 1, except for the fast previews (draw
    // modes 1 and 9), where with the preference "FastPreviewBlendModifier"
    // read as n it is steps / n when n is at least 1 and below the steps.
    int32_t StepIncrement(int16_t drawMode) const;
    // The steps of one key pair that a draw in the mode makes.
    std::vector<int32_t> DrawnSteps(int16_t drawMode) const;

    // Prepares the start and end paths of every interval. An error marks
    // the blend invalid and shows warning 18.
    virtual void Rebuild();
    // The step j of key pair k (the caller owns it); null for an invalid
    // blend.
    virtual OPtr<Element> MakeStep(int32_t pair, int32_t step);
    // Start points of every key from the source blend (its records) or the
    // keys themselves.
    virtual void SetupStartPoints(NewBlend* source);
    // A group of the key objects with every step between them, in order.
    OPtr<Group> ExpandToGroup();

    // --- Blends on a path
    // Makes this blend a blend on the path under the parent: clones of the
    // source's keys centred on the origin, then the path (an open path loses
    // its fill-open flag); the source's numbers; dirty and on a path. A
    // source of fewer than two keys only attaches the blend.
    using Element::Init;
    virtual void Init(NewBlend* source, Element* path, Object* parent);
    // The pieces of a blend taken off its path: a blend (made from the
    // template) of the keys at their places, then a clone of the path; with
    // suppressed steps the placed keys themselves. Null off a path.
    MList* DetachFromPath(NewBlend* fresh);
    // The pieces of a blend split at its selection, each made from the
    // template's class.
    MList* SplitInto(NewBlend* templateBlend);
    // The measure of the path (built on first use and kept).
    const PathWalker& GetPathWalker();
    void DropPathWalker();
    // The placement at the distance along the path: the walk reset to the
    // first point, then PathPlacementMatrix.
    void PlacementAt(Fixed distance, int16_t orientation, FixedMatrix* out);
    // Clears the element's parent, transforms it (whole) by the placement at
    // the distance along the path, and makes the blend its parent again.
    void PlaceAt(Element* element, Fixed distance, int16_t orientation);
    // Key spacing D = L / I and step spacing d = L / (I x (S + 1)).
    Fixed KeySpacing();
    Fixed StepSpacing();
    // The placement matrix of step j of key pair k.
    FixedMatrix StepPlacement(int32_t pair, int32_t step);
    // The cached box of step j of key pair k, or null when there is no cache.
    const FixedRect* CachedStepBox(int32_t pair, int32_t step) const;
    bool HasStepBoxes() const { return !stepBoxes_.empty(); }
    void DropStepBoxes() { stepBoxes_.clear(); }

    BlendSubpathRecord* Records() const { return ElemsAs<BlendSubpathRecord>(); }

protected:
    NewBlend(const NewBlend& other);
    void SwapMembers(Object& other) override;
    // The two prepared paths of a pair appended to the lists; both matched
    // point for point.
    void PreparePair(Element* a, Element* b, int32_t startA, int32_t startB, MList* listA, MList* listB);
    // The step of prepared pair index at fraction t, parented to the blend.
    OPtr<Element> PairStep(int32_t index, Fixed t);
    // On a path: the step placed at its place along the path.
    OPtr<Element> PlaceStep(OPtr<Element> made, int32_t pair, int32_t step);
    // Transforms the element (whole) with its parent cleared meanwhile, so
    // the change does not reach the blend.
    void PlaceBy(Element* element, const TransformRecord& place);
    // Replaces the start and end lists.
    void StoreLists(MList* from, MList* to);
    // Runs a rebuild body: an error marks the blend invalid and warns.
    template <class Body>
    void GuardedRebuild(Body body);
    // The checks of a key list read from a container: a blend read without
    // one gets an empty one; a key that is not an element, a list shared
    // with another holder or among the blend's own lists, an element another
    // holder holds, or (while checks wait for objects read ahead) keys whose
    // trees meet an element twice or lead back to the blend raise 4 (the
    // blend stays safe to release); the keys and prepared paths are
    // parented to the blend.
    virtual void CheckReadKeys();
    // The start points of the keys taken from the stored start and end
    // paths (each key's point nearest to its prepared path's first): a
    // plain blend does not store its records.
    virtual void StartPointsFromStoredPaths();

private:
    // CheckReadKeys and the start points taken from the stored paths, again
    // once the objects the read made ahead of their records have been read:
    // a key list whose record comes after the blend's is still empty when
    // ResolveAfterRead runs.
    static void CheckReadKeysAgain(Object* blend);

    MList* keys_ = nullptr;  // retained
    MList* from_ = nullptr;  // retained
    MList* to_ = nullptr;    // retained
    int16_t angle_ = 0;
    int16_t steps_ = 0;
    int16_t orientation_ = 0;
    int16_t showPath_ = 0;
    Fixed start_ = 0, finish_ = 0;
    int32_t reserved_[2] = {0, 0};
    uint16_t flags_ = 0;
    // Caches, never stored or copied.
    std::unique_ptr<PathWalker> walker_;
    std::vector<FixedRect> stepBoxes_;
};

class MultiBlend : public NewBlend {
    IW_OBJECT_CLASS(MultiBlend, classid::kMultiBlend)
    IW_CLONEABLE(MultiBlend)
public:
    MultiBlend() = default;

    void FileFields(NoteableStream& stream) override;
    void FileElements(NoteableStream& stream) override;
    int16_t GetShortProp(MName* name, int32_t index) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    // Applied to every key; a key that is a group passes it to each child.
    void DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) override;
    // A blend on a path taken off it, the pieces made as multi-path blends
    // with this blend's mode and order.
    Object* SplitAtSelection() override;
    // As for any blend, then the mode and order of the source.
    using NewBlend::Init;
    void Init(NewBlend* source, Element* path, Object* parent) override;

    void Rebuild() override;
    OPtr<Element> MakeStep(int32_t pair, int32_t step) override;
    void SetupStartPoints(NewBlend* source) override;
    // Rebuilds the order column over the keys when there are two or more.
    void ReorderSubpaths(bool sort);
    void GetModeAndOrder(int16_t* mode, int16_t* order) const;
    int16_t GetSubpathTotal() const { return subpathTotal_; }
    // Whether the table fits the keys: one record per subpath, every key's
    // order a permutation of its children, cumulative pair ends.
    bool SubpathTableValid() const;

protected:
    // As for any blend, then the subpath table is checked against the keys
    // and built again when it does not fit them.
    void CheckReadKeys() override;
    // Nothing: the records are stored, one per subpath of the keys, and the
    // start points read stay in force (the per-key rebuild would write them
    // over the records of other subpaths).
    void StartPointsFromStoredPaths() override {}

private:
    // The boxes of the keys (those that are paths only when asked) and of
    // the children of the others; the step boxes go too.
    void InvalidateKeyBoxes(bool pathKeysToo);

    int16_t subpathTotal_ = 0;
    int16_t blendMode_ = 0;
    int16_t blendOrder_ = 0;
};

class BlendObject : public Collector {
    IW_OBJECT_CLASS(BlendObject, classid::kBlendObject)
    IW_CLONEABLE(BlendObject)
public:
    BlendObject() = default;

    void FileFields(NoteableStream& stream) override;
    // The equivalent NewBlend takes this blend's place; 4 when the member
    // list or its first or last member was still unread when the blend's
    // record was read (its record came later), or as ConvertToNewBlend.
    Object* ResolveAfterRead(bool* flag) override;
    // A walk of blend keys (0x40) visits the first and last child only.
    bool TraverseStep(ElemTraversal& traversal) override;
    // The last child answers 0x7FFF.
    int16_t IndexOfChild(Element* child) override;
    // 0x7FFF when the last child was removed; with automatic start points
    // (flag bit 3) the start point of a new first or last key is chosen by
    // the leftmost-point rule.
    int16_t RemoveElem(Element* element) override;
    // A new blend (count 0, the caller takes it) of the first and last
    // child, each beginning at its start point. Fewer than two children, or
    // children whose trees meet an element twice (a copy of a ring would
    // not end), raise 4.
    NewBlend* ConvertToNewBlend();

    int16_t steps = 0;
    int16_t startPointA = -1, startPointB = -1;
    int16_t blendFlags = 0;
    Fixed startValue = 0, finishValue = 0;

protected:
    BlendObject(const BlendObject& other) = default;

private:
    // Read pass: the member list or an end member was unread at this
    // blend's record.
    bool endsReadLater_ = false;
};

NewBlend* NewNewBlend();
MultiBlend* NewMultiBlend();
BlendObject* NewBlendObject();

// The subpaths of a key: a path is its own single subpath; a group or
// composite path has its children.
int16_t KeySubpathCount(Element* key);
Element* KeySubpath(Element* key, int32_t index);
// The subpath total of the first count keys.
int16_t CountKeySubpaths(MList* keys, int32_t count);
// The matching order of one key's subpaths: identity unless sorting, then
// by the left edges of their visual boxes (the higher first among equals).
std::vector<int16_t> OrderKeySubpaths(Element* key, bool sort);
void BuildSubpathOrder(MList* keys, BlendSubpathRecord* table, int32_t count, bool sort);
// The start point of a closed key path by the leftmost-point rule
// (PathLeftmostPoint).
int32_t LeftmostPointIndex(Element* path);
// The first selected point, else 0 (open) or the leftmost point (closed);
// error 2 for a middle point of an open path. Every selected point is then
// deselected.
int32_t BlendStartPoint(Element* path);
// The element answered by the last pick that hit a step (retained), or null.
Element* LastPickedBlendStep();
// A selected point, else the leftmost point of a closed path, else 0; error
// 2 for an open path whose chosen point is neither its first nor its last.
int32_t DefaultStartPoint(Element* path);
// The direction of the x unit vector under the matrix, in whole degrees.
int16_t MatrixAngle(const FixedMatrix& matrix);
// The path between a and b (matched point for point) at fraction t, with
// its fill and stroke interpolated; error 16 when the attributes do not
// blend, 4 when the point counts differ.
OPtr<Path> InterpolatePaths(Path* a, Path* b, Fixed t);
// The blend the element is a key or step of (also through a group or
// composite path), or null.
NewBlend* FindEnclosingBlend(Element* element);

}  // namespace iw
