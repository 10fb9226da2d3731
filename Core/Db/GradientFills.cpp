/*
 * Implements linear and radial colour ramps: their filing, comparison, blending, screen drawing,
 * PostScript output and expansion into plain artwork. A shared base holds two end colours and, for
 * the extended classes, a flag word and a list of colour stops; lists of three or more stops drive
 * the multi-band paths, while shorter ones fall back to the two end colours. Position 0 belongs to
 * the first colour and position 1 to the second, which for a radial ramp means the outer edge and
 * the centre. PostScript output splits a ramp into neighbouring colour pairs, fills a record for
 * each pair, and lets the emitter call back into the fill for the values of a numbered template.
 * Colours are interned when set, so many equality tests compare pointers.
 */
#include "Core/Db/GradientFills.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Group.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/NumberText.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Paint/MultiColorList.h"
#include "Core/Paint/GradientDrawing.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Props/Prefs.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(TaperedFill);
IW_REGISTER_CLASS(TaperedFillX);
IW_REGISTER_CLASS(RadialFill);
IW_REGISTER_CLASS(RadialFillX);

namespace gradientfills_detail {

inline constexpr int32_t kPSNeverSeparate = 0x40000;
inline constexpr int32_t kPSSeparate = 0x10;
// A quarter and a half in 16.16 fixed point. Neighbouring bands and rings are widened by these
// amounts so that they overlap and rounding leaves no gap between them.
inline constexpr Fixed kQuarterPoint = 16384;
inline constexpr Fixed kHalfPoint = 32768;
// Just over a third in 16.16 (21846 / 65536), measured in the unit square of a swatch; points
// closer to the centre than this count as the inner colour.
inline constexpr Fixed kSwatchNear = 21846;

template <class T>
void ReplaceRef(T*& slot, T* value) {
    // The new value is retained before the old one is released, so storing the value already in
    // the slot cannot drop its count to zero on the way.
    T* old = std::exchange(slot, static_cast<T*>(RetainObj(value)));
    ReleaseObj(old);
}

// Null and objects that are not Color6 pass through unchanged, so setters can hand in a raw
// property value.
Object* Interned(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    return c ? InternColor(c) : color;
}

int32_t ThreeWay(int64_t a, int64_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

int32_t CompareRefs(const Object* a, const Object* b, bool deep) {
    if (deep)
        return CompareObjects(a, b);
    if (a == b)
        return 0;
    // std::less gives a total order even for unrelated pointers, where the built-in operator does
    // not promise one. The order is only consistent while the objects live; it says nothing about
    // their contents.
    return std::less<const Object*>()(a, b) ? -1 : 1;
}

// A spot colour printed on a plate of its own: a spot of a kind other than
// the black plate, and not white.
bool IsSeparationSpot(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    SpotRecord record;
    // IsSpot fills the record, so it has to come before the test of record.kind; the short circuit
    // keeps an unfilled record from being read.
    return c && c->IsSpot(&record) && record.kind != kSpotBlackPlate && !c->IsWhite();
}

bool IsWhiteColor(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    return c && c->IsWhite();
}

uint16_t TintOf(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    // White counts as tint 0, so it can serve as the empty end of a spot ramp. Objects that are
    // not colours give 0 as well.
    return !c || c->IsWhite() ? 0 : c->GetTint();
}

int16_t InkNumberOf(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    // The number is taken from the base colour, so a tint and its full ink give the same number.
    // Without a spot base the answer is 0.
    Color6* base = c ? c->GetBaseColor() : nullptr;
    SpotRecord record;
    if (base && base->IsSpot(&record))
        return static_cast<int16_t>(record.number);
    return 0;
}

// Takes over the reference a maker handed out.
template <class T>
OPtr<T> AdoptRef(T* object) {
    // OPtr takes a reference of its own on construction, so the maker's reference is given up
    // right after. Releasing first could destroy the object before the pointer holds it.
    OPtr<T> held(object);
    if (object)
        object->Release();
    return held;
}

// A colour interned, retained for the caller (an equal shared colour when
// there is one; the candidate is then dropped).
Object* InternNew(Color6* candidate) {
    // The hold keeps the candidate alive while InternColor looks for an equal shared colour. The
    // result is retained before the hold ends, so the candidate survives when it is itself the
    // answer and is freed when another colour is.
    OPtr<Color6> hold(candidate);
    return RetainObj(InternColor(candidate));
}

// A new interned process colour of the given inks (retained for the caller).
Object* ProcessColor(const uint16_t cmyk[4]) {
    Color6* made = NewColor6();
    made->SetCMYK(cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    return InternNew(made);
}

// Retained for the caller.
Object* ProcessCopy(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    // Something that is not a Color6 has no inks to read; it is answered as it is, with a
    // reference added so that the caller releases the result in either case.
    if (!c)
        return RetainObj(color);
    uint16_t cmyk[4];
    c->GetCMYK(cmyk);
    return ProcessColor(cmyk);
}

// The colour passed through the active lens colour effects: a new process
// colour (retained for the caller), or null when nothing changes.
Object* LensAdjusted(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    if (!c || !HasColorLensEffect())
        return nullptr;
    uint16_t cmyk[4];
    c->GetCMYK(cmyk);
    uint16_t out[4];
    ApplyLensEffectsCMYK(out, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    // Equal inks mean the effects left this colour alone. Null then tells callers to keep the
    // original, which also keeps a spot colour from turning into a process colour for nothing.
    if (std::equal(out, out + 4, cmyk))
        return nullptr;
    return ProcessColor(out);
}

int32_t EpsConversionType() {
    MString* pref = GetPrefValue("EPSColorConversionType");
    // A missing preference, or text that does not start with a number, gives 0, which PairAsRgb
    // treats as no RGB output.
    return pref ? std::atoi(pref->GetString().c_str()) : 0;
}

bool IsRgbColor(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    return c && (c->GetModel() & kColorModelRGB);
}

// The EPS RGB condition of a pair of colours.
bool PairAsRgb(Object* a, Object* b) {
    // Both colours have to be RGB, because the two ends of a ramp must be written in the same
    // colour space. Both colour escapes of a template ask this same question and so agree.
    if (!GetColorExportState().epsExport || !IsRgbColor(a) || !IsRgbColor(b))
        return false;
    const int32_t type = EpsConversionType();
    return type == 1 || type == 2;
}

std::string ColorText(Object* color, bool asRgb, bool managed) {
    auto* c = ObjectCast<Color6>(color);
    if (asRgb && c) {
        uint16_t rgb[3];
        c->GetRGB(rgb);
        return FormatRgb(rgb, false);
    }
    // A missing colour prints as no ink at all.
    uint16_t cmyk[4] = {0, 0, 0, 0};
    if (c) {
        c->GetCMYK(cmyk);
        if (managed) {
            // The inks are copied first because cmyk is also where the converted values are
            // written.
            uint16_t in[4] = {cmyk[0], cmyk[1], cmyk[2], cmyk[3]};
            OutputCmyk(in, cmyk);
        }
    }
    return FormatCmyk(cmyk, false);
}

std::string Units(Fixed v) {
    return FormatInUnits(v, 0);
}

// Brings an angle into the range from 0 up to but not including 360 degrees, one turn at a time:
// -90 becomes 270, and 360 becomes 0.
Fixed NormalizedDegrees(Fixed angle) {
    const Fixed turn = 360 * kFixedOne;
    while (angle < 0)
        angle += turn;
    while (angle >= turn)
        angle -= turn;
    return angle;
}

// The direction of angle after the linear part of the matrix.
Fixed TransformedAngle(const FixedMatrix& m, Fixed angle) {
    const FixedPoint d = MtxTransformDelta(m, FixedCos(angle), FixedSin(angle));
    return FixedVectorAngle(d.x, d.y);
}

bool RotatesOrSkews(const TransformRecord& transform) {
    FixedMatrix m = transform.matrix;
    return MtxClassify(m) == kMtxKindGeneral;
}

// The matrix that turns by degrees about (cx, cy).
FixedMatrix TurnAbout(Fixed degrees, Fixed cx, Fixed cy) {
    FixedMatrix m;
    // MtxConcat leaves its product in the second argument. The centre is therefore moved to the
    // origin, the turn applied, and the result moved back; swapping the steps would turn about the
    // origin instead.
    MtxSetTranslate(m, -cx, -cy);
    FixedMatrix r;
    MtxSetRotate(r, degrees);
    MtxConcat(m, r);
    FixedMatrix back;
    MtxSetTranslate(back, cx, cy);
    MtxConcat(r, back);
    return back;
}

// Chooses which of two blended fills lends the properties that cannot be mixed. Exactly halfway
// still counts as the first fill.
bool Nearer(Fixed t) {
    return t > kFixedHalf;
}

// The colour difference of two colours (0 when either is missing).
int32_t DifferenceOf(Object* a, Object* b) {
    auto* ca = ObjectCast<Color6>(a);
    auto* cb = ObjectCast<Color6>(b);
    return ca && cb ? ColorDifference(ca, cb) : 0;
}

// Walks an outline for the radius rule.
class RadiusSink : public OutlineSink {
public:
    RadiusSink(Fixed cx, Fixed cy, bool controls) : cx_(cx), cy_(cy), controls_(controls) {}
    void MoveTo(Fixed x, Fixed y) override { Note(x, y); }
    void LineTo(Fixed x, Fixed y) override { Note(x, y); }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        // Control points can lie outside the curve they shape, so counting them can give too large
        // a radius, while leaving them out can miss a bulge between two end points. The caller
        // chooses, and MeasureRadius limits the result.
        if (controls_) {
            Note(c1x, c1y);
            Note(c2x, c2y);
        }
        Note(x, y);
    }
    void ClosePath() override {}
    double Largest() const { return largest_; }

private:
    void Note(Fixed x, Fixed y) {
        // The distance is computed in double because the squares of 16.16 coordinates would
        // overflow 32 bits.
        largest_ = std::max(largest_, std::hypot(static_cast<double>(x) - cx_, static_cast<double>(y) - cy_));
    }
    Fixed cx_, cy_;
    bool controls_;
    double largest_ = 0;
};

}  // namespace gradientfills_detail

using gradientfills_detail::ReplaceRef;

// --- Services of the family

Object* ColorAtFraction(Object* a, Object* b, Fixed t) {
    return BlendAttrCached(a, b, t);
}

// Tells whether two colours can be painted as one ramp of tints of a single ink. Two tints of the
// same spot qualify, and so does a spot with white, which acts as its tint 0. Two whites do not,
// since neither names an ink, and spots of the black plate do not either. The ink number is
// written only on success, and the pointer may be null.
bool SameInkForBlend(Object* a, Object* b, int16_t* ink) {
    auto* ca = ObjectCast<Color6>(a);
    auto* cb = ObjectCast<Color6>(b);
    if (!ca || !cb)
        return false;
    SpotRecord ra, rb;
    const bool spotA = ca->IsSpot(&ra) && !ca->IsWhite() && ra.kind != kSpotBlackPlate;
    const bool spotB = cb->IsSpot(&rb) && !cb->IsWhite() && rb.kind != kSpotBlackPlate;
    Object* inkColor = nullptr;
    if (spotA && spotB) {
        // Tints of one ink share their base colour object, so comparing the pointers is enough.
        if (ca->GetBaseColor() != cb->GetBaseColor())
            return false;
        inkColor = ca;
    } else if (spotA && cb->IsWhite()) {
        inkColor = ca;
    } else if (spotB && ca->IsWhite()) {
        inkColor = cb;
    } else {
        return false;
    }
    if (ink)
        *ink = gradientfills_detail::InkNumberOf(inkColor);
    return true;
}

std::string FormatRect(const FixedRect& rect) {
    std::string text;
    // Each number is followed by a space, including the last, so text after it in a template stays
    // separated.
    for (Fixed v : {rect.x0, rect.y0, rect.x1, rect.y1})
        text += FormatInUnits(v, 0) + " ";
    return text;
}

// One step per whole unit of distance, but no more than the colour difference divided by 256 calls
// for. A distance of 100 units with a difference of 12800 gives min(100, 50) = 50 steps. The lower
// limit of 2 matters: RadialFill::Expand divides by the step count less one.
int32_t GradientStepsByColor(Object* a, Object* b, Fixed distance) {
    const int32_t points = distance / kFixedOne;
    const int32_t byColor = gradientfills_detail::DifferenceOf(a, b) / 256;
    return std::clamp(std::min(points, byColor), 2, 256);
}

Fixed MeasureRadius(Element* figure, const FixedRect& bounds, Fixed cx, Fixed cy, bool withControlPoints,
                    const FixedMatrix* matrix) {
    // The radius is the smaller of two distances from the centre: the farthest outline point noted
    // and the farthest corner of the bounds. For a circle of radius 50 made of four cubic curves,
    // the control points lie about 57.1 away and the corners about 70.7, so counting control
    // points gives 57.1 and leaving them out gives 50.
    gradientfills_detail::RadiusSink sink(cx, cy, withControlPoints);
    figure->PathForAll(matrix, sink);
    double corners = 0;
    for (Fixed x : {bounds.x0, bounds.x1})
        for (Fixed y : {bounds.y0, bounds.y1})
            corners = std::max(corners, std::hypot(static_cast<double>(x) - cx, static_cast<double>(y) - cy));
    const double r = std::min(sink.Largest(), corners);
    // Limited to the largest 32-bit value before the cast, since corner distances can exceed the
    // range of a single coordinate.
    return static_cast<Fixed>(std::min(std::lround(r), 0x7FFFFFFFL));
}

// --- GradientFill

GradientFill::GradientFill(const GradientFill& other)
    : Procedure(other),
      color_(RetainObj(other.color_)),
      color2_(RetainObj(other.color2_)),
      flags_(other.flags_),
      xReserved_(other.xReserved_),
      extended_(other.extended_) {
    // The list is cloned rather than shared because its stops are edited in place. CloneAdjusted,
    // for one, changes the stops of its copy and must leave this fill's list as it was.
    if (other.list_)
        list_ = static_cast<MultiColorList*>(RetainObj(other.list_->Clone()));
}

GradientFill::~GradientFill() {
    ReleaseObj(color_);
    ReleaseObj(color2_);
    ReleaseObj(list_);
}

// Exchanges the pointers themselves, so each reference moves with its object and no counts change.
// The cast requires other to be a gradient fill too.
void GradientFill::SwapMembers(Object& other) {
    Procedure::SwapMembers(other);
    auto& o = static_cast<GradientFill&>(other);
    std::swap(color_, o.color_);
    std::swap(color2_, o.color2_);
    std::swap(flags_, o.flags_);
    std::swap(xReserved_, o.xReserved_);
    std::swap(list_, o.list_);
}

void GradientFill::FileColors(NoteableStream& stream) {
    for (Object** slot : {&color_, &color2_}) {
        // Reading and writing share this path, so the two colours keep one order in the file. A
        // null reference is accepted. On reading, an object of another class is released before
        // the error is raised, because the slot has not taken it over yet.
        Object* color = *slot;
        stream.ObjectRef(&color, true);
        if (stream.IsReading()) {
            if (color && !color->IsKindOf(classid::kColor6)) {
                ReleaseObj(color);
                Raise(err::kBadData);
            }
            *slot = color;
        }
    }
}

void GradientFill::FileExtension(NoteableStream& stream) {
    // The words go through signed locals because the stream files int16_t while the fields are
    // unsigned. Their order, with the list after them, is the file layout and has to stay the same
    // for reading and writing.
    int16_t words[2] = {static_cast<int16_t>(flags_), static_cast<int16_t>(xReserved_)};
    stream.Short(&words[0]);
    stream.Short(&words[1]);
    if (stream.IsReading()) {
        flags_ = static_cast<uint16_t>(words[0]);
        xReserved_ = static_cast<uint16_t>(words[1]);
    }
    stream.ObjectRefOf(&list_, true);
}

// A plain fill has no list as far as painting is concerned. Painting and editing go through here,
// while filing, comparing and copying work on list_ directly.
MultiColorList* GradientFill::GetList() const {
    return extended_ ? UsableList(list_) : nullptr;
}

// Answers the number of stops when there are at least three, else 0. A list of two stops is thus
// painted from color_ and color2_, which is why SetList and AccessColor keep those in step with
// the ends of the list.
int16_t GradientFill::ManyStopCount() const {
    MultiColorList* list = GetList();
    return list && list->GetCount() >= 3 ? list->GetCount() : 0;
}

Object* GradientFill::ColorAtPosition(Fixed position) const {
    if (ManyStopCount())
        return GetList()->ColorAt(position);
    return ColorAtFraction(color_, color2_, position);
}

void GradientFill::ResetColors() {
    ReplaceRef<Object>(color_, nullptr);
    ReplaceRef<Object>(color2_, nullptr);
    if (extended_)
        flags_ = 0;
}

// Interning makes equal colours share one object, which lets the pointer tests in WritePS and
// CloneReplacing recognise them.
void GradientFill::SetColors(Object* color, Object* color2) {
    ReplaceRef(color_, gradientfills_detail::Interned(color));
    ReplaceRef(color2_, gradientfills_detail::Interned(color2));
}

void GradientFill::SetList(MultiColorList* list) {
    // The end stops become the fill's two colours, so code that knows nothing of lists still sees
    // the right ends. A null or empty list replaces list_ but leaves both colours alone.
    Object* first = list && list->GetCount() ? list->GetColor(0) : nullptr;
    Object* last = list && list->GetCount() ? list->GetColor(static_cast<int16_t>(list->GetCount() - 1)) : nullptr;
    OPtr<Object> keepFirst(first);
    OPtr<Object> keepLast(last);
    ReplaceRef(list_, list);
    if (list && list->GetCount()) {
        ReplaceRef(color_, first);
        ReplaceRef(color2_, last);
    }
}

// Reads or writes an end colour by index: 0 and 1 both mean the first colour, 2 the second. A read
// hands out a borrowed pointer. A write interns the value, and a null slot writes null. An index
// out of range is either ignored or raised, as IgnoresBadIndex() decides.
void GradientFill::AccessColor(Object** slot, int16_t index, bool read) {
    if (index < 0 || index > 2) {
        if (IgnoresBadIndex())
            return;
        Raise(kErrBadColorIndex, kErrBadColorIndexDetail);
    }
    Object*& field = index == 2 ? color2_ : color_;
    if (read) {
        if (slot)
            *slot = field;
        return;
    }
    Object* value = gradientfills_detail::Interned(slot ? *slot : nullptr);
    ReplaceRef(field, value);
    // The matching end stop follows the field; otherwise the list would still show the old colour.
    if (MultiColorList* list = GetList())
        list->SetColor(index == 2 ? static_cast<int16_t>(list->GetCount() - 1) : 0, value);
}

void GradientFill::ReplaceColor(Object* color, Object* replacement) {
    if (MultiColorList* list = GetList()) {
        Object* value = gradientfills_detail::Interned(replacement);
        // Matching is by pointer, so a merely equal but separate colour object is left alone. The
        // same colour may sit at several stops, hence no early exit.
        for (int16_t i = 0; i < list->GetCount(); ++i)
            if (list->GetColor(i) == color)
                list->SetColor(i, value);
        return;
    }
    // The two tests are independent: a fill with the same colour at both ends gets both replaced.
    if (color_ == color)
        AccessColor(&replacement, 0, false);
    if (color2_ == color)
        AccessColor(&replacement, 2, false);
}

// The objects are borrowed from the fill; a caller that keeps one must retain it.
Object* GradientFill::GetObjectProp(MName* name, int32_t) {
    if (name == PropName(Prop::kColor))
        return color_;
    if (name == PropName(Prop::kColor2))
        return color2_;
    if (extended_ && name == PropName(Prop::kColorList))
        return list_;
    return nullptr;
}

void GradientFill::SetObjectProp(MName* name, int32_t, Object* value) {
    if (name == PropName(Prop::kColor)) {
        AccessColor(&value, 0, false);
    } else if (name == PropName(Prop::kColor2)) {
        AccessColor(&value, 2, false);
    } else if (extended_ && name == PropName(Prop::kColorList)) {
        auto* list = ObjectCast<MultiColorList>(value);
        // Null clears the list. An object of another class is ignored and leaves the present list
        // in place.
        if (list || !value)
            SetList(list);
    }
}

// Sets the flags when given a pointer, and answers the flags now in force either way. A plain fill
// has no flags: it ignores the new value and answers 0.
uint16_t GradientFill::AccessFlags(const uint16_t* flags) {
    if (!extended_)
        return 0;
    if (flags)
        flags_ = *flags;
    return flags_;
}

bool GradientFill::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    auto uses = [&](Object* c) {
        auto* m = ObjectCast<MpObject>(c);
        return m && m->UsesColor(color, flags, redraw, docMan);
    };
    const bool radial = IsKindOf(classid::kRadialFill);
    if (extended_) {
        MultiColorList* list = UsableList(list_);
        const bool inList = list && list->UsesColor(color, flags, redraw, docMan);
        return radial ? (uses(color_) || uses(color2_) || inList) : inList;
    }
    return uses(color_) || uses(color2_);
}

void GradientFill::CollectPSUsage(PSEmitter* emitter, FixedRect*, int32_t withResources) {
    if (!emitter)
        return;
    emitter->NoteColor(color_);
    emitter->NoteColor(color2_);
    // Only the inner stops are added here, since the end colours were noted above: three stops add
    // just stop 1.
    if (int16_t n = ManyStopCount())
        for (int16_t i = 1; i + 1 < n; ++i)
            emitter->NoteColor(GetList()->GetColor(i));
    if (withResources)
        emitter->NeedResource(static_cast<uint16_t>(kPSGradientProcSet));
}

Object* GradientFill::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    OPtr<Object> c1(CloneIfAttributed(color_, target, block, container, docMan));
    OPtr<Object> c2(CloneIfAttributed(color2_, target, block, container, docMan));
    OPtr<MultiColorList> list(list_ ? list_->Duplicate(target, block, container, docMan) : nullptr);
    // Comparing pointers shows whether the target needed copies of its own. If not, the fill
    // itself is interned instead of a clone.
    if (c1.get() == color_ && c2.get() == color2_ && list.get() == list_)
        return InternProcedure(this);
    NewGuard<GradientFill> copy(static_cast<GradientFill*>(Clone()));
    ReplaceRef(copy->color_, c1.get());
    ReplaceRef(copy->color2_, c2.get());
    // SetList comes after the colours because it also replaces them with the ends of the new list.
    if (list.get() != list_)
        copy->SetList(list.get());
    return InternOrDrop(copy.Hand());
}

Object* GradientFill::GetColorAt(Fixed x, Fixed y, Fixed, Fixed, Element* figure) {
    if (!figure)
        return nullptr;
    return ColorAtPosition(FractionAt(x, y, figure));
}

Procedure* GradientFill::CloneAdjusted() {
    using gradientfills_detail::LensAdjusted;
    if (!HasColorLensEffect())
        return nullptr;
    NewGuard<GradientFill> copy(static_cast<GradientFill*>(Clone()));
    bool changed = false;
    // The list belongs to the clone, so setting its stops does not reach this fill. Each adjusted
    // colour is held by an OPtr until the list or field has taken its own reference.
    if (MultiColorList* list = copy->GetList()) {
        for (int16_t i = 0; i < list->GetCount(); ++i) {
            OPtr<Object> adjusted = gradientfills_detail::AdoptRef(LensAdjusted(list->GetColor(i)));
            if (adjusted) {
                list->SetColor(i, adjusted.get());
                changed = true;
            }
        }
    } else {
        OPtr<Object> a = gradientfills_detail::AdoptRef(LensAdjusted(color_));
        OPtr<Object> b = gradientfills_detail::AdoptRef(LensAdjusted(color2_));
        if (a)
            ReplaceRef(copy->color_, a.get());
        if (b)
            ReplaceRef(copy->color2_, b.get());
        changed = a || b;
    }
    if (!changed)
        return nullptr;
    // InternOrDrop gives no reference to the caller, so one is added here. A non-null answer
    // therefore has to be released by whoever asked for it.
    Procedure* shared = InternOrDrop(copy.Hand());
    RetainObj(shared);
    return shared;
}

int32_t GradientFill::CompareColors(const GradientFill& other, bool deep) const {
    if (int32_t c = gradientfills_detail::CompareRefs(color_, other.color_, deep))
        return c;
    return gradientfills_detail::CompareRefs(color2_, other.color2_, deep);
}

int32_t GradientFill::CompareExtension(const GradientFill& other, bool deep) const {
    // The flags are ordered as signed words: 0x8000 reads as -32768 and sorts before 0.
    if (int32_t c = gradientfills_detail::ThreeWay(static_cast<int16_t>(flags_), static_cast<int16_t>(other.flags_)))
        return c;
    return CompareColorLists(list_, other.list_, deep);
}

// Blends the two ends and, when both fills have one, their lists. It serves three uses: a check
// alone, a measure of the difference, and filling result. Callers run it first with a null result,
// so that an impossible blend raises before a new fill is made.
void GradientFill::InterpolateColors(const GradientFill& other, Fixed t, int32_t checkOnly, int16_t* difference,
                                     GradientFill* result) const {
    int16_t d1 = 0, d2 = 0, d3 = 0;
    OPtr<Object> c1(InterpolateAttr(color_, other.color_, t, checkOnly, &d1));
    OPtr<Object> c2(InterpolateAttr(color2_, other.color2_, t, checkOnly, &d2));
    MultiColorList* mine = GetList();
    MultiColorList* theirs = other.GetList();
    OPtr<Object> list;
    if (mine && theirs) {
        list = mine->Interpolate(theirs, t, checkOnly, &d3);
    } else if (mine || theirs) {
        // Only a list of two stops pairs with a plain two-colour fill.
        if ((mine ? mine : theirs)->GetCount() != 2)
            Raise(kErrCannotBlend);
    }
    // The largest of the three measures is reported. Held in int16_t, a measure of 40000 reads as
    // -25536 and would lose to 5 in a signed comparison, hence the casts.
    if (difference)
        // Measures are unsigned 16-bit values.
        *difference = static_cast<int16_t>(
            std::max({static_cast<uint16_t>(d1), static_cast<uint16_t>(d2), static_cast<uint16_t>(d3)}));
    if (checkOnly || !result)
        return;
    // The colours are set first because SetList then overwrites them with the ends of the blended
    // list. A plain result takes just the two colours.
    result->SetColors(c1.get(), c2.get());
    if (list && result->extended_)
        result->SetList(static_cast<MultiColorList*>(list.get()));
}

void GradientFill::ReplaceListFrom(GradientFill& copy, Procedure* oldProc, Procedure* newProc) const {
    auto* o = AsGradientFill(oldProc);
    auto* n = AsGradientFill(newProc);
    if (!extended_ || !o || !n)
        return;
    // The list is replaced only where this fill's list equals the old one by content. The clone
    // keeps the copy from sharing an editable list with newProc.
    if (CompareColorLists(list_, o->list_, true) == 0) {
        OPtr<MultiColorList> list(n->list_ ? static_cast<MultiColorList*>(n->list_->Clone()) : nullptr);
        copy.SetList(list.get());
    }
}

void GradientFill::WriteTemplateFor(PSEmitter* emitter, int32_t number, const GradientPSRecord& record) {
    // The emitter calls Escape for the value characters of the template. The record is captured by
    // reference and WritePairPS changes it between templates, so it must hold the right values at
    // the moment of this call.
    emitter->WriteTemplate(number, [this, &record](char c) { return Escape(c, record); });
}

// Writes one ramp between two colours, taking the first case that fits: a solid, a tint ramp of
// one ink, separate ramps for spots, a ramp of a single plate, or a process ramp. The order
// matters, since a pair with one common ink would also pass the test for separate spots. The
// record comes in with its geometry set; its colour members are filled here.
void GradientFill::WritePairPS(PSEmitter* emitter, Object* colorA, Object* colorB, GradientPSRecord& record,
                               const Templates& templates, bool solidWhenSame) {
    using namespace gradientfills_detail;
    // Under a colour-changing lens both colours print as lensed process colours.
    // The emitter's current colour takes the colour as it is: the emitter
    // passes it through the lens itself.
    Object* currentColor = colorA;
    OPtr<Object> lensA, lensB;
    if (HasColorLensEffect()) {
        // Remembered before colorA changes. Giving both ends the same adjusted object keeps the
        // pointer comparison for a solid further down valid.
        const bool same = colorA == colorB;
        lensA = AdoptRef(LensAdjusted(colorA));
        if (lensA)
            colorA = lensA.get();
        if (same) {
            colorB = colorA;
        } else {
            lensB = AdoptRef(LensAdjusted(colorB));
            if (lensB)
                colorB = lensB.get();
        }
    }
    const int32_t flags = emitter->GetFlags();
    auto canOverprint = [](Object* c) {
        auto* color = ObjectCast<Color6>(c);
        return !color || color->CanOverprint();
    };
    // Overprinting needs the consent of both the fill and its first colour; something that is not
    // a Color6 does not object.
    uint8_t overprint = Overprints() && canOverprint(colorA) ? 1 : 0;
    emitter->SetState(kPSOverprint, &overprint);
    emitter->SetState(kPSColor, &currentColor);
    if (colorA == colorB && solidWhenSame) {
        emitter->WriteTemplate(kPSGradientSolid);
        return;
    }
    record.colorA = colorA;
    record.colorB = colorB;
    record.managed = (flags & kPSOutputCmyk) != 0;
    const bool sepA = IsSeparationSpot(colorA);
    const bool sepB = IsSeparationSpot(colorB);
    int16_t ink = 0;
    // A spot tint ramp paints its tints in the colour in force, which is
    // set to the ink itself first: the ramp then reaches the ink's own
    // plate (its colorant), or its process equivalent where spots print as
    // process, instead of painting grey.
    auto setInk = [emitter](Object* spot) {
        auto* c = ObjectCast<Color6>(spot);
        Object* ink = c && c->GetBaseColor() ? static_cast<Object*>(c->GetBaseColor()) : spot;
        emitter->SetState(kPSColor, &ink);
    };
    if (!(flags & kPSNeverSeparate) && SameInkForBlend(colorA, colorB, &ink)) {
        record.valueA = TintOf(colorA);
        record.valueB = TintOf(colorB);
        record.ink = ink;
        // White has no ink of its own, so the other end supplies it. SameInkForBlend has already
        // ruled out two whites.
        setInk(IsWhiteColor(colorA) ? colorB : colorA);
        WriteTemplateFor(emitter, templates.spot, record);
        return;
    }
    // Reached when the colours do not share an ink and at least one is a spot, in separated or EPS
    // output. The spots are painted as ramps of their own over whatever process part remains.
    if (!(flags & kPSNeverSeparate) && (flags & (kPSSeparate | kPSEps)) && (sepA || sepB)) {
        // EPS output carries both forms as a PostScript conditional: the process ramp in the first
        // procedure, the separate ramps in the second, and the test before them picks one when the
        // file is printed. The process ramp is written first, while the record still holds the
        // original colours. A return between the braces would leave the conditional open.
        const bool alternative = (flags & kPSEps) != 0;
        if (alternative) {
            emitter->Write("iwiscomposite spotascmyk or { ");
            WriteTemplateFor(emitter, templates.process, record);
            emitter->Write("} { ");
        }
        const uint16_t none[4] = {0, 0, 0, 0};
        OPtr<Object> white = AdoptRef(ProcessColor(none));
        // With one spot and one process colour, the process part is a ramp in which white stands
        // in for the spot end. For a spot at A and cyan at B, it runs from white to cyan, and the
        // spot then fades from its tint to 0 on top. With two spots there is no process part.
        if (!sepA || !sepB) {
            record.colorA = sepA ? white.get() : colorA;
            record.colorB = sepA ? colorB : white.get();
            WriteTemplateFor(emitter, templates.process, record);
        }
        auto spotRamp = [&](Object* spot, bool atA) {
            // The ink must be the current colour before the ramp, since the template paints tints
            // of whatever colour is in force.
            setInk(spot);
            record.colorA = atA ? spot : white.get();
            record.colorB = atA ? white.get() : spot;
            record.valueA = atA ? TintOf(spot) : 0;
            record.valueB = atA ? 0 : TintOf(spot);
            record.ink = InkNumberOf(spot);
            WriteTemplateFor(emitter, templates.spot, record);
        };
        uint8_t on = 1;
        // The first spot is forced to overprint only when a process ramp lies beneath it, which it
        // would otherwise knock out. With two spots it is the bottom layer and keeps the overprint
        // state set earlier; the second spot then overprints it.
        if (sepA) {
            if (!sepB)
                emitter->SetState(kPSOverprint, &on);
            spotRamp(colorA, true);
        }
        if (sepB) {
            emitter->SetState(kPSOverprint, &on);
            spotRamp(colorB, false);
        }
        if (alternative)
            emitter->Write("} ifelse ");
        return;
    }
    if (flags & kPSSixInks) {
        int16_t plate = -1;
        // GetPageDims fills plate, so the range test comes after it. The range 0 to 5 also guards
        // the indexing of the six-element arrays below; without a valid plate both amounts are 0.
        const bool hasPlate = emitter->GetPageDims(&plate) && plate >= 0 && plate <= 5;
        uint16_t sixA[6] = {0, 0, 0, 0, 0, 0}, sixB[6] = {0, 0, 0, 0, 0, 0};
        if (auto* a = ObjectCast<Color6>(colorA))
            a->GetSixInks(sixA);
        if (auto* b = ObjectCast<Color6>(colorB))
            b->GetSixInks(sixB);
        record.valueA = hasPlate ? sixA[plate] : 0;
        record.valueB = hasPlate ? sixB[plate] : 0;
        if (!templates.radial)
            record.ink = hasPlate ? plate : 4;
        WriteTemplateFor(emitter, templates.plate, record);
        return;
    }
    WriteTemplateFor(emitter, templates.process, record);
}

// --- Expansion helpers

Element* MakeExpansionBase(Element* element, OPtr<Group>* contents) {
    // Makes the element an expansion is built on: a clone without its fill. The attribute list is
    // cloned too, so removing the fill does not touch the original element. The caller must give
    // the result either a new fill or the contents group, which is not attached here.
    NewGuard<Element> base(static_cast<Element*>(element->Clone()));
    if (PropLst* list = element->GetAttrList()) {
        OPtr<PropLst> copy(static_cast<PropLst*>(list->Clone()));
        base->SetAttrList(copy.get());
    }
    base->RemoveAttr(PropKey(Key::kFill));
    auto* existing = ObjectCast<Group>(base->GetAttr(PropKey(Key::kContents)));
    // Contents already in the element are kept by cloning their group, and the expansion adds its
    // pieces to that clone. Without any, a new group is started.
    if (existing) {
        *contents = static_cast<Group*>(existing->Clone());
    } else {
        *contents = NewGroup();
    }
    return base.Hand();
}

// --- TaperedFill

void TaperedFill::SwapMembers(Object& other) {
    GradientFill::SwapMembers(other);
    auto& o = static_cast<TaperedFill&>(other);
    std::swap(angle_, o.angle_);
    std::swap(taper_, o.taper_);
    std::swap(reserved_, o.reserved_);
}

void TaperedFill::FileFields(NoteableStream& stream) {
    FileColors(stream);
    stream.Long(&angle_);
    int16_t words[2] = {taper_, static_cast<int16_t>(reserved_)};
    stream.Short(&words[0]);
    stream.Short(&words[1]);
    if (stream.IsReading()) {
        taper_ = words[0];
        reserved_ = static_cast<uint16_t>(words[1]);
    }
}

// The extension is filed after the complete plain part, so the two classes share the same leading
// layout.
void TaperedFillX::FileFields(NoteableStream& stream) {
    TaperedFill::FileFields(stream);
    FileExtension(stream);
}

void TaperedFill::Reset() {
    ResetColors();
    // At 270 degrees the turn in WritePS (270 less the angle) is zero, so the default ramp is
    // written unrotated.
    angle_ = 270 * kFixedOne;
    taper_ = 1;
}

void TaperedFill::Init(Object* color, Object* color2, Fixed angle, int16_t rampKind) {
    // Everything goes back to the defaults first, colours included; Interpolate therefore has to
    // call Init before it fills in the blended colours. The angle is rounded to whole degrees here
    // and in SetIntProp, but Transformed stores its angle unrounded.
    Reset();
    SetColors(color, color2);
    angle_ = FixedRoundWhole(angle);
    taper_ = rampKind;
}

void TaperedFill::InitProcess(Object* color, Object* color2, Fixed angle, int16_t rampKind) {
    // The converted copies are held here until Init has taken references of its own.
    OPtr<Object> a = gradientfills_detail::AdoptRef(gradientfills_detail::ProcessCopy(color));
    OPtr<Object> b = gradientfills_detail::AdoptRef(gradientfills_detail::ProcessCopy(color2));
    Init(a.get(), b.get(), angle, rampKind);
}

int32_t TaperedFill::GetIntProp(MName* name, int32_t) {
    return name == PropName(Prop::kAngle) ? angle_ : 0;
}

void TaperedFill::SetIntProp(MName* name, int32_t, int32_t value) {
    if (name == PropName(Prop::kAngle))
        angle_ = FixedRoundWhole(value);
}

int16_t TaperedFill::GetShortProp(MName* name, int32_t) {
    if (name == PropName(Prop::kProcType))
        return 6;
    if (name == PropName(Prop::kTaper))
        return taper_;
    if (name == PropName(Prop::kOverprint))
        return static_cast<int16_t>(flags_ & 1);
    return 0;
}

void TaperedFill::SetShortProp(MName* name, int32_t, int16_t value) {
    if (name == PropName(Prop::kTaper))
        taper_ = value;
    else if (IsExtended() && name == PropName(Prop::kOverprint))
        flags_ = static_cast<uint16_t>(value ? (flags_ | 1) : (flags_ & ~1));
}

int32_t TaperedFill::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    using gradientfills_detail::ThreeWay;
    // The base part decides first, then the fields in a fixed order; the first difference is the
    // answer. The cast takes other to be a fill of the same class.
    if (int32_t c = Procedure::CompareFields(other, deep, ignoreWidth))
        return c;
    const auto& o = static_cast<const TaperedFill&>(*other);
    if (int32_t c = CompareColors(o, deep))
        return c;
    if (int32_t c = ThreeWay(angle_, o.angle_))
        return c;
    if (int32_t c = ThreeWay(taper_, o.taper_))
        return c;
    return IsExtended() ? CompareExtension(o, deep) : 0;
}

Object* TaperedFill::Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) {
    if (other == this)
        return Procedure::Interpolate(other, t, checkOnly, difference);
    auto* o = ObjectCast<TaperedFill>(other);
    if (!o)
        Raise(kErrCannotBlend);
    // Run without a result to measure the difference and to raise if the lists cannot be paired,
    // before anything is created.
    InterpolateColors(*o, t, checkOnly, difference, nullptr);
    if (checkOnly)
        return nullptr;
    const TaperedFill* nearer = gradientfills_detail::Nearer(t) ? o : this;
    NewGuard<TaperedFill> result(nearer->IsExtended() ? NewTaperedFillX() : NewTaperedFill());
    // The angle is mixed as a plain number and does not take the shorter way round: halfway
    // between 350 and 10 degrees it is 350 + 0.5 * (-340) = 180.
    const Fixed angle = gradientfills_detail::NormalizedDegrees(angle_ + FixedMul(t, o->angle_ - angle_));
    result->Init(nullptr, nullptr, angle, taper_);
    InterpolateColors(*o, t, 0, nullptr, result.get());
    if (result->IsExtended())
        result->SetShortProp(PropName(Prop::kOverprint), 0, static_cast<int16_t>(nearer->flags_ & 1));
    return result.Hand();
}

// Carries a change from oldProc to newProc over to this fill, field by field: a field that equals
// the old value takes the new one, and the others keep their own. With this angle 90, old 90 and
// new 45, the copy gets 45, while a differing taper stays. If either procedure is not a linear
// fill, the answer is an unchanged copy.
Procedure* TaperedFill::CloneReplacing(Procedure* oldProc, Procedure* newProc) {
    NewGuard<TaperedFill> copy(static_cast<TaperedFill*>(Clone()));
    auto* o = ObjectCast<TaperedFill>(oldProc);
    auto* n = ObjectCast<TaperedFill>(newProc);
    if (o && n) {
        if (color_ == o->color_)
            ReplaceRef(copy->color_, n->color_);
        if (color2_ == o->color2_)
            ReplaceRef(copy->color2_, n->color2_);
        if (angle_ == o->angle_)
            copy->angle_ = n->angle_;
        if (taper_ == o->taper_)
            copy->taper_ = n->taper_;
        ReplaceListFrom(*copy, oldProc, newProc);
    }
    return copy.Hand();
}

MName* TaperedFill::ColorPropName(Fixed u, Fixed v) {
    // Projects the point, taken from the middle of the unit square, onto the ramp's direction. At
    // angle 0 the point u = 0.25 gives -0.25 and names the first colour; u = 0.75 gives 0.25 and
    // names the second.
    const Fixed s = FixedMul(FixedSin(angle_), v - kFixedHalf) + FixedMul(FixedCos(angle_), u - kFixedHalf);
    return s < 0 ? PropName(Prop::kColor) : PropName(Prop::kColor2);
}

// Answers this fill itself when the direction does not change, so the caller must not treat the
// result as a new object in every case.
Procedure* TaperedFill::Transformed(const TransformRecord& transform) {
    if (!gradientfills_detail::RotatesOrSkews(transform))
        return this;
    const Fixed angle =
        gradientfills_detail::NormalizedDegrees(gradientfills_detail::TransformedAngle(transform.matrix, angle_));
    if (angle == angle_)
        return this;
    NewGuard<TaperedFill> copy(static_cast<TaperedFill*>(Clone()));
    copy->angle_ = angle;
    return copy.Hand();
}

// Bounds of the figure after turning it about the centre of its upright bounds. The box is in the
// turned frame, not on the page; turned by the negative ramp angle, its x axis runs along the
// ramp. Anyone placing something by this box has to turn it back about the same centre.
FixedRect TaperedFill::RotatedBounds(Element* figure, Fixed degrees, FixedPoint* center) {
    FixedRect bounds;
    figure->GetBBoxXformed(false, nullptr, &bounds);
    FixedPoint c;
    FixedRectCenter(bounds, c);
    if (center)
        *center = c;
    const FixedMatrix turn = gradientfills_detail::TurnAbout(degrees, c.x, c.y);
    FixedRect turned;
    figure->GetBBoxXformed(false, &turn, &turned);
    return turned;
}

Fixed TaperedFill::FractionAt(Fixed x, Fixed y, Element* figure) {
    if (!figure)
        return 0;
    FixedPoint c;
    const FixedRect turned = RotatedBounds(figure, -angle_, &c);
    const FixedMatrix turn = gradientfills_detail::TurnAbout(-angle_, c.x, c.y);
    // The point gets the same turn as the figure, after which its x alone gives the position. In a
    // box from x = 100 to 300, a turned x of 150 gives 50 / 200 = 0.25, or 16384. Points outside
    // the box are limited to 0 or 1, and a box without width gives 0.
    const FixedPoint p = MtxTransformPoint(turn, x, y);
    const int64_t width = static_cast<int64_t>(turned.x1) - turned.x0;
    if (width <= 0)
        return 0;
    // Worked out in 64 bits, since shifting a coordinate difference left by 16 would overflow 32.
    const int64_t f = ((static_cast<int64_t>(p.x) - turned.x0) << 16) / width;
    return static_cast<Fixed>(std::clamp<int64_t>(f, 0, kFixedOne));
}

void TaperedFill::Draw(DrawInfo& request, const FigureShape& shape) {
    if (!shape.element)
        return;
    FixedPoint c;
    const FixedRect box = RotatedBounds(shape.element, -angle_, &c);
    DrawLinearGradient(request, shape, color_, color2_, box, angle_, taper_, c.x, c.y, GetList());
}

std::string TaperedFill::Escape(char c, const GradientPSRecord& r) {
    using namespace gradientfills_detail;
    switch (c) {
    case '0': {
        std::string text;
        // The ramp procedure is copied into the template as text. Trailing line ends are cut so
        // that it sits inside a line, and the text is limited to 259 characters.
        RunPostResource(text, (r.rampKind & 0xFF) == 2 ? kPSLogRampProc : kPSLinearRampProc);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text.substr(0, 259);
    }
    case '1':
        return FormatRect(r.rect);
    case '2':
        // Undoes the turn of 270 degrees less the angle under which WritePS measured the
        // rectangle.
        return Units(r.angle - 270 * kFixedOne);
    case '3':
        return Units(r.center.x) + " " + Units(r.center.y);
    case '4':
        return std::to_string(r.ink);
    case '5':
        // The linear spot and plate templates take the complement of the amount, so a value of
        // 16384 is written as the fraction for 49151. The radial templates take the amount as it
        // is.
        return FractionToText(static_cast<uint16_t>(65535 - r.valueA));
    case '6':
        return FractionToText(static_cast<uint16_t>(65535 - r.valueB));
    case '7':
        return ColorText(r.colorA, PairAsRgb(r.colorA, r.colorB), r.managed);
    case '8':
        return ColorText(r.colorB, PairAsRgb(r.colorA, r.colorB), r.managed);
    default:
        return std::string();
    }
}

void TaperedFill::WritePS(PSEmitter* emitter, Element* figure, bool keepPath) {
    using gradientfills_detail::kQuarterPoint;
    if (!emitter || !figure)
        return;
    GradientPSRecord record;
    record.angle = angle_;
    record.rampKind = static_cast<int16_t>(taper_ & 0xFF);
    // After this turn the ramp runs straight down: its start lies at y1 and its end at y0. The
    // same call stores the centre of the turn in the record for the templates.
    const FixedRect rect = RotatedBounds(figure, 270 * kFixedOne - angle_, &record.center);
    const Templates templates{kPSLinearSpotRamp, kPSLinearProcessRamp, kPSLinearPlateRamp, false};
    bool painted = false;
    auto pair = [&](Object* a, Object* b, Fixed p0, Fixed p1, bool band, bool solidWhenSame) {
        record.rect = rect;
        if (band) {
            const Fixed h = rect.y1 - rect.y0;
            // Positions count down from the top edge. With y from 0 to 200 and stops at 0.25 and
            // 0.5, the band covers 100 to 150 and is widened to 99.75 to 150.25, so that it
            // overlaps its neighbours.
            record.rect.y0 = rect.y1 - FixedMul(h, p1) - kQuarterPoint;
            record.rect.y1 = rect.y1 - FixedMul(h, p0) + kQuarterPoint;
        }
        if (a == b && solidWhenSame) {
            uint8_t overprint = Overprints() ? 1 : 0;
            emitter->SetState(kPSOverprint, &overprint);
            emitter->SetState(kPSColor, &a);
            emitter->WriteTemplate(keepPath ? kPSGradientSolid + 1 : kPSGradientSolid);
            painted = true;
            return;
        }
        WritePairPS(emitter, a, b, record, templates, false);
    };
    if (int16_t n = ManyStopCount()) {
        MultiColorList* list = GetList();
        // Equal neighbouring stops are still written as a ramp. The solid template takes no
        // rectangle from the record and so could not keep to one band.
        for (int16_t g = 0; g + 1 < n; ++g)
            pair(list->GetColor(g), list->GetColor(static_cast<int16_t>(g + 1)), list->GetPosition(g),
                 list->GetPosition(static_cast<int16_t>(g + 1)), true, false);
    } else {
        pair(color_, color2_, 0, kFixedOne, IsExtended(), true);
    }
    // The emitter's notion of the current state is dropped after the ramps, and overprint is then
    // turned off so that what follows does not inherit it.
    emitter->InvalidateState();
    uint8_t off = 0;
    emitter->SetState(kPSOverprint, &off);
    // The ramps paint inside a saved state and leave the path; end it unless
    // another painting follows.
    if (!painted && !keepPath)
        emitter->WriteTemplate(29);
}

Element* TaperedFill::Expand(Element* element, Element** outParent, Fixed addedAngle, bool force) {
    // Only extended fills are broken down here; a plain one, or a missing element, is left to the
    // base class.
    if (!IsExtended() || !element)
        return Procedure::Expand(element, outParent, addedAngle, force);
    if (outParent)
        *outParent = static_cast<Element*>(element->GetParent());
    OPtr<Group> contents;
    NewGuard<Element> base(MakeExpansionBase(element, &contents));
    // Makes the plain linear fill for one pair of colours. A pair that cannot blend directly is
    // turned into process colours first, so that the simpler fill can still paint it.
    auto plainFill = [this](Object* a, Object* b) {
        NewGuard<TaperedFill> fill(NewTaperedFill());
        auto* ca = ObjectCast<Color6>(a);
        auto* cb = ObjectCast<Color6>(b);
        if (!ca || !cb || ca->CanBlendWith(cb, true))
            fill->Init(a, b, angle_, taper_);
        else
            fill->InitProcess(a, b, angle_, taper_);
        return static_cast<TaperedFill*>(InternOrDrop(fill.Hand()));
    };
    MultiColorList* list = GetList();
    // With fewer than three stops a single plain fill says the same thing, so the shape stays
    // whole unless the caller insists on pieces.
    if (!ManyStopCount() && !force) {
        base->SetAttr(PropKey(Key::kFill), plainFill(color_, color2_));
        return base.Hand();
    }
    using gradientfills_detail::kQuarterPoint;
    const Fixed n = gradientfills_detail::NormalizedDegrees(angle_ + addedAngle);
    FixedPoint c;
    // The bands are laid out as upright rectangles in the turned frame, where the ramp runs along
    // x, and each is then turned back about the same centre.
    const FixedRect r = RotatedBounds(element, -n, &c);
    const FixedMatrix back = gradientfills_detail::TurnAbout(n, c.x, c.y);
    const int16_t count = list ? list->GetCount() : 2;
    for (int16_t g = 0; g + 1 < count; ++g) {
        const Fixed p0 = list ? list->GetPosition(g) : 0;
        const Fixed p1 = list ? list->GetPosition(static_cast<int16_t>(g + 1)) : kFixedOne;
        Object* a = list ? list->GetColor(g) : color_;
        Object* b = list ? list->GetColor(static_cast<int16_t>(g + 1)) : color2_;
        const Fixed w = r.x1 - r.x0;
        // With a box 200 wide, stops at 0.25 and 0.5 give a band from 50 to 100 past the left
        // edge, widened by a quarter on every side. The overlap hides seams between bands, and the
        // margin covers the rounding of the turn.
        const FixedRect band{r.x0 + FixedMul(p0, w) - kQuarterPoint, r.y0 - kQuarterPoint,
                             r.x0 + FixedMul(p1, w) + kQuarterPoint, r.y1 + kQuarterPoint};
        OPtr<RectFigure> piece(NewRectFigure(plainFill(a, b), nullptr, 0, 0, band, nullptr));
        TransformRecord turn;
        turn.matrix = back;
        piece->Transform(turn, kPartWhole, 0);
        contents->InsertElem(piece.get(), 0);
    }
    base->SetAttr(PropKey(Key::kContents), contents.get());
    return base.Hand();
}

// --- RadialFill

void RadialFill::SwapMembers(Object& other) {
    GradientFill::SwapMembers(other);
    auto& o = static_cast<RadialFill&>(other);
    std::swap(centerX_, o.centerX_);
    std::swap(centerY_, o.centerY_);
    std::swap(taper_, o.taper_);
    std::swap(radMode_, o.radMode_);
}

void RadialFill::FileFields(NoteableStream& stream) {
    FileColors(stream);
    stream.Long(&centerX_);
    stream.Long(&centerY_);
    stream.Short(&taper_);
    stream.Short(&radMode_);
}

void RadialFillX::FileFields(NoteableStream& stream) {
    RadialFill::FileFields(stream);
    FileExtension(stream);
}

void RadialFill::Reset() {
    ResetColors();
    // With radMode_ 0 the stored centre is not used: the ramp is centred on the figure's bounds,
    // and the properties report one half for both coordinates.
    centerX_ = centerY_ = 0;
    taper_ = 0;
    radMode_ = 0;
}

void RadialFill::Init(Object* color, Object* color2, int16_t rampKind, Fixed centerX, Fixed centerY,
                      int16_t radialMode) {
    Reset();
    SetColors(color, color2);
    taper_ = rampKind;
    centerX_ = centerX;
    centerY_ = centerY;
    radMode_ = radialMode;
}

void RadialFill::InitProcess(Object* color, Object* color2, int16_t rampKind, Fixed centerX, Fixed centerY,
                             int16_t radialMode) {
    OPtr<Object> a = gradientfills_detail::AdoptRef(gradientfills_detail::ProcessCopy(color));
    OPtr<Object> b = gradientfills_detail::AdoptRef(gradientfills_detail::ProcessCopy(color2));
    Init(a.get(), b.get(), rampKind, centerX, centerY, radialMode);
}

int32_t RadialFill::GetIntProp(MName* name, int32_t) {
    if (name == PropName(Prop::kCenterX))
        return radMode_ ? centerX_ : kFixedHalf;
    if (name == PropName(Prop::kCenterY))
        return radMode_ ? centerY_ : kFixedHalf;
    return 0;
}

void RadialFill::SetIntProp(MName* name, int32_t, int32_t value) {
    if (name == PropName(Prop::kCenterX)) {
        // Setting either coordinate switches to the stored centre, so from then on both stored
        // coordinates count.
        centerX_ = value;
        radMode_ = 1;
    } else if (name == PropName(Prop::kCenterY)) {
        centerY_ = value;
        radMode_ = 1;
    }
}

int16_t RadialFill::GetShortProp(MName* name, int32_t) {
    if (name == PropName(Prop::kProcType))
        return 5;
    if (name == PropName(Prop::kTaper))
        return taper_;
    if (name == PropName(Prop::kRadMode))
        return radMode_;
    if (name == PropName(Prop::kOverprint))
        return static_cast<int16_t>(flags_ & 1);
    return 0;
}

void RadialFill::SetShortProp(MName* name, int32_t, int16_t value) {
    if (name == PropName(Prop::kTaper))
        taper_ = value;
    else if (name == PropName(Prop::kRadMode))
        radMode_ = value;
    else if (IsExtended() && name == PropName(Prop::kOverprint))
        flags_ = static_cast<uint16_t>(value ? (flags_ | 1) : (flags_ & ~1));
}

int32_t RadialFill::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    using gradientfills_detail::ThreeWay;
    if (int32_t c = Procedure::CompareFields(other, deep, ignoreWidth))
        return c;
    const auto& o = static_cast<const RadialFill&>(*other);
    if (int32_t c = CompareColors(o, deep))
        return c;
    if (int32_t c = ThreeWay(centerX_, o.centerX_))
        return c;
    if (int32_t c = ThreeWay(centerY_, o.centerY_))
        return c;
    if (int32_t c = ThreeWay(taper_, o.taper_))
        return c;
    if (int32_t c = ThreeWay(radMode_, o.radMode_))
        return c;
    return IsExtended() ? CompareExtension(o, deep) : 0;
}

void RadialFill::InterpolateRadial(const RadialFill& other, Fixed t, int32_t checkOnly, int16_t* difference,
                                   RadialFill* result) const {
    // Measures and checks first. Init then resets the result, colours included, which is why the
    // colours are filled by a second call after it.
    InterpolateColors(other, t, checkOnly, difference, nullptr);
    if (checkOnly || !result)
        return;
    const RadialFill& nearer = gradientfills_detail::Nearer(t) ? other : *this;
    // The centre is mixed linearly, while the ramp kind and centre mode, which have no values in
    // between, come from the nearer fill.
    result->Init(nullptr, nullptr, nearer.taper_, centerX_ + FixedMul(t, other.centerX_ - centerX_),
                 centerY_ + FixedMul(t, other.centerY_ - centerY_), nearer.radMode_);
    InterpolateColors(other, t, 0, nullptr, result);
    if (result->IsExtended())
        result->SetShortProp(PropName(Prop::kOverprint), 0, static_cast<int16_t>(nearer.flags_ & 1));
}

Object* RadialFill::Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) {
    if (other == this)
        return Procedure::Interpolate(other, t, checkOnly, difference);
    auto* o = ObjectCast<RadialFill>(other);
    // The classes must match exactly: a plain radial fill does not blend with an extended one,
    // although the linear fills allow that mix.
    if (!o || o->GetClassId() != GetClassId())
        Raise(kErrCannotBlend);
    if (checkOnly) {
        InterpolateRadial(*o, t, checkOnly, difference, nullptr);
        return nullptr;
    }
    NewGuard<RadialFill> result(IsExtended() ? static_cast<RadialFill*>(NewRadialFillX()) : NewRadialFill());
    InterpolateRadial(*o, t, 0, difference, result.get());
    return result.Hand();
}

Procedure* RadialFill::CloneReplacing(Procedure* oldProc, Procedure* newProc) {
    NewGuard<RadialFill> copy(static_cast<RadialFill*>(Clone()));
    auto* o = ObjectCast<RadialFill>(oldProc);
    auto* n = ObjectCast<RadialFill>(newProc);
    if (o && n) {
        if (color_ == o->color_)
            ReplaceRef(copy->color_, n->color_);
        if (color2_ == o->color2_)
            ReplaceRef(copy->color2_, n->color2_);
        // The centre counts as one value: both coordinates must match the old fill's before either
        // is replaced, so a copy never gets half of a new centre.
        if (centerX_ == o->centerX_ && centerY_ == o->centerY_) {
            copy->centerX_ = n->centerX_;
            copy->centerY_ = n->centerY_;
        }
        if (taper_ == o->taper_)
            copy->taper_ = n->taper_;
        if (radMode_ == o->radMode_)
            copy->radMode_ = n->radMode_;
        ReplaceListFrom(*copy, oldProc, newProc);
    }
    return copy.Hand();
}

MName* RadialFill::ColorPropName(Fixed u, Fixed v) {
    const Fixed cx = GetIntProp(PropName(Prop::kCenterX), 0);
    const Fixed cy = GetIntProp(PropName(Prop::kCenterY), 0);
    // The second colour is the inner one. With the centre at (0.5, 0.5), the point (0.6, 0.5) is
    // 0.1 away and names it, while the corner (0, 0) is about 0.71 away and names the first
    // colour.
    return FixedVectorLength(u - cx, v - cy) < gradientfills_detail::kSwatchNear ? PropName(Prop::kColor2)
                                                                                 : PropName(Prop::kColor);
}

Procedure* RadialFill::Transformed(const TransformRecord& transform) {
    // A ramp centred on the bounds looks the same in any direction, so only a centre of its own
    // has to follow the turn.
    if (radMode_ != 1 || !gradientfills_detail::RotatesOrSkews(transform))
        return this;
    const Fixed ox = centerX_ - kFixedHalf;
    const Fixed oy = centerY_ - kFixedHalf;
    const Fixed theta = FixedVectorAngle(ox, oy);
    const Fixed length = FixedVectorLength(ox, oy);
    const Fixed turned = gradientfills_detail::TransformedAngle(transform.matrix, theta);
    if (turned == theta)
        return this;
    FixedPoint p;
    // The offset from the middle keeps its length and changes only its direction. A centre at
    // (0.75, 0.5) turned by 90 degrees goes to (0.5, 0.75).
    FixedOffsetPoint(FixedCos(turned), FixedSin(turned), length, kFixedHalf, kFixedHalf, &p);
    NewGuard<RadialFill> copy(static_cast<RadialFill*>(Clone()));
    // A centre near a corner is up to about 0.71 from the middle, so turning it can carry it past
    // an edge of the unit square; it is brought back to the edge.
    copy->centerX_ = std::clamp(p.x, 0, kFixedOne);
    copy->centerY_ = std::clamp(p.y, 0, kFixedOne);
    return copy.Hand();
}

Fixed RadialFill::GetCenterAndRadiusXformed(Element* figure, const FixedMatrix* matrix, FixedPoint* center,
                                            Fixed* radius, FixedPoint* boundsCenter) const {
    FixedRect b;
    figure->GetBBoxXformed(false, matrix, &b);
    FixedPoint middle;
    FixedRectCenter(b, middle);
    FixedPoint c = middle;
    // The stored centre is a fraction of the bounds: with x from 100 to 300, a centerX_ of 0.25
    // gives 150. The other modes use the middle of the bounds.
    if (radMode_ == 1)
        c = FixedPoint{b.x0 + FixedMul(centerX_, b.x1 - b.x0), b.y0 + FixedMul(centerY_, b.y1 - b.y0)};
    // Control points are counted only when neither a matrix nor the bounds centre is involved.
    // Changing which arguments a caller passes can therefore change the radius, and with it the
    // look of the ramp.
    const Fixed r = MeasureRadius(figure, b, c.x, c.y, boundsCenter == nullptr && matrix == nullptr, matrix);
    if (center)
        *center = c;
    if (radius)
        *radius = r;
    if (boundsCenter)
        *boundsCenter = middle;
    return r;
}

Fixed RadialFill::GetCenterAndRadius(Element* figure, FixedPoint* center, Fixed* radius,
                                     FixedPoint* boundsCenter) const {
    return GetCenterAndRadiusXformed(figure, nullptr, center, radius, boundsCenter);
}

Fixed RadialFill::FractionAt(Fixed x, Fixed y, Element* figure) {
    if (!figure)
        return 0;
    FixedPoint c;
    const Fixed r = GetCenterAndRadius(figure, &c, nullptr, nullptr);
    // An outline collapsed to its centre has no inside: position 0.
    if (r <= 0)
        return 0;
    const double d = std::hypot(static_cast<double>(x) - c.x, static_cast<double>(y) - c.y);
    // The position falls from 1 at the centre to 0 at the radius and beyond. With a radius of 100,
    // a point 25 away gives 0.75, or 49152.
    const double ratio = std::min(d / r, 1.0);
    return static_cast<Fixed>(std::lround((1.0 - ratio) * kFixedOne));
}

void RadialFill::Draw(DrawInfo& request, const FigureShape& shape) {
    if (!shape.element)
        return;
    FixedPoint c;
    Fixed r = 0;
    GetCenterAndRadius(shape.element, &c, &r, nullptr);
    DrawRadialGradient(request, shape, color_, color2_, c.x, c.y, r, GetList());
}

// The characters mean other values here than in the linear fill, so the templates of the two
// families cannot be exchanged. Tints are written as they are, without the complement; '4' and '5'
// read them from the colours, '9' and 'A' from the amounts in the record.
std::string RadialFill::Escape(char c, const GradientPSRecord& r) {
    using namespace gradientfills_detail;
    switch (c) {
    case '0':
        return Units(r.center.x);
    case '1':
        return Units(r.center.y);
    case '2':
        return Units(r.radius);
    case '3':
        return std::to_string(r.ink);
    case '4':
        return FractionToText(TintOf(r.colorA));
    case '5':
        return FractionToText(TintOf(r.colorB));
    case '6':
        return ColorText(r.colorA, PairAsRgb(r.colorA, r.colorB), r.managed);
    case '7':
        return ColorText(r.colorB, PairAsRgb(r.colorA, r.colorB), r.managed);
    case '8':
        return Units(r.innerRadius);
    case '9':
        return FractionToText(r.valueA);
    case 'A':
        return FractionToText(r.valueB);
    default:
        return std::string();
    }
}

void RadialFill::WritePS(PSEmitter* emitter, Element* figure, bool keepPath) {
    if (!emitter || !figure)
        return;
    GradientPSRecord record;
    Fixed r = 0;
    GetCenterAndRadius(figure, &record.center, &r, nullptr);
    const Templates templates{kPSRadialSpotRamp, kPSRadialProcessRamp, kPSRadialPlateRamp, true};
    bool painted = false;
    auto pair = [&](Object* a, Object* b, Fixed outer, Fixed inner, bool solidWhenSame) {
        record.radius = outer;
        // The overlap can take the innermost radius below zero: a stop at position 1 gives -0.5.
        // It is raised to 0 here.
        record.innerRadius = std::max(inner, 0);
        if (a == b && solidWhenSame) {
            uint8_t overprint = Overprints() ? 1 : 0;
            emitter->SetState(kPSOverprint, &overprint);
            emitter->SetState(kPSColor, &a);
            emitter->WriteTemplate(keepPath ? kPSGradientSolid + 1 : kPSGradientSolid);
            painted = true;
            return;
        }
        WritePairPS(emitter, a, b, record, templates, false);
    };
    if (int16_t n = ManyStopCount()) {
        MultiColorList* list = GetList();
        for (int16_t g = 0; g + 1 < n; ++g) {
            // Position 0 is the outer edge, so radii shrink as positions grow. With a radius of
            // 100 and stops at 0.25 and 0.5, the ring runs from 75 in to 49.5, the extra half
            // reaching under the next ring. As in the linear fill, equal neighbours are not
            // written as a solid, which could not keep to one ring.
            const Fixed outer = r - FixedMul(r, list->GetPosition(g));
            const Fixed inner = r - FixedMul(r, list->GetPosition(static_cast<int16_t>(g + 1))) -
                                gradientfills_detail::kHalfPoint;
            pair(list->GetColor(g), list->GetColor(static_cast<int16_t>(g + 1)), outer, inner, false);
        }
    } else {
        pair(color_, color2_, r, 0, true);
    }
    emitter->InvalidateState();
    uint8_t off = 0;
    emitter->SetState(kPSOverprint, &off);
    // The path is ended only when the solid template has not painted and no further painting of it
    // is to follow.
    if (!painted && !keepPath)
        emitter->WriteTemplate(29);
}

Element* RadialFill::Expand(Element* element, Element** outParent, Fixed addedAngle, bool force) {
    if (!IsExtended() || !element)
        return Procedure::Expand(element, outParent, addedAngle, force);
    if (outParent)
        *outParent = static_cast<Element*>(element->GetParent());
    OPtr<Group> contents;
    NewGuard<Element> base(MakeExpansionBase(element, &contents));
    MultiColorList* list = GetList();
    if (!ManyStopCount() && !force) {
        NewGuard<RadialFill> fill(NewRadialFill());
        // The centre is read through the property, so a fill without a centre of its own passes on
        // one half instead of the unused stored values.
        fill->Init(color_, color2_, taper_, GetIntProp(PropName(Prop::kCenterX), 0),
                   GetIntProp(PropName(Prop::kCenterY), 0), radMode_);
        base->SetAttr(PropKey(Key::kFill), InternOrDrop(fill.Hand()));
        return base.Hand();
    }
    FixedPoint c;
    Fixed r = 0;
    GetCenterAndRadius(element, &c, &r, nullptr);
    const int16_t count = list ? list->GetCount() : 2;
    // Works from the innermost pair of stops outwards, so the discs grow steadily. Each is
    // inserted at index 0, ahead of the smaller ones, which leaves the group ordered from the
    // largest disc to the smallest. Reversing the loop would reverse that order.
    for (int16_t d = static_cast<int16_t>(count - 1); d >= 1; --d) {
        const Fixed pd = list ? list->GetPosition(d) : kFixedOne;
        const Fixed po = list ? list->GetPosition(static_cast<int16_t>(d - 1)) : 0;
        Object* inner = list ? list->GetColor(d) : color2_;
        Object* outer = list ? list->GetColor(static_cast<int16_t>(d - 1)) : color_;
        const Fixed a = r - FixedMul(r, pd);
        const Fixed b = r - FixedMul(r, po);
        const int32_t n = GradientStepsByColor(inner, outer, b - a);
        for (int32_t k = 0; k < n; ++k) {
            // Radii use (k + 1) / n, so the first disc has some size and the last reaches the
            // outer radius exactly. Colours use k / (n - 1), so both end colours appear. From 0 to
            // 100 in 5 steps, the radii are 20, 40, 60, 80 and 100 and the fractions 0, 0.25, 0.5,
            // 0.75 and 1.
            const double u = static_cast<double>(k + 1) / n;
            const auto radius = static_cast<Fixed>(std::lround(a * (1.0 - u) + b * u));
            const Fixed t = static_cast<Fixed>(static_cast<int64_t>(k) * kFixedOne / (n - 1));
            int16_t status = 0;
            OPtr<Object> color(InterpolateAttr(inner, outer, t, 0, &status));
            OPtr<Oval> ring(NewOval(MakeBasicFill(color.get()), nullptr,
                                    FixedRect{c.x - radius, c.y - radius, c.x + radius, c.y + radius}, nullptr));
            contents->InsertElem(ring.get(), 0);
        }
    }
    // Attached once all the discs are in. The base has lost its fill, so this group alone now
    // gives it the look of the ramp.
    base->SetAttr(PropKey(Key::kContents), contents.get());
    return base.Hand();
}

bool RadialFillX::UsesListColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    // Looks at the stops alone, unlike UsesColor, which for a radial fill also counts the two end
    // colours.
    MultiColorList* list = UsableList(list_);
    return list && list->UsesColor(color, flags, redraw, docMan);
}

// --- Factories

GradientFill* AsGradientFill(Object* object) {
    // Answers null for null and for procedures outside the two ramp families, so callers can pass
    // whatever fill they have and test the result.
    if (!object || !(object->IsKindOf(classid::kTaperedFill) || object->IsKindOf(classid::kRadialFill)))
        return nullptr;
    return static_cast<GradientFill*>(static_cast<Procedure*>(object));
}

TaperedFill* NewTaperedFill() {
    // New fills come without a reference held for the caller. Code here puts them in a NewGuard at
    // once, so that an error raised during set-up does not leave them behind.
    return NewObject<TaperedFill>();
}

TaperedFillX* NewTaperedFillX() {
    return NewObject<TaperedFillX>();
}

RadialFill* NewRadialFill() {
    return NewObject<RadialFill>();
}

RadialFillX* NewRadialFillX() {
    return NewObject<RadialFillX>();
}

}  // namespace iw
