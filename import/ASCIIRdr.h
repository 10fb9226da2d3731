#pragma once
// ASCIIRdr (class 18): the reader of plain text files and of text copied in
// another program ("DataTypeASCII"): the file's bytes in the system code
// page, each piece of at most kPlainTextPieceBytes one text column 432
// points wide centred on the first page (each further piece 20 points right
// of and below the one before), set in the current document's text defaults
// (new text's defaults without one). Lines end at CR, LF or CR LF, tabs
// stay and other control bytes vanish. An empty file gives a document
// without text. A stopped read raises 0.

#include <cstdint>

#include "Core/Db/Reader.h"

namespace iw {

// The bytes one text column takes: a styled text holds at most 32000
// characters.
inline constexpr int32_t kPlainTextPieceBytes = 32000;

class ASCIIRdr : public Reader {
    IW_OBJECT_CLASS(ASCIIRdr, classid::kASCIIRdr)
public:
    ASCIIRdr() = default;
    bool WantsFixup() override { return false; }
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

}  // namespace iw
