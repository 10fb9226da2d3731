/*
 * Exercises the copying, string and typed-item calls of MStream, mostly over MemoryTestStream,
 * which keeps its contents in a byte vector and logs the writes it receives. A test fills or
 * writes the stream, seeks back where needed, then checks the bytes, the position and what an
 * early end leaves in the caller's buffer. Calls that may raise go through CodeOf, which yields
 * the raised code, or 1 when nothing is raised.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "Core/Object/MStream.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Runtime.h"
#include "StreamTestSupport.h"

namespace iw {
namespace {

using testing::CodeOf;
using testing::MemoryTestStream;
using testing::Pattern;

class StreamTest : public testing::FreshRuntimeTest {};

TEST_F(StreamTest, PlainStreamByClassIdIsInert) {
    OPtr<Object> obj = NewObjectByClassId(classid::kMStream);
    ASSERT_TRUE(obj->IsKindOf(classid::kMStream));
    auto* stream = static_cast<MStream*>(obj.get());
    EXPECT_STREQ(stream->GetClassName(), "MStream");
    EXPECT_EQ(stream->GetSize(), 0);
    EXPECT_EQ(stream->GetPosition(), 0);
    EXPECT_TRUE(stream->AtEnd());
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_FALSE(stream->Seek(10));
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // The count goes in as the bytes wanted and comes out as the bytes read, so the plain stream
    // must turn 4 into 0.
    int32_t count = 4;
    EXPECT_FALSE(stream->Read(&count, buffer));
    EXPECT_EQ(count, 0);
    // Starts out non-null so that the null seen afterwards must have been stored by the call.
    Object* attached = stream;
    stream->AccessAttachment(&attached, true);
    EXPECT_EQ(attached, nullptr);
    OPtr<Object> copy = stream->Clone();
    EXPECT_TRUE(copy->IsClass(classid::kMStream));
}

TEST_F(StreamTest, CopyToPassesPiecesOf1024AndReportsAnEarlyEnd) {
    OPtr<MemoryTestStream> from = new MemoryTestStream(Pattern(2100));
    OPtr<MemoryTestStream> to = new MemoryTestStream();
    // Only 2100 of the 2500 bytes exist: two full pieces and a last one of 2100 - 2048 = 52. The
    // result is false, yet what was there has been delivered.
    EXPECT_FALSE(from->CopyTo(to.get(), 2500));
    EXPECT_EQ(to->writes, (std::vector<MemoryTestStream::Transfer>{{0, 1024}, {1024, 1024}, {2048, 52}}));
    EXPECT_EQ(to->bytes, Pattern(2100));
}

TEST_F(StreamTest, CopyToWithoutDestinationSkips) {
    OPtr<MemoryTestStream> from = new MemoryTestStream(Pattern(3000));
    EXPECT_TRUE(from->CopyTo(nullptr, 2000));
    EXPECT_EQ(from->GetPosition(), 2000);
    // Ends exactly at byte 3000 and still succeeds; only the request for one byte more reports the
    // early end.
    EXPECT_TRUE(from->CopyTo(nullptr, 1000));
    EXPECT_FALSE(from->CopyTo(nullptr, 1));
}

// A destination whose Write copies from another stream: each CopyTo has its
// own buffer, so the nested copy cannot change the bytes in flight.
class ReentrantDestination : public MemoryTestStream {
public:
    // Not owned, and may stay null, in which case this is a plain memory stream.
    MStream* other = nullptr;
    void Write(int32_t* count, const void* buffer) override {
        // Runs before the incoming bytes are stored: if both copies shared one buffer, the 0xEE
        // noise could replace them here.
        if (other)
            other->CopyTo(nullptr, 1024);
        MemoryTestStream::Write(count, buffer);
    }
};

TEST_F(StreamTest, CopyToSurvivesANestedCopy) {
    OPtr<MemoryTestStream> from = new MemoryTestStream(Pattern(2048, 1));
    // Copying 2048 bytes takes two writes, each skipping 1024 bytes here, so 4096 bytes outlast
    // the nested copies.
    OPtr<MemoryTestStream> noise = new MemoryTestStream(std::vector<uint8_t>(4096, 0xEE));
    OPtr<ReentrantDestination> to = new ReentrantDestination();
    to->other = noise.get();
    EXPECT_TRUE(from->CopyTo(to.get(), 2048));
    EXPECT_EQ(to->bytes, Pattern(2048, 1));
}

TEST_F(StreamTest, ReadCStringStopsAtTheLimitAndContinues) {
    const char text[] = "abcdefg";  // with its terminating 0
    OPtr<MemoryTestStream> s = new MemoryTestStream(std::vector<uint8_t>(text, text + sizeof text));
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The limit counts the terminator: five bytes are consumed but four stored, so the e is lost
    // and the next call starts at the f. That call reads f, g and the 0, which moves the position
    // from 5 to 8.
    s->ReadCString(5, buffer);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(s->GetPosition(), 5);  // after the e
    s->ReadCString(5, buffer);
    EXPECT_STREQ(buffer, "fg");
    EXPECT_EQ(s->GetPosition(), 8);
}

TEST_F(StreamTest, ReadCStringTerminatesAtTheEndOfTheStream) {
    OPtr<MemoryTestStream> s = new MemoryTestStream({'h', 'i'});
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    s->ReadCString(8, buffer);
    EXPECT_STREQ(buffer, "hi");
    std::memset(buffer, 'x', sizeof buffer);
    // Already at the end, the call still stores a terminator instead of leaving the x bytes.
    s->ReadCString(8, buffer);
    EXPECT_STREQ(buffer, "");
    std::memset(buffer, 'x', sizeof buffer);
    s->ReadCString(0, buffer);  // nothing to store: the buffer stays untouched
    EXPECT_EQ(buffer[0], 'x');
}

TEST_F(StreamTest, WStringsRoundTripAndAnEarlyEndRaisesWithTheTextTerminated) {
    OPtr<MemoryTestStream> s = new MemoryTestStream();
    const uint16_t text[] = {0x41, 0x3042, 0x42, 0};
    s->WriteWString(text);
    EXPECT_EQ(s->bytes.size(), 8u);
    s->Seek(0);
    uint16_t back[8] = {};
    s->ReadWString(8, back);
    EXPECT_EQ(std::vector<uint16_t>(back, back + 4), std::vector<uint16_t>(text, text + 4));

    s->Seek(0);
    uint16_t cut[3];
    s->ReadWString(3, cut);  // the limit: two units and a terminator
    EXPECT_EQ(cut[0], 0x41);
    EXPECT_EQ(cut[1], 0x3042);
    EXPECT_EQ(cut[2], 0);

    // One whole unit, 0x0041, and half of another. The half is dropped and a 0 takes its place,
    // which the initial 9s make visible.
    OPtr<MemoryTestStream> shortStream = new MemoryTestStream({0x41, 0x00, 0x42});
    uint16_t partial[4] = {9, 9, 9, 9};
    EXPECT_EQ(CodeOf([&] { shortStream->ReadWString(4, partial); }), err::kReadPastEnd);
    EXPECT_EQ(partial[0], 0x41);
    EXPECT_EQ(partial[1], 0);
}

TEST_F(StreamTest, TypedReadsRaiseAtTheEndKeepingWhatArrived) {
    std::vector<uint8_t> twelve = Pattern(12, 7);
    OPtr<MemoryTestStream> s = new MemoryTestStream(twelve);
    double items[2];
    std::memset(items, 0xAB, sizeof items);
    // Two doubles need 16 bytes and 12 exist: the first double and half of the second arrive, and
    // byte 12 onwards keeps the 0xAB fill.
    EXPECT_EQ(CodeOf([&] { s->ReadDoubles(2, items); }), err::kReadPastEnd);
    EXPECT_EQ(std::memcmp(items, twelve.data(), 12), 0);
    const auto* tail = reinterpret_cast<const uint8_t*>(items) + 12;
    EXPECT_EQ(tail[0], 0xAB);
}

TEST_F(StreamTest, TypedItemCountsAreGuarded) {
    OPtr<MemoryTestStream> s = new MemoryTestStream(Pattern(64));
    int32_t longs[4];
    struct Case {
        const char* label;
        std::function<void()> call;
        int32_t code;
    };
    // The large counts are picked so that the byte count does not fit: INT32_MAX / 4 doubles make
    // 4294967288 bytes, which would wrap to -8 in a signed 32-bit int. The null buffers rely on
    // the refusal coming before any byte is moved.
    const Case cases[] = {
        {"negative count", [&] { s->ReadLongs(-1, longs); }, err::kReadPastEnd},
        {"byte count beyond 32 bits", [&] { s->ReadDoubles(INT32_MAX / 4, nullptr); }, err::kReadPastEnd},
        {"shorts beyond 32 bits", [&] { s->ReadShorts(INT32_MAX, nullptr); }, err::kReadPastEnd},
        {"write beyond 32 bits", [&] { s->WriteInt32s(INT32_MAX / 2, longs); }, err::kWriteFailed},
        {"zero items read nothing", [&] { s->ReadLongs(0, nullptr); }, 1},
    };
    for (const Case& c : cases) {
        s->Seek(0);
        EXPECT_EQ(CodeOf(c.call), c.code) << c.label;
        // A refused count must not consume anything, so the position stays where Seek put it.
        EXPECT_EQ(s->GetPosition(), 0) << c.label;
    }
}

TEST_F(StreamTest, TypedItemsMoveInHostOrder) {
    OPtr<MemoryTestStream> s = new MemoryTestStream();
    const int32_t longs[] = {0x01020304, -2};
    const int16_t shorts[] = {0x0506};
    const double doubles[] = {1.5};
    s->WriteLong(2, longs);
    s->WriteShort(1, shorts);
    s->WriteDoubles(1, doubles);
    s->WriteCString("ok");
    // Two longs, one short, one double, and "ok" with its terminator: 21 bytes with no padding
    // between items, which is why the short starts at byte 8.
    ASSERT_EQ(s->bytes.size(), 8u + 2u + 8u + 3u);
    EXPECT_EQ(s->bytes[0], 0x04);  // little-endian host
    EXPECT_EQ(s->bytes[8], 0x06);
    s->Seek(0);
    int32_t l[2];
    int16_t sh;
    double d;
    char text[3];
    s->ReadLong(2, l);
    s->ReadShort(1, &sh);
    s->ReadDoubles(1, &d);
    // The result is false although all three bytes arrive, as the text check below shows, so false
    // here does not mean a short read.
    EXPECT_TRUE(s->ReadBytes(3, text) == false);
    EXPECT_EQ(l[0], longs[0]);
    EXPECT_EQ(l[1], -2);
    EXPECT_EQ(sh, 0x0506);
    EXPECT_EQ(d, 1.5);
    EXPECT_STREQ(text, "ok");
}

}  // namespace
}  // namespace iw
