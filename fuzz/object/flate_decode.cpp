// Feeds arbitrary bytes to the Flate decoder, read in pieces whose sizes the
// input chooses, directly and through a big-endian filter's typed reads. The
// decoder must stop cleanly on damaged or cut data and never deliver more
// than asked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Object/Filter.h"
#include "Core/Object/FlateFilter.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "fuzz/fresh_runtime.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr int32_t kMaxOutput = 1 << 22;  // a bound for zip-bomb-like inputs

// The input in a block of its own, held by a memory stream.
iw::OPtr<iw::PCStream> StreamOver(const uint8_t* data, size_t size, iw::Handle* block) {
    *block = iw::HandleNew(size, false);
    if (size > 0)
        std::memcpy(iw::HandleDeref(*block), data, size);
    iw::OPtr<iw::PCStream> stream = iw::NewPCStream(*block);
    stream->Open(iw::kStreamRead);
    return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > kMaxInput)
        return 0;
    iw::fuzz::FreshRuntime fresh;
    const int32_t piece = 1 + data[0] * 97 + data[1];
    data += 2;
    size -= 2;

    iw::Handle block = nullptr;
    {
        iw::OPtr<iw::PCStream> source = StreamOver(data, size, &block);
        iw::OPtr<iw::FlateDecode> decoder = iw::NewObject<iw::FlateDecode>();
        decoder->SetSource(source.get());
        std::vector<uint8_t> buffer(static_cast<size_t>(piece) + 1, 0xA5);
        int32_t total = 0;
        for (;;) {
            int32_t count = piece;
            const bool ended = decoder->Read(&count, buffer.data());
            if (count < 0 || count > piece || buffer[static_cast<size_t>(piece)] != 0xA5)
                __builtin_trap();
            total += count;
            if (ended || total > kMaxOutput)
                break;
        }
        int32_t more = piece;
        if (total <= kMaxOutput && (!decoder->Read(&more, buffer.data()) || more != 0))
            __builtin_trap();  // an ended decoder stays ended
    }
    iw::HandleDispose(block);

    {
        iw::OPtr<iw::PCStream> source = StreamOver(data, size, &block);
        iw::OPtr<iw::FlateDecode> decoder = iw::NewObject<iw::FlateDecode>();
        decoder->SetSource(source.get());
        iw::OPtr<iw::NonByteSwapFilter> typed = iw::NewObject<iw::NonByteSwapFilter>();
        typed->SetSource(decoder.get());
        std::vector<int32_t> items(static_cast<size_t>(piece % 1000) + 1);
        try {
            for (int round = 0; round < 64; ++round)
                typed->ReadLongs(static_cast<int32_t>(items.size()), items.data());
        } catch (const iw::ExceptionRec& e) {
            if (e.code() != iw::err::kReadPastEnd)
                __builtin_trap();
        }
    }
    iw::HandleDispose(block);
    return 0;
}
