/*
 * Keeps a string's bytes in the element array it inherits and its length in length_. Edits go
 * through SetLength, which sizes the array, sets the length and places the NUL, and the callers
 * then copy their bytes in. Reading from a stream instead takes the length in FileFields, checked
 * against the elements present, and FileElements relies on that length to end the text.
 */
#include "Core/Object/MString.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(MString);

void MString::SetLength(int32_t n) {
    if (n < 0 || n > kMaxMStringLength)
        Raise(err::kStringTooLong);
    // The division leaves room for the NUL: length 7 needs 2 elements (8 bytes), length 8 needs 3.
    // length_ changes only once the storage is there.
    if (!SetElemCount(n / 4 + 1))
        Raise(err::kMemory);
    length_ = static_cast<int16_t>(n);
    Bytes()[n] = '\0';
}

void MString::SetCString(std::string_view text) {
    // Checked at full width, before the cast to 32 bits could cut a huge size down to a valid one.
    if (text.size() > static_cast<size_t>(kMaxMStringLength))
        Raise(err::kStringTooLong);
    SetLength(static_cast<int32_t>(text.size()));
    if (!text.empty())
        std::memcpy(Bytes(), text.data(), text.size());
}

void MString::Append(std::string_view text) {
    if (text.empty())
        return;
    const int32_t old = length_;
    if (text.size() > static_cast<size_t>(kMaxMStringLength - old))
        Raise(err::kStringTooLong);
    SetLength(old + static_cast<int32_t>(text.size()));
    std::memcpy(Bytes() + old, text.data(), text.size());
}

void MString::AppendMString(const MString* other) {
    if (!other)
        return;
    // Copy first: other may be this string.
    const std::string added = other->GetString();
    Append(added);
}

void MString::GetCString(char* buffer, size_t size) const {
    if (!buffer || size == 0)
        return;
    const std::string_view text = GetText();
    const size_t n = std::min(text.size(), size - 1);
    if (n)
        std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void MString::FileFields(NoteableStream& stream) {
    int16_t length = length_;
    stream.Short(&length);
    if (stream.IsReading()) {
        // With 2 elements a length of 7 passes and 8 is refused, so the NUL written at length_
        // later stays inside the array.
        if (length < 0 || length / 4 + 1 > GetElemCount())
            Raise(err::kBadData);
        length_ = length;
    }
}

void MString::FileElements(NoteableStream& stream) {
    stream.Chars(GetElemCount() * 4, Bytes());
    if (stream.IsReading())
        Bytes()[length_] = '\0';
}

std::string_view MString::GetText() const {
    // A string that was never given a length has no elements to point into.
    if (!GetElems())
        return {};
    return std::string_view(Bytes(), static_cast<size_t>(length_));
}

int32_t MString::CopyRange(int32_t start, int32_t count, char* destination) const {
    if (start < 0 || count <= 0 || start >= length_)
        return 0;
    // Subtracting cannot overflow, whereas start + count could for a large count.
    const int32_t n = std::min(count, length_ - start);
    std::memcpy(destination, Bytes() + start, static_cast<size_t>(n));
    return n;
}

int32_t MString::Compare(const Object* other) const {
    if (other == this)
        return 0;
    const MString* o = ObjectCast<MString>(other);
    if (!o)
        return Object::Compare(other);
    const std::string_view a = GetText();
    const std::string_view b = o->GetText();
    // Compare as C strings of signed bytes: the terminating NUL takes part.
    for (size_t i = 0;; ++i) {
        // Signed bytes put 0xE9 (-23) even before the NUL, so "a" followed by 0xE9 sorts before
        // "a" alone.
        const auto ca = static_cast<signed char>(i < a.size() ? a[i] : '\0');
        const auto cb = static_cast<signed char>(i < b.size() ? b[i] : '\0');
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Both texts have ended or hold a NUL here; bytes after an embedded NUL are not compared.
        if (ca == 0)
            return 0;
    }
}

void MString::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    std::swap(length_, static_cast<MString&>(other).length_);
}

MString* NewMString(std::string_view text) {
    return NewObjectWith<MString>([text](MString& s) { s.SetCString(text); });
}

void MStringToCString(const MString* string, char* buffer, size_t size) {
    if (!buffer || size == 0)
        return;
    if (!string) {
        buffer[0] = '\0';
        return;
    }
    string->GetCString(buffer, size);
}

}  // namespace iw
