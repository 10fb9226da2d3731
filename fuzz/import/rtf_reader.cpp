// Fuzz target: any bytes through the RTF tokenizer alone and then read as
// an RTF file on a scratch document. The reader answers a document or
// declines (null), or raises a building error; nothing is read out of
// bounds and no object outlives the document.
#include <cstddef>
#include <cstdint>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/RTFRdr.h"
#include "import/RTFTokenizer.h"
#include "Core/Db/DBIF.h"
#include "text/DBIFText.h"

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
        stream->Open(0);
        rtf::Tokenizer tok(stream.get(), static_cast<int32_t>(size));
        try {
            for (int n = 0; n < 1 << 20; ++n) {
                tok.SetNameMode((n & 7) == 3);
                tok.SetSkipMode((n & 7) == 5);
                tok.Next();
            }
        } catch (const ExceptionRec&) {
        }
    }
    OPtr<DataStream> stream = fuzz::InputStream(data, size);
    if (!stream)
        return 0;
    OPtr<RTFRdr> reader(NewObject<RTFRdr>());
    try {
        OPtr<Object> document = reader->ReadStream(MNameIntern("DataTypeRTF"), stream.get());
        (void)document;
    } catch (const ExceptionRec&) {
    }
    SetDBIFTextServices(DBIFTextServices{});
    return 0;
}
