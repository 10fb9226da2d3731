// Fuzz target: the embedded-document reader on any bytes as an EPS file.
// The stream either finds no begin line (1 or -200), refuses damaged data
// (-201) or reads a document; seeking back and reading again gives the
// same bytes. Nothing outlives the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "fuzz/fresh_runtime.h"
#include "print/EPStream.h"

namespace {

// Borrows the input without copying it, so an instance is valid only while the caller's buffer is.
class Bytes : public iw::MStream {
public:
    Bytes(const uint8_t* d, size_t n) : data(d), size(static_cast<int32_t>(n)) {}
    const uint8_t* data;
    int32_t size;
    int32_t at = 0;
    bool IsOpen() override { return true; }
    int32_t GetSize() override { return size; }
    int32_t GetPosition() override { return at; }
    // Clamps the target into 0 to size and returns true when that lands on the end: with 10 bytes,
    // Seek(12) leaves at = 10 and returns true.
    bool Seek(int32_t to) override {
        at = std::clamp<int32_t>(to, 0, size);
        return at >= size;
    }
    // On return count holds the bytes delivered, and true means none were. With 10 bytes and at =
    // 8, a request for 4 copies 2 and returns false; the next returns true with count 0.
    bool Read(int32_t* count, void* buffer) override {
        const int32_t n = std::clamp(*count, 0, size - at);
        if (n > 0)
            std::memcpy(buffer, data + at, static_cast<size_t>(n));
        at += n;
        *count = n;
        return n == 0;
    }
};

std::vector<uint8_t> ReadAll(iw::EPStream* s, size_t limit) {
    std::vector<uint8_t> out;
    uint8_t piece[4096];
    // The limit is tested only between pieces, so the result can exceed it by less than one piece.
    while (out.size() < limit) {
        int32_t n = sizeof piece;
        s->Read(&n, piece);
        if (n <= 0)
            break;
        out.insert(out.end(), piece, piece + n);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The cap also keeps the size within the int32_t that Bytes casts it to.
    if (size > (1u << 20))
        return 0;
    // Declared first so that it is destroyed last, after the stream and its carrier are released.
    iw::fuzz::FreshRuntime fresh;
    iw::OPtr<Bytes> carrier(new Bytes(data, size));
    iw::OPtr<iw::EPStream> stream(iw::NewEPStream(carrier.get()));
    try {
        stream->Open(iw::kStreamRead);
    } catch (const iw::ExceptionRec& e) {
        if (e.code() != 1 && e.code() != -200)
            std::abort();
        return 0;
    }
    std::vector<uint8_t> first;
    try {
        first = ReadAll(stream.get(), 64u << 20);
    } catch (const iw::ExceptionRec& e) {
        if (e.code() != -201)
            std::abort();
        stream->Close();
        return 0;
    }
    try {
        stream->Seek(0);
        if (ReadAll(stream.get(), 64u << 20) != first)
            std::abort();
    } catch (const iw::ExceptionRec& e) {
        // The second pass may also end in -203, which the first pass treats as a failure.
        if (e.code() != -201 && e.code() != -203)
            std::abort();
    }
    stream->Close();
    return 0;
}
