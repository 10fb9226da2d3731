#pragma once
// RasterFileContext: the raster reader's context of one image. It starts with
// the two words of a TIFF file header and holds an in-memory TIFF directory
// (51 tag slots keyed by TIFF tag numbers) together with every buffer that
// the decoders and format sources hang on it. Every raster format (TIFF, BMP,
// PNG, LRG, the callback source) fills the same slots with TIFF tag numbers,
// so that everything downstream works on TIFF terms only.
//
// A context is plain data: RasterFileContextInit gives it its defaults and
// RasterFileContextRelease frees every buffer it owns (sub-image contexts
// included) and gives it its defaults again.
//
// Statuses are the 16-bit codes of the raster reader, 0 for success.

#include <cstddef>
#include <cstdint>

#include "Core/Object/Memory.h"

namespace iw {

// --- Status codes
inline constexpr uint16_t kRasterNoMemory = 0x4001;        // a memory block cannot be allocated
inline constexpr uint16_t kRasterLockFailed = 0x4002;      // a memory block cannot be locked
inline constexpr uint16_t kRasterBadValue = 0x5101;        // bad value, type or argument; missing record
inline constexpr uint16_t kRasterCompression = 0x5108;     // compression not supported
inline constexpr uint16_t kRasterPhotometric = 0x5109;     // photometric interpretation not supported
inline constexpr uint16_t kRasterNotThisFormat = 0x510E;   // the opener does not recognise the file
inline constexpr uint16_t kRasterRowOutOfRange = 0x512D;   // row number outside the image
inline constexpr uint16_t kRasterPlanes = 0x512E;          // more than one plane
inline constexpr uint16_t kRasterUnrecognised = 0x7444;    // unrecognised format; no client data set

// --- Value types of tag slots (TIFF's codes, plus a 32-bit float of our own)
inline constexpr uint16_t kTiffByte = 1;
inline constexpr uint16_t kTiffAscii = 2;
inline constexpr uint16_t kTiffShort = 3;
inline constexpr uint16_t kTiffLong = 4;
inline constexpr uint16_t kTiffRational = 5;
inline constexpr uint16_t kTiffFloat = 0x8000;

// Element size of a type: SHORT 2, LONG and float 4, RATIONAL 8, others 1.
uint32_t TiffTypeSize(uint16_t type);

// --- Tag slots: the slot index of each TIFF tag the reader keeps.
inline constexpr int kTagSlotCount = 51;
namespace slot {
inline constexpr int kNewSubfileType = 0;      // 254
inline constexpr int kImageWidth = 1;          // 256
inline constexpr int kImageLength = 2;         // 257
inline constexpr int kBitsPerSample = 3;       // 258
inline constexpr int kCompression = 4;         // 259
inline constexpr int kPhotometric = 5;         // 262
inline constexpr int kStripOffsets = 6;        // 273
inline constexpr int kSamplesPerPixel = 7;     // 277
inline constexpr int kRowsPerStrip = 8;        // 278
inline constexpr int kStripByteCounts = 9;     // 279
inline constexpr int kXResolution = 10;        // 282
inline constexpr int kYResolution = 11;        // 283
inline constexpr int kPlanarConfig = 12;       // 284
inline constexpr int kResolutionUnit = 15;     // 296
inline constexpr int kColorMap = 16;           // 320
inline constexpr int kPredictor = 17;          // 317
inline constexpr int kGreyResponseUnit = 13;   // 290
inline constexpr int kGreyResponseCurve = 14;  // 291
inline constexpr int kPrivateColorMap = 19;    // 32770
inline constexpr int kScreenAngle = 20;        // 32772
inline constexpr int kScreenFrequency = 21;    // 32773
inline constexpr int kSpotKind = 22;           // 32774
inline constexpr int kScreenMode = 23;         // 32775
inline constexpr int kTileWidth = 31;          // 322
inline constexpr int kTileLength = 32;         // 323
inline constexpr int kTileOffsets = 33;        // 324
inline constexpr int kTileByteCounts = 34;     // 325
inline constexpr int kGreyMap = 35;            // 32771
inline constexpr int kSubIfds = 36;            // 330
inline constexpr int kExtraSamples = 38;       // 338
inline constexpr int kFirstAscii = 39;         // any other ASCII tag, 10 slots
inline constexpr int kClippingPath = 50;       // 34377
inline constexpr int kIccProfile = 49;         // 34675
}  // namespace slot

// The slot of a TIFF tag number; -1 for a tag without a fixed slot.
int TiffSlotOfTag(uint16_t tag);

// One tag slot. A slot that is not present counts as absent whatever else it
// holds. Values of more than 4 bytes live in an owned block whose first 4
// bytes are copied into the inline value; values are in native byte order.
struct TagEntry {
    uint32_t present = 0;
    uint32_t owned = 0;
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    Handle block = nullptr;
    uint8_t value[4] = {};
    uint32_t filePosition = 0;
};

// The client procedure of the callback image source: (client data,
// selector, data) -> status, 0 for success.
using RasterClientProc = uint16_t (*)(void* clientData, int16_t selector, void* data);

// An input reader's record: a buffered reader of the file, holding a buffer
// of its own.
struct InputReaderRecord {
    Handle buffer = nullptr;
    uint32_t blockRows = 0;
    uint32_t rowBytes = 0;     // the row size rounded up to 256 bytes
    uint32_t blockBytes = 0;   // blockRows x rowBytes
    uint32_t blockStart = 0;   // the file offset of the block's first byte
    uint32_t blockFilled = 0;  // the bytes the block holds (0: none read)
};

// One decoded tile of the tile cache.
struct TileCacheEntry {
    uint32_t tile = 0;
    Handle pixels = nullptr;
};

// The LZW decoder's state block: its two decoding tables.
struct LzwState {
    Handle tables[2] = {};
};

inline constexpr int kRasterPlanesMax = 5;
inline constexpr int kInputReaders = 4;
inline constexpr int kSubImagesMax = 5;
inline constexpr size_t kRasterMessageBufferBytes = 400;
inline constexpr size_t kRunLengthTableBytes = 8192;

struct RasterFileContext {
    // The two words of a TIFF file header.
    uint16_t byteOrder = 0;
    uint16_t version = 0;
    uint16_t formatCode = 0;
    TagEntry entries[kTagSlotCount] = {};
    uint16_t samplesPerPixel = 0;

    // The callback image source.
    void* clientData = nullptr;
    RasterClientProc clientProc = nullptr;
    uint32_t mode = 0;
    Handle rowBufferHandle = nullptr;
    uint8_t* rowBuffer = nullptr;
    int16_t imageIndex = 0;
    float targetResX = 0;
    float targetResY = 0;

    // Decoder buffers (null when absent).
    Handle planeStrip[kRasterPlanesMax] = {};
    Handle planeRow[kRasterPlanesMax] = {};
    Handle interleaveRow = nullptr;
    Handle unpackRow = nullptr;
    Handle encodedStrip = nullptr;
    Handle formatPrivate = nullptr;
    Handle messageBuffer = nullptr;
    Handle readerHandles[kInputReaders] = {};
    InputReaderRecord* readers[kInputReaders] = {};
    Handle packedRow = nullptr;
    Handle runTables[2] = {};
    uint16_t codeTableSlots[2] = {};
    Handle lzwState = nullptr;
    Handle tileCache = nullptr;  // TileCacheEntry[tileCount]
    uint16_t tileCount = 0;
    Handle fileData = nullptr;

    // Sub-image contexts, each in a block of its own.
    Handle subImageHandles[kSubImagesMax] = {};
    RasterFileContext* subImages[kSubImagesMax] = {};
    uint16_t subImageCount = 0;
    RasterFileContext* parent = nullptr;

    // What the directory reader found: both resolution tags given, the
    // ASCII tags held in slots 39 to 48, the colour samples of the
    // photometric interpretation, the samples beyond them and the kind of
    // the first of those (tag 338, 0 without it).
    uint16_t resolutionGiven = 0;
    uint16_t asciiCount = 0;
    uint16_t colourSamples = 0;
    uint16_t additionalSamples = 0;
    uint16_t additionalKind = 0;
    // Forces the callback source path of the front end.
    uint16_t forceCallbackSource = 0;
};

// Clears the whole context and writes the defaults: byte-order mark 0x4949,
// version 42, image index -1, target resolution 72.0 by 72.0, and the inline
// values (first 16 bits, slots not present) BitsPerSample 1, Compression 1,
// PhotometricInterpretation 0, SamplesPerPixel 1, RowsPerStrip 65535,
// Predictor 1. Answers 1.
int RasterFileContextInit(RasterFileContext* context);
// Frees every buffer the context owns, its sub-image contexts (released in
// the same way) included, and gives it its defaults again. Answers 1.
int RasterFileContextRelease(RasterFileContext* context);

// The other subsystem's names for the same record and operations.
using RasterImageRecord = RasterFileContext;
inline int RasterImageRecordInit(RasterImageRecord* record) { return RasterFileContextInit(record); }
inline int RasterImageRecordFree(RasterImageRecord* record) { return RasterFileContextRelease(record); }

// Frees the entry's owned block when it has one, records tag, type and
// count, marks the entry present and stores the values: inline when they
// take at most 4 bytes, else in a new owned block (first 4 bytes also
// inline). 0, or 0x4001 / 0x4002 when the block cannot be had (the entry
// then holds no values).
uint16_t TiffSetEntryValue(uint16_t tag, uint16_t type, uint32_t count, const void* values, TagEntry* entry);
// The entry's values (the owned block or the inline value); null when the
// entry is absent.
const void* TiffEntryValues(const TagEntry& entry);
// Copies at most size bytes of the values; the number of bytes copied.
size_t TiffGetEntryValue(const TagEntry& entry, void* buffer, size_t size);
// The first value of a slot read as its type (BYTE, SHORT, LONG), or the
// inline default of an absent slot (its first 16 bits).
uint32_t TiffFirstValue(const TagEntry& entry);
// The first value of a float slot; fallback when the slot is absent.
float TiffFirstFloat(const TagEntry& entry, float fallback);

// Copies a whole slot of another record into a slot of this one under a
// new tag number, with a private copy of the source's block. 0x5101 for an
// absent source slot; 0x4001 when the copy cannot be had.
uint16_t TiffCopyEntryAs(RasterFileContext* destination, int destinationSlot, const RasterFileContext& source,
                         int sourceSlot, uint16_t tag);
// The same slot copied unchanged.
uint16_t TiffCopyEntry(const RasterFileContext& source, RasterFileContext* destination, int slotIndex);
// The slot's values (its block or the inline value) for reading and
// writing; 0x5101 when the slot is absent. Blocks stay put, so unlocking
// has nothing to undo.
uint16_t TiffLockEntryValue(TagEntry* entry, void** values);
inline void TiffUnlockEntryValue(TagEntry*) {}
// Element i of a LONG (SHORT) slot; 0x5101 when the slot is absent, of
// another type or shorter than i + 1.
uint16_t TiffGetLongItem(const RasterFileContext& context, int slotIndex, uint32_t i, uint32_t* value);
uint16_t TiffGetShortItem(const RasterFileContext& context, int slotIndex, uint32_t i, uint16_t* value);
// The largest element of a LONG (SHORT) slot; 0x5101 for another type,
// 0x511D when the slot is absent.
uint16_t TiffMaxLongValue(const RasterFileContext& context, int slotIndex, uint32_t* max);
uint16_t TiffMaxShortValue(const RasterFileContext& context, int slotIndex, uint16_t* max);
inline constexpr uint16_t kTiffSlotAbsent = 0x511D;

// When the context's Compression value is 5, frees the two decoder tables
// held in its LZW state block (the block itself stays for the caller).
// Answers 0.
uint16_t TiffLzwCleanup(RasterFileContext* context);

}  // namespace iw
