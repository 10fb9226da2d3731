// Fuzz target: any bytes opened as an Illustrator file (and as the
// clipboard's Illustrator data) on a scratch document. The reader either
// answers a document, declines (null), or raises; nothing is read out of
// bounds, no object outlives the document, and a declined file leaves
// nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/AIRdr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace iw;
    if (size > fuzz::kMaxBlobInput)
        return 0;
    fuzz::FreshRuntime fresh;
    for (const char* type : {"DataTypeEPS", "DataTypeAICB"}) {
        OPtr<DataStream> stream = fuzz::InputStream(data, size);
        if (!stream)
            return 0;
        OPtr<AIRdr> reader(NewObject<AIRdr>());
        try {
            OPtr<Object> document = reader->ReadStream(MNameIntern(type), stream.get());
            (void)document;
        } catch (const ExceptionRec& e) {
            // Clipboard data in no known format raises 14; a file raises
            // the group errors and the building interface's.
            if (e.code() == 14 && type[8] == 'E')
                std::abort();
        }
    }
    return 0;
}
