#include "fonts/KVXFont.h"

namespace iw {

IW_REGISTER_CLASS(KVXFont);

Fixed KVXFont::GetSize() const {
    return GetTagFixed(this, tag::kFontSize);
}

Object* KVXFont::GetFamilyName() const {
    return GetTagObject(this, tag::kFontFamily);
}

int32_t KVXFont::GetStyle() const {
    return GetTagInt(this, tag::kFontStyle);
}

KVXFont* KVXFont::WithSize(const KVXFont* font, Fixed size) {
    return NewKVXFont(font ? font->GetFamilyName() : nullptr, font ? font->GetStyle() : 0, size);
}

KVXFont* NewKVXFont(Object* familyName, int32_t style, Fixed size) {
    return NewObjectWith<KVXFont>([=](KVXFont& font) {
        PutTagObject(&font, tag::kFontFamily, familyName);
        PutTagInt(&font, tag::kFontStyle, style);
        PutTagFixed(&font, tag::kFontSize, size);
    });
}

KVXFont* CreateKVXFont(int32_t, Object* familyName, int32_t style, Fixed size) {
    return NewKVXFont(familyName, style, size);
}

}  // namespace iw
