// The generation filers look up the process's conversions once per write:
// conversions installed while a write runs still apply to the objects after
// them, as when every substitute query looks them up itself (a query made
// outside a write, the reference here), and a filer asked outside a write,
// also after the process state was reset or after a write that failed, uses
// the state of that moment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Db/KVXFilers.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StreamTestSupport.h"
#include "ListTexts.h"

namespace iw {
namespace generation_write_state_test {

using testing::CodeOf;
using test::Texts;

class GenerationWriteStateTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

struct Seen {
    int first = 0;      // queries the first conversion answered
    int second = 0;     // queries the second one answered
    int switchAt = 0;   // the query of the first one that installs the second
    std::vector<int32_t> steps;
};
Seen* gSeen = nullptr;

// The second conversion: every text becomes "b".
OPtr<Object> ToB(Filer&, Object* object, int32_t firstStep) {
    ++gSeen->second;
    gSeen->steps.push_back(firstStep);
    if (ObjectCast<MString>(object))
        return OPtr<Object>(NewMString("b"));
    return OPtr<Object>(object);
}

// The first conversion keeps every object and installs the second at its
// switchAt-th query.
OPtr<Object> KeepThenSwitch(Filer&, Object* object, int32_t firstStep) {
    gSeen->steps.push_back(firstStep);
    if (++gSeen->first == gSeen->switchAt)
        SetGenerationConversions(nullptr, ToB);
    return OPtr<Object>(object);
}

CPtr<Filer> NewFiler(const char* magic) {
    CPtr<Filer> filer = magic[3] == '5'   ? static_cast<Filer*>(new KVX5Filer())
                        : magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer())
                        : magic[3] == '3' ? static_cast<Filer*>(new KVX3Filer())
                                          : static_cast<Filer*>(new KVX1Filer());
    filer->SetMagic(magic);
    return filer;
}

TEST_F(GenerationWriteStateTest, ConversionsInstalledDuringAWriteApplyToTheObjectsAfter) {
    constexpr int kStrings = 14;
    struct Case {
        const char* magic;
        int32_t step;
        int switchAt;
    };
    const Case cases[] = {{"KVX1", 1, 1}, {"KVX3", 3, 6}, {"KVX4", 4, 9}, {"KVX5", 5, 15}, {"KVX5", 5, 3}};
    for (const Case& c : cases) {
        SetSharedFlateLevel(0);
        OPtr<MList> root = NewMList();
        for (int i = 0; i < kStrings; ++i)
            root->Append(NewMString("s" + std::to_string(i)));
        Seen seen;
        seen.switchAt = c.switchAt;
        gSeen = &seen;
        SetGenerationConversions(nullptr, KeepThenSwitch);
        CPtr<Filer> filer = NewFiler(c.magic);
        OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
        filer->Write(root.get(), out.get());
        gSeen = nullptr;
        // The walk asks about the root first, then the strings in order: the
        // strings asked about after the switch are written as "b".
        EXPECT_EQ(seen.first, c.switchAt) << c.magic;
        EXPECT_EQ(seen.first + seen.second, kStrings + 1) << c.magic;
        EXPECT_EQ(seen.steps, std::vector<int32_t>(kStrings + 1, c.step)) << c.magic;
        std::vector<std::string> expected;
        for (int i = 0; i < kStrings; ++i)
            expected.push_back(i + 2 <= c.switchAt ? "s" + std::to_string(i) : "b");
        OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(out->bytes);
        CPtr<Filer> reader = ReadWithKVXFiler(in.get());
        OPtr<Object> read = reader->Read(in.get());
        EXPECT_EQ(Texts(read.get()), expected) << c.magic << ", switch at " << c.switchAt;
        EXPECT_EQ(Texts(root.get()).front(), "s0");  // the document is unchanged
    }
}

TEST_F(GenerationWriteStateTest, QueriesOutsideAWriteUseTheStateOfTheirMoment) {
    struct Case {
        const char* magic;
        int32_t step;
    };
    for (const Case& c : {Case{"KVX1", 1}, Case{"KVX3", 3}, Case{"KVX4", 4}, Case{"KVX5", 5}}) {
        const char* magic = c.magic;
        CPtr<Filer> filer = NewFiler(magic);
        // A write that succeeds, and one refused for too few objects.
        OPtr<MList> root = NewMList();
        for (int i = 0; i < 12; ++i)
            root->Append(NewMString("t" + std::to_string(i)));
        OPtr<testing::MemoryTestStream> out = new testing::MemoryTestStream();
        SetSharedFlateLevel(0);
        filer->Write(root.get(), out.get());
        OPtr<MList> small = NewMList();
        EXPECT_EQ(CodeOf([&] { filer->Write(small.get(), out.get()); }), err::kWriteFailed) << magic;
        // A fresh process state with conversions of its own: the filer's
        // query answers from them.
        Runtime::Get().Reset();
        Seen seen;
        gSeen = &seen;
        SetGenerationConversions(nullptr, ToB);
        OPtr<MString> text = NewMString("q");
        Object* answer = filer->WriteSubstitute(text.get());
        gSeen = nullptr;
        EXPECT_EQ(seen.second, 1) << magic;
        ASSERT_EQ(seen.steps.size(), 1u) << magic;
        EXPECT_EQ(seen.steps[0], c.step) << magic;
        ASSERT_TRUE(ObjectCast<MString>(answer)) << magic;
        EXPECT_EQ(static_cast<MString*>(answer)->GetString(), "b") << magic;
        filer->ClearSubstitutes();
        Runtime::Get().Reset();
    }
}

}  // namespace generation_write_state_test
}  // namespace iw
