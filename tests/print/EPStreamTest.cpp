// The embedded-document stream: what it writes is checked by a reader of
// the line format written here from the format's description (base-85
// words, line checksums, block lengths, the compressed item forms), and
// everything written reads back equal through the stream itself.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "print/EPStream.h"
#include "tests/Core/Object/StreamTestSupport.h"

namespace iw::epstream_test {
namespace {

using iw::testing::CodeOf;
using iw::testing::MemoryTestStream;

// One block as the format describes it.
struct Block {
    // The sign tells how the block is stored: negative for plain bytes, positive for compressed
    // ones, and in both cases the absolute value is the number of stored bytes. Zero is an empty
    // block.
    int32_t length = 0;
    std::vector<uint8_t> data;  // the |L| bytes after the length word
    std::vector<std::string> lines;
};

// ok stays false until the whole text has been accepted; why then names the first rule that was
// broken. before and after hold the carrier's text on either side of the embedded part.
struct Parsed {
    std::string before, after;
    std::vector<Block> blocks;
    bool ok = false;
    std::string why;
};

// Five base-85 digits, highest first, from '!' for 0 to 'u' for 84: "s8W-!" gives 4294967295. The
// sum is kept in 64 bits because five digits can reach 85^5 - 1, which is 4437053124 and more than
// 32 bits hold.
uint32_t Word(const std::string& s, size_t at) {
    uint64_t v = 0;
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_GE(s[at + i], '!');
        EXPECT_LE(s[at + i], 'u');
        v = v * 85 + static_cast<uint64_t>(s[at + i] - '!');
    }
    return static_cast<uint32_t>(v);
}

// Splits the carrier's text into CR LF lines and reads the blocks.
Parsed Parse(const std::string& text) {
    Parsed p;
    const std::string begin = "%%BeginKVXEmbeddedDoc: version 1.0\r\n";
    const size_t b = text.find(begin);
    if (b == std::string::npos) {
        p.why = "no begin line";
        return p;
    }
    p.before = text.substr(0, b);
    size_t at = b + begin.size();
    std::vector<std::string> lines;
    for (;;) {
        const size_t e = text.find("\r\n", at);
        if (e == std::string::npos) {
            p.why = "line without CR LF";
            return p;
        }
        lines.push_back(text.substr(at, e - at));
        at = e + 2;
        if (lines.back() == "%%EndKVXEmbeddedDoc")
            break;
    }
    p.after = text.substr(at);
    // The end mark must be the line just before the closing comment.
    if (lines.size() < 2 || lines[lines.size() - 2] != "%:~>") {
        p.why = "no end mark";
        return p;
    }
    size_t li = 0;
    uint32_t blockNo = 0;
    // The last two lines are the end mark and the closing comment, not data.
    while (li + 2 < lines.size()) {
        Block block;
        std::vector<uint32_t> words;
        // Only the length word is certain at first. Once the first line is read, need becomes the
        // block's full word count: a length of -5 takes two data words, so need is 3, and -16384
        // takes 4096, so need is 4097, spread over 86 lines of up to 48 words.
        size_t need = 1;
        uint32_t lineIndex = 0;
        while (words.size() < need) {
            const std::string& line = lines[li++];
            block.lines.push_back(line);
            if (line.size() > 247 || line.compare(0, 2, "%:") != 0 || (line.size() - 2) % 5 != 0) {
                p.why = "bad line " + line;
                return p;
            }
            // The sum starts from the block number in the upper half and the line's index in the
            // lower, 0x00010002 for the third line of the second block. Adding all words, the
            // checksum included, must wrap to 0 in 32 bits. Because of this seed, a line moved to
            // another place fails even though its own characters are intact.
            uint32_t sum = (blockNo << 16) + lineIndex;
            std::vector<uint32_t> here;
            for (size_t w = 2; w < line.size(); w += 5)
                here.push_back(Word(line, w));
            for (uint32_t w : here)
                sum += w;
            // A line needs at least one word besides its checksum.
            if (sum != 0 || here.size() < 2) {
                p.why = "checksum";
                return p;
            }
            here.pop_back();
            words.insert(words.end(), here.begin(), here.end());
            if (need == 1) {
                block.length = static_cast<int32_t>(words[0]);
                need = 1 + (static_cast<size_t>(std::abs(block.length)) + 3) / 4;
            }
            ++lineIndex;
        }
        // The next block has to start on a new line, so the last line may not hold more words than
        // the block needs.
        if (words.size() != need) {
            p.why = "block words spill over its last line";
            return p;
        }
        // Each word carries four bytes, highest first. The last word may be padded: a length of -5
        // decodes to eight bytes here, and the resize below drops three.
        for (size_t i = 1; i < words.size(); ++i)
            for (int k = 0; k < 4; ++k)
                block.data.push_back(static_cast<uint8_t>(words[i] >> (24 - 8 * k)));
        block.data.resize(static_cast<size_t>(std::abs(block.length)));
        p.blocks.push_back(std::move(block));
        ++blockNo;
    }
    p.ok = true;
    return p;
}

// The compressed format, decoded from its description.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at < in.size()) {
        // Two bytes of flags govern the next sixteen items, top bit first. A clear bit is one
        // literal byte, a set bit a run or a copy.
        const unsigned flags = (in[at] << 8) | in[at + 1];
        at += 2;
        // The input may end before all sixteen items are used; the flags left over mean nothing.
        for (int item = 0; item < 16 && at < in.size(); ++item) {
            if (!(flags & (0x8000u >> item))) {
                out.push_back(in[at++]);
                continue;
            }
            const unsigned b = in[at++];
            // A short run takes two bytes and stands for 3 to 18 equal ones.
            if (b < 16) {
                out.insert(out.end(), b + 3, in[at++]);
            } else if (b >> 4 == 1) {
                // A long run takes three bytes. The lengths go from 19 up to 15 + 16 * 255 + 19 =
                // 4114.
                const unsigned n = (b & 15) + 16 * in[at] + 19;
                out.insert(out.end(), n, in[at + 1]);
                at += 2;
            } else {
                // A copy from earlier output, 3 to 4098 bytes back. A high half of 2 means that a
                // third byte gives the length, 16 to 271; otherwise the half itself is the length,
                // 3 to 15.
                const size_t distance = 16 * in[at++] + (b & 15) + 3;
                const size_t length = (b >> 4) == 2 ? in[at++] + 16u : (b >> 4);
                EXPECT_GE(distance, 3u);
                EXPECT_LE(distance, 4098u);
                EXPECT_LE(distance, out.size());
                if (distance > out.size())
                    return out;
                // Copied byte by byte, because a copy may run into its own output: distance 3 and
                // length 9 repeat the last three bytes three times.
                for (size_t k = 0; k < length; ++k)
                    out.push_back(out[out.size() - distance]);
            }
        }
    }
    return out;
}

std::vector<uint8_t> Document(const Parsed& p) {
    std::vector<uint8_t> doc;
    for (const Block& b : p.blocks) {
        if (b.length < 0)
            doc.insert(doc.end(), b.data.begin(), b.data.end());
        else if (b.length > 0) {
            const std::vector<uint8_t> d = Inflate(b.data);
            // However small a compressed block is, it never stands for more than one full block of
            // the document.
            EXPECT_LE(d.size(), 16384u);
            doc.insert(doc.end(), d.begin(), d.end());
        }
    }
    return doc;
}

class EPStreamTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }

    // The carrier's text after "prefix", the stream's output and "suffix".
    std::string WriteDoc(const std::vector<uint8_t>& doc, const std::string& prefix = "%!PS-Adobe-3.0 EPSF-3.0\r\n",
                         size_t piece = 1000) {
        OPtr<MemoryTestStream> carrier(new MemoryTestStream);
        carrier->bytes.assign(prefix.begin(), prefix.end());
        // The position is set behind the prefix, so the stream starts writing there and not over
        // it.
        carrier->position = static_cast<int32_t>(prefix.size());
        OPtr<EPStream> s(NewEPStream(carrier.get()));
        s->Open(kStreamWrite);
        for (size_t at = 0; at < doc.size(); at += piece)
            s->WriteBytes(static_cast<int32_t>(std::min(piece, doc.size() - at)), doc.data() + at);
        // Closed before the trailer is written, so the trailer lands right behind the closing
        // comment only if Close leaves the carrier at the end of its output.
        s->Close();
        int32_t n = 9;
        carrier->Write(&n, "%%Trailer");
        return carrier->Text();
    }

    // 777 does not divide the 32-byte head or a full block, so reads straddle block borders.
    // Errors of the stream pass through as exceptions, which the damage test relies on.
    std::vector<uint8_t> ReadDoc(const std::string& text, size_t piece = 777) {
        OPtr<MemoryTestStream> carrier(new MemoryTestStream(std::vector<uint8_t>(text.begin(), text.end())));
        OPtr<EPStream> s(NewEPStream(carrier.get()));
        s->Open(kStreamRead);
        std::vector<uint8_t> out;
        std::vector<uint8_t> buf(piece);
        for (;;) {
            int32_t n = static_cast<int32_t>(piece);
            s->Read(&n, buf.data());
            if (n == 0)
                break;
            out.insert(out.end(), buf.begin(), buf.begin() + n);
        }
        s->Close();
        return out;
    }
};

// The seed fixes the sequence, so a failure comes back with the same bytes in the next run.
std::vector<uint8_t> Random(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// Text-like data with repeats near and far.
std::vector<uint8_t> Texty(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    const char* words[] = {"moveto ", "lineto ", "curveto ", "0 0 ", "gsave ", "grestore\n", "1.2345 ", "fill "};
    std::vector<uint8_t> v;
    while (v.size() < n) {
        // About one round in fifty inserts a run of 3 to 302 equal bytes, long enough for both run
        // forms. The words in between give the compressor its copies.
        if (rng() % 50 == 0)
            v.insert(v.end(), 3 + rng() % 300, static_cast<uint8_t>(rng()));
        const char* w = words[rng() % 8];
        v.insert(v.end(), w, w + std::strlen(w));
    }
    v.resize(n);
    return v;
}

TEST_F(EPStreamTest, BlocksOfDocumentsOfManySizesFollowTheLayoutAndReadBack) {
    struct Case {
        const char* name;
        std::vector<uint8_t> doc;
        std::vector<int32_t> lengths;  // expected block lengths, 1 = "any positive"
    };
    // The first 32 bytes form a plain block of their own, even where they would compress, as in
    // "5000 equal". The rest is cut every 16384 bytes, and the document ends with a block that is
    // not full, empty if need be: hence the 0 after exactly 32. For 50001 bytes, 49969 follow the
    // head, which is three full blocks and 817 over.
    const std::vector<Case> cases = {
        {"empty", {}, {0}},
        {"five bytes", Random(5, 1), {-5}},
        {"18 bytes", Random(18, 2), {-18}},
        {"31 equal bytes", std::vector<uint8_t>(31, 'a'), {1}},
        {"31 random bytes", Random(31, 3), {-31}},
        {"exactly 32", Random(32, 4), {-32, 0}},
        {"33", Random(33, 5), {-32, -1}},
        {"5000 equal", std::vector<uint8_t>(5032, 7), {-32, 1}},
        {"16384 incompressible", Random(32 + 16384, 6), {-32, -16384, 0}},
        {"two full blocks of text", Texty(32 + 2 * 16384, 7), {-32, 1, 1, 0}},
        {"text and a tail", Texty(100000, 8), {-32, 1, 1, 1, 1, 1, 1, 1}},
        {"random long", Random(50001, 9), {-32, -16384, -16384, -16384, -817}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = WriteDoc(c.doc);
        const Parsed p = Parse(text);
        ASSERT_TRUE(p.ok) << p.why;
        EXPECT_EQ(p.before, "%!PS-Adobe-3.0 EPSF-3.0\r\n");
        EXPECT_EQ(p.after, "%%Trailer");
        ASSERT_EQ(p.blocks.size(), c.lengths.size());
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            if (c.lengths[i] == 1)
                EXPECT_GT(p.blocks[i].length, 0) << i;
            else
                EXPECT_EQ(p.blocks[i].length, c.lengths[i]) << i;
            // Full lines: "%:", 48 words and the checksum.
            for (size_t l = 0; l + 1 < p.blocks[i].lines.size(); ++l)
                EXPECT_EQ(p.blocks[i].lines[l].size(), 247u);
        }
        EXPECT_EQ(Document(p), c.doc);
        EXPECT_EQ(ReadDoc(text), c.doc);
        // Single-byte reads put a call's end on every possible position, block borders included.
        EXPECT_EQ(ReadDoc(text, 1), c.doc);
    }
}

TEST_F(EPStreamTest, LongRunIsOneItemOfTheLongestLength) {
    const Parsed p = Parse(WriteDoc(std::vector<uint8_t>(32 + 5000, 0x41)));
    ASSERT_TRUE(p.ok) << p.why;
    ASSERT_EQ(p.blocks.size(), 2u);
    const std::vector<uint8_t>& d = p.blocks[1].data;
    // Flags: a long run of 4,114, then a long run of the remaining 886.
    ASSERT_GE(d.size(), 8u);
    EXPECT_EQ(d[0] & 0xC0, 0xC0);
    EXPECT_EQ(d[2], 0x1F);
    EXPECT_EQ(d[3], 0xFF);
    EXPECT_EQ(d[4], 0x41);
    // The 886 bytes left over are stored less 19, as 867 = 54 * 16 + 3, so the first byte is 0x13
    // and the second 54.
    EXPECT_EQ(d[5], 0x10 | ((886 - 19) & 15));
    EXPECT_EQ(d[6], (886 - 19) >> 4);
}

TEST_F(EPStreamTest, RewindAndPatchOfTheHeadLeavesEveryLaterLineAndTheLength) {
    // A short tail after the head, a document that ends exactly on a full block, and one of
    // several blocks.
    for (size_t size : {40u, 32u + 16384u, 90000u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> doc = Texty(size, static_cast<uint32_t>(size));
        OPtr<MemoryTestStream> carrier(new MemoryTestStream);
        OPtr<EPStream> s(NewEPStream(carrier.get()));
        s->Open(kStreamWrite);
        s->WriteBytes(static_cast<int32_t>(doc.size()), doc.data());
        s->Seek(0);
        // After the rewind the position is 0, but the size still reports the end of the finished
        // output. Close must bring the carrier back there, or whatever is written next would
        // overwrite the document.
        const int32_t end = s->GetSize();
        EXPECT_EQ(s->GetPosition(), 0);
        s->WriteBytes(8, "PATCHED!");
        s->Close();
        EXPECT_EQ(carrier->position, end);
        // The expected document gets the same patch. It can be made in place because the head is
        // stored plain, so new bytes change its words and checksum but not any length.
        std::memcpy(doc.data(), "PATCHED!", 8);
        // The same bytes as a document written with the patch in place.
        EXPECT_EQ(carrier->Text(), WriteDoc(doc, "").substr(0, carrier->bytes.size()));
        EXPECT_EQ(ReadDoc(carrier->Text()), doc);
    }
}

TEST_F(EPStreamTest, ShortDocumentRewoundIsWrittenWhenClosed) {
    OPtr<MemoryTestStream> carrier(new MemoryTestStream);
    OPtr<EPStream> s(NewEPStream(carrier.get()));
    s->Open(kStreamWrite);
    s->WriteBytes(20, "abcdefghijklmnopqrst");
    s->Seek(0);
    s->WriteBytes(3, "XYZ");
    // The document has 20 bytes, all within the head, so a patch may not go beyond its own end: 3
    // + 18 would make 21. The refused write must leave nothing behind, which the bytes read back
    // confirm.
    EXPECT_EQ(CodeOf([&] { s->WriteBytes(18, "123456789012345678"); }), epstream::kErrPatchTooLong);
    s->Close();
    const std::string doc = "XYZdefghijklmnopqrst";
    EXPECT_EQ(ReadDoc(carrier->Text()), std::vector<uint8_t>(doc.begin(), doc.end()));
}

TEST_F(EPStreamTest, WrongModesAndSeeksRaiseTheirCodes) {
    OPtr<MemoryTestStream> carrier(new MemoryTestStream);
    OPtr<EPStream> s(NewEPStream(carrier.get()));
    uint8_t b[4] = {};
    int32_t n = 4;
    EXPECT_EQ(CodeOf([&] { s->Write(&n, b); }), epstream::kErrWrongMode);
    EXPECT_EQ(CodeOf([&] { s->Read(&n, b); }), epstream::kErrWrongMode);
    EXPECT_EQ(CodeOf([&] { s->Seek(0); }), epstream::kErrWrongMode);
    // A refused Open leaves the stream idle, so the Open for writing that follows still works.
    EXPECT_EQ(CodeOf([&] { s->Open(kStreamReadWrite); }), epstream::kErrWrongMode);
    s->Open(kStreamWrite);
    const std::vector<uint8_t> doc = Random(100, 11);
    s->WriteBytes(100, doc.data());
    EXPECT_EQ(CodeOf([&] { s->Read(&n, b); }), epstream::kErrWrongMode);
    EXPECT_EQ(CodeOf([&] { s->Seek(5); }), epstream::kErrBadSeek);
    s->Seek(0);
    // While writing, the only seek allowed is the one to 0, and only once.
    EXPECT_EQ(CodeOf([&] { s->Seek(0); }), epstream::kErrBadSeek);
    s->WriteBytes(30, doc.data());
    // 30 + 3 passes the 32 bytes of the head, the only part that can be rewritten. The 30 before
    // it equal the old bytes, so the document read back at the end is unchanged.
    EXPECT_EQ(CodeOf([&] { s->WriteBytes(3, doc.data()); }), epstream::kErrPatchTooLong);
    s->Close();
    EXPECT_EQ(s->Mode(), epstream::kModeIdle);
    EXPECT_EQ(ReadDoc(carrier->Text()), doc);
}

TEST_F(EPStreamTest, BeginLineSearch) {
    const std::string body = WriteDoc(Random(64, 12), "");
    // The begin line is found after CR LF, LF or CR line ends, blank lines and a line of 600
    // characters. A comment that belongs after the header, such as %%BeginProlog or %%Trailer,
    // ends the search with -200 although the document follows it; running out of text gives 1.
    struct Case {
        std::string text;
        int32_t code;  // 0: found
    } cases[] = {
        {"%!PS-Adobe-3.0\r\n%%Title: x\r\n" + body, 0},
        {"%!PS\n\n\r" + std::string(600, 'x') + "\r" + body, 0},
        {"%!PS\r\n%%BeginProlog\r\n" + body, -200},
        {"%!PS\r\n%%EndSetup\r\n" + body, -200},
        {"%!PS\r\n%%BeginProcSet: a\r\n" + body, -200},
        {"%!PS\r\n%%Trailer\r\n" + body, -200},
        {"%!PS\r\n%Tavelline\r\n" + body, -200},
        {"%!PS\r\n%%Pages: 1\r\n", 1},
        {"", 1},
    };
    for (const Case& c : cases) {
        OPtr<MemoryTestStream> carrier(new MemoryTestStream(std::vector<uint8_t>(c.text.begin(), c.text.end())));
        OPtr<EPStream> s(NewEPStream(carrier.get()));
        int32_t code = 0;
        try {
            s->Open(kStreamRead);
        } catch (const ExceptionRec& e) {
            code = e.code();
        }
        EXPECT_EQ(code, c.code) << c.text.substr(0, 40);
        if (c.code == 0) {
            // While reading, the size is that of the whole carrier, not of the 64 embedded bytes.
            EXPECT_EQ(s->GetSize(), static_cast<int32_t>(c.text.size()));
            s->Close();
            EXPECT_EQ(ReadDoc(c.text), Random(64, 12));
        }
    }
}

TEST_F(EPStreamTest, ADamagedCharacterInAnyDataLineIsRefused) {
    const std::vector<uint8_t> doc = Texty(40000, 13);
    const std::string text = WriteDoc(doc, "");
    std::mt19937 rng(14);
    const size_t first = text.find("\r\n") + 2;
    const size_t last = text.rfind("%:~>");
    int tried = 0;
    while (tried < 300) {
        // Picks from the data lines alone, their "%:" marks included. Line ends and replacements
        // that change nothing are drawn again without counting, so 300 real changes are tried.
        const size_t at = first + rng() % (last - first);
        if (text[at] == '\r' || text[at] == '\n')
            continue;
        std::string bad = text;
        // Another base-85 digit, or a character outside the alphabet.
        const char repl = (rng() % 4 == 0) ? "z v{"[rng() % 4] : static_cast<char>('!' + rng() % 85);
        if (repl == bad[at])
            continue;
        bad[at] = repl;
        ++tried;
        // One altered digit cannot slip through the checksum: it shifts the word by less than 85
        // times a power of 85, and as 85 is odd, that is not a multiple of 2^32.
        const int32_t code = CodeOf([&] { (void)ReadDoc(bad); });
        EXPECT_EQ(code, -201) << "at " << at << " '" << repl << "'";
    }
}

TEST_F(EPStreamTest, SeekingBackWhileReadingGivesTheSameBytes) {
    const std::vector<uint8_t> doc = Texty(70000, 15);
    const std::string text = "%!PS\r\n" + WriteDoc(doc, "");
    OPtr<MemoryTestStream> carrier(new MemoryTestStream(std::vector<uint8_t>(text.begin(), text.end())));
    OPtr<EPStream> s(NewEPStream(carrier.get()));
    s->Open(kStreamRead);
    std::vector<uint8_t> buf(50000);
    ASSERT_FALSE(s->ReadBytes(50000, buf.data()));
    EXPECT_EQ(s->GetPosition(), 50000);
    // The targets go back by one byte, into the first full block, into the head, to the start, and
    // then forwards. With a block border at 16416, the 1000 bytes read from 16000 also cross into
    // the next block, and those from 17 leave the head.
    for (int32_t to : {49999, 16000, 17, 0, 30000}) {
        s->Seek(to);
        EXPECT_EQ(s->GetPosition(), to);
        std::vector<uint8_t> part(1000);
        s->ReadBytes(1000, part.data());
        EXPECT_TRUE(std::equal(part.begin(), part.end(), doc.begin() + to)) << to;
    }
    EXPECT_EQ(CodeOf([&] { s->Seek(70001); }), -203);
    s->Close();
}

TEST_F(EPStreamTest, CompressorRoundTripsSeededBlocks) {
    std::mt19937 rng(16);
    std::vector<uint8_t> out(16384), back(16384);
    for (int i = 0; i < 200; ++i) {
        const int32_t n = 1 + static_cast<int32_t>(rng() % 16384);
        std::vector<uint8_t> in = rng() % 2 ? Texty(static_cast<size_t>(n), rng()) : Random(static_cast<size_t>(n), rng());
        for (int k = 0; k < 5; ++k) {  // runs and repeats at the extreme distances
            const size_t at = rng() % in.size();
            const size_t len = std::min<size_t>(rng() % 5000, in.size() - at);
            std::fill_n(in.begin() + static_cast<std::ptrdiff_t>(at), len, static_cast<uint8_t>(rng()));
        }
        // A negative result is the input length with its sign turned: the block does not pay to
        // compress and is to be stored plain, so the output is not looked at. A positive one is
        // the compressed size, which must save at least three bytes.
        const int32_t c = epstream::CompressBlock(in.data(), n, out.data());
        if (c < 0) {
            EXPECT_EQ(c, -n);
            continue;
        }
        EXPECT_LE(c, n - 3);
        EXPECT_EQ(Inflate(std::vector<uint8_t>(out.begin(), out.begin() + c)), in);
        // The output is decoded twice, by the reader written here and by the stream's own code, so
        // an error shared by its compressor and decompressor would still show.
        EXPECT_EQ(epstream::DecompressBlock(out.data(), c, back.data(), 16384), n);
        EXPECT_TRUE(std::equal(in.begin(), in.end(), back.begin()));
    }
}

}  // namespace
}  // namespace iw::epstream_test
