#pragma once
// Procedure: the base of every fill and stroke an element carries. A
// procedure draws itself for a figure on the screen, writes itself as
// PostScript, blends with another for blends, compares itself and tells
// which colours it uses. Procedures are shared values: each one in use is
// interned in one process-wide table, so equal procedures are one object; a
// shared procedure is never changed: a change makes a copy, sets it and
// interns the copy.
//
// The kinds: BasicFill and BasicLine (BasicProcs.h), PatternFill and
// PatternLine (PatternProcs.h), CustomProc (CustomProc.h), PSFill and
// PSLine (PSProcs.h) and BrushStroke (BrushStroke.h); the gradients, tiles
// and lenses follow.

#include <cstddef>
#include <cstdint>

#include "Core/Props/MpObject.h"
#include "Core/Props/PropLst.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Element;
class PSEmitter;
struct DrawInfo;
struct TransformRecord;

// What a figure hands to Procedure::Draw: kind 0 the figure's path, already
// built in the current port (filled by the even-odd rule when evenOdd); 1 a
// rectangle; 2 a rounded rectangle (radius); 3 an oval; 4 the first member of
// a container (the clip group's clipping path).
struct FigureShape {
    int16_t kind = 0;
    FixedRect rect{};
    Fixed radius = 0;
    bool evenOdd = false;
    Element* element = nullptr;
};

// The stroke parameters (GetLineParams). Objects are not retained.
struct LineParams {
    Object* color = nullptr;
    Object* dash = nullptr;
    Object* startArrow = nullptr;
    Object* endArrow = nullptr;
    Fixed miterLimit = 253212;  // 3.8637
    Fixed width = kFixedOne;
    uint16_t flags = 0;         // bit 0 overprint
    uint8_t join = 0;
    uint8_t cap = 0;
    uint8_t isStroke = 0;
};

inline constexpr Fixed kDefaultMiterLimit = 253212;
inline constexpr int32_t kErrCannotBlend = 16;

class Procedure : public MpObject {
    IW_OBJECT_CLASS(Procedure, classid::kProcedure)
    IW_CLONEABLE(Procedure)
public:
    Procedure() = default;
    // Leaves the procedure table.
    ~Procedure() override;

    // By value (CompareFields, deep).
    int32_t Compare(const Object* other) const override;
    // The shared equal procedure (this one entered when none).
    Object* ResolveAfterRead(bool* flag) override;
    // The same object blends with itself (difference 0); the base blends
    // with nothing else: error 16.
    Object* Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) override;
    // The interned form (kinds with colours duplicate them first).
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    // Notes with the emitter the inks the procedure needs for separations
    // and, with withResources non-zero, the templates its output needs.
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t withResources) override;
    // The pre-pass name of CollectPSUsage.
    void CollectInks(PSEmitter* emitter, FixedRect* rect, int32_t withResources) {
        CollectPSUsage(emitter, rect, withResources);
    }

    // Three-way compare: class ids first, then each kind's fields.
    virtual int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const;
    // The own value to keep when the parent style's value changes from
    // oldValue to newValue (null: the own value is no longer needed).
    Object* Rebase(PropValue oldValue, PropValue newValue) override;
    // The shared equal procedure of the process-wide table (InternProcedure).
    Object* SharedValue() override;
    // A copy in which each field equal to old's takes new's value.
    virtual Procedure* CloneReplacing(Procedure* oldProc, Procedure* newProc);
    // Each colour of the procedure that is color becomes replacement, in
    // place and interned (through AccessColor). The base looks at colour 0;
    // kinds with several colours look at each.
    virtual void ReplaceColor(Object* color, Object* replacement);
    // Paints the attribute for a figure on the screen.
    virtual void Draw(DrawInfo& request, const FigureShape& shape);
    // Writes the attribute as PostScript for the current piece; keepPath
    // when another painting follows on the same path.
    virtual void WritePS(PSEmitter* emitter, Element* figure, bool keepPath);
    // read: fills the record (defaults for fills); else a stroke takes it.
    virtual void GetLineParams(LineParams* record, bool read);
    // read: the colour number index (not retained); else sets it (interned).
    virtual void AccessColor(Object** slot, int16_t index, bool read);
    virtual uint16_t AccessFlags(const uint16_t* flags);
    virtual void Reset();
    // The colour at a point of the figure (x, y) or at its relative position
    // (u, v); null when the kind has no colour that depends on the position.
    virtual Object* GetColorAt(Fixed x, Fixed y, Fixed u, Fixed v, Element* figure);
    // The property under which the colour at (u, v) is reached: "color".
    virtual MName* ColorPropName(Fixed u, Fixed v);
    // A copy with its colours passed through the active colour adjustments,
    // or null when nothing changes.
    virtual Procedure* CloneAdjusted();
    // The procedure to use after its element was transformed (itself when
    // unchanged).
    virtual Procedure* Transformed(const TransformRecord& transform);
    virtual int16_t GetEditorId() { return 0; }
    int32_t GetInspectorPageId() override { return GetEditorId(); }
    // The fraction (16.16, 0 to 1.0) of a gradient at the point (x, y) of
    // the figure; 0 for kinds without a gradient.
    virtual Fixed FractionAt(Fixed x, Fixed y, Element* figure);
    // The centre point a fill shows as a handle of its own (a lens's
    // centre), in page coordinates; false for kinds without one.
    virtual bool HasCenterPoint(FixedPoint* point) const {
        (void)point;
        return false;
    }
    // Converts the fill of element into ordinary elements (the new parent
    // in outParent); null for kinds that do not expand.
    virtual Element* Expand(Element* element, Element** outParent, Fixed addedAngle, bool force);

protected:
    Procedure(const Procedure& other) = default;
};

// The table's equal procedure, or procedure after entering it. The caller
// releases a new procedure that the table did not take.
Procedure* InternProcedure(Procedure* procedure);
// InternProcedure for a new procedure (count 0) that the caller gives up:
// destroyed when the table answers an equal one.
Procedure* InternOrDrop(Procedure* candidate);
// InternProcedure for procedures; other objects as they are.
Object* InternIfProcedure(Object* value);
// 0 for the same pointer; -1 when only a is null; 1 when only b is null;
// else a's CompareFields with b.
int32_t CompareProcedures(const Procedure* a, const Procedure* b, bool deep);
// The number of procedures in the table, and entry index of it.
int32_t ProcedureTableCount();
Procedure* ProcedureTableAt(int32_t index);

// A fill's artwork (a tile, a lens snapshot) can hold a figure filled with
// that same fill: duplicating the artwork for another document then meets
// the fill again before its copy is done, and would copy it again without
// end. While a fill's copy is made the fill is marked; met again, its
// Duplicate answers the copy being made, so that the copied artwork leads
// back to the copy as the original leads back to the original.
//
// The copy (new, count 0) is held by the mark from the first time it is
// answered: the copied artwork's lists that take it may go again when the
// duplication fails. The mark lets go of it when it ends, once the copied
// artwork holds it; a duplication that fails calls LetGo instead, after
// which its own claim on the copy is void when MetAgain.
class DuplicatingFill {
public:
    DuplicatingFill(const Procedure* fill, const Block* block, Procedure* copy);
    ~DuplicatingFill();
    DuplicatingFill(const DuplicatingFill&) = delete;
    DuplicatingFill& operator=(const DuplicatingFill&) = delete;

    // The copy being made of the fill for the block, or null.
    static Procedure* Find(const Procedure* fill, const Block* block);
    // Whether Find answered this mark's copy.
    bool MetAgain() const;
    // After a failure: lets go of the copy (destroyed when nothing else
    // holds it).
    void LetGo();

private:
    size_t index_;
};

// Fills with artwork (tiled fills, lens snapshots) can be held by nothing but
// a figure inside their own artwork that is filled with them: a ring that
// releasing its last user leaves alive. Releases the rings through the
// artwork of the table's fills that nothing outside them holds any more
// (ReleaseUnheldRings); fills and artwork still held from outside (a
// document, an undo step, another fill sharing the artwork) and all they
// reach stay as they are. Does nothing while a read is unsettled (objects
// may be half read) or while it runs already. A document's block runs it
// when it goes.
void ReleaseUnheldArtworkRings();

// A copy whose colour property at (u, v) is colour.
Procedure* CloneWithColorAt(Procedure* procedure, Object* color, Fixed u, Fixed v);

// --- Painting a figure shape on the screen
// Fills the shape in the port's colour: the built path (kinds 0 and 4) by
// its rule, a rectangle, a rounded rectangle or an oval.
void FillShape(const FigureShape& shape);
// Strokes the shape's outline with the port's pen.
void FrameShape(const FigureShape& shape);
// Clips the port to the shape: the built path by its rule (and a new path
// begun), a rectangle, a rounded rectangle or an oval.
void ClipShape(const FigureShape& shape);
// The port colour from colour (null: black) for the request's drawing mode.
void SetShapeColor(const DrawInfo& request, Object* color);
void FillShapeInColor(DrawInfo& request, const FigureShape& shape, Object* color);
// Pen settings, colour and dash (a LinePat, or null: solid), the frame,
// then the dash removed.
void StrokeShapeInColor(DrawInfo& request, const FigureShape& shape, Object* color, Fixed width, uint8_t cap,
                        uint8_t join, Fixed miterLimit, Object* dash);
// Device pixels per bit of an 8 x 8 pen pattern: (dpi + 36) / 72, at
// least 1, dpi from the request's pixel size.
int PatternPixelsPerBit(const DrawInfo& request);
// The shape painted in colour through the 8 x 8 one-bit pattern (rows from
// the top); the port state is kept and a new path started after it.
void FillShapeWithPattern(DrawInfo& request, const FigureShape& shape, Object* color, const uint8_t* pattern);
void StrokeShapeWithPattern(DrawInfo& request, const FigureShape& shape, Object* color, const uint8_t* pattern,
                            Fixed width, uint8_t cap, uint8_t join, Fixed miterLimit);

}  // namespace iw
