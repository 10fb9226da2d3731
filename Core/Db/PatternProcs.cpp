#include "Core/Db/PatternProcs.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorConvert.h"
#include "Core/Paint/PSEmitter.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Props/AttributedCopy.h"

namespace iw {

IW_REGISTER_CLASS(PatternProc);
IW_REGISTER_CLASS(PatternFill);
IW_REGISTER_CLASS(PatternLine);

namespace patternprocs_detail {

inline constexpr Fixed kMaxBlendWidth = 288 * kFixedOne;
inline constexpr Fixed kMaxBlendMiter = 3754936;  // 57.2958

// The pattern procedures' PostScript: the procedure set and the colour
// operand procedure it uses.
inline constexpr uint16_t kPatternProcSet = 236;
inline constexpr uint16_t kColorOperandProc = 68;

void SetRef(Object*& slot, Object* value) {
    Object* old = std::exchange(slot, RetainObj(value));
    ReleaseObj(old);
}

Object* Interned(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    return c ? InternColor(c) : color;
}

int32_t Order(int32_t a, int32_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

uint8_t ReverseBits(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i))
            r = static_cast<uint8_t>(r | (0x80u >> i));
    return r;
}

}  // namespace patternprocs_detail

// --- PatternProc

PatternProc::PatternProc(const PatternProc& other) : Procedure(other), color_(RetainObj(other.color_)) {
    std::memcpy(pattern_, other.pattern_, sizeof pattern_);
}

PatternProc::~PatternProc() {
    ReleaseObj(color_);
}

void PatternProc::SwapMembers(Object& other) {
    Procedure::SwapMembers(other);
    auto& o = static_cast<PatternProc&>(other);
    std::swap(color_, o.color_);
    std::swap(pattern_, o.pattern_);
}

void PatternProc::FileFields(NoteableStream& stream) {
    stream.ObjectRef(&color_, true);
    if (stream.IsReading() && color_ && !color_->IsKindOf(classid::kColor6))
        Raise(err::kBadData);
    stream.Bytes(8, pattern_);
}

Object* PatternProc::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    OPtr<Object> color(CloneIfAttributed(color_, target, block, container, docMan));
    if (color.get() == color_)
        return InternProcedure(this);
    NewGuard<PatternProc> copy(static_cast<PatternProc*>(Clone()));
    patternprocs_detail::SetRef(copy->color_, color.get());
    return InternOrDrop(copy.Hand());
}

bool PatternProc::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    auto* c = ObjectCast<MpObject>(color_);
    return c && c->UsesColor(color, flags, redraw, docMan);
}

void PatternProc::CollectPSUsage(PSEmitter* emitter, FixedRect*, int32_t withResources) {
    if (!emitter)
        return;
    emitter->RegisterInk(color_);
    if (withResources) {
        emitter->FindResourceKey(patternprocs_detail::kPatternProcSet);
        emitter->FindResourceKey(patternprocs_detail::kColorOperandProc);
    }
}

int32_t PatternProc::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    if (int32_t c = Procedure::CompareFields(other, deep, ignoreWidth))
        return c;
    const auto* o = static_cast<const PatternProc*>(other);
    if (deep) {
        if (int32_t c = CompareObjects(color_, o->color_))
            return c;
    } else if (color_ != o->color_) {
        return std::less<const Object*>()(color_, o->color_) ? -1 : 1;
    }
    for (int i = 0; i < 8; ++i)
        if (int32_t c = patternprocs_detail::Order(static_cast<int8_t>(pattern_[i]), static_cast<int8_t>(o->pattern_[i])))
            return c;
    return 0;
}

Procedure* PatternProc::CloneReplacing(Procedure* oldProc, Procedure* newProc) {
    NewGuard<PatternProc> copy(static_cast<PatternProc*>(Clone()));
    auto* o = ObjectCast<PatternProc>(oldProc);
    auto* n = ObjectCast<PatternProc>(newProc);
    if (o && n) {
        if (color_ == o->color_)
            patternprocs_detail::SetRef(copy->color_, n->color_);
        if (std::memcmp(pattern_, o->pattern_, sizeof pattern_) == 0)
            std::memcpy(copy->pattern_, n->pattern_, sizeof pattern_);
    }
    return copy.Hand();
}

void PatternProc::AccessColor(Object** slot, int16_t, bool read) {
    if (read) {
        if (slot)
            *slot = color_;
        return;
    }
    patternprocs_detail::SetRef(color_, slot ? patternprocs_detail::Interned(*slot) : nullptr);
}

void PatternProc::Reset() {
    patternprocs_detail::SetRef(color_, nullptr);
    std::memcpy(pattern_, kSolidPattern, sizeof pattern_);
}

Object* PatternProc::GetObjectProp(MName* name, int32_t) {
    return name == PropName(Prop::kColor) ? color_ : nullptr;
}

void PatternProc::SetObjectProp(MName* name, int32_t, Object* value) {
    if (name == PropName(Prop::kColor))
        patternprocs_detail::SetRef(color_, patternprocs_detail::Interned(value));
}

void PatternProc::Set(Object* color, const uint8_t* pattern) {
    Reset();
    patternprocs_detail::SetRef(color_, patternprocs_detail::Interned(color));
    AccessPattern(false, const_cast<uint8_t*>(pattern));
}

void PatternProc::AccessPattern(bool read, uint8_t* bytes) {
    if (!bytes)
        return;
    if (read)
        std::memcpy(bytes, pattern_, sizeof pattern_);
    else
        std::memcpy(pattern_, bytes, sizeof pattern_);
}

std::string PatternProc::PatternHex(bool mirrored) const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : pattern_) {
        const uint8_t v = mirrored ? patternprocs_detail::ReverseBits(b) : b;
        text += kDigits[v >> 4];
        text += kDigits[v & 15];
    }
    return text;
}

void PatternProc::WritePatternTemplate(PSEmitter* emitter, int32_t number, const std::string& evenOdd) {
    const int32_t flags = emitter->GetFlags();
    const std::string hex = PatternHex((flags & kPSMirrored) != 0);
    const std::string color = PSColorOperand(color_, flags);
    // A spot ink's tint ("[tint index]") paints in the colour in force, set
    // to it here, so that the pattern reaches the ink's plate.
    std::string described;
    if (auto* c6 = ObjectCast<Color6>(color_); c6 && DescribeColor(c6, &described, 0, false) == kColorTextSpot)
        emitter->SetState(kPSColor, &color_);
    emitter->WriteTemplate(number, [&](char c) {
        switch (c) {
        case '0':
            return hex;
        case '1':
            return color;
        case '2':
            return evenOdd;
        default:
            return std::string();
        }
    });
    emitter->SetState(kPSReclaimSoon);
}

// --- PatternFill

Object* PatternFill::Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) {
    if (other == this)
        return Procedure::Interpolate(other, t, checkOnly, difference);
    auto* o = ObjectCast<PatternFill>(other);
    if (!o)
        Raise(kErrCannotBlend);
    OPtr<Object> color(InterpolateAttr(color_, o->color_, t, checkOnly, difference));
    if (checkOnly)
        return nullptr;
    NewGuard<PatternFill> fill(NewPatternFill());
    fill->Set(color.get(), t < kFixedHalf ? pattern_ : o->pattern_);
    return fill.Hand();
}

int16_t PatternFill::GetShortProp(MName* name, int32_t) {
    return name == PropName(Prop::kProcType) ? 8 : 0;
}

void PatternFill::Draw(DrawInfo& request, const FigureShape& shape) {
    FillShapeWithPattern(request, shape, color_, pattern_);
}

void PatternFill::WritePS(PSEmitter* emitter, Element* figure, bool keepPath) {
    const bool evenOdd = figure && figure->IsEvenOdd();
    WritePatternTemplate(emitter, keepPath ? 39 : 38, evenOdd ? "true" : "false");
}

// --- PatternLine

void PatternLine::SwapMembers(Object& other) {
    PatternProc::SwapMembers(other);
    auto& o = static_cast<PatternLine&>(other);
    std::swap(miterLimit_, o.miterLimit_);
    std::swap(width_, o.width_);
    std::swap(join_, o.join_);
    std::swap(cap_, o.cap_);
    std::swap(reserved_, o.reserved_);
}

void PatternLine::FileFields(NoteableStream& stream) {
    PatternProc::FileFields(stream);
    stream.Long(&miterLimit_);
    stream.Long(&width_);
    stream.Bytes(1, &join_);
    stream.Bytes(1, &cap_);
    stream.Short(&reserved_);
}

void PatternLine::Set(Object* color, const uint8_t* pattern, Fixed width, uint8_t join, uint8_t cap,
                      Fixed miterLimit) {
    PatternProc::Set(color, pattern);
    width_ = width;
    join_ = join;
    cap_ = cap;
    miterLimit_ = miterLimit;
}

Object* PatternLine::Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) {
    if (other == this)
        return Procedure::Interpolate(other, t, checkOnly, difference);
    auto* o = ObjectCast<PatternLine>(other);
    if (!o)
        Raise(kErrCannotBlend);
    OPtr<Object> color(InterpolateAttr(color_, o->color_, t, checkOnly, difference));
    if (checkOnly)
        return nullptr;
    const int64_t w = width_ + (static_cast<int64_t>(t) * (static_cast<int64_t>(o->width_) - width_)) / kFixedOne;
    const int64_t m =
        miterLimit_ + (static_cast<int64_t>(t) * (static_cast<int64_t>(o->miterLimit_) - miterLimit_)) / kFixedOne;
    const Fixed width = static_cast<Fixed>(std::clamp<int64_t>(w, 0, patternprocs_detail::kMaxBlendWidth));
    const Fixed miter = static_cast<Fixed>(std::clamp<int64_t>(m, kFixedOne, patternprocs_detail::kMaxBlendMiter));
    NewGuard<PatternLine> line(NewPatternLine());
    line->Set(color.get(), t < kFixedHalf ? pattern_ : o->pattern_, width, join_, cap_, miter);
    return line.Hand();
}

int32_t PatternLine::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    if (int32_t c = PatternProc::CompareFields(other, deep, ignoreWidth))
        return c;
    using patternprocs_detail::Order;
    const auto* o = static_cast<const PatternLine*>(other);
    if (int32_t c = Order(miterLimit_, o->miterLimit_))
        return c;
    if (!ignoreWidth)
        if (int32_t c = Order(width_, o->width_))
            return c;
    if (int32_t c = Order(join_, o->join_))
        return c;
    return Order(cap_, o->cap_);
}

Procedure* PatternLine::CloneReplacing(Procedure* oldProc, Procedure* newProc) {
    NewGuard<PatternLine> copy(static_cast<PatternLine*>(PatternProc::CloneReplacing(oldProc, newProc)));
    auto* o = ObjectCast<PatternLine>(oldProc);
    auto* n = ObjectCast<PatternLine>(newProc);
    if (o && n) {
        if (miterLimit_ == o->miterLimit_)
            copy->miterLimit_ = n->miterLimit_;
        if (width_ == o->width_)
            copy->width_ = n->width_;
        if (join_ == o->join_)
            copy->join_ = n->join_;
        if (cap_ == o->cap_)
            copy->cap_ = n->cap_;
    }
    return copy.Hand();
}

void PatternLine::Draw(DrawInfo& request, const FigureShape& shape) {
    StrokeShapeWithPattern(request, shape, color_, pattern_, width_, cap_, join_, miterLimit_);
}

void PatternLine::WritePS(PSEmitter* emitter, Element*, bool keepPath) {
    emitter->SetState(kPSLineWidth, &width_);
    emitter->SetState(kPSLineCap, &cap_);
    emitter->SetState(kPSLineJoin, &join_);
    emitter->SetState(kPSMiterLimit, &miterLimit_);
    Object* noDash = nullptr;
    emitter->SetState(kPSDash, &noDash);
    WritePatternTemplate(emitter, keepPath ? 41 : 40, std::string());
}

void PatternLine::GetLineParams(LineParams* record, bool read) {
    if (!record)
        return;
    if (read) {
        *record = LineParams{color_, nullptr, nullptr, nullptr, miterLimit_, width_, 0, join_, cap_, 1};
        return;
    }
    patternprocs_detail::SetRef(color_, record->color);
    width_ = record->width;
    miterLimit_ = record->miterLimit;
    join_ = record->join;
    cap_ = record->cap;
}

void PatternLine::Reset() {
    PatternProc::Reset();
    width_ = kFixedOne;
    miterLimit_ = kDefaultMiterLimit;
    join_ = 0;
    cap_ = 0;
}

Procedure* PatternLine::Transformed(const TransformRecord& transform) {
    const Fixed width = ScaleLineWidth(transform.matrix, width_);
    if (width == width_)
        return this;
    NewGuard<PatternLine> copy(static_cast<PatternLine*>(Clone()));
    copy->width_ = width;
    return copy.Hand();
}

int32_t PatternLine::GetIntProp(MName* name, int32_t) {
    if (name == PropName(Prop::kMiterLimit))
        return miterLimit_;
    if (name == PropName(Prop::kWidth))
        return width_;
    return 0;
}

int16_t PatternLine::GetShortProp(MName* name, int32_t) {
    if (name == PropName(Prop::kProcType))
        return 9;
    if (name == PropName(Prop::kLineJoin))
        return join_;
    if (name == PropName(Prop::kLineCap))
        return cap_;
    return 0;
}

void PatternLine::SetIntProp(MName* name, int32_t, int32_t value) {
    if (name == PropName(Prop::kMiterLimit))
        miterLimit_ = value;
    else if (name == PropName(Prop::kWidth))
        width_ = value;
}

void PatternLine::SetShortProp(MName* name, int32_t, int16_t value) {
    if (name == PropName(Prop::kLineJoin))
        join_ = static_cast<uint8_t>(value);
    else if (name == PropName(Prop::kLineCap))
        cap_ = static_cast<uint8_t>(value);
}

PatternFill* NewPatternFill() {
    return NewObject<PatternFill>();
}

PatternLine* NewPatternLine() {
    return NewObject<PatternLine>();
}

}  // namespace iw
