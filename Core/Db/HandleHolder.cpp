/*
 * Resetting to another handle frees the old one first, while resetting to the handle already held
 * must leave it alive.
 */
#include "Core/Db/HandleHolder.h"

namespace iw {

void HandleHolder::Reset(Handle handle) {
    if (handle == handle_)
        return;
    Free();
    handle_ = handle;
}

void HandleHolder::Free() {
    if (!handle_)
        return;
    if (HandleIsLocked(handle_))
        HandleUnlock(handle_);
    if (HandleIsDereferenced(handle_))
        HandleRelease(handle_);
    HandleDispose(handle_);
    handle_ = nullptr;
}

}  // namespace iw
