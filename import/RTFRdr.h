#pragma once
// RTFRdr (class 341): the reader of Rich Text Format files and clipboard
// text ("DataTypeRTF"). The whole text becomes one text column on a
// foreground layer of its own, with fonts, sizes, bold and italic, colours,
// underline, strike-through, outline and shadow, superscript and
// subscript, baseline shift, tracking, horizontal scale, indents, spacing,
// leading, alignment and tab stops.
//
// Input that is not RTF, or that ends before its last "}", a bad "\'"
// escape, a misplaced word in the font or colour table, and "sbasedon" or
// "snext" in the body read as no document (null, no message). A stopped
// read raises 0; other errors pass on after the clean-up.

#include <cstdint>

#include "Core/Db/Reader.h"

namespace iw {

class DBIF;
class MStream;

class RTFRdr : public Reader {
    IW_OBJECT_CLASS(RTFRdr, classid::kRTFRdr)
public:
    RTFRdr() = default;
    // The file starts with "{\rtf".
    bool CanRead(MFile* file) override;
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

// The code RtfImport answers for a read the user stopped.
inline constexpr int32_t kRtfStopped = -30014;

// Runs one import through the interface bound to a document: 0 on success,
// otherwise the code (14 for input that is not a readable RTF document).
// The stream is read from its current position to its end. Never raises.
int32_t RtfImport(DBIF* dbif, MStream* stream);

}  // namespace iw
