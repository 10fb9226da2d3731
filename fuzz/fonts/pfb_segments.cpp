// Feeds arbitrary bytes to the reader of segmented Type 1 font files: it
// must copy whole segments or raise 29, never read past the input, and
// never write more than the hex form of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/Object/ExceptionRec.h"
#include "fonts/PSFontDownload.h"

namespace {

class PfbFuzzStream : public iw::MStream {
public:
    void Write(int32_t* count, const void*) override { written += static_cast<size_t>(*count); }
    size_t written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    PfbFuzzStream out;
    try {
        iw::WritePfbSegmentsAsPS(data, size, &out);
    } catch (const iw::ExceptionRec& e) {
        if (e.code() != iw::kFontFileShortRead)
            std::abort();
    }
    // Text bytes once, binary bytes as two digits, and "\r\n" a segment.
    if (out.written > 2 * size + size)
        std::abort();
    return 0;
}
