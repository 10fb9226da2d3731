// Fuzz target: a typed criterion value of the graphic find panel (an
// operator, then a measurement) of any text. A field with no number is
// absent; a present one carries one of the nine operators, and matching
// and arithmetic with it never fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Core/Command/GraphicFind.h"
#include "fuzz/fresh_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    iw::fuzz::FreshRuntime fresh;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    iw::CriterionValue v;
    const bool ok = iw::ParseCriterionValue(text, &v);
    if (ok != v.Present())
        std::abort();
    if (!ok && (v.value != -1 || v.op != iw::kCriterionAbsent))
        std::abort();
    if (ok && (v.op < iw::kOpEqual || v.op > iw::kOpLessOrEqual))
        std::abort();
    const iw::CriterionRange range{v, iw::CriterionValue{}};
    (void)iw::MatchValueRange(0x10000, range);
    (void)iw::MatchShortRange(5, range);
    (void)iw::ApplyValueOperator(0x7FFFFFFF, v.value, v.op);
    (void)iw::ApplyShortOperator(-32768, int16_t(v.value >> 16), v.op);
    return 0;
}
