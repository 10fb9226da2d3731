#pragma once
// The owner of one memory handle, or of none: the temporary buffers of the
// first-generation reading (the 16-bit data whose bytes it swaps) live in
// one, so that they are freed after each use and when an error unwinds.

#include "Core/Object/Memory.h"

namespace iw {

// Whoever holds one frees the handle only through Free.
class HandleHolder {
public:
    HandleHolder() = default;
    explicit HandleHolder(Handle handle) : handle_(handle) {}
    HandleHolder(const HandleHolder&) = delete;
    HandleHolder& operator=(const HandleHolder&) = delete;
    ~HandleHolder() { Free(); }

    Handle Get() const { return handle_; }
    bool IsEmpty() const { return handle_ == nullptr; }
    // Frees the handle held before and takes this one.
    void Reset(Handle handle);

    // Ends a lock and a dereference the handle reports, disposes of it and
    // empties the holder; an empty holder is left alone, so a second call
    // frees nothing.
    void Free();

private:
    Handle handle_ = nullptr;
};

}  // namespace iw
