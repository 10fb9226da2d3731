/*
 * Passes reads, writes and size queries to the procedure held in a TiffIOContext, and supplies
 * three such procedures: for read-only memory, writable memory and a stream. In these procedures a
 * read cut short by the end of the data still succeeds, and TiffIOReadExact turns it into a
 * failure for callers that need the full count. The writable memory procedure handles writes
 * itself and lends the read-only one a view of its bytes for the rest.
 */
#include "Core/ImageLib/TiffIO.h"

#include <algorithm>
#include <vector>
#include <cstring>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"

namespace iw {

// A context without a procedure answers like a failed read. On failure got is set to 0, so an
// error status comes without a partial count.
uint16_t TiffIORead(const TiffIOContext& io, uint32_t offset, uint32_t count, void* buffer, uint32_t* got) {
    uint32_t result = 0;
    const uint16_t status = io.proc ? io.proc(kTiffIORead, io.context, offset, count, buffer, &result) : kTiffIOFailed;
    if (got)
        *got = status == 0 ? result : 0;
    return status;
}

uint16_t TiffIOReadExact(const TiffIOContext& io, uint32_t offset, uint32_t count, void* buffer) {
    // An empty read succeeds without a call, because the procedures below answer a read of no
    // bytes with kTiffIOFailed.
    if (count == 0)
        return 0;
    uint32_t got = 0;
    const uint16_t status = TiffIORead(io, offset, count, buffer, &got);
    if (status != 0)
        return status;
    return got == count ? 0 : kTiffIOFailed;
}

uint32_t TiffIOSizeOf(const TiffIOContext& io) {
    uint32_t size = 0;
    // Empty data also gives 0; ReadEntry takes 0 as unknown and then skips its check against the
    // end.
    if (!io.proc || io.proc(kTiffIOSize, io.context, 0, 0, nullptr, &size) != 0)
        return 0;
    return size;
}

uint16_t MemoryIOProc(int operation, void* context, uint32_t offset, uint32_t count, void* buffer, uint32_t* result) {
    const auto* source = static_cast<const MemoryIOSource*>(context);
    switch (operation) {
    case kTiffIORead: {
        if (offset >= source->size)
            return kTiffIOFailed;
        // offset is below size here, so the subtraction cannot wrap. With 10 bytes of data, a read
        // of 8 at offset 6 gives 4.
        const size_t n = std::min<size_t>(count, source->size - offset);
        if (n == 0)
            return kTiffIOFailed;
        std::memcpy(buffer, source->data + offset, n);
        if (result)
            *result = static_cast<uint32_t>(n);
        return 0;
    }
    case kTiffIOSize:
        if (result)
            *result = static_cast<uint32_t>(std::min<size_t>(source->size, UINT32_MAX));
        return 0;
    default:
        return kTiffIOFailed;
    }
}

uint16_t MemoryFileIOProc(int operation, void* context, uint32_t offset, uint32_t count, void* buffer,
                          uint32_t* result) {
    auto* file = static_cast<MemoryIOFile*>(context);
    if (operation == kTiffIOWrite) {
        // Subtracting instead of adding offset and count keeps large values from wrapping past the
        // test. At offset equal to size just an empty write passes.
        if (offset > file->size || count > file->size - offset)
            return kTiffIOFailed;
        if (count > 0)
            std::memcpy(file->data + offset, buffer, count);
        if (result)
            *result = count;
        return 0;
    }
    MemoryIOSource source{file->data, file->size};
    return MemoryIOProc(operation, &source, offset, count, buffer, result);
}

uint16_t StreamIOProc(int operation, void* context, uint32_t offset, uint32_t count, void* buffer, uint32_t* result) {
    auto* stream = static_cast<MStream*>(context);
    switch (operation) {
    case kTiffIORead: {
        const int32_t size = stream->GetSize();
        if (size < 0 || offset >= static_cast<uint32_t>(size))
            return kTiffIOFailed;
        uint32_t wanted = std::min<uint32_t>(count, static_cast<uint32_t>(size) - offset);
        stream->Seek(static_cast<int32_t>(offset));
        auto* out = static_cast<uint8_t*>(buffer);
        uint32_t done = 0;
        while (done < wanted) {
            // The count is passed by address and looked at again after the call; a piece of 0 or
            // less ends the loop, which could not advance otherwise.
            int32_t piece = static_cast<int32_t>(std::min<uint32_t>(wanted - done, 0xFFFF));
            stream->Read(&piece, out + done);
            if (piece <= 0)
                break;
            done += static_cast<uint32_t>(piece);
        }
        if (result)
            *result = done;
        return done == 0 ? kTiffIOFailed : 0;
    }
    case kTiffIOWrite:
        try {
            // A write past the end (a value block at an even offset) fills
            // the gap with zero bytes first.
            const int32_t size = stream->GetSize();
            if (size >= 0 && offset > static_cast<uint32_t>(size)) {
                stream->Seek(size);
                // For a stream of 101 bytes and a write at 102 this is one zero byte.
                const std::vector<uint8_t> zeros(offset - static_cast<uint32_t>(size), 0);
                int32_t gap = static_cast<int32_t>(zeros.size());
                stream->Write(&gap, zeros.data());
            }
            stream->Seek(static_cast<int32_t>(offset));
            int32_t n = static_cast<int32_t>(count);
            stream->Write(&n, buffer);
            if (result)
                *result = static_cast<uint32_t>(n);
            return 0;
        } catch (const ExceptionRec& e) {
            return static_cast<uint16_t>(e.code());
        }
    case kTiffIOSize:
        if (result)
            *result = static_cast<uint32_t>(std::max<int32_t>(stream->GetSize(), 0));
        return 0;
    default:
        Raise(err::kCancel);
    }
}

}  // namespace iw
