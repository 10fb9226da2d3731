#pragma once
// Block: the content root of one document: its colour list, the standard
// black, the arrowhead list, the layer list and the default layer, the
// style list and the default style, the document property list and the
// serial counter of its elements. The clipboard and the importers build
// blocks of their own.
//
// This is the part of the block that elements use; the stored record and the
// rest of the block's services come with the document model.

#include <cstdint>

#include "Core/Db/MpObject.h"

namespace iw {

class Layer;
class MList;
class PropLst;
class StylePropLst;

class Block : public MpObject {
    IW_OBJECT_CLASS(Block, classid::kBlock)
public:
    Block() = default;
    ~Block() override;
    // Empty lists, no layers, counter 0.
    Object* Init(int32_t classId) override;

    MList* GetArrowheads() const { return arrowheads_; }
    MList* GetColorList() const { return colors_; }
    MList* GetLayerList() const { return layers_; }
    MList* GetStyleList() const { return styles_; }
    Layer* GetDefaultLayer() const { return defaultLayer_; }
    void SetDefaultLayer(Layer* layer);
    StylePropLst* GetDefaultStyle() const { return defaultStyle_; }
    void SetDefaultStyle(StylePropLst* style);
    StylePropLst* GetRootTextStyle() const { return rootTextStyle_; }
    void SetRootTextStyle(StylePropLst* style);
    PropLst* GetAttrList() override { return properties_; }

    // The next serial number of the block's counter; a negative counter is
    // not advanced and answered as it is.
    int32_t NextSerial();
    int32_t GetSerialCounter() const { return serialCounter_; }
    void SetSerialCounter(int32_t value) { serialCounter_ = value; }

private:
    MList* arrowheads_ = nullptr;
    MList* colors_ = nullptr;
    MList* layers_ = nullptr;
    MList* styles_ = nullptr;
    Layer* defaultLayer_ = nullptr;
    StylePropLst* defaultStyle_ = nullptr;
    StylePropLst* rootTextStyle_ = nullptr;
    PropLst* properties_ = nullptr;
    int32_t serialCounter_ = 0;
};

// A new empty block; -108 when memory runs out.
Block* NewBlock();

}  // namespace iw
