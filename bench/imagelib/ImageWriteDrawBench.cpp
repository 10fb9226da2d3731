// Writing and drawing placed images: the converting TIFF writer on a
// 6000 x 4000 RGB TIFF (LZW with the predictor, beside libtiff writing the
// same rows so in the same program; the reduced preview under the default
// budget), and the placed-image engine drawing it at 10 %, 100 % and 400 %
// (a 1920 x 1080 window of the larger ones) under the 32 KB and 16 MB
// budgets, beside QPainter::drawImage of the decoded image.
#include <benchmark/benchmark.h>

#include <tiffio.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Core/ImageLib/TiffWriter.h"
#include "Core/Object/MStream.h"
#include "Core/Object/PCStream.h"
#include "Core/Render/ImageDraw.h"
#include "platform/gfx.h"

namespace image_write_draw {

// Measures two jobs on a synthetic RGB picture: writing it as a TIFF and drawing it at several
// zooms. Rgb() makes the pixels, LibtiffWrite() puts them in a file, and SourceTiff() holds an
// uncompressed file in memory as the input of both the converter and the drawing engine. The
// libtiff and QPainter runs handle a picture of the same size, so their times can stand beside the
// others. Memory settings reach the engine through a global, because the hook that supplies them
// takes no arguments.
constexpr uint32_t kWidth = 6000, kHeight = 4000;

// The static inside fills 6000 x 4000 x 3 = 72,000,000 bytes on the first call; later calls just
// return the reference.
const std::vector<uint8_t>& Rgb() {
    static const std::vector<uint8_t> rgb = [] {
        std::vector<uint8_t> p(size_t{kWidth} * kHeight * 3);
        uint32_t seed = 11;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint8_t* q = &p[(size_t{y} * kWidth + x) * 3];
                // Steps on each pixel, noisy or not, so the noise at a pixel depends on its
                // position alone. The unsigned overflow wraps by design of such a generator.
                seed = seed * 1103515245u + 12345u;
                // Squares of 80 pixels whose column and row numbers add up to a multiple of 4 get
                // a noisy red: x = 100, y = 240 gives 1 + 3 = 4, noisy; x = 100, y = 0 gives 1, so
                // red is the ramp value 100 / 24 = 4.
                const bool noisy = (x / 80 + y / 80) % 4 == 0;
                q[0] = noisy ? uint8_t(seed >> 24) : uint8_t(x / 24);
                q[1] = uint8_t(y / 16);
                // The divisors keep the ramps inside a byte: 5999 / 24, 3999 / 16 and 9998 / 40
                // each come to 249.
                q[2] = uint8_t((x + y) / 40);
            }
        return p;
    }();
    return rgb;
}

// A file that cannot be opened or is read short gives an empty vector, so a caller sees failure
// only as size 0.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(std::ftell(f)));
        // The size was taken at the end of the file; without going back the read would get
        // nothing.
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            bytes.clear();
        std::fclose(f);
    }
    return bytes;
}

// Writes the picture with libtiff into path.
void LibtiffWrite(const std::string& path, uint16_t compression, uint16_t predictor) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // 1 is TIFF's value for no predictor. The tag belongs to the codec in libtiff, so the
    // compression has to be set before it.
    if (predictor != 1)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, predictor);
    // Uncompressed data forms one strip of 4000 rows; compressed data gets a strip for each row,
    // so the coder starts afresh 4000 times.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, compression == COMPRESSION_NONE ? kHeight : 1);
    const std::vector<uint8_t>& rgb = Rgb();
    for (uint32_t y = 0; y < kHeight; ++y)
        TIFFWriteScanline(tif, const_cast<uint8_t*>(&rgb[size_t{y} * kWidth * 3]), y, 0);
    TIFFClose(tif);
}

const std::vector<uint8_t>& SourceTiff() {
    static const std::vector<uint8_t> bytes = [] {
        const std::string path = "/tmp/iw_bench_write_source.tif";
        LibtiffWrite(path, COMPRESSION_NONE, 1);
        std::vector<uint8_t> b = FileBytes(path);
        // The bytes are in memory by now, so the benchmarks using them do not touch the disk.
        std::remove(path.c_str());
        return b;
    }();
    return bytes;
}

// Stream, memory block and writer are made anew in each iteration, so their set-up is part of the
// time.
void Convert(benchmark::State& state, uint32_t budget, uint32_t compression, uint32_t predictor) {
    const std::vector<uint8_t>& source = SourceTiff();
    uint32_t written = 0;
    for (auto _ : state) {
        iw::MemoryIOSource memory{source.data(), source.size()};
        const iw::TiffIOContext in = iw::MemoryIO(&memory);
        iw::Handle block = iw::HandleNew(0, false);
        iw::OPtr<iw::PCStream> stream(iw::NewPCStream(block));
        stream->Open(iw::kStreamReadWrite);
        const iw::TiffIOContext out = iw::StreamIO(stream.get());
        iw::Handle params = nullptr;
        iw::TiffWriterCreate(nullptr, &params);
        // The writer gets addresses of locals here and below; they all outlive the
        // TiffWriterDispose() call.
        iw::TiffWriterSet(params, iw::tiffw::kSource, &in);
        iw::TiffWriterSet(params, iw::tiffw::kDestination, &out);
        iw::TiffWriterSet(params, iw::tiffw::kBudget, &budget);
        iw::TiffWriterSet(params, iw::tiffw::kCompression, &compression);
        iw::TiffWriterSet(params, iw::tiffw::kPredictor, &predictor);
        // Opening comes after the options above, and the || skips the write when opening returns
        // non-zero.
        if (iw::TiffWriterSet(params, iw::tiffw::kOpenSource, nullptr) != 0 || iw::TiffWriterWrite(params) != 0)
            state.SkipWithError("conversion failed");
        iw::TiffWriterGet(params, iw::tiffw::kBytesWritten, &written, sizeof written);
        iw::TiffWriterDispose(params);
        stream->Close();
        iw::HandleDispose(block);
    }
    state.counters["bytes_out"] = written;
    // Counts the RGB input rather than the file written, so rates compare whatever the compression
    // achieves.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

// 5 and 2 are the TIFF codes for LZW and horizontal differencing, the same pair the libtiff run
// uses.
void BM_ConvertLzwPredictor(benchmark::State& state) { Convert(state, 0x7FFFFFFF, 5, 2); }
BENCHMARK(BM_ConvertLzwPredictor)->Unit(benchmark::kMillisecond);

void BM_LibtiffLzwPredictor(benchmark::State& state) {
    const std::string path = "/tmp/iw_bench_write_libtiff.tif";
    for (auto _ : state)
        LibtiffWrite(path, COMPRESSION_LZW, 2);
    // Reads the last file back after the loop, so this costs no measured time.
    state.counters["bytes_out"] = double(FileBytes(path).size());
    std::remove(path.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_LibtiffLzwPredictor)->Unit(benchmark::kMillisecond);

// The budget is 59,392 bytes against 72,000,000 of pixels; compression 1 is TIFF's code for none.
void BM_ConvertPreview(benchmark::State& state) { Convert(state, 0xE800, 1, 0); }
BENCHMARK(BM_ConvertPreview)->Unit(benchmark::kMillisecond);

// --- Drawing.

iw::ImageMemorySettings gSettings;
// Returns whatever the global holds at the call, so gSettings has to be filled before drawing.
iw::ImageMemorySettings Settings() { return gSettings; }

// The destination of a zoom and the 1920 x 1080 window drawn of it.
struct View {
    iw::ImgDrawRect destination, clip;
};
// At 10 % both rectangles are 600 x 400; at 400 % the destination is 24000 x 16000 and the clip
// its top left 1920 x 1080.
View ViewAt(int zoomPercent) {
    const int32_t w = int32_t(int64_t{kWidth} * zoomPercent / 100), h = int32_t(int64_t{kHeight} * zoomPercent / 100);
    return {{0, 0, w, h}, {0, 0, std::min(w, 1920), std::min(h, 1080)}};
}

void BM_EngineDraw(benchmark::State& state) {
    const int zoom = int(state.range(0));
    const bool large = state.range(1) != 0;
    // rowByRow: every band put on the device row by row, as before the
    // banded image drawing took them.
    iw::UseImageBandsForTesting(state.range(2) == 0);
    // The last value is in KB: 16384 stands for 16 MB.
    gSettings = {large, false, large ? 16384u : 32u};
    iw::SetImageMemorySettingsHook(&Settings);
    const std::vector<uint8_t>& source = SourceTiff();
    const View view = ViewAt(zoom);
    // Only as large as the clip and made once, outside the timed loop.
    plat::Bitmap target = plat::Bitmap::create(view.clip.right, view.clip.bottom, 32);
    auto dc = plat::DC::onBitmap(target);
    iw::ImgDrawPort port;
    port.dc = dc.get();
    iw::ImgDrawReport report;
    for (auto _ : state) {
        iw::MemoryIOSource memory{source.data(), source.size()};
        const iw::TiffIOContext io = iw::MemoryIO(&memory);
        iw::Handle context = nullptr;
        iw::ImgDrawNew(nullptr, &context);
        const uint32_t type = iw::kFileTypeTIF;
        iw::ImgDrawSetOption(context, iw::imgdraw::kPreferredSource, &io);
        iw::ImgDrawSetOption(context, iw::imgdraw::kAlternativeSource, &io);
        iw::ImgDrawSetOption(context, iw::imgdraw::kFileType, &type);
        // Follows the two sources and the file type, since opening works from them.
        iw::ImgDrawSetOption(context, iw::imgdraw::kOpenSources, nullptr);
        if (iw::ImgDrawToPort(context, {0, 0, int32_t(kWidth), int32_t(kHeight)},
                              {0, 0, int32_t(kWidth), int32_t(kHeight)}, view.destination, view.clip, port) != 0)
            state.SkipWithError("drawing failed");
        // Has to be read before the context is disposed; the counters show the last iteration's
        // report.
        iw::ImgDrawGetReport(context, &report);
        iw::ImgDrawDispose(context);
    }
    // The hook and the band switch outlast this function; left as they are, they would carry over
    // into benchmarks run later.
    iw::SetImageMemorySettingsHook(nullptr);
    iw::UseImageBandsForTesting(true);
    state.counters["bands"] = report.bandsDrawn;
    state.counters["budget"] = report.budget;
    state.counters["peak"] = report.peakWorkingBytes;
    state.counters["tiles"] = double(report.columns) * report.rows;
}
BENCHMARK(BM_EngineDraw)
    ->ArgsProduct({{10, 100, 400}, {0, 1}, {0, 1}})
    ->ArgNames({"zoom", "budget16MB", "rowByRow"})
    ->Unit(benchmark::kMillisecond);

void BM_QPainterDrawImage(benchmark::State& state) {
    const int zoom = int(state.range(0));
    // Filled once for all zooms and before the loop, so unlike the engine's time this one includes
    // no file reading.
    static const QImage image = [] {
        QImage decoded(int(kWidth), int(kHeight), QImage::Format_RGB32);
        const std::vector<uint8_t>& rgb = Rgb();
        for (uint32_t y = 0; y < kHeight; ++y) {
            // Format_RGB32 stores a pixel in 32 bits laid out as QRgb, which allows writing whole
            // pixels.
            auto* line = reinterpret_cast<QRgb*>(decoded.scanLine(int(y)));
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint8_t* p = &rgb[(size_t{y} * kWidth + x) * 3];
                line[x] = qRgb(p[0], p[1], p[2]);
            }
        }
        return decoded;
    }();
    const View view = ViewAt(zoom);
    QImage target(view.clip.right, view.clip.bottom, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The rectangle can exceed the target; at 400 % Qt scales to 24000 x 16000 and clips to
        // the 1920 x 1080 image.
        painter.drawImage(QRect(0, 0, view.destination.right, view.destination.bottom), image);
    }
}
BENCHMARK(BM_QPainterDrawImage)->Arg(10)->Arg(100)->Arg(400)->ArgName("zoom")->Unit(benchmark::kMillisecond);

}  // namespace image_write_draw
