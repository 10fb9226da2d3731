// Banding a composite outline of 30,000 segments for PostScript output:
// preparation (rows, boundaries, crossings) and writing every band.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Core/Db/PathSplitter.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/PSEmitter.h"

namespace {

// Builds two closed zigzag rings around (400, 400), the outer one with two thirds of the segments:
// 30000 gives 20000 and 10000.
std::vector<iw::SplitSegment> SplitBenchOutline(int n) {
    std::vector<iw::SplitSegment> out;
    for (int ring = 0; ring < 2; ++ring) {
        const int count = ring == 0 ? n * 2 / 3 : n - n * 2 / 3;
        const double r1 = ring == 0 ? 300 : 150, r2 = ring == 0 ? 200 : 80;
        for (int i = 0; i < count; ++i) {
            auto at = [&](int k) {
                // Only the angle wraps at count; the radius follows the parity of the unwrapped k.
                // The last segment therefore ends on the first point only when count is even, as
                // both are here: k = 20000 gives angle 0 and radius 300, the same as k = 0.
                const double a = 2 * M_PI * (k % count) / count;
                const double r = k % 2 ? r2 : r1;
                return iw::FixedPoint{static_cast<iw::Fixed>((400 + r * std::cos(a)) * 65536),
                                      static_cast<iw::Fixed>((400 + r * std::sin(a)) * 65536)};
            };
            iw::SplitSegment s;
            // A straight segment is stored as a cubic with its controls on its ends.
            s.p[0] = s.p[1] = at(i);
            s.p[2] = s.p[3] = at(i + 1);
            s.flags = static_cast<uint8_t>((i == 0 ? iw::kSplitFirst | iw::kSplitClosed : 0) |
                                           (i + 1 == count ? iw::kSplitLast | iw::kSplitClosed : 0));
            out.push_back(s);
        }
    }
    return out;
}

void BM_PathSplitterBands(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    const auto outline = SplitBenchOutline(30000);
    iw::OPtr<iw::PSEmitter> emitter(iw::PSEmitter::Create(nullptr, 300, 0, 0));
    for (auto _ : state) {
        bool fill = false;
        iw::OPtr<iw::PathSplitter> splitter(
            iw::PathSplitter::CreateFromSegments(outline, emitter.get(), 0, false, 0, &fill, nullptr));
        // Writing a band is the loop's condition; the first false answer ends the pass.
        while (splitter->WriteNextBand({})) {
        }
        // The emitter is shared by all passes, so its output is emptied before the next one.
        emitter->ClearOutput();
        benchmark::DoNotOptimize(fill);
    }
}
BENCHMARK(BM_PathSplitterBands)->Unit(benchmark::kMillisecond);

}  // namespace
