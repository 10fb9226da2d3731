#include "Core/Db/Block.h"

#include <utility>

#include "Core/Db/Layer.h"
#include "Core/Db/PropLst.h"
#include "Core/Object/MList.h"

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

}  // namespace iw
