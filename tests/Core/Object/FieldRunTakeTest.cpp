// A reader takes a run of fields of fixed size in one piece (TakeRun) only
// when the filer's buffer holds all of it; otherwise it gets null, nothing
// is consumed, and the fields are read one by one. The streams below hand
// the filer its bytes in pieces of every size, copied (Read) or lent in
// place (ReadArea), so that runs start and end at every offset of a piece,
// straddle each refill and run past the end of the data: every run must
// read the bytes written, a run taken must lie inside one piece, and a run
// past the end must be refused with 4 as the field-by-field read refuses it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Filer.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "ContainerTestSupport.h"
#include "StreamTestSupport.h"
#include "support/SplitMix.h"

namespace iw {
namespace field_run_take_test {

using testing::CodeOf;
using testing::MemoryTestStream;

// A stream over bytes that delivers at most `piece` bytes a transfer:
// copied through Read, or, with lends set, lent through ReadArea. Every
// transfer's place and size is recorded, so that a test can tell which
// bytes the reader had in hand together.
class PieceStream : public MemoryTestStream {
    IW_OBJECT_CLASS(PieceStream, classid::kMStream)
public:
    PieceStream(std::vector<uint8_t> data, int32_t pieceBytes, bool lendsBytes)
        : MemoryTestStream(std::move(data)), piece(pieceBytes), lends(lendsBytes) {}

    int32_t piece;
    bool lends;
    // The start of each transfer; the end of the data closes the last.
    std::vector<int32_t> starts;

    bool Read(int32_t* count, void* buffer) override {
        int32_t want = std::min(*count, piece);
        starts.push_back(position);
        const bool atEnd = MemoryTestStream::Read(&want, buffer);
        *count = want;
        return atEnd;
    }
    const uint8_t* ReadArea(int32_t* count) override {
        const int32_t left = static_cast<int32_t>(bytes.size()) - position;
        if (!lends || left <= 0)
            return nullptr;
        const int32_t n = std::min({*count, piece, left});
        starts.push_back(position);
        const uint8_t* area = bytes.data() + position;
        position += n;
        *count = n;
        return area;
    }
    // Whether bytes [from, from + n) came in one transfer.
    bool InOnePiece(int32_t from, int32_t n) const {
        const auto after = std::upper_bound(starts.begin(), starts.end(), from);
        const int32_t end = after == starts.end() ? static_cast<int32_t>(bytes.size()) : *after;
        return after != starts.begin() && from + n <= end;
    }
};

class FieldRunTakeTest : public testing::FreshRuntimeTest {};

struct PieceCase {
    int32_t piece;
    bool lends;
};

// Cut and lent pieces: a byte, a few bytes (every run straddles), odd
// sizes, one under the buffer, the buffer, and the whole data at once.
const PieceCase kPieces[] = {
    {1, false},     {7, false},     {4093, false},      {16383, false}, {kFilerBufferBytes, false},
    {1, true},      {5, true},      {4097, true},       {16385, true},  {1 << 30, true},
};

std::string Label(const PieceCase& c) {
    return std::string(c.lends ? "lent" : "cut") + " in pieces of " + std::to_string(c.piece);
}

TEST_F(FieldRunTakeTest, RunsReadTheBytesWrittenAndAreTakenOnlyWhenHeldWhole) {
    // Seeded runs of 1 to 40 bytes (the sizes readers take: 4, 8, a block
    // of points) and now and then a long one, about four buffers in all.
    test::SplitMix random(0x5eed);
    std::vector<int32_t> sizes;
    std::vector<uint8_t> data;
    while (data.size() < 4 * static_cast<size_t>(kFilerBufferBytes)) {
        const int32_t n = random.Int(0, 19) == 0 ? static_cast<int32_t>(random.Int(41, 3000))
                                                  : static_cast<int32_t>(random.Int(1, 40));
        sizes.push_back(n);
        for (int32_t k = 0; k < n; ++k)
            data.push_back(static_cast<uint8_t>(random.Next()));
    }
    for (const PieceCase& c : kPieces) {
        CPtr<Filer> filer = new Filer();
        OPtr<PieceStream> stream = new PieceStream(data, c.piece, c.lends);
        FilerTransferScope scope(*filer, stream.get());
        NoteableReadWrapper reader(*filer, nullptr);
        int32_t at = 0;
        int taken = 0;
        int refused = 0;
        std::vector<uint8_t> got;
        for (size_t i = 0; i < sizes.size(); ++i) {
            const int32_t n = sizes[i];
            got.assign(static_cast<size_t>(n), 0);
            if (const uint8_t* run = reader.TakeRun(n)) {
                ++taken;
                ASSERT_TRUE(stream->InOnePiece(at, n)) << Label(c) << ": run " << i << " at " << at << " taken across pieces";
                std::memcpy(got.data(), run, static_cast<size_t>(n));
            } else {
                ++refused;
                reader.Bytes(n, got.data());
            }
            ASSERT_TRUE(std::equal(got.begin(), got.end(), data.begin() + at)) << Label(c) << ": run " << i << " at " << at;
            at += n;
        }
        // Both ways were taken. A run is never taken from pieces of a byte:
        // the buffer is empty at the start of each run.
        if (c.piece > 1)
            EXPECT_GT(taken, 0) << Label(c);
        else
            EXPECT_EQ(taken, 0) << Label(c);
        EXPECT_GT(refused, 0) << Label(c);
        // The data is used up: one more run of any size is refused, and
        // reading it raises 4.
        for (int32_t n : {1, 4, 8}) {
            EXPECT_EQ(reader.TakeRun(n), nullptr) << Label(c) << ", " << n << " past the end";
        }
        uint8_t rest[8] = {};
        EXPECT_EQ(CodeOf([&] { reader.Bytes(4, rest); }), err::kBadData) << Label(c);
    }
}

TEST_F(FieldRunTakeTest, RunsCutByTheEndOfTheDataAreRefusedWithNothingTaken) {
    // The data ends inside the last run, at each offset: the run is not
    // taken, the bytes before it read as written, and the field-by-field
    // read of the run raises 4.
    const std::vector<uint8_t> data = testing::Pattern(3 * 1024 + 5, 17);
    for (const PieceCase& c : kPieces) {
        for (int32_t n : {2, 4, 8, 24, 96}) {
            for (int32_t cut = 1; cut < n; cut += std::max(1, n / 5)) {
                const std::vector<uint8_t> bytes(data.begin(), data.end() - cut);
                const int32_t lead = static_cast<int32_t>(bytes.size()) - (n - cut);
                CPtr<Filer> filer = new Filer();
                OPtr<PieceStream> stream = new PieceStream(bytes, c.piece, c.lends);
                FilerTransferScope scope(*filer, stream.get());
                NoteableReadWrapper reader(*filer, nullptr);
                std::vector<uint8_t> got(static_cast<size_t>(lead));
                reader.Bytes(lead, got.data());
                ASSERT_TRUE(std::equal(got.begin(), got.end(), data.begin())) << Label(c);
                EXPECT_EQ(reader.TakeRun(n), nullptr) << Label(c) << ", run of " << n << " cut by " << cut;
                // Nothing was taken: the bytes left are still there.
                if (n - cut >= 1) {
                    uint8_t first = 0;
                    reader.Bytes(1, &first);
                    EXPECT_EQ(first, data[static_cast<size_t>(lead)]) << Label(c) << ", run of " << n << " cut by " << cut;
                }
                std::vector<uint8_t> run(static_cast<size_t>(n));
                EXPECT_EQ(CodeOf([&] { reader.Bytes(n - 1, run.data()); }), err::kBadData)
                    << Label(c) << ", run of " << n << " cut by " << cut;
            }
        }
    }
}

// A list of dictionaries of a few entries each (their counters are read
// as a run), several buffers long.
OPtr<MList> DictionaryList(int count) {
    OPtr<MList> list = NewMList();
    for (int i = 0; i < count; ++i) {
        OPtr<MDict> dict = NewMDict();
        for (int k = 0; k <= i % 5; ++k)
        {
            OPtr<MString> value = NewMString(std::string(static_cast<size_t>(1 + (i * 7 + k) % 13), 'a'));
            dict->Set(MNameIntern("key" + std::to_string(k)), value.get());
        }
        list->Append(dict.get());
    }
    return list;
}

TEST_F(FieldRunTakeTest, ContainersReadFromPiecesSaveTheSameBytes) {
    // A container read from pieces of every size, copied or lent, is saved
    // again byte for byte as it was written.
    const OPtr<MList> root = DictionaryList(1500);
    const std::vector<uint8_t> written = testing::WriteContainer("KVX5", root.get());
    ASSERT_GT(written.size(), 3 * static_cast<size_t>(kFilerBufferBytes));
    for (const PieceCase& c : kPieces) {
        if (c.piece < 64)
            continue;  // a byte at a time only takes long here
        CPtr<Filer> filer = new Filer();
        filer->SetMagic("KVX5");
        OPtr<PieceStream> stream = new PieceStream(written, c.piece, c.lends);
        OPtr<Object> back = filer->Read(stream.get());
        ASSERT_NE(back.get(), nullptr) << Label(c);
        EXPECT_EQ(testing::WriteContainer("KVX5", back.get()), written) << Label(c);
    }
}

}  // namespace field_run_take_test
}  // namespace iw
