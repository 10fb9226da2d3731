// Fuzz target: whole CorelDRAW files through the reader class, as File >
// Open reads them. A file either becomes a document or is refused with 0
// after at most one error box; a stream the reader opened is closed either way, nothing is
// read out of bounds and no object outlives the document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/Db/DBIF.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/Data.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/resources.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/CorelRdr.h"
#include "text/DBIFText.h"

namespace {

int gBoxes = 0;
void CountBox(const std::string&, const std::string&) {
    ++gBoxes;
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
    SetCdrErrorBoxHook(&CountBox);
    gBoxes = 0;
    {
        OPtr<DataStream> stream = fuzz::InputStream(data, size);
        if (!stream)
            return 0;
        const bool openBefore = stream->IsOpen();
        OPtr<CorelRdr> reader(NewCorelRdr());
        try {
            OPtr<Object> made = reader->ReadStream(nullptr, stream.get());
            if (!made || gBoxes != 0)
                std::abort();
        } catch (const ExceptionRec& e) {
            if (e.code() != 0 || gBoxes > 1)
                std::abort();
        }
        // A stream the reader opened is closed again.
        if (stream->IsOpen() != openBefore)
            std::abort();
    }
    SetCdrErrorBoxHook(nullptr);
    SetDBIFTextServices(DBIFTextServices{});
    return 0;
}
