#pragma once
// Flate filters: FlateEncode compresses what is written through it and
// FlateDecode decompresses what is read through it, as zlib streams (two-byte
// header, Deflate data, Adler-32 trailer). Only Read, Write, Close, AtEnd and
// the pass operations are their own; everything else goes to the source, so
// typed data passes through a byte-order filter stacked above them.
//
// Writing: SetSource, Begin (or the first Write), Write..., End, then close
// the source (End writes the last compressed bytes). Reading: SetSource with
// the source at the first compressed byte, then Read...; the decoder reads
// ahead in blocks of kFlateInBytes, so the source ends up beyond the
// compressed data.
//
// Compression: a stream longer than kFlateChunkBytes is cut into chunks of
// that size at fixed input offsets, and each chunk is deflated on its own,
// primed with the 32 KB of input before it and ended with a sync flush (the
// last with the end of the stream). The chunks' outputs follow the two-byte
// header in order and the Adler-32 of the whole input ends the stream: one
// zlib stream any inflater reads. The bytes written depend only on the input
// and the level, never on the number of workers, their timing or how the
// caller's writes cut the input; a stream of at most one chunk is exactly
// zlib's own one-call output. Level 0 (stored blocks) stays the serial zlib
// stream. Chunks are compressed on a small pool of worker threads, started
// at a pass's second chunk and joined at End.
//
// Decompression of a long stream runs on one background worker thread per
// filter, overlapping inflate with the caller's own work; short ones stay on
// the calling thread.
//
// Workers touch only zlib's state and the filter's own buffers: every source
// read and write, every error raised and every object it involves stay on
// the calling thread. The decoder delivers the bytes of the calling thread
// alone and reads the same source blocks, each at most one block ahead of the
// reader's demand and none beyond the block where the compressed data ends.

#include <cstdint>
#include <memory>

#include "Core/Object/Filter.h"

namespace iw {

inline constexpr int32_t kFlateInBytes = 8192;
inline constexpr int32_t kFlateOutBytes = 32768;
inline constexpr int32_t kFlateDefaultLevel = -1;  // zlib's own default
inline constexpr int32_t kFlateBestLevel = 9;
// The input of one independently compressed piece of a long stream.
inline constexpr int32_t kFlateChunkBytes = 128 * 1024;

// The zlib stream state, kept out of this header.
struct FlateStreamState;

class FlateDecode : public Filter {
    IW_OBJECT_CLASS(FlateDecode, classid::kFlateDecode)
public:
    FlateDecode();
    ~FlateDecode() override;

    // Initialises the decompressor unless begun; -108 (err::kMemory) when
    // zlib cannot be initialised.
    void Begin() override;
    // Releases the decompressor.
    void End() override;
    // Delivers decoded bytes up to *count and stores the number in *count.
    // Answers true when decoding has stopped: the compressed data ended, was
    // damaged or ran out; later reads then deliver nothing and answer true.
    bool Read(int32_t* count, void* buffer) override;
    bool AtEnd() override;
    // Flushes and closes the source; does not end the pass.
    void Close() override;
    // True once the compressed stream has ended whole (its Adler-32 checksum
    // matched) and every decoded byte was delivered; false while decoding
    // goes on and after damaged or missing data, which Read reports only by
    // delivering fewer bytes.
    bool Finished() const;

private:
    bool PipeWanted() const;
    bool StartPipe();
    int32_t PipeRead(uint8_t* out, int32_t wanted);
    // Waits until the worker holds decoded bytes, has stopped or waits for
    // input, and answers which: 1 bytes, 2 stopped, 0 waiting for input.
    int32_t PipeSettle() const;
    void StopPipe();

    std::unique_ptr<FlateStreamState> z_;
    int32_t status_ = 0;   // last inflate result; 0 while decoding goes on
    int32_t inCount_ = 0;  // bytes delivered by the last source read
    int32_t outEnd_ = 0;
    int32_t outCursor_ = 0;
    bool begun_ = false;
    uint8_t inBuffer_[kFlateInBytes];
    uint8_t outBuffer_[kFlateOutBytes];
};

class FlateEncode : public Filter {
    IW_OBJECT_CLASS(FlateEncode, classid::kFlateEncode)
public:
    FlateEncode();
    // Ends the pass (writing the last compressed bytes); errors of the source
    // at that point are dropped, so End explicitly to see them.
    ~FlateEncode() override;

    // Initialises the compressor with the level unless begun; -108 when zlib
    // cannot be initialised (a level outside -1..9 included).
    void Begin() override;
    // Finishes the compressed stream, writes the rest to the source and
    // releases the compressor. The compressor is released also when the
    // source raises.
    void End() override;
    // Compresses the bytes and writes the output to the source; *count
    // becomes the number of bytes consumed (0 for every write after a
    // compression error).
    void Write(int32_t* count, const void* buffer) override;
    // Flushes and closes the source; does not end the pass.
    void Close() override;

    // Stores the level used by the next Begin; values below -1 become -1.
    // Answers the stored level.
    int32_t SetLevel(int32_t level);
    int32_t GetLevel() const { return level_; }

    // How many worker threads compress the chunks of a long stream from the
    // next Begin on: -1 (the default) picks by the processors this process
    // may use, 0 compresses every chunk on the calling thread. The bytes
    // written are the same whatever the number.
    void SetWorkersForTesting(int32_t workers) { workers_ = workers; }

private:
    void WriteOutput(int32_t produced);
    void ReleaseCompressor();
    void WriteSerial(int32_t wanted, const uint8_t* data, int32_t* consumed);
    int32_t ChunkWrite(int32_t wanted, const uint8_t* data);
    bool AcquireChunk();
    void SubmitChunk(bool last);
    // Writes the compressed chunks that are ready, in order; with `wait`,
    // first waits until the oldest one is.
    void WriteReadyChunks(bool wait);
    void StartWorkers();
    void StopWorkers();

    std::unique_ptr<FlateStreamState> z_;
    int32_t level_ = kFlateBestLevel;
    int32_t status_ = 0;  // last deflate result; 0 while encoding goes on
    int32_t workers_ = -1;
    bool begun_ = false;
    uint8_t outBuffer_[kFlateOutBytes];
};

}  // namespace iw
