// A writer stores a run of fields of fixed size in one piece (PutRun) only
// when the filer's buffer keeps room to spare after it, as WriteBytes
// stores a block in place; otherwise it gets null and stores the fields one
// by one. Runs of every size, at every fill of the buffer, must come out as
// the bytes given, with the buffer flushed where the field-by-field writes
// flush it. The collecting and read passes lend none.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Object/Filer.h"
#include "ContainerTestSupport.h"
#include "StreamTestSupport.h"
#include "support/SplitMix.h"

namespace iw {
namespace field_run_put_test {

using testing::MemoryTestStream;

class FieldRunPutTest : public testing::FreshRuntimeTest {};

// A collecting pass that follows no reference.
class IdleCollectingStream final : public NoteableCollectingStream {
public:
    using NoteableCollectingStream::NoteableCollectingStream;
    void ObjectRef(Object**, bool) override {}
};

TEST_F(FieldRunPutTest, RunsStoreTheBytesGivenAndAreLentOnlyWithRoomToSpare) {
    // Seeded runs of 1 to 40 bytes (the sizes writers store: 4, 8, a block
    // of points), now and then a long one, and runs that end exactly at the
    // buffer's end, over about five buffers.
    test::SplitMix random(0x9e7);
    std::vector<int32_t> sizes;
    std::vector<uint8_t> data;
    while (data.size() < 5 * static_cast<size_t>(kFilerBufferBytes)) {
        const int32_t fill = static_cast<int32_t>(data.size() % kFilerBufferBytes);
        int32_t n = random.Int(0, 19) == 0 ? static_cast<int32_t>(random.Int(41, 3000))
                                           : static_cast<int32_t>(random.Int(1, 40));
        // Now and then the run that would fill the buffer, or leave one byte.
        if (random.Int(0, 29) == 0)
            n = kFilerBufferBytes - fill - static_cast<int32_t>(random.Int(0, 1));
        n = std::max(n, 1);
        sizes.push_back(n);
        for (int32_t k = 0; k < n; ++k)
            data.push_back(static_cast<uint8_t>(random.Next()));
    }
    CPtr<Filer> filer = new Filer();
    OPtr<MemoryTestStream> stream = new MemoryTestStream();
    std::vector<int32_t> flushedAt;
    {
        FilerTransferScope scope(*filer, stream.get());
        NoteableWriteWrapper writer(*filer);
        int32_t at = 0;
        int lent = 0;
        int refused = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            const int32_t n = sizes[i];
            const int32_t fill = at % kFilerBufferBytes;
            uint8_t* room = writer.PutRun(n);
            ASSERT_EQ(room != nullptr, n < kFilerBufferBytes - fill) << "run " << i << " of " << n << " at " << at;
            if (room) {
                ++lent;
                std::memcpy(room, data.data() + at, static_cast<size_t>(n));
            } else {
                ++refused;
                writer.Bytes(n, data.data() + at);
            }
            at += n;
            // The buffer is handed over exactly when it is full.
            int32_t handed = 0;
            for (const MemoryTestStream::Transfer& t : stream->writes)
                handed += t.count;
            ASSERT_EQ(handed, at - at % kFilerBufferBytes) << "after run " << i;
        }
        EXPECT_GT(lent, 0);
        EXPECT_GT(refused, 0);
        filer->FlushBuffer();
    }
    EXPECT_EQ(stream->bytes, data);
}

TEST_F(FieldRunPutTest, TheCollectingAndReadPassesLendNoRoom) {
    CPtr<Filer> filer = new Filer();
    IdleCollectingStream collecting(*filer);
    OPtr<MemoryTestStream> stream = new MemoryTestStream(std::vector<uint8_t>(64, 1));
    FilerTransferScope scope(*filer, stream.get());
    NoteableReadWrapper reader(*filer, nullptr);
    for (int32_t n : {1, 4, 8, 27 * 64}) {
        EXPECT_EQ(collecting.PutRun(n), nullptr) << n;
        EXPECT_EQ(reader.PutRun(n), nullptr) << n;
    }
    // Nor does the write pass for an empty or negative run.
    NoteableWriteWrapper writer(*filer);
    EXPECT_EQ(writer.PutRun(0), nullptr);
    EXPECT_EQ(writer.PutRun(-1), nullptr);
}

}  // namespace field_run_put_test
}  // namespace iw
