/*
 * Exercises the stream filters by stacking them on an in-memory source and checking both sides:
 * what the caller gets back, and which bytes, transfers, opens, flushes and closes reach the
 * source. A test builds its source, puts a filter on it through a helper, makes calls on the
 * filter and then looks into the source's public records. Errors are compared as codes taken from
 * the raising call. The plain filters work as soon as they have a source, while the buffered one
 * also needs a mode or an Open, and the multi-block one its block table. The two buffering filters
 * are further driven by seeded random operations next to a byte vector that serves as the model.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "Core/Object/BufferedFilter.h"
#include "Core/Object/Filter.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/MultiBufferedFilter.h"
#include "Core/Object/Runtime.h"
#include "StreamTestSupport.h"

namespace iw {
namespace {

using testing::CodeOf;
using testing::MemoryTestStream;
using testing::Pattern;
using Transfers = std::vector<MemoryTestStream::Transfer>;

class FilterTest : public testing::FreshRuntimeTest {};

// Puts a new T on top of `source` without opening anything. The filter holds its own reference to
// the source, so the caller's pointer may be released first. A BufferedFilter made this way still
// raises kStreamNotOpen until SetMode or Open is called on it.
template <class T>
OPtr<T> Over(MStream* source) {
    OPtr<T> filter = NewObject<T>();
    filter->SetSource(source);
    return filter;
}

// --- Filter base

TEST_F(FilterTest, EveryFilterClassIsCreatableByIdAndName) {
    const struct {
        int32_t id;
        const char* name;
    } classes[] = {
        {classid::kFilter, "Filter"},
        {classid::kBufferedFilter, "BufferedFilter"},
        {classid::kMultiBufferedFilter, "MultiBufferedFilter"},
        {classid::kByteSwapFilter, "ByteSwapFilter"},
        {classid::kNonByteSwapFilter, "NonByteSwapFilter"},
        {classid::kStripFilter, "StripFilter"},
        {classid::kFlateDecode, "FlateDecode"},
        {classid::kFlateEncode, "FlateEncode"},
    };
    // Checks the registration in both directions: the name must lead to the id, and an object made
    // from the id must report that same name. A filter class added to the runtime needs its own
    // row above to be covered.
    for (const auto& c : classes) {
        EXPECT_EQ(FindClassIdByName(c.name), c.id) << c.name;
        OPtr<Object> obj = NewObjectByClassId(c.id);
        EXPECT_TRUE(obj->IsKindOf(classid::kFilter)) << c.name;
        EXPECT_STREQ(obj->GetClassName(), c.name);
    }
}

TEST_F(FilterTest, ForwardsToTheSourceAndNeedsOne) {
    OPtr<MemoryTestStream> file = new MemoryTestStream(Pattern(10));
    OPtr<Filter> filter = Over<Filter>(file.get());
    filter->Open(kStreamRead);
    EXPECT_EQ(file->opens, 1);
    EXPECT_EQ(filter->GetSize(), 10);
    int32_t value = 0;
    filter->ReadLongs(1, &value);
    // One long is four bytes, and the read moves the source's own position, since the plain filter
    // keeps no buffer in between.
    EXPECT_EQ(file->GetPosition(), 4);
    filter->Flush();
    filter->Close();
    EXPECT_EQ(file->flushes, 1);
    EXPECT_EQ(file->closes, 1);

    // Dropping the source is allowed in itself; it is the next forwarded call that raises kMemory,
    // for queries and writes alike.
    filter->SetSource(nullptr);
    EXPECT_EQ(CodeOf([&] { filter->GetSize(); }), err::kMemory);
    EXPECT_EQ(CodeOf([&] { filter->WriteCString("x"); }), err::kMemory);
}

TEST_F(FilterTest, SetSourceRetainsAndCopiesShareSourceAndContext) {
    OPtr<MemoryTestStream> file = new MemoryTestStream();
    OPtr<Filter> filter = Over<Filter>(file.get());
    // One reference is the test's and one the filter's. The clone below adds a third, because it
    // shares the stream and does not duplicate it, and releasing both filters must bring the count
    // back to 1.
    EXPECT_EQ(file->GetRefCount(), 2);
    filter->SetContext(77);
    OPtr<Object> copy = filter->Clone();
    auto* copied = static_cast<Filter*>(copy.get());
    EXPECT_EQ(copied->GetSource(), file.get());
    EXPECT_EQ(copied->GetContext(), 77);
    EXPECT_EQ(file->GetRefCount(), 3);
    copy.reset();
    filter.reset();
    EXPECT_EQ(file->GetRefCount(), 1);
}

TEST_F(FilterTest, UnchainDropsOneFilter) {
    OPtr<MemoryTestStream> file = new MemoryTestStream();
    OPtr<Filter> inner = Over<Filter>(file.get());
    OPtr<Filter> outer = Over<Filter>(inner.get());
    // The chain goes from outer -> inner -> file to outer -> file. The outer filter takes over the
    // inner one's source and gives up its reference to the inner filter, which leaves the test's
    // pointer as the sole owner.
    outer->Unchain();
    EXPECT_EQ(outer->GetSource(), file.get());
    EXPECT_EQ(inner->GetRefCount(), 1);
    // The source is now a plain stream, not a filter, so there is nothing left to unchain. The
    // call raises and must leave the source in place.
    EXPECT_EQ(CodeOf([&] { outer->Unchain(); }), err::kAssertion);
    EXPECT_EQ(outer->GetSource(), file.get());
}

// --- Byte-order filters

TEST_F(FilterTest, NonByteSwapWritesBigEndianAndLeavesTheCallersArray) {
    OPtr<MemoryTestStream> file = new MemoryTestStream();
    OPtr<NonByteSwapFilter> be = Over<NonByteSwapFilter>(file.get());
    const int16_t shorts[] = {0x1234};
    be->WriteShorts(1, shorts);
    EXPECT_EQ(file->bytes, (std::vector<uint8_t>{0x12, 0x34}));
    // The caller's array is const, yet its bytes go out in the opposite order on a little-endian
    // host, so the value has to be intact once the call returns.
    EXPECT_EQ(shorts[0], 0x1234);

    const int32_t longs[] = {0x01020304};
    const double doubles[] = {1.0};
    be->WriteLong(1, longs);
    be->WriteDoubles(1, doubles);
    // Skips the two bytes of the short written above. The double 1.0 has the bit pattern
    // 0x3FF0000000000000, hence 3F F0 and six zeros after the four bytes of the long.
    EXPECT_EQ(std::vector<uint8_t>(file->bytes.begin() + 2, file->bytes.end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(longs[0], 0x01020304);
}

TEST_F(FilterTest, NonByteSwapReadsBigEndian) {
    // Fourteen bytes for three items: 00 00 01 00 is 256, FF FE is -2 as a signed short, and the
    // last eight are the double nearest to pi. They are used up exactly, so the further ReadShorts
    // raises kReadPastEnd.
    OPtr<MemoryTestStream> file = new MemoryTestStream({0, 0, 1, 0, 0xFF, 0xFE, 0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18});
    OPtr<NonByteSwapFilter> be = Over<NonByteSwapFilter>(file.get());
    int32_t value = 0;
    int16_t small = 0;
    double pi = 0;
    be->ReadLongs(1, &value);
    be->ReadShort(1, &small);
    be->ReadDoubles(1, &pi);
    EXPECT_EQ(value, 256);
    EXPECT_EQ(small, -2);
    EXPECT_EQ(pi, 3.141592653589793);
    EXPECT_EQ(CodeOf([&] { be->ReadShorts(1, &small); }), err::kReadPastEnd);
}

TEST_F(FilterTest, NonByteSwapLeavesTheArrayWhenTheWriteFails) {
    OPtr<MemoryTestStream> file = new MemoryTestStream();
    // Makes the source refuse the very first byte, so the error leaves the filter in the middle of
    // a write. The first and last items are compared afterwards because an array left in swapped
    // order would show there: 1 would read as 0x01000000.
    file->failWritesBeyond = 0;
    OPtr<NonByteSwapFilter> be = Over<NonByteSwapFilter>(file.get());
    const int32_t longs[] = {1, 2, 3};
    EXPECT_EQ(CodeOf([&] { be->WriteInt32s(3, longs); }), err::kWriteFailed);
    EXPECT_EQ(longs[0], 1);
    EXPECT_EQ(longs[2], 3);
}

TEST_F(FilterTest, NonByteSwapWritesLargeArraysWhole) {
    OPtr<MemoryTestStream> file = new MemoryTestStream();
    OPtr<NonByteSwapFilter> be = Over<NonByteSwapFilter>(file.get());
    // 5000 items make 20,000 bytes, enough to show a conversion that handles just the first part
    // of a large array.
    std::vector<int32_t> items(5000);
    // The arithmetic is unsigned, so it may wrap, and the cast keeps the low 32 bits. Item 1
    // becomes 0x9E3779B1, a negative number, so the four bytes of an item differ and a wrong order
    // is noticed.
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = static_cast<int32_t>(i * 2654435761u);
    be->WriteFixeds(static_cast<int32_t>(items.size()), items.data());
    ASSERT_EQ(file->bytes.size(), items.size() * 4);
    for (size_t i = 0; i < items.size(); ++i) {
        const uint8_t* b = &file->bytes[i * 4];
        // Each shifted byte is widened to uint32_t first; as a plain int, a top byte of 0x80 or
        // more would be shifted into the sign bit.
        const uint32_t v = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
        ASSERT_EQ(v, static_cast<uint32_t>(items[i])) << i;
    }
    // The writes left the source's position at 20,000, and the filter reads from wherever the
    // source stands.
    file->Seek(0);
    std::vector<int32_t> back(items.size());
    be->ReadFixeds(static_cast<int32_t>(back.size()), back.data());
    EXPECT_EQ(back, items);
}

// The typed operations of a transforming filter bypass it; a byte-order
// filter on top makes them pass through it.
TEST_F(FilterTest, ByteSwapFilterRoutesTypedItemsThroughTheFilterBelow) {
    OPtr<MemoryTestStream> file = new MemoryTestStream();
    OPtr<StripFilter> strip = Over<StripFilter>(file.get());
    const int32_t item[] = {0x00000304};  // 04 03 00 00 in host order
    strip->WriteLongs(1, item);
    EXPECT_EQ(file->bytes, (std::vector<uint8_t>{0x04, 0x03, 0, 0}));  // bypassed

    // The stream writes at its position and not at the end of `bytes`, so both have to be reset
    // before the second half.
    file->bytes.clear();
    file->position = 0;
    OPtr<ByteSwapFilter> typed = Over<ByteSwapFilter>(strip.get());
    // The item now reaches the strip filter as the bytes 04 03 00 00. The first two are escaped to
    // 1C 24 and 1C 23, the zeros pass unchanged, and four bytes become six.
    typed->WriteLong(1, item);
    EXPECT_EQ(file->bytes, (std::vector<uint8_t>{0x1C, 0x24, 0x1C, 0x23, 0, 0}));
}

// --- StripFilter

TEST_F(FilterTest, StripFilterEscapesPrinterControlBytes) {
    OPtr<MemoryTestStream> file = new MemoryTestStream();
    OPtr<StripFilter> strip = NewStripFilter(file.get());
    const uint8_t in[] = {0x41, 0x04, 0x1C, 0x42};
    int32_t count = 4;
    strip->Write(&count, in);
    // The count reports the input bytes consumed, not the six bytes produced. An escaped byte
    // becomes 0x1C followed by the byte plus 0x20, so 0x04 gives 1C 24, and the escape byte itself
    // gives 1C 3C.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(file->bytes, (std::vector<uint8_t>{0x41, 0x1C, 0x24, 0x1C, 0x3C, 0x42}));

    // The remaining escaped values, with 0x05 as a neighbouring control byte that must pass
    // through unescaped.
    const uint8_t all[] = {0x03, 0x11, 0x13, 0x14, 0x05};
    file->bytes.clear();
    file->position = 0;
    count = 5;
    strip->Write(&count, all);
    EXPECT_EQ(file->bytes, (std::vector<uint8_t>{0x1C, 0x23, 0x1C, 0x31, 0x1C, 0x33, 0x1C, 0x34, 0x05}));
}

TEST_F(FilterTest, StripFilterCountOnlyWritesNothing) {
    OPtr<MemoryTestStream> file = new MemoryTestStream();
    OPtr<StripFilter> strip = NewStripFilter(file.get());
    strip->countOnly = true;
    const uint8_t in[] = {0x41, 0x04, 0x1C, 0x42};
    int32_t count = 4;
    strip->Write(&count, in);
    EXPECT_TRUE(file->writes.empty());
    // Counts the bytes as they would be written: 1 for 0x41, 2 for 0x04, 2 for 0x1C and 1 for
    // 0x42. A clone takes over both the running count and the mode.
    EXPECT_EQ(strip->byteCount, 6);
    OPtr<Object> copy = strip->Clone();
    EXPECT_EQ(static_cast<StripFilter*>(copy.get())->byteCount, 6);
    EXPECT_TRUE(static_cast<StripFilter*>(copy.get())->countOnly);
}

TEST_F(FilterTest, StripFilterPassesOnInPiecesOfAbout32000) {
    OPtr<MemoryTestStream> file = new MemoryTestStream();
    OPtr<StripFilter> strip = NewStripFilter(file.get());
    std::vector<uint8_t> in(31999, 'a');
    in.push_back(0x04);  // the escape pair takes the piece to 32,001
    in.resize(40000, 'b');
    int32_t count = static_cast<int32_t>(in.size());
    strip->Write(&count, in.data());
    // At 31,999 bytes the piece is not yet passed on, and the pair that follows goes in whole, so
    // a piece can exceed 32,000 but an escape pair is not split. The other 8,000 bytes form the
    // second transfer.
    EXPECT_EQ(file->writes, (Transfers{{0, 32001}, {32001, 8000}}));
    // An empty write still reaches the source as a transfer of zero bytes, at 40,001 after the
    // growth by one escape. The null buffer is acceptable because nothing is read from it.
    int32_t none = 0;
    strip->Write(&none, nullptr);
    EXPECT_EQ(file->writes.back(), (MemoryTestStream::Transfer{40001, 0}));
}

// Two filters written alternately each keep their own bytes.
class NestingStream : public MemoryTestStream {
public:
    // Filter to write through in the middle of this stream's next non-empty Write. It is borrowed,
    // so the test must keep it alive, and it is cleared on first use.
    StripFilter* other = nullptr;
    void Write(int32_t* count, const void* buffer) override {
        if (other && *count > 0) {
            const uint8_t inner[] = {0x11, 'z'};
            int32_t n = 2;
            // Cleared before the nested call, so the interruption happens once even if that call
            // were to lead back here.
            StripFilter* o = std::exchange(other, nullptr);
            o->Write(&n, inner);
        }
        // `buffer` belongs to the outer filter and is read after the inner filter has done its
        // work. If the two shared one buffer, the inner bytes would have overwritten these.
        MemoryTestStream::Write(count, buffer);
    }
};

TEST_F(FilterTest, StripFiltersHaveTheirOwnBuffers) {
    OPtr<NestingStream> a = new NestingStream();
    OPtr<MemoryTestStream> b = new MemoryTestStream();
    OPtr<StripFilter> outer = NewStripFilter(a.get());
    OPtr<StripFilter> inner = NewStripFilter(b.get());
    a->other = inner.get();
    const uint8_t in[] = {'x', 0x13, 'y'};
    int32_t count = 3;
    outer->Write(&count, in);
    // A hex escape in a string literal takes in every hex digit that follows. The letters y and z
    // end it; a letter from a to f in their place would change the byte.
    EXPECT_EQ(a->Text(), "x\x1C\x33y");
    EXPECT_EQ(b->Text(), "\x1C\x31z");
}

// --- BufferedFilter

class BufferedFilterTest : public FilterTest {
protected:
    // SetMode comes last because it raises kMemory on a filter without a source. It makes the
    // filter usable without a call to Open.
    OPtr<BufferedFilter> Buffered(MemoryTestStream* source, int16_t mode, int32_t size = kDefaultFilterBufferSize) {
        OPtr<BufferedFilter> f = NewObject<BufferedFilter>();
        f->SetBufferSize(size);
        f->SetSource(source);
        f->SetMode(mode);
        return f;
    }
};

TEST_F(BufferedFilterTest, ReadsWholeBuffersAlignedInTheStream) {
    OPtr<MemoryTestStream> file = new MemoryTestStream(Pattern(40000));
    OPtr<BufferedFilter> f = Buffered(file.get(), kStreamRead);
    std::vector<uint8_t> out(20000);
    int32_t count = 20000;
    EXPECT_FALSE(f->Read(&count, out.data()));
    EXPECT_EQ(count, 20000);
    EXPECT_EQ(out, std::vector<uint8_t>(file->bytes.begin(), file->bytes.begin() + 20000));
    // The source sees two full buffers of 16,384 bytes although the caller asked for 20,000; the
    // last 3,616 bytes come out of the second one.
    EXPECT_EQ(file->reads, (Transfers{{0, 16384}, {16384, 16384}}));

    EXPECT_FALSE(f->Seek(39000));
    // In read mode the buffer starts at a multiple of its size: 39,000 falls in the third buffer,
    // which starts at 32,768, and the cursor is the remaining 6,232. The two add up to the
    // position.
    EXPECT_EQ(f->GetBufferPos(), 32768);
    EXPECT_EQ(f->GetCursor(), 6232);
    EXPECT_EQ(f->GetPosition(), 39000);

    // Just 1,000 bytes are left after 39,000. They must be delivered before the error is raised,
    // and the 0xEE filling shows that nothing was stored beyond them.
    std::vector<uint8_t> tail(2000, 0xEE);
    count = 2000;
    EXPECT_EQ(CodeOf([&] { f->Read(&count, tail.data()); }), err::kReadPastEnd);
    EXPECT_EQ(std::vector<uint8_t>(tail.begin(), tail.begin() + 1000),
              std::vector<uint8_t>(file->bytes.begin() + 39000, file->bytes.end()));
    EXPECT_EQ(tail[1000], 0xEE);
}

TEST_F(BufferedFilterTest, SeekBoundsAndTheEnd) {
    OPtr<MemoryTestStream> file = new MemoryTestStream(Pattern(40000));
    OPtr<BufferedFilter> f = Buffered(file.get(), kStreamRead);
    // The end itself is a valid target, and the true result tells that the stream is there. The
    // two refused seeks must not move the position.
    EXPECT_TRUE(f->Seek(40000));
    EXPECT_EQ(CodeOf([&] { f->Seek(40001); }), err::kSeekPastEnd);
    EXPECT_EQ(CodeOf([&] { f->Seek(-1); }), err::kSeekPastEnd);
    EXPECT_EQ(f->GetPosition(), 40000);
}

TEST_F(BufferedFilterTest, WritesWholeBuffersAndStartsUnalignedInWriteMode) {
    OPtr<MemoryTestStream> file = new MemoryTestStream();
    OPtr<BufferedFilter> f = Buffered(file.get(), kStreamWrite);
    const std::vector<uint8_t> data = Pattern(20000, 3);
    int32_t count = 20000;
    f->Write(&count, data.data());
    EXPECT_EQ(count, 20000);
    EXPECT_EQ(file->writes, (Transfers{{0, 16384}}));
    // 20,000 less the one full buffer already passed on. These bytes stay pending until a seek, a
    // flush or a full buffer sends them out.
    EXPECT_EQ(f->GetValid(), 3616);

    // Seeking writes the pending bytes first, since the buffer is about to stand for another
    // place. In write mode it then starts exactly at 1,000 with the cursor at 0, not at an aligned
    // offset as in read mode.
    f->Seek(1000);
    EXPECT_EQ(file->writes, (Transfers{{0, 16384}, {16384, 3616}}));
    EXPECT_EQ(f->GetBufferPos(), 1000);
    EXPECT_EQ(f->GetCursor(), 0);
    EXPECT_EQ(file->bytes, data);
    EXPECT_EQ(CodeOf([&] { f->Seek(20001); }), err::kSeekPastEnd);

    const uint8_t patch[] = {'P', 'Q'};
    count = 2;
    f->Write(&count, patch);
    f->Flush();
    // The flush sends the two changed bytes alone. Anything more would overwrite neighbours that
    // were not loaded in this mode, which the check of byte 999 guards.
    EXPECT_EQ(file->writes.back(), (MemoryTestStream::Transfer{1000, 2}));
    EXPECT_EQ(file->bytes[1000], 'P');
    EXPECT_EQ(file->bytes[999], data[999]);
    EXPECT_EQ(f->GetPosition(), 1002);
}

TEST_F(BufferedFilterTest, UseBeforeOpeningRaises200) {
    OPtr<MemoryTestStream> file = new MemoryTestStream(Pattern(100));
    OPtr<BufferedFilter> f = Over<BufferedFilter>(file.get());
    char byte;
    int32_t one = 1;
    const struct {
        const char* label;
        std::function<void()> call;
    } calls[] = {
        {"Read", [&] { f->Read(&one, &byte); }},
        {"Write", [&] { f->Write(&one, &byte); }},
        {"Seek", [&] { f->Seek(0); }},
        {"Flush", [&] { f->Flush(); }},
        {"Close", [&] { f->Close(); }},
        {"GetPosition", [&] { f->GetPosition(); }},
        {"GetSize", [&] { f->GetSize(); }},
    };
    for (const auto& c : calls)
        EXPECT_EQ(CodeOf(c.call), err::kStreamNotOpen) << c.label;

    // SetMode alone makes the filter usable, and Close returns it to the unopened state. The
    // single close seen by the source also shows that the refused Close in the table was not
    // forwarded.
    f->SetMode(kStreamRead);
    f->Close();
    EXPECT_EQ(CodeOf([&] { f->Read(&one, &byte); }), err::kStreamNotOpen);
    EXPECT_EQ(file->closes, 1);

    OPtr<BufferedFilter> orphan = NewObject<BufferedFilter>();
    EXPECT_EQ(CodeOf([&] { orphan->SetMode(kStreamRead); }), err::kMemory);
}

TEST_F(BufferedFilterTest, OpenStartsAnEmptyStream) {
    OPtr<MemoryTestStream> file = new MemoryTestStream();
    OPtr<BufferedFilter> f = Over<BufferedFilter>(file.get());
    f->Open(kStreamWrite);
    EXPECT_EQ(file->opens, 1);
    EXPECT_EQ(f->GetSize(), 0);
    // These five bytes reach the source at once while the filter's own position stays at 0. The
    // buffered 300 bytes, written out by Seek(10), therefore replace them, and the expected result
    // holds no "hello".
    f->WriteBytes(5, "hello");  // forwarded: goes straight to the source
    const std::vector<uint8_t> data = Pattern(300, 9);
    int32_t count = 300;
    f->Write(&count, data.data());
    f->Seek(10);
    count = 3;
    f->Write(&count, "abc");
    f->Close();
    EXPECT_EQ(file->closes, 1);
    std::vector<uint8_t> expected = data;
    std::memcpy(expected.data() + 10, "abc", 3);
    EXPECT_EQ(file->bytes, expected);
}

TEST_F(BufferedFilterTest, ReadAfterWriteInReadWriteModeKeepsTheWrite) {
    OPtr<MemoryTestStream> file = new MemoryTestStream(Pattern(3000));
    OPtr<BufferedFilter> f = Buffered(file.get(), kStreamReadWrite, 1024);
    f->Seek(1000);
    int32_t count = 4;
    f->Write(&count, "WXYZ");  // modifies the buffer at 1000..1003
    std::vector<uint8_t> out(100);
    count = 100;
    // The buffer covers 0 to 1,023, so 20 bytes come from it and 80 from the next one. The
    // modified buffer has to be written out before it is refilled, or WXYZ would be lost; no Flush
    // is called here to help.
    f->Read(&count, out.data());  // runs past the buffer's end at 1024
    EXPECT_EQ(file->bytes[1000], 'W');
    EXPECT_EQ(file->bytes[1003], 'Z');
    EXPECT_EQ(out[0], Pattern(3000)[1004]);
    EXPECT_EQ(f->GetPosition(), 1104);
    f->Seek(998);
    char back[6];
    count = 6;
    f->Read(&count, back);
    EXPECT_EQ(std::string(back + 2, 4), "WXYZ");
}

TEST_F(BufferedFilterTest, WriteAfterReadingToTheBufferEnd) {
    OPtr<MemoryTestStream> file = new MemoryTestStream(Pattern(100));
    OPtr<BufferedFilter> f = Buffered(file.get(), kStreamReadWrite, 16);
    char out[16];
    int32_t count = 16;
    // The next write belongs at offset 16, outside the loaded buffer, so the filter has to move on
    // before it stores anything. Byte 20 is checked because the flush must not touch what follows
    // the four new bytes.
    f->Read(&count, out);  // the cursor stands at the buffer's end
    count = 4;
    f->Write(&count, "abcd");
    f->Flush();
    EXPECT_EQ(std::string(file->bytes.begin() + 16, file->bytes.begin() + 20), "abcd");
    EXPECT_EQ(file->bytes[20], Pattern(100)[20]);
    EXPECT_EQ(f->GetPosition(), 20);
}

TEST_F(BufferedFilterTest, SetBufferSizeFlushesPendingBytes) {
    OPtr<MemoryTestStream> file = new MemoryTestStream();
    OPtr<BufferedFilter> f = Buffered(file.get(), kStreamWrite);
    int32_t count = 700;
    const std::vector<uint8_t> data = Pattern(700);
    f->Write(&count, data.data());
    // The 700 bytes fit in the default buffer, so none has reached the source yet. Replacing the
    // buffer must send them out first and keep the position at 700; the 600 bytes after it then
    // bring the total to 1,300.
    f->SetBufferSize(256);
    EXPECT_EQ(file->bytes, data);
    EXPECT_EQ(f->GetBufferSize(), 256);
    EXPECT_EQ(f->GetPosition(), 700);
    count = 600;
    f->Write(&count, data.data());
    f->Flush();
    EXPECT_EQ(file->bytes.size(), 1300u);
}

TEST_F(BufferedFilterTest, AFailedSourceWritePassesThrough) {
    OPtr<MemoryTestStream> file = new MemoryTestStream();
    file->failWritesBeyond = 100;
    OPtr<BufferedFilter> f = Buffered(file.get(), kStreamWrite, 64);
    const std::vector<uint8_t> data = Pattern(200);
    int32_t count = 200;
    // With a 64-byte buffer the first transfer ends at 64, within the limit of 100, and the second
    // would end at 128. The error therefore comes out of Write itself, without waiting for a
    // flush.
    EXPECT_EQ(CodeOf([&] { f->Write(&count, data.data()); }), err::kWriteFailed);
}

TEST_F(BufferedFilterTest, CopiesStartClosedWithTheDefaultBuffer) {
    OPtr<MemoryTestStream> file = new MemoryTestStream(Pattern(10));
    OPtr<BufferedFilter> f = Buffered(file.get(), kStreamRead, 1024);
    OPtr<Object> copy = f->Clone();
    auto* c = static_cast<BufferedFilter*>(copy.get());
    // A clone shares the source but takes neither the 1,024-byte buffer size nor the mode, so it
    // needs its own SetMode or Open before use.
    EXPECT_EQ(c->GetBufferSize(), kDefaultFilterBufferSize);
    EXPECT_EQ(c->GetSource(), file.get());
    char byte;
    int32_t one = 1;
    EXPECT_EQ(CodeOf([&] { c->Read(&one, &byte); }), err::kStreamNotOpen);
}

// Seeded runs of reads of single values and of longer runs, writes and seeks
// in read-write mode, checked against a plain byte vector: the bytes read,
// the position, the source's bytes after the flush, and the error at the end.
TEST_F(BufferedFilterTest, SeededReadsWritesAndSeeksAgreeWithPlainBytes) {
    // Repeated entries make short reads more likely, while 3,000 spans several buffers at the two
    // smaller sizes. Zero is included as a read that must change nothing.
    const int32_t readSizes[] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 7, 8, 8, 9, 16, 100, 3000};
    for (int32_t bufferSize : {16, 1024, kDefaultFilterBufferSize}) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            // The engine's sequence is fixed by the C++ standard, and plain remainders are used
            // instead of library distributions, whose results may differ between implementations.
            // A failing seed and step can thus be repeated anywhere.
            std::mt19937 random(seed * 7919 + static_cast<uint32_t>(bufferSize));
            std::vector<uint8_t> model = Pattern(5000, static_cast<uint8_t>(seed));
            OPtr<MemoryTestStream> file = new MemoryTestStream(model);
            OPtr<BufferedFilter> f = Buffered(file.get(), kStreamReadWrite, bufferSize);
            int32_t position = 0;
            const auto size = [&] { return static_cast<int32_t>(model.size()); };
            for (int step = 0; step < 3000; ++step) {
                const uint32_t op = random() % 10;
                if (op < 7) {
                    // Cut to what is left, because this filter raises on a read past the end. At
                    // the end of the data this becomes a read of zero bytes.
                    const int32_t n = std::min(readSizes[random() % std::size(readSizes)], size() - position);
                    // The extra byte is a guard: it must still be 0xA5 after the read, which
                    // catches a copy that runs one byte too far.
                    std::vector<uint8_t> out(static_cast<size_t>(n) + 1, 0xA5);
                    int32_t count = n;
                    EXPECT_FALSE(f->Read(&count, out.data()));
                    ASSERT_EQ(count, n);
                    ASSERT_TRUE(std::equal(out.begin(), out.begin() + n, model.begin() + position))
                        << "buffer " << bufferSize << " seed " << seed << " step " << step;
                    ASSERT_EQ(out[static_cast<size_t>(n)], 0xA5);
                    position += n;
                } else if (op < 9) {
                    const int32_t n = static_cast<int32_t>(random() % 40) + 1;
                    std::vector<uint8_t> in(static_cast<size_t>(n));
                    for (uint8_t& b : in)
                        b = static_cast<uint8_t>(random());
                    int32_t count = n;
                    f->Write(&count, in.data());
                    // A write across the end extends the stream, so the model grows before the
                    // copy; a write inside it leaves the size alone.
                    if (position + n > size())
                        model.resize(static_cast<size_t>(position + n));
                    std::copy(in.begin(), in.end(), model.begin() + position);
                    position += n;
                } else {
                    // The added 1 lets the draw hit the end itself, which is a legal seek target
                    // and the place where writes append.
                    position = static_cast<int32_t>(random() % (model.size() + 1));
                    f->Seek(position);
                }
                ASSERT_EQ(f->GetPosition(), position) << "step " << step;
            }
            f->Seek(size());
            char past = 0;
            int32_t one = 1;
            EXPECT_EQ(CodeOf([&] { f->Read(&one, &past); }), err::kReadPastEnd);
            // Comes after the failed read on purpose: the error must not cost any bytes still
            // waiting in the buffer.
            f->Flush();
            EXPECT_EQ(file->bytes, model) << "buffer " << bufferSize << " seed " << seed;
        }
    }
}

// --- MultiBufferedFilter: checked against a plain byte vector

TEST_F(FilterTest, MultiBufferedFilterNeedsItsBlockTable) {
    OPtr<MemoryTestStream> file = new MemoryTestStream(Pattern(10));
    OPtr<MultiBufferedFilter> f = Over<MultiBufferedFilter>(file.get());
    char byte;
    int32_t one = 1;
    EXPECT_EQ(CodeOf([&] { f->Read(&one, &byte); }), err::kMemory);
    EXPECT_EQ(CodeOf([&] { f->Seek(0); }), err::kMemory);
    // A table without blocks, blocks without bytes and a total that is too large are all refused
    // with the same code as a missing table.
    EXPECT_EQ(CodeOf([&] { f->SetBlocks(0, 64); }), err::kMemory);
    EXPECT_EQ(CodeOf([&] { f->SetBlocks(4, 0); }), err::kMemory);
    EXPECT_EQ(CodeOf([&] { f->SetBlocks(kMaxFilterBlocks, 1 << 20); }), err::kMemory);
    // Two blocks of four bytes cover less than the ten-byte stream, yet the size and the seek
    // limit must be those of the stream.
    f->SetBlocks(2, 4);
    EXPECT_EQ(f->GetSize(), 10);
    EXPECT_EQ(CodeOf([&] { f->Seek(11); }), err::kSeekPastEnd);
    EXPECT_TRUE(f->Seek(10));
}

TEST_F(FilterTest, MultiBufferedFilterReadsAndWritesLikeThePlainBytes) {
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        // Small blocks of 1 to 64 bytes, and at most five of them, force frequent reuse while
        // pending changes exist. The model starts with 0 to 299 bytes, so an empty stream can
        // occur too.
        const int32_t capacity = 1 + static_cast<int32_t>(random() % 64);
        const int32_t blocks = 1 + static_cast<int32_t>(random() % 5);
        std::vector<uint8_t> model = Pattern(random() % 300, round);
        OPtr<MemoryTestStream> file = new MemoryTestStream(model);
        OPtr<MultiBufferedFilter> f = Over<MultiBufferedFilter>(file.get());
        f->SetBlocks(blocks, capacity);
        int32_t position = 0;
        for (int step = 0; step < 200; ++step) {
            const int32_t size = static_cast<int32_t>(model.size());
            switch (random() % 4) {
            case 0: {
                position = static_cast<int32_t>(random() % (size + 1));
                EXPECT_EQ(f->Seek(position), position >= size);
                break;
            }
            case 1: {
                const int32_t wanted = static_cast<int32_t>(random() % 150);
                std::vector<uint8_t> out(static_cast<size_t>(wanted));
                int32_t count = wanted;
                const bool ended = f->Read(&count, out.data());
                // Unlike BufferedFilter, this filter answers a read past the end with a short
                // count and true. With 100 bytes and the position at 90, asking for 20 gives 10
                // and true, while asking for exactly 10 gives 10 and false.
                const int32_t expected = std::min(wanted, size - position);
                ASSERT_EQ(count, expected) << "round " << round << " step " << step;
                EXPECT_EQ(ended, expected < wanted);
                ASSERT_TRUE(std::equal(out.begin(), out.begin() + count, model.begin() + position))
                    << "round " << round << " step " << step;
                position += count;
                break;
            }
            case 2: {
                const int32_t n = static_cast<int32_t>(random() % 150);
                const std::vector<uint8_t> data = Pattern(static_cast<size_t>(n), static_cast<uint32_t>(random()));
                int32_t count = n;
                f->Write(&count, data.data());
                ASSERT_EQ(count, n);
                if (position + n > size)
                    model.resize(static_cast<size_t>(position + n));
                std::copy(data.begin(), data.end(), model.begin() + position);
                position += n;
                break;
            }
            default:
                // About one step in 32 flushes, so changes pile up across blocks in between. After
                // a flush the source must match the model completely, not just in the block used
                // last.
                if (random() % 8 == 0) {
                    f->Flush();
                    ASSERT_EQ(file->bytes, model) << "round " << round << " step " << step;
                }
            }
            ASSERT_EQ(f->GetPosition(), position);
            // Checked after every step, so bytes appended in a block but not yet written to the
            // source must already count towards the size.
            ASSERT_EQ(f->GetSize(), static_cast<int32_t>(model.size()));
        }
        // Close has to write out whatever the last flush did not cover; no Flush precedes it here.
        f->Close();
        EXPECT_EQ(file->bytes, model) << "round " << round;
    }
}

}  // namespace
}  // namespace iw
