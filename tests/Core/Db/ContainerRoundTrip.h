#pragma once
// Writes a root object into a native container of the given generation
// ("KVX3", "KVX5" ...) in memory and reads it back with the reader the
// container's magic selects.

#include <cstdint>
#include <vector>

#include "Core/Db/KVXFilers.h"
#include "Core/Object/StreamTestSupport.h"

namespace iw::test {

inline OPtr<Object> ContainerRoundTrip(Object* root, const char* magic) {
    CPtr<Filer> filer = magic[3] >= '5' ? static_cast<Filer*>(new KVX5Filer())
                        : magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer())
                        : magic[3] == '3' ? static_cast<Filer*>(new KVX3Filer())
                                          : new KVX1Filer();
    filer->SetMagic(magic);
    OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
    filer->Write(root, out.get());
    OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(out->bytes);
    CPtr<Filer> reader = ReadWithKVXFiler(in.get());
    return reader->Read(in.get());
}

// The bytes of a "KVX5" container of root, compressed at the given level
// (0: plain).
inline std::vector<uint8_t> SaveKVX5(Object* root, int32_t level) {
    SetSharedFlateLevel(level);
    CPtr<Filer> filer = new KVX5Filer();
    filer->SetMagic("KVX5");
    OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
    filer->Write(root, stream.get());
    return stream->bytes;
}

// The root read from container bytes by the reader their magic selects.
inline OPtr<Object> OpenContainer(const std::vector<uint8_t>& bytes) {
    OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream(bytes);
    CPtr<Filer> filer = ReadWithKVXFiler(stream.get());
    return filer->Read(stream.get());
}

}  // namespace iw::test
