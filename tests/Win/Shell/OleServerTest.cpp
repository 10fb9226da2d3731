// The embedding server on a desktop without object embedding: registration
// fails and leaves mode 0, so "-Embedding" starts an ordinary program; the
// lock count never goes below 0 and the server never asks to quit in mode 0.

#include <gtest/gtest.h>

#include "Core/Object/Runtime.h"
#include "Win/Shell/OleServer.h"
#include "Win/Shell/ServerLock.h"

namespace iw::oleserver_test {

class OleServer : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(OleServer, AFailedRegistrationIsAnOrdinaryStart) {
    for (int32_t requested : {0, 1, 2, 3, -1}) {
        SCOPED_TRACE(requested);
        EXPECT_FALSE(RegisterOleServer(requested));
        EXPECT_EQ(EmbeddingModeAfterRegistration(requested), 0);
        EXPECT_EQ(GetEmbeddingMode(), 0);
    }
}

TEST_F(OleServer, LocksNeverGoBelowZeroAndModeZeroNeverQuits) {
    EmbeddingModeAfterRegistration(1);
    ServerUnlock();
    EXPECT_EQ(ServerLockCount(), 0);
    EXPECT_FALSE(ServerMayQuit());
    ServerLock();
    ServerLock();
    ServerUnlock();
    EXPECT_EQ(ServerLockCount(), 1);
    ServerUnlock();
    ServerUnlock();
    EXPECT_EQ(ServerLockCount(), 0);
    EXPECT_EQ(ServerLocksTaken(), 2);
    EXPECT_FALSE(ServerMayQuit());
    EXPECT_FALSE(GetUserControl());
    SetUserControl(true);
    EXPECT_TRUE(GetUserControl());
    EXPECT_FALSE(ServerMayQuit());
}

}  // namespace iw::oleserver_test
