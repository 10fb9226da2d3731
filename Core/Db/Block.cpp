#include "Core/Db/Block.h"

#include <utility>

#include "Core/Db/ContainerServices.h"
#include "Core/Db/Layer.h"
#include "Core/Db/PropLst.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/InstanceListHolder.h"
#include "Core/Object/MList.h"
#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(Block);

namespace {

template <class T>
void AssignRef(T*& slot, T* value) {
    T* old = std::exchange(slot, value);
    RetainObj(value);
    ReleaseObj(old);
}

}  // namespace

Block::~Block() {
    for (Object* held : {brushList_, symbolLibrary_, activeGrid_, firstGrid_, grids_, linkedFiles_, inks_,
                         dashPatterns_, black_})
        ReleaseObj(held);
    ReleaseObj(properties_);
    ReleaseObj(rootTextStyle_);
    ReleaseObj(defaultStyle_);
    ReleaseObj(defaultLayer_);
    ReleaseObj(styles_);
    ReleaseObj(layers_);
    ReleaseObj(colors_);
    ReleaseObj(arrowheads_);
}

Object* Block::Init(int32_t classId) {
    MpObject::Init(classId);
    AssignRef(arrowheads_, static_cast<MList*>(NewList(classid::kArrowPath)));
    AssignRef(colors_, static_cast<MList*>(NewList(classid::kColor6)));
    AssignRef(layers_, static_cast<MList*>(NewList(classid::kLayer)));
    AssignRef(styles_, static_cast<MList*>(NewList(classid::kStylePropLst)));
    AssignRef(properties_, static_cast<PropLst*>(NewElemPropLst()));
    return this;
}

void Block::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<Block&>(other);
    std::swap(arrowheads_, o.arrowheads_);
    std::swap(colors_, o.colors_);
    std::swap(layers_, o.layers_);
    std::swap(styles_, o.styles_);
    std::swap(defaultLayer_, o.defaultLayer_);
    std::swap(defaultStyle_, o.defaultStyle_);
    std::swap(rootTextStyle_, o.rootTextStyle_);
    std::swap(properties_, o.properties_);
    std::swap(serialCounter_, o.serialCounter_);
    std::swap(black_, o.black_);
    std::swap(dashPatterns_, o.dashPatterns_);
    std::swap(inks_, o.inks_);
    std::swap(linkedFiles_, o.linkedFiles_);
    std::swap(valueA_, o.valueA_);
    std::swap(valueB_, o.valueB_);
    std::swap(valueC_, o.valueC_);
    std::swap(valueD_, o.valueD_);
    std::swap(grids_, o.grids_);
    std::swap(firstGrid_, o.firstGrid_);
    std::swap(activeGrid_, o.activeGrid_);
    std::swap(gridShown_, o.gridShown_);
    std::swap(symbolLibrary_, o.symbolLibrary_);
    std::swap(brushList_, o.brushList_);
    std::swap(instanceList_, o.instanceList_);
}

void Block::FileFields(NoteableStream& stream) {
    stream.ObjectRefOf(&colors_, true);
    stream.ObjectRef(&black_, true);
    stream.ObjectRef(&dashPatterns_, true);
    stream.ObjectRefOf(&arrowheads_, true);
    stream.ObjectRef(&inks_, true);
    stream.ObjectRefOf(&layers_, true);
    stream.ObjectRefOf(&defaultLayer_, true);
    stream.ObjectRefOf(&styles_, true);
    stream.ObjectRefOf(&defaultStyle_, true);
    stream.ObjectRefOf(&properties_, true);
    stream.ObjectRef(&linkedFiles_, true);
    stream.Long(&valueA_);
    stream.Long(&valueB_);
    stream.LongC(&valueC_);
    stream.LongC(&valueD_);
    if (stream.GetVersion() >= 4) {
        stream.ObjectRef(&grids_, true);
        stream.ObjectRef(&firstGrid_, true);
        stream.ObjectRef(&activeGrid_, true);
        uint8_t shown = gridShown_ ? 1 : 0;
        stream.Bytes(1, &shown);
        gridShown_ = shown != 0 ? 1 : 0;
        stream.ObjectRef(&symbolLibrary_, true);
    }
    if (stream.GetVersion() >= 5)
        stream.ObjectRef(&brushList_, true);
}

void Block::ReadComplete(InstanceListHolder* holder) {
    instanceList_ = holder;
}

void Block::FixListClasses() {
    auto* layers = ObjectCast<MList>(layers_);
    auto* colors = ObjectCast<MList>(colors_);
    if (!layers || !colors || !layers->IsKindOf(classid::kList) || !colors->IsKindOf(classid::kList))
        Raise(err::kBadData);
    layers->SetElemClass(classid::kLayer);
    colors->SetElemClass(classid::kColor6);
    for (int32_t i = 0; i < colors->Count();) {
        if (colors->IndexOf(colors->At(i)) < i)
            colors->RemoveAt(i);
        else
            ++i;
    }
}

Layer* Block::FindGuidesLayer() const {
    for (int32_t i = 0; layers_ && i < layers_->Count(); ++i)
        if (auto* layer = ObjectCast<Layer>(layers_->At(i)); layer && layer->IsGuidesLayer())
            return layer;
    return nullptr;
}

void Block::SetDefaultLayer(Layer* layer) {
    AssignRef(defaultLayer_, layer);
}

void Block::SetDefaultStyle(StylePropLst* style) {
    AssignRef(defaultStyle_, style);
}

void Block::SetRootTextStyle(StylePropLst* style) {
    AssignRef(rootTextStyle_, style);
}

int32_t Block::NextSerial() {
    if (serialCounter_ < 0)
        return serialCounter_;
    return ++serialCounter_;
}

Block* NewBlock() {
    return NewObject<Block>();
}

namespace {

// Every element of a tree, the container first.
void VisitAttributeLists(Element* element, void (*visit)(Object* list, void* data), void* data) {
    if (PropLst* list = element->GetAttrList())
        visit(list, data);
    for (int16_t i = 0; i < element->GetCount(); ++i)
        VisitAttributeLists(element->GetElem(i), visit, data);
}

}  // namespace

// The block's side of the container's document checks.
const ContainerServiceProvider kBlockServices([](ContainerServices& services) {
    services.fixListClasses = [](Object* block) {
        if (auto* b = ObjectCast<Block>(block))
            b->FixListClasses();
    };
    services.findGuidesLayer = [](Object* block) -> Object* {
        auto* b = ObjectCast<Block>(block);
        return b ? b->FindGuidesLayer() : nullptr;
    };
    services.forEachAttributeList = [](Object* block, void (*visit)(Object*, void*), void* data) {
        auto* b = ObjectCast<Block>(block);
        MList* layers = b ? b->GetLayerList() : nullptr;
        for (int32_t i = 0; layers && i < layers->Count(); ++i)
            if (auto* layer = ObjectCast<Layer>(layers->At(i)))
                VisitAttributeLists(layer, visit, data);
    };
});

}  // namespace iw
