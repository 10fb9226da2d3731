/*
 * Reads a TIFF directory into the slots of a RasterFileContext and decides whether the image can
 * be used. TiffReadHeader finds the byte order and first directory; ReadOneDirectory then brings
 * the entries to native order and their slot's type, checks them against one another, reads
 * sub-images, normalises the resolution and asks the decoder. A main image the decoder refuses may
 * be replaced, once, by a reduced sub-image. One DirectoryWalk is shared by the recursive calls
 * and stops loops. The remaining functions read and convert values, rescale the grey response
 * curve and find the clipping path among image resources.
 */
#include "Core/ImageLib/TiffReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "Core/ImageLib/TiffStrips.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Geometry/PlaneGeometry.h"

namespace iw {

namespace {

constexpr uint16_t kOrderLittle = 0x4949;
constexpr uint16_t kOrderBig = 0x4D4D;
// ASCII entries whose tag has no slot of its own fill slots 39 to 48 in the order they are read.
constexpr int kFirstAsciiSlot = 39;
constexpr int kAsciiSlots = 10;

// The type each slot stores; 0 keeps the type as read.
uint16_t StoredType(int slotIndex) {
    if (slotIndex >= kFirstAsciiSlot && slotIndex < kFirstAsciiSlot + kAsciiSlots)
        return 0;
    switch (slotIndex) {
    case 0:
    case 6:
    case 9:
    case 33:
    case 36:
        return kTiffLong;
    case 10:
    case 11:
    case 20:
    case 21:
    case 25:
    case 26:
        return kTiffFloat;
    case 29:
    case 30:
    case 49:
    case 50:
        return 0;
    // Slots not listed above hold SHORTs, so a LONG of 70000 meant for one of them becomes 65535
    // in Convert.
    default:
        return kTiffShort;
    }
}

// One entry as read: its values in native order.
struct RawEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    std::vector<uint8_t> values;
};

// The index is not checked: i must be below the entry's count. Copying with memcpy avoids relying
// on the alignment of the byte buffer, and types other than SHORT and LONG are read as single
// bytes.
uint32_t ValueAt(const RawEntry& entry, uint32_t i) {
    const uint8_t* p = entry.values.data();
    switch (entry.type) {
    case kTiffShort: {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return v;
    }
    case kTiffLong: {
        uint32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        return v;
    }
    default:
        return p[i];
    }
}

// Converts to the stored type: BYTE and SHORT widen; LONG to SHORT clamps at
// 65535; RATIONAL to float divides (0 for a zero denominator) and to SHORT
// rounds halves away from zero. Other pairs are refused.
bool Convert(RawEntry& entry, uint16_t to) {
    if (to == 0 || entry.type == to)
        return true;
    // The result is built apart because element sizes differ, and it replaces the values after the
    // last one has converted. A refused entry therefore keeps its type and values.
    std::vector<uint8_t> out(size_t{entry.count} * TiffTypeSize(to));
    for (uint32_t i = 0; i < entry.count; ++i) {
        uint8_t* dst = out.data() + size_t{i} * TiffTypeSize(to);
        if (entry.type == kTiffRational) {
            uint32_t num, den;
            std::memcpy(&num, entry.values.data() + 8 * i, 4);
            std::memcpy(&den, entry.values.data() + 8 * i + 4, 4);
            const double q = den ? static_cast<double>(num) / den : 0.0;
            if (to == kTiffFloat) {
                const auto f = static_cast<float>(q);
                std::memcpy(dst, &f, 4);
            } else if (to == kTiffShort) {
                // The quotient is capped before the cast, since casting a double beyond 65535 to
                // uint16_t is undefined. 145/2 gives 72.5 and is stored as 73.
                const auto s = static_cast<uint16_t>(std::min(65535.0, std::floor(q + 0.5)));
                std::memcpy(dst, &s, 2);
            } else {
                return false;
            }
            continue;
        }
        if (entry.type != kTiffByte && entry.type != kTiffShort && entry.type != kTiffLong)
            return false;
        const uint32_t v = ValueAt(entry, i);
        if (to == kTiffShort) {
            const auto s = static_cast<uint16_t>(std::min<uint32_t>(v, 65535));
            std::memcpy(dst, &s, 2);
        } else if (to == kTiffLong) {
            std::memcpy(dst, &v, 4);
        } else {
            return false;
        }
    }
    entry.values = std::move(out);
    entry.type = to;
    return true;
}

bool ReadEntry(const TiffIOContext& io, uint16_t order, uint32_t at, RawEntry* entry) {
    uint8_t raw[12];
    if (TiffIOReadExact(io, at, 12, raw) != 0)
        return false;
    const bool big = TiffIsBigEndian(order);
    entry->tag = big ? LoadBE16(raw) : LoadLE16(raw);
    entry->type = big ? LoadBE16(raw + 2) : LoadLE16(raw + 2);
    entry->count = big ? LoadBE32(raw + 4) : LoadLE32(raw + 4);
    // The product is taken in 64 bits so that a huge count cannot wrap below the limit, and the
    // limit is tested before memory is taken for the values.
    const uint64_t bytes = uint64_t{entry->count} * TiffTypeSize(entry->type);
    if (bytes > kTiffMaxValueBytes)
        return false;
    // Values of at most 4 bytes stand in the value field itself, as stored.
    const uint32_t offset = bytes <= 4 ? at + 8 : big ? LoadBE32(raw + 8) : LoadLE32(raw + 8);
    // Values that would lie past the end of the data are not read.
    if (const uint32_t size = TiffIOSizeOf(io); size != 0 && offset + bytes > size)
        return false;
    // Inline values are read from the file again, not taken from the 32-bit field loaded above:
    // two inline SHORTs must be swapped one by one, and in a big-endian file a single SHORT stands
    // in the first two bytes of the field.
    entry->values.assign(static_cast<size_t>(bytes), 0);
    return TiffReadValuesChunked(io, order, offset, entry->count, entry->type, entry->values.data()) == 0;
}

// Stores one entry in its slot; false drops it.
bool StoreEntry(RasterFileContext* context, RawEntry& entry, int* asciiHeld, uint32_t position) {
    int slotIndex = TiffSlotOfTag(entry.tag);
    if (entry.tag == 34377) {
        // Only the clipping path is kept of the image resources; the slot
        // stays present, with no values, when there is none. Values held
        // inline are too short to hold any.
        if (entry.values.size() <= 4)
            return false;
        // An empty path is stored with count 0 and the slot still becomes present, which tells a
        // resource block without a clipping path from a file without the tag.
        std::vector<uint8_t> path = TiffGetClippingPath(entry.values.data(), entry.values.size());
        TagEntry& slotEntry = context->entries[slot::kClippingPath];
        if (TiffSetEntryValue(34377, kTiffByte, static_cast<uint32_t>(path.size()), path.data(), &slotEntry) != 0)
            return false;
        slotEntry.filePosition = position;
        return true;
    }
    if (slotIndex < 0) {
        // Entries with an unknown tag survive just as ASCII text, and the eleventh such text is
        // dropped.
        if (entry.type != kTiffAscii || *asciiHeld >= kAsciiSlots)
            return false;
        slotIndex = kFirstAsciiSlot + (*asciiHeld)++;
    }
    // The type is tested here because Convert accepts an entry unchanged when its slot keeps the
    // type as read.
    if ((entry.tag == 32781 || entry.tag == 32782) && entry.type != kTiffAscii)
        return false;
    if (!Convert(entry, StoredType(slotIndex)))
        return false;
    // One depth has to hold for all samples, so BitsPerSample of 8, 8, 8 is kept while 5, 6, 5
    // drops the whole entry.
    if (entry.tag == 258) {
        for (uint32_t i = 1; i < entry.count; ++i)
            if (ValueAt(entry, i) != ValueAt(entry, 0))
                return false;
    }
    if ((entry.tag == 282 || entry.tag == 283) && entry.count >= 1) {
        float v;
        std::memcpy(&v, entry.values.data(), 4);
        // Convert turns a RATIONAL with a zero denominator into 0, so such a resolution becomes
        // 300 here as well. A missing entry does not pass this way and gets 72 in
        // NormaliseResolutionImpl.
        if (v == 0) {
            v = 300.0f;
            std::memcpy(entry.values.data(), &v, 4);
        }
    }
    TagEntry& slotEntry = context->entries[slotIndex];
    if (TiffSetEntryValue(entry.tag, entry.type, entry.count, entry.values.data(), &slotEntry) != 0)
        return false;
    // Where the entry stands in the file, for patching its values later.
    slotEntry.filePosition = position;
    return true;
}

uint32_t Value(const RasterFileContext* context, int slotIndex) { return TiffFirstValue(context->entries[slotIndex]); }

// A warning: a condition the reader accepts. Nothing keeps them.
void TiffWarn(RasterFileContext*, uint16_t) {}

// Checks the slots against one another and returns the first failure. On the way it fills the
// sample fields of the context and completes BitsPerSample and RowsPerStrip, so an accepted
// directory can differ from the one in the file. Width and length are proved present and non-zero
// first because later steps compute with them.
uint16_t CheckDirectory(RasterFileContext* context) {
    TagEntry* e = context->entries;
    if (!e[slot::kImageWidth].present)
        return kTiffNoWidth;
    if (!e[slot::kImageLength].present)
        return kTiffNoLength;
    if (Value(context, slot::kImageWidth) == 0)
        return kTiffZeroWidth;
    if (Value(context, slot::kImageLength) == 0)
        return kTiffZeroLength;
    if (!e[slot::kStripOffsets].present && !e[slot::kTileOffsets].present)
        return kTiffNoStrips;
    const uint32_t bits = Value(context, slot::kBitsPerSample);
    const uint32_t photometric = Value(context, slot::kPhotometric);
    // Two bits per sample are accepted for palette images (photometric 3) and no others.
    if (bits != 1 && bits != 4 && bits != 6 && bits != 8 && !(bits == 2 && photometric == 3))
        return kTiffBits;
    if (bits == 6)
        TiffWarn(context, 0x5121);
    if (photometric != 0 && photometric != 1 && photometric != 2 && photometric != 3 && photometric != 5)
        return kRasterPhotometric;
    if (!e[slot::kPhotometric].present)
        TiffWarn(context, 0x5120);
    if ((photometric == 2 || photometric == 5) && bits != 8)
        return kTiffBits;
    if (photometric == 3) {
        if (!e[slot::kColorMap].present)
            return kTiffNoColorMap;
        // The map holds red, green and blue for each possible pixel value: 48 entries for 4 bits,
        // 768 for 8. The depth test above keeps the shift small.
        if (e[slot::kColorMap].count != 3u << bits)
            return kTiffColorMapCount;
    }
    // A palette index counts as one sample, like grey.
    context->colourSamples = photometric == 2 ? 3 : photometric == 5 ? 4 : 1;
    const uint32_t samples = std::max<uint32_t>(Value(context, slot::kSamplesPerPixel), 1);
    // A BitsPerSample entry with the wrong number of values is rewritten with one copy per sample:
    // a single 8 with three samples becomes 8, 8, 8.
    if (samples > 1 && e[slot::kBitsPerSample].count != samples) {
        TiffWarn(context, 0x511A);
        const std::vector<uint16_t> copies(samples, static_cast<uint16_t>(bits));
        if (const uint16_t status = TiffSetEntryValue(258, kTiffShort, samples, copies.data(), &e[slot::kBitsPerSample]))
            return status;
    }
    // Four samples in an RGB image leave one additional sample. With fewer samples than colours
    // the result is 0 instead of a wrapped difference.
    context->additionalSamples =
        static_cast<uint16_t>(samples > context->colourSamples ? samples - context->colourSamples : 0);
    context->additionalKind = 0;
    if (!e[slot::kExtraSamples].present) {
        if (context->additionalSamples > 0)
            TiffWarn(context, 0x512F);
    } else {
        // The second test is needed because too few samples also give additionalSamples 0, which
        // an ExtraSamples entry of count 0 would match.
        if (e[slot::kExtraSamples].count != context->additionalSamples ||
            samples < context->colourSamples)
            return kTiffExtraSamples;
        context->additionalKind = static_cast<uint16_t>(Value(context, slot::kExtraSamples));
    }
    const uint32_t predictor = Value(context, slot::kPredictor);
    if (predictor != 1 && predictor != 2)
        return kTiffPredictor;
    if (predictor == 2 && bits != 4 && bits != 8)
        return kTiffPredictorBits;
    // Separate planes have strips of their own, so the expected strip count is multiplied by the
    // samples. With one sample both layouts are the same.
    const uint32_t planes = Value(context, slot::kPlanarConfig) == 2 && samples > 1 ? samples : 1;
    const uint32_t length = Value(context, slot::kImageLength);
    if (!e[slot::kTileWidth].present) {
        if (e[slot::kTileLength].present || e[slot::kTileOffsets].present || e[slot::kTileByteCounts].present)
            return kTiffTileTags;
        if (!e[slot::kRowsPerStrip].present) {
            // A missing RowsPerStrip means one strip for the whole image; the cut to the image
            // length below brings 65535 down to the real number of rows.
            const uint16_t all = 65535;
            TiffSetEntryValue(278, kTiffShort, 1, &all, &e[slot::kRowsPerStrip]);
        }
        uint32_t rows = std::min(Value(context, slot::kRowsPerStrip), length);
        // The length is known to be non-zero, so 0 here comes from the entry itself; it must be
        // refused before the division below.
        if (rows == 0)
            return kTiffZeroRowsPerStrip;
        const uint16_t cut = static_cast<uint16_t>(rows);
        TiffSetEntryValue(278, kTiffShort, 1, &cut, &e[slot::kRowsPerStrip]);
        if (!e[slot::kStripByteCounts].present)
            TiffWarn(context, 0x511D);
        // The last strip may be partly filled, hence the rounding up: 100 rows in strips of 32
        // make 4 strips, or 12 with three separate planes.
        const uint32_t strips = (length + rows - 1) / rows * planes;
        if (e[slot::kStripOffsets].count != strips)
            return kTiffStripCount;
        if (e[slot::kStripByteCounts].present && e[slot::kStripByteCounts].count != strips)
            return kTiffByteCountCount;
    } else if (!e[slot::kTileLength].present || !e[slot::kTileOffsets].present || !e[slot::kTileByteCounts].present) {
        return kTiffTileTags;
    }
    // The curve is rescaled last, so a directory refused above keeps its curve as read.
    TiffScaleGreyResponse(context);
    return 0;
}

void NormaliseResolutionImpl(RasterFileContext* context) {
    // This must be recorded first, because the calls at the end make both entries present whether
    // or not the file had them.
    context->resolutionGiven =
        context->entries[slot::kXResolution].present && context->entries[slot::kYResolution].present;
    float x = TiffFirstFloat(context->entries[slot::kXResolution], 72.0f);
    float y = TiffFirstFloat(context->entries[slot::kYResolution], 72.0f);
    // Values of zero or below become 1, which keeps the divisions for unit 1 defined.
    if (x <= 0)
        x = 1;
    if (y <= 0)
        y = 1;
    const uint32_t unit = context->entries[slot::kResolutionUnit].present ? Value(context, slot::kResolutionUnit) : 2;
    // Unit 1 gives just the ratio of the two resolutions. Both are scaled alike so that the larger
    // side measures 4 inches: 800 x 600 pixels at 1 and 1 give m = 200, thus 200 per inch and a
    // picture of 4 x 3 inches.
    if (unit == 1) {
        const double m = std::max(Value(context, slot::kImageWidth) / x, Value(context, slot::kImageLength) / y) / 4.0;
        x = static_cast<float>(x * m);
        y = static_cast<float>(y * m);
    } else if (unit == 3) {
        // From dots per centimetre to dots per inch: 100 becomes 254.
        x *= 2.54f;
        y *= 2.54f;
    }
    // The three entries are written back together, since the new figures are right only with the
    // unit set to inches.
    const uint16_t inch = 2;
    TiffSetEntryValue(296, kTiffShort, 1, &inch, &context->entries[slot::kResolutionUnit]);
    TiffSetEntryValue(282, kTiffFloat, 1, &x, &context->entries[slot::kXResolution]);
    TiffSetEntryValue(283, kTiffFloat, 1, &y, &context->entries[slot::kYResolution]);
}

}  // namespace

void TiffNormaliseResolution(RasterFileContext* context) { NormaliseResolutionImpl(context); }

bool TiffIsBigEndian(uint16_t byteOrder) { return byteOrder == kOrderBig; }

uint16_t TiffReadValues(const TiffIOContext& io, uint16_t byteOrder, uint32_t offset, uint32_t count, uint16_t type,
                        void* buffer) {
    // The byte order is checked before the count, so a wrong word is refused even for an empty
    // read.
    if (byteOrder != kOrderLittle && byteOrder != kOrderBig)
        return kRasterBadValue;
    if (count == 0)
        return 0;
    const uint64_t bytes = uint64_t{count} * TiffTypeSize(type);
    if (bytes > kTiffMaxValueBytes)
        return kRasterBadValue;
    // buffer must have room for count elements of the type; the bytes are read into it and then
    // brought to native order in place.
    auto* p = static_cast<uint8_t*>(buffer);
    if (const uint16_t status = TiffIOReadExact(io, offset, static_cast<uint32_t>(bytes), p))
        return status;
    const bool big = TiffIsBigEndian(byteOrder);
    if (type == kTiffShort) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t v = big ? LoadBE16(p + 2 * i) : LoadLE16(p + 2 * i);
            std::memcpy(p + 2 * i, &v, 2);
        }
    } else if (type == kTiffLong || type == kTiffRational) {
        // A RATIONAL is two separate LONGs. Swapping it as one 8-byte value would exchange
        // numerator and denominator.
        const uint32_t words = type == kTiffRational ? 2 * count : count;
        for (uint32_t i = 0; i < words; ++i) {
            const uint32_t v = big ? LoadBE32(p + 4 * i) : LoadLE32(p + 4 * i);
            std::memcpy(p + 4 * i, &v, 4);
        }
    }
    return 0;
}

uint16_t TiffReadValuesChunked(const TiffIOContext& io, uint16_t byteOrder, uint32_t offset, uint32_t count,
                               uint16_t type, void* buffer) {
    const uint32_t size = TiffTypeSize(type);
    // Whole elements per piece, so that each piece is brought to native
    // order on its own.
    const uint32_t perPiece = std::max<uint32_t>(1, 32768 / size);
    auto* p = static_cast<uint8_t*>(buffer);
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(perPiece, count - done);
        // After an error the pieces read before it remain in the buffer, so its contents must not
        // be used as a whole.
        if (const uint16_t status =
                TiffReadValues(io, byteOrder, offset + done * size, n, type, p + size_t{done} * size))
            return status;
        done += n;
    }
    return 0;
}

uint16_t TiffConvertEntry(TagEntry* entry, uint16_t type) {
    if (!entry->present)
        return kRasterBadValue;
    if (entry->type == type)
        return 0;
    // The conversion works on a copy, so a type that Convert refuses leaves the entry as it was.
    RawEntry raw;
    raw.tag = entry->tag;
    raw.type = entry->type;
    raw.count = entry->count;
    raw.values.resize(size_t{entry->count} * TiffTypeSize(entry->type));
    if (TiffGetEntryValue(*entry, raw.values.data(), raw.values.size()) != raw.values.size())
        return kRasterBadValue;
    if (!Convert(raw, type))
        return kRasterBadValue;
    // The position is carried across the call that sets the value, so that the converted entry
    // still names its place in the file.
    const uint32_t position = entry->filePosition;
    if (const uint16_t status = TiffSetEntryValue(raw.tag, raw.type, raw.count, raw.values.data(), entry))
        return status;
    entry->filePosition = position;
    return 0;
}

uint16_t TiffReadHeader(const TiffIOContext& io, RasterFileContext* context) {
    uint8_t header[8];
    if (const uint16_t status = TiffIOReadExact(io, 0, 8, header))
        return status;
    // Both order words consist of two equal bytes and read the same either way, so they can be
    // loaded before the order is known.
    const uint16_t order = LoadLE16(header);
    if (order != kOrderLittle && order != kOrderBig)
        return kRasterBadValue;
    const bool big = TiffIsBigEndian(order);
    const uint16_t version = big ? LoadBE16(header + 2) : LoadLE16(header + 2);
    if (version != 42)
        return kRasterBadValue;
    return TiffReadDirectory(io, big ? LoadBE32(header + 4) : LoadLE32(header + 4), order, version, context);
}

namespace {

// The offsets of the directories read for one file: a directory is read
// once, so that SubIFDs pointing at their own directory or an ancestor end.
struct DirectoryWalk {
    std::vector<uint32_t> read;
    // Once set, it prevents a second replacement and also keeps the replacement from reading
    // sub-images.
    bool fallbackTaken = false;
};

// Declared ahead because ReadSubImages and this function call each other.
uint16_t ReadOneDirectory(const TiffIOContext& io, uint32_t offset, uint16_t byteOrder, uint16_t version,
                          RasterFileContext* context, DirectoryWalk& walk);

// Reads the sub-images named by SubIFDs (at most five), each with the
// file's byte order. A sub-image that cannot be read ends the reading of
// further ones and is released; the image itself stays readable.
void ReadSubImages(const TiffIOContext& io, RasterFileContext* context, DirectoryWalk& walk) {
    const TagEntry& subIfds = context->entries[slot::kSubIfds];
    if (!subIfds.present || subIfds.type != kTiffLong)
        return;
    const uint32_t count = std::min<uint32_t>(subIfds.count, kSubImagesMax);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        if (TiffGetLongItem(*context, slot::kSubIfds, i, &at) != 0)
            return;
        // The list also holds the main directory, so a SubIFDs entry pointing back at it stops
        // here and does not recurse.
        if (std::find(walk.read.begin(), walk.read.end(), at) != walk.read.end())
            return;
        void* block = nullptr;
        Handle handle = nullptr;
        if (AllocHandleBuffer(sizeof(RasterFileContext), &handle, &block) != 0)
            return;
        // The context is constructed inside memory owned by a handle, so its destructor has to be
        // called by hand before the handle is released.
        auto* sub = new (block) RasterFileContext;
        RasterFileContextInit(sub);
        // The parent must be set before the directory is read: it is what stops ReadOneDirectory
        // from going a level deeper or trying a replacement.
        sub->parent = context;
        const uint16_t status = ReadOneDirectory(io, at, context->byteOrder, context->version, sub, walk);
        if (status != 0) {
            RasterFileContextRelease(sub);
            sub->~RasterFileContext();
            ReleaseHandleBuffer(handle);
            return;
        }
        // A failure ends the loop instead of skipping an item, so counting from 0, sub-image i
        // belongs to item i of SubIFDs. ReadOneDirectory relies on this when it turns the index
        // from FindSubImage into an offset.
        context->subImageHandles[context->subImageCount] = handle;
        context->subImages[context->subImageCount] = sub;
        ++context->subImageCount;
    }
}

// The first reduced-resolution sub-image that can stand in for the image:
// its index in SubIFDs, or -1.
int FindSubImage(const RasterFileContext* context) {
    const uint32_t width = Value(context, slot::kImageWidth);
    const uint32_t length = Value(context, slot::kImageLength);
    for (int i = 0; i < context->subImageCount; ++i) {
        const RasterFileContext* sub = context->subImages[i];
        if (!sub)
            continue;  // taken out as an image of its own
        const uint32_t w = Value(sub, slot::kImageWidth);
        const uint32_t h = Value(sub, slot::kImageLength);
        const uint32_t photometric = Value(sub, slot::kPhotometric);
        // Bit 0 of NewSubfileType marks a reduced-resolution version. Being smaller in one
        // direction is enough, and a missing NewSubfileType rules the sub-image out.
        if (sub->entries[slot::kNewSubfileType].present && (Value(sub, slot::kNewSubfileType) & 1) != 0 && w != 0 &&
            h != 0 && (w < width || h < length) &&
            (photometric <= 3 || photometric == 5))
            return i;
    }
    return -1;
}

uint16_t ReadOneDirectory(const TiffIOContext& io, uint32_t offset, uint16_t byteOrder, uint16_t version,
                          RasterFileContext* context, DirectoryWalk& walk) {
    // The offset is noted before the reading starts, so sub-images read further down already find
    // it in the list.
    walk.read.push_back(offset);
    void* message = nullptr;
    if (!context->messageBuffer && AllocHandleBuffer(kRasterMessageBufferBytes, &context->messageBuffer, &message) != 0)
        return kRasterNoMemory;
    context->byteOrder = byteOrder;
    context->version = version;
    context->formatCode = byteOrder;
    uint16_t count = 0;
    if (const uint16_t status = TiffReadValues(io, byteOrder, offset, 1, kTiffShort, &count))
        return status;
    int asciiHeld = 0;
    // Entries beyond kTiffMaxEntries are ignored, while the link to the next directory is still
    // located with the full count.
    for (uint32_t i = 0; i < std::min(count, kTiffMaxEntries); ++i) {
        RawEntry entry;
        // An entry that cannot be read or stored is treated as missing; CheckDirectory then
        // decides whether the image can do without it.
        if (ReadEntry(io, byteOrder, offset + 2 + 12 * i, &entry))
            StoreEntry(context, entry, &asciiHeld, offset + 2 + 12 * i);
    }
    context->asciiCount = static_cast<uint16_t>(asciiHeld);
    uint32_t next = 0;
    uint16_t nextCount = 0;
    // The next directory is probed without being read, and a broken link does not make this one
    // fail.
    if (TiffReadValues(io, byteOrder, offset + 2 + 12 * uint32_t{count}, 1, kTiffLong, &next) != 0 ||
        TiffReadValues(io, byteOrder, next, 1, kTiffShort, &nextCount) != 0)
        TiffWarn(context, 0x511E);
    // Sub-images are read after this check has passed, so a directory it refuses has none to fall
    // back on; the replacement below serves images refused by the decoder.
    uint16_t status = CheckDirectory(context);
    if (status == 0) {
        // Sub-images of sub-images are not read: one level is all the
        // fallback below needs.
        if (!context->parent && !walk.fallbackTaken)
            ReadSubImages(io, context, walk);
        // This divides the width and length by the resolution, so it belongs after the check that
        // both are there.
        NormaliseResolutionImpl(context);
        context->samplesPerPixel =
            static_cast<uint16_t>(std::max<uint32_t>(Value(context, slot::kSamplesPerPixel), 1));
        // A directory whose rows the decoder cannot read is refused here, so
        // that opening or placing the file fails rather than its drawing.
        status = TiffCheckDecoder(io, context);
    }
    if (status == 0 || context->parent || walk.fallbackTaken)
        return status;
    const int sub = FindSubImage(context);
    // The offset has to be fetched before the context is released, because it comes from the
    // SubIFDs entry held there.
    uint32_t at = 0;
    if (sub < 0 || TiffGetLongItem(*context, slot::kSubIfds, static_cast<uint32_t>(sub), &at) != 0)
        return status;
    // The reduced image is read in place of the main one, once.
    walk.fallbackTaken = true;
    RasterFileContextRelease(context);
    context->parent = nullptr;
    // Byte order and version come from the parameters, as the context has just been released. The
    // offset is already in the list of the walk, but that list is consulted in ReadSubImages
    // alone, which is not entered again.
    const uint16_t fallback = ReadOneDirectory(io, at, byteOrder, version, context, walk);
    return fallback;
}

}  // namespace

uint16_t TiffReadDirectory(const TiffIOContext& io, uint32_t offset, uint16_t byteOrder, uint16_t version,
                           RasterFileContext* context) {
    // A fresh walk per call lets the same directory be read again by a later call.
    DirectoryWalk walk;
    return ReadOneDirectory(io, offset, byteOrder, version, context, walk);
}

void TiffScaleGreyResponse(RasterFileContext* context) {
    TagEntry& curve = context->entries[slot::kGreyResponseCurve];
    const TagEntry& unitEntry = context->entries[slot::kGreyResponseUnit];
    if (!curve.present || !unitEntry.present || curve.type != kTiffShort)
        return;
    const uint32_t unit = TiffFirstValue(unitEntry);
    // Units beyond 5 (hundred-thousandths) are not TIFF's; they stay.
    if (unit < 1 || unit > 5)
        return;
    // The unit is a power of ten, so unit 3 gives scale 1000. A value v then becomes 100 v /
    // scale, rounded by adding half the scale: 1234 thousandths turn into (500 + 123400) / 1000 =
    // 123 hundredths.
    uint32_t scale = 1;
    for (uint32_t i = 0; i < unit; ++i)
        scale *= 10;
    void* values = nullptr;
    if (TiffLockEntryValue(&curve, &values) != 0)
        return;
    // Short curves lie in the entry itself and longer ones in a block it owns; the loop stops at
    // whichever is smaller, the count or the room there is.
    const size_t have = curve.owned && curve.block ? HandleSize(curve.block) : sizeof curve.value;
    auto* v = static_cast<uint8_t*>(values);
    for (size_t i = 0; i < std::min<size_t>(curve.count, have / 2); ++i) {
        uint16_t value;
        std::memcpy(&value, v + 2 * i, 2);
        value = static_cast<uint16_t>((scale / 2 + 100 * uint32_t{value}) / scale);
        std::memcpy(v + 2 * i, &value, 2);
    }
    // The entry's own field gets the first bytes of the block again, so that both show the
    // rescaled values.
    if (curve.owned && curve.block)
        std::memcpy(curve.value, values, sizeof curve.value);
    // With the unit now 2, another call computes (50 + 100 v) / 100 = v and changes nothing.
    const uint16_t hundredths = 2;
    TiffSetEntryValue(290, kTiffShort, 1, &hundredths, &context->entries[slot::kGreyResponseUnit]);
}

namespace {

uint32_t LoadBE32At(const uint8_t* p) { return LoadBE32(p); }

}  // namespace

bool FindImageResource(const uint8_t* block, size_t size, uint16_t lowest, uint16_t highest, const uint8_t* name,
                       ImageResource* found) {
    size_t at = 0;
    // Seven bytes are the least a resource needs up to its name length: signature, number and
    // length byte. at stays at or below size throughout, so the subtraction cannot wrap.
    while (size - at >= 4 + 2 + 1 && std::memcmp(block + at, "8BIM", 4) == 0) {
        const uint16_t id = LoadBE16(block + at + 4);
        const uint8_t* ownName = block + at + 6;
        // An empty name takes 2 bytes, one of 3 letters takes 4 and one of 4 letters takes 6.
        const size_t nameBytes = (size_t{ownName[0]} + 2) & ~size_t{1};  // the length byte, the name, even
        if (size - at - 6 < nameBytes + 4)
            return false;
        // Numbers in a resource block are big-endian whatever the byte order of the TIFF file.
        const uint32_t dataSize = LoadBE32At(ownName + nameBytes);
        const size_t dataAt = at + 6 + nameBytes + 4;
        if (dataSize > size - dataAt)
            return false;
        // Names start with their length byte. The lengths are compared first, so memcmp stays
        // inside both names.
        if (id >= lowest && id <= highest &&
            (!name || (ownName[0] == name[0] && std::memcmp(ownName + 1, name + 1, name[0]) == 0))) {
            found->id = id;
            // The result points into the caller's block and is valid as long as that block is.
            found->data = block + dataAt;
            found->size = dataSize;
            return true;
        }
        // Data of odd size is followed by a padding byte. If it is missing at the end of the block
        // the search stops, but the resource itself has been examined by then.
        const size_t padded = (size_t{dataSize} + 1) & ~size_t{1};
        if (padded > size - dataAt)
            return false;
        at = dataAt + padded;
    }
    return false;
}

std::vector<uint8_t> TiffGetClippingPath(const uint8_t* block, size_t size) {
    ImageResource nameResource;
    // Resource 2999 names the clipping path, and the path itself is the resource of that name
    // among 2000 to 2998. The length byte and the letters it announces must fit in the resource: a
    // length of 6 needs 7 bytes.
    if (!FindImageResource(block, size, 2999, 2999, nullptr, &nameResource) || nameResource.size < 1 ||
        size_t{nameResource.data[0]} + 1 > nameResource.size)
        return {};
    ImageResource path;
    if (!FindImageResource(block, size, 2000, 2998, nameResource.data, &path))
        return {};
    // The bytes are copied, so the path outlives the block it was found in.
    return {path.data, path.data + path.size};
}

int TiffFindSubImage(const RasterFileContext* context) { return context ? FindSubImage(context) : -1; }

}  // namespace iw
