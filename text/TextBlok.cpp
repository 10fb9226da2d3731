/*
 * Stores and streams one paragraph's characters, with the inherited element count set from the
 * string in SetChars and used as the loop bound on reading.
 */
#include "text/TextBlok.h"

#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NoteableStream.h"

namespace iw {

IW_REGISTER_CLASS(TextBlok);

void TextBlok::SetChars(std::u16string chars) {
    // The limit keeps the length inside the signed 16-bit count that FileFields writes.
    if (chars.size() > 32000)
        Raise(err::kBadData);
    chars_ = std::move(chars);
    if (!SetElemCount(static_cast<int32_t>(chars_.size())))
        Raise(err::kMemory);
}

void TextBlok::FileFields(NoteableStream& stream) {
    int16_t count = static_cast<int16_t>(chars_.size());
    stream.Short(&count);
    if (stream.IsReading() && (count < 0 || count > GetElemCount()))
        Raise(err::kBadData);
}

void TextBlok::FileElements(NoteableStream& stream) {
    if (stream.IsReading()) {
        std::u16string read;
        for (int32_t i = 0; i < GetElemCount(); ++i) {
            int16_t pair[2] = {0, 0};
            stream.Shorts(2, pair);
            // Going through uint16_t restores characters above 0x7FFF: 0xFFFD is streamed as -3
            // and comes back as 0xFFFD. The second value of the pair is dropped.
            read.push_back(static_cast<char16_t>(static_cast<uint16_t>(pair[0])));
        }
        // The member changes only once the whole loop is through, so an exception while reading
        // leaves the old characters.
        chars_ = std::move(read);
        return;
    }
    if (stream.IsCollecting())
        return;
    for (char16_t c : chars_) {
        int16_t pair[2] = {static_cast<int16_t>(c), 0};
        stream.Shorts(2, pair);
    }
}

void TextBlok::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    std::swap(chars_, static_cast<TextBlok&>(other).chars_);
}

TextBlok* NewTextBlok(const std::u16string& chars) {
    TextBlok* blok = NewObject<TextBlok>();
    try {
        blok->SetChars(chars);
    } catch (...) {
        blok->Retain();
        blok->Release();
        throw;
    }
    return blok;
}

}  // namespace iw
