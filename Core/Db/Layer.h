#pragma once
// Layer: the element list of one layer of a document; the block keeps the
// layers bottom to top. Its flags say whether it is visible, a foreground
// (printing) layer, the pages layer or the guides layer. Elements whose
// ancestors include a layer lie in the document's layer tree.
//
// This is the part of the layer that elements use (membership, flags, the
// name); the layer commands and panels come with the document model.

#include <cstdint>

#include "Core/Db/ElemList.h"

namespace iw {

inline constexpr uint16_t kLayerVisible = 0x1;
inline constexpr uint16_t kLayerForeground = 0x2;
inline constexpr uint16_t kLayerPages = 0x4;
inline constexpr uint16_t kLayerGuides = 0x8;

class Layer : public ElemList {
    IW_OBJECT_CLASS(Layer, classid::kLayer)
    IW_CLONEABLE(Layer)
public:
    Layer() = default;
    ~Layer() override;

    // The list's fields, then the name (owned), the flags and the second
    // word.
    void FileFields(NoteableStream& stream) override;

    // Tag 801 is the name.
    void GetTag(TagId id, TagValue* value) const override;
    void PutTag(TagId id, const TagValue* value) override;

    uint16_t GetLayerFlags() const { return layerFlags_; }
    void SetLayerFlags(uint16_t flags) { layerFlags_ = flags; }
    bool IsVisible() const { return (layerFlags_ & kLayerVisible) != 0; }
    bool IsForeground() const { return (layerFlags_ & kLayerForeground) != 0; }
    bool IsPagesLayer() const { return (layerFlags_ & kLayerPages) != 0; }
    bool IsGuidesLayer() const { return (layerFlags_ & kLayerGuides) != 0; }
    Object* GetName() const { return name_; }

protected:
    Layer(const Layer& other);
    void SwapMembers(Object& other) override;

private:
    friend Layer* NewLayer(uint16_t flags, Object* name);
    Object* name_ = nullptr;  // retained
    uint16_t layerFlags_ = kLayerVisible | kLayerForeground;
    uint16_t secondWord_ = 0;
    uint8_t transient_ = 0;
};

// A new layer with flags and a name (retained; null for none).
Layer* NewLayer(uint16_t flags, Object* name);

}  // namespace iw
