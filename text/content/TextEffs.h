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
#include "text/TEffect.h"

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

    void FileFields(NoteableStream& stream) override;
    void FileElements(NoteableStream& stream) override;

protected:
    TextEffs(const TextEffs& other) = default;
    void SwapMembers(Object& other) override;

private:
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
