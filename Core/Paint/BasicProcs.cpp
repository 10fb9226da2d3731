/*
 * Paints a path's inside or outline in one colour, on screen and as PostScript, and lets such
 * paint be blended, compared, filed and edited by property name. Both classes hold counted
 * references, replaced through ReplaceRef, and their setters intern colours and dashes so that the
 * shallow comparison can go by address. The Make functions and Duplicate finish by interning the
 * whole procedure, so a result may be shared; Interpolate, CloneReplacing and Transformed
 * therefore build a new object instead of changing this one.
 */
#include "Core/Paint/BasicProcs.h"

#include <algorithm>
#include <utility>

#include "Core/Props/ElementTypes.h"
#include "Core/Props/MpObject.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Paint/Color6.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Paint/LinePat.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Props/Prefs.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(BasicFill);
IW_REGISTER_CLASS(BasicLine);

namespace {

// Blended widths are held to 0 to 288 units.
inline constexpr Fixed kMaxBlendWidth = 288 * kFixedOne;
inline constexpr Fixed kMaxBlendMiter = 3754936;  // 57.2958
// Lower than the blend limit, and applied last: a blend that arrives at a miter of 55 passes its
// own clamp and is then cut to 50 by Set.
inline constexpr Fixed kMaxSetMiter = 50 * kFixedOne;

// The new value is retained before the old one is released, so putting back the object already in
// the slot cannot free it.
template <class T>
void ReplaceRef(T*& slot, T* value) {
    T* old = std::exchange(slot, RetainObj(value));
    ReleaseObj(old);
}

// Only a Color6 is interned; another kind of colour object is passed through as it is.
Object* InternedColor(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    return c ? InternColor(c) : color;
}

// Compares instead of subtracting, because the difference of two 32-bit values can overflow and
// flip the sign.
int32_t ThreeWayFlags(int32_t a, int32_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Interned colours compare by identity (ordered by address) in the table,
// by value otherwise.
int32_t CompareColors(const Object* a, const Object* b, bool deep) {
    if (deep)
        return CompareObjects(a, b);
    // Equality has to be settled first, since the line below can answer only -1 or 1.
    if (a == b)
        return 0;
    // std::less gives a total order even for unrelated pointers, which the plain operator does not
    // promise.
    return std::less<const Object*>()(a, b) ? -1 : 1;
}

// Only a Color6 can refuse; no colour, or one of another kind, counts as able to overprint.
bool CanOverprint(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    return !c || c->CanOverprint();
}

// Overprinting paint is shown with a pattern only when the user asks.
const PrefDefault kShowOverprintPreviewDefault("ShowOverprintPreview", "No");

// The overprint preview pattern.
constexpr uint8_t kOverprintPattern[8] = {0xFF, 0xCF, 0xB7, 0xB7, 0xB7, 0xCF, 0xFF, 0xFF};

// Bit 0 of the flags is the overprint bit. Both Draw methods ask here, so fills and lines switch
// to the pattern under the same conditions.
bool ShowsOverprintPreview(const DrawInfo& request, uint16_t flags, Object* color) {
    if (!(flags & 1) || !CanOverprint(color))
        return false;
    if (request.drawMode == 5 || request.drawMode == 6 || request.drawMode == 9)
        return false;
    return GetPrefBool("ShowOverprintPreview") && !HasColorLensEffect();
}

Object* InternedDash(Object* dash) {
    auto* pattern = ObjectCast<LinePat>(dash);
    return pattern ? pattern->Intern() : dash;
}

// Callers must go on with the returned object and not with the candidate, which interning may have
// dropped in favour of an equal one.
template <class T>
T* Shared(T* candidate) {
    return static_cast<T*>(InternOrDrop(candidate));
}

}  // namespace

// --- BasicFill

BasicFill::BasicFill(const BasicFill& other)
    : Procedure(other), color_(RetainObj(other.color_)), flags_(other.flags_), reserved_(other.reserved_) {}

namespace {

// A reference read that must be null or of the kind.
void FileRefOfKind(NoteableStream& stream, Object** member, int32_t kind) {
    stream.ObjectRef(member, true);
    // The kind can be checked only after a read; when writing, the member is already in place.
    // Null passes, as a procedure may have no colour, dash or arrow.
    if (stream.IsReading() && *member && !(*member)->IsKindOf(kind))
        Raise(err::kBadData);
}

}  // namespace

// The same calls read and write, so their order is the stored layout. The stream takes signed
// words, hence the detour through an array: flags of 0xFFFF travel as -1 and come back as 0xFFFF.
void BasicFill::FileFields(NoteableStream& stream) {
    FileRefOfKind(stream, &color_, classid::kColor6);
    int16_t words[2] = {static_cast<int16_t>(flags_), static_cast<int16_t>(reserved_)};
    stream.Shorts(2, words);
    if (stream.IsReading()) {
        flags_ = static_cast<uint16_t>(words[0]);
        reserved_ = static_cast<uint16_t>(words[1]);
    }
}

// The sequence of calls is the stored layout: four references, miter limit, width, flags, then one
// byte each for join and cap. Moving a call would make existing data read into the wrong fields.
void BasicLine::FileFields(NoteableStream& stream) {
    FileRefOfKind(stream, &color_, classid::kColor6);
    FileRefOfKind(stream, &dash_, classid::kLinePat);
    FileRefOfKind(stream, &arrow1_, classid::kArrowPath);
    FileRefOfKind(stream, &arrow2_, classid::kArrowPath);
    stream.Long(&miterLimit_);
    stream.Long(&width_);
    int16_t flags = static_cast<int16_t>(flags_);
    stream.Short(&flags);
    stream.Bytes(1, &join_);
    stream.Bytes(1, &cap_);
    if (stream.IsReading())
        flags_ = static_cast<uint16_t>(flags);
}

BasicFill::~BasicFill() {
    ReleaseObj(color_);
}

void BasicFill::SwapMembers(Object& other) {
    Procedure::SwapMembers(other);
    auto& o = static_cast<BasicFill&>(other);
    std::swap(color_, o.color_);
    std::swap(flags_, o.flags_);
    std::swap(reserved_, o.reserved_);
}

// Interning here lets equal colours share one address, which the shallow CompareFields and
// CloneReplacing rely on.
void BasicFill::SetColorAndFlags(Object* color, uint16_t flags) {
    Reset();
    ReplaceRef(color_, InternedColor(color));
    flags_ = flags;
}

Object* BasicFill::Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) {
    if (other == this)
        return Procedure::Interpolate(other, t, checkOnly, difference);
    auto* o = ObjectCast<BasicFill>(other);
    if (!o)
        Raise(kErrCannotBlend);
    OPtr<Object> color(InterpolateAttr(color_, o->color_, t, checkOnly, difference));
    // A check only wants the verdict that InterpolateAttr gives on the colours, so no fill is
    // built and the answer is null.
    if (checkOnly)
        return nullptr;
    NewGuard<BasicFill> fill(NewBasicFill());
    // The blend overprints only if both ends do, and other bits are dropped: flags 3 and 1 give 1,
    // flags 1 and 2 give 0.
    fill->SetColorAndFlags(color.get(), static_cast<uint16_t>(flags_ & o->flags_ & 1));
    return fill.Hand();
}

Object* BasicFill::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    OPtr<Object> color(CloneIfAttributed(color_, target, block, container, docMan));
    // An unchanged colour means the duplicate would equal this fill, so no copy is made and the
    // fill itself is interned.
    if (color.get() == color_)
        return InternProcedure(this);
    NewGuard<BasicFill> copy(static_cast<BasicFill*>(Clone()));
    ReplaceRef(copy->color_, color.get());
    return InternOrDrop(copy.Hand());
}

bool BasicFill::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    auto* c = ObjectCast<MpObject>(color_);
    return c && c->UsesColor(color, flags, redraw, docMan);
}

void BasicFill::CollectPSUsage(PSEmitter* emitter, FixedRect*, int32_t) {
    if (emitter)
        emitter->NoteColor(color_);
}

// The first difference decides: base fields, then colour, then flags. By the cast, other has to be
// a BasicFill. Flags are ordered as signed values, so 0x8000 sorts before 0.
int32_t BasicFill::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    if (int32_t c = Procedure::CompareFields(other, deep, ignoreWidth))
        return c;
    const auto* o = static_cast<const BasicFill*>(other);
    if (int32_t c = CompareColors(color_, o->color_, deep))
        return c;
    return ThreeWayFlags(static_cast<int16_t>(flags_), static_cast<int16_t>(o->flags_));
}

// Replaces only what this fill has in common with oldProc. For a red fill with flags 1, replacing
// red with flags 0 by blue with flags 0 gives blue with flags 1. If either argument is not a
// BasicFill, the result is a plain copy.
Procedure* BasicFill::CloneReplacing(Procedure* oldProc, Procedure* newProc) {
    NewGuard<BasicFill> copy(static_cast<BasicFill*>(Clone()));
    auto* o = ObjectCast<BasicFill>(oldProc);
    auto* n = ObjectCast<BasicFill>(newProc);
    if (o && n) {
        if (color_ == o->color_)
            ReplaceRef(copy->color_, n->color_);
        if (flags_ == o->flags_)
            copy->flags_ = n->flags_;
    }
    return copy.Hand();
}

void BasicFill::Draw(DrawInfo& request, const FigureShape& shape) {
    if (ShowsOverprintPreview(request, flags_, color_))
        FillShapeWithPattern(request, shape, color_, kOverprintPattern);
    else
        FillShapeInColor(request, shape, color_);
}

void BasicFill::WritePS(PSEmitter* emitter, Element*, bool keepPath) {
    uint8_t overprint = (flags_ & 1) && CanOverprint(color_) ? 1 : 0;
    // The overprint goes first: a separated job picks how a colour without
    // ink on the plate paints (knocking out or no mark) by the overprint in force.
    emitter->SetState(kPSOverprint, &overprint);
    emitter->SetState(kPSColor, &color_);
    emitter->WriteTemplate(keepPath ? 33 : 32);
    // Overprint is switched off again after painting so that what is written next does not inherit
    // it.
    overprint = 0;
    emitter->SetState(kPSOverprint, &overprint);
}

// Reading hands out the pointer without adding a reference, so it is good only while the fill
// keeps that colour. Writing through a null slot clears the colour.
void BasicFill::AccessColor(Object** slot, int16_t, bool read) {
    if (read) {
        if (slot)
            *slot = color_;
        return;
    }
    ReplaceRef(color_, slot ? InternedColor(*slot) : nullptr);
}

// Null only reads; otherwise the answer is the value just stored.
uint16_t BasicFill::AccessFlags(const uint16_t* flags) {
    if (flags)
        flags_ = *flags;
    return flags_;
}

void BasicFill::Reset() {
    // The type is spelled out because it cannot be deduced from nullptr.
    ReplaceRef<Object>(color_, nullptr);
    flags_ = 0;
}

int16_t BasicFill::GetShortProp(MName* name, int32_t) {
    if (name == PropName(Prop::kOverprint))
        return static_cast<int16_t>(flags_ & 1);
    return 0;  // "proctype" is 0 for a basic fill
}

Object* BasicFill::GetObjectProp(MName* name, int32_t) {
    return name == PropName(Prop::kColor) ? color_ : nullptr;
}

void BasicFill::SetShortProp(MName* name, int32_t, int16_t value) {
    // Only bit 0 changes: flags 6 become 7 when set and 6 again when cleared.
    if (name == PropName(Prop::kOverprint))
        flags_ = static_cast<uint16_t>(value ? (flags_ | 1) : (flags_ & ~1));
}

void BasicFill::SetObjectProp(MName* name, int32_t, Object* value) {
    // Null leaves the colour in place here; AccessColor is the way to clear it.
    if (name == PropName(Prop::kColor) && value)
        ReplaceRef(color_, InternedColor(value));
}

// --- BasicLine

BasicLine::BasicLine(const BasicLine& other)
    : Procedure(other),
      color_(RetainObj(other.color_)),
      dash_(RetainObj(other.dash_)),
      arrow1_(RetainObj(other.arrow1_)),
      arrow2_(RetainObj(other.arrow2_)),
      miterLimit_(other.miterLimit_),
      width_(other.width_),
      flags_(other.flags_),
      join_(other.join_),
      cap_(other.cap_) {}

BasicLine::~BasicLine() {
    ReleaseObj(color_);
    ReleaseObj(dash_);
    ReleaseObj(arrow1_);
    ReleaseObj(arrow2_);
}

void BasicLine::SwapMembers(Object& other) {
    Procedure::SwapMembers(other);
    auto& o = static_cast<BasicLine&>(other);
    std::swap(color_, o.color_);
    std::swap(dash_, o.dash_);
    std::swap(arrow1_, o.arrow1_);
    std::swap(arrow2_, o.arrow2_);
    std::swap(miterLimit_, o.miterLimit_);
    std::swap(width_, o.width_);
    std::swap(flags_, o.flags_);
    std::swap(join_, o.join_);
    std::swap(cap_, o.cap_);
}

// Arrows are not among the arguments and Reset does not touch them, so a caller that wants them
// changed does so separately, as Interpolate does. The miter limit is capped from above only: 60
// becomes 50, 10 stays 10.
void BasicLine::Set(Object* color, Object* dash, Fixed width, uint8_t join, uint8_t cap, Fixed miterLimit,
                    uint16_t flags) {
    Reset();
    ReplaceRef(color_, InternedColor(color));
    ReplaceRef(dash_, InternedDash(dash));
    width_ = width;
    flags_ = flags;
    join_ = join;
    cap_ = cap;
    miterLimit_ = std::min(miterLimit, kMaxSetMiter);
}

Object* BasicLine::Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) {
    if (other == this)
        return Procedure::Interpolate(other, t, checkOnly, difference);
    auto* o = ObjectCast<BasicLine>(other);
    if (!o)
        Raise(kErrCannotBlend);
    OPtr<Object> color(InterpolateAttr(color_, o->color_, t, checkOnly, difference));
    if (checkOnly)
        return nullptr;
    // Width and miter run linearly from this line to the other: widths 2 and 10 at t = 0.25 give 2
    // + 0.25 * 8 = 4. The clamps hold the result in range for a t outside 0 to 1 too.
    const Fixed width = std::clamp(width_ + FixedMul(t, o->width_ - width_), 0, kMaxBlendWidth);
    const Fixed miter = std::clamp(miterLimit_ + FixedMul(t, o->miterLimit_ - miterLimit_), kFixedOne, kMaxBlendMiter);
    // Dash and arrows cannot be mixed, so they come whole from the nearer end, switching to the
    // other line at exactly one half. Join and cap are taken from this line throughout.
    const BasicLine* source = t < kFixedHalf ? this : o;
    NewGuard<BasicLine> line(NewBasicLine());
    line->Set(color.get(), source->dash_, width, join_, cap_, miter, static_cast<uint16_t>(flags_ & o->flags_ & 1));
    ReplaceRef(line->arrow1_, source->arrow1_);
    ReplaceRef(line->arrow2_, source->arrow2_);
    return line.Hand();
}

Object* BasicLine::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    OPtr<Object> color(CloneIfAttributed(color_, target, block, container, docMan));
    // As for a fill, a colour that needs no copy for the target means that the line can be shared
    // as it stands.
    if (color.get() == color_)
        return InternProcedure(this);
    NewGuard<BasicLine> copy(static_cast<BasicLine*>(Clone()));
    ReplaceRef(copy->color_, color.get());
    return InternOrDrop(copy.Hand());
}

bool BasicLine::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    auto* c = ObjectCast<MpObject>(color_);
    return c && c->UsesColor(color, flags, redraw, docMan);
}

void BasicLine::CollectPSUsage(PSEmitter* emitter, FixedRect*, int32_t) {
    if (emitter)
        emitter->NoteColor(color_);
}

int32_t BasicLine::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    if (int32_t c = Procedure::CompareFields(other, deep, ignoreWidth))
        return c;
    const auto* o = static_cast<const BasicLine*>(other);
    if (int32_t c = CompareColors(color_, o->color_, deep))
        return c;
    // Dash and arrows go through CompareObjects whatever deep says; only the colour has the quick
    // comparison by address.
    if (int32_t c = CompareObjects(dash_, o->dash_))
        return c;
    if (int32_t c = CompareObjects(arrow1_, o->arrow1_))
        return c;
    if (int32_t c = CompareObjects(arrow2_, o->arrow2_))
        return c;
    if (int32_t c = ThreeWayFlags(miterLimit_, o->miterLimit_))
        return c;
    // With ignoreWidth, lines that differ in nothing but width compare equal.
    if (!ignoreWidth)
        if (int32_t c = ThreeWayFlags(width_, o->width_))
            return c;
    if (int32_t c = ThreeWayFlags(static_cast<int16_t>(flags_), static_cast<int16_t>(o->flags_)))
        return c;
    if (int32_t c = ThreeWayFlags(join_, o->join_))
        return c;
    return ThreeWayFlags(cap_, o->cap_);
}

// Each field is judged alone, references by address. If this line is 2 wide and dashed, oldProc 2
// wide and solid, and newProc 5 wide and solid, the result is 5 wide and keeps its dash.
Procedure* BasicLine::CloneReplacing(Procedure* oldProc, Procedure* newProc) {
    NewGuard<BasicLine> copy(static_cast<BasicLine*>(Clone()));
    auto* o = ObjectCast<BasicLine>(oldProc);
    auto* n = ObjectCast<BasicLine>(newProc);
    if (o && n) {
        if (color_ == o->color_)
            ReplaceRef(copy->color_, n->color_);
        if (dash_ == o->dash_)
            ReplaceRef(copy->dash_, n->dash_);
        if (arrow1_ == o->arrow1_)
            ReplaceRef(copy->arrow1_, n->arrow1_);
        if (arrow2_ == o->arrow2_)
            ReplaceRef(copy->arrow2_, n->arrow2_);
        if (miterLimit_ == o->miterLimit_)
            copy->miterLimit_ = n->miterLimit_;
        if (width_ == o->width_)
            copy->width_ = n->width_;
        if (flags_ == o->flags_)
            copy->flags_ = n->flags_;
        if (join_ == o->join_)
            copy->join_ = n->join_;
        if (cap_ == o->cap_)
            copy->cap_ = n->cap_;
    }
    return copy.Hand();
}

void BasicLine::Draw(DrawInfo& request, const FigureShape& shape) {
    // The pattern stroke is not given the dash; the colour stroke is.
    if (ShowsOverprintPreview(request, flags_, color_))
        StrokeShapeWithPattern(request, shape, color_, kOverprintPattern, width_, cap_, join_, miterLimit_);
    else
        StrokeShapeInColor(request, shape, color_, width_, cap_, join_, miterLimit_, dash_);
}

void BasicLine::WritePS(PSEmitter* emitter, Element*, bool keepPath) {
    LineParams p;
    GetLineParams(&p, true);
    uint8_t overprint = (p.flags & 1) && CanOverprint(p.color) ? 1 : 0;
    emitter->SetState(kPSLineWidth, &p.width);
    emitter->SetState(kPSLineCap, &p.cap);
    emitter->SetState(kPSLineJoin, &p.join);
    emitter->SetState(kPSMiterLimit, &p.miterLimit);
    // Set before the colour, for the reason given in BasicFill::WritePS.
    emitter->SetState(kPSOverprint, &overprint);
    emitter->SetState(kPSColor, &p.color);
    emitter->SetState(kPSDash, &p.dash);
    emitter->WriteTemplate(keepPath ? 35 : 34);
    overprint = 0;
    emitter->SetState(kPSOverprint, &overprint);
    // The dash is cleared along with overprint, since later strokes would otherwise be dashed too.
    // SetState takes the address of the value, hence the variable holding null.
    Object* noDash = nullptr;
    emitter->SetState(kPSDash, &noDash);
}

// Reading copies the pointers without retaining them, so the record must not outlive the line's
// hold on them. Writing retains the new objects and replaces every field, arrows included.
void BasicLine::GetLineParams(LineParams* record, bool read) {
    if (!record)
        return;
    if (read) {
        *record = LineParams{color_, dash_, arrow1_, arrow2_, miterLimit_, width_, flags_, join_, cap_, 1};
        return;
    }
    ReplaceRef(color_, record->color);
    ReplaceRef(dash_, record->dash);
    ReplaceRef(arrow1_, record->startArrow);
    ReplaceRef(arrow2_, record->endArrow);
    width_ = record->width;
    flags_ = record->flags;
    miterLimit_ = record->miterLimit;
    join_ = record->join;
    cap_ = record->cap;
}

void BasicLine::AccessColor(Object** slot, int16_t, bool read) {
    if (read) {
        if (slot)
            *slot = color_;
        return;
    }
    ReplaceRef(color_, slot ? InternedColor(*slot) : nullptr);
}

uint16_t BasicLine::AccessFlags(const uint16_t* flags) {
    if (flags)
        flags_ = *flags;
    return flags_;
}

// A reset line is one unit wide, solid and without colour, with the default miter limit and join
// and cap 0. The arrows stay.
void BasicLine::Reset() {
    ReplaceRef<Object>(color_, nullptr);
    ReplaceRef<Object>(dash_, nullptr);
    flags_ = 0;
    width_ = kFixedOne;
    miterLimit_ = kDefaultMiterLimit;
    join_ = 0;
    cap_ = 0;
}

// Answers this line itself when the matrix leaves the width as it was, so a caller cannot count on
// getting a new object. Only the width is adapted.
Procedure* BasicLine::Transformed(const TransformRecord& transform) {
    const Fixed width = ScaleLineWidth(transform.matrix, width_);
    if (width == width_)
        return this;
    NewGuard<BasicLine> copy(static_cast<BasicLine*>(Clone()));
    copy->width_ = width;
    return copy.Hand();
}

int32_t BasicLine::GetIntProp(MName* name, int32_t) {
    if (name == PropName(Prop::kMiterLimit))
        return miterLimit_;
    if (name == PropName(Prop::kWidth))
        return width_;
    return 0;
}

int16_t BasicLine::GetShortProp(MName* name, int32_t) {
    // Tells a line from a fill, which answers 0 for the same name.
    if (name == PropName(Prop::kProcType))
        return 1;
    if (name == PropName(Prop::kLineJoin))
        return join_;
    if (name == PropName(Prop::kLineCap))
        return cap_;
    if (name == PropName(Prop::kOverprint))
        return static_cast<int16_t>(flags_ & 1);
    return 0;
}

Object* BasicLine::GetObjectProp(MName* name, int32_t) {
    if (name == PropName(Prop::kColor))
        return color_;
    if (name == PropName(Prop::kDash))
        return dash_;
    if (name == PropName(Prop::kArrow1))
        return arrow1_;
    if (name == PropName(Prop::kArrow2))
        return arrow2_;
    return nullptr;
}

void BasicLine::SetIntProp(MName* name, int32_t, int32_t value) {
    if (name == PropName(Prop::kMiterLimit))
        miterLimit_ = value;
    else if (name == PropName(Prop::kWidth))
        width_ = value;
}

// Join and cap are kept in one byte each, so only the low eight bits of the value survive. Names
// not handled here are ignored.
void BasicLine::SetShortProp(MName* name, int32_t, int16_t value) {
    if (name == PropName(Prop::kLineJoin))
        join_ = static_cast<uint8_t>(value);
    else if (name == PropName(Prop::kLineCap))
        cap_ = static_cast<uint8_t>(value);
    else if (name == PropName(Prop::kOverprint))
        flags_ = static_cast<uint16_t>(value ? (flags_ | 1) : (flags_ & ~1));
}

// Colour and dash are interned as in Set, while arrows are stored as given. Null clears the
// property.
void BasicLine::SetObjectProp(MName* name, int32_t, Object* value) {
    if (name == PropName(Prop::kColor))
        ReplaceRef(color_, InternedColor(value));
    else if (name == PropName(Prop::kDash))
        ReplaceRef(dash_, InternedDash(value));
    else if (name == PropName(Prop::kArrow1))
        ReplaceRef(arrow1_, value);
    else if (name == PropName(Prop::kArrow2))
        ReplaceRef(arrow2_, value);
}

BasicFill* NewBasicFill() {
    return NewObject<BasicFill>();
}

BasicLine* NewBasicLine() {
    return NewObject<BasicLine>();
}

// The fill is filled in before it is interned, since its fields decide which entry it matches. The
// result may be in use elsewhere and should not be changed in place.
BasicFill* MakeBasicFill(Object* color, bool overprint) {
    BasicFill* fill = NewBasicFill();
    fill->SetColorAndFlags(color, overprint ? 1 : 0);
    return Shared(fill);
}

// Gives a solid line without overprint, with join and cap 0; as with MakeBasicFill, the result may
// be shared.
BasicLine* MakeBasicLine(Object* color, Fixed width) {
    BasicLine* line = NewBasicLine();
    line->Set(color, nullptr, width, 0, 0, kDefaultMiterLimit, 0);
    return Shared(line);
}

}  // namespace iw
