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
#include "Core/Object/InstanceListHolder.h"

namespace iw {

class InstanceListHolder;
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
    // The colour list, black colour, dash patterns, arrowheads, inks,
    // layers, default layer, styles, default style, property list and
    // linked files (references), the four document values, then from the
    // fourth generation the perspective grids, the first and the active
    // grid, the grid-shown byte and the symbol library, and from the fifth
    // the brush list. Older generations leave those null.
    void FileFields(NoteableStream& stream) override;
    // Keeps the list of the objects created while reading until the links
    // and fonts check takes it.
    void ReadComplete(InstanceListHolder* holder) override;
    InstanceListHolder* GetInstanceList() const { return instanceList_.get(); }
    OPtr<InstanceListHolder> TakeInstanceList() { return std::move(instanceList_); }

    MList* GetArrowheads() const { return arrowheads_; }
    MList* GetColorList() const { return colors_; }
    MList* GetLayerList() const { return layers_; }
    MList* GetStyleList() const { return styles_; }
    // The dash patterns the document offers (a list, or null).
    Object* GetDashPatterns() const { return dashPatterns_; }
    Layer* GetDefaultLayer() const { return defaultLayer_; }
    void SetDefaultLayer(Layer* layer);
    StylePropLst* GetDefaultStyle() const { return defaultStyle_; }
    void SetDefaultStyle(StylePropLst* style);
    StylePropLst* GetRootTextStyle() const { return rootTextStyle_; }
    void SetRootTextStyle(StylePropLst* style);
    PropLst* GetAttrList() override { return properties_; }

    // After reading or before writing: the layer and colour lists must be
    // lists (else 4); their element classes are set, and a colour that
    // stands twice in the colour list keeps its first place only.
    void FixListClasses();
    // The first layer that is the guides layer, or null.
    Layer* FindGuidesLayer() const;

    // The next serial number of the block's counter; a negative counter is
    // not advanced and answered as it is.
    int32_t NextSerial();
    int32_t GetSerialCounter() const { return serialCounter_; }
    void SetSerialCounter(int32_t value) { serialCounter_ = value; }

protected:
    void SwapMembers(Object& other) override;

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
    // Held for the subsystems that own them (colours, dash patterns, inks,
    // linked files, perspective grids, symbols, brushes).
    Object* black_ = nullptr;
    Object* dashPatterns_ = nullptr;
    Object* inks_ = nullptr;
    Object* linkedFiles_ = nullptr;
    Fixed valueA_ = 0;
    Fixed valueB_ = 0;
    int32_t valueC_ = 0;
    int32_t valueD_ = 0;
    Object* grids_ = nullptr;
    Object* firstGrid_ = nullptr;
    Object* activeGrid_ = nullptr;
    uint8_t gridShown_ = 0;
    Object* symbolLibrary_ = nullptr;
    Object* brushList_ = nullptr;
    OPtr<InstanceListHolder> instanceList_;
};

// A new empty block; -108 when memory runs out.
Block* NewBlock();

}  // namespace iw
