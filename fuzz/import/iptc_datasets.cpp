// Fuzz target: IPTC-IIM datasets of any bytes: the dataset headers, the
// open dialog's thumbnail search and the IPTC document reader (datasets,
// then the native document after 8:10). Nothing is read outside the input;
// a thumbnail found lies inside it; the reader raises only its errors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Core/Db/IPTCData.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/Data.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/IPTCFormats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > iw::fuzz::kMaxBlobInput)
        return 0;
    iw::fuzz::FreshRuntime fresh;
    iw::OPtr<iw::DataStream> stream = iw::fuzz::InputStream(data, size);
    if (!stream)
        return 0;
    try {
        stream->Open(0);
        int32_t kind = 0, second = 0, length = 0, position = 0;
        if (iw::FindThumbnailDatasets(stream.get(), &kind, &second, &length, &position))
            if (length < 0 || position < 0 || static_cast<size_t>(position) + static_cast<size_t>(length) > size)
                std::abort();
        stream->Seek(0);
        if (iw::SkipIptcDatasets(stream.get()) && static_cast<size_t>(stream->GetPosition()) > size)
            std::abort();
        stream->Close();
        iw::OPtr<iw::IPTCReader> reader(iw::NewIPTCReader());
        iw::OPtr<iw::Object> document = reader->ReadStream(nullptr, stream.get());
    } catch (const iw::ExceptionRec&) {
        // a malformed document is refused with the reader's error
    }
    return 0;
}
