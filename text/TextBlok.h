#pragma once
// TextBlok: the character store of one paragraph, its 16-bit characters in
// order. The kerning value that each stored character carries is kept as
// 0 until pair kerning is computed by the composer.

#include <cstdint>
#include <string>

#include "Core/Props/MpObject.h"

namespace iw {

class TextBlok : public MpObject {
    IW_OBJECT_CLASS(TextBlok, classid::kTextBlok)
    IW_CLONEABLE(TextBlok)
public:
    TextBlok() = default;

    // One (character, kerning) pair of 16-bit values per character.
    size_t GetElemSize() const override { return 4; }
    const std::u16string& Chars() const { return chars_; }
    void SetChars(std::u16string chars);
    int32_t Length() const { return static_cast<int32_t>(chars_.size()); }

    // The character count (16 bits).
    void FileFields(NoteableStream& stream) override;
    // The characters, each followed by its kerning value.
    void FileElements(NoteableStream& stream) override;

protected:
    TextBlok(const TextBlok& other) = default;
    void SwapMembers(Object& other) override;

private:
    std::u16string chars_;
};

// A new store holding the characters; -108 when memory runs out.
TextBlok* NewTextBlok(const std::u16string& chars);

}  // namespace iw
