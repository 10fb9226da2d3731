#pragma once
// Small image files written by the tests byte by byte from the file
// layouts: TIFFs, BMPs, and PNGs of uncompressed (stored) deflate blocks, with
// their own CRC and Adler checksums.

#include <cstdint>
#include <vector>

namespace iw::test {

struct BmpSpec {
    int32_t width = 4;
    int32_t height = 2;     // negative: rows stored top-down
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint16_t planes = 1;
    int32_t pixelsPerMetreX = 2835;
    int32_t pixelsPerMetreY = 5906;
    std::vector<uint8_t> palette;  // blue, green, red, 0 per entry (no 0 after a core header)
    std::vector<std::vector<uint8_t>> rows;  // stored order, without padding
    uint32_t colorsUsed = 0;       // the information header's counts, as stored
    uint32_t colorsImportant = 0;
    bool coreHeader = false;       // the 12-byte core header (16-bit sizes, no counts)
    // 108 or 124: the version 4 or 5 header (masks of 8-bit red, green, blue
    // and alpha, the sRGB colour space; version 5: the intent for images).
    uint32_t infoHeaderSize = 40;
    uint32_t colorSpace = 0x73524742;  // "sRGB", as stored
    // A version 5 header's embedded profile: its bytes follow the pixels,
    // and profileOffset (counted from the header) is stored when not 0.
    std::vector<uint8_t> profile;
    uint32_t profileOffset = 0;
    // Colour masks (red, green, blue and maybe alpha): stored in a header of
    // 52 bytes or more (in place of the version 4 and 5 masks), else after
    // the 40-byte header, before the palette.
    std::vector<uint32_t> masks;
};
// A BMP with the 14-byte file header and the information header (or the
// core header), the palette, then the pixels.
std::vector<uint8_t> MakeBmp(const BmpSpec& spec);

struct PngSpec {
    uint32_t width = 4;
    uint32_t height = 2;
    int bitDepth = 8;
    int colorType = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
    bool interlaced = false;
    uint32_t pixelsPerMetre = 0;  // pHYs in metres when not 0
    std::vector<uint8_t> palette;  // red, green, blue per entry
    bool background = false;       // bKGD
    uint16_t backgroundGray = 0;   // its value (grey images) or red = green = blue
    std::vector<std::vector<uint8_t>> rows;  // packed as the file stores them
    // The file ends after the header chunks and the first 8 bytes of an
    // image data chunk that claims 65536 bytes (rows are not used): what a
    // reader sees of a forged header.
    bool headerOnly = false;
};
std::vector<uint8_t> MakePng(const PngSpec& spec);
// A 4 x 2 grey PNG of 8 bits at 144 pixels per inch (5669 pixels per metre):
// 0, 64, 128, 255 over 255, 128, 64, 0.
std::vector<uint8_t> GreyPng();

// One directory entry of a TIFF written by MakeTiff.
struct Field {
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values;  // RATIONAL: numerator, denominator pairs; ASCII: characters
};
// A TIFF file written from the layout: header, one directory, then the
// values that do not fit their entries (types 3 SHORT, 4 LONG, 5 RATIONAL,
// anything else one byte a value).
std::vector<uint8_t> MakeTiff(std::vector<Field> fields, bool big);
// Several directories, the first one the file's; the values of a SubIFDs
// entry (tag 330) name directories by their index and become their offsets.
std::vector<uint8_t> MakeTiffDirectories(const std::vector<std::vector<Field>>& directories, bool big);

}  // namespace iw::test
