#include "Core/ImageLib/RasterLibrary.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Core/Geometry/PlaneGeometry.h"
#include "Core/ImageLib/RampTables.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/TiffFields.h"

namespace iw {

namespace {

RasterPixelFilter gCmykFilter = nullptr;
RasterPixelFilter gRgbFilter = nullptr;

uint16_t ShortOf(const RasterImageRecord& r, int slotIndex) {
    return static_cast<uint16_t>(TiffFirstValue(r.entries[slotIndex]));
}

bool IsGrey(const RasterImageRecord& r) { return ShortOf(r, slot::kPhotometric) <= 1; }

bool IsTiff(const RasterImageRecord& r) { return r.formatCode == 0x4949 || r.formatCode == 0x4D4D; }

template <typename T>
uint16_t Put(void* buffer, size_t size, T value) {
    if (size != sizeof(T))
        return kRasterBadValue;
    std::memcpy(buffer, &value, sizeof(T));
    return 0;
}

// A new handle holding a copy of a slot's values; null when absent or empty.
uint16_t CopyToHandle(const TagEntry& entry, void* buffer, size_t size) {
    if (size != sizeof(Handle))
        return kRasterBadValue;
    Handle copy = nullptr;
    const void* values = TiffEntryValues(entry);
    const size_t bytes = values ? size_t{entry.count} * TiffTypeSize(entry.type) : 0;
    if (bytes > 0) {
        void* data = nullptr;
        if (const uint16_t status = AllocHandleBuffer(bytes, &copy, &data))
            return status;
        TiffGetEntryValue(entry, data, bytes);
    }
    std::memcpy(buffer, &copy, sizeof copy);
    return 0;
}

// A whole slot's values up to the buffer size; an absent slot leaves it.
uint16_t CopyValues(const TagEntry& entry, void* buffer, size_t size) {
    if (entry.present)
        TiffGetEntryValue(entry, buffer, size);
    return 0;
}

// Rewrites a slot's tag in the image's file when the file holds it (same
// count and type, the entry's position known).
uint16_t WriteBack(const RasterImageRecord& r, const TagEntry& entry, uint16_t count, uint16_t type, void* values,
                   const TiffIOContext* io) {
    if (!io || !io->proc || !IsTiff(r) || entry.filePosition == 0)
        return 0;
    const int32_t result = TiffRewriteValues(*io, r.byteOrder, entry, count, type, values);
    return result < 0 ? kRasterBadValue : static_cast<uint16_t>(result);
}

uint16_t SetFloat(RasterImageRecord& r, int slotIndex, uint16_t tag, const void* data, size_t size,
                  const TiffIOContext* io) {
    if (size != 4)
        return kRasterBadValue;
    if (!IsGrey(r))
        return kRasterNotApplicable;
    float value;
    std::memcpy(&value, data, 4);
    TagEntry& entry = r.entries[slotIndex];
    const uint32_t position = entry.filePosition;
    if (const uint16_t status = TiffSetEntryValue(tag, kTiffFloat, 1, &value, &entry))
        return status;
    entry.filePosition = position;
    uint32_t fraction[2] = {};
    TiffApproximateRational(value, &fraction[0], &fraction[1], kTiffRationalBound, kTiffRationalTolerance);
    return WriteBack(r, entry, 1, kTiffRational, fraction, io);
}

uint16_t SetShorts(RasterImageRecord& r, int slotIndex, uint16_t tag, const uint16_t* values, uint32_t count,
                   const TiffIOContext* io) {
    TagEntry& entry = r.entries[slotIndex];
    const uint32_t position = entry.filePosition;
    if (const uint16_t status = TiffSetEntryValue(tag, kTiffShort, count, values, &entry))
        return status;
    entry.filePosition = position;
    std::vector<uint16_t> copy(values, values + count);
    return WriteBack(r, entry, static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFF)), kTiffShort, copy.data(), io);
}

}  // namespace

RasterPixelFilter RasterCmykFilter() { return gCmykFilter; }
RasterPixelFilter RasterRgbFilter() { return gRgbFilter; }

bool ApplyCMYKHook(uint32_t count, uint8_t* pixels) {
    const RasterPixelFilter filter = gCmykFilter;
    if (!filter || !pixels)
        return false;
    if (filter(pixels, count, nullptr) == 0)
        return true;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + size_t{i} * 4;
        const uint32_t white = 255u - p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = static_cast<uint8_t>(((255u - p[k]) * white + 127u) / 255u);
        p[3] = 0;
    }
    return true;
}

uint16_t RasterLibInit(Handle* library, RasterPixelFilter cmykFilter, RasterPixelFilter rgbFilter) {
    *library = nullptr;
    void* data = nullptr;
    if (const uint16_t status = AllocHandleBuffer(kRasterLibraryBytes, library, &data))
        return status;
    std::memset(data, 0, kRasterLibraryBytes);
    const uint16_t magic = kRasterLibraryMagic;
    std::memcpy(data, &magic, sizeof magic);
    gCmykFilter = cmykFilter;
    gRgbFilter = rgbFilter;
    return 0;
}

void RasterLibFree(Handle library) { ReleaseHandleBuffer(library); }

RasterImageRecord* RasterImageOf(Handle image) {
    if (!image || HandleSize(image) < sizeof(RasterImageRecord))
        return nullptr;
    return static_cast<RasterImageRecord*>(HandleDeref(image));
}

uint16_t RasterOpenImageEx(Handle, Handle* image, const TiffIOContext& io, uint32_t* fileType, void* userValue,
                           RasterClientProc callback) {
    *image = nullptr;
    Handle handle = nullptr;
    void* data = nullptr;
    if (const uint16_t status = AllocHandleBuffer(sizeof(RasterImageRecord), &handle, &data))
        return status;
    auto* record = new (data) RasterImageRecord;
    RasterImageRecordInit(record);
    if (userValue || callback) {
        record->clientData = userValue;
        record->clientProc = callback;
    }
    const uint16_t status = RasterFileOpen(io, fileType, record);
    if (status != 0) {
        RasterFileClose(record);
        record->~RasterImageRecord();
        ReleaseHandleBuffer(handle);
        return status;
    }
    *image = handle;
    return 0;
}

uint16_t RasterOpenImage(Handle library, Handle* image, const TiffIOContext& io, uint32_t* fileType) {
    return RasterOpenImageEx(library, image, io, fileType, nullptr, nullptr);
}

uint16_t RasterTakeSubImage(Handle image, int index, Handle* sub) {
    *sub = nullptr;
    RasterImageRecord* record = RasterImageOf(image);
    if (!record || index < 0 || index >= record->subImageCount || !record->subImages[index] ||
        !record->subImageHandles[index])
        return kRasterBadValue;
    // The sub-image's context lives in a block of its own: that block
    // becomes the image handle.
    *sub = record->subImageHandles[index];
    record->subImages[index]->parent = nullptr;
    record->subImages[index] = nullptr;
    record->subImageHandles[index] = nullptr;
    return 0;
}

uint16_t RasterCloseImage(Handle image) {
    RasterImageRecord* record = RasterImageOf(image);
    if (!record)
        return kRasterLockFailed;
    RasterFileClose(record);
    record->~RasterImageRecord();
    ReleaseHandleBuffer(image);
    return 0;
}

uint32_t RasterGreyMapCount(const RasterImageRecord& r) {
    if (r.entries[slot::kGreyMap].present)
        return r.entries[slot::kGreyMap].count;
    return ShortOf(r, slot::kBitsPerSample) == 1 ? 2 : 16;
}

uint16_t RasterGetAttribute(Handle image, int16_t selector, void* buffer, size_t size) {
    const RasterImageRecord* record = RasterImageOf(image);
    if (!record)
        return kRasterLockFailed;
    const RasterImageRecord& r = *record;
    if (selector < attr::kWidth || selector == 115 || selector > attr::kClippingPath)
        return 0;
    if (!buffer)
        return kRasterNotApplicable;
    const uint16_t bits = ShortOf(r, slot::kBitsPerSample);
    const uint16_t samples = std::max<uint16_t>(ShortOf(r, slot::kSamplesPerPixel), 1);
    const uint16_t photometric = ShortOf(r, slot::kPhotometric);
    switch (selector) {
    case attr::kWidth:
        return Put<uint32_t>(buffer, size, TiffFirstValue(r.entries[slot::kImageWidth]));
    case attr::kHeight:
        return Put<uint32_t>(buffer, size, TiffFirstValue(r.entries[slot::kImageLength]));
    case attr::kBitsPerSample:
        return Put<uint16_t>(buffer, size, bits);
    case attr::kSamplesPerPixel:
        return Put<uint16_t>(buffer, size, samples);
    case attr::kPhotometric:
        return Put<uint16_t>(buffer, size, photometric);
    case attr::kXResolution:
        return Put<double>(buffer, size, TiffFirstFloat(r.entries[slot::kXResolution], 72.0f));
    case attr::kYResolution:
        return Put<double>(buffer, size, TiffFirstFloat(r.entries[slot::kYResolution], 72.0f));
    case attr::kScreenMode:
        return Put<uint16_t>(buffer, size, ShortOf(r, slot::kScreenMode));
    case attr::kCompression:
        return Put<uint16_t>(buffer, size, ShortOf(r, slot::kCompression));
    case attr::kPlanarConfig:
        return Put<uint16_t>(buffer, size,
                             r.entries[slot::kPlanarConfig].present ? ShortOf(r, slot::kPlanarConfig) : 1);
    case attr::kPredictor:
        return Put<uint16_t>(buffer, size, ShortOf(r, slot::kPredictor));
    case attr::kRowsPerStrip:
    case attr::kTileWidth:
    case attr::kTileLength: {
        const int s = selector == attr::kRowsPerStrip ? slot::kRowsPerStrip
                      : selector == attr::kTileWidth  ? slot::kTileWidth
                                                      : slot::kTileLength;
        if (size != 4)
            return kRasterBadValue;
        return r.entries[s].present ? Put<uint32_t>(buffer, size, TiffFirstValue(r.entries[s])) : 0;
    }
    case attr::kText: {
        const TagEntry& text = r.entries[29];
        if (!text.present || text.type != kTiffAscii || size == 0)
            return 0;
        const size_t n = TiffGetEntryValue(text, buffer, size - 1);
        static_cast<char*>(buffer)[n] = 0;
        return 0;
    }
    case attr::kWriterValue:
        return Put<int32_t>(buffer, size, r.imageIndex);
    case attr::kScreenFrequency:
    case attr::kScreenAngle: {
        if (size != 4)
            return kRasterBadValue;
        if (!IsGrey(r))
            return kRasterNotApplicable;
        const TagEntry& e = r.entries[selector == attr::kScreenFrequency ? slot::kScreenFrequency : slot::kScreenAngle];
        return e.present ? Put<float>(buffer, size, TiffFirstFloat(e, 0)) : 0;
    }
    case attr::kSpotKind:
        if (size != 2)
            return kRasterBadValue;
        if (!IsGrey(r))
            return kRasterNotApplicable;
        return r.entries[slot::kSpotKind].present ? Put<uint16_t>(buffer, size, ShortOf(r, slot::kSpotKind)) : 0;
    case attr::kColorMap: {
        if (bits > 8 || bits == 0)
            return kRasterNotApplicable;
        const uint32_t entries = 1u << bits;
        if (size < size_t{2} * 3 * entries)
            return kRasterBadValue;
        auto* map = static_cast<uint16_t*>(buffer);
        if (photometric == 3) {
            const TagEntry& colours = r.entries[slot::kColorMap];
            if (!colours.present)
                return kRasterNotApplicable;
            TiffGetEntryValue(colours, map, size_t{2} * 3 * entries);
            return 0;
        }
        if (photometric > 1)
            return kRasterNotApplicable;
        // A grey image's ramp: rising for black-is-zero, falling otherwise.
        std::vector<uint16_t> ramp(entries);
        Ramp16(ramp.data(), static_cast<uint16_t>(entries), photometric == 1 ? 0 : 0xFFFF,
               photometric == 1 ? 0xFFFF : 0);
        for (int plane = 0; plane < 3; ++plane)
            std::memcpy(map + plane * entries, ramp.data(), 2 * entries);
        return 0;
    }
    case attr::kPrivateColorMap:
        return CopyValues(r.entries[slot::kPrivateColorMap], buffer, size);
    case attr::kGreyMap:
        return CopyValues(r.entries[slot::kGreyMap], buffer, size);
    case attr::kAdditionalCount: {
        const uint16_t colour = photometric == 2 ? 3 : photometric == 5 ? 4 : 1;
        return Put<uint16_t>(buffer, size, static_cast<uint16_t>(samples > colour ? samples - colour : 0));
    }
    case attr::kAdditionalKinds: {
        const uint16_t colour = photometric == 2 ? 3 : photometric == 5 ? 4 : 1;
        const uint32_t extra = samples > colour ? samples - colour : 0;
        if (size != size_t{2} * extra)
            return kRasterBadValue;
        std::memset(buffer, 0, size);
        if (r.entries[slot::kExtraSamples].present)
            TiffGetEntryValue(r.entries[slot::kExtraSamples], buffer, size);
        return 0;
    }
    case attr::kColourProfile:
        return CopyToHandle(r.entries[slot::kIccProfile], buffer, size);
    case attr::kClippingPath:
        return CopyToHandle(r.entries[slot::kClippingPath], buffer, size);
    default:
        return 0;
    }
}

uint16_t RasterSetAttribute(Handle image, int16_t selector, const void* data, size_t size,
                            const TiffIOContext* writeIo) {
    RasterImageRecord* record = RasterImageOf(image);
    if (!record)
        return kRasterLockFailed;
    RasterImageRecord& r = *record;
    if (!data)
        return kRasterNotApplicable;
    const uint16_t bits = ShortOf(r, slot::kBitsPerSample);
    switch (selector) {
    case attr::kScreenMode:
    case attr::kSpotKind: {
        if (size != 2)
            return kRasterBadValue;
        if (selector == attr::kSpotKind && !IsGrey(r))
            return kRasterNotApplicable;
        uint16_t value;
        std::memcpy(&value, data, 2);
        return selector == attr::kScreenMode ? SetShorts(r, slot::kScreenMode, 32775, &value, 1, writeIo)
                                             : SetShorts(r, slot::kSpotKind, 32774, &value, 1, writeIo);
    }
    case attr::kScreenFrequency:
        return SetFloat(r, slot::kScreenFrequency, 32773, data, size, writeIo);
    case attr::kScreenAngle:
        return SetFloat(r, slot::kScreenAngle, 32772, data, size, writeIo);
    case attr::kPrivateColorMap: {
        if (bits == 0 || bits > 8)
            return kRasterNotApplicable;
        const uint32_t count = 3u << bits;
        if (size != size_t{2} * count)
            return kRasterBadValue;
        std::vector<uint16_t> values(count);
        std::memcpy(values.data(), data, size);
        return SetShorts(r, slot::kPrivateColorMap, 32770, values.data(), count, writeIo);
    }
    case attr::kGreyMap: {
        // The map's own count, or the default one (2 for one-bit images,
        // 16 for others) that the placed-image drawing always stores.
        const uint32_t defaultCount = bits == 1 ? 2 : 16;
        const uint32_t count = size == size_t{2} * defaultCount ? defaultCount : RasterGreyMapCount(r);
        if (size != size_t{2} * count || count < 2 || count > 0xFFFF)
            return kRasterBadValue;
        std::vector<uint16_t> map(count);
        std::memcpy(map.data(), data, size);
        if (const uint16_t status = SetShorts(r, slot::kGreyMap, 32771, map.data(), count, writeIo))
            return status;
        const TagEntry& colours = r.entries[slot::kColorMap];
        const TagEntry& privateMap = r.entries[slot::kPrivateColorMap];
        if (!colours.present || !privateMap.present || colours.type != kTiffShort)
            return 0;
        // The private colour map is the colour map seen through the grey
        // map: its entries (0 to 200 for black to white) spread over the
        // 8-bit levels, each colour value taken through them.
        std::vector<uint16_t> levels(count);
        for (uint32_t i = 0; i < count; ++i)
            levels[i] = static_cast<uint16_t>(std::min<uint32_t>(map[i], 200) * 65535u / 200u);
        uint16_t curve[256];
        InterpolateRamp16(static_cast<uint16_t>(count), levels.data(), 256, curve);
        std::vector<uint16_t> adjusted(colours.count);
        TiffGetEntryValue(colours, adjusted.data(), adjusted.size() * 2);
        for (uint16_t& v : adjusted)
            v = curve[v >> 8];
        return SetShorts(r, slot::kPrivateColorMap, 32770, adjusted.data(), static_cast<uint32_t>(adjusted.size()),
                         writeIo);
    }
    default:
        return kRasterNotApplicable;
    }
}

uint16_t RasterReadPixels(Handle image, const TiffIOContext& io, uint32_t row, uint32_t first, uint32_t count,
                          uint8_t* buffer, size_t size) {
    RasterImageRecord* record = RasterImageOf(image);
    if (!record)
        return kRasterLockFailed;
    const uint64_t bitsPerPixel = uint64_t{std::max<uint16_t>(ShortOf(*record, slot::kSamplesPerPixel), 1)} *
                                  ShortOf(*record, slot::kBitsPerSample);
    const uint64_t needed = (bitsPerPixel * count + 7) / 8;
    if (size < needed || uint64_t{first} + count > UINT32_MAX)
        return kRasterBadValue;
    // The read may take one byte more than the pixels fill, which the
    // shift into place empties.
    std::vector<uint8_t> bytes(static_cast<size_t>(needed) + 1);
    RasterFileReadPixels(io, record, row, bytes.data(), first, first + count);
    std::memcpy(buffer, bytes.data(), static_cast<size_t>(needed));
    return 0;
}

}  // namespace iw
