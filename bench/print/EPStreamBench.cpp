// The embedded-document stream over a 20 MB document of text-like data
// with repeats (as a native document's objects are): writing it as lines,
// and reading it back.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/MStream.h"
#include "Core/Object/Runtime.h"
#include "print/EPStream.h"

namespace {

// A growable in-memory carrier for the embedded stream. Reads and writes share the one position
// at, so whoever switches from writing to reading must move it back first.
class Memory : public iw::MStream {
public:
    std::vector<uint8_t> bytes;
    int32_t at = 0;
    bool IsOpen() override { return true; }
    int32_t GetSize() override { return static_cast<int32_t>(bytes.size()); }
    int32_t GetPosition() override { return at; }
    bool Seek(int32_t to) override {
        at = to;
        // True means that the position is at or past the end, not that the seek succeeded. The
        // position is stored as given, without clamping.
        return at >= GetSize();
    }
    bool Read(int32_t* count, void* buffer) override {
        // Cuts the request to what is left: with 100 bytes and at 90, asking for 20 delivers 10
        // and returns false. The next call delivers 0 and returns true.
        const int32_t n = std::max(0, std::min(*count, GetSize() - at));
        std::memcpy(buffer, bytes.data() + at, static_cast<size_t>(n));
        at += n;
        *count = n;
        return n == 0;
    }
    void Write(int32_t* count, const void* buffer) override {
        // Overwrites in place and grows only when needed: at 90 of 100 bytes, writing 20 makes the
        // size 110. The count is left unchanged, as everything is taken.
        const size_t end = static_cast<size_t>(at) + static_cast<size_t>(*count);
        if (end > bytes.size())
            bytes.resize(end);
        std::memcpy(bytes.data() + at, buffer, static_cast<size_t>(*count));
        at += *count;
    }
};

std::vector<uint8_t> Document() {
    std::mt19937 rng(7);
    const char* words[] = {"Path ", "Group ", "0.5 0.25 ", "FillStyle ", "Layer 1 ", "\x01\x00\x00\x10"};
    std::vector<uint8_t> doc;
    doc.reserve(20u << 20);
    // The size is tested before each word, so the document can end up to 10 bytes past 20,971,520.
    // Callers therefore use its real size.
    while (doc.size() < (20u << 20)) {
        const char* w = words[rng() % 6];
        doc.insert(doc.end(), w, w + std::strlen(w));
        if (rng() % 8 == 0)
            doc.push_back(static_cast<uint8_t>(rng()));
    }
    return doc;
}

const std::vector<uint8_t>& TheDocument() {
    static const std::vector<uint8_t> doc = Document();
    return doc;
}

void WriteEmbedded(Memory* carrier) {
    const std::vector<uint8_t>& doc = TheDocument();
    iw::OPtr<iw::EPStream> s(iw::NewEPStream(carrier));
    s->Open(iw::kStreamWrite);
    // Feeds the document in 64 KB pieces; the last one is cut to the remainder.
    for (size_t at = 0; at < doc.size(); at += 65536)
        s->WriteBytes(static_cast<int32_t>(std::min<size_t>(65536, doc.size() - at)), doc.data() + at);
    s->Close();
}

void BM_EPStreamWrite20MB(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    for (auto _ : state) {
        // A fresh carrier per round makes the growth of its buffer part of the measured write.
        iw::OPtr<Memory> carrier(new Memory);
        WriteEmbedded(carrier.get());
        benchmark::DoNotOptimize(carrier->bytes.data());
    }
    // The rate is based on document bytes, not on the size of the encoded form in the carrier.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TheDocument().size()));
}
BENCHMARK(BM_EPStreamWrite20MB)->Unit(benchmark::kMillisecond);

void BM_EPStreamRead20MB(benchmark::State& state) {
    iw::Runtime::Get().Reset();
    iw::OPtr<Memory> carrier(new Memory);
    WriteEmbedded(carrier.get());
    std::vector<uint8_t> buffer(65536);
    for (auto _ : state) {
        // Writing left the position at the end, and each round of reading moves it too, so it has
        // to be rewound before a new stream opens.
        carrier->at = 0;
        iw::OPtr<iw::EPStream> s(iw::NewEPStream(carrier.get()));
        s->Open(iw::kStreamRead);
        int64_t total = 0;
        for (;;) {
            // Read replaces n with the count delivered, so the full request must be set again on
            // each pass. A count of 0 is what ends the loop.
            int32_t n = 65536;
            s->Read(&n, buffer.data());
            if (n == 0)
                break;
            total += n;
        }
        s->Close();
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TheDocument().size()));
}
BENCHMARK(BM_EPStreamRead20MB)->Unit(benchmark::kMillisecond);

}  // namespace
