/*
 * Pairs allocation with locking, so a caller gets both handle and address or an error status with
 * both null.
 */
#include "Core/ImageLib/PlaneGeometry.h"

namespace iw {

uint16_t AllocHandleBuffer(size_t size, Handle* handle, void** pointer) {
    *handle = nullptr;
    *pointer = nullptr;
    Handle block = HandleNew(size, true);
    if (!block)
        return kBufferNoMemory;
    void* data = HandleLock(block);
    // A null address is accepted for size 0, so success can come with a null pointer.
    if (!data && size != 0) {
        HandleDispose(block);
        return kBufferLockFailed;
    }
    *handle = block;
    *pointer = data;
    return 0;
}

void ReleaseHandleBuffer(Handle handle) {
    if (!handle)
        return;
    HandleUnlock(handle);
    HandleDispose(handle);
}

}  // namespace iw
