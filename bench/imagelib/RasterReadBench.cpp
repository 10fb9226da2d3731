// Reading raster files row by row: a 4000 x 4000 RGB TIFF uncompressed, in
// LZW, LZW with the horizontal predictor, PackBits and 256 x 256 tiles,
// with libtiff's own reading of the same files as the peer; LZW encoding of
// 64 MB in strips; a 24-bit 8000 x 8000 BMP.
#include <benchmark/benchmark.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/TiffCoders.h"

namespace {

// Times the reading of generated TIFFs in five layouts, by the iw reader and by libtiff, and adds
// a run of LZW encoding and one of BMP reading. Picture() makes the pixels, WriteTiff() stores
// them through libtiff, and FileOf() remembers the path under the layout's name, so both readers
// of a layout get the same file. The TIFF runs are registered from kLayouts by a static
// initialiser, the other two by the BENCHMARK macro. A TIFF is written when a run first asks for
// it, before that run's timed loop.
constexpr uint32_t kSide = 4000;

// A picture with runs and noise, so that the coders have work of both kinds.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height) {
    // The product is widened to size_t first, so large sizes do not overflow 32 bits.
    std::vector<uint8_t> rgb(size_t{width} * height * 3);
    uint32_t seed = 7;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t{y} * width + x) * 3];
            seed = seed * 1103515245u + 12345u;
            // Blocks of 64 pixels, noisy where column and row numbers add up to a multiple of 3: x
            // = 130, y = 70 gives 2 + 1 = 3, noisy; x = 70, y = 0 gives 1, smooth. Smooth red
            // holds its value for 16 pixels.
            const bool noisy = (x / 64 + y / 64) % 3 == 0;
            p[0] = noisy ? uint8_t(seed >> 24) : uint8_t(x / 16);
            // Ramps keep their low 8 bits. At 4000 rows y / 16 ends at 249, but in the 5462 rows
            // of the LZW run it reaches 341, stored as 85.
            p[1] = noisy ? uint8_t(seed >> 16) : uint8_t(y / 16);
            p[2] = uint8_t((x + y) / 32);
        }
    return rgb;
}

// Writes the picture with libtiff: compression, predictor, tiles of 256.
std::string WriteTiff(const char* name, uint16_t compression, uint16_t predictor, bool tiled) {
    const std::string path = std::string("/tmp/iw_bench_") + name + ".tif";
    // Shared by all layouts, so only the first call pays for making the picture.
    static const std::vector<uint8_t> rgb = Picture(kSide, kSide);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (predictor != 1)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
    if (tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 256);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 256);
        std::vector<uint8_t> tile(256 * 256 * 3);
        for (uint32_t ty = 0; ty < kSide; ty += 256)
            for (uint32_t tx = 0; tx < kSide; tx += 256) {
                // Clears what the previous tile left. The tiles at the right and bottom edges are
                // filled only in part: the last one starts at 3840 and has 160 picture columns,
                // the other 96 staying zero.
                std::fill(tile.begin(), tile.end(), 0);
                for (uint32_t y = 0; y < 256 && ty + y < kSide; ++y)
                    for (uint32_t x = 0; x < 256 && tx + x < kSide; ++x)
                        std::memcpy(&tile[(y * 256 + x) * 3], &rgb[((size_t{ty} + y) * kSide + tx + x) * 3], 3);
                // The tile is named by the pixel position of its corner, not by an index; 16 x 16
                // = 256 tiles cover the picture.
                TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
            }
    } else {
        // Compressed strips hold 8 rows, which makes 500 strips; uncompressed data is a single
        // strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, compression == COMPRESSION_NONE ? kSide : 8);
        for (uint32_t y = 0; y < kSide; ++y)
            TIFFWriteScanline(tif, const_cast<uint8_t*>(&rgb[size_t{y} * kSide * 3]), y, 0);
    }
    TIFFClose(tif);
    return path;
}

// Yields an empty vector both when the file does not open and when fewer bytes arrive than its
// size promised.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            bytes.clear();
        std::fclose(f);
    }
    return bytes;
}

// The file is loaded before the loop, so an iteration covers opening, 4000 rows and closing from
// memory. Tiled files are read by rows too, which leaves putting rows together from tiles to the
// reader.
void ReadOurs(benchmark::State& state, const std::string& path) {
    const std::vector<uint8_t> bytes = FileBytes(path);
    std::vector<uint8_t> row(kSide * 3);
    for (auto _ : state) {
        iw::MemoryIOSource source{bytes.data(), bytes.size()};
        const iw::TiffIOContext io = iw::MemoryIO(&source);
        iw::RasterFileContext context;
        iw::RasterFileContextInit(&context);
        uint32_t type = 0;
        if (iw::RasterFileOpen(io, &type, &context) != 0) {
            state.SkipWithError("not opened");
            // The context is closed on this path as well, since the early return skips the close
            // at the end of the loop.
            iw::RasterFileClose(&context);
            return;
        }
        for (uint32_t y = 0; y < kSide; ++y)
            iw::RasterFileReadRowBytes(io, &context, y, 0, kSide * 3, row.data());
        benchmark::DoNotOptimize(row.data());
        iw::RasterFileClose(&context);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}

// Opens the file by path in each iteration. For tiled files it decodes tile by tile into one
// buffer and does not assemble rows, which ReadOurs() does ask for.
void ReadLibtiff(benchmark::State& state, const std::string& path, bool tiled) {
    std::vector<uint8_t> row(kSide * 3), tile(256 * 256 * 3);
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        if (tiled) {
            for (uint32_t ty = 0; ty < kSide; ty += 256)
                for (uint32_t tx = 0; tx < kSide; tx += 256)
                    TIFFReadTile(tif, tile.data(), tx, ty, 0, 0);
        } else {
            for (uint32_t y = 0; y < kSide; ++y)
                TIFFReadScanline(tif, row.data(), y, 0);
        }
        benchmark::DoNotOptimize(row.data());
        TIFFClose(tif);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}

// One row of the benchmark table; name serves as the benchmark's suffix, as part of the file name
// and as the key in FileOf(), so it must be unique.
struct Layout {
    const char* name;
    uint16_t compression;
    uint16_t predictor;
    bool tiled;
};
// Predictor 1 means none and 2 horizontal differencing.
constexpr Layout kLayouts[] = {{"none", COMPRESSION_NONE, 1, false},
                               {"lzw", COMPRESSION_LZW, 1, false},
                               {"lzw_predictor", COMPRESSION_LZW, 2, false},
                               {"packbits", COMPRESSION_PACKBITS, 1, false},
                               {"tiled_lzw", COMPRESSION_LZW, 1, true}};

void BM_LzwEncode64MB(benchmark::State& state) {
    // 4096 * 4 / 3 + 1 = 5462 rows give 67,117,056 bytes, just over the 67,108,864 wanted; without
    // the + 1 the picture would fall 4,096 bytes short.
    const std::vector<uint8_t> rgb = Picture(4096, 4096 * 4 / 3 + 1);
    constexpr uint32_t kStrip = 16384;
    const size_t total = size_t{64} << 20;
    iw::LzwEncoder encoder;
    if (iw::LzwEncoderCreate(kStrip, &encoder) != 0) {
        state.SkipWithError("no encoder");
        return;
    }
    for (auto _ : state) {
        size_t out = 0;
        // Takes whole strips only: 67,108,864 / 16,384 = 4096 of them, with nothing left over.
        for (size_t at = 0; at + kStrip <= std::min(total, rgb.size()); at += kStrip) {
            uint32_t length = 0;
            // One encoder serves every strip, so its creation is not timed; the length comes back
            // through the last argument.
            iw::LzwEncodeStrip(&encoder, rgb.data() + at, kStrip, &length);
            out += length;
        }
        benchmark::DoNotOptimize(out);
    }
    iw::LzwEncoderFree(&encoder);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::min(total, rgb.size())));
}
BENCHMARK(BM_LzwEncode64MB)->Unit(benchmark::kMillisecond);

void BM_Bmp24Rows(benchmark::State& state) {
    constexpr uint32_t kBmpSide = 8000;
    // BMP rows are padded to a multiple of 4 bytes. 8000 * 3 = 24,000 is one already, so no
    // padding arises here.
    const uint32_t rowLength = (kBmpSide * 3 + 3) / 4 * 4;
    std::vector<uint8_t> file(54 + size_t{rowLength} * kBmpSide, 0x5A);
    const auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    // Pixel data starts after the 14-byte file header and the 40-byte info header, 54 bytes in
    // all.
    put32(10, 54);
    put32(14, 40);
    put32(18, kBmpSide);
    put32(22, kBmpSide);
    file[26] = 1;
    file[27] = 0;
    // 24 bits a pixel, with the zero compression field below meaning plain rows, so no palette is
    // needed.
    file[28] = 24;
    file[29] = 0;
    put32(30, 0);
    std::vector<uint8_t> row(kBmpSide * 3);
    for (auto _ : state) {
        iw::MemoryIOSource source{file.data(), file.size()};
        const iw::TiffIOContext io = iw::MemoryIO(&source);
        iw::RasterFileContext context;
        iw::RasterFileContextInit(&context);
        uint32_t type = 0;
        iw::RasterFileOpen(io, &type, &context);
        for (uint32_t y = 0; y < kBmpSide; ++y)
            iw::RasterFileReadRowBytes(io, &context, y, 0, kBmpSide * 3, row.data());
        benchmark::DoNotOptimize(row.data());
        iw::RasterFileClose(&context);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBmpSide * kBmpSide * 3);
}
BENCHMARK(BM_Bmp24Rows)->Unit(benchmark::kMillisecond);

// The file of a layout, written on first use.
const std::string& FileOf(const Layout& layout) {
    static std::map<std::string, std::string> files;
    auto found = files.find(layout.name);
    if (found == files.end())
        found = files.emplace(layout.name, WriteTiff(layout.name, layout.compression, layout.predictor, layout.tiled))
                    .first;
    return found->second;
}

// The TIFF layouts, ours and libtiff's.
const int kRegistered = [] {
    for (const Layout& layout : kLayouts) {
        const std::string name = layout.name;
        // The layout is captured by value because the lambda runs long after this loop has ended.
        // FileOf() is evaluated before the reader is entered, which keeps the writing out of its
        // timing.
        benchmark::RegisterBenchmark(("BM_TiffRows_ours/" + name).c_str(), [layout](benchmark::State& state) {
            ReadOurs(state, FileOf(layout));
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_TiffRows_libtiff/" + name).c_str(), [layout](benchmark::State& state) {
            ReadLibtiff(state, FileOf(layout), layout.tiled);
        })->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace
