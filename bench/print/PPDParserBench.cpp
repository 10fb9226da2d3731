// Reading a large printer description: about 400 KB with 200 papers (each
// with its selection codes, imageable area and dimension), screens for the
// four process plates at several rulings and long option blocks the
// reader skips line by line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Core/Object/MFile.h"
#include "Core/Object/Runtime.h"
#include "print/PPDParser.h"

namespace {

namespace fs = std::filesystem;

// Generates a printer description in memory, writes it to a temporary file and times opening and
// parsing that file. The text is the same in each run, and its length also gives the throughput,
// so the bytes on disk have to match the string. Papers and screens come first; option blocks then
// pad the text to its full size.
std::string LargeDescription() {
    std::string t = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*NickName: \"Bench\"\n*LanguageLevel: \"3\"\n"
                    "*DefaultPageSize: P0\n*DefaultResolution: 1200dpi\n";
    for (int i = 0; i < 200; ++i) {
        // Paper 5 becomes P5, 205 wide and 310 high. P0, which the header names as the default, is
        // the first one made.
        const std::string n = "P" + std::to_string(i), w = std::to_string(200 + i), h = std::to_string(300 + 2 * i);
        const std::string code = "\"<</PageSize[" + w + " " + h + "]/ImagingBBox null>>setpagedevice\"\n";
        t += "*PageSize " + n + "/Paper " + std::to_string(i) + ": " + code;
        t += "*PageRegion " + n + "/Paper " + std::to_string(i) + ": " + code;
        t += "*ImageableArea " + n + ": \"12 12 " + w + " " + h + "\"\n";
        t += "*PaperDimension " + n + ": \"" + w + " " + h + "\"\n";
    }
    const char* plates[] = {"ProcessBlack", "ProcessCyan", "ProcessMagenta", "ProcessYellow"};
    // Fifteen rulings for four plates give 60 pairs of angle and frequency, keyed with the same
    // 1200dpi as the default resolution.
    for (int lpi = 60; lpi <= 200; lpi += 10)
        for (const char* plate : plates)
            t += std::string("*ColorSepScreenAngle ") + plate + "." + std::to_string(lpi) + "lpi.1200dpi: \"45\"\n" +
                 "*ColorSepScreenFreq " + plate + "." + std::to_string(lpi) + "lpi.1200dpi: \"" +
                 std::to_string(lpi) + "\"\n";
    int option = 0;
    // The length is checked only between blocks, so the text may run past 409600 bytes by less
    // than one block.
    while (t.size() < 400 * 1024) {
        t += "*OpenUI *Option" + std::to_string(option) + "/Option: PickOne\n";
        for (int c = 0; c < 8; ++c)
            t += "*Option" + std::to_string(option) + " Choice" + std::to_string(c) +
                 ": \"<</DeviceRenderingInfo <</Choice " + std::to_string(c) + ">> >> setpagedevice\"\n";
        // The number goes up only here, so the opening, choice and closing lines of a block share
        // it.
        t += "*CloseUI: *Option" + std::to_string(option++) + "\n";
    }
    return t;
}

void BM_ReadLargeDescription(benchmark::State& state) {
    const fs::path path = fs::temp_directory_path() / ("iw-bench-ppd-" + std::to_string(::getpid()) + ".ppd");
    const std::string text = LargeDescription();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loop reads it.
    std::ofstream(path, std::ios::binary) << text;
    iw::Runtime::Get().Reset();
    for (auto _ : state) {
        iw::OPtr<iw::MFile> file(iw::NewMFile(path.string(), nullptr));
        iw::OPtr<iw::PPDParser> ppd(iw::PPDParser::Create(file.get(), file->GetDirectory()));
        benchmark::DoNotOptimize(ppd->Papers().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    fs::remove(path);
}
BENCHMARK(BM_ReadLargeDescription)->Unit(benchmark::kMillisecond);

}  // namespace
