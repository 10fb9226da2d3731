#include "Core/Object/UString.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(UString);

namespace {

bool DbcsConversion() {
    return IsDoubleByteMode() && IsDbcsCharset(GetSystemCharset());
}

}  // namespace

void UString::SetLength(int32_t n) {
    n = std::clamp(n, 0, kMaxUStringLength);
    if (!SetElemCount((2 * n + 3) / 4))
        Raise(err::kMemory);
    length_ = static_cast<int16_t>(n);
}

void UString::FileFields(NoteableStream& stream) {
    int16_t length = length_;
    stream.Short(&length);
    if (stream.IsReading()) {
        if (length < 0 || length > kMaxUStringLength || (2 * length + 3) / 4 > GetElemCount())
            Raise(err::kBadData);
        length_ = length;
    }
}

void UString::FileElements(NoteableStream& stream) {
    char16_t* chars = Chars();
    for (int32_t i = 0; i < GetElemCount() * 2; ++i) {
        uint16_t c = chars[i];
        stream.ShortB(&c);
        chars[i] = c;
    }
}

void UString::AssignChars(const char16_t* chars, int32_t count) {
    count = std::clamp(count, 0, kMaxUStringLength);
    SetLength(count);
    if (count > 0)
        std::memcpy(Chars(), chars, static_cast<size_t>(count) * sizeof(char16_t));
}

void UString::SetCString(std::string_view text) {
    if (text.size() > static_cast<size_t>(kMaxUStringLength))
        text = text.substr(0, static_cast<size_t>(kMaxUStringLength));
    std::u16string chars = DbcsConversion() ? MultiByteToWChars(text, GetSystemCharset()) : BytesToWChars(text);
    AssignChars(chars.data(), static_cast<int32_t>(chars.size()));
}

int32_t UString::GetCString(char* buffer, size_t size) const {
    if (!buffer || size == 0)
        return 0;
    const std::u16string_view chars = GetWText();
    if (DbcsConversion()) {
        const int charset = GetSystemCharset();
        size_t used = 0;
        for (char16_t c : chars) {
            if (size - used < 3)
                break;
            uint8_t bytes[2] = {0, 0};
            const bool two = WCharToMultiByte(c, bytes, charset);
            buffer[used++] = static_cast<char>(bytes[0]);
            if (two)
                buffer[used++] = static_cast<char>(bytes[1]);
        }
        buffer[used] = '\0';
        return static_cast<int32_t>(size - used);
    }
    const size_t n = std::min(chars.size(), size - 1);
    WCharsToBytes(chars.data(), reinterpret_cast<uint8_t*>(buffer), n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
}

std::string UString::GetString() const {
    const std::u16string_view chars = GetWText();
    if (!DbcsConversion())
        return WCharsToBytes(chars);
    std::string out;
    const int charset = GetSystemCharset();
    for (char16_t c : chars) {
        uint8_t bytes[2] = {0, 0};
        const bool two = WCharToMultiByte(c, bytes, charset);
        out.push_back(static_cast<char>(bytes[0]));
        if (two)
            out.push_back(static_cast<char>(bytes[1]));
    }
    return out;
}

void UString::SetWString(const char16_t* text) {
    int32_t n = 0;
    if (text)
        while (n < kMaxUStringLength && text[n] != 0)
            ++n;
    AssignChars(text, n);
}

void UString::SetWString(std::u16string_view text) {
    const size_t zero = text.find(u'\0');
    if (zero != std::u16string_view::npos)
        text = text.substr(0, zero);
    AssignChars(text.data(), static_cast<int32_t>(std::min(text.size(), static_cast<size_t>(kMaxUStringLength))));
}

void UString::GetWString(char16_t* buffer, size_t size) const {
    if (!buffer || size < 2 || size > 32768)
        return;
    const std::u16string_view chars = GetWText();
    const size_t n = std::min(chars.size(), size - 1);
    if (n)
        std::memcpy(buffer, chars.data(), n * sizeof(char16_t));
    buffer[n] = 0;
}

void UString::SetChars(std::u16string_view chars) {
    AssignChars(chars.data(), static_cast<int32_t>(std::min(chars.size(), static_cast<size_t>(kMaxUStringLength))));
}

std::u16string_view UString::GetWText() const {
    if (!GetElems())
        return {};
    return std::u16string_view(Chars(), static_cast<size_t>(length_));
}

char16_t UString::CharAt(int32_t index) const {
    if (!GetElems() || index < 0 || index >= length_)
        return 0;
    return Chars()[index];
}

void UString::RepairDbcs() {
    const std::u16string old(GetWText());
    const size_t n = std::min(old.size(), static_cast<size_t>(kMaxDbcsConvertChars));
    // Re-read the bytes between markers; each marker stays a marker where
    // it now falls.
    std::u16string repaired;
    size_t from = 0;
    while (from <= n) {
        size_t to = from;
        while (to < n && old[to] != kUStringMarker)
            ++to;
        const std::string bytes = WCharsToRomanBytes(std::u16string_view(old).substr(from, to - from));
        repaired += MultiByteToWChars(bytes, GetSystemCharset());
        if (to < n)
            repaired.push_back(kUStringMarker);
        from = to + 1;
    }
    SetChars(repaired);
}

void UString::ToBytePerUnit() {
    const std::u16string old(GetWText());
    const size_t n = std::min(old.size(), static_cast<size_t>(kMaxDbcsConvertChars));
    const int charset = GetSystemCharset();
    std::u16string spread;
    for (size_t i = 0; i < n && spread.size() < static_cast<size_t>(kMaxUStringLength); ++i) {
        if (old[i] == kUStringMarker) {
            spread.push_back(kUStringMarker);
            continue;
        }
        uint8_t b[2] = {0, 0};
        const bool two = WCharToMultiByte(old[i], b, charset);
        const std::string bytes(reinterpret_cast<const char*>(b), two ? 2 : 1);
        spread += RomanBytesToWChars(bytes);
    }
    SetChars(spread);
}

int32_t UString::Compare(const Object* other) const {
    if (other == this)
        return 0;
    const UString* o = ObjectCast<UString>(other);
    if (!o)
        return Object::Compare(other);
    if (length_ != o->length_)
        return length_ < o->length_ ? -1 : 1;
    const std::u16string_view a = GetWText();
    const std::u16string_view b = o->GetWText();
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            const auto diff = static_cast<int16_t>(static_cast<uint16_t>(a[i] - b[i]));
            return diff < 0 ? -1 : 1;
        }
    }
    return 0;
}

void UString::SwapMembers(Object& other) {
    Fileable::SwapMembers(other);
    std::swap(length_, static_cast<UString&>(other).length_);
}

UString* NewUString(const char* text) {
    return NewObjectWith<UString>([text](UString& s) {
        if (text)
            s.SetCString(text);
    });
}

UString* UStringFromMString(const MString* string) {
    if (!string)
        return nullptr;
    return NewObjectWith<UString>([string](UString& s) {
        const std::string_view bytes = string->GetText();
        std::u16string chars;
        // Converted in chunks of at most 100 characters, as a stored name is.
        for (size_t at = 0; at < bytes.size(); at += 100)
            chars += RomanBytesToWChars(bytes.substr(at, 100));
        s.SetChars(chars);
        if (IsDoubleByteMode())
            s.RepairDbcs();
    });
}

int32_t UStringToCString(const UString* string, char* buffer, size_t size) {
    if (!buffer || size == 0)
        return 0;
    if (!string) {
        buffer[0] = '\0';
        return 0;
    }
    return string->GetCString(buffer, size);
}

}  // namespace iw
