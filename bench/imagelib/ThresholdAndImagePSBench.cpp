// Halftone threshold arrays over 1,000 requests (resolutions, frequencies
// and angles in turn, so the cache never answers), and the drawing
// engine's PostScript of a 6000 x 4000 RGB image as hex and as binary data,
// with Ghostscript reading and rendering the same job (nullpage) as the peer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/ImageLib/ThresholdArray.h"
#include "Core/Paint/ImagePSWriter.h"
#include "Core/Paint/PSEmitter.h"

namespace threshold_image_ps {

// Times the making of halftone threshold arrays and the emission of a large RGB image as
// PostScript, with Ghostscript run on a like job for comparison. The two image runs feed
// EmitImagePS() through callbacks, one supplying rows and one taking text; the first only counts
// the text, the second writes it to a file for Ghostscript. Argument 0 selects hex data and 1
// binary.
void BM_ThresholdArrays(benchmark::State& state) {
    for (auto _ : state) {
        // A new cache for each iteration, so nothing carries over from the last one.
        iw::ThresholdCache cache;
        for (int i = 0; i < 1000; ++i) {
            // The four values repeat together only after 2520 steps, so the 1000 requests all
            // differ; i = 10 gives 1200, 1, 70 and 70.
            const iw::ThresholdRequest r{static_cast<uint16_t>(300 + (i % 7) * 300), static_cast<int16_t>(1 + i % 2),
                                         static_cast<int16_t>((i * 7) % 90), static_cast<uint16_t>(60 + i % 120)};
            benchmark::DoNotOptimize(iw::ComputeThresholdArray(r, &cache));
        }
    }
}
BENCHMARK(BM_ThresholdArrays)->Unit(benchmark::kMillisecond);

void BM_ImagePS(benchmark::State& state) {
    constexpr uint32_t w = 6000, h = 4000;
    std::vector<uint8_t> row(size_t{w} * 3);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<uint8_t>(i * 31);
    size_t bytes = 0;
    for (auto _ : state) {
        iw::ImagePSContext c;
        c.width = w;
        c.height = h;
        c.samples = 3;
        c.photometric = 2;
        c.rawData = state.range(0) != 0;
        c.crop = c.destination = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
        c.clip = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
        // Ignores the row number and hands out the same prepared row, so making pixels adds little
        // to the time.
        c.readRow = [&](uint32_t, std::vector<uint8_t>& out) -> uint16_t {
            out = row;
            return 0;
        };
        // Reset here so the counter shows the size of one job, not the sum of all.
        bytes = 0;
        c.output = [&](std::string_view s) {
            bytes += s.size();
            return 0;
        };
        benchmark::DoNotOptimize(iw::EmitImagePS(c));
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ImagePS)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: the same job, with the IMdict procedures before it, read and
// rendered by Ghostscript to its null device. state.range(0): 1 binary.
void BM_ImagePSGhostscriptPeer(benchmark::State& state) {
    constexpr uint32_t w = 6000, h = 4000;
    std::vector<uint8_t> row(size_t{w} * 3);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<uint8_t>(i * 31);
    const auto path = std::filesystem::temp_directory_path() /
                      (std::string("iw_bench_image_") + (state.range(0) ? "binary" : "hex") + ".ps");
    {
        std::ofstream out(path, std::ios::binary);
        std::string prolog;
        iw::RunPostResource(prolog, iw::kIMdictTemplate);
        // Moves the origin up 792 points and flips y, so rows run downwards; at 0.1 the image
        // covers 600 x 400 points.
        out << "%!PS\n" << prolog << "\n0 792 translate 0.1 -0.1 scale\n";
        iw::ImagePSContext c;
        c.width = w;
        c.height = h;
        c.samples = 3;
        c.photometric = 2;
        c.rawData = state.range(0) != 0;
        c.crop = c.destination = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
        c.clip = {0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
        c.readRow = [&](uint32_t, std::vector<uint8_t>& rowOut) -> uint16_t {
            rowOut = row;
            return 0;
        };
        c.output = [&](std::string_view text) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            return 0;
        };
        iw::EmitImagePS(c);
        // The scope closes the stream after this, so the file is complete before Ghostscript opens
        // it.
        out << "showpage\n";
    }
    // The quotes keep a path with spaces whole; -dBATCH and -dNOPAUSE make Ghostscript end without
    // waiting for input.
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + path.string() + "' >/dev/null 2>&1";
    for (auto _ : state) {
        // Wall time includes starting the process; its CPU time belongs to the child and is not in
        // the benchmark's CPU figure.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("Ghostscript is missing or refused the job");
            break;
        }
    }
    // The size has to be taken before the file is removed.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ImagePSGhostscriptPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace threshold_image_ps
