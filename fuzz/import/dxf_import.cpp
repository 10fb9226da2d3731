// Fuzz target: whole DXF files, text or binary, through the DXF import on a
// scratch document. Every file either reads to its "EOF" or ends with one
// of the import's own codes (18 not well formed, -203 at the end, -108 out
// of memory or past the expansion budget, 23 a path too long, or a
// document-building code); nothing is read out of bounds, the building
// stack is left as it was found on success, the module state is freed and
// no object outlives the document.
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
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/DXFImport.h"
#include "text/DBIFText.h"

namespace {

bool Expected(int32_t code) {
    return code == iw::kDxfErrBadLine || code == iw::kDxfErrAtEnd || code == iw::err::kMemory ||
           code == iw::err::kPathTooBig || (code <= -29101 && code >= -29106);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size > fuzz::kMaxBlobInput)
        return 0;
    fuzz::FreshRuntime fresh;
    InstallDBIFTextServices();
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
        TheDxfReaderState().defaultLayerName = "Normal";
        try {
            DxfParseFile(stream.get(), dbif);
            if (dbif->GetDepth() != 0)
                std::abort();
        } catch (const ExceptionRec& e) {
            if (std::getenv("IW_FUZZ_SHOW_CODE"))
                std::fprintf(stderr, "code %d\n", e.code());
            if (!Expected(e.code()))
                std::abort();
        }
        if (TheDxfImport().stream || !TheDxfImport().layers.empty() || !TheDxfImport().inserts.empty() ||
            TheDxfReaderState().depth != 0)
            std::abort();
        DBIFDestroy(dbif);
    }
    SetDBIFTextServices(DBIFTextServices{});
    return 0;
}
