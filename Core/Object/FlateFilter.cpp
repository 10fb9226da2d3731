#include "Core/Object/FlateFilter.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace iw {

IW_REGISTER_CLASS(FlateDecode);
IW_REGISTER_CLASS(FlateEncode);

namespace flate_detail {

// Compression on a worker. The writer copies the caller's bytes into input
// blocks and hands full ones over; the worker deflates the blocks in order
// into a ring of output chunks; the writer writes full chunks to the source.
// At levels 1 to 9 deflate's output does not depend on how its input is
// split into calls without flushes, so the bytes are those of the serial
// path; stored blocks (level 0) do depend on it and never come here.
//
// Ownership: a block in [deflated, submitted) and the chunk being filled
// (published % kChunks) belong to the worker, chunks in [written, published)
// to the writer, the z_stream to the worker while it runs. The counters,
// status and stop are guarded by the mutex.
struct EncodePipe {
    static constexpr int32_t kBlocks = 3;
    static constexpr int32_t kBlockBytes = 256 * 1024;
    static constexpr int32_t kChunks = 4;
    static constexpr int32_t kChunkBytes = 128 * 1024;

    std::unique_ptr<uint8_t[]> blocks;
    std::unique_ptr<uint8_t[]> chunks;
    int32_t blockFill[kBlocks] = {};
    std::mutex mutex;
    std::condition_variable workerWake;
    std::condition_variable writerWake;
    std::thread worker;

    uint64_t submitted = 0;
    uint64_t deflated = 0;
    uint64_t published = 0;
    uint64_t written = 0;
    int32_t status = Z_OK;
    bool stop = false;

    int32_t chunkFill = 0;  // the worker's; the writer's once it is joined
    int32_t filling = 0;    // the writer's: bytes in the block it fills
    bool haveBlock = false;

    uint8_t* Block(uint64_t n) { return blocks.get() + (n % kBlocks) * kBlockBytes; }
    uint8_t* Chunk(uint64_t n) { return chunks.get() + (n % kChunks) * kChunkBytes; }
};

void RunEncodeWorker(EncodePipe& p, z_stream& zs) {
    std::unique_lock lock(p.mutex);
    for (;;) {
        p.workerWake.wait(lock, [&] { return p.stop || p.deflated < p.submitted; });
        if (p.stop)
            return;
        const uint64_t block = p.deflated;
        int32_t status = p.status;
        zs.next_in = p.Block(block);
        zs.avail_in = static_cast<uInt>(p.blockFill[block % EncodePipe::kBlocks]);
        lock.unlock();
        while (status == Z_OK && zs.avail_in > 0) {
            if (p.chunkFill == EncodePipe::kChunkBytes) {
                lock.lock();
                ++p.published;
                p.writerWake.notify_one();
                p.workerWake.wait(lock, [&] { return p.stop || p.published - p.written < EncodePipe::kChunks; });
                if (p.stop)
                    return;
                lock.unlock();
                p.chunkFill = 0;
            }
            zs.next_out = p.Chunk(p.published) + p.chunkFill;
            zs.avail_out = static_cast<uInt>(EncodePipe::kChunkBytes - p.chunkFill);
            status = deflate(&zs, Z_NO_FLUSH);
            p.chunkFill = EncodePipe::kChunkBytes - static_cast<int32_t>(zs.avail_out);
        }
        zs.next_in = Z_NULL;
        zs.avail_in = 0;
        lock.lock();
        p.status = status;
        ++p.deflated;
        p.writerWake.notify_one();
    }
}

// Decompression on a worker. The worker inflates into a ring of output
// blocks that the reader hands out. It asks for input only when zlib has
// taken all it had, which is when the serial decoder reads the next block
// too; the reader then reads the source into the filter's input buffer
// (untouched by the worker while it waits) and passes the count on. When
// inflate stops, the worker publishes what it decoded and ends; once the
// reader has handed that out, it joins the worker and goes on serially.
//
// Ownership: ring blocks in [consumed, produced) are the reader's, the block
// being filled the worker's; the z_stream is the worker's while it runs.
struct DecodePipe {
    static constexpr int32_t kBlocks = 4;
    static constexpr int32_t kBlockBytes = 64 * 1024;

    std::unique_ptr<uint8_t[]> ring;
    int32_t blockFill[kBlocks] = {};
    std::mutex mutex;
    std::condition_variable workerWake;
    std::condition_variable readerWake;
    std::thread worker;

    uint64_t produced = 0;
    uint64_t consumed = 0;
    bool wantsInput = false;
    bool inputReady = false;
    int32_t inputBytes = 0;
    bool stopped = false;
    int32_t status = Z_OK;
    bool stop = false;

    int32_t cursor = 0;  // the reader's: bytes taken from block `consumed`

    uint8_t* Block(uint64_t n) { return ring.get() + (n % kBlocks) * kBlockBytes; }
    bool Settled() const { return produced > consumed || stopped || (wantsInput && !inputReady); }
};

void RunDecodeWorker(DecodePipe& p, z_stream& zs, uint8_t* input) {
    std::unique_lock lock(p.mutex);
    int32_t fill = 0;
    for (;;) {
        if (zs.avail_in == 0) {
            if (fill > 0) {
                p.blockFill[p.produced % DecodePipe::kBlocks] = fill;
                ++p.produced;
                fill = 0;
            }
            p.wantsInput = true;
            p.readerWake.notify_one();
            p.workerWake.wait(lock, [&] { return p.stop || p.inputReady; });
            if (p.stop)
                return;
            p.wantsInput = p.inputReady = false;
            zs.next_in = input;
            zs.avail_in = static_cast<uInt>(p.inputBytes);
        }
        p.workerWake.wait(lock, [&] { return p.stop || p.produced - p.consumed < DecodePipe::kBlocks; });
        if (p.stop)
            return;
        uint8_t* block = p.Block(p.produced);
        lock.unlock();
        zs.next_out = block + fill;
        zs.avail_out = static_cast<uInt>(DecodePipe::kBlockBytes - fill);
        const int status = inflate(&zs, Z_NO_FLUSH);
        fill = DecodePipe::kBlockBytes - static_cast<int32_t>(zs.avail_out);
        lock.lock();
        if (fill == DecodePipe::kBlockBytes || (status != Z_OK && fill > 0)) {
            p.blockFill[p.produced % DecodePipe::kBlocks] = fill;
            ++p.produced;
            fill = 0;
            p.readerWake.notify_one();
        }
        if (status != Z_OK) {
            p.status = status;
            p.stopped = true;
            p.readerWake.notify_one();
            return;
        }
    }
}

// Asks a pipe's worker to stop, wakes it and waits for it to end.
template <class Pipe>
void StopWorker(Pipe& p) {
    {
        std::lock_guard lock(p.mutex);
        p.stop = true;
    }
    p.workerWake.notify_one();
    p.worker.join();
}

}  // namespace flate_detail

struct FlateStreamState {
    z_stream stream{};
    std::unique_ptr<flate_detail::EncodePipe> encode;
    std::unique_ptr<flate_detail::DecodePipe> decode;
    bool piped = false;    // the worker runs and owns the stream
    bool refused = false;  // the worker could not be started this pass
    int64_t serialBytes = 0;  // bytes written, or source blocks read, serially
    int32_t level = 0;        // the compression level the pass began with
};

namespace {

// Reads of at least this many bytes are decoded into the reader's buffer
// directly; smaller ones go through the filter's own, so that a run of small
// reads does not call the decoder for each.
constexpr int32_t kFlateDirectBytes = 4096;

// A stream moves to the worker after this much serial work: below it,
// starting and joining a thread costs about what overlapping saves.
constexpr int64_t kFlatePipeAfterWrittenBytes = 256 * 1024;
constexpr int64_t kFlatePipeAfterReadBlocks = 4;

// A fresh stream state with zlib's default allocator; the state object is
// kept across passes, so a pass allocates nothing of its own.
z_stream& ResetState(std::unique_ptr<FlateStreamState>& state) {
    if (!state) {
        state.reset(new (std::nothrow) FlateStreamState);
        if (!state)
            Raise(err::kMemory);
    }
    state->stream = z_stream{};
    state->stream.zalloc = Z_NULL;
    state->stream.zfree = Z_NULL;
    state->stream.opaque = Z_NULL;
    state->piped = false;
    state->refused = false;
    state->serialBytes = 0;
    return state->stream;
}

}  // namespace

// --- FlateDecode

FlateDecode::FlateDecode() = default;

FlateDecode::~FlateDecode() {
    End();
}

void FlateDecode::Begin() {
    if (begun_)
        return;
    z_stream& zs = ResetState(z_);
    if (inflateInit(&zs) != Z_OK)
        Raise(err::kMemory);
    status_ = Z_OK;
    inCount_ = 0;
    outEnd_ = outCursor_ = 0;
    begun_ = true;
}

void FlateDecode::End() {
    if (!begun_)
        return;
    StopPipe();
    inflateEnd(&z_->stream);
    begun_ = false;
}

bool FlateDecode::PipeWanted() const {
    return !z_->refused && status_ == Z_OK && z_->serialBytes >= kFlatePipeAfterReadBlocks;
}

bool FlateDecode::StartPipe() {
    using flate_detail::DecodePipe;
    z_->refused = true;
    if (!z_->decode) {
        z_->decode.reset(new (std::nothrow) DecodePipe);
        if (!z_->decode)
            return false;
    }
    DecodePipe& p = *z_->decode;
    if (!p.ring) {
        p.ring.reset(new (std::nothrow) uint8_t[size_t{DecodePipe::kBlocks} * DecodePipe::kBlockBytes]);
        if (!p.ring)
            return false;
    }
    p.produced = p.consumed = 0;
    p.wantsInput = p.inputReady = p.stopped = p.stop = false;
    p.inputBytes = 0;
    p.status = Z_OK;
    p.cursor = 0;
    try {
        p.worker = std::thread(flate_detail::RunDecodeWorker, std::ref(p), std::ref(z_->stream), inBuffer_);
    } catch (const std::system_error&) {
        return false;
    }
    z_->refused = false;
    z_->piped = true;
    return true;
}

void FlateDecode::StopPipe() {
    if (!z_ || !z_->piped)
        return;
    flate_detail::StopWorker(*z_->decode);
    z_->piped = false;
}

int32_t FlateDecode::PipeSettle() const {
    flate_detail::DecodePipe& p = *z_->decode;
    std::unique_lock lock(p.mutex);
    p.readerWake.wait(lock, [&] { return p.Settled(); });
    if (p.produced > p.consumed)
        return 1;
    return p.stopped ? 2 : 0;
}

int32_t FlateDecode::PipeRead(uint8_t* out, int32_t wanted) {
    using flate_detail::DecodePipe;
    DecodePipe& p = *z_->decode;
    int32_t delivered = 0;
    std::unique_lock lock(p.mutex);
    for (;;) {
        if (delivered == wanted)
            return delivered;
        // Input the worker asked for comes first, so that it decodes the next
        // block while the caller works on this one. Once bytes were handed
        // out it waits until they run out: a source that raises then does so
        // before this read took anything.
        if (p.wantsInput && !p.inputReady && (delivered == 0 || p.produced == p.consumed)) {
            lock.unlock();
            int32_t got = 0;
            if (!Source().AtEnd()) {
                got = kFlateInBytes;
                Source().Read(&got, inBuffer_);
                got = std::clamp(got, 0, kFlateInBytes);
            }
            inCount_ = got;
            lock.lock();
            p.inputBytes = got;
            p.inputReady = true;
            p.workerWake.notify_one();
            continue;
        }
        p.readerWake.wait(lock, [&] { return p.Settled(); });
        if (p.produced > p.consumed) {
            const int32_t fill = p.blockFill[p.consumed % DecodePipe::kBlocks];
            const uint8_t* block = p.Block(p.consumed);
            lock.unlock();
            const int32_t n = std::min(wanted - delivered, fill - p.cursor);
            std::memcpy(out + delivered, block + p.cursor, static_cast<size_t>(n));
            p.cursor += n;
            delivered += n;
            lock.lock();
            if (p.cursor == fill) {
                p.cursor = 0;
                ++p.consumed;
                p.workerWake.notify_one();
            }
        } else if (p.stopped) {
            // Everything decoded was handed out: the calling thread takes the
            // stream back and finishes as the serial decoder does.
            lock.unlock();
            status_ = p.status;
            StopPipe();
            return delivered;
        }
    }
}

bool FlateDecode::Read(int32_t* count, void* buffer) {
    if (!begun_)
        Begin();
    z_stream& zs = z_->stream;
    const int32_t wanted = std::max(0, *count);
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t delivered = 0;
    while (delivered < wanted) {
        const int32_t n = std::min(wanted - delivered, outEnd_ - outCursor_);
        if (n > 0) {
            std::memcpy(out + delivered, outBuffer_ + outCursor_, static_cast<size_t>(n));
            outCursor_ += n;
            delivered += n;
            if (delivered == wanted)
                break;
        }
        // The own buffer is empty here. A long stream goes on on the worker
        // until it stops.
        if (z_->piped || (PipeWanted() && StartPipe())) {
            delivered += PipeRead(out + delivered, wanted - delivered);
            continue;
        }
        if (zs.avail_in == 0 && !Source().AtEnd()) {
            int32_t got = kFlateInBytes;
            Source().Read(&got, inBuffer_);
            inCount_ = std::clamp(got, 0, kFlateInBytes);
            zs.next_in = inBuffer_;
            zs.avail_in = static_cast<uInt>(inCount_);
            ++z_->serialBytes;
        }
        // The stream's end, damaged data and missing input all stop decoding.
        if (status_ != Z_OK) {
            *count = delivered;
            return true;
        }
        // A large request is decoded straight into the caller's buffer,
        // saving the copy through the own one; zlib produces the same bytes
        // whatever room it is given.
        const int32_t rest = wanted - delivered;
        if (rest >= kFlateDirectBytes) {
            zs.next_out = out + delivered;
            zs.avail_out = static_cast<uInt>(rest);
            status_ = inflate(&zs, Z_NO_FLUSH);
            delivered += rest - static_cast<int32_t>(zs.avail_out);
            continue;
        }
        zs.next_out = outBuffer_;
        zs.avail_out = kFlateOutBytes;
        status_ = inflate(&zs, Z_NO_FLUSH);
        outCursor_ = 0;
        outEnd_ = kFlateOutBytes - static_cast<int32_t>(zs.avail_out);
    }
    *count = delivered;
    return false;
}

bool FlateDecode::AtEnd() {
    if (outCursor_ < outEnd_)
        return false;
    if (begun_ && z_->piped) {
        const int32_t settled = PipeSettle();
        return settled == 0 ? Source().AtEnd() : settled == 2;
    }
    if (status_ != Z_OK)
        return true;
    if (begun_ && z_->stream.avail_in > 0)
        return false;
    return Source().AtEnd();
}

bool FlateDecode::Finished() const {
    if (outCursor_ < outEnd_)
        return false;
    if (begun_ && z_->piped)
        return PipeSettle() == 2 && z_->decode->status == Z_STREAM_END;
    return status_ == Z_STREAM_END;
}

void FlateDecode::Close() {
    MStream& source = Source();
    source.Flush();
    source.Close();
}

// --- FlateEncode

FlateEncode::FlateEncode() = default;

FlateEncode::~FlateEncode() {
    try {
        End();
    } catch (const std::exception&) {
        // End has released the compressor; the source's error cannot be
        // reported from here.
    }
}

int32_t FlateEncode::SetLevel(int32_t level) {
    level_ = std::max(level, kFlateDefaultLevel);
    return level_;
}

void FlateEncode::Begin() {
    if (begun_)
        return;
    z_stream& zs = ResetState(z_);
    if (deflateInit(&zs, level_) != Z_OK)
        Raise(err::kMemory);
    z_->level = level_;
    status_ = Z_OK;
    begun_ = true;
}

void FlateEncode::ReleaseCompressor() {
    if (!begun_)
        return;
    StopPipe();
    deflateEnd(&z_->stream);
    begun_ = false;
}

void FlateEncode::WriteOutput(int32_t produced) {
    if (produced <= 0)
        return;
    int32_t count = produced;
    Source().Write(&count, outBuffer_);
}

void FlateEncode::WriteSerial(int32_t wanted, const uint8_t* data, int32_t* consumed) {
    z_stream& zs = z_->stream;
    zs.next_in = const_cast<Bytef*>(data);  // zlib never writes through next_in
    zs.avail_in = static_cast<uInt>(wanted);
    try {
        while (status_ == Z_OK && zs.avail_in > 0) {
            const uInt before = zs.avail_in;
            zs.next_out = outBuffer_;
            zs.avail_out = kFlateOutBytes;
            status_ = deflate(&zs, Z_NO_FLUSH);
            *consumed += static_cast<int32_t>(before - zs.avail_in);
            WriteOutput(kFlateOutBytes - static_cast<int32_t>(zs.avail_out));
        }
    } catch (...) {
        zs.next_in = Z_NULL;
        zs.avail_in = 0;
        throw;
    }
    // zlib keeps no pointer into the caller's buffer between writes.
    zs.next_in = Z_NULL;
    zs.avail_in = 0;
    z_->serialBytes += wanted;
}

bool FlateEncode::StartPipe() {
    using flate_detail::EncodePipe;
    z_->refused = true;
    if (!z_->encode) {
        z_->encode.reset(new (std::nothrow) EncodePipe);
        if (!z_->encode)
            return false;
    }
    EncodePipe& p = *z_->encode;
    if (!p.blocks)
        p.blocks.reset(new (std::nothrow) uint8_t[size_t{EncodePipe::kBlocks} * EncodePipe::kBlockBytes]);
    if (!p.chunks)
        p.chunks.reset(new (std::nothrow) uint8_t[size_t{EncodePipe::kChunks} * EncodePipe::kChunkBytes]);
    if (!p.blocks || !p.chunks)
        return false;
    p.submitted = p.deflated = p.published = p.written = 0;
    p.status = Z_OK;
    p.stop = false;
    p.chunkFill = p.filling = 0;
    p.haveBlock = false;
    try {
        p.worker = std::thread(flate_detail::RunEncodeWorker, std::ref(p), std::ref(z_->stream));
    } catch (const std::system_error&) {
        return false;
    }
    z_->refused = false;
    z_->piped = true;
    return true;
}

void FlateEncode::StopPipe() {
    if (!z_ || !z_->piped)
        return;
    flate_detail::StopWorker(*z_->encode);
    z_->piped = false;
}

void FlateEncode::WritePipeChunks() {
    flate_detail::EncodePipe& p = *z_->encode;
    for (;;) {
        uint64_t next;
        {
            std::lock_guard lock(p.mutex);
            if (p.written == p.published)
                return;
            next = p.written;
        }
        // The chunk goes back to the worker also when the source raises: its
        // bytes are lost as the serial path loses a failed write's.
        struct GiveBack {
            flate_detail::EncodePipe& p;
            ~GiveBack() {
                {
                    std::lock_guard lock(p.mutex);
                    ++p.written;
                }
                p.workerWake.notify_one();
            }
        } giveBack{p};
        int32_t count = flate_detail::EncodePipe::kChunkBytes;
        Source().Write(&count, p.Chunk(next));
    }
}

bool FlateEncode::AcquirePipeBlock() {
    using flate_detail::EncodePipe;
    EncodePipe& p = *z_->encode;
    for (;;) {
        {
            std::unique_lock lock(p.mutex);
            p.writerWake.wait(lock, [&] {
                return p.submitted - p.deflated < EncodePipe::kBlocks || p.written < p.published;
            });
            if (p.status != Z_OK) {
                status_ = p.status;
                return false;
            }
            if (p.written == p.published) {
                p.haveBlock = true;
                p.filling = 0;
                return true;
            }
        }
        WritePipeChunks();
    }
}

void FlateEncode::SubmitPipeBlock() {
    flate_detail::EncodePipe& p = *z_->encode;
    {
        std::lock_guard lock(p.mutex);
        p.blockFill[p.submitted % flate_detail::EncodePipe::kBlocks] = p.filling;
        ++p.submitted;
    }
    p.haveBlock = false;
    p.workerWake.notify_one();
}

int32_t FlateEncode::PipeWrite(int32_t wanted, const uint8_t* data) {
    using flate_detail::EncodePipe;
    EncodePipe& p = *z_->encode;
    int32_t consumed = 0;
    while (consumed < wanted) {
        if (!p.haveBlock && !AcquirePipeBlock())
            break;
        const int32_t n = std::min(wanted - consumed, EncodePipe::kBlockBytes - p.filling);
        std::memcpy(p.Block(p.submitted) + p.filling, data + consumed, static_cast<size_t>(n));
        p.filling += n;
        consumed += n;
        if (p.filling == EncodePipe::kBlockBytes)
            SubmitPipeBlock();
    }
    return consumed;
}

void FlateEncode::DrainPipe() {
    using flate_detail::EncodePipe;
    EncodePipe& p = *z_->encode;
    if (p.haveBlock) {
        if (p.filling > 0)
            SubmitPipeBlock();
        p.haveBlock = false;
    }
    for (;;) {
        {
            std::unique_lock lock(p.mutex);
            p.writerWake.wait(lock, [&] { return p.deflated == p.submitted || p.written < p.published; });
            if (p.written == p.published)
                break;
        }
        WritePipeChunks();
    }
    StopPipe();
    status_ = p.status;
    WritePipeChunks();
    const int32_t rest = std::exchange(p.chunkFill, 0);
    if (rest > 0) {
        int32_t count = rest;
        Source().Write(&count, p.Chunk(p.published));
    }
}

void FlateEncode::Write(int32_t* count, const void* buffer) {
    if (!begun_)
        Begin();
    const int32_t wanted = std::max(0, *count);
    const auto* data = static_cast<const uint8_t*>(buffer);
    int32_t consumed = 0;
    if (!z_->piped) {
        // Stored blocks (level 0) depend on how the input is split, and cost
        // no more than the copy to a worker: they stay here.
        const bool pipeable = z_->level != 0 && !z_->refused && status_ == Z_OK;
        const int64_t serialRoom = pipeable ? kFlatePipeAfterWrittenBytes - z_->serialBytes : wanted;
        const int32_t serial = static_cast<int32_t>(std::clamp<int64_t>(serialRoom, 0, wanted));
        if (serial > 0)
            WriteSerial(serial, data, &consumed);
        if (consumed == wanted || status_ != Z_OK || !StartPipe()) {
            if (consumed < wanted && status_ == Z_OK)
                WriteSerial(wanted - consumed, data + consumed, &consumed);
            *count = consumed;
            return;
        }
    }
    if (status_ == Z_OK)
        consumed += PipeWrite(wanted - consumed, data + consumed);
    *count = consumed;
}

void FlateEncode::End() {
    if (!begun_)
        return;
    z_stream& zs = z_->stream;
    try {
        if (z_->piped)
            DrainPipe();
        while (status_ == Z_OK) {
            zs.next_out = outBuffer_;
            zs.avail_out = kFlateOutBytes;
            status_ = deflate(&zs, Z_FINISH);
            WriteOutput(kFlateOutBytes - static_cast<int32_t>(zs.avail_out));
        }
    } catch (...) {
        ReleaseCompressor();
        throw;
    }
    ReleaseCompressor();
}

void FlateEncode::Close() {
    MStream& source = Source();
    source.Flush();
    source.Close();
}

}  // namespace iw
