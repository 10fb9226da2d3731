#pragma once
// The raster image library: plain functions over raster records through
// which the program opens an image file of any supported format, asks for
// its attributes, reads its pixels, stores its private per-image values
// (grey map, screen, private colour map, written back into the image's
// TIFF file) and closes it. Images are handles to RasterImageRecords;
// results are 16-bit codes, 0 for success.

#include <cstddef>
#include <cstdint>

#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"

namespace iw {

inline constexpr uint16_t kRasterNotApplicable = 0x5121;  // the attribute does not apply to the image
inline constexpr uint16_t kRasterLibraryMagic = 43;
inline constexpr size_t kRasterLibraryBytes = 28;

// The pixel filters registered for the whole process: they apply to runs of
// count packed 4-byte pixels, R, G, B and an unused byte, or C, M, Y, K (the
// program's lens colour effects and the display's colour management). A
// filter answers 0 when it has brought the pixels to display RGB (CMYK
// pixels then hold R, G, B, 0 too), 1 when the caller converts them itself
// (the pixels may still have changed, through a lens).
using RasterPixelFilter = int (*)(uint8_t* pixels, uint32_t count, void* data);
RasterPixelFilter RasterCmykFilter();
RasterPixelFilter RasterRgbFilter();
// count CMYK pixels (C, M, Y, K) through the registered CMYK filter: true
// when they are R, G, B, 0 afterwards, the filter's conversion or, when the
// filter leaves them CMYK, the plain one ((255 - C) x (255 - K) / 255 for
// red, likewise green and blue, rounded). No filter: nothing changes, false.
bool ApplyCMYKHook(uint32_t count, uint8_t* pixels);

// Attribute selectors.
namespace attr {
inline constexpr int16_t kWidth = 101;             // 4 bytes
inline constexpr int16_t kHeight = 102;            // 4
inline constexpr int16_t kBitsPerSample = 103;     // 2
inline constexpr int16_t kSamplesPerPixel = 104;   // 2
inline constexpr int16_t kPhotometric = 105;       // 2
inline constexpr int16_t kXResolution = 106;       // 8, a double
inline constexpr int16_t kYResolution = 107;       // 8
inline constexpr int16_t kScreenMode = 108;        // 2, tag 32775
inline constexpr int16_t kCompression = 109;       // 2
inline constexpr int16_t kPlanarConfig = 110;      // 2
inline constexpr int16_t kPredictor = 111;         // 2
inline constexpr int16_t kRowsPerStrip = 112;      // 4, when present
inline constexpr int16_t kTileWidth = 113;         // 4, when present
inline constexpr int16_t kTileLength = 114;        // 4, when present
inline constexpr int16_t kText = 116;              // any: tag 32781, ended with a zero
inline constexpr int16_t kWriterValue = 117;       // 4
inline constexpr int16_t kScreenFrequency = 118;   // 4, a float; grey images
inline constexpr int16_t kScreenAngle = 119;       // 4, a float; grey images
inline constexpr int16_t kSpotKind = 120;          // 2; grey images
inline constexpr int16_t kColorMap = 121;          // at least 2 x 3 x 2^bits
inline constexpr int16_t kPrivateColorMap = 122;   // up to the buffer, tag 32770
inline constexpr int16_t kGreyMap = 123;           // up to the buffer, tag 32771
inline constexpr int16_t kAdditionalCount = 124;   // 2
inline constexpr int16_t kAdditionalKinds = 125;   // 2 x additional samples
inline constexpr int16_t kColourProfile = 126;     // a Handle: a copy of the profile, or null
inline constexpr int16_t kClippingPath = 127;      // a Handle: a copy of the clipping path, or null
}  // namespace attr

// Creates the library instance (a 28-byte block whose first word is 43)
// and registers the two pixel filters. 0, 0x4001 or 0x4002.
uint16_t RasterLibInit(Handle* library, RasterPixelFilter cmykFilter, RasterPixelFilter rgbFilter);
void RasterLibFree(Handle library);

// Opens the file through the front end (which recognises the format from
// its first bytes or the file type given) into a new record; *image is
// null on failure, the record released. The Ex form stores a callback
// source's client data and procedure first.
uint16_t RasterOpenImage(Handle library, Handle* image, const TiffIOContext& io, uint32_t* fileType);
uint16_t RasterOpenImageEx(Handle library, Handle* image, const TiffIOContext& io, uint32_t* fileType,
                           void* userValue, RasterClientProc callback);
// The record of an image handle; null for none.
RasterImageRecord* RasterImageOf(Handle image);

// Copies one attribute. 0x5101 when the buffer size does not fit the
// attribute; 0x5121 when it does not apply or no buffer is given; an
// optional value that is absent leaves the buffer and gives 0. Selectors
// 115 and beyond 127 (and below 101) give 0 without a value. The handles of
// 126 and 127 are the caller's to release.
uint16_t RasterGetAttribute(Handle image, int16_t selector, void* buffer, size_t size);
// Stores a private value in the record and rewrites its tag in the file
// where the file holds it (in place, through writeIo): 108, 120 (grey
// images), 118 and 119 (floats, grey images, written as RATIONAL), 122 (the
// private colour map, 2 x 3 x 2^bits bytes) and 123 (the grey map, 2 x its
// count bytes; a palette image with a private colour map gets that map
// rebuilt from its ColorMap through the grey map, tag 32770 rewritten too).
// 0x5101 for a wrong size, 0x5121 for another selector or an image it does
// not apply to, else the write's result.
uint16_t RasterSetAttribute(Handle image, int16_t selector, const void* data, size_t size,
                            const TiffIOContext* writeIo);
// Pixels first to first + count - 1 of a row into buffer, which must hold
// ceil(samples x bits x count / 8) bytes (0x5101 otherwise).
uint16_t RasterReadPixels(Handle image, const TiffIOContext& io, uint32_t row, uint32_t first, uint32_t count,
                          uint8_t* buffer, size_t size);
// Takes sub-image index out of the image as an image handle of its own
// (closed with RasterCloseImage, before or after its parent; the parent's
// slot is left empty). 0x5101 for an index without a sub-image.
uint16_t RasterTakeSubImage(Handle image, int index, Handle* sub);
// Closes the format's reader state, releases the record and the handle.
uint16_t RasterCloseImage(Handle image);

// The grey-map count of an image: that of its grey map, else 2 for one-bit
// images and 16 for others.
uint32_t RasterGreyMapCount(const RasterImageRecord& record);

}  // namespace iw
