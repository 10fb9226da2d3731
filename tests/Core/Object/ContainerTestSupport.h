#pragma once
// Container round trips of the tests: a whole container written with a
// plain filer of a generation, and read back.

#include <cstdint>
#include <vector>

#include "Core/Object/Filer.h"
#include "StreamTestSupport.h"

namespace iw::testing {

// The container of root, written by a filer set up for magic.
inline std::vector<uint8_t> WriteContainer(const char* magic, Object* root) {
    CPtr<Filer> filer = new Filer();
    filer->SetMagic(magic);
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    filer->Write(root, stream.get());
    return stream->bytes;
}

// The root read back from bytes by a filer set up for magic.
inline OPtr<Object> ReadContainer(const char* magic, const std::vector<uint8_t>& bytes) {
    CPtr<Filer> filer = new Filer();
    filer->SetMagic(magic);
    OPtr<MemoryTestStream> stream = new MemoryTestStream(bytes);
    return filer->Read(stream.get());
}

}  // namespace iw::testing
