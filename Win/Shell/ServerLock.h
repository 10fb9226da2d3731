#pragma once
// The lock count of the program's embedding server: while it is above 0 the
// server stays up for its clients. The embedding server is not part of the
// program yet; the count is kept under its names so that the quit command
// holds it as it will.

#include <cstdint>

namespace iw {

void ServerLock();
void ServerUnlock();
// The count now, and how many times a lock was taken since start-up.
int32_t ServerLockCount();
int32_t ServerLocksTaken();

}  // namespace iw
