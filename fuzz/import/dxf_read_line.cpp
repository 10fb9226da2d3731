// Fuzz target: the DXF line reader on any bytes. The first byte chooses the
// reading (text lines, binary strings or fixed-size fields, as a text or a
// binary file) and the second a field size; the rest is the stream, read to
// its end. Every read either stores at most 256 characters and moves on, or
// raises 18 or -203; nothing is read or written out of bounds. Streams of
// any size reach the reader whole (fuzz/input_blob.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Core/Props/Data.h"
#include "Core/Object/ExceptionRec.h"
#include "fuzz/fresh_runtime.h"
#include "fuzz/input_blob.h"
#include "import/DXFHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size - 2 > iw::fuzz::kMaxBlobInput)
        return 0;
    iw::fuzz::FreshRuntime fresh;
    const uint8_t mode = data[0];
    const int32_t fieldSize = data[1] + (mode & 0x10 ? 100 : 0);
    iw::OPtr<iw::DataStream> stream = iw::fuzz::InputStream(data + 2, size - 2);
    if (!stream)
        return 0;
    iw::TheDxfReaderState() = iw::DxfReaderState{};
    iw::TheDxfReaderState().binary = (mode & 1) ? 1 : 0;
    iw::DXFNoteStreamSize(stream.get());
    // The destination is exactly as large as the largest field.
    char destination[iw::kDxfScratchBytes];
    for (int reads = 0; reads < 100000; ++reads) {
        const int32_t before = stream->GetPosition();
        const int32_t zero = 0;
        const int32_t* count = nullptr;
        switch ((mode >> 1) % 3) {
        case 1: count = &zero; break;
        case 2: count = &fieldSize; break;
        default: break;
        }
        try {
            const int16_t stored = iw::DXFReadLine(stream.get(), destination, 1, count);
            if (stored < 0 || stored > iw::kDxfScratchBytes || (!count || *count <= 0 ? stored > 256 : false))
                std::abort();
            if (stream->GetPosition() <= before && !(count && *count > 0 && stored == 0))
                std::abort();
            if (count && *count > 0 && stored == 0)
                break;
        } catch (const iw::ExceptionRec& e) {
            if (e.code() != iw::kDxfErrBadLine && e.code() != iw::kDxfErrAtEnd)
                std::abort();
            break;
        }
    }
    iw::TheDxfReaderState() = iw::DxfReaderState{};
    return 0;
}
