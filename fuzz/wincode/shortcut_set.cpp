// Fuzz target: a shortcut set file of any bytes. A set the decoder accepts
// encodes back to the same bytes; a refused one gives no entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Win/Framework/ShortcutSets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bool ok = true;
    const std::vector<plat::Accel> entries = iw::DecodeShortcutSet(bytes, &ok);
    if (!ok) {
        if (!entries.empty())
            std::abort();
        return 0;
    }
    if (iw::EncodeShortcutSet(entries) != bytes)
        std::abort();
    return 0;
}
