#pragma once
// CorelRdr: the reader of CorelDRAW drawings, RIFF files of form "CDR ".
// ReadStream builds a new document from the chunk walk (import/cdr/). An
// error of the import is shown once in an error box (texts of string list
// 1403) and the read ends with 0 and no document; a stream of another
// kind ends it with 0 silently.

#include <string>

#include "Core/Db/Reader.h"
#include "import/AllRdr.h"

namespace iw {

class CorelRdr : public EdgeRdr {
    IW_OBJECT_CLASS(CorelRdr, classid::kCorelRdr)
public:
    CorelRdr() = default;
    OPtr<Object> ReadStream(MName* dataType, MStream* stream) override;
};

CorelRdr* NewCorelRdr();

// The error box: the text and the title; installed by the application
// (the platform's message box). Without one the text is dropped.
using CdrErrorBoxHook = void (*)(const std::string& text, const std::string& title);
void SetCdrErrorBoxHook(CdrErrorBoxHook hook);
// The text of an error code (item of string list 1403, else "Unknown
// error"), and the box shown with it.
std::string CdrErrorText(int32_t code);
void CdrShowError(int32_t code);

}  // namespace iw
