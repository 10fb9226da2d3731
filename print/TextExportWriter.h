#pragma once
// ASCIIWrt (class 19): the plain-text export. The texts of the document's
// text elements (each text once, in layer order; in a selection-only export
// those of the selection), joined by one return and written as UTF-8
// without a byte-order mark, each return as one line feed.

#include <string>

#include "Core/Db/Writer.h"

namespace iw {

class Element;

class ASCIIWrt : public Writer {
    IW_OBJECT_CLASS(ASCIIWrt, classid::kASCIIWrt)
public:
    ASCIIWrt() = default;
    int32_t GetFlags(MName*) override { return 16; }
    bool IsAvailable() override { return true; }
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;
    // True only for a non-empty list of text elements (a document: its
    // selection).
    bool CanWrite(Object* elements) override;
};

ASCIIWrt* NewASCIIWrt();

// The bytes ASCIIWrt writes for the document (a header or a document).
std::string PlainTextOfDocument(Object* document);

}  // namespace iw
