#pragma once
// The host interfaces through which plug-ins reach the document, in the
// least form the image colour sampling needs: the element at a point, its
// kind and box, the image description and rows of a placed image, its
// placement, its crop, new colours, and the fixed-point and matrix maths.
// Every operation answers 1 or 0 (or an object, null on failure) and never
// lets an exception out.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Color6;

// The plug-in's handle of an element.
using ElemHandle = void*;

// IWIElemType of a placed image.
inline constexpr int16_t kIWIElemPlacedImage = 12;
inline constexpr int32_t kTiffInfoBytes = 300;
inline constexpr int32_t kRowPlanes = 5;

// The image description of IWIGetTiffInfo: a 300-byte record, native byte
// order.
struct TiffInfoRecord {
    uint8_t bytes[kTiffInfoBytes] = {};
};
// Offsets of its fields.
namespace tiffinfo {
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
inline constexpr int32_t kGreyMap = 44;        // 256 bytes
}  // namespace tiffinfo

// The crop of a placed image: image width and height, crop width and
// height, crop offset x and y.
struct CropInfo {
    int16_t imageWidth = 0;
    int16_t imageHeight = 0;
    int16_t cropWidth = 0;
    int16_t cropHeight = 0;
    int16_t cropOffsetX = 0;
    int16_t cropOffsetY = 0;
};

class IPexIwFixMath {
public:
    virtual ~IPexIwFixMath() = default;
    virtual Fixed FixMathDiv(Fixed a, Fixed b) = 0;
    virtual Fixed FixMathMul(Fixed a, Fixed b) = 0;
    virtual Fixed FixMathRoundWhole(Fixed a) = 0;
};

class IPexIwMtx {
public:
    virtual ~IPexIwMtx() = default;
    virtual int32_t MtxIsIdentityFlag(const FixedMatrix* matrix) = 0;
    // 1 with the inverse; 0 for a singular matrix.
    virtual int32_t MtxInverse(const FixedMatrix* matrix, FixedMatrix* out) = 0;
    virtual void MtxMapPoint(const FixedMatrix* matrix, FixedPoint* point) = 0;
};

class IPexIw60Callback {
public:
    virtual ~IPexIw60Callback() = default;
    // A new RGB process colour, components limited to 0..65535.
    virtual Color6* IWINewRGBColor8(int32_t r, int32_t g, int32_t b) = 0;
};

class IPexIw80Callback {
public:
    virtual ~IPexIw80Callback() = default;
    virtual int32_t IWIGetCropInfo(ElemHandle element, CropInfo* out) = 0;
};

class IPexIwCallback {
public:
    virtual ~IPexIwCallback() = default;
    // The companion interfaces (null when the host has none).
    virtual IPexIw60Callback* GetIw60Callback() = 0;
    virtual IPexIw80Callback* GetIw80Callback() = 0;
    virtual IPexIwFixMath* GetFixMath() = 0;
    virtual IPexIwMtx* GetMtx() = 0;

    virtual ElemHandle IWIFindElemAtPoint(FixedPoint point) = 0;
    virtual int16_t IWIElemType(ElemHandle element) = 0;
    virtual int32_t IWIElemBBox(ElemHandle element, FixedPoint* topLeft, FixedPoint* bottomRight) = 0;
    virtual int32_t IWIGetTiffInfo(ElemHandle element, TiffInfoRecord* info) = 0;
    // The row's planes: one pointer for interleaved samples, one per
    // sample for planar images; the rest null.
    virtual int32_t IWIOpenTiffRowData(ElemHandle element, int32_t row, uint8_t* planes[kRowPlanes]) = 0;
    virtual int32_t IWICloseTiffRowData(ElemHandle element, int32_t ignored, uint8_t* planes[kRowPlanes]) = 0;
    virtual int32_t IWIImportGetMatrix(ElemHandle element, FixedMatrix* out) = 0;
    virtual int32_t IWIImportGetRect(ElemHandle element, FixedRect* out) = 0;
    // A new process colour; negative inks become 0, inks above 65535 65535.
    virtual Color6* IWINewCMYKColor(int32_t c, int32_t m, int32_t y, int32_t k) = 0;
};

// The maths interfaces over the program's fixed-point library.
IPexIwFixMath* HostFixMath();
IPexIwMtx* HostMtx();

// The host's own callback interface; null until the plug-in host installs
// it.
IPexIwCallback* GetHostIwCallback();
void SetHostIwCallback(IPexIwCallback* callback);

}  // namespace iw
