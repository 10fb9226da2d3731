// The TIFF field helpers: directories written through a memory file and
// read back by libtiff's tiffdump, fractions against an exact-arithmetic
// oracle in Python, and rewrites of fields in files built from the layout
// in both byte orders.

#include "Core/ImageLib/TiffFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Geometry/PlaneGeometry.h"
#include "Core/ImageLib/TiffReader.h"
#include "Core/Object/ByteOrder.h"
#include "Core/Object/Runtime.h"
#include "support/ExternalTool.h"
#include "support/ImageFiles.h"
#include "support/SplitMix.h"

namespace iw {
namespace {

// A file in memory that the helpers write and read through the I/O
// procedure; every write is logged.
struct MemoryFile {
    // Grows on demand: a write past the end extends it. The tests also preload it with a header or
    // a whole file, and patch it directly between calls.
    std::vector<uint8_t> bytes;
    struct Write {
        uint32_t offset;
        std::vector<uint8_t> data;
    };
    // In call order, with a copy of the data of each write. An empty log is how the tests show
    // that a refused rewrite left the file alone.
    std::vector<Write> writes;
    // Counts attempts, failing reads included, so zero means that the file was never consulted.
    int reads = 0;

    // Matches the callback shape of TiffIOContext: the object arrives as the untyped context, and
    // the operation code selects the branch. Codes other than write, read and size end in
    // kTiffIOFailed.
    static uint16_t Proc(int operation, void* context, uint32_t offset, uint32_t count, void* buffer,
                         uint32_t* result) {
        auto* f = static_cast<MemoryFile*>(context);
        if (operation == kTiffIOWrite) {
            // The sum is taken in size_t so that an offset near the 32-bit limit cannot wrap to a
            // small size. A gap between the old end and the offset is filled with zeros: writing 8
            // bytes at 10 into an 8-byte file gives 18 bytes, with bytes 8 and 9 zero.
            if (f->bytes.size() < size_t{offset} + count)
                f->bytes.resize(size_t{offset} + count, 0);
            std::memcpy(&f->bytes[offset], buffer, count);
            f->writes.push_back({offset, std::vector<uint8_t>(static_cast<uint8_t*>(buffer),
                                                              static_cast<uint8_t*>(buffer) + count)});
            if (result)
                *result = count;
            return 0;
        }
        if (operation == kTiffIORead) {
            ++f->reads;
            // A read that starts at or past the end fails, but one that starts inside and runs
            // over is shortened and still returns 0. With 4 bytes left, a request for 12 delivers
            // 4; the difference shows in *result alone.
            if (offset >= f->bytes.size())
                return kTiffIOFailed;
            const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(f->bytes.size() - offset));
            std::memcpy(buffer, &f->bytes[offset], n);
            if (result)
                *result = n;
            return 0;
        }
        if (operation == kTiffIOSize) {
            if (result)
                *result = static_cast<uint32_t>(f->bytes.size());
            return 0;
        }
        return kTiffIOFailed;
    }
    // The context keeps a bare pointer to this object, so the MemoryFile must outlive it and stay
    // where it is.
    TiffIOContext IO() { return {&Proc, this}; }
};

// A table of kTagSlotCount entries whose owned buffers are released at the
// end.
struct Table {
    // Zeroed at the start, so a slot that is not set contributes no entry to a written directory:
    // slots 0, 3 and 10 give a directory of three.
    TagEntry entries[kTagSlotCount] = {};
    // Entries whose values fit inside the entry own no block, hence the two checks. A Table must
    // not be copied, because both destructors would release the same blocks.
    ~Table() {
        for (TagEntry& e : entries)
            if (e.owned && e.block)
                ReleaseHandleBuffer(e.block);
    }
    // The values are in the host's byte order, count of them, of the given type. A failing ASSERT
    // here returns from Set and not from the calling test, which goes on with the slot unset.
    void Set(int slotIndex, uint16_t tag, uint16_t type, uint32_t count, const void* values) {
        ASSERT_EQ(TiffSetEntryValue(tag, type, count, values, &entries[slotIndex]), 0);
    }
    // Stores a real FLOAT entry; turning it into a RATIONAL is left to TiffWriteDirectory.
    void SetFloat(int slotIndex, uint16_t tag, float value) { Set(slotIndex, tag, kTiffFloat, 1, &value); }
};

// The numerator is unsigned, so a negative one appears modulo 2^32: -29 is 4294967267.
struct Fraction {
    uint32_t n;
    uint32_t d;
    // Compares the two numbers and not the value they stand for: 1/2 and 2/4 differ, so the tests
    // pin down the exact pair that was chosen.
    friend bool operator==(const Fraction&, const Fraction&) = default;
};

Fraction Approximate(double x) {
    Fraction f{};
    EXPECT_EQ(TiffApproximateRational(x, &f.n, &f.d, kTiffRationalBound, kTiffRationalTolerance), 0);
    return f;
}

TEST(TiffFields, ApproximationsOfTheTable) {
    struct Case {
        double x;
        Fraction want;
    };
    // Denominators are tried upwards from 1, the numerator is x * d + 0.5 truncated, and the first
    // fraction nearer than 0.01 wins. For 2.54 that is d = 11: 28.44 gives 28, and 28/11 = 2.5455.
    // The float 359.99f lies just under 359.99, so d = 50 gives 17999.9995, truncated to 17999,
    // and 359.98 is barely within tolerance. For -0.3 the wrapped numerator is never near x, so
    // the search runs out at 99 with trunc(-29.2) = -29.
    const std::vector<Case> cases = {
        {0.5, {1, 2}},
        {2.54, {28, 11}},
        {12.34, {37, 3}},
        {static_cast<double>(359.99f), {17999, 50}},
        {0.005, {0, 1}},
        {-0.005, {0, 1}},
        {-0.3, {static_cast<uint32_t>(-29), 99}},
        {72.0, {72, 1}},
        {0.0, {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Approximate(c.x), c.want) << c.x;
}

TEST(TiffFields, ApproximationsAgreeWithExactArithmetic) {
    if (!test::ToolAvailable("python3"))
        GTEST_SKIP() << "python3 is not installed";
    // Seeded numbers: small and large, negative, and near whole numbers.
    test::SplitMix random(114);
    std::vector<double> xs;
    for (int i = 0; i < 300; ++i) {
        // The four kinds alternate by index. The last strays up to 0.02 from a whole number, twice
        // the tolerance, so some values are accepted with denominator 1 and others need a larger
        // one.
        switch (i % 4) {
        case 0: xs.push_back(random.Real(0, 2)); break;
        case 1: xs.push_back(random.Real(0, 5000)); break;
        case 2: xs.push_back(random.Real(-3, 0)); break;
        default: xs.push_back(static_cast<double>(random.Int(0, 600)) + random.Real(-0.02, 0.02)); break;
        }
    }
    std::ostringstream input;
    // Seventeen significant digits carry a double through text unchanged, so Python works on the
    // very same numbers.
    input.precision(17);
    for (double x : xs)
        input << x << "\n";
    // The rule over the numbers as doubles: the numerator from the double
    // product (as the code computes it), the distance compared exactly.
    const char* script = R"PY(
import sys, math
from fractions import Fraction
for line in sys.stdin.read().split():
    x = float(line)
    found = None
    for d in range(1, 100):
        n = int(math.trunc(x * d + 0.5)) % (1 << 32)
        found = (n, d)
        if abs(Fraction(n, d) - Fraction(x)) < Fraction(0.01):
            break
    if x >= 0:
        best = Fraction(x).limit_denominator(99)
        assert abs(best - Fraction(x)) <= abs(Fraction(*found) - Fraction(x)) + Fraction(0.01)
    print(found[0], found[1])
)PY";
    // The script is passed inside single quotes on the command line, so it must not contain a
    // single quote itself. The numbers go in through standard input.
    const auto out = test::RunTool("python3 -c '" + std::string(script) + "'", input.str());
    ASSERT_TRUE(out.has_value());
    std::istringstream lines(*out);
    for (double x : xs) {
        Fraction want{};
        // The script prints one pair per number in input order, which is what ties each line to
        // its x. It reduces the numerator modulo 2^32, so negative ones also fit the unsigned
        // field.
        ASSERT_TRUE(lines >> want.n >> want.d);
        EXPECT_EQ(Approximate(x), want) << x;
    }
}

TEST(TiffFields, FloatToRationalTakesTheBufferBeforeTheType) {
    TagEntry entry{};
    const float value = 72.0f;
    ASSERT_EQ(TiffSetEntryValue(282, kTiffFloat, 1, &value, &entry), 0);
    ASSERT_EQ(TiffFloatToRational(&entry), 0);
    EXPECT_EQ(entry.type, kTiffRational);
    EXPECT_EQ(entry.count, 1u);
    // A RATIONAL takes 8 bytes and an entry has room for 4, so the converted value must live in a
    // block of its own. This entry is not in a Table, so the test releases the block itself.
    ASSERT_TRUE(entry.owned);
    uint32_t pair[2];
    std::memcpy(pair, TiffEntryValues(entry), 8);
    EXPECT_EQ(pair[0], 72u);
    EXPECT_EQ(pair[1], 1u);
    ReleaseHandleBuffer(entry.block);

    // Two floats: refused, the entry as it was.
    TagEntry two{};
    const float values[2] = {1.5f, 2.5f};
    ASSERT_EQ(TiffSetEntryValue(282, kTiffFloat, 2, values, &two), 0);
    // A bytewise copy, compared with memcmp below, so that a changed type, count, flag or block
    // pointer would show.
    const TagEntry before = two;
    EXPECT_EQ(TiffFloatToRational(&two), kRasterBadValue);
    EXPECT_EQ(std::memcmp(&before, &two, sizeof two), 0);
    if (two.owned)
        ReleaseHandleBuffer(two.block);
}

// The conversion has to obtain its buffer before it changes the entry. If the type changed first,
// a failed allocation would leave a RATIONAL with no values behind it. The test makes the
// allocation fail, checks that the float survived, and then writes the same table again
// successfully.
TEST(TiffFields, FloatWhoseBufferCannotBeHadStaysAFloat) {
    Table table;
    const uint16_t width = 4;
    table.Set(0, 256, kTiffShort, 1, &width);
    table.SetFloat(10, 282, 72.0f);
    MemoryFile file;
    uint32_t offset = 8;
    uint32_t directory = 0;
    uint32_t subIfd = 0;
    // Small blocks fail (the RATIONAL's 8 bytes with their block header);
    // the directory's 612-byte buffer is had.
    Runtime::Get().allocFailureHook = [](size_t bytes) { return bytes < 100; };
    // The status is kept and checked later so that the hook is cleared first. It sits in the
    // shared Runtime, where it would otherwise also fail small allocations made afterwards.
    const uint16_t status = TiffWriteDirectory(file.IO(), table.entries, &offset, &directory, &subIfd);
    Runtime::Get().allocFailureHook = nullptr;
    EXPECT_EQ(status, kBufferNoMemory);
    // The entry keeps its float instead of a RATIONAL without values that a
    // later directory would write from nothing.
    EXPECT_EQ(table.entries[10].type, kTiffFloat);
    // A single float is 4 bytes and fits in the entry, so an unowned entry is the state from
    // before the attempt.
    EXPECT_FALSE(table.entries[10].owned);
    EXPECT_EQ(TiffFirstFloat(table.entries[10], 0), 72.0f);
    ASSERT_EQ(TiffWriteDirectory(file.IO(), table.entries, &offset, &directory, &subIfd), 0);
    EXPECT_EQ(table.entries[10].type, kTiffRational);
    // Skips the 2-byte entry count and the 12-byte ImageWidth entry to reach the resolution entry.
    // Within it the type is at +2 and the value field at +8, which here holds the offset of the
    // numerator and denominator.
    const uint8_t* entry = &file.bytes[directory + 2 + 12];
    EXPECT_EQ(LoadLE16(entry + 2), kTiffRational);
    const uint32_t at = LoadLE32(entry + 8);
    EXPECT_EQ(LoadLE32(&file.bytes[at]), 72u);
    EXPECT_EQ(LoadLE32(&file.bytes[at + 4]), 1u);
}

// The tiffdump listing of a file, or nothing when tiffdump is missing.
std::string Dump(const std::vector<uint8_t>& bytes, const std::string& name) {
    const std::string path = ::testing::TempDir() + name;
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before tiffdump opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return test::RunTool("tiffdump '" + path + "'").value_or("");
}

TEST(TiffFields, DirectoryOfThreeFieldsHasItsLayout) {
    MemoryFile file;
    // A little-endian header whose directory offset is still zero. TiffWriteDirectory reports
    // where the directory went, and linking it into the header is left to the caller.
    file.bytes = {'I', 'I', 42, 0, 0, 0, 0, 0};
    Table table;
    const uint16_t width = 300;
    const uint16_t two[2] = {8, 8};  // 4 bytes: stays in its entry
    const uint32_t rational[2] = {300, 1};
    table.Set(0, 256, kTiffShort, 1, &width);
    table.Set(3, 258, kTiffShort, 2, two);
    table.Set(10, 283, kTiffRational, 1, rational);
    uint32_t offset = 9;  // odd: the value and the directory go to even offsets
    uint32_t directory = 0;
    // Starts at 1 so that the later check for 0 proves it was written: with no SubIFDs entry there
    // is no position to report.
    uint32_t subIfd = 1;
    ASSERT_EQ(TiffWriteDirectory(file.IO(), table.entries, &offset, &directory, &subIfd), 0);
    // The RATIONAL at 10 (8 bytes), the directory at 18: 2 + 36 + 4 bytes.
    EXPECT_EQ(directory, 18u);
    // The offset is moved to the first byte after the directory, 60 here, where further data can
    // follow.
    EXPECT_EQ(offset, 18u + 2 + 36 + 4);
    EXPECT_EQ(subIfd, 0u);
    const std::vector<uint8_t> want = {
        3,    0,                                      // three entries
        0x00, 0x01, 3, 0, 1, 0, 0, 0, 0x2C, 0x01, 0, 0,  // ImageWidth SHORT 1: 300
        0x02, 0x01, 3, 0, 2, 0, 0, 0, 8,    0,    8, 0,  // BitsPerSample SHORT 2: 8, 8
        0x1B, 0x01, 5, 0, 1, 0, 0, 0, 10,   0,    0, 0,  // YResolution RATIONAL 1 at 10
        0,    0,    0, 0};                               // no next directory
    // Checked before the slices below are formed, since iterators past the end of the buffer would
    // be undefined.
    ASSERT_GE(file.bytes.size(), size_t{directory} + want.size());
    EXPECT_EQ(std::vector<uint8_t>(file.bytes.begin() + directory, file.bytes.begin() + directory + want.size()), want);
    EXPECT_EQ(std::vector<uint8_t>(file.bytes.begin() + 10, file.bytes.begin() + 18),
              (std::vector<uint8_t>{0x2C, 0x01, 0, 0, 1, 0, 0, 0}));
}

TEST(TiffFields, FloatFieldIsWrittenAsARationalThatTiffdumpReads) {
    MemoryFile file;
    file.bytes = {'I', 'I', 42, 0, 0, 0, 0, 0};
    Table table;
    const uint16_t size[2] = {4, 2};
    const uint32_t strip = 8;
    const uint32_t subIfds[3] = {100, 200, 300};
    table.Set(0, 256, kTiffShort, 1, &size[0]);
    table.Set(1, 257, kTiffShort, 1, &size[1]);
    table.Set(6, 273, kTiffLong, 1, &strip);
    table.SetFloat(10, 282, 72.0f);
    // Not exactly representable under the denominator bound: it becomes 17999/50, which is why the
    // dump is expected to show 359.98.
    table.SetFloat(11, 283, 359.99f);
    // Three LONGs are 12 bytes, too many for the entry, so its value field holds the offset of the
    // list.
    table.Set(40, kTiffSubIfdsTag, kTiffLong, 3, subIfds);
    uint32_t offset = 8;
    uint32_t directory = 0;
    uint32_t subIfd = 0;
    ASSERT_EQ(TiffWriteDirectory(file.IO(), table.entries, &offset, &directory, &subIfd), 0);
    // The table's entries stay RATIONALs.
    EXPECT_EQ(table.entries[10].type, kTiffRational);
    EXPECT_EQ(table.entries[11].type, kTiffRational);
    // The SubIFDs entry is the sixth: its value field.
    EXPECT_EQ(subIfd, directory + 12 * 5 + 10);
    EXPECT_EQ(LoadLE32(&file.bytes[subIfd]), LoadLE32(&file.bytes[directory + 2 + 12 * 5 + 8]));
    // Bytes 4 to 7 of the header hold the offset of the first directory; tiffdump finds the
    // directory through them.
    StoreLE32(&file.bytes[4], directory);
    if (!test::ToolAvailable("tiffdump"))
        GTEST_SKIP() << "tiffdump (libtiff-tools) is not installed";
    const std::string dump = Dump(file.bytes, "tiff-fields-float.tif");
    EXPECT_NE(dump.find("XResolution (282) RATIONAL (5) 1<72>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("YResolution (283) RATIONAL (5) 1<359.98>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ImageWidth (256) SHORT (3) 1<4>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("SubIFD (330) LONG (4) 3<100 200 300>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Directory 0: offset " + std::to_string(directory)), std::string::npos) << dump;
}

// Random tables of SHORT and LONG fields are written and looked up in tiffdump's listing. The
// expected text is built from the same values as the table, so layout, offsets and counts are
// judged by an independent reader.
TEST(TiffFields, SeededDirectoriesReadBackThroughTiffdump) {
    if (!test::ToolAvailable("tiffdump"))
        GTEST_SKIP() << "tiffdump (libtiff-tools) is not installed";
    test::SplitMix random(93);
    for (int round = 0; round < 12; ++round) {
        MemoryFile file;
        file.bytes = {'I', 'I', 42, 0, 0, 0, 0, 0};
        Table table;
        std::vector<std::string> expected;
        std::vector<uint16_t> tags;
        // Tags in increasing order, as a directory wants them.
        uint16_t tag = 256;
        // Steps of 1 to 6 leave gaps between the used slots, so the writer also has to pass over
        // absent entries.
        for (int slotIndex = 0; slotIndex < kTagSlotCount; slotIndex += static_cast<int>(random.Int(1, 6))) {
            // The step is at least 1, so tags strictly increase and no tag occurs twice.
            tag = static_cast<uint16_t>(tag + random.Int(1, 40));
            // One to nine values cover both placements: up to two SHORTs or one LONG stay in the
            // entry, and longer lists are stored outside it.
            const auto count = static_cast<uint32_t>(random.Int(1, 9));
            std::ostringstream line;
            if (random.Int(0, 1) == 0) {
                std::vector<uint16_t> v(count);
                for (auto& x : v)
                    x = static_cast<uint16_t>(random.Int(0, 65535));
                table.Set(slotIndex, tag, kTiffShort, count, v.data());
                // The text starts at the closing parenthesis after the tag number, because the
                // number itself is prefixed below in two spellings.
                line << ") SHORT (3) " << count << "<";
                for (uint32_t i = 0; i < count; ++i)
                    line << (i ? " " : "") << v[i];
            } else {
                std::vector<uint32_t> v(count);
                for (auto& x : v)
                    x = static_cast<uint32_t>(random.Int(0, 4000000000LL));
                table.Set(slotIndex, tag, kTiffLong, count, v.data());
                line << ") LONG (4) " << count << "<";
                for (uint32_t i = 0; i < count; ++i)
                    line << (i ? " " : "") << v[i];
            }
            line << ">";
            expected.push_back(line.str());
            tags.push_back(tag);
        }
        // Starts at 8 to 11, so odd offsets occur as well; the directory must come out even
        // regardless.
        uint32_t offset = 8 + static_cast<uint32_t>(random.Int(0, 3));
        uint32_t directory = 0;
        uint32_t subIfd = 0;
        ASSERT_EQ(TiffWriteDirectory(file.IO(), table.entries, &offset, &directory, &subIfd), 0);
        EXPECT_EQ(directory % 2, 0u);
        StoreLE32(&file.bytes[4], directory);
        const std::string dump = Dump(file.bytes, "tiff-fields-seeded.tif");
        for (size_t k = 0; k < expected.size(); ++k) {
            const std::string& line = expected[k];
            // tiffdump names the tags it knows by decimal number, others by
            // hexadecimal.
            std::ostringstream hex;
            hex << "(0x" << std::hex << tags[k] << line;
            const std::string named = "(" + std::to_string(tags[k]) + line;
            EXPECT_TRUE(dump.find(named) != std::string::npos || dump.find(hex.str()) != std::string::npos)
                << "round " << round << ": " << named << "\n" << dump;
        }
    }
}

// A file of the layout with one field of each kind, its directory entries
// at 10 + 12 i.
std::vector<uint8_t> PatchFile(bool big) {
    // The indices used by the tests: 0 is a SHORT, 1 three SHORTs, 2 a RATIONAL, 3 a LONG and 4 a
    // BYTE. The 10 is the 8-byte header plus the 2-byte entry count.
    return test::MakeTiff({{256, 3, {300}}, {258, 3, {8, 8, 8}}, {282, 5, {72, 1}}, {273, 4, {99}}, {290, 1, {7}}},
                          big);
}

// Type and count stay zero on purpose: a rewrite that succeeds with such an entry must have taken
// them from the file at filePosition.
TagEntry EntryAt(uint32_t index) {
    TagEntry e{};
    e.present = 1;
    e.filePosition = 10 + 12 * index;
    return e;
}

TEST(TiffFields, RewritesInTheFilesByteOrder) {
    struct Case {
        const char* label;
        bool big;
        uint32_t index;
        uint16_t type;
        std::vector<uint8_t> values;  // native order
        int32_t result;
        int64_t place;                // -1: nothing written; -2: the entry's value offset
        std::vector<uint8_t> written;
        // The caller's buffer is converted in place and not restored: after a big-endian rewrite
        // it holds the file's byte order, so it cannot simply be passed in again.
        std::vector<uint8_t> valuesAfter;
    };
    auto nativeShort = [](uint16_t v) {
        std::vector<uint8_t> b(2);
        std::memcpy(b.data(), &v, 2);
        return b;
    };
    auto nativeRational = [](uint32_t n, uint32_t d) {
        std::vector<uint8_t> b(8);
        std::memcpy(b.data(), &n, 4);
        std::memcpy(b.data() + 4, &d, 4);
        return b;
    };
    // A type or count that disagrees with the file's entry returns 0 and writes nothing, so the
    // status alone does not tell a caller that the value was changed. Inline values land 8 bytes
    // into their entry: 10 + 8 = 18 for index 0, and 10 + 48 + 8 = 66 for index 4.
    const std::vector<Case> cases = {
        {"SHORT little-endian", false, 0, 3, nativeShort(300), 0, 10 + 8, {0x2C, 0x01}, nativeShort(300)},
        {"SHORT big-endian", true, 0, 3, nativeShort(300), 0, 10 + 8, {0x01, 0x2C}, {0x01, 0x2C}},
        {"RATIONAL big-endian", true, 2, 5, nativeRational(150, 2), 0, -2, {0, 0, 0, 150, 0, 0, 0, 2},
         {0, 0, 0, 150, 0, 0, 0, 2}},
        {"BYTE big-endian", true, 4, 1, {9}, kTiffRewriteBadType, -1, {}, {9}},
        {"BYTE little-endian", false, 4, 1, {9}, 0, 10 + 12 * 4 + 8, {9}, {9}},
        {"count differs", false, 1, 3, nativeShort(1), 0, -1, {}, nativeShort(1)},
        {"type differs", false, 3, 3, nativeShort(1), 0, -1, {}, nativeShort(1)},
    };
    for (const Case& c : cases) {
        MemoryFile file;
        file.bytes = PatchFile(c.big);
        const uint16_t order = c.big ? kTiffBigEndian : kTiffLittleEndian;
        // A copy, because the call may swap the bytes it is given and the table is const.
        std::vector<uint8_t> values = c.values;
        // Turns bytes into a number of values: 8 bytes per RATIONAL, 2 per SHORT, 1 per BYTE.
        const uint16_t count = static_cast<uint16_t>(c.type == 5 ? values.size() / 8 : c.type == 3 ? values.size() / 2 : values.size());
        const TagEntry entry = EntryAt(c.index);
        EXPECT_EQ(TiffRewriteValues(file.IO(), order, entry, count, c.type, values.data()), c.result) << c.label;
        EXPECT_EQ(values, c.valuesAfter) << c.label;
        if (c.place == -1) {
            EXPECT_TRUE(file.writes.empty()) << c.label;
            continue;
        }
        // Fatal, since writes[0] is read below. A single write also shows that the values go out
        // in one piece and the entry itself is not rewritten.
        ASSERT_EQ(file.writes.size(), 1u) << c.label;
        const uint8_t* field = &file.bytes[entry.filePosition + 8];
        // The RATIONAL lies outside its entry, so its place is read from the value field in the
        // file's own byte order. Reading it after the rewrite is fine, because the field is not
        // what was written.
        const uint32_t place = c.place == -2 ? (c.big ? LoadBE32(field) : LoadLE32(field)) : static_cast<uint32_t>(c.place);
        EXPECT_EQ(file.writes[0].offset, place) << c.label;
        EXPECT_EQ(file.writes[0].data, c.written) << c.label;
    }
}

TEST(TiffFields, RewritesThatAreNotMade) {
    MemoryFile file;
    file.bytes = PatchFile(false);
    uint16_t value = 5;
    // Not present: nothing read or written.
    TagEntry absent = EntryAt(0);
    absent.present = 0;
    EXPECT_EQ(TiffRewriteValues(file.IO(), kTiffLittleEndian, absent, 1, 3, &value), 0);
    EXPECT_EQ(file.reads, 0);
    // A byte-order word that is neither.
    EXPECT_EQ(TiffRewriteValues(file.IO(), 0x1234, EntryAt(0), 1, 3, &value), kRasterBadValue);
    // An entry position past the end of the file.
    TagEntry outside = EntryAt(0);
    // Four bytes before the end, so the 12-byte entry is cut off. MemoryFile answers such a read
    // with a short count and status 0, so the rewrite must not rely on the status alone.
    outside.filePosition = static_cast<uint32_t>(file.bytes.size()) - 4;
    EXPECT_NE(TiffRewriteValues(file.IO(), kTiffLittleEndian, outside, 1, 3, &value), 0);
    // Covers all the calls above: neither the skipped rewrite nor the refused ones touched the
    // file.
    EXPECT_TRUE(file.writes.empty());
}

TEST(TiffFields, RewriteOfMoreThan65535BytesIsRefused) {
    // A file whose entry claims 40000 SHORTs (80000 bytes) at offset 64.
    MemoryFile file;
    file.bytes.assign(64, 0);
    file.bytes[0] = file.bytes[1] = 'I';
    // The entry is laid out by hand from byte 10: tag, type at 12, count at 14 and value offset at
    // 18. The offset is the file's end, so a write there extends the file.
    StoreLE16(&file.bytes[10], 273);
    StoreLE16(&file.bytes[12], 3);
    StoreLE32(&file.bytes[14], 40000);
    StoreLE32(&file.bytes[18], 64);
    std::vector<uint16_t> values(40000, 7);
    // The count agrees with the entry, so the size is what is refused. In 16 bits, 80000 would
    // wrap to 14464, and a partial write would pass for a whole one.
    EXPECT_EQ(TiffRewriteValues(file.IO(), kTiffLittleEndian, EntryAt(0), 40000, 3, values.data()), kRasterBadValue);
    EXPECT_TRUE(file.writes.empty());
    // 30000 SHORTs fit the 16-bit byte count and are written whole.
    StoreLE32(&file.bytes[14], 30000);
    EXPECT_EQ(TiffRewriteValues(file.IO(), kTiffLittleEndian, EntryAt(0), 30000, 3, values.data()), 0);
    ASSERT_EQ(file.writes.size(), 1u);
    EXPECT_EQ(file.writes[0].offset, 64u);
    EXPECT_EQ(file.writes[0].data.size(), 60000u);
}

// Rewriting depends on filePosition, so this checks that the reader fills it in, for both byte
// orders.
TEST(TiffFields, TheReaderRecordsWhereEachEntryStands) {
    for (bool big : {false, true}) {
        const std::vector<uint8_t> bytes = test::MakeTiff(
            {{256, 3, {30}}, {257, 3, {20}}, {258, 3, {8}}, {262, 3, {1}}, {273, 3, {200}}, {278, 3, {20}},
             {279, 4, {600}}, {282, 5, {150, 1}}, {283, 5, {150, 1}}, {296, 3, {2}}},
            big);
        RasterFileContext context;
        RasterFileContextInit(&context);
        // The source only points at the bytes, which therefore have to stay alive while the header
        // is read.
        MemoryIOSource source{bytes.data(), bytes.size()};
        ASSERT_EQ(TiffReadHeader(MemoryIO(&source), &context), 0);
        EXPECT_EQ(context.entries[slot::kImageWidth].filePosition, 10u);
        // YResolution is the ninth entry, index 8, so it stands at 10 + 96 = 106. The position is
        // that of the entry, not of the RATIONAL it refers to.
        EXPECT_EQ(context.entries[slot::kYResolution].filePosition, 10u + 12 * 8);
        RasterFileContextRelease(&context);
    }
}

}  // namespace
}  // namespace iw
