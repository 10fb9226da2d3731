/*
 * Hands an Illustrator export to WriteIllustratorFile, with the flavour code looked up from the
 * data type.
 */
#include "print/AIWrt.h"

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "print/AIExport.h"

namespace iw {

int32_t AIWrt::GetFlags(MName* dataType) {
    return dataType && dataType->GetText() == "DataTypeIllustrator7" ? 3 : 2;
}

void AIWrt::Write(MName* dataType, MStream* stream, Object* document, Object* page, MFile* file) {
    // A null data type becomes an empty view, so the lookup still runs.
    const int32_t code = AIFlavourForDataType(dataType ? std::string_view(dataType->GetText()) : std::string_view());
    WriteIllustratorFile(document, stream, file, page, code);
}

AIWrt* NewAIWrt() {
    return NewObject<AIWrt>();
}

}  // namespace iw
