#pragma once
// Helpers of the container tests, independent of the program's own reader:
// a big-endian byte builder for expected files, and a table reader that
// walks the header and the class and object table of a native container
// from its bytes (and inflates a compressed object area with zlib itself).
// Header-only, so that only the test programs that include it need zlib.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace iw::testing {

// Appends big-endian numbers, texts and raw bytes.
class Bytes {
public:
    Bytes& U8(uint32_t v) {
        data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& U16(uint32_t v) { return U8(v >> 8).U8(v); }
    Bytes& U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
    // The characters and a NUL.
    Bytes& Text(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        return U8(0);
    }
    // The characters alone.
    Bytes& Raw(const std::string& s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& Raw(const std::vector<uint8_t>& b) {
        data.insert(data.end(), b.begin(), b.end());
        return *this;
    }
    size_t Size() const { return data.size(); }

    std::vector<uint8_t> data;
};

struct ContainerTable {
    struct ClassEntry {
        uint16_t id = 0;
        uint16_t parent = 0;
        std::string name;
        std::string fieldSignature;
        bool hasElems = false;
        std::string elemSignature;
    };
    std::string magic;
    int version = 0;
    uint32_t tableOffset = 0;
    uint16_t highestId = 0;
    std::vector<ClassEntry> classes;
    std::vector<uint16_t> objectClassIds;
    std::string filterName;
    uint32_t endMark = 0;
    size_t tableEnd = 0;  // offset of the first byte after the end mark
    // The object area as the records were written (inflated when the table
    // names FlateDecode).
    std::vector<uint8_t> records;

    const ClassEntry* Find(uint16_t id) const {
        for (const ClassEntry& c : classes)
            if (c.id == id)
                return &c;
        return nullptr;
    }
};

// Walks a container from its bytes; throws std::runtime_error on anything
// that does not follow the layout.
inline ContainerTable ReadContainerTable(const std::vector<uint8_t>& file, size_t start = 0) {
    size_t at = start;
    const auto need = [&](size_t n) {
        if (at + n > file.size())
            throw std::runtime_error("container ends early");
    };
    const auto u8 = [&]() -> uint32_t {
        need(1);
        return file[at++];
    };
    const auto u16 = [&]() -> uint32_t { return (u8() << 8) | u8(); };
    const auto u32 = [&]() -> uint32_t { return (u16() << 16) | u16(); };
    const auto text = [&]() {
        std::string s;
        for (uint32_t c = u8(); c != 0; c = u8())
            s.push_back(static_cast<char>(c));
        return s;
    };

    ContainerTable t;
    need(8);
    t.magic.assign(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 4));
    for (int i = 0; i < 4; ++i)
        if (file[at + 4 + static_cast<size_t>(i)] != static_cast<uint8_t>(~file[at + static_cast<size_t>(i)]))
            throw std::runtime_error("complement does not match");
    if (t.magic.substr(0, 3) != "KVX" || t.magic[3] < '1' || t.magic[3] > '5')
        throw std::runtime_error("not a container magic");
    t.version = t.magic[3] - '0';
    at += 8;
    t.tableOffset = u32();
    at = start + t.tableOffset;
    const uint32_t classCount = u16();
    t.highestId = static_cast<uint16_t>(u16());
    for (uint32_t i = 0; i < classCount; ++i) {
        ContainerTable::ClassEntry c;
        c.id = static_cast<uint16_t>(u16());
        if (t.version <= 3)
            c.parent = static_cast<uint16_t>(u16());
        c.name = text();
        if (t.version <= 3) {
            c.fieldSignature = text();
            c.hasElems = u8() != 0;
            if (c.hasElems)
                c.elemSignature = text();
        }
        t.classes.push_back(c);
    }
    const uint32_t objectCount = u32();
    for (uint32_t i = 0; i < objectCount; ++i)
        t.objectClassIds.push_back(static_cast<uint16_t>(u16()));
    if (t.version >= 4)
        t.filterName = text();
    t.endMark = u32();
    t.tableEnd = at - start;

    const auto areaBegin = file.begin() + static_cast<long>(start + 12);
    const auto areaEnd = file.begin() + static_cast<long>(start + t.tableOffset);
    std::vector<uint8_t> area(areaBegin, areaEnd);
    if (t.filterName.empty()) {
        t.records = std::move(area);
    } else if (t.filterName == "FlateDecode") {
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK)
            throw std::runtime_error("zlib");
        zs.next_in = area.data();
        zs.avail_in = static_cast<uInt>(area.size());
        uint8_t chunk[4096];
        int status = Z_OK;
        while (status == Z_OK) {
            zs.next_out = chunk;
            zs.avail_out = sizeof chunk;
            status = inflate(&zs, Z_NO_FLUSH);
            t.records.insert(t.records.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
        }
        const bool clean = status == Z_STREAM_END && zs.avail_in == 0;
        inflateEnd(&zs);
        if (!clean)
            throw std::runtime_error("object area is not one complete zlib stream");
    } else {
        throw std::runtime_error("unknown filter " + t.filterName);
    }
    return t;
}

}  // namespace iw::testing
