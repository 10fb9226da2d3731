#pragma once
// Reading of a TIFF file's header and first image file directory into a
// raster context: the entries in the file's byte order, each converted to
// the type its slot stores, then the validation of the directory and the
// normalisation of its resolution to dots per inch.
//
// The strips themselves are decoded by TiffStrips.h.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"

namespace iw {

// Status codes of directory validation.
inline constexpr uint16_t kTiffNoWidth = 0x5104;
inline constexpr uint16_t kTiffNoLength = 0x5105;
inline constexpr uint16_t kTiffNoStrips = 0x5106;
inline constexpr uint16_t kTiffPredictor = 0x510A;
inline constexpr uint16_t kTiffBits = 0x510C;
inline constexpr uint16_t kTiffStripCount = 0x510D;
inline constexpr uint16_t kTiffZeroWidth = 0x5110;
inline constexpr uint16_t kTiffZeroLength = 0x5111;
inline constexpr uint16_t kTiffPredictorBits = 0x5112;
inline constexpr uint16_t kTiffByteCountCount = 0x511C;
inline constexpr uint16_t kTiffZeroRowsPerStrip = 0x5122;
inline constexpr uint16_t kTiffNoColorMap = 0x5127;
inline constexpr uint16_t kTiffColorMapCount = 0x5128;
inline constexpr uint16_t kTiffTileTags = 0x512A;
inline constexpr uint16_t kTiffExtraSamples = 0x5130;
// Largest number of entries of one directory that are read.
inline constexpr uint16_t kTiffMaxEntries = 4096;
// Largest value block of one entry.
inline constexpr uint32_t kTiffMaxValueBytes = 16u << 20;

// True for "MM" (big-endian files).
bool TiffIsBigEndian(uint16_t byteOrder);
// Reads count values of a type at offset and brings them to native order.
// 0x5101 for a byte-order word other than "II" and "MM".
uint16_t TiffReadValues(const TiffIOContext& io, uint16_t byteOrder, uint32_t offset, uint32_t count, uint16_t type,
                        void* buffer);

// The same in reads of at most 32768 bytes.
uint16_t TiffReadValuesChunked(const TiffIOContext& io, uint16_t byteOrder, uint32_t offset, uint32_t count,
                               uint16_t type, void* buffer);
// Converts a slot's values to SHORT, LONG or the float type: BYTE and
// SHORT widen, LONG to SHORT saturates at 65535, RATIONAL divides (0 for a
// zero denominator; to SHORT rounded, halves away from zero). 0x5101 for
// any other pair, an absent slot or values its block does not hold.
uint16_t TiffConvertEntry(TagEntry* entry, uint16_t type);

// Reads the header and the first directory into an initialised context.
// 0x5101 for a bad byte-order word or a version other than 42; the
// validation codes above.
uint16_t TiffReadHeader(const TiffIOContext& io, RasterFileContext* context);
// Reads one directory, validates it, reads its sub-images (SubIFDs, at
// most five, one level deep, each directory of the file once) and
// normalises the resolution. When the directory cannot be read as an image
// (validation or the decoder refuses it), its first reduced-resolution
// sub-image (NewSubfileType bit 0, smaller, photometric 0 to 3 or 5) is
// read in its place, at most once.
uint16_t TiffReadDirectory(const TiffIOContext& io, uint32_t offset, uint16_t byteOrder, uint16_t version,
                           RasterFileContext* context);

// The first reduced-resolution sub-image that can stand in for the image
// (NewSubfileType bit 0, smaller in width or height, photometric 0 to 3 or
// 5): its index among the context's sub-images, or -1.
int TiffFindSubImage(const RasterFileContext* context);

// Resolutions in dots per inch: missing ones 72, values at or below 0 count
// as 1; unit 1 (none) scales both so that the longer side measures 4
// inches, unit 3 (centimetre) multiplies by 2.54. The unit becomes 2.
void TiffNormaliseResolution(RasterFileContext* context);
// GrayResponseCurve values in hundredths of a unit: with GrayResponseUnit
// u (1 to 5) each v becomes (10^u / 2 + 100 v) / 10^u and the unit 2.
void TiffScaleGreyResponse(RasterFileContext* context);

// One image resource of a Photoshop resource block ("8BIM", id, padded
// name, size, padded data).
struct ImageResource {
    uint16_t id = 0;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};
// The first resource with an id in [lowest, highest] and, when name (a
// length byte and its characters) is given, that name. The walk stops at a
// resource that does not start with "8BIM" or runs past the block.
bool FindImageResource(const uint8_t* block, size_t size, uint16_t lowest, uint16_t highest, const uint8_t* name,
                       ImageResource* found);
// The data of the image's clipping path: resource 2999 names it, and the
// resource from 2000 to 2998 of that name holds it. Empty without one.
std::vector<uint8_t> TiffGetClippingPath(const uint8_t* block, size_t size);

}  // namespace iw
