/*
 * Builds TIFF, BMP and PNG files in memory, byte by byte, from descriptions the caller fills in.
 * The TIFF and BMP writers size a zeroed buffer first and store fields at computed offsets; TIFF
 * values too long for their entry are appended and pointed to. The PNG writer instead appends
 * chunk after chunk, with the image data in an uncompressed zlib stream. Many header fields are
 * written as given, without a check against the pixel data.
 */
#include "support/ImageFiles.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Core/Object/ByteOrder.h"

namespace iw::test {

// A TIFF file written from the layout: header, one directory, then the
// values that do not fit their entries.
std::vector<uint8_t> MakeTiff(std::vector<Field> fields, bool big) {
    auto put16 = [big](uint8_t* p, uint32_t v) { big ? StoreBE16(p, uint16_t(v)) : StoreLE16(p, uint16_t(v)); };
    auto put32 = [big](uint8_t* p, uint32_t v) { big ? StoreBE32(p, v) : StoreLE32(p, v); };
    // Bytes per element by TIFF type: SHORT 2, LONG 4, RATIONAL 8 (two LONGs); other types are
    // written as single bytes.
    auto size = [](uint16_t type) -> uint32_t { return type == 3 ? 2 : type == 4 ? 4 : type == 5 ? 8 : 1; };
    // Header, entry count, 12 bytes an entry and the link to the next directory, which stays zero
    // for none. Two fields give 8 + 2 + 24 + 4 = 38 bytes.
    std::vector<uint8_t> file(8 + 2 + 12 * fields.size() + 4, 0);
    file[0] = file[1] = big ? 'M' : 'I';
    put16(&file[2], 42);
    put32(&file[4], 8);
    put16(&file[8], static_cast<uint32_t>(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        // A RATIONAL lists numerator and denominator as two values, so {72, 1} counts as one
        // element of 8 bytes. The values must come in pairs, because the buffer is sized from this
        // count.
        const uint32_t count = f.type == 5 ? static_cast<uint32_t>(f.values.size() / 2) : static_cast<uint32_t>(f.values.size());
        std::vector<uint8_t> bytes(count * size(f.type));
        for (size_t v = 0; v < f.values.size(); ++v) {
            if (f.type == 3)
                put16(&bytes[2 * v], f.values[v]);
            else if (f.type == 4 || f.type == 5)
                put32(&bytes[4 * v], f.values[v]);
            else
                bytes[v] = static_cast<uint8_t>(f.values[v]);
        }
        // Valid only until the insert below, which may move the buffer; each round takes it
        // afresh.
        uint8_t* entry = &file[10 + 12 * i];
        put16(entry, f.tag);
        put16(entry + 2, f.type);
        put32(entry + 4, count);
        // Up to four bytes sit in the entry itself, from its first byte on. Three SHORTs need six,
        // so they go to the end of the file and the entry holds their offset.
        if (bytes.size() <= 4) {
            std::memcpy(entry + 8, bytes.data(), bytes.size());
        } else {
            const auto offset = static_cast<uint32_t>(file.size());
            put32(&file[10 + 12 * i + 8], offset);
            file.insert(file.end(), bytes.begin(), bytes.end());
        }
    }
    return file;
}

// Lays the directories back to back behind the header, so that every directory's offset is known
// before a value is written; the long values follow them all. The next-directory links stay zero,
// so later directories are not chained to the first but reached through offsets in its entries.
std::vector<uint8_t> MakeTiffDirectories(const std::vector<std::vector<Field>>& directories, bool big) {
    auto put16 = [big](uint8_t* p, uint32_t v) { big ? StoreBE16(p, uint16_t(v)) : StoreLE16(p, uint16_t(v)); };
    auto put32 = [big](uint8_t* p, uint32_t v) { big ? StoreBE32(p, v) : StoreLE32(p, v); };
    auto size = [](uint16_t type) -> uint32_t { return type == 3 ? 2 : type == 4 ? 4 : type == 5 ? 8 : 1; };
    std::vector<uint32_t> at;
    uint32_t end = 8;
    for (const auto& fields : directories) {
        at.push_back(end);
        // With three entries the first directory takes 2 + 36 + 4 = 42 bytes from offset 8, and
        // the second starts at 50.
        end += static_cast<uint32_t>(2 + 12 * fields.size() + 4);
    }
    std::vector<uint8_t> file(end, 0);
    file[0] = file[1] = big ? 'M' : 'I';
    put16(&file[2], 42);
    put32(&file[4], 8);
    for (size_t d = 0; d < directories.size(); ++d) {
        const auto& fields = directories[d];
        put16(&file[at[d]], static_cast<uint32_t>(fields.size()));
        for (size_t i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            const uint32_t count =
                f.type == 5 ? static_cast<uint32_t>(f.values.size() / 2) : static_cast<uint32_t>(f.values.size());
            std::vector<uint8_t> bytes(count * size(f.type));
            for (size_t v = 0; v < f.values.size(); ++v) {
                // In tag 330 (SubIFDs) a value below the number of directories is an index and
                // becomes that directory's offset; a larger one is written unchanged.
                const uint32_t value = f.tag == 330 && f.values[v] < at.size() ? at[f.values[v]] : f.values[v];
                if (f.type == 3)
                    put16(&bytes[2 * v], value);
                else if (f.type == 4 || f.type == 5)
                    put32(&bytes[4 * v], value);
                else
                    bytes[v] = static_cast<uint8_t>(value);
            }
            const size_t entry = at[d] + 2 + 12 * i;
            put16(&file[entry], f.tag);
            put16(&file[entry + 2], f.type);
            put32(&file[entry + 4], count);
            if (bytes.size() <= 4) {
                std::memcpy(&file[entry + 8], bytes.data(), bytes.size());
            } else {
                put32(&file[entry + 8], static_cast<uint32_t>(file.size()));
                file.insert(file.end(), bytes.begin(), bytes.end());
            }
        }
    }
    return file;
}

// The parts follow in this order: 14-byte file header, info header, masks that have no place in
// it, palette, rows, profile. Rows are stored in the order given, so with a positive height the
// first one is the bottom of the picture.
std::vector<uint8_t> MakeBmp(const BmpSpec& spec) {
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, and 151 / 32 * 4 gives 16
    // bytes.
    const uint32_t rowLength = (static_cast<uint32_t>(spec.width) * spec.bits + 31) / 32 * 4;
    // A negative height marks a top-down image; the header keeps the sign, the row count does not.
    const uint32_t rows = static_cast<uint32_t>(spec.height < 0 ? -spec.height : spec.height);
    const uint32_t headerSize = spec.coreHeader ? 12 : spec.infoHeaderSize;
    // A header shorter than 52 bytes has no mask fields, so the masks come between it and the
    // palette and push the pixels back.
    const bool masksAfter = !spec.coreHeader && headerSize < 52 && !spec.masks.empty();
    const uint32_t maskBytes = masksAfter ? 4 * static_cast<uint32_t>(spec.masks.size()) : 0;
    const uint32_t offset = 14 + headerSize + maskBytes + static_cast<uint32_t>(spec.palette.size());
    std::vector<uint8_t> file(offset + rowLength * rows, 0);
    // Appended before the file size is stored below, so that the size includes the profile.
    file.insert(file.end(), spec.profile.begin(), spec.profile.end());
    file[0] = 'B';
    file[1] = 'M';
    StoreLE32(&file[2], static_cast<uint32_t>(file.size()));
    StoreLE32(&file[10], offset);
    if (spec.coreHeader) {
        StoreLE32(&file[14], 12);
        StoreLE16(&file[18], static_cast<uint16_t>(spec.width));
        StoreLE16(&file[20], static_cast<uint16_t>(spec.height));
        StoreLE16(&file[22], spec.planes);
        StoreLE16(&file[24], spec.bits);
    } else {
        StoreLE32(&file[14], headerSize);
        StoreLE32(&file[18], static_cast<uint32_t>(spec.width));
        StoreLE32(&file[22], static_cast<uint32_t>(spec.height));
        StoreLE16(&file[26], spec.planes);
        StoreLE16(&file[28], spec.bits);
        StoreLE32(&file[30], spec.compression);
        StoreLE32(&file[34], rowLength * rows);
        StoreLE32(&file[38], static_cast<uint32_t>(spec.pixelsPerMetreX));
        StoreLE32(&file[42], static_cast<uint32_t>(spec.pixelsPerMetreY));
        StoreLE32(&file[46], spec.colorsUsed);
        StoreLE32(&file[50], spec.colorsImportant);
        // Red, green, blue and alpha masks for 32-bit pixels. They are written before spec.masks,
        // which replaces as many of them as it holds.
        if (headerSize >= 108) {
            StoreLE32(&file[54], 0x00FF0000);
            StoreLE32(&file[58], 0x0000FF00);
            StoreLE32(&file[62], 0x000000FF);
            StoreLE32(&file[66], 0xFF000000);
            StoreLE32(&file[70], spec.colorSpace);
        }
        if (headerSize >= 124) {
            StoreLE32(&file[122], 4);  // the intent for images
            // The profile's offset counts from the info header, not from the start of the file,
            // hence the 14 taken off. A 124-byte header and 16 bytes of rows, without masks or
            // palette, give 138 + 16 - 14 = 140.
            const uint32_t profileAt = offset + rowLength * rows - 14;
            StoreLE32(&file[126], spec.profileOffset ? spec.profileOffset : spec.profile.empty() ? 0 : profileAt);
            StoreLE32(&file[130], static_cast<uint32_t>(spec.profile.size()));
        }
    }
    if (!spec.coreHeader && !spec.masks.empty()) {
        const uint32_t at = masksAfter ? 14 + headerSize : 54;
        // Masks inside the header start at its byte 40, and its size limits them: 52 bytes have
        // room for three, 56 for four.
        const size_t room = masksAfter ? spec.masks.size() : std::min<size_t>(spec.masks.size(), (headerSize - 40) / 4);
        for (size_t i = 0; i < room; ++i)
            StoreLE32(&file[at + 4 * i], spec.masks[i]);
    }
    std::copy(spec.palette.begin(), spec.palette.end(), file.begin() + (offset - spec.palette.size()));
    // Rows beyond the height are dropped and long ones cut at the padded length; whatever is not
    // supplied stays zero.
    for (size_t r = 0; r < spec.rows.size() && r < rows; ++r)
        std::copy_n(spec.rows[r].begin(), std::min<size_t>(spec.rows[r].size(), rowLength),
                    file.begin() + offset + r * rowLength);
    return file;
}

namespace {

// The CRC-32 that PNG uses, with its table built on the first call. An earlier result passed as
// crc continues the sum, since the inversion at the start undoes the one at the end.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data; body joins the two
// for that. An empty chunk such as IEND still gets a checksum over its type.
void Chunk(std::vector<uint8_t>& file, const char type[5], const std::vector<uint8_t>& data) {
    uint8_t length[4];
    StoreBE32(length, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), length, length + 4);
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    file.insert(file.end(), body.begin(), body.end());
    uint8_t crc[4];
    StoreBE32(crc, Crc32(body.data(), body.size()));
    file.insert(file.end(), crc, crc + 4);
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
    // The zlib header: deflate with a 32K window, and a second byte that makes the pair a multiple
    // of 31.
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t at = 0;
    // A stored block holds at most 65535 bytes, so 70000 bytes make blocks of 65535 and 4465. The
    // test at the end lets empty input still produce the final block a stream needs.
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        // Bit 0 marks the last block and the zero type bits mean stored. The length and its
        // complement follow, low byte first.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 over the uncompressed bytes; unlike the block lengths it is stored high byte first.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    uint8_t adler[4];
    StoreBE32(adler, (b << 16) | a);
    out.insert(out.end(), adler, adler + 4);
    return out;
}

// Samples per pixel by PNG colour type; grey and palette images fall to the default of one.
int Channels(int colorType) {
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// The bits of pixel x of a packed row.
uint32_t PixelBits(const std::vector<uint8_t>& row, uint32_t x, uint32_t bitsPerPixel) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < bitsPerPixel; ++i) {
        // Bits count from the high end of a byte: at 2 bits a pixel, pixel 1 of 0x1B (00 01 10 11)
        // is bits 2 and 3 and gives 1.
        const uint64_t bit = uint64_t{x} * bitsPerPixel + i;
        value = (value << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return value;
}

// The reverse of PixelBits. It only sets bits and never clears them, so the row must start out
// zeroed.
void PutPixelBits(std::vector<uint8_t>& row, uint32_t x, uint32_t bitsPerPixel, uint32_t value) {
    for (uint32_t i = 0; i < bitsPerPixel; ++i) {
        const uint64_t bit = uint64_t{x} * bitsPerPixel + i;
        if ((value >> (bitsPerPixel - 1 - i)) & 1)
            row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | (0x80 >> (bit % 8)));
    }
}

}  // namespace

// Rows come packed and without filter bytes. A plain image writes them as they are, however many
// there are; an interlaced one looks them up by y and needs spec.height rows of full width.
std::vector<uint8_t> MakePng(const PngSpec& spec) {
    const uint32_t bitsPerPixel = static_cast<uint32_t>(spec.bitDepth * Channels(spec.colorType));
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header(13);
    StoreBE32(&header[0], spec.width);
    StoreBE32(&header[4], spec.height);
    header[8] = static_cast<uint8_t>(spec.bitDepth);
    header[9] = static_cast<uint8_t>(spec.colorType);
    // Bytes 10 and 11, the compression and filter methods, stay at zero, the one value PNG defines
    // for each.
    header[12] = spec.interlaced ? 1 : 0;
    Chunk(file, "IHDR", header);
    if (spec.pixelsPerMetre) {
        std::vector<uint8_t> phys(9);
        StoreBE32(&phys[0], spec.pixelsPerMetre);
        StoreBE32(&phys[4], spec.pixelsPerMetre);
        // Unit 1 says that the densities are per metre.
        phys[8] = 1;
        Chunk(file, "pHYs", phys);
    }
    if (!spec.palette.empty())
        Chunk(file, "PLTE", spec.palette);
    if (spec.background) {
        std::vector<uint8_t> bkgd;
        const int count = spec.colorType & 2 ? 3 : 1;
        for (int i = 0; i < count; ++i) {
            bkgd.push_back(static_cast<uint8_t>(spec.backgroundGray >> 8));
            bkgd.push_back(static_cast<uint8_t>(spec.backgroundGray));
        }
        Chunk(file, "bKGD", bkgd);
    }
    if (spec.headerOnly) {
        // Announces 65536 bytes of image data and ends there, with no data, checksum or IEND, for
        // readers that stop at the first IDAT.
        const uint8_t idat[8] = {0, 1, 0, 0, 'I', 'D', 'A', 'T'};
        file.insert(file.end(), idat, idat + 8);
        return file;
    }
    // Rows with filter type 0; an interlaced image in its seven passes.
    std::vector<uint8_t> raw;
    auto addRow = [&](const std::vector<uint8_t>& row) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    };
    if (!spec.interlaced) {
        for (const auto& row : spec.rows)
            addRow(row);
    } else {
        // Each pass is first column, first row, column step, row step.
        const uint32_t passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                       {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& p : passes) {
            for (uint32_t y = p[1]; y < spec.height; y += p[3]) {
                std::vector<uint8_t> row;
                uint32_t n = 0;
                for (uint32_t x = p[0]; x < spec.width; x += p[2])
                    ++n;
                // A pass without columns contributes nothing, not even filter bytes. An image 4
                // pixels wide has no pixels in the second pass, which starts at column 4.
                if (n == 0)
                    continue;
                row.assign((uint64_t{n} * bitsPerPixel + 7) / 8, 0);
                uint32_t i = 0;
                for (uint32_t x = p[0]; x < spec.width; x += p[2])
                    PutPixelBits(row, i++, bitsPerPixel, PixelBits(spec.rows[y], x, bitsPerPixel));
                addRow(row);
            }
        }
    }
    Chunk(file, "IDAT", StoredZlib(raw));
    Chunk(file, "IEND", {});
    return file;
}

// The second row is the first one reversed. Size and bit depth are left at the defaults of
// PngSpec.
std::vector<uint8_t> GreyPng() {
    PngSpec layout;
    layout.colorType = 0;
    // About 144 dpi: 5669 * 0.0254 = 143.99.
    layout.pixelsPerMetre = 5669;
    layout.rows = {{0, 64, 128, 255}, {255, 128, 64, 0}};
    return MakePng(layout);
}

}  // namespace iw::test
