#pragma once
// The TIFF field helpers of the raster export: writing runs of values and
// whole image file directories, approximating floating-point fields by
// RATIONALs, and patching the values of one field in a file already
// written, in that file's byte order.
//
// The writer makes little-endian files ("II", 42): values are written
// least significant byte first. Everything reaches the file through the
// I/O procedure (operation 2 writes count bytes at an offset, 1 reads).

#include <cstdint>

#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"

namespace iw {

// Byte-order words of a TIFF header.
inline constexpr uint16_t kTiffLittleEndian = 0x4949;
inline constexpr uint16_t kTiffBigEndian = 0x4D4D;
// The SubIFDs tag, whose value field the directory writer reports.
inline constexpr uint16_t kTiffSubIfdsTag = 330;
// Bytes of one directory entry and of the writer's entry buffer.
inline constexpr uint32_t kTiffDirEntryBytes = 12;
inline constexpr uint32_t kTiffDirBufferBytes = kTagSlotCount * kTiffDirEntryBytes;  // 612
// The bound and tolerance with which float fields become RATIONALs.
inline constexpr uint32_t kTiffRationalBound = 100;
inline constexpr double kTiffRationalTolerance = 0.01;
// The answer of TiffRewriteValues for a type it cannot bring to big-endian
// order.
inline constexpr int32_t kTiffRewriteBadType = -1;

// One directory entry as it stands in a file: the value field as a 32-bit
// word in the file's byte order (the offset of values longer than 4 bytes).
struct TiffDirEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t valueOffset = 0;
};

// Reads the 12-byte directory entry at position. 0x5101 for a byte-order
// word other than 0x4949 and 0x4D4D; the read's error.
uint16_t TiffReadDirEntry(const TiffIOContext& io, uint16_t byteOrder, uint32_t position, TiffDirEntry* out);

// Writes count values of the type (native order in data) at offset,
// little-endian: count x the type's size bytes. 0x5101 when that passes
// 32 bits; the write's error.
uint16_t TiffWriteValues(const TiffIOContext& io, uint32_t offset, uint32_t count, uint16_t type, const void* data);

// Writes the directory of the present entries of the table (kTagSlotCount
// entries, in ascending tag order) at the current offset made even. Entries of
// type 0x8000 are converted to RATIONALs in the table first; values longer
// than 4 bytes go ahead of the directory, each at an even offset. Out: the
// directory's offset, the offset of the SubIFDs entry's value field (0
// without one) and the current offset after the 4-byte link. 0 or the
// first error.
uint16_t TiffWriteDirectory(const TiffIOContext& io, TagEntry* table, uint32_t* currentOffset,
                            uint32_t* directoryOffset, uint32_t* subIfdLinkOffset);

// The fraction with the smallest denominator below bound whose value lies
// strictly within tolerance of x, each denominator tried with the
// numerator nearest to x times it (halves up, taken modulo 2^32); when
// none fits, the pair tried last (denominator bound - 1). Always 0.
uint16_t TiffApproximateRational(double x, uint32_t* numerator, uint32_t* denominator, uint32_t bound,
                                 double tolerance);

// Turns an entry holding one float inline into one RATIONAL (bound 100,
// tolerance 0.01) in an 8-byte buffer it owns. 0x5101 for a count other
// than 1; the buffer's error when it cannot be had. Either failure leaves
// the entry as it was: the buffer is taken before the type changes.
uint16_t TiffFloatToRational(TagEntry* entry);

// Overwrites the values of the entry's field in a written file (the entry
// position recorded when its directory was read) with count values of the
// type, brought in place to the file's byte order. 0 without writing when
// the entry is not present or the file's entry has another count or type;
// kTiffRewriteBadType for a type other than SHORT, LONG and RATIONAL in a
// big-endian file; 0x5101 for more than 65535 bytes (nothing written); the
// read's or the write's error.
int32_t TiffRewriteValues(const TiffIOContext& io, uint16_t byteOrder, const TagEntry& entry, uint16_t count,
                          uint16_t type, void* values);

}  // namespace iw
