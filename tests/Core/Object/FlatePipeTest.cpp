// The Flate filters against zlib called serially: long streams run on the
// filters' worker thread, and what reaches the source, what the reader gets,
// what the decoder reads from its source and how errors surface must be those
// of plain zlib calls on the calling thread.

#include <gtest/gtest.h>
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

std::vector<uint8_t> FilterDeflate(const std::vector<uint8_t>& data, int32_t level, size_t writeBytes) {
    OPtr<MemoryTestStream> sink = new MemoryTestStream();
    OPtr<FlateEncode> encoder = NewObject<FlateEncode>();
    encoder->SetLevel(level);
    encoder->SetSource(sink.get());
    encoder->Begin();
    for (size_t at = 0; at < data.size(); at += writeBytes) {
        int32_t count = static_cast<int32_t>(std::min(writeBytes, data.size() - at));
        const int32_t asked = count;
        encoder->Write(&count, data.data() + at);
        EXPECT_EQ(count, asked);
    }
    encoder->End();
    return sink->bytes;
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

TEST_F(FlatePipeTest, CompressedBytesAreThoseOfSerialZlibForEveryLevelAndWriteSize) {
    // Sizes around the point where a stream moves to the worker (256 KB) and
    // its block size, up to several megabytes; writes from one byte up.
    const size_t sizes[] = {0, 1, 1000, 262143, 262144, 262145, 786433, 1048576 + 333, 3 * 1048576 + 17};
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
        ASSERT_EQ(ours, SerialDeflate(data, level, write)) << label;
        // Split differently, zlib gives the same bytes, stored blocks (level
        // 0) aside: what lets the worker take the input in its own blocks.
        if (level != 0) {
            EXPECT_EQ(ours, SerialDeflate(data, level, data.size() + 1)) << label;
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
    EXPECT_EQ(sink->bytes, SerialDeflate(data, 1, data.size()));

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
    const std::vector<uint8_t> good = SerialDeflate(data, 1, data.size());

    // Writing: the error surfaces from Write or End, the compressor is
    // released, and the filter compresses the next pass as before.
    for (int32_t failAt : {1, 200000, static_cast<int32_t>(good.size()) - 10}) {
        OPtr<FlateEncode> encoder = NewObject<FlateEncode>();
        encoder->SetLevel(1);
        OPtr<MemoryTestStream> failing = new MemoryTestStream();
        failing->failWritesBeyond = failAt;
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
        EXPECT_EQ(code, err::kWriteFailed) << failAt;
        EXPECT_EQ(ending, failAt > 200000) << failAt;
        // After a failed write, End meets the source's error again; after a
        // failed End, the pass is over.
        EXPECT_EQ(CodeOf([&] { encoder->End(); }), ending ? 1 : err::kWriteFailed) << failAt;
        OPtr<MemoryTestStream> sink = new MemoryTestStream();
        encoder->SetSource(sink.get());
        int32_t count = static_cast<int32_t>(data.size());
        encoder->Write(&count, data.data());
        encoder->End();
        EXPECT_EQ(sink->bytes, good) << failAt;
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
