/*
 * Checks the zlib-format encoder and decoder filters against each other, against zlib's one-shot
 * calls and against Python's zlib module. Encode pushes data through a FlateEncode into a
 * MemoryTestStream, Decode pulls bytes back through a FlateDecode until Read reports the end, and
 * ZlibInflate gives an independent answer. Tests about call order, damaged input or errors drive
 * the filters directly. On the encoding side the source is set before the first Write, and the
 * output is a complete stream only once End or the encoder's destruction has run.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/FlateFilter.h"
#include "Core/Object/Runtime.h"
#include "StreamTestSupport.h"

namespace iw {
namespace {

using testing::CodeOf;
using testing::MemoryTestStream;
using testing::Pattern;

class FlateTest : public testing::FreshRuntimeTest {};

// Compresses data through a FlateEncode at the level, in writes of `chunk`
// bytes; answers the bytes that reached the source.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& data, int32_t level, size_t chunk = 4096) {
    OPtr<MemoryTestStream> sink = new MemoryTestStream();
    OPtr<FlateEncode> encoder = NewObject<FlateEncode>();
    encoder->SetLevel(level);
    encoder->SetSource(sink.get());
    encoder->Begin();
    for (size_t at = 0; at < data.size(); at += chunk) {
        // The last write carries the remainder: 30000 bytes in chunks of 333 make 90 full writes
        // and one of 30. Empty data skips the loop, so Begin and End alone produce the stream.
        int32_t count = static_cast<int32_t>(std::min(chunk, data.size() - at));
        // Write takes the count by pointer and may change it, so the request is kept aside to show
        // up a short write.
        const int32_t asked = count;
        encoder->Write(&count, data.data() + at);
        EXPECT_EQ(count, asked);
    }
    encoder->End();
    return sink->bytes;
}

// The whole output of a FlateDecode over the bytes, read in pieces.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& compressed, size_t piece = 1000, bool* ended = nullptr) {
    OPtr<MemoryTestStream> source = new MemoryTestStream(compressed);
    OPtr<FlateDecode> decoder = NewObject<FlateDecode>();
    decoder->SetSource(source.get());
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(piece);
    // Only a true answer from Read leaves the loop. The count goes in as the room available and
    // comes out as the bytes delivered; the final call may deliver data too, so the append comes
    // before the test of `end`.
    for (;;) {
        int32_t count = static_cast<int32_t>(piece);
        const bool end = decoder->Read(&count, buffer.data());
        out.insert(out.end(), buffer.begin(), buffer.begin() + count);
        if (end) {
            // Only true is stored here, so a caller must start its flag at false.
            if (ended)
                *ended = true;
            break;
        }
    }
    return out;
}

// zlib's one-shot inflate, independent of the filters' streaming code.
std::vector<uint8_t> ZlibInflate(const std::vector<uint8_t>& compressed, size_t expected) {
    // The spare byte exposes output that is too long: one extra byte makes the result differ in
    // length, and more than one makes uncompress fail for lack of room. It also keeps the buffer
    // non-empty when nothing is expected.
    std::vector<uint8_t> out(expected + 1);
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &length, compressed.data(), static_cast<uLong>(compressed.size())), Z_OK);
    out.resize(length);
    return out;
}

TEST_F(FlateTest, ZerosAtLevel9RoundTripAndTheReadPastTheEndStops) {
    const std::vector<uint8_t> zeros(100000, 0);
    const std::vector<uint8_t> compressed = Encode(zeros, 9);
    ASSERT_GE(compressed.size(), 2u);
    // The two-byte zlib header: 0x78 means deflate with a 32 KB window, and 0xDA carries the
    // highest compression class plus check bits that make 0x78DA a multiple of 31.
    EXPECT_EQ(compressed[0], 0x78);
    EXPECT_EQ(compressed[1], 0xDA);
    EXPECT_EQ(ZlibInflate(compressed, zeros.size()), zeros);

    OPtr<MemoryTestStream> source = new MemoryTestStream(compressed);
    OPtr<FlateDecode> decoder = NewObject<FlateDecode>();
    decoder->SetSource(source.get());
    std::vector<uint8_t> out(100001, 0xEE);
    // Asks for one byte more than exists, so a single Read must both deliver all 100000 bytes and
    // notice the end.
    int32_t count = 100001;
    EXPECT_TRUE(decoder->Read(&count, out.data()));
    EXPECT_EQ(count, 100000);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), zeros);
    EXPECT_TRUE(decoder->AtEnd());
    // Reading again after the end must repeat the answer with a count of 0, not fail or deliver
    // old data.
    count = 10;
    EXPECT_TRUE(decoder->Read(&count, out.data()));
    EXPECT_EQ(count, 0);
}

TEST_F(FlateTest, LevelsAndChunkingsAgreeWithZlib) {
    std::mt19937 random(7);
    std::vector<uint8_t> text;
    // Letters drawn from a 20-character phrase, with about one byte in fifty altered by the XOR,
    // give input that compresses but is not a plain repetition. The fixed seed avoids a new input
    // on every run.
    for (int i = 0; i < 30000; ++i)
        text.push_back(static_cast<uint8_t>("the quick brown fox "[random() % 20] ^ (random() % 50 == 0 ? 0x55 : 0)));
    // The second header byte follows the level: 0 and 1 give 0x01, 6 gives 0x9C, 9 gives 0xDA, and
    // -1 is zlib's default, which acts as 6. The sizes run from single bytes to more than the
    // whole text, as with 70000 for one write and 100000 for one read.
    const struct {
        int32_t level;
        size_t writeChunk;
        size_t readPiece;
        uint8_t header;
    } cases[] = {
        {-1, 1, 7, 0x9C}, {0, 4096, 100000, 0x01}, {1, 333, 32768, 0x01}, {6, 70000, 1, 0x9C}, {9, 8192, 8193, 0xDA},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> compressed = Encode(text, c.level, c.writeChunk);
        EXPECT_EQ(compressed[1], c.header) << "level " << c.level;
        EXPECT_EQ(ZlibInflate(compressed, text.size()), text) << "level " << c.level;
        EXPECT_EQ(Decode(compressed, c.readPiece), text) << "level " << c.level;
    }
}

TEST_F(FlateTest, DecodesWhatZlibCompressed) {
    const std::vector<uint8_t> data = Pattern(250000, 11);
    // compressBound gives the worst-case size; compress2 then lowers `length` to the bytes really
    // used, and the resize drops the rest before the tail is added.
    std::vector<uint8_t> compressed(compressBound(data.size()));
    uLongf length = static_cast<uLongf>(compressed.size());
    ASSERT_EQ(compress2(compressed.data(), &length, data.data(), data.size(), 5), Z_OK);
    compressed.resize(length);
    compressed.insert(compressed.end(), {'T', 'A', 'I', 'L'});  // bytes after the stream are left alone
    bool ended = false;
    EXPECT_EQ(Decode(compressed, 4099, &ended), data);
    EXPECT_TRUE(ended);
}

// Python's zlib as an outside reader and writer, when python3 is there.
TEST_F(FlateTest, PythonZlibReadsOurOutputAndWritesOurInput) {
    if (std::system("python3 -c 'import zlib' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with zlib is not available";
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("iw_flate_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> data = Pattern(77777, 5);
    const std::vector<uint8_t> ours = Encode(data, 9);
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before Python opens it.
        std::ofstream(dir / "ours.z", std::ios::binary).write(reinterpret_cast<const char*>(ours.data()),
                                                             static_cast<std::streamsize>(ours.size()));
    }
    // The script rebuilds Pattern(77777, 5) as (i+5)%251, so a change to Pattern must be repeated
    // here. It writes theirs.z before reporting a mismatch through exit code 3; an exception in
    // zlib.decompress also ends in a non-zero code.
    const std::string script =
        "import zlib,sys\n"
        "d=sys.argv[1]\n"
        "raw=zlib.decompress(open(d+'/ours.z','rb').read())\n"
        "ok=raw==bytes((i+5)%251 for i in range(77777))\n"
        "open(d+'/theirs.z','wb').write(zlib.compress(raw,3))\n"
        "sys.exit(0 if ok else 3)\n";
    {
        std::ofstream(dir / "check.py") << script;
    }
    const std::string command = "python3 '" + (dir / "check.py").string() + "' '" + dir.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir / "theirs.z", std::ios::binary);
    const std::vector<uint8_t> theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Decode(theirs), data);
    std::filesystem::remove_all(dir);
}

TEST_F(FlateTest, DamagedInputStopsDecodingWithoutACrash) {
    // Garbage fails at the header, since 0x1234 is not a multiple of 31; the other two run out of
    // input before any data. All three must answer end with no bytes, and do so again on a second
    // Read.
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"garbage", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22}},
        {"empty", {}},
        {"header only", {0x78, 0xDA}},
    };
    for (const auto& c : cases) {
        OPtr<MemoryTestStream> source = new MemoryTestStream(c.bytes);
        OPtr<FlateDecode> decoder = NewObject<FlateDecode>();
        decoder->SetSource(source.get());
        std::vector<uint8_t> out(64);
        int32_t count = 64;
        EXPECT_TRUE(decoder->Read(&count, out.data())) << c.label;
        EXPECT_EQ(count, 0) << c.label;
        count = 64;
        EXPECT_TRUE(decoder->Read(&count, out.data())) << c.label;
        EXPECT_TRUE(decoder->AtEnd()) << c.label;
    }

    // A stream cut short delivers what it could decode, then stops.
    const std::vector<uint8_t> data = Pattern(50000);
    std::vector<uint8_t> cut = Encode(data, 6);
    cut.resize(cut.size() / 2);
    const std::vector<uint8_t> partial = Decode(cut, 512);
    EXPECT_LT(partial.size(), data.size());
    // Whatever came out before the cut must be a true prefix of the data, with no wrong bytes at
    // its end.
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), data.begin()));
}

TEST_F(FlateTest, OnlyAWholeStreamWithItsChecksumIsFinished) {
    const std::vector<uint8_t> data = Pattern(20000);
    const std::vector<uint8_t> whole = Encode(data, 6);
    // The stream ends in a four-byte Adler-32, so flipping a bit in the last byte spoils the
    // checksum alone, and dropping four bytes removes it while leaving the compressed data whole.
    std::vector<uint8_t> wrongSum = whole;
    wrongSum.back() ^= 0x40;
    const std::vector<uint8_t> noSum(whole.begin(), whole.end() - 4);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    // The table holds references, so the four vectors have to outlive it.
    const struct {
        const char* label;
        const std::vector<uint8_t>& bytes;
        bool finished;
    } cases[] = {
        {"whole", whole, true},
        {"wrong Adler-32", wrongSum, false},
        {"checksum missing", noSum, false},
        {"cut in half", cut, false},
    };
    for (const auto& c : cases) {
        OPtr<MemoryTestStream> source = new MemoryTestStream(c.bytes);
        OPtr<FlateDecode> decoder = NewObject<FlateDecode>();
        decoder->SetSource(source.get());
        EXPECT_FALSE(decoder->Finished()) << c.label;
        // Exactly the data's length: the checksum is met only by asking for more.
        std::vector<uint8_t> out(data.size() + 1);
        int32_t count = static_cast<int32_t>(data.size());
        decoder->Read(&count, out.data());
        // The damaged streams may deliver less on this first Read, so the full length is required
        // only of the whole one.
        if (c.finished) {
            EXPECT_EQ(count, static_cast<int32_t>(data.size()));
        }
        // Reading stops the same way in all four cases, with true and no bytes; Finished alone
        // tells a verified stream from a broken one.
        count = 1;
        EXPECT_TRUE(decoder->Read(&count, out.data() + data.size())) << c.label;
        EXPECT_EQ(count, 0) << c.label;
        EXPECT_EQ(decoder->Finished(), c.finished) << c.label;
    }
}

TEST_F(FlateTest, ReadOfNothingAnswersFalse) {
    OPtr<MemoryTestStream> source = new MemoryTestStream(Encode(Pattern(10), 9));
    OPtr<FlateDecode> decoder = NewObject<FlateDecode>();
    decoder->SetSource(source.get());
    // A zero count touches no buffer, so null is accepted. The answer is false because data is
    // still waiting: zero bytes delivered does not by itself mean the end.
    int32_t count = 0;
    EXPECT_FALSE(decoder->Read(&count, nullptr));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(decoder->AtEnd());
}

TEST_F(FlateTest, SetLevelStoresTheDefaultForLowValues) {
    OPtr<FlateEncode> encoder = NewObject<FlateEncode>();
    EXPECT_EQ(encoder->GetLevel(), 9);
    // SetLevel answers the level it stored, here -1 in place of -5.
    EXPECT_EQ(encoder->SetLevel(-5), -1);
    EXPECT_EQ(encoder->GetLevel(), -1);
    EXPECT_EQ(encoder->SetLevel(3), 3);
}

TEST_F(FlateTest, AFailedInitialisationRaises108) {
    OPtr<MemoryTestStream> sink = new MemoryTestStream();
    OPtr<FlateEncode> encoder = NewObject<FlateEncode>();
    encoder->SetSource(sink.get());
    encoder->SetLevel(12);  // zlib refuses the level
    int32_t count = 1;
    // SetLevel lets 12 through, so the error appears only when the first Write sets up the
    // compressor; no Begin is needed before it.
    EXPECT_EQ(CodeOf([&] { encoder->Write(&count, "x"); }), err::kMemory);
    EXPECT_TRUE(sink->bytes.empty());
    encoder->SetLevel(9);
    // The count is not set again, so this retry relies on the failed Write having left it at 1. It
    // also shows that a failure does not spoil the encoder for later use.
    encoder->Write(&count, "x");
    encoder->End();
    EXPECT_EQ(ZlibInflate(sink->bytes, 1), std::vector<uint8_t>{'x'});
}

TEST_F(FlateTest, TheStreamIsCompleteOnlyAfterEnd) {
    const std::vector<uint8_t> data = Pattern(5000);
    OPtr<MemoryTestStream> sink = new MemoryTestStream();
    OPtr<FlateEncode> encoder = NewObject<FlateEncode>();
    encoder->SetSource(sink.get());
    int32_t count = static_cast<int32_t>(data.size());
    encoder->Write(&count, data.data());
    encoder->Close();  // closes the source without ending the pass
    EXPECT_EQ(sink->closes, 1);
    std::vector<uint8_t> out(data.size() + 1);
    uLongf length = static_cast<uLongf>(out.size());
    // Without End the stream lacks its final part, so a one-shot inflate must refuse it.
    EXPECT_NE(uncompress(out.data(), &length, sink->bytes.data(), static_cast<uLong>(sink->bytes.size())), Z_OK);
    // End still works after Close and writes the remainder to the same sink, whose bytes then form
    // a whole stream.
    encoder->End();
    EXPECT_EQ(ZlibInflate(sink->bytes, data.size()), data);
}

TEST_F(FlateTest, DestructionEndsThePass) {
    const std::vector<uint8_t> data = Pattern(3000);
    OPtr<MemoryTestStream> sink = new MemoryTestStream();
    {
        // The inner scope destroys the encoder without an End, while the sink outlives it so that
        // its bytes can be examined.
        OPtr<FlateEncode> encoder = NewObject<FlateEncode>();
        encoder->SetSource(sink.get());
        int32_t count = static_cast<int32_t>(data.size());
        encoder->Write(&count, data.data());
    }
    EXPECT_EQ(ZlibInflate(sink->bytes, data.size()), data);

    // A source that fails at the end: the error is dropped, nothing leaks.
    OPtr<MemoryTestStream> failing = new MemoryTestStream();
    {
        OPtr<FlateEncode> encoder = NewObject<FlateEncode>();
        encoder->SetSource(failing.get());
        int32_t count = static_cast<int32_t>(data.size());
        encoder->Write(&count, data.data());
        // Setting the limit to the present size makes any further growth fail, so the failure
        // strikes while the destructor ends the pass. An exception leaving a destructor would
        // normally terminate the program.
        failing->failWritesBeyond = static_cast<int32_t>(failing->bytes.size());
    }
    EXPECT_GT(failing->writes.size(), 0u);
}

TEST_F(FlateTest, TheEncoderCanRunSeveralPasses) {
    OPtr<FlateEncode> encoder = NewObject<FlateEncode>();
    for (int pass = 0; pass < 3; ++pass) {
        OPtr<MemoryTestStream> sink = new MemoryTestStream();
        encoder->SetSource(sink.get());
        // Levels 0, 4 and 8 with a new sink, length and pattern for each pass, so state left over
        // from the pass before would show up as a mismatch.
        encoder->SetLevel(pass * 4);
        const std::vector<uint8_t> data = Pattern(1000 + pass, pass);
        int32_t count = static_cast<int32_t>(data.size());
        encoder->Write(&count, data.data());
        encoder->End();
        EXPECT_EQ(ZlibInflate(sink->bytes, data.size()), data) << "pass " << pass;
    }
}

}  // namespace
}  // namespace iw
