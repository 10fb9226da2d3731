#pragma once
// RTFWrt (class 342): exports the text of a document as Rich Text Format
// ("DataTypeRTF"): every text column that starts a text, or with the
// document's selection-only output option the selected text columns,
// paragraph by paragraph with fonts, sizes, colours, bold and italic,
// effects, indents, spacing, leading, alignment and tab stops. It writes
// only words the RTF reader knows, so our own files read back.

#include <cstdint>
#include <string>

#include "Core/Db/Writer.h"

namespace iw {

class RTFWrt : public Writer {
    IW_OBJECT_CLASS(RTFWrt, classid::kRTFWrt)
public:
    RTFWrt() = default;
    int32_t GetFlags(MName*) override { return 16; }
    bool IsAvailable() override { return true; }
    // True for a list of at least one element, every one a text formatter.
    bool CanWrite(Object* elements) override;
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;
};

// The RTF of the document (a header or a document manager), as Write
// writes it.
std::string RtfDocumentBytes(Object* document);

}  // namespace iw
