#include "Core/ImageLib/TiffReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Core/ImageLib/TiffStrips.h"
#include "Core/Object/ByteOrder.h"
#include "Core/ImageLib/PlaneGeometry.h"

namespace iw {

namespace {

constexpr uint16_t kOrderLittle = 0x4949;
constexpr uint16_t kOrderBig = 0x4D4D;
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
    const uint64_t bytes = uint64_t{entry->count} * TiffTypeSize(entry->type);
    if (bytes > kTiffMaxValueBytes)
        return false;
    // Values of at most 4 bytes stand in the value field itself, as stored.
    const uint32_t offset = bytes <= 4 ? at + 8 : big ? LoadBE32(raw + 8) : LoadLE32(raw + 8);
    // Values that would lie past the end of the data are not read.
    if (const uint32_t size = TiffIOSizeOf(io); size != 0 && offset + bytes > size)
        return false;
    entry->values.assign(static_cast<size_t>(bytes), 0);
    return TiffReadValues(io, order, offset, entry->count, entry->type, entry->values.data()) == 0;
}

// Stores one entry in its slot; false drops it.
bool StoreEntry(RasterFileContext* context, RawEntry& entry, int* asciiHeld, uint32_t position) {
    int slotIndex = TiffSlotOfTag(entry.tag);
    if (entry.tag == 34377)
        return false;  // clipping paths are not kept
    if (slotIndex < 0) {
        if (entry.type != kTiffAscii || *asciiHeld >= kAsciiSlots)
            return false;
        slotIndex = kFirstAsciiSlot + (*asciiHeld)++;
    }
    if ((entry.tag == 32781 || entry.tag == 32782) && entry.type != kTiffAscii)
        return false;
    if (!Convert(entry, StoredType(slotIndex)))
        return false;
    if (entry.tag == 258) {
        for (uint32_t i = 1; i < entry.count; ++i)
            if (ValueAt(entry, i) != ValueAt(entry, 0))
                return false;
    }
    if ((entry.tag == 282 || entry.tag == 283) && entry.count >= 1) {
        float v;
        std::memcpy(&v, entry.values.data(), 4);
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

uint16_t CheckDirectory(RasterFileContext* context) {
    const TagEntry* e = context->entries;
    if (!e[slot::kImageWidth].present)
        return kTiffNoWidth;
    if (!e[slot::kImageLength].present)
        return kTiffNoLength;
    if (Value(context, slot::kImageWidth) == 0)
        return kTiffZeroWidth;
    if (Value(context, slot::kImageLength) == 0)
        return kTiffZeroLength;
    if (!e[slot::kStripOffsets].present && !e[33].present)
        return kTiffNoStrips;
    const uint32_t bits = Value(context, slot::kBitsPerSample);
    const uint32_t photometric = Value(context, slot::kPhotometric);
    if (photometric != 0 && photometric != 1 && photometric != 2 && photometric != 3 && photometric != 5)
        return kRasterPhotometric;
    const bool gray = photometric <= 1;
    if ((gray && bits != 1 && bits != 4 && bits != 6 && bits != 8) ||
        ((photometric == 2 || photometric == 5) && bits != 8) ||
        (photometric == 3 && bits != 1 && bits != 2 && bits != 4 && bits != 6 && bits != 8))
        return kTiffBits;
    if (photometric == 3) {
        if (!e[slot::kColorMap].present)
            return kTiffNoColorMap;
        if (e[slot::kColorMap].count != 3u << bits)
            return kTiffColorMapCount;
    }
    const uint32_t predictor = Value(context, slot::kPredictor);
    if (predictor != 1 && predictor != 2)
        return kTiffPredictor;
    if (predictor == 2 && bits != 4 && bits != 8)
        return kTiffPredictorBits;
    if (!e[31].present) {
        if (e[32].present || e[33].present || e[34].present)
            return kTiffTileTags;
        if (!e[slot::kRowsPerStrip].present) {
            const uint16_t all = 65535;
            TiffSetEntryValue(278, kTiffShort, 1, &all, &context->entries[slot::kRowsPerStrip]);
        }
        const uint32_t length = Value(context, slot::kImageLength);
        uint32_t rows = std::min(Value(context, slot::kRowsPerStrip), length);
        if (rows == 0)
            return kTiffZeroRowsPerStrip;
        const uint16_t cut = static_cast<uint16_t>(rows);
        TiffSetEntryValue(278, kTiffShort, 1, &cut, &context->entries[slot::kRowsPerStrip]);
        const uint32_t samples = std::max<uint32_t>(Value(context, slot::kSamplesPerPixel), 1);
        const uint32_t planes = Value(context, slot::kPlanarConfig) == 2 && samples > 1 ? samples : 1;
        const uint32_t strips = (length + rows - 1) / rows * planes;
        if (e[slot::kStripOffsets].count != strips)
            return kTiffStripCount;
        if (e[slot::kStripByteCounts].present && e[slot::kStripByteCounts].count != strips)
            return kTiffByteCountCount;
    } else if (!e[32].present || !e[33].present || !e[34].present) {
        return kTiffTileTags;
    }
    return 0;
}

void NormaliseResolution(RasterFileContext* context) {
    float x = TiffFirstFloat(context->entries[slot::kXResolution], 72.0f);
    float y = TiffFirstFloat(context->entries[slot::kYResolution], 72.0f);
    if (x <= 0)
        x = 1;
    if (y <= 0)
        y = 1;
    const uint32_t unit = context->entries[slot::kResolutionUnit].present ? Value(context, slot::kResolutionUnit) : 2;
    if (unit == 1) {
        const double m = std::max(Value(context, slot::kImageWidth) / x, Value(context, slot::kImageLength) / y) / 4.0;
        x = static_cast<float>(x * m);
        y = static_cast<float>(y * m);
    } else if (unit == 3) {
        x *= 2.54f;
        y *= 2.54f;
    }
    const uint16_t inch = 2;
    TiffSetEntryValue(296, kTiffShort, 1, &inch, &context->entries[slot::kResolutionUnit]);
    TiffSetEntryValue(282, kTiffFloat, 1, &x, &context->entries[slot::kXResolution]);
    TiffSetEntryValue(283, kTiffFloat, 1, &y, &context->entries[slot::kYResolution]);
}

}  // namespace

bool TiffIsBigEndian(uint16_t byteOrder) { return byteOrder == kOrderBig; }

uint16_t TiffReadValues(const TiffIOContext& io, uint16_t byteOrder, uint32_t offset, uint32_t count, uint16_t type,
                        void* buffer) {
    if (byteOrder != kOrderLittle && byteOrder != kOrderBig)
        return kRasterBadValue;
    if (count == 0)
        return 0;
    const uint64_t bytes = uint64_t{count} * TiffTypeSize(type);
    if (bytes > kTiffMaxValueBytes)
        return kRasterBadValue;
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
        const uint32_t words = type == kTiffRational ? 2 * count : count;
        for (uint32_t i = 0; i < words; ++i) {
            const uint32_t v = big ? LoadBE32(p + 4 * i) : LoadLE32(p + 4 * i);
            std::memcpy(p + 4 * i, &v, 4);
        }
    }
    return 0;
}

uint16_t TiffReadHeader(const TiffIOContext& io, RasterFileContext* context) {
    uint8_t header[8];
    if (const uint16_t status = TiffIOReadExact(io, 0, 8, header))
        return status;
    const uint16_t order = LoadLE16(header);
    if (order != kOrderLittle && order != kOrderBig)
        return kRasterBadValue;
    const bool big = TiffIsBigEndian(order);
    const uint16_t version = big ? LoadBE16(header + 2) : LoadLE16(header + 2);
    if (version != 42)
        return kRasterBadValue;
    return TiffReadDirectory(io, big ? LoadBE32(header + 4) : LoadLE32(header + 4), order, version, context);
}

uint16_t TiffReadDirectory(const TiffIOContext& io, uint32_t offset, uint16_t byteOrder, uint16_t version,
                           RasterFileContext* context) {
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
    for (uint32_t i = 0; i < std::min(count, kTiffMaxEntries); ++i) {
        RawEntry entry;
        if (ReadEntry(io, byteOrder, offset + 2 + 12 * i, &entry))
            StoreEntry(context, entry, &asciiHeld, offset + 2 + 12 * i);
    }
    if (const uint16_t status = CheckDirectory(context))
        return status;
    NormaliseResolution(context);
    context->samplesPerPixel = static_cast<uint16_t>(std::max<uint32_t>(Value(context, slot::kSamplesPerPixel), 1));
    // A directory whose rows the decoder cannot read is refused here, so that
    // opening or placing the file fails rather than its drawing.
    return TiffCheckDecoder(io, context);
}

}  // namespace iw
