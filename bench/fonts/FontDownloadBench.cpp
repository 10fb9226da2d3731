// PostScript font download and the printer passthrough: Type 1 programs
// generated from TrueType faces, a segmented Type 1 file copied as hex
// lines, and a large job streamed through a printer into a file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/MStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Render/CIwFont.h"
#include "fonts/CIwFontMgr.h"
#include "fonts/CIwPrinter.h"
#include "fonts/PSFontDownload.h"
#include "fonts/Type1Writer.h"
#include "platform/print.h"

namespace {

using namespace iw;

class DownloadCountingStream : public MStream {
public:
    void Write(int32_t* count, const void*) override { bytes += static_cast<size_t>(*count); }
    size_t bytes = 0;
};

// Ten faces of the installed families (each style of the first families
// that have TrueType outlines), every code 0 to 255 that has a glyph.
void BM_GenerateType1ForTenFaces(benchmark::State& state) {
    Runtime::Get().Reset();
    std::vector<CIwFont*> faces;
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "Liberation Sans"})
        for (int16_t style = 0; style < 4 && faces.size() < 10; ++style) {
            CIwFont* face = nullptr;
            if (GetFontMgr()->FindFont(family, style, &face) == kFontResultOk && face)
                faces.push_back(face);
        }
    size_t written = 0;
    for (auto _ : state) {
        for (CIwFont* face : faces) {
            DownloadCountingStream out;
            GenerateType1FromTrueType(face, &out, "Gen_Bench");
            written += out.bytes;
        }
    }
    state.counters["faces"] = double(faces.size());
    state.SetBytesProcessed(int64_t(written));
    for (CIwFont* face : faces)
        ReleaseObj(face);
    Runtime::Get().Reset();
}
BENCHMARK(BM_GenerateType1ForTenFaces)->Unit(benchmark::kMillisecond);

// A 1 MB segmented file: a text segment and one large binary segment.
void BM_CopyOneMegabytePfb(benchmark::State& state) {
    std::string file = {char(0x80), 1, 20, 0, 0, 0};
    file += "%!PS-AdobeFont-1.0:\n";
    const uint32_t n = 1 << 20;
    file += {char(0x80), 2, char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
    std::mt19937 random(7);
    for (uint32_t i = 0; i < n; ++i)
        file.push_back(char(random()));
    file += {char(0x80), 3};
    for (auto _ : state) {
        DownloadCountingStream out;
        WritePfbSegmentsAsPS(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &out);
        benchmark::DoNotOptimize(out.bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_CopyOneMegabytePfb)->Unit(benchmark::kMillisecond);

std::vector<plat::PrinterInfo> BenchQueues() {
    return {{"BENCH_PS", true}};
}
plat::PrinterDescription BenchDescription(std::string_view) {
    plat::PrinterDescription d;
    d.postScript = true;
    return d;
}

// 50 MB in writes of 4 KB through the passthrough into a job file.
void BM_StreamFiftyMegabytesThroughPrinter(benchmark::State& state) {
    Runtime::Get().Reset();
    plat::setPrintersForTesting(&BenchQueues);
    plat::setPrinterDescriptionForTesting(&BenchDescription);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("iw-bench-job-" + std::to_string(::getpid()))).string();
    std::string chunk(4096, 'x');
    CIwPrinterServices* services = nullptr;
    GetPrinterServices(&services);
    char name[] = "bench_ps";
    CIwPrinter* printer = nullptr;
    services->GetPrinter(name, &printer);
    const int64_t total = 50ll << 20;
    for (auto _ : state) {
        printer->StartDoc("bench", path.c_str());
        for (int64_t sent = 0; sent < total; sent += int64_t(chunk.size()))
            printer->Write(chunk.data(), int32_t(chunk.size()));
        printer->EndDoc();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * total);
    ReleaseObj(printer);
    GetPrinterServices(nullptr);
    std::filesystem::remove(path);
    plat::setPrintersForTesting(nullptr);
    plat::setPrinterDescriptionForTesting(nullptr);
    Runtime::Get().Reset();
}
BENCHMARK(BM_StreamFiftyMegabytesThroughPrinter)->Unit(benchmark::kMillisecond);

}  // namespace
