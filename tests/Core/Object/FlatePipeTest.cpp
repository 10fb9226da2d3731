// The Flate filters against zlib called serially. A long compressed stream
// is cut into chunks compressed on worker threads: its bytes must be those
// of the chunked form built here from zlib's own calls, and at most one
// chunk those of zlib's one-call compression. A long decompressed stream
// runs on a worker: what the reader gets, what the decoder reads from its
// source and how errors surface must be those of plain zlib calls on the
// calling thread.

#include <gtest/gtest.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/FlateFilter.h"
#include "Core/Object/Runtime.h"
#include "StreamTestSupport.h"
#include "ZlibReference.h"

namespace iw::flate_pipe_test {

using iw::testing::CodeOf;
using iw::testing::MemoryTestStream;

class FlatePipeTest : public iw::testing::FreshRuntimeTest {};

enum class Kind { Text, Random, Zeros, Mixed };

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Text: return "text";
    case Kind::Random: return "random";
    case Kind::Zeros: return "zeros";
    case Kind::Mixed: return "mixed";
    }
    return "?";
}

// Document-like bytes: words and numbers (compressible a few times over),
// noise (incompressible), zeros, or runs of all three.
std::vector<uint8_t> Bytes(Kind kind, size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    static const char* const words[] = {"path ", "group ", "fill ", "stroke ", "0.5 ", "moveto ", "1200 ", "text "};
    std::vector<uint8_t> out;
    out.reserve(n);
    Kind now = kind;
    while (out.size() < n) {
        if (kind == Kind::Mixed)
            now = static_cast<Kind>(random() % 3);
        const size_t run = kind == Kind::Mixed ? 1 + random() % 100000 : n;
        for (size_t i = 0; i < run && out.size() < n; ++i) {
            switch (now) {
            case Kind::Text:
                if (i % 8 == 0) {
                    for (const char* w = words[random() % 8]; *w && out.size() < n; ++w)
                        out.push_back(static_cast<uint8_t>(*w));
                } else {
                    out.push_back(static_cast<uint8_t>('0' + random() % 10));
                }
                break;
            case Kind::Random: out.push_back(static_cast<uint8_t>(random())); break;
            default: out.push_back(0); break;
            }
        }
    }
    out.resize(n);
    return out;
}

// zlib on the calling thread as the filter called it before it had a
// worker: one deflate loop per write into 32 KB of output, then Z_FINISH.
std::vector<uint8_t> SerialDeflate(const std::vector<uint8_t>& data, int32_t level, size_t writeBytes) {
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, level), Z_OK);
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(kFlateOutBytes);
    auto pump = [&](int flush) {
        zs.next_out = buffer.data();
        zs.avail_out = static_cast<uInt>(buffer.size());
        const int status = deflate(&zs, flush);
        out.insert(out.end(), buffer.begin(), buffer.end() - zs.avail_out);
        return status;
    };
    for (size_t at = 0; at < data.size(); at += writeBytes) {
        zs.next_in = const_cast<Bytef*>(data.data() + at);
        zs.avail_in = static_cast<uInt>(std::min(writeBytes, data.size() - at));
        while (zs.avail_in > 0)
            EXPECT_EQ(pump(Z_NO_FLUSH), Z_OK);
    }
    while (pump(Z_FINISH) == Z_OK) {
    }
    deflateEnd(&zs);
    return out;
}

// The chunked form of a long stream, from zlib's calls one chunk at a time:
// the header zlib writes at the level, each kFlateChunkBytes of input
// deflated on a raw stream primed with the 32 KB before it and ended with a
// sync flush (the last with Z_FINISH), then the Adler-32 of the whole input.
// `ends`, when given, receives where each chunk's bytes end.
std::vector<uint8_t> ChunkedDeflate(const std::vector<uint8_t>& data, int32_t level,
                                    std::vector<size_t>* ends = nullptr) {
    const std::vector<uint8_t> empty = testing::ZlibCompress({}, level);
    std::vector<uint8_t> out(empty.begin(), empty.begin() + 2);
    const size_t chunk = kFlateChunkBytes;
    for (size_t at = 0; at == 0 || at < data.size(); at += chunk) {
        const size_t n = std::min(chunk, data.size() - at);
        const bool last = at + n == data.size();
        z_stream zs{};
        EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        if (at > 0) {
            EXPECT_EQ(deflateSetDictionary(&zs, data.data() + at - 32768, 32768), Z_OK);
        }
        std::vector<uint8_t> piece(deflateBound(&zs, n) + 64);
        zs.next_in = const_cast<Bytef*>(data.data() + at);
        zs.avail_in = static_cast<uInt>(n);
        zs.next_out = piece.data();
        zs.avail_out = static_cast<uInt>(piece.size());
        EXPECT_EQ(deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
        EXPECT_GT(zs.avail_out, 0u);
        out.insert(out.end(), piece.begin(), piece.end() - zs.avail_out);
        if (ends)
            ends->push_back(out.size());
        deflateEnd(&zs);
    }
    const uLong sum = adler32(adler32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(sum >> shift));
    return out;
}

// The filter's output for the data written in pieces of `writeBytes`, or
// of seeded random sizes from 1 byte to `writeBytes` when `randomSeed` is
// not 0; `workers` as SetWorkersForTesting takes it.
std::vector<uint8_t> FilterDeflate(const std::vector<uint8_t>& data, int32_t level, size_t writeBytes,
                                   int32_t workers = -1, uint32_t randomSeed = 0) {
    OPtr<MemoryTestStream> sink = new MemoryTestStream();
    OPtr<FlateEncode> encoder = NewObject<FlateEncode>();
    encoder->SetLevel(level);
    encoder->SetWorkersForTesting(workers);
    encoder->SetSource(sink.get());
    encoder->Begin();
    std::mt19937 random(randomSeed);
    for (size_t at = 0; at < data.size();) {
        const size_t piece = randomSeed ? 1 + random() % writeBytes : writeBytes;
        int32_t count = static_cast<int32_t>(std::min(piece, data.size() - at));
        const int32_t asked = count;
        encoder->Write(&count, data.data() + at);
        EXPECT_EQ(count, asked);
        at += piece;
    }
    encoder->End();
    return sink->bytes;
}

// zlib's own inflate over a whole stream, which must end exactly at its
// last byte.
std::vector<uint8_t> ZlibInflateAll(const std::vector<uint8_t>& compressed, size_t expected) {
    z_stream zs{};
    EXPECT_EQ(inflateInit(&zs), Z_OK);
    std::vector<uint8_t> out(expected + 1);
    zs.next_in = const_cast<Bytef*>(compressed.data());
    zs.avail_in = static_cast<uInt>(compressed.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(zs.avail_in, 0u);
    out.resize(out.size() - zs.avail_out);
    inflateEnd(&zs);
    return out;
}

// What a reader sees of a decoder: every read's count and answer, the final
// Finished and AtEnd, and every read the decoder made of its source.
struct Transcript {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<int32_t, bool>> calls;
    bool finished = false;
    bool atEnd = false;
    std::vector<MemoryTestStream::Transfer> sourceReads;
    int32_t sourcePosition = 0;
    bool operator==(const Transcript&) const = default;
};

// The decoder as it ran on the calling thread alone: reads the source in
// blocks of kFlateInBytes when zlib has taken all it had, decodes reads of
// 4 KB or more straight into the reader's buffer and smaller ones through a
// 32 KB buffer of its own.
class SerialInflate {
public:
    explicit SerialInflate(MemoryTestStream& source) : source_(source) { EXPECT_EQ(inflateInit(&zs_), Z_OK); }
    ~SerialInflate() { inflateEnd(&zs_); }

    bool Read(int32_t* count, uint8_t* out) {
        const int32_t wanted = std::max(0, *count);
        int32_t delivered = 0;
        while (delivered < wanted) {
            const int32_t n = std::min(wanted - delivered, end_ - cursor_);
            if (n > 0) {
                std::memcpy(out + delivered, own_.data() + cursor_, static_cast<size_t>(n));
                cursor_ += n;
                delivered += n;
                if (delivered == wanted)
                    break;
            }
            if (zs_.avail_in == 0 && !source_.AtEnd()) {
                int32_t got = kFlateInBytes;
                source_.Read(&got, in_.data());
                zs_.next_in = in_.data();
                zs_.avail_in = static_cast<uInt>(std::clamp(got, 0, kFlateInBytes));
            }
            if (status_ != Z_OK) {
                *count = delivered;
                return true;
            }
            const int32_t rest = wanted - delivered;
            if (rest >= 4096) {
                zs_.next_out = out + delivered;
                zs_.avail_out = static_cast<uInt>(rest);
                status_ = inflate(&zs_, Z_NO_FLUSH);
                delivered += rest - static_cast<int32_t>(zs_.avail_out);
                continue;
            }
            zs_.next_out = own_.data();
            zs_.avail_out = static_cast<uInt>(own_.size());
            status_ = inflate(&zs_, Z_NO_FLUSH);
            cursor_ = 0;
            end_ = static_cast<int32_t>(own_.size() - zs_.avail_out);
        }
        *count = delivered;
        return false;
    }
    bool AtEnd() {
        if (cursor_ < end_)
            return false;
        if (status_ != Z_OK)
            return true;
        return zs_.avail_in > 0 ? false : source_.AtEnd();
    }
    bool Finished() const { return status_ == Z_STREAM_END && cursor_ >= end_; }

private:
    MemoryTestStream& source_;
    z_stream zs_{};
    int status_ = Z_OK;
    std::vector<uint8_t> in_ = std::vector<uint8_t>(kFlateInBytes);
    std::vector<uint8_t> own_ = std::vector<uint8_t>(kFlateOutBytes);
    int32_t cursor_ = 0;
    int32_t end_ = 0;
};

// Reads until the decoder answers that it stopped, then once more; the read
// sizes come from `sizes` in turn.
template <typename Decoder>
Transcript ReadAll(Decoder& decoder, MemoryTestStream& source, const std::vector<int32_t>& sizes) {
    Transcript t;
    std::vector<uint8_t> buffer;
    for (size_t i = 0;; ++i) {
        int32_t count = sizes[i % sizes.size()];
        buffer.resize(static_cast<size_t>(count) + 1);
        const bool stopped = decoder.Read(&count, buffer.data());
        t.calls.emplace_back(count, stopped);
        t.bytes.insert(t.bytes.end(), buffer.begin(), buffer.begin() + count);
        if (stopped && t.calls.size() > 1 && t.calls[t.calls.size() - 2].second)
            break;
    }
    t.finished = decoder.Finished();
    t.atEnd = decoder.AtEnd();
    t.sourceReads = source.reads;
    t.sourcePosition = source.position;
    return t;
}

Transcript FilterTranscript(const std::vector<uint8_t>& compressed, const std::vector<int32_t>& sizes) {
    OPtr<MemoryTestStream> source = new MemoryTestStream(compressed);
    OPtr<FlateDecode> decoder = NewObject<FlateDecode>();
    decoder->SetSource(source.get());
    struct Adapter {
        FlateDecode& d;
        bool Read(int32_t* count, uint8_t* out) { return d.Read(count, out); }
        bool Finished() const { return d.Finished(); }
        bool AtEnd() { return d.AtEnd(); }
    } adapter{*decoder};
    return ReadAll(adapter, *source, sizes);
}

Transcript SerialTranscript(const std::vector<uint8_t>& compressed, const std::vector<int32_t>& sizes) {
    OPtr<MemoryTestStream> source = new MemoryTestStream(compressed);
    SerialInflate serial(*source);
    return ReadAll(serial, *source, sizes);
}

TEST_F(FlatePipeTest, CompressedBytesAreTheChunkedFormForEveryLevelAndWriteSize) {
    // Sizes around a chunk and the old worker threshold (256 KB), up to
    // several megabytes; writes from one byte up. Level 0 stays zlib's
    // serial stream, written as the caller cut it.
    const size_t chunk = kFlateChunkBytes;
    const size_t sizes[] = {0, 1, 1000, chunk - 1, chunk, chunk + 1, 262145, 786433, 3 * 1048576 + 17};
    const size_t writes[] = {1, 7, 4096, 16384, 65539, 262144, 1048576};
    std::mt19937 random(20261215);
    for (int i = 0; i < 44; ++i) {
        const int32_t level = -1 + i % 11;
        const size_t size = i < 11 ? sizes[8] : sizes[random() % 9];
        size_t write = writes[random() % 7];
        if (write == 1 && size > 600000)
            write = 13;
        const Kind kind = static_cast<Kind>(random() % 4);
        const std::vector<uint8_t> data = Bytes(kind, size, static_cast<uint32_t>(i));
        const std::string label = "level " + std::to_string(level) + ", " + KindName(kind) + " " +
                                  std::to_string(size) + " in writes of " + std::to_string(write);
        const std::vector<uint8_t> ours = FilterDeflate(data, level, write);
        if (level == 0) {
            ASSERT_EQ(ours, SerialDeflate(data, 0, write)) << label;
        } else {
            ASSERT_EQ(ours, ChunkedDeflate(data, level)) << label;
        }
        if (level != 0 && size <= chunk) {
            EXPECT_EQ(ours, testing::ZlibCompress(data, level)) << label;
        }
        EXPECT_EQ(ZlibInflateAll(ours, data.size()), data) << label;
    }
}

TEST_F(FlatePipeTest, ChunkedStreamsRoundTripWhateverTheWritesAndWorkers) {
    const size_t chunk = kFlateChunkBytes;
    const struct {
        Kind kind;
        size_t size;
        int32_t level;
    } streams[] = {
        {Kind::Text, 0, 1},          {Kind::Text, 1, 1},         {Kind::Random, chunk - 1, 1},
        {Kind::Text, chunk, 6},      {Kind::Mixed, chunk + 1, 1}, {Kind::Random, 5 * chunk + 17, 1},
        {Kind::Zeros, 7 * chunk, 9}, {Kind::Text, 9 * chunk - 3, -1}, {Kind::Mixed, 11 * chunk + 5000, 3},
    };
    for (const auto& s : streams) {
        const std::vector<uint8_t> data = Bytes(s.kind, s.size, static_cast<uint32_t>(s.size));
        const std::string label = std::string(KindName(s.kind)) + " " + std::to_string(s.size) + " at level " +
                                  std::to_string(s.level);
        const std::vector<uint8_t> reference = ChunkedDeflate(data, s.level);
        // One worker, several, or none; whole writes, or seeded random pieces
        // from one byte to several chunks.
        const struct {
            int32_t workers;
            size_t pieces;
            uint32_t seed;
        } runs[] = {{0, 3 * chunk, 1}, {1, 4096, 0}, {2, 100, 2}, {4, 3 * chunk, 3}, {4, s.size + 1, 0}};
        for (const auto& r : runs) {
            const std::vector<uint8_t> ours = FilterDeflate(data, s.level, r.pieces, r.workers, r.seed);
            EXPECT_EQ(ours, reference) << label << ", " << r.workers << " workers, pieces " << r.pieces;
        }
        if (s.size <= chunk) {
            EXPECT_EQ(reference, testing::ZlibCompress(data, s.level)) << label;
        }
        EXPECT_EQ(ZlibInflateAll(reference, data.size()), data) << label;
        const Transcript decoded = FilterTranscript(reference, {16384});
        EXPECT_EQ(decoded.bytes, data) << label;
        EXPECT_TRUE(decoded.finished) << label;
    }
}

TEST_F(FlatePipeTest, AStreamOfAtMostOneChunkIsZlibsOwnAtEveryLevel) {
    // Level 0 aside: its stored blocks follow the caller's writes.
    for (int32_t level : {-1, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        for (size_t size : {size_t{0}, size_t{1}, size_t{777}, size_t{kFlateChunkBytes} - 1, size_t{kFlateChunkBytes}}) {
            const std::vector<uint8_t> data = Bytes(Kind::Mixed, size, static_cast<uint32_t>(size + 3));
            for (int32_t workers : {0, 3}) {
                EXPECT_EQ(FilterDeflate(data, level, 5000, workers), testing::ZlibCompress(data, level))
                    << "level " << level << ", " << size << " bytes";
            }
        }
    }
}

TEST_F(FlatePipeTest, DecoderAgreesWithSerialZlibAtEveryReadSize) {
    const struct {
        Kind kind;
        size_t size;
        int level;
    } streams[] = {
        {Kind::Text, 2 * 1048576 + 5, 1}, {Kind::Mixed, 1500000, 6}, {Kind::Random, 700000, 1},
        {Kind::Zeros, 8 * 1048576, 9},  // compresses to a few blocks: stays on the calling thread
        {Kind::Text, 20000, 1},
    };
    const std::vector<std::vector<int32_t>> patterns = {
        {16384}, {4095}, {4096}, {65536}, {1 << 20}, {7, 5000, 1, 70000, 4096, 300},
    };
    for (const auto& s : streams) {
        const std::vector<uint8_t> data = Bytes(s.kind, s.size, 3);
        std::vector<uint8_t> compressed = testing::ZlibCompress(data, s.level);
        compressed.insert(compressed.end(), 20000, 0xA5);  // what follows the stream stays unread
        for (const auto& sizes : patterns) {
            const std::string label = std::string(KindName(s.kind)) + " " + std::to_string(s.size) + ", reads of " +
                                      std::to_string(sizes[0]) + (sizes.size() > 1 ? " and others" : "");
            const Transcript ours = FilterTranscript(compressed, sizes);
            EXPECT_EQ(ours.bytes, data) << label;
            EXPECT_TRUE(ours.finished) << label;
            EXPECT_TRUE(ours == SerialTranscript(compressed, sizes)) << label;
        }
    }
    // Reads of one byte, through the worker.
    const std::vector<uint8_t> data = Bytes(Kind::Random, 300000, 9);
    const std::vector<uint8_t> compressed = testing::ZlibCompress(data, 1);
    const Transcript ours = FilterTranscript(compressed, {1});
    EXPECT_EQ(ours.bytes, data);
    EXPECT_TRUE(ours == SerialTranscript(compressed, {1}));
}

// On one processor the decoder's two sides wait for each other without
// spinning (the other side cannot run meanwhile); what the reader gets and
// what the decoder reads stay the serial decoder's.
TEST_F(FlatePipeTest, DecoderOnOneProcessorAgreesWithSerialZlib) {
    cpu_set_t before;
    CPU_ZERO(&before);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &before)) ++first;
    ASSERT_LT(first, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::vector<uint8_t> data = Bytes(Kind::Mixed, 1200000, 21);
    const std::vector<uint8_t> compressed = testing::ZlibCompress(data, 1);
    for (const std::vector<int32_t>& sizes : {std::vector<int32_t>{16384}, std::vector<int32_t>{7, 5000, 70000}}) {
        const Transcript ours = FilterTranscript(compressed, sizes);
        EXPECT_EQ(ours.bytes, data);
        EXPECT_TRUE(ours == SerialTranscript(compressed, sizes));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

TEST_F(FlatePipeTest, DamagedAndTruncatedStreamsGiveWhatTheSerialDecoderGave) {
    std::mt19937 random(77);
    const std::vector<uint8_t> text = Bytes(Kind::Mixed, 1200000, 21);
    const std::vector<uint8_t> whole = testing::ZlibCompress(text, 1);
    struct Case {
        std::string label;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> wrongSum = whole;
    wrongSum.back() ^= 0x10;
    cases.push_back({"wrong Adler-32", wrongSum});
    cases.push_back({"no Adler-32", std::vector<uint8_t>(whole.begin(), whole.end() - 4)});
    std::vector<uint8_t> tailed = whole;
    tailed.insert(tailed.end(), {'T', 'A', 'I', 'L'});
    cases.push_back({"bytes after the stream", tailed});
    // A stream that ends at a source block's boundary, with more after it:
    // the serial decoder reads one more block when asked again.
    std::vector<uint8_t> aligned;
    for (size_t n = 300000, tries = 0; aligned.empty() || aligned.size() % kFlateInBytes != 0; ++tries) {
        ASSERT_LT(tries, 100u);
        aligned = testing::ZlibCompress(Bytes(Kind::Random, n, 2), 1);
        n += kFlateInBytes - aligned.size() % kFlateInBytes;
    }
    aligned.insert(aligned.end(), 30000, 0x33);
    cases.push_back({"ends at a block boundary", aligned});
    for (int i = 0; i < 12; ++i) {
        const size_t at = random() % whole.size();
        cases.push_back({"cut at " + std::to_string(at), std::vector<uint8_t>(whole.begin(), whole.begin() + at)});
        std::vector<uint8_t> flipped = whole;
        flipped[at] ^= static_cast<uint8_t>(1 + random() % 255);
        cases.push_back({"flipped at " + std::to_string(at), flipped});
    }
    std::vector<uint8_t> garbage = Bytes(Kind::Random, 200000, 5);
    garbage[0] = 0x78;
    garbage[1] = 0x01;
    cases.push_back({"noise after a header", garbage});
    const std::vector<std::vector<int32_t>> patterns = {{16384}, {1000, 9000}};
    for (const auto& c : cases) {
        for (const auto& sizes : patterns) {
            const Transcript ours = FilterTranscript(c.bytes, sizes);
            const Transcript serial = SerialTranscript(c.bytes, sizes);
            EXPECT_EQ(ours.bytes.size(), serial.bytes.size()) << c.label;
            EXPECT_TRUE(ours == serial) << c.label << ", reads of " << sizes[0];
        }
    }
}

TEST_F(FlatePipeTest, DestructionAndEndMidStreamStopTheWorker) {
    const std::vector<uint8_t> data = Bytes(Kind::Text, 3 * 1048576, 4);
    // An encoder dropped in the middle ends the pass with the serial bytes.
    OPtr<MemoryTestStream> sink = new MemoryTestStream();
    {
        OPtr<FlateEncode> encoder = NewObject<FlateEncode>();
        encoder->SetLevel(1);
        encoder->SetSource(sink.get());
        int32_t count = static_cast<int32_t>(data.size());
        encoder->Write(&count, data.data());
    }
    EXPECT_EQ(sink->bytes, ChunkedDeflate(data, 1));

    // A decoder dropped, or ended and begun again, while its worker runs.
    const std::vector<uint8_t> compressed = sink->bytes;
    for (int32_t taken : {1 << 17, 1 << 20}) {
        OPtr<MemoryTestStream> source = new MemoryTestStream(compressed);
        OPtr<FlateDecode> decoder = NewObject<FlateDecode>();
        decoder->SetSource(source.get());
        std::vector<uint8_t> out(static_cast<size_t>(taken));
        int32_t count = taken;
        EXPECT_FALSE(decoder->Read(&count, out.data()));
        EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
        decoder->End();
        OPtr<MemoryTestStream> again = new MemoryTestStream(compressed);
        decoder->SetSource(again.get());
        decoder->Begin();
        out.assign(data.size() + 1, 0);
        count = static_cast<int32_t>(out.size());
        EXPECT_TRUE(decoder->Read(&count, out.data()));
        EXPECT_EQ(count, static_cast<int32_t>(data.size()));
        EXPECT_TRUE(decoder->Finished());
    }
    {
        OPtr<MemoryTestStream> source = new MemoryTestStream(compressed);
        OPtr<FlateDecode> decoder = NewObject<FlateDecode>();
        decoder->SetSource(source.get());
        std::vector<uint8_t> out(300000);
        int32_t count = 300000;
        decoder->Read(&count, out.data());
        EXPECT_FALSE(decoder->AtEnd());
        EXPECT_FALSE(decoder->Finished());
    }
}

// A source that raises once reads reach a position.
class FailingReadStream : public MemoryTestStream {
public:
    using MemoryTestStream::MemoryTestStream;
    int32_t failReadsFrom = -1;
    bool Read(int32_t* count, void* buffer) override {
        if (failReadsFrom >= 0 && position + std::max(*count, 0) > failReadsFrom)
            Raise(err::kFileFailed);
        return MemoryTestStream::Read(count, buffer);
    }
};

TEST_F(FlatePipeTest, ASourceThatRaisesMidStreamReachesTheCaller) {
    const std::vector<uint8_t> data = Bytes(Kind::Mixed, 4 * 1048576, 8);
    std::vector<size_t> ends;
    const std::vector<uint8_t> good = ChunkedDeflate(data, 1, &ends);
    ASSERT_EQ(ends.size(), data.size() / kFlateChunkBytes);

    // Writing: the error surfaces from Write or End, the compressor is
    // released, and the filter compresses the next pass as before; with
    // workers or without. The bytes that reached the source before the
    // error are the stream's first bytes. The last chunk is written by End,
    // and all but the last few (the memory in flight) by the writes.
    const auto at = [&](size_t chunk) { return static_cast<int32_t>(ends[chunk]); };
    const struct {
        int32_t failAt;
        int32_t workers;
        bool ending;
    } cases[] = {
        {1, -1, false},
        {200000, -1, false},
        {static_cast<int32_t>(good.size()) - 10, -1, true},
        {1, 0, false},
        {at(3), 0, false},  // the write of chunk 4's bytes
        {at(3) - 1, 4, false},
        {at(3) + 1, 4, false},
        {at(ends.size() - 2), 4, true},  // the last chunk's bytes
        {at(ends.size() - 2), 0, true},
    };
    for (const auto& c : cases) {
        const std::string label = "failing at " + std::to_string(c.failAt) + " with " + std::to_string(c.workers);
        OPtr<FlateEncode> encoder = NewObject<FlateEncode>();
        encoder->SetLevel(1);
        encoder->SetWorkersForTesting(c.workers);
        OPtr<MemoryTestStream> failing = new MemoryTestStream();
        failing->failWritesBeyond = c.failAt;
        encoder->SetSource(failing.get());
        bool ending = false;
        const int32_t code = CodeOf([&] {
            for (size_t at = 0; at < data.size(); at += 16384) {
                int32_t count = static_cast<int32_t>(std::min<size_t>(16384, data.size() - at));
                encoder->Write(&count, data.data() + at);
            }
            ending = true;
            encoder->End();
        });
        EXPECT_EQ(code, err::kWriteFailed) << label;
        EXPECT_EQ(ending, c.ending) << label;
        EXPECT_LE(failing->bytes.size(), static_cast<size_t>(c.failAt)) << label;
        EXPECT_TRUE(std::equal(failing->bytes.begin(), failing->bytes.end(), good.begin())) << label;
        // After a failed write, End meets the source's error again; after a
        // failed End, the pass is over.
        EXPECT_EQ(CodeOf([&] { encoder->End(); }), ending ? 1 : err::kWriteFailed) << label;
        OPtr<MemoryTestStream> sink = new MemoryTestStream();
        encoder->SetSource(sink.get());
        int32_t count = static_cast<int32_t>(data.size());
        encoder->Write(&count, data.data());
        encoder->End();
        EXPECT_EQ(sink->bytes, good) << label;
    }

    // Reading: the error surfaces from Read on the calling thread; the bytes
    // delivered before it are the data's.
    for (int32_t failAt : {100, 100000, static_cast<int32_t>(good.size()) - 3}) {
        OPtr<FailingReadStream> source = new FailingReadStream(good);
        source->failReadsFrom = failAt;
        OPtr<FlateDecode> decoder = NewObject<FlateDecode>();
        decoder->SetSource(source.get());
        std::vector<uint8_t> got;
        std::vector<uint8_t> buffer(16384);
        const int32_t code = CodeOf([&] {
            for (;;) {
                int32_t count = 16384;
                const bool stopped = decoder->Read(&count, buffer.data());
                got.insert(got.end(), buffer.begin(), buffer.begin() + count);
                if (stopped)
                    break;
            }
        });
        EXPECT_EQ(code, err::kFileFailed) << failAt;
        EXPECT_LT(got.size(), data.size()) << failAt;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin())) << failAt;
        // A second try meets the same error; dropping the decoder stops its worker.
        int32_t count = 16384;
        EXPECT_EQ(CodeOf([&] { decoder->Read(&count, buffer.data()); }), err::kFileFailed) << failAt;
    }
}

TEST_F(FlatePipeTest, ALevelSetDuringAPassTakesEffectAtTheNext) {
    // Stored blocks depend on how the input is split, so a pass begun at
    // level 0 must stay on the calling thread after SetLevel(1).
    const std::vector<uint8_t> data = Bytes(Kind::Mixed, 1048576, 12);
    OPtr<MemoryTestStream> sink = new MemoryTestStream();
    OPtr<FlateEncode> encoder = NewObject<FlateEncode>();
    encoder->SetLevel(0);
    encoder->SetSource(sink.get());
    encoder->Begin();
    encoder->SetLevel(1);
    for (size_t at = 0; at < data.size(); at += 5000) {
        int32_t count = static_cast<int32_t>(std::min<size_t>(5000, data.size() - at));
        encoder->Write(&count, data.data() + at);
    }
    encoder->End();
    EXPECT_EQ(sink->bytes, SerialDeflate(data, 0, 5000));
}

}  // namespace iw::flate_pipe_test
