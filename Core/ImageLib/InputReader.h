#pragma once
// The buffered stream reader of the raster and placed-EPS readers: it keeps
// one block of rows of a file in memory and refills it from the stream
// callback when a read falls outside it. Rows are rounded up to 256 bytes;
// a block holds 16 of them, or 2 when 16 would pass 65,534 bytes.

#include <cstdint>

#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"

namespace iw {

inline constexpr uint32_t kInputReaderRowAlign = 256;
inline constexpr uint32_t kInputReaderLargeBlock = 65534;  // 16 rows must fit this
inline constexpr uint32_t kInputReaderMaxBlock = 65535;    // 2 rows must fit this

// Starts the reader in the record: its block buffer for rowsPerBlock rows of
// rowBytes (rounded). 0; kRasterBadValue (0x5101) for a zero row size, a
// zero row count or rows too large for a block; 0x4001 / 0x4002 when the
// buffer cannot be had (the record then holds none).
uint16_t InputReaderStart(InputReaderRecord* record, uint32_t rowsPerBlock, uint32_t rowBytes);
// Makes count bytes at the file offset available: *bytes points into the
// block. A read inside the block copies nothing; any other read refills the
// block from the offset. kRasterBadValue for a count larger than the block,
// an offset range past 32 bits or a record without a buffer; the stream's
// status when it fails, and 0xFFFF (kTiffIOFailed) when the file ends
// before the bytes (*bytes is then null and the block holds nothing).
uint16_t InputReaderRead(const TiffIOContext& io, InputReaderRecord* record, uint32_t offset, uint32_t count,
                         const uint8_t** bytes);
// Frees the block buffer.
void InputReaderEnd(InputReaderRecord* record);

}  // namespace iw
