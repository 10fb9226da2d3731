/*
 * Writes small object lists into memory streams with the KVX filers and reads them back, checking
 * the container layout, the choice of filer by magic, the error for bad magics, the progress
 * events and the conversion hooks. Writing sets a magic on a filer the test picks, whereas reading
 * lets ReadWithKVXFiler pick one from the stream's first bytes. The encoder, its level, the
 * progress callbacks and the conversions are shared state outside the filers, so they have to be
 * set before the write or read they should affect.
 */
#include "Core/Db/KVXFilers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Object/FlateFilter.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "support/ContainerBytes.h"
#include "Core/Object/StreamTestSupport.h"
#include "ListTexts.h"

namespace iw {
namespace {

using testing::CodeOf;
using test::Texts;
using VectorStream = testing::MemoryTestStream;

class KVXFilersTest : public ::testing::Test {
protected:
    // The order matters: Reset drops the shared encoder, so it has to be created afterwards.
    // Without it the filers write a plain object area.
    void SetUp() override {
        Runtime::Get().Reset();
        CreateSharedFlateEncoder();
    }
    void TearDown() override { Runtime::Get().Reset(); }
};

// A list of n distinct strings, some of them repetitive so that Flate has
// something to take out.
OPtr<MList> Strings(int n) {
    OPtr<MList> list = NewMList();
    for (int i = 0; i < n; ++i)
        list->Append(NewMString("entry number " + std::to_string(i) + std::string(40, 'x')));
    return list;
}

// The magic is set apart from the filer's class, so one class can write several generations. It
// must be set before Write, and the bytes are copied out before the stream is released.
std::vector<uint8_t> WriteWith(Filer* filer, const char* magic, Object* root) {
    filer->SetMagic(magic);
    OPtr<VectorStream> stream = new VectorStream();
    filer->Write(root, stream.get());
    return stream->bytes;
}

// Choosing a filer leaves the stream position where it was, so Read can start again at the header
// of the same stream.
OPtr<Object> ReadBack(const std::vector<uint8_t>& bytes) {
    OPtr<VectorStream> stream = new VectorStream(bytes);
    CPtr<Filer> filer = ReadWithKVXFiler(stream.get());
    return filer->Read(stream.get());
}

TEST_F(KVXFilersTest, NewestGenerationsCompressTheObjectArea) {
    OPtr<MList> root = Strings(40);
    for (const char* magic : {"KVX4", "KVX5"}) {
        // The fourth character of the magic is the generation digit. The cast gives both branches
        // of the conditional the type Filer*.
        CPtr<Filer> filer = magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer()) : new KVX5Filer();
        SetSharedFlateLevel(9);
        const std::vector<uint8_t> bytes = WriteWith(filer.get(), magic, root.get());
        const testing::ContainerTable t = testing::ReadContainerTable(bytes);
        EXPECT_EQ(t.filterName, "FlateDecode") << magic;
        // The object area (T - 12 bytes) is one zlib stream; inflated by zlib
        // itself it holds the plain records.
        SetSharedFlateLevel(0);
        // The same list written at level 0 serves as the yardstick: equal records show that
        // compression changes the storage and not the content, and a smaller table offset shows
        // that the area shrank.
        CPtr<Filer> plain = magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer()) : new KVX5Filer();
        const testing::ContainerTable p = testing::ReadContainerTable(WriteWith(plain.get(), magic, root.get()));
        EXPECT_TRUE(p.filterName.empty()) << magic;
        EXPECT_EQ(t.records, p.records) << magic;
        EXPECT_LT(t.tableOffset, p.tableOffset) << magic;
        EXPECT_EQ(Texts(ReadBack(bytes).get()), Texts(root.get())) << magic;
    }
}

TEST_F(KVXFilersTest, WithoutTheSharedEncoderTheAreaIsPlain) {
    // Undoes the encoder that SetUp has just created.
    Runtime::Get().Reset();
    OPtr<MList> root = Strings(12);
    CPtr<Filer> filer = new KVX5Filer();
    const testing::ContainerTable t = testing::ReadContainerTable(WriteWith(filer.get(), "KVX5", root.get()));
    EXPECT_TRUE(t.filterName.empty());
}

TEST_F(KVXFilersTest, ChoosingTheFilerByMagic) {
    OPtr<MList> root = Strings(10);
    struct Case {
        const char* magic;
        int32_t kindId;
        int32_t version;
        int32_t headerVersion;
    };
    // KVX1 and KVX2 share kind 3 and differ in version, 1 against 2. The expected header version
    // is 3 for KVX1 and 4 for the rest.
    const std::vector<Case> cases = {
        {"KVX1", 3, 1, 3}, {"KVX2", 3, 2, 4}, {"KVX3", 8, 3, 4}, {"KVX4", 10, 4, 4}, {"KVX5", 527, 5, 4},
    };
    for (const Case& c : cases) {
        // One writer class serves all five magics, so the filer chosen on reading can depend on
        // the stream alone.
        CPtr<Filer> writer = new KVX1Filer();
        const std::vector<uint8_t> bytes = WriteWith(writer.get(), c.magic, root.get());
        OPtr<VectorStream> stream = new VectorStream(bytes);
        stream->position = 0;
        CPtr<Filer> filer = ReadWithKVXFiler(stream.get());
        EXPECT_EQ(stream->position, 0) << c.magic;
        EXPECT_TRUE(filer->IsKindOf(c.kindId)) << c.magic;
        EXPECT_TRUE(filer->IsKindOf(144)) << c.magic;
        EXPECT_TRUE(filer->IsKindOf(272)) << c.magic;
        EXPECT_EQ(filer->GetVersion(), c.version) << c.magic;
        EXPECT_EQ(std::string(filer->GetMagic()), c.magic);
        // This function takes no filer, so it has to be asked before the next iteration chooses
        // another one.
        EXPECT_EQ(GetExpectedHeaderVersion(), c.headerVersion) << c.magic;
        EXPECT_EQ(Texts(filer->Read(stream.get()).get()), Texts(root.get())) << c.magic;
    }
    CPtr<Filer> kvx3 = new KVX3Filer();
    // Kinds run one way: a KVX3 filer also counts as kind 3, but not as the later kind 10.
    EXPECT_FALSE(kvx3->IsKindOf(10));
    EXPECT_TRUE(kvx3->IsKindOf(3));
}

TEST_F(KVXFilersTest, ForeignAndDamagedMagicsRaise4) {
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
    };
    // Builds a header whose complement bytes do match its magic ('K' is 0x4B, its complement
    // 0xB4), so a rejection is due to the magic itself.
    const auto withComplement = [](const char* magic) {
        testing::Bytes b;
        for (int i = 0; i < 4; ++i)
            b.U8(static_cast<uint8_t>(magic[i]));
        for (int i = 0; i < 4; ++i)
            b.U8(static_cast<uint8_t>(~magic[i]));
        b.U32(12);
        return b.data;
    };
    const std::vector<Case> cases = {
        {"IW31", withComplement("IW31")},
        {"KVX6", withComplement("KVX6")},
        {"KVX3 with the complement of KVX4", [] {
             testing::Bytes b;
             // Only the digit disagrees: '3' would need 0xCC, but the stored byte is the
             // complement of '4', 0xCB. The mask is needed because ~ on a char yields a negative
             // int.
             b.Raw("KVX3").U8(~'K' & 0xFF).U8(~'V' & 0xFF).U8(~'X' & 0xFF).U8(~'4' & 0xFF);
             return b.data;
         }()},
        {"too short", {'K', 'V'}},
    };
    for (const Case& c : cases) {
        OPtr<VectorStream> stream = new VectorStream(c.bytes);
        EXPECT_EQ(CodeOf([&] { ReadWithKVXFiler(stream.get()); }), err::kBadData) << c.label;
    }
}

struct ProgressLog {
    std::vector<std::string> events;
};
// The progress lambdas capture nothing and reach the log through this pointer, so it must point to
// a live log while a filer runs.
ProgressLog* gLog = nullptr;

TEST_F(KVXFilersTest, ProgressIsReportedEvery32Objects) {
    ProgressLog log;
    gLog = &log;
    SetFilerProgressCallbacks([](Filer*) { gLog->events.push_back("begin"); },
                              [](int32_t count, int32_t total) {
                                  gLog->events.push_back("step " + std::to_string(count) + "/" + std::to_string(total));
                                  return false;
                              },
                              [] { gLog->events.push_back("end"); });
    OPtr<MList> root = Strings(32);  // 33 objects
    CPtr<Filer> filer = new KVX5Filer();
    const std::vector<uint8_t> bytes = WriteWith(filer.get(), "KVX5", root.get());
    // Writing: the root is substituted first, then its entries; the 32nd
    // step comes before the 31st entry is listed.
    EXPECT_EQ(log.events, (std::vector<std::string>{"begin", "step 32/30", "end"}));
    log.events.clear();
    ReadBack(bytes);
    // When reading, the total is 33 from the start. A further step would come at object 64, so
    // there is just one.
    EXPECT_EQ(log.events, (std::vector<std::string>{"begin", "step 32/33", "end"}));
    log.events.clear();
    // A failed read still ends the progress display.
    std::vector<uint8_t> damaged = bytes;
    // Bytes 0 to 11 hold the magic, its complement and a 32-bit value. Byte 12 lies behind them,
    // so the header stays intact and the failure comes after reading has begun.
    damaged[12] ^= 0xFF;
    OPtr<VectorStream> stream = new VectorStream(damaged);
    CPtr<Filer> reader = new KVX5Filer();
    reader->SetMagic("KVX5");
    EXPECT_NE(CodeOf([&] { reader->Read(stream.get()); }), 1);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back(), "end");
    gLog = nullptr;
}

// Conversions that replace every string "x" by "y" on writing and count
// what they see on reading.
int gReadConversions = 0;

TEST_F(KVXFilersTest, GenerationConversionsRunFromTheFilersStep) {
    std::vector<int32_t> steps;
    // A static local can be used in a lambda without capturing it. It is pointed at this run's
    // vector before any conversion can run.
    static std::vector<int32_t>* seenSteps;
    seenSteps = &steps;
    gReadConversions = 0;
    SetGenerationConversions(
        [](Filer&, Object* object, bool*) -> Object* {
            ++gReadConversions;
            return object;
        },
        [](Filer&, Object* object, int32_t firstStep) -> OPtr<Object> {
            seenSteps->push_back(firstStep);
            // The root list passes through here too. The cast yields null for it, and it is
            // returned as it is.
            auto* s = ObjectCast<MString>(object);
            if (s && s->GetString() == "x")
                return OPtr<Object>(NewMString("y"));
            return OPtr<Object>(object);
        });
    OPtr<MList> root = Strings(9);
    root->Append(NewMString("x"));
    struct Case {
        CPtr<Filer> filer;
        const char* magic;
        int32_t step;
    };
    std::vector<Case> cases;
    cases.push_back({new KVX1Filer(), "KVX1", 1});
    // The step follows the filer's class and not the magic: KVX1Filer reports 1 even when it
    // writes KVX2.
    cases.push_back({new KVX1Filer(), "KVX2", 1});
    cases.push_back({new KVX3Filer(), "KVX3", 3});
    cases.push_back({new KVX4Filer(), "KVX4", 4});
    cases.push_back({new KVX5Filer(), "KVX5", 5});
    for (Case& c : cases) {
        steps.clear();
        gReadConversions = 0;
        const std::vector<uint8_t> bytes = WriteWith(c.filer.get(), c.magic, root.get());
        // Eleven objects: the list, its nine numbered strings and the "x". The check must stop the
        // test on failure, since front() needs a non-empty vector.
        ASSERT_EQ(steps.size(), 11u) << c.magic;
        EXPECT_EQ(steps.front(), c.step) << c.magic;
        // The conversion returns a new string instead of altering the old one, so the replacement
        // reaches the file but not the list in memory.
        EXPECT_EQ(static_cast<MString*>(root->At(9))->GetString(), "x");  // the document is unchanged
        EXPECT_EQ(Texts(ReadBack(bytes).get()).back(), "y") << c.magic;
        EXPECT_EQ(gReadConversions, 11) << c.magic;
    }
}

}  // namespace
}  // namespace iw
