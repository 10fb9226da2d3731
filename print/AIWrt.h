#pragma once
// AIWrt (class 15): the export writer of every Illustrator data type and of
// the clipboard's Illustrator form. It maps the data type to the flavour
// code (print/AIExport.h) and writes the file through WriteIllustratorFile.

#include "Core/Db/Writer.h"

namespace iw {

class AIWrt : public Writer {
    IW_OBJECT_CLASS(AIWrt, classid::kAIWrt)
public:
    AIWrt() = default;
    // 3 for "DataTypeIllustrator7", 2 for every other type.
    int32_t GetFlags(MName* dataType) override;
    bool IsAvailable() override { return true; }
    void AfterWrite() override {}
    void Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) override;
};

// -108 when memory runs out.
AIWrt* NewAIWrt();

}  // namespace iw
