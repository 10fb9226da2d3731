// The procedure stream: reads and writes go through the client procedure
// with the position it keeps, the size comes from the clamped probe, and
// counts the procedure reports beyond the caller's buffer are not trusted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/ProcStrm.h"
#include "Core/Object/Runtime.h"

namespace iw::procstrm_test {
namespace {

// The client's data: a byte string the procedure serves at any position,
// and what the procedure was last asked.
struct Client {
    std::string data;
    int32_t calls = 0;
    int32_t lastDirection = -1;
    int32_t lastPosition = -1;
    // Misbehaviours: a count or a position to leave instead of the true one.
    bool overrideCount = false;
    int32_t leftCount = 0;
    bool overridePosition = false;
    int32_t leftPosition = 0;
};

Client* gClient = nullptr;

void Serve(int32_t direction, int32_t* position, int32_t* count, void* buffer, int32_t value) {
    Client& c = *gClient;
    ASSERT_EQ(value, 77);
    ++c.calls;
    c.lastDirection = direction;
    c.lastPosition = *position;
    const int32_t size = static_cast<int32_t>(c.data.size());
    int32_t at = std::clamp(*position, 0, size);
    if (direction == kProcStreamRead) {
        const int32_t n = std::min(*count, size - at);
        std::memcpy(buffer, c.data.data() + at, static_cast<size_t>(n));
        *count = n;
        *position = at + n;
    } else {
        c.data.resize(static_cast<size_t>(std::max(size, at + *count)));
        std::memcpy(c.data.data() + at, buffer, static_cast<size_t>(*count));
        *position = at + *count;
    }
    if (c.overrideCount)
        *count = c.leftCount;
    if (c.overridePosition)
        *position = c.leftPosition;
}

class ProcStrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        gClient = &client_;
        stream_ = ProcStrm::Create(&Serve, 77);
    }
    void TearDown() override {
        stream_ = nullptr;
        gClient = nullptr;
        Runtime::Get().Reset();
    }
    Client client_;
    OPtr<ProcStrm> stream_;
};

TEST_F(ProcStrmTest, ReadsAndWritesFollowThePositionTheProcedureKeeps) {
    EXPECT_EQ(stream_->GetClassId(), classid::kProcStrm);
    EXPECT_EQ(stream_->GetPosition(), 0);
    stream_->WriteBytes(6, "abcdef");
    EXPECT_EQ(client_.lastDirection, kProcStreamWrite);
    EXPECT_EQ(stream_->GetPosition(), 6);
    EXPECT_FALSE(stream_->Seek(2));
    EXPECT_EQ(stream_->GetPosition(), 2);
    char buffer[8] = {};
    int32_t count = 3;
    EXPECT_FALSE(stream_->Read(&count, buffer));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::string(buffer, 3), "cde");
    EXPECT_EQ(client_.lastPosition, 2);
    EXPECT_EQ(stream_->GetPosition(), 5);
    // The last byte, then nothing: a read that brings no bytes is the end.
    count = 8;
    EXPECT_FALSE(stream_->Read(&count, buffer));
    EXPECT_EQ(count, 1);
    count = 8;
    EXPECT_TRUE(stream_->Read(&count, buffer));
    EXPECT_EQ(count, 0);
}

TEST_F(ProcStrmTest, TheSizeIsWhereTheProcedureClampsTheProbe) {
    client_.data.assign(1000, 'q');
    EXPECT_EQ(stream_->GetSize(), 1000);
    EXPECT_EQ(client_.lastPosition, kProcStreamSizeProbe);
    EXPECT_EQ(client_.lastDirection, kProcStreamRead);
    // Asking for the size leaves the stream where it was.
    EXPECT_EQ(stream_->GetPosition(), 0);
    client_.overridePosition = true;
    client_.leftPosition = -5;
    EXPECT_EQ(stream_->GetSize(), 0);
}

TEST_F(ProcStrmTest, CountsBeyondTheRequestAreNotTrusted) {
    client_.data = "0123456789";
    struct Case {
        int32_t left;
        int32_t expected;
        bool atEnd;
    } cases[] = {{4, 4, false}, {5, 4, false}, {1 << 30, 4, false}, {-1, 0, true}, {0, 0, true}};
    for (const Case& c : cases) {
        stream_->Seek(0);
        client_.overrideCount = true;
        client_.leftCount = c.left;
        char buffer[4] = {};
        int32_t count = 4;
        EXPECT_EQ(stream_->Read(&count, buffer), c.atEnd) << c.left;
        EXPECT_EQ(count, c.expected) << c.left;
    }
}

TEST_F(ProcStrmTest, APositionBelowZeroReadsAsTheEnd) {
    client_.data = "0123456789";
    client_.overridePosition = true;
    client_.leftPosition = -3;
    char buffer[4] = {};
    int32_t count = 4;
    EXPECT_TRUE(stream_->Read(&count, buffer));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(stream_->GetPosition(), 0);
}

TEST_F(ProcStrmTest, AShortWriteRaisesAndEmptyRequestsCallNothing) {
    int32_t count = 0;
    stream_->Write(&count, "x");
    char buffer[1];
    EXPECT_TRUE(stream_->Read(&count, buffer));
    EXPECT_EQ(client_.calls, 0);
    client_.overrideCount = true;
    client_.leftCount = 2;
    count = 5;
    try {
        stream_->Write(&count, "hello");
        FAIL() << "a short write must raise";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kWriteFailed);
    }
    EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace iw::procstrm_test
