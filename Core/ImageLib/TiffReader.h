#pragma once
// Reading of a TIFF file's header and first image file directory into a
// raster context: the entries in the file's byte order, each converted to
// the type its slot stores, then the validation of the directory and the
// normalisation of its resolution to dots per inch.
//
// The strips themselves are decoded by TiffStrips.h.

#include <cstdint>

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

// Reads the header and the first directory into an initialised context.
// 0x5101 for a bad byte-order word or a version other than 42; the
// validation codes above.
uint16_t TiffReadHeader(const TiffIOContext& io, RasterFileContext* context);
// Reads one directory, validates it and normalises the resolution.
uint16_t TiffReadDirectory(const TiffIOContext& io, uint32_t offset, uint16_t byteOrder, uint16_t version,
                           RasterFileContext* context);

}  // namespace iw
