#include "Core/Object/FlateFilter.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace iw {

IW_REGISTER_CLASS(FlateDecode);
IW_REGISTER_CLASS(FlateEncode);

namespace flate_detail {

constexpr int32_t kDictionaryBytes = 32768;  // deflate's window
constexpr int32_t kHeaderBytes = 2;
constexpr int32_t kTrailerBytes = 4;
constexpr int32_t kMaxEncodeWorkers = 4;
// Room for any chunk's compressed bytes: deflate falls back to stored blocks
// (5 bytes a block of at most 64 KB), and the sync flush adds an empty one.
constexpr int32_t kChunkOutputBytes = kHeaderBytes + kFlateChunkBytes + kFlateChunkBytes / 16 + 1024 + kTrailerBytes;
static_assert(kFlateChunkBytes >= kDictionaryBytes, "a chunk's dictionary comes from the chunk before it");

// One chunk of a long compressed stream: its input behind the (up to) 32 KB
// of input before it, and its compressed bytes.
struct EncodeChunk {
    std::unique_ptr<uint8_t[]> input;  // kDictionaryBytes, then the chunk
    std::unique_ptr<uint8_t[]> output;
    int32_t dictionary = 0;
    int32_t fill = 0;
    int32_t outStart = 0;  // kHeaderBytes for the first chunk
    bool last = false;
    // Set by the thread that compresses the chunk.
    int32_t produced = 0;  // compressed bytes from outStart on
    int32_t status = Z_OK;
    uLong adler = 1;
    bool done = false;
    // The calling thread's: the bytes to write, header and trailer included,
    // once counted into the stream's checksum (-1 before).
    int32_t count = -1;

    uint8_t* Data() { return input.get() + kDictionaryBytes; }
};

// A raw deflate stream (no header or checksum) at a level, kept across passes.
struct RawDeflater {
    z_stream stream{};
    int32_t level = 0;
    bool ready = false;

    ~RawDeflater() { Reset(); }
    void Reset() {
        if (ready)
            deflateEnd(&stream);
        ready = false;
    }
    // zlib's settings for deflateInit (32 KB window, memLevel 8), without the
    // wrapper; Z_OK when the stream is ready at the level.
    int Prepare(int32_t wanted) {
        if (ready && level == wanted)
            return Z_OK;
        Reset();
        stream = z_stream{};
        const int status = deflateInit2(&stream, wanted, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        ready = status == Z_OK;
        level = wanted;
        return status;
    }
};

// Compresses a chunk: the window is primed with the input before it, and
// the output ends with a sync flush (byte-aligned, the next chunk's blocks
// follow it) or, for the last chunk, with the stream's final block. Also
// computes the chunk's Adler-32. Touches only the chunk and the stream.
void DeflateChunk(RawDeflater& d, int32_t level, EncodeChunk& c) {
    c.adler = adler32(adler32(0L, Z_NULL, 0), c.Data(), static_cast<uInt>(c.fill));
    c.produced = 0;
    int status = d.Prepare(level);
    z_stream& zs = d.stream;
    if (status == Z_OK)
        status = deflateReset(&zs);
    if (status == Z_OK && c.dictionary > 0)
        status = deflateSetDictionary(&zs, c.Data() - c.dictionary, static_cast<uInt>(c.dictionary));
    if (status == Z_OK) {
        zs.next_in = c.Data();
        zs.avail_in = static_cast<uInt>(c.fill);
        zs.next_out = c.output.get() + c.outStart;
        zs.avail_out = static_cast<uInt>(kChunkOutputBytes - c.outStart - kTrailerBytes);
        status = deflate(&zs, c.last ? Z_FINISH : Z_SYNC_FLUSH);
        c.produced = kChunkOutputBytes - c.outStart - kTrailerBytes - static_cast<int32_t>(zs.avail_out);
        // The room holds any chunk's output, so the flush or the end always
        // completes; if it did not, the chunk is a compression error.
        const bool complete = c.last ? status == Z_STREAM_END : status == Z_OK && zs.avail_out > 0;
        status = complete ? Z_OK : (status == Z_OK || status == Z_STREAM_END ? Z_BUF_ERROR : status);
        zs.next_in = Z_NULL;
        zs.avail_in = 0;
    }
    c.status = status;
}

// The zlib header deflateInit writes for the level (32 KB window, no
// dictionary).
std::pair<uint8_t, uint8_t> ZlibHeader(int32_t level) {
    const int32_t effective = level == Z_DEFAULT_COMPRESSION ? 6 : level;
    const uint32_t flags = effective < 2 ? 0 : effective < 6 ? 1 : effective == 6 ? 2 : 3;
    uint32_t header = (uint32_t{Z_DEFLATED + ((MAX_WBITS - 8) << 4)} << 8) | (flags << 6);
    header += 31 - header % 31;
    return {static_cast<uint8_t>(header >> 8), static_cast<uint8_t>(header)};
}

// The processors this process may run on.
int32_t UsableProcessors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

// The chunks of a long stream and the workers that compress them.
//
// The calling thread fills chunk `next` (its own until submitted), submits
// it, and writes the compressed chunks to the source in order from
// `written` on; a ring of `slots` chunks bounds the memory in flight, and
// chunk n reuses slot n % slots only once chunk n - slots was written.
// Workers take submitted chunks in order (`taken`) and mark each one done.
// `submitted`, `taken`, `stop` and every chunk's `done` are guarded by the
// mutex; a chunk's other fields belong to the calling thread until it is
// submitted, to the worker that took it until it is done, and to the
// calling thread again from then on (the mutex orders each hand-over). Each
// worker has its own deflate stream.
struct EncodePool {
    std::unique_ptr<EncodeChunk[]> chunks;
    int32_t slots = 0;
    RawDeflater streams[kMaxEncodeWorkers];
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable workerWake;
    std::condition_variable writerWake;
    uint64_t submitted = 0;
    uint64_t taken = 0;
    bool stop = false;

    // The calling thread's alone.
    RawDeflater own;  // compresses a short stream's only chunk, and every chunk without workers
    uint64_t next = 0;
    uint64_t written = 0;
    bool filling = false;  // chunk `next` holds the caller's latest bytes
    uLong adler = 1;
    int32_t level = 0;
    int32_t workers = 0;  // wanted this pass
    bool running = false;

    EncodeChunk& Chunk(uint64_t n) { return chunks[static_cast<size_t>(n % static_cast<uint64_t>(slots))]; }

    // The filter joins its workers at the end of every pass; this only
    // keeps a pool that was never ended from leaving threads behind.
    ~EncodePool() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        workerWake.notify_all();
        for (std::thread& t : threads)
            t.join();
    }
};

void RunEncodeWorker(EncodePool& p, RawDeflater& d) {
    std::unique_lock lock(p.mutex);
    for (;;) {
        p.workerWake.wait(lock, [&] { return p.stop || p.taken < p.submitted; });
        if (p.stop)
            return;
        EncodeChunk& c = p.Chunk(p.taken++);
        lock.unlock();
        DeflateChunk(d, p.level, c);
        lock.lock();
        c.done = true;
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
// The two threads meet about once for every block of input (8 KB, some
// 40 KB decoded), too often to put one of them to sleep and wake it each
// time: a side that waits first spins for a while (the other usually
// answers within some tens of microseconds), and only then sleeps on the
// mutex's condition, announcing it in its `sleeping` flag; the other side
// wakes it only when the flag is set.
//
// Synchronisation: `produced`, `consumed`, `input`, `stopped` and `stop` are
// atomics; what they hand over is written before the release store that
// publishes it and read after the acquire load that sees it: ring blocks in
// [consumed, produced) and their fills are the reader's, the block being
// filled the worker's; the input buffer and `inputBytes` are the reader's
// while `input` is kWanted, the worker's otherwise; `status` is the
// worker's until `stopped`. The z_stream is the worker's while it runs. The
// `sleeping` flags are guarded by the mutex: a side sets its flag and
// checks what it waits for under the mutex, and the other side stores what
// it hands over before taking the mutex to look at the flag, so no wake-up
// is lost.
struct DecodePipe {
    // Small blocks let the reader take the first bytes decoded from a
    // source block while the worker still decodes the rest of it.
    static constexpr int32_t kBlocks = 16;
    static constexpr int32_t kBlockBytes = 16 * 1024;
    static constexpr int32_t kBusy = 0;    // the worker has input, or has stopped
    static constexpr int32_t kWanted = 1;  // the worker waits for the next source block
    static constexpr int32_t kGiven = 2;   // the reader passed it on

    std::unique_ptr<uint8_t[]> ring;
    int32_t blockFill[kBlocks] = {};
    std::atomic<uint64_t> produced{0};
    std::atomic<uint64_t> consumed{0};
    std::atomic<int32_t> input{kBusy};
    std::atomic<bool> stopped{false};
    std::atomic<bool> stop{false};
    int32_t inputBytes = 0;
    int32_t status = Z_OK;

    std::mutex mutex;
    std::condition_variable workerWake;
    std::condition_variable readerWake;
    bool workerSleeping = false;
    bool readerSleeping = false;
    std::thread worker;

    int32_t cursor = 0;  // the reader's: bytes taken from block `consumed`
    // Whether a waiting side spins before it sleeps: only where the other
    // side can run meanwhile, on a processor of its own.
    bool spin = true;

    uint8_t* Block(uint64_t n) { return ring.get() + (n % kBlocks) * kBlockBytes; }
    bool Settled() const {
        return produced.load(std::memory_order_acquire) > consumed.load(std::memory_order_relaxed) ||
               stopped.load(std::memory_order_acquire) || input.load(std::memory_order_acquire) == kWanted;
    }
};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits until ready() holds: spins for up to kSpinTime, then sleeps on the
// condition with `sleeping` set. The other side usually answers within some
// tens of microseconds; a longer spin wastes the processor when there are
// more runnable threads than processors, and yielding while spinning was
// slower still there (the waiting side lost its turn).
constexpr auto kSpinTime = std::chrono::microseconds(50);

template <class Ready>
void Await(DecodePipe& p, std::condition_variable& wake, bool& sleeping, Ready ready) {
    if (ready())
        return;
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    for (int32_t i = 1; p.spin; ++i) {
        CpuRelax();
        if (ready())
            return;
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= until)
            break;
    }
    std::unique_lock lock(p.mutex);
    sleeping = true;
    wake.wait(lock, ready);
    sleeping = false;
}

// Wakes the other side if it sleeps; called after storing what it waits for.
void Wake(DecodePipe& p, std::condition_variable& wake, const bool& sleeping) {
    std::lock_guard lock(p.mutex);
    if (sleeping)
        wake.notify_one();
}

void RunDecodeWorker(DecodePipe& p, z_stream& zs, uint8_t* input) {
    int32_t fill = 0;
    const auto publish = [&] {
        const uint64_t n = p.produced.load(std::memory_order_relaxed);
        p.blockFill[n % DecodePipe::kBlocks] = fill;
        p.produced.store(n + 1, std::memory_order_release);
        fill = 0;
    };
    for (;;) {
        if (zs.avail_in == 0) {
            if (fill > 0)
                publish();
            p.input.store(DecodePipe::kWanted, std::memory_order_release);
            Wake(p, p.readerWake, p.readerSleeping);
            Await(p, p.workerWake, p.workerSleeping, [&] {
                return p.stop.load(std::memory_order_acquire) ||
                       p.input.load(std::memory_order_acquire) == DecodePipe::kGiven;
            });
            if (p.stop.load(std::memory_order_acquire))
                return;
            p.input.store(DecodePipe::kBusy, std::memory_order_relaxed);
            zs.next_in = input;
            zs.avail_in = static_cast<uInt>(p.inputBytes);
        }
        Await(p, p.workerWake, p.workerSleeping, [&] {
            return p.stop.load(std::memory_order_acquire) ||
                   p.produced.load(std::memory_order_relaxed) - p.consumed.load(std::memory_order_acquire) <
                       DecodePipe::kBlocks;
        });
        if (p.stop.load(std::memory_order_acquire))
            return;
        zs.next_out = p.Block(p.produced.load(std::memory_order_relaxed)) + fill;
        zs.avail_out = static_cast<uInt>(DecodePipe::kBlockBytes - fill);
        const int status = inflate(&zs, Z_NO_FLUSH);
        fill = DecodePipe::kBlockBytes - static_cast<int32_t>(zs.avail_out);
        const bool publishing = fill == DecodePipe::kBlockBytes || (status != Z_OK && fill > 0);
        if (publishing)
            publish();
        if (status != Z_OK) {
            p.status = status;
            p.stopped.store(true, std::memory_order_release);
            Wake(p, p.readerWake, p.readerSleeping);
            return;
        }
        if (publishing)
            Wake(p, p.readerWake, p.readerSleeping);
    }
}

// Asks a decoder's worker to stop, wakes it and waits for it to end.
void StopWorker(DecodePipe& p) {
    p.stop.store(true, std::memory_order_release);
    {
        std::lock_guard lock(p.mutex);
        p.workerWake.notify_one();
    }
    p.worker.join();
}

}  // namespace flate_detail

struct FlateStreamState {
    z_stream stream{};
    std::unique_ptr<flate_detail::EncodePool> encode;
    std::unique_ptr<flate_detail::DecodePipe> decode;
    bool piped = false;    // the decoder's worker runs and owns the stream
    bool chunked = false;  // the encoder's pass goes through chunks
    bool refused = false;  // no worker could be started this pass
    int64_t serialBytes = 0;  // source blocks the decoder read serially
    int32_t level = 0;        // the compression level the pass began with
};

namespace {

// Reads of at least this many bytes are decoded into the reader's buffer
// directly; smaller ones go through the filter's own, so that a run of small
// reads does not call the decoder for each.
constexpr int32_t kFlateDirectBytes = 4096;

// A stream moves to the worker after this much serial work: below it,
// starting and joining a thread costs about what overlapping saves.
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
    state->chunked = false;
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
    p.produced.store(0, std::memory_order_relaxed);
    p.consumed.store(0, std::memory_order_relaxed);
    p.input.store(DecodePipe::kBusy, std::memory_order_relaxed);
    p.stopped.store(false, std::memory_order_relaxed);
    p.stop.store(false, std::memory_order_relaxed);
    p.workerSleeping = p.readerSleeping = false;
    p.inputBytes = 0;
    p.status = Z_OK;
    p.cursor = 0;
    p.spin = flate_detail::UsableProcessors() > 1;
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
    flate_detail::Await(p, p.readerWake, p.readerSleeping, [&] { return p.Settled(); });
    // The worker publishes its last block before it marks itself stopped.
    const bool stopped = p.stopped.load(std::memory_order_acquire);
    if (p.produced.load(std::memory_order_acquire) > p.consumed.load(std::memory_order_relaxed))
        return 1;
    return stopped ? 2 : 0;
}

int32_t FlateDecode::PipeRead(uint8_t* out, int32_t wanted) {
    using flate_detail::DecodePipe;
    DecodePipe& p = *z_->decode;
    int32_t delivered = 0;
    for (;;) {
        if (delivered == wanted)
            return delivered;
        // The worker publishes its blocks before it asks for input, so a
        // request seen first comes with every block decoded before it.
        const bool wantsInput = p.input.load(std::memory_order_acquire) == DecodePipe::kWanted;
        const uint64_t consumed = p.consumed.load(std::memory_order_relaxed);
        const bool decoded = p.produced.load(std::memory_order_acquire) > consumed;
        // Input the worker asked for comes first, so that it decodes the next
        // block while the caller works on this one. Once bytes were handed
        // out it waits until they run out: a source that raises then does so
        // before this read took anything.
        if (wantsInput && (delivered == 0 || !decoded)) {
            int32_t got = 0;
            if (!Source().AtEnd()) {
                got = kFlateInBytes;
                Source().Read(&got, inBuffer_);
                got = std::clamp(got, 0, kFlateInBytes);
            }
            inCount_ = got;
            p.inputBytes = got;
            p.input.store(DecodePipe::kGiven, std::memory_order_release);
            flate_detail::Wake(p, p.workerWake, p.workerSleeping);
            continue;
        }
        if (decoded) {
            const int32_t fill = p.blockFill[consumed % DecodePipe::kBlocks];
            const int32_t n = std::min(wanted - delivered, fill - p.cursor);
            std::memcpy(out + delivered, p.Block(consumed) + p.cursor, static_cast<size_t>(n));
            p.cursor += n;
            delivered += n;
            if (p.cursor == fill) {
                p.cursor = 0;
                p.consumed.store(consumed + 1, std::memory_order_release);
                flate_detail::Wake(p, p.workerWake, p.workerSleeping);
            }
        } else if (p.stopped.load(std::memory_order_acquire)) {
            // The worker published its last block before it stopped.
            if (p.produced.load(std::memory_order_acquire) > consumed)
                continue;
            // Everything decoded was handed out: the calling thread takes the
            // stream back and finishes as the serial decoder does.
            status_ = p.status;
            StopPipe();
            return delivered;
        } else {
            flate_detail::Await(p, p.readerWake, p.readerSleeping, [&] { return p.Settled(); });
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
    using flate_detail::EncodePool;
    if (begun_)
        return;
    z_stream& zs = ResetState(z_);
    if (level_ == 0) {
        // Stored blocks depend on how the input is split into deflate calls:
        // a level 0 pass stays one serial zlib stream.
        if (deflateInit(&zs, level_) != Z_OK)
            Raise(err::kMemory);
    } else {
        if (level_ > kFlateBestLevel)
            Raise(err::kMemory);  // zlib refuses the level
        if (!z_->encode) {
            z_->encode.reset(new (std::nothrow) EncodePool);
            if (!z_->encode)
                Raise(err::kMemory);
        }
        EncodePool& p = *z_->encode;
        // The calling thread's stream is made here, so that a pass that
        // cannot have one fails at its start.
        if (p.own.Prepare(level_) != Z_OK)
            Raise(err::kMemory);
        const int32_t wanted = workers_ >= 0 ? workers_ : flate_detail::UsableProcessors();
        p.workers = std::min(wanted, flate_detail::kMaxEncodeWorkers);
        const int32_t slots = p.workers == 0 ? 2 : 2 * p.workers + 2;
        if (slots != p.slots) {
            p.chunks.reset(new (std::nothrow) flate_detail::EncodeChunk[static_cast<size_t>(slots)]);
            if (!p.chunks) {
                p.slots = 0;
                Raise(err::kMemory);
            }
            p.slots = slots;
        }
        p.submitted = p.taken = p.next = p.written = 0;
        p.stop = p.filling = p.running = false;
        p.adler = adler32(0L, Z_NULL, 0);
        p.level = level_;
        z_->chunked = true;
    }
    z_->level = level_;
    status_ = Z_OK;
    begun_ = true;
}

void FlateEncode::ReleaseCompressor() {
    if (!begun_)
        return;
    StopWorkers();
    if (!z_->chunked)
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
}

void FlateEncode::StartWorkers() {
    flate_detail::EncodePool& p = *z_->encode;
    p.running = true;
    try {
        p.threads.reserve(static_cast<size_t>(p.workers));
        for (int32_t i = 0; i < p.workers; ++i)
            p.threads.emplace_back(flate_detail::RunEncodeWorker, std::ref(p), std::ref(p.streams[i]));
    } catch (const std::exception&) {
        // Fewer workers, or none: the calling thread compresses the chunks
        // itself, to the same bytes.
    }
    p.running = !p.threads.empty();
}

void FlateEncode::StopWorkers() {
    if (!z_ || !z_->encode)
        return;
    flate_detail::EncodePool& p = *z_->encode;
    if (p.threads.empty())
        return;
    {
        std::lock_guard lock(p.mutex);
        p.stop = true;
    }
    p.workerWake.notify_all();
    for (std::thread& t : p.threads)
        t.join();
    p.threads.clear();
    p.running = false;
}

void FlateEncode::WriteReadyChunks(bool wait) {
    using flate_detail::EncodeChunk;
    flate_detail::EncodePool& p = *z_->encode;
    while (p.written < p.next) {
        EncodeChunk& c = p.Chunk(p.written);
        if (p.running) {
            std::unique_lock lock(p.mutex);
            if (!c.done) {
                if (!wait)
                    return;
                p.writerWake.wait(lock, [&] { return c.done; });
            }
        }
        wait = false;
        if (status_ != Z_OK) {
            ++p.written;  // nothing more is written after a compression error
            continue;
        }
        if (c.status != Z_OK) {
            status_ = c.status;
            ++p.written;
            continue;
        }
        uint8_t* out = c.output.get();
        if (c.count < 0) {
            p.adler = adler32_combine(p.adler, c.adler, c.fill);
            int32_t count = c.outStart + c.produced;
            if (c.outStart > 0) {
                const auto [cmf, flg] = flate_detail::ZlibHeader(p.level);
                out[0] = cmf;
                out[1] = flg;
            }
            if (c.last) {
                for (int i = 0; i < flate_detail::kTrailerBytes; ++i)
                    out[count++] = static_cast<uint8_t>(p.adler >> (24 - 8 * i));
            }
            c.count = count;
        }
        // A chunk whose write raises stays first in line: the next write, or
        // End, tries it again, so a source that keeps failing fails End too
        // and one that recovers still gets every byte in order.
        int32_t count = c.count;
        Source().Write(&count, out);
        ++p.written;
    }
}

bool FlateEncode::AcquireChunk() {
    using flate_detail::EncodeChunk;
    flate_detail::EncodePool& p = *z_->encode;
    const uint64_t n = p.next;
    const auto slots = static_cast<uint64_t>(p.slots);
    // Write what is ready; wait for the oldest chunk while the ring is full.
    do {
        WriteReadyChunks(n - p.written >= slots);
        if (status_ != Z_OK)
            return false;
    } while (n - p.written >= slots);
    EncodeChunk& c = p.Chunk(n);
    if (!c.input)
        c.input.reset(new (std::nothrow) uint8_t[size_t{flate_detail::kDictionaryBytes} + kFlateChunkBytes]);
    if (!c.output)
        c.output.reset(new (std::nothrow) uint8_t[flate_detail::kChunkOutputBytes]);
    if (!c.input || !c.output) {
        status_ = Z_MEM_ERROR;
        return false;
    }
    c.fill = 0;
    c.last = false;
    c.status = Z_OK;
    c.count = -1;
    c.outStart = n == 0 ? flate_detail::kHeaderBytes : 0;
    c.dictionary = n == 0 ? 0 : flate_detail::kDictionaryBytes;
    if (n > 0) {
        // The chunk before is full and still in its slot (the ring has at
        // least two), maybe being compressed: both only read it.
        const uint8_t* before = p.Chunk(n - 1).Data() + kFlateChunkBytes - flate_detail::kDictionaryBytes;
        std::memcpy(c.input.get(), before, flate_detail::kDictionaryBytes);
    }
    p.filling = true;
    return true;
}

void FlateEncode::SubmitChunk(bool last) {
    flate_detail::EncodePool& p = *z_->encode;
    flate_detail::EncodeChunk& c = p.Chunk(p.next);
    c.last = last;
    p.filling = false;
    ++p.next;
    // A stream of one chunk is compressed here; a longer one starts the
    // workers with its first chunk.
    if (!p.running && !last && p.workers > 0 && !z_->refused && p.threads.empty()) {
        StartWorkers();
        z_->refused = !p.running;
    }
    if (p.running) {
        {
            std::lock_guard lock(p.mutex);
            c.done = false;
            ++p.submitted;
        }
        p.workerWake.notify_one();
        return;
    }
    flate_detail::DeflateChunk(p.own, p.level, c);
    c.done = true;
    ++p.submitted;
    ++p.taken;
}

int32_t FlateEncode::ChunkWrite(int32_t wanted, const uint8_t* data) {
    flate_detail::EncodePool& p = *z_->encode;
    int32_t consumed = 0;
    while (consumed < wanted) {
        if (!p.filling && !AcquireChunk())
            break;
        flate_detail::EncodeChunk& c = p.Chunk(p.next);
        if (c.fill == kFlateChunkBytes) {
            // More input follows, so the full chunk is not the last.
            SubmitChunk(false);
            continue;
        }
        const int32_t n = std::min(wanted - consumed, kFlateChunkBytes - c.fill);
        std::memcpy(c.Data() + c.fill, data + consumed, static_cast<size_t>(n));
        c.fill += n;
        consumed += n;
    }
    return consumed;
}

void FlateEncode::Write(int32_t* count, const void* buffer) {
    if (!begun_)
        Begin();
    const int32_t wanted = std::max(0, *count);
    const auto* data = static_cast<const uint8_t*>(buffer);
    int32_t consumed = 0;
    if (status_ == Z_OK) {
        if (z_->chunked)
            consumed = ChunkWrite(wanted, data);
        else
            WriteSerial(wanted, data, &consumed);
    }
    *count = consumed;
}

void FlateEncode::End() {
    if (!begun_)
        return;
    try {
        if (z_->chunked) {
            flate_detail::EncodePool& p = *z_->encode;
            // The chunk being filled is the last (empty for an empty stream).
            if (status_ == Z_OK && (p.filling || AcquireChunk()))
                SubmitChunk(true);
            while (p.written < p.next)
                WriteReadyChunks(true);
            if (status_ == Z_OK)
                status_ = Z_STREAM_END;
        } else {
            z_stream& zs = z_->stream;
            while (status_ == Z_OK) {
                zs.next_out = outBuffer_;
                zs.avail_out = kFlateOutBytes;
                status_ = deflate(&zs, Z_FINISH);
                WriteOutput(kFlateOutBytes - static_cast<int32_t>(zs.avail_out));
            }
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
