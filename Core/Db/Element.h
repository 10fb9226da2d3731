#pragma once
// Element: the base class of every graphic element of a document (figures,
// containers, blends, placed graphics, symbol instances, guides, pages). An
// element owns its attribute list (fill, stroke, halftone, pasted-in
// "contents" and further named attributes), knows its parent container,
// carries a document serial number and a flags word, and caches two boxes:
// the geometric box (bounds of the outline under the element's matrix) and
// the visual box (bounds with the stroke extent).
//
// Everything else is behaviour spread over the element protocol below, whose
// bodies here are the defaults that the subclasses refine.
//
// The parent pointer is not a reference: a parent outlives its children and
// clears their parent pointers when it goes. A parent read through tag 1609
// or met by GetMatrix is validated against the live-object registry and the
// classes that can be parents; a stale one is cleared instead of used.

#include <cstdint>

#include "Core/Props/ElementTypes.h"
#include "Core/Props/MpObject.h"

namespace iw {

class DrawEnv;
class MList;
class PropLst;
struct DrawInfo;
struct ElemTraversal;
struct ReferencePair;

class Element : public MpObject {
    IW_OBJECT_CLASS(Element, classid::kElement)
    IW_CLONEABLE(Element)
public:
    Element() = default;
    // Unlinks the attribute list from its style and releases it; releases
    // the cached object.
    ~Element() override;

    // A copy whose attribute list is a copy too ("contents" cloned as well);
    // the cached object is dropped (or shared while the drop switch is off);
    // index in parent 0xFFFF. An error releases the partial copies.
    Object* Clone() const override;
    // Attribute list (owned), parent (weak), serial, flags, index in parent.
    // The parent read is dropped: containers set their members' parents
    // after reading (ElemList::ResolveAfterRead).
    void FileFields(NoteableStream& stream) override;

    // --- Tags
    void GetTag(TagId id, TagValue* value) const override;
    void PutTag(TagId id, const TagValue* value) override;
    void RemoveTag(TagId id) override;
    uint16_t TagState(TagId id) override;

    // --- Structure
    void SetParent(Object* parent) override;
    // The parent pointer as stored (not validated); null without a parent.
    Object* GetParent() const override { return parent_; }
    // The parent when it is an Element, else null.
    Element* GetParentElement() const;
    virtual bool WantsChildChangeAtOnce();
    virtual void ChildChanged(Element* child);
    virtual int16_t GetCount();
    virtual Element* GetElem(int16_t index);
    virtual int16_t IndexOfChild(Element* child);
    virtual void InsertElem(Element* element, int16_t index);
    virtual void InsertElemNotified(Element* element, int16_t index, DocMan* docMan);
    virtual int16_t RemoveElem(Element* element);
    virtual bool CanContain(Element* element);
    virtual void RelinkChildren();
    // Whether the element holds member in one of the lists through which it
    // contains elements (an element list's members; a blend's keys and
    // prepared paths). None here.
    virtual bool HoldsElement(const Element* member) {
        (void)member;
        return false;
    }
    // Takes the element out of its parent; the index it had, 0x7FFF without
    // a parent.
    virtual int16_t IndexInParent();
    virtual int16_t RemoveVia(DocMan* docMan);
    virtual void AddTo(Element* container, int16_t index);
    virtual void AddToWith(Element* container, int16_t index, DocMan* docMan);
    // The parent (or null), a new empty attribute list when list is null,
    // flags 0, index in parent 0xFFFF.
    virtual void Attach(Object* parent, PropLst* list);
    bool IsElement() override { return true; }
    virtual bool TraverseStep(ElemTraversal& traversal);
    virtual void ForEachContents(ContentsCallback callback, void* user);

    // --- Copies
    Object* DeepClone() override;
    virtual Element* CopyMinusSelectedPoints();
    virtual int16_t GroupDepth(bool flag);
    // Clone, then a new serial from the block, the attribute list duplicated
    // for the target, and with a container the copy appended (unlocked).
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    virtual bool CopyIfInRect(Element* target, CopyRequest& request);
    virtual Object* ConvertToPath(AssocCmd* command);
    virtual Object* SplitAtSelection();
    // Exchanges the element fields (not the cached object) with another
    // element; false when other is no element.
    virtual bool SwapContents(Element* other);

    // --- Boxes and geometry
    virtual void ComputeBBox(int16_t kind, FixedRect* out);
    virtual bool GetStrokedBounds(Element* referencePath, int16_t mode, FixedRect* out);
    virtual void InvalidateBBox();
    // flags: 1 widen by the stroke (with 2: the visual box itself), 4 cut by
    // the enclosing clipping paths. Always true.
    virtual bool GetBBox(int16_t flags, FixedRect* out);
    virtual void GetRememberedBBox(int16_t flags, FixedRect* out);
    virtual void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out);
    virtual void GetBoundsUntransformed(FixedRect* out);
    // The matrix to the page and its inverse (either may be null); bit 0 of
    // the result: placed by a blend on a path; bit 1: a clip group reporting
    // through its clipping path.
    virtual int16_t GetMatrix(FixedMatrix* toPage, FixedMatrix* fromPage, bool withOwn);
    virtual bool GetOwnInverse(FixedMatrix* out);
    // The matrix that places a member (a blend on a path places its steps);
    // false when the element places none.
    virtual bool GetStepMatrix(Element* member, FixedMatrix* out);
    virtual bool AccessTransform(FixedMatrix* matrix, bool get);
    virtual void SetOwnTransform(const FixedMatrix* matrix);
    virtual void PathForAll(const FixedMatrix* matrix, OutlineSink& sink);
    virtual void AddOutlineToPort();
    virtual void GetHandles(int16_t* count, FixedPoint* points);
    virtual bool GetPartLocation(int32_t part, bool* found, FixedPoint* point);
    virtual bool OutlineQuery(FixedRect* out, HitRequest* request);
    virtual void ReportPoints(FixedRect* rect, PointSink* sink);
    // --- Selection marks (drawn by exclusive-or in an unbuffered view, so
    // the element keeps what it shows in step with what it has drawn).
    // Draws the element's marks into the environment (null: nothing is
    // drawn, the state still follows) and widens box by their extent in
    // page coordinates. By default the points ReportPoints reports, each
    // marked with the handle of its kind.
    virtual void CollectHandles(FixedRect* box, DrawEnv* env);
    // The extent of the marks shown (box set to it), whether any is shown;
    // nothing is drawn and no state changes.
    virtual bool GetHighlightBox(FixedRect* box, DrawEnv* env);
    // The marks drawn into the environment of the pass's view (nothing
    // without a view); box widened by their extent.
    virtual void DrawSelectionMarks(FixedRect* box, DrawInfo& info);
    virtual void ReportPartDrag(PointSink* receiver, int32_t part, int32_t flags, Fixed x0, Fixed y0, Fixed x1,
                                Fixed y1);
    virtual int32_t ForEachPoint(const FixedMatrix* matrix, bool skip, PointCallback callback, void* user);
    virtual bool IsEvenOdd();
    virtual void SetEvenOdd(bool on);
    virtual bool IsClosed();
    virtual bool IsSimple();
    virtual void CloseIfEndsMeet(Fixed tolerance);
    virtual void BlendStepHook(void* record);

    // --- Transforming. Part -1 and -2 mean the whole element.
    virtual void Transform(const TransformRecord& transform, int32_t part, int32_t flags);
    // The command's copy transformed by the page-space transform.
    // The copy hook of association commands: the command's copy of the
    // element made ready for an edit (the copy, or null without a command).
    // Tags go to the copy through CopyPutTag.
    virtual Object* AssocPrepareCopy(AssocCmd* command);
    virtual Element* TransformCopy(AssocCmd* command, const TransformRecord& transform, int32_t part,
                                   int32_t flags);
    // Moves both cached boxes for a pure translation of the whole element
    // (true); otherwise invalidates them (false).
    virtual bool ShiftCachedBoxes(int32_t part, const TransformRecord& transform);
    // Maps the element onto the rectangle; error 34 (nothing changed) when the
    // rectangle leaves the document bounds.
    virtual void MapToRect(const FixedRect& target);

    // --- Drawing, hit testing, selection
    virtual void Draw(DrawInfo& context);
    virtual bool DrawUnlessSelf(DrawInfo& context, Element* excluded);
    virtual void DrawPartDrag(int32_t part, int32_t flags, const TransformRecord& transform, DrawEnv* env,
                              bool memberFlag);
    virtual Element* FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status);
    virtual int16_t HitsPoint(HitRequest& request);
    virtual int32_t HitTest(Fixed x, Fixed y, Fixed tolerance, const FixedMatrix* matrix, Object** out);
    virtual int32_t SelectTest(int16_t mode, const FixedRect* rect, Fixed tolerance, const FixedMatrix* matrix,
                               void* data, bool* keep);
    virtual bool IsWholeSelected();
    virtual int16_t CountSelectedPoints();
    virtual bool NearestOutlinePoint(HitRequest& request, Fixed maxDistance, FixedPoint* point, Element** out);

    // --- PostScript
    virtual void WritePS(PSEmitter* emitter);
    virtual bool WritePSUnlessSelf(PSEmitter* emitter, Element* excluded);
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;

    // --- Attributes
    PropLst* GetAttrList() override { return attrs_; }
    const void* WalkAheadMemory() const override { return attrs_; }
    void SetAttrList(PropLst* list) override;
    virtual void SetAttrListTag(PropLst* list);
    // The attribute from the list and its style chain; null without a list.
    virtual Object* GetAttr(MName* name);
    // The element's own list only (no style chain).
    virtual bool HasAttr(MName* name, Object** value);
    virtual void SetAttr(MName* name, Object* value);
    virtual void RemoveAttr(MName* name);
    virtual bool IsPaintAttr(MName* name);
    bool AttrChanged(MName* name, DocMan* docMan) override;
    virtual void LinkAttrs(bool attach, int32_t mode);
    virtual Object* GetFill();
    // The fill the element shows: its fill when it is closed, none when it
    // is open (an open outline encloses nothing). Drawing, hit testing and
    // PostScript output take the fill through this.
    virtual Object* GetEffectiveFill();
    virtual void AccessColor(int16_t which, Object** color, bool get);
    virtual int16_t AccessFlatness(int16_t* value, bool get);
    virtual Object* GetColorAt(Fixed x, Fixed y, int16_t kind);
    virtual void AdjustColors();
    int32_t GetEditorKind() override { return 56; }
    virtual int16_t GetResolution();

    // --- Flags
    uint16_t GetFlags() const { return flags_; }
    void SetFlags(uint16_t flags) { flags_ = flags; }
    virtual bool IsHidden();
    virtual void SetHidden(bool on);
    virtual bool IsLocked();
    virtual void SetLocked(bool on);
    virtual bool IsKeyline();
    virtual void SetKeyline(bool on);
    bool IsGuide() const { return (flags_ & kElemGuide) != 0; }
    int32_t GetSerial() const { return serial_; }
    uint16_t GetIndexInParent() const { return indexInParent_; }
    // The serial number, flags and index in parent where they lie, for a
    // record writer that loads fields side by side at once (a path's,
    // which tests that they are).
    const int32_t* SerialInPlace() const { return &serial_; }
    const uint16_t* FlagsInPlace() const { return &flags_; }
    const uint16_t* IndexInParentInPlace() const { return &indexInParent_; }
    Object* GetCachedObject() const { return cached_; }

    // --- Document and commands
    void AttachToDocument(DocMan* docMan) override;
    // The hooks around a change of the element's presence or contents in a
    // document (a command exchanging contents in place): leaving drops what
    // the element registered with the document, entering registers it again
    // and reports a pending change.
    void LeaveDocument(DocMan* docMan) { DetachFromDocument(docMan); }
    void EnterDocument(DocMan* docMan) { AttachToDocument(docMan); }
    // Recomputes content derived from the element's own after a change made
    // by a larger edit; nothing for plain elements.
    virtual void Refresh(DocMan* docMan);
    virtual void DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode);
    virtual void CopyRelinkParent(AssocCmd* command);
    virtual void AssocDelete(AssocCmd* command, bool partial);
    virtual void AssocTouch(AssocCmd* command);

    // --- Named properties: "posx", "posy", "width", "height".
    int32_t GetIntProp(MName* name, int32_t index) override;
    void SetIntProp(MName* name, int32_t index, int32_t value) override;

    // --- Points (paths)
    virtual int16_t GetPointCount();
    virtual void DeletePoint(int16_t index);
    virtual void AccessPoint(int16_t index, PathPoint* point, bool get);
    virtual void InsertPoint(int16_t index, const PathPoint& point, bool recompute);
    virtual void SetClosed(bool closed, bool recompute);

    // The cached boxes as they stand (valid only while BoxesValid).
    bool BoxesValid() const { return boxesValid_; }
    // The pair ListElementReferences hands a pass that does not read, for
    // the pair reader of a subclass whose lister lists nothing else
    // (ReferenceListing.h): the attribute list, then the parent.
    static ReferencePair ReadElementReferencePair(const Fileable& element);

protected:
    Element(const Element& other) = default;
    void SwapMembers(Object& other) override;
    // The references FileFields transfers first, in every pass: the
    // attribute list (owned) and the parent (weak; read into a copy that is
    // dropped). A reference lister of a subclass lists them through this.
    void FileElementReferences(NoteableStream& stream);
    // FileElementReferences of a pass that does not read (the collecting
    // pass, the write pass through the stream): the same calls, without
    // asking the stream which pass it is.
    void ListElementReferences(NoteableStream& stream);
    // Whether a copy request takes this element: its box with the stroke
    // overhang meets the rectangle and, with an allowed list, the element
    // or one of its ancestors is listed.
    bool WantedByCopyRequest(const CopyRequest& request);
    // A copy transformed by the request with extra options, inserted into
    // the target at index. With clearParent (figures and composite paths)
    // the copy is lens-aware (FreezeLensCopy: a lens fill seen through
    // another lens is frozen into a snapshot of what it shows now, so that
    // the outer lens's contents cannot gather again) and its parent is
    // cleared; otherwise a plain clone.
    void CopyInto(Element* target, const CopyRequest& request, bool clearParent, uint16_t extraOptions,
                  int16_t index);
    // CopyIfInRect of an element copied whole: false for the excluded
    // element, else a copy (CopyInto) when the request takes it, and true.
    bool CopyWholeIfInRect(Element* target, CopyRequest& request, bool clearParent, uint16_t extraOptions,
                           int16_t index);
    // Sets the parent field without validation or notification.
    void SetParentField(Object* parent) { parent_ = parent; }
    void SetSerial(int32_t serial) { serial_ = serial; }
    void SetIndexInParentField(uint16_t index) { indexInParent_ = index; }
    // Releases the cached object (tag 18049).
    void DropCachedObject();

private:
    void ValidateParent() const;

    PropLst* attrs_ = nullptr;       // retained
    mutable Object* parent_ = nullptr;  // not retained; cleared when found stale
    int32_t serial_ = 0;
    uint16_t flags_ = 0;
    uint16_t indexInParent_ = 0;
    bool hidden_ = false;
    Object* cached_ = nullptr;       // retained
    FixedRect geomBox_{};
    FixedRect visualBox_{};
    bool boxesValid_ = false;
};

// Text containers are element-like tag objects (kind VElement, not kind
// Element in the class table) whose objects are Elements in memory: a cast
// to Element accepts both kinds.
template <>
inline Element* ObjectCast<Element>(Object* obj) {
    if (!obj)
        return nullptr;
    if (obj->IsKindOf(classid::kElement))
        return static_cast<Element*>(obj);
    // An object of the text kind that is not an Element in memory stays out.
    return obj->IsKindOf(classid::kVElement) ? dynamic_cast<Element*>(obj) : nullptr;
}
template <>
inline const Element* ObjectCast<Element>(const Object* obj) {
    if (!obj)
        return nullptr;
    if (obj->IsKindOf(classid::kElement))
        return static_cast<const Element*>(obj);
    return obj->IsKindOf(classid::kVElement) ? dynamic_cast<const Element*>(obj) : nullptr;
}

// The attribute names that element code interns besides the property-list
// keys: "Runaround", "OriginalLens", "RandomSeed", "EnveloperMarker" (the
// last is a property-list key).
MName* RunaroundKey();
MName* OriginalLensKey();
MName* RandomSeedKey();

// True when obj can be the parent of an element: a live Element, text element
// (443) or symbol (500).
bool IsValidParent(const Object* obj);

// Tells the element's parent that a member changed (at once, or at the end of
// the open change batch). Nothing for null or without a parent.
void NoteElemChanged(Element* element);

// An attribute value that is itself an element (a contents or a lens
// original) links its attribute lists while it is held: the new value
// attaches, the old one detaches. Nothing happens when they are the same.
void RelinkAttrElement(Object* oldValue, Object* newValue);
// Opens (end false) or closes (end true) the process-wide change batch;
// answers whether this call opened it. Closing calls ChildChanged (null) on
// every container listed, in order.
bool ChangeBatch(bool end);
// Whether the copy of Clone drops the cached object (the default); the
// symbol library turns it off around a clone of a symbol preview.
void SetCloneDropsCaches(bool on);
bool CloneDropsCaches();

// The elements of a tree (the container included) or of a list of trees.
int32_t CountElements(Object* object);
// The element takes the existing one's place in its parent.
void ReplaceInParent(Element* existing, Element* element);
// Like AddOutlineToPort, and while a raster surface takes figures (the web
// mode's surface or an open raster pass) the outline's segments also reach
// it through RasterMoveTo ... RasterClosePath.
void AddOutlineToRaster(Element* element);
// The transform of MapToRect; error 34 when the rectangle leaves the
// document bounds.
void ComputeRectMapping(Element* element, const FixedRect& target, TransformRecord* out);
// MapToRect applied to the command's copy; answers the copy.
Element* MapToRectCopy(Element* element, AssocCmd* command, const FixedRect& target);

// The hooks of the brush strokes (installed by the symbols and brushes code):
// drop the cached brush artwork of an element and its members; the artwork
// a brush stroke paints along an element (the caller releases it).
struct BrushHooks {
    void (*clearBrushCache)(Element* element) = nullptr;
    Element* (*getBrushArtwork)(Object* stroke, Element* element) = nullptr;
};
void SetBrushHooks(const BrushHooks& hooks);
const BrushHooks& GetBrushHooks();
void ClearBrushCache(Element* element);

}  // namespace iw
