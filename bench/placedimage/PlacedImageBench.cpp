// Placed raster images: building the reduced copy of a 6000 x 4000 RGB
// TIFF (the display levels' budgets), drawing that image placed at 10 %,
// 100 % and 400 % into an offscreen bitmap, and decoding a set of PNGs of
// every colour type through the front end's row reader, with libpng's own
// png_image_finish_read of the same files as the peer.
#include <benchmark/benchmark.h>

#include <png.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Core/Db/ImageImport.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Db/TIFFCache.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/TiffIO.h"
#include "Core/ImageLib/TiffRowWriter.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Data.h"
#include "Core/Props/Prefs.h"
#include "Core/Render/DrawPort.h"

namespace {

using namespace iw;

constexpr uint32_t kWidth = 6000, kHeight = 4000;

// Row callback for TiffWriteFromRows. Red rises from left to right and green from top to bottom,
// both from 0 to 249, while blue changes from pixel to pixel, so the picture has smooth and busy
// parts at once. For example, x 4800 in row 1600 gives 200, 100, 128. The line buffer is static
// and shared by all calls, so rows must be made one at a time.
void WriteRow(MStream* stream, uint32_t row, void*) {
    static std::vector<uint8_t> line(size_t{kWidth} * 3);
    for (uint32_t x = 0; x < kWidth; ++x) {
        line[3 * x] = uint8_t(x / 24);
        line[3 * x + 1] = uint8_t(row / 16);
        line[3 * x + 2] = uint8_t((x ^ row) & 0xFF);
    }
    stream->WriteBytes(static_cast<int32_t>(line.size()), line.data());
}

// The 6000 x 4000 RGB TIFF (72 MB), written once.
const std::vector<uint8_t>& BigTiff() {
    // Built by the first benchmark that asks and kept until the process ends, so the returned
    // reference stays valid and later callers pay nothing.
    static const std::vector<uint8_t> bytes = [] {
        TiffRowImage image;
        image.width = kWidth;
        image.height = kHeight;
        image.kind = 3;
        image.samples = 3;
        const std::vector<uint8_t> record = TiffRowImageRecord(image);
        // Starts empty and takes its size from what the stream writes.
        Handle block = HandleNew(0, false);
        std::vector<uint8_t> out;
        {
            // The scope closes and releases the stream before the block is read and disposed of
            // below.
            OPtr<PCStream> stream(NewPCStream(block));
            stream->Open(kStreamReadWrite);
            TiffWriteFromRows(stream.get(), record.data(), nullptr, nullptr, nullptr, &WriteRow, nullptr, nullptr);
            stream->Close();
        }
        const auto* p = static_cast<const uint8_t*>(HandleDeref(block));
        // The pointer leads into the block, so the bytes must be copied out before HandleDispose.
        out.assign(p, p + HandleSize(block));
        HandleDispose(block);
        return out;
    }();
    return bytes;
}

// The reduced copy under the budget of each display level.
void BM_BuildPreview(benchmark::State& state) {
    // The argument is the display level. The file is copied into a block and opened once, outside
    // the timing, so the loop measures the reduction alone.
    const std::vector<uint8_t>& tiff = BigTiff();
    Handle block = HandleNew(tiff.size(), false);
    std::memcpy(HandleDeref(block), tiff.data(), tiff.size());
    OPtr<PCStream> stream(NewPCStream(block));
    stream->Open(0);
    // The budget depends on the level and the file size, neither of which changes between passes,
    // so it is computed once.
    const uint32_t budget = PreviewBudget(static_cast<int32_t>(state.range(0)), tiff.size());
    for (auto _ : state) {
        // A new result for every pass, so nothing carries over from the previous one.
        ReducedImage reduced;
        const uint16_t status = BuildReducedImage(stream.get(), kFileTypeTIF, budget, true, &reduced);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(reduced.tiff.data());
    }
    stream->Close();
    HandleDispose(block);
    // Counts the bytes of the full TIFF, not those of the reduced copy, so the levels can be
    // compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(tiff.size()));
}
BENCHMARK(BM_BuildPreview)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// The placed image drawn into a 600 x 400 bitmap at a zoom in per cent,
// with the preference of the full image (4) or the preview (3).
void BM_DrawPlacedTiff(benchmark::State& state) {
    // Paired with PortShutdown at the end; all drawing has to happen between the two.
    PortInit();
    // The second argument picks the preference: 1 sets the full image, 0 the preview. It is set on
    // every run because the value from the previous run would otherwise still hold.
    SetPrefByName("ImageDisplayResolution", state.range(1) ? "4" : "3");
    const std::vector<uint8_t>& tiff = BigTiff();
    OPtr<ImageImport> image(NewImageImport());
    OPtr<Color6> black(NewColor6());
    image->InitAttrs(black.get(), nullptr, false);
    OPtr<DataList> data(NewDataList(0));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(tiff.size()), tiff.data());
    image->SetData(data.get());
    image->PurgeData(true);
    const double zoom = state.range(0) / 100.0;
    // The drawn area shrinks as the zoom grows, so the result always fills 600 x 400 pixels: at 10
    // % the box is 6000 x 4000, the whole image, at 100 % it is 600 x 400 and at 400 % only 150 x
    // 100. The zooms thus differ in how much source they cover, not in output size.
    const FixedRect box{0, 0, DoubleToFixed(600 / zoom), DoubleToFixed(400 / zoom)};
    DrawElementsToBitmap(image.get(), box, DoubleToFixed(zoom), 600, 400);  // builds the preview
    for (auto _ : state) {
        plat::Bitmap shown = DrawElementsToBitmap(image.get(), box, DoubleToFixed(zoom), 600, 400);
        benchmark::DoNotOptimize(shown);
    }
    // Lets the image go while the port is still up.
    image = nullptr;
    PortShutdown();
}
BENCHMARK(BM_DrawPlacedTiff)
    ->Args({10, 0})->Args({100, 0})->Args({400, 0})->Args({10, 1})->Args({100, 1})->Args({400, 1})
    ->Unit(benchmark::kMillisecond);

// PNGs of 1000 x 800 pixels in every colour type and depth libpng's
// simplified writer makes, interlacing aside.
const std::vector<std::vector<uint8_t>>& PngSet() {
    static const std::vector<std::vector<uint8_t>> files = [] {
        std::vector<std::vector<uint8_t>> out;
        for (png_uint_32 format : std::initializer_list<png_uint_32>{PNG_FORMAT_GRAY, PNG_FORMAT_GA, PNG_FORMAT_RGB, PNG_FORMAT_RGBA,
                                   PNG_FORMAT_LINEAR_Y, PNG_FORMAT_LINEAR_RGB_ALPHA, PNG_FORMAT_RGB_COLORMAP}) {
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            image.width = 1000;
            image.height = 800;
            image.format = format;
            // The size macro works from width, height and format, so those are set first: the RGB
            // format takes 2400000 bytes, the 16-bit linear one with alpha 6400000.
            std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = uint8_t((i * 7) ^ (i >> 9));
            std::vector<uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(image));
            for (size_t i = 0; i < colormap.size(); ++i)
                colormap[i] = uint8_t(i * 13);
            if (format & PNG_FORMAT_FLAG_COLORMAP)
                image.colormap_entries = 256;
            png_alloc_size_t size = 0;
            // With no memory given, libpng only reports the size needed; the second call then
            // writes into a buffer of that size. Row stride 0 means tightly packed rows, and the 0
            // before the pixels keeps linear formats at 16 bits.
            png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0,
                                      colormap.empty() ? nullptr : colormap.data());
            std::vector<uint8_t> file(size);
            // The call sets size to the bytes really written, and the copy is cut to that. A
            // format whose write fails is left out of the set.
            if (png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0,
                                          colormap.empty() ? nullptr : colormap.data()))
                out.push_back(std::vector<uint8_t>(file.begin(), file.begin() + long(size)));
        }
        return out;
    }();
    return files;
}

void BM_PngDecodeFrontEnd(benchmark::State& state) {
    // Fetched before the loop, so making the files is not timed.
    const auto& files = PngSet();
    for (auto _ : state)
        for (const std::vector<uint8_t>& file : files) {
            // A new source for each file in each pass, so reading starts at the first byte; it
            // points at the file's bytes without copying them.
            MemoryIOSource source{file.data(), file.size()};
            RasterRgbImage image;
            benchmark::DoNotOptimize(ReadRasterImageRgb(MemoryIO(&source), kFileTypePNG, uint64_t{1} << 24, &image));
        }
}
BENCHMARK(BM_PngDecodeFrontEnd)->Unit(benchmark::kMillisecond);

// Decodes the same files to the same kind of output, 8-bit RGB, so its time can be set beside that
// of BM_PngDecodeFrontEnd.
void BM_PngDecodeLibpng(benchmark::State& state) {
    const auto& files = PngSet();
    for (auto _ : state)
        for (const std::vector<uint8_t>& file : files) {
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            // Reads only the header and fills in the image's size and format. A file libpng
            // refuses is passed over.
            if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
                continue;
            // Replaces the format found in the file, which makes libpng convert to RGB. It must
            // come after the header is read, which would overwrite it, and before the buffer is
            // sized: 1000 x 800 x 3 is 2400000 bytes.
            image.format = PNG_FORMAT_RGB;
            std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
            // With no background colour given, libpng composes pixels with alpha onto what the
            // buffer already holds, here the zeros of the new vector, so onto black. The call also
            // frees what the header read set up.
            png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
            benchmark::DoNotOptimize(pixels.data());
        }
}
BENCHMARK(BM_PngDecodeLibpng)->Unit(benchmark::kMillisecond);

}  // namespace
