#include "Core/Other/PixelScale.h"

#include <cstdlib>

#include "Core/Object/Assert.h"

namespace iw {

namespace {

// The quotient of |p| + bias by |c| with the sign rule of both operations,
// in 64 bits so that no product overflows.
int64_t SignedQuotient(int64_t p, int32_t c, int64_t bias) {
    if (c == 0)
        RaiseAssertion(__FILE__, __LINE__, "16-bit scaling by zero");
    const int64_t magnitude = (std::llabs(p) + bias) / std::llabs(static_cast<int64_t>(c));
    return (p < 0) != (c < 0) ? -magnitude : magnitude;
}

}  // namespace

int32_t MulDivSat16(int16_t a, int16_t b, int16_t c, int16_t d) {
    const int64_t p = int64_t{a} * b;
    if (c == 0)
        RaiseAssertion(__FILE__, __LINE__, "16-bit scaling by zero");
    int64_t r = (std::llabs(p) + d) / std::llabs(static_cast<int64_t>(c));
    if (r > 32767)
        r = 32767;
    return static_cast<int32_t>((p < 0) != (c < 0) ? -r : r);
}

int32_t MulDivRound16(int32_t a, int16_t b, int16_t c, int16_t d, int16_t* out) {
    const int64_t p = int64_t{a} * b;
    const int64_t r = SignedQuotient(p, c, std::abs(c) / 2) + d;
    if (r > 32767) {
        *out = 32767;
        return 1;
    }
    if (r < -32767) {
        *out = -32767;
        return -1;
    }
    *out = static_cast<int16_t>(r);
    return 0;
}

}  // namespace iw
