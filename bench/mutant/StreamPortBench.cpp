// The plug-in side of files and gadgets: a 10 MB file read through
// IPexStream in 64 KB pieces, as a component reader reads, with the same read
// straight from the host's file stream as the peer; and 100,000 CPLineTo and
// CPFillRect calls on a port over an offscreen bitmap.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Core/Mutant/CPGraf.h"
#include "Core/Mutant/ModletHost.h"
#include "Core/Mutant/PexStreamClass.h"
#include "Core/Mutant/sdk/PexCPGraf.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MutantFileStream.h"
#include "Core/Object/Runtime.h"
#include "platform/app.h"
#include "platform/gfx.h"

namespace streamportbench {

using namespace iw;
namespace fs = std::filesystem;

constexpr int32_t kFileBytes = 10 * 1024 * 1024;
// The file is exactly 160 pieces long, so a reader sees 160 full reads and learns of the end only
// from one more that brings nothing.
constexpr int32_t kPiece = 64 * 1024;

// The host started with its built-in classes, and a 10 MB file.
struct Host {
    fs::path root, file;
    Host() {
        Runtime::Get().Reset();
        root = fs::temp_directory_path() / ("iw_streamportbench_" + std::to_string(::getpid()));
        fs::create_directories(root / "plugins");
        ModletShellHooks hooks;
        hooks.prepareMenus = [] { return std::string(); };
        SetModletShellHooks(hooks);
        SetModletFolderForTesting((root / "plugins").native());
        StartModletHost(kModletStartBuiltIn);
        file = root / "data.bin";
        std::vector<char> bytes(static_cast<size_t>(kFileBytes));
        // Fills the file with varied bytes that are the same in each run: bits 24 to 31 of the
        // index times the multiplier. Index 1 gives 0x9E and index 2 gives 0x3C.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 2654435761u >> 24);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anything opens the file for reading.
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    ~Host() {
        StopModletHost(true);
        SetModletShellHooks({});
        SetModletFolderForTesting("");
        Runtime::Get().Reset();
        fs::remove_all(root);
    }
    // Makes a new, unopened stream on each call, so a pass starts at the beginning of the file;
    // the caller opens and closes it.
    OPtr<MFileStream> Stream() const {
        OPtr<MFile> f = NewMFile(file.native(), nullptr);
        return OPtr<MFileStream>(OpenStreamForFile(f.get()));
    }
};

void BM_ReadThroughPexStream(benchmark::State& state) {
    Host host;
    std::vector<char> buffer(static_cast<size_t>(kPiece));
    for (auto _ : state) {
        OPtr<MFileStream> stream = host.Stream();
        ::IPexStream* s = nullptr;
        // Zero means success for both calls. The order matters: s is used for the open only after
        // the wrapping has set it.
        if (WrapMStream(stream.get(), &s) != 0 || s->vtbl->PexStreamOpen(s, 0, 1) != 0) {
            state.SkipWithError("no stream");
            break;
        }
        int64_t total = 0;
        int32_t got = 0;
        // A read may report a status other than zero and still deliver bytes, so those are counted
        // too. Anything less than a full piece ends the loop, which covers the empty read after
        // the 160th piece.
        while (s->vtbl->PexStreamRead(s, buffer.data(), kPiece, &got) == 0 || got > 0) {
            total += got;
            if (got < kPiece)
                break;
        }
        s->vtbl->PexStreamClose(s);
        // The wrapper has its own reference count and is released here, while the stream it wraps
        // is still held.
        s->vtbl->Release(s);
        if (total != kFileBytes)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_ReadThroughPexStream)->Unit(benchmark::kMillisecond);

// The peer: the same pieces from the host's file stream itself.
void BM_ReadThroughFileStream(benchmark::State& state) {
    Host host;
    std::vector<char> buffer(static_cast<size_t>(kPiece));
    for (auto _ : state) {
        OPtr<MFileStream> stream = host.Stream();
        stream->Open(kStreamRead);
        int64_t total = 0;
        for (;;) {
            // n carries the request in and the number of bytes read out, so it has to be set again
            // before each read.
            int32_t n = kPiece;
            stream->Read(&n, buffer.data());
            total += n;
            if (n < kPiece)
                break;
        }
        stream->Close();
        if (total != kFileBytes)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileBytes);
}
BENCHMARK(BM_ReadThroughFileStream)->Unit(benchmark::kMillisecond);

void BM_PortLinesAndFills(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count. The
    // static lets the platform start once per process and remembers the outcome.
    static const bool started = plat::init(0, nullptr);
    if (!started) {
        state.SkipWithError("no platform");
        return;
    }
    Host host;
    ::IPexCPGraf* port = GetHostCPGraf();
    auto dc = plat::DC::onBitmap(plat::Bitmap::create(512, 512, 32));
    // The context is registered before the port is opened on it. At the end the port is released
    // first and the context removed after that, while dc still owns it.
    AddCPGrafDeviceContext(dc.get());
    port->vtbl->CPInitPort(port, dc.get());
    for (auto _ : state) {
        for (int32_t i = 0; i < 50000; ++i) {
            // The masks keep the points within the 512 by 512 bitmap. For i = 20, x is 740 & 511 =
            // 228 and y is 1820 & 511 = 284.
            const int32_t x = (i * 37) & 511, y = (i * 91) & 511;
            port->vtbl->CPSetForeColor(port, 1 + (i & 3), uint32_t(i) * 2654435761u & 0xFFFFFF);
            port->vtbl->CPLineTo(port, x, y);
            // Rectangles are 8 to 23 wide and 8 to 15 high, so those near the right or bottom edge
            // reach past the bitmap. For i = 20 the corners are (228, 284) and (240, 296).
            const PexRect32 r{x, y, x + 8 + (i & 15), y + 8 + (i & 7)};
            port->vtbl->CPFillRect(port, &r);
        }
    }
    port->vtbl->CPReleasePort(port, dc.get(), nullptr);
    RemoveCPGrafDeviceContext(dc.get());
    // Counts 50,000 lines and 50,000 fills for each pass; the colour changes are timed but not
    // counted.
    state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}
BENCHMARK(BM_PortLinesAndFills)->Unit(benchmark::kMillisecond);

}  // namespace streamportbench
