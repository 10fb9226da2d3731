/*
 * Cuts a metafile's bytes into records and reads little-endian fields out of them. The records
 * point into the caller's buffer and own nothing, so that buffer has to outlive the Metafile. Each
 * field read asks Has first and leaves *out untouched when it fails; the signed and float reads go
 * through the unsigned read of the same width.
 */
#include "import/emf/EmfRecords.h"

#include <cstring>

namespace iw::emf {

namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

bool Record::U32(size_t offset, uint32_t* out) const {
    if (!Has(offset, 4))
        return false;
    *out = Le32(bytes + offset);
    return true;
}

bool Record::I32(size_t offset, int32_t* out) const {
    uint32_t v = 0;
    if (!U32(offset, &v))
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool Record::U16(size_t offset, uint16_t* out) const {
    if (!Has(offset, 2))
        return false;
    *out = static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
    return true;
}

bool Record::I16(size_t offset, int16_t* out) const {
    uint16_t v = 0;
    if (!U16(offset, &v))
        return false;
    *out = static_cast<int16_t>(v);
    return true;
}

bool Record::F32(size_t offset, float* out) const {
    uint32_t v = 0;
    if (!U32(offset, &v))
        return false;
    std::memcpy(out, &v, sizeof v);
    return true;
}

bool LooksLikeMetafile(const uint8_t* bytes, size_t length) {
    return bytes && length >= kMinHeaderSize && Le32(bytes) == kHeaderType && Le32(bytes + 40) == kSignature;
}

bool ParseMetafile(const uint8_t* bytes, size_t length, Metafile* out) {
    *out = Metafile{};
    if (!LooksLikeMetafile(bytes, length))
        return false;
    const uint32_t headerSize = Le32(bytes + 4);
    // The loop below makes the same tests on the first record, so a true result means records[0]
    // is the header.
    if (headerSize < kMinHeaderSize || headerSize > length || headerSize % 4 != 0)
        return false;
    out->handleCount = static_cast<uint16_t>(bytes[56] | bytes[57] << 8);
    size_t at = 0;
    while (at < length) {
        if (length - at < 8) {
            out->truncated = true;
            break;
        }
        Record r;
        r.type = Le32(bytes + at);
        r.size = Le32(bytes + at + 4);
        r.bytes = bytes + at;
        // A size of at least 8 keeps the loop moving forward. Comparing with length - at cannot
        // wrap, as at + r.size could.
        if (r.size < 8 || r.size % 4 != 0 || r.size > length - at) {
            out->truncated = true;
            break;
        }
        out->records.push_back(r);
        at += r.size;
        if (r.type == kEndOfFileType)
            break;
    }
    return true;
}

}  // namespace iw::emf
