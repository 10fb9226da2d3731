/*
 * Checks the start-up sequence and the state it leaves in the shared Runtime: the hooked steps,
 * the window list, the interned application keys and the edition code that selects a character
 * set. The fixture resets the Runtime around each test, and the table tests reset it again for
 * each row, so no result carries over. Hooks are set back to nullptr by the tests that install
 * them.
 */
#include "Core/Object/StartUp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Object/CharSet.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Runtime.h"

namespace iw {
namespace {

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(StartUpTest, ModulesStartInOrder) {
    StartUpModules();
    EXPECT_TRUE(Runtime::Get().outOfMemoryHandlerInstalled);
    EXPECT_EQ(NameTableCapacity(), 1200);
    EXPECT_STREQ(GetSortedClassTable().front()->name, "Object");
}

std::vector<int> gStepsRun;

TEST_F(StartUpTest, StepsOfOtherSubsystemsRunInTheirOrderAndTheWindowListIsMade) {
    gStepsRun.clear();
    // Installed in the order 3, 1, 2, so the recorded 1, 2, 3 comes from the order in which
    // StartUpModules runs the steps, not from the order of registration.
    SetStartUpHook(StartUpStep::PortInit, [] { gStepsRun.push_back(3); });
    SetStartUpHook(StartUpStep::RegisterWindowClasses, [] { gStepsRun.push_back(1); });
    SetStartUpHook(StartUpStep::WindowFramework, [] {
        // The application keys are interned before the window framework starts.
        gStepsRun.push_back(GetAppKeys().yes ? 2 : -2);
    });
    MList* list = StartUpModules();
    EXPECT_EQ(gStepsRun, (std::vector<int>{1, 2, 3}));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, GetStartUpWindowList());
    EXPECT_EQ(list->GetElemClass(), classid::kMWindow);
    for (StartUpStep step : {StartUpStep::PortInit, StartUpStep::RegisterWindowClasses, StartUpStep::WindowFramework})
        SetStartUpHook(step, nullptr);

    // A failing step without context gets the start-up context.
    SetStartUpHook(StartUpStep::LoadAccelerators, [] { Raise(-108); });
    try {
        StartUpModules();
        FAIL();
    } catch (const ExceptionRec& e) {
        // The step's own code passes through unchanged; only the context is filled in.
        EXPECT_EQ(e.code(), -108);
        EXPECT_EQ(e.context(), err::kStartUpContext);
    }
    SetStartUpHook(StartUpStep::LoadAccelerators, nullptr);
}

TEST_F(StartUpTest, AppKeysAreInternedOnce) {
    InternAppKeys();
    const AppKeys& keys = GetAppKeys();
    EXPECT_EQ(keys.yes, MNameIntern("Yes"));
    EXPECT_EQ(keys.no, MNameIntern("No"));
    InternAppKeys();
    // The second InternAppKeys took no further reference, and the MNameIntern lookup above left
    // none behind; either would push the count past 2.
    EXPECT_EQ(keys.yes->GetRefCount(), 2);  // the table's and the keys'
}

TEST_F(StartUpTest, EditionCodeFromTheLanguageResources) {
    struct Case {
        const char* item;
        int code;
    };
    for (const Case& c : {Case{"1", 1}, Case{" 4", 4}, Case{"", 0}, Case{"9", 0}, Case{"-2", 0}, Case{"x", 0}}) {
        // Without the reset, the empty item could still show the 4 of the row before it instead of
        // its own 0.
        Runtime::Get().Reset();
        ReadEditionCode(c.item);
        EXPECT_EQ(GetEditionCode(), c.code) << '"' << c.item << '"';
    }
}

TEST_F(StartUpTest, TheEditionChoosesTheSystemCharacterSet) {
    // The first ideograph in each edition's code page (Python's cp932, big5,
    // gb2312 and cp949 codecs); without an edition it has no byte.
    struct Case {
        const char* item;
        int charset;
        std::string bytes;
    };
    const Case cases[] = {
        {"0", 0, "\x95"},
        {"1", 128, "\x88\xEA"},
        {"2", 136, "\xA4\x40"},
        {"3", 134, "\xD2\xBB"},
        {"4", 129, "\xEC\xE9"},
    };
    for (const Case& c : cases) {
        Runtime::Get().Reset();
        ReadEditionCode(c.item);
        EXPECT_EQ(GetSystemCharset(), c.charset) << c.item;
        EXPECT_EQ(UnicodeToEditionBytes(u"\u4E00"), c.bytes) << c.item;
        // The cast keeps a byte such as 0x88 from turning negative where char is signed. Only the
        // row with charset 0 has a single-byte result, so only there must the first byte not be a
        // lead byte.
        EXPECT_EQ(IsLeadByte(static_cast<uint8_t>(c.bytes[0])), c.charset != 0) << c.item;
    }
}

}  // namespace
}  // namespace iw
