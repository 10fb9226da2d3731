// Fuzz target: CorelDRAW RIFF files through the container walk and its
// chunk readers on a scratch document. Every input either walks to the end
// of its top-level list or ends with one of the reader's own codes (1 not
// this form, 2 short, 3 a font bound twice, 7 a resource missing, 8 a
// colour model, 9 a spot number, 10 and 11 text before its styles or fonts,
// 12 a record type, 13 enveloped text without outlines, 14 an offset
// behind, 15 a length beyond its chunk, 16 an object beyond the drawing
// area, 23 a path too long, 0 a baseline shift out of range), -108 or a
// document-building code; nothing is read out of bounds
// and no object outlives the document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Core/Db/Block.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Props/Data.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/resources.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/cdr/CdrContainer.h"
#include "text/DBIFText.h"

namespace {

bool Expected(int32_t code) {
    switch (code) {
    case 0: case 1: case 2: case 3: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
    case 16: case 23: case -108:
        return true;
    default:
        return code <= -29101 && code >= -29106;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size > fuzz::kMaxBlobInput)
        return 0;
    fuzz::FreshRuntime fresh;
    InstallDBIFTextServices();
    SetLanguageModule(nullptr);
    InstallLanguageStrings();
    {
        OPtr<DataStream> stream = fuzz::InputStream(data, size);
        if (!stream)
            return 0;
        OPtr<IWDocHeader> header(NewIWDocHeader());
        auto* block = ObjectCast<Block>(header->GetBlock());
        if (block && block->GetLayerList()->Count() == 0)
            block->CreateStandardLayers();
        DBIF* dbif = DBIFCreate(nullptr);
        dbif->SetDoc(header.get());
        cdr::CdrContext context;
        try {
            cdr::CdrIn in(stream.get());
            cdr::CdrReadFile(dbif, in, &context);
        } catch (const ExceptionRec& e) {
            if (std::getenv("IW_FUZZ_SHOW_CODE"))
                std::fprintf(stderr, "code %d\n", e.code());
            if (!Expected(e.code()))
                std::abort();
        }
        cdr::CdrFreeTables(&context);
        DBIFDestroy(dbif);
    }
    SetDBIFTextServices(DBIFTextServices{});
    return 0;
}
