#pragma once
// Figure: the element painted with attributes: a fill ("fill"), a stroke
// ("stroke"), a halftone screen ("halftone") and artwork pasted inside it
// ("contents"), kept in its attribute list. Paths, rectangles, ovals,
// arrowheads, envelopes and line elements derive from it and supply the
// outline (PathForAll); Figure turns outline and attributes into screen
// drawing, bounds, hit testing, PostScript, colour editing and attribute
// transformation. The fills and strokes do the painting; this class decides
// which are used, in which order, with which clipping and state.

#include <cstdint>
#include <optional>

#include "Core/Db/Element.h"
#include "Core/Render/DrawPort.h"

namespace iw {

class ArrowPath;
class Procedure;
struct FigureShape;
struct LineParams;

class Figure : public Element {
    IW_OBJECT_CLASS(Figure, classid::kFigure)
    IW_CLONEABLE(Figure)
public:
    Figure() = default;

    // The element's fields, then flatness and the reserved word.
    void FileFields(NoteableStream& stream) override;

    // Tag 18018 answers 1.
    void GetTag(TagId id, TagValue* value) const override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    int16_t ClipDepth() override;
    int16_t GroupDepth(bool flag) override;
    void ForEachContents(ContentsCallback callback, void* user) override;
    // The outline's bounds under the matrix; with the stroke flag widened by
    // the pen, the miter joins, the caps, the arrowheads and brush artwork.
    void GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) override;
    void Draw(DrawInfo& context) override;
    bool CopyIfInRect(Element* target, CopyRequest& request) override;
    void AdjustColors() override;
    // 0 miss, 1 on the outline, 2 inside the fill, 3 on the stroke, 4 inside
    // the outline of a figure with pasted-in contents.
    int16_t HitsPoint(HitRequest& request) override;
    bool TraverseStep(ElemTraversal& traversal) override;
    Object* GetColorAt(Fixed x, Fixed y, int16_t kind) override;
    void WritePS(PSEmitter* emitter) override;
    Object* GetFill() override;
    int16_t GetShortProp(MName* name, int32_t index) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;
    int16_t GetPointCount() override { return 4; }
    // which 0 the stroke, any other value the fill.
    void AccessColor(int16_t which, Object** color, bool get) override;
    int16_t AccessFlatness(int16_t* value, bool get) override;
    bool IsSimple() override { return true; }
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;
    // Mode 7 applies mode 6, then mode 5.
    void DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) override;
    void CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) override;
    bool NearestOutlinePoint(HitRequest& request, Fixed maxDistance, FixedPoint* point, Element** out) override;
    void Transform(const TransformRecord& transform, int32_t part, int32_t flags) override;
    bool IsPaintAttr(MName* name) override;
    bool IsEvenOdd() override { return false; }
    bool IsClosed() override { return false; }
    void LinkAttrs(bool attach, int32_t mode) override;
    void SetAttr(MName* name, Object* value) override;

    // --- Figure's own additions (shapes and paths answer them)
    virtual bool GetShapeTransform(FixedMatrix* out);
    virtual void AccessFrame(FixedRect* frame, bool get);
    virtual bool IsRectangle();

    int16_t GetFlatness() const { return flatness_; }
    // The stored word that follows the flatness (kept and copied as read).
    int16_t GetReservedWord() const { return reserved_; }
    // Both where they lie (Element::SerialInPlace).
    const int16_t* FlatnessInPlace() const { return &flatness_; }
    const int16_t* ReservedWordInPlace() const { return &reserved_; }

protected:
    Figure(const Figure& other) = default;
    void SwapMembers(Object& other) override;

private:
    int16_t flatness_ = 0;  // 0: the emitter's default
    int16_t reserved_ = 0;  // stored and copied
};

// Drawing.
// Sets up the drawing of an element that may be keyline or a guide: local
// becomes the context to draw with (outline mode for both), and the port is
// pushed and set to black (or the guide colour; black in outline views when
// asked) with a hairline and no dash. False: a guide too small to see at
// this zoom ("GuideFigScale").
bool BeginFigureDraw(Element* element, const DrawInfo& context, bool blackGuidesInOutline, DrawInfo* local,
                     std::optional<PortSaver>* saver);
// The element's outline drawn with its own attributes (kind 0), after
// BeginFigureDraw.
void DrawAsFigure(Element* element, DrawInfo& context, bool blackGuidesInOutline);
void FigureDrawDispatch(DrawInfo& context, const FigureShape& request);
void FigureDrawOutline(DrawInfo& context, const FigureShape& request);
void FigureDrawFilled(DrawInfo& context, const FigureShape& request);
void FigureDrawFast(DrawInfo& context, const FigureShape& request);
void DrawArrowhead(ArrowPath* arrow, Element* figure, bool atStart, Procedure* fill, Procedure* stroke,
                   DrawInfo& context, bool first);
// Draws the contents (for a container request: the members after the
// first) clipped to the element's outline.
void DrawClippedContents(DrawInfo& context, const FigureShape& request, Element* contents);

// Whether the element's outline counts as closed for filling; the second
// result byte is the high byte of the answer that decided.
struct Fillable {
    bool fillable;
    uint8_t second;
};
Fillable IsFillable(Element* element);

// Bounds of the element's outline under the matrix, widened by the stroke
// described by params (null: the bare outline).
void FigureBounds(Element* element, const LineParams* params, const FixedMatrix* matrix, FixedRect* out);
// Fills, strokes and contents follow a transform by the options word; the
// previous attributes come back when an error passes.
void FigureTransformAttrs(Element* figure, const TransformRecord& transform);
// The figure operations for any element that paints like a figure
// (figures, composite paths).
void FigureBoundsXformed(Element* figure, bool withStroke, const FixedMatrix* matrix, FixedRect* out);
int16_t FigureHitsPoint(Element* figure, HitRequest& request);
Object* FigureColorAt(Element* figure, Fixed x, Fixed y, int16_t kind);
void FigureAccessColor(Element* figure, int16_t which, Object** color, bool get);
void FigureAdjustColors(Element* figure);
void FigureApplyDroppedColor(Element* figure, AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode);
// The dropped colour with mode 7 applied as mode 6, then mode 5.
void DropColorAsFigure(Element* figure, AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode);
// The point's position in the geometric box as 16.16 fractions (0.5 for a
// side of zero length).
FixedPoint RelativePosition(Element* element, Fixed x, Fixed y);
// A fill that paints like the stroke (its colour and overprint).
Procedure* StrokeToFill(Procedure* stroke);
// A copy of the stroke with the arrowhead's join, cap and miter limit and
// no dash: the stroke an outlined arrowhead is painted with.
Procedure* ArrowStroke(ArrowPath* arrow, Procedure* stroke);

// PostScript.
void FigureWritePS(Element* figure, PSEmitter* emitter);
void FigurePSBody(Element* element, PSEmitter* emitter, const FixedMatrix* matrix, Procedure* fill,
                  Element* contents, Procedure* stroke, bool defining);
void ArrowheadWritePS(ArrowPath* arrow, PSEmitter* emitter, Element* figure, bool atStart, Procedure* fill,
                      Procedure* stroke, bool first);
// Defines the candidate figures as named procedures (those of fewer than
// 500 points that need no pieces), between templates 297 and 298.
void WriteFigureProcs(PSEmitter* emitter);
// "%", the text, "\r\n".
void WriteNoteComment(PSEmitter* emitter, Object* note);

// Maps a point through an optional matrix and calls a point callback.
int32_t CallPointCbXformed(PointCallback callback, const FixedMatrix* matrix, Fixed x, Fixed y, void* user);
void CallPointCbXformedVoid(void (*callback)(Fixed x, Fixed y, void* user), const FixedMatrix* matrix, Fixed x,
                            Fixed y, void* user);

// The figure procedures of a job are at most this many points each.
inline constexpr int16_t kFigureProcMaxPoints = 500;

}  // namespace iw
