/*
 * Converts between the bytes of a library file and a LibraryFile. Parsing makes every check before
 * it writes to the caller's struct, and building fills the same fields into a zeroed buffer, so
 * what is built from accepted arguments parses back with the same records.
 */
#include "hueshelf/LibraryFile.h"

#include <algorithm>
#include <cstring>

namespace iw::hueshelf {

namespace {

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void PutWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

bool ParseLibraryFile(const uint8_t* data, size_t size, LibraryFile* out) {
    if (!data || !out || size < kLibraryFileHeaderBytes)
        return false;
    if (std::memcmp(data, kLibraryFileMagic, sizeof kLibraryFileMagic) != 0 || Word(data + 4) != kLibraryFileVersion)
        return false;
    const size_t count = Word(data + 6);
    // The size must match exactly: 2 colours need 220 bytes, and 219 or 221 are refused. The count
    // is at most 65535, so the product stays below six million and cannot overflow.
    if (size != kLibraryFileHeaderBytes + count * kLibraryFileRecordBytes)
        return false;
    const auto* name = reinterpret_cast<const char*>(data + kLibraryFileNameOffset);
    size_t length = 0;
    while (length < kLibraryFileNameBytes && name[length] != 0)
        ++length;
    out->name.assign(name, length);
    out->count = static_cast<int32_t>(count);
    out->records.assign(data + kLibraryFileHeaderBytes, data + size);
    return true;
}

std::vector<uint8_t> BuildLibraryFile(const std::string& name, const uint8_t* records, int32_t count) {
    // Once past this check the count fits the 16-bit field, and the cast below loses nothing.
    if (count < 0 || static_cast<size_t>(count) > kLibraryFileMaxColors || (count > 0 && !records))
        return {};
    std::vector<uint8_t> bytes(kLibraryFileHeaderBytes + static_cast<size_t>(count) * kLibraryFileRecordBytes, 0);
    std::memcpy(bytes.data(), kLibraryFileMagic, sizeof kLibraryFileMagic);
    PutWord(bytes.data() + 4, kLibraryFileVersion);
    PutWord(bytes.data() + 6, static_cast<uint16_t>(count));
    // The buffer starts zeroed, so a name shorter than the field is terminated without further
    // work.
    std::memcpy(bytes.data() + kLibraryFileNameOffset, name.data(), std::min(name.size(), kLibraryFileNameBytes));
    if (count > 0)
        std::memcpy(bytes.data() + kLibraryFileHeaderBytes, records,
                    static_cast<size_t>(count) * kLibraryFileRecordBytes);
    return bytes;
}

}  // namespace iw::hueshelf
