#include "Core/Object/Runtime.h"

#include <gtest/gtest.h>

namespace iw {
namespace {

int gHookRuns = 0;
void CountingHook() { ++gHookRuns; }

struct PoolState : RuntimeState {
    int pools = 3;
    static inline int destroyed = 0;
    ~PoolState() override { ++destroyed; }
};

TEST(Runtime, SubsystemStateIsCreatedOnceAndDroppedByReset) {
    Runtime& rt = Runtime::Get();
    rt.Reset();
    EXPECT_EQ(rt.StateIfPresent<PoolState>(), nullptr);
    rt.State<PoolState>().pools = 9;
    EXPECT_EQ(rt.State<PoolState>().pools, 9);
    const int before = PoolState::destroyed;
    rt.Reset();
    EXPECT_EQ(PoolState::destroyed, before + 1);
    EXPECT_EQ(rt.StateIfPresent<PoolState>(), nullptr);
    EXPECT_EQ(rt.State<PoolState>().pools, 3);
}

TEST(Runtime, ResetHooksRunOnceEach) {
    Runtime& rt = Runtime::Get();
    rt.AddResetHook(&CountingHook);
    rt.AddResetHook(&CountingHook);
    gHookRuns = 0;
    rt.Reset();
    EXPECT_EQ(gHookRuns, 1);
}

TEST(Runtime, ResetRestoresTheCoreValues) {
    Runtime& rt = Runtime::Get();
    rt.editionCode = 2;
    rt.systemCharset = 136;
    rt.rightToLeftEdition = true;
    rt.outOfMemoryHandlerInstalled = true;
    rt.firstAllocFailureSeen = true;
    rt.Reset();
    EXPECT_EQ(rt.editionCode, 0);
    EXPECT_EQ(rt.systemCharset, 0);
    EXPECT_FALSE(rt.rightToLeftEdition);
    EXPECT_FALSE(rt.outOfMemoryHandlerInstalled);
    EXPECT_FALSE(rt.firstAllocFailureSeen);
}

}  // namespace
}  // namespace iw
