#pragma once
// Layer: the element list of one layer of a document; the block keeps the
// layers bottom to top. Its flags say whether it is visible, a foreground
// (printing, drawn normally) layer, the pages layer or the guides layer;
// background layers (not foreground) lie below the pages layer, are drawn
// dimmed and never print. Every layer carries its edit colour, the
// attribute "LayerEditColor".

#include <cstdint>

#include "Core/Db/ElemList.h"

namespace iw {

class Block;
class Color6;

inline constexpr uint16_t kLayerVisible = 0x1;
inline constexpr uint16_t kLayerForeground = 0x2;
inline constexpr uint16_t kLayerPages = 0x4;
inline constexpr uint16_t kLayerGuides = 0x8;

// The emitter flag that restricts printing to visible layers.
inline constexpr int32_t kEmitVisibleLayersOnly = 0x8;
// The dimmed rendering of background layers.
inline constexpr int16_t kDrawDimmed = 7;

class Layer : public ElemList {
    IW_OBJECT_CLASS(Layer, classid::kLayer)
    IW_CLONEABLE(Layer)
public:
    Layer() = default;
    ~Layer() override;

    // Attached without parent (an empty attribute list), flags 3, no name,
    // the edit colour from the preference.
    Object* Init(int32_t classId) override;
    // Flags and name set after Init.
    void Init(int32_t classId, uint16_t flags, Object* name);
    // A new layer; -108 when memory runs out.
    static Layer* Create(uint16_t flags, Object* name);

    // By class, then flags (signed), then name.
    int32_t Compare(const Object* other) const override;
    // The list's fields, then the name (owned), the flags and the second
    // word.
    void FileFields(NoteableStream& stream) override;
    // The member list holds Fileables; a layer without edit colour gets one
    // (not put into a list whose record is still to come, which that record
    // would overwrite).
    Object* ResolveAfterRead(bool* keep) override;

    // Tag 801 is the name.
    void GetTag(TagId id, TagValue* value) const override;
    void PutTag(TagId id, const TagValue* value) override;

    // Draws in the mode DrawModeFor gives, and only when visible.
    void Draw(DrawInfo& context) override;
    // Nothing for guides, pages, empty or hidden layers.
    bool CopyIfInRect(Element* target, CopyRequest& request) override;
    // Only a layer that PrintsWith the emitter's flags writes its members.
    void WritePSChildren(PSEmitter* emitter) override;
    bool WritePSUntil(PSEmitter* emitter, Element* stop) override;
    // The prescan (damage) of the members, only for a layer that PrintsWith
    // the emitter's flags (none without emitter); a filtered layer does
    // nothing.
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;
    // The layer of the same name in the block, else a new empty one with
    // these flags and name added to it (foreground at the top, others at
    // the bottom); the caller duplicates the members into it.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;
    Layer* CopyInto(Block* block, DocMan* docMan);

    // The drawing mode of the layer's members: a background layer not drawn
    // as keylines turns modes above 1 (except 8) into 7.
    int16_t DrawModeFor(int16_t mode);
    // Whether the layer's members print: neither guides nor pages, a
    // foreground layer with members, and visible when the emitter flags ask
    // for visible layers only.
    bool PrintsWith(int32_t emitterFlags);

    uint16_t GetLayerFlags() const { return layerFlags_; }
    void SetLayerFlags(uint16_t flags) { layerFlags_ = flags; }
    bool IsVisible() const { return (layerFlags_ & kLayerVisible) != 0; }
    bool IsForeground() const { return (layerFlags_ & kLayerForeground) != 0; }
    bool IsPagesLayer() const { return (layerFlags_ & kLayerPages) != 0; }
    bool IsGuidesLayer() const { return (layerFlags_ & kLayerGuides) != 0; }
    void SetForeground(bool on);
    // The pages layer only: draws each page element.
    void DrawPageOutlines(DrawInfo& context);
    // Flips visibility; with a document every member is queued for redraw.
    void ToggleVisible(DocMan* document);
    void InvalidateContents(DocMan* document);
    Object* GetName() const { return name_; }
    uint16_t GetSecondWord() const { return secondWord_; }
    void SetSecondWord(uint16_t word) { secondWord_ = word; }
    uint8_t GetTransient() const { return transient_; }
    void SetTransient(uint8_t value) { transient_ = value; }
    // The edit colour ("LayerEditColor"), null when none.
    Color6* GetEditColor();

protected:
    Layer(const Layer& other);
    void SwapMembers(Object& other) override;

private:
    friend Layer* NewLayer(uint16_t flags, Object* name);
    void SetEditColorFromPrefs();

    Object* name_ = nullptr;  // retained
    uint16_t layerFlags_ = kLayerVisible | kLayerForeground;
    uint16_t secondWord_ = 0;
    uint8_t transient_ = 0;
};

// A new layer with flags and a name (retained; null for none).
Layer* NewLayer(uint16_t flags, Object* name);
// The colour of the preference "LayerEditColor" (red, green and blue as
// fractions of full intensity; "0.0 0.66 1.0" by default), shared.
Color6* LayerEditColorFromPrefs();

}  // namespace iw
