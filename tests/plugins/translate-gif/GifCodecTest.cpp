// The GIF translator's reading and writing, with ImageMagick as the outside
// reader and writer: seeded pictures ImageMagick writes (interlaced, with a
// transparent colour, up to 256 colours) decode to the pixels ImageMagick
// itself reads back; pictures we write read back in ImageMagick as we wrote
// them (exactly with few colours, within the reduction's error with many);
// files built byte by byte from the format's layout show each refusal, and
// every cut of a valid file is refused.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GifCodec.h"
#include "support/ExternalTool.h"
#include "support/SplitMix.h"

namespace iw::gif_codec_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Each test gets a GIF from ImageMagick, GifEncode or GifBuilder, passes it through Decoded, and
// compares the pixels or the result code with what is expected. MagickReads gives the outside
// opinion: it has ImageMagick unpack the same file to raw RGBA, so FirstDifference can set two
// equally laid out pictures side by side. Generated supplies source pictures from a fixed seed.
// The external tool works on files, so bytes go through Save and Load in one scratch directory per
// process, and a file must be saved before the tool is run on it. Tests that need ImageMagick skip
// themselves when it is absent, while those on hand-built bytes always run.
struct Picture {
    int32_t width = 0, height = 0;
    Bytes rgba;
};

// The static local runs its lambda at the first call, so the directory is created once and later
// calls return the same path. The process id in its name keeps two test processes running at once
// from overwriting each other's numbered files.
fs::path Scratch() {
    static const fs::path path = [] {
        fs::path p = fs::temp_directory_path() / ("iw_gifcodec_" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return path;
}

// The stream is a temporary, so it is flushed and closed at the end of this statement. ImageMagick
// can therefore open the complete file as soon as Save returns; a named stream left open could
// leave bytes in its buffer.
void Save(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
// A file that cannot be opened gives an empty vector, not an exception, because the iterator over
// a failed stream equals the end at once.
Bytes Load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// ImageMagick's reading of a GIF's first image on its screen, as RGBA.
Picture MagickReads(const fs::path& gif) {
    Picture p;
    // Capital %W and %H ask for the screen, not the image on it: a 4x3 image on a 10x8 screen
    // answers 10 8, which is what the decoder reports too. The [0] restricts the answer to the
    // first frame; otherwise an animation would print one size per frame.
    const auto size = test::RunTool("identify -format '%W %H' '" + gif.string() + "[0]'");
    if (!size || std::sscanf(size->c_str(), "%d %d", &p.width, &p.height) != 2)
        return {};
    const fs::path raw = gif.string() + ".rgba";
    // Coalescing pads the frame to the whole screen, so the raw file holds width * height * 4
    // bytes in the same layout as our own decoding. Without it an offset image would come out at
    // its own smaller size.
    if (!test::RunTool("convert '" + gif.string() + "[0]' -coalesce -depth 8 rgba:" + raw.string()))
        return {};
    p.rgba = Load(raw);
    return p;
}

// Wraps GifDecode so that a test owns plain vectors and can leave early without leaking. On a
// refusal the pixels stay empty, so a caller should look at the result code before indexing them.
Picture Decoded(const Bytes& gif, int* result = nullptr) {
    uint8_t* rgba = nullptr;
    Picture p;
    const int r = GifDecode(gif.data(), gif.size(), &rgba, &p.width, &p.height);
    if (result)
        *result = r;
    if (r == GIFCODEC_OK)
        p.rgba.assign(rgba, rgba + size_t(p.width) * size_t(p.height) * 4);
    // Runs on success and refusal alike; the pointer starts null, and free does nothing with null.
    std::free(rgba);
    return p;
}

// The first pixel where two pictures differ (alpha alone where both are
// transparent), or -1.
long FirstDifference(const Picture& a, const Picture& b) {
    // A size mismatch answers 0, the same as a difference in the first pixel, so callers test for
    // -1 and nothing else. It also keeps the loop from reading past the shorter picture.
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        // GIF transparency is on or off, so alpha is cut to one bit before comparing: 0 and 127
        // count as the same, 128 and 255 too, but 127 and 128 differ. The colour beneath a clear
        // pixel is ignored because a reader may fill it with anything.
        const bool clearA = a.rgba[i + 3] < 128, clearB = b.rgba[i + 3] < 128;
        if (clearA != clearB || (!clearA && (a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] ||
                                             a.rgba[i + 2] != b.rgba[i + 2])))
            return long(i / 4);
    }
    return -1;
}

// A seeded picture of at most `colours` colours from a random palette,
// opaque.
Picture Generated(test::SplitMix& rng, int32_t w, int32_t h, int colours) {
    // The draws may repeat, and a small picture may not use each entry, so the count is an upper
    // limit: 17x9 with a palette of 256 has at most 153 colours.
    std::vector<uint32_t> palette(static_cast<size_t>(colours));
    for (auto& c : palette)
        c = uint32_t(rng.Next() & 0xFFFFFF);
    Picture p{w, h, Bytes(size_t(w) * size_t(h) * 4)};
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        // The colour is packed as 0xRRGGBB, so 0x123456 is stored as 0x12, 0x34, 0x56 and then
        // alpha 255.
        const uint32_t c = palette[size_t(rng.Int(0, colours - 1))];
        p.rgba[i] = uint8_t(c >> 16);
        p.rgba[i + 1] = uint8_t(c >> 8);
        p.rgba[i + 2] = uint8_t(c);
        p.rgba[i + 3] = 255;
    }
    return p;
}

TEST(GifCodec, ReadsWhatImageMagickWrites) {
    if (!test::ToolAvailable("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    struct Case {
        int32_t w, h;
        int colours;
        bool interlace, transparent;
    };
    // The fixed cases hold the shapes where row handling is most fragile: a single pixel, one
    // column of 300 interlaced rows, one long row, a full-size palette and a picture both
    // interlaced and transparent.
    std::vector<Case> cases = {{1, 1, 1, false, false},   {1, 300, 2, true, false}, {300, 1, 7, false, true},
                               {17, 9, 256, true, false}, {64, 48, 200, false, true}, {8, 8, 2, true, true}};
    // The fixed seed makes a failure repeatable. This one generator draws the sizes first and the
    // pixels afterwards, so adding a case changes the pictures generated after it.
    test::SplitMix rng(151);
    for (int i = 0; i < 14; ++i)
        cases.push_back({int32_t(rng.Int(1, 80)), int32_t(rng.Int(1, 80)), int(rng.Int(2, 256)), rng.Int(0, 1) == 1,
                         rng.Int(0, 1) == 1});
    int n = 0;
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.colours) +
                                  " colours" + (c.interlace ? " interlaced" : "") + (c.transparent ? " transparent" : "");
        Picture source = Generated(rng, c.w, c.h, c.colours);
        const fs::path raw = Scratch() / ("in" + std::to_string(n) + ".rgba");
        const fs::path gif = Scratch() / ("in" + std::to_string(n++) + ".gif");
        Save(raw, source.rgba);
        char colour[16];
        // The colour to clear is taken from the first pixel, so it surely occurs in the picture
        // and the alpha check at the end of the loop has a known pixel to look at. The text takes
        // 8 bytes with its terminating null.
        std::snprintf(colour, sizeof colour, "#%02x%02x%02x", source.rgba[0], source.rgba[1], source.rgba[2]);
        const std::string options = std::string(c.interlace ? " -interlace GIF" : " -interlace none") +
                                    (c.transparent ? std::string(" -transparent '") + colour + "'" : "");
        // Raw RGBA has no header, so the size and depth have to be given before the input name;
        // the options after it act on the picture once it is read.
        ASSERT_TRUE(test::RunTool("convert -size " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                                  " -depth 8 rgba:" + raw.string() + options + " " + gif.string()))
            << label;
        // Confirms that the file really is interlaced. If the option had no effect, the comparison
        // would still pass but would no longer exercise the interlaced row order.
        if (c.interlace) {
            const auto scene = test::RunTool("identify -format '%[interlace]' " + gif.string());
            ASSERT_TRUE(scene && *scene == "GIF") << label << ": " << scene.value_or("?");
        }
        int result = -1;
        const Picture ours = Decoded(Load(gif), &result);
        ASSERT_EQ(result, GIFCODEC_OK) << label;
        const Picture theirs = MagickReads(gif);
        // The reference is ImageMagick's reading of the file, not the source, so anything its
        // writer changed on the way does not count against our decoder.
        EXPECT_EQ(FirstDifference(ours, theirs), -1) << label;
        if (c.transparent) {
            EXPECT_EQ(ours.rgba[3], 0) << label << ": the first pixel's colour was made transparent";
        }
    }
}

// The image of a file whose screen it does not fill: placed at its offset,
// the rest of the screen transparent.
TEST(GifCodec, AnImageSmallerThanItsScreenIsPlacedAtItsOffset) {
    if (!test::ToolAvailable("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const fs::path gif = Scratch() / "offset.gif";
    // The -page option gives the 10x8 screen and the offset 3,2 for the 4x3 red image.
    ASSERT_TRUE(test::RunTool("convert -size 4x3 xc:'#ff0000' -page 10x8+3+2 " + gif.string()));
    const Picture p = Decoded(Load(gif));
    ASSERT_EQ(p.width, 10);
    ASSERT_EQ(p.height, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 10; ++x) {
            const uint8_t* px = &p.rgba[(size_t(y) * 10 + size_t(x)) * 4];
            // The image covers columns 3 to 6 and rows 2 to 4, so the upper bounds 3 + 4 = 7 and 2
            // + 3 = 5 are exclusive. Its first pixel is at byte (2 * 10 + 3) * 4 = 92.
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
            ASSERT_EQ(px[3], inside ? 255 : 0) << x << "," << y;
            if (inside) {
                ASSERT_EQ(px[0] << 16 | px[1] << 8 | px[2], 0xFF0000) << x << "," << y;
            }
        }
}

// Only the first image of an animation is read.
TEST(GifCodec, TheFirstFrameOfAnAnimationIsRead) {
    if (!test::ToolAvailable("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const fs::path gif = Scratch() / "frames.gif";
    // The frames are yellow and then cyan, with no channel in common except green, so reading the
    // second one would show as 0x00FFFF.
    ASSERT_TRUE(test::RunTool("convert -size 5x5 xc:'#ffff00' -size 5x5 xc:'#00ffff' -loop 0 " + gif.string()));
    const Picture p = Decoded(Load(gif));
    ASSERT_EQ(p.width, 5);
    EXPECT_EQ(p.rgba[0] << 16 | p.rgba[1] << 8 | p.rgba[2], 0xFFFF00);
}

// Checks the encoder in two ways: our decoder and ImageMagick must agree on the file it wrote, and
// where no colour reduction is needed that reading must equal the source.
TEST(GifCodec, WritesWhatImageMagickReadsBack) {
    if (!test::ToolAvailable("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    test::SplitMix rng(1510);
    struct Case {
        int32_t w, h;
        int colours;
        bool alpha;
    };
    std::vector<Case> cases = {{1, 1, 1, false}, {1, 200, 2, true}, {200, 1, 256, false}, {33, 17, 255, true},
                               {16, 16, 256, true}};
    for (int i = 0; i < 10; ++i)
        cases.push_back({int32_t(rng.Int(1, 90)), int32_t(rng.Int(1, 90)), int(rng.Int(1, 256)), rng.Int(0, 1) == 1});
    int n = 0;
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.w) + "x" + std::to_string(c.h) + " " + std::to_string(c.colours) +
                                  " colours" + (c.alpha ? " with alpha" : "");
        Picture source = Generated(rng, c.w, c.h, c.colours);
        Bytes input = source.rgba;
        // The input keeps its graded alpha while source becomes the expected picture, with alpha 0
        // or 255. An input alpha of 127 is thus expected as 0, and 128 as 255. About a quarter of
        // the pixels are made transparent.
        if (c.alpha) {
            // Alpha below 128 is transparent whatever the colour; 256
            // colours with some transparent pixels need the reduction.
            for (size_t i = 0; i < input.size(); i += 4)
                input[i + 3] = uint8_t(rng.Int(0, 3) == 0 ? rng.Int(0, 127) : rng.Int(128, 255));
            for (size_t i = 0; i < input.size(); i += 4)
                source.rgba[i + 3] = input[i + 3] < 128 ? 0 : 255;
        } else {
            // With the alpha flag off the encoder takes three bytes a pixel, so the fourth is
            // dropped; passing RGBA here would shift the colours from the second pixel on.
            Bytes rgb;
            for (size_t i = 0; i < input.size(); i += 4)
                rgb.insert(rgb.end(), input.begin() + long(i), input.begin() + long(i) + 3);
            input = rgb;
        }
        uint8_t* out = nullptr;
        size_t size = 0;
        ASSERT_EQ(GifEncode(input.data(), c.w, c.h, c.alpha, &out, &size), GIFCODEC_OK) << label;
        // The buffer belongs to the caller. It is copied and freed before the next assertion,
        // since a failing ASSERT returns from the test at once.
        const Bytes gif(out, out + size);
        std::free(out);
        const fs::path path = Scratch() / ("out" + std::to_string(n++) + ".gif");
        Save(path, gif);
        const Picture theirs = MagickReads(path);
        // If ImageMagick cannot read the file, the picture comes back 0 wide and the test stops
        // here.
        ASSERT_EQ(theirs.width, c.w) << label;
        ASSERT_EQ(theirs.height, c.h) << label;
        EXPECT_EQ(FirstDifference(Decoded(gif), theirs), -1) << label << ": we and ImageMagick read it differently";
        // One of the 256 table entries may be needed for transparency, so 255 colours are certain
        // to fit. Cases with a palette of 256 are held only to agreement between the two readers,
        // even without alpha.
        bool exact = c.colours <= 255;
        if (exact) {
            EXPECT_EQ(FirstDifference(source, theirs), -1) << label;
        }
    }
}

// More colours than a table holds: giflib's median cut keeps every pixel
// near its colour (a smooth picture of 12,288 colours, 256 in the file:
// about 6 levels a channel, so some 20 units of error a channel, and no
// more than a quarter of the range at the worst pixel).
TEST(GifCodec, ManyColoursAreReducedWithinTheTablesError) {
    if (!test::ToolAvailable("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const int32_t w = 128, h = 96;
    Bytes rgb;
    // Red depends on x alone and green on y alone, and both change at each step, so no two pixels
    // share a colour: 128 * 96 = 12,288 of them.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            rgb.insert(rgb.end(), {uint8_t(x * 2), uint8_t(y * 255 / (h - 1)), uint8_t((x + y) & 0xFF)});
    uint8_t* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(GifEncode(rgb.data(), w, h, 0, &out, &size), GIFCODEC_OK);
    const fs::path path = Scratch() / "many.gif";
    Save(path, Bytes(out, out + size));
    std::free(out);
    const auto colours = test::RunTool("identify -format '%k' " + path.string());
    ASSERT_TRUE(colours);
    EXPECT_LE(std::atoi(colours->c_str()), 256);
    const Picture theirs = MagickReads(path);
    ASSERT_EQ(theirs.width, w);
    double sum = 0;
    int worst = 0;
    // The two indexes move at different steps because the input has three bytes a pixel and the
    // reading four; alpha is not compared.
    for (size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4)
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int(rgb[i + size_t(c)]) - int(theirs.rgba[j + size_t(c)]));
            sum += d * d;
            worst = std::max(worst, d);
        }
    // The divisor is the number of samples, 12,288 * 3 = 36,864, which makes this the root mean
    // square error of one channel. It limits the picture as a whole, while the next check limits
    // the worst single sample, which an average would hide.
    EXPECT_LT(std::sqrt(sum / double(rgb.size())), 12.0);
    EXPECT_LE(worst, 64);
}

// --- Refusals, from files built from the layout

struct GifBuilder {
    // The file so far. The methods append to it and return the builder, so a chain of calls reads
    // in file order. Nothing is checked, which is what lets a test write a broken layout.
    Bytes b;
    GifBuilder& Raw(std::initializer_list<int> bytes) {
        for (int v : bytes)
            b.push_back(uint8_t(v));
        return *this;
    }
    // GIF stores 16-bit numbers low byte first: 8001 is 0x1F41 and is written as 0x41, 0x1F.
    GifBuilder& U16(int v) { return Raw({v & 0xFF, (v >> 8) & 0xFF}); }
    // Signature, screen descriptor, and a global table of 2^(bits) entries
    // (bits 0: none).
    GifBuilder& Head(int w, int h, int bits) {
        // This assignment replaces whatever was collected, so Head has to be the first call of a
        // chain.
        b = {'G', 'I', 'F', '8', '9', 'a'};
        // The high bit announces a global table and the low three bits hold its size less one:
        // bits 1 gives 0x80 and 2 entries, bits 8 gives 0x87 and 256 entries.
        U16(w).U16(h).Raw({bits ? 0x80 | (bits - 1) : 0, 0, 0});
        // An entry takes three bytes, so 2^bits entries take 3 << bits: 6 bytes for bits 1, with
        // the values 0, 37, 74, 111, 148 and 185.
        for (int i = 0; i < (bits ? 3 << bits : 0); ++i)
            b.push_back(uint8_t(i * 37));
        return *this;
    }
    // With packed 0 the image has no local table and is not interlaced. The value 0x87 announces a
    // local table of 256 entries, which the caller would have to append itself.
    GifBuilder& Image(int left, int top, int w, int h, int packed = 0) {
        Raw({0x2C}).U16(left).U16(top).U16(w).U16(h).Raw({packed});
        return *this;
    }
    // A 1x1 image of index 0 at code size 2: clear (4), 0, end (5).
    GifBuilder& OnePixelData(int codeSize = 2) { return Raw({codeSize, 2, 0x44, 0x01, 0}); }
    GifBuilder& Trailer() { return Raw({0x3B}); }
};

TEST(GifCodec, RefusesFilesThatBreakTheLayout) {
    const int kMalformed = GIFCODEC_MALFORMED, kTooLarge = GIFCODEC_TOO_LARGE;
    struct Case {
        const char* label;
        Bytes bytes;
        int result;
    };
    // Returns fresh bytes at each call, so a case can change its copy without affecting another.
    auto good = [] { return GifBuilder().Head(1, 1, 1).Image(0, 0, 1, 1).OnePixelData().Trailer().b; };
    Bytes badSignature = good();
    // Byte 4 is the second digit of the version, so the signature becomes GIF88a.
    badSignature[4] = '8';
    // The black-pixel case has to stay last, because the check after the loop fetches it with
    // cases.back(). In the case of data that ends early, the byte 0x04 holds a clear code, one
    // index 0 and two spare bits, so one pixel is there for the sixteen of a 4x4 image.
    std::vector<Case> cases = {
        {"the smallest valid file", good(), GIFCODEC_OK},
        {"GIF87a", [&] { Bytes b = good(); b[4] = '7'; return b; }(), GIFCODEC_OK},
        {"a signature of neither version", badSignature, kMalformed},
        {"a screen of no width", GifBuilder().Head(0, 1, 1).Image(0, 0, 1, 1).OnePixelData().Trailer().b, kMalformed},
        {"a screen of no height", GifBuilder().Head(1, 0, 1).Image(0, 0, 1, 1).OnePixelData().Trailer().b, kMalformed},
        {"a screen wider than the limit", GifBuilder().Head(8001, 1, 1).Image(0, 0, 1, 1).OnePixelData().Trailer().b,
         kTooLarge},
        {"a screen of more pixels than the limit",
         GifBuilder().Head(8000, 8000, 1).Image(0, 0, 1, 1).OnePixelData().Trailer().b, kTooLarge},
        {"a screen of 65535 x 65535", GifBuilder().Head(65535, 65535, 1).Image(0, 0, 1, 1).OnePixelData().Trailer().b,
         kTooLarge},
        {"a global table past the end", GifBuilder().Head(1, 1, 8).b, kMalformed},
        {"no colour table at all", GifBuilder().Head(1, 1, 0).Image(0, 0, 1, 1).OnePixelData().Trailer().b,
         kMalformed},
        {"a local table past the end", GifBuilder().Head(1, 1, 1).Image(0, 0, 1, 1, 0x87).b, kMalformed},
        {"an image right of the screen", GifBuilder().Head(4, 4, 1).Image(3, 0, 2, 1).OnePixelData().Trailer().b,
         kMalformed},
        {"an image below the screen", GifBuilder().Head(4, 4, 1).Image(0, 4, 1, 1).OnePixelData().Trailer().b,
         kMalformed},
        {"an image of no width", GifBuilder().Head(4, 4, 1).Image(0, 0, 0, 1).OnePixelData().Trailer().b, kMalformed},
        {"an image far outside (65535 + 1 would wrap 16 bits)",
         GifBuilder().Head(4, 4, 1).Image(65535, 0, 1, 1).OnePixelData().Trailer().b, kMalformed},
        {"code size 0", GifBuilder().Head(1, 1, 1).Image(0, 0, 1, 1).OnePixelData(0).Trailer().b, kMalformed},
        {"code size 9", GifBuilder().Head(1, 1, 1).Image(0, 0, 1, 1).OnePixelData(9).Trailer().b, kMalformed},
        {"code size 12", GifBuilder().Head(1, 1, 1).Image(0, 0, 1, 1).OnePixelData(12).Trailer().b, kMalformed},
        {"the trailer before any image", GifBuilder().Head(1, 1, 1).Trailer().b, kMalformed},
        {"a byte that starts no block", GifBuilder().Head(1, 1, 1).Raw({0x00}).b, kMalformed},
        {"an extension whose block runs past the end", GifBuilder().Head(1, 1, 1).Raw({0x21, 0xFE, 200, 'x'}).b,
         kMalformed},
        {"an extension without its closing block",
         GifBuilder().Head(1, 1, 1).Raw({0x21, 0xFE, 1, 'x'}).b, kMalformed},
        {"image data whose block runs past the end",
         GifBuilder().Head(1, 1, 1).Image(0, 0, 1, 1).Raw({2, 40, 0x44, 0x01}).b, kMalformed},
        {"image data that ends before the image does",
         GifBuilder().Head(4, 4, 1).Image(0, 0, 4, 4).Raw({2, 1, 0x04, 0}).Trailer().b, kMalformed},
        {"an index past a two-entry table reads black",
         GifBuilder().Head(1, 1, 1).Image(0, 0, 1, 1).Raw({2, 2, 0x5C, 0x01, 0}).Trailer().b, GIFCODEC_OK},
    };
    for (const Case& c : cases) {
        int result = -1;
        const Picture p = Decoded(c.bytes, &result);
        EXPECT_EQ(result, c.result) << c.label;
        if (result == GIFCODEC_OK) {
            EXPECT_EQ(p.rgba.size(), size_t(p.width) * size_t(p.height) * 4) << c.label;
        }
    }
    // Codes are three bits wide, lowest bits first, so 0x5C, 0x01 reads as 4 (clear), 3 and 5
    // (end). Index 3 lies outside the two-entry table and must come out as opaque black, not as
    // bytes from beyond the table.
    int result = -1;
    const Picture black = Decoded(cases.back().bytes, &result);
    ASSERT_EQ(result, GIFCODEC_OK);
    // The extra parentheses keep the preprocessor from splitting the braced lists at their commas.
    EXPECT_EQ((Bytes{black.rgba[0], black.rgba[1], black.rgba[2], black.rgba[3]}), (Bytes{0, 0, 0, 255}));
}

// Every cut of a valid file (ImageMagick's interlaced, transparent picture)
// is refused, whatever block it ends in.
TEST(GifCodec, EveryCutOfAFileIsRefused) {
    if (!test::ToolAvailable("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    const fs::path gif = Scratch() / "whole.gif";
    // Transparency and the comment add extension blocks before the image data, so the cuts fall
    // inside several kinds of block.
    ASSERT_TRUE(test::RunTool("convert -size 23x19 gradient:'#ff0000'-'#0000ff' -interlace GIF -transparent '#ff0000' "
                              "-comment 'a comment block' " + gif.string()));
    const Bytes whole = Load(gif);
    // If the whole file did not decode, the refusals below would prove nothing about the cuts.
    ASSERT_EQ(Decoded(whole).width, 23);
    // The trailer byte is not needed to read the image; every shorter cut is.
    for (size_t n = 0; n + 1 < whole.size(); ++n) {
        int result = -1;
        Decoded(Bytes(whole.begin(), whole.begin() + long(n)), &result);
        EXPECT_EQ(result, GIFCODEC_MALFORMED) << "cut at " << n << " of " << whole.size();
    }
}

TEST(GifCodec, WritingRefusesSizesAFileCannotHold) {
    // There is one pixel behind this pointer, so a refusal has to come from the sizes alone,
    // before any pixel is read.
    const uint8_t pixel[4] = {1, 2, 3, 255};
    // The outputs start with values that are neither null nor zero, so the checks below show that
    // GifEncode itself clears them when it refuses.
    uint8_t* out = reinterpret_cast<uint8_t*>(1);
    size_t size = 7;
    EXPECT_EQ(GifEncode(pixel, 0, 1, 1, &out, &size), GIFCODEC_MALFORMED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);
    // 65536 is the first width that does not fit GIF's 16-bit field; cut to 16 bits it would be
    // written as 0.
    EXPECT_EQ(GifEncode(pixel, 65536, 1, 1, &out, &size), GIFCODEC_TOO_LARGE);
}

}  // namespace
}  // namespace iw::gif_codec_test
