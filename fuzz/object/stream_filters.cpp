// Runs a script of seeks, reads, writes and flushes, taken from the input,
// on a buffered filter and a multi-block filter over memory streams, and
// checks every result against a plain byte vector.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Object/BufferedFilter.h"
#include "Core/Object/Memory.h"
#include "Core/Object/MultiBufferedFilter.h"
#include "Core/Object/PCStream.h"
#include "fuzz/fresh_runtime.h"

namespace {

// Replays the input as a script against one of two filters, chosen by the lowest bit of the first
// byte. The bytes after it set the model's length and the filter's buffer sizes, then the
// operations that Drive runs until they are used up. Drive handles seeks, writes and flushes for
// both filters; reads come in as a lambda, because the two report a short read differently. The
// model vector and the position are the expected state, compared with the filter after each step
// and with the source after each flush.
constexpr size_t kMaxInput = 4096;

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// The bytes a memory stream holds.
std::vector<uint8_t> Contents(iw::PCStream& stream) {
    std::vector<uint8_t> out(static_cast<size_t>(stream.GetSize()));
    if (!out.empty())
        std::memcpy(out.data(), iw::HandleDeref(stream.GetHandle()), out.size());
    return out;
}

class Script {
public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    // Past the end this gives 0, so an operation whose arguments are cut off still runs, with
    // zeros in their place.
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Two bytes reduced to the range 0 to limit, both ends included: with a limit of 900, the
    // value 1000 gives 1000 % 901 = 99.
    int32_t Number(int32_t limit) { return static_cast<int32_t>(((Byte() << 8) | Byte()) % (limit + 1)); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Steps of 7 wrap at 256 and repeat only after 256 bytes, so data delivered from a slightly wrong
// offset does not match. Seed 1 gives 1, 8, 15.
std::vector<uint8_t> Bytes(int32_t n, uint8_t seed) {
    std::vector<uint8_t> out(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + i * 7);
    return out;
}

// A memory stream holding the model's bytes.
iw::OPtr<iw::PCStream> SourceWith(const std::vector<uint8_t>& model) {
    iw::OPtr<iw::PCStream> source = iw::NewPCStream(nullptr);
    source->Open(iw::kStreamWrite);
    int32_t count = static_cast<int32_t>(model.size());
    source->Write(&count, model.data());
    // Drive counts from position 0, so the stream is rewound after being filled.
    source->Seek(0);
    return source;
}

// Runs the script on the filter; readStep does one read of n bytes at
// *position, checks it against the model and moves *position.
template <class Filter, class ReadStep>
void Drive(Script& script, Filter& f, iw::PCStream& source, std::vector<uint8_t>& model, ReadStep readStep) {
    int32_t position = 0;
    // Each round takes at least the operation byte, so the loop ends with the input.
    while (script.More()) {
        const int32_t size = static_cast<int32_t>(model.size());
        switch (script.Byte() % 4) {
        case 0: {
            // Ranges from -10 to size + 10, so that targets on both sides of the valid range come
            // up.
            const int32_t to = script.Number(size + 20) - 10;
            try {
                Check(f.Seek(to) == (to >= size));
                // Reached only when Seek did not throw, so the target must have been valid;
                // together with the line above, Seek answers true only for a target exactly at the
                // end.
                Check(to >= 0 && to <= size);
                position = to;
            } catch (const iw::ExceptionRec& e) {
                // A refused seek leaves position as it was, and the check after the switch expects
                // the same of the filter.
                Check(e.code() == iw::err::kSeekPastEnd && (to < 0 || to > size));
            }
            break;
        }
        case 1:
            readStep(script.Number(900), &position);
            break;
        case 2: {
            const int32_t n = script.Number(900);
            const std::vector<uint8_t> in = Bytes(n, script.Byte());
            int32_t put = n;
            f.Write(&put, in.data());
            Check(put == n);
            // A write may overwrite and extend at once: at position 90 of 100 bytes, 20 bytes
            // replace 10 and add 10, giving 110. The model grows first so that the copy has room.
            if (position + n > size)
                model.resize(static_cast<size_t>(position + n));
            std::copy(in.begin(), in.end(), model.begin() + position);
            position += n;
            break;
        }
        default:
            f.Flush();
            // The source is compared only after a flush, since written bytes may still sit in the
            // filter until then.
            Check(Contents(source) == model);
        }
        Check(f.GetPosition() == position);
        Check(f.GetSize() == static_cast<int32_t>(model.size()));
    }
    f.Flush();
    Check(Contents(source) == model);
    // Comes after the last comparison, which still reads this block.
    iw::HandleDispose(source.GetHandle());
}

// The buffered filter delivers all bytes or raises -201 with those that
// arrived, leaving the position at the end.
void RunBuffered(Script script) {
    std::vector<uint8_t> model = Bytes(script.Number(3000), 1);
    iw::OPtr<iw::PCStream> source = SourceWith(model);
    iw::OPtr<iw::BufferedFilter> f = iw::NewObject<iw::BufferedFilter>();
    // From 1 to 601 bytes, while a read may ask for 900, so that one request can span several
    // buffers.
    f->SetBufferSize(1 + script.Number(600));
    f->SetSource(source.get());
    f->SetMode(script.Byte() % 2 == 0 ? iw::kStreamRead : iw::kStreamReadWrite);
    Drive(script, *f, *source, model, [&](int32_t n, int32_t* position) {
        const int32_t size = static_cast<int32_t>(model.size());
        std::vector<uint8_t> out(static_cast<size_t>(n));
        int32_t asked = n;
        try {
            f->Read(&asked, out.data());
            // No exception means the whole request had to fit before the end.
            Check(*position + n <= size);
            Check(std::equal(out.begin(), out.end(), model.begin() + *position));
            *position += n;
        } catch (const iw::ExceptionRec& e) {
            Check(e.code() == iw::err::kReadPastEnd && *position + n > size);
            // With 100 bytes, position 90 and n 20, the first 10 bytes of out must be right
            // although the read threw. The old position is needed here, so it moves to the end
            // only afterwards.
            Check(std::equal(out.begin(), out.begin() + (size - *position), model.begin() + *position));
            *position = size;
        }
    });
}

// The multi-block filter delivers what there is and answers whether it was
// fewer bytes than asked.
void RunMultiBuffered(Script script) {
    std::vector<uint8_t> model = Bytes(script.Number(3000), 2);
    iw::OPtr<iw::PCStream> source = SourceWith(model);
    iw::OPtr<iw::MultiBufferedFilter> f = iw::NewObject<iw::MultiBufferedFilter>();
    f->SetSource(source.get());
    f->SetBlocks(1 + script.Number(6), 1 + script.Number(300));
    Drive(script, *f, *source, model, [&](int32_t n, int32_t* position) {
        const int32_t size = static_cast<int32_t>(model.size());
        std::vector<uint8_t> out(static_cast<size_t>(n));
        int32_t got = n;
        const bool ended = f->Read(&got, out.data());
        // Never negative, as position stays within the model. At position 90 of 100, asking for 10
        // gives 10 and false; asking for 20 gives 10 and true.
        const int32_t expected = std::min(n, size - *position);
        Check(got == expected && ended == (expected < n));
        Check(std::equal(out.begin(), out.begin() + got, model.begin() + *position));
        *position += got;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the filter, so one byte is the least that can run.
    if (size < 1 || size > kMaxInput)
        return 0;
    iw::fuzz::FreshRuntime fresh;
    if (data[0] % 2 == 0)
        RunBuffered(Script(data + 1, size - 1));
    else
        RunMultiBuffered(Script(data + 1, size - 1));
    return 0;
}
