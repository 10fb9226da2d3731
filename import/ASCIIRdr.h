#pragma once
// ASCIIRdr: the reader of plain text (data type "DataTypeASCII"), as text
// copied in another program reaches a paste: bytes of the system code page,
// lines ended by CR, LF or CR LF. It answers a clipboard document (source
// kind 4) holding one text column with the text, set in the current
// document's default text attributes (new text's defaults without one).
// Empty text reads as nothing; text of more than kMaxPlainTextBytes is
// refused with error 4.

#include <cstdint>

#include "Core/Db/Reader.h"

namespace iw {

inline constexpr int32_t kMaxPlainTextBytes = 16 << 20;

class ASCIIRdr : public Reader {
    IW_OBJECT_CLASS(ASCIIRdr, classid::kASCIIRdr)
public:
    ASCIIRdr() = default;
    bool WantsFixup() override { return false; }
    // This least form reads text for pastes and drops; the file dialogs do
    // not offer text files until opening and importing text is built.
    bool IsFormatBuilt() override { return false; }
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

}  // namespace iw
