/*
 * Builds BMP and PNG files in memory from a description of their fields and rows. The BMP is laid
 * out byte by byte and takes header values as given, while the PNG is encoded by libpng, whose
 * output is collected in a vector through a write callback. The two builders share no state, and a
 * libpng error reaches the caller as an exception.
 */
#include "ImageFiles.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

#include "Core/Object/ByteOrder.h"

namespace iw::test {

std::vector<uint8_t> MakeBmp(const BmpSpec& spec) {
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 * 4 gives
    // 12 bytes.
    const uint32_t rowLength = (static_cast<uint32_t>(spec.width) * spec.bits + 31) / 32 * 4;
    // A negative height, BMP's mark for top-down rows, counts by its size here but is stored with
    // its sign below.
    const uint32_t rows = static_cast<uint32_t>(spec.height < 0 ? -spec.height : spec.height);
    // 54 is the 14-byte file header plus the 40-byte info header.
    const uint32_t offset = 54 + static_cast<uint32_t>(spec.palette.size());
    std::vector<uint8_t> file(offset + rowLength * rows, 0);
    file[0] = 'B';
    file[1] = 'M';
    StoreLE32(&file[2], static_cast<uint32_t>(file.size()));
    StoreLE32(&file[10], offset);
    StoreLE32(&file[14], 40);
    StoreLE32(&file[18], static_cast<uint32_t>(spec.width));
    StoreLE32(&file[22], static_cast<uint32_t>(spec.height));
    StoreLE16(&file[26], spec.planes);
    StoreLE16(&file[28], spec.bits);
    StoreLE32(&file[30], spec.compression);
    StoreLE32(&file[34], rowLength * rows);
    StoreLE32(&file[38], static_cast<uint32_t>(spec.pixelsPerMetreX));
    StoreLE32(&file[42], static_cast<uint32_t>(spec.pixelsPerMetreY));
    std::copy(spec.palette.begin(), spec.palette.end(), file.begin() + 54);
    // Rows go in file order, without flipping. Missing ones stay zero and surplus ones are
    // ignored; each must fit in rowLength.
    for (size_t r = 0; r < spec.rows.size() && r < rows; ++r)
        std::copy(spec.rows[r].begin(), spec.rows[r].end(), file.begin() + offset + r * rowLength);
    return file;
}

namespace {

// Called repeatedly, as libpng hands over the file in pieces; the vector is the pointer given to
// png_set_write_fn.
void WriteToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void Flush(png_structp) {}

}  // namespace

std::vector<uint8_t> MakePng(const PngSpec& spec) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rowPointers;
    for (const auto& row : spec.rows)
        rowPointers.push_back(const_cast<png_bytep>(row.data()));
    // With no error function set, libpng jumps back here on an error, and the exception starts
    // from this frame instead of passing through C code.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test image");
    }
    png_set_write_fn(png, &out, WriteToVector, Flush);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes whole triples only: 7 palette bytes make 2 colours.
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        palette.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (spec.pixelsPerMetre)
        png_set_pHYs(png, info, spec.pixelsPerMetre, spec.pixelsPerMetre, PNG_RESOLUTION_METER);
    png_color_16 background{};
    if (spec.background) {
        // Grey images read the gray member and RGB ones the other three, so one value serves both.
        background.gray = background.red = background.green = background.blue = spec.backgroundGray;
        png_set_bKGD(png, info, &background);
    }
    png_write_info(png, info);
    if (spec.interlaced)
        png_set_interlace_handling(png);
    // Reads one pointer for each row of the height in IHDR, so spec.rows must hold that many full
    // rows.
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace iw::test
