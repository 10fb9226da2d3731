#pragma once
// The bytes a writer puts on a stream: a memory stream handed to write, its
// contents returned.
#include <cstring>
#include <functional>
#include <string>

#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"

namespace iw::test {

inline std::string Written(const std::function<void(MStream*)>& write) {
    OPtr<PCStream> stream(NewPCStream(nullptr));
    stream->Open(1);
    write(stream.get());
    std::string bytes;
    if (Handle block = stream->GetHandle()) {
        bytes.assign(static_cast<const char*>(HandleDeref(block)), static_cast<size_t>(stream->GetSize()));
        stream->Close();
        HandleDispose(block);
    }
    return bytes;
}

}  // namespace iw::test
