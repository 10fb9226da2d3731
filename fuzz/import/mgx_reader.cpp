// Fuzz target: Micrografx record streams through the reader on a fresh
// document. A stream either reads or is refused with -1 (no header record
// first); nothing is read past a record, and no object outlives the read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/Object/ExceptionRec.h"
#include "Core/Props/Data.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/MGXRdr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size > fuzz::kMaxBlobInput)
        return 0;
    fuzz::FreshRuntime fresh;
    OPtr<DataStream> stream = fuzz::InputStream(data, size);
    if (!stream)
        return 0;
    OPtr<MGXRdr> reader(NewMGXRdr());
    try {
        if (!reader->ReadStream(nullptr, stream.get()))
            std::abort();
    } catch (const ExceptionRec& e) {
        if (e.code() != -1 && e.code() != err::kMemory)
            std::abort();
    }
    if (MgxState() || MgxStateBRecord())
        std::abort();
    return 0;
}
