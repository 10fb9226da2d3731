// Throughput of the buffered filter under many small transfers and of the
// Flate filters, over memory streams.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Core/Object/BufferedFilter.h"
#include "Core/Object/FlateFilter.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"

namespace {

// A linear congruential generator with a fixed seed, so every benchmark and every run gets the
// same bytes. The index uses the state from bit 16 up, because the low bits of such a generator
// repeat after short periods. The remainder is 0 to 10, which covers the eleven characters and
// never reaches the terminating zero. For example, the first state is 3554416254, shifted 54236,
// remainder 6, so the first byte is g.
std::vector<uint8_t> Data(size_t n) {
    std::vector<uint8_t> out(n);
    uint32_t state = 12345;
    for (size_t i = 0; i < n; ++i) {
        state = state * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>("abcdefgh  \n"[(state >> 16) % 11]);
    }
    return out;
}

// A memory stream holding bytes; the block is freed with the holder.
struct MemoryFile {
    // For reading: the bytes are copied into a new block, so the holder does not depend on the
    // vector afterwards.
    explicit MemoryFile(const std::vector<uint8_t>& bytes) {
        block = iw::HandleNew(bytes.size(), false);
        std::memcpy(iw::HandleDeref(block), bytes.data(), bytes.size());
        stream = iw::NewPCStream(block);
        stream->Open(iw::kStreamRead);
    }
    // For writing: the stream starts with no block, and the field block stays null.
    MemoryFile() : stream(iw::NewPCStream(nullptr)) { stream->Open(iw::kStreamWrite); }
    // The handle is asked of the stream rather than taken from block, because a holder made for
    // writing has none in that field. The stream is closed before its memory goes.
    ~MemoryFile() {
        stream->Close();
        iw::HandleDispose(stream->GetHandle());
    }
    iw::Handle block = nullptr;
    iw::OPtr<iw::PCStream> stream;
};

// The argument is the buffer size. Copying the megabyte and setting up the filter happen inside
// the timed loop, but the 1048576 one-byte reads outnumber them by far.
void BM_BufferedByteReads(benchmark::State& state) {
    const std::vector<uint8_t> data = Data(1 << 20);
    for (auto _ : state) {
        MemoryFile file(data);
        iw::OPtr<iw::BufferedFilter> f = iw::NewObject<iw::BufferedFilter>();
        f->SetBufferSize(static_cast<int32_t>(state.range(0)));
        f->SetSource(file.stream.get());
        f->SetMode(iw::kStreamRead);
        uint8_t byte = 0;
        uint32_t sum = 0;
        for (size_t i = 0; i < data.size(); ++i) {
            // The count goes in by pointer and can come back changed, so it is set afresh for
            // every read.
            int32_t one = 1;
            f->Read(&one, &byte);
            sum += byte;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_BufferedByteReads)->Arg(1024)->Arg(16384)->Arg(65536);

// Reads of single values (state.range(0) bytes each, as the typed reads of
// the stream classes make them) through the default 16 KB buffer.
void BM_BufferedValueReads(benchmark::State& state) {
    const std::vector<uint8_t> data = Data(1 << 20);
    const auto size = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        MemoryFile file(data);
        iw::OPtr<iw::BufferedFilter> f = iw::NewObject<iw::BufferedFilter>();
        f->SetSource(file.stream.get());
        f->SetMode(iw::kStreamRead);
        uint8_t value[8] = {};
        uint32_t sum = 0;
        // The condition stops before a read that would pass the end; 2, 4 and 8 all divide
        // 1048576, so no tail is left over. Size 8 makes 131072 reads. An argument above 8 would
        // not fit the value array.
        for (size_t i = 0; i + static_cast<size_t>(size) <= data.size(); i += static_cast<size_t>(size)) {
            int32_t count = size;
            f->Read(&count, value);
            sum += value[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_BufferedValueReads)->Arg(2)->Arg(4)->Arg(8);

void BM_BufferedSmallWrites(benchmark::State& state) {
    const std::vector<uint8_t> data = Data(1 << 20);
    for (auto _ : state) {
        // Declared before the filter, so it is destroyed after it and the source outlives the
        // filter's pointer.
        MemoryFile file;
        iw::OPtr<iw::BufferedFilter> f = iw::NewObject<iw::BufferedFilter>();
        f->SetBufferSize(65536);
        f->SetSource(file.stream.get());
        f->SetMode(iw::kStreamWrite);
        for (size_t i = 0; i < data.size(); i += 12) {
            // 1048576 is not a multiple of 12: 87381 full writes cover 1048572 bytes and a last
            // one carries the remaining 4.
            int32_t n = static_cast<int32_t>(std::min<size_t>(12, data.size() - i));
            f->Write(&n, data.data() + i);
        }
        // Inside the timed loop, so that the bytes still waiting in the buffer are counted as work
        // too.
        f->Flush();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_BufferedSmallWrites);

void BM_FlateEncode(benchmark::State& state) {
    const std::vector<uint8_t> data = Data(1 << 20);
    for (auto _ : state) {
        MemoryFile file;
        iw::OPtr<iw::FlateEncode> encoder = iw::NewObject<iw::FlateEncode>();
        encoder->SetLevel(static_cast<int32_t>(state.range(0)));
        encoder->SetSource(file.stream.get());
        int32_t n = static_cast<int32_t>(data.size());
        encoder->Write(&n, data.data());
        encoder->End();
    }
    // Throughput is counted in uncompressed bytes, which keeps the levels comparable whatever size
    // they produce.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_FlateEncode)->Arg(1)->Arg(6)->Arg(9);

void BM_FlateDecode(benchmark::State& state) {
    const std::vector<uint8_t> data = Data(1 << 20);
    // Compressed once, outside the timing; the inner scope lets the encoder go before the first
    // decoder uses the stream.
    MemoryFile compressed;
    {
        iw::OPtr<iw::FlateEncode> encoder = iw::NewObject<iw::FlateEncode>();
        encoder->SetSource(compressed.stream.get());
        int32_t n = static_cast<int32_t>(data.size());
        encoder->Write(&n, data.data());
        encoder->End();
    }
    std::vector<uint8_t> out(4096);
    for (auto _ : state) {
        // Writing, and each earlier pass, leaves the position behind the data, so every pass goes
        // back to the start.
        compressed.stream->Seek(0);
        iw::OPtr<iw::FlateDecode> decoder = iw::NewObject<iw::FlateDecode>();
        decoder->SetSource(compressed.stream.get());
        int32_t n = 0;
        do {
            // The count is the room offered on the way in and the bytes delivered on the way out.
            // It must be reset, or one short read would shrink all later ones; zero ends the loop.
            n = static_cast<int32_t>(out.size());
            decoder->Read(&n, out.data());
        } while (n > 0);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_FlateDecode);

}  // namespace
