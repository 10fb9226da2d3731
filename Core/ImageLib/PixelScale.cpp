/*
 * Scales 16-bit integers by a ratio, working in 64 bits, and converts pixels between RGB and CMYK
 * by complementing samples. The 24-bit and 32-bit conversions share InkToLight, so both give the
 * same colours. The 32-bit row function reads one static hook pointer, which the setter replaces,
 * and runs the built-in loop when the hook reports failure.
 */
#include "Core/ImageLib/PixelScale.h"

#include <cstdlib>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Assert.h"

namespace iw {

namespace {

// The quotient of |p| + bias by |c| with the sign rule of both operations,
// in 64 bits so that no product overflows.
int64_t SignedQuotient(int64_t p, int32_t c, int64_t bias) {
    if (c == 0)
        RaiseAssertion(__FILE__, __LINE__, "16-bit scaling by zero");
    // Dividing magnitudes makes the bias push away from zero on both sides: p = -7, c = 2, bias =
    // 1 gives 8 / 2 = 4, returned as -4.
    const int64_t magnitude = (std::llabs(p) + bias) / std::llabs(static_cast<int64_t>(c));
    return (p < 0) != (c < 0) ? -magnitude : magnitude;
}

}  // namespace

int32_t MulDivSat16(int16_t a, int16_t b, int16_t c, int16_t d) {
    const int64_t p = int64_t{a} * b;
    if (c == 0)
        RaiseAssertion(__FILE__, __LINE__, "16-bit scaling by zero");
    int64_t r = (std::llabs(p) + d) / std::llabs(static_cast<int64_t>(c));
    // Capping before the sign is applied keeps the lower limit at -32767, not -32768.
    if (r > 32767)
        r = 32767;
    return static_cast<int32_t>((p < 0) != (c < 0) ? -r : r);
}

int32_t MulDivRound16(int32_t a, int16_t b, int16_t c, int16_t d, int16_t* out) {
    const int64_t p = int64_t{a} * b;
    // Here d shifts the signed quotient, whereas MulDivSat16 adds it to the magnitude before
    // dividing: a = 5, b = 1, c = 2, d = 10 gives 3 + 10 = 13.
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

namespace pixelscale_detail {

uint8_t InkToLight(uint8_t ink, uint8_t black) {
    // The sum needs int: ink 200 with black 100 makes 300, capped to 255, so the light is 0.
    const int sum = int{ink} + black;
    return static_cast<uint8_t>(255 - (sum > 255 ? 255 : sum));
}

PixelConversionHook& TheConversionHook() {
    static PixelConversionHook hook = nullptr;
    return hook;
}

}  // namespace pixelscale_detail

void RGB16ToCMYK16(const uint16_t rgb[3], uint16_t cmyk[4]) {
    cmyk[0] = static_cast<uint16_t>(65535 - rgb[0]);
    cmyk[1] = static_cast<uint16_t>(65535 - rgb[1]);
    cmyk[2] = static_cast<uint16_t>(65535 - rgb[2]);
    cmyk[3] = 0;
}

void CMYK8ToRGB8Pixel(const uint8_t cmyk[4], uint8_t rgb[3]) {
    // All inks are read before the first write, which lets a row be converted in place.
    const uint8_t k = cmyk[3];
    const uint8_t r = pixelscale_detail::InkToLight(cmyk[0], k);
    const uint8_t g = pixelscale_detail::InkToLight(cmyk[1], k);
    const uint8_t b = pixelscale_detail::InkToLight(cmyk[2], k);
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

void CMYK8ToRGB8Row(const uint8_t* cmyk, uint8_t* rgb, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        CMYK8ToRGB8Pixel(cmyk + 4 * i, rgb + 3 * i);
}

void CMYK8ToRGB32Builtin(const uint8_t* cmyk, uint32_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = cmyk + 4 * i;
        const uint32_t r = pixelscale_detail::InkToLight(p[0], p[3]);
        const uint32_t g = pixelscale_detail::InkToLight(p[1], p[3]);
        const uint32_t b = pixelscale_detail::InkToLight(p[2], p[3]);
        out[i] = (r << 8) | (g << 16) | (b << 24);
    }
}

void SetPixelConversionHook(PixelConversionHook hook) { pixelscale_detail::TheConversionHook() = hook; }

PixelConversionHook GetPixelConversionHook() { return pixelscale_detail::TheConversionHook(); }

int32_t CMYK8ToRGB32Row(const uint8_t* cmyk, uint32_t* out, int32_t count) {
    PixelConversionHook hook = pixelscale_detail::TheConversionHook();
    if (!hook)
        return 0;
    const int32_t answer = hook(cmyk, out, count);
    // The fallback rewrites all count pixels, replacing whatever a failing hook left; the caller
    // still gets the non-zero answer.
    if (answer != 0)
        CMYK8ToRGB32Builtin(cmyk, out, count);
    return answer;
}

const FixedMatrix& SharedIdentityMatrix() {
    static const FixedMatrix identity = kIdentityMatrix;
    return identity;
}

}  // namespace iw
