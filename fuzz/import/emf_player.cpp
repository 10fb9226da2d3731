// Fuzz target: whole enhanced metafiles through the player and the reader
// on a fresh document. A file either becomes a document (or its embedded
// document is read back, or refused) or is refused with the player's code
// 1; nothing is read outside a record, and no object outlives the read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/Db/DBIF.h"
#include "Core/Object/ExceptionRec.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/EMFRdr.h"
#include "text/DBIFText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size > fuzz::kMaxBlobInput)
        return 0;
    fuzz::FreshRuntime fresh;
    InstallDBIFTextServices();
    try {
        bool embedded = false;
        OPtr<Object> document = ReadMetafileBytes(data, size, &embedded);
        if (!document && !embedded)
            std::abort();
    } catch (const ExceptionRec& e) {
        // Not a metafile, or an embedded document the native readers
        // refuse (no native reader is registered here: null, not a raise).
        if (e.code() != 1 && e.code() != err::kMemory)
            std::abort();
    }
    SetDBIFTextServices(DBIFTextServices{});
    return 0;
}
