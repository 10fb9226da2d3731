// The decoder of compressed object areas delivers large reads straight into
// the reader's buffer and small ones through its own: whatever the sizes of
// the reads, it delivers the bytes zlib decodes on its own, stops where zlib
// stops on damaged or cut data, and counts as finished exactly when zlib
// reached the stream's end.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/Object/FlateFilter.h"
#include "Core/Object/Runtime.h"
#include "StreamTestSupport.h"
#include "support/SplitMix.h"

namespace iw {
namespace open_speed_test {

using testing::MemoryTestStream;

class OpenSpeedTest : public testing::FreshRuntimeTest {};

// Data that compresses like a document: runs of repeated records with
// numbers that change, and stretches of noise.
std::vector<uint8_t> DocumentLikeBytes(test::SplitMix& random, size_t size) {
    std::vector<uint8_t> data;
    while (data.size() < size) {
        if (random.Int(0, 9) == 0) {
            for (int64_t n = random.Int(1, 3000); n > 0; --n)
                data.push_back(static_cast<uint8_t>(random.Next()));
            continue;
        }
        const int64_t x = random.Int(0, 500);
        const uint8_t record[] = {0x00, 0x77, 0x00, 0x02, 0x00, static_cast<uint8_t>(x), 0x00, 0x00,
                                  0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, static_cast<uint8_t>(x >> 8)};
        data.insert(data.end(), std::begin(record), std::end(record));
    }
    data.resize(size);
    return data;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, int level) {
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(data.size())));
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
    out.resize(length);
    return out;
}

// zlib on its own, in one call with all the input and room to spare: the
// bytes it decodes and whether it reached the stream's end.
struct ZlibResult {
    std::vector<uint8_t> bytes;
    bool ended = false;
};

ZlibResult ZlibDecode(const std::vector<uint8_t>& compressed, size_t room) {
    ZlibResult result;
    result.bytes.resize(room);
    z_stream zs{};
    EXPECT_EQ(inflateInit(&zs), Z_OK);
    std::vector<uint8_t> input = compressed;
    zs.next_in = input.data();
    zs.avail_in = static_cast<uInt>(input.size());
    zs.next_out = result.bytes.data();
    zs.avail_out = static_cast<uInt>(room);
    result.ended = inflate(&zs, Z_FINISH) == Z_STREAM_END;
    result.bytes.resize(room - zs.avail_out);
    inflateEnd(&zs);
    return result;
}

// The decoder over the bytes, read in pieces of the sizes given in turn
// until it answers that decoding stopped.
struct DecoderResult {
    std::vector<uint8_t> bytes;
    bool finished = false;
};

DecoderResult DecodeInPieces(const std::vector<uint8_t>& compressed, const std::vector<int32_t>& pieces) {
    OPtr<MemoryTestStream> source = new MemoryTestStream(compressed);
    OPtr<FlateDecode> decoder = NewObject<FlateDecode>();
    decoder->SetSource(source.get());
    DecoderResult result;
    std::vector<uint8_t> buffer;
    for (size_t k = 0;; ++k) {
        const int32_t piece = pieces[k % pieces.size()];
        buffer.assign(static_cast<size_t>(piece) + 16, 0xA5);
        int32_t count = piece;
        const bool stopped = decoder->Read(&count, buffer.data());
        EXPECT_GE(count, 0);
        EXPECT_LE(count, piece);
        // Nothing is written beyond what was asked for.
        EXPECT_TRUE(std::all_of(buffer.begin() + piece, buffer.end(), [](uint8_t b) { return b == 0xA5; }));
        result.bytes.insert(result.bytes.end(), buffer.begin(), buffer.begin() + count);
        if (stopped || k > 100000)
            break;
    }
    result.finished = decoder->Finished();
    return result;
}

const std::vector<std::vector<int32_t>> kPieceTables = {
    {1000},       // through the own buffer only
    {16384},      // as the container reader asks: straight into the buffer
    {4095},       // just below the size read straight
    {4096},       // just at it
    {100000},     // more than the own buffer holds
    {1, 16384, 7, 4096, 40000, 4095, 3},  // mixed, so that the own buffer holds bytes when a large read comes
};

TEST_F(OpenSpeedTest, EveryPieceSizeDeliversWhatZlibDecodes) {
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        test::SplitMix random(seed);
        const size_t size = seed == 1 ? 0 : static_cast<size_t>(random.Int(1, 300000));
        const std::vector<uint8_t> data = DocumentLikeBytes(random, size);
        const int level = static_cast<int>(random.Int(0, 9));
        const std::vector<uint8_t> compressed = Compress(data, level);
        const ZlibResult zlib = ZlibDecode(compressed, size + 1);
        ASSERT_TRUE(zlib.ended);
        ASSERT_EQ(zlib.bytes, data);
        for (const std::vector<int32_t>& pieces : kPieceTables) {
            const DecoderResult decoded = DecodeInPieces(compressed, pieces);
            EXPECT_EQ(decoded.bytes, data) << "seed " << seed << ", first piece " << pieces.front();
            EXPECT_TRUE(decoded.finished) << "seed " << seed << ", first piece " << pieces.front();
        }
    }
}

TEST_F(OpenSpeedTest, CutAndChangedStreamsStopWhereZlibStops) {
    test::SplitMix random(77);
    const std::vector<uint8_t> data = DocumentLikeBytes(random, 120000);
    const std::vector<uint8_t> compressed = Compress(data, 1);
    struct Damage {
        std::string label;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damage> damages;
    for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, compressed.size() / 3, compressed.size() - 5,
                       compressed.size() - 4, compressed.size() - 1}) {
        damages.push_back({"cut at " + std::to_string(cut),
                           std::vector<uint8_t>(compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(cut))});
    }
    for (int k = 0; k < 24; ++k) {
        std::vector<uint8_t> bytes = compressed;
        // Changes in the header, the codes and the checksum.
        const auto at = static_cast<size_t>(k < 2 ? k : k < 4 ? compressed.size() - 1 - static_cast<size_t>(k - 2)
                                                              : random.Int(2, static_cast<int64_t>(compressed.size()) - 5));
        bytes[at] ^= static_cast<uint8_t>(random.Int(1, 255));
        damages.push_back({"byte changed at " + std::to_string(at), bytes});
    }
    for (const Damage& damage : damages) {
        const ZlibResult zlib = ZlibDecode(damage.bytes, data.size() + 1);
        for (const std::vector<int32_t>& pieces : kPieceTables) {
            const DecoderResult decoded = DecodeInPieces(damage.bytes, pieces);
            EXPECT_EQ(decoded.bytes, zlib.bytes) << damage.label << ", first piece " << pieces.front();
            EXPECT_EQ(decoded.finished, zlib.ended) << damage.label << ", first piece " << pieces.front();
        }
    }
}

}  // namespace open_speed_test
}  // namespace iw
