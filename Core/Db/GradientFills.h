#pragma once
// The gradient fills: TaperedFill (a linear gradient from "color" to "color2"
// along an angle), RadialFill (rings from the outer "color" to the centre
// "color2"), and their extended forms TaperedFillX and RadialFillX, which add
// an overprint flag and a list of colour stops ("colorlist",
// MultiColorList.h). ContourFill (ContourFill.h) builds on RadialFillX.
//
// Positions run from 0 to 1.0 (16.16): along a linear gradient from its
// start to its end, in a radial one from the outer edge (0) to the centre.
// When a list is present its first stop mirrors "color" and its last stop
// "color2"; a list of fewer than three stops (or none) makes the fill a plain
// two-colour gradient of its end colours.
//
// Gradient fills are shared procedures (Procedure.h): edit a clone, then
// intern it.

#include <cstdint>
#include <string>

#include "Core/Paint/Procedure.h"

namespace iw {

class Color6;
class Group;
class MultiColorList;

inline constexpr int32_t kErrBadColorIndex = 27;
inline constexpr int32_t kErrBadColorIndexDetail = 100;

// Templates of the gradient output (number + 1000 is the "Post" resource).
inline constexpr int32_t kPSGradientSolid = 32;
inline constexpr int32_t kPSRadialSpotRamp = 42;
inline constexpr int32_t kPSRadialProcessRamp = 43;
inline constexpr int32_t kPSLinearSpotRamp = 44;
inline constexpr int32_t kPSLinearProcessRamp = 45;
inline constexpr int32_t kPSLinearRampProc = 46;
inline constexpr int32_t kPSLogRampProc = 47;
inline constexpr int32_t kPSLinearPlateRamp = 283;
inline constexpr int32_t kPSRadialPlateRamp = 284;
// The procedure set of the ramps ("iwiscomposite", "spotascmyk" and the
// ramp painters), noted in the pre-pass.
inline constexpr int32_t kPSGradientProcSet = 242;

// What the escape routine of a pair of colours reads (both geometries).
struct GradientPSRecord {
    FixedRect rect{};          // linear: the rotated bounds (left, top, right, bottom)
    FixedPoint center{0, 0};
    Fixed angle = 0;
    Fixed radius = 0;
    Fixed innerRadius = 0;
    Object* colorA = nullptr;  // the position-0 side
    Object* colorB = nullptr;
    uint16_t valueA = 0;       // tints (spot ramps) or plate values (six-ink ramps)
    uint16_t valueB = 0;
    int16_t ink = 0;
    int16_t rampKind = 0;
    bool managed = false;      // CMYK through the output colour management
};

// The part the five gradient fills share: the end colours and, in the
// extended classes, the flags word and the stop list.
class GradientFill : public Procedure {
public:
    ~GradientFill() override;

    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t withResources) override;
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    int16_t NestingDepth() { return 1; }
    int16_t GetEditorId() override { return 223; }
    // 0 and 1 "color", 2 "color2"; other indices raise 27 (detail 100)
    // unless IgnoresBadIndex.
    void AccessColor(Object** slot, int16_t index, bool read) override;
    void ReplaceColor(Object* color, Object* replacement) override;
    Object* GetColorAt(Fixed x, Fixed y, Fixed u, Fixed v, Element* figure) override;
    Procedure* CloneAdjusted() override;
    uint16_t AccessFlags(const uint16_t* flags) override;

    Object* GetObjectProp(MName* name, int32_t index) override;
    void SetObjectProp(MName* name, int32_t index, Object* value) override;

    Object* GetColor() const { return color_; }
    Object* GetColor2() const { return color2_; }
    // The stop list (null without one or when it is empty).
    MultiColorList* GetList() const;
    bool Overprints() const { return (flags_ & 1) != 0; }
    bool IsExtended() const { return extended_; }
    // Stops of the list when it has three or more, else 0.
    int16_t ManyStopCount() const;
    // The colour at a position: the list's with three or more stops, else
    // the blend of the end colours (a one-entry cache; not the caller's).
    Object* ColorAtPosition(Fixed position) const;

protected:
    explicit GradientFill(bool extended) : extended_(extended) {}
    GradientFill(const GradientFill& other);
    void SwapMembers(Object& other) override;

    void FileColors(NoteableStream& stream);
    void FileExtension(NoteableStream& stream);
    void ResetColors();
    void SetColors(Object* color, Object* color2);
    // Sets the list (retained as given) and the end colours from its first
    // and last stops.
    void SetList(MultiColorList* list);
    int32_t CompareColors(const GradientFill& other, bool deep) const;
    int32_t CompareExtension(const GradientFill& other, bool deep) const;
    virtual bool IgnoresBadIndex() const { return false; }
    // Blends colours and lists into result (checkOnly: only the difference).
    void InterpolateColors(const GradientFill& other, Fixed t, int32_t checkOnly, int16_t* difference,
                           GradientFill* result) const;
    // The list rule of CloneReplacing.
    void ReplaceListFrom(GradientFill& copy, Procedure* oldProc, Procedure* newProc) const;

    // --- PostScript output of one pair of colours (colorA at position 0).
    struct Templates {
        int32_t spot;
        int32_t process;
        int32_t plate;
        bool radial;
    };
    void WritePairPS(PSEmitter* emitter, Object* colorA, Object* colorB, GradientPSRecord& record,
                     const Templates& templates, bool solidWhenSame);
    // The text of an escape character for the record.
    virtual std::string Escape(char c, const GradientPSRecord& record) = 0;

    Object* color_ = nullptr;   // retained, interned
    Object* color2_ = nullptr;  // retained, interned
    uint16_t flags_ = 0;        // extended classes: bit 0 overprint
    uint16_t xReserved_ = 0;
    MultiColorList* list_ = nullptr;  // retained

private:
    void WriteTemplateFor(PSEmitter* emitter, int32_t number, const GradientPSRecord& record);
    bool extended_;
};

class TaperedFill : public GradientFill {
    IW_OBJECT_CLASS(TaperedFill, classid::kTaperedFill)
    IW_CLONEABLE(TaperedFill)
public:
    TaperedFill() : GradientFill(false) {}

    // Colour, colour 2, angle, ramp kind, reserved word.
    void FileFields(NoteableStream& stream) override;
    Object* Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) override;
    int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const override;
    Procedure* CloneReplacing(Procedure* oldProc, Procedure* newProc) override;
    void Draw(DrawInfo& request, const FigureShape& shape) override;
    void WritePS(PSEmitter* emitter, Element* figure, bool keepPath) override;
    // Both colours null, angle 270, ramp kind 1 (and the flags cleared).
    void Reset() override;
    MName* ColorPropName(Fixed u, Fixed v) override;
    Procedure* Transformed(const TransformRecord& transform) override;
    Fixed FractionAt(Fixed x, Fixed y, Element* figure) override;
    Element* Expand(Element* element, Element** outParent, Fixed addedAngle, bool force) override;

    int32_t GetIntProp(MName* name, int32_t index) override;
    int16_t GetShortProp(MName* name, int32_t index) override;
    void SetIntProp(MName* name, int32_t index, int32_t value) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;

    using Procedure::Init;
    // Reset, the interned colours, the angle rounded to a whole degree, the
    // ramp kind.
    void Init(Object* color, Object* color2, Fixed angle, int16_t rampKind);
    // Init with process copies of the colours' CMYK inks.
    void InitProcess(Object* color, Object* color2, Fixed angle, int16_t rampKind);
    Fixed GetAngle() const { return angle_; }
    int16_t GetRampKind() const { return taper_; }
    // The figure's outline bounds turned by -degrees about the centre of
    // its bounds (out: that centre).
    static FixedRect RotatedBounds(Element* figure, Fixed degrees, FixedPoint* center);

protected:
    explicit TaperedFill(bool extended) : GradientFill(extended) {}
    TaperedFill(const TaperedFill& other) = default;
    void SwapMembers(Object& other) override;
    std::string Escape(char c, const GradientPSRecord& record) override;

    Fixed angle_ = 0;
    int16_t taper_ = 0;
    uint16_t reserved_ = 0;
};

class TaperedFillX : public TaperedFill {
    IW_OBJECT_CLASS(TaperedFillX, classid::kTaperedFillX)
    IW_CLONEABLE(TaperedFillX)
public:
    TaperedFillX() : TaperedFill(true) {}
    // TaperedFill's fields, then flags, reserved word, colour list.
    void FileFields(NoteableStream& stream) override;

protected:
    TaperedFillX(const TaperedFillX& other) = default;
};

class RadialFill : public GradientFill {
    IW_OBJECT_CLASS(RadialFill, classid::kRadialFill)
    IW_CLONEABLE(RadialFill)
public:
    RadialFill() : GradientFill(false) {}

    // Colour, colour 2, centre x, centre y, ramp kind, radial mode.
    void FileFields(NoteableStream& stream) override;
    Object* Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) override;
    int32_t CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const override;
    Procedure* CloneReplacing(Procedure* oldProc, Procedure* newProc) override;
    void Draw(DrawInfo& request, const FigureShape& shape) override;
    void WritePS(PSEmitter* emitter, Element* figure, bool keepPath) override;
    void Reset() override;
    MName* ColorPropName(Fixed u, Fixed v) override;
    Procedure* Transformed(const TransformRecord& transform) override;
    Fixed FractionAt(Fixed x, Fixed y, Element* figure) override;
    Element* Expand(Element* element, Element** outParent, Fixed addedAngle, bool force) override;

    int32_t GetIntProp(MName* name, int32_t index) override;
    int16_t GetShortProp(MName* name, int32_t index) override;
    void SetIntProp(MName* name, int32_t index, int32_t value) override;
    void SetShortProp(MName* name, int32_t index, int16_t value) override;

    using Procedure::Init;
    void Init(Object* color, Object* color2, int16_t rampKind, Fixed centerX, Fixed centerY, int16_t radialMode);
    void InitProcess(Object* color, Object* color2, int16_t rampKind, Fixed centerX, Fixed centerY,
                     int16_t radialMode);
    // The centre (by the radial mode) and the radius of the figure's outline
    // (control points included unless boundsCenter is asked for, which then
    // receives the middle of the bounds); answers the radius.
    Fixed GetCenterAndRadius(Element* figure, FixedPoint* center, Fixed* radius, FixedPoint* boundsCenter) const;
    // The same with bounds and outline under a matrix, control points left
    // out.
    Fixed GetCenterAndRadiusXformed(Element* figure, const FixedMatrix* matrix, FixedPoint* center, Fixed* radius,
                                    FixedPoint* boundsCenter) const;
    Fixed GetCenterX() const { return centerX_; }
    Fixed GetCenterY() const { return centerY_; }
    int16_t GetRadialMode() const { return radMode_; }
    int16_t GetRampKind() const { return taper_; }

protected:
    explicit RadialFill(bool extended) : GradientFill(extended) {}
    RadialFill(const RadialFill& other) = default;
    void SwapMembers(Object& other) override;
    bool IgnoresBadIndex() const override { return !GetList(); }
    std::string Escape(char c, const GradientPSRecord& record) override;
    // The blend of the radial numbers and colours into result.
    void InterpolateRadial(const RadialFill& other, Fixed t, int32_t checkOnly, int16_t* difference,
                           RadialFill* result) const;

    Fixed centerX_ = 0;
    Fixed centerY_ = 0;
    int16_t taper_ = 0;
    int16_t radMode_ = 0;
};

class RadialFillX : public RadialFill {
    IW_OBJECT_CLASS(RadialFillX, classid::kRadialFillX)
    IW_CLONEABLE(RadialFillX)
public:
    RadialFillX() : RadialFill(true) {}
    // RadialFill's fields, then flags, reserved word, colour list.
    void FileFields(NoteableStream& stream) override;
    virtual bool UsesListColor(Object* color, int32_t flags, bool redraw, DocMan* docMan);

protected:
    RadialFillX(const RadialFillX& other) = default;
};

// The largest distance of the outline's points (with the control points when
// asked) from (cx, cy) under the matrix, no more than the distance to the
// farthest corner of bounds.
Fixed MeasureRadius(Element* figure, const FixedRect& bounds, Fixed cx, Fixed cy, bool withControlPoints,
                    const FixedMatrix* matrix);
// Bands for two colours a distance apart: the smaller of the distance in
// whole points and their colour difference / 256, within 2..256.
int32_t GradientStepsByColor(Object* a, Object* b, Fixed distance);
// True when both colours are tints of one spot ink (a white colour counts as
// that ink; a colour of ink kind 1 only when white), with the ink number.
bool SameInkForBlend(Object* a, Object* b, int16_t* ink);
// InterpolateAttr of two colours at t clamped to 0..1.0, kept in a one-entry
// cache (not the caller's); null when either is null.
Object* ColorAtFraction(Object* a, Object* b, Fixed t);
// The four values of a rectangle, each by FormatInUnits in unit 0 and
// followed by a blank.
std::string FormatRect(const FixedRect& rect);

// The object as a gradient fill (any of the five classes), else null.
GradientFill* AsGradientFill(Object* object);

// The copy of a filled element that expansion adds pieces to: a clone with a
// cloned attribute list and no "fill"; contents receives its "contents"
// group (a copy of the existing one, or a new group).
Element* MakeExpansionBase(Element* element, OPtr<Group>* contents);

// New, empty fills (-108 when memory runs out).
TaperedFill* NewTaperedFill();
TaperedFillX* NewTaperedFillX();
RadialFill* NewRadialFill();
RadialFillX* NewRadialFillX();

}  // namespace iw
