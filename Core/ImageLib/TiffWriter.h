#pragma once
// The converting TIFF writer: reads any image the raster front end opens
// (TIFF, BMP, PNG, MacPaint, LRG or a callback source) and writes it as a
// little-endian TIFF, reduced to a byte budget by whole-number
// subsampling, grey images optionally lowered to 4 bits, in strips or
// tiles, uncompressed, LZW (with predictor 2) or PackBits, with a reduced
// thumbnail as a sub-image and the program's private image tags.
//
// The parameters are a record in a movable block, set and read by
// property id; results are 16-bit raster codes, 0 for success.
//
// File layout: the 8-byte header ("II", 42, offset of the main directory),
// the strips or tiles in order, the value blocks of the directory (each at
// an even offset), the directory (even offset, next-directory offset 0);
// with a thumbnail, its data, values and directory the same way, the main
// directory's SubIFDs value patched with the thumbnail's directory offset.

#include <cstdint>

#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Memory.h"

namespace iw {

class MStream;

// The progress procedure: the percentage done; 0 cancels the writing.
using TiffWriteProgressProc = int16_t (*)(int16_t percent, void* data);
struct TiffWriteProgress {
    TiffWriteProgressProc proc = nullptr;
    void* data = nullptr;
};

// Property ids of TiffWriterSet (the value points at): 16 and 17 a
// TiffIOContext; 18 the three-letter file type (uint32_t); 19 the callback
// source's user data (void*); 20 its procedure (RasterClientProc); 9 a
// TiffWriteProgress; 10 and 11 resolutions (float, 0 refused with 0x5101);
// 21 opens the source, 22 closes it (no value); every other id takes a
// uint32_t. Unknown ids are ignored.
namespace tiffw {
inline constexpr int16_t kPlain = 1;               // 0: private tags written
inline constexpr int16_t kKeepDepth = 2;           // 1; 0 writes grey images of more than 1 bit with 4
inline constexpr int16_t kBudget = 4;              // 0xE800 bytes of uncompressed image
inline constexpr int16_t kCompression = 5;         // 1; 0 automatic, 5 LZW, 32773 PackBits
inline constexpr int16_t kPredictor = 6;           // 0; 2 horizontal differencing
inline constexpr int16_t kLowBits = 7;             // 0; bits cleared from each sample with the predictor
inline constexpr int16_t kTiled = 8;               // 0
inline constexpr int16_t kProgress = 9;
inline constexpr int16_t kResolutionX = 10;        // 72.0, for sources without a resolution
inline constexpr int16_t kResolutionY = 11;
inline constexpr int16_t kThumbnailThreshold = 12; // 0xFFFFFFFF
inline constexpr int16_t kThumbnailBudget = 13;    // 0xE800
inline constexpr int16_t kThumbnailCompression = 14;
inline constexpr int16_t kCancelStatus = 15;       // 0x5126
inline constexpr int16_t kSource = 16;
inline constexpr int16_t kDestination = 17;
inline constexpr int16_t kSourceType = 18;
inline constexpr int16_t kUserData = 19;
inline constexpr int16_t kCallback = 20;
inline constexpr int16_t kOpenSource = 21;
inline constexpr int16_t kCloseSource = 22;
inline constexpr int16_t kPage = 23;               // -1
// Results of TiffWriterGet.
inline constexpr int16_t kImageBytes = 51;         // 4 bytes: the uncompressed size of the main image
inline constexpr int16_t kBytesWritten = 52;       // 4 bytes: the file's size
inline constexpr int16_t kRectangle = 53;          // 16 bytes: left, top, right, bottom (int32)
inline constexpr int16_t kResult54 = 54;           // 4 bytes, always 0
inline constexpr int16_t kResult55 = 55;           // 4 bytes, always 0
}  // namespace tiffw

inline constexpr uint16_t kTiffWriteCancelled = 0x5126;
inline constexpr uint32_t kTiffWriteDefaultBudget = 0xE800;

// A new parameter record with the defaults; 0x4001 or 0x4002.
uint16_t TiffWriterCreate(Handle library, Handle* parameters);
uint16_t TiffWriterSet(Handle parameters, int16_t id, const void* value);
// Results 51 to 55 (51, 52, 54, 55 in 4-byte buffers, 53 in 16 bytes;
// 0x5101 for another size) and the source's attributes 101 to 127 (the
// raster library's rules); 0x5101 without an opened source.
uint16_t TiffWriterGet(Handle parameters, int16_t id, void* buffer, size_t size);
// Writes the file; 0x5101 without an opened source.
uint16_t TiffWriterWrite(Handle parameters);
uint16_t TiffWriterDispose(Handle parameters);

// The driver: converts the image of source (of file type, 0 to recognise
// it) into destination with the byte budget and, when given, a 16.16
// resolution for sources without one. The streams are opened here when
// they are not open (the source for reading, the destination for writing)
// and closed again. info (when given) receives the source's summary, its
// crop rectangle the bounds the conversion found with useBounds, else the
// whole image. Throws ExceptionRec: creation failures with their code (-108
// without one), writing failures as 14, a cancel (through the user-abort
// poll) as 0, a written image beyond 32767 pixels as 14.
void ConvertImageToTiff(MStream* source, MStream* destination, uint32_t fileType, uint32_t budget,
                        const Fixed* resolution, bool useBounds, RasterImageInfo* info);

}  // namespace iw
