// The converting TIFF writer: seeded sources written by a small TIFF
// builder here, converted in every layout, then checked by libtiff
// (tiffinfo -D without warnings, tiffdump's fields, the samples libtiff
// decodes after `tiffcp -c none`) and by our own reader, against samples
// the test subsamples itself.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/TiffWriter.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/UserAbort.h"
#include "support/ExternalTool.h"

namespace iw {
namespace {
namespace converting_writer {

using Bytes = std::vector<uint8_t>;

// --- A little-endian TIFF of one uncompressed strip.
struct Source {
    // The defaults describe one 8-bit grey pixel, so a test sets just the fields it varies; pixels
    // has to be filled to match, because BuildTiff writes it as given and doesn't check its
    // length.
    uint32_t width = 1, height = 1;
    uint16_t bits = 8, samples = 1, photometric = 1;
    Bytes pixels;               // packed rows
    // Plane by plane: the 2^bits reds first, then the greens, then the blues. It is left empty for
    // sources without a palette, and then no ColorMap entry is written.
    std::vector<uint16_t> map;  // ColorMap, 3 x 2^bits
    bool resolution = true;
    uint32_t dpi = 72;
    uint16_t extraSamples = 0;  // the 338 value when samples exceed the colour ones
};

// Takes 32 bits and keeps the low 16, so Le32 can hand over the upper half after a shift and
// callers needn't cast.
void Le16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Le32(Bytes& b, uint32_t v) {
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}

// Lays the file out as header, pixel strip, values too long for their entries, then the directory,
// and last goes back to put the directory's offset into the header. Entries are written in the
// order they are pushed, and TIFF wants tags ascending, so a new tag must be pushed at its place
// in that order.
Bytes BuildTiff(const Source& s) {
    // One directory entry before layout. count is the number of values, not bytes, and values
    // already holds them in little-endian form, so its size decides between inline and separate
    // storage.
    struct E {
        uint16_t tag, type;
        uint32_t count;
        Bytes values;
    };
    std::vector<E> entries;
    auto shorts = [&](uint16_t tag, std::vector<uint32_t> v) {
        E e{tag, 3, uint32_t(v.size()), {}};
        for (uint32_t x : v)
            Le16(e.values, x);
        entries.push_back(e);
    };
    auto longs = [&](uint16_t tag, std::vector<uint32_t> v) {
        E e{tag, 4, uint32_t(v.size()), {}};
        for (uint32_t x : v)
            Le32(e.values, x);
        entries.push_back(e);
    };
    // The strip follows the 8-byte header directly, which fixes its offset before anything is laid
    // out. Putting other data ahead of the pixels would make StripOffsets wrong.
    const uint32_t dataAt = 8;
    longs(256, {s.width});
    longs(257, {s.height});
    // One BitsPerSample value per sample: a grey image has 2 bytes, which stay in the entry, while
    // RGB has 3 x 2 = 6 bytes, which move out of it.
    shorts(258, std::vector<uint32_t>(s.samples, s.bits));
    shorts(259, {1});
    shorts(262, {s.photometric});
    longs(273, {dataAt});
    shorts(277, {s.samples});
    // RowsPerStrip equal to the height makes the whole image a single strip, matching the one
    // offset and one byte count.
    longs(278, {s.height});
    longs(279, {uint32_t(s.pixels.size())});
    if (s.resolution) {
        // A RATIONAL is a numerator and a denominator of 4 bytes each, here dpi / 1. At 8 bytes it
        // never fits in the entry and goes to the separate values. Unit 2, set below, is the inch.
        for (uint16_t tag : {282, 283}) {
            E e{tag, 5, 1, {}};
            Le32(e.values, s.dpi);
            Le32(e.values, 1);
            entries.push_back(e);
        }
        shorts(296, {2});
    }
    if (!s.map.empty())
        shorts(320, std::vector<uint32_t>(s.map.begin(), s.map.end()));
    if (s.extraSamples)
        shorts(338, {s.extraSamples});
    Bytes file = {'I', 'I', 42, 0, 0, 0, 0, 0};
    file.insert(file.end(), s.pixels.begin(), s.pixels.end());
    std::vector<uint32_t> at(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // An entry has 4 bytes for its values; longer ones are stored apart and the entry holds
        // their offset. Offsets must be even in TIFF, hence the padding byte when the file length
        // is odd, as after a strip of 5 bytes.
        if (entries[i].values.size() > 4) {
            if (file.size() & 1)
                file.push_back(0);
            at[i] = uint32_t(file.size());
            file.insert(file.end(), entries[i].values.begin(), entries[i].values.end());
        }
    }
    // The directory itself must start at an even offset too; ifd is taken after the padding.
    if (file.size() & 1)
        file.push_back(0);
    const uint32_t ifd = uint32_t(file.size());
    Le16(file, uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        Le16(file, entries[i].tag);
        Le16(file, entries[i].type);
        Le32(file, entries[i].count);
        if (entries[i].values.size() > 4) {
            Le32(file, at[i]);
        } else {
            // Short values sit at the start of the 4-byte field with zeros after them, so a single
            // SHORT of 3 becomes 03 00 00 00.
            Bytes v = entries[i].values;
            v.resize(4, 0);
            file.insert(file.end(), v.begin(), v.end());
        }
    }
    // A next-directory offset of zero ends the chain: the source has one image.
    Le32(file, 0);
    // Bytes 4 to 7 of the header were left zero because the directory's place wasn't known yet;
    // they now get its offset, low byte first.
    for (int k = 0; k < 4; ++k)
        file[4 + k] = uint8_t(ifd >> (8 * k));
    return file;
}

// Rows are packed and rounded up to whole bytes: 100 pixels of 1 bit take (100 + 7) / 8 = 13
// bytes, leaving 4 unused bits at the end.
uint32_t RowBytes(uint32_t width, uint32_t bits, uint32_t samples) { return (width * bits * samples + 7) / 8; }

// Sample i of a packed row.
uint32_t SampleAt(const uint8_t* row, uint32_t bits, uint32_t i) {
    // Bits are numbered from the top of each byte, as TIFF packs them. With 4-bit samples, sample
    // 1 starts at bit 4, so from a byte 0xAB it collects 0xB. Going bit by bit also handles 6-bit
    // samples that straddle two bytes.
    const uint64_t bit = uint64_t{i} * bits;
    uint32_t v = 0;
    for (uint32_t k = 0; k < bits; ++k) {
        const uint64_t b = bit + k;
        v = v << 1 | ((row[b >> 3] >> (7 - (b & 7))) & 1);
    }
    return v;
}

// --- Conversion.
struct Settings {
    // 0xE800 is 59392 bytes. Tests that must avoid subsampling raise it above the size of their
    // image.
    uint32_t budget = 0xE800;
    uint32_t compression = 1, predictor = 0, tiled = 0, keepDepth = 1, plain = 0;
    // The largest possible value; the thumbnail test lowers it to 1000 to get a sub-image.
    uint32_t thumbnailThreshold = 0xFFFFFFFFu;
    TiffWriteProgress progress;
};

struct Converted {
    uint16_t status = 0;
    Bytes file;
    // Left, top, right, bottom, with right and bottom one past the last black pixel: black in
    // columns 90 to 96 gives 90 and 97.
    int32_t rect[4] = {};
};

// Runs one whole conversion in memory and returns the status, the bytes written and the rectangle.
// The source copy, the two I/O contexts and the settings all outlive the writer, so the addresses
// handed to TiffWriterSet stay valid until it is disposed of.
Converted Convert(const Bytes& sourceFile, const Settings& s) {
    Converted out;
    Bytes copy(sourceFile);
    MemoryIOSource source{copy.data(), copy.size()};
    const TiffIOContext in = MemoryIO(&source);
    // The destination starts as an empty block, and the stream on it enlarges it as the writer
    // writes; its final size is the length of the file.
    Handle block = HandleNew(0, false);
    OPtr<PCStream> stream(NewPCStream(block));
    stream->Open(kStreamReadWrite);
    const TiffIOContext dest = StreamIO(stream.get());
    Handle params = nullptr;
    EXPECT_EQ(TiffWriterCreate(nullptr, &params), 0);
    TiffWriterSet(params, tiffw::kSource, &in);
    TiffWriterSet(params, tiffw::kDestination, &dest);
    TiffWriterSet(params, tiffw::kBudget, &s.budget);
    TiffWriterSet(params, tiffw::kCompression, &s.compression);
    TiffWriterSet(params, tiffw::kPredictor, &s.predictor);
    TiffWriterSet(params, tiffw::kTiled, &s.tiled);
    TiffWriterSet(params, tiffw::kKeepDepth, &s.keepDepth);
    TiffWriterSet(params, tiffw::kPlain, &s.plain);
    TiffWriterSet(params, tiffw::kThumbnailThreshold, &s.thumbnailThreshold);
    TiffWriterSet(params, tiffw::kProgress, &s.progress);
    // Opening is requested through the setter with no value, and after the source and options are
    // in place. The results of the sets above aren't kept, so a refused conversion is seen through
    // the status of this call or of the write, which runs only when the open succeeds.
    out.status = TiffWriterSet(params, tiffw::kOpenSource, nullptr);
    if (out.status == 0)
        out.status = TiffWriterWrite(params);
    // Read while the writer still exists, also after a failure; 16 is the size in bytes of the
    // four values, which are zero to begin with.
    TiffWriterGet(params, tiffw::kRectangle, out.rect, 16);
    TiffWriterDispose(params);
    stream->Close();
    // The bytes are copied out after the stream is closed and before the block is disposed of, so
    // the result owns its file and needs no cleanup by the caller.
    const auto* data = static_cast<const uint8_t*>(HandleDeref(block));
    out.file.assign(data, data + HandleSize(block));
    HandleDispose(block);
    return out;
}

// The process id keeps test processes running side by side off each other's files. Within one
// process the same name gives the same path, so a second Save to it replaces the first.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("iw_tiffwriter_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

void Save(const Bytes& file, const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// Standard error is merged into the output because libtiff's tools print their warnings there, and
// Complaints can find just what is in this text.
std::string ToolOn(const Bytes& file, const std::string& tool) {
    const std::string path = TempPath("tool.tif");
    Save(file, path);
    const std::string out = test::ToolOutput(tool + " " + path + " 2>&1");
    std::filesystem::remove(path);
    return out;
}

// The samples libtiff decodes: recoded uncompressed into one strip, its
// bytes as tiffinfo -d prints them.
Bytes LibtiffSamples(const Bytes& file) {
    const std::string in = TempPath("in.tif"), plain = TempPath("plain.tif");
    Save(file, in);
    // Strips of up to 100000 rows hold any image passed here in one strip, so the parser below
    // needs to read just strip 0. Contiguous layout interleaves the samples in the order in which
    // Expected packs them.
    test::ToolOutput("tiffcp -c none -p contig -s -r 100000 " + in + " " + plain + " 2>&1");
    const std::string dump = test::ToolOutput("tiffinfo -d " + plain + " 2>&1");
    std::filesystem::remove(in);
    std::filesystem::remove(plain);
    Bytes bytes;
    // When a tool fails or decodes nothing there is no such heading; the empty result then differs
    // from the expected samples and the comparison fails.
    const size_t at = dump.find("Strip 0:");
    if (at == std::string::npos)
        return bytes;
    // Skips the 8 characters of the heading itself; what follows is pairs of hex digits separated
    // by white space.
    std::istringstream hex(dump.substr(at + 8));
    std::string word;
    while (hex >> word) {
        // The first word that isn't exactly two hex digits ends the strip's bytes, so text after
        // the dump isn't taken for samples.
        if (word.size() != 2 || !std::isxdigit(uint8_t(word[0])) || !std::isxdigit(uint8_t(word[1])))
            break;
        bytes.push_back(uint8_t(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

// Our reader's rows of the main image.
Bytes OurSamples(const Bytes& file, uint32_t* width, uint32_t* height, uint16_t* bits) {
    // Writes to width, height and bits only after the image opens. Callers therefore start them at
    // zero and check the width before using the result.
    Bytes copy(file);
    MemoryIOSource source{copy.data(), copy.size()};
    Handle image = nullptr;
    uint32_t type = 0;
    Bytes rows;
    if (RasterOpenImage(nullptr, &image, MemoryIO(&source), &type) != 0)
        return rows;
    uint16_t samples = 0;
    RasterGetAttribute(image, attr::kWidth, width, 4);
    RasterGetAttribute(image, attr::kHeight, height, 4);
    RasterGetAttribute(image, attr::kBitsPerSample, bits, 2);
    RasterGetAttribute(image, attr::kSamplesPerPixel, &samples, 2);
    const uint32_t rowBytes = RowBytes(*width, *bits, samples);
    // The buffer has one byte more than a packed row, and just the row's own bytes are appended,
    // so the result has no gaps between rows.
    Bytes row(rowBytes + 1);
    for (uint32_t y = 0; y < *height; ++y) {
        RasterReadPixels(image, MemoryIO(&source), y, 0, *width, row.data(), row.size());
        rows.insert(rows.end(), row.begin(), row.begin() + rowBytes);
    }
    RasterCloseImage(image);
    return rows;
}

// The written image as the test works it out: every factor-th pixel of
// the rows floor(j x L / l), samples brought to the written depth.
Bytes Expected(const Source& s, uint32_t factor, uint16_t bits) {
    // Both sizes round down, so left-over columns and rows at the end are dropped: 100 wide by a
    // factor of 3 gives 33.
    const uint32_t w = s.width / factor, l = s.height / factor;
    const uint32_t inRow = RowBytes(s.width, s.bits, s.samples), outRow = RowBytes(w, bits, s.samples);
    Bytes out(size_t{outRow} * l, 0);
    const uint32_t maxIn = (1u << s.bits) - 1, maxOut = (1u << bits) - 1;
    for (uint32_t j = 0; j < l; ++j) {
        // Rows are spread over the full height instead of being taken at multiples of the factor.
        // With 11 rows and a factor of 4, l is 2 and row 1 comes from 1 x 11 / 2 = 5, not 4.
        // Columns do use plain multiples.
        const uint8_t* row = s.pixels.data() + size_t{uint64_t{j} * s.height / l} * inRow;
        for (uint32_t i = 0; i < w; ++i)
            for (uint32_t k = 0; k < s.samples; ++k) {
                uint32_t v = SampleAt(row, s.bits, i * factor * s.samples + k);
                // Scales to the new range with rounding to the nearest value: 200 at 8 bits
                // becomes (200 x 15 + 127) / 255 = 12 at 4 bits. Equal depths skip this and keep
                // the sample as it is.
                if (bits != s.bits)
                    v = (v * maxOut + maxIn / 2) / maxIn;
                const uint64_t bit = (uint64_t{i} * s.samples + k) * bits;
                // The output starts as zeros, so just the set bits are written and the padding at
                // the end of each row stays zero. That is the form Unpadded brings decoded rows
                // to.
                for (uint32_t b = 0; b < bits; ++b)
                    if ((v >> (bits - 1 - b)) & 1)
                        out[size_t{j} * outRow + ((bit + b) >> 3)] |= uint8_t(0x80 >> ((bit + b) & 7));
            }
    }
    return out;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// tiffinfo's warnings and errors, less the notes on the private tags it
// does not know.
std::string Complaints(const std::string& info) {
    // Searching for "rror" catches both "Error" and "error". Notes on unknown tags are let through
    // because the writer's private tags cause them in a normal file.
    std::istringstream lines(info);
    std::string line, out;
    while (std::getline(lines, line))
        if ((Has(line, "Warning") || Has(line, "rror")) && !Has(line, "Unknown field with tag"))
            out += line + "\n";
    return out;
}

// The bits past the last pixel of each row cleared: tiles repeat the last
// pixel there.
Bytes Unpadded(Bytes rows, uint32_t width, uint32_t bitsPerPixel) {
    const uint32_t rowBytes = (width * bitsPerPixel + 7) / 8;
    // How many bits of the last byte hold pixels, from 1 to 8. For 33 one-bit pixels the row has 5
    // bytes and used is 33 - 32 = 1, so the mask below is 0x80. For an empty row the subtraction
    // wraps, but the next check returns before the value is used.
    const uint32_t used = width * bitsPerPixel - (rowBytes - 1) * 8;
    if (rowBytes == 0 || used == 8)
        return rows;
    for (size_t end = rowBytes; end <= rows.size(); end += rowBytes)
        rows[end - 1] &= uint8_t(0xFF << (8 - used));
    return rows;
}

bool HaveTools() { return test::ToolAvailable("tiffcp") && test::ToolAvailable("tiffinfo") && test::ToolAvailable("tiffdump"); }

// Draws everything from the caller's generator, so a fixed seed and an unchanged order of calls
// give the same images on each run. Adding a draw changes all sources made after it.
Source RandomSource(std::mt19937& random, uint32_t width, uint32_t height, uint16_t bits, uint16_t samples,
                    uint16_t photometric) {
    Source s;
    s.width = width;
    s.height = height;
    s.bits = bits;
    s.samples = samples;
    s.photometric = photometric;
    // Padding bits at the row ends are random as well; a conversion that let them reach the
    // samples would differ from Expected, which reads pixels alone.
    s.pixels.resize(size_t{RowBytes(width, bits, samples)} * height);
    for (uint8_t& p : s.pixels)
        p = uint8_t(random());
    if (photometric == 3) {
        s.map.resize(3u << bits);
        for (uint16_t& v : s.map)
            v = uint16_t(random());
    }
    // The colour samples are 3 for RGB (2), 4 for separated inks (5) and otherwise 1. Only a
    // sample beyond these gets an ExtraSamples entry, as in the case with 4 samples and
    // photometric 2, where the value 2 means unassociated alpha.
    if (samples > (photometric == 2 ? 3 : photometric == 5 ? 4 : 1))
        s.extraSamples = 2;
    return s;
}

// Each case runs twice on fresh random sizes. The written file must raise no libtiff complaint,
// and both our reader and libtiff must return the samples Expected derives from the source, so a
// mistake shared by the writer and our reader still shows.
TEST(TiffWriter, EveryLayoutPassesLibtiffAndDecodesToTheSubsampledSamples) {
    if (!HaveTools())
        GTEST_SKIP() << "libtiff-tools are not installed";
    std::mt19937 random(19104);
    struct Case {
        uint16_t bits, samples, photometric;
        uint32_t compression, predictor, tiled, keepDepth;
    };
    // Each row gives bits, samples, photometric, compression, predictor, tiled and keepDepth.
    // Compression 1 is none, 5 is LZW and 32773 is PackBits; predictor 2 is horizontal
    // differencing.
    const Case cases[] = {
        {8, 1, 1, 1, 0, 0, 1},     {8, 1, 1, 5, 2, 0, 1},     {8, 1, 0, 32773, 0, 0, 1}, {8, 1, 1, 5, 2, 1, 1},
        {8, 1, 1, 1, 0, 0, 0},     {4, 1, 1, 5, 0, 0, 1},     {6, 1, 0, 1, 0, 0, 0},     {1, 1, 0, 32773, 0, 0, 1},
        {1, 1, 1, 5, 0, 1, 1},     {8, 1, 3, 0, 0, 0, 1},     {4, 1, 3, 32773, 0, 1, 1}, {8, 3, 2, 5, 2, 0, 1},
        {8, 3, 2, 1, 0, 1, 1},     {8, 4, 2, 5, 2, 1, 1},     {8, 4, 5, 32773, 0, 0, 1}, {8, 3, 2, 0, 2, 0, 1},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            const uint32_t width = 1 + random() % 300, height = 1 + random() % 200;
            const Source s = RandomSource(random, width, height, c.bits, c.samples, c.photometric);
            Settings settings;
            settings.compression = c.compression;
            settings.predictor = c.predictor;
            settings.tiled = c.tiled;
            settings.keepDepth = c.keepDepth;
            // The first round's budget is far above the largest source, 300 x 200 x 4 = 240000
            // bytes. The second draws 1 to 20000 bytes to force subsampling on the larger images.
            settings.budget = round == 0 ? 0xFFFFFFF : 1 + random() % 20000;
            const Converted out = Convert(BuildTiff(s), settings);
            const std::string what = std::to_string(c.bits) + "x" + std::to_string(c.samples) + " ph " +
                                     std::to_string(c.photometric) + " comp " + std::to_string(c.compression) +
                                     " tiled " + std::to_string(c.tiled) + " " + std::to_string(width) + "x" +
                                     std::to_string(height) + " budget " + std::to_string(settings.budget);
            if (out.status == kRasterBadValue && round == 1)
                continue;  // not one pixel fits so small a budget
            ASSERT_EQ(out.status, 0) << what;
            const std::string info = ToolOn(out.file, "tiffinfo -D");
            EXPECT_EQ(Complaints(info), "") << what;
            uint32_t w = 0, h = 0;
            uint16_t bits = 0;
            const Bytes ours = OurSamples(out.file, &w, &h, &bits);
            ASSERT_GT(w, 0u) << what;
            // The factor is worked out from the two widths, so the width must be known to be above
            // zero first. The height is then checked against the same factor.
            const uint32_t factor = s.width / w;
            EXPECT_EQ(h, s.height / factor) << what;
            // One-bit images stay at 1 bit. Clearing keepDepth brings grey (photometric 0 or 1) to
            // 4 bits, so the 6-bit case is written with 4, while palette and colour images keep
            // their depth.
            const uint16_t expectedBits =
                c.bits == 1 ? 1 : (!c.keepDepth && c.photometric <= 1) ? 4 : c.bits;
            EXPECT_EQ(bits, expectedBits) << what;
            const Bytes expected = Expected(s, factor, expectedBits);
            const uint32_t pixelBits = uint32_t{expectedBits} * c.samples;
            EXPECT_EQ(Unpadded(ours, w, pixelBits), expected) << what;
            EXPECT_EQ(Unpadded(LibtiffSamples(out.file), w, pixelBits), expected) << what;
        }
    }
}

TEST(TiffWriter, SubsamplingDepthAndOffsetsFollowTheBudget) {
    if (!HaveTools())
        GTEST_SKIP() << "libtiff-tools are not installed";
    std::mt19937 random(2000);
    // 2000 x 2000 grey under the default budget: every 9th pixel, the
    // resolution divided by 9.
    Source big = RandomSource(random, 2000, 2000, 8, 1, 1);
    big.dpi = 72;
    // A factor of 8 would give 250 x 250 = 62500 bytes, above the default 59392; a factor of 9
    // gives 222 x 222 = 49284, which fits. The resolution follows as 72 / 9 = 8.
    Converted out = Convert(BuildTiff(big), Settings{});
    ASSERT_EQ(out.status, 0);
    std::string dump = ToolOn(out.file, "tiffdump");
    EXPECT_TRUE(Has(dump, "ImageWidth (256) SHORT (3) 1<222>")) << dump;
    EXPECT_TRUE(Has(dump, "ImageLength (257) SHORT (3) 1<222>")) << dump;
    EXPECT_TRUE(Has(dump, "XResolution (282) RATIONAL (5) 1<8>")) << dump;
    // The unit isn't written; a TIFF reader then assumes inches, which is what the source states.
    EXPECT_FALSE(Has(dump, "ResolutionUnit")) << dump;

    // Keep-depth cleared: 4 bits.
    Settings fourBits;
    fourBits.keepDepth = 0;
    out = Convert(BuildTiff(RandomSource(random, 300, 200, 8, 1, 1)), fourBits);
    ASSERT_EQ(out.status, 0);
    EXPECT_TRUE(Has(ToolOn(out.file, "tiffdump"), "BitsPerSample (258) SHORT (3) 1<4>"));

    // 60000 uncompressed bytes: SHORT StripOffsets; one more: LONG.
    Settings roomy;
    roomy.budget = 1u << 30;
    // One 8-bit pixel per row makes the height equal to the byte count, so the two heights sit on
    // either side of the limit. The budget of 2^30 keeps both free of subsampling.
    for (uint32_t height : {60000u, 60001u}) {
        out = Convert(BuildTiff(RandomSource(random, 1, height, 8, 1, 1)), roomy);
        ASSERT_EQ(out.status, 0);
        dump = ToolOn(out.file, "tiffdump");
        EXPECT_TRUE(Has(dump, height == 60000 ? "StripOffsets (273) SHORT (3)" : "StripOffsets (273) LONG (4)"))
            << height;
        EXPECT_EQ(Complaints(ToolOn(out.file, "tiffinfo -D")), "");
    }
}

TEST(TiffWriter, OneBitBoundsAndTwoColourPalettes) {
    // No black pixel: (0, 0, 8, 8). Black only near a corner: its box.
    Source s;
    s.width = 100;
    s.height = 60;
    s.bits = 1;
    s.photometric = 0;  // 1 is black
    s.pixels.assign(size_t{RowBytes(100, 1, 1)} * 60, 0);
    Converted out = Convert(BuildTiff(s), Settings{});
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(std::vector<int32_t>(out.rect, out.rect + 4), (std::vector<int32_t>{0, 0, 8, 8}));
    const uint32_t rowBytes = RowBytes(100, 1, 1);
    // Sets a 7 x 7 square, columns 90 to 96 and rows 50 to 56. The rectangle expected next ends at
    // 97 and 57, one past it.
    for (uint32_t y = 50; y < 57; ++y)
        for (uint32_t x = 90; x < 97; ++x)
            s.pixels[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    out = Convert(BuildTiff(s), Settings{});
    EXPECT_EQ(std::vector<int32_t>(out.rect, out.rect + 4), (std::vector<int32_t>{90, 50, 97, 57}));
    // Subsampled by 3 (20 rows written, the last from source row 57), black
    // only in the two rows below it and in a column no written pixel takes:
    // every source row counts.
    std::fill(s.pixels.begin(), s.pixels.end(), 0);
    // Column 97 isn't a multiple of 3, and the last written column is 32 x 3 = 96, so the pixels
    // can be found only by scanning the full source.
    for (uint32_t y = 58; y < 60; ++y)
        s.pixels[y * rowBytes + 97 / 8] |= uint8_t(0x80 >> (97 % 8));
    Settings third;
    // 33 pixels need 5 bytes, so the budget is 5 x 20 = 100. A factor of 2 would need 7 x 30 = 210
    // bytes, so 3 is the first that fits, and it fits exactly: the budget is an inclusive limit.
    third.budget = RowBytes(100 / 3, 1, 1) * 20;
    out = Convert(BuildTiff(s), third);
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(std::vector<int32_t>(out.rect, out.rect + 4), (std::vector<int32_t>{97, 58, 98, 60}));
    if (HaveTools()) {
        const std::string dump = ToolOn(out.file, "tiffdump");
        EXPECT_TRUE(Has(dump, "RowsPerStrip (278) SHORT (3) 1<4>")) << dump;
        EXPECT_TRUE(Has(dump, "Compression (259) SHORT (3) 1<1>")) << dump;
        EXPECT_TRUE(Has(dump, "32775 (0x8007) SHORT (3) 1<1>")) << dump;
    }

    // A red and yellow 1-bit palette: black for red, white for yellow.
    Source palette;
    palette.width = 16;
    palette.height = 2;
    palette.bits = 1;
    palette.photometric = 3;
    palette.pixels = {0xF0, 0x0F, 0x00, 0xFF};
    // In plane order the reds are 65535 and 65535, the greens 0 and 65535, the blues 0 and 0:
    // entry 0 is red and entry 1 yellow.
    palette.map = {65535, 65535, 0, 65535, 0, 0};  // red, yellow
    out = Convert(BuildTiff(palette), Settings{});
    ASSERT_EQ(out.status, 0);
    Bytes copy(out.file);
    MemoryIOSource source{copy.data(), copy.size()};
    Handle image = nullptr;
    uint32_t type = 0;
    ASSERT_EQ(RasterOpenImage(nullptr, &image, MemoryIO(&source), &type), 0);
    std::vector<uint16_t> map(6);
    ASSERT_EQ(RasterGetAttribute(image, attr::kPrivateColorMap, map.data(), 12), 0);
    // Again plane by plane: each of red, green and blue runs from 0 to 65535, so entry 0 is black
    // and entry 1 white.
    EXPECT_EQ(map, (std::vector<uint16_t>{0, 65535, 0, 65535, 0, 65535}));
    std::vector<uint16_t> grey(2);
    EXPECT_EQ(RasterGetAttribute(image, attr::kGreyMap, grey.data(), 4), 0);
    RasterCloseImage(image);
}

TEST(TiffWriter, PrivateTagsUnlessPlainAndTheThumbnailSubImage) {
    if (!HaveTools())
        GTEST_SKIP() << "libtiff-tools are not installed";
    std::mt19937 random(33);
    const Bytes grey = BuildTiff(RandomSource(random, 120, 90, 8, 1, 1));
    Settings settings;
    settings.compression = 5;
    settings.predictor = 2;
    // The source has 120 x 90 = 10800 one-byte pixels, well over this threshold, so a SubIFD entry
    // is expected.
    settings.thumbnailThreshold = 1000;
    Converted out = Convert(grey, settings);
    ASSERT_EQ(out.status, 0);
    std::string dump = ToolOn(out.file, "tiffdump");
    // The strings are matched as parts of the dump, so some stop before the values, where just the
    // tag, type and count are fixed.
    for (const char* tag : {"32770 (0x8002) SHORT (3) 768", "32771 (0x8003) SHORT (3) 16", "32772 (0x8004) RATIONAL",
                            "32775 (0x8007) SHORT (3) 1<3>", "32779 (0x800b) SHORT (3) 1<300>", "SubIFD (330) LONG (4) 1",
                            "Predictor (317) SHORT (3) 1<2>"})
        EXPECT_TRUE(Has(dump, tag)) << tag << "\n" << dump;
    EXPECT_EQ(Complaints(ToolOn(out.file, "tiffinfo -D")), "");
    // The thumbnail's directory, made the first of a copy of the file:
    // libtiff reads it as a reduced image of at most the thumbnail budget.
    const size_t at = dump.find("SubIFD (330) LONG (4) 1<");
    ASSERT_NE(at, std::string::npos);
    // 24 is the length of the text searched for, so the number starts right after the "<"; stoul
    // stops at the closing bracket.
    const uint32_t thumb = uint32_t(std::stoul(dump.substr(at + 24)));
    Bytes copy(out.file);
    // Replaces the header's offset of the first directory, low byte first, which relies on the
    // writer producing a little-endian file. The rest of the copy is unchanged, so the thumbnail's
    // own offsets still hold.
    for (int k = 0; k < 4; ++k)
        copy[4 + k] = uint8_t(thumb >> (8 * k));
    const std::string thumbDump = ToolOn(copy, "tiffdump");
    EXPECT_TRUE(Has(thumbDump, "SubFileType (254) LONG (4) 1<1>")) << thumbDump;
    EXPECT_TRUE(Has(thumbDump, "StripOffsets (273) LONG (4)")) << thumbDump;
    EXPECT_EQ(Complaints(ToolOn(copy, "tiffinfo -D")), "");
    EXPECT_FALSE(LibtiffSamples(copy).empty());

    settings = Settings{};
    settings.plain = 1;
    out = Convert(grey, settings);
    ASSERT_EQ(out.status, 0);
    dump = ToolOn(out.file, "tiffdump");
    // This prefix of the hex form covers the tags 0x8000 to 0x800F at once, and with them the
    // private ones looked for above.
    EXPECT_FALSE(Has(dump, "(0x800")) << dump;
    EXPECT_FALSE(Has(dump, "SubIFD")) << dump;
}

// A return of zero from the progress callback asks the writer to stop; it then ends with
// kTiffWriteCancelled.
int16_t StopAtOnce(int16_t, void*) { return 0; }
bool AbortNow() { return true; }

TEST(TiffWriter, CancelsAndRefusals) {
    std::mt19937 random(7);
    const Bytes grey = BuildTiff(RandomSource(random, 200, 100, 8, 1, 1));
    Settings settings;
    settings.progress = {&StopAtOnce, nullptr};
    EXPECT_EQ(Convert(grey, settings).status, kTiffWriteCancelled);
    settings = Settings{};
    settings.compression = 7;
    EXPECT_EQ(Convert(grey, settings).status, kRasterBadValue);
    Handle params = nullptr;
    ASSERT_EQ(TiffWriterCreate(nullptr, &params), 0);
    EXPECT_EQ(TiffWriterWrite(params), kRasterBadValue);  // no source
    const float zero = 0;
    EXPECT_EQ(TiffWriterSet(params, tiffw::kResolutionX, &zero), kRasterBadValue);
    uint32_t value = 0;
    // The size passed, 2, doesn't match the 4-byte value and must be refused; a caller has to give
    // the size of the attribute's type.
    EXPECT_EQ(TiffWriterGet(params, tiffw::kBytesWritten, &value, 2), kRasterBadValue);
    TiffWriterDispose(params);

    // The driver: a cancel through the user-abort poll is thrown as 0.
    Handle inBlock = HandleNew(grey.size(), false);
    std::memcpy(HandleDeref(inBlock), grey.data(), grey.size());
    OPtr<PCStream> in(NewPCStream(inBlock));
    Handle outBlock = HandleNew(0, false);
    OPtr<PCStream> out(NewPCStream(outBlock));
    // The hook is global to the process. It is taken out below, and the recorded abort reset,
    // after the exception has been caught; otherwise later tests in the same run would be
    // cancelled too.
    SetUserAbortPollHook(&AbortNow);
    // Starts at -1 so that a 0 at the end can come only from the exception: returning without a
    // throw would leave -1 and fail the check.
    int32_t code = -1;
    try {
        ConvertImageToTiff(in.get(), out.get(), 0, 0xE800, nullptr, true, nullptr);
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    SetUserAbortPollHook(nullptr);
    ResetUserAbort();
    EXPECT_EQ(code, 0);
    HandleDispose(inBlock);
    HandleDispose(outBlock);
}

TEST(TiffWriter, ConvertImageToTiffReportsTheSourceAndItsBounds) {
    Source s;
    s.width = 64;
    s.height = 40;
    s.bits = 1;
    s.photometric = 0;
    s.dpi = 144;
    s.pixels.assign(size_t{RowBytes(64, 1, 1)} * 40, 0);
    // A row of 64 one-bit pixels has 8 bytes, so this is byte 2 of row 10, covering pixels 16 to
    // 23. 0x18 sets its bits 3 and 4 from the left, giving 16 + 3 = 19 and 20, and hence a crop of
    // 2 x 1 at (19, 10).
    s.pixels[10 * 8 + 2] = 0x18;  // pixels 19 and 20 of row 10
    const Bytes file = BuildTiff(s);
    Handle inBlock = HandleNew(file.size(), false);
    std::memcpy(HandleDeref(inBlock), file.data(), file.size());
    OPtr<PCStream> in(NewPCStream(inBlock));
    Handle outBlock = HandleNew(0, false);
    OPtr<PCStream> out(NewPCStream(outBlock));
    RasterImageInfo info;
    ConvertImageToTiff(in.get(), out.get(), 0, 0xE800, nullptr, true, &info);
    EXPECT_EQ(info.width, 64u);
    EXPECT_EQ(info.height, 40u);
    EXPECT_EQ(info.crop.left, 19);
    EXPECT_EQ(info.crop.top, 10);
    EXPECT_EQ(info.crop.visibleWidth, 2);
    EXPECT_EQ(info.crop.visibleHeight, 1);
    EXPECT_GT(HandleSize(outBlock), 8u);
    // The written preview's own summary, read back from its data.
    RasterImageInfo preview;
    ReadImageInfoFromData(out.get(), kFileTypeTIF, &preview);
    EXPECT_EQ(preview.width, 64u);
    EXPECT_EQ(preview.bits, 1);
    // The resolution is 16.16 fixed point, so 144 dpi is 144 x 65536. It comes through undivided
    // because the small image isn't subsampled.
    EXPECT_EQ(preview.dpiX, 144 * 65536);
    // Data that is no image is thrown with the reader's code.
    Handle junkBlock = HandleNew(16, true);
    OPtr<PCStream> junk(NewPCStream(junkBlock));
    int32_t code = 0;
    try {
        ReadImageInfoFromData(junk.get(), 0, &preview);
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    EXPECT_EQ(code, kRasterUnrecognised);
    HandleDispose(junkBlock);
    HandleDispose(inBlock);
    HandleDispose(outBlock);
}

// A file that can't be opened gives an empty result, which the size check or the conversion status
// in the calling test then shows.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PNG and BMP sources (made by ImageMagick) and a TIFF in separate planes
// (made by tiffcp): the written samples are those ImageMagick or libtiff
// decode from the source.
TEST(TiffWriter, PngBmpAndPlanarSourcesConvertLikeTheirOwnDecoders) {
    if (!HaveTools() || !test::ToolAvailable("convert"))
        GTEST_SKIP() << "libtiff-tools or ImageMagick are not installed";
    const std::string png = TempPath("src.png"), bmp = TempPath("src.bmp"), raw = TempPath("src.rgb");
    // The BMP and the raw samples are both made from the finished PNG, so one raw file is the
    // reference for both sources.
    ASSERT_TRUE(test::RunTool("convert -size 37x23 -seed 5 plasma:red-blue -depth 8 -type TrueColor " + png +
                              " && convert " + png + " BMP3:" + bmp + " && convert " + png + " rgb:" + raw));
    const Bytes rgb = ReadFile(raw);
    ASSERT_EQ(rgb.size(), size_t{37} * 23 * 3);
    Settings settings;
    // 2^20 bytes is above both images here (37 x 23 x 3 = 2553 and 45 x 31 x 3 = 4185), so the
    // samples can be compared one for one with the source.
    settings.budget = 1u << 20;
    settings.compression = 5;
    settings.predictor = 2;
    for (const std::string& path : {png, bmp}) {
        const Converted out = Convert(ReadFile(path), settings);
        ASSERT_EQ(out.status, 0) << path;
        EXPECT_EQ(Complaints(ToolOn(out.file, "tiffinfo -D")), "") << path;
        // Samples of 8 bits fill their rows to the last byte, so no padding has to be cleared
        // before comparing.
        EXPECT_EQ(LibtiffSamples(out.file), rgb) << path;
    }
    std::mt19937 random(284);
    const Source s = RandomSource(random, 45, 31, 8, 3, 2);
    const std::string contig = TempPath("contig.tif"), separate = TempPath("separate.tif");
    Save(BuildTiff(s), contig);
    // tiffcp splits the interleaved samples into one LZW-compressed plane per colour. The
    // conversion must put them back together, so the result is compared with the original
    // interleaved pixels.
    ASSERT_TRUE(test::RunTool("tiffcp -p separate -c lzw " + contig + " " + separate));
    const Converted out = Convert(ReadFile(separate), settings);
    ASSERT_EQ(out.status, 0);
    EXPECT_TRUE(Has(ToolOn(out.file, "tiffdump"), "SamplesPerPixel (277) SHORT (3) 1<3>"));
    EXPECT_EQ(LibtiffSamples(out.file), s.pixels);
    for (const std::string& path : {png, bmp, raw, contig, separate})
        std::filesystem::remove(path);
}

// What the placed-image drawing stores in a preview: grey map, screen
// angle, frequency, spot kind and screen mode, each rewritten in place in
// the written file and read back after reopening it.
TEST(TiffWriter, APreviewsPrivateValuesAreRewrittenInPlace) {
    std::mt19937 random(141);
    for (uint16_t bits : {uint16_t{1}, uint16_t{8}}) {
        Source s = RandomSource(random, 40, 30, bits, 1, 1);
        Converted out = Convert(BuildTiff(s), Settings{});
        ASSERT_EQ(out.status, 0);
        // Works directly on the written file's buffer, not on a copy, so the values set below
        // change out.file itself. The buffer keeps its size, so each value must go into space the
        // writer already made for it.
        MemoryIOFile file{out.file.data(), out.file.size()};
        const TiffIOContext io = MemoryFileIO(&file);
        Handle image = nullptr;
        uint32_t type = 0;
        ASSERT_EQ(RasterOpenImage(nullptr, &image, io, &type), 0);
        // The grey map has 2 entries for a 1-bit image and 16 for the 8-bit one.
        const uint32_t n = bits == 1 ? 2 : 16;
        std::vector<uint16_t> grey(n);
        // Falls from 200 to 0 in equal steps, rounded: with 16 entries 200, 187, 174 and so on;
        // with 2 entries 200 and 0.
        for (uint32_t i = 0; i < n; ++i)
            grey[i] = uint16_t(200 - i * 200 / (n - 1));  // a reversed map
        const float angle = 315.0f, frequency = 85.0f;
        const uint16_t spot = 2, mode = bits == 1 ? 1 : 2;
        EXPECT_EQ(RasterSetAttribute(image, attr::kGreyMap, grey.data(), grey.size() * 2, &io), 0);
        EXPECT_EQ(RasterSetAttribute(image, attr::kScreenAngle, &angle, 4, &io), 0);
        EXPECT_EQ(RasterSetAttribute(image, attr::kScreenFrequency, &frequency, 4, &io), 0);
        EXPECT_EQ(RasterSetAttribute(image, attr::kSpotKind, &spot, 2, &io), 0);
        EXPECT_EQ(RasterSetAttribute(image, attr::kScreenMode, &mode, 2, &io), 0);
        RasterCloseImage(image);

        // Opening the image again makes the reader parse the buffer afresh, so the values read
        // back come from the file's bytes and not from the closed image's state.
        ASSERT_EQ(RasterOpenImage(nullptr, &image, io, &type), 0);
        std::vector<uint16_t> back(n);
        EXPECT_EQ(RasterGetAttribute(image, attr::kGreyMap, back.data(), back.size() * 2), 0);
        EXPECT_EQ(back, grey) << bits;
        float a = 0, f = 0;
        uint16_t k = 0, m = 0;
        EXPECT_EQ(RasterGetAttribute(image, attr::kScreenAngle, &a, 4), 0);
        EXPECT_EQ(RasterGetAttribute(image, attr::kScreenFrequency, &f, 4), 0);
        EXPECT_EQ(RasterGetAttribute(image, attr::kSpotKind, &k, 2), 0);
        EXPECT_EQ(RasterGetAttribute(image, attr::kScreenMode, &m, 2), 0);
        EXPECT_FLOAT_EQ(a, 315.0f);
        EXPECT_FLOAT_EQ(f, 85.0f);
        EXPECT_EQ(k, spot);
        EXPECT_EQ(m, mode);
        RasterCloseImage(image);
        // Checks that the file is still well formed for libtiff after the in-place changes.
        if (HaveTools()) {
            EXPECT_EQ(Complaints(ToolOn(out.file, "tiffinfo -D")), "");
        }
    }
}

}  // namespace converting_writer
}  // namespace
}  // namespace iw
