#pragma once
// The program as an embedding server. The desktop has no object embedding
// service (no class registration, no structured storage), so registration
// always fails and the program runs as an ordinary one (mode 0), whatever
// embedding word its command line carried. The lock count (ServerLock.h),
// the user-control flag and the quit rule are kept so that the quit command
// and the window commands hold them as a server would.

#include <cstdint>

namespace iw {

// Registers the server's class for the embedding mode the command line
// asked for (1 or 2). Nothing can be registered here: false, and the mode
// stays 0.
bool RegisterOleServer(int32_t requestedMode);
// The mode the program runs in: the requested one when registration
// succeeded, else 0 (a failed registration is an ordinary start, never a
// hidden frame waiting for a container that cannot come).
int32_t EmbeddingModeAfterRegistration(int32_t requestedMode);
// The embedding mode in force: 0.
int32_t GetEmbeddingMode();
// Set when the user takes control of the program (File > New, opening a
// document): the server then stays up when its last lock goes.
void SetUserControl(bool userControl);
bool GetUserControl();
// Whether the server may end: only in an embedding mode, without locks and
// without the user's control. False in mode 0.
bool ServerMayQuit();

}  // namespace iw
