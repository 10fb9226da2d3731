#pragma once
// MString: an 8-bit string object; preferences, property values and most
// document text fields. The bytes are kept as stored (Mac Roman for document
// text), packed four to an element with a terminating NUL: a string of
// length n owns n / 4 + 1 elements.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/Fileable.h"

namespace iw {

// Longest 8-bit string; SetLength beyond raises -103 (err::kStringTooLong).
inline constexpr int32_t kMaxMStringLength = 32767;

class MString : public Fileable {
    IW_OBJECT_CLASS(MString, classid::kMString)
    IW_CLONEABLE(MString)
public:
    MString() = default;

    size_t GetElemSize() const override { return 4; }

    // Sets the length (keeping the bytes that remain) and terminates the
    // text there. Raises -103 for n >= 32768 or negative; -108 when the
    // storage cannot be had (the string unchanged).
    void SetLength(int32_t n);
    int32_t GetLength() const { return length_; }
    void SetCString(std::string_view text);
    // Appends text (nothing for empty text).
    void Append(std::string_view text);
    void AppendMString(const MString* other);
    // Copies min(length, size - 1) bytes and a NUL; size must be at least 1.
    void GetCString(char* buffer, size_t size) const;
    // The whole text.
    std::string_view GetText() const;
    std::string GetString() const { return std::string(GetText()); }
    // Copies count bytes from start (fewer when the range passes the end);
    // no NUL is added. Answers the number of bytes copied.
    int32_t CopyRange(int32_t start, int32_t count, char* destination) const;

    // 0 for the same object; address comparison when other is not an
    // MString; otherwise the texts byte by byte as signed 8-bit values up to
    // the first difference or the terminating NUL (bytes above 127 sort
    // before the ASCII range).
    int32_t Compare(const Object* other) const override;

    // The length (16-bit); reading refuses a length the element array read
    // before cannot hold (4).
    void FileFields(NoteableStream& stream) override;
    // The whole element array as raw bytes (NUL and what follows included).
    void FileElements(NoteableStream& stream) override;

protected:
    MString(const MString& other) = default;
    void SwapMembers(Object& other) override;

private:
    char* Bytes() const { return ElemsAs<char>(); }
    int16_t length_ = 0;
};

// A new MString holding a copy of text (count 0). -108 when memory runs out.
MString* NewMString(std::string_view text);
inline MString* CStringToMString(std::string_view text) { return NewMString(text); }
// Copies the text into buffer (at most size - 1 bytes and a NUL); an empty
// string for a null string.
void MStringToCString(const MString* string, char* buffer, size_t size);
inline void MStringGetText(const MString* string, char* buffer, size_t size) {
    MStringToCString(string, buffer, size);
}

}  // namespace iw
