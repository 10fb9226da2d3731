// The stream over a client's procedure: reads and writes at the position
// the procedure keeps, the size it reports, and what it leaves checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/Object/ProcStrm.h"

namespace iw {
namespace procstrm_test {

// A client over a string: reads and writes at the position, holding the
// position at the end of its data.
struct Data {
    std::string bytes;
    int32_t lie = 0;           // added to every count the procedure leaves
    int32_t leavePosition = 0; // when not 0, the position it leaves
    int calls = 0;
};

void Procedure(int32_t direction, int32_t* position, int32_t* count, void* buffer, Word client) {
    auto* data = reinterpret_cast<Data*>(client);
    ++data->calls;
    const int32_t size = static_cast<int32_t>(data->bytes.size());
    const int32_t at = std::min(*position, size);
    if (direction == kProcStrmRead) {
        const int32_t n = std::max(0, std::min(*count, size - at));
        std::memcpy(buffer, data->bytes.data() + at, static_cast<size_t>(n));
        *count = n + data->lie;
        *position = at + n;
    } else {
        data->bytes.replace(static_cast<size_t>(at), static_cast<size_t>(*count),
                            static_cast<const char*>(buffer), static_cast<size_t>(*count));
        *position = at + *count;
    }
    if (data->leavePosition)
        *position = data->leavePosition;
}

TEST(ProcStrm, ReadsAndWritesThroughTheProcedure) {
    Data data{"0123456789"};
    OPtr<ProcStrm> s(ProcStrm::Create(Procedure, reinterpret_cast<Word>(&data)));
    EXPECT_EQ(s->GetClassId(), 332);
    char buffer[8] = {};
    int32_t count = 4;
    EXPECT_FALSE(s->Read(&count, buffer));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(s->GetPosition(), 4);
    EXPECT_FALSE(s->Seek(8));
    count = 8;
    EXPECT_FALSE(s->Read(&count, buffer));
    EXPECT_EQ(count, 2);
    // No bytes left: the end.
    count = 8;
    EXPECT_TRUE(s->Read(&count, buffer));
    EXPECT_EQ(count, 0);
    s->Seek(2);
    count = 3;
    s->Write(&count, "abc");
    EXPECT_EQ(data.bytes, "01abc56789");
    EXPECT_EQ(s->GetPosition(), 5);
    // The size: the position left for a read at the largest position.
    EXPECT_EQ(s->GetSize(), 10);
    EXPECT_EQ(s->GetPosition(), 5);
}

TEST(ProcStrm, WhatTheProcedureLeavesIsChecked) {
    struct Case {
        const char* label;
        int32_t lie;
        int32_t leavePosition;
        int32_t count;      // bytes the read answers
        int32_t position;   // after it
        bool atEnd;
    } cases[] = {
        {"more than asked is cut to the request", 100, 0, 4, 4, false},
        {"a negative count is none", -10, 0, 0, 4, true},
        {"a position below 0 is the end", 0, -5, 0, 0, true},
        {"a size of 1000", 0, 1000, 4, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Data data{"0123456789", c.lie, c.leavePosition};
        OPtr<ProcStrm> s(ProcStrm::Create(Procedure, reinterpret_cast<Word>(&data)));
        char buffer[4] = {};
        int32_t count = 4;
        EXPECT_EQ(s->Read(&count, buffer), c.atEnd);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(s->GetPosition(), c.position);
    }
    // A procedure that holds the position at 1000 reports the size 1000.
    Data sized{"x", 0, 1000};
    OPtr<ProcStrm> s(ProcStrm::Create(Procedure, reinterpret_cast<Word>(&sized)));
    EXPECT_EQ(s->GetSize(), 1000);
    // A null count reads nothing and does not call the procedure.
    sized.calls = 0;
    EXPECT_TRUE(s->Read(nullptr, nullptr));
    EXPECT_EQ(sized.calls, 0);
}

}  // namespace procstrm_test
}  // namespace iw
