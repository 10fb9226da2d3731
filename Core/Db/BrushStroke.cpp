#include "Core/Db/BrushStroke.h"

#include <utility>

#include "Core/Props/DocumentContext.h"
#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Tag.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(BrushStroke);

namespace brushstroke_detail {

// The end-of-path template written before the artwork's own output.
inline constexpr int32_t kEndPathTemplate = 29;

// The hook hands its caller one reference to the artwork.
OPtr<Element> Adopt(Element* retained) {
    OPtr<Element> held(retained);
    ReleaseObj(retained);
    return held;
}

}  // namespace brushstroke_detail

BrushStroke::BrushStroke(const BrushStroke& other)
    : Procedure(other), brush_(RetainObj(other.brush_)), scale_(other.scale_) {}

BrushStroke::~BrushStroke() {
    ReleaseObj(brush_);
}

void BrushStroke::SwapMembers(Object& other) {
    Procedure::SwapMembers(other);
    auto& o = static_cast<BrushStroke&>(other);
    std::swap(brush_, o.brush_);
    std::swap(scale_, o.scale_);
}

void BrushStroke::FileFields(NoteableStream& stream) {
    stream.ObjectRef(&brush_, true);
    if (stream.IsReading() && brush_ && !brush_->IsKindOf(classid::kBrush))
        Raise(err::kBadData);
    stream.Long(&scale_);
}

Object* BrushStroke::Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) {
    auto* o = ObjectCast<BrushStroke>(other);
    if (other == this || (o && CompareFields(o, false, false) == 0)) {
        if (difference)
            *difference = 0;
        return checkOnly ? nullptr : this;
    }
    if (!o || o->brush_ != brush_)
        Raise(kErrCannotBlend);
    if (checkOnly)
        return nullptr;
    const int64_t scale = scale_ + (static_cast<int64_t>(t) * (static_cast<int64_t>(o->scale_) - scale_)) / kFixedOne;
    return NewBrushStroke(brush_, static_cast<Fixed>(scale));
}

Object* BrushStroke::Duplicate(DocumentContext*, Block*, Object*, DocMan*) {
    if (!brush_)
        return nullptr;
    return InternProcedure(this);
}

int32_t BrushStroke::GetIntProp(MName* name, int32_t) {
    return name == PropName(Prop::kWidth) ? kFixedOne : 0;
}

int32_t BrushStroke::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    if (int32_t c = Procedure::CompareFields(other, deep, ignoreWidth))
        return c;
    const auto* o = static_cast<const BrushStroke*>(other);
    if (brush_ != o->brush_)
        return std::less<const Object*>()(brush_, o->brush_) ? -1 : 1;
    return scale_ < o->scale_ ? -1 : scale_ > o->scale_ ? 1 : 0;
}

void BrushStroke::Draw(DrawInfo& request, const FigureShape& shape) {
    auto getArt = GetBrushHooks().getBrushArtwork;
    if (!getArt || !shape.element)
        return;
    OPtr<Element> art = brushstroke_detail::Adopt(getArt(this, shape.element));
    if (!art)
        return;
    // The artwork is made in the element's own coordinates, and it belongs
    // to no layer of the document.
    DrawInfo copy = request;
    FixedMatrix toPage = kIdentityMatrix;
    shape.element->GetMatrix(&toPage, nullptr, true);
    MtxConcat(toPage, copy.matrix);
    AcceptAllScope acceptAll(copy.document);
    art->Draw(copy);
}

void BrushStroke::WritePS(PSEmitter* emitter, Element* figure, bool) {
    auto getArt = GetBrushHooks().getBrushArtwork;
    if (!getArt || !figure)
        return;
    OPtr<Element> art = brushstroke_detail::Adopt(getArt(this, figure));
    if (!art)
        return;
    emitter->SetState(kPSGsave);
    emitter->WriteTemplate(brushstroke_detail::kEndPathTemplate);
    art->WritePS(emitter);
    emitter->SetState(kPSGrestore);
}

Procedure* BrushStroke::Transformed(const TransformRecord& transform) {
    const Fixed scale = ScaleLineWidth(transform.matrix, scale_);
    if (scale == scale_)
        return this;
    NewGuard<BrushStroke> copy(static_cast<BrushStroke*>(Clone()));
    copy->scale_ = scale;
    return copy.Hand();
}

BrushStroke* NewBrushStroke(Object* brush, Fixed scale) {
    NewGuard<BrushStroke> stroke(NewObject<BrushStroke>());
    stroke->brush_ = RetainObj(brush);
    stroke->scale_ = scale;
    return stroke.Hand();
}

bool ElementHasBrush(Element* element, Object* brush) {
    if (!element || element->IsKindOf(classid::kEnvelope))
        return false;
    if (element->IsKindOf(classid::kClipGroup) || element->IsKindOf(classid::kNewBlend)) {
        if (element->GetCount() == 0)
            return false;
        return ElementHasBrush(element->GetElem(0), brush);
    }
    TagValue value;
    element->GetTag(tag::kStroke, &value);
    auto* stroke = ObjectCast<BrushStroke>(value.AsObject());
    return stroke && (!brush || stroke->GetBrush() == brush);
}

}  // namespace iw
