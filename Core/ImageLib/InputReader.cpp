/*
 * Serves small reads of a stream out of one buffered block. InputReaderStart sizes and allocates
 * the block, InputReaderRead hands out pointers into it and refills it when needed, and
 * InputReaderEnd releases it. A returned pointer holds only until the next refill or the end of
 * the reader.
 */
#include "Core/ImageLib/InputReader.h"

#include <algorithm>
#include <cstdint>

#include "Core/Geometry/PlaneGeometry.h"

namespace iw {

uint16_t InputReaderStart(InputReaderRecord* record, uint32_t rowsPerBlock, uint32_t rowBytes) {
    InputReaderEnd(record);
    if (rowBytes == 0 || rowsPerBlock == 0)
        return kRasterBadValue;
    const uint64_t rounded = (uint64_t{rowBytes} + kInputReaderRowAlign - 1) / kInputReaderRowAlign * kInputReaderRowAlign;
    uint64_t rows = rowsPerBlock;
    // Rows of 4000 bytes round to 4096; 16 of them are 65536 bytes, too many, so the block holds 2
    // rows, 8192 bytes.
    if (rows * rounded > kInputReaderLargeBlock)
        rows = 2;
    if (rows * rounded > kInputReaderMaxBlock)
        return kRasterBadValue;
    void* pointer = nullptr;
    const uint16_t status = AllocHandleBuffer(static_cast<size_t>(rows * rounded), &record->buffer, &pointer);
    if (status != 0)
        return status;
    record->blockRows = static_cast<uint32_t>(rows);
    record->rowBytes = static_cast<uint32_t>(rounded);
    record->blockBytes = static_cast<uint32_t>(rows * rounded);
    record->blockStart = 0;
    record->blockFilled = 0;
    return 0;
}

uint16_t InputReaderRead(const TiffIOContext& io, InputReaderRecord* record, uint32_t offset, uint32_t count,
                         const uint8_t** bytes) {
    *bytes = nullptr;
    if (!record->buffer || count > record->blockBytes || uint64_t{offset} + count > UINT32_MAX)
        return kRasterBadValue;
    auto* block = static_cast<uint8_t*>(HandleDeref(record->buffer));
    if (!block)
        return kRasterBadValue;
    if (count == 0) {
        *bytes = block;
        return 0;
    }
    const uint64_t end = uint64_t{offset} + count;
    if (record->blockFilled == 0 || offset < record->blockStart ||
        end > uint64_t{record->blockStart} + record->blockFilled) {
        // Refill from the offset with as much as the file still holds.
        uint32_t got = 0;
        // Emptied before the stream writes into the block, so a failed read cannot leave old
        // bounds over new bytes.
        record->blockFilled = 0;
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(record->blockBytes, UINT32_MAX - uint64_t{offset}));
        const uint16_t status = TiffIORead(io, offset, want, block, &got);
        // A failing status is passed over when the requested bytes arrived all the same; only the
        // read-ahead is short then.
        if (status != 0 && got < count)
            return status;
        if (got < count)
            return kTiffIOFailed;
        record->blockStart = offset;
        record->blockFilled = std::min(got, want);
    }
    *bytes = block + (offset - record->blockStart);
    return 0;
}

void InputReaderEnd(InputReaderRecord* record) {
    // The reset below drops the released handle.
    if (record->buffer)
        ReleaseHandleBuffer(record->buffer);
    *record = InputReaderRecord{};
}

}  // namespace iw
