#pragma once
// The raster-file front end: recognises the format of an image from its
// first bytes (or takes it from the file type the caller knows), opens it
// into a RasterFileContext through that format's opener, and delivers rows
// through that format's row reader. Also the summary of an opened image that
// the image caches keep (RasterImageInfo).
//
// Formats opened here: TIFF (rows decoded as TiffStrips.h lists; the others
// read as the fill pattern), BMP, PNG, LRG (level 0, LrgFormat.h), MacPaint
// and the callback image source. A format whose reader lives higher up (the
// one-bit raw bitmaps of format 9, the framework's) is opened through the
// opener and row reader installed for it (SetRasterFormatReader). PCX is
// recognised and dispatched to an installed reader; without one it answers
// 0x7444 like unrecognised data.

#include <cstdint>
#include <vector>

#include "Core/ImageLib/RasterFileContext.h"
#include "Core/ImageLib/TiffIO.h"
#include "Core/Math/FixedMath.h"

namespace iw {

class MStream;

// Format codes besides those of BMP (BmpReader.h), PNG (PngReader.h) and the
// callback source (13).
inline constexpr uint16_t kTiffFormatLittle = 0x4949;  // "II"
inline constexpr uint16_t kTiffFormatBig = 0x4D4D;     // "MM"
inline constexpr uint16_t kMacPaintFormat = 1;
inline constexpr uint16_t kRawBitmapFormat = 9;
inline constexpr uint16_t kPcxFormat = 10;
inline constexpr uint16_t kLrgFormat = 0x5852;

// A format's reader installed by the part of the program that owns it: the
// opener fills the context (and sets its format code), the row reader
// copies byteCount bytes from firstByte of a row the front end has checked
// lies in the image. Both answer 0 or a status.
using RasterFormatOpener = uint16_t (*)(const TiffIOContext& io, RasterFileContext* context);
using RasterFormatRowReader = uint16_t (*)(const TiffIOContext& io, RasterFileContext* context, uint32_t row,
                                           uint32_t firstByte, uint32_t byteCount, uint8_t* buffer);
// Installs (or, with nulls, removes) the reader of a format; the formats the
// front end reads itself cannot be replaced (false).
bool SetRasterFormatReader(uint16_t format, RasterFormatOpener opener, RasterFormatRowReader rowReader);

// The first bytes of an LRG file: "ZORV LARGE FORMAT" and the byte 0x1A.
inline constexpr char kLrgMagic[] = "ZORV LARGE FORMAT\x1A";
inline constexpr size_t kLrgMagicSize = 18;

// The file type of the first bytes of an image: "TIF" for "II*" and a zero
// byte or "MM", a zero byte and "*"; "BMP" for "BM"; "PNG" for the PNG
// signature; "INS" for the LRG magic; 0 for anything else.
uint32_t DetectImageType(const uint8_t* bytes, size_t size);
// The same on the first 64 bytes of an open stream (read from its start;
// the position is left after what was read). MacPaint files, which have no
// magic, are recognised by their layout when no magic matches: "PNT".
uint32_t DetectImageType(MStream* stream);
// True for the layout of a MacPaint file: below 65536 bytes, a version
// word of 0 to 3, and 720 rows of 72 bytes in PackBits after the 512-byte
// header, within the data.
bool IsMacPaintData(const uint8_t* bytes, size_t size);

// Step 1 of the opening: the format of the first four bytes under the file
// type. A known type decides ("TIF" takes the first 16-bit word as the
// format); type 0 or an unknown one sniffs and writes the sniffed type back.
uint16_t RasterFileSniff(const uint8_t first[4], uint32_t* fileType);

// Opens the data into an initialised context. A context that holds client
// data opens as the callback source. Without a file type 0x7444; formats
// without an opener and 0x510E of an opener also give 0x7444. Whatever the
// result, an image without tag 32775 gets its value 1 (1-bit images) or 3.
uint16_t RasterFileOpen(const TiffIOContext& io, uint32_t* fileType, RasterFileContext* context);
// Copies byteCount bytes from firstByte of row. Never fails: a row outside
// the image, a format without a row reader or a reading error fill the bytes
// with a grey pattern (0xAA on odd and 0x55 on even rows of 1-bit images, 0
// otherwise) and answer 0.
uint16_t RasterFileReadRowBytes(const TiffIOContext& io, RasterFileContext* context, uint32_t row,
                                uint32_t firstByte, uint32_t byteCount, uint8_t* buffer);
// The same for a caller that needs to know about failures: the row
// reader's status (kRasterUnrecognised for a format without one), the
// bytes left as they are on failure.
uint16_t RasterFileReadRowChecked(const TiffIOContext& io, RasterFileContext* context, uint32_t row,
                                  uint32_t firstByte, uint32_t byteCount, uint8_t* buffer);
// Ends a format's row reader and releases the context.
void RasterFileClose(RasterFileContext* context);

// Pixels [firstPixel, endPixel) of a row, the first pixel at the first
// byte's most significant bit: ((end - first) x bits per pixel + 7) / 8
// bytes and up to one more, which the shift empties. Never fails: an
// unreadable row gives the grey pattern. The callback source delivers the
// pixels itself.
uint16_t RasterFileReadPixels(const TiffIOContext& io, RasterFileContext* context, uint32_t row, uint8_t* buffer,
                              uint32_t firstPixel, uint32_t endPixel);

// --- MacPaint (format 1, file type "PNT"): a 512-byte header and 720 rows
// of 72 bytes in PackBits, one bit a pixel, 1 black.
inline constexpr uint16_t kMacPaintWidth = 576;
inline constexpr uint16_t kMacPaintHeight = 720;
inline constexpr uint32_t kMacPaintRowBytes = 72;
inline constexpr uint32_t kMacPaintHeaderBytes = 512;
// The compression code of MacPaint's rows, which only its reader reads.
inline constexpr uint16_t kMacPaintCompression = 32770;
inline constexpr uint16_t kMacPaintTooLarge = 0x5115;
// Reads the whole file (below 65536 bytes, else 0x5115) into the context
// and fills its entries: 576 x 720, 1 bit, photometric 0, 72 dpi.
uint16_t MacPaintOpen(const TiffIOContext& io, RasterFileContext* context);
// Rows are decoded in order from the one reached; a row before it starts
// again at row 0. 0x5101 for a row outside 0 to 719 or bytes outside it;
// the PackBits codes for damaged rows.
uint16_t MacPaintReadRow(const TiffIOContext& io, RasterFileContext* context, uint32_t row, uint32_t firstByte,
                         uint32_t byteCount, uint8_t* buffer);

// --- Row conversions, most significant bits first. 0 or 0x5101 for a
// depth they do not convert.
// count samples of 1 to 8 bits to one byte each (in place for 8 bits).
uint16_t UnpackSamplesToBytes(uint16_t bits, uint32_t count, const uint8_t* source, uint8_t* destination);
// The reverse: 1 bit sets a bit for every non-zero byte; other depths keep
// the low bits of each byte.
uint16_t PackBytesToSamples(uint16_t bits, uint32_t count, const uint8_t* source, uint8_t* destination);
// count samples of 1, 2, 4, 6 or 8 bits starting bitOffset bits into the
// first byte to one 16-bit value each (1 bit: offsets 0 to 7; 2 bits: even
// offsets; 4 bits: 0 or 4; 6 bits: 0 to 7; 8 bits: 0).
uint16_t UnpackSamplesToWords(uint16_t bits, uint32_t count, uint16_t bitOffset, const uint8_t* source,
                              uint16_t* destination);
// The high nibbles of byte pairs into one byte each; an odd last byte keeps
// its high nibble.
void PackHighNibbles(uint32_t count, const uint8_t* source, uint8_t* destination);
// count nibbles of a 4-bit row to bytes with the nibble in the high half; a
// bit offset of 4 starts with the low nibble of the first byte.
void ExpandNibblesHigh(uint32_t count, uint16_t bitOffset, const uint8_t* source, uint8_t* destination);
// A row of count bytes shifted by shift (below 8) bits across byte
// boundaries, zero bits coming in.
void ShiftBitsLeft(uint16_t shift, uint32_t count, uint8_t* row);
void ShiftBitsRight(uint16_t shift, uint32_t count, uint8_t* row);

// The sizes of an image in pixels and their visible part.
struct RasterCrop {
    uint16_t fullWidth = 0;
    uint16_t fullHeight = 0;
    uint16_t visibleWidth = 0;
    uint16_t visibleHeight = 0;
    uint16_t left = 0;
    uint16_t top = 0;
};

// The summary of an opened raster image.
struct RasterImageInfo {
    Fixed widthPt = 0;         // width x 72 / horizontal dpi
    Fixed heightPt = 0;
    uint32_t width = 0;        // pixels
    uint32_t height = 0;
    Fixed pixelsPerPointX = 0; // dpi / 72
    Fixed pixelsPerPointY = 0;
    uint32_t rowBytes = 0;     // (samples x bits x width + 7) / 8
    int16_t kind = 0;          // 0 grey (black is zero), 1 other grey, 2 RGB and palette, 3 CMYK
    uint16_t samples = 0;
    uint16_t bits = 0;
    uint16_t planes = 1;
    bool separatePlanes = false;
    bool additionalSamples = false;
    RasterCrop crop;
    Fixed dpiX = 0;            // 96 when the file gives none
    Fixed dpiY = 0;
    bool palette = false;
    uint32_t fileType = 0;
};

// Opens the image and fills the summary. The status of the opening, or 0.
uint16_t ReadRasterImageInfo(const TiffIOContext& io, uint32_t fileType, RasterImageInfo* info);
// The same over a data stream: opened for reading when it is not open and
// closed again (also when the reading fails); a failure is thrown as
// ExceptionRec with its status.
void ReadImageInfoFromData(MStream* stream, uint32_t fileType, RasterImageInfo* info);

// The pixels of a whole image as 8-bit red, green and blue, top row first.
struct RasterRgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;  // 3 x width x height
};

// Largest packed row that ReadRasterImageRgb reads.
inline constexpr uint64_t kMaxRasterRowBytes = uint64_t{256} << 20;

// Decodes the image into out: grey images through their photometric
// interpretation (1, 2, 4, 6 or 8 bits; the first sample of each pixel),
// palette images through their colour map, RGB and CMYK images of 8 bits
// per sample (further samples ignored; black taken off each of red, green
// and blue in full). Images of more than maxPixels pixels, rows beyond
// kMaxRasterRowBytes and layouts not listed give kRasterBadValue; formats
// without a row reader (LRG) kRasterUnrecognised; a row that cannot be
// decoded its code (kRasterCompression for a TIFF compression that is not
// decoded). out is emptied on failure.
uint16_t ReadRasterImageRgb(const TiffIOContext& io, uint32_t fileType, uint64_t maxPixels, RasterRgbImage* out);

}  // namespace iw
