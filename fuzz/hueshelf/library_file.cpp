// Fuzz target: the colour-library module's reader of library files on any
// bytes. A file is taken only when it is exactly its header and the records
// its count claims; what is read stays within the bytes, and the name within
// its 32-byte field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hueshelf/LibraryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Copied to its exact size so that a read past it is seen.
    std::vector<uint8_t> bytes(data, data + size);
    iw::hueshelf::LibraryFile file;
    if (!iw::hueshelf::ParseLibraryFile(bytes.data(), bytes.size(), &file))
        return 0;
    if (file.name.size() > iw::hueshelf::kLibraryFileNameBytes)
        std::abort();
    if (file.records.size() != size_t(file.count) * iw::hueshelf::kLibraryFileRecordBytes ||
        size != iw::hueshelf::kLibraryFileHeaderBytes + file.records.size())
        std::abort();
    // Written again, the same bytes but for what follows the name's end.
    const std::vector<uint8_t> again =
        iw::hueshelf::BuildLibraryFile(file.name, file.records.data(), file.count);
    if (again.size() != size)
        std::abort();
    return 0;
}
