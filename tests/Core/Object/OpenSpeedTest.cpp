// The decoder of compressed object areas delivers large reads straight into
// the reader's buffer and small ones through its own: whatever the sizes of
// the reads, it delivers the bytes zlib decodes on its own, stops where zlib
// stops on damaged or cut data, and counts as finished exactly when zlib
// reached the stream's end.
//
// Objects and element arrays come from the small-block pool: its blocks keep
// their bytes through every resize, in and out of the pool, against a plain
// copy; freed blocks serve the next request of their class; the failure hook
// is asked about every block as for a heap block; with the address
// sanitizer only the bytes asked for are addressable, and the leak checker
// sees the pool's memory as owned. Under the sanitizer the pool's blocks are
// heap chunks of their own unless a test switches the slabs on; the resize
// table, the reuse of objects and a container round trip run both ways, the
// slab tests checking that their blocks lie in slabs, and blocks made one
// way are freed the other.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/FlateFilter.h"
#include "Core/Object/MList.h"
#include "Core/Object/Memory.h"
#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"
#include "ContainerTestSupport.h"
#include "StreamTestSupport.h"
#include "ZlibReference.h"
#include "support/SplitMix.h"

namespace iw {
namespace open_speed_test {

using testing::CodeOf;
using testing::MemoryTestStream;

class OpenSpeedTest : public testing::FreshRuntimeTest {};

// Data that compresses like a document: runs of repeated records with
// numbers that change, and stretches of noise.
std::vector<uint8_t> DocumentLikeBytes(test::SplitMix& random, size_t size) {
    std::vector<uint8_t> data;
    while (data.size() < size) {
        if (random.Int(0, 9) == 0) {
            for (int64_t n = random.Int(1, 3000); n > 0; --n)
                data.push_back(static_cast<uint8_t>(random.Next()));
            continue;
        }
        const int64_t x = random.Int(0, 500);
        const uint8_t record[] = {0x00, 0x77, 0x00, 0x02, 0x00, static_cast<uint8_t>(x), 0x00, 0x00,
                                  0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, static_cast<uint8_t>(x >> 8)};
        data.insert(data.end(), std::begin(record), std::end(record));
    }
    data.resize(size);
    return data;
}

// zlib on its own, in one call with all the input and room to spare: the
// bytes it decodes and whether it reached the stream's end.
struct ZlibResult {
    std::vector<uint8_t> bytes;
    bool ended = false;
};

ZlibResult ZlibDecode(const std::vector<uint8_t>& compressed, size_t room) {
    ZlibResult result;
    result.bytes.resize(room);
    z_stream zs{};
    EXPECT_EQ(inflateInit(&zs), Z_OK);
    std::vector<uint8_t> input = compressed;
    zs.next_in = input.data();
    zs.avail_in = static_cast<uInt>(input.size());
    zs.next_out = result.bytes.data();
    zs.avail_out = static_cast<uInt>(room);
    result.ended = inflate(&zs, Z_FINISH) == Z_STREAM_END;
    result.bytes.resize(room - zs.avail_out);
    inflateEnd(&zs);
    return result;
}

// The decoder over the bytes, read in pieces of the sizes given in turn
// until it answers that decoding stopped.
struct DecoderResult {
    std::vector<uint8_t> bytes;
    bool finished = false;
};

DecoderResult DecodeInPieces(const std::vector<uint8_t>& compressed, const std::vector<int32_t>& pieces) {
    OPtr<MemoryTestStream> source = new MemoryTestStream(compressed);
    OPtr<FlateDecode> decoder = NewObject<FlateDecode>();
    decoder->SetSource(source.get());
    DecoderResult result;
    std::vector<uint8_t> buffer;
    for (size_t k = 0;; ++k) {
        const int32_t piece = pieces[k % pieces.size()];
        buffer.assign(static_cast<size_t>(piece) + 16, 0xA5);
        int32_t count = piece;
        const bool stopped = decoder->Read(&count, buffer.data());
        EXPECT_GE(count, 0);
        EXPECT_LE(count, piece);
        // Nothing is written beyond what was asked for.
        EXPECT_TRUE(std::all_of(buffer.begin() + piece, buffer.end(), [](uint8_t b) { return b == 0xA5; }));
        result.bytes.insert(result.bytes.end(), buffer.begin(), buffer.begin() + count);
        if (stopped || k > 100000)
            break;
    }
    result.finished = decoder->Finished();
    return result;
}

const std::vector<std::vector<int32_t>> kPieceTables = {
    {1000},       // through the own buffer only
    {16384},      // as the container reader asks: straight into the buffer
    {4095},       // just below the size read straight
    {4096},       // just at it
    {100000},     // more than the own buffer holds
    {1, 16384, 7, 4096, 40000, 4095, 3},  // mixed, so that the own buffer holds bytes when a large read comes
};

TEST_F(OpenSpeedTest, EveryPieceSizeDeliversWhatZlibDecodes) {
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        test::SplitMix random(seed);
        const size_t size = seed == 1 ? 0 : static_cast<size_t>(random.Int(1, 300000));
        const std::vector<uint8_t> data = DocumentLikeBytes(random, size);
        const int level = static_cast<int>(random.Int(0, 9));
        const std::vector<uint8_t> compressed = testing::ZlibCompress(data, level);
        const ZlibResult zlib = ZlibDecode(compressed, size + 1);
        ASSERT_TRUE(zlib.ended);
        ASSERT_EQ(zlib.bytes, data);
        for (const std::vector<int32_t>& pieces : kPieceTables) {
            const DecoderResult decoded = DecodeInPieces(compressed, pieces);
            EXPECT_EQ(decoded.bytes, data) << "seed " << seed << ", first piece " << pieces.front();
            EXPECT_TRUE(decoded.finished) << "seed " << seed << ", first piece " << pieces.front();
        }
    }
}

TEST_F(OpenSpeedTest, CutAndChangedStreamsStopWhereZlibStops) {
    test::SplitMix random(77);
    const std::vector<uint8_t> data = DocumentLikeBytes(random, 120000);
    const std::vector<uint8_t> compressed = testing::ZlibCompress(data, 1);
    struct Damage {
        std::string label;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damage> damages;
    for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, compressed.size() / 3, compressed.size() - 5,
                       compressed.size() - 4, compressed.size() - 1}) {
        damages.push_back({"cut at " + std::to_string(cut),
                           std::vector<uint8_t>(compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(cut))});
    }
    for (int k = 0; k < 24; ++k) {
        std::vector<uint8_t> bytes = compressed;
        // Changes in the header, the codes and the checksum.
        const auto at = static_cast<size_t>(k < 2 ? k : k < 4 ? compressed.size() - 1 - static_cast<size_t>(k - 2)
                                                              : random.Int(2, static_cast<int64_t>(compressed.size()) - 5));
        bytes[at] ^= static_cast<uint8_t>(random.Int(1, 255));
        damages.push_back({"byte changed at " + std::to_string(at), bytes});
    }
    for (const Damage& damage : damages) {
        const ZlibResult zlib = ZlibDecode(damage.bytes, data.size() + 1);
        for (const std::vector<int32_t>& pieces : kPieceTables) {
            const DecoderResult decoded = DecodeInPieces(damage.bytes, pieces);
            EXPECT_EQ(decoded.bytes, zlib.bytes) << damage.label << ", first piece " << pieces.front();
            EXPECT_EQ(decoded.finished, zlib.ended) << damage.label << ", first piece " << pieces.front();
        }
    }
}

// --- The small-block pool

// Switches the pool's slabs on for the life of the object.
class SlabsOn {
public:
    SlabsOn() { PoolUseSlabsForTesting(true); }
    ~SlabsOn() { PoolUseSlabsForTesting(false); }
    SlabsOn(const SlabsOn&) = delete;
    SlabsOn& operator=(const SlabsOn&) = delete;
};

// Whether new blocks come from slabs: only the sanitized build makes heap
// chunks of its own for them.
bool SlabsExpected(bool slabsOn) {
#if defined(__SANITIZE_ADDRESS__)
    return slabsOn;
#else
    (void)slabsOn;
    return true;
#endif
}

// An object with an element array of 4-byte items, as the document's
// objects have.
class PoolProbe : public Object {
    IW_OBJECT_CLASS(PoolProbe, classid::kObject)
    IW_CLONEABLE(PoolProbe)
public:
    PoolProbe() = default;
    size_t GetElemSize() const override { return 4; }
    int64_t padding[6] = {};

protected:
    PoolProbe(const PoolProbe&) = default;
};

// The byte pattern a block of the model holds at position i.
uint8_t PatternByte(uint32_t tag, size_t i) {
    return static_cast<uint8_t>(tag * 131 + i * 7 + 1);
}

// Runs the seeded resize table; every block small enough for the pool
// must lie in a slab exactly when slabs are expected.
void RunResizeTable(bool slabs) {
    // Sizes around the pool's largest block (512 bytes with the 16-byte
    // header) and its classes, grown and shrunk in and out of the pool,
    // each block checked against a plain copy after every change.
    struct Live {
        void* block;
        std::vector<uint8_t> copy;
    };
    const int64_t sizeEdges[] = {1, 15, 16, 17, 31, 32, 33, 480, 495, 496, 497, 512, 600, 4096, 5000};
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        test::SplitMix random(seed);
        std::vector<Live> live;
        uint32_t tag = 0;
        auto pickSize = [&] {
            return random.Int(0, 2) == 0 ? sizeEdges[random.Int(0, std::size(sizeEdges) - 1)] : random.Int(1, 700);
        };
        auto check = [&](const Live& entry, int step) {
            ASSERT_EQ(PtrSize(entry.block), entry.copy.size()) << "seed " << seed << ", step " << step;
            ASSERT_EQ(std::memcmp(entry.block, entry.copy.data(), entry.copy.size()), 0)
                << "seed " << seed << ", step " << step << ", size " << entry.copy.size();
        };
        for (int step = 0; step < 3000; ++step) {
            const int64_t op = live.empty() ? 0 : random.Int(0, 3);
            if (op == 0 && live.size() < 200) {
                const auto size = static_cast<size_t>(pickSize());
                const bool zero = random.Int(0, 1) == 0;
                auto* block = static_cast<uint8_t*>(PtrNewPooled(size, zero));
                ASSERT_NE(block, nullptr);
                if (size <= 496) {
                    ASSERT_EQ(PoolHoldsInSlabForTesting(block), slabs) << "seed " << seed << ", size " << size;
                }
                std::vector<uint8_t> copy(size);
                if (!zero) {
                    ++tag;
                    for (size_t i = 0; i < size; ++i)
                        copy[i] = PatternByte(tag, i);
                    std::memcpy(block, copy.data(), size);
                }
                live.push_back({block, copy});
                check(live.back(), step);
            } else if (op == 1 || op == 2) {
                Live& entry = live[static_cast<size_t>(random.Int(0, static_cast<int64_t>(live.size()) - 1))];
                const size_t oldSize = entry.copy.size();
                const auto size = static_cast<size_t>(pickSize());
                // PtrResize zero-fills what the block gains; PtrGrowUnset
                // leaves it to the caller, who fills it here.
                void* moved = op == 1 ? PtrResize(entry.block, size) : PtrGrowUnset(entry.block, size);
                ASSERT_NE(moved, nullptr);
                entry.block = moved;
                entry.copy.resize(size, 0);
                if (op == 2 && size > oldSize) {
                    ++tag;
                    for (size_t i = oldSize; i < size; ++i)
                        entry.copy[i] = PatternByte(tag, i);
                    std::memcpy(static_cast<uint8_t*>(moved) + oldSize, entry.copy.data() + oldSize, size - oldSize);
                }
                check(entry, step);
            } else if (!live.empty()) {
                const auto at = static_cast<size_t>(random.Int(0, static_cast<int64_t>(live.size()) - 1));
                PtrDispose(live[at].block);
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        // Nothing handed out since overlaps a block still held.
        for (const Live& entry : live)
            check(entry, -1);
        for (const Live& entry : live)
            PtrDispose(entry.block);
    }
}

TEST_F(OpenSpeedTest, PooledBlocksKeepTheirBytesThroughEveryResize) {
    RunResizeTable(SlabsExpected(false));
}

TEST_F(OpenSpeedTest, PooledBlocksKeepTheirBytesThroughEveryResizeInSlabs) {
    SlabsOn slabs;
    RunResizeTable(true);
}

// Makes objects and element arrays, releases one and checks that its block
// serves the next object of its size; all of them lie in slabs exactly when
// slabs are expected.
void RunObjectsReuse(bool slabs) {
    const size_t liveBefore = Runtime::Get().LiveObjectCount();
    std::vector<OPtr<PoolProbe>> made;
    for (int i = 0; i < 5000; ++i) {
        made.push_back(NewObject<PoolProbe>());
        ASSERT_TRUE(made.back()->SetElemCount(1 + i % 40));
        std::memset(made.back()->GetElems(), 0x5A, static_cast<size_t>(made.back()->GetElemCount()) * 4);
        ASSERT_EQ(PoolHoldsInSlabForTesting(made.back().get()), slabs) << "object " << i;
        ASSERT_EQ(PoolHoldsInSlabForTesting(made.back()->GetElems()), slabs) << "object " << i;
    }
    EXPECT_EQ(Runtime::Get().LiveObjectCount(), liveBefore + made.size());
    // A released object's block serves the next object of its size.
    PoolProbe* released = made[1234].get();
    made[1234].reset();
    OPtr<PoolProbe> next = NewObject<PoolProbe>();
    EXPECT_EQ(static_cast<void*>(next.get()), static_cast<void*>(released));
    EXPECT_EQ(next->GetElemCount(), 0);
    EXPECT_EQ(next->GetElems(), nullptr);
    // Clones and element arrays that leave the pool's sizes.
    OPtr<Object> copy = made[7]->Clone();
    ASSERT_TRUE(made[7]->SetElemCount(1000));
    EXPECT_EQ(static_cast<const uint8_t*>(made[7]->GetElems())[4 * 7], 0x5A);
    EXPECT_EQ(static_cast<const uint8_t*>(made[7]->GetElems())[4 * 999], 0);
    ASSERT_TRUE(made[7]->SetElemCount(3));
    EXPECT_EQ(static_cast<const uint8_t*>(copy->GetElems())[0], 0x5A);
    made.clear();
    next.reset();
    copy.reset();
    EXPECT_EQ(Runtime::Get().LiveObjectCount(), liveBefore);
}

TEST_F(OpenSpeedTest, ObjectsComeFromThePoolAndGoBackToIt) {
    RunObjectsReuse(SlabsExpected(false));
}

TEST_F(OpenSpeedTest, ObjectsComeFromSlabsAndGoBackToThem) {
    SlabsOn slabs;
    RunObjectsReuse(true);
    // Slabs are made as they are needed (blocks freed by an earlier test
    // in the process may serve all of these).
    EXPECT_GT(PoolSlabsMadeForTesting(), 0u);
}

TEST_F(OpenSpeedTest, BlocksMadeOneWayAreFreedTheOther) {
    // Objects and arrays made with slabs outlive the switch, and others made
    // without them are freed with slabs on; each kind then serves only new
    // blocks of its own kind.
    std::vector<OPtr<PoolProbe>> inSlabs;
    std::vector<void*> arraysInSlabs;
    {
        SlabsOn slabs;
        for (int i = 0; i < 300; ++i) {
            inSlabs.push_back(NewObject<PoolProbe>());
            arraysInSlabs.push_back(PtrNewPooled(static_cast<size_t>(1 + i), true));
        }
    }
    std::vector<OPtr<PoolProbe>> chunks;
    std::vector<void*> arrayChunks;
    for (int i = 0; i < 300; ++i) {
        chunks.push_back(NewObject<PoolProbe>());
        arrayChunks.push_back(PtrNewPooled(static_cast<size_t>(1 + i), true));
        ASSERT_EQ(PoolHoldsInSlabForTesting(chunks.back().get()), SlabsExpected(false));
    }
    inSlabs.clear();
    for (void* block : arraysInSlabs)
        PtrDispose(block);
    for (int i = 0; i < 300; ++i) {
        OPtr<PoolProbe> fresh = NewObject<PoolProbe>();
        ASSERT_EQ(PoolHoldsInSlabForTesting(fresh.get()), SlabsExpected(false));
        void* block = PtrNewPooled(static_cast<size_t>(1 + i), false);
        ASSERT_EQ(PoolHoldsInSlabForTesting(block), SlabsExpected(false));
        PtrDispose(block);
    }
    {
        SlabsOn slabs;
        chunks.clear();
        for (void* block : arrayChunks)
            PtrDispose(block);
        for (int i = 0; i < 300; ++i) {
            OPtr<PoolProbe> fresh = NewObject<PoolProbe>();
            ASSERT_TRUE(PoolHoldsInSlabForTesting(fresh.get()));
            void* block = PtrNewPooled(static_cast<size_t>(1 + i), false);
            ASSERT_TRUE(PoolHoldsInSlabForTesting(block));
            PtrDispose(block);
        }
    }
}

// A seeded document: lists that hold lists further down (so that the graph
// has no cycle and is freed by its references), with repeated references
// and lists left empty.
std::vector<std::vector<int>> SeededTree(uint64_t seed) {
    test::SplitMix random(seed);
    const int n = static_cast<int>(random.Int(20, 1500));
    std::vector<std::vector<int>> refs(static_cast<size_t>(n));
    for (int i = 1; i < n; ++i)
        refs[static_cast<size_t>(random.Int(std::max(0, i - 6), i - 1))].push_back(i);
    for (int i = 0; i + 1 < n; ++i) {
        for (int64_t extra = random.Int(0, 4); extra > 0; --extra)
            refs[static_cast<size_t>(i)].push_back(static_cast<int>(random.Int(i + 1, n - 1)));
    }
    return refs;
}

// The container of the seeded document, built afresh.
std::vector<uint8_t> WriteSeededTree(const std::vector<std::vector<int>>& refs) {
    std::vector<OPtr<MList>> nodes;
    for (size_t i = 0; i < refs.size(); ++i)
        nodes.push_back(NewMList());
    for (size_t i = 0; i < refs.size(); ++i)
        for (int target : refs[i])
            nodes[i]->Append(nodes[static_cast<size_t>(target)].get());
    return testing::WriteContainer("KVX5", nodes[0].get());
}

struct RoundTrip {
    std::vector<uint8_t> written;
    std::vector<uint8_t> rewritten;
    std::vector<int32_t> cutCodes;
};

// Writes the seeded document, reads the container back and writes what was
// read; reads the container cut at a few places, keeping the error codes.
// The lists read lie in slabs exactly when slabs are expected.
RoundTrip SeededRoundTrip(uint64_t seed, bool slabs) {
    RoundTrip trip;
    trip.written = WriteSeededTree(SeededTree(seed));
    OPtr<Object> root = testing::ReadContainer("KVX5", trip.written);
    EXPECT_NE(root.get(), nullptr) << "seed " << seed;
    if (root) {
        EXPECT_EQ(PoolHoldsInSlabForTesting(root.get()), slabs) << "seed " << seed;
        if (root->GetElemCount() > 0) {
            EXPECT_EQ(PoolHoldsInSlabForTesting(root->GetElems()), slabs) << "seed " << seed;
        }
        trip.rewritten = testing::WriteContainer("KVX5", root.get());
    }
    root.reset();
    const size_t size = trip.written.size();
    // Cut in the header, at the start of the records, in the middle and in
    // the class table.
    for (size_t cut : {size_t{1}, size_t{12}, size / 2, size - 10}) {
        const std::vector<uint8_t> part(trip.written.begin(), trip.written.begin() + static_cast<std::ptrdiff_t>(cut));
        trip.cutCodes.push_back(CodeOf([&] { testing::ReadContainer("KVX5", part); }));
    }
    return trip;
}

TEST_F(OpenSpeedTest, ContainersRoundTripTheSameWithSlabs) {
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        const size_t liveBefore = Runtime::Get().LiveObjectCount();
        const RoundTrip plain = SeededRoundTrip(seed, SlabsExpected(false));
        ASSERT_EQ(plain.rewritten, plain.written) << "seed " << seed;
        for (size_t k = 0; k < plain.cutCodes.size(); ++k)
            ASSERT_NE(plain.cutCodes[k], 1) << "seed " << seed << ", cut " << k << " of " << plain.written.size();
        RoundTrip slabbed;
        {
            SlabsOn slabs;
            slabbed = SeededRoundTrip(seed, true);
        }
        EXPECT_EQ(slabbed.written, plain.written) << "seed " << seed;
        EXPECT_EQ(slabbed.rewritten, plain.written) << "seed " << seed;
        EXPECT_EQ(slabbed.cutCodes, plain.cutCodes) << "seed " << seed;
        EXPECT_EQ(Runtime::Get().LiveObjectCount(), liveBefore) << "seed " << seed;
    }
}

TEST_F(OpenSpeedTest, PooledAllocationsAskTheFailureHookForEveryBlock) {
    InstallOutOfMemoryHandler();
    // A block freed to the pool is not handed out when the hook refuses it:
    // the first failure raises -1100, which creation turns into -108, and
    // later ones answer null.
    OPtr<PoolProbe> freed = NewObject<PoolProbe>();
    freed.reset();
    void* spare = PtrNewPooled(40, false);
    PtrDispose(spare);
    Runtime::Get().allocFailureHook = [](size_t) { return true; };
    EXPECT_EQ(testing::CodeOf([] { NewObject<PoolProbe>(); }), err::kMemory);
    EXPECT_EQ(PtrNewPooled(40, false), nullptr);
    EXPECT_EQ(testing::CodeOf([] { NewObject<PoolProbe>(); }), err::kMemory);
    // The hook sees the bytes a heap block would take; the pool's own slabs
    // are not asked for, so small blocks go on coming while large ones are
    // refused.
    Runtime::Get().allocFailureHook = [](size_t size) { return size >= 1000; };
    std::vector<void*> small;
    for (int i = 0; i < 20000; ++i) {
        small.push_back(PtrNewPooled(static_cast<size_t>(1 + i % 400), true));
        ASSERT_NE(small.back(), nullptr);
    }
    EXPECT_EQ(PtrResize(small[0], 2000), nullptr);
    EXPECT_EQ(PtrSize(small[0]), 1u);
    Runtime::Get().allocFailureHook = nullptr;
    for (void* block : small)
        PtrDispose(block);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(OpenSpeedTest, OnlyTheBytesAskedForOfAPooledBlockAreAddressable) {
    for (const bool slabs : {false, true}) {
        std::optional<SlabsOn> on;
        if (slabs)
            on.emplace();
        auto* block = static_cast<uint8_t*>(PtrNewPooled(20, true));
        EXPECT_EQ(PoolHoldsInSlabForTesting(block), slabs);
        EXPECT_FALSE(__asan_address_is_poisoned(block + 19));
        EXPECT_TRUE(__asan_address_is_poisoned(block + 20));
        block = static_cast<uint8_t*>(PtrResize(block, 40));
        EXPECT_FALSE(__asan_address_is_poisoned(block + 39));
        EXPECT_TRUE(__asan_address_is_poisoned(block + 40));
        PtrDispose(block);
        EXPECT_TRUE(__asan_address_is_poisoned(block));
        void* object = PoolAllocate(24);
        EXPECT_TRUE(__asan_address_is_poisoned(static_cast<uint8_t*>(object) + 24));
        PoolFree(object, 24);
        EXPECT_TRUE(__asan_address_is_poisoned(object));
        // A block freed twice is reported, not chained into its class's list
        // a second time.
        EXPECT_DEATH(
            {
                void* twice = PtrNewPooled(8, false);
                PtrDispose(twice);
                PtrDispose(twice);
            },
            "use-after-poison")
            << "slabs " << slabs;
    }
}
#endif

}  // namespace open_speed_test
}  // namespace iw
