#pragma once
// UString: a string of 16-bit characters kept as stored (double-byte
// characters as their two bytes in the East-Asian editions), two to an
// element, no terminating zero: length n owns (2n + 3) / 4 elements. The
// value 0xFFFF is a marker the conversions carry through unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/Fileable.h"

namespace iw {

class MString;

// Longest text; setters cut longer texts to this length.
inline constexpr int32_t kMaxUStringLength = 2048;
// Double-byte conversions handle at most this many characters.
inline constexpr int32_t kMaxDbcsConvertChars = 511;
inline constexpr char16_t kUStringMarker = 0xFFFF;

class UString : public Fileable {
    IW_OBJECT_CLASS(UString, classid::kUString)
    IW_CLONEABLE(UString)
public:
    UString() = default;

    size_t GetElemSize() const override { return 4; }

    // Resizes the storage to (2n + 3) / 4 elements (n cut to 0..2048) and
    // sets the length. -108 when the storage cannot be had.
    void SetLength(int32_t n);
    int32_t GetLength() const { return length_; }
    // 8-bit text (cut to 2048 bytes): through the double-byte code page in a
    // double-byte edition whose system character set is double-byte, else
    // byte by byte through the ANSI table.
    void SetCString(std::string_view text);
    // Into buffer: in the double-byte case character by character while at
    // least 3 bytes remain free, answering the bytes left; otherwise at most
    // size - 1 characters, answering their count. Always terminated.
    int32_t GetCString(char* buffer, size_t size) const;
    // The whole text as 8-bit bytes, converted as GetCString does.
    std::string GetString() const;
    // 16-bit text up to its terminating zero or 2048 characters.
    void SetWString(const char16_t* text);
    void SetWString(std::u16string_view text);
    // Nothing when size is below 2 or above 32768; otherwise copies
    // min(length, size - 1) characters and a terminating zero.
    void GetWString(char16_t* buffer, size_t size) const;
    std::u16string_view GetWText() const;
    // Exactly these characters (cut to 2048), zeros included.
    void SetChars(std::u16string_view chars);
    // The character at index; 0 when the string has no storage or the index
    // is outside the text.
    char16_t CharAt(int32_t index) const;

    // Re-reads text that was stored byte per character (Mac Roman) as
    // double-byte text of the system character set (at most 511 characters).
    // A 0xFFFF marker stays a marker at the place its text moved to.
    void RepairDbcs();
    // Converts every character to its code-page bytes and stores each byte
    // as one character (at most 511 characters, 2048 bytes); markers stay.
    void ToBytePerUnit();

    // Address comparison when other is not a UString; else the shorter
    // string first; equal lengths by the sign of the 16-bit difference of
    // the first differing characters.
    int32_t Compare(const Object* other) const override;

    // The length (16-bit); reading refuses a length above 2048 or one the
    // element array read before cannot hold (4).
    void FileFields(NoteableStream& stream) override;
    // Two 16-bit characters per element, the whole element array.
    void FileElements(NoteableStream& stream) override;

protected:
    UString(const UString& other) = default;
    void SwapMembers(Object& other) override;

private:
    char16_t* Chars() const { return ElemsAs<char16_t>(); }
    void AssignChars(const char16_t* chars, int32_t count);
    int16_t length_ = 0;
};

// A new UString (count 0), set from text when text is given.
UString* NewUString(const char* text = nullptr);
// A new UString of the same length filled from the Mac Roman bytes; in a
// double-byte edition RepairDbcs follows. Null for null.
UString* UStringFromMString(const MString* string);
// Like UString::GetCString, an empty string for a null string.
int32_t UStringToCString(const UString* string, char* buffer, size_t size);

}  // namespace iw
