#pragma once
// The host's way in to the callback interfaces for its own code: the
// callback object that the image colour sampling (and any host code that
// works as a plug-in would) reaches documents through, and the layout of the
// placed-image description those interfaces hand out. The interfaces
// themselves are the plain C tables of sdk/PexCallbacks.h.

#include <cstdint>

#include "Core/Mutant/sdk/PexSdk.h"

namespace iw {

// IWIElemType of a placed image.
inline constexpr int32_t kIWIElemPlacedImage = 12;
inline constexpr int32_t kTiffInfoBytes = PEX_TIFF_INFO_BYTES;
inline constexpr int32_t kRowPlanes = PEX_TIFF_ROW_PLANES;

// The image description of IWIGetTiffInfo: a 300-byte record, native byte
// order.
struct TiffInfoRecord {
    uint8_t bytes[kTiffInfoBytes] = {};
};
// Offsets of its fields (offset 0 is not written, 43 is 0).
namespace tiffinfo {
inline constexpr int32_t kWidthPoints = 4;     // 16.16 points
inline constexpr int32_t kHeightPoints = 8;    // 16.16 points
inline constexpr int32_t kWidth = 12;          // 32-bit pixels
inline constexpr int32_t kHeight = 16;         // 32-bit pixels
inline constexpr int32_t kHorizontalRes = 20;  // 16.16 pixels per box unit
inline constexpr int32_t kVerticalRes = 24;    // 16.16
inline constexpr int32_t kRowBytes = 28;       // 32-bit
inline constexpr int32_t kColorKind = 32;      // 16-bit: 0, 1 grey; 2 RGB; 3 CMYK
inline constexpr int32_t kSamples = 34;        // 16-bit samples per pixel
inline constexpr int32_t kBits = 36;           // 16-bit bits per sample
inline constexpr int32_t kPlanes = 38;         // 16-bit
inline constexpr int32_t kPlanar = 40;         // 8-bit: one plane per sample
inline constexpr int32_t kExtraSamples = 41;   // 8-bit
inline constexpr int32_t kGreyMapPresent = 42; // 8-bit
inline constexpr int32_t kZero = 43;           // 8-bit, always 0
inline constexpr int32_t kGreyMap = 44;        // 256 bytes
// Each field where the layout puts it, the grey map inside the record.
static_assert(kWidthPoints == 4 && kHeightPoints == 8 && kWidth == 12 && kHeight == 16);
static_assert(kHorizontalRes == 20 && kVerticalRes == 24 && kRowBytes == 28);
static_assert(kColorKind == 32 && kSamples == 34 && kBits == 36 && kPlanes == 38);
static_assert(kPlanar == 40 && kExtraSamples == 41 && kGreyMapPresent == 42 && kZero == 43);
static_assert(kGreyMap == 44 && kGreyMap + 256 == kTiffInfoBytes);
}  // namespace tiffinfo

// The callback object host code uses: the running host's own (null while
// no host runs), or the one a test puts in its place. Not retained.
::IPexIwCallback* GetHostIwCallback();
void SetHostIwCallbackForTesting(::IPexIwCallback* callback);

}  // namespace iw
