#include "Core/Db/Layer.h"

#include <utility>

#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(Layer);

Layer::Layer(const Layer& other)
    : ElemList(other),
      name_(RetainObj(other.name_)),
      layerFlags_(other.layerFlags_),
      secondWord_(other.secondWord_),
      transient_(other.transient_) {}

Layer::~Layer() {
    ReleaseObj(std::exchange(name_, nullptr));
}

void Layer::FileFields(NoteableStream& stream) {
    ElemList::FileFields(stream);
    stream.ObjectRef(&name_, true);
    int16_t words[2] = {static_cast<int16_t>(layerFlags_), static_cast<int16_t>(secondWord_)};
    stream.Short(&words[0]);
    stream.Short(&words[1]);
    if (stream.IsReading()) {
        layerFlags_ = static_cast<uint16_t>(words[0]);
        secondWord_ = static_cast<uint16_t>(words[1]);
    }
}

void Layer::SwapMembers(Object& other) {
    ElemList::SwapMembers(other);
    auto& o = static_cast<Layer&>(other);
    std::swap(name_, o.name_);
    std::swap(layerFlags_, o.layerFlags_);
    std::swap(secondWord_, o.secondWord_);
    std::swap(transient_, o.transient_);
}

void Layer::GetTag(TagId id, TagValue* value) const {
    if (id == tag::kName) {
        if (value)
            *value = TagValue::Obj(name_);
        return;
    }
    ElemList::GetTag(id, value);
}

void Layer::PutTag(TagId id, const TagValue* value) {
    if (id == tag::kName) {
        Object* old = std::exchange(name_, RetainObj(value ? value->AsObject() : nullptr));
        ReleaseObj(old);
        return;
    }
    ElemList::PutTag(id, value);
}

Layer* NewLayer(uint16_t flags, Object* name) {
    return NewObjectWith<Layer>([&](Layer& layer) {
        layer.Attach(nullptr, nullptr);
        layer.layerFlags_ = flags;
        layer.name_ = RetainObj(name);
    });
}

}  // namespace iw
