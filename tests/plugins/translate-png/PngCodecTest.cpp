// The PNG translator's reading and writing, with ImageMagick as the outside
// reader and writer and zlib as the outside checksum and compressor: seeded
// pictures ImageMagick writes in every colour type and depth (palettes with
// transparency, grey, 16-bit, interlaced) decode to the pixels ImageMagick
// itself reads back; pictures we write read back in ImageMagick exactly;
// files built chunk by chunk from the format's layout show each refusal,
// and every cut of a valid file is refused.

#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PngCodec.h"
#include "support/ExternalTool.h"
#include "support/SplitMix.h"

namespace iw::png_codec_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Checks PngDecode and PngEncode against ImageMagick in both directions, and the decoder alone
// against files put together by hand. Pictures from Generated go to disk as raw RGBA or as our own
// PNG, ImageMagick converts or reads them, and Difference compares its pixels with those from
// Decoded. For the refusals, Header and Compressed make chunk contents, Chunk adds the length and
// checksum, and File puts the signature in front. A case can therefore break one rule while the
// rest of the file stays correct. These hand-built tests need no external tool and are not
// skipped.
struct Picture {
    int32_t width = 0, height = 0;
    Bytes rgba;
};

// Created at the first call and shared by the later ones. The process id in the name separates
// test processes that run at the same time.
fs::path Scratch() {
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() / ("iw_pngcodec_" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

// The temporary stream closes when the statement ends, so the file is complete before a tool is
// started on it.
void Save(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
// Gives an empty vector when the file cannot be opened, which then shows up as a size mismatch in
// Difference.
Bytes Load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// ImageMagick's reading of a PNG, as 8-bit RGBA.
Picture MagickReads(const fs::path& png) {
    Picture p;
    const auto size = test::RunTool("identify -format '%w %h' '" + png.string() + "'");
    // Any failure to get two numbers returns an empty 0x0 picture, so callers see a wrong width or
    // a difference of 256 and need no separate error path.
    if (!size || std::sscanf(size->c_str(), "%d %d", &p.width, &p.height) != 2)
        return {};
    const fs::path raw = png.string() + ".rgba";
    if (!test::RunTool("convert '" + png.string() + "' -depth 8 rgba:" + raw.string()))
        return {};
    p.rgba = Load(raw);
    return p;
}

// Copies the decoder's buffer into a vector and frees it on both paths. After a refusal the pixels
// are empty, so callers go by the result code or the width.
Picture Decoded(const Bytes& png, int* result = nullptr) {
    uint8_t* rgba = nullptr;
    Picture p;
    const int r = PngDecode(png.data(), png.size(), &rgba, &p.width, &p.height);
    if (result)
        *result = r;
    if (r == PNGCODEC_OK)
        p.rgba.assign(rgba, rgba + size_t(p.width) * size_t(p.height) * 4);
    std::free(rgba);
    return p;
}

// The largest difference of a sample between two pictures (colour alone
// where both are fully transparent), or 256 when their sizes differ.
int Difference(const Picture& a, const Picture& b) {
    // Two bytes differ by at most 255, so 256 is over any tolerance and cannot be mistaken for a
    // real difference.
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return 256;
    int most = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        // With one channel the loop below starts at index 3 and looks at alpha alone; with four it
        // starts at red. Pixels that are fully transparent in both pictures therefore count as
        // equal whatever their colours.
        const int channels = (a.rgba[i + 3] == 0 && b.rgba[i + 3] == 0) ? 1 : 4;
        for (int c = 4 - channels; c < 4; ++c)
            most = std::max(most, std::abs(int(a.rgba[i + size_t(c)]) - int(b.rgba[i + size_t(c)])));
    }
    return most;
}

// A palette entry carries its own alpha in the low byte: 0x11223344 gives red 0x11, green 0x22,
// blue 0x33 and alpha 0x44. Without alpha that byte is dropped and 255 stored, so the number of
// distinct colours still stays within the palette size.
Picture Generated(test::SplitMix& rng, int32_t w, int32_t h, int colours, bool alpha) {
    std::vector<uint32_t> palette(static_cast<size_t>(colours));
    for (auto& c : palette)
        c = uint32_t(rng.Next());
    Picture p{w, h, Bytes(size_t(w) * size_t(h) * 4)};
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        const uint32_t c = palette[size_t(rng.Int(0, colours - 1))];
        p.rgba[i] = uint8_t(c >> 24);
        p.rgba[i + 1] = uint8_t(c >> 16);
        p.rgba[i + 2] = uint8_t(c >> 8);
        p.rgba[i + 3] = alpha ? uint8_t(c) : 255;
    }
    return p;
}

TEST(PngCodec, ReadsWhatImageMagickWrites) {
    if (!test::ToolAvailable("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    struct Case {
        const char* options;  // how ImageMagick writes the picture
        bool alpha;
        int colours;
        int tolerance;  // 16-bit samples are reduced to 8 by each reader's own rounding
    };
    // The colour types are PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
    // The grey rows at depth 1 and 4 put several pixels in a byte, so widths that do not fill the
    // last byte are tested too. A tolerance of 1 is given to the 16-bit rows alone.
    const Case cases[] = {
        {"-define png:color-type=2 -depth 8", false, 1000, 0},
        {"-define png:color-type=6 -depth 8", true, 1000, 0},
        {"-define png:color-type=6 -depth 16", true, 1000, 1},
        {"-define png:color-type=2 -depth 16 -interlace PNG", false, 1000, 1},
        {"-define png:color-type=3 -depth 8", false, 200, 0},
        {"-define png:color-type=3 -depth 8", true, 2, 0},  // a palette with transparency
        {"-colorspace gray -define png:color-type=0 -depth 1", false, 2, 0},
        {"-colorspace gray -define png:color-type=0 -depth 4", false, 16, 0},
        {"-colorspace gray -define png:color-type=0 -depth 16", false, 1000, 1},
        {"-colorspace gray -define png:color-type=4 -depth 8 -interlace PNG", true, 1000, 0},
    };
    test::SplitMix rng(1603);
    int n = 0;
    for (const Case& c : cases) {
        for (int round = 0; round < 3; ++round) {
            // Round 0 forces a single column and round 1 a single row, while round 2 leaves both
            // sizes to chance. Very narrow pictures matter most for the interlaced rows, where
            // some passes then hold no pixels.
            const int32_t w = round == 0 ? 1 : int32_t(rng.Int(1, 90)), h = round == 1 ? 1 : int32_t(rng.Int(1, 90));
            const std::string label = std::string(c.options) + " " + std::to_string(w) + "x" + std::to_string(h);
            Picture source = Generated(rng, w, h, c.colours, c.alpha);
            // Picks out the palette row with transparency. Its alpha is pushed to 0 or 255, so
            // ImageMagick gets at most two colours, each fully clear or fully opaque.
            if (c.alpha && c.colours == 2)
                for (size_t i = 3; i < source.rgba.size(); i += 4)
                    source.rgba[i] = source.rgba[i] < 128 ? 0 : 255;
            const fs::path raw = Scratch() / ("in" + std::to_string(n) + ".rgba");
            const fs::path png = Scratch() / ("in" + std::to_string(n++) + ".png");
            Save(raw, source.rgba);
            // The raw input needs its size and depth up front because it has no header. Alpha is
            // switched off after reading, so that the opaque cases can be written in a colour type
            // without alpha.
            ASSERT_TRUE(test::RunTool("convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                      " -depth 8 rgba:" + raw.string() + (c.alpha ? "" : " -alpha off") +
                                      " -strip " + c.options + " " + png.string()))
                << label;
            // The file is compared with ImageMagick's reading of it and not with the source,
            // because turning the picture grey changes its pixels on purpose.
            const Picture expected = MagickReads(png);
            ASSERT_EQ(expected.width, w) << label;
            int result = -1;
            const Picture got = Decoded(Load(png), &result);
            ASSERT_EQ(result, PNGCODEC_OK) << label;
            EXPECT_LE(Difference(got, expected), c.tolerance) << label;
        }
    }
}

TEST(PngCodec, WritesWhatImageMagickReadsBackExactly) {
    if (!test::ToolAvailable("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    struct Size {
        int32_t w, h;
    };
    // The fixed sizes are a single pixel, one long row, one tall column and a square with 262,144
    // bytes of RGBA; the random ones add odd widths.
    std::vector<Size> sizes = {{1, 1}, {2999, 1}, {1, 700}, {256, 256}};
    test::SplitMix rng(77);
    for (int i = 0; i < 6; ++i)
        sizes.push_back({int32_t(rng.Int(1, 200)), int32_t(rng.Int(1, 200))});
    int n = 0;
    for (const Size& s : sizes) {
        for (const bool alpha : {false, true}) {
            const std::string label = std::to_string(s.w) + "x" + std::to_string(s.h) + (alpha ? " rgba" : " rgb");
            Picture source = Generated(rng, s.w, s.h, 5000, alpha);
            // The encoder's input has to match its alpha flag: four bytes a pixel with it, three
            // without.
            Bytes packed;
            if (alpha) {
                packed = source.rgba;
            } else {
                for (size_t i = 0; i < source.rgba.size(); i += 4)
                    packed.insert(packed.end(), source.rgba.begin() + long(i), source.rgba.begin() + long(i) + 3);
            }
            uint8_t* out = nullptr;
            size_t outSize = 0;
            ASSERT_EQ(PngEncode(packed.data(), s.w, s.h, alpha ? 1 : 0, &out, &outSize), PNGCODEC_OK) << label;
            // The encoder's buffer is the caller's to free, so it is copied and released before an
            // assertion can leave the test.
            const Bytes png(out, out + outSize);
            std::free(out);
            const fs::path path = Scratch() / ("out" + std::to_string(n++) + ".png");
            Save(path, png);
            // Asks for the format and bit depth, so a file that ImageMagick recognised as
            // something else would fail here even if its pixels matched.
            const auto kind = test::RunTool("identify -format '%m %z' " + path.string());
            ASSERT_TRUE(kind) << label;
            EXPECT_EQ(*kind, "PNG 8") << label;
            // PNG loses nothing, so both readers must return the source exactly. Testing both
            // separates an encoder fault, which shows in the two of them, from a decoder fault,
            // which shows in the second alone.
            EXPECT_EQ(Difference(MagickReads(path), source), 0) << label;
            EXPECT_EQ(Difference(Decoded(png), source), 0) << label;
        }
    }
}

// --- Files built chunk by chunk

void Put32(Bytes& b, uint32_t v) {
    // PNG stores numbers high byte first, so the shift goes 24, 16, 8, 0 and 0x01020304 is written
    // as 1, 2, 3, 4.
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
// Lays out one chunk as length, type, data and checksum, which adds 12 bytes to the data. The type
// must have at least four characters, since exactly four are copied.
Bytes Chunk(const char* type, const Bytes& data) {
    Bytes b;
    Put32(b, uint32_t(data.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    // The checksum covers the type and the data but not the length, hence the start at byte 4 and
    // the 4 added to the size.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(b.data() + 4), uInt(data.size() + 4));
    Put32(b, uint32_t(crc));
    return b;
}
Bytes Header(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace = 0) {
    Bytes d;
    Put32(d, w);
    Put32(d, h);
    // The two zeros are the compression and filter methods. With the two 4-byte sizes this makes
    // the 13 bytes of an IHDR; the values are not checked, so a case can ask for an invalid
    // header.
    d.insert(d.end(), {depth, type, 0, 0, interlace});
    return d;
}
// Zlib's compression of `rows` filter-0 rows of `rowBytes` bytes.
Bytes Compressed(size_t rows, size_t rowBytes) {
    Bytes raw(rows * (rowBytes + 1), 0x40);
    // The first byte of a row names its filter, and 0 means none. For 3 rows of 12 bytes the
    // filter bytes are at 0, 13 and 26; left at the fill value 0x40 they would name a filter that
    // PNG does not have.
    for (size_t r = 0; r < rows; ++r)
        raw[r * (rowBytes + 1)] = 0;
    // The bound is the most that compress could need. The call then sets size to what it really
    // wrote, and the resize cuts off the unused rest.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress(out.data(), &size, raw.data(), uLong(raw.size()));
    out.resize(size);
    return out;
}
Bytes File(std::initializer_list<Bytes> chunks) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Bytes& c : chunks)
        b.insert(b.end(), c.begin(), c.end());
    return b;
}

TEST(PngCodec, RefusesFilesThatBreakTheLayout) {
    // A 4x3 picture of 8-bit RGB has rows of 4 * 3 = 12 bytes, which is why the data below is
    // built as 3 rows of 12.
    const Bytes ihdr = Chunk("IHDR", Header(4, 3, 8, 2));
    const Bytes idat = Chunk("IDAT", Compressed(3, 12));
    const Bytes iend = Chunk("IEND", {});
    const Bytes plte = Chunk("PLTE", Bytes(6, 0x80));
    const Bytes text = Chunk("tEXt", {'a', 0, 'b'});
    const Bytes good = File({ihdr, text, idat, iend});
    // Shows that the parts make a valid file, so a refusal below comes from the one thing a case
    // changes.
    ASSERT_EQ(Decoded(good).width, 4);

    Bytes badCrc = good;
    // The offset skips the 8-byte signature, the 25-byte IHDR chunk (13 of data and 12 around it)
    // and the length and type of the text chunk.
    badCrc[8 + 25 + 8] ^= 1;  // a byte of the tEXt data, its CRC left as it was
    Bytes badSignature = good;
    // Turns the carriage return of the signature into a line feed, the kind of damage a text-mode
    // transfer does.
    badSignature[4] = '\n';
    const Bytes data = Compressed(3, 12), header = Header(4, 3, 8, 2);
    // Cuts one zlib stream after 5 bytes into two chunks with correct checksums of their own. Next
    // to each other they join into the whole stream; with a text chunk between them the file
    // breaks PNG's rule that data chunks follow one another.
    const Bytes idatA = Chunk("IDAT", Bytes(data.begin(), data.begin() + 5));
    const Bytes idatB = Chunk("IDAT", Bytes(data.begin() + 5, data.end()));
    Bytes lengthPastEnd = File({ihdr, idat});
    // The length says 0x1000, or 4096 bytes, while four bytes follow the type.
    lengthPastEnd.insert(lengthPastEnd.end(), {0, 0, 0x10, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0});
    Bytes hugeLength = File({ihdr, idat});
    // 0xFFFFFFF0 added to a 32-bit offset of 16 or more wraps to a small number, so a bounds check
    // done by such a sum would let this length through.
    hugeLength.insert(hugeLength.end(), {0xFF, 0xFF, 0xFF, 0xF0, 'I', 'E', 'N', 'D', 0, 0, 0, 0});
    Bytes garbage(40, 0x5A);
    // 0x78 is the usual first byte of a zlib stream, but 0x785A is not a multiple of 31 as the
    // header check requires, so inflating has to fail.
    garbage[0] = 0x78;

    struct Case {
        const char* what;
        Bytes file;
        int result;
    };
    // Where a case changes the format, its data is resized to suit: 4 bytes a row for 8-bit
    // palette or grey, 1 byte at depth 1. At depth 1 an index reaches two entries, so a palette of
    // three is too long. The case of a type's first letter decides whether an unknown chunk is
    // critical: ABCD must be refused and abCd skipped.
    const Case cases[] = {
        {"wrong signature", badSignature, PNGCODEC_MALFORMED},
        {"CRC that does not match", badCrc, PNGCODEC_MALFORMED},
        {"header of 12 bytes", File({Chunk("IHDR", Bytes(header.begin(), header.end() - 1)), idat, iend}), PNGCODEC_MALFORMED},
        {"header not first", File({text, ihdr, idat, iend}), PNGCODEC_MALFORMED},
        {"zero width", File({Chunk("IHDR", Header(0, 3, 8, 2)), idat, iend}), PNGCODEC_MALFORMED},
        {"width of 2^31", File({Chunk("IHDR", Header(0x80000000u, 3, 8, 2)), idat, iend}), PNGCODEC_MALFORMED},
        {"colour type 2 at depth 4", File({Chunk("IHDR", Header(4, 3, 4, 2)), idat, iend}), PNGCODEC_MALFORMED},
        {"colour type 5", File({Chunk("IHDR", Header(4, 3, 8, 5)), idat, iend}), PNGCODEC_MALFORMED},
        {"interlace method 2", File({Chunk("IHDR", Header(4, 3, 8, 2, 2)), idat, iend}), PNGCODEC_MALFORMED},
        {"palette image without a palette", File({Chunk("IHDR", Header(4, 3, 8, 3)), Chunk("IDAT", Compressed(3, 4)), iend}), PNGCODEC_MALFORMED},
        {"palette in a grey image", File({Chunk("IHDR", Header(4, 3, 8, 0)), plte, Chunk("IDAT", Compressed(3, 4)), iend}), PNGCODEC_MALFORMED},
        {"palette of 3 entries at depth 1", File({Chunk("IHDR", Header(4, 3, 1, 3)), Chunk("PLTE", Bytes(9, 1)), Chunk("IDAT", Compressed(3, 1)), iend}), PNGCODEC_MALFORMED},
        {"palette not a multiple of 3", File({Chunk("IHDR", Header(4, 3, 8, 3)), Chunk("PLTE", Bytes(7, 1)), Chunk("IDAT", Compressed(3, 4)), iend}), PNGCODEC_MALFORMED},
        {"palette after the data", File({ihdr, idat, plte, iend}), PNGCODEC_MALFORMED},
        {"data chunks split by another", File({ihdr, idatA, text, idatB, iend}), PNGCODEC_MALFORMED},
        {"data chunks in one run", File({ihdr, idatA, idatB, iend}), PNGCODEC_OK},
        {"unknown critical chunk", File({ihdr, Chunk("ABCD", {1}), idat, iend}), PNGCODEC_MALFORMED},
        {"unknown ancillary chunk", File({ihdr, Chunk("abCd", {1}), idat, iend}), PNGCODEC_OK},
        {"chunk type not letters", File({ihdr, Chunk("ab1d", {1}), idat, iend}), PNGCODEC_MALFORMED},
        {"no data", File({ihdr, iend}), PNGCODEC_MALFORMED},
        {"no closing chunk", File({ihdr, idat}), PNGCODEC_MALFORMED},
        {"closing chunk with data", File({ihdr, idat, Chunk("IEND", {0})}), PNGCODEC_MALFORMED},
        {"length past the end", lengthPastEnd, PNGCODEC_MALFORMED},
        {"length near 2^32", hugeLength, PNGCODEC_MALFORMED},
        {"data that is not zlib", File({ihdr, Chunk("IDAT", garbage), iend}), PNGCODEC_MALFORMED},
        {"data for 2 of 3 rows", File({ihdr, Chunk("IDAT", Compressed(2, 12)), iend}), PNGCODEC_MALFORMED},
        {"width past the limit", File({Chunk("IHDR", Header(PNG_CODEC_MAX_SIDE + 1, 1, 8, 2)), idat, iend}), PNGCODEC_TOO_LARGE},
        {"pixels past the limit", File({Chunk("IHDR", Header(30000, 30000, 8, 2)), idat, iend}), PNGCODEC_TOO_LARGE},
    };
    for (const Case& c : cases) {
        int result = -1;
        Decoded(c.file, &result);
        EXPECT_EQ(result, c.result) << c.what;
    }
}

TEST(PngCodec, RefusesEveryCutOfAValidFile) {
    // RGBA at 5 pixels a row gives the 20 bytes a row passed to Compressed.
    const Bytes file = File({Chunk("IHDR", Header(5, 4, 8, 6)), Chunk("IDAT", Compressed(4, 20)), Chunk("IEND", {})});
    ASSERT_EQ(Decoded(file).width, 5);
    // Starts with an empty input and goes up to the file less its last byte. Even that last cut
    // must be refused, because it leaves the checksum of the closing chunk incomplete.
    for (size_t cut = 0; cut < file.size(); ++cut) {
        int result = -1;
        Decoded(Bytes(file.begin(), file.begin() + long(cut)), &result);
        EXPECT_EQ(result, PNGCODEC_MALFORMED) << "cut at " << cut;
    }
}

TEST(PngCodec, EncodingRefusesSizesOutsideTheLimits) {
    // One pixel is all there is to read, so the sizes have to be refused before the pixels are
    // touched.
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // Starting from a non-null pointer and a non-zero size proves that the encoder resets both
    // when it refuses.
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t size = 1;
    EXPECT_EQ(PngEncode(pixel, 0, 1, 1, &out, &size), PNGCODEC_MALFORMED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(PngEncode(pixel, 1, -3, 1, &out, &size), PNGCODEC_MALFORMED);
    EXPECT_EQ(PngEncode(pixel, PNG_CODEC_MAX_SIDE + 1, 1, 1, &out, &size), PNGCODEC_TOO_LARGE);
    // Tests the product of the sides, 400,000,000 pixels, and not one overlong side as the line
    // before does.
    EXPECT_EQ(PngEncode(pixel, 20000, 20000, 0, &out, &size), PNGCODEC_TOO_LARGE);
}

}  // namespace
}  // namespace iw::png_codec_test
