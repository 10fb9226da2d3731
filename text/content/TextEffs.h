#pragma once
// TextEffs: the effect record of older documents, read only while such a
// document is converted: the conversion of old text elements asks it for
// the fill, the stroke and the TEffect that replace it. Its elements are
// settings: six 16-bit values (the first the element type: 1 colour, 2 a
// 16-bit setting, 3 a 16.16 setting, 4 an object or integer) and a 32-bit
// value, an owned object reference for type 1.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Props/MpObject.h"
#include "text/content/TEffect.h"

namespace iw {

class TextEffs : public MpObject {
    IW_OBJECT_CLASS(TextEffs, classid::kTextEffs)
    IW_CLONEABLE(TextEffs)
public:
    struct Setting {
        int16_t words[6] = {0, 0, 0, 0, 0, 0};  // words[0]: the type
        int32_t value = 0;
        OPtr<Object> object;  // type 1 (and 4 when given an object)
    };

    TextEffs() = default;
    size_t GetElemSize() const override { return 12 + 4 + sizeof(Object*); }

    // Class id 408, both objects none, 1.0, other fields 0; with a colour
    // kind 6 with its seven settings (fill and stroke on, width 1.0).
    void InitWith(Object* color);
    int16_t Kind() const { return kind_; }
    void SetKind(int16_t kind) { kind_ = kind; }
    const std::vector<Setting>& Settings() const { return settings_; }
    void SetSettings(std::vector<Setting> settings);

    // The fill, stroke and effect that replace the record (new objects or
    // null).
    Object* MakeFill(Object* color) const;
    Object* MakeStroke(Object* color, Fixed size) const;
    TEffect* MakeTEffect(Object* color) const;
    // Ink reach for a text size; answers the advance factor.
    Fixed EffectOutset(EffectOutsetRect* out, Fixed size) const;
    bool UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) override;
    // Every colour setting notes itself; with declare the prolog key of the
    // kind (64 shadow, 66 zoom, 67 inline).
    void NoteResources(PSEmitter* emitter, bool declare);
    void CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) override;

    // Named properties; index non-zero is the setters' flag (kind 6: the
    // stroke's settings instead of the fill's).
    // "width" with index 1 (kind 6): the first 16.16 setting.
    void SetIntProp(MName* name, int32_t index, int32_t value) override;
    // Kind 6: "visible" and "overprint" switch off; kind 122 (no flag):
    // "offsetx", "offsety", "percentage"; kind 123 (flag): "width", "count".
    void SetShortProp(MName* name, int32_t index, int16_t value) override;
    // "color" (and "color2" of kind 122): an object setting; a none colour
    // of kind 6 also switches its part off.
    void SetObjectProp(MName* name, int32_t index, Object* value) override;

    void FileFields(NoteableStream& stream) override;
    void FileElements(NoteableStream& stream) override;

protected:
    TextEffs(const TextEffs& other) = default;
    void SwapMembers(Object& other) override;

private:
    // The n-th (from 1) setting of a type (2 or 3), or of an object type
    // (1 or 4) for type 0; null when there are fewer.
    Setting* NthOfType(int16_t type, int32_t n);
    int32_t ValueAt(size_t k) const { return k < settings_.size() ? settings_[k].value : 0; }
    Object* ObjectAt(size_t k) const { return k < settings_.size() ? settings_[k].object.get() : nullptr; }

    OPtr<Object> first_;
    OPtr<Object> second_;
    Fixed scale_ = kFixedOne;
    int16_t kind_ = 0;
    int16_t valueA_ = 0;
    int16_t valueB_ = 0;
    uint8_t flagA_ = 0;
    uint8_t flagB_ = 0;
    int16_t valueC_ = 0;
    int16_t countRead_ = 0;
    std::vector<Setting> settings_;
};

TextEffs* NewTextEffs(Object* color = nullptr);

}  // namespace iw
