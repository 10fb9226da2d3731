#include "Win/Framework/ObmReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Core/ImageLib/InputReader.h"
#include "Core/Geometry/PlaneGeometry.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/Object/ByteOrder.h"

namespace iw {

namespace {

constexpr uint16_t kTagImageWidth = 256;
constexpr uint16_t kTagImageLength = 257;
constexpr uint16_t kTagPhotometric = 262;
constexpr uint16_t kTagStripOffsets = 273;

InputReaderRecord* ReaderOf(const RasterFileContext* context) {
    return context->formatCode == kObmFormat ? context->readers[0] : nullptr;
}

}  // namespace

uint32_t ObmRowBytes(uint32_t width) {
    return 2 * ((width + 15) / 16);
}

uint16_t OpenRasterFormat9(const TiffIOContext& io, RasterFileContext* context) {
    uint8_t header[kObmHeaderBytes];
    if (const uint16_t status = TiffIOReadExact(io, 0, kObmHeaderBytes, header); status != 0)
        return status;
    const uint16_t width = static_cast<uint16_t>(LoadLE32(header + 4) & 0xFFFF);
    const uint16_t height = LoadLE16(header + 8);
    if (width == 0 || height == 0 || context->readerHandles[0])
        return kRasterBadValue;

    // The reader's record first, so that a failure leaves the description
    // untouched.
    Handle recordHandle = nullptr;
    void* recordPointer = nullptr;
    const size_t recordBytes = std::max(kObmReaderRecordBytes, sizeof(InputReaderRecord));
    if (const uint16_t status = AllocHandleBuffer(recordBytes, &recordHandle, &recordPointer); status != 0)
        return status;
    auto* record = new (recordPointer) InputReaderRecord;
    if (const uint16_t status = InputReaderStart(record, kObmRowsPerBlock, ObmRowBytes(width)); status != 0) {
        ReleaseHandleBuffer(recordHandle);
        return status;
    }

    const uint16_t photometric = 1;
    uint16_t status = TiffSetEntryValue(kTagImageWidth, kTiffShort, 1, &width, &context->entries[slot::kImageWidth]);
    if (status == 0)
        status = TiffSetEntryValue(kTagImageLength, kTiffShort, 1, &height, &context->entries[slot::kImageLength]);
    if (status == 0)
        status = TiffSetEntryValue(kTagPhotometric, kTiffShort, 1, &photometric, &context->entries[slot::kPhotometric]);
    if (status == 0)
        status = TiffSetEntryValue(kTagStripOffsets, kTiffLong, 0, nullptr, &context->entries[slot::kStripOffsets]);
    if (status != 0) {
        InputReaderEnd(record);
        ReleaseHandleBuffer(recordHandle);
        return status;
    }
    context->formatCode = kObmFormat;
    context->samplesPerPixel = 1;
    context->readerHandles[0] = recordHandle;
    context->readers[0] = record;
    return 0;
}

uint16_t ReadRasterFormat9Row(const TiffIOContext& io, RasterFileContext* context, uint32_t row, uint32_t firstByte,
                              uint32_t byteCount, uint8_t* destination) {
    InputReaderRecord* reader = ReaderOf(context);
    if (!reader)
        return kRasterBadValue;
    const uint32_t height = TiffFirstValue(context->entries[slot::kImageLength]);
    if (row >= height)
        return kRasterRowOutOfRange;
    const uint32_t rowBytes = ObmRowBytes(TiffFirstValue(context->entries[slot::kImageWidth]));
    if (uint64_t{firstByte} + byteCount > rowBytes)
        return kRasterBadValue;
    if (byteCount == 0)
        return 0;
    const uint64_t offset = uint64_t{kObmHeaderBytes} + uint64_t{row} * rowBytes + firstByte;
    if (offset + byteCount > UINT32_MAX)
        return kRasterBadValue;
    const uint8_t* bytes = nullptr;
    if (const uint16_t status = InputReaderRead(io, reader, static_cast<uint32_t>(offset), byteCount, &bytes);
        status != 0)
        return status;
    std::memcpy(destination, bytes, byteCount);
    return 0;
}

void InstallObmReader() {
    SetRasterFormatReader(kObmFormat, &OpenRasterFormat9, &ReadRasterFormat9Row);
}

}  // namespace iw
