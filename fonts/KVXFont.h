#pragma once
// KVXFont: the font reference documents store with their text: a family
// name, a style and a size kept as tags of the dictionary. This is the part
// the object runtime needs (creation and the size); binding to installed
// faces and the metrics come with the font services.

#include <cstdint>

#include "Core/Object/VDict.h"

namespace iw {

namespace tag {
inline constexpr TagId kFontFamily = 3601;  // object: the family name
inline constexpr TagId kFontStyle = 3611;   // integer: 0 plain, 1 bold, 2 italic, 3 bold italic
}  // namespace tag

class KVXFont : public VDict {
    IW_OBJECT_CLASS(KVXFont, classid::kKVXFont)
    IW_CLONEABLE(KVXFont)
public:
    KVXFont() = default;

    // Size in points (16.16), tag 3620.
    Fixed GetSize() const;
    Object* GetFamilyName() const;
    int32_t GetStyle() const;
    // A new font (count 0) of the same family and style at another size.
    static KVXFont* WithSize(const KVXFont* font, Fixed size);

protected:
    KVXFont(const KVXFont& other) = default;
};

// A new reference (count 0) with the family name object (retained by the
// reference), style and size. -108 when memory runs out.
KVXFont* NewKVXFont(Object* familyName, int32_t style, Fixed size);
// NewKVXFont; the class id argument is ignored.
KVXFont* CreateKVXFont(int32_t classId, Object* familyName, int32_t style, Fixed size);

}  // namespace iw
