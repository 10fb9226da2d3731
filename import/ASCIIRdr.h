#pragma once
// ASCIIRdr: the reader of plain text (data type "DataTypeASCII"), as text
// copied in another program reaches a paste: bytes of the system code page
// up to a zero byte, lines ended by CR, LF or CR LF, tabs kept and other
// control characters dropped. It answers a clipboard document (source kind
// 4) holding one text column per piece of at most kPlainTextPieceBytes of
// the text (each piece 20 points right of and below the one before), set in
// the current document's default text attributes (new text's defaults
// without one). Empty text reads as nothing; text of more than
// kMaxPlainTextBytes is refused with error 4 before any text is made.

#include <cstdint>

#include "Core/Db/Reader.h"

namespace iw {

inline constexpr int32_t kMaxPlainTextBytes = 16 << 20;
// The bytes one text column takes: a styled text holds at most 32000
// characters.
inline constexpr int32_t kPlainTextPieceBytes = 32000;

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
