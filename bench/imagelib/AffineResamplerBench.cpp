// The affine resampler on a 4,000 x 3,000 image of 32-bit pixels rotated by
// 30 degrees: every destination row point-sampled (quality 0) and averaged
// from 16 samples a pixel (quality 2), beside QPainter drawing the same
// image through the same matrix without and with smoothing.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Core/ImageLib/AffineResampler.h"

namespace affine_resampler_bench {

constexpr int32_t kWidth = 4000, kHeight = 3000;
const double kAngle = 30 * M_PI / 180;

// The rows point into the pixels of the same object, so a copy's rows would still point into the
// original's buffer.
struct Picture {
    std::vector<uint8_t> pixels;
    std::vector<const uint8_t*> rows;
};

const Picture& Source() {
    // Built once, on the first call, and shared by both benchmarks, so they draw identical pixels.
    static const Picture picture = [] {
        Picture p;
        p.pixels.resize(size_t{kWidth} * kHeight * 4);
        uint32_t seed = 7;
        for (size_t i = 0; i < p.pixels.size(); i += 4) {
            seed = seed * 1103515245u + 12345u;
            // Byte 0 stays zero, byte 1 is noise, and bytes 2 and 3 are ramps across and down. The
            // divisors keep the ramps within a byte: 3999 / 16 and 2999 / 12 both give 249.
            p.pixels[i] = 0;
            p.pixels[i + 1] = uint8_t(seed >> 24);
            p.pixels[i + 2] = uint8_t(i / 4 % kWidth / 16);
            p.pixels[i + 3] = uint8_t(i / 4 / kWidth / 12);
        }
        for (int32_t y = 0; y < kHeight; ++y)
            p.rows.push_back(p.pixels.data() + size_t(y) * kWidth * 4);
        return p;
    }();
    return picture;
}

iw::AffineMatrix Rotation() {
    // Rounding matters here: the sine of 30 degrees can come out a hair below 0.5 in doubles, and
    // truncation would then give 32767 instead of 32768.
    const auto f = [](double v) { return static_cast<iw::Fixed>(std::lround(v * 65536)); };
    // The shift of 3000 * 0.5 = 1500 moves the rotated image's leftmost corner from x = -1500 to
    // 0.
    return iw::AffineMatrix{f(std::cos(kAngle)), f(std::sin(kAngle)), f(-std::sin(kAngle)), f(std::cos(kAngle)),
                            f(kHeight * std::sin(kAngle)), 0};
}

void BM_AffineResample(benchmark::State& state) {
    const int quality = static_cast<int>(state.range(0));
    const Picture& picture = Source();
    const iw::ResampleSource source{kWidth, kHeight, 32, 3, picture.rows.data()};
    for (auto _ : state) {
        iw::Resampler* resampler = nullptr;
        int32_t w = 0, h = 0, x = 0, y = 0;
        if (iw::SetupResampler(&resampler, source, 0, 0, Rotation(), false, quality, &w, &h, &x, &y) != 0) {
            state.SkipWithError("setup failed");
            return;
        }
        std::vector<uint8_t> row(size_t(w) * 4);
        uint64_t sum = 0;
        for (int32_t r = 0; r < h; ++r) {
            // The range starts out empty, last below first, and the check after the call skips an
            // empty row.
            int32_t first = 0, last = -1;
            bool repeat = false;
            if (quality == 0)
                iw::ResampleRow(resampler, r, row.data(), &first, &last, &repeat);
            else
                iw::ResampleRowSmooth(resampler, r, row.data(), &first, &last);
            if (last >= first)
                sum += row[size_t(first) * 4 + 1];
        }
        benchmark::DoNotOptimize(sum);
        iw::DisposeResampler(resampler);
    }
    // Counts the 12 million source pixels, not the larger destination, as the QPainter benchmark
    // does, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_AffineResample)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_QPainterAffineDraw(benchmark::State& state) {
    const Picture& picture = Source();
    // This constructor wraps the buffer without copying it, which works because the picture is
    // static and outlives the image.
    const QImage image(picture.pixels.data(), kWidth, kHeight, kWidth * 4, QImage::Format_RGB32);
    const QRectF bounds = QTransform().rotateRadians(kAngle).mapRect(QRectF(0, 0, kWidth, kHeight));
    // The bounds of about 4964.1 x 4598.1 round down to 4964 x 4598; the 2 extra pixels each way
    // leave room for the fraction.
    QImage target(bounds.size().toSize() + QSize(2, 2), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, state.range(0) != 0);
        // QPainter applies the latest transform to points first, so the image is rotated and then
        // shifted by its bounds. Swapping the two calls would turn the shift as well.
        painter.translate(-bounds.left(), -bounds.top());
        painter.rotate(30);
        painter.drawImage(0, 0, image);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_QPainterAffineDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace affine_resampler_bench
