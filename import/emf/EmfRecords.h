#pragma once
// The records of an enhanced metafile, in file order: the header first, then
// each record's type, size and bytes. Every record lies wholly inside the
// file; field reads past a record's own size answer false, so a handler
// never reads bytes its record does not hold.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace iw::emf {

// "EMF " read as a little-endian 32-bit value at offset 40 of the header.
inline constexpr uint32_t kSignature = 0x464D4520;
inline constexpr uint32_t kHeaderType = 1, kEndOfFileType = 14;
// The smallest header the format defines.
inline constexpr uint32_t kMinHeaderSize = 88;

struct Record {
    uint32_t type = 0;
    uint32_t size = 0;
    const uint8_t* bytes = nullptr;  // the record from its type field on

    bool Has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
    bool U32(size_t offset, uint32_t* out) const;
    bool I32(size_t offset, int32_t* out) const;
    bool U16(size_t offset, uint16_t* out) const;
    bool I16(size_t offset, int16_t* out) const;
    bool F32(size_t offset, float* out) const;
};

struct Metafile {
    std::vector<Record> records;  // the header is records[0]
    uint16_t handleCount = 0;
    // A record ran past the end of the file: the records before it are kept.
    bool truncated = false;
};

// Splits the bytes into records. False when they do not begin with an
// enhanced-metafile header (type 1, the signature, a size inside the
// file). Records end at the end-of-file record, at the end of the bytes,
// or at a record whose size is below 8, not a multiple of 4 or beyond the
// bytes left (truncated).
bool ParseMetafile(const uint8_t* bytes, size_t length, Metafile* out);

// Whether the bytes start like an enhanced metafile (the header record's
// type and the signature at offset 40).
bool LooksLikeMetafile(const uint8_t* bytes, size_t length);

}  // namespace iw::emf
