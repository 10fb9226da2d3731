#pragma once
// The decoding of a TIFF image's strips: any byte range of any pixel row of
// an image whose directory TiffReadHeader has read and validated.
//
// Strips: compressions 1 (none), 32771 (none, rows padded to an even byte
// count) and 32773 (PackBits) are read row by row from the file, so memory
// stays bounded by one row; 5 (LZW) decodes one strip at a time. Tiles
// (compressions 1, 5 and 32773, samples stored together) are decoded a row
// of tiles at a time. Predictor 2 (horizontal differencing) is undone for
// 4- and 8-bit samples; samples in separate planes are interleaved into the
// contiguous form. Rows come out in the contiguous form: (SamplesPerPixel x
// BitsPerSample x width + 7) / 8 bytes, samples packed most significant bit
// first.
//
// Not decoded (their rows fail with kRasterCompression, so that the caller
// keeps its placeholder): CCITT (2), ThunderScan (32809), tiles of separate
// planes, and LZW strips without StripByteCounts; every other compression
// too, as refused.

#include <cstdint>

#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"

namespace iw {

// Largest unpacked row (SamplesPerPixel x width bytes) that is decoded.
inline constexpr uint64_t kTiffMaxRowBytes = uint64_t{64} << 20;
// Largest decoded LZW strip (rows x row bytes of one plane) or row of
// tiles, and largest compressed strip or tile that is read into memory.
inline constexpr uint64_t kTiffMaxStripBytes = uint64_t{256} << 20;

// Prepares the decoder in the context (its format-private block and the
// plane buffers). 0; kRasterCompression for a compression or layout that is
// not decoded; kRasterPlanes for more than five separate planes;
// kRasterBadValue for rows or strips beyond the limits above; 0x4001 when
// memory runs out. A failure leaves the buffers for RasterFileContextRelease.
uint16_t TiffPrepareDecoder(const TiffIOContext& io, RasterFileContext* context);
// Whether TiffPrepareDecoder would prepare the decoder for the directory
// read into the context: 0, or the refusal it would give (other than running
// out of memory). Nothing is allocated; the directory reader asks it, so
// that a file whose rows cannot be decoded is refused when it is opened.
uint16_t TiffCheckDecoder(const TiffIOContext& io, RasterFileContext* context);
// Copies bytes [firstByte, firstByte + byteCount) of the decoded row into
// buffer, preparing the decoder on first use. The row must lie inside the
// image (the front end checks it). kRasterBadValue for a range outside the
// row or a strip outside the file; the coders' codes for corrupt data; a
// reading error's code. The buffer may be partly written on failure.
uint16_t TiffReadRowBytes(const TiffIOContext& io, RasterFileContext* context, uint32_t row, uint32_t firstByte,
                          uint32_t byteCount, uint8_t* buffer);

// Sample i (of 1 to 8 bits) of a row packed most significant bit first.
uint32_t PackedSampleAt(const uint8_t* row, uint64_t i, uint16_t bits);

}  // namespace iw
