#pragma once
// Envelope: a closed path whose outline distorts artwork. The envelope owns
// a private copy of the artwork (the original) and shows a distorted copy
// (the result): four of its outline points are the corners that cut the
// outline into four sides, and the original's bounding rectangle is mapped
// onto the patch bounded by these sides (EnvelopeMesh). Editing the points,
// moving the corners or transforming the envelope recomputes the result.
//
// Drawing, hit testing and PostScript go to the result; fill and stroke
// queries and document attachment to the original; the outline itself gives
// the handles the user edits.
//
// Every element of the original carries the attribute "EnveloperMarker"
// whose value is that element, and the elements of the result carry copies
// of it, so that an element of the result names the element it came from.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Core/Db/Path.h"

namespace iw {

struct EnvelopeMesh;

class Envelope : public Path {
    IW_OBJECT_CLASS(Envelope, classid::kEnvelope)
    IW_CLONEABLE(Envelope)
public:
    Envelope() = default;
    ~Envelope() override;

    // --- Object, filing
    Object* Clone() const override;
    void FileFields(NoteableStream& stream) override;
    // After the fields and points are read the shape is checked (error 4)
    // and the original claimed (4 when another holder has it,
    // ClaimReadElement); once the original is read whole, an element of it
    // marked with anything but itself is refused (4);
    // at first use the grid is rebuilt when shown and the original set again
    // (re-marking its members) with rebuilding off; the result is built
    // then too.
    void ReadFrom(NoteableStream& stream) override;

    // --- Element protocol
    void GetTag(TagId id, TagValue* value) const override;
    void PutTag(TagId id, const TagValue* value) override;
    void CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) override;
    bool GetStrokedBounds(Element* referencePath, int16_t mode, FixedRect* out) override;
    void ChildChanged(Element* child) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    void ForEachContents(ContentsCallback callback, void* user) override;
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    void Draw(DrawInfo& context) override;
    bool DrawUnlessSelf(DrawInfo& context, Element* excluded) override;
    bool CopyIfInRect(Element* target, CopyRequest& request) override;
    void AdjustColors() override;
    Object* GetColorAt(Fixed x, Fixed y, int16_t kind) override;
    void WritePS(PSEmitter* emitter) override;
    bool WritePSUnlessSelf(PSEmitter* emitter, Element* excluded) override;
    Element* FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status) override;
    int16_t HitsPoint(HitRequest& request) override;
    bool TraverseStep(ElemTraversal& traversal) override;
    void GetRememberedBBox(int16_t flags, FixedRect* out) override;
    Object* GetFill() override;
    Object* GetAttr(MName* name) override;
    void SetAttr(MName* name, Object* value) override;
    void InsertElem(Element* element, int16_t index) override;
    int16_t RemoveElem(Element* element) override;
    // The original.
    bool HoldsElement(const Element* member) override;
    void AttachToDocument(DocMan* docMan) override;
    void DetachFromDocument(DocMan* docMan) override;
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;
    void DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) override;
    // The parent link of the command's copy, then that copy's original
    // becomes an independent editable copy of this original.
    void CopyRelinkParent(AssocCmd* command) override;
    // The four corners draw their marks in the corner shapes 9, 10 and 11
    // (for corner, connector and curve points).
    void CallPointCb(DrawEnv* env, int16_t index, int16_t shape, Fixed x, Fixed y) override;
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;

    // --- Points: edits rebuild the result.
    void SetPointProp(MName* name, int32_t index, Fixed x, Fixed y) override;
    void DeletePoint(int16_t index) override;
    void AccessPoint(int16_t index, PathPoint* point, bool get) override;
    // Splits the fraction of the segment the new point cuts by the lengths
    // of its two halves; corners at or after the index move up.
    void InsertPoint(int16_t index, const PathPoint& point, bool recompute) override;
    // Only closing is passed on: an envelope cannot be opened.
    void SetClosed(bool closed, bool recompute) override;
    // Removes the point (its fraction joins the previous point's) and
    // answers its index; a corner is not removed but moved onto the middle
    // of the curve from its previous to its next point (the index after it
    // is answered). Out of range: nothing, 0.
    int32_t RemovePointAt(int16_t index);
    // Removes every selected point, smooths the rest and rebuilds.
    void DeleteSelectedPoints() override;
    // The path's point setting, then a rebuild.
    void SetPointAt(int16_t kind, FixedPoint anchor, FixedPoint in, FixedPoint out, int32_t part) override;
    // The path's move without rebuilding meanwhile.
    void MovePointTo(const PathPoint& point, int32_t part, DrawEnv* env) override;
    // An envelope is never cut into subpaths: none.
    List* SplitSubpaths() override;

    // --- Envelope operations
    // Replaces the original by (a flattened form of) element, marks its
    // elements, and rebuilds. Null empties the envelope.
    void SetOriginal(Element* element);
    Element* GetOriginal() const { return original_.get(); }
    // Stores the corners and recomputes the fractions from the segment
    // lengths (each share raised by 6 raw units).
    void SetCorners(const std::array<int32_t, 4>& corners);
    std::array<int32_t, 4> GetCorners() const { return corners_; }
    // The point-count fractions (without the trailing 0).
    std::vector<Fixed> GetFractions() const;
    // Replaces the list by point count + 1 values (the last one 0); error 4
    // when the count does not match the points.
    void SetFractions(std::span<const Fixed> fractions);
    // The eight-point default shape over the rectangle: corners 0, 2, 4, 6,
    // every fraction 0.5.
    void InitDefaultShape(const FixedRect& rect);
    // A closed polygon of n corner points; corners at 0, n/4, 2n/4, 3n/4;
    // every fraction 1.0.
    void InitFromPoints(const FixedPoint* points, int32_t n);
    void Rebuild();
    // The result, built first when there is none.
    Element* GetResult();
    Element* PeekResult() const { return result_.get(); }
    // A clone of the original moved to the centre of the result's bounds
    // (the result built first when there is none); null without original
    // or result. The caller takes the clone.
    OPtr<Element> CopyOriginal();
    void ShowGrid(bool show);
    bool GridShown() const { return gridShown_; }
    // The work after reading: grid and markers, once the whole container
    // (and so the original) was read.
    void EnsureLinked();
    // 20 grid lines in the original's space and their mapped forms.
    Element* GetGridLine(int32_t i) const;
    Element* GetGridResult(int32_t i) const;
    void SetAutoRebuild(bool on);
    bool GetAutoRebuild() const { return autoRebuild_; }
    bool IsBusy() const { return busy_; }
    // The elements of the original, sorted by identity.
    const std::vector<Element*>& Members() const {
        const_cast<Envelope*>(this)->EnsureLinked();
        return members_;
    }
    bool IsMember(const Element* element) const;

    // The object the writers of containers before generation 4 store in
    // this envelope's place: a new clone of the result without markers,
    // handed to the filer to keep for the write (null without a result);
    // the envelope itself from generation 4 on.
    virtual Object* WriteAsResult(int32_t generation);
    // Whether the envelope maps by perspective (false here).
    virtual bool IsPerspective() const { return false; }
    virtual bool BuildMesh();
    virtual void FreeMesh();
    // The element's outline mapped through the mesh and refitted, with the
    // element's attributes, in the element's space.
    virtual OPtr<Element> DistortObject(Element* element, const FixedRect& source);
    // The element distorted by its class; -108 when it yields nothing.
    OPtr<Element> DistortContents(Element* element, const FixedRect& source);
    const EnvelopeMesh* GetMesh() const { return mesh_.get(); }

protected:
    Envelope(const Envelope& other);
    void SwapMembers(Object& other) override;

private:
    // The marker check of ReadFrom (4, the original let go).
    static void CheckReadMarkers(Object* object);

    // Fraction list with its trailing 0; the check shared by every path that
    // brings fractions in from outside.
    void CheckShape(const std::array<int32_t, 4>& corners, std::span<const Fixed> fractions) const;
    void UnmarkResult();
    void RebuildIfAuto();
    void ReparentOwned();
    void SmoothAllPoints();
    // The copy's points nearest the mapped corners of the nested envelope.
    std::array<int32_t, 4> NearestMappedCorners(Envelope& nested, Envelope& copy, const FixedRect& source);

    OPtr<Element> original_;
    OPtr<Element> result_;
    std::array<int32_t, 4> corners_{-1, -1, -1, -1};
    std::vector<Fixed> fractions_;  // one per point plus the trailing 0
    bool gridShown_ = false;
    std::vector<OPtr<Element>> gridLines_;
    std::vector<OPtr<Element>> gridResult_;
    bool autoRebuild_ = true;
    Element* hitChild_ = nullptr;  // weak
    std::vector<Element*> members_;
    bool busy_ = false;
    std::unique_ptr<EnvelopeMesh> mesh_;
    bool linkPending_ = false;
};

// A new empty envelope; -108 when memory runs out.
Envelope* NewEnvelope();
// An envelope given directly becomes a clone of its result (parent: the
// envelope); otherwise every nested envelope of element is replaced, in its
// parent, by a clone of its result, and element is answered.
OPtr<Element> FlattenNestedEnvelopes(Envelope* envelope, Element* element);

// A text column in an envelope is distorted through its glyph outlines. The
// text code installs the conversion (at static initialisation): the column's
// outlines as one element (a path or a group), or, when it shows no glyphs,
// a path over its text bounds with its fill and stroke; null when it has no
// text. The answer is handed out retained (the caller releases it).
using EnvelopeTextOutlinesHook = Element* (*)(Element* text);
void SetEnvelopeTextOutlinesHook(EnvelopeTextOutlinesHook hook);
// The rectangle mapped onto an envelope: figures by their exact outline
// bounds, other elements by their visual box, a clipping group by its
// clipping path, an envelope by its result.
void EnvelopeContentsBounds(Element* element, FixedRect* out);
// The first envelope up the parent chain, or null.
Envelope* FindEnclosingEnvelope(Element* element);
// Removes "EnveloperMarker" from every element of the tree.
void StripEnvelopeMarkers(Element* element);

// The grid of an envelope over a rectangle: ten horizontal lines then ten
// vertical ones, twelve points each.
inline constexpr int32_t kEnvelopeGridLines = 20;
inline constexpr int32_t kEnvelopeGridPoints = 12;

}  // namespace iw
