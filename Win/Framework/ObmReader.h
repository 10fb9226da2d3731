#pragma once
// The reader of one-bit raster files of type "OBM" (format code 9 of the
// raster-file front end). Layout, least significant byte first:
//   0   4  not interpreted
//   4   4  width in pixels (only the low 16 bits are used)
//   8   2  height in rows
//   10 14  not interpreted
//   24     rows, top first, one bit a pixel, each padded to whole 16-bit
//          words: 2 x ceil(width / 16) bytes a row
// Rows are read through the buffered input reader, 16 rows a block.

#include <cstdint>

#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"

namespace iw {

inline constexpr uint16_t kObmFormat = 9;
inline constexpr uint32_t kObmHeaderBytes = 24;
inline constexpr uint32_t kObmRowsPerBlock = 16;
// The size of the buffered reader's record as the file format's users
// allocate it (a pointer-sized record takes more on 64 bits).
inline constexpr size_t kObmReaderRecordBytes = 40;

// Bytes of one row: 2 x ceil(width / 16).
uint32_t ObmRowBytes(uint32_t width);

// Reads the 24-byte header and fills the description: format 9, image width
// and length, photometric interpretation 1 (black is zero), the strip offsets
// entry present without a value, the samples flag set to 1; the data offset
// is 24. Then starts the buffered reader. A failed header read answers the
// stream's status and leaves the context as it was; a zero width or height
// kRasterBadValue (0x5101), the context as it was; 0x4001 / 0x4002 when the
// reader's buffers cannot be had (what was allocated is released).
uint16_t OpenRasterFormat9(const TiffIOContext& io, RasterFileContext* context);
// Copies byteCount bytes from firstByte of the row: file offset 24 + row x
// row size + firstByte. A row past the height, a range past the row's end,
// a context this reader did not open, or a file that ends before the bytes
// answer an error (kRasterRowOutOfRange, kRasterBadValue, the stream's
// status or 0xFFFF) and leave the destination as it was.
uint16_t ReadRasterFormat9Row(const TiffIOContext& io, RasterFileContext* context, uint32_t row, uint32_t firstByte,
                              uint32_t byteCount, uint8_t* destination);

// Installs the reader into the raster-file front end for format 9.
void InstallObmReader();

}  // namespace iw
