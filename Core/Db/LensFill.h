#pragma once
// Lens fills: the figure becomes a window onto what lies beneath it in the
// document, seen through an effect (transparency, magnify, lighten, darken,
// invert, monochrome). A centre point makes the lens show what lies around
// a fixed point of the page; objects only leaves the paper out; a snapshot
// freezes the objects seen into a group the fill owns. The colour work of
// each effect is the lens stack's (Core/Render/LensEffects.h).
//
// A lens fill is a shared (interned) procedure and never changes while it
// is shared: the lens matrix and the centre moved for a master page or for
// output are computed on local copies.
//
// The gathering of what a lens shows, snapshots, the plug-in services (the
// magnify list and the contents cache) and the colour of an image pixel
// under a point are in LensContents.cpp.

#include <cstdint>

#include "Core/Paint/Procedure.h"

namespace iw {

class Color6;
class Group;

// Lens flags.
inline constexpr uint16_t kLensCenterPoint = 0x1;
inline constexpr uint16_t kLensObjectsOnly = 0x2;
inline constexpr uint16_t kLensSnapshot = 0x4;

// Limits of a magnify lens's amount.
inline constexpr Fixed kLensMagnifyMin = 0x10000;
inline constexpr Fixed kLensMagnifyMax = 6553600;

// The most device pixels of the raster fast path.
inline constexpr int64_t kRasterLensMaxPixels = 250000;

// The tag of a frozen copy naming the element it was copied from.
inline constexpr TagId kOriginalLensTag = 18041;

class LensFill : public Procedure {
    IW_OBJECT_CLASS(LensFill, classid::kLensFill)
    IW_CLONEABLE(LensFill)
public:
    LensFill() = default;
    ~LensFill() override;

    // Four references (lens colour, colour 2, third, snapshot), seven 32-bit
    // values (amount, four reserved, centre x and y), flags and type. A
    // snapshot read that a holder other than fills has is refused (4,
    // ClaimReadElement).
    void FileFields(NoteableStream& stream) override;
    // Lenses never blend: error 16.
    Object* Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) override;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t withResources) override;
    int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const override;
    Procedure* CloneReplacing(Procedure* oldProc, Procedure* newProc) override;
    void Draw(DrawInfo& request, const FigureShape& shape) override;
    void WritePS(PSEmitter* emitter, Element* figure, bool keepPath) override;
    void AccessColor(Object** slot, int16_t index, bool read) override;
    void Reset() override;
    // The colour under the point seen through the lens (a new Color6 the
    // caller owns).
    Object* GetColorAt(Fixed x, Fixed y, Fixed u, Fixed v, Element* figure) override;
    // The background fill of the paper through every active lens (interned;
    // like any adjusted copy, held by no one yet); the snapshot's contents
    // recomputed.
    Procedure* CloneAdjusted() override;
    // A clone of the element with the background fill and, within the
    // nesting limits, the lens contents as its "contents".
    Element* Expand(Element* element, Element** outParent, Fixed addedAngle, bool force) override;
    int16_t GetEditorId() override { return 195; }
    bool HasCenterPoint(FixedPoint* point) const override;

    int16_t GetShortProp(MName* name, int32_t index) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;
    Object* GetObjectProp(MName* name, int32_t index) override;
    void SetObjectProp(MName* name, int32_t index, Object* value) override;

    // The lens matrix for the box: magnify maps x to b + amount (x - m)
    // (b + amount x when free), others translate by b - m (by b when free)
    // or have none. The clamped magnify amount is used, never stored.
    virtual bool GetLensMatrix(const FixedRect& box, FixedMatrix* out, bool free) const;
    // The same for a centre other than the stored one (a centre moved for
    // the duration of a drawing or an output).
    bool LensMatrixWithCenter(const FixedRect& box, FixedMatrix* out, bool free, FixedPoint center) const;

    using Procedure::Init;
    // Decides the centre, then stores type, amount, centre and flags and
    // the colour (interned).
    void Init(int16_t type, Object* color, Fixed amount, Fixed centerX, Fixed centerY, uint16_t flags,
              bool fromSelection);
    // Reset, colour, Init, snapshot reference cleared.
    void InitNew(int16_t type, Object* color, Fixed amount, Fixed centerX, Fixed centerY, uint16_t flags,
                 bool fromSelection);
    FixedPoint GetCenter() const { return {centerX_, centerY_}; }
    void GetParams(int16_t* type, Object** color, Fixed* amount, FixedPoint* center, uint16_t* flags) const;
    int16_t GetType() const { return type_; }
    Fixed GetAmount() const { return amount_; }
    uint16_t GetLensFlags() const { return flags_; }
    Object* GetColor() const { return color_; }
    Group* GetSnapshot() const;
    // The effect pushed for the element; false (nothing pushed) at the
    // nesting limit or when the same lens is active already.
    bool PushEffect(Element* element, int16_t drawMode) const;

    static bool HasCenterPointFill(Object* fill);
    static bool HasCenterOrMagnify(Object* fill);

    // --- Contents and snapshots (LensContents.cpp)
    // Copies of what meets the lens area, stored relative to its centre.
    OPtr<Group> CollectObjectsUnder(Element* element, const FixedMatrix* matrix, Element* only);
    // The snapshot (a shallow copy) or a fresh gathering, moved by the lens
    // matrix (free) when there is one.
    OPtr<Group> GetContents(Element* element, const FixedMatrix* matrix, Element* only);
    void GetContentsAndMatrix(Element* element, OPtr<Group>* contents, FixedMatrix* matrix);
    // The paper seen through the lens (null with objects only), retained.
    Procedure* MakeBackgroundFill(bool throughLens, bool innermostOnly) const;
    Procedure* MakeBackgroundAndContents(Element* element, OPtr<Group>* contents);

    // Fields changed only on unshared copies.
    void SetSnapshot(Group* snapshot);
    void SetLensFlags(uint16_t flags) { flags_ = flags; }
    void SetCenter(FixedPoint p) { centerX_ = p.x, centerY_ = p.y; }
    void SetAmount(Fixed amount) { amount_ = amount; }
    void SetType(int16_t type) { type_ = type; }

protected:
    LensFill(const LensFill& other);
    void SwapMembers(Object& other) override;
    // The centre of a drawing: mapped for a master page unless frozen.
    FixedPoint CenterForDrawing() const;
    // MakeBackgroundFill's fill, new and held by no one (null with objects
    // only).
    Procedure* NewBackgroundFill(bool throughLens, bool innermostOnly) const;
    // The raster fast path: the drawn pixels inside the figure passed
    // through the lens effects; false when the port's canvas cannot take it
    // (the artwork is then drawn again under the lens).
    bool RasterUnderFigure(Element* element, const FigureShape& shape, int16_t drawMode) const;

    Object* color_ = nullptr;   // retained, interned
    Object* color2_ = nullptr;  // retained
    Object* third_ = nullptr;   // retained
    Object* snapshot_ = nullptr;  // retained: a Group of copies
    Fixed amount_ = 0;
    int32_t reserved_[4] = {0, 0, 0, 0};
    Fixed centerX_ = 0, centerY_ = 0;
    uint16_t flags_ = 0;
    int16_t type_ = 0;
};

// A new empty lens (class id 194); -108 when memory runs out.
LensFill* NewLensFill();
// Whether the element's fill is a lens.
bool HasLensFill(Element* element);
// The lens nesting limit ("MaxLensDepth", 1..16).
int32_t GetLensNestingLimit();

// The element's visual box, moved so that its centre lies on the lens
// centre when the lens has the centre flag; false when its fill is no lens.
bool GetLensOutputBounds(Element* element, FixedRect* out);

// The drawing code's placements: the master-page placement of the drawing
// in progress (identity outside one) and the offset of a magnify lens
// drawn without a centre point.
FixedMatrix& CurrentMasterPlacement();
FixedMatrix& CurrentLensPlacement();
// The output's current placement matrix (identity outside placed pages).
FixedMatrix& CurrentOutputPlacement();
// The depth of lens drawing in progress.
int32_t& LensDrawingDepth();

// --- Plug-in and copy services
// A copy of the element for a lens's view: a lens-filled element's copy
// names its original (tag 18041) and, when live, takes a frozen clone of
// the lens holding what lies under it.
OPtr<Element> FreezeLensCopy(Element* element);
// The lens's snapshot brought up to date (or dropped without the flag).
void RefreshLensSnapshot(LensFill* lens, Element* element);
// The holder's lens thawed: centre and snapshot flags cleared and the
// snapshot dropped, on a clone; false when nothing changed.
bool UnfreezeLens(Element* holder, bool clone);
// The centre moved by the matrix when the lens has the centre flag (on a
// copy: the result, or the lens itself when unchanged; retained).
LensFill* TransformLensCenter(LensFill* lens, const FixedMatrix& matrix);
// The magnify list of the plug-in document walk.
void PushMagnifyAmount(const Fixed* amount);
void PopMagnifyAmount();
bool GetNestedMagnifyMatrix(FixedMatrix* out);
// The transformed-contents cache of the plug-in document walk.
void CacheTransformedContents(Element* copy, Object* contents);
Object* FindTransformedContents(Element* copy);
void ClearTransformedContentsCache();
// 1, or 0 when the element's hit test of the square about the point
// answers part kind 3.
int16_t HitElementAtPoint(Fixed pickSize, Fixed x, Fixed y, Element* element);

// --- Image pixels under a point
// The pixels of an image as colour picking reads them.
struct ImagePixels {
    int32_t columns = 0, rows = 0;
    int32_t bits = 8;              // per sample
    int32_t samples = 1;           // per pixel
    bool planar = false;
    int16_t kind = 0;              // 0 grey (0 black), 1 grey (0 white), 2 RGB, 3 CMYK
    const uint8_t* data = nullptr;  // rows from the top, packed; planes one after the other
    int32_t rowBytes = 0;          // per row (of one plane)
    const uint8_t* lookup = nullptr;  // 8-bit lookup table of grey images (256 entries) or null
    const uint16_t* colorInks = nullptr;  // the image's own colour (CMYK) or null
};
// The inks of the pixel at column and row (kept within the image); false
// when the format is not read.
bool SamplePixelInks(const ImagePixels& image, int32_t column, int32_t row, uint16_t inks[4]);
// The pixel under (x, y) of an image with the bounds (left, top, right,
// bottom; rows count from the bottom edge) and sx, sy pixels per unit.
bool SampleImageColorAt(const ImagePixels& image, const FixedRect& bounds, Fixed sx, Fixed sy, Fixed x, Fixed y,
                        uint16_t inks[4]);

}  // namespace iw
