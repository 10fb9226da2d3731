// Fuzz target: the "StockLineWeights" preference of any text. The table
// holds 1 to 63 weights between 0 and 288 points, ended by -1.0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "fuzz/fresh_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(iw::kMaxMStringLength))
        return 0;
    iw::fuzz::FreshRuntime fresh;
    iw::SetPrefByName("StockLineWeights", std::string_view(reinterpret_cast<const char*>(data), size));
    iw::ParseStockLineWeights();
    const iw::Fixed* table = iw::StockLineWeights();
    int32_t n = 0;
    for (; n < 64 && table[n] != -0x10000; ++n)
        if (table[n] < 0 || table[n] > 288 * 0x10000)
            std::abort();
    if (n == 0 || n > 63)
        std::abort();
    return 0;
}
