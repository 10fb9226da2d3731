/*
 * Reads, writes and rewrites the fields of TIFF directories through the callback of a
 * TiffIOContext. Writing a directory sends the long values to the file first while the entries
 * gather in a buffer, then puts the directory behind those values; float fields become rationals
 * on the way. New directories are little-endian, while reading an entry and rewriting values
 * follow the byte order given for the file. Nothing is rolled back when a step fails, so bytes
 * written before it stay in the file.
 */
#include "Core/ImageLib/TiffFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Core/Geometry/PlaneGeometry.h"
#include "Core/Object/ByteOrder.h"

namespace iw {

namespace {

// The handle buffer of the directory's entries, released in every case.
struct HeldBuffer {
    Handle handle = nullptr;
    ~HeldBuffer() { ReleaseHandleBuffer(handle); }
};

uint16_t WriteBytes(const TiffIOContext& io, uint32_t offset, uint32_t count, const void* bytes) {
    if (count == 0)
        return 0;
    if (!io.proc)
        return kRasterBadValue;
    uint32_t written = 0;
    return io.proc(kTiffIOWrite, io.context, offset, count, const_cast<void*>(bytes), &written);
}

// The values in little-endian order: 16-bit words for SHORT, 32-bit words
// for LONG, RATIONAL and the float type, bytes otherwise.
void ToLittleEndian(uint16_t type, const uint8_t* in, uint8_t* out, size_t bytes) {
    // Words are read with memcpy because the byte pointers promise no alignment. A RATIONAL is a
    // pair of 32-bit words, so it is converted word by word and not as one 8-byte value.
    if (type == kTiffShort) {
        for (size_t i = 0; i + 1 < bytes; i += 2) {
            uint16_t v;
            std::memcpy(&v, in + i, 2);
            StoreLE16(out + i, v);
        }
    } else if (type == kTiffLong || type == kTiffRational || type == kTiffFloat) {
        for (size_t i = 0; i + 3 < bytes; i += 4) {
            uint32_t v;
            std::memcpy(&v, in + i, 4);
            StoreLE32(out + i, v);
        }
    } else {
        std::memcpy(out, in, bytes);
    }
}

uint32_t MakeEven(uint32_t offset) {
    return offset + (offset & 1);
}

}  // namespace

// valueOffset is decoded as one 32-bit number even when the field holds the values themselves, so
// it is a file offset just for values of more than 4 bytes. On failure out is left as it was.
uint16_t TiffReadDirEntry(const TiffIOContext& io, uint16_t byteOrder, uint32_t position, TiffDirEntry* out) {
    if (byteOrder != kTiffLittleEndian && byteOrder != kTiffBigEndian)
        return kRasterBadValue;
    uint8_t raw[kTiffDirEntryBytes];
    if (const uint16_t status = TiffIOReadExact(io, position, sizeof raw, raw))
        return status;
    const bool big = byteOrder == kTiffBigEndian;
    out->tag = big ? LoadBE16(raw) : LoadLE16(raw);
    out->type = big ? LoadBE16(raw + 2) : LoadLE16(raw + 2);
    out->count = big ? LoadBE32(raw + 4) : LoadLE32(raw + 4);
    out->valueOffset = big ? LoadBE32(raw + 8) : LoadLE32(raw + 8);
    return 0;
}

uint16_t TiffWriteValues(const TiffIOContext& io, uint32_t offset, uint32_t count, uint16_t type, const void* data) {
    // Formed in 64 bits so that a large count cannot wrap. The range may end exactly at 2^32, with
    // its last byte at offset 4294967295.
    const uint64_t bytes = uint64_t{count} * TiffTypeSize(type);
    if (bytes > UINT32_MAX || uint64_t{offset} + bytes > uint64_t{UINT32_MAX} + 1)
        return kRasterBadValue;
    if (bytes == 0)
        return 0;
    if (!data)
        return kRasterBadValue;
    std::vector<uint8_t> out;
    try {
        out.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return kRasterNoMemory;
    }
    ToLittleEndian(type, static_cast<const uint8_t*>(data), out.data(), out.size());
    return WriteBytes(io, offset, static_cast<uint32_t>(bytes), out.data());
}

// The layout from *currentOffset upwards is long values, entry count, entries, and a
// next-directory link of 0. The three results are stored at the end, so a failure leaves the
// caller's offsets alone, although float fields converted by then stay rational in the table.
uint16_t TiffWriteDirectory(const TiffIOContext& io, TagEntry* table, uint32_t* currentOffset,
                            uint32_t* directoryOffset, uint32_t* subIfdLinkOffset) {
    HeldBuffer held;
    void* buffer = nullptr;
    if (const uint16_t status = AllocHandleBuffer(kTiffDirBufferBytes, &held.handle, &buffer))
        return status;
    auto* entries = static_cast<uint8_t*>(buffer);
    uint32_t offset = *currentOffset;
    uint16_t written = 0;
    int32_t subIfdIndex = -1;
    // Entries go out in ascending tag order, as readers require (the slot
    // order is not: ColorMap precedes Predictor, the private tags the tile
    // tags).
    int order[kTagSlotCount];
    for (int i = 0; i < kTagSlotCount; ++i)
        order[i] = i;
    std::stable_sort(order, order + kTagSlotCount, [&](int x, int y) { return table[x].tag < table[y].tag; });
    for (int k = 0; k < kTagSlotCount; ++k) {
        TagEntry& field = table[order[k]];
        if (!field.present)
            continue;
        // Has to come before the type is stored and the size worked out: the 4 bytes of a float
        // would fit in the entry, while the rational takes 8 and goes out of line.
        if (field.type == kTiffFloat)
            if (const uint16_t status = TiffFloatToRational(&field))
                return status;
        uint8_t* entry = entries + size_t{written} * kTiffDirEntryBytes;
        StoreLE16(entry, field.tag);
        StoreLE16(entry + 2, field.type);
        StoreLE32(entry + 4, field.count);
        // Counts entries as written, not slots. The position of the value field follows from it: 2
        // bytes of entry count, 12 for each entry before it and 8 into its own, so index 3 lies 46
        // bytes after the start of the directory.
        if (field.tag == kTiffSubIfdsTag)
            subIfdIndex = written;
        const uint64_t n = uint64_t{field.count} * TiffTypeSize(field.type);
        const auto* values = static_cast<const uint8_t*>(TiffEntryValues(field));
        if (n > 4) {
            // Values longer than the value field: they need their buffer.
            if (!field.owned || !field.block)
                return kRasterBadValue;
            offset = MakeEven(offset);
            if (n > UINT32_MAX - offset)
                return kRasterBadValue;
            StoreLE32(entry + 8, offset);
            if (const uint16_t status = TiffWriteValues(io, offset, field.count, field.type, values))
                return status;
            offset += static_cast<uint32_t>(n);
        } else {
            // Short values are left-justified in the field: one SHORT fills the first two bytes
            // and the other two stay 0.
            std::memset(entry + 8, 0, 4);
            if (values)
                ToLittleEndian(field.type, values, entry + 8, static_cast<size_t>(n));
        }
        ++written;
    }
    offset = MakeEven(offset);
    const uint32_t directory = offset;
    const uint64_t end = uint64_t{directory} + 2 + uint64_t{written} * kTiffDirEntryBytes + 4;
    if (end > UINT32_MAX)
        return kRasterBadValue;
    if (const uint16_t status = TiffWriteValues(io, directory, 1, kTiffShort, &written))
        return status;
    // The entries are little-endian already, so they go out as bytes; a wider type would swap them
    // again on a big-endian machine.
    if (const uint16_t status = TiffWriteValues(io, directory + 2, written * kTiffDirEntryBytes, kTiffByte, entries))
        return status;
    const uint32_t link = 0;
    if (const uint16_t status =
            TiffWriteValues(io, directory + 2 + written * kTiffDirEntryBytes, 1, kTiffLong, &link))
        return status;
    *directoryOffset = directory;
    *subIfdLinkOffset = subIfdIndex >= 0 ? directory + kTiffDirEntryBytes * static_cast<uint32_t>(subIfdIndex) + 10 : 0;
    *currentOffset = static_cast<uint32_t>(end);
    return 0;
}

uint16_t TiffApproximateRational(double x, uint32_t* numerator, uint32_t* denominator, uint32_t bound,
                                 double tolerance) {
    uint32_t n = 0;
    uint32_t d = 1;
    // The first denominator within tolerance wins, which is also the smallest. For 0.25 with a
    // tolerance of 0.01, 0/1, 1/2 and 1/3 miss and 1/4 is taken. If none is close enough the last
    // one tried stays, and a bound of 0 or 1 gives 0/1.
    for (uint32_t tried = 1; tried < bound; ++tried) {
        const double v = std::trunc(x * tried + 0.5);
        // Taken modulo 2^32 as an unsigned value; a value that is no number
        // counts as 0.
        double m = std::isfinite(v) ? std::fmod(v, 4294967296.0) : 0.0;
        if (m < 0)
            m += 4294967296.0;
        n = static_cast<uint32_t>(m);
        d = tried;
        if (std::fabs(static_cast<double>(n) / tried - x) < tolerance)
            break;
    }
    *numerator = n;
    *denominator = d;
    return 0;
}

uint16_t TiffFloatToRational(TagEntry* entry) {
    if (entry->count != 1)
        return kRasterBadValue;
    float value;
    std::memcpy(&value, entry->value, 4);
    uint32_t pair[2] = {};
    TiffApproximateRational(value, &pair[0], &pair[1], kTiffRationalBound, kTiffRationalTolerance);
    // The buffer first: an entry that cannot have one keeps its float.
    Handle handle = nullptr;
    void* buffer = nullptr;
    if (const uint16_t status = AllocHandleBuffer(sizeof pair, &handle, &buffer))
        return status;
    if (entry->owned && entry->block)
        ReleaseHandleBuffer(entry->block);
    std::memcpy(buffer, pair, sizeof pair);
    // The count stays 1, as TIFF counts the two words of a RATIONAL as one value.
    entry->type = kTiffRational;
    entry->block = handle;
    entry->owned = 1;
    std::memcpy(entry->value, pair, 4);
    return 0;
}

// Overwrites a field in place, and so requires the count and type in the file to match the
// arguments. An absent or different field returns 0 with nothing written, so a result of 0 does
// not prove that the file changed.
int32_t TiffRewriteValues(const TiffIOContext& io, uint16_t byteOrder, const TagEntry& entry, uint16_t count,
                          uint16_t type, void* values) {
    if (!entry.present)
        return 0;
    TiffDirEntry inFile;
    if (const uint16_t status = TiffReadDirEntry(io, byteOrder, entry.filePosition, &inFile))
        return status;
    if (inFile.count != count || inFile.type != type)
        return 0;
    const uint32_t n = uint32_t{count} * TiffTypeSize(type);
    // The byte count travels as 16 bits: a longer run would be cut short.
    if (n > 0xFFFF)
        return kRasterBadValue;
    if (n == 0)
        return 0;
    if (!values)
        return kRasterBadValue;
    // Up to 4 bytes of values sit in the entry itself, behind the 8 bytes of tag, type and count.
    const uint32_t place = n > 4 ? inFile.valueOffset : entry.filePosition + 8;
    auto* p = static_cast<uint8_t*>(values);
    // The words are swapped in the caller's own array, which has to be filled again before further
    // use as numbers. The little-endian path below converts into a copy instead.
    if (byteOrder == kTiffBigEndian) {
        if (type == kTiffShort) {
            for (uint32_t i = 0; i < n; i += 2) {
                uint16_t v;
                std::memcpy(&v, p + i, 2);
                StoreBE16(p + i, v);
            }
        } else if (type == kTiffLong || type == kTiffRational) {
            for (uint32_t i = 0; i < n; i += 4) {
                uint32_t v;
                std::memcpy(&v, p + i, 4);
                StoreBE32(p + i, v);
            }
        } else {
            return kTiffRewriteBadType;
        }
        return WriteBytes(io, place, n, p);
    }
    std::vector<uint8_t> out(n);
    ToLittleEndian(type, p, out.data(), n);
    return WriteBytes(io, place, n, out.data());
}

}  // namespace iw
