// A plain container written into a memory stream goes straight into the
// stream's block: the stream lends the room for the filer's next buffer's
// worth of bytes instead of taking them from the filer's buffer. The lent
// room must leave the stream exactly as the Write it stands for: here the
// lending stream is compared with the same stream that lends nothing, for
// single loans from every starting state, and for whole containers of
// seeded graphs (also written in the middle of older contents, failing half
// way, and with memory running out), which must come out byte for byte the
// same with the same error code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/Runtime.h"
#include "ContainerTestSupport.h"
#include "StreamTestSupport.h"
#include "support/SplitMix.h"

namespace iw {
namespace save_speed_test {

using testing::CodeOf;

class SaveSpeedTest : public testing::FreshRuntimeTest {};

// The memory stream as it is, but lending no room: every byte arrives
// through Write.
class NonLendingStream final : public PCStream {
public:
    uint8_t* OpenWriteArea(int32_t) override { return nullptr; }
};

OPtr<PCStream> MakeStream(bool lending, const std::vector<uint8_t>& initial) {
    Handle block = nullptr;
    if (!initial.empty()) {
        block = HandleNew(initial.size(), false);
        std::memcpy(HandleDeref(block), initial.data(), initial.size());
    }
    PCStream* made = lending ? new PCStream() : new NonLendingStream();
    OPtr<PCStream> stream = made;
    stream->InitWithHandle(PCStream::kClassId, block);
    stream->Open(kStreamWrite);
    return stream;
}

// What a stream holds: its block's bytes (none without a block), length and
// position.
struct Held {
    bool hasBlock = false;
    std::vector<uint8_t> block;
    int32_t size = 0;
    int32_t position = 0;
    bool operator==(const Held&) const = default;
};

Held HeldBy(PCStream& stream) {
    Held held;
    Handle block = stream.GetHandle();
    held.hasBlock = block != nullptr;
    if (block) {
        const auto* bytes = static_cast<const uint8_t*>(HandleDeref(block));
        held.block.assign(bytes, bytes + HandleSize(block));
    }
    held.size = stream.GetSize();
    held.position = stream.GetPosition();
    return held;
}

void DisposeBlock(PCStream& stream) {
    stream.Close();
    HandleDispose(stream.GetHandle());
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(seed + 7 * i);
    return bytes;
}

TEST_F(SaveSpeedTest, LentRoomLeavesTheStreamAsTheWriteItStandsFor) {
    struct Case {
        const char* label;
        size_t initialSize;
        // A text cut at its middle byte: the length is shorter than the
        // block.
        bool trimmed;
        int32_t position;
        int32_t room;
        int32_t written;
        // Room is lent only past the end of the stream and of its block.
        bool lends;
    };
    const Case cases[] = {
        {"no block, nothing written", 0, false, 0, 16384, 0, true},
        {"no block, a few bytes", 0, false, 0, 16384, 12, true},
        {"no block, the whole room", 0, false, 0, 16384, 16384, true},
        {"at the end, part of the room", 100, false, 100, 16384, 40, true},
        {"at the end, nothing written", 100, false, 100, 16384, 0, true},
        {"more than the room is clamped", 0, false, 0, 32, 40, true},
        {"inside, within the length", 5000, false, 10, 16384, 200, false},
        {"inside, past the length", 5000, false, 4000, 16384, 3000, false},
        {"at the start", 40000, false, 0, 16384, 12, false},
        {"at the end of a cut text", 300, true, 150, 64, 20, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> initial = Pattern(c.initialSize, 1);
        if (c.trimmed)
            initial[c.initialSize / 2] = 0;
        OPtr<PCStream> lending = MakeStream(true, initial);
        OPtr<PCStream> plain = MakeStream(false, initial);
        for (PCStream* stream : {lending.get(), plain.get()}) {
            if (c.trimmed)
                stream->TrimToText();
            stream->Seek(c.position);
        }
        const Held before = HeldBy(*lending);
        const std::vector<uint8_t> bytes = Pattern(static_cast<size_t>(c.room) + 8, 99);
        uint8_t* area = lending->OpenWriteArea(c.room);
        int32_t count = std::min(c.written, c.room);
        if (c.lends) {
            ASSERT_NE(area, nullptr) << c.label;
            std::memcpy(area, bytes.data(), static_cast<size_t>(count));
            lending->CloseWriteArea(c.written);
        } else {
            ASSERT_EQ(area, nullptr) << c.label;
            EXPECT_EQ(HeldBy(*lending), before) << c.label;
            lending->Write(&count, bytes.data());
            count = std::min(c.written, c.room);
        }
        plain->Write(&count, bytes.data());
        EXPECT_EQ(HeldBy(*lending), HeldBy(*plain)) << c.label;
        // The stream goes on as usual after the loan.
        for (PCStream* stream : {lending.get(), plain.get()}) {
            int32_t more = 5;
            stream->Write(&more, bytes.data());
        }
        EXPECT_EQ(HeldBy(*lending), HeldBy(*plain)) << c.label << ", then written";
        DisposeBlock(*lending);
        DisposeBlock(*plain);
    }
}

TEST_F(SaveSpeedTest, RoomIsNotLentWhereItCannotBeHad) {
    OPtr<PCStream> stream = MakeStream(true, Pattern(64, 3));
    stream->Seek(64);
    const Held before = HeldBy(*stream);
    EXPECT_EQ(stream->OpenWriteArea(0), nullptr);
    // Past 2 GB: Write raises for such bytes, the loan is refused.
    EXPECT_EQ(stream->OpenWriteArea(std::numeric_limits<int32_t>::max() - 10), nullptr);
    // Memory running out: no room, the stream unchanged.
    Runtime::Get().allocFailureHook = [](size_t bytes) { return bytes >= 1000; };
    EXPECT_EQ(stream->OpenWriteArea(4096), nullptr);
    Runtime::Get().allocFailureHook = nullptr;
    EXPECT_EQ(HeldBy(*stream), before);
    // One loan at a time.
    ASSERT_NE(stream->OpenWriteArea(16), nullptr);
    EXPECT_EQ(stream->OpenWriteArea(16), nullptr);
    stream->CloseWriteArea(0);
    EXPECT_EQ(HeldBy(*stream), before);
    DisposeBlock(*stream);
}

TEST_F(SaveSpeedTest, FreeRoomIsTheRoomALoanTakesNoMemoryFor) {
    // Free room is the block's allocation past the end of the stream: lent
    // whole and handed back
    // with part of it written, it leaves the stream and its memory as the
    // Write of that part leaves the same stream that lends nothing.
    const std::vector<uint8_t> bytes = Pattern(300000, 4);
    for (const int32_t written : {0, 1000, 150000}) {
        OPtr<PCStream> streams[2] = {MakeStream(true, bytes), MakeStream(false, bytes)};
        for (OPtr<PCStream>& stream : streams) {
            stream->Seek(300000);
            stream->ReserveWrite(200000);
        }
        PCStream& lending = *streams[0];
        const int32_t room = lending.FreeWriteRoom();
        const size_t capacity = HandleCapacity(lending.GetHandle());
        ASSERT_EQ(room, static_cast<int32_t>(capacity - 300000)) << written;
        ASSERT_GE(room, 200000) << written;
        const void* block = HandleDeref(lending.GetHandle());
        uint8_t* area = lending.OpenWriteArea(room);
        ASSERT_NE(area, nullptr) << written;
        // One loan at a time: none is free while one is open.
        EXPECT_EQ(lending.FreeWriteRoom(), 0) << written;
        std::memcpy(area, bytes.data(), static_cast<size_t>(written));
        lending.CloseWriteArea(written);
        int32_t count = written;
        streams[1]->Write(&count, bytes.data());
        EXPECT_EQ(HandleDeref(lending.GetHandle()), block) << written;
        EXPECT_EQ(HandleCapacity(lending.GetHandle()), HandleCapacity(streams[1]->GetHandle())) << written;
        EXPECT_EQ(HeldBy(lending), HeldBy(*streams[1])) << written;
        for (OPtr<PCStream>& stream : streams)
            DisposeBlock(*stream);
    }
    // None without a block or away from the end.
    OPtr<PCStream> none = MakeStream(true, {});
    EXPECT_EQ(none->FreeWriteRoom(), 0);
    // A small block with much room reserved lends all of it, and a loan
    // handed back with a few bytes written leaves the block where it is with
    // the room still reserved, as the Write of those bytes does (the next
    // loan takes the same room again).
    OPtr<PCStream> small[2] = {MakeStream(true, Pattern(64, 3)), MakeStream(false, Pattern(64, 3))};
    for (OPtr<PCStream>& stream : small) {
        stream->Seek(64);
        stream->ReserveWrite(1 << 20);
    }
    PCStream& stream = *small[0];
    const int32_t room = stream.FreeWriteRoom();
    EXPECT_EQ(room, static_cast<int32_t>(HandleCapacity(stream.GetHandle()) - 64));
    EXPECT_GE(room, 1 << 20);
    const void* block = HandleDeref(stream.GetHandle());
    uint8_t* area = stream.OpenWriteArea(room);
    ASSERT_NE(area, nullptr);
    std::memcpy(area, bytes.data(), 10);
    stream.CloseWriteArea(10);
    int32_t count = 10;
    small[1]->Write(&count, bytes.data());
    EXPECT_EQ(HandleDeref(stream.GetHandle()), block);
    EXPECT_EQ(HandleCapacity(stream.GetHandle()), HandleCapacity(small[1]->GetHandle()));
    EXPECT_EQ(HeldBy(stream), HeldBy(*small[1]));
    EXPECT_EQ(stream.FreeWriteRoom(), room - 10);
    stream.Seek(10);
    EXPECT_EQ(stream.FreeWriteRoom(), 0);
    for (OPtr<PCStream>& s : small)
        DisposeBlock(*s);
}

TEST_F(SaveSpeedTest, ReservedRoomKeepsTheStreamAndItsBlockInPlace) {
    // A stream with a block and one without: room taken ahead changes
    // nothing the stream holds, and writes up to it leave the block where
    // it is.
    for (const size_t initialSize : {size_t{0}, size_t{300}}) {
        OPtr<PCStream> stream = MakeStream(true, Pattern(initialSize, 5));
        stream->Seek(static_cast<int32_t>(initialSize));
        const Held before = HeldBy(*stream);
        stream->ReserveWrite(1 << 20);
        EXPECT_EQ(HeldBy(*stream), before) << initialSize;
        const std::vector<uint8_t> bytes = Pattern(4096, 7);
        int32_t count = 12;
        stream->Write(&count, bytes.data());
        const void* block = HandleDeref(stream->GetHandle());
        for (int i = 0; i < 200; ++i) {
            uint8_t* area = stream->OpenWriteArea(4096);
            ASSERT_NE(area, nullptr);
            std::memcpy(area, bytes.data(), bytes.size());
            stream->CloseWriteArea(4096);
        }
        EXPECT_EQ(HandleDeref(stream->GetHandle()), block) << initialSize;
        EXPECT_EQ(stream->GetSize(), static_cast<int32_t>(initialSize + 12 + 200 * 4096));
        DisposeBlock(*stream);
    }
    // Room that cannot be had is not taken, and nothing is raised.
    OPtr<PCStream> stream = MakeStream(true, Pattern(64, 3));
    const Held before = HeldBy(*stream);
    Runtime::Get().allocFailureHook = [](size_t bytes) { return bytes >= 1000; };
    stream->ReserveWrite(1 << 20);
    Runtime::Get().allocFailureHook = nullptr;
    EXPECT_EQ(HeldBy(*stream), before);
    stream->ReserveWrite(0);
    stream->ReserveWrite(-5);
    EXPECT_EQ(HeldBy(*stream), before);
    DisposeBlock(*stream);
}

// Seeded graphs: a tree of lists with references back up, across and to
// themselves, some to objects that are not persistent, from a few nodes to
// enough to fill many buffers.
std::vector<std::vector<int>> SeededGraph(uint64_t seed) {
    test::SplitMix random(seed);
    const int n = static_cast<int>(random.Int(10, seed % 4 == 0 ? 30000 : 3000));
    std::vector<std::vector<int>> refs(static_cast<size_t>(n));
    for (int i = 1; i < n; ++i)
        refs[static_cast<size_t>(random.Int(std::max(0, i - 8), i - 1))].push_back(i);
    for (int i = 0; i < n; ++i) {
        const int extra = static_cast<int>(random.Int(0, 4));
        for (int k = 0; k < extra; ++k) {
            const int64_t kind = random.Int(0, 9);
            refs[static_cast<size_t>(i)].push_back(kind == 0 ? i : kind == 1 ? -1 : static_cast<int>(random.Int(0, n - 1)));
        }
    }
    return refs;
}

struct Saved {
    int32_t code = 0;
    Held held;
};

// Writes node 0 of a fresh graph into a stream over initial at position;
// while it is written, blocks of failFrom bytes or more cannot be had (0:
// any can).
Saved SaveInto(bool lending, const std::vector<std::vector<int>>& refs, const std::vector<uint8_t>& initial,
               int32_t position, size_t failFrom = 0) {
    // A member -1 is a stored file name (an object that is not persistent:
    // written as null, the write ends with 60).
    testing::RefGraph graph(refs, false);
    CPtr<Filer> filer = new Filer();
    filer->SetMagic("KVX5");
    OPtr<PCStream> stream = MakeStream(lending, initial);
    stream->Seek(position);
    Saved saved;
    if (failFrom > 0)
        Runtime::Get().allocFailureHook = [failFrom](size_t bytes) { return bytes >= failFrom; };
    saved.code = CodeOf([&] { filer->Write(graph.nodes[0].get(), stream.get()); });
    Runtime::Get().allocFailureHook = nullptr;
    saved.held = HeldBy(*stream);
    DisposeBlock(*stream);
    return saved;
}

TEST_F(SaveSpeedTest, ContainersWrittenIntoLentRoomAreTheSameBytes) {
    int whole = 0;
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        const std::vector<std::vector<int>> refs = SeededGraph(seed);
        struct Place {
            const char* label;
            std::vector<uint8_t> initial;
            int32_t position;
        };
        const Place places[] = {
            {"an empty stream", {}, 0},
            {"after other bytes", Pattern(777, 5), 777},
            {"over older, longer contents", Pattern(400000, 9), 3},
            {"over older, shorter contents", Pattern(20000, 11), 3},
        };
        for (const Place& place : places) {
            // A reference to something not persistent ends the write with
            // 60; a chain of references too deep for the reader (the random
            // references of the largest graphs make some) with 74, after
            // the records went out.
            const Saved plain = SaveInto(false, refs, place.initial, place.position);
            ASSERT_TRUE(plain.code == 1 || plain.code == err::kNotPersistable || plain.code == err::kWriteFailed)
                << "seed " << seed << ": " << plain.code;
            ASSERT_GT(plain.held.size, 12) << "seed " << seed;
            if (plain.code != err::kWriteFailed)
                ++whole;
            const Saved lent = SaveInto(true, refs, place.initial, place.position);
            ASSERT_EQ(lent.code, plain.code) << "seed " << seed << ", " << place.label;
            ASSERT_EQ(lent.held, plain.held) << "seed " << seed << ", " << place.label;
        }
    }
    EXPECT_GE(whole, 4 * 24 * 3 / 4);
}

TEST_F(SaveSpeedTest, AFailedSaveLeavesWhatThePlainWriteLeaves) {
    struct Case {
        const char* label;
        std::vector<std::vector<int>> refs;
        // Allocations of this many bytes or more fail (0: none).
        size_t failFrom;
    };
    std::vector<Case> cases;
    // A chain deeper than the reader takes: refused with 74 after the
    // records went out.
    {
        std::vector<std::vector<int>> refs(kMaxReferenceDepth + 5);
        for (size_t i = 0; i + 1 < refs.size(); ++i)
            refs[i].push_back(static_cast<int>(i + 1));
        cases.push_back({"a reference chain too deep", refs, 0});
    }
    // Memory running out while the stream grows, at several sizes.
    for (const size_t failFrom : {size_t{20000}, size_t{70000}, size_t{150000}})
        cases.push_back({"memory running out", SeededGraph(4), failFrom});
    for (const Case& c : cases) {
        Saved saved[2];
        for (const bool lending : {false, true})
            saved[lending ? 1 : 0] = SaveInto(lending, c.refs, {}, 0, c.failFrom);
        EXPECT_NE(saved[0].code, 1) << c.label;
        EXPECT_EQ(saved[1].code, saved[0].code) << c.label << " " << c.failFrom;
        EXPECT_EQ(saved[1].held, saved[0].held) << c.label << " " << c.failFrom;
    }
}

}  // namespace save_speed_test
}  // namespace iw
